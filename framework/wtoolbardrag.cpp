// Moving a framework toolbar: its own capture loop, a feedback rectangle on the
// desktop, and the dock side chosen from the pointer alone.
#include "wctlutil.h"
#include "wdock.h"
#include "wfloat.h"
#include "wframe.h"
#include "wtoolbar.h"
#include "wtoolsys.h"

namespace {

// The halves are whole-number divisions, so an odd size leaves its extra pixel on the right or
// bottom: a width of 101 centred on x 200 spans 150 to 251.
CRect CentredOn(const CRect &rc, CPoint pt) {
    return CRect(CPoint(pt.x - rc.Width() / 2, pt.y - rc.Height() / 2), rc.Size());
}

}  // namespace

// The drag runs to its end inside this call, through TrackBarDrag, so the result is TRUE when the
// bar was dropped and FALSE when the drag was refused or cancelled. Three candidate rectangles,
// horizontal, vertical and floating, are kept side by side, and m_nDragSide picks the one that is
// shown.
BOOL WNorvaToolBar::BeginBarDrag(int x, int y) {
    if (!WPaintPending()) return FALSE;
    m_bBarDragActive = TRUE;
    m_rectDragLast.SetRectEmpty();
    m_sizeDragLast = CSize(0, 0);
    m_bDragHalftone = FALSE;
    m_bNearStart = TRUE;
    m_ptDragStart = m_ptDragCurrent = CPoint(x, y);
    m_bDragCtrl = FALSE;
    // Near the start the toolbar keeps the side it has.
    m_nDragSide = m_nDockSide;

    BOOL bFloating = IsFloating();
    CRect w;
    CWnd *pFloat = bFloating ? GetParentFrame() : nullptr;
    if (pFloat != nullptr)
        pFloat->GetWindowRect(&w);
    else
        GetWindowRect(&w);
    m_rectDragHorz = CRect(w.TopLeft(), m_sizeHorz);
    m_rectDragVert = CRect(w.TopLeft(), m_sizeVert);
    if (pFloat != nullptr) {
        m_rectDragFloat = w;
    } else {
        m_rectDragFloat = CRect(w.TopLeft(), m_sizeFloating);
        // The outer size comes from a real floating frame, so it matches the drop.
        WNorvaMiniFrameWnd *pTemp = new WNorvaMiniFrameWnd;
        if (pTemp->Create(m_pFrame, CBRS_ALIGN_TOP, this)) {
            pTemp->CWnd::CalcWindowRect(&m_rectDragFloat);
            pTemp->DestroyWindow();  // deletes itself
        } else {
            delete pTemp;
        }
    }

    HWND hDesk = ::GetDesktopWindow();
    // Locking the desktop keeps other windows from painting under the feedback, which would leave
    // remains when it is drawn a second time to remove it. The lock can be refused, so its result
    // is kept: it selects the flags for the DC and tells CancelBarDrag whether there is a lock to
    // release.
    m_bDragLockedDesktop = ::LockWindowUpdate(hDesk);
    m_pBarDragDC = CDC::FromHandle(::GetDCEx(hDesk, nullptr, m_bDragLockedDesktop ? 0x403 : 0x3));

    m_nDragSide = DetectDockSide();
    BarDragMove(x, y);
    return TrackBarDrag();
}

// A square around the pointer is tested against the dock bars. While the square still holds the
// start point the side stays as it was; after that m_bNearStart stays FALSE, even if the pointer
// comes back. The order of the list settles ties: where the square touches both the top and the
// left bar, top wins.
int WNorvaToolBar::DetectDockSide() {
    int t = ::GetSystemMetrics(SM_CXHTHUMB);
    CRect square(m_ptDragCurrent.x - t, m_ptDragCurrent.y - t, m_ptDragCurrent.x + t, m_ptDragCurrent.y + t);
    if (m_bNearStart) {
        if (square.PtInRect(m_ptDragStart)) return m_nDragSide;
        m_bNearStart = FALSE;
    }
    for (int nSide : {WDOCK_TOP, WDOCK_BOTTOM, WDOCK_LEFT, WDOCK_RIGHT}) {
        CDockBar *pDock = FindDockBar(m_pFrame, nSide);
        if (pDock == nullptr || pDock->m_hWnd == nullptr) continue;
        CRect rc;
        pDock->GetWindowRect(&rc);
        // An empty dock bar still has its line on the frame's edge.
        if (rc.right == rc.left) ++rc.right;
        // Without the extra pixel IntersectRect would find nothing, because a rectangle without
        // area has no intersection.
        if (rc.bottom == rc.top) ++rc.bottom;
        rc.NormalizeRect();
        CRect common;
        if (common.IntersectRect(&rc, &square)) return nSide;
    }
    return WDOCK_FLOATING;
}

void WNorvaToolBar::BarDragMove(int x, int y) {
    CPoint pt(x, y);
    // The step must be taken before m_ptDragCurrent is overwritten, and DetectDockSide needs the
    // new point, so the order of these three lines matters.
    CSize delta = pt - m_ptDragCurrent;
    m_ptDragCurrent = pt;
    m_nDragSide = m_bDragCtrl ? WDOCK_FLOATING : DetectDockSide();
    // The shape that will result keeps its grab offset; the others centre on the pointer.
    switch (m_nDragSide) {
        case WDOCK_FLOATING:
            m_rectDragHorz = CentredOn(m_rectDragHorz, pt);
            m_rectDragVert = CentredOn(m_rectDragVert, pt);
            m_rectDragFloat.OffsetRect(delta);
            break;
        case WDOCK_LEFT:
        case WDOCK_RIGHT:
            m_rectDragHorz = CentredOn(m_rectDragHorz, pt);
            m_rectDragVert.OffsetRect(delta);
            m_rectDragFloat = CentredOn(m_rectDragFloat, pt);
            break;
        default:
            m_rectDragHorz.OffsetRect(delta);
            m_rectDragVert = CentredOn(m_rectDragVert, pt);
            m_rectDragFloat = CentredOn(m_rectDragFloat, pt);
            break;
    }
    DrawDragFeedback(FALSE);
}

// Drawing inverts the pixels, so one call takes off the last frame and puts on the new one. That
// works only with the rectangle, thickness and brush the last frame was drawn with. An erase
// passes a new frame of zero thickness, so just the removal is left.
void WNorvaToolBar::DrawDragFeedback(BOOL bErase) {
    if (m_pBarDragDC == nullptr) return;
    CRect rc;
    BOOL bHalftone = FALSE;
    CSize size(1, 1);
    switch (m_nDragSide) {
        case WDOCK_TOP:
        case WDOCK_BOTTOM: rc = m_rectDragHorz; break;
        case WDOCK_LEFT:
        case WDOCK_RIGHT: rc = m_rectDragVert; break;
        default:
            rc = m_rectDragFloat;
            rc.DeflateRect(1, 1);
            bHalftone = TRUE;
            size = CSize(::GetSystemMetrics(SM_CXFRAME) - 1, ::GetSystemMetrics(SM_CYFRAME) - 1);
            break;
    }
    if (bErase) size = CSize(0, 0);
    CBrush *pWhite = CBrush::FromHandle(static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    CBrush *pBrush = bHalftone ? CDC::GetHalftoneBrush() : pWhite;
    CBrush *pLastBrush = m_bDragHalftone ? CDC::GetHalftoneBrush() : pWhite;
    m_pBarDragDC->DrawDragRect(&rc, size, m_rectDragLast.IsRectEmpty() ? nullptr : &m_rectDragLast,
                               m_sizeDragLast, pBrush, pLastBrush);
    // The rectangle is kept after an erase too: EndBarDrag docks the bar at it once CancelBarDrag
    // has cleared the screen.
    m_rectDragLast = rc;
    m_sizeDragLast = size;
    m_bDragHalftone = bHalftone;
}

void WNorvaToolBar::SetDragCtrl(BOOL bPressed) {
    bPressed = bPressed ? TRUE : FALSE;
    // A held key repeats WM_KEYDOWN; this test keeps the repeats from doing anything.
    if (bPressed == m_bDragCtrl) return;
    m_bDragCtrl = bPressed;
    int nSide = m_bDragCtrl ? WDOCK_FLOATING : DetectDockSide();
    if (nSide != m_nDragSide) {
        m_nDragSide = nSide;
        DrawDragFeedback(FALSE);
    }
}

BOOL WNorvaToolBar::TrackBarDrag() {
    if (::GetCapture() != nullptr) {
        CancelBarDrag();
        return FALSE;
    }
    SetCapture();
    ::GetClipCursor(&m_rectSavedClip);
    RECT work;
    if (::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) ::ClipCursor(&work);
    MSG msg;
    // Losing the capture to another window ends the loop, and the drag is then cancelled below.
    while (::GetCapture() == m_hWnd) {
        // WM_QUIT is posted again so that the outer message loop sees it too.
        if (!::GetMessageA(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        switch (msg.message) {
            case WM_KEYDOWN:
                if (msg.wParam == VK_CONTROL) SetDragCtrl(TRUE);
                if (msg.wParam == VK_ESCAPE) {
                    CancelBarDrag();
                    return FALSE;
                }
                continue;
            case WM_KEYUP:
                if (msg.wParam == VK_CONTROL) SetDragCtrl(FALSE);
                continue;
            case WM_MOUSEMOVE: {
                // The signed casts keep coordinates left of or above the window: a low word of
                // 0xFFF6 is -10, not 65526.
                POINT p = {static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
                ::ClientToScreen(msg.hwnd, &p);
                BarDragMove(p.x, p.y);
                continue;
            }
            case WM_LBUTTONUP: EndBarDrag(); return TRUE;
            case WM_RBUTTONDOWN: CancelBarDrag(); return FALSE;
            default: ::DispatchMessageA(&msg); break;
        }
    }
    CancelBarDrag();
    return FALSE;
}

// Serves as the clean-up of a successful drop too. The frame must come off while the DC is still
// held, and the cleared DC pointer makes a second call return early.
void WNorvaToolBar::CancelBarDrag() {
    m_bBarDragActive = FALSE;
    if (m_pBarDragDC == nullptr) return;
    DrawDragFeedback(TRUE);
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    ::ClipCursor(m_rectSavedClip.IsRectEmpty() ? nullptr : &m_rectSavedClip);
    if (m_bDragLockedDesktop) ::LockWindowUpdate(nullptr);
    ::ReleaseDC(::GetDesktopWindow(), m_pBarDragDC->m_hDC);
    m_pBarDragDC = nullptr;
    m_bDragLockedDesktop = FALSE;
}

void WNorvaToolBar::EndBarDrag() {
    CancelBarDrag();
    if (m_pFrame == nullptr) return;
    if (m_nDragSide != WDOCK_FLOATING) {
        CRect rc = m_rectDragLast;
        DockFrameToolBar(m_pFrame, this, DockSideToDockBarId(m_nDragSide), &rc);
        m_pFrame->RecalcLayout();
        RecalcDockLayout(m_pFrame);
    } else if (IsFloating()) {
        if (CWnd *pFloat = GetParentFrame())
            ::SetWindowPos(pFloat->m_hWnd, HWND_TOP, m_rectDragFloat.left, m_rectDragFloat.top, 0, 0,
                           SWP_NOSIZE | SWP_NOACTIVATE);
    } else {
        FloatFrameToolBar(m_pFrame, this, m_rectDragFloat.left, m_rectDragFloat.top,
                          0x2000u | (m_dwDockStyle & CBRS_FLOAT_MULTI));
    }
    m_pFrame->SetFocus();
}
