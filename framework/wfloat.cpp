/*
 * Implements the mini frames in which toolbars float, and the modal loop that resizes such a
 * toolbar by an edge. Corner hits are folded into the nearer edge, so a press arrives as one of
 * four edges, and OnNcLButtonDown sends it to TrackResize, or to the toolbar's own drag for the
 * caption. During tracking ResizeMove fits the outline to a shape the toolbar can take, ResizeDraw
 * paints it on the desktop, and ResizeCancel undoes the drawing, lock and capture before any
 * result is applied.
 */
#include "wfloat.h"

#include "wctlutil.h"
#include "wtoolbar.h"

IMPLEMENT_DYNCREATE(WNorvaMiniFrameWnd, CMiniDockFrameWnd)
IMPLEMENT_DYNCREATE(WFloatFrame, CMiniDockFrameWnd)

BEGIN_MESSAGE_MAP(WNorvaMiniFrameWnd, CMiniDockFrameWnd)
ON_WM_NCHITTEST()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_CLOSE()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(WFloatFrame, CMiniDockFrameWnd)
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

UINT WFoldCornerHit(UINT nHit, const RECT &rc, POINT pt) {
    // Distances to the four edges. As right and bottom are exclusive, the last column has dr = 1
    // while the first has dl = 0. In the cases below a tie goes to the top or bottom edge.
    int dl = pt.x - rc.left, dr = rc.right - pt.x, dt = pt.y - rc.top, db = rc.bottom - pt.y;
    switch (nHit) {
        case HTTOPLEFT: return dl >= dt ? HTTOP : HTLEFT;
        case HTTOPRIGHT: return dr < dt ? HTRIGHT : HTTOP;
        case HTBOTTOMLEFT: return dl < db ? HTLEFT : HTBOTTOM;
        case HTBOTTOMRIGHT: return dr < db ? HTRIGHT : HTBOTTOM;
        default: return nHit;
    }
}

// WNorvaMiniFrameWnd ---------------------------------------------------------------------------

BOOL WNorvaMiniFrameWnd::Create(CWnd *pParent, DWORD dwBarStyle, WNorvaToolBar *pToolBar) {
    // MFC's RecalcLayout does nothing while this flag is set, which keeps creation from laying out
    // a frame whose dock bar does not exist yet.
    m_bInRecalcLayout = TRUE;
    BOOL bFlyout = pToolBar != nullptr && pToolBar->m_bFlyoutBar;
    DWORD dwStyle = bFlyout ? 0x80002B00u : 0x80CC3100u;
    // With CS_SAVEBITS Windows keeps the pixels under a flyout, so closing it need not repaint the
    // windows below.
    UINT nClassStyle = bFlyout ? (CS_DBLCLKS | CS_SAVEBITS) : CS_DBLCLKS;
    LPCSTR lpszClass = AfxRegisterWndClass(nClassStyle, ::LoadCursorA(nullptr, IDC_ARROW), nullptr, nullptr);
    if (!CreateEx(0, lpszClass, "", dwStyle, CW_USEDEFAULT, CW_USEDEFAULT, 100, 40, GetSafeHwnd(pParent),
                  nullptr))
        return FALSE;
    m_bInRecalcLayout = FALSE;
    DWORD dwDock = WS_CHILD | WS_VISIBLE | ((dwBarStyle & 0x5000u) ? CBRS_ALIGN_LEFT : CBRS_ALIGN_TOP) |
                   (dwBarStyle & CBRS_FLOAT_MULTI);
    if (!m_wndDockBar.Create(this, dwDock, AFX_IDW_DOCKBAR_FLOAT)) {
        DestroyWindow();
        return FALSE;
    }
    if (pParent != nullptr && pParent->IsFrameWnd()) m_wndDockBar.m_pDockSite = reinterpret_cast<CFrameWnd *>(pParent);
    if (HMENU hSys = ::GetSystemMenu(m_hWnd, FALSE)) ::DeleteMenu(hSys, SC_SIZE, MF_BYCOMMAND);
    return TRUE;
}

WNorvaToolBar *WNorvaMiniFrameWnd::GetToolBar() const {
    for (INT_PTR i = 0; i < m_wndDockBar.m_arrBars.GetSize(); ++i) {
        // The first toolbar found is the answer. MFC marks row breaks in this array with null
        // entries, which are passed over.
        CControlBar *pBar = static_cast<CControlBar *>(m_wndDockBar.m_arrBars[i]);
        if (pBar != nullptr && pBar->IsKindOf(RUNTIME_CLASS(WNorvaToolBar))) return static_cast<WNorvaToolBar *>(pBar);
    }
    return nullptr;
}

UINT WNorvaMiniFrameWnd::OnNcHitTest(CPoint point) {
    UINT nHit = CMiniDockFrameWnd::OnNcHitTest(point);
    CRect rc;
    GetWindowRect(&rc);
    // Without the folding a press on a corner would match none of the edges that OnNcLButtonDown
    // resizes by.
    return WFoldCornerHit(nHit, rc, point);
}

void WNorvaMiniFrameWnd::OnNcLButtonDown(UINT nHitTest, CPoint point) {
    WNorvaToolBar *pBar = GetToolBar();
    if (pBar != nullptr && nHitTest == HTCAPTION) {
        // The toolbar runs the drag itself, because it may end docked in another frame; the
        // system's move loop is not entered.
        pBar->BeginBarDrag(point.x, point.y);
        return;
    }
    if (pBar != nullptr && (nHitTest == HTLEFT || nHitTest == HTRIGHT || nHitTest == HTTOP || nHitTest == HTBOTTOM)) {
        TrackResize(nHitTest, point);
        return;
    }
    Default();
}

void WNorvaMiniFrameWnd::OnNcLButtonDblClk(UINT nHitTest, CPoint point) {
    WNorvaToolBar *pBar = GetToolBar();
    if (pBar != nullptr && nHitTest == HTCAPTION) {
        // Returns before the base class, whose own handling of a caption double click would act a
        // second time.
        pBar->ToggleDocking();
        return;
    }
    CMiniDockFrameWnd::OnNcLButtonDblClk(nHitTest, point);
}

void WNorvaMiniFrameWnd::OnClose() { CMiniDockFrameWnd::OnClose(); }

// The edge resize -----------------------------------------------------------------------------------

BOOL WNorvaMiniFrameWnd::TrackResize(UINT nHitTest, CPoint pt) {
    if (!WPaintPending()) return FALSE;
    MSG msg;
    // Another window's capture means a drag is already going on.
    if (::GetCapture() != nullptr) return FALSE;
    GetWindowRect(&m_rectDrag);
    CRect rcClient;
    GetClientRect(&rcClient);
    ClientToScreen(&rcClient);
    m_nHitTest = nHitTest;
    m_ptStart = pt;
    m_rectLast.SetRectEmpty();
    switch (nHitTest) {
        // Remembers how far from the client edge the press was, so the edge does not jump to the
        // pointer. With the client's left at 100 and a press at 97 the offset is -3; moving to 87
        // puts the edge at 90.
        case HTLEFT: m_nEdgeOffset = pt.x - rcClient.left; break;
        case HTRIGHT: m_nEdgeOffset = pt.x - rcClient.right; break;
        case HTTOP: m_nEdgeOffset = pt.y - rcClient.top; break;
        default: m_nEdgeOffset = pt.y - rcClient.bottom; break;
    }
    HWND hDesk = ::GetDesktopWindow();
    // Stops other windows from painting over the outline. The lock can fail, for instance when
    // another is in force, and the handle is then left null so that ResizeCancel does not release
    // a lock it does not hold.
    BOOL bLocked = ::LockWindowUpdate(hDesk);
    m_hLockedDesktop = bLocked ? hDesk : nullptr;
    m_pDragDC = CDC::FromHandle(::GetDCEx(hDesk, nullptr, bLocked ? 0x403 : 0x3));
    // Draws the first outline and sets m_nNewFloatingWidth, so a release without any move still
    // has a width to apply.
    ResizeMove(pt);
    SetCapture();
    BOOL bDone = FALSE;
    // Losing the capture to another window ends the loop with bDone still FALSE, which counts as
    // cancelled.
    while (::GetCapture() == m_hWnd) {
        // GetMessage answers 0 for WM_QUIT; the message is posted again so that the outer loop
        // gets to see it.
        if (!::GetMessageA(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_RBUTTONDOWN) break;
        // Keys are swallowed so that typing does not reach the application during the drag.
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR) continue;
        if (msg.message == WM_MOUSEMOVE) {
            // Mouse positions are signed and relative to the window that received the message, so
            // they are converted to screen coordinates.
            POINT p = {static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
            ::ClientToScreen(msg.hwnd, &p);
            ResizeMove(p);
            continue;
        }
        if (msg.message == WM_LBUTTONUP) {
            bDone = TRUE;
            break;
        }
        ::DispatchMessageA(&msg);
    }
    // Runs for both outcomes and before the window changes, since the outline must be erased and
    // the desktop unlocked first.
    ResizeCancel();
    if (!bDone) return FALSE;
    WNorvaToolBar *pBar = GetToolBar();
    if (pBar != nullptr) pBar->SetFloatingWidth(m_nNewFloatingWidth);
    // Hidden while it moves and is laid out, so the intermediate states do not show. Just the
    // corner comes from the outline; the size follows from the new floating width.
    ShowWindow(SW_HIDE);
    SetWindowPos(nullptr, m_rectDrag.left, m_rectDrag.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RecalcLayout();
    ShowWindow(SW_SHOWNA);
    return TRUE;
}

void WNorvaMiniFrameWnd::ResizeMove(CPoint pt) {
    CRect rc;
    // Starts from the real client area each time, not from the last outline, so rounding to
    // possible shapes does not add up over a drag.
    GetClientRect(&rc);
    ClientToScreen(&rc);
    switch (m_nHitTest) {
        case HTLEFT: rc.left = pt.x - m_nEdgeOffset; break;
        case HTRIGHT: rc.right = pt.x - m_nEdgeOffset; break;
        case HTTOP: rc.top = pt.y - m_nEdgeOffset; break;
        default: rc.bottom = pt.y - m_nEdgeOffset; break;
    }
    if (WNorvaToolBar *pBar = GetToolBar()) {
        CRect fit = rc;
        // The toolbar's floating shape sits 2 pixels inside the client area.
        fit.DeflateRect(2, 2);
        // A pointer dragged past the opposite edge would turn the rectangle inside out; at least
        // one pixel is kept.
        if (fit.right < fit.left + 1) fit.right = fit.left + 1;
        if (fit.bottom < fit.top + 1) fit.bottom = fit.top + 1;
        // A side edge makes the width lead, a top or bottom edge the height; the toolbar works out
        // the other from its items.
        if (m_nHitTest == HTLEFT || m_nHitTest == HTRIGHT)
            pBar->ShrinkWidth(&fit);
        else
            pBar->FitWidthToHeight(&fit);
        m_nNewFloatingWidth = fit.right - fit.left;
        int w = fit.Width() + 4, h = fit.Height() + 4;
        // The edge opposite the dragged one stays put. If a 200 pixel wide client fits a shape of
        // 180, w is 184, and dragging the left edge gives left = right - 184.
        if (m_nHitTest == HTLEFT) rc.left = rc.right - w; else rc.right = rc.left + w;
        if (m_nHitTest == HTTOP) rc.top = rc.bottom - h; else rc.bottom = rc.top + h;
    }
    CRect rw = rc;
    ::AdjustWindowRectEx(&rw, static_cast<DWORD>(GetStyle()), FALSE, GetExStyle());
    m_rectDrag = rw;
    ResizeDraw(FALSE);
}

void WNorvaMiniFrameWnd::ResizeDraw(BOOL bErase) {
    if (m_pDragDC == nullptr) return;
    CSize size = bErase ? CSize(0, 0)
                        : CSize(::GetSystemMetrics(SM_CXFRAME) - 1, ::GetSystemMetrics(SM_CYFRAME) - 1);
    CRect rcNew = bErase ? CRect(0, 0, 0, 0) : m_rectDrag;
    CSize sizeLast(::GetSystemMetrics(SM_CXFRAME) - 1, ::GetSystemMetrics(SM_CYFRAME) - 1);
    // The halftone outline is drawn by inversion, so drawing the last rectangle again with the
    // same thickness erases it.
    m_pDragDC->DrawDragRect(&rcNew, size, m_rectLast.IsRectEmpty() ? nullptr : &m_rectLast, sizeLast,
                            CDC::GetHalftoneBrush(), CDC::GetHalftoneBrush());
    // After an erase this is empty, so a later call finds no old outline to remove.
    m_rectLast = rcNew;
}

void WNorvaMiniFrameWnd::ResizeCancel() {
    // The outline goes first, while the device context and the lock it was drawn under are still
    // held.
    ResizeDraw(TRUE);
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    if (m_hLockedDesktop != nullptr) ::LockWindowUpdate(nullptr);
    if (m_pDragDC != nullptr) ::ReleaseDC(::GetDesktopWindow(), m_pDragDC->m_hDC);
    m_pDragDC = nullptr;
    m_hLockedDesktop = nullptr;
}

// WFloatFrame ------------------------------------------------------------------------------------

BOOL WFloatFrame::PreCreateWindow(CREATESTRUCT &cs) {
    cs.style &= ~MFS_MOVEFRAME;  // a sizing border
    return CMiniDockFrameWnd::PreCreateWindow(cs);
}

UINT WFloatFrame::OnNcHitTest(CPoint point) {
    UINT nHit = CMiniDockFrameWnd::OnNcHitTest(point);
    CRect rc;
    GetWindowRect(&rc);
    return WFoldCornerHit(nHit, rc, point);
}
