/* A shape of the annotation layer: a geometry filled and outlined through
 * copy-on-write attribute handles, with the path built from the geometry kept for
 * drawing and hit testing. */
#ifndef NORVA_OBJECTS_WGSHAPE_H
#define NORVA_OBJECTS_WGSHAPE_H

#include "objects/wgeopath.h"
#include "objects/wgraphic.h"

/* Undo member ids of the shape. */
enum {
    WSHAPE_MEMBER_GEOMETRY = 112,
    WSHAPE_MEMBER_SAVED_GEOMETRY = 116,
    WSHAPE_MEMBER_FILL = 128,
    WSHAPE_MEMBER_OUTLINE = 132,
    WSHAPE_MEMBER_REFPOINT = 136,
};

class WGraphicShape;

/* An object read from an archive and taken over by an owner other than a shape (the
 * handles in a text object's formats): while claimed, a shape that meets it again
 * through a back reference refuses the archive as damaged. FALSE when a shape or
 * another claim has it already. */
BOOL ClaimLoadedObject(const void *object);
void UnclaimLoadedObject(const void *object);

class WGraphicShape : public WGraphicObject {
    DECLARE_SERIAL(WGraphicShape)
public:
    WGraphicShape();
    WGraphicShape(const WGraphicShape &other);
    ~WGraphicShape() override;

    /* Takes the geometry over. With the flag: new default handles (uniform fill, drawn
     * outline); otherwise takes the given handles over (none allowed). */
    void ConstructWithGeometry(WGeoShape *geometry, int32_t defaults, WFillHandle *fill, WOutlineHandle *outline);

    /* Graphic-object fields, geometry, fill and outline as object references, the
     * reference point; loading rebuilds the path. */
    void Serialize(CArchive &ar) override;
    void SaveMember(int32_t memberId) override;
    intptr_t CopyMember(int32_t memberId) override;
    void SwapMember(int32_t memberId, intptr_t *saved) override;
    void FreeMember(int32_t memberId, intptr_t saved) override;
    WGraphicObject *Clone() const override;
    BOOL HitTestNear(POINT point, int32_t dx, int32_t dy) override;
    BOOL HitTest(POINT point, int32_t boundsOnly) override;
    BOOL AppendAnchorPoint(WPointArray &points) override;
    void MoveTo(POINT point) override;
    void OffsetBy(int32_t dx, int32_t dy) override;
    BOOL Transform(const WTransform2D &t) override;
    BOOL IsTransformed() override;
    BOOL ClearTransform() override;
    BOOL GetTransform(WTransform2D *out) override;
    WFillHandle *GetFill() override;
    void SetFill(WFillHandle *fill) override;
    WOutlineHandle *GetOutline() override;
    void SetOutline(WOutlineHandle *outline) override;
    void CreatePages(HWND owner, PageCollection *pages, FillUIContext *context) override;
    void TransferToPages(CPropertySheet *sheet, int ordinal) override;
    BOOL ApplyPage(CPropertyPage *page) override;
    BOOL ApplyPages(CPropertySheet *sheet) override;
    BOOL IsGeometryKindOf(const CRuntimeClass *cls) override;
    WGeoShape *CloneGeometry() override;
    void SetGeometry(const WGeoShape *geometry) override;
    void SetEditGeometry(int32_t flag, WGeoShape *geometry) override;
    BOOL CanConvertToCurves() override;
    WGraphicObject *ConvertToCurves() override;
    BOOL HasPath() override;
    WGeoPath *CopyPath() override;
    BOOL CanBreakApart() override;
    CObList *BreakApart() override;
    POINT GetReferencePoint() override;
    void SetReferencePoint(int32_t x, int32_t y) override;
    void Render(UdxFront *target, const WTransform2D *t, const FillRecord *fill, const OutlineRecord *outline) override;
    void RenderPlain(UdxFront *target, const WTransform2D *t) override;

    virtual BOOL HitTestStroke(const RECT &rect);
    virtual void RecalcBounds();

    WGeoShape *GetGeometry() const { return m_geometry; }
    WGeoShape *GetSavedGeometry() const { return m_savedGeometry; }
    const WGeoPath *GetPath() const { return m_path; }

private:
    int32_t PenWidth() const;
    void SwapGeometry(WGeoShape **slot, intptr_t *saved);

    WGeoShape *m_geometry;
    WGeoShape *m_savedGeometry;
    int32_t m_editFlag;
    WGeoPath *m_path;
    WFillHandle *m_fill;
    WOutlineHandle *m_outline;
    POINT m_refPoint;
};

#endif
