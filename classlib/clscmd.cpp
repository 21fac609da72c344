/*
 * Finds the handler for a command, control notification or update request in a class's message map
 * and calls it through the function type its signature names. OnCmdMsg searches the map chain with
 * FindMessageEntry, then either reports the handler or has DispatchCmdMsg call it.
 * CCmdUI::DoUpdate uses both ways: it sends itself along the route so that a handler can set its
 * state, then may ask only whether a command handler exists. The wait cursor calls and the
 * per-thread list of handle maps stand apart from this routing.
 */
#include "classlib/clscmd.h"

#include "classlib/clsapp.h"
#include "classlib/clswnd.h"
#include "classlib/clsmenu.h"

IMPLEMENT_DYNAMIC(CCmdTarget, CObject)

// The root of every map chain: no entries and no base.
const CMessageMap *CCmdTarget::GetThisMessageMap() {
    // FindMessageEntry has no count to go by: the ClsSig_end entry stops its inner loop, and the
    // null base accessor below ends the chain.
    static const CMessageMapEntry entries[] = {{0, 0, 0, 0, ClsSig_end, nullptr}};
    static const CMessageMap map = {nullptr, &entries[0]};
    return &map;
}

const CMessageMap *CCmdTarget::GetMessageMap() const { return GetThisMessageMap(); }

// Notifications compare by their low words, so an entry for code -2 (0xFFFFFFFE) matches the key
// 0xFFFE that OnCmdMsg passes. Masking out CLS_REFLECT gives reflected notifications the same
// treatment; other messages need the full code to be equal.
static BOOL ClsCodeMatches(const CMessageMapEntry &entry, UINT nMessage, UINT nCode) {
    // Notification codes travel as 16 bits in command codes (CLS_NOTIFY_CODE).
    if ((nMessage & ~CLS_REFLECT) == WM_NOTIFY) return LOWORD(entry.nCode) == LOWORD(nCode);
    return entry.nCode == nCode;
}

// Searches from the given map towards its bases and returns the first match, so a derived class's
// entry hides a base's, and within one map the earlier entry wins. Both ends of the nID range
// count: an entry for 100 to 105 takes 100 and 105 but not 106.
const CMessageMapEntry *CCmdTarget::FindMessageEntry(const CMessageMap *pMap, UINT nMessage, UINT nCode,
                                                     UINT nID) {
    for (; pMap != nullptr; pMap = pMap->pfnGetBaseMap != nullptr ? pMap->pfnGetBaseMap() : nullptr) {
        for (const CMessageMapEntry *pEntry = pMap->lpEntries; pEntry->nSig != ClsSig_end; ++pEntry) {
            if (pEntry->nMessage == nMessage && ClsCodeMatches(*pEntry, nMessage, nCode) &&
                nID >= pEntry->nID && nID <= pEntry->nLastID)
                return pEntry;
        }
        // A map whose base accessor returns itself would loop for ever.
        if (pMap->pfnGetBaseMap != nullptr && pMap->pfnGetBaseMap() == pMap) break;
    }
    return nullptr;
}

// The entry's signature must agree with the handler's real type, since the casts here rely on it
// alone. It also fixes what pExtra must point to: a CCmdUI for ClsSig_cmdui, a CClsNotify for the
// notify kinds. Void handlers count as having handled the message, while BOOL handlers decide by
// their return value.
BOOL CCmdTarget::DispatchCmdMsg(CCmdTarget *pTarget, UINT nID, int nCode, const CMessageMapEntry *pEntry,
                                void *pExtra) {
    ClsPMsg pfn = pEntry->pfn;
    switch (pEntry->nSig) {
        case ClsSig_v_v:
            (pTarget->*pfn)();
            return TRUE;
        case ClsSig_b_v:
            return (pTarget->*ClsFromPMsg<BOOL (CCmdTarget::*)()>(pfn))();
        case ClsSig_v_u:
            (pTarget->*ClsFromPMsg<void (CCmdTarget::*)(UINT)>(pfn))(nID);
            return TRUE;
        case ClsSig_b_u:
            return (pTarget->*ClsFromPMsg<BOOL (CCmdTarget::*)(UINT)>(pfn))(nID);
        case ClsSig_cmdui: {
            CCmdUI *pCmdUI = static_cast<CCmdUI *>(pExtra);
            if (pCmdUI == nullptr) return FALSE;
            // Cleared before the call, so a handler that leaves the flag alone counts as having
            // handled the update. One that sets it makes this return FALSE.
            pCmdUI->m_bContinueRouting = FALSE;
            (pTarget->*ClsFromPMsg<void (CCmdTarget::*)(CCmdUI *)>(pfn))(pCmdUI);
            return !pCmdUI->m_bContinueRouting;
        }
        case ClsSig_notify:
        case ClsSig_b_notify:
        case ClsSig_notify_u:
        case ClsSig_b_notify_u: {
            CClsNotify *pNotify = static_cast<CClsNotify *>(pExtra);
            if (pNotify == nullptr) return FALSE;
            // Gives the handler somewhere valid to write its result when the sender supplied no
            // place for one.
            LRESULT lDummy = 0;
            LRESULT *pResult = pNotify->pResult != nullptr ? pNotify->pResult : &lDummy;
            switch (pEntry->nSig) {
                case ClsSig_notify:
                    (pTarget->*ClsFromPMsg<void (CCmdTarget::*)(NMHDR *, LRESULT *)>(pfn))(pNotify->pNMHDR,
                                                                                           pResult);
                    return TRUE;
                case ClsSig_b_notify:
                    return (pTarget->*ClsFromPMsg<BOOL (CCmdTarget::*)(NMHDR *, LRESULT *)>(pfn))(
                        pNotify->pNMHDR, pResult);
                case ClsSig_notify_u:
                    (pTarget->*ClsFromPMsg<void (CCmdTarget::*)(UINT, NMHDR *, LRESULT *)>(pfn))(
                        nID, pNotify->pNMHDR, pResult);
                    return TRUE;
                // Only ClsSig_b_notify_u can arrive here, as the outer cases admit just four
                // signatures.
                default:
                    return (pTarget->*ClsFromPMsg<BOOL (CCmdTarget::*)(UINT, NMHDR *, LRESULT *)>(pfn))(
                        nID, pNotify->pNMHDR, pResult);
            }
        }
        default:
            (void)nCode;
            return FALSE;
    }
}

BOOL CCmdTarget::OnCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) {
    UINT nMessage = WM_COMMAND;
    UINT nKey = static_cast<UINT>(nCode);
    if (CLS_IS_NOTIFY_CODE(nCode)) {
        nMessage = WM_NOTIFY;
        nKey = LOWORD(static_cast<DWORD>(nCode));
    }
    const CMessageMapEntry *pEntry = FindMessageEntry(GetMessageMap(), nMessage, nKey, nID);
    if (pEntry == nullptr) return FALSE;
    // With pHandlerInfo given, this is only a query: the handler is reported and not called.
    // DoUpdate depends on that to test for a command without running it.
    if (pHandlerInfo != nullptr) {
        pHandlerInfo->pTarget = this;
        pHandlerInfo->pmf = pEntry->pfn;
        return TRUE;
    }
    return DispatchCmdMsg(this, nID, nCode, pEntry, pExtra);
}

// An object whose count runs out here must have been created with new.
void CCmdTarget::OnFinalRelease() { delete this; }

DWORD CCmdTarget::InternalRelease() {
    // A count already at zero stays there; decrementing it would wrap round to the largest DWORD.
    if (m_dwRef == 0) return 0;
    // The result is kept in a local because the object may be gone once OnFinalRelease returns.
    DWORD dwResult = --m_dwRef;
    if (dwResult == 0) OnFinalRelease();
    return dwResult;
}

// The code is a change to the wait state: 1 begins, -1 ends and 0 restores. Without an application
// object the request goes straight to CWaitCursor.
static void ClsDoWaitCursor(int nCode) {
    if (CWinApp *pApp = AfxGetApp())
        pApp->DoWaitCursor(nCode);
    else
        CWaitCursor::ClsWait(nCode);
}

void CCmdTarget::BeginWaitCursor() { ClsDoWaitCursor(1); }
void CCmdTarget::EndWaitCursor() { ClsDoWaitCursor(-1); }
void CCmdTarget::RestoreWaitCursor() { ClsDoWaitCursor(0); }

// CCmdUI -------------------------------------------------------------------------------

// The menu being updated: its handle, else its object's.
static HMENU ClsCmdUIMenu(const CCmdUI *pCmdUI) {
    if (pCmdUI->m_hMenu != nullptr) return pCmdUI->m_hMenu;
    return pCmdUI->m_pMenu != nullptr ? pCmdUI->m_pMenu->m_hMenu : nullptr;
}

// The item is addressed by position, so m_nIndex must be current for the menu. m_bEnableChanged
// tells DoUpdate that a handler has settled the state; the early return for pop-ups leaves it
// unset, and a further call from DoUpdate then returns at the same place.
void CCmdUI::Enable(BOOL bOn) {
    if (HMENU hMenu = ClsCmdUIMenu(this)) {
        // A pop-up's own item is left to the system: disabling it would lock the user
        // out of the pop-up.
        if (m_pSubMenu != nullptr || m_hSubMenu != nullptr) return;
        ::EnableMenuItem(hMenu, m_nIndex, MF_BYPOSITION | (bOn ? MF_ENABLED : (MF_DISABLED | MF_GRAYED)));
    } else if (m_pOther != nullptr && m_pOther->m_hWnd != nullptr) {
        // Disabling the control that has the focus would leave the keyboard nowhere.
        if (!bOn && ::GetFocus() == m_pOther->m_hWnd) {
            // The focus has to move before EnableWindow runs; the parent is asked to pass it to
            // the next control.
            HWND hParent = ::GetParent(m_pOther->m_hWnd);
            if (hParent != nullptr) ::SendMessageA(hParent, WM_NEXTDLGCTL, 0, FALSE);
        }
        ::EnableWindow(m_pOther->m_hWnd, bOn);
    }
    m_bEnableChanged = TRUE;
}

void CCmdUI::SetCheck(int nCheck) {
    if (HMENU hMenu = ClsCmdUIMenu(this)) {
        if (m_pSubMenu != nullptr || m_hSubMenu != nullptr) return;
        ::CheckMenuItem(hMenu, m_nIndex, MF_BYPOSITION | (nCheck != 0 ? MF_CHECKED : MF_UNCHECKED));
    } else if (m_pOther != nullptr && m_pOther->m_hWnd != nullptr) {
        // Only a window that reports itself as a button gets BM_SETCHECK. It receives nCheck
        // unchanged, so 2 can show the indeterminate state, whereas a menu item shows any nonzero
        // value as checked.
        if (::SendMessageA(m_pOther->m_hWnd, WM_GETDLGCODE, 0, 0) & DLGC_BUTTON)
            ::SendMessageA(m_pOther->m_hWnd, BM_SETCHECK, static_cast<WPARAM>(nCheck), 0);
    }
}

void CCmdUI::SetRadio(BOOL bOn) {
    SetCheck(bOn ? 1 : 0);
    HMENU hMenu = ClsCmdUIMenu(this);
    if (hMenu == nullptr || m_pSubMenu != nullptr || m_hSubMenu != nullptr) return;
    // The bullet instead of the tick for a checked item.
    MENUITEMINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE;
    // The present type is read first because setting MIIM_FTYPE replaces the whole type; the
    // item's other type bits must be carried over.
    if (!::GetMenuItemInfoA(hMenu, m_nIndex, TRUE, &info)) return;
    UINT fType = bOn ? (info.fType | MFT_RADIOCHECK) : (info.fType & ~MFT_RADIOCHECK);
    if (fType == info.fType) return;
    info.fType = fType;
    ::SetMenuItemInfoA(hMenu, m_nIndex, TRUE, &info);
}

void CCmdUI::SetText(LPCSTR lpszText) {
    if (lpszText == nullptr) lpszText = "";
    if (HMENU hMenu = ClsCmdUIMenu(this)) {
        if (m_pSubMenu != nullptr || m_hSubMenu != nullptr) return;
        MENUITEMINFOA info = {};
        info.cbSize = sizeof(info);
        // Limits the change to the text, so the item keeps its ID, state and submenu.
        info.fMask = MIIM_STRING;
        info.dwTypeData = const_cast<LPSTR>(lpszText);
        ::SetMenuItemInfoA(hMenu, m_nIndex, TRUE, &info);
    } else if (m_pOther != nullptr && m_pOther->m_hWnd != nullptr) {
        // Only when it differs: setting the same text repaints and flickers.
        CString strOld;
        m_pOther->GetWindowText(strOld);
        if (strOld != lpszText) ::SetWindowTextA(m_pOther->m_hWnd, lpszText);
    }
}

// Windows are routed through RouteCmdMsg, other targets straight through OnCmdMsg. The IsKindOf
// test is what makes the downcast valid.
static BOOL ClsRouteCmd(CCmdTarget *pTarget, UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pInfo) {
    if (pTarget->IsKindOf(RUNTIME_CLASS(CWnd)))
        return static_cast<CWnd *>(pTarget)->RouteCmdMsg(nID, nCode, pExtra, pInfo);
    return pTarget->OnCmdMsg(nID, nCode, pExtra, pInfo);
}

// The result tells whether an update handler took the request, not whether the item ended up
// enabled.
BOOL CCmdUI::DoUpdate(CCmdTarget *pTarget, BOOL bDisableIfNoHndler) {
    if (pTarget == nullptr || m_nID == 0) return FALSE;  // separators have id 0
    // Must be cleared before routing, or an Enable call for an earlier item would pass for one
    // made by this item's handler.
    m_bEnableChanged = FALSE;
    BOOL bResult = ClsRouteCmd(pTarget, m_nID, CN_UPDATE_COMMAND_UI, this, nullptr);
    if (bDisableIfNoHndler && !m_bEnableChanged) {
        // No update handler called Enable, so the item follows the command itself: enabled if some
        // target on the route has a CN_COMMAND handler, disabled if not. The non-null info keeps
        // the command from being carried out.
        CCmdHandlerInfo info = {nullptr, nullptr};
        BOOL bHandler = ClsRouteCmd(pTarget, m_nID, CN_COMMAND, nullptr, &info);
        Enable(bHandler);
    }
    return bResult;
}

// Handle maps --------------------------------------------------------------------------

static thread_local CHandleMapBase *t_pFirstHandleMap = nullptr;

// Each new map goes to the head of its thread's list. As the head is thread-local, a map must be
// destroyed on the thread that created it to be unlinked.
CHandleMapBase::CHandleMapBase() : m_pNextMap(t_pFirstHandleMap) { t_pFirstHandleMap = this; }

CHandleMapBase::~CHandleMapBase() {
    // Walking the links rather than the maps lets the head and a later map be removed by the same
    // assignment. With B linked before A, removing A sets B's m_pNextMap, and removing B sets the
    // head.
    for (CHandleMapBase **pp = &t_pFirstHandleMap; *pp != nullptr; pp = &(*pp)->m_pNextMap) {
        if (*pp == this) {
            *pp = m_pNextMap;
            break;
        }
    }
}

void CHandleMapBase::DeleteAllTemp() {
    // Reaches only the calling thread's maps. DeleteTemp must not destroy the map it runs on,
    // because its m_pNextMap is read afterwards.
    for (CHandleMapBase *p = t_pFirstHandleMap; p != nullptr; p = p->m_pNextMap) p->DeleteTemp();
}
