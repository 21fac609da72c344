/*
 * Puts a combo box on a toolbar, sizes its drop-down list to the screen and lets it be dragged
 * like a toolbar button. Mouse messages to the combo box and to its inner edit control both pass
 * through HandleDragMouse, which swallows them while Alt is held and the toolbars are not locked.
 * The edit control is hooked on its first colour request. Notifications come back through
 * OnChildNotify to virtual handlers, whose result tells whether the parent still sees them.
 */
#include "ui/framework/wtoolcombo.h"

#include <algorithm>

#include "ui/framework/wtoolbar.h"
#include "ui/framework/wtoolsys.h"

IMPLEMENT_DYNAMIC(WNorvaToolBarComboEdit, CEdit)

BOOL IsButtonDragAllowed() { return !IsToolBarSystemLocked() && ::GetKeyState(VK_MENU) < 0; }

static BOOL IsDragMouseMessage(UINT message) {
    switch (message) {
        case WM_SETCURSOR:
        case WM_LBUTTONDOWN:
        case WM_LBUTTONUP:
        case WM_LBUTTONDBLCLK:
        case WM_RBUTTONDOWN:
        case WM_RBUTTONUP:
        case WM_RBUTTONDBLCLK:
        case WM_MOUSEMOVE: return TRUE;
        default: return FALSE;
    }
}

// Offers drag messages to the combo box first, with the point mapped into its client area, as
// HandleDragMouse expects. For WM_SETCURSOR lParam holds no position, but the point is not used in
// that case. Returning TRUE there keeps the arrow from being replaced.
LRESULT WNorvaToolBarComboEdit::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (m_pCombo != nullptr && IsDragMouseMessage(message)) {
        CPoint pt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        ::MapWindowPoints(m_hWnd, m_pCombo->m_hWnd, &pt, 1);
        if (m_pCombo->HandleDragMouse(message, wParam, pt)) return message == WM_SETCURSOR ? TRUE : 0;
    }
    return CEdit::WindowProc(message, wParam, lParam);
}

WNorvaToolBarCombo::WNorvaToolBarCombo() { m_edit.m_pCombo = this; }

WNorvaToolBarCombo::~WNorvaToolBarCombo() {
    // Gives the edit window its own procedure back before m_edit is destroyed; otherwise messages
    // could reach a dead object.
    if (m_edit.m_hWnd != nullptr) m_edit.UnsubclassWindow();
}

int WNorvaToolBarCombo::Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand, UINT nVertCommand,
                               int nImageRow, int nImageIndex, int x, int y) {
    WToolWindowItem::Attach(pToolBar, bHorizontal, nHorzCommand, nVertCommand, nImageRow, nImageIndex, x, y);
    m_pChildWnd = this;
    // The extended interface lets the Down arrow open the list. Without a window yet, the step is
    // skipped.
    if (m_hWnd != nullptr) SendMessage(CB_SETEXTENDEDUI, TRUE, 0);
    return 1;
}

BOOL WNorvaToolBarCombo::WantsSeparators() const { return TRUE; }
DWORD WNorvaToolBarCombo::IsTabStop() const { return 1; }

void WNorvaToolBarCombo::TakeFocus() {
    if (m_hWnd != nullptr) SetFocus();
}

int WNorvaToolBarCombo::GetMaxDropHeight() { return ::GetSystemMetrics(SM_CYSCREEN) * 2 / 3; }
int WNorvaToolBarCombo::GetMinDropHeight() { return ::GetSystemMetrics(SM_CYSCREEN) / 3; }

// Resizes the window just before the list opens, since a combo box's height includes its list. An
// empty list gets three times the closed height.
BOOL WNorvaToolBarCombo::OnDropDown() {
    int n = static_cast<int>(SendMessage(CB_GETCOUNT));
    RECT rcDropped;
    SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&rcDropped));
    CRect rcWindow;
    GetWindowRect(&rcWindow);
    int h = rcWindow.Height();
    int wanted;
    if (n <= 0) {
        wanted = 3 * h;
    } else {
        // An item height of 0 or an error leaves the list as it is.
        LRESULT lItem = SendMessage(CB_GETITEMHEIGHT, 0, 0);
        if (lItem == CB_ERR || lItem <= 0) return FALSE;
        int nItem = static_cast<int>(lItem);
        int room = std::min(::GetSystemMetrics(SM_CYSCREEN) - static_cast<int>(rcDropped.top), GetMaxDropHeight());
        // With too little room below, the full maximum is used, as Windows can open the list
        // upwards. On a 1080-pixel screen the limits are 360 and 720.
        if (room < GetMinDropHeight()) room = GetMaxDropHeight();
        wanted = (n + 1) * nItem + h;
        if (wanted > room) {
            // Whole items that end above the room's end, and at least one.
            int k = std::max(1, static_cast<int>((rcWindow.top + room - rcWindow.bottom) / nItem));
            // Example: 50 items of 16 pixels, closed height 24, top at 500 on a 1080-pixel screen.
            // The room is 580 and 840 is wanted, so k = 556 / 16 = 34 and the height becomes 569.
            wanted = k * nItem + h + 1;
        }
    }
    if (wanted != rcDropped.bottom - rcDropped.top)
        SetWindowPos(nullptr, 0, 0, rcWindow.Width(), wanted, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return FALSE;
}

void WNorvaToolBarCombo::SubclassEdit(HWND hWndEdit) {
    if (m_edit.m_hWnd == nullptr) m_edit.SubclassWindow(hWndEdit);
}

// FALSE from these defaults lets the notification go on to the parent; an override returns TRUE to
// keep it.
BOOL WNorvaToolBarCombo::OnCloseUp() { return FALSE; }
BOOL WNorvaToolBarCombo::OnDblClk() { return FALSE; }
BOOL WNorvaToolBarCombo::OnEditChange() { return FALSE; }
BOOL WNorvaToolBarCombo::OnEditUpdate() { return FALSE; }
BOOL WNorvaToolBarCombo::OnErrSpace() { return FALSE; }
BOOL WNorvaToolBarCombo::OnComboKillFocus() { return FALSE; }
BOOL WNorvaToolBarCombo::OnSelChange() { return FALSE; }
BOOL WNorvaToolBarCombo::OnComboSetFocus() { return FALSE; }

// Closing the list without a choice counts as Escape, and OnSelEndOk treats a choice as Enter.
// TRUE ends the notification here.
BOOL WNorvaToolBarCombo::OnSelEndCancel() {
    OnEscapeKey();
    return TRUE;
}

BOOL WNorvaToolBarCombo::OnSelEndOk() {
    OnEnterKey();
    return TRUE;
}

BOOL WNorvaToolBarCombo::PreCreateWindow(CREATESTRUCT &cs) {
    // The toolbar decides when the combo box appears.
    cs.style &= ~WS_VISIBLE;
    return CComboBox::PreCreateWindow(cs);
}

BOOL WNorvaToolBarCombo::OnChildNotify(UINT message, WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    if (message != WM_COMMAND) return CComboBox::OnChildNotify(message, wParam, lParam, pResult);
    BOOL bDone;
    switch (static_cast<short>(HIWORD(wParam))) {
        case CBN_SELCHANGE: bDone = OnSelChange(); break;
        case CBN_DBLCLK: bDone = OnDblClk(); break;
        case CBN_SETFOCUS: bDone = OnComboSetFocus(); break;
        case CBN_KILLFOCUS: bDone = OnComboKillFocus(); break;
        case CBN_EDITCHANGE: bDone = OnEditChange(); break;
        case CBN_EDITUPDATE: bDone = OnEditUpdate(); break;
        case CBN_DROPDOWN: bDone = OnDropDown(); break;
        case CBN_CLOSEUP: bDone = OnCloseUp(); break;
        case CBN_SELENDOK: bDone = OnSelEndOk(); break;
        case CBN_SELENDCANCEL: bDone = OnSelEndCancel(); break;
        default: return CComboBox::OnChildNotify(message, wParam, lParam, pResult);
    }
    if (pResult != nullptr) *pResult = 0;
    return bDone;
}

// TRUE means the message is used up. While dragging is allowed that includes button releases and
// right clicks, so the control does not react to them; a left press starts the drag in screen
// coordinates.
BOOL WNorvaToolBarCombo::HandleDragMouse(UINT message, WPARAM, CPoint ptClient) {
    if (!IsButtonDragAllowed()) return FALSE;
    if (message == WM_SETCURSOR) {
        ::SetCursor(::LoadCursorA(nullptr, IDC_ARROW));
    } else if (message == WM_LBUTTONDOWN && m_pToolBar != nullptr) {
        CPoint pt = ptClient;
        ClientToScreen(&pt);
        m_pToolBar->BeginButtonDrag(pt.x, pt.y);
    }
    return TRUE;
}

LRESULT WNorvaToolBarCombo::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    // The combo box creates its edit control itself, and this message carries that window in
    // lParam. The flag limits the hook to the first request, and the message still goes on to the
    // base class for its colours.
    if (message == WM_CTLCOLOREDIT && !m_bEditSubclassed) {
        m_bEditSubclassed = TRUE;
        SubclassEdit(reinterpret_cast<HWND>(lParam));
    }
    if (IsDragMouseMessage(message)) {
        CPoint pt(static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam)));
        if (HandleDragMouse(message, wParam, pt)) return message == WM_SETCURSOR ? TRUE : 0;
    }
    return CComboBox::WindowProc(message, wParam, lParam);
}
