/*
 * Wraps system menu handles in objects and forwards most item operations straight to the matching
 * system call. A handle map ties each owned handle to its object: creating and loading end in
 * Attach, which enters the handle, and Detach takes it out again. DestroyMenu detaches before it
 * destroys, and DeleteMenu releases the object of a pop-up that died with its item, so the map
 * does not keep handles the system may reuse. Lookups by handle and GetSubMenu go through the same
 * map.
 */
#include "classlib/clsmenu.h"

#include <cstring>

#include "classlib/clscmd.h"
#include "classlib/clsgdi.h"
#include "classlib/clswnd.h"

IMPLEMENT_DYNCREATE(CMenu, CObject)

namespace {

CHandleMap<CMenu, HMENU> &MenuMap() { return ClsThreadHandleMap<CMenu, HMENU, &CMenu::m_hMenu>(); }

// With MF_BITMAP the system reads the text argument as a bitmap handle, hence the cast. A null
// object gives a null handle.
LPCSTR BitmapItem(const CBitmap *pBmp) {
    return reinterpret_cast<LPCSTR>(pBmp != nullptr ? pBmp->m_hObject : nullptr);
}

}  // namespace

// Does nothing for an object that was detached or never held a menu.
CMenu::~CMenu() { DestroyMenu(); }

CMenu *CMenu::FromHandle(HMENU hMenu) { return ClsFromHandle(MenuMap(), hMenu, &CMenu::m_hMenu); }

CMenu *CMenu::FromHandlePermanent(HMENU hMenu) { return ClsFromHandlePermanent(MenuMap(), hMenu); }

void CMenu::DeleteTempMap() { MenuMap().DeleteTemp(); }

BOOL CMenu::Attach(HMENU hNewMenu) {
    // Refuses null and handles that are no longer menus before the map is touched.
    if (!::IsMenu(hNewMenu)) return FALSE;
    return ClsAttachHandle(MenuMap(), this, m_hMenu, hNewMenu);
}

HMENU CMenu::Detach() { return ClsDetachHandle(MenuMap(), this, m_hMenu); }

BOOL CMenu::CreateMenu() {
    // Creating over a held menu would lose its handle, so the caller must destroy or detach it
    // first. The other creating and loading methods keep the same rule.
    if (m_hMenu != nullptr) return FALSE;
    HMENU h = ::CreateMenu();
    if (h == nullptr) return FALSE;
    return Attach(h);
}

BOOL CMenu::CreatePopupMenu() {
    if (m_hMenu != nullptr) return FALSE;
    HMENU h = ::CreatePopupMenu();
    if (h == nullptr) return FALSE;
    return Attach(h);
}

BOOL CMenu::LoadMenu(LPCSTR lpszResourceName) {
    // The overload taking a number turns id 0 into a null pointer, so that id is refused here too.
    if (m_hMenu != nullptr || lpszResourceName == nullptr) return FALSE;
    HMENU h = ::LoadMenuA(AfxGetResourceHandle(), lpszResourceName);
    if (h == nullptr) return FALSE;
    return Attach(h);
}

BOOL CMenu::LoadMenuIndirect(const void *lpMenuTemplate) {
    if (m_hMenu != nullptr || lpMenuTemplate == nullptr) return FALSE;
    HMENU h = ::LoadMenuIndirectA(lpMenuTemplate);
    if (h == nullptr) return FALSE;
    return Attach(h);
}

BOOL CMenu::DestroyMenu() {
    if (m_hMenu == nullptr) return FALSE;
    // Detach runs first, as the argument, so the object is already empty and out of the map when
    // the system frees the handle. It stays empty even if the system call fails.
    return ::DestroyMenu(Detach());
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
    return ::AppendMenuA(m_hMenu, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::AppendMenu(UINT nFlags, UINT_PTR nIDNewItem, const CBitmap *pBmp) {
    // MF_BITMAP is added here, so callers need not pass it; the insert and modify forms do the
    // same.
    return ::AppendMenuA(m_hMenu, nFlags | MF_BITMAP, nIDNewItem, BitmapItem(pBmp));
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
    return ::InsertMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::InsertMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, const CBitmap *pBmp) {
    return ::InsertMenuA(m_hMenu, nPosition, nFlags | MF_BITMAP, nIDNewItem, BitmapItem(pBmp));
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, LPCSTR lpszNewItem) {
    return ::ModifyMenuA(m_hMenu, nPosition, nFlags, nIDNewItem, lpszNewItem);
}

BOOL CMenu::ModifyMenu(UINT nPosition, UINT nFlags, UINT_PTR nIDNewItem, const CBitmap *pBmp) {
    return ::ModifyMenuA(m_hMenu, nPosition, nFlags | MF_BITMAP, nIDNewItem, BitmapItem(pBmp));
}

BOOL CMenu::RemoveMenu(UINT nPosition, UINT nFlags) { return ::RemoveMenu(m_hMenu, nPosition, nFlags); }

BOOL CMenu::DeleteMenu(UINT nPosition, UINT nFlags) {
    // A pop-up that an object owns dies with the item: that object must not destroy
    // it a second time (the handle could by then belong to another menu).
    const UINT byPos = nFlags & MF_BYPOSITION;
    // The pop-up must be found before the deletion, since afterwards the item that leads to it is
    // gone.
    HMENU hSub = nullptr;
    if (byPos) {
        hSub = ::GetSubMenu(m_hMenu, static_cast<int>(nPosition));
    } else {
        const int n = ::GetMenuItemCount(m_hMenu);
        for (int i = 0; i < n; ++i) {
            // A plain command with this id is the item meant: the search ends with hSub null and
            // no object needs releasing.
            if (::GetMenuItemID(m_hMenu, i) == nPosition) break;
            HMENU h = ::GetSubMenu(m_hMenu, i);
            // A pop-up item has no command id of its own. It is matched by its handle cut to 32
            // bits, the form in which a caller can pass it in nPosition.
            if (h != nullptr && static_cast<UINT>(reinterpret_cast<UINT_PTR>(h)) == nPosition) {
                hSub = h;
                break;
            }
        }
    }
    if (!::DeleteMenu(m_hMenu, nPosition, nFlags)) return FALSE;
    // Only a pop-up that is really gone is released. The permanent lookup avoids making a wrapper
    // for a dead handle, and Detach empties the owner without destroying anything.
    if (hSub != nullptr && !::IsMenu(hSub)) {
        if (CMenu *pOwner = FromHandlePermanent(hSub)) pOwner->Detach();
    }
    return TRUE;
}

UINT CMenu::CheckMenuItem(UINT nIDCheckItem, UINT nCheck) {
    return static_cast<UINT>(::CheckMenuItem(m_hMenu, nIDCheckItem, nCheck));
}

UINT CMenu::EnableMenuItem(UINT nIDEnableItem, UINT nEnable) {
    // The system's -1 for a missing item becomes 0xFFFFFFFF through the cast.
    return static_cast<UINT>(::EnableMenuItem(m_hMenu, nIDEnableItem, nEnable));
}

BOOL CMenu::CheckMenuRadioItem(UINT nIDFirst, UINT nIDLast, UINT nIDItem, UINT nFlags) {
    return ::CheckMenuRadioItem(m_hMenu, nIDFirst, nIDLast, nIDItem, nFlags);
}

BOOL CMenu::SetMenuItemBitmaps(UINT nPosition, UINT nFlags, const CBitmap *pBmpUnchecked,
                               const CBitmap *pBmpChecked) {
    return ::SetMenuItemBitmaps(m_hMenu, nPosition, nFlags,
                                static_cast<HBITMAP>(pBmpUnchecked ? pBmpUnchecked->m_hObject : nullptr),
                                static_cast<HBITMAP>(pBmpChecked ? pBmpChecked->m_hObject : nullptr));
}

BOOL CMenu::SetDefaultItem(UINT uItem, BOOL fByPos) { return ::SetMenuDefaultItem(m_hMenu, uItem, fByPos); }

UINT CMenu::GetDefaultItem(UINT gmdiFlags, BOOL fByPos) const {
    // The system takes the position flag before the search flags, the reverse of this method's
    // order.
    return ::GetMenuDefaultItem(m_hMenu, fByPos, gmdiFlags);
}

int CMenu::GetMenuItemCount() const { return m_hMenu != nullptr ? ::GetMenuItemCount(m_hMenu) : -1; }

UINT CMenu::GetMenuItemID(int nPos) const { return ::GetMenuItemID(m_hMenu, nPos); }

UINT CMenu::GetMenuState(UINT nID, UINT nFlags) const { return ::GetMenuState(m_hMenu, nID, nFlags); }

int CMenu::GetMenuString(UINT nIDItem, LPSTR lpString, int nMaxCount, UINT nFlags) const {
    if (lpString == nullptr || nMaxCount <= 0) return 0;
    // Read whole and cut here: not every system terminates a text it had to cut.
    CString text;
    GetMenuString(nIDItem, text, nFlags);
    // Leaves room for the terminator: with nMaxCount 5 the text "Cascade" gives n = 4, so "Casc"
    // is stored and 4 returned.
    const int n = text.GetLength() < nMaxCount - 1 ? text.GetLength() : nMaxCount - 1;
    std::memcpy(lpString, static_cast<LPCSTR>(text), static_cast<size_t>(n));
    lpString[n] = '\0';
    return n;
}

int CMenu::GetMenuString(UINT nIDItem, CString &rString, UINT nFlags) const {
    rString.Empty();
    // A null buffer makes the system answer only the length, without the terminator.
    const int n = ::GetMenuStringA(m_hMenu, nIDItem, nullptr, 0, nFlags);
    // An item without text or a missing item leaves rString empty.
    if (n <= 0) return 0;
    const int nCopied = ::GetMenuStringA(m_hMenu, nIDItem, rString.GetBuffer(n), n + 1, nFlags);
    // The result is held between 0 and n, the room asked for, in case the second call fails or
    // reports another length than the first.
    rString.ReleaseBuffer(nCopied <= 0 ? 0 : (nCopied < n ? nCopied : n));
    return rString.GetLength();
}

BOOL CMenu::GetMenuItemInfo(UINT uItem, LPMENUITEMINFOA lpMenuItemInfo, BOOL fByPos) const {
    return ::GetMenuItemInfoA(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}

BOOL CMenu::SetMenuItemInfo(UINT uItem, LPMENUITEMINFOA lpMenuItemInfo, BOOL fByPos) {
    return ::SetMenuItemInfoA(m_hMenu, uItem, fByPos, lpMenuItemInfo);
}

CMenu *CMenu::GetSubMenu(int nPos) const {
    if (m_hMenu == nullptr) return nullptr;
    return FromHandle(::GetSubMenu(m_hMenu, nPos));
}

BOOL CMenu::TrackPopupMenu(UINT nFlags, int x, int y, CWnd *pWnd, LPCRECT lpRect) {
    HWND hWnd = pWnd != nullptr ? pWnd->GetSafeHwnd() : nullptr;
    // The system needs a window to own the pop-up and receive its messages. With TPM_RETURNCMD
    // this FALSE looks the same as no command chosen.
    if (m_hMenu == nullptr || hWnd == nullptr) return FALSE;
    return ::TrackPopupMenu(m_hMenu, nFlags, x, y, 0, hWnd, lpRect);
}

void CMenu::DrawItem(LPDRAWITEMSTRUCT) {}

void CMenu::MeasureItem(LPMEASUREITEMSTRUCT) {}
