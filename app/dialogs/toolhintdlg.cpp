/*
 * Displays the two measured readings with their unit and passes the button presses on to the view
 * as commands. The view sets the public members and then calls ShowModeText, which carries them
 * into the controls.
 */
#include "app/dialogs/toolhintdlg.h"

#include "base/base.h"
#include "app/dialogs/dlgshared.h"

BEGIN_MESSAGE_MAP(CToolHintDialog, WProdDialog)
ON_BN_CLICKED(IDC_HINT_STOP, OnStop)
ON_BN_CLICKED(IDC_HINT_CLEAR, OnClear)
END_MESSAGE_MAP()

CToolHintDialog::CToolHintDialog(CWnd *pView)
    : WProdDialog(IDD_TOOL_HINT, IDR_DOMAIN_MANAGER_MENU, DLG_NO_CONTROL_MENUS, FALSE, pView), m_pView(pView) {}

CToolHintDialog::~CToolHintDialog() {
    if (GetSafeHwnd() != nullptr) DestroyWindow();
}

void CToolHintDialog::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_HINT_LEG, m_legReading);
    // The range check has to follow its own field's exchange directly, since a refusal goes back
    // to the field exchanged last.
    DDV_MinMaxInt(pDX, m_legReading, 0, MAX_READING);
    DDX_Text(pDX, IDC_HINT_TOTAL, m_totalReading);
    DDV_MinMaxInt(pDX, m_totalReading, 0, MAX_READING);
}

// The view calls this after every change of the readings as well: it is their
// transfer into the fields too.
void CToolHintDialog::ShowModeText() {
    // Before the window exists the members simply keep their values; a call after creation shows
    // them.
    if (GetSafeHwnd() == nullptr) return;
    const UINT name = m_distanceUnit == 0   ? IDS_HINT_UNIT_KILOMETRES
                      : m_distanceUnit == 1 ? IDS_HINT_UNIT_MILES
                                            : IDS_HINT_UNIT_NAUTICAL;
    const CString text(LoadStr(name));
    SetDlgItemText(IDC_HINT_LEG_UNIT, text);
    SetDlgItemText(IDC_HINT_TOTAL_UNIT, text);
    UpdateData(FALSE);
}

void CToolHintDialog::PostToView(UINT nCommand) {
    HWND view = m_pView != nullptr ? m_pView->GetSafeHwnd() : nullptr;
    // The zero high word and zero lParam make this look like a menu command to the view.
    if (view != nullptr) ::PostMessageA(view, WM_COMMAND, MAKEWPARAM(nCommand, 0), 0);
}

// The base handler is not called, so a button press leaves the window open until the view reacts
// to the command.
void CToolHintDialog::OnOK() { PostToView(ID_MAP_MEASURE_END); }
void CToolHintDialog::OnCancel() { PostToView(ID_MAP_MEASURE_END); }
void CToolHintDialog::OnStop() { OnCancel(); }
void CToolHintDialog::OnClear() { PostToView(ID_MAP_MEASURE_CLEAR); }
