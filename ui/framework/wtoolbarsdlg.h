/* The toolbars dialog: the toolbars of the application's toolbar frame with a check
 * box each, one button size for all of them, new empty toolbars, renaming and deleting
 * the user's own toolbars and resetting built-in ones. Nothing changes in the frame
 * before OK, except a reset, which applies at once. Run through RunToolBarsDialog
 * (wtoolsys.h). */
#ifndef NORVA_WTOOLBARSDLG_H
#define NORVA_WTOOLBARSDLG_H

#include <windows.h>

#include "classlib/classlib.h"
#include "ui/framework/wprod.h"
#include "ui/framework/wtoolbar.h"

#define WIDD_TOOLBARS 21703
#define WIDB_TOOLBARS_CHECKS 21548
#define WIDC_TOOLBARS_LIST 1000
#define WIDC_TOOLBARS_NEW 1001
#define WIDC_TOOLBARS_SMALL 2036
#define WIDC_TOOLBARS_MEDIUM 2037
#define WIDC_TOOLBARS_LARGE 2038
#define WIDC_TOOLBARS_DELETE 2045
#define WID_TOOLBARS_CUSTOMISE 53350
/* The state images of a row: checked for a visible toolbar. */
#define WTOOLBARS_ROW_UNCHECKED 2
#define WTOOLBARS_ROW_CHECKED 3

class WToolBarsDialog : public WProdDialog {
    DECLARE_DYNAMIC(WToolBarsDialog)
public:
    explicit WToolBarsDialog(CWnd *pParentWnd = nullptr);
    ~WToolBarsDialog() override;

    void FillList(BOOL bRadios);
    /* Adds a row at the end; its index. */
    int AddRow(LPCSTR lpszTitle, BOOL bChecked, WNorvaToolBar *pToolBar);
    /* The row of the exact title, or -1. */
    int FindRow(LPCSTR lpszTitle, BOOL *pChecked, WNorvaToolBar **ppToolBar) const;
    void MakeNewTitle(CString &rTitle) const;
    void AutoSizeColumn();

    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    HINSTANCE GetTemplateInstance() override;

    void OnNew();
    void OnDeleteOrReset();
    void OnCustomise();
    void OnListClick(NMHDR *pNMHDR, LRESULT *pResult);
    void OnBeginLabelEdit(NMHDR *pNMHDR, LRESULT *pResult);
    void OnEndLabelEdit(NMHDR *pNMHDR, LRESULT *pResult);
    void OnItemChanged(NMHDR *pNMHDR, LRESULT *pResult);
    void OnListKeyDown(NMHDR *pNMHDR, LRESULT *pResult);

    CListCtrl m_list;
    CButton m_small;
    CButton m_medium;
    CButton m_large;
    CButton m_deleteOrReset;
    CImageList m_checkImages;
    CFrameWnd *m_pFrame = nullptr;
    BOOL m_bCustomiseRequested = FALSE;
    CPtrArray m_doomed;  // WNorvaToolBar*, deleted on OK

protected:
    BOOL IsRowChecked(int nRow) const;
    void ToggleRow(int nRow);
    WNorvaToolBar *RowToolBar(int nRow) const;
    /* Selects, focuses and shows the row. */
    void SelectRow(int nRow);

    BOOL m_bEditable = FALSE;  // New, Delete and Customise may be used

    DECLARE_MESSAGE_MAP()
};

/* Registered with the run-time classes for products that extend the toolbars with
 * categories of commands; the defaults do nothing. */
class WToolItem;
class WCategory : public CObject {
    DECLARE_DYNCREATE(WCategory)
public:
    virtual int GetFirst();
    virtual void SetFirst(int nValue);
    virtual int GetCurrent();
    virtual int GetCount();
    virtual int GetAt(int nIndex);
    virtual void Select(int nIndex);
    virtual int Find(int nCommand);
    virtual BOOL IsEnabled();
    /* Deletes the item. */
    virtual void DestroyItem(WToolItem *pItem, int nValue);
};

#endif
