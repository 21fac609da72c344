/* The theme fields dialog (template 242): given several registry domains by their
 * indices, the user picks the one whose regions the thematic data colour. After OK
 * m_position holds the chosen entry's position in the list (from 0).
 *
 * For now it shows nothing and ends at once with OK and the first entry (Cancel when
 * the list is empty). */
#ifndef NORVA_APP_SHEETS_THEMEFIELDS_H
#define NORVA_APP_SHEETS_THEMEFIELDS_H

#include <vector>

#include "resource.h"
#include "wdialog.h"

class CThemeFieldsDialog : public WDialog {
public:
    CThemeFieldsDialog(const int *indices, int count, CWnd *pParent = nullptr);

    int DoModal() override;

    std::vector<int> m_indices;  // the registry domains offered, in order
    int m_position;              // after OK: the chosen entry of m_indices
};

#endif
