#include "app/srvritem.h"

#include "app/orsyledoc.h"

IMPLEMENT_DYNAMIC(COrsyleSrvrItem, COleServerItem)

namespace {

// 60 mm by 50 mm in 0.01 mm.
const CSize kDefaultExtent(6000, 5000);

}  // namespace

COrsyleSrvrItem::COrsyleSrvrItem(COrsyleDoc *pContainerDoc) : COleServerItem(pContainerDoc, TRUE) {
    m_sizeExtent = kDefaultExtent;
}

COrsyleSrvrItem::~COrsyleSrvrItem() = default;

COrsyleDoc *COrsyleSrvrItem::GetDocument() const {
    return static_cast<COrsyleDoc *>(COleServerItem::GetDocument());
}

void COrsyleSrvrItem::Serialize(CArchive &ar) {
    // A link's item has nothing of its own to archive; the embedding is the document.
    if (IsLinkedItem()) return;
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc != nullptr) pDoc->Serialize(ar);
}

BOOL COrsyleSrvrItem::OnDraw(CDC *pDC, CSize &) {
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || pDC == nullptr) return TRUE;
    CSize extent;
    pDoc->DrawForServer(pDC, extent);
    // Without an extent the map drew nothing, and there is nothing to lay the
    // annotations over.
    if (extent.cx > 0 && extent.cy > 0) pDoc->DrawAnnotationsForContainer(pDC, extent);
    return TRUE;
}

BOOL COrsyleSrvrItem::OnGetExtent(DVASPECT nDrawAspect, CSize &rSize) {
    if (nDrawAspect != DVASPECT_CONTENT) return COleServerItem::OnGetExtent(nDrawAspect, rSize);
    if (m_sizeExtent.cx != 0 && m_sizeExtent.cy != 0) {
        rSize = m_sizeExtent;
        return TRUE;
    }
    // A container that cleared a side while the map is in place sees the view's size.
    COrsyleDoc *pDoc = GetDocument();
    COleIPFrameWnd *pFrame = pDoc != nullptr ? pDoc->GetInPlaceFrame() : nullptr;
    CView *pView = pFrame != nullptr ? pFrame->GetActiveView() : nullptr;
    if (pView != nullptr && pView->GetSafeHwnd() != nullptr) {
        CRect client;
        pView->GetClientRect(&client);
        CSize size = client.Size();
        CClientDC screen(nullptr);
        screen.DPtoHIMETRIC(&size);
        rSize = size;
        return TRUE;
    }
    rSize = m_sizeExtent;
    return TRUE;
}

void COrsyleSrvrItem::OnDoVerb(LONG iVerb) {
    COleServerItem::OnDoVerb(iVerb);
    COrsyleDoc *pDoc = GetDocument();
    if (pDoc == nullptr || !pDoc->m_runWizard) return;
    if (iVerb != OLEIVERB_PRIMARY && iVerb != OLEIVERB_SHOW && iVerb != OLEIVERB_OPEN) return;
    // Once per new embedding, whatever the wizard's outcome.
    pDoc->m_runWizard = FALSE;
    pDoc->RunMapWizardAndUpdate();
}
