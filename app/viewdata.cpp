// The map view's thematic data questions (closing the data, saving them before they
// are replaced), the graticule's all-off and all-on switches with the invalidation of
// the old and new grid, and what the document asks of the view when in-place editing
// ends.
#include <algorithm>

#include "app/datafile.h"
#include "app/dataquery.h"
#include "app/datatable.h"
#include "app/dialogs/datatabledlg.h"
#include "app/dlgseam.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"

namespace {

// Writes the document's data into the section through the data-table writer; FALSE
// when they were not written (the writer has told the user why).
BOOL WriteThematicData(COrsyleView &view, COrsyleDoc &doc, const CString &section) {
    CDataTableDialog writer(&doc.m_selection, doc.m_dataTable, &view);
    writer.SetCurrentField(doc.m_thematicShown);
    writer.m_domainName = section;
    return writer.WriteDataSection() != 0;
}

// The name of the selection's last domain (empty without one).
CString LastSelectedDomainName(const COrsyleDoc &doc) {
    CStringArray names;
    COrsyleDoc::CollectDomainNames(doc.m_selection, names);
    return names.GetSize() > 0 ? names[names.GetSize() - 1] : CString();
}

// The name of the registry domain the data table belongs to (empty without one).
CString DataTableDomainName(const COrsyleDoc &doc) {
    const CRegistryDomain *pDomain =
        doc.m_dataTable != nullptr ? AppGetOverlayRegistry().GetAt(doc.m_dataTable->m_domainIndex) : nullptr;
    return pDomain != nullptr ? CString(pDomain->GetName()) : CString();
}

// Whether the document's data differ from what the data file holds for their domain:
// only then would replacing them lose anything. Labels left out when the data were
// read (the wizard's choice) are no change.
bool ThematicDataEdited(const COrsyleDoc &doc) {
    const CDataTable *table = doc.m_dataTable;
    if (table == nullptr || table->GetRowCount() == 0) return false;
    const CString section = DataTableDomainName(doc);
    if (section.IsEmpty()) return true;
    CDataTable saved;
    DataFileReadItems(section, DataFileDirectory(), DataFileName(), 0, saved, nullptr);
    const int rows = table->GetRowCount();
    if (saved.GetRowCount() != rows) return true;
    bool labelled = false;
    for (int i = 0; i < rows && !labelled; ++i) labelled = table->m_labels[i].GetLength() > 0;
    for (int i = 0; i < rows; ++i) {
        if (table->m_names[i] != saved.m_names[i] || table->m_values[i] != saved.m_values[i]) return true;
        if (labelled && table->m_labels[i] != saved.m_labels[i]) return true;
    }
    return false;
}

// The save query, when the data were edited; asked again for as long as saving fails.
BOOL AskToSaveThematicData(COrsyleView &view, BOOL adding) {
    COrsyleDoc *pDoc = view.GetDocument();
    if (pDoc == nullptr) return FALSE;
    if (!ThematicDataEdited(*pDoc)) {
        view.CancelPendingEdit(pDoc);
        return TRUE;
    }
    for (;;) {
        CDataSaveQueryDlg dialog(&view);
        if (adding) dialog.SetAddVariant();
        const int answer = AppRunDialog(dialog);
        if (answer == IDC_DATA_QUERY_SAVE && !WriteThematicData(view, *pDoc, DataTableDomainName(*pDoc))) continue;
        // A dialog that could not run is no answer to go on with.
        if (answer != IDOK && answer != IDC_DATA_QUERY_SAVE) return FALSE;
        view.CancelPendingEdit(pDoc);
        return TRUE;
    }
}

// The document's data shown in the data-table editor on their domain's section; OK
// writes the edited items there, a write that fails or is declined shows the editor
// again. FALSE when the editor was cancelled.
BOOL EditAndWriteThematicData(COrsyleDoc &doc) {
    for (;;) {
        CDataTableDialog editor(&doc.m_selection, doc.m_dataTable, nullptr);
        editor.SetCurrentField(doc.m_thematicShown);
        editor.m_domainName = DataTableDomainName(doc);
        if (AppRunDialog(editor) != IDOK) return FALSE;
        if (editor.WriteDataSection()) return TRUE;
    }
}

const CRect *MapAreaRect(const COrsyleDoc *pDoc) {
    const CLayoutArea *pArea = pDoc != nullptr ? pDoc->m_areas.GetAt(DOC_AREA_MAP) : nullptr;
    return pArea != nullptr ? &pArea->m_rect : nullptr;
}

void InvalidateAreaOf(CWnd &view, const COrsyleDoc &doc, int area) {
    const CLayoutArea *pArea = doc.m_areas.GetAt(area);
    if (pArea != nullptr && view.GetSafeHwnd() != nullptr) view.InvalidateRect(&pArea->m_rect, TRUE);
}

void SetGridSwitches(CGraticule &grid, BOOL on) {
    grid.m_frame = grid.m_labels = grid.m_parallels = grid.m_meridians = on;
}

// Each parallel's line (or each meridian's) of the last drawing across the map area.
void InvalidateMajorLines(COrsyleView &view, BOOL meridians) {
    COrsyleDoc *pDoc = view.GetDocument();
    const CRect *pMap = MapAreaRect(pDoc);
    if (pMap == nullptr) return;
    const CGraticule &grid = pDoc->m_graticule;
    int parallels = 0, meridianCount = 0;
    CGridTextBlock::LabelCounts(grid, &parallels, &meridianCount);
    const int first = meridians ? parallels : 0;
    const int end = meridians ? parallels + meridianCount : parallels;
    for (int k = first; k < end; ++k) {
        const int at = grid.m_majorPositions[k];
        if (meridians)
            view.InvalidateLine(at, pMap->top, at, pMap->bottom);
        else
            view.InvalidateLine(pMap->left, at, pMap->right, at);
    }
}

}  // namespace

/* ---- Thematic data ------------------------------------------------------------------- */

void COrsyleView::OnCloseThematicData() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    for (;;) {
        CDataCloseQueryDlg dialog(this);
        const int answer = AppRunDialog(dialog);
        if (answer == IDOK) break;
        if (answer != IDC_DATA_QUERY_SAVE) return;
        if (WriteThematicData(*this, *pDoc, LastSelectedDomainName(*pDoc))) break;
    }
    CancelPendingEdit(pDoc);
    pDoc->FillListedRegions();
    pDoc->m_dataState = nullptr;
    pDoc->m_thematicShown = 0;
    pDoc->m_dataTable->RemoveAll();
    InvalidateAreaOf(*this, *pDoc, DOC_AREA_LEGEND);
    InvalidateAreaOf(*this, *pDoc, DOC_AREA_MAP);
}

BOOL COrsyleView::QuerySaveThematicData() { return AskToSaveThematicData(*this, FALSE); }

BOOL COrsyleView::QuerySaveThematicDataOnAdd() { return AskToSaveThematicData(*this, TRUE); }

// Another domain's data are about to replace the document's. The save query comes
// first when the data were edited; saving there opens the data-table editor on the document's data, so what is
// written is seen and can be corrected; Cancel in the editor asks again.
int COrsyleView::EditDataTable() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || pDoc->m_dataTable == nullptr) return 0;
    while (ThematicDataEdited(*pDoc)) {
        CDataSaveQueryDlg query(this);
        const int answer = AppRunDialog(query);
        if (answer == IDOK) break;
        if (answer != IDC_DATA_QUERY_SAVE) return 0;
        if (EditAndWriteThematicData(*pDoc)) break;
    }
    CancelPendingEdit(pDoc);
    return 1;
}

/* ---- Graticule ------------------------------------------------------------------------ */

// The old grid goes from the screen with its lines, frame and labels.
void COrsyleView::OnGraticuleAllOff() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    SetGridSwitches(pDoc->m_graticule, FALSE);
    pDoc->SetModifiedFlag();
    InvalidateGrid();
}

void COrsyleView::OnGraticuleAllOn() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    SetGridSwitches(pDoc->m_graticule, TRUE);
    pDoc->SetModifiedFlag();
    if (GetSafeHwnd() != nullptr) {
        CClientDC dc(this);
        pDoc->m_graticule.Draw(&dc, pDoc);
    }
    // The labels take the space of their font's new heights.
    if (CTextBlock *pGrid = pDoc->m_textBlocks.GetAt(DOC_AREA_MAP)) pGrid->UpdateFontHeights(pDoc);
    InvalidateGrid();
}

void COrsyleView::InvalidateGrid() {
    COrsyleDoc *pDoc = GetDocument();
    const CRect *pMap = MapAreaRect(pDoc);
    if (pMap == nullptr) return;
    InvalidateParallels();
    InvalidateMeridians();
    InvalidateGridFrame(pDoc->m_graticule.m_tickLength + 3, *pMap);
    InvalidateGridLabels();
}

void COrsyleView::InvalidateLine(int x1, int y1, int x2, int y2) {
    if (GetSafeHwnd() == nullptr) return;
    const CRect rect(std::min(x1, x2) - 1, std::min(y1, y2) - 1, std::max(x1, x2) + 1, std::max(y1, y2) + 1);
    InvalidateRect(&rect, TRUE);
}

void COrsyleView::InvalidateParallels() { InvalidateMajorLines(*this, FALSE); }

void COrsyleView::InvalidateMeridians() { InvalidateMajorLines(*this, TRUE); }

void COrsyleView::InvalidateGridFrame(int width, const RECT &rect) {
    if (GetSafeHwnd() == nullptr) return;
    const CRect bands[] = {
        CRect(rect.left, rect.top, rect.left + width, rect.bottom),
        CRect(rect.right - width, rect.top, rect.right, rect.bottom),
        CRect(rect.left + width, rect.top, rect.right - width, rect.top + width),
        CRect(rect.left + width, rect.bottom - width, rect.right - width, rect.bottom),
    };
    for (const CRect &band : bands) InvalidateRect(&band, TRUE);
}

// Each label is taken as wide as the longest one, in the height of the labels' font.
void COrsyleView::InvalidateGridLabels() {
    COrsyleDoc *pDoc = GetDocument();
    const CRect *pMap = MapAreaRect(pDoc);
    const CTextBlock *pGrid = pDoc != nullptr ? pDoc->m_textBlocks.GetAt(DOC_AREA_MAP) : nullptr;
    if (pMap == nullptr || pGrid == nullptr || GetSafeHwnd() == nullptr) return;
    const CGraticule &grid = pDoc->m_graticule;
    int parallels = 0, meridians = 0;
    CGridTextBlock::LabelCounts(grid, &parallels, &meridians);
    int longest = 0;
    for (int k = 0; k < parallels + meridians; ++k)
        longest = std::max(longest, CGridTextBlock::LabelText(grid, k, parallels).GetLength());

    // A height beyond any screen is taken as the whole map area.
    const double h0 = pGrid->m_labelHeight;
    const double limit = 4.0 * std::max(pMap->Width(), pMap->Height()) + 1.0;
    const int w = static_cast<int>(std::min(limit, std::max(0.0, h0 * longest * 1.25 * 0.7)));
    const int h = static_cast<int>(std::min(limit, std::max(0.0, h0 * 1.2)));
    const int m = grid.m_tickLength;
    const CRect &map = *pMap;
    for (int k = 0; k < parallels; ++k) {
        const int y = grid.m_majorPositions[k];
        const CRect left(map.left + 2 * m, y - h, map.left + 2 * m + w, y);
        const CRect right(map.right - 2 * m - w, y - h, map.right - 2 * m, y);
        InvalidateRect(&left, TRUE);
        InvalidateRect(&right, TRUE);
    }
    for (int k = 0; k < meridians; ++k) {
        const int x = grid.m_majorPositions[parallels + k];
        const int left = std::max(x - w / 2, static_cast<int>(map.left));
        const int right = std::min(x + w / 2, static_cast<int>(map.right));
        const CRect top(left, map.top + m, right, map.top + m + h);
        const CRect bottom(left, map.bottom - m - h, right, map.bottom - m);
        InvalidateRect(&top, TRUE);
        InvalidateRect(&bottom, TRUE);
    }
}

/* ---- In-place editing ends ----------------------------------------------------------- */

void COrsyleView::EndMeasureIfActive() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc != nullptr && pDoc->m_measure->m_active) EndMeasure();
}

void COrsyleView::SelectSelectionTool() { OnDrawTool(ID_TOOL_SELECT); }
