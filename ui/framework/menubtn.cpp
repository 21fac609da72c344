/*
 * Draws and runs a push button that opens a popup menu beneath itself. Clicks, the space bar and
 * the caption's mnemonic reach WindowProc, which calls DropMenu; that call tells the parent,
 * paints the pressed look and stays inside the menu loop until the menu closes. m_bPressed carries
 * the state from DropMenu to Paint, and m_dwLastClose carries the closing time to the next click.
 * SetMenu has to run before a drop can show a menu; without one, DropMenu still sends both
 * notifications.
 */
#include "ui/framework/menubtn.h"

#include <cctype>
#include <cstring>

#include "classlib/classlib.h"
#include "base/base.h"
#include "ui/framework/wctlutil.h"
#include "ui/framework/wprodinfo.h"

namespace {

const char kMenuButtonClass[] = "WMenuButton";

/* A click that dismissed the menu over the button must not drop it again. */
const DWORD kReopenDelay = 50;

// x1 and y1 lie one past the last pixel, because FillRect leaves out the right and bottom edges.
void FillBar(HDC hDC, int x0, int y0, int x1, int y1, COLORREF c) {
    HBRUSH brush = ::CreateSolidBrush(c);
    RECT r = {x0, y0, x1, y1};
    ::FillRect(hDC, &r, brush);
    ::DeleteObject(brush);
}

/* Top and left lines in one colour, bottom and right in another. */
void BevelFrame(HDC hDC, const RECT &rc, COLORREF topLeft, COLORREF bottomRight) {
    // The first two bars stop one pixel short, so the top right and bottom left corners belong to
    // the second colour.
    FillBar(hDC, rc.left, rc.top, rc.right - 1, rc.top + 1, topLeft);
    FillBar(hDC, rc.left, rc.top, rc.left + 1, rc.bottom - 1, topLeft);
    FillBar(hDC, rc.left, rc.bottom - 1, rc.right, rc.bottom, bottomRight);
    FillBar(hDC, rc.right - 1, rc.top, rc.right, rc.bottom, bottomRight);
}

// The width is made odd so that the rows, each two pixels narrower than the one above, end in a
// single pixel. Height 16 gives width 10, raised to 11, and 6 rows of 11, 9, 7, 5, 3 and 1 pixels
// that start 5 below top.
void Triangle(HDC hDC, int right, int top, int height, COLORREF c) {
    int width = height - 6;
    if (width < 1) width = 1;
    if (!(width & 1)) ++width;
    const int rows = (width + 1) / 2;
    const int y = top + (height - rows) / 2;
    const int left = right - width;
    for (int r = 0; left + r < right - r; ++r) FillBar(hDC, left + r, y + r, right - r, y + r + 1, c);
}

}  // namespace

void WMenuButtonRegisterClass() {
    WinRegisterClass(WGetResourceInstance(), kMenuButtonClass, ::DefWindowProcA, CS_DBLCLKS, 0,
                     ::LoadCursor(nullptr, IDC_ARROW));
}

WMenuButton::WMenuButton() : m_bPressed(FALSE), m_dwLastClose(0), m_pMenu(nullptr), m_pReceiver(nullptr) {}

void WMenuButton::NotifyParent(int nCode) {
    HWND parent = ::GetParent(m_hWnd);
    if (parent != nullptr)
        ::SendMessageA(parent, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(), nCode),
                       reinterpret_cast<LPARAM>(m_hWnd));
}

void WMenuButton::OnDropDown() { NotifyParent(MBN_DROPDOWN); }

void WMenuButton::OnCloseUp() { NotifyParent(MBN_CLOSEUP); }

void WMenuButton::SetMenu(CMenu *pMenu, CWnd *pReceiver) {
    m_pMenu = pMenu;
    // Without an application or main window the receiver stays null, and DropMenu then makes the
    // button itself the menu's owner.
    m_pReceiver = pReceiver != nullptr ? pReceiver : (AfxGetApp() != nullptr ? AfxGetMainWnd() : nullptr);
}

UINT WMenuButton::GetMnemonic() const {
    if (m_hWnd == nullptr) return 0;
    CString text;
    GetWindowText(text);
    const char *s = text;
    const char *amp = std::strchr(s, '&');
    if (amp == nullptr || amp[1] == '\0') return 0;
    return static_cast<UINT>(std::toupper(static_cast<unsigned char>(amp[1])));
}

void WMenuButton::DropMenu() {
    // The notification goes out before m_pMenu is read, so a handler can still set or fill the
    // menu for this drop.
    OnDropDown();
    m_bPressed = TRUE;
    // RDW_UPDATENOW paints the pressed look at once, before the menu loop takes over.
    RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    if (m_pMenu != nullptr && m_pMenu->GetSafeHmenu() != nullptr) {
        RECT rc;
        GetWindowRect(&rc);
        TPMPARAMS tpm = {};
        tpm.cbSize = sizeof tpm;
        tpm.rcExclude = rc;
        HWND owner = GetSafeHwnd(m_pReceiver);
        if (owner == nullptr) owner = m_hWnd;  // the menu needs an owner to run at all
        ::TrackPopupMenuEx(m_pMenu->GetSafeHmenu(), 0, rc.left, rc.bottom, owner, &tpm);
        // TrackPopupMenuEx returns when the menu has closed, so this is the closing time that
        // WindowProc measures the next click against.
        m_dwLastClose = ::GetTickCount();
    }
    m_bPressed = FALSE;
    // The menu loop dispatches messages, and one of them may have destroyed the window.
    if (::IsWindow(m_hWnd)) RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    OnCloseUp();
}

void WMenuButton::Paint(HDC hDC) {
    RECT client;
    GetClientRect(&client);
    const int cx = client.right, cy = client.bottom;
    HDC mem = ::CreateCompatibleDC(hDC);
    HBITMAP bmp = ::CreateCompatibleBitmap(hDC, cx > 0 ? cx : 1, cy > 0 ? cy : 1);
    HGDIOBJ oldBmp = ::SelectObject(mem, bmp);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE), hilite = ::GetSysColor(COLOR_BTNHIGHLIGHT);
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW), frame = ::GetSysColor(COLOR_WINDOWFRAME);
    RECT inner = client;
    ::InflateRect(&inner, -1, -1);
    if (!m_bPressed) {
        FillBar(mem, 0, 0, cx, cy, face);
        BevelFrame(mem, client, hilite, frame);
        BevelFrame(mem, inner, face, shadow);
    } else {
        static const WORD kHalftone[8] = {0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA};
        HBITMAP pattern = ::CreateBitmap(8, 8, 1, 1, kHalftone);
        // A monochrome pattern brush has no colours of its own: its 0 bits take the DC's text
        // colour and its 1 bits the background colour, so both are set before the fill.
        HBRUSH brush = ::CreatePatternBrush(pattern);
        ::SetTextColor(mem, face);
        ::SetBkColor(mem, hilite);
        ::FillRect(mem, &client, brush);
        ::DeleteObject(brush);
        ::DeleteObject(pattern);
        BevelFrame(mem, client, frame, hilite);
        BevelFrame(mem, inner, shadow, face);
    }
    CString text;
    GetWindowText(text);
    HWND parent = ::GetParent(m_hWnd);
    HFONT font =
        parent != nullptr ? reinterpret_cast<HFONT>(::SendMessageA(parent, WM_GETFONT, 0, 0)) : nullptr;
    HGDIOBJ oldFont = font != nullptr ? ::SelectObject(mem, font) : nullptr;
    RECT box = {0, 0, 0, 0};
    ::DrawTextA(mem, text, -1, &box, DT_SINGLELINE | DT_CALCRECT);
    SIZE nn = {};
    ::GetTextExtentPoint32A(mem, "NN", 2, &nn);
    // The width of "NN" makes room for the triangle after the caption. With a 100 by 24 client, a
    // 40 by 13 caption and 16 for "NN", the box is 56 wide and runs from 22 to 78 across and 4 to
    // 17 down.
    box.right += nn.cx;
    if (box.bottom - box.top < nn.cy) box.bottom = box.top + nn.cy;
    const int bw = box.right - box.left, bh = box.bottom - box.top;
    ::SetRect(&box, (cx - bw) / 2, (cy - bh) / 2 - 1, (cx - bw) / 2 + bw, (cy - bh) / 2 - 1 + bh);
    if (m_bPressed) ::OffsetRect(&box, 1, 1);
    ::SetBkMode(mem, TRANSPARENT);
    auto caption = [&](int dx, int dy, COLORREF c) {
        RECT r = box;
        ::OffsetRect(&r, dx, dy);
        ::SetTextColor(mem, c);
        ::DrawTextA(mem, text, -1, &r, DT_SINGLELINE | DT_LEFT | DT_VCENTER);
        Triangle(mem, r.right - 1, r.top, bh, c);
    };
    if (IsWindowEnabled()) {
        caption(0, 0, ::GetSysColor(COLOR_BTNTEXT));
    } else {
        // The disabled look is etched: the highlight copy goes down first, one pixel right and
        // down, and the shadow copy covers it.
        caption(1, 1, hilite);
        caption(0, 0, shadow);
    }
    if (oldFont != nullptr) ::SelectObject(mem, oldFont);
    if (::GetFocus() == m_hWnd) {
        RECT focus = client;
        ::InflateRect(&focus, -3, -3);
        ::DrawFocusRect(mem, &focus);
    }
    ::BitBlt(hDC, 0, 0, cx, cy, mem, 0, 0, SRCCOPY);
    ::SelectObject(mem, oldBmp);
    ::DeleteObject(bmp);
    ::DeleteDC(mem);
}

LRESULT WMenuButton::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    LRESULT lResult = 0;
    if (WPaintedControlMessage(m_hWnd, message, DLGC_BUTTON, [this](HDC hDC) { Paint(hDC); }, &lResult))
        return lResult;
    switch (message) {
        case WM_LBUTTONDOWN:
        case WM_LBUTTONDBLCLK:
            SetFocus();
            // The unsigned difference stays right when the tick count wraps. After a close at
            // 1000, a press at 1030 is ignored and one at 1051 drops the menu.
            if (::GetTickCount() - m_dwLastClose > kReopenDelay) DropMenu();
            return 0;
        case WM_KEYUP:
        case WM_SYSKEYUP:
            // For letters and digits the virtual key code equals the upper-case character, so it
            // compares directly with the mnemonic. The test for 0 keeps a caption without a
            // mnemonic from matching.
            if ((message == WM_KEYUP && wParam == VK_SPACE) || (wParam != 0 && wParam == GetMnemonic())) {
                DropMenu();
                return 0;
            }
            return CWnd::WindowProc(message, wParam, lParam);
        case WM_ENABLE:
        case WM_SETFOCUS:
        case WM_KILLFOCUS:
            // No erase is needed, since Paint copies a complete picture over the client area.
            Invalidate(FALSE);
            return CWnd::WindowProc(message, wParam, lParam);
        default:
            return CWnd::WindowProc(message, wParam, lParam);
    }
}
