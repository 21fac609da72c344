// Flattening and drawing polygons. Piece counts, retries, the start-vertex rule, groups
// and the limits are checked here; the polygons drawn into 24-bit DIB sections are
// written out with their points for gduflat_ref.py to draw again with PIL.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "drawing/drawing.h"
#include "graphics/cgi/cgi.h"
#include "graphics/gdi/gduflat.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/gdi/gduinit.h"
#include "graphics/geometry/geometry.h"
#include "testsupport/gdutest.h"
#include "base/base.h"

namespace {

using gdutest::Path;

struct Flat {
    std::vector<POINT> points = std::vector<POINT>(12000);
    std::vector<int32_t> counts = std::vector<int32_t>(4001, -1);
    std::vector<int32_t> groups = std::vector<int32_t>(4001, -1);
    uint32_t total = 0;
    int polygons = -1, groupCount = -1;
};

// A 24-bit DIB section in a memory DC wrapped as a drawing context in its identity state.
class Dib24 {
public:
    Dib24(int width, int height) : width_(width), height_(height) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        PatBlt(dc_, 0, 0, width, height, WHITENESS);
        SelectObject(dc_, GetStockObject(NULL_PEN));
        SelectObject(dc_, GetStockObject(BLACK_BRUSH));
        ctx_ = CGIAttachDC(dc_);
        UdxInitDeviceOptions(&gc_, ctx_, nullptr);
    }
    ~Dib24() {
        CGIDetachDC(ctx_);
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    UdxDeviceOptions *gc() { return &gc_; }
    int Stride() const { return (width_ * 3 + 3) & ~3; }
    int Black() const {
        GdiFlush();
        int n = 0;
        for (int y = 0; y < height_; ++y)
            for (int x = 0; x < width_; ++x) n += bits_[y * Stride() + 3 * x] == 0;
        return n;
    }
    bool Save(const std::string &path) const {
        GdiFlush();
        FILE *f = std::fopen(path.c_str(), "wb");
        if (!f) return false;
        const uint32_t image = static_cast<uint32_t>(Stride() * height_);
        BITMAPFILEHEADER head = {0x4D42, 54 + image, 0, 0, 54};
        BITMAPINFOHEADER info = {};
        info.biSize = 40;
        info.biWidth = width_;
        info.biHeight = height_;
        info.biPlanes = 1;
        info.biBitCount = 24;
        std::fwrite(&head, 14, 1, f);
        std::fwrite(&info, 40, 1, f);
        for (int y = height_ - 1; y >= 0; --y) std::fwrite(bits_ + y * Stride(), Stride(), 1, f);
        return std::fclose(f) == 0;
    }

private:
    int width_, height_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    uint8_t *bits_ = nullptr;
    CGIContext *ctx_;
    UdxDeviceOptions gc_;
};

int Flatten(UdxDeviceOptions *gc, const Path &path, Flat *out) {
    return GduFlattenPathForDevice(gc, path.nodes.data(), path.points.data(), path.Count(), out->points.data(),
                                   out->counts.data(), &out->total, &out->polygons, out->groups.data(),
                                   &out->groupCount);
}

int FlattenForDevice(UdxDevice *device, int level, const Path &path, Flat *out) {
    return GduFlattenPathToPolygons(device, path.nodes.data(), path.points.data(), path.Count(), level,
                                    out->points.data(), out->counts.data(), &out->total, &out->polygons,
                                    out->groups.data(), &out->groupCount);
}

// A device whose units are ten times the path's.
class TenfoldDevice : public UdxDevice {
public:
    int ToDeviceUnits(int count, const POINT *source, POINT *destination) override {
        for (int i = 0; i < count; ++i) destination[i] = {source[i].x * 10, source[i].y * 10};
        return 1;
    }
};

TEST(GduFlat, PieceCountsAndLevels) {
    struct Case {
        int32_t extent;
        int level, want;
    } cases[] = {{29, 1, 4}, {30, 1, 8}, {159, 1, 8}, {160, 1, 16}, {649, 1, 16}, {650, 1, 32}, {650, 0, 32},
                 {650, 3, 8}, {29, 3, 2}, {650, 5, 2}, {650, 6, 2}, {100000, 40, 2}};
    for (const Case &c : cases) {
        const POINT segment[4] = {{0, 0}, {c.extent, 3}, {0, 5}, {c.extent / 2, 0}};
        POINT out[33];
        EXPECT_EQ(GduFlattenBezierForContext(nullptr, segment, out, c.level), c.want) << c.extent << "@" << c.level;
        EXPECT_EQ(GduFlattenBezier(nullptr, segment, out, c.level), c.want) << c.extent << "@" << c.level;
        EXPECT_EQ(out[0].x, 0);
        EXPECT_EQ(out[c.want].x, c.extent / 2);
        EXPECT_EQ(GduBezierPiecesThroughCallbacks(nullptr, segment, c.level), c.want);
    }
    // Measured on the device: 65 units are 650 device units.
    const POINT small[4] = {{0, 0}, {65, 10}, {0, 20}, {65, 0}};
    POINT out[33];
    TenfoldDevice tenfold;
    EXPECT_EQ(GduFlattenBezier(nullptr, small, out, 1), 8);
    EXPECT_EQ(GduFlattenBezier(&tenfold, small, out, 1), 32);
    EXPECT_EQ(GduFlattenBezierThroughDevice(&tenfold, small, out), 32);
    CGIContext ctx = {};
    ctx.windowExtX = ctx.windowExtY = 1;
    ctx.viewportExtX = ctx.viewportExtY = 10;
    EXPECT_EQ(GduFlattenBezierForContext(&ctx, small, out, 1), 32);
    RECT box = GduControlBox(small);
    EXPECT_EQ(box.left, 0);
    EXPECT_EQ(box.top, 0);
    EXPECT_EQ(box.right, 65);
    EXPECT_EQ(box.bottom, 20);
}

TEST(GduFlat, TruncatedAndRoundedPoints) {
    // x(t) at t = 1/4 is 3 * 3/4 * 1/16 * 10 ... ; compare with the exact cubic.
    const POINT segment[4] = {{-7, 3}, {13, -25}, {-19, 41}, {5, -9}};
    POINT truncated[33], rounded[33];
    ASSERT_EQ(GduFlattenBezierForContext(nullptr, segment, truncated, 1), 8);
    GduSubdivideBezierRounded(segment, rounded, 8);
    for (int j = 0; j <= 8; ++j) {
        const double t = j / 8.0, u = 1 - t;
        const double x = u * u * u * -7 + 3 * u * u * t * 13 + 3 * u * t * t * -19 + t * t * t * 5;
        const double y = u * u * u * 3 + 3 * u * u * t * -25 + 3 * u * t * t * 41 + t * t * t * -9;
        EXPECT_EQ(truncated[j].x, static_cast<LONG>(x)) << j;
        EXPECT_EQ(truncated[j].y, static_cast<LONG>(y)) << j;
        EXPECT_EQ(rounded[j].x, static_cast<LONG>(x < 0 ? x - 0.5 : x + 0.5)) << j;
        EXPECT_EQ(rounded[j].y, static_cast<LONG>(y < 0 ? y - 0.5 : y + 0.5)) << j;
    }
}

// The library started, and options with their defaults on no drawing context.
class GduFlatPath : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(library_.ok, 1);
        UdxInitDeviceOptions(&gc, nullptr, nullptr);
    }
    gdutest::Started library_;
    UdxDeviceOptions gc;
};

TEST_F(GduFlatPath, FiguresStartsAndGroups) {
    Flat f;

    Path open;  // no closed figure: points and counts written, no polygon to fill
    open.Add(0, 0, NODE_MOVE);
    open.Add(10, 0, NODE_LINE);
    open.Add(10, 10, NODE_LINE);
    open.Add(50, 50, NODE_MOVE);  // a lone start gives nothing
    Flatten(&gc, open, &f);
    EXPECT_EQ(f.polygons, 0);
    EXPECT_EQ(f.total, 4u);
    EXPECT_EQ(f.counts[0], 4);
    EXPECT_EQ(f.counts[1], 0);

    Path same;  // two figures starting at one point; the third begins a group
    same.Polygon({{0, 0}, {10, 0}, {10, 10}});
    same.Polygon({{0, 0}, {0, 20}, {-20, 20}});
    same.Polygon({{100, 100}, {110, 100}, {110, 110}}, 0x0C | NODE_GROUP);
    same.Polygon({{200, 100}, {210, 100}, {210, 110}});
    Flatten(&gc, same, &f);
    ASSERT_EQ(f.polygons, 4);
    EXPECT_EQ(f.total, 16u);
    EXPECT_EQ(f.points[4].x, 0);  // the second figure starts at its next vertex
    EXPECT_EQ(f.points[4].y, 20);
    EXPECT_EQ(f.points[7].y, 20);  // and stays closed
    EXPECT_EQ(f.groupCount, 2);
    EXPECT_EQ(f.groups[0], 2);
    EXPECT_EQ(f.groups[1], 2);

    Path fan;  // past the 32 polygons walked one by one: starts looked up in a table
    for (int i = 0; i < 100; ++i) fan.Polygon({{0, 0}, {i + 1, 1}, {i + 1, 2}});
    fan.Polygon({{50, 1}, {7, 7}, {8, 9}});  // its start is taken: turned to (7, 7)
    Flatten(&gc, fan, &f);
    ASSERT_EQ(f.polygons, 101);
    EXPECT_EQ(f.points[0].x, 0);
    for (int q = 1; q < 100; ++q) EXPECT_EQ(f.points[4 * q].x, q + 1) << q;
    EXPECT_EQ(f.points[400].x, 7);

    Path degenerate;  // every vertex is taken: the figure is skipped
    degenerate.Polygon({{0, 0}, {10, 0}, {10, 10}});
    degenerate.Polygon({{0, 0}, {0, 0}, {0, 0}});
    Flatten(&gc, degenerate, &f);
    EXPECT_EQ(f.polygons, 1);
}

// n Bezier quarters of extent at least 650 around one closed figure.
Path Flower(int segments, int radius) {
    Path p;
    p.Add(radius, 0, NODE_MOVE | NODE_CLOSED);
    for (int s = 0; s < segments; ++s) {
        const double a0 = 2 * 3.14159265358979323846 * s / segments, a1 = 2 * 3.14159265358979323846 * (s + 1) / segments;
        p.Add(static_cast<int32_t>(2 * radius * std::cos(a0 + 0.3)), static_cast<int32_t>(2 * radius * std::sin(a0 + 0.3)), NODE_CONTROL);
        p.Add(static_cast<int32_t>(2 * radius * std::cos(a1 - 0.3)), static_cast<int32_t>(2 * radius * std::sin(a1 - 0.3)), NODE_CONTROL);
        const bool last = s == segments - 1;
        p.Add(last ? radius : static_cast<int32_t>(radius * std::cos(a1)), last ? 0 : static_cast<int32_t>(radius * std::sin(a1)),
              last ? NODE_CURVE | NODE_CLOSED : NODE_CURVE);
    }
    return p;
}

TEST_F(GduFlatPath, CoarserWhenTooManyPoints) {
    Flat f;
    // 200 segments of 32 pieces are 6401 points: level 2 halves them to 3201.
    const Path flower = Flower(200, 100000);
    Flatten(&gc, flower, &f);
    EXPECT_EQ(f.polygons, 1);
    EXPECT_EQ(f.counts[0], 3201);
    EXPECT_EQ(gc.flattenLevel, 1);  // put back
    FlattenForDevice(nullptr, 1, flower, &f);
    EXPECT_EQ(f.counts[0], 3201);
    // 130 segments are 4161 points at full detail, level 2 gives 2081.
    const Path smaller = Flower(130, 100000);
    Flatten(&gc, smaller, &f);
    EXPECT_EQ(f.counts[0], 2081);
    // 125 segments: exactly 4001 at full detail; the walk of the context twin stops when
    // the figure is full, so it retries; the device twin counts more than 4000 too.
    const Path edge = Flower(125, 100000);
    Flatten(&gc, edge, &f);
    EXPECT_EQ(f.counts[0], 2001);
    FlattenForDevice(nullptr, 1, edge, &f);
    EXPECT_EQ(f.counts[0], 2001);
}

TEST_F(GduFlatPath, FullFigureStopsTheContextWalk) {
    // An open figure of 3967 line points then a 32-piece segment: 3999 points, plus a
    // last line point makes exactly 4000. A second figure follows.
    Path p;
    p.Add(0, 0, NODE_MOVE);
    for (int i = 1; i < 3967; ++i) p.Add(i, (i % 2) * 5, NODE_LINE);
    p.Add(5000, 3000, NODE_CONTROL);
    p.Add(6000, -3000, NODE_CONTROL);
    p.Add(8000, 0, NODE_CURVE);
    p.Add(8001, 1, NODE_LINE);
    p.Add(20000, 20000, NODE_MOVE | NODE_CLOSED);
    p.Add(20100, 20000, NODE_LINE);
    p.Add(20100, 20100, NODE_LINE | NODE_CLOSED);
    Flat f;
    Flatten(&gc, p, &f);
    EXPECT_EQ(f.counts[0], 4000);
    EXPECT_EQ(f.counts[1], 0);  // the walk ended with the full figure
    FlattenForDevice(nullptr, 1, p, &f);
    EXPECT_EQ(f.counts[0], 4000);
    EXPECT_EQ(f.counts[1], 4);  // the device twin goes on
}

TEST_F(GduFlatPath, StraightSegmentsStopAtTheFigureLimit) {
    // 9000 line points would pass the 8000-point scratch: the figure stops at 4000.
    Path p;
    p.Add(0, 0, NODE_MOVE | NODE_CLOSED);
    for (int i = 1; i < 9000; ++i) p.Add(i, (i % 3) * 7, NODE_LINE);
    p.Add(0, 0, NODE_LINE | NODE_CLOSED);
    Flat f;
    Flatten(&gc, p, &f);
    EXPECT_EQ(f.polygons, 1);
    EXPECT_EQ(f.counts[0], 4000);
    FlattenForDevice(nullptr, 1, p, &f);
    EXPECT_EQ(f.counts[0], 4000);
    for (const POINT &q : std::vector<POINT>(f.points.begin(), f.points.begin() + 4000)) ASSERT_LT(q.x, 9000);
    // With a spill both twins keep the figure whole, and the figures after it.
    p.Add(20000, 20000, NODE_MOVE | NODE_CLOSED);
    p.Add(20100, 20000, NODE_LINE);
    p.Add(20100, 20100, NODE_LINE | NODE_CLOSED);
    for (int twin = 0; twin < 2; ++twin) {
        GduFlatSpill spill;
        if (twin == 0)
            GduFlattenPathForDevice(&gc, p.nodes.data(), p.points.data(), p.Count(), f.points.data(), f.counts.data(),
                                    &f.total, &f.polygons, nullptr, nullptr, &spill);
        else
            GduFlattenPathThroughCallbacks(nullptr, p.nodes.data(), p.points.data(), p.Count(), 1, f.points.data(),
                                           f.counts.data(), &f.total, &f.polygons, nullptr, nullptr, &spill);
        EXPECT_EQ(f.polygons, 2) << twin;
        EXPECT_EQ(f.counts[0], 9001) << twin;
        EXPECT_EQ(f.counts[1], 4) << twin;
        EXPECT_EQ(f.total, 9005u) << twin;
        for (int i = 1; i < 9000; ++i) ASSERT_EQ(f.points[i].x, i) << twin;
        EXPECT_EQ(f.points[9000].x, 0) << twin;
        EXPECT_EQ(f.points[9001].x, 20000) << twin;
    }
}

TEST_F(GduFlatPath, ManySmallFiguresKeepTheCountArray) {
    // 5000 closed two-point figures fit the 12000 points but not 4000 count entries.
    Path p;
    for (int i = 0; i < 5000; ++i) {
        p.Add(i, 0, NODE_MOVE | NODE_CLOSED);
        p.Add(i, 0, NODE_LINE | NODE_CLOSED);
    }
    Flat f;
    f.counts.push_back(-7);  // one entry past the 4001 a caller gives
    f.groups.push_back(-7);
    Flatten(&gc, p, &f);
    EXPECT_LE(f.polygons, 4000);
    EXPECT_EQ(f.counts[f.polygons], 0);
    EXPECT_EQ(f.counts[4001], -7);
    EXPECT_EQ(f.groups[4001], -7);

    // With a spill every figure is kept, past the count array and past 12000 points, by
    // both twins; the caller's buffers are not written beyond their size.
    Path many;
    for (int i = 0; i < 4500; ++i) many.Polygon({{i, 10}, {i + 1, 10}, {i + 1, 11}, {i, 11}});
    for (int twin = 0; twin < 2; ++twin) {
        GduFlatSpill spill;
        if (twin == 0)
            GduFlattenPathForDevice(&gc, many.nodes.data(), many.points.data(), many.Count(), f.points.data(),
                                    f.counts.data(), &f.total, &f.polygons, f.groups.data(), &f.groupCount, &spill);
        else
            GduFlattenPathThroughCallbacks(nullptr, many.nodes.data(), many.points.data(), many.Count(), 1,
                                           f.points.data(), f.counts.data(), &f.total, &f.polygons, f.groups.data(),
                                           &f.groupCount, &spill);
        ASSERT_TRUE(spill.used) << twin;
        EXPECT_EQ(f.polygons, 4500) << twin;
        EXPECT_EQ(f.total, 4500u * 5) << twin;
        EXPECT_EQ(spill.counts[4499], 5) << twin;
        EXPECT_EQ(spill.counts[4500], 0) << twin;
        EXPECT_EQ(spill.points[f.total - 1].x, 4499) << twin;
        EXPECT_EQ(f.groupCount, 1) << twin;
        EXPECT_EQ(spill.groups[0], 4500) << twin;
        EXPECT_EQ(f.counts[4001], -7) << twin;
    }
}

TEST_F(GduFlatPath, MetafilesMeasureInLogicalUnits) {
    // A segment 65 units wide, shown ten times larger: 32 pieces on a display, 8 in a
    // metafile, which is measured as it is recorded.
    Path p;
    p.Add(0, 0, 0x0C);
    p.Add(20, 30, NODE_CONTROL);
    p.Add(45, 30, NODE_CONTROL);
    p.Add(65, 0, NODE_CURVE);
    p.Add(0, 0, NODE_LINE | NODE_CLOSED);
    HDC metafile = CreateMetaFileA(nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    for (HDC dc : {memory, metafile}) {
        CGIContext *ctx = CGIAttachDC(dc);
        CGISetMapMode(ctx, MM_ANISOTROPIC);
        CGISetWindowExt(ctx, 1, 1);
        CGISetViewportExt(ctx, 10, 10);
        gc.cgi = ctx;
        Flat f;
        GduFlattenPathForDevice(&gc, p.nodes.data(), p.points.data(), p.Count(), f.points.data(), f.counts.data(),
                                &f.total, &f.polygons, nullptr, nullptr);
        EXPECT_EQ(f.counts[0], dc == metafile ? 10 : 34);
        // Far outside any clip: culled on the display, always drawn into the metafile.
        const POINT distant[4] = {{90000, 90000}, {90100, 90000}, {90100, 90100}, {90000, 90000}};
        const int32_t one[2] = {4, 0};
        if (dc == metafile) {
            EXPECT_NE(GduDrawPolygons(&gc, distant, one, 1, 4), 0);
        }
        CGIDetachDC(ctx);
    }
    gc.cgi = nullptr;
    DeleteDC(memory);
    DeleteMetaFile(CloseMetaFile(metafile));
}

TEST(GduFlat, BoundsAndCulling) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    Dib24 dib(100, 80);
    WorldRect drawn = {1, -1, -1, 1};
    WorldRect *previous = GduSetDrawnBoundsRecord(&drawn);
    const POINT inside[4] = {{10, 10}, {40, 10}, {40, 30}, {10, 10}};
    const int32_t counts[2] = {4, 0};
    EXPECT_NE(GduDrawPolygons(dib.gc(), inside, counts, 1, 4), 0);
    EXPECT_GT(dib.Black(), 0);
    EXPECT_EQ(drawn.left, 10);
    EXPECT_EQ(drawn.right, 40);
    const int black = dib.Black();
    const POINT outside[4] = {{500, 500}, {600, 500}, {600, 600}, {500, 500}};
    EXPECT_EQ(GduDrawPolygons(dib.gc(), outside, counts, 1, 4), 1);
    EXPECT_EQ(dib.Black(), black);
    EXPECT_EQ(drawn.right, 600);  // drawn bounds grow even when culled
    // No polygon (a lone trimmed polygon, no closed figure): nothing is drawn.
    const POINT big[4] = {{0, 0}, {99, 0}, {99, 79}, {0, 0}};
    EXPECT_EQ(GduDrawPolygons(dib.gc(), big, counts, 0, 4), 1);
    EXPECT_EQ(dib.Black(), black);
    GduSetDrawnBoundsRecord(previous);

    CGIContext ctx = {};
    ctx.windowExtX = 100;
    ctx.viewportExtX = 10;
    ctx.windowExtY = -100;
    ctx.viewportExtY = 10;
    EXPECT_EQ(GduLogicalPixelsX(&ctx, 3), 30);
    EXPECT_EQ(GduLogicalPixelsY(&ctx, -1), 10);
    ctx.windowExtX = 1;
    EXPECT_EQ(GduLogicalPixelsX(&ctx, 1), 1);
    const WorldRect a = {0, 10, 10, 0}, b = {20, 5, 5, 15}, c = {11, 0, 20, 10};
    EXPECT_NE(GduRectsOverlap(&a, &b), 0);
    EXPECT_EQ(GduRectsOverlap(&a, &c), 0);
}

// Draws the flattened path and writes the picture and the polygons for PIL.
void DrawCase(const std::string &name, const Path &path) {
    Dib24 dib(240, 180);
    Flat f;
    Flatten(dib.gc(), path, &f);
    ASSERT_GT(f.polygons, 0);
    GduDrawPolygons(dib.gc(), f.points.data(), f.counts.data(), f.polygons, f.total);
    ASSERT_TRUE(dib.Save(name + ".bmp"));
    FILE *out = std::fopen((name + ".txt").c_str(), "w");
    ASSERT_NE(out, nullptr);
    uint32_t at = 0;
    for (int p = 0; p < f.polygons; ++p) {
        std::fprintf(out, "%d", f.counts[p]);
        for (int i = 0; i < f.counts[p]; ++i, ++at) std::fprintf(out, " %ld %ld", f.points[at].x, f.points[at].y);
        std::fprintf(out, "\n");
    }
    std::fclose(out);
}

Path EllipsePath(int cx, int cy, int w, int h, int rotation) {
    POINT p[16];
    uint8_t n[16];
    const int count = GduMakeEllipsePath(cx, cy, w, h, 0, 0, 0, 0, 1, 0, rotation, 16, p, n);
    Path path;
    for (int i = 0; i < count; ++i) path.Add(p[i].x, p[i].y, n[i]);
    return path;
}

TEST(GduFlat, PolygonsAgainstAnotherRasteriser) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    DrawCase("ellipse", EllipsePath(120, 90, 200, 120, 20000000));
    Path ring = EllipsePath(120, 90, 220, 160, 0);
    const Path hole = EllipsePath(120, 90, 100, 60, 0);
    ring.points.insert(ring.points.end(), hole.points.begin(), hole.points.end());
    ring.nodes.insert(ring.nodes.end(), hole.nodes.begin(), hole.nodes.end());
    DrawCase("ring", ring);
    Path shapes;
    shapes.Polygon({{10, 10}, {100, 20}, {60, 90}});
    shapes.Polygon({{10, 10}, {10, 170}, {90, 170}});  // same start: turned
    shapes.Polygon({{130, 20}, {230, 20}, {230, 120}, {180, 60}, {130, 120}});
    DrawCase("shapes", shapes);
}

}  // namespace
