// Lens recording and replay: the region list and its combinations, the modifiers, and
// two drawing passes into the raster driver with a host that draws a small scene.
#include "drawing/filters/udxlens.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/geometry/geometry.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "base/base.h"
#include "drawing/udx.h"
#include "drawing/filters/udxclip.h"
#include "testsupport/udxfake.h"
#include "drawing/drivers/raster/udxraster.h"
#include "drawing/tests/udxrasterenv.h"

namespace udxlens_test {

// A closed square path in world units, built as left, bottom, right, top. The fifth point repeats
// the first, and the node bytes start a path (0x00), draw lines (0x40) and draw the last line
// while closing the path (0x48). World y grows upwards, so top is the larger value, and bounds
// takes its fields in the order left, top, right, bottom.
struct Square {
    POINT points[5];
    uint8_t nodes[5] = {0x00, 0x40, 0x40, 0x40, 0x48};
    WorldRect bounds;
    Square(int l, int b, int r, int t) : bounds{l, t, r, b} {
        const POINT p[5] = {{l, b}, {r, b}, {r, t}, {l, t}, {l, b}};
        for (int i = 0; i < 5; ++i) points[i] = p[i];
    }
    // Turns the last node from 0x48 into a plain line. The points still meet at the start corner,
    // but the path no longer counts as closed, and that is what keeps it from becoming a lens
    // region.
    void Open() { nodes[4] = 0x40; }
};

// An inverting colour lens. The tests below give each lens its own key, so a region's drawingKey
// and originKey tell which lenses it came from.
UdxLensRecord ColourLens(uint32_t key) {
    UdxLensRecord lens = {};
    lens.kind = UDX_LENS_COLOR;
    lens.key = key;
    lens.color.kind = CLR_XFORM_INVERT;
    lens.color.rate = 1000;
    return lens;
}

// The factor is held in tenths: 20 magnifies twice, 10 leaves the size alone and 5 halves it.
UdxLensRecord MagnifyLens(uint32_t key, int tenths) {
    UdxLensRecord lens = {};
    lens.kind = UDX_LENS_MAGNIFY;
    lens.key = key;
    lens.magnify = int16_t(tenths);
    return lens;
}

// Sends one square through the filter as a path whose style carries only a lens, a container or
// both. The square is taken by value, so callers can pass a temporary; the pointers handed to
// PolyCurve refer to this copy and end with the call. The filter's own result is returned, 0 in
// the tests that check it.
int Record(UdxRecordingFilter *filter, const UdxLensRecord *lens, Square s, const void *container = nullptr) {
    const UdxStyle style = {nullptr, nullptr, lens, nullptr, container};
    return filter->PolyCurve(&style, 5, s.points, s.nodes, &s.bounds, nullptr);
}

// Reduces a list to (drawingKey, originKey) pairs in list order. A lens's own region has the same
// key twice; a combination has the later lens's key first and the earlier region's origin key
// second.
std::vector<std::pair<uint32_t, uint32_t>> Keys(const UdxLensRegionList *list) {
    std::vector<std::pair<uint32_t, uint32_t>> keys;
    for (const UdxLensRegion *r : list->regions) keys.emplace_back(r->drawingKey, r->originKey);
    return keys;
}

// Checks the order in which recorded regions and their combinations are stored. A new lens first
// adds its own region, then one combination for each earlier region that it overlaps, including
// earlier combinations.
TEST(UdxLens, OverlapsAreCombinedAfterTheirKey) {
    udxtest::RasterEnv env;
    UdxRecordingFilter filter(nullptr, new udxtest::RecordingDriver(nullptr), nullptr);
    const UdxLensRecord a = ColourLens(1), b = ColourLens(2), c = ColourLens(3), away = ColourLens(4);
    EXPECT_EQ(Record(&filter, &a, Square(0, 0, 1000, 1000)), 0);
    EXPECT_EQ(Record(&filter, &b, Square(500, 500, 1500, 1500)), 0);
    UdxLensRegionList *two = filter.TakeRegions();
    ASSERT_NE(two, nullptr);
    using Pairs = std::vector<std::pair<uint32_t, uint32_t>>;
    // The combination (2, 1) comes after the lens's own (2, 2). The checks below pick regions by
    // index, so they depend on this order.
    EXPECT_EQ(Keys(two), (Pairs{{1, 1}, {2, 2}, {2, 1}}));
    const UdxLensRegion *ba = two->regions[2];
    // The overlap of 0..1000 and 500..1500 is 500..1000 on both axes.
    EXPECT_TRUE(ba->bounds.left == 500 && ba->bounds.right == 1000 && ba->bounds.bottom == 500 && ba->bounds.top == 1000);
    // A's colour modifier absorbed B's: one modifier holding both transforms.
    ASSERT_EQ(ba->modifiers.Count(), 1u);
    EXPECT_EQ(ClrChainCount(static_cast<const UdxColorModifier *>(ba->modifiers.At(0))->Chain()), 2);
    // TakeRegions has handed the list over, so the test must delete it.
    delete two;
    EXPECT_EQ(filter.TakeRegions(), nullptr);  // nothing left to hand over

    // Three lenses over one spot and one far away: pairs, then the triple after C's own.
    UdxLensRegionList given;
    // This filter is given a list to fill instead of making its own. TakeRegions then returns that
    // same list, which lives on the stack here and so must not be deleted.
    UdxRecordingFilter three(nullptr, new udxtest::RecordingDriver(nullptr), &given);
    Record(&three, &a, Square(0, 0, 1000, 1000));
    Record(&three, &b, Square(500, 500, 1500, 1500));
    Record(&three, &away, Square(5000, 5000, 5100, 5100));
    Record(&three, &c, Square(250, 250, 1250, 1250));
    UdxLensRegionList *taken = three.TakeRegions();
    ASSERT_EQ(taken, &given);
    // C meets the earlier regions in list order: A gives (3, 1), B gives (3, 2), and the A-B
    // combination gives a second (3, 1), because a combination passes on its origin key 1. Lens 4
    // lies far off and combines with nothing.
    EXPECT_EQ(Keys(taken), (Pairs{{1, 1}, {2, 2}, {2, 1}, {4, 4}, {3, 3}, {3, 1}, {3, 2}, {3, 1}}));
    // Index 7 is the triple. Index 5 has the same pair of keys but joins only C and A, so a search
    // by key would not tell them apart. The common box is 500..1000, the tightest of the three
    // squares' limits.
    const UdxLensRegion *cba = taken->regions[7];
    EXPECT_TRUE(cba->bounds.left == 500 && cba->bounds.right == 1000) << cba->bounds.left << " " << cba->bounds.right;
    EXPECT_EQ(ClrChainCount(static_cast<const UdxColorModifier *>(cba->modifiers.At(0))->Chain()), 3);
}

// Reads the matrix of a magnify region directly by mapping points through it, then checks that a
// fish-eye lens bends the shape of the region it is combined with.
TEST(UdxLens, MagnifyFrozenAndFishEyeModifiers) {
    udxtest::RasterEnv env;
    struct Row {
        const char *name;
        UdxLensRecord lens;
        POINT in, out;
    } rows[] = {
        {"factor 2", MagnifyLens(1, 20), {60, 50}, {70, 50}},
        {"factor 1", MagnifyLens(2, 10), {60, 30}, {60, 30}},
        {"half", MagnifyLens(3, 5), {70, 50}, {60, 50}},
    };
    // A frozen lens shows its viewpoint, here left at zero, at its centre. With factor 1 that is a
    // shift by (50, 50), so (60, 30) lands on (110, 80).
    rows[1].lens.frozen = 1;  // viewpoint (0, 0) shown at the centre (50, 50)
    rows[1].out = {110, 80};
    for (Row &row : rows) {
        SCOPED_TRACE(row.name);
        Square s(0, 0, 100, 100);
        const GduShape shape = UdxPathShape(5, s.points, s.nodes);
        UdxLensRegion *region = UdxMakeLensRegion(&row.lens, &shape, row.lens.key, nullptr);
        ASSERT_NE(region, nullptr);
        ASSERT_EQ(region->modifiers.Count(), 1u);
        EXPECT_EQ(region->geometry, 1);
        const AffineMatrix &m = static_cast<const UdxMatrixModifier *>(region->modifiers.At(0))->Matrix();
        POINT p = row.in, centre = {50, 50};
        MtxTransformPoints(&p, &m, 1);
        MtxTransformPoints(&centre, &m, 1);
        // With factor 2 the point (60, 50) lies 10 right of the centre and moves to 20 right of
        // it, x = 70. With factor one half, (70, 50) comes in from 20 to 10, x = 60.
        EXPECT_EQ(p.x, row.out.x);
        EXPECT_EQ(p.y, row.out.y);
        // Only an unfrozen lens keeps its centre in place. The frozen row moves (50, 50) to (100,
        // 100), so this check would fail there.
        if (!row.lens.frozen) {
            EXPECT_TRUE(centre.x == 50 && centre.y == 50);
        }
        delete region;
    }
    // A fish-eye lens is non-linear: a combination bends a copy of the earlier region's
    // shape. Rings of radius 40000 inside a lens of radius 50000 at strength 100; every
    // line becomes a curve, so a ring of n lines bends into 3n + 1 points, past the room a
    // combination starts with for n = 7000.
    UdxLensRecord fish = {};
    fish.kind = UDX_LENS_FISHEYE;
    fish.key = 5;
    fish.strength = 100;
    // The lens square is 100000 wide, which gives the radius of 50000 about (50000, 50000) that
    // the rings share as their centre.
    Square lensSquare(0, 0, 100000, 100000);
    const GduShape lensShape = UdxPathShape(5, lensSquare.points, lensSquare.nodes);
    UdxLensRegion *bulge = UdxMakeLensRegion(&fish, &lensShape, 5, nullptr);
    ASSERT_NE(bulge, nullptr);
    EXPECT_EQ(bulge->nonLinear, 1);
    ASSERT_EQ(bulge->modifiers.Count(), 1u);
    // The profile at t = 0.8: the ring's points move out to 50000 sin(0.8 pi / 2), within
    // the truncations of the ring and of the bending.
    const double bulged = 50000 * std::sin(0.8 * 1.5707963267948966);
    struct RingRow {
        int lines;
        bool combines;
    } ringRows[] = {
        {600, true},
        // 21,001 points once bent: the clipping engine's room follows its input.
        {7000, true},
    };
    for (const RingRow &row : ringRows) {
        SCOPED_TRACE(row.lines);
        std::vector<POINT> ring;
        std::vector<uint8_t> ringNodes;
        for (int i = 0; i < row.lines; ++i) {
            const double t = i * 6.283185307179586 / row.lines;
            // LONG drops the fraction, so a ring point can be off by up to one unit on each axis.
            // This is part of the tolerance of 3 used below.
            ring.push_back({LONG(50000 + 40000 * std::cos(t)), LONG(50000 + 40000 * std::sin(t))});
            ringNodes.push_back(i ? 0x40 : 0x00);
        }
        // Repeating the first point makes the number of lines equal row.lines, with one point more
        // than that. The 0x48 node then closes the ring so it can serve as a region.
        ring.push_back(ring[0]);
        ringNodes.push_back(0x48);
        const GduShape ringShape = UdxPathShape(int(ring.size()), ring.data(), ringNodes.data());
        GduShape bent = {};
        // TransformShape changes the shape it is given, so the bending is tried on a copy. The
        // straight ring is still needed for the region built from it below.
        ASSERT_EQ(GduShapeCopy(&ringShape, &bent, 0), 1);
        // Each line becomes two control points and an end point, after one starting point: 600
        // lines give 1801 points and 7000 give 21001.
        EXPECT_EQ(bulge->modifiers.At(0)->TransformShape(&bent), 3 * row.lines + 1);
        ASSERT_EQ(bent.count, 3 * row.lines + 1);
        // Counts curve end points that miss the bulged circle. Nodes whose top two bits are 3 are
        // the control points, which need not lie on the circle, so they are left out.
        int off = 0;
        for (int i = 0; i < bent.count; ++i)
            if ((bent.nodes[i] >> 6) != 3 &&
                std::fabs(std::hypot(bent.points[i].x - 50000.0, bent.points[i].y - 50000.0) - bulged) > 3)
                ++off;
        EXPECT_EQ(off, 0);
        GduShapeFree(&bent);

        UdxLensRecord plain = ColourLens(6);
        UdxLensRegion *below = UdxMakeLensRegion(&plain, &ringShape, 6, nullptr);
        ASSERT_NE(below, nullptr);
        const uint32_t handles = MemGetHandleCount();
        // The later lens is the one that combines, and the earlier region is its argument. The
        // result therefore draws under key 5 and keeps 6 as its origin.
        UdxLensRegion *combined = bulge->Combine(below);
        if (!row.combines) {
            EXPECT_EQ(combined, nullptr);
            EXPECT_EQ(MemGetHandleCount(), handles);
        } else {
            ASSERT_NE(combined, nullptr);
            EXPECT_EQ(combined->drawingKey, 5u);
            EXPECT_EQ(combined->originKey, 6u);
            // The bulged ring, about 47553 in radius, still fits inside the lens square, so
            // clipping neither removes nor adds points.
            EXPECT_EQ(combined->clip.count, 3 * row.lines + 1);
            // Bulging moves the ring outward: its box is the bulged circle's, not the ring's.
            EXPECT_NEAR(combined->bounds.left, 50000 - bulged, 3);
            EXPECT_NEAR(combined->bounds.top, 50000 + bulged, 3);
            // The earlier region's colour modifier, then the fish-eye.
            ASSERT_EQ(combined->modifiers.Count(), 2u);
            EXPECT_EQ(combined->modifiers.At(0)->Kind(), int(UdxModifier::COLOR));
            EXPECT_EQ(combined->modifiers.At(1)->Kind(), int(UdxModifier::FISHEYE));
        }
        // The combination is a region of its own and is deleted separately from the two it came
        // from. The fish-eye region serves every row, so it is deleted only after the loop.
        delete combined;
        delete below;
    }
    delete bulge;
}

// A container's contents come from a host callback made while the container itself is being
// recorded. The test checks that lenses drawn there are cut to the container's path and that the
// driver is asked to draw nothing.
TEST(UdxLens, ContainersClipRecordedLensesAndDrawNothing) {
    udxtest::RasterEnv env;
    struct Host : udxtest::RecordingDriver {
        using RecordingDriver::RecordingDriver;
        // Set after the filter exists, because the contents are drawn back into the same filter
        // that is making the call.
        std::function<void()> content;
        int CallHostProc1(uint32_t) override {
            Note("CallHostProc1");
            if (content) content();
            return 1;
        }
    };
    // The filter gets the driver, while the test keeps this pointer to set the contents and read
    // the call log afterwards.
    Host *host = new Host(nullptr);
    UdxRecordingFilter filter(nullptr, host, nullptr);
    const UdxLensRecord lens = ColourLens(8), open = ColourLens(9);
    host->content = [&] {
        Record(&filter, &lens, Square(50, 50, 300, 300));
        Square o(0, 0, 10, 10);
        o.Open();
        Record(&filter, &open, o);  // an open path is no lens region
    };
    UdxContainerRecord container = {123, 0, 7};
    EXPECT_EQ(Record(&filter, nullptr, Square(0, 0, 100, 100), &container), 0);
    EXPECT_EQ(container.drawn, 0u);
    // The callback is the only logged call: neither the container's path nor the lenses inside it
    // were passed on to the driver as drawing.
    EXPECT_EQ(host->log, std::vector<std::string>{"CallHostProc1"});
    UdxLensRegionList *list = filter.TakeRegions();
    ASSERT_NE(list, nullptr);
    // One region remains from two recorded paths, since the open square adds none.
    ASSERT_EQ(list->regions.size(), 1u);
    const UdxLensRegion *r = list->regions[0];
    WorldRect box;
    MtxBoundsOfPoints(r->clip.points, r->clip.count, &box);
    // The lens spans 50..300 and the container 0..100, so the kept part is 50..100 on both axes.
    // The box is worked out from the clip's points, which shows that the path itself was cut.
    EXPECT_TRUE(box.left == 50 && box.bottom == 50 && box.right == 100 && box.top == 100)
        << box.left << " " << box.bottom << " " << box.right << " " << box.top;
    EXPECT_EQ(r->container, 0);
    delete list;
}

// ---- Two passes into the raster driver ----

struct Scene {
    std::vector<std::pair<Square, ClrColor>> objects;  // drawn in order, beneath the lenses
    std::vector<std::pair<Square, UdxLensRecord>> lenses;
    enum LensShape { PATH, RECTANGLE, ELLIPSE } lensShape = PATH;  // how the lenses are drawn
    // Host callback that supplies what a lens shows. It notes the lens key, then redraws the
    // objects into the context it is given. The lenses are left out, since a lens shows only what
    // lies beneath it. The user value is the Scene pointer, so the scene must outlive the drawing.
    static int Beneath(UdxFront *context, uint32_t key, uintptr_t user) {
        Scene *scene = reinterpret_cast<Scene *>(user);
        scene->keys.push_back(key);
        scene->DrawObjects(context);
        return 1;
    }
    std::vector<uint32_t> keys;
    void DrawObjects(UdxFront *dc) {
        for (auto &o : objects) {
            FillRecord fill = {};
            fill.type = FILL_UNIFORM;
            fill.uniform.color = o.second;
            const UdxStyle style = {&fill, nullptr, nullptr, nullptr, nullptr};
            UdxPolyCurve(dc, &style, 5, o.first.points, o.first.nodes, &o.first.bounds, nullptr);
        }
    }
    // Run unchanged for the recording and the drawing pass, so both see the same lenses in the
    // same order. Objects come first because the lenses lie on top of them.
    void Draw(UdxFront *dc) {
        DrawObjects(dc);
        for (auto &l : lenses) {
            const UdxStyle style = {nullptr, nullptr, &l.second, nullptr, nullptr};
            const WorldRect &b = l.first.bounds;
            // Rectangles and ellipses are given by centre and size: bounds of 30..70 become centre
            // 50 and size 40. The halving drops a remainder, so bounds with an odd sum would shift
            // the centre by half a unit.
            const int32_t cx = (b.left + b.right) / 2, cy = (b.bottom + b.top) / 2;
            const int32_t w = b.right - b.left, h = b.top - b.bottom;
            if (lensShape == RECTANGLE)
                UdxRectangle(dc, &style, cx, cy, w, h, 0, 0, &b, nullptr);
            else if (lensShape == ELLIPSE)
                UdxEllipse(dc, &style, cx, cy, w, h, 0, 0, 0, 0, &b, nullptr);
            else
                UdxPolyCurve(dc, &style, 5, l.first.points, l.first.nodes, &l.first.bounds, nullptr);
        }
    }
};

// Components are stored blue, green, red, the same order in which Mismatches reads the image's
// bytes.
ClrColor Rgb(int r, int g, int b) { return {CLR_RGB, 5, 0, {uint8_t(b), uint8_t(g), uint8_t(r), 0}}; }

// Draws the scene twice (recording, then drawing) into a 100 x 100 target, one unit a pixel.
BmpImage *TwoPasses(Scene *scene) {
    UdxRasterTarget t = {};
    t.createNew = 1;
    t.pixelFormat = 4;
    t.width = t.height = 100;
    t.dpiX = t.dpiY = 96;
    // In the order left, top, right, bottom, this covers 0..99 on both axes, so world coordinates
    // can be compared directly with pixel coordinates.
    t.worldRect = {0, 99, 99, 0};
    UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
    EXPECT_NE(dc, nullptr);
    if (!dc) return nullptr;
    UdxHostCallbacks host = {};
    host.item2 = Scene::Beneath;
    host.userData = reinterpret_cast<uintptr_t>(scene);
    UdxSetHostCallbacks(dc, &host, nullptr);
    EXPECT_EQ(UdxBeginRecording(dc, nullptr), 0);
    scene->Draw(dc);
    // Recording has to end before the second Draw, which is the pass that puts the scene into the
    // image and calls Beneath for the recorded lenses.
    EXPECT_EQ(UdxEndRecording(dc), 0);
    scene->Draw(dc);
    UdxDestroy(dc);
    return t.image;
}

// The colour at (x, y) as the plain drawing gives it: the last object there.
ClrColor Plain(const Scene &scene, double x, double y) {
    ClrColor c = Rgb(255, 255, 255);
    for (auto &o : scene.objects) {
        const WorldRect &b = o.first.bounds;
        if (x >= b.left && x <= b.right && y >= b.bottom && y <= b.top) c = o.second;
    }
    return c;
}

// Pixels off the expected colour, leaving out those within `margin` of an edge line and
// those `blurred` names.
int Mismatches(const BmpImage *image, const std::function<ClrColor(int, int)> &expected, int margin,
               const std::vector<int> &edges, const std::function<bool(int, int)> &blurred = {}) {
    int wrong = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            bool onEdge = false;
            // Each edge value masks a band of columns and a band of rows across the whole image.
            // With margin 1, edge 30 leaves out x = 29..31 and y = 29..31.
            for (int e : edges) onEdge = onEdge || std::abs(x - e) <= margin || std::abs(y - e) <= margin;
            if (onEdge || (blurred && blurred(x, y))) continue;
            const ClrColor c = expected(x, y);
            const uint8_t *p = BmpPixelAddress(image, x, y);
            // A difference of up to 2 per channel is accepted. Only the first five misses are
            // reported one by one, but all are counted in the result.
            if (std::abs(p[0] - c.comp[0]) > 2 || std::abs(p[1] - c.comp[1]) > 2 || std::abs(p[2] - c.comp[2]) > 2) {
                if (wrong < 5) ADD_FAILURE() << "pixel " << x << "," << y << ": " << int(p[2]) << " " << int(p[1]) << " "
                                             << int(p[0]);
                ++wrong;
            }
        }
    return wrong;
}

bool Inside(const Square &s, int x, int y) {
    return x >= s.bounds.left && x <= s.bounds.right && y >= s.bounds.bottom && y <= s.bounds.top;
}

ClrColor Inverted(const ClrColor &c) {
    return {CLR_RGB, 5, 0, {uint8_t(255 - c.comp[0]), uint8_t(255 - c.comp[1]), uint8_t(255 - c.comp[2]), 0}};
}

TEST(UdxLens, ColourLensInvertsWhatLiesBeneath) {
    udxtest::RasterEnv env;
    Scene scene;
    scene.objects = {{Square(0, 0, 99, 99), Rgb(220, 30, 20)}, {Square(10, 10, 40, 40), Rgb(20, 40, 200)}};
    // An open-path lens first: not recorded, drawn plainly, and the lens after it still works.
    Square open(80, 80, 90, 90);
    open.Open();
    scene.lenses = {{open, ColourLens(3)}, {Square(30, 30, 70, 70), ColourLens(7)}};
    BmpImage *image = TwoPasses(&scene);
    ASSERT_NE(image, nullptr);
    // One entry means that the recording pass made no callback, and that the open lens with key 3
    // made none either.
    EXPECT_EQ(scene.keys, std::vector<uint32_t>{7});
    const Square &lens = scene.lenses[1].first;
    EXPECT_EQ(Mismatches(image,
                         [&](int x, int y) {
                             // Outside the lens the plain drawing must show, also over the open
                             // square, which has no fill. Inside, (220, 30, 20) turns into (35,
                             // 225, 235).
                             const ClrColor plain = Plain(scene, x, y);
                             return Inside(lens, x, y) ? Inverted(plain) : plain;
                         },
                         1, {10, 30, 40, 70}),
              0);
    BmpDestroy(image);
}

// A lens drawn as a rectangle or an ellipse is recorded and replayed as the path it draws:
// inverted inside, plain outside, and the recording pass draws nothing of its own.
TEST(UdxLens, RectangleAndEllipseLensesInvertWhatLiesBeneath) {
    for (Scene::LensShape shape : {Scene::RECTANGLE, Scene::ELLIPSE}) {
        SCOPED_TRACE(shape == Scene::RECTANGLE ? "rectangle" : "ellipse");
        udxtest::RasterEnv env;
        Scene scene;
        scene.lensShape = shape;
        scene.objects = {{Square(0, 0, 99, 99), Rgb(220, 30, 20)}, {Square(10, 10, 50, 90), Rgb(20, 40, 200)}};
        scene.lenses = {{Square(30, 30, 70, 70), ColourLens(7)}};
        BmpImage *image = TwoPasses(&scene);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(scene.keys, std::vector<uint32_t>{7});
        // Inside: the square, or the disc it holds.
        const double radius = shape == Scene::ELLIPSE ? 20 : 1e9;
        // The radius of 1e9 makes the distance test pass everywhere for the rectangle and keeps
        // its blur mask from matching any pixel. For the ellipse the mask drops pixels 18 to 22
        // from the centre, where the curved edge is smoothed and edge lines cannot mask it.
        auto inside = [&](int x, int y) {
            return x >= 30 && x <= 70 && y >= 30 && y <= 70 && std::hypot(x - 50, y - 50) <= radius;
        };
        EXPECT_EQ(Mismatches(image,
                             [&](int x, int y) {
                                 const ClrColor plain = Plain(scene, x, y);
                                 return inside(x, y) ? Inverted(plain) : plain;
                             },
                             1, {10, 30, 50, 70, 90},
                             [&](int x, int y) { return std::abs(std::hypot(x - 50, y - 50) - radius) <= 2; }),
                  0);
        BmpDestroy(image);
    }
}

// ---- What each lens kind does to the colours beneath it ----

struct Rgb3 {
    int r, g, b;
};

// Turns the stored blue, green, red order back into red, green, blue for the expected-colour
// formulas.
Rgb3 Channels(const ClrColor &c) { return {c.comp[2], c.comp[1], c.comp[0]}; }

// The colour transforms worked out per channel from their definitions: w is the weight
// (amount / 4, 256 from 1000 on, -256 below -999), c1 the first colour's channel.
int Weight(int amount) { return amount >= 1000 ? 256 : amount < -999 ? -256 : amount / 4; }
int Clamp255(int v) { return v < 0 ? 0 : v > 255 ? 255 : v; }
// A plain average of the channels, not a weighted one: (220, 30, 20) gives 90 and white gives 255.
int Luma(Rgb3 c) { return (c.r + c.g + c.b) / 3; }

// Calls f with the pixel's channel first and the lens colour's channel second.
Rgb3 PerChannel(Rgb3 c, const std::function<int(int, int)> &f, Rgb3 first) {
    return {f(c.r, first.r), f(c.g, first.g), f(c.b, first.b)};
}

// The spectral map: straight runs between eight control colours.
Rgb3 Spectral(int index) {
    // The index must lie in 0..255, as the search for a run stops only at the last entry, 255.
    // Index 140 falls between 110 and 156 and mixes (153, 0, 153) with (204, 51, 102) into (186,
    // 33, 119).
    const int at[8] = {0, 31, 69, 110, 156, 191, 235, 255};
    const Rgb3 control[8] = {{255, 255, 255}, {0, 204, 255}, {102, 102, 204}, {153, 0, 153},
                             {204, 51, 102},  {255, 102, 0}, {255, 255, 0},   {255, 255, 255}};
    int s = 0;
    while (index > at[s + 1]) ++s;
    const int a = at[s], b = at[s + 1];
    auto mix = [&](int from, int to) { return (from * (b - index) + to * (index - a)) / (b - a); };
    return {mix(control[s].r, control[s + 1].r), mix(control[s].g, control[s + 1].g),
            mix(control[s].b, control[s + 1].b)};
}

// A direct ramp of 256 steps from d to e, read at the luminance.
Rgb3 Ramp(Rgb3 d, Rgb3 e, int h) {
    // The ends are returned exactly. Between them the step is rounded toward the start colour: red
    // 200 to green 160 at 90 gives (130, 56, 0).
    if (h == 0) return d;
    if (h == 255) return e;
    auto step = [&](int from, int to) { return std::max(0, from + (to - from) * h / 255); };
    return {step(d.r, e.r), step(d.g, e.g), step(d.b, e.b)};
}

struct Hsb {
    int h, s, v;
};

// Hue comes out in degrees, saturation and brightness in 0..255. Greys get hue 0, which also
// avoids dividing by a zero spread. The work is done in 65536ths: (0, 160, 0) gives 2 * 65536,
// which times 60 and rounded is hue 120.
Hsb ToHsb(Rgb3 c) {
    const int mx = std::max({c.r, c.g, c.b}), mn = std::min({c.r, c.g, c.b});
    const int s = mx ? (mx - mn) * 255 / mx : 0;
    if (!s) return {0, 0, mx};
    const int d = mx - mn, r = (mx - c.r) * 65536 / d, g = (mx - c.g) * 65536 / d, b = (mx - c.b) * 65536 / d;
    const int h = c.r == mx ? b - g : c.g == mx ? r - b + 2 * 65536 : g - r + 4 * 65536;
    int hue = (h * 60 + 32768) >> 16;
    // Hues between magenta and red come out negative in the red branch and are brought back into
    // the circle.
    if (hue < 0) hue += 360;
    return {hue, s, mx};
}

Rgb3 ToRgb(Hsb c) {
    if (!c.s) return {c.v, c.v, c.v};
    const int s = c.s * 65536 / 255, f = (c.h % 60) * 65536 / 60, sector = (c.h / 60) % 6;
    const int p = ((65536 - s) * c.v + 32768) >> 16;
    // Both factors are halved before multiplying, and the shift is 14 instead of 16 to make up for
    // it. A full product could reach about 65536 * 64443, which does not fit in a 32-bit int.
    const int q = ((65536 - ((s >> 1) * (f >> 1) >> 14)) * c.v + 32768) >> 16;
    const int t = ((65536 - ((s >> 1) * ((65536 - f) >> 1) >> 14)) * c.v + 32768) >> 16;
    const Rgb3 bySector[6] = {{c.v, t, p}, {q, c.v, p}, {p, c.v, t}, {p, q, c.v}, {t, p, c.v}, {c.v, p, q}};
    return bySector[sector];
}

// A rainbow ramp of 256 steps round the hue circle (direction 1 or 2), read at h.
Rgb3 RainbowRamp(Rgb3 first, Rgb3 last, int direction, int h) {
    Hsb d = ToHsb(first), e = ToHsb(last);
    if (direction == 1 && d.h < e.h) d.h += 360;
    if (direction == 2 && e.h < d.h) e.h += 360;
    // Equal hues would give no rainbow at all, so one end is moved 359 degrees to make nearly a
    // full turn.
    if (d.h == e.h) (direction == 1 ? d.h : e.h) += 359;
    auto step = [&](int from, int to) { return h == 0 ? from : h == 255 ? to : from + (to - from) * h / 255; };
    Hsb c = {step(d.h, e.h), step(d.s, e.s), step(d.v, e.v)};
    // The shifted ends can put the hue past the circle, so it is brought back below 360 before
    // conversion.
    if (c.h >= 360) c.h -= 360;
    return ToRgb(c);
}

UdxLensRecord ColourLensOf(uint32_t key, int mode, int rate, const ClrColor *first, const ClrColor *second) {
    UdxLensRecord lens = {};
    lens.kind = UDX_LENS_COLOR;
    lens.key = key;
    lens.color.kind = uint8_t(mode);
    lens.color.rate = int16_t(rate);
    if (first) lens.color.first = *first;  // else left unset: model 0
    if (second) lens.color.second = *second;
    return lens;
}

// Runs one lens per row over the same scene and compares every unmasked pixel with a formula
// worked out separately from the drawing code.
TEST(UdxLens, EachLensKindRecoloursWhatLiesBeneath) {
    const ClrColor blue = Rgb(0, 0, 255), orange = Rgb(255, 128, 0), teal = Rgb(0, 100, 200), brown = Rgb(200, 100, 0),
                   red = Rgb(200, 0, 0), green = Rgb(0, 160, 0);
    UdxLensRecord wire = {};
    wire.kind = UDX_LENS_WIREFRAME;
    wire.key = 9;
    wire.wireframe = {1, {}, 2, green};  // outlines removed, fills in green
    UdxLensRecord fish = {};
    fish.kind = UDX_LENS_FISHEYE;
    fish.key = 9;
    using Recolour = std::function<Rgb3(Rgb3)>;
    // For lenses that should leave the picture as it is: a magnification of 1 and a fish-eye of
    // strength 0.
    const Recolour same = [](Rgb3 c) { return c; };
    struct Row {
        const char *name;
        UdxLensRecord lens;
        Recolour recolour;
    } rows[] = {
        {"tint halfway toward blue", ColourLensOf(9, 0, 500, &blue, nullptr),
         [&](Rgb3 c) {
             // Weight 125 of 256 goes to the lens colour and 131 to the pixel: (220, 30, 20)
             // becomes (112, 15, 134).
             return PerChannel(c, [](int v, int c1) { return ((v * (256 - 125) + c1 * 125) >> 8) & 0xFF; },
                               Channels(blue));
         }},
        // An unset lens colour is grey 128, not what a zeroed colour record converts to.
        {"full tint toward an unset colour", ColourLensOf(9, 0, 1000, nullptr, nullptr),
         [](Rgb3) { return Rgb3{128, 128, 128}; }},
        {"filter through orange", ColourLensOf(9, 1, 600, &orange, nullptr),
         [&](Rgb3 c) {
             // Each channel loses a share of what the lens colour lacks. Orange has full red, so
             // red stays, while green loses 74 and blue 149: white becomes (255, 181, 106).
             return PerChannel(c, [](int v, int c1) { return std::max(0, v - int(((255 - c1) * 150u) >> 8)); },
                               Channels(orange));
         }},
        {"add teal", ColourLensOf(9, 2, 400, &teal, nullptr),
         [&](Rgb3 c) {
             // Weight 100 adds (0, 39, 78), and each channel stops at 255.
             return PerChannel(c, [](int v, int c1) { return std::min(255, v + int((c1 * 100u) >> 8)); }, Channels(teal));
         }},
        {"invert", ColourLensOf(9, 3, 0, nullptr, nullptr), [](Rgb3 c) { return Rgb3{255 - c.r, 255 - c.g, 255 - c.b}; }},
        {"darken", ColourLensOf(9, 4, -400, nullptr, nullptr),
         [](Rgb3 c) { return Rgb3{Clamp255(c.r - 100), Clamp255(c.g - 100), Clamp255(c.b - 100)}; }},
        {"brightness -1000 is black", ColourLensOf(9, 4, -1000, nullptr, nullptr), [](Rgb3) { return Rgb3{0, 0, 0}; }},
        {"grey tinted toward brown", ColourLensOf(9, 5, 0, &brown, nullptr),
         [&](Rgb3 c) {
             const int l = Luma(c);
             // The pixel's luminance replaces its colour, and the lens colour sets the floor of
             // each channel. Luminance 90 under brown gives (219, 155, 89); the final OR makes
             // every channel odd.
             return PerChannel(c, [l](int, int c1) { return (((l * (255 - c1)) >> 8) + c1) | 1; }, Channels(brown));
         }},
        {"add teal, second mode", ColourLensOf(9, 6, 1000, &teal, nullptr),
         [&](Rgb3 c) { return PerChannel(c, [](int v, int c1) { return std::min(255, v + c1); }, Channels(teal)); }},
        {"spectral map", ColourLensOf(9, 7, 200, nullptr, nullptr),
         [](Rgb3 c) { return Spectral((Weight(200) + Luma(c)) % 256); }},
        {"gradient map red to green", ColourLensOf(9, 8, 0, &red, &green),
         [&](Rgb3 c) { return Ramp(Channels(red), Channels(green), Luma(c)); }},
        // Without a second colour the map runs to black.
        {"gradient map red to an unset colour", ColourLensOf(9, 8, 0, &red, nullptr),
         [&](Rgb3 c) { return Ramp(Channels(red), {0, 0, 0}, Luma(c)); }},
        {"rainbow map one way", ColourLensOf(9, 9, 0, &red, &green),
         [&](Rgb3 c) { return RainbowRamp(Channels(red), Channels(green), 1, Luma(c)); }},
        {"rainbow map the other way", ColourLensOf(9, 10, 0, &red, &green),
         [&](Rgb3 c) { return RainbowRamp(Channels(red), Channels(green), 2, Luma(c)); }},
        {"magnify by 1", MagnifyLens(9, 10), same},
        {"fish-eye of strength 0", fish, same},
        // The background beneath a wireframe lens is white; every fill takes its colour.
        {"wireframe", wire, [&](Rgb3 c) { return c.r == 255 && c.g == 255 && c.b == 255 ? c : Channels(green); }},
    };
    for (Row &row : rows) {
        SCOPED_TRACE(row.name);
        // Each row gets a fresh environment and scene, so the list of keys starts empty and must
        // end with exactly one entry.
        udxtest::RasterEnv env;
        Scene scene;
        // White shows right of x = 60: the lens also recolours the white it paints first.
        scene.objects = {{Square(0, 0, 60, 99), Rgb(220, 30, 20)}, {Square(10, 10, 40, 40), Rgb(20, 40, 200)}};
        // The lens reaches over both objects and the bare white right of them, so each formula is
        // tried on three colours.
        scene.lenses = {{Square(30, 30, 80, 80), row.lens}};
        BmpImage *image = TwoPasses(&scene);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(scene.keys, std::vector<uint32_t>{9});
        const Square &lens = scene.lenses[0].first;
        EXPECT_EQ(Mismatches(image,
                             [&](int x, int y) {
                                 const ClrColor plain = Plain(scene, x, y);
                                 if (!Inside(lens, x, y)) return plain;
                                 const Rgb3 c = row.recolour(Channels(plain));
                                 return Rgb(c.r, c.g, c.b);
                             },
                             1, {10, 30, 40, 60, 80}),
                  0);
        BmpDestroy(image);
    }
}

// Checks magnification in the image itself, where the earlier test looked only at the matrix.
TEST(UdxLens, MagnifyLensDoublesAboutItsCentre) {
    udxtest::RasterEnv env;
    Scene scene;
    // A stripe 10 wide through the centre of the lens: twice as wide inside it.
    scene.objects = {{Square(0, 0, 99, 99), Rgb(220, 30, 20)}, {Square(45, 0, 55, 99), Rgb(20, 40, 200)}};
    scene.lenses = {{Square(30, 30, 70, 70), MagnifyLens(4, 20)}};
    BmpImage *image = TwoPasses(&scene);
    ASSERT_NE(image, nullptr);
    const Square &lens = scene.lenses[0].first;
    EXPECT_EQ(Mismatches(image,
                         [&](int x, int y) {
                             if (!Inside(lens, x, y)) return Plain(scene, x, y);
                             // Works backwards from the pixel to the point it shows. Pixel x = 58
                             // shows 54, inside the stripe, and x = 62 shows 56, outside it. The
                             // stripe's edges thus move from 45 and 55 to 40 and 60, and all four
                             // are masked.
                             return Plain(scene, 50 + (x - 50) / 2.0, 50 + (y - 50) / 2.0);
                         },
                         1, {30, 40, 45, 55, 60, 70}),
              0);
    BmpDestroy(image);
}

}  // namespace udxlens_test
