// Legend classes and labels: the classes of the data table (equal-interval value ranges
// or sorted category names), the legend's labels and the legend renditions.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "app/orsyledoc.h"

namespace {

bool IsBlankText(const CString &text) { return text.IsEmpty() || text == " "; }

}  // namespace

void COrsyleDoc::SortValues(double *values, int last) {
    if (values == nullptr) return;
    for (int i = 0; i < last; ++i) {
        int smallest = i;
        for (int j = i + 1; j <= last; ++j)
            if (values[j] < values[smallest]) smallest = j;
        if (smallest != i) std::swap(values[i], values[smallest]);
    }
}

void COrsyleDoc::FormatLegendValue(double value, char *buffer, int size) {
    if (buffer == nullptr || size <= 0) return;
    // The print format takes a limited precision; the setting may say anything.
    const int decimals = std::max(0, std::min<int>(m_decimals, LEGEND_MAX_DECIMALS));
    char format[32];
    std::snprintf(format, sizeof format, "%%%d.%df", 0, decimals);
    const int written = std::snprintf(buffer, static_cast<size_t>(size), format, value);
    if (written < 0 || written >= size) {
        // Too long in fixed point: the exponent form always fits a legend buffer, and
        // a cut-off fixed-point text would show a wrong number.
        const int fallback =
            std::snprintf(buffer, static_cast<size_t>(size), "%.*e", std::min(decimals, 6), value);
        if (fallback < 0 || fallback >= size) buffer[0] = '\0';
    }
    buffer[size - 1] = '\0';
}

void COrsyleDoc::ComputeLegendClasses(int categorical) {
    m_rangeBounds.RemoveAll();
    m_rangeTexts1.RemoveAll();
    m_rangeTexts2.RemoveAll();
    if (m_dataTable == nullptr) return;
    const CDataTable &table = *m_dataTable;
    const int rows = table.GetRowCount();

    if (categorical) {
        bool useValues = false;
        for (int i = 0; i < rows && !useValues; ++i)
            if (!IsBlankText(table.m_values[i])) useValues = true;
        for (int i = 0; i < rows; ++i) m_rangeTexts1.Add(useValues ? table.m_values[i] : table.m_names[i]);
        for (int i = 0; i + 1 < rows; ++i) {
            int smallest = i;
            for (int j = i + 1; j < rows; ++j)
                if (std::strcmp(m_rangeTexts1[j], m_rangeTexts1[smallest]) < 0) smallest = j;
            if (smallest != i) {
                const CString held = m_rangeTexts1[i];
                m_rangeTexts1[i] = m_rangeTexts1[smallest];
                m_rangeTexts1[smallest] = held;
            }
        }
    } else {
        const int ranges = std::max<int>(0, m_legendRanges);
        if (rows > 0) {
            double *values = new double[static_cast<size_t>(rows)];
            for (int i = 0; i < rows; ++i) values[i] = std::atof(table.m_values[i]);
            SortValues(values, rows - 1);
            const double low = values[0];
            const double high = values[rows - 1];
            delete[] values;
            if (ranges > 0) {
                // Equal values give a step of 0 and equal bounds, never a division by 0.
                // Values far apart in size overflow their difference, not its parts.
                double step = (high - low) / ranges;
                if (std::isinf(step) && std::isfinite(low) && std::isfinite(high))
                    step = high / ranges - low / ranges;
                double bound = low;
                for (int k = 0; k < ranges; ++k) {
                    m_rangeBounds.Add(bound);
                    bound += step;
                }
            }
            m_rangeBounds.Add(high);
        } else {
            for (int k = 0; k <= ranges; ++k) m_rangeBounds.Add(0.0);
        }
    }

    bool anyLabel = false;
    for (int i = 0; i < rows && !anyLabel; ++i)
        if (!IsBlankText(table.m_labels[i])) anyLabel = true;
    if (!anyLabel) return;
    const int limit = std::max<int>(0, m_symbolCount);
    bool emptySeen = false;
    for (int i = 0; i < rows && m_rangeTexts2.GetSize() < limit; ++i) {
        const CString &label = table.m_labels[i];
        if (IsBlankText(label)) {
            emptySeen = true;
            continue;
        }
        bool known = false;
        for (int j = 0; j < m_rangeTexts2.GetSize() && !known; ++j)
            if (m_rangeTexts2[j] == label) known = true;
        if (!known) m_rangeTexts2.Add(label);
    }
    if (emptySeen && m_rangeTexts2.GetSize() < limit) m_rangeTexts2.Add(CString());
}

void COrsyleDoc::FormatLegendLabels(int categorical) {
    ComputeLegendClasses(categorical);
    CTextBlock *block = m_textBlocks.GetAt(DOC_AREA_LEGEND);
    CStringArray scratch;
    CStringArray &labels = block != nullptr ? block->m_labels : scratch;
    labels.RemoveAll();
    CArray<int32_t, int32_t> oldStyles;
    oldStyles.Copy(m_values);
    m_values.RemoveAll();

    // The legend draws a box per range as far as there are colours, and the label
    // categories' boxes after them: more range labels than that would push the
    // categories' labels beside the wrong boxes.
    const int boxes =
        std::max(0, std::min<int>(m_legendRanges, std::min<int>(m_legendColorCount, DOC_LEGEND_COLORS)));
    if (categorical) {
        const int shown = std::min<int>(m_rangeTexts1.GetSize(), boxes);
        for (int i = 0; i < shown; ++i) labels.Add(m_rangeTexts1[i]);
        // Fewer names than boxes: the label categories still go beside their own.
        if (!m_rangeTexts2.IsEmpty())
            for (int i = shown; i < boxes; ++i) labels.Add(CString());
    } else if (m_rangeBounds.GetSize() > 0) {
        char a[LEGEND_VALUE_BUFFER];
        char b[LEGEND_VALUE_BUFFER];
        FormatLegendValue(m_rangeBounds[0], a, sizeof a);
        // The bounds list holds m_legendRanges + 1 entries; never read past it.
        const int ranges = std::min<int>(boxes, m_rangeBounds.GetSize() - 1);
        for (int k = 1; k <= ranges; ++k) {
            FormatLegendValue(m_rangeBounds[k], b, sizeof b);
            CString label = a;
            label += " - ";
            label += b;
            labels.Add(label);
            std::memcpy(a, b, sizeof a);
        }
    }

    for (int j = 0; j < m_rangeTexts2.GetSize(); ++j) {
        const CString &text = m_rangeTexts2[j];
        labels.Add(text);
        int32_t style = -1;
        if (!IsBlankText(text)) style = j < oldStyles.GetSize() ? oldStyles[j] : j;
        m_values.Add(style);
    }
}

LeafRendition *COrsyleDoc::AddLegendRenditions(int colourCount, int styleCount) {
    CAppPtrArray<RenditionBase> &list = m_renditionStore.m_renditions;
    auto *highlight = new LeafRendition(new AreaRend(RendColorOf(m_bgColor[DOC_BG_HIGHLIGHT]),
                                                     RendColorSet(0, 0, 0), m_bgHatch[DOC_BG_HIGHLIGHT]));
    list.Add(highlight);
    auto *colours = new ClassList(colourCount, 2, 1, 0);
    list.Add(colours);
    auto *styles = new ClassList(styleCount, 2, 1, 0);
    list.Add(styles);
    auto *combined = new CombiningRendition(nullptr);
    list.Add(combined);
    for (int i = 0; i < colourCount; ++i) {
        auto *leaf = new LeafRendition(new AreaRend(m_legendColors[i], m_legendColors[i], REND_STYLE_SOLID));
        list.Add(leaf);
        colours->SetClass(i + 1, leaf);
    }
    for (int k = 0; k < styleCount; ++k) {
        auto *leaf = new LeafRendition(new AreaRend(RendColorUnset(), RendColorSet(0, 0, 0), k));
        list.Add(leaf);
        styles->SetClass(k + 1, leaf);
    }
    combined->SetClass(1, colours);
    combined->SetAttribute(1, 1);
    combined->SetClass(2, styles);
    combined->SetAttribute(2, 2);
    combined->SetAttribute(2, 3);
    return highlight;
}

void COrsyleDoc::RebuildLegendRanges(int n) {
    // One range rendition per legend colour at most: the colour table has 16 entries.
    const int colours = std::max(0, std::min<int>(m_legendColorCount, DOC_LEGEND_COLORS));
    n = std::max(0, std::min(n, colours));

    CAppPtrArray<RenditionBase> &list = m_renditionStore.m_renditions;
    RenditionBase *oldHighlight = list.GetAt(0);
    for (int i = list.GetCount() - 1; i >= 0; --i) {
        RenditionBase *item = list.GetAt(i);
        list.RemoveAt(i);
        if (list.Owns()) delete item;
    }

    LeafRendition *highlight = AddLegendRenditions(n, LEGEND_STYLE_COUNT);

    // A highlighted region still names the highlight rendition just deleted.
    if (oldHighlight != nullptr) {
        for (int s = 0; s < m_renditionStore.m_selections.GetCount(); ++s) {
            CSelectedDomains *selection = m_renditionStore.m_selections.GetAt(s);
            if (selection == nullptr) continue;
            for (int b = 0; b < selection->m_bindings.GetCount(); ++b) {
                CRegionBinding *binding = selection->m_bindings.GetAt(b);
                if (binding != nullptr && binding->m_source == oldHighlight) binding->m_source = highlight;
            }
        }
    }
    m_legendRanges = n;
}

void COrsyleDoc::BuildRangeTheme() {
    if (m_dataTable != nullptr) m_dataTable->BuildRangeTheme(this);
}

void COrsyleDoc::FillListedRegions() {
    if (m_dataTable != nullptr) m_dataTable->FillListedRegions(this);
}

int COrsyleDoc::ChosenRangeCount() const {
    return m_chosenRanges > 0 && m_legendRanges == m_madeRanges ? m_chosenRanges : m_legendRanges;
}

void COrsyleDoc::RethemeFromTable() {
    if (m_dataTable == nullptr) return;
    CheckDataValues();
    const int rows = m_dataTable->GetRowCount();
    // The user's count, not the one a table of categories or a shorter table left:
    // numbers after corrected values get their ranges back.
    const int chosen = ChosenRangeCount();
    if (m_dataCategorical) {
        if (m_legendRanges != rows) RebuildLegendRanges(std::min<int>(m_legendColorCount, rows));
    } else {
        RebuildLegendRanges(std::min<int>(chosen, rows));
    }
    m_chosenRanges = m_legendRanges != chosen ? chosen : 0;
    m_madeRanges = m_legendRanges;
    FormatLegendLabels(m_dataCategorical);
    BuildRangeTheme();
}

void COrsyleDoc::RestoreLegendTheme() {
    RebuildLegendRanges(m_legendRanges);
    if (m_dataTable == nullptr || m_dataTable->GetRowCount() < 1) return;
    COverlayRegistry &registry = AppGetOverlayRegistry();
    const int index = m_dataTable->m_domainIndex;
    // A table whose domain the registry no longer lists colours nothing.
    if (index < 0 || index >= registry.GetCount()) return;
    FillListedRegions();
    m_dataState = registry.GetAt(index);
    m_thematicShown = 1;
    RethemeFromTable();
}
