/*
 * Runs property sheets that are either modal dialogs or children of a small host window.
 * WSheetMiniFrame creates its sheet while handling its own WM_CREATE, sizes itself around it and
 * passes focus and activation on to it. Closing goes the other way: a modeless WObjectSheet
 * destroys its host, and its own window goes with it. Apply is sent to the application's main
 * window as a command, while OK is also sent to the pages.
 */
#include "ui/framework/wobjsheet.h"

IMPLEMENT_DYNAMIC(WObjectSheet, WPropertySheet)
IMPLEMENT_DYNAMIC(WSheetMiniFrame, CWnd)

// WObjectSheet -----------------------------------------------------------------------------------

WObjectSheet::WObjectSheet(UINT nIDCaption, CWnd *pParentWnd, UINT iSelectPage)
    : WPropertySheet(nIDCaption, pParentWnd, iSelectPage) {}

WObjectSheet::WObjectSheet(LPCSTR pszCaption, CWnd *pParentWnd, UINT iSelectPage)
    : WPropertySheet(pszCaption, pParentWnd, iSelectPage) {}

WObjectSheet::~WObjectSheet() {
    // The sheet owns its pages: they must come from new and must not be deleted elsewhere.
    for (int i = 0; i < GetPageCount(); ++i) delete GetPage(i);
    m_pages.RemoveAll();
}

namespace {
void SendApplyToMainWindow() {
    CWnd *pMain = AfxGetMainWnd();
    if (pMain != nullptr && pMain->m_hWnd != nullptr)
        ::SendMessageA(pMain->m_hWnd, WM_COMMAND, CLS_ID_APPLY_NOW, 0);
}
}  // namespace

void WObjectSheet::DestroyHost() {
    // The sheet is destroyed with its host and may delete itself: nothing of this
    // object is touched afterwards.
    if (!m_bModeless || m_hWnd == nullptr) return;
    HWND hHost = ::GetParent(m_hWnd);
    // GetParent returns the owner for a popup window, so without the WS_CHILD test a sheet that is
    // not hosted would destroy its owner.
    if (hHost != nullptr && (GetStyle() & WS_CHILD) != 0) ::DestroyWindow(hHost);
}

void WObjectSheet::OnOK() {
    // Asked first, so that a page that refuses to be left stops the whole OK: nothing
    // is applied and the sheet (with its host) stays open.
    CPropertyPage *pActive = GetActivePage();
    if (pActive != nullptr && pActive->m_hWnd != nullptr && !pActive->OnKillActive()) return;
    HWND hApply = m_hWnd != nullptr ? ::GetDlgItem(m_hWnd, CLS_ID_APPLY_NOW) : nullptr;
    // An enabled Apply button marks changes still to be applied. OnApplyNow disables it, so Apply
    // followed directly by OK does not send the command twice.
    if (hApply != nullptr && (m_dwButtonMask & WPS_BUTTON_APPLY) != 0 && ::IsWindowEnabled(hApply))
        SendApplyToMainWindow();
    // SendMessage has returned by now, so the main window handles the apply before the pages see
    // IDOK.
    SendToPages(WM_COMMAND, IDOK, 0);
    if (m_bModeless)
        DestroyHost();
    else
        EndDialog(IDOK);
}

void WObjectSheet::OnCancel() {
    WPropertySheet::OnCancel();
    DestroyHost();
}

void WObjectSheet::OnApplyNow() {
    SendApplyToMainWindow();
    if (m_hWnd != nullptr)
        if (HWND hApply = ::GetDlgItem(m_hWnd, CLS_ID_APPLY_NOW)) ::EnableWindow(hApply, FALSE);
}

void WObjectSheet::PostNcDestroy() {
    WPropertySheet::PostNcDestroy();
    // A modeless sheet must therefore be allocated with new; a modal one stays with its creator.
    if (m_bModeless) delete this;
}

// WSheetMiniFrame --------------------------------------------------------------------------------

WSheetMiniFrame::~WSheetMiniFrame() {
    if (m_hWnd != nullptr) DestroyWindow();
}

BOOL WSheetMiniFrame::Create(WPropertySheet *pSheet, LPCSTR lpszTitle, CWnd *pParentWnd, POINT pt) {
    if (m_hWnd != nullptr || pSheet == nullptr) return FALSE;
    // Set before CreateEx, because WM_CREATE arrives inside that call and needs the sheet.
    m_pSheet = pSheet;
    LPCSTR lpszClass = AfxRegisterWndClass(CS_DBLCLKS, ::LoadCursorA(nullptr, IDC_ARROW),
                                           reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(COLOR_BTNFACE + 1)));
    HWND hParent = pParentWnd != nullptr ? pParentWnd->m_hWnd : nullptr;
    // The 100 by 100 size is provisional; OnCreateSheet replaces it once the sheet's size is
    // known.
    if (!CreateEx(WS_EX_TOOLWINDOW, lpszClass, lpszTitle != nullptr ? lpszTitle : "",
                  WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_CLIPCHILDREN, pt.x, pt.y, 100, 100, hParent, nullptr)) {
        m_pSheet = nullptr;
        return FALSE;
    }
    return m_hWnd != nullptr;
}

int WSheetMiniFrame::OnCreateSheet() {
    // Returning -1 from WM_CREATE makes the host's creation fail as well.
    if (!m_pSheet->Create(this, WS_CHILD | WS_VISIBLE | WS_SYSMENU, 0)) return -1;
    CRect rect;
    m_pSheet->GetWindowRect(&rect);
    // A sheet at (120,80)-(520,380) becomes (0,0)-(400,300), taken as the client area;
    // CalcWindowRect then adds the caption and borders.
    rect.OffsetRect(-rect.left, -rect.top);
    CalcWindowRect(&rect);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, rect.Width(), rect.Height(),
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    ::SetWindowPos(m_pSheet->m_hWnd, nullptr, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    return 0;
}

LRESULT WSheetMiniFrame::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_CREATE:
            if (CWnd::WindowProc(message, wParam, lParam) == -1 || m_pSheet == nullptr) return -1;
            return OnCreateSheet();
        case WM_SETFOCUS:
            if (m_pSheet != nullptr && m_pSheet->m_hWnd != nullptr) {
                ::SetFocus(m_pSheet->m_hWnd);
                // The base is skipped so that the focus stays with the sheet.
                return 0;
            }
            break;
        case WM_ACTIVATE: {
            // The host handles its activation first, then the sheet gets the same message; the
            // host's result is the one returned.
            LRESULT lResult = CWnd::WindowProc(message, wParam, lParam);
            if (m_pSheet != nullptr && m_pSheet->m_hWnd != nullptr)
                ::SendMessageA(m_pSheet->m_hWnd, WM_ACTIVATE, wParam, lParam);
            return lResult;
        }
        case WM_NCDESTROY:
            // The sheet window is gone (and a self-owning sheet with it).
            m_pSheet = nullptr;
            // The base must still see this message, since its handling leads to PostNcDestroy.
            break;
        default:
            break;
    }
    return CWnd::WindowProc(message, wParam, lParam);
}

void WSheetMiniFrame::PostNcDestroy() {
    CWnd::PostNcDestroy();
    // With m_bAutoDelete set the host must come from new, and nothing may use it after this.
    if (m_bAutoDelete) delete this;
}
