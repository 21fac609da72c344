/* The dialog base of the framework.
 *
 * WDialog differs from the class library's CDialog in that
 * - the module holding its template is chosen by GetTemplateInstance (null: the class
 *   library's resource module, that is the resource library, for a template by name
 *   or id, and the program's own module for a template in memory);
 * - modal and modeless runs go through WDialogProc;
 * - it can read the caption out of its template (LoadCaption);
 * - it owns a tooltip control to which it relays the mouse messages of its controls.
 */
#ifndef NORVA_WDIALOG_H
#define NORVA_WDIALOG_H

#include <windows.h>

#include "classlib/classlib.h"
#include "resources/resource.h" /* IDS_W_UNTITLED_DIALOG: the caption of a template without one */

/* The dialog procedure of every Windows dialog call of WDialog. */
INT_PTR CALLBACK WDialogProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

class WDialog : public CDialog {
    DECLARE_DYNAMIC(WDialog)
public:
    WDialog();
    WDialog(UINT nIDTemplate, CWnd *pParentWnd = nullptr);
    ~WDialog() override;

    /* Modeless from the template with the low 16 bits of nIDTemplate. */
    BOOL Create(UINT nIDTemplate, CWnd *pParentWnd = nullptr, LPARAM lInitParam = 0);
    /* Modeless; lInitParam reaches WM_INITDIALOG. No parent: the application's main
     * window. FALSE when no window was made (PostNcDestroy has then run). */
    BOOL CreateByName(LPCSTR lpszTemplateName, CWnd *pParentWnd = nullptr, LPARAM lInitParam = 0);
    /* The class library's modeless creation, the framework's way (CreateByName). */
    BOOL Create(LPCSTR lpszTemplateName, CWnd *pParentWnd = nullptr) override;
    /* The result of the system's dialog box call: -1 when the template is missing or the
     * dialog cannot be made, IDABORT when OnInitDialog or OnSetFont threw. */
    int DoModal() override;

    /* The module of the template; null: the resource library. */
    virtual HINSTANCE GetTemplateInstance();
    /* Reads the template's caption into m_strCaption; an empty caption becomes
     * string IDS_W_UNTITLED_DIALOG of the framework's resource module. */
    void LoadCaption();

    BOOL OnInitDialog() override;
    BOOL PreTranslateMessage(MSG *pMsg) override;
    void DoDataExchange(CDataExchange *pDX) override;
    void OnDestroy();

    CString m_strCaption;
    UINT m_nIDTemplate = 0;
    CToolTipCtrl *m_pToolTip = nullptr;  // owned; made by the first OnInitDialog
    CStringArray m_strings;              // filled by derived classes

    /* TRUE while this object's DoModal runs the dialog. */
    BOOL IsModalRun() const { return m_bModalRun; }

protected:
    /* The module a template by name comes from: GetTemplateInstance, else the
     * resource module. */
    HINSTANCE TemplateModuleByName();

    DECLARE_MESSAGE_MAP()
    DECLARE_DISPATCH_MAP()

private:
    BOOL m_bModalRun = FALSE;
};

#endif
