/*
 * Draws the legend and map areas of a page into a device context that the caller supplies. The
 * legend path counts its entries, builds a temporary list of boxes, has the document lay them out
 * and then paints each at its corner. The map path lends the context to the document's engine map
 * while the selected domains are drawn. Layout results and shown flags live in the document, so
 * both depend on its current state.
 */
#include "app/layout.h"

#include <algorithm>

#include "app/orsyledoc.h"

namespace {

COLORREF ToColorRef(const RendColor &c) { return RGB(c.r, c.g, c.b); }

}  // namespace

void CLayoutArea::Draw(CDC *, COrsyleDoc *) {}

void CLayoutArea::Store(CArchive &ar) {
    if (!ar.IsStoring()) return;
    ar << static_cast<LONG>(m_rect.left) << static_cast<LONG>(m_rect.right) << static_cast<LONG>(m_rect.top)
       << static_cast<LONG>(m_rect.bottom);
}

int CLayoutLegendArea::CountEntries(const COrsyleDoc *pDoc, int *ranges, int *styles) {
    *ranges = 0;
    *styles = 0;
    if (pDoc == nullptr || !pDoc->m_areaShown[DOC_AREA_LEGEND] || !pDoc->m_thematicShown) return -1;
    // 0 differs from -1: without a corner array the counts stay filled in and the caller goes on
    // to the layout. With 5 ranges, 4 colours and 3 styles, ranges becomes 4 and the answer is 7,
    // if that many boxes exist.
    if (pDoc->m_dataTable == nullptr || pDoc->m_dataTable->GetRowCount() < 1) return -1;
    // A colour entry per legend range, as far as there are colours for them.
    int colours = std::min<int>(DOC_LEGEND_COLORS, pDoc->m_legendColorCount);
    *ranges = std::max(0, std::min<int>(pDoc->m_legendRanges, colours));
    *styles = static_cast<int>(pDoc->m_values.GetSize());
    return pDoc->m_legendBoxes != nullptr ? std::min(*ranges + *styles, int(DOC_LEGEND_BOXES)) : 0;
}

void CLayoutLegendArea::Draw(CDC *pDC, COrsyleDoc *pDoc) {
    if (pDC == nullptr || pDoc == nullptr) return;
    int ranges = 0, styles = 0;
    const int boxes = CountEntries(pDoc, &ranges, &styles);
    if (boxes < 0) return;
    CLegendEntryList list(m_rect, pDoc->m_legendBoxes, 0, 0);
    for (int i = 0; i < ranges; ++i) {
        const RendColor &c = pDoc->m_legendColors[i];
        list.Add(AreaRend(c, c, REND_STYLE_SOLID));
    }
    // Styles must follow the ranges, since entries and corners are paired by index. Black colours
    // a hatch; white fills the box for a style outside the hatches.
    for (int i = 0; i < styles; ++i)
        list.Add(AreaRend(RendColorSet(255, 255, 255), RendColorSet(0, 0, 0), pDoc->m_values[i]));

    pDoc->m_legendLaidOut = TRUE;
    pDoc->LayoutLegendEntries(m_rect, ranges, styles);
    list.m_boxCount = boxes;
    // Read after LayoutLegendEntries, so that a size set by that call is the one drawn.
    list.m_boxSize = pDoc->m_legendBoxSize;
    list.Draw(pDC);
}

void CLayoutMapArea::Draw(CDC *pDC, COrsyleDoc *pDoc) {
    if (pDC == nullptr || pDoc == nullptr) return;
    CZrMap &map = pDoc->m_engineMap;
    // With the viewport origin at 0, a left edge of 40 gives an origin of -40, so logical x 0
    // lands on device x 40.
    pDC->SetWindowOrg(-m_rect.left, -m_rect.top);
    map.m_areaRect = m_rect;
    map.m_pDC = pDC;
    pDoc->m_selection.AttachAll(map);
    pDoc->m_selection.DrawAll(map);
    if (pDoc->m_highlightPending) pDoc->HighlightFeatureAt(DOC_REAPPLY_HIGHLIGHT, m_rect.top);
    // The context belongs to the caller, so the map must not keep it beyond this drawing.
    map.m_pDC = nullptr;
    pDC->SetWindowOrg(0, 0);
}

void CLegendEntry::Draw(CDC *pDC) {
    CBrush brush;
    BOOL made = m_rend.m_style >= HS_HORIZONTAL && m_rend.m_style <= HS_DIAGCROSS
                    ? brush.CreateHatchBrush(m_rend.m_style, ToColorRef(m_rend.m_color2))
                    : brush.CreateSolidBrush(ToColorRef(m_rend.m_color1));
    if (!made) return;
    CGdiObject *pOldPen = pDC->SelectStockObject(BLACK_PEN);
    CBrush *pOldBrush = pDC->SelectObject(&brush);
    pDC->Rectangle(&m_rect);
    // The local brush is deleted on return, and GDI cannot delete one still selected.
    if (pOldBrush != nullptr) pDC->SelectObject(pOldBrush);
    if (pOldPen != nullptr) pDC->SelectObject(pOldPen);
}

CLegendEntryList::CLegendEntryList(const RECT &area, const POINT *boxes, int boxCount, int boxSize)
    : m_area(area),
      m_boxes(boxes),
      m_boxCount(boxes != nullptr && boxCount > 0 ? boxCount : 0),
      m_boxSize(boxSize),
      m_entries(0, true) {}

void CLegendEntryList::Add(const AreaRend &rend) { m_entries.Add(new CLegendEntry(rend)); }

void CLegendEntryList::Draw(CDC *pDC) {
    if (pDC == nullptr) return;
    // Opaque mode fills the gaps between hatch lines with the white background.
    pDC->SetBkMode(OPAQUE);
    pDC->SetBkColor(RGB(255, 255, 255));
    if (m_boxSize > 0) {
        // Truncated: a height of 10 gives a width of 16.
        int width = static_cast<int>(m_boxSize * LEGEND_BOX_ASPECT);
        // Entries past the laid-out corners have no place and are left out.
        for (int i = 0; i < m_entries.GetCount() && i < m_boxCount; ++i) {
            CLegendEntry *pEntry = m_entries.GetAt(i);
            if (pEntry == nullptr) continue;
            const POINT &corner = m_boxes[i];
            pEntry->m_rect.SetRect(corner.x, corner.y, corner.x + width, corner.y + m_boxSize);
            pEntry->Draw(pDC);
        }
    }
    pDC->SetBkMode(TRANSPARENT);
}
