// The menu button in a top-level window: the drop sequence and its notifications,
// the triggers (click, Space, the mnemonic), the guard against reopening, and its
// drawing. The popup menu's own loop is ended from a thread timer, which also looks
// at the button and the menu while it is open.
#include "ui/framework/menubtn.h"

#include <gtest/gtest.h>

#include <vector>

#include "classlib/classlib.h"
#include "testsupport/surface.h"

namespace {

using testsupport::DibSurface;

const UINT kButtonId = 500;
const UINT kItemFirst = 41001, kItemSecond = 41002;

class Parent : public CWnd {
public:
    std::vector<int> m_codes;      // button notifications
    std::vector<UINT> m_commands;  // menu commands
protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND) {
            if (lParam != 0)
                m_codes.push_back(HIWORD(wParam));
            else
                m_commands.push_back(LOWORD(wParam));
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

/* What the timer saw while the menu was open, and how it ends the menu. */
struct MenuWatch {
    WMenuButton *button = nullptr;
    bool fired = false;
    bool pressed = false;
    bool menuShown = false;
    POINT menuAt = {};
    int halftonePixels = 0;
    bool pick = false;  // choose the second item instead of cancelling
};
MenuWatch g_watch;

void CALLBACK OnMenuTimer(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    g_watch.fired = true;
    g_watch.pressed = g_watch.button->IsPressed() != FALSE;
    HWND menu = ::FindWindowA("#32768", nullptr);
    g_watch.menuShown = menu != nullptr && ::IsWindowVisible(menu);
    if (menu != nullptr) {
        RECT rc;
        ::GetWindowRect(menu, &rc);
        g_watch.menuAt = {rc.left, rc.top};
    }
    RECT client;
    g_watch.button->GetClientRect(&client);
    DibSurface surface(client.right, client.bottom);
    if (testsupport::CaptureWindow(g_watch.button->m_hWnd, surface))
        g_watch.halftonePixels = surface.count(::GetSysColor(COLOR_BTNHIGHLIGHT), 4, 4, 12, 12);
    if (g_watch.pick) {
        ::PostMessageA(g_watch.button->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageA(g_watch.button->m_hWnd, WM_KEYDOWN, VK_DOWN, 0);
        ::PostMessageA(g_watch.button->m_hWnd, WM_KEYDOWN, VK_RETURN, 0);
    } else {
        ::EndMenu();
    }
}

class MenuButtonTest : public ::testing::Test {
protected:
    void SetUp() override {
        WMenuButtonRegisterClass();
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, "Menu", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                      CRect(60, 60, 360, 260), nullptr, 0));
        m_parent.SetForegroundWindow();
        HWND item = ::CreateWindowExA(0, "WMenuButton", "&Ranges", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20, 20,
                                      120, 26, m_parent.m_hWnd, reinterpret_cast<HMENU>(kButtonId),
                                      AfxGetResourceHandle(), nullptr);
        ASSERT_NE(item, nullptr);
        ASSERT_TRUE(m_button.SubclassWindow(item));
        m_menu.CreatePopupMenu();
        m_menu.AppendMenu(MF_STRING, kItemFirst, "First");
        m_menu.AppendMenu(MF_STRING, kItemSecond, "Second");
        testsupport::PumpMessages();
        g_watch = MenuWatch();
        g_watch.button = &m_button;
    }
    void TearDown() override {
        m_button.DestroyWindow();
        m_parent.DestroyWindow();
        testsupport::PumpMessages();
        CHandleMapBase::DeleteAllTemp();
    }
    UINT_PTR ArmTimer(bool pick = false) {
        g_watch.pick = pick;
        g_watch.fired = false;
        return ::SetTimer(nullptr, 0, 150, OnMenuTimer);
    }
    void Press() { m_button.SendMessage(WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 10)); }

    Parent m_parent;
    WMenuButton m_button;
    CMenu m_menu;
};

TEST_F(MenuButtonTest, WithoutAMenuAClickStillSendsBothCodes) {
    EXPECT_EQ(m_button.GetDropMenu(), nullptr);
    Press();
    EXPECT_EQ(m_parent.m_codes, (std::vector<int>{MBN_DROPDOWN, MBN_CLOSEUP}));
    EXPECT_FALSE(m_button.IsPressed());
    EXPECT_EQ(::GetFocus(), m_button.m_hWnd);  // the click takes the focus
    EXPECT_EQ(m_button.SendMessage(WM_GETDLGCODE), DLGC_BUTTON);
}

TEST_F(MenuButtonTest, TheMenuDropsBelowTheButtonAndItsCommandGoesToTheReceiver) {
    m_button.SetMenu(&m_menu, &m_parent);
    EXPECT_EQ(m_button.GetReceiver(), &m_parent);
    ArmTimer(true);
    Press();
    ASSERT_TRUE(g_watch.fired);
    EXPECT_TRUE(g_watch.pressed);
    EXPECT_TRUE(g_watch.menuShown);
    RECT rc;
    m_button.GetWindowRect(&rc);
    EXPECT_EQ(g_watch.menuAt.x, rc.left);
    EXPECT_EQ(g_watch.menuAt.y, rc.bottom);
    EXPECT_GT(g_watch.halftonePixels, 10);  // pushed in: half the face is highlight
    testsupport::PumpMessages();
    EXPECT_EQ(m_parent.m_commands, (std::vector<UINT>{kItemSecond}));
    EXPECT_EQ(m_parent.m_codes, (std::vector<int>{MBN_DROPDOWN, MBN_CLOSEUP}));
    EXPECT_FALSE(m_button.IsPressed());
}

TEST_F(MenuButtonTest, TheClickThatClosedTheMenuDoesNotReopenIt) {
    m_button.SetMenu(&m_menu, &m_parent);
    // The second click comes at once, as the one that dismissed the menu on the button. A
    // machine too slow to make it within the reopen delay gets the menu again: a guard timer
    // closes it, so the case never waits on the menu, and the pair is tried again.
    for (int attempt = 0;; ++attempt) {
        // A retry follows the guard's close: its first click must come after the reopen delay.
        if (attempt > 0) ::Sleep(80);
        m_parent.m_codes.clear();
        ArmTimer();
        Press();
        ASSERT_TRUE(g_watch.fired);
        DWORD closed = ::GetTickCount();
        UINT_PTR guard = ArmTimer();
        Press();
        bool reopened = g_watch.fired;
        if (!reopened) ::KillTimer(nullptr, guard);
        if (reopened && ::GetTickCount() - closed > 40 && attempt < 4) continue;
        EXPECT_FALSE(reopened) << "the click that closed the menu opened it again";
        break;
    }
    EXPECT_EQ(m_parent.m_codes, (std::vector<int>{MBN_DROPDOWN, MBN_CLOSEUP}));
    ::Sleep(80);
    ArmTimer();
    Press();
    EXPECT_TRUE(g_watch.fired);
    EXPECT_EQ(m_parent.m_codes.size(), 4u);
}

TEST_F(MenuButtonTest, SpaceAndTheMnemonicDropTheMenu) {
    struct Case {
        const char *label;
        const char *caption;
        UINT message;
        WPARAM key;
        bool drops;
    } cases[] = {
        {"space", "&Ranges", WM_KEYUP, VK_SPACE, true},
        {"mnemonic", "&Ranges", WM_KEYUP, 'R', true},
        {"mnemonic with alt", "&Ranges", WM_SYSKEYUP, 'R', true},
        {"mnemonic inside the caption", "Colou&r ranges", WM_KEYUP, 'R', true},
        {"lower-case mnemonic", "&ranges", WM_KEYUP, 'R', true},
        {"another key", "&Ranges", WM_KEYUP, 'X', false},
        {"key press is not enough", "&Ranges", WM_KEYDOWN, 'R', false},
        {"no ampersand", "Ranges", WM_KEYUP, 'R', false},
        {"no ampersand, space", "Ranges", WM_KEYUP, VK_SPACE, true},
        {"space with alt", "Ranges", WM_SYSKEYUP, VK_SPACE, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_button.SetWindowText(c.caption);
        m_parent.m_codes.clear();
        m_button.SendMessage(c.message, c.key, 0);
        EXPECT_EQ(!m_parent.m_codes.empty(), c.drops);
    }
}

TEST_F(MenuButtonTest, AMissingReceiverMeansTheMainWindow) {
    m_button.SetMenu(&m_menu, nullptr);
    CWinApp *app = AfxGetApp();
    EXPECT_EQ(m_button.GetReceiver(), app != nullptr ? AfxGetMainWnd() : nullptr);
    EXPECT_EQ(m_button.GetDropMenu(), &m_menu);
}

TEST_F(MenuButtonTest, ReleasedAndDisabledLooks) {
    m_button.SetWindowText("Ranges");
    m_parent.SetFocus();
    m_button.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RECT client;
    m_button.GetClientRect(&client);
    const int w = client.right, h = client.bottom;
    DibSurface up(w, h);
    ASSERT_TRUE(testsupport::CaptureWindow(m_button.m_hWnd, up));
    EXPECT_EQ(up.pixel(0, 5), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(up.pixel(5, 0), ::GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(up.pixel(w - 1, 5), ::GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(up.pixel(5, h - 1), ::GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(up.pixel(w - 2, 5), ::GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(up.pixel(6, 6), ::GetSysColor(COLOR_BTNFACE));
    // Caption and triangle in the text colour; the triangle's top row is its widest
    // and lies right of the caption.
    const int text = up.count(::GetSysColor(COLOR_BTNTEXT), 2, 2, w - 2, h - 2);
    EXPECT_GT(text, 20);
    int rightmost = -1;
    for (int x = w - 3; x > 2 && rightmost < 0; --x)
        for (int y = 2; y < h - 2; ++y)
            if (up.pixel(x, y) == ::GetSysColor(COLOR_BTNTEXT)) {
                rightmost = x;
                break;
            }
    EXPECT_GT(rightmost, w / 2);

    m_button.EnableWindow(FALSE);
    m_button.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    DibSurface off(w, h);
    ASSERT_TRUE(testsupport::CaptureWindow(m_button.m_hWnd, off));
    if (::GetSysColor(COLOR_BTNTEXT) != ::GetSysColor(COLOR_BTNSHADOW)) {
        EXPECT_EQ(off.count(::GetSysColor(COLOR_BTNTEXT), 2, 2, w - 2, h - 2), 0);
    }
    EXPECT_GT(off.count(::GetSysColor(COLOR_BTNSHADOW), 2, 2, w - 2, h - 2), 20);
}

TEST(MenuButtonClass, RegisteredWithTheArrowCursorAndDoubleClicks) {
    WMenuButtonRegisterClass();
    WMenuButtonRegisterClass();  // a second registration fails quietly
    WNDCLASSA wc = {};
    ASSERT_TRUE(::GetClassInfoA(AfxGetResourceHandle(), "WMenuButton", &wc));
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_DBLCLKS));
    EXPECT_NE(wc.hCursor, nullptr);
    EXPECT_EQ(wc.hbrBackground, nullptr);
    EXPECT_EQ(wc.lpfnWndProc, ::DefWindowProcA);
}

}  // namespace
