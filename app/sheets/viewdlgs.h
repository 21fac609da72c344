/* Small modal dialogs of the map view's commands: the list information dialog
 * (template 132), the check-box dialog (template 144) and the list of the selected
 * domains (template 191). The view ignores what they answer.
 *
 * For now they show nothing and end at once with OK. */
#ifndef NORVA_APP_SHEETS_VIEWDLGS_H
#define NORVA_APP_SHEETS_VIEWDLGS_H

#include "resource.h"
#include "wdialog.h"

class CSelectedDomains;

class CListInfoDialog : public WDialog {
public:
    explicit CListInfoDialog(CWnd *pParent = nullptr);
    int DoModal() override;
};

class CCheckBoxesDialog : public WDialog {
public:
    explicit CCheckBoxesDialog(CWnd *pParent = nullptr);
    int DoModal() override;
};

class CSelectedDomainsDialog : public WDialog {
public:
    explicit CSelectedDomainsDialog(CSelectedDomains *pDomains, CWnd *pParent = nullptr);
    int DoModal() override;

    CSelectedDomains *m_pDomains;  // the document's; not owned
};

#endif
