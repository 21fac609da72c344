#include "orsyleview.h"

#include <algorithm>

#include "orsyledoc.h"
#include "utillib.h"
#include "viewundo.h"

IMPLEMENT_DYNCREATE(COrsyleView, CView)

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
    // A loaded map gets its domains back in their order (each goes on the map with
    // its hint), then the zoom and centre it was saved with, then the map-object fill
    // and the thematic colours from its data table.
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc != nullptr && pDoc->m_domainNames.GetSize() > 0) {
        CClientDC dc(this);
        for (int i = 0; i < pDoc->m_domainNames.GetSize(); ++i) pDoc->AddDomainByName(pDoc->m_domainNames[i]);
        CZrMap &map = pDoc->m_engineMap;
        map.m_pDC = &dc;
        map.m_zoom = pDoc->m_savedZoom;
        map.m_centreX = pDoc->m_savedCentreX;
        map.m_centreY = pDoc->m_savedCentreY;
        map.m_pDC = nullptr;
        pDoc->SetModifiedFlag();
        if (pDoc->m_bgMode[DOC_BG_MAP_OBJECTS] != 0) pDoc->ApplyMapObjectFill();
        pDoc->RestoreLegendTheme();
    }
    if (pDoc != nullptr) {
        pDoc->m_domainNames.RemoveAll();
        pDoc->m_useDataTable = 1;
    }
    // Text heights that came with the map mean the legend has been given a box size
    // before. Its drawing leaves the label height at that box size times the label
    // scale; taken from the label height alone, the box would grow with every load.
    CTextBlock *pLegend = nullptr;
    if (pDoc != nullptr && pDoc->m_areas.GetCount() == 0 && pDoc->m_textBlocks.GetCount() > DOC_AREA_LEGEND &&
        pDoc->m_textBlocks.GetAt(DOC_AREA_TITLE)->m_heights.GetSize() > 0)
        pLegend = pDoc->m_textBlocks.GetAt(DOC_AREA_LEGEND);
    BuildLayout();
    if (pLegend != nullptr && pDoc->m_areas.GetCount() > 0 && pLegend->m_labelScale > 0.0) {
        const double box = pLegend->m_labelHeight / pLegend->m_labelScale + 0.5;
        if (box >= 1.0 && box < 1e9) pDoc->m_legendBoxSize = static_cast<int>(box);
    }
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

    // The size the layout is made for, as a size message would give it: a view on
    // screen has its client area. The hidden view of an embedding has no size of its
    // own: its page is the embedded item's extent in 0.1 mm, so the layout keeps the
    // proportions of the container's picture.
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
    pDoc->m_layoutWidth = w;
    pDoc->m_layoutHeight = h;
    if (pDoc->m_loadedAreaRects.GetSize() == 0) {
        pDoc->m_pageWidth = w;
        pDoc->m_pageHeight = h;
    }

    // A map laid out by hand gets its stored rectangles back in its stored page; one
    // without them (or with fewer than its areas) starts from preset 3. A map with a
    // preset is arranged by it.
    BOOL loaded = FALSE;
    if (pDoc->m_layoutPreset == 0) {
        if (pDoc->m_loadedAreaRects.GetSize() >= DOC_AREA_COUNT) {
            for (int i = 0; i < DOC_AREA_COUNT; ++i)
                pDoc->m_areas.GetAt(i)->m_rect = pDoc->m_loadedAreaRects[i];
            pDoc->m_loadedAreaRects.RemoveAll();
            // A stored page without a size keeps the view's, or nothing could be drawn.
            if (pDoc->m_pageWidth > 0 && pDoc->m_pageHeight > 0) {
                pDoc->m_layoutWidth = pDoc->m_pageWidth;
                pDoc->m_layoutHeight = pDoc->m_pageHeight;
            }
            loaded = TRUE;
        } else {
            pDoc->m_layoutPreset = 3;
        }
    }
    pDoc->ArrangeLayout(pDoc->m_layoutPreset, pDoc->m_layoutWidth, pDoc->m_layoutHeight, loaded);

    // First text heights from the area heights, one per line; the legend's labels
    // share its height among the legend ranges.
    CTextBlock *pTitle = pDoc->m_textBlocks.GetAt(DOC_AREA_TITLE);
    CTextBlock *pLegend = pDoc->m_textBlocks.GetAt(DOC_AREA_LEGEND);
    CTextBlock *pGrid = pDoc->m_textBlocks.GetAt(DOC_AREA_MAP);
    const int titleH = pDoc->m_areas.GetAt(DOC_AREA_TITLE)->m_rect.Height();
    const int legendH = pDoc->m_areas.GetAt(DOC_AREA_LEGEND)->m_rect.Height();
    const int mapH = pDoc->m_areas.GetAt(DOC_AREA_MAP)->m_rect.Height();
    if (pTitle != nullptr && pLegend != nullptr && pGrid != nullptr && pTitle->m_heights.GetSize() == 0) {
        pTitle->AppendHeights(1, 0.4 * titleH);
        pTitle->AppendHeights(pTitle->GetLineCount(), 0.3 * titleH);
        pLegend->AppendHeights(pLegend->GetLineCount(), 0.05 * legendH);
        pGrid->AppendHeights(pGrid->GetLineCount(), 0.025 * mapH);
        pLegend->m_labelHeight = legendH / (std::max(0, static_cast<int>(pDoc->m_legendRanges)) + 6.0) * 0.6;
        pGrid->m_labelHeight = 0.025 * mapH;
    }
    if (pLegend != nullptr) {
        const double box = pLegend->m_labelHeight * 1.4;
        pDoc->m_legendBoxSize =
            box >= 1.0 && box < 1e9 ? static_cast<int>(box) : (box >= 1e9 ? 1000000000 : 1);
    }
    if (GetSafeHwnd() != nullptr) Invalidate();
}

void COrsyleView::BeginPendingEdit(COrsyleDoc *pDoc, int kind) {
    if (pDoc == nullptr) return;
    delete pDoc->m_pendingEdit;
    pDoc->m_pendingEdit = CExtentSnapshot::Create(kind, pDoc, this);
    const UINT id = CExtentSnapshot::UndoTextId(kind, pDoc->m_selectedArea);
    pDoc->m_pendingEditName = pDoc->m_pendingEdit != nullptr && id != 0 ? CString(LoadStr(id)) : CString();
}

void COrsyleView::CancelPendingEdit(COrsyleDoc *pDoc) {
    if (pDoc == nullptr) return;
    delete pDoc->m_pendingEdit;
    pDoc->m_pendingEdit = nullptr;
    pDoc->m_pendingEditName.Empty();
    if (pDoc->m_undo != nullptr) pDoc->m_undo->RemoveAll();
}

BOOL COrsyleView::ApplyPendingEdit() {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || pDoc->m_pendingEdit == nullptr) return FALSE;
    if (GetSafeHwnd() != nullptr) {
        CClientDC dc(this);
        pDoc->m_pendingEdit->Apply(pDoc, this, &dc);
    } else {
        pDoc->m_pendingEdit->Apply(pDoc, this, nullptr);
    }
    return TRUE;
}
