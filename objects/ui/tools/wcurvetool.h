/* The curve tool: a stroke drawn freehand while the button is held (or a straight line
 * from one click to the next) is fitted with Bezier segments and becomes a new curve
 * object, or, when it starts or ends on an open end of the selected curve, extends
 * that curve. */
#ifndef NORVA_OBJECTS_UI_TOOLS_WCURVETOOL_H
#define NORVA_OBJECTS_UI_TOOLS_WCURVETOOL_H

#include "objects/ui/tools/wtracker.h"

struct CrvEndList;
struct CrvPointList;
class WGeoPath;
class WNodeFeedback;

/* Digitises the pointer in device pixels; with Shift it erases back along the stroke.
 * At the end the stroke path holds the fitted stroke in world units, its ends exactly
 * on the open ends picked from `ends` (none allowed). */
class WFreehandTracker : public WDragTracker {
public:
    explicit WFreehandTracker(WGeoPath *stroke, CrvEndList *ends = nullptr);
    ~WFreehandTracker() override;
    int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx) override;
    void BeginDrag(WGraphicViewSite *site, UINT flags, POINT point) override;
    void Drag(WGraphicViewSite *site, UINT flags, POINT point) override;
    int EndDrag(WGraphicViewSite *site, UINT flags, POINT point) override;

private:
    void DrawFrom(WGraphicViewSite *site, int first);

    CrvPointList *m_points;
    WGeoPath *m_stroke;
    CrvEndList *m_ends;
};

/* A straight stroke from a click to the next click; Ctrl holds it to 15-degree steps. */
class WLineTracker : public WDragTracker {
public:
    explicit WLineTracker(WGeoPath *stroke, CrvEndList *ends = nullptr);
    int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx) override;
    void BeginDrag(WGraphicViewSite *site, UINT flags, POINT point) override;
    void Drag(WGraphicViewSite *site, UINT flags, POINT point) override;
    int EndDrag(WGraphicViewSite *site, UINT flags, POINT point) override;

private:
    void DrawLine(WGraphicViewSite *site);

    int32_t m_begins;
    WGeoPath *m_stroke;
    CrvEndList *m_ends;
};

class WCurveTool : public WToolHandler {
public:
    WCurveTool();
    ~WCurveTool() override;
    int Enter(WGraphicViewSite *site) override;
    int Leave(WGraphicViewSite *site) override;
    /* Marks the open ends of the selected curve. */
    int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx) override;
    int OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) override;

    /* The path later strokes may join: the selected curve's, or the last one made. */
    const WGeoPath *GetJoinPath() const { return m_selected; }

private:
    static void StrokeDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *more);
    static void LineDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *more);
    void Commit(WGraphicViewSite *site);
    void DropEnds();

    WGeoPath *m_selected;
    WGeoPath *m_stroke;
    CrvEndList *m_ends;
    WNodeFeedback *m_marks;
};

/* Pixels within which a stroke's two ends close the figure. */
const int32_t kCloseDistance = 15;
/* Pixels each way within which a stroke's end picks an open end. */
const int kEndPickSize = 4;

#endif
