/* The system's common dialogs as dialog objects: file open and save, colour, font,
 * find and replace.
 *
 * Each class fills the system's structure (m_ofn, m_cc, m_cf, m_fr; public, so a
 * caller can change anything before the run) and puts the class library's hook,
 * AfxCommDlgProc, in it. The hook ties the object to the dialog at its first
 * WM_INITDIALOG, so that the dialog's messages reach the object's message map and
 * OnInitDialog runs (the base fills the controls of a caller's template from the
 * members, UpdateData(FALSE)). A caller that replaces the hook with its own passes the
 * messages on to AfxCommDlgProc to keep that behaviour.
 *
 * OK and Cancel are the system dialog's own: OnOK and OnCancel pass the command on to
 * it. The dialog's acceptance (a file dialog's file name, a colour dialog's OK) asks
 * the object first; see each class.
 *
 * Explorer-style file dialogs (OFN_EXPLORER): the object is tied to the dialog itself;
 * the hook serves the child window made from the caller's template (or an empty one),
 * GetTemplateWnd. The hook passes that window's commands, notifications (among them
 * the CDN_ ones, which OnNotify turns into the virtual calls below), scroll and
 * owner-draw messages to the object, and data exchange finds the template's controls
 * there. */
#ifndef NORVA_CLSCOMMDLG_H
#define NORVA_CLSCOMMDLG_H

#include <windows.h>
#include <commdlg.h>

#include "classlib/core/clscore.h"
#include "classlib/clswnd.h"
#include "classlib/clsdlg.h"

class CDC;

/* The class library's hook of every common dialog (see the top of this file). */
UINT_PTR CALLBACK AfxCommDlgProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

class CCommonDialog : public CDialog {
    DECLARE_DYNAMIC(CCommonDialog)
public:
    explicit CCommonDialog(CWnd *pParentWnd = nullptr);

    /* The system dialog's own OK and Cancel. */
    void OnOK() override;
    void OnCancel() override;

    /* The window the hook serves: the dialog, or an Explorer-style file dialog's
     * child template window. Null while no dialog runs. */
    HWND GetTemplateWnd() const { return m_hWndHook; }

protected:
    /* The next common dialog this thread opens is tied to this object. */
    void ClsBeginRun();
    void ClsEndRun();
    /* Runs the system's dialog pfnRun on its structure (the owner filled in when unset)
     * tied to this object: IDOK or IDCANCEL as it answers, -1 while this one runs. */
    template <class TStruct>
    int ClsRunModal(BOOL(WINAPI *pfnRun)(TStruct *), TStruct &st);
    /* Messages of the hook other than WM_INITDIALOG; hWnd is the hook's window. The
     * result is the hook's answer. */
    virtual UINT_PTR ClsHookMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);
    /* Whether the hook's window is a child template of the dialog rather than the
     * dialog itself. */
    virtual BOOL ClsHookIsChild(HWND hWnd) const;
    /* Passes a message of the child template window to this object's message map;
     * TRUE with *pResult when handled. */
    BOOL ClsForwardFromTemplate(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR *pResult);

    HWND m_hWndHook = nullptr;

    friend UINT_PTR CALLBACK AfxCommDlgProc(HWND, UINT, WPARAM, LPARAM);
};

class CFileDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFileDialog)
public:
    /* lpszFilter: pairs of description and pattern separated by '|' (ending with
     * "||"), or already separated by zeros. The flags gain OFN_ENABLEHOOK. */
    explicit CFileDialog(BOOL bOpenFileDialog, LPCSTR lpszDefExt = nullptr, LPCSTR lpszFileName = nullptr,
                         DWORD dwFlags = OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT, LPCSTR lpszFilter = nullptr,
                         CWnd *pParentWnd = nullptr);

    OPENFILENAMEA m_ofn;

    /* IDOK when a file was chosen, else IDCANCEL (also when the dialog could not be
     * shown: CommDlgExtendedError tells why). */
    int DoModal() override;

    /* The chosen file (while an Explorer-style dialog runs: its current selection). */
    CString GetPathName() const;
    CString GetFileName() const;   // without the folder
    CString GetFileExt() const;    // after the last point of the name, without it
    CString GetFileTitle() const;  // the name without its extension
    BOOL GetReadOnlyPref() const { return (m_ofn.Flags & OFN_READONLY) != 0; }
    /* Explorer style, while the dialog runs: the folder shown. */
    CString GetFolderPath() const;
    /* The chosen files one by one (OFN_ALLOWMULTISELECT), in either style's form. */
    POSITION GetStartPosition() const;
    CString GetNextPathName(POSITION &pos) const;
    /* Explorer style, while the dialog runs: a control of the system's dialog. */
    void SetControlText(int nID, LPCSTR lpsz);
    void HideControl(int nID);

protected:
    /* TRUE keeps the dialog open. The default accepts, after the controls of the
     * caller's template passed their data exchange. */
    virtual BOOL OnFileNameOK();
    /* OFN_SHAREWARN, OFN_SHARENOWARN or OFN_SHAREFALLTHROUGH. */
    virtual UINT OnShareViolation(LPCSTR lpszPathName);
    /* Old style: a list box selection changed. */
    virtual void OnLBSelChangedNotify(UINT nIDBox, UINT iCurSel, UINT nCode);
    /* Explorer style. */
    virtual void OnInitDone();
    virtual void OnFileNameChange();
    virtual void OnFolderChange();
    virtual void OnTypeChange();

    /* The CDN_ notifications go to the message map first, then to the virtuals. */
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
    UINT_PTR ClsHookMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override;
    BOOL ClsHookIsChild(HWND hWnd) const override;

    BOOL m_bOpenFileDialog;
    char m_szFileName[MAX_PATH] = "";
    char m_szFileTitle[64] = "";
    CString m_strFilter;  // zero-separated
    CString m_strDefExt;

private:
    /* The acceptance: data exchange, then OnFileNameOK. TRUE keeps the dialog open. */
    BOOL ClsFileOK();
};

class CColorDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CColorDialog)
public:
    /* The flags gain CC_ENABLEHOOK, and CC_RGBINIT when a colour is given. */
    explicit CColorDialog(COLORREF clrInit = 0, DWORD dwFlags = 0, CWnd *pParentWnd = nullptr);

    CHOOSECOLORA m_cc;
    /* The custom colours, shared by every colour dialog of the program. */
    static COLORREF clrSavedCustom[16];

    int DoModal() override;
    COLORREF GetColor() const { return m_cc.rgbResult; }
    /* While the dialog runs: makes clr the chosen colour. */
    void SetCurrentColor(COLORREF clr);

protected:
    /* The system's colour-accepted message; TRUE keeps the dialog open. */
    virtual BOOL OnColorOK();
    UINT_PTR ClsHookMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) override;
};

class CFontDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFontDialog)
public:
    /* lplfInitial (copied) starts the dialog on that font (CF_INITTOLOGFONTSTRUCT);
     * pdcPrinter lists that printer's fonts. The flags gain CF_ENABLEHOOK. */
    explicit CFontDialog(const LOGFONTA *lplfInitial = nullptr, DWORD dwFlags = CF_EFFECTS | CF_SCREENFONTS,
                         CDC *pdcPrinter = nullptr, CWnd *pParentWnd = nullptr);

    CHOOSEFONTA m_cf;
    LOGFONTA m_lf;  // the chosen font

    int DoModal() override;
    /* While the dialog runs, the font it shows; otherwise the chosen one. */
    void GetCurrentFont(LPLOGFONTA lplf);
    CString GetFaceName() const { return CString(m_lf.lfFaceName); }
    CString GetStyleName() const { return CString(m_szStyleName); }
    int GetSize() const { return m_cf.iPointSize; }  // tenths of a point
    COLORREF GetColor() const { return m_cf.rgbColors; }
    int GetWeight() const { return m_lf.lfWeight; }
    BOOL IsStrikeOut() const { return m_lf.lfStrikeOut != 0; }
    BOOL IsUnderline() const { return m_lf.lfUnderline != 0; }
    BOOL IsBold() const { return m_lf.lfWeight >= FW_SEMIBOLD; }
    BOOL IsItalic() const { return m_lf.lfItalic != 0; }

protected:
    char m_szStyleName[64] = "";
};

/* The modeless find (or find and replace) dialog. Its owner receives the registered
 * message "commdlg_FindReplace" (FINDMSGSTRING) for every request, with lParam the
 * dialog's m_fr; GetNotifier finds the object from it. The object must be made with
 * new: it deletes itself after its window is gone (after the owner's last message,
 * which IsTerminating tells). */
class CFindReplaceDialog : public CCommonDialog {
    DECLARE_DYNAMIC(CFindReplaceDialog)
public:
    CFindReplaceDialog();
    ~CFindReplaceDialog() override;

    /* No parent: the application's main window owns the dialog. Texts longer than the
     * dialog's buffers (127 characters) are cut. FALSE when no dialog was made (the
     * object then stays the caller's to delete). */
    BOOL Create(BOOL bFindDialogOnly, LPCSTR lpszFindWhat, LPCSTR lpszReplaceWith = nullptr,
                DWORD dwFlags = FR_DOWN, CWnd *pParentWnd = nullptr);

    FINDREPLACEA m_fr;

    /* The dialog whose request a FINDMSGSTRING message carries, or null. */
    static CFindReplaceDialog *GetNotifier(LPARAM lParam);

    CString GetFindString() const { return CString(m_fr.lpstrFindWhat); }
    CString GetReplaceString() const { return CString(m_fr.lpstrReplaceWith); }
    BOOL SearchDown() const { return (m_fr.Flags & FR_DOWN) != 0; }
    BOOL FindNext() const { return (m_fr.Flags & FR_FINDNEXT) != 0; }
    BOOL MatchCase() const { return (m_fr.Flags & FR_MATCHCASE) != 0; }
    BOOL MatchWholeWord() const { return (m_fr.Flags & FR_WHOLEWORD) != 0; }
    BOOL ReplaceCurrent() const { return (m_fr.Flags & FR_REPLACE) != 0; }
    BOOL ReplaceAll() const { return (m_fr.Flags & FR_REPLACEALL) != 0; }
    BOOL IsTerminating() const { return (m_fr.Flags & FR_DIALOGTERM) != 0; }

protected:
    void PostNcDestroy() override;

    char m_szFindWhat[128] = "";
    char m_szReplaceWith[128] = "";
};

#endif
