/* Dialogs of the thematic-data import and of the domain commands: the message shown
 * when data fit no domain (template 189), the region-name dialog (template 190), the
 * duplicates dialog (template 243), the add-domain dialog (template 194) and the
 * remove-domain dialog (template 195). The caller fills them before the run and reads
 * their members after OK.
 *
 * For now they show nothing and end at once: the message and the duplicates dialog
 * with OK (keeping what they hold), the add-domain dialog with OK and the first
 * registry domain the map does not show, the remove-domain dialog with OK and the
 * first selected domain (Cancel when there is none), and the region-name dialog with
 * Cancel, for it cannot know a name. */
#ifndef NORVA_APP_SHEETS_IMPORTDLGS_H
#define NORVA_APP_SHEETS_IMPORTDLGS_H

#include "clsstring.h"
#include "resource.h"
#include "wdialog.h"

class CDataTable;
class COrsyleDoc;
class CSelectedDomains;

class CThemeListDialog : public WDialog {
public:
    explicit CThemeListDialog(LPCSTR text, CWnd *pParent = nullptr);
    int DoModal() override;

    CString m_text;  // the message shown
};

class CRegionNameDialog : public WDialog {
public:
    CRegionNameDialog(LPCSTR unknownName, CDataTable *pTable, LPCSTR domainName, CWnd *pParent = nullptr);
    int DoModal() override;

    CString m_unknownName;  // the table's name that the domain does not know
    CDataTable *m_pTable;   // not owned
    CString m_domainName;
    CString m_name;  // after OK: the name to put in its place
};

/* Choices of the duplicates dialog. */
enum { DUPLICATES_ADD = 0, DUPLICATES_KEEP_FIRST = 1, DUPLICATES_TAKE_LAST = 2 };

class CDuplicatesDialog : public WDialog {
public:
    explicit CDuplicatesDialog(CWnd *pParent = nullptr);
    int DoModal() override;

    int m_choice;  // DUPLICATES_*; any value but 0 and 2 keeps the first row
};

class CDomainChoiceDialog : public WDialog {
public:
    enum { MAX_SECTIONS = 1 };

    explicit CDomainChoiceDialog(COrsyleDoc *pDoc, CWnd *pParent = nullptr);
    int DoModal() override;

    COrsyleDoc *m_pDoc;   // not owned
    CString m_domainName;  // after OK: the chosen domain
    int m_insertBelow;     // put the domain below the others (never below the base domain)
    int m_useData;         // add the domain's thematic data when the data file has some
    CString m_sections[MAX_SECTIONS];  // after OK: the data sections to look at
    int m_sectionCount;
};

class CDomainRemoveDialog : public WDialog {
public:
    explicit CDomainRemoveDialog(CSelectedDomains *pDomains, CWnd *pParent = nullptr);
    int DoModal() override;

    CSelectedDomains *m_pDomains;  // the document's; not owned
    CString m_domainName;          // after OK: the domain to remove
};

#endif
