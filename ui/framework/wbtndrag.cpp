// Dragging a toolbar's buttons with Alt held: within the toolbar, onto another toolbar
// (moving, or copying with Ctrl) or off every toolbar (removing). The toolbar runs its
// own capture loop on the locked desktop; the button's outline follows the pointer and
// the items on both sides of the insertion place are outlined by inversion.
#include <algorithm>
#include <cstdlib>

#include "ui/framework/wbardrag.h"
#include "ui/framework/wctlutil.h"
#include "ui/framework/wtoolbar.h"
#include "ui/framework/wtoolcombo.h"
#include "ui/framework/wtoolsys.h"

namespace {

// The cursor shown before the drag started; one drag runs at a time.
HCURSOR g_hCursorBeforeDrag = nullptr;

// A short drag that stays beside the button changes its gap only past this travel.
constexpr int kNudgeTravel = 8;
// Steps of the search for a toolbar beside the pointer.
constexpr int kProbeStep = 8;

// The dotted outline of a mark and one a pixel inside it; drawing again erases it.
void InvertMark(CDC *pDC, const CRect &rc) {
    if (pDC == nullptr || rc.IsRectEmpty()) return;
    pDC->DrawFocusRect(&rc);
    CRect inner = rc;
    inner.DeflateRect(1, 1);
    if (!inner.IsRectEmpty()) pDC->DrawFocusRect(&inner);
}

// Takes the mark drawn at rDrawn to rc (empty: nowhere).
void MoveMark(CDC *pDC, CRect &rDrawn, const CRect &rc) {
    if (rc == rDrawn) return;
    InvertMark(pDC, rDrawn);
    InvertMark(pDC, rc);
    rDrawn = rc;
}

CRect ItemRect(const WToolItem *pItem) {
    RECT rc;
    pItem->GetRect(&rc);
    return CRect(rc);
}

// A framework toolbar that can take drops: its window id marks it as one of a frame's
// toolbars, which flyout bars are not.
WNorvaToolBar *AsDropBar(WNorvaToolBar *pBar) {
    if (pBar == nullptr || pBar->m_bFlyoutBar || pBar->GetDlgCtrlID() != static_cast<int>(WTOOLBAR_WINDOW_ID))
        return nullptr;
    return pBar;
}

CPoint MessagePoint(const MSG &msg) {
    POINT pt = {static_cast<short>(LOWORD(msg.lParam)), static_cast<short>(HIWORD(msg.lParam))};
    ::ClientToScreen(msg.hwnd, &pt);
    return CPoint(pt);
}

}  // namespace

// Combo boxes on a toolbar ask the same question for their own mouse input.
BOOL WNorvaToolBar::ButtonDragAllowed(WToolItem *) const { return IsButtonDragAllowed(); }

// Finding the place -------------------------------------------------------------------------------

WNorvaToolBar *WNorvaToolBar::ToolBarNearPoint(CPoint ptScreen, int nLeft, int nRight) {
    if (WNorvaToolBar *pBar = AsDropBar(ToolBarFromPoint(ptScreen))) return pBar;
    BOOL bLeft = TRUE, bRight = TRUE;
    for (int d = kProbeStep; bLeft || bRight; d += kProbeStep) {
        if (bLeft) {
            int x = std::max(static_cast<int>(ptScreen.x) - d, nLeft);
            if (WNorvaToolBar *pBar = AsDropBar(ToolBarFromPoint(CPoint(x, ptScreen.y)))) return pBar;
            bLeft = x > nLeft;
        }
        if (bRight) {
            int x = std::min(static_cast<int>(ptScreen.x) + d, nRight);
            if (WNorvaToolBar *pBar = AsDropBar(ToolBarFromPoint(CPoint(x, ptScreen.y)))) return pBar;
            bRight = x < nRight;
        }
    }
    return nullptr;
}

WToolItem *WNorvaToolBar::ItemAtInsertPoint(int x, int y, BOOL *pAboveRow) const {
    if (pAboveRow != nullptr) *pAboveRow = FALSE;
    BOOL bInRow = FALSE;
    for (int i = 0; i < GetItemCount(); ++i) {
        WToolItem *pItem = GetItem(i);
        CRect rc = ItemRect(pItem);
        if (rc.top > y) {
            if (pAboveRow != nullptr) *pAboveRow = TRUE;
            return pItem;
        }
        if (y < rc.bottom) bInRow = TRUE;
        if (bInRow && (rc.left + rc.right) / 2 > x) return pItem;
    }
    return nullptr;
}

void WNorvaToolBar::InsertionNeighbours(WToolItem **ppBefore, WToolItem **ppAfter, int x, int y) const {
    WToolItem *pAfter = ItemAtInsertPoint(x, y, nullptr);
    int nAfter = pAfter != nullptr ? IndexOf(pAfter) : GetItemCount();
    *ppAfter = pAfter;
    *ppBefore = nAfter > 0 ? GetItem(nAfter - 1) : nullptr;
}

BOOL WNorvaToolBar::IsSingleColumn() const {
    CRect rc;
    GetClientRect(&rc);
    rc.DeflateRect(6, 4);
    rc.DeflateRect(2, 2);
    return WToolButtonSize(m_nLayoutMode).cx >= rc.Width();
}

CRect WNorvaToolBar::SeparatorBand(int nIndex) const {
    CRect band = ItemRect(GetItem(nIndex));
    CRect inner;
    GetClientRect(&inner);
    inner.DeflateRect(6, 4);
    inner.DeflateRect(2, 2);
    if (IsSingleColumn()) band = CRect(inner.left, band.bottom, inner.right, band.bottom + 4);
    if (nIndex > 0 && nIndex + 1 < GetItemCount() &&
        ItemRect(GetItem(nIndex - 1)).bottom <= ItemRect(GetItem(nIndex + 1)).top)
        band.right = inner.right + 3;
    return band;
}

// Changing the items ---------------------------------------------------------------------------------

void WNorvaToolBar::DeleteItemAt(int nIndex) {
    WToolItem *pItem = GetItem(nIndex);
    m_items.RemoveAt(nIndex);
    if (m_pCapturedItem == pItem) m_pCapturedItem = nullptr;
    if (m_pFlyoutPending == pItem) m_pFlyoutPending = nullptr;
    if (m_pDragItem == pItem) m_pDragItem = nullptr;
    delete pItem;
}

WToolItem *WNorvaToolBar::CopyItem(int nIndex, WToolItem *pItem) {
    const UINT nCommand = pItem->m_nHorzCommand;
    WToolItem *pNew = nullptr;
    try {
        CMemFile file(1024);
        {
            CArchive ar(&file, CArchive::store, 512);
            if (!pItem->Serialize(ar)) return nullptr;
            ar.Close();
        }
        file.SeekToBegin();
        pNew = CreateItemForCommand(nCommand);
        if (pNew == nullptr) return nullptr;
        CArchive ar(&file, CArchive::load, 512);
        if (!pNew->Serialize(ar) || !AttachItemFromTable(this, pNew, nCommand, 0, TRUE)) {
            delete pNew;
            return nullptr;
        }
    } catch (const CException &) {
        delete pNew;
        return nullptr;
    }
    m_items.InsertAt(std::min<INT_PTR>(std::max(nIndex, 0), m_items.GetSize()), pNew);
    return pNew;
}

void WNorvaToolBar::RemoveItemWithSeparators(WToolItem *pItem) {
    int nIndex = IndexOf(pItem);
    if (nIndex < 0) return;
    // A button alone between two gaps leaves one gap.
    if (nIndex > 0 && nIndex + 1 < GetItemCount() && GetItem(nIndex - 1)->IsSeparator() &&
        GetItem(nIndex + 1)->IsSeparator())
        DeleteItemAt(nIndex + 1);
    DeleteItemAt(nIndex);
    while (GetItemCount() > 0 && GetItem(0)->IsSeparator()) DeleteItemAt(0);
    while (GetItemCount() > 0 && GetItem(GetItemCount() - 1)->IsSeparator()) DeleteItemAt(GetItemCount() - 1);
}

void WNorvaToolBar::NudgeSeparator(BOOL bTowardsEnd, WToolItem *pItem) {
    int nIndex = IndexOf(pItem);
    if (nIndex < 0) return;
    const int n = GetItemCount();
    BOOL bChanged = FALSE;
    if (bTowardsEnd) {
        if (nIndex + 1 < n && GetItem(nIndex + 1)->IsSeparator()) {
            DeleteItemAt(nIndex + 1);
            bChanged = TRUE;
        } else if (nIndex > 0 && !GetItem(nIndex - 1)->IsSeparator()) {
            bChanged = InsertItem(nIndex, 0, nullptr) != nullptr;
        }
    } else {
        if (nIndex > 0 && GetItem(nIndex - 1)->IsSeparator()) {
            DeleteItemAt(nIndex - 1);
            bChanged = TRUE;
        } else if (nIndex + 1 < n && !GetItem(nIndex + 1)->IsSeparator()) {
            bChanged = InsertItem(nIndex + 1, 0, nullptr) != nullptr;
        }
    }
    if (bChanged) AfterItemsChanged();
}

WToolItem *WNorvaToolBar::DropItem(int x, int y, WToolItem *pItem) {
    WToolItem *pBefore = nullptr, *pAfter = nullptr;
    InsertionNeighbours(&pBefore, &pAfter, x, y);
    const BOOL bBetweenRows =
        pBefore != nullptr && pAfter != nullptr && ItemRect(pBefore).bottom <= ItemRect(pAfter).top;
    WToolItem *pCopy = CopyItem(pAfter != nullptr ? IndexOf(pAfter) : GetItemCount(), pItem);
    if (pCopy == nullptr) return nullptr;
    const BOOL bWants = pCopy->WantsSeparators();
    if ((bBetweenRows && pBefore->IsSeparator()) || (bWants && pAfter != nullptr && !pAfter->IsSeparator()))
        InsertItem(IndexOf(pCopy) + 1, 0, nullptr);
    if (bWants && pBefore != nullptr && !pBefore->IsSeparator()) InsertItem(IndexOf(pCopy), 0, nullptr);
    return pCopy;
}

void WNorvaToolBar::AfterItemsChanged() {
    RecalcLayouts();
    if (m_hWnd == nullptr) return;
    if (CFrameWnd *pParent = GetParentFrame()) pParent->RecalcLayout();
    Invalidate(TRUE);
}

// The drag -------------------------------------------------------------------------------------------

HCURSOR WNorvaToolBar::UpdateDragCursor(int x, int y) {
    if (!m_bButtonDragActive) return nullptr;
    WNorvaToolBar *pUnder = AsDropBar(ToolBarFromPoint(CPoint(x, y)));
    int nKind = 0;
    if (pUnder != nullptr && pUnder != this && pUnder->m_bFixedContents)
        nKind = 2;
    else if (m_bFixedContents || m_bDragCopy)
        nKind = 1;
    return ::SetCursor(GetToolBarDragCursor(nKind));
}

BOOL WNorvaToolBar::BeginButtonDrag(int x, int y) {
    if (!WPaintPending()) return FALSE;
    CPoint pt(x, y), ptClient(x, y);
    ScreenToClient(&ptClient);
    WToolItem *pItem = HitTest(ptClient.x, ptClient.y);
    if (pItem == nullptr) return FALSE;
    m_bButtonDragActive = TRUE;
    m_bDragCopy = m_bFixedContents || ::GetKeyState(VK_CONTROL) < 0;
    g_hCursorBeforeDrag = UpdateDragCursor(x, y);
    m_ptDragStart = pt;
    m_pDragItem = pItem;
    m_rectMarkAfter.SetRectEmpty();
    m_rectMarkBefore.SetRectEmpty();
    m_nDragSide = WDOCK_FLOATING;
    m_rectDragFloat = ItemRect(pItem);
    ClientToScreen(&m_rectDragFloat);
    m_ptDragCurrent = pt;
    m_feedback.Open();
    ButtonDragMove(x, y);
    return TrackButtonDrag();
}

void WNorvaToolBar::ButtonDragMove(int x, int y) {
    CPoint pt(x, y);
    UpdateDragCursor(x, y);
    m_rectDragFloat.OffsetRect(pt - m_ptDragCurrent);
    m_ptDragCurrent = pt;
    DragFeedback(FALSE);
    CRect rcAfter, rcBefore;
    WNorvaToolBar *pTarget = ToolBarNearPoint(pt, m_rectDragFloat.left, m_rectDragFloat.right);
    // Marks left standing over a toolbar that takes no drop would point at a place the
    // button cannot go, so they go as they do off every toolbar.
    if (pTarget != nullptr && !pTarget->m_bFixedContents) {
        CPoint ptClient = pt;
        pTarget->ScreenToClient(&ptClient);
        WToolItem *pBefore = nullptr, *pAfter = nullptr;
        pTarget->InsertionNeighbours(&pBefore, &pAfter, ptClient.x, ptClient.y);
        auto markOf = [pTarget](WToolItem *pItem) {
            if (pItem == nullptr) return CRect(0, 0, 0, 0);
            CRect rc = pItem->IsSeparator() ? pTarget->SeparatorBand(pTarget->IndexOf(pItem)) : ItemRect(pItem);
            pTarget->ClientToScreen(&rc);
            return rc;
        };
        rcAfter = markOf(pAfter);
        rcBefore = markOf(pBefore);
    }
    MoveMark(m_feedback.m_pDC, m_rectMarkAfter, rcAfter);
    MoveMark(m_feedback.m_pDC, m_rectMarkBefore, rcBefore);
}

BOOL WNorvaToolBar::TrackButtonDrag() {
    if (::GetCapture() != nullptr) {
        CleanupButtonDrag();
        return FALSE;
    }
    SetCapture();
    WClipCursorToWorkArea(&m_rectSavedClip);
    MSG msg;
    while (::GetCapture() == m_hWnd) {
        if (!::GetMessageA(&msg, nullptr, 0, 0)) {
            ::PostQuitMessage(static_cast<int>(msg.wParam));
            break;
        }
        switch (msg.message) {
            // Alt is held for the whole drag, so keys come as system keys too; none of
            // them may reach the frame's menu while the capture runs.
            case WM_KEYDOWN:
            case WM_SYSKEYDOWN:
            case WM_KEYUP:
            case WM_SYSKEYUP: {
                const BOOL bDown = msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN;
                if (bDown && msg.wParam == VK_ESCAPE) {
                    CleanupButtonDrag();
                    return FALSE;
                }
                // The drop copies while Ctrl is held.
                if (msg.wParam == VK_CONTROL) {
                    m_bDragCopy = bDown;
                    UpdateDragCursor(m_ptDragCurrent.x, m_ptDragCurrent.y);
                }
                continue;
            }
            case WM_CHAR:
            case WM_SYSCHAR:
                continue;
            case WM_MOUSEMOVE: {
                CPoint pt = MessagePoint(msg);
                ButtonDragMove(pt.x, pt.y);
                continue;
            }
            case WM_LBUTTONUP: {
                CPoint pt = MessagePoint(msg);
                EndButtonDrag(pt.x, pt.y);
                return TRUE;
            }
            case WM_RBUTTONDOWN:
                CleanupButtonDrag();
                return FALSE;
            default:
                ::DispatchMessageA(&msg);
                break;
        }
    }
    CleanupButtonDrag();
    return FALSE;
}

void WNorvaToolBar::CleanupButtonDrag() {
    m_bButtonDragActive = FALSE;
    if (!m_feedback.IsOpen()) return;
    m_feedback.Erase();
    MoveMark(m_feedback.m_pDC, m_rectMarkAfter, CRect(0, 0, 0, 0));
    MoveMark(m_feedback.m_pDC, m_rectMarkBefore, CRect(0, 0, 0, 0));
    if (::GetCapture() == m_hWnd) ::ReleaseCapture();
    WRestoreCursorClip(m_rectSavedClip);
    ::SetCursor(g_hCursorBeforeDrag);
    m_feedback.Close();
}

void WNorvaToolBar::EndButtonDrag(int x, int y) {
    CleanupButtonDrag();
    WToolItem *pItem = m_pDragItem;
    m_pDragItem = nullptr;
    if (pItem == nullptr || IndexOf(pItem) < 0) return;
    CPoint pt(x, y);
    WNorvaToolBar *pTarget = ToolBarNearPoint(pt, m_rectDragFloat.left, m_rectDragFloat.right);
    if (pTarget == this && !m_bFixedContents) {
        CPoint ptClient = pt;
        ScreenToClient(&ptClient);
        WToolItem *pBefore = nullptr, *pAfter = nullptr;
        InsertionNeighbours(&pBefore, &pAfter, ptClient.x, ptClient.y);
        if (pAfter == pItem || pBefore == pItem) {
            // Dropped where it stands: a drag along the bar moves the gap beside it.
            int d = IsSingleColumn() ? y - m_ptDragStart.y : x - m_ptDragStart.x;
            if (std::abs(d) > kNudgeTravel) NudgeSeparator(d > 0, pItem);
            return;
        }
    }
    BOOL bInserted = FALSE;
    if (pTarget != nullptr && !pTarget->m_bFixedContents) {
        CPoint ptClient = pt;
        pTarget->ScreenToClient(&ptClient);
        bInserted = pTarget->DropItem(ptClient.x, ptClient.y, pItem) != nullptr;
    }
    // A move removes the source only once its copy stands elsewhere, or when it was
    // dropped off every toolbar; a failed copy or a refused drop keeps it.
    const BOOL bRemove = !m_bFixedContents && !m_bDragCopy && (pTarget == nullptr || bInserted);
    if (bRemove) RemoveItemWithSeparators(pItem);
    if (bInserted) pTarget->AfterItemsChanged();
    if (bRemove && pTarget != this) AfterItemsChanged();
}
