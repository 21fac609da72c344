/* A push button that drops a popup menu below itself, with a small down-pointing
 * triangle after its caption. Dialog items of class "WMenuButton" are subclassed
 * with one; the owner hands it the menu and the window that gets the menu's commands.
 * The parent hears WM_COMMAND code 1 before the menu drops and 2 after it closes. */
#ifndef NORVA_MENUBTN_H
#define NORVA_MENUBTN_H

#include <windows.h>

#include "classlib/classlib.h"

#define MBN_DROPDOWN 1
#define MBN_CLOSEUP 2

/* Registers the "WMenuButton" window class; a failure is ignored. */
void WMenuButtonRegisterClass();

class WMenuButton : public CWnd {
public:
    WMenuButton();

    virtual void OnDropDown();
    virtual void OnCloseUp();

    /* A null receiver means the application's main window. */
    void SetMenu(CMenu *pMenu, CWnd *pReceiver);
    void DropMenu();

    BOOL IsPressed() const { return m_bPressed; }
    CMenu *GetDropMenu() const { return m_pMenu; }
    CWnd *GetReceiver() const { return m_pReceiver; }
    /* The caption's mnemonic (the character after the first "&", upper case), or 0. */
    UINT GetMnemonic() const;

    BOOL m_bPressed;
    DWORD m_dwLastClose;
    CMenu *m_pMenu;
    CWnd *m_pReceiver;

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void Paint(HDC hDC);
    void NotifyParent(int nCode);
};

#endif
