/* The Bezier tool: builds a curve node by node. A click adds a node (a straight
 * segment), a drag from the click pulls out the node's control handles, a click on an
 * open end continues or closes a figure, Tab while dragging cycles the node's type.
 * Every button release with changes hands the path to the document as one step. */
#ifndef NORVA_OBJECTS_UI_TOOLS_WBEZIERTOOL_H
#define NORVA_OBJECTS_UI_TOOLS_WBEZIERTOOL_H

#include "objects/ui/tools/wtracker.h"

struct CrvCallbacks;
struct CrvEditSession;
class WGeoPath;
class WNodeFeedback;

class WBezierTool : public WDragTracker {
public:
    WBezierTool();
    ~WBezierTool() override;
    int Enter(WGraphicViewSite *site) override;
    int Leave(WGraphicViewSite *site) override;
    int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx) override;
    int OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnButtonDblClk(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnButtonUp(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnMouseMove(WGraphicViewSite *site, UINT flags, POINT point) override;
    /* Tab while a handle is dragged: cusp to symmetric, symmetric to smooth, smooth to
     * cusp (a handle without an opposite one: cusp and smooth swap). */
    int OnKeyUp(WGraphicViewSite *site, UINT key, UINT repeat, UINT keyFlags) override;
    void BeginDrag(WGraphicViewSite *site, UINT flags, POINT point) override;
    void Drag(WGraphicViewSite *site, UINT flags, POINT point) override;
    int EndDrag(WGraphicViewSite *site, UINT flags, POINT point) override;

    const WGeoPath *GetPath() const { return m_path; }
    int32_t GetCurrentNode() const { return m_current; }
    int32_t GetPendingEnd() const { return m_pending; }

private:
    void Drop();
    void Click(WGraphicViewSite *site);
    void StartOrContinue(POINT w, int hit);
    int PlaceNode(POINT w);
    void Append(POINT w, int hit);
    void DropPending();
    void Highlight();
    void ToggleMarks(WGraphicViewSite *site);
    void ToggleEditFeedback(WGraphicViewSite *site);
    void HandBack(WGraphicViewSite *site);
    void ApplyDrag(WGraphicViewSite *site, POINT world);

    int32_t m_buttonDown;
    WGeoPath *m_path;
    WNodeFeedback *m_feedback;
    CrvEditSession *m_session;
    int32_t m_current;
    int32_t m_pending;
    int32_t m_hit;
    int32_t m_appended;
    int32_t m_newCurve;
    int32_t m_onCurrent;
    int32_t m_changed;
    int32_t m_oneSided;
    int32_t m_typeMode;
    POINT m_dragStart;
    POINT m_lastDrag;  // world pointer of the last drag step, for a type change
};

#endif
