// The number box through its class and its C interface, on a plain parent window
// that records what the box tells it. Presses and timers are driven by sending the
// messages; no test waits for a real timer or a modal box.
#include "ui/framework/numbox.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "testsupport/msgboxes.h"
#include "testsupport/surface.h"
#include "ui/framework/numboxc.h"
#include "testsupport/numboxtest.h"
#include "base/base.h"
#include "ui/framework/wprodinfo.h"

namespace {

// The companions are a label, a unit label and a units combo; the plain edit is there for the
// calls that must refuse an item that is no box.
constexpr int kBoxId = 100, kLabelId = 101, kUnitLabelId = 102, kComboId = 103, kPlainEditId = 104;
// Internal units in a millimetre and in an inch: 25.4 * 10000 = 254000. Two inches are therefore
// held as 508000, which reads back as 50.8 mm.
constexpr double kPerMm = 10000.0, kPerInch = 254000.0;
// The lists end with -1, which is not an entry. Positions matter to the tests: in this list inches
// are combo entry 0 and centimetres entry 2, and the combo count is 3.
const int32_t kUnits[] = {UNIT_INCH, UNIT_MILLIMETRE, UNIT_CENTIMETRE, -1};
const int32_t kUnitsWithPixels[] = {UNIT_INCH, UNIT_MILLIMETRE, UNIT_PIXEL, -1};
const int32_t kUnitsWithCicero[] = {UNIT_INCH, UNIT_MILLIMETRE, UNIT_KILOMETRE, UNIT_CICERO, -1};

// One WM_COMMAND as the parent received it. The comparison lets whole vectors be checked in order,
// and the stream operator makes a failed check print pairs of id and code.
struct Command {
    int id, code;
    bool operator==(const Command &o) const { return id == o.id && code == o.code; }
};
std::ostream &operator<<(std::ostream &os, const Command &c) {
    return os << "{" << c.id << "," << c.code << "}";
}

// The recordings are globals because a window procedure has no test object to write to. SetUp
// empties them, and tests clear them again just before the action whose notices they check, so the
// expected vectors hold that action alone.
std::vector<Command> g_commands;
std::vector<HELPINFO> g_helps;
// The answer to DM_GETDEFID. Zero means the parent names no default button; otherwise it is the
// button id in the low word with DC_HASDEFID in the high word.
LRESULT g_defId = 0;

// The commands carrying one id, in their order of arrival. The wide editor tests need it: that
// window's own edit notifications reach the same parent with id 0 and must not count as notices of
// the box.
std::vector<Command> CommandsFrom(int id) {
    std::vector<Command> from;
    for (const Command &c : g_commands)
        if (c.id == id) from.push_back(c);
    return from;
}

// Stands in for a dialog: it records commands and help requests and answers the question for the
// default button. The HELPINFO is copied because lParam only points at the sender's structure,
// which need not outlive the message.
LRESULT CALLBACK ParentProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_COMMAND:
            g_commands.push_back({LOWORD(wParam), HIWORD(wParam)});
            return 0;
        case WM_HELP:
            g_helps.push_back(*reinterpret_cast<HELPINFO *>(lParam));
            return TRUE;
        case DM_GETDEFID:
            return g_defId;
        default:
            return DefWindowProcA(hWnd, message, wParam, lParam);
    }
}

using numboxtest::Formatted;
using numboxtest::g_resources;
using numboxtest::TextOf;

// The initializer runs before main, which is how the environment is known to GoogleTest before the
// first test starts. GoogleTest takes ownership of the object, so nothing here deletes it. The
// class name given here is the one SetUp creates its parent window from.
const auto *const g_environment =
    ::testing::AddGlobalTestEnvironment(new numboxtest::ResourcesEnvironment(ParentProc, "NumboxTestParent"));

// Gives each test a fresh parent with the companion controls and one box that has been created but
// not initialized. Tests pick the style and units themselves, mostly through SetUpMillimetres, and
// can add further boxes with ids of their own.
class NumboxTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Registration is counted, so this call must be matched by the one in TearDown. A leftover
        // count would break the class test at the end, which starts by asserting that the class is
        // not registered.
        ASSERT_EQ(NumboxRegisterClass(), 1);
        parent_ = CreateWindowExA(0, "NumboxTestParent", "Numbox test", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40,
                                  40, 420, 300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(parent_, nullptr);
        CreateChild("STATIC", "&Width:", 0, 10, 20, 60, 16, kLabelId);
        CreateChild("STATIC", "", 0, 230, 20, 60, 16, kUnitLabelId);
        CreateChild("COMBOBOX", "", CBS_DROPDOWNLIST | WS_VSCROLL, 300, 20, 100, 120, kComboId);
        CreateChild("EDIT", "plain", WS_BORDER, 10, 200, 80, 20, kPlainEditId);
        // Position and size are used as numbers later: the wide editor is expected at left 120 and
        // top 20 + 22 + 1 = 43.
        box_ = MakeBox(kBoxId, 120, 20, 100, 22);
        ASSERT_NE(box_, nullptr);
        // Cleared last, so whatever the controls sent while being created is not taken for a
        // result of the test.
        g_commands.clear();
        g_helps.clear();
        g_defId = 0;
    }
    // The dialog procedure is process-wide and would otherwise carry over into the next test, and
    // a test that stopped between press and release may still hold the capture. The parent goes
    // before the class, because Windows does not unregister a class while windows of it exist.
    void TearDown() override {
        WNumboxSetValueDialogProc(nullptr);
        if (GetCapture()) ReleaseCapture();
        DestroyWindow(parent_);
        NumboxUnregisterClass();
    }

    HWND CreateChild(const char *cls, const char *text, DWORD style, int x, int y, int w, int h, int id) {
        return CreateWindowExA(0, cls, text, WS_CHILD | WS_VISIBLE | style, x, y, w, h, parent_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                               nullptr);
    }
    // Creating the window also makes its WNumbox object, so the helper looks the object up by id
    // instead of constructing one. The id must be unused under the parent, or the lookup could
    // find another box. Tests never delete the pointer; it goes with the window.
    WNumbox *MakeBox(int id, int x, int y, int w, int h) {
        HWND hWnd = CreateWindowExA(0, NUMBOX_CLASS_NAME, "", WS_CHILD | WS_VISIBLE, x, y, w, h, parent_,
                                    reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), WGetResourceInstance(),
                                    nullptr);
        return hWnd ? NumboxFromItem(parent_, id) : nullptr;
    }
    // A box in millimetres from 0 to 100 showing 10, increment 1 mm.
    void SetUpMillimetres(DWORD style = 0, NumboxValidateProc validate = nullptr) {
        // Initialize comes first, since it creates the edit and attaches the companions that Setup
        // then fills.
        ASSERT_EQ(NumboxInitialize(parent_, kBoxId, style, kLabelId, kUnitLabelId, kComboId, validate), 1);
        // The last argument is the unit the numbers are given in, -1 meaning internal units. Here
        // 10 is millimetres and is stored as 100000; with -1 it would be 10 internal units.
        ASSERT_EQ(box_->Setup(0, 100, 10, kUnits, UNIT_MILLIMETRE, 0, 1, UNIT_MILLIMETRE), TRUE);
        g_commands.clear();
    }
    HWND Edit() const { return box_->m_edit.m_hWnd; }
    std::string EditText() const { return TextOf(Edit()); }
    POINT Centre(const RECT &r) const { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    // Sends a mouse message in client coordinates of the box. On release the button is no longer
    // among the keys held, hence the 0 for WM_LBUTTONUP.
    void Mouse(UINT message, POINT pt) {
        SendMessageA(box_->m_hWnd, message, message == WM_LBUTTONUP ? 0 : MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
    }
    // Sends the timer message directly, which the box handles before the call returns. Windows
    // produces real WM_TIMER messages only when the queue is read, so a test that does not pump
    // sees exactly the ticks it sends.
    void Tick(UINT id, int count = 1) {
        for (int i = 0; i < count; i++) SendMessageA(box_->m_hWnd, WM_TIMER, id, 0);
    }
    // Tells whether the box has a timer of this id running, at the price of restarting it: the
    // interval begins anew, with 500 ms for the delay and 100 ms otherwise.
    bool TimerRunning(UINT id) {
        // Killing answers whether the timer existed; start it again for the box.
        if (!KillTimer(box_->m_hWnd, id)) return false;
        SetTimer(box_->m_hWnd, id, id == NBX_TIMER_DELAY ? 500 : 100, nullptr);
        return true;
    }

    HWND parent_ = nullptr;
    // Borrowed, and valid only while the box window exists; a test that destroys the window has to
    // drop the pointer.
    WNumbox *box_ = nullptr;
};

// ---- Class, creation and layout ------------------------------------------------------------

TEST_F(NumboxTest, WindowOfTheClassGetsABoxWithItsEditAfterInitialize) {
    EXPECT_TRUE(box_->IsKindOf(RUNTIME_CLASS(WNumbox)));
    EXPECT_STREQ(box_->GetRuntimeClass()->m_lpszClassName, "WNumbox");
    WNDCLASSA wc;
    ASSERT_TRUE(GetClassInfoA(WGetResourceInstance(), NUMBOX_CLASS_NAME, &wc));
    EXPECT_EQ(wc.style, 0x83u);
    EXPECT_EQ(wc.hCursor, nullptr);
    EXPECT_EQ(GetDlgItem(box_->m_hWnd, NBX_EDIT_ID), nullptr);  // no edit before Initialize

    SetUpMillimetres();
    HWND edit = GetDlgItem(box_->m_hWnd, NBX_EDIT_ID);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit, Edit());
    EXPECT_TRUE(GetWindowLongA(edit, GWL_EXSTYLE) & WS_EX_CLIENTEDGE);
    EXPECT_TRUE(GetWindowLongA(edit, GWL_STYLE) & ES_AUTOHSCROLL);
    // SetUpMillimetres passes style 0, so this is the style a box holds when none is asked for.
    EXPECT_EQ(box_->m_dwStyle, static_cast<DWORD>(NBX_SILENT));
    // The companions are subclassed, the combo filled with the list's names.
    EXPECT_NE(CWnd::FromHandlePermanent(GetDlgItem(parent_, kLabelId)), nullptr);
    EXPECT_TRUE(
        CWnd::FromHandlePermanent(GetDlgItem(parent_, kComboId))->IsKindOf(RUNTIME_CLASS(WNumboxCombo)));
    EXPECT_EQ(SendDlgItemMessageA(parent_, kComboId, CB_GETCOUNT, 0, 0), 3);
    EXPECT_EQ(TextOf(GetDlgItem(parent_, kUnitLabelId)), UnitGetName(UNIT_MILLIMETRE, UNIT_NAME_FIRST));
    // The edit classes all name CWnd as their base.
    EXPECT_FALSE(CRuntimeClass::FromName("WFullEdit")->IsDerivedFrom(RUNTIME_CLASS(WNumboxEdit)));
    EXPECT_EQ(RUNTIME_CLASS(WNumboxEdit)->m_pBaseClass, RUNTIME_CLASS(CWnd));
}

TEST_F(NumboxTest, StyleWithoutAutoScrollAndWithRangeBoxKeepsItsBits) {
    // Id 0 stands for no companion, which leaves the label pointer null. The style bits are stored
    // as given, and the scroll bit must also be missing from the edit that was created.
    ASSERT_EQ(box_->Initialize(nullptr, NBX_NOAUTOHSCROLL | NBX_RANGEBOX, 0, 0, 0, nullptr), TRUE);
    EXPECT_FALSE(GetWindowLongA(Edit(), GWL_STYLE) & ES_AUTOHSCROLL);
    EXPECT_EQ(box_->m_dwStyle, static_cast<DWORD>(NBX_NOAUTOHSCROLL | NBX_RANGEBOX));
    EXPECT_EQ(box_->m_pLabel, nullptr);
}

// In a box 100 wide the edit takes 0 to 86 and the spin column 86 to 98, inset by 3 above and
// below. Height 22 leaves 16 rows: two halves of 8, each giving one row to the strip, so the
// arrows are 7 high and the strip 2. Height 21 leaves 15, giving arrows of 6 and a strip of 3.
// Height 40 leaves 34, where each half of 17 gives two rows, so the arrows are 15 and the strip 4.
TEST_F(NumboxTest, ArrowsAndStripAreCutFromTheSpinColumn) {
    struct Case {
        int height;
        RECT up, down, strip;
    } cases[] = {
        // even column, up arrow wider than high
        {22, {86, 3, 98, 10}, {86, 12, 98, 19}, {86, 10, 98, 12}},
        // odd column: the down arrow starts one lower
        {21, {86, 3, 98, 9}, {86, 12, 98, 18}, {86, 9, 98, 12}},
        // tall: the up arrow is narrower than high, each arrow gives a pixel
        {40, {86, 3, 98, 18}, {86, 22, 98, 37}, {86, 18, 98, 22}},
    };
    int id = 200;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.height);
        // A new id for each height, because the earlier boxes still exist and a lookup by a
        // repeated id could return one of them.
        WNumbox *box = MakeBox(id++, 10, 60, 100, c.height);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->Initialize(nullptr, 0, 0, 0, 0, nullptr));
        // EqualRect wants a pointer, and begin() points into the array behind the temporary list,
        // which lives until the end of the full expression.
        EXPECT_TRUE(EqualRect(&box->m_rcEdit, std::initializer_list<RECT>{{0, 0, 86, c.height}}.begin()));
        RECT spin = {86, 3, 98, c.height - 3};
        EXPECT_TRUE(EqualRect(&box->m_rcSpin, &spin));
        RECT up, down, strip;
        box->GetArrowRects(&up, &down, &strip);
        EXPECT_TRUE(EqualRect(&up, &c.up)) << up.top << " " << up.bottom;
        EXPECT_TRUE(EqualRect(&down, &c.down)) << down.top << " " << down.bottom;
        EXPECT_TRUE(EqualRect(&strip, &c.strip));
    }
}

// Each arrow of the spin column shows a triangle pointing its way, also in the boxes of
// a dialog's usual height (a standard button's bevel left no room for one).
TEST_F(NumboxTest, BothArrowsShowATrianglePointingTheirWay) {
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);
    int id = 300;
    // The dialog heights matter most here: at 17 the column has only 11 rows for both arrows and
    // the strip, so there is little room for a shape.
    for (int height : {17, 19, 22, 40}) {
        SCOPED_TRACE(height);
        WNumbox *box = MakeBox(id++, 10, 100, 100, height);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->Initialize(nullptr, 0, 0, 0, 0, nullptr));
        SetForegroundWindow(parent_);
        RedrawWindow(box->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        testsupport::DibSurface shot(100, height);
        ASSERT_TRUE(testsupport::CaptureWindow(box->m_hWnd, shot));
        RECT up, down;
        box->GetArrowRects(&up, &down, nullptr);
        // The ink's rows in each arrow: widening downwards in the up arrow, narrowing in
        // the down arrow.
        for (const RECT &r : {up, down}) {
            // Counts the text-coloured pixels of each row and leaves out rows without any.
            // Strictly growing counts, such as 1, 3, 5, are a triangle pointing up, and strictly
            // shrinking ones a triangle pointing down. At least two rows are required because a
            // single one shows no direction.
            std::vector<int> widths;
            for (int y = r.top; y < r.bottom; ++y) {
                const int n = shot.count(ink, r.left, y, r.right, y + 1);
                if (n > 0) widths.push_back(n);
            }
            ASSERT_GE(widths.size(), 2u) << "no triangle in the arrow at " << r.top;
            const bool isUp = r.top == up.top;
            for (size_t i = 1; i < widths.size(); ++i) {
                if (isUp) {
                    EXPECT_GT(widths[i], widths[i - 1]);
                } else {
                    EXPECT_LT(widths[i], widths[i - 1]);
                }
            }
        }
        // The boxes of this loop share one place in the parent, so the finished one is removed
        // before the next is drawn and captured there.
        DestroyWindow(box->m_hWnd);
    }
}

TEST_F(NumboxTest, DestroyingTheBoxGivesBackTheCompanions) {
    SetUpMillimetres();
    HWND label = GetDlgItem(parent_, kLabelId);
    // Destroying the box must undo the subclassing of its companions without destroying them: the
    // label window stays with its text, but no permanent object is attached to its handle any
    // more.
    DestroyWindow(box_->m_hWnd);
    box_ = nullptr;
    EXPECT_TRUE(IsWindow(label));
    EXPECT_EQ(CWnd::FromHandlePermanent(label), nullptr);
    EXPECT_EQ(TextOf(label), "&Width:");
    EXPECT_EQ(NumboxFromItem(parent_, kBoxId), nullptr);
}

// ---- Values, units and display -------------------------------------------------------------

TEST_F(NumboxTest, ValuesAreKeptInternallyAndShownInTheUnit) {
    SetUpMillimetres();
    EXPECT_EQ(EditText(), Formatted(10 * kPerMm, UNIT_MILLIMETRE));
    // Unit -1 asks for the internal value, here 100000. Asking with a unit converts on the way
    // out, so the same box answers 100 for its maximum in millimetres.
    EXPECT_DOUBLE_EQ(box_->GetValue(-1), 10 * kPerMm);
    EXPECT_DOUBLE_EQ(box_->GetMaximum(UNIT_MILLIMETRE), 100);
    EXPECT_DOUBLE_EQ(box_->GetIncrement(-1), kPerMm);

    // A change of unit leaves the stored value alone and brings the edit text, the unit label, the
    // combo selection and the reported format into line with it.
    ASSERT_TRUE(box_->SelectUnit(UNIT_INCH));
    EXPECT_EQ(EditText(), Formatted(10 * kPerMm, UNIT_INCH));
    EXPECT_EQ(TextOf(GetDlgItem(parent_, kUnitLabelId)), UnitGetName(UNIT_INCH, UNIT_NAME_FIRST));
    EXPECT_EQ(SendDlgItemMessageA(parent_, kComboId, CB_GETCURSEL, 0, 0), 0);  // inches are first
    EXPECT_EQ(NumboxGetFormat(parent_, kBoxId), UNIT_INCH);

    ASSERT_TRUE(box_->SetValue(2, UNIT_INCH));
    EXPECT_DOUBLE_EQ(box_->GetValue(-1), 2 * kPerInch);
    // 508000 / 10000 = 50.8. A tolerance is used because the conversion divides doubles.
    EXPECT_NEAR(box_->GetValue(UNIT_MILLIMETRE), 50.8, 1e-9);

    box_->SetDecimals(UNIT_DECIMALS_NONE);
    EXPECT_EQ(EditText(), Formatted(2 * kPerInch, UNIT_INCH, UNIT_DECIMALS_NONE));
}

// The kinds 0 and 22 lie just outside the accepted range and 21 on its upper end. A refused call
// must return FALSE and also leave the current unit as it was, which is why the unit is read
// before the call.
TEST_F(NumboxTest, UnitSettersRefuseKindsOutsideTheirRange) {
    SetUpMillimetres();
    struct Case {
        const char *label;
        BOOL (WNumbox::*set)(int32_t);
        int32_t unit;
        BOOL result;
    } cases[] = {
        {"SetUnit 0", &WNumbox::SetUnit, 0, FALSE},
        {"SetUnit 22", &WNumbox::SetUnit, 22, FALSE},
        {"SetUnit 21", &WNumbox::SetUnit, 21, TRUE},
        {"SetUnit 5", &WNumbox::SetUnit, 5, TRUE},
        {"default 22", &WNumbox::SetDefaultUnit, 22, FALSE},
        {"default -1", &WNumbox::SetDefaultUnit, -1, FALSE},
    };
    // The setters are called through member pointers, so one loop covers both. A row that succeeds
    // becomes the starting unit of the next.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const int32_t before = box_->m_nUnit;
        EXPECT_EQ((box_->*c.set)(c.unit), c.result);
        EXPECT_EQ(box_->m_nUnit, c.result ? c.unit : before);
    }
    // Outside automatic mode a default unit is only remembered.
    box_->m_bAutoUnit = 0;
    box_->SetUnit(UNIT_MILLIMETRE);
    EXPECT_TRUE(box_->SetDefaultUnit(UNIT_INCH));
    EXPECT_EQ(box_->m_nUnit, UNIT_MILLIMETRE);
    EXPECT_EQ(box_->m_nDefaultUnit, UNIT_INCH);
    // In automatic mode the box follows its default unit, so setting the default also changes the
    // unit in use. With the flag at 0 the two fields part, as the checks above show.
    box_->m_bAutoUnit = 1;
    EXPECT_TRUE(box_->SetDefaultUnit(UNIT_CENTIMETRE));
    EXPECT_EQ(box_->m_nUnit, UNIT_CENTIMETRE);
}

TEST_F(NumboxTest, SetupWithoutAListHoldsPlainNumbers) {
    ASSERT_TRUE(box_->Initialize(nullptr, 0, 0, 0, 0, nullptr));
    // Without a list the requested centimetres cannot be offered, and the box falls back to plain
    // numbers with the list for kind 4. The value 7 is shown as 7, with no conversion. Internal
    // units are the exception: requested without a list, they are kept.
    EXPECT_TRUE(box_->Setup(0, 1000, 7, nullptr, UNIT_CENTIMETRE, 0, 0, -1));
    EXPECT_EQ(NumboxGetFormat(parent_, kBoxId), UNIT_PLAIN_21);
    EXPECT_EQ(box_->m_pUnits, UnitGetKindList(4));
    EXPECT_EQ(EditText(), Formatted(7, UNIT_PLAIN_21));
    EXPECT_TRUE(box_->Setup(0, 1000, 7, nullptr, UNIT_INTERNAL, 0, 0, -1));
    EXPECT_EQ(NumboxGetFormat(parent_, kBoxId), UNIT_INTERNAL);
}

TEST_F(NumboxTest, UnitZeroShowsTheWholeNumberAndSetupReportsIt) {
    ASSERT_TRUE(box_->Initialize(nullptr, 0, 0, 0, 0, nullptr));
    // Setup answers FALSE for this unit, yet the box remains usable. The number is cut towards
    // zero and not rounded: 99.999 shows 99, -12.7 shows -12, and -0.5 shows 0 without a minus
    // sign.
    EXPECT_FALSE(box_->Setup(-100, 100, 0, kUnits, UNIT_NONE, 0, 0, -1));
    struct Case {
        double value;
        const char *text;
    } cases[] = {{12.7, "12"}, {-12.7, "-12"}, {-0.5, "0"}, {99.999, "99"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        box_->SetValue(c.value, -1);
        EXPECT_EQ(EditText(), c.text);
    }
}

// With the limits crossed the maximum wins, because it is applied last. For minimum 50 and maximum
// 20, the value 10 is first raised to 50 and then lowered to 20, and 30 goes the same way. A value
// equal to a limit counts as inside.
TEST_F(NumboxTest, ValidationClampsAndReportsOnlyWithTheRangeStyle) {
    struct Case {
        const char *label;
        double min, max, value, expected;
        bool inRange;
    } cases[] = {
        {"inside", 0, 100, 40, 40, true},
        {"below", 0, 100, -5, 0, false},
        {"above", 0, 100, 150, 100, false},
        {"on the maximum", 0, 100, 100, 100, true},
        {"min above max, low", 50, 20, 10, 20, false},
        {"min above max, between", 50, 20, 30, 20, false},
    };
    SetUpMillimetres();
    testsupport::MessageBoxRecorder boxes;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        box_->SetMinimum(c.min, UNIT_MILLIMETRE);
        box_->SetMaximum(c.max, UNIT_MILLIMETRE);
        box_->SetValue(c.value, UNIT_MILLIMETRE);
        EXPECT_DOUBLE_EQ(box_->GetValue(UNIT_MILLIMETRE), c.expected);
        EXPECT_EQ(box_->m_bOutOfRange, c.inRange ? 0 : 1);
    }
    EXPECT_TRUE(boxes.boxes().empty());  // silent without style 0x800
}

// The box first reports and then holds the clamped value: 150 becomes 100, with one message box.
// The caption ends in the label text as GetLabelText returns it, where two blanks replace the
// ampersand and the colon.
TEST_F(NumboxTest, RangeMessageNamesTheLimitsTheUnitAndTheLabel) {
    SetUpMillimetres(NBX_RANGEBOX);
    testsupport::MessageBoxRecorder boxes;
    box_->SetValue(150, UNIT_MILLIMETRE);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    const testsupport::RecordedBox &b = boxes.boxes()[0];
    EXPECT_EQ(b.caption, std::string(LoadStr(21770)) + "Width  ");
    char expected[512];
    std::string unit = UnitGetName(UNIT_MILLIMETRE, UNIT_NAME_FIRST);
    std::string mn = Formatted(0, UNIT_MILLIMETRE), mx = Formatted(100 * kPerMm, UNIT_MILLIMETRE);
    // The format takes five strings: minimum, maximum and unit for the range, then the maximum and
    // unit again for the limit that was applied.
    snprintf(expected, sizeof expected, LoadStr(21769), mn.c_str(), mx.c_str(), unit.c_str(), mx.c_str(),
             unit.c_str());
    EXPECT_EQ(b.text, expected);
    EXPECT_EQ(b.owner, parent_);
    EXPECT_EQ(b.style & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
    EXPECT_DOUBLE_EQ(box_->GetValue(UNIT_MILLIMETRE), 100);
    // Never while the user is spinning.
    box_->m_bKeyTracking = 1;
    box_->SetValue(-3, UNIT_MILLIMETRE);
    box_->m_bKeyTracking = 0;
    EXPECT_EQ(boxes.boxes().size(), 1u);
    EXPECT_DOUBLE_EQ(box_->GetValue(UNIT_MILLIMETRE), 0);
}

// A validator that accepts even millimetres only. The value comes in internal units through a
// pointer: 7 mm arrives as 70000, the remainder by 2 is not zero, so 80000 is written back and 0
// returned. A return of 1 leaves the value as it is.
int CALLBACK EvenOnly(WNumbox *, double *value, int32_t unit, int32_t conversion) {
    EXPECT_EQ(unit, UNIT_MILLIMETRE);
    EXPECT_EQ(conversion, 0);
    const double mm = *value / kPerMm;
    if (std::fmod(mm, 2.0) == 0.0) return 1;
    *value = (mm + 1) * kPerMm;
    return 0;
}

TEST_F(NumboxTest, ValidationCallbackReplacesTheRangeCheck) {
    // The initial 10 mm passes the validator, so the box starts in range.
    SetUpMillimetres(0, &EvenOnly);
    box_->SetValue(300, UNIT_MILLIMETRE);  // beyond the maximum but even
    // With a validator the minimum and maximum are not applied, so 300 stays although the maximum
    // is 100. The stored field is read here because GetValue takes its number from the edit.
    EXPECT_DOUBLE_EQ(box_->m_dValue, 300 * kPerMm);
    box_->SetValue(7, UNIT_MILLIMETRE);
    // The replacement the validator wrote is what gets stored, and its return of 0 is what marks
    // the value as out of range.
    EXPECT_DOUBLE_EQ(box_->m_dValue, 8 * kPerMm);
    EXPECT_EQ(box_->m_bOutOfRange, 1);
}

// With this style the stored value is the authority: 500 is not clamped to 100, and typed text
// does not reach GetValue.
TEST_F(NumboxTest, KeepValueStyleNeitherValidatesNorReadsTheEdit) {
    SetUpMillimetres(NBX_KEEPVALUE);
    box_->SetValue(500, UNIT_MILLIMETRE);
    EXPECT_DOUBLE_EQ(box_->GetValue(UNIT_MILLIMETRE), 500);
    SetWindowTextA(Edit(), "3");
    EXPECT_DOUBLE_EQ(box_->GetValue(UNIT_MILLIMETRE), 500);
}

// GetValue parses the current text, so a typed number counts before any commit. 420 is returned as
// 100, and no message appears although the range style is set; only setting a value reports.
TEST_F(NumboxTest, GetValueReadsTheEditAndClampsSilently) {
    SetUpMillimetres(NBX_RANGEBOX);
    testsupport::MessageBoxRecorder boxes;
    SetWindowTextA(Edit(), "42.5");
    EXPECT_DOUBLE_EQ(box_->GetValue(UNIT_MILLIMETRE), 42.5);
    SetWindowTextA(Edit(), "420");
    EXPECT_DOUBLE_EQ(box_->GetValue(UNIT_MILLIMETRE), 100);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(NumboxTest, IncrementIsClampedAndZeroMeansTheUnitsDefault) {
    SetUpMillimetres(NBX_INCCOLUMN2);
    struct Case {
        const char *label;
        double given, stored;
    } cases[] = {{"negative", -2, 0}, {"above the maximum", 250, 100}, {"inside", 2.5, 2.5}};
    // An increment is held between 0 and the maximum: -2 becomes 0 and 250 becomes 100.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        box_->SetIncrement(c.given, UNIT_MILLIMETRE);
        EXPECT_DOUBLE_EQ(box_->m_dIncrement, c.stored * kPerMm);
    }
    box_->SetIncrement(0, -1);
    // Zero is not returned as such: GetIncrement answers with the default increment of the unit,
    // taken from column 2 because of the style given at setup. Step then uses that same default.
    const double column2 = UnitGetDefaultIncrement(UNIT_MILLIMETRE, 2, 1);
    EXPECT_DOUBLE_EQ(box_->GetIncrement(UNIT_MILLIMETRE), column2);
    // Step takes its direction from this field, which a press normally sets; a test calling Step
    // directly has to set it first.
    box_->m_nDirection = 1;
    box_->Step(1);
    EXPECT_DOUBLE_EQ(box_->GetValue(UNIT_MILLIMETRE), 10 + column2);
}

TEST_F(NumboxTest, ConversionKindsAndTheScaleFactor) {
    ASSERT_TRUE(box_->Initialize(nullptr, NBX_SCALE, 0, 0, 0, nullptr));
    // The factor applies between the stored and the shown number: shown = stored * 2. So 10
    // appears as 20, and a typed 50 is stored as 25.
    ASSERT_TRUE(box_->Setup(0, 1000, 10, nullptr, UNIT_PLAIN_21, 2.0, 1, -1));
    EXPECT_DOUBLE_EQ(box_->GetConversion(NBX_CONV_SCALE), 2.0);
    EXPECT_EQ(EditText(), Formatted(20, UNIT_PLAIN_21));  // 10 shown as 20
    SetWindowTextA(Edit(), "20");
    EXPECT_DOUBLE_EQ(box_->GetValue(-1), 10);  // typing 20 commits 10
    SetWindowTextA(Edit(), "50");
    // Replacing the text clears the edit's modified flag, and losing the focus commits only a
    // modified text, so the flag is set again before WM_KILLFOCUS.
    SendMessageA(Edit(), EM_SETMODIFY, TRUE, 0);
    SendMessageA(Edit(), WM_KILLFOCUS, 0, 0);
    EXPECT_DOUBLE_EQ(box_->m_dValue, 25);

    // A factor of 0 is replaced by 1, which keeps the division on reading possible. The reference
    // is a separate setting and does not disturb the scale.
    EXPECT_TRUE(box_->SetConversion(NBX_CONV_SCALE, 0));
    EXPECT_DOUBLE_EQ(box_->GetConversion(NBX_CONV_SCALE), 1.0);
    box_->SetConversion(NBX_CONV_REFERENCE, 4.5);
    EXPECT_DOUBLE_EQ(box_->GetConversion(NBX_CONV_REFERENCE), 4.5);
    // Unknown conversion kinds are answered with -1 instead of a factor.
    for (int kind : {0, 29, 32, -1}) EXPECT_DOUBLE_EQ(box_->GetConversion(kind), -1.0) << kind;
}

TEST_F(NumboxTest, ReferenceStyleTakesThePixelResolution) {
    ASSERT_TRUE(box_->Initialize(nullptr, NBX_REFERENCE, 0, 0, 0, nullptr));
    // With the reference style the conversion argument of Setup is the pixel resolution. One inch
    // shows 600 pixels at twice the default resolution. The values are given in internal units,
    // hence the final -1.
    const double dpi600 = 2 * UNIT_DEFAULT_RESOLUTION;
    ASSERT_TRUE(box_->Setup(0, 10 * kPerInch, kPerInch, kUnitsWithPixels, UNIT_PIXEL, dpi600, 0, -1));
    EXPECT_DOUBLE_EQ(box_->GetConversion(NBX_CONV_REFERENCE), dpi600);
    EXPECT_NEAR(box_->GetValue(UNIT_PIXEL), 600, 1e-6);
    EXPECT_EQ(EditText(), "600");
}

TEST_F(NumboxTest, BlankBoxKeepsItsValueAndDoesNotStep) {
    SetUpMillimetres();
    // Blanking empties the edit but keeps the stored 10, which GetValue still returns. Stepping
    // and changing a limit must not write text into the blank edit, and showing the value again
    // brings back the 10. None of this notifies the parent.
    box_->SetHasValue(FALSE);
    EXPECT_EQ(EditText(), "");
    EXPECT_DOUBLE_EQ(box_->GetValue(UNIT_MILLIMETRE), 10);
    box_->m_nDirection = 1;
    box_->Step(1);
    EXPECT_EQ(EditText(), "");
    box_->SetMaximum(50, UNIT_MILLIMETRE);  // limits change, the edit stays blank
    EXPECT_EQ(EditText(), "");
    box_->m_nDirection = 0;
    box_->SetHasValue(TRUE);
    EXPECT_EQ(EditText(), Formatted(10 * kPerMm, UNIT_MILLIMETRE));
    EXPECT_TRUE(g_commands.empty());
}

// Only the first ampersand and the first colon go, and blanks fill the end up to the old length.
// "A&&B:C:" has 7 characters; without one ampersand and one colon it is "A&BC:", and two blanks
// make it 7 again.
TEST_F(NumboxTest, LabelTextLosesItsAmpersandAndColonButNotItsLength) {
    SetUpMillimetres();
    struct Case {
        const char *label, *text;
    } cases[] = {{"&Width:", "Width  "}, {"Width", "Width"}, {"A&&B:C:", "A&BC:  "}, {"", ""}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SetDlgItemTextA(parent_, kLabelId, c.label);
        CString text;
        EXPECT_TRUE(box_->GetLabelText(text));
        EXPECT_STREQ(text, c.text);
    }
    WNumbox *bare = MakeBox(150, 10, 100, 100, 22);
    ASSERT_TRUE(bare->Initialize(nullptr, 0, 0, 0, 0, nullptr));
    CString text = "unchanged";
    // Without a label companion the call reports FALSE.
    EXPECT_FALSE(bare->GetLabelText(text));
}

// The companions are separate windows under the parent, so disabling or hiding the box window
// would not touch them by itself. The edit is checked as well. Both the method and the C function
// are used, one for each direction.
TEST_F(NumboxTest, EnableAndShowReachTheCompanions) {
    SetUpMillimetres();
    const int ids[] = {kLabelId, kUnitLabelId, kComboId};
    box_->Enable(FALSE);
    EXPECT_FALSE(IsWindowEnabled(box_->m_hWnd));
    EXPECT_FALSE(IsWindowEnabled(Edit()));
    for (int id : ids) EXPECT_FALSE(IsWindowEnabled(GetDlgItem(parent_, id))) << id;
    EXPECT_EQ(NumboxEnable(parent_, kBoxId, TRUE), 1);
    for (int id : ids) EXPECT_TRUE(IsWindowEnabled(GetDlgItem(parent_, id))) << id;
    EXPECT_EQ(NumboxShow(parent_, kBoxId, SW_HIDE), 1);
    EXPECT_FALSE(IsWindowVisible(box_->m_hWnd));
    for (int id : ids) EXPECT_FALSE(IsWindowVisible(GetDlgItem(parent_, id))) << id;
    box_->Show(SW_SHOW);
    EXPECT_TRUE(IsWindowVisible(Edit()));
}

TEST_F(NumboxTest, StripIsPaintedInTheColourOfTheState) {
    SetUpMillimetres();
    RECT strip;
    box_->GetArrowRects(nullptr, nullptr, &strip);
    // Forces the repaint to finish before the pixel is read. In a box 22 high the strip covers
    // rows 10 and 11, and the pixel is taken from the middle of its top row.
    auto stripColour = [&] {
        RedrawWindow(box_->m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        HDC dc = GetDC(box_->m_hWnd);
        const COLORREF colour = GetPixel(dc, (strip.left + strip.right) / 2, strip.top);
        ReleaseDC(box_->m_hWnd, dc);
        return colour;
    };
    EXPECT_EQ(stripColour(), GetSysColor(COLOR_BTNSHADOW));
    box_->m_bStripDrag = 1;  // pressed: the window-frame colour
    EXPECT_EQ(stripColour(), GetSysColor(COLOR_WINDOWFRAME));
    box_->m_bStripDrag = 0;
    box_->Enable(FALSE);
    EXPECT_EQ(stripColour(), GetSysColor(COLOR_BTNFACE));
}

// ---- Presses, timers and keys --------------------------------------------------------------

class NumboxInputTest : public NumboxTest {};

// A press steps once and starts the delay timer, whose tick replaces it with the repeat timer.
// From 10, the press gives 11 and 29 repeats give 40. The thirtieth brings the time to 30 * 100 =
// 3000 ms, and from then on a step is ten increments: 50, then 60.
TEST_F(NumboxInputTest, ArrowPressStepsAtOnceThenRepeatsFasterAfterThreeSeconds) {
    SetUpMillimetres();
    box_->SetMaximum(10000, UNIT_MILLIMETRE);
    RECT up, down, strip;
    box_->GetArrowRects(&up, &down, &strip);
    Mouse(WM_LBUTTONDOWN, Centre(up));
    EXPECT_EQ(GetCapture(), box_->m_hWnd);
    EXPECT_EQ(GetFocus(), Edit());
    EXPECT_DOUBLE_EQ(box_->m_dValue, 11 * kPerMm);
    EXPECT_EQ(g_commands, (std::vector<Command>{{kBoxId, NBXN_STEP}}));
    EXPECT_TRUE(TimerRunning(NBX_TIMER_DELAY));

    Tick(NBX_TIMER_DELAY);  // only arms the repeat
    EXPECT_DOUBLE_EQ(box_->m_dValue, 11 * kPerMm);
    EXPECT_FALSE(TimerRunning(NBX_TIMER_DELAY));
    EXPECT_TRUE(TimerRunning(NBX_TIMER_REPEAT));

    Tick(NBX_TIMER_REPEAT, 29);  // repeat steps 1..29: one increment each
    EXPECT_DOUBLE_EQ(box_->m_dValue, 40 * kPerMm);
    Tick(NBX_TIMER_REPEAT);  // the thirtieth: 3000 ms reached
    EXPECT_DOUBLE_EQ(box_->m_dValue, 50 * kPerMm);
    Tick(NBX_TIMER_REPEAT);
    EXPECT_DOUBLE_EQ(box_->m_dValue, 60 * kPerMm);

    // Off the arrow the stepping pauses and the count restarts.
    Mouse(WM_MOUSEMOVE, Centre(down));
    Tick(NBX_TIMER_REPEAT, 5);
    EXPECT_DOUBLE_EQ(box_->m_dValue, 60 * kPerMm);
    // Leaving the arrow also reset the time held, so the first step after the return is a single
    // increment, 61 and not 70.
    Mouse(WM_MOUSEMOVE, Centre(up));
    Tick(NBX_TIMER_REPEAT);
    EXPECT_DOUBLE_EQ(box_->m_dValue, 61 * kPerMm);

    g_commands.clear();
    // The release reports the end of the press before the commit, gives up the capture, kills both
    // timers and clears the time and direction, so the next press starts slow again.
    Mouse(WM_LBUTTONUP, Centre(up));
    EXPECT_EQ(g_commands, (std::vector<Command>{{kBoxId, NBXN_PRESSEND}, {kBoxId, NBXN_COMMIT}}));
    EXPECT_EQ(GetCapture(), nullptr);
    EXPECT_FALSE(TimerRunning(NBX_TIMER_DELAY));
    EXPECT_FALSE(TimerRunning(NBX_TIMER_REPEAT));
    EXPECT_EQ(box_->m_dwRepeatTime, 0u);
    EXPECT_EQ(box_->m_nDirection, 0);
}

TEST_F(NumboxInputTest, HoldingUpGivesTheSameStepsAsHoldingTheUpArrow) {
    struct Run {
        std::vector<double> values;
        std::vector<Command> commands;
    };
    // Runs the same hold by key or by mouse and records the value after each stage together with
    // the notices. Both runs start again at 10, so the recordings can be compared directly.
    auto hold = [&](bool useKey) {
        Run run;
        box_->SetValue(10, UNIT_MILLIMETRE);
        g_commands.clear();
        RECT up;
        box_->GetArrowRects(&up, nullptr, nullptr);
        // Bit 30 marks a key that was already down. Such repeats are sent between the ticks to
        // show that the keyboard's own rate adds no steps: only the first key press and the timer
        // do.
        const LPARAM repeat = 0x40000001;
        if (useKey)
            SendMessageA(Edit(), WM_KEYDOWN, VK_UP, 1);
        else
            Mouse(WM_LBUTTONDOWN, Centre(up));
        run.values.push_back(box_->m_dValue);
        if (useKey) SendMessageA(Edit(), WM_KEYDOWN, VK_UP, repeat);  // keyboard auto-repeat
        Tick(NBX_TIMER_DELAY);
        run.values.push_back(box_->m_dValue);
        for (int i = 0; i < 32; i++) {
            if (useKey) SendMessageA(Edit(), WM_KEYDOWN, VK_UP, repeat);
            Tick(NBX_TIMER_REPEAT);
            run.values.push_back(box_->m_dValue);
        }
        // In a key release both bit 31, the transition, and bit 30, the earlier down state, are
        // set.
        if (useKey)
            SendMessageA(Edit(), WM_KEYUP, VK_UP, 0xC0000001);
        else
            Mouse(WM_LBUTTONUP, Centre(up));
        run.commands = g_commands;
        return run;
    };
    SetUpMillimetres();
    box_->SetMaximum(10000, UNIT_MILLIMETRE);
    Run mouse = hold(false);
    Run key = hold(true);
    EXPECT_EQ(mouse.values, key.values);
    EXPECT_EQ(mouse.commands, key.commands);
    // The 32 repeats split at the 3000 ms mark: 29 steps of one increment and 3 of ten. With the
    // start value 10 and the first press that makes 70 mm.
    EXPECT_DOUBLE_EQ(key.values.back(), (10 + 1 + 29 + 3 * 10) * kPerMm);
    EXPECT_FALSE(TimerRunning(NBX_TIMER_REPEAT));

    // With style 0x4 the keys do not step.
    box_->m_dwStyle |= NBX_NOKEYSTEP;
    g_commands.clear();
    SendMessageA(Edit(), WM_KEYDOWN, VK_DOWN, 1);
    SendMessageA(Edit(), WM_KEYUP, VK_DOWN, 0xC0000001);
    EXPECT_TRUE(g_commands.empty());
    EXPECT_FALSE(TimerRunning(NBX_TIMER_DELAY));
}

// From 0.5 a step of 1 down would give -0.5, which is clamped to 0, and the further repeats stay
// there. The range style is set, so the empty recording shows that spinning into a limit is
// silent.
TEST_F(NumboxInputTest, DownArrowStopsAtTheMinimumWithoutAMessage) {
    SetUpMillimetres(NBX_RANGEBOX);
    testsupport::MessageBoxRecorder boxes;
    box_->SetValue(0.5, UNIT_MILLIMETRE);
    RECT down;
    box_->GetArrowRects(nullptr, &down, nullptr);
    Mouse(WM_LBUTTONDOWN, Centre(down));
    Tick(NBX_TIMER_DELAY);
    Tick(NBX_TIMER_REPEAT, 3);
    Mouse(WM_LBUTTONUP, Centre(down));
    EXPECT_DOUBLE_EQ(box_->GetValue(UNIT_MILLIMETRE), 0);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(NumboxInputTest, StripDragStepsByHalfStripHeightsWithoutStepNotices) {
    WNumbox *tall = MakeBox(160, 10, 60, 100, 40);  // strip 18..22: half height 2
    ASSERT_TRUE(tall->Initialize(nullptr, 0, 0, 0, 0, nullptr));
    ASSERT_TRUE(tall->Setup(-1000, 1000, 0, nullptr, UNIT_PLAIN_21, 0, 1, -1));
    RECT strip;
    tall->GetArrowRects(nullptr, nullptr, &strip);
    g_commands.clear();
    // The x of 90 lies in the spin column, 86 to 98, so only the height decides what a message
    // hits.
    auto send = [&](UINT message, int y) {
        SendMessageA(tall->m_hWnd, message, MK_LBUTTON, MAKELPARAM(90, y));
    };
    send(WM_LBUTTONDOWN, 20);
    EXPECT_EQ(tall->m_bStripDrag, 1);
    EXPECT_DOUBLE_EQ(tall->m_dValue, 0);
    EXPECT_FALSE(KillTimer(tall->m_hWnd, NBX_TIMER_DELAY));  // no auto-repeat for the strip
    struct Move {
        int y;
        double value;
    } moves[] = {{21, 0}, {16, 2}, {15, 3}, {4, 8}, {30, -5}, {31, -5}};
    for (const Move &m : moves) {
        SCOPED_TRACE(m.y);
        send(WM_MOUSEMOVE, m.y);
        EXPECT_DOUBLE_EQ(tall->m_dValue, m.value);
    }
    send(WM_LBUTTONUP, 31);
    EXPECT_EQ(g_commands, (std::vector<Command>{{160, NBXN_PRESSEND}, {160, NBXN_COMMIT}}));
}

// A full press with delay and repeats must leave a blank box blank. Since no value changed, the
// notices that otherwise follow a release are left out too.
TEST_F(NumboxInputTest, BlankBoxSendsNoEndOfPressNotices) {
    SetUpMillimetres();
    box_->SetHasValue(FALSE);
    RECT up;
    box_->GetArrowRects(&up, nullptr, nullptr);
    Mouse(WM_LBUTTONDOWN, Centre(up));
    Tick(NBX_TIMER_DELAY);
    Tick(NBX_TIMER_REPEAT, 2);
    Mouse(WM_LBUTTONUP, Centre(up));
    EXPECT_TRUE(g_commands.empty());
    EXPECT_EQ(EditText(), "");
}

// ---- Typing, Enter and focus loss ------------------------------------------------------------

TEST_F(NumboxInputTest, TypingFilterRefusesUnreadableTextWithTheCaretKept) {
    SetUpMillimetres();
    SetWindowTextA(Edit(), "12");
    SendMessageA(Edit(), EM_SETSEL, 1, 1);
    struct Case {
        const char *label;
        WPARAM ch;
        const char *text;
        bool notified;
    } cases[] = {
        {"letter", 'x', "12", false},
        {"digit", '5', "152", true},
        {"second decimal point", '.', "15.2", true},
        {"another decimal point", '.', "15.2", false},
        {"backspace", VK_BACK, "152", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DWORD before = static_cast<DWORD>(SendMessageA(Edit(), EM_GETSEL, 0, 0));
        g_commands.clear();
        SendMessageA(Edit(), WM_CHAR, c.ch, 1);
        EXPECT_EQ(EditText(), c.text);
        if (c.notified) {
            EXPECT_EQ(g_commands, (std::vector<Command>{{kBoxId, NBXN_TYPED}}));
        } else {
            EXPECT_TRUE(g_commands.empty());
            // A refusal must also leave the caret in place, or the next accepted character would
            // land elsewhere.
            EXPECT_EQ(LOWORD(SendMessageA(Edit(), EM_GETSEL, 0, 0)), LOWORD(before));
        }
    }
    // A refused key keeps the edit's modified state.
    EXPECT_TRUE(SendMessageA(Edit(), EM_GETMODIFY, 0, 0));
    // Picas and points: the list separator is part of the notation.
    box_->SetUnit(UNIT_PICA);
    SetWindowTextA(Edit(), "1");
    SendMessageA(Edit(), EM_SETSEL, 1, 1);
    SendMessageA(Edit(), WM_CHAR, ',', 1);
    SendMessageA(Edit(), WM_CHAR, '6', 1);
    EXPECT_EQ(EditText(), "1,6");
}

// Delete arrives as WM_KEYDOWN and not as WM_CHAR, so it needs a check of its own: the text that
// would remain is judged before it is accepted.
TEST_F(NumboxInputTest, DeleteThatWouldLeaveUnreadableTextIsRefused) {
    SetUpMillimetres();
    box_->SetUnit(UNIT_PICA);
    SetWindowTextA(Edit(), "1,6");
    SendMessageA(Edit(), EM_SETSEL, 0, 1);
    g_commands.clear();
    SendMessageA(Edit(), WM_KEYDOWN, VK_DELETE, 1);  // would leave ",6"
    // Whether ",6" is readable is up to UnitParse, so the test asks it and expects the edit to
    // agree with the answer.
    if (UnitParse(",6", UNIT_PICA, nullptr)) {
        EXPECT_EQ(EditText(), ",6");
    } else {
        EXPECT_EQ(EditText(), "1,6");
        EXPECT_TRUE(g_commands.empty());
    }
    SetWindowTextA(Edit(), "16");
    SendMessageA(Edit(), EM_SETSEL, 0, 1);
    SendMessageA(Edit(), WM_KEYDOWN, VK_DELETE, 1);
    EXPECT_EQ(EditText(), "6");
    EXPECT_EQ(g_commands.back(), (Command{kBoxId, NBXN_TYPED}));
}

// The commit has to come before the button click, so that a handler of the button finds the new
// value in the box. Exactly two commands are expected, which also shows that the WM_CHAR following
// the key press adds nothing.
TEST_F(NumboxInputTest, EnterCommitsThenPressesTheDefaultButton) {
    SetUpMillimetres();
    struct Case {
        const char *label;
        LRESULT defId;
        int expectedButton;
    } cases[] = {{"no default button", 0, IDOK}, {"default button 1234", MAKELONG(1234, DC_HASDEFID), 1234}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_defId = c.defId;
        // Setting the text leaves the edit unmodified, yet Enter commits it; only the commit on
        // losing the focus asks for the modified flag.
        SetWindowTextA(Edit(), "33");
        g_commands.clear();
        SendMessageA(Edit(), WM_KEYDOWN, VK_RETURN, 1);
        SendMessageA(Edit(), WM_CHAR, VK_RETURN, 1);
        EXPECT_DOUBLE_EQ(box_->m_dValue, 33 * kPerMm);
        EXPECT_EQ(g_commands, (std::vector<Command>{{kBoxId, NBXN_COMMIT}, {c.expectedButton, BN_CLICKED}}));
        EXPECT_EQ(EditText(), Formatted(33 * kPerMm, UNIT_MILLIMETRE));
    }
    g_commands.clear();
    // Escape turns into IDCANCEL without a commit before it. In a real dialog both keys reach the
    // edit only because it asks for all keys through WM_GETDLGCODE.
    SendMessageA(Edit(), WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(g_commands, (std::vector<Command>{{IDCANCEL, BN_CLICKED}}));
    EXPECT_EQ(SendMessageA(Edit(), WM_GETDLGCODE, 0, 0) & DLGC_WANTALLKEYS, DLGC_WANTALLKEYS);
}

// The same text is tried twice. Set by the program it is unmodified, and losing the focus changes
// nothing; once marked as modified, 250 is committed, clamped to 100 and written back into the
// edit.
TEST_F(NumboxTest, FocusLossCommitsOnlyAModifiedText) {
    SetUpMillimetres();
    SetWindowTextA(Edit(), "250");
    SendMessageA(Edit(), WM_KILLFOCUS, 0, 0);
    EXPECT_TRUE(g_commands.empty());
    EXPECT_DOUBLE_EQ(box_->m_dValue, 10 * kPerMm);
    SendMessageA(Edit(), EM_SETMODIFY, TRUE, 0);
    SendMessageA(Edit(), WM_KILLFOCUS, 0, 0);
    EXPECT_EQ(g_commands, (std::vector<Command>{{kBoxId, NBXN_COMMIT}}));
    EXPECT_DOUBLE_EQ(box_->m_dValue, 100 * kPerMm);  // clamped
    EXPECT_EQ(EditText(), Formatted(100 * kPerMm, UNIT_MILLIMETRE));
}

// ---- Context menu ----------------------------------------------------------------------------

struct MenuItem {
    UINT id;
    std::string text;
    bool checked, separator;
};

// Takes a snapshot of a menu by position, so that ids, texts and check marks can be compared after
// the menu handle is gone. The text starts empty, which is what a separator keeps.
std::vector<MenuItem> ItemsOf(HMENU menu) {
    std::vector<MenuItem> items;
    for (int i = 0; i < GetMenuItemCount(menu); i++) {
        char text[64] = "";
        GetMenuStringA(menu, i, text, sizeof text, MF_BYPOSITION);
        const UINT state = GetMenuState(menu, i, MF_BYPOSITION);
        items.push_back(
            {GetMenuItemID(menu, i), text, (state & MF_CHECKED) != 0, (state & MF_SEPARATOR) != 0});
    }
    return items;
}

// Loads the box's menu resource afresh for each object, since PrepareContextMenu changes the menu
// it is given. The popup is the first entry of the loaded menu and belongs to it: it is destroyed
// with the menu and must not outlive this object.
class ContextMenu {
public:
    ContextMenu() : menu_(LoadMenuA(WGetResourceInstance(), MAKEINTRESOURCEA(21525))) {}
    ~ContextMenu() { DestroyMenu(menu_); }
    HMENU popup() const { return GetSubMenu(menu_, 0); }

private:
    HMENU menu_;
};

// With the default entry, positions 0 and 1 are that entry and a separator, so centimetres, third
// in the list, stand at 2 + 2 = 4. In automatic mode the default entry alone is checked and not
// the unit as well. Without the entry the unit itself is checked, millimetres at position 1.
TEST_F(NumboxTest, UnitsSubmenuListsTheUnitsAndMarksTheOneInUse) {
    struct Case {
        const char *label;
        DWORD style;
        int32_t unit;
        LONG autoUnit;
        int checkedPosition;
        LONG autoAfter;
    } cases[] = {
        {"default entry, default unit", NBX_DEFAULTUNITITEM, UNIT_MILLIMETRE, 1, 0, 1},
        {"default entry, other unit chosen", NBX_DEFAULTUNITITEM, UNIT_CENTIMETRE, 0, 4, 0},
        {"no default entry, default unit", 0, UNIT_MILLIMETRE, 1, 1, 1},
        {"no default entry, other unit chosen", 0, UNIT_INCH, 0, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        box_->m_dwStyle = c.style;
        box_->Initialize(nullptr, c.style, kLabelId, kUnitLabelId, kComboId, nullptr);
        box_->Setup(0, 100, 10, kUnits, UNIT_MILLIMETRE, 0, 1, UNIT_MILLIMETRE);
        box_->SetUnit(c.unit);
        // Set after SetUnit, so that the menu sees the mode the case asks for.
        box_->m_bAutoUnit = c.autoUnit;
        ContextMenu menu;
        ASSERT_NE(menu.popup(), nullptr);
        box_->PrepareContextMenu(menu.popup());
        HMENU units = GetSubMenu(menu.popup(), 2);
        ASSERT_NE(units, nullptr);
        std::vector<MenuItem> items = ItemsOf(units);
        const size_t first = c.style & NBX_DEFAULTUNITITEM ? 2 : 0;
        ASSERT_EQ(items.size(), first + 3);
        if (first) {
            EXPECT_EQ(items[0].id, 50u);
            EXPECT_EQ(items[0].text, LoadStr(21771));
            EXPECT_TRUE(items[1].separator);
        }
        for (size_t i = 0; i < 3; i++) {
            EXPECT_EQ(items[first + i].id, static_cast<UINT>(kUnits[i]));
            EXPECT_EQ(items[first + i].text, UnitGetName(kUnits[i], UNIT_NAME_FIRST));
        }
        for (size_t i = 0; i < items.size(); i++)
            EXPECT_EQ(items[i].checked, static_cast<int>(i) == c.checkedPosition) << i;
        EXPECT_EQ(box_->m_bAutoUnit, c.autoAfter);
        // GetMenuState answers -1 for an item that does not exist, so this checks that the wide
        // editor entry is still there.
        EXPECT_NE(GetMenuState(menu.popup(), NBX_CMD_WIDEEDIT, MF_BYCOMMAND), static_cast<UINT>(-1));
    }
}

// An entry that does not apply is removed, not greyed, so the item count drops by one for each of
// the two that is missing. Plain numbers and internal units offer nothing to choose from and lose
// the units submenu even without the style bit.
TEST_F(NumboxTest, ContextMenuLosesTheUnitsOrTheWideEditorByStyleAndUnit) {
    struct Case {
        const char *label;
        DWORD style;
        const int32_t *units;
        int32_t unit;
        bool unitsMenu, wideEditor;
    } cases[] = {
        {"style 0x10", NBX_NOUNITMENU, kUnits, UNIT_MILLIMETRE, false, true},
        {"plain numbers", 0, nullptr, UNIT_PLAIN_21, false, true},
        {"internal units", 0, nullptr, UNIT_INTERNAL, false, true},
        {"style 0x1", NBX_NOWIDEEDIT, kUnits, UNIT_MILLIMETRE, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        box_->Initialize(nullptr, c.style, 0, 0, 0, nullptr);
        box_->m_dwStyle = c.style;
        box_->Setup(0, 100, 10, c.units, c.unit, 0, 1, -1);
        ContextMenu menu;
        const int before = GetMenuItemCount(menu.popup());
        box_->PrepareContextMenu(menu.popup());
        bool hasSubmenu = false;
        for (int i = 0; i < GetMenuItemCount(menu.popup()); i++)
            hasSubmenu |= GetSubMenu(menu.popup(), i) != nullptr;
        EXPECT_EQ(hasSubmenu, c.unitsMenu);
        EXPECT_EQ(GetMenuState(menu.popup(), NBX_CMD_WIDEEDIT, MF_BYCOMMAND) != static_cast<UINT>(-1),
                  c.wideEditor);
        EXPECT_EQ(GetMenuItemCount(menu.popup()), before - (c.unitsMenu ? 0 : 1) - (c.wideEditor ? 0 : 1));
        EXPECT_NE(GetMenuState(menu.popup(), NBX_CMD_VALUEDIALOG, MF_BYCOMMAND), static_cast<UINT>(-1));
    }
}

TEST_F(NumboxTest, UnitCommandsSwitchOnlyToTheOfferedKinds) {
    SetUpMillimetres(NBX_DEFAULTUNITITEM);
    // The command id is the unit kind itself. The check is made against the commands that exist,
    // not against the list of the box: 12 is accepted although kUnits does not contain it.
    auto command = [&](UINT id) { SendMessageA(box_->m_hWnd, WM_COMMAND, id, 0); };
    command(10);  // kilometres have no entry among the commands
    EXPECT_EQ(box_->m_nUnit, UNIT_MILLIMETRE);
    EXPECT_TRUE(g_commands.empty());
    command(12);
    EXPECT_EQ(box_->m_nUnit, UNIT_CICERO);
    EXPECT_EQ(box_->m_bAutoUnit, 0);
    EXPECT_EQ(g_commands, (std::vector<Command>{{kBoxId, NBXN_UNIT}}));
    EXPECT_EQ(EditText(), Formatted(10 * kPerMm, UNIT_CICERO));
    command(IDCANCEL);  // 2 is millimetres here, not a cancel
    EXPECT_EQ(box_->m_nUnit, UNIT_MILLIMETRE);
    g_commands.clear();
    // The unit was already millimetres, but the choice still counts: it brings back automatic mode
    // and sends the unit notice.
    command(NBX_CMD_DEFAULTUNIT);
    EXPECT_EQ(box_->m_nUnit, UNIT_MILLIMETRE);
    EXPECT_EQ(box_->m_bAutoUnit, 1);
    EXPECT_EQ(g_commands, (std::vector<Command>{{kBoxId, NBXN_UNIT}}));
}

TEST_F(NumboxTest, HelpCommandTellsTheParentTheBoxsIdAndWindow) {
    SetUpMillimetres();
    SendMessageA(box_->m_hWnd, WM_COMMAND, NBX_CMD_HELP, 0);
    ASSERT_EQ(g_helps.size(), 1u);
    // 28 bytes is the size of HELPINFO in a 32-bit build: five fields of 4 and a point of 8.
    EXPECT_EQ(g_helps[0].cbSize, 28u);
    EXPECT_EQ(g_helps[0].iContextType, HELPINFO_WINDOW);
    EXPECT_EQ(g_helps[0].iCtrlId, kBoxId);
    EXPECT_EQ(g_helps[0].hItemHandle, box_->m_hWnd);
}

WNumbox *g_dialogBox = nullptr;
HINSTANCE g_dialogResources = nullptr;
// Takes the place of the value dialog. It notes the box and the resource handle in force during
// the call, then does what an accepted dialog would: it sets a value and sends the commit notice
// itself.
int RecordValueDialog(WNumbox *box) {
    g_dialogBox = box;
    g_dialogResources = AfxGetResourceHandle();
    box->SetValue(55, UNIT_MILLIMETRE);
    box->Notify(NBXN_COMMIT);
    return 1;
}

TEST_F(NumboxTest, ValueDialogCommandRunsWithTheFrameworksResources) {
    SetUpMillimetres();
    HINSTANCE own = GetModuleHandleA(nullptr);
    AfxSetResourceHandle(own);
    WNumboxSetValueDialogProc(nullptr);
    SendMessageA(box_->m_hWnd, WM_COMMAND, NBX_CMD_VALUEDIALOG, 0);  // the stand-in does nothing
    EXPECT_TRUE(g_commands.empty());
    // The resource handle is process-wide, so it is set back here and stays that way for the tests
    // that follow.
    AfxSetResourceHandle(g_resources);
    WNumboxSetValueDialogProc(&RecordValueDialog);
    SendMessageA(box_->m_hWnd, WM_COMMAND, NBX_CMD_VALUEDIALOG, 0);
    EXPECT_EQ(g_dialogBox, box_);
    EXPECT_EQ(g_dialogResources, g_resources);
    EXPECT_DOUBLE_EQ(box_->GetValue(UNIT_MILLIMETRE), 55);
    EXPECT_EQ(g_commands, (std::vector<Command>{{kBoxId, NBXN_COMMIT}}));
}

// ---- Wide editor -----------------------------------------------------------------------------

TEST_F(NumboxTest, WideEditorOpensBelowTwiceAsWideAndEscapeDiscards) {
    SetUpMillimetres();
    SendMessageA(box_->m_hWnd, WM_COMMAND, NBX_CMD_WIDEEDIT, 0);
    ASSERT_NE(box_->m_pWideEdit, nullptr);
    HWND wide = box_->m_pWideEdit->m_hWnd;
    ASSERT_TRUE(IsWindow(wide));
    EXPECT_EQ(GetParent(wide), parent_);
    EXPECT_EQ(TextOf(wide), EditText());
    RECT r;
    GetWindowRect(wide, &r);
    // Turns the screen rectangle into parent coordinates by treating it as two points.
    MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT *>(&r), 2);
    EXPECT_EQ(r.left, 120);
    EXPECT_EQ(r.top, 20 + 22 + 1);
    EXPECT_EQ(r.right - r.left, 2 * 86);
    EXPECT_EQ(r.bottom - r.top, 22);

    SetWindowTextA(wide, "77");
    SendMessageA(wide, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_FALSE(IsWindow(wide));
    EXPECT_DOUBLE_EQ(box_->m_dValue, 10 * kPerMm);
    EXPECT_TRUE(CommandsFrom(kBoxId).empty());  // the editor's own EN_ codes come with id 0
}

// Placed at 300, an editor 172 wide would end at 472, beyond the client area, so it is aligned
// with the right end of the spin column instead. Below, it would end at 260 + 2 * 22 + 1 = 305, so
// it moves to 260 - 22 - 1 = 237.
TEST_F(NumboxTest, WideEditorNearTheEdgesOpensLeftAndAbove) {
    WNumbox *corner = MakeBox(170, 300, 260, 100, 22);  // parent client is about 400 x 260
    ASSERT_TRUE(corner->Initialize(nullptr, 0, 0, 0, 0, nullptr));
    ASSERT_TRUE(corner->Setup(0, 100, 1, kUnits, UNIT_MILLIMETRE, 0, 0, UNIT_MILLIMETRE));
    RECT client;
    GetClientRect(parent_, &client);
    SendMessageA(corner->m_hWnd, WM_COMMAND, NBX_CMD_WIDEEDIT, 0);
    ASSERT_NE(corner->m_pWideEdit, nullptr);
    RECT r;
    GetWindowRect(corner->m_pWideEdit->m_hWnd, &r);
    MapWindowPoints(nullptr, parent_, reinterpret_cast<POINT *>(&r), 2);
    EXPECT_EQ(r.right, 300 + 86 + NBX_SPIN_WIDTH);
    EXPECT_EQ(r.left, 300 + 86 + NBX_SPIN_WIDTH - 172);
    // The client height depends on the caption and border sizes of the system, so the vertical
    // position is checked only where the room below is really too small.
    if (260 + 2 * 22 + 1 > client.bottom) {
        EXPECT_EQ(r.top, 260 - 22 - 1);
    }
}

TEST_F(NumboxTest, WideEditorCommitsOnFocusLossWithoutNotice) {
    SetUpMillimetres();
    SendMessageA(box_->m_hWnd, WM_COMMAND, NBX_CMD_WIDEEDIT, 0);
    ASSERT_NE(box_->m_pWideEdit, nullptr);
    HWND wide = box_->m_pWideEdit->m_hWnd;
    SetWindowTextA(wide, "64.5");
    g_commands.clear();
    // Unlike the edit of the box, the wide editor commits here without the modified flag being
    // set. The commit happens during the message, while the window itself closes only through a
    // posted message, which has to be fetched before the window is gone.
    SendMessageA(wide, WM_KILLFOCUS, 0, 0);
    EXPECT_DOUBLE_EQ(box_->m_dValue, 64.5 * kPerMm);
    EXPECT_EQ(EditText(), Formatted(64.5 * kPerMm, UNIT_MILLIMETRE));
    EXPECT_TRUE(CommandsFrom(kBoxId).empty());  // the editor's own EN_ codes come with id 0
    MSG msg;
    while (PeekMessageA(&msg, wide, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);  // the posted close
    EXPECT_FALSE(IsWindow(wide));
    // A second wide editor replaces the object of the first.
    SendMessageA(box_->m_hWnd, WM_COMMAND, NBX_CMD_WIDEEDIT, 0);
    EXPECT_TRUE(IsWindow(box_->m_pWideEdit->m_hWnd));
}

TEST_F(NumboxInputTest, WideEditorEnterGivesTheFocusBackAndCommits) {
    SetUpMillimetres();
    SendMessageA(box_->m_hWnd, WM_COMMAND, NBX_CMD_WIDEEDIT, 0);
    ASSERT_NE(box_->m_pWideEdit, nullptr);
    HWND wide = box_->m_pWideEdit->m_hWnd;
    EXPECT_EQ(GetFocus(), wide);
    SetWindowTextA(wide, "12.5");
    g_commands.clear();
    // Enter hands the focus back to the edit of the box, and the value is committed without a
    // commit notice to the parent.
    SendMessageA(wide, WM_KEYDOWN, VK_RETURN, 1);
    EXPECT_EQ(GetFocus(), Edit());
    EXPECT_DOUBLE_EQ(box_->m_dValue, 12.5 * kPerMm);
    EXPECT_TRUE(CommandsFrom(kBoxId).empty());  // the editor's own EN_ codes come with id 0
}

// ---- Units combo and the C interface -----------------------------------------------------------

TEST_F(NumboxTest, SelectionInTheUnitsComboAppliesTheUnit) {
    SetUpMillimetres();
    HWND combo = GetDlgItem(parent_, kComboId);
    COMBOBOXINFO info = {};
    info.cbSize = sizeof info;
    ASSERT_TRUE(GetComboBoxInfo(combo, &info));
    SendMessageA(combo, CB_SETCURSEL, 2, 0);  // centimetres
    // Selecting by message sends no notification, so the test sends the one the drop-down list
    // would send its combo: code 1, a changed selection, with the handle of the list, which only
    // GetComboBoxInfo provides.
    SendMessageA(combo, WM_COMMAND, MAKEWPARAM(0, 1), reinterpret_cast<LPARAM>(info.hwndList));
    EXPECT_EQ(box_->m_nUnit, UNIT_CENTIMETRE);
    EXPECT_EQ(EditText(), Formatted(10 * kPerMm, UNIT_CENTIMETRE));
    EXPECT_EQ(TextOf(GetDlgItem(parent_, kUnitLabelId)), UnitGetName(UNIT_CENTIMETRE, UNIT_NAME_FIRST));
}

TEST_F(NumboxTest, ReferenceAndUnitFromAnotherCombo) {
    SetUpMillimetres();
    HWND other = CreateChild("COMBOBOX", "", CBS_DROPDOWNLIST, 300, 60, 100, 120, 105);
    // The second combo offers pixels, so the box must offer them too. Entry 2 is pixels, and one
    // inch at twice the default resolution shows 600.
    box_->m_pUnits = kUnitsWithPixels;
    UnitFillDlgItem(parent_, 105, kUnitsWithPixels, 9);
    SendMessageA(other, CB_SETCURSEL, 2, 0);
    box_->SetValue(1, UNIT_INCH);
    NumboxSetReferenceAndUnit(parent_, kBoxId, 105, 2 * UNIT_DEFAULT_RESOLUTION);
    EXPECT_EQ(NumboxGetFormat(parent_, kBoxId), UNIT_PIXEL);
    EXPECT_EQ(EditText(), "600");
    // A combo whose selection is no offered kind leaves the unit.
    SendMessageA(other, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
    EXPECT_FALSE(box_->SetUnitFromCombo(105));
    EXPECT_EQ(box_->m_nUnit, UNIT_PIXEL);
}

TEST_F(NumboxTest, CInterfaceWorksByItemIdAndIgnoresOtherItems) {
    ASSERT_EQ(NumboxInitialize(parent_, kBoxId, 0, kLabelId, kUnitLabelId, kComboId, nullptr), 1);
    ASSERT_EQ(NumboxSetup(parent_, kBoxId, 0, 50, 5, kUnits, UNIT_MILLIMETRE, 0, 0, UNIT_MILLIMETRE), 1);
    EXPECT_EQ(NumboxSetValue(parent_, kBoxId, 20, UNIT_MILLIMETRE), 1);
    EXPECT_DOUBLE_EQ(NumboxGetValue(parent_, kBoxId, UNIT_MILLIMETRE), 20);
    // Lowering the maximum checks the current value again: 20 becomes 15 without a call to set it.
    EXPECT_EQ(NumboxSetMaximum(parent_, kBoxId, 15, UNIT_MILLIMETRE), 1);
    EXPECT_DOUBLE_EQ(NumboxGetValue(parent_, kBoxId, -1), 15 * kPerMm);
    EXPECT_EQ(NumboxSetDecimals(parent_, kBoxId, 3), 1);
    EXPECT_EQ(EditText(), Formatted(15 * kPerMm, UNIT_MILLIMETRE, 3));
    NumboxLimitText(parent_, kBoxId, 6);
    EXPECT_EQ(SendMessageA(Edit(), EM_GETLIMITTEXT, 0, 0), 6);
    EXPECT_EQ(box_->m_nTextLimit, 6);

    // An ordinary edit, a plain static and a missing item are no boxes.
    HWND plain = GetDlgItem(parent_, kPlainEditId);
    CEdit subclassed;  // a permanent object of another class
    ASSERT_TRUE(subclassed.SubclassWindow(plain));
    // Three ways of not being a box: a window with an object of another class, a static control
    // and an id without a window. The functions answer 0 for them. The two whose result is not
    // looked at must merely leave the items alone, which the checks after the loop confirm for the
    // edit.
    for (int id : {kPlainEditId, kUnitLabelId, 999}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(NumboxFromItem(parent_, id), nullptr);
        EXPECT_EQ(NumboxInitialize(parent_, id, 0, 0, 0, 0, nullptr), 0);
        EXPECT_EQ(NumboxSetup(parent_, id, 0, 1, 0, kUnits, 2, 0, 0, -1), 0);
        EXPECT_EQ(NumboxSetValue(parent_, id, 3, -1), 0);
        EXPECT_EQ(NumboxGetValue(parent_, id, -1), 0.0);
        EXPECT_EQ(NumboxGetFormat(parent_, id), 0);
        EXPECT_EQ(NumboxSetMaximum(parent_, id, 1, -1), 0);
        EXPECT_EQ(NumboxEnable(parent_, id, FALSE), 0);
        EXPECT_EQ(NumboxShow(parent_, id, SW_HIDE), 0);
        EXPECT_EQ(NumboxSetDecimals(parent_, id, 2), 0);
        NumboxLimitText(parent_, id, 2);
        NumboxSetReferenceAndUnit(parent_, id, kComboId, 1.0);
    }
    EXPECT_EQ(TextOf(plain), "plain");
    EXPECT_TRUE(IsWindowEnabled(plain));
    EXPECT_TRUE(IsWindowVisible(plain));
    // Detached before the local object goes out of scope, so the edit lives on under its own
    // procedure until the parent is destroyed.
    subclassed.UnsubclassWindow();
    EXPECT_EQ(NumboxGetValue(nullptr, kBoxId, -1), 0.0);
}

// Returning FALSE leaves the messages to the default handling of dialogs.
INT_PTR CALLBACK PlainDialogProc(HWND, UINT, WPARAM, LPARAM) { return FALSE; }

// A dialog template names the class; the box is made by the window's first message.
TEST_F(NumboxTest, DialogTemplateItemOfTheClassBecomesABox) {
    // The template is laid out in WORDs in a zeroed buffer, so a skipped word reads as an empty
    // entry.
    std::vector<WORD> t(256, 0);
    auto *dlg = reinterpret_cast<DLGTEMPLATE *>(t.data());
    dlg->style = WS_POPUP | WS_CAPTION | DS_SETFONT;
    dlg->cdit = 1;
    dlg->cx = 200;
    dlg->cy = 60;
    // Positions in WORDs: the header takes 9, and three empty entries lead to 12. The point size
    // is at 12, the 13 letters of the face name follow with their terminator, and the next free
    // word is 27. It is odd, so the item starts at 28, which is byte 56.
    size_t w = sizeof(DLGTEMPLATE) / sizeof(WORD);
    w += 3;  // no menu, the standard class, no title
    // DS_SETFONT makes a point size and a face name part of the template; without them the item
    // would be read from the wrong place.
    t[w++] = 8;
    for (const char *f = "MS Sans Serif"; *f; f++) t[w++] = static_cast<WORD>(*f);
    t[w++] = 0;
    if (w % 2) w++;  // items start on a DWORD
    auto *item = reinterpret_cast<DLGITEMTEMPLATE *>(&t[w]);
    item->style = WS_CHILD | WS_VISIBLE | WS_TABSTOP;
    item->x = 10;
    item->y = 10;
    item->cx = 60;
    item->cy = 12;
    item->id = 300;
    w += sizeof(DLGITEMTEMPLATE) / sizeof(WORD);
    for (const char *c = NUMBOX_CLASS_NAME; *c; c++) t[w++] = static_cast<WORD>(*c);
    t[w++] = 0;  // class name end
    t[w++] = 0;  // no title
    t[w++] = 0;  // no creation data
    HWND hDlg = CreateDialogIndirectParamA(WGetResourceInstance(), dlg, parent_, PlainDialogProc, 0);
    ASSERT_NE(hDlg, nullptr);
    WNumbox *box = NumboxFromItem(hDlg, 300);
    ASSERT_NE(box, nullptr);
    EXPECT_EQ(NumboxInitialize(hDlg, 300, 0, 0, 0, 0, nullptr), 1);
    EXPECT_EQ(NumboxSetup(hDlg, 300, 0, 10, 2.5, kUnits, UNIT_INCH, 0, 0, UNIT_INCH), 1);
    EXPECT_EQ(TextOf(box->m_edit.m_hWnd), Formatted(2.5 * kPerInch, UNIT_INCH));
    // The edit takes the dialog's font.
    EXPECT_EQ(SendMessageA(box->m_edit.m_hWnd, WM_GETFONT, 0, 0), SendMessageA(hDlg, WM_GETFONT, 0, 0));
    EXPECT_NE(SendMessageA(hDlg, WM_GETFONT, 0, 0), 0);
    DestroyWindow(hDlg);
}

// Needs no box windows: the class is registered only by the calls here.
TEST(NumboxClassTest, RegistrationIsCountedAndRefusesAForeignClass) {
    auto registered = [] {
        WNDCLASSA wc;
        return GetClassInfoA(WGetResourceInstance(), NUMBOX_CLASS_NAME, &wc) != 0;
    };
    // Holds only if the tests before it have balanced their registrations, which the fixture does
    // in TearDown.
    ASSERT_FALSE(registered());
    // Two registrations need two removals: the class is still there after the first and gone after
    // the second.
    EXPECT_EQ(NumboxRegisterClass(), 1);
    EXPECT_EQ(NumboxRegisterClass(), 1);
    EXPECT_EQ(NumboxUnregisterClass(), 1);
    EXPECT_TRUE(registered());
    EXPECT_EQ(NumboxUnregisterClass(), 1);
    EXPECT_FALSE(registered());
    EXPECT_EQ(NumboxUnregisterClass(), 1);  // unbalanced: nothing happens
    EXPECT_FALSE(registered());

    // A class of that name with another procedure is not the box's.
    WNDCLASSA wc = {};
    wc.lpfnWndProc = DefWindowProcA;
    wc.hInstance = WGetResourceInstance();
    wc.lpszClassName = NUMBOX_CLASS_NAME;
    // With the name taken by a class using another window procedure, registration answers 0 rather
    // than adopting it. The unregister call still answers 1, and afterwards the name is free again
    // for later tests.
    ASSERT_NE(RegisterClassA(&wc), 0);
    EXPECT_EQ(NumboxRegisterClass(), 0);
    EXPECT_EQ(NumboxUnregisterClass(), 1);
    EXPECT_FALSE(registered());
}

}  // namespace
