// The framework toolbar's input with real mouse and keyboard input (SendInput) on a
// shown frame: clicks and tracked presses on buttons, the current-command flyout
// button, Tab, Enter and Escape among combo boxes, the toolbar menu, command updates
// while typing and Alt presses on combo boxes.
#include "testsupport/toolbartest.h"

#include <string>

#include "testsupport/controlhost.h"
#include "classlib/classlib.h"

namespace {

using namespace tbtest;
using controlhost::Button;
using controlhost::Key;

using namespace tbtest::loop;

// The real pointer to a point of a window's client area.
void MoveTo(CWnd *pWnd, CPoint pt) { ASSERT_TRUE(controlhost::MoveTo(pWnd->m_hWnd, pt.x, pt.y)); }

// Taps a key and waits until its release has been handled.
void Tap(WORD vk) {
    int ups = g_keyUps;
    ASSERT_TRUE(Key(vk, true));
    ASSERT_TRUE(Key(vk, false));
    EXPECT_TRUE(PumpUntil([&] { return g_keyUps > ups; }));
}

// Presses the left button over one point and releases it over another, through
// `via` on the way, and waits until the release has been handled. A key to hold is
// pressed once the pointer is there: moving the pointer takes the modifier keys from
// the display, which knows nothing of keys sent as input.
void Drag(CWnd *pWnd, CPoint from, const std::vector<CPoint> &via, CWnd *pUpWnd, CPoint to, WORD held = 0) {
    MoveTo(pWnd, from);
    Pump();
    int ups = g_lButtonUps;
    if (held != 0) {
        ASSERT_TRUE(Key(held, true));
    }
    ASSERT_TRUE(Button(true));
    for (CPoint pt : via) MoveTo(pWnd, pt);
    MoveTo(pUpWnd, to);
    ASSERT_TRUE(Button(false));
    // A tracked press takes the release in its own loop; the capture then is free.
    EXPECT_TRUE(PumpUntil([&] { return g_lButtonUps > ups || (::GetCapture() == nullptr && ::GetAsyncKeyState(VK_LBUTTON) >= 0); }));
    if (held != 0) {
        // Another key first, so that letting Alt go alone does not enter the menu.
        Tap(VK_SHIFT);
        ASSERT_TRUE(Key(held, false));
    }
    Pump();
}

void Click(CWnd *pWnd, CPoint pt, WORD held = 0) { Drag(pWnd, pt, {}, pWnd, pt, held); }

bool IsDown(WToolItem *pItem) { return static_cast<WToolButtonItem *>(pItem)->IsDown(); }

// A combo box that creates its window when it is attached, as the application's do,
// and logs the Enter and Escape calls it gets: E and X while it has the focus, e and
// x after it has lost it (the list's end of selection when the focus leaves).
class KeyCombo : public WNorvaToolBarCombo {
public:
    std::string m_log;
    int Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand, UINT nVertCommand, int nImageRow,
               int nImageIndex, int x, int y) override {
        if (m_hWnd == nullptr &&
            !Create(WS_CHILD | WS_VSCROLL | CBS_DROPDOWN, CRect(0, 0, 100, 120), pToolBar, nHorzCommand))
            return 0;
        AddString("one");
        AddString("two");
        return WNorvaToolBarCombo::Attach(pToolBar, bHorizontal, nHorzCommand, nVertCommand, nImageRow, nImageIndex,
                                          x, y);
    }
    void OnEnterKey() override { m_log += HasFocus() ? 'E' : 'e'; }
    void OnEscapeKey() override { m_log += HasFocus() ? 'X' : 'x'; }
    bool HasFocus() const {
        HWND hFocus = ::GetFocus();
        return hFocus != nullptr && (hFocus == m_hWnd || ::IsChild(m_hWnd, hFocus));
    }
};

// A toolbar that records the button drags it is asked to start.
class DragBar : public WNorvaToolBar {
public:
    std::vector<CPoint> m_drags;
    BOOL BeginButtonDrag(int x, int y) override {
        m_drags.emplace_back(x, y);
        return FALSE;
    }
};

class ToolInputTest : public ToolBarFixture {
protected:
    void SetUp() override {
        ToolBarFixture::SetUp();
        if (HasFatalFailure()) return;
        m_pFrame->ShowWindow(SW_SHOW);
        m_pFrame->UpdateWindow();
        ::SetForegroundWindow(m_pFrame->m_hWnd);
        m_pFrame->SetFocus();
        Pump();
        g_lButtonUps = g_keyUps = 0;
        m_pFrame->m_commands.clear();
    }
    void TearDown() override {
        Key(VK_MENU, false);
        ::ReleaseCapture();
        Pump();
        ToolBarFixture::TearDown();
    }
    /* The commands the frame has got after the posted ones have arrived. */
    std::vector<Command> Commands() {
        Pump();
        return m_pFrame->m_commands;
    }
    /* Presses on an item, moves over others and releases over one (-1: off the bar). */
    void DragItems(WNorvaToolBar *pBar, int pressed, const std::vector<int> &over, int released) {
        std::vector<CPoint> via;
        for (int i : over) via.push_back(Centre(pBar->GetItem(i)));
        CPoint from = Centre(pBar->GetItem(pressed));
        if (released < 0)
            Drag(pBar, from, via, m_pFrame, CPoint(300, 200));
        else
            Drag(pBar, from, via, pBar, Centre(pBar->GetItem(released)));
    }
    /* The frame got the command (0: none) posted with code 1 and no control window. */
    void ExpectPosted(UINT nCommand) {
        std::vector<Command> got = Commands();
        if (nCommand == 0) {
            EXPECT_TRUE(got.empty());
            return;
        }
        ASSERT_EQ(got.size(), 1u);
        EXPECT_EQ(got[0].wParam, MAKEWPARAM(nCommand, 1));
        EXPECT_EQ(got[0].lParam, 0);
    }
    /* Combo boxes inserted into a toolbar at the indexes, then the bar laid out again. */
    std::vector<KeyCombo *> AddCombos(WNorvaToolBar *pBar, std::initializer_list<int> at) {
        std::vector<KeyCombo *> combos;
        for (int index : at) {
            KeyCombo *pCombo = new KeyCombo;
            EXPECT_TRUE(pCombo->Attach(pBar, TRUE, kCombo, 0, 0, 0, 0, 0));
            pCombo->WToolWindowItem::SetFont(GetToolBarFont());
            pBar->m_items.InsertAt(index, static_cast<WToolItem *>(pCombo));
            combos.push_back(pCombo);
        }
        pBar->RecalcLayouts();
        CSize size = pBar->CalcLayoutSize(WDOCK_TOP);
        pBar->SetWindowPos(nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Pump();
        return combos;
    }
};


// Buttons ------------------------------------------------------------------------------------------------

TEST_F(ToolInputTest, AClickPostsTheCommandOnlyWhenReleasedOverTheButton) {
    WNorvaToolBar *pBar = MakeBar({kPlain, kOther, kFrameRow});
    Pump();
    WToolItem *pPlain = pBar->GetItem(0), *pOther = pBar->GetItem(1);
    pBar->GetItem(2)->Enable(FALSE);
    struct Case {
        const char *label;
        int pressed;  // item index
        int released; // item index, -1 off the toolbar
        UINT posted;  // 0 none
    } cases[] = {
        {"released over it", 0, 0, kPlain},
        {"released off the toolbar", 1, -1, 0},
        {"released over another button", 0, 1, 0},
        {"a disabled button", 2, 2, 0},
        {"the other button", 1, 1, kOther},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_pFrame->m_commands.clear();
        DragItems(pBar, c.pressed, {}, c.released);
        ExpectPosted(c.posted);
        // Released: no item holds the capture and every button is up again.
        EXPECT_EQ(pBar->GetCapturedItem(), nullptr);
        EXPECT_EQ(::GetCapture(), nullptr);
        EXPECT_FALSE(IsDown(pPlain));
        EXPECT_FALSE(IsDown(pOther));
    }
}

TEST_F(ToolInputTest, ACurrentCommandFlyoutButtonRunsItsCommandOnceAndChecksItself) {
    WNorvaToolBar *pBar = MakeBar({kPlain, kCurrent});
    Pump();
    auto *pCurrent = static_cast<WToolCurrentFlyoutItem *>(pBar->GetItem(1));
    ASSERT_EQ(pCurrent->GetCheck(), 0);
    // Away from the corner square, which opens the flyout at once.
    RECT rc;
    pCurrent->GetRect(&rc);
    CPoint pt(rc.left + 4, rc.top + 4);
    Click(pBar, pt);
    ExpectPosted(kDefault);
    EXPECT_EQ(pCurrent->GetCheck(), 1);
    EXPECT_FALSE(pCurrent->IsDown());
    EXPECT_EQ(::GetCapture(), nullptr);
    // Checked now: a second click (apart from the first, not a double click) runs nothing.
    Click(pBar, CPoint(rc.left + 12, rc.top + 4));
    m_pFrame->m_commands.clear();
    ExpectPosted(0);
    EXPECT_EQ(pCurrent->GetCheck(), 1);
    EXPECT_FALSE(pCurrent->IsDown());
}

TEST_F(ToolInputTest, WithPressCaptureTheButtonReleasedOverActs) {
    WNorvaToolBar *pBar = MakeBar({kPlain, kFrameRow, kOther});
    pBar->m_bPressCapture = TRUE;
    Pump();
    struct Case {
        const char *label;
        int pressed;
        std::vector<int> via;
        int released;  // -1 off the toolbar
        UINT posted;
    } cases[] = {
        // Consecutive presses lie apart, so that none makes a double click.
        {"across to the last", 0, {1}, 2, kOther},
        {"there and back", 2, {1, 0}, 2, kOther},
        {"off the toolbar", 0, {1}, -1, 0},
        {"across to the first", 1, {2}, 0, kPlain},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_pFrame->m_commands.clear();
        // The press, its moves and its release all run inside the press's own loop.
        DragItems(pBar, c.pressed, c.via, c.released);
        EXPECT_FALSE(pBar->m_bPressTracking);
        ExpectPosted(c.posted);
        for (int i = 0; i < pBar->GetItemCount(); ++i) {
            SCOPED_TRACE(i);
            EXPECT_FALSE(IsDown(pBar->GetItem(i)));
        }
    }
}

// Keyboard ----------------------------------------------------------------------------------------------

TEST_F(ToolInputTest, TabMovesAmongEnabledComboBoxesCyclically) {
    WNorvaToolBar *pBar = MakeBar({kPlain, kOther});
    // combo, button, combo, button, combo (disabled)
    std::vector<KeyCombo *> c = AddCombos(pBar, {0, 2, 4});
    c[2]->Enable(FALSE);
    struct Case {
        const char *label;
        int from;
        bool shift;
        int to;
    } cases[] = {
        {"forward past a button", 0, false, 1},
        {"from the last enabled to the first", 1, false, 0},
        {"backward from the first to the last enabled", 0, true, 1},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.label);
        c[k.from]->TakeFocus();
        Pump();
        ASSERT_TRUE(c[k.from]->HasFocus());
        for (KeyCombo *p : c) p->m_log.clear();
        if (k.shift) {
            ASSERT_TRUE(Key(VK_SHIFT, true));
        }
        Tap(VK_TAB);
        if (k.shift) {
            ASSERT_TRUE(Key(VK_SHIFT, false));
        }
        Pump();
        EXPECT_TRUE(c[k.to]->HasFocus());
        // The combo box left is committed as with Enter before the focus moves.
        EXPECT_EQ(c[k.from]->m_log, "Ex");
        EXPECT_EQ(c[k.to]->m_log, "");
    }
    // With no other enabled combo box the focus stays.
    c[0]->Enable(FALSE);
    c[1]->TakeFocus();
    Pump();
    Tap(VK_TAB);
    EXPECT_TRUE(c[1]->HasFocus());
}

TEST_F(ToolInputTest, EnterAndEscapeCommitOrCancelAndReturnTheFocusToTheFrame) {
    WNorvaToolBar *pBar = MakeBar({kPlain});
    KeyCombo *pCombo = AddCombos(pBar, {1})[0];
    struct Case {
        WORD key;
        const char *log;
    } cases[] = {{VK_RETURN, "Ex"}, {VK_ESCAPE, "Xx"}};
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << "key " << k.key);
        pCombo->TakeFocus();
        Pump();
        ASSERT_TRUE(pCombo->HasFocus());
        pCombo->m_log.clear();
        Tap(k.key);
        EXPECT_EQ(pCombo->m_log, k.log);
        EXPECT_EQ(::GetFocus(), m_pFrame->m_hWnd);
    }
}

TEST_F(ToolInputTest, TypingInAComboBoxSuspendsCommandUpdates) {
    // kNoNewline has no handler, so an update disables it.
    WNorvaToolBar *pBar = MakeBar({kNoNewline, kPlain});
    KeyCombo *pCombo = AddCombos(pBar, {2})[0];
    WToolItem *pNoHandler = pBar->GetItem(0);
    pCombo->TakeFocus();
    Pump();
    Tap('A');
    Tap('B');
    EXPECT_EQ(controlhost::Text(pCombo->m_hWnd), "ab");
    pBar->OnUpdateCmdUI(m_pFrame, TRUE);
    EXPECT_TRUE(pNoHandler->IsEnabled());
    EXPECT_TRUE(pCombo->HasFocus());
    // Once the focus has left, updates run again.
    m_pFrame->SetFocus();
    pBar->OnUpdateCmdUI(m_pFrame, TRUE);
    EXPECT_FALSE(pNoHandler->IsEnabled());
    EXPECT_TRUE(pBar->GetItem(1)->IsEnabled());
}

// Alt held on a combo box --------------------------------------------------------------------------------

TEST_F(ToolInputTest, AltPressOnAComboBoxAsksForAButtonDragWhileUnlocked) {
    struct Case {
        const char *label;
        BOOL locked;
        bool alt;
        bool drag;
    } cases[] = {
        {"unlocked with Alt", FALSE, true, true},
        {"unlocked without Alt", FALSE, false, false},
        {"locked with Alt", TRUE, true, false},
    };
    int id = 1;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        InitToolBarSystem(kButtons, static_cast<int>(std::size(kButtons)), 10, 11, 0, 0, "", kFlyouts, 2, 0, c.locked);
        DragBar *pBar = new DragBar;
        ASSERT_TRUE(pBar->Create(m_pFrame, id, WTOOLBAR_STYLE_VISIBLE));
        pBar->SetWindowPos(nullptr, 0, 40 * id++, 200, 34, SWP_NOZORDER | SWP_NOACTIVATE);
        KeyCombo *pCombo = AddCombos(pBar, {0})[0];
        pBar->SetWindowPos(nullptr, 0, 0, 200, 34, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        Pump();
        m_pFrame->SetFocus();
        RECT rc;
        pCombo->GetClientRect(&rc);
        CPoint pt(10, rc.bottom / 2);  // on the edit field
        Click(pCombo, pt, c.alt ? VK_MENU : 0);
        CPoint screen = pt;
        pCombo->ClientToScreen(&screen);
        if (c.drag) {
            ASSERT_EQ(pBar->m_drags.size(), 1u);
            // The press point is handed over in screen coordinates.
            EXPECT_LE(std::abs(pBar->m_drags[0].x - screen.x), 1);
            EXPECT_LE(std::abs(pBar->m_drags[0].y - screen.y), 1);
            // Consumed: the combo box took neither the focus nor opened its list.
            EXPECT_FALSE(pCombo->HasFocus());
            EXPECT_FALSE(pCombo->GetDroppedState());
        } else {
            EXPECT_TRUE(pBar->m_drags.empty());
            EXPECT_TRUE(pCombo->HasFocus());
        }
        pCombo->ShowDropDown(FALSE);
        m_pFrame->SetFocus();
        Pump();
    }
}

// Toolbar menu -------------------------------------------------------------------------------------------

struct MenuEntry {
    UINT id;
    std::string text;
    bool checked;
};
std::vector<MenuEntry> g_menu;
UINT g_choose = 0;  // the entry the timer clicks, 0 none (the menu is ended)

// Reads the open popup menu, then clicks the chosen entry or ends the menu.
void CALLBACK ReadMenuTimer(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    g_menu.clear();
    HWND hMenuWnd = ::FindWindowA("#32768", nullptr);
    HMENU hMenu = hMenuWnd != nullptr ? reinterpret_cast<HMENU>(::SendMessageA(hMenuWnd, MN_GETHMENU, 0, 0)) : nullptr;
    int at = -1;
    for (int i = 0; hMenu != nullptr && i < ::GetMenuItemCount(hMenu); ++i) {
        char text[80] = "";
        ::GetMenuStringA(hMenu, static_cast<UINT>(i), text, sizeof text, MF_BYPOSITION);
        UINT state = ::GetMenuState(hMenu, static_cast<UINT>(i), MF_BYPOSITION);
        UINT item = ::GetMenuItemID(hMenu, i);
        g_menu.push_back({(state & MF_SEPARATOR) ? 0u : item, text, (state & MF_CHECKED) != 0});
        if (g_choose != 0 && item == g_choose) at = i;
    }
    RECT rc;
    if (at >= 0 && ::GetMenuItemRect(hMenuWnd, hMenu, static_cast<UINT>(at), &rc)) {
        POINT pt = {(rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2};
        ::ScreenToClient(hMenuWnd, &pt);
        controlhost::MoveTo(hMenuWnd, pt.x, pt.y);
        Button(true);
        Button(false);
    } else {
        ::EndMenu();
    }
}

TEST_F(ToolInputTest, TheToolBarMenuListsFifteenToolBarsAndTogglesOne) {
    std::vector<WNorvaToolBar *> bars;
    for (int i = 0; i < 17; ++i) {
        WNorvaToolBar *pBar = MakeBar({kPlain}, 0, i + 1, (i % 5) * 100, (i / 5) * 40);
        pBar->SetWindowText(("Bar " + std::to_string(i + 1)).c_str());
        bars.push_back(pBar);
    }
    // A hidden toolbar listed only while visible is left out.
    bars[1]->m_bListedWhenVisible = TRUE;
    bars[1]->ShowWindow(SW_HIDE);
    Pump();
    // Right-clicking empty toolbar space opens the menu (left of the first button).
    auto OpenMenu = [&](UINT choose) {
        g_choose = choose;
        g_menu.clear();
        MoveTo(bars[0], CPoint(2, 10));
        Pump();
        const UINT_PTR timer = ::SetTimer(nullptr, 0, 150, ReadMenuTimer);
        INPUT in[2] = {};
        in[0].type = in[1].type = INPUT_MOUSE;
        in[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
        in[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
        ASSERT_EQ(::SendInput(2, in, sizeof(INPUT)), 2u);
        EXPECT_TRUE(PumpUntil([] { return !g_menu.empty(); }));
        ::KillTimer(nullptr, timer);
        Pump();
    };
    OpenMenu(3 + 2);
    ASSERT_EQ(g_menu.size(), 1u + 1u + 15u + 1u);
    EXPECT_EQ(g_menu[0].id, 1u);
    EXPECT_EQ(g_menu[0].text, "&Toolbars...");
    EXPECT_EQ(g_menu[1].id, 0u);  // separator
    std::vector<int> listed;
    for (int i = 2; i < 17; ++i) {
        SCOPED_TRACE(g_menu[i].text);
        listed.push_back(static_cast<int>(g_menu[i].id) - 2);
        EXPECT_TRUE(g_menu[i].checked);
        EXPECT_EQ(g_menu[i].text, "Bar " + std::to_string(g_menu[i].id - 2));
    }
    EXPECT_EQ(listed, (std::vector<int>{1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}));
    EXPECT_EQ(g_menu[17].id, 2u);
    EXPECT_EQ(g_menu[17].text, "&More...");
    // The chosen checked entry hid its toolbar; the next menu shows it unchecked and
    // choosing it shows the toolbar again.
    EXPECT_FALSE(bars[2]->IsWindowVisible());
    EXPECT_TRUE(bars[3]->IsWindowVisible());
    OpenMenu(3 + 2);
    ASSERT_GE(g_menu.size(), 4u);
    EXPECT_EQ(g_menu[3].id, 5u);
    EXPECT_FALSE(g_menu[3].checked);
    EXPECT_TRUE(bars[2]->IsWindowVisible());
    // Ended without a choice: nothing changes.
    OpenMenu(0);
    EXPECT_EQ(g_menu.size(), 18u);
    for (int i = 0; i < 17; ++i) EXPECT_EQ(bars[i]->IsWindowVisible() != FALSE, i != 1) << i;
}

}  // namespace
