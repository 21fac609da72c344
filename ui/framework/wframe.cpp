/*
 * Docks and floats toolbars in the framework's frame windows and gives their saved visibility
 * back. Callers holding a plain CFrameWnd go through DockFrameToolBar or FloatFrameToolBar, which
 * find the frame's real class and call its template operation. Docking and floating both remember
 * a toolbar's position, switch its item set and record its new side around the class library's own
 * docking. The m_bRestorePending flags let the visibility come back once, at the first suitable
 * show or focus; for an in-place frame, AttachContainerFrame must first have replaced the
 * container frame.
 */
#include "ui/framework/wframe.h"

#include "ui/framework/wfloat.h"
#include "ui/framework/wtoolbar.h"
#include "ui/framework/wtoolsys.h"
#include "ui/framework/wdock.h"

// The base named here is the class library's frame, because the templates in between carry no
// runtime class of their own.
IMPLEMENT_DYNAMIC(WNorvaMDIFrameWnd, CMDIFrameWnd)
IMPLEMENT_DYNAMIC(WNorvaSDIFrameWnd, CFrameWnd)
IMPLEMENT_DYNAMIC(WNorvaOleIPFrameWnd, COleIPFrameWnd)
IMPLEMENT_DYNAMIC(WNorvaOleCntrFrameWnd, COleCntrFrameWnd)

BEGIN_MESSAGE_MAP(WNorvaMDIFrameWnd, CMDIFrameWnd)
ON_WM_WINDOWPOSCHANGED()
END_MESSAGE_MAP()
BEGIN_MESSAGE_MAP(WNorvaSDIFrameWnd, CFrameWnd)
ON_WM_WINDOWPOSCHANGED()
END_MESSAGE_MAP()
BEGIN_MESSAGE_MAP(WNorvaOleIPFrameWnd, COleIPFrameWnd)
ON_WM_SETFOCUS()
END_MESSAGE_MAP()

// What the three frame classes share -------------------------------------------------------------

template <class Base>
void WToolBarFrame<Base>::EnableDocking(DWORD dwDockStyle) {
    CFrameWnd *pFrame = this;
    pFrame->CFrameWnd::EnableDocking(dwDockStyle);
    // Set after the base call, which installs the class library's own mini frame class and would
    // overwrite this one.
    pFrame->m_pFloatingFrameClass = RUNTIME_CLASS(WFloatFrame);
}

template <class Base>
void WToolBarFrame<Base>::DockToolBar(CControlBar *pBar, UINT nDockBarId, LPCRECT lpRect) {
    CFrameWnd *pFrame = this;
    if (pBar == nullptr) return;
    if (pBar->IsKindOf(RUNTIME_CLASS(WNorvaToolBar))) {
        WNorvaToolBar *pTool = static_cast<WNorvaToolBar *>(pBar);
        // Must run before DockControlBar moves the bar, or the old position is lost.
        pTool->RememberPosition();
        // The item set switches against the side the toolbar leaves.
        BOOL bVertical = nDockBarId == AFX_IDW_DOCKBAR_LEFT || nDockBarId == AFX_IDW_DOCKBAR_RIGHT;
        pTool->SwitchItemSet(!bVertical, FALSE);
        pTool->SetDockSide(nDockBarId);
    }
    pFrame->DockControlBar(pBar, nDockBarId, lpRect);
}

template <class Base>
void WToolBarFrame<Base>::FloatToolBar(CControlBar *pBar, int x, int y, DWORD dwStyle) {
    CFrameWnd *pFrame = this;
    if (pBar == nullptr || pBar->m_hWnd == nullptr) return;
    CDockBar *pOld = pBar->m_pDockBar;
    // A bar alone in its floating frame only has that frame moved, provided the requested style
    // shares a bit of 0xF000 with the dock bar: 0x2000 against 0x2000 moves it, 0x2000 against
    // 0x1000 builds a new frame. With a second bar inside, moving the frame would drag that one
    // along.
    if (pBar->m_pDockSite != nullptr && pOld != nullptr && pOld->m_bFloating && pOld->GetDockedCount() == 1 &&
        (dwStyle & pOld->m_dwStyle & 0xF000u) != 0) {
        ::SetWindowPos(pOld->GetParent()->m_hWnd, nullptr, x, y, 0, 0, 0x15);
        return;
    }
    WNorvaToolBar *pTool = pBar->IsKindOf(RUNTIME_CLASS(WNorvaToolBar)) ? static_cast<WNorvaToolBar *>(pBar) : nullptr;
    WNorvaMiniFrameWnd *pFloat = new WNorvaMiniFrameWnd;
    // A failure throws before the bar's dock site or item set has changed.
    if (!pFloat->Create(pFrame, dwStyle | (pBar->m_dwStyle & CBRS_FLOAT_MULTI), pTool)) AfxThrowResourceException();
    if (::GetWindow(pFloat->m_hWnd, GW_OWNER) == nullptr) ::SetWindowLongPtrA(pFloat->m_hWnd, GWLP_HWNDPARENT,
                                                                             reinterpret_cast<LONG_PTR>(pBar->m_hWnd));
    // The dock site is the main frame, not pFloat; the reuse test above needs it set on the next
    // call.
    pBar->m_pDockSite = pFrame;
    if (pTool != nullptr) pTool->RememberPosition();
    pFloat->m_wndDockBar.DockControlBar(pBar, nullptr);
    if (pTool != nullptr) {
        // A floating toolbar uses the same item set as one docked at the top or bottom. As in
        // DockToolBar, the switch comes before SetDockSide.
        pTool->SwitchItemSet(TRUE, FALSE);
        pTool->SetDockSide(AFX_IDW_DOCKBAR_FLOAT);
    }
    // Sizes the frame and the bar first, since the client rectangle read next depends on it.
    pFloat->RecalcLayout();
    if (pTool != nullptr) {
        CRect rc;
        pTool->GetClientRect(&rc);
        // Items keep 2 pixels clear on each side: a 100 by 30 client area leaves (2,2)-(98,28).
        rc.DeflateRect(2, 2);
        pTool->LayoutItems(&rc, FALSE, WDOCK_FLOATING);
        pTool->PlaceItems();
    }
    ::SetWindowPos(pFloat->m_hWnd, HWND_TOP, x, y, 0, 0, 0x31);
    // A bar that is still hidden keeps its new frame hidden too; a visible one appears without
    // taking the activation.
    if (pBar->GetStyle() & WS_VISIBLE) pFloat->ShowWindow(SW_SHOWNA);
    pFloat->UpdateWindow();
    pFrame->RecalcLayout();
}

static void RestoreAtFirstShow(BOOL &bPending, const WINDOWPOS *lpWndPos, CFrameWnd *pFrame, CFrameWnd *pTest) {
    // pTest is the frame asked for toolbars, pFrame the one restored. If no toolbars exist yet the
    // flag stays set, so a later show tries again.
    if (!bPending || (lpWndPos->flags & SWP_SHOWWINDOW) == 0 || !HasFrameToolBars(pTest)) return;
    SaveOrRestoreToolBarVisibility(0, pFrame);
    bPending = FALSE;
}

/* Print preview hides the toolbars: their visibility is kept before it begins and
 * given back when it ends. */
template <class Base>
void WMainToolBarFrame<Base>::OnSetPreviewMode(BOOL bPreview, CPrintPreviewState *pState) {
    // Asked once, before the base call, so that entering and leaving use an answer the mode change
    // cannot affect.
    const BOOL bHas = HasFrameToolBars(this);
    if (bPreview && bHas) SaveOrRestoreToolBarVisibility(1, this);
    Base::OnSetPreviewMode(bPreview, pState);
    if (!bPreview && bHas) SaveOrRestoreToolBarVisibility(0, this);
}

// The template bodies are in this source file, so a frame over another Base needs its own
// instantiation here or it will not link.
template class WToolBarFrame<CMDIFrameWnd>;
template class WToolBarFrame<CFrameWnd>;
template class WToolBarFrame<COleCntrFrameWnd>;
template class WMainToolBarFrame<CMDIFrameWnd>;
template class WMainToolBarFrame<CFrameWnd>;

// Frames -------------------------------------------------------------------------------------------

void WNorvaMDIFrameWnd::OnWindowPosChanged(WINDOWPOS *lpWndPos) {
    // The default handling runs first, so the restore works on a window whose new position and
    // show state are already processed.
    Default();
    RestoreAtFirstShow(m_bRestorePending, lpWndPos, this, GetToolBarFrame());
}

void WNorvaSDIFrameWnd::OnWindowPosChanged(WINDOWPOS *lpWndPos) {
    Default();
    RestoreAtFirstShow(m_bRestorePending, lpWndPos, this, this);
}

WNorvaOleCntrFrameWnd::~WNorvaOleCntrFrameWnd() {
    // Cleared only while this wrapper is still the registered one, so a frame registered since
    // then is kept.
    if (GetToolBarFrame() == this) SetToolBarFrame(nullptr);
}

void WNorvaOleIPFrameWnd::AttachContainerFrame(CFrameWnd **ppFrame) {
    if (ppFrame == nullptr || *ppFrame == nullptr || !(*ppFrame)->IsKindOf(RUNTIME_CLASS(COleCntrFrameWnd))) return;
    COleCntrFrameWnd *pOld = static_cast<COleCntrFrameWnd *>(*ppFrame);
    WNorvaOleCntrFrameWnd *pNew = new WNorvaOleCntrFrameWnd(this);
    // On failure *ppFrame and m_pMainFrame still point to the old, living frame.
    if (!pNew->AttachContainerFrom(pOld)) {
        delete pNew;
        return;
    }
    SetToolBarFrame(pNew);
    // Redirected before pOld is deleted, or m_pMainFrame would dangle; GetContainerFrame also
    // relies on it to find the wrapper.
    if (m_pMainFrame == pOld) m_pMainFrame = pNew;
    delete pOld;
    *ppFrame = pNew;
}

WNorvaOleCntrFrameWnd *WNorvaOleIPFrameWnd::GetContainerFrame() const {
    return m_pMainFrame != nullptr && m_pMainFrame->IsKindOf(RUNTIME_CLASS(WNorvaOleCntrFrameWnd))
               ? static_cast<WNorvaOleCntrFrameWnd *>(m_pMainFrame)
               : nullptr;
}

void WNorvaOleIPFrameWnd::OnSetFocus(CWnd *pOldWnd) {
    COleIPFrameWnd::OnSetFocus(pOldWnd);
    CFrameWnd *pCntr = GetContainerFrame();
    // The flag survives focus changes until a container wrapper with toolbars exists.
    if (m_bRestorePending && pCntr != nullptr && HasFrameToolBars(pCntr)) {
        SaveOrRestoreToolBarVisibility(0, pCntr);
        m_bRestorePending = FALSE;
    }
}

// Dispatch by frame class ------------------------------------------------------------------------------

namespace {

// Runs op on the frame as its own class, tested in the order SDI, MDI, container frame.
template <class Op>
void AsFrameClass(CFrameWnd *pFrame, Op op) {
    // The operations are not virtual and the three classes share no framework base, so op needs
    // the concrete type. A frame of another class falls through without any sign to the caller.
    if (pFrame == nullptr) return;
    if (pFrame->IsKindOf(RUNTIME_CLASS(WNorvaSDIFrameWnd)))
        op(static_cast<WNorvaSDIFrameWnd *>(pFrame));
    else if (pFrame->IsKindOf(RUNTIME_CLASS(WNorvaMDIFrameWnd)))
        op(static_cast<WNorvaMDIFrameWnd *>(pFrame));
    else if (pFrame->IsKindOf(RUNTIME_CLASS(WNorvaOleCntrFrameWnd)))
        op(static_cast<WNorvaOleCntrFrameWnd *>(pFrame));
}

}  // namespace

void DockFrameToolBar(CFrameWnd *pFrame, CControlBar *pBar, UINT nDockBarId, LPCRECT lpRect) {
    AsFrameClass(pFrame, [&](auto *pOwn) { pOwn->DockToolBar(pBar, nDockBarId, lpRect); });
}

void FloatFrameToolBar(CFrameWnd *pFrame, CControlBar *pBar, int x, int y, DWORD dwStyle) {
    AsFrameClass(pFrame, [&](auto *pOwn) { pOwn->FloatToolBar(pBar, x, y, dwStyle); });
}

// SaveFrameToolBars and CloseBarsConfigArchive live with the configuration file (wbarscfg).
