// Fill clips on memory drawing contexts: what is painted after GduBeginFillClip lands
// inside the path only, the context's save level comes back, the setting and the device
// kinds (printers through the device seam) decide, and clips of any size are made.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "drawing/drawing.h"
#include "graphics/cgi/cgi.h"
#include "base/base.h"
#include "graphics/gdi/gduclip.h"
#include "graphics/gdi/gduflat.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/gdi/gduinit.h"
#include "testsupport/gdutest.h"
#include "graphics/geometry/geometry.h"
#include "testsupport/surface.h"

namespace gduclip_test {

using testsupport::DibSurface;

// A rectangle as a closed path.
struct Path : gdutest::Path {
    void Rect(int l, int t, int r, int b, uint8_t extra = 0) {
        Polygon({{l, t}, {r, t}, {r, b}, {l, b}}, static_cast<uint8_t>(0x0C | extra));
    }
};

// A drawing context on a DIB surface with the options' defaults.
struct Target {
    DibSurface surface;
    CGIContext *ctx = CGIAttachDC(surface.dc());
    UdxDeviceOptions gc;
    explicit Target(int width = 200, int height = 100) : surface(width, height) {
        UdxInitDeviceOptions(&gc, ctx, nullptr);
    }
    ~Target() { CGIDetachDC(ctx); }
    void Paint(COLORREF colour) {
        HBRUSH brush = CreateSolidBrush(colour);
        const RECT all = {0, 0, surface.width(), surface.height()};
        FillRect(surface.dc(), &all, brush);
        DeleteObject(brush);
    }
};

GduFillClip *Begin(Target &t, const Path &path, std::vector<POINT> &flat, std::vector<int32_t> &counts) {
    flat.assign(12000, POINT{});
    counts.assign(4001, 0);
    uint32_t total = 0;
    int polygons = 0;
    GduFlattenPathForDevice(&t.gc, path.nodes.data(), path.points.data(), path.Count(), flat.data(), counts.data(),
                            &total, &polygons, nullptr, nullptr);
    return GduBeginFillClip(&t.gc, path.Count(), path.points.data(), path.nodes.data(), flat.data(), total, polygons,
                            counts.data());
}

TEST(GduClip, RegionCutsWhatIsPainted) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    Target t;
    Path path;
    path.Rect(50, 20, 150, 80);
    path.Rect(90, 40, 110, 60);  // a hole under the alternate fill mode
    std::vector<POINT> flat;
    std::vector<int32_t> counts;
    const int level = t.ctx->saveTop;
    GduFillClip *clip = Begin(t, path, flat, counts);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->kind, 2);
    EXPECT_EQ(t.ctx->saveTop, level + 1);
    t.Paint(RGB(0, 0, 0));
    EXPECT_EQ(t.surface.pixel(60, 30), RGB(0, 0, 0));
    EXPECT_EQ(t.surface.pixel(149, 79), RGB(0, 0, 0));
    EXPECT_EQ(t.surface.pixel(100, 50), RGB(255, 255, 255));
    EXPECT_EQ(t.surface.pixel(10, 10), RGB(255, 255, 255));
    EXPECT_EQ(t.surface.pixel(150, 50), RGB(255, 255, 255));
    EXPECT_EQ(t.surface.count(RGB(0, 0, 0)), 100 * 60 - 20 * 20);
    EXPECT_EQ(GduEndFillClip(&t.gc, clip), 1);
    EXPECT_EQ(t.ctx->saveTop, level);
    t.Paint(RGB(255, 0, 0));
    EXPECT_EQ(t.surface.pixel(10, 10), RGB(255, 0, 0));
    EXPECT_EQ(GduEndFillClip(&t.gc, nullptr), 0);

    // A node with the group flag: never a region.
    Path grouped;
    grouped.Rect(50, 20, 150, 80, NODE_GROUP);
    EXPECT_EQ(Begin(t, grouped, flat, counts), nullptr);
    EXPECT_EQ(t.ctx->saveTop, level);
}

TEST(GduClip, EnhancedMetafilesOnlyWithTheirBit) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    HDC emf = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_EQ(GetObjectType(emf), static_cast<DWORD>(OBJ_ENHMETADC));
    CGIContext *ctx = CGIAttachDC(emf);
    UdxDeviceOptions gc;
    UdxInitDeviceOptions(&gc, ctx, nullptr);
    const POINT square[5] = {{0, 0}, {50, 0}, {50, 50}, {0, 50}, {0, 0}};
    const int32_t counts[2] = {5, 0};
    const int level = ctx->saveTop;
    EXPECT_EQ(GduMakeClipRegion(&gc, square, 5, 1, counts), 0);  // setting 3
    EXPECT_EQ(ctx->saveTop, level);
    GduTerm();
    library.environment.config.AppendIni("UseClippingForFills=7\r\n");
    CfgResetForTest();
    ASSERT_EQ(GduInit(), 1);
    EXPECT_EQ(GduUseClippingForFills(), 7);
    const intptr_t value = GduMakeClipRegion(&gc, square, 5, 1, counts);
    EXPECT_NE(value, 0);
    EXPECT_EQ(ctx->saveTop, level + 1);
    EXPECT_EQ(GduPopClipRegion(&gc, value), 1);
    EXPECT_EQ(ctx->saveTop, level);
    EXPECT_EQ(GduPopClipRegion(&gc, 0), 0);
    CGIDetachDC(ctx);
    DeleteEnhMetaFile(CloseEnhMetaFile(emf));
}

int g_scaling = 0;  // exponent of the printer's scaling factor, -1 for none
const GduDeviceQueries kPrinter = {[](HDC) { return 2; },
                                   [](HDC, POINT *factor) {
                                       if (g_scaling < 0) return 0;
                                       *factor = {g_scaling, g_scaling};
                                       return 1;
                                   }};

struct PrinterSeam {
    PrinterSeam() { GduSetDeviceQueriesForTest(&kPrinter); }
    ~PrinterSeam() { GduSetDeviceQueriesForTest(nullptr); }
};

// n points of a closed polygon on a circle.
std::vector<POINT> Circle(int n, int cx, int cy, int r) {
    std::vector<POINT> p;
    for (int i = 0; i < n - 1; ++i) {
        const double a = 2 * 3.14159265358979323846 * i / (n - 1);
        p.push_back({cx + static_cast<LONG>(std::lround(r * std::cos(a))), cy + static_cast<LONG>(std::lround(r * std::sin(a)))});
    }
    p.push_back(p[0]);
    return p;
}

// Clips of every size make a region, on displays and printers alike: a county outline
// set used as a clip must not fall back to nothing. What is painted through the region is
// exactly what GDI's own poly-polygon paints of the same points.
TEST(GduClip, RegionsOfAnySize) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    struct Case {
        const char *name;
        std::vector<POINT> points;
        std::vector<int32_t> counts;
    };
    std::vector<Case> cases;
    for (int n : {599, 600, 999, 1000, 4001}) cases.push_back({"circle", Circle(n, 100, 50, 40), {n}});
    for (int polygons : {29, 30, 49, 50, 400}) {
        Case c{"triangles", {}, {}};
        for (int p = 0; p < polygons; ++p) {
            const int x = (p % 40) * 5, y = (p / 40) * 10;
            const POINT tri[4] = {{x, y}, {x + 4, y}, {x, y + 8}, {x, y}};
            c.points.insert(c.points.end(), tri, tri + 4);
            c.counts.push_back(4);
        }
        cases.push_back(c);
    }
    const gdutest::ManyOutlines outlines;
    cases.push_back({"outlines", outlines.points, outlines.counts});
    for (bool printer : {false, true}) {
        std::unique_ptr<PrinterSeam> seam(printer ? new PrinterSeam : nullptr);
        g_scaling = -1;
        for (const Case &c : cases) {
            const int polygons = static_cast<int>(c.counts.size());
            const uint32_t total = static_cast<uint32_t>(c.points.size());
            SCOPED_TRACE(std::string(c.name) + " of " + std::to_string(total) + " points in " +
                         std::to_string(polygons) + (printer ? " on a printer" : " on a display"));
            Target t(gdutest::ManyOutlines::kWidth, gdutest::ManyOutlines::kHeight);
            const int level = t.ctx->saveTop;
            const intptr_t value = GduMakeClipRegion(&t.gc, c.points.data(), total, polygons, c.counts.data());
            ASSERT_NE(value, 0);
            EXPECT_EQ(t.ctx->saveTop, level + 1);
            t.Paint(RGB(0, 0, 0));
            EXPECT_EQ(GduPopClipRegion(&t.gc, value), 1);
            EXPECT_EQ(t.ctx->saveTop, level);
            DibSurface reference(t.surface.width(), t.surface.height());
            gdutest::ManyOutlines::PaintPolygons(reference.dc(), c.points, c.counts);
            EXPECT_GT(reference.count(RGB(0, 0, 0)), 0);
            EXPECT_EQ(t.surface.differing(reference), 0);
        }
    }
}

TEST(GduClip, PrinterScaling) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    PrinterSeam seam;
    Target t;
    const int level = t.ctx->saveTop;
    // A scaling factor of 2: the region is half the size on the device.
    g_scaling = 1;
    const POINT rect[5] = {{0, 0}, {100, 0}, {100, 60}, {0, 60}, {0, 0}};
    const int32_t one[2] = {5, 0};
    const intptr_t value = GduMakeClipRegion(&t.gc, rect, 5, 1, one);
    ASSERT_NE(value, 0);
    t.Paint(RGB(0, 0, 0));
    EXPECT_EQ(t.surface.pixel(40, 25), RGB(0, 0, 0));
    EXPECT_EQ(t.surface.pixel(70, 25), RGB(255, 255, 255));
    EXPECT_EQ(t.surface.pixel(40, 45), RGB(255, 255, 255));
    GduPopClipRegion(&t.gc, value);
    // Starts at (9, 9) and (10, 10) meet once halved: no region; unscaled they differ.
    const POINT two[8] = {{9, 9}, {40, 9}, {9, 40}, {9, 9}, {10, 10}, {10, 30}, {30, 30}, {10, 10}};
    const int32_t fours[3] = {4, 4, 0};
    EXPECT_EQ(GduMakeClipRegion(&t.gc, two, 8, 2, fours), 0);
    EXPECT_EQ(t.ctx->saveTop, level);
    g_scaling = -1;
    const intptr_t apart = GduMakeClipRegion(&t.gc, two, 8, 2, fours);
    EXPECT_NE(apart, 0);
    GduPopClipRegion(&t.gc, apart);
    EXPECT_EQ(t.ctx->saveTop, level);
}

// A device that takes path clips itself.
class ClippingDevice : public UdxDevice {
public:
    int IsFilterClipping() override { return 1; }
    int AddClippingRegion(const GduShape *s, int mode, int) override {
        kinds.push_back(s->kind);
        counts.push_back(s->count);
        modes.push_back(mode);
        return 0;
    }
    int RemoveLastClippingRegion() override {
        ++removed;
        return 0;
    }
    std::vector<int> kinds, counts, modes;
    int removed = 0;
};

TEST(GduClip, DeviceClipInterface) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    Target t;
    ClippingDevice device;
    UdxInstallGduServices();  // as the drivers do before they hand a context a clip device
    t.gc.clipDevice = &device;
    Path path;
    path.Rect(50, 20, 150, 80, NODE_GROUP);  // the device takes grouped paths too
    std::vector<POINT> flat;
    std::vector<int32_t> counts;
    const int level = t.ctx->saveTop;
    GduFillClip *clip = Begin(t, path, flat, counts);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->kind, 1);
    EXPECT_EQ(device.kinds, std::vector<int>{GDU_SHAPE_PATH});
    EXPECT_EQ(device.counts, std::vector<int>{5});
    EXPECT_EQ(device.modes, std::vector<int>{1});
    EXPECT_EQ(t.ctx->saveTop, level);
    EXPECT_EQ(GduEndFillClip(&t.gc, clip), 1);
    EXPECT_EQ(device.removed, 1);
    // A chain that cannot clip paths: a region instead.
    UdxDevice plain;
    t.gc.clipDevice = &plain;
    Path ungrouped;
    ungrouped.Rect(50, 20, 150, 80);
    clip = Begin(t, ungrouped, flat, counts);
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->kind, 2);
    EXPECT_EQ(GduEndFillClip(&t.gc, clip), 1);
}

}  // namespace gduclip_test
