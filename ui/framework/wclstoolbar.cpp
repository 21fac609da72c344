/*
 * Moves a class library toolbar between docked and floating places, by call or by mouse drag. A
 * press off the enabled buttons runs BeginDrag, which prepares the outlines and enters the shared
 * loop of WBarDragState; that loop comes back through the DragMoveTo, DragEnd and DragCancel
 * overrides. EndDrag then ends in Dock, in Float or in a plain move of the floating frame. Dock
 * and Float both save the place being left before they change anything, and both do nothing
 * without a dock site.
 */
#include "ui/framework/wclstoolbar.h"

#include "ui/framework/wdock.h"
#include "ui/framework/wfloat.h"
#include "ui/framework/wtoolbar.h"

IMPLEMENT_DYNCREATE(WToolBar, CToolBar)

BEGIN_MESSAGE_MAP(WToolBar, CToolBar)
ON_WM_LBUTTONDOWN()
ON_WM_WINDOWPOSCHANGED()
END_MESSAGE_MAP()

BOOL WToolBar::Create(CWnd *pParentWnd, DWORD dwStyle, UINT nID) {
    if (!CToolBar::Create(pParentWnd, dwStyle, nID)) return FALSE;
    // Read from the window that now exists, so a bar created without WS_VISIBLE starts as hidden.
    m_bHidden = (GetStyle() & WS_VISIBLE) == 0;
    return TRUE;
}

// Sizes --------------------------------------------------------------------------------------------

CSize WToolBar::GetHorzSize() { return CToolBar::CalcFixedLayout(FALSE, TRUE); }
// The base class is named explicitly here: an unqualified call would reach the override below,
// which calls GetSizeFor and would come back here without end.
CSize WToolBar::GetVertSize() { return CToolBar::CalcFixedLayout(FALSE, FALSE); }
CSize WToolBar::GetSizeFor(BOOL bHorz) { return bHorz ? GetHorzSize() : GetVertSize(); }
CSize WToolBar::CalcFixedLayout(BOOL, BOOL bHorz) { return GetSizeFor(bHorz); }
void WToolBar::OnFloatResize(CRect &, BOOL) {}

// Docking and floating ---------------------------------------------------------------------------

void WToolBar::RememberPlace() {
    // Only the memory for the present state is written, so a floating bar keeps its last docked
    // place and a docked bar its last floating position.
    if (m_hWnd == nullptr) return;
    CRect rc;
    if (IsFloating()) {
        if (CWnd *pFloat = GetParentFrame()) {
            pFloat->GetWindowRect(&rc);
            m_ptRememberedFloat = rc.TopLeft();
        }
    } else if (m_pDockBar != nullptr) {
        GetWindowRect(&rc);
        // Kept relative to the dock bar, so the place still fits after the frame window has moved;
        // Dock turns it back into screen coordinates.
        m_pDockBar->ScreenToClient(&rc);
        m_nRememberedDockBarId = static_cast<UINT>(m_pDockBar->GetDlgCtrlID());
        m_rectRememberedDock = rc;
    }
}

// RememberPlace runs before the id is looked at, so id 0 on a bar that is docked now resolves to
// the dock bar it already stands on. For a floating bar it yields the one it left.
void WToolBar::Dock(UINT nDockBarId, LPCRECT lpRect) {
    CFrameWnd *pSite = m_pDockSite;
    if (pSite == nullptr) return;
    RememberPlace();
    CRect rc;
    if (nDockBarId == 0) {
        // Back where it was docked last; a bar never docked takes its first side.
        nDockBarId = m_nRememberedDockBarId;
        CControlBar *pDock = nDockBarId != 0 ? pSite->GetControlBar(nDockBarId) : nullptr;
        if (pDock != nullptr && !m_rectRememberedDock.IsRectEmpty()) {
            rc = m_rectRememberedDock;
            pDock->ClientToScreen(&rc);
            lpRect = &rc;
        }
    } else {
        m_nRememberedDockBarId = nDockBarId;
        if (lpRect != nullptr) {
            CControlBar *pDock = pSite->GetControlBar(nDockBarId);
            rc = *lpRect;
            if (pDock != nullptr) pDock->ScreenToClient(&rc);
            m_rectRememberedDock = rc;
        }
    }
    pSite->DockControlBar(this, nDockBarId, lpRect);
}

// The coordinates go by value, so the RememberPlace call inside Float cannot alter the target.
void WToolBar::FloatAgain(DWORD dwStyle) { Float(m_ptRememberedFloat.x, m_ptRememberedFloat.y, dwStyle); }

void WToolBar::Float(int x, int y, DWORD dwStyle) {
    CFrameWnd *pSite = m_pDockSite;
    if (pSite == nullptr) return;
    RememberPlace();
    // Set after RememberPlace, which for a floating bar has just stored the frame's present
    // corner; in the other order the new point would be lost.
    m_ptRememberedFloat = CPoint(x, y);
    pSite->FloatControlBar(this, CPoint(x, y), dwStyle);
}

// Mouse -------------------------------------------------------------------------------------------

void WToolBar::OnLButtonDown(UINT nFlags, CPoint point) {
    // Buttons are pressed as in any toolbar; the rest of the bar is its handle.
    int i = HitTestButton(point);
    // A disabled button falls through and serves as a handle like the empty space.
    if (i >= 0 && !(GetButtonStyle(i) & TBBS_DISABLED)) {
        CToolBar::OnLButtonDown(nFlags, point);
        return;
    }
    if (m_pDockSite == nullptr) return;
    CPoint pt = point;
    ClientToScreen(&pt);
    BeginDrag(pt.x, pt.y);
}

BOOL WToolBar::IsHidden() {
    if (m_hWnd != nullptr) m_bHidden = (GetStyle() & WS_VISIBLE) == 0;
    return m_bHidden;
}

void WToolBar::OnWindowPosChanged(WINDOWPOS *lpWndPos) {
    CToolBar::OnWindowPosChanged(lpWndPos);
    // Called for its side effect: it refreshes m_bHidden from the style after each position
    // change, and the result is not needed.
    IsHidden();
}

// The drag -------------------------------------------------------------------------------------------

BOOL WToolBar::BeginDrag(int x, int y) {
    if (!CanDrag() || m_pDockSite == nullptr) return FALSE;
    // Near the start it keeps the side it has.
    int nSide = IsFloating() || m_pDockBar == nullptr
                    ? WDOCK_FLOATING
                    : DockBarIdToDockSide(static_cast<UINT>(m_pDockBar->GetDlgCtrlID()));
    if (!DragOpen(CPoint(x, y), nSide)) return FALSE;

    // The last argument works out the floating outline. It lays the bar out at its most recently
    // used width, then creates a frame of the class the dock site floats bars in, to get from that
    // client rectangle to the outer one. If no such frame object can be made, the bare bar
    // rectangle serves.
    DragStartShapes(this, GetHorzSize(), GetVertSize(), [this](CPoint pt) {
        CRect rc(pt, CToolBar::CalcDynamicLayout(0, LM_HORZ | LM_MRUWIDTH));
        CRuntimeClass *pClass = m_pDockSite->m_pFloatingFrameClass != nullptr
                                    ? m_pDockSite->m_pFloatingFrameClass
                                    : RUNTIME_CLASS(CMiniDockFrameWnd);
        CObject *pObject = pClass->CreateObject();
        if (pObject == nullptr || !pObject->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd))) {
            delete pObject;
            return rc;
        }
        CMiniDockFrameWnd *pTemp = static_cast<CMiniDockFrameWnd *>(pObject);
        return WFloatingOuterRect(pTemp, pTemp->Create(m_pDockSite, CBRS_ALIGN_TOP), rc);
    });

    // The side must be known before DragMove, which chooses the outline by it; that first move
    // places the outline before the loop takes a message.
    m_nDragSide = DragSide();
    DragMove(x, y);
    return DragLoop(this);
}

int WToolBar::DragSide() { return DragDetectSide(m_pDockSite, TRUE); }

void WToolBar::DragMove(int x, int y) {
    CPoint pt(x, y);
    CSize delta = DragAdvance(pt);
    CDockBar *pDock = FindDockBar(m_pDockSite, m_nDragSide);
    if (pDock == nullptr) {
        m_rectDragFloat.OffsetRect(delta);
    } else {
        // The docked shape spans the whole target dock bar along its side.
        CRect d;
        pDock->GetWindowRect(&d);
        CSize h = GetHorzSize(), v = GetVertSize();
        // Only the thickness comes from the bar. With a bottom dock bar ending at 600 and a
        // horizontal height of 28, the outline runs from 572 to 600 over the dock bar's full
        // width.
        switch (m_nDragSide) {
            case WDOCK_TOP:
                m_rectDragHorz.SetRect(d.left, d.top, d.right, d.top + h.cy);
                break;
            case WDOCK_BOTTOM:
                m_rectDragHorz.SetRect(d.left, d.bottom - h.cy, d.right, d.bottom);
                break;
            case WDOCK_LEFT:
                m_rectDragVert.SetRect(d.left, d.top, d.left + v.cx, d.bottom);
                break;
            default:
                m_rectDragVert.SetRect(d.right - v.cx, d.top, d.right, d.bottom);
                break;
        }
        // Set from the pointer instead of shifted by the travel, so when the pointer leaves the
        // dock bar the offsets above continue from here.
        m_rectDragFloat = WCentredOn(m_rectDragFloat, pt);
    }
    DragFeedback(FALSE);
}

void WToolBar::CancelDrag() { DragClose(this); }

void WToolBar::EndDrag() {
    // Copied before CancelDrag closes the drag, because the docking below still needs the last
    // outline.
    const CRect rcLast = m_feedback.m_rectLast;
    CancelDrag();
    if (m_pDockSite == nullptr) return;
    if (m_nDragSide != WDOCK_FLOATING) {
        Dock(DockSideToDockBarId(m_nDragSide), &rcLast);
    } else if (IsFloating()) {
        // A bar already floating keeps its frame, which is only moved. Float is not called, so the
        // remembered position is set here.
        if (CWnd *pFloat = GetParentFrame()) {
            m_ptRememberedFloat = m_rectDragFloat.TopLeft();
            ::SetWindowPos(pFloat->m_hWnd, HWND_TOP, m_rectDragFloat.left, m_rectDragFloat.top, 0, 0,
                           SWP_NOSIZE | SWP_NOACTIVATE);
        }
    } else {
        Float(m_rectDragFloat.left, m_rectDragFloat.top, CBRS_ALIGN_TOP);
    }
}
