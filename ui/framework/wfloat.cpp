/*
 * Handles presses on two kinds of floating toolbar frame: the caption starts the bar's own drag,
 * and an edge starts a resize loop that both frames share. Hit testing folds corners into edges,
 * so a resize follows a single direction. Each TrackResize gives WFrameResize::Track a callback
 * that fits the trial rectangle to the bar, and the loop draws the result as an outline. The frame
 * window is moved after the left button is released; any other ending skips that step.
 */
#include "ui/framework/wfloat.h"

#include "ui/framework/wclstoolbar.h"
#include "ui/framework/wctlutil.h"
#include "ui/framework/wtoolbar.h"

IMPLEMENT_DYNCREATE(WNorvaMiniFrameWnd, CMiniDockFrameWnd)
IMPLEMENT_DYNCREATE(WFloatFrame, CMiniDockFrameWnd)

BEGIN_MESSAGE_MAP(WNorvaMiniFrameWnd, CMiniDockFrameWnd)
ON_WM_NCHITTEST()
ON_WM_NCLBUTTONDOWN()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_CLOSE()
END_MESSAGE_MAP()

BEGIN_MESSAGE_MAP(WFloatFrame, CMiniDockFrameWnd)
ON_WM_NCLBUTTONDOWN()
ON_WM_NCLBUTTONDBLCLK()
ON_WM_WINDOWPOSCHANGING()
ON_WM_NCHITTEST()
END_MESSAGE_MAP()

UINT WFoldCornerHit(UINT nHit, const RECT &rc, POINT pt) {
    int dl = pt.x - rc.left, dr = rc.right - pt.x, dt = pt.y - rc.top, db = rc.bottom - pt.y;
    // The nearer border wins and a tie goes to the top or bottom: 3 pixels from the left and 5
    // from the top gives HTLEFT, 4 and 4 gives HTTOP.
    switch (nHit) {
        case HTTOPLEFT:
            return dl >= dt ? HTTOP : HTLEFT;
        case HTTOPRIGHT:
            return dr < dt ? HTRIGHT : HTTOP;
        case HTBOTTOMLEFT:
            return dl < db ? HTLEFT : HTBOTTOM;
        case HTBOTTOMRIGHT:
            return dr < db ? HTRIGHT : HTBOTTOM;
        default:
            return nHit;
    }
}

// WNorvaMiniFrameWnd ---------------------------------------------------------------------------

BOOL WNorvaMiniFrameWnd::Create(CWnd *pParent, DWORD dwBarStyle, WNorvaToolBar *pToolBar) {
    // Holds off RecalcLayout while CreateEx sends its first messages, when the dock bar does not
    // exist yet.
    m_bInRecalcLayout = TRUE;
    BOOL bFlyout = pToolBar != nullptr && pToolBar->m_bFlyoutBar;
    DWORD dwStyle = bFlyout ? 0x80002B00u : 0x80CC3100u;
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
    // The cast relies on IsFrameWnd; a parent of another kind is not made the dock site.
    if (pParent != nullptr && pParent->IsFrameWnd())
        m_wndDockBar.m_pDockSite = reinterpret_cast<CFrameWnd *>(pParent);
    // Sizing goes through TrackResize from a border press, so the system menu offers no command
    // for the system's own sizing.
    if (HMENU hSys = ::GetSystemMenu(m_hWnd, FALSE)) ::DeleteMenu(hSys, SC_SIZE, MF_BYCOMMAND);
    return TRUE;
}

/* The bar of the kind a floating frame serves: its owner when that is one (the frames
 * of this framework make the toolbar the owner), else the first such bar it holds. */
static CControlBar *FloatingBarOf(const CMiniDockFrameWnd *pFrame, CRuntimeClass *pClass) {
    CWnd *pOwner = pFrame->GetOwner();
    if (pOwner != nullptr && pOwner->IsKindOf(pClass)) return static_cast<CControlBar *>(pOwner);
    const CPtrArray &bars = pFrame->m_wndDockBar.m_arrBars;
    for (INT_PTR i = 0; i < bars.GetSize(); ++i) {
        CControlBar *pBar = static_cast<CControlBar *>(bars[i]);
        // Null entries separate the rows in a dock bar's array, hence the test before IsKindOf.
        if (pBar != nullptr && pBar->IsKindOf(pClass)) return pBar;
    }
    return nullptr;
}

// Corners need no case here, as the frames' OnNcHitTest has already folded them into edges.
static BOOL IsSizingEdge(UINT nHit) {
    return nHit == HTLEFT || nHit == HTRIGHT || nHit == HTTOP || nHit == HTBOTTOM;
}

/* A press on a floating frame's border: the caption moves its bar, an edge resizes the
 * frame. FALSE leaves the press to the default handling. */
template <class Frame, class Bar>
static BOOL RoutePress(Frame *pFrame, Bar *pBar, BOOL (Bar::*pfnBeginDrag)(int, int), UINT nHit, CPoint pt) {
    if (pBar == nullptr) return FALSE;
    if (nHit == HTCAPTION) {
        (pBar->*pfnBeginDrag)(pt.x, pt.y);
        return TRUE;
    }
    if (!IsSizingEdge(nHit)) return FALSE;
    // The press counts as handled even when the resize is cancelled; otherwise the default
    // handling would start a sizing of its own right after it.
    pFrame->TrackResize(nHit, pt);
    return TRUE;
}

static UINT FoldedHitTest(CMiniDockFrameWnd *pFrame, UINT nHit, CPoint point) {
    CRect rc;
    pFrame->GetWindowRect(&rc);
    return WFoldCornerHit(nHit, rc, point);
}

WNorvaToolBar *WNorvaMiniFrameWnd::GetToolBar() const {
    return static_cast<WNorvaToolBar *>(FloatingBarOf(this, RUNTIME_CLASS(WNorvaToolBar)));
}

UINT WNorvaMiniFrameWnd::OnNcHitTest(CPoint point) {
    return FoldedHitTest(this, CMiniDockFrameWnd::OnNcHitTest(point), point);
}

void WNorvaMiniFrameWnd::OnNcLButtonDown(UINT nHitTest, CPoint point) {
    // Default goes straight to the window's default procedure, passing over the press handler of
    // CMiniDockFrameWnd.
    if (!RoutePress(this, GetToolBar(), &WNorvaToolBar::BeginBarDrag, nHitTest, point)) Default();
}

void WNorvaMiniFrameWnd::OnNcLButtonDblClk(UINT nHitTest, CPoint) {
    WNorvaToolBar *pBar = GetToolBar();
    if (pBar != nullptr && nHitTest == HTCAPTION) {
        pBar->ToggleDocking();
        return;
    }
    Default();
}

void WNorvaMiniFrameWnd::OnClose() { CMiniDockFrameWnd::OnClose(); }

BOOL WNorvaMiniFrameWnd::TrackResize(UINT nHitTest, CPoint pt) {
    WNorvaToolBar *pBar = GetToolBar();
    if (pBar == nullptr) return FALSE;
    // Carries the width from the last fit of the loop to SetFloatingWidth after it.
    m_nNewFloatingWidth = pBar->m_nFloatingWidth;
    const UINT nHit = nHitTest;
    auto fit = [&](CRect &rc) {
        // The toolbar's floating shape sits 2 pixels inside the client area.
        CRect shape = rc;
        shape.DeflateRect(2, 2);
        // An edge dragged past its opposite would turn the shape inside out, so at least one pixel
        // remains: a client rectangle from 100 to 102 deflates to 102 and 100, and right then
        // becomes 103.
        if (shape.right < shape.left + 1) shape.right = shape.left + 1;
        if (shape.bottom < shape.top + 1) shape.bottom = shape.top + 1;
        // A sideways drag settles the shape by its width, an up or down drag by its height. Both
        // measures are read back from the shape afterwards.
        if (nHit == HTLEFT || nHit == HTRIGHT)
            pBar->ShrinkWidth(&shape);
        else
            pBar->FitWidthToHeight(&shape);
        m_nNewFloatingWidth = shape.Width();
        // Gives back the 2 pixels on each side: a shape of 120 by 40 makes a client area of 124 by
        // 44.
        const int w = shape.Width() + 4, h = shape.Height() + 4;
        // The edge opposite the dragged one stays where it is.
        if (nHit == HTLEFT)
            rc.left = rc.right - w;
        else
            rc.right = rc.left + w;
        if (nHit == HTTOP)
            rc.top = rc.bottom - h;
        else
            rc.bottom = rc.top + h;
    };
    if (!m_resize.Track(this, nHitTest, pt, FALSE, fit)) return FALSE;
    pBar->SetFloatingWidth(m_nNewFloatingWidth);
    // Hidden while it moves and is laid out, so the steps between do not show; SW_SHOWNA brings it
    // back without activating it.
    ShowWindow(SW_HIDE);
    // Just the corner of the tracked rectangle is used; the size is left to RecalcLayout, which
    // works with the new floating width.
    SetWindowPos(nullptr, m_resize.m_rectDrag.left, m_resize.m_rectDrag.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    RecalcLayout();
    ShowWindow(SW_SHOWNA);
    return TRUE;
}

// The edge resize ---------------------------------------------------------------------------------

BOOL WFrameResize::Track(CFrameWnd *pFrame, UINT nHitTest, CPoint pt, BOOL bClipCursor, const Fit &fit) {
    // A quit request ends the resize before anything is set up, so there is nothing to undo.
    if (!WPaintPending()) return FALSE;
    pFrame->GetWindowRect(&m_rectDrag);
    CRect rcClient;
    pFrame->GetClientRect(&rcClient);
    pFrame->ClientToScreen(&rcClient);
    m_nHitTest = nHitTest;
    m_ptStart = pt;
    // The press lies on the border, a little off the client edge, and that distance is kept so the
    // edge does not jump to the mouse. A press at x 203 with the client's right edge at 200 keeps
    // 3, and a move to 253 puts the edge at 250.
    switch (nHitTest) {
        case HTLEFT:
            m_nEdgeOffset = pt.x - rcClient.left;
            break;
        case HTRIGHT:
            m_nEdgeOffset = pt.x - rcClient.right;
            break;
        case HTTOP:
            m_nEdgeOffset = pt.y - rcClient.top;
            break;
        default:
            m_nEdgeOffset = pt.y - rcClient.bottom;
            break;
    }
    m_feedback.Open();
    // Cleared before the first way out through Cancel, which would otherwise restore a clip
    // rectangle that was not saved in this run.
    m_bClip = FALSE;
    MoveTo(pFrame, pt, fit);
    // Another capture is already running; Cancel removes the outline and releases the capture only
    // if this frame holds it.
    if (::GetCapture() != nullptr) {
        Cancel(pFrame);
        return FALSE;
    }
    pFrame->SetCapture();
    if (bClipCursor) {
        WClipCursorToWorkArea(&m_rectSavedClip);
        m_bClip = TRUE;
    }
    BOOL bDone = FALSE;
    MSG msg;
    // Losing the capture to anything else also ends the drag, with bDone still FALSE.
    while (::GetCapture() == pFrame->m_hWnd) {
        // WM_QUIT is meant for the message loop outside this one, so it is posted again with its
        // exit code.
        if (!::GetMessageA(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        if ((msg.message == WM_KEYDOWN && msg.wParam == VK_ESCAPE) || msg.message == WM_RBUTTONDOWN) break;
        // Other keys are dropped, so that typing does not reach the focused window during the
        // drag.
        if (msg.message == WM_KEYDOWN || msg.message == WM_KEYUP || msg.message == WM_CHAR) continue;
        if (msg.message == WM_MOUSEMOVE) {
            // The casts keep the sign, since with the mouse captured a point left of or above the
            // client area is negative: 0xFFF6 must read as -10, not 65526.
            POINT p = {static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
            ::ClientToScreen(msg.hwnd, &p);
            MoveTo(pFrame, p, fit);
            continue;
        }
        if (msg.message == WM_LBUTTONUP) {
            bDone = TRUE;
            break;
        }
        ::DispatchMessageA(&msg);
    }
    Cancel(pFrame);
    return bDone;
}

// Starts from the frame's client rectangle on each move, not from the last outline, so corrections
// made by fit do not add up over the drag.
void WFrameResize::MoveTo(CFrameWnd *pFrame, CPoint pt, const Fit &fit) {
    CRect rc;
    pFrame->GetClientRect(&rc);
    pFrame->ClientToScreen(&rc);
    switch (m_nHitTest) {
        case HTLEFT:
            rc.left = pt.x - m_nEdgeOffset;
            break;
        case HTRIGHT:
            rc.right = pt.x - m_nEdgeOffset;
            break;
        case HTTOP:
            rc.top = pt.y - m_nEdgeOffset;
            break;
        default:
            rc.bottom = pt.y - m_nEdgeOffset;
            break;
    }
    // Runs before the borders are added, because fit reckons in client size while m_rectDrag holds
    // a window rectangle.
    fit(rc);
    // The frame's own borders around the client rectangle (not a frame's bar room).
    pFrame->CWnd::CalcWindowRect(&rc);
    m_rectDrag = rc;
    m_feedback.Draw(m_rectDrag, WFloatingFeedbackBorder(), CDC::GetHalftoneBrush());
}

// The common ending once the feedback is open, after a completed drag too. m_rectDrag is left
// alone, since the caller takes the new position from it.
void WFrameResize::Cancel(CFrameWnd *pFrame) {
    m_feedback.Erase();
    if (::GetCapture() == pFrame->m_hWnd) ::ReleaseCapture();
    if (m_bClip) WRestoreCursorClip(m_rectSavedClip);
    m_bClip = FALSE;
    m_feedback.Close();
}

// WFloatFrame ------------------------------------------------------------------------------------

BOOL WFloatFrame::PreCreateWindow(CREATESTRUCT &cs) {
    cs.style &= ~MFS_MOVEFRAME;  // a sizing border
    return CMiniDockFrameWnd::PreCreateWindow(cs);
}

WToolBar *WFloatFrame::GetToolBar() const {
    return static_cast<WToolBar *>(FloatingBarOf(this, RUNTIME_CLASS(WToolBar)));
}

UINT WFloatFrame::OnNcHitTest(CPoint point) {
    return FoldedHitTest(this, CMiniDockFrameWnd::OnNcHitTest(point), point);
}

void WFloatFrame::OnNcLButtonDown(UINT nHitTest, CPoint point) {
    if (!RoutePress(this, GetToolBar(), &WToolBar::BeginDrag, nHitTest, point)) Default();
}

void WFloatFrame::OnNcLButtonDblClk(UINT nHitTest, CPoint point) {
    WToolBar *pBar = GetToolBar();
    if (pBar != nullptr && nHitTest == HTCAPTION) {
        pBar->Dock(0, nullptr);
        return;
    }
    CMiniDockFrameWnd::OnNcLButtonDblClk(nHitTest, point);
}

void WFloatFrame::OnWindowPosChanging(WINDOWPOS *lpWndPos) {
    WToolBar *pBar = GetToolBar();
    // Taking the flag out before the base class sees it keeps the frame of a hidden bar from being
    // shown by a move or resize.
    if (pBar != nullptr && pBar->IsHidden()) lpWndPos->flags &= ~SWP_SHOWWINDOW;
    CMiniDockFrameWnd::OnWindowPosChanging(lpWndPos);
}

BOOL WFloatFrame::TrackResize(UINT nHitTest, CPoint pt) {
    WToolBar *pBar = GetToolBar();
    if (pBar == nullptr) return FALSE;
    // TRUE marks the trial calls during the drag; the call with FALSE comes once, after the drag
    // is completed.
    auto fit = [pBar](CRect &rc) { pBar->OnFloatResize(rc, TRUE); };
    // This frame asks for the cursor to be confined to the work area, which Cancel undoes when the
    // loop ends.
    if (!m_resize.Track(this, nHitTest, pt, TRUE, fit)) return FALSE;
    CRect rcClient;
    GetClientRect(&rcClient);
    ClientToScreen(&rcClient);
    pBar->OnFloatResize(rcClient, FALSE);
    if (CFrameWnd *pParent = pBar->GetParentFrame()) pParent->RecalcLayout();
    pBar->Invalidate();
    pBar->UpdateWindow();
    SetWindowPos(nullptr, m_resize.m_rectDrag.left, m_resize.m_rectDrag.top, 0, 0,
                 SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return TRUE;
}
