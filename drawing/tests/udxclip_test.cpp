// The clip filter: regions offered to the driver, the filter clipping when the driver
// refuses them, images, and primitives of any length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "graphics/gdi/gdi.h"
#include "testsupport/udxrecord.h"
#include "testsupport/gdutest.h"
#include "drawing/udx.h"
#include "drawing/filters/udxclip.h"
#include "drawing/drivers/builtin.h"

namespace udxclip_test {

using udxrec::Call;
using udxrec::Recorder;

struct Chain {
    gdutest::Environment environment;
    int started = UdxStartDrivers();
    Recorder *driver = new Recorder();
    UdxClipFilter filter{nullptr, driver, 1, 45000000};
    ~Chain() { UdxStopDrivers(); }
};

GduShape Rect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    GduShape s;
    s.kind = GDU_SHAPE_RECT;
    s.a = top;
    s.b = left;
    s.c = bottom;
    s.d = right;
    return s;
}

GduShape Path(const std::vector<POINT> &points, const std::vector<uint8_t> &nodes) {
    GduShape s;
    s.kind = GDU_SHAPE_PATH;
    s.count = static_cast<int32_t>(points.size());
    s.points = points.data();
    s.nodes = nodes.data();
    return s;
}

const std::vector<uint8_t> kSquareNodes = {0x00, 0x40, 0x40, 0x40, 0x48};
std::vector<POINT> Square(LONG x0, LONG y0, LONG x1, LONG y1) { return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}, {x0, y0}}; }

double Area(const std::vector<POINT> &p) {
    double a = 0;
    for (size_t i = 0; i + 1 < p.size(); ++i) a += double(p[i].x) * p[i + 1].y - double(p[i + 1].x) * p[i].y;
    if (!p.empty()) a += double(p.back().x) * p.front().y - double(p.front().x) * p.back().y;
    return std::fabs(a) / 2;
}

WorldRect Bounds(const std::vector<POINT> &p) {
    WorldRect r = {p[0].x, p[0].y, p[0].x, p[0].y};
    for (const POINT &q : p) {
        r.left = std::min<int32_t>(r.left, q.x);
        r.right = std::max<int32_t>(r.right, q.x);
        r.top = std::max<int32_t>(r.top, q.y);
        r.bottom = std::min<int32_t>(r.bottom, q.y);
    }
    return r;
}

FillRecord SolidFill() {
    FillRecord f{};
    f.type = 1;
    ClrInitRgbBlack(&f.uniform.color);
    return f;
}

TEST(UdxClipFilter, AcceptingDriverClipsItself) {
    Chain c;
    const GduShape r = Rect(0, 1000, 1000, 0);
    EXPECT_EQ(c.filter.AddClippingRegion(&r, 0, 1), 0);
    EXPECT_EQ(c.filter.HasDeviceClip(), 1);
    EXPECT_EQ(c.filter.IsFilterClipping(), 0);
    const FillRecord fill = SolidFill();
    UdxStyle style{};
    style.fill = &fill;
    const std::vector<POINT> sq = Square(-500, -500, 500, 500);
    EXPECT_EQ(c.filter.PolyCurve(&style, 5, sq.data(), kSquareNodes.data(), nullptr, nullptr), 0);
    // The path reaches the driver untouched; the region went once.
    ASSERT_EQ(c.driver->Ops(), (std::vector<std::string>{"SetClippingRegion", "PolyCurve"}));
    EXPECT_EQ(c.driver->calls[1].points.size(), 5u);
    EXPECT_EQ(c.driver->calls[1].points[0].x, -500);
    EXPECT_EQ(c.filter.RemoveLastClippingRegion(), 0);
    EXPECT_EQ(c.driver->calls.back().op, "ClearClipping");
    EXPECT_EQ(c.filter.HasDeviceClip(), 0);
    // Set and clear reach the driver unchanged.
    EXPECT_EQ(c.filter.SetClippingRegion(&r), 0);
    EXPECT_EQ(c.filter.ClearClipping(), 0);
    EXPECT_EQ(c.driver->calls.back().op, "ClearClipping");
}

TEST(UdxClipFilter, RefusingDriverGetsClippedFragments) {
    Chain c;
    c.driver->acceptClip = 202;
    const GduShape r = Rect(500, 600, 1500, -100);
    EXPECT_EQ(c.filter.AddClippingRegion(&r, 0, 1), 0);
    EXPECT_EQ(c.filter.IsFilterClipping(), 1);
    const WorldRect b = c.filter.ClipBounds();
    EXPECT_EQ(b.left, 500);
    EXPECT_EQ(b.top, 600);
    EXPECT_EQ(b.right, 1500);
    EXPECT_EQ(b.bottom, -100);
    const FillRecord fill = SolidFill();
    OutlineRecord none{};
    none.flags = 1;
    UdxStyle style{};
    style.fill = &fill;
    style.outline = &none;
    const std::vector<POINT> sq = Square(0, 0, 1000, 1000);
    const WorldRect bounds = {0, 1000, 1000, 0};
    EXPECT_EQ(c.filter.PolyCurve(&style, 5, sq.data(), kSquareNodes.data(), &bounds, nullptr), 0);
    const std::vector<Call> fragments = c.driver->Of("PolyCurve");
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_DOUBLE_EQ(Area(fragments[0].points), 500.0 * 600.0);
    const WorldRect pb = Bounds(fragments[0].points);
    EXPECT_EQ(pb.left, 500);
    EXPECT_EQ(pb.right, 1000);
    EXPECT_EQ(pb.top, 600);
    EXPECT_EQ(pb.bottom, 0);
    EXPECT_EQ(fragments[0].rect.top, 1000);  // the stored bounds go with every fragment
    // Visibility is answered from the clip bounds.
    const WorldRect outside = {2000, 3000, 2500, 2000}, inside = {600, 500, 700, 400};
    EXPECT_EQ(c.filter.IsRectVisible(&outside), 0);
    EXPECT_EQ(c.filter.IsRectVisible(&inside), 1);
    // The refused region is not offered again for drawing calls.
    EXPECT_EQ(c.driver->Of("SetClippingRegion").size(), 1u);
    // Intersecting while the filter clips and may not clip here: refused before anything changes.
    const GduShape r2 = Rect(0, 100, 100, 0);
    EXPECT_EQ(c.filter.AddClippingRegion(&r2, 1, 0), 600);
    EXPECT_EQ(c.filter.ClipBounds().left, 500);
    // Removing the last region: passing through, bounds all 0.
    EXPECT_EQ(c.filter.RemoveLastClippingRegion(), 0);
    EXPECT_EQ(c.filter.IsFilterClipping(), 0);
    const WorldRect zero = c.filter.ClipBounds();
    EXPECT_EQ(zero.left | zero.top | zero.right | zero.bottom, 0);
    EXPECT_EQ(c.filter.RemoveLastClippingRegion(), 0);  // nothing pushed: nothing happens
}

TEST(UdxClipFilter, IntersectedRegionsAndEmptyCombination) {
    Chain c;
    c.driver->acceptClip = 202;
    const std::vector<POINT> tri = {{0, 0}, {2000, 0}, {0, 2000}, {0, 0}};
    const std::vector<uint8_t> triNodes = {0x00, 0x40, 0x40, 0x48};
    const GduShape t = Path(tri, triNodes);
    const GduShape r = Rect(0, 1000, 1000, 0);
    ASSERT_EQ(c.filter.AddClippingRegion(&t, 0, 1), 0);
    ASSERT_EQ(c.filter.AddClippingRegion(&r, 1, 1), 0);
    const FillRecord fill = SolidFill();
    UdxStyle style{};
    style.fill = &fill;
    const std::vector<POINT> sq = Square(-5000, -5000, 5000, 5000);
    EXPECT_EQ(c.filter.PolyCurve(&style, 5, sq.data(), kSquareNodes.data(), nullptr, nullptr), 0);
    std::vector<Call> fragments = c.driver->Of("PolyCurve");
    ASSERT_EQ(fragments.size(), 1u);
    // Triangle x + y <= 2000 within the unit square: the whole square.
    EXPECT_NEAR(Area(fragments[0].points), 1000.0 * 1000.0, 1.0);
    // A region that meets nothing of the others: nothing is drawn at all.
    const GduShape distant = Rect(5000, 6000, 6000, 5000);
    ASSERT_EQ(c.filter.AddClippingRegion(&distant, 1, 1), 0);
    c.driver->calls.clear();
    EXPECT_EQ(c.filter.PolyCurve(&style, 5, sq.data(), kSquareNodes.data(), nullptr, nullptr), 0);
    const ClrColor black = fill.uniform.color;
    EXPECT_EQ(c.filter.DrawPolyline(sq.data(), 5, &black), 0);
    EXPECT_TRUE(c.driver->Of("PolyCurve").empty());
    EXPECT_TRUE(c.driver->Of("DrawPolyline").empty());
    // Popping gives back the earlier combination.
    ASSERT_EQ(c.filter.RemoveLastClippingRegion(), 0);
    c.driver->calls.clear();
    EXPECT_EQ(c.filter.PolyCurve(&style, 5, sq.data(), kSquareNodes.data(), nullptr, nullptr), 0);
    fragments = c.driver->Of("PolyCurve");
    ASSERT_EQ(fragments.size(), 1u);
    EXPECT_NEAR(Area(fragments[0].points), 1000.0 * 1000.0, 1.0);
}

TEST(UdxClipFilter, NestedRegionsOnACapableDriver) {
    Chain c;
    c.driver->answers[UDX_CAP_NESTED_CLIPS] = 1;
    const GduShape a = Rect(0, 1000, 1000, 0), b = Rect(500, 1500, 1500, 500);
    ASSERT_EQ(c.filter.AddClippingRegion(&a, 0, 1), 0);
    ASSERT_EQ(c.filter.AddClippingRegion(&b, 1, 1), 0);
    // Stacked on the device: no clear between the pushes; the second is the combination.
    EXPECT_EQ(c.driver->Ops(), (std::vector<std::string>{"SetClippingRegion", "SetClippingRegion"}));
    EXPECT_EQ(c.driver->calls[1].kind, GDU_SHAPE_RECT);
    EXPECT_EQ(c.driver->calls[1].rect.left, 500);
    EXPECT_EQ(c.driver->calls[1].rect.top, 1000);
    EXPECT_EQ(c.driver->held, 2);
    ASSERT_EQ(c.filter.RemoveLastClippingRegion(), 0);
    EXPECT_EQ(c.driver->held, 1);
    EXPECT_EQ(c.filter.HasDeviceClip(), 1);
    ASSERT_EQ(c.filter.RemoveLastClippingRegion(), 0);
    EXPECT_EQ(c.driver->held, 0);
    EXPECT_EQ(c.filter.IsFilterClipping(), 0);
}

TEST(UdxClipFilter, PrimitivesAreCutToTheClip) {
    Chain c;
    c.driver->acceptClip = 202;
    const GduShape r = Rect(0, 1000, 1000, 0);
    ASSERT_EQ(c.filter.AddClippingRegion(&r, 0, 1), 0);
    ClrColor red{};
    red.model = 5;
    red.comp[0] = 255;
    const POINT line[3] = {{-500, 500}, {500, 500}, {500, 2000}};
    EXPECT_EQ(c.filter.DrawPolyline(line, 3, &red), 0);
    std::vector<Call> lines = c.driver->Of("DrawPolyline");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0].color.comp[0], 255);
    const WorldRect lb = Bounds(lines[0].points);
    EXPECT_EQ(lb.left, 0);
    EXPECT_EQ(lb.right, 500);
    EXPECT_EQ(lb.top, 1000);
    EXPECT_EQ(lb.bottom, 500);
    const std::vector<POINT> sq = Square(-500, -500, 500, 500);
    EXPECT_EQ(c.filter.FillPolygon(sq.data(), 5, &red), 0);
    std::vector<Call> fills = c.driver->Of("FillPath");
    ASSERT_EQ(fills.size(), 1u);
    EXPECT_NEAR(Area(fills[0].points), 500.0 * 500.0, 1.0);

    // Primitives longer than the node buffer's first size (12000) are clipped whole: the
    // buffer grows with them. The square (-500, -500) (500, 500) walked in steps of 1/15 unit, closed: 30,001 points.
    const int side = 7500;
    std::vector<POINT> square;
    const POINT corners[5] = {{-500, -500}, {500, -500}, {500, 500}, {-500, 500}, {-500, -500}};
    for (int k = 0; k < 4; ++k)
        for (int j = 0; j < side; ++j)
            square.push_back({corners[k].x + (corners[k + 1].x - corners[k].x) * j / side,
                              corners[k].y + (corners[k + 1].y - corners[k].y) * j / side});
    square.push_back(square[0]);
    const int n = static_cast<int>(square.size());
    std::vector<uint8_t> nodes(square.size(), 0x40);
    nodes[0] = 0x08;
    nodes.back() |= 0x08;
    for (const char *op : {"DrawPolyline", "FillPolygon", "FillPath", "StrokePath"}) {
        SCOPED_TRACE(op);
        c.driver->calls.clear();
        const std::string name = op;
        int result = -1;
        if (name == "DrawPolyline") result = c.filter.DrawPolyline(square.data(), n, &red);
        if (name == "FillPolygon") result = c.filter.FillPolygon(square.data(), n - 1, &red);  // closed by the filter
        if (name == "FillPath") result = c.filter.FillPath(square.data(), nodes.data(), n, &red);
        if (name == "StrokePath") result = c.filter.StrokePath(square.data(), nodes.data(), n, &red);
        EXPECT_EQ(result, 0);
        const std::vector<Call> pieces = c.driver->Of(name == "FillPolygon" ? "FillPath" : op);
        ASSERT_FALSE(pieces.empty());
        std::vector<POINT> all;
        for (const Call &piece : pieces) {
            all.insert(all.end(), piece.points.begin(), piece.points.end());
            EXPECT_EQ(piece.color.comp[0], 255);
        }
        // The quarter inside the clip: two sides of 3,750 steps each, about 7,500 points
        // (more than the clipping engine's usual 3,999), nothing outside.
        const WorldRect drawn = Bounds(all);
        EXPECT_EQ(drawn.left, 0);
        EXPECT_EQ(drawn.bottom, 0);
        EXPECT_EQ(drawn.right, 500);
        EXPECT_EQ(drawn.top, 500);
        EXPECT_GT(all.size(), 7000u);
        if (name == "FillPolygon" || name == "FillPath") {
            ASSERT_EQ(pieces.size(), 1u);
            EXPECT_NEAR(Area(pieces[0].points), 500.0 * 500.0, 1.0);
        }
    }
}

TEST(UdxClipFilter, Images) {
    Chain c;
    c.driver->acceptClip = 202;
    const GduShape r = Rect(0, 1000, 1000, 0);
    ASSERT_EQ(c.filter.AddClippingRegion(&r, 0, 1), 0);
    // A rectangle clip and a scale: one DrawImage with the visible rectangle reduced.
    const WorldRect frame = {-1000, 500, 500, -1000};
    AffineMatrix scale;
    MtxIdentity(&scale);
    MtxScaleAbout(&scale, 2.0, 2.0, 0, 0);
    EXPECT_EQ(c.filter.DrawImage(nullptr, nullptr, 5, &frame, &scale, &frame, 0, 0), 0);
    std::vector<Call> images = c.driver->Of("DrawImage");
    ASSERT_EQ(images.size(), 1u);
    // Placed about (-1000, -1000) the frame covers (-1000..2000); the clip keeps 0..1000,
    // which is -500..0 in image coordinates.
    EXPECT_EQ(images[0].rect.left, -500);
    EXPECT_EQ(images[0].rect.right, 0);
    EXPECT_EQ(images[0].rect.bottom, -500);
    EXPECT_EQ(images[0].rect.top, 0);
    // The new matrix places the reduced rectangle where the old one put it.
    POINT corner = {0, 0};
    AffineMatrix n = images[0].matrix;
    MtxTransformPoints(&corner, &n, 1);
    EXPECT_EQ(corner.x, 500);  // n(R.ll - R.ll + (R - V)) ... maps (0,0) to 2*(500)-500
    EXPECT_EQ(corner.y, 500);

    // A path clip: DrawBitmap where the device clips images, else the vector fill.
    const std::vector<POINT> tri = {{0, 0}, {2000, 0}, {0, 2000}, {0, 0}};
    const std::vector<uint8_t> triNodes = {0x00, 0x40, 0x40, 0x48};
    const GduShape t = Path(tri, triNodes);
    ASSERT_EQ(c.filter.RemoveLastClippingRegion(), 0);
    ASSERT_EQ(c.filter.AddClippingRegion(&t, 0, 1), 0);
    c.driver->answers[UDX_CAP_IMAGE_CLIP] = 1;
    c.driver->calls.clear();
    EXPECT_EQ(c.filter.DrawImage(nullptr, nullptr, 3, &frame, &scale, &frame, 0, 0), 0);
    ASSERT_EQ(c.driver->Ops(), std::vector<std::string>{"DrawBitmap"});
    EXPECT_EQ(c.driver->calls[0].points.size(), 4u);
    EXPECT_EQ(c.driver->calls[0].kind, 3);
    c.driver->answers[UDX_CAP_IMAGE_CLIP] = 0;
    c.driver->calls.clear();
    EXPECT_EQ(c.filter.DrawImage(nullptr, nullptr, 4, &frame, &scale, &frame, 0, 0), 0);
    const std::vector<Call> fallback = c.driver->Of("PolyCurve");
    ASSERT_EQ(fallback.size(), 1u);
    EXPECT_EQ(fallback[0].fillType, 10);
    // The driver rendered the vector fill through the host procedure: the image arrived.
    images = c.driver->Of("DrawImage");
    ASSERT_EQ(images.size(), 1u);
    EXPECT_EQ(images[0].kind, 4);
    EXPECT_EQ(images[0].rect.left, frame.left);
    // The host procedures were put back.
    EXPECT_EQ(c.driver->host.draw, nullptr);
}

TEST(UdxClipFilter, OutlinesAreStrokedThroughTheFilter) {
    Chain c;
    c.driver->acceptClip = 202;
    const GduShape r = Rect(0, 1000, 1000, 0);
    ASSERT_EQ(c.filter.AddClippingRegion(&r, 0, 1), 0);
    OutlineRecord thin{};
    thin.flags = 2 | 16;  // solid, behind the fill
    thin.width = 100;
    thin.stretch = 100;
    const FillRecord fill = SolidFill();
    UdxStyle style{};
    style.fill = &fill;
    style.outline = &thin;
    const std::vector<POINT> sq = Square(-500, -500, 500, 500);
    EXPECT_EQ(c.filter.PolyCurve(&style, 5, sq.data(), kSquareNodes.data(), nullptr, nullptr), 0);
    // A hairline: StrokePath through the filter, clipped; then the fill without its outline.
    const std::vector<std::string> ops = c.driver->Ops();
    ASSERT_GE(ops.size(), 3u);
    EXPECT_EQ(ops[1], "StrokePath");
    EXPECT_EQ(ops.back(), "PolyCurve");
    EXPECT_EQ(c.driver->calls.back().outlineFlags, 1);
    EXPECT_EQ(thin.flags, 2 | 16);  // the caller's record is left alone
    for (const Call &s : c.driver->Of("StrokePath")) {
        const WorldRect sb = Bounds(s.points);
        EXPECT_GE(sb.left, 0);
        EXPECT_LE(sb.top, 1000);
    }
}

TEST(UdxClipFilter, MadeByTheDrawingContext) {
    UdxRegisterClipFilter();
    const UdxFilterArgs args = {12345678, 0, nullptr, 0, nullptr, nullptr, nullptr};
    Recorder *driver = new Recorder();
    UdxDevice *filter = UdxMakeFilter(UDX_FILTER_CLIP, nullptr, driver, &args);
    ASSERT_NE(dynamic_cast<UdxClipFilter *>(filter), nullptr);
    EXPECT_EQ(filter->FindClipFilter(), filter);
    delete filter;
    UdxRegisterFilter(UDX_FILTER_CLIP, nullptr);
}

}  // namespace udxclip_test
