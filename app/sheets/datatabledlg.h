/* The data-table editor (template 174). The view's thematic data commands use it
 * without showing it, to write the document's data into the thematic data file: they
 * build it on the selected domains and the data table, name the section and call
 * WriteDataSection.
 *
 * For now the editor itself shows nothing and ends at once with Cancel. */
#ifndef NORVA_APP_SHEETS_DATATABLEDLG_H
#define NORVA_APP_SHEETS_DATATABLEDLG_H

#include "resource.h"
#include "wprod.h"

class CDataTable;
class CSelectedDomains;

class CDataTableDialog : public WProdDialog {
public:
    /* Copies the table's rows. */
    CDataTableDialog(CSelectedDomains *pSelection, const CDataTable *pTable, CWnd *pParent = nullptr);
    int DoModal() override;

    /* Whether a thematic map is shown. */
    void SetCurrentField(int shown) { m_themeShown = shown; }
    /* Writes the rows into the section of the thematic data file named m_domainName
     * ("NumberOfItems", then "DATA1" on), replacing what the section held. Asks before
     * it replaces a section that has items. 0, with the user told why, when no file
     * can be made in the data folder, the user keeps the old section, or the write
     * fails; 1 when the section was written. */
    int WriteDataSection();

    CSelectedDomains *m_pSelection;  // the document's; not owned
    CStringArray m_names;
    CStringArray m_values;
    CStringArray m_labels;
    int m_themeShown;
    CString m_domainName;  // the section to write
};

#endif
