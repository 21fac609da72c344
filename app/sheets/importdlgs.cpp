/*
 * The constructors store the caller's inputs, turning null texts into empty ones, and DoModal
 * answers from those members without opening a window. The two domain dialogs do their work there:
 * both have COrsyleDoc::CollectDomainNames list a selection's names, one to skip them and the
 * other to take the first. They keep bare pointers, so the document or selection must outlive the
 * run.
 */
#include "importdlgs.h"

#include "orsyledoc.h"

CThemeListDialog::CThemeListDialog(LPCSTR text, CWnd *pParent)
    : WDialog(IDD_THEME_LIST, pParent), m_text(text != nullptr ? text : "") {}

int CThemeListDialog::DoModal() { return IDOK; }

CRegionNameDialog::CRegionNameDialog(LPCSTR unknownName, CDataTable *pTable, LPCSTR domainName, CWnd *pParent)
    : WDialog(IDD_REGION_NAME, pParent),
      m_unknownName(unknownName != nullptr ? unknownName : ""),
      m_pTable(pTable),
      m_domainName(domainName != nullptr ? domainName : "") {}

int CRegionNameDialog::DoModal() { return IDCANCEL; }

CDuplicatesDialog::CDuplicatesDialog(CWnd *pParent) : WDialog(IDD_DUPLICATES, pParent), m_choice(DUPLICATES_ADD) {}

int CDuplicatesDialog::DoModal() { return IDOK; }

CDomainChoiceDialog::CDomainChoiceDialog(COrsyleDoc *pDoc, CWnd *pParent)
    : WDialog(IDD_DOMAIN_CHOICE, pParent), m_pDoc(pDoc), m_insertBelow(0), m_useData(0), m_sectionCount(0) {}

int CDomainChoiceDialog::DoModal() {
    if (m_pDoc == nullptr) return IDCANCEL;
    CStringArray shown;
    COrsyleDoc::CollectDomainNames(m_pDoc->m_selection, shown);
    const COverlayRegistry &registry = AppGetOverlayRegistry();
    // Registry order decides: with A, B and C registered and A and C shown, B is chosen. When no
    // domain is left over, the loop runs out and the answer is Cancel.
    for (int i = 0; i < registry.GetCount(); ++i) {
        const CRegistryDomain *pDomain = registry.GetAt(i);
        if (pDomain == nullptr) continue;
        bool onMap = false;
        for (int j = 0; j < shown.GetSize() && !onMap; ++j) onMap = shown[j] == pDomain->GetName();
        if (onMap) continue;
        m_domainName = pDomain->GetName();
        m_sections[0] = m_domainName;
        m_sectionCount = 1;
        return IDOK;
    }
    return IDCANCEL;
}

CDomainRemoveDialog::CDomainRemoveDialog(CSelectedDomains *pDomains, CWnd *pParent)
    : WDialog(IDD_DOMAIN_REMOVE, pParent), m_pDomains(pDomains) {}

int CDomainRemoveDialog::DoModal() {
    if (m_pDomains == nullptr) return IDCANCEL;
    CStringArray shown;
    COrsyleDoc::CollectDomainNames(*m_pDomains, shown);
    if (shown.GetSize() == 0) return IDCANCEL;
    m_domainName = shown[0];
    return IDOK;
}
