// Thematic data into the map: a table pasted from the clipboard or read from the data
// file is matched to a domain (unknown region names corrected by the user, rows of one
// region merged) and applied as the document's theme; and the legend's colour ramp.
#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <vector>

#include "app/datafile.h"
#include "app/datatable.h"
#include "app/dlgseam.h"
#include "app/dialogs/importdlgs.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "app/rendition.h"
#include "resources/resource.h"
#include "app/dialogs/themefields.h"
#include "base/base.h"

namespace {

// The clipboard's text, copied while the clipboard is open; empty without text. A text
// without terminator is cut at the end of its block.
CString ClipboardText(HWND owner) {
    CString text;
    if (!::IsClipboardFormatAvailable(CF_TEXT) || !::OpenClipboard(owner)) return text;
    HANDLE data = ::GetClipboardData(CF_TEXT);
    const char *chars = data != nullptr ? static_cast<const char *>(::GlobalLock(data)) : nullptr;
    if (chars != nullptr) {
        const SIZE_T size = ::GlobalSize(data);
        SIZE_T length = 0;
        while (length < size && chars[length] != '\0') ++length;
        text = CString(chars, static_cast<int>(length));
        ::GlobalUnlock(data);
    }
    ::CloseClipboard();
    return text;
}

// A label that adds nothing when labels are joined.
bool IsBlankLabel(const CString &label) { return label.IsEmpty() || label == " "; }

// Rows naming one region (the same index-1 key) become one row, as the user chooses:
// values added (labels joined), the last row taken, or the first row kept.
void MergeDuplicateRegions(COrsyleDoc *pDoc, CRegistryDomain *pDomain, CDataTable *pTable, CWnd *pParent) {
    std::vector<CString> keys;
    for (int row = 0; row < pTable->GetRowCount(); ++row) {
        // Copied: the key lives in the index cache, which the next load replaces.
        const char *key = pDomain->GetRowRegionKey(pTable, row);
        keys.push_back(CString(key != nullptr ? key : ""));
    }
    // A row without a key names no region and so shares none.
    auto sameRegion = [&keys](size_t a, size_t b) { return !keys[a].IsEmpty() && keys[a] == keys[b]; };
    bool duplicates = false;
    for (size_t a = 0; a < keys.size() && !duplicates; ++a)
        for (size_t b = a + 1; b < keys.size() && !duplicates; ++b) duplicates = sameRegion(a, b);
    if (!duplicates) return;

    CDuplicatesDialog dialog(pParent);
    if (AppRunDialog(dialog) != IDOK) return;

    for (int i = 0; i + 1 < pTable->GetRowCount(); ++i) {
        std::vector<int> group(1, i);
        for (int j = i + 1; j < pTable->GetRowCount(); ++j)
            if (sameRegion(static_cast<size_t>(i), static_cast<size_t>(j))) group.push_back(j);
        if (group.size() < 2) continue;

        if (dialog.m_choice == DUPLICATES_ADD) {
            double sum = 0.0;
            for (int row : group) sum += std::atof(pTable->m_values[row]);
            char value[COrsyleDoc::LEGEND_VALUE_BUFFER];
            pDoc->FormatLegendValue(sum, value, sizeof value);
            pTable->m_values.SetAt(i, CString(value));
            // Every label that says something, the last row's too.
            CString joined;
            for (int row : group) {
                const CString &label = pTable->m_labels[row];
                if (IsBlankLabel(label)) continue;
                if (!joined.IsEmpty()) joined += ", ";
                joined += label;
            }
            if (!joined.IsEmpty()) pTable->m_labels.SetAt(i, joined);
        } else if (dialog.m_choice == DUPLICATES_TAKE_LAST) {
            const int last = group.back();
            pTable->m_names.SetAt(i, CString(pTable->m_names[last]));
            pTable->m_values.SetAt(i, CString(pTable->m_values[last]));
            pTable->m_labels.SetAt(i, CString(pTable->m_labels[last]));
        }
        for (size_t g = group.size() - 1; g >= 1; --g) {
            pTable->RemoveRow(group[g]);
            keys.erase(keys.begin() + group[g]);
        }
    }
}

// A region name the domain's first index file knows.
bool KnowsRegion(CRegistryDomain *pDomain, const char *name) {
    const char *key = name != nullptr && name[0] != '\0' ? pDomain->LookupIndex1(name) : nullptr;
    return key != nullptr && key[0] != '\0';
}

bool IsValueText(const CString &value) { return !IsBlankLabel(value) && !COrsyleDoc::IsNumericValue(value); }

// Spreadsheets copy their column headings as the first row. A first row that names a
// region of any domain is data, whatever its value; otherwise it is a heading when a
// domain knows every other row's name, or when its value is text over a column of
// numbers.
bool IsHeadingRow(CDataTable &table) {
    const int rows = table.GetRowCount();
    if (rows < 2) return false;
    COverlayRegistry &registry = AppGetOverlayRegistry();
    for (int i = 0; i < registry.GetCount(); ++i)
        if (CRegistryDomain *pDomain = registry.GetAt(i))
            if (KnowsRegion(pDomain, table.GetRegionName(0))) return false;
    for (int i = 0; i < registry.GetCount(); ++i) {
        CRegistryDomain *pDomain = registry.GetAt(i);
        bool restKnown = pDomain != nullptr;
        for (int row = 1; row < rows && restKnown; ++row) restKnown = KnowsRegion(pDomain, table.GetRegionName(row));
        if (restKnown) return true;
    }
    if (!IsValueText(table.m_values[0])) return false;
    for (int row = 1; row < rows; ++row)
        if (!COrsyleDoc::IsNumericValue(table.m_values[row])) return false;
    return true;
}

bool IsDomainSelected(const COrsyleDoc *pDoc, const CRegistryDomain *pDomain) {
    for (int i = 0; i < pDoc->m_selection.GetDomainCount(); ++i) {
        const CCatalogDomain *pSelected = pDoc->m_selection.GetDomain(i);
        if (pSelected != nullptr && pSelected->m_kind == CATALOG_KIND_DOMAIN && pSelected->m_owner == pDomain)
            return true;
    }
    return false;
}

}  // namespace

/* ---- Reading the data file --------------------------------------------------------- */

void COrsyleView::ReadDataItems(CString section, CString directory, CString fileName, int labelChoice,
                                CDataTable *pTable) {
    if (pTable != nullptr) DataFileReadItems(section, directory, fileName, labelChoice, *pTable, nullptr);
}

int COrsyleView::ReadThematicSection(CString section, int labelChoice, CDataTable *pTable) {
    return pTable != nullptr ? DataFileReadSection(section, labelChoice, *pTable) : 0;
}

/* ---- Paste ------------------------------------------------------------------------------ */

void COrsyleView::OnPasteData() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || pDoc->PasteGraphics()) return;
    std::unique_ptr<CDataTable> table(new CDataTable);
    CancelPendingEdit(pDoc);
    const CString text = ClipboardText(GetSafeHwnd());
    if (text.IsEmpty() || table->ParseText(text) != 0) return;
    if (IsHeadingRow(*table)) table->RemoveRow(0);
    if (!ImportThematicData(table.get(), CString())) {
        table->RemoveAll();
        return;
    }
    // Data of a domain the map does not show put it on the map: the domains it cannot
    // share the map with give way only when the user says so, and Undo takes the step
    // back.
    const CRegistryDomain *pDomain = AppGetOverlayRegistry().GetAt(table->m_domainIndex);
    const CString added = pDomain != nullptr && !IsDomainSelected(pDoc, pDomain) ? pDomain->GetName() : "";
    CStringArray displaced;
    if (!added.IsEmpty()) pDoc->CollectDisplacedDomains(added, displaced);
    if (displaced.GetSize() > 0 && !AskToDisplaceDomains(added, displaced)) return;
    if (pDoc->m_thematicShown && !QuerySaveThematicData()) return;
    auto replaced = std::make_unique<CThemeState>();
    replaced->Take(*pDoc);
    ApplyThemeToMap(table.release());
    if (added.IsEmpty()) return;
    pDoc->m_regionNames.RemoveAll();
    pDoc->m_regionNames.Add(added);
    RecordAddedDomain(displaced, std::move(replaced));
}

/* ---- Matching a table to a domain ---------------------------------------------------- */

int COrsyleView::ImportThematicData(CDataTable *pTable, CString domainName) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || pTable == nullptr || pTable->GetRowCount() == 0) return 0;
    COverlayRegistry &registry = AppGetOverlayRegistry();

    std::vector<int> candidates;
    if (domainName.IsEmpty()) {
        for (int i = 0; i < registry.GetCount(); ++i) {
            CRegistryDomain *pDomain = registry.GetAt(i);
            if (pDomain != nullptr && pDomain->FindTableRow(pTable, 0) == 0) candidates.push_back(i);
        }
        if (candidates.empty()) {
            CThemeListDialog message(LoadStr(IDS_THEME_NO_DOMAIN), this);
            AppRunDialog(message);
            return 0;
        }
    } else {
        const int index = registry.IndexOf(registry.LookupDomain(domainName));
        if (index < 0) return 0;
        candidates.push_back(index);
    }

    int chosen = candidates.front();
    if (candidates.size() > 1) {
        CThemeFieldsDialog choice(candidates.data(), static_cast<int>(candidates.size()), this);
        if (AppRunDialog(choice) != IDOK) return 0;
        if (choice.m_position < 0 || choice.m_position >= static_cast<int>(candidates.size())) return 0;
        chosen = candidates[static_cast<size_t>(choice.m_position)];
    }
    CRegistryDomain *pDomain = registry.GetAt(chosen);

    // Asks until the domain knows every name; the user may also give up. OK with the
    // name unchanged leaves the item out: asked about it again, the user could only
    // give up the whole import.
    for (int row = pDomain->FindTableRow(pTable, 1); row >= 0; row = pDomain->FindTableRow(pTable, 1)) {
        CRegionNameDialog rename(pTable->GetRegionName(row), pTable, pDomain->GetName(), this);
        if (AppRunDialog(rename) != IDOK) return 0;
        if (rename.m_name == rename.m_unknownName)
            pTable->RemoveRow(row);
        else
            pTable->SetName(row, rename.m_name);
    }
    if (pTable->GetRowCount() == 0) return 0;

    MergeDuplicateRegions(pDoc, pDomain, pTable, this);
    pTable->m_domainIndex = chosen;
    return 1;
}

/* ---- Applying a table ----------------------------------------------------------------- */

// A press on the highlighted feature takes the highlight off.
void COrsyleView::ClearFeatureHighlight() { PressHighlightedFeature(1); }

void COrsyleView::InvalidateArea(int area) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || GetSafeHwnd() == nullptr || area < 0 || area >= pDoc->m_areas.GetCount()) return;
    InvalidateRect(&pDoc->m_areas.GetAt(area)->m_rect, TRUE);
}

void COrsyleView::ApplyThemeToMap(CDataTable *pTable) {
    COrsyleDoc *pDoc = GetDocument();
    if (pTable == nullptr) return;
    if (pDoc == nullptr) {
        delete pTable;
        return;
    }
    COverlayRegistry &registry = AppGetOverlayRegistry();
    const int index = pTable->m_domainIndex;
    CRegistryDomain *pDomain = index >= 0 && index < registry.GetCount() ? registry.GetAt(index) : nullptr;

    if (pDomain != nullptr && !IsDomainSelected(pDoc, pDomain)) {
        ClearFeatureHighlight();
        pDoc->AddDomainByName(pDomain->GetName());
        ZoomFullExtent();
        if (pDoc->m_bgMode[DOC_BG_MAP_OBJECTS] != 0) pDoc->ApplyMapObjectFill();
    }

    // The regions of the table going out lose their theme colours first.
    pDoc->FillListedRegions();
    CDataTable *pOld = pDoc->m_dataTable;
    pDoc->m_dataTable = pTable;
    if (pOld != nullptr && pOld != pTable) {
        pOld->RemoveAll();
        delete pOld;
    }
    pDoc->m_dataState = pDomain;
    pDoc->m_thematicShown = pDomain != nullptr;
    if (pDomain != nullptr) {
        // Numbers or categories by this table alone: the check only ever sets the flag,
        // so one left by an earlier table would make numbers categories.
        pDoc->m_dataCategorical = 0;
        pDoc->RethemeFromTable();
    }

    if (!pDoc->m_useDataTable) {
        pDoc->UpdateAllViews(nullptr, DOC_HINT_GENERAL);
    } else {
        InvalidateArea(DOC_AREA_LEGEND);
        InvalidateMapArea();
    }
}

/* ---- The legend's colour ramp ------------------------------------------------------------ */

void COrsyleView::ApplyLegendRamp(COrsyleDoc *pDoc) {
    if (pDoc == nullptr) return;
    CAppPtrArray<RenditionBase> &renditions = pDoc->m_renditionStore.m_renditions;
    auto *ranges = renditions.GetCount() > 1 ? dynamic_cast<ClassList *>(renditions.GetAt(1)) : nullptr;
    if (ranges == nullptr) return;
    // The colour table holds 16 entries; with fewer than three ranges there is no
    // colour between the first and the last.
    const int n = std::min<int>(ranges->m_classCount, DOC_LEGEND_COLORS);
    if (n < 3) return;
    const int lastIndex = std::max(0, std::min<int>(pDoc->m_legendRanges - 1, DOC_LEGEND_COLORS - 1));
    const RendColor first = pDoc->m_legendColors[0];
    const RendColor last = pDoc->m_legendColors[lastIndex];
    const int stepR = (last.r - first.r) / (n - 1);
    const int stepG = (last.g - first.g) / (n - 1);
    const int stepB = (last.b - first.b) / (n - 1);
    for (int i = 1; i <= n - 2; ++i) {
        const RendColor colour = RendColorSet(static_cast<uint8_t>(first.r + i * stepR),
                                              static_cast<uint8_t>(first.g + i * stepG),
                                              static_cast<uint8_t>(first.b + i * stepB));
        pDoc->m_legendColors[i] = colour;
        // Class i + 1 of the list (classes count from 1) shows legend colour i.
        if (auto *leaf = dynamic_cast<LeafRendition *>(ranges->m_classes[i].m_child))
            leaf->SetDescription(new AreaRend(colour, colour, REND_STYLE_SOLID));
    }
}
