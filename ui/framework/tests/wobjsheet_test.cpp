// The graphic objects' sheet: Apply and OK reach the application's main window before
// the pages, a modeless sheet lives in its mini-frame and goes with it, and the sheet
// deletes its pages.
#include "ui/framework/wobjsheet.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// MainWnd and LogPage both append here, so the order of the entries shows which of them got a
// command first. Tests that read the log clear it beforehand.
std::vector<std::string> g_log;

class ObjSheetApp : public CWinApp {
public:
    ObjSheetApp() : CWinApp("Object Sheet Test") {}
};
ObjSheetApp theApp;

/* The application's main window: notes the commands it is sent. */
class MainWnd : public CWnd {
public:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Only the low word is the command id; the high word carries the notification code. The
        // message still goes on to CWnd, so noting it changes nothing.
        if (message == WM_COMMAND) g_log.push_back("main " + std::to_string(LOWORD(wParam)));
        return CWnd::WindowProc(message, wParam, lParam);
    }
};
MainWnd *g_pMain = nullptr;

class Environment : public ::testing::Environment {
public:
    // Window creation waits for this step because the framework must be initialised first. A
    // failed ASSERT returns at once and leaves m_pMainWnd unset.
    void SetUp() override {
        AfxWinInit(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
        AfxSetResourceHandle(::GetModuleHandleA(nullptr));
        g_pMain = new MainWnd;
        ASSERT_TRUE(g_pMain->CreateEx(0, AfxRegisterWndClass(0), "main", WS_POPUP | WS_VISIBLE, 10, 10, 200, 100,
                                      nullptr, nullptr));
        theApp.m_pMainWnd = g_pMain;
    }
    // The application lets go of the main window before it is destroyed, so nothing reaches a
    // dying window through m_pMainWnd. The C++ object is deleted after its window, and the
    // framework is shut down last.
    void TearDown() override {
        theApp.m_pMainWnd = nullptr;
        g_pMain->DestroyWindow();
        delete g_pMain;
        AfxWinTerm();
    }
};
// Registration happens during static initialisation, before the tests run. Google Test takes
// ownership of the environment and deletes it.
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

// Both counters are raised by destructors, which lets a test check deletion after its own pointers
// have gone stale.
int g_pagesDeleted = 0;
int g_sheetsDeleted = 0;

class LogPage : public WPropertyPage {
public:
    LogPage(UINT nID, const char *name) : WPropertyPage(nID), m_name(name) {}
    ~LogPage() override { ++g_pagesDeleted; }
    // FALSE from OnKillActive is the page's veto: with m_refuse set, the sheet's OK must stop
    // there.
    BOOL OnKillActive() override { return m_refuse ? FALSE : WPropertyPage::OnKillActive(); }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        const UINT id = LOWORD(wParam);
        // These three commands are logged and reported as handled, so the base page does not see
        // them. An Apply that reached the page would therefore show up in the log.
        if (id == IDOK || id == IDCANCEL || id == CLS_ID_APPLY_NOW) {
            g_log.push_back(m_name + " " + std::to_string(id));
            return TRUE;
        }
        return WPropertyPage::OnCommand(wParam, lParam);
    }
    std::string m_name;
    bool m_refuse = false;
};

class CountedSheet : public WObjectSheet {
public:
    CountedSheet() : WObjectSheet("Object") {}
    ~CountedSheet() override { ++g_sheetsDeleted; }
    std::vector<UINT> m_activates;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The low word holds the activation state, such as WA_ACTIVE; the high word is the
        // minimised flag and is dropped.
        if (message == WM_ACTIVATE) m_activates.push_back(LOWORD(wParam));
        return WObjectSheet::WindowProc(message, wParam, lParam);
    }
};

/* A sheet of two new pages (the first one made) in a new mini-frame. */
struct Hosted {
    // Hosted does not free these four objects: the frame and the sheet delete themselves, and the
    // sheet deletes the pages. Once a command has closed the frame, only hFrame may still be used,
    // as a value to test with IsWindow.
    CountedSheet *sheet = new CountedSheet;
    LogPage *fill = new LogPage(7101, "fill");
    LogPage *outline = new LogPage(7102, "outline");
    WSheetMiniFrame *frame = new WSheetMiniFrame;
    HWND hFrame = nullptr;
    // Pages and mask are set before the frame creates the sheet's window. The default mask 15 is
    // binary 1111; the case with 7, binary 0111, lacks only bit 8, and its Apply step drops out.
    explicit Hosted(DWORD mask = 15) {
        sheet->AddPage(fill);
        sheet->AddPage(outline);
        sheet->SetButtonMask(mask);
        frame->m_bAutoDelete = TRUE;
        // A fatal ASSERT cannot be used in a constructor, so a failure is recorded here and the
        // tests go on.
        EXPECT_TRUE(frame->Create(sheet, "Object", g_pMain, POINT{60, 60}));
        hFrame = frame->m_hWnd;
    }
    ~Hosted() {
        if (::IsWindow(hFrame)) ::DestroyWindow(hFrame);
    }
    // SendMessage returns only after the command has been handled, so callers can check the log
    // and the windows straight away.
    void Command(UINT id) { ::SendMessageA(sheet->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }
};

void Pump() {
    // The null window takes messages for the whole thread, and the loop ends when the queue is
    // empty instead of waiting.
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
}

TEST(ObjectSheetFrame, FrameIsSizedAroundTheSheetAndPassesFocusAndActivation) {
    Hosted h;
    ASSERT_TRUE(::IsWindow(h.hFrame));
    ASSERT_NE(h.sheet->m_hWnd, nullptr);
    EXPECT_EQ(::GetParent(h.sheet->m_hWnd), h.hFrame);
    const LONG style = ::GetWindowLongA(h.sheet->m_hWnd, GWL_STYLE);
    EXPECT_EQ(style & (WS_CHILD | WS_VISIBLE | WS_SYSMENU), WS_CHILD | WS_VISIBLE | WS_SYSMENU);
    // The sheet's rectangle arrives in screen coordinates and is mapped as two points into the
    // frame's client area, where it must equal the client rectangle.
    CRect client, sheet;
    ::GetClientRect(h.hFrame, &client);
    ::GetWindowRect(h.sheet->m_hWnd, &sheet);
    ::MapWindowPoints(nullptr, h.hFrame, reinterpret_cast<POINT *>(&sheet), 2);
    EXPECT_EQ(sheet, client);
    EXPECT_EQ(sheet.TopLeft(), CPoint(0, 0));
    // The modeless sheet still has its buttons.
    EXPECT_NE(::GetDlgItem(h.sheet->m_hWnd, IDOK), nullptr);

    ::ShowWindow(h.hFrame, SW_SHOW);
    ::SendMessageA(h.hFrame, WM_SETFOCUS, 0, 0);
    HWND hFocus = ::GetFocus();
    EXPECT_TRUE(hFocus == h.sheet->m_hWnd || ::IsChild(h.sheet->m_hWnd, hFocus));
    // Creating and showing the frame may already have sent activations, so only the two sent below
    // are to be counted.
    h.sheet->m_activates.clear();
    ::SendMessageA(h.hFrame, WM_ACTIVATE, WA_INACTIVE, 0);
    ::SendMessageA(h.hFrame, WM_ACTIVATE, WA_ACTIVE, 0);
    EXPECT_EQ(h.sheet->m_activates, (std::vector<UINT>{WA_INACTIVE, WA_ACTIVE}));
}

TEST(ObjectSheetCommands, OkSendsApplyToTheMainWindowFirstWhenApplyIsEnabled) {
    struct Case {
        const char *label;
        DWORD mask;
        bool changed;
        std::vector<std::string> expected;
    };
    const Case cases[] = {
        {"apply enabled", 15, true, {"main 59904", "fill 1"}},
        {"apply disabled", 15, false, {"fill 1"}},
        {"apply not in the mask", 7, true, {"fill 1"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_log.clear();
        g_sheetsDeleted = g_pagesDeleted = 0;
        Hosted h(c.mask);
        // The first row has mask 15 and a changed page, so the main window gets 59904 before the
        // page gets IDOK, which is 1. Without the change, the page's entry stands alone.
        h.fill->SetModified(c.changed);
        h.Command(IDOK);
        EXPECT_EQ(g_log, c.expected);
        // Modeless: the frame goes, and the sheet with its pages deletes itself.
        EXPECT_FALSE(::IsWindow(h.hFrame));
        EXPECT_EQ(g_sheetsDeleted, 1);
        EXPECT_EQ(g_pagesDeleted, 2);
    }
}

TEST(ObjectSheetCommands, CancelDestroysTheFrameAndTheSheetDeletesItself) {
    g_log.clear();
    g_sheetsDeleted = g_pagesDeleted = 0;
    Hosted h;
    h.fill->SetModified(TRUE);
    h.Command(IDCANCEL);
    EXPECT_FALSE(::IsWindow(h.hFrame));
    EXPECT_EQ(g_sheetsDeleted, 1);
    EXPECT_EQ(g_pagesDeleted, 2);
    // IDCANCEL is 2. The page was changed, yet no "main" entry appears, so cancelling applies
    // nothing.
    EXPECT_EQ(g_log, (std::vector<std::string>{"fill 2"}));
    Pump();
}

TEST(ObjectSheetCommands, ApplyGoesToTheMainWindowAndDisablesTheButton) {
    g_log.clear();
    Hosted h;
    h.fill->SetModified(TRUE);
    HWND hApply = ::GetDlgItem(h.sheet->m_hWnd, CLS_ID_APPLY_NOW);
    ASSERT_TRUE(::IsWindowEnabled(hApply));
    h.Command(CLS_ID_APPLY_NOW);
    EXPECT_EQ(g_log, (std::vector<std::string>{"main 59904"}));
    EXPECT_FALSE(::IsWindowEnabled(hApply));
    EXPECT_TRUE(::IsWindow(h.hFrame));
}

TEST(ObjectSheetCommands, OkRefusedByThePageAppliesNothingAndKeepsTheSheet) {
    g_log.clear();
    g_sheetsDeleted = 0;
    Hosted h;
    h.fill->SetModified(TRUE);
    h.fill->m_refuse = true;
    h.Command(IDOK);
    // The streamed front() is evaluated only when the check fails, and then the log has at least
    // one entry.
    EXPECT_TRUE(g_log.empty()) << g_log.front();
    EXPECT_TRUE(::IsWindow(h.hFrame));
    EXPECT_EQ(g_sheetsDeleted, 0);
    // The veto is lifted before Hosted's destructor takes the frame down.
    h.fill->m_refuse = false;
}

/* Marks the first page changed once the modal sheet runs, then presses OK. */
LRESULT CALLBACK PressOkHook(HWND hWnd, UINT message, WPARAM, LPARAM) {
    // The work is posted instead of done here, so it runs once the message loop is going. The page
    // must be marked before OK is posted: an unchanged page would give only "fill 1" in the log.
    if (message == WM_INITDIALOG) {
        ::PostMessageA(hWnd, WM_APP + 1, 0, 0);
    } else if (message == WM_APP + 1) {
        // FromHandlePermanent returns the existing C++ object and makes no temporary wrapper. The
        // cast holds because the hook is set on a LogPage.
        auto *pPage = static_cast<CPropertyPage *>(CWnd::FromHandlePermanent(hWnd));
        pPage->SetModified(TRUE);
        ::PostMessageA(::GetParent(hWnd), WM_COMMAND, IDOK, 0);
        return 1;
    }
    return 0;
}

TEST(ObjectSheetCommands, ModalOkEndsWithOkAfterTheMainWindowApplied) {
    g_log.clear();
    g_pagesDeleted = 0;
    {
        WObjectSheet sheet("Object", g_pMain);
        // The pages come from the heap because the sheet deletes them; the sheet itself is on the
        // stack, and the inner scope ends its life before the pages are counted.
        auto *fill = new LogPage(7101, "fill");
        fill->m_pfnHook = PressOkHook;
        sheet.AddPage(fill);
        sheet.AddPage(new LogPage(7102, "outline"));
        EXPECT_EQ(sheet.DoModal(), IDOK);
        EXPECT_EQ(g_log, (std::vector<std::string>{"main 59904", "fill 1"}));
    }
    EXPECT_EQ(g_pagesDeleted, 2);  // a modal sheet is the caller's; its pages are its own
}

}  // namespace
