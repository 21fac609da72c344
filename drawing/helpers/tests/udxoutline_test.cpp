// Outlines: the routes a stroke takes (StrokePath, polylines, polygons), dashes, caps,
// joins and arrowheads. The wide strokes' polygons are written out and compared with
// Cairo's stroker by a Python check (area overlap).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>

#include "graphics/geometry/geometry.h"
#include "base/base.h"
#include "drawing/helpers/udxoutline.h"
#include "testsupport/udxrecord.h"

namespace {

using udxrec::Call;
using udxrec::Recorder;

struct Path {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    void Add(LONG x, LONG y, uint8_t node) {
        points.push_back({x, y});
        nodes.push_back(node);
    }
    int Count() const { return static_cast<int>(points.size()); }
};

OutlineRecord Pen(int32_t width, int cap, int join) {
    OutlineRecord o{};
    o.flags = 2;
    o.width = width;
    o.stretch = 100;
    o.cap = static_cast<uint16_t>(cap);
    o.join = static_cast<uint16_t>(join);
    MtxIdentity(&o.transform);
    o.color.model = 5;
    o.color.comp[0] = 10;
    return o;
}

// Pixels are 100 units on this device, so 800-unit pens and wider are wide.
struct WideDevice : Recorder {
    WideDevice() {
        unitsPerPixel = 100;
        nativeLimit = 8;
    }
};

TEST(UdxOutline, Routes) {
    WideDevice device;
    Path p;
    p.Add(0, 0, 0x00);
    p.Add(10000, 0, 0x40);
    p.Add(10000, 10000, 0x40);
    // A hairline without arrowheads: one StrokePath with the path's own nodes.
    OutlineRecord thin = Pen(300, 0, 0);
    EXPECT_EQ(UdxDrawOutline(&device, p.nodes.data(), p.points.data(), p.Count(), &thin, 1, 45000000), 1);
    ASSERT_EQ(device.Ops(), std::vector<std::string>{"StrokePath"});
    EXPECT_EQ(device.calls[0].nodes, p.nodes);
    EXPECT_EQ(device.calls[0].color.comp[0], 10);
    // No outline: nothing.
    device.calls.clear();
    OutlineRecord none = thin;
    none.flags = 1;
    EXPECT_EQ(UdxDrawOutline(&device, p.nodes.data(), p.points.data(), p.Count(), &none, 1, 45000000), 1);
    EXPECT_TRUE(device.calls.empty());
    // A thin dashed pen: one polyline per dash, all on the path.
    OutlineRecord dashed = thin;
    dashed.flags = 2 | 4;
    dashed.dashCount = 2;
    dashed.dashes[0] = 10;  // 3000 units on
    dashed.dashes[1] = 5;   // 1500 off
    EXPECT_EQ(UdxDrawOutline(&device, p.nodes.data(), p.points.data(), p.Count(), &dashed, 1, 45000000), 1);
    const std::vector<Call> dashes = device.Of("DrawPolyline");
    // 20000 units of path: on 0-3000, 4500-7500, 9000-12000 (round the corner), 13500-16500, 18000-20000.
    ASSERT_EQ(dashes.size(), 5u);
    EXPECT_EQ(dashes[1].points.front().x, 4500);
    EXPECT_EQ(dashes[1].points.back().x, 7500);
    ASSERT_EQ(dashes[2].points.size(), 3u);
    EXPECT_EQ(dashes[2].points[1].x, 10000);
    EXPECT_EQ(dashes[2].points[2].y, 2000);
    EXPECT_EQ(dashes[4].points.back().y, 10000);
    // All dash elements 0: drawn undashed (a single StrokePath).
    device.calls.clear();
    dashed.dashes[0] = dashed.dashes[1] = 0;
    EXPECT_EQ(UdxDrawOutline(&device, p.nodes.data(), p.points.data(), p.Count(), &dashed, 1, 45000000), 1);
    EXPECT_EQ(device.Ops(), std::vector<std::string>{"DrawPolyline"});
    // One element alternates on and off.
    device.calls.clear();
    dashed.dashCount = 1;
    dashed.dashes[0] = 20;  // 6000
    EXPECT_EQ(UdxDrawOutline(&device, p.nodes.data(), p.points.data(), p.Count(), &dashed, 1, 45000000), 1);
    ASSERT_EQ(device.Of("DrawPolyline").size(), 2u);
    EXPECT_EQ(device.Of("DrawPolyline")[1].points.front().y, 2000);
    // A wide pen: winding rule around polygons.
    device.calls.clear();
    OutlineRecord wide = Pen(2000, 0, 0);
    EXPECT_EQ(UdxDrawOutline(&device, p.nodes.data(), p.points.data(), p.Count(), &wide, 1, 45000000), 1);
    const std::vector<std::string> ops = device.Ops();
    EXPECT_EQ(ops.front(), "SetFillRule");
    EXPECT_EQ(device.calls.front().kind, 1);
    EXPECT_EQ(ops.back(), "RestoreFillRule");
    EXPECT_GE(device.Of("FillPolygon").size(), 3u);
}

// Dashes along a figure far larger than the device: the walk steps over the patterns that
// cannot show, so a line of millions of dashes draws about the visible ones, and those
// exactly as a walk over every dash draws them.
TEST(UdxOutline, DashesOutsideTheDeviceAreSteppedOver) {
    struct Case {
        const char *name;
        int32_t width;     // 300: thin polylines; 2000: wide polygons with round caps
        POINT from, to;    // a straight line through the window
    } cases[] = {
        {"thin across", 300, {-2000000000, 0}, {2000000000, 0}},
        {"thin diagonal", 300, {-1500000000, -1000000000}, {1500000000, 1000000000}},
        {"wide across", 2000, {2000000000, 100}, {-2000000000, 100}},
    };
    const WorldRect window = {-20000, 20000, 20000, -20000};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Path p;
        p.Add(c.from.x, c.from.y, 0x00);
        p.Add(c.to.x, c.to.y, 0x40);
        OutlineRecord o = Pen(c.width, 1, 0);
        o.flags = 2 | 4;
        o.dashCount = 3;
        o.dashes[0] = 1;
        o.dashes[1] = 2;
        o.dashes[2] = 3;
        WideDevice device;
        device.visible = window;
        EXPECT_EQ(UdxDrawOutline(&device, p.nodes.data(), p.points.data(), p.Count(), &o, 1, 45000000), 1);
        // The window is 40000 units across the line; a pattern is 12 pen widths.
        const size_t visibleDashes = static_cast<size_t>(56600 / (12 * c.width) + 2) * 6;
        const size_t drawn = device.Of(c.width > 800 ? "FillPolygon" : "DrawPolyline").size();
        EXPECT_GT(drawn, 0u);
        EXPECT_LE(drawn, 2 * visibleDashes + 40);
        EXPECT_LE(device.Of("IsRectVisible").size(), 400u);
    }
}

TEST(UdxOutline, SteppedDashesDrawAsEveryDash) {
    // An L with a diagonal leg; thin and wide pens; windows in a leg, on the corner, outside.
    Path p;
    p.Add(0, 0, 0x00);
    p.Add(400000, 0, 0x40);
    p.Add(100000, 300000, 0x40);
    const WorldRect windows[] = {{150000, 3000, 170000, -3000},
                                 {380000, 30000, 420000, -1000},
                                 {240000, 170000, 260000, 150000},
                                 {-90000, -50000, -60000, -80000}};
    for (int32_t width : {300, 2000}) {
        OutlineRecord o = Pen(width, 1, 1);
        o.flags = 2 | 4;
        o.dashCount = 2;
        o.dashes[0] = 3;
        o.dashes[1] = 2;
        WideDevice everything;
        EXPECT_EQ(UdxDrawOutline(&everything, p.nodes.data(), p.points.data(), p.Count(), &o, 1, 45000000), 1);
        const char *op = width > 800 ? "FillPolygon" : "DrawPolyline";
        const std::vector<Call> all = everything.Of(op);
        auto same = [](const std::vector<POINT> &x, const std::vector<POINT> &y) {
            return x.size() == y.size() && std::equal(x.begin(), x.end(), y.begin(), [](POINT a, POINT b) {
                       return a.x == b.x && a.y == b.y;
                   });
        };
        for (const WorldRect &w : windows) {
            SCOPED_TRACE(testing::Message() << width << " " << w.left << "," << w.bottom);
            WideDevice device;
            device.visible = w;
            EXPECT_EQ(UdxDrawOutline(&device, p.nodes.data(), p.points.data(), p.Count(), &o, 1, 45000000), 1);
            const std::vector<Call> some = device.Of(op);
            // What is drawn is drawn as the full walk draws it, in the same order ...
            size_t at = 0;
            for (const Call &c : some) {
                while (at < all.size() && !same(all[at].points, c.points)) ++at;
                ASSERT_LT(at, all.size()) << "a fragment the full walk does not draw";
                ++at;
            }
            // ... and every fragment of the full walk that reaches the window is drawn.
            for (const Call &c : all) {
                bool reaches = false;
                for (const POINT &q : c.points)
                    reaches = reaches || (q.x >= w.left && q.x <= w.right && q.y >= w.bottom && q.y <= w.top);
                if (!reaches) continue;
                bool found = false;
                for (const Call &d : some) found = found || same(d.points, c.points);
                EXPECT_TRUE(found) << "a fragment in the window is missing";
            }
            EXPECT_LT(some.size(), all.size());
        }
    }
}

// A hairline's dashes count in device pixels, as its width does: a 5-unit pen on this
// 100-unit pixel dashed 4 and 2 made dashes of 20 units, a fifth of a pixel each (on
// paper a solid line of points). A pen wider than a pixel keeps its own lengths. A
// device that is not looked at in its own pixels (paper, the preview) dashes a hairline
// in one screen pixel at 100 %, as the view does.
TEST(UdxOutline, HairlineDashesAreDevicePixelsLong) {
    HDC screen = GetDC(nullptr);
    const LONG screenPixel = 254000 / GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    const struct {
        int32_t width;
        bool ownPixels;
        LONG dash;  // the length of each dash drawn, in page units
    } cases[] = {{0, true, 400},  {5, true, 400},  {300, true, 1200},
                 {0, false, 4 * screenPixel}, {5, false, 4 * screenPixel}, {3500, false, 14000}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << (c.ownPixels ? " own pixels" : " screen pixels"));
        Path p;
        p.Add(0, 0, 0x00);
        p.Add(61100, 0, 0x40);  // ends in a gap for every pattern
        OutlineRecord o = Pen(c.width, 0, 0);
        o.flags = 2 | 4;
        o.dashCount = 2;
        o.dashes[0] = 4;
        o.dashes[1] = 2;
        WideDevice device;
        device.answers[UDX_CAP_PIXEL_DASHES] = c.ownPixels ? 1 : 0;
        device.nativeLimit = 64;  // every pen here strokes as polylines
        EXPECT_EQ(UdxDrawOutline(&device, p.nodes.data(), p.points.data(), p.Count(), &o, 1, 45000000), 1);
        const std::vector<Call> dashes = device.Of("DrawPolyline");
        EXPECT_EQ(dashes.size(), static_cast<size_t>(61100 / (c.dash * 3 / 2) + 1));
        for (const Call &d : dashes) {
            ASSERT_EQ(d.points.size(), 2u);
            EXPECT_NEAR(d.points[1].x - d.points[0].x, c.dash, 1);
        }
    }
}

TEST(UdxOutline, PenWidthAndReach) {
    WideDevice device;
    OutlineRecord o = Pen(799, 0, 0);
    EXPECT_EQ(UdxPenIsWide(&device, -1, &o), 0);  // 7 pixels
    o.width = 800;
    EXPECT_EQ(UdxPenIsWide(&device, -1, &o), 1);
    EXPECT_EQ(UdxPenIsWide(nullptr, 800, &o), 1);
    EXPECT_EQ(UdxPenIsWide(nullptr, 801, &o), 0);
    EXPECT_EQ(UdxPenIsWide(nullptr, 1, &o), 1);
    o.flags = 1;
    EXPECT_EQ(UdxPenIsWide(nullptr, 1, &o), 0);
    EXPECT_EQ(UdxOutlineReach(&o), 0);
    o = Pen(1000, 0, 0);
    o.stretch = 150;
    EXPECT_EQ(UdxOutlineReach(&o), 1500);
    OutlineRecord t;
    AffineMatrix m;
    MtxIdentity(&m);
    MtxScaleAbout(&m, 3.0, 4.0, 0, 0);
    ASSERT_EQ(UdxTransformOutlineNib(&o, &t, &m), 1);
    EXPECT_TRUE(t.flags & OUTLINE_NIB_TRANSFORMED);
    EXPECT_EQ(UdxOutlineReach(&t), 7500);  // |(4500, 6000)|
    OutlineRecord n = Pen(1000, 0, 0);
    n.flags = 1;
    ASSERT_EQ(UdxTransformOutlineNib(&n, &t, &m), 1);
    EXPECT_FALSE(t.flags & OUTLINE_NIB_TRANSFORMED);
    EXPECT_EQ(UdxConvertOutlineColors(&o, &t, nullptr), 1);
    EXPECT_EQ(t.color.comp[0], 10);
    EXPECT_EQ(UdxHasOpenSegment(3, std::vector<uint8_t>{0x00, 0x40, 0x40}.data()), 1);
    EXPECT_EQ(UdxHasOpenSegment(3, std::vector<uint8_t>{0x00, 0x40, 0x48}.data()), 0);
    EXPECT_EQ(UdxHasOpenSegment(2, std::vector<uint8_t>{0x00, 0x00}.data()), 0);
}

// An arrowhead record: a closed triangle 127000 long for a stroke 127000 wide.
MemHandle Arrow() {
    const POINT pts[4] = {{-127000, 63500}, {0, 0}, {-127000, -63500}, {-127000, 63500}};
    const uint8_t nodes[4] = {0x08, 0x40, 0x40, 0x48};
    MemHandle h = 0;
    uint8_t *p = nullptr;
    const uint32_t size = 9 * 4 + 11;  // nodes, a pad byte, points
    if (!MemAllocLock(&h, &p, size)) return 0;
    std::memset(p, 0, size);
    const int32_t length = 127000;
    const uint16_t count = 4, offset = 11;
    std::memcpy(p, &length, 4);
    std::memcpy(p + 4, &count, 2);
    std::memcpy(p + 6, &offset, 2);
    std::memcpy(p + 10, nodes, 4);
    std::memcpy(p + 15, pts, sizeof pts);
    MemUnlock(h);
    return h;
}

TEST(UdxOutline, Arrowheads) {
    WideDevice device;
    MemHandle arrow = Arrow();
    ASSERT_NE(arrow, 0u);
    Path p;
    p.Add(0, 0, 0x00);
    p.Add(100000, 0, 0x40);
    OutlineRecord o = Pen(10000, 0, 0);
    o.endArrow = arrow;
    EXPECT_EQ(UdxDrawOutline(&device, p.nodes.data(), p.points.data(), p.Count(), &o, 1, 45000000), 1);
    const std::vector<Call> polys = device.Of("FillPolygon");
    ASSERT_GE(polys.size(), 2u);
    // The arrowhead (10000 wide, 10000 long) has its tip at the old end; the stroke stops
    // under it, 10000 back.
    const Call &head = polys[0];
    LONG maxX = -1, minX = 1 << 30, maxY = -(1 << 30);
    for (const POINT &q : head.points) maxX = std::max(maxX, q.x), minX = std::min(minX, q.x), maxY = std::max(maxY, q.y);
    EXPECT_EQ(maxX, 100000);
    EXPECT_EQ(minX, 90000);
    EXPECT_EQ(maxY, 5000);
    LONG strokeEnd = 0;
    for (size_t i = 1; i < polys.size(); ++i)
        for (const POINT &q : polys[i].points) strokeEnd = std::max(strokeEnd, q.x);
    EXPECT_EQ(strokeEnd, 90000);
    // The start arrowhead is the end one mirrored: pointing to -x at the start.
    device.calls.clear();
    o.endArrow = 0;
    o.startArrow = arrow;
    EXPECT_EQ(UdxDrawOutline(&device, p.nodes.data(), p.points.data(), p.Count(), &o, 1, 45000000), 1);
    const Call start = device.Of("FillPolygon")[0];
    minX = 1 << 30;
    maxX = -1;
    for (const POINT &q : start.points) minX = std::min(minX, q.x), maxX = std::max(maxX, q.x);
    EXPECT_EQ(minX, 0);
    EXPECT_EQ(maxX, 10000);
    // Narrow pens get arrowheads 3556 wide, wide ones at most 127000.
    device.calls.clear();
    o = Pen(1000, 0, 0);
    o.endArrow = arrow;
    EXPECT_EQ(UdxDrawOutline(&device, p.nodes.data(), p.points.data(), p.Count(), &o, 1, 45000000), 1);
    maxY = 0;
    const Call narrow = device.Of("FillPolygon")[0];
    for (const POINT &q : narrow.points) maxY = std::max(maxY, q.y);
    EXPECT_EQ(maxY, 1778);
    // A damaged record (count beyond the block) draws and shortens nothing.
    uint8_t *rec = static_cast<uint8_t *>(MemLock(arrow, 0));
    rec[4] = 200;
    MemUnlock(arrow);
    device.calls.clear();
    o = Pen(10000, 0, 0);
    o.endArrow = arrow;
    EXPECT_EQ(UdxDrawOutline(&device, p.nodes.data(), p.points.data(), p.Count(), &o, 1, 45000000), 1);
    LONG reach = 0;
    for (const Call &c : device.Of("FillPolygon"))
        for (const POINT &q : c.points) reach = std::max(reach, q.x);
    EXPECT_EQ(reach, 100000);
    MemFree(arrow);
}

// Cases for the comparison with Cairo's stroker: each writes the path, the pen and the
// polygons the device received.
TEST(UdxOutline, WideStrokesForCairo) {
    std::ofstream out("outlines.txt");
    struct Case {
        const char *name;
        int cap, join;
        int32_t width;
        int stretch, angle;
        std::vector<uint16_t> dashes;
        bool closed, curve;
    } cases[] = {
        {"butt_mitre", 0, 0, 3000, 100, 0, {}, false, false},
        {"round_round", 1, 1, 2500, 100, 0, {}, false, false},
        {"square_bevel", 2, 2, 2000, 100, 0, {}, false, false},
        {"closed_mitre", 0, 0, 2000, 100, 0, {}, true, false},
        {"curve_round", 1, 1, 2500, 100, 0, {}, false, true},
        {"dashed_butt", 0, 0, 1500, 100, 0, {4, 2}, false, false},
        {"dashed_round", 1, 1, 2000, 100, 0, {3, 2, 1, 2}, false, true},
        {"calligraphic", 1, 1, 3000, 30, 30000000, {}, false, true},
    };
    for (const Case &c : cases) {
        WideDevice device;
        device.unitsPerPixel = 10;  // a fine device: curves in 32 fragments
        Path p;
        if (c.closed) {
            p.Add(5000, 5000, 0x00);
            p.Add(35000, 5000, 0x40);
            p.Add(35000, 30000, 0x40);
            p.Add(5000, 30000, 0x40);
            p.Add(5000, 5000, 0x48);
        } else if (c.curve) {
            p.Add(5000, 5000, 0x00);
            p.Add(5000, 35000, 0xC0);
            p.Add(35000, 35000, 0xC0);
            p.Add(35000, 8000, 0x80);
            p.Add(20000, 12000, 0x40);
        } else {
            // Turns of 93 and 56 degrees: mitred under a 45-degree limit as under Cairo's.
            p.Add(5000, 5000, 0x00);
            p.Add(20000, 30000, 0x40);
            p.Add(35000, 20000, 0x40);
            p.Add(35000, 5000, 0x40);
        }
        OutlineRecord o = Pen(c.width, c.cap, c.join);
        o.stretch = static_cast<int16_t>(c.stretch);
        o.angle = c.angle;
        if (!c.dashes.empty()) {
            o.flags |= 4;
            o.dashCount = static_cast<uint16_t>(c.dashes.size());
            for (size_t i = 0; i < c.dashes.size(); ++i) o.dashes[i] = c.dashes[i];
        }
        ASSERT_EQ(UdxDrawOutline(&device, p.nodes.data(), p.points.data(), p.Count(), &o, 1, 45000000), 1);
        out << "case " << c.name << ' ' << c.cap << ' ' << c.join << ' ' << c.width << ' ' << c.stretch << ' '
            << c.angle << ' ' << (c.closed ? 1 : 0) << '\n';
        out << "dashes";
        for (uint16_t d : c.dashes) out << ' ' << d;
        out << "\npath";
        for (int i = 0; i < p.Count(); ++i) out << ' ' << p.points[i].x << ' ' << p.points[i].y << ' ' << int(p.nodes[i]);
        out << '\n';
        for (const Call &poly : device.Of("FillPolygon")) {
            out << "poly";
            for (const POINT &q : poly.points) out << ' ' << q.x << ' ' << q.y;
            out << '\n';
        }
        EXPECT_TRUE(device.Of("DrawPolyline").empty()) << c.name;
    }
    out << "end\n";
}

}  // namespace
