/*
 * Fills a list box with the names the caller added and keeps m_result in step with the selected
 * line. Each change of selection copies the line into m_result and from there into the name
 * control. A double click ends the dialog like OK.
 */
#include "app/datasectiondlg.h"

#include <string>

#include "resources/resource.h"

BEGIN_MESSAGE_MAP(CDataSectionChoiceDialog, CDialog)
ON_LBN_SELCHANGE(IDC_DATA_SECTION_LIST, OnSelectionChange)
ON_LBN_DBLCLK(IDC_DATA_SECTION_LIST, OnDoubleClick)
END_MESSAGE_MAP()

CDataSectionChoiceDialog::CDataSectionChoiceDialog(CWnd *pParent)
    : CDialog(IDD_DATA_SECTION_CHOICE, pParent), m_count(0) {}

BOOL CDataSectionChoiceDialog::AddName(LPCSTR name) {
    if (m_count < 0) m_count = 0;
    if (m_count >= MAX_NAMES) return FALSE;
    m_names[m_count++] = name;
    return TRUE;
}

void CDataSectionChoiceDialog::DoDataExchange(CDataExchange *pDX) {
    CDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_DATA_SECTION_NAME, m_result);
}

BOOL CDataSectionChoiceDialog::OnInitDialog() {
    HWND list = ::GetDlgItem(m_hWnd, IDC_DATA_SECTION_LIST);
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    // A count set beyond the list's room shows only the names there are.
    const int count = m_count < 0 ? 0 : m_count > MAX_NAMES ? MAX_NAMES : m_count;
    for (int i = 0; i < count; ++i)
        ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(m_names[i])));
    // The first name starts out selected, so OK without a click still gives a name.
    if (count > 0) {
        ::SendMessageA(list, LB_SETCURSEL, 0, 0);
        m_result = m_names[0];
    }
    // The base comes last because its data exchange shows m_result, which has to be set by then.
    return CDialog::OnInitDialog();
}

void CDataSectionChoiceDialog::OnSelectionChange() {
    HWND list = ::GetDlgItem(m_hWnd, IDC_DATA_SECTION_LIST);
    const int sel = static_cast<int>(::SendMessageA(list, LB_GETCURSEL, 0, 0));
    if (sel < 0) return;
    const int length = static_cast<int>(::SendMessageA(list, LB_GETTEXTLEN, sel, 0));
    if (length < 0) return;
    // The length leaves out the terminating null that LB_GETTEXT also writes, hence one more byte.
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    ::SendMessageA(list, LB_GETTEXT, sel, reinterpret_cast<LPARAM>(&buffer[0]));
    m_result = buffer.c_str();
    // The control must follow m_result, since the exchange on OK reads the name back from it.
    UpdateData(FALSE);
}

void CDataSectionChoiceDialog::OnDoubleClick() { OnOK(); }
