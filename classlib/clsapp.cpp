/*
 * Runs a program from its entry point to its exit code around a single CWinApp object. WinMain
 * passes to AfxWinMain, which sets up the instance and the message filter hook, initialises the
 * application, and lets Run alternate between idle work and pumping messages until WM_QUIT.
 * Per-thread state from AfxGetThreadState carries the current message, the hook and the wait
 * cursor count between these functions. The rest serves the running program: message boxes,
 * resources, window class registration, and settings kept in the registry or an INI file, the
 * recent file list among them.
 */
#include "classlib/clsapp.h"

#include <commdlg.h>

#include <mutex>
#include <set>
#include <string>

#include "classlib/clsbars.h"
#include "classlib/core/clscore.h"
#include "classlib/clsgdi.h"
#include "base/base.h"

IMPLEMENT_DYNAMIC(CWinApp, CCmdTarget)

// The one application object of the process.
static CWinApp *g_pApp = nullptr;

// Plain pointer: thread_local objects with destructors are unreliable in this runtime.
static thread_local CClsThreadState *t_pThreadState = nullptr;

// The state is made on a thread's first call, so callers use the result without a null check. No
// lock is needed, as each thread sees its own pointer.
CClsThreadState *AfxGetThreadState() {
    if (t_pThreadState == nullptr) t_pThreadState = new CClsThreadState;
    return t_pThreadState;
}

// Records a sent message for the lifetime of this object and keeps the previous record for the
// destructor. The second initialiser reads through m_pState, so the class must declare m_pState
// before m_oldMsg.
CClsSentMessage::CClsSentMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam)
    : m_pState(AfxGetThreadState()), m_oldMsg(m_pState->m_lastSentMsg) {
    m_pState->m_lastSentMsg.hwnd = hWnd;
    m_pState->m_lastSentMsg.message = message;
    m_pState->m_lastSentMsg.wParam = wParam;
    m_pState->m_lastSentMsg.lParam = lParam;
}

// Putting the previous record back lets nested sends unwind in reverse order, each leaving the
// outer message as the last one sent.
CClsSentMessage::~CClsSentMessage() { m_pState->m_lastSentMsg = m_oldMsg; }

CWinApp *AfxGetApp() { return g_pApp; }

CWnd *AfxGetMainWnd() { return g_pApp != nullptr ? g_pApp->GetMainWnd() : nullptr; }

// Before ClsSetInstance has run, or without an application object, this falls back to the module
// of the running executable.
HINSTANCE AfxGetInstanceHandle() {
    if (g_pApp != nullptr && g_pApp->m_hInstance != nullptr) return g_pApp->m_hInstance;
    return ::GetModuleHandleA(nullptr);
}

// The program's file name without folder and extension.
static CString ClsExeName() {
    // The buffer starts zeroed and its last byte is withheld from the call, so even a path cut
    // short stays terminated.
    char szPath[MAX_PATH * 2] = "";
    ::GetModuleFileNameA(nullptr, szPath, sizeof(szPath) - 1);
    LPSTR lpszName = szPath;
    // CharNextA steps over whole characters, so the second byte of a double-byte character is not
    // mistaken for a backslash. For C:\Apps\Demo.exe the name pointer ends on Demo.exe.
    for (LPSTR p = szPath; *p != '\0'; p = ::CharNextA(p))
        if (*p == '\\' || *p == '/' || *p == ':') lpszName = p + 1;
    CString strName(lpszName);
    int nDot = strName.ReverseFind('.');
    // Only the last extension goes: Demo.v2.exe becomes Demo.v2. A dot in first place is kept,
    // since cutting there would leave an empty name.
    if (nDot > 0) strName = strName.Left(nDot);
    return strName;
}

LPCSTR AfxGetAppName() {
    if (g_pApp != nullptr && g_pApp->m_pszAppName != nullptr) return g_pApp->m_pszAppName;
    // Static, because the caller receives a pointer into this string and it must outlive the call.
    static CString s_strName;
    if (s_strName.IsEmpty()) s_strName = ClsExeName();
    return s_strName;
}

// CWinApp -------------------------------------------------------------------------------------

CWinApp::CWinApp(LPCSTR lpszAppName) {
    // The first object constructed becomes the application; a later one does not displace it.
    if (g_pApp == nullptr) g_pApp = this;
    m_strExeName = ClsExeName();
    // The m_psz pointers point into the buffers of the matching strings, so they must be set again
    // whenever the string is assigned.
    m_pszExeName = m_strExeName;
    if (lpszAppName != nullptr) {
        m_strAppName = lpszAppName;
        // Marks a name chosen by the program, which ClsSetInstance then leaves alone.
        m_bNamed = TRUE;
    } else {
        m_strAppName = m_strExeName;
    }
    m_pszAppName = m_strAppName;
    // The name has no folder, so the Windows profile functions look for the file in the Windows
    // directory.
    m_strProfileName = m_strExeName + ".INI";
    m_pszProfileName = m_strProfileName;
}

CWinApp::~CWinApp() {
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    // The printer handles belong to this object once OnFilePrintSetup has stored them.
    if (m_hDevMode != nullptr) ::GlobalFree(m_hDevMode);
    if (m_hDevNames != nullptr) ::GlobalFree(m_hDevNames);
    m_hDevMode = m_hDevNames = nullptr;
    if (g_pApp == this) g_pApp = nullptr;
}

void CWinApp::ClsSetInstance(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    m_hInstance = hInstance;
    m_hPrevInstance = hPrevInstance;
    m_lpCmdLine = lpCmdLine;
    m_nCmdShow = nCmdShow;
    if (!m_bNamed) {
        // The program's title string, when it has one.
        CString strTitle;
        if (strTitle.LoadString(AfxGetResourceHandle(), 57344) && !strTitle.IsEmpty()) {
            // The name is also part of the registry path built in GetSectionKey, so a title string
            // changes where registry settings are kept.
            m_strAppName = strTitle;
            m_pszAppName = m_strAppName;
        }
    }
}

// AfxWinMain calls this before InitInstance; FALSE from either one ends the program without
// entering Run.
BOOL CWinApp::InitApplication() { return TRUE; }
BOOL CWinApp::InitInstance() { return TRUE; }

void AfxDeleteDocManager();  // clsdoc.cpp

int CWinApp::ExitInstance() {
    SaveStdProfileSettings();
    AfxDeleteDocManager();
    if (m_bInitFailed) return 1;
    // After Run, m_msgCur still holds the WM_QUIT message, whose wParam is the exit code given to
    // PostQuitMessage.
    return static_cast<int>(AfxGetThreadState()->m_msgCur.wParam);
}

// An active window, when set, takes precedence over the main window, also for callers of
// AfxGetMainWnd.
CWnd *CWinApp::GetMainWnd() { return m_pActiveWnd != nullptr ? m_pActiveWnd : m_pMainWnd; }

// Offers a message to the window objects from its target upwards, and the first that returns TRUE
// consumes it. Handles without a permanent object are passed over.
BOOL AfxPreTranslateMessage(MSG *pMsg) {
    CControlBar::RelayKeyToTipBar(pMsg);
    CWnd *pMainWnd = AfxGetMainWnd();
    HWND hWndMain = CWnd::GetSafeHwnd(pMainWnd);
    BOOL bMainAsked = FALSE;
    HWND hWnd = pMsg->hwnd;
    // The hop limit keeps a damaged or circular parent chain from hanging the message loop.
    for (int nHops = 0; hWnd != nullptr && nHops < 256; ++nHops) {
        if (CWnd *pWnd = CWnd::FromHandlePermanent(hWnd)) {
            if (pWnd->PreTranslateMessage(pMsg)) return TRUE;
        }
        if (hWnd == hWndMain) {
            bMainAsked = TRUE;
            break;  // the main window is the top of the walk
        }
        hWnd = ::GetParent(hWnd);
    }
    // The walk can end without meeting the main window, for instance for a thread message with no
    // window. The main window is then asked last, provided its handle still maps to the same
    // object.
    if (!bMainAsked && pMainWnd != nullptr && hWndMain != nullptr &&
        CWnd::FromHandlePermanent(hWndMain) == pMainWnd)
        return pMainWnd->PreTranslateMessage(pMsg);
    return FALSE;
}

BOOL CWinApp::PreTranslateMessage(MSG *pMsg) { return AfxPreTranslateMessage(pMsg); }

// One message through the thread's loop; FALSE on WM_QUIT.
static BOOL ClsPumpOne(CWinApp *pApp) {
    // The message goes into the thread's state rather than a local, because Run and ExitInstance
    // read it afterwards. A nested loop pumping on this thread overwrites it.
    CClsThreadState *pState = AfxGetThreadState();
    BOOL bGot = ::GetMessageA(&pState->m_msgCur, nullptr, 0, 0);
    if (!bGot) return FALSE;
    if (bGot == -1) return TRUE;  // a bad window handle: nothing to do
    // WM_KICKIDLE only has to wake the loop, so it is neither translated nor dispatched.
    if (pState->m_msgCur.message != WM_KICKIDLE) {
        BOOL bHandled = pApp != nullptr ? pApp->PreTranslateMessage(&pState->m_msgCur)
                                        : AfxPreTranslateMessage(&pState->m_msgCur);
        if (!bHandled) {
            ::TranslateMessage(&pState->m_msgCur);
            ::DispatchMessageA(&pState->m_msgCur);
        }
    }
    return TRUE;
}

BOOL CWinApp::PumpMessage() { return ClsPumpOne(this); }

// Works without an application object too, so that code running its own loop can call it in either
// case.
BOOL AfxPumpMessage() {
    CWinApp *pApp = AfxGetApp();
    return pApp != nullptr ? pApp->PumpMessage() : ClsPumpOne(nullptr);
}

BOOL CWinApp::IsIdleMessage(MSG *pMsg) {
    CClsThreadState *pState = AfxGetThreadState();
    if (pMsg->message == WM_MOUSEMOVE || pMsg->message == WM_NCMOUSEMOVE) {
        // The system repeats mouse moves without a move (after a repaint, say).
        if (pState->m_nMsgLast == pMsg->message && pState->m_ptCursorLast.x == pMsg->pt.x &&
            pState->m_ptCursorLast.y == pMsg->pt.y)
            return FALSE;
        pState->m_ptCursorLast = pMsg->pt;
        pState->m_nMsgLast = pMsg->message;
        return TRUE;
    }
    pState->m_nMsgLast = pMsg->message;
    // Counting these as activity would restart idle processing at each caret blink, and idle work
    // that causes a repaint would keep triggering itself.
    return pMsg->message != WM_PAINT && pMsg->message != 0x0118;  // 0x0118: the caret's timer
}

int CWinApp::Run() {
    CClsThreadState *pState = AfxGetThreadState();
    BOOL bIdle = TRUE;
    LONG lIdleCount = 0;
    for (;;) {
        MSG msg;
        // Idle work runs only while the queue is empty. With the OnIdle below, count 0 returns
        // TRUE and count 1 returns FALSE, after which the loop stops idling and blocks in
        // PumpMessage.
        while (bIdle && !::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) {
            if (!OnIdle(lIdleCount++)) bIdle = FALSE;
        }
        // Pumps at least one message, waiting if there is none, then drains the queue before
        // idling is considered again.
        do {
            if (!PumpMessage()) return ExitInstance();
            if (IsIdleMessage(&pState->m_msgCur)) {
                bIdle = TRUE;
                // Starting again at 0 makes the next idle period repeat the command state update,
                // not just the clean-up.
                lIdleCount = 0;
            }
        } while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE));
    }
}

BOOL CWinApp::OnIdle(LONG lCount) {
    if (lCount <= 0) {
        // Bars and controls bring their command states up to date.
        CWnd *pMainWnd = m_pMainWnd;
        // A hidden or missing main window has no visible command state to refresh, so both
        // notifications are skipped.
        if (pMainWnd != nullptr && pMainWnd->m_hWnd != nullptr && ::IsWindowVisible(pMainWnd->m_hWnd)) {
            AfxCallWndProc(pMainWnd, pMainWnd->m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
            pMainWnd->SendMessageToDescendants(WM_IDLEUPDATECMDUI, TRUE, 0, TRUE, TRUE);
        }
        OnIdleDocuments();
        return TRUE;  // more to do: the clean-up
    }
    if (lCount == 1) {
        // Temporary wrappers are destroyed here, so a pointer to one must not be kept beyond the
        // message in which it was obtained.
        CHandleMapBase::DeleteAllTemp();
        AfxDeleteTempGdiObjects();
    }
    return FALSE;
}

// Modal loops run by the system bypass PumpMessage; the filter hook brings their dialog messages
// here so that window objects can still translate them.
BOOL CWinApp::ProcessMessageFilter(int nCode, LPMSG lpMsg) {
    if (lpMsg == nullptr || nCode != MSGF_DIALOGBOX) return FALSE;
    // The windows of the dialog from the message's window up to the dialog itself.
    HWND hWnd = lpMsg->hwnd;
    for (int nHops = 0; hWnd != nullptr && nHops < 256; ++nHops) {
        if (CWnd *pWnd = CWnd::FromHandlePermanent(hWnd)) {
            if (pWnd->PreTranslateMessage(lpMsg)) return TRUE;
        }
        // The first window without WS_CHILD is the dialog itself. Going on would lead to its
        // owner, since GetParent returns the owner of a popup window.
        if (!(::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD)) break;
        hWnd = ::GetParent(hWnd);
    }
    return FALSE;
}

static LRESULT CALLBACK ClsMsgFilterHook(int nCode, WPARAM wParam, LPARAM lParam) {
    CClsThreadState *pState = AfxGetThreadState();
    // Blocks re-entry: a handler that opens a message box starts another modal loop, which would
    // call this hook again from inside the filter.
    static thread_local BOOL t_bInFilter = FALSE;
    // The hook rules require a negative code to be passed on without processing.
    if (nCode >= 0 && !t_bInFilter) {
        CWinApp *pApp = AfxGetApp();
        if (pApp != nullptr) {
            t_bInFilter = TRUE;
            BOOL bHandled = pApp->ProcessMessageFilter(nCode, reinterpret_cast<LPMSG>(lParam));
            t_bInFilter = FALSE;
            // A non-zero result tells the system that the message has been dealt with and must not
            // be dispatched.
            if (bHandled) return 1;
        }
    }
    return ::CallNextHookEx(pState->m_hHookMsgFilter, nCode, wParam, lParam);
}

// Message boxes --------------------------------------------------------------------------------

static int ClsDoMessageBox(LPCSTR lpszCaption, LPCSTR lpszPrompt, UINT nType) {
    HWND hWndTop = nullptr;
    CWnd *pOwner = CWnd::GetSafeOwner(nullptr, &hWndTop);
    // A box whose caller chose no icon gets the exclamation mark, but only for these four button
    // sets; others, such as MB_RETRYCANCEL, stay without one.
    if ((nType & MB_ICONMASK) == 0) {
        switch (nType & MB_TYPEMASK) {
            case MB_OK:
            case MB_OKCANCEL:
            case MB_YESNO:
            case MB_YESNOCANCEL:
                nType |= MB_ICONEXCLAMATION;
                break;
            default:
                break;
        }
    }
    int nResult =
        UiMessageBox(CWnd::GetSafeHwnd(pOwner), lpszPrompt != nullptr ? lpszPrompt : "", lpszCaption, nType);
    // The box changed the cursor: put the wait cursor back if one is up.
    if (AfxGetThreadState()->m_nWaitCursorCount > 0) CWaitCursor::ClsWait(0);
    return nResult;
}

int CWinApp::DoMessageBox(LPCSTR lpszPrompt, UINT nType, UINT) {
    return ClsDoMessageBox(m_pszAppName, lpszPrompt, nType);
}

int AfxMessageBox(LPCSTR lpszText, UINT nType, UINT nIDHelp) {
    // With an application object the box goes through its DoMessageBox; otherwise it is shown
    // directly under the fallback name.
    if (CWinApp *pApp = AfxGetApp()) return pApp->DoMessageBox(lpszText, nType, nIDHelp);
    return ClsDoMessageBox(AfxGetAppName(), lpszText, nType);
}

int AfxMessageBox(UINT nIDPrompt, UINT nType, UINT nIDHelp) {
    CString strPrompt;
    strPrompt.LoadString(nIDPrompt);  // empty when missing
    // The value -1 stands for no help id of its own, so the prompt's id serves for both.
    if (nIDHelp == static_cast<UINT>(-1)) nIDHelp = nIDPrompt;
    return AfxMessageBox(strPrompt, nType, nIDHelp);
}

// Wait cursor ----------------------------------------------------------------------------------

void CWaitCursor::ClsWait(int nCode) {
    // A positive code begins a wait, a negative one ends it, and zero shows the wait cursor again
    // without changing the count.
    CClsThreadState *pState = AfxGetThreadState();
    if (nCode > 0) {
        HCURSOR hcurPrev = ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
        // Only the outermost begin saves the cursor; a nested one would save the wait cursor
        // itself. After two begins, the first end lowers the count to 1 and the second restores
        // the cursor.
        if (pState->m_nWaitCursorCount++ == 0) pState->m_hcurWaitCursorRestore = hcurPrev;
    } else if (nCode < 0) {
        // More ends than begins are ignored rather than driving the count negative.
        if (pState->m_nWaitCursorCount > 0 && --pState->m_nWaitCursorCount == 0) {
            HCURSOR hcur = pState->m_hcurWaitCursorRestore;
            ::SetCursor(hcur != nullptr ? hcur : ::LoadCursorA(nullptr, IDC_ARROW));
            pState->m_hcurWaitCursorRestore = nullptr;
        }
    } else if (pState->m_nWaitCursorCount > 0) {
        ::SetCursor(::LoadCursorA(nullptr, IDC_WAIT));
    }
}

void CWinApp::DoWaitCursor(int nCode) { CWaitCursor::ClsWait(nCode); }

void CWinApp::WinHelp(DWORD_PTR dwData, UINT nCmd) {
    if (m_pszHelpFilePath == nullptr || *m_pszHelpFilePath == '\0') return;
    CWnd *pMainWnd = AfxGetMainWnd();
    ::WinHelpA(CWnd::GetSafeHwnd(pMainWnd), m_pszHelpFilePath, nCmd, dwData);
}

// Resources ------------------------------------------------------------------------------------

HCURSOR CWinApp::LoadCursor(LPCSTR lpszResourceName) const {
    return ::LoadCursorA(AfxGetResourceHandle(), lpszResourceName);
}
HCURSOR CWinApp::LoadCursor(UINT nIDResource) const { return LoadCursor(MAKEINTRESOURCEA(nIDResource)); }
HICON CWinApp::LoadIcon(LPCSTR lpszResourceName) const {
    return ::LoadIconA(AfxGetResourceHandle(), lpszResourceName);
}
HICON CWinApp::LoadIcon(UINT nIDResource) const { return LoadIcon(MAKEINTRESOURCEA(nIDResource)); }

// Settings -------------------------------------------------------------------------------------

void CWinApp::SetRegistryKey(LPCSTR lpszRegistryKey) {
    // A non-null m_pszRegistryKey is what sends the profile functions to the registry. A null or
    // empty key therefore switches them back to the INI file.
    if (lpszRegistryKey == nullptr || *lpszRegistryKey == '\0') {
        m_strRegistryKey.Empty();
        m_pszRegistryKey = nullptr;
        return;
    }
    m_strRegistryKey = lpszRegistryKey;
    m_pszRegistryKey = m_strRegistryKey;
}

// Section Settings of application Demo under key K opens Software\K\Demo\Settings for the current
// user. The caller closes the returned key. Without bCreate the key is opened for reading only, so
// looking up a setting does not create it.
HKEY CWinApp::GetSectionKey(LPCSTR lpszSection, BOOL bCreate) {
    if (m_pszRegistryKey == nullptr || lpszSection == nullptr) return nullptr;
    CString strPath;
    strPath.Format("Software\\%s\\%s\\%s", m_pszRegistryKey, m_pszAppName != nullptr ? m_pszAppName : "",
                   lpszSection);
    HKEY hKey = nullptr;
    LONG lResult = bCreate
                       ? ::RegCreateKeyExA(HKEY_CURRENT_USER, strPath, 0, nullptr, REG_OPTION_NON_VOLATILE,
                                           KEY_READ | KEY_WRITE, nullptr, &hKey, nullptr)
                       : ::RegOpenKeyExA(HKEY_CURRENT_USER, strPath, 0, KEY_READ, &hKey);
    return lResult == ERROR_SUCCESS ? hKey : nullptr;
}

UINT CWinApp::GetProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nDefault) {
    if (m_pszRegistryKey != nullptr) {
        HKEY hKey = GetSectionKey(lpszSection, FALSE);
        if (hKey == nullptr) return static_cast<UINT>(nDefault);
        DWORD dwValue = 0, dwType = 0, cb = sizeof(dwValue);
        LONG lResult =
            ::RegQueryValueExA(hKey, lpszEntry, nullptr, &dwType, reinterpret_cast<LPBYTE>(&dwValue), &cb);
        ::RegCloseKey(hKey);
        // A value of another type or size counts as missing, so the default is returned rather
        // than a partly filled number.
        if (lResult != ERROR_SUCCESS || dwType != REG_DWORD || cb != sizeof(dwValue))
            return static_cast<UINT>(nDefault);
        return dwValue;
    }
    return ::GetPrivateProfileIntA(lpszSection, lpszEntry, nDefault, m_pszProfileName);
}

CString CWinApp::GetProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszDefault) {
    if (lpszDefault == nullptr) lpszDefault = "";
    if (m_pszRegistryKey != nullptr) {
        HKEY hKey = GetSectionKey(lpszSection, FALSE);
        if (hKey == nullptr) return CString(lpszDefault);
        // The first query only asks for the type and byte count; the second reads the data into a
        // buffer of that size plus one.
        DWORD dwType = 0, cb = 0;
        CString strValue(lpszDefault);
        if (::RegQueryValueExA(hKey, lpszEntry, nullptr, &dwType, nullptr, &cb) == ERROR_SUCCESS &&
            dwType == REG_SZ) {
            CString strRead;
            LPSTR lpsz = strRead.GetBuffer(static_cast<int>(cb) + 1);
            DWORD cbRead = cb;
            if (::RegQueryValueExA(hKey, lpszEntry, nullptr, &dwType, reinterpret_cast<LPBYTE>(lpsz),
                                   &cbRead) == ERROR_SUCCESS) {
                // If abc is stored with its terminator, cb is 4 and the zero goes to index 4, the
                // extra byte. Stored without it, cb is 3 and the zero ends the text at index 3.
                lpsz[cbRead < cb + 1 ? cbRead : cb] = '\0';  // the stored value may lack its terminator
                strRead.ReleaseBuffer();
                strValue = strRead;
            } else {
                strRead.ReleaseBuffer(0);
            }
        }
        ::RegCloseKey(hKey);
        return strValue;
    }
    // Grows until the value fits: a long value must not come back cut short.
    for (DWORD cch = 256; cch <= 65536; cch *= 4) {
        CString strValue;
        DWORD nGot =
            ::GetPrivateProfileStringA(lpszSection, lpszEntry, lpszDefault,
                                       strValue.GetBuffer(static_cast<int>(cch)), cch, m_pszProfileName);
        strValue.ReleaseBuffer(static_cast<int>(nGot));
        // The API reports cch - 1 characters when it had to truncate, so that length means trying
        // the next size: 256, 1024, 4096, 16384, then 65536.
        if (nGot < cch - 1) return strValue;
    }
    // Reached only when the value does not fit the largest buffer either; the default is returned
    // instead of a truncated text.
    return CString(lpszDefault);
}

BOOL CWinApp::WriteProfileInt(LPCSTR lpszSection, LPCSTR lpszEntry, int nValue) {
    if (m_pszRegistryKey != nullptr) {
        HKEY hKey = GetSectionKey(lpszSection, TRUE);
        if (hKey == nullptr) return FALSE;
        // The cast keeps the bit pattern, so a negative number comes back unchanged once the
        // result of GetProfileInt is converted to int.
        DWORD dwValue = static_cast<DWORD>(nValue);
        LONG lResult = ::RegSetValueExA(hKey, lpszEntry, 0, REG_DWORD,
                                        reinterpret_cast<const BYTE *>(&dwValue), sizeof(dwValue));
        ::RegCloseKey(hKey);
        return lResult == ERROR_SUCCESS;
    }
    // The longest text, -2147483648, needs 12 bytes with its terminator.
    char szValue[16];
    wsprintfA(szValue, "%d", nValue);
    return ::WritePrivateProfileStringA(lpszSection, lpszEntry, szValue, m_pszProfileName);
}

BOOL CWinApp::WriteProfileString(LPCSTR lpszSection, LPCSTR lpszEntry, LPCSTR lpszValue) {
    if (m_pszRegistryKey != nullptr) {
        HKEY hKey = GetSectionKey(lpszSection, TRUE);
        if (hKey == nullptr) return FALSE;
        LONG lResult;
        // A null value deletes the entry; WritePrivateProfileStringA treats null the same way in
        // the INI file.
        if (lpszValue == nullptr)
            lResult = ::RegDeleteValueA(hKey, lpszEntry);
        else
            lResult = ::RegSetValueExA(hKey, lpszEntry, 0, REG_SZ, reinterpret_cast<const BYTE *>(lpszValue),
                                       static_cast<DWORD>(lstrlenA(lpszValue) + 1));
        ::RegCloseKey(hKey);
        // Deleting an entry that does not exist counts as success, since the wanted state is
        // already there.
        return lResult == ERROR_SUCCESS || (lpszValue == nullptr && lResult == ERROR_FILE_NOT_FOUND);
    }
    return ::WritePrivateProfileStringA(lpszSection, lpszEntry, lpszValue, m_pszProfileName);
}

// Standard settings ----------------------------------------------------------------------------

static const char kRecentFileSection[] = "Recent File List";
static const char kSettingsSection[] = "Settings";
static const char kPreviewPagesEntry[] = "PreviewPages";

CRecentFileList::CRecentFileList(LPCSTR lpszSection, int nSize)
    : m_strSection(lpszSection != nullptr ? lpszSection : kRecentFileSection),
      m_nSize(nSize < 1          ? 1
              : nSize > kMaxSize ? static_cast<int>(kMaxSize)
                                 : nSize) {}

// An index outside the filled part yields an empty string, so callers may probe without checking
// the count.
CString CRecentFileList::GetAt(int i) const { return i >= 0 && i < m_nCount ? m_arrNames[i] : CString(); }

void CRecentFileList::Add(LPCSTR lpszPathName) {
    if (lpszPathName == nullptr || *lpszPathName == '\0') return;
    // Copied before anything moves, so a pointer into one of the list's own entries remains usable
    // as the argument.
    CString strPath(lpszPathName);
    int nFound = m_nCount;
    for (int i = 0; i < m_nCount; ++i) {
        if (lstrcmpiA(m_arrNames[i], lpszPathName) == 0) {
            nFound = i;
            break;
        }
    }
    // The search ignores case but this comparison does not. A top entry that differs only in case
    // goes on, moves nothing, and is rewritten in the new spelling.
    if (nFound == 0 && m_arrNames[0] == strPath) return;  // already on top as it is
    // The entries above the old place (or all of a list that grows or is full) move down one.
    int nLast = nFound < m_nCount ? nFound : (m_nCount < m_nSize ? m_nCount++ : m_nSize - 1);
    // With room for four and A B C listed, adding B shifts only A and gives B A C; adding D grows
    // the list to D A B C. Adding E then overwrites C, the oldest.
    for (int i = nLast; i > 0; --i) m_arrNames[i] = m_arrNames[i - 1];
    m_arrNames[0] = strPath;
    m_bChanged = TRUE;
}

void CRecentFileList::Remove(int i) {
    if (i < 0 || i >= m_nCount) return;
    for (int j = i; j + 1 < m_nCount; ++j) m_arrNames[j] = m_arrNames[j + 1];
    // The last slot is a duplicate after the shift, so it is emptied as the count drops.
    m_arrNames[--m_nCount].Empty();
    m_bChanged = TRUE;
}

void CRecentFileList::ReadList() {
    for (int i = 0; i < m_nCount; ++i) m_arrNames[i].Empty();
    m_nCount = 0;
    CWinApp *pApp = AfxGetApp();
    if (pApp != nullptr) {
        for (int i = 0; i < m_nSize; ++i) {
            char szEntry[16];
            wsprintfA(szEntry, "File%d", i + 1);
            CString strPath = pApp->GetProfileString(m_strSection, szEntry);
            // Gaps are closed up while reading: File1 and File3 become entries 0 and 1.
            if (strPath.IsEmpty()) continue;
            BOOL bRepeat = FALSE;
            // Repeats are dropped without regard to case, as in Add; the first occurrence keeps
            // its place.
            for (int j = 0; j < m_nCount && !bRepeat; ++j) bRepeat = lstrcmpiA(m_arrNames[j], strPath) == 0;
            if (!bRepeat) m_arrNames[m_nCount++] = strPath;
        }
    }
    m_bChanged = FALSE;
}

BOOL CRecentFileList::WriteList() {
    CWinApp *pApp = AfxGetApp();
    if (pApp == nullptr) return FALSE;
    BOOL bResult = TRUE;
    // Goes up to kMaxSize and not the list's own size, so entries left by a longer list are
    // removed from the settings as well.
    for (int i = 0; i < kMaxSize; ++i) {
        char szEntry[16];
        wsprintfA(szEntry, "File%d", i + 1);
        if (i < m_nCount) {
            if (!pApp->WriteProfileString(m_strSection, szEntry, m_arrNames[i])) bResult = FALSE;
        } else if (!pApp->GetProfileString(m_strSection, szEntry).IsEmpty()) {
            if (!pApp->WriteProfileString(m_strSection, szEntry, nullptr)) bResult = FALSE;
        }
    }
    // After a failure the list stays marked as changed, so a later SaveStdProfileSettings writes
    // it again.
    if (bResult) m_bChanged = FALSE;
    return bResult;
}

BOOL CWinApp::Enable3dControls() { return TRUE; }

void CWinApp::LoadStdProfileSettings(UINT nMaxMRU) {
    delete m_pRecentFileList;
    m_pRecentFileList = nullptr;
    // A maximum of 0 leaves no list at all, and AddToRecentFileList then does nothing.
    if (nMaxMRU > 0) {
        const UINT nMax = CRecentFileList::kMaxSize;
        m_pRecentFileList =
            new CRecentFileList(kRecentFileSection, static_cast<int>(nMaxMRU < nMax ? nMaxMRU : nMax));
        m_pRecentFileList->ReadList();
    }
    // A count the preview cannot show is no count: the preview chooses.
    UINT nPages = GetProfileInt(kSettingsSection, kPreviewPagesEntry, 0);
    // The value is unsigned, so a stored negative number appears as a very large one and also
    // becomes 0.
    m_nNumPreviewPages = nPages <= 2 ? nPages : 0;
}

void CWinApp::SaveStdProfileSettings() {
    if (m_pRecentFileList != nullptr && m_pRecentFileList->IsChanged()) m_pRecentFileList->WriteList();
}

void CWinApp::AddToRecentFileList(LPCSTR lpszPathName) {
    if (m_pRecentFileList == nullptr || lpszPathName == nullptr || *lpszPathName == '\0') return;
    // The list keeps full paths, so that one file is one entry.
    char szFull[MAX_PATH * 2];
    DWORD n = ::GetFullPathNameA(lpszPathName, sizeof(szFull), szFull, nullptr);
    // When the buffer is too small the API returns the size it needs, hence the upper check. In
    // that case, or on failure, the path is listed as given.
    m_pRecentFileList->Add(n > 0 && n < sizeof(szFull) ? szFull : lpszPathName);
}

void CWinApp::OnFilePrintSetup() {
    PRINTDLGA pd = {};
    pd.lStructSize = sizeof(pd);
    pd.hwndOwner = CWnd::GetSafeHwnd(CWnd::GetSafeOwner(nullptr));
    pd.Flags = PD_PRINTSETUP;
    // The dialog starts from the current printer settings and may replace these handles, so the
    // results must be stored. On cancel or failure the old ones stay.
    pd.hDevMode = m_hDevMode;
    pd.hDevNames = m_hDevNames;
    if (::PrintDlgA(&pd)) {
        m_hDevMode = pd.hDevMode;
        m_hDevNames = pd.hDevNames;
    }
}

// Window classes -------------------------------------------------------------------------------

LPCSTR AfxRegisterWndClass(UINT nClassStyle, HCURSOR hCursor, HBRUSH hbrBackground, HICON hIcon) {
    static std::mutex s_mutex;
    static std::set<std::string> s_names;  // never shrinks: the names stay valid
    HINSTANCE hInst = AfxGetInstanceHandle();
    char szName[96];
    // The name spells out each parameter, so equal requests share one window class and different
    // ones cannot collide.
    wsprintfA(szName, "ClsWnd:%p:%x:%p:%p:%p", static_cast<void *>(hInst), nClassStyle,
              static_cast<void *>(hCursor), static_cast<void *>(hbrBackground), static_cast<void *>(hIcon));
    std::lock_guard<std::mutex> lock(s_mutex);
    auto it = s_names.find(szName);
    // Elements of a std::set do not move when others are added, so the returned pointer stays good
    // for later callers.
    if (it != s_names.end()) return it->c_str();
    WNDCLASSA wc = {};
    if (!::GetClassInfoA(hInst, szName, &wc)) {
        wc.style = nClassStyle;
        wc.lpfnWndProc = ::DefWindowProcA;  // replaced by the class library's when a window object ties it
        wc.hInstance = hInst;
        wc.hCursor = hCursor;
        wc.hbrBackground = hbrBackground;
        wc.hIcon = hIcon;
        wc.lpszClassName = szName;
        // The exception releases the lock, and the name has not been recorded yet, so a later call
        // tries to register again.
        if (!::RegisterClassA(&wc)) AfxThrowResourceException();
    }
    return s_names.insert(szName).first->c_str();
}

// Entry ----------------------------------------------------------------------------------------

BOOL AfxWinInit(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    // Later code can read the command line without testing for null.
    if (lpCmdLine == nullptr) lpCmdLine = const_cast<LPSTR>("");
    if (CWinApp *pApp = AfxGetApp()) pApp->ClsSetInstance(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
    CClsThreadState *pState = AfxGetThreadState();
    // One hook per thread: a second call finds it set and does not install another.
    if (pState->m_hHookMsgFilter == nullptr)
        pState->m_hHookMsgFilter =
            ::SetWindowsHookExA(WH_MSGFILTER, ClsMsgFilterHook, nullptr, ::GetCurrentThreadId());
    return TRUE;
}

// Undoes AfxWinInit for the calling thread. It can also run when no hook was installed, as happens
// when there is no application object.
void AfxWinTerm() {
    CClsThreadState *pState = AfxGetThreadState();
    if (pState->m_hHookMsgFilter != nullptr) {
        ::UnhookWindowsHookEx(pState->m_hHookMsgFilter);
        pState->m_hHookMsgFilter = nullptr;
    }
    AfxUnhookWindowCreate();
    CHandleMapBase::DeleteAllTemp();
    AfxDeleteTempGdiObjects();
}

int AfxWinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    int nReturnCode = -1;
    CWinApp *pApp = AfxGetApp();
    if (pApp != nullptr && AfxWinInit(hInstance, hPrevInstance, lpCmdLine, nCmdShow)) {
        if (!pApp->InitApplication() || !pApp->InitInstance()) {
            // Must be set before ExitInstance, which returns 1 because of it instead of the wParam
            // of a message that Run never received.
            pApp->m_bInitFailed = TRUE;
            if (pApp->m_pMainWnd != nullptr && pApp->m_pMainWnd->m_hWnd != nullptr)
                pApp->m_pMainWnd->DestroyWindow();
            nReturnCode = pApp->ExitInstance();
        } else {
            nReturnCode = pApp->Run();
        }
    }
    // Reached after a normal run, a failed initialisation and a missing application object alike;
    // in the last case the result stays -1.
    AfxWinTerm();
    return nReturnCode;
}

// With the entry point here, a program needs only a global CWinApp object, which is constructed
// before WinMain starts and so is already registered in g_pApp.
extern "C" int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
    return AfxWinMain(hInstance, hPrevInstance, lpCmdLine, nCmdShow);
}
