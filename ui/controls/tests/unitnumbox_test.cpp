// The unit number box in a test dialog, driven by real mouse and keyboard input
// under the X display: the typing filter, the commit when the focus leaves, spin
// steps with their auto-repeat and the EN_* notifications the parent logs.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "base/base.h"
#include "testsupport/controlhost.h"
#include "ui/controls/unitnumbox.h"
#include "ui/look/look.h"

using namespace controlhost;

namespace {

constexpr int kBoxId = 101;
constexpr int kOtherId = 102;
constexpr int kWidth = 90, kHeight = 22;

class UnitNumBox : public ControlTest {
protected:
    void SetUp() override {
        ControlTest::SetUp();
        UnitSetLocaleForTest(".", ",", "-", 1);
        box_ = Add("VKX60_UnitNumBox", kBoxId, 0, 10, 10, kWidth, kHeight);
        ASSERT_NE(box_, nullptr);
        other_ = Add("Button", kOtherId, BS_PUSHBUTTON, 10, 50, 60, 20);
        edit_ = GetDlgItem(box_, 1);
        ASSERT_NE(edit_, nullptr);
        Pump(dialog_, 30);
        Log().clear();
    }
    void TearDown() override {
        ControlTest::TearDown();
        UnitSetLocaleForTest(nullptr, nullptr, nullptr, 0);
    }
    UnitNumBoxSettings Settings() {
        UnitNumBoxSettings s = {};
        EXPECT_EQ(SendMessageA(box_, UNBM_GETSETTINGS, 0, reinterpret_cast<LPARAM>(&s)), 1);
        return s;
    }
    void Apply(const UnitNumBoxSettings &s) {
        ASSERT_EQ(SendMessageA(box_, UNBM_SETSETTINGS, 0, reinterpret_cast<LPARAM>(&s)), 1);
    }
    // Centre of the up (0) or down (1) arrow in the box's client area.
    POINT Arrow(int which) {
        SIZE units = {};
        UiGetDialogBaseUnits(&units);
        RECT client;
        GetClientRect(box_, &client);
        RECT strip = {client.right - 2 * units.cx, client.top, client.right, client.bottom};
        if (CfgGet3DLook()) InflateRect(&strip, 0, 1);
        RECT up, middle, down;
        UiSpinLayout(&strip, &up, &middle, &down);
        const RECT &r = which == 0 ? up : down;
        return {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    }
    void Focus() {
        SetFocus(box_);
        Pump(dialog_, 20);
        Log().clear();
    }
    void Click(int which) {
        POINT p = Arrow(which);
        ASSERT_TRUE(MoveTo(box_, p.x, p.y));
        Pump(dialog_, 20);
        Button(true);
        Pump(dialog_, 60);
        Button(false);
        Pump(dialog_, 60);
    }
    HWND box_ = nullptr, other_ = nullptr, edit_ = nullptr;
};

TEST_F(UnitNumBox, NewBoxKeepsTheDefaults) {
    UnitNumBoxSettings s = Settings();
    EXPECT_EQ(s.minimum, 0.0);
    EXPECT_EQ(s.maximum, 100.0);
    EXPECT_EQ(s.step, 1);
    EXPECT_EQ(s.unitKind, 0);
    EXPECT_EQ(s.decimals, 0);
    EXPECT_EQ(s.resolution, 0.0);
    EXPECT_EQ(s.factor, 1.0);
    EXPECT_EQ(s.options, 0);
    EXPECT_EQ(s.focusNotifications, 0);
    EXPECT_EQ(Text(edit_), "") << "the text stays empty until the first step or commit";
    EXPECT_EQ(SendMessageA(box_, WM_GETDLGCODE, 0, 0), DLGC_WANTARROWS);
}

TEST_F(UnitNumBox, SettingsThatWouldBreakTheBoxAreRefused) {
    struct Case {
        const char *label;
        void (*change)(UnitNumBoxSettings &);
    };
    const Case cases[] = {
        {"minimum above maximum", [](UnitNumBoxSettings &s) { s.minimum = 5, s.maximum = 4; }},
        {"factor 0 (every read divides by it)", [](UnitNumBoxSettings &s) { s.factor = 0; }},
        {"unit kind past the last", [](UnitNumBoxSettings &s) { s.unitKind = UNIT_KIND_COUNT; }},
        {"negative unit kind", [](UnitNumBoxSettings &s) { s.unitKind = -1; }},
        {"step index past 2 with a unit kind", [](UnitNumBoxSettings &s) { s.unitKind = 2, s.step = 3; }},
    };
    const UnitNumBoxSettings before = Settings();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        UnitNumBoxSettings s = before;
        c.change(s);
        EXPECT_EQ(SendMessageA(box_, UNBM_SETSETTINGS, 0, reinterpret_cast<LPARAM>(&s)), 0);
        UnitNumBoxSettings after = Settings();
        EXPECT_EQ(after.minimum, before.minimum);
        EXPECT_EQ(after.factor, before.factor);
        EXPECT_EQ(after.unitKind, before.unitKind);
    }
}

TEST_F(UnitNumBox, TypingThenTheArrowsStepFromTheTypedText) {
    Focus();
    Type(dialog_, "5");
    EXPECT_EQ(Text(edit_), "5");
    Click(0);
    EXPECT_EQ(Text(edit_), "6");
    // Typing reports at once; the press reports at its end, and the step's own
    // rewrite of the text reports nothing.
    EXPECT_EQ(Codes(box_), (std::vector<int>{EN_CHANGE, EN_CHANGE}));
    double value = -1;
    SendMessageA(box_, UNBM_GETVALUE, 0, reinterpret_cast<LPARAM>(&value));
    EXPECT_EQ(value, 6.0);

    // Down at the minimum stays there.
    SendMessageA(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("0"));
    Log().clear();
    Click(1);
    EXPECT_EQ(Text(edit_), "0");
    EXPECT_EQ(Codes(box_), (std::vector<int>{EN_CHANGE}));
}

TEST_F(UnitNumBox, LeavingTheBoxCommitsTheText) {
    struct Case {
        const char *label;
        double minimum;
        const char *typed;   // typed with the keyboard, or set when it cannot be typed
        bool setDirectly;
        const char *shown;   // after the focus left
    };
    const Case cases[] = {
        {"above the maximum", 0, "250", false, "100"},
        {"in range, kept as typed", 0, "42", false, "42"},
        {"below a negative minimum", -50, "-80", false, "-50"},
        {"not a number becomes the maximum", 0, "4x", true, "100"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        UnitNumBoxSettings s = Settings();
        s.minimum = c.minimum;
        s.focusNotifications = 1;
        Apply(s);
        SendMessageA(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
        Focus();
        if (c.setDirectly)
            SendMessageA(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(c.typed));
        else
            Type(dialog_, c.typed);
        EXPECT_EQ(Text(edit_), c.typed);
        Log().clear();
        SetFocus(other_);
        Pump(dialog_, 20);
        EXPECT_EQ(Text(edit_), c.shown);
        // The commit's rewrite is not a user change: only the focus loss is told.
        EXPECT_EQ(Codes(box_), (std::vector<int>{EN_KILLFOCUS}));
    }
}

TEST_F(UnitNumBox, TypingFilterFollowsTheUnitKindAndTheRange) {
    struct Case {
        const char *label;
        int unitKind;
        double minimum;
        char key;
        bool taken;
    };
    const Case cases[] = {
        {"'.' refused for a plain number", 0, 0, '.', false},
        {"',' refused for a plain number", 0, 0, ',', false},
        {"'-' refused with minimum 0", 0, 0, '-', false},
        {"'-' taken with a negative minimum", 0, -10, '-', true},
        {"'.' taken for millimetres", UNIT_MILLIMETRE, 0, '.', true},
        {"',' refused for millimetres", UNIT_MILLIMETRE, 0, ',', false},
        {"',' taken for picas", UNIT_PICA, 0, ',', true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        UnitNumBoxSettings s = Settings();
        s.unitKind = c.unitKind;
        s.minimum = c.minimum;
        s.step = 0;
        Apply(s);
        SendMessageA(edit_, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(""));
        Focus();
        Type(dialog_, std::string("1") + c.key + "2");
        EXPECT_EQ(Text(edit_), c.taken ? std::string("1") + c.key + "2" : std::string("12"));
        std::vector<int> codes = Codes(box_);
        EXPECT_EQ(codes.size(), c.taken ? 3u : 2u) << "one EN_CHANGE per change of the text";
    }
}

TEST_F(UnitNumBox, OwnWritesOfTheTextSendNothing) {
    double value = 37.9;
    EXPECT_EQ(SendMessageA(box_, UNBM_SETVALUE, 0, reinterpret_cast<LPARAM>(&value)), 1);
    EXPECT_EQ(Text(edit_), "37") << "a plain number shows its whole part";
    value = 1000;
    SendMessageA(box_, UNBM_SETVALUE, 0, reinterpret_cast<LPARAM>(&value));
    EXPECT_EQ(Text(edit_), "100");
    Pump(dialog_, 20);
    EXPECT_TRUE(Log().empty());
}

TEST_F(UnitNumBox, MeasuresStepAndCommitInTheirUnit) {
    UnitNumBoxSettings s = Settings();
    s.unitKind = UNIT_MILLIMETRE;
    s.maximum = UnitToInternal(UNIT_MILLIMETRE, 0, 500);
    s.step = 0;
    s.decimals = 1;
    Apply(s);
    Focus();
    Type(dialog_, "12.5");
    double value = 0;
    SendMessageA(box_, UNBM_GETVALUE, 0, reinterpret_cast<LPARAM>(&value));
    EXPECT_NEAR(value, 125000.0, 1e-6) << "12.5 mm in tenths of a micrometre";
    Click(0);
    double stepped = 0;
    SendMessageA(box_, UNBM_GETVALUE, 0, reinterpret_cast<LPARAM>(&stepped));
    double expected = 125000.0;
    UnitStep(UNIT_MILLIMETRE, &expected, 0, 1, 1, 0, 1.0);
    EXPECT_NEAR(stepped, expected, 1e-6);
    EXPECT_GT(stepped, value);
    EXPECT_EQ(Text(edit_), UnitFormatEx(stepped, UNIT_MILLIMETRE, 0, 1));
}

// Holding an arrow: a step at once, the next after the 500 ms delay, then faster
// repeats. The steps are timed by watching the text change; bounds are generous,
// since a loaded machine delays timers but never runs them early.
TEST_F(UnitNumBox, HoldingAnArrowRepeatsAfterADelay) {
    UnitNumBoxSettings s = Settings();
    s.maximum = 1000;
    s.options = UNB_NOTIFY_EVERY_STEP;
    Apply(s);
    POINT p = Arrow(0);
    ASSERT_TRUE(MoveTo(box_, p.x, p.y));
    Pump(dialog_, 20);
    Log().clear();
    Button(true);
    ASSERT_TRUE(PumpUntil(dialog_, [&] { return !Codes(box_).empty(); }));
    EXPECT_EQ(Text(edit_), "1") << "the first step comes with the press";
    // A busy machine may let several repeats run between two looks at the text: each look
    // records the step count it sees and when.
    std::vector<DWORD> times = {GetTickCount()};
    std::vector<int> counts = {1};
    DWORD start = times[0];
    while (GetTickCount() - start < 2000) {
        Pump(dialog_);
        int now = std::stoi(Text(edit_));
        if (now != counts.back()) {
            EXPECT_GT(now, counts.back()) << "the steps go one way";
            times.push_back(GetTickCount());
            counts.push_back(now);
        }
        Sleep(2);
    }
    Button(false);
    Pump(dialog_, 100);
    int steps = counts.back();
    EXPECT_EQ(Text(edit_), std::to_string(steps)) << "stepped after the release";

    std::string trace;
    for (DWORD t : times) trace += std::to_string(t - start) + " ";
    SCOPED_TRACE("steps at " + trace);
    ASSERT_GE(steps, 5) << "the press did not repeat";
    EXPECT_LE(steps, 1 + 1 + 1500 / 100 + 3) << "repeats faster than every 100 ms";
    EXPECT_GE(times[1] - times[0], 400u) << "the repeat did not wait for the first delay";
    // Single steps may be seen late while the machine is busy; on average the
    // repeats keep their 100 ms.
    if (steps > counts[1]) {
        EXPECT_GE((times.back() - times[1]) / static_cast<DWORD>(steps - counts[1]), 80u) << "repeats too fast";
        // The time a step between looks: the later repeats come faster than the first.
        std::vector<DWORD> gaps;
        for (size_t i = 2; i < times.size(); i++)
            gaps.push_back((times[i] - times[i - 1]) / static_cast<DWORD>(counts[i] - counts[i - 1]));
        std::sort(gaps.begin(), gaps.end());
        EXPECT_LT(gaps[gaps.size() / 2], 400u) << "later repeats did not speed up";
    }

    // With the option every step is told, and the end of the press; the 500 ms
    // timer may add one more when it runs out together with the first repeat.
    std::vector<int> codes = Codes(box_);
    for (int code : codes) EXPECT_EQ(code, EN_CHANGE);
    EXPECT_GE(static_cast<int>(codes.size()), steps + 1);
    EXPECT_LE(static_cast<int>(codes.size()), steps + 2);
}

// The parent hears at the end of a press, and 500 ms after the last step when the
// pointer has left the arrow (the steps stop while it is outside).
TEST_F(UnitNumBox, PointerLeavingTheArrowEndsTheStepsAndTellsLater) {
    POINT p = Arrow(0);
    ASSERT_TRUE(MoveTo(box_, p.x, p.y));
    Pump(dialog_, 20);
    Log().clear();
    Button(true);
    ASSERT_TRUE(PumpUntil(dialog_, [&] { return Text(edit_) == "1"; }));
    ASSERT_TRUE(MoveTo(box_, p.x, kHeight + 40));
    Pump(dialog_, 1500);
    EXPECT_EQ(Text(edit_), "1") << "stepped with the pointer outside the arrow";
    EXPECT_EQ(Codes(box_), (std::vector<int>{EN_CHANGE})) << "the 500 ms timer after the last step";
    Button(false);
    Pump(dialog_, 100);
    EXPECT_EQ(Codes(box_), (std::vector<int>{EN_CHANGE, EN_CHANGE})) << "and the end of the press";
}

TEST_F(UnitNumBox, DisablingReachesTheEdit) {
    EnableWindow(box_, FALSE);
    EXPECT_FALSE(IsWindowEnabled(edit_));
    EnableWindow(box_, TRUE);
    EXPECT_TRUE(IsWindowEnabled(edit_));
}

}  // namespace
