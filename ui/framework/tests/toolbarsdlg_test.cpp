// The toolbars dialog run modally for a frame with toolbars, from the resource library.
// A timer acts inside the dialog's modal loop and ends it, so no test waits for a
// person; message boxes go to a hook that notes them.
#include "testsupport/toolbartest.h"

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "base/base.h"
#include "ui/framework/wframe.h"
#include "ui/framework/wtoolbarsdlg.h"

namespace {

using namespace tbtest;

// Module handle of the resource library the dialog is loaded from. ResourceEnvironment fills it
// once, and the fixture passes it to AfxSetResourceHandle again before each test.
HMODULE g_resources = nullptr;

class ResourceEnvironment : public ::testing::Environment {
public:
    // Takes the build directory from NORVA_BINARY_DIR, or the current directory when the variable
    // is not set. A failed load is a fatal failure that names the path tried.
    void SetUp() override {
        const char *bin = std::getenv("NORVA_BINARY_DIR");
        const std::string path = std::string(bin ? bin : ".") + "/bin/davevev.dll";
        g_resources = ::LoadLibraryA(path.c_str());
        ASSERT_NE(g_resources, nullptr) << path;
        AfxSetResourceHandle(g_resources);
    }
};
// Registered during static initialisation because googletest has to know its environments before
// RUN_ALL_TESTS. It takes ownership of the object, so nothing here deletes it.
const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new ResourceEnvironment);

// The frame a product that offers customising gives the dialog; it notes the commands
// posted to it.
class CustomisingFrame : public WNorvaSDIFrameWnd {
public:
    std::vector<WPARAM> m_commands;
    // Empty on purpose: what counts is that the message map has a handler for the command. With a
    // frame that has none, the last test finds New, Delete and Customise disabled.
    void OnCustomise() {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Notes the whole wParam rather than just the command, so that a test can also check the
        // notification code in the high word. The message then goes on to the base class as usual.
        if (message == WM_COMMAND && LOWORD(wParam) == WID_TOOLBARS_CUSTOMISE) m_commands.push_back(wParam);
        return WNorvaSDIFrameWnd::WindowProc(message, wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CustomisingFrame, WNorvaSDIFrameWnd)
ON_COMMAND(WID_TOOLBARS_CUSTOMISE, OnCustomise)
END_MESSAGE_MAP()

std::vector<std::string> g_boxes;
int g_boxAnswer = IDOK;
// Stands in for the message box: it keeps the text and answers at once with g_boxAnswer, so a
// question cannot block the modal loop.
int RecordBox(HWND, const char *text, const char *, UINT) {
    g_boxes.push_back(text);
    return g_boxAnswer;
}

// What the running test wants done inside the dialog. It is a global because a timer callback gets
// no user data.
std::function<void(WToolBarsDialog *)> g_action;
bool g_acted = false;

// Looks for a visible top-level window of the class "#32770", the system's dialog class. It stores
// the handle through lParam and returns FALSE to stop the enumeration at the first match.
BOOL CALLBACK FindDialog(HWND hWnd, LPARAM lParam) {
    char cls[16] = "";
    ::GetClassNameA(hWnd, cls, sizeof cls);
    if (std::string(cls) == "#32770" && ::IsWindowVisible(hWnd)) {
        *reinterpret_cast<HWND *>(lParam) = hWnd;
        return FALSE;
    }
    return TRUE;
}

// Runs from the dialog's own modal loop. The timer is killed before the action starts, because
// actions pump messages and another tick would enter the action a second time.
void CALLBACK ActInDialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND hDlg = nullptr;
    ::EnumThreadWindows(::GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&hDlg));
    if (hDlg == nullptr) return;  // not up yet: the timer fires again
    ::KillTimer(nullptr, id);
    g_acted = true;
    auto *pDlg = static_cast<WToolBarsDialog *>(CWnd::FromHandlePermanent(hDlg));
    if (g_action && pDlg != nullptr) g_action(pDlg);
    // An ASSERT that fails in the action only returns from the action, so the dialog may still be
    // open here. The cancel is posted, not sent, and is handled after this callback has returned.
    if (::IsWindow(hDlg)) ::PostMessageA(hDlg, WM_COMMAND, IDCANCEL, 0);  // never left open
}

// Handles the messages already waiting and returns when the queue is empty. Tests call it so that
// whatever a step has posted is done before they look at the result.
void Pump() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

// Sends the click notification straight to the dialog, so its handler has finished when this
// returns. The button's own state is not consulted: a hidden or disabled button would be "pressed"
// as well.
void Press(WToolBarsDialog *pDlg, int id) {
    ::SendMessageA(pDlg->m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                   reinterpret_cast<LPARAM>(::GetDlgItem(pDlg->m_hWnd, id)));
}

// The list view's label editor, or null while no label is being edited.
HWND Editor(WToolBarsDialog *pDlg) {
    return reinterpret_cast<HWND>(::SendMessageA(pDlg->m_list.m_hWnd, LVM_GETEDITCONTROL, 0, 0));
}

// Types into the open label editor and ends it with Enter.
void TypeTitle(WToolBarsDialog *pDlg, const char *text) {
    HWND hEdit = Editor(pDlg);
    // A failure here leaves only this helper; the calling test carries on with its next step.
    ASSERT_NE(hEdit, nullptr);
    ::SetWindowTextA(hEdit, text);
    ::SendMessageA(hEdit, WM_KEYDOWN, VK_RETURN, 0);
    Pump();
}

// The titles as the dialog's list shows them, which may not have been applied yet. FrameTitles
// reads what the frame really has.
std::vector<std::string> Rows(WToolBarsDialog *pDlg) {
    std::vector<std::string> v;
    for (int i = 0; i < pDlg->m_list.GetItemCount(); ++i) v.push_back(std::string(pDlg->m_list.GetItemText(i, 0)));
    return v;
}

std::string ItemText(WToolBarsDialog *pDlg, int id) {
    char text[80] = "";
    ::GetDlgItemTextA(pDlg->m_hWnd, id, text, sizeof text);
    return text;
}

std::string Title(CWnd *pWnd) {
    CString str;
    pWnd->GetWindowText(str);
    return std::string(str);
}

class ToolBarsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        AfxSetResourceHandle(g_resources);
        StartTestToolBarSystem();
        m_pFrame = new CustomisingFrame;
        ASSERT_TRUE(m_pFrame->Create(nullptr, "Toolbars dialog", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                     CRect(40, 40, 640, 440)));
        // The frame has to accept docking before AddBar can dock a toolbar to it.
        m_pFrame->EnableDocking(CBRS_ALIGN_ANY);
        m_pList = AttachToolBarList(m_pFrame);
        g_boxes.clear();
        g_boxAnswer = IDOK;
        // The former hook is kept so that TearDown can put it back.
        m_oldHook = UiSetMessageBoxHook(RecordBox);
        g_action = nullptr;
        g_acted = false;
    }
    void TearDown() override {
        UiSetMessageBoxHook(m_oldHook);
        EndToolBarFrame(m_pFrame);
    }
    /* A docked toolbar with a title; user-made unless built-in. */
    WNorvaToolBar *AddBar(const char *title, BOOL bBuiltIn = FALSE, int nMode = 0) {
        WNorvaToolBar *pBar = new WNorvaToolBar;
        // The ID is one more than the number of toolbars in the list: 1 for the first, 2 for the
        // second.
        EXPECT_TRUE(pBar->Create(m_pFrame, static_cast<int>(m_pList->GetSize()) + 1, WTOOLBAR_STYLE_VISIBLE));
        pBar->EnableDocking(CBRS_ALIGN_ANY);
        pBar->SetWindowText(title);
        pBar->m_bBuiltIn = bBuiltIn;
        pBar->m_nLayoutMode = nMode;
        // Two items each, so a toolbar reset to a definition of another length can be told by its
        // item count.
        const UINT commands[] = {kPlain, kOther};
        pBar->SetItems(commands, 2);
        m_pFrame->DockToolBar(pBar, AFX_IDW_DOCKBAR_TOP, nullptr);
        m_pFrame->RecalcLayout();
        return pBar;
    }
    // Arms the timer and then blocks in the modal dialog until the action has ended it. Actions
    // may therefore capture the test's locals by reference. The final Pump delivers what the
    // dialog posted on closing, such as the customise command to the frame.
    void Run(std::function<void(WToolBarsDialog *)> action) {
        g_action = std::move(action);
        ::SetTimer(nullptr, 0, 1, ActInDialog);
        RunToolBarsDialog();
        EXPECT_TRUE(g_acted);
        Pump();
    }
    std::vector<std::string> FrameTitles() {
        std::vector<std::string> v;
        for (INT_PTR i = 0; i < m_pList->GetSize(); ++i) v.push_back(Title(m_pList->GetAt(i)));
        return v;
    }

    CustomisingFrame *m_pFrame = nullptr;
    ToolBarList *m_pList = nullptr;
    UiMessageBoxHook m_oldHook = nullptr;
};

TEST_F(ToolBarsDialogTest, NewTwiceProposesTitlesOneAndTwoAndOkMakesThemToolBars) {
    AddBar("Standard", TRUE);
    std::vector<std::string> rows;
    Run([&](WToolBarsDialog *pDlg) {
        // New leaves the label editor open on the added row, and TypeTitle depends on that.
        Press(pDlg, WIDC_TOOLBARS_NEW);
        TypeTitle(pDlg, "Toolbar 1");  // kept as proposed
        Press(pDlg, WIDC_TOOLBARS_NEW);
        TypeTitle(pDlg, "Toolbar 2");
        rows = Rows(pDlg);
        Press(pDlg, IDOK);
    });
    EXPECT_EQ(rows, (std::vector<std::string>{"Standard", "Toolbar 1", "Toolbar 2"}));
    EXPECT_TRUE(g_boxes.empty());
    ASSERT_EQ(FrameTitles(), (std::vector<std::string>{"Standard", "Toolbar 1", "Toolbar 2"}));
    // Starts at 1 because index 0 is the built-in "Standard".
    for (int i = 1; i < 3; ++i) {
        EXPECT_FALSE(m_pList->GetAt(i)->m_bBuiltIn);
        EXPECT_TRUE(m_pList->GetAt(i)->IsVisible());
    }
}

TEST_F(ToolBarsDialogTest, RenamingRefusesEmptyAndTakenTitlesAndReopensTheEditor) {
    AddBar("Standard", TRUE);
    AddBar("Alpha");
    AddBar("Beta");
    const std::string taken = "A toolbar named \"Beta\" already exists. Choose another name.";
    // The cases run in order on row 1 and build on each other. A refused title leaves the editor
    // open for the next case, while an accepted one closes it, and the loop opens it again.
    struct Case {
        const char *typed;
        std::string box;  // empty: none
        const char *row;  // the row's text afterwards
    } cases[] = {
        {"Beta", taken, "Alpha"},
        {"   ", "A toolbar needs a name.", "Alpha"},
        {"Alpha", "", "Alpha"},  // its own title is no clash
        {"  Gamma ", "", "Gamma"},
    };
    Run([&](WToolBarsDialog *pDlg) {
        // A built-in toolbar's row cannot be edited at all.
        pDlg->m_list.EditLabel(0);
        Pump();
        EXPECT_EQ(Editor(pDlg), nullptr);
        ASSERT_EQ(g_boxes.size(), 1u);
        EXPECT_EQ(g_boxes[0], "The standard toolbars cannot be renamed.");
        // A list view begins editing a label only while it has the focus.
        pDlg->m_list.SetFocus();
        pDlg->m_list.EditLabel(1);
        Pump();
        for (const Case &c : cases) {
            SCOPED_TRACE(c.typed);
            g_boxes.clear();
            TypeTitle(pDlg, c.typed);
            EXPECT_EQ(g_boxes, c.box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.box});
            EXPECT_EQ(std::string(pDlg->m_list.GetItemText(1, 0)), c.row);
            // Refused, the editor is open again on the row.
            EXPECT_EQ(Editor(pDlg) != nullptr, !c.box.empty());
            if (c.box.empty()) {
                pDlg->m_list.EditLabel(1);
                Pump();
            }
        }
        // The last case was accepted and the loop reopened the editor, so OK is pressed here
        // during an edit. The title must still come out as "Gamma".
        Press(pDlg, IDOK);
    });
    EXPECT_EQ(FrameTitles(), (std::vector<std::string>{"Standard", "Gamma", "Beta"}));
}

TEST_F(ToolBarsDialogTest, DeleteOffersResetForBuiltInsAndSelectsTheRowBeforeTheLastOne) {
    // Three entries against the two items AddBar gives, so a count of 3 after the reset shows that
    // the definition was used.
    const UINT definition[] = {kFrameRow, 0, kDefault};
    AddToolBarDefinition("Standard", 1, definition, 3, WTBDEF_SHOWN, nullptr, 0x7FFFFFFF);
    WNorvaToolBar *pStandard = AddBar("Standard", TRUE);
    WNorvaToolBar *pFixed = AddBar("Fixed", TRUE);
    pFixed->m_bFixedContents = TRUE;
    AddBar("One");
    AddBar("Two");
    struct Seen {
        std::string text;
        bool enabled;
    };
    std::vector<Seen> seen;
    std::vector<std::string> rows;
    int selected = -1;
    Run([&](WToolBarsDialog *pDlg) {
        // One row of each kind: a built-in toolbar, a built-in one with fixed contents and a
        // user-made one.
        for (int row : {0, 1, 2}) {
            pDlg->m_list.SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
            seen.push_back({ItemText(pDlg, WIDC_TOOLBARS_DELETE), ::IsWindowEnabled(::GetDlgItem(pDlg->m_hWnd, WIDC_TOOLBARS_DELETE)) != FALSE});
        }
        // Reset asks first and applies at once.
        pDlg->m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        Press(pDlg, WIDC_TOOLBARS_DELETE);
        // Checked before OK is pressed, since the reset does not wait for it.
        EXPECT_EQ(pStandard->GetItemCount(), 3);
        // Row 3, "Two", is the last. With it gone the selection has to move to row 2, "One".
        pDlg->m_list.SetItemState(3, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        Press(pDlg, WIDC_TOOLBARS_DELETE);
        rows = Rows(pDlg);
        selected = pDlg->m_list.GetNextItem(-1, LVNI_SELECTED);
        Press(pDlg, IDOK);
    });
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[0].text, "&Reset");
    EXPECT_TRUE(seen[0].enabled);
    EXPECT_EQ(seen[1].text, "&Reset");
    EXPECT_FALSE(seen[1].enabled);
    EXPECT_EQ(seen[2].text, "&Delete");
    EXPECT_TRUE(seen[2].enabled);
    // Just one box, from the reset: deleting a user-made toolbar asks nothing.
    ASSERT_EQ(g_boxes.size(), 1u);
    EXPECT_EQ(g_boxes[0], "Reset the toolbar \"Standard\" to its standard buttons?");
    EXPECT_EQ(rows, (std::vector<std::string>{"Standard", "Fixed", "One"}));
    EXPECT_EQ(selected, 2);
    EXPECT_EQ(FrameTitles(), (std::vector<std::string>{"Standard", "Fixed", "One"}));
}

TEST_F(ToolBarsDialogTest, MixedSizesLeaveTheRadiosUncheckedAndOkKeepsEachSize) {
    struct Case {
        const char *label;
        // The layout mode of each toolbar: 0 small, 1 medium, 2 large.
        std::vector<int> modes;
        int checked;  // the radio checked at the start, 0 none
        int chosen;   // the radio pressed, 0 none
        std::vector<int> after;
    } cases[] = {
        {"mixed, none chosen", {0, 1, 2}, 0, 0, {0, 1, 2}},
        {"mixed, large chosen", {0, 1}, 0, WIDC_TOOLBARS_LARGE, {2, 2}},
        {"all medium", {1, 1}, WIDC_TOOLBARS_MEDIUM, 0, {1, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Toolbars of the case before would add their sizes to this one's. The list is attached
        // anew, and m_pList must follow it because AddBar and FrameTitles use it.
        DestroyFrameToolBars(m_pFrame);
        m_pList = AttachToolBarList(m_pFrame);
        std::vector<WNorvaToolBar *> bars;
        for (size_t i = 0; i < c.modes.size(); ++i) bars.push_back(AddBar(("Bar " + std::to_string(i)).c_str(), FALSE, c.modes[i]));
        int checked = -1;
        Run([&](WToolBarsDialog *pDlg) {
            checked = pDlg->GetCheckedRadioButton(WIDC_TOOLBARS_SMALL, WIDC_TOOLBARS_LARGE);
            // Sets the check marks without a click notification, so the size is applied only if OK
            // reads the radios itself.
            if (c.chosen != 0) pDlg->CheckRadioButton(WIDC_TOOLBARS_SMALL, WIDC_TOOLBARS_LARGE, c.chosen);
            Press(pDlg, IDOK);
        });
        EXPECT_EQ(checked, c.checked);
        for (size_t i = 0; i < bars.size(); ++i) EXPECT_EQ(bars[i]->GetLayoutMode(), c.after[i]) << i;
    }
}

TEST_F(ToolBarsDialogTest, WithAHiddenUnlistedToolBarRowsStillApplyToTheirOwnToolBars) {
    WNorvaToolBar *pHidden = AddBar("Hidden", TRUE);
    // Together with the hiding below, this keeps the toolbar out of the dialog's list while it
    // stays in the frame's. Row 0 then belongs to index 1 and the new row 1 to index 2.
    pHidden->m_bListedWhenVisible = TRUE;
    m_pFrame->ShowControlBar(pHidden, FALSE, FALSE);
    WNorvaToolBar *pUser = AddBar("Mine");
    std::vector<std::string> rows;
    Run([&](WToolBarsDialog *pDlg) {
        // Unchecked with the space bar, renamed, and a new row.
        pDlg->m_list.SetFocus();
        // The space bar toggles the check box of the focused row, so selecting the row alone would
        // not do.
        pDlg->m_list.SetItemState(0, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
        ::SendMessageA(pDlg->m_list.m_hWnd, WM_KEYDOWN, VK_SPACE, 0);
        ::SendMessageA(pDlg->m_list.m_hWnd, WM_KEYUP, VK_SPACE, 0);
        Pump();
        pDlg->m_list.EditLabel(0);
        Pump();
        TypeTitle(pDlg, "Renamed");
        Press(pDlg, WIDC_TOOLBARS_NEW);
        TypeTitle(pDlg, "Toolbar 1");
        rows = Rows(pDlg);
        Press(pDlg, IDOK);
    });
    EXPECT_EQ(rows, (std::vector<std::string>{"Renamed", "Toolbar 1"}));
    ASSERT_EQ(FrameTitles(), (std::vector<std::string>{"Hidden", "Renamed", "Toolbar 1"}));
    EXPECT_FALSE(pHidden->IsVisible());
    EXPECT_FALSE(pUser->IsVisible());
    EXPECT_TRUE(m_pList->GetAt(2)->IsVisible());
}

TEST_F(ToolBarsDialogTest, CustomiseEndsWithOkAndPostsItsCommandToTheFrame) {
    AddBar("Mine");
    Run([&](WToolBarsDialog *pDlg) { Press(pDlg, WID_TOOLBARS_CUSTOMISE); });
    // High word 1, low word 0xD066, the command. Press sends BN_CLICKED, which is 0, so the 1
    // shows that this is the dialog's own post.
    EXPECT_EQ(m_pFrame->m_commands, (std::vector<WPARAM>{0x1D066}));
}

TEST_F(ToolBarsDialogTest, LockedItHidesNewDeleteAndCustomise) {
    // The last argument locks the toolbars.
    InitToolBarSystem(kButtons, static_cast<int>(std::size(kButtons)), 10, 11, 0, 0, "", kFlyouts, 2, 0, TRUE);
    AddBar("Mine");
    std::vector<bool> visible, enabled;
    Run([&](WToolBarsDialog *pDlg) {
        for (int id : {WIDC_TOOLBARS_NEW, WIDC_TOOLBARS_DELETE, WID_TOOLBARS_CUSTOMISE}) {
            visible.push_back(::IsWindowVisible(::GetDlgItem(pDlg->m_hWnd, id)) != FALSE);
            enabled.push_back(::IsWindowEnabled(::GetDlgItem(pDlg->m_hWnd, id)) != FALSE);
        }
        // The only toolbar has mode 0, so the small radio is checked.
        EXPECT_TRUE(pDlg->m_small.GetCheck() == 1);
        Press(pDlg, IDCANCEL);
    });
    EXPECT_EQ(visible, (std::vector<bool>{false, false, false}));
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false}));
}

TEST_F(ToolBarsDialogTest, WithoutACustomiseHandlerNewDeleteAndCustomiseAreDisabled) {
    LogFrame *pPlain = new LogFrame;  // handles no customise command
    ASSERT_TRUE(pPlain->Create(nullptr, "Plain", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(60, 60, 500, 400)));
    AttachToolBarList(pPlain);
    std::vector<bool> visible, enabled;
    Run([&](WToolBarsDialog *pDlg) {
        for (int id : {WIDC_TOOLBARS_NEW, WIDC_TOOLBARS_DELETE, WID_TOOLBARS_CUSTOMISE}) {
            visible.push_back(::IsWindowVisible(::GetDlgItem(pDlg->m_hWnd, id)) != FALSE);
            enabled.push_back(::IsWindowEnabled(::GetDlgItem(pDlg->m_hWnd, id)) != FALSE);
        }
        Press(pDlg, IDCANCEL);
    });
    // The plain frame's toolbars go while its window still exists, and the fixture's frame is made
    // the toolbar frame again before the plain one is destroyed, ready for TearDown.
    DestroyFrameToolBars(pPlain);
    SetToolBarFrame(m_pFrame);
    pPlain->DestroyWindow();
    Pump();
    // Unlike in the locked case, the buttons stay visible and are just disabled.
    EXPECT_EQ(visible, (std::vector<bool>{true, true, true}));
    EXPECT_EQ(enabled, (std::vector<bool>{false, false, false}));
}

}  // namespace
