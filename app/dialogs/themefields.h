/* The theme fields dialog (template 242): given several registry domains by their
 * positions, the user picks the one whose regions the thematic data colour. After OK
 * m_position holds the chosen entry's position in the list (from 0). */
#ifndef NORVA_APP_DIALOGS_THEMEFIELDS_H
#define NORVA_APP_DIALOGS_THEMEFIELDS_H

#include <vector>

#include "classlib/classlib.h"
#include "resources/resource.h"
#include "ui/framework/framework.h"

class CThemeFieldsDialog : public WProdDialog {
public:
    CThemeFieldsDialog(const int *indices, int count, CWnd *pParent = nullptr);

    std::vector<int> m_indices;  // the registry domains offered, in order
    int m_position;              // after OK: the chosen entry of m_indices
    CString m_chosenName;        // control 1343: the chosen entry's name

protected:
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnSelChange();
    void OnHelpClicked() {}

    DECLARE_MESSAGE_MAP()
};

#endif
