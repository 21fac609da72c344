// The selection tool and its trackers driven by scripted pointer and key events on a
// memory-bitmap view: what each gesture does to the document, that it is one undo step
// with its label, and that the inverting feedback leaves no trace.
#include <gtest/gtest.h>

#include <cmath>

#include "objects/ui/tools/tests/tool_host.h"
#include "objects/ui/tools/wselecttool.h"
#include "objects/ui/tools/wtracker.h"

using tool_host::View;

namespace {

using tool_host::Changed;

struct Gestures : ::testing::Test {
    View view;
    WToolDispatcher tools;
    WSelectTool *select = nullptr;
    std::vector<uint32_t> blank;
    void SetUp() override {
        blank = view.Pixels();
        select = new WSelectTool;
        tools.RegisterTool(&view, 33043, select);
    }
    void Drag(UINT flags, POINT from, POINT to) {
        tools.OnButtonDown(&view, flags, from);
        tools.OnMouseMove(&view, flags, POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
        tools.OnMouseMove(&view, flags, to);
        tools.OnButtonUp(&view, flags, to);
    }
    RECT Bounds() { return view.selection.Bounds(); }
    // The document's undo, with the repaint around it that the view does.
    bool Undo() {
        tools.Activate(&view, 0);
        const bool undone = view.selection.Undo();
        tools.Activate(&view, 1);
        return undone;
    }
};

#define EXPECT_RECT(r, l, t, rr, b)                                                                        \
    EXPECT_EQ(std::vector<long>({(r).left, (r).top, (r).right, (r).bottom}), std::vector<long>({l, t, rr, b}))

TEST_F(Gestures, HandlesAndEmptySelection) {
    EXPECT_RECT(select->GetScreenBounds(), 50, 100, 100, 150);
    EXPECT_EQ(select->HandleAtPoint(POINT{105, 155}, 5), 5);
    EXPECT_EQ(select->HandleAtPoint(POINT{75, 95}, 5), 2);
    EXPECT_EQ(select->HandleAtPoint(POINT{75 + 9, 95}, 5), 0) << "right edge exclusive";
    EXPECT_EQ(select->HandleAtPoint(POINT{75 - 9, 95}, 5), 2) << "left edge inclusive";
    EXPECT_EQ(select->HandleAtPoint(POINT{75, 125}, 5), 0) << "no centre handle in scale mode";
    EXPECT_GT(Changed(view.Pixels(), blank), 0) << "handles shown after Enter";
    tools.Activate(&view, 0);
    EXPECT_EQ(Changed(view.Pixels(), blank), 0) << "hiding the handles leaves no trace";
    view.selection.shape.selected = false;
    tools.Activate(&view, 1);
    EXPECT_EQ(Changed(view.Pixels(), blank), 0) << "an empty selection shows nothing";
    EXPECT_EQ(select->HandleAtPoint(POINT{105, 155}, 5), 0);
}

TEST_F(Gestures, ClickTogglesAndMoveIsOneStep) {
    Drag(0, POINT{60, 110}, POINT{64, 114});
    EXPECT_EQ(select->GetHandleMode(), 1) << "a 4-pixel click on the selection toggles to rotate handles";
    EXPECT_TRUE(view.selection.history.empty());
    Drag(0, POINT{60, 110}, POINT{80, 120});
    EXPECT_EQ(select->GetHandleMode(), 0) << "a completed move ends in scale mode";
    ASSERT_EQ(view.selection.history.size(), 1u);
    EXPECT_EQ(view.selection.history[0].first, 62528);
    EXPECT_RECT(Bounds(), 7000, 9000, 12000, 4000);
    // Ctrl keeps the move on the axis of the larger offset.
    Drag(MK_CONTROL, POINT{80, 120}, POINT{86, 150});
    EXPECT_RECT(Bounds(), 7000, 6000, 12000, 1000);
    ASSERT_TRUE(Undo());
    ASSERT_TRUE(Undo());
    EXPECT_RECT(Bounds(), 5000, 10000, 10000, 5000);
    tools.Activate(&view, 0);
    EXPECT_EQ(Changed(view.Pixels(), blank), 0);
}

TEST_F(Gestures, ScaleByHandles) {
    struct Case {
        UINT flags;
        POINT from, to;
        long l, t, r, b;
    } cases[] = {
        {0, {105, 155}, {130, 180}, 5000, 10000, 13000, 2000},           // corner, aspect kept
        {MK_SHIFT, {105, 155}, {130, 180}, 2000, 13000, 13000, 2000},    // about the centre
        {0, {105, 155}, {150, 160}, 5000, 10000, 10000 + 1000, 4000},    // the smaller factor wins
        {0, {75, 95}, {75, 175}, 5000, 5000, 10000, 2500},               // mirror past the bottom
        {0, {105, 125}, {150, 125}, 5000, 10000, 15000, 5000},           // horizontal only
    };
    for (const Case &c : cases) {
        view.selection.history.clear();
        Drag(c.flags, c.from, c.to);
        ASSERT_EQ(view.selection.history.size(), 1u) << c.to.x;
        EXPECT_EQ(view.selection.history[0].first, 62529);
        EXPECT_RECT(Bounds(), c.l, c.t, c.r, c.b);
        ASSERT_TRUE(Undo());
        EXPECT_RECT(Bounds(), 5000, 10000, 10000, 5000);
    }
    // Never passing the threshold changes nothing.
    Drag(0, POINT{105, 155}, POINT{109, 159});
    EXPECT_TRUE(view.selection.history.empty());
    tools.Activate(&view, 0);
    EXPECT_EQ(Changed(view.Pixels(), blank), 0);
}

TEST(ScaleTracker, FactorsStayFiniteWithoutExtent) {
    View view;
    struct Case {
        RECT target;
        int handle;
        POINT to;
        float fx, fy;
    } cases[] = {
        {{5000, 5000, 10000, 5000}, 5, {150, 100}, 1.0f, 1.0f},    // no height: corner clamps to 1
        {{5000, 5000, 10000, 5000}, 4, {150, 100}, 2.0f, 1.0f},    // no height, horizontal handle
        {{5000, 10000, 5000, 5000}, 6, {50, 200}, 1.0f, 2.0f},     // no width, vertical handle
        {{5000, 5000, 5000, 5000}, 5, {150, 150}, 1.0f, 1.0f},     // a point
        {{5000, 10000, 10000, 5000}, 5, {50, 100}, 0.0f, 0.0f},    // both factors zero
    };
    for (const Case &c : cases) {
        RECT target = c.target;
        WTransform2D t;
        WScaleTracker tracker(&t, &target, c.handle);
        tracker.TrackRect(&view, RECT{0, 0, 0, 0}, 0, c.to);
        EXPECT_FLOAT_EQ(tracker.GetHorizontalFactor(), c.fx) << c.handle;
        EXPECT_FLOAT_EQ(tracker.GetVerticalFactor(), c.fy) << c.handle;
        for (double v : {t.a, t.b, t.tx, t.c, t.d, t.ty}) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST_F(Gestures, RotateWithCtrlAndCentreDrag) {
    Drag(0, POINT{60, 110}, POINT{60, 110});
    ASSERT_EQ(select->GetHandleMode(), 1);
    EXPECT_EQ(select->HandleAtPoint(POINT{75, 125}, 5), 9);
    // Handle 3 (105, 95) about the centre (75, 125): from -45 to about -25 degrees on
    // screen; Ctrl takes 20 degrees to 15, a clockwise turn on screen.
    Drag(MK_CONTROL, POINT{105, 95}, POINT{113, 107});
    ASSERT_EQ(view.selection.history.size(), 1u);
    EXPECT_EQ(view.selection.history[0].first, 62529);
    const double a = -15.0 * std::acos(-1.0) / 180.0;
    const POINT original[4] = {{5000, 10000}, {10000, 10000}, {10000, 5000}, {5000, 5000}};
    for (int i = 0; i < 4; ++i) {
        const double x = original[i].x - 7500.0, y = original[i].y - 7500.0;
        EXPECT_NEAR(view.selection.shape.corners[i].x, 7500 + x * std::cos(a) - y * std::sin(a), 1.0) << i;
        EXPECT_NEAR(view.selection.shape.corners[i].y, 7500 + x * std::sin(a) + y * std::cos(a), 1.0) << i;
    }
    EXPECT_EQ(view.prompts.back().find("-"), std::string::npos) << view.prompts.back();
    ASSERT_TRUE(Undo());
    // The centre mark dragged by 10 pixels each way.
    EXPECT_EQ(select->GetHandleMode(), 1);
    Drag(0, POINT{75, 125}, POINT{85, 135});
    ASSERT_EQ(view.selection.history.size(), 1u);
    EXPECT_EQ(view.selection.history[0].first, 62530);
    EXPECT_EQ(view.selection.shape.reference.x, 8500);
    EXPECT_EQ(view.selection.shape.reference.y, 6500);
    tools.Activate(&view, 0);
    EXPECT_EQ(Changed(view.Pixels(), blank), 0);
}

TEST_F(Gestures, NudgeRubberBandAndSwitchInMidDrag) {
    EXPECT_EQ(tools.OnKeyDown(&view, VK_LEFT, 3, 0), 1);
    ASSERT_EQ(view.selection.history.size(), 1u) << "one step per key message, repeat unused";
    EXPECT_EQ(view.selection.history[0].first, 62528);
    EXPECT_RECT(Bounds(), 4800, 10000, 9800, 5000);
    EXPECT_EQ(tools.OnKeyDown(&view, 'A', 1, 0), 0);
    Undo();

    // A click on empty space empties the selection; a band around the object picks it.
    Drag(0, POINT{10, 10}, POINT{12, 12});
    EXPECT_FALSE(view.selection.shape.selected);
    Drag(0, POINT{10, 10}, POINT{180, 190});
    EXPECT_TRUE(view.selection.shape.selected);
    tools.Activate(&view, 0);
    EXPECT_EQ(Changed(view.Pixels(), blank), 0);

    // A tool switch in mid-drag removes the tracker's feedback.
    auto *other = new WToolHandler;
    tools.RegisterTool(&view, 33047, other);
    tools.Activate(&view, 1);
    tools.OnButtonDown(&view, 0, POINT{105, 155});
    tools.OnMouseMove(&view, 0, POINT{140, 170});
    EXPECT_EQ(tools.GetStackDepth(), 2);
    EXPECT_GT(Changed(view.Pixels(), blank), 0) << "the outline is on the screen";
    tools.SelectToolByCommand(&view, 33047);
    EXPECT_EQ(tools.GetActiveTool(), other);
    EXPECT_EQ(Changed(view.Pixels(), blank), 0);
    EXPECT_TRUE(view.selection.history.empty());
}

}  // namespace
