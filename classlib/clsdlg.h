/* Dialogs and dialog data exchange.
 *
 * CDialog runs a dialog template as a window object:
 * - modal (DoModal): the system's dialog box loop, with this object tied to the
 *   dialog by the window-creation hook before its first message (PreModal), and the
 *   owner's top-level window disabled for the run (PostModal enables it again). The
 *   loop offers its messages to PreTranslateMessage through the application's message
 *   filter (AfxWinInit installs it).
 * - modeless (Create, CreateIndirect): CreateDialog with the same hook; the program's
 *   message loop gives the dialog its keyboard interface (PreTranslateMessage).
 * A template comes from the class library's resource module by name or id, or from
 * memory (InitModalIndirect, CreateIndirect; controls then belong to the program's
 * own module). Both runs use the class library's dialog procedure, AfxDlgProc, which
 * passes WM_INITDIALOG to OnInitDialog and WM_SETFONT to OnSetFont; every other
 * message reaches the object through its window procedure and message map.
 *
 * OnInitDialog first adds the list entries that the template's dialog-init resource
 * (type CLS_RT_DLGINIT, same name as the template) gives its list and combo boxes,
 * then fills the controls from the members (UpdateData(FALSE)). OnOK takes the
 * controls back (UpdateData(TRUE)) and ends the dialog with IDOK only when every
 * field passed; OnCancel ends it with IDCANCEL and takes nothing.
 *
 * Data exchange: DoDataExchange lists one DDX_ call per field, each followed by the
 * DDV_ checks of that field. Saving (controls to members) stops at the first field
 * that fails: its message goes through AfxMessageBox (the message-box seam), the
 * focus goes to its control (an edit gets its text selected), and UpdateData answers
 * FALSE. Members of fields before the failing one have already been written; a text
 * that is not a number of the member's type leaves the member as it was, while a
 * number that a DDV_ check refuses has been stored (the check looks at the member).
 * While UpdateData runs, the change notifications of the controls it fills do not
 * reach the dialog's handlers.
 *
 * Dialog-init resource (CLS_RT_DLGINIT): records of {WORD control id, WORD message,
 * DWORD length, length bytes of zero-terminated text}, ended by a WORD 0. The message
 * is 0x0403 or CB_ADDSTRING for a combo box entry, 0x0401 or LB_ADDSTRING for a list
 * box entry; other records are skipped. */
#ifndef NORVA_CLSDLG_H
#define NORVA_CLSDLG_H

#include <windows.h>

#include "classlib/core/clscore.h"
#include "classlib/clscmd.h"
#include "classlib/clswnd.h"
#include "resources/resource.h" /* the class library's texts, IDS_CLS_... */

class CFont;

/* The resource type of the dialog-init data. */
#define CLS_RT_DLGINIT MAKEINTRESOURCEA(240)

/* A failed data exchange: the message has been shown already. */
class CUserException : public CException {
    DECLARE_DYNAMIC(CUserException)
public:
    CUserException() = default;
};
[[noreturn]] void AfxThrowUserException();

/* The class library's dialog procedure (see the top of this file). */
INT_PTR CALLBACK AfxDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

class CDialog : public CWnd {
    DECLARE_DYNAMIC(CDialog)
public:
    CDialog();
    /* The template's name is copied; an integer id (MAKEINTRESOURCE) is kept as such
     * and also becomes the help id. */
    explicit CDialog(LPCSTR lpszTemplateName, CWnd *pParentWnd = nullptr);
    explicit CDialog(UINT nIDTemplate, CWnd *pParentWnd = nullptr);
    ~CDialog() override;

    // Modeless ------------------------------------------------------------------------
    /* Creates the dialog from the resource module; no parent means the application's
     * main window. FALSE when the template is missing or no window was created (the
     * object's PostNcDestroy has then run when the window never existed). */
    virtual BOOL Create(LPCSTR lpszTemplateName, CWnd *pParentWnd = nullptr);
    BOOL Create(UINT nIDTemplate, CWnd *pParentWnd = nullptr) {
        return Create(MAKEINTRESOURCEA(nIDTemplate), pParentWnd);
    }
    /* hInst null: the program's own module. */
    BOOL CreateIndirect(LPCDLGTEMPLATEA lpDialogTemplate, CWnd *pParentWnd = nullptr,
                        HINSTANCE hInst = nullptr);
    BOOL CreateIndirect(HGLOBAL hDialogTemplate, CWnd *pParentWnd = nullptr);

    // Modal ---------------------------------------------------------------------------
    /* A modal run from a template in memory; the template must outlive DoModal. */
    BOOL InitModalIndirect(LPCDLGTEMPLATEA lpDialogTemplate, CWnd *pParentWnd = nullptr);
    BOOL InitModalIndirect(HGLOBAL hDialogTemplate, CWnd *pParentWnd = nullptr);
    /* The code the dialog ended with; -1 when the template is missing or the dialog
     * could not be created, IDABORT when an exception escaped OnInitDialog. */
    virtual int DoModal();
    /* Ends a modal run with nResult (re-enabling the owner first, so that it becomes
     * the active window again). */
    void EndDialog(int nResult);

    // Operations ------------------------------------------------------------------------
    void NextDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 0, 0); }
    void PrevDlgCtrl() const { ::SendMessageA(m_hWnd, WM_NEXTDLGCTL, 1, 0); }
    void GotoDlgCtrl(CWnd *pWndCtrl);
    void SetDefID(UINT nID) { ::SendMessageA(m_hWnd, DM_SETDEFID, nID, 0); }
    DWORD GetDefID() const { return static_cast<DWORD>(::SendMessageA(m_hWnd, DM_GETDEFID, 0, 0)); }
    void MapDialogRect(LPRECT lpRect) const { ::MapDialogRect(m_hWnd, lpRect); }
    void SetHelpID(UINT nIDR) { m_nIDHelp = nIDR; }
    /* TRUE while DoModal runs the dialog. */
    BOOL ClsIsModal() const { return m_bClsModal; }
    /* Adds the dialog-init entries of the template (see the top of this file) from
     * hInst (null: the resource module); FALSE when the data is malformed. A template
     * without such data succeeds. */
    BOOL ExecuteDlgInit(LPCSTR lpszResourceName, HINSTANCE hInst = nullptr);

    // Overridables ------------------------------------------------------------------------
    /* Default: the dialog-init entries, then UpdateData(FALSE); TRUE lets the system
     * set the focus to the first control. */
    virtual BOOL OnInitDialog();
    /* The font the template names, before the controls exist; default nothing. */
    virtual void OnSetFont(CFont *pFont);
    virtual void OnOK();
    virtual void OnCancel();

    /* The dialog's keyboard interface (IsDialogMessage). A dialog that is a control
     * parent inside another window leaves that to its parent. */
    BOOL PreTranslateMessage(MSG *pMsg) override;

    // Members the framework's dialog classes use --------------------------------------------
    LPCSTR m_lpszTemplateName = nullptr;           // name or MAKEINTRESOURCE id; null: in memory
    HGLOBAL m_hDialogTemplate = nullptr;           // in memory, by handle
    LPCDLGTEMPLATEA m_lpDialogTemplate = nullptr;  // in memory, by pointer
    CWnd *m_pParentWnd = nullptr;
    UINT m_nIDHelp = 0;
    HWND m_hWndTop = nullptr;  // the top-level window disabled by PreModal

protected:
    /* The owner for a modal run; disables the owner's top-level window and sets the
     * creation hook for this object. */
    HWND PreModal();
    /* Removes the hook, unties the window and enables the top-level window again. */
    void PostModal();
    /* Records a template name (copied unless an integer id) and its help id. */
    void SetTemplateName(LPCSTR lpszTemplateName);

    /* Control notifications are held back while UpdateData fills the controls. */
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    /* TRUE when the command is a control's notification that arrives while this
     * window's UpdateData runs: the control's own reflection has seen it, the
     * dialog's handlers must not. */
    BOOL ClsHoldBackNotify(WPARAM wParam, LPARAM lParam);

    DECLARE_MESSAGE_MAP()

private:
    CString m_strTemplateName;  // the copy when the name is a string
    BOOL m_bClsModal = FALSE;
};

/* The state of one UpdateData: which way the data go and which control the last
 * DDX_ call prepared (the one that gets the focus when a check fails). */
class CDataExchange {
public:
    CDataExchange(CWnd *pDlgWnd, BOOL bSaveAndValidate);

    BOOL m_bSaveAndValidate;  // TRUE: controls to members
    CWnd *m_pDlgWnd;
    HWND m_hWndLastControl = nullptr;
    BOOL m_bEditLastControl = FALSE;

    /* The control of the id (a direct child, else any descendant); raises
     * CNotSupportedException when the dialog has no such control. */
    HWND PrepareCtrl(int nIDC);
    HWND PrepareEditCtrl(int nIDC);
    /* Gives the focus to the last prepared control and ends the exchange
     * (CUserException); the message has been shown by the caller. */
    [[noreturn]] void Fail();
};

/* Shows a data-exchange message (string nIDPrompt of the class library, with %1 and %2
 * replaced) through AfxMessageBox, then fails the exchange. */
[[noreturn]] void AfxFailDataExchange(CDataExchange *pDX, UINT nIDPrompt, LPCSTR lpsz1 = nullptr,
                                      LPCSTR lpsz2 = nullptr);
/* A text of the class library (IDS_CLS_...): from the resource module, else from the
 * shared services' resource library, else the built-in English text. */
CString AfxLoadClsString(UINT nID);

// Data exchange routines -----------------------------------------------------------------------
// Text of an edit (or any window): numbers are decimal, with optional blanks around
// them; a text that is not a number of the type, or does not fit it, fails with the
// type's message. Reals are written with 6 (float) or 15 (double) significant digits.
void DDX_Text(CDataExchange *pDX, int nIDC, CString &value);
void DDX_Text(CDataExchange *pDX, int nIDC, int &value);
void DDX_Text(CDataExchange *pDX, int nIDC, UINT &value);
void DDX_Text(CDataExchange *pDX, int nIDC, long &value);
void DDX_Text(CDataExchange *pDX, int nIDC, DWORD &value);
void DDX_Text(CDataExchange *pDX, int nIDC, short &value);
void DDX_Text(CDataExchange *pDX, int nIDC, BYTE &value);
void DDX_Text(CDataExchange *pDX, int nIDC, float &value);
void DDX_Text(CDataExchange *pDX, int nIDC, double &value);
// Check box state: 0, 1 or 2 (indeterminate).
void DDX_Check(CDataExchange *pDX, int nIDC, int &value);
// The index of the checked radio button of the group that starts at nIDC (the radio
// buttons up to the next control with WS_GROUP); -1 when none is checked.
void DDX_Radio(CDataExchange *pDX, int nIDC, int &value);
// List box: the selected entry's text (loading selects the first entry that begins with
// the text, or none); the exact form selects only an entry equal to the text; the index
// form works with the selection's index (-1 none).
void DDX_LBString(CDataExchange *pDX, int nIDC, CString &value);
void DDX_LBStringExact(CDataExchange *pDX, int nIDC, CString &value);
void DDX_LBIndex(CDataExchange *pDX, int nIDC, int &index);
// Combo box: its text (loading selects the first entry that begins with the text, else
// a combo with an edit takes the text as typed); the exact form matches whole entries;
// the index form works with the selection's index.
void DDX_CBString(CDataExchange *pDX, int nIDC, CString &value);
void DDX_CBStringExact(CDataExchange *pDX, int nIDC, CString &value);
void DDX_CBIndex(CDataExchange *pDX, int nIDC, int &index);
// Scroll bar control position.
void DDX_Scroll(CDataExchange *pDX, int nIDC, int &value);
// Ties a control object to the control (once: an object that has its window already is
// left alone).
void DDX_Control(CDataExchange *pDX, int nIDC, CWnd &rControl);

// Checks, called right after the DDX_ of the same field; they act only when saving,
// except DDV_MaxChars, which also limits the control's text when loading.
void DDV_MaxChars(CDataExchange *pDX, const CString &value, int nChars);
void DDV_MinMaxInt(CDataExchange *pDX, int value, int minVal, int maxVal);
void DDV_MinMaxUInt(CDataExchange *pDX, UINT value, UINT minVal, UINT maxVal);
void DDV_MinMaxLong(CDataExchange *pDX, long value, long minVal, long maxVal);
void DDV_MinMaxDWord(CDataExchange *pDX, DWORD value, DWORD minVal, DWORD maxVal);
void DDV_MinMaxShort(CDataExchange *pDX, short value, short minVal, short maxVal);
void DDV_MinMaxByte(CDataExchange *pDX, BYTE value, BYTE minVal, BYTE maxVal);
void DDV_MinMaxFloat(CDataExchange *pDX, float value, float minVal, float maxVal);
void DDV_MinMaxDouble(CDataExchange *pDX, double value, double minVal, double maxVal);

#endif
