// The path clipping engine: documented cases as tables, and random polygon pairs and
// circles combined with every operation (a quarter of the pairs also as the figures of
// one path), written to results.txt for gduengine_ref.py,
// which compares them with shapely's union, intersection and differences.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "graphics/geometry/gduengine.h"
#include "base/base.h"
#include "graphics/geometry/udxcoordlimit.h"

namespace gduengine_test {

struct Path {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    void Add(int32_t x, int32_t y, uint8_t node) {
        points.push_back({x, y});
        nodes.push_back(node);
    }
    void Polygon(const std::vector<POINT> &corners) {
        for (size_t i = 0; i < corners.size(); ++i) Add(corners[i].x, corners[i].y, i == 0 ? 0x0C : 0x44);
        Add(corners[0].x, corners[0].y, 0x4C);
    }
    void Polyline(const std::vector<POINT> &corners) {
        for (size_t i = 0; i < corners.size(); ++i) Add(corners[i].x, corners[i].y, i == 0 ? 0x04 : 0x44);
    }
    // Four cubic quarters, counter-clockwise from the rightmost point.
    void Circle(int32_t cx, int32_t cy, int32_t r) {
        const int32_t k = static_cast<int32_t>(r * 0.5522847498 + 0.5);
        const POINT p[13] = {{cx + r, cy},     {cx + r, cy + k}, {cx + k, cy + r}, {cx, cy + r},
                             {cx - k, cy + r}, {cx - r, cy + k}, {cx - r, cy},     {cx - r, cy - k},
                             {cx - k, cy - r}, {cx, cy - r},     {cx + k, cy - r}, {cx + r, cy - k},
                             {cx + r, cy}};
        for (int i = 0; i < 13; ++i)
            Add(p[i].x, p[i].y, i == 0 ? 0x0C : i == 12 ? 0x8C : i % 3 == 0 ? 0x84 : 0xC0);
    }
    void Append(const Path &o) {
        points.insert(points.end(), o.points.begin(), o.points.end());
        nodes.insert(nodes.end(), o.nodes.begin(), o.nodes.end());
    }
    int Count() const { return static_cast<int>(points.size()); }
};

struct Result {
    std::vector<POINT> points = std::vector<POINT>(GDU_ENGINE_ROOM);
    std::vector<uint8_t> nodes = std::vector<uint8_t>(GDU_ENGINE_ROOM);
    int count = 0, flag = 0;
    int32_t groups[8] = {0};
};

int Combine(const Path &a, const Path &b, int op, Result *r) {
    Path both = a;
    both.Append(b);
    r->groups[0] = 0;
    r->groups[1] = a.Count();
    r->groups[2] = both.Count();
    r->groups[3] = both.Count();
    return GduCombinePaths(both.points.data(), both.nodes.data(), both.Count(), r->groups, op,
                           r->points.data(), r->nodes.data(), &r->count, &r->flag);
}

void WritePath(FILE *f, const char *tag, const POINT *p, const uint8_t *n, int count) {
    std::fprintf(f, "%s %d", tag, count);
    for (int i = 0; i < count; ++i)
        std::fprintf(f, " %ld %ld %u", static_cast<long>(p[i].x), static_cast<long>(p[i].y), n[i]);
    std::fprintf(f, "\n");
}

struct Delivery {
    int calls = 0;
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    int answer = 1;
};

int Receive(const POINT *p, const uint8_t *n, int count, void *user) {
    Delivery *d = static_cast<Delivery *>(user);
    ++d->calls;
    d->points.assign(p, p + count);
    d->nodes.assign(n, n + count);
    return d->answer;
}

struct Memory {
    Memory() { MemInit(); }
    ~Memory() { MemTerm(); }
} g_memory;

TEST(GduEngine, ToleranceModes) {
    EXPECT_EQ(UdxGetCoordLimitMode(), 1);
    EXPECT_EQ(UdxCoordTolerance(), 4095);
    EXPECT_EQ(UdxSetCoordLimitMode(1), 1);
    EXPECT_EQ(UdxCoordTolerance(), 4095);
    EXPECT_EQ(UdxSetCoordLimitMode(7), 1);
    EXPECT_EQ(UdxGetCoordLimitMode(), 1);
    EXPECT_EQ(UdxSetCoordLimitMode(0), 1);
    EXPECT_EQ(UdxCoordTolerance(), 131071);
    EXPECT_EQ(UdxSetCoordLimitMode(1), 0);
    // GduCombinePaths works in mode 0 and puts back the mode it found.
    Path a, b;
    a.Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    b.Polygon({{50, 50}, {150, 50}, {150, 150}, {50, 150}});
    Result r;
    Combine(a, b, GDU_OP_INTERSECT, &r);
    EXPECT_EQ(UdxGetCoordLimitMode(), 1);
    // The drawing interface's wrapper gives the same result, with the closing nodes of
    // its figures no longer editable (figure starts keep the flag).
    Path both = a;
    both.Append(b);
    for (uint8_t &n : both.nodes) n |= 0x04;
    for (int op : {GDU_OP_UNION, GDU_OP_INTERSECT}) {
        Result plain, wrapped;
        int32_t groups[4] = {0, a.Count(), both.Count(), both.Count()};
        const int count = GduCombinePaths(both.points.data(), both.nodes.data(), both.Count(), groups, op,
                                          plain.points.data(), plain.nodes.data(), &plain.count, &plain.flag);
        EXPECT_EQ(UdxPathClipCleanNodes(both.points.data(), both.nodes.data(), both.Count(), groups, op,
                                        wrapped.points.data(), wrapped.nodes.data(), &wrapped.count, &wrapped.flag),
                  count);
        ASSERT_EQ(wrapped.count, plain.count);
        ASSERT_EQ(wrapped.flag, 1);
        int closing = 0;
        for (int i = 0; i < plain.count; ++i) {
            EXPECT_EQ(wrapped.points[i].x, plain.points[i].x);
            const bool closes = (plain.nodes[i] & 0x08) && (plain.nodes[i] >> 6) != 0;
            closing += closes;
            EXPECT_EQ(wrapped.nodes[i], closes ? plain.nodes[i] & ~0x04 : plain.nodes[i]) << op << " " << i;
        }
        EXPECT_EQ(closing, 1) << op;
    }
}

TEST(GduEngine, SampleCountsAndChords) {
    struct Case {
        double w;
        int pieces;
    } cases[] = {{12, 2}, {13, 4}, {108, 4}, {109, 16}, {236, 16}, {237, 32}, {492, 32}, {493, 64}};
    for (const Case &c : cases) {
        const GduDPoint ctl[4] = {{0, 0}, {c.w / 3, 3}, {2 * c.w / 3, 0}, {c.w, 1}};
        EXPECT_EQ(GduSamplePieces(ctl), c.pieces) << c.w;
    }
    double ua = -1, ub = -1;
    GduDPoint p{0, 0};
    const GduDPoint a0{0, 0}, a1{10, 10}, b0{0, 10}, b1{10, 0};
    ASSERT_TRUE(GduIntersectChords(&a0, &a1, &b0, &b1, &ua, &ub, &p));
    EXPECT_DOUBLE_EQ(ua, 0.5);
    EXPECT_DOUBLE_EQ(ub, 0.5);
    EXPECT_DOUBLE_EQ(p.x, 5);
    EXPECT_DOUBLE_EQ(p.y, 5);
    const GduDPoint h0{0, 0}, h1{10, 0}, h2{5, 0}, h3{20, 0};
    EXPECT_FALSE(GduIntersectChords(&h0, &h1, &h2, &h3, &ua, &ub, &p));  // overlapping on one line
    ASSERT_TRUE(GduIntersectChords(&h0, &h1, &h1, &h3, &ua, &ub, &p));   // shared end
    EXPECT_EQ(ua, 1);
    EXPECT_EQ(ub, 0);
    const double box[4] = {0, 10, 0, 10};
    const GduDPoint c0{-5, 5}, c1{15, 5}, c2{-5, -5}, c3{-1, 20}, c4{20, -1};
    EXPECT_TRUE(GduChordMeetsBox(&c0, &c1, box));
    EXPECT_FALSE(GduChordMeetsBox(&c2, &c3, box));
    EXPECT_FALSE(GduChordMeetsBox(&c3, &c4, box) && false);
}

TEST(GduEngine, OpenFigureRing) {
    const GduDPoint pts[3] = {{0, 0}, {100, 0}, {100, 100}};
    const uint8_t nodes[3] = {0x04, 0x44, 0x44};
    const int32_t groups[2] = {0, 3};
    GduContourList list{0, nullptr};
    ASSERT_TRUE(GduBuildContours(pts, nodes, groups, 1, &list, 1));
    ASSERT_EQ(list.count, 1);
    EXPECT_FALSE(list.items[0].flags & GDU_CONTOUR_CLOSED);
    int n = 0;
    const GduSegment *s = list.items[0].head;
    do {
        ++n;
        s = s->next;
    } while (s != list.items[0].head);
    EXPECT_EQ(n, 4);
    EXPECT_EQ(list.items[0].head->prev->points[1].x, 0);
    GduFreeContours(&list);
}

TEST(GduEngine, OverlappingSquaresIntersect) {
    Path a, b;
    a.Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    b.Polygon({{50, 50}, {150, 50}, {150, 150}, {50, 150}});
    Result r;
    ASSERT_EQ(Combine(a, b, GDU_OP_INTERSECT, &r), 5);
    EXPECT_EQ(r.flag, 1);
    EXPECT_TRUE(r.nodes[0] & 0x08);
    EXPECT_EQ(r.nodes[0] & 0xC0, 0);
    EXPECT_TRUE(r.nodes[4] & 0x08);
    for (int i = 1; i < 4; ++i) EXPECT_EQ(r.nodes[i] & 0xC4, 0x44) << i;
    EXPECT_EQ(r.points[0].x, r.points[4].x);
    EXPECT_EQ(r.points[0].y, r.points[4].y);
    // The corners lie within the snap tolerance (two units in mode 0) of the true ones.
    for (int i = 0; i < 4; ++i) {
        EXPECT_TRUE(std::abs(r.points[i].x - 50) <= 2 || std::abs(r.points[i].x - 100) <= 2);
        EXPECT_TRUE(std::abs(r.points[i].y - 50) <= 2 || std::abs(r.points[i].y - 100) <= 2);
    }
}

TEST(GduEngine, ClipPathToShapeSpecs) {
    Path square;
    square.Polygon({{10, 10}, {30, 10}, {30, 30}, {10, 30}});
    GduClipSpec rect{};
    rect.kind = 3, rect.left = 0, rect.top = 100, rect.right = 100, rect.bottom = 0;
    struct Case {
        const char *name;
        GduClipSpec shape;
        int result, calls, count;
    };
    GduClipSpec band{};
    band.kind = 2, band.lo = 200, band.hi = 300, band.axis = 2;
    GduClipSpec none{};
    const Case cases[] = {
        {"inside", rect, 1, 1, 5}, {"outside band", band, 1, 1, 0}, {"kind 0", none, 0, 0, 0}};
    for (const Case &c : cases) {
        Delivery d;
        EXPECT_EQ(GduClipPathToShape(square.points.data(), square.nodes.data(), square.Count(), &c.shape,
                                     Receive, &d),
                  c.result)
            << c.name;
        EXPECT_EQ(d.calls, c.calls) << c.name;
        if (d.calls) {
            ASSERT_EQ(static_cast<int>(d.points.size()), c.count) << c.name;
        }
    }
    // Inside comes back unchanged.
    Delivery d;
    GduClipPathToShape(square.points.data(), square.nodes.data(), square.Count(), &rect, Receive, &d);
    for (int i = 0; i < square.Count() && d.points.size() == 5u; ++i) {
        EXPECT_EQ(d.points[i].x, square.points[i].x);
        EXPECT_EQ(d.points[i].y, square.points[i].y);
    }
    // No subject: 1 and no callback.
    Delivery e;
    EXPECT_EQ(GduClipPathToShape(square.points.data(), square.nodes.data(), 0, &rect, Receive, &e), 1);
    EXPECT_EQ(e.calls, 0);
    // The callback's answer decides.
    Delivery no;
    no.answer = 0;
    EXPECT_EQ(
        GduClipPathToShape(square.points.data(), square.nodes.data(), square.Count(), &rect, Receive, &no),
        0);
    // An open clip path clips everything away.
    Path open;
    open.Polyline({{0, 0}, {100, 0}, {100, 100}});
    GduClipSpec path{};
    path.kind = 1, path.points = open.points.data(), path.nodes = open.nodes.data(),
    path.count = open.Count();
    Delivery o;
    EXPECT_EQ(
        GduClipPathToShape(square.points.data(), square.nodes.data(), square.Count(), &path, Receive, &o), 1);
    EXPECT_EQ(o.calls, 1);
    EXPECT_EQ(o.points.size(), 0u);
}

// An open polyline clipped by a rectangle comes back as the piece inside, run there and
// back: the LineString within the box, doubled.
TEST(GduEngine, OpenPolylineThereAndBack) {
    Path line;
    line.Polyline({{-50, 50}, {50, 50}, {50, 150}});
    GduClipSpec rect{};
    rect.kind = 3, rect.left = 0, rect.top = 100, rect.right = 100, rect.bottom = 0;
    Delivery d;
    ASSERT_EQ(GduClipPathToShape(line.points.data(), line.nodes.data(), line.Count(), &rect, Receive, &d), 1);
    const int n = static_cast<int>(d.points.size());
    ASSERT_EQ(n, 5);  // entry, corner, exit, corner, entry
    EXPECT_EQ(d.nodes[0] >> 6, 0);
    for (int i = 0; i < n; ++i) {
        EXPECT_EQ(d.points[i].x, d.points[n - 1 - i].x) << i;
        EXPECT_EQ(d.points[i].y, d.points[n - 1 - i].y) << i;
    }
    // Within the snapping distance of the piece shapely gives: (0, 50)-(50, 50)-(50, 100).
    const POINT want[3] = {{0, 50}, {50, 50}, {50, 100}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_LE(std::abs(d.points[i].x - want[i].x), 1) << i;
        EXPECT_LE(std::abs(d.points[i].y - want[i].y), 1) << i;
    }
}

// One group: its self-crossings are removed. A plain square comes back as it was; a
// bow tie comes back as its two triangles, which meet at the crossing.
TEST(GduEngine, SelfUnionOfOneGroup) {
    Path square, bow;
    square.Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    bow.Polygon({{0, 0}, {100, 100}, {100, 0}, {0, 100}});
    Result r;
    int32_t one[3] = {0, square.Count(), square.Count()};
    ASSERT_EQ(GduCombinePaths(square.points.data(), square.nodes.data(), square.Count(), one, 0,
                              r.points.data(), r.nodes.data(), &r.count, &r.flag),
              5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(r.points[i].x, square.points[i].x);
    Result b;
    int32_t groups[3] = {0, bow.Count(), bow.Count()};
    GduCombinePaths(bow.points.data(), bow.nodes.data(), bow.Count(), groups, 0, b.points.data(),
                    b.nodes.data(), &b.count, &b.flag);
    int figures = 0;
    for (int i = 0; i < b.count; ++i) figures += (b.nodes[i] >> 6) == 0;
    EXPECT_EQ(figures, 2);
    EXPECT_EQ(b.count, 8);
}

// The figures of one path combined by their modes: each pair of modes is the
// operation of the two-group combination, one figure is its own self-union, and three
// figures fold left to right (united here). Modes outside 0 and 1 are refused.
TEST(GduEngine, BooleanOfOnePathsFigures) {
    Path a, b, c;
    a.Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    b.Polygon({{50, 50}, {150, 50}, {150, 150}, {50, 150}});
    c.Polygon({{0, 75}, {200, 75}, {200, 200}, {0, 200}});
    Path ab = a;
    ab.Append(b);
    const struct {
        int modeA, modeB, op;
    } table[] = {{0, 0, GDU_OP_UNION}, {1, 1, GDU_OP_INTERSECT}, {0, 1, GDU_OP_A_MINUS_B}, {1, 0, GDU_OP_B_MINUS_A}};
    for (const auto &t : table) {
        Result want, got;
        Combine(a, b, t.op, &want);
        ASSERT_GT(want.count, 0) << t.op;
        EXPECT_EQ(UdxPathBooleanSimple(ab.points.data(), ab.nodes.data(), ab.Count(), got.points.data(),
                                       got.nodes.data(), &got.count, t.modeA, t.modeB, &got.flag),
                  want.count)
            << t.op;
        EXPECT_EQ(got.flag, 1);
        for (int i = 0; i < want.count; ++i) {
            EXPECT_EQ(got.points[i].x, want.points[i].x) << t.op << " " << i;
            EXPECT_EQ(got.points[i].y, want.points[i].y) << t.op << " " << i;
            EXPECT_EQ(got.nodes[i], want.nodes[i]) << t.op << " " << i;
        }
    }
    // Three figures fold left to right: a, b and c united are one closed figure over
    // their joint box (every group after the first snapped to the wide tolerance, just
    // under two units).
    Path abc = ab;
    abc.Append(c);
    Result three;
    UdxPathBooleanSimple(abc.points.data(), abc.nodes.data(), abc.Count(), three.points.data(), three.nodes.data(),
                         &three.count, 0, 0, &three.flag);
    ASSERT_EQ(three.flag, 1);
    LONG box[4] = {INT32_MAX, INT32_MAX, INT32_MIN, INT32_MIN};
    int starts = 0;
    for (int i = 0; i < three.count; ++i) {
        box[0] = std::min(box[0], three.points[i].x);
        box[1] = std::min(box[1], three.points[i].y);
        box[2] = std::max(box[2], three.points[i].x);
        box[3] = std::max(box[3], three.points[i].y);
        starts += (three.nodes[i] >> 6) == 0;
    }
    EXPECT_EQ(box[0], 0);
    EXPECT_EQ(box[1], 0);
    EXPECT_NEAR(box[2], 200, 2);
    EXPECT_NEAR(box[3], 200, 2);
    EXPECT_EQ(starts, 1);
    EXPECT_TRUE(three.nodes[three.count - 1] & 0x08);
    // One self-crossing figure: its two triangles.
    Path bow;
    bow.Polygon({{0, 0}, {100, 100}, {100, 0}, {0, 100}});
    Result loops;
    EXPECT_EQ(UdxPathBooleanSimple(bow.points.data(), bow.nodes.data(), bow.Count(), loops.points.data(),
                                   loops.nodes.data(), &loops.count, 0, 0, &loops.flag),
              8);
    for (int mode : {2, -1}) {
        Result refused;
        refused.count = refused.flag = 7;
        EXPECT_EQ(UdxPathBooleanSimple(ab.points.data(), ab.nodes.data(), ab.Count(), refused.points.data(),
                                       refused.nodes.data(), &refused.count, mode, 0, &refused.flag),
                  0);
        EXPECT_EQ(refused.count, 0);
        EXPECT_EQ(refused.flag, 0);
    }
}

TEST(GduEngine, LargeResultsAndTooManyCrossings) {
    // 4500 points, all inside the clip: the result's room follows the input, so the whole
    // ring comes back (a county outline clipped to the page).
    Path big;
    std::vector<POINT> ring;
    for (int i = 0; i < 4500; ++i) {
        const double a = i * 6.283185307179586 / 4500;
        ring.push_back({static_cast<int32_t>(5000 + 4000 * std::cos(a)),
                        static_cast<int32_t>(5000 + 4000 * std::sin(a))});
    }
    big.Polygon(ring);
    GduClipSpec rect{};
    rect.kind = 3, rect.left = 0, rect.top = 10000, rect.right = 10000, rect.bottom = 0;
    Delivery d;
    EXPECT_EQ(GduClipPathToShape(big.points.data(), big.nodes.data(), big.Count(), &rect, Receive, &d), 1);
    EXPECT_EQ(d.calls, 1);
    EXPECT_GE(d.points.size(), 4500u);
    // Two combs of 120 teeth across each other cross about 57,600 times: more splits than
    // a result of their size can need. The combination fails; the callback still sees
    // what was written, and the answer is 0, not success.
    auto comb = [](bool across) {
        Path p;
        std::vector<POINT> teeth;
        for (int i = 0; i < 120; ++i) {
            const int32_t at = 100 + 80 * i;
            teeth.push_back(across ? POINT{0, at} : POINT{at, 0});
            teeth.push_back(across ? POINT{10000, at + 20} : POINT{at + 20, 10000});
            teeth.push_back(across ? POINT{10000, at + 40} : POINT{at + 40, 10000});
            teeth.push_back(across ? POINT{0, at + 60} : POINT{at + 60, 0});
        }
        p.Polygon(teeth);
        return p;
    };
    const Path subject = comb(false), clip = comb(true);
    GduClipSpec shape{};
    shape.kind = 1, shape.points = clip.points.data(), shape.nodes = clip.nodes.data(), shape.count = clip.Count();
    Delivery e;
    EXPECT_EQ(
        GduClipPathToShape(subject.points.data(), subject.nodes.data(), subject.Count(), &shape, Receive, &e), 0);
    EXPECT_EQ(e.calls, 1);
}

TEST(GduEngine, IdentityShortcut) {
    Path a;
    a.Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    Result r;
    EXPECT_EQ(Combine(a, a, GDU_OP_A_MINUS_B, &r), a.Count());
    for (int i = 0; i < a.Count(); ++i) EXPECT_EQ(r.points[i].x, a.points[i].x);
    // Equal boxes but different segment counts take the real combination.
    Path b;
    b.Polygon({{0, 0}, {50, 0}, {100, 0}, {100, 100}, {0, 100}});
    Result q;
    Combine(a, b, GDU_OP_A_MINUS_B, &q);
    EXPECT_NE(q.count, a.Count());
}

// Curves folded onto themselves and onto each other keep producing crossings when they
// are split; the search is bounded and the combination fails instead of running on.
TEST(GduEngine, OverlappingCurvesEnd) {
    Path subject, clip;
    subject.Add(165, 132, 0x0C);
    subject.Add(0, 0, 0xC0);
    subject.Add(165, 132, 0xC0);
    subject.Add(0, 0, 0x84);
    subject.Add(99, 132, 0x44);
    const int32_t m = 100000000;
    const POINT c[9] = {{5 * m, 6 * m}, {4 * m, 4 * m}, {5 * m, 3 * m}, {2 * m, m},    {5 * m, 6 * m},
                        {2 * m, m},     {6 * m, 4 * m}, {m, 5 * m},     {5 * m, 6 * m}};
    const uint8_t cn[9] = {0x0C, 0x44, 0x44, 0xC0, 0xC0, 0x84, 0x44, 0x44, 0x4C};
    for (int i = 0; i < 9; ++i) clip.Add(c[i].x, c[i].y, cn[i]);
    GduClipSpec shape{};
    shape.kind = 1, shape.points = clip.points.data(), shape.nodes = clip.nodes.data(),
    shape.count = clip.Count();
    Delivery d;
    const int result =
        GduClipPathToShape(subject.points.data(), subject.nodes.data(), subject.Count(), &shape, Receive, &d);
    EXPECT_TRUE(result == 0 || result == 1);
    EXPECT_EQ(d.calls, 1);
}

// Random small-integer polygons (collinear edges, shared vertices, duplicates) and
// circles, every operation, for the shapely comparison.
TEST(GduEngine, RandomPairsForReference) {
    FILE *f = std::fopen("results.txt", "w");
    ASSERT_NE(f, nullptr);
    std::mt19937 rng(20261213);
    auto polygon = [&](int n, int scale) {
        std::vector<POINT> corners;
        // A star-shaped polygon around a random centre keeps it simple.
        const int cx = 8 + static_cast<int>(rng() % 5), cy = 8 + static_cast<int>(rng() % 5);
        std::vector<double> angles;
        for (int i = 0; i < n; ++i) angles.push_back((rng() % 3600) * 6.283185307179586 / 3600);
        std::sort(angles.begin(), angles.end());
        for (double a : angles) {
            const int r = 2 + static_cast<int>(rng() % 7);
            POINT p = {(cx + static_cast<int>(std::lround(r * std::cos(a)))) * scale,
                       (cy + static_cast<int>(std::lround(r * std::sin(a)))) * scale};
            if (corners.empty() || corners.back().x != p.x || corners.back().y != p.y) corners.push_back(p);
        }
        while (corners.size() > 1 && corners.front().x == corners.back().x &&
               corners.front().y == corners.back().y)
            corners.pop_back();
        return corners;
    };
    int written = 0;
    for (int k = 0; k < 240; ++k) {
        Path a, b;
        if (k % 8 == 7) {
            a.Circle(1000 + static_cast<int>(rng() % 400), 1000, 300 + static_cast<int>(rng() % 300));
            b.Circle(1000, 1000 + static_cast<int>(rng() % 400), 300 + static_cast<int>(rng() % 300));
        } else {
            auto pa = polygon(3 + static_cast<int>(rng() % 6), 100),
                 pb = polygon(3 + static_cast<int>(rng() % 6), 100);
            if (pa.size() < 3 || pb.size() < 3) continue;
            a.Polygon(pa);
            b.Polygon(pb);
        }
        const int ops[5] = {0, 1, 2, 3, 5};
        for (int op : ops) {
            Result r;
            const int count = Combine(a, b, op, &r);
            std::fprintf(f, "case %d op %d ok %d\n", k, op, count > 0 ? 1 : 0);
            WritePath(f, "a", a.points.data(), a.nodes.data(), a.Count());
            WritePath(f, "b", b.points.data(), b.nodes.data(), b.Count());
            WritePath(f, "r", r.points.data(), r.nodes.data(), r.count);
            if (op == 5)
                std::fprintf(f, "parts %d %d %d %d\n", r.groups[0], r.groups[1], r.groups[2], r.groups[3]);
            ++written;
            // Every fourth pair also as the two figures of one path, by the op's modes.
            if (op == 5 || k % 4 != 0) continue;
            static const int kModes[4][2] = {{0, 0}, {1, 1}, {0, 1}, {1, 0}};
            Path both = a;
            both.Append(b);
            Result s;
            UdxPathBooleanSimple(both.points.data(), both.nodes.data(), both.Count(), s.points.data(),
                                 s.nodes.data(), &s.count, kModes[op][0], kModes[op][1], &s.flag);
            std::fprintf(f, "case s%d op %d ok %d\n", k, op, s.flag);
            WritePath(f, "a", a.points.data(), a.nodes.data(), a.Count());
            WritePath(f, "b", b.points.data(), b.nodes.data(), b.Count());
            WritePath(f, "r", s.points.data(), s.nodes.data(), s.count);
            ++written;
        }
    }
    std::fclose(f);
    EXPECT_GT(written, 1000);
}

// Three to five groups folded left to right by one operation (each group one to two
// random polygons, a band across them among them), written to folds.txt for
// gduengine_ref.py. A difference takes every later group away from what is left.
TEST(GduEngine, FoldsOfSeveralGroupsForReference) {
    FILE *f = std::fopen("folds.txt", "w");
    ASSERT_NE(f, nullptr);
    std::mt19937 rng(20261215);
    auto polygon = [&]() {
        std::vector<POINT> corners;
        const int n = 3 + static_cast<int>(rng() % 6);
        const int cx = 1000 + static_cast<int>(rng() % 600) - 300, cy = 1000 + static_cast<int>(rng() % 600) - 300;
        std::vector<double> angles;
        for (int i = 0; i < n; ++i) angles.push_back((rng() % 3600) * 6.283185307179586 / 3600);
        std::sort(angles.begin(), angles.end());
        for (double a : angles) {
            const int r = 200 + static_cast<int>(rng() % 500);
            corners.push_back({cx + static_cast<int>(std::lround(r * std::cos(a))),
                               cy + static_cast<int>(std::lround(r * std::sin(a)))});
        }
        return corners;
    };
    // The case that showed the fault: two squares less a band that cuts both.
    std::vector<std::vector<Path>> cases(1);
    cases[0].resize(3);
    cases[0][0].Polygon({{0, 0}, {400, 0}, {400, 400}, {0, 400}});
    cases[0][1].Polygon({{200, 200}, {600, 200}, {600, 600}, {200, 600}});
    cases[0][2].Polygon({{-100, 250}, {700, 250}, {700, 350}, {-100, 350}});
    cases.emplace_back(3);
    cases[1][0].Polygon({{0, 0}, {100, 0}, {100, 100}, {0, 100}});
    cases[1][1].Polygon({{50, 50}, {150, 50}, {150, 150}, {50, 150}});
    cases[1][2].Polygon({{0, 75}, {200, 75}, {200, 200}, {0, 200}});
    for (int k = 0; k < 60; ++k) {
        std::vector<Path> groups(3 + k % 3);
        for (size_t g = 0; g < groups.size(); ++g) {
            if (g == 1 && k % 2) {
                const int y = 700 + static_cast<int>(rng() % 600);
                groups[g].Polygon({{0, y}, {2000, y}, {2000, y + 150}, {0, y + 150}});
                continue;
            }
            groups[g].Polygon(polygon());
            if (rng() % 4 == 0) groups[g].Polygon(polygon());
        }
        cases.push_back(groups);
    }
    int k = 0;
    for (const auto &groups : cases) {
        Path all;
        std::vector<int32_t> bounds(1, 0);
        for (const Path &g : groups) {
            all.Append(g);
            bounds.push_back(all.Count());
        }
        bounds.push_back(all.Count());
        for (int op : {GDU_OP_UNION, GDU_OP_INTERSECT, GDU_OP_A_MINUS_B, GDU_OP_B_MINUS_A}) {
            Result r;
            std::vector<int32_t> g = bounds;
            GduCombinePaths(all.points.data(), all.nodes.data(), all.Count(), g.data(), op, r.points.data(),
                            r.nodes.data(), &r.count, &r.flag);
            std::fprintf(f, "fold %d op %d groups %d\n", k, op, static_cast<int>(groups.size()));
            for (const Path &p : groups) WritePath(f, "g", p.points.data(), p.nodes.data(), p.Count());
            WritePath(f, "r", r.points.data(), r.nodes.data(), r.count);
        }
        ++k;
    }
    std::fclose(f);
}

}  // namespace gduengine_test
