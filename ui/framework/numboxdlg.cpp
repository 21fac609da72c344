/*
 * Edits a number box's value in a modal dialog and writes the result back to the box on OK.
 * WNumboxRunValueDialog creates the dialog, binds the box with SetNumbox and runs it; OnInitDialog
 * then copies the box's value, increment and unit. Typed text goes through ReadValue, which
 * converts it to internal units and clamps it: losing the focus corrects the field with that
 * result, and OnOK stores it in the box. The member values carry no display factor, which is
 * multiplied in for display and divided out on reading.
 */
#include "ui/framework/numboxdlg.h"

#include <cstdio>
#include <new>

#include "resources/resource.h"
#include "base/base.h"

namespace {

// The unit-name texts go to these controls, in the order of m_strUnitNames.
constexpr int kUnitNameIds[4] = {IDC_NBXDLG_MIN_UNIT, IDC_NBXDLG_MAX_UNIT, IDC_NBXDLG_INC_UNIT,
                                 IDC_NBXDLG_VALUE_UNIT};

// The box's display factor, or 1 when it has none that could be undone.
double ScaleOf(const WNumbox *pBox) {
    // ReadValue and OnValueKillFocus divide by this result, so a stored factor of 0 has to count
    // as 1.
    const double s = pBox->GetConversion(NBX_CONV_SCALE);
    return s != 0.0 ? s : 1.0;
}

}  // namespace

IMPLEMENT_DYNAMIC(WNumboxValueDialog, WProdDialog)

BEGIN_MESSAGE_MAP(WNumboxValueDialog, WProdDialog)
ON_EN_KILLFOCUS(IDC_NBXDLG_VALUE, OnValueKillFocus)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

WNumboxValueDialog::WNumboxValueDialog(CWnd *pParentWnd)
    : WProdDialog(IDD_NUMBOX_VALUE, 0, nullptr, TRUE, pParentWnd) {}

WNumboxValueDialog::~WNumboxValueDialog() = default;

int WNumboxValueDialog::SetNumbox(WNumbox *pNumbox) {
    m_pNumbox = pNumbox;
    return 1;
}

void WNumboxValueDialog::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_NBXDLG_MINIMUM, m_minLabel);
    DDX_Control(pDX, IDC_NBXDLG_MAXIMUM, m_maxLabel);
    DDX_Control(pDX, IDC_NBXDLG_INCREMENT, m_incLabel);
    DDX_Control(pDX, IDC_NBXDLG_VALUE, m_valueEdit);
    for (int i = 0; i < 4; ++i) DDX_Text(pDX, kUnitNameIds[i], m_strUnitNames[i]);
}

BOOL WNumboxValueDialog::OnInitDialog() {
    WProdDialog::OnInitDialog();
    if (m_pNumbox == nullptr) {
        // Nothing to edit: a dialog without a box could only show empty fields.
        EndDialog(IDCANCEL);
        return TRUE;
    }
    CString strCaption;
    m_pNumbox->GetLabelText(strCaption);
    CString strSuffix;
    strSuffix.LoadString(IDS_NUMBOX_VALUE_CAPTION);
    strCaption += " ";
    strCaption += strSuffix;
    SetWindowText(strCaption);

    // Without this binding the field would accept any character, because WNbxBaseEdit filters
    // typing only when it has a box.
    m_valueEdit.m_pNumbox = m_pNumbox;
    m_valueEdit.SendMessage(EM_LIMITTEXT, static_cast<WPARAM>(m_pNumbox->m_nTextLimit), 0);
    m_dValue = m_pNumbox->GetValue(-1);
    m_dIncrement = m_pNumbox->GetIncrement(-1);
    m_nUnit = m_pNumbox->m_nUnit;
    if (m_nUnit != UNIT_PLAIN_21 && m_nUnit != UNIT_INTERNAL) {
        char szName[UNIT_NAME_SIZE] = "";
        UnitCopyName(m_nUnit, szName);
        for (CString &str : m_strUnitNames) str = szName;
    }
    // The unit names reach their controls through this transfer, so it has to follow the loop that
    // fills them.
    UpdateData(FALSE);
    ShowRange(m_nUnit);
    CString strText;
    // The box's text is copied as it stands rather than formatted from m_dValue, so the field
    // opens with exactly what the box shows.
    m_pNumbox->m_edit.GetWindowText(strText);
    m_valueEdit.SetWindowText(strText);
    return TRUE;
}

void WNumboxValueDialog::ShowRange(int32_t nUnit) {
    if (m_pNumbox == nullptr) return;
    const double s = m_pNumbox->GetConversion(NBX_CONV_SCALE);
    const double r = m_pNumbox->GetConversion(NBX_CONV_REFERENCE);
    const int d = m_pNumbox->m_nDecimals;
    struct {
        CStatic *pLabel;
        double dValue;
    } const rows[] = {{&m_maxLabel, m_pNumbox->GetMaximum(-1)},
                      {&m_minLabel, m_pNumbox->GetMinimum(-1)},
                      {&m_incLabel, m_dIncrement}};
    for (const auto &row : rows) {
        if (row.pLabel->m_hWnd == nullptr) continue;
        // Limits and increment are stored without the display factor: with a factor of 100, a
        // maximum of 0.5 is formatted as 50.
        const char *pszText = UnitFormatEx(row.dValue * s, nUnit, r, d);
        row.pLabel->SetWindowText(pszText != nullptr ? pszText : "");
    }
}

// The display factor is not applied here; the caller multiplies it in first, as OnValueKillFocus
// does.
void WNumboxValueDialog::FormatValue(int32_t nUnit, double dValue, CString &strText) {
    if (nUnit == UNIT_NONE || m_pNumbox == nullptr) {
        char szText[32] = "";
        std::snprintf(szText, sizeof(szText), "%.10g", dValue);
        strText = szText;
        return;
    }
    const char *pszText =
        UnitFormatEx(dValue, nUnit, m_pNumbox->GetConversion(NBX_CONV_REFERENCE), m_pNumbox->m_nDecimals);
    strText = pszText != nullptr ? pszText : "";
}

// Undoes the display steps in reverse order: parse in the unit, convert with the reference, divide
// by the factor, clamp. With a factor of 100 and limits 0 to 1, a text worth 150 becomes 1.5 and
// then 1. Needs a box; both callers check for one.
double WNumboxValueDialog::ReadValue() const {
    char szText[256] = "";
    if (m_valueEdit.m_hWnd != nullptr) m_valueEdit.GetWindowText(szText, sizeof(szText));
    double d = 0.0;
    UnitParse(szText, m_nUnit, &d);
    d = UnitToInternal(m_nUnit, m_pNumbox->GetConversion(NBX_CONV_REFERENCE), d);
    d /= ScaleOf(m_pNumbox);
    const double dMin = m_pNumbox->GetMinimum(-1), dMax = m_pNumbox->GetMaximum(-1);
    if (d < dMin) d = dMin;
    if (d > dMax) d = dMax;
    return d;
}

void WNumboxValueDialog::OnValueKillFocus() {
    if (m_pNumbox == nullptr) return;
    char szText[256] = "";
    m_valueEdit.GetWindowText(szText, sizeof(szText));
    double dTyped = 0.0;
    UnitParse(szText, m_nUnit, &dTyped);
    dTyped =
        UnitToInternal(m_nUnit, m_pNumbox->GetConversion(NBX_CONV_REFERENCE), dTyped) / ScaleOf(m_pNumbox);
    m_dValue = ReadValue();
    // Both values come from the same arithmetic, so they differ when clamping moved the typed one.
    // A text within the limits is left as the user wrote it.
    if (m_dValue != dTyped) {
        CString strText;
        FormatValue(m_nUnit, m_dValue * ScaleOf(m_pNumbox), strText);
        m_valueEdit.SetWindowText(strText);
    }
}

void WNumboxValueDialog::OnOK() {
    if (m_pNumbox != nullptr) {
        // Enter may come without the field losing the focus: the limits hold here too.
        m_dValue = ReadValue();
        // The value is stored before the notification, so a listener that reads the box on
        // NBXN_COMMIT gets the new one.
        m_pNumbox->SetValue(m_dValue, -1);
        m_pNumbox->Notify(NBXN_COMMIT);
    }
    EndDialog(IDOK);
}

void WNumboxValueDialog::OnCancel() { EndDialog(IDCANCEL); }

void WNumboxValueDialog::OnLButtonDown(UINT nFlags, CPoint point) {
    SetFocus();
    CWnd::OnLButtonDown(nFlags, point);
}

int WNumboxRunValueDialog(WNumbox *pBox) {
    // A missing box, a box without a window and a failed allocation all give the same 0 as Cancel.
    if (pBox == nullptr || pBox->m_hWnd == nullptr) return 0;
    WNumboxValueDialog *pDialog =
        new (std::nothrow) WNumboxValueDialog(CWnd::FromHandle(::GetParent(pBox->m_hWnd)));
    if (pDialog == nullptr) return 0;
    pDialog->SetNumbox(pBox);
    const int nResult = pDialog->DoModal();
    delete pDialog;
    return nResult == IDOK ? 1 : 0;
}
