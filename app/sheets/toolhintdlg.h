/* The view's modeless hint dialog of the distance measure: the current leg and the
 * running total as whole numbers, and the distance unit they are counted in. */
#ifndef NORVA_APP_TOOLHINTDLG_H
#define NORVA_APP_TOOLHINTDLG_H

#include "classlib.h"

class CToolHintDialog : public CDialog {
public:
    enum { IDD = 152 };
    /* Control ids of the two readings in the template. */
    enum { IDC_HINT_LEG = 1000, IDC_HINT_TOTAL = 1001 };

    explicit CToolHintDialog(CWnd *pOwner = nullptr);
    ~CToolHintDialog() override;

    /* Shows the two readings in the controls when the window exists. */
    void ShowModeText();

    int m_legReading;
    int m_totalReading;
    int m_distanceUnit;  // 0 kilometres, 1 miles, 2 nautical miles
    CWnd *m_pOwner;
};

#endif
