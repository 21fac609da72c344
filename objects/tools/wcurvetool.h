/* The curve tool: a stroke drawn freehand while the button is held is fitted with
 * Bezier segments and becomes a new curve object. */
#ifndef NORVA_OBJECTS_TOOLS_WCURVETOOL_H
#define NORVA_OBJECTS_TOOLS_WCURVETOOL_H

#include "wtracker.h"

struct CrvPointList;
class WGeoPath;

/* Digitises the pointer in device pixels; with Shift it erases back along the stroke.
 * At the end the stroke path holds the fitted stroke in world units. */
class WFreehandTracker : public WDragTracker {
public:
    explicit WFreehandTracker(WGeoPath *stroke);
    ~WFreehandTracker() override;
    int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx) override;
    void BeginDrag(WGraphicViewSite *site, UINT flags, POINT point) override;
    void Drag(WGraphicViewSite *site, UINT flags, POINT point) override;
    int EndDrag(WGraphicViewSite *site, UINT flags, POINT point) override;

private:
    void DrawFrom(WGraphicViewSite *site, int first);

    CrvPointList *m_points;
    WGeoPath *m_stroke;
};

/* A straight stroke from a click to the next click; Ctrl holds it to 15-degree steps. */
class WLineTracker : public WDragTracker {
public:
    explicit WLineTracker(WGeoPath *stroke);
    int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx) override;
    void BeginDrag(WGraphicViewSite *site, UINT flags, POINT point) override;
    void Drag(WGraphicViewSite *site, UINT flags, POINT point) override;
    int EndDrag(WGraphicViewSite *site, UINT flags, POINT point) override;

private:
    void DrawLine(WGraphicViewSite *site);

    int32_t m_begins;
    WGeoPath *m_stroke;
};

class WCurveTool : public WToolHandler {
public:
    WCurveTool();
    ~WCurveTool() override;
    int Enter(WGraphicViewSite *site) override;
    int Leave(WGraphicViewSite *site) override;
    int OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) override;

private:
    static void StrokeDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *more);
    static void LineDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *more);
    void Commit(WGraphicViewSite *site);

    WGeoPath *m_stroke;
};

/* Pixels within which a stroke's two ends close the figure. */
const int32_t kCloseDistance = 15;

#endif
