// The layout presets: the title, legend and map areas placed in a page by one of
// nine arrangements (or scaled from the last layout size, preset 0), the text of an
// area following its size, and the area tracker's style.
#include <algorithm>
#include <vector>

#include "app/orsyledoc.h"

namespace {

// Where presets 1 to 9 place the title and the legend, and whether they show them (the
// map always shows and takes what they leave); preset 0 keeps the flags. A preset that
// shows no title or legend still has a place for it, where it goes when the user shows
// it: the title across the top, the legend at the right.
enum Place { TOP, BOTTOM, LEFT, RIGHT };
struct PresetPlaces {
    BOOL title, legend;  // shown
    Place titleAt, legendAt;
};

const PresetPlaces kPresets[10] = {
    {TRUE, TRUE, TOP, RIGHT},     {TRUE, TRUE, TOP, RIGHT},   {TRUE, TRUE, TOP, BOTTOM},
    {FALSE, TRUE, TOP, BOTTOM},   {TRUE, TRUE, TOP, LEFT},    {FALSE, TRUE, TOP, RIGHT},
    {TRUE, FALSE, BOTTOM, RIGHT}, {TRUE, TRUE, BOTTOM, RIGHT}, {TRUE, FALSE, TOP, RIGHT},
    {FALSE, FALSE, TOP, RIGHT},
};

// The areas of preset p in a page W by H: the title takes an eighth of the height
// across the page, the legend a quarter of the width or an eighth of the height of
// what the title leaves, the map the rest; a hidden area is parked right of the page.
void PlaceByPreset(int p, BOOL showTitle, BOOL showLegend, int W, int H, CRect &title, CRect &legend, CRect &map) {
    const int qW = W / 4, qH = H / 8;
    const CRect offPage(W, 0, W + qW, H);
    CRect rest(0, 0, W, H);
    title = offPage;
    legend = offPage;
    if (showTitle) {
        if (kPresets[p].titleAt == BOTTOM) {
            title.SetRect(0, H - qH, W, H);
            rest.bottom = H - qH;
        } else {
            title.SetRect(0, 0, W, qH);
            rest.top = qH;
        }
    }
    if (showLegend) {
        legend = rest;
        switch (kPresets[p].legendAt) {
            case BOTTOM:
                legend.top = rest.bottom - qH;
                rest.bottom = legend.top;
                break;
            case LEFT:
                legend.right = qW;
                rest.left = qW;
                break;
            default:
                legend.left = W - qW;
                rest.right = legend.left;
                break;
        }
    }
    map = rest;
}

// A layout laid out by hand: the map takes the band an area leaves when it lies along
// one whole side of the map, and gives it back when the area shows again.
void GrowOrShrinkMap(CRect &map, const CRect &band, BOOL shown) {
    if (band.IsRectEmpty()) return;
    if (!shown) {
        CRect both;
        both.UnionRect(&map, &band);
        const bool across = band.left == map.left && band.right == map.right &&
                            (band.bottom == map.top || band.top == map.bottom);
        const bool along = band.top == map.top && band.bottom == map.bottom &&
                           (band.right == map.left || band.left == map.right);
        if (across || along) map = both;
        return;
    }
    if (band.left == map.left && band.right == map.right) {
        if (band.top == map.top && band.bottom < map.bottom) map.top = band.bottom;
        else if (band.bottom == map.bottom && band.top > map.top) map.bottom = band.top;
    } else if (band.top == map.top && band.bottom == map.bottom) {
        if (band.left == map.left && band.right < map.right) map.left = band.right;
        else if (band.right == map.right && band.left > map.left) map.right = band.left;
    }
}

void ScaleHeights(CTextBlock *pBlock, double ratio) {
    for (int i = 0; i < pBlock->m_heights.GetSize(); ++i) pBlock->m_heights[i] *= ratio;
    pBlock->m_labelHeight *= ratio;
}

}  // namespace

void COrsyleDoc::ArrangeLayout(int preset, int width, int height, BOOL rescale) {
    // An empty (or inverted) page has no place for the areas: the layout stays.
    if (width <= 0 || height <= 0) return;
    const int count = m_areas.GetCount();
    std::vector<CRect> old(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        if (m_areas.GetAt(i) != nullptr) old[static_cast<size_t>(i)] = m_areas.GetAt(i)->m_rect;
    m_layoutPreset = preset;

    if (preset != 0)
        for (int i = 0; i < count; ++i)
            if (m_areas.GetAt(i) != nullptr) m_areas.GetAt(i)->m_rect.SetRect(0, 0, width, height);

    if (preset == 0) {
        if (m_layoutWidth != 0 && m_layoutHeight != 0 && count > 0) {
            const float sx = static_cast<float>(width) / static_cast<float>(m_layoutWidth);
            const float sy = static_cast<float>(height) / static_cast<float>(m_layoutHeight);
            for (int i = 0; i < count; ++i) {
                CLayoutArea *pArea = m_areas.GetAt(i);
                if (pArea == nullptr) continue;
                CRect &r = pArea->m_rect;
                r.left = static_cast<int>(static_cast<float>(r.left) * sx);
                r.right = static_cast<int>(static_cast<float>(r.right) * sx);
                r.top = static_cast<int>(static_cast<float>(r.top) * sy);
                r.bottom = static_cast<int>(static_cast<float>(r.bottom) * sy);
            }
        }
    } else if (preset >= 1 && preset <= 9) {
        CLayoutArea *pTitle = m_areas.GetAt(DOC_AREA_TITLE);
        CLayoutArea *pLegend = m_areas.GetAt(DOC_AREA_LEGEND);
        CLayoutArea *pMap = m_areas.GetAt(DOC_AREA_MAP);
        // Areas the list lacks are placed nowhere.
        CRect spare[3];
        PlaceByPreset(preset, kPresets[preset].title, kPresets[preset].legend, width, height,
                      pTitle != nullptr ? pTitle->m_rect : spare[0], pLegend != nullptr ? pLegend->m_rect : spare[1],
                      pMap != nullptr ? pMap->m_rect : spare[2]);
        m_areaShown[DOC_AREA_TITLE] = kPresets[preset].title;
        m_areaShown[DOC_AREA_LEGEND] = kPresets[preset].legend;
        m_areaShown[DOC_AREA_MAP] = TRUE;
    }

    if (rescale)
        for (int i = 0; i < count; ++i)
            if (m_areas.GetAt(i) != nullptr)
                RescaleAreaText(m_areas.GetAt(i)->m_rect, old[static_cast<size_t>(i)], i);
}

void COrsyleDoc::ArrangeShownAreas(int area, int width, int height) {
    CLayoutArea *pTitle = m_areas.GetAt(DOC_AREA_TITLE);
    CLayoutArea *pLegend = m_areas.GetAt(DOC_AREA_LEGEND);
    CLayoutArea *pMap = m_areas.GetAt(DOC_AREA_MAP);
    if (pTitle == nullptr || pLegend == nullptr || pMap == nullptr) return;
    if (m_layoutPreset >= 1 && m_layoutPreset <= 9) {
        if (width <= 0 || height <= 0) return;
        PlaceByPreset(m_layoutPreset, m_areaShown[DOC_AREA_TITLE], m_areaShown[DOC_AREA_LEGEND], width, height,
                      pTitle->m_rect, pLegend->m_rect, pMap->m_rect);
    } else if (area == DOC_AREA_TITLE || area == DOC_AREA_LEGEND) {
        GrowOrShrinkMap(pMap->m_rect, m_areas.GetAt(area)->m_rect, m_areaShown[area]);
    }
}

void COrsyleDoc::ApplyLayoutPreset(int preset) {
    ArrangeLayout(preset, m_pageWidth, m_pageHeight, FALSE);
    SetModifiedFlag(TRUE);
    UpdateAllViews(nullptr);
}

void COrsyleDoc::RescaleAreaText(const RECT &newRect, const RECT &oldRect, int area) {
    CTextBlock *pBlock = m_textBlocks.GetAt(area);
    if (pBlock == nullptr) return;
    const CRect n(newRect), o(oldRect);
    // A side of no length gives no ratio: the heights stay as they are, rather than
    // becoming infinite or being lost to 0 for good.
    if (area == DOC_AREA_TITLE) {
        if (n.Height() <= 0 || o.Height() <= 0) return;
        ScaleHeights(pBlock, static_cast<double>(n.Height()) / o.Height());
    } else if (area == DOC_AREA_LEGEND) {
        if (n.Height() <= 0 || o.Height() <= 0 || pBlock->m_heights.GetSize() == 0) return;
        const bool wasWide = o.Width() / o.Height() >= 2;
        const bool isWide = n.Width() / n.Height() >= 2;
        double &heading = pBlock->m_heights[0];
        if (wasWide == isWide)
            heading *= static_cast<double>(n.Height()) / o.Height();
        else
            heading = (isWide ? 0.25 : 0.05) * n.Height();
    } else {
        const int newSide = std::min(n.Height(), n.Width());
        const int oldSide = std::min(o.Height(), o.Width());
        if (newSide <= 0 || oldSide <= 0) return;
        ScaleHeights(pBlock, static_cast<double>(newSide) / oldSide);
    }
}

void COrsyleDoc::ShowAreaTracker() { m_tracker.m_nStyle |= CRectTracker::resizeInside; }
