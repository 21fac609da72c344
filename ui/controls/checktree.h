/* Check-box tree: a tree control whose every item carries a three-state check box
 * (unchecked, checked, partly checked) as its state image.
 *
 * The owner gives the tree a state image list of six images: 1 unchecked, 2 checked,
 * 3 partly checked, and 4 to 6 the same three pressed. Clicking a box or pressing the
 * space bar on the caret item toggles it; the new check passes to every descendant,
 * each ancestor shows whether all, none or some of its children are checked, and the
 * parent receives WM_COMMAND with MAKEWPARAM(control id, CHECKTREEN_TOGGLED) and the
 * tree's window. The box looks pressed while the button or the space bar is held;
 * a press that ends off the box changes nothing. User-interface thread only. */
#ifndef NORVA_CHECKTREE_H
#define NORVA_CHECKTREE_H

#include "classlib/classlib.h"

/* Notification code of a toggle by the user. */
#define CHECKTREEN_TOGGLED 1

/* Check values. */
#define CHECKTREE_UNCHECKED 0
#define CHECKTREE_CHECKED 1
#define CHECKTREE_PARTLY 2

class CCheckTreeCtrl : public CTreeCtrl {
public:
    /* 0 unchecked (image 1 or 4), 1 checked (2 or 5), 2 partly checked (anything else). */
    int GetCheck(HTREEITEM hItem) const;
    /* Shows the check (0 to 2), pressed or not, and repaints the item's whole line. */
    void SetItemCheck(HTREEITEM hItem, int nCheck, BOOL bPressed);
    /* Sets the item and all its descendants, then recomputes its ancestors. */
    void SetCheck(HTREEITEM hItem, int nCheck);
    /* Checked becomes unchecked; unchecked and partly checked become checked. */
    void Toggle(HTREEITEM hItem);

protected:
    BOOL m_bPressing = FALSE;    // the left button went down on a box
    BOOL m_bPressedLook = FALSE; // the box under the pointer is shown pressed
    BOOL m_bSpaceDown = FALSE;   // the space bar went down on the caret item
    HTREEITEM m_hActiveItem = nullptr;

    /* The item whose box is at the point; with bActiveOnly, only the active item's. */
    HTREEITEM HitBox(CPoint point, BOOL bActiveOnly) const;
    void SetDescendants(HTREEITEM hItem, int nCheck);
    void Recompute(HTREEITEM hItem);
    void NotifyParent();
    /* Ends a press without toggling (the capture was taken away). */
    void CancelPress();

    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnKeyUp(UINT nChar, UINT nRepCnt, UINT nFlags);
    void OnCaptureChanged(CWnd *pWnd);
    DECLARE_MESSAGE_MAP()
};

#endif
