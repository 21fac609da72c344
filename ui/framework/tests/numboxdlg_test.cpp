// The number box's value dialog, run modally for a real box on a plain parent window.
// A zero-delay timer acts inside the dialog's modal loop and ends it, so no test
// waits for a person.
#include "ui/framework/numboxdlg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "ui/framework/numboxc.h"
#include "resources/resource.h"
#include "base/base.h"
#include "ui/framework/wprodinfo.h"

namespace {

constexpr int kBoxId = 100, kLabelId = 101;
// Formatted expects internal units, 10000 to a millimetre: the 100 mm maximum is passed as
// 1000000.
constexpr double kPerMm = 10000.0;
const int32_t kUnits[] = {UNIT_INCH, UNIT_MILLIMETRE, UNIT_CENTIMETRE, -1};

struct Command {
    int id, code;
};
std::vector<Command> g_commands;

// Keeps the notifications the box sends its parent. A control puts its window handle in lParam,
// while menu and accelerator commands have 0 there and go on to the default handling.
LRESULT CALLBACK ParentProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && lParam != 0) {
        g_commands.push_back({LOWORD(wParam), HIWORD(wParam)});
        return 0;
    }
    return DefWindowProcA(hWnd, message, wParam, lParam);
}

HMODULE g_resources = nullptr;

class NumboxDialogEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char *bin = std::getenv("NORVA_BINARY_DIR");
        const std::string path = std::string(bin ? bin : ".") + "/bin/davevev.dll";
        g_resources = LoadLibraryA(path.c_str());
        ASSERT_NE(g_resources, nullptr) << path;
        UtilSetResourceModule(g_resources);
        AfxSetResourceHandle(g_resources);
        // Fixes the number format for the whole run, so typed texts such as "42.5" and the
        // expected strings don't depend on the regional settings of the machine.
        UnitSetLocaleForTest(".", ",", "-", 1);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ParentProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = "NumboxDialogTestParent";
        ASSERT_NE(RegisterClassA(&wc), 0);
    }
};
// Runs before main, as the initialiser of a namespace-scope object. Googletest then owns the
// environment and deletes it, so nothing here may.
const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new NumboxDialogEnvironment);

std::string TextOf(HWND hWnd) {
    char buffer[256] = "";
    GetWindowTextA(hWnd, buffer, sizeof buffer);
    return buffer;
}
std::string ItemText(HWND hDlg, int id) { return TextOf(GetDlgItem(hDlg, id)); }
// Expected texts come from the unit formatter and not from fixed strings. A null result becomes an
// empty string, as std::string can't be built from null.
std::string Formatted(double internal, UnitKind unit, int decimals = 0) {
    const char *text = UnitFormatEx(internal, unit, 0.0, decimals);
    return text ? text : "";
}

// What the timer does with the dialog once it is up; it must end the dialog.
std::function<void(HWND)> g_action;
bool g_acted = false;

// Stores the first visible dialog box of the thread and stops the enumeration; #32770 is the
// system's dialog class. A class name longer than the buffer is cut to 15 characters and can't
// compare equal by accident.
BOOL CALLBACK FindDialog(HWND hWnd, LPARAM lParam) {
    char cls[16] = "";
    GetClassNameA(hWnd, cls, sizeof cls);
    if (std::string(cls) == "#32770" && IsWindowVisible(hWnd)) {
        *reinterpret_cast<HWND *>(lParam) = hWnd;
        return FALSE;
    }
    return TRUE;
}

// The modal loop dispatches this timer callback on the dialog's own thread, so the action may
// touch the controls directly. SetTimer was given no window, so the id comes from the system and
// has to be taken from the parameter to stop the timer.
void CALLBACK ActInDialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND hDlg = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&hDlg));
    if (hDlg == nullptr) return;  // not up yet: the timer fires again
    // Stopped before the action runs: an action that pumps messages would otherwise let the timer
    // in a second time.
    KillTimer(nullptr, id);
    g_acted = true;
    if (g_action) g_action(hDlg);
    if (IsWindow(hDlg)) PostMessageA(hDlg, WM_COMMAND, IDCANCEL, 0);  // never left open
}

class NumboxDialogTest : public ::testing::Test {
protected:
    // The order matters: the window class must exist before the box is created, and the box window
    // before NumboxFromItem can find its object. Notifications sent during creation are dropped at
    // the end.
    void SetUp() override {
        AfxSetResourceHandle(g_resources);
        ASSERT_EQ(NumboxRegisterClass(), 1);
        parent_ = CreateWindowExA(0, "NumboxDialogTestParent", "Value dialog test",
                                  WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 420, 200, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(parent_, nullptr);
        CreateWindowExA(0, "STATIC", "&Width:", WS_CHILD | WS_VISIBLE, 10, 20, 60, 16, parent_,
                        reinterpret_cast<HMENU>(static_cast<INT_PTR>(kLabelId)), GetModuleHandleA(nullptr),
                        nullptr);
        HWND hBox = CreateWindowExA(0, NUMBOX_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, 80, 20, 100, 22, parent_,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(kBoxId)),
                                    WGetResourceInstance(), nullptr);
        ASSERT_NE(hBox, nullptr);
        box_ = NumboxFromItem(parent_, kBoxId);
        ASSERT_NE(box_, nullptr);
        g_commands.clear();
        g_action = nullptr;
        g_acted = false;
    }
    // Destroying the parent destroys the box with it, which has to come before the class is
    // unregistered, because Windows refuses to unregister a class that still has windows.
    void TearDown() override {
        WNumboxSetValueDialogProc(nullptr);
        DestroyWindow(parent_);
        NumboxUnregisterClass();
        AfxSetResourceHandle(g_resources);
    }
    // Millimetres from 0 to 100 showing 10, increment 1 mm.
    void SetUpMillimetres(DWORD style = 0, double conversion = 0) {
        // Passing NBX_SCALE with a conversion factor makes the box display its values multiplied
        // by it; the defaults leave them as they are. Notifications from the set-up itself are
        // cleared, so tests count just their own.
        ASSERT_EQ(NumboxInitialize(parent_, kBoxId, style, kLabelId, 0, 0, nullptr), 1);
        ASSERT_EQ(box_->Setup(0, 100, 10, kUnits, UNIT_MILLIMETRE, conversion, 1, UNIT_MILLIMETRE), TRUE);
        g_commands.clear();
    }
    // Runs the dialog as the box's context-menu command does, the action inside it.
    int Run(std::function<void(HWND)> action) {
        g_action = std::move(action);
        // Armed before the call that blocks in the modal loop. With no window given, the timer
        // belongs to the thread, and any message loop running on it delivers the callback.
        SetTimer(nullptr, 0, 1, ActInDialog);
        HINSTANCE hOld = AfxGetResourceHandle();
        AfxSetResourceHandle(WGetResourceInstance());
        const int result = WNumboxRunValueDialog(box_);
        AfxSetResourceHandle(hOld);
        EXPECT_TRUE(g_acted);
        return result;
    }
    // Setting the text moves no focus, so the notification that a real focus loss would bring is
    // sent by hand. It is sent and not posted, so the clamping is done when this returns.
    static void Type(HWND hDlg, const char *text) {
        SetWindowTextA(GetDlgItem(hDlg, IDC_NBXDLG_VALUE), text);
        // The field's focus loss, as the dialog sees it.
        SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(IDC_NBXDLG_VALUE, EN_KILLFOCUS),
                     reinterpret_cast<LPARAM>(GetDlgItem(hDlg, IDC_NBXDLG_VALUE)));
    }
    static void Press(HWND hDlg, int id) { SendMessageA(hDlg, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), 0); }

    HWND parent_ = nullptr;
    WNumbox *box_ = nullptr;
};

// ---- Start -----------------------------------------------------------------------------------

TEST_F(NumboxDialogTest, ShowsCaptionValueRangeAndUnitInTheBoxsUnit) {
    SetUpMillimetres();
    box_->SetIncrement(2.5, UNIT_MILLIMETRE);
    std::string caption, value, minimum, maximum, increment;
    std::vector<std::string> names;
    Run([&](HWND hDlg) {
        caption = TextOf(hDlg);
        value = ItemText(hDlg, IDC_NBXDLG_VALUE);
        minimum = ItemText(hDlg, IDC_NBXDLG_MINIMUM);
        maximum = ItemText(hDlg, IDC_NBXDLG_MAXIMUM);
        increment = ItemText(hDlg, IDC_NBXDLG_INCREMENT);
        for (int id : {IDC_NBXDLG_MIN_UNIT, IDC_NBXDLG_MAX_UNIT, IDC_NBXDLG_INC_UNIT, IDC_NBXDLG_VALUE_UNIT})
            names.push_back(ItemText(hDlg, id));
        Press(hDlg, IDCANCEL);
    });
    // The label "&Width:" loses "&" and ":", each leaving a blank at the end.
    EXPECT_EQ(caption, "Width   Value");
    EXPECT_EQ(value, TextOf(box_->m_edit.m_hWnd));
    EXPECT_EQ(minimum, Formatted(0, UNIT_MILLIMETRE));
    EXPECT_EQ(maximum, Formatted(100 * kPerMm, UNIT_MILLIMETRE));
    EXPECT_EQ(increment, Formatted(2.5 * kPerMm, UNIT_MILLIMETRE));
    char name[UNIT_NAME_SIZE] = "";
    UnitCopyName(UNIT_MILLIMETRE, name);
    // An empty unit name would make the comparison below pass for empty fields.
    ASSERT_NE(name[0], '\0');
    for (const std::string &n : names) EXPECT_EQ(n, name);
}

TEST_F(NumboxDialogTest, ShowsTheRangeTimesTheDisplayFactor) {
    // The box holds 0 to 100 mm and stands at 10 mm; with the factor 2 the dialog has to show 200
    // for the maximum and 20 for the value.
    SetUpMillimetres(NBX_SCALE, 2.0);
    std::string maximum, value;
    Run([&](HWND hDlg) {
        maximum = ItemText(hDlg, IDC_NBXDLG_MAXIMUM);
        value = ItemText(hDlg, IDC_NBXDLG_VALUE);
        Press(hDlg, IDCANCEL);
    });
    EXPECT_EQ(maximum, Formatted(200 * kPerMm, UNIT_MILLIMETRE));
    EXPECT_EQ(value, Formatted(20 * kPerMm, UNIT_MILLIMETRE));
}

TEST_F(NumboxDialogTest, PlainAndInternalKindsLeaveTheUnitNamesEmpty) {
    for (int32_t unit : {UNIT_PLAIN_21, UNIT_INTERNAL}) {
        SCOPED_TRACE(unit);
        ASSERT_EQ(NumboxInitialize(parent_, kBoxId, 0, kLabelId, 0, 0, nullptr), 1);
        box_->Setup(0, 1000, 5, nullptr, unit, 0, 1, UNIT_INTERNAL);
        ASSERT_EQ(box_->m_nUnit, unit);
        std::vector<std::string> names;
        std::string maximum;
        Run([&](HWND hDlg) {
            for (int id :
                 {IDC_NBXDLG_MIN_UNIT, IDC_NBXDLG_MAX_UNIT, IDC_NBXDLG_INC_UNIT, IDC_NBXDLG_VALUE_UNIT})
                names.push_back(ItemText(hDlg, id));
            maximum = ItemText(hDlg, IDC_NBXDLG_MAXIMUM);
            Press(hDlg, IDCANCEL);
        });
        EXPECT_EQ(names, std::vector<std::string>(4, ""));
        // Shows that the dialog did fill its fields, so the four empty names are a result and not
        // a dialog left blank.
        EXPECT_FALSE(maximum.empty());
    }
}

// ---- Leaving the field, OK and Cancel ---------------------------------------------------------

TEST_F(NumboxDialogTest, LeavingTheFieldClampsToTheLimits) {
    struct Case {
        const char *label, *typed;
        std::string shown;
    } const cases[] = {
        {"above the maximum", "250", Formatted(100 * kPerMm, UNIT_MILLIMETRE)},
        {"below the minimum", "-3", Formatted(0, UNIT_MILLIMETRE)},
        {"within the limits is left as typed", "42.5", "42.5"},
    };
    SetUpMillimetres();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::string shown;
        Run([&](HWND hDlg) {
            Type(hDlg, c.typed);
            shown = ItemText(hDlg, IDC_NBXDLG_VALUE);
            Press(hDlg, IDCANCEL);
        });
        EXPECT_EQ(shown, c.shown);
    }
}

TEST_F(NumboxDialogTest, OkSetsTheBoxsValueAndNotifiesCommit) {
    struct Case {
        const char *label, *typed;
        // False skips the focus loss, as when Enter presses OK while the field still has the
        // focus; OK must then clamp 250 to 100 by itself.
        bool leave;
        double expectedMm;
    } const cases[] = {
        {"in range", "42.5", true, 42.5},
        {"clamped on leaving", "250", true, 100},
        {"Enter without leaving the field", "250", false, 100},
        {"below the minimum", "-7", false, 0},
    };
    SetUpMillimetres();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Back to 10 before each case, so a run that set nothing can't pass on the previous case's
        // value; any notification from this call is cleared before counting.
        box_->SetValue(10, UNIT_MILLIMETRE);
        g_commands.clear();
        const int result = Run([&](HWND hDlg) {
            if (c.leave)
                Type(hDlg, c.typed);
            else
                SetWindowTextA(GetDlgItem(hDlg, IDC_NBXDLG_VALUE), c.typed);
            Press(hDlg, IDOK);
        });
        EXPECT_EQ(result, 1);
        EXPECT_DOUBLE_EQ(box_->GetValue(UNIT_MILLIMETRE), c.expectedMm);
        ASSERT_EQ(g_commands.size(), 1u);
        EXPECT_EQ(g_commands[0].id, kBoxId);
        EXPECT_EQ(g_commands[0].code, NBXN_COMMIT);
    }
}

TEST_F(NumboxDialogTest, CancelLeavesTheBoxUnchanged) {
    SetUpMillimetres();
    const std::string before = TextOf(box_->m_edit.m_hWnd);
    const int result = Run([&](HWND hDlg) {
        Type(hDlg, "77");
        Press(hDlg, IDCANCEL);
    });
    EXPECT_EQ(result, 0);
    EXPECT_DOUBLE_EQ(box_->GetValue(UNIT_MILLIMETRE), 10);
    EXPECT_EQ(TextOf(box_->m_edit.m_hWnd), before);
    EXPECT_TRUE(g_commands.empty());
}

TEST_F(NumboxDialogTest, TheFieldRefusesUnreadableTyping) {
    SetUpMillimetres();
    std::string after;
    Run([&](HWND hDlg) {
        HWND hEdit = GetDlgItem(hDlg, IDC_NBXDLG_VALUE);
        // Setting the text bypasses the check on typed characters and leaves the caret at the
        // start, hence the move to position 2. The refused 'x' must leave "12" intact, and '5'
        // then shows that the field still accepts digits.
        SetWindowTextA(hEdit, "12");
        SendMessageA(hEdit, EM_SETSEL, 2, 2);
        SendMessageA(hEdit, WM_CHAR, 'x', 0);
        SendMessageA(hEdit, WM_CHAR, '5', 0);
        after = TextOf(hEdit);
        Press(hDlg, IDCANCEL);
    });
    EXPECT_EQ(after, "125");
}

TEST_F(NumboxDialogTest, FocusMovingToAnotherControlClamps) {
    SetUpMillimetres();
    std::string shown;
    Run([&](HWND hDlg) {
        HWND hEdit = GetDlgItem(hDlg, IDC_NBXDLG_VALUE);
        // Here the focus really moves, so the edit control itself sends the notification that Type
        // imitates elsewhere.
        SetFocus(hEdit);
        SetWindowTextA(hEdit, "1000");
        SetFocus(GetDlgItem(hDlg, IDCANCEL));
        shown = ItemText(hDlg, IDC_NBXDLG_VALUE);
        Press(hDlg, IDCANCEL);
    });
    EXPECT_EQ(shown, Formatted(100 * kPerMm, UNIT_MILLIMETRE));
}

// ---- Formatting and the box's command ---------------------------------------------------------

TEST_F(NumboxDialogTest, FormatValueUsesTheUnitOrTenSignificantDigits) {
    SetUpMillimetres();
    WNumboxValueDialog dialog;
    ASSERT_EQ(dialog.SetNumbox(box_), 1);
    CString text;
    dialog.FormatValue(UNIT_MILLIMETRE, 12.5 * kPerMm, text);
    EXPECT_EQ(std::string(text), Formatted(12.5 * kPerMm, UNIT_MILLIMETRE));
    // Without a unit ten significant digits remain: 1234567.891234 has seven before the point and
    // keeps three after it, while in 2/3 the leading zero doesn't count and ten decimals stay.
    dialog.FormatValue(UNIT_NONE, 1234567.891234, text);
    EXPECT_EQ(std::string(text), "1234567.891");
    dialog.FormatValue(UNIT_NONE, 2.0 / 3.0, text);
    EXPECT_EQ(std::string(text), "0.6666666667");
}

TEST_F(NumboxDialogTest, TheBoxsValueCommandRunsThisDialog) {
    SetUpMillimetres();
    WNumboxSetValueDialogProc(nullptr);  // the default
    std::string caption;
    g_action = [&](HWND hDlg) {
        caption = TextOf(hDlg);
        Type(hDlg, "33");
        Press(hDlg, IDOK);
    };
    g_acted = false;
    // Run isn't used here, since the box's own command handler has to start the dialog.
    // SendMessage returns after the dialog has ended, so the timer must be armed first.
    SetTimer(nullptr, 0, 1, ActInDialog);
    SendMessageA(box_->m_hWnd, WM_COMMAND, NBX_CMD_VALUEDIALOG, 0);
    EXPECT_TRUE(g_acted);
    EXPECT_EQ(caption, "Width   Value");
    EXPECT_DOUBLE_EQ(box_->GetValue(UNIT_MILLIMETRE), 33);
    ASSERT_EQ(g_commands.size(), 1u);
    EXPECT_EQ(g_commands[0].code, NBXN_COMMIT);
}

TEST_F(NumboxDialogTest, WithoutABoxTheDialogEndsAtOnce) {
    // No timer is armed: the dialog has to end by itself, and one that opened would wait for
    // input.
    WNumboxValueDialog dialog(CWnd::FromHandle(parent_));
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    EXPECT_EQ(WNumboxRunValueDialog(nullptr), 0);
}

}  // namespace
