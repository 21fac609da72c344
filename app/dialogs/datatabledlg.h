/* The data-table editor (template 174): a modal editor of a thematic data table (items
 * of region name, value and label) in a grid of eight rows with a scroll bar, with the
 * region entries of the chosen domain's index file 2 in a drop-down list to add or
 * replace items from, loading and saving of the domain's section of the thematic data
 * file, and a check of every item name against the domain's regions.
 *
 * The view's thematic data commands also use it unshown, only to write the document's
 * data: they build it on the selected domains and the data table, name the section
 * (m_domainName) and call WriteDataSection.
 *
 * The editor works on its own copies of the three lists; the caller reads them back
 * after IDOK (GetNames, GetValues, GetLabels) with the chosen domain in m_domainName.
 *
 * The file's section: "NumberOfItems", then "DATA1".. each holding name, three blanks,
 * value, three blanks, label. The editor reads items of any length and writes the
 * whole section in one call, so a failed write leaves the old section as it was. The
 * view's own reader of the file (DataFileReadItems) still stops at an item of 79
 * characters or more: such items survive the editor but not a load by the view. */
#ifndef NORVA_APP_DIALOGS_DATATABLEDLG_H
#define NORVA_APP_DIALOGS_DATATABLEDLG_H

#include "classlib/classlib.h"
#include "resources/resource.h"
#include "ui/framework/framework.h"

class CDataTable;
class CSelectedDomains;

/* The first (1198) and the last (1050) field of the grid: Tab and Shift+Tab scroll the
 * grid a line before they leave it. */
class CGridEdgeEdit : public CEdit {
public:
    explicit CGridEdgeEdit(int first) : m_first(first) {}

    int m_first;  // 1 the grid's first field, 0 its last

protected:
    UINT OnGetDlgCode();
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags);

    DECLARE_MESSAGE_MAP()
};

class CDataTableDialog : public WProdDialog {
public:
    enum { ROWS = 8 };

    /* Copies the table's rows (the table may be null: an empty editor). */
    CDataTableDialog(CSelectedDomains *pSelection, const CDataTable *pTable, CWnd *pParent = nullptr);
    ~CDataTableDialog() override;

    /* Whether a thematic map is shown: the starting domain is then the table's own. */
    void SetCurrentField(int shown) { m_themeShown = shown; }

    const CStringArray &GetNames() const { return m_names; }
    const CStringArray &GetValues() const { return m_values; }
    const CStringArray &GetLabels() const { return m_labels; }

    /* Writes the lists into the section m_domainName of the thematic data file, the
     * whole section at once. 1 when written; 0 when no file can be made in the
     * product directory (message 62569), the user kept the old items (62551) or the
     * write failed (62550; the old section stays). */
    int WriteDataSection();
    /* Replaces the lists by the section m_domainName of the file. Items of any length
     * are read; a count above 9999 reads 9999 items, a missing item is an empty one. */
    void LoadDataSection();

    /* -1 when every item's name is, ignoring letter case, the name or the value of a
     * record of index file 2 of the domain; else tells the user (62560), brings the
     * first failing item into view, focuses its name and answers its grid row. */
    int ValidateNames();
    /* -1 when the map's theme is not made of numbers, or when every value is a number
     * of at most 15 digits before the point; else tells the user which row, item and
     * value fail (62611 empty, 62612 not a number, 62613 too large), brings the item
     * into view, focuses its value and answers its grid row. The items are a theme of
     * numbers when the values they started from all pass the document's number test:
     * the shown theme's (SetCurrentField), or the section's since one was loaded. A
     * word there would turn the legend into one class per value. */
    int ValidateValues();
    BOOL IsNumericTheme() const;
    static BOOL AllNumbers(const CStringArray &values);
    /* The message id of what a theme of numbers cannot take in the value, 0 none. */
    static UINT ValueFault(const CString &value);
    /* Removes every item whose name is empty. */
    void RemoveEmptyItems();

    // Members, in order -------------------------------------------------------------
    CSelectedDomains *m_pSelection;  // the document's; not owned
    const CDataTable *m_pSource;     // the document's table; not owned
    CButton m_deleteButton;
    CButton m_replaceButton;
    int m_currentRow;  // the grid row whose field last got the focus
    int m_modified;
    CGridEdgeEdit m_firstField;
    CGridEdgeEdit m_lastField;
    CScrollBar m_scrollBar;
    CComboBox m_itemList;
    CComboBox m_domainList;
    CString m_domainName;  // the chosen domain: the section of the file
    CString m_itemText;
    int m_listMode;      // 0 the item list shows region values, 1 region names
    int m_firstVisible;  // from 1: the item in row 0 while the bar shows
    CStringArray m_names;
    CStringArray m_values;
    CStringArray m_labels;
    int m_itemCount;
    int m_themeShown;
    int m_loadedNumbers;  // -1 no section loaded, else whether its values were all numbers

    /* Control ids of the row's three fields. */
    static int NameId(int row);
    static int ValueId(int row) { return IDC_DT_VALUE_0 + row; }
    static int LabelId(int row) { return IDC_DT_LABEL_0 + row; }
    /* The item the row shows, -1 when none. */
    int ItemOfRow(int row) const;

    void FillItemList(const CString &domain);
    void ResetRows();
    void ShowRows();
    void SaveRows();

    void OnDomainChange();
    void OnListNames();
    void OnListValues();
    void OnAddItem();
    void OnReplaceItem();
    void OnDeleteItem();
    void OnAddAllItems();
    void OnReload();
    void OnSaveToFile();
    void OnRowFocus(UINT nID);
    void OnVScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar);

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    DECLARE_MESSAGE_MAP()

private:
    /* The selected entry's text of the item list without trailing blanks; FALSE when
     * none is selected. */
    BOOL SelectedItemText(CString &text) const;
    void FocusField(int id, BOOL selectAll);
    /* Scrolls the item into the grid; its row. */
    int ShowItem(int item);
    void ScrollTo(UINT code, int pos);
};

#endif
