// Bezier mathematics: the edge cases as tables, and random segments and paths written
// to results.txt for bezier_ref.py (exact Bernstein values with fractions, and a plain
// polyline port for lengths and located points).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/geometry/bezier.h"
#include "graphics/cgi/cgi.h"

namespace bezier_test {

// An arch symmetric about x = 500. Its middle is (500, 750), since y is (0 + 3 * 1000 + 3 * 1000 +
// 0) / 8; the split and flatten tests look for that point.
const POINT kArch[4] = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};

// The parallel arrays of a path under test. Points must go in through Add, which keeps both
// vectors the same length; Count reads the points alone.
struct Path {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    void Add(int32_t x, int32_t y, uint8_t node) {
        points.push_back({x, y});
        nodes.push_back(node);
    }
    int Count() const { return static_cast<int>(points.size()); }
};

TEST(Bez, PieceCounts) {
    // The wanted counts are n / 8 below an extent of 30, n / 4 from 30, n / 2 from 160 and n from
    // 650, in whole numbers: 200 with n = 12 gives 6, and 10 with n = 7 gives 0. The pairs 29/30,
    // 159/160 and 649/650 pin both sides of each step.
    struct Case {
        int32_t extent;
        int n, want;
    } cases[] = {{29, 32, 4}, {30, 32, 8}, {159, 32, 8}, {160, 32, 16}, {649, 32, 16}, {650, 32, 32},
                 {100000, 32, 32}, {-5, 32, 4}, {700, 16, 16}, {200, 12, 6}, {10, 7, 0}};
    for (const Case &c : cases) EXPECT_EQ(BezPiecesForExtent(c.extent, c.n), c.want) << c.extent << "/" << c.n;
    EXPECT_EQ(BezPiecesForRect(0, 0, 20, -700), 32);  // the height counts by magnitude
    EXPECT_EQ(BezPiecesForRect(0, 0, 200, 0), 16);
    // The larger side decides: height 40 gives 64 / 4 = 16, where width 10 alone would give 8.
    EXPECT_EQ(BezPiecesForRectN(0, 40, 10, 0, 64), 16);

    WorldRect r;
    const POINT flat[4] = {{5, 7}, {5, 7}, {5, 7}, {5, 7}};
    // Right and top lie one past the largest coordinate, so even four equal points get a box one
    // unit wide and high.
    BezControlBounds(flat, &r);
    EXPECT_EQ(r.left, 5);
    EXPECT_EQ(r.right, 6);
    EXPECT_EQ(r.bottom, 7);
    EXPECT_EQ(r.top, 8);
    const POINT small[4] = {{0, 0}, {10, 20}, {20, 20}, {29, 0}};
    // The points span 29, just under the step at 30. Counting the extra unit of the bounds would
    // make it 30 and give 8 pieces.
    EXPECT_EQ(BezPieceCount(nullptr, small), 4);
    EXPECT_EQ(BezPieceCount(nullptr, kArch), 32);
    // Measured on the device: a tenth of the size.
    CGIContext ctx = {};
    ctx.mapMode = 8;
    ctx.windowExtX = ctx.windowExtY = 10;
    ctx.viewportExtX = ctx.viewportExtY = 1;
    // The 1000 units of the arch become 100 on the device, which falls between 30 and 159.
    EXPECT_EQ(BezPieceCount(&ctx, kArch), 8);
}

// A split into count pieces writes count + 1 points, both ends included, and returns count. The
// cases fix the rounding, the smallest counts and what stays untouched on refusal.
TEST(Bez, SplitGoldenPointsAndRefusals) {
    POINT out[9];
    ASSERT_EQ(BezSplitBezier(kArch, out, 4), 4);
    // Fractions are dropped, not rounded: a quarter of the way along the exact point is (156.25,
    // 562.5), and at three quarters x is 843.75, wanted as 843.
    const POINT want4[5] = {{0, 0}, {156, 562}, {500, 750}, {843, 562}, {1000, 0}};
    for (int i = 0; i < 5; ++i) EXPECT_TRUE(out[i].x == want4[i].x && out[i].y == want4[i].y) << i;
    ASSERT_EQ(BezSplitBezier(kArch, out, 2), 2);
    EXPECT_TRUE(out[1].x == 500 && out[1].y == 750 && out[2].x == 1000 && out[2].y == 0);
    ASSERT_EQ(BezSplitBezier(kArch, out, 1), 1);
    EXPECT_TRUE(out[0].x == 0 && out[1].x == 1000 && out[1].y == 0);

    // Counts that are not powers of two would overrun the work arrays: refused, and
    // nothing is written.
    for (int count : {3, 5, 6, 12, -1, -8}) {
        std::memset(out, 0x5A, sizeof out);
        EXPECT_EQ(BezSplitBezier(kArch, out, count), -1) << count;
        EXPECT_EQ(out[0].x, 0x5A5A5A5A);
    }
    std::memset(out, 0x5A, sizeof out);
    EXPECT_EQ(BezSplitBezier(kArch, out, 0), 0);
    // Zero pieces is no refusal: the start point is written, the second slot keeps its fill
    // pattern and the result is 0.
    EXPECT_TRUE(out[0].x == 0 && out[0].y == 0 && out[1].x == 0x5A5A5A5A);
    // Work memory that cannot be had.
    EXPECT_EQ(BezSplitBezier(kArch, out, 1 << 28), -1);

    POINT fine[33];
    ASSERT_EQ(BezFlattenSegment(nullptr, kArch, fine), 32);
    EXPECT_TRUE(fine[16].x == 500 && fine[16].y == 750 && fine[32].x == 1000);
}

// Two arches joined at (1000, 0), the second turned downwards. The joint is stored once, as the
// end of the first curve, so the path has 7 nodes rather than 8.
Path TwoCurves() {
    Path p;
    p.Add(0, 0, NODE_MOVE | NODE_MARKED);
    p.Add(0, 1000, NODE_CONTROL);
    p.Add(1000, 1000, NODE_CONTROL);
    p.Add(1000, 0, NODE_CURVE | NODE_MARKED);
    p.Add(1000, -1000, NODE_CONTROL);
    p.Add(2000, -1000, NODE_CONTROL);
    p.Add(2000, 0, NODE_CURVE | NODE_MARKED);
    return p;
}

// Counting and flattening must agree on every row, since callers size their arrays by the count. A
// start with nothing drawn from it is dropped, a stray curve end adds no point, and a curve
// lacking controls, an end or a point to run from refuses the whole path.
TEST(Bez, FlattenAndCountTable) {
    struct Case {
        const char *what;
        std::vector<uint8_t> nodes;
        int want;  // points written, -1 refused
    } cases[] = {
        {"start after start", {NODE_MOVE, NODE_MOVE, NODE_LINE}, 2},
        {"lone start", {NODE_MOVE}, 0},
        {"lines", {NODE_MOVE, NODE_LINE, NODE_LINE}, 3},
        {"curve", {NODE_MOVE, NODE_CONTROL, NODE_CONTROL, NODE_CURVE}, 1 + 4},
        {"curve cut short", {NODE_MOVE, NODE_CONTROL, NODE_CONTROL}, -1},
        {"curve cut shorter", {NODE_MOVE, NODE_LINE, NODE_CONTROL}, -1},
        {"leading control", {NODE_CONTROL, NODE_CONTROL, NODE_CURVE, NODE_LINE}, -1},
        {"curve with nothing written before it", {NODE_CURVE, NODE_CONTROL, NODE_CONTROL, NODE_CURVE}, -1},
        {"curve after a dropped start", {NODE_MOVE, NODE_MOVE, NODE_CONTROL, NODE_CONTROL, NODE_CURVE}, 5},
        {"stray curve end", {NODE_MOVE, NODE_CURVE, NODE_LINE}, 2},
    };
    for (const Case &c : cases) {
        int n = static_cast<int>(c.nodes.size());
        std::vector<POINT> pts(n);
        for (int i = 0; i < n; ++i) pts[i] = {i * 3, i * 2};  // small: curves in 4 pieces
        EXPECT_EQ(BezCountFlattenedPoints(nullptr, pts.data(), c.nodes.data(), n), c.want) << c.what;
        std::vector<POINT> out(64);
        std::vector<uint8_t> outNodes(64);
        EXPECT_EQ(BezFlattenPath(pts.data(), c.nodes.data(), n, out.data(), outNodes.data(), 64), c.want) << c.what;
        if (c.want > 0) {
            // One slot too few is refused with -1, whereas a capacity of 0 is answered with 0.
            EXPECT_EQ(BezFlattenPath(pts.data(), c.nodes.data(), n, out.data(), outNodes.data(), c.want - 1), -1)
                << c.what;
            EXPECT_EQ(BezFlattenPath(pts.data(), c.nodes.data(), n, out.data(), outNodes.data(), 0), 0) << c.what;
        }
    }
    Path p = TwoCurves();
    std::vector<POINT> out(80);
    std::vector<uint8_t> outNodes(80);
    // Each curve spans 1000 and takes 32 pieces; with the shared joint written once that makes 1 +
    // 32 + 32 = 65 points.
    ASSERT_EQ(BezFlattenPath(p.points.data(), p.nodes.data(), p.Count(), out.data(), outNodes.data(), 80), 65);
    EXPECT_EQ(outNodes[0], NODE_MOVE);
    for (int i = 1; i < 65; ++i) EXPECT_EQ(outNodes[i], NODE_LINE);
    EXPECT_TRUE(out[64].x == 2000 && out[64].y == 0);
}

TEST(Bez, LengthsTable) {
    Path p = TwoCurves();
    int one = BezGetPathLength(p.points.data(), p.nodes.data(), 4);
    int both = BezGetPathLength(p.points.data(), p.nodes.data(), p.Count());
    // The exact length of the arch is 2000. The measured length is a sum of chords between
    // whole-number points, so the bound is loose.
    EXPECT_GT(one, 1900);
    EXPECT_EQ(both, 2 * one);  // the second curve is the first mirrored
    EXPECT_EQ(BezGetPathLengthN(p.points.data(), p.nodes.data(), p.Count(), 24), -1);  // 24 pieces cannot be split
    EXPECT_EQ(BezGetPathLength(p.points.data(), p.nodes.data(), 3), -1);               // cut short

    const POINT pts[5] = {{0, 0}, {3, 4}, {100, 100}, {100, 110}, {105, 110}};
    const uint8_t nodes[5] = {NODE_MOVE, NODE_LINE, NODE_MOVE, NODE_LINE, NODE_LINE};
    int32_t lengths[5];
    BezGetPathLengths(pts, nodes, 5, lengths);
    // A running total over the whole path. The jump to a new figure adds nothing, so the start at
    // index 2 repeats the 5 of the 3-4-5 line before it; then 10 and 5 are added.
    const int32_t want[5] = {0, 5, 5, 15, 20};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(lengths[i], want[i]) << i;
    BezGetPathLengths(pts, nodes, 5, nullptr);
    // This length is a number of nodes, not a distance: the figure at 0 has 2 nodes and the one at
    // 2 has 3.
    EXPECT_EQ(BezFigureLength(nodes, 0, 5), 2);
    EXPECT_EQ(BezFigureLength(nodes, 2, 5), 3);
}

TEST(Bez, PointAtDistanceTable) {
    const POINT pts[4] = {{0, 0}, {100, 0}, {100, 50}, {100, 50}};
    const uint8_t nodes[4] = {NODE_MOVE, NODE_LINE, NODE_LINE, NODE_LINE};
    int32_t lengths[4];
    BezGetPathLengths(pts, nodes, 4, lengths);
    // The path is 150 long. A distance outside 0 to 150, or fewer than two points, gives (0, 0)
    // with angle 2147483647. At the corner, distance 100, the angle is that of the segment leaving
    // it, 90; with count 2 the path ends there and the angle stays 0.
    struct Case {
        int count;
        int32_t distance, x, y, angle;
    } cases[] = {
        {4, -1, 0, 0, 2147483647}, {4, 151, 0, 0, 2147483647}, {4, 0, 0, 0, 0},   {4, 40, 40, 0, 0},
        {4, 100, 100, 0, 90},      {4, 125, 100, 25, 90},
        {4, 150, 100, 50, 0},  // the last segment has no length: its start, no turn
        {2, 100, 100, 0, 0},       {1, 0, 0, 0, 2147483647},  {0, 0, 0, 0, 2147483647},
    };
    for (const Case &c : cases) {
        int32_t angle = 0;
        POINT p = BezGetPointAtDistance(pts, nodes, c.count, lengths, c.distance, &angle);
        EXPECT_TRUE(p.x == c.x && p.y == c.y) << c.count << " " << c.distance << ": " << p.x << "," << p.y;
        EXPECT_EQ(angle, c.angle) << c.count << " " << c.distance;
    }
}

TEST(Bez, SmallUtilities) {
    const POINT square[5] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}};
    // Summing (x2 - x1) * (y1 + y2) leaves one nonzero term, -10 * 20 = -200: twice the area,
    // negative for this direction of travel.
    EXPECT_EQ(PolyTrapezoidSum(square, 5), -200.0);
    EXPECT_EQ(PolyTrapezoidSum(square, 1), 0.0);
    int32_t v[3] = {3, 1, 2};
    // Sorting is done in place and the array itself is returned, also for a length of 0.
    EXPECT_EQ(GeoSortInts(v, 3), v);
    EXPECT_TRUE(v[0] == 1 && v[1] == 2 && v[2] == 3);
    EXPECT_EQ(GeoSortInts(v, 0), v);
    double out = -1;
    GeoAbsOrZero(-5e-9, &out);
    EXPECT_EQ(out, 0.0);
    GeoAbsOrZero(-2.5, &out);
    EXPECT_EQ(out, 2.5);

    // With y pointing up, 1 is left of the direction from a to b and -1 is right. The third point
    // lies beyond b but on the same line, hence 0.
    struct Side {
        POINT a, b, t;
        int want;
    } sides[] = {{{0, 0}, {10, 0}, {5, 5}, 1}, {{0, 0}, {10, 0}, {5, -5}, -1}, {{0, 0}, {10, 0}, {20, 0}, 0}};
    for (const Side &s : sides) EXPECT_EQ(GeoPointSide(&s.a, &s.b, &s.t), s.want);
    // The wanted vector is (y, -x) scaled to length 256 and rounded: (3, 4) gives (204.8, -153.6),
    // so (205, -154). A zero vector has no direction and stays zero.
    struct Normal {
        POINT v, want;
    } normals[] = {{{10, 0}, {0, -256}}, {{0, 3}, {256, 0}}, {{0, 0}, {0, 0}}, {{3, 4}, {205, -154}}};
    for (const Normal &n : normals) {
        POINT v = n.v;
        GeoUnitNormal256(&v);
        EXPECT_TRUE(v.x == n.want.x && v.y == n.want.y) << n.v.x << "," << n.v.y << " -> " << v.x << "," << v.y;
    }

    const POINT line[3] = {{0, 0}, {100, 0}, {100, 100}};
    const uint8_t nodes[3] = {NODE_MOVE, NODE_LINE, NODE_LINE};
    int32_t lengths[3];
    BezGetPathLengths(line, nodes, 3, lengths);
    int32_t distance = -1, side = 0;
    // The point lies on the second segment, 40 past the corner, so the distance is 100 + 40. A
    // point on the path itself reports side 1, not 0.
    POINT p = BezFindNearestPoint(line, nodes, 3, lengths, 100, 40, &distance, &side);
    EXPECT_TRUE(p.x == 100 && p.y == 40 && distance == 140 && side == 1);
    p = BezFindNearestPoint(line, nodes, 3, lengths, 30, -7, &distance, &side);
    EXPECT_TRUE(p.x == 30 && p.y == 0 && distance == 30 && side == -1);
}

// ---- Random segments and paths for the Python port ----

Path RandomPath(std::mt19937 &rng) {
    auto integer = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    // The scales spread the segments over the piece-count steps at 30, 160 and 650, from tiny
    // curves to huge ones.
    static const int32_t kScales[] = {20, 120, 600, 5000, 200000};
    int32_t scale = kScales[integer(0, 4)];
    Path p;
    int figures = integer(1, 3);
    for (int f = 0; f < figures; ++f) {
        int first = p.Count();
        int32_t x0 = integer(-scale, scale), y0 = integer(-scale, scale);
        p.Add(x0, y0, NODE_MOVE | NODE_MARKED);
        // No segments leaves a lone start, which flattening drops, so a whole path may come out
        // empty.
        int segments = integer(0, 5);
        for (int s = 0; s < segments; ++s) {
            if (integer(0, 1)) {
                p.Add(integer(-scale, scale), integer(-scale, scale), NODE_LINE | NODE_MARKED);
            } else {
                p.Add(integer(-scale, scale), integer(-scale, scale), NODE_CONTROL);
                p.Add(integer(-scale, scale), integer(-scale, scale), NODE_CONTROL);
                p.Add(integer(-scale, scale), integer(-scale, scale), NODE_CURVE | NODE_MARKED);
            }
        }
        if (segments > 0 && integer(0, 2) == 0) {  // closed: back to the start
            // The closing node repeats the start's coordinates and carries no mark, as the start
            // twin has it. The start gets its closed bit only now, when the figure is known to
            // close.
            p.Add(x0, y0, NODE_LINE | NODE_CLOSED);
            p.nodes[first] |= NODE_CLOSED;
        }
    }
    return p;
}

// Writes the count, then x, y and node byte for each point. Without node bytes a 0 stands in, so
// the reader finds three fields per point either way.
void WritePoints(FILE *f, const POINT *pts, const uint8_t *nodes, int n) {
    std::fprintf(f, " %d", n);
    for (int i = 0; i < n; ++i)
        std::fprintf(f, " %ld %ld %d", static_cast<long>(pts[i].x), static_cast<long>(pts[i].y), nodes ? nodes[i] : 0);
}

// Writes each input beside its results, so the checker needs no copy of the generator. A record
// begins with its kind, and those after a "path" line belong to that path, so their order matters.
TEST(Bez, RandomCasesForThePort) {
    FILE *f = std::fopen("results.txt", "w");
    ASSERT_NE(f, nullptr);
    std::mt19937 rng(6102);
    auto integer = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };

    for (int i = 0; i < 3000; ++i) {
        // With the largest range, 2^30 - 1, the difference of two coordinates is at most 2^31 - 2
        // and still fits in 32 bits. As 3 and 7 share no factor, i % 3 and i % 7 meet in all 21
        // pairings of range and count.
        int32_t range = i % 3 == 0 ? 1000 : (i % 3 == 1 ? 1000000 : 1073741823);
        POINT seg[4];
        for (POINT &p : seg) p = {integer(-range, range), integer(-range, range)};
        int count = 1 << (i % 7);  // 1 to 64
        POINT out[65];
        ASSERT_EQ(BezSplitBezier(seg, out, count), count);
        std::fprintf(f, "split");
        WritePoints(f, seg, nullptr, 4);
        WritePoints(f, out, nullptr, count + 1);
        std::fprintf(f, "\n");
    }

    // Scales by 96 / 254 and flips y, so a span of 650 shrinks to about 246 and takes 16 pieces
    // instead of 32. It is written before the paths because two of the four counts of each path
    // depend on it.
    CGIContext ctx = {};
    ctx.mapMode = 8;
    ctx.windowExtX = 254;
    ctx.windowExtY = 254;
    ctx.viewportExtX = 96;
    ctx.viewportExtY = -96;
    ctx.windowOrgX = 100;
    ctx.windowOrgY = -50;
    ctx.viewportOrgX = 10;
    ctx.viewportOrgY = 20;
    std::fprintf(f, "context %ld %ld %ld %ld %ld %ld %ld %ld\n", static_cast<long>(ctx.windowOrgX),
                 static_cast<long>(ctx.windowOrgY), static_cast<long>(ctx.windowExtX), static_cast<long>(ctx.windowExtY),
                 static_cast<long>(ctx.viewportOrgX), static_cast<long>(ctx.viewportOrgY),
                 static_cast<long>(ctx.viewportExtX), static_cast<long>(ctx.viewportExtY));

    for (int i = 0; i < 1500; ++i) {
        Path p = RandomPath(rng);
        int n = p.Count();
        int need = BezCountFlattenedPoints(nullptr, p.points.data(), p.nodes.data(), n);
        std::fprintf(f, "path");
        WritePoints(f, p.points.data(), p.nodes.data(), n);
        std::fprintf(f, "\ncounts %d %d %d %d\n", need, BezCountFlattenedPointsN(nullptr, p.points.data(), p.nodes.data(), n, 16),
                     BezCountFlattenedPoints(&ctx, p.points.data(), p.nodes.data(), n),
                     BezCountFlattenedPointsN(&ctx, p.points.data(), p.nodes.data(), n, 64));
        // The extra slot keeps the vectors from being empty when need is 0.
        std::vector<POINT> flat(need + 1);
        std::vector<uint8_t> flatNodes(need + 1);
        int got = BezFlattenPath(p.points.data(), p.nodes.data(), n, flat.data(), flatNodes.data(), need);
        ASSERT_EQ(got, need);
        // A path that flattens to anything has at least two points, so need - 1 is at least 1 and
        // does not meet the zero-capacity case, which returns 0.
        if (need > 0) {
            ASSERT_EQ(BezFlattenPath(p.points.data(), p.nodes.data(), n, flat.data(), flatNodes.data(), need - 1), -1);
        }
        std::fprintf(f, "flat");
        WritePoints(f, flat.data(), flatNodes.data(), got);
        std::fprintf(f, "\nlength %d %d %d\n", BezGetPathLength(p.points.data(), p.nodes.data(), n),
                     BezGetPathLengthN(p.points.data(), p.nodes.data(), n, 8),
                     BezGetPathLengthN(p.points.data(), p.nodes.data(), n, 64));
        std::vector<int32_t> lengths(got + 1);
        BezGetPathLengths(flat.data(), flatNodes.data(), got, lengths.data());
        std::fprintf(f, "lengths %d", got);
        for (int k = 0; k < got; ++k) std::fprintf(f, " %ld", static_cast<long>(lengths[k]));
        std::fprintf(f, "\n");
        // With no points there is no last length to read and no vertex to draw from, so the
        // queries below are left out.
        if (got < 1) continue;
        int32_t total = lengths[got - 1];
        // One step outside each end, both ends, two distances in between, and one that falls
        // exactly on a vertex, where two segments meet.
        for (int32_t d : {-1, 0, total, total + 1, integer(0, total), integer(0, total), lengths[integer(0, got - 1)]}) {
            int32_t angle = 0;
            POINT q = BezGetPointAtDistance(flat.data(), flatNodes.data(), got, lengths.data(), d, &angle);
            std::fprintf(f, "atdist %ld %ld %ld %ld\n", static_cast<long>(d), static_cast<long>(q.x),
                         static_cast<long>(q.y), static_cast<long>(angle));
        }
        WorldRect box;
        MtxBoundsOfPoints(flat.data(), got, &box);
        for (int k = 0; k < 6; ++k) {
            // Vertices and points near the path, where equal candidates are common.
            POINT t = flat[integer(0, got - 1)];
            if (k >= 2) {
                t.x += integer(-40, 40);
                t.y += integer(-40, 40);
            }
            if (k == 5) t = {integer(box.left - 50, box.right + 50), integer(box.bottom - 50, box.top + 50)};
            // The -5 presets show up in the file if the call leaves an output unwritten.
            int32_t d = -5, side = -5;
            POINT q = BezFindNearestPoint(flat.data(), flatNodes.data(), got, lengths.data(), t.x, t.y, &d, &side);
            std::fprintf(f, "nearest %ld %ld %ld %ld %ld %ld\n", static_cast<long>(t.x), static_cast<long>(t.y),
                         static_cast<long>(q.x), static_cast<long>(q.y), static_cast<long>(d), static_cast<long>(side));
        }
        for (int side = 1; side <= 4; ++side) {
            WorldRect r = box;
            // The two x values are drawn separately, so the first may be the larger; the y values
            // reach 10 beyond the path. When i % 3 is 0 the path's own box is used.
            if (i % 3 == 1) r = {integer(box.left, box.right), box.top + 10, integer(box.left, box.right), box.bottom - 10};
            // Centre lines that miss the path: the nearest segment start stands in.
            if (i % 3 == 2) r = {box.right + 5, box.top + 30, box.right + 25, box.top + 10};
            int32_t d = -5, angle = -5;
            POINT q = BezFindSidePoint(flat.data(), flatNodes.data(), got, &r, &d, &angle, side);
            std::fprintf(f, "side %ld %ld %ld %ld %d %ld %ld %ld %ld\n", static_cast<long>(r.left),
                         static_cast<long>(r.top), static_cast<long>(r.right), static_cast<long>(r.bottom), side,
                         static_cast<long>(q.x), static_cast<long>(q.y), static_cast<long>(d),
                         static_cast<long>(angle));
        }
    }
    std::fclose(f);
}

}  // namespace bezier_test
