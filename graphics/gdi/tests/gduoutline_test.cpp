// Outlines: wide and dashed strokes drawn on a 24-bit DIB for a table of paths, written for
// the Cairo comparison (fixtures/gduoutline_cairo.py); and the stroker's probes through the
// segment callback: dash runs, joins against the mitre limit, caps, the nib matrices,
// the single-pixel run and the bound of a dashed thin run; thin dashes off the clip box.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"
#include "testsupport/gdudraw.h"
#include "graphics/cgi/cgi.h"
#include "graphics/gdi/gduinit.h"
#include "graphics/gdi/gduoutline.h"
#include "graphics/gdi/gdupath.h"
#include "testsupport/gdutest.h"
#include "base/base.h"

namespace {

using gdudraw::Dashed;
using gdudraw::Pen;

// Everything the callback receives.
struct Recorded {
    std::vector<std::vector<POINT>> shapes;
    int stopAfter = -1;
};
int Record(const POINT *points, int count, void *user) {
    Recorded *r = static_cast<Recorded *>(user);
    r->shapes.emplace_back(points, points + count);
    return r->stopAfter < 0 || static_cast<int>(r->shapes.size()) < r->stopAfter;
}

// Extent of the first polygon received across the given axis.
int Spread(const Recorded &r, bool alongX) {
    int lo = INT32_MAX, hi = INT32_MIN;
    for (const POINT &q : r.shapes.at(0)) {
        const int v = alongX ? q.x : q.y;
        lo = std::min(lo, v), hi = std::max(hi, v);
    }
    return hi - lo;
}

struct Case {
    const char *name;
    gdutest::Path path;
    int width, cap, join;
    std::vector<uint16_t> dashes;
};

gdutest::Path Zigzag(bool closed) {
    gdutest::Path p;
    p.Polygon({{40, 60}, {140, 180}, {240, 60}, {340, 180}}, closed ? 0x0C : 0x00, closed);
    return p;
}
gdutest::Path Curve() {
    gdutest::Path p;
    p.Add(40, 60, 0x00);
    p.Add(100, 260, 0xC0);
    p.Add(220, -60, 0xC0);
    p.Add(340, 160, 0x80);
    return p;
}
gdutest::Path Box() {
    gdutest::Path p;
    p.Polygon({{60, 50}, {320, 50}, {320, 190}, {60, 190}});
    return p;
}
gdutest::Path Mixed() {
    gdutest::Path p;
    p.Add(40, 40, 0x00);
    p.Add(160, 40, 0x40);
    p.Add(200, 200, 0xC0);
    p.Add(300, 40, 0xC0);
    p.Add(340, 200, 0x80);
    return p;
}

}  // namespace

TEST(GduOutline, WideStrokesForCairo) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    const std::vector<Case> cases = {
        {"zigzag_butt_miter", Zigzag(false), 14, 0, 0, {}},
        {"zigzag_round_round", Zigzag(false), 16, 1, 1, {}},
        {"zigzag_square_bevel", Zigzag(false), 12, 2, 2, {}},
        {"closed_zigzag_miter", Zigzag(true), 10, 0, 0, {}},
        {"box_miter", Box(), 20, 0, 0, {}},
        {"box_round", Box(), 20, 0, 1, {}},
        {"curve_butt", Curve(), 14, 0, 0, {}},
        {"curve_round", Curve(), 18, 1, 1, {}},
        {"mixed_square_miter", Mixed(), 12, 2, 0, {}},
        {"zigzag_dashed", Zigzag(false), 8, 0, 2, {4, 2}},
        {"curve_dashed", Curve(), 12, 0, 2, {4, 2}},
        {"mixed_dashed_round", Mixed(), 10, 1, 1, {2, 3}},
        // Odd patterns alternate: one element is dash and gap alike, three run twice.
        {"zigzag_dashed_one", Zigzag(false), 8, 0, 2, {3}},
        {"zigzag_dashed_odd", Zigzag(false), 10, 0, 0, {3, 1, 2}},
        // Pens thinner than the display strokes as polygons: the dashes end as the caps
        // say, not rounded half a pen past their ends (gaps of one pen width would close).
        {"zigzag_dashed_thin", Zigzag(false), 3, 0, 2, {4}},
        {"box_dashed_thin_butt", Box(), 3, 0, 0, {1, 1}},
        {"box_dashed_thin_round", Box(), 3, 1, 1, {1, 2}},
    };
    FILE *list = std::fopen("cases.txt", "w");
    ASSERT_NE(list, nullptr);
    for (size_t i = 0; i < cases.size(); ++i) {
        const Case &c = cases[i];
        // 100 page units to the pixel, as fine as real pages are.
        constexpr int kScale = 100;
        gdudraw::Target t(380, 240, RGB(255, 255, 255), kScale);
        gdutest::Path path = c.path;
        for (POINT &q : path.points) q = {q.x * kScale, q.y * kScale};
        OutlineRecord o = Pen(c.width * kScale, c.cap, c.join);
        if (!c.dashes.empty()) {
            o.flags = 4;
            o.dashCount = static_cast<uint16_t>(c.dashes.size());
            std::copy(c.dashes.begin(), c.dashes.end(), o.dashes);
        }
        ASSERT_EQ(GduDrawOutline(t.ctx, path.nodes.data(), path.points.data(), path.Count(), &o,
                                 t.gc.flattenLevel, t.gc.miterLimit, nullptr, &t.gc),
                  1)
            << c.name;
        const std::string mask = std::string(c.name) + ".pgm";
        ASSERT_TRUE(t.WriteMask(mask, 0xFFFFFF));
        std::fprintf(list, "%s %d %d %d %d %d", c.name, t.height, c.width, c.cap, c.join, int(c.dashes.size()));
        for (uint16_t d : c.dashes) std::fprintf(list, " %d", d);
        std::fprintf(list, " %d", c.path.Count());
        for (int k = 0; k < c.path.Count(); ++k)
            std::fprintf(list, " %ld %ld %d", long(c.path.points[k].x), long(c.path.points[k].y), c.path.nodes[k]);
        std::fprintf(list, "\n");
    }
    std::fclose(list);
}

TEST(GduOutline, DashesOfAStraightRunAndTheirCarry) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    const OutlineRecord o = Dashed(Pen(10), {4, 2});
    // Without a context every quadrilateral of a drawn dash comes to the callback.
    gdutest::Path p;
    p.Add(0, 0, 0x00);
    p.Add(100, 0, 0x40);
    p.Add(100, 30, 0x40);
    Recorded r;
    ASSERT_EQ(GduDrawOutline(nullptr, p.nodes.data(), p.points.data(), p.Count(), &o, 1, 45000000, Record, &r), 1);
    std::vector<std::pair<int, int>> spans;
    for (const auto &shape : r.shapes) {
        int lo = INT32_MAX, hi = INT32_MIN, ylo = INT32_MAX, yhi = INT32_MIN;
        for (const POINT &q : shape) {
            lo = std::min<int>(lo, q.x), hi = std::max<int>(hi, q.x);
            ylo = std::min<int>(ylo, q.y), yhi = std::max<int>(yhi, q.y);
        }
        if (yhi <= 5) spans.push_back({lo, hi});  // pieces of the first segment only
        if (shape.size() == 4) {
            EXPECT_EQ(yhi - ylo == 10 || hi - lo == 10, true);  // a 10-unit wide band
        }
    }
    ASSERT_GE(spans.size(), 2u);
    EXPECT_EQ(spans[0], std::make_pair(0, 40));
    EXPECT_EQ(spans[1], std::make_pair(60, 100));
    // The pattern carries on: 100 used 40+20+40, the gap of the second element (20) is
    // still due, so the second segment starts with 20 units of gap.
    bool found = false;
    for (const auto &shape : r.shapes) {
        int ylo = INT32_MAX;
        for (const POINT &q : shape) ylo = std::min<int>(ylo, q.y);
        if (ylo >= 10) found = found || ylo == 20;
    }
    EXPECT_TRUE(found);

    // Invalid patterns are solid: count 0 or 11, all elements zero.
    for (int variant = 0; variant < 3; ++variant) {
        OutlineRecord s = o;
        if (variant == 0) s.dashCount = 0;
        if (variant == 1) s.dashCount = 11;
        if (variant == 2) s.dashes[0] = s.dashes[1] = 0;
        Recorded solid;
        GduDrawOutline(nullptr, p.nodes.data(), p.points.data(), p.Count(), &s, 1, 45000000, Record, &solid);
        ASSERT_EQ(solid.shapes.size(), 2u) << variant;  // one hexagon per segment (and its join)
        EXPECT_GE(solid.shapes[0].size(), 6u);
    }
}

// Thin dashes outside the clip box are passed over without drawing: what the clip lets
// through is drawn pixel for pixel as without the clip, and the drawn bounds are the same.
TEST(GduOutline, ThinDashesOutsideTheClipBox) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    constexpr int kScale = 100;
    gdutest::Path p;
    p.Add(-5000000, -3000000, 0x00);  // far off to the lower left, through the target, far off again
    p.Add(6000000, 4000000, 0x40);
    p.Add(6000000, 6000, 0x40);
    p.Add(-4000000, 9000, 0x40);
    p.Add(1000, 0, 0x80);  // a curve back across
    p.Add(15000, 40000, 0x80);
    p.Add(30000, 2000, 0x40);
    for (const OutlineRecord &o : {Dashed(Pen(100), {4, 2}), Dashed(Pen(100, 1, 1), {1, 2, 3})}) {
        gdudraw::Target whole(400, 120, RGB(255, 255, 255), kScale), clipped(400, 120, RGB(255, 255, 255), kScale);
        IntersectClipRect(clipped.dc, 0, 0, 200, 120);
        WorldRect drawnWhole{}, drawnClipped{};
        ASSERT_EQ(GduDrawPath(&whole.gc, p.Count(), p.points.data(), p.nodes.data(), nullptr, &o, 0, nullptr, &drawnWhole),
                  1);
        ASSERT_EQ(GduDrawPath(&clipped.gc, p.Count(), p.points.data(), p.nodes.data(), nullptr, &o, 0, nullptr,
                              &drawnClipped),
                  1);
        GdiFlush();
        int inked = 0, differ = 0;
        for (int y = 0; y < 120; ++y)
            for (int x = 0; x < 200; ++x) {
                inked += whole.At(x, y) != 0xFFFFFF;
                differ += whole.At(x, y) != clipped.At(x, y);
            }
        EXPECT_GT(inked, 100);
        EXPECT_EQ(differ, 0);
        EXPECT_EQ(drawnWhole.left, drawnClipped.left);
        EXPECT_EQ(drawnWhole.top, drawnClipped.top);
        EXPECT_EQ(drawnWhole.right, drawnClipped.right);
        EXPECT_EQ(drawnWhole.bottom, drawnClipped.bottom);
    }
}

// A hairline's dashes on paper: a pen of a few page units is drawn a device pixel wide,
// and its dashes count in pixels too. At a printer's 846 page units a pixel, dashes of
// 4 and 4 pen widths of a 5-unit pen were 20 units long: every dash a point, the line a
// row of dots no printer shows as dashed. A pen wider than a pixel keeps its own length.
TEST(GduOutline, HairlineDashesOnAPrinterAreDevicePixelsLong) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    const GduDeviceQueries printer = {[](HDC) { return static_cast<int>(DT_RASPRINTER); },
                                      [](HDC, POINT *) { return 0; }};
    GduSetDeviceQueriesForTest(&printer);
    constexpr int kUnits = 846;  // page units a pixel: 300 pixels an inch
    const struct {
        int32_t width;
        int on, off;  // the runs expected along the line, in pixels
    } cases[] = {{0, 4, 4}, {5, 4, 4}, {3 * kUnits, 12, 12}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        gdudraw::Target t(300, 20, RGB(255, 255, 255), kUnits);
        gdutest::Path p;
        p.Add(10 * kUnits + kUnits / 2, 10 * kUnits, 0x00);
        p.Add(290 * kUnits + kUnits / 2, 10 * kUnits, 0x40);
        const OutlineRecord o = Dashed(Pen(c.width), {4, 4});
        ASSERT_EQ(GduDrawPath(&t.gc, p.Count(), p.points.data(), p.nodes.data(), nullptr, &o, 0, nullptr, nullptr), 1);
        GdiFlush();
        // The runs of inked and blank columns along the line.
        std::vector<std::pair<bool, int>> runs;
        for (int x = 10; x < 290; ++x) {
            bool inked = false;
            for (int y = 0; y < 20; ++y) inked = inked || t.At(x, y) != 0xFFFFFF;
            if (runs.empty() || runs.back().first != inked) runs.push_back({inked, 0});
            ++runs.back().second;
        }
        ASSERT_GE(runs.size(), 20u) << "the line is not dashed";
        // The first and last runs may be cut by the ends.
        for (size_t i = 1; i + 1 < runs.size(); ++i)
            EXPECT_NEAR(runs[i].second, runs[i].first ? c.on : c.off, 1) << "run " << i;
    }
    GduSetDeviceQueriesForTest(nullptr);
}

// The work a long thin dashed line costs on a DC stays near its visible dashes: counted
// as the line records an enhanced metafile DC (clipped to a small box) receives.
TEST(GduOutline, ThinDashesOffTheClipBoxCostNoDrawing) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    IntersectClipRect(dc, 0, 0, 200, 120);
    CGIContext *ctx = CGIAttachDC(dc);
    ASSERT_NE(ctx, nullptr);
    UdxDeviceOptions gc;
    UdxInitDeviceOptions(&gc, ctx, nullptr);
    gdutest::Path p;  // 2,000,000 pixels long at one pixel a page unit: 333,333 dash patterns
    p.Add(-1000000, 60, 0x00);
    p.Add(1000000, 60, 0x40);
    const OutlineRecord o = Dashed(Pen(1), {4, 2});
    ASSERT_EQ(GduDrawOutline(ctx, p.nodes.data(), p.points.data(), p.Count(), &o, gc.flattenLevel, gc.miterLimit,
                             nullptr, &gc),
              1);
    CGIDetachDC(ctx);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    ASSERT_NE(emf, nullptr);
    std::vector<uint8_t> bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteEnhMetaFile(emf);
    int lines = 0;
    for (size_t at = 0; at + 8 <= bytes.size();) {
        DWORD type, size;
        std::memcpy(&type, &bytes[at], 4);
        std::memcpy(&size, &bytes[at + 4], 4);
        if (size < 8) break;
        lines += type == EMR_POLYLINE || type == EMR_POLYLINE16 || type == EMR_SETPIXELV;
        at += size;
    }
    EXPECT_GT(lines, 0);
    EXPECT_LE(lines, 200);  // about 40 patterns cross the box
}

TEST(GduOutline, JoinsAgainstTheMitreLimit) {
    AffineMatrix a, b;
    OutlineRecord o = Pen(512);
    GduNibMatrices(&a, &b, &o, 1);
    struct Turn {
        double degrees;
        int points;
    };
    // At 45 degrees the limit is 46340.9: a right angle gets a mitre, 30 and 150 do not.
    for (const Turn &turn : {Turn{90, 3}, Turn{30, 0}, Turn{150, 0}, Turn{-90, 3}}) {
        const double r = turn.degrees * 3.14159265358979 / 180;
        const POINT prev = {-1000, 0}, node = {0, 0};
        const POINT next = {static_cast<LONG>(std::lround(1000 * std::cos(r))), static_cast<LONG>(std::lround(1000 * std::sin(r)))};
        POINT out[40];
        EXPECT_EQ(GduLineJoin(nullptr, 0, &prev, &node, &next, &a, &b, out, 1, 45000000), turn.points) << turn.degrees;
        if (turn.points == 3) {
            // The mitre tip lies on the outer side at half width / cos(45°) ≈ 362 from the node.
            const double tip = std::hypot(double(out[1].x), double(out[1].y));
            EXPECT_NEAR(tip, 256 * std::sqrt(2.0), 2.0);
            EXPECT_LT(turn.degrees > 0 ? out[1].y : -out[1].y, 0);
        }
    }
    POINT out[40];
    const POINT prev = {-1000, 0}, node = {0, 0}, next = {0, 1000};
    EXPECT_EQ(GduLineJoin(nullptr, 2, &prev, &node, &next, &a, &b, out, 1, 45000000), 0);
    EXPECT_GT(GduLineJoin(nullptr, 1, &prev, &node, &next, &a, &b, out, 1, 45000000), 2);
}

TEST(GduOutline, CapsAndNibs) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    AffineMatrix a, b;
    OutlineRecord o = Pen(20);
    GduNibMatrices(&a, &b, &o, 1);
    const POINT end = {100, 0}, inner = {0, 0};
    POINT out[40];
    // Square: half the width beyond the end and either side.
    ASSERT_EQ(GduLineCap(nullptr, 2, &end, &inner, &a, &b, out, 1), 4);
    EXPECT_EQ(out[0].x, 100);
    EXPECT_EQ(out[1].x, 110);
    EXPECT_EQ(out[2].x, 110);
    EXPECT_EQ(std::abs(out[0].y), 10);
    EXPECT_EQ(GduLineCap(nullptr, 0, &end, &inner, &a, &b, out, 1), 0);
    // Round: one cubic from one side to the other through the end + half the width.
    const int n = GduLineCap(nullptr, 1, &end, &inner, &a, &b, out, 1);
    ASSERT_GT(n, 2);
    int reach = 0;
    for (int k = 0; k < n; ++k) reach = std::max<int>(reach, out[k].x);
    EXPECT_NEAR(reach, 110, 1);  // the control points are truncated to whole units

    // Stretch 0: identity matrices, the stroke is 512 units wide whatever the width.
    OutlineRecord zero = Pen(20);
    zero.stretch = 0;
    gdutest::Path p;
    p.Add(0, 0, 0x00);
    p.Add(1000, 0, 0x40);
    Recorded r;
    GduDrawOutline(nullptr, p.nodes.data(), p.points.data(), p.Count(), &zero, 1, 45000000, Record, &r);
    ASSERT_EQ(r.shapes.size(), 1u);
    EXPECT_EQ(Spread(r, false), 512);

    // An elliptic nib at 50 per cent turned 90 degrees: its long axis lies across a
    // vertical run, which is therefore the full width wide.
    OutlineRecord flat = Pen(100);
    flat.stretch = 50;
    flat.angle = 90000000;
    gdutest::Path v;
    v.Add(0, 0, 0x00);
    v.Add(0, 1000, 0x40);
    Recorded rv;
    GduDrawOutline(nullptr, v.nodes.data(), v.points.data(), v.Count(), &flat, 1, 45000000, Record, &rv);
    ASSERT_EQ(rv.shapes.size(), 1u);
    EXPECT_NEAR(Spread(rv, true), 100, 2);
    // With the detail switch off the nib is round: the width is the full 100 either way.
    GduNibMatrices(&a, &b, &flat, 0);
    POINT n0 = {0, 512};
    MtxTransformPoints(&n0, &a, 1);
    GduNibNormals(&n0, 1);
    MtxTransformPoints(&n0, &b, 1);
    EXPECT_NEAR(std::hypot(double(n0.x), double(n0.y)), 50, 1);
}

TEST(GduOutline, CallbackStopsAndSinglesAndBounds) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    OutlineRecord o = Pen(10);
    gdutest::Path p = Zigzag(false);
    Recorded r;
    r.stopAfter = 1;
    EXPECT_EQ(GduDrawOutline(nullptr, p.nodes.data(), p.points.data(), p.Count(), &o, 1, 45000000, Record, &r), 0);
    EXPECT_EQ(r.shapes.size(), 1u);

    // Without a context no arrowhead is drawn, but the last straight segment still
    // stops where the head would begin: 254000 units for a 127000-unit stroke.
    MemHandle arrow = 0;
    void *block = nullptr;
    ASSERT_TRUE(MemAllocLock(&arrow, &block, 9 * 3 + 11));
    const int32_t length = 254000;
    const uint16_t n = 3, offset = 9;
    const uint8_t nodes[3] = {0x08, 0x48, 0x48};
    const int32_t pts[6] = {-254000, -127000, 0, 0, -254000, 127000};
    std::memcpy(block, &length, 4);
    std::memcpy(static_cast<uint8_t *>(block) + 4, &n, 2);
    std::memcpy(static_cast<uint8_t *>(block) + 6, &offset, 2);
    std::memcpy(static_cast<uint8_t *>(block) + 10, nodes, 3);
    std::memcpy(static_cast<uint8_t *>(block) + 13, pts, sizeof pts);
    MemUnlock(arrow);
    OutlineRecord headed = Pen(127000);
    headed.endArrow = arrow;
    gdutest::Path shaft;
    shaft.Add(0, 0, 0x00);
    shaft.Add(1000000, 0, 0x40);
    Recorded shortened;
    ASSERT_EQ(GduDrawOutline(nullptr, shaft.nodes.data(), shaft.points.data(), shaft.Count(), &headed, 1, 45000000,
                             Record, &shortened),
              1);
    ASSERT_EQ(shortened.shapes.size(), 1u);
    int reach = INT32_MIN;
    for (const POINT &q : shortened.shapes[0]) reach = std::max<int>(reach, q.x);
    EXPECT_EQ(reach, 746000);
    MemFree(arrow);

    // A single node draws nothing.
    gdutest::Path one;
    one.Add(5, 5, 0x00);
    Recorded none;
    EXPECT_EQ(GduDrawOutline(nullptr, one.nodes.data(), one.points.data(), 1, &o, 1, 45000000, Record, &none), 1);
    EXPECT_TRUE(none.shapes.empty());

    // A dashed thin run crossing 9000 tiny segments in one dash is cut at 4000 points,
    // each piece starting where the previous one ended.
    const OutlineRecord thin = Dashed(Pen(1), {30000, 1});
    gdutest::Path longRun;
    longRun.Add(0, 0, 0x00);
    for (int k = 1; k <= 9000; ++k) longRun.Add(k, (k & 1) * 2, 0x40);
    Recorded runs;
    ASSERT_EQ(GduDrawOutline(nullptr, longRun.nodes.data(), longRun.points.data(), longRun.Count(), &thin, 1,
                             45000000, Record, &runs),
              1);
    ASSERT_GE(runs.shapes.size(), 3u);
    size_t total = 0;
    for (size_t k = 0; k < runs.shapes.size(); ++k) {
        EXPECT_LE(runs.shapes[k].size(), 4000u);
        if (k > 0) {
            EXPECT_EQ(runs.shapes[k].front().x, runs.shapes[k - 1].back().x);
            EXPECT_EQ(runs.shapes[k].front().y, runs.shapes[k - 1].back().y);
        }
        total += runs.shapes[k].size();
    }
    EXPECT_EQ(total, 9001u + runs.shapes.size() - 1);

    // A run shorter than a device pixel becomes one pixel in the outline colour.
    gdudraw::Target t(20, 20);
    const POINT tiny[2] = {{5, 5}, {5, 5}};
    EXPECT_EQ(GduDrawPolylineOrPixel(t.ctx, tiny, 2, RGB(255, 0, 0)), 1);
    GdiFlush();
    EXPECT_EQ(t.Page(5, 5), 0xFF0000u);
    int inked = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) inked += t.At(x, y) != 0xFFFFFF;
    EXPECT_EQ(inked, 1);
}
