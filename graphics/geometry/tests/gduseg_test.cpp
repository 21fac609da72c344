// Segment geometry: the documented cases as tables, and random small-integer cases
// written to results.txt, which gduseg_ref.py recomputes with exact fractions and
// shapely.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <vector>

#include "graphics/geometry/gduseg.h"

namespace {

// Output target for the emitters. Both arrays run 8 entries past GDU_PATH_ROOM and start out
// filled with markers, so a write beyond the room lands in owned memory and shows up as a changed
// 0xEE.
struct Out {
    std::vector<POINT> points = std::vector<POINT>(GDU_PATH_ROOM + 8, POINT{-7, -7});
    std::vector<uint8_t> nodes = std::vector<uint8_t>(GDU_PATH_ROOM + 8, 0xEE);
    // Points into the two vectors above, so it must stay declared after them. A copied Out would
    // still refer to the storage of the one it was copied from.
    GduPathBuf buf{points.data(), nodes.data(), 0};
};

TEST(GduSeg, Subdivision) {
    const POINT c[4] = {{0, 0}, {100, 300}, {400, 300}, {500, 0}};
    POINT out[40];
    for (auto &p : out) p = {-1, -1};
    EXPECT_EQ(GduSubdivideBezier(c, out, 8), 8);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[8].x, 500);
    EXPECT_EQ(out[8].y, 0);
    EXPECT_EQ(out[9].x, -1);  // nine points, no more
    // A request for 40 pieces is cut to 32, which makes 33 points. Slot 33 still holds the marker
    // from the fill at the top, since the calls before this one stopped earlier.
    EXPECT_EQ(GduSubdivideBezier(c, out, 40), 32);
    EXPECT_EQ(out[32].x, 500);
    EXPECT_EQ(out[33].x, -1);
    EXPECT_EQ(GduSubdivideBezier(c, out, 1), 1);
    EXPECT_EQ(out[1].x, 500);
    // The one-piece call left the curve's end here. The marker goes back so that the zero-piece
    // call can be seen to write no second point.
    out[1] = {-1, -1};
    EXPECT_EQ(GduSubdivideBezier(c, out, 0), 0);
    EXPECT_EQ(out[0].x, 0);
    EXPECT_EQ(out[1].x, -1);

    // The rows sit on both sides of the steps and fit the larger of |w| and |h|: below 30 gives 4
    // pieces, from 30 gives 8, from 160 gives 16, from 650 gives 32. The sum does not decide, as
    // 649 and 10 still give 16.
    struct Case {
        int32_t w, h;
        int pieces;
    } cases[] = {{649, 10, 16}, {650, 10, 32}, {29, 29, 4}, {10, 30, 8}, {159, -3, 8}, {0, -160, 16}};
    for (const Case &k : cases) {
        const POINT s[4] = {{0, 0}, {k.w / 3, k.h}, {k.w, 0}, {k.w, k.h}};
        EXPECT_EQ(GduBezierPieceCount(nullptr, s), k.pieces) << k.w << "x" << k.h;
    }
    // From t1 = 1 the sub-curve is the input curve, as listed.
    POINT sub[4];
    // An empty range at the end gives back the whole curve, so a piece of no length cannot be
    // taken from here as a point. The last loop of EmitterRoom checks that GduEmitSegmentPiece
    // yields the point.
    GduBezierSubCurve(c, 1.0, 1.0, sub);
    for (int i = 0; i < 4; ++i) EXPECT_EQ(sub[i].x, c[i].x);
}

// Segment AB against segment CD. t1 runs along AB and t2 along CD; they and touch are compared
// only in rows where accept is 1.
struct Words {
    POINT a, b, c, d;
    unsigned word;
    int accept, touch;
    double t1, t2;
};

TEST(GduSeg, ClassificationWords) {
    // A crossing at a corner belongs to the segment that starts there, so an outline passing
    // through it is counted once. If one segment ends at (5, 0) on AB and the next starts there,
    // the first is declined (0x2214) and the second accepted with t1 = 0.5, t2 = 0 (0x1214). In
    // the accepted rows touch is 0 for a proper crossing, 1 for C on AB, 2 for C at A and 3 for A
    // on CD.
    const Words cases[] = {
        {{0, 0}, {10, 0}, {5, -5}, {5, 5}, 0x0214, 1, 0, 0.5, 0.5},  // proper crossing
        {{0, 0}, {10, 0}, {5, 0}, {5, 5}, 0x1214, 1, 1, 0.5, 0},     // C on AB
        {{0, 0}, {10, 0}, {5, -5}, {5, 0}, 0x2214, 0, 0, 0, 0},      // D on AB: next segment's
        {{0, 0}, {10, 0}, {20, -5}, {20, 5}, 0x0242, 0, 0, 0, 0},    // only CD straddles
        {{0, 0}, {10, 0}, {0, 5}, {10, 5}, 0x0001, 0, 0, 0, 0},      // parallel
        {{0, 0}, {10, 0}, {5, 0}, {20, 0}, 0x0008, 1, 1, 0.5, 0},    // collinear, C inside
        {{0, 0}, {10, 0}, {0, 0}, {20, 0}, 0x0008, 1, 2, 0, 0},      // collinear from A
        {{0, 0}, {10, 0}, {-5, 0}, {5, 0}, 0x0008, 0, 0, 0, 0},      // collinear, D inside
        {{0, 0}, {10, 10}, {10, 0}, {0, 10}, 0x0214, 1, 0, 0.5, 0.5},
        {{5, 0}, {5, 10}, {0, 0}, {10, 0}, 0x0294, 1, 3, 0, 0.5},   // A on CD
    };
    for (const Words &k : cases) {
        POINT x = {0, 0};
        // Classification has to come first: the acceptance call takes both its word and the point
        // it stored in x.
        unsigned word = GduClassifySegments(&k.a, &k.b, &k.c, &k.d, &x);
        EXPECT_EQ(word, k.word) << k.c.x << "," << k.c.y;
        double t1 = -1, t2 = -1;
        int touch = -1;
        EXPECT_EQ(GduAcceptCrossing(&k.a, &k.b, &k.c, &k.d, &x, word, &t1, &t2, &touch), k.accept) << k.c.x;
        if (k.accept) {
            EXPECT_EQ(touch, k.touch);
            EXPECT_DOUBLE_EQ(t1, k.t1);
            EXPECT_DOUBLE_EQ(t2, k.t2);
        }
    }
    double t, u;
    // The point (10, 0) ends the first segment and starts the second, hence t = 1 and u = 0.
    EXPECT_EQ(GduIntersectSegments(0, 0, 10, 0, 10, 0, 10, 10, &t, &u), 1);  // shared end
    EXPECT_EQ(t, 1);
    EXPECT_EQ(u, 0);
    EXPECT_EQ(GduIntersectSegments(0, 0, 10, 0, 0, 5, 10, 5, &t, &u), 0);  // parallel
}

TEST(GduSeg, Containment) {
    const POINT sq[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    // The two node arrays differ in bit 0x08, the closed flag, carried here by the first and last
    // node.
    const uint8_t closed[5] = {0x0C, 0x44, 0x44, 0x44, 0x48};
    const uint8_t open[5] = {0x04, 0x44, 0x44, 0x44, 0x44};
    const POINT diamond[5] = {{5, 0}, {10, 5}, {5, 10}, {0, 5}, {5, 0}};
    // The notch at (5, 5) lies level with both test points, one on each side. Whichever way a
    // horizontal ray runs, one of the two points meets the notch, and counting it as a single
    // crossing would turn that answer round.
    const POINT vee[6] = {{0, 0}, {10, 0}, {10, 10}, {5, 5}, {0, 10}, {0, 0}};
    const uint8_t veeNodes[6] = {0x0C, 0x44, 0x44, 0x44, 0x44, 0x48};
    struct Case {
        const POINT *pts;
        const uint8_t *nodes;
        int count;
        POINT t;
        int result, inside;
    } cases[] = {
        {sq, closed, 5, {10, 10}, 0, 0},  // on a vertex
        {sq, closed, 5, {4, 0}, 0, 0},    // on a horizontal edge
        {sq, closed, 5, {10, 4}, 0, 0},   // on a vertical edge
        {sq, closed, 5, {4, 4}, 1, 1},
        {sq, closed, 5, {14, 4}, 1, 0},
        {sq, open, 5, {4, 4}, 1, 0},      // no closed flag anywhere: nothing is inside
        {diamond, closed, 5, {2, 5}, 1, 1},   // the ray passes a vertex where the outline goes on
        {diamond, closed, 5, {-1, 5}, 1, 0},
        {vee, veeNodes, 6, {2, 5}, 1, 1},     // ... and one where it turns back
        {vee, veeNodes, 6, {7, 5}, 1, 1},
    };
    for (const Case &k : cases) {
        int inside = -1;
        EXPECT_EQ(GduPathContainsPoint(k.pts, k.nodes, k.count, &k.t, &inside), k.result) << k.t.x << "," << k.t.y;
        // Result 0 means the point lies on the outline; what inside holds then is not checked.
        if (k.result) {
            EXPECT_EQ(inside, k.inside) << k.t.x << "," << k.t.y;
        }
    }
}

TEST(GduSeg, EmitterRoom) {
    const POINT sq[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    const uint8_t nodes[5] = {0x0C, 0x44, 0x54, 0x44, 0x48};
    GduPathRef path = {sq, nodes, 5};
    {
        // Forward from the last segment goes on with the first one of the same figure.
        Out o;
        // A segment is named by the index of its end node. The walk starts at (0, 5) on segment 4,
        // but the output begins with the next corner, (0, 0): the starting point is not written,
        // so whoever joins pieces has to supply it.
        ASSERT_EQ(GduEmitPathBetween(&path, 4, 1, 0.5, 0.5, &o.buf, 1), 1);
        ASSERT_EQ(o.buf.count, 2);
        EXPECT_EQ(o.points[0].x, 0);
        EXPECT_EQ(o.points[0].y, 0);
        EXPECT_EQ(o.points[1].x, 5);
        EXPECT_EQ(o.points[1].y, 0);
        // Backward, smoothness copied from the node arrived at.
        Out b;
        // From (5, 10) back to the corner (10, 10), then half of segment 2 to (10, 5). The corner
        // keeps the 0x10 bit of its source node.
        ASSERT_EQ(GduEmitPathBetween(&path, 3, 2, 0.5, 0.5, &b.buf, 0), 1);
        ASSERT_EQ(b.buf.count, 2);
        EXPECT_EQ(b.points[0].x, 10);
        EXPECT_EQ(b.points[0].y, 10);
        EXPECT_EQ(b.nodes[0], 0x54);
        EXPECT_EQ(b.points[1].x, 10);
        EXPECT_EQ(b.points[1].y, 5);
    }
    // One line node for the start segment, then the last piece needs count + 4 < 4096.
    struct Case {
        // From GDU_EMIT_LIMIT - 2 the line node brings the count to GDU_EMIT_LIMIT - 1, which
        // still leaves room for the last piece. Starting one higher reaches the limit and fails.
        int start, want;
    } walk[] = {{GDU_EMIT_LIMIT - 2, 1}, {GDU_EMIT_LIMIT - 1, 0}, {GDU_EMIT_LIMIT, 0}};
    for (const Case &k : walk) {
        Out o;
        // Presetting the count makes the buffer look nearly full without filling it.
        o.buf.count = k.start;
        EXPECT_EQ(GduEmitPathBetween(&path, 1, 2, 0.5, 0.5, &o.buf, 1), k.want) << k.start;
        EXPECT_EQ(o.nodes[GDU_PATH_ROOM], 0xEE);
    }
    // A tiny sweep adds a single node and must leave one slot of the room free. Larger sweeps add
    // three nodes per curve, and the counts fit one curve per quarter turn begun: 1.0 gives 3, 2.0
    // gives 6, 6.0 gives 12. A refused arc leaves the count unchanged.
    struct Arc {
        int start;
        double sweep;
        int want, added;
    } arcs[] = {{GDU_PATH_ROOM - 2, 0.01, 1, 1}, {GDU_PATH_ROOM - 1, 0.01, 0, 0}, {GDU_EMIT_LIMIT - 1, 1.0, 1, 3},
                {GDU_EMIT_LIMIT, 1.0, 0, 0},       {0, 6.0, 1, 12},                 {0, 2.0, 1, 6}};
    for (const Arc &k : arcs) {
        Out o;
        o.buf.count = k.start;
        EXPECT_EQ(GduEmitArc(0.5, 0.5 + k.sweep, 0, 100, 100, 1000, &o.buf), k.want) << k.start;
        EXPECT_EQ(o.buf.count - k.start, k.added) << k.start;
        EXPECT_EQ(o.nodes[GDU_PATH_ROOM], 0xEE);
    }
    // A piece of no length on a Bezier segment, even at its end, is its point only.
    const POINT bez[4] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}};
    // The top two bits give the kind: 0 starts a figure, 1 ends a line, 3 is a control point and 2
    // ends the curve. The piece below still comes out as a line node, 0x44.
    const uint8_t bezNodes[4] = {0x0C, 0xC0, 0xC0, 0x88};
    GduPathRef curve = {bez, bezNodes, 4};
    for (int forward : {1, 0}) {
        Out o;
        ASSERT_EQ(GduEmitSegmentPiece(&curve, 3, 1.0, 1.0, &o.buf, forward), 1);
        ASSERT_EQ(o.buf.count, 1);
        EXPECT_EQ(o.points[0].x, 100);
        EXPECT_EQ(o.points[0].y, 0);
        EXPECT_EQ(o.nodes[0], 0x44);
    }
}

// Random cases for the exact checks.
TEST(GduSeg, WriteRandomCases) {
    FILE *f = std::fopen("results.txt", "w");
    ASSERT_NE(f, nullptr);
    // The fixed seed repeats the same cases with the same standard library. An added or moved draw
    // changes the cases after it, which does no harm to the comparison because the inputs are
    // written beside the results.
    std::mt19937 rng(20261213);
    auto small = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    for (int i = 0; i < 3000; ++i) {
        POINT p[4];
        for (auto &q : p) q = {small(-4, 4), small(-4, 4)};
        // Makes C equal to A or B in turn: A at i = 0, B at i = 5.
        if (i % 5 == 0) p[2] = p[(i / 5) % 2];  // shared ends
        // Uses C as the line above left it, so both edits can combine. At i = 35, C is B and CD
        // runs on from AB in one line; at i = 70, C is A and CD is AB itself.
        if (i % 7 == 0) p[3] = {p[2].x + (p[1].x - p[0].x), p[2].y + (p[1].y - p[0].y)};  // parallel
        // Moves C onto the line through A and B, as far beyond B as A is before it; D keeps its
        // value. From A (0, 0) and B (1, 2), C becomes (2, 4), so coordinates can leave the -4 to
        // 4 range.
        if (i % 11 == 0) p[2] = {p[0].x + 2 * (p[1].x - p[0].x), p[0].y + 2 * (p[1].y - p[0].y)};  // collinear
        // Segments of no length are never passed.
        if ((p[0].x == p[1].x && p[0].y == p[1].y) || (p[2].x == p[3].x && p[2].y == p[3].y)) continue;
        double t = -9, u = -9;
        int r = GduIntersectSegments(p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y, &t, &u);
        POINT x = {0, 0};
        unsigned word = GduClassifySegments(&p[0], &p[1], &p[2], &p[3], &x);
        double t1 = -9, t2 = -9;
        int touch = -1;
        // The acceptance call gets a copy because it takes the point by address; the record holds
        // the point before and after.
        POINT xa = x;
        int acc = GduAcceptCrossing(&p[0], &p[1], &p[2], &p[3], &xa, word, &t1, &t2, &touch);
        // Seventeen significant digits bring a double back exactly. The fields are told apart by
        // position, so a change in their order has to be made in gduseg_ref.py too.
        std::fprintf(f, "S %ld %ld %ld %ld %ld %ld %ld %ld %d %.17g %.17g %u %ld %ld %d %.17g %.17g %d %ld %ld\n",
                     p[0].x, p[0].y, p[1].x, p[1].y, p[2].x, p[2].y, p[3].x, p[3].y, r, t, u, word, x.x, x.y, acc,
                     t1, t2, touch, xa.x, xa.y);
    }
    // Containment: random polygons on a small grid, every grid point tested.
    for (int i = 0; i < 60; ++i) {
        int n = small(3, 7);
        std::vector<POINT> pts;
        std::vector<uint8_t> nodes;
        for (int k = 0; k < n; ++k) {
            pts.push_back({small(0, 8), small(0, 8)});
            nodes.push_back(k == 0 ? 0x0C : 0x44);
        }
        pts.push_back(pts[0]);
        nodes.push_back(0x48);
        std::fprintf(f, "P %d", n + 1);
        for (const POINT &q : pts) std::fprintf(f, " %ld %ld", q.x, q.y);
        std::fprintf(f, "\n");
        // Corners lie on 0 to 8, so the range -1 to 9 adds a ring of points outside the polygon.
        for (int y = -1; y <= 9; ++y)
            for (int x = -1; x <= 9; ++x) {
                POINT t = {x, y};
                int inside = -1;
                int r = GduPathContainsPoint(pts.data(), nodes.data(), n + 1, &t, &inside);
                std::fprintf(f, "Q %d %d %d %d\n", x, y, r, r ? inside : -1);
            }
    }
    // Subdivision, splits and sub-curves of random curves.
    for (int i = 0; i < 300; ++i) {
        POINT c[4];
        for (auto &q : c) q = {small(-5000, 5000), small(-5000, 5000)};
        // Powers of two from 1 to 32; with the starting point, 32 pieces just fill out[33].
        int n = 1 << small(0, 5);
        POINT out[33];
        int m = GduSubdivideBezier(c, out, n);
        std::fprintf(f, "B %ld %ld %ld %ld %ld %ld %ld %ld %d", c[0].x, c[0].y, c[1].x, c[1].y, c[2].x, c[2].y, c[3].x,
                     c[3].y, m);
        for (int k = 0; k <= m; ++k) std::fprintf(f, " %ld %ld", out[k].x, out[k].y);
        std::fprintf(f, "\n");
        // Sixty-fourths are exact in a double, so the integer in the record stands for precisely
        // the parameter that was passed.
        int k64 = small(0, 64);
        POINT left[4], right[4];
        GduSplitBezierAt(c, k64 / 64.0, left, right);
        std::fprintf(f, "L %d", k64);
        for (int k = 0; k < 4; ++k) std::fprintf(f, " %ld %ld", left[k].x, left[k].y);
        for (int k = 0; k < 4; ++k) std::fprintf(f, " %ld %ld", right[k].x, right[k].y);
        std::fprintf(f, "\n");
        // The start stops at 63, which keeps clear of t1 = 1, where the whole curve comes back.
        // Equal ends remain possible.
        int a = small(0, 63), b = small(a, 64);
        POINT sub[4];
        GduBezierSubCurve(c, a / 64.0, b / 64.0, sub);
        std::fprintf(f, "U %d %d", a, b);
        for (int k = 0; k < 4; ++k) std::fprintf(f, " %ld %ld", sub[k].x, sub[k].y);
        std::fprintf(f, "\n");
        POINT lp;
        GduLinePointAt(&c[0], &c[1], k64 / 64.0, &lp);
        std::fprintf(f, "N %d %ld %ld\n", k64, lp.x, lp.y);
    }
    // Arcs.
    for (int i = 0; i < 200; ++i) {
        // Angles in hundredths of a radian up to 6.28, just short of a full turn. The direction
        // flag follows the sign of the sweep, with a sweep of zero counted as not clockwise.
        double start = small(-628, 628) / 100.0, sweep = small(-628, 628) / 100.0;
        int cw = sweep < 0;
        int32_t cx = small(-1000, 1000), cy = small(-1000, 1000), r = small(1, 5000);
        Out o;
        ASSERT_EQ(GduEmitArc(start, start + sweep, cw, cx, cy, r, &o.buf), 1);
        std::fprintf(f, "R %.17g %.17g %d %ld %ld %ld %d", start, start + sweep, cw, static_cast<long>(cx),
                     static_cast<long>(cy), static_cast<long>(r), o.buf.count);
        for (int k = 0; k < o.buf.count; ++k) std::fprintf(f, " %ld %ld %d", o.points[k].x, o.points[k].y, o.nodes[k]);
        std::fprintf(f, "\n");
    }
    std::fclose(f);
}

}  // namespace
