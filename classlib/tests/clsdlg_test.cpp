// Dialogs and data exchange: templates from the resource module and from memory,
// modal and modeless runs, the dialog-init list entries, every DDX_ kind both ways,
// the DDV_ and parse failures with their messages (through the message-box seam) and
// the focus on the failing field, and typed text and clicks (real input) reaching the
// message-map handlers of a modal dialog.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "classlib/tests/clsdlg_script.h"
#include "classlib/tests/clsdlg_test.h"
#include "testsupport/msgboxes.h"
#include "base/base.h"

using dlgtest::Click;
using dlgtest::PressKey;
using dlgtest::PressWith;
using dlgtest::PumpUntil;
using dlgtest::TextOf;
using dlgtest::TypeText;

namespace {

// Runs CDialog against real windows: a dialog class exchanges a Fields struct with the controls of
// its template, and the tests set one side, call UpdateData and compare the other. A recorder
// collects the message boxes, so a refusal can be checked by its text. Modal tests hand their
// steps to a dlgtest::Script before DoModal; its timer ticks inside the modal loop, sends the
// input and ends the run on a timeout. The application object and the environment are set up
// before the first test, because the dialogs depend on the library being initialised and on its
// resource module.
class DialogTestApp : public CWinApp {
public:
    // The failure test expects this name as the caption of each message box.
    DialogTestApp() : CWinApp("Dialog Test") {}
};
DialogTestApp theApp;

// The application's message filter gives modal dialogs their PreTranslateMessage; the
// templates are the test program's own.
class DialogEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        AfxWinInit(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
        AfxSetResourceHandle(::GetModuleHandleA(nullptr));
    }
    void TearDown() override { AfxWinTerm(); }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new DialogEnvironment);

// One full set of dialog values, assigned as a whole to start a test from a known state. size is
// the index of the chosen radio button, -1 for none; listText, colour and greek hold entry texts,
// not indices.
struct Fields {
    CString name;
    int count = 5;
    double ratio = 0.5;
    int visible = 0;
    int size = 0;
    CString listText;
    CString colour;
    CString greek;
    int scroll = 0;
    UINT level = 0;
    BYTE shade = 0;
};

// Exchanges f with the controls and counts what reaches its handlers. The counters belong to the
// object, not to the window, so they run on when the same object is created again.
class CEveryDlg : public CDialog {
public:
    explicit CEveryDlg(CWnd *pParent = nullptr) : CDialog(IDD_EVERY, pParent) {}

    Fields f;
    // Has to be set before the window is created, because the first exchange already happens
    // during creation.
    BOOL m_bBindEdit = FALSE;
    CEdit m_nameEdit;
    int inits = 0, nameChanges = 0, presses = 0, visibleClicks = 0, listChanges = 0;

    // Serves both directions: creation and UpdateData(FALSE) fill the controls, UpdateData(TRUE)
    // reads them. A failure leaves the function at the failing line, so fields above it are
    // already stored and fields below it are untouched. The failure test relies on the name coming
    // first.
    void DoDataExchange(CDataExchange *pDX) override {
        CDialog::DoDataExchange(pDX);
        if (m_bBindEdit) DDX_Control(pDX, IDC_NAME, m_nameEdit);
        DDX_Text(pDX, IDC_NAME, f.name);
        // The check looks at the member just stored, and a failure puts the focus on the control
        // exchanged last. Each DDV_ call therefore has to follow the DDX_ call of its own field
        // directly.
        DDV_MaxChars(pDX, f.name, 10);
        DDX_Text(pDX, IDC_COUNT, f.count);
        DDV_MinMaxInt(pDX, f.count, 1, 100);
        DDX_Text(pDX, IDC_RATIO, f.ratio);
        DDV_MinMaxDouble(pDX, f.ratio, 0.0, 1.0);
        DDX_Check(pDX, IDC_VISIBLE, f.visible);
        // Takes the first button of the group; size counts from there, so 0 is IDC_SMALL, 1
        // IDC_MEDIUM and 2 IDC_LARGE.
        DDX_Radio(pDX, IDC_SMALL, f.size);
        DDX_LBString(pDX, IDC_LIST, f.listText);
        DDX_CBString(pDX, IDC_COLOUR, f.colour);
        DDX_CBStringExact(pDX, IDC_GREEK, f.greek);
        DDX_Scroll(pDX, IDC_SCROLL, f.scroll);
        DDX_Text(pDX, IDC_LEVEL, f.level);
        DDX_Text(pDX, IDC_SHADE, f.shade);
    }
    BOOL OnInitDialog() override {
        ++inits;
        ::SetScrollRange(::GetDlgItem(m_hWnd, IDC_SCROLL), SB_CTL, 0, 50, FALSE);
        // The base class runs the first exchange, so the scroll range must be set by now: a
        // position is held within the range, and 17 would not survive without the 0 to 50 above.
        return CDialog::OnInitDialog();
    }
    void OnNameChange() { ++nameChanges; }
    void OnPress() { ++presses; }
    void OnVisible() { ++visibleClicks; }
    void OnListChange() { ++listChanges; }

    // Looks the control up at each call, so it follows m_hWnd when the object gets a new window.
    HWND Item(int nID) const { return ::GetDlgItem(m_hWnd, nID); }

    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CEveryDlg, CDialog)
ON_EN_CHANGE(IDC_NAME, OnNameChange)
ON_BN_CLICKED(IDC_PRESS, OnPress)
ON_BN_CLICKED(IDC_VISIBLE, OnVisible)
ON_LBN_SELCHANGE(IDC_LIST, OnListChange)
END_MESSAGE_MAP()

// Values every check accepts.
Fields ValidFields() {
    Fields f;
    f.name = "Map";
    f.count = 42;
    f.ratio = 0.25;
    f.visible = 1;
    f.size = 2;
    // Only the start of an entry, as is the colour below; greek has to be a whole entry, because
    // its exchange is the exact one.
    f.listText = "Tw";
    f.colour = "Gr";
    f.greek = "Beta";
    f.scroll = 17;
    // Above 65535, so a level cut to 16 bits would be noticed.
    f.level = 300000;
    f.shade = 9;
    return f;
}

// Sends any message that needs no arguments, the list counts included. LB_ERR and CB_ERR are -1
// and come through the cast unchanged.
int CurSel(HWND hWnd, UINT nMsg) { return static_cast<int>(::SendMessageA(hWnd, nMsg, 0, 0)); }

// A top-level window to own dialogs.
class OwnerWnd : public CWnd {
public:
    BOOL CreateOwner() {
        return CreateEx(0, nullptr, "Owner", WS_POPUP | WS_VISIBLE | WS_CAPTION, CRect(20, 20, 220, 120),
                        nullptr, 0);
    }
};

// Exchange both ways ---------------------------------------------------------------------------------

TEST(DialogData, FillsEveryKindOfControlAndTakesItBack) {
    CEveryDlg dlg;
    dlg.f = ValidFields();
    // OnInitDialog and the first exchange run inside Create, so the controls can be checked as
    // soon as it returns.
    ASSERT_TRUE(dlg.Create(IDD_EVERY));
    ASSERT_NE(dlg.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(dlg.m_hWnd), &dlg);
    EXPECT_EQ(dlg.inits, 1);

    // The dialog-init resource filled the lists before the data went in.
    EXPECT_EQ(CurSel(dlg.Item(IDC_LIST), LB_GETCOUNT), 3);
    EXPECT_EQ(CurSel(dlg.Item(IDC_COLOUR), CB_GETCOUNT), 3);
    EXPECT_EQ(CurSel(dlg.Item(IDC_GREEK), CB_GETCOUNT), 3);

    EXPECT_EQ(TextOf(dlg.Item(IDC_NAME)), "Map");
    EXPECT_EQ(TextOf(dlg.Item(IDC_COUNT)), "42");
    EXPECT_EQ(TextOf(dlg.Item(IDC_RATIO)), "0.25");
    EXPECT_EQ(TextOf(dlg.Item(IDC_LEVEL)), "300000");
    EXPECT_EQ(TextOf(dlg.Item(IDC_SHADE)), "9");
    EXPECT_EQ(::IsDlgButtonChecked(dlg.m_hWnd, IDC_VISIBLE), 1u);
    EXPECT_EQ(::IsDlgButtonChecked(dlg.m_hWnd, IDC_SMALL), 0u);
    EXPECT_EQ(::IsDlgButtonChecked(dlg.m_hWnd, IDC_MEDIUM), 0u);
    EXPECT_EQ(::IsDlgButtonChecked(dlg.m_hWnd, IDC_LARGE), 1u);
    EXPECT_EQ(CurSel(dlg.Item(IDC_LIST), LB_GETCURSEL), 1);    // "Tw" begins "Two"
    EXPECT_EQ(CurSel(dlg.Item(IDC_COLOUR), CB_GETCURSEL), 1);  // "Gr" begins "Green"
    EXPECT_EQ(TextOf(dlg.Item(IDC_COLOUR)), "Green");
    EXPECT_EQ(CurSel(dlg.Item(IDC_GREEK), CB_GETCURSEL), 1);
    EXPECT_EQ(::GetScrollPos(dlg.Item(IDC_SCROLL), SB_CTL), 17);
    // Filling the name did not reach the change handler; typing afterwards does.
    EXPECT_EQ(dlg.nameChanges, 0);
    ::SetWindowTextA(dlg.Item(IDC_NAME), "Atlas");
    // The edit control notifies its parent while SetWindowTextA is still running, so no messages
    // need to be pumped before this check.
    EXPECT_EQ(dlg.nameChanges, 1);

    ::SetWindowTextA(dlg.Item(IDC_COUNT), " 77 ");
    ::SetWindowTextA(dlg.Item(IDC_RATIO), "1e-1");
    ::CheckDlgButton(dlg.m_hWnd, IDC_VISIBLE, BST_UNCHECKED);
    ::CheckRadioButton(dlg.m_hWnd, IDC_SMALL, IDC_LARGE, IDC_MEDIUM);
    ::SendMessageA(dlg.Item(IDC_LIST), LB_SETCURSEL, 2, 0);
    ::SetWindowTextA(dlg.Item(IDC_COLOUR), "Purple");
    ::SendMessageA(dlg.Item(IDC_GREEK), CB_SETCURSEL, 2, 0);
    ::SetScrollPos(dlg.Item(IDC_SCROLL), SB_CTL, 33, FALSE);
    ::SetWindowTextA(dlg.Item(IDC_LEVEL), "4294967295");
    ::SetWindowTextA(dlg.Item(IDC_SHADE), "255");
    // From here to the end of the test no exchange may show a message, including those whose
    // values match no entry.
    testsupport::MessageBoxRecorder boxes;
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_STREQ(dlg.f.name, "Atlas");
    // The blanks around 77 are skipped.
    EXPECT_EQ(dlg.f.count, 77);
    EXPECT_DOUBLE_EQ(dlg.f.ratio, 0.1);
    EXPECT_EQ(dlg.f.visible, 0);
    EXPECT_EQ(dlg.f.size, 1);
    EXPECT_STREQ(dlg.f.listText, "Three");
    // Comes from the text in the combo box, which was set without selecting an entry.
    EXPECT_STREQ(dlg.f.colour, "Purple");
    EXPECT_STREQ(dlg.f.greek, "Gamma");
    EXPECT_EQ(dlg.f.scroll, 33);
    // 4294967295 is the largest UINT and, below, 255 the largest BYTE, so both types are taken up
    // to their upper bound.
    EXPECT_EQ(dlg.f.level, 4294967295u);
    EXPECT_EQ(dlg.f.shade, 255);

    // Values that match nothing: no radio button, no list selection; the drop-down
    // combo keeps the text as typed, the drop-down list shows nothing.
    dlg.f.size = -1;
    dlg.f.listText = "Zebra";
    dlg.f.colour = "Teal";
    dlg.f.greek = "Bet";  // exact: a prefix is not enough
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(::IsDlgButtonChecked(dlg.m_hWnd, IDC_MEDIUM), 0u);
    EXPECT_EQ(CurSel(dlg.Item(IDC_LIST), LB_GETCURSEL), LB_ERR);
    EXPECT_EQ(CurSel(dlg.Item(IDC_COLOUR), CB_GETCURSEL), CB_ERR);
    EXPECT_EQ(TextOf(dlg.Item(IDC_COLOUR)), "Teal");
    EXPECT_EQ(CurSel(dlg.Item(IDC_GREEK), CB_GETCURSEL), CB_ERR);
    // Reading back turns a missing selection into -1 or an empty text, so Zebra and Bet are lost
    // from the members while Teal, held as the combo box's text, stays.
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.f.size, -1);
    EXPECT_STREQ(dlg.f.listText, "");
    EXPECT_STREQ(dlg.f.colour, "Teal");
    EXPECT_STREQ(dlg.f.greek, "");
    // An empty text selects nothing rather than the first entry.
    dlg.f.listText = "";
    dlg.f.colour = "";
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(CurSel(dlg.Item(IDC_LIST), LB_GETCURSEL), LB_ERR);
    EXPECT_EQ(CurSel(dlg.Item(IDC_COLOUR), CB_GETCURSEL), CB_ERR);
    EXPECT_TRUE(boxes.boxes().empty());
    dlg.DestroyWindow();
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST(DialogData, NumbersReadAsTheTypeAllowsAndWriteBackTheSame) {
    CEveryDlg dlg;
    dlg.f = ValidFields();
    ASSERT_TRUE(dlg.Create(IDD_EVERY));
    // Texts to put into the four number fields and the values the members must have afterwards.
    // All are within the DDV_ ranges, so a failure here can only come from parsing.
    struct Case {
        const char *label;
        const char *count, *ratio, *level, *shade;
        int wantCount;
        double wantRatio;
        UINT wantLevel;
        BYTE wantShade;
    } cases[] = {
        {"blanks and signs", " +3\t", "  .5 ", "0", "0", 3, 0.5, 0, 0},
        {"bounds", "100", "1E0", "4294967295", "255", 100, 1.0, 4294967295u, 255},
        {"lowest", "1", "0", "1", "1", 1, 0.0, 1, 1},
        {"exponent", "64", "2.5e-3", "12", "128", 64, 0.0025, 12, 128},
    };
    testsupport::MessageBoxRecorder boxes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ::SetWindowTextA(dlg.Item(IDC_COUNT), c.count);
        ::SetWindowTextA(dlg.Item(IDC_RATIO), c.ratio);
        ::SetWindowTextA(dlg.Item(IDC_LEVEL), c.level);
        ::SetWindowTextA(dlg.Item(IDC_SHADE), c.shade);
        ASSERT_TRUE(dlg.UpdateData(TRUE));
        EXPECT_EQ(dlg.f.count, c.wantCount);
        // Compared with a tolerance of a few units in the last place; the round trip further down
        // asks for exact equality.
        EXPECT_DOUBLE_EQ(dlg.f.ratio, c.wantRatio);
        EXPECT_EQ(dlg.f.level, c.wantLevel);
        EXPECT_EQ(dlg.f.shade, c.wantShade);
    }
    EXPECT_TRUE(boxes.boxes().empty());
    // Written back, a number reads back as the same value.
    dlg.f.ratio = 0.1;
    dlg.f.count = -0;
    dlg.f.count = 99;
    ASSERT_TRUE(dlg.UpdateData(FALSE));
    EXPECT_EQ(TextOf(dlg.Item(IDC_RATIO)), "0.1");
    // Overwrites the member so that 0.1 can only come back from the control's text. 0.1 has no
    // exact binary form, but its text converts to the same nearest double as the literal, which is
    // why the check below can be exact.
    dlg.f.ratio = 0.3;
    ASSERT_TRUE(dlg.UpdateData(TRUE));
    EXPECT_EQ(dlg.f.ratio, 0.1);
    EXPECT_EQ(dlg.f.count, 99);
    dlg.DestroyWindow();
}

TEST(DialogData, FailuresShowTheirMessageAndKeepTheFocusOnTheField) {
    CEveryDlg dlg;
    dlg.f = ValidFields();
    ASSERT_TRUE(dlg.Create(IDD_EVERY));
    // Shown and brought to the foreground because the loop checks where the keyboard focus goes.
    dlg.ShowWindow(SW_SHOW);
    ::SetForegroundWindow(dlg.m_hWnd);
    // One refused text for each row. For the count, "abc" fails while it is parsed and the member
    // keeps 42, so stored is false; "500" parses, is stored, and only then fails the range check,
    // so stored is true.
    struct Case {
        const char *label;
        int nID;
        const char *text;
        const char *message;
        bool stored;  // the member holds the refused value
    } cases[] = {
        {"name too long", IDC_NAME, "abcdefghijk", "Please enter no more than 10 characters.", true},
        {"count not a number", IDC_COUNT, "abc", "Please enter an integer.", false},
        {"count empty", IDC_COUNT, "", "Please enter an integer.", false},
        {"count trailing text", IDC_COUNT, "12kg", "Please enter an integer.", false},
        {"count beyond int", IDC_COUNT, "99999999999", "Please enter an integer.", false},
        {"count out of range", IDC_COUNT, "500", "Please enter an integer between 1 and 100.", true},
        {"count below range", IDC_COUNT, "-7", "Please enter an integer between 1 and 100.", true},
        {"ratio with comma", IDC_RATIO, "1,5", "Please enter a number.", false},
        {"ratio infinite", IDC_RATIO, "inf", "Please enter a number.", false},
        {"ratio hexadecimal", IDC_RATIO, "0x10", "Please enter a number.", false},
        {"ratio beyond double", IDC_RATIO, "1e999", "Please enter a number.", false},
        {"ratio out of range", IDC_RATIO, "2.5", "Please enter a number between 0 and 1.", true},
        {"level negative", IDC_LEVEL, "-1", "Please enter a positive integer.", false},
        {"level beyond UINT", IDC_LEVEL, "4294967296", "Please enter a positive integer.", false},
        {"shade beyond a byte", IDC_SHADE, "256", "Please enter an integer between 0 and 255.", false},
        {"shade negative", IDC_SHADE, "-1", "Please enter an integer between 0 and 255.", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case starts from accepted values, which also wipes out the refused value of the
        // case before. The field under test is then the only one that can fail.
        dlg.f = ValidFields();
        ASSERT_TRUE(dlg.UpdateData(FALSE));
        // Fields before the failing one are taken; a text that is no number is not, a
        // number out of range is (the range check looks at the member).
        ::SetWindowTextA(dlg.Item(IDC_NAME), c.nID == IDC_NAME ? c.text : "Fresh");
        if (c.nID != IDC_NAME) ::SetWindowTextA(dlg.Item(c.nID), c.text);
        ::SetFocus(dlg.Item(IDOK));
        // A new recorder for each case, so the expected count of one covers only this exchange.
        testsupport::MessageBoxRecorder boxes;
        EXPECT_FALSE(dlg.UpdateData(TRUE));
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, c.message);
        EXPECT_EQ(boxes.boxes()[0].caption, "Dialog Test");
        EXPECT_EQ(boxes.boxes()[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
        // The focus was on the OK button before the exchange, so finding it here shows that the
        // failure moved it.
        EXPECT_EQ(::GetFocus(), dlg.Item(c.nID));
        DWORD dwStart = 0, dwEnd = 0;
        ::SendMessageA(dlg.Item(c.nID), EM_GETSEL, reinterpret_cast<WPARAM>(&dwStart),
                       reinterpret_cast<LPARAM>(&dwEnd));
        // The whole text is selected, so that typing replaces it: for "abcdefghijk" the selection
        // runs from 0 to 11.
        EXPECT_EQ(dwStart, 0u);
        EXPECT_EQ(dwEnd, static_cast<DWORD>(std::string(c.text).size()));
        // The name is exchanged first, so its new text is stored although a later field fails.
        // When the name itself is under test, it holds the refused text instead.
        if (c.nID != IDC_NAME) {
            EXPECT_STREQ(dlg.f.name, "Fresh");
        }
        Fields valid = ValidFields();
        if (c.stored) {
            if (c.nID == IDC_NAME) {
                EXPECT_STREQ(dlg.f.name, c.text);
            } else if (c.nID == IDC_COUNT) {
                // The refused number itself, 500 or -7, because the range check runs after the
                // store.
                EXPECT_EQ(dlg.f.count, std::atoi(c.text));
            } else {
                EXPECT_EQ(dlg.f.ratio, std::atof(c.text));
            }
            continue;
        }
        // Reached only when the text could not be parsed: the member must still hold the value
        // from ValidFields.
        switch (c.nID) {
            case IDC_NAME:
                EXPECT_STREQ(dlg.f.name, valid.name);
                break;
            case IDC_COUNT:
                EXPECT_EQ(dlg.f.count, valid.count);
                break;
            case IDC_RATIO:
                EXPECT_EQ(dlg.f.ratio, valid.ratio);
                break;
            case IDC_LEVEL:
                EXPECT_EQ(dlg.f.level, valid.level);
                break;
            // IDC_SHADE, the one remaining field in the table.
            default:
                EXPECT_EQ(dlg.f.shade, valid.shade);
                break;
        }
    }
    // DDV_MaxChars also limits what can be typed.
    EXPECT_EQ(::SendMessageA(dlg.Item(IDC_NAME), EM_GETLIMITTEXT, 0, 0), 10);
    dlg.DestroyWindow();
}

TEST(DialogData, ControlObjectIsTiedOnceAndAgainForTheNextWindow) {
    CEveryDlg dlg;
    dlg.f = ValidFields();
    dlg.m_bBindEdit = TRUE;
    ASSERT_TRUE(dlg.Create(IDD_EVERY));
    HWND hEdit = dlg.Item(IDC_NAME);
    EXPECT_EQ(dlg.m_nameEdit.m_hWnd, hEdit);
    // The permanent map leads from the edit's handle to the member itself, not to a temporary
    // wrapper.
    EXPECT_EQ(CWnd::FromHandlePermanent(hEdit), &dlg.m_nameEdit);
    ASSERT_TRUE(dlg.UpdateData(TRUE));  // a second exchange leaves the tie alone
    EXPECT_EQ(dlg.m_nameEdit.m_hWnd, hEdit);
    dlg.DestroyWindow();
    // Destroying the window detaches the member; only then can the next Create tie it to the new
    // edit control.
    EXPECT_EQ(dlg.m_nameEdit.m_hWnd, nullptr);
    ASSERT_TRUE(dlg.Create(IDD_EVERY));
    EXPECT_EQ(dlg.m_nameEdit.m_hWnd, dlg.Item(IDC_NAME));
    dlg.DestroyWindow();
}

TEST(DialogData, MissingControlFailsTheExchangeWithAMessage) {
    class CMissingDlg : public CDialog {
    public:
        CMissingDlg() : CDialog(IDD_SMALL) {}
        int value = 3;
        // Stays FALSE during Create, whose own exchange would otherwise ask for the missing
        // control. Only the explicit UpdateData below is meant to fail.
        BOOL bAsk = FALSE;
        void DoDataExchange(CDataExchange *pDX) override {
            if (bAsk) DDX_Text(pDX, 4242, value);
        }
    } dlg;
    ASSERT_TRUE(dlg.Create(IDD_SMALL));
    dlg.bAsk = TRUE;
    testsupport::MessageBoxRecorder boxes;
    EXPECT_FALSE(dlg.UpdateData(TRUE));
    // Exactly one box is required, but its wording is left open.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_FALSE(boxes.boxes()[0].text.empty());
    EXPECT_EQ(dlg.value, 3);
    dlg.DestroyWindow();
}

// Runs the class library's own message loop (with PreTranslateMessage) until the
// condition holds or about three seconds have passed.
template <class F>
bool LoopUntil(F done) {
    // 150 rounds with a sleep of 20 ms give the three seconds. Messages are peeked at without
    // being removed, because AfxPumpMessage fetches them itself and would wait if the queue were
    // empty.
    for (int i = 0; i < 150 && !done(); ++i) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) AfxPumpMessage();
        if (!done()) ::Sleep(20);
    }
    return done();
}

TEST(DialogInput, ModelessDialogGetsItsKeyboardInterfaceFromTheMessageLoop) {
    CEveryDlg dlg;
    dlg.f = ValidFields();
    ASSERT_TRUE(dlg.Create(IDD_EVERY));
    dlg.ShowWindow(SW_SHOW);
    ::SetForegroundWindow(dlg.m_hWnd);
    ::SetFocus(dlg.Item(IDC_NAME));
    ASSERT_TRUE(LoopUntil([&] { return ::GetFocus() == dlg.Item(IDC_NAME); }));
    PressKey(VK_TAB);  // Tab moves on only through IsDialogMessage
    // PressKey only queues the key; the focus moves when the loop handles it, so the condition is
    // polled instead of checked once.
    EXPECT_TRUE(LoopUntil([&] { return ::GetFocus() == dlg.Item(IDC_COUNT); }));
    PressWith(VK_SHIFT, VK_TAB);
    EXPECT_TRUE(LoopUntil([&] { return ::GetFocus() == dlg.Item(IDC_NAME); }));
    dlg.DestroyWindow();
}

// Modal runs with real input -----------------------------------------------------------------------

TEST(DialogInput, TypedTextAndClicksReachTheHandlersAndARangeFailureKeepsTheFocus) {
    CEveryDlg dlg;
    dlg.f = ValidFields();
    // Emptied so that the typed letters are the whole text and can be compared with "Hello".
    dlg.f.name = "";
    // Has to exist before DoModal, because the range message comes up inside the modal loop.
    testsupport::MessageBoxRecorder boxes;
    dlgtest::Script script;
    // Finds the control when a step runs. While the steps are being added the dialog has no window
    // yet, so no handle could be stored.
    auto item = [&](int nID) { return dlg.Item(nID); };
    // m_hWnd stays null until DoModal has created the window; answering false has the step asked
    // again at the next tick.
    script.Add("dialog shown", [&] {
        if (dlg.m_hWnd == nullptr || !::IsWindowVisible(dlg.m_hWnd)) return false;
        ::SetForegroundWindow(dlg.m_hWnd);
        return true;
    });
    script.Add("click the name", [&] {
        Click(item(IDC_NAME));
        return true;
    });
    // The click was only queued by the step before. Typing before the focus arrives would send the
    // letters to another control, so the step waits.
    script.Add("name has the focus", [&] {
        if (::GetFocus() != item(IDC_NAME)) return false;
        TypeText("Hello");
        return true;
    });
    // Each of the five letters changes the text once, hence at least 5 notifications.
    script.Add("typed name arrives",
               [&] { return TextOf(item(IDC_NAME)) == "Hello" && dlg.nameChanges >= 5; });
    script.Add("click Press", [&] {
        Click(item(IDC_PRESS));
        return true;
    });
    script.Add("Press handled", [&] { return dlg.presses == 1; });
    script.Add("click the check box", [&] {
        Click(item(IDC_VISIBLE));
        return true;
    });
    script.Add("check box handled", [&] { return dlg.visibleClicks == 1; });
    script.Add("click the third list entry", [&] {
        // LB_GETITEMRECT answers in client coordinates of the list, which is what ClickAt expects.
        // Index 2 is the third entry, "Three".
        RECT rc;
        ::SendMessageA(item(IDC_LIST), LB_GETITEMRECT, 2, reinterpret_cast<LPARAM>(&rc));
        dlgtest::ClickAt(item(IDC_LIST), (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        return true;
    });
    script.Add("list change handled", [&] { return dlg.listChanges >= 1; });
    script.Add("type a count out of range", [&] {
        Click(item(IDC_COUNT));
        return true;
    });
    script.Add("count has the focus", [&] {
        if (::GetFocus() != item(IDC_COUNT)) return false;
        // Home followed by Shift+End selects the old text, 42, so that 500 replaces it instead of
        // being added to it.
        PressKey(VK_HOME);
        PressWith(VK_SHIFT, VK_END);
        TypeText("500");
        return true;
    });
    script.Add("count typed, press Enter", [&] {
        if (TextOf(item(IDC_COUNT)) != "500") return false;
        PressKey(VK_RETURN);
        return true;
    });
    // Enter presses the default button, whose exchange stores 500 and refuses it as above 100, so
    // the dialog must not end.
    script.Add("range message shown", [&] { return boxes.boxes().size() == 1; });
    script.Add("dialog stays, focus on count", [&] {
        // Sampled on each pass of this step, also while the focus is still on its way.
        EXPECT_TRUE(::IsWindowVisible(dlg.m_hWnd));
        if (::GetFocus() != item(IDC_COUNT)) return false;
        TypeText("50");  // replaces the selected text
        return true;
    });
    script.Add("count corrected, click OK", [&] {
        if (TextOf(item(IDC_COUNT)) != "50") return false;
        Click(item(IDOK));
        return true;
    });
    // Started before DoModal, which returns only when the dialog ends. If a step never finishes,
    // EndDialog brings DoModal back with IDABORT and the test fails instead of hanging.
    script.Start([&] { dlg.EndDialog(IDABORT); });
    int nResult = dlg.DoModal();
    // Matters when the dialog ends before the last step is done: the timer would otherwise go on
    // calling steps for a dialog that is gone.
    script.Stop();
    ASSERT_FALSE(script.TimedOut()) << "waiting on: " << script.Pending();
    EXPECT_EQ(nResult, IDOK);
    // Still one: the second OK, with 50 in the field, passed every check.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, "Please enter an integer between 1 and 100.");
    EXPECT_STREQ(dlg.f.name, "Hello");
    EXPECT_EQ(dlg.f.count, 50);
    EXPECT_EQ(dlg.f.visible, 0);  // it was checked; the click cleared it
    EXPECT_STREQ(dlg.f.listText, "Three");
    EXPECT_EQ(dlg.presses, 1);
    EXPECT_EQ(dlg.m_hWnd, nullptr);
}

TEST(DialogInput, EscapeCancelsAndTakesNothing) {
    CEveryDlg dlg;
    dlg.f = ValidFields();
    dlgtest::Script script;
    script.Add("dialog shown", [&] {
        if (dlg.m_hWnd == nullptr || !::IsWindowVisible(dlg.m_hWnd)) return false;
        ::SetForegroundWindow(dlg.m_hWnd);
        Click(dlg.Item(IDC_NAME));
        return true;
    });
    script.Add("type into the name", [&] {
        if (::GetFocus() != dlg.Item(IDC_NAME)) return false;
        TypeText("xyz");
        return true;
    });
    script.Add("press Escape", [&] {
        // The click puts the caret somewhere in "Map", so the letters are searched for and not
        // compared with the whole text.
        if (TextOf(dlg.Item(IDC_NAME)).find("xyz") == std::string::npos) return false;
        PressKey(VK_ESCAPE);
        return true;
    });
    script.Start([&] { dlg.EndDialog(IDABORT); });
    int nResult = dlg.DoModal();
    script.Stop();
    ASSERT_FALSE(script.TimedOut()) << "waiting on: " << script.Pending();
    EXPECT_EQ(nResult, IDCANCEL);
    // Cancelling makes no exchange, so the member keeps its value although the edit control held
    // the typed letters.
    EXPECT_STREQ(dlg.f.name, "Map");
    // One change for each of x, y and z.
    EXPECT_GE(dlg.nameChanges, 3);
}

// Templates in memory, owners and failures ------------------------------------------------------------

// A dialog template in memory: a caption and one OK button.
std::vector<WORD> MemoryTemplate() {
    std::vector<WORD> t;
    // The low word goes first, which is how a DWORD lies in memory on Windows.
    auto dword = [&](DWORD d) {
        t.push_back(LOWORD(d));
        t.push_back(HIWORD(d));
    };
    auto text = [&](const wchar_t *s) {
        for (; *s; ++s) t.push_back(static_cast<WORD>(*s));
        t.push_back(0);
    };
    // Without DS_SETFONT no font size or face name may follow the caption. If that style is added,
    // those fields have to be added too.
    dword(WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME);
    dword(0);
    t.push_back(1);  // one control
    // Position and size follow as x, y, width and height in dialog units, here and again for the
    // button.
    t.push_back(10);
    t.push_back(10);
    t.push_back(120);
    t.push_back(50);
    t.push_back(0);  // no menu
    t.push_back(0);  // the dialog class
    text(L"Memory");
    // With this caption 18 words are in place, so the button starts at byte 36 and nothing is
    // added. A caption one letter longer would give 19 words and need the zero.
    if (t.size() % 2) t.push_back(0);  // controls start on a DWORD
    dword(WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON | WS_TABSTOP);
    dword(0);
    t.push_back(35);
    t.push_back(25);
    t.push_back(50);
    t.push_back(14);
    t.push_back(IDOK);
    // Announces that the next word is a predefined class number and not the first letter of a
    // class name.
    t.push_back(0xFFFF);
    t.push_back(0x0080);  // button
    text(L"OK");
    t.push_back(0);  // no creation data
    return t;
}

#define WM_TEST_FINISH (WM_APP + 1)

// Ends its own modal run: OnInitDialog posts a message, the modal loop delivers it to OnFinish,
// and that notes the state of the owner and ends the dialog with 77.
class CMemoryDlg : public CDialog {
public:
    BOOL m_bAutoEnd = TRUE;
    int inits = 0;
    // Starts as TRUE, so the test's check for FALSE holds only if OnFinish ran and found the owner
    // disabled.
    BOOL ownerEnabledDuring = TRUE;
    HWND m_hWndOwnerSeen = nullptr;
    BOOL OnInitDialog() override {
        // If Default below led back into this function, the count would reach 2 and the tests
        // expecting 1 would fail.
        ++inits;
        CDialog::OnInitDialog();
        Default();  // comes back to the dialog procedure, which must not run this again
        // Posted and not sent, so it is handled only after initialisation, once the message loop
        // runs.
        if (m_bAutoEnd) PostMessage(WM_TEST_FINISH);
        return TRUE;
    }
    LRESULT OnFinish(WPARAM, LPARAM) {
        // Has to be asked during the run, since the owner is enabled again by the time DoModal
        // returns.
        m_hWndOwnerSeen = ::GetWindow(m_hWnd, GW_OWNER);
        if (m_hWndOwnerSeen != nullptr) ownerEnabledDuring = ::IsWindowEnabled(m_hWndOwnerSeen);
        EndDialog(77);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CMemoryDlg, CDialog)
ON_MESSAGE(WM_TEST_FINISH, OnFinish)
END_MESSAGE_MAP()

TEST(DialogRuns, TemplateInMemoryModalAndModelessWithTheOwnerDisabledMeanwhile) {
    OwnerWnd owner;
    ASSERT_TRUE(owner.CreateOwner());
    std::vector<WORD> tmpl = MemoryTemplate();
    // Points into tmpl, which must neither grow nor go away while the pointer is in use; it serves
    // the modal run here and the modeless dialog at the end.
    LPCDLGTEMPLATEA lpTemplate = reinterpret_cast<LPCDLGTEMPLATEA>(tmpl.data());

    CMemoryDlg dlg;
    ASSERT_TRUE(dlg.InitModalIndirect(lpTemplate, &owner));
    EXPECT_EQ(dlg.DoModal(), 77);
    EXPECT_EQ(dlg.inits, 1);
    EXPECT_EQ(dlg.m_hWndOwnerSeen, owner.m_hWnd);
    EXPECT_FALSE(dlg.ownerEnabledDuring);
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
    EXPECT_EQ(dlg.m_hWnd, nullptr);

    // The same template by global handle, run twice with the same object.
    HGLOBAL hTemplate = ::GlobalAlloc(GMEM_MOVEABLE, tmpl.size() * sizeof(WORD));
    ASSERT_NE(hTemplate, nullptr);
    // A GMEM_MOVEABLE handle is no address; the block has to be locked to be written.
    memcpy(::GlobalLock(hTemplate), tmpl.data(), tmpl.size() * sizeof(WORD));
    ::GlobalUnlock(hTemplate);
    CMemoryDlg dlg2;
    ASSERT_TRUE(dlg2.InitModalIndirect(hTemplate, &owner));
    EXPECT_EQ(dlg2.DoModal(), 77);
    // The object goes back to the same handle for the second run, so the memory may be freed only
    // after it.
    EXPECT_EQ(dlg2.DoModal(), 77);
    EXPECT_EQ(dlg2.inits, 2);
    ::GlobalFree(hTemplate);

    // Modeless from memory: the window lives until destroyed.
    CMemoryDlg modeless;
    // Set before CreateIndirect, because OnInitDialog runs inside that call and would post the
    // finishing message.
    modeless.m_bAutoEnd = FALSE;
    ASSERT_TRUE(modeless.CreateIndirect(lpTemplate, &owner));
    EXPECT_EQ(CWnd::FromHandlePermanent(modeless.m_hWnd), &modeless);
    EXPECT_EQ(::GetWindow(modeless.m_hWnd, GW_OWNER), owner.m_hWnd);
    EXPECT_EQ(modeless.inits, 1);
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));  // modeless leaves the owner alone
    EXPECT_EQ(modeless.DoModal(), -1);             // one window per object
    modeless.DestroyWindow();
    EXPECT_EQ(modeless.m_hWnd, nullptr);
}

TEST(DialogRuns, MissingTemplateAndFailingInitialisation) {
    OwnerWnd owner;
    ASSERT_TRUE(owner.CreateOwner());
    CDialog missing(IDD_MISSING, &owner);
    EXPECT_EQ(missing.DoModal(), -1);
    // A run that never got a window must not leave the owner disabled.
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
    EXPECT_FALSE(missing.Create(IDD_MISSING, &owner));
    EXPECT_EQ(missing.m_hWnd, nullptr);
    EXPECT_EQ(missing.m_nIDHelp, static_cast<UINT>(IDD_MISSING));  // an id template is the help id

    // Throws after the base class has done its part, so the exception comes up while the window
    // already exists and has to be cleaned up.
    class CThrowingDlg : public CDialog {
    public:
        explicit CThrowingDlg(CWnd *pOwner) : CDialog(IDD_SMALL, pOwner) {}
        BOOL OnInitDialog() override {
            CDialog::OnInitDialog();
            AfxThrowResourceException();
        }
    };
    testsupport::MessageBoxRecorder boxes;
    CThrowingDlg modal(&owner);
    // The exception does not leave DoModal: it becomes one message box and IDABORT, unlike the -1
    // for a template that is not found.
    EXPECT_EQ(modal.DoModal(), IDABORT);
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
    CThrowingDlg modeless(&owner);
    EXPECT_FALSE(modeless.Create(IDD_SMALL, &owner));
    EXPECT_EQ(modeless.m_hWnd, nullptr);
    // The recorder has watched both runs, so the modeless failure adds one box to the one before.
    EXPECT_EQ(boxes.boxes().size(), 2u);
}

TEST(DialogRuns, NamedTemplateIsCopiedAndIdTemplatesKeepTheirId) {
    char szName[16] = "#101";  // a template named by text ("#101" is id 101)
    CDialog named(szName);
    szName[1] = '9';  // the dialog kept its own copy
    EXPECT_STREQ(named.m_lpszTemplateName, "#101");
    // A name has no number to serve as help id, so it stays 0 even though "#101" leads to an id.
    EXPECT_EQ(named.m_nIDHelp, 0u);
    ASSERT_TRUE(named.Create(named.m_lpszTemplateName));
    named.DestroyWindow();
    CDialog byId(IDD_SMALL);
    // An id is carried in the pointer itself, so it must not be read as a string.
    EXPECT_TRUE(IS_INTRESOURCE(byId.m_lpszTemplateName));
    EXPECT_EQ(byId.m_nIDHelp, static_cast<UINT>(IDD_SMALL));
}

// The class library's texts ---------------------------------------------------------------------------

TEST(DialogTexts, ResourceLibraryHoldsTheTextsTheCodeFallsBackOn) {
    // The variable has to name the directory whose bin folder holds the resource library; without
    // it the test fails at once.
    const char *dir = std::getenv("NORVA_BINARY_DIR");
    ASSERT_NE(dir, nullptr);
    std::string path = std::string(dir) + "/bin/davevev.dll";
    // Loaded as data only: its resources can be read, but none of its code runs.
    HMODULE hLibrary = ::LoadLibraryExA(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(hLibrary, nullptr) << path;
    // The test program has none of them: the built-in texts.
    AfxSetResourceHandle(::GetModuleHandleA(nullptr));
    // The setting is shared by the whole process, so the old module is kept to be put back at the
    // end.
    HINSTANCE hOldShared = UtilGetResourceModule();
    UtilSetResourceModule(nullptr);
    std::vector<std::string> builtin;
    // Goes through the ids one by one, so each number between the two must have a text, built in
    // and in the library, and the two texts must be equal.
    for (UINT nID = IDS_CLS_PARSE_INT; nID <= IDS_CLS_UNEXPECTED; ++nID) {
        SCOPED_TRACE(nID);
        builtin.push_back(static_cast<LPCSTR>(AfxLoadClsString(nID)));
        EXPECT_FALSE(builtin.back().empty());
        CString strLibrary;
        // Reads straight from the library's handle, past AfxLoadClsString, so the built-in text is
        // compared with the resource and not with itself.
        EXPECT_TRUE(strLibrary.LoadString(reinterpret_cast<HINSTANCE>(hLibrary), nID));
        EXPECT_EQ(std::string(strLibrary), builtin.back());
    }
    // With the resource library as the shared services' module, the texts come from it.
    UtilSetResourceModule(reinterpret_cast<HINSTANCE>(hLibrary));
    EXPECT_STREQ(AfxLoadClsString(IDS_CLS_PARSE_INT_RANGE), "Please enter an integer between %1 and %2.");
    // Put back before the library is freed, so that no later lookup goes to an unloaded module.
    UtilSetResourceModule(hOldShared);
    ::FreeLibrary(hLibrary);
}

}  // namespace
