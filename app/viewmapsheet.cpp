// The map property sheet from the view: opening it on a command's page, OK and Apply,
// and each page's Load (document to page) and Store (page to document).
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "app/dlgseam.h"
#include "app/dialogs/mappages.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"

namespace {

RendColor ToRend(COLORREF c) { return RendColorSet(GetRValue(c), GetGValue(c), GetBValue(c)); }
// COLORREF takes only the three colour components; the fourth one of RendColor is dropped.
COLORREF FromRend(const RendColor &c) { return RGB(c.r, c.g, c.b); }

// The title block's lines 0 and 1 and the legend block's line 0.
struct ElementLine {
    // The index by which the display page knows the element; block indexes m_textBlocks, and line
    // counts from 0 within that block.
    int element;
    int block;
    int line;
};
// LoadDisplayPage and StoreDisplayPage both walk this table, so an element added here is loaded
// and stored alike.
const ElementLine kElementLines[] = {{CDisplayPage::ELEMENT_LEGEND_TITLE, DOC_AREA_LEGEND, 0},
                                     {CDisplayPage::ELEMENT_TITLE, DOC_AREA_TITLE, 0},
                                     {CDisplayPage::ELEMENT_SUBTITLE, DOC_AREA_TITLE, 1}};

// Grows every per-line list of the block to hold the line.
void ReachLine(CTextBlock &block, int line) {
    while (block.m_lines.GetSize() <= line) block.m_lines.Add(CString());
    while (block.m_fonts.GetSize() <= line) block.m_fonts.Add(CTextBlock::DefaultFont());
    while (block.m_colors.GetSize() <= line) block.m_colors.Add(0);
    while (block.m_xFractions.GetSize() <= line) block.m_xFractions.Add(0.5);
    while (block.m_yFractions.GetSize() <= line) block.m_yFractions.Add(0.5);
    while (block.m_heights.GetSize() <= line) block.m_heights.Add(12.0);
    while (block.m_scales.GetSize() <= line) block.m_scales.Add(0.0);
    while (block.m_alignments.GetSize() <= line) block.m_alignments.Add(TEXT_ALIGN_CENTRE);
}

// The leading decimal integer of a text; 0 without one.
int LeadingInteger(const CString &text) {
    // "12 ranges" gives 12 and "abc" gives 0. strtol saturates on overflow, so an overlong number
    // ends at the limit of 1000000 instead of wrapping.
    const long value = std::strtol(text, nullptr, 10);
    return value > 1000000 ? 1000000 : value < -1000000 ? -1000000 : static_cast<int>(value);
}

// Null when the store has no entry n or the entry is not a class list. In this code entry 1 holds
// the ranges, entry 2 the hatch classes and entry 0 the highlight.
ClassList *RenditionList(COrsyleDoc *pDoc, int n) {
    CAppPtrArray<RenditionBase> &list = pDoc->m_renditionStore.m_renditions;
    return n < list.GetCount() ? dynamic_cast<ClassList *>(list.GetAt(n)) : nullptr;
}

// Takes charge of the fill: it goes to the class's child, or is deleted when there is no list, no
// class k or no child. Callers can therefore pass a new object without checking first.
void SetClassFill(ClassList *pList, int k, AreaRend *fill) {
    if (pList == nullptr || k < 0 || k >= pList->m_classCount || pList->m_classes[k].m_child == nullptr) {
        delete fill;
        return;
    }
    pList->m_classes[k].m_child->SetDescription(fill);
}

}  // namespace

/* ---- Opening, OK and Apply ----------------------------------------------------------------- */

void COrsyleView::EditMapProperties(int page) {
    COrsyleDoc *pDoc = GetDocument();
    // One sheet at a time: the Apply message goes to the open one.
    if (pDoc == nullptr || m_propSheet != nullptr || page < 0 || page > 3) return;
    // The member is set for as long as the sheet runs, because OnApplyMapProperties finds the open
    // sheet through it.
    m_propSheet = new CMapPropSheet(IDS_VIEW_SHEET_CAPTION, this, static_cast<UINT>(page));
    CMapPropSheet &sheet = *m_propSheet;
    LoadDisplayPage(sheet.GetDisplayPage());
    LoadLegendPage(sheet.GetLegendPage());
    LoadGridPage(sheet.GetGridPage());
    LoadLayoutPage(sheet.GetLayoutPage());
    // Any result but OK stores nothing here, yet what Apply has already stored stays in the
    // document.
    if (AppRunSheet(sheet) == IDOK) {
        CancelPendingEdit(pDoc);
        // The pages may move the map: its anchored annotations follow at the next drawing.
        AnchorGraphicsToMap(1);
        // The pages are read after the dialog has ended, so the sheet object must outlive
        // AppRunSheet and is deleted only below.
        StoreDisplayPage(sheet.GetDisplayPage());
        StoreLegendPage(sheet.GetLegendPage());
        StoreGridPage(sheet.GetGridPage());
        StoreLayoutPage(sheet.GetLayoutPage());
        pDoc->SetModifiedFlag();
        pDoc->UpdateAllViews(nullptr, 0);
    }
    delete m_propSheet;
    // While this pointer is set EditMapProperties refuses to open a sheet, so it must be cleared
    // for the next one.
    m_propSheet = nullptr;
}

// Stores all four pages while the sheet stays open. Without an open sheet the message does
// nothing.
LRESULT COrsyleView::OnApplyMapProperties(WPARAM, LPARAM) {
    COrsyleDoc *pDoc = GetDocument();
    if (m_propSheet == nullptr || pDoc == nullptr) return 0;
    CMapPropSheet &sheet = *m_propSheet;
    CLegendPage &legend = sheet.GetLegendPage();
    const BOOL legendActive = sheet.GetActivePageIndex() == CMapPropSheet::PAGE_LEGEND;
    // The visible legend page may hold entries that are still only in its controls; they are
    // brought into its members before the page is stored.
    if (legendActive) {
        legend.ReadRowsBack();
        legend.UpdateData(TRUE);
    }
    StoreDisplayPage(sheet.GetDisplayPage());
    StoreGridPage(sheet.GetGridPage());
    StoreLayoutPage(sheet.GetLayoutPage());
    StoreLegendPage(legend);
    // Storing can alter what was entered, for instance a count above the colour limit or an
    // unusable one, so the page is loaded again to show what the document kept.
    LoadLegendPage(legend);
    // The controls are refreshed only when the legend page is the active one and has a window;
    // UpdateData(FALSE) then copies the reloaded members into them.
    if (legendActive && legend.GetSafeHwnd() != nullptr) {
        legend.ShowAndEnableRows();
        legend.DisplayRows();
        legend.UpdateData(FALSE);
    }
    pDoc->SetModifiedFlag();
    pDoc->UpdateAllViews(nullptr, 0);
    return 0;
}

/* ---- Display page -------------------------------------------------------------------------- */

void COrsyleView::LoadDisplayPage(CDisplayPage &page) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    for (const ElementLine &e : kElementLines) {
        // Reading a line the block does not have yet gives the line's defaults; the
        // document is not touched by a Load.
        const CTextBlock *block = pDoc->m_textBlocks.GetAt(e.block);
        // Each per-line list is checked by its own size, because the lists of a block may differ
        // in length. A missing block counts as size 0, so every property falls back to its
        // default.
        const auto has = [&](int size) { return block != nullptr && e.line < size; };
        page.SetText(e.element, has(block ? block->m_lines.GetSize() : 0) ? block->m_lines[e.line] : CString());
        page.SetFont(e.element, has(block ? block->m_fonts.GetSize() : 0) ? block->m_fonts[e.line]
                                                                           : CTextBlock::DefaultFont());
        page.SetColor(e.element, has(block ? block->m_colors.GetSize() : 0) ? block->m_colors[e.line] : 0);
        page.SetAlignment(e.element, has(block ? block->m_alignments.GetSize() : 0) ? block->m_alignments[e.line]
                                                                                     : TEXT_ALIGN_CENTRE);
        page.SetSize(e.element, has(block ? block->m_heights.GetSize() : 0) ? -block->m_heights[e.line] : -12.0);
    }
    for (int b = 0; b < CDisplayPage::BACKGROUNDS; ++b) page.SetMode(b, pDoc->m_bgMode[b]);
    for (int b = 0; b < CDisplayPage::BACKGROUNDS; ++b) page.SetBackColor(b, pDoc->m_bgColor[b]);
}

void COrsyleView::StoreDisplayPage(CDisplayPage &page) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    for (const ElementLine &e : kElementLines) {
        CTextBlock *block = pDoc->m_textBlocks.GetAt(e.block);
        if (block == nullptr) continue;
        // The indexed assignments below do not grow the arrays, so every list must reach the line
        // first.
        ReachLine(*block, e.line);
        const double size = page.GetSize(e.element);
        block->m_lines[e.line] = page.GetText(e.element);
        block->m_fonts[e.line] = page.GetFont(e.element);
        block->m_heights[e.line] = size;
        block->m_colors[e.line] = page.GetColor(e.element);
        block->m_alignments[e.line] = page.GetAlignment(e.element);
        // The legend title also keeps its size as a fraction of the legend box: size 12 in a box
        // of 240 gives 0.05. With a box size of zero the old scale stays, which avoids a division
        // by zero.
        if (e.block == DOC_AREA_LEGEND && pDoc->m_legendBoxSize > 0)
            block->m_scales[e.line] = size / pDoc->m_legendBoxSize;
    }
    // All modes are stored first, since the steps below decide by the document's modes and not by
    // the page's.
    for (int b = 0; b < CDisplayPage::BACKGROUNDS; ++b) pDoc->m_bgMode[b] = static_cast<uint16_t>(page.GetMode(b));
    const int last = std::min<int>(pDoc->m_areas.GetCount(), CDisplayPage::BACKGROUNDS - 1);
    for (int b = 0; b <= last; ++b) {
        // Mode 1 takes the system's window colour as it is at this moment and ignores the colour
        // chosen on the page. Mode 0 leaves the stored colour and hatch as they were.
        if (pDoc->m_bgMode[b] != 1) continue;
        pDoc->m_bgColor[b] = ::GetSysColor(COLOR_WINDOW);
        pDoc->m_bgHatch[b] = -1;
    }
    for (int b = CDisplayPage::BG_TITLE; b <= CDisplayPage::BG_OBJECT; ++b) {
        // Mode 2 takes the page's own colour. The highlight has a separate branch below, because
        // its rendition must change along with the colour.
        if (pDoc->m_bgMode[b] != 2) continue;
        pDoc->m_bgColor[b] = page.GetBackColor(b);
        pDoc->m_bgHatch[b] = -1;
    }
    // Comes after both loops, so the fill is applied with the colours just stored.
    if (pDoc->m_bgMode[DOC_BG_MAP_OBJECTS] != 0) pDoc->ApplyMapObjectFill();
    if (pDoc->m_bgMode[DOC_BG_HIGHLIGHT] == 2) {
        const COLORREF colour = page.GetBackColor(CDisplayPage::BG_HIGHLIGHT);
        pDoc->m_bgColor[DOC_BG_HIGHLIGHT] = colour;
        pDoc->m_bgHatch[DOC_BG_HIGHLIGHT] = -1;
        pDoc->m_highlight = ToRend(colour);
        // The highlight rendition keeps its place: regions that show it name it. It
        // takes a new fill.
        CAppPtrArray<RenditionBase> &list = pDoc->m_renditionStore.m_renditions;
        auto *fill = new AreaRend(ToRend(colour), RendColor{0, 0, 0, 0}, pDoc->m_bgHatch[DOC_BG_HIGHLIGHT]);
        RenditionBase *first = list.GetCount() > 0 ? list.GetAt(0) : nullptr;
        // Only a leaf in the first place can take the fill; otherwise the new object has no owner
        // and is deleted.
        if (first != nullptr && first->m_kind == REND_LEAF)
            first->SetDescription(fill);
        else
            delete fill;
        RefreshHighlight();
    }
    if (pDoc->m_measure->m_hintShown && pDoc->m_measure->m_active) pDoc->m_measureRedraw = 1;
}

// The first press takes the highlight off the feature, the second puts it on again with
// the new fill.
void COrsyleView::RefreshHighlight() { PressHighlightedFeature(2); }

// Repeats a press on the feature that carries the highlight. Each press toggles it, so one press
// removes it and two put it back freshly drawn. An m_highlightX at or above
// DOC_HIGHLIGHT_NONE_FROM means no feature is highlighted, and nothing happens.
void COrsyleView::PressHighlightedFeature(int presses) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || pDoc->m_highlightX >= DOC_HIGHLIGHT_NONE_FROM) return;
    CClientDC dc(GetSafeHwnd() != nullptr ? this : nullptr);
    CZrMap &map = pDoc->m_engineMap;
    // The map works with this local DC during the conversion and the presses; the pointer is
    // cleared before the DC is destroyed.
    map.m_pDC = &dc;
    int x = 0, y = 0;
    // The position is kept in map coordinates and converted once, so all presses land on the same
    // view point.
    map.MapToView(pDoc->m_highlightX, pDoc->m_highlightY, &x, &y);
    for (int i = 0; i < presses; ++i) pDoc->HighlightFeatureAt(x, y);
    map.m_pDC = nullptr;
}

/* ---- Legend page ---------------------------------------------------------------------------- */

CString COrsyleView::FormatRangeCount(int count) {
    CString text;
    text.Format("%d", count);
    return text;
}

// Up to MAX_RANGES values count as they are. Beyond that the equal pairs are taken off, each
// counted in both orders, so a value held twice takes off 2 and one held three times 6. With a
// maximum of 16, 20 values of which one occurs three times give 20 - 6 = 14, and the choice is
// offered; exactly 16 values give 16, and it is not.
BOOL COrsyleView::OneRangePerValueOffered(const CStringArray &values) {
    const long long k = values.GetSize();
    long long figure = k;
    if (k > CLegendPage::MAX_RANGES) {
        // The pairs can number up to k * (k - 1), more than 32 bits hold for a large table, hence
        // the wide type. The time taken grows with the square of the row count.
        long long pairs = 0;
        for (int i = 0; i < k; ++i)
            for (int j = 0; j < k; ++j)
                if (i != j && std::strcmp(values[i], values[j]) == 0) ++pairs;
        figure = k - pairs;
    }
    return figure < CLegendPage::MAX_RANGES;
}

void COrsyleView::LoadLegendPage(CLegendPage &page) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    const CTextBlock *legend = pDoc->m_textBlocks.GetAt(DOC_AREA_LEGEND);
    page.m_strCount = FormatRangeCount(pDoc->m_legendRanges);
    if (legend != nullptr) {
        page.m_entryFont = legend->LabelFontForDialog();
        page.m_entryColor = legend->m_labelColor;
    }
    // Radio 0 stands for one class per value, radio 1 for numeric ranges; StoreLegendPage reads it
    // the same way.
    page.m_nRadio = pDoc->m_dataCategorical ? 0 : 1;
    // A CStringArray cannot be copied, so the choice below needs a real empty array to refer to
    // when there is no table.
    static const CStringArray kNoValues;
    page.m_bPerValueOffered =
        OneRangePerValueOffered(pDoc->m_dataTable != nullptr ? pDoc->m_dataTable->m_values : kNoValues);
    // The page's lists hold the document's maximum of 16 ranges.
    const int ranges = pDoc->m_thematicShown ? pDoc->m_legendRanges : 0;
    // Without a shown theme the page gets no ranges to list, although the count text above still
    // shows the document's figure.
    page.m_nRanges = std::max(0, std::min<int>(ranges, CLegendPage::MAX_RANGES));
    page.m_colors.SetSize(page.m_nRanges);
    for (int i = 0; i < page.m_nRanges; ++i) page.m_colors[i] = FromRend(pDoc->m_legendColors[i]);
    page.m_labels.RemoveAll();
    if (legend != nullptr) page.m_labels.Copy(legend->m_labels);
    // The document keeps its hatch classes as the platform's hatch styles already.
    page.m_hatches.SetSize(pDoc->m_values.GetSize());
    for (int k = 0; k < pDoc->m_values.GetSize(); ++k) page.m_hatches[k] = static_cast<DWORD>(pDoc->m_values[k]);
    page.m_nHatches = static_cast<int>(pDoc->m_values.GetSize());
    for (int i = 0; i < CLegendPage::MAX_RANGES; ++i) page.m_defaults[i] = pDoc->m_legendDefaults[i];
}

// The steps depend on their order: the mode and number of ranges are settled first, the colours
// are then fitted to that number, and the regions are repainted last from both.
void COrsyleView::StoreLegendPage(CLegendPage &page) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    CTextBlock *legend = pDoc->m_textBlocks.GetAt(DOC_AREA_LEGEND);
    if (legend != nullptr) {
        legend->TakeLabelFont(page.m_entryFont);
        legend->m_labelColor = page.m_entryColor;
        // Worked out after the font is taken, so the scale matches the label height now in force.
        if (pDoc->m_legendBoxSize > 0) legend->m_labelScale = legend->m_labelHeight / pDoc->m_legendBoxSize;
        legend->m_labels.RemoveAll();
        legend->m_labels.Copy(page.m_labels);
    }

    pDoc->m_values.RemoveAll();
    // Both the page's count and the size of its list limit the loop, as the two are kept
    // separately.
    for (int k = 0; k < page.m_nHatches && k < page.m_hatches.GetSize(); ++k) {
        const int32_t style = static_cast<int32_t>(page.m_hatches[k]);
        // The platform's hatch styles run from 0 to 5. Everything else becomes -1, including the
        // 0xFFFFFFFF that a stored -1 turned into when the page was loaded.
        pDoc->m_values.Add(style >= 0 && style <= 5 ? style : -1);
    }
    ClassList *hatchList = RenditionList(pDoc, 2);
    // The fills are made from the values just stored. Values beyond the classes of the list are
    // dropped by SetClassFill.
    for (int k = 0; k < pDoc->m_values.GetSize(); ++k)
        SetClassFill(hatchList, k, new AreaRend(RendColor{0, 0, 0, 0xFF}, RendColor{0, 0, 0, 0}, pDoc->m_values[k]));

    // A count below one would empty the legend, paint every region alike and leave the
    // page nothing to choose from: the map keeps the ranges it has.
    const int typedCount = LeadingInteger(page.m_strCount);
    const int typed = typedCount >= 1 ? typedCount : pDoc->m_legendRanges;
    const BOOL perValue = pDoc->m_dataCategorical != 0;
    // Must be worked out before the mode and the range count change below, or it would compare the
    // new state with itself. The typed count is compared before it is limited, so a figure above
    // the colour limit counts as a change.
    const BOOL relabel = (page.m_nRadio == 0) != perValue || typed != pDoc->m_legendRanges;
    BOOL changed = FALSE;
    if (page.m_nRadio == 0) {
        if (!perValue) {
            const int rows = pDoc->m_dataTable != nullptr ? pDoc->m_dataTable->GetRowCount() : 0;
            // One range per table row, up to the colour count: with 16 colours, 12 rows give 12
            // ranges and 30 rows give 16. The typed count plays no part in this mode, and a map
            // already in it is not rebuilt.
            pDoc->RebuildLegendRanges(std::min<int>(rows, pDoc->m_legendColorCount));
            pDoc->m_dataCategorical = 1;
        }
    } else {
        const int count = std::min<int>(typed, pDoc->m_legendColorCount);
        if (perValue) {
            // Leaving the per-value mode rebuilds the ranges only if the number differs; the flag
            // is cleared below in either case.
            if (count != pDoc->m_legendRanges) pDoc->RebuildLegendRanges(count);
            changed = TRUE;
        } else if (count != pDoc->m_legendRanges) {
            pDoc->RebuildLegendRanges(count);
            changed = TRUE;
        }
        pDoc->m_dataCategorical = 0;
    }

    // Looked up after the rebuild above, so the class count read here is the one now in force.
    ClassList *rangeList = RenditionList(pDoc, 1);
    const int rangeClasses = rangeList != nullptr ? std::min<int>(rangeList->m_classCount, DOC_LEGEND_COLORS) : 0;
    const int ranges = std::max(0, std::min<int>(pDoc->m_legendRanges, DOC_LEGEND_COLORS));
    switch (page.m_nColorMode) {
        case 0:
            // Mode 0 puts back the document's default colours and ignores those on the page.
            for (int j = 0; j < rangeClasses; ++j) {
                pDoc->m_legendColors[j] = ToRend(pDoc->m_legendDefaults[j]);
                SetClassFill(rangeList, j, new AreaRend(pDoc->m_legendColors[j], pDoc->m_legendColors[j], -1));
            }
            pDoc->m_legendStyle = 0;
            break;
        case 1: {
            const int n = std::min<int>(page.m_nRanges, page.m_colors.GetSize());
            // Both ends must exist: with no ranges the index ranges - 1 would be -1, and with no
            // page colours n - 1 would be.
            if (n >= 1 && ranges >= 1) {
                pDoc->m_legendColors[0] = ToRend(page.m_colors[0]);
                pDoc->m_legendColors[ranges - 1] = ToRend(page.m_colors[n - 1]);
                // ApplyLegendRamp reads the first and last colour from the document, so both are
                // stored before the call. With five classes and red running from 0 to 200 the step
                // is 50, and the classes between get 50, 100 and 150.
                ApplyLegendRamp(pDoc);
            }
            pDoc->m_legendStyle = 1;
            break;
        }
        default: {
            const int held = std::min<int>(page.m_colors.GetSize(), DOC_LEGEND_COLORS);
            // When the page holds no more colours than there are ranges, its list is filled up
            // from the document: with 3 page colours and 5 ranges, the first 3 go to the document,
            // and entries 3 and 4 are then taken from it.
            if (held <= ranges) {
                for (int j = 0; j < held; ++j) pDoc->m_legendColors[j] = ToRend(page.m_colors[j]);
                page.m_colors.SetSize(ranges);
                for (int j = 0; j < ranges; ++j) page.m_colors[j] = FromRend(pDoc->m_legendColors[j]);
            }
            for (int j = 0; j < rangeClasses && j < page.m_colors.GetSize(); ++j) {
                pDoc->m_legendColors[j] = ToRend(page.m_colors[j]);
                SetClassFill(rangeList, j, new AreaRend(pDoc->m_legendColors[j], pDoc->m_legendColors[j], -1));
            }
            pDoc->m_legendStyle = 2;
            // Also stores page colours beyond the classes of the range list, up to the size of the
            // colour table, so they reach the document even when there is no range list.
            for (int j = 0; j < page.m_colors.GetSize() && j < DOC_LEGEND_COLORS; ++j)
                pDoc->m_legendColors[j] = ToRend(page.m_colors[j]);
            break;
        }
    }
    changed = TRUE;

    const BOOL hasData = pDoc->m_thematicShown && pDoc->m_dataTable != nullptr && pDoc->m_dataTable->GetRowCount() > 0;
    if (changed && hasData) {
        // The listed regions take the map-object fill first, so a region the new
        // classes leave out shows no colour of the old ones.
        pDoc->FillListedRegions();
        // Labels are formatted anew only when the mode or the typed count differs; a change of
        // colours alone does not call for it, and the labels copied from the page stand.
        if (relabel) pDoc->FormatLegendLabels(pDoc->m_dataCategorical);
        pDoc->BuildRangeTheme();
        pDoc->UpdateAllViews(nullptr, 0);
    }
}

/* ---- Grid page ------------------------------------------------------------------------------- */

void COrsyleView::LoadGridPage(CGrdPage &page) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    // The grid's label font and colour are kept in the map area's text block, not in the
    // graticule.
    if (const CTextBlock *labels = pDoc->m_textBlocks.GetAt(DOC_AREA_MAP)) {
        page.m_labelFont = labels->LabelFontForDialog();
        page.m_labelColor = labels->m_labelColor;
    }
    const CGraticule &grid = pDoc->m_graticule;
    page.m_bAutomatic = grid.m_automatic ? 1 : 0;
    page.SetFrameColor(grid.m_frameColor);
    page.SetParallelColor(grid.m_parallelColor);
    page.SetMeridianColor(grid.m_meridianColor);
    // Runs before the two texts are formatted, so that they can show its result.
    WorkOutAutomaticIntervals();
    page.m_strLatitude = FormatGridInterval(pDoc, 0);
    page.m_strLongitude = FormatGridInterval(pDoc, 1);
}

void COrsyleView::StoreGridPage(CGrdPage &page) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr) return;
    if (CTextBlock *labels = pDoc->m_textBlocks.GetAt(DOC_AREA_MAP)) {
        labels->TakeLabelFont(page.m_labelFont);
        labels->m_labelColor = page.m_labelColor;
    }
    CGraticule &grid = pDoc->m_graticule;
    // Stored before the test below, which thus goes by the page's new choice and not by the
    // earlier one.
    grid.m_automatic = page.m_bAutomatic != 0;
    grid.m_frameColor = page.GetFrameColor();
    grid.m_parallelColor = page.GetParallelColor();
    grid.m_meridianColor = page.GetMeridianColor();
    // In automatic mode the typed intervals are not read. Otherwise parallels and meridians are
    // each taken with their own upper limit in degrees.
    if (!grid.m_automatic) {
        TakeGridInterval(page.m_strLatitude, MAP_PARALLEL_MAX_DEGREES, &grid.m_parallelInterval);
        TakeGridInterval(page.m_strLongitude, MAP_MERIDIAN_MAX_DEGREES, &grid.m_meridianInterval);
    }
}

/* ---- Layout page ------------------------------------------------------------------------------ */

void COrsyleView::LoadLayoutPage(CLayoutPage &page) {
    if (COrsyleDoc *pDoc = GetDocument()) page.SetPreset(pDoc->m_layoutPreset);
}

void COrsyleView::StoreLayoutPage(CLayoutPage &page) {
    COrsyleDoc *pDoc = GetDocument();
    // Without this test every OK and Apply would arrange the layout again, even when the user
    // never touched this page.
    if (pDoc == nullptr || !page.IsChanged()) return;
    pDoc->m_layoutPreset = page.GetPreset();
    pDoc->ArrangeLayout(pDoc->m_layoutPreset, pDoc->m_pageWidth, pDoc->m_pageHeight, FALSE);
}
