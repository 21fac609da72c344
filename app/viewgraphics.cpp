// The map view's side of the annotation layer: its mapping (1/254000 inch, y up,
// origin at the client area's top-left corner), the conversions from client pixels,
// drawing, re-anchoring to the map, scaling with the view, and the tools. The layer's
// objects have no geometry yet, so anchoring records nothing and fitting moves
// nothing; the flags and conversions are what the view relies on.
#include "orsyleview.h"

#include <cmath>
#include <cstdlib>

#include "cgi/cgi.h"
#include "orsyledoc.h"
#include "resource.h"
#include "viewgraphics.h"

CLayerViewSite::CLayerViewSite(COrsyleView *view, WGraphicAttributeSite *attributes, WGraphicSelectionSite *selection)
    : m_view(view), m_attributes(attributes), m_selection(selection) {}

// Without a view the rectangle comes back unchanged, still in client pixels.
void CLayerViewSite::DeviceToGraphicsRect(RECT &rect) {
    if (m_view != nullptr) m_view->DeviceToGraphicsRect(rect);
}

namespace {

// Annotation units per client extent: extent / pixels per inch * 254000, rounded.
int GraphicsExtent(int pixels, int perInch) {
    // A resolution of zero or less falls back to 96, which also keeps the division below from
    // dividing by zero.
    if (perInch <= 0) perInch = 96;
    const float inches = static_cast<float>(pixels) / static_cast<float>(perInch);
    // An extent of 48 pixels at 96 per inch is 0.5 inch and gives 127000. The sign is left to the
    // caller, which negates the vertical extent.
    return std::abs(static_cast<int>(inches * 254000.0f + 0.5f));
}

}  // namespace

// Sets the mapping from the current client size and resolution. The conversions and
// DrawGraphicsNow call it on each context they get, so a resized window needs no stored state. The
// mode is set before the extents because GDI's fixed modes ignore extent calls.
void COrsyleView::SetGraphicsMapping(CGIContext *ctx) {
    if (ctx == nullptr) return;
    CRect client;
    if (GetSafeHwnd() != nullptr) GetClientRect(&client);
    const int w = std::abs(client.Width()), h = std::abs(client.Height());
    int dpiX = 96, dpiY = 96;
    // Without a window this asks for the DC of the whole screen, so the resolution can still be
    // read.
    HDC screen = ::GetDC(GetSafeHwnd());
    if (screen != nullptr) {
        dpiX = GetDeviceCaps(screen, LOGPIXELSX);
        dpiY = GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(GetSafeHwnd(), screen);
    }
    CGISetMapMode(ctx, MM_ANISOTROPIC);
    CGISetViewportOrg(ctx, 0, 0);
    CGISetViewportExt(ctx, w, h);
    CGISetWindowOrg(ctx, 0, 0);
    // The negative vertical extent turns y upwards: with the origin at the top-left corner, a
    // point 96 pixels down at 96 per inch lies at y = -254000.
    CGISetWindowExt(ctx, GraphicsExtent(w, dpiX), -GraphicsExtent(h, dpiY));
}

void COrsyleView::DeviceToGraphicsPoint(POINT &point) {
    CGIContext *ctx = CGIGetDC(GetSafeHwnd());
    // Without a context the point stays in pixels, and the caller is not told.
    if (ctx == nullptr) return;
    SetGraphicsMapping(ctx);
    CGIDPtoLP(ctx, &point, &point, 1);
    CGIReleaseDC(GetSafeHwnd(), ctx);
}

void COrsyleView::DeviceToGraphicsRect(RECT &rect) {
    CGIContext *ctx = CGIGetDC(GetSafeHwnd());
    if (ctx == nullptr) return;
    SetGraphicsMapping(ctx);
    // A RECT is laid out as two POINTs, so both corners are converted in one call. As y points up,
    // bottom ends below top: at 96 per inch {0, 0, 96, 96} becomes {0, 0, 254000, -254000}. The
    // result is not normalized.
    CGIDPtoLP(ctx, reinterpret_cast<POINT *>(&rect), reinterpret_cast<POINT *>(&rect), 2);
    CGIReleaseDC(GetSafeHwnd(), ctx);
}

void COrsyleView::AnchorGraphicsToMap(int reanchor) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    CClientDC dc(GetSafeHwnd() != nullptr ? this : nullptr);
    // The engine map borrows this local DC for the length of the call. The pointer is cleared
    // before dc goes out of scope, or the map would keep a dangling one.
    pDoc->m_engineMap.m_pDC = &dc;
    CGIContext *ctx = CGIGetDC(GetSafeHwnd());
    if (ctx != nullptr) SetGraphicsMapping(ctx);
    // No annotation object follows the map yet: there is nothing to record.
    m_reanchorPending = reanchor;
    if (ctx != nullptr) CGIReleaseDC(GetSafeHwnd(), ctx);
    pDoc->m_engineMap.m_pDC = nullptr;
}

// Expects a context that already has the graphics mapping, as DrawGraphicsNow prepares it.
int COrsyleView::DrawGraphics(CGIContext *ctx) { return m_toolDispatcher.DrawFeedback(m_viewSite, ctx); }

void COrsyleView::RefitGraphicsToMap(CGIContext *) {}

// The layer's objects draw nothing yet; the tool feedback is drawn as on a repaint.
void COrsyleView::DrawGraphicsNow(int draw) {
    if (!draw || GetSafeHwnd() == nullptr) return;
    CGIContext *ctx = CGIGetDC(GetSafeHwnd());
    if (ctx == nullptr) return;
    SetGraphicsMapping(ctx);
    DrawGraphics(ctx);
    CGIReleaseDC(GetSafeHwnd(), ctx);
}

void COrsyleView::ScaleGraphics(CSize oldSize, CSize newSize) {
    AnchorGraphicsToMap(1);
    RECT from = {0, 0, oldSize.cx, oldSize.cy};
    RECT to = {0, 0, newSize.cx, newSize.cy};
    DeviceToGraphicsRect(from);
    DeviceToGraphicsRect(to);
}

void COrsyleView::RegisterDrawingTools() {
    // Tools are registered once; a later call finds them there and adds no duplicates.
    if (m_toolDispatcher.GetToolCount() > 0) return;
    static const UINT kTools[] = {ID_TOOL_SELECT,  ID_TOOL_SHAPE_EDIT, ID_TOOL_SHAPE_2,
                                  ID_TOOL_SHAPE_3, ID_TOOL_SHAPE_1,    ID_TOOL_CURVE,
                                  ID_TOOL_CURVE_NODES, ID_TOOL_TEXT,   ID_TOOL_ONE_SHOT};
    for (UINT id : kTools) {
        // Only the select command gets a handler class of its own. The other eight ids each get a
        // separate plain WToolHandler.
        WToolHandler *tool = id == ID_TOOL_SELECT ? new WSelectTool : new WToolHandler;
        m_toolDispatcher.RegisterTool(tool, id);
    }
}

int COrsyleView::OnDrawTool(UINT nID) {
    // The map's one-shot command is turned into the registered tool id first, so the dispatcher,
    // m_activeCommand and m_lastDrawingTool all see the same id.
    if (nID == ID_MAP_ONE_SHOT_TOOL) nID = ID_TOOL_ONE_SHOT;
    m_layoutFirst = 0;
    COrsyleDoc *pDoc = GetDocument();
    // Choosing any tool but select drops the current selection; going back to select keeps it.
    if (nID != ID_TOOL_SELECT && pDoc != nullptr && pDoc->GetGraphicSelection() != nullptr)
        pDoc->GetGraphicSelection()->DeselectAll(0);
    m_toolActive = 1;
    m_toolDispatcher.SelectToolByCommand(m_viewSite, nID);
    m_activeCommand = static_cast<int>(nID);
    if (nID == ID_TOOL_SELECT) ResetToSelectTool();
    // Select and shape edit are absent here, so choosing them leaves the last drawing tool
    // remembered.
    switch (nID) {
        case ID_TOOL_CURVE:
        case ID_TOOL_SHAPE_1:
        case ID_TOOL_SHAPE_2:
        case ID_TOOL_SHAPE_3:
        case ID_TOOL_TEXT:
        case ID_TOOL_ONE_SHOT:
        case ID_TOOL_CURVE_NODES:
            m_lastDrawingTool = static_cast<int>(nID);
            break;
        default:
            break;
    }
    return 1;
}

void COrsyleView::ShowGraphicsContextMenu(CPoint point) {
    if (m_toolDispatcher.GetActiveCommand() == ID_TOOL_TEXT) return;
    const UINT id = m_toolDispatcher.GetActiveCommand() == ID_TOOL_SELECT ? IDM_VIEW_GRAPHICS_SELECT
                                                                           : IDM_VIEW_GRAPHICS_TOOL;
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(id));
    if (menu == nullptr) return;
    HMENU popup = ::GetSubMenu(menu, 0);
    if (popup != nullptr && GetSafeHwnd() != nullptr) {
        // TrackPopupMenu takes screen coordinates, while the point arrives in client ones.
        ClientToScreen(&point);
        // The menu's commands go to the parent window when there is one, otherwise to the view
        // itself.
        CWnd *owner = GetParent();
        ::TrackPopupMenu(popup, 0, point.x, point.y, 0, owner != nullptr ? owner->GetSafeHwnd() : GetSafeHwnd(),
                         nullptr);
    }
    ::DestroyMenu(menu);
}
