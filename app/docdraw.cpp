// The map document's drawing: the layout areas with their backgrounds, contents,
// frames, tracker and text, the mapping for a container's presentation, the legend
// entry layout and the minimum area size.
#include <algorithm>
#include <cmath>

#include "app/orsyledoc.h"

namespace {

const COLORREF kWhite = RGB(255, 255, 255);
const COLORREF kFrameBlack = RGB(0, 0, 0);

// The heading's place in a legend is a multiple of its scale; a scale read from an
// archive may be anything, so it is kept to a range a legend can be drawn in.
double HeadingFactor(double scale, double times) {
    double f = scale * times;
    if (!(f >= 2.0)) f = 2.0;  // also for NaN
    if (f > 1000.0) f = 1000.0;
    return f;
}

bool IsHatch(int32_t style) { return style >= HS_HORIZONTAL && style <= HS_DIAGCROSS; }

}  // namespace

BOOL COrsyleDoc::DrawForServer(CDC *pDC, CSize &extent) {
    CSize size(0, 0);
    if (IsInPlaceActive()) {
        CRect pos;
        GetItemPosition(&pos);
        size = pos.Size();
    } else if (m_areas.GetCount() > 0) {
        size = CSize(m_layoutWidth, m_layoutHeight);
    } else {
        POSITION pos = GetFirstViewPosition();
        CView *pView = pos != nullptr ? GetNextView(pos) : nullptr;
        if (pView != nullptr && pView->GetSafeHwnd() != nullptr) {
            CRect client;
            pView->GetClientRect(&client);
            size = client.Size();
        }
    }
    // No layout size, no view: there is no extent to map the layout onto, and a
    // mapping with an empty window is undefined.
    if (pDC == nullptr || size.cx <= 0 || size.cy <= 0) {
        extent = CSize(0, 0);
        return FALSE;
    }
    extent = size;
    pDC->SetMapMode(MM_ANISOTROPIC);
    pDC->SetWindowOrg(0, 0);
    pDC->SetWindowExt(size);
    // The container keeps this picture and shows it where no one edits the layout: the
    // selected area's tracker stays off it.
    const UINT trackerStyle = m_tracker.m_nStyle;
    m_tracker.m_nStyle = 0;
    const BOOL drawn = Draw(pDC);
    m_tracker.m_nStyle = trackerStyle;
    return drawn;
}

BOOL COrsyleDoc::Draw(CDC *pDC) {
    CBrush frameBrush;
    frameBrush.CreateSolidBrush(kFrameBlack);
    // Drawing changes nothing: a container asking for the presentation of an untouched
    // map must not see it as changed and save it again.
    if (m_setUpCount == 0 || pDC == nullptr) return TRUE;

    // From the map to the title: lower areas paint over higher ones.
    for (int i = std::min<int>(m_areas.GetCount(), DOC_BG_ENTRIES) - 1; i >= 0; --i) {
        CLayoutArea *pArea = m_areas.GetAt(i);
        if (pArea == nullptr) continue;
        const BOOL drawable = IsAreaLargeEnough(i);
        const BOOL shown = m_areaShown[i];
        const BOOL framed = m_bgMode[i] != 0;

        if (framed && shown) {
            CBrush background;
            // A style outside the platform's hatches gets the solid fill.
            BOOL made = IsHatch(m_bgHatch[i]) ? background.CreateHatchBrush(m_bgHatch[i], m_bgColor[i])
                                              : background.CreateSolidBrush(m_bgColor[i]);
            if (made) {
                pDC->SetBkMode(OPAQUE);
                pDC->SetBkColor(kWhite);
                CBrush *pOld = pDC->SelectObject(&background);
                pDC->Rectangle(&pArea->m_rect);
                if (pOld != nullptr) pDC->SelectObject(pOld);
            }
        }

        if (drawable && shown) {
            pArea->Draw(pDC, this);
            if (i == DOC_AREA_MAP) {
                m_mapDrawn = TRUE;
                m_graticule.Draw(pDC, this);
                if (m_measureRedraw) {
                    m_measureRedraw = FALSE;
                    if (m_measure != nullptr) m_measure->DrawLines(pDC);
                }
            }
        }

        if (framed) {
            if (shown && frameBrush.GetSafeHandle() != nullptr) pDC->FrameRect(&pArea->m_rect, &frameBrush);
            if (m_selectedArea == i) {
                m_tracker.m_rect = pArea->m_rect;
                // The handles belong to the screen, not to paper or the preview.
                if (shown && !pDC->IsPrinting()) m_tracker.Draw(pDC);
            }
        }

        CTextBlock *pText = m_textBlocks.GetAt(i);
        if (pText != nullptr) {
            pText->UpdateFontHeights(this);
            if (drawable && shown) pText->Draw(pDC, this);
        }
    }
    return TRUE;
}

void COrsyleDoc::LayoutLegendEntries(const RECT &area, int c0, int c1) {
    const int W = area.right - area.left;
    const int H = area.bottom - area.top;
    c0 = std::max(c0, 0);
    c1 = std::max(c1, 0);
    // An empty legend area has no room for a single box (and the layout divides by
    // its height).
    if (W <= 0 || H <= 0) {
        m_legendBoxSize = 0;
        return;
    }
    CTextBlock *pLegend = m_textBlocks.GetAt(DOC_AREA_LEGEND);
    const double s = pLegend != nullptr && pLegend->m_scales.GetSize() > 0 ? pLegend->m_scales[0] : 1.0;

    // Corners past the document's box block are not written: those entries get no
    // box.
    int placed = 0;
    auto place = [&](int x, int y) {
        if (m_legendBoxes != nullptr && placed < DOC_LEGEND_BOXES) {
            m_legendBoxes[placed].x = x;
            m_legendBoxes[placed].y = y;
        }
        ++placed;
    };
    double headingFraction;

    if (W / H >= 2) {
        // Wide: one row, centred.
        const double f = HeadingFactor(s, 1.2);
        const int column = W / (c0 + c1 + 3);
        const int row = H / (static_cast<int>(f) + 3);
        int box = static_cast<int>(std::min<double>(row, column * 0.618));
        box = std::min(box, static_cast<int>(m_maxLegendBox));
        m_legendBoxSize = box;
        const int y = area.top + static_cast<int>(box * f);
        headingFraction = static_cast<double>(box) / H * f * 0.15;
        const int entryWidth = static_cast<int>(box * 1.6181229773462784);
        const int gap = std::min(column - entryWidth, entryWidth);
        int x = area.left + W / 2 + (-(c0 + c1 + 1) * (entryWidth + gap)) / 2;
        for (int i = 0; i < c0; ++i) {
            place(x, y);
            x += entryWidth + (m_showNoDataEntry ? gap : 0);
        }
        x += entryWidth + gap;
        for (int i = 0; i < c1; ++i) {
            place(x, y);
            x += entryWidth + gap;
        }
    } else {
        // Tall: one column.
        const double f = HeadingFactor(s, 2.1);
        int rows = 3 * (static_cast<int>(f) + c0) + 4 * c1 + 7;
        if (m_showNoDataEntry) rows += c0 - 1;
        int box = static_cast<int>(static_cast<double>(H) / rows * 3.0);
        box = std::min(box, static_cast<int>(m_maxLegendBox));
        m_legendBoxSize = box;
        const int x = area.left + static_cast<int>(std::max(0.08 * W, static_cast<double>(box / 2)));
        int y = area.top + static_cast<int>(box * f);
        const int gap = box / 3;
        headingFraction = static_cast<double>(box) / H * f * 0.2;
        for (int i = 0; i < c0; ++i) {
            place(x, y);
            y += box + (m_showNoDataEntry ? gap : 0);
        }
        y += box;
        for (int i = 0; i < c1; ++i) {
            place(x, y);
            y += box + gap;
        }
    }
    // The heading line, when the legend block has one.
    if (pLegend != nullptr && pLegend->m_yFractions.GetSize() > 0) pLegend->m_yFractions[0] = headingFraction;
}

BOOL COrsyleDoc::IsAreaLargeEnough(int i) {
    const CLayoutArea *pArea = m_areas.GetAt(i);
    if (pArea == nullptr) return FALSE;
    const int width = pArea->m_rect.Width();
    const int height = pArea->m_rect.Height();
    // An empty area holds no content (and the legend's shape test divides by the
    // height).
    if (width <= 0 || height <= 0) return FALSE;
    const int m = m_minAreaSize;
    const int h = m / 2;
    if (i == DOC_AREA_LEGEND) {
        if (width / height >= 2) return width >= m && height >= h;
        return width >= h && height >= m;
    }
    return width >= m && height >= m;
}
