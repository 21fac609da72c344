/*
 * Runs a toolbar drag as its own message loop and paints the candidate outline straight on the
 * desktop. DragOpen resets the state and opens the feedback, DragStartShapes computes the three
 * candidate rectangles, and DragLoop turns input into calls of the virtual DragMoveTo, DragEnd and
 * DragCancel. DragAdvance and DragSetCtrl keep m_nDragSide current, and DragFeedback picks the
 * rectangle to draw by it. DragLoop does not call DragClose, so the overrides that end a drag have
 * to, or the desktop lock and cursor clip stay.
 */
#include "ui/framework/wbardrag.h"

#include "ui/framework/wctlutil.h"
#include "ui/framework/wdock.h"
#include "ui/framework/wtoolbar.h"

// The desktop feedback -------------------------------------------------------------------------

void WDesktopFeedback::Open() {
    HWND hDesk = ::GetDesktopWindow();
    // Only one window can be locked at a time, so this fails while another lock is held; Close
    // then leaves that lock alone.
    m_bLocked = ::LockWindowUpdate(hDesk);
    m_pDC = CDC::FromHandle(::GetDCEx(hDesk, nullptr, m_bLocked ? 0x403 : 0x3));
    m_bHasLast = FALSE;
    m_rectLast.SetRectEmpty();
    m_sizeLast = CSize(0, 0);
    m_pBrushLast = nullptr;
}

void WDesktopFeedback::Draw(const CRect &rc, CSize size, CBrush *pBrush) {
    if (m_pDC == nullptr) return;
    // DrawDragRect inverts pixels, so it needs exactly the last rectangle, size and brush to take
    // the old outline away. The first draw passes no last rectangle.
    m_pDC->DrawDragRect(&rc, size, m_bHasLast ? &m_rectLast : nullptr, m_sizeLast, pBrush,
                        m_pBrushLast != nullptr ? m_pBrushLast : pBrush);
    m_bHasLast = TRUE;
    m_rectLast = rc;
    m_sizeLast = size;
    m_pBrushLast = pBrush;
}

void WDesktopFeedback::Erase() {
    if (m_pDC == nullptr || !m_bHasLast) return;
    CRect none(0, 0, 0, 0);
    // Drawing an empty rectangle leaves only the removal of the last one. Draw sets m_bHasLast
    // again, hence the reset after it.
    Draw(none, CSize(0, 0), m_pBrushLast);
    m_bHasLast = FALSE;
}

void WDesktopFeedback::Close() {
    if (m_pDC == nullptr) return;
    // The outline goes while the lock still holds: once windows repaint beneath it, inverting
    // again would leave marks.
    Erase();
    if (m_bLocked) ::LockWindowUpdate(nullptr);
    ::ReleaseDC(::GetDesktopWindow(), m_pDC->m_hDC);
    m_pDC = nullptr;
    m_bLocked = FALSE;
}

CSize WFloatingFeedbackBorder() {
    return CSize(::GetSystemMetrics(SM_CXFRAME) - 1, ::GetSystemMetrics(SM_CYFRAME) - 1);
}

void WClipCursorToWorkArea(CRect *pSaved) {
    ::GetClipCursor(pSaved);
    RECT work;
    // When the work area cannot be read, the cursor keeps the clip it had.
    if (::SystemParametersInfoA(SPI_GETWORKAREA, 0, &work, 0)) ::ClipCursor(&work);
}

void WRestoreCursorClip(const CRect &rcSaved) { ::ClipCursor(rcSaved.IsRectEmpty() ? nullptr : &rcSaved); }

CRect WFloatingOuterRect(CMiniDockFrameWnd *pTemp, BOOL bCreated, const CRect &rcClient) {
    CRect rc = rcClient;
    // A floating frame that failed to be made has deleted itself.
    if (!bCreated) return rc;
    // The qualified call takes CWnd's own calculation, not an override's, and needs the window to
    // exist still.
    pTemp->CWnd::CalcWindowRect(&rc);
    pTemp->DestroyWindow();  // deletes itself
    return rc;
}

// The toolbar drag ------------------------------------------------------------------------------

BOOL WBarDragState::DragOpen(CPoint pt, int nSide) {
    // Waiting paints come first because windows cannot redraw once Open has locked the desktop. On
    // FALSE no state has changed.
    if (!WPaintPending()) return FALSE;
    m_bBarDragActive = TRUE;
    m_bNearStart = TRUE;
    m_ptDragStart = m_ptDragCurrent = pt;
    m_bDragCtrl = FALSE;
    m_nDragSide = nSide;
    m_feedback.Open();
    return TRUE;
}

void WBarDragState::DragStartShapes(CControlBar *pBar, CSize sizeHorz, CSize sizeVert,
                                    const std::function<CRect(CPoint)> &floatingAt) {
    CWnd *pFloat = pBar->IsFloating() ? pBar->GetParentFrame() : nullptr;
    CRect w;
    if (pFloat != nullptr)
        pFloat->GetWindowRect(&w);
    else
        pBar->GetWindowRect(&w);
    m_rectDragHorz = CRect(w.TopLeft(), sizeHorz);
    m_rectDragVert = CRect(w.TopLeft(), sizeVert);
    m_rectDragFloat = pFloat != nullptr ? w : floatingAt(w.TopLeft());
}

int WBarDragState::DragDetectSide(CFrameWnd *pFrame, BOOL bOuterLine) {
    int t = ::GetSystemMetrics(SM_CXHTHUMB);
    CRect square(m_ptDragCurrent.x - t, m_ptDragCurrent.y - t, m_ptDragCurrent.x + t, m_ptDragCurrent.y + t);
    if (m_bNearStart) {
        // PtInRect leaves out the right and bottom edges. With t = 17 and a start x of 100, a
        // pointer at 117 gives 100 to 134 and is still near; at 118 the square begins at 101 and
        // the start is left for good.
        if (square.PtInRect(m_ptDragStart)) return m_nDragSide;
        m_bNearStart = FALSE;
    }
    // The order settles corners: a square meeting both the top and the left dock bar answers top.
    for (int nSide : {WDOCK_TOP, WDOCK_BOTTOM, WDOCK_LEFT, WDOCK_RIGHT}) {
        CDockBar *pDock = FindDockBar(pFrame, nSide);
        if (pDock == nullptr || pDock->m_hWnd == nullptr) continue;
        CRect rc;
        pDock->GetWindowRect(&rc);
        if (bOuterLine) {
            switch (nSide) {
                case WDOCK_TOP:
                    rc.bottom = rc.top + 1;
                    break;
                case WDOCK_BOTTOM:
                    rc.top = rc.bottom - 1;
                    break;
                case WDOCK_LEFT:
                    rc.right = rc.left + 1;
                    break;
                default:
                    rc.left = rc.right - 1;
                    break;
            }
        }
        // An empty dock bar still has its line on the frame's edge.
        if (rc.right == rc.left) ++rc.right;
        // IntersectRect finds nothing in common with an empty rectangle, so a bar of no height
        // needs one pixel to be hit.
        if (rc.bottom == rc.top) ++rc.bottom;
        rc.NormalizeRect();
        CRect common;
        if (common.IntersectRect(&rc, &square)) return nSide;
    }
    return WDOCK_FLOATING;
}

CSize WBarDragState::DragAdvance(CPoint pt) {
    CSize delta = pt - m_ptDragCurrent;
    // Stored before DragSide is asked, since DragDetectSide builds its square from this point.
    m_ptDragCurrent = pt;
    m_nDragSide = m_bDragCtrl ? WDOCK_FLOATING : DragSide();
    return delta;
}

void WBarDragState::DragFeedback(BOOL bErase) {
    if (!m_feedback.IsOpen()) return;
    if (bErase) {
        m_feedback.Erase();
        return;
    }
    CBrush *pWhite = CBrush::FromHandle(static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    switch (m_nDragSide) {
        case WDOCK_TOP:
        case WDOCK_BOTTOM:
            m_feedback.Draw(m_rectDragHorz, CSize(1, 1), pWhite);
            break;
        case WDOCK_LEFT:
        case WDOCK_RIGHT:
            m_feedback.Draw(m_rectDragVert, CSize(1, 1), pWhite);
            break;
        default: {
            CRect rc = m_rectDragFloat;
            rc.DeflateRect(1, 1);
            m_feedback.Draw(rc, WFloatingFeedbackBorder(), CDC::GetHalftoneBrush());
            break;
        }
    }
}

void WBarDragState::DragSetCtrl(BOOL bPressed) {
    bPressed = bPressed ? TRUE : FALSE;
    // A held key repeats WM_KEYDOWN; only a real change goes on to redraw.
    if (bPressed == m_bDragCtrl) return;
    m_bDragCtrl = bPressed;
    int nSide = m_bDragCtrl ? WDOCK_FLOATING : DragSide();
    if (nSide != m_nDragSide) {
        m_nDragSide = nSide;
        DragFeedback(FALSE);
    }
}

BOOL WBarDragState::DragLoop(CWnd *pWnd) {
    if (::GetCapture() != nullptr) {
        DragCancel();
        return FALSE;
    }
    pWnd->SetCapture();
    WClipCursorToWorkArea(&m_rectSavedClip);
    MSG msg;
    // Losing the capture to another window ends the loop, and the drag is then cancelled below.
    while (::GetCapture() == pWnd->m_hWnd) {
        // Zero means WM_QUIT was taken from the queue; it is posted again so that the outer
        // message loop also ends.
        if (!::GetMessageA(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        switch (msg.message) {
            case WM_KEYDOWN:
                if (msg.wParam == VK_CONTROL) DragSetCtrl(TRUE);
                if (msg.wParam == VK_ESCAPE) {
                    DragCancel();
                    return FALSE;
                }
                continue;
            case WM_KEYUP:
                if (msg.wParam == VK_CONTROL) DragSetCtrl(FALSE);
                continue;
            case WM_MOUSEMOVE: {
                // The coordinates are signed: left of the window a low word of 0xFFF6 means -10,
                // not 65526.
                POINT p = {static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
                ::ClientToScreen(msg.hwnd, &p);
                DragMoveTo(p.x, p.y);
                continue;
            }
            case WM_LBUTTONUP:
                DragEnd();
                return TRUE;
            case WM_RBUTTONDOWN:
                DragCancel();
                return FALSE;
            default:
                ::DispatchMessageA(&msg);
                break;
        }
    }
    DragCancel();
    return FALSE;
}

void WBarDragState::DragClose(CWnd *pWnd) {
    m_bBarDragActive = FALSE;
    if (!m_feedback.IsOpen()) return;
    m_feedback.Erase();
    // A capture that has meanwhile gone to another window is left there.
    if (::GetCapture() == pWnd->m_hWnd) ::ReleaseCapture();
    WRestoreCursorClip(m_rectSavedClip);
    m_feedback.Close();
}
