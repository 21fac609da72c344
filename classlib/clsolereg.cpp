/* OLE start and end, the application's locks, the server command line switches, class
 * factories, the template server and the registry entries of a server. */
#include "classlib/clsole.h"

#include <cstdlib>
#include <cstring>

#include "base/base.h"
#include "classlib/clsapp.h"
#include "classlib/core/clscore.h"
#include "classlib/clsoleprivate.h"

// ==== Exceptions ===========================================================================

IMPLEMENT_DYNAMIC(COleException, CException)

SCODE COleException::Process(const CException *pAnyException) {
    // Turns an exception into a status that can be returned through a COM call, where C++
    // exceptions must not pass. A null pointer and an exception of an unknown class both give
    // E_UNEXPECTED.
    if (pAnyException == nullptr) return E_UNEXPECTED;
    if (pAnyException->IsKindOf(RUNTIME_CLASS(COleException)))
        return static_cast<const COleException *>(pAnyException)->m_sc;
    if (pAnyException->IsKindOf(RUNTIME_CLASS(CMemoryException))) return E_OUTOFMEMORY;
    if (pAnyException->IsKindOf(RUNTIME_CLASS(CNotSupportedException))) return E_NOTIMPL;
    if (pAnyException->IsKindOf(RUNTIME_CLASS(CFileException))) {
        const auto *e = static_cast<const CFileException *>(pAnyException);
        // A stream's error carries the OLE status itself.
        if (FAILED(static_cast<HRESULT>(e->m_lOsError)) && e->m_lOsError != -1)
            return static_cast<SCODE>(e->m_lOsError);
        // Reached when m_lOsError is no failed HRESULT. A plain system code such as 5 is positive,
        // so FAILED is false and the portable cause decides; -1 is excluded above because it is
        // negative without being a status.
        switch (e->m_cause) {
            case CFileException::fileNotFound:
            case CFileException::badPath:
                return STG_E_FILENOTFOUND;
            case CFileException::accessDenied:
                return STG_E_ACCESSDENIED;
            case CFileException::sharingViolation:
                return STG_E_SHAREVIOLATION;
            case CFileException::lockViolation:
                return STG_E_LOCKVIOLATION;
            case CFileException::diskFull:
                return STG_E_MEDIUMFULL;
            case CFileException::tooManyOpenFiles:
                return STG_E_TOOMANYOPENFILES;
            case CFileException::endOfFile:
                return STG_E_READFAULT;
            default:
                return STG_E_WRITEFAULT;
        }
    }
    if (pAnyException->IsKindOf(RUNTIME_CLASS(CArchiveException))) {
        switch (static_cast<const CArchiveException *>(pAnyException)->m_cause) {
            case CArchiveException::endOfFile:
                return STG_E_READFAULT;
            case CArchiveException::badSchema:
                return STG_E_OLDFORMAT;
            case CArchiveException::badClass:
            case CArchiveException::badIndex:
            case CArchiveException::tooDeep:
                return STG_E_INVALIDHEADER;
            default:
                return E_FAIL;
        }
    }
    return E_UNEXPECTED;
}

BOOL COleException::GetErrorMessage(LPSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const {
    if (pnHelpContext != nullptr) *pnHelpContext = 0;
    if (lpszError == nullptr || nMaxError == 0) return FALSE;
    // Stays empty when the system has no text for the code; the message then shows the number
    // alone.
    char szSystem[256] = "";
    ::FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                     static_cast<DWORD>(m_sc), 0, szSystem, sizeof(szSystem), nullptr);
    // The system's texts end with a line break.
    for (size_t n = strlen(szSystem); n > 0 && (szSystem[n - 1] == '\n' || szSystem[n - 1] == '\r'); --n)
        szSystem[n - 1] = '\0';
    // Large enough for the longest result: 22 characters of prefix and number, up to 255 of system
    // text and the terminator make 278.
    char szText[320];
    if (szSystem[0] != '\0')
        wsprintfA(szText, "OLE error 0x%08lX: %s", static_cast<unsigned long>(m_sc), szSystem);
    else
        wsprintfA(szText, "OLE error 0x%08lX", static_cast<unsigned long>(m_sc));
    // Cuts the text to the caller's buffer and always terminates it: nMaxError 10 gives nine
    // characters.
    lstrcpynA(lpszError, szText, static_cast<int>(nMaxError));
    return TRUE;
}

void AfxThrowOleException(SCODE sc) { throw COleException(sc); }

// ==== OLE state =============================================================================

namespace {

// Messages of the worker window: work that must not run inside the OLE call that
// caused it.
const UINT kMsgExitCheck = WM_USER + 1;

struct ClsOleState {
    // Counts the reasons to keep running: AfxOleLockApp and AfxOleUnlockApp calls, including those
    // made through LockServer. The program may end only at zero.
    LONG nLockCount;
    // Meaningful only once g_bUserCtrlSet is TRUE; read it through IsUserCtrl.
    BOOL bUserCtrl;
    BOOL bInit;
    // Not reset by AfxOleTerm, so that a second AfxOleInit does not register the exit handler
    // again.
    BOOL bTermRegistered;
    HWND hWndWorker;
    // Head of the list linked through m_pNextFactory. The list does not own the factories; each
    // removes itself in its destructor.
    COleObjectFactory *pFirstFactory;
};

// Zero-initialised before any static constructor runs: factories that are static
// objects link themselves in during static construction.
ClsOleState g_ole;
// Tells "never set" from "set to FALSE": until AfxOleSetUserCtrl is called the user counts as
// being in control, and the last unlock does not end the program.
BOOL g_bUserCtrlSet = FALSE;

BOOL IsUserCtrl() { return g_bUserCtrlSet ? g_ole.bUserCtrl : TRUE; }

LRESULT CALLBACK ClsOleWorkerProc(HWND hWnd, UINT nMsg, WPARAM wParam, LPARAM lParam) {
    if (nMsg == kMsgExitCheck) {
        // Both conditions are tested again because the message was posted earlier: a new lock may
        // have been taken, or the user may have gained control, before it arrived.
        if (g_ole.nLockCount == 0 && !IsUserCtrl()) AfxOleOnReleaseAllObjects();
        return 0;
    }
    return ::DefWindowProcA(hWnd, nMsg, wParam, lParam);
}

HWND GetWorker() {
    // IsWindow catches a handle whose window has been destroyed in the meantime; a new window is
    // then made.
    if (g_ole.hWndWorker != nullptr && ::IsWindow(g_ole.hWndWorker)) return g_ole.hWndWorker;
    HINSTANCE hInst = ::GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    // The window class outlives the window, so it is registered only if this module does not have
    // it yet.
    if (!::GetClassInfoA(hInst, "ClsOleWorker", &wc))
        WinRegisterClass(hInst, "ClsOleWorker", ClsOleWorkerProc, 0);
    // HWND_MESSAGE makes a window that is never shown and only receives messages.
    g_ole.hWndWorker =
        ::CreateWindowExA(0, "ClsOleWorker", "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr, hInst, nullptr);
    return g_ole.hWndWorker;
}

void ClsOleTermAtExit() { AfxOleTerm(FALSE); }

}  // namespace

BOOL AfxOleInit() {
    // Repeated calls succeed without initialising OLE again, so one AfxOleTerm(FALSE) undoes any
    // number of them.
    if (g_ole.bInit) return TRUE;
    HRESULT hr = ::OleInitialize(nullptr);
    if (FAILED(hr)) return FALSE;
    g_ole.bInit = TRUE;
    if (!g_ole.bTermRegistered) {
        g_ole.bTermRegistered = TRUE;
        std::atexit(ClsOleTermAtExit);
    }
    // A window's messages go to the thread that created it. Making the worker now ties the later
    // exit check to the initialising thread, even if the last unlock comes from another one.
    GetWorker();
    return TRUE;
}

void AfxOleTerm(BOOL bJustRevoke) {
    // The factories are revoked while OLE is still running, since their registrations cannot be
    // withdrawn after OleUninitialize. With bJustRevoke the method stops there and OLE stays
    // usable.
    COleObjectFactory::RevokeAll();
    if (bJustRevoke || !g_ole.bInit) return;
    if (g_ole.hWndWorker != nullptr) {
        ::DestroyWindow(g_ole.hWndWorker);
        g_ole.hWndWorker = nullptr;
    }
    // Cleared so that the exit handler, which also calls this method, does not uninitialise OLE a
    // second time.
    g_ole.bInit = FALSE;
    ::OleUninitialize();
}

void AfxOleLockApp() { ::InterlockedIncrement(&g_ole.nLockCount); }

void AfxOleUnlockApp() {
    // Only the step from 1 to 0 posts the check. InterlockedDecrement returns the new count, so of
    // several threads unlocking at once just one sees the zero.
    if (::InterlockedDecrement(&g_ole.nLockCount) == 0 && !IsUserCtrl()) {
        // The last object may be going inside a call from the container: end later.
        HWND hWnd = GetWorker();
        if (hWnd != nullptr) ::PostMessageA(hWnd, kMsgExitCheck, 0, 0);
    }
}

LONG AfxOleGetLockCount() { return g_ole.nLockCount; }

BOOL AfxOleCanExitApp() { return g_ole.nLockCount == 0; }

void AfxOleSetUserCtrl(BOOL bUserCtrl) {
    // From now on the stored value counts instead of the default TRUE.
    g_bUserCtrlSet = TRUE;
    g_ole.bUserCtrl = bUserCtrl;
}

BOOL AfxOleGetUserCtrl() { return IsUserCtrl(); }

void AfxOleOnReleaseAllObjects() {
    // Does nothing while locks remain or the user is in control, so it can be called at any time.
    if (!AfxOleCanExitApp() || IsUserCtrl()) return;
    // No new objects may arrive in a program that is ending.
    COleObjectFactory::RevokeAll();
    if (CWinApp *pApp = AfxGetApp()) {
        CWnd *pMainWnd = pApp->m_pMainWnd;
        if (pMainWnd != nullptr) {
            // The handle is copied first because destroying the window may clear m_hWnd or even
            // end the CWnd object. After DestroyWindow only the copy is looked at.
            HWND hWnd = pMainWnd->m_hWnd;
            if (hWnd != nullptr && ::IsWindow(hWnd)) pMainWnd->DestroyWindow();
            // m_pMainWnd is cleared only if the window is really gone; a window that survived
            // stays the main window.
            if (hWnd == nullptr || !::IsWindow(hWnd)) pApp->m_pMainWnd = nullptr;
        }
    }
    ::PostQuitMessage(0);
}

// ==== Command line ============================================================================

namespace {

// Finds and removes the word (after an optional '/' or '-') in the application's
// command line.
BOOL TakeSwitch(CWinApp *pApp, const char *pszSwitch) {
    // A null application means the current one. The command line is changed in place, so
    // m_lpCmdLine must point to writable memory.
    if (pApp == nullptr) pApp = AfxGetApp();
    if (pApp == nullptr || pApp->m_lpCmdLine == nullptr) return FALSE;
    char *psz = pApp->m_lpCmdLine;
    size_t nSwitch = strlen(pszSwitch);
    char *p = psz;
    while (*p != '\0') {
        while (*p == ' ' || *p == '\t') ++p;
        if (*p == '\0') break;
        char *pWord = p;
        char *pName = (*p == '/' || *p == '-') ? p + 1 : p;
        char *pEnd = pName;
        while (*pEnd != '\0' && *pEnd != ' ' && *pEnd != '\t') ++pEnd;
        // The whole word must match, without regard to case: "/embedding" and "-Embedding" both
        // give the nine letters looked for, while "EmbeddingX" fails on its length.
        if (static_cast<size_t>(pEnd - pName) == nSwitch && _strnicmp(pName, pszSwitch, nSwitch) == 0) {
            // Take the word and the blanks after it out of the line.
            char *pNext = pEnd;
            while (*pNext == ' ' || *pNext == '\t') ++pNext;
            // The ranges overlap, hence memmove; the 1 carries the terminator along. "a.doc
            // /Embedding b.doc" becomes "a.doc b.doc", so later parsing of the line does not take
            // the switch for a file name.
            memmove(pWord, pNext, strlen(pNext) + 1);
            // No blank is left at the end of the line.
            size_t n = strlen(psz);
            while (n > 0 && (psz[n - 1] == ' ' || psz[n - 1] == '\t')) psz[--n] = '\0';
            return TRUE;
        }
        p = pEnd;
    }
    return FALSE;
}

}  // namespace

BOOL AfxOleRunEmbedded(CWinApp *pApp) {
    // The switch is used up: a second call finds nothing and returns FALSE. When it is found, the
    // program was started for a container, so it may end when its last lock goes.
    if (!TakeSwitch(pApp, "Embedding")) return FALSE;
    AfxOleSetUserCtrl(FALSE);
    return TRUE;
}

BOOL AfxOleRunAutomated(CWinApp *pApp) {
    // Works as AfxOleRunEmbedded does, for the other switch.
    if (!TakeSwitch(pApp, "Automation")) return FALSE;
    AfxOleSetUserCtrl(FALSE);
    return TRUE;
}

// The pointer returned is counted and the caller must release it, as CreateInstance does. Targets
// other than server documents and data sources give null.
IUnknown *AfxGetOleUnknown(CCmdTarget *pTarget) {
    if (pTarget == nullptr) return nullptr;
    if (pTarget->IsKindOf(RUNTIME_CLASS(COleServerDoc))) {
        IUnknown *pUnk = static_cast<COleServerDoc *>(pTarget)->GetEmbeddingUnknown();
        pUnk->AddRef();
        return pUnk;
    }
    if (pTarget->IsKindOf(RUNTIME_CLASS(COleDataSource)))
        return static_cast<COleDataSource *>(pTarget)->GetDataObject(TRUE);
    return nullptr;
}

// ==== Class factories ============================================================================

class ClsClassFactory final : public IClassFactory {
public:
    // The owner clears m_pOwner in its destructor, since OLE may hold this object for longer than
    // the owner lives.
    explicit ClsClassFactory(COleObjectFactory *pOwner) : m_pOwner(pOwner) {}

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        return clsole::QueryOne<IClassFactory>(this, IID_IClassFactory, riid, ppv);
    }
    // The factory object belongs to the program; OLE's references only count.
    STDMETHODIMP_(ULONG) AddRef() override { return static_cast<ULONG>(::InterlockedIncrement(&m_nRef)); }
    // Does not delete at zero, unlike clsole::HeapObject. The owner's destructor looks at the
    // returned count and deletes the object itself.
    STDMETHODIMP_(ULONG) Release() override { return static_cast<ULONG>(::InterlockedDecrement(&m_nRef)); }

    STDMETHODIMP CreateInstance(IUnknown *pUnkOuter, REFIID riid, void **ppv) override {
        if (ppv == nullptr) return E_POINTER;
        *ppv = nullptr;
        // Aggregation is refused before an object is created, and *ppv is already null as COM
        // requires on failure.
        if (pUnkOuter != nullptr) return CLASS_E_NOAGGREGATION;
        // The owner has been destroyed while OLE kept the class object.
        if (m_pOwner == nullptr) return E_UNEXPECTED;
        return m_pOwner->CreateInstance(riid, ppv);
    }
    // A client's lock is a lock on the whole program. Releasing the last one posts the exit check
    // and can end a program that the user does not control.
    STDMETHODIMP LockServer(BOOL fLock) override {
        if (fLock)
            AfxOleLockApp();
        else
            AfxOleUnlockApp();
        return S_OK;
    }

    COleObjectFactory *m_pOwner;

private:
    // The first reference is the owning COleObjectFactory's, so the count cannot reach zero before
    // the owner gives it up.
    LONG m_nRef = 1;
};

IMPLEMENT_DYNAMIC(COleObjectFactory, CCmdTarget)

COleObjectFactory::COleObjectFactory(REFCLSID clsid, CRuntimeClass *pRuntimeClass, BOOL bMultiInstance,
                                     LPCSTR lpszProgID)
    : m_clsid(clsid),
      m_pRuntimeClass(pRuntimeClass),
      m_bMultiInstance(bMultiInstance),
      m_strProgID(lpszProgID != nullptr ? lpszProgID : ""),
      m_pClassFactory(new ClsClassFactory(this)) {
    // New factories go to the front, so the list runs from the last constructed to the first.
    // Being in the list does not register anything with OLE; Register does that.
    m_pNextFactory = g_ole.pFirstFactory;
    g_ole.pFirstFactory = this;
}

COleObjectFactory::~COleObjectFactory() {
    Revoke();
    // pp points at the link that leads to the current factory, first the list head and then each
    // m_pNextFactory. Taking a factory out is therefore one assignment, with no special case for
    // the first.
    for (COleObjectFactory **pp = &g_ole.pFirstFactory; *pp != nullptr; pp = &(*pp)->m_pNextFactory) {
        if (*pp == this) {
            *pp = m_pNextFactory;
            break;
        }
    }
    // OLE still holding the object after the revoke finds a factory without owner.
    m_pClassFactory->m_pOwner = nullptr;
    // Zero means that OLE holds nothing and the object can go. Otherwise it stays allocated, and a
    // late CreateInstance gets E_UNEXPECTED instead of reaching a destroyed owner.
    if (m_pClassFactory->Release() == 0) delete m_pClassFactory;
}

IClassFactory *COleObjectFactory::GetClassFactory() { return m_pClassFactory; }

BOOL COleObjectFactory::Register() {
    // Non-zero means registered, so a repeated call neither registers twice nor loses the first
    // cookie.
    if (m_dwRegister != 0) return TRUE;
    DWORD dwRegister = 0;
    // REGCLS_SINGLEUSE lets this registration serve one client, after which OLE starts another
    // copy of the program; REGCLS_MULTIPLEUSE lets one program serve them all.
    HRESULT hr =
        ::CoRegisterClassObject(m_clsid, m_pClassFactory, CLSCTX_LOCAL_SERVER,
                                m_bMultiInstance ? REGCLS_SINGLEUSE : REGCLS_MULTIPLEUSE, &dwRegister);
    if (FAILED(hr)) return FALSE;
    m_dwRegister = dwRegister;
    return TRUE;
}

void COleObjectFactory::Revoke() {
    if (m_dwRegister == 0) return;
    DWORD dwRegister = m_dwRegister;
    // Cleared before the call to OLE, so that a nested Revoke finds nothing left to withdraw.
    m_dwRegister = 0;
    ::CoRevokeClassObject(dwRegister);
}

BOOL COleObjectFactory::RegisterAll() {
    // One failure does not stop the loop: the other factories are still registered, and FALSE says
    // that at least one was not.
    BOOL bResult = TRUE;
    for (COleObjectFactory *p = g_ole.pFirstFactory; p != nullptr; p = p->m_pNextFactory)
        if (!p->Register()) bResult = FALSE;
    return bResult;
}

void COleObjectFactory::RevokeAll() {
    for (COleObjectFactory *p = g_ole.pFirstFactory; p != nullptr; p = p->m_pNextFactory) p->Revoke();
}

BOOL COleObjectFactory::UpdateRegistryAll(BOOL bRegister) {
    BOOL bResult = TRUE;
    for (COleObjectFactory *p = g_ole.pFirstFactory; p != nullptr; p = p->m_pNextFactory)
        if (!p->UpdateRegistry(bRegister)) bResult = FALSE;
    return bResult;
}

CCmdTarget *COleObjectFactory::OnCreateObject() {
    return static_cast<CCmdTarget *>(ClsCreateObjectOf(m_pRuntimeClass, RUNTIME_CLASS(CCmdTarget)));
}

HRESULT COleObjectFactory::CreateInstance(REFIID riid, void **ppv) {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    CCmdTarget *pObject = nullptr;
    try {
        pObject = OnCreateObject();
    } catch (CException &e) {
        // The caller is COM, so an exception from creating the object is turned into a status
        // here.
        return COleException::Process(&e);
    }
    if (pObject == nullptr) return E_OUTOFMEMORY;
    IUnknown *pUnk = AfxGetOleUnknown(pObject);
    HRESULT hr = E_NOINTERFACE;
    if (pUnk != nullptr) {
        // QueryInterface counts the client's pointer for itself, so the temporary reference from
        // AfxGetOleUnknown is dropped whether it succeeds or not.
        hr = pUnk->QueryInterface(riid, ppv);
        pUnk->Release();
    }
    // The creation's own reference; a refused interface lets the object go again.
    pObject->InternalRelease();
    return hr;
}

// ==== Registry ============================================================================

namespace {

// Gives the braced text form of the id, or an empty string on failure, which the UpdateRegistry
// methods test before they write.
CString ClassIdString(REFCLSID clsid) {
    LPOLESTR psz = nullptr;
    CString str;
    if (SUCCEEDED(::StringFromCLSID(clsid, &psz)) && psz != nullptr) {
        // The braced form has 38 characters, so 64 bytes hold it with its terminator.
        char sz[64] = "";
        ::WideCharToMultiByte(CP_ACP, 0, psz, -1, sz, sizeof(sz), nullptr, nullptr);
        str = sz;
        ::CoTaskMemFree(psz);
    }
    return str;
}

// The program's path as the registry keeps a server's command: quoted when it holds
// a blank, so that the system does not split it.
CString ServerPath() {
    char sz[MAX_PATH + 2] = "";
    DWORD n = ::GetModuleFileNameA(nullptr, sz, MAX_PATH);
    // A length of MAX_PATH means the path was cut off. An empty result makes the callers refuse to
    // register rather than store a command that cannot start.
    if (n == 0 || n >= MAX_PATH) return CString();
    CString str(sz);
    // "C:\My Apps\srv.exe" gets quotes around it, "C:\Apps\srv.exe" stays as it is.
    if (strchr(sz, ' ') != nullptr) str = CString("\"") + sz + "\"";
    return str;
}

// Creates the key if needed and sets its unnamed value. With bOverwrite FALSE a value that is
// already there is kept, which still counts as success.
BOOL SetKey(LPCSTR lpszKey, LPCSTR lpszValue, BOOL bOverwrite = TRUE) {
    HKEY hKey = nullptr;
    DWORD dwDisposition = 0;
    if (::RegCreateKeyExA(HKEY_CLASSES_ROOT, lpszKey, 0, nullptr, REG_OPTION_NON_VOLATILE,
                          KEY_WRITE | KEY_READ, nullptr, &hKey, &dwDisposition) != ERROR_SUCCESS)
        return FALSE;
    LONG lResult = ERROR_SUCCESS;
    BOOL bWrite = bOverwrite || dwDisposition == REG_CREATED_NEW_KEY;
    if (!bWrite) {
        // An existing key without a value of its own counts as missing.
        DWORD cb = 0;
        bWrite = ::RegQueryValueExA(hKey, nullptr, nullptr, nullptr, nullptr, &cb) != ERROR_SUCCESS;
    }
    // A null value only makes sure the key exists. The length stored for REG_SZ includes the
    // terminator.
    if (bWrite && lpszValue != nullptr)
        lResult = ::RegSetValueExA(hKey, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(lpszValue),
                                   static_cast<DWORD>(strlen(lpszValue) + 1));
    ::RegCloseKey(hKey);
    return lResult == ERROR_SUCCESS;
}

// Deletes a key of HKEY_CLASSES_ROOT with everything below it.
BOOL DeleteTree(HKEY hParent, LPCSTR lpszKey) {
    HKEY hKey = nullptr;
    LONG l = ::RegOpenKeyExA(hParent, lpszKey, 0, KEY_READ | KEY_WRITE, &hKey);
    // A key that is not there is as good as deleted, so unregistering twice succeeds.
    if (l == ERROR_FILE_NOT_FOUND) return TRUE;
    if (l != ERROR_SUCCESS) return FALSE;
    char szSub[256];
    for (;;) {
        DWORD cch = sizeof(szSub);
        // The index stays 0 because each round deletes the child it found and the rest move up:
        // with A, B and C, the rounds see A, then B, then C, and the fourth ends the loop.
        if (::RegEnumKeyExA(hKey, 0, szSub, &cch, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        // Must give up here: a child that cannot be deleted would be found at index 0 again for
        // ever.
        if (!DeleteTree(hKey, szSub)) {
            ::RegCloseKey(hKey);
            return FALSE;
        }
    }
    ::RegCloseKey(hKey);
    // RegDeleteKey refuses a key that still has subkeys, so the children go first and this handle
    // is closed before.
    return ::RegDeleteKeyA(hParent, lpszKey) == ERROR_SUCCESS;
}

// "%1" the class id, "%2" the ProgID, "%3" the server's path.
CString Expand(LPCSTR lpsz, const CString &strClsid, const CString &strProgID, const CString &strPath) {
    CString str;
    for (const char *p = lpsz; *p != '\0'; ++p) {
        // With the ProgID "Srv.Doc", "%2\shell" becomes "Srv.Doc\shell". Any other use of the
        // sign, such as "%4" or one at the end of the text, is copied unchanged.
        if (p[0] == '%' && p[1] >= '1' && p[1] <= '3') {
            str += p[1] == '1' ? strClsid : p[1] == '2' ? strProgID : strPath;
            ++p;
        } else {
            char sz[2] = {*p, '\0'};
            str += sz;
        }
    }
    return str;
}

BOOL WriteExtraEntries(LPCSTR const *rglpsz, BOOL bOverwrite, const CString &strClsid,
                       const CString &strProgID, const CString &strPath) {
    BOOL bResult = TRUE;
    for (; rglpsz != nullptr && *rglpsz != nullptr; ++rglpsz) {
        LPCSTR lpszKey = *rglpsz;
        // Each entry holds two strings end to end, "key\0value", and the list ends with a null
        // pointer. An entry without a value still needs the inner \0, or this would point past its
        // end.
        LPCSTR lpszValue = lpszKey + strlen(lpszKey) + 1;
        CString strKey = Expand(lpszKey, strClsid, strProgID, strPath);
        CString strValue = Expand(lpszValue, strClsid, strProgID, strPath);
        if (!SetKey(strKey, strValue, bOverwrite)) bResult = FALSE;
    }
    return bResult;
}

}  // namespace

BOOL COleObjectFactory::UpdateRegistry(BOOL bRegister) {
    CString strClsid = ClassIdString(m_clsid);
    if (strClsid.IsEmpty()) return FALSE;
    CString strClassKey = CString("CLSID\\") + strClsid;
    if (!bRegister) {
        BOOL bResult = DeleteTree(HKEY_CLASSES_ROOT, strClassKey);
        // An empty ProgID must not reach DeleteTree: an empty subkey name opens HKEY_CLASSES_ROOT
        // itself, and the loop would delete what lies below it. A failure on the class key does
        // not keep the ProgID from being removed.
        if (!m_strProgID.IsEmpty() && !DeleteTree(HKEY_CLASSES_ROOT, m_strProgID)) bResult = FALSE;
        return bResult;
    }
    CString strPath = ServerPath();
    if (strPath.IsEmpty()) return FALSE;
    // The path is what OLE starts for this class; the two entries below only link class id and
    // ProgID to each other.
    BOOL bResult = SetKey(strClassKey + "\\LocalServer32", strPath);
    if (!m_strProgID.IsEmpty()) {
        if (!SetKey(strClassKey + "\\ProgID", m_strProgID)) bResult = FALSE;
        if (!SetKey(m_strProgID + "\\CLSID", strClsid)) bResult = FALSE;
    }
    return bResult;
}

IMPLEMENT_DYNAMIC(COleTemplateServer, COleObjectFactory)

COleTemplateServer::COleTemplateServer() : COleObjectFactory(CLSID_NULL, nullptr, FALSE, nullptr) {}

COleTemplateServer::~COleTemplateServer() {
    // The template may have been connected to another factory since; only a link that still points
    // here is cleared.
    if (m_pDocTemplate != nullptr && m_pDocTemplate->m_pAttachedFactory == this)
        m_pDocTemplate->m_pAttachedFactory = nullptr;
}

void COleTemplateServer::ConnectTemplate(REFCLSID clsid, CDocTemplate *pDocTemplate, BOOL bMultiInstance) {
    // A running registration was made under the old class id, so it is withdrawn before m_clsid
    // changes. The caller must register again afterwards.
    Revoke();
    m_clsid = clsid;
    m_pDocTemplate = pDocTemplate;
    m_bMultiInstance = bMultiInstance;
    m_pRuntimeClass = pDocTemplate != nullptr ? pDocTemplate->m_pDocClass : nullptr;
    CString strProgID;
    if (pDocTemplate != nullptr) {
        pDocTemplate->m_pAttachedFactory = this;
        pDocTemplate->GetDocString(strProgID, CDocTemplate::regFileTypeId);
    }
    if (strProgID.IsEmpty()) {
        // A template without a registry type id still gets a ProgID of its own.
        LPCSTR lpszApp = AfxGetAppName();
        // An application named "Draw" gets "Draw.Document"; without a name it is
        // "Server.Document".
        strProgID = CString(lpszApp != nullptr && *lpszApp != '\0' ? lpszApp : "Server") + ".Document";
    }
    m_strProgID = strProgID;
}

CCmdTarget *COleTemplateServer::OnCreateObject() {
    if (m_pDocTemplate == nullptr) return nullptr;
    CDocument *pDoc = m_pDocTemplate->CreateNewDocument();
    if (pDoc == nullptr) return nullptr;
    if (!pDoc->IsKindOf(RUNTIME_CLASS(COleServerDoc))) {
        // The document is taken out of the template before it is deleted, so that the template
        // keeps no pointer to it. The failed frame below is handled the same way.
        m_pDocTemplate->RemoveDocument(pDoc);
        delete pDoc;
        return nullptr;
    }
    // Set before the frame is made, so that code running during frame creation already sees an
    // embedded document.
    pDoc->m_bEmbedded = TRUE;
    // A hidden frame with its view; the first update waits for the storage (InitNew
    // or Load), when the document has its data.
    CFrameWnd *pFrame = m_pDocTemplate->CreateNewFrame(pDoc, nullptr);
    if (pFrame == nullptr) {
        m_pDocTemplate->RemoveDocument(pDoc);
        delete pDoc;
        return nullptr;
    }
    // CreateInstance gets null for each failure above and reports E_OUTOFMEMORY. A document
    // returned here takes the COleServerDoc branch of AfxGetOleUnknown.
    return pDoc;
}

BOOL COleTemplateServer::UpdateRegistry(BOOL bRegister) {
    return COleObjectFactory::UpdateRegistry(bRegister);
}

/* The entries of a server (below HKEY_CLASSES_ROOT):
 *   <ProgID>                            full type name
 *   <ProgID>\CLSID                      {class id}
 *   <ProgID>\Insertable                 (servers)
 *   CLSID\{class id}                    full type name
 *   CLSID\{class id}\ProgID             <ProgID>
 *   CLSID\{class id}\LocalServer32      the program's path
 *   CLSID\{class id}\InprocHandler32    ole32.dll (servers: the system's default handler
 *                                       stands in the container's process)
 *   CLSID\{class id}\Insertable         (servers)
 *   CLSID\{class id}\DefaultIcon        path,0 (servers)
 *   CLSID\{class id}\AuxUserType\2      short type name (servers)
 *   CLSID\{class id}\AuxUserType\3      application name (servers)
 *   CLSID\{class id}\MiscStatus         32, OLEMISC_RECOMPOSEONRESIZE (servers)
 *   CLSID\{class id}\verb\0             &Edit,0,2 (servers)
 *   CLSID\{class id}\verb\1             &Open,0,2 (in-place servers)
 *   CLSID\{class id}\DataFormats\GetSet\0   3,1,32,1: a metafile picture of the content
 *                                       (servers)
 * The names come from the template's string: the registry type id is the ProgID, the
 * registry type name the full name, the name for the New list (else the document
 * name) the short name. */
BOOL COleTemplateServer::UpdateRegistry(OLE_APPTYPE nAppType, LPCSTR const *rglpszRegister,
                                        LPCSTR const *rglpszOverwrite) {
    CString strClsid = ClassIdString(m_clsid);
    CString strPath = ServerPath();
    // Everything the keys are built from is checked before the first write, so a missing part
    // leaves the registry untouched.
    if (strClsid.IsEmpty() || strPath.IsEmpty() || m_strProgID.IsEmpty()) return FALSE;

    CString strFullName, strShortName;
    if (m_pDocTemplate != nullptr) {
        m_pDocTemplate->GetDocString(strFullName, CDocTemplate::regFileTypeName);
        m_pDocTemplate->GetDocString(strShortName, CDocTemplate::fileNewName);
        if (strShortName.IsEmpty()) m_pDocTemplate->GetDocString(strShortName, CDocTemplate::docName);
    }
    // The names stand in for each other: with only the short name "Chart" both become "Chart", and
    // with neither both become the ProgID.
    if (strFullName.IsEmpty()) strFullName = strShortName.IsEmpty() ? m_strProgID : strShortName;
    if (strShortName.IsEmpty()) strShortName = strFullName;
    CString strAppName = AfxGetAppName() != nullptr ? CString(AfxGetAppName()) : strShortName;

    const CString strClassKey = CString("CLSID\\") + strClsid;
    // Other application types get just the names, the links between ProgID and class id, and the
    // server path.
    const BOOL bServer = nAppType == OAT_INPLACE_SERVER || nAppType == OAT_SERVER;
    BOOL bResult = TRUE;
    // A failed write is remembered in bResult but does not stop the rest.
    auto set = [&](const CString &strKey, LPCSTR lpszValue) {
        if (!SetKey(strKey, lpszValue)) bResult = FALSE;
    };
    set(m_strProgID, strFullName);
    set(m_strProgID + "\\CLSID", strClsid);
    set(strClassKey, strFullName);
    set(strClassKey + "\\ProgID", m_strProgID);
    set(strClassKey + "\\LocalServer32", strPath);
    if (bServer) {
        set(m_strProgID + "\\Insertable", "");
        set(strClassKey + "\\InprocHandler32", "ole32.dll");
        set(strClassKey + "\\Insertable", "");
        set(strClassKey + "\\DefaultIcon", strPath + ",0");
        set(strClassKey + "\\AuxUserType\\2", strShortName);
        set(strClassKey + "\\AuxUserType\\3", strAppName);
        set(strClassKey + "\\MiscStatus", "32");
        set(strClassKey + "\\verb\\0", "&Edit,0,2");
        // Registering as a plain server removes the "&Open" verb left by an earlier in-place
        // registration. Its result is not counted.
        if (nAppType == OAT_INPLACE_SERVER)
            set(strClassKey + "\\verb\\1", "&Open,0,2");
        else
            DeleteTree(HKEY_CLASSES_ROOT, strClassKey + "\\verb\\1");
        set(strClassKey + "\\DataFormats\\GetSet\\0", "3,1,32,1");
    }
    // The order decides who wins. The first list comes after the standard entries and does not
    // overwrite, so it cannot replace them; the second overwrites and can replace both.
    if (!WriteExtraEntries(rglpszRegister, FALSE, strClsid, m_strProgID, strPath)) bResult = FALSE;
    if (!WriteExtraEntries(rglpszOverwrite, TRUE, strClsid, m_strProgID, strPath)) bResult = FALSE;
    return bResult;
}
