// Tile pixel sizes, texture fitting and the tile iterator.
#include "drawing/udxtile.h"

#include <gtest/gtest.h>

#include <vector>

#include "graphics/records/records.h"
#include "testsupport/udxrecord.h"

namespace {

// unit internal units to a device pixel, both ways.
struct Scaled : udxrec::Recorder {
    explicit Scaled(double unit) { unitsPerPixel = unit; }
    int FromDeviceUnits(int count, const POINT *s, POINT *d) override {
        for (int i = 0; i < count; ++i)
            d[i] = {static_cast<LONG>(s[i].x * unitsPerPixel), static_cast<LONG>(s[i].y * unitsPerPixel)};
        return 1;
    }
};

std::vector<WorldRect> All(const UdxTileDesc &tile, Scaled &device, const WorldRect &bounds, int single = 0) {
    std::vector<WorldRect> out;
    UdxTileIterator *it = UdxTileIteratorCreate(&tile, &device, &bounds, single);
    EXPECT_NE(it, nullptr);
    WorldRect q;
    while (it && UdxTileIteratorNext(it, &q) && out.size() < 1000) out.push_back(q);
    UdxTileIteratorFree(it);
    return out;
}

TEST(UdxTile, PixelSizes) {
    Scaled device(1);
    const struct {
        int32_t width, height, w, h;
    } cases[] = {{40, 72, 20, 36}, {32, 20, 16, 16}, {5000, 2000, 1000, 1000}, {36, 2001, 18, 1000},
                 {-40, -36, 20, 18}};
    for (const auto &c : cases) {
        UdxTileDesc tile = {c.width, c.height, 0, 0, 0, 0};
        int32_t w = 0, h = 0;
        EXPECT_EQ(UdxTilePixelSize(&tile, &device, &w, &h), 1);
        EXPECT_EQ(w, c.w) << c.width;
        EXPECT_EQ(h, c.h) << c.height;
    }
}

TEST(UdxTile, TextureFit) {
    FillRecord fill = {};
    const WorldRect bounds = {100, 900, 1100, 200};
    for (uint16_t type : {9, 10, 11}) {
        fill.type = type;
        fill.tiled.tileWidth = fill.tiled.tileHeight = 7;
        UdxFitTextureTile(&fill, &bounds);
        EXPECT_EQ(fill.tiled.tileWidth, type == 11 ? 1010 : 7);
        EXPECT_EQ(fill.tiled.tileHeight, type == 11 ? 710 : 7);
    }
}

TEST(UdxTile, IteratorCases) {
    Scaled device(1);
    const WorldRect bounds = {0, 1000, 1000, 0};
    std::vector<WorldRect> r = All({300, 200, 0, 0, 0, 0}, device, bounds);
    ASSERT_EQ(r.size(), 20u);  // 4 columns, 5 rows
    EXPECT_EQ(r[0].left, 0);
    EXPECT_EQ(r[0].top, 1000);
    EXPECT_EQ(r[0].right, 301);
    EXPECT_EQ(r[0].bottom, 799);
    EXPECT_EQ(r[1].left, 301);
    EXPECT_EQ(r[4].top, 799);
    EXPECT_EQ(r[4].left, 0);
    for (size_t i = 1; i < r.size(); ++i) {  // neighbours share their edge
        if (i % 4) {
            EXPECT_EQ(r[i].left, r[i - 1].right);
        }
    }

    // Rows staggered by half a tile.
    r = All({300, 200, 0, 0, 50, 0}, device, bounds);
    ASSERT_EQ(r.size(), 25u);
    EXPECT_EQ(r[0].left, -300);
    EXPECT_EQ(r[5].left, -150);
    EXPECT_EQ(r[10].left, -300);
    // Columns staggered, with an x offset: the stagger is added at the top as well.
    r = All({300, 200, 10, 0, 50, UDX_TILE_STAGGER_COLUMNS}, device, bounds);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0].left, 0);        // A.left - 30 + 30
    EXPECT_EQ(r[0].top, 1300);      // 1000 + 200 + 100
    EXPECT_EQ(r[1].top, 1200);      // shifted down by the stagger in the next column

    // A stagger or offset of 100 moves nothing.
    EXPECT_EQ(All({300, 200, 100, 100, 100, 0}, device, bounds).size(), 20u);
    EXPECT_EQ(All({300, 200, 100, 100, 100, 0}, device, bounds)[0].left, 0);
    // One rectangle when single; none for a tile that snaps to nothing.
    r = All({300, 200, 0, 0, 0, 0}, device, bounds, 1);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].left, 0);
    EXPECT_EQ(r[0].top, 1000);
    Scaled coarse(10);
    EXPECT_TRUE(All({70, 200, 0, 0, 0, UDX_TILE_SNAP_8}, coarse, bounds).empty());
    r = All({250, 200, 0, 0, 0, UDX_TILE_SNAP_8}, coarse, bounds);
    ASSERT_FALSE(r.empty());
    EXPECT_EQ(r[0].right - r[0].left, 241);  // 25 pixels snapped to 24
    EXPECT_TRUE(All({0, 200, 0, 0, 0, 0}, device, bounds).empty());
}

}  // namespace
