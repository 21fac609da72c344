/* CMenu: a menu bar or pop-up menu of the system.
 *
 * An object that created, loaded or attached a menu owns it and destroys it in its
 * destructor; Detach a menu that a window keeps (SetMenu) or that another menu holds
 * as a pop-up before the object goes. FromHandle answers the owning object or a
 * temporary wrapper that lives until the thread is next idle (see clsgdi.h).
 *
 * Owner-drawn items: a window that receives WM_MEASUREITEM or WM_DRAWITEM for a menu
 * item finds the menu's object with FromHandlePermanent and calls its MeasureItem
 * and DrawItem. */
#ifndef NORVA_CLSMENU_H
#define NORVA_CLSMENU_H

#include <windows.h>

#include "classlib/core/clscore.h"

class CWnd;
class CBitmap;

class CMenu : public CObject {
    DECLARE_DYNCREATE(CMenu)
public:
    CMenu() = default;
    ~CMenu() override;
    CMenu(const CMenu &) = delete;
    CMenu &operator=(const CMenu &) = delete;

    HMENU m_hMenu = nullptr;

    /* The object must exist; for a pointer that may be null use the static form. */
    HMENU GetSafeHmenu() const { return m_hMenu; }
    static HMENU GetSafeHmenu(const CMenu *pMenu) { return pMenu != nullptr ? pMenu->m_hMenu : nullptr; }
    operator HMENU() const { return m_hMenu; }

    static CMenu *FromHandle(HMENU hMenu);
    /* The owning object, or null. */
    static CMenu *FromHandlePermanent(HMENU hMenu);
    static void DeleteTempMap();

    /* Takes ownership; FALSE for a null handle, one that is no menu, or while this
     * object already holds one. */
    BOOL Attach(HMENU hNewMenu);
    HMENU Detach();

    BOOL CreateMenu();
    BOOL CreatePopupMenu();
    /* From the class library's resource module (AfxGetResourceHandle). */
    BOOL LoadMenu(LPCSTR lpszResourceName);
    BOOL LoadMenu(UINT nIDResource) { return LoadMenu(MAKEINTRESOURCEA(nIDResource)); }
    BOOL LoadMenuIndirect(const void *lpMenuTemplate);
    BOOL DestroyMenu();

    /* Items. nFlags of the system: MF_BYCOMMAND or MF_BYPOSITION, MF_STRING,
     * MF_POPUP (nIDNewItem is then the pop-up's handle), MF_SEPARATOR and so on. */
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    BOOL AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const CBitmap *pBmp);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    BOOL InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, const CBitmap *pBmp);
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem = 0, LPCSTR lpszNewItem = nullptr);
    BOOL ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, const CBitmap *pBmp);
    /* RemoveMenu keeps a pop-up alive; DeleteMenu destroys it. */
    BOOL RemoveMenu(UINT nPosition, UINT nFlags);
    BOOL DeleteMenu(UINT nPosition, UINT nFlags);

    /* Previous state (MF_CHECKED / MF_ENABLED ...), or 0xFFFFFFFF when there is no
     * such item. */
    UINT CheckMenuItem(UINT nIDCheckItem, UINT nCheck);
    UINT EnableMenuItem(UINT nIDEnableItem, UINT nEnable);
    BOOL CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags);
    BOOL SetMenuItemBitmaps(UINT nPosition, UINT nFlags, const CBitmap *pBmpUnchecked,
                            const CBitmap *pBmpChecked);
    BOOL SetDefaultItem(UINT uItem, BOOL fByPos = FALSE);
    UINT GetDefaultItem(UINT gmdiFlags, BOOL fByPos = FALSE) const;

    /* -1 for no menu. */
    int GetMenuItemCount() const;
    /* The command id of the item at nPos; 0 for a separator, 0xFFFFFFFF for a
     * pop-up or no item. */
    UINT GetMenuItemID(int nPos) const;
    UINT GetMenuState(UINT nID, UINT nFlags) const;
    /* Characters copied (without the terminator); 0 for no such item. */
    int GetMenuString(UINT nIDItem, LPSTR lpString, int nMaxCount, UINT nFlags) const;
    int GetMenuString(UINT nIDItem, CString &rString, UINT nFlags) const;
    BOOL GetMenuItemInfo(UINT uItem, LPMENUITEMINFOA lpMenuItemInfo, BOOL fByPos = FALSE) const;
    BOOL SetMenuItemInfo(UINT uItem, LPMENUITEMINFOA lpMenuItemInfo, BOOL fByPos = FALSE);
    /* The pop-up at nPos as its owning object or a temporary wrapper; null when the
     * item opens none. */
    CMenu *GetSubMenu(int nPos) const;
    DWORD GetMenuContextHelpId() const { return ::GetMenuContextHelpId(m_hMenu); }
    BOOL SetMenuContextHelpId(DWORD dwContextHelpId) {
        return ::SetMenuContextHelpId(m_hMenu, dwContextHelpId);
    }

    /* Shows the pop-up at the screen point; commands go to pWnd. With TPM_RETURNCMD
     * answers the chosen command (0 for none). */
    BOOL TrackPopupMenu(UINT nFlags, int x, int y, CWnd *pWnd, LPCRECT lpRect = nullptr);

    /* Owner-drawn items; the defaults do nothing. */
    virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
    virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);

    BOOL operator==(const CMenu &menu) const { return m_hMenu == menu.m_hMenu; }
    BOOL operator!=(const CMenu &menu) const { return m_hMenu != menu.m_hMenu; }
};

#endif
