/*
 * Builds a toolbar's item list, measures and places its items in rows, and docks, floats, paints
 * and updates the bar. Command ids become items owned by the bar's array, and layout runs twice
 * over: once as a pure measurement for the stored sizes, once to place items in the real client
 * area. A bar on a left or right side may hold other items than a horizontal one, so changing the
 * set, measuring and placing must follow one another in that order. Captured and pending-flyout
 * pointers refer into the item array and are cleared before their item is deleted. Resizing places
 * the items anew, and commands and child notifications go on to the owner window.
 */
#include "ui/framework/wtoolbar.h"

#include <algorithm>
#include <cstdlib>

#include "ui/framework/wframe.h"
#include "ui/framework/wtoolsys.h"

IMPLEMENT_DYNAMIC(WNorvaToolBar, CControlBar)

BEGIN_MESSAGE_MAP(WNorvaToolBar, CControlBar)
ON_WM_WINDOWPOSCHANGED()
ON_WM_WINDOWPOSCHANGING()
ON_WM_ERASEBKGND()
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONUP()
ON_WM_LBUTTONDBLCLK()
ON_WM_MOUSEMOVE()
ON_WM_RBUTTONDBLCLK()
ON_WM_RBUTTONDOWN()
ON_WM_RBUTTONUP()
ON_WM_DESTROY()
ON_WM_TIMER()
ON_WM_CONTEXTMENU()
ON_MESSAGE(WM_HELPHITTEST, OnHelpHitTest)
END_MESSAGE_MAP()

int WDockSideFromBarId(UINT nDockBarId) {
    // The dock bar for floating bars and ids not listed here both answer WDOCK_FLOATING, so a
    // caller cannot tell an unknown id from a floating bar.
    switch (nDockBarId) {
        case AFX_IDW_DOCKBAR_TOP: return WDOCK_TOP;
        case AFX_IDW_DOCKBAR_BOTTOM: return WDOCK_BOTTOM;
        case AFX_IDW_DOCKBAR_LEFT: return WDOCK_LEFT;
        case AFX_IDW_DOCKBAR_RIGHT: return WDOCK_RIGHT;
        default: return WDOCK_FLOATING;
    }
}

// The inverse of WDockSideFromBarId for the five sides; a value outside 2..5 gives the id of the
// floating dock bar.
UINT WDockBarIdFromSide(int nSide) {
    switch (nSide) {
        case WDOCK_TOP: return AFX_IDW_DOCKBAR_TOP;
        case WDOCK_BOTTOM: return AFX_IDW_DOCKBAR_BOTTOM;
        case WDOCK_LEFT: return AFX_IDW_DOCKBAR_LEFT;
        case WDOCK_RIGHT: return AFX_IDW_DOCKBAR_RIGHT;
        default: return AFX_IDW_DOCKBAR_FLOAT;
    }
}

WNorvaToolBar::WNorvaToolBar() = default;

// The list is already empty when OnDestroy ran; this call covers items of a bar whose window was
// never made or destroyed through that handler.
WNorvaToolBar::~WNorvaToolBar() {
    RemoveAllItems();
    if (m_pFlyoutPending != nullptr) m_pFlyoutPending = nullptr;
}

// The window must exist before the id is set, because SetToolBarId compares with the frame's other
// bars only when there is a window. On FALSE from CreateBar the bar has been neither listed nor
// given an id, though m_pFrame is already set.
BOOL WNorvaToolBar::Create(CFrameWnd *pFrame, int nToolBarId, DWORD dwStyle, UINT nID) {
    if (nID == WTOOLBAR_WINDOW_ID) dwStyle |= CBRS_HIDE_INPLACE;
    m_pFrame = pFrame;
    if (!CreateBar(pFrame, dwStyle, nID)) return FALSE;
    SetToolBarId(nToolBarId);
    // The bar takes double clicks (toggling docking on empty space).
    ::SetClassLongPtrA(m_hWnd, GCL_STYLE, CS_DBLCLKS);
    // Flyout bars stay out of the frame's list, so the searches over that list (equal ids,
    // overlapping floating frames) do not meet them.
    if (!m_bFlyoutBar) AddToolBarToFrame(this);
    // The owner set here is where WindowProc sends commands and children's messages, which need
    // not be the frame the bar is docked in.
    ToolBarList *pList = GetFrameToolBars(pFrame);
    SetOwner(pList != nullptr ? pList->m_pOwnerFrame : nullptr);
    return TRUE;
}

// Items ------------------------------------------------------------------------------------------

WToolItem *WNorvaToolBar::InsertItem(int nIndex, UINT nCommand, CArchive *pArchive) {
    // The index is clamped at both ends: a negative one inserts at the front, one past the end
    // appends. The item belongs to the bar once it is in the array; on any failure before that it
    // is deleted here and null is returned. The layout is not renewed, so callers do that after
    // their last insertion.
    if (nIndex < 0) nIndex = 0;
    WToolItem *pItem = CreateItemForCommand(nCommand);
    if (pItem == nullptr) return nullptr;
    // Saved data is read before the item is attached. The item is attached for the horizontal
    // shape (TRUE), so a vertical bar still needs SwitchItemSet afterwards.
    if ((pArchive != nullptr && !pItem->Serialize(*pArchive)) ||
        !AttachItemFromTable(this, pItem, nCommand, 0, TRUE)) {
        delete pItem;
        return nullptr;
    }
    m_items.InsertAt(std::min<INT_PTR>(nIndex, m_items.GetSize()), pItem);
    return pItem;
}

// Appends to the items already present; a caller that wants to replace them empties the bar first.
// The sizes are worked out once, after the last insertion.
void WNorvaToolBar::SetItems(const UINT *pCommands, int nCount) {
    for (int i = 0; i < nCount; ++i) InsertItem(GetItemCount(), pCommands[i], nullptr);
    RecalcLayouts();
}

void WNorvaToolBar::LoadItems(CArchive &ar, int nCount) {
    for (int i = 0; i < nCount; ++i) {
        // In the archive each item is a 32-bit command id followed by whatever that item's own
        // Serialize reads.
        DWORD nCommand = 0;
        ar >> nCommand;
        InsertItem(GetItemCount(), nCommand, &ar);
    }
    RecalcLayouts();
}

void WNorvaToolBar::RemoveAllItems() {
    // Both pointers refer to items in the array without owning them, so they are cleared before
    // the items are deleted. Calling this on an empty bar does no harm.
    m_pCapturedItem = nullptr;
    m_pFlyoutPending = nullptr;
    for (INT_PTR i = 0; i < m_items.GetSize(); ++i) delete static_cast<WToolItem *>(m_items[i]);
    m_items.RemoveAll();
}

BOOL WNorvaToolBar::ResetToDefinition() {
    // A bar with fixed contents, or one whose id has no definition, is refused before anything is
    // changed.
    const ToolBarDefinition *pDef = m_bFixedContents ? nullptr : FindToolBarDefinition(m_nToolBarId);
    if (pDef == nullptr) return FALSE;
    BOOL bVertical = IsVertical();
    if (bVertical) SwitchItemSet(TRUE, TRUE);
    RemoveAllItems();
    for (int i = 0; i < pDef->m_nButtonCount; ++i) InsertItem(GetItemCount(), pDef->m_buttons[i], nullptr);
    // InsertItem attached the new items for the horizontal shape; a bar on a left or right side
    // now exchanges them for their vertical counterparts. This must come before PlaceItems, since
    // the counterparts can differ in size.
    if (bVertical) SwitchItemSet(FALSE, TRUE);
    PlaceItems();
    Invalidate(TRUE);
    if (CFrameWnd *pParent = GetParentFrame()) pParent->RecalcLayout();
    return TRUE;
}

// Layout -----------------------------------------------------------------------------------------

int WNorvaToolBar::LayoutRow(int g, int nFirst, RECT *pRow, BOOL bPlace, int nShape, int *pNext) {
    // Walks the items from nFirst with x as the running right edge, leaving 6 pixels free on
    // either side. Three items 24 wide end at x = 78, so the row reports a width of 84, and a row
    // given exactly 84 has usable = 78 and just holds them. The row's right and bottom are
    // outputs; its bottom on entry is not read.
    CSize cell = WToolButtonSize(m_nLayoutMode);
    BOOL bVertShape = nShape == WDOCK_LEFT || nShape == WDOCK_RIGHT;
    // Widths are computed in 64 bits: the unbounded shapes use 0x7FFFFFFF.
    long long usable = static_cast<long long>(pRow->right) - pRow->left - 6;
    int x = 6, lastEnd = 6, breakLastEnd = 6, nBreak = nFirst, rowHeight = 0;
    int nCount = GetItemCount(), i = nFirst, nNext = nCount;
    BOOL bSeparatorBreak = FALSE;
    for (; i < nCount; ++i) {
        WToolItem *pItem = GetItem(i);
        RECT rc;
        pItem->GetRect(&rc);
        int ownW = rc.right - rc.left, ownH = rc.bottom - rc.top;
        // In the vertical shapes an item takes a full cell's width and its own height, in the
        // others its own width and a cell's height. The item is then centred in that space, so
        // odd-sized controls line up with the buttons.
        int cw = bVertShape ? cell.cx : ownW;
        int ch = bVertShape ? ownH : cell.cy;
        BOOL bSeparator = pItem->IsSeparator();
        // The first item of a row is accepted however wide it is, so a row is never empty and the
        // caller always advances. A separator never starts a new row; it may hang over the edge,
        // which is harmless to the width because lastEnd counts only other items.
        if (x + static_cast<long long>(cw) > usable && i != nFirst && !bSeparator) {
            // With a separator passed, the row is cut back to just after it and the items beyond
            // go to the next row. If they were already placed here, that next row places them
            // again.
            if (nBreak != nFirst) {
                nNext = nBreak;
                lastEnd = breakLastEnd;
                bSeparatorBreak = TRUE;
            } else {
                nNext = i;
            }
            break;
        }
        rowHeight = std::max(rowHeight, ch);
        if (bPlace) {
            pItem->SetPosition(pRow->left + x + (cw / 2 - ownW / 2), pRow->top + (ch / 2 - ownH / 2));
            pItem->Show(TRUE);
        }
        x += cw;
        if (!bSeparator) {
            lastEnd = x;
        } else {
            nBreak = i + 1;
            breakLastEnd = lastEnd;
            // g is 0 when the row before was cut inside a group. The rest of that group then ends
            // at its separator even if more would fit.
            if (g == 0) {
                nNext = i + 1;
                bSeparatorBreak = TRUE;
                break;
            }
        }
    }
    if (i >= nCount) nNext = nCount;
    pRow->right = pRow->left + lastEnd + 6;
    pRow->bottom = pRow->top + rowHeight;
    *pNext = nNext;
    // A cut at a separator with items still to come adds a 4 pixel gap and answers 1. A cut inside
    // a group, or the end of the list, answers 0.
    if (bSeparatorBreak && nNext < nCount) {
        pRow->bottom += 4;
        return 1;
    }
    return 0;
}

void WNorvaToolBar::LayoutItems(RECT *pRect, BOOL bPlace, int nShape) {
    CSize cell = WToolButtonSize(m_nLayoutMode);
    // An empty bar keeps the room of one button with the usual margins, 6 + 6 across and 4 + 4
    // down, so it does not collapse to nothing.
    if (GetItemCount() == 0) {
        pRect->right = pRect->left + cell.cx + 12;
        pRect->bottom = pRect->top + cell.cy + 8;
        return;
    }
    int w = 0, bottom = pRect->top, lastResult = 0;
    // A row may turn out wider than the rectangle, since its first item is taken regardless. The
    // rectangle is then widened to the widest row and everything is laid out again. A vertical bar
    // starts at width 1; with cells 24 wide the first pass finds 36, and the second, at 36, still
    // puts one button in each row and ends the loop.
    for (;;) {
        if (static_cast<long long>(pRect->right) - pRect->left < w) pRect->right = pRect->left + w;
        int widest = 0, top = pRect->top + 4, nIndex = 0, g = 1;
        while (nIndex < GetItemCount()) {
            RECT row = {pRect->left, top, pRect->right, top};
            int nNext = nIndex;
            g = LayoutRow(g, nIndex, &row, bPlace, nShape, &nNext);
            widest = std::max(widest, static_cast<int>(row.right - row.left));
            top = row.bottom;
            nIndex = nNext > nIndex ? nNext : nIndex + 1;
        }
        lastResult = g;
        bottom = top;
        int wOld = w;
        w = widest;
        if (!(static_cast<long long>(pRect->right) - pRect->left < w) || w == wOld) break;
    }
    pRect->bottom = bottom + (lastResult ? 0 : 4);
    pRect->right = pRect->left + w;
}

// Only the width steers the result: unbounded for top and bottom, 1 for left and right (one button
// to a row), the chosen width for floating. The 4 added to each dimension are the 2 pixel border
// on each side that PlaceItems takes off again.
CSize WNorvaToolBar::CalcLayoutSize(int nShape) {
    RECT rc = {0, 0, 0, 0};
    switch (nShape) {
        case WDOCK_FLOATING: rc = {0, 0, m_nFloatingWidth, 1}; break;
        case WDOCK_TOP:
        case WDOCK_BOTTOM: rc = {0, 0, 0x7FFFFFFF, 1}; break;
        case WDOCK_LEFT:
        case WDOCK_RIGHT: rc = {0, 0, 1, 0x7FFFFFFF}; break;
        default: return CSize(0, 0);
    }
    LayoutItems(&rc, FALSE, nShape);
    return CSize(rc.right - rc.left + 4, rc.bottom - rc.top + 4);
}

CSize WNorvaToolBar::CalcFixedLayout(BOOL, BOOL bHorz) {
    // Works from the current items each time, not from the stored sizes; the stretch flag plays no
    // part.
    if (IsFloating()) return CalcLayoutSize(WDOCK_FLOATING);
    return CalcLayoutSize(bHorz ? WDOCK_TOP : WDOCK_LEFT);
}

// Each size is measured with the item set that belongs to its shape, and the bar ends with the set
// of its present side. The switches are forced because the unforced test looks at the dock side,
// not at the items really held. Item pointers kept across this call may be stale, as a switch can
// replace items.
void WNorvaToolBar::RecalcLayouts() {
    BOOL bVertical = IsVertical();
    if (bVertical) SwitchItemSet(TRUE, TRUE);
    m_sizeHorz = CalcLayoutSize(WDOCK_TOP);
    m_sizeFloating = CalcLayoutSize(WDOCK_FLOATING);
    SwitchItemSet(FALSE, TRUE);
    m_sizeVert = CalcLayoutSize(WDOCK_LEFT);
    if (!bVertical) SwitchItemSet(TRUE, TRUE);
    if (m_hWnd != nullptr) {
        CRect rc;
        GetClientRect(&rc);
        // An empty client area has nothing to place; OnWindowPosChanged does it when the bar gets
        // a size.
        if (!rc.IsRectEmpty()) {
            PlaceItems();
            Invalidate(TRUE);
        }
    }
}

void WNorvaToolBar::PlaceItems() {
    if (m_hWnd == nullptr) return;
    CRect rc;
    GetClientRect(&rc);
    if (rc.IsRectEmpty()) return;
    // The rectangle is a local copy, so only the items' positions remain from this layout. A
    // docked bar narrower than its row wraps here, as its real width is used.
    rc.DeflateRect(2, 2);
    LayoutItems(&rc, TRUE, m_nDockSide);
}

void WNorvaToolBar::SetLayoutMode(int nMode) {
    m_nLayoutMode = nMode;
    RecalcLayouts();
}

// The width enters only the floating shape, so the other two stored sizes stay valid.
void WNorvaToolBar::SetFloatingWidth(int nWidth) {
    m_nFloatingWidth = nWidth;
    m_sizeFloating = CalcLayoutSize(WDOCK_FLOATING);
}

void WNorvaToolBar::SwitchItemSet(BOOL bHorizontal, BOOL bForce) {
    bHorizontal = bHorizontal ? TRUE : FALSE;
    // Without bForce the items are taken to match the present side already, so a request for that
    // same orientation does nothing.
    if (!bForce && bHorizontal == (IsVertical() ? FALSE : TRUE)) return;
    for (int i = 0; i < GetItemCount(); ++i) {
        WToolItem *pOld = GetItem(i);
        UINT nWanted = bHorizontal ? pOld->m_nHorzCommand : pOld->m_nVertCommand;
        // An item without a counterpart for this direction, or one that is its own, stays and only
        // learns the new orientation.
        if (nWanted == 0 || nWanted == pOld->m_nCommand) {
            pOld->SetHorizontal(bHorizontal);
            continue;
        }
        // The replacement is made and attached before the old item is given up, so a failure
        // leaves the old item in its place. Indexes do not change.
        WToolItem *pNew = CreateItemForCommand(nWanted);
        if (pNew == nullptr) continue;
        if (!AttachItemFromTable(this, pNew, nWanted, pOld->m_nCommand, bHorizontal)) {
            delete pNew;
            continue;
        }
        if (m_pCapturedItem == pOld) m_pCapturedItem = nullptr;
        if (m_pFlyoutPending == pOld) m_pFlyoutPending = nullptr;
        m_items.SetAt(i, pNew);
        delete pOld;
    }
}

int WNorvaToolBar::SetDockSide(UINT nDockBarId) {
    int nSide = WDockSideFromBarId(nDockBarId);
    // The previous side changes only on a real move. Going from top to floating stores top, and a
    // second report of floating leaves it, so ToggleDocking can still return the bar there.
    if (nSide != m_nDockSide) {
        m_nPrevDockSide = m_nDockSide;
        m_nDockSide = nSide;
    }
    return m_nDockSide;
}

void WNorvaToolBar::RememberPosition() {
    if (m_hWnd == nullptr) return;
    if (m_nDockSide == WDOCK_FLOATING) {
        CWnd *pFloat = GetParentFrame();
        // The position belongs to the small frame around a floating bar; when the parent frame is
        // the main frame itself there is no such window and the old point is kept.
        if (pFloat != nullptr && pFloat != m_pFrame) {
            CRect rc;
            pFloat->GetWindowRect(&rc);
            m_ptFloating = rc.TopLeft();
        }
        return;
    }
    CRect rc;
    GetWindowRect(&rc);
    // The docked rectangle is kept relative to its dock bar, so it stays right when the frame
    // window moves. ToggleDocking maps it back to the screen.
    HWND hDock = m_pFrame != nullptr ? ::GetDlgItem(m_pFrame->m_hWnd, WDockBarIdFromSide(m_nDockSide)) : nullptr;
    if (hDock != nullptr) ::MapWindowPoints(nullptr, hDock, reinterpret_cast<POINT *>(&rc), 2);
    m_rectDocked = rc;
}

void WNorvaToolBar::ToggleDocking() {
    if (m_pFrame == nullptr) return;
    if (m_nDockSide != WDOCK_FLOATING) {
        FloatFrameToolBar(m_pFrame, this, m_ptFloating.x, m_ptFloating.y, 0x2000u | (m_dwDockStyle & CBRS_FLOAT_MULTI));
        return;
    }
    // A toolbar that never docked has no previous side: it goes to the top.
    int nSide = m_nPrevDockSide >= WDOCK_TOP && m_nPrevDockSide <= WDOCK_RIGHT ? m_nPrevDockSide : WDOCK_TOP;
    UINT nDockId = WDockBarIdFromSide(nSide);
    CRect rc = m_rectDocked;
    HWND hDock = ::GetDlgItem(m_pFrame->m_hWnd, nDockId);
    if (hDock == nullptr) return;  // the frame does not dock on that side
    ::MapWindowPoints(hDock, nullptr, reinterpret_cast<POINT *>(&rc), 2);
    // Without a remembered rectangle null is passed instead of a place. The test uses the stored
    // rectangle, not the mapped copy.
    DockFrameToolBar(m_pFrame, this, nDockId, m_rectDocked.IsRectEmpty() ? nullptr : &rc);
    m_pFrame->RecalcLayout();
}

// Finds the narrowest floating layout, trying widths in steps of 8, that is no taller than the
// given rectangle. The width of a layout with ample room bounds the search, so a height too small
// even for one row still ends it. Left and top are kept; right and bottom come from the layout.
void WNorvaToolBar::FitWidthToHeight(RECT *pRect) {
    int h = pRect->bottom - pRect->top;
    RECT one = {pRect->left, pRect->top, 0x7FFF - pRect->left, pRect->top + 1};
    LayoutItems(&one, FALSE, WDOCK_FLOATING);
    int single = one.right - one.left;
    for (int w = 8;; w += 8) {
        RECT rc = {pRect->left, pRect->top, pRect->left + w, pRect->top + 1};
        LayoutItems(&rc, FALSE, WDOCK_FLOATING);
        if (rc.bottom - rc.top <= h || w >= single) {
            *pRect = rc;
            return;
        }
    }
}

// Takes away width that saves no height. Ten buttons of 24 by 22 without separators in a width of
// 200 make rows of 7 and 3, 52 high; 128 still needs three rows, 136 gives 5 and 5 at 52, and the
// layout trims that to 132. The search ends at the latest when one row holds everything.
void WNorvaToolBar::ShrinkWidth(RECT *pRect) {
    RECT given = *pRect;
    LayoutItems(&given, FALSE, WDOCK_FLOATING);
    int h = given.bottom - given.top;
    for (int w = 8;; w += 8) {
        RECT rc = {pRect->left, pRect->top, pRect->left + w, pRect->top + 1};
        LayoutItems(&rc, FALSE, WDOCK_FLOATING);
        if (rc.bottom - rc.top <= h) {
            *pRect = rc;
            return;
        }
    }
}

BOOL WNorvaToolBar::SetToolBarId(int nId) {
    // Ids are unique within the frame's list, but this is checked only once the bar has a window.
    // On FALSE the old id stays.
    ToolBarList *pList = m_hWnd != nullptr ? GetFrameToolBars(m_pFrame) : nullptr;
    if (pList != nullptr) {
        for (INT_PTR i = 0; i < pList->GetSize(); ++i) {
            WNorvaToolBar *pOther = pList->GetAt(i);
            if (pOther != this && pOther->m_nToolBarId == nId) return FALSE;
        }
    }
    m_nToolBarId = nId;
    return TRUE;
}

/* The frame a toolbar floats in, or null when it is docked. */
static CWnd *FloatingFrameOf(const CControlBar *pBar) {
    const CDockBar *pDock = pBar->m_pDockBar;
    return pDock != nullptr && pDock->m_bFloating ? pDock->GetParent() : nullptr;
}

/* Toolbars that float at one place would hide each other: a floating frame about to be
 * shown where another of the frame's toolbars already floats in sight moves down and
 * right by a caption until its own caption shows, as long as it stays on the screen. */
static void KeepFloatingFrameApart(WNorvaToolBar *pBar) {
    CWnd *pFloat = FloatingFrameOf(pBar);
    ToolBarList *pList = GetFrameToolBars(pBar->GetFrame());
    // A frame already in sight is left where it is, so this has an effect only before the bar is
    // shown.
    if (pFloat == nullptr || pFloat->IsWindowVisible() || pList == nullptr) return;
    CRect rc;
    pFloat->GetWindowRect(&rc);
    const int step = std::max(::GetSystemMetrics(SM_CYSMCAPTION), 8);
    const CRect screen(0, 0, ::GetSystemMetrics(SM_CXFULLSCREEN), ::GetSystemMetrics(SM_CYFULLSCREEN));
    // A place counts as taken when another visible floating frame's corner is less than one step
    // away both across and down.
    auto taken = [&](CPoint pt) {
        for (INT_PTR i = 0; i < pList->GetSize(); ++i) {
            CWnd *pOther = pList->GetAt(i) != pBar ? FloatingFrameOf(pList->GetAt(i)) : nullptr;
            if (pOther == nullptr || pOther == pFloat || !pOther->IsWindowVisible()) continue;
            CRect other;
            pOther->GetWindowRect(&other);
            if (std::abs(other.left - pt.x) < step && std::abs(other.top - pt.y) < step) return true;
        }
        return false;
    };
    CPoint pt = rc.TopLeft();
    // Every move is tested against all the bars again, since leaving one can land on the next.
    // With a step of 20 the corner moves on only while 60 pixels remain to the right and below; at
    // that limit an overlap is accepted.
    while (taken(pt) && pt.x + step + 2 * step < screen.right && pt.y + step + 2 * step < screen.bottom)
        pt.Offset(step, step);
    if (pt != rc.TopLeft())
        ::SetWindowPos(pFloat->m_hWnd, nullptr, pt.x, pt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WNorvaToolBar::ShowToolBar(BOOL bShow, BOOL bDelay) {
    CFrameWnd *pFrame = GetDockingFrame();
    if (pFrame == nullptr) pFrame = m_pFrame;
    if (pFrame == nullptr) return;
    // Must run before ShowControlBar, because a frame that is already visible is not moved.
    if (bShow) KeepFloatingFrameApart(this);
    pFrame->ShowControlBar(this, bShow, bDelay);
    if (bShow && !bDelay) RecalcDockLayout(m_pFrame);
}

// Painting and updates ----------------------------------------------------------------------------

void WNorvaToolBar::DoPaint(CDC *pDC) {
    CRect rcClip;
    pDC->GetClipBox(&rcClip);
    if (rcClip.IsRectEmpty()) return;
    HDC hTarget = pDC->m_hDC;
    // The bitmap is only as large as the clip box; the shifted window origin lets items draw in
    // client coordinates, so with a clip starting at x = 100 that column lands in bitmap column 0.
    // If the DC or the bitmap cannot be made, the same drawing goes straight to the target.
    HDC hMem = ::CreateCompatibleDC(hTarget);
    HBITMAP hBitmap = hMem != nullptr ? ::CreateCompatibleBitmap(hTarget, rcClip.Width(), rcClip.Height()) : nullptr;
    HGDIOBJ hOld = nullptr;
    CDC memDC;
    CDC *pDraw = pDC;
    if (hMem != nullptr && hBitmap != nullptr) {
        hOld = ::SelectObject(hMem, hBitmap);
        ::SetWindowOrgEx(hMem, rcClip.left, rcClip.top, nullptr);
        memDC.Attach(hMem);
        pDraw = &memDC;
    }
    HBRUSH hFace = ::GetSysColorBrush(COLOR_BTNFACE);
    ::FillRect(pDraw->m_hDC, &rcClip, hFace);
    CRect rcClient;
    GetClientRect(&rcClient);
    DrawBorders(pDraw, rcClient);
    for (int i = 0; i < GetItemCount(); ++i) {
        WToolItem *pItem = GetItem(i);
        RECT rc, rcCommon;
        pItem->GetRect(&rc);
        if (::IntersectRect(&rcCommon, &rc, &rcClip)) pItem->Draw(pDraw);
    }
    if (pDraw == &memDC) {
        ::BitBlt(hTarget, rcClip.left, rcClip.top, rcClip.Width(), rcClip.Height(), hMem, rcClip.left, rcClip.top,
                 SRCCOPY);
        // Detached so that memDC's destructor does not delete hMem, which is released by hand
        // below.
        memDC.Detach();
    }
    // The old bitmap goes back first, because GDI does not delete a bitmap that is still selected
    // into a DC.
    if (hOld != nullptr) ::SelectObject(hMem, hOld);
    if (hBitmap != nullptr) ::DeleteObject(hBitmap);
    if (hMem != nullptr) ::DeleteDC(hMem);
}

// DoPaint fills the whole clip box itself; erasing before it would only cause flicker.
BOOL WNorvaToolBar::OnEraseBkgnd(CDC *) { return TRUE; }

void WNorvaToolBar::OnWindowPosChanged(WINDOWPOS *lpWndPos) {
    Default();
    CRect rc;
    GetClientRect(&rc);
    // A mere move or change of order keeps the rows as they are; only a new size can change where
    // they break.
    if (rc.IsRectEmpty() || (lpWndPos->flags & SWP_NOSIZE)) return;
    PlaceItems();
    Invalidate(TRUE);
}

void WNorvaToolBar::OnWindowPosChanging(WINDOWPOS *lpWndPos) {
    // The items are updated before the bar appears, so it does not first show outdated states.
    if (lpWndPos->flags & SWP_SHOWWINDOW) {
        CWnd *pMain = AfxGetMainWnd();
        OnUpdateCmdUI(pMain != nullptr && pMain->IsFrameWnd() ? reinterpret_cast<CFrameWnd *>(pMain) : m_pFrame,
                      TRUE);
    }
    CControlBar::OnWindowPosChanging(lpWndPos);
}

void WNorvaToolBar::OnUpdateCmdUI(CFrameWnd *pTarget, BOOL bDisableIfNoHndler) {
    // Typing in a child (a combo box) is not disturbed by updates.
    HWND hFocus = ::GetFocus();
    if (m_hWnd != nullptr && hFocus != nullptr && (hFocus == m_hWnd || ::IsChild(m_hWnd, hFocus))) return;
    if (pTarget == nullptr) return;
    WToolItemCmdUI state;
    // One state object serves all the items in turn. The index and the maximum count separators
    // too, although these have no command and are skipped.
    state.m_nIndexMax = static_cast<UINT>(GetItemCount());
    for (int i = 0; i < GetItemCount(); ++i) {
        WToolItem *pItem = GetItem(i);
        if (pItem->IsSeparator()) continue;
        state.m_pItem = pItem;
        state.m_nID = pItem->GetCommandId();
        state.m_nIndex = static_cast<UINT>(i);
        state.DoUpdate(reinterpret_cast<CCmdTarget *>(pTarget), bDisableIfNoHndler);
        pItem->UpdateFromState();
    }
}

LRESULT WNorvaToolBar::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_DRAWITEM:
        case WM_DELETEITEM:
        case WM_VKEYTOITEM:
        case WM_CHARTOITEM:
        case WM_COMPAREITEM:
        case WM_COMMAND: {
            // Items' commands and children's messages belong to the owner frame.
            CWnd *pOwner = GetOwner();
            HWND hOwner = pOwner != nullptr ? pOwner->m_hWnd : ::GetParent(m_hWnd);
            // An owner that is the bar itself would make the message come back here without end;
            // then, or with no owner at all, the base class handles it.
            if (hOwner != nullptr && hOwner != m_hWnd) {
                // A control's notification goes to the control first.
                if (message == WM_COMMAND && lParam != 0) {
                    LRESULT lResult = 0;
                    // A control that handles its own notification ends the matter here, and the
                    // owner does not see it.
                    if (ReflectLastMsg(reinterpret_cast<HWND>(lParam), &lResult))
                        return lResult;
                }
                return ::SendMessageA(hOwner, message, wParam, lParam);
            }
            break;
        }
        default: break;
    }
    return CControlBar::WindowProc(message, wParam, lParam);
}

void WNorvaToolBar::PostNcDestroy() { CControlBar::PostNcDestroy(); }

void WNorvaToolBar::OnDestroy() {
    // The timer belongs to the window, so it is stopped while the handle is still valid.
    StopFlyoutTimer();
    CControlBar::OnDestroy();
    RemoveAllItems();
}

// Does nothing, but holds slot 8 among the virtual operations; removing it would shift those
// declared after it.
void WNorvaToolBar::Reserved8(int) {}

