/*
 * Gives dialogs, property sheets and pages one shared way of answering context help. The message
 * maps lead to the WProdHelp handlers, which ask the Self class for the window last asked about
 * (m_hWndHit) and for the help key. ContextHelpMenu stores that window before it shows a menu; the
 * chosen item comes back as WM_COMMAND and reads it. Help calls take their map from WFindHelpMap,
 * give up quietly without one, and leave through WCallHelp. CloneTemplate is separate: it dresses
 * a sheet with the controls of a hidden dialog.
 */
#include "ui/framework/wprod.h"

#include <climits>
#include <cstring>

#include "ui/look/look.h"
#include "base/base.h"
#include "ui/framework/wprodinfo.h"

IMPLEMENT_DYNAMIC(WProdDialog, WDialog)
IMPLEMENT_DYNAMIC(WProdSheet, WPropertySheet)
IMPLEMENT_DYNAMIC(WProdPage, WPropertyPage)

// Shared helpers ------------------------------------------------------------------------------------

BOOL WCallHelp(HWND hWnd, LPCSTR lpszHelpFile, UINT nCommand, ULONG_PTR dwData) {
    // The services keep the one seam of the help system; it is read, not replaced.
    HelpWinHelpHook pfnHook = HelpSetWinHelpHook(nullptr);
    // Reading the hook means setting null for a moment, so it has to be put back before anything
    // else runs; otherwise the next call would find no hook and open WinHelp.
    HelpSetWinHelpHook(pfnHook);
    if (pfnHook != nullptr) return pfnHook(hWnd, lpszHelpFile, nCommand, dwData);
    return ::WinHelpA(hWnd, lpszHelpFile, nCommand, dwData);
}

CWnd *WChildFromPoint(CWnd *pParent, int x, int y) {
    if (pParent == nullptr || pParent->m_hWnd == nullptr) return nullptr;
    POINT pt = {x, y};
    HWND hWndBest = nullptr;
    int nBest = INT_MAX;
    for (HWND hChild = ::GetWindow(pParent->m_hWnd, GW_CHILD); hChild != nullptr;
         hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        RECT rc;
        if (!::GetWindowRect(hChild, &rc) || !::PtInRect(&rc, pt)) continue;
        // A control inside a group box starts nearer to the point than the box does.
        int nDistance = x - rc.left;
        // The point lies inside rc here, so the distance is never negative. With x = 120, a group
        // box starting at 10 gives 110 and an edit field starting at 100 gives 20, so the field
        // wins whichever comes first.
        if (nDistance <= nBest) {
            nBest = nDistance;
            hWndBest = hChild;
        }
    }
    return hWndBest != nullptr ? CWnd::FromHandle(hWndBest) : nullptr;
}

const DWORD *WFindHelpMap(UINT nIDTemplate) {
    // Resource ids have 16 bits and MAKEINTRESOURCEA drops the rest: 0x10065 would be looked up as
    // 0x65 and could find another template's map. Zero is the key of a sheet without a frame
    // template.
    if (nIDTemplate == 0 || nIDTemplate > 0xFFFF) return nullptr;
    HINSTANCE hInst = WGetResourceInstance();
    HRSRC hRsrc = ::FindResourceA(hInst, MAKEINTRESOURCEA(nIDTemplate), MAKEINTRESOURCEA(HELP_ID_MAP_TYPE));
    if (hRsrc == nullptr) return nullptr;
    HGLOBAL hRes = ::LoadResource(hInst, hRsrc);
    const DWORD *pMap = hRes != nullptr ? static_cast<const DWORD *>(::LockResource(hRes)) : nullptr;
    if (pMap == nullptr) return nullptr;
    // The help system walks the pairs up to a zero control id: a map whose list does
    // not end inside the resource would send it past the end, so it counts as none.
    DWORD nWords = ::SizeofResource(hInst, hRsrc) / sizeof(DWORD);
    // Control ids sit at every second value, from 0, or from 2 when a leading zero and the own
    // context come first. {0, 500, 1001, 20, 0} is checked at 2 (1001) and 4 (0) and accepted;
    // {1001, 20} runs out without a zero and gives null.
    DWORD i = (nWords > 0 && pMap[0] == 0) ? 2 : 0;
    for (; i < nWords; i += 2)
        if (pMap[i] == 0) return pMap;
    return nullptr;
}

namespace {

// The {control, context} pairs of a help map.
const DWORD *HelpPairs(const DWORD *pMap) { return pMap[0] != 0 ? pMap : pMap + 2; }
// The dialog's own help context.
DWORD HelpOwnContext(const DWORD *pMap, UINT nKey) { return pMap[0] != 0 ? nKey : pMap[1]; }

// The words are read as signed, since a monitor left of or above the primary one has negative
// coordinates: 0xFFF6 means -10, not 65526.
POINT RequestPoint(LPARAM lPoint) {
    POINT pt = {static_cast<short>(LOWORD(lPoint)), static_cast<short>(HIWORD(lPoint))};
    // From the keyboard: the cursor's place.
    if (lPoint == -1) ::GetCursorPos(&pt);
    return pt;
}

// The context-help request of a product window; T has the members of the three
// classes and the customising hook.
template <class T>
LRESULT ContextHelpMenu(T *pSelf, HWND hWndRequest, LPARAM lPoint) {
    POINT pt = RequestPoint(lPoint);
    HWND hWndHit = hWndRequest;
    // A click on a disabled control, for instance, is reported for the window itself, so the child
    // under the point is looked for by its rectangle.
    if (hWndHit == pSelf->m_hWnd) {
        if (CWnd *pChild = WChildFromPoint(pSelf, pt.x, pt.y)) hWndHit = pChild->m_hWnd;
    }
    // Stored in the object because the menu's choice arrives as a separate WM_COMMAND, when
    // OnControlHelp needs to know which window was meant.
    pSelf->m_hWndHit = hWndHit;
    pSelf->m_nHitCtrlID = hWndHit != nullptr ? ::GetDlgCtrlID(hWndHit) : 0;
    if (hWndHit == pSelf->m_hWnd) {
        pSelf->Default();
        return 1;
    }

    CString strItem;
    strItem.LoadString(IDS_W_CONTROL_HELP);
    int nSubMenu = -1;
    // The first entry with the control's id wins. Without a menu id, a table or a match, nSubMenu
    // stays -1 and the plain popup below is used.
    if (pSelf->m_nIDContextMenu != 0 && pSelf->m_pContextMap != nullptr) {
        for (const ContextMenuMap *pEntry = pSelf->m_pContextMap; pEntry->nCtrlID != 0; ++pEntry) {
            if (pEntry->nCtrlID == pSelf->m_nHitCtrlID) {
                nSubMenu = pEntry->nSubMenu;
                break;
            }
        }
    }
    if (nSubMenu >= 0) {
        HMENU hMenu = ::LoadMenuA(AfxGetResourceHandle(), MAKEINTRESOURCEA(LOWORD(pSelf->m_nIDContextMenu)));
        HMENU hSub = hMenu != nullptr ? ::GetSubMenu(hMenu, nSubMenu) : nullptr;
        if (hSub != nullptr) {
            ::AppendMenuA(hSub, MF_SEPARATOR, ID_W_CONTROL_HELP, nullptr);
            ::AppendMenuA(hSub, MF_STRING, ID_W_CONTROL_HELP, strItem);
            pSelf->OnCustomizeHelpMenu(pt.x, pt.y, pSelf->m_nHitCtrlID, CMenu::FromHandle(hSub));
            ::TrackPopupMenu(hSub, TPM_RIGHTBUTTON, pt.x, pt.y, 0, pSelf->m_hWnd, nullptr);
        }
        if (hMenu != nullptr) ::DestroyMenu(hMenu);
        return 1;
    }
    HMENU hPopup = ::CreatePopupMenu();
    if (hPopup != nullptr) {
        ::AppendMenuA(hPopup, MF_STRING, ID_W_CONTROL_HELP, strItem);
        ::TrackPopupMenu(hPopup, TPM_RIGHTBUTTON, pt.x, pt.y, 0, pSelf->m_hWnd, nullptr);
        ::DestroyMenu(hPopup);
    }
    return 1;
}

// WM_HELP: popup help for the item that asked. 0 without a map.
LRESULT HelpForItem(UINT nKey, LPARAM lParam) {
    LPCSTR lpszHelpFile = WAppHelpFile();
    const DWORD *pMap = WFindHelpMap(nKey);
    const HELPINFO *pInfo = reinterpret_cast<const HELPINFO *>(lParam);
    if (lpszHelpFile == nullptr || pMap == nullptr || pInfo == nullptr) return 0;
    // HELP_WM_HELP makes the help system look up the window's control id in the pairs, so it gets
    // the list past any leading zero and own context.
    WCallHelp(static_cast<HWND>(pInfo->hItemHandle), lpszHelpFile, HELP_WM_HELP,
              reinterpret_cast<ULONG_PTR>(HelpPairs(pMap)));
    return 1;
}

// The control-help item: popup help for the window of the last request.
void HelpForWindow(UINT nKey, HWND hWnd) {
    LPCSTR lpszHelpFile = WAppHelpFile();
    const DWORD *pMap = WFindHelpMap(nKey);
    if (lpszHelpFile == nullptr || pMap == nullptr) return;
    WCallHelp(hWnd, lpszHelpFile, HELP_WM_HELP, reinterpret_cast<ULONG_PTR>(HelpPairs(pMap)));
}

// The topic of the window's own help context.
void HelpContext(UINT nKey, HWND hWnd) {
    LPCSTR lpszHelpFile = WAppHelpFile();
    const DWORD *pMap = WFindHelpMap(nKey);
    if (lpszHelpFile == nullptr || pMap == nullptr) return;
    // A map {1001, 20, 0} stored under 130 opens topic 130; {0, 500, 1001, 20, 0} opens topic 500.
    WCallHelp(hWnd, lpszHelpFile, HELP_CONTEXT, HelpOwnContext(pMap, nKey));
}

// Steps 1, 3 and 4 of the create step: the help-item text, the question-mark button and
// the system-menu help item.
void MarkContextHelp(CWnd *pWnd, BOOL bSysMenuHelp) {
    CString strItem;
    strItem.LoadString(IDS_W_SYSMENU_HELP);
    pWnd->ModifyStyleEx(0, WS_EX_CONTEXTHELP);
    if (bSysMenuHelp) {
        // With FALSE the call returns a copy of the system menu that belongs to this window, so
        // the item does not show up in other windows. It is null for a window without a system
        // menu.
        HMENU hSysMenu = ::GetSystemMenu(pWnd->m_hWnd, FALSE);
        if (hSysMenu != nullptr) ::AppendMenuA(hSysMenu, MF_STRING, ID_W_SYSMENU_HELP, strItem);
    }
}

}  // namespace

// The shared handlers ----------------------------------------------------------------------------

namespace {

UINT HelpKeyOf(const WProdDialog *p) { return p->m_nIDTemplate; }
// A sheet has no template of its own. Its key is 0 until CloneTemplate has made the frame dialog;
// until then WFindHelpMap finds nothing and the shared handlers make no help call.
UINT HelpKeyOf(const WProdSheet *p) { return p->m_nHelpKey; }
UINT HelpKeyOf(const WProdPage *p) { return p->m_nIDTemplate; }

// The window of the last request; the window itself before any.
template <class T>
HWND HitWindow(const T *p) {
    return p->m_hWndHit != nullptr ? p->m_hWndHit : p->m_hWnd;
}

}  // namespace

template <class Base, class Self>
LRESULT WProdHelp<Base, Self>::OnContextMenuMsg(WPARAM wParam, LPARAM lParam) {
    return Me()->OnContextHelpMenu(reinterpret_cast<HWND>(wParam), lParam);
}

template <class Base, class Self>
LRESULT WProdHelp<Base, Self>::OnHelpMsg(WPARAM, LPARAM lParam) {
    return HelpForItem(HelpKeyOf(Me()), lParam);
}

template <class Base, class Self>
LRESULT WProdHelp<Base, Self>::OnCommandHelp(WPARAM, LPARAM) {
    return TRUE;
}

template <class Base, class Self>
void WProdHelp<Base, Self>::OnControlHelp() {
    HelpForWindow(HelpKeyOf(Me()), HitWindow(Me()));
}

template <class Base, class Self>
void WProdHelp<Base, Self>::OnSysMenuHelp() {
    HelpContext(HelpKeyOf(Me()), HitWindow(Me()));
}

template <class Base, class Self>
void WProdHelp<Base, Self>::OnSysCommand(UINT nID, LPARAM) {
    // The system-menu item arrives as WM_SYSCOMMAND, not WM_COMMAND. Other commands, such as
    // moving and closing, have to reach the default handling or they would stop working.
    if (nID == ID_W_SYSMENU_HELP)
        OnSysMenuHelp();
    else
        this->Default();
}

// The handlers' bodies stand in this source file, so they are instantiated here for use from
// elsewhere. Another Self class needs a line here and a HelpKeyOf overload above.
template class WProdHelp<WDialog, WProdDialog>;
template class WProdHelp<WPropertySheet, WProdSheet>;
template class WProdHelp<WPropertyPage, WProdPage>;

// The message-map entries of the shared handlers the three classes map.
#define W_PROD_HELP_ENTRIES()                    \
    ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg) \
    ON_MESSAGE(WM_HELP, OnHelpMsg)               \
    ON_MESSAGE(WM_COMMANDHELP, OnCommandHelp)    \
    ON_COMMAND(ID_W_CONTROL_HELP, OnControlHelp)

// WProdDialog ---------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(WProdDialog, WDialog)
ON_WM_CREATE()
ON_WM_SYSCOMMAND()
W_PROD_HELP_ENTRIES()
ON_COMMAND(ID_W_SYSMENU_HELP, OnSysMenuHelp)
ON_COMMAND(IDHELP, OnHelpButton)
END_MESSAGE_MAP()

WProdDialog::WProdDialog(UINT nIDTemplate, UINT nIDContextMenu, const ContextMenuMap *pContextMap,
                         BOOL bSysMenuHelp, CWnd *pParentWnd)
    : WProdHelp(nIDTemplate, pParentWnd),
      m_nIDContextMenu(nIDContextMenu),
      m_pContextMap(pContextMap),
      m_bSysMenuHelp(bSysMenuHelp) {}

WProdDialog::~WProdDialog() = default;

void WProdDialog::DoDataExchange(CDataExchange *pDX) { WDialog::DoDataExchange(pDX); }

int WProdDialog::OnCreate(LPCREATESTRUCT) {
    int nResult = static_cast<int>(Default());
    m_hWndHit = m_hWnd;
    m_nHitCtrlID = 0;
    if (HFONT hFont = UiGetDialogFont()) SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
    MarkContextHelp(this, m_bSysMenuHelp);
    return nResult;
}

LRESULT WProdDialog::OnContextHelpMenu(HWND hWndRequest, LPARAM lPoint) {
    return ContextHelpMenu(this, hWndRequest, lPoint);
}

int WProdDialog::OnCustomizeHelpMenu(int, int, int, CMenu *) { return 0; }

void WProdDialog::OnHelpButton() { HelpContext(m_nIDTemplate, ::GetDlgItem(m_hWnd, IDHELP)); }

// WProdSheet ----------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(WProdSheet, WPropertySheet)
ON_WM_CREATE()
ON_WM_SYSCOMMAND()
W_PROD_HELP_ENTRIES()
ON_COMMAND(ID_W_SYSMENU_HELP, OnSysMenuHelp)
END_MESSAGE_MAP()

WProdSheet::WProdSheet(LPCSTR pszCaption, UINT nIDContextMenu, const ContextMenuMap *pContextMap,
                       BOOL bSysMenuHelp, UINT nIDFrameTemplate, CWnd *pParentWnd, UINT iSelectPage)
    : WProdHelp(pszCaption, pParentWnd, iSelectPage) {
    KeepSettings(nIDContextMenu, pContextMap, bSysMenuHelp, nIDFrameTemplate);
}

WProdSheet::WProdSheet(UINT nIDCaption, UINT nIDContextMenu, const ContextMenuMap *pContextMap,
                       BOOL bSysMenuHelp, UINT nIDFrameTemplate, CWnd *pParentWnd, UINT iSelectPage)
    : WProdHelp(nIDCaption, pParentWnd, iSelectPage) {
    KeepSettings(nIDContextMenu, pContextMap, bSysMenuHelp, nIDFrameTemplate);
}

WProdSheet::~WProdSheet() = default;

void WProdSheet::KeepSettings(UINT nIDContextMenu, const ContextMenuMap *pContextMap, BOOL bSysMenuHelp,
                              UINT nIDFrameTemplate) {
    m_nIDContextMenu = nIDContextMenu;
    m_pContextMap = pContextMap;
    m_bSysMenuHelp = bSysMenuHelp;
    m_nIDFrameTemplate = nIDFrameTemplate;
}

void WProdSheet::DoDataExchange(CDataExchange *) {}

int WProdSheet::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    int nResult = WPropertySheet::OnCreate(lpCreateStruct);
    // CloneTemplate measures and moves the tab row, so it has to wait for the base's creation
    // step. A -1 is passed on and ends the creation.
    if (nResult == -1) return -1;
    m_hWndHit = m_hWnd;
    m_nHitCtrlID = 0;
    MarkContextHelp(this, m_bSysMenuHelp);
    if (m_nIDFrameTemplate != 0) CloneTemplate(m_nIDFrameTemplate);
    return nResult;
}

LRESULT WProdSheet::OnContextHelpMenu(HWND hWndRequest, LPARAM lPoint) {
    return ContextHelpMenu(this, hWndRequest, lPoint);
}

int WProdSheet::OnCustomizeHelpMenu(int, int, int, CMenu *) { return 0; }

void WProdSheet::OnHelp() {
    // The help of the active page, not of the sheet.
    CPropertyPage *pPage = GetActivePage();
    if (pPage == nullptr || !pPage->IsKindOf(RUNTIME_CLASS(WProdPage))) return;
    HelpContext(static_cast<WProdPage *>(pPage)->m_nIDTemplate, ::GetDlgItem(m_hWnd, CLS_ID_SHEET_HELP));
}

int WProdSheet::CloneTemplate(UINT nIDFrameTemplate) {
    // Drawing stays off while the sheet is rebuilt; both ways out turn it on again and repaint,
    // since nothing was drawn in between.
    SendMessage(WM_SETREDRAW, FALSE);
    HFONT hFont = UiGetDialogFont();
    CDialog dlgFrame;
    if (!dlgFrame.Create(nIDFrameTemplate, nullptr)) {
        SendMessage(WM_SETREDRAW, TRUE);
        Invalidate(TRUE);
        return 0;
    }
    // Hides the dialog only. Its children keep WS_VISIBLE in their own styles, so the copies made
    // with those styles do show up.
    dlgFrame.ShowWindow(SW_HIDE);
    m_nHelpKey = nIDFrameTemplate;

    CString strCaption;
    dlgFrame.GetWindowText(strCaption);
    SetWindowText(strCaption);
    CRect rcFrame;
    dlgFrame.GetWindowRect(&rcFrame);
    // Done before the children are copied: their screen rectangles are converted to the sheet's
    // client area below, which gives the right places only once the sheet covers the same
    // rectangle as the dialog.
    MoveWindow(&rcFrame, TRUE);

    for (HWND hChild = ::GetWindow(dlgFrame.m_hWnd, GW_CHILD); hChild != nullptr;
         hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        char szText[256] = "";
        ::GetWindowTextA(hChild, szText, sizeof(szText));
        CRect rc;
        if (std::strcmp(szText, W_PAGE_PLACEHOLDER) == 0) {
            // The tab row along the placeholder's top, the first page below it.
            ::GetWindowRect(hChild, &rc);
            ScreenToClient(&rc);
            CRect rcTabs;
            ::GetWindowRect(m_tabRow.m_hWnd, &rcTabs);
            // The tab row keeps its height. A placeholder from 10,10 to 310,230 with tabs 22 high
            // puts the row at y = 10 and the page at y = 32, 198 high; m_rectPage becomes 10,32 to
            // 310,230.
            int cyTabs = rcTabs.Height();
            ::SetWindowPos(m_tabRow.m_hWnd, nullptr, rc.left, rc.top, rc.Width(), cyTabs,
                           SWP_NOZORDER | SWP_NOACTIVATE);
            CPropertyPage *pFirst = GetPage(0);
            if (pFirst != nullptr && pFirst->m_hWnd != nullptr)
                ::SetWindowPos(pFirst->m_hWnd, nullptr, rc.left, rc.top + cyTabs, rc.Width(),
                               rc.Height() - cyTabs, SWP_NOZORDER | SWP_NOACTIVATE);
            m_rectPage.SetRect(rc.left, rc.top + cyTabs, rc.right, rc.bottom);
            continue;
        }
        DWORD dwStyle = static_cast<DWORD>(::GetWindowLongA(hChild, GWL_STYLE));
        DWORD dwExStyle = static_cast<DWORD>(::GetWindowLongA(hChild, GWL_EXSTYLE));
        int nID = ::GetDlgCtrlID(hChild);
        char szClass[31] = "";
        ::GetClassNameA(hChild, szClass, sizeof(szClass));
        ::GetWindowRect(hChild, &rc);
        if (std::strcmp(szClass, "ComboBox") == 0) {
            // Down to the bottom of the dropped-down list, so the copy keeps its list
            // height. Some systems' dropped rectangle starts below the field, so its top
            // is not used.
            RECT rcDropped;
            if (::SendMessageA(hChild, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&rcDropped)) !=
                    CB_ERR &&
                rcDropped.bottom > rc.bottom)
                rc.bottom = rcDropped.bottom;
        }
        ScreenToClient(&rc);
        // Carries over class, text, styles, id and place; contents such as list items are not
        // copied. For a child window the menu argument is its control id.
        HWND hCopy = ::CreateWindowExA(
            dwExStyle, szClass, szText, dwStyle, rc.left, rc.top, rc.Width(), rc.Height(), m_hWnd,
            reinterpret_cast<HMENU>(static_cast<INT_PTR>(nID)), AfxGetInstanceHandle(), nullptr);
        if (hCopy == nullptr) break;  // the rest stays uncopied
        // A window made this way starts with the system font. No redraw is asked for, since the
        // whole sheet is repainted at the end.
        if (hFont != nullptr) ::SendMessageA(hCopy, WM_SETFONT, reinterpret_cast<WPARAM>(hFont), FALSE);
    }

    dlgFrame.DestroyWindow();
    SendMessage(WM_SETREDRAW, TRUE);
    Invalidate(TRUE);
    return 0;
}

// WProdPage -----------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(WProdPage, WPropertyPage)
W_PROD_HELP_ENTRIES()
END_MESSAGE_MAP()

WProdPage::WProdPage(UINT nIDTemplate, UINT nIDContextMenu, const ContextMenuMap *pContextMap, BOOL bHelp,
                     UINT nIDCaption)
    : WProdHelp(nIDTemplate, nIDCaption),
      m_nIDTemplate(nIDTemplate),
      m_nIDContextMenu(nIDContextMenu),
      m_pContextMap(pContextMap),
      m_bHelp(bHelp) {}

WProdPage::~WProdPage() = default;

// A page sets no hit window when it is created, so m_hWndHit stays null until the first request;
// HitWindow falls back to the page itself.
LRESULT WProdPage::OnContextHelpMenu(HWND hWndRequest, LPARAM lPoint) {
    return ContextHelpMenu(this, hWndRequest, lPoint);
}

int WProdPage::OnCustomizeHelpMenu(int, int, int, CMenu *) { return 0; }

void WProdPage::OnPageNotify(DWORD, DWORD, DWORD) {}
