// Custom markers control: the stop operations on a dialog record (move with merging,
// add with the blend's colour, delete, the 101-stop cap) and the control itself driven
// by mouse and key messages in a parent window carrying the record, one picture kept.
#include "fills/ui/ffmarkers.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "graphics/gdi/gdi.h"
#include "base/base.h"
#include "testsupport/msgboxes.h"
#include "testsupport/surface.h"
#include "ui/look/look.h"

namespace {

ClrColor Rgb(uint8_t r, uint8_t g, uint8_t b) {
    ClrColor c = {};
    c.model = CLR_RGB;
    c.paletteType = 5;
    c.comp[0] = r;
    c.comp[1] = g;
    c.comp[2] = b;
    return c;
}

/* A fountain of RGB stops at the given positions, stop i coloured (i, 2i, 3i). */
void MakeStops(FountainDialogRecord &r, FountainFill &part, std::vector<int> positions) {
    std::memset(&part, 0, sizeof part);
    part.kind = FOUNTAIN_LINEAR;
    part.blend = 3;
    part.stopCount = static_cast<uint16_t>(positions.size());
    for (size_t i = 0; i < positions.size(); ++i) {
        part.stops[i].color = Rgb(uint8_t(i), uint8_t(2 * i), uint8_t(3 * i));
        part.stops[i].position = static_cast<uint16_t>(positions[i]);
    }
    r.part = &part;
    r.markerCount = part.stopCount;
    r.defaultSteps = 50;
    MarkersSelectOnly(&r, 0);
}

std::vector<int> Positions(const FountainFill &part) {
    std::vector<int> out;
    for (int i = 0; i < part.stopCount; ++i) out.push_back(part.stops[i].position);
    return out;
}

// Blend colours go through colour conversions, which may ask about colour management:
// answered, never waited on.
class FountainMarkers : public ::testing::Test {
protected:
    testsupport::MessageBoxRecorder boxes;
};

TEST_F(FountainMarkers, MovingMergesWithTheStopAlreadyThereAndSorts) {
    struct Case {
        std::vector<int> positions;
        int moved, to;
        std::vector<int> after;
        int keptColourOf;  // the stop whose colour the merged stop carries
    };
    const Case cases[] = {
        {{0, 30, 60, 100}, 1, 60, {0, 60, 100}, 1},  // onto a later stop: that one goes
        {{0, 30, 60, 100}, 2, 30, {0, 30, 100}, 2},  // onto an earlier one: it stays, recoloured
        {{0, 30, 60, 100}, 1, 80, {0, 60, 80, 100}, 1},
        {{0, 30, 60, 100}, 2, 0, {0, 30, 100}, 2},   // onto an end: the end takes the colour
    };
    for (const Case &c : cases) {
        FountainDialogRecord r = {};
        FountainFill part;
        MakeStops(r, part, c.positions);
        const ClrColor colour = part.stops[c.moved].color;
        MarkersSelectOnly(&r, c.moved);
        ASSERT_EQ(MarkersMoveStop(&r, c.to), 1);
        EXPECT_EQ(Positions(part), c.after) << c.moved << " to " << c.to;
        EXPECT_EQ(r.markerCount, part.stopCount);
        const int at = MarkersFirstSelected(&r);
        EXPECT_EQ(part.stops[at].position, c.to);
        EXPECT_EQ(r.selectedCount, 1);
        EXPECT_EQ(std::memcmp(&part.stops[at].color, &colour, sizeof colour), 0) << c.keptColourOf;
    }

    // End stops stay at their ends.
    FountainDialogRecord r = {};
    FountainFill part;
    MakeStops(r, part, {0, 50, 100});
    MarkersSelectOnly(&r, 2);
    EXPECT_EQ(MarkersMoveStop(&r, 40), 0);
    EXPECT_EQ(Positions(part), (std::vector<int>{0, 50, 100}));
}

TEST_F(FountainMarkers, AddingTakesTheBlendColourAndStopsAt101) {
    FountainDialogRecord r = {};
    FountainFill part;
    MakeStops(r, part, {0, 100});
    part.stops[0].color = Rgb(0, 0, 0);
    part.stops[1].color = Rgb(200, 100, 0);
    part.blend = 0;
    ASSERT_EQ(MarkersAddStop(&r, 50), 1);
    EXPECT_EQ(Positions(part), (std::vector<int>{0, 50, 100}));
    EXPECT_EQ(MarkersFirstSelected(&r), 1);
    EXPECT_EQ(r.selectedCount, 1);
    // Colour 24 of 50 steps from black to (200, 100, 0): 24/49 of the way.
    EXPECT_NEAR(part.stops[1].color.comp[0], 200 * 24 / 49, 3);
    EXPECT_NEAR(part.stops[1].color.comp[1], 100 * 24 / 49, 3);

    // A fountain with its own 4 steps: the colour of its own step at 60, not of the
    // default's.
    MakeStops(r, part, {0, 100});
    part.stops[0].color = Rgb(0, 0, 0);
    part.stops[1].color = Rgb(255, 255, 255);
    part.blend = 0;
    part.steps = 4;
    ASSERT_EQ(MarkersAddStop(&r, 60), 1);
    EXPECT_NEAR(part.stops[1].color.comp[0], 85, 2);  // step 1 of 4: a third of the way

    std::vector<int> all;
    for (int p = 0; p <= 100; ++p) all.push_back(p);
    MakeStops(r, part, all);
    MarkersSelectOnly(&r, 0);
    EXPECT_EQ(MarkersAddStop(&r, 50), 0);
    EXPECT_EQ(part.stopCount, 101);
    EXPECT_EQ(r.markerCount, 101);
}

TEST_F(FountainMarkers, DeletingSelectedNeverTakesAnEndStop) {
    FountainDialogRecord r = {};
    FountainFill part;
    MakeStops(r, part, {0, 10, 20, 30, 70, 100});
    for (int i : {0, 1, 2, 3, 5}) r.selected[i] = 1;
    r.selectedCount = 5;
    EXPECT_EQ(MarkersDeleteSelected(&r), 3);
    EXPECT_EQ(Positions(part), (std::vector<int>{0, 70, 100}));
    EXPECT_EQ(r.selectedCount, 2);
    EXPECT_EQ(MarkersDeleteStop(&r, 0), 0);
    EXPECT_EQ(MarkersDeleteStop(&r, 2), 0);
}

TEST_F(FountainMarkers, GeometryAndHitTest) {
    FountainDialogRecord r = {};
    FountainFill part;
    MakeStops(r, part, {0, 40, 42, 100});
    MarkersMeasure(&r, 416, 8);  // track 16..400, 3.84 pixels a per cent
    EXPECT_EQ(MarkersXFromPosition(&r, 0), 16);
    EXPECT_EQ(MarkersXFromPosition(&r, 100), 400);
    EXPECT_EQ(MarkersPositionFromX(&r, -50), 1);
    EXPECT_EQ(MarkersPositionFromX(&r, 16), 1);
    EXPECT_EQ(MarkersPositionFromX(&r, 400), 99);
    EXPECT_EQ(MarkersPositionFromX(&r, 1000), 99);
    EXPECT_EQ(MarkersPositionFromX(&r, 208), 50);
    const int x40 = MarkersXFromPosition(&r, 40), x42 = MarkersXFromPosition(&r, 42);
    EXPECT_EQ(MarkersHitTest(&r, x40 - 1), 1);
    EXPECT_EQ(MarkersHitTest(&r, x42 + 2), 2);
    EXPECT_EQ(MarkersHitTest(&r, (x40 + x42 + 1) / 2), 2);  // a tie goes to the later stop
    EXPECT_EQ(MarkersHitTest(&r, x40 - 9), -1);
    EXPECT_EQ(MarkersHitTest(&r, 16), -1);  // end stops are not hit-tested
}

/* A parent window with the dialog record as its data block, a position box 72 and the
 * markers control 416 by 8 pixels. */
class MarkersWindow : public ::testing::Test {
protected:
    void SetUp() override {
        MemInit();
        ASSERT_EQ(MarkersRegisterClass(), 1);
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.cbWndExtra = 16;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.lpszClassName = "MarkersTestParent";
        RegisterClassA(&wc);
        parent_ = CreateWindowA("MarkersTestParent", "", WS_POPUP | WS_VISIBLE, 0, 0, 460, 80, nullptr, nullptr,
                                wc.hInstance, nullptr);
        ASSERT_NE(parent_, nullptr);
        box_ = CreateWindowA("EDIT", "", WS_CHILD | WS_VISIBLE, 10, 40, 60, 20, parent_,
                             reinterpret_cast<HMENU>(static_cast<INT_PTR>(FFD_POSITION)), nullptr, nullptr);
        record_ = static_cast<FountainDialogRecord *>(WinAllocData(parent_, sizeof(FountainDialogRecord)));
        ASSERT_NE(record_, nullptr);
        MakeStops(*record_, part_, {0, 25, 50, 75, 100});
        MarkersMeasure(record_, 416, 8);
        control_ = CreateWindowA(MARKERS_CLASS_NAME, "", WS_CHILD | WS_VISIBLE | WS_TABSTOP, 20, 10, 416, 8,
                                 parent_, nullptr, GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(control_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(parent_);
        MarkersUnregisterClass();
    }
    // The first x whose position is `position` (positions from x truncate).
    void Mouse(UINT msg, int position, WPARAM keys = 0) {
        const int length = record_->track.right - record_->track.left;
        const int x = record_->track.left + (position * length + 99) / 100;
        SendMessageA(control_, msg, keys, MAKELPARAM(x, 4));
    }
    void MouseAt(UINT msg, int x, WPARAM keys = 0) { SendMessageA(control_, msg, keys, MAKELPARAM(x, 4)); }
    int BoxValue() { return static_cast<int>(GetDlgItemInt(parent_, FFD_POSITION, nullptr, FALSE)); }

    testsupport::MessageBoxRecorder boxes_;
    HWND parent_ = nullptr, box_ = nullptr, control_ = nullptr;
    FountainDialogRecord *record_ = nullptr;
    FountainFill part_;
};

TEST_F(MarkersWindow, DragMergesAndClampsAndEndsNeverMove) {
    // Dragging 25 onto 50 leaves one stop there with the dragged stop's colour.
    const ClrColor dragged = part_.stops[1].color;
    Mouse(WM_LBUTTONDOWN, 25);
    EXPECT_EQ(record_->markerDragging, 1);
    EXPECT_EQ(BoxValue(), 25);
    Mouse(WM_MOUSEMOVE, 40);
    EXPECT_EQ(BoxValue(), 40);
    Mouse(WM_LBUTTONUP, 50);
    EXPECT_EQ(Positions(part_), (std::vector<int>{0, 50, 75, 100}));
    EXPECT_EQ(std::memcmp(&part_.stops[1].color, &dragged, sizeof dragged), 0);
    EXPECT_EQ(record_->markerDragging, 0);

    // Past the right end an inner stop stops at 99, past the left at 1.
    Mouse(WM_LBUTTONDOWN, 75);
    MouseAt(WM_MOUSEMOVE, 5000);
    MouseAt(WM_LBUTTONUP, 5000);
    EXPECT_EQ(Positions(part_), (std::vector<int>{0, 50, 99, 100}));
    Mouse(WM_LBUTTONDOWN, 50);
    MouseAt(WM_LBUTTONUP, -5000);
    MouseAt(WM_MOUSEMOVE, -5000);
    EXPECT_EQ(Positions(part_), (std::vector<int>{0, 50, 99, 100}));  // released: no drag

    // The left end square selects stop 0 without starting a drag.
    MouseAt(WM_LBUTTONDOWN, 3);
    EXPECT_EQ(record_->selected[0], 1);
    EXPECT_EQ(record_->markerDragging, 0);
    Mouse(WM_MOUSEMOVE, 60);
    MouseAt(WM_LBUTTONUP, MarkersXFromPosition(record_, 60));
    EXPECT_EQ(Positions(part_), (std::vector<int>{0, 50, 99, 100}));
}

TEST_F(MarkersWindow, DoubleClickAddsAndRemovesShiftSelectAndDelete) {
    Mouse(WM_LBUTTONDBLCLK, 60);
    EXPECT_EQ(Positions(part_), (std::vector<int>{0, 25, 50, 60, 75, 100}));
    EXPECT_EQ(record_->selected[3], 1);
    EXPECT_EQ(BoxValue(), 60);
    Mouse(WM_LBUTTONDBLCLK, 25);
    EXPECT_EQ(Positions(part_), (std::vector<int>{0, 50, 60, 75, 100}));

    Mouse(WM_LBUTTONDOWN, 50);
    Mouse(WM_LBUTTONUP, 50);
    Mouse(WM_LBUTTONDOWN, 60, MK_SHIFT);
    Mouse(WM_LBUTTONUP, 60);
    Mouse(WM_LBUTTONDOWN, 75, MK_SHIFT);
    Mouse(WM_LBUTTONUP, 75);
    MouseAt(WM_LBUTTONDOWN, 412, MK_SHIFT);  // the right end square joins the selection
    EXPECT_EQ(record_->selectedCount, 4);
    EXPECT_FALSE(IsWindowEnabled(box_));

    testsupport::DibSurface picture(416, 8);
    InvalidateRect(control_, nullptr, TRUE);
    UpdateWindow(control_);
    if (testsupport::CaptureWindow(control_, picture)) {
        picture.saveBmp("markers.bmp");
        // Selected triangles are black under their apex rows' centres, the left end
        // square (not selected) white inside.
        EXPECT_EQ(picture.pixel(MarkersXFromPosition(record_, 60), 2), RGB(0, 0, 0));
        EXPECT_EQ(picture.pixel(4, 4), RGB(255, 255, 255));
        EXPECT_EQ(picture.pixel(412, 4), RGB(0, 0, 0));
    }

    SendMessageA(control_, WM_KEYDOWN, VK_DELETE, 0);
    EXPECT_EQ(Positions(part_), (std::vector<int>{0, 100}));
    EXPECT_EQ(record_->markerCount, 2);
}

}  // namespace
