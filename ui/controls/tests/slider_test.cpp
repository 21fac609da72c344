// The slider in a test dialog, driven by real mouse and keyboard input under the X
// display: dragging and pressing in the track, keys, the companion edit, ticks read
// back from the window, and a screenshot of a dialog with the shared controls.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "testsupport/controlhost.h"
#include "ui/controls/slider.h"
#include "ui/controls/unitnumbox.h"
#include "ui/look/look.h"
#include "testsupport/surface.h"

using namespace controlhost;
using testsupport::DibSurface;

namespace {

constexpr int kSliderId = 201;
// A horizontal slider without an edit strip, 23 pixels high: half the thumb's
// length is 23 * 4 / 23 = 4, so the thumb's point runs over x = 4 .. 504 and the
// pointer at x stands for (x - 4) / 500 of the range.
constexpr int kWidth = 508, kHeight = 23;
int XFor(double fraction) { return 4 + static_cast<int>(fraction * 500 + 0.5); }
constexpr int kMiddleY = kHeight / 2;

class Slider : public ControlTest {
protected:
    HWND Make(DWORD style, int x, int y, int w, int h) {
        HWND s = Add("VKX60_Slider", kSliderId, style, x, y, w, h);
        Pump(dialog_, 30);
        Log().clear();
        return s;
    }
    int Pos() const { return SliderGetDlgItemPos(dialog_, kSliderId); }
    void Press(HWND s, int x, int y) {
        ASSERT_TRUE(MoveTo(s, x, y));
        Pump(dialog_, 20);
        Button(true);
        Pump(dialog_, 40);
    }
    void Release() {
        Button(false);
        Pump(dialog_, 40);
    }
    // Moves the held pointer, waiting until the slider has seen the move.
    void DragTo(HWND s, int x, int y) {
        ASSERT_TRUE(MoveTo(s, x, y));
        Pump(dialog_, 40);
    }
    // Moves the pointer to a point of the slider's client area that may lie far
    // outside it, limited by the screen.
    void DragFar(HWND s, int x, int y) {
        POINT p = {x, y};
        ClientToScreen(s, &p);
        p.x = std::max(0L, std::min<LONG>(p.x, GetSystemMetrics(SM_CXSCREEN) - 1));
        ScreenToClient(s, &p);
        DragTo(s, p.x, y);
    }
};

TEST_F(Slider, DraggingRoundsThePointerToTheStep) {
    HWND s = Make(SLS_NO_EDIT_STRIP, 10, 10, kWidth, kHeight);
    ASSERT_NE(s, nullptr);
    ASSERT_EQ(Pos(), 50);
    Press(s, XFor(0.5), kMiddleY);  // on the thumb: the drag starts, nothing moves
    EXPECT_EQ(Pos(), 50);
    EXPECT_TRUE(Log().empty());
    struct Case {
        const char *label;
        int x;
        int position;
    };
    const Case cases[] = {
        {"54.4 rounds down to the step", XFor(0.544), 50},
        {"54.6 rounds up to the step", XFor(0.546), 60},
        {"25 rounds halves up", XFor(0.25), 30},
        {"24.4 rounds to 24, then to the step below", XFor(0.244), 20},
        {"far left of the control", -2000, 0},
        {"far right of the control", kWidth + 2000, 100},
        {"back inside", XFor(0.71), 70},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Log().clear();
        DragFar(s, c.x, kMiddleY);
        EXPECT_EQ(Pos(), c.position);
        std::vector<int> codes = Codes(s);
        ASSERT_FALSE(codes.empty()) << "a move while dragging reports";
        EXPECT_EQ(codes.back(), 0);
        EXPECT_EQ(Log().back().id, kSliderId);
    }
    Log().clear();
    Release();
    EXPECT_EQ(Codes(s), std::vector<int>{0}) << "the release reports once";
    EXPECT_EQ(Pos(), 70);
    // After the release the pointer moves nothing.
    DragTo(s, XFor(0.2), kMiddleY);
    EXPECT_EQ(Pos(), 70);
}

// Pointer offsets times a range near the full 32 bits do not wrap: far outside the
// control the slider sits at its ends, not at some wrapped-around value.
TEST_F(Slider, WideRangeFollowsThePointerFarOutside) {
    HWND s = Make(SLS_NO_EDIT_STRIP, 10, 10, kWidth, kHeight);
    SliderSetDlgItemRange(dialog_, kSliderId, -2000000000, 2000000000, 1, 0);
    Press(s, XFor(0.5), kMiddleY);
    struct Case {
        const char *label;
        int x;
        int position;
    };
    const Case cases[] = {
        {"far left", -3000, -2000000000},
        {"far right", kWidth + 3000, 2000000000},
        {"the middle", XFor(0.5), 0},
        {"a quarter", XFor(0.25), -1000000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DragFar(s, c.x, kMiddleY);
        EXPECT_EQ(Pos(), c.position);
    }
    Release();
}

TEST_F(Slider, VerticalSliderHasItsMaximumAtTheTop) {
    HWND s = Make(SLS_VERTICAL | SLS_NO_EDIT_STRIP, 10, 10, 30, 200);
    SIZE units = {};
    UiGetDialogBaseUnits(&units);
    int half = (units.cy * 12 / 8) * 4 / 20;
    int span = 200 - 2 * half;
    Press(s, 15, half + span / 2);  // the thumb at 50
    EXPECT_EQ(Pos(), 50);
    struct Case {
        const char *label;
        int y;
        int position;
    };
    const Case cases[] = {
        {"far above", -500, 100},
        {"far below", 450, 0},
        {"a fifth down", half + span / 5, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(MoveTo(s, 15, std::max(c.y, -60)));
        Pump(dialog_, 40);
        EXPECT_EQ(Pos(), c.position);
    }
    Release();
}

// A track no longer than the thumb leaves the pointer nothing to divide by.
TEST_F(Slider, TrackShorterThanTheThumbIgnoresThePointer) {
    for (int width : {8, 6}) {
        SCOPED_TRACE(width);
        HWND s = Make(SLS_NO_EDIT_STRIP, 10, 10, width, kHeight);
        ASSERT_NE(s, nullptr);
        Press(s, width / 2, kMiddleY);
        DragTo(s, width + 40, kMiddleY);
        DragTo(s, -5, kMiddleY);
        Release();
        EXPECT_EQ(Pos(), 50);
        DestroyWindow(s);
    }
}

TEST_F(Slider, PressBesideTheThumbMovesAStepShortOfThePointer) {
    HWND s = Make(SLS_NO_EDIT_STRIP, 10, 10, kWidth, kHeight);
    struct Case {
        const char *label;
        int x;
        int position;
    };
    const Case cases[] = {
        {"83.4 from 50", XFor(0.834), 70},
        {"83.4 again", XFor(0.834), 70},
        {"88", XFor(0.88), 80},
        {"16 from 80", XFor(0.16), 30},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Log().clear();
        Press(s, c.x, kMiddleY);
        Release();
        EXPECT_EQ(Pos(), c.position);
        EXPECT_EQ(Codes(s), (std::vector<int>{0, 0})) << "the press and the release";
    }
    // Outside the track (below the control's client area) nothing happens.
    Log().clear();
    Press(s, XFor(0.1), kHeight + 20);
    Release();
    EXPECT_EQ(Pos(), 30);
    EXPECT_TRUE(Codes(s).empty());
}

TEST_F(Slider, KeysMoveByStepsAndReportOnRelease) {
    HWND s = Make(SLS_NO_EDIT_STRIP, 10, 10, kWidth, kHeight);
    SetFocus(s);
    Pump(dialog_, 20);
    ASSERT_EQ(GetFocus(), s);
    struct Case {
        const char *label;
        WORD key;
        int position;
    };
    const Case cases[] = {
        {"Page Up from 50", VK_PRIOR, 70}, {"End", VK_END, 100},     {"Up at the maximum", VK_UP, 100},
        {"Page Down", VK_NEXT, 80},        {"Left", VK_LEFT, 70},     {"Down", VK_DOWN, 60},
        {"Right", VK_RIGHT, 70},           {"Home", VK_HOME, 0},      {"Page Down at the minimum", VK_NEXT, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Log().clear();
        Key(c.key, true);
        Pump(dialog_, 40);
        EXPECT_EQ(Pos(), c.position);
        EXPECT_TRUE(Codes(s).empty()) << "the key itself reports nothing";
        Key(c.key, false);
        Pump(dialog_, 40);
        EXPECT_EQ(Codes(s), std::vector<int>{0});
    }
}

TEST_F(Slider, CompanionEditShowsAndTakesThePosition) {
    HWND s = Make(SLS_EDIT_RIGHT, 10, 10, 300, kHeight);
    HWND edit = GetWindow(s, GW_CHILD);
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(Text(edit), "50");
    struct Case {
        const char *label;
        int minimum;
        const char *typed;
        const char *shown;
        int position;
    };
    const Case cases[] = {
        {"above the maximum shows the maximum", 0, "150", "100", 100},
        {"in range", 0, "42", "42", 42},
        {"below a positive minimum waits for more digits", 10, "5", "5", 50},
        {"reaching the minimum takes it", 10, "50", "50", 50},
        {"more digits than fit the range", 10, "1234", "100", 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SliderSetDlgItemRange(dialog_, kSliderId, c.minimum, 100, 10, 50);
        SetFocus(s);
        Pump(dialog_, 20);
        ASSERT_EQ(GetFocus(), edit) << "the focus goes on to the edit";
        Log().clear();
        Type(dialog_, c.typed);  // the whole text was selected: typing replaces it
        EXPECT_EQ(Text(edit), c.shown);
        EXPECT_EQ(Pos(), c.position);
    }
    // Page Up in the edit moves the slider and writes the edit; the release reports.
    SliderSetDlgItemRange(dialog_, kSliderId, 0, 100, 10, 50);
    SetFocus(s);
    Pump(dialog_, 20);
    Log().clear();
    Tap(dialog_, VK_PRIOR);
    EXPECT_EQ(Pos(), 70);
    EXPECT_EQ(Text(edit), "70");
    EXPECT_EQ(Codes(s), std::vector<int>{0});
    // A position set from outside is clamped, and so is the text the edit shows.
    SliderSetDlgItemPos(dialog_, kSliderId, 250);
    EXPECT_EQ(Pos(), 100);
    EXPECT_EQ(Text(edit), "100");
}

TEST_F(Slider, RangeSetsStepAndTicks) {
    // The tick band lies below the thumb: rows 18 to 22 of a 23-pixel slider.
    struct Case {
        const char *label;
        DWORD style;
        int minimum, maximum, step;
        int tickPixels;  // 3-pixel ticks, the first and last 4
    };
    const Case cases[] = {
        {"automatic: five ticks", 0, 0, 100, 10, 4 + 3 * 3 + 4},
        {"range of 2: none", 0, 0, 2, 1, 0},
        {"one per step", SLS_TICK_PER_STEP, 0, 100, 10, 4 + 9 * 3 + 4},
        {"no ticks style", SLS_NO_TICKS, 0, 100, 10, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        HWND s = Make(SLS_NO_EDIT_STRIP | c.style, 10, 10, kWidth, kHeight);
        SliderSetDlgItemRange(dialog_, kSliderId, c.minimum, c.maximum, c.step, c.minimum);
        Pump(dialog_, 30);
        DibSurface shot(kWidth, kHeight);
        ASSERT_TRUE(testsupport::CaptureWindow(s, shot));
        EXPECT_EQ(shot.count(GetSysColor(COLOR_BTNTEXT), 0, 18, kWidth, kHeight), c.tickPixels);
        DestroyWindow(s);
    }
    // A step of 0 is kept as 1.
    HWND s = Make(SLS_NO_EDIT_STRIP, 10, 10, kWidth, kHeight);
    SliderSetDlgItemRange(dialog_, kSliderId, 0, 100, 0, 50);
    SetFocus(s);
    Pump(dialog_, 20);
    Tap(dialog_, VK_UP);
    EXPECT_EQ(Pos(), 51);
}

// A dialog with both shared controls, saved for a look and checked where the
// picture must be what the controls draw.
TEST_F(Slider, ScreenshotOfADialogWithTheControls) {
    HWND across = Make(SLS_EDIT_RIGHT, 10, 10, 300, 26);
    HWND down = Add("VKX60_Slider", kSliderId + 1, SLS_VERTICAL | SLS_EDIT_TOP | SLS_TICK_PER_STEP, 330, 10, 40,
                    200);
    HWND box = Add("VKX60_UnitNumBox", 301, 0, 10, 60, 90, 22);
    ASSERT_NE(across, nullptr);
    ASSERT_NE(down, nullptr);
    ASSERT_NE(box, nullptr);
    SliderSetDlgItemRange(dialog_, kSliderId + 1, 0, 100, 20, 60);
    double value = 12;
    SendMessageA(box, UNBM_SETVALUE, 0, reinterpret_cast<LPARAM>(&value));
    EnableWindow(across, TRUE);
    Pump(dialog_, 100);
    RECT client;
    GetClientRect(dialog_, &client);
    DibSurface shot(client.right, client.bottom, RGB(255, 0, 255));
    ASSERT_TRUE(testsupport::CaptureWindow(dialog_, shot));
    EXPECT_TRUE(shot.saveBmp("numslider_dialog.bmp"));

    EXPECT_EQ(Text(GetWindow(across, GW_CHILD)), "50");
    EXPECT_EQ(Text(GetWindow(down, GW_CHILD)), "60");
    EXPECT_EQ(Text(GetDlgItem(box, 1)), "12");
    // Both sliders have a thumb lit from the top left with a black far side, and
    // ticks in the text colour; the number box its arrows in the text colour.
    struct Area {
        const char *label;
        HWND window;
    };
    for (const Area &a : {Area{"horizontal", across}, Area{"vertical", down}, Area{"number box", box}}) {
        SCOPED_TRACE(a.label);
        RECT r;
        GetWindowRect(a.window, &r);
        MapWindowPoints(nullptr, dialog_, reinterpret_cast<POINT *>(&r), 2);
        EXPECT_GT(shot.count(GetSysColor(COLOR_BTNHIGHLIGHT), r.left, r.top, r.right, r.bottom), 10);
        EXPECT_GT(shot.count(GetSysColor(COLOR_BTNSHADOW), r.left, r.top, r.right, r.bottom), 10);
        EXPECT_GT(shot.count(RGB(0, 0, 0), r.left, r.top, r.right, r.bottom), 10);
    }
}

}  // namespace
