// The map view's options command (the options dialog on the document's settings, its
// values carried back with only the changed areas redrawn) and the data-table
// commands (the editor's table matched to its domain and applied as the theme).
#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "app/datatable.h"
#include "app/dialogs/datatabledlg.h"
#include "app/dlgseam.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "app/prefs.h"
#include "app/prefsdlg.h"
#include "resources/resource.h"

namespace {

const double kKmPerNauticalMile = 1.852;
// The reciprocal of the constant above: 1 / 1.852. DistanceUnitFactor uses both, so they must
// change together, or switching units back and forth would drift.
const double kNauticalMilesPerKm = 0.5399568034557235;

// A percentage as a factor within lo .. hi (a value that is no number gives lo).
double FactorWithin(double percent, double lo, double hi) {
    // 150 percent gives 1.5. The lower test is written as a negation because comparisons with a
    // NaN are false, which makes this one catch it.
    double value = percent * 0.01;
    if (!(value >= lo)) value = lo;
    if (value > hi) value = hi;
    return value;
}

// Cuts towards zero as a cast does, but converting a double outside the int range is undefined in
// C++, so large values stop at the ends. Infinities and NaN give 0.
int Truncated(double value) {
    if (!std::isfinite(value)) return 0;
    if (value >= 2147483647.0) return 2147483647;
    if (value <= -2147483648.0) return -2147483647 - 1;
    return static_cast<int>(value);
}

}  // namespace

// Returns what a length in the old unit is multiplied by to get the new one, and hands back the
// new unit's kilometres. Unit 1 uses kmPerMile, which must not be zero, unit 2 the nautical mile,
// and others kilometres. From nautical miles to kilometres the factor is 1.852, so 10 becomes
// 18.52.
double COrsyleView::DistanceUnitFactor(double kmPerUnit, double kmPerMile, int unit, double *newKmPerUnit) {
    double factor = kmPerUnit, next = 1.0;
    if (unit == 1) {
        factor = kmPerUnit / kmPerMile;
        next = kmPerMile;
    } else if (unit == 2) {
        factor = kmPerUnit * kNauticalMilesPerKm;
        next = kKmPerNauticalMile;
    }
    if (newKmPerUnit != nullptr) *newKmPerUnit = next;
    return factor;
}

// Fills the dialog from the document and, on OK, takes the values back one by one, noting which
// areas each change touches. The repainting waits until the legend and themes are rebuilt. Any
// other answer leaves the document as it was.
void COrsyleView::EditOptions() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    COptionsDlg dialog(this);
    dialog.SetDistanceUnit(m_toolHint.m_distanceUnit);
    dialog.SetDecimalPlaces(pDoc->m_decimals);
    dialog.SetZoomIn(pDoc->m_zoomState->m_zoomInFactor * 100.0);
    dialog.SetZoomOut(pDoc->m_zoomState->m_zoomOutFactor * 100.0);
    dialog.SetUseSampleData(pDoc->m_useSampleData);
    dialog.SetTitleBackground(pDoc->m_bgColor[DOC_AREA_TITLE]);
    dialog.SetLegendBackground(pDoc->m_bgColor[DOC_AREA_LEGEND]);
    dialog.SetMapBackground(pDoc->m_bgColor[DOC_AREA_MAP]);
    dialog.SetMapObjectBackground(pDoc->m_bgColor[DOC_BG_MAP_OBJECTS]);
    dialog.SetHighlightColor(pDoc->m_bgColor[DOC_BG_HIGHLIGHT]);
    dialog.SetLegendRanges(pDoc->m_legendRanges);
    // The dialog counts from 0 and the document from 1; the 1 is added back after OK.
    dialog.SetDimension(pDoc->m_dimension - 1);
    if (AppRunDialog(dialog) != IDOK) return;

    CancelPendingEdit(pDoc);
    BOOL redraw[DOC_AREA_COUNT] = {FALSE, FALSE, FALSE};

    CZoomState &zoom = *pDoc->m_zoomState;
    // The two ranges meet at 1.0, so zooming in cannot shrink the map and zooming out cannot
    // enlarge it.
    zoom.m_zoomInFactor = FactorWithin(dialog.GetZoomIn(), 1.0, 9.99);
    zoom.m_zoomOutFactor = FactorWithin(dialog.GetZoomOut(), 0.01, 1.0);

    const int unit = dialog.GetDistanceUnit();
    pDoc->m_distanceUnit = unit;
    m_toolHint.m_distanceUnit = unit;
    CDistanceMeasure *pMeasure = pDoc->m_measure;
    if (pMeasure != nullptr && pMeasure->m_active) {
        double next = 1.0;
        const double factor = DistanceUnitFactor(pMeasure->m_unitDivisor, pMeasure->m_kmPerMile, unit, &next);
        // The divisor and both lengths change together. It records the unit the lengths are now
        // in, and the next conversion starts from it.
        pMeasure->m_unitDivisor = next;
        pMeasure->m_legLength *= factor;
        pMeasure->m_totalLength *= factor;
        m_toolHint.m_legReading = Truncated(pMeasure->m_legLength);
        m_toolHint.m_totalReading = Truncated(pMeasure->m_totalLength);
        m_toolHint.ShowModeText();
    }

    pDoc->m_useSampleData = dialog.GetUseSampleData();
    pDoc->m_dimension = dialog.GetDimension() + 1;

    BOOL legendChanged = FALSE, rebuildThemes = FALSE, regions = FALSE;
    // Takes one colour from the dialog and answers whether it changed.
    const auto takeColor = [pDoc](int slot, COLORREF color) {
        if (color == pDoc->m_bgColor[slot]) return false;
        pDoc->m_bgColor[slot] = color;
        return true;
    };
    if (takeColor(DOC_AREA_TITLE, dialog.GetTitleBackground())) redraw[DOC_AREA_TITLE] = TRUE;
    if (takeColor(DOC_AREA_LEGEND, dialog.GetLegendBackground())) redraw[DOC_AREA_LEGEND] = TRUE;
    if (takeColor(DOC_AREA_MAP, dialog.GetMapBackground())) redraw[DOC_AREA_MAP] = TRUE;
    // This colour reaches further than the area backgrounds: the map is redrawn and the legend and
    // themes are rebuilt as well.
    if (takeColor(DOC_BG_MAP_OBJECTS, dialog.GetMapObjectBackground())) {
        redraw[DOC_AREA_MAP] = TRUE;
        regions = TRUE;
        legendChanged = TRUE;
        rebuildThemes = TRUE;
    }
    if (takeColor(DOC_BG_HIGHLIGHT, dialog.GetHighlightColor())) {
        // A new highlight colour touches the map only while something is highlighted.
        if (pDoc->m_highlightX < DOC_HIGHLIGHT_NONE_FROM) redraw[DOC_AREA_MAP] = TRUE;
        legendChanged = TRUE;
    }

    // No range would leave the legend empty and the map one colour.
    const int ranges = std::max<int>(PREF_MIN_LEGEND_RANGE, std::min<int>(dialog.GetLegendRanges(), DOC_LEGEND_COLORS));
    // Without a theme the decimals are taken over freely. With one, decimals and ranges change
    // only if CheckDataValues returns 0; otherwise both stay as they are.
    if (!pDoc->m_thematicShown) {
        pDoc->m_decimals = dialog.GetDecimalPlaces();
        legendChanged = TRUE;
    } else if (pDoc->CheckDataValues() == 0) {
        if (dialog.GetDecimalPlaces() != pDoc->m_decimals) {
            pDoc->m_decimals = dialog.GetDecimalPlaces();
            legendChanged = TRUE;
            redraw[DOC_AREA_LEGEND] = TRUE;
        }
        if (ranges != pDoc->m_legendRanges) {
            // Cleared before the legend is rebuilt, because the count chosen there takes the
            // dialog's number only for data that is not categorical.
            pDoc->m_dataCategorical = 0;
            rebuildThemes = TRUE;
            legendChanged = TRUE;
            redraw[DOC_AREA_LEGEND] = TRUE;
            redraw[DOC_AREA_MAP] = TRUE;
        }
    }

    if (legendChanged) {
        // Without numbers the ranges stay as the document has them.
        const int count = !pDoc->m_thematicShown || pDoc->m_dataCategorical == 0 ? ranges : pDoc->m_legendRanges;
        // The ranges come first, as the labels are formatted from them and the theme is built
        // after both.
        pDoc->RebuildLegendRanges(count);
        pDoc->FormatLegendLabels(pDoc->m_dataCategorical);
        if (regions && pDoc->m_bgMode[DOC_BG_MAP_OBJECTS] != 0) pDoc->ApplyMapObjectFill();
        if (pDoc->m_thematicShown && rebuildThemes) {
            if (!regions) pDoc->FillListedRegions();
            pDoc->BuildRangeTheme();
        }
        RefreshHighlight();
    }

    // An area is invalidated once however many settings touched it. The loop counts through the
    // area codes, which must stay consecutive and match the redraw array.
    for (int area = DOC_AREA_TITLE; area <= DOC_AREA_MAP; ++area) {
        if (!redraw[area]) continue;
        pDoc->SetModifiedFlag();
        InvalidateArea(area);
    }
}

void COrsyleView::OnEditDataTable() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    // Owned here until ApplyThemeToMap takes it, so each early return below frees it.
    std::unique_ptr<CDataTable> table(new CDataTable);
    CDataTableDialog editor(&pDoc->m_selection, pDoc->m_dataTable, nullptr);
    editor.SetCurrentField(pDoc->m_thematicShown);
    if (AppRunDialog(editor) != IDOK) return;

    CancelPendingEdit(pDoc);
    const CStringArray &names = editor.GetNames();
    const CStringArray &values = editor.GetValues();
    const CStringArray &labels = editor.GetLabels();
    // The names set the number of rows; missing values or labels become empty text. The casts give
    // both sides of each choice the same type.
    for (int i = 0; i < names.GetSize(); ++i)
        table->AddRow(names[i], i < values.GetSize() ? static_cast<LPCSTR>(values[i]) : "",
                      i < labels.GetSize() ? static_cast<LPCSTR>(labels[i]) : "");

    if (!ImportThematicData(table.get(), editor.m_domainName)) {
        table->RemoveAll();
        return;
    }
    const COverlayRegistry &registry = AppGetOverlayRegistry();
    // Stays -1 when no registered domain has exactly this name, upper and lower case included. The
    // first match ends the search.
    int index = -1;
    for (int i = 0; i < registry.GetCount() && index < 0; ++i) {
        const CRegistryDomain *pDomain = registry.GetAt(i);
        if (pDomain != nullptr && std::strcmp(pDomain->GetName(), editor.m_domainName) == 0) index = i;
    }
    // EditDataTable is called only when a theme is shown from a table of another domain. If it
    // returns false, the new table is dropped and the current theme stays.
    if (pDoc->m_thematicShown && pDoc->m_dataTable != nullptr && pDoc->m_dataTable->m_domainIndex != index &&
        !EditDataTable())
        return;
    ApplyThemeToMap(table.release());
}
