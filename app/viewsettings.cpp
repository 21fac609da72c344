// The map view's settings: the zoom factors and the zoom percentage, the area
// backgrounds, the highlight colour, the graticule and its labels' font, the legend's
// font, showing or hiding the title, the legend and the graticule's parts and the layout
// preset by number (the map property sheet: viewmapsheet.cpp).
#include <cmath>
#include <cstdint>
#include <cstdlib>

#include "app/dlgseam.h"
#include "app/dialogs/dlgshared.h"
#include "app/dialogs/mappages.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"
#include "app/viewcmds.h"
#include "app/dialogs/viewsheets.h"

namespace {

const char kDegreeSign = static_cast<char>(176);

// The text's leading number as a percentage, kept within lo .. hi (a text that is no
// number gives lo).
double ClampedPercentage(const CString &text, double lo, double hi) {
    double value = std::atof(text) * 0.01;
    if (!(value >= lo)) value = lo;
    if (value > hi) value = hi;
    return value;
}

// A zoom factor dialog that starts with the text shown; a changed text, as a
// percentage within lo .. hi, becomes the factor and ends the pending edit.
template <class Dialog>
void EditZoomFactor(COrsyleView &view, double CZoomState::*factor, const CString &shown, double lo, double hi) {
    COrsyleDoc *pDoc = view.GetDocument();
    Dialog dialog(&view);
    dialog.m_percentText = shown;
    if (AppRunDialog(dialog) != IDOK || dialog.m_percentText == shown || dialog.m_percentText.IsEmpty()) return;
    (*pDoc->m_zoomState).*factor = ClampedPercentage(dialog.m_percentText, lo, hi);
    view.CancelPendingEdit(pDoc);
}

}  // namespace

/* ---- Zoom ------------------------------------------------------------------------------ */

void COrsyleView::OnZoomInFactor() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    CString shown;
    shown.Format("%.3g%%", pDoc->m_zoomState->m_zoomInFactor * 100.0);
    EditZoomFactor<CZoomInFactorDialog>(*this, &CZoomState::m_zoomInFactor, shown, ZOOM_IN_LEAST * 0.01,
                                        ZOOM_IN_MOST * 0.01);
}

// The whole percentage: the factor is at most 1, so at most three digits.
void COrsyleView::OnZoomOutFactor() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    const double percent = pDoc->m_zoomState->m_zoomOutFactor * 100.0;
    CString shown;
    shown.Format("%d%%", std::isfinite(percent) && std::fabs(percent) < 1e9 ? static_cast<int>(percent) : 0);
    EditZoomFactor<CZoomOutFactorDialog>(*this, &CZoomState::m_zoomOutFactor, shown, ZOOM_OUT_LEAST * 0.01,
                                         ZOOM_OUT_MOST * 0.01);
}

void COrsyleView::OnZoomPercent() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    CZoomState &zoom = *pDoc->m_zoomState;
    const double current = zoom.m_zoom;
    CZoomPercentDialog dialog(this);
    dialog.SetPercent(std::isfinite(current) && std::fabs(current) < 1e7 ? static_cast<int>(current * 100.0) : 0);
    if (AppRunDialog(dialog) != IDOK) return;
    const double wanted = dialog.GetPercent() * 0.01;
    if (pDoc->m_domainCount == 0 || std::fabs(wanted - current) < 0.01) {
        CancelPendingEdit(pDoc);
        return;
    }
    // The selection tool first: choosing it ends the pending edit, which would
    // otherwise take the record of this zoom with it.
    OnDrawTool(ID_TOOL_SELECT);
    BeginPendingEdit(pDoc, PENDING_ZOOM);
    pDoc->AddGraphicTransaction(1);
    AnchorGraphicsToMap(1);
    // A zoom of 0 (or none at all) gives no factor: the new zoom is applied to 1.
    if (current > 0.0 && std::isfinite(current)) {
        zoom.ApplyFactor(wanted / current);
    } else {
        zoom.m_zoom = 1.0;
        zoom.ApplyFactor(wanted);
    }
    pDoc->m_engineMap.m_zoom = zoom.m_zoom;
    pDoc->SetModifiedFlag();
    InvalidateMapArea();
    pDoc->m_toolMode = 0;
    SelectArea(pDoc->m_areas.GetCount() - 1);

    const double z = zoom.m_zoom;
    if (z <= 1.0) {
        const BOOL atLimit = !(zoom.m_minZoom < z);
        m_zoomOutLimit = atLimit;
        m_zoomInLimit = 0;
    } else {
        const BOOL atLimit = !(zoom.m_maxZoom > z);
        m_zoomInLimit = atLimit;
        m_zoomOutLimit = 0;
    }
}

/* ---- Backgrounds and colours ------------------------------------------------------------- */

void COrsyleView::OnAreaBackgrounds() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    CPropSheet sheet(IDS_VIEW_BACKGROUND_CAPTION, this);
    for (int i = 0; i < CPropSheet::PAGE_COUNT; ++i) {
        CPropertyAreaPage &page = sheet.Page(i);
        page.m_mode = pDoc->m_bgMode[i];
        page.m_color = pDoc->m_bgColor[i];
        page.m_hatchIndex = pDoc->m_bgHatch[i];
    }
    if (AppRunSheet(sheet) != IDOK) return;

    CancelPendingEdit(pDoc);
    for (int i = 0; i < CPropSheet::PAGE_COUNT; ++i) {
        const CPropertyAreaPage &page = sheet.Page(i);
        pDoc->m_bgMode[i] = static_cast<uint16_t>(page.m_mode);
        if (page.m_mode == 1) {
            pDoc->m_bgColor[i] = ::GetSysColor(COLOR_WINDOW);
            pDoc->m_bgHatch[i] = -1;
        } else if (page.m_mode == 2) {
            pDoc->m_bgColor[i] = page.m_color;
            // Only the list's seven entries (solid and the six hatches) name a hatch.
            if (page.m_hatchChanged && page.m_hatchIndex >= 0 && page.m_hatchIndex <= 6)
                pDoc->m_bgHatch[i] = page.m_hatchIndex - 1;
        }
    }
    if (pDoc->m_bgMode[DOC_BG_MAP_OBJECTS] != 0) pDoc->ApplyMapObjectFill();
    pDoc->SetModifiedFlag();
    // Every area may have a new background, not the map area alone.
    for (int i = 0; i < pDoc->m_areas.GetCount(); ++i)
        if (const CLayoutArea *pArea = pDoc->m_areas.GetAt(i))
            if (GetSafeHwnd() != nullptr) InvalidateRect(&pArea->m_rect, TRUE);
    if (pDoc->m_measure->m_hintShown && pDoc->m_measure->m_active) pDoc->m_measureRedraw = 1;
}

void COrsyleView::OnHighlightColour() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    CColorDialog dialog(pDoc->m_bgColor[DOC_BG_HIGHLIGHT], 0, this);
    if (AppRunDialog(dialog) != IDOK) return;
    const COLORREF colour = dialog.GetColor() & 0xFFFFFF;
    if (pDoc->m_selection.SetHighlightColour(colour)) InvalidateMapArea();
    pDoc->m_bgColor[DOC_BG_HIGHLIGHT] = colour;
    // The colour is kept with the map, also when no region shows it yet.
    pDoc->SetModifiedFlag();
}

void COrsyleView::OnMapWizard() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    pDoc->RunMapWizardAndUpdate();
    pDoc->SetModifiedFlag();
}

/* ---- Graticule and fonts -------------------------------------------------------------- */

CString COrsyleView::FormatGridInterval(const COrsyleDoc *pDoc, int which) {
    if (pDoc == nullptr) return CString();
    const long long m = which == 0 ? pDoc->m_graticule.m_parallelInterval : pDoc->m_graticule.m_meridianInterval;
    CString text;
    text.Format("%lld", std::llabs(m / 60));
    if (m % 60 != 0) text.AppendFormat("%c%lld'", kDegreeSign, std::llabs(m % 60));
    return text;
}

// The choice is made while drawing: a grid not yet drawn would show intervals of 0,
// which become a manual grid of none once Automatic is cleared.
void COrsyleView::WorkOutAutomaticIntervals() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || !pDoc->m_graticule.m_automatic) return;
    CClientDC dc(GetSafeHwnd() != nullptr ? this : nullptr);
    pDoc->m_graticule.WorkOut(&dc, pDoc);
}

// The minutes after the degree sign count too: an interval of 2 degrees 30 minutes
// shown as FormatGridInterval writes it comes back as 150 minutes.
BOOL COrsyleView::ParseGridInterval(const CString &text, int32_t *minutes) {
    const char *begin = text;
    char *end = nullptr;
    const double degrees = std::strtod(begin, &end);
    if (end == begin || !std::isfinite(degrees)) return FALSE;
    double total = degrees * 60.0;
    if (*end == kDegreeSign) {
        const long extra = std::strtol(end + 1, nullptr, 10);
        total += degrees < 0 ? -static_cast<double>(extra) : static_cast<double>(extra);
    }
    total = std::trunc(total);
    if (!(std::fabs(total) <= INT32_MAX)) return FALSE;
    *minutes = static_cast<int32_t>(total);
    return TRUE;
}

void COrsyleView::TakeGridInterval(const CString &text, int maxDegrees, int32_t *interval) {
    int32_t minutes = 0;
    if (ParseGridInterval(text, &minutes) && minutes >= 1 && minutes <= maxDegrees * 60) *interval = minutes;
}

void COrsyleView::OnGraticuleSheet() {
    COrsyleDoc *pDoc = GetDocument();
    CTextBlock *pLabels = pDoc != nullptr ? pDoc->m_textBlocks.GetAt(DOC_AREA_MAP) : nullptr;
    if (pLabels == nullptr) return;
    CGraticule &grid = pDoc->m_graticule;
    CGridSheet sheet(IDS_VIEW_GRID_CAPTION, this);
    sheet.m_frame.m_frameShown = grid.m_frame;
    sheet.m_frame.m_frameColor = grid.m_frameColor;
    sheet.m_degree.m_labelsShown = grid.m_labels;
    sheet.m_degree.m_labelFont = pLabels->LabelFontForDialog();
    sheet.m_degree.m_labelColor = pLabels->m_labelColor;
    sheet.m_grid.m_gridShown = grid.m_parallels || grid.m_meridians;
    sheet.m_grid.m_gridColor = grid.m_parallelColor;
    sheet.m_grid.m_automatic = grid.m_automatic;
    WorkOutAutomaticIntervals();
    sheet.m_grid.m_firstInterval = FormatGridInterval(pDoc, 0);
    sheet.m_grid.m_secondInterval = FormatGridInterval(pDoc, 1);
    if (AppRunSheet(sheet) != IDOK) return;

    CancelPendingEdit(pDoc);
    grid.m_frame = sheet.m_frame.m_frameShown != 0;
    grid.m_frameColor = sheet.m_frame.m_frameColor;
    grid.m_labels = sheet.m_degree.m_labelsShown != 0;
    grid.m_parallels = grid.m_meridians = sheet.m_grid.m_gridShown != 0;
    grid.m_parallelColor = grid.m_meridianColor = sheet.m_grid.m_gridColor;
    grid.m_automatic = sheet.m_grid.m_automatic != 0;
    pLabels->TakeLabelFont(sheet.m_degree.m_labelFont);
    pLabels->m_labelColor = sheet.m_degree.m_labelColor;
    // The degrees and minutes the sheet was given read back as they were; a text that
    // is no interval keeps the interval.
    if (!grid.m_automatic) {
        TakeGridInterval(sheet.m_grid.m_firstInterval, MAP_PARALLEL_MAX_DEGREES, &grid.m_parallelInterval);
        TakeGridInterval(sheet.m_grid.m_secondInterval, MAP_MERIDIAN_MAX_DEGREES, &grid.m_meridianInterval);
    }
    pDoc->SetModifiedFlag();
    InvalidateMapArea();
}

void COrsyleView::OnLegendFont() {
    COrsyleDoc *pDoc = GetDocument();
    CTextBlock *pLegend = pDoc != nullptr ? pDoc->m_textBlocks.GetAt(DOC_AREA_LEGEND) : nullptr;
    if (pLegend == nullptr) return;
    LOGFONT font = pLegend->LabelFontForDialog();
    COLORREF colour = pLegend->m_labelColor;
    if (!MapPageChooseFont(this, font, colour)) return;
    pLegend->TakeLabelFont(font);
    pLegend->m_labelColor = colour;
    pDoc->SetModifiedFlag();
    // The legend shows the font.
    if (const CLayoutArea *pArea = pDoc->m_areas.GetAt(DOC_AREA_LEGEND))
        if (GetSafeHwnd() != nullptr) InvalidateRect(&pArea->m_rect, TRUE);
    InvalidateMapArea();
}

/* ---- Toggles ------------------------------------------------------------------------------ */

// The map takes the band a hidden title or legend leaves, and gives it back when the
// area shows again; what lies on the map follows it.
void COrsyleView::ToggleArea(int area) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || area < 0 || area >= DOC_AREA_COUNT) return;
    const CLayoutArea *pMap = pDoc->m_areas.GetAt(DOC_AREA_MAP);
    const CRect mapBefore = pMap != nullptr ? pMap->m_rect : CRect();
    AnchorGraphicsToMap(1);
    pDoc->m_areaShown[area] = !pDoc->m_areaShown[area];
    const int width = pDoc->m_layoutWidth > 0 ? pDoc->m_layoutWidth : pDoc->m_pageWidth;
    const int height = pDoc->m_layoutHeight > 0 ? pDoc->m_layoutHeight : pDoc->m_pageHeight;
    pDoc->ArrangeShownAreas(area, width, height);
    pDoc->SetModifiedFlag();
    if (GetSafeHwnd() == nullptr) return;
    // A map that stayed as it was leaves only the area to draw again.
    const CLayoutArea *pArea = pDoc->m_areas.GetAt(area);
    if (pMap != nullptr && pMap->m_rect == mapBefore && pArea != nullptr)
        InvalidateRect(&pArea->m_rect, TRUE);
    else
        Invalidate(TRUE);
}

void COrsyleView::OnToggleLegend() { ToggleArea(DOC_AREA_LEGEND); }
void COrsyleView::OnToggleTitle() { ToggleArea(DOC_AREA_TITLE); }

// The old grid and the new one are invalidated: the frame moves the lines and labels
// inside it, so one part's change moves the others.
void COrsyleView::ToggleGridSwitch(UINT nID) {
    COrsyleDoc *pDoc = GetDocument();
    BOOL CGraticule::*flag = ViewGridSwitch(nID);
    if (pDoc == nullptr || flag == nullptr) return;
    CGraticule &grid = pDoc->m_graticule;
    InvalidateGrid();
    grid.*flag = !(grid.*flag);
    pDoc->SetModifiedFlag();
    if (grid.*flag && GetSafeHwnd() != nullptr) {
        CClientDC dc(this);
        grid.Draw(&dc, pDoc);
        if (nID == ID_MAP_GRID_LABELS)
            if (CTextBlock *pLabels = pDoc->m_textBlocks.GetAt(DOC_AREA_MAP)) pLabels->UpdateFontHeights(pDoc);
    }
    InvalidateGrid();
}

void COrsyleView::OnToggleGridLabels() { ToggleGridSwitch(ID_MAP_GRID_LABELS); }
void COrsyleView::OnToggleGridFrame() { ToggleGridSwitch(ID_MAP_GRID_FRAME); }
void COrsyleView::OnToggleGridParallels() { ToggleGridSwitch(ID_MAP_GRID_PARALLELS); }
void COrsyleView::OnToggleGridMeridians() { ToggleGridSwitch(ID_MAP_GRID_MERIDIANS); }

/* ---- Layout preset and the map property sheet ----------------------------------------- */

void COrsyleView::OnLayoutPresetNumber() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    CNumberComboDialog dialog(this);
    dialog.m_text.Format("%d", static_cast<int>(pDoc->m_layoutPreset));
    // The dialog closes with OK only on a preset; what else reaches here is no answer.
    int preset = 0;
    if (AppRunDialog(dialog) != IDOK || !dialog.GetNumber(&preset)) return;
    if (preset == pDoc->m_layoutPreset || preset < DLG_FIRST_PRESET || preset > DLG_LAST_PRESET) return;
    pDoc->m_layoutPreset = preset;
    pDoc->ApplyLayoutPreset(preset);
}
