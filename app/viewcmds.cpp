// The map view's commands: the layout tools, the distance measure's end and clear,
// the zoom steps and zoom to the full extent, Undo with its text, the index walk, the
// small dialogs, redraw and the update rules of the view's whole command table.
// Handlers that belong to the thematic, settings and annotation commands are kept
// here as named points that do the least until those commands are built.
#include "app/viewcmds.h"

#include <cstring>
#include <iterator>

#include "app/domainmgr.h"
#include "app/dlgseam.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "app/viewundo.h"
#include "resources/resource.h"
#include "base/base.h"
#include "app/dialogs/viewdlgs.h"
#include "ui/framework/framework.h"

namespace {

BOOL TrackWithSystem(HMENU popup, UINT flags, POINT screen, HWND owner, UINT) {
    return ::TrackPopupMenu(popup, flags, screen.x, screen.y, 0, owner, nullptr);
}

ViewMenuTracker g_menuTracker = &TrackWithSystem;

// The graticule's four display switches and the commands that show them.
struct GridSwitch {
    UINT command;
    BOOL CGraticule::*flag;
};
// 32868 also makes the grid text block measure its fonts again: it is the switch of the
// labels that block draws; the first and second commands follow the first (latitude) and
// second (longitude) intervals, so they switch the parallels and the meridians.
const GridSwitch kGridSwitches[] = {
    {ID_MAP_GRID_LABELS, &CGraticule::m_labels},
    {ID_MAP_GRID_FRAME, &CGraticule::m_frame},
    {ID_MAP_GRID_PARALLELS, &CGraticule::m_parallels},
    {ID_MAP_GRID_MERIDIANS, &CGraticule::m_meridians},
};

int GridSwitchesOn(const CGraticule &grid) {
    int on = 0;
    for (const GridSwitch &s : kGridSwitches) on += grid.*s.flag ? 1 : 0;
    return on;
}

// The tool commands each flyout button stands for.
struct FlyoutGroup {
    UINT button;
    UINT tools[3];
};
const FlyoutGroup kFlyouts[] = {
    {ID_TOOL_FLYOUT_SHAPES, {ID_TOOL_SHAPE_1, ID_TOOL_SHAPE_2, ID_TOOL_SHAPE_3}},
    {ID_TOOL_FLYOUT_CURVES, {ID_TOOL_CURVE, ID_TOOL_CURVE_NODES, 0}},
    {ID_TOOL_FLYOUT_TEXT, {ID_TOOL_TEXT, ID_TOOL_ONE_SHOT, 0}},
};

// A command name for the Undo item: the prompt part of the command's string.
CString CommandName(UINT id) {
    CString text = LoadStr(id);
    const int end = text.Find('\n');
    return end >= 0 ? text.Left(end) : text;
}

// A menu item keeps its key ("\tCtrl+Z") when an update rule renames it.
void SetItemText(CCmdUI *pCmdUI, const CString &text) {
    CString full = text;
    HMENU menu = pCmdUI->m_pMenu != nullptr ? pCmdUI->m_pMenu->m_hMenu : nullptr;
    char old[160] = "";
    if (menu != nullptr && ::GetMenuStringA(menu, pCmdUI->m_nIndex, old, sizeof old, MF_BYPOSITION) > 0) {
        if (const char *tab = std::strchr(old, '\t')) full += tab;
    }
    pCmdUI->SetText(full);
}

// A disabled Undo or Redo menu item loses the name of a step that is gone.
void DisableNamedItem(CCmdUI *pCmdUI, UINT plainText) {
    pCmdUI->Enable(FALSE);
    if (pCmdUI->m_pMenu != nullptr) SetItemText(pCmdUI, LoadStr(plainText));
}

// "&Undo Move": the prefix and the name of the step's command.
CString StepText(UINT prefix, const WTransaction *step) {
    CString text = LoadStr(prefix);
    text += ' ';
    text += CommandName(static_cast<UINT>(step->m_commandId));
    return text;
}

// The Undo item (redo false) or the Redo item, named after what choosing it does: the
// view's own change while its record exists, whatever the annotation layer holds; the
// layer's step otherwise.
void UpdateStepItem(CCmdUI *pCmdUI, COrsyleDoc *pDoc, bool redo) {
    const UINT prefix = redo ? IDS_VIEW_REDO_PREFIX : IDS_VIEW_UNDO_PREFIX;
    if (pDoc != nullptr && pDoc->m_pendingEdit != nullptr) {
        if (PendingEditRedoes(pDoc) != redo) {
            DisableNamedItem(pCmdUI, prefix);
            return;
        }
        pCmdUI->Enable(TRUE);
        SetItemText(pCmdUI, pDoc->m_pendingEditName);
        return;
    }
    WTransactionList *history = pDoc != nullptr ? pDoc->m_undo : nullptr;
    const WTransaction *step = history == nullptr ? nullptr : (redo ? history->GetRedoStep() : history->GetUndoStep());
    if (step == nullptr) {
        DisableNamedItem(pCmdUI, prefix);
        return;
    }
    pCmdUI->Enable(TRUE);
    SetItemText(pCmdUI, StepText(prefix, step));
}

void CancelPendingEditOf(void *context) {
    auto *pView = static_cast<COrsyleView *>(context);
    pView->CancelPendingEdit(pView->GetDocument());
}

}  // namespace

BOOL CGraticule::*ViewGridSwitch(UINT command) {
    for (const GridSwitch &s : kGridSwitches)
        if (s.command == command) return s.flag;
    return nullptr;
}

ViewMenuTracker ViewSetMenuTracker(ViewMenuTracker tracker) {
    ViewMenuTracker previous = g_menuTracker;
    g_menuTracker = tracker != nullptr ? tracker : &TrackWithSystem;
    return previous;
}

BOOL ViewTrackMenu(UINT menuId, POINT screen, HWND owner, UINT flags) {
    HMENU menu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(menuId));
    if (menu == nullptr) return FALSE;
    HMENU popup = ::GetSubMenu(menu, 0);
    const BOOL shown = popup != nullptr && g_menuTracker(popup, flags, screen, owner, menuId);
    ::DestroyMenu(menu);
    return shown;
}

/* ---- Layout tools and the distance measure ---------------------------------------- */

void COrsyleView::ResetToSelectTool() {
    COrsyleDoc *pDoc = GetDocument();
    m_layoutFirst = 1;
    if (pDoc == nullptr) return;
    if (pDoc->m_measure->m_hintShown) EndMeasure();
    pDoc->m_toolMode = MODE_SELECT;
    SelectArea(pDoc->m_areas.GetCount() - 1);
    CancelPendingEdit(pDoc);
    m_activeCommand = ID_TOOL_SELECT;
}

void COrsyleView::SelectLayoutTool(UINT nID, int mode) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    if ((nID == ID_MAP_PAN_TOOL || nID == ID_MAP_MEASURE_TOOL) && static_cast<UINT>(m_activeCommand) == nID) {
        ResetToSelectTool();
        return;
    }
    if (m_toolActive) {
        m_toolDispatcher.Leave(m_viewSite);
        m_toolActive = 0;
        m_layoutFirst = 1;
        if (WGraphicSelection *pSel = pDoc->GetGraphicSelection()) pSel->DeselectAll(0);
    }
    CDistanceMeasure &measure = *pDoc->m_measure;
    if (nID != ID_MAP_MEASURE_TOOL) {
        // Ended before the command becomes active: ending clears the active command.
        if (measure.m_hintShown) EndMeasure();
    } else {
        measure.Clear();
        m_toolHint.m_legReading = 0;
        m_toolHint.m_totalReading = 0;
        const int unit = m_toolHint.m_distanceUnit;
        measure.m_unitDivisor = unit == 0 ? 1.0 : (unit == 1 ? measure.m_kmPerMile : 1.852);
        if (!measure.m_hintShown) {
            measure.m_hintShown = TRUE;
            CWnd *owner = GetSafeHwnd() != nullptr ? GetTopLevelParent() : nullptr;
            if (owner != nullptr && m_toolHint.Create(CToolHintDialog::IDD, owner)) {
                // Over the view's top right corner, clear of the map's middle.
                CRect view, hint;
                GetWindowRect(&view);
                m_toolHint.GetWindowRect(&hint);
                ::SetWindowPos(m_toolHint.GetSafeHwnd(), HWND_TOP, view.right - hint.Width() - 8, view.top + 8, 0, 0,
                               SWP_NOSIZE | SWP_NOACTIVATE);
                RaiseMeasureWindow();
            }
        }
        m_toolHint.ShowModeText();
    }
    m_activeCommand = static_cast<int>(nID);
    pDoc->m_toolMode = mode;
    SelectArea(pDoc->m_areas.GetCount() - 1);
    CancelPendingEdit(pDoc);
}

void COrsyleView::RaiseMeasureWindow() {
    HWND hint = m_toolHint.GetSafeHwnd();
    CWnd *owner = GetSafeHwnd() != nullptr ? GetTopLevelParent() : nullptr;
    if (hint == nullptr || owner == nullptr) return;
    // Owned by the window the user works in, so that it stays in front of it, and put
    // in front again whenever the user clicks on the map to measure.
    if (reinterpret_cast<HWND>(::GetWindowLongPtrA(hint, GWLP_HWNDPARENT)) != owner->GetSafeHwnd())
        ::SetWindowLongPtrA(hint, GWLP_HWNDPARENT, reinterpret_cast<LONG_PTR>(owner->GetSafeHwnd()));
    ::SetWindowPos(hint, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE | SWP_SHOWWINDOW);
}

void COrsyleView::EndMeasure() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    CDistanceMeasure &measure = *pDoc->m_measure;
    if (GetSafeHwnd() != nullptr) {
        CClientDC dc(this);
        measure.DrawLines(&dc);
    }
    measure.Clear();
    m_toolHint.m_legReading = 0;
    m_toolHint.m_totalReading = 0;
    if (measure.m_hintShown) {
        if (m_toolHint.GetSafeHwnd() != nullptr) m_toolHint.DestroyWindow();
        measure.m_hintShown = FALSE;
    }
    pDoc->m_toolMode = MODE_SELECT;
    SelectArea(pDoc->m_areas.GetCount() - 1);
    m_activeCommand = 0;
}

void COrsyleView::OnPanTool() { SelectLayoutTool(ID_MAP_PAN_TOOL, MODE_PAN); }
// The two other measure commands choose the same tool.
void COrsyleView::OnMeasureTool() { SelectLayoutTool(ID_MAP_MEASURE_TOOL, MODE_MEASURE); }
void COrsyleView::OnZoomInTool() { SelectLayoutTool(ID_TOOL_ZOOM_IN, MODE_ZOOM_IN); }
void COrsyleView::OnZoomOutTool() { SelectLayoutTool(ID_TOOL_ZOOM_OUT, MODE_ZOOM_OUT); }
void COrsyleView::OnMeasureEnd() { EndMeasure(); }

void COrsyleView::OnMeasureClear() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || !pDoc->m_measure->m_active) return;
    if (GetSafeHwnd() != nullptr) {
        CClientDC dc(this);
        pDoc->m_measure->DrawLines(&dc);
    }
    pDoc->m_measure->Clear();
    m_toolHint.m_legReading = 0;
    m_toolHint.m_totalReading = 0;
    m_toolHint.ShowModeText();
}

void COrsyleView::OnTogglePanTool() {
    if (m_activeCommand == ID_MAP_PAN_TOOL)
        ResetToSelectTool();
    else
        OnPanTool();
}

/* ---- Zoom --------------------------------------------------------------------------- */

void COrsyleView::ZoomStep(double factor) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    BeginPendingEdit(pDoc, PENDING_ZOOM);
    // Anchored graphics must stay on their places of the map, as with the zoom tools.
    AnchorGraphicsToMap(1);
    pDoc->m_zoomState->ApplyFactor(factor);
    pDoc->m_engineMap.m_zoom = pDoc->m_zoomState->m_zoom;
    pDoc->SetModifiedFlag();
    InvalidateMapArea();
}

void COrsyleView::OnZoomInStep() {
    if (COrsyleDoc *pDoc = GetDocument()) ZoomStep(pDoc->m_zoomState->m_zoomInFactor);
}

void COrsyleView::OnZoomOutStep() {
    if (COrsyleDoc *pDoc = GetDocument()) ZoomStep(pDoc->m_zoomState->m_zoomOutFactor);
}

void COrsyleView::ZoomFullExtent() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    // The selection tool first: choosing it ends the pending edit, which would
    // otherwise take the record of this change with it.
    OnDrawTool(ID_TOOL_SELECT);
    BeginPendingEdit(pDoc, PENDING_ZOOM_FULL);
    pDoc->AddGraphicTransaction(1);
    AnchorGraphicsToMap(1);
    ResetMapView();
    InvalidateMapArea();
    m_zoomInLimit = 0;
    m_zoomOutLimit = 0;
}

void COrsyleView::OnZoomFullExtent() { ZoomFullExtent(); }

/* ---- Undo, redraw and the small commands ---------------------------------------------- */

// Undo and Redo each do only what their item names: the view's record goes back with
// Undo and forward with Redo, the annotation layer's step recorded with it following.
void COrsyleView::OnEditUndo() { StepHistory(false); }

void COrsyleView::OnEditRedo() { StepHistory(true); }

void COrsyleView::StepHistory(bool redo) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    if (pDoc->m_pendingEdit != nullptr) {
        if (PendingEditRedoes(pDoc) != redo) return;
        ApplyPendingEdit();
    }
    WTransactionList *history = pDoc->m_undo;
    if (history == nullptr) return;
    if (redo && history->GetRedoStep() != nullptr)
        history->Redo();
    else if (!redo && history->GetUndoStep() != nullptr)
        history->Undo();
}

void COrsyleView::OnRedraw() {
    if (GetSafeHwnd() != nullptr) Invalidate(TRUE);
}

void COrsyleView::OnLeaveInPlace() {
    if (COrsyleDoc *pDoc = GetDocument()) pDoc->OnDeactivateUI(FALSE);
}

void COrsyleView::OnListInfo() {
    CListInfoDialog dialog(this);
    AppRunDialog(dialog);
}

void COrsyleView::OnCheckBoxes() {
    CCheckBoxesDialog dialog(this);
    AppRunDialog(dialog);
}

void COrsyleView::OnSelectedDomains() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    CSelectedDomainsDialog dialog(&pDoc->m_selection, this);
    AppRunDialog(dialog);
}

// Reads every entry of index file 1 of each selected domain (which loads the files
// into the index cache); nothing is shown.
void COrsyleView::OnWalkIndexes() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    CStringArray names;
    COrsyleDoc::CollectDomainNames(pDoc->m_selection, names);
    COverlayRegistry &registry = AppGetOverlayRegistry();
    for (int i = 0; i < names.GetSize(); ++i) {
        CRegistryDomain *pDomain = registry.LookupDomain(names[i]);
        if (pDomain == nullptr) continue;
        const int count = pDomain->GetIndexCount(1);
        for (int n = 1; n <= count; ++n) {
            const char *name = pDomain->GetIndexEntry(1, n, 1);
            if (name != nullptr) pDomain->LookupIndex(name, 1);
        }
    }
}

void COrsyleView::OnInstallDomains() { DomainMgrRunInstall(this, &CancelPendingEditOf, this); }

void COrsyleView::OnMapPage0() { EditMapProperties(0); }
void COrsyleView::OnMapPage1() { EditMapProperties(1); }
void COrsyleView::OnMapPage2() { EditMapProperties(2); }
void COrsyleView::OnMapPage3() { EditMapProperties(3); }

void COrsyleView::OnToolBarsDialog() { RunToolBarsDialog(); }

/* ---- Points that the thematic, settings and annotation commands fill in -------------- */

// The outline and fill commands act on the document's selection: the view, first on
// the command route, hands them on.
void COrsyleView::OnAnnotationRange(UINT nID) {
    if (CDocument *doc = GetDocument()) doc->OnCmdMsg(nID, CN_COMMAND, nullptr, nullptr);
}

/* ---- Update rules ----------------------------------------------------------------------- */

void COrsyleView::OnUpdateEnabled(CCmdUI *pCmdUI) { pCmdUI->Enable(TRUE); }

// The item keeps what it shows: an update handler that answers leaves it enabled.
void COrsyleView::OnUpdateUnchanged(CCmdUI *) {}

void COrsyleView::OnUpdateDisabled(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }

void COrsyleView::OnUpdatePanTool(CCmdUI *pCmdUI) { pCmdUI->SetCheck(m_activeCommand == ID_MAP_PAN_TOOL); }

void COrsyleView::OnUpdateMeasureTool(CCmdUI *pCmdUI) {
    pCmdUI->SetCheck(m_activeCommand == ID_MAP_MEASURE_TOOL);
}

void COrsyleView::OnUpdateAddDomain(CCmdUI *pCmdUI) {
    COrsyleDoc *pDoc = GetDocument();
    BOOL any = FALSE;
    if (pDoc != nullptr) {
        CStringArray selected;
        COrsyleDoc::CollectDomainNames(pDoc->m_selection, selected);
        const COverlayRegistry &registry = AppGetOverlayRegistry();
        for (int i = 0; i < registry.GetCount() && !any; ++i) {
            const CRegistryDomain *pDomain = registry.GetAt(i);
            if (pDomain == nullptr) continue;
            BOOL taken = FALSE;
            for (int j = 0; j < selected.GetSize() && !taken; ++j)
                taken = selected[j] == pDomain->GetName();
            any = !taken;
        }
    }
    pCmdUI->Enable(any);
}

void COrsyleView::OnUpdateHasDomain(CCmdUI *pCmdUI) {
    COrsyleDoc *pDoc = GetDocument();
    pCmdUI->Enable(pDoc != nullptr && pDoc->m_domainCount > 0);
}

void COrsyleView::OnUpdatePaste(CCmdUI *pCmdUI) {
    pCmdUI->Enable(::IsClipboardFormatAvailable(CF_TEXT) ||
                   ::IsClipboardFormatAvailable(CAnnotationLayer::GetGraphicsClipboardFormat()));
}

void COrsyleView::OnUpdateLegendShown(CCmdUI *pCmdUI) {
    COrsyleDoc *pDoc = GetDocument();
    pCmdUI->SetCheck(pDoc != nullptr && pDoc->m_areaShown[DOC_AREA_LEGEND]);
}

void COrsyleView::OnUpdateTitleShown(CCmdUI *pCmdUI) {
    COrsyleDoc *pDoc = GetDocument();
    pCmdUI->SetCheck(pDoc != nullptr && pDoc->m_areaShown[DOC_AREA_TITLE]);
}

void COrsyleView::OnUpdateEditUndo(CCmdUI *pCmdUI) { UpdateStepItem(pCmdUI, GetDocument(), false); }

void COrsyleView::OnUpdateEditRedo(CCmdUI *pCmdUI) { UpdateStepItem(pCmdUI, GetDocument(), true); }

void COrsyleView::OnUpdateMeasuring(CCmdUI *pCmdUI) {
    COrsyleDoc *pDoc = GetDocument();
    pCmdUI->Enable(pDoc != nullptr && pDoc->m_measure != nullptr && pDoc->m_measure->m_hintShown);
}

void COrsyleView::OnUpdateGridSwitch(CCmdUI *pCmdUI) {
    COrsyleDoc *pDoc = GetDocument();
    for (const GridSwitch &s : kGridSwitches)
        if (s.command == pCmdUI->m_nID) pCmdUI->SetCheck(pDoc != nullptr && pDoc->m_graticule.*s.flag);
}

void COrsyleView::OnUpdateZoomInTool(CCmdUI *pCmdUI) { pCmdUI->Enable(!m_zoomInLimit); }

void COrsyleView::OnUpdateZoomOutTool(CCmdUI *pCmdUI) { pCmdUI->Enable(!m_zoomOutLimit); }

void COrsyleView::OnUpdateSelectTool(CCmdUI *pCmdUI) {
    pCmdUI->SetCheck(m_toolDispatcher.GetActiveCommand() == pCmdUI->m_nID &&
                     static_cast<UINT>(m_activeCommand) == pCmdUI->m_nID);
}

void COrsyleView::OnUpdateDrawingTool(CCmdUI *pCmdUI) {
    pCmdUI->SetCheck(m_toolDispatcher.GetActiveCommand() == pCmdUI->m_nID);
}

void COrsyleView::OnUpdateCloseThematicData(CCmdUI *pCmdUI) {
    COrsyleDoc *pDoc = GetDocument();
    pCmdUI->Enable(pDoc != nullptr && pDoc->m_dataState != nullptr);
}

void COrsyleView::OnUpdateToolBarsDialog(CCmdUI *pCmdUI) { pCmdUI->SetCheck(0); }

void COrsyleView::OnUpdateGraticuleAllOff(CCmdUI *pCmdUI) {
    COrsyleDoc *pDoc = GetDocument();
    pCmdUI->Enable(pDoc != nullptr && GridSwitchesOn(pDoc->m_graticule) > 0);
}

void COrsyleView::OnUpdateGraticuleAllOn(CCmdUI *pCmdUI) {
    COrsyleDoc *pDoc = GetDocument();
    pCmdUI->Enable(pDoc != nullptr && GridSwitchesOn(pDoc->m_graticule) < static_cast<int>(std::size(kGridSwitches)));
}

void COrsyleView::OnUpdateToolFlyout(CCmdUI *pCmdUI) {
    pCmdUI->Enable(TRUE);
    const UINT c = static_cast<UINT>(m_lastDrawingTool);
    for (const FlyoutGroup &group : kFlyouts) {
        if (group.button != pCmdUI->m_nID) continue;
        BOOL inGroup = FALSE;
        for (UINT tool : group.tools) inGroup = inGroup || (tool != 0 && tool == c);
        if (!inGroup) {
            pCmdUI->SetCheck(0);
            return;
        }
        if (WToolItemCmdUI::IsToolBarUpdate(pCmdUI)) static_cast<WToolItemCmdUI *>(pCmdUI)->SetCurrentCommand(c);
        pCmdUI->SetCheck(static_cast<UINT>(m_activeCommand) == c);
    }
}
