// Segment crossings, rectangle hits and containment: the edge cases as tables, and
// random small-integer cases written to results.txt for crvhit_check.py, which checks
// them against shapely and exact fractions.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "graphics/geometry/crvhit.h"
#include "base/base.h"

namespace crvhit_test {

// The two vectors run in parallel, one node byte per point, and the functions under test get both
// with a single Count(). Whatever adds or removes a point must do the same to its node, as Add
// does.
struct Path {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    void Add(int32_t x, int32_t y, uint8_t node) {
        points.push_back({x, y});
        nodes.push_back(node);
    }
    // A closed polygon: start and closing end carry bit 3, the last point repeats the first.
    void Polygon(const std::vector<POINT> &ring) {
        // ring must hold at least one point, since ring[0] is read unconditionally. A ring of n
        // corners becomes n + 1 nodes, so a square takes five and the figures of a path of squares
        // start at 0, 5, 10 and so on.
        Add(ring[0].x, ring[0].y, 0x0C);
        for (size_t i = 1; i < ring.size(); ++i) Add(ring[i].x, ring[i].y, 0x44);
        Add(ring[0].x, ring[0].y, 0x48);
    }
    int Count() const { return static_cast<int>(points.size()); }
};

// Corners run counter-clockwise with y upward, starting at the lowest x and y. The first corner is
// not repeated here because Path::Polygon adds the closing point itself.
std::vector<POINT> Square(int32_t x0, int32_t y0, int32_t side) {
    return {{x0, y0}, {x0 + side, y0}, {x0 + side, y0 + side}, {x0, y0 + side}};
}

TEST(CrvHit, SegmentIntersectTable) {
    struct Case {
        int32_t s[8];
        int clip, want, x, y;
    } cases[] = {
        {{0, 0, 10, 10, 0, 10, 10, 0}, 1, 1, 5, 5},
        {{0, 0, 10, 0, 0, 5, 10, 5}, 0, 0, 0, 0},  // parallel
        {{0, 0, 1, 1, 5, 0, 5, 10}, 1, 0, 0, 0},   // the lines meet beyond segment 1
        {{0, 0, 1, 1, 5, 0, 5, 10}, 0, 1, 5, 5},
        {{0, 0, 4, 0, 4, 0, 4, 9}, 1, 1, 4, 0},   // touching end points
        {{0, 0, 3, 1, 1, -5, 2, 5}, 1, 1, 2, 1},  // offsets 16/29 and 160/29, rounded
    };
    // Each row holds both end points of segment 1, then those of segment 2. In the last row the
    // point is x = 1 + 16/29 = 1.55 and y = -5 + 160/29 = 0.52, which round to (2, 1); truncation
    // would give (1, 0).
    for (const Case &c : cases) {
        int32_t x = -99, y = -99;
        float s = -1, t = -1;
        int r = GeoSegmentIntersect(c.s[0], c.s[1], c.s[2], c.s[3], c.s[4], c.s[5], c.s[6], c.s[7], &x, &y,
                                    c.clip, &s, &t);
        EXPECT_EQ(r, c.want) << c.s[0] << "," << c.s[4];
        // The point is compared only when a crossing is both found and expected, so the zeros in
        // the rows with want 0 are fillers and not expected coordinates.
        if (r && c.want) {
            EXPECT_TRUE(x == c.x && y == c.y) << x << "," << y;
        }
    }
    float s = 0, t = 0;
    // The point outputs may be null when only the parameters are wanted. Both diagonals are cut
    // halfway, hence 0.5 for each.
    ASSERT_EQ(GeoSegmentIntersect(0, 0, 10, 10, 0, 10, 10, 0, nullptr, nullptr, 1, &s, &t), 1);
    EXPECT_FLOAT_EQ(s, 0.5f);
    EXPECT_FLOAT_EQ(t, 0.5f);
    int32_t x, y;
    EXPECT_EQ(GeoSegmentCross(0, 0, 10, 10, 0, 10, 10, 0, &x, &y), 1);
    EXPECT_TRUE(x == 5 && y == 5);
    // The lines meet at (5, 5), but segment 1 ends at (1, 1), so the result matches
    // GeoSegmentIntersect with clip set to 1.
    EXPECT_EQ(GeoSegmentCross(0, 0, 1, 1, 5, 0, 5, 10, &x, &y), 0);
}

TEST(CrvHit, RectHitsTable) {
    WorldRect r;
    // The arguments are left, top, right, bottom with y upward, so top is the larger y: this is
    // the square from (0, 0) to (10, 10).
    WorldRectSet(&r, 0, 10, 10, 0);
    const POINT corner[2] = {{-5, 15}, {5, 5}};  // through the corner (0, 10)
    EXPECT_EQ(GeoSegmentHitsRect(&corner[0], &corner[1], &r), 1);
    // At x = 0 the segment is already at y = 14.5, above the corner (0, 10), and it keeps rising.
    // A test of bounding boxes alone would report a hit.
    const POINT beside[2] = {{-5, 9}, {5, 20}};  // its box overlaps, the segment passes beside
    EXPECT_EQ(GeoSegmentHitsRect(&beside[0], &beside[1], &r), 0);
    const POINT through[2] = {{-5, 5}, {15, 5}};
    EXPECT_EQ(GeoSegmentHitsRect(&through[0], &through[1], &r), 1);

    // At t = 0.5 the curve is at x = (3 * 1000 + 1000) / 8 = 500 and y = (3 * 1000 + 3 * 1000) / 8
    // = 750, which is the point the first rectangle surrounds.
    const POINT arch[4] = {{0, 0}, {0, 1000}, {1000, 1000}, {1000, 0}};
    WorldRectSet(&r, 490, 760, 510, 740);  // around the top of the arch (500, 750)
    EXPECT_EQ(BezSegmentHitsRect(arch, &r), 1);
    WorldRectSet(&r, 490, 500, 510, 480);  // under it, inside the control polygon
    EXPECT_EQ(BezSegmentHitsRect(arch, &r), 0);

    // The same arch as one Bezier segment, followed by a straight line from (1000, 0) to (2000,
    // 0), so that both kinds of segment are walked in one path.
    Path p;
    p.Add(0, 0, 0x04);
    p.Add(0, 1000, 0xC0);
    p.Add(1000, 1000, 0xC0);
    p.Add(1000, 0, 0x84);
    p.Add(2000, 0, 0x44);
    AffineMatrix m;
    MtxIdentity(&m);
    MtxTranslate(&m, 0, 5000);
    WorldRectSet(&r, 490, 760, 510, 740);
    // The last argument decides whether the matrix applies. With 0 the arch is tested where it
    // stands; with 1 it is tested 5000 higher, so the same rectangle misses until it is raised by
    // 5000 too.
    EXPECT_EQ(BezPathHitsRect(p.points.data(), p.nodes.data(), p.Count(), &r, &m, 0), 1);
    EXPECT_EQ(BezPathHitsRect(p.points.data(), p.nodes.data(), p.Count(), &r, &m, 1), 0);
    WorldRectSet(&r, 490, 5760, 510, 5740);
    EXPECT_EQ(BezPathHitsRect(p.points.data(), p.nodes.data(), p.Count(), &r, &m, 1), 1);
    EXPECT_EQ(p.points[1].y, 1000);  // the path itself is not moved
    // Only the straight line passes here, so a hit shows that the walk goes on correctly after the
    // three nodes of the curve.
    WorldRectSet(&r, 1500, 5, 1600, -5);
    EXPECT_EQ(BezPathHitsRect(p.points.data(), p.nodes.data(), p.Count(), &r, &m, 0), 1);
}

TEST(CrvHit, PointInPathTable) {
    Path sq;
    sq.Polygon(Square(0, 0, 10));
    struct Case {
        int32_t x, y;
        int result, inside;
    } cases[] = {
        {5, 5, 1, 1},  {10, 5, 0, -1}, {0, 0, 0, -1}, {5, 10, 0, -1},
        {15, 5, 1, 0}, {-1, 0, 1, 0},  {5, -3, 1, 0},
    };
    // A result of 1 means the point is off the outline and inside holds 0 or 1. On an edge or a
    // corner the result is 0 and inside must still read -1, its starting value.
    for (const Case &c : cases) {
        const POINT t = {c.x, c.y};
        int inside = -1;
        EXPECT_EQ(BezPointInPath(sq.points.data(), sq.nodes.data(), sq.Count(), &t, &inside), c.result)
            << c.x << "," << c.y;
        EXPECT_EQ(inside, c.inside) << c.x << "," << c.y;
    }
    // Without any closed-figure bit nothing encloses.
    Path open = sq;
    // Clearing bit 3 turns 0x0C into 0x04 and 0x48 into 0x40 and leaves 0x44 alone. The points
    // stay the same, so the changed answer for the centre comes from the flags only.
    for (auto &n : open.nodes) n &= static_cast<uint8_t>(~0x08);
    const POINT centre = {5, 5};
    int inside = -1;
    EXPECT_EQ(BezPointInPath(open.points.data(), open.nodes.data(), open.Count(), &centre, &inside), 1);
    EXPECT_EQ(inside, 0);
    // A vertex on the ray where the outline passes through counts once; one that only
    // touches counts nothing.
    Path diamond;
    // Level with (5, 10) lies the vertex (20, 10), where two edges meet. Counting it for both
    // edges would give two crossings and put the point outside.
    diamond.Polygon({{10, 0}, {20, 10}, {10, 20}, {0, 10}});
    const POINT level = {5, 10};
    ASSERT_EQ(BezPointInPath(diamond.points.data(), diamond.nodes.data(), diamond.Count(), &level, &inside),
              1);
    EXPECT_EQ(inside, 1);
    Path vee;
    // The notch tip (15, 10) has both neighbours at y = 20, so the outline touches the ray there
    // without crossing it. From (5, 10) only the edge x = 20 counts, giving inside; from (-5, 10)
    // the edges x = 0 and x = 20 count, giving outside. Counting the tip once would flip both
    // answers.
    vee.Polygon({{0, 0}, {20, 0}, {20, 20}, {15, 10}, {10, 20}, {0, 20}});
    const POINT touch = {5, 10};
    ASSERT_EQ(BezPointInPath(vee.points.data(), vee.nodes.data(), vee.Count(), &touch, &inside), 1);
    EXPECT_EQ(inside, 1);
    const POINT beyond = {-5, 10};
    ASSERT_EQ(BezPointInPath(vee.points.data(), vee.nodes.data(), vee.Count(), &beyond, &inside), 1);
    EXPECT_EQ(inside, 0);
    // A closed Bezier lens: all four points right of T with the ends on both sides of
    // its line count one crossing; a point on the curve is on the boundary.
    Path lens;
    // The curve bulges right to x = (100 + 600 + 600 + 100) / 8 = 175 at y = 0, and the closing
    // line runs back along x = 100. From (0, 0) the ray crosses both, so it is outside; from (130,
    // 0) it crosses only the curve, so it is inside.
    lens.Add(100, -100, 0x0C);
    lens.Add(200, -50, 0xC0);
    lens.Add(200, 50, 0xC0);
    lens.Add(100, 100, 0x84);
    lens.Add(100, -100, 0x48);
    const POINT left = {0, 0}, mid = {130, 0}, onCurve = {175, 0};
    ASSERT_EQ(BezPointInPath(lens.points.data(), lens.nodes.data(), lens.Count(), &left, &inside), 1);
    EXPECT_EQ(inside, 0);
    ASSERT_EQ(BezPointInPath(lens.points.data(), lens.nodes.data(), lens.Count(), &mid, &inside), 1);
    EXPECT_EQ(inside, 1);
    EXPECT_EQ(BezPointInPath(lens.points.data(), lens.nodes.data(), lens.Count(), &onCurve, &inside), 0);
}

TEST(CrvHit, NestingParityTable) {
    Path p;
    p.Polygon(Square(0, 0, 100));   // figure at 0
    p.Polygon(Square(10, 10, 80));  // at 5
    p.Polygon(Square(20, 20, 60));  // at 10
    p.Polygon(Square(90, 40, 30));  // at 15: sticks out of the first
    // The fourth argument is the node index where the figure starts. The square at 5 lies in one
    // other, parity 1; the one at 10 lies in two, parity 0. The one at 15 spans x from 90 to 120
    // and so is not contained in the first, which ends at 100.
    EXPECT_EQ(BezFigureNestingParity(p.points.data(), p.nodes.data(), p.Count(), 5, 0), 1);
    EXPECT_EQ(BezFigureNestingParity(p.points.data(), p.nodes.data(), p.Count(), 10, 0), 0);
    EXPECT_EQ(BezFigureNestingParity(p.points.data(), p.nodes.data(), p.Count(), 0, 0), 0);
    EXPECT_EQ(BezFigureNestingParity(p.points.data(), p.nodes.data(), p.Count(), 15, 0), 0);
}

// ---- Random cases for the Python checks ----

void WritePath(FILE *f, const Path &p) {
    // Writes the node count and then x, y and node for each point, with a leading space and no
    // newline. Callers print the record's keyword before it and end the line themselves, which
    // lets the nest records append more values.
    std::fprintf(f, " %d", p.Count());
    for (int i = 0; i < p.Count(); ++i)
        std::fprintf(f, " %ld %ld %d", static_cast<long>(p.points[i].x), static_cast<long>(p.points[i].y),
                     p.nodes[i]);
}

// Star-shaped ring around (cx, cy): sorted angles, integer radii.
std::vector<POINT> Star(std::mt19937 &rng, int32_t cx, int32_t cy, int n, int rmax) {
    // Angles are in tenths of a degree, so 900 becomes 900 * pi / 1800, a quarter turn.
    std::uniform_int_distribution<int> ang(0, 3599), rad(rmax / 3, rmax);
    std::vector<int> angles;
    for (int i = 0; i < n; ++i) angles.push_back(ang(rng));
    // std::unique drops only adjacent duplicates, so the sort has to come first. It also makes the
    // ring run once around the centre.
    std::sort(angles.begin(), angles.end());
    angles.erase(std::unique(angles.begin(), angles.end()), angles.end());
    std::vector<POINT> ring;
    for (int a : angles) {
        double t = a * 3.14159265358979 / 1800, r = rad(rng);
        POINT p = {cx + static_cast<int32_t>(std::lround(r * std::cos(t))),
                   cy + static_cast<int32_t>(std::lround(r * std::sin(t)))};
        // Neighbouring angles can round to the same integer point, which would make a zero-length
        // edge. Together with the dropped duplicate angles this means the ring can have fewer than
        // n points.
        if (ring.empty() || p.x != ring.back().x || p.y != ring.back().y) ring.push_back(p);
    }
    return ring;
}

TEST(CrvHit, RandomCasesForPython) {
    FILE *f = std::fopen("results.txt", "w");
    ASSERT_NE(f, nullptr);
    // The fixed seed feeds all the loops below from one generator, so an added or removed draw
    // changes every later case. The inputs are written beside the results, so the reader of the
    // file need not reproduce them.
    std::mt19937 rng(4207);
    std::uniform_int_distribution<int> small(-12, 12);
    for (int n = 0; n < 3000; ++n) {
        int32_t s[8];
        for (int32_t &v : s) v = small(rng);
        // Every fifth case starts segment 2 at the end of segment 1, a contact that random
        // coordinates would seldom give.
        if (n % 5 == 0) {  // shared end points and collinear pieces
            s[4] = s[2];
            s[5] = s[3];
        }
        int32_t x = 0, y = 0, cx = 0, cy = 0;
        float fs = 0, ft = 0;
        int r = GeoSegmentIntersect(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], &x, &y, 1, &fs, &ft);
        int rc = GeoSegmentCross(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], &cx, &cy);
        int32_t ux = 0, uy = 0;
        // The unclipped call runs on the same input with null parameter outputs. Its result goes
        // last in the record, after those of the clipped call and of GeoSegmentCross.
        int ru = GeoSegmentIntersect(s[0], s[1], s[2], s[3], s[4], s[5], s[6], s[7], &ux, &uy, 0, nullptr,
                                     nullptr);
        std::fprintf(f, "seg %d %d %d %d %d %d %d %d %d %d %d %.9g %.9g %d %d %d %d %d %d\n", s[0], s[1],
                     s[2], s[3], s[4], s[5], s[6], s[7], r, x, y, fs, ft, rc, cx, cy, ru, ux, uy);
    }
    for (int n = 0; n < 3000; ++n) {
        int32_t l = small(rng), b = small(rng);
        // Width and height are 1 to 8, so the rectangle always has an area and its top stays above
        // its bottom.
        int32_t w = 1 + (rng() % 8), h = 1 + (rng() % 8);
        WorldRect rect;
        WorldRectSet(&rect, l, b + h, l + w, b);
        POINT a = {small(rng), small(rng)}, e = {small(rng), small(rng)};
        // Every seventh segment shrinks to a single point.
        if (n % 7 == 0) e = a;
        std::fprintf(f, "rect %d %d %d %d %d %d %d %d %d\n", rect.left, rect.top, rect.right, rect.bottom,
                     static_cast<int>(a.x), static_cast<int>(a.y), static_cast<int>(e.x),
                     static_cast<int>(e.y), GeoSegmentHitsRect(&a, &e, &rect));
    }
    std::uniform_int_distribution<int> big(-400, 400);
    for (int n = 0; n < 1500; ++n) {
        POINT seg[4];
        for (POINT &p : seg) p = {big(rng), big(rng)};
        if (n % 3 == 0)
            for (POINT &p : seg) p = {p.x / 20, p.y / 20};  // small curves: fewer pieces
        int32_t l = big(rng) / 2, b = big(rng) / 2, w = 1 + rng() % 60, h = 1 + rng() % 60;
        WorldRect rect;
        WorldRectSet(&rect, l, b + h, l + w, b);
        std::fprintf(f, "bez %d %d %d %d", rect.left, rect.top, rect.right, rect.bottom);
        for (const POINT &p : seg)
            std::fprintf(f, " %ld %ld", static_cast<long>(p.x), static_cast<long>(p.y));
        std::fprintf(f, " %d\n", BezSegmentHitsRect(seg, &rect));
    }
    // Whole paths through a matrix.
    for (int n = 0; n < 300; ++n) {
        Path p;
        p.Add(big(rng), big(rng), 0x04);
        // Four segments follow the start, each a line of one node or a curve of three, so a path
        // has 5 to 13 nodes.
        for (int k = 0; k < 4; ++k) {
            if (rng() % 2) {
                p.Add(big(rng), big(rng), 0x44);
            } else {
                p.Add(big(rng), big(rng), 0xC0);
                p.Add(big(rng), big(rng), 0xC0);
                p.Add(big(rng), big(rng), 0x84);
            }
        }
        AffineMatrix m;
        MtxIdentity(&m);
        MtxRotate(&m, static_cast<int32_t>(rng() % 360) * 1000000);
        // Both factors lie between 0.5 and 1.49, so the scaling never collapses the path to a line
        // or a point.
        MtxScaleAbout(&m, 0.5 + (rng() % 100) / 100.0, 0.5 + (rng() % 100) / 100.0, 0, 0);
        MtxTranslate(&m, big(rng), big(rng));
        int32_t l = big(rng), b = big(rng), w = 1 + rng() % 80, h = 1 + rng() % 80;
        WorldRect rect;
        WorldRectSet(&rect, l, b + h, l + w, b);
        int plain = BezPathHitsRect(p.points.data(), p.nodes.data(), p.Count(), &rect, &m, 0);
        int mapped = BezPathHitsRect(p.points.data(), p.nodes.data(), p.Count(), &rect, &m, 1);
        // 17 significant digits let each double be read back exactly. The matrix fields go out in
        // the order a, b, tx, c, d, ty.
        std::fprintf(f, "path %d %d %d %d %.17g %.17g %.17g %.17g %.17g %.17g %d %d", rect.left, rect.top,
                     rect.right, rect.bottom, m.a, m.b, m.tx, m.c, m.d, m.ty, plain, mapped);
        WritePath(f, p);
        std::fprintf(f, "\n");
    }
    // Containment: star polygons, some with a square around them (a hole, even-odd).
    for (int n = 0; n < 200; ++n) {
        Path p;
        std::vector<POINT> ring = Star(rng, 0, 0, 3 + rng() % 9, 10 + rng() % 12);
        // Lost points can leave too little for a polygon; such a case is skipped, so fewer than
        // 200 may be written.
        if (ring.size() < 3) continue;
        // The star's radius is at most 21 and the square reaches 30 on each side, so their
        // outlines cannot meet.
        if (n % 3 == 0) p.Polygon(Square(-30, -30, 60));
        p.Polygon(ring);
        // The star was added last, so this removes its closing point and leaves a surrounding
        // square closed.
        if (n % 4 == 1) {  // left for the test to close
            p.points.pop_back();
            p.nodes.pop_back();
        }
        std::fprintf(f, "pip");
        WritePath(f, p);
        std::fprintf(f, "\n");
        // The fine step alternates between x and y, which keeps a case at 65 * 22 = 1430 points.
        // The grid runs past the square at 30, so outside points are covered too.
        for (int y = -32; y <= 32; y += (n % 2 ? 1 : 3))
            for (int x = -32; x <= 32; x += (n % 2 ? 3 : 1)) {
                const POINT t = {x, y};
                // Reset for each point, so that a boundary result does not print the answer of the
                // point before.
                int inside = -1;
                int r = BezPointInPath(p.points.data(), p.nodes.data(), p.Count(), &t, &inside);
                std::fprintf(f, "pt %d %d %d %d\n", x, y, r, inside);
            }
    }
    // Nesting parity: squares at random sizes, nested or apart.
    for (int n = 0; n < 150; ++n) {
        Path p;
        std::vector<int> starts;
        int figures = 2 + rng() % 5;
        for (int k = 0; k < figures; ++k) {
            // Taken before the square is added, when the count equals the index of its first node.
            starts.push_back(p.Count());
            int32_t side = 4 + rng() % 60;
            // Corners fall on multiples of 4 from -48 to 48, which makes shared corners and edges
            // likely besides plain nesting.
            p.Polygon(Square(small(rng) * 4, small(rng) * 4, side));
        }
        std::fprintf(f, "nest");
        WritePath(f, p);
        for (int s : starts)
            for (int offset = 0; offset < 4; ++offset)
                std::fprintf(f, " %d %d %d", s, offset,
                             BezFigureNestingParity(p.points.data(), p.nodes.data(), p.Count(), s, offset));
        std::fprintf(f, "\n");
    }
    std::fclose(f);
}

}  // namespace crvhit_test
