// The layout presets: the title, legend and map areas placed in a page by one of
// nine arrangements (or scaled from the last layout size, preset 0), the text of an
// area following its size, and the area tracker's style.
#include <algorithm>
#include <vector>

#include "app/orsyledoc.h"

namespace {

// Whether presets 1 to 9 show the title and the legend (the map always shows);
// preset 0 keeps the flags.
struct PresetShows {
    BOOL title, legend;
};

const PresetShows kShows[10] = {
    {TRUE, TRUE},  {TRUE, TRUE},  {TRUE, TRUE}, {FALSE, TRUE}, {TRUE, TRUE},
    {FALSE, TRUE}, {TRUE, FALSE}, {TRUE, TRUE}, {TRUE, FALSE}, {FALSE, FALSE},
};

// The areas of presets 1 to 9 in a page W by H, in quarters of the width and eighths
// of the height; a hidden area is parked right of the page.
void PlaceByPreset(int p, int W, int H, CRect &title, CRect &legend, CRect &map) {
    const int qW = W / 4, qH = H / 8;
    const CRect offPage(W, 0, W + qW, H);
    switch (p) {
        case 1:
            title.SetRect(0, 0, W, qH);
            legend.SetRect(W - qW, qH, W, H);
            map.SetRect(0, qH, W - qW, H);
            break;
        case 2:
            title.SetRect(0, 0, W, qH);
            legend.SetRect(0, H - qH, W, H);
            map.SetRect(0, qH, W, H - qH);
            break;
        case 3:
            title = offPage;
            legend.SetRect(0, H - qH, W, H);
            map.SetRect(0, 0, W, H - qH);
            break;
        case 4:
            title.SetRect(0, 0, W, qH);
            legend.SetRect(0, qH, qW, H);
            map.SetRect(qW, qH, W, H);
            break;
        case 5:
            title = offPage;
            legend.SetRect(W - qW, 0, W, H);
            map.SetRect(0, 0, W - qW, H);
            break;
        case 6:
            title.SetRect(0, H - qH, W, H);
            legend = offPage;
            map.SetRect(0, 0, W, H - qH);
            break;
        case 7:
            title.SetRect(0, H - qH, W, H);
            legend.SetRect(W - qW, 0, W, H - qH);
            map.SetRect(0, 0, W - qW, H - qH);
            break;
        case 8:
            title.SetRect(0, 0, W, qH);
            legend = offPage;
            map.SetRect(0, qH, W, H);
            break;
        case 9:
            title = offPage;
            legend = offPage;
            map.SetRect(0, 0, W, H);
            break;
        default:
            break;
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
        PlaceByPreset(preset, width, height, pTitle != nullptr ? pTitle->m_rect : spare[0],
                      pLegend != nullptr ? pLegend->m_rect : spare[1],
                      pMap != nullptr ? pMap->m_rect : spare[2]);
        m_areaShown[DOC_AREA_TITLE] = kShows[preset].title;
        m_areaShown[DOC_AREA_LEGEND] = kShows[preset].legend;
        m_areaShown[DOC_AREA_MAP] = TRUE;
    }

    if (rescale)
        for (int i = 0; i < count; ++i)
            if (m_areas.GetAt(i) != nullptr)
                RescaleAreaText(m_areas.GetAt(i)->m_rect, old[static_cast<size_t>(i)], i);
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
