// Moving a framework toolbar: its own capture loop, a feedback rectangle on the
// desktop, and the dock side chosen from the pointer alone.
#include "ui/framework/wbardrag.h"
#include "ui/framework/wdock.h"
#include "ui/framework/wfloat.h"
#include "ui/framework/wframe.h"
#include "ui/framework/wtoolbar.h"
#include "ui/framework/wtoolsys.h"

BOOL WNorvaToolBar::BeginBarDrag(int x, int y) {
    // Near the start the toolbar keeps the side it has.
    if (!DragOpen(CPoint(x, y), m_nDockSide)) return FALSE;

    DragStartShapes(this, m_sizeHorz, m_sizeVert, [this](CPoint pt) {
        // The outer size comes from a real floating frame, so it matches the drop.
        WNorvaMiniFrameWnd *pTemp = new WNorvaMiniFrameWnd;
        BOOL bMade = pTemp->Create(m_pFrame, CBRS_ALIGN_TOP, this);
        return WFloatingOuterRect(pTemp, bMade, CRect(pt, m_sizeFloating));
    });

    m_nDragSide = DetectDockSide();
    BarDragMove(x, y);
    return TrackBarDrag();
}

int WNorvaToolBar::DetectDockSide() { return DragDetectSide(m_pFrame, FALSE); }

void WNorvaToolBar::BarDragMove(int x, int y) {
    CPoint pt(x, y);
    CSize delta = DragAdvance(pt);
    // The shape that will result keeps its grab offset; the others centre on the pointer.
    switch (m_nDragSide) {
        case WDOCK_FLOATING:
            m_rectDragHorz = WCentredOn(m_rectDragHorz, pt);
            m_rectDragVert = WCentredOn(m_rectDragVert, pt);
            m_rectDragFloat.OffsetRect(delta);
            break;
        case WDOCK_LEFT:
        case WDOCK_RIGHT:
            m_rectDragHorz = WCentredOn(m_rectDragHorz, pt);
            m_rectDragVert.OffsetRect(delta);
            m_rectDragFloat = WCentredOn(m_rectDragFloat, pt);
            break;
        default:
            m_rectDragHorz.OffsetRect(delta);
            m_rectDragVert = WCentredOn(m_rectDragVert, pt);
            m_rectDragFloat = WCentredOn(m_rectDragFloat, pt);
            break;
    }
    DrawDragFeedback(FALSE);
}

void WNorvaToolBar::DrawDragFeedback(BOOL bErase) { DragFeedback(bErase); }

void WNorvaToolBar::SetDragCtrl(BOOL bPressed) { DragSetCtrl(bPressed); }

BOOL WNorvaToolBar::TrackBarDrag() { return DragLoop(this); }

void WNorvaToolBar::CancelBarDrag() { DragClose(this); }

void WNorvaToolBar::EndBarDrag() {
    // The drop goes where the feedback stood last.
    const CRect rcLast = m_feedback.m_rectLast;
    CancelBarDrag();
    if (m_pFrame == nullptr) return;
    if (m_nDragSide != WDOCK_FLOATING) {
        DockFrameToolBar(m_pFrame, this, DockSideToDockBarId(m_nDragSide), &rcLast);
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
