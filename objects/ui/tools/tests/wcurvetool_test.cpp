// The curve tool driven by scripted strokes on the memory-bitmap view: closing within
// 15 pixels, erasing back with Shift, long strokes that need the fit's full room, and
// the stroke's feedback leaving no trace.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "objects/ui/tools/tests/tool_host.h"
#include "objects/ui/tools/wcurvetool.h"
#include "objects/objects.h"

using tool_host::Changed;
using tool_host::View;

namespace {

// Feeds scripted points and key flags through a WToolDispatcher to a WCurveTool, then reads the
// resulting path back. Both fixtures take the reference picture in blank before the tool is
// registered, because registering it can already draw marks, and the tests later compare the
// view's pixels with that picture. Device points are pixels with y down, while results are world
// units at 100 to the pixel with y up, so device (20, 150) becomes (2000, 5000). A stroke near an
// open end of the selected curve arrives as a step on the selection site; other strokes arrive as
// new shapes in the view's attributes.
struct Strokes : ::testing::Test {
    View view;
    WToolDispatcher tools;
    std::vector<uint32_t> blank;
    int changedMidStroke = 0;
    void SetUp() override {
        view.selection.shape.selected = false;
        blank = view.Pixels();
        tools.RegisterTool(&view, 33045, new WCurveTool);
    }
    // Needs at least one point. The first point's flags are not used, since the button goes down
    // and up with flags 0, and the last point is sent twice, as a move and as the release.
    void Stroke(const std::vector<std::pair<POINT, UINT>> &moves) {
        tools.OnButtonDown(&view, 0, moves.front().first);
        for (size_t i = 1; i < moves.size(); ++i) tools.OnMouseMove(&view, moves[i].second, moves[i].first);
        // Counted before the release, because after it the feedback is expected to be gone and the
        // count would say nothing about the drawing.
        changedMidStroke = Changed(view.Pixels(), blank);
        tools.OnButtonUp(&view, 0, moves.back().first);
    }
    // Gives steps + 1 points on a circle about (100, 100), starting at angle 0. The gap between
    // first and last point is 2 * radius * sin((360 - degrees) / 2): 340 degrees at radius 40
    // leaves 13.9 pixels, 300 degrees leaves 40.
    static std::vector<std::pair<POINT, UINT>> Arc(double degrees, int steps, double radius = 40) {
        std::vector<std::pair<POINT, UINT>> out;
        for (int i = 0; i <= steps; ++i) {
            const double a = degrees * i / steps * std::acos(-1.0) / 180.0;
            out.push_back({POINT{static_cast<LONG>(std::lround(100 + radius * std::cos(a))),
                                 static_cast<LONG>(std::lround(100 + radius * std::sin(a)))},
                           0});
        }
        return out;
    }
    // Returns null both when no shape was made and when the newest shape is not a curve. The path
    // still belongs to that curve, so callers must not delete it.
    WGeoPath *LastPath() {
        if (view.attributes.shapes.empty()) return nullptr;
        auto *curve = dynamic_cast<WGeoCurve *>(view.attributes.shapes.back());
        return curve != nullptr ? curve->GetPath() : nullptr;
    }
    // The closing mark is bit 0x08 in the type byte of the last node, so this looks at one
    // figure's end and needs a path with at least one node.
    static bool Closed(const WGeoPath *p) { return (p->GetNodes()[p->GetCount() - 1] & 0x08) != 0; }
};

TEST_F(Strokes, EndsWithinFifteenPixelsClose) {
    Stroke(Arc(340, 60));  // ends about 14 pixels from the start
    WGeoPath *closed = LastPath();
    ASSERT_NE(closed, nullptr);
    EXPECT_GT(changedMidStroke, 0) << "the stroke is drawn while it is made";
    EXPECT_EQ(Changed(view.Pixels(), blank), 0) << "and leaves no trace";
    EXPECT_TRUE(WGeoPath::IsWalkable(closed->GetNodes(), closed->GetCount()));
    EXPECT_TRUE(Closed(closed));
    // World units, y up: the on-curve nodes lie on the circle of radius 40 pixels
    // about (100, 100).
    int onCurve = 0;
    for (int i = 0; i < closed->GetCount(); ++i) {
        // Type bytes whose top two bits are both set belong to control points, which may lie off
        // the circle and would fail the distance check.
        if ((closed->GetNodes()[i] >> 6) == 3) continue;
        const POINT q = closed->GetPoints()[i];
        // The tolerance of 150 units is a pixel and a half, which leaves room for the rounding of
        // the input points to whole pixels and for the fit.
        EXPECT_NEAR(std::hypot(q.x - 10000.0, q.y - 10000.0), 4000.0, 150.0) << i;
        ++onCurve;
    }
    EXPECT_GE(onCurve, 3);

    Stroke(Arc(300, 60));  // ends about 40 pixels away
    WGeoPath *open = LastPath();
    ASSERT_NE(open, nullptr);
    // Without this count, LastPath could hand back the first, closed curve again if the second
    // stroke had made nothing.
    ASSERT_EQ(view.attributes.shapes.size(), 2u);
    EXPECT_FALSE(Closed(open));
    EXPECT_TRUE(WGeoPath::IsWalkable(open->GetNodes(), open->GetCount()));
}

TEST_F(Strokes, ShiftErasesBackAndClicksMakeNothing) {
    std::vector<std::pair<POINT, UINT>> moves;
    // Runs right in steps of 5 from x = 20 to 120, so x = 70 is one of the recorded points and the
    // Shift move below lands exactly on it.
    for (int x = 20; x <= 120; x += 5) moves.push_back({POINT{x, 100}, 0});
    moves.push_back({POINT{70, 100}, MK_SHIFT});  // back to an earlier point
    for (int y = 95; y >= 40; y -= 5) moves.push_back({POINT{70, y}, 0});
    Stroke(moves);
    WGeoPath *p = LastPath();
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Changed(view.Pixels(), blank), 0);
    // The run reached x = 120, or 12000 in world units. A right edge of at most 7100 shows that
    // everything beyond the point returned to was dropped.
    EXPECT_LE(p->GetBounds().right, 7000 + 100) << "the erased part is gone";
    // In world units top is the larger y: the stroke climbs to device y = 40, which is 16000.
    EXPECT_NEAR(p->GetBounds().top, 16000, 100);

    // Moves only 3 pixels each way, so the shape count must stay at the one curve made above.
    tools.OnButtonDown(&view, 0, POINT{10, 10});
    tools.OnMouseMove(&view, 0, POINT{13, 13});
    tools.OnButtonUp(&view, 0, POINT{13, 13});
    EXPECT_EQ(view.attributes.shapes.size(), 1u) << "a click draws no stroke";
}

TEST_F(Strokes, ClickClickDrawsAStraightLine) {
    // A click, then the pointer moved with Ctrl (20 degrees goes to 15), then a click.
    tools.OnButtonDown(&view, 0, POINT{20, 150});
    tools.OnButtonUp(&view, 0, POINT{20, 150});
    EXPECT_EQ(tools.GetStackDepth(), 2) << "the line follows the pointer";
    const double a = 20.0 * std::acos(-1.0) / 180.0;
    // Rounds to device (114, 116), an offset of 94 and 34 pixels: about 19.9 degrees and 99.96
    // pixels long. Subtracting the sine makes the line rise on the screen, where y grows
    // downwards.
    const POINT to = {20 + static_cast<LONG>(std::lround(100 * std::cos(a))),
                      150 - static_cast<LONG>(std::lround(100 * std::sin(a)))};
    tools.OnMouseMove(&view, MK_CONTROL, to);
    EXPECT_GT(Changed(view.Pixels(), blank), 0);
    tools.OnButtonDown(&view, MK_CONTROL, to);
    tools.OnButtonUp(&view, MK_CONTROL, to);
    EXPECT_EQ(Changed(view.Pixels(), blank), 0);
    WGeoPath *p = LastPath();
    ASSERT_NE(p, nullptr);
    // Exactly two nodes: the preview positions between the clicks must not end up in the path.
    ASSERT_EQ(p->GetCount(), 2);
    const POINT s = p->GetPoints()[0], e = p->GetPoints()[1];
    EXPECT_EQ(s.x, 2000);
    EXPECT_EQ(s.y, 5000);
    const double angle = std::atan2(e.y - s.y, e.x - s.x) * 180.0 / std::acos(-1.0);
    // The tight tolerance tells a line held to 15 degrees from the 19.9 degrees of the raw
    // pointer. The length check below allows one pixel, since holding the angle should keep the
    // distance.
    EXPECT_NEAR(angle, 15.0, 0.05);
    EXPECT_NEAR(std::hypot(e.x - s.x, e.y - s.y), 10000.0, 100.0);
}

TEST_F(Strokes, LongStrokesFit) {
    // A zig-zag of 3000 points: the fit needs more room than the point count.
    std::vector<std::pair<POINT, UINT>> moves;
    // Each row has 180 points, x running from 10 to 189, and odd points sit 6 pixels lower. Point
    // 181 is (11, 21) and the last one, 2999, is (129, 171). The constant change of direction
    // keeps the fit from covering many points with one segment.
    for (int i = 0; i < 3000; ++i) moves.push_back({POINT{10 + (i % 180), (i / 180) * 10 + (i % 2) * 6 + 5}, 0});
    Stroke(moves);
    WGeoPath *p = LastPath();
    ASSERT_NE(p, nullptr) << "the long stroke made a curve";
    EXPECT_GT(p->GetCount(), 100);
    EXPECT_TRUE(WGeoPath::IsWalkable(p->GetNodes(), p->GetCount()));
    EXPECT_EQ(Changed(view.Pixels(), blank), 0);
}

}  // namespace

namespace {

// Strokes beginning or ending on an open end of the selected curve extend it.
struct Joining : ::testing::Test {
    tool_host::CurveSelection doc;
    View view{&doc};
    WToolDispatcher tools;
    std::vector<uint32_t> blank;
    void SetUp() override {
        view.drawContexts = true;
        auto *path = new WGeoPath;
        path->MoveTo(2000, 10000);  // device (20, 100) to (60, 100)
        path->LineTo(6000, 10000);
        doc.curve = new WGeoCurve(path);
        // Taken before the tool is registered, since from then on the open ends are marked.
        blank = view.Pixels();
        tools.RegisterTool(&view, 33045, new WCurveTool);
    }
    const WGeoPath *Stored() { return static_cast<WGeoCurve *>(doc.curve)->GetPath(); }
    // Sends evenly spaced moves without repeating the start. Multiplying before dividing makes the
    // last move land exactly on the target: from x = 62 to 150 in 30 steps, step 15 gives 62 + 88
    // * 15 / 30 = 106.
    void Stroke(POINT from, POINT to, int steps) {
        tools.OnButtonDown(&view, 0, from);
        for (int i = 1; i <= steps; ++i)
            tools.OnMouseMove(&view, 0,
                              POINT{from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps});
        tools.OnButtonUp(&view, 0, to);
    }
};

TEST_F(Joining, AStrokeFromAnOpenEndExtendsTheSelectedCurve) {
    EXPECT_GT(Changed(view.Pixels(), blank), 0) << "the open ends are marked";
    // Starts 2 pixels right of and below the curve's end at device (60, 100), so the tool has to
    // find the end by nearness. The checks below want the stored node still at (6000, 10000), not
    // at the pointer's (6200, 9800).
    Stroke(POINT{62, 102}, POINT{150, 100}, 30);
    EXPECT_TRUE(view.attributes.shapes.empty()) << "no new object";
    ASSERT_EQ(doc.steps.size(), 1u) << "one step";
    EXPECT_EQ(doc.steps[0].first, 62527);
    const WGeoPath *p = Stored();
    EXPECT_EQ(p->CountFigures(), 1) << "the stroke joined the curve";
    EXPECT_TRUE(WGeoPath::IsWalkable(p->GetNodes(), p->GetCount()));
    EXPECT_EQ(p->GetPoints()[0].x, 2000);
    EXPECT_EQ(p->GetPoints()[1].x, 6000) << "exactly through the old end";
    EXPECT_EQ(p->GetPoints()[1].y, 10000);
    EXPECT_NEAR(p->GetPoints()[p->GetCount() - 1].x, 15000, 100);

    // The next stroke ends on the new end: joined again, from its other side.
    Stroke(POINT{150, 40}, POINT{151, 99}, 20);
    // This stroke began at (150, 40), away from both ends, and finished one pixel from the end at
    // (150, 100), so only its last point can have caused the join.
    ASSERT_EQ(doc.steps.size(), 2u);
    EXPECT_EQ(Stored()->CountFigures(), 1);
    EXPECT_TRUE(WGeoPath::IsWalkable(Stored()->GetNodes(), Stored()->GetCount()));
    EXPECT_TRUE(view.attributes.shapes.empty());

    // A stroke away from the ends is a curve of its own.
    Stroke(POINT{20, 180}, POINT{120, 170}, 20);
    // The curve's ends are now near (20, 100) and (150, 40), far from both ends of this stroke. It
    // therefore becomes a shape, and the step count stays at two.
    EXPECT_EQ(view.attributes.shapes.size(), 1u);
    EXPECT_EQ(doc.steps.size(), 2u);
    // Hides the marks on the selected curve's open ends, which blank does not contain.
    tools.Activate(&view, 0);
    EXPECT_EQ(Changed(view.Pixels(), blank), 0) << "no trace";
}

}  // namespace

namespace {

TEST_F(Joining, AStraightLineFromAnOpenEndExtendsTheCurveToo) {
    tools.OnButtonDown(&view, 0, POINT{19, 101});  // the curve's first point
    tools.OnButtonUp(&view, 0, POINT{19, 101});
    tools.OnMouseMove(&view, 0, POINT{20, 160});
    tools.OnButtonDown(&view, 0, POINT{20, 160});
    tools.OnButtonUp(&view, 0, POINT{20, 160});
    EXPECT_TRUE(view.attributes.shapes.empty());
    ASSERT_EQ(doc.steps.size(), 1u);
    const WGeoPath *p = Stored();
    ASSERT_EQ(p->CountFigures(), 1);
    // The two-node curve and the two-node line share the joined end, so three nodes remain; four
    // would mean the end was stored twice.
    ASSERT_EQ(p->GetCount(), 3);
    // The figure runs from the line's far end through the old start to the old end.
    std::vector<std::pair<long, long>> points;
    for (int i = 0; i < 3; ++i) points.emplace_back(p->GetPoints()[i].x, p->GetPoints()[i].y);
    // Either direction of the joined figure is right, so the points are turned to begin at the
    // line's far end, device (20, 160) or world (2000, 4000), before they are compared.
    const bool forward = points.front() == std::make_pair(2000L, 4000L);
    if (!forward) std::reverse(points.begin(), points.end());
    EXPECT_EQ(points, (std::vector<std::pair<long, long>>{{2000, 4000}, {2000, 10000}, {6000, 10000}}));
}

}  // namespace
