// Interactive editing and the editing commands. One table runs the documented
// examples (clicks, marquee, selection masks, drags, commands) through a recording
// callback table that plays the screen: every call toggles a mark, so every draw must
// meet its erase and what is left shown must be exactly the marks of the final bytes.
// A property test then runs random command sequences on random paths and writes them
// to results.txt, where crvedit_check.py checks the structure rules independently.
#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "graphics/curves/crvcmd.h"
#include "graphics/curves/crvedit.h"
#include "graphics/geometry/geometry.h"
#include "base/base.h"

namespace {

struct Path {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    int count = 0;
    explicit Path(std::initializer_list<std::tuple<int32_t, int32_t, uint8_t>> list, int room = 64) {
        points.resize(room);
        nodes.resize(room);
        for (const auto &t : list) {
            points[count] = {std::get<0>(t), std::get<1>(t)};
            nodes[count++] = std::get<2>(t);
        }
    }
    POINT *P() { return points.data(); }
    uint8_t *N() { return nodes.data(); }
};

// The screen: a set of marks (index, byte when drawn) and segment feedbacks. A call
// with something shown erases it, otherwise draws it.
struct Screen {
    std::set<std::pair<int, int>> marks;
    std::set<std::pair<int, double>> feedback;
    int calls = 0;
    CrvCallbacks table{};
    Screen() {
        table.context = this;
        table.user = this;
        table.nodeMark = [](void *ctx, void *user, const POINT *, const uint8_t *nodes, int, int index) {
            Screen *s = static_cast<Screen *>(ctx);
            EXPECT_EQ(ctx, user);
            auto key = std::make_pair(index, static_cast<int>(nodes[index]));
            if (!s->marks.erase(key)) s->marks.insert(key);
            ++s->calls;
        };
        table.segment = [](void *, void *, const POINT *, const uint8_t *, int, int) {};
        table.feedback = [](void *ctx, void *, const POINT *, const uint8_t *, int, int segment, double t) {
            Screen *s = static_cast<Screen *>(ctx);
            auto key = std::make_pair(segment, t);
            if (!s->feedback.erase(key)) s->feedback.insert(key);
        };
    }
    // What the tool shows of a path: every marked node and handle.
    void Show(const POINT *p, const uint8_t *n, int count) { CrvDrawNodeMarks(&table, p, n, count); }
    std::set<std::pair<int, int>> Expected(const uint8_t *n, int count) const {
        std::set<std::pair<int, int>> e;
        for (int i = 0; i < count; ++i)
            if (n[i] & 0x04) e.insert({i, n[i]});
        return e;
    }
};

// An open figure: line, Bezier, line; and a closed triangle.
Path TwoFigures() {
    return Path{{0, 0, 0x04},   {100, 0, 0x44}, {130, 50, 0xC0},  {170, 50, 0xC0}, {200, 0, 0x94},
                {300, 0, 0x44}, {0, 500, 0x0C}, {100, 500, 0x44}, {50, 600, 0x44}, {0, 500, 0x48}};
}

WorldRect Around(int32_t x, int32_t y, int32_t r) {
    WorldRect w;
    WorldRectSet(&w, x - r, y + r, x + r, y - r);
    return w;
}

TEST(CrvEdit, EditingTable) {
    // Hit parameters: the middle of a Bezier at the first level, a quarter at the second.
    const POINT arch[4] = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};
    const POINT top = {500, 750};
    WorldRect r = Around(500, 750, 3);
    EXPECT_EQ(CrvBezierParamAtHit(&top, &r, arch), 0.5);
    const POINT quarter = {156, 562};
    r = Around(156, 562, 3);
    EXPECT_EQ(CrvBezierParamAtHit(&quarter, &r, arch), 0.25);
    const POINT three = {843, 562};
    r = Around(843, 562, 3);
    EXPECT_EQ(CrvBezierParamAtHit(&three, &r, arch), 0.75);
    const POINT a = {10, 10};
    EXPECT_EQ(GeoProjectParam(&a, &a, &a), 0.0);  // a segment without length

    Screen screen;
    Path p = TwoFigures();
    screen.Show(p.P(), p.N(), p.count);

    // Marquee: no area changes nothing; twice over the same nodes undoes itself.
    EXPECT_EQ(CrvSelectNodesInRect(&screen.table, p.P(), p.N(), p.count, 5, 5, 5, 50), -1);
    EXPECT_EQ(CrvCountSelectedOnCurve(p.N(), p.count), 0);
    EXPECT_EQ(CrvSelectNodesInRect(&screen.table, p.P(), p.N(), p.count, -10, -10, 150, 10), 1);
    EXPECT_EQ(CrvCountSelectedOnCurve(p.N(), p.count), 2);
    EXPECT_EQ(screen.marks, screen.Expected(p.N(), p.count));
    // Two selected nodes: their handles are visible but not fully shown, so not hit.
    r = Around(130, 50, 2);
    EXPECT_EQ(CrvFindNodeInRect(&r, p.P(), p.N(), p.count), -1);
    EXPECT_EQ(CrvSelectNodesInRect(&screen.table, p.P(), p.N(), p.count, 150, 10, -10, -10), -1);
    EXPECT_EQ(CrvCountSelectedOnCurve(p.N(), p.count), 0);
    EXPECT_EQ(screen.marks, screen.Expected(p.N(), p.count));

    // One click selects one node; its handle is then fully shown and can be hit.
    int feedback = 0, segment = -1, hit = -1, flag = -1;
    double t = -1;
    const POINT at200 = {200, 0};
    WorldRect nodeRect = Around(200, 0, 2), segRect = Around(200, 0, 2);
    EXPECT_EQ(CrvHandleClick(&screen.table, p.P(), p.N(), p.count, 0, 0, 0, &feedback, &segment, &t, &hit,
                             &flag, &at200, &nodeRect, &segRect),
              1);
    EXPECT_EQ(hit, 4);
    EXPECT_EQ(flag, 1);
    EXPECT_EQ(p.nodes[4] & 1, 1);
    EXPECT_EQ(p.nodes[3], 0xC5);  // visible and fully shown
    r = Around(170, 50, 2);
    EXPECT_EQ(CrvFindNodeInRect(&r, p.P(), p.N(), p.count), 3);
    EXPECT_EQ(screen.marks, screen.Expected(p.N(), p.count));

    // Extend-click a second node, then a plain click on a selected one keeps both;
    // an extend-click takes that one alone away.
    const POINT at100 = {100, 0};
    nodeRect = Around(100, 0, 2);
    CrvHandleClick(&screen.table, p.P(), p.N(), p.count, 1, 0, 0, &feedback, &segment, &t, &hit, &flag,
                   &at100, &nodeRect, &nodeRect);
    EXPECT_EQ(CrvCountSelectedOnCurve(p.N(), p.count), 2);
    EXPECT_EQ(p.nodes[3] & 0x04, 0);  // two selected: handles no longer fully shown
    CrvHandleClick(&screen.table, p.P(), p.N(), p.count, 0, 0, 0, &feedback, &segment, &t, &hit, &flag,
                   &at100, &nodeRect, &nodeRect);
    EXPECT_EQ(CrvCountSelectedOnCurve(p.N(), p.count), 2);
    CrvHandleClick(&screen.table, p.P(), p.N(), p.count, 1, 0, 0, &feedback, &segment, &t, &hit, &flag,
                   &at100, &nodeRect, &nodeRect);
    EXPECT_EQ(CrvCountSelectedOnCurve(p.N(), p.count), 1);
    EXPECT_EQ(p.nodes[4] & 1, 1);
    EXPECT_EQ(screen.marks, screen.Expected(p.N(), p.count));

    // The mask with the Bezier end (a smooth node followed by a line) selected.
    CrvSelectionState state;
    EXPECT_EQ(CrvGetSelectionState(&screen.table, p.P(), p.N(), p.count, &state, -1), 1);
    EXPECT_EQ(state.mask, CRV_SEL_ALWAYS | CRV_SEL_FIGURES | CRV_SEL_ANY | CRV_SEL_NOT_OPEN_START |
                              CRV_SEL_CURVE_END | CRV_SEL_HAS_NEXT | CRV_SEL_NOT_CUSP);
    EXPECT_EQ(state.singleFigure, 1);
    // Both ends of the open figure: they can be joined.
    CrvSelectByCommand(&screen.table, p.P(), p.N(), p.count, 0, 0, 0);  // the first node alone
    CrvSetNodeSelection(&screen.table, p.P(), p.N(), p.count, 5, 1);
    EXPECT_EQ(CrvGetSelectionState(nullptr, p.P(), p.N(), p.count, &state, -1), 2);
    EXPECT_EQ(state.mask & (CRV_SEL_CAN_JOIN | CRV_SEL_TWO | CRV_SEL_SEVERAL),
              CRV_SEL_CAN_JOIN | CRV_SEL_TWO | CRV_SEL_SEVERAL);
    EXPECT_EQ(state.join, 1);
    // An active handle reports its node.
    CrvGetSelectionState(nullptr, p.P(), p.N(), p.count, &state, 3);
    EXPECT_EQ(state.mask & (CRV_SEL_CURVE_END | CRV_SEL_HAS_NEXT | CRV_SEL_CAN_SYMMETRIC | CRV_SEL_NOT_CUSP),
              CRV_SEL_CURVE_END | CRV_SEL_HAS_NEXT | CRV_SEL_CAN_SYMMETRIC | CRV_SEL_NOT_CUSP);
    EXPECT_EQ(state.mask & CRV_SEL_CAN_SMOOTH, 0);
    // Rotating the selection forward and back again; the last node by command.
    CrvSelectByCommand(&screen.table, p.P(), p.N(), p.count, 0, 0, 2);  // each takes its predecessor's
    EXPECT_EQ(p.nodes[0] & 1, 0);
    EXPECT_EQ(p.nodes[1] & 1, 1);
    EXPECT_EQ(p.nodes[5] & 1, 0);
    EXPECT_EQ(p.nodes[6] & 1, 1);
    EXPECT_EQ(p.nodes[9] & 1, 1);                                       // with its twin
    CrvSelectByCommand(&screen.table, p.P(), p.N(), p.count, 1, 0, 2);  // and back
    EXPECT_EQ(p.nodes[0] & 1, 1);
    EXPECT_EQ(p.nodes[1] & 1, 0);
    EXPECT_EQ(p.nodes[5] & 1, 1);
    EXPECT_EQ(p.nodes[9] & 1, 0);
    CrvSelectByCommand(&screen.table, p.P(), p.N(), p.count, 0, 1, 1);  // the last node's figure
    EXPECT_EQ(CrvCountSelectedOnCurve(p.N(), p.count), 3);
    EXPECT_EQ(p.nodes[9] & 1, 1);
    EXPECT_EQ(screen.marks, screen.Expected(p.N(), p.count));

    // An extend-click on a lone Bezier end whose next handle lies under the pointer too
    // hands the hit on to that handle.
    {
        Path q{{0, 0, 0x04},   {50, 50, 0xC0},  {150, 50, 0xC0}, {200, 0, 0x84},
               {201, 1, 0xC0}, {300, 50, 0xC0}, {400, 0, 0x84}};
        Screen s2;
        s2.Show(q.P(), q.N(), q.count);
        const POINT click = {200, 0};
        WorldRect box = Around(200, 0, 2);
        int shown = 0, seg = -1, at = -1, hitFlag = -1;
        double tt = -1;
        EXPECT_EQ(CrvHandleClick(&s2.table, q.P(), q.N(), q.count, 1, 0, 0, &shown, &seg, &tt, &at, &hitFlag,
                                 &click, &box, &box),
                  1);
        EXPECT_EQ(at, 4);
        EXPECT_EQ(hitFlag, 1);
        EXPECT_EQ(q.nodes[3] & 1, 1);
        EXPECT_EQ(s2.marks, s2.Expected(q.N(), q.count));
    }

    // A click on the straight segment with the drag flag deselects all and shows the
    // feedback; the next click takes it away again.
    const POINT onLine = {250, 1};
    segRect = Around(250, 1, 3);
    nodeRect = Around(250, 1, 3);
    EXPECT_EQ(CrvHandleClick(&screen.table, p.P(), p.N(), p.count, 0, 0, 1, &feedback, &segment, &t, &hit,
                             &flag, &onLine, &nodeRect, &segRect),
              1);
    EXPECT_EQ(segment, 5);
    EXPECT_DOUBLE_EQ(t, 0.5);
    EXPECT_EQ(feedback, 1);
    EXPECT_EQ(screen.feedback.size(), 1u);
    const POINT nowhere = {5000, 5000};
    nodeRect = segRect = Around(5000, 5000, 2);
    EXPECT_EQ(CrvHandleClick(&screen.table, p.P(), p.N(), p.count, 0, 0, 1, &feedback, &segment, &t, &hit,
                             &flag, &nowhere, &nodeRect, &segRect),
              0);
    EXPECT_EQ(feedback, 0);
    EXPECT_TRUE(screen.feedback.empty());
    EXPECT_EQ(CrvCountSelectedOnCurve(p.N(), p.count), 0);
    EXPECT_EQ(screen.marks, screen.Expected(p.N(), p.count));
}

TEST(CrvEdit, DragTable) {
    // Segment drag on a flat curve: both controls to y = 133, x unchanged.
    Path flat{{0, 0, 0x04}, {100, 0, 0xC0}, {200, 0, 0xC0}, {300, 0, 0x84}};
    CrvEditSession *s = CrvBeginEdit(flat.P(), flat.N(), flat.count, -1, 3, 0.5, 0);
    ASSERT_NE(s, nullptr);
    std::vector<POINT> out(flat.count);
    CrvApplyEdit(s, out.data(), 0, 100);
    EXPECT_TRUE(out[1].x == 100 && out[1].y == 133 && out[2].x == 200 && out[2].y == 133);
    CrvEndEdit(s);
    // At either end there is nothing to solve: the controls stay.
    for (double end : {0.0, 1.0}) {
        s = CrvBeginEdit(flat.P(), flat.N(), flat.count, -1, 3, end, 0);
        ASSERT_NE(s, nullptr);
        CrvApplyEdit(s, out.data(), 40, 100);
        EXPECT_TRUE(out[1].x == 100 && out[1].y == 0 && out[2].x == 200 && out[2].y == 0) << end;
        CrvEndEdit(s);
    }
    // Nothing selected: no node drag.
    EXPECT_EQ(CrvBeginEdit(flat.P(), flat.N(), flat.count, 0, -1, 0, 0), nullptr);

    // Handles of a symmetric and of a smooth node between two Beziers.
    for (uint8_t type : {0x20, 0x10}) {
        Path p{{0, 0, 0x04},     {0, 100, 0xC0},
               {100, 100, 0xC0}, {200, 100, static_cast<uint8_t>(0x85 | type)},
               {250, 100, 0xC0}, {400, 100, 0xC0},
               {400, 0, 0x84}};
        CrvUpdateHandles(p.N(), p.count);
        s = CrvBeginEdit(p.P(), p.N(), p.count, 2, -1, 0, 0);
        ASSERT_NE(s, nullptr);
        std::vector<POINT> moved(p.count);
        CrvApplyEdit(s, moved.data(), 60, -30);  // the handle before the node to (160, 70)
        EXPECT_TRUE(moved[2].x == 160 && moved[2].y == 70);
        if (type == 0x20) {
            EXPECT_TRUE(moved[4].x == 240 && moved[4].y == 130) << moved[4].x << "," << moved[4].y;
        } else {
            // Opposite direction, its length 50 kept.
            double len = std::hypot(moved[4].x - 200.0, moved[4].y - 100.0);
            EXPECT_NEAR(len, 50, 1.0);
            EXPECT_NEAR((moved[4].x - 200.0) / len, 40 / 50.0, 0.03);
            EXPECT_NEAR((moved[4].y - 100.0) / len, 30 / 50.0, 0.03);
        }
        // Dragged onto its node: no direction, the opposite handle stays.
        CrvApplyEdit(s, moved.data(), 100, 0);
        EXPECT_TRUE(moved[2].x == 200 && moved[2].y == 100);
        EXPECT_TRUE(moved[4].x == 250 && moved[4].y == 100);
        CrvEndEdit(s);
    }

    // A node drag moves the selected nodes with their handles; a proportional drag
    // shares the offset along the selected run.
    Path run{{0, 0, 0x04}, {100, 0, 0x45}, {200, 0, 0x45}, {300, 0, 0x45}, {400, 0, 0x44}};
    s = CrvBeginEdit(run.P(), run.N(), run.count, 2, -1, 0, 1);
    ASSERT_NE(s, nullptr);
    std::vector<POINT> moved(run.count);
    CrvApplyEdit(s, moved.data(), 0, 1000);
    EXPECT_EQ(moved[2].y, 1000);
    EXPECT_EQ(moved[0].y, 0);
    EXPECT_EQ(moved[4].y, 0);
    EXPECT_GT(moved[1].y, 0);
    EXPECT_LT(moved[1].y, 1000);
    EXPECT_EQ(moved[1].y, moved[3].y);
    CrvEndEdit(s);
    s = CrvBeginEdit(run.P(), run.N(), run.count, 2, -1, 0, 0);
    CrvApplyEdit(s, moved.data(), 0, 1000);
    EXPECT_TRUE(moved[1].y == 1000 && moved[2].y == 1000 && moved[3].y == 1000 && moved[4].y == 0);
    Screen screen;
    CrvDrawEditFeedback(&screen.table, s, moved.data());
    CrvDrawEditFeedback(&screen.table, s, moved.data());
    EXPECT_TRUE(screen.marks.empty());
    CrvEndEdit(s);
}

TEST(CrvEdit, CommandTable) {
    Path line{{0, 0, 0x04}, {10, 0, 0x45}};
    EXPECT_EQ(CrvSplitSegmentAt(line.P(), line.N(), line.count, 1, 0.5), 1);
    EXPECT_TRUE(line.points[1].x == 5 && line.points[1].y == 0 && line.nodes[1] == 0x45);

    Path toCurve{{0, 0, 0x04}, {9, 3, 0x45}};
    EXPECT_EQ(CrvSelectedLinesToCurves(toCurve.P(), toCurve.N(), toCurve.count), 4);
    EXPECT_TRUE(toCurve.points[1].x == 3 && toCurve.points[1].y == 1 && toCurve.points[2].x == 6 &&
                toCurve.points[2].y == 2);
    EXPECT_EQ(NodeKind(toCurve.nodes[3]), NODE_KIND_CURVE);
    EXPECT_EQ(CrvSelectedCurvesToLines(toCurve.P(), toCurve.N(), 4), 2);
    EXPECT_EQ(NodeKind(toCurve.nodes[1]), NODE_KIND_LINE);

    Path close{{0, 0, 0x05}, {10, 10, 0x44}, {2, 1, 0x45}};
    EXPECT_EQ(CrvJoinSelectedEnds(close.P(), close.N(), close.count), 3);
    EXPECT_TRUE(close.points[0].x == 1 && close.points[0].y == 0 && close.points[2].x == 1 &&
                close.points[2].y == 0);
    EXPECT_EQ(close.nodes[0] & 0x0C, 0x0C);
    EXPECT_EQ(close.nodes[2] & 0x0C, 0x08);

    Path starts{{0, 0, 0x05}, {10, 0, 0x44}, {20, 0, 0x44}, {100, 0, 0x05}, {110, 0, 0x44}};
    EXPECT_EQ(CrvJoinSelectedEnds(starts.P(), starts.N(), starts.count), 4);
    const int32_t xs[4] = {20, 10, 50, 110};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(starts.points[i].x, xs[i]) << i;
    EXPECT_EQ(NodeKind(starts.nodes[0]), NODE_KIND_MOVE);
    EXPECT_EQ(NodeKind(starts.nodes[3]), NODE_KIND_LINE);

    Path rect{{0, 0, 0x0D}, {10, 0, 0x44}, {10, 10, 0x44}, {0, 10, 0x44}, {0, 0, 0x49}};
    EXPECT_EQ(CrvBreakAtSelectedNodes(rect.P(), rect.N(), rect.count), 5);
    EXPECT_EQ(rect.nodes[0] & 0x0C, 0x04);
    EXPECT_EQ(rect.nodes[4] & 0x0C, 0x04);
    // Broken at a corner instead: the figure opens there and now starts at it.
    Path corner{{0, 0, 0x0C}, {10, 0, 0x44}, {10, 10, 0x45}, {0, 10, 0x44}, {0, 0, 0x48}};
    ASSERT_EQ(CrvBreakAtSelectedNodes(corner.P(), corner.N(), corner.count), 5);
    const POINT opened[5] = {{10, 10}, {0, 10}, {0, 0}, {10, 0}, {10, 10}};
    for (int i = 0; i < 5; ++i) {
        EXPECT_TRUE(corner.points[i].x == opened[i].x && corner.points[i].y == opened[i].y) << i;
        EXPECT_EQ(corner.nodes[i] & 0x08, 0) << i;
    }
    EXPECT_EQ(NodeKind(corner.nodes[0]), NODE_KIND_MOVE);
    EXPECT_EQ(corner.nodes[0] & 0x05, 0x05);  // the copy that starts the figure stays selected
    EXPECT_EQ(corner.nodes[4] & 0x05, 0x04);

    // Splitting a selected Bezier in the middle: a smooth marked node at B(0.5).
    Path arch{{0, 0, 0x04}, {0, 1000, 0xC0}, {1000, 1000, 0xC0}, {1000, 0, 0x85}};
    ASSERT_EQ(CrvSplitSelectedSegments(arch.P(), arch.N(), arch.count, 0, 1), 7);
    EXPECT_TRUE(arch.points[3].x == 500 && arch.points[3].y == 750);
    EXPECT_EQ(arch.nodes[3], 0x95);
    EXPECT_EQ(arch.nodes[6] & 1, 0);
    EXPECT_TRUE(arch.points[1].x == 0 && arch.points[1].y == 500 && arch.points[5].x == 1000 &&
                arch.points[5].y == 500);

    // Two figures joined at both pairs of ends make one closed figure.
    CrvJoinRequest both{nullptr, nullptr, 0, {2, 3, 0, 5}};
    Path pair{{0, 0, 0x04}, {50, 10, 0x44}, {100, 0, 0x44}, {102, 2, 0x04}, {50, 90, 0x44}, {2, 2, 0x44}};
    both.points = pair.P();
    both.nodes = pair.N();
    both.count = pair.count;
    int joined = CrvJoinByIndices(&both);
    ASSERT_EQ(joined, 5);
    EXPECT_EQ(pair.nodes[0] & 0x0C, 0x0C);
    EXPECT_EQ(pair.nodes[4] & 0x0C, 0x08);
    EXPECT_TRUE(pair.points[0].x == pair.points[4].x && pair.points[0].y == pair.points[4].y);
    EXPECT_TRUE(pair.points[2].x == 101 && pair.points[2].y == 1);
    Path bad{{0, 0, 0x04}, {50, 10, 0x44}, {100, 0, 0x44}};
    EXPECT_EQ(CrvJoinTwoEnds(bad.P(), bad.N(), bad.count, 1, 2), -2);  // node 1 is no end

    Path two = TwoFigures();
    for (int i = 6; i <= 9; ++i) two.nodes[i] |= 1;
    EXPECT_EQ(CrvDeleteSelectedNodes(two.P(), two.N(), two.count), 6);
    Path lone{{0, 0, 0x04}, {10, 0, 0x45}, {20, 0, 0x45}};
    EXPECT_EQ(CrvDeleteSelectedNodes(lone.P(), lone.N(), lone.count), 0);  // collapsed

    // Inconsistent bytes: a selected node whose figure runs out in a lone pair of
    // controls has no kept node after it; the run stays as it is.
    Path broken{{0, 0, 0x04},  {10, 0, 0x44}, {20, 5, 0x45}, {30, 0, 0xC0},
                {40, 5, 0xC0}, {50, 0, 0x04}, {60, 0, 0x44}};
    const Path saved = broken;
    EXPECT_EQ(CrvDeleteSelectedNodes(broken.P(), broken.N(), 7), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_TRUE(broken.points[i].x == saved.points[i].x && broken.points[i].y == saved.points[i].y &&
                    broken.nodes[i] == saved.nodes[i])
            << i;

    // Reducing a densely noded straight run keeps only its ends and the corner.
    std::vector<std::tuple<int32_t, int32_t, uint8_t>> dense;
    dense.push_back({0, 0, 0x04});
    for (int i = 1; i <= 10; ++i) dense.push_back({i * 50, 0, 0x45});
    for (int i = 1; i <= 10; ++i) dense.push_back({500, i * 50, static_cast<uint8_t>(i == 10 ? 0x44 : 0x45)});
    Path reduce{{}, 64};
    reduce.count = 0;
    for (const auto &t : dense) {
        reduce.points[reduce.count] = {std::get<0>(t), std::get<1>(t)};
        reduce.nodes[reduce.count++] = std::get<2>(t);
    }
    int n = CrvReduceSelectedNodes(reduce.P(), reduce.N(), reduce.count, 10);
    std::vector<std::pair<int32_t, int32_t>> onCurve;
    for (int i = 0; i < n; ++i)
        if (NodeKind(reduce.nodes[i]) != NODE_KIND_CONTROL)
            onCurve.push_back({reduce.points[i].x, reduce.points[i].y});
    const std::vector<std::pair<int32_t, int32_t>> want = {{0, 0}, {500, 0}, {500, 500}};
    EXPECT_EQ(onCurve, want);
    EXPECT_EQ(NodeType(reduce.nodes[CrvNextOnCurveNode(reduce.N(), n, 0)]), NODE_TYPE_CUSP);
}

// ---- Random command sequences for the structure checker ----

struct Work {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    int count = 0;
    void Add(int32_t x, int32_t y, uint8_t node) {
        points[count] = {x, y};
        nodes[count++] = node;
    }
};

// Random figures of lines and Beziers, open or closed, with node types each node may
// have, a random selection, and the handles that go with it.
Work RandomPath(std::mt19937 &rng, int room) {
    Work w;
    w.points.resize(room);
    w.nodes.resize(room);
    std::uniform_int_distribution<int> coord(-500, 500);
    int figures = 1 + rng() % 3;
    for (int f = 0; f < figures; ++f) {
        bool closed = rng() % 2;
        int first = w.count;
        POINT s = {coord(rng), coord(rng)};
        w.Add(s.x, s.y, closed ? 0x0C : 0x04);
        int segments = 1 + rng() % 5;
        if (closed && segments < 2) segments = 2;
        for (int k = 0; k < segments; ++k) {
            bool last = k == segments - 1;
            POINT e = last && closed ? s : POINT{coord(rng), coord(rng)};
            uint8_t mark = last && closed ? 0x08 : 0x04;
            if (rng() % 2) {
                w.Add(coord(rng), coord(rng), 0xC0);
                w.Add(coord(rng), coord(rng), 0xC0);
                w.Add(e.x, e.y, static_cast<uint8_t>(0x80 | mark));
            } else {
                w.Add(e.x, e.y, static_cast<uint8_t>(0x40 | mark));
            }
        }
        (void)first;
    }
    for (int i = 0; i < w.count; ++i) {
        if (NodeKind(w.nodes[i]) == NODE_KIND_CONTROL || !(w.nodes[i] & 0x04)) continue;
        int type = rng() % 3;
        if ((type == 1 && CrvCanBeSmooth(w.nodes.data(), i, w.count)) ||
            (type == 2 && CrvCanBeSymmetric(w.nodes.data(), i, w.count)))
            CrvSetNodeType(w.nodes.data(), w.count, i, type);
        if (rng() % 2) CrvSelectNode(w.nodes.data(), w.count, i, 1);
    }
    CrvUpdateHandles(w.nodes.data(), w.count);
    CrvAdjustAffectedNodes(w.points.data(), w.nodes.data(), w.count);
    return w;
}

void WriteWork(FILE *f, const Work &w, int count) {
    std::fprintf(f, " %d", count);
    for (int i = 0; i < count; ++i)
        std::fprintf(f, " %ld %ld %d", static_cast<long>(w.points[i].x), static_cast<long>(w.points[i].y),
                     w.nodes[i]);
}

TEST(CrvEdit, RandomCommandSequencesForPython) {
    FILE *f = std::fopen("results.txt", "w");
    ASSERT_NE(f, nullptr);
    std::mt19937 rng(6108);
    const char *names[] = {"split",  "tocurve", "toline", "break", "join",  "reverse",
                           "delete", "reduce",  "smooth", "drag",  "rotate"};
    for (int n = 0; n < 400; ++n) {
        const int room = 400;
        Work w = RandomPath(rng, room);
        for (int step = 0; step < 6 && w.count > 0; ++step) {
            int command = rng() % 11;
            std::fprintf(f, "case %s", names[command]);
            WriteWork(f, w, w.count);
            int result = w.count;
            POINT *p = w.points.data();
            uint8_t *b = w.nodes.data();
            switch (command) {
                case 0:
                    result = CrvSplitSelectedSegments(p, b, w.count, 0, 1);
                    break;
                case 1:
                    result = CrvSelectedLinesToCurves(p, b, w.count);
                    break;
                case 2:
                    result = CrvSelectedCurvesToLines(p, b, w.count);
                    break;
                case 3:
                    result = CrvBreakAtSelectedNodes(p, b, w.count);
                    break;
                case 4:
                    result = CrvJoinSelectedEnds(p, b, w.count);
                    break;
                case 5:
                    CrvReverseFigure(p, b, w.count, rng() % w.count);
                    break;
                case 6:
                    result = CrvDeleteSelectedNodes(p, b, w.count);
                    break;
                case 7:
                    result = CrvReduceSelectedNodes(p, b, w.count, 5 + rng() % 60);
                    break;
                case 8:
                    CrvSetSelectedNodesType(p, b, w.count, 1 + rng() % 2);
                    break;
                case 9: {
                    CrvEditSession *s = CrvBeginEdit(p, b, w.count, rng() % w.count, -1, 0, rng() % 2);
                    if (s) {
                        std::vector<POINT> out(w.count);
                        CrvApplyEdit(s, out.data(), static_cast<int32_t>(rng() % 200) - 100,
                                     static_cast<int32_t>(rng() % 200) - 100);
                        std::copy(out.begin(), out.end(), w.points.begin());
                        CrvEndEdit(s);
                    }
                    break;
                }
                default: {
                    int start = CrvGetFigureStart(b, w.count, rng() % w.count);
                    if (CrvIsClosedFigureStart(b, w.count, start)) {
                        int twin = CrvTwinNode(b, w.count, start);
                        int k = CrvNextOnCurveNode(b, w.count, start);
                        if (twin > start && k > start && k < twin)
                            CrvRotateClosedFigure(b, p, start, twin, k);
                    }
                    break;
                }
            }
            std::fprintf(f, " result %d", result);
            if (result > 0) {
                w.count = result;
                WriteWork(f, w, w.count);
            }
            std::fprintf(f, "\n");
            if (result <= 0) break;
            // A fresh random selection for the next command.
            for (int i = 0; i < w.count; ++i)
                if (NodeKind(w.nodes[i]) != NODE_KIND_CONTROL && (w.nodes[i] & 0x04))
                    CrvSelectNode(w.nodes.data(), w.count, i, rng() % 2);
            CrvUpdateHandles(w.nodes.data(), w.count);
        }
    }
    std::fclose(f);
}

}  // namespace
