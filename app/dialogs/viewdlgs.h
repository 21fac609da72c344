/* Small modal dialogs of the map view's commands: the list information dialog
 * (template 132) and the check-box dialog (template 144), in smalldlgs.h, and the
 * domains with their regions (template 191). The view ignores what they answer. */
#ifndef NORVA_APP_DIALOGS_VIEWDLGS_H
#define NORVA_APP_DIALOGS_VIEWDLGS_H

#include "classlib/classlib.h"
#include "resources/resource.h"
#include "app/dialogs/smalldlgs.h"
#include "ui/framework/framework.h"

class CSelectedDomains;

/* The map's domains (or, with the second radio button or on a map without domains,
 * all registry domains) and, for the first or a double-clicked one, its regions: the
 * records of index file 2 as name padded to 64 pixels, three blanks and value. */
class CSelectedDomainsDialog : public WProdDialog {
public:
    explicit CSelectedDomainsDialog(CSelectedDomains *pDomains, CWnd *pParent = nullptr);

    void FillRegionList(const CString &domain);
    void OnShowMapDomains();
    void OnShowAllDomains();
    void OnPickDomain();

    CSelectedDomains *m_pDomains;  // the document's; not owned
    int m_domainSet;               // 0 the map's domains, 1 all registry domains
    CString m_regionText;
    CString m_domainText;

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;

    DECLARE_MESSAGE_MAP()

private:
    void AddMapDomains();
    void AddAllDomains();
};

#endif
