// The shape creation tool driven by scripted drags on the memory-bitmap view: the
// threshold, each kind, Shift from the centre, Ctrl squares, reversed drags, the star's
// fixed point count and the stretched outline that leaves no trace.
#include <gtest/gtest.h>

#include "objects/ui/tools/tests/tool_host.h"
#include "objects/objects.h"
#include "objects/ui/tools/wshapetool.h"

using tool_host::View;

namespace {

using tool_host::Changed;

// Drags out shapes with WShapeCreateTool and checks the outline drawn on the way, the stored
// shape's type and its world bounds. The fixture registers no tool: each test picks a kind through
// Use or a dispatcher of its own. The selection is cleared before the reference picture is taken,
// because the tool also marks the anchors of selected objects, which would hide whether the
// outline went away. Kind 5 differs from the others in reporting its rectangle to the attribute
// site instead of adding a shape.
struct Creation : ::testing::Test {
    View view;
    WToolDispatcher tools;
    std::vector<uint32_t> blank;
    int changedMidDrag = 0;
    void SetUp() override {
        view.selection.shape.selected = false;
        blank = view.Pixels();
    }
    void Use(int kind) { tools.RegisterTool(&view, static_cast<UINT>(33040 + kind), new WShapeCreateTool(kind)); }
    void Drag(UINT flags, POINT from, POINT to) {
        tools.OnButtonDown(&view, flags, from);
        tools.OnMouseMove(&view, flags, to);
        changedMidDrag = Changed(view.Pixels(), blank);
        tools.OnButtonUp(&view, flags, to);
    }
    // Gives an empty rectangle when nothing was made, so a comparison fails instead of reading
    // past an empty list.
    RECT Last() {
        RECT r = {0, 0, 0, 0};
        if (!view.attributes.shapes.empty()) view.attributes.shapes.back()->GetBounds(&r);
        return r;
    }
};

// A macro, so that a failure names the calling line, and a vector, so that all four numbers are
// printed. It evaluates its first argument four times, which suits Last() because that changes
// nothing. With y up, the expected top is larger than the bottom.
#define EXPECT_RECT(r, l, t, rr, b)                                                                        \
    EXPECT_EQ(std::vector<long>({(r).left, (r).top, (r).right, (r).bottom}), std::vector<long>({l, t, rr, b}))

TEST_F(Creation, ThresholdAndEachKind) {
    // Each kind gets a fresh dispatcher, so no tool of an earlier round takes part. The list of
    // shapes is shared and grows by one a round.
    for (int kind : {1, 2, 3, 4}) {
        WToolDispatcher local;
        local.RegisterTool(&view, 1, new WShapeCreateTool(kind));
        const size_t before = view.attributes.shapes.size();
        local.OnButtonDown(&view, 0, POINT{50, 50});
        local.OnMouseMove(&view, 0, POINT{54, 54});
        local.OnButtonUp(&view, 0, POINT{54, 54});
        EXPECT_EQ(view.attributes.shapes.size(), before) << "4 pixels make nothing, kind " << kind;
        local.OnButtonDown(&view, 0, POINT{50, 50});
        // Moves along one axis only: 5 pixels across and none down are enough, while 4 pixels on
        // both axes were not.
        local.OnMouseMove(&view, 0, POINT{55, 50});
        EXPECT_GT(Changed(view.Pixels(), blank), 0) << "the outline shows, kind " << kind;
        local.OnButtonUp(&view, 0, POINT{55, 50});
        ASSERT_EQ(view.attributes.shapes.size(), before + 1) << "5 pixels make a shape, kind " << kind;
        EXPECT_EQ(Changed(view.Pixels(), blank), 0) << "the outline is gone, kind " << kind;
    }
    // Each round added exactly one shape, so kind k sits at index k - 1.
    auto &s = view.attributes.shapes;
    EXPECT_NE(dynamic_cast<WGeoRect *>(s[0]), nullptr);
    EXPECT_EQ(dynamic_cast<WGeoRect *>(s[0])->GetRadius(), 0);
    EXPECT_NE(dynamic_cast<WGeoEllipse *>(s[1]), nullptr);
    EXPECT_NE(dynamic_cast<WGeoStar *>(s[2]), nullptr);
    // Kind 4 is stored as a rectangle too, like kind 1; the radius is checked for kind 1 alone.
    ASSERT_NE(dynamic_cast<WGeoRect *>(s[3]), nullptr);
}

TEST_F(Creation, ModifiersAndReversedDrags) {
    Use(1);
    // All cases but the fourth span 30 by 10 pixels between the same two points. Ctrl takes the
    // shorter side, 10, towards the pointer, giving 5000 to 6000. Shift makes the start the centre
    // and the offset half the size: 5000 - 3000 = 2000 to 8000. With both keys the square reaches
    // 1000 units each way from the centre, 4000 to 6000.
    struct Case {
        UINT flags;
        POINT from, to;
        long l, t, r, b;  // world, y up
    } cases[] = {
        {0, {50, 50}, {80, 60}, 5000, 15000, 8000, 14000},
        {0, {80, 60}, {50, 50}, 5000, 15000, 8000, 14000},              // right to left, bottom to top
        {MK_CONTROL, {50, 50}, {80, 60}, 5000, 15000, 6000, 14000},     // square on the pointer's side
        {MK_CONTROL, {50, 50}, {20, 40}, 4000, 16000, 5000, 15000},
        {MK_SHIFT, {50, 50}, {80, 60}, 2000, 16000, 8000, 14000},       // from the centre
        {MK_SHIFT | MK_CONTROL, {50, 50}, {80, 60}, 4000, 16000, 6000, 14000},
    };
    for (const Case &c : cases) {
        const size_t before = view.attributes.shapes.size();
        Drag(c.flags, c.from, c.to);
        ASSERT_EQ(view.attributes.shapes.size(), before + 1);
        EXPECT_GT(changedMidDrag, 0);
        EXPECT_RECT(Last(), c.l, c.t, c.r, c.b);
        EXPECT_EQ(Changed(view.Pixels(), blank), 0);
    }
}

TEST_F(Creation, StarKeepsFivePointsAndReportKind) {
    // A default other than five, so that a star taking its count from there would show up.
    WGeoStar::SetDefaultPointCount(7);
    Use(3);
    Drag(0, POINT{50, 50}, POINT{120, 120});
    // Put back before the first assertion, because a failing one leaves the test and the static
    // default would stay at 7 for later tests.
    WGeoStar::SetDefaultPointCount(5);
    ASSERT_EQ(view.attributes.shapes.size(), 1u);
    EXPECT_EQ(dynamic_cast<WGeoStar *>(view.attributes.shapes[0])->GetPointCount(), 5);

    WToolDispatcher report;
    report.RegisterTool(&view, 1, new WShapeCreateTool(5));
    report.OnButtonDown(&view, 0, POINT{10, 10});
    report.OnButtonUp(&view, 0, POINT{10, 10});
    // A press and release on one spot counts as cancelled, and a real drag as done, so the site
    // hears of both outcomes.
    EXPECT_EQ(view.attributes.cancelled.size(), 1u);
    report.OnButtonDown(&view, 0, POINT{10, 10});
    report.OnMouseMove(&view, 0, POINT{30, 20});
    report.OnButtonUp(&view, 0, POINT{30, 20});
    ASSERT_EQ(view.attributes.done.size(), 1u);
    // Device (10, 10) to (30, 20) turns into left 1000, top 19000, right 3000, bottom 18000.
    EXPECT_RECT(view.attributes.done[0], 1000, 19000, 3000, 18000);
    EXPECT_EQ(view.attributes.shapes.size(), 1u) << "kind 5 makes no shape";
}

TEST_F(Creation, AnchorMarksOfTheSelection) {
    // Selected before the tool is registered, since entering the tool is what draws the marks.
    view.selection.shape.selected = true;
    Use(2);
    EXPECT_GT(Changed(view.Pixels(), blank), 0) << "anchor marks after Enter";
    tools.Activate(&view, 0);
    EXPECT_EQ(Changed(view.Pixels(), blank), 0);
}

}  // namespace
