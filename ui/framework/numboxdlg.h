/* The number box's value dialog: the user types the box's value while seeing its
 * limits and increment in the box's unit. Run by the box's context-menu command with
 * the framework's resources current. */
#ifndef NORVA_NUMBOXDLG_H
#define NORVA_NUMBOXDLG_H

#include <windows.h>

#include <cstdint>

#include "ui/framework/numbox.h"
#include "ui/framework/wprod.h"

class WNumboxValueDialog : public WProdDialog {
    DECLARE_DYNAMIC(WNumboxValueDialog)
public:
    explicit WNumboxValueDialog(CWnd *pParentWnd = nullptr);
    ~WNumboxValueDialog() override;

    /* The box to serve; set before the dialog runs. Returns 1. */
    int SetNumbox(WNumbox *pNumbox);
    /* Writes the minimum, maximum and increment into their labels. */
    void ShowRange(int32_t nUnit);
    /* An internal value as the box shows it in the unit; kind 0 as a plain number
     * with 10 significant digits. */
    void FormatValue(int32_t nUnit, double dValue, CString &strText);

    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    void OnOK() override;
    void OnCancel() override;

    void OnValueKillFocus();
    void OnLButtonDown(UINT nFlags, CPoint point);

    WNumbox *m_pNumbox = nullptr;  // not owned
    double m_dValue = 0.0;         // internal units
    double m_dIncrement = 0.0;     // internal units
    int32_t m_nUnit = 0;
    CStatic m_minLabel;
    CStatic m_maxLabel;
    CStatic m_incLabel;
    WNbxBaseEdit m_valueEdit;
    CString m_strUnitNames[4];  // beside the minimum, maximum, value and increment

protected:
    /* The value edit's text in internal units, kept within the box's limits. */
    double ReadValue() const;

    DECLARE_MESSAGE_MAP()
};

/* Runs the value dialog for a box; 1 when it ended with OK. The number box's value
 * dialog hook starts with this. */
int WNumboxRunValueDialog(WNumbox *pBox);

#endif
