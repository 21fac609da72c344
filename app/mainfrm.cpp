#include "app/mainfrm.h"

#include "app/appseam.h"
#include "app/orsyledoc.h"
#include "resources/resource.h"
#include "ui/framework/framework.h"

// ==== CMainFrame ===================================================================================

IMPLEMENT_DYNAMIC(CMainFrame, WNorvaMDIFrameWnd)

BEGIN_MESSAGE_MAP(CMainFrame, WNorvaMDIFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_COMMAND(ID_HELP_INDEX, CMDIFrameWnd::OnHelpIndex)
ON_COMMAND(ID_DEFAULT_HELP, CMDIFrameWnd::OnHelpIndex)
ON_COMMAND(ID_HELP_USING, CMDIFrameWnd::OnHelpUsing)
ON_COMMAND(ID_HELP, CMDIFrameWnd::OnHelp)
ON_COMMAND(ID_CONTEXT_HELP, CMDIFrameWnd::OnContextHelp)
END_MESSAGE_MAP()

namespace {

const UINT kIndicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM, ID_INDICATOR_SCRL};

// The bars a map shows in the container's frame while it is active in place.
const int kInPlaceBars[] = {33126, 33127, 33128, 0};
const int kNoBars[] = {0};

}  // namespace

CMainFrame::CMainFrame() : m_barsMade(FALSE) {}

CMainFrame::~CMainFrame() = default;

void CMainFrame::ActivateFrame(int nCmdShow) {
    if (!m_barsMade) {
        if (!m_statusBar.Create(this, WS_CHILD | WS_VISIBLE | CBRS_BOTTOM, AFX_IDW_STATUS_BAR) ||
            !m_statusBar.SetIndicators(kIndicators, sizeof kIndicators / sizeof kIndicators[0]))
            return;
        EnableDocking(CBRS_ALIGN_ANY);
        if (!CreateFrameToolBars(this, nullptr)) return;
        m_barsMade = TRUE;
    }
    WNorvaMDIFrameWnd::ActivateFrame(nCmdShow);
}

int CMainFrame::OnCreate(LPCREATESTRUCT lpcs) { return CMDIFrameWnd::OnCreate(lpcs) == -1 ? -1 : 0; }

// The class library's handling runs whether or not the frame was ever shown: the MDI
// children and the active view are let go properly either way.
void CMainFrame::OnDestroy() {
    CMDIFrameWnd::OnDestroy();
    if (!m_barsMade) return;
    DestroyFrameToolBars(this);
    m_barsMade = FALSE;
}

// ==== CInPlaceFrame ================================================================================

IMPLEMENT_DYNCREATE(CInPlaceFrame, WNorvaOleIPFrameWnd)

BEGIN_MESSAGE_MAP(CInPlaceFrame, WNorvaOleIPFrameWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
ON_WM_CLOSE()
ON_COMMAND(ID_HELP_INDEX, OnHelpFinder)
ON_COMMAND(ID_HELP, OnHelpFinderHere)
ON_COMMAND(ID_HELP_USING, CFrameWnd::OnHelpUsing)
ON_COMMAND(ID_DEFAULT_HELP, CFrameWnd::OnHelpIndex)
ON_COMMAND(ID_CONTEXT_HELP, COleIPFrameWnd::OnContextHelp)
END_MESSAGE_MAP()

CInPlaceFrame::CInPlaceFrame() : m_barsSaved(FALSE), m_layoutHeld(TRUE) {}

CInPlaceFrame::~CInPlaceFrame() = default;

int CInPlaceFrame::OnCreate(LPCREATESTRUCT lpcs) {
    if (COleIPFrameWnd::OnCreate(lpcs) == -1) return -1;
    if (!m_resizeBar.Create(this, WS_CHILD | WS_VISIBLE, AFX_IDW_RESIZE_BAR)) return -1;
    m_dropTarget.Register(this);
    return 0;
}

void CInPlaceFrame::OnDestroy() {
    // The registration names this window: it goes before the window does.
    m_dropTarget.Revoke();
    COleIPFrameWnd::OnDestroy();
    CFrameWnd *pContainer = GetContainerFrame();
    if (pContainer == nullptr) return;
    DestroyFrameToolBars(pContainer);
    // The wrapper goes with this frame; the toolbar frame must not outlive it.
    if (GetToolBarFrame() == pContainer) SetToolBarFrame(nullptr);
}

void CInPlaceFrame::OnHelpFinder() {
    if (CWinApp *pApp = AfxGetApp()) pApp->WinHelp(0, HELP_FINDER);
}

void CInPlaceFrame::OnHelpFinderHere() { WinHelp(0, HELP_FINDER); }

BOOL CInPlaceFrame::OnCreateControlBars(CFrameWnd *pWndFrame, CFrameWnd *) {
    AttachContainerFrame(&pWndFrame);
    if (pWndFrame == nullptr || GetContainerFrame() != pWndFrame) return FALSE;
    pWndFrame->CFrameWnd::EnableDocking(CBRS_ALIGN_ANY);
    if (AppSeamFails("inplacebars") || !CreateFrameToolBars(pWndFrame, this)) return FALSE;
    ShowFrameToolBars(kInPlaceBars, kNoBars, pWndFrame);
    m_layoutHeld = FALSE;
    return TRUE;
}

void CInPlaceFrame::RecalcLayout(BOOL) { LayoutInPlace(!m_layoutHeld); }

BOOL ExtentAtZoom(const RECT &rectPos, CDC *pDC, SIZE sizeNum, SIZE sizeDenom, SIZE *pExtent) {
    CSize size(rectPos.right - rectPos.left, rectPos.bottom - rectPos.top);
    // An empty rectangle (the container hides the item) or a zoom without a
    // numerator says nothing about the item's size.
    if (pDC == nullptr || size.cx <= 0 || size.cy <= 0 || sizeNum.cx <= 0 || sizeNum.cy <= 0 ||
        sizeDenom.cx <= 0 || sizeDenom.cy <= 0)
        return FALSE;
    pDC->DPtoHIMETRIC(&size);
    pExtent->cx = ::MulDiv(size.cx, sizeDenom.cx, sizeNum.cx);
    pExtent->cy = ::MulDiv(size.cy, sizeDenom.cy, sizeNum.cy);
    return pExtent->cx > 0 && pExtent->cy > 0;
}

void CInPlaceFrame::RepositionFrame(LPCRECT lpPosRect, LPCRECT lpClipRect) {
    COleServerDoc *pDoc = GetServerDoc();
    if (lpPosRect != nullptr && GetActiveView() != nullptr && pDoc != nullptr &&
        pDoc->IsKindOf(RUNTIME_CLASS(COrsyleDoc)) && !static_cast<COrsyleDoc *>(pDoc)->m_ipDeactivated) {
        COleServerItem *pItem = pDoc->GetEmbeddedItem();
        // The zoom the container showed the item at: the current rectangle against
        // the extent. An empty current rectangle shows no zoom (the class library
        // answers 1:1 for it), and the extent stays.
        CSize sizeNum, sizeDenom;
        pDoc->GetZoomFactor(&sizeNum, &sizeDenom);
        CRect rectNow;
        pDoc->GetItemPosition(&rectNow);
        if (rectNow.IsRectEmpty()) sizeNum = CSize(0, 0);
        CClientDC screen(nullptr);
        SIZE extent;
        if (pItem != nullptr && ExtentAtZoom(*lpPosRect, &screen, sizeNum, sizeDenom, &extent))
            pItem->OnSetExtent(DVASPECT_CONTENT, CSize(extent));
    }
    COleIPFrameWnd::RepositionFrame(lpPosRect, lpClipRect);
}

BOOL CInPlaceFrame::SaveToolBarsOnce() {
    CFrameWnd *pContainer = GetContainerFrame();
    if (!m_barsSaved && pContainer != nullptr) {
        SaveFrameToolBars(pContainer);
        m_barsSaved = TRUE;
    }
    return m_barsSaved;
}

BOOL SaveInPlaceToolBarsOnce(COleServerDoc *pDoc) {
    COleIPFrameWnd *pFrame = pDoc != nullptr ? pDoc->GetInPlaceFrame() : nullptr;
    if (pFrame == nullptr || !pFrame->IsKindOf(RUNTIME_CLASS(CInPlaceFrame))) return FALSE;
    return static_cast<CInPlaceFrame *>(pFrame)->SaveToolBarsOnce();
}
