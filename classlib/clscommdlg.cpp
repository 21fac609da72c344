/*
 * Wraps the system's file, colour, font and find/replace dialogs in window objects, so that their
 * messages reach virtual methods. A run leaves the object in a thread-local pointer and calls the
 * system function, whose hook, AfxCommDlgProc, takes the object at WM_INITDIALOG and subclasses
 * the dialog's window. Later hook messages find the object through its window handle and go to
 * ClsHookMessage, which calls the overridable checks and notifications. Each object owns the
 * structure passed to the system, which carries the settings in and the user's choice out. The
 * file, colour and font dialogs run modally through ClsRunModal, while the find dialog is modeless
 * and deletes itself when its window goes.
 */
#include "classlib/clscommdlg.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "classlib/clsapp.h"
#include "classlib/clsgdi.h"

// The hook depends on these entries: ClsCommDlgOf accepts a window only if it is a kind of
// CCommonDialog, and the centring step tells the find dialog apart by its class.
IMPLEMENT_DYNAMIC(CCommonDialog, CDialog)
IMPLEMENT_DYNAMIC(CFileDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CColorDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CFontDialog, CCommonDialog)
IMPLEMENT_DYNAMIC(CFindReplaceDialog, CCommonDialog)

// The object the next common dialog of this thread is tied to.
static thread_local CCommonDialog *t_pCommDlgInit = nullptr;

// Copies at most nSize - 1 characters and always terminates.
static void ClsCopyText(char *pDest, size_t nSize, LPCSTR lpszSrc) {
    // Without this, nSize - 1 would wrap round to a huge length.
    if (nSize == 0) return;
    size_t n = lpszSrc != nullptr ? std::strlen(lpszSrc) : 0;
    // With nSize 4 and "hello", n falls from 5 to 3 and the buffer receives "hel" and the zero.
    if (n >= nSize) n = nSize - 1;
    // A null source leaves n at 0, so it never reaches memcpy.
    if (n > 0) std::memcpy(pDest, lpszSrc, n);
    pDest[n] = '\0';
}

// The hook ----------------------------------------------------------------------------------------

// The dialog object the hook's window belongs to: the window's own, or for an
// Explorer-style child template its dialog's.
static CCommonDialog *ClsCommDlgOf(HWND hWnd) {
    CWnd *pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CCommonDialog)))
        return static_cast<CCommonDialog *>(pWnd);
    // A child template's window has no object of its own, so its parent is tried. The comparison
    // with GetTemplateWnd keeps other children of the same dialog from being taken for the
    // template.
    pWnd = CWnd::FromHandlePermanent(::GetParent(hWnd));
    if (pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CCommonDialog)) &&
        static_cast<CCommonDialog *>(pWnd)->GetTemplateWnd() == hWnd)
        return static_cast<CCommonDialog *>(pWnd);
    return nullptr;
}

// Shows the exception's own text, or a general message from the resources when it has none.
static void ClsReportHookError(const CException &e) {
    CString strText = e.GetErrorText();
    if (strText.IsEmpty()) strText = AfxLoadClsString(IDS_CLS_UNEXPECTED);
    AfxMessageBox(strText, MB_ICONSTOP);
}

// One hook serves all the dialog classes. The first WM_INITDIALOG ties the waiting object to its
// window, and from then on the object is looked up from the handle.
UINT_PTR CALLBACK AfxCommDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        CCommonDialog *pInit = t_pCommDlgInit;
        if (pInit != nullptr && pInit->m_hWnd == nullptr) {
            // Cleared before anything else runs, so a second dialog opened from OnInitDialog
            // cannot claim this object.
            t_pCommDlgInit = nullptr;
            // With a child template the hook gets the child's handle, but the object must stand
            // for the whole dialog, which is the parent.
            HWND hWndDlg = pInit->ClsHookIsChild(hWnd) ? ::GetParent(hWnd) : hWnd;
            // Recorded before subclassing and taken back if that fails, so a hook window is not
            // kept without a tied dialog.
            pInit->m_hWndHook = hWnd;
            if (!pInit->SubclassWindow(hWndDlg)) pInit->m_hWndHook = nullptr;
        }
    }
    CCommonDialog *pDlg = ClsCommDlgOf(hWnd);
    // Messages can come before WM_INITDIALOG, when no object is tied yet; 0 leaves them to the
    // system. For WM_INITDIALOG itself, TRUE lets the system set the default focus.
    if (pDlg == nullptr) return message == WM_INITDIALOG ? TRUE : 0;

    CClsSentMessage sent(hWnd, message, wParam, lParam);
    UINT_PTR nResult = 0;
    // Called from the system's dialog code: nothing may unwind through it.
    try {
        if (message == WM_INITDIALOG) {
            // The result goes back to the system: FALSE means the handler has set the focus
            // itself.
            nResult = pDlg->OnInitDialog();
            // The system's templates stand at the owner's corner: the modal ones are
            // centred over the owner instead (the modeless find dialog keeps its place; a
            // dialog hooked as a child of the system's one moves with it).
            if (!pDlg->ClsHookIsChild(hWnd) && ::IsWindow(pDlg->m_hWnd) &&
                !pDlg->IsKindOf(RUNTIME_CLASS(CFindReplaceDialog)))
                pDlg->CenterWindow();
        } else
            nResult = pDlg->ClsHookMessage(hWnd, message, wParam, lParam);
    } catch (const CException &e) {
        ClsReportHookError(e);
        nResult = 0;
    } catch (const std::bad_alloc &) {
        ClsReportHookError(CMemoryException());
        nResult = 0;
    }
    return nResult;
}

// CCommonDialog -----------------------------------------------------------------------------------

CCommonDialog::CCommonDialog(CWnd *pParentWnd) { m_pParentWnd = pParentWnd; }

// Default passes the button on to the system's own procedure, which checks the input, fills the
// structure and closes the dialog. Ending the dialog here would skip that work.
void CCommonDialog::OnOK() { Default(); }

void CCommonDialog::OnCancel() { Default(); }

// Must come right before the system call, since the next hooked dialog to start on this thread
// takes the object.
void CCommonDialog::ClsBeginRun() {
    m_hWndHook = nullptr;
    t_pCommDlgInit = this;
}

void CCommonDialog::ClsEndRun() {
    // Still set when the system function failed before sending WM_INITDIALOG. Left in place, it
    // would tie this object to some later dialog.
    if (t_pCommDlgInit == this) t_pCommDlgInit = nullptr;
    // The dialog is gone (its window untied itself); a window left tied is let go.
    if (m_hWnd != nullptr && !::IsWindow(m_hWnd)) Detach();
    m_hWndHook = nullptr;
}

// The shared run of the modal dialogs: pfnRun is the system function and st the structure it reads
// and fills. The call returns only once the dialog has closed.
template <class TStruct>
int CCommonDialog::ClsRunModal(BOOL(WINAPI *pfnRun)(TStruct *), TStruct &st) {
    // An object stands for one window at a time, so a second run while it is open is refused with
    // -1.
    if (m_hWnd != nullptr) return -1;
    // An owner already placed in the structure is kept. One found here stays in it for later runs
    // of the same object.
    if (st.hwndOwner == nullptr) st.hwndOwner = GetSafeHwnd(GetSafeOwner(m_pParentWnd));
    ClsBeginRun();
    BOOL bOK = pfnRun(&st);
    ClsEndRun();
    // IDCANCEL covers both a cancelled dialog and one that failed to open; CommDlgExtendedError
    // tells them apart, giving 0 for a cancel.
    return bOK ? IDOK : IDCANCEL;
}

UINT_PTR CCommonDialog::ClsHookMessage(HWND, UINT, WPARAM, LPARAM) { return 0; }

BOOL CCommonDialog::ClsHookIsChild(HWND) const { return FALSE; }

// Sends a child template's control messages through the dialog object's own message handling.
// FALSE means the message is not of that sort or had no handler, and *pResult is then unchanged.
BOOL CCommonDialog::ClsForwardFromTemplate(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam,
                                           UINT_PTR *pResult) {
    switch (message) {
        case WM_COMMAND:
        case WM_NOTIFY:
        case WM_HSCROLL:
        case WM_VSCROLL:
        case WM_DRAWITEM:
        case WM_MEASUREITEM:
        case WM_COMPAREITEM:
        case WM_DELETEITEM:
            break;
        default:
            // The WM_CTLCOLOR messages have consecutive numbers, so a range test covers them all.
            if (message < WM_CTLCOLORMSGBOX || message > WM_CTLCOLORSTATIC) return FALSE;
            break;
    }
    LRESULT lResult = 0;
    if (!OnWndMsg(message, wParam, lParam, &lResult)) return FALSE;
    // A dialog procedure answers these directly, the others through DWLP_MSGRESULT.
    if ((message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC) || message == WM_COMPAREITEM) {
        *pResult = static_cast<UINT_PTR>(lResult);
    } else {
        ::SetWindowLongPtrA(hWnd, DWLP_MSGRESULT, lResult);
        *pResult = TRUE;
    }
    return TRUE;
}

// CFileDialog -------------------------------------------------------------------------------------

CFileDialog::CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt, LPCSTR lpszFileName, DWORD dwFlags,
                         LPCSTR lpszFilter, CWnd *pParentWnd)
    : CCommonDialog(pParentWnd), m_bOpenFileDialog(bOpenFileDialog) {
    std::memset(&m_ofn, 0, sizeof(m_ofn));
    m_ofn.lStructSize = sizeof(m_ofn);
    // The structure points at buffers inside this object, so the object must stay where it is
    // while the structure is in use.
    m_ofn.lpstrFile = m_szFileName;
    m_ofn.nMaxFile = sizeof(m_szFileName);
    m_ofn.lpstrFileTitle = m_szFileTitle;
    m_ofn.nMaxFileTitle = sizeof(m_szFileTitle);
    // The hook flag is added whatever the caller passes, because without it no message would reach
    // this object.
    m_ofn.Flags = dwFlags | OFN_ENABLEHOOK;
    m_ofn.lpfnHook = AfxCommDlgProc;
    if (lpszDefExt != nullptr) {
        // Kept as a member because the structure stores only a pointer, and the caller's string
        // may be gone by the time of DoModal.
        m_strDefExt = lpszDefExt;
        m_ofn.lpstrDefExt = m_strDefExt;
    }
    ClsCopyText(m_szFileName, sizeof(m_szFileName), lpszFileName);
    if (lpszFilter != nullptr) {
        // The pairs with '|' between them become the system's zero-separated list,
        // ended by two zeros whatever the given text ends with.
        std::string filter(lpszFilter);
        if (filter.find('|') != std::string::npos) {
            std::replace(filter.begin(), filter.end(), '|', '\0');
        } else {
            // Already zero-separated: take it up to its double zero.
            filter.clear();
            // Each step jumps over one string and its zero, and an empty string ends the walk. The
            // zeros are copied too, since they are the separators.
            for (LPCSTR p = lpszFilter; *p != '\0'; p += std::strlen(p) + 1) filter.append(p).push_back('\0');
        }
        // "Text|*.txt" ends in a letter and gets two zeros; "Text|*.txt||" already ends in two
        // after the replacement and gets none. The size test comes first to keep both indexes
        // valid.
        while (filter.size() < 2 || filter[filter.size() - 1] != '\0' || filter[filter.size() - 2] != '\0')
            filter.push_back('\0');
        // Built from the whole std::string, as a plain character pointer would stop at the first
        // zero inside the list.
        m_strFilter = CString(filter);
        m_ofn.lpstrFilter = m_strFilter;
    }
}

BOOL CFileDialog::ClsHookIsChild(HWND hWnd) const {
    // An Explorer-style dialog gives the hook a child window, while an old-style one gives it the
    // dialog itself. Both the flag and the window style must agree.
    return (m_ofn.Flags & OFN_EXPLORER) && (::GetWindowLongA(hWnd, GWL_STYLE) & WS_CHILD);
}

int CFileDialog::DoModal() {
    // Tested before the buffers are touched, because an open dialog is still using them.
    if (m_hWnd != nullptr) return -1;
    // The structure may have been changed since construction, so a missing buffer is replaced by
    // the object's own.
    if (m_ofn.lpstrFile == nullptr || m_ofn.nMaxFile == 0) {
        m_ofn.lpstrFile = m_szFileName;
        m_ofn.nMaxFile = sizeof(m_szFileName);
    }
    // The system reads the buffer as the initial name, so it must end in a zero even if it was
    // filled to the last byte.
    if (m_ofn.lpstrFile == m_szFileName) m_szFileName[sizeof(m_szFileName) - 1] = '\0';
    return ClsRunModal(m_bOpenFileDialog ? ::GetOpenFileNameA : ::GetSaveFileNameA, m_ofn);
}

// Follows the system's convention, where nonzero keeps the dialog open. A failed UpdateData
// therefore gives TRUE, and OnFileNameOK accepts the file by returning FALSE.
BOOL CFileDialog::ClsFileOK() {
    // The caller's template controls pass their checks before the file is accepted.
    if (!UpdateData(TRUE)) return TRUE;
    return OnFileNameOK();
}

UINT_PTR CFileDialog::ClsHookMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    // Registered messages get their numbers at run time, so they are compared one by one instead
    // of in a switch.
    static const UINT s_nMsgFileOK = ::RegisterWindowMessageA(FILEOKSTRINGA);
    static const UINT s_nMsgLBSelChange = ::RegisterWindowMessageA(LBSELCHSTRINGA);
    static const UINT s_nMsgShareViolation = ::RegisterWindowMessageA(SHAREVISTRINGA);
    // An Explorer-style dialog sends the old messages after the CDN_ notifications
    // that stand for them: answered once, through the notification.
    BOOL bExplorer = (m_ofn.Flags & OFN_EXPLORER) != 0;
    if (message == s_nMsgFileOK) return bExplorer ? 0 : ClsFileOK();
    if (message == s_nMsgLBSelChange) {
        OnLBSelChangedNotify(static_cast<UINT>(wParam), LOWORD(lParam), HIWORD(lParam));
        return 0;
    }
    if (message == s_nMsgShareViolation)
        return bExplorer ? 0 : OnShareViolation(reinterpret_cast<LPCSTR>(lParam));
    UINT_PTR nResult = 0;
    // Only a separate template window is forwarded. The dialog's own window is subclassed and gets
    // its messages directly, so forwarding those would handle them twice.
    if (hWnd != m_hWnd && ClsForwardFromTemplate(hWnd, message, wParam, lParam, &nResult)) return nResult;
    return 0;
}

// Handlers found by the base class come first, then the CDN_ codes go to the virtuals. For
// CDN_FILEOK with a child template, a nonzero *pResult is stored by ClsForwardFromTemplate in
// DWLP_MSGRESULT, and the dialog stays open.
BOOL CFileDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    if (CCommonDialog::OnNotify(wParam, lParam, pResult)) return TRUE;
    OFNOTIFYA *pNotify = reinterpret_cast<OFNOTIFYA *>(lParam);
    if (pNotify == nullptr) return FALSE;
    switch (pNotify->hdr.code) {
        case static_cast<UINT>(CDN_INITDONE):
            OnInitDone();
            return TRUE;
        case static_cast<UINT>(CDN_SELCHANGE):
            OnFileNameChange();
            return TRUE;
        case static_cast<UINT>(CDN_FOLDERCHANGE):
            OnFolderChange();
            return TRUE;
        case static_cast<UINT>(CDN_TYPECHANGE):
            OnTypeChange();
            return TRUE;
        case static_cast<UINT>(CDN_SHAREVIOLATION):
            *pResult = OnShareViolation(pNotify->pszFile);
            return TRUE;
        case static_cast<UINT>(CDN_FILEOK):
            *pResult = ClsFileOK();
            return TRUE;
        default:
            return FALSE;
    }
}

BOOL CFileDialog::OnFileNameOK() { return FALSE; }
// OFN_SHAREWARN asks the system to show its usual sharing warning. An override can return
// OFN_SHAREFALLTHROUGH to accept the file or OFN_SHARENOWARN to refuse it without a message.
UINT CFileDialog::OnShareViolation(LPCSTR) { return OFN_SHAREWARN; }
void CFileDialog::OnLBSelChangedNotify(UINT, UINT, UINT) {}
void CFileDialog::OnInitDone() {}
void CFileDialog::OnFileNameChange() {}
void CFileDialog::OnFolderChange() {}
void CFileDialog::OnTypeChange() {}

CString CFileDialog::GetPathName() const {
    // While the dialog is open the structure does not yet hold the choice, so an Explorer-style
    // dialog is asked directly. If that fails, the buffer is used.
    if ((m_ofn.Flags & OFN_EXPLORER) && m_hWnd != nullptr) {
        char szPath[MAX_PATH * 2] = "";
        if (::SendMessageA(m_hWnd, CDM_GETFILEPATH, sizeof(szPath), reinterpret_cast<LPARAM>(szPath)) > 0)
            return CString(szPath);
    }
    // After an Explorer-style choice of several files the buffer begins with the folder, so only
    // the folder is returned; GetNextPathName gives the files.
    return CString(m_ofn.lpstrFile);
}

// The start of the name in a path.
static int ClsNameStart(const CString &strPath) {
    int nStart = 0;
    LPCSTR p = strPath;
    // CharNextA steps over whole characters, because the second byte of a double-byte character
    // can equal a backslash. For "C:\dir\a.txt" the last separator is at index 6, so the name
    // starts at 7.
    for (int i = 0; p[i] != '\0'; i = static_cast<int>(::CharNextA(p + i) - p))
        if (p[i] == '\\' || p[i] == '/' || p[i] == ':') nStart = i + 1;
    return nStart;
}

CString CFileDialog::GetFileName() const {
    CString strPath = GetPathName();
    return strPath.Mid(ClsNameStart(strPath));
}

CString CFileDialog::GetFileExt() const {
    CString strName = GetFileName();
    int nDot = strName.ReverseFind('.');
    // The text after the last dot, without the dot: "a.tar.gz" gives "gz".
    return nDot >= 0 ? strName.Mid(nDot + 1) : CString();
}

CString CFileDialog::GetFileTitle() const {
    CString strName = GetFileName();
    int nDot = strName.ReverseFind('.');
    // A dot at the very start does not count, so ".profile" stays whole here although GetFileExt
    // gives "profile" for it.
    return nDot > 0 ? strName.Left(nDot) : strName;
}

CString CFileDialog::GetFolderPath() const {
    // The folder can be asked for only while an Explorer-style dialog is open; otherwise the
    // result is empty.
    if (!(m_ofn.Flags & OFN_EXPLORER) || m_hWnd == nullptr) return CString();
    char szPath[MAX_PATH * 2] = "";
    if (::SendMessageA(m_hWnd, CDM_GETFOLDERPATH, sizeof(szPath), reinterpret_cast<LPARAM>(szPath)) <= 0)
        return CString();
    return CString(szPath);
}

void CFileDialog::SetControlText(int nID, LPCSTR lpsz) {
    // The CDM_ messages are understood by Explorer-style dialogs, and nothing is sent before the
    // window exists.
    if (m_hWnd != nullptr) ::SendMessageA(m_hWnd, CDM_SETCONTROLTEXT, nID, reinterpret_cast<LPARAM>(lpsz));
}

void CFileDialog::HideControl(int nID) {
    if (m_hWnd != nullptr) ::SendMessageA(m_hWnd, CDM_HIDECONTROL, nID, 0);
}

POSITION CFileDialog::GetStartPosition() const {
    if (m_ofn.lpstrFile == nullptr || m_ofn.lpstrFile[0] == '\0') return nullptr;
    // The position is a plain pointer into the file buffer, so it is good only until that buffer
    // changes or goes away.
    return reinterpret_cast<POSITION>(m_ofn.lpstrFile);
}

// With a folder "C:\dir" followed by "a.txt" and "b.txt", the first call returns "C:\dir\a.txt"
// and moves pos to "b.txt". The second returns "C:\dir\b.txt" and sets pos to null.
CString CFileDialog::GetNextPathName(POSITION &pos) const {
    LPCSTR lpszBuffer = m_ofn.lpstrFile;
    LPCSTR p = reinterpret_cast<LPCSTR>(pos);
    if (lpszBuffer == nullptr || p == nullptr) {
        pos = nullptr;
        return CString();
    }
    // Explorer style: folder, zero, names each with its zero, one more zero. Old style:
    // the folder and the names separated by blanks. One chosen file is a whole path.
    BOOL bExplorer = (m_ofn.Flags & OFN_EXPLORER) != 0;
    char chSep = bExplorer ? '\0' : ' ';
    LPCSTR pFolderEnd = lpszBuffer;
    while (*pFolderEnd != '\0' && *pFolderEnd != chSep) ++pFolderEnd;
    BOOL bSingle =
        !(m_ofn.Flags & OFN_ALLOWMULTISELECT) || (bExplorer ? pFolderEnd[1] == '\0' : *pFolderEnd == '\0');
    if (bSingle) {
        pos = nullptr;
        return CString(lpszBuffer);
    }
    // The starting position points at the folder, so the first call moves on to the first name.
    if (p == lpszBuffer) {
        p = pFolderEnd + 1;
        while (!bExplorer && *p == ' ') ++p;
    }
    LPCSTR pNameEnd = p;
    while (*pNameEnd != '\0' && *pNameEnd != chSep) ++pNameEnd;
    CString strPath(lpszBuffer, static_cast<int>(pFolderEnd - lpszBuffer));
    // A root folder such as "C:\" already ends in a backslash and must not get a second one.
    if (!strPath.IsEmpty() && strPath[strPath.GetLength() - 1] != '\\') strPath += '\\';
    strPath += CString(p, static_cast<int>(pNameEnd - p));
    LPCSTR pNext = pNameEnd;
    if (bExplorer) {
        // Steps over just the one zero that ends this name; another zero right after it marks the
        // end of the list.
        ++pNext;
    } else {
        while (*pNext == ' ') ++pNext;
    }
    pos = *pNext != '\0' ? reinterpret_cast<POSITION>(const_cast<LPSTR>(pNext)) : nullptr;
    return strPath;
}

// CColorDialog -------------------------------------------------------------------------------------

COLORREF CColorDialog::clrSavedCustom[16] = {
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255),
    RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255), RGB(255, 255, 255)};

CColorDialog::CColorDialog(COLORREF clrInit, DWORD dwFlags, CWnd *pParentWnd) : CCommonDialog(pParentWnd) {
    std::memset(&m_cc, 0, sizeof(m_cc));
    m_cc.lStructSize = sizeof(m_cc);
    // The sixteen custom colours are shared by all colour dialogs. The system writes the user's
    // changes back into the array, so they last until the program ends.
    m_cc.lpCustColors = clrSavedCustom;
    m_cc.Flags = dwFlags | CC_ENABLEHOOK;
    // Black is 0 and gets no flag, which changes nothing, since the system starts at black without
    // it.
    if (clrInit != 0) m_cc.Flags |= CC_RGBINIT;
    m_cc.rgbResult = clrInit;
    m_cc.lpfnHook = AfxCommDlgProc;
}

int CColorDialog::DoModal() { return ClsRunModal(::ChooseColorA, m_cc); }

void CColorDialog::SetCurrentColor(COLORREF clr) {
    static const UINT s_nMsgSetRGB = ::RegisterWindowMessageA(SETRGBSTRINGA);
    if (m_hWnd != nullptr) ::SendMessageA(m_hWnd, s_nMsgSetRGB, 0, static_cast<LPARAM>(clr));
}

BOOL CColorDialog::OnColorOK() { return FALSE; }

UINT_PTR CColorDialog::ClsHookMessage(HWND, UINT message, WPARAM, LPARAM) {
    static const UINT s_nMsgColorOK = ::RegisterWindowMessageA(COLOROKSTRINGA);
    // Nonzero keeps the dialog open, so an override of OnColorOK returns TRUE to refuse the
    // colour.
    if (message == s_nMsgColorOK) return OnColorOK();
    return 0;
}

// CFontDialog ---------------------------------------------------------------------------------------

CFontDialog::CFontDialog(const LOGFONTA *lplfInitial, DWORD dwFlags, CDC *pdcPrinter, CWnd *pParentWnd)
    : CCommonDialog(pParentWnd) {
    std::memset(&m_cf, 0, sizeof(m_cf));
    std::memset(&m_lf, 0, sizeof(m_lf));
    m_cf.lStructSize = sizeof(m_cf);
    // m_lf is both the starting font and the place where the system stores the chosen one.
    m_cf.lpLogFont = &m_lf;
    m_cf.Flags = dwFlags | CF_ENABLEHOOK;
    m_cf.lpfnHook = AfxCommDlgProc;
    m_cf.lpszStyle = m_szStyleName;
    if (lplfInitial != nullptr) {
        m_lf = *lplfInitial;
        m_cf.Flags |= CF_INITTOLOGFONTSTRUCT;
    }
    if (pdcPrinter != nullptr) {
        // Only the handle is borrowed, so the printer's device context must outlive DoModal.
        m_cf.hDC = pdcPrinter->m_hDC;
        m_cf.Flags |= CF_PRINTERFONTS;
    }
}

int CFontDialog::DoModal() { return ClsRunModal(::ChooseFontA, m_cf); }

// While the dialog is open its current selection is asked for; otherwise the caller gets a copy of
// m_lf.
void CFontDialog::GetCurrentFont(LPLOGFONTA lplf) {
    if (lplf == nullptr) return;
    if (m_hWnd != nullptr)
        ::SendMessageA(m_hWnd, WM_CHOOSEFONT_GETLOGFONT, 0, reinterpret_cast<LPARAM>(lplf));
    else
        *lplf = m_lf;
}

// CFindReplaceDialog ---------------------------------------------------------------------------------

// The live find dialogs, for GetNotifier. One thread: the user interface's.
static std::vector<CFindReplaceDialog *> &ClsFindDialogs() {
    static std::vector<CFindReplaceDialog *> s_dialogs;
    return s_dialogs;
}

// The system keeps a pointer to m_fr while the dialog is open, so the object must live at least as
// long as the window. It joins the live list even before Create is called.
CFindReplaceDialog::CFindReplaceDialog() {
    std::memset(&m_fr, 0, sizeof(m_fr));
    m_fr.lStructSize = sizeof(m_fr);
    m_fr.lpstrFindWhat = m_szFindWhat;
    m_fr.wFindWhatLen = sizeof(m_szFindWhat);
    m_fr.lpstrReplaceWith = m_szReplaceWith;
    m_fr.wReplaceWithLen = sizeof(m_szReplaceWith);
    m_fr.Flags = FR_ENABLEHOOK;
    m_fr.lpfnHook = AfxCommDlgProc;
    ClsFindDialogs().push_back(this);
}

CFindReplaceDialog::~CFindReplaceDialog() {
    std::vector<CFindReplaceDialog *> &dialogs = ClsFindDialogs();
    // Removed so that GetNotifier cannot return a destroyed object.
    dialogs.erase(std::remove(dialogs.begin(), dialogs.end(), this), dialogs.end());
}

BOOL CFindReplaceDialog::Create(BOOL bFindDialogOnly, LPCSTR lpszFindWhat, LPCSTR lpszReplaceWith,
                                DWORD dwFlags, CWnd *pParentWnd) {
    if (m_hWnd != nullptr) return FALSE;
    m_fr.Flags |= dwFlags | FR_ENABLEHOOK;
    if (m_fr.lpfnHook == nullptr) m_fr.lpfnHook = AfxCommDlgProc;
    ClsCopyText(m_szFindWhat, sizeof(m_szFindWhat), lpszFindWhat);
    ClsCopyText(m_szReplaceWith, sizeof(m_szReplaceWith), lpszReplaceWith);
    if (pParentWnd == nullptr) pParentWnd = AfxGetMainWnd();
    m_pParentWnd = pParentWnd;
    m_fr.hwndOwner = GetSafeHwnd(pParentWnd);
    if (m_fr.hwndOwner == nullptr) return FALSE;  // the requests need a window to go to
    ClsBeginRun();
    HWND hWnd = bFindDialogOnly ? ::FindTextA(&m_fr) : ::ReplaceTextA(&m_fr);
    // ClsEndRun is not used, since the dialog is still open when the call returns. Only the
    // waiting pointer is cleared, in case the hook never took it.
    if (t_pCommDlgInit == this) t_pCommDlgInit = nullptr;
    m_hWndHook = m_hWnd;
    // Success needs both a window and a hook that tied this object to it.
    return hWnd != nullptr && m_hWnd == hWnd;
}

// The lParam of the find message is the address of the sender's FINDREPLACE structure. Only
// addresses are compared, so an unknown value gives null without being read.
CFindReplaceDialog *CFindReplaceDialog::GetNotifier(LPARAM lParam) {
    const FINDREPLACEA *pfr = reinterpret_cast<const FINDREPLACEA *>(lParam);
    for (CFindReplaceDialog *pDlg : ClsFindDialogs())
        if (&pDlg->m_fr == pfr) return pDlg;
    return nullptr;
}

// The object must therefore be created with new, and its owner must not delete it or use it once
// the window is destroyed.
void CFindReplaceDialog::PostNcDestroy() { delete this; }
