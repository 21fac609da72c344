// The framework's dialog base: the module a template comes from (the resource library,
// the program, or what the dialog names), modal and modeless runs through the
// framework's dialog procedure, exceptions out of the dialog's set-up, where a modal
// dialog comes up, the tooltip and the messages relayed to it, and the caption read out
// of a template.
//
// The test resource library wtestres.dll stands for the resource library; the test
// program's own template IDD_WT_MAIN has another caption and a control the library's
// lacks, so where a dialog came from shows in its window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include "ui/framework/wdialog.h"
#include "ui/framework/tests/wtest_ids.h"
#include "ui/framework/tests/wtestlib.h"

namespace {

class DialogTestApp : public CWinApp {
public:
    DialogTestApp() : CWinApp("WDialog Test") {}
};
DialogTestApp theApp;

using wtest::g_hLibrary;
using wtest::Program;

::testing::Environment *const g_env =
    ::testing::AddGlobalTestEnvironment(new wtest::LibraryEnvironment(&theApp, nullptr));

// Ends a modal run that the test failed to end, so a fault cannot hang the run.
HWND g_hWndModal = nullptr;
bool g_guardFired = false;
void CALLBACK GuardProc(HWND, UINT, UINT_PTR, DWORD) {
    if (g_hWndModal != nullptr && ::IsWindow(g_hWndModal)) {
        g_guardFired = true;
        ::EndDialog(g_hWndModal, -2);
    }
}
struct ModalGuard {
    UINT_PTR id;
    ModalGuard() : id(::SetTimer(nullptr, 0, 5000, GuardProc)) { g_guardFired = false; }
    ~ModalGuard() {
        ::KillTimer(nullptr, id);
        g_hWndModal = nullptr;
        EXPECT_FALSE(g_guardFired) << "the modal run had to be ended by the guard";
    }
};

// What a dialog saw of its window when it was set up.
struct Seen {
    bool initialised = false;
    HINSTANCE hInstance = nullptr;
    std::string caption;
    bool programControl = false;
    LPARAM initParam = -1;
};

class CTestDialog : public WDialog {
public:
    CTestDialog() = default;
    CTestDialog(UINT nIDTemplate, CWnd *pParent = nullptr) : WDialog(nIDTemplate, pParent) {}
    HINSTANCE module = nullptr;  // what GetTemplateInstance names
    bool throwInInit = false, throwInFont = false;
    int endWith = IDCANCEL;  // a modal run is ended by this posted command
    int postNcDestroys = 0;
    Seen seen;

    HINSTANCE GetTemplateInstance() override { return module; }
    BOOL OnInitDialog() override {
        if (throwInInit) AfxThrowUserException();
        WDialog::OnInitDialog();
        seen.initialised = true;
        seen.hInstance = reinterpret_cast<HINSTANCE>(::GetWindowLongPtrA(m_hWnd, GWLP_HINSTANCE));
        char sz[128] = "";
        ::GetWindowTextA(m_hWnd, sz, sizeof(sz));
        seen.caption = sz;
        seen.programControl = ::GetDlgItem(m_hWnd, IDC_WT_ONLY_PROGRAM) != nullptr;
        seen.initParam = GetCurrentMessage()->lParam;
        if (IsModalRun()) {
            g_hWndModal = m_hWnd;
            PostMessage(WM_COMMAND, static_cast<WPARAM>(endWith), 0);
        }
        return TRUE;
    }
    void OnSetFont(CFont *pFont) override {
        if (throwInFont) AfxThrowUserException();
        WDialog::OnSetFont(pFont);
    }
    void PostNcDestroy() override { ++postNcDestroys; }
};

// A dialog template in memory: a caption and no controls.
struct MemoryTemplate {
    alignas(4) WORD words[64] = {};
    MemoryTemplate() {
        DLGTEMPLATE *pHeader = reinterpret_cast<DLGTEMPLATE *>(words);
        pHeader->style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
        pHeader->cx = 100;
        pHeader->cy = 40;
        WORD *p = words + sizeof(DLGTEMPLATE) / sizeof(WORD);
        *p++ = 0;  // no menu
        *p++ = 0;  // the standard class
        for (const char *c = "In memory"; *c != '\0'; ++c) *p++ = static_cast<WORD>(*c);
        *p++ = 0;
    }
    LPCDLGTEMPLATEA get() const { return reinterpret_cast<LPCDLGTEMPLATEA>(words); }
};

// The template module ----------------------------------------------------------------------------

TEST(DialogTemplateModule, ModalAndModelessRunsTakeTheTemplateFromTheNamedModule) {
    HINSTANCE hLib = reinterpret_cast<HINSTANCE>(g_hLibrary);
    struct Case {
        const char *label;
        HINSTANCE named;  // GetTemplateInstance's answer
        bool inMemory;
        HINSTANCE expectModule;
        const char *expectCaption;
        bool expectProgramControl;
    } cases[] = {
        {"by id, none named: the resource library", nullptr, false, hLib, "From the library", false},
        {"by id, the program named", Program(), false, Program(), "From the program", true},
        {"by id, the library named", hLib, false, hLib, "From the library", false},
        {"in memory, none named: the program", nullptr, true, Program(), "In memory", false},
        {"in memory, the library named", hLib, true, hLib, "In memory", false},
    };
    MemoryTemplate memory;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        {
            SCOPED_TRACE("modal");
            CTestDialog dlg(IDD_WT_MAIN);
            dlg.module = c.named;
            if (c.inMemory) dlg.InitModalIndirect(memory.get());
            ModalGuard guard;
            EXPECT_EQ(dlg.DoModal(), IDCANCEL);
            EXPECT_TRUE(dlg.seen.initialised);
            EXPECT_EQ(dlg.seen.hInstance, c.expectModule);
            EXPECT_EQ(dlg.seen.caption, c.expectCaption);
            EXPECT_EQ(dlg.seen.programControl, c.expectProgramControl);
            EXPECT_EQ(dlg.m_hWnd, nullptr);
            EXPECT_FALSE(dlg.IsModalRun());
        }
        if (!c.inMemory) {
            SCOPED_TRACE("modeless");
            CTestDialog dlg;
            dlg.module = c.named;
            ASSERT_TRUE(dlg.Create(IDD_WT_MAIN, nullptr, 0x1234));
            EXPECT_TRUE(dlg.seen.initialised);
            EXPECT_EQ(dlg.seen.hInstance, c.expectModule);
            EXPECT_EQ(dlg.seen.caption, c.expectCaption);
            EXPECT_EQ(dlg.seen.programControl, c.expectProgramControl);
            // The initialisation parameter reaches WM_INITDIALOG.
            EXPECT_EQ(dlg.seen.initParam, 0x1234);
            // An id becomes the help id of a dialog that had none.
            EXPECT_EQ(dlg.m_nIDHelp, static_cast<UINT>(IDD_WT_MAIN));
            dlg.DestroyWindow();
            EXPECT_EQ(dlg.postNcDestroys, 1);
        }
    }
}

TEST(DialogTemplateModule, HighBitsOfTheIdAreDroppedAndAHelpIdIsKept) {
    CTestDialog dlg;
    dlg.SetHelpID(77);
    ASSERT_TRUE(dlg.Create(0x10000u | IDD_WT_MAIN, nullptr));
    EXPECT_EQ(dlg.seen.caption, "From the library");
    EXPECT_EQ(dlg.m_nIDHelp, 77u);
    dlg.DestroyWindow();

    // The class library's creation, called through the base, takes the framework's way.
    CTestDialog viaBase;
    viaBase.module = Program();
    CDialog *pBase = &viaBase;
    ASSERT_TRUE(pBase->Create(MAKEINTRESOURCEA(IDD_WT_MAIN)));
    EXPECT_EQ(viaBase.seen.caption, "From the program");
    viaBase.DestroyWindow();
}

TEST(DialogTemplateModule, MissingTemplateFailsBothRuns) {
    CTestDialog modal(999);
    EXPECT_EQ(modal.DoModal(), -1);
    EXPECT_FALSE(modal.seen.initialised);

    CTestDialog modeless;
    EXPECT_FALSE(modeless.Create(999, nullptr));
    EXPECT_EQ(modeless.m_hWnd, nullptr);
    EXPECT_EQ(modeless.postNcDestroys, 1);  // the window never reached the object
    // The program has no such template either.
    modeless.module = Program();
    EXPECT_FALSE(modeless.CreateByName(MAKEINTRESOURCEA(IDD_WT_NOCAPTION), nullptr));
    EXPECT_EQ(modeless.postNcDestroys, 2);
}

TEST(DialogProcedure, ExceptionsOutOfTheSetUpAbortTheRun) {
    {
        SCOPED_TRACE("modal, OnInitDialog");
        CTestDialog dlg(IDD_WT_MAIN);
        dlg.throwInInit = true;
        ModalGuard guard;
        EXPECT_EQ(dlg.DoModal(), IDABORT);
        EXPECT_EQ(dlg.m_hWnd, nullptr);
    }
    {
        SCOPED_TRACE("modal, OnSetFont");
        CTestDialog dlg(IDD_WT_MAIN);
        dlg.throwInFont = true;
        ModalGuard guard;
        // The system still initialises the dialog it was told to end; the run ends
        // with IDABORT all the same.
        EXPECT_EQ(dlg.DoModal(), IDABORT);
    }
    {
        // A modeless dialog is not left behind hidden: no window remains.
        SCOPED_TRACE("modeless");
        CTestDialog dlg;
        dlg.throwInInit = true;
        EXPECT_FALSE(dlg.Create(IDD_WT_MAIN, nullptr));
        EXPECT_EQ(dlg.m_hWnd, nullptr);
    }
    // The thread's current message is what it was before.
    EXPECT_NE(CWnd::GetCurrentMessage()->message, static_cast<UINT>(WM_INITDIALOG));
}

// Placement -----------------------------------------------------------------------------------------

// A modal dialog whose template stands at (0, 0) comes up centred over its owner, at the
// size it has once set up (one that shrinks or grows itself there is not left off
// centre); one that moves itself in its set-up stays where it put itself.
TEST(DialogPlacement, AModalDialogComesUpCentredOverItsOwnerAtItsFinalSize) {
    HWND hOwner = ::CreateWindowExA(0, "STATIC", "Owner", WS_POPUP | WS_VISIBLE, 300, 200, 400, 300, nullptr,
                                    nullptr, Program(), nullptr);
    ASSERT_NE(hOwner, nullptr);
    struct CPlacingDialog : CTestDialog {
        using CTestDialog::CTestDialog;
        int grow = 0;         // pixels added to the height in the set-up
        bool moves = false;   // the set-up puts the dialog at (37, 41)
        RECT shown = {};      // where it stood while it ran
        BOOL OnInitDialog() override {
            CTestDialog::OnInitDialog();
            RECT r = {};
            ::GetWindowRect(m_hWnd, &r);
            if (grow != 0)
                ::SetWindowPos(m_hWnd, nullptr, 0, 0, r.right - r.left, r.bottom - r.top + grow,
                               SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
            if (moves) ::SetWindowPos(m_hWnd, nullptr, 37, 41, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
            return TRUE;
        }
        void OnCancel() override {
            ::GetWindowRect(m_hWnd, &shown);
            CTestDialog::OnCancel();
        }
    };
    struct Case {
        const char *label;
        int grow;
        bool moves;
    } cases[] = {
        {"as its template made it", 0, false},
        {"shrunk in its set-up", -30, false},
        {"grown in its set-up", 60, false},
        {"moved in its set-up", 0, true},
    };
    MemoryTemplate memory;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        CPlacingDialog dlg;
        dlg.InitModalIndirect(memory.get(), CWnd::FromHandle(hOwner));
        dlg.grow = c.grow;
        dlg.moves = c.moves;
        ModalGuard guard;
        EXPECT_EQ(dlg.DoModal(), IDCANCEL);
        const RECT &r = dlg.shown;
        ASSERT_GT(r.right, r.left);
        if (c.moves) {
            EXPECT_EQ(r.left, 37);
            EXPECT_EQ(r.top, 41);
        } else {
            EXPECT_LE(std::abs((r.left + r.right) - (300 + 700)), 1) << r.left << "," << r.right;
            EXPECT_LE(std::abs((r.top + r.bottom) - (200 + 500)), 1) << r.top << "," << r.bottom;
        }
    }
    ::DestroyWindow(hOwner);
}

// The tooltip --------------------------------------------------------------------------------------

// Counts what reaches a tooltip window.
WNDPROC g_oldTipProc = nullptr;
std::vector<UINT> g_relayed;
LRESULT CALLBACK TipSpy(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == TTM_RELAYEVENT) g_relayed.push_back(reinterpret_cast<const MSG *>(lParam)->message);
    return ::CallWindowProcA(g_oldTipProc, hWnd, message, wParam, lParam);
}

TEST(DialogToolTip, MadeOnceRelaysTheControlsMouseMessagesAndGoesWithTheWindow) {
    CTestDialog dlg;
    EXPECT_EQ(dlg.m_pToolTip, nullptr);
    ASSERT_TRUE(dlg.Create(IDD_WT_MAIN, nullptr));
    ASSERT_NE(dlg.m_pToolTip, nullptr);
    CToolTipCtrl *pTip = dlg.m_pToolTip;
    ASSERT_NE(pTip->m_hWnd, nullptr);
    // Initialised again: the same tooltip.
    dlg.SendMessage(WM_INITDIALOG, 0, 0);
    EXPECT_EQ(dlg.m_pToolTip, pTip);

    g_oldTipProc = reinterpret_cast<WNDPROC>(
        ::SetWindowLongPtrA(pTip->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TipSpy)));
    HWND hEdit = ::GetDlgItem(dlg.m_hWnd, IDC_WT_EDIT);
    struct Case {
        const char *label;
        HWND hWnd;
        UINT message;
        bool relayed;
    } cases[] = {
        {"move over a control", hEdit, WM_MOUSEMOVE, true},
        {"left down", hEdit, WM_LBUTTONDOWN, true},
        {"left up", hEdit, WM_LBUTTONUP, true},
        {"right down", hEdit, WM_RBUTTONDOWN, true},
        {"right up", hEdit, WM_RBUTTONUP, true},
        {"left double click", hEdit, WM_LBUTTONDBLCLK, false},
        {"middle down", hEdit, WM_MBUTTONDOWN, false},
        {"a key", hEdit, WM_KEYDOWN, false},
        {"move over the dialog itself", dlg.m_hWnd, WM_MOUSEMOVE, false},
        {"left down on the dialog itself", dlg.m_hWnd, WM_LBUTTONDOWN, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_relayed.clear();
        MSG msg = {c.hWnd, c.message, 0, MAKELPARAM(2, 2), 0, {0, 0}};
        dlg.PreTranslateMessage(&msg);
        if (c.relayed) {
            ASSERT_EQ(g_relayed.size(), 1u);
            EXPECT_EQ(g_relayed[0], c.message);
        } else {
            EXPECT_TRUE(g_relayed.empty());
        }
    }
    // Without a tooltip nothing is relayed and nothing fails.
    ::SetWindowLongPtrA(pTip->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(g_oldTipProc));
    dlg.m_strings.Add("one");
    dlg.m_strings.Add("two");
    dlg.DestroyWindow();
    EXPECT_EQ(dlg.m_pToolTip, nullptr);
    EXPECT_EQ(dlg.m_strings.GetSize(), 0);
    MSG msg = {hEdit, WM_MOUSEMOVE, 0, 0, 0, {0, 0}};
    dlg.PreTranslateMessage(&msg);
}

TEST(DialogToolTip, ModalRunRelaysThroughTheMessageFilter) {
    // The system's dialog loop offers its messages to PreTranslateMessage.
    struct CRelayDialog : CTestDialog {
        CRelayDialog() : CTestDialog(IDD_WT_MAIN) {}
        BOOL OnInitDialog() override {
            // Queued before the end command that the base posts, so the loop sees it first.
            ::PostMessageA(::GetDlgItem(m_hWnd, IDC_WT_EDIT), WM_MOUSEMOVE, 0, MAKELPARAM(3, 3));
            CTestDialog::OnInitDialog();
            g_oldTipProc = reinterpret_cast<WNDPROC>(
                ::SetWindowLongPtrA(m_pToolTip->m_hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(TipSpy)));
            g_relayed.clear();
            return TRUE;
        }
    };
    CRelayDialog dlg;
    ModalGuard guard;
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    EXPECT_EQ(std::count(g_relayed.begin(), g_relayed.end(), static_cast<UINT>(WM_MOUSEMOVE)), 1);
    EXPECT_EQ(dlg.m_pToolTip, nullptr);
}

// The caption ----------------------------------------------------------------------------------------

TEST(DialogCaption, ReadOutOfTheTemplateOfTheNamedModule) {
    HINSTANCE hLib = reinterpret_cast<HINSTANCE>(g_hLibrary);
    struct Case {
        const char *label;
        UINT id;
        HINSTANCE named;
        const char *expect;
    } cases[] = {
        {"the resource library's", IDD_WT_MAIN, nullptr, "From the library"},
        {"the program's", IDD_WT_MAIN, Program(), "From the program"},
        {"the library named", IDD_WT_MAIN, hLib, "From the library"},
        {"an empty caption: the framework's text", IDD_WT_NOCAPTION, nullptr, "Untitled dialog"},
        {"an extended template", IDD_WT_EXTENDED, nullptr, "Extended caption"},
        {"no such template", 998, nullptr, "Untitled dialog"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        CTestDialog dlg(c.id);
        dlg.module = c.named;
        dlg.m_strCaption = "stale";
        dlg.LoadCaption();
        EXPECT_STREQ(dlg.m_strCaption, c.expect);
        EXPECT_EQ(dlg.m_nIDTemplate, c.id);
    }
}

}  // namespace
