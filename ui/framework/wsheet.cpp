/*
 * Makes property pages that create their window on first activation, and a sheet that passes OK
 * and Apply on to them. OnSetActive calls CreatePage, which loads the template from the module the
 * page's hook names, or else from the resource module; the same hook can answer the page's
 * messages in WindowProc. OnOK and OnApplyNow first let the active page refuse, then send a
 * command through SendToPages. A null m_hWnd marks a page without a window, and the sheet passes
 * over such pages when it sends.
 */
#include "ui/framework/wsheet.h"

#include <vector>

#include "ui/framework/wdlgrun.h"
#include "base/base.h"
#include "ui/framework/wprodinfo.h"

IMPLEMENT_DYNAMIC(WPropertyPage, CPropertyPage)
IMPLEMENT_DYNAMIC(WPropertySheet, CPropertySheet)

// WPropertyPage -------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(WPropertyPage, CPropertyPage)
ON_COMMAND(IDHELP, OnHelpCommand)
ON_MESSAGE(WM_HELP, OnHelpMsg)
ON_MESSAGE(WM_CONTEXTMENU, OnContextMenuMsg)
END_MESSAGE_MAP()

WPropertyPage::WPropertyPage(UINT nIDTemplate, UINT nIDCaption) : CPropertyPage(nIDTemplate, nIDCaption) {}

WPropertyPage::~WPropertyPage() = default;

void WPropertyPage::DoDataExchange(CDataExchange *) {}

UINT WPropertyPage::TemplateId() const {
    return IS_INTRESOURCE(m_lpszTemplateName) ? LOWORD(reinterpret_cast<UINT_PTR>(m_lpszTemplateName)) : 0;
}

HINSTANCE WPropertyPage::GetTemplateInstance() {
    // The hook is asked with a private message and no window, since none may exist yet. A hook
    // that leaves dwModule alone gives null.
    if (m_pfnHook == nullptr) return nullptr;
    DWORD dwModule = 0;
    m_pfnHook(nullptr, WM_PAGE_TEMPLATE_MODULE, 0, reinterpret_cast<LPARAM>(&dwModule));
    return reinterpret_cast<HINSTANCE>(static_cast<UINT_PTR>(dwModule));
}

HINSTANCE WPropertyPage::TemplateModuleByName() {
    if (GetTemplateInstance() != nullptr) return GetTemplateInstance();
    return AfxGetResourceHandle();
}

BOOL WPropertyPage::CreatePage(LPCSTR lpszTemplateName, CWnd *pParentWnd) {
    if (m_hWnd != nullptr) return TRUE;
    if (lpszTemplateName == nullptr) return FALSE;
    if (pParentWnd == nullptr && AfxGetApp() != nullptr) pParentWnd = AfxGetMainWnd();
    if (lpszTemplateName != m_lpszTemplateName) SetTemplateName(lpszTemplateName);
    m_pParentWnd = pParentWnd;
    if (!WCreateDialogWindow(this, TemplateModuleByName(), m_lpszTemplateName, pParentWnd, AfxDlgProc, 0,
                             nullptr)) {
        // Called by hand so that the clean-up tied to the end of a window also runs when creation
        // fails. An override may delete the page, so no member is touched afterwards.
        PostNcDestroy();
        return FALSE;
    }
    return m_hWnd != nullptr && ::IsWindow(m_hWnd);
}

BOOL WPropertyPage::OnSetActive() {
    if (m_hWnd == nullptr) CreatePage(m_lpszTemplateName, m_pParentWnd);
    return m_hWnd != nullptr;
}

int WPropertyPage::DoModal() {
    if (m_hWnd != nullptr) return -1;
    HWND hWndOwner = PreModal();
    const INT_PTR nResult = WDialogBoxFromTemplate(
        this, m_lpszTemplateName != nullptr ? TemplateModuleByName() : GetTemplateInstance(), hWndOwner, AfxDlgProc);
    PostModal();
    return static_cast<int>(nResult);
}

LRESULT WPropertyPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pfnHook == nullptr) return CPropertyPage::WindowProc(message, wParam, lParam);
    if (message == WM_INITDIALOG) {
        // The page is initialised first, so the hook sees its controls filled.
        LRESULT lResult = CPropertyPage::WindowProc(message, wParam, lParam);
        LRESULT lHook = m_pfnHook(m_hWnd, message, wParam, lParam);
        return lHook != 0 ? lHook : lResult;
    }
    // Other messages go to the hook first. Zero means not handled, so a hook cannot end a message
    // with the answer 0.
    LRESULT lHook = m_pfnHook(m_hWnd, message, wParam, lParam);
    if (lHook != 0) return lHook;
    return CPropertyPage::WindowProc(message, wParam, lParam);
}

void WPropertyPage::OnHelpCommand() {
    LPCSTR lpszHelpFile = WAppHelpFile();
    if (lpszHelpFile == nullptr) return;
    HelpShowContext(lpszHelpFile, m_hWnd, TemplateId());
}

LRESULT WPropertyPage::OnHelpMsg(WPARAM wParam, LPARAM lParam) {
    LPCSTR lpszHelpFile = WAppHelpFile();
    if (lpszHelpFile == nullptr) return 0;
    HelpWmHelp(WGetResourceInstance(), lpszHelpFile, wParam, reinterpret_cast<const HELPINFO *>(lParam),
               TemplateId());
    return 1;
}

LRESULT WPropertyPage::OnContextMenuMsg(WPARAM wParam, LPARAM lParam) {
    LPCSTR lpszHelpFile = WAppHelpFile();
    if (lpszHelpFile == nullptr) return 0;
    HelpWmContextMenu(WGetResourceInstance(), lpszHelpFile, reinterpret_cast<HWND>(wParam), lParam,
                      TemplateId());
    return 1;
}

// WPropertySheet ------------------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(WPropertySheet, CPropertySheet)
ON_WM_CREATE()
END_MESSAGE_MAP()

BEGIN_DISPATCH_MAP(WPropertySheet, CPropertySheet)
END_DISPATCH_MAP()

WPropertySheet::WPropertySheet(UINT nIDCaption, CWnd *pParentWnd, UINT iSelectPage)
    : CPropertySheet(nIDCaption, pParentWnd, iSelectPage) {
    EnableAutomation();
}

WPropertySheet::WPropertySheet(LPCSTR pszCaption, CWnd *pParentWnd, UINT iSelectPage)
    : CPropertySheet(pszCaption, pParentWnd, iSelectPage) {
    EnableAutomation();
}

WPropertySheet::~WPropertySheet() = default;

int WPropertySheet::OnCreate(LPCREATESTRUCT lpCreateStruct) {
    // The class library makes the buttons only for a modal sheet.
    BOOL bModeless = m_bModeless;
    // Cleared just for the base call and restored before the failure check, so the sheet's real
    // mode survives either way out.
    m_bModeless = FALSE;
    int nResult = CPropertySheet::OnCreate(lpCreateStruct);
    m_bModeless = bModeless;
    if (nResult == -1) return -1;
    // The order matters: bit i of m_dwButtonMask stands for entry i. A mask of 0xB (bits 0, 1 and
    // 3) shows OK, Cancel and Apply and hides Help.
    static const UINT s_ids[] = {IDOK, IDCANCEL, CLS_ID_SHEET_HELP, CLS_ID_APPLY_NOW};
    for (int i = 0; i < 4; ++i)
        if (HWND hButton = ::GetDlgItem(m_hWnd, static_cast<int>(s_ids[i])))
            ::ShowWindow(hButton, (m_dwButtonMask & (1u << i)) ? SW_SHOW : SW_HIDE);
    // Laid out again, as for a modal sheet, so the visible buttons get their room.
    m_bModeless = FALSE;
    RecalcLayout();
    m_bModeless = bModeless;
    return 0;
}

LRESULT WPropertySheet::SendToPages(UINT message, WPARAM wParam, LPARAM lParam) {
    BOOL bCombine = message == WM_DESTROY || message == WM_MOVE || message == WM_SIZE ||
                    message == WM_CLOSE || message == WM_COMMAND ||
                    (message >= WM_W_PRIVATE_FIRST && message <= WM_W_PRIVATE_LAST);
    // For the listed messages the answers are ANDed bit by bit, starting from 1: 1 and 1 give 1,
    // while a single 0 or 2 gives 0. With no page to ask the result is 1. For other messages it is
    // 0 whatever the pages answer.
    LRESULT lResult = bCombine ? 1 : 0;
    // A copy: a page may add or remove pages while it handles the message.
    std::vector<CPropertyPage *> pages;
    for (int i = 0; i < GetPageCount(); ++i)
        if (CPropertyPage *pPage = GetPage(i)) pages.push_back(pPage);
    for (CPropertyPage *pPage : pages) {
        // Membership is tested before the pointer is used, since an earlier page's handler may
        // have removed and deleted this one. Pages added meanwhile are not told.
        if (GetPageIndex(pPage) < 0 || pPage->m_hWnd == nullptr) continue;
        LRESULT lAnswer = ::SendMessageA(pPage->m_hWnd, message, wParam, lParam);
        if (bCombine) lResult &= lAnswer;
    }
    return lResult;
}

BOOL WPropertySheet::FindPage(const CRuntimeClass *pClass, CPropertyPage **ppPage) const {
    for (int i = 0; i < GetPageCount(); ++i) {
        CPropertyPage *pPage = GetPage(i);
        // Written at every step, so after FALSE it holds the last page looked at; go by the return
        // value. The class must match exactly: a derived class does not count.
        if (ppPage != nullptr) *ppPage = pPage;
        if (pPage != nullptr && pPage->GetRuntimeClass() == pClass) return TRUE;
    }
    return FALSE;
}

void WPropertySheet::OnOK() {
    CPropertyPage *pActive = GetActivePage();
    // The active page can refuse with FALSE from OnKillActive; then no page hears the command and
    // the sheet stays open.
    if (pActive != nullptr && pActive->m_hWnd != nullptr && !pActive->OnKillActive()) return;
    SendToPages(WM_COMMAND, IDOK, 0);
    // A modeless sheet is not closed here; that is left to a derived class or the owner.
    if (!m_bModeless) EndDialog(IDOK);
}

void WPropertySheet::OnApplyNow() {
    CPropertyPage *pActive = GetActivePage();
    if (pActive != nullptr && pActive->m_hWnd != nullptr && !pActive->OnKillActive()) return;
    SendToPages(WM_COMMAND, CLS_ID_APPLY_NOW, 0);
    // The pages that heard Apply have applied; one never shown keeps its mark.
    for (int i = 0; i < GetPageCount(); ++i)
        if (CPropertyPage *pPage = GetPage(i))
            if (pPage->m_hWnd != nullptr) pPage->SetModified(FALSE);
    // Comes last, so that the button is updated from the marks as they stand after clearing.
    UpdateApplyButton();
}
