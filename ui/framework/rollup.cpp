/*
 * Runs a single roll-up dialog and the tree that lists the roll-ups of a group. Messages enter
 * WindowProc, which offers them to an optional hook and passes what the hook declines through
 * RollupProc to WDialog; WM_INITDIALOG goes the other way round. A title is cut from the template
 * caption and then serves as the key by which the tree finds its items. Hiding either keeps the
 * window or saves its rectangle and destroys it, so the object outlives its window and can be
 * shown again. Serialize writes this state as a fixed run of nineteen words.
 */
#include "ui/framework/rollup.h"

#include <cstring>

#include "ui/look/look.h"
#include "ui/framework/rollupgrp.h"
#include "base/base.h"
#include "ui/framework/wprodinfo.h"

IMPLEMENT_SERIAL(WRollup, WDialog, 1)
IMPLEMENT_DYNAMIC(WRollupTree, CTreeCtrl)

CString WRollupBoundedText(LPCSTR lpszText, int nMax) {
    if (lpszText == nullptr) return CString();
    // Stops at nMax even when no terminator has come up, so a longer text is not read past that
    // point. nMax must not be negative: the cast would turn it into a huge limit.
    size_t n = 0;
    while (n < static_cast<size_t>(nMax) && lpszText[n] != '\0') ++n;
    return CString(lpszText, static_cast<int>(n));
}

LPCSTR WRollupHelpFile() { return WAppHelpFile(); }

// With a marker string "x", the caption "Tools\nX" gives the title "Tools" and sets *pbMarked.
// Everything after the first newline is compared, so a third line spoils the match and the whole
// caption, newlines included, becomes the title.
CString WRollupTitleFromCaption(LPCSTR lpszCaption, BOOL *pbMarked) {
    if (pbMarked != nullptr) *pbMarked = FALSE;
    if (lpszCaption == nullptr) return CString();
    const char *pNewline = std::strchr(lpszCaption, '\n');
    if (pNewline != nullptr) {
        CString marker;
        // A marker string that is missing or empty marks nothing; without the IsEmpty test a
        // caption that merely ends in a newline would match an empty marker.
        if (marker.LoadString(IDS_WROLLUP_MARKER) && !marker.IsEmpty() &&
            ::lstrcmpiA(pNewline + 1, marker) == 0) {
            if (pbMarked != nullptr) *pbMarked = TRUE;
            const int nFirst = static_cast<int>(pNewline - lpszCaption);
            return WRollupBoundedText(CString(lpszCaption, nFirst), WROLLUP_TITLE_MAX);
        }
    }
    return WRollupBoundedText(lpszCaption, WROLLUP_TITLE_MAX);
}

// WRollup ----------------------------------------------------------------------------------------

WRollup::WRollup() = default;

WRollup::~WRollup() {
    // The extra list's elements belong to whoever added them.
    m_extra.RemoveAll();
}

void WRollup::DoDataExchange(CDataExchange *pDX) { WDialog::DoDataExchange(pDX); }

HINSTANCE WRollup::GetTemplateInstance() {
    if (m_pfnHook == nullptr) return nullptr;
    // Starts at 0, so a hook that leaves it alone yields a null instance. The hook is called with
    // a null window here and must not rely on one.
    DWORD dwModule = 0;
    m_pfnHook(nullptr, WM_PAGE_TEMPLATE_MODULE, 0, reinterpret_cast<LPARAM>(&dwModule));
    return reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(dwModule));
}

DWORD WRollup::Query(WPARAM wParam, DWORD dwValue) {
    // Lives on the stack, which is enough because SendMessage returns only after the query has
    // been handled.
    WRollupQueryData data = {dwValue, 0};
    if (m_hWnd != nullptr) ::SendMessageA(m_hWnd, WM_WROLLUP_QUERY, wParam, reinterpret_cast<LPARAM>(&data));
    return data.dwAnswer;
}

void WRollup::CustomizeGroupMenu(CMenu *) {}

BOOL WRollup::CreateRollup(UINT nTemplateId, CWnd *pParentWnd, LPARAM lInitParam) {
    // MAKEINTRESOURCE carries 16 bits, so 0x12345 would be kept as 0x2345. The stored id later
    // serves LoadTitle, the context help and Serialize.
    m_nTemplateId = static_cast<int>(LOWORD(nTemplateId));
    return CreateByName(MAKEINTRESOURCEA(LOWORD(nTemplateId)), pParentWnd, lInitParam);
}

void WRollup::GiveFocusBack() {
    if (m_bGiveFocusBack) return;
    CWnd *pOwner = m_pGroup != nullptr ? m_pGroup->m_pOwner : nullptr;
    if (pOwner != nullptr && pOwner->m_hWnd != nullptr) ::SetFocus(pOwner->m_hWnd);
}

void WRollup::LoadTitle() {
    if (m_lpszTemplateName == nullptr && m_nTemplateId != 0) m_lpszTemplateName = MAKEINTRESOURCEA(m_nTemplateId);
    LoadCaption();
    // The raw caption and the finished title share m_strCaption, so the title replaces the text it
    // was cut from.
    SetTitle(WRollupTitleFromCaption(m_strCaption, nullptr));
}

CRect WRollup::RectInParent() const {
    CRect rect;
    if (m_hWnd == nullptr) return rect;
    ::GetWindowRect(m_hWnd, &rect);
    HWND hParent = ::GetParent(m_hWnd);
    // Maps both corners in one call; the null source window stands for screen coordinates.
    if (hParent != nullptr) ::MapWindowPoints(nullptr, hParent, reinterpret_cast<POINT *>(&rect), 2);
    return rect;
}

BOOL WRollup::RefusesClose() {
    // A window that does not answer leaves this at 0, which counts as consent.
    DWORD dwAnswer = 0;
    if (m_hWnd != nullptr) ::SendMessageA(m_hWnd, WM_WROLLUP_CLOSEQUERY, 0, reinterpret_cast<LPARAM>(&dwAnswer));
    return dwAnswer != 0;
}

void WRollup::Hide() {
    if (m_hWnd == nullptr) return;
    if (!m_bDestroyOnHide) {
        // The window and what its controls hold survive, and the next ShowRollup skips the
        // creation because m_hWnd is still set.
        ShowWindow(SW_HIDE);
        return;
    }
    // Must be read while the window exists. ShowRollup takes the size from here when it makes the
    // window again.
    m_rectSaved = RectInParent();
    // Moves the focus out of the window before it is destroyed.
    if (m_pGroup != nullptr && m_pGroup->m_hWnd != nullptr) ::SetFocus(m_pGroup->m_hWnd);
    m_bShown = FALSE;
    DestroyWindow();
}

BOOL WRollup::OnInitDialog() {
    WDialog::OnInitDialog();
    ::GetWindowRect(m_hWnd, &m_rectInitial);
    // Screen coordinates become those of the parent, the form in which Serialize stores this
    // rectangle.
    if (HWND hParent = ::GetParent(m_hWnd))
        ::MapWindowPoints(nullptr, hParent, reinterpret_cast<POINT *>(&m_rectInitial), 2);
    UiSubclassDialog3D(m_hWnd, AfxGetInstanceHandle(), 1);
    return TRUE;
}

// Without a group, or in one that is kept open, this just hands back the focus. Otherwise the
// whole group is told to close, and CloseGroup asks each roll-up window before it hides anything.
void WRollup::OnOK() {
    if (m_pGroup == nullptr || m_pGroup->m_bKeepOpen)
        GiveFocusBack();
    else if (m_pGroup->m_hWnd != nullptr)
        m_pGroup->SendMessage(WM_COMMAND, ID_WGROUP_CLOSE, 0);
}

// WDialog::OnCancel is not called, so Escape leaves the roll-up open.
void WRollup::OnCancel() { GiveFocusBack(); }

BOOL WRollup::OnCommand(WPARAM wParam, LPARAM lParam) {
    // RollUp and CloseGroup send this command with lParam 0; a control that happens to use the
    // same id passes its window there and is not mistaken for it.
    if (LOWORD(wParam) == ID_WGROUP_CLOSE && lParam == 0) {
        // May destroy the window, hence the return without going on to the base class.
        Hide();
        return TRUE;
    }
    if (lParam != 0) {
        // A click on a button hands the focus back; typing into a field keeps it.
        char szClass[32] = "";
        ::GetClassNameA(reinterpret_cast<HWND>(lParam), szClass, sizeof szClass);
        // The class names must match exactly: a control of any other class, even an edit field
        // registered under its own name, counts as a click.
        if (::lstrcmpiA(szClass, "Edit") != 0 && ::lstrcmpiA(szClass, "ListBox") != 0 &&
            ::lstrcmpiA(szClass, "ComboBox") != 0)
            GiveFocusBack();
    }
    // Runs after the focus has moved, so a command handler that sets the focus itself has the last
    // word.
    return WDialog::OnCommand(wParam, lParam);
}

void WRollup::OnNcCreateStep(CREATESTRUCTA *pcs) {
    // WS_CAPTION includes the WS_BORDER bit, so the thin border goes together with the caption.
    LONG style = ::GetWindowLongA(m_hWnd, GWL_STYLE);
    ::SetWindowLongA(m_hWnd, GWL_STYLE, style & ~static_cast<LONG>(WS_CAPTION));
    LONG exStyle = ::GetWindowLongA(m_hWnd, GWL_EXSTYLE);
    ::SetWindowLongA(m_hWnd, GWL_EXSTYLE, exStyle & ~static_cast<LONG>(WS_EX_WINDOWEDGE));
    BOOL bMarked = FALSE;
    // lpszName is the caption from the template. An unmarked roll-up gets no title here;
    // ShowRollup has LoadTitle read it when it is still empty.
    CString title = WRollupTitleFromCaption(pcs->lpszName, &bMarked);
    if (bMarked) {
        m_nKind = WROLLUP_KIND_MARKED;
        SetTitle(title);
    }
    // The window was sized for the caption and frame just removed, so it shrinks by them. With a
    // caption height of 19, a window of 200 by 150 becomes 194 by 125 under the new shell and 198
    // by 130 otherwise.
    const int cyCaption = ::GetSystemMetrics(SM_CYCAPTION);
    int cx = pcs->cx, cy = pcs->cy;
    if (WinHasNewShell()) {
        cx -= 6;
        cy -= cyCaption + 6;
    } else {
        cx -= 2;
        cy -= cyCaption + 1;
    }
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, cx > 0 ? cx : 0, cy > 0 ? cy : 0,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

void WRollup::FocusFirstTabStop() {
    // Walks the children in z-order, which for a dialog follows the order of its template.
    for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT)) {
        const LONG style = ::GetWindowLongA(h, GWL_STYLE);
        // Tests the control's own visible bit, which is set even while the roll-up itself is still
        // hidden.
        if ((style & WS_TABSTOP) == 0 || (style & WS_VISIBLE) == 0) continue;
        ::SetFocus(h);
        // Controls with selectable text have it selected whole, so that typing replaces it.
        if (::SendMessageA(h, WM_GETDLGCODE, 0, 0) & DLGC_HASSETSEL) ::SendMessageA(h, EM_SETSEL, 0, -1);
        return;
    }
}

LRESULT WRollup::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Done before the hook is asked, as a hook that handles WM_NCCREATE would end the call further
    // down.
    if (message == WM_NCCREATE) OnNcCreateStep(reinterpret_cast<CREATESTRUCTA *>(lParam));
    LRESULT lResult = 0;
    if (m_pfnHook != nullptr) {
        if (message == WM_INITDIALOG) {
            // Initialised first, so the hook sees the controls filled.
            lResult = WDialog::WindowProc(message, wParam, lParam);
            const LRESULT lHook = m_pfnHook(m_hWnd, message, wParam, lParam);
            // For WM_INITDIALOG a hook answer of 0 also leaves the dialog's own result in place.
            if (lHook != WROLLUP_HOOK_UNHANDLED && lHook != 0) lResult = lHook;
        } else {
            const LRESULT lHook = m_pfnHook(m_hWnd, message, wParam, lParam);
            // WDialog must see the end of its window whatever the hook answered. This path goes
            // round RollupProc.
            if (message == WM_DESTROY) {
                WDialog::WindowProc(message, wParam, lParam);
                return 0;
            }
            // Here 0 is a full answer, unlike for WM_INITDIALOG; a hook that wants normal handling
            // has to return WROLLUP_HOOK_UNHANDLED.
            if (lHook != WROLLUP_HOOK_UNHANDLED) return lHook;
            lResult = RollupProc(message, wParam, lParam);
        }
    } else {
        lResult = RollupProc(message, wParam, lParam);
    }
    // The frame gets the focus back once the roll-up has settled.
    if (message == WM_INITDIALOG && !m_bGiveFocusBack && m_hWnd != nullptr) PostMessage(WM_LBUTTONUP, 0, 0);
    return lResult;
}

LRESULT WRollup::RollupProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_WROLLUP_BUSY_ON:
            m_bBusy = TRUE;
            return 0;
        case WM_WROLLUP_BUSY_OFF:
            m_bBusy = FALSE;
            return 0;
        case WM_DESTROY:
            // The children still exist during WM_DESTROY, so they can be walked here.
            for (HWND h = ::GetWindow(m_hWnd, GW_CHILD); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT)) {
                char szClass[32] = "";
                ::GetClassNameA(h, szClass, sizeof szClass);
                if (::lstrcmpiA(szClass, "SysTabControl32") == 0) ::EnableWindow(h, FALSE);
            }
            break;
        case WM_SETFOCUS:
            // Moves the focus on to a control. The message stops here because the default dialog
            // handling would choose a control by its own rule.
            FocusFirstTabStop();
            return 0;
        case WM_HELP:
        case WM_CONTEXTMENU: {
            LPCSTR lpszHelp = WRollupHelpFile();
            // There is no help until ShowRollup has set m_bShown, so none is given during
            // creation.
            if (!m_bShown || lpszHelp == nullptr) return 0;
            if (message == WM_HELP)
                return HelpWmHelp(WGetResourceInstance(), lpszHelp, wParam,
                                  reinterpret_cast<const HELPINFO *>(lParam), static_cast<UINT>(m_nTemplateId));
            return HelpWmContextMenu(WGetResourceInstance(), lpszHelp, reinterpret_cast<HWND>(wParam), lParam,
                                     static_cast<UINT>(m_nTemplateId));
        }
        case WM_MEASUREITEM:
            // Takes menu items alone; owner-drawn controls go on to WDialog.
            if (reinterpret_cast<MEASUREITEMSTRUCT *>(lParam)->CtlType == ODT_MENU) {
                OwnerMenuMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT *>(lParam));
                return TRUE;
            }
            break;
        case WM_DRAWITEM:
            if (reinterpret_cast<DRAWITEMSTRUCT *>(lParam)->CtlType == ODT_MENU) {
                OwnerMenuDrawItem(reinterpret_cast<DRAWITEMSTRUCT *>(lParam));
                return TRUE;
            }
            break;
        // Also posted by WindowProc after WM_INITDIALOG, which is how the owner gets the focus
        // back after creation.
        case WM_LBUTTONUP:
            if (m_pGroup == nullptr || m_pGroup->m_bKeepOpen) GiveFocusBack();
            break;
        default:
            break;
    }
    return WDialog::WindowProc(message, wParam, lParam);
}

void WRollup::Serialize(CArchive &ar) {
    if (ar.IsStoring()) {
        CRect rcWindow = m_hWnd != nullptr ? RectInParent() : m_rectSaved;
        // The order is the archive format, since reading goes by index. Place 3 is skipped on
        // reading, and m_bGiveFocusBack fills places 6 and 8, of which 8 is read. A roll-up of
        // fixed size stores an empty rectangle: a window at 4,4 is written as 4,4,4,4, and
        // ShowRollup then keeps the size of the template.
        const int words[] = {m_nRollupId,      m_nTemplateId,     m_nCommandId,         m_bShown,
                             m_nValue,         m_bResizable,      m_bGiveFocusBack,     m_nHelpId,
                             m_bGiveFocusBack, m_nKind,           m_bDestroyOnHide,     m_rectInitial.left,
                             m_rectInitial.top, m_rectInitial.right, m_rectInitial.bottom, rcWindow.left,
                             rcWindow.top,     m_bResizable ? rcWindow.right : rcWindow.left,
                             m_bResizable ? rcWindow.bottom : rcWindow.top};
        for (int w : words) ar << static_cast<WORD>(w);
        return;
    }
    SHORT v[19] = {};
    // All words are read before any member changes, so a refused archive leaves the object as it
    // was.
    for (SHORT &s : v) {
        WORD w = 0;
        ar >> w;
        s = static_cast<SHORT>(w);
    }
    // Nothing but these two kinds is ever written.
    if (v[9] != 0 && v[9] != WROLLUP_KIND_MARKED) AfxThrowArchiveException(CArchiveException::genericException);
    m_nRollupId = v[0];
    // Ids are widened through WORD: 40000 sits in the SHORT as -25536 and comes back as 40000.
    // Coordinates keep their sign instead.
    m_nTemplateId = static_cast<WORD>(v[1]);
    m_nCommandId = static_cast<WORD>(v[2]);
    m_bShown = FALSE;
    m_nValue = v[4];
    m_bResizable = v[5] != 0;
    m_nHelpId = static_cast<WORD>(v[7]);
    m_bGiveFocusBack = v[8] != 0;
    m_nKind = v[9];
    m_bDestroyOnHide = v[10] != 0;
    m_rectInitial.SetRect(v[11], v[12], v[13], v[14]);
    m_rectSaved.SetRect(v[15], v[16], v[17], v[18]);
    m_lpszTemplateName = MAKEINTRESOURCEA(m_nTemplateId);
}

// WRollupTree ------------------------------------------------------------------------------------

WRollupTree::~WRollupTree() = default;

// Repeated calls do nothing once the image list exists. White is the mask colour of the bitmap.
void WRollupTree::InitImages() {
    if (m_hWnd == nullptr || m_images.m_hImageList != nullptr) return;
    if (m_images.Create(IDB_WROLLUP_TREE, 16, 1, RGB(255, 255, 255))) SetImageList(&m_images, TVSIL_NORMAL);
}

void WRollupTree::Reset(LPCSTR lpszTitle) {
    if (m_hWnd == nullptr) return;
    DeleteAllItems();
    // The root carries no roll-up, so its item data is 0.
    InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM,
               WRollupBoundedText(lpszTitle, WROLLUP_ITEM_TEXT_MAX), 0, 0, 0, 0, 0, TVI_ROOT, TVI_LAST);
}

HTREEITEM WRollupTree::AddRollup(WRollup *pRollup) {
    if (m_hWnd == nullptr || pRollup == nullptr) return nullptr;
    // The title is the key for FindRollupItem and has to be there before the item is made.
    if (pRollup->GetTitle().IsEmpty()) pRollup->LoadTitle();
    HTREEITEM hRoot = GetRootItem();
    // Reset must have made the root first.
    if (hRoot == nullptr) return nullptr;
    // Image 2 is the normal one and 1 the selected one. The item holds a bare pointer, so it has
    // to be deleted before the roll-up goes.
    return InsertItem(TVIF_TEXT | TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_PARAM,
                      WRollupBoundedText(pRollup->GetTitle(), WROLLUP_ITEM_TEXT_MAX), 2, 1, 0, 0,
                      reinterpret_cast<LPARAM>(pRollup), hRoot, TVI_SORT);
}

// Items are matched by text, not by pointer, so a title must not change while its item is in the
// tree.
HTREEITEM WRollupTree::FindRollupItem(const WRollup *pRollup) const {
    if (m_hWnd == nullptr || pRollup == nullptr) return nullptr;
    const CString title = WRollupBoundedText(pRollup->GetTitle(), WROLLUP_ITEM_TEXT_MAX);
    HTREEITEM hRoot = GetRootItem();
    for (HTREEITEM h = hRoot != nullptr ? GetChildItem(hRoot) : nullptr; h != nullptr; h = GetNextSiblingItem(h))
        if (::lstrcmpiA(WRollupBoundedText(GetItemText(h), WROLLUP_ITEM_TEXT_MAX), title) == 0) return h;
    return nullptr;
}

BOOL WRollupTree::SelectRollup(WRollup *pRollup) {
    if (m_hWnd == nullptr) return FALSE;
    // Compares the stored pointer, so an item that is already selected is left alone.
    if (GetSelectedRollup() == pRollup && pRollup != nullptr) return TRUE;
    HTREEITEM h = FindRollupItem(pRollup);
    return h != nullptr && SelectItem(h);
}

BOOL WRollupTree::DeleteRollup(const WRollup *pRollup) {
    HTREEITEM h = FindRollupItem(pRollup);
    return h != nullptr && DeleteItem(h);
}

WRollup *WRollupTree::GetSelectedRollup() const {
    if (m_hWnd == nullptr) return nullptr;
    HTREEITEM h = GetSelectedItem();
    // The root stands for the group itself.
    if (h == nullptr || h == GetRootItem()) return nullptr;
    return reinterpret_cast<WRollup *>(GetItemData(h));
}

LRESULT WRollupTree::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // Without DLGC_WANTTAB the dialog manager would use Tab for itself and the key branch below
    // would not run.
    if (message == WM_GETDLGCODE) return CTreeCtrl::WindowProc(message, wParam, lParam) | DLGC_WANTTAB;
    if (message == WM_KEYDOWN && wParam == VK_TAB) {
        WRollup *pRollup = GetSelectedRollup();
        // The roll-up answers WM_SETFOCUS by passing the focus to its first tab stop.
        if (pRollup != nullptr && pRollup->m_hWnd != nullptr) ::SetFocus(pRollup->m_hWnd);
        return 0;
    }
    return CTreeCtrl::WindowProc(message, wParam, lParam);
}
