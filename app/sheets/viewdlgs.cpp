/*
 * Each dialog hands its template id to WDialog and answers OK at once; the domain list also stores
 * the caller's pointer but does not read it.
 */
#include "viewdlgs.h"

CListInfoDialog::CListInfoDialog(CWnd *pParent) : WDialog(IDD_LIST_INFO, pParent) {}

int CListInfoDialog::DoModal() { return IDOK; }

CCheckBoxesDialog::CCheckBoxesDialog(CWnd *pParent) : WDialog(IDD_CHECK_BOXES, pParent) {}

int CCheckBoxesDialog::DoModal() { return IDOK; }

CSelectedDomainsDialog::CSelectedDomainsDialog(CSelectedDomains *pDomains, CWnd *pParent)
    : WDialog(IDD_SELECTED_DOMAINS, pParent), m_pDomains(pDomains) {}

int CSelectedDomainsDialog::DoModal() { return IDOK; }
