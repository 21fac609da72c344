/*
 * Sorts a frame's toolbars into rows by dock side and docks them from those rows, either at their
 * loaded placement or, when one starts too near the dock bar's end, in a further row.
 * WDockLayout::Run files the toolbars with the part for their side, lets the parts act and then
 * empties them, so the rows live for one pass. Bind has to supply the frame and the list first;
 * without a list Run does nothing.
 */
#include "ui/framework/wdock.h"

#include "ui/framework/wframe.h"
#include "ui/framework/wtoolsys.h"

UINT DockSideToDockBarId(int nSide) { return WDockBarIdFromSide(nSide); }
int DockBarIdToDockSide(UINT nDockBarId) { return WDockSideFromBarId(nDockBarId); }

CDockBar *FindDockBar(CFrameWnd *pFrame, int nSide) {
    if (pFrame == nullptr || nSide < WDOCK_TOP || nSide > WDOCK_RIGHT) return nullptr;
    CControlBar *pBar = pFrame->GetControlBar(DockSideToDockBarId(nSide));
    return pBar != nullptr && pBar->IsDockBar() ? static_cast<CDockBar *>(pBar) : nullptr;
}

CRect WGetDockRect(WNorvaToolBar *pBar, BOOL bLoaded) {
    if (bLoaded) {
        const int *p = pBar->m_loadedPlacement;
        return CRect(p[0], p[1], p[2], p[3]);
    }
    CRect rc;
    pBar->GetWindowRect(&rc);
    // With no dock bar for its side, as when the toolbar floats, the rectangle stays in screen
    // coordinates.
    if (CDockBar *pDock = FindDockBar(pBar->GetFrame(), pBar->GetDockSide())) pDock->ScreenToClient(&rc);
    return rc;
}

// Rows -----------------------------------------------------------------------------------------

void WDockRow::Insert(WNorvaToolBar *pBar, const CRect &rect) {
    // The scan passes equal left edges, so bars with the same edge keep the order they came in:
    // after 0, 50 and 50, another 50 becomes the fourth.
    INT_PTR i = 0;
    while (i < m_bars.GetSize() && m_bars[i].rect.left <= rect.left) ++i;
    m_bars.InsertAt(i, Entry{pBar, rect});
    if (rect.Height() > m_nThickness) m_nThickness = rect.Height();
}

void WDockSideLayout::Bind(CFrameWnd *pFrame, UINT nDockBarId) {
    m_pFrame = pFrame;
    m_nDockBarId = nDockBarId;
    Clear();
}

void WDockSideLayout::Clear() {
    for (INT_PTR i = 0; i < m_rows.GetSize(); ++i) delete Row(i);
    m_rows.RemoveAll();
}

// Rows stay sorted by top, and a bar joins a row only when the tops are exactly equal. With rows
// at 0 and 30, a bar at 30 joins the second, while one at 12 gets a row of its own between them.
void WDockSideLayout::AddRect(WNorvaToolBar *pBar, const CRect &rect) {
    INT_PTR i = 0;
    for (; i < m_rows.GetSize(); ++i) {
        WDockRow *pRow = Row(i);
        if (pRow->Top() > rect.top) break;
        if (pRow->Top() == rect.top) {
            pRow->Insert(pBar, rect);
            return;
        }
    }
    WDockRow *pRow = new WDockRow;
    pRow->m_bHorizontal = !IsVertical();
    pRow->Insert(pBar, rect);
    m_rows.InsertAt(i, pRow);
}

void WDockSideLayout::Add(WNorvaToolBar *pBar, BOOL bLoaded) {
    CRect rc = WGetDockRect(pBar, bLoaded);
    // An unplaced toolbar compares as the last row.
    if (bLoaded && rc.top == WTB_NO_POSITION) {
        // Unplaced toolbars share this top and so gather in one row, where the equal left edge
        // keeps them in list order. It is added untransposed, because transposing would move the
        // large value into left and sort the toolbar first.
        rc = CRect(0, 0x7FFFFFF0, 0, 0x7FFFFFF0);
        AddRect(pBar, rc);
        return;
    }
    AddRect(pBar, IsVertical() ? WTranspose(rc) : rc);
}

void WDockSideLayout::ApplyLoaded() {
    CDockBar *pDock = FindDockBar(m_pFrame, DockBarIdToDockSide(m_nDockBarId));
    for (INT_PTR r = 0; r < m_rows.GetSize(); ++r) {
        WDockRow *pRow = Row(r);
        for (INT_PTR i = 0; i < pRow->m_bars.GetSize(); ++i) {
            WNorvaToolBar *pBar = pRow->m_bars[i].pBar;
            const int *p = pBar->m_loadedPlacement;
            CRect rc(p[0], p[1], p[2], p[3]);
            if (rc.top == WTB_NO_POSITION || pDock == nullptr) {
                DockFrameToolBar(m_pFrame, pBar, m_nDockBarId, nullptr);
            } else {
                pDock->ClientToScreen(&rc);
                DockFrameToolBar(m_pFrame, pBar, m_nDockBarId, &rc);
            }
            // A docked toolbar keeps its loaded floating place and previous side, so
            // that its first undocking goes where it floated last.
            pBar->m_ptFloating = CPoint(p[4], p[5]);
            pBar->m_nPrevDockSide = p[6] >= WDOCK_FLOATING && p[6] <= WDOCK_RIGHT ? p[6] : WDOCK_FLOATING;
        }
    }
}

void WDockSideLayout::Wrap() {
    CDockBar *pDock = FindDockBar(m_pFrame, DockBarIdToDockSide(m_nDockBarId));
    if (pDock == nullptr || !pDock->IsWindowVisible()) return;
    CRect rcDock;
    pDock->GetClientRect(&rcDock);
    if (rcDock.IsRectEmpty()) return;
    // Both rectangles in the dock bar's client coordinates, so the 20-pixel rule
    // compares like with like.
    CRect R = IsVertical() ? WTranspose(rcDock) : rcDock;
    // Every move costs one, so the pass ends even if docking keeps putting a toolbar back beyond
    // the end.
    int nGuard = 256;
    for (INT_PTR r = 0; r < m_rows.GetSize() && nGuard > 0; ++r) {
        WDockRow *pRow = Row(r);
        for (INT_PTR i = pRow->m_bars.GetSize() - 1; i >= 0 && nGuard > 0; --i) {
            CRect B = pRow->m_bars[i].rect;
            // A bar moves when fewer than 20 pixels lie between its left edge and the dock bar's
            // end: at a width of 600, a left edge of 581 moves and 580 stays.
            if (!(R.right < B.left + 20)) continue;
            --nGuard;
            WNorvaToolBar *pBar = pRow->m_bars[i].pBar;
            // The target overlaps the row's far edge by 2 pixels: a row at 0 that is 26 thick
            // gives the point (-2, 24). It is worked out in row terms, then transposed back for a
            // vertical side and turned into screen coordinates.
            CRect nr(CPoint(-2, pRow->Top() + pRow->m_nThickness - 2), B.Size());
            if (IsVertical()) nr = WTranspose(nr);
            pDock->ClientToScreen(&nr);
            DockFrameToolBar(m_pFrame, pBar, m_nDockBarId, &nr);
            // The layout has to run before the toolbar is measured again below, or its old place
            // would be filed.
            m_pFrame->RecalcLayout();
            pRow->m_bars.RemoveAt(i);
            if (pRow->m_bars.GetSize() == 0) {
                delete pRow;
                m_rows.RemoveAt(r);
                // Stepping back lets the loop's ++r land on the row that slid into this index.
                --r;
            }
            // Filed by where it really landed, which may differ from the place asked for; it can
            // join an existing row, and a row further on is checked when the loop gets there.
            CRect now = WGetDockRect(pBar, FALSE);
            AddRect(pBar, IsVertical() ? WTranspose(now) : now);
            break;  // the rows changed: look at this place again
        }
    }
}

void WDockFloatLayout::ApplyLoaded() {
    for (INT_PTR i = 0; i < m_bars.GetSize(); ++i) {
        WNorvaToolBar *pBar = static_cast<WNorvaToolBar *>(m_bars[i]);
        const int *p = pBar->m_loadedPlacement;
        FloatFrameToolBar(m_pFrame, pBar, p[4], p[5], CBRS_ALIGN_TOP);
        pBar->m_rectDocked = CRect(p[0], p[1], p[2], p[3]);
        // A floating toolbar needs a real side to return to, so a saved value outside top to right
        // becomes WDOCK_TOP.
        pBar->m_nPrevDockSide = p[6] >= WDOCK_TOP && p[6] <= WDOCK_RIGHT ? p[6] : WDOCK_TOP;
    }
}

// The pass ---------------------------------------------------------------------------------------

void WDockLayout::Bind(CFrameWnd *pFrame, ToolBarList *pList) {
    // Binding clears the rows, which would delete them under a running pass.
    if (m_bBusy) return;
    m_pList = pList;
    m_top.Bind(pFrame, AFX_IDW_DOCKBAR_TOP);
    m_bottom.Bind(pFrame, AFX_IDW_DOCKBAR_BOTTOM);
    m_left.Bind(pFrame, AFX_IDW_DOCKBAR_LEFT);
    m_right.Bind(pFrame, AFX_IDW_DOCKBAR_RIGHT);
    m_float.Bind(pFrame);
    m_float.Clear();
}

WDockLayoutPart *WDockLayout::PartFor(UINT nDockBarId) {
    switch (nDockBarId) {
        case AFX_IDW_DOCKBAR_TOP: return &m_top;
        case AFX_IDW_DOCKBAR_BOTTOM: return &m_bottom;
        case AFX_IDW_DOCKBAR_LEFT: return &m_left;
        case AFX_IDW_DOCKBAR_RIGHT: return &m_right;
        default: return &m_float;
    }
}

void WDockLayout::Run(BOOL bLoaded) {
    if (m_bBusy || m_pList == nullptr) return;
    // Should docking or RecalcLayout lead back here, the flag turns the nested call into nothing
    // and the rows stay intact for the loops below.
    m_bBusy = TRUE;
    for (INT_PTR i = 0; i < m_pList->GetSize(); ++i) {
        WNorvaToolBar *pBar = m_pList->GetAt(i);
        if (pBar->m_hWnd == nullptr) continue;
        int nSide = bLoaded ? pBar->m_loadedPlacement[7] : pBar->GetDockSide();
        PartFor(DockSideToDockBarId(nSide))->Add(pBar, bLoaded);
    }
    // The parts act after all toolbars are filed, because docking one can shift others that would
    // still have to be measured.
    WDockLayoutPart *parts[] = {&m_top, &m_bottom, &m_left, &m_right, &m_float};
    for (WDockLayoutPart *p : parts) {
        if (bLoaded)
            p->ApplyLoaded();
        else
            p->Wrap();
    }
    for (WDockLayoutPart *p : parts) p->Clear();
    m_bBusy = FALSE;
}
