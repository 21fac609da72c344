/* The selection tool: picks by click or rubber band, moves, scales by eight handles,
 * rotates and skews by a second set, drags the rotation centre and nudges with the
 * arrow keys. Every drag runs in a pushed tracker whose result becomes one change of
 * the selection site. */
#ifndef NORVA_OBJECTS_UI_TOOLS_WSELECTTOOL_H
#define NORVA_OBJECTS_UI_TOOLS_WSELECTTOOL_H

#include "objects/ui/tools/wtoolbase.h"
#include "objects/objects.h"

class WSelectTool : public WFeedbackTool {
public:
    WSelectTool();
    ~WSelectTool() override;

    /* Starts with the scaling handles. */
    int Enter(WGraphicViewSite *site) override;
    int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx) override;
    int OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnButtonDblClk(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnMouseMove(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnKeyDown(WGraphicViewSite *site, UINT key, UINT repeat, UINT keyFlags) override;
    /* The first handle (1..HandleCount) whose square grown by `grow` pixels holds the
     * point (left and top inclusive); 0 for none or an empty selection. */
    int HandleAtPoint(POINT point, int grow) override;
    virtual void BeginMoveDrag(WGraphicViewSite *site, UINT flags, POINT point);

    int HandleCount() const { return m_handleMode ? 9 : 8; }
    POINT HandlePoint(int n) const;
    RECT HandleRect(int n) const;
    /* World size of a 5 by 5 pixel square, both values positive. */
    static SIZE GetHandleExtent(WGraphicViewSite *site);
    void UpdateHandles(WGraphicViewSite *site);
    void BeginTracking(WGraphicViewSite *site, int centreOnly);
    void EndTracking(WGraphicViewSite *site, int centreOnly);

    int32_t GetHandleMode() const { return m_handleMode; }
    const RECT &GetScreenBounds() const { return m_screenBounds; }
    /* The nine shared marks (handles 1-8, then the centre); valid while a tool lives. */
    static HBITMAP GetHandleBitmap(int n);

private:
    static void MoveDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *more);
    static void TransformDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *more);
    static void CentreDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *more);
    static void BandDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *more);
    void DrawCentreMark(WGraphicViewSite *site);
    int IsSelectionEmpty(WGraphicViewSite *site) const;

    int32_t m_nudgeStep;
    int32_t m_handleMode;
    int32_t m_pendingMode;
    POINT m_reference;
    POINT m_screenReference;
    RECT m_bounds;
    RECT m_screenBounds;
    WPointArray m_anchors;
    RECT m_working;
    WTransform2D m_transform;
    POINT m_centreDrag;
    int32_t m_haveSelection;
};

#endif
