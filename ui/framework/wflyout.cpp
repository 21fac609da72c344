#include "ui/framework/wflyout.h"

#include "ui/framework/wframe.h"
#include "ui/framework/wtoolsys.h"

IMPLEMENT_DYNAMIC(WFlyoutBar, WNorvaToolBar)

BEGIN_MESSAGE_MAP(WFlyoutBar, WNorvaToolBar)
ON_WM_KILLFOCUS()
ON_WM_KEYDOWN()
ON_WM_SYSKEYDOWN()
ON_WM_NCHITTEST()
ON_WM_LBUTTONDOWN()
ON_WM_CONTEXTMENU()
END_MESSAGE_MAP()

WFlyoutBar *WFlyoutBar::s_pOpen = nullptr;
WToolFlyoutItem *WFlyoutBar::s_pOwner = nullptr;
BOOL WFlyoutBar::s_bClosing = FALSE;

WFlyoutBar::WFlyoutBar() {
    m_bPressCapture = TRUE;
    m_bFlyoutBar = TRUE;
}

WFlyoutBar::~WFlyoutBar() {
    if (s_pOpen == this) s_pOpen = nullptr;
}

WNorvaToolBar *WNorvaToolBar::GetOpenFlyout() { return WFlyoutBar::s_pOpen; }
WToolItem *WNorvaToolBar::GetOpenFlyoutOwner() { return WFlyoutBar::s_pOwner; }

WFlyoutBar *WNorvaToolBar::OpenFlyout(WToolFlyoutItem *pOwner, int x, int y, int nDefinitionId, BOOL bHorizontal,
                                      int nMode, LPCSTR lpszTitle, const UINT *pButtons, int nCount) {
    CloseFlyout();
    // Beside a vertical toolbar the column count divides by the rows: no buttons, no bar.
    if (m_pFrame == nullptr || nCount < 0 || (!bHorizontal && nCount == 0)) return nullptr;
    WFlyoutBar *pBar = new WFlyoutBar;
    WFlyoutBar::s_pOpen = pBar;
    WFlyoutBar::s_pOwner = pOwner;
    // Its owner is the owner frame of the frame's list, so commands go where this bar's go.
    if (!pBar->Create(m_pFrame, -1, WTOOLBAR_STYLE_HIDDEN, WTOOLBAR_WINDOW_ID)) {
        WFlyoutBar::s_pOpen = nullptr;
        WFlyoutBar::s_pOwner = nullptr;
        delete pBar;
        return nullptr;
    }
    pBar->SetWindowText(lpszTitle != nullptr ? lpszTitle : "");

    int e = WToolButtonSize(nMode).cx;
    int c = (nCount + 7) / 8;
    if (!bHorizontal) c = (nCount + nCount / c - 1) / (nCount / c);
    pBar->m_nFloatingWidth = e * c + 12;
    pBar->m_nLayoutMode = nMode;
    pBar->SetItems(pButtons, nCount);
    pBar->EnableDocking(CBRS_ALIGN_ANY);
    pBar->m_nDefinitionId = nDefinitionId;

    CSize size = pBar->CalcLayoutSize(WDOCK_FLOATING);
    int cxScreen = ::GetSystemMetrics(SM_CXSCREEN), cyScreen = ::GetSystemMetrics(SM_CYSCREEN);
    if (bHorizontal) {
        if (x + size.cx > cxScreen) x = cxScreen - size.cx;
        if (y + size.cy > cyScreen) y -= e + size.cy;  // above the button
    } else {
        if (x + size.cx > cxScreen) x -= e + size.cx;  // on the button's other side
        if (y + size.cy > cyScreen) y = cyScreen - size.cy;
    }
    FloatFrameToolBar(m_pFrame, pBar, x, y, 0x2000u);
    CFrameWnd *pFloat = pBar->GetParentFrame();
    if (pFloat != nullptr && pFloat != m_pFrame)
        ::SetWindowPos(pFloat->m_hWnd, HWND_TOPMOST, 0, 0, 0, 0,
                       SWP_NOMOVE | SWP_NOSIZE | SWP_FRAMECHANGED | SWP_NOACTIVATE);
    pBar->ShowToolBar(TRUE, FALSE);
    return pBar;
}

void WNorvaToolBar::CloseFlyout() {
    if (WFlyoutBar::s_bClosing || WFlyoutBar::s_pOpen == nullptr) return;
    WFlyoutBar::s_bClosing = TRUE;
    WFlyoutBar *pBar = WFlyoutBar::s_pOpen;
    if (pBar->m_hWnd != nullptr) {
        CFrameWnd *pFloat = pBar->GetParentFrame();
        if (pFloat != nullptr && pFloat != pBar->m_pFrame)
            pFloat->DestroyWindow();
        else
            pBar->DestroyWindow();
    }
    WFlyoutBar::s_bClosing = FALSE;
    delete pBar;
    WFlyoutBar::s_pOpen = nullptr;
    WToolFlyoutItem *pOwner = WFlyoutBar::s_pOwner;
    WFlyoutBar::s_pOwner = nullptr;
    if (pOwner != nullptr) pOwner->SetPressed(FALSE);
}

void WFlyoutBar::PostNcDestroy() {
    // Gone with its frame rather than closed: the program's flyout state lets go of it.
    if (s_pOpen == this && !s_bClosing) {
        s_pOpen = nullptr;
        s_pOwner = nullptr;
        delete this;
        return;
    }
    WNorvaToolBar::PostNcDestroy();
}

void WFlyoutBar::OnKillFocus(CWnd *pNewWnd) {
    WNorvaToolBar::OnKillFocus(pNewWnd);
    CloseFlyout();
}

void WFlyoutBar::OnKeyDown(UINT, UINT, UINT) {
    // The frame takes the focus, which closes the flyout (and deletes us).
    CFrameWnd *pFrame = m_pFrame;
    if (pFrame != nullptr && pFrame->m_hWnd != nullptr) pFrame->SetFocus();
    CloseFlyout();
}

void WFlyoutBar::OnSysKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) { OnKeyDown(nChar, nRepCnt, nFlags); }

UINT WFlyoutBar::OnNcHitTest(CPoint) { return HTCLIENT; }

void WFlyoutBar::OnContextMenu(CWnd *, CPoint) {}

void WFlyoutBar::OnLButtonDown(UINT nFlags, CPoint point) {
    WToolItem *pItem = HitTest(point.x, point.y);
    WNorvaToolBar *pOwnerBar = s_pOwner != nullptr ? s_pOwner->m_pToolBar : nullptr;
    if (pItem != nullptr && !pItem->IsSeparator() && pOwnerBar != nullptr && pOwnerBar->m_bPressCapture &&
        pOwnerBar->m_hWnd != nullptr) {
        // Opened from inside a flyout: the press runs across both bars from there.
        CPoint pt = point;
        ::MapWindowPoints(m_hWnd, pOwnerBar->m_hWnd, &pt, 1);
        pOwnerBar->BeginButtonPress(nFlags, pt.x, pt.y);
        return;
    }
    // Empty space starts the tear-off; an item starts a tracked press here.
    WNorvaToolBar::OnLButtonDown(nFlags, point);
}

void WFlyoutBar::EndBarDrag() {
    // Everything is read before the focus moves: the focus change closes and deletes us.
    const CRect rcLast = m_feedback.m_rectLast;
    const CRect rcFloat = m_rectDragFloat;
    const int nSide = m_nDragSide;
    const DWORD dwMulti = m_dwDockStyle & CBRS_FLOAT_MULTI;
    const int nWidth = m_nFloatingWidth;
    CFrameWnd *pFrame = m_pFrame;
    CancelBarDrag();
    WNorvaToolBar *pReal = pFrame != nullptr ? FindToolBarById(m_nDefinitionId, pFrame) : nullptr;
    if (pReal == nullptr) return;
    pReal->ShowToolBar(TRUE, TRUE);
    if (nSide == WDOCK_FLOATING) {
        pReal->SetFloatingWidth(nWidth);
        FloatFrameToolBar(pFrame, pReal, rcFloat.left, rcFloat.top, 0x2000u | dwMulti);
        pFrame->SetFocus();
    } else {
        DockFrameToolBar(pFrame, pReal, WDockBarIdFromSide(nSide), &rcLast);
        pFrame->SetFocus();
        pFrame->RecalcLayout();
    }
    // Closed even when the focus was elsewhere already.
    CloseFlyout();
}
