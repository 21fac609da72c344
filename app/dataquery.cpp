/*
 * Closes each of the two questions with the id of the button pressed, Save through the message
 * maps here and the others through the base class, and leaves the saving itself to whoever ran the
 * dialog.
 */
#include "app/dataquery.h"

#include "base/base.h"

namespace {

// Cancel has the focus: the question guards data that the answer may throw away.
BOOL FocusOnCancel(CDialog &dialog) {
    if (CWnd *pCancel = dialog.GetDlgItem(IDCANCEL)) pCancel->SetFocus();
    // FALSE tells the dialog manager that the focus has been set; after TRUE it would set the
    // focus itself.
    return FALSE;
}

}  // namespace

BEGIN_MESSAGE_MAP(CDataCloseQueryDlg, WProdDialog)
    ON_COMMAND(IDC_DATA_QUERY_SAVE, OnSaveFirst)
END_MESSAGE_MAP()

CDataCloseQueryDlg::CDataCloseQueryDlg(CWnd *pParent) : WProdDialog(IDD_DATA_CLOSE_QUERY, 0, nullptr, FALSE, pParent) {}

CDataCloseQueryDlg::~CDataCloseQueryDlg() = default;

BOOL CDataCloseQueryDlg::OnInitDialog() {
    WProdDialog::OnInitDialog();
    return FocusOnCancel(*this);
}

void CDataCloseQueryDlg::OnSaveFirst() { EndDialog(IDC_DATA_QUERY_SAVE); }

BEGIN_MESSAGE_MAP(CDataSaveQueryDlg, WProdDialog)
    ON_COMMAND(IDC_DATA_QUERY_SAVE, OnSaveFirst)
END_MESSAGE_MAP()

CDataSaveQueryDlg::CDataSaveQueryDlg(CWnd *pParent)
    : WProdDialog(IDD_DATA_SAVE_QUERY, 0, nullptr, FALSE, pParent), m_variant(0) {}

CDataSaveQueryDlg::~CDataSaveQueryDlg() = default;

BOOL CDataSaveQueryDlg::OnInitDialog() {
    WProdDialog::OnInitDialog();
    // The text of variant 1 has the next string number, so SetAddVariant must be called before the
    // dialog runs.
    SetDlgItemText(IDC_DATA_QUERY_TEXT, LoadStr(IDS_DATA_SAVE_QUERY + m_variant));
    return FocusOnCancel(*this);
}

void CDataSaveQueryDlg::OnSaveFirst() { EndDialog(IDC_DATA_QUERY_SAVE); }
