/*
 * Lists domains in one list box and the regions of one of them in another. The domains come from
 * the map's selection or from the whole registry, as m_domainSet tells, and the two radio handlers
 * refill the list from their source. Only opening the dialog and a double click fill the region
 * list, both through FillRegionList, which takes the domain's name as the list shows it.
 */
#include "app/dialogs/viewdlgs.h"

#include <string>

#include "app/dialogs/regionpad.h"
#include "app/registry.h"
#include "app/seldomains.h"
#include "app/dialogs/dlgshared.h"

BEGIN_MESSAGE_MAP(CSelectedDomainsDialog, WProdDialog)
ON_BN_CLICKED(IDC_REGIONS_MAP, OnShowMapDomains)
ON_BN_CLICKED(IDC_REGIONS_ALL, OnShowAllDomains)
ON_LBN_DBLCLK(IDC_REGIONS_DOMAINS, OnPickDomain)
END_MESSAGE_MAP()

CSelectedDomainsDialog::CSelectedDomainsDialog(CSelectedDomains *pDomains, CWnd *pParent)
    : WProdDialog(IDD_SELECTED_DOMAINS, 0, nullptr, FALSE, pParent), m_pDomains(pDomains), m_domainSet(0) {}

void CSelectedDomainsDialog::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    // The value is the button's place in its group: 0 for IDC_REGIONS_MAP, 1 for the next.
    DDX_Radio(pDX, IDC_REGIONS_MAP, m_domainSet);
    DDX_LBString(pDX, IDC_REGIONS_LIST, m_regionText);
    DDX_LBString(pDX, IDC_REGIONS_DOMAINS, m_domainText);
}

// Appends without emptying the list, so a caller that refills it must reset it first. Entries of
// other kinds are skipped, so a line's position may differ from the index in m_pDomains.
void CSelectedDomainsDialog::AddMapDomains() {
    HWND list = ::GetDlgItem(m_hWnd, IDC_REGIONS_DOMAINS);
    const int count = m_pDomains != nullptr ? m_pDomains->GetDomainCount() : 0;
    for (int i = 0; i < count; ++i) {
        const CCatalogDomain *pEntry = m_pDomains->GetDomain(i);
        if (pEntry == nullptr || pEntry->m_kind != CATALOG_KIND_DOMAIN) continue;
        const char *name = pEntry->m_owner != nullptr ? pEntry->m_owner->GetName() : "";
        ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    }
}

void CSelectedDomainsDialog::AddAllDomains() {
    HWND list = ::GetDlgItem(m_hWnd, IDC_REGIONS_DOMAINS);
    const COverlayRegistry &registry = AppGetOverlayRegistry();
    for (int i = 0; i < registry.GetCount(); ++i) {
        const CRegistryDomain *pDomain = registry.GetAt(i);
        ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pDomain != nullptr ? pDomain->GetName() : ""));
    }
}

BOOL CSelectedDomainsDialog::OnInitDialog() {
    WProdDialog::OnInitDialog();
    HWND list = ::GetDlgItem(m_hWnd, IDC_REGIONS_DOMAINS);
    AddMapDomains();
    // The map gave no line, so the registry takes over; the exchange then moves the radio mark to
    // the second button.
    if (::SendMessageA(list, LB_GETCOUNT, 0, 0) <= 0) {
        AddAllDomains();
        m_domainSet = 1;
        UpdateData(FALSE);
    }
    if (::SendMessageA(list, LB_GETCOUNT, 0, 0) > 0) FillRegionList(DlgListEntry(list, 0));
    return TRUE;
}

// Appends too: a caller showing another domain must empty the region list beforehand, as
// OnPickDomain does.
void CSelectedDomainsDialog::FillRegionList(const CString &domain) {
    HWND regions = ::GetDlgItem(m_hWnd, IDC_REGIONS_LIST);
    RegionForEach(domain, [&](int, const CString &name, const CString &value) {
        const CString entry = RegionListEntry(m_hWnd, name, value, 64);
        ::SendMessageA(regions, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(entry)));
    });
}

void CSelectedDomainsDialog::OnShowAllDomains() {
    ::SendDlgItemMessageA(m_hWnd, IDC_REGIONS_DOMAINS, LB_RESETCONTENT, 0, 0);
    AddAllDomains();
    // Set before the exchange, which would otherwise put the mark back on the button of the old
    // value.
    m_domainSet = 1;
    UpdateData(FALSE);
}

void CSelectedDomainsDialog::OnShowMapDomains() {
    ::SendDlgItemMessageA(m_hWnd, IDC_REGIONS_DOMAINS, LB_RESETCONTENT, 0, 0);
    AddMapDomains();
    m_domainSet = 0;
    UpdateData(FALSE);
}

void CSelectedDomainsDialog::OnPickDomain() {
    ::SendDlgItemMessageA(m_hWnd, IDC_REGIONS_LIST, LB_RESETCONTENT, 0, 0);
    HWND list = ::GetDlgItem(m_hWnd, IDC_REGIONS_DOMAINS);
    const LRESULT caret = ::SendMessageA(list, LB_GETCARETINDEX, 0, 0);
    // The region list is already empty here, so a missing or outdated caret position leaves it
    // empty.
    if (caret == LB_ERR || caret < 0 || caret >= ::SendMessageA(list, LB_GETCOUNT, 0, 0)) return;
    FillRegionList(DlgListEntry(list, static_cast<int>(caret)));
    UpdateData(FALSE);
}
