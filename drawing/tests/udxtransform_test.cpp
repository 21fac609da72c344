// The transform filter and its mapping form against a device that keeps what reaches it.
#include "drawing/filters/udxtransform.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "graphics/gdi/gdi.h"
#include "drawing/udxdriver.h"

// Points compare by value (found by lookup from the system's POINT).
inline bool operator==(const POINT &a, const POINT &b) { return a.x == b.x && a.y == b.y; }

namespace udxtransform_test {

struct Seen : UdxOutputDriver {
    Seen() : UdxOutputDriver(nullptr) {}
    UdxDevice *head = nullptr;  // where tiled content is drawn back through
    std::vector<std::vector<POINT>> paths;
    std::vector<WorldRect> rects;
    std::vector<GduShape> clips;
    std::vector<std::vector<POINT>> clipPoints;
    std::vector<int32_t> tileWidths;
    AffineMatrix lastMatrix = {};
    int PolyCurve(const UdxStyle *style, int count, const POINT *p, const uint8_t *nodes, const WorldRect *,
                  WorldRect *) override {
        paths.emplace_back(p, p + count);
        if (style && style->fill) tileWidths.push_back(style->fill->tiled.tileWidth);
        // A driver draws a vector fill's content through the chain it sits in.
        if (style && style->fill && style->fill->type == FILL_VECTOR && head) {
            const POINT content[2] = {{10, 10}, {20, 20}};
            const uint8_t n[2] = {0x00, 0x40};
            head->PolyCurve(nullptr, 2, content, n, nullptr, nullptr);
        }
        (void)nodes;
        return 0;
    }
    int IsRectVisible(const WorldRect *r) override {
        rects.push_back(*r);
        return 1;
    }
    int AddClippingRegion(const GduShape *shape, int, int) override {
        clips.push_back(*shape);
        clipPoints.emplace_back();
        if (shape->kind == GDU_SHAPE_PATH) clipPoints.back().assign(shape->points, shape->points + shape->count);
        return 0;
    }
    // One device unit is ten internal units.
    int ToDeviceUnits(int count, const POINT *s, POINT *d) override {
        for (int i = 0; i < count; ++i) d[i] = {s[i].x / 10, s[i].y / 10};
        return 1;
    }
    int FromDeviceUnits(int count, const POINT *s, POINT *d) override {
        for (int i = 0; i < count; ++i) d[i] = {s[i].x * 10, s[i].y * 10};
        return 1;
    }
    int DrawImage(const UdxStyle *, UdxImage *, int, const WorldRect *, const AffineMatrix *m, const WorldRect *,
                  int32_t, int32_t) override {
        lastMatrix = *m;
        return 0;
    }
};

std::vector<POINT> Through(UdxDevice *filter, Seen *seen, std::vector<POINT> in) {
    std::vector<uint8_t> nodes(in.size(), 0x40);
    nodes[0] = 0;
    seen->paths.clear();
    EXPECT_EQ(filter->PolyCurve(nullptr, int(in.size()), in.data(), nodes.data(), nullptr, nullptr), 0);
    return seen->paths.empty() ? std::vector<POINT>{} : seen->paths.back();
}

TEST(UdxTransform, MappingOfTwoRectangles) {
    struct Row {
        WorldRect a, b;
        std::vector<POINT> in, out;
    } rows[] = {
        // (0, 0, 100, 100) onto (0, 0, 200, 50): x doubled, y halved about the origin.
        {{0, 0, 100, 100}, {0, 0, 200, 50}, {{0, 0}, {100, 100}, {50, 20}, {-10, 40}}, {{0, 0}, {200, 50}, {100, 10}, {-20, 20}}},
        {{0, 100, 100, 0}, {1000, 1100, 1100, 1000}, {{0, 0}, {100, 100}, {30, 70}}, {{1000, 1000}, {1100, 1100}, {1030, 1070}}},
        {{0, 10, 10, 0}, {0, 0, 30, -20}, {{10, 10}, {5, 5}, {0, 0}}, {{30, 0}, {15, -10}, {0, -20}}},
    };
    for (const Row &row : rows) {
        Seen *seen = new Seen;
        UdxMappingFilter filter(nullptr, seen, &row.a, &row.b);
        EXPECT_EQ(Through(&filter, seen, row.in), row.out);
    }
}

TEST(UdxTransform, UnitConversionsUndoEachOther) {
    // Rotation by 30 degrees, scale 3, shift: device points map back within a unit.
    const double c = std::cos(0.5235987755982988), s = std::sin(0.5235987755982988);
    const AffineMatrix m = {3 * c, -3 * s, 5000, 3 * s, 3 * c, -7000};
    Seen *seen = new Seen;
    UdxTransformFilter filter(nullptr, seen, &m, 0);
    std::vector<POINT> in;
    for (int i = 0; i < 700; ++i) in.push_back({i * 130 - 40000, (i * 7919) % 50000 - 25000});  // past one buffer
    std::vector<POINT> device(in.size()), back(in.size());
    EXPECT_EQ(filter.ToDeviceUnits(int(in.size()), in.data(), device.data()), 1);
    int wrong = 0;
    for (size_t i = 0; i < in.size(); ++i) {
        const double x = m.a * in[i].x + m.b * in[i].y + m.tx, y = m.c * in[i].x + m.d * in[i].y + m.ty;
        wrong += std::abs(device[i].x - x / 10) > 1.5 || std::abs(device[i].y - y / 10) > 1.5;
    }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(filter.FromDeviceUnits(int(in.size()), device.data(), back.data()), 1);
    for (size_t i = 0; i < in.size(); ++i) {
        EXPECT_NEAR(back[i].x, in[i].x, 10) << i;  // a device unit is ten internal units
        EXPECT_NEAR(back[i].y, in[i].y, 10) << i;
    }
}

TEST(UdxTransform, TiledContentIsTransformedOnce) {
    const AffineMatrix m = {2, 0, 100, 0, 2, 100};
    Seen *seen = new Seen;
    UdxTransformFilter filter(nullptr, seen, &m, 0);
    seen->head = &filter;
    FillRecord fill = {};
    fill.type = FILL_VECTOR;
    fill.tiled.tileWidth = 300;
    fill.tiled.tileHeight = 400;
    UdxStyle style = {&fill, nullptr, nullptr, nullptr, nullptr};
    const POINT square[2] = {{0, 0}, {50, 50}};
    const uint8_t nodes[2] = {0x00, 0x40};
    EXPECT_EQ(filter.PolyCurve(&style, 2, square, nodes, nullptr, nullptr), 0);
    ASSERT_EQ(seen->paths.size(), 2u);
    EXPECT_EQ(seen->paths[0][1], (POINT{200, 200}));  // the object: transformed
    EXPECT_EQ(seen->paths[1][1], (POINT{20, 20}));    // the content: passed as drawn
    EXPECT_EQ(seen->tileWidths, std::vector<int32_t>{600});  // the linear part only
    EXPECT_EQ(filter.Nesting(), 0);
    EXPECT_EQ(Through(&filter, seen, {{1, 1}, {2, 2}})[0], (POINT{102, 102}));
}

TEST(UdxTransform, VisibilityClipsImagesAndLensEnd) {
    const AffineMatrix mirror = {-1, 0, 0, 0, 1, 0};
    Seen *seen = new Seen;
    UdxTransformFilter filter(nullptr, seen, &mirror, 77);
    const WorldRect r = {10, 50, 40, 20};
    filter.IsRectVisible(&r);
    const WorldRect got = seen->rects.back();
    EXPECT_TRUE(got.left == -40 && got.right == -10 && got.top == 50 && got.bottom == 20);
    // Rectangles stay rectangles under an axis-parallel matrix ...
    GduShape rect = {};
    rect.kind = GDU_SHAPE_RECT;
    rect.a = 50, rect.b = 10, rect.c = 20, rect.d = 40;
    filter.AddClippingRegion(&rect, 1, 1);
    EXPECT_EQ(seen->clips.back().kind, GDU_SHAPE_RECT);
    EXPECT_TRUE(seen->clips.back().b == -40 && seen->clips.back().d == -10);
    // ... and become their corner path under a rotation.
    const AffineMatrix turn = {0, -1, 0, 1, 0, 0};
    Seen *seen2 = new Seen;
    UdxTransformFilter turned(nullptr, seen2, &turn, 0);
    turned.AddClippingRegion(&rect, 1, 1);
    ASSERT_EQ(seen2->clips.back().kind, GDU_SHAPE_PATH);
    EXPECT_EQ(seen2->clipPoints.back()[0], (POINT{-50, 10}));
    // An image: Q(x) = M(N(x) + v) - v with v the visible rectangle's (left, bottom).
    const AffineMatrix n = {1, 0, 5, 0, 1, 7};
    const WorldRect visible = {100, 300, 200, 200};
    const AffineMatrix scale = {2, 0, 0, 0, 3, 0};
    Seen *seen3 = new Seen;
    UdxTransformFilter scaling(nullptr, seen3, &scale, 0);
    scaling.DrawImage(nullptr, nullptr, 0, nullptr, &n, &visible, 0, 0);
    POINT p = {1, 1};
    MtxTransformPoints(&p, &seen3->lastMatrix, 1);
    EXPECT_EQ(p, (POINT{2 * (1 + 5 + 100) - 100, 3 * (1 + 7 + 200) - 200}));
    // After its lens ends the filter passes paths on untouched; another key changes nothing.
    filter.EndLensEffect(5);
    EXPECT_EQ(Through(&filter, seen, {{3, 4}})[0], (POINT{-3, 4}));
    filter.EndLensEffect(77);
    EXPECT_EQ(filter.IsActive(), 0);
    EXPECT_EQ(Through(&filter, seen, {{3, 4}})[0], (POINT{3, 4}));
}

}  // namespace udxtransform_test
