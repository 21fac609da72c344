/*
 * Ties C++ objects to Win32 windows and turns the messages those windows receive into calls on the
 * objects. A window is tied by Attach and the subclass calls or, during CreateEx, by a CBT hook
 * that catches the handle before the first message. After that AfxWndProc finds the object in the
 * thread's handle map, and the message runs through AfxCallWndProc, WindowProc and OnWndMsg; what
 * no handler takes goes on to DefWindowProc. Commands and notifications are offered to the sending
 * control first, then along the owner chain, and last to the application. The thread state holds
 * the map, the hook, the object being created and the current message. WM_NCDESTROY ends the tie
 * and leads to PostNcDestroy.
 */
#include "classlib/clswnd.h"

#include <new>
#include <vector>

#include "classlib/clsapp.h"
#include "classlib/core/clscore.h"
#include "classlib/clsgdi.h"
#include "classlib/clsmenu.h"
#include "base/base.h"

IMPLEMENT_DYNCREATE(CWnd, CCmdTarget)

BEGIN_MESSAGE_MAP(CWnd, CCmdTarget)
ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

// Handle map ----------------------------------------------------------------------------

CHandleMap<CWnd, HWND> *AfxGetWndHandleMap() {
    CClsThreadState *pState = AfxGetThreadState();
    // Built on first use and kept in the thread state. The two callbacks are how the map writes
    // m_hWnd of an object: one sets the handle, the other clears it.
    if (pState->m_pmapHWND == nullptr)
        pState->m_pmapHWND = new CHandleMap<CWnd, HWND>([](CWnd *p, HWND h) { p->m_hWnd = h; },
                                                        [](CWnd *p) { p->m_hWnd = nullptr; });
    return pState->m_pmapHWND;
}

// Also serves windows that no program object is tied to, which is why GetDescendantWindow falls
// back on it. Do not keep such a result past DeleteTempMap.
CWnd *CWnd::FromHandle(HWND hWnd) { return AfxGetWndHandleMap()->FromHandle(hWnd); }

// A null handle and an untied window both give null, so callers such as ReflectLastMsg need just
// one check.
CWnd *CWnd::FromHandlePermanent(HWND hWnd) {
    return hWnd == nullptr ? nullptr : AfxGetWndHandleMap()->LookupPermanent(hWnd);
}

void CWnd::DeleteTempMap() { AfxGetWndHandleMap()->DeleteTemp(); }

static WNDPROC ClsGetWndProc(HWND hWnd) {
    return reinterpret_cast<WNDPROC>(::GetWindowLongPtrA(hWnd, GWLP_WNDPROC));
}

CWnd::CWnd() = default;

// A window held by the map for this very object is destroyed; an object that merely refers to a
// window leaves it alone. By now the derived parts are gone, so the messages sent during the
// destroy no longer reach overrides of a derived class. A class whose handlers must see WM_DESTROY
// has to call DestroyWindow before its destructor ends.
CWnd::~CWnd() {
    if (m_hWnd == nullptr) return;
    CHandleMap<CWnd, HWND> *pMap = AfxGetWndHandleMap();
    if (pMap->LookupPermanent(m_hWnd) == this) {
        // The object owns its window: take it along. WM_NCDESTROY unties it.
        if (::IsWindow(m_hWnd)) ::DestroyWindow(m_hWnd);
        // Still set when the window had already gone or DestroyWindow failed, as it does for a
        // window of another thread. The map must not keep a pointer to an object that is about to
        // vanish.
        if (m_hWnd != nullptr) {
            pMap->RemovePermanent(m_hWnd, this);
            m_hWnd = nullptr;
        }
    }
}

// Makes the tie in both directions: m_hWnd here and the permanent entry in the map. Fails for a
// null handle, an object that has a window and a window that has an object. The window procedure
// is left as it is, so messages reach the object only after SubclassWindow or ClsTieCreatedWindow
// puts in AfxWndProc.
BOOL CWnd::Attach(HWND hWndNew) {
    if (hWndNew == nullptr || m_hWnd != nullptr) return FALSE;
    CHandleMap<CWnd, HWND> *pMap = AfxGetWndHandleMap();
    if (pMap->LookupPermanent(hWndNew) != nullptr) return FALSE;  // one object per window
    m_hWnd = hWndNew;
    pMap->SetPermanent(hWndNew, this);
    return TRUE;
}

// Cuts the tie and hands the living window back to the caller. The old procedure is put back only
// while AfxWndProc is the current one: if someone subclassed the window later, writing m_pfnSuper
// would cut that procedure out of the chain.
HWND CWnd::Detach() {
    HWND hWnd = m_hWnd;
    if (hWnd == nullptr) return nullptr;
    // Left subclassed, the window would lose its own procedure once it has no object.
    if (m_pfnSuper != nullptr && ::IsWindow(hWnd) && ClsGetWndProc(hWnd) == AfxWndProc)
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    // Cleared even when it was not put back: the object may be tied to another window next, and
    // DefWindowProc would send that window's messages to the wrong procedure.
    m_pfnSuper = nullptr;
    AfxGetWndHandleMap()->RemovePermanent(hWnd, this);
    m_hWnd = nullptr;
    return hWnd;
}

// Order matters. The map entry has to exist before AfxWndProc goes in, because AfxWndProc gives
// messages of an untied window to DefWindowProcA, past the control's own procedure.
// PreSubclassWindow runs between the two, with m_hWnd valid and the old procedure still in place.
BOOL CWnd::SubclassWindow(HWND hWnd) {
    if (hWnd == nullptr || !::IsWindow(hWnd)) return FALSE;
    if (!Attach(hWnd)) return FALSE;
    PreSubclassWindow();
    WNDPROC pfnOld = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    // If AfxWndProc was there already, m_pfnSuper stays null. Stored as the old procedure, it
    // would lead DefWindowProc back to this same object without end.
    if (pfnOld != AfxWndProc) m_pfnSuper = pfnOld;
    return TRUE;
}

// GetDlgItem looks at direct children only, so a control inside a nested dialog needs that inner
// dialog as pParent.
BOOL CWnd::SubclassDlgItem(UINT nID, CWnd *pParent) {
    if (pParent == nullptr || pParent->m_hWnd == nullptr) return FALSE;
    HWND hWndControl = ::GetDlgItem(pParent->m_hWnd, static_cast<int>(nID));
    return hWndControl != nullptr && SubclassWindow(hWndControl);
}

// The window lives on and is the caller's from here; deleting this object no longer destroys it.
HWND CWnd::UnsubclassWindow() { return Detach(); }

// Creation -------------------------------------------------------------------------------

LRESULT CALLBACK ClsCbtFilterHook(int nCode, WPARAM wParam, LPARAM lParam) {
    CClsThreadState *pState = AfxGetThreadState();
    // While the hook is in, it sees the creation of each window of the thread, not just the wanted
    // one. A null m_pWndInit means that no object is waiting.
    if (nCode == HCBT_CREATEWND && pState->m_pWndInit != nullptr) {
        HWND hWnd = reinterpret_cast<HWND>(wParam);
        // The system's input-method windows come and go on their own; they are never
        // the window being created.
        char szClass[32] = "";
        ::GetClassNameA(hWnd, szClass, sizeof(szClass));
        // A class name longer than 31 characters arrives cut off, which cannot make it equal to
        // either of these short names.
        if (lstrcmpiA(szClass, "IME") != 0 && lstrcmpiA(szClass, "MSCTFIME UI") != 0) {
            CWnd *pWndInit = pState->m_pWndInit;
            // Cleared before the tie, for two reasons. Child windows made while this one is being
            // created must not be given to the same object, and AfxUnhookWindowCreate takes a null
            // here as proof that a window was caught.
            pState->m_pWndInit = nullptr;
            pWndInit->ClsTieCreatedWindow(hWnd);
        }
    }
    // The answer of the next hook is returned as it is, since a nonzero value at HCBT_CREATEWND
    // stops the creation.
    return ::CallNextHookEx(pState->m_hHookCbt, nCode, wParam, lParam);
}

// Takes the steps of SubclassWindow at a moment when the window has not had a message yet, so that
// the object sees WM_NCCREATE and WM_CREATE. Here PreSubclassWindow runs before the control has
// set up its own data.
void CWnd::ClsTieCreatedWindow(HWND hWnd) {
    if (!Attach(hWnd)) return;
    PreSubclassWindow();
    WNDPROC pfnOld = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(AfxWndProc)));
    if (pfnOld != AfxWndProc) m_pfnSuper = pfnOld;
}

// Must be followed by AfxUnhookWindowCreate straight after the creation call. The hook is set for
// the current thread alone, so it needs no module handle. Nesting works: a CreateEx inside a
// WM_CREATE handler reuses the hook and removes it, and the outer AfxUnhookWindowCreate then finds
// both fields null and still returns TRUE, because its own window was tied earlier.
void AfxHookWindowCreate(CWnd *pWnd) {
    CClsThreadState *pState = AfxGetThreadState();
    if (pState->m_hHookCbt == nullptr)
        pState->m_hHookCbt = ::SetWindowsHookExA(WH_CBT, ClsCbtFilterHook, nullptr, ::GetCurrentThreadId());
    pState->m_pWndInit = pWnd;
}

BOOL AfxUnhookWindowCreate() {
    CClsThreadState *pState = AfxGetThreadState();
    if (pState->m_hHookCbt != nullptr) {
        ::UnhookWindowsHookEx(pState->m_hHookCbt);
        pState->m_hHookCbt = nullptr;
    }
    // The hook clears this field when it ties a window, so a value left here means that the
    // creation failed before the hook was called. It is reset so that a later, unrelated window
    // does not take the object.
    if (pState->m_pWndInit != nullptr) {
        pState->m_pWndInit = nullptr;
        return FALSE;  // no window was tied
    }
    return TRUE;
}

// A class brush may be a system colour number plus one; the added one keeps colour 0 from looking
// like a null brush. COLOR_WINDOW is 5, so the value passed is 6 and there is no brush to delete.
LPCSTR AfxClsDefaultWndClass() {
    return AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                               reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_WINDOW + 1)));
}

// Adds WS_CHILD, which makes nID a control id rather than a menu. pContext travels as the creation
// parameter and can be read from the CREATESTRUCT in WM_CREATE.
BOOL CWnd::Create(LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, const RECT &rect,
                  CWnd *pParentWnd, UINT nID, CCreateContext *pContext) {
    return CreateEx(0, lpszClassName, lpszWindowName, dwStyle | WS_CHILD, rect, pParentWnd, nID, pContext);
}

// Turns the rectangle into a position and a size: left 10, top 20, right 110, bottom 70 become x
// 10, y 20, width 100, height 50. The id goes into the menu argument, which the system reads as a
// control id for child windows but as a menu handle for others, so nID should be 0 for a window
// without WS_CHILD.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle,
                    const RECT &rect, CWnd *pParentWnd, UINT nID, LPVOID lpParam) {
    return CreateEx(dwExStyle, lpszClassName, lpszWindowName, dwStyle, rect.left, rect.top,
                    rect.right - rect.left, rect.bottom - rect.top, GetSafeHwnd(pParentWnd),
                    reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), lpParam);
}

// Does the work for the other two creation calls. Past the first check, a failure also leads to
// PostNcDestroy, so an object that deletes itself there is gone by the time FALSE is returned, and
// the caller must not touch it. The first check returns without that call because the object still
// has its earlier window.
BOOL CWnd::CreateEx(DWORD dwExStyle, LPCSTR lpszClassName, LPCSTR lpszWindowName, DWORD dwStyle, int x, int y,
                    int nWidth, int nHeight, HWND hWndParent, HMENU nIDorHMenu, LPVOID lpParam) {
    if (m_hWnd != nullptr) return FALSE;  // one window per object
    CREATESTRUCTA cs;
    cs.dwExStyle = dwExStyle;
    // Filled in before PreCreateWindow, so that an override finds a class name to look at or
    // replace.
    cs.lpszClass = lpszClassName != nullptr ? lpszClassName : AfxClsDefaultWndClass();
    cs.lpszName = lpszWindowName;
    cs.style = dwStyle;
    cs.x = x;
    cs.y = y;
    cs.cx = nWidth;
    cs.cy = nHeight;
    cs.hwndParent = hWndParent;
    cs.hMenu = nIDorHMenu;
    cs.hInstance = AfxGetInstanceHandle();
    cs.lpCreateParams = lpParam;
    // An override may change whatever it likes in cs, since the creation call below reads its
    // arguments from there. FALSE gives up before the hook is set.
    if (!PreCreateWindow(cs)) {
        PostNcDestroy();
        return FALSE;
    }
    // Set as late as possible and taken out right after the call: the next window created on this
    // thread gets this object, whichever code creates it.
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateWindowExA(cs.dwExStyle, cs.lpszClass, cs.lpszName, cs.style, cs.x, cs.y, cs.cx, cs.cy,
                                  cs.hwndParent, cs.hMenu, cs.hInstance, cs.lpCreateParams);
    if (!AfxUnhookWindowCreate()) {
        // The window never reached this object (no such class, say): the object is
        // told it has no window, as after a destroy.
        PostNcDestroy();
        return FALSE;
    }
    // A tied window can still fail, for example when WM_CREATE returns -1. hWnd is then null, and
    // the WM_NCDESTROY sent on the way has already run PostNcDestroy, so it must not be called
    // again here.
    return hWnd != nullptr;
}

BOOL CWnd::PreCreateWindow(CREATESTRUCT &cs) {
    // CreateEx has replaced a null class already; this covers an override that passes on a
    // structure with the class cleared.
    if (cs.lpszClass == nullptr) cs.lpszClass = AfxClsDefaultWndClass();
    return TRUE;
}

// Place for a derived class to set up what it needs before messages arrive. m_hWnd is valid, but
// messages still go to the old procedure.
void CWnd::PreSubclassWindow() {}

// When it succeeds, the tie has been cut by ClsAfterNcDestroy before the call returns, and the
// object itself may have deleted itself in PostNcDestroy.
BOOL CWnd::DestroyWindow() {
    if (m_hWnd == nullptr) return FALSE;
    return ::DestroyWindow(m_hWnd);
}

// Last call on the object after its window is gone, or after a window could not be made. An
// override may delete the object here: ClsAfterNcDestroy, AfxCallWndProc and CreateEx do not read
// it afterwards.
void CWnd::PostNcDestroy() {}

// Runs after the handlers and the old procedure have finished with WM_NCDESTROY, as they still
// need m_hWnd and m_pfnSuper. The object has to be alive at this point, so a WM_NCDESTROY handler
// must not delete it; that belongs in PostNcDestroy, which comes last for this reason.
void CWnd::ClsAfterNcDestroy(HWND hWnd) {
    if (m_hWnd != hWnd) return;  // untied by a handler already
    if (m_pfnSuper != nullptr && ClsGetWndProc(hWnd) == AfxWndProc)
        ::SetWindowLongPtrA(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_pfnSuper));
    m_pfnSuper = nullptr;
    AfxGetWndHandleMap()->RemovePermanent(hWnd, this);
    m_hWnd = nullptr;
    PostNcDestroy();
}

// Window procedure -------------------------------------------------------------------------

static void ClsReportException(const CException &e) {
    CString strText = e.GetErrorText();
    // An exception without a text of its own still gets a box, so that the failure does not pass
    // unnoticed.
    if (strText.IsEmpty()) strText = "An unexpected error occurred.";
    AfxMessageBox(strText, MB_ICONSTOP);
}

// Way into the object for AfxWndProc and for ClsSendToDescendants. A handler may throw a
// CException or std::bad_alloc, which end here with a message box; other types are not caught, so
// handlers must not let them out.
LRESULT AfxCallWndProc(CWnd *pWnd, HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    LRESULT lResult = 0;
    {
        // Holds the message for as long as the handler runs, which is where Default,
        // GetCurrentMessage and SendChildNotifyLastMsg find it.
        CClsSentMessage sent(hWnd, nMsg, wParam, lParam);
        // Exceptions must not unwind through the system's window manager.
        try {
            lResult = pWnd->WindowProc(nMsg, wParam, lParam);
        } catch (const CException &e) {
            ClsReportException(e);
            // -1 from WM_CREATE makes the system give the window up, so a half-built one does not
            // stay on screen. For most other messages 0 means processed.
            lResult = nMsg == WM_CREATE ? -1 : 0;
        } catch (const std::bad_alloc &) {
            ClsReportException(CMemoryException());
            lResult = nMsg == WM_CREATE ? -1 : 0;
        }
    }
    // Outside the try block, so the tie is cut even when the handler threw. The object may delete
    // itself in this call; just the local lResult is used afterwards.
    if (nMsg == WM_NCDESTROY) pWnd->ClsAfterNcDestroy(hWnd);
    return lResult;
}

LRESULT CALLBACK AfxWndProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    CWnd *pWnd = CWnd::FromHandlePermanent(hWnd);
    // Without an object there is no m_pfnSuper to ask, so the system's default is what remains.
    if (pWnd == nullptr) return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
    return AfxCallWndProc(pWnd, hWnd, nMsg, wParam, lParam);
}

// Points into the thread state and not at a copy; a message sent from within the handler can
// change what it shows. Copy the fields that are needed later.
const MSG *CWnd::GetCurrentMessage() { return &AfxGetThreadState()->m_lastSentMsg; }

// Passes the message on with the arguments it came with. A handler that changed its own parameters
// and wants them to count calls DefWindowProc directly; changes inside a structure that lParam
// points to do carry over.
LRESULT CWnd::Default() {
    const MSG &msg = AfxGetThreadState()->m_lastSentMsg;
    return DefWindowProc(msg.message, msg.wParam, msg.lParam);
}

LRESULT CWnd::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT lResult = 0;
    // FALSE from OnWndMsg means that nobody took the message, and whatever was in lResult is
    // replaced by the default answer.
    if (!OnWndMsg(message, wParam, lParam, &lResult)) lResult = DefWindowProc(message, wParam, lParam);
    return lResult;
}

// The old procedure is called through CallWindowProcA and not directly, because the value that
// SetWindowLongPtrA gave back may be a special handle, as for a window of the other character set,
// and not an address.
LRESULT CWnd::DefWindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnSuper != nullptr) return ::CallWindowProcA(m_pfnSuper, m_hWnd, message, wParam, lParam);
    return ::DefWindowProcA(m_hWnd, message, wParam, lParam);
}

BOOL CWnd::PreTranslateMessage(MSG *) { return FALSE; }

// Offers a message to the control's OnChildNotify.
static BOOL ClsSendChildNotify(HWND hWndChild, UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    // Only a control with a permanent object can answer its own notifications; for others FALSE
    // leaves the message to the parent.
    CWnd *pChild = CWnd::FromHandlePermanent(hWndChild);
    if (pChild == nullptr) return FALSE;
    LRESULT lResult = 0;
    if (!pChild->OnChildNotify(message, wParam, lParam, &lResult)) return FALSE;
    // Written only when the control took the message, so a refusal leaves the caller's result as
    // it was.
    if (pResult != nullptr) *pResult = lResult;
    return TRUE;
}

// For use inside a handler of the parent: the current message is then the parent's, and this
// control gets it as if it had been reflected. Called at other times it would offer some unrelated
// message.
BOOL CWnd::SendChildNotifyLastMsg(LRESULT *pResult) {
    const MSG &msg = AfxGetThreadState()->m_lastSentMsg;
    LRESULT lResult = 0;
    if (!OnChildNotify(msg.message, msg.wParam, msg.lParam, &lResult)) return FALSE;
    if (pResult != nullptr) *pResult = lResult;
    return TRUE;
}

BOOL CWnd::ReflectLastMsg(HWND hWndChild, LRESULT *pResult) {
    CWnd *pChild = FromHandlePermanent(hWndChild);
    return pChild != nullptr && pChild->SendChildNotifyLastMsg(pResult);
}

// A control can override this to answer without a map entry. The base version looks for reflect
// entries in the control's map.
BOOL CWnd::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    return ReflectChildNotify(message, wParam, lParam, pResult);
}

// Looks in the control's own map for the message number combined with CLS_REFLECT. The mark keeps
// what the control sent to its parent apart from messages sent to the control itself, so both can
// have an entry. FALSE returns the message to the parent's handling.
BOOL CWnd::ReflectChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    LRESULT lDummy = 0;
    if (pResult == nullptr) pResult = &lDummy;
    const CMessageMap *pMap = GetMessageMap();
    // The seven colour messages have consecutive numbers and share one entry. The handler gets the
    // distance from the first as the control type: WM_CTLCOLORSTATIC is 0x138, less 0x132 makes 6,
    // which is CTLCOLOR_STATIC.
    if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) {
        const CMessageMapEntry *pEntry = FindMessageEntry(pMap, CLS_REFLECT | CLS_WM_CTLCOLOR, 0, 0);
        if (pEntry == nullptr) return FALSE;
        HBRUSH hbr = (this->*ClsFromPMsg<HBRUSH (CCmdTarget::*)(CDC *, UINT)>(pEntry->pfn))(
            CDC::FromHandle(reinterpret_cast<HDC>(wParam)), message - WM_CTLCOLORMSGBOX);
        if (hbr == nullptr) return FALSE;  // the parent's colours then
        *pResult = reinterpret_cast<LRESULT>(hbr);
        return TRUE;
    }
    switch (message) {
        case WM_COMMAND: {
            const CMessageMapEntry *pEntry =
                FindMessageEntry(pMap, CLS_REFLECT | WM_COMMAND, HIWORD(wParam), 0);
            if (pEntry == nullptr) return FALSE;
            // A handler may decline, and the command then goes on to the parent as if there had
            // been no entry.
            if (!DispatchCmdMsg(this, LOWORD(wParam), HIWORD(wParam), pEntry, nullptr)) return FALSE;
            *pResult = 0;
            return TRUE;
        }
        case WM_NOTIFY: {
            NMHDR *pNMHDR = reinterpret_cast<NMHDR *>(lParam);
            if (pNMHDR == nullptr) return FALSE;
            const CMessageMapEntry *pEntry = FindMessageEntry(pMap, CLS_REFLECT | WM_NOTIFY, pNMHDR->code, 0);
            if (pEntry == nullptr) return FALSE;
            // Carries the result pointer along with the header, so the handler's answer lands in
            // *pResult. The return value only tells whether the notification was taken.
            CClsNotify notify = {pNMHDR, pResult};
            return DispatchCmdMsg(this, static_cast<UINT>(pNMHDR->idFrom), CLS_NOTIFY_CODE(pNMHDR->code),
                                  pEntry, &notify);
        }
        default:
            break;
    }
    const CMessageMapEntry *pEntry = FindMessageEntry(pMap, CLS_REFLECT | message, 0, 0);
    if (pEntry == nullptr) return FALSE;
    ClsPMsg pfn = pEntry->pfn;
    // nSig picks the type that the stored pointer is cast back to. It has to match the handler's
    // real signature, since a call through a wrong member type is undefined. An entry with a
    // signature not listed here is treated as not handled.
    switch (pEntry->nSig) {
        case ClsSig_v_drawr:
            (this->*ClsFromPMsg<void (CCmdTarget::*)(LPDRAWITEMSTRUCT)>(pfn))(
                reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
            *pResult = TRUE;
            return TRUE;
        case ClsSig_v_measurer:
            (this->*ClsFromPMsg<void (CCmdTarget::*)(LPMEASUREITEMSTRUCT)>(pfn))(
                reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
            *pResult = TRUE;
            return TRUE;
        case ClsSig_i_comparer:
            *pResult = (this->*ClsFromPMsg<int (CCmdTarget::*)(LPCOMPAREITEMSTRUCT)>(pfn))(
                reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
            return TRUE;
        case ClsSig_v_deleter:
            (this->*ClsFromPMsg<void (CCmdTarget::*)(LPDELETEITEMSTRUCT)>(pfn))(
                reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
            *pResult = TRUE;
            return TRUE;
        case ClsSig_v_scrollr:
            (this->*ClsFromPMsg<void (CCmdTarget::*)(UINT, UINT)>(pfn))(LOWORD(wParam), HIWORD(wParam));
            *pResult = 0;
            return TRUE;
        // The int result is widened with its sign, so a handler's -1 reaches the control as -1.
        case ClsSig_i_u_u:
            *pResult =
                (this->*ClsFromPMsg<int (CCmdTarget::*)(UINT, UINT)>(pfn))(LOWORD(wParam), HIWORD(wParam));
            return TRUE;
        default:
            return FALSE;
    }
}

// The menu (the window's bar, or one of the pop-ups below it or below hExtra) that
// holds the item; null when none does.
static HMENU ClsFindMenuOfItem(HMENU hMenu, UINT nID, int nDepth = 0) {
    // The depth limit stops the recursion after 17 levels. For a handle that is not a menu,
    // GetMenuItemCount gives -1 and the loop does not run.
    if (hMenu == nullptr || nDepth > 16) return nullptr;
    int nCount = ::GetMenuItemCount(hMenu);
    for (int i = 0; i < nCount; ++i) {
        // Pop-ups are searched in depth as they are met. An entry that opens a pop-up has no id of
        // its own to compare, hence the else.
        if (HMENU hSub = ::GetSubMenu(hMenu, i)) {
            if (HMENU hFound = ClsFindMenuOfItem(hSub, nID, nDepth + 1)) return hFound;
        } else if (::GetMenuItemID(hMenu, i) == nID) {
            return hMenu;
        }
    }
    return nullptr;
}

// Owner-drawn menu items go to the menu's object (CMenu::DrawItem, MeasureItem).
static BOOL ClsMenuOwnerDraw(HWND hWnd, UINT message, LPARAM lParam) {
    if (message == WM_DRAWITEM) {
        LPDRAWITEMSTRUCT lpDIS = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
        // For a menu item, hwndItem holds the menu's handle and not a window's, so the menu is
        // known at once.
        CMenu *pMenu = CMenu::FromHandlePermanent(reinterpret_cast<HMENU>(lpDIS->hwndItem));
        if (pMenu == nullptr) return FALSE;
        pMenu->DrawItem(lpDIS);
        return TRUE;
    }
    LPMEASUREITEMSTRUCT lpMIS = reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam);
    // A measure request names the item but not its menu, so the menu has to be searched for: first
    // the pop-up that UpdateMenuPopup saw last, then the window's bar. The bar is skipped for a
    // child window, whose menu slot holds its control id.
    HMENU hMenu = ClsFindMenuOfItem(AfxGetThreadState()->m_hMenuLastPopup, lpMIS->itemID);
    if (hMenu == nullptr && !(::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD))
        hMenu = ClsFindMenuOfItem(::GetMenu(hWnd), lpMIS->itemID);
    CMenu *pMenu = CMenu::FromHandlePermanent(hMenu);
    if (pMenu == nullptr) return FALSE;
    pMenu->MeasureItem(lpMIS);
    return TRUE;
}

// Works in stages: commands and notifications are routed, messages about a control are offered to
// that control, and the rest is looked up in this window's map. FALSE tells WindowProc to call the
// default procedure.
BOOL CWnd::OnWndMsg(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    LRESULT lResult = 0;
    // Commands, notifications and the messages a control sends its parent.
    HWND hWndChild = nullptr;
    BOOL bMenuOwnerDraw = FALSE;
    switch (message) {
        case WM_COMMAND:
            if (!OnCommand(wParam, lParam)) return FALSE;
            *pResult = 1;
            return TRUE;
        case WM_NOTIFY: {
            NMHDR *pNMHDR = reinterpret_cast<NMHDR *>(lParam);
            // A notification without a sender cannot be reflected; it goes on to the ordinary
            // lookup below.
            if (pNMHDR == nullptr || pNMHDR->hwndFrom == nullptr) break;
            if (!OnNotify(wParam, lParam, &lResult)) return FALSE;
            *pResult = lResult;
            return TRUE;
        }
        case WM_DRAWITEM: {
            LPDRAWITEMSTRUCT lpDIS = reinterpret_cast<LPDRAWITEMSTRUCT>(lParam);
            // hwndItem is a menu handle in this case and must not be taken for a child window.
            if (lpDIS->CtlType == ODT_MENU)
                bMenuOwnerDraw = TRUE;
            else
                hWndChild = lpDIS->hwndItem;
            break;
        }
        case WM_MEASUREITEM: {
            LPMEASUREITEMSTRUCT lpMIS = reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam);
            // MEASUREITEMSTRUCT has an id but no window handle, so the child is looked up. If
            // there is none, hWndChild stays null and this window's map decides.
            if (lpMIS->CtlType == ODT_MENU)
                bMenuOwnerDraw = TRUE;
            else
                hWndChild = ::GetDlgItem(m_hWnd, static_cast<int>(lpMIS->CtlID));
            break;
        }
        case WM_COMPAREITEM:
            hWndChild = reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam)->hwndItem;
            break;
        case WM_DELETEITEM:
            hWndChild = reinterpret_cast<LPDELETEITEMSTRUCT>(lParam)->hwndItem;
            break;
        // lParam is null when the window's own scroll bar sent the message. It then skips the
        // child stage and goes to this window's map.
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_CHARTOITEM:
        case WM_VKEYTOITEM:
            hWndChild = reinterpret_cast<HWND>(lParam);
            break;
        case WM_PARENTNOTIFY:
            // For other events lParam holds mouse coordinates, which must not be read as a window
            // handle.
            if (LOWORD(wParam) == WM_CREATE || LOWORD(wParam) == WM_DESTROY)
                hWndChild = reinterpret_cast<HWND>(lParam);
            break;
        default:
            if (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
                hWndChild = reinterpret_cast<HWND>(lParam);
            break;
    }
    // The control has the first say, and the parent's handler sees only what the control left. The
    // comparison with m_hWnd keeps a window from being treated as its own child.
    if (hWndChild != nullptr && hWndChild != m_hWnd &&
        ClsSendChildNotify(hWndChild, message, wParam, lParam, &lResult)) {
        *pResult = lResult;
        return TRUE;
    }

    const CMessageMap *pMap = GetMessageMap();
    const CMessageMapEntry *pEntry = FindMessageEntry(pMap, message, 0, 0);
    // An entry for the exact message wins; otherwise one general colour entry serves the whole
    // range.
    if (pEntry == nullptr && message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
        pEntry = FindMessageEntry(pMap, CLS_WM_CTLCOLOR, 0, 0);
    if (pEntry == nullptr) {
        // Tried only after the map, so a window that handles the drawing or measuring itself comes
        // before the menu's object.
        if (bMenuOwnerDraw && ClsMenuOwnerDraw(m_hWnd, message, lParam)) {
            *pResult = TRUE;
            return TRUE;
        }
        return FALSE;
    }

    ClsPMsg pfn = pEntry->pfn;
    CCmdTarget *pThis = this;
    // The signature tells how wParam and lParam are taken apart for the handler. Handlers without
    // a return value leave lResult at 0, except where a case sets TRUE. A new signature needs its
    // own case here, or its handlers will not be called.
    switch (pEntry->nSig) {
        case ClsSig_v_v:
            (pThis->*pfn)();
            break;
        case ClsSig_b_v:
            lResult = (pThis->*ClsFromPMsg<BOOL (CCmdTarget::*)()>(pfn))();
            break;
        case ClsSig_u_v:
            lResult = (pThis->*ClsFromPMsg<UINT (CCmdTarget::*)()>(pfn))();
            break;
        case ClsSig_v_u:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(UINT)>(pfn))(static_cast<UINT>(wParam));
            break;
        case ClsSig_v_b:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(BOOL)>(pfn))(static_cast<BOOL>(wParam));
            break;
        case ClsSig_b_b:
            lResult = (pThis->*ClsFromPMsg<BOOL (CCmdTarget::*)(BOOL)>(pfn))(static_cast<BOOL>(wParam));
            break;
        case ClsSig_l_wl:
            lResult = (pThis->*ClsFromPMsg<LRESULT (CCmdTarget::*)(WPARAM, LPARAM)>(pfn))(wParam, lParam);
            break;
        case ClsSig_i_create:
            lResult = (pThis->*ClsFromPMsg<int (CCmdTarget::*)(LPCREATESTRUCT)>(pfn))(
                reinterpret_cast<LPCREATESTRUCT>(lParam));
            break;
        case ClsSig_b_create:
            lResult = (pThis->*ClsFromPMsg<BOOL (CCmdTarget::*)(LPCREATESTRUCT)>(pfn))(
                reinterpret_cast<LPCREATESTRUCT>(lParam));
            break;
        case ClsSig_v_u_pt:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(UINT, CPoint)>(pfn))(
                static_cast<UINT>(wParam), CPoint(static_cast<DWORD>(lParam)));
            break;
        case ClsSig_u_pt:
            lResult =
                (pThis->*ClsFromPMsg<UINT (CCmdTarget::*)(CPoint)>(pfn))(CPoint(static_cast<DWORD>(lParam)));
            break;
        // Splits lParam as key messages pack it: 0x001E0001 gives the handler a repeat count of 1
        // and flags of 0x1E.
        case ClsSig_v_uuu:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(UINT, UINT, UINT)>(pfn))(
                static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
            break;
        case ClsSig_v_W: {
            // WM_CAPTURECHANGED names the new window in lParam, the others in wParam.
            HWND hOther =
                reinterpret_cast<HWND>(message == WM_CAPTURECHANGED ? lParam : static_cast<LPARAM>(wParam));
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(CWnd *)>(pfn))(FromHandle(hOther));
            break;
        }
        case ClsSig_v_W_pt:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(CWnd *, CPoint)>(pfn))(
                FromHandle(reinterpret_cast<HWND>(wParam)), CPoint(static_cast<DWORD>(lParam)));
            break;
        case ClsSig_b_help:
            lResult = (pThis->*ClsFromPMsg<BOOL (CCmdTarget::*)(HELPINFO *)>(pfn))(
                reinterpret_cast<HELPINFO *>(lParam));
            break;
        // The position has just 16 bits here: 70000 arrives as 4464. A handler for longer ranges
        // should read it with GetScrollInfo.
        case ClsSig_v_scroll:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(UINT, UINT, CScrollBar *)>(pfn))(
                LOWORD(wParam), HIWORD(wParam),
                reinterpret_cast<CScrollBar *>(FromHandle(reinterpret_cast<HWND>(lParam))));
            break;
        // The handler returns nothing, so TRUE, meaning processed, is supplied for it. The measure
        // and delete cases do the same.
        case ClsSig_v_draw:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(int, LPDRAWITEMSTRUCT)>(pfn))(
                static_cast<int>(wParam), reinterpret_cast<LPDRAWITEMSTRUCT>(lParam));
            lResult = TRUE;
            break;
        case ClsSig_v_measure:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(int, LPMEASUREITEMSTRUCT)>(pfn))(
                static_cast<int>(wParam), reinterpret_cast<LPMEASUREITEMSTRUCT>(lParam));
            lResult = TRUE;
            break;
        case ClsSig_i_compare:
            lResult = (pThis->*ClsFromPMsg<int (CCmdTarget::*)(int, LPCOMPAREITEMSTRUCT)>(pfn))(
                static_cast<int>(wParam), reinterpret_cast<LPCOMPAREITEMSTRUCT>(lParam));
            break;
        case ClsSig_v_delete:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(int, LPDELETEITEMSTRUCT)>(pfn))(
                static_cast<int>(wParam), reinterpret_cast<LPDELETEITEMSTRUCT>(lParam));
            lResult = TRUE;
            break;
        case ClsSig_i_tolist:
            lResult = (pThis->*ClsFromPMsg<int (CCmdTarget::*)(UINT, CListBox *, UINT)>(pfn))(
                LOWORD(wParam), reinterpret_cast<CListBox *>(FromHandle(reinterpret_cast<HWND>(lParam))),
                HIWORD(wParam));
            break;
        case ClsSig_v_size:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(UINT, int, int)>(pfn))(
                static_cast<UINT>(wParam), static_cast<short>(LOWORD(lParam)),
                static_cast<short>(HIWORD(lParam)));
            break;
        // The casts to short keep the sign. A window 8 pixels left of the origin sends 0xFFF8,
        // which would otherwise read as 65528 instead of -8.
        case ClsSig_v_ii:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(int, int)>(pfn))(static_cast<short>(LOWORD(lParam)),
                                                                       static_cast<short>(HIWORD(lParam)));
            break;
        case ClsSig_b_D:
            lResult = (pThis->*ClsFromPMsg<BOOL (CCmdTarget::*)(CDC *)>(pfn))(
                CDC::FromHandle(reinterpret_cast<HDC>(wParam)));
            break;
        case ClsSig_v_wpos:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(WINDOWPOS *)>(pfn))(
                reinterpret_cast<WINDOWPOS *>(lParam));
            break;
        case ClsSig_v_b_u:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(BOOL, UINT)>(pfn))(static_cast<BOOL>(wParam),
                                                                         static_cast<UINT>(lParam));
            break;
        case ClsSig_v_calcsize:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(BOOL, NCCALCSIZE_PARAMS *)>(pfn))(
                static_cast<BOOL>(wParam), reinterpret_cast<NCCALCSIZE_PARAMS *>(lParam));
            break;
        case ClsSig_i_W_uu:
            lResult = (pThis->*ClsFromPMsg<int (CCmdTarget::*)(CWnd *, UINT, UINT)>(pfn))(
                FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
            break;
        case ClsSig_b_W_uu:
            lResult = (pThis->*ClsFromPMsg<BOOL (CCmdTarget::*)(CWnd *, UINT, UINT)>(pfn))(
                FromHandle(reinterpret_cast<HWND>(wParam)), LOWORD(lParam), HIWORD(lParam));
            break;
        case ClsSig_hbr_ctl: {
            // In the colour range the message number gives the control type: WM_CTLCOLOREDIT,
            // 0x133, gives 1. A message outside the range is expected to carry the type in the
            // high word of lParam.
            UINT nCtlType = (message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC)
                                ? message - WM_CTLCOLORMSGBOX
                                : static_cast<UINT>(HIWORD(lParam));
            HBRUSH hbr = (pThis->*ClsFromPMsg<HBRUSH (CCmdTarget::*)(CDC *, CWnd *, UINT)>(pfn))(
                CDC::FromHandle(reinterpret_cast<HDC>(wParam)), FromHandle(reinterpret_cast<HWND>(lParam)),
                nCtlType);
            lResult = reinterpret_cast<LRESULT>(hbr);
            break;
        }
        // The high word of wParam is nonzero while the window is minimised; the low word tells how
        // it was activated.
        case ClsSig_v_activate:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(UINT, CWnd *, BOOL)>(pfn))(
                LOWORD(wParam), FromHandle(reinterpret_cast<HWND>(lParam)), HIWORD(wParam));
            break;
        case ClsSig_v_b_dw:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(BOOL, DWORD)>(pfn))(static_cast<BOOL>(wParam),
                                                                          static_cast<DWORD>(lParam));
            break;
        case ClsSig_v_u_l:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(UINT, LPARAM)>(pfn))(static_cast<UINT>(wParam), lParam);
            break;
        case ClsSig_v_minmax:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(MINMAXINFO *)>(pfn))(
                reinterpret_cast<MINMAXINFO *>(lParam));
            break;
        case ClsSig_v_M:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(CMenu *)>(pfn))(
                CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)));
            break;
        case ClsSig_v_M_u_b:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(CMenu *, UINT, BOOL)>(pfn))(
                CMenu::FromHandle(reinterpret_cast<HMENU>(wParam)), LOWORD(lParam), HIWORD(lParam));
            break;
        case ClsSig_v_u_u_hm:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(UINT, UINT, HMENU)>(pfn))(
                LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HMENU>(lParam));
            break;
        case ClsSig_v_drop:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(HDROP)>(pfn))(reinterpret_cast<HDROP>(wParam));
            break;
        case ClsSig_v_s:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(LPCSTR)>(pfn))(reinterpret_cast<LPCSTR>(lParam));
            break;
        case ClsSig_v_u_W:
            (pThis->*ClsFromPMsg<void (CCmdTarget::*)(UINT, CWnd *)>(pfn))(
                static_cast<UINT>(wParam), FromHandle(reinterpret_cast<HWND>(lParam)));
            break;
        // The middle value is signed: a wheel turned one notch back sends 0xFF88, which the cast
        // makes -120.
        case ClsSig_b_u_s_pt:
            lResult = (pThis->*ClsFromPMsg<BOOL (CCmdTarget::*)(UINT, short, CPoint)>(pfn))(
                LOWORD(wParam), static_cast<short>(HIWORD(wParam)), CPoint(static_cast<DWORD>(lParam)));
            break;
        // Treated as if no entry existed, so the message still gets its default handling.
        default:
            return FALSE;
    }
    *pResult = lResult;
    return TRUE;
}

// Commands ---------------------------------------------------------------------------------

namespace {
// Only asks whether the command is enabled.
class ClsTestCmdUI : public CCmdUI {
public:
    // Starts as TRUE, so a command for which no update handler speaks up counts as enabled.
    BOOL m_bEnabled = TRUE;
    void Enable(BOOL bOn) override {
        m_bEnabled = bOn;
        m_bEnableChanged = TRUE;
    }
    // The remaining changes have no effect, as this object stands for a question and not for a
    // menu item on screen.
    void SetCheck(int) override {}
    void SetRadio(BOOL) override {}
    void SetText(LPCSTR) override {}
};
}  // namespace

// Handles a WM_COMMAND from a menu, an accelerator or a control. TRUE means that nothing more is
// to be done, which covers a command that was refused because it is disabled.
BOOL CWnd::OnCommand(WPARAM wParam, LPARAM lParam) {
    UINT nID = LOWORD(wParam);
    HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    // For a control this is its notification code. A menu sends 0 and an accelerator 1, so both
    // are set to CN_COMMAND below and one map entry serves the two.
    int nCode = HIWORD(wParam);
    if (hWndCtrl == nullptr) {
        // A menu item or an accelerator: runs only while its update leaves it enabled.
        nCode = CN_COMMAND;
        ClsTestCmdUI state;
        state.m_nID = nID;
        RouteCmdMsg(nID, CN_UPDATE_COMMAND_UI, &state, nullptr);
        // An accelerator can fire without its menu ever being opened, so the state is asked for
        // now. TRUE swallows the disabled command.
        if (!state.m_bEnabled) return TRUE;
    } else {
        if (ClsSendChildNotify(hWndCtrl, WM_COMMAND, wParam, lParam, nullptr)) return TRUE;
        // An id of 0 names no command to route by, so the default procedure gets the message.
        if (nID == 0) return FALSE;
    }
    return RouteCmdMsg(nID, nCode, nullptr, nullptr);
}

BOOL CWnd::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    NMHDR *pNMHDR = reinterpret_cast<NMHDR *>(lParam);
    if (pNMHDR == nullptr) return FALSE;
    // The sender may answer for itself; only if it does not is the notification routed by its id
    // and code.
    if (pNMHDR->hwndFrom != nullptr &&
        ClsSendChildNotify(pNMHDR->hwndFrom, WM_NOTIFY, wParam, lParam, pResult))
        return TRUE;
    // The result pointer travels as the extra argument along the whole route, so whichever handler
    // takes the notification writes its answer straight to the caller.
    CClsNotify notify = {pNMHDR, pResult};
    return RouteCmdMsg(static_cast<UINT>(pNMHDR->idFrom), CLS_NOTIFY_CODE(pNMHDR->code), &notify, nullptr);
}

// The next window a command goes to after hWnd: the owner set with SetOwner, else the
// system's parent or owner.
static HWND ClsNextRouteWindow(HWND hWnd) {
    // A window without an object still has a parent or owner, so it passes the command on and does
    // not break the chain.
    CWnd *pWnd = CWnd::FromHandlePermanent(hWnd);
    HWND hNext = nullptr;
    if (pWnd != nullptr) hNext = CWnd::GetSafeHwnd(pWnd->GetOwner());
    if (hNext == nullptr) hNext = ::GetParent(hWnd);
    return hNext;
}

// Asks this window, then each owner in turn, and last the application; the first to return TRUE
// ends the search. From a control in a dialog owned by a main window the order is control, dialog,
// main window, application.
BOOL CWnd::RouteCmdMsg(UINT nID, int nCode, void *pExtra, CCmdHandlerInfo *pHandlerInfo) {
    if (OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    // Bounded: an owner chain that loops must not hang the program.
    HWND hWnd = m_hWnd;
    for (int nHops = 0; hWnd != nullptr && nHops < 64; ++nHops) {
        hWnd = ClsNextRouteWindow(hWnd);
        // Coming back to the start ends the walk early; loops that do not include this window are
        // ended by the hop limit.
        if (hWnd == nullptr || hWnd == m_hWnd) break;
        CWnd *pOwner = FromHandlePermanent(hWnd);
        if (pOwner != nullptr && pOwner->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo)) return TRUE;
    }
    CWinApp *pApp = AfxGetApp();
    return pApp != nullptr && pApp->OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CWnd::OnInitMenuPopup(CMenu *pPopupMenu, UINT, BOOL bSysMenu) {
    // The default handling comes first, so that the updates below work on the menu as that leaves
    // it.
    Default();
    if (pPopupMenu != nullptr) UpdateMenuPopup(pPopupMenu->m_hMenu, bSysMenu);
}

void CWnd::UpdateMenuPopup(HMENU hPopup, BOOL bSysMenu) {
    if (hPopup == nullptr || bSysMenu) return;
    // Remembered for ClsMenuOwnerDraw, which is asked for item sizes without being told the menu.
    // Set before the updates, as handlers may change the menu.
    AfxGetThreadState()->m_hMenuLastPopup = hPopup;
    CCmdUI state;
    state.m_hMenu = hPopup;
    state.m_pMenu = CMenu::FromHandle(hPopup);
    int nCount = ::GetMenuItemCount(hPopup);
    for (int nIndex = 0; nIndex < nCount; ++nIndex) {
        // Set anew on each round because the count may have changed during the last one.
        state.m_nIndexMax = static_cast<UINT>(nCount);
        state.m_nIndex = static_cast<UINT>(nIndex);
        UINT nID = ::GetMenuItemID(hPopup, nIndex);
        if (nID == 0 || nID == static_cast<UINT>(-1)) continue;  // separators and pop-ups
        state.m_nID = nID;
        // One state object serves the whole menu, so what an earlier item left in these fields
        // must not carry over.
        state.m_pSubMenu = nullptr;
        state.m_hSubMenu = nullptr;
        // System commands (0xF000 up) are the system's business.
        state.DoUpdate(this, m_bAutoMenuEnable && nID < 0xF000);
        // An update handler may have added or removed items.
        int nNewCount = ::GetMenuItemCount(hPopup);
        // Steps back by the number of items removed, so that those which moved down are not
        // skipped. With five items and a handler at index 3 that removes two, nIndex becomes 1 and
        // the loop goes on at 2. The inner loop first passes over neighbours with the same id,
        // which that handler has already dealt with.
        if (nNewCount < nCount) {
            nIndex -= nCount - nNewCount;
            while (nIndex + 1 < nNewCount && ::GetMenuItemID(hPopup, nIndex + 1) == nID) ++nIndex;
        }
        nCount = nNewCount;
    }
}

void CWnd::UpdateDialogControls(CCmdTarget *pTarget, BOOL bDisableIfNoHndler) {
    if (pTarget == nullptr) return;
    CCmdUI state;
    // Walks the direct children only; controls inside a nested dialog are left for that dialog to
    // update.
    for (HWND hChild = ::GetTopWindow(m_hWnd); hChild != nullptr; hChild = ::GetWindow(hChild, GW_HWNDNEXT)) {
        UINT nID = static_cast<UINT>(::GetDlgCtrlID(hChild));
        if (nID == 0 || nID == 0xFFFFu || nID == static_cast<UINT>(-1)) continue;  // static text
        state.m_pOther = FromHandle(hChild);
        state.m_nID = nID;
        // Check boxes and radio buttons work without a handler: only push buttons are
        // disabled for want of one.
        BOOL bDisable = bDisableIfNoHndler;
        if (bDisable) {
            // Asks the control what it is instead of comparing class names, so a button of another
            // class that answers the same way is covered. The two flags mark push buttons; a check
            // box reports neither.
            UINT nCode = static_cast<UINT>(::SendMessageA(hChild, WM_GETDLGCODE, 0, 0));
            bDisable = (nCode & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
        }
        state.DoUpdate(pTarget, bDisable);
    }
}

// Relations ----------------------------------------------------------------------------------

CWnd *CWnd::GetParent() const { return FromHandle(::GetParent(m_hWnd)); }

CWnd *CWnd::SetParent(CWnd *pWndNewParent) {
    return FromHandle(::SetParent(m_hWnd, GetSafeHwnd(pWndNewParent)));
}

// An owner that was set explicitly wins over the system's parent. It is stored as a handle, so the
// object behind it is looked up afresh on each call.
CWnd *CWnd::GetOwner() const {
    if (m_hWndOwner != nullptr) return FromHandle(m_hWndOwner);
    return FromHandle(::GetParent(m_hWnd));
}

// GetParent does not report the owner of an overlapped window, hence the second question. An owner
// set with SetOwner is not considered.
CWnd *CWnd::GetParentOwner() const {
    HWND hWnd = ::GetParent(m_hWnd);
    if (hWnd == nullptr) hWnd = ::GetWindow(m_hWnd, GW_OWNER);
    return FromHandle(hWnd);
}

// Climbs to the first window that is not a child and stops there, without following owners. For a
// control in a dialog owned by the main window this is the dialog, whereas GetTopLevelOwner gives
// the main window.
CWnd *CWnd::GetTopLevelParent() const {
    HWND hWnd = m_hWnd;
    while (hWnd != nullptr && (::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD)) {
        HWND hParent = ::GetParent(hWnd);
        if (hParent == nullptr) break;
        hWnd = hParent;
    }
    return FromHandle(hWnd);
}

CWnd *CWnd::GetTopLevelOwner() const {
    HWND hWnd = m_hWnd;
    for (int nHops = 0; nHops < 256; ++nHops) {
        // A child window has no owner in this sense, so its parent is taken as the next step. The
        // walk ends at a window with neither.
        HWND hOwner = ::GetWindow(hWnd, GW_OWNER);
        if (hOwner == nullptr) {
            // Children are owned through their parents.
            HWND hParent = (::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD) ? ::GetParent(hWnd) : nullptr;
            if (hParent == nullptr) break;
            hOwner = hParent;
        }
        hWnd = hOwner;
    }
    return FromHandle(hWnd);
}

// GetParentFrame relies on this answer before its cast, so only a class derived from CFrameWnd may
// return TRUE.
BOOL CWnd::IsFrameWnd() const { return FALSE; }

// Frames derive from CWnd alone, so the object's address is the frame's.
CFrameWnd *CWnd::GetParentFrame() const {
    // Starts at the parent, so a frame does not find itself. Windows without an object are stepped
    // over, and a pop-up leads on to its owner.
    for (HWND hWnd = ::GetParent(m_hWnd); hWnd != nullptr; hWnd = ::GetParent(hWnd)) {
        CWnd *pWnd = FromHandlePermanent(hWnd);
        if (pWnd != nullptr && pWnd->IsFrameWnd()) return reinterpret_cast<CFrameWnd *>(pWnd);
    }
    return nullptr;
}

CFrameWnd *CWnd::GetTopLevelFrame() const {
    // A frame counts as its own starting point, so a frame without an outer one returns itself.
    // The result is null only when no frame is found at all.
    const CWnd *pFrame = IsFrameWnd() ? this : reinterpret_cast<const CWnd *>(GetParentFrame());
    while (pFrame != nullptr) {
        const CWnd *pNext = reinterpret_cast<const CWnd *>(pFrame->GetParentFrame());
        if (pNext == nullptr) break;
        pFrame = pNext;
    }
    return reinterpret_cast<CFrameWnd *>(const_cast<CWnd *>(pFrame));
}

// Finds an owner for a dialog or message box: the given window, or else the main window, taken up
// to its top level because a child cannot own one. pWndTop gets that top window, while the return
// value is its last active pop-up. With a dialog open over the main window, pWndTop is the main
// window and the result is the dialog, so a new box lands on top of both.
CWnd *CWnd::GetSafeOwner(CWnd *pParent, HWND *pWndTop) {
    HWND hWnd = GetSafeHwnd(pParent);
    if (hWnd == nullptr) hWnd = GetSafeHwnd(AfxGetMainWnd());
    while (hWnd != nullptr && (::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD)) hWnd = ::GetParent(hWnd);
    if (pWndTop != nullptr) *pWndTop = hWnd;
    if (hWnd != nullptr) hWnd = ::GetLastActivePopup(hWnd);
    return FromHandle(hWnd);
}

CWnd *CWnd::GetDescendantWindow(int nID, BOOL bOnlyPerm) const {
    // Children first, then their descendants.
    std::vector<HWND> level;
    for (HWND h = ::GetTopWindow(m_hWnd); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT)) level.push_back(h);
    // Goes through one level at a time, so with equal ids the window nearest to this one is found.
    // The limit is 64 levels.
    for (int nDepth = 0; !level.empty() && nDepth < 64; ++nDepth) {
        std::vector<HWND> next;
        for (HWND h : level) {
            if (::GetDlgCtrlID(h) == nID) {
                CWnd *pWnd = FromHandlePermanent(h);
                if (pWnd != nullptr) return pWnd;
                // With bOnlyPerm a match without an object is passed over, and the search goes on
                // for another window with the same id.
                if (!bOnlyPerm) return FromHandle(h);
            }
            for (HWND c = ::GetTopWindow(h); c != nullptr; c = ::GetWindow(c, GW_HWNDNEXT)) next.push_back(c);
        }
        level.swap(next);
    }
    return nullptr;
}

static void ClsSendToDescendants(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep,
                                 BOOL bOnlyPerm, int nDepth) {
    if (nDepth > 64) return;
    // The children are listed before anything is sent: a handler may destroy or reorder them, and
    // a walk from sibling to sibling could then lose its place.
    std::vector<HWND> children;
    for (HWND h = ::GetTopWindow(hWnd); h != nullptr; h = ::GetWindow(h, GW_HWNDNEXT)) children.push_back(h);
    for (HWND hChild : children) {
        if (!::IsWindow(hChild)) continue;  // gone while an earlier one handled the message
        // Tied windows are called straight through AfxCallWndProc, without passing the window's
        // current procedure. Untied ones need a real message and get it unless bOnlyPerm is set.
        if (CWnd *pWnd = CWnd::FromHandlePermanent(hChild))
            AfxCallWndProc(pWnd, hChild, message, wParam, lParam);
        else if (!bOnlyPerm)
            ::SendMessageA(hChild, message, wParam, lParam);
        // Checked again because the message just sent may have destroyed the child.
        if (bDeep && ::IsWindow(hChild))
            ClsSendToDescendants(hChild, message, wParam, lParam, bDeep, bOnlyPerm, nDepth + 1);
    }
}

// This window itself does not get the message. Without bDeep it stops at the direct children.
void CWnd::SendMessageToDescendants(UINT message, WPARAM wParam, LPARAM lParam, BOOL bDeep, BOOL bOnlyPerm) {
    ClsSendToDescendants(m_hWnd, message, wParam, lParam, bDeep, bOnlyPerm, 0);
}

// Dialog items and text ------------------------------------------------------------------------

int CWnd::GetDlgItemText(int nID, CString &rString) const {
    // Emptied first, so that a missing item or an empty text does not leave the caller's old
    // string in place.
    rString.Empty();
    HWND hItem = ::GetDlgItem(m_hWnd, nID);
    if (hItem == nullptr) return 0;
    int nLen = ::GetWindowTextLengthA(hItem);
    if (nLen <= 0) return 0;
    // One more than the length is asked for to hold the closing null: five characters need a
    // buffer of six. The count really copied sets the final length, since GetWindowTextLengthA may
    // report more than there is.
    int nGot = ::GetWindowTextA(hItem, rString.GetBuffer(nLen + 1), nLen + 1);
    rString.ReleaseBuffer(nGot);
    return rString.GetLength();
}

void CWnd::GetWindowText(CString &rString) const {
    rString.Empty();
    int nLen = ::GetWindowTextLengthA(m_hWnd);
    if (nLen <= 0) return;
    int nGot = ::GetWindowTextA(m_hWnd, rString.GetBuffer(nLen + 1), nLen + 1);
    rString.ReleaseBuffer(nGot);
}

// Both ends of the range belong to it, and the lowest checked id wins. 0 means that none is
// checked, so 0 is no use as a button id here.
int CWnd::GetCheckedRadioButton(int nIDFirstButton, int nIDLastButton) const {
    for (int nID = nIDFirstButton; nID <= nIDLastButton; ++nID)
        if (::IsDlgButtonChecked(m_hWnd, nID)) return nID;
    return 0;
}

static BOOL ClsModifyStyle(HWND hWnd, int nStyleOffset, DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    DWORD dwStyle = static_cast<DWORD>(::GetWindowLongA(hWnd, nStyleOffset));
    // Bits are removed before others are added, so a bit named in both ends up set. Style
    // 0x50000000 with 0x10000000 removed and 0x00800000 added becomes 0x40800000.
    DWORD dwNewStyle = (dwStyle & ~dwRemove) | dwAdd;
    // FALSE here means that nothing had to change, not that something failed.
    if (dwStyle == dwNewStyle) return FALSE;
    ::SetWindowLongA(hWnd, nStyleOffset, static_cast<LONG>(dwNewStyle));
    // The system keeps frame data cached, so a change to borders or caption shows only after a
    // call with SWP_FRAMECHANGED, which the caller passes in nFlags. The fixed flags keep the
    // window's size, place and order.
    if (nFlags != 0)
        ::SetWindowPos(hWnd, nullptr, 0, 0, 0, 0,
                       SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE | nFlags);
    return TRUE;
}

BOOL CWnd::ModifyStyle(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    return ClsModifyStyle(m_hWnd, GWL_STYLE, dwRemove, dwAdd, nFlags);
}

BOOL CWnd::ModifyStyleEx(DWORD dwRemove, DWORD dwAdd, UINT nFlags) {
    return ClsModifyStyle(m_hWnd, GWL_EXSTYLE, dwRemove, dwAdd, nFlags);
}

void CWnd::SetFont(CFont *pFont, BOOL bRedraw) {
    // The window stores just the handle, so the font must outlive its use there. A null font sends
    // a null handle, which brings back the system font.
    SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(pFont != nullptr ? pFont->m_hObject : nullptr), bRedraw);
}

CFont *CWnd::GetFont() const {
    return CFont::FromHandle(reinterpret_cast<HFONT>(::SendMessageA(m_hWnd, WM_GETFONT, 0, 0)));
}

void CWnd::DragAcceptFiles(BOOL bAccept) {
    ModifyStyleEx(bAccept ? 0 : WS_EX_ACCEPTFILES, bAccept ? WS_EX_ACCEPTFILES : 0);
}

int CWnd::MessageBox(LPCSTR lpszText, LPCSTR lpszCaption, UINT nType) {
    if (lpszCaption == nullptr) lpszCaption = AfxGetAppName();
    return UiMessageBox(m_hWnd, lpszText != nullptr ? lpszText : "", lpszCaption, nType);
}

// Size and position ----------------------------------------------------------------------------

void CWnd::ClientToScreen(LPRECT lpRect) const {
    ::MapWindowPoints(m_hWnd, nullptr, reinterpret_cast<LPPOINT>(lpRect), 2);
}

// The rectangle is passed as two points. With exactly two, MapWindowPoints also keeps left and
// right in order for a mirrored window, which converting each corner alone would not do.
void CWnd::ScreenToClient(LPRECT lpRect) const {
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<LPPOINT>(lpRect), 2);
}

BOOL CWnd::SetWindowPos(const CWnd *pWndInsertAfter, int x, int y, int cx, int cy, UINT nFlags) {
    // The special positions (HWND_TOP, HWND_BOTTOM...) come in as pointers of their value.
    HWND hAfter;
    UINT_PTR nValue = reinterpret_cast<UINT_PTR>(pWndInsertAfter);
    // Covers 0 and 1 (top and bottom) and -1 and -2 (topmost and not topmost). These are not
    // addresses and must not be dereferenced, as the else branch does with a real object.
    if (nValue <= 1 || nValue >= static_cast<UINT_PTR>(-2))
        hAfter = reinterpret_cast<HWND>(nValue);
    else
        hAfter = pWndInsertAfter->m_hWnd;
    return ::SetWindowPos(m_hWnd, hAfter, x, y, cx, cy, nFlags);
}

// Centres on the given window or, without one, on the parent of a child and the owner of others.
// rcCentre is what to centre on, and rcArea is what the window must stay inside.
void CWnd::CenterWindow(CWnd *pAlternateOwner) {
    HWND hCentre = GetSafeHwnd(pAlternateOwner);
    DWORD dwStyle = GetStyle();
    if (hCentre == nullptr)
        hCentre = (dwStyle & WS_CHILD) ? ::GetParent(m_hWnd) : ::GetWindow(m_hWnd, GW_OWNER);
    RECT rcArea, rcCentre, rcWindow;
    ::GetWindowRect(m_hWnd, &rcWindow);
    // A child is placed in the client coordinates of its parent, so the rectangles are all brought
    // into these before the sums below.
    if (dwStyle & WS_CHILD) {
        HWND hParent = ::GetParent(m_hWnd);
        ::GetClientRect(hParent, &rcArea);
        rcCentre = rcArea;
        if (hCentre != nullptr && hCentre != hParent) {
            ::GetWindowRect(hCentre, &rcCentre);
            ::MapWindowPoints(nullptr, hParent, reinterpret_cast<LPPOINT>(&rcCentre), 2);
        }
        ::MapWindowPoints(nullptr, hParent, reinterpret_cast<LPPOINT>(&rcWindow), 2);
    } else {
        HMONITOR hMonitor =
            ::MonitorFromWindow(hCentre != nullptr ? hCentre : m_hWnd, MONITOR_DEFAULTTONEAREST);
        MONITORINFO mi = {};
        mi.cbSize = sizeof(mi);
        ::GetMonitorInfoA(hMonitor, &mi);
        // The work area leaves out the taskbar. The monitor is the one of the window to centre on,
        // so the result stays on the same screen.
        rcArea = mi.rcWork;
        // An owner that is hidden or minimised is no place to centre on.
        if (hCentre != nullptr && ::IsWindowVisible(hCentre) && !::IsIconic(hCentre))
            ::GetWindowRect(hCentre, &rcCentre);
        else
            rcCentre = rcArea;
    }
    int cx = rcWindow.right - rcWindow.left, cy = rcWindow.bottom - rcWindow.top;
    // With a centre from 0,0 to 800,600 and a window of 300 by 200, x is 400 - 150 = 250 and y is
    // 300 - 100 = 200.
    int x = (rcCentre.left + rcCentre.right) / 2 - cx / 2;
    int y = (rcCentre.top + rcCentre.bottom) / 2 - cy / 2;
    if (x + cx > rcArea.right) x = rcArea.right - cx;
    if (y + cy > rcArea.bottom) y = rcArea.bottom - cy;
    // Left and top are checked last, so they win when the window is larger than the area. A width
    // of 1200 in an area from 0 to 1000 first gives x = -200 and then 0, which keeps the caption's
    // start in reach.
    if (x < rcArea.left) x = rcArea.left;
    if (y < rcArea.top) y = rcArea.top;
    ::SetWindowPos(m_hWnd, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// Grows a client rectangle in place to that of the whole window, from the current styles. A menu
// bar is not counted.
void CWnd::CalcWindowRect(LPRECT lpClientRect, UINT) {
    ::AdjustWindowRectEx(lpClientRect, GetStyle(), FALSE, GetExStyle());
}

// Painting ----------------------------------------------------------------------------------------

void CWnd::InvalidateRgn(CRgn *pRgn, BOOL bErase) {
    ::InvalidateRgn(m_hWnd, pRgn != nullptr ? static_cast<HRGN>(pRgn->m_hObject) : nullptr, bErase);
}

BOOL CWnd::RedrawWindow(LPCRECT lpRectUpdate, CRgn *prgnUpdate, UINT flags) {
    return ::RedrawWindow(m_hWnd, lpRectUpdate,
                          prgnUpdate != nullptr ? static_cast<HRGN>(prgnUpdate->m_hObject) : nullptr, flags);
}

// The DC must go back through ReleaseDC of this same window; the CDC only gives access to it.
CDC *CWnd::GetDC() { return CDC::FromHandle(::GetDC(m_hWnd)); }
CDC *CWnd::GetWindowDC() { return CDC::FromHandle(::GetWindowDC(m_hWnd)); }
int CWnd::ReleaseDC(CDC *pDC) { return pDC != nullptr ? ::ReleaseDC(m_hWnd, pDC->m_hDC) : 0; }
// Has to be matched by EndPaint with the same structure. Meant for a WM_PAINT handler, where it
// also clears the update region.
CDC *CWnd::BeginPaint(LPPAINTSTRUCT lpPaint) { return CDC::FromHandle(::BeginPaint(m_hWnd, lpPaint)); }

// Scroll bars and menus --------------------------------------------------------------------------

BOOL CWnd::SetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, BOOL bRedraw) {
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    ::SetScrollInfo(m_hWnd, nBar, lpScrollInfo, bRedraw);
    // The system call returns the scroll position and not success, and 0 is a valid position, so
    // its result is not passed on.
    return TRUE;
}

BOOL CWnd::GetScrollInfo(int nBar, LPSCROLLINFO lpScrollInfo, UINT nMask) const {
    lpScrollInfo->cbSize = sizeof(SCROLLINFO);
    // The caller's own fMask is overwritten: nMask decides which fields are filled in.
    lpScrollInfo->fMask = nMask;
    return ::GetScrollInfo(m_hWnd, nBar, lpScrollInfo);
}

// Null says that scrolling uses the window's own bars; a class with separate scroll bar controls
// overrides this.
CScrollBar *CWnd::GetScrollBarCtrl(int) const { return nullptr; }

CMenu *CWnd::GetMenu() const { return CMenu::FromHandle(::GetMenu(m_hWnd)); }

// Null takes the menu away. The menu that was there before is not destroyed and stays with whoever
// owns it.
BOOL CWnd::SetMenu(CMenu *pMenu) { return ::SetMenu(m_hWnd, pMenu != nullptr ? pMenu->m_hMenu : nullptr); }

// With bRevert set, the system restores the standard menu and gives back a null handle.
CMenu *CWnd::GetSystemMenu(BOOL bRevert) const { return CMenu::FromHandle(::GetSystemMenu(m_hWnd, bRevert)); }

// Modal loops -------------------------------------------------------------------------------------

BOOL CWnd::ContinueModal() { return (m_nFlags & CLS_WF_CONTINUEMODAL) != 0; }

// The result is stored before the flag is cleared, because the loop returns it as soon as it sees
// the flag gone. A second call before the loop ends only replaces the result. The posted message
// is needed as the loop may be waiting on an empty queue.
void CWnd::EndModalLoop(int nResult) {
    m_nModalResult = nResult;
    if (m_nFlags & CLS_WF_CONTINUEMODAL) {
        m_nFlags &= ~CLS_WF_CONTINUEMODAL;
        ::PostMessageA(m_hWnd, WM_NULL, 0, 0);  // wakes the loop
    }
}

// Pumps messages until EndModalLoop is called, the window is destroyed or the program quits. It
// does not disable the owner window, which is left to the caller. Returns -1 at once without a
// window or when this object already runs a loop.
int CWnd::RunModalLoop(DWORD dwFlags) {
    if (m_hWnd == nullptr || (m_nFlags & CLS_WF_MODALLOOP)) return -1;
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    BOOL bShowIdle = (dwFlags & MLF_SHOWONIDLE) && !(GetStyle() & WS_VISIBLE);
    HWND hWndParent = ::GetParent(m_hWnd);
    m_nFlags |= CLS_WF_CONTINUEMODAL | CLS_WF_MODALLOOP;
    // Remains the answer if the window is destroyed without a call to EndModalLoop.
    m_nModalResult = -1;
    CClsThreadState *pState = AfxGetThreadState();
    // Kept apart because m_hWnd becomes null when the window is destroyed, and the test after each
    // message still needs the handle.
    HWND hWndSelf = m_hWnd;
    for (;;) {
        MSG msg;
        // Idle phase, which lasts while the queue is empty. The look ahead does not remove the
        // message, so AfxPumpMessage can fetch it afterwards.
        while (bIdle && !::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (bShowIdle) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                bShowIdle = FALSE;
            }
            // The zero count limits this to once per idle phase, since sending WM_KICKIDLE below
            // raises the count.
            if (!(dwFlags & MLF_NOIDLEMSG) && hWndParent != nullptr && lIdleCount == 0)
                ::SendMessageA(hWndParent, WM_ENTERIDLE, MSGF_DIALOGBOX, reinterpret_cast<LPARAM>(m_hWnd));
            // A nonzero answer asks for another idle round with a higher count; zero ends the
            // phase and lets the pump wait for a message.
            if ((dwFlags & MLF_NOKICKIDLE) || !SendMessage(WM_KICKIDLE, MSGF_DIALOGBOX, lIdleCount++))
                bIdle = FALSE;
        }
        do {
            if (!AfxPumpMessage()) {
                ::PostQuitMessage(static_cast<int>(pState->m_msgCur.wParam));  // for the outer loop
                // Both flags are cleared, so the object can start a new loop later.
                m_nFlags &= ~(CLS_WF_CONTINUEMODAL | CLS_WF_MODALLOOP);
                return -1;
            }
            // Brings a hidden window up early when one of these messages comes, without waiting
            // for the queue to run empty.
            if (bShowIdle &&
                (pState->m_msgCur.message == 0x118 || pState->m_msgCur.message == WM_SYSKEYDOWN)) {
                ShowWindow(SW_SHOWNORMAL);
                UpdateWindow();
                bShowIdle = FALSE;
            }
            // The window may be gone (destroyed by a handler): stop then too.
            if (!::IsWindow(hWndSelf) || !ContinueModal()) {
                // The object is still read after its window is gone, so one that deletes itself in
                // PostNcDestroy must not be run through this loop.
                m_nFlags &= ~CLS_WF_MODALLOOP;
                return m_nModalResult;
            }
            // Only messages that the application counts as worth it start a new idle phase, and
            // with it the count from 0. Without an application object each message does.
            if (AfxGetApp() == nullptr || AfxGetApp()->IsIdleMessage(&pState->m_msgCur)) {
                bIdle = TRUE;
                lIdleCount = 0;
            }
        } while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
}

void CWnd::WinHelp(DWORD_PTR dwData, UINT nCmd) {
    CWinApp *pApp = AfxGetApp();
    if (pApp != nullptr) pApp->WinHelp(dwData, nCmd);
}

// Tool hit test ---------------------------------------------------------------------------------

int CWnd::OnToolHitTest(CPoint point, TOOLINFOA *pTI) const {
    // Expects the point in client coordinates and looks at direct children only, passing over
    // hidden ones.
    HWND hChild = ::ChildWindowFromPointEx(m_hWnd, point, CWP_SKIPINVISIBLE);
    if (hChild == nullptr || hChild == m_hWnd) return CLS_TOOL_NONE;
    int nID = ::GetDlgCtrlID(hChild);
    if (nID == 0 || nID == -1 || nID == 0xFFFF) return CLS_TOOL_NONE;  // static text has no tip
    // A caller that wants just the id passes null.
    if (pTI != nullptr) {
        pTI->hwnd = m_hWnd;
        // With TTF_IDISHWND the id is read as a window, so the tip belongs to the control and not
        // to a rectangle. The flag is added to those the caller has set. The callback text makes
        // the tooltip ask for its words when it is about to show.
        pTI->uId = reinterpret_cast<UINT_PTR>(hChild);
        pTI->uFlags |= TTF_IDISHWND;
        pTI->lpszText = LPSTR_TEXTCALLBACKA;
    }
    return nID;
}

// Has no fields to exchange; a derived class moves its data between controls and members here.
void CWnd::DoDataExchange(CDataExchange *) {}
