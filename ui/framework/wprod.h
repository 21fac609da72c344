/* Product dialogs, sheets and pages: the framework bases with the product's context
 * help.
 *
 * Each marks its own window with WS_EX_CONTEXTHELP, answers a right click on a control
 * with a context menu chosen by the control's id from a table given to the
 * constructor (plus a control-help item; a control not in the table gets that item
 * alone), answers WM_HELP, the control-help item, the optional system-menu help item
 * and the Help button through the help system, driven by the help map stored in the
 * resource library under the template id, and swallows WM_COMMANDHELP.
 *
 * Help map: a resource of type HELP_ID_MAP_TYPE (0x1000) named by the template id; a
 * list of 32-bit values. First value non-zero: the whole list is the {control id, help
 * context} pairs (ended by a zero control id) and the dialog's own context is its
 * template id. First value 0: the second value is the dialog's own context and the
 * pairs start at the third.
 *
 * WProdSheet can take its caption, size and extra controls from a frame template; a
 * control whose text is "NorvaPage" marks where the tab row and the pages go.
 */
#ifndef NORVA_WPROD_H
#define NORVA_WPROD_H

#include <windows.h>

#include "ui/framework/wdialog.h"
#include "ui/framework/wsheet.h"

/* The control-help item of the context menus and the system-menu help item. */
#define ID_W_CONTROL_HELP 53461
#define ID_W_SYSMENU_HELP 53460
/* Their texts are IDS_W_CONTROL_HELP and IDS_W_SYSMENU_HELP of resource.h. */
/* The placeholder text of a frame template's page area. */
#define W_PAGE_PLACEHOLDER "NorvaPage"

/* {control id, submenu index}; a control id of 0 ends the table. */
struct ContextMenuMap {
    int nCtrlID;
    int nSubMenu;
};

/* The child of pParent whose window rectangle holds the screen point, nearest to it
 * from its left edge (the later one in Z order on a tie); null when none. */
CWnd *WChildFromPoint(CWnd *pParent, int x, int y);
/* The help map of a template id in the framework's resource module, or null. */
const DWORD *WFindHelpMap(UINT nIDTemplate);

/* Calls the help system through the shared services' seam (HelpSetWinHelpHook), so
 * that tests record the calls instead of opening help windows. */
BOOL WCallHelp(HWND hWnd, LPCSTR lpszHelpFile, UINT nCommand, ULONG_PTR dwData);

/* The message handlers the three classes share, between each class and its framework
 * base; Self is the class, whose hit window and help key they use. A page has no
 * system menu: it maps neither OnSysCommand nor OnSysMenuHelp. */
template <class Base, class Self>
class WProdHelp : public Base {
public:
    using Base::Base;

    LRESULT OnContextMenuMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnHelpMsg(WPARAM wParam, LPARAM lParam);
    LRESULT OnCommandHelp(WPARAM wParam, LPARAM lParam);
    void OnControlHelp();
    void OnSysMenuHelp();
    void OnSysCommand(UINT nID, LPARAM lParam);

private:
    Self *Me() { return static_cast<Self *>(this); }
};

class WProdDialog;
class WProdSheet;
class WProdPage;

class WProdDialog : public WProdHelp<WDialog, WProdDialog> {
    DECLARE_DYNAMIC(WProdDialog)
public:
    WProdDialog(UINT nIDTemplate, UINT nIDContextMenu = 0, const ContextMenuMap *pContextMap = nullptr,
                BOOL bSysMenuHelp = FALSE, CWnd *pParentWnd = nullptr);
    ~WProdDialog() override;

    /* The context-help request (WM_CONTEXTMENU); always answers 1. */
    virtual LRESULT OnContextHelpMenu(HWND hWndRequest, LPARAM lPoint);
    /* Called with the context menu just before it is shown; the default does nothing. */
    virtual int OnCustomizeHelpMenu(int x, int y, int nCtrlID, CMenu *pSubMenu);
    void DoDataExchange(CDataExchange *pDX) override;

    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnHelpButton();

    UINT m_nIDContextMenu;
    const ContextMenuMap *m_pContextMap;  // not owned
    int m_nHitCtrlID = 0;
    HWND m_hWndHit = nullptr;  // the dialog's own window until a request came
    BOOL m_bSysMenuHelp;

protected:
    DECLARE_MESSAGE_MAP()
};

class WProdSheet : public WProdHelp<WPropertySheet, WProdSheet> {
    DECLARE_DYNAMIC(WProdSheet)
public:
    WProdSheet(LPCSTR pszCaption, UINT nIDContextMenu = 0, const ContextMenuMap *pContextMap = nullptr,
               BOOL bSysMenuHelp = FALSE, UINT nIDFrameTemplate = 0, CWnd *pParentWnd = nullptr,
               UINT iSelectPage = 0);
    WProdSheet(UINT nIDCaption, UINT nIDContextMenu = 0, const ContextMenuMap *pContextMap = nullptr,
               BOOL bSysMenuHelp = FALSE, UINT nIDFrameTemplate = 0, CWnd *pParentWnd = nullptr,
               UINT iSelectPage = 0);
    ~WProdSheet() override;

    virtual LRESULT OnContextHelpMenu(HWND hWndRequest, LPARAM lPoint);
    virtual int OnCustomizeHelpMenu(int x, int y, int nCtrlID, CMenu *pSubMenu);
    void DoDataExchange(CDataExchange *pDX) override;
    /* Copies the frame template onto the sheet; returns 0. */
    int CloneTemplate(UINT nIDFrameTemplate);

    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    void OnHelp() override;

    UINT m_nHelpKey = 0;  // the frame template's id once it has been copied
    UINT m_nIDContextMenu;
    const ContextMenuMap *m_pContextMap;
    int m_nHitCtrlID = 0;
    HWND m_hWndHit = nullptr;
    BOOL m_bSysMenuHelp;
    UINT m_nIDFrameTemplate;

protected:
    DECLARE_MESSAGE_MAP()

private:
    // What both constructors store.
    void KeepSettings(UINT nIDContextMenu, const ContextMenuMap *pContextMap, BOOL bSysMenuHelp,
                      UINT nIDFrameTemplate);
};

class WProdPage : public WProdHelp<WPropertyPage, WProdPage> {
    DECLARE_DYNAMIC(WProdPage)
public:
    WProdPage(UINT nIDTemplate, UINT nIDContextMenu = 0, const ContextMenuMap *pContextMap = nullptr,
              BOOL bHelp = FALSE, UINT nIDCaption = 0);
    ~WProdPage() override;

    virtual LRESULT OnContextHelpMenu(HWND hWndRequest, LPARAM lPoint);
    virtual int OnCustomizeHelpMenu(int x, int y, int nCtrlID, CMenu *pSubMenu);
    /* Does nothing; for derived pages. */
    virtual void OnPageNotify(DWORD dw1, DWORD dw2, DWORD dw3);

    UINT m_nIDTemplate;
    UINT m_nIDContextMenu;
    const ContextMenuMap *m_pContextMap;
    int m_nHitCtrlID = 0;
    HWND m_hWndHit = nullptr;
    BOOL m_bHelp;

protected:
    DECLARE_MESSAGE_MAP()
};

#endif
