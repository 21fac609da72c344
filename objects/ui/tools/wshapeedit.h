/* The shape edit tool: edits a copy of the single selected object's geometry through
 * the geometry's editor and hands the copy back to the selection when an edit ends;
 * and the tracker that drags the editor's grabbed nodes. */
#ifndef NORVA_OBJECTS_UI_TOOLS_WSHAPEEDIT_H
#define NORVA_OBJECTS_UI_TOOLS_WSHAPEEDIT_H

#include "objects/ui/tools/wtracker.h"

class WGeoShape;

class WShapeEditTool : public WToolHandler {
public:
    WShapeEditTool();
    ~WShapeEditTool() override;
    int Enter(WGraphicViewSite *site) override;
    int Leave(WGraphicViewSite *site) override;
    int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx) override;
    int OnButtonDown(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnButtonDblClk(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnButtonUp(WGraphicViewSite *site, UINT flags, POINT point) override;
    int OnSelectionChanged(WGraphicViewSite *site) override;
    int OnKeyDown(WGraphicViewSite *site, UINT key, UINT repeat, UINT keyFlags) override;
    int OnKeyUp(WGraphicViewSite *site, UINT key, UINT repeat, UINT keyFlags) override;
    int UpdateCommandUI(CCmdUI *cmdUI) override;
    int ExecuteCommand(WGraphicViewSite *site, UINT command) override;
    /* Selects the object under a world point (unless a selected one is there) and
     * edits it; answers whether a copy is held. */
    virtual int SelectObjectAt(WGraphicViewSite *site, POINT world);

    WGeoShape *GetCopy() const { return m_geometry; }

private:
    static void DragDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *more);
    static void MarqueeDone(WGraphicViewSite *site, WToolHandler *tool, int completed, int *more);
    void HandBack(WGraphicViewSite *site);
    void DropCopy(WGraphicViewSite *site);

    WGeoShape *m_geometry;
    POINT m_click;
    RECT m_marquee;
    int32_t m_committing;
};

class WNodeDragTracker : public WDragTracker {
public:
    explicit WNodeDragTracker(WGeoShape *geometry);
    void BeginDrag(WGraphicViewSite *site, UINT flags, POINT point) override;
    void Drag(WGraphicViewSite *site, UINT flags, POINT point) override;
    int EndDrag(WGraphicViewSite *site, UINT flags, POINT point) override;

private:
    WGeoShape *m_geometry;
    POINT m_start;
};

#endif
