/* A combo box that stands on a framework toolbar as one of its items: a child window of
 * the toolbar and a window item at once. Its notifications become overridable
 * operations (a result of 1 consumes the notification, 0 lets it go on to the toolbar's
 * owner), Enter and Escape at the end of a selection reach the item interface, its
 * drop-down list is sized to the screen, and its edit field runs under a class of its
 * own. While buttons may be dragged (the toolbar system unlocked and Alt held) a left
 * press starts a button drag of its toolbar instead of opening it.
 *
 * Other parts set their combo boxes up in Attach: they create the window there and
 * then call this class's Attach. */
#ifndef NORVA_WTOOLCOMBO_H
#define NORVA_WTOOLCOMBO_H

#include <windows.h>

#include "classlib/classlib.h"
#include "ui/framework/wtoolitem.h"

class WNorvaToolBarCombo;

class WNorvaToolBarComboEdit : public CEdit {
    DECLARE_DYNAMIC(WNorvaToolBarComboEdit)
public:
    WNorvaToolBarCombo *m_pCombo = nullptr;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

class WNorvaToolBarCombo : public CComboBox, public WToolWindowItem {
public:
    WNorvaToolBarCombo();
    ~WNorvaToolBarCombo() override;

    // Item operations that differ from a plain window item.
    int Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand, UINT nVertCommand, int nImageRow,
               int nImageIndex, int x, int y) override;
    BOOL WantsSeparators() const override;
    DWORD IsTabStop() const override;
    void TakeFocus() override;

    // Operations added after the combo box's, in slot order.
    virtual int GetMaxDropHeight();
    virtual int GetMinDropHeight();
    virtual BOOL OnDropDown();
    virtual void SubclassEdit(HWND hWndEdit);
    virtual BOOL OnCloseUp();
    virtual BOOL OnDblClk();
    virtual BOOL OnEditChange();
    virtual BOOL OnEditUpdate();
    virtual BOOL OnErrSpace();
    virtual BOOL OnSelEndCancel();
    virtual BOOL OnSelEndOk();
    virtual BOOL OnComboKillFocus();
    virtual BOOL OnSelChange();
    virtual BOOL OnComboSetFocus();

    /* The mouse message while buttons may be dragged: the arrow cursor, a left press
     * (point in this combo box's client coordinates) starting the drag, the rest
     * consumed. FALSE when dragging is not allowed and the message takes its course. */
    BOOL HandleDragMouse(UINT message, WPARAM wParam, CPoint ptClient);

    BOOL m_bEditSubclassed = FALSE;
    WNorvaToolBarComboEdit m_edit;

protected:
    BOOL PreCreateWindow(CREATESTRUCT &cs) override;
    BOOL OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

/* TRUE while buttons may be dragged between toolbars: not locked and Alt held. */
BOOL IsButtonDragAllowed();

#endif
