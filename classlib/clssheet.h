/* Property sheets and pages, in the class library's own tabbed form (not the common
 * controls' sheet).
 *
 * A CPropertySheet is a window of its own: a row of tabs along the top (CTabRow, one
 * tab per page in the order of AddPage), under it a 3-D frame holding the active
 * page, and, below the frame, the buttons OK (IDOK), Cancel (IDCANCEL), Apply Now
 * (CLS_ID_APPLY_NOW, 59904, disabled until a page is marked changed) and Help
 * (CLS_ID_SHEET_HELP, 57669), right-aligned. A modeless sheet (Create) has no buttons:
 * the create step makes them only while the modeless flag is clear.
 *
 * Pages are CPropertyPage dialogs, children of the sheet. A page's window is made the
 * first time the page is activated (OnSetActive), so pages never shown have no window
 * and get no commands; all page windows go with the sheet's window. The page area is
 * the size of the largest page (the templates of pages not yet made are measured in
 * the dialog units of the first page made); every page window is given that size.
 *
 * Changing pages (a click on a tab, the arrow keys on the tab row, Ctrl+Tab, Ctrl+Page
 * Down and Up anywhere in the sheet, SetActivePage) first asks the active page to let
 * go (OnKillActive, which takes its controls back and may refuse after a validation
 * message); then the new page is activated (OnSetActive). A page that cannot be made
 * refuses, and the previous page stays.
 *
 * Buttons:
 * - OK: the active page must let go; then WM_COMMAND IDOK (lParam 0) goes to every page
 *   that has a window; a modal sheet then ends with IDOK (EndDialog).
 * - Apply Now: the active page must let go; then WM_COMMAND 59904 goes to every page
 *   that has a window, after which those pages are marked unchanged (the button is
 *   disabled again unless a page without a window was marked changed).
 * - Cancel (also the close box and Esc): WM_COMMAND IDCANCEL goes to every page that has
 *   a window and the sheet ends with IDCANCEL; no page is asked to take its controls
 *   back, so nothing a page owner reads after an OK is touched.
 * - Help: WM_COMMAND IDHELP goes to the active page.
 * Commands that reach a page stop at the page (its own message map): they never come
 * back to the sheet.
 *
 * DoModal runs the sheet in the class library's modal loop (RunModalLoop) with the
 * owner's top-level window disabled, and returns IDOK, IDCANCEL, or -1 when the sheet
 * could not be created (no page could be made). EndDialog of a modeless top-level sheet
 * destroys it a moment later (after the handler that asked has returned); a modeless
 * child sheet is left to the window that holds it. */
#ifndef NORVA_CLSSHEET_H
#define NORVA_CLSSHEET_H

#include <windows.h>

#include <vector>

#include "classlib/core/clscore.h"
#include "classlib/clscmd.h"
#include "classlib/clswnd.h"
#include "classlib/clsdlg.h"

class CPropertySheet;

/* Command ids of the sheet's buttons (besides IDOK and IDCANCEL). */
#define CLS_ID_APPLY_NOW 59904
#define CLS_ID_SHEET_HELP 57669
/* The control id of the sheet's tab row. */
#define CLS_IDC_TAB_ROW 0x3020

/* The sheet's row of tabs. It takes the focus (Tab stop); the left and right arrow
 * keys and Home and End change pages. */
class CTabRow : public CWnd {
    DECLARE_DYNAMIC(CTabRow)
public:
    CTabRow();
    ~CTabRow() override;

    BOOL Create(CPropertySheet *pSheet, const RECT &rect, UINT nID);
    /* The captions' font; the active tab's caption is drawn in a bold form of it. */
    void SetFonts(HFONT hFont);
    /* The height the row needs, and the width that holds every tab in one row. */
    int GetIdealHeight() const;
    int GetIdealWidth() const;
    /* The tab under a client point, or -1. */
    int HitTest(CPoint point) const;
    /* The client rectangle of a tab as drawn (the active one larger); empty for a
     * tab that does not exist. */
    CRect GetTabRect(int nTab) const;
    /* Measures the captions again and repaints (pages or the active page changed). */
    void Refresh();

    void OnPaint();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags);
    UINT OnGetDlgCode();
    void OnSetFocus(CWnd *pOldWnd);
    void OnKillFocus(CWnd *pNewWnd);
    BOOL OnEraseBkgnd(CDC *pDC);

protected:
    DECLARE_MESSAGE_MAP()

private:
    void Measure();
    void DrawTab(HDC hDC, int nTab, BOOL bActive, int cyRow);

    CPropertySheet *m_pSheet = nullptr;
    HFONT m_hFont = nullptr;      // not owned
    HFONT m_hFontBold = nullptr;  // owned
    int m_cyText = 13;
    std::vector<int> m_xEdges;  // left edge of each tab, and the end of the last
};

class CPropertyPage : public CDialog {
    DECLARE_DYNAMIC(CPropertyPage)
public:
    /* nIDCaption: the tab's caption string; 0 takes the template's caption. */
    explicit CPropertyPage(UINT nIDTemplate, UINT nIDCaption = 0);
    explicit CPropertyPage(LPCSTR lpszTemplateName, UINT nIDCaption = 0);
    ~CPropertyPage() override;

    /* Marks the page changed or not; the sheet's Apply Now button is enabled while any
     * of its pages is changed. */
    void SetModified(BOOL bChanged = TRUE);
    /* The sheet the page was added to, or null. */
    CPropertySheet *GetSheet() const { return m_pSheet; }
    /* The caption of the page's tab: the caption string, else the template's caption,
     * else the window's text. */
    CString GetTabCaption();

    /* Called when the page becomes the active one; the default makes the page's window
     * (a child of m_pParentWnd, which the sheet sets) the first time. FALSE when it
     * cannot be made: the sheet keeps the previous page. */
    virtual BOOL OnSetActive();
    /* Called before another page (or OK or Apply) takes over; the default takes the
     * controls back (UpdateData(TRUE)) and answers FALSE when a field fails. */
    virtual BOOL OnKillActive();
    /* OK and Cancel of the sheet reach the page as commands; a page ends nothing
     * itself, so the defaults do nothing. */
    void OnOK() override;
    void OnCancel() override;
    /* The sheet gives the page its keyboard interface. */
    BOOL PreTranslateMessage(MSG *pMsg) override;

protected:
    /* Commands stop at the page (see the top of this file). */
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    /* Makes the page's window from its template in the resource module, as a hidden
     * control-parent child of m_pParentWnd whatever the template's own style. */
    BOOL ClsCreatePage();

    UINT m_nIDCaption = 0;
    CString m_strCaption;
    BOOL m_bChanged = FALSE;  // SetModified's flag
    CPropertySheet *m_pSheet = nullptr;

private:
    friend class CPropertySheet;
    /* The template's size in dialog units; FALSE when it cannot be read. */
    BOOL ClsTemplateSize(SIZE *pSize) const;
    SIZE m_sizeNatural = {0, 0};  // the window's size as made, before the sheet sized it
};

class CPropertySheet : public CWnd {
    DECLARE_DYNAMIC(CPropertySheet)
public:
    CPropertySheet();
    explicit CPropertySheet(UINT nIDCaption, CWnd *pParentWnd = nullptr, UINT iSelectPage = 0);
    explicit CPropertySheet(LPCSTR pszCaption, CWnd *pParentWnd = nullptr, UINT iSelectPage = 0);
    /* The window goes; the page objects are the caller's. */
    ~CPropertySheet() override;

    // Pages ------------------------------------------------------------------------------
    void AddPage(CPropertyPage *pPage);
    /* The page's window (if any) is destroyed; another page becomes active when it was
     * the active one. */
    void RemovePage(CPropertyPage *pPage);
    void RemovePage(int nPage);
    int GetPageCount() const { return m_pages.GetSize(); }
    /* Null for an index outside the list. */
    CPropertyPage *GetPage(int nPage) const;
    int GetPageIndex(const CPropertyPage *pPage) const;
    CPropertyPage *GetActivePage() const { return GetPage(m_nCurPage); }
    int GetActiveIndex() const { return m_nCurPage; }
    /* Before the window exists: the page shown first. Afterwards: changes pages (see
     * the top of this file); FALSE when the active page refused to go or the new one
     * could not be made. */
    BOOL SetActivePage(int nPage);
    BOOL SetActivePage(CPropertyPage *pPage) { return SetActivePage(GetPageIndex(pPage)); }
    void SetTitle(LPCSTR lpszText);
    /* Enables Apply Now while any page is marked changed. */
    void UpdateApplyButton();

    // Runs -------------------------------------------------------------------------------
    virtual int DoModal();
    /* A modeless sheet; dwStyle -1: a visible pop-up with caption and system menu. */
    virtual BOOL Create(CWnd *pParentWnd = nullptr, DWORD dwStyle = static_cast<DWORD>(-1),
                        DWORD dwExStyle = 0);
    /* Ends a modal run with nEndID (see the top of this file for a modeless one). */
    void EndDialog(int nEndID);

    /* The create step (WM_CREATE): the tab row, the buttons unless modeless, the first
     * page (the next one that can be made when it cannot), the fonts and the layout.
     * -1 when no page can be made. */
    int OnCreate(LPCREATESTRUCT lpCreateStruct);
    /* The layout step: sizes the sheet around the page area, the tab row and the
     * visible buttons (none while modeless), and puts every page window in the page
     * area. */
    void RecalcLayout();

    BOOL PreTranslateMessage(MSG *pMsg) override;

    // The buttons' commands ------------------------------------------------------------
    virtual void OnOK();
    virtual void OnCancel();
    virtual void OnApplyNow();
    virtual void OnHelp();

    // Members the framework's sheet classes use --------------------------------------------
    CPtrArray m_pages;   // CPropertyPage *, in tab order
    int m_nCurPage = 0;  // the active page (before creation: the one shown first)
    CTabRow m_tabRow;
    BOOL m_bModeless = FALSE;
    CString m_strCaption;
    CWnd *m_pParentWnd = nullptr;
    HWND m_hWndTop = nullptr;  // the top-level window a modal run disabled
    CRect m_rectPage;          // the page area, in client coordinates

    void OnPaint();
    void OnClose();
    void OnSetFocus(CWnd *pOldWnd);
    void OnActivate(UINT nState, CWnd *pWndOther, BOOL bMinimized);
    LRESULT OnGetDefID(WPARAM wParam, LPARAM lParam);
    LRESULT OnNextDlgCtl(WPARAM wParam, LPARAM lParam);
    LRESULT OnDeferredEnd(WPARAM wParam, LPARAM lParam);

protected:
    DECLARE_MESSAGE_MAP()

private:
    BOOL ClsCreateSheet(CWnd *pParentWnd, DWORD dwStyle, DWORD dwExStyle);
    BOOL ClsActivate(int nPage);
    void ClsAdoptPageWindow(CPropertyPage *pPage);
    void ClsSendToPages(UINT nID);
    void ClsFocusFirst();
    SIZE ClsLargestPage() const;
    int ClsMetrics(int *pcxChar, int *pcyChar) const;

    HFONT m_hFont = nullptr;       // the tabs' and buttons' font: m_hFontOwned or the system's
    HFONT m_hFontOwned = nullptr;  // a copy of the first page's font
    HWND m_hWndFocus = nullptr;
    CRect m_rectTabsLaidOut;  // where RecalcLayout put the tab row
    int m_nPad = 4;           // between the frame and the page
};

#endif
