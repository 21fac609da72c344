// Point lists and Bezier fitting: the edge cases as tables, and sampled strokes (arcs,
// lines, right angles, noisy freehand traces) with their fitted paths written to
// results.txt, where crvfit_check.py measures the deviation by dense evaluation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "graphics/curves/crvfit.h"
#include "graphics/geometry/geometry.h"
#include "base/base.h"

namespace {

// Strokes travel through these tests as vectors of POINT. ListOf turns one into a CrvPointList,
// and Fit sizes the output from that list, runs CrvFitBezier with these three constants and trims
// the result to what was written. The smaller tests call the list, corner, cubic and end-list
// functions directly and compare exact values. Order matters inside some of them, because
// CrvFitCubic keeps sums from one call to the next and an end list remembers its picks. The last
// test asserts only that its file opens and leaves judging the fits to the script.
const int kFlatness = 5, kTolerance = 10, kCorner = 5;  // what the curve tool passes

// The two vectors run in parallel: nodes[i] describes points[i]. Both are empty when the fit
// returns zero or a negative number.
struct Fitted {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
};

// The caller owns the list and must free it. Equal neighbours are dropped on the way in, so the
// list can be shorter than the stroke. Starting at 8 and growing by 16 makes longer strokes pass
// through reallocation as well.
CrvPointList *ListOf(const std::vector<POINT> &stroke) {
    CrvPointList *list = CrvPointListCreate(8, 16);
    for (const POINT &p : stroke) CrvPointListAdd(list, p.x, p.y);
    return list;
}

Fitted Fit(const std::vector<POINT> &stroke) {
    CrvPointList *list = ListOf(stroke);
    int room = CrvPointListFitCapacity(list);
    Fitted out;
    // At least one element keeps data() from being null, which CrvFitBezier answers with -1. The
    // real room is still what gets passed on.
    out.points.resize(room > 0 ? room : 1);
    out.nodes.resize(room > 0 ? room : 1);
    int n = CrvFitBezier(list, out.points.data(), out.nodes.data(), room, kFlatness, kTolerance, kCorner);
    CrvPointListFree(list);
    out.points.resize(n > 0 ? n : 0);
    out.nodes.resize(n > 0 ? n : 0);
    return out;
}

// Gives n + 1 points, both ends included, so n must be above zero. Angles are in radians, and a
// `to` below `from` runs the arc the other way.
std::vector<POINT> Arc(double cx, double cy, double r, double from, double to, int n) {
    std::vector<POINT> pts;
    for (int i = 0; i <= n; ++i) {
        double a = from + (to - from) * i / n;
        pts.push_back({static_cast<int32_t>(std::lround(cx + r * std::cos(a))),
                       static_cast<int32_t>(std::lround(cy + r * std::sin(a)))});
    }
    return pts;
}

// Walks one list through skip, growth and refusal in turn; each step relies on the count left by
// the one before.
TEST(CrvFit, PointList) {
    CrvPointList *list = CrvPointListCreate(2, 3);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(CrvPointListAdd(list, 5, 5), 1);
    EXPECT_EQ(CrvPointListAdd(list, 5, 5), 1);  // equal to the last: skipped
    EXPECT_EQ(list->count, 1);
    EXPECT_EQ(CrvPointListAdd(list, 6, 5), 1);
    EXPECT_EQ(CrvPointListAdd(list, 7, 5), 1);  // full: grows by exactly the step
    EXPECT_EQ(list->capacity, 5);
    POINT last;
    ASSERT_EQ(CrvPointListLast(list, &last), 1);
    EXPECT_TRUE(last.x == 7 && last.y == 5);
    EXPECT_EQ(CrvPointListFitCapacity(list), 6);
    // Three of the five places are taken, so two more adds succeed without growing and the third
    // is refused, leaving the count at 5.
    list->growthStep = 0;
    EXPECT_EQ(CrvPointListAdd(list, 8, 5), 1);
    EXPECT_EQ(CrvPointListAdd(list, 9, 5), 1);
    EXPECT_EQ(CrvPointListAdd(list, 10, 5), 0);  // full and not allowed to grow
    EXPECT_EQ(list->count, 5);
    EXPECT_EQ(CrvPointListAdd(nullptr, 1, 1), 0);
    EXPECT_EQ(CrvPointListFitCapacity(nullptr), -1);
    EXPECT_EQ(CrvPointListLast(nullptr, &last), 0);
    CrvPointListFree(list);
    CrvPointListFree(nullptr);
}

TEST(CrvFit, CurvatureAndCorners) {
    CrvPointList *line = ListOf({{0, 0}, {10, 5}, {20, 10}, {30, 15}, {40, 20}, {50, 25}, {60, 30}});
    for (int i = 0; i < line->count; ++i) EXPECT_EQ(line->values[i], 0) << i;
    CrvPointListFree(line);
    // The bend is at index 3, the point (30, 0), with straight legs of three steps on either side.
    CrvPointList *corner = ListOf({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {30, 10}, {30, 20}, {30, 30}});
    EXPECT_GT(corner->values[3], 60);
    EXPECT_EQ(corner->values[corner->count - 1], 0);
    EXPECT_EQ(corner->values[corner->count - 2], 0);
    EXPECT_EQ(CrvNextCorner(corner->values, 0, corner->count, kCorner), 3);
    // The search begins after the index given, so a corner is not found twice. With no corner left
    // it answers the last index, here 6, which closes the final run.
    EXPECT_EQ(CrvNextCorner(corner->values, 3, corner->count, kCorner), corner->count - 1);
    CrvPointListFree(corner);
    const int32_t values[10] = {0, 0, 0, 0, 0, 7, 0, 7, 0, 0};
    EXPECT_EQ(CrvSplitPoint(values, 0, 9), 7);  // the later of two equal values
    // Without any bend there is no peak to split at, so the split falls two thirds of the way
    // along.
    const int32_t flat[10] = {};
    EXPECT_EQ(CrvSplitPoint(flat, 0, 9), 6);  // (0 + 2 x 9) / 3
}

TEST(CrvFit, CubicOfThreePoints) {
    const POINT q[3] = {{0, 0}, {30, 40}, {60, 0}};
    // The lengths 3 and 6 must not matter, only the directions. The legs measure 50 + 50 = 100, so
    // the controls lie 33.3 from each end: x = 33, and 60 - 33.3 = 26.7, rounded to 27.
    const POINT t1 = {3, 0}, t2 = {-6, 0};
    POINT b[4];
    EXPECT_EQ(CrvFitCubic(3, 0, 0, q, b, &t1, &t2, 1), 0.0);
    // One third of the polyline's 100 units along each tangent.
    EXPECT_TRUE(b[1].x == 33 && b[1].y == 0) << b[1].x;
    EXPECT_TRUE(b[2].x == 27 && b[2].y == 0) << b[2].x;
    // A stroke that goes back on itself has no tangent: the control sits on its end
    // instead of coming from 0/0.
    const POINT back[3] = {{0, 0}, {40, 0}, {0, 0}};
    const POINT zero = {0, 0};
    EXPECT_EQ(CrvFitCubic(3, 0, 0, back, b, &zero, &zero, 3), 0.0);
    EXPECT_TRUE(b[1].x == 0 && b[1].y == 0 && b[2].x == 0 && b[2].y == 0);
    // A system without a solution answers 1e16.
    const POINT four[4] = {{0, 0}, {10, 1}, {20, 1}, {30, 0}};
    EXPECT_EQ(CrvFitCubic(4, 0, 0, four, b, &zero, &zero, 1), 1e16);
}

// A fit may start from sums held by an earlier call instead of adding up every point again. The
// results are compared for exact equality, so resuming has to give the very same doubles as
// starting over.
TEST(CrvFit, RunningSumsMatchAFreshFit) {
    std::vector<POINT> arc = Arc(0, 0, 500, 0, 2.5, 40);
    const POINT t1 = {0, 100}, t2 = {60, -60};
    POINT fresh[4], grown[4];
    double e1 = CrvFitCubic(30, 0, 0, arc.data(), fresh, &t1, &t2, 2);
    CrvFitCubic(41, 0, 29, arc.data(), grown, &t1, &t2, 2);  // keeps points 0 .. 28
    // Only point 29 has to be added to the 29 already held.
    double e2 = CrvFitCubic(30, 29, 29, arc.data(), grown, &t1, &t2, 2);
    EXPECT_EQ(e1, e2);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(fresh[i].x == grown[i].x && fresh[i].y == grown[i].y) << i;
    // Stored before the fresh fit below runs, so that this call still meets the sums for 29 points
    // and has to cope with needing only 20.
    double e3 = CrvFitCubic(20, 29, 19, arc.data(), grown, &t1, &t2, 2);  // shorter than what is held
    EXPECT_EQ(e3, CrvFitCubic(20, 0, 0, arc.data(), fresh, &t1, &t2, 2));
}

TEST(CrvFit, StrokeShapes) {
    std::vector<POINT> straight;
    for (int i = 0; i <= 40; ++i) straight.push_back({i * 25, i * 10});
    Fitted line = Fit(straight);
    ASSERT_EQ(line.points.size(), 2u);
    EXPECT_EQ(line.nodes[0], 0x04);
    EXPECT_EQ(line.nodes[1], 0x44);  // one straight segment, its end a cusp

    std::vector<POINT> angle;
    for (int i = 0; i <= 20; ++i) angle.push_back({i * 20, 0});
    // Starts at 1 because the first leg already ends on (400, 0).
    for (int i = 1; i <= 20; ++i) angle.push_back({400, i * 20});
    Fitted right = Fit(angle);
    int corner = -1;
    // Control points are passed over, since one may land on the same coordinates as the corner
    // without being a node of the path.
    for (size_t i = 0; i < right.points.size(); ++i)
        if (right.points[i].x == 400 && right.points[i].y == 0 &&
            NodeKind(right.nodes[i]) != NODE_KIND_CONTROL)
            corner = static_cast<int>(i);
    ASSERT_GE(corner, 0);
    EXPECT_EQ(NodeType(right.nodes[corner]), NODE_TYPE_CUSP);

    Fitted gentle = Fit(Arc(0, 0, 3000, 0, 4.5, 300));
    EXPECT_EQ(NodeKind(gentle.nodes.back()), NODE_KIND_CURVE);
    EXPECT_EQ(NodeType(gentle.nodes.back()), NODE_TYPE_CUSP);
    int inner = 0;
    // Leaves out both ends of the path, as the last node is a cusp. The count of inner nodes keeps
    // the loop from passing without having checked anything, and demands more than one cubic.
    for (size_t i = 1; i + 1 < gentle.points.size(); ++i) {
        if (NodeKind(gentle.nodes[i]) != NODE_KIND_CURVE) continue;
        EXPECT_EQ(NodeType(gentle.nodes[i]), NODE_TYPE_SMOOTH);
        ++inner;
    }
    EXPECT_GT(inner, 0);
}

TEST(CrvFit, CapacityStopsBeforeARunThatDoesNotFit) {
    std::vector<POINT> zigzag;
    // Six points at height 0, then six at 300, and so on: the jump from (150, 0) to (180, 300) and
    // its like force many short runs.
    for (int i = 0; i < 60; ++i) zigzag.push_back({i * 30, (i / 6) % 2 ? 300 : 0});
    CrvPointList *list = ListOf(zigzag);
    const int full = CrvPointListFitCapacity(list);
    // Eight spare elements past the full capacity let a write beyond the room show up as a changed
    // marker.
    std::vector<POINT> pts(full + 8);
    std::vector<uint8_t> nodes(full + 8);
    int need = CrvFitBezier(list, pts.data(), nodes.data(), full, kFlatness, kTolerance, kCorner);
    // A start and one cubic take 4 points, so more than 4 means there is a later run to be cut
    // off.
    ASSERT_GT(need, 4);
    // Tries each room too small for the whole path. The markers are renewed every time, because
    // the previous round has written over some of them.
    for (int room = 1; room < need; ++room) {
        std::fill(nodes.begin(), nodes.end(), 0xEE);
        int written = CrvFitBezier(list, pts.data(), nodes.data(), room, kFlatness, kTolerance, kCorner);
        EXPECT_LE(written, room);
        for (int i = room; i < full + 8; ++i) ASSERT_EQ(nodes[i], 0xEE) << "room " << room << " index " << i;
    }
    EXPECT_EQ(CrvFitBezier(nullptr, pts.data(), nodes.data(), full, 5, 10, 5), -1);
    EXPECT_EQ(CrvFitBezier(list, nullptr, nodes.data(), full, 5, 10, 5), -1);
    CrvPointListFree(list);
}

TEST(CrvFit, EndList) {
    // Two open figures and a closed one.
    const POINT pts[9] = {{0, 0},   {10, 0},   {20, 0},   {50, 50}, {60, 60},
                          {0, 100}, {10, 100}, {10, 110}, {0, 100}};
    const uint8_t nodes[9] = {0x04, 0x44, 0x44, 0x04, 0x44, 0x0C, 0x44, 0x44, 0x48};
    CrvEndList *list = CrvEndListFromCurve(pts, nodes, 9);
    ASSERT_NE(list, nullptr);
    // Indices 0, 2, 3 and 4 are the ends of the open figures. Index 1 is inside the first one, and
    // the closed figure at 5 to 8 adds nothing.
    ASSERT_EQ(list->count, 4);
    EXPECT_EQ(list->nodeIndices[0], 0);
    EXPECT_EQ(list->nodeIndices[1], 2);
    EXPECT_EQ(list->nodeIndices[2], 3);
    EXPECT_EQ(list->nodeIndices[3], 4);
    WorldRect all;
    WorldRectSet(&all, -100, 200, 200, -100);
    EXPECT_EQ(CrvEndListPick(list, &all, CRV_PICK_START), 1);
    EXPECT_EQ(CrvEndListPickNode(list, CRV_PICK_START), 0);
    EXPECT_EQ(CrvEndListPick(list, &all, CRV_PICK_END), 1);
    EXPECT_EQ(CrvEndListPickNode(list, CRV_PICK_END), 2);  // never the one picked as start
    // This rectangle holds only the end at (0, 0), which is already the start pick, so picking an
    // end here fails. The checks after it show that the failed pick leaves node 2 in place.
    WorldRect near0;
    WorldRectSet(&near0, -1, 1, 1, -1);
    EXPECT_EQ(CrvEndListPick(list, &near0, CRV_PICK_END), 0);
    POINT p;
    EXPECT_EQ(CrvEndListPickPoint(list, CRV_PICK_END, &p), 1);
    EXPECT_TRUE(p.x == 20 && p.y == 0);
    CrvEndListFree(list);
    CrvEndList *none = CrvEndListFromCurve(pts + 5, nodes + 5, 4);
    EXPECT_EQ(CrvEndListIsEmpty(none), 1);
    EXPECT_EQ(CrvEndListHasPick(none, CRV_PICK_START), 0);
    CrvEndListFree(none);
}

// One stroke per line: kind, tolerance, flatness, the stroke's count and x y pairs, then the
// fitted count and x y node triples, with nodes in decimal. Tolerance comes first here, the
// reverse of the order CrvFitBezier takes, and the reading script depends on this layout.
void Write(FILE *f, const char *kind, const std::vector<POINT> &stroke, const Fitted &out) {
    std::fprintf(f, "%s %d %d %zu", kind, kTolerance, kFlatness, stroke.size());
    for (const POINT &p : stroke) std::fprintf(f, " %ld %ld", static_cast<long>(p.x), static_cast<long>(p.y));
    std::fprintf(f, " %zu", out.points.size());
    for (size_t i = 0; i < out.points.size(); ++i)
        std::fprintf(f, " %ld %ld %d", static_cast<long>(out.points[i].x), static_cast<long>(out.points[i].y),
                     out.nodes[i]);
    std::fprintf(f, "\n");
}

TEST(CrvFit, SampledStrokesForPython) {
    FILE *f = std::fopen("results.txt", "w");
    ASSERT_NE(f, nullptr);
    // The fixed seed repeats the same strokes on each run with a given standard library. All
    // groups draw from this one generator, so adding or removing a draw changes every random
    // stroke after it.
    std::mt19937 rng(911);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int n = 0; n < 40; ++n) {
        // Sweeps cover 0.3 to 2.8 radians, alternating in direction. Samples lie a little under 15
        // units apart: radius 1500 over 1 radian gives 110 steps of about 13.6.
        double r = 200 + 3000 * unit(rng), from = 6.28 * unit(rng),
               sweep = (0.3 + 2.5 * unit(rng)) * (n % 2 ? 1 : -1);
        Write(f, "arc", Arc(0, 0, r, from, from + sweep, 10 + static_cast<int>(r * std::fabs(sweep) / 15)),
              Fit(Arc(0, 0, r, from, from + sweep, 10 + static_cast<int>(r * std::fabs(sweep) / 15))));
    }
    for (int n = 0; n < 20; ++n) {
        std::vector<POINT> line;
        double a = 6.28 * unit(rng), step = 5 + 20 * unit(rng);
        for (int i = 0; i <= 30 + n; ++i)
            line.push_back({static_cast<int32_t>(std::lround(i * step * std::cos(a))),
                            static_cast<int32_t>(std::lround(i * step * std::sin(a)))});
        Write(f, "line", line, Fit(line));
    }
    for (int n = 0; n < 20; ++n) {
        std::vector<POINT> angle;
        double a = 6.28 * unit(rng), step = 10 + 20 * unit(rng);
        int legs = 15 + n;
        for (int i = 0; i <= legs; ++i)
            angle.push_back({static_cast<int32_t>(std::lround(i * step * std::cos(a))),
                             static_cast<int32_t>(std::lround(i * step * std::sin(a)))});
        POINT c = angle.back();
        // The second leg is the first direction turned by 90 degrees, (-sin a, cos a), measured
        // from the rounded corner so that both legs share that exact point.
        for (int i = 1; i <= legs; ++i)
            angle.push_back({c.x + static_cast<int32_t>(std::lround(-i * step * std::sin(a))),
                             c.y + static_cast<int32_t>(std::lround(i * step * std::cos(a)))});
        Write(f, "right", angle, Fit(angle));
    }
    for (int n = 0; n < 40; ++n) {
        // A freehand trace: a wandering heading with hand jitter of a few units.
        std::vector<POINT> trace;
        double x = 0, y = 0, heading = 6.28 * unit(rng), turn = 0;
        for (int i = 0; i < 80 + 4 * n; ++i) {
            // Each step keeps 0.8 of the last turn and adds at most 0.06, so the turn stays below
            // 0.06 / 0.2 = 0.3 radians per step.
            turn = 0.8 * turn + 0.12 * (unit(rng) - 0.5);
            heading += turn;
            x += 12 * std::cos(heading);
            y += 12 * std::sin(heading);
            // Jitter goes into the stored point only, never into x and y, so it does not build up
            // along the trace.
            trace.push_back({static_cast<int32_t>(std::lround(x + 4 * (unit(rng) - 0.5))),
                             static_cast<int32_t>(std::lround(y + 4 * (unit(rng) - 0.5)))});
        }
        Write(f, "trace", trace, Fit(trace));
    }
    // Back and forth along one line: no control may come from a 0/0.
    for (int n = 0; n < 10; ++n) {
        std::vector<POINT> back;
        for (int i = 0; i <= 10 + n; ++i) back.push_back({i * 15, 0});
        // Even n retraces the same points exactly; odd n comes back one unit beside them, which is
        // nearly but not quite degenerate. The turning point is not repeated.
        for (int i = 9 + n; i >= 0; --i) back.push_back({i * 15, n % 2});
        Write(f, "back", back, Fit(back));
    }
    std::fclose(f);
}

}  // namespace
