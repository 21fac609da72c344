/* The rectangle tracker. */
#include <algorithm>
#include <cstdlib>

#include "classlib/clsapp.h"
#include "classlib/clsdoc.h"
#include "classlib/clsgdi.h"

// Draws a selection rectangle with outline, hatching and grab handles, tests points against it,
// and lets the mouse move or resize it. m_rect may be inverted (right < left), so a handle number
// is either raw, naming the sides as stored, or visual, as seen on screen. HitTestHandles answers
// raw numbers, which Track hands to TrackHandle to move the matching sides; HitTest converts them
// to visual ones, from which SetCursor picks the pointer. TrackHandle runs its own message loop
// under mouse capture and restores m_rect on cancel. m_rectLast and m_sizeLast hold the drag
// outline now on screen, so it can be taken back.
CRectTracker::CRectTracker() { Construct(); }

// lpSrcRect is dereferenced unchecked, so it must point to a rectangle. The rectangle is copied as
// it stands, inverted or not.
CRectTracker::CRectTracker(LPCRECT lpSrcRect, UINT nStyle) {
    Construct();
    m_rect = *lpSrcRect;
    m_nStyle = nStyle;
}

CRectTracker::~CRectTracker() = default;

void CRectTracker::Construct() {
    m_nHandleSize = 6;
    // Derived from m_nHandleSize, so it has to follow it: 6 gives a smallest size of 12 by 12,
    // room for two handles side by side. AdjustRect enforces it.
    m_sizeMin = CSize(m_nHandleSize * 2, m_nHandleSize * 2);
    m_rectLast.SetRectEmpty();
    m_sizeLast = CSize(0, 0);
}

int CRectTracker::GetHandleSize(LPCRECT lpRect) const {
    // A null lpRect measures the tracker's own rectangle.
    CRect rect(lpRect != nullptr ? *lpRect : static_cast<const RECT &>(m_rect));
    int nSize = m_nHandleSize;
    if (!(m_nStyle & resizeOutside)) {
        // Inside handles shrink with a small rectangle so that they stay inside it.
        int nMin = std::min(std::abs(rect.Width()), std::abs(rect.Height()));
        // A rectangle 8 wide and 40 high has nMin 8, so its handles are 4 pixels instead of 6.
        // From 12 pixels up the full size stays, and the floor of 1 keeps a handle on an empty
        // rectangle.
        if (nMin / 2 < nSize) nSize = std::max(1, nMin / 2);
    }
    return nSize;
}

// Bit i stands for handle i: 0 to 3 are the corners clockwise from the top left, 4 to 7 the
// middles clockwise from the top. Draw and HitTestHandles both use this mask, so a handle that
// isn't drawn can't be grabbed either.
UINT CRectTracker::GetHandleMask() const {
    UINT mask = 0x0F;  // the corners always
    // Three handles along a side need 18 pixels, and more than 4 must be left over: a middle
    // handle shows from a length of 23 up.
    int nSize = m_nHandleSize * 3;
    if (std::abs(m_rect.Width()) - nSize > 4) mask |= 0x50;   // top and bottom middles
    if (std::abs(m_rect.Height()) - nSize > 4) mask |= 0xA0;  // right and left middles
    return mask;
}

// Takes a raw handle number, which must be 0 to 7 because it indexes the tables unchecked. The
// position is worked out on the normalized rectangle, with the side mirrored when the stored one
// is inverted.
void CRectTracker::GetHandleRect(int nHandle, CRect *pHandleRect) const {
    CRect rectN(m_rect);
    rectN.NormalizeRect();
    int nSize = GetHandleSize();
    // Inflating by one less than the handle size leaves an outside handle overlapping the
    // rectangle by one pixel: at left = 100 a 6-pixel handle covers 95 to 100.
    if (m_nStyle & resizeOutside) rectN.InflateRect(nSize - 1, nSize - 1);
    // Which side of the raw rectangle the handle sits on: -1 left/top, 0 middle, 1 right/bottom.
    static const int sx[8] = {-1, 1, 1, -1, 0, 1, 0, -1};
    static const int sy[8] = {-1, -1, 1, 1, -1, 0, 1, 0};
    int xSide = sx[nHandle], ySide = sy[nHandle];
    // Through an inverted rectangle the raw left is the visual right.
    if (m_rect.right < m_rect.left) xSide = -xSide;
    if (m_rect.bottom < m_rect.top) ySide = -ySide;
    // Where a handle of nSize starts along one axis from lo to hi.
    auto start = [nSize](int nSide, int lo, int hi) {
        if (nSide < 0) return lo;
        if (nSide > 0) return hi - nSize;
        // Centres the handle: from 0 to 50 with a size of 6 it starts at 22.
        return lo + (hi - lo - nSize) / 2;
    };
    const int x = start(xSide, rectN.left, rectN.right);
    const int y = start(ySide, rectN.top, rectN.bottom);
    pHandleRect->SetRect(x, y, x + nSize, y + nSize);
}

// Gives the whole area the tracker can occupy, normalized. With 6-pixel outside handles it reaches
// 6 pixels past the rectangle on each side: 5 for the handles and 1 for the outline. Draw takes
// that last pixel off again for the hatched border, and HitTestHandles uses the area as a first
// test.
void CRectTracker::GetTrueRect(LPRECT lpTrueRect) const {
    CRect rect(m_rect);
    rect.NormalizeRect();
    int nInflate = (m_nStyle & (resizeOutside | hatchedBorder)) ? GetHandleSize() - 1 : 0;
    rect.InflateRect(nInflate, nInflate);
    rect.InflateRect(1, 1);  // the one-pixel outline
    *lpTrueRect = rect;
}

void CRectTracker::Draw(CDC *pDC) const {
    HDC hDC = pDC->m_hDC;
    // Restored relative to this save: a metafile records the level as given, and a
    // container that saved its own state before playing would lose it to level 1.
    ::SaveDC(hDC);
    ::SetMapMode(hDC, MM_TEXT);
    ::SetViewportOrgEx(hDC, 0, 0, nullptr);
    ::SetWindowOrgEx(hDC, 0, 0, nullptr);
    // A normalized copy is drawn; m_rect keeps its orientation, which the raw handle numbers
    // depend on.
    CRect rect(m_rect);
    rect.NormalizeRect();
    ::SetBkMode(hDC, TRANSPARENT);
    if (m_nStyle & (dottedLine | solidLine)) {
        HPEN hPen = ::CreatePen((m_nStyle & dottedLine) ? PS_DOT : PS_SOLID, 0, RGB(0, 0, 0));
        // The old pen and brush are kept to be selected back, since a pen still selected into a
        // context can't be deleted.
        HGDIOBJ hOldPen = ::SelectObject(hDC, hPen);
        HGDIOBJ hOldBrush = ::SelectObject(hDC, ::GetStockObject(NULL_BRUSH));
        ::SetROP2(hDC, R2_COPYPEN);
        CRect r(rect);
        r.InflateRect(1, 1);  // the outline lies just outside the rectangle
        ::Rectangle(hDC, r.left, r.top, r.right, r.bottom);
        ::SelectObject(hDC, hOldBrush);
        ::SelectObject(hDC, hOldPen);
        ::DeleteObject(hPen);
    }
    if (m_nStyle & (hatchInside | hatchedBorder)) {
        HBRUSH hHatch = ::CreateHatchBrush(HS_BDIAGONAL, RGB(0, 0, 0));
        ::SetBkMode(hDC, TRANSPARENT);
        if (m_nStyle & hatchInside) ::FillRect(hDC, &rect, hHatch);
        // The border is a ring: the outer region less the rectangle itself, so the content inside
        // isn't hatched.
        if (m_nStyle & hatchedBorder) {
            CRect rectTrue;
            GetTrueRect(&rectTrue);
            rectTrue.DeflateRect(1, 1);
            HRGN hOuter = ::CreateRectRgnIndirect(&rectTrue);
            HRGN hInner = ::CreateRectRgnIndirect(&rect);
            ::CombineRgn(hOuter, hOuter, hInner, RGN_DIFF);
            ::FillRgn(hDC, hOuter, hHatch);
            ::DeleteObject(hInner);
            ::DeleteObject(hOuter);
        }
        ::DeleteObject(hHatch);
    }
    if (m_nStyle & (resizeInside | resizeOutside)) {
        UINT mask = GetHandleMask();
        HBRUSH hbr = static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
        for (int i = 0; i < 8; ++i) {
            if (!(mask & (1u << i))) continue;
            CRect rectHandle;
            GetHandleRect(i, &rectHandle);
            ::FillRect(hDC, &rectHandle, hbr);
        }
    }
    ::RestoreDC(hDC, -1);
}

// Answers the raw handle under the point, hitMiddle, or hitNothing. The point must be in the same
// coordinates as m_rect.
int CRectTracker::HitTestHandles(CPoint point) const {
    CRect rectTrue;
    GetTrueRect(&rectTrue);
    if (!rectTrue.PtInRect(point)) return hitNothing;
    // Handles are tested before the middle, because inside handles lie within the rectangle and
    // would otherwise be reported as hitMiddle.
    if (m_nStyle & (resizeInside | resizeOutside)) {
        UINT mask = GetHandleMask();
        for (int i = 0; i < 8; ++i) {
            if (!(mask & (1u << i))) continue;
            CRect rectHandle;
            GetHandleRect(i, &rectHandle);
            if (rectHandle.PtInRect(point)) return i;
        }
    }
    CRect rect(m_rect);
    rect.NormalizeRect();
    // The outline is drawn one pixel outside the rectangle, so a click on it counts as the middle
    // too.
    if (m_nStyle & (dottedLine | solidLine)) rect.InflateRect(1, 1);
    if (m_nStyle & hatchedBorder) return hitMiddle;  // the border drags the whole
    if (rect.PtInRect(point)) return hitMiddle;
    return hitNothing;
}

int CRectTracker::HitTest(CPoint point) const { return NormalizeHit(HitTestHandles(point)); }

int CRectTracker::NormalizeHit(int nHandle) const {
    // These two aren't indexes into the flip tables and mean the same in an inverted rectangle.
    if (nHandle == hitMiddle || nHandle == hitNothing) return nHandle;
    // Mirror the handle through an inverted rectangle.
    static const int flipX[8] = {1, 0, 3, 2, 4, 7, 6, 5};
    static const int flipY[8] = {3, 2, 1, 0, 6, 5, 4, 7};
    // With left and right swapped, raw handle 0 (top left) becomes 1 (top right). If top and
    // bottom are swapped as well, 1 then becomes 2, so both flips together give the opposite
    // corner.
    if (m_rect.Width() < 0) nHandle = flipX[nHandle];
    if (m_rect.Height() < 0) nHandle = flipY[nHandle];
    return nHandle;
}

// FALSE means that the pointer isn't over the tracker and no cursor was set, so the caller can go
// on with its own handling.
BOOL CRectTracker::SetCursor(CWnd *pWnd, UINT nHitTest) const {
    if (nHitTest != HTCLIENT || pWnd == nullptr) return FALSE;
    CPoint point;
    ::GetCursorPos(&point);
    pWnd->ScreenToClient(&point);
    CRect rectClient;
    pWnd->GetClientRect(&rectClient);
    if (!rectClient.PtInRect(point)) return FALSE;
    // The visual handle is needed here: the arrow has to match the corner the user sees, not the
    // side as stored.
    int nHandle = HitTest(point);
    if (nHandle < 0) return FALSE;
    LPCSTR id;
    switch (nHandle) {
        case hitTopLeft:
        case hitBottomRight:
            id = IDC_SIZENWSE;
            break;
        case hitTopRight:
        case hitBottomLeft:
            id = IDC_SIZENESW;
            break;
        case hitTop:
        case hitBottom:
            id = IDC_SIZENS;
            break;
        case hitLeft:
        case hitRight:
            id = IDC_SIZEWE;
            break;
        default:
            id = IDC_SIZEALL;
            break;
    }
    ::SetCursor(::LoadCursorA(nullptr, id));
    return TRUE;
}

// Points *ppx and *ppy at the fields of m_rect that the handle moves, or leaves them null for an
// axis it doesn't move: hitTop gives only a y pointer. *px and *py receive the current values, 0
// where there is no pointer. The pointers go into m_rect itself, so writing through them changes
// the tracker.
void CRectTracker::GetModifyPointers(int nHandle, int **ppx, int **ppy, int *px, int *py) {
    if (nHandle == hitMiddle) nHandle = hitTopLeft;  // the whole moves with its corner
    *ppx = nullptr;
    *ppy = nullptr;
    switch (nHandle) {
        case hitTopLeft:
            *ppx = reinterpret_cast<int *>(&m_rect.left);
            *ppy = reinterpret_cast<int *>(&m_rect.top);
            break;
        case hitTopRight:
            *ppx = reinterpret_cast<int *>(&m_rect.right);
            *ppy = reinterpret_cast<int *>(&m_rect.top);
            break;
        case hitBottomRight:
            *ppx = reinterpret_cast<int *>(&m_rect.right);
            *ppy = reinterpret_cast<int *>(&m_rect.bottom);
            break;
        case hitBottomLeft:
            *ppx = reinterpret_cast<int *>(&m_rect.left);
            *ppy = reinterpret_cast<int *>(&m_rect.bottom);
            break;
        case hitTop:
            *ppy = reinterpret_cast<int *>(&m_rect.top);
            break;
        case hitRight:
            *ppx = reinterpret_cast<int *>(&m_rect.right);
            break;
        case hitBottom:
            *ppy = reinterpret_cast<int *>(&m_rect.bottom);
            break;
        case hitLeft:
            *ppx = reinterpret_cast<int *>(&m_rect.left);
            break;
        default:
            break;
    }
    *px = *ppx != nullptr ? **ppx : 0;
    *py = *ppy != nullptr ? **ppy : 0;
}

void CRectTracker::AdjustRect(int nHandle, LPRECT lpRect) {
    // A move keeps the size, and with inversion allowed a side may cross its opposite, so neither
    // needs a limit.
    if (nHandle == hitMiddle || m_bAllowInvert) return;
    // Without inversion the moving sides stop at the smallest size.
    static const int sx[8] = {-1, 1, 1, -1, 0, 1, 0, -1};
    static const int sy[8] = {-1, -1, 1, 1, -1, 0, 1, 0};
    if (nHandle < 0 || nHandle > 7) return;
    // Only the dragged side gives way; the opposite one stays put. With right at 100 and left
    // dragged to 95, the width of 5 is below 12 and left goes back to 88. An edge handle has 0 on
    // the other axis, which is left alone.
    if (sx[nHandle] < 0 && lpRect->right - lpRect->left < m_sizeMin.cx)
        lpRect->left = lpRect->right - m_sizeMin.cx;
    if (sx[nHandle] > 0 && lpRect->right - lpRect->left < m_sizeMin.cx)
        lpRect->right = lpRect->left + m_sizeMin.cx;
    if (sy[nHandle] < 0 && lpRect->bottom - lpRect->top < m_sizeMin.cy)
        lpRect->top = lpRect->bottom - m_sizeMin.cy;
    if (sy[nHandle] > 0 && lpRect->bottom - lpRect->top < m_sizeMin.cy)
        lpRect->bottom = lpRect->top + m_sizeMin.cy;
}

// Does nothing here. TrackHandle calls it after each change with the rectangle as it was before;
// m_rect already holds the new one.
void CRectTracker::OnChangedRect(const CRect &) {}

// Draws or removes the drag outline, depending on m_bErase and m_bFinalErase, which TrackHandle
// sets beforehand. The rectangle comes in pWnd's coordinates, while the drawing goes to pWndClipTo
// when one is given, hence the conversion through the screen.
void CRectTracker::DrawTrackerRect(LPCRECT lpRect, CWnd *pWndClipTo, CDC *pDC, CWnd *pWnd) {
    CRect rect(*lpRect);
    rect.NormalizeRect();
    if (pWndClipTo != nullptr && pWnd != nullptr && pWndClipTo != pWnd) {
        pWnd->ClientToScreen(&rect);
        pWndClipTo->ScreenToClient(&rect);
    }
    CSize size(0, 0);
    if (!m_bFinalErase) {
        // A one-pixel outline for a rectangle too thin to show a band.
        size.cx = size.cy = 1;
    }
    // A zero m_sizeLast means that no outline is on screen, so there is nothing to take back.
    BOOL bHaveLast = m_sizeLast.cx != 0 || m_sizeLast.cy != 0;
    // The last erase passes a zero thickness for the new outline, so the old one goes and none
    // replaces it. Clearing the record keeps a second call from drawing it back.
    if (m_bErase && m_bFinalErase) {
        if (bHaveLast) pDC->DrawDragRect(&m_rectLast, CSize(0, 0), &m_rectLast, m_sizeLast);
        m_sizeLast = CSize(0, 0);
        m_rectLast.SetRectEmpty();
        return;
    }
    // Old and new outline go into one call, and the record must follow what was really drawn, or
    // the next call would take back the wrong pixels.
    pDC->DrawDragRect(&rect, size, bHaveLast ? &m_rectLast : nullptr, m_sizeLast);
    m_rectLast = rect;
    m_sizeLast = size;
}

BOOL CRectTracker::Track(CWnd *pWnd, CPoint point, BOOL bAllowInvert, CWnd *pWndClipTo) {
    // The raw handle is used, not HitTest's, because GetModifyPointers addresses the sides as they
    // are stored.
    int nHandle = HitTestHandles(point);
    if (nHandle < 0) return FALSE;
    m_bAllowInvert = bAllowInvert;
    return TrackHandle(nHandle, pWnd, point, pWndClipTo);
}

BOOL CRectTracker::TrackRubberBand(CWnd *pWnd, CPoint point, BOOL bAllowInvert) {
    m_bAllowInvert = bAllowInvert;
    // The band starts as an empty rectangle at the press and its right and bottom sides follow the
    // pointer. Dragging up or left inverts it when bAllowInvert permits.
    m_rect.SetRect(point.x, point.y, point.x, point.y);
    // The result isn't needed: a cancelled drag puts back the empty rectangle, which the test
    // below answers with FALSE.
    TrackHandle(hitBottomRight, pWnd, point, nullptr);
    CRect rect(m_rect);
    rect.NormalizeRect();
    return !rect.IsRectEmpty();
}

// Drags until the button goes up, and returns TRUE only if the rectangle ended up different.
// Escape, the right button, WM_QUIT or a loss of capture cancel the drag. It blocks its caller
// meanwhile, and other messages are dispatched from its loop.
BOOL CRectTracker::TrackHandle(int nHandle, CWnd *pWnd, CPoint point, CWnd *pWndClipTo) {
    if (pWnd == nullptr || pWnd->m_hWnd == nullptr) return FALSE;
    if (::GetCapture() != nullptr) return FALSE;
    // Pending paints are done first; one arriving later would paint over the outline that the drag
    // still means to take back.
    pWnd->UpdateWindow();
    if (pWndClipTo != nullptr) pWndClipTo->UpdateWindow();
    CRect rectSave(m_rect);
    int *px = nullptr, *py = nullptr;
    int xDiff = 0, yDiff = 0;
    GetModifyPointers(nHandle, &px, &py, &xDiff, &yDiff);
    // The offset between the pointer and the side is kept, so the side doesn't jump to the
    // pointer. With left at 10 and a press at 13 the offset is 3; a pointer at 50 then puts left
    // at 47.
    xDiff = point.x - xDiff;
    yDiff = point.y - yDiff;

    pWnd->SetCapture();
    HWND hWndDraw = pWndClipTo != nullptr ? pWndClipTo->m_hWnd : pWnd->m_hWnd;
    // Without DCX_CLIPCHILDREN the outline also shows across child windows.
    HDC hDrawDC = ::GetDCEx(hWndDraw, nullptr, DCX_CACHE | DCX_CLIPSIBLINGS);
    CDC dcDraw;
    dcDraw.Attach(hDrawDC);
    m_sizeLast = CSize(0, 0);
    m_rectLast.SetRectEmpty();
    m_bErase = m_bFinalErase = FALSE;

    BOOL bMoved = FALSE, bCancelled = FALSE, bEnded = FALSE;
    while (!bEnded) {
        MSG msg;
        if (!::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // Nothing queued and the button up: the release went to another window (input
            // queued before the press took the capture goes to the window under the
            // pointer). Waiting for it would never end; the drag ends at the pointer.
            if (!(::GetAsyncKeyState(::GetSystemMetrics(SM_SWAPBUTTON) ? VK_RBUTTON : VK_LBUTTON) & 0x8000)) {
                POINT at;
                ::GetCursorPos(&at);
                ::ScreenToClient(pWnd->m_hWnd, &at);
                msg = MSG();
                msg.hwnd = pWnd->m_hWnd;
                msg.message = WM_LBUTTONUP;
                msg.lParam = MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
            } else {
                ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_ALLINPUT);
                continue;
            }
        } else if (msg.message == WM_QUIT) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            bCancelled = TRUE;
            break;
        }
        // The capture has been taken away, so the drag can't be followed further. The message in
        // hand is still delivered before leaving.
        if (::GetCapture() != pWnd->m_hWnd) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
            bCancelled = TRUE;
            break;
        }
        switch (msg.message) {
            case WM_LBUTTONUP:
            case WM_MOUSEMOVE: {
                CRect rectOld(m_rect);
                // The cast to short keeps the sign: left of or above the window the captured mouse
                // reports negative positions, and 0xFFFB has to read as -5.
                int x = static_cast<short>(LOWORD(msg.lParam));
                int y = static_cast<short>(HIWORD(msg.lParam));
                if (px != nullptr) *px = x - xDiff;
                if (py != nullptr) *py = y - yDiff;
                // Only the top left corner was moved through the pointers; the other two sides
                // follow at the original distance, which keeps the size and any inversion.
                if (nHandle == hitMiddle) {
                    m_rect.right = m_rect.left + rectSave.Width();
                    m_rect.bottom = m_rect.top + rectSave.Height();
                }
                AdjustRect(nHandle, &m_rect);
                m_bFinalErase = msg.message == WM_LBUTTONUP;
                // The button-up passes even without a change, so that the outline is erased and
                // OnChangedRect is told the final state.
                if (!rectOld.EqualRect(&m_rect) || m_bFinalErase) {
                    if (bMoved) {
                        m_bErase = TRUE;
                        DrawTrackerRect(&rectOld, pWndClipTo, &dcDraw, pWnd);
                    }
                    OnChangedRect(rectOld);
                    if (msg.message != WM_LBUTTONUP) bMoved = TRUE;
                }
                if (m_bFinalErase) {
                    // The break only leaves the switch; bEnded is what ends the loop.
                    bEnded = TRUE;
                    break;
                }
                // Compared again because OnChangedRect has run in between and may have altered
                // m_rect.
                if (!rectOld.EqualRect(&m_rect)) {
                    m_bErase = FALSE;
                    DrawTrackerRect(&m_rect, pWndClipTo, &dcDraw, pWnd);
                }
                break;
            }
            case WM_KEYDOWN:
                if (msg.wParam == VK_ESCAPE) {
                    bCancelled = TRUE;
                    bEnded = TRUE;
                }
                break;
            case WM_RBUTTONDOWN:
                bCancelled = TRUE;
                bEnded = TRUE;
                break;
            default:
                ::DispatchMessageA(&msg);
                break;
        }
    }
    // An outline is still on screen only if something moved; after a button-up it has already been
    // erased.
    if (bCancelled && bMoved) {
        m_bErase = m_bFinalErase = TRUE;
        DrawTrackerRect(&m_rect, pWndClipTo, &dcDraw, pWnd);
    }
    if (bCancelled) m_rect = rectSave;
    // The context came from GetDCEx and must be released, not deleted, so it is detached before
    // dcDraw is destroyed.
    dcDraw.Detach();
    ::ReleaseDC(hWndDraw, hDrawDC);
    if (::GetCapture() == pWnd->m_hWnd) ::ReleaseCapture();
    m_bErase = m_bFinalErase = FALSE;
    if (bCancelled) return FALSE;
    return !rectSave.EqualRect(&m_rect);
}
