#include "orsyleview.h"

#include <algorithm>

#include "orsyledoc.h"

IMPLEMENT_DYNCREATE(COrsyleView, CView)

namespace {

// Layout preset 1 in a page of w by h.
void PlaceByFirstPreset(COrsyleDoc *pDoc, int w, int h) {
    const int qW = w / 4, qH = h / 8;
    const RECT rects[DOC_AREA_COUNT] = {
        {0, 0, w, qH},       // title: the top strip
        {w - qW, qH, w, h},  // legend: the right quarter below it
        {0, qH, w - qW, h},  // map: the rest
    };
    for (int i = 0; i < DOC_AREA_COUNT; ++i) pDoc->m_areas.GetAt(i)->m_rect = rects[i];
    pDoc->m_areaShown[DOC_AREA_TITLE] = TRUE;
    pDoc->m_areaShown[DOC_AREA_LEGEND] = TRUE;
    pDoc->m_areaShown[DOC_AREA_MAP] = TRUE;
    pDoc->m_layoutPreset = 1;
}

}  // namespace

COrsyleView::COrsyleView() {
    COverlayRegistry &registry = AppGetOverlayRegistry();
    if (registry.GetCount() == 0) registry.Load();
}

COrsyleDoc *COrsyleView::GetDocument() const { return static_cast<COrsyleDoc *>(CView::GetDocument()); }

void COrsyleView::OnDraw(CDC *pDC) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || pDC == nullptr) return;
    int saved = pDC->SaveDC();
    pDoc->Draw(pDC);
    pDC->RestoreDC(saved);
}

void COrsyleView::OnInitialUpdate() {
    BuildLayout();
    CView::OnInitialUpdate();
}

void COrsyleView::OnActivateView(BOOL bActivate, CView *pActivateView, CView *pDeactiveView) {
    if (bActivate && pActivateView == this) BuildLayout();
    CView::OnActivateView(bActivate, pActivateView, pDeactiveView);
}

void COrsyleView::OnUpdate(CView *pSender, LPARAM lHint, CObject *pHint) {
    COrsyleDoc *pDoc = GetDocument();
    // A new domain goes on the map at once, so that the colours the document gives
    // its regions next land in overlays that are on the map. The first one brings
    // the domains selected before it (once per selection); a domain about to go is
    // taken off.
    if (pDoc != nullptr && pHint != nullptr) {
        CCatalogDomain *pDomain = COrsyleDoc::DocHintDomain(pHint);
        CSelectedDomains &selection = pDoc->m_selection;
        if (lHint == DOC_HINT_DOMAIN_ADDED) {
            if (selection.m_attached)
                pDomain->AddToMap(pDoc->m_engineMap);
            else
                selection.AttachAll(pDoc->m_engineMap);
        } else if (lHint == DOC_HINT_DOMAIN_REMOVING && selection.m_attached) {
            pDomain->RemoveFromMap(pDoc->m_engineMap);
        }
    }
    CView::OnUpdate(pSender, lHint, pHint);
}

void COrsyleView::BuildLayout() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || pDoc->m_areas.GetCount() > 0) return;
    pDoc->m_areas.Add(new CLayoutTitleArea);
    pDoc->m_areas.Add(new CLayoutLegendArea);
    pDoc->m_areas.Add(new CLayoutMapArea);
    if (pDoc->m_areas.GetCount() < DOC_AREA_COUNT) {
        pDoc->m_areas.RemoveAll();
        return;
    }

    // A view on screen lays the page out in its client area. The hidden view of an
    // embedding has no size of its own: its page is the embedded item's extent in
    // 0.1 mm, so the layout keeps the proportions of the container's picture.
    CRect client;
    if (GetSafeHwnd() != nullptr && IsWindowVisible()) GetClientRect(&client);
    int w = client.Width(), h = client.Height();
    if (w <= 0 || h <= 0) {
        COleServerItem *pItem = pDoc->GetEmbeddedItem();
        CSize extent;
        if (pItem != nullptr && pItem->OnGetExtent(DVASPECT_CONTENT, extent) && extent.cx >= 10 &&
            extent.cy >= 10) {
            w = extent.cx / 10;
            h = extent.cy / 10;
        } else {
            w = kDefaultPageWidth;
            h = kDefaultPageHeight;
        }
    }
    if (pDoc->m_layoutPreset == 0 && pDoc->m_loadedAreaRects.GetSize() >= DOC_AREA_COUNT &&
        pDoc->m_pageWidth > 0 && pDoc->m_pageHeight > 0) {
        // Laid out by hand: the stored rectangles in the stored page.
        for (int i = 0; i < DOC_AREA_COUNT; ++i) pDoc->m_areas.GetAt(i)->m_rect = pDoc->m_loadedAreaRects[i];
        pDoc->m_loadedAreaRects.RemoveAll();
        pDoc->m_layoutWidth = pDoc->m_pageWidth;
        pDoc->m_layoutHeight = pDoc->m_pageHeight;
    } else {
        PlaceByFirstPreset(pDoc, w, h);
        pDoc->m_loadedAreaRects.RemoveAll();
        pDoc->m_pageWidth = pDoc->m_layoutWidth = w;
        pDoc->m_pageHeight = pDoc->m_layoutHeight = h;
    }

    // First text heights from the area heights.
    CTextBlock *pTitle = pDoc->m_textBlocks.GetAt(DOC_AREA_TITLE);
    CTextBlock *pLegend = pDoc->m_textBlocks.GetAt(DOC_AREA_LEGEND);
    CTextBlock *pGrid = pDoc->m_textBlocks.GetAt(DOC_AREA_MAP);
    const int titleH = pDoc->m_areas.GetAt(DOC_AREA_TITLE)->m_rect.Height();
    const int legendH = pDoc->m_areas.GetAt(DOC_AREA_LEGEND)->m_rect.Height();
    const int mapH = pDoc->m_areas.GetAt(DOC_AREA_MAP)->m_rect.Height();
    if (pTitle != nullptr && pLegend != nullptr && pGrid != nullptr && pTitle->m_heights.GetSize() == 0) {
        pTitle->m_heights.Add(0.4 * titleH);
        pTitle->m_heights.Add(0.3 * titleH);
        pLegend->m_heights.Add(0.05 * legendH);
        pGrid->m_heights.Add(0.025 * mapH);
        pLegend->m_labelHeight = legendH / (pDoc->m_legendRanges + 6.0) * 0.6;
        pGrid->m_labelHeight = 0.025 * mapH;
    }
    if (pLegend != nullptr)
        pDoc->m_legendBoxSize = std::max(1, static_cast<int>(pLegend->m_labelHeight * 1.4));
    if (GetSafeHwnd() != nullptr) Invalidate();
}
