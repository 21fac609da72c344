/* Geometries defined in local units under a transform (rectangles, ellipses, stars)
 * and free curves held directly in world units. */
#ifndef NORVA_OBJECTS_WGEOPOLY_H
#define NORVA_OBJECTS_WGEOPOLY_H

#include "objects/wgeopath.h"

class WGeoPolygon : public WGeoShape {
    DECLARE_SERIAL(WGeoPolygon)
public:
    WGeoPolygon();
    /* Bounds = the rectangle; the local rectangle is the same one normalised. */
    explicit WGeoPolygon(const RECT &rect);
    WGeoPolygon(const WGeoPolygon &other);
    ~WGeoPolygon() override;

    /* The shape's bounds, the local rectangle (16 bytes) and the transform (48 bytes). */
    void Serialize(CArchive &ar) override;
    WGeoShape *Clone() const override;
    void Offset(int32_t dx, int32_t dy) override;
    void Transform(const WTransform2D &t) override;
    BOOL IsTransformed() const override;
    BOOL ClearTransform() override;
    BOOL GetTransform(WTransform2D *out) const override;
    void BeginEdit() override;
    void EndEdit() override;
    BOOL OnButtonDown(CGIContext *ctx, UINT flags, int32_t x, int32_t y) override;
    BOOL OnButtonUp(CGIContext *ctx) override;
    /* The handles as inverted squares of 4 pixels each way (the picked one filled)
     * and, while one is picked, the edit path through its nodes; twice restores. */
    void DrawMarks(CGIContext *ctx) override;
    BOOL DragMove(CGIContext *ctx, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override;
    BOOL SelectInRect(CGIContext *ctx, int32_t left, int32_t top, int32_t right, int32_t bottom) override;

    virtual int GetHandleCount() const;
    virtual void GetHandle(POINT *out, int index) const;
    virtual void MoveHandle(int index, int32_t x, int32_t y);

    /* A handle's position in world units. */
    POINT GetWorldHandle(int index) const;
    /* The first handle (index order) inside the world rectangle, edges included; -1
     * for none. */
    int FindHandle(const RECT &worldRect) const;
    int GetSelectedHandle() const { return m_selected; }
    const WGeoPath *GetEditPath() const { return m_editPath; }
    const RECT &GetRect() const { return m_rect; }
    const WTransform2D &GetTransformRef() const { return m_transform; }

protected:
    /* World to local units through the inverse transform; false when there is none. */
    bool ToLocal(int32_t x, int32_t y, POINT *local) const;
    /* Transforms the path to world units and takes its bounds. */
    WGeoPath *Finish(WGeoPath *path);
    void RebuildEditPath();

    RECT m_rect;
    WTransform2D m_transform;
    WGeoPath *m_editPath;
    int m_selected;
};

class WGeoRect : public WGeoPolygon {
    DECLARE_SERIAL(WGeoRect)
public:
    WGeoRect();
    WGeoRect(const RECT &rect, int32_t rounded);
    WGeoRect(const WGeoRect &other);

    void Serialize(CArchive &ar) override;
    WGeoShape *Clone() const override;
    WGeoPath *BuildPath() override;
    BOOL TransformRect(RECT *rect) const override;
    /* The rectangle page (roundness). */
    DECLARE_KIT_PAGES()
    int GetHandleCount() const override;
    void GetHandle(POINT *out, int index) const override;
    void MoveHandle(int index, int32_t x, int32_t y) override;

    int32_t GetRadius() const { return m_radius; }
    int32_t GetMaxRadius() const { return m_maxRadius; }
    /* The page's roundness, 0 to 50: radius * 50 / maximum. */
    int32_t GetRoundness() const;
    void SetRoundness(int32_t roundness);

private:
    int32_t m_radius;
    int32_t m_maxRadius;
};

class WGeoEllipse : public WGeoPolygon {
    DECLARE_SERIAL(WGeoEllipse)
public:
    WGeoEllipse();
    explicit WGeoEllipse(const RECT &rect);
    WGeoEllipse(const WGeoEllipse &other);

    void Serialize(CArchive &ar) override;
    WGeoShape *Clone() const override;
    WGeoPath *BuildPath() override;
    /* The ellipse page (whole degrees, pie or arc). */
    DECLARE_KIT_PAGES()
    int GetHandleCount() const override;
    void GetHandle(POINT *out, int index) const override;
    void MoveHandle(int index, int32_t x, int32_t y) override;

    /* Angles in millionths of a degree. */
    void SetAngles(int32_t start, int32_t end, int32_t pie);
    int32_t GetStartAngle() const { return m_start; }
    int32_t GetEndAngle() const { return m_end; }
    int32_t IsPie() const { return m_pie; }
    int32_t IsWhole() const { return m_whole; }

private:
    int32_t m_start;
    int32_t m_end;
    int32_t m_whole;
    int32_t m_pie;
};

class WGeoStar : public WGeoPolygon {
    DECLARE_SERIAL(WGeoStar)
public:
    enum { MIN_POINTS = 2, MAX_POINTS = 256 };

    WGeoStar();
    /* A star of that many points in the rectangle, its sides bent in to inner corners
     * as far from the centre as a regular five-pointed star's; the default count (5 at
     * start) without one. */
    WGeoStar(const RECT &rect, int32_t points);
    explicit WGeoStar(const RECT &rect);
    WGeoStar(const WGeoStar &other);

    /* Loading refuses point counts outside 2 to 256 as a damaged archive. */
    void Serialize(CArchive &ar) override;
    WGeoShape *Clone() const override;
    WGeoPath *BuildPath() override;
    /* The polygon page (number of points). */
    DECLARE_KIT_PAGES()
    int GetHandleCount() const override;
    void GetHandle(POINT *out, int index) const override;
    void MoveHandle(int index, int32_t x, int32_t y) override;

    /* Counts outside 2 to 256 are refused (false, nothing changes). */
    bool SetPointCount(int32_t points);
    int32_t GetPointCount() const { return m_points; }
    int32_t GetAngleStep() const { return m_step; }
    POINT GetVertex(int index) const;
    const WGeoPath &GetTemplate() const { return m_template; }

    static void SetDefaultPointCount(int32_t points);

private:
    int32_t m_points;
    int32_t m_step;
    WGeoPath m_template;
};

class WGeoCurve : public WGeoShape {
    DECLARE_SERIAL(WGeoCurve)
public:
    WGeoCurve();
    /* Takes the path over, marks its editable nodes and takes its bounds. */
    explicit WGeoCurve(WGeoPath *path);
    WGeoCurve(const WGeoCurve &other);
    ~WGeoCurve() override;

    void Serialize(CArchive &ar) override;
    WGeoShape *Clone() const override;
    WGeoPath *BuildPath() override;
    void Offset(int32_t dx, int32_t dy) override;
    void Transform(const WTransform2D &t) override;
    void BeginEdit() override;
    BOOL UsesDragConstraint() const override;

    WGeoPath *GetPath() const { return m_path; }

    /* The node editor is made by the editing tools; until one is registered curves
     * are edited through no editor. */
    typedef WGeoShapeEditor *(*EditorFactory)(WGeoCurve *curve);
    static void SetEditorFactory(EditorFactory factory);
    static EditorFactory GetEditorFactory();

private:
    WGeoPath *m_path;
};

#endif
