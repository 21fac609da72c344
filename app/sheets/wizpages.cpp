/*
 * Gives each wizard page the choices it will finish with, since DoModal returns OK without
 * changing them. The first two pages hold a reference to the caller's domains, which must outlive
 * them.
 */
#include "wizpages.h"

#include "utillib.h"

CWizardFirstPage::CWizardFirstPage(CSelectedDomains &domains, CWnd *pParent)
    : WDialog(IDD_WIZARD_FIRST_PAGE, pParent), m_domains(domains), m_domainCount(1), m_listState(),
      m_selection(0) {
    // Slot 0 must be filled because m_domainCount starts at 1.
    m_domainNames[0] = LoadStr(IDS_CAT_BASE_DOMAIN);
}

int CWizardFirstPage::DoModal() { return IDOK; }

CWizardLayoutPage::CWizardLayoutPage(CSelectedDomains &domains, CWnd *pParent)
    : WDialog(IDD_WIZARD_LAYOUT_PAGE, pParent), m_domains(domains), m_useSampleData(0), m_layout(0) {}

int CWizardLayoutPage::DoModal() { return IDOK; }

CWizardChoicePage::CWizardChoicePage(CWnd *pParent) : WDialog(IDD_WIZARD_CHOICE_PAGE, pParent), m_choice(2) {}

int CWizardChoicePage::DoModal() { return IDOK; }
