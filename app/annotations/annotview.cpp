// The map view's side of the annotation layer: the annotation mapping (1/254000 inch,
// y up, origin at the client area's top-left corner) and its conversions, capturing
// and applying the map anchors, drawing the layer, rescaling free objects, the tools
// and the commands and keys that go to the active tool first.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "app/annotations/annotdoc.h"
#include "app/annotations/annotsites.h"
#include "app/annotations/annottools.h"
#include "app/catalog.h"
#include "graphics/cgi/cgi.h"
#include "app/dlgseam.h"
#include "fills/fills.h"
#include "app/orsyleapp.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"
#include "text/textengine.h"
#include "drawing/drawing.h"
#include "app/viewcmds.h"
#include "objects/ui/tools/objtools.h"
#include "ui/framework/framework.h"
#include "metafile/players/players.h"

namespace {

// Annotation units per client extent: extent / pixels per inch * 254000, rounded.
int GraphicsExtent(int pixels, int perInch) {
    // A resolution that can't be used counts as 96. For example, 300 pixels at 96 per inch are
    // 3.125 inches and give 793750 units; adding 0.5 before the truncating cast does the rounding.
    if (perInch <= 0) perInch = 96;
    const float inches = static_cast<float>(pixels) / static_cast<float>(perInch);
    return std::abs(static_cast<int>(inches * 254000.0f + 0.5f));
}

// A page that is not a WPropertyPage carries no modified state that can be read here and counts as
// unchanged.
bool IsPageModified(CPropertyPage *page) {
    auto *framework = dynamic_cast<WPropertyPage *>(page);
    return framework != nullptr && framework->IsModified();
}

void NormaliseRect(RECT &r) {
    if (r.left > r.right) std::swap(r.left, r.right);
    if (r.top > r.bottom) std::swap(r.top, r.bottom);
}

// Points converted through the annotation mapping on a context of the view's window:
// to device pixels, or from them; nothing without a context.
bool ConvertThroughGraphicsMapping(COrsyleView &view, POINT *points, int count, bool toDevice) {
    // The context is only borrowed: once obtained, it must reach CGIReleaseDC below. The points
    // are converted in place, and without a context they keep their old values, which the false
    // result tells the caller.
    CGIContext *ctx = CGIGetDC(view.GetSafeHwnd());
    if (ctx == nullptr) return false;
    view.SetGraphicsMapping(ctx);
    if (toDevice)
        CGILPtoDP(ctx, points, points, count);
    else
        CGIDPtoLP(ctx, points, points, count);
    CGIReleaseDC(view.GetSafeHwnd(), ctx);
    return true;
}

// Relies on RECT being four LONGs in the order left, top, right, bottom, so it can be read as two
// POINTs: the top-left corner and the bottom-right one.
POINT *CornersOf(RECT &rect) { return reinterpret_cast<POINT *>(&rect); }

}  // namespace

// ---- mapping and conversions ----

void COrsyleView::SetGraphicsMapping(CGIContext *ctx) {
    if (ctx == nullptr) return;
    CRect client;
    if (GetSafeHwnd() != nullptr) GetClientRect(&client);
    const int w = std::abs(client.Width()), h = std::abs(client.Height());
    int dpiX = 96, dpiY = 96;
    // The resolution is read from the window's own context, or from the whole screen when there is
    // no window yet; 96 stays in force if no context can be had.
    HDC screen = ::GetDC(GetSafeHwnd());
    if (screen != nullptr) {
        dpiX = GetDeviceCaps(screen, LOGPIXELSX);
        dpiY = GetDeviceCaps(screen, LOGPIXELSY);
        ::ReleaseDC(GetSafeHwnd(), screen);
    }
    // The anisotropic mode comes first because, as in GDI, freely chosen extents have no effect in
    // the fixed modes.
    CGISetMapMode(ctx, MM_ANISOTROPIC);
    CGISetViewportOrg(ctx, 0, 0);
    CGISetViewportExt(ctx, w, h);
    CGISetWindowOrg(ctx, 0, 0);
    // The negative height turns the y axis upwards while pixels count downwards. A client area of
    // 300 by 180 pixels at 96 per inch gets the extents 793750 and -476250, so points inside it
    // have y values of zero or below.
    CGISetWindowExt(ctx, GraphicsExtent(w, dpiX), -GraphicsExtent(h, dpiY));
}

void COrsyleView::DeviceToGraphicsPoint(POINT &point) {
    ConvertThroughGraphicsMapping(*this, &point, 1, false);
}

// The result is not put in order. At 96 per inch the pixels 0, 0, 300, 180 become 0, 0, 793750,
// -476250, so bottom is numerically below top, and callers must expect that.
void COrsyleView::DeviceToGraphicsRect(RECT &rect) {
    ConvertThroughGraphicsMapping(*this, CornersOf(rect), 2, false);
}

void COrsyleView::GraphicToClientPoint(POINT &point) {
    ConvertThroughGraphicsMapping(*this, &point, 1, true);
}

void COrsyleView::GraphicToClientRect(RECT &rect) {
    // Flipping the y axis can leave top greater than bottom, which rectangle calls in pixels would
    // take as empty, so the sides are sorted. When the conversion fails the rectangle stays
    // untouched, still in annotation units.
    if (ConvertThroughGraphicsMapping(*this, CornersOf(rect), 2, true)) NormaliseRect(rect);
}

// ---- anchors, drawing, resizing ----

void COrsyleView::AnchorGraphicsToMap(int reanchor) {
    // Must run before the map's zoom or position changes: it records which map places lie under
    // the anchored objects now, and the next drawing moves the objects to where the changed map
    // shows those places.
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    CClientDC dc(GetSafeHwnd() != nullptr ? this : nullptr);
    // The map engine gets a pointer to a local context for its coordinate conversions. It is valid
    // only inside this method, hence the reset to null at the end.
    pDoc->m_engineMap.m_pDC = &dc;
    // Places are read against the map area as last drawn: that is the map the objects
    // lie over (a resize rescales the areas before it captures). A map not drawn yet has
    // no such area; the one its first drawing will use stands in.
    RECT &drawnArea = pDoc->m_engineMap.m_areaRect;
    if ((drawnArea.right <= drawnArea.left || drawnArea.bottom <= drawnArea.top) &&
        pDoc->m_areas.GetCount() > DOC_AREA_MAP)
        drawnArea = pDoc->m_areas.GetAt(DOC_AREA_MAP)->m_rect;
    CGIContext *ctx = CGIGetDC(GetSafeHwnd());
    if (ctx != nullptr) {
        SetGraphicsMapping(ctx);
        pDoc->CaptureMapAnchors(ctx);
    }
    // The flag is stored even if no context was available and nothing was captured.
    m_reanchorPending = reanchor;
    if (ctx != nullptr) CGIReleaseDC(GetSafeHwnd(), ctx);
    pDoc->m_engineMap.m_pDC = nullptr;
}

void COrsyleView::RefitGraphicsToMap(CGIContext *ctx) {
    // Second half of the pair begun by AnchorGraphicsToMap. Applying uses up the captured records,
    // so a further drawing without a new capture does not move the objects again.
    if (COrsyleDoc *pDoc = GetDocument()) pDoc->m_annotationLayer.ApplyMapAnchors(ctx);
}

int COrsyleView::DrawGraphics(CGIContext *ctx) {
    COrsyleDoc *pDoc = GetDocument();
    // The layer lies over the map: what reaches past the map area (an anchored object
    // grown by a zoom) is cut off at its edge, not drawn over the title and legend.
    int clipSaved = 0;
    if (pDoc != nullptr && ctx != nullptr && ctx->hdc != nullptr && pDoc->m_areas.GetCount() > DOC_AREA_MAP) {
        const RECT map = pDoc->m_areas.GetAt(DOC_AREA_MAP)->m_rect;
        // The returned level is kept for RestoreDC; zero means that nothing was saved and so
        // nothing is restored.
        clipSaved = ::SaveDC(ctx->hdc);
        ::IntersectClipRect(ctx->hdc, map.left, map.top, map.right, map.bottom);
    }
    if (pDoc != nullptr && ctx != nullptr) {
        // The metafile library is started and stopped around each drawing, and the display device
        // has to be created and destroyed between the two calls.
        UdxStartMetafiles();
        UdxDeviceOptions options;
        UdxInitDeviceOptions(&options, ctx, AppGetColorContext());
        options.host.draw = DrawFillTileHost;
        if (UdxFront *device = UdxCreate(UDX_DEV_DISPLAY, &options)) {
            pDoc->RenderGraphics(device);
            UdxDestroy(device);
        }
        UdxStopMetafiles();
    }
    // The clip is lifted before the active tool draws its feedback, so the feedback may reach past
    // the map area although the objects may not.
    if (clipSaved != 0) ::RestoreDC(ctx->hdc, clipSaved);
    return m_toolDispatcher.DrawFeedback(m_viewSite, ctx);
}

void COrsyleView::ScaleGraphics(CSize oldSize, CSize newSize) {
    // Anchored and free objects part ways here: the anchored ones are captured to follow the map
    // at its next drawing, while only the free ones are rescaled with the window below.
    AnchorGraphicsToMap(1);
    RECT from = {0, 0, oldSize.cx, oldSize.cy};
    RECT to = {0, 0, newSize.cx, newSize.cy};
    // Both sizes go through the same current mapping, so their ratio is kept. Growing from 300 by
    // 180 to 450 by 270 pixels gives widths of 793750 and 1190625 units at 96 per inch, a factor
    // of 1.5.
    DeviceToGraphicsRect(from);
    DeviceToGraphicsRect(to);
    // The new rectangle is passed first and the old one second; swapping them would invert the
    // scaling.
    if (COrsyleDoc *pDoc = GetDocument()) pDoc->RescaleFreeGraphics(to, from);
}

// ---- tools ----

void COrsyleView::RegisterDrawingTools() {
    // Makes repeated calls harmless: once the dispatcher holds a tool, nothing is registered a
    // second time.
    if (m_toolDispatcher.GetToolCount() > 0) return;
    m_toolDispatcher.RegisterTool(m_viewSite, ID_TOOL_SELECT, new CLayerSelectTool);
    m_toolDispatcher.RegisterTool(m_viewSite, ID_TOOL_SHAPE_EDIT, new WShapeEditTool);
    // The command numbers and the constructor arguments do not run in step: shape command 2
    // creates kind 1, command 3 kind 2 and command 1 kind 3.
    m_toolDispatcher.RegisterTool(m_viewSite, ID_TOOL_SHAPE_2, new WShapeCreateTool(1));
    m_toolDispatcher.RegisterTool(m_viewSite, ID_TOOL_SHAPE_3, new WShapeCreateTool(2));
    m_toolDispatcher.RegisterTool(m_viewSite, ID_TOOL_SHAPE_1, new WShapeCreateTool(3));
    m_toolDispatcher.RegisterTool(m_viewSite, ID_TOOL_CURVE, new WCurveTool);
    m_toolDispatcher.RegisterTool(m_viewSite, ID_TOOL_CURVE_NODES, new WBezierTool);
    m_toolDispatcher.RegisterTool(m_viewSite, ID_TOOL_TEXT, new CLayerTextTool);
    m_toolDispatcher.RegisterTool(m_viewSite, ID_TOOL_ONE_SHOT, new CLayerLabelTool);
}

int COrsyleView::OnDrawTool(UINT nID) {
    // The menu's command is translated before anything else, so the dispatcher, the stored active
    // command and the switch below see only the tool's own number.
    if (nID == ID_MAP_ONE_SHOT_TOOL) nID = ID_TOOL_ONE_SHOT;
    m_layoutFirst = 0;
    COrsyleDoc *pDoc = GetDocument();
    // Any tool other than the selection tool starts with nothing selected.
    if (nID != ID_TOOL_SELECT && pDoc != nullptr && pDoc->GetGraphicSelection() != nullptr)
        pDoc->GetGraphicSelection()->SelectObject(nullptr, nullptr, 0);
    m_toolActive = 1;
    m_toolDispatcher.SelectToolByCommand(m_viewSite, nID);
    m_activeCommand = static_cast<int>(nID);
    if (nID == ID_TOOL_SELECT) ResetToSelectTool();
    // Only tools that create something, and the curve node tool, are remembered as the last
    // drawing tool; selecting and shape editing leave the earlier value alone.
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
    if (m_toolDispatcher.GetActiveCommand() == ID_TOOL_TEXT || GetSafeHwnd() == nullptr) return;
    const UINT id = m_toolDispatcher.GetActiveCommand() == ID_TOOL_SELECT ? IDM_VIEW_GRAPHICS_SELECT
                                                                           : IDM_VIEW_GRAPHICS_TOOL;
    // Popup menus are placed in screen coordinates, while the point arrives in client ones.
    ClientToScreen(&point);
    CWnd *owner = GetParent();
    // The parent receives the chosen command if there is one, otherwise the view itself.
    ViewTrackMenu(id, point, owner != nullptr ? owner->GetSafeHwnd() : GetSafeHwnd(), 0);
}

void COrsyleView::InvalidateGraphic(WGraphicObject *object) {
    if (object == nullptr || GetSafeHwnd() == nullptr) return;
    RECT r = object->GetBounds();
    if (AnnotIsEmptyBounds(r)) return;
    // Converted before the margin is added, so the 10 below are pixels and not annotation units.
    GraphicToClientRect(r);
    ::InflateRect(&r, 10, 10);
    InvalidateRect(&r, TRUE);
}

void COrsyleView::OnGraphicUpdate(LPARAM lHint, CObject *pHint) {
    // The hint packs two values: the notification code in the high word and the kind of change in
    // the low word, so 0x00020003 means code 2 and kind 3.
    const int32_t code = static_cast<int32_t>(lHint >> 16), hint = static_cast<int32_t>(lHint & 0xFFFF);
    COrsyleDoc *pDoc = GetDocument();
    if (pHint == nullptr) {
        if (GetSafeHwnd() != nullptr) Invalidate(TRUE);
        return;
    }
    // Changes of the document as a whole are settled here and never reach the single-object
    // branch; kinds other than the two tested are ignored.
    if (pDoc != nullptr && (pHint == pDoc || pHint == pDoc->m_annotationLayer.m_docPart)) {
        if (hint == WHINT_EXISTENCE)
            OnInitialUpdate();
        else if (hint == WHINT_BOUNDS && m_lastActivation)
            m_toolDispatcher.Activate(m_viewSite, code == WNOTIFY_CHANGED ? 1 : 0);
        return;
    }
    auto *object = dynamic_cast<WGraphicObject *>(pHint);
    if (object == nullptr) return;
    // A group is passed over unless its list of children changed.
    if (object->IsKindOf(RUNTIME_CLASS(WGraphicGroup)) && hint != WHINT_CHILDREN) return;
    if (code == WNOTIFY_CHANGED) m_toolDispatcher.OnSelectionChanged(m_viewSite);
    m_toolDispatcher.Activate(m_viewSite, 0);
    InvalidateGraphic(object);
}

// ---- commands and keys for the active tool ----

void COrsyleView::OnEditSelectAll() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    const CAnnotationLayer &layer = pDoc->m_annotationLayer;
    if (layer.m_annotationSel == nullptr || layer.m_annotations == nullptr) return;
    // Switching first makes the selection tool active, so the objects chosen below are not cleared
    // by a later tool change.
    OnDrawTool(ID_TOOL_SELECT);
    WGraphicSelection *selection = layer.m_annotationSel;
    selection->SelectObject(nullptr, nullptr, 0);
    // A copy: selecting may notify observers that change the frame's list.
    const std::vector<WGraphicObject *> children = layer.m_annotations->GetChildren();
    for (WGraphicObject *child : children) selection->Select(child);
    selection->SetContainer(layer.m_annotations);
    if (GetSafeHwnd() != nullptr) Invalidate(FALSE);
}

void COrsyleView::OnUpdateEditSelectAll(CCmdUI *pCmdUI) {
    COrsyleDoc *pDoc = GetDocument();
    const WGraphicFrame *frame = pDoc != nullptr ? pDoc->m_annotationLayer.m_annotations : nullptr;
    pCmdUI->Enable(frame != nullptr && !frame->GetChildren().empty());
}

// While a text is edited its keys are the text's: the frame's accelerators (Ctrl+C, Del,
// Ctrl+Z) would otherwise act on the annotations around it.
BOOL COrsyleView::PreTranslateMessage(MSG *pMsg) {
    // Only key messages addressed to the view's own window are taken, not those for other windows.
    if (pMsg->message >= WM_KEYFIRST && pMsg->message <= WM_KEYLAST && pMsg->hwnd == m_hWnd) {
        auto *text = dynamic_cast<WTextTool *>(m_toolDispatcher.GetActiveTool());
        if (text != nullptr && text->IsEditing()) {
            ::TranslateMessage(pMsg);
            ::DispatchMessageA(pMsg);
            // TRUE tells MFC that the message is finished. It was translated and dispatched here,
            // so WM_CHAR still arrives, and a second dispatch would enter the key twice.
            return TRUE;
        }
    }
    return CView::PreTranslateMessage(pMsg);
}

BOOL COrsyleView::OnToolEditClear(UINT nID) { return m_toolDispatcher.ExecuteCommand(m_viewSite, nID) ? TRUE : FALSE; }

void COrsyleView::OnUpdateToolEditClear(CCmdUI *pCmdUI) {
    // If the active tool has no say on the command, routing goes on so that another handler can
    // set its state.
    if (!m_toolDispatcher.UpdateCommandUI(pCmdUI)) pCmdUI->ContinueRouting();
}

void COrsyleView::OnUpdateObjectProperties(CCmdUI *pCmdUI) {
    COrsyleDoc *pDoc = GetDocument();
    WGraphicSelection *selection = pDoc != nullptr ? pDoc->GetGraphicSelection() : nullptr;
    pCmdUI->Enable(selection != nullptr && selection->GetCount() > 0);
}

void COrsyleView::OnObjectProperties() {
    // The text tool runs a sheet of its own for the text it edits.
    if (m_toolDispatcher.ExecuteCommand(m_viewSite, 53400)) return;
    COrsyleDoc *pDoc = GetDocument();
    WGraphicSelection *selection = pDoc != nullptr ? pDoc->GetGraphicSelection() : nullptr;
    // A non-null sheet pointer means a sheet is already running, so a second one is not opened
    // over it.
    if (m_objectSheet != nullptr || selection == nullptr || selection->GetCount() == 0 || GetSafeHwnd() == nullptr)
        return;
    // Each page kind once, however many members give it; the pages send 53420 here.
    PageCollection pages;
    for (int i = 0; i < selection->GetCount(); ++i)
        selection->GetChild(i)->CreatePages(GetSafeHwnd(), &pages, FillLibraryDialogContext());
    if (pages.GetCount() == 0) return;
    auto *sheet = new WObjectSheet(IDS_OBJECT_SHEET_CAPTION, this);
    for (POSITION pos = pages.GetPages().GetHeadPosition(); pos != nullptr;)
        sheet->AddPage(static_cast<CPropertyPage *>(pages.GetPages().GetNext(pos)));
    selection->TransferMembersToPages(sheet);
    // The pointer is set only while the sheet runs, because ApplyObjectSheet reads the pages
    // through it; it is cleared before the sheet is deleted.
    m_objectSheet = sheet;
    AppRunSheet(*sheet);
    m_objectSheet = nullptr;
    delete sheet;
}

// The sheet sends its Apply (and its OK while Apply is enabled) to the main window,
// not to its pages: the changed pages are taken here.
void COrsyleView::OnApplyNow() { ApplyObjectSheet(59904); }

void COrsyleView::OnApplyObjectPage() { ApplyObjectSheet(53420); }

void COrsyleView::ApplyObjectSheet(UINT command) {
    // The active tool is offered the command first, since a text being edited has a sheet of its
    // own.
    if (m_toolDispatcher.ExecuteCommand(m_viewSite, command)) return;
    COrsyleDoc *pDoc = GetDocument();
    WGraphicSelection *selection = pDoc != nullptr ? pDoc->GetGraphicSelection() : nullptr;
    if (selection == nullptr || m_objectSheet == nullptr) return;
    CPropertyPage *active = m_objectSheet->GetActivePage();
    if (command == 53420 && active == nullptr) return;
    if (command != 53420) {
        // Nothing changed: no empty step.
        bool changed = false;
        for (int i = 0; i < m_objectSheet->GetPageCount() && !changed; ++i)
            changed = IsPageModified(m_objectSheet->GetPage(i));
        if (!changed) return;
    }
    pDoc->BeginGraphicTransaction(IDS_ANNOT_STEP_TEXT_ATTRIBUTES);
    // Fetched again after the step has begun, so that the changes go to the document's selection
    // as it is now.
    selection = pDoc->GetGraphicSelection();
    if (command == 53420)
        selection->ApplyPageToAll(active);
    else
        selection->ApplyPages(m_objectSheet);
    RECT r = selection->GetBounds();
    if (AnnotIsEmptyBounds(r) || GetSafeHwnd() == nullptr) return;
    GraphicToClientRect(r);
    // With the 10 pixels added below, the margins are 14 left, 15 top, 15 right and 14 bottom:
    // 100, 50, 140, 80 becomes 86, 35, 155, 94.
    r.left -= 4;
    r.top -= 5;
    r.right += 5;
    r.bottom += 4;
    ::InflateRect(&r, 10, 10);
    InvalidateRect(&r, TRUE);
}

void COrsyleView::OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
    // The active tool sees each key first, and the base class gets only what the tool declines.
    // OnKeyUp and OnChar follow the same rule.
    if (!m_toolDispatcher.OnKeyDown(m_viewSite, nChar, nRepCnt, nFlags)) CView::OnKeyDown(nChar, nRepCnt, nFlags);
}

void COrsyleView::OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (!m_toolDispatcher.OnKeyUp(m_viewSite, nChar, nRepCnt, nFlags)) CView::OnKeyUp(nChar, nRepCnt, nFlags);
}

void COrsyleView::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (!m_toolDispatcher.OnChar(m_viewSite, nChar, nRepCnt, nFlags)) CView::OnChar(nChar, nRepCnt, nFlags);
}

// ---- the view's own tools ----

CLayerSelectTool::~CLayerSelectTool() = default;

int CLayerTextTool::Enter(WGraphicViewSite *site) {
    const int result = WTextTool::Enter(site);
    TextFormatRecord record;
    std::memset(&record, 0, sizeof record);
    // The mask names the fields of the record that count: 0x400 goes with the size and 4 with the
    // face. A default face of -1 means there is none, and its bit stays clear.
    record.groupMask = 0x400;
    // 63500 of 254000 units per inch is a quarter of an inch, which is 18 points.
    record.font.size = ANNOT_TEXT_TOOL_SIZE;
    auto *view = dynamic_cast<CLayerViewSite *>(site);
    if (view != nullptr && view->GetDefaultFace() != -1) {
        record.groupMask |= 4;
        record.font.face = view->GetDefaultFace();
    }
    SetDefaultAttributes(&record);
    return result;
}

CLayerLabelTool::CLayerLabelTool() { SetCursorResource(IDC_ANNOT_LABEL_TOOL, AfxGetResourceHandle()); }

int CLayerLabelTool::OnMouseMove(WGraphicViewSite *site, UINT flags, POINT point) {
    const int result = WToolHandler::OnMouseMove(site, flags, point);
    auto *view = dynamic_cast<CLayerViewSite *>(site);
    if (view != nullptr && view->GetMapView() != nullptr) view->GetMapView()->ShowFeatureAtCursor(point);
    return result;
}

int CLayerLabelTool::OnButtonUp(WGraphicViewSite *site, UINT flags, POINT point) {
    const int result = WToolHandler::OnButtonUp(site, flags, point);
    auto *viewSite = dynamic_cast<CLayerViewSite *>(site);
    COrsyleView *view = viewSite != nullptr ? viewSite->GetMapView() : nullptr;
    COrsyleDoc *pDoc = view != nullptr ? view->GetDocument() : nullptr;
    if (pDoc == nullptr || view->GetSafeHwnd() == nullptr) return result;
    CClientDC dc(view);
    CPickList *list = pDoc->PickFeatures(&dc, point.x, point.y, nullptr);
    if (list == nullptr || list->GetCount() == 0) {
        // The list belongs to this method and is freed on the empty path as well as after use.
        DeletePickList(list);
        return result;
    }
    CString label;
    for (int i = 0; i < list->GetCount(); ++i) {
        const CPickRecord *hit = list->GetAt(i);
        // The first record with an owner decides the label, even if its name is missing; later
        // records are not tried, and the text is then empty.
        if (hit == nullptr || hit->m_owner == nullptr) continue;
        const char *value = hit->m_key != nullptr ? hit->m_owner->LookupIndex(hit->m_key, 2) : nullptr;
        label = value != nullptr ? value : "";
        break;
    }
    DeletePickList(list);

    // The conversion works in place, so it is given a copy of the clicked point.
    POINT at = point;
    site->DeviceToWorldPoint(&at);
    auto *geometry = new WGeoText;
    geometry->ConstructWithText(at, label);
    TextFormatRecord record;
    std::memset(&record, 0, sizeof record);
    record.groupMask = 0x400;
    record.font.size = ANNOT_LABEL_SIZE;
    if (viewSite->GetDefaultFace() != -1) {
        record.groupMask |= 4;
        record.font.face = viewSite->GetDefaultFace();
    }
    geometry->ApplyTextFormat(&record);

    // The step is opened before the text is created, so that the new object and its red fill both
    // come after its start.
    pDoc->BeginGraphicTransaction(IDS_ANNOT_STEP_NEW);
    if (site->GetAttributeSite() != nullptr) site->GetAttributeSite()->CreateTextObject(geometry);
    WGraphicSelection *selection = pDoc->GetGraphicSelection();
    // The new text is expected to be the first selected object. If it is not there, or is of
    // another kind, nothing is coloured and the base's result is returned.
    if (selection->GetCount() == 0 || !selection->GetChild(0)->IsGeometryKindOf(RUNTIME_CLASS(WGeoText))) return result;
    ClrColor red;
    std::memset(&red, 0, sizeof red);
    red.model = CLR_RGB;
    red.paletteType = 5;
    // Index 2 is the red component; the others remain zero from the memset.
    red.comp[2] = 255;
    WFillHandle *fill = WFillHandle::ConstructDefault(1, nullptr);
    fill->SetUniformColor(&red);
    selection->SetFill(fill);
    // The handle is still this method's own after SetFill and is deleted here.
    delete fill;
    return 1;
}
