// The framework's property sheet and page bases: pages made on first activation from
// the module their hook names, the button mask on modal and modeless sheets, Apply and
// OK reaching every made page once the active page lets go, the combined answers of
// SendToPages, FindPage by exact class, the page hook, a page run as a modal dialog and
// the page's help.
//
// The test resource library wtestres.dll stands for the resource library; the test
// program has its own IDD_WT_PAGE_A with another caption and an extra control.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/base.h"
#include "ui/framework/wsheet.h"
#include "ui/framework/tests/wtest_ids.h"
#include "ui/framework/tests/wtestlib.h"

namespace {

class SheetTestApp : public CWinApp {
public:
    SheetTestApp() : CWinApp("WSheet Test") {}
};
SheetTestApp theApp;

using wtest::g_helpCalls;
using wtest::Library;
using wtest::Program;

::testing::Environment *const g_env =
    ::testing::AddGlobalTestEnvironment(new wtest::LibraryEnvironment(&theApp, "sheets.hlp"));

bool Visible(HWND hWnd) { return hWnd != nullptr && (::GetWindowLongA(hWnd, GWL_STYLE) & WS_VISIBLE) != 0; }

// Counts the sheet's commands and can refuse to be left.
class CCountPage : public WPropertyPage {
    DECLARE_DYNAMIC(CCountPage)
public:
    explicit CCountPage(UINT nIDTemplate) : WPropertyPage(nIDTemplate) {}
    int oks = 0, applies = 0, inits = 0;
    bool refuseToGo = false;
    BOOL OnInitDialog() override {
        ++inits;
        return WPropertyPage::OnInitDialog();
    }
    BOOL OnKillActive() override { return refuseToGo ? FALSE : WPropertyPage::OnKillActive(); }
    void OnOK() override { ++oks; }
    void OnApply() { ++applies; }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNAMIC(CCountPage, WPropertyPage)
BEGIN_MESSAGE_MAP(CCountPage, WPropertyPage)
ON_COMMAND(CLS_ID_APPLY_NOW, OnApply)
END_MESSAGE_MAP()

class COtherPage : public CCountPage {
    DECLARE_DYNAMIC(COtherPage)
public:
    explicit COtherPage(UINT nIDTemplate) : CCountPage(nIDTemplate) {}
};
IMPLEMENT_DYNAMIC(COtherPage, CCountPage)

// Three pages; only the first is shown unless a test changes pages.
struct Fixture {
    CCountPage a{IDD_WT_PAGE_A};
    CCountPage b{IDD_WT_PAGE_B};
    COtherPage c{IDD_WT_PAGE_C};
    WPropertySheet sheet{"Sheet"};
    Fixture() {
        sheet.AddPage(&a);
        sheet.AddPage(&b);
        sheet.AddPage(&c);
    }
    ~Fixture() {
        if (sheet.m_hWnd != nullptr) sheet.DestroyWindow();
    }
    HWND Button(int nID) const { return ::GetDlgItem(sheet.m_hWnd, nID); }
    void Command(int nID) { sheet.SendMessage(WM_COMMAND, MAKEWPARAM(nID, BN_CLICKED), 0); }
};

// A page hook that, once the modal sheet runs, notes which buttons show and ends it.
std::vector<bool> g_shown;
LRESULT CALLBACK LookAtButtonsHook(HWND hWnd, UINT message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG) {
        ::PostMessageA(hWnd, WM_APP + 9, 0, 0);
    } else if (message == WM_APP + 9) {
        HWND hSheet = ::GetParent(hWnd);
        for (int id : {IDOK, IDCANCEL, CLS_ID_SHEET_HELP, CLS_ID_APPLY_NOW})
            g_shown.push_back(Visible(::GetDlgItem(hSheet, id)));
        ::PostMessageA(hSheet, WM_COMMAND, IDCANCEL, 0);
        return 1;
    }
    return 0;
}

// Buttons ------------------------------------------------------------------------------------------

TEST(SheetButtons, MaskShowsItsButtonsOnModelessAndModalSheets) {
    struct Case {
        const char *label;
        DWORD mask;
    } cases[] = {
        {"all four", 15}, {"OK and Cancel", 3}, {"Apply only", 8}, {"Help and Cancel", 6}, {"none", 0}};
    const int ids[] = {IDOK, IDCANCEL, CLS_ID_SHEET_HELP, CLS_ID_APPLY_NOW};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        {
            SCOPED_TRACE("modeless");
            Fixture fx;
            EXPECT_EQ(fx.sheet.GetButtonMask(), 15u);
            fx.sheet.SetButtonMask(c.mask);
            EXPECT_EQ(fx.sheet.GetButtonMask(), c.mask);
            ASSERT_TRUE(fx.sheet.Create());
            EXPECT_TRUE(fx.sheet.m_bModeless);  // restored after the create step
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(ids[i]);
                EXPECT_EQ(Visible(fx.Button(ids[i])), (c.mask & (1u << i)) != 0);
            }
            // The layout made room below the pages for the visible buttons.
            CRect rcClient;
            ::GetClientRect(fx.sheet.m_hWnd, &rcClient);
            if (c.mask != 0)
                EXPECT_GT(rcClient.bottom - fx.sheet.m_rectPage.bottom, 20);
            else
                EXPECT_LT(rcClient.bottom - fx.sheet.m_rectPage.bottom, 30);
        }
        {
            // A modal sheet: its page looks at the buttons once the sheet is up, then
            // ends the run.
            SCOPED_TRACE("modal");
            g_shown.clear();
            CCountPage page(IDD_WT_PAGE_A);
            page.m_pfnHook = LookAtButtonsHook;
            WPropertySheet sheet("Modal");
            sheet.SetButtonMask(c.mask);
            sheet.AddPage(&page);
            EXPECT_EQ(sheet.DoModal(), IDCANCEL);
            ASSERT_EQ(g_shown.size(), 4u);
            for (int i = 0; i < 4; ++i) {
                SCOPED_TRACE(ids[i]);
                EXPECT_EQ(g_shown[static_cast<size_t>(i)], (c.mask & (1u << i)) != 0);
            }
        }
    }
}

TEST(SheetButtons, ModalSheetEndsWithOkAfterEveryMadePageHadIt) {
    struct CEndingPage : CCountPage {
        CEndingPage() : CCountPage(IDD_WT_PAGE_A) {}
        BOOL OnInitDialog() override {
            ::PostMessageA(m_pSheet->m_hWnd, WM_COMMAND, IDOK, 0);
            return CCountPage::OnInitDialog();
        }
    } first;
    CCountPage second(IDD_WT_PAGE_B);
    WPropertySheet sheet(static_cast<UINT>(0));
    sheet.AddPage(&first);
    sheet.AddPage(&second);
    EXPECT_EQ(sheet.DoModal(), IDOK);
    EXPECT_EQ(first.oks, 1);
    EXPECT_EQ(second.oks, 0);  // never shown: no window, no command
    EXPECT_EQ(second.m_hWnd, nullptr);
}

// Apply and OK -------------------------------------------------------------------------------------

TEST(SheetCommands, ApplyAndOkReachEveryMadePageOnceTheActivePageLetsGo) {
    Fixture fx;
    ASSERT_TRUE(fx.sheet.Create());
    // Pages are made when first shown.
    EXPECT_NE(fx.a.m_hWnd, nullptr);
    EXPECT_EQ(fx.b.m_hWnd, nullptr);
    EXPECT_EQ(fx.c.m_hWnd, nullptr);
    ASSERT_TRUE(fx.sheet.SetActivePage(1));
    EXPECT_NE(fx.b.m_hWnd, nullptr);
    EXPECT_EQ(fx.b.inits, 1);
    ASSERT_TRUE(fx.sheet.SetActivePage(0));
    EXPECT_EQ(fx.a.inits, 1);  // made once

    fx.b.SetModified();
    EXPECT_TRUE(fx.b.IsModified());
    EXPECT_TRUE(::IsWindowEnabled(fx.Button(CLS_ID_APPLY_NOW)));
    fx.Command(CLS_ID_APPLY_NOW);
    EXPECT_EQ(fx.a.applies, 1);
    EXPECT_EQ(fx.b.applies, 1);
    EXPECT_EQ(fx.c.applies, 0);  // never activated
    EXPECT_FALSE(fx.b.IsModified());
    EXPECT_FALSE(::IsWindowEnabled(fx.Button(CLS_ID_APPLY_NOW)));

    // The active page refuses to be left: nothing is applied, nothing is OK'd.
    fx.a.refuseToGo = true;
    fx.Command(CLS_ID_APPLY_NOW);
    fx.Command(IDOK);
    EXPECT_EQ(fx.a.applies + fx.b.applies, 2);
    EXPECT_EQ(fx.a.oks + fx.b.oks, 0);
    // A refusing page that is not the active one is not asked.
    fx.a.refuseToGo = false;
    fx.b.refuseToGo = true;
    fx.Command(IDOK);
    EXPECT_EQ(fx.a.oks, 1);
    EXPECT_EQ(fx.b.oks, 1);
    EXPECT_EQ(fx.c.oks, 0);
    // A modeless sheet stays open after OK.
    EXPECT_TRUE(::IsWindow(fx.sheet.m_hWnd));
    EXPECT_TRUE(fx.sheet.m_bModeless);
}

// SendToPages ----------------------------------------------------------------------------------------

// What the hook of each page answers, by page window.
struct Answers {
    HWND hWnd;
    LRESULT answer;
};
std::vector<Answers> g_answers;
UINT g_answered = 0;
LRESULT CALLBACK AnsweringHook(HWND hWnd, UINT message, WPARAM, LPARAM) {
    if (message != g_answered) return 0;
    for (const Answers &a : g_answers)
        if (a.hWnd == hWnd) return a.answer;
    return 0;
}

TEST(SheetSendToPages, AnswersAreCombinedForTheListedMessagesOnly) {
    Fixture fx;
    fx.a.m_pfnHook = AnsweringHook;
    fx.b.m_pfnHook = AnsweringHook;
    fx.c.m_pfnHook = AnsweringHook;
    ASSERT_TRUE(fx.sheet.Create());
    ASSERT_TRUE(fx.sheet.SetActivePage(1));
    ASSERT_TRUE(fx.sheet.SetActivePage(0));
    ASSERT_EQ(fx.c.m_hWnd, nullptr);  // the third page is skipped: its 0 never counts
    struct Case {
        const char *label;
        UINT message;
        LRESULT a, b;
        LRESULT expect;
    } cases[] = {
        {"command, both 1", WM_COMMAND, 1, 1, 1},
        {"command, 1 and 3", WM_COMMAND, 1, 3, 1},
        {"command, 1 and 2", WM_COMMAND, 1, 2, 0},
        {"command, 0x10001 and 1", WM_COMMAND, 0x10001, 1, 1},
        {"command, 7 and 5", WM_COMMAND, 7, 5, 1},
        {"private first, both 1", 0x5000, 1, 1, 1},
        {"private last, 1 and 0", 0x5FFF, 1, 0, 0},
        {"private middle, 6 and 6: the start value 1 keeps only bit 0", 0x5123, 6, 6, 0},
        {"private middle, 5 and 3", 0x5123, 5, 3, 1},
        {"just past the range", 0x6000, 1, 1, 0},
        {"just below the range", 0x4FFF, 1, 1, 0},
        {"an application message", WM_APP + 3, 1, 1, 0},
        {"WM_CLOSE, both 1", WM_CLOSE, 1, 1, 1},
        {"WM_MOVE, 1 and 4", WM_MOVE, 1, 4, 0},
        {"WM_SIZE, 3 and 1", WM_SIZE, 3, 1, 1},
        {"WM_DESTROY, 1 and 1", WM_DESTROY, 1, 1, 1},
        {"WM_NULL, 1 and 1", WM_NULL, 1, 1, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_answered = c.message;
        g_answers = {{fx.a.m_hWnd, c.a}, {fx.b.m_hWnd, c.b}, {fx.c.m_hWnd, 0}};
        WPARAM wParam = c.message == WM_COMMAND ? 4242 : 0;
        EXPECT_EQ(fx.sheet.SendToPages(c.message, wParam, 0), c.expect);
    }
    g_answered = 0;
    // A command no page handles answers 0 from each page.
    EXPECT_EQ(fx.sheet.SendToPages(WM_COMMAND, 4243, 0), 0);
}

TEST(SheetSendToPages, SheetWithoutMadePagesAnswersOneForACombinedMessage) {
    WPropertySheet sheet("Empty");
    EXPECT_EQ(sheet.SendToPages(WM_COMMAND, 1, 0), 1);
    EXPECT_EQ(sheet.SendToPages(0x5400, 0, 0), 1);
    EXPECT_EQ(sheet.SendToPages(WM_USER, 0, 0), 0);
}

// FindPage ---------------------------------------------------------------------------------------------

TEST(SheetFindPage, MatchesTheExactRunTimeClass) {
    Fixture fx;
    CPropertyPage *pFound = nullptr;
    EXPECT_TRUE(fx.sheet.FindPage(RUNTIME_CLASS(CCountPage), &pFound));
    EXPECT_EQ(pFound, &fx.a);
    EXPECT_TRUE(fx.sheet.FindPage(RUNTIME_CLASS(COtherPage), &pFound));
    EXPECT_EQ(pFound, &fx.c);
    // A base class of the pages matches none; the last page looked at is left.
    pFound = nullptr;
    EXPECT_FALSE(fx.sheet.FindPage(RUNTIME_CLASS(WPropertyPage), &pFound));
    EXPECT_EQ(pFound, &fx.c);
    EXPECT_FALSE(fx.sheet.FindPage(RUNTIME_CLASS(CPropertyPage), &pFound));
    // An empty sheet leaves the out parameter alone.
    WPropertySheet empty("Empty");
    CPropertyPage *pUntouched = &fx.b;
    EXPECT_FALSE(empty.FindPage(RUNTIME_CLASS(CCountPage), &pUntouched));
    EXPECT_EQ(pUntouched, &fx.b);
    // Pages by index.
    EXPECT_EQ(fx.sheet.GetPage(2), &fx.c);
    EXPECT_EQ(fx.sheet.GetActivePage(), &fx.a);
}

// The page hook ------------------------------------------------------------------------------------------

struct HookLog {
    std::vector<UINT> messages;
    HINSTANCE module = nullptr;  // answered to the template-module question
    bool initialisedFirst = false;
    LRESULT initAnswer = 0;
    CCountPage *page = nullptr;
    int moduleQuestions = 0;
} g_hook;

LRESULT CALLBACK LoggingHook(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAGE_TEMPLATE_MODULE) {
        EXPECT_EQ(hWnd, nullptr);
        EXPECT_EQ(wParam, 0u);
        DWORD *pdw = reinterpret_cast<DWORD *>(lParam);
        EXPECT_EQ(*pdw, 0u);
        *pdw = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(g_hook.module));
        ++g_hook.moduleQuestions;
        return 1;
    }
    g_hook.messages.push_back(message);
    if (message == WM_INITDIALOG) {
        g_hook.initialisedFirst = g_hook.page != nullptr && g_hook.page->inits > 0;
        return g_hook.initAnswer;
    }
    if (message == WM_APP + 7) return 77;
    if (message == WM_APP + 8) {
        ::EndDialog(hWnd, 42);
        return 1;
    }
    return 0;
}

TEST(PageHook, SeesEveryMessageFirstAndNamesTheTemplateModule) {
    struct Case {
        const char *label;
        bool hook;
        HINSTANCE module;
        HINSTANCE expectModule;
        bool expectProgramControl;
    } cases[] = {
        {"no hook: the resource library", false, nullptr, Library(), false},
        {"a hook naming the program", true, Program(), Program(), true},
        {"a hook naming nothing: the resource library", true, nullptr, Library(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_hook = HookLog();
        g_hook.module = c.module;
        Fixture fx;
        g_hook.page = &fx.a;
        if (c.hook) fx.a.m_pfnHook = LoggingHook;
        EXPECT_EQ(fx.a.GetTemplateInstance(), c.hook ? c.module : nullptr);
        ASSERT_TRUE(fx.sheet.Create());
        ASSERT_NE(fx.a.m_hWnd, nullptr);
        EXPECT_EQ(reinterpret_cast<HINSTANCE>(::GetWindowLongPtrA(fx.a.m_hWnd, GWLP_HINSTANCE)),
                  c.expectModule);
        EXPECT_EQ(::GetDlgItem(fx.a.m_hWnd, IDC_WT_ONLY_PROGRAM) != nullptr, c.expectProgramControl);
        EXPECT_EQ(fx.a.inits, 1);  // the class library handled WM_INITDIALOG once
        if (!c.hook) continue;
        EXPECT_TRUE(g_hook.initialisedFirst);
        EXPECT_NE(std::find(g_hook.messages.begin(), g_hook.messages.end(), static_cast<UINT>(WM_INITDIALOG)),
                  g_hook.messages.end());
        // A non-zero answer is the result; 0 lets the class library answer.
        EXPECT_EQ(fx.a.SendMessage(WM_APP + 7, 0, 0), 77);
        g_hook.initAnswer = 0;
        EXPECT_EQ(fx.a.SendMessage(WM_INITDIALOG, 0, 0), TRUE);
        g_hook.initAnswer = 5;
        EXPECT_EQ(fx.a.SendMessage(WM_INITDIALOG, 0, 0), 5);
        EXPECT_EQ(fx.a.inits, 3);
        // The hook takes a command before the page's own handler.
        struct Swallow {
            static LRESULT CALLBACK Proc(HWND, UINT message, WPARAM wParam, LPARAM) {
                return message == WM_COMMAND && LOWORD(wParam) == CLS_ID_APPLY_NOW ? 1 : 0;
            }
        };
        fx.a.m_pfnHook = Swallow::Proc;
        fx.sheet.SendMessage(WM_COMMAND, CLS_ID_APPLY_NOW, 0);
        EXPECT_EQ(fx.a.applies, 0);
    }
}

TEST(PageHook, PageRunsAsAModalDialogFromTheNamedModule) {
    {
        SCOPED_TRACE("a hook naming the program");
        g_hook = HookLog();
        g_hook.module = Program();
        struct CModalPage : CCountPage {
            CModalPage() : CCountPage(IDD_WT_PAGE_PROGRAM) {}
            bool programControl = false;
            BOOL OnInitDialog() override {
                programControl = ::GetDlgItem(m_hWnd, IDC_WT_ONLY_PROGRAM) != nullptr;
                PostMessage(WM_APP + 8);  // the hook ends the run with 42
                return CCountPage::OnInitDialog();
            }
        } page;
        page.m_pfnHook = LoggingHook;
        EXPECT_EQ(page.DoModal(), 42);
        EXPECT_TRUE(page.programControl);
        EXPECT_EQ(page.m_hWnd, nullptr);
    }
    {
        SCOPED_TRACE("no hook: the library has no such template");
        CCountPage page(IDD_WT_PAGE_PROGRAM);
        EXPECT_EQ(page.DoModal(), -1);
    }
}

TEST(PageHook, PageThatCannotBeMadeRefusesActivation) {
    CCountPage good(IDD_WT_PAGE_A);
    CCountPage missing(IDD_WT_PAGE_PROGRAM);  // not in the resource library
    WPropertySheet sheet("Sheet");
    sheet.AddPage(&good);
    sheet.AddPage(&missing);
    ASSERT_TRUE(sheet.Create());
    EXPECT_FALSE(sheet.SetActivePage(1));
    EXPECT_EQ(sheet.GetActivePage(), &good);
    EXPECT_EQ(missing.m_hWnd, nullptr);
    EXPECT_FALSE(missing.OnSetActive());
    sheet.DestroyWindow();
}

TEST(PageCreation, CreatePageWithoutASheet) {
    CCountPage page(IDD_WT_PAGE_A);
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_CAPTION, CRect(0, 0, 300, 200), nullptr, 0));
    ASSERT_TRUE(page.CreatePage(MAKEINTRESOURCEA(IDD_WT_PAGE_A), &host));
    EXPECT_EQ(::GetParent(page.m_hWnd), host.m_hWnd);
    EXPECT_EQ(page.m_nIDHelp, static_cast<UINT>(IDD_WT_PAGE_A));
    // Made already: nothing more is made.
    EXPECT_TRUE(page.CreatePage(MAKEINTRESOURCEA(IDD_WT_PAGE_A), &host));
    EXPECT_EQ(page.inits, 1);
    host.DestroyWindow();
    EXPECT_EQ(page.m_hWnd, nullptr);
}

// Page help ---------------------------------------------------------------------------------------------

TEST(PageHelp, HelpButtonHelpRequestAndContextMenuUseTheTemplateId) {
    Fixture fx;
    ASSERT_TRUE(fx.sheet.Create());
    HWND hPage = fx.a.m_hWnd;
    HWND hEdit = ::GetDlgItem(hPage, IDC_WT_EDIT);
    ASSERT_NE(hEdit, nullptr);

    // The sheet's Help button reaches the active page: its template's topic.
    g_helpCalls.clear();
    fx.Command(CLS_ID_SHEET_HELP);
    ASSERT_EQ(g_helpCalls.size(), 1u);
    EXPECT_EQ(g_helpCalls[0].hWnd, hPage);
    EXPECT_EQ(g_helpCalls[0].file, "sheets.hlp");
    EXPECT_EQ(g_helpCalls[0].command, static_cast<UINT>(HELP_CONTEXT));
    EXPECT_EQ(g_helpCalls[0].data, static_cast<ULONG_PTR>(IDD_WT_PAGE_A));

    // WM_HELP: the control's popup help through the page's help map.
    g_helpCalls.clear();
    HELPINFO info = {sizeof(HELPINFO), HELPINFO_WINDOW, IDC_WT_EDIT, hEdit, 0, {0, 0}};
    EXPECT_EQ(fx.a.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info)), 1);
    ASSERT_EQ(g_helpCalls.size(), 1u);
    EXPECT_EQ(g_helpCalls[0].hWnd, hEdit);
    EXPECT_EQ(g_helpCalls[0].command, static_cast<UINT>(HELP_WM_HELP));
    const DWORD *pairs = reinterpret_cast<const DWORD *>(g_helpCalls[0].data);
    ASSERT_NE(pairs, nullptr);
    EXPECT_EQ(pairs[0], static_cast<DWORD>(IDC_WT_EDIT));
    EXPECT_EQ(pairs[1], 7201u);

    // WM_CONTEXTMENU: inside the control, the context help; answered 1 either way.
    g_helpCalls.clear();
    RECT rc;
    ::GetWindowRect(hEdit, &rc);
    LPARAM inside = MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    EXPECT_EQ(fx.a.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hEdit), inside), 1);
    ASSERT_EQ(g_helpCalls.size(), 1u);
    EXPECT_EQ(g_helpCalls[0].hWnd, hEdit);
    EXPECT_EQ(g_helpCalls[0].command, static_cast<UINT>(HELP_CONTEXTMENU));
    g_helpCalls.clear();
    EXPECT_EQ(fx.a.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hEdit), MAKELPARAM(rc.left - 50, 1)),
              1);
    EXPECT_TRUE(g_helpCalls.empty());

    // A page without a help map: the help request finds nothing to show.
    ASSERT_TRUE(fx.sheet.SetActivePage(2));
    g_helpCalls.clear();
    HWND hEditC = ::GetDlgItem(fx.c.m_hWnd, IDC_WT_EDIT);
    info.hItemHandle = hEditC;
    EXPECT_EQ(fx.c.SendMessage(WM_HELP, 0, reinterpret_cast<LPARAM>(&info)), 1);
    EXPECT_TRUE(g_helpCalls.empty());
}

}  // namespace
