/*
 * Puts the two distance readings into the dialog's controls, and leaves them alone while no window
 * exists.
 */
#include "toolhintdlg.h"

CToolHintDialog::CToolHintDialog(CWnd *pOwner)
    : CDialog(), m_legReading(0), m_totalReading(0), m_distanceUnit(0), m_pOwner(pOwner) {}

CToolHintDialog::~CToolHintDialog() {
    if (GetSafeHwnd() != nullptr) DestroyWindow();
}

void CToolHintDialog::ShowModeText() {
    if (GetSafeHwnd() == nullptr) return;
    // TRUE selects signed output, so a negative reading survives the cast.
    SetDlgItemInt(IDC_HINT_LEG, static_cast<UINT>(m_legReading), TRUE);
    SetDlgItemInt(IDC_HINT_TOTAL, static_cast<UINT>(m_totalReading), TRUE);
}
