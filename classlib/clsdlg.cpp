/*
 * Runs dialogs from templates and moves values between their controls and a program's variables.
 * DoModal or CreateIndirect hooks the object to the coming window and calls the system, whose
 * WM_INITDIALOG reaches OnInitDialog through AfxDlgProc; that fills the lists and then loads the
 * fields with UpdateData(FALSE). OK runs UpdateData(TRUE) and closes the dialog if it succeeds.
 * During an exchange the DDX_ functions move a value and the DDV_ functions check it, sharing a
 * CDataExchange that holds the direction and the last control used. A refused value travels as an
 * exception up to UpdateData. Thread-local variables mark the window being initialised, the one
 * exchanging data and a pending wish to be centred.
 */
#include "classlib/clsdlg.h"

#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "classlib/clsapp.h"
#include "classlib/clsgdi.h"
#include "base/base.h"

IMPLEMENT_DYNAMIC(CUserException, CException)
IMPLEMENT_DYNAMIC(CDialog, CWnd)

void AfxThrowUserException() { throw CUserException(); }

// The window whose UpdateData is running on this thread (its control notifications are
// held back), or null.
static thread_local HWND t_hWndUpdating = nullptr;
// The dialog whose WM_INITDIALOG is being handled (a Default() inside OnInitDialog
// comes back to the dialog procedure and must not run it again).
static thread_local HWND t_hWndInInit = nullptr;
// Set as a dialog is made from its template, taken by that dialog's WM_INITDIALOG.
static thread_local BOOL t_bCentreNext = FALSE;

// Texts --------------------------------------------------------------------------------------

namespace {
// One fallback message. The %1 and %2 in a text are places for the arguments that
// AfxFailDataExchange passes to AfxFormatStrings.
struct ClsBuiltinText {
    UINT nID;
    LPCSTR lpszText;
};
// What a resource module without the class library's strings still shows.
const ClsBuiltinText s_builtinTexts[] = {
    {IDS_CLS_PARSE_INT, "Please enter an integer."},
    {IDS_CLS_PARSE_REAL, "Please enter a number."},
    {IDS_CLS_PARSE_INT_RANGE, "Please enter an integer between %1 and %2."},
    {IDS_CLS_PARSE_REAL_RANGE, "Please enter a number between %1 and %2."},
    {IDS_CLS_PARSE_STRING_SIZE, "Please enter no more than %1 characters."},
    {IDS_CLS_PARSE_BYTE, "Please enter an integer between 0 and 255."},
    {IDS_CLS_PARSE_UINT, "Please enter a positive integer."},
    {IDS_CLS_SHEET_OK, "OK"},
    {IDS_CLS_SHEET_CANCEL, "Cancel"},
    {IDS_CLS_SHEET_APPLY, "&Apply Now"},
    {IDS_CLS_SHEET_HELP, "&Help"},
    {IDS_CLS_UNEXPECTED, "An unexpected error occurred."},
};
}  // namespace

// Looks in three places in turn: the current resource module, the shared resource module, then the
// built-in table. An empty string counts as not found, so the search goes on past it; an ID that
// none of them knows gives an empty string.
CString AfxLoadClsString(UINT nID) {
    CString str;
    HINSTANCE hResource = AfxGetResourceHandle();
    if (str.LoadString(hResource, nID) && !str.IsEmpty()) return str;
    // A program that points the resource handle at its own module still finds the
    // texts in the resource library.
    HINSTANCE hShared = UtilGetResourceModule();
    // The shared module is skipped when it is the one already searched.
    if (hShared != nullptr && hShared != hResource && str.LoadString(hShared, nID) && !str.IsEmpty())
        return str;
    for (const ClsBuiltinText &t : s_builtinTexts)
        if (t.nID == nID) return CString(t.lpszText);
    return CString();
}

// Shows an exception's own text, or the general message if it has none, so the user never gets an
// empty box.
static void ClsReportError(const CException &e) {
    CString strText = e.GetErrorText();
    if (strText.IsEmpty()) strText = AfxLoadClsString(IDS_CLS_UNEXPECTED);
    AfxMessageBox(strText, MB_ICONSTOP);
}

// Dialog procedure -------------------------------------------------------------------------------

// The dialog object of a dialog window.
static CDialog *ClsDialogOf(HWND hWnd) {
    // Gives null both for a window without a permanent object and for an object that is not a
    // CDialog. The type is tested first because the static_cast below does no check of its own.
    CWnd *pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd == nullptr || !pWnd->IsKindOf(RUNTIME_CLASS(CDialog))) return nullptr;
    return static_cast<CDialog *>(pWnd);
}

// Returning 0 tells the system's dialog code that the message was not handled here, so it goes on
// with its default processing. Just WM_INITDIALOG and WM_SETFONT are turned into virtual calls.
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_INITDIALOG && message != WM_SETFONT) return 0;
    if (message == WM_INITDIALOG && t_hWndInInit == hWnd) return TRUE;  // Default() from OnInitDialog
    CDialog *pDlg = ClsDialogOf(hWnd);
    // Without a dialog object, TRUE still lets the system give the focus to the first control.
    if (pDlg == nullptr) return message == WM_INITDIALOG ? TRUE : 0;

    // Kept and put back at the end, because OnInitDialog may open another dialog whose own
    // WM_INITDIALOG overwrites the marker while this one is still running.
    HWND hOldInit = t_hWndInInit;
    INT_PTR nResult = 0;
    BOOL bFailed = FALSE;
    {
        CClsSentMessage sent(hWnd, message, wParam, lParam);
        // Nothing may unwind through the system's dialog code: exceptions end here.
        try {
            if (message == WM_INITDIALOG) {
                t_hWndInInit = hWnd;
                // A top-level template at (0, 0) without a placement of its own is centred
                // over its owner, unless OnInitDialog places or shows the dialog itself. Only
                // a dialog that holds its owner (a modal one: the owner is disabled) is moved;
                // a modeless helper beside its work keeps its place.
                HWND hOwner = ::GetWindow(hWnd, GW_OWNER);
                const BOOL bCentre = t_bCentreNext && !(::GetWindowLongA(hWnd, GWL_STYLE) & WS_VISIBLE) &&
                                     (hOwner == nullptr || !::IsWindowEnabled(hOwner));
                // Taken before OnInitDialog runs, so that a dialog opened from inside the handler
                // does not inherit this one's wish.
                t_bCentreNext = FALSE;
                // The corner is compared before and after OnInitDialog. A handler that moves the
                // dialog keeps its placement, while one that just resizes it from the same corner
                // still gets it centred.
                RECT before = {};
                ::GetWindowRect(hWnd, &before);
                // The handler's result goes back to the system: TRUE asks it to set the default
                // focus, FALSE says that the handler has set the focus itself.
                nResult = pDlg->OnInitDialog();
                RECT after = {};
                // The handler may have destroyed the window, so the handle is tested before it is
                // used again.
                if (bCentre && ::IsWindow(hWnd) && ::GetWindowRect(hWnd, &after) &&
                    after.left == before.left && after.top == before.top && !::IsWindowVisible(hWnd))
                    pDlg->CenterWindow();
            } else {
                // The system sends WM_SETFONT ahead of WM_INITDIALOG, so an override of OnSetFont
                // runs before OnInitDialog has prepared anything.
                pDlg->OnSetFont(CFont::FromHandle(reinterpret_cast<HFONT>(wParam)));
            }
        } catch (const CException &e) {
            // The message is shown while the dialog still exists; closing it waits until the
            // marker has been restored below.
            ClsReportError(e);
            bFailed = TRUE;
        } catch (const std::bad_alloc &) {
            ClsReportError(CMemoryException());
            bFailed = TRUE;
        }
        t_hWndInInit = hOldInit;
    }
    // The object is not touched after DestroyWindow, since a modeless dialog may delete itself
    // when its window goes.
    if (bFailed) {
        // A modal run ends with IDABORT; a modeless dialog is not created at all.
        if (::IsWindow(hWnd)) {
            if (pDlg->ClsIsModal())
                ::EndDialog(hWnd, IDABORT);
            else
                ::DestroyWindow(hWnd);
        }
        return 0;
    }
    return nResult;
}

// CDialog ----------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CDialog, CWnd)
ON_COMMAND(IDOK, OnOK)
ON_COMMAND(IDCANCEL, OnCancel)
END_MESSAGE_MAP()

CDialog::CDialog() = default;

// Stores the template's name and the parent but makes no window; DoModal looks the template up
// later.
CDialog::CDialog(LPCSTR lpszTemplateName, CWnd *pParentWnd) : m_pParentWnd(pParentWnd) {
    SetTemplateName(lpszTemplateName);
}

CDialog::CDialog(UINT nIDTemplate, CWnd *pParentWnd) : m_pParentWnd(pParentWnd) {
    SetTemplateName(MAKEINTRESOURCEA(nIDTemplate));
}

CDialog::~CDialog() = default;

// Takes a string name or a number packed into the pointer. MAKEINTRESOURCEA(130), for example, is
// the pointer value 130: it is kept as it is and also becomes the help ID if none is set yet. Such
// a value must never be read as text.
void CDialog::SetTemplateName(LPCSTR lpszTemplateName) {
    if (lpszTemplateName == nullptr) {
        m_lpszTemplateName = nullptr;
        return;
    }
    if (IS_INTRESOURCE(lpszTemplateName)) {
        m_lpszTemplateName = lpszTemplateName;
        if (m_nIDHelp == 0) m_nIDHelp = LOWORD(reinterpret_cast<UINT_PTR>(lpszTemplateName));
    } else {
        // A real name is copied, so the caller's buffer may go away afterwards. The pointer then
        // refers to the copy's own text and is valid as long as m_strTemplateName is not changed.
        m_strTemplateName = lpszTemplateName;
        m_lpszTemplateName = m_strTemplateName;
    }
}

// A template of the resource module, or null.
static LPCDLGTEMPLATEA ClsFindDialogTemplate(HINSTANCE hInst, LPCSTR lpszName) {
    // The result points into the loaded module, so callers neither free nor unlock it.
    if (lpszName == nullptr) return nullptr;
    HRSRC hRsrc = ::FindResourceA(hInst, lpszName, MAKEINTRESOURCEA(5));  // RT_DIALOG
    if (hRsrc == nullptr) return nullptr;
    HGLOBAL hRes = ::LoadResource(hInst, hRsrc);
    return hRes != nullptr ? static_cast<LPCDLGTEMPLATEA>(::LockResource(hRes)) : nullptr;
}

// A top-level template at (0, 0) that asks for no placement of its own: such a
// dialog would stand at its owner's corner (or the screen's).
static BOOL ClsTemplateWantsCentring(LPCDLGTEMPLATEA lpTemplate) {
    // Reads two layouts by byte offset. In the extended one the second word is 0xFFFF, the style
    // is at byte 12 and x and y are at 18 and 20. In the plain one the style comes first and x and
    // y are at 10 and 12.
    const BYTE *p = reinterpret_cast<const BYTE *>(lpTemplate);
    const bool extended = reinterpret_cast<const WORD *>(p)[1] == 0xFFFF;
    DWORD style;
    short x, y;
    std::memcpy(&style, p + (extended ? 12 : 0), sizeof style);
    std::memcpy(&x, p + (extended ? 18 : 10), sizeof x);
    std::memcpy(&y, p + (extended ? 20 : 12), sizeof y);
    // A child is placed by its parent, and the other three flags already tell the system how to
    // place the dialog, so any one of them rules out centring here.
    const DWORD placed = WS_CHILD | DS_CENTER | DS_CENTERMOUSE | DS_ABSALIGN;
    return x == 0 && y == 0 && (style & placed) == 0;
}

// Fails without a side effect on the window if the object already has one. Without a parent the
// main window is used, and the module that held the template is also the instance passed on.
BOOL CDialog::Create(LPCSTR lpszTemplateName, CWnd *pParentWnd) {
    if (m_hWnd != nullptr) return FALSE;
    SetTemplateName(lpszTemplateName);
    if (pParentWnd == nullptr) pParentWnd = AfxGetMainWnd();
    HINSTANCE hInst = AfxGetResourceHandle();
    LPCDLGTEMPLATEA lpTemplate = ClsFindDialogTemplate(hInst, m_lpszTemplateName);
    if (lpTemplate == nullptr) return FALSE;
    return CreateIndirect(lpTemplate, pParentWnd, hInst);
}

// The template is used just during the call and is not kept. FALSE means that no window is left:
// either there was none to begin with, or it was destroyed again when initialising failed.
BOOL CDialog::CreateIndirect(LPCDLGTEMPLATEA lpDialogTemplate, CWnd *pParentWnd, HINSTANCE hInst) {
    if (m_hWnd != nullptr || lpDialogTemplate == nullptr) return FALSE;
    if (hInst == nullptr) hInst = AfxGetInstanceHandle();
    m_pParentWnd = pParentWnd;
    t_bCentreNext = ClsTemplateWantsCentring(lpDialogTemplate);
    // Must come before the system call: the object has to be tied to the window by the time
    // WM_INITDIALOG arrives, or AfxDlgProc finds no dialog and skips OnInitDialog.
    AfxHookWindowCreate(this);
    HWND hWnd = ::CreateDialogIndirectParamA(hInst, lpDialogTemplate, GetSafeHwnd(pParentWnd), AfxDlgProc, 0);
    // Cleared here as well, in case creation failed before a WM_INITDIALOG could take it;
    // otherwise the next dialog on this thread would be centred by mistake.
    t_bCentreNext = FALSE;
    if (!AfxUnhookWindowCreate()) {
        // The window never reached this object; the object may be gone after this.
        if (hWnd != nullptr) ::DestroyWindow(hWnd);
        // Called by hand because there is no window of this object whose destruction could lead to
        // it. No member may be used after it.
        PostNcDestroy();
        return FALSE;
    }
    // A failed OnInitDialog destroys the window before the system's call returns it.
    return hWnd != nullptr && ::IsWindow(hWnd);
}

// The memory is locked just while the dialog is being created and stays the caller's to free. A
// handle that cannot be locked gives a null template, which the other overload refuses.
BOOL CDialog::CreateIndirect(HGLOBAL hDialogTemplate, CWnd *pParentWnd) {
    if (hDialogTemplate == nullptr) return FALSE;
    LPCDLGTEMPLATEA lpTemplate = static_cast<LPCDLGTEMPLATEA>(::GlobalLock(hDialogTemplate));
    BOOL bResult = CreateIndirect(lpTemplate, pParentWnd, nullptr);
    ::GlobalUnlock(hDialogTemplate);
    return bResult;
}

// Chooses the template for a later DoModal. The other two sources are cleared because DoModal
// prefers a name, then a handle, then this pointer. The template is not copied, so it must stay
// valid until DoModal has returned.
BOOL CDialog::InitModalIndirect(LPCDLGTEMPLATEA lpDialogTemplate, CWnd *pParentWnd) {
    m_lpszTemplateName = nullptr;
    m_hDialogTemplate = nullptr;
    m_lpDialogTemplate = lpDialogTemplate;
    m_pParentWnd = pParentWnd;
    return lpDialogTemplate != nullptr;
}

// As above for a memory handle, which DoModal locks for the length of the run and does not free.
BOOL CDialog::InitModalIndirect(HGLOBAL hDialogTemplate, CWnd *pParentWnd) {
    m_lpszTemplateName = nullptr;
    m_lpDialogTemplate = nullptr;
    m_hDialogTemplate = hDialogTemplate;
    m_pParentWnd = pParentWnd;
    return hDialogTemplate != nullptr;
}

// Finds the owner, disables the top-level window and hooks the creation. Each call needs a
// PostModal after it to undo this.
HWND CDialog::PreModal() {
    HWND hWndTop = nullptr;
    CWnd *pOwner = CWnd::GetSafeOwner(m_pParentWnd, &hWndTop);
    HWND hWndOwner = GetSafeHwnd(pOwner);
    m_hWndTop = nullptr;
    // The window is remembered if it was enabled until now. One that an outer dialog had already
    // disabled is left alone, so that ending this dialog does not wake it too early.
    if (hWndTop != nullptr && ::IsWindowEnabled(hWndTop)) {
        ::EnableWindow(hWndTop, FALSE);
        m_hWndTop = hWndTop;
    }
    AfxHookWindowCreate(this);
    return hWndOwner;
}

// Undoes PreModal. The hook is removed in case no window was ever made, and Detach drops the
// handle so that the object can be run again.
void CDialog::PostModal() {
    AfxUnhookWindowCreate();
    Detach();
    // Usually EndDialog has enabled the window and cleared this already; this covers a run that
    // ended by another way, such as a failed creation.
    if (m_hWndTop != nullptr) {
        ::EnableWindow(m_hWndTop, TRUE);
        m_hWndTop = nullptr;
    }
}

// Blocks until the dialog ends and gives the value passed to EndDialog. The result is -1 if the
// object already has a window, no template is found or the system cannot create the dialog, and
// IDABORT if an exception ended its initialising.
int CDialog::DoModal() {
    if (m_hWnd != nullptr) return -1;  // already running or created modeless
    HINSTANCE hInst = AfxGetInstanceHandle();
    LPCDLGTEMPLATEA lpTemplate = m_lpDialogTemplate;
    HGLOBAL hLocked = nullptr;
    // A named template comes from the resource module, which is then also the instance for the
    // dialog; templates in memory use the program's own instance.
    if (m_lpszTemplateName != nullptr) {
        hInst = AfxGetResourceHandle();
        lpTemplate = ClsFindDialogTemplate(hInst, m_lpszTemplateName);
    } else if (m_hDialogTemplate != nullptr) {
        hLocked = m_hDialogTemplate;
        lpTemplate = static_cast<LPCDLGTEMPLATEA>(::GlobalLock(hLocked));
    }
    if (lpTemplate == nullptr) {
        if (hLocked != nullptr) ::GlobalUnlock(hLocked);
        return -1;
    }
    // The flag is set before the system call, which handles WM_INITDIALOG before it returns.
    t_bCentreNext = ClsTemplateWantsCentring(lpTemplate);
    HWND hWndOwner = PreModal();
    m_bClsModal = TRUE;
    INT_PTR nResult = ::DialogBoxIndirectParamA(hInst, lpTemplate, hWndOwner, AfxDlgProc, 0);
    t_bCentreNext = FALSE;
    m_bClsModal = FALSE;
    PostModal();
    if (hLocked != nullptr) ::GlobalUnlock(hLocked);
    return static_cast<int>(nResult);
}

// The system's EndDialog just marks a modal dialog as finished: the window goes once its message
// loop has control again. A handler that calls this therefore still has a window until it returns.
// Without a window the call does nothing.
void CDialog::EndDialog(int nResult) {
    if (m_hWnd == nullptr) return;
    // A run driven by the class library's own modal loop is told to stop as well, with the same
    // result.
    if (m_nFlags & CLS_WF_MODALLOOP) EndModalLoop(nResult);
    // Enabled before the dialog goes, the owner becomes the active window again.
    if (m_hWndTop != nullptr) {
        ::EnableWindow(m_hWndTop, TRUE);
        m_hWndTop = nullptr;
    }
    ::EndDialog(m_hWnd, nResult);
}

// WM_NEXTDLGCTL is used in place of SetFocus because the dialog then also updates its default
// button. The final 1 says that the first argument is a window handle, not a direction.
void CDialog::GotoDlgCtrl(CWnd *pWndCtrl) {
    if (pWndCtrl != nullptr && pWndCtrl->m_hWnd != nullptr)
        ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, reinterpret_cast<WPARAM>(pWndCtrl->m_hWnd), 1);
}

// The bytes are put together one by one, low byte first, so a record may start at an odd address:
// 0x34 0x12 gives 0x1234.
static WORD ClsReadWord(const BYTE *p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }
static DWORD ClsReadDword(const BYTE *p) {
    return static_cast<DWORD>(p[0]) | (static_cast<DWORD>(p[1]) << 8) | (static_cast<DWORD>(p[2]) << 16) |
           (static_cast<DWORD>(p[3]) << 24);
}

// Fills list and combo boxes from a resource made of records: a 2-byte control ID, a 2-byte
// message, a 4-byte length and that many bytes of text. An ID of 0 ends the list. A record for
// "Red" with its terminator has length 4 and takes 12 bytes. A missing resource is a success,
// since many dialogs have none; a broken one gives FALSE, with the records before the break
// already applied.
BOOL CDialog::ExecuteDlgInit(LPCSTR lpszResourceName, HINSTANCE hInst) {
    if (lpszResourceName == nullptr || m_hWnd == nullptr) return TRUE;
    if (hInst == nullptr) hInst = AfxGetResourceHandle();
    HRSRC hRsrc = ::FindResourceA(hInst, lpszResourceName, CLS_RT_DLGINIT);
    if (hRsrc == nullptr) return TRUE;
    DWORD cb = ::SizeofResource(hInst, hRsrc);
    HGLOBAL hRes = ::LoadResource(hInst, hRsrc);
    const BYTE *p = hRes != nullptr ? static_cast<const BYTE *>(::LockResource(hRes)) : nullptr;
    if (p == nullptr) return FALSE;
    const BYTE *pEnd = p + cb;
    while (pEnd - p >= 2) {
        WORD nIDC = ClsReadWord(p);
        if (nIDC == 0) return TRUE;
        // Two bytes are enough to recognise the end marker, but a record needs its whole 8-byte
        // header before the rest may be read.
        if (pEnd - p < 8) return FALSE;
        WORD nMsg = ClsReadWord(p + 2);
        DWORD nLen = ClsReadDword(p + 4);
        p += 8;
        // The length is compared with the bytes that remain instead of being added to the pointer,
        // so a huge value cannot carry the pointer past the end.
        if (nLen > static_cast<DWORD>(pEnd - p)) return FALSE;  // a record past the end
        // The text stops at its terminator or at the record's end, whichever is first.
        size_t nText = 0;
        while (nText < nLen && p[nText] != 0) ++nText;
        // The text is copied because a record need not contain a terminator, which the control's
        // message requires.
        CString strText(reinterpret_cast<LPCSTR>(p), static_cast<int>(nText));
        // Both add-string messages are recognised under two numbers. Any other message leaves
        // nSend at 0, and its record is passed over, as is one for a control that the dialog does
        // not have.
        UINT nSend = 0;
        if (nMsg == 0x0403 || nMsg == CB_ADDSTRING)
            nSend = CB_ADDSTRING;
        else if (nMsg == 0x0401 || nMsg == LB_ADDSTRING)
            nSend = LB_ADDSTRING;
        HWND hCtl = ::GetDlgItem(m_hWnd, nIDC);
        if (hCtl != nullptr && nSend != 0)
            ::SendMessageA(hCtl, nSend, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(strText)));
        p += nLen;
    }
    // Without an end marker the data must stop exactly at the end of a record; a single byte left
    // over is an error.
    return p == pEnd;
}

// The lists are filled before the fields are loaded, because string fields such as DDX_LBString
// select an entry that must already be there. An override that skips this base call gets neither.
// A template from memory has no name, so its list step does nothing.
BOOL CDialog::OnInitDialog() {
    ExecuteDlgInit(m_lpszTemplateName);
    UpdateData(FALSE);
    return TRUE;
}

// The base does nothing with the font; AfxDlgProc calls this for overrides.
void CDialog::OnSetFont(CFont *) {}

// The values are stored before the dialog ends, so the caller of DoModal can read them from the
// object after IDOK.
void CDialog::OnOK() {
    if (!UpdateData(TRUE)) return;  // the failing field has the focus and its message was shown
    EndDialog(IDOK);
}

// Stores nothing: the variables keep what they held before the user's edits, unless the program
// called UpdateData itself.
void CDialog::OnCancel() { EndDialog(IDCANCEL); }

// TRUE means that the message was used up and must not be dispatched again. Messages outside the
// keyboard range are left alone.
BOOL CDialog::PreTranslateMessage(MSG *pMsg) {
    if (m_hWnd == nullptr || pMsg->message < WM_KEYFIRST || pMsg->message > WM_KEYLAST) return FALSE;
    // A dialog inside another window (a property page, a child form) is one of its
    // parent's control groups: the parent does the navigation.
    if ((GetStyle() & WS_CHILD) && (GetExStyle() & WS_EX_CONTROLPARENT)) return FALSE;
    // Handles Tab, the arrow keys, Enter and Escape; the last two arrive as IDOK and IDCANCEL
    // commands.
    return ::IsDialogMessageA(m_hWnd, pMsg);
}

// Writing a text into an edit control makes it send a change notification at once. During this
// dialog's own UpdateData such commands are swallowed, or a handler could react to half-loaded
// fields. Commands from menus and accelerators have no control handle and always pass.
BOOL CDialog::ClsHoldBackNotify(WPARAM wParam, LPARAM lParam) {
    HWND hWndCtrl = reinterpret_cast<HWND>(lParam);
    if (hWndCtrl == nullptr || t_hWndUpdating == nullptr || t_hWndUpdating != m_hWnd) return FALSE;
    // The control itself still hears its notification; the dialog's handlers do not.
    if (CWnd *pChild = FromHandlePermanent(hWndCtrl)) {
        LRESULT lResult = 0;
        pChild->OnChildNotify(WM_COMMAND, wParam, lParam, &lResult);
    }
    return TRUE;
}

BOOL CDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (ClsHoldBackNotify(wParam, lParam)) return TRUE;
    return CWnd::OnCommand(wParam, lParam);
}

// UpdateData ---------------------------------------------------------------------------------------

BOOL CWnd::UpdateData(BOOL bSaveAndValidate) {
    // FALSE means that the exchange stopped early. Fields handled before the failing one have
    // already been moved, so the variables may be partly new.
    if (m_hWnd == nullptr) return FALSE;  // no controls to exchange with
    CDataExchange dx(this, bSaveAndValidate);
    // The previous window is put back at the end, so an exchange started for another window from
    // within DoDataExchange does not lift the outer one's hold.
    HWND hOldUpdating = t_hWndUpdating;
    t_hWndUpdating = m_hWnd;
    BOOL bOK = FALSE;
    try {
        DoDataExchange(&dx);
        // Reached when no field has thrown; each refusal leaves DoDataExchange by exception and
        // skips the fields after it.
        bOK = TRUE;
    } catch (const CUserException &) {
        // Reported already; the failing field has the focus.
    } catch (const CException &e) {
        ClsReportError(e);
    } catch (const std::bad_alloc &) {
        ClsReportError(CMemoryException());
    }
    // Restored after the catch blocks. Message boxes and focus changes caused by a failure
    // therefore still happen with the dialog's notifications held back.
    t_hWndUpdating = hOldUpdating;
    return bOK;
}

// CDataExchange ------------------------------------------------------------------------------------

CDataExchange::CDataExchange(CWnd *pDlgWnd, BOOL bSaveAndValidate)
    : m_bSaveAndValidate(bSaveAndValidate), m_pDlgWnd(pDlgWnd) {}

// Finds the control and remembers it as the one to blame if a check fails. The DDV_ functions rely
// on this, so a check belongs directly after the DDX_ call for its field.
HWND CDataExchange::PrepareCtrl(int nIDC) {
    HWND hWndCtrl = ::GetDlgItem(m_pDlgWnd->m_hWnd, nIDC);
    if (hWndCtrl == nullptr) {
        // The controls of a child template (an Explorer-style file dialog's) are
        // grandchildren of the dialog.
        CWnd *pCtrl = m_pDlgWnd->GetDescendantWindow(nIDC);
        hWndCtrl = pCtrl != nullptr ? pCtrl->m_hWnd : nullptr;
    }
    if (hWndCtrl == nullptr) {
        char szText[80];
        // The text needs at most 55 bytes even with an 11-character number, which fits the 80 of
        // the buffer.
        wsprintfA(szText, "Data exchange: the dialog has no control %d.\n", nIDC);
        ::OutputDebugStringA(szText);
        // Ends the whole exchange: UpdateData reports it and returns FALSE.
        AfxThrowNotSupportedException();
    }
    m_hWndLastControl = hWndCtrl;
    m_bEditLastControl = FALSE;
    return hWndCtrl;
}

// The flag is set after PrepareCtrl, which clears it. It lets Fail select the text and
// DDV_MaxChars send an edit limit.
HWND CDataExchange::PrepareEditCtrl(int nIDC) {
    HWND hWndCtrl = PrepareCtrl(nIDC);
    m_bEditLastControl = TRUE;
    return hWndCtrl;
}

// Does not return. It gives the focus to the field last prepared, selects its whole text if it is
// an edit field, and throws the exception that UpdateData catches without a further message.
void CDataExchange::Fail() {
    if (m_hWndLastControl != nullptr && ::IsWindow(m_hWndLastControl)) {
        ::SetFocus(m_hWndLastControl);
        if (m_bEditLastControl) ::SendMessageA(m_hWndLastControl, EM_SETSEL, 0, -1);
    }
    AfxThrowUserException();
}

// The message comes first because Fail throws. With IDS_CLS_PARSE_INT_RANGE, "1" and "100", the
// built-in text becomes "Please enter an integer between 1 and 100." Callers may count on not
// getting control back.
void AfxFailDataExchange(CDataExchange *pDX, UINT nIDPrompt, LPCSTR lpsz1, LPCSTR lpsz2) {
    CString strFormat = AfxLoadClsString(nIDPrompt);
    CString strText;
    LPCSTR rglpsz[2] = {lpsz1 != nullptr ? lpsz1 : "", lpsz2 != nullptr ? lpsz2 : ""};
    AfxFormatStrings(strText, strFormat, rglpsz, 2);
    AfxMessageBox(strText, MB_ICONEXCLAMATION, nIDPrompt);
    pDX->Fail();
}

// Text helpers -------------------------------------------------------------------------------------

static CString ClsGetText(HWND hWnd) {
    CString str;
    int nLen = ::GetWindowTextLengthA(hWnd);
    if (nLen > 0) {
        // The length asked for beforehand can be larger than the real one, so the count of
        // characters actually copied decides the string's length. The extra 1 is for the
        // terminator.
        int nGot = ::GetWindowTextA(hWnd, str.GetBuffer(nLen + 1), nLen + 1);
        str.ReleaseBuffer(nGot > 0 ? nGot : 0);
    }
    return str;
}

static BOOL ClsIsBlank(char c) { return c == ' ' || c == '\t'; }

// The text without the blanks around it.
static CString ClsTrimmed(const CString &str) {
    // For "  42 " the start moves from 0 to 2 and the end from 5 to 4, which leaves two
    // characters. A text of blanks alone gives an empty string.
    LPCSTR p = str;
    int nStart = 0, nEnd = str.GetLength();
    while (nStart < nEnd && ClsIsBlank(p[nStart])) ++nStart;
    while (nEnd > nStart && ClsIsBlank(p[nEnd - 1])) --nEnd;
    return CString(p + nStart, nEnd - nStart);
}

// A whole decimal integer within [llMin, llMax]: an optional sign and digits, nothing
// else. Values that do not fit the type are refused, not wrapped.
static BOOL ClsParseInteger(const CString &strText, long long llMin, long long llMax, long long *pValue) {
    CString str = ClsTrimmed(strText);
    LPCSTR p = str;
    BOOL bNegative = FALSE;
    if (*p == '+' || *p == '-') {
        bNegative = *p == '-';
        ++p;
    }
    // At least one digit must follow the sign directly, so an empty text, "-" and "- 5" are all
    // refused.
    if (*p < '0' || *p > '9') return FALSE;
    unsigned long long ullValue = 0;
    // Checked after each digit, the value is at most 2^40 before it is multiplied by 10, so the
    // 64-bit product cannot overflow however long the text is.
    const unsigned long long ullLimit = 1ull << 40;  // far above every type used here
    for (; *p >= '0' && *p <= '9'; ++p) {
        ullValue = ullValue * 10 + static_cast<unsigned>(*p - '0');
        if (ullValue > ullLimit) return FALSE;
    }
    if (*p != '\0') return FALSE;
    long long llValue = bNegative ? -static_cast<long long>(ullValue) : static_cast<long long>(ullValue);
    // The output is written just after this test, so a refused text leaves it unchanged. With the
    // limits 0 and 255, "300" and "-1" both end here.
    if (llValue < llMin || llValue > llMax) return FALSE;
    *pValue = llValue;
    return TRUE;
}

// A whole decimal number (the C library's form: digits, point, exponent), finite and
// within dMax in size.
static BOOL ClsParseReal(const CString &strText, double dMax, double *pValue) {
    CString str = ClsTrimmed(strText);
    LPCSTR p = str;
    if (*p == '\0') return FALSE;
    // Only the plain decimal form: no hexadecimal, infinities or NaN.
    for (LPCSTR q = p; *q != '\0'; ++q)
        if (!((*q >= '0' && *q <= '9') || *q == '.' || *q == '+' || *q == '-' || *q == 'e' || *q == 'E'))
            return FALSE;
    // strtod stops at the first character it cannot use, and the whole text must be consumed:
    // "1.5e" leaves the "e" and is refused, as is "1-2".
    char *pEnd = nullptr;
    errno = 0;
    double d = std::strtod(p, &pEnd);
    // A value too large for a double comes back as infinity and is refused. For a float field dMax
    // is FLT_MAX, so "1e39" fails here although a double can hold it.
    if (pEnd == p || *pEnd != '\0' || !std::isfinite(d) || std::fabs(d) > dMax) return FALSE;
    *pValue = d;
    return TRUE;
}

// Uses significant digits, not decimals, and drops trailing zeros. With 6 digits, 0.1f appears as
// 0.1, and 1234567 as 1.23457e+06, a form that ClsParseReal can read again.
static CString ClsFormatReal(double d, int nDigits) {
    char sz[64];
    std::snprintf(sz, sizeof(sz), "%.*g", nDigits, d);
    return CString(sz);
}

static CString ClsFormatLong(long long ll) {
    char sz[32];
    std::snprintf(sz, sizeof(sz), "%lld", ll);
    return CString(sz);
}

// Reads or writes an integer field of any width.
static void ClsTextInteger(CDataExchange *pDX, int nIDC, long long &llValue, long long llMin, long long llMax,
                           UINT nIDPrompt) {
    // Shared by the integer overloads of DDX_Text. They widen their variable to 64 bits, pass the
    // limits of its type, and narrow the result, which therefore always fits.
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        long long llRead = 0;
        if (!ClsParseInteger(ClsGetText(hWndCtrl), llMin, llMax, &llRead))
            AfxFailDataExchange(pDX, nIDPrompt);
        // Not reached after a bad text, since AfxFailDataExchange throws; the variable then keeps
        // its old value.
        llValue = llRead;
    } else {
        ::SetWindowTextA(hWndCtrl, ClsFormatLong(llValue));
    }
}

// DDX ----------------------------------------------------------------------------------------------

void DDX_Text(CDataExchange *pDX, int nIDC, CString &value) {
    // The text is taken exactly as typed, with its blanks; the numeric overloads ignore blanks at
    // both ends.
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = ClsGetText(hWndCtrl);
    else
        ::SetWindowTextA(hWndCtrl, value);
}

void DDX_Text(CDataExchange *pDX, int nIDC, int &value) {
    long long ll = value;
    ClsTextInteger(pDX, nIDC, ll, INT_MIN, INT_MAX, IDS_CLS_PARSE_INT);
    value = static_cast<int>(ll);
}

// The lower limit is 0, so "-5" is refused and not wrapped to a large number; 0 itself is
// accepted.
void DDX_Text(CDataExchange *pDX, int nIDC, UINT &value) {
    long long ll = value;
    ClsTextInteger(pDX, nIDC, ll, 0, UINT_MAX, IDS_CLS_PARSE_UINT);
    value = static_cast<UINT>(ll);
}

void DDX_Text(CDataExchange *pDX, int nIDC, long &value) {
    long long ll = value;
    ClsTextInteger(pDX, nIDC, ll, LONG_MIN, LONG_MAX, IDS_CLS_PARSE_INT);
    value = static_cast<long>(ll);
}

void DDX_Text(CDataExchange *pDX, int nIDC, DWORD &value) {
    long long ll = value;
    ClsTextInteger(pDX, nIDC, ll, 0, 0xFFFFFFFFll, IDS_CLS_PARSE_UINT);
    value = static_cast<DWORD>(ll);
}

// The type's own limits apply even without a DDV_ check: 40000 is above 32767 and is refused with
// the general integer message.
void DDX_Text(CDataExchange *pDX, int nIDC, short &value) {
    long long ll = value;
    ClsTextInteger(pDX, nIDC, ll, SHRT_MIN, SHRT_MAX, IDS_CLS_PARSE_INT);
    value = static_cast<short>(ll);
}

// A BYTE is shown as a number, not as a character: 65 appears as "65".
void DDX_Text(CDataExchange *pDX, int nIDC, BYTE &value) {
    long long ll = value;
    ClsTextInteger(pDX, nIDC, ll, 0, 255, IDS_CLS_PARSE_BYTE);
    value = static_cast<BYTE>(ll);
}

void DDX_Text(CDataExchange *pDX, int nIDC, float &value) {
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        double d = 0;
        if (!ClsParseReal(ClsGetText(hWndCtrl), FLT_MAX, &d)) AfxFailDataExchange(pDX, IDS_CLS_PARSE_REAL);
        // The conversion stays within float's range because the parser has already refused
        // anything above FLT_MAX.
        value = static_cast<float>(d);
    } else {
        ::SetWindowTextA(hWndCtrl, ClsFormatReal(value, FLT_DIG));
    }
}

void DDX_Text(CDataExchange *pDX, int nIDC, double &value) {
    HWND hWndCtrl = pDX->PrepareEditCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        double d = 0;
        if (!ClsParseReal(ClsGetText(hWndCtrl), DBL_MAX, &d)) AfxFailDataExchange(pDX, IDS_CLS_PARSE_REAL);
        value = d;
    } else {
        ::SetWindowTextA(hWndCtrl, ClsFormatReal(value, DBL_DIG));
    }
}

// The values are the button states: 0 unchecked, 1 checked, 2 indeterminate.
void DDX_Check(CDataExchange *pDX, int nIDC, int &value) {
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = static_cast<int>(::SendMessageA(hWndCtrl, BM_GETCHECK, 0, 0));
    } else {
        // Any other value, such as 5 or -1, is shown as unchecked.
        int nCheck = value >= 0 && value <= 2 ? value : 0;
        ::SendMessageA(hWndCtrl, BM_SETCHECK, static_cast<WPARAM>(nCheck), 0);
    }
}

// Asks the control itself instead of looking at its class or style, so a custom control that
// answers as a radio button counts too.
static BOOL ClsIsRadioButton(HWND hWnd) {
    return (::SendMessageA(hWnd, WM_GETDLGCODE, 0, 0) & DLGC_RADIOBUTTON) != 0;
}

// nIDC is the first button of the group, and the value is the index of the checked one, or -1 for
// none. With three buttons and a value of 1, the second is checked and the other two are cleared.
void DDX_Radio(CDataExchange *pDX, int nIDC, int &value) {
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) value = -1;
    int nIndex = 0;
    // The group runs to the next control that starts one (bounded: a loop of windows
    // must not hang the dialog).
    for (int nGuard = 0; hWndCtrl != nullptr && nGuard < 1024; ++nGuard) {
        if (ClsIsRadioButton(hWndCtrl)) {
            if (pDX->m_bSaveAndValidate) {
                // The first checked button wins; later ones do not replace the value.
                if (value == -1 && ::SendMessageA(hWndCtrl, BM_GETCHECK, 0, 0) == BST_CHECKED) value = nIndex;
            } else {
                ::SendMessageA(hWndCtrl, BM_SETCHECK, nIndex == value ? BST_CHECKED : BST_UNCHECKED, 0);
            }
            // Just radio buttons are counted, so a label or edit field standing between them does
            // not shift the index.
            ++nIndex;
        }
        hWndCtrl = ::GetWindow(hWndCtrl, GW_HWNDNEXT);
        // Tested after the step to the next control: the first button normally has WS_GROUP itself
        // and must not end its own group.
        if (hWndCtrl != nullptr && (::GetWindowLongA(hWndCtrl, GWL_STYLE) & WS_GROUP)) break;
    }
}

void DDX_LBString(CDataExchange *pDX, int nIDC, CString &value) {
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value.Empty();
        int nIndex = static_cast<int>(::SendMessageA(hWndCtrl, LB_GETCURSEL, 0, 0));
        // No selection gives an empty string, which was set above.
        if (nIndex < 0) return;
        int nLen = static_cast<int>(::SendMessageA(hWndCtrl, LB_GETTEXTLEN, nIndex, 0));
        if (nLen <= 0) return;
        int nGot = static_cast<int>(::SendMessageA(hWndCtrl, LB_GETTEXT, nIndex,
                                                   reinterpret_cast<LPARAM>(value.GetBuffer(nLen + 1))));
        value.ReleaseBuffer(nGot > 0 ? nGot : 0);
    } else {
        // An empty text selects nothing (as a prefix it would match the first entry).
        LRESULT lIndex = value.IsEmpty()
                             ? LB_ERR
                             : ::SendMessageA(hWndCtrl, LB_SELECTSTRING, static_cast<WPARAM>(-1),
                                              reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value)));
        // Clears an old selection when nothing matched, so the list does not go on showing an
        // entry that differs from the variable.
        if (lIndex == LB_ERR) ::SendMessageA(hWndCtrl, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    }
}

// Saving is the same as for DDX_LBString. Loading compares the whole entry, whereas the other
// accepts a prefix: "Red" could select an earlier "Reddish" there but not here.
void DDX_LBStringExact(CDataExchange *pDX, int nIDC, CString &value) {
    if (pDX->m_bSaveAndValidate) {
        DDX_LBString(pDX, nIDC, value);
        return;
    }
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    LRESULT lIndex = ::SendMessageA(hWndCtrl, LB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value)));
    ::SendMessageA(hWndCtrl, LB_SETCURSEL, lIndex == LB_ERR ? static_cast<WPARAM>(-1) : lIndex, 0);
}

// An index of -1 stands for no selection in both directions.
void DDX_LBIndex(CDataExchange *pDX, int nIDC, int &index) {
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessageA(hWndCtrl, LB_GETCURSEL, 0, 0));
    else
        ::SendMessageA(hWndCtrl, LB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// The low two bits of the style hold the combo box's kind; the drop-down list is the one kind
// without an edit field.
static BOOL ClsComboHasEdit(HWND hWnd) {
    return (::GetWindowLongA(hWnd, GWL_STYLE) & 0x3) != CBS_DROPDOWNLIST;
}

// Loading a combo box's text: the entry found by lFound, else the text as typed (a
// combo with an edit) or no selection (a drop-down list).
static void ClsComboLoad(HWND hWndCtrl, LRESULT lFound, const CString &value) {
    if (lFound != CB_ERR) {
        ::SendMessageA(hWndCtrl, CB_SETCURSEL, static_cast<WPARAM>(lFound), 0);
        return;
    }
    ::SendMessageA(hWndCtrl, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    // The text is set after the selection is cleared, because clearing it also empties the edit
    // field.
    if (ClsComboHasEdit(hWndCtrl)) ::SetWindowTextA(hWndCtrl, value);
}

void DDX_CBString(CDataExchange *pDX, int nIDC, CString &value) {
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = ClsGetText(hWndCtrl);
        return;
    }
    // CB_FINDSTRING matches a prefix, so "Re" would select and show "Red". An empty value is not
    // searched for, since it would match the first entry.
    LRESULT lFound = value.IsEmpty() ? CB_ERR
                                     : ::SendMessageA(hWndCtrl, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                                      reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value)));
    ClsComboLoad(hWndCtrl, lFound, value);
}

void DDX_CBStringExact(CDataExchange *pDX, int nIDC, CString &value) {
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate) {
        value = ClsGetText(hWndCtrl);
        return;
    }
    // Needs a whole entry to match, so "Re" does not select "Red" but is shown as typed where the
    // combo box has an edit field.
    LRESULT lFound = ::SendMessageA(hWndCtrl, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                    reinterpret_cast<LPARAM>(static_cast<LPCSTR>(value)));
    ClsComboLoad(hWndCtrl, lFound, value);
}

void DDX_CBIndex(CDataExchange *pDX, int nIDC, int &index) {
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        index = static_cast<int>(::SendMessageA(hWndCtrl, CB_GETCURSEL, 0, 0));
    else
        ::SendMessageA(hWndCtrl, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

// Moves just the position. The system keeps a position within the bar's range, so the range must
// be set before the value is loaded.
void DDX_Scroll(CDataExchange *pDX, int nIDC, int &value) {
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    if (pDX->m_bSaveAndValidate)
        value = ::GetScrollPos(hWndCtrl, SB_CTL);
    else
        ::SetScrollPos(hWndCtrl, SB_CTL, value, TRUE);
}

void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl) {
    HWND hWndCtrl = pDX->PrepareCtrl(nIDC);
    // The first exchange attaches the object, whatever its direction; later ones find it attached
    // and do nothing.
    if (rControl.m_hWnd != nullptr) return;
    // Another object may own the control already: that is a program error to report.
    if (!rControl.SubclassWindow(hWndCtrl)) AfxThrowNotSupportedException();
}

// DDV ----------------------------------------------------------------------------------------------

void DDV_MaxChars(CDataExchange *pDX, const CString &value, int nChars) {
    // When saving, this checks the length of the string just read; when loading, it limits how
    // much the user can type.
    if (pDX->m_bSaveAndValidate) {
        if (value.GetLength() > nChars) {
            CString strMax = ClsFormatLong(nChars);
            AfxFailDataExchange(pDX, IDS_CLS_PARSE_STRING_SIZE, strMax);
        }
        return;
    }
    // This is the control of the DDX_ call just before, so the order of the two calls in
    // DoDataExchange matters.
    HWND hWndCtrl = pDX->m_hWndLastControl;
    if (hWndCtrl == nullptr || nChars < 0) return;
    // A longer class name is cut to 15 characters, which is enough to tell it from the two names
    // compared here.
    char szClass[16] = "";
    ::GetClassNameA(hWndCtrl, szClass, sizeof(szClass));
    if (lstrcmpiA(szClass, "ComboBox") == 0)
        ::SendMessageA(hWndCtrl, CB_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
    else if (pDX->m_bEditLastControl || lstrcmpiA(szClass, "Edit") == 0)
        ::SendMessageA(hWndCtrl, EM_LIMITTEXT, static_cast<WPARAM>(nChars), 0);
}

// Compares in 64 bits so that signed and unsigned types can share it. Loading is not checked. The
// DDX_ call has already stored the value, so after a refusal the variable holds the number that
// was out of range.
static void ClsMinMaxInteger(CDataExchange *pDX, long long llValue, long long llMin, long long llMax) {
    if (!pDX->m_bSaveAndValidate || (llValue >= llMin && llValue <= llMax)) return;
    CString strMin = ClsFormatLong(llMin), strMax = ClsFormatLong(llMax);
    AfxFailDataExchange(pDX, IDS_CLS_PARSE_INT_RANGE, strMin, strMax);
}

// nDigits affects just the limits in the message, not the comparison. Both limits are themselves
// allowed values.
static void ClsMinMaxReal(CDataExchange *pDX, double dValue, double dMin, double dMax, int nDigits) {
    if (!pDX->m_bSaveAndValidate || (dValue >= dMin && dValue <= dMax)) return;
    CString strMin = ClsFormatReal(dMin, nDigits), strMax = ClsFormatReal(dMax, nDigits);
    AfxFailDataExchange(pDX, IDS_CLS_PARSE_REAL_RANGE, strMin, strMax);
}

void DDV_MinMaxInt(CDataExchange *pDX, int value, int minVal, int maxVal) {
    ClsMinMaxInteger(pDX, value, minVal, maxVal);
}
// The widening keeps large unsigned values positive: 4000000000 is compared as that number, not as
// a negative one.
void DDV_MinMaxUInt(CDataExchange *pDX, UINT value, UINT minVal, UINT maxVal) {
    ClsMinMaxInteger(pDX, value, minVal, maxVal);
}
void DDV_MinMaxLong(CDataExchange *pDX, long value, long minVal, long maxVal) {
    ClsMinMaxInteger(pDX, value, minVal, maxVal);
}
void DDV_MinMaxDWord(CDataExchange *pDX, DWORD value, DWORD minVal, DWORD maxVal) {
    ClsMinMaxInteger(pDX, value, minVal, maxVal);
}
void DDV_MinMaxShort(CDataExchange *pDX, short value, short minVal, short maxVal) {
    ClsMinMaxInteger(pDX, value, minVal, maxVal);
}
void DDV_MinMaxByte(CDataExchange *pDX, BYTE value, BYTE minVal, BYTE maxVal) {
    ClsMinMaxInteger(pDX, value, minVal, maxVal);
}
// The limits are written with float's own precision, so a limit of 0.1f reads as 0.1 in the
// message.
void DDV_MinMaxFloat(CDataExchange *pDX, float value, float minVal, float maxVal) {
    ClsMinMaxReal(pDX, value, minVal, maxVal, FLT_DIG);
}
void DDV_MinMaxDouble(CDataExchange *pDX, double value, double minVal, double maxVal) {
    ClsMinMaxReal(pDX, value, minVal, maxVal, DBL_DIG);
}
