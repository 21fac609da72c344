/* Geometries of shapes and the node-typed path they build.
 *
 * WGeoPath: points and node bytes side by side (bits 6-7 kind: 0 figure start, 1 line
 * end, 2 Bezier end, 3 Bezier control; bit 3 closed; bit 2 editable; bits 4-5 node
 * type; bit 0 selected), a capacity, the current figure's start and bounds (y up: top
 * is the larger y). WGeoShape: the base of every geometry: bounds, an optional editor
 * that takes the mouse and keys while the geometry is edited, and the property-page
 * hooks. PageCollection: the pages a selection's objects contribute, with use counts. */
#ifndef NORVA_OBJECTS_WGEOPATH_H
#define NORVA_OBJECTS_WGEOPATH_H

#include <windows.h>

#include <cstdint>
#include <vector>

#include "classlib/core/clscore.h"
#include "objects/wtransform.h"

struct CGIContext;
struct CrvPointList;
class CArchive;
class CPropertyPage;
class CPropertySheet;
struct FillUIContext;

/* Node bytes the path writes itself. */
enum : uint8_t {
    WPATH_MOVE = 0x04,
    WPATH_LINE = 0x44,
    WPATH_CONTROL = 0xD0,
    WPATH_CURVE = 0x94,
};

class WGeoPath {
public:
    explicit WGeoPath(int capacity = 10);
    WGeoPath(const WGeoPath &other);
    WGeoPath &operator=(const WGeoPath &) = delete;
    virtual ~WGeoPath();
    /* 28-byte header (count, two unused words, bounds), points, node bytes. Loading
     * refuses counts beyond what the archive still holds and node sequences the curve
     * library cannot walk (CArchiveException badIndex). */
    virtual void Serialize(CArchive &ar);

    void Assign(const WGeoPath &other);
    void SetPoints(const POINT *points, const uint8_t *nodes, int n);
    void Reset();
    void Grow(int n);
    void Reserve(int n);
    void Compact();
    void MoveTo(int32_t x, int32_t y);
    void LineTo(int32_t x, int32_t y);
    void CurveTo(POINT c1, POINT c2, POINT end);
    int InsertLineNode(int after, POINT point);
    int InsertCurveNode(int after, POINT c1, POINT c2, POINT end);
    void CloseFigure();
    void AddRect(const RECT &rect);
    void AddRoundRect(const RECT &rect, int32_t radius);
    void AppendFrom(const WGeoPath &other, int from);
    int FitFromPointList(const CrvPointList *list, int flatness, int tolerance, int cornerThreshold);
    void RecalcBounds();
    void ExtendBounds(int32_t x, int32_t y);
    void Offset(int32_t dx, int32_t dy);
    void Transform(const WTransform2D &t);
    int FitBetween(POINT from, POINT to);
    bool IsPointInside(int32_t x, int32_t y) const;
    bool IntersectsRect(const RECT &rect, const WTransform2D *t) const;
    int CountFigures() const;
    /* A new path of the figure at *index (none past the end); *index moves on. */
    WGeoPath *ExtractFigure(int *index) const;
    void MarkEditableNodes();

    // Node operations of the curve editor: room first, then the curve library.
    int InsertNodeAt(int node, double t);
    int AddNodesToSelected();
    int DeleteSelectedNodes();
    int JoinSelectedNodes();
    int BreakAtSelectedNodes();
    int ApplyNodeOperation(int value);
    int SelectedToLines();
    int SelectedToCurves();
    int SetSelectedCusp();
    int SetSelectedSmooth();
    int SetSelectedSymmetric();

    int GetCount() const { return m_count; }
    int GetCapacity() const { return m_capacity; }
    int GetFigureStart() const { return m_figureStart; }
    POINT *GetPoints() { return m_points.data(); }
    const POINT *GetPoints() const { return m_points.data(); }
    uint8_t *GetNodes() { return m_nodes.data(); }
    const uint8_t *GetNodes() const { return m_nodes.data(); }
    const RECT &GetBounds() const { return m_bounds; }
    /* For editors that changed the arrays in place. */
    void SetCount(int n) { m_count = n; }

    /* Whether the curve library can walk the node bytes: a figure start first,
     * controls in pairs ending in a Bezier end, closed bits on both ends of a figure
     * only. */
    static bool IsWalkable(const uint8_t *nodes, int count);

private:
    void ResetEmpty();
    int Store(int result);

    int m_count;
    std::vector<POINT> m_points;
    std::vector<uint8_t> m_nodes;
    RECT m_bounds;
    int m_capacity;
    int m_figureStart;
};

/* The editor a geometry hands its mouse and key events to while it is edited (the
 * node editor of curves, the text editor of text geometries). Defaults do nothing. */
class WGeoShapeEditor {
public:
    virtual ~WGeoShapeEditor();
    virtual BOOL OnButtonDown(CGIContext *ctx, UINT flags, int32_t x, int32_t y);
    virtual BOOL OnButtonDblClk(CGIContext *ctx, UINT flags, int32_t x, int32_t y);
    virtual BOOL OnButtonUp(CGIContext *ctx);
    virtual BOOL OnKeyDown(CGIContext *ctx, UINT key, UINT repeat, UINT flags);
    virtual BOOL OnKeyUp(CGIContext *ctx, UINT key, UINT repeat, UINT flags);
    virtual BOOL SelectInRect(CGIContext *ctx, int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual void DrawMarks(CGIContext *ctx);
    virtual HCURSOR GetCursor(CGIContext *ctx, int32_t x, int32_t y);
    virtual BOOL CanMarquee();
    virtual BOOL DragMove(CGIContext *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    virtual BOOL UpdateCommandUI(void *commandState);
    virtual int DoCommand(UINT command);
    virtual void Refresh();
};

/* Pages the selected objects contribute, in the order first added, with use counts. */
class PageCollection {
public:
    PageCollection();
    void AddPage(CPropertyPage *page, int useCount);
    /* Exact class only: a derived class does not match. */
    bool FindPageOfClass(const CRuntimeClass *cls, CPropertyPage **page, int *useCount) const;
    int GetCount() const { return static_cast<int>(m_pages.GetCount()); }
    CPtrList &GetPages() { return m_pages; }

private:
    CPtrList m_pages;
    CMapPtrToPtr m_uses;
};

/* The four page calls of a geometry class, as overrides; IMPLEMENT_KIT_PAGES (wpagekit.h)
 * defines them. */
#define DECLARE_KIT_PAGES()                                                                     \
    void AddPages(HWND owner, PageCollection *pages, FillUIContext *context) override;         \
    void TransferToPage(CPropertySheet *sheet, int ordinal) override;                          \
    BOOL ApplyPage(CPropertyPage *page) override;                                              \
    BOOL ApplyPages(CPropertySheet *sheet) override;

class WGeoShape : public CObject {
    DECLARE_SERIAL(WGeoShape)
public:
    WGeoShape();
    explicit WGeoShape(const RECT &rect);
    WGeoShape(const WGeoShape &other);
    WGeoShape &operator=(const WGeoShape &) = delete;
    ~WGeoShape() override;
    /* 16-byte bounds. */
    void Serialize(CArchive &ar) override;

    virtual WGeoShape *Clone() const;
    virtual WGeoPath *BuildPath();
    virtual void GetBounds(RECT *rect) const;
    virtual void SetBounds(const RECT &rect);
    virtual BOOL HitTest(int32_t x, int32_t y) const;
    virtual BOOL IsInsideRect(const RECT &rect) const;
    virtual BOOL TransformRect(RECT *rect) const;
    virtual void AddPages(HWND owner, PageCollection *pages, FillUIContext *context);
    virtual void TransferToPage(CPropertySheet *sheet, int ordinal);
    virtual BOOL ApplyPage(CPropertyPage *page);
    virtual BOOL ApplyPages(CPropertySheet *sheet);
    virtual void Offset(int32_t dx, int32_t dy);
    virtual void Transform(const WTransform2D &t);
    virtual BOOL IsTransformed() const;
    virtual BOOL ClearTransform();
    virtual BOOL GetTransform(WTransform2D *out) const;
    virtual void BeginEdit();
    virtual void EndEdit();
    virtual BOOL OnButtonDown(CGIContext *ctx, UINT flags, int32_t x, int32_t y);
    virtual BOOL OnButtonDblClk(CGIContext *ctx, UINT flags, int32_t x, int32_t y);
    virtual BOOL OnButtonUp(CGIContext *ctx);
    virtual BOOL OnKeyDown(CGIContext *ctx, UINT key, UINT repeat, UINT flags);
    virtual BOOL OnKeyUp(CGIContext *ctx, UINT key, UINT repeat, UINT flags);
    virtual BOOL SelectInRect(CGIContext *ctx, int32_t left, int32_t top, int32_t right, int32_t bottom);
    virtual void DrawMarks(CGIContext *ctx);
    virtual HCURSOR GetCursor(CGIContext *ctx, int32_t x, int32_t y);
    virtual BOOL CanMarquee();
    virtual BOOL DragMove(CGIContext *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1);
    virtual BOOL UpdateCommandUI(void *commandState);
    virtual int DoCommand(UINT command);
    virtual BOOL UsesDragConstraint() const;

    /* Deletes the current editor and keeps the given one (none allowed). */
    WGeoShapeEditor *AttachEditor(WGeoShapeEditor *editor);
    WGeoShapeEditor *GetEditor() const { return m_editor; }

protected:
    RECT m_bounds;
    WGeoShapeEditor *m_editor;
};

#endif
