/* Check-box tree: checks kept in the items' state images, mouse and space-bar toggles. */
#include "ui/controls/checktree.h"

namespace {

// State image of a check, as the item state holds it.
UINT StateImage(int check, BOOL pressed) { return INDEXTOSTATEIMAGEMASK(check + (pressed ? 4 : 1)); }

}  // namespace

BEGIN_MESSAGE_MAP(CCheckTreeCtrl, CTreeCtrl)
ON_WM_LBUTTONDOWN()
ON_WM_LBUTTONDBLCLK()
ON_WM_LBUTTONUP()
ON_WM_MOUSEMOVE()
ON_WM_KEYDOWN()
ON_WM_KEYUP()
ON_WM_CAPTURECHANGED()
END_MESSAGE_MAP()

int CCheckTreeCtrl::GetCheck(HTREEITEM hItem) const {
    // The state image index sits in bits 12 to 15: a state of 0x5000 gives 5, a pressed checked
    // box. An item with no state image gives 0 and reads as partly checked.
    UINT image = GetItemState(hItem, TVIS_STATEIMAGEMASK) >> 12;
    if (image == 1 || image == 4) return CHECKTREE_UNCHECKED;
    if (image == 2 || image == 5) return CHECKTREE_CHECKED;
    return CHECKTREE_PARTLY;
}

void CCheckTreeCtrl::SetItemCheck(HTREEITEM hItem, int nCheck, BOOL bPressed) {
    SetItemState(hItem, StateImage(nCheck, bPressed), TVIS_STATEIMAGEMASK);
    // The box lies left of the text: repaint the whole line.
    RECT line;
    // GetItemRect fails for an item that is not visible, say under a collapsed parent; there is
    // nothing to repaint then.
    if (GetItemRect(hItem, &line, FALSE)) InvalidateRect(&line, FALSE);
}

void CCheckTreeCtrl::SetDescendants(HTREEITEM hItem, int nCheck) {
    for (HTREEITEM child = GetChildItem(hItem); child; child = GetNextSiblingItem(child)) {
        SetItemCheck(child, nCheck, FALSE);
        SetDescendants(child, nCheck);
    }
}

// Only direct children are read, so their own checks must be right first. One partly checked child
// is enough to make the parent partly checked, and so is one checked beside one unchecked. A leaf
// keeps its check.
void CCheckTreeCtrl::Recompute(HTREEITEM hItem) {
    HTREEITEM child = GetChildItem(hItem);
    if (!child) return;
    bool anyChecked = false, anyUnchecked = false, anyPartly = false;
    for (; child; child = GetNextSiblingItem(child)) {
        switch (GetCheck(child)) {
            case CHECKTREE_CHECKED: anyChecked = true; break;
            case CHECKTREE_UNCHECKED: anyUnchecked = true; break;
            default: anyPartly = true; break;
        }
    }
    int check = anyPartly || (anyChecked && anyUnchecked) ? CHECKTREE_PARTLY
              : anyChecked ? CHECKTREE_CHECKED : CHECKTREE_UNCHECKED;
    SetItemCheck(hItem, check, FALSE);
}

void CCheckTreeCtrl::SetCheck(HTREEITEM hItem, int nCheck) {
    SetItemCheck(hItem, nCheck, FALSE);
    SetDescendants(hItem, nCheck);
    // Walks up from the nearest parent, since each Recompute reads the result of the level below.
    for (HTREEITEM parent = GetParentItem(hItem); parent; parent = GetParentItem(parent)) Recompute(parent);
}

void CCheckTreeCtrl::Toggle(HTREEITEM hItem) {
    // GetCheck ignores the pressed look, so a box shown with image 5 toggles from checked to image
    // 1.
    SetCheck(hItem, GetCheck(hItem) == CHECKTREE_CHECKED ? CHECKTREE_UNCHECKED : CHECKTREE_CHECKED);
}

HTREEITEM CCheckTreeCtrl::HitBox(CPoint point, BOOL bActiveOnly) const {
    UINT flags = 0;
    HTREEITEM item = HitTest(point, &flags);
    if (!item || !(flags & TVHT_ONITEMSTATEICON)) return nullptr;
    if (bActiveOnly && item != m_hActiveItem) return nullptr;
    return item;
}

// Sent, not posted, and after Toggle, so the parent already reads the new checks while handling
// it. The item itself is not passed.
void CCheckTreeCtrl::NotifyParent() {
    ::SendMessageA(::GetParent(m_hWnd), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), CHECKTREEN_TOGGLED),
                   reinterpret_cast<LPARAM>(m_hWnd));
}

void CCheckTreeCtrl::OnLButtonDown(UINT, CPoint point) {
    // m_hActiveItem serves both mouse and space bar, so a click while the bar is held goes to the
    // tree instead.
    HTREEITEM item = m_bSpaceDown ? nullptr : HitBox(point, FALSE);
    if (!item) {
        Default();
        return;
    }
    // The tree does not see this press: it would select or start a drag.
    m_hActiveItem = item;
    m_bPressing = TRUE;
    m_bPressedLook = TRUE;
    SetCapture();
    SetItemCheck(item, GetCheck(item), TRUE);
}

// The second press of a quick pair arrives as a double click; without this it would not toggle the
// box.
void CCheckTreeCtrl::OnLButtonDblClk(UINT nFlags, CPoint point) { OnLButtonDown(nFlags, point); }

void CCheckTreeCtrl::OnMouseMove(UINT, CPoint point) {
    if (m_bPressing) {
        // Sliding onto another item's box counts as off the box.
        BOOL onBox = HitBox(point, TRUE) != nullptr;
        if (onBox != m_bPressedLook) {
            m_bPressedLook = onBox;
            SetItemCheck(m_hActiveItem, GetCheck(m_hActiveItem), m_bPressedLook);
        }
    }
    Default();
}

void CCheckTreeCtrl::OnLButtonUp(UINT, CPoint point) {
    if (m_bPressing) {
        // Cleared before the capture is released: the release sends WM_CAPTURECHANGED at once, and
        // CancelPress must find no press to cancel.
        m_bPressing = FALSE;
        ::ReleaseCapture();
        if (HitBox(point, TRUE)) {
            Toggle(m_hActiveItem);
            NotifyParent();
        } else {
            // No move may have come between leaving the box and the release.
            SetItemCheck(m_hActiveItem, GetCheck(m_hActiveItem), FALSE);
        }
        m_bPressedLook = FALSE;
    }
    Default();
}

void CCheckTreeCtrl::CancelPress() {
    if (!m_bPressing) return;
    m_bPressing = FALSE;
    m_bPressedLook = FALSE;
    SetItemCheck(m_hActiveItem, GetCheck(m_hActiveItem), FALSE);
}

void CCheckTreeCtrl::OnCaptureChanged(CWnd *) {
    // Another window took the mouse in the middle of a press: the press ends unused.
    CancelPress();
    Default();
}

void CCheckTreeCtrl::OnKeyDown(UINT nChar, UINT, UINT) {
    // Key repeat sends more key downs while the bar is held; m_bSpaceDown lets only the first one
    // in.
    if (nChar == VK_SPACE && !m_bSpaceDown && !m_bPressing) {
        // The item is fixed here, so the release toggles it even if the caret moves meanwhile.
        m_hActiveItem = GetSelectedItem();
        if (!m_hActiveItem) return;
        m_bSpaceDown = TRUE;
        SetItemCheck(m_hActiveItem, GetCheck(m_hActiveItem), TRUE);
    }
    Default();
}

void CCheckTreeCtrl::OnKeyUp(UINT nChar, UINT, UINT) {
    if (nChar == VK_SPACE && m_bSpaceDown) {
        m_bSpaceDown = FALSE;
        Toggle(m_hActiveItem);
        NotifyParent();
    }
    Default();
}
