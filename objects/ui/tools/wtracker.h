/* Drag trackers: temporary tools a tool pushes for one drag. They draw their feedback
 * in an inverting mode on a client device context, show measurements as prompts and
 * report to the pusher's callback through PopTool (1 when a drag took place).
 * Rectangles are {left, top, right, bottom}; targets are world units. */
#ifndef NORVA_OBJECTS_UI_TOOLS_WTRACKER_H
#define NORVA_OBJECTS_UI_TOOLS_WTRACKER_H

#include "objects/ui/tools/wtoolbase.h"
#include "objects/objects.h"

class WGeoPath;

/* Pixels the pointer must move (on either axis) before a drag starts. */
const int32_t kDragThreshold = 5;

class WDragTracker : public WToolHandler {
public:
    WDragTracker();
    int OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnButtonUp(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnMouseMove(WGraphicViewSite *site, UINT flags, POINT point) override;
    virtual void BeginDrag(WGraphicViewSite *site, UINT flags, POINT point);
    virtual void Drag(WGraphicViewSite *site, UINT flags, POINT point);
    /* Ends with PopTool of the owner: the tracker is gone when this returns. */
    virtual int EndDrag(WGraphicViewSite *site, UINT flags, POINT point);
    int IsBelowThreshold() const { return m_threshold; }

protected:
    /* Ends a drag under way: its feedback drawn once more (which removes it), then not
     * shown; 1 when there was one. */
    int StopDragging(WGraphicViewSite *site);
    /* Pops the tracker off its owner with the result and answers it: the tracker is gone
     * when this returns. */
    int PopWith(WGraphicViewSite *site, int completed);

    int32_t m_threshold;
    int32_t m_dragging = 0;
};

class WRectTracker : public WDragTracker {
public:
    explicit WRectTracker(RECT *target);
    ~WRectTracker() override;
    /* Draws the current rectangle again (which removes it) while dragging. */
    int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx) override;
    void BeginDrag(WGraphicViewSite *site, UINT flags, POINT point) override;
    void Drag(WGraphicViewSite *site, UINT flags, POINT point) override;
    int EndDrag(WGraphicViewSite *site, UINT flags, POINT point) override;
    virtual RECT InitialRect(WGraphicViewSite *site, POINT anchor);
    virtual RECT TrackRect(WGraphicViewSite *site, const RECT &current, UINT flags, POINT point);
    virtual void CommitRect(WGraphicViewSite *site, const RECT &rect);
    virtual void OnRectChanged(WGraphicViewSite *site, const RECT &rect);
    virtual void DrawRect(WGraphicViewSite *site, const RECT &rect);
    /* Takes the path over; the outline drawn is the path stretched from `world` into
     * the dragged rectangle. */
    void SetTemplate(WGeoPath *path, const RECT &world);
    const RECT &GetCurrentRect() const { return m_rect; }

protected:
    RECT *m_target;
    RECT m_startRect;
    RECT m_rect;
    WGeoPath *m_template;
    RECT m_templateRect;
};

class WRubberBandTracker : public WRectTracker {
public:
    explicit WRubberBandTracker(RECT *target);
    RECT InitialRect(WGraphicViewSite *site, POINT anchor) override;
    RECT TrackRect(WGraphicViewSite *site, const RECT &current, UINT flags, POINT point) override;
    void OnRectChanged(WGraphicViewSite *site, const RECT &rect) override;
};

class WMoveTracker : public WRectTracker {
public:
    explicit WMoveTracker(RECT *target);
    void Drag(WGraphicViewSite *site, UINT flags, POINT point) override;
    RECT TrackRect(WGraphicViewSite *site, const RECT &current, UINT flags, POINT point) override;
    void OnRectChanged(WGraphicViewSite *site, const RECT &rect) override;
};

class WScaleTracker : public WRectTracker {
public:
    WScaleTracker(WTransform2D *transform, RECT *target, int handle);
    RECT TrackRect(WGraphicViewSite *site, const RECT &current, UINT flags, POINT point) override;
    void OnRectChanged(WGraphicViewSite *site, const RECT &rect) override;
    float GetVerticalFactor() const { return m_factorY; }
    float GetHorizontalFactor() const { return m_factorX; }

private:
    WTransform2D *m_transform;
    int32_t m_handle;
    int32_t m_scaleY;
    int32_t m_scaleX;
    float m_factorY;
    float m_factorX;
};

class WRotateTracker : public WDragTracker {
public:
    WRotateTracker(WTransform2D *transform, const RECT *target, int handle, POINT reference);
    int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx) override;
    void BeginDrag(WGraphicViewSite *site, UINT flags, POINT point) override;
    void Drag(WGraphicViewSite *site, UINT flags, POINT point) override;
    int EndDrag(WGraphicViewSite *site, UINT flags, POINT point) override;
    int32_t GetAngleChange() const { return m_change; }

private:
    int32_t AngleAt(POINT point) const;
    void DrawOutline(WGraphicViewSite *site);

    RECT m_target;
    WTransform2D *m_transform;
    int32_t m_handle;
    POINT m_pivot;
    POINT m_pivotScreen;
    RECT m_screenRect;
    int32_t m_startAngle;
    int32_t m_angle;
    int32_t m_change;
};

class WCentreTracker : public WDragTracker {
public:
    WCentreTracker(HBITMAP mark, POINT *point, POINT anchor);
    int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx) override;
    void BeginDrag(WGraphicViewSite *site, UINT flags, POINT point) override;
    void Drag(WGraphicViewSite *site, UINT flags, POINT point) override;
    int EndDrag(WGraphicViewSite *site, UINT flags, POINT point) override;

private:
    HBITMAP m_mark;
    POINT *m_point;
    POINT m_offset;
};

/* Draws a 15 by 15 pixel mark centred on (x, y) with the source-invert operation. */
void WDrawHandleMark(WGraphicViewSite *site, HBITMAP mark, int32_t x, int32_t y);
/* Outlines a 4 by 4 pixel square (2 pixels each way) around each device point in the
 * inverting mode. */
void WDrawAnchorMarks(WGraphicViewSite *site, const WPointArray &points);
/* Left not above right, top not above bottom. */
RECT WNormaliseRect(RECT rect);
/* Handle n (1 to 8, from the top left clockwise) of the selection's box in client
 * pixels: a corner or an edge's middle of the box grown by 5 pixels. */
POINT WSelectionHandlePoint(const RECT &box, int n);
/* The eight sizing handles of the box, 8 by 8 pixel squares about those points,
 * inverted on a client device context: drawing them twice restores the screen. */
void WInvertSelectionHandles(WGraphicViewSite *site, const RECT &box);
/* The rotation step of Ctrl drags in tenths of a degree (150 at start). */
int32_t GetRotateStep();
void SetRotateStep(int32_t step);

#endif
