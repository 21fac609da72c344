/*
 * Offers the registry domains at the caller's positions by name and records the user's pick.
 * Opening selects entry 0 and each later selection change refreshes m_position and m_chosenName,
 * then shows the name in its field. m_position counts list lines, so it fits m_indices only while
 * the list box keeps the order of insertion.
 */
#include "app/dialogs/themefields.h"

#include <string>

#include "app/registry.h"

BEGIN_MESSAGE_MAP(CThemeFieldsDialog, WProdDialog)
ON_LBN_SELCHANGE(IDC_THEME_FIELDS_LIST, OnSelChange)
ON_BN_CLICKED(9, OnHelpClicked)
END_MESSAGE_MAP()

CThemeFieldsDialog::CThemeFieldsDialog(const int *indices, int count, CWnd *pParent)
    : WProdDialog(IDD_THEME_FIELDS, IDR_OPTIONS_HELP_MENU, nullptr, FALSE, pParent), m_position(0) {
    // A null pointer or a count below 1 leaves m_indices empty, and the list then opens without
    // entries.
    if (indices != nullptr && count > 0) m_indices.assign(indices, indices + count);
}

void CThemeFieldsDialog::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_THEME_FIELDS_NAME, m_chosenName);
}

BOOL CThemeFieldsDialog::OnInitDialog() {
    WProdDialog::OnInitDialog();
    HWND list = ::GetDlgItem(m_hWnd, IDC_THEME_FIELDS_LIST);
    const COverlayRegistry &registry = AppGetOverlayRegistry();
    for (int index : m_indices) {
        const CRegistryDomain *pDomain = index >= 0 && index < registry.GetCount() ? registry.GetAt(index) : nullptr;
        ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pDomain != nullptr ? pDomain->GetName() : ""));
    }
    m_position = 0;
    // Marks the entry in a list of several choices; a single-choice list selects it.
    ::SendMessageA(list, LB_SETSEL, TRUE, 0);
    ::SendMessageA(list, LB_SETCURSEL, 0, 0);
    const LRESULT length = ::SendMessageA(list, LB_GETTEXTLEN, 0, 0);
    if (length != LB_ERR) {
        // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT writes, hence one more
        // char.
        std::string text(static_cast<size_t>(length) + 1, '\0');
        ::SendMessageA(list, LB_GETTEXT, 0, reinterpret_cast<LPARAM>(&text[0]));
        m_chosenName = text.c_str();
    }
    UpdateData(FALSE);
    return TRUE;
}

void CThemeFieldsDialog::OnSelChange() {
    HWND list = ::GetDlgItem(m_hWnd, IDC_THEME_FIELDS_LIST);
    const LRESULT sel = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (sel == LB_ERR) return;
    m_position = static_cast<int>(sel);
    const LRESULT length = ::SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(sel), 0);
    std::string text(static_cast<size_t>(length > 0 ? length : 0) + 1, '\0');
    ::SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&text[0]));
    m_chosenName = text.c_str();
    UpdateData(FALSE);
}
