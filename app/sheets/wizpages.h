/* The three pages of the map-creation wizard, run one at a time by the document's
 * wizard driver (COrsyleDoc::RunMapWizard). Each is a modal dialog that ends with
 * IDOK (Finish), IDCANCEL (Cancel) or the id of its Back or Next button:
 * - the first page (template 193) chooses the map's domains and whether sample data
 *   are used; it ends with IDOK, IDCANCEL or IDC_WIZARD_FIRST_NEXT;
 * - the layout page (template 180) chooses one of the nine layouts; it ends with
 *   IDOK, IDCANCEL, IDC_WIZARD_LAYOUT_BACK or IDC_WIZARD_LAYOUT_NEXT;
 * - the two-choice page (template 223) chooses whether the data's labels are used;
 *   it ends with IDOK, IDCANCEL or IDC_WIZARD_CHOICE_BACK.
 *
 * For now the pages show nothing: each ends at once with Finish and the choices it
 * holds, and the first page holds the base domain alone, so that a new map is set up
 * without anyone at the screen. */
#ifndef NORVA_APP_SHEETS_WIZPAGES_H
#define NORVA_APP_SHEETS_WIZPAGES_H

#include "resource.h"
#include "seldomains.h"
#include "wdialog.h"

class CWizardFirstPage : public WDialog {
public:
    enum { MAX_DOMAINS = 10 };

    explicit CWizardFirstPage(CSelectedDomains &domains, CWnd *pParent = nullptr);

    /* 0: no sample data; any other value: use them. */
    void SetSelection(int selection) { m_selection = selection; }
    int GetSelection() const { return m_selection; }

    int DoModal() override;

    CSelectedDomains &m_domains;  // the document's, which the page starts from
    int m_domainCount;            // domains chosen, at most MAX_DOMAINS
    CString m_domainNames[MAX_DOMAINS];
    int m_listState[MAX_DOMAINS];  // the page's own list state, kept by the driver between visits

private:
    int m_selection;
};

class CWizardLayoutPage : public WDialog {
public:
    explicit CWizardLayoutPage(CSelectedDomains &domains, CWnd *pParent = nullptr);

    /* Preselects layout 1..9. */
    void SetLayout(int layout) { m_layout = layout; }
    /* The chosen layout 1..9; 1 when none was chosen. */
    int GetLayout() const { return m_layout >= 1 && m_layout <= 9 ? m_layout : 1; }

    int DoModal() override;

    CSelectedDomains &m_domains;
    int m_useSampleData;  // set by the driver: whether the map gets sample data

private:
    int m_layout;  // 0 while none is chosen
};

class CWizardChoicePage : public WDialog {
public:
    explicit CWizardChoicePage(CWnd *pParent = nullptr);

    /* 1 ignores the data's labels, 2 uses them. */
    void SetChoice(int choice) { m_choice = choice; }
    int GetChoice() const { return m_choice; }

    int DoModal() override;

private:
    int m_choice;
};

#endif
