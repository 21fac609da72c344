#include "app/orsyleview.h"

#include <algorithm>

#include "graphics/cgi/cgi.h"
#include "app/orsyleapp.h"
#include "app/orsyledoc.h"
#include "graphics/colour/colour.h"
#include "fills/fills.h"
#include "base/base.h"
#include "app/annotations/annotsites.h"
#include "app/dialogs/dlgshared.h"
#include "app/annotations/annottools.h"
#include "app/viewundo.h"

IMPLEMENT_DYNCREATE(COrsyleView, CView)

// The annotation layer's commands the view hands on, always enabled: one list for both
// entries of each range.
#define ANNOTATION_COMMAND_RANGES(ENTRY, handler)                                                 \
    ENTRY(33056, 33056, handler) ENTRY(33061, 33065, handler) ENTRY(33072, 33080, handler)       \
    ENTRY(33088, 33096, handler) ENTRY(33129, 33129, handler) ENTRY(33137, 33138, handler)

BEGIN_MESSAGE_MAP(COrsyleView, CView)
    ON_WM_SIZE()
    ON_WM_LBUTTONDOWN()
    ON_WM_MOUSEMOVE()
    ON_WM_LBUTTONUP()
    ON_WM_LBUTTONDBLCLK()
    // ---- command entries ----
    ON_MESSAGE(WM_USER + 1, OnApplyMapProperties)
    ON_MESSAGE(WM_RUN_PENDING_WIZARD, OnRunPendingWizard)
    ON_COMMAND(ID_MAP_LEAVE_INPLACE, OnLeaveInPlace)
    ON_COMMAND(ID_MAP_PAN_TOOL, OnPanTool)
    ON_UPDATE_COMMAND_UI(ID_MAP_PAN_TOOL, OnUpdatePanTool)
    ON_COMMAND(ID_MAP_UNUSED_1, OnIgnoredCommand)
    ON_COMMAND(ID_MAP_UNUSED_2, OnIgnoredCommand)
    ON_COMMAND(ID_VIEW_TOOLBAR, OnToolBarsDialog)
    ON_UPDATE_COMMAND_UI(ID_VIEW_TOOLBAR, OnUpdateToolBarsDialog)
    ON_COMMAND(ID_MAP_ZOOM_IN_STEP, OnZoomInStep)
    ON_COMMAND(ID_MAP_ZOOM_OUT_STEP, OnZoomOutStep)
    ON_COMMAND(ID_MAP_ADD_DOMAIN, OnAddDomain)
    ON_UPDATE_COMMAND_UI(ID_MAP_ADD_DOMAIN, OnUpdateAddDomain)
    ON_COMMAND(ID_MAP_REMOVE_DOMAIN, OnRemoveDomain)
    ON_UPDATE_COMMAND_UI(ID_MAP_REMOVE_DOMAIN, OnUpdateHasDomain)
    ON_COMMAND(ID_MAP_LIST_INFO, OnListInfo)
    ON_UPDATE_COMMAND_UI(ID_MAP_LIST_INFO, OnUpdateUnchanged)
    ON_COMMAND(ID_EDIT_PASTE, OnPasteData)
    ON_UPDATE_COMMAND_UI(ID_EDIT_PASTE, OnUpdatePaste)
    ON_COMMAND(ID_MAP_CHECK_BOXES, OnCheckBoxes)
    ON_COMMAND(ID_MAP_ZOOM_FULL, OnZoomFullExtent)
    ON_COMMAND(ID_TOOL_ZOOM_FULL, OnZoomFullExtent)
    ON_UPDATE_COMMAND_UI(ID_MAP_ZOOM_FULL, OnUpdateEnabled)
    ON_UPDATE_COMMAND_UI(ID_TOOL_ZOOM_FULL, OnUpdateEnabled)
    ON_COMMAND(ID_MAP_MEASURE_TOOL, OnMeasureTool)
    ON_COMMAND(ID_MAP_MEASURE_TOOL_2, OnMeasureTool)
    ON_COMMAND(ID_MAP_MEASURE_TOOL_3, OnMeasureTool)
    ON_UPDATE_COMMAND_UI(ID_MAP_MEASURE_TOOL, OnUpdateMeasureTool)
    ON_UPDATE_COMMAND_UI(ID_MAP_MEASURE_TOOL_3, OnUpdateEnabled)
    ON_COMMAND(ID_MAP_MEASURE_END, OnMeasureEnd)
    ON_COMMAND(ID_MAP_MEASURE_CLEAR, OnMeasureClear)
    ON_UPDATE_COMMAND_UI(ID_MAP_MEASURE_END, OnUpdateMeasuring)
    ON_UPDATE_COMMAND_UI(ID_MAP_MEASURE_CLEAR, OnUpdateMeasuring)
    ON_COMMAND(ID_MAP_ZOOM_IN_FACTOR, OnZoomInFactor)
    ON_UPDATE_COMMAND_UI(ID_MAP_ZOOM_IN_FACTOR, OnUpdateEnabled)
    ON_COMMAND(ID_MAP_ZOOM_OUT_FACTOR, OnZoomOutFactor)
    ON_COMMAND(ID_MAP_BACKGROUNDS, OnAreaBackgrounds)
    ON_UPDATE_COMMAND_UI(ID_MAP_BACKGROUNDS, OnUpdateUnchanged)
    ON_COMMAND(ID_MAP_HIGHLIGHT_COLOUR, OnHighlightColour)
    ON_UPDATE_COMMAND_UI(ID_MAP_HIGHLIGHT_COLOUR, OnUpdateUnchanged)
    ON_COMMAND(ID_MAP_WIZARD, OnMapWizard)
    ON_UPDATE_COMMAND_UI(ID_MAP_WIZARD, OnUpdateEnabled)
    ON_COMMAND(ID_MAP_WALK_INDEXES, OnWalkIndexes)
    ON_COMMAND(ID_MAP_UNUSED_3, OnIgnoredCommand)
    ON_COMMAND(ID_MAP_UNUSED_4, OnIgnoredCommand)
    ON_COMMAND(ID_MAP_UNUSED_5, OnIgnoredCommand)
    ON_COMMAND(ID_MAP_UNUSED_6, OnIgnoredCommand)
    ON_COMMAND(ID_MAP_GRID_SHEET, OnGraticuleSheet)
    ON_UPDATE_COMMAND_UI(ID_MAP_GRID_SHEET, OnUpdateUnchanged)
    ON_COMMAND(ID_MAP_LEGEND_FONT, OnLegendFont)
    ON_COMMAND(ID_MAP_SELECTED_DOMAINS, OnSelectedDomains)
    ON_COMMAND(ID_MAP_PAGE1_A, OnMapPage1)
    ON_COMMAND(ID_MAP_PAGE1_B, OnMapPage1)
    ON_COMMAND(ID_MAP_PAGE1, OnMapPage1)
    ON_UPDATE_COMMAND_UI(ID_MAP_PAGE1, OnUpdateEnabled)
    ON_COMMAND(ID_MAP_ANNOTATION_32822, EditOptions)
    ON_UPDATE_COMMAND_UI(ID_MAP_ANNOTATION_32822, OnUpdateUnchanged)
    ON_COMMAND(ID_MAP_ZOOM_PERCENT, OnZoomPercent)
    ON_UPDATE_COMMAND_UI(ID_MAP_ZOOM_PERCENT, OnUpdateEnabled)
    ON_COMMAND(ID_MAP_DOMAIN_IGNORED, OnIgnoredCommand)
    ON_COMMAND(ID_MAP_DATA_TABLE_A, OnEditDataTable)
    ON_COMMAND(ID_MAP_DATA_TABLE_B, OnEditDataTable)
    ON_UPDATE_COMMAND_UI(ID_MAP_DATA_TABLE_A, OnUpdateHasDomain)
    ON_UPDATE_COMMAND_UI(ID_MAP_DATA_TABLE_B, OnUpdateHasDomain)
    ON_COMMAND(ID_MAP_LEGEND_TOGGLE, OnToggleLegend)
    ON_COMMAND(ID_MAP_LEGEND_SHOWN, OnToggleLegend)
    ON_UPDATE_COMMAND_UI(ID_MAP_LEGEND_SHOWN, OnUpdateLegendShown)
    ON_COMMAND(ID_MAP_TITLE_TOGGLE, OnToggleTitle)
    ON_COMMAND(ID_MAP_TITLE_SHOWN, OnToggleTitle)
    ON_UPDATE_COMMAND_UI(ID_MAP_TITLE_SHOWN, OnUpdateTitleShown)
    ON_COMMAND(ID_MAP_PAGE3, OnMapPage3)
    ON_UPDATE_COMMAND_UI(ID_MAP_PAGE3, OnUpdateEnabled)
    ON_COMMAND(ID_MAP_PAGE2, OnMapPage2)
    ON_UPDATE_COMMAND_UI(ID_MAP_PAGE2, OnUpdateEnabled)
    ON_COMMAND(ID_MAP_PAGE0, OnMapPage0)
    ON_COMMAND(ID_MAP_PAGE0_B, OnMapPage0)
    ON_UPDATE_COMMAND_UI(ID_MAP_PAGE0, OnUpdateEnabled)
    ON_COMMAND(ID_EDIT_UNDO, OnEditUndo)
    ON_UPDATE_COMMAND_UI(ID_EDIT_UNDO, OnUpdateEditUndo)
    ON_COMMAND(ID_EDIT_REDO, OnEditRedo)
    ON_UPDATE_COMMAND_UI(ID_EDIT_REDO, OnUpdateEditRedo)
    ON_COMMAND(ID_EDIT_SELECT_ALL, OnEditSelectAll)
    ON_UPDATE_COMMAND_UI(ID_EDIT_SELECT_ALL, OnUpdateEditSelectAll)
    ON_COMMAND(ID_MAP_GRID_LABELS, OnToggleGridLabels)
    ON_UPDATE_COMMAND_UI(ID_MAP_GRID_LABELS, OnUpdateGridSwitch)
    ON_COMMAND(ID_MAP_GRID_FRAME, OnToggleGridFrame)
    ON_UPDATE_COMMAND_UI(ID_MAP_GRID_FRAME, OnUpdateGridSwitch)
    ON_COMMAND(ID_MAP_GRID_PARALLELS, OnToggleGridParallels)
    ON_UPDATE_COMMAND_UI(ID_MAP_GRID_PARALLELS, OnUpdateGridSwitch)
    ON_COMMAND(ID_MAP_GRID_MERIDIANS, OnToggleGridMeridians)
    ON_UPDATE_COMMAND_UI(ID_MAP_GRID_MERIDIANS, OnUpdateGridSwitch)
    ON_COMMAND(ID_MAP_LAYOUT_PRESET, OnLayoutPresetNumber)
    ON_COMMAND(ID_MAP_INSTALL_DOMAINS, OnInstallDomains)
    ON_COMMAND(ID_MAP_REDRAW, OnRedraw)
    ON_WM_CONTEXTMENU()
    ON_COMMAND(ID_MAP_CLOSE_DATA, OnCloseThematicData)
    ON_UPDATE_COMMAND_UI(ID_MAP_CLOSE_DATA, OnUpdateCloseThematicData)
    ON_COMMAND(ID_MAP_GRID_ALL_OFF, OnGraticuleAllOff)
    ON_UPDATE_COMMAND_UI(ID_MAP_GRID_ALL_OFF, OnUpdateGraticuleAllOff)
    ON_COMMAND(ID_MAP_GRID_ALL_ON, OnGraticuleAllOn)
    ON_UPDATE_COMMAND_UI(ID_MAP_GRID_ALL_ON, OnUpdateGraticuleAllOn)
    ON_COMMAND(ID_MAP_PAN_TOGGLE, OnTogglePanTool)
    ON_UPDATE_COMMAND_UI(ID_MAP_PAN_TOGGLE, OnUpdatePanTool)
    ON_COMMAND(ID_TOOL_DISABLED_1, OnIgnoredCommand)
    ON_UPDATE_COMMAND_UI(ID_TOOL_DISABLED_1, OnUpdateDisabled)
    ON_COMMAND(ID_TOOL_DISABLED_2, OnIgnoredCommand)
    ON_UPDATE_COMMAND_UI(ID_TOOL_DISABLED_2, OnUpdateDisabled)
    ON_COMMAND(ID_FILE_PRINT, OnFilePrint)
    ON_COMMAND(ID_FILE_PRINT_PREVIEW, OnFilePrintPreview)
    ON_COMMAND(ID_TOOL_ZOOM_IN, OnZoomInTool)
    ON_UPDATE_COMMAND_UI(ID_TOOL_ZOOM_IN, OnUpdateZoomInTool)
    ON_COMMAND(ID_TOOL_ZOOM_OUT, OnZoomOutTool)
    ON_UPDATE_COMMAND_UI(ID_TOOL_ZOOM_OUT, OnUpdateZoomOutTool)
    ON_COMMAND_EX(ID_TOOL_SELECT, OnDrawTool)
    ON_COMMAND_EX(ID_TOOL_SHAPE_EDIT, OnDrawTool)
    ON_UPDATE_COMMAND_UI(ID_TOOL_SELECT, OnUpdateSelectTool)
    ON_UPDATE_COMMAND_UI(ID_TOOL_SHAPE_EDIT, OnUpdateSelectTool)
    ON_COMMAND_EX_RANGE(ID_TOOL_CURVE, ID_TOOL_TEXT, OnDrawTool)
    ON_COMMAND_EX(ID_TOOL_ONE_SHOT, OnDrawTool)
    ON_COMMAND_EX(ID_TOOL_CURVE_NODES, OnDrawTool)
    ON_COMMAND_EX(ID_MAP_ONE_SHOT_TOOL, OnDrawTool)
    ON_UPDATE_COMMAND_UI_RANGE(ID_TOOL_CURVE, ID_TOOL_TEXT, OnUpdateDrawingTool)
    ON_UPDATE_COMMAND_UI(ID_TOOL_ONE_SHOT, OnUpdateDrawingTool)
    ON_UPDATE_COMMAND_UI(ID_TOOL_CURVE_NODES, OnUpdateDrawingTool)
    ON_UPDATE_COMMAND_UI_RANGE(ID_TOOL_FLYOUT_SHAPES, ID_TOOL_FLYOUT_TEXT, OnUpdateToolFlyout)
    ANNOTATION_COMMAND_RANGES(ON_COMMAND_RANGE, OnAnnotationRange)
    ANNOTATION_COMMAND_RANGES(ON_UPDATE_COMMAND_UI_RANGE, OnUpdateEnabled)
    ON_COMMAND(53400, OnObjectProperties)
    ON_UPDATE_COMMAND_UI(53400, OnUpdateObjectProperties)
    ON_COMMAND(53420, OnApplyObjectPage)
    ON_COMMAND(59904, OnApplyNow)
    ON_COMMAND_EX(ID_EDIT_CLEAR, OnToolEditClear)
    ON_UPDATE_COMMAND_UI(ID_EDIT_CLEAR, OnUpdateToolEditClear)
    ON_WM_KEYDOWN()
    ON_WM_KEYUP()
    ON_WM_CHAR()
    // ---- end command entries ----
END_MESSAGE_MAP()

COrsyleView::COrsyleView()
    : m_zoomInLimit(0),
      m_zoomOutLimit(0),
      m_propSheet(nullptr),
      m_dragging(0),
      m_lastDragPoint(0, 0),
      m_pressPoint(0, 0),
      m_contextMenuId(0),
      m_legendEntryHit(-1),
      m_activeCommand(0),
      m_lastDrawingTool(0),
      m_toolHint(this),
      m_attributeSite(nullptr),
      m_selectionSite(nullptr),
      m_viewSite(nullptr),
      m_lastActivation(0),
      m_layoutFirst(1),
      m_annotationPress(0),
      m_toolActive(0),
      m_reanchorPending(0),
      m_firstSize(1) {
    COverlayRegistry &registry = AppGetOverlayRegistry();
    if (registry.GetCount() == 0) registry.Load();
    m_attributeSite = new CLayerAttributeSite;
    m_selectionSite = new CLayerSelectionSite;
    m_viewSite = new CLayerViewSite(this, m_attributeSite, m_selectionSite);
    m_toolHint.m_distanceUnit = COrsyleDoc::GetPreferences().GetInt(PREF_DISTANCE_UNIT);
}

COrsyleView::~COrsyleView() {
    delete m_viewSite;
    delete m_attributeSite;
    delete m_selectionSite;
}

COrsyleDoc *COrsyleView::GetDocument() const { return static_cast<COrsyleDoc *>(CView::GetDocument()); }

// On screen the view draws in device pixels. On paper (and in the preview, which draws
// the printer's page) the layout, made in the view's pixels, is fitted to the page's
// usable area, its proportions kept and centred: at the printer's resolution the
// pixels alone would make a map a few centimetres wide.
void COrsyleView::OnPrepareDC(CDC *pDC, CPrintInfo *pInfo) {
    CView::OnPrepareDC(pDC, pInfo);
    if (pDC == nullptr || pInfo == nullptr || !pDC->IsPrinting()) return;
    COrsyleDoc *pDoc = GetDocument();
    const CRect page = pInfo->m_rectDraw;
    if (pDoc == nullptr || pDoc->m_layoutWidth <= 0 || pDoc->m_layoutHeight <= 0 || page.Width() <= 0 ||
        page.Height() <= 0)
        return;
    const CRect fitted = FitLayoutToPage(CSize(pDoc->m_layoutWidth, pDoc->m_layoutHeight), page);
    pDC->SetMapMode(MM_ANISOTROPIC);
    pDC->SetWindowOrg(0, 0);
    pDC->SetWindowExt(pDoc->m_layoutWidth, pDoc->m_layoutHeight);
    pDC->SetViewportOrg(fitted.left, fitted.top);
    pDC->SetViewportExt(fitted.Width(), fitted.Height());
}

CRect COrsyleView::FitLayoutToPage(CSize layout, const CRect &page) {
    if (layout.cx <= 0 || layout.cy <= 0 || page.Width() <= 0 || page.Height() <= 0) return page;
    // The smaller of the two ratios keeps the whole layout on the page.
    const double scale = std::min(static_cast<double>(page.Width()) / layout.cx,
                                  static_cast<double>(page.Height()) / layout.cy);
    const int w = std::max(1, static_cast<int>(layout.cx * scale + 0.5));
    const int h = std::max(1, static_cast<int>(layout.cy * scale + 0.5));
    const int x = page.left + (page.Width() - w) / 2, y = page.top + (page.Height() - h) / 2;
    return CRect(x, y, x + w, y + h);
}

void COrsyleView::OnDraw(CDC *pDC) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || pDC == nullptr) return;
    ClrUIContext *colours = AppGetColorContext();
    if (colours != nullptr) PalRealize(colours, pDC->GetSafeHdc());

    int saved = pDC->SaveDC();
    pDoc->Draw(pDC);
    pDC->RestoreDC(saved);

    if (pDoc->m_areas.GetCount() <= DOC_AREA_MAP) return;
    // On paper and in the preview the layer is drawn as the container's picture has it:
    // every object under the page's mapping, without selection handles or a tool's
    // feedback. Its units are counted at the screen's resolution, where the layout
    // was made.
    if (pDC->IsPrinting()) {
        pDoc->DrawAnnotationsForContainer(pDC, CSize(pDoc->m_layoutWidth, pDoc->m_layoutHeight), ScreenDpi());
        return;
    }
    saved = pDC->SaveDC();
    CGIContext *ctx = CGIAttachDC(pDC->GetSafeHdc());
    if (ctx != nullptr) {
        SetGraphicsMapping(ctx);
        RECT mapArea = pDoc->m_areas.GetAt(DOC_AREA_MAP)->m_rect;
        DeviceToGraphicsRect(mapArea);
        pDoc->m_annotationLayer.m_annotationClip = mapArea;
        if (m_reanchorPending) {
            pDoc->m_engineMap.m_pDC = pDC;
            RefitGraphicsToMap(ctx);
            pDoc->m_engineMap.m_pDC = nullptr;
            m_reanchorPending = 0;
        }
        DrawGraphics(ctx);
        CGIDetachDC(ctx);
    }
    pDC->RestoreDC(saved);
}

void COrsyleView::OnInitialUpdate() {
    COrsyleDoc *pDoc = GetDocument();
    // A loaded map rebuilds its renditions with its theme below.
    if (pDoc != nullptr && pDoc->m_domainNames.GetSize() == 0) pDoc->RebuildLegendRanges(pDoc->m_legendRanges);
    RestoreThematicState();

    // Text heights that came with the map mean the legend has been given a box size
    // before. Its drawing leaves the label height at that box size times the label
    // scale; taken from the label height alone, the box would grow with every load.
    CTextBlock *pLegend = nullptr;
    if (pDoc != nullptr && pDoc->m_areas.GetCount() == 0 && pDoc->m_textBlocks.GetCount() > DOC_AREA_LEGEND &&
        pDoc->m_textBlocks.GetAt(DOC_AREA_TITLE)->m_heights.GetSize() > 0)
        pLegend = pDoc->m_textBlocks.GetAt(DOC_AREA_LEGEND);
    // The hidden view of an embedding that a container only draws is never activated,
    // yet the container's picture needs the areas.
    BuildLayout();
    if (pLegend != nullptr && pDoc->m_areas.GetCount() > 0 && pLegend->m_labelScale > 0.0) {
        const double box = pLegend->m_labelHeight / pLegend->m_labelScale + 0.5;
        if (box >= 1.0 && box < 1e9) pDoc->m_legendBoxSize = static_cast<int>(box);
    }
    CView::OnInitialUpdate();

    m_attributeSite->SetDocument(pDoc->m_annotationLayer.m_docPart);
    m_selectionSite->SetDocument(pDoc->m_annotationLayer.m_docPart);
    RegisterDrawingTools();
    OnDrawTool(ID_TOOL_SELECT);
}

void COrsyleView::RestoreThematicState() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    if (pDoc->m_domainNames.GetSize() > 0) {
        CClientDC dc(GetSafeHwnd() != nullptr ? this : nullptr);
        for (int i = 0; i < pDoc->m_domainNames.GetSize(); ++i) pDoc->AddDomainByName(pDoc->m_domainNames[i]);
        CZrMap &map = pDoc->m_engineMap;
        map.m_pDC = &dc;
        map.m_zoom = pDoc->m_savedZoom;
        map.m_centreX = pDoc->m_savedCentreX;
        map.m_centreY = pDoc->m_savedCentreY;
        map.m_pDC = nullptr;
        pDoc->SetModifiedFlag();
        if (pDoc->m_bgMode[DOC_BG_MAP_OBJECTS] != 0) pDoc->ApplyMapObjectFill();
        // The legend renditions for the saved range count, then a copy of the loaded
        // table applied as the theme. A table whose domain the registry no longer
        // lists stays as loaded and colours nothing.
        pDoc->RebuildLegendRanges(pDoc->m_legendRanges);
        const CDataTable *pLoaded = pDoc->m_dataTable;
        const int index = pLoaded != nullptr ? pLoaded->m_domainIndex : -1;
        if (pLoaded != nullptr && pLoaded->GetRowCount() > 0 && index >= 0 &&
            index < AppGetOverlayRegistry().GetCount()) {
            auto *pTable = new CDataTable;
            pTable->m_domainIndex = index;
            for (int row = 0; row < pLoaded->GetRowCount(); ++row)
                pTable->AddRow(pLoaded->GetRegionName(row), pLoaded->GetValueText(row), pLoaded->GetLabelText(row));
            ApplyThemeToMap(pTable);
        }
    }
    pDoc->m_domainNames.RemoveAll();
    pDoc->m_useDataTable = 1;
}

void COrsyleView::OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) {
    if (bActivate && pActivateView == this) BuildLayout();
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
    const int state = bActivate ? 1 : 0;
    if (state != m_lastActivation) {
        m_lastActivation = state;
        m_toolDispatcher.Activate(m_viewSite, state);
    }
}

void COrsyleView::OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) {
    if (lHint > DOC_HINT_MAP) {
        OnGraphicUpdate(lHint, pHint);
        return;
    }
    COrsyleDoc *pDoc = GetDocument();
    // A new domain goes on the map at once, so that the colours the document gives
    // its regions next land in overlays that are on the map. The first one brings
    // the domains selected before it (once per selection); a domain about to go is
    // taken off.
    if (pDoc != nullptr && pHint != nullptr) {
        CCatalogDomain *pDomain = COrsyleDoc::DocHintDomain(pHint);
        CSelectedDomains &selection = pDoc->m_selection;
        if (lHint == DOC_HINT_DOMAIN_ADDED) {
            if (selection.m_attached)
                pDomain->AddToMap(pDoc->m_engineMap);
            else
                selection.AttachAll(pDoc->m_engineMap);
        } else if (lHint == DOC_HINT_DOMAIN_REMOVING && selection.m_attached) {
            pDomain->RemoveFromMap(pDoc->m_engineMap);
        }
    }
    CView::OnUpdate(pSender, lHint, pHint);
}

namespace {

// The copies box of the system's print dialog.
constexpr int kPrintCopiesBox = 0x482;

// The print dialog's OK with fewer than one copy (0, or no number) would print one
// without a word: the box is set to 1, the user told, and the dialog stays open.
UINT_PTR CALLBACK KeepAtLeastOneCopy(HWND dialog, UINT message, WPARAM wParam, LPARAM) {
    if (message == WM_INITDIALOG) return TRUE;
    if (message != WM_COMMAND || LOWORD(wParam) != IDOK) return FALSE;
    HWND copies = ::GetDlgItem(dialog, kPrintCopiesBox);
    if (copies == nullptr || !::IsWindowEnabled(copies)) return FALSE;
    BOOL number = FALSE;
    if (::GetDlgItemInt(dialog, kPrintCopiesBox, &number, FALSE) >= 1 && number) return FALSE;
    const CString typed = DlgWindowText(copies);
    ::SetDlgItemInt(dialog, kPrintCopiesBox, 1, FALSE);
    CString text;
    text.Format(LoadStr(IDS_PRINT_COPIES_RANGE), static_cast<LPCSTR>(typed));
    CWnd *pDialog = CWnd::FromHandle(dialog);
    DlgRefuseField(*pDialog, kPrintCopiesBox, text);
    return TRUE;
}

}  // namespace

BOOL COrsyleView::OnPreparePrinting(CPrintInfo *pInfo) {
    if (pInfo == nullptr) return FALSE;
    // A map is one page.
    pInfo->SetMaxPage(1);
    // Without a printer the print dialog has nothing to offer: the user is told so and
    // the map stays as it was. The preview goes on with a page of the screen's metrics.
    if (!pInfo->m_bPreview && pInfo->m_pd.hDC == nullptr && !TakeDefaultPrinter(pInfo)) {
        AfxMessageBox(AFX_IDP_NO_PRINTER, MB_OK | MB_ICONINFORMATION);
        return FALSE;
    }
    if (!pInfo->m_bPreview && !pInfo->m_bDirect) {
        pInfo->m_pd.Flags |= PD_ENABLEPRINTHOOK;
        pInfo->m_pd.lpfnPrintHook = KeepAtLeastOneCopy;
    }
    return DoPreparePrinting(pInfo);
}

BOOL COrsyleView::TakeDefaultPrinter(CPrintInfo *pInfo) {
    if (pInfo->m_pd.hDevNames != nullptr) return TRUE;
    PRINTDLGA pd = {};
    pd.lStructSize = sizeof pd;
    pd.Flags = PD_RETURNDEFAULT;
    if (!::PrintDlgA(&pd) || pd.hDevNames == nullptr) {
        if (pd.hDevMode != nullptr) ::GlobalFree(pd.hDevMode);
        if (pd.hDevNames != nullptr) ::GlobalFree(pd.hDevNames);
        return FALSE;
    }
    // The print dialog opens on the default printer with its settings.
    pInfo->m_pd.hDevMode = pd.hDevMode;
    pInfo->m_pd.hDevNames = pd.hDevNames;
    return TRUE;
}

CSize COrsyleView::ScreenDpi() const {
    CSize dpi(96, 96);
    HDC screen = ::GetDC(nullptr);
    if (screen != nullptr) {
        dpi = CSize(::GetDeviceCaps(screen, LOGPIXELSX), ::GetDeviceCaps(screen, LOGPIXELSY));
        ::ReleaseDC(nullptr, screen);
    }
    return dpi;
}

void COrsyleView::OnBeginPrinting(CDC *, CPrintInfo *) {}

void COrsyleView::OnEndPrinting(CDC *, CPrintInfo *) {}

void COrsyleView::OnSize(UINT nType, int cx, int cy) {
    CView::OnSize(nType, cx, cy);
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || pDoc->m_ipClosed) return;
    // A minimised or hidden window reports no size; scaled by it, every area would
    // shrink to nothing and the stored size 0 would keep the layout from coming back.
    if (cx <= 0 || cy <= 0) return;

    const CSize newSize(cx, cy);
    if (pDoc->m_areas.GetCount() > 0 && pDoc->m_layoutWidth != 0 && pDoc->m_layoutHeight != 0) {
        CancelPendingEdit(pDoc);
        const float rx = static_cast<float>(cx) / static_cast<float>(pDoc->m_layoutWidth);
        const float ry = static_cast<float>(cy) / static_cast<float>(pDoc->m_layoutHeight);
        for (int i = 0; i < pDoc->m_areas.GetCount(); ++i) {
            CLayoutArea *area = pDoc->m_areas.GetAt(i);
            const CRect old = area->m_rect;
            area->m_rect.left = static_cast<int>(static_cast<float>(old.left) * rx + 0.5f);
            area->m_rect.right = static_cast<int>(static_cast<float>(old.right) * rx + 0.5f);
            area->m_rect.top = static_cast<int>(static_cast<float>(old.top) * ry + 0.5f);
            area->m_rect.bottom = static_cast<int>(static_cast<float>(old.bottom) * ry + 0.5f);
            pDoc->RescaleAreaText(area->m_rect, old, i);
        }
        ScaleGraphics(CSize(pDoc->m_layoutWidth, pDoc->m_layoutHeight), newSize);
    } else if (pDoc->m_loadedAreaRects.GetSize() > 0) {
        CSize oldSize(pDoc->m_layoutWidth, pDoc->m_layoutHeight);
        if (m_firstSize && pDoc->m_loadedAreaRects.GetSize() > DOC_AREA_LEGEND) {
            const CRect &legend = pDoc->m_loadedAreaRects[DOC_AREA_LEGEND];
            oldSize = CSize(legend.right, legend.bottom);
            m_firstSize = 0;
        }
        if (oldSize.cx > 0 && oldSize.cy > 0) ScaleGraphics(oldSize, newSize);
    }

    pDoc->m_layoutWidth = cx;
    pDoc->m_layoutHeight = cy;
    if (pDoc->m_loadedAreaRects.GetSize() == 0) {
        pDoc->m_pageWidth = cx;
        pDoc->m_pageHeight = cy;
    }
}
void COrsyleView::BuildLayout() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || pDoc->m_areas.GetCount() > 0) return;
    pDoc->m_areas.Add(new CLayoutTitleArea);
    pDoc->m_areas.Add(new CLayoutLegendArea);
    pDoc->m_areas.Add(new CLayoutMapArea);
    if (pDoc->m_areas.GetCount() < DOC_AREA_COUNT) {
        pDoc->m_areas.RemoveAll();
        return;
    }

    // The size the layout is made for, as a size message would give it: a view on
    // screen has its client area. The hidden view of an embedding has no size of its
    // own: its page is the embedded item's extent in 0.1 mm, so the layout keeps the
    // proportions of the container's picture.
    CRect client;
    if (GetSafeHwnd() != nullptr && IsWindowVisible()) GetClientRect(&client);
    int w = client.Width(), h = client.Height();
    if (w <= 0 || h <= 0) {
        COleServerItem *pItem = pDoc->GetEmbeddedItem();
        CSize extent;
        if (pItem != nullptr && pItem->OnGetExtent(DVASPECT_CONTENT, extent) && extent.cx >= 10 &&
            extent.cy >= 10) {
            w = extent.cx / 10;
            h = extent.cy / 10;
        } else {
            w = kDefaultPageWidth;
            h = kDefaultPageHeight;
        }
    }
    pDoc->m_layoutWidth = w;
    pDoc->m_layoutHeight = h;
    if (pDoc->m_loadedAreaRects.GetSize() == 0) {
        pDoc->m_pageWidth = w;
        pDoc->m_pageHeight = h;
    }

    // A map laid out by hand gets its stored rectangles back in its stored page; one
    // without them (or with fewer than its areas) starts from preset 3. A map with a
    // preset is arranged by it.
    BOOL loaded = FALSE;
    if (pDoc->m_layoutPreset == 0) {
        if (pDoc->m_loadedAreaRects.GetSize() >= DOC_AREA_COUNT) {
            for (int i = 0; i < DOC_AREA_COUNT; ++i)
                pDoc->m_areas.GetAt(i)->m_rect = pDoc->m_loadedAreaRects[i];
            pDoc->m_loadedAreaRects.RemoveAll();
            // A stored page without a size keeps the view's, or nothing could be drawn.
            if (pDoc->m_pageWidth > 0 && pDoc->m_pageHeight > 0) {
                pDoc->m_layoutWidth = pDoc->m_pageWidth;
                pDoc->m_layoutHeight = pDoc->m_pageHeight;
            }
            loaded = TRUE;
        } else {
            pDoc->m_layoutPreset = 3;
        }
    }
    pDoc->ArrangeLayout(pDoc->m_layoutPreset, pDoc->m_layoutWidth, pDoc->m_layoutHeight, loaded);

    // First text heights from the area heights, one per line; the legend's labels
    // share its height among the legend ranges.
    CTextBlock *pTitle = pDoc->m_textBlocks.GetAt(DOC_AREA_TITLE);
    CTextBlock *pLegend = pDoc->m_textBlocks.GetAt(DOC_AREA_LEGEND);
    CTextBlock *pGrid = pDoc->m_textBlocks.GetAt(DOC_AREA_MAP);
    const int titleH = pDoc->m_areas.GetAt(DOC_AREA_TITLE)->m_rect.Height();
    const int legendH = pDoc->m_areas.GetAt(DOC_AREA_LEGEND)->m_rect.Height();
    if (pTitle != nullptr && pLegend != nullptr && pGrid != nullptr && pTitle->m_heights.GetSize() == 0) {
        pTitle->AppendHeights(1, 0.4 * titleH);
        pTitle->AppendHeights(pTitle->GetLineCount(), 0.3 * titleH);
        pLegend->AppendHeights(pLegend->GetLineCount(), 0.05 * legendH);
        const double gridHeight = CGridTextBlock::FirstHeight(pDoc->m_areas.GetAt(DOC_AREA_MAP)->m_rect);
        pGrid->AppendHeights(pGrid->GetLineCount(), gridHeight);
        pLegend->m_labelHeight = legendH / (std::max(0, static_cast<int>(pDoc->m_legendRanges)) + 6.0) * 0.6;
        pGrid->m_labelHeight = gridHeight;
    }
    if (pLegend != nullptr) {
        const double box = pLegend->m_labelHeight * 1.4;
        pDoc->m_legendBoxSize =
            box >= 1.0 && box < 1e9 ? static_cast<int>(box) : (box >= 1e9 ? 1000000000 : 1);
    }
    if (GetSafeHwnd() != nullptr) Invalidate();
}

void COrsyleView::BeginPendingEdit(COrsyleDoc *pDoc, int kind) {
    if (pDoc == nullptr) return;
    delete pDoc->m_pendingEdit;
    pDoc->m_pendingEdit = CExtentSnapshot::Create(kind, pDoc, this);
    const UINT id = CExtentSnapshot::UndoTextId(kind, pDoc->m_selectedArea);
    pDoc->m_pendingEditName = pDoc->m_pendingEdit != nullptr && id != 0 ? CString(LoadStr(id)) : CString();
}

void COrsyleView::CancelPendingEdit(COrsyleDoc *pDoc) {
    if (pDoc == nullptr) return;
    delete pDoc->m_pendingEdit;
    pDoc->m_pendingEdit = nullptr;
    pDoc->m_pendingEditName.Empty();
    if (pDoc->m_undo != nullptr) pDoc->m_undo->RemoveAll();
}

BOOL COrsyleView::ApplyPendingEdit() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || pDoc->m_pendingEdit == nullptr) return FALSE;
    if (GetSafeHwnd() != nullptr) {
        CClientDC dc(this);
        pDoc->m_pendingEdit->Apply(pDoc, this, &dc);
    } else {
        pDoc->m_pendingEdit->Apply(pDoc, this, nullptr);
    }
    return TRUE;
}

LRESULT COrsyleView::OnRunPendingWizard(WPARAM, LPARAM) {
    if (COrsyleDoc *pDoc = GetDocument()) pDoc->RunPendingWizard();
    return 0;
}
