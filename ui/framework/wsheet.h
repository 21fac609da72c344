/* The framework's bases of property sheets and pages.
 *
 * WPropertyPage adds to the class library's page:
 * - the page window is made on the first activation from the module that
 *   GetTemplateInstance names (null: the resource library);
 * - an optional message hook (m_pfnHook) that sees every message first; its answer
 *   to WM_PAGE_TEMPLATE_MODULE names the module of the page's template;
 * - help on its template id: IDHELP, WM_HELP and WM_CONTEXTMENU.
 *
 * WPropertySheet adds a button mask (OK 1, Cancel 2, Help 4, Apply 8) that is read when
 * the sheet window is made, with the buttons present on a modeless sheet too; Apply
 * and OK that first ask the active page to let go and then send the command to every
 * page that has a window; SendToPages, which combines the pages' answers for a few
 * messages; and FindPage by exact run-time class.
 */
#ifndef NORVA_WSHEET_H
#define NORVA_WSHEET_H

#include <windows.h>

#include "classlib/classlib.h"

/* Asks a page hook for the module of the page's template: wParam 0, lParam points to a
 * 32-bit value (0 on entry) that receives the module handle. */
#define WM_PAGE_TEMPLATE_MODULE 0x5400
/* Messages in this range sent to every page have the pages' answers combined. */
#define WM_W_PRIVATE_FIRST 0x5000
#define WM_W_PRIVATE_LAST 0x5FFF

/* Button mask bits of WPropertySheet. */
#define WPS_BUTTON_OK 0x1
#define WPS_BUTTON_CANCEL 0x2
#define WPS_BUTTON_HELP 0x4
#define WPS_BUTTON_APPLY 0x8

typedef LRESULT(CALLBACK *WPageHookProc)(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam);

class WPropertyPage : public CPropertyPage {
    DECLARE_DYNAMIC(WPropertyPage)
public:
    WPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    ~WPropertyPage() override;

    /* The page's changed flag (SetModified). */
    BOOL IsModified() const { return m_bChanged; }
    /* The module of the template: what the hook names, else null (the resource
     * library). */
    virtual HINSTANCE GetTemplateInstance();
    /* Makes the page window modeless; no parent: the application's main window. */
    BOOL CreatePage(LPCSTR lpszTemplateName, CWnd *pParentWnd);
    /* Makes the window on the first activation; FALSE when it cannot be made. */
    BOOL OnSetActive() override;
    /* The page's template as a modal dialog; the dialog box call's result. */
    int DoModal() override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void DoDataExchange(CDataExchange *pDX) override;

    WPageHookProc m_pfnHook = nullptr;  // set by a client; sees every message first

    void OnHelpCommand();
    LRESULT OnHelpMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnContextMenuMsg(WPARAM wParam, LPARAM lParam);

protected:
    /* The template id (the page's help key), 0 for a template by string name. */
    UINT TemplateId() const;
    /* The module for a template by name or id: GetTemplateInstance, else the resource
     * module. */
    HINSTANCE TemplateModuleByName();

    DECLARE_MESSAGE_MAP()
};

class WPropertySheet : public CPropertySheet {
    DECLARE_DYNAMIC(WPropertySheet)
public:
    WPropertySheet(UINT nIDCaption, CWnd *pParentWnd = nullptr, UINT iSelectPage = 0);
    WPropertySheet(LPCSTR pszCaption, CWnd *pParentWnd = nullptr, UINT iSelectPage = 0);
    ~WPropertySheet() override;

    void SetButtonMask(DWORD dwMask) { m_dwButtonMask = dwMask; }
    DWORD GetButtonMask() const { return m_dwButtonMask; }

    /* Sends the message to every page that has a window. For WM_DESTROY, WM_MOVE,
     * WM_SIZE, WM_CLOSE, WM_COMMAND and 0x5000..0x5FFF the result is the bitwise AND of
     * the answers (1 when no page answered); for any other message 0. */
    LRESULT SendToPages(UINT message, WPARAM wParam, LPARAM lParam);
    /* The first page whose run-time class is exactly pClass. FALSE when none is:
     * *ppPage then holds the last page looked at (untouched for an empty sheet). */
    BOOL FindPage(const CRuntimeClass *pClass, CPropertyPage **ppPage) const;

    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnOK() override;
    void OnApplyNow() override;

protected:
    DWORD m_dwButtonMask = WPS_BUTTON_OK | WPS_BUTTON_CANCEL | WPS_BUTTON_HELP | WPS_BUTTON_APPLY;

    DECLARE_MESSAGE_MAP()
    DECLARE_DISPATCH_MAP()
};

#endif
