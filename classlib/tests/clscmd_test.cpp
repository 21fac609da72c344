// Command targets and message maps, command routing, command-user-interface updates of
// menus and controls, the application object, its entry, message boxes and wait cursors.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "testsupport/msgboxes.h"
#include "testsupport/surface.h"

namespace {

enum : UINT {
    ID_ALL = 1001,        // handled by the view, the frame and the application
    ID_FRAME_APP = 1002,  // handled by the frame and the application
    ID_APP = 1003,        // handled by the application only
    ID_NONE = 1004,       // handled by nobody
    ID_CHAIN = 1005,      // every target answers "not mine" (ON_COMMAND_EX)
    ID_CONT = 1006,       // the view's update hands on to the frame's
    ID_TEXT = 1007,       // the update sets the item's text
    ID_RADIO = 1008,      // the update sets a radio mark
    ID_OWNED = 1009,      // handled by the owner given with SetOwner
    ID_CHECKBOX = 1010,   // a check box control updated at idle
    ID_RANGE_FIRST = 1100,
    ID_RANGE_LAST = 1109,
    IDS_PROMPT = 7001,  // in clscmd_test.rc
};

std::vector<std::string> g_log;

class TestApp : public CWinApp {
public:
    TestApp() : CWinApp("Command Test") {}
    void OnAll() { g_log.push_back("app:all"); }
    void OnFrameApp() { g_log.push_back("app:frameapp"); }
    void OnApp() { g_log.push_back("app:app"); }
    void OnOwned() { g_log.push_back("app:owned"); }
    BOOL OnChain(UINT nID) {
        g_log.push_back("app:chain" + std::to_string(nID));
        return FALSE;
    }
    void OnUpdateApp(CCmdUI *pCmdUI) {
        g_log.push_back("app:update");
        pCmdUI->Enable(FALSE);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TestApp, CWinApp)
ON_COMMAND(ID_ALL, OnAll)
ON_COMMAND(ID_FRAME_APP, OnFrameApp)
ON_COMMAND(ID_APP, OnApp)
ON_COMMAND(ID_OWNED, OnOwned)
ON_COMMAND_EX(ID_CHAIN, OnChain)
ON_UPDATE_COMMAND_UI(ID_APP, OnUpdateApp)
END_MESSAGE_MAP()

class TestFrame : public CWnd {
public:
    BOOL IsFrameWnd() const override { return TRUE; }
    void OnAll() { g_log.push_back("frame:all"); }
    void OnFrameApp() { g_log.push_back("frame:frameapp"); }
    void OnOwned() { g_log.push_back("frame:owned"); }
    BOOL OnChain(UINT) {
        g_log.push_back("frame:chain");
        return FALSE;
    }
    void OnUpdateFrameApp(CCmdUI *pCmdUI) { pCmdUI->SetCheck(1); }
    void OnUpdateCont(CCmdUI *pCmdUI) {
        g_log.push_back("frame:updatecont");
        pCmdUI->SetCheck(1);
    }
    void OnUpdateCheckBox(CCmdUI *pCmdUI) {
        pCmdUI->SetCheck(1);
        pCmdUI->SetText("Checked at idle");
    }
    LRESULT OnIdleUpdateCmdUI(WPARAM wParam, LPARAM) {
        ++m_idleUpdates;
        UpdateDialogControls(this, static_cast<BOOL>(wParam));
        return 0;
    }
    void OnInitMenuPopup(CMenu *pPopupMenu, UINT nIndex, BOOL bSysMenu) {
        CWnd::OnInitMenuPopup(pPopupMenu, nIndex, bSysMenu);
        // What the user sees: the states after the update.
        HMENU hMenu = pPopupMenu->m_hMenu;
        for (int i = 0; i < ::GetMenuItemCount(hMenu); ++i)
            m_seenStates.push_back(::GetMenuState(hMenu, static_cast<UINT>(i), MF_BYPOSITION));
    }
    int m_idleUpdates = 0;
    std::vector<UINT> m_seenStates;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TestFrame, CWnd)
ON_COMMAND(ID_ALL, OnAll)
ON_COMMAND(ID_FRAME_APP, OnFrameApp)
ON_COMMAND(ID_OWNED, OnOwned)
ON_COMMAND_EX(ID_CHAIN, OnChain)
ON_UPDATE_COMMAND_UI(ID_FRAME_APP, OnUpdateFrameApp)
ON_UPDATE_COMMAND_UI(ID_CONT, OnUpdateCont)
ON_UPDATE_COMMAND_UI(ID_CHECKBOX, OnUpdateCheckBox)
ON_MESSAGE(WM_IDLEUPDATECMDUI, OnIdleUpdateCmdUI)
ON_WM_INITMENUPOPUP()
END_MESSAGE_MAP()

class TestView : public CWnd {
public:
    void OnAll() { g_log.push_back("view:all"); }
    BOOL OnChain(UINT) {
        g_log.push_back("view:chain");
        return FALSE;
    }
    void OnRange(UINT nID) { g_log.push_back("view:range" + std::to_string(nID)); }
    void OnUpdateAll(CCmdUI *pCmdUI) {
        pCmdUI->Enable(m_enableAll);
        pCmdUI->SetCheck(m_checkAll);
    }
    void OnUpdateCont(CCmdUI *pCmdUI) {
        g_log.push_back("view:updatecont");
        pCmdUI->ContinueRouting();
    }
    void OnUpdateText(CCmdUI *pCmdUI) { pCmdUI->SetText("Renamed item"); }
    void OnUpdateRadio(CCmdUI *pCmdUI) { pCmdUI->SetRadio(TRUE); }
    BOOL m_enableAll = TRUE;
    int m_checkAll = 0;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TestView, CWnd)
ON_COMMAND(ID_ALL, OnAll)
ON_COMMAND_EX(ID_CHAIN, OnChain)
ON_COMMAND_RANGE(ID_RANGE_FIRST, ID_RANGE_LAST, OnRange)
ON_UPDATE_COMMAND_UI(ID_ALL, OnUpdateAll)
ON_UPDATE_COMMAND_UI(ID_CONT, OnUpdateCont)
ON_UPDATE_COMMAND_UI(ID_TEXT, OnUpdateText)
ON_UPDATE_COMMAND_UI(ID_RADIO, OnUpdateRadio)
END_MESSAGE_MAP()

// Overrides one command of its base and keeps the rest.
class TestDerivedView : public TestView {
public:
    void OnAllDerived() { g_log.push_back("derived:all"); }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TestDerivedView, TestView)
ON_COMMAND(ID_ALL, OnAllDerived)
END_MESSAGE_MAP()

// A plain command target (no window).
class TestTarget : public CCmdTarget {
public:
    void OnAll() { ++m_calls; }
    int m_calls = 0;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(TestTarget, CCmdTarget)
ON_COMMAND(ID_ALL, OnAll)
END_MESSAGE_MAP()

const RECT kFrameRect = {40, 40, 440, 340};

// An application, a frame, a view in it and a tool window owned by the frame.
class Routing : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        AfxWinInit(::GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOW);
        ASSERT_TRUE(m_frame.CreateEx(0, nullptr, "Frame", WS_OVERLAPPEDWINDOW, kFrameRect, nullptr, 0));
        ASSERT_TRUE(m_view.Create(nullptr, "View", WS_VISIBLE, CRect(0, 0, 200, 100), &m_frame, 1));
        ASSERT_TRUE(
            m_tool.CreateEx(WS_EX_TOOLWINDOW, nullptr, "Tool", WS_POPUP, CRect(10, 10, 60, 60), &m_frame, 0));
        m_app.m_pMainWnd = &m_frame;
    }
    void TearDown() override {
        m_app.m_pMainWnd = nullptr;
        m_tool.DestroyWindow();
        m_view.DestroyWindow();
        m_frame.DestroyWindow();
        testsupport::PumpMessages();
        AfxWinTerm();
    }
    // A command as a menu sends it: WM_COMMAND without a control.
    void Command(CWnd &wnd, UINT nID) { wnd.SendMessage(WM_COMMAND, MAKEWPARAM(nID, 0), 0); }

    TestApp m_app;
    TestFrame m_frame;
    TestDerivedView m_view;
    TestView m_tool;
};

TEST_F(Routing, CommandGoesToTheFirstTargetOfTheChainThatHandlesIt) {
    struct Case {
        const char *label;
        CWnd *from;
        UINT id;
        std::vector<std::string> expected;
    } cases[] = {
        // The derived view's own handler hides its base's; the frame and app are not asked.
        {"view handles", &m_view, ID_ALL, {"derived:all"}},
        {"frame handles", &m_view, ID_FRAME_APP, {"frame:frameapp"}},
        {"application handles", &m_view, ID_APP, {"app:app"}},
        {"base class map range", &m_view, ID_RANGE_FIRST + 4, {"view:range1104"}},
        {"nobody handles", &m_view, ID_NONE, {}},
        // An owned pop-up goes to its owner, the frame.
        {"tool window to its owner", &m_tool, ID_FRAME_APP, {"frame:frameapp"}},
        // Every target answers FALSE: the full order is visible.
        {"order view, frame, application", &m_view, ID_CHAIN, {"view:chain", "frame:chain", "app:chain1005"}},
        {"order from the frame", &m_frame, ID_CHAIN, {"frame:chain", "app:chain1005"}},
    };
    // The application is asked for ID_APP's update before the command: it disables it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_log.clear();
        Command(*c.from, c.id);
        std::vector<std::string> commands;
        for (const std::string &s : g_log)
            if (s.find("update") == std::string::npos) commands.push_back(s);
        if (c.id == ID_APP) {
            // Disabled by its update handler: a menu command does not run.
            EXPECT_TRUE(commands.empty());
            EXPECT_EQ(g_log, std::vector<std::string>{"app:update"});
        } else {
            EXPECT_EQ(commands, c.expected);
        }
    }
}

TEST_F(Routing, ControlNotificationsAreNotGatedByTheUpdateHandlers) {
    // The same id from a control (lParam is the control) runs even though its update
    // handler disables the menu form.
    HWND hButton = ::CreateWindowA("BUTTON", "b", WS_CHILD, 0, 0, 10, 10, m_view.m_hWnd,
                                   reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_APP)), nullptr, nullptr);
    ASSERT_NE(hButton, nullptr);
    m_view.SendMessage(WM_COMMAND, MAKEWPARAM(ID_APP, BN_CLICKED), reinterpret_cast<LPARAM>(hButton));
    EXPECT_EQ(g_log, std::vector<std::string>{"app:app"});
    ::DestroyWindow(hButton);
}

TEST_F(Routing, SetOwnerRedirectsTheRoute) {
    // A window whose owner is set goes to that owner rather than to its parent.
    TestView other;
    ASSERT_TRUE(other.CreateEx(0, nullptr, "Other", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
    other.SetOwner(&m_frame);
    EXPECT_EQ(other.GetOwner(), &m_frame);
    Command(other, ID_OWNED);
    EXPECT_EQ(g_log, std::vector<std::string>{"frame:owned"});
    other.SetOwner(nullptr);
    g_log.clear();
    Command(other, ID_OWNED);  // no parent, no owner: the application
    EXPECT_EQ(g_log, std::vector<std::string>{"app:owned"});
}

TEST_F(Routing, HandlerInfoFindsWithoutCalling) {
    CCmdHandlerInfo info = {nullptr, nullptr};
    EXPECT_TRUE(m_view.RouteCmdMsg(ID_FRAME_APP, CN_COMMAND, nullptr, &info));
    EXPECT_EQ(info.pTarget, &m_frame);
    EXPECT_TRUE(g_log.empty());
    EXPECT_FALSE(m_view.RouteCmdMsg(ID_NONE, CN_COMMAND, nullptr, &info));

    // A plain command target looks at its own map only.
    TestTarget target;
    EXPECT_TRUE(target.OnCmdMsg(ID_ALL, CN_COMMAND, nullptr, nullptr));
    EXPECT_EQ(target.m_calls, 1);
    EXPECT_FALSE(target.OnCmdMsg(ID_APP, CN_COMMAND, nullptr, nullptr));
    // An update request does not match a command entry.
    EXPECT_FALSE(target.OnCmdMsg(ID_ALL, CN_UPDATE_COMMAND_UI, nullptr, nullptr));
    EXPECT_EQ(target.m_calls, 1);
}

// A pop-up menu with the commands of the tests; answers its handle.
HMENU MakePopup() {
    HMENU hMenu = ::CreatePopupMenu();
    ::AppendMenuA(hMenu, MF_STRING, ID_ALL, "All");
    ::AppendMenuA(hMenu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(hMenu, MF_STRING, ID_FRAME_APP, "Frame and app");
    ::AppendMenuA(hMenu, MF_STRING, ID_APP, "App");
    ::AppendMenuA(hMenu, MF_STRING, ID_NONE, "None");
    ::AppendMenuA(hMenu, MF_STRING, ID_RANGE_FIRST, "Range");
    ::AppendMenuA(hMenu, MF_STRING, ID_CONT, "Continued");
    ::AppendMenuA(hMenu, MF_STRING, ID_TEXT, "Old text");
    ::AppendMenuA(hMenu, MF_STRING, ID_RADIO, "Radio");
    return hMenu;
}

UINT ItemState(HMENU hMenu, UINT nID) { return ::GetMenuState(hMenu, nID, MF_BYCOMMAND); }

TEST_F(Routing, UpdateHandlersEnableAndCheckMenuItems) {
    const UINT G = MF_GRAYED | MF_DISABLED, C = MF_CHECKED;
    struct Case {
        const char *label;
        BOOL autoEnable;
        BOOL enableAll;
        int checkAll;
        // Expected state bits of ID_ALL, ID_FRAME_APP, ID_APP, ID_NONE, ID_RANGE_FIRST,
        // ID_CONT.
        UINT all, frameApp, app, none, range, cont;
    } cases[] = {
        // ID_CONT's updates check it but leave the enabling alone, and it has no
        // command handler: auto enable disables it.
        {"auto enable, view enables and checks", TRUE, TRUE, 1, C, C, G, G, 0, G | C},
        {"auto enable, view disables", TRUE, FALSE, 0, G, C, G, G, 0, G | C},
        // Without auto enable an item with no handler keeps its state.
        {"no auto enable", FALSE, TRUE, 0, 0, C, G, 0, 0, C},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_log.clear();
        HMENU hMenu = MakePopup();
        m_view.m_bAutoMenuEnable = c.autoEnable;
        m_view.m_enableAll = c.enableAll;
        m_view.m_checkAll = c.checkAll;
        m_view.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), MAKELPARAM(0, FALSE));
        const UINT kMask = G | C;
        EXPECT_EQ(ItemState(hMenu, ID_ALL) & kMask, c.all);
        EXPECT_EQ(ItemState(hMenu, ID_FRAME_APP) & kMask, c.frameApp);
        EXPECT_EQ(ItemState(hMenu, ID_APP) & kMask, c.app);
        EXPECT_EQ(ItemState(hMenu, ID_NONE) & kMask, c.none);
        EXPECT_EQ(ItemState(hMenu, ID_RANGE_FIRST) & kMask, c.range);
        EXPECT_EQ(ItemState(hMenu, ID_CONT) & kMask, c.cont);
        // In menu order; the view's update handed ID_CONT on, so the frame's ran too.
        EXPECT_EQ(g_log, (std::vector<std::string>{"app:update", "view:updatecont", "frame:updatecont"}));
        // The separator is left alone.
        EXPECT_EQ(::GetMenuState(hMenu, 1, MF_BYPOSITION) & MF_SEPARATOR, static_cast<UINT>(MF_SEPARATOR));
        ::DestroyMenu(hMenu);
    }
}

TEST_F(Routing, UpdateHandlersSetTextAndRadioMarks) {
    HMENU hMenu = MakePopup();
    m_view.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hMenu), MAKELPARAM(0, FALSE));
    char szText[64] = "";
    ::GetMenuStringA(hMenu, ID_TEXT, szText, sizeof(szText), MF_BYCOMMAND);
    EXPECT_STREQ(szText, "Renamed item");
    MENUITEMINFOA info = {};
    info.cbSize = sizeof(info);
    info.fMask = MIIM_FTYPE | MIIM_STATE;
    ASSERT_TRUE(::GetMenuItemInfoA(hMenu, ID_RADIO, FALSE, &info));
    EXPECT_TRUE(info.fType & MFT_RADIOCHECK);
    EXPECT_TRUE(info.fState & MFS_CHECKED);
    // The system menu is the system's: nothing is routed for it.
    g_log.clear();
    HMENU hOther = MakePopup();
    m_view.SendMessage(WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(hOther), MAKELPARAM(0, TRUE));
    EXPECT_TRUE(g_log.empty());
    ::DestroyMenu(hOther);
    ::DestroyMenu(hMenu);
}

TEST_F(Routing, UpdateHandlersReachControlsAtIdle) {
    // Two push buttons and a check box in the frame; the frame updates them when the
    // application is idle.
    HWND hNone = ::CreateWindowA("BUTTON", "None", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 0, 120, 80, 24,
                                 m_frame.m_hWnd, reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_NONE)),
                                 nullptr, nullptr);
    HWND hFrameApp = ::CreateWindowA(
        "BUTTON", "FrameApp", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 90, 120, 80, 24, m_frame.m_hWnd,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_FRAME_APP)), nullptr, nullptr);
    HWND hCheck = ::CreateWindowA(
        "BUTTON", "Check", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, 180, 120, 150, 24, m_frame.m_hWnd,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_CHECKBOX)), nullptr, nullptr);
    ASSERT_TRUE(hNone && hFrameApp && hCheck);
    m_frame.ShowWindow(SW_SHOW);
    testsupport::PumpMessages();

    for (LONG lCount = 0; m_app.OnIdle(lCount); ++lCount) {
    }
    EXPECT_GE(m_frame.m_idleUpdates, 1);
    EXPECT_FALSE(::IsWindowEnabled(hNone));  // no handler anywhere
    EXPECT_TRUE(::IsWindowEnabled(hFrameApp));
    EXPECT_EQ(::SendMessageA(hCheck, BM_GETCHECK, 0, 0), BST_CHECKED);
    char szText[64] = "";
    ::GetWindowTextA(hCheck, szText, sizeof(szText));
    EXPECT_STREQ(szText, "Checked at idle");

    // A hidden main window is not updated.
    m_frame.m_idleUpdates = 0;
    m_frame.ShowWindow(SW_HIDE);
    for (LONG lCount = 0; m_app.OnIdle(lCount); ++lCount) {
    }
    EXPECT_EQ(m_frame.m_idleUpdates, 0);
}

// Sends one key press (down and up) as real input.
void PressKey(WORD vk) {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, in, sizeof(INPUT));
}

TEST_F(Routing, RealKeyboardOpensTheMenuBarUpdatedAndRunsTheChosenCommand) {
    HMENU hBar = ::CreateMenu();
    HMENU hPopup = ::CreatePopupMenu();
    ::AppendMenuA(hPopup, MF_STRING, ID_FRAME_APP, "Frame and app");
    ::AppendMenuA(hPopup, MF_STRING, ID_APP, "App");
    ::AppendMenuA(hPopup, MF_STRING, ID_NONE, "None");
    ::AppendMenuA(hBar, MF_POPUP, reinterpret_cast<UINT_PTR>(hPopup), "&Commands");
    ASSERT_TRUE(::SetMenu(m_frame.m_hWnd, hBar));
    m_frame.m_bAutoMenuEnable = TRUE;
    m_frame.ShowWindow(SW_SHOW);
    m_frame.SetForegroundWindow();
    m_frame.SetFocus();
    testsupport::PumpMessages();

    PressKey(VK_F10);     // into the menu bar
    PressKey(VK_DOWN);    // opens the pop-up: WM_INITMENUPOPUP
    PressKey(VK_RETURN);  // chooses its first item
    for (int i = 0; i < 100 && g_log.empty(); ++i) {
        testsupport::PumpMessages();
        ::Sleep(20);
    }
    ASSERT_EQ(m_frame.m_seenStates.size(), 3u);
    EXPECT_EQ(m_frame.m_seenStates[0] & (MF_CHECKED | MF_GRAYED), static_cast<UINT>(MF_CHECKED));
    EXPECT_TRUE(m_frame.m_seenStates[1] & MF_GRAYED);  // the application disables it
    EXPECT_TRUE(m_frame.m_seenStates[2] & MF_GRAYED);  // no handler
    std::vector<std::string> commands;
    for (const std::string &s : g_log)
        if (s.find("update") == std::string::npos) commands.push_back(s);
    EXPECT_EQ(commands, std::vector<std::string>{"frame:frameapp"});
    ::SetMenu(m_frame.m_hWnd, nullptr);
    ::DestroyMenu(hBar);
}

// Application object and entry ----------------------------------------------------------------

class EntryApp : public CWinApp {
public:
    explicit EntryApp(BOOL bInitOk) : CWinApp("Entry Test"), m_bInitOk(bInitOk) {}
    BOOL InitInstance() override {
        ++m_inits;
        m_cmdLine = m_lpCmdLine != nullptr ? m_lpCmdLine : "(null)";
        if (m_bInitOk) ::PostQuitMessage(7);
        return m_bInitOk;
    }
    int ExitInstance() override {
        ++m_exits;
        return CWinApp::ExitInstance();
    }
    BOOL OnIdle(LONG lCount) override {
        ++m_idles;
        return CWinApp::OnIdle(lCount);
    }
    BOOL m_bInitOk;
    int m_inits = 0, m_exits = 0, m_idles = 0;
    std::string m_cmdLine;
};

TEST(Application, EntryRunsInitLoopAndExitOnce) {
    struct Case {
        const char *label;
        BOOL initOk;
        int expectedCode;
    } cases[] = {
        {"InitInstance succeeds, the loop ends with WM_QUIT's code", TRUE, 7},
        {"InitInstance fails, the exit still runs and reports failure", FALSE, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EntryApp app(c.initOk);
        ASSERT_EQ(AfxGetApp(), &app);
        char szCmd[] = "-Embedding";
        int nCode = AfxWinMain(::GetModuleHandleA(nullptr), nullptr, szCmd, SW_SHOW);
        EXPECT_EQ(nCode, c.expectedCode);
        EXPECT_EQ(app.m_inits, 1);
        EXPECT_EQ(app.m_exits, 1);
        EXPECT_EQ(app.m_cmdLine, "-Embedding");
        EXPECT_EQ(app.m_hInstance, ::GetModuleHandleA(nullptr));
    }
    EXPECT_EQ(AfxGetApp(), nullptr);  // gone with its object
}

TEST(Application, MainWindowAndNames) {
    EXPECT_EQ(AfxGetMainWnd(), nullptr);  // no application
    TestApp app;
    EXPECT_STREQ(AfxGetAppName(), "Command Test");
    EXPECT_STREQ(app.m_pszExeName, "clscmd_test");
    EXPECT_STREQ(app.m_pszProfileName, "clscmd_test.INI");
    CWnd main, inPlace;
    app.m_pMainWnd = &main;
    EXPECT_EQ(AfxGetMainWnd(), &main);
    app.m_pActiveWnd = &inPlace;  // active in place: the in-place frame is the main window
    EXPECT_EQ(AfxGetMainWnd(), &inPlace);
}

TEST(Application, MessageBoxesGoThroughTheSeam) {
    testsupport::MessageBoxRecorder recorder(IDNO);
    {
        TestApp app;
        struct Case {
            const char *label;
            UINT type;
            UINT expectedStyle;
        } cases[] = {
            {"OK gets the exclamation mark", MB_OK, MB_OK | MB_ICONEXCLAMATION},
            {"Yes/No gets it too", MB_YESNO, MB_YESNO | MB_ICONEXCLAMATION},
            {"an icon given stays", MB_YESNO | MB_ICONQUESTION, MB_YESNO | MB_ICONQUESTION},
            {"retry boxes get none", MB_RETRYCANCEL, MB_RETRYCANCEL},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.label);
            size_t n = recorder.boxes().size();
            EXPECT_EQ(AfxMessageBox("Some text", c.type), IDNO);
            ASSERT_EQ(recorder.boxes().size(), n + 1);
            EXPECT_EQ(recorder.boxes().back().text, "Some text");
            EXPECT_EQ(recorder.boxes().back().caption, "Command Test");
            EXPECT_EQ(recorder.boxes().back().style, c.expectedStyle);
        }
        // By string id: the text from the resource module; a missing string gives an
        // empty box rather than none.
        AfxMessageBox(IDS_PROMPT);
        EXPECT_EQ(recorder.boxes().back().text, "Loaded from the string table.");
        AfxMessageBox(65000u);
        EXPECT_EQ(recorder.boxes().back().text, "");
    }
    // Without an application object the program's name is the title.
    AfxMessageBox("No application");
    EXPECT_EQ(recorder.boxes().back().caption, "clscmd_test");
}

TEST(Application, RegisteredWindowClassesAreSharedByAttributes) {
    HCURSOR hArrow = ::LoadCursorA(nullptr, IDC_ARROW);
    HBRUSH hBrush = ::GetSysColorBrush(COLOR_BTNFACE);
    LPCSTR a = AfxRegisterWndClass(CS_DBLCLKS, hArrow, hBrush);
    LPCSTR b = AfxRegisterWndClass(CS_DBLCLKS, hArrow, hBrush);
    LPCSTR c = AfxRegisterWndClass(CS_DBLCLKS | CS_SAVEBITS, hArrow);
    EXPECT_STREQ(a, b);
    EXPECT_STRNE(a, c);
    WNDCLASSA wc = {};
    ASSERT_TRUE(::GetClassInfoA(AfxGetInstanceHandle(), c, &wc));
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_DBLCLKS | CS_SAVEBITS));
    EXPECT_EQ(wc.hCursor, hArrow);
    EXPECT_EQ(wc.hbrBackground, nullptr);
    // A window of the class works as a class library window.
    CWnd wnd;
    EXPECT_TRUE(wnd.CreateEx(0, c, "x", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
    EXPECT_EQ(CWnd::FromHandlePermanent(wnd.m_hWnd), &wnd);
}

TEST(Application, WaitCursorNests) {
    TestApp app;
    CClsThreadState *pState = AfxGetThreadState();
    HCURSOR hWait = ::LoadCursorA(nullptr, IDC_WAIT);
    app.BeginWaitCursor();
    {
        CWaitCursor wait;
        EXPECT_EQ(pState->m_nWaitCursorCount, 2);
        EXPECT_EQ(::GetCursor(), hWait);
    }
    EXPECT_EQ(pState->m_nWaitCursorCount, 1);
    EXPECT_EQ(::GetCursor(), hWait);
    app.EndWaitCursor();
    EXPECT_EQ(pState->m_nWaitCursorCount, 0);
    EXPECT_NE(::GetCursor(), hWait);
    app.EndWaitCursor();  // one end too many is ignored
    EXPECT_EQ(pState->m_nWaitCursorCount, 0);
}

TEST(Application, ProfileSettingsRoundTrip) {
    TestApp app;
    char szPath[MAX_PATH];
    ::GetFullPathNameA("settings.ini", MAX_PATH, szPath, nullptr);
    ::DeleteFileA(szPath);
    app.m_pszProfileName = szPath;
    EXPECT_EQ(app.GetProfileInt("Section", "Number", 42), 42u);
    EXPECT_TRUE(app.WriteProfileInt("Section", "Number", -5));
    EXPECT_EQ(static_cast<int>(app.GetProfileInt("Section", "Number", 42)), -5);
    // Longer than the first read buffer: comes back whole.
    std::string longValue(1000, 'x');
    EXPECT_TRUE(app.WriteProfileString("Section", "Long", longValue.c_str()));
    EXPECT_EQ(std::string(app.GetProfileString("Section", "Long")), longValue);
    EXPECT_EQ(std::string(app.GetProfileString("Section", "Missing", "dflt")), "dflt");
}

}  // namespace
