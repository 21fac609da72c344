// Rulers engine and the "VKX60_Ruler" window class: conversions and snapping (also
// written out for fixtures/rulers_ref.py), the refused lists and scales, placement,
// XOR marks, the scales in inches and centimetres, and marker drags with real input
// that give the notifications the callers expect.
#include <windows.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/controlhost.h"
#include "ui/controls/rulers.h"
#include "testsupport/surface.h"

namespace {

using controlhost::Button;
using controlhost::MoveTo;
using controlhost::Pump;
using controlhost::PumpUntil;

// SetUp empties this for the window tests; a test that checks several gestures empties it before
// each one, since the comparisons are on the whole list.
std::vector<std::pair<int, int>> g_notes;  // (id, event)

// Both numbers travel in wParam: a note with id 1124 and event 1142 arrives as MAKEWPARAM(1124,
// 1142).
LRESULT CALLBACK HostProc(HWND w, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == RULER_NOTIFY_MESSAGE) {
        g_notes.push_back({LOWORD(wParam), HIWORD(wParam)});
        return 1;
    }
    return DefWindowProcA(w, message, wParam, lParam);
}

// The folder has to exist already, because fopen does not create it. Without the environment
// variable the files go to the current directory.
std::string WorkDir() {
    const char *binary = getenv("NORVA_BINARY_DIR");
    return binary ? std::string(binary) + "/testwork/rulers_test" : std::string(".");
}

TEST(RulersEngine, CreationDefaultsAndNullHandle) {
    // The count is compared with its value at the start, so engines alive elsewhere do not disturb
    // the test.
    const int live = RulerLiveCount();
    HRULER e = RulerCreate();
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(RulerLiveCount(), live + 1);
    // Resolutions are pixels per value unit times 1e10, with 254000 units to the inch: 300 /
    // 254000 * 1e10 is 11811024 when rounded.
    EXPECT_EQ(e->horzResolution, 11811024.0);
    EXPECT_EQ(e->vertScale, 1.0);
    EXPECT_EQ(e->horzUnit, UNIT_INCH);
    EXPECT_EQ(e->style, 7);
    EXPECT_EQ(e->option, 1);
    EXPECT_EQ(e->mode, 1);
    EXPECT_EQ(e->markPos.x, -1);
    EXPECT_EQ(e->pixelConst[0], 84667);  // 100 pixels at 300 dots per inch
    // 500 pixels at the same resolution: 500 * 254000 / 300.
    EXPECT_EQ(e->pixelConst[2], 423333);
    EXPECT_EQ(e->intPair[0], -1);
    EXPECT_EQ(e->doublePair[1], 1.0);
    RulerDestroy(e);
    EXPECT_EQ(RulerLiveCount(), live);
    // A null engine does nothing.
    RECT r;
    // Set to 5 so that the check at the end can tell that RulerGetOrigin left the point alone.
    POINT p = {5, 5};
    EXPECT_EQ(RulerSetNotify(nullptr, nullptr, 3), 0);
    EXPECT_EQ(RulerGetWindowRect(nullptr, 2, &r), 0);
    EXPECT_EQ(RulerShow(nullptr, 3, TRUE), 0);
    EXPECT_EQ(RulerValueToPixels(nullptr, 1, 1000), 0);
    EXPECT_EQ(RulerGetTrackKind(nullptr), 0);
    RulerGetOrigin(nullptr, &p);
    RulerTrack(nullptr, 4, 1, nullptr);
    EXPECT_EQ(p.x, 5);
}

TEST(RulersEngine, ConversionsAndSnapping) {
    HRULER e = RulerCreate();
    ASSERT_NE(e, nullptr);
    // 0.0015 inch snaps to 0.001 inch; anything above 100 pixels to 100 pixels.
    EXPECT_EQ(RulerSnap(e, 381), 254);
    // 89667 lies above the value of 100 pixels, 84667, and is cut down to it. Values below zero
    // end at 0.
    EXPECT_EQ(RulerSnap(e, 84667 + 5000), 84667);
    EXPECT_EQ(RulerSnap(e, -10), 0);
    // The two axes are judged separately: 0.5 is refused and the horizontal resolution stays,
    // while 300 is taken for the vertical one.
    RulerSetResolution(e, 0.5, 300);
    EXPECT_EQ(e->horzResolution, 11811024.0);
    EXPECT_EQ(e->vertResolution, 300.0);
    // Scales of 0 or below are refused: the conversions divide by them.
    EXPECT_EQ(RulerSetScale(e, 0, 2), 0);
    EXPECT_EQ(RulerSetScale(e, 2, -1), 0);
    EXPECT_EQ(e->horzScale, 1.0);
    // Ruler 1 is the horizontal one. Ten pixels at 300 to the inch are 8466.67 units, rounded to
    // 8467; the vertical resolution just set plays no part.
    EXPECT_EQ(RulerPixelsToValue(e, 1, 10), 8467);
    // A table for the Python reference.
    FILE *out = fopen((WorkDir() + "/conversions.txt").c_str(), "w");
    ASSERT_NE(out, nullptr);
    // 300, 96 and 25.4 pixels to the inch.
    const double resolutions[] = {11811024.0, 3779527.56, 1000000.0};
    const double scales[] = {1.0, 0.5, 2.5};
    // The values sit around the edges of the rounding. At 300 pixels to the inch and scale 1, one
    // pixel is 846.67 units, so 423 and 424 lie on either side of half a pixel; 84667 is the
    // snapping limit and 90000 is beyond it; 381 and 127 are one and a half and half a thousandth
    // of an inch.
    const double values[] = {0, 1, 423, 424, 847, 254000, -254000, 84667, 90000, 381, 127, -1270, 12345678};
    for (double res : resolutions)
        for (double scale : scales) {
            RulerSetResolution(e, res, res);
            ASSERT_EQ(RulerSetScale(e, scale, scale), 1);
            for (double v : values) {
                const int px = RulerValueToPixels(e, 1, v);
                // One row per combination: resolution, scale, value, its pixels, those pixels
                // turned back into a value, the value's remainder by 1000 taken as vertical
                // pixels, and the snapped value. %.17g writes a double so that reading it gives
                // the same double. The remainder keeps its sign, so -1270 gives -270.
                fprintf(out, "%.17g %.17g %.17g %d %d %d %d\n", res, scale, v, px,
                        RulerPixelsToValue(e, 1, px), RulerPixelsToValue(e, 0, static_cast<int>(v) % 1000),
                        RulerSnap(e, v));
            }
        }
    fclose(out);
    RulerDestroy(e);
}

TEST(RulersEngine, ListsOutsideTheirBoundsAreRefused) {
    HRULER e = RulerCreate();
    RulerStopList list = {};
    // The two-entry list is accepted first so that the loop can show that a refused list leaves
    // the old one in place.
    list.count = 2;
    list.pairs[0][0] = 1000;
    list.pairs[0][1] = 200;
    list.pairs[1][0] = 3000;
    ASSERT_EQ(RulerSetHorzStops(e, &list), 1);
    RulerStopList bad = list;
    for (int count : {33, -1, 1000000}) {
        SCOPED_TRACE(count);
        bad.count = count;
        EXPECT_EQ(RulerSetHorzStops(e, &bad), 0);
        EXPECT_EQ(RulerSetVertStops(e, &bad), 0);
        EXPECT_EQ(RulerSetTabStops(e, bad), 0);
        EXPECT_EQ(e->horzStops.count, 2);
    }
    // With two stops, 1 is the last valid index. -1 and 2 are ignored and the active column stays.
    RulerSetActiveStop(e, 1);
    EXPECT_EQ(e->activeColumn, 1);
    RulerSetActiveStop(e, -1);
    RulerSetActiveStop(e, 2);
    EXPECT_EQ(e->activeColumn, 1);
    // An empty list is a list (the callers clear with it).
    list.count = 0;
    EXPECT_EQ(RulerSetTabStops(e, list), 1);
    // The tab stops go into the same list as the horizontal stops, so clearing the one empties the
    // other.
    EXPECT_EQ(e->horzStops.count, 0);
    // Origin: each ruler's own axis; read back rounded half away from zero.
    RulerSetOrigin(e, {7, 9}, RULER_BIT_HORZ);
    POINT o;
    RulerGetOrigin(e, &o);
    EXPECT_EQ(o.x, 7);
    EXPECT_EQ(o.y, 0);
    RulerSetOrigin(e, {1, -3}, RULER_BIT_VERT);
    RulerGetOrigin(e, &o);
    EXPECT_EQ(o.x, 7);
    EXPECT_EQ(o.y, -3);
    EXPECT_EQ(RulerSetNotify(e, nullptr, 1124), 1124);
    // An id of 0 is refused, and the id set before stays in force.
    EXPECT_EQ(RulerSetNotify(e, nullptr, 0), 0);
    EXPECT_EQ(e->notifyId, 1124);
    // These are not real bitmaps; the values only have to differ, so that the check shows the
    // corner's setter leaves e->bitmap alone.
    RulerSetBitmap(e, reinterpret_cast<HBITMAP>(1));
    RulerSetCornerBitmap(e, reinterpret_cast<HBITMAP>(2));
    EXPECT_EQ(e->bitmap, reinterpret_cast<HBITMAP>(1));
    // 30 is 2 + 4 + 8 + 16, so the three marker flags come on together, while mode keeps the whole
    // number. Style 1 has none of those bits and switches them off again.
    RulerSetStyle(e, 30);
    EXPECT_EQ(e->mode, 30);
    EXPECT_EQ(e->heightMode, 1);
    EXPECT_EQ(e->markerFlag2 + e->markerFlag4 + e->markerFlag8, 3);
    EXPECT_EQ(e->markerStyle, 1);
    RulerSetStyle(e, 1);
    EXPECT_EQ(e->markerFlag2, 0);
    EXPECT_EQ(e->heightMode, 0);
    RulerDestroy(e);
}

// Builds a 500 by 300 host with one engine and its three ruler windows, laid out at 96 pixels to
// the inch and offset 24. The pixel positions expected in the tests follow from these numbers.
class RulerWindows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = HostProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = GetSysColorBrush(COLOR_WINDOW);
        wc.lpszClassName = "RulerTestHost";
        RegisterClassA(&wc);
        ASSERT_EQ(RulerRegisterClass(GetModuleHandleA(nullptr)), 1);
    }
    static void TearDownTestSuite() { RulerUnregisterClass(GetModuleHandleA(nullptr)); }
    void SetUp() override {
        // Topmost, because the tests read pixels back and drag with the real pointer, and another
        // window on top would spoil both.
        host_ = CreateWindowExA(WS_EX_TOPMOST, "RulerTestHost", "rulers", WS_POPUP | WS_VISIBLE, 40, 40, 500,
                                300, nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(host_, nullptr);
        SetForegroundWindow(host_);
        e_ = RulerCreate();
        RulerSetHostWindow(e_, host_);
        RulerSetOwner(e_, host_);
        RulerSetNotify(e_, host_, 1124);
        // The engine and the role reach the window through the creation parameter. It may live on
        // the stack, since it is needed only while CreateWindowExA runs. The size of 1 by 1 lasts
        // until RulerLayout.
        for (int role : {RULER_CORNER, RULER_VERTICAL, RULER_HORIZONTAL}) {
            RulerCreateParam param = {e_, role};
            ASSERT_NE(CreateWindowExA(0, "VKX60_Ruler", "", WS_CHILD | WS_CLIPSIBLINGS, 0, 0, 1, 1, host_,
                                      nullptr, GetModuleHandleA(nullptr), &param),
                      nullptr);
        }
        // A screen of 96 dots per inch.
        RulerSetResolution(e_, 96 / 254000.0 * 1e10, 96 / 254000.0 * 1e10);
        RulerSetOffset(e_, {24, 24}, 3);
        RulerLayout(e_, 3);
        RulerSetPosition(e_, {0, 0}, 3);
        RulerShow(e_, 3, TRUE);
        // Lets the first painting and messages run, then drops their notes, so a test starts with
        // a painted window and an empty list.
        Pump(nullptr);
        g_notes.clear();
    }
    void TearDown() override {
        // A drag that failed halfway can leave the real mouse button down, which would carry over
        // into the next test.
        Button(false);
        // The windows go first, because they were created with a pointer to the engine.
        DestroyWindow(host_);
        RulerDestroy(e_);
        Pump(nullptr);
    }
    HWND host_ = nullptr;
    HRULER e_ = nullptr;
};

TEST_F(RulerWindows, WindowsKnowTheirRolesAndAreLaidOut) {
    // Windows are numbered 0 vertical, 1 horizontal, 2 corner, and another number gives null.
    // RulerTrack uses a different numbering.
    EXPECT_EQ(RulerGetWindow(e_, 0), e_->vertical);
    EXPECT_EQ(RulerGetWindow(e_, 1), e_->horizontal);
    EXPECT_EQ(RulerGetWindow(e_, 2), e_->corner);
    EXPECT_EQ(RulerGetWindow(e_, 3), nullptr);
    RECT t, r;
    RulerGetWindowRect(e_, 2, &t);
    EXPECT_EQ(t.right, 24);
    EXPECT_EQ(t.bottom, 24);
    RulerGetWindowRect(e_, 1, &r);
    EXPECT_EQ(r.right - r.left, 500);
    EXPECT_EQ(r.bottom - r.top, 24);
    RulerGetWindowRect(e_, 0, &r);
    EXPECT_EQ(r.bottom - r.top, 300);
    // Positions are kept inside the view.
    RulerSetPosition(e_, {-50, 1000}, 3);
    POINT p = {0, 0};
    RulerGetPosition(e_, &p, 3);
    EXPECT_EQ(p.y, 300 - 24 + 1);
    EXPECT_EQ(p.x, 0);
    // The vertical ruler moves sideways, so its bit takes x and ignores the 10; y stays at 277
    // from the call before.
    RulerSetPosition(e_, {1000, 10}, RULER_BIT_VERT);
    RulerGetPosition(e_, &p, 3);
    EXPECT_EQ(p.x, 500 - 24 + 1);
    EXPECT_EQ(p.y, 300 - 24 + 1);
    // The corner window has to sit where the two rulers' positions meet.
    GetWindowRect(e_->corner, &r);
    POINT corner = {r.left, r.top};
    ScreenToClient(host_, &corner);
    EXPECT_EQ(corner.x, p.x);
    EXPECT_EQ(corner.y, p.y);
    // Destroying the horizontal ruler leaves the corner while the vertical one lives.
    RulerDestroyWindows(e_, RULER_BIT_HORZ);
    EXPECT_EQ(e_->horizontal, nullptr);
    EXPECT_NE(e_->corner, nullptr);
    RulerDestroyWindows(e_, RULER_BIT_VERT);
    EXPECT_EQ(e_->corner, nullptr);
    EXPECT_EQ(e_->trackState, 0);
    // With its windows gone the engine still answers, but there is nothing to show.
    EXPECT_EQ(RulerShow(e_, 3, TRUE), 0);
}

// Copies the pixels out, so that two states of a window can be compared with ==. GDI may hold
// drawing back in a batch, and GdiFlush completes it before the bits are read directly.
static std::vector<uint32_t> Grab(HWND w) {
    RECT c;
    GetClientRect(w, &c);
    testsupport::DibSurface s(c.right, c.bottom);
    testsupport::CaptureWindow(w, s);
    GdiFlush();
    return std::vector<uint32_t>(s.bits(), s.bits() + c.right * c.bottom);
}

// The marks are drawn by XOR, so drawing one a second time in the same place removes it. One draw
// too many or too few leaves inverted pixels behind, which the comparison with the first pictures
// finds.
TEST_F(RulerWindows, XorMarksLeaveNoStrayPixels) {
    Pump(nullptr);
    const std::vector<uint32_t> h0 = Grab(e_->horizontal), v0 = Grab(e_->vertical);
    EXPECT_EQ(e_->trackState, 0);
    RulerMouseMove(e_, {100, 100});  // not following: nothing
    EXPECT_EQ(e_->drawnMark.x, -1);
    // A fixed seed gives the same path on every run. The unsigned arithmetic may wrap, and the
    // remainders keep x within 30 to 489 and y within 30 to 289, inside the host.
    unsigned seed = 7;
    for (int i = 0; i < 200; i++) {
        seed = seed * 1103515245 + 12345;
        POINT p = {static_cast<LONG>(30 + (seed >> 8) % 460), static_cast<LONG>(30 + (seed >> 16) % 260)};
        // Every seventh point keeps the x already drawn. On the first pass that is still -1, as
        // checked above.
        if (i % 7 == 0) p.x = e_->drawnMark.x;  // only y changes
        RulerTrackMouse(e_, p);
        if (i == 100) {
            // A paint in the middle must keep the marks balanced.
            InvalidateRect(e_->horizontal, nullptr, TRUE);
            UpdateWindow(e_->horizontal);
        }
    }
    EXPECT_EQ(e_->trackState, 1);
    const std::vector<uint32_t> h1 = Grab(e_->horizontal);
    EXPECT_NE(h1, h0);  // a mark is showing
    // The point (-1, -1) takes the marks away, after which both rulers must match the pictures
    // from the start, pixel for pixel.
    RulerTrackMouse(e_, {-1, -1});
    EXPECT_EQ(Grab(e_->horizontal), h0);
    EXPECT_EQ(Grab(e_->vertical), v0);
}

// An inch has a label every 96 pixels. In centimetres a label comes every second one, 75.59 pixels
// apart, so the labels fall on 24, 100, 175 and 251 after rounding.
TEST_F(RulerWindows, ScalesInInchesAndCentimetres) {
    struct Case {
        UnitKind unit;
        double pixelsPerLabel;
        const char *file;
    } cases[] = {{UNIT_INCH, 96.0, "inches.bmp"}, {UNIT_CENTIMETRE, 96.0 / 2.54 * 2, "centimetres.bmp"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        RulerSetUnit(e_, c.unit, 3);
        RulerRepaint(e_, 3, TRUE);
        RECT rc;
        GetClientRect(e_->horizontal, &rc);
        testsupport::DibSurface shot(rc.right, rc.bottom);
        ASSERT_TRUE(testsupport::CaptureWindow(e_->horizontal, shot));
        shot.saveBmp(WorkDir() + "/" + c.file);
        // Long ticks where the labels go, counted from the offset.
        for (int k = 0; k < 4; k++) {
            const int x = 24 + static_cast<int>(std::lround(k * c.pixelsPerLabel));
            SCOPED_TRACE(x);
            // One sample near the bottom edge and one just past the middle: only a long tick is
            // black at both.
            EXPECT_EQ(shot.pixel(x, rc.bottom - 4), RGB(0, 0, 0));
            EXPECT_EQ(shot.pixel(x, rc.bottom / 2 + 1), RGB(0, 0, 0));
        }
        // Between the labels the ticks are short.
        const int mid = 24 + static_cast<int>(std::lround(0.5 * c.pixelsPerLabel)) + 3;
        EXPECT_NE(shot.pixel(mid, rc.bottom / 2 + 1), RGB(0, 0, 0));
        // The vertical ruler the same way down.
        GetClientRect(e_->vertical, &rc);
        testsupport::DibSurface side(rc.right, rc.bottom);
        ASSERT_TRUE(testsupport::CaptureWindow(e_->vertical, side));
        side.saveBmp(WorkDir() + "/vertical_" + c.file);
        // Three labels and not four: in inches a fourth would fall at 24 + 288 = 312, below the
        // end of the 300 pixel ruler.
        for (int k = 0; k < 3; k++) {
            const int y = 24 + static_cast<int>(std::lround(k * c.pixelsPerLabel));
            SCOPED_TRACE(y);
            EXPECT_EQ(side.pixel(rc.right - 4, y), RGB(0, 0, 0));
            EXPECT_EQ(side.pixel(rc.right / 2 + 1, y), RGB(0, 0, 0));
        }
    }
}

// Type 0 drags a line from one ruler and type 1 a frame from the corner. Here the rulers are given
// as 1 horizontal, 2 vertical and 3 both, unlike in RulerGetWindow. The state tells a track that
// has started, 3 or 5, from one that has moved, 2 or 4.
TEST_F(RulerWindows, LineTracksRunInTheWindowClassAndLeaveNoLines) {
    struct Case {
        int type, ruler, moving;
    } cases[] = {{0, 1, 2}, {0, 2, 2}, {1, 3, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type * 10 + c.ruler);
        Pump(nullptr);
        const std::vector<uint32_t> before = Grab(host_);
        g_notes.clear();
        HWND w = c.ruler == 1 ? e_->horizontal : c.ruler == 2 ? e_->vertical : e_->corner;
        POINT start = {60, 60};
        RulerTrack(e_, c.type, c.ruler, &start);
        EXPECT_EQ(e_->trackState, c.type == 0 ? 3 : 5);
        EXPECT_EQ(GetCapture(), w);
        EXPECT_EQ(e_->trackStart.x, 60);
        for (int i = 0; i < 20; i++) {
            POINT p = {100 + i * 7, 80 + i * 5};
            // The points are thought of in the host, but mouse messages carry coordinates of the
            // window that has the capture.
            MapWindowPoints(host_, w, &p, 1);
            SendMessageA(w, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(p.x, p.y));
            EXPECT_EQ(e_->trackState, c.moving);
        }
        EXPECT_NE(Grab(host_), before);  // the lines show
        POINT end = {300, 200};
        MapWindowPoints(host_, w, &end, 1);
        SendMessageA(w, WM_LBUTTONUP, 0, MAKELPARAM(end.x, end.y));
        EXPECT_EQ(e_->trackState, 0);
        EXPECT_NE(GetCapture(), w);
        // No messages are pumped after the release, so the note has to reach HostProc before
        // SendMessageA returns.
        EXPECT_EQ(g_notes, (std::vector<std::pair<int, int>>{{1124, RULER_EV_TRACK_END}}));
        if (c.type == 1) {
            // A frame track places the rulers where it ended.
            POINT p = {0, 0};
            RulerGetPosition(e_, &p, 3);
            // 233 is where the last move was. The release at x = 300 does not change the position.
            EXPECT_EQ(p.x, 100 + 19 * 7);
            RulerSetPosition(e_, {0, 0}, 3);
        } else {
            EXPECT_EQ(Grab(host_), before);
        }
    }
}

// Presses at a client point of a ruler, moves by dx in steps and releases.
static void Drag(HWND ruler, int x, int y, int dx) {
    ASSERT_TRUE(MoveTo(ruler, x, y));
    Button(true);
    Pump(nullptr, 30);
    // The offset is worked out from the start each time, so rounding does not add up: a dx of 48
    // gives 9, 19, 28, 38 and exactly 48. Pumping after each move matters because Windows merges
    // pointer moves that have not been fetched yet.
    for (int i = 1; i <= 5; i++) {
        ASSERT_TRUE(MoveTo(ruler, x + dx * i / 5, y));
        Pump(nullptr, 20);
    }
    Button(false);
    Pump(nullptr, 30);
}

TEST_F(RulerWindows, MarkerDragsNotifyTheCallers) {
    // Columns of 2 and 1 inches with half an inch between, the left indent at half an
    // inch and a tab at one and a half.
    RulerStopList list = {};
    // The first number of a pair is the column's width and the second the gap after it, in
    // 254000ths of an inch.
    list.count = 2;
    list.pairs[0][0] = 254000 * 2;
    list.pairs[0][1] = 254000 / 2;
    list.pairs[1][0] = 254000;
    ASSERT_EQ(RulerSetHorzStops(e_, &list), 1);
    RulerSetActiveStop(e_, 0);
    int32_t indents[16] = {};
    indents[4] = 254000 / 2;
    RulerSetIndents(e_, indents);
    RulerTabBlock tabs = {};
    tabs.count = 1;
    tabs.entries[0][2] = 254000 * 3 / 2;
    RulerSetTabs(e_, tabs);
    RulerSetIndentMarkers(e_, 1);
    RulerSetTabMarkers(e_, 1);
    RulerSetStopOption(e_, 1);
    Pump(nullptr);
    RECT c;
    GetClientRect(e_->horizontal, &c);
    const int left = e_->activeRect.left;
    // The cases count their x from here, so the test stops if the active column starts anywhere
    // else.
    ASSERT_EQ(left, 24);
    // At 96 pixels to the inch the indent lies at 48, the tab at 144 and the column's edge at 192.
    // The indent marker is grabbed 8 pixels higher than the other two. The drags share one engine,
    // so each starts from what the one before left, and each expects a pair of notes in this
    // order.
    struct Case {
        const char *name;
        int x, y, dx;
        std::vector<std::pair<int, int>> notes;
    } cases[] = {
        {"left indent", left + 48, c.bottom - 8 - 3, 48, {{1124, 1142}, {1124, 1143}}},
        {"tab", left + 144, c.bottom - 3, 24, {{1124, 1146}, {1124, 1147}}},
        {"column edge", left + 192, c.bottom - 3, -48, {{1124, 1144}, {1124, 1145}}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        g_notes.clear();
        Drag(e_->horizontal, k.x, k.y, k.dx);
        // Waits for the second note, and the comparison of the whole list then also catches a
        // third or a wrong order.
        ASSERT_TRUE(PumpUntil(nullptr, [&] { return g_notes.size() >= 2; }));
        EXPECT_EQ(g_notes, k.notes);
        EXPECT_EQ(e_->trackState, 0);
        EXPECT_NE(GetCapture(), e_->horizontal);
    }
    // Each drag moved its value by its distance (96 pixels to the inch).
    EXPECT_EQ(e_->indents[4], 254000);
    EXPECT_EQ(e_->indents[15], 254000);  // the paragraph's left indent
    EXPECT_EQ(e_->indents[13], 0);
    EXPECT_EQ(e_->tabs.entries[0][2], 254000 * 7 / 4);
    RulerStopList back;
    RulerGetHorzStops(e_, &back);
    // The width lost half an inch and the gap gained it, 127000 to 254000, so the second column
    // still begins 2.5 inches in.
    EXPECT_EQ(back.pairs[0][0], 254000 * 3 / 2);
    EXPECT_EQ(back.pairs[0][1], 254000);  // the gap took the difference
}

// The vertical counterpart of the column edge drag, with the same two events. 24 pixels up is a
// quarter of an inch: the row shrinks from 254000 to 190500 and the gap grows from 63500 to
// 127000, which leaves the second row where it was.
TEST_F(RulerWindows, RowEdgeDragOnTheVerticalRuler) {
    RulerStopList rows = {};
    rows.count = 2;
    rows.pairs[0][0] = 254000;
    rows.pairs[0][1] = 254000 / 4;
    rows.pairs[1][0] = 254000;
    ASSERT_EQ(RulerSetVertStops(e_, &rows), 1);
    RulerSetStopOption(e_, 1);
    Pump(nullptr);
    const std::vector<uint32_t> before = Grab(e_->vertical);
    // The first row ends 96 pixels below the offset; drag its edge 24 up.
    ASSERT_TRUE(MoveTo(e_->vertical, 12, 24 + 96));
    Button(true);
    Pump(nullptr, 30);
    for (int i = 1; i <= 4; i++) {
        ASSERT_TRUE(MoveTo(e_->vertical, 12, 24 + 96 - 6 * i));
        Pump(nullptr, 20);
    }
    Button(false);
    ASSERT_TRUE(PumpUntil(nullptr, [&] { return g_notes.size() >= 2; }));
    EXPECT_EQ(g_notes, (std::vector<std::pair<int, int>>{{1124, 1144}, {1124, 1145}}));
    RulerStopList back;
    RulerGetVertStops(e_, &back);
    EXPECT_EQ(back.pairs[0][0], 254000 * 3 / 4);
    EXPECT_EQ(back.pairs[0][1], 254000 / 2);
    EXPECT_EQ(e_->trackState, 0);
    // The ruler has to repaint before the picture is taken; without this the old mark could still
    // be on the screen.
    Pump(nullptr);
    EXPECT_NE(Grab(e_->vertical), before);  // the edge mark moved
}

}  // namespace
