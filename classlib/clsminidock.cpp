/* CMiniDockFrameWnd: the small frame of a floating control bar. */
#include "classlib/clsframeprivate.h"

// CMiniDockFrameWnd ---------------------------------------------------------------------------------

IMPLEMENT_DYNCREATE(CMiniDockFrameWnd, CFrameWnd)

BEGIN_MESSAGE_MAP(CMiniDockFrameWnd, CFrameWnd)
ON_WM_CLOSE()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_NCHITTEST()
ON_WM_NCACTIVATE()
ON_WM_MOUSEACTIVATE()
ON_WM_SIZE()
ON_MESSAGE(WM_FLOATSTATUS, OnFloatStatus)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUIMini)
ON_MESSAGE(WM_CLS_DESTROYEMPTYFLOAT, OnDestroyIfEmpty)
END_MESSAGE_MAP()

CMiniDockFrameWnd::CMiniDockFrameWnd() : m_wndDockBar(TRUE) { m_bAutoMenuEnable = FALSE; }

CMiniDockFrameWnd::~CMiniDockFrameWnd() = default;

BOOL CMiniDockFrameWnd::PreCreateWindow(CREATESTRUCT &cs) {
    // The floating frame's own style bits become the system's.
    if ((cs.style & (MFS_THICKFRAME | MFS_4THICKFRAME)) && !(cs.style & MFS_MOVEFRAME))
        cs.style |= WS_THICKFRAME;
    // The move-only style wins. Create normally passes both MFS_MOVEFRAME and MFS_4THICKFRAME: the
    // test above then adds nothing and this removes the sizing border. With MFS_MOVEFRAME cleared,
    // the test above adds it.
    if (cs.style & MFS_MOVEFRAME) cs.style &= ~WS_THICKFRAME;
    // A tool window has a small caption and no taskbar button.
    cs.dwExStyle |= WS_EX_TOOLWINDOW;
    return CFrameWnd::PreCreateWindow(cs);
}

// Makes the floating frame first, then the dock bar inside it that holds the floating bars, and
// last trims the system menu. The frame is popped up without WS_VISIBLE, so it stays hidden until
// it is shown separately.
BOOL CMiniDockFrameWnd::Create(CWnd *pParent, DWORD dwBarStyle) {
    // Holds off RecalcLayout while the window is being created and the dock bar does not exist
    // yet.
    m_bInRecalcLayout = TRUE;
    DWORD dwStyle = WS_POPUP | WS_CAPTION | WS_SYSMENU | MFS_MOVEFRAME | MFS_4THICKFRAME | MFS_SYNCACTIVE |
                    MFS_BLOCKSYSMENU | FWS_SNAPTOBARS;
    // A bar that can change its shape gets a frame with a sizing border instead of a move-only
    // one.
    if (dwBarStyle & CBRS_SIZE_DYNAMIC) dwStyle &= ~MFS_MOVEFRAME;
    LPCSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
    // 100 by 40 is only a starting size; RecalcLayout replaces it with one that fits the bars.
    if (!CreateEx(0, lpszClass, "", dwStyle, CW_USEDEFAULT, CW_USEDEFAULT, 100, 40, GetSafeHwnd(pParent),
                  nullptr)) {
        // No member may be touched after this point, so m_bInRecalcLayout is not reset on this
        // path.
        return FALSE;  // deleted itself
    }
    m_bInRecalcLayout = FALSE;
    // Only the direction matters while floating: a bar aligned left or right gets a vertical dock
    // bar, marked CBRS_ALIGN_LEFT, and any other a horizontal one, marked CBRS_ALIGN_TOP.
    DWORD dwDockStyle =
        WS_CHILD | WS_VISIBLE |
        ((dwBarStyle & (CBRS_ALIGN_LEFT | CBRS_ALIGN_RIGHT)) ? CBRS_ALIGN_LEFT : CBRS_ALIGN_TOP);
    dwDockStyle |= dwBarStyle & CBRS_FLOAT_MULTI;
    if (!m_wndDockBar.Create(this, dwDockStyle, AFX_IDW_DOCKBAR_FLOAT)) {
        DestroyWindow();
        return FALSE;
    }
    // The dock site is where commands, hiding and docking again are sent. It is set only for a
    // real frame, which the cast relies on.
    if (pParent != nullptr && pParent->IsFrameWnd())
        m_wndDockBar.m_pDockSite = reinterpret_cast<CFrameWnd *>(pParent);
    // FALSE gives this window its own copy of the system menu, so the deletions below touch no
    // other window.
    HMENU hSysMenu = ::GetSystemMenu(m_hWnd, FALSE);
    if (hSysMenu != nullptr) {
        ::DeleteMenu(hSysMenu, SC_SIZE, MF_BYCOMMAND);
        ::DeleteMenu(hSysMenu, SC_MINIMIZE, MF_BYCOMMAND);
        ::DeleteMenu(hSysMenu, SC_MAXIMIZE, MF_BYCOMMAND);
        ::DeleteMenu(hSysMenu, SC_RESTORE, MF_BYCOMMAND);
    }
    return TRUE;
}

// Works from the inside out: the dock bar states the size its bars need, and the frame is then
// sized around it. The frame's position is left alone.
void CMiniDockFrameWnd::RecalcLayout(BOOL) {
    // Stops a layout from starting inside another one, and any layout before both windows exist.
    if (m_bInRecalcLayout || m_hWnd == nullptr || m_wndDockBar.m_hWnd == nullptr) return;
    m_bInRecalcLayout = TRUE;
    CSize size = m_wndDockBar.CalcFixedLayout(FALSE, TRUE);
    // A dock bar with nothing to show may ask for no room; at least one pixel each way is kept.
    if (size.cx <= 0) size.cx = 1;
    if (size.cy <= 0) size.cy = 1;
    ::SetWindowPos(m_wndDockBar.m_hWnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
    m_wndDockBar.LayoutRows(0, TRUE);
    // Turns the client size into a window size. For instance, a client of 120 by 30 whose
    // rectangle grows to -3, -22, 123, 33 needs a window of 126 by 55.
    CRect rect(0, 0, size.cx, size.cy);
    ::AdjustWindowRectEx(&rect, static_cast<DWORD>(GetStyle()), FALSE, GetExStyle());
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, rect.Width(), rect.Height(),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The caption names what floats in it: the title of its first bar.
    for (INT_PTR i = 0; i < m_wndDockBar.m_arrBars.GetSize(); ++i) {
        CWnd *pBar = static_cast<CWnd *>(m_wndDockBar.m_arrBars[i]);
        // The array can hold empty places, and a bar without a window has no title to give.
        if (pBar == nullptr || pBar->m_hWnd == nullptr) continue;
        char title[256] = "", caption[256] = "";
        ::GetWindowTextA(pBar->m_hWnd, title, sizeof title);
        ::GetWindowTextA(m_hWnd, caption, sizeof caption);
        // Setting an unchanged caption would only repaint it.
        if (std::strcmp(title, caption) != 0) ::SetWindowTextA(m_hWnd, title);
        break;
    }
    m_bInRecalcLayout = FALSE;
}

// No layout here: this frame's size follows from its bars, not the other way round.
void CMiniDockFrameWnd::OnSize(UINT nType, int cx, int cy) { CWnd::OnSize(nType, cx, cy); }

BOOL CMiniDockFrameWnd::OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) {
    // Commands of floating bars belong to the frame they float from.
    CFrameWnd *pSite = m_wndDockBar.m_pDockSite;
    // The site's answer is final, even when it is FALSE. The comparison with this keeps the frame
    // from calling itself without end.
    if (pSite != nullptr && pSite != this) return pSite->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
    return CFrameWnd::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

// Closing hides the bars and the frame but destroys nothing, so the bars can be shown again later.
void CMiniDockFrameWnd::OnClose() {
    CFrameWnd *pSite = m_wndDockBar.m_pDockSite;
    for (INT_PTR i = 0; i < m_wndDockBar.m_arrBars.GetSize(); ++i) {
        CControlBar *pBar = static_cast<CControlBar *>(m_wndDockBar.m_arrBars[i]);
        if (pBar == nullptr) continue;
        if (pSite != nullptr)
            pSite->ShowControlBar(pBar, FALSE, FALSE);
        else
            pBar->ShowWindow(SW_HIDE);
    }
    ShowWindow(SW_HIDE);
}

// A double click on the caption docks the floating bars again; elsewhere it gets the default
// handling.
void CMiniDockFrameWnd::OnNcLButtonDblClk(UINT nHitTest, CPoint point) {
    if (nHitTest != HTCAPTION) {
        CWnd::OnNcLButtonDblClk(nHitTest, point);
        return;
    }
    CFrameWnd *pSite = m_wndDockBar.m_pDockSite;
    if (pSite == nullptr) return;
    // Back to where each bar was docked last (a bar never docked takes its first side).
    CPtrArray bars;
    // Works on a copy, because docking a bar takes it out of m_arrBars and would shift or empty
    // places during the loop.
    for (INT_PTR i = 0; i < m_wndDockBar.m_arrBars.GetSize(); ++i)
        if (m_wndDockBar.m_arrBars[i] != nullptr) bars.Add(m_wndDockBar.m_arrBars[i]);
    for (INT_PTR i = 0; i < bars.GetSize(); ++i) {
        CControlBar *pBar = static_cast<CControlBar *>(bars[i]);
        CControlBar *pDock = pBar->m_nLastDockID != 0 ? pSite->GetControlBar(pBar->m_nLastDockID) : nullptr;
        // The old dock bar is used only if its side is still among those the bar allows, that is,
        // if the two styles share an alignment bit.
        if (pDock != nullptr && pDock->IsDockBar() &&
            (pBar->m_dwDockStyle & pDock->m_dwStyle & CBRS_ALIGN_ANY)) {
            CRect rect(pBar->m_rectLastDock);
            pDock->ClientToScreen(&rect);
            pSite->DockControlBar(pBar, static_cast<CDockBar *>(pDock), rect.IsRectNull() ? nullptr : &rect);
        } else if (pBar->m_dwDockStyle & CBRS_ALIGN_ANY) {
            // The cast picks the overload taking a dock bar id, since a plain 0 could also mean a
            // null pointer. A bar that allows no side stays floating.
            pSite->DockControlBar(pBar, static_cast<UINT>(0), nullptr);
        }
    }
    // This frame is destroyed by the posted request once it is empty.
}

UINT CMiniDockFrameWnd::OnNcHitTest(CPoint point) {
    // The system decides first; only some of its answers are changed below.
    UINT nHit = static_cast<UINT>(DefWindowProc(WM_NCHITTEST, 0, MAKELPARAM(point.x, point.y)));
    DWORD dwStyle = GetStyle();
    if (dwStyle & MFS_MOVEFRAME) {
        // Without a sizing border the border moves the frame.
        if (nHit >= HTLEFT && nHit <= HTBOTTOMRIGHT) return HTCAPTION;
    }
    // The icon then acts as part of the caption, so a click drags the frame instead of opening the
    // system menu.
    if ((dwStyle & MFS_BLOCKSYSMENU) && nHit == HTSYSMENU) return HTCAPTION;
    return nHit;
}

BOOL CMiniDockFrameWnd::OnNcActivate(BOOL bActive) {
    if (GetStyle() & MFS_SYNCACTIVE) {
        // Active along with the frame the bars belong to.
        HWND hOwner = ::GetWindow(m_hWnd, GW_OWNER);
        HWND hActive = ::GetActiveWindow();
        // Only ever turns the caption on: while the owner or this frame is the active window, a
        // request to draw it inactive is overruled.
        if (hOwner != nullptr && (hActive == hOwner || hActive == m_hWnd)) bActive = TRUE;
    }
    return static_cast<BOOL>(DefWindowProc(WM_NCACTIVATE, bActive, 0));
}

// MA_NOACTIVATE still delivers the click, so a button in a bar works. A click on the caption or
// border does activate the frame.
int CMiniDockFrameWnd::OnMouseActivate(CWnd *, UINT nHitTest, UINT) {
    // The bars act without taking the activation from the main frame.
    return nHitTest == HTCLIENT ? MA_NOACTIVATE : MA_ACTIVATE;
}

LRESULT CMiniDockFrameWnd::OnFloatStatus(WPARAM wParam, LPARAM) {
    if (GetStyle() & MFS_SYNCACTIVE) {
        // Sent straight to the default procedure, past OnNcActivate, which could turn a
        // deactivation back into an activation.
        if (wParam & (FS_ACTIVATE | FS_DEACTIVATE))
            DefWindowProc(WM_NCACTIVATE, (wParam & FS_ACTIVATE) != 0, 0);
    }
    // A frame whose bars are all hidden is not shown, since it would appear empty.
    if ((wParam & FS_SHOW) && m_wndDockBar.GetDockedVisibleCount() > 0 && !IsWindowVisible())
        ShowFloatingFrame(m_hWnd);
    if (wParam & FS_HIDE) ShowWindow(SW_HIDE);
    return TRUE;
}

LRESULT CMiniDockFrameWnd::OnIdleUpdateCmdUIMini(WPARAM wParam, LPARAM) {
    // Hidden frames skip the work of updating their buttons.
    if (IsWindowVisible()) SendMessageToDescendants(WM_IDLEUPDATECMDUI, wParam, 0, TRUE, TRUE);
    return 0;
}

LRESULT CMiniDockFrameWnd::OnDestroyIfEmpty(WPARAM, LPARAM) {
    // The count is taken when the message is handled, not when it was posted, so a bar that
    // arrived in between keeps the frame alive.
    if (m_wndDockBar.GetDockedCount() == 0) DestroyWindow();
    return 0;
}
