/*
 * Runs two small dialogs: one hands back the text selected in a list, the other opens with its
 * three boxes checked.
 */
#include "app/dialogs/smalldlgs.h"

BEGIN_MESSAGE_MAP(CListInfoDialog, WProdDialog)
ON_BN_CLICKED(9, OnHelpButton)
END_MESSAGE_MAP()

CListInfoDialog::CListInfoDialog(CWnd *pParent) : WProdDialog(IDD_LIST_INFO, 0, nullptr, FALSE, pParent) {}

void CListInfoDialog::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_LISTINFO_LIST, m_list);
    // On saving, the selected row's text is copied here, so it can still be read once the list's
    // window is gone.
    DDX_LBString(pDX, IDC_LISTINFO_LIST, m_selectedText);
}

void CListInfoDialog::OnHelpButton() {}

// The range form passes the control's ID, which OnButton's signature needs even where both bounds
// are equal.
BEGIN_MESSAGE_MAP(CCheckBoxesDialog, WProdDialog)
ON_CONTROL_RANGE(BN_CLICKED, 6, 6, OnButton)
ON_CONTROL_RANGE(BN_CLICKED, IDC_CHECKS_THIRD, IDC_CHECKS_THIRD, OnButton)
ON_CONTROL_RANGE(BN_CLICKED, 1080, 1084, OnButton)
END_MESSAGE_MAP()

CCheckBoxesDialog::CCheckBoxesDialog(CWnd *pParent) : WProdDialog(IDD_CHECK_BOXES, 0, nullptr, FALSE, pParent) {}

void CCheckBoxesDialog::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_CHECKS_FIRST, m_first);
    DDX_Control(pDX, IDC_CHECKS_SECOND, m_second);
    DDX_Control(pDX, IDC_CHECKS_THIRD, m_third);
}

BOOL CCheckBoxesDialog::OnInitDialog() {
    // Must come first: its data exchange attaches the three members to their controls.
    WProdDialog::OnInitDialog();
    m_third.SetCheck(BST_CHECKED);
    m_second.SetCheck(BST_CHECKED);
    m_first.SetCheck(BST_CHECKED);
    return TRUE;
}

void CCheckBoxesDialog::OnButton(UINT) {}
