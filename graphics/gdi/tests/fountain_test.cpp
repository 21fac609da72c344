// Fountain bands: the frames and colour orders as tables, the limits of the band
// buffers, and every band of a set of paths written to bands.txt, where
// fountain_ref.py flattens them and compares them with the path in shapely.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/geometry/geometry.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/gdi/fountain.h"
#include "testsupport/gdutest.h"
#include "base/base.h"

namespace fountain_test {

// Paths with the rectangles and circles the cases are made of.
struct Path : gdutest::Path {
    void Rect(int32_t l, int32_t b, int32_t r, int32_t t) { Polygon({{l, b}, {r, b}, {r, t}, {l, t}}); }
    // Four cubic quarters, counter-clockwise from (cx + r, cy).
    void Circle(int32_t cx, int32_t cy, int32_t r) {
        int32_t k = static_cast<int32_t>(std::lround(r * 0.5522847498));
        const int32_t q[13][2] = {{r, 0},  {r, k},   {k, r},   {0, r},  {-k, r},  {-r, k}, {-r, 0},
                                  {-r, -k}, {-k, -r}, {0, -r}, {k, -r}, {r, -k}, {r, 0}};
        for (int i = 0; i < 13; ++i)
            Add(cx + q[i][0], cy + q[i][1], i == 0 ? 0x0C : i == 12 ? 0x88 : (i % 3 == 0 ? 0x84 : 0xC0));
    }
};

struct Band {
    uint32_t color;
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
};

struct Collect {
    std::vector<Band> bands;
    int stopAfter = -1;
};

int CollectBand(const POINT *points, const uint8_t *nodes, int count, uint32_t color, void *data) {
    auto *c = static_cast<Collect *>(data);
    c->bands.push_back({color, std::vector<POINT>(points, points + count), std::vector<uint8_t>(nodes, nodes + count)});
    return c->stopAfter < 0 || static_cast<int>(c->bands.size()) < c->stopAfter;
}

FillRecord Fountain(int kind, int steps, int angleDegrees = 90, int pad = 0, int centreX = 0, int centreY = 0) {
    FillRecord f;
    std::memset(&f, 0, sizeof f);
    f.type = FILL_FOUNTAIN;
    f.fountain.kind = static_cast<uint16_t>(kind);
    f.fountain.steps = static_cast<uint16_t>(steps);
    f.fountain.angle = angleDegrees * 1000000;
    f.fountain.edgePad = static_cast<int16_t>(pad);
    f.fountain.centreX = centreX;
    f.fountain.centreY = centreY;
    f.fountain.midPoint = 50;
    f.fountain.stopCount = 2;
    f.fountain.stops[0].color = {CLR_RGB, 5, 0, {0, 0, 0, 0}};
    f.fountain.stops[0].color.comp[CLR_RED] = 255;
    f.fountain.stops[0].position = 0;
    f.fountain.stops[1].color = {CLR_RGB, 5, 0, {0, 0, 0, 0}};
    f.fountain.stops[1].color.comp[CLR_BLUE] = 255;
    f.fountain.stops[1].color.comp[CLR_GREEN] = 128;
    f.fountain.stops[1].position = 100;
    return f;
}

typedef int (*Generator)(const POINT *, const uint8_t *, int, const WorldRect *, int, const FillRecord *,
                         FountainBandProc, void *);
const Generator kGenerators[5] = {nullptr, GduLinearFountain, GduRadialFountain, GduConicalFountain, GduSquareFountain};

int Generate(const Path &p, const FillRecord &f, Collect *c, const WorldRect *bounds = nullptr) {
    return kGenerators[f.fountain.kind](p.points.data(), p.nodes.data(), p.Count(), bounds, 16, &f, CollectBand, c);
}

std::vector<uint32_t> RampOf(const FillRecord &f) {
    MemHandle h = 0;
    std::vector<uint32_t> out;
    if (!ClrBuildFountainRamp(0, &f, 16, &h)) return out;
    const auto *c = static_cast<const uint32_t *>(MemLock(h, 0));
    out.assign(c, c + MemGetSize(h) / 4);
    MemUnlockFree(&h);
    return out;
}

int IndexIn(const std::vector<uint32_t> &ramp, uint32_t color) {
    for (size_t i = 0; i < ramp.size(); ++i)
        if (ramp[i] == color) return static_cast<int>(i);
    return -1;
}

// Bounds of the band's on-curve points.
WorldRect BoundsOfBand(const Band &b) {
    WorldRect r;
    MtxBoundsOfPoints(b.points.data(), static_cast<int>(b.points.size()), &r);
    return r;
}

// The ramps convert colours through the colour library, which reads its configuration.
class FountainTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config_.ok());
        FountainInit();
    }
    void TearDown() override { FountainTerm(); }
    colourtest::ColourConfig config_;
};

TEST(FountainUse, CountsUsersAndIgnoresAnUnmatchedTerm) {
    colourtest::ColourConfig config;
    ASSERT_TRUE(config.ok());
    const uint32_t before = MemGetHandleCount();
    EXPECT_EQ(FountainUseCount(), 0);
    EXPECT_EQ(FountainTerm(), 1);  // nothing to stop
    EXPECT_EQ(FountainUseCount(), 0);
    EXPECT_EQ(FountainInit(), 1);
    EXPECT_EQ(FountainInit(), 1);
    EXPECT_EQ(FountainUseCount(), 2);
    FountainTerm();
    EXPECT_EQ(FountainUseCount(), 1);
    FountainTerm();
    EXPECT_EQ(FountainUseCount(), 0);
    FountainTerm();
    EXPECT_EQ(FountainUseCount(), 0);
    // The next user starts cleanly and bands still come.
    FountainInit();
    Path p;
    p.Rect(0, 0, 400, 400);
    Collect c;
    FillRecord f = Fountain(FOUNTAIN_LINEAR, 4);
    EXPECT_EQ(Generate(p, f, &c), 1);
    EXPECT_EQ(c.bands.size(), 4u);
    FountainTerm();
    EXPECT_EQ(MemGetHandleCount(), before);
}

// The figures of the frames, each checked on what reaches the callback.
TEST_F(FountainTest, FrameFigures) {
    Path box;
    box.Rect(0, 0, 400, 400);
    {
        // Linear, no pad, H = 400, four bands: cut lines 100, 200 and 300 above the bottom.
        Collect c;
        ASSERT_EQ(Generate(box, Fountain(FOUNTAIN_LINEAR, 4), &c), 1);
        ASSERT_EQ(c.bands.size(), 4u);
        for (int i = 0; i < 4; ++i) {
            WorldRect r = BoundsOfBand(c.bands[i]);
            EXPECT_EQ(r.bottom, 100 * i) << i;
            EXPECT_EQ(r.top, 100 * (i + 1)) << i;
            EXPECT_EQ(r.left, 0);
            EXPECT_EQ(r.right, 400);
        }
    }
    {
        // Linear, two bands, pad 10: one cut at bottom + pad + half the padded height.
        Collect c;
        ASSERT_EQ(Generate(box, Fountain(FOUNTAIN_LINEAR, 2, 90, 10), &c), 1);
        ASSERT_EQ(c.bands.size(), 2u);
        EXPECT_EQ(BoundsOfBand(c.bands[0]).top, 40 + 160);
    }
    Path big;
    big.Rect(-100, -100, 100, 100);
    struct Case {
        int pad, n;
        int32_t radii[3];
    } cases[] = {
        // R = trunc(hypot(100, 100)) = 141; with a 10 per cent pad Rmax = 141 - 28 = 113.
        {0, 2, {70, 0, 0}},
        {10, 2, {56, 0, 0}},
        {10, 3, {75, 37, 0}},
        {80, 3, {0, 0, 0}},  // a pad beyond half: Rmax clamped at 0, no negative radius
    };
    for (const Case &k : cases) {
        Collect c;
        ASSERT_EQ(Generate(big, Fountain(FOUNTAIN_RADIAL, k.n, 0, k.pad), &c), 1);
        ASSERT_EQ(static_cast<int>(c.bands.size()), k.n);
        for (int i = 0; i + 1 < k.n; ++i) {
            // The inner circle crosses nothing: it is added whole to band i, starting at
            // (cx + r, cy) -- unless it has no radius.
            const Band &b = c.bands[i];
            int found = -1;
            for (size_t j = 0; j < b.nodes.size(); ++j)
                if (b.nodes[j] == 0x1C) found = static_cast<int>(j);
            if (k.radii[i] == 0) {
                EXPECT_EQ(found, -1);
                continue;
            }
            ASSERT_GE(found, 0) << k.pad << "/" << k.n << " band " << i;
            EXPECT_EQ(b.points[found].x, k.radii[i]);
            EXPECT_EQ(b.points[found].y, 0);
        }
    }
    {
        // Radius 300: q = 75, lowered to 64: 16 pieces a quarter, 65 points.
        POINT poly[GDU_CIRCLE_MAX_POINTS];
        GduBoundaryCrossing list[GDU_CROSS_MAX];
        int edges = 0, n = 0;
        Path line;
        // A figure through the polygon's first point: one crossing each time, at u = 1.
        line.Add(200, -1, 0x0C);
        line.Add(400, 1, 0x44);
        line.Add(400, 50, 0x44);
        line.Add(200, -1, 0x48);
        ASSERT_EQ(GduCutAtCircle(0, 0, 300, poly, &edges, line.points.data(), line.nodes.data(), line.Count(), list,
                                 &n),
                  1);
        EXPECT_EQ(edges, 64);
        EXPECT_EQ(poly[64].x, poly[0].x);
        EXPECT_EQ(poly[0].x, 300);
        Path vertex;
        vertex.Add(200, 0, 0x0C);
        vertex.Add(400, 0, 0x44);
        vertex.Add(400, 60, 0x44);
        vertex.Add(200, 0, 0x48);
        ASSERT_EQ(GduCutAtCircle(0, 0, 300, poly, &edges, vertex.points.data(), vertex.nodes.data(), vertex.Count(),
                                 list, &n),
                  1);
        int atVertex = 0;
        for (int i = 0; i < n; ++i)
            if (list[i].node == 1) {
                ++atVertex;
                EXPECT_EQ(list[i].edge, 63);
                EXPECT_EQ(list[i].u, 1.0);
            }
        EXPECT_EQ(atVertex, 1);
    }
    {
        // A callback that stops at the first band: result 0, no second band.
        for (int kind = 1; kind <= 4; ++kind) {
            Collect c;
            c.stopAfter = 1;
            EXPECT_EQ(Generate(box, Fountain(kind, 5), &c), 0) << kind;
            EXPECT_EQ(c.bands.size(), 1u) << kind;
        }
    }
}

TEST_F(FountainTest, ColourOrders) {
    Path box;
    box.Rect(0, 0, 4000, 4000);
    {
        FillRecord f = Fountain(FOUNTAIN_CONICAL, 5, 0);
        std::vector<uint32_t> ramp = RampOf(f);
        Collect c;
        ASSERT_EQ(Generate(box, f, &c), 1);
        // One colour reference per step, from the first stop (red) to the last.
        ASSERT_EQ(ramp.size(), 5u);
        EXPECT_EQ(ramp[0], 0x000000FFu);
        EXPECT_EQ(ramp[4], 0x00FF8000u);
        const int want[8] = {0, 1, 2, 3, 4, 3, 2, 1};
        ASSERT_EQ(c.bands.size(), 8u);
        for (int i = 0; i < 8; ++i) EXPECT_EQ(IndexIn(ramp, c.bands[i].color), want[i]) << i;
        // The first band faces away from the angle (0 degrees): it holds the left edge's
        // middle, the fifth (end colour) the right edge's.
        EXPECT_EQ(BoundsOfBand(c.bands[0]).left, 0);
        EXPECT_EQ(BoundsOfBand(c.bands[4]).right, 4000);
    }
    for (int angle : {0, 90, 180, 270}) {
        FillRecord f = Fountain(FOUNTAIN_LINEAR, 3, angle);
        std::vector<uint32_t> ramp = RampOf(f);
        Collect c;
        ASSERT_EQ(Generate(box, f, &c), 1);
        ASSERT_EQ(c.bands.size(), 3u);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(IndexIn(ramp, c.bands[i].color), i);
        // ramp[0] lies opposite the direction of the angle.
        WorldRect r = BoundsOfBand(c.bands[0]);
        if (angle == 0) {
            EXPECT_EQ(r.left, 0);
            EXPECT_LT(r.right, 2000);
        }
        if (angle == 90) {
            EXPECT_EQ(r.bottom, 0);
            EXPECT_LT(r.top, 2000);
        }
        if (angle == 180) {
            EXPECT_EQ(r.right, 4000);
            EXPECT_GT(r.left, 2000);
        }
        if (angle == 270) {
            EXPECT_EQ(r.top, 4000);
            EXPECT_GT(r.bottom, 2000);
        }
    }
    for (int kind : {FOUNTAIN_RADIAL, FOUNTAIN_SQUARE}) {
        FillRecord f = Fountain(kind, 4, 0);
        std::vector<uint32_t> ramp = RampOf(f);
        Collect c;
        ASSERT_EQ(Generate(box, f, &c), 1);
        ASSERT_EQ(c.bands.size(), 4u);
        for (int i = 0; i < 4; ++i) EXPECT_EQ(IndexIn(ramp, c.bands[i].color), i);
        // The start colour is outside: the outer band holds the corners (a square
        // reaching the corners is larger than the box, so its first band is empty), the
        // last one the centre.
        WorldRect r = BoundsOfBand(c.bands[kind == FOUNTAIN_SQUARE ? 1 : 0]);
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 4000);
        WorldRect last = BoundsOfBand(c.bands[3]);
        EXPECT_GT(last.left, 1000);
        EXPECT_LT(last.right, 3000);
    }
}

TEST_F(FountainTest, OneStepAndRefusals) {
    Path box;
    box.Rect(0, 0, 400, 400);
    // Conical with one step: no band and no division by zero.
    Collect c;
    EXPECT_EQ(Generate(box, Fountain(FOUNTAIN_CONICAL, 1), &c), 1);
    EXPECT_TRUE(c.bands.empty());
    // The others give the whole path in ramp[0].
    for (int kind : {FOUNTAIN_LINEAR, FOUNTAIN_RADIAL, FOUNTAIN_SQUARE}) {
        Collect one;
        FillRecord f = Fountain(kind, 1);
        ASSERT_EQ(Generate(box, f, &one), 1) << kind;
        ASSERT_EQ(one.bands.size(), 1u);
        EXPECT_EQ(one.bands[0].points.size(), 5u);
        EXPECT_EQ(one.bands[0].color, RampOf(f)[0]);
    }
    // No steps anywhere: no ramp (and a null handle), no band, and nothing failed.
    FillRecord none0 = Fountain(FOUNTAIN_LINEAR, 0);
    MemHandle ramp = 5;
    EXPECT_EQ(ClrBuildFountainRamp(0, &none0, 0, &ramp), 0);
    EXPECT_EQ(ramp, 0u);
    for (int kind = 1; kind <= 4; ++kind) {
        FillRecord z = Fountain(kind, 0);
        Collect zc;
        EXPECT_EQ(kGenerators[kind](box.points.data(), box.nodes.data(), box.Count(), nullptr, 0, &z, CollectBand, &zc),
                  1)
            << kind;
        EXPECT_TRUE(zc.bands.empty());
    }
    // A fill of another kind or type is refused without a band.
    FillRecord f = Fountain(FOUNTAIN_RADIAL, 3);
    Collect none;
    EXPECT_EQ(GduLinearFountain(box.points.data(), box.nodes.data(), box.Count(), nullptr, 16, &f, CollectBand, &none),
              0);
    f.type = FILL_UNIFORM;
    EXPECT_EQ(GduRadialFountain(box.points.data(), box.nodes.data(), box.Count(), nullptr, 16, &f, CollectBand, &none),
              0);
    EXPECT_TRUE(none.bands.empty());
}

// A closed zigzag crossing y = 0 twice per peak.
Path Zigzag(int peaks) {
    Path p;
    p.Add(0, -1000, 0x0C);
    for (int k = 0; k < peaks; ++k) {
        p.Add(20 * k + 5, 100, 0x44);
        p.Add(20 * k + 15, -100, 0x44);
    }
    p.Add(20 * peaks, -1000, 0x44);
    p.Add(0, -1000, 0x48);
    return p;
}

TEST_F(FountainTest, BandBufferLimit) {
    const uint32_t before = MemGetHandleCount();
    // 5000 nodes in one figure: the band cannot hold it.
    Path big;
    big.Add(0, 0, 0x0C);
    for (int i = 1; i < 4999; ++i) big.Add(i, (i & 1) ? 10 : 20, 0x44);
    big.Add(0, 0, 0x48);
    ASSERT_EQ(big.Count(), 5000);
    Collect c;
    EXPECT_EQ(Generate(big, Fountain(FOUNTAIN_LINEAR, 1), &c), 0);
    EXPECT_TRUE(c.bands.empty());

    // The builder itself: nothing is written to the caller's arrays when it fails, and
    // never past their 4096 nodes.
    const int kGuard = 64;
    std::vector<POINT> outPoints(GDU_PATH_ROOM + kGuard, POINT{0x5A5A5A5A, 0x5A5A5A5A});
    std::vector<uint8_t> outNodes(GDU_PATH_ROOM + kGuard, 0xA5);
    int32_t figure = 0;
    int outCount = -7;
    EXPECT_EQ(GduLinearBandPolygon(big.points.data(), big.nodes.data(), big.Count(), nullptr, 0, nullptr, 0, &figure,
                                   1, outPoints.data(), outNodes.data(), &outCount),
              0);
    EXPECT_EQ(outCount, -7);
    for (int i = 0; i < GDU_PATH_ROOM + kGuard; ++i) {
        ASSERT_EQ(outNodes[i], 0xA5) << i;
        ASSERT_EQ(outPoints[i].x, 0x5A5A5A5A) << i;
    }

    // More than 1024 crossings on one cut line fail the cut, and with it the generator.
    Path comb = Zigzag(600);
    GduLineCrossing list[GDU_CROSS_MAX];
    int n = 0;
    EXPECT_EQ(GduCutAtLevel(0, comb.points.data(), comb.nodes.data(), comb.Count(), list, &n), 0);
    WorldRect bounds = {-10000, 1000, 40000, -1000};
    Collect many;
    EXPECT_EQ(Generate(comb, Fountain(FOUNTAIN_LINEAR, 2, 90), &many, &bounds), 0);
    EXPECT_TRUE(many.bands.empty());

    // Fewer than 4096 nodes whose band above the axis needs more: 1000 crossings of a
    // zigzag (three band nodes for every two of the path) and a long figure wholly
    // above. Linear stops at that band; conical (two half planes, split along y = 0 by
    // the angle of 90 degrees) skips it and goes on.
    Path p = Zigzag(500);
    p.Add(0, 200, 0x0C);
    for (int i = 1; i < 2599; ++i) p.Add(3 * i, (i & 1) ? 300 : 250, 0x44);
    p.Add(0, 200, 0x48);
    ASSERT_LE(p.Count(), 4095);
    Collect lin;
    EXPECT_EQ(Generate(p, Fountain(FOUNTAIN_LINEAR, 2, 90), &lin, &bounds), 0);
    ASSERT_EQ(lin.bands.size(), 1u);
    EXPECT_LT(BoundsOfBand(lin.bands[0]).top, 1);
    Collect con;
    EXPECT_EQ(Generate(p, Fountain(FOUNTAIN_CONICAL, 2, 90), &con, &bounds), 1);
    ASSERT_EQ(con.bands.size(), 1u);
    EXPECT_LT(BoundsOfBand(con.bands[0]).top, 1);
    EXPECT_EQ(MemGetHandleCount(), before);
}

// More whole figures in one band than a fixed list of 128 would hold.
TEST_F(FountainTest, TwoHundredIslandsInOneBand) {
    Path p;
    p.Rect(0, 0, 4000, 4000);
    for (int row = 0; row < 10; ++row)
        for (int col = 0; col < 20; ++col) p.Rect(300 + col * 170, 200 + row * 50, 340 + col * 170, 230 + row * 50);
    Collect c;
    // The bottom fifth: the square's piece and the 200 islands.
    ASSERT_EQ(Generate(p, Fountain(FOUNTAIN_LINEAR, 5, 90), &c), 1);
    ASSERT_EQ(c.bands.size(), 5u);
    int starts = 0;
    for (uint8_t node : c.bands[0].nodes) starts += node == 0x0C;
    EXPECT_EQ(starts, 201);
}

// Area of a path of lines, each figure taken whole (the bands below have no holes).
double LineArea(const std::vector<POINT> &pts, const std::vector<uint8_t> &nodes) {
    double total = 0, fig = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        if ((nodes[i] >> 6) == 0) {
            total += std::fabs(fig) / 2;
            fig = 0;
            continue;
        }
        fig += double(pts[i - 1].x) * pts[i].y - double(pts[i].x) * pts[i - 1].y;
    }
    return total + std::fabs(fig) / 2;
}

// Outlines that come to the middle of their box, where a conical centre without an
// offset lies: through it at a vertex (the notch) or along an edge (the diagonal), and a
// strip of lines a dozen units high around it.
struct CentreShape {
    const char *name;
    std::vector<POINT> corners;
};
const std::vector<CentreShape> &CentreShapes() {
    static const std::vector<CentreShape> shapes = {
        {"notch", {{0, 0}, {4000, 0}, {4000, 4000}, {2000, 2000}, {0, 4000}}},
        {"diagonal", {{0, 0}, {4000, 0}, {4000, 4000}}},
        {"strip", {{0, 0}, {1300, 40}, {2700, -40}, {4000, 0}, {4000, 12}, {2700, -28}, {1300, 52}, {0, 12}}},
    };
    return shapes;
}

// Every wedge comes, and together they hold the path's area.
TEST_F(FountainTest, ConicalWedgesAtTheCentre) {
    for (const CentreShape &k : CentreShapes()) {
        Path p;
        p.Polygon(k.corners);
        const double area = LineArea(p.points, p.nodes);
        // Band corners are rounded to whole units: a tenth of a unit along the outline.
        double slack = 0;
        for (size_t i = 1; i < p.points.size(); ++i)
            slack += 0.1 * std::hypot(double(p.points[i].x) - p.points[i - 1].x,
                                      double(p.points[i].y) - p.points[i - 1].y);
        for (int n : {2, 5, 50})
            for (int angle : {0, 30, 90, 200}) {
                Collect c;
                ASSERT_EQ(Generate(p, Fountain(FOUNTAIN_CONICAL, n, angle), &c), 1);
                EXPECT_EQ(static_cast<int>(c.bands.size()), 2 * (n - 1)) << k.name << " n " << n << " angle " << angle;
                double sum = 0;
                for (const Band &b : c.bands) sum += LineArea(b.points, b.nodes);
                EXPECT_NEAR(sum, area, slack) << k.name << " n " << n << " angle " << angle;
            }
    }
}

// Writes every band of every case for fountain_ref.py.
TEST_F(FountainTest, BandsForShapely) {
    std::vector<std::pair<std::string, Path>> shapes;
    {
        Path p;
        p.Rect(0, 0, 4000, 4000);
        shapes.push_back({"square", p});
    }
    {
        Path p;
        p.Circle(2000, 2000, 1900);
        shapes.push_back({"circle", p});
    }
    {
        Path p;
        p.Rect(0, 0, 4000, 4000);
        p.Circle(2300, 1900, 900);
        shapes.push_back({"ringhole", p});
    }
    {
        // A figure-eight: two cubic lobes through a crossing point.
        Path p;
        p.Add(2300, 2150, 0x0C);
        p.Add(3800, 4000, 0xC0);
        p.Add(4000, 300, 0xC0);
        p.Add(2300, 2150, 0x84);
        p.Add(600, 3900, 0xC0);
        p.Add(0, 300, 0xC0);
        p.Add(2300, 2150, 0x88);
        p.Add(2000, 100, 0x0C);  // and a bow-tie of lines below it
        p.Add(3000, 700, 0x44);
        p.Add(3000, 100, 0x44);
        p.Add(2000, 700, 0x44);
        p.Add(2000, 100, 0x48);
        shapes.push_back({"eight", p});
    }
    {
        // A frame with 200 islands inside its bottom strip.
        Path p;
        p.Rect(0, 0, 4000, 4000);
        p.Rect(200, 200, 3800, 3800);
        for (int row = 0; row < 10; ++row)
            for (int col = 0; col < 20; ++col) {
                int32_t x = 300 + col * 170, y = 260 + row * 50;
                p.Rect(x, y, x + 40, y + 30);
            }
        shapes.push_back({"islands", p});
    }
    {
        // A narrow curved strip under many bands: cut lines coincide.
        Path p;
        p.Add(0, 0, 0x0C);
        p.Add(1300, 40, 0xC0);
        p.Add(2700, -40, 0xC0);
        p.Add(4000, 0, 0x84);
        p.Add(4000, 12, 0x44);
        p.Add(2700, -28, 0xC0);
        p.Add(1300, 52, 0xC0);
        p.Add(0, 12, 0x84);
        p.Add(0, 0, 0x48);
        shapes.push_back({"narrow", p});
    }
    for (const CentreShape &k : CentreShapes()) {
        Path p;
        p.Polygon(k.corners);
        shapes.push_back({k.name, p});
    }
    std::string dir = ".";
    FILE *out = std::fopen("bands.txt", "w");
    ASSERT_NE(out, nullptr);
    struct Setting {
        int angle, pad, cx, cy;
    } settings[] = {{30, 0, 0, 0}, {90, 0, 10, 30}, {200, 80, -20, 0}};
    for (const auto &shape : shapes) {
        for (int kind = 1; kind <= 4; ++kind) {
            // Two hundred bands over the narrow strip: cut lines coincide, and the strip's
            // curve ends on two equal lines.
            std::vector<int> steps = {1, 2, 5, 50};
            if (shape.first == "narrow" && kind == FOUNTAIN_LINEAR) steps.push_back(200);
            for (int n : steps) {
                for (const Setting &s : settings) {
                    FillRecord f = Fountain(kind, n, s.angle, s.pad, s.cx, s.cy);
                    Collect c;
                    int result = Generate(shape.second, f, &c);
                    EXPECT_EQ(result, 1) << shape.first << " kind " << kind << " n " << n << " angle " << s.angle;
                    int want = kind == 3 ? 2 * (n - 1) : n;
                    EXPECT_EQ(static_cast<int>(c.bands.size()), want)
                        << shape.first << " kind " << kind << " n " << n << " angle " << s.angle;
                    std::fprintf(out, "case %s %d %d %d %d\n", shape.first.c_str(), kind, n, s.angle, result);
                    std::fprintf(out, "path %d\n", shape.second.Count());
                    for (int i = 0; i < shape.second.Count(); ++i)
                        std::fprintf(out, "%ld %ld %u\n", static_cast<long>(shape.second.points[i].x),
                                     static_cast<long>(shape.second.points[i].y), shape.second.nodes[i]);
                    for (const Band &b : c.bands) {
                        std::fprintf(out, "band %lu %d\n", static_cast<unsigned long>(b.color),
                                     static_cast<int>(b.points.size()));
                        for (size_t i = 0; i < b.points.size(); ++i)
                            std::fprintf(out, "%ld %ld %u\n", static_cast<long>(b.points[i].x),
                                         static_cast<long>(b.points[i].y), b.nodes[i]);
                    }
                }
            }
        }
    }
    std::fclose(out);
}

}  // namespace fountain_test
