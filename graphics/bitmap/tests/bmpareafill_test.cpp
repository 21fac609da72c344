// Area fills: fountain maps, ramps, edge pads, the colouring of images, tiles and
// callbacks, fills through polygons and discs. Generated maps and ramps go to fills.txt
// and fills.bin for numpy closed forms and exact integration (bitmap_fill_ref.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpareafill.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpellipse.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmppoly.h"
#include "graphics/bitmap/bmpregion.h"

namespace bmpareafill_test {

// Starts from a zeroed record, so fields not set here are 0. Each component is narrowed to a byte,
// so callers have to stay within 0-255.
ClrColor Rgb(int r, int g, int b)
{
    ClrColor c{};
    c.model = CLR_RGB;
    c.paletteType = 5;
    c.comp[CLR_RED] = static_cast<uint8_t>(r), c.comp[CLR_GREEN] = static_cast<uint8_t>(g);
    c.comp[CLR_BLUE] = static_cast<uint8_t>(b);
    return c;
}

// The two files are read side by side: each text line describes one record, and its values follow
// in the same order in the binary file. The binary file holds no lengths, so the reader works them
// out from the line: width times height values for a map, three per level for a ramp.
struct Dump {
    FILE *text = std::fopen("fills.txt", "w");
    FILE *bin = std::fopen("fills.bin", "wb");
    ~Dump()
    {
        std::fclose(text);
        std::fclose(bin);
    }
    // Values go out row by row from y = 0, in the machine's own byte order.
    void Map(const std::string &line, const BmpFillMap *map)
    {
        std::fprintf(text, "%s\n", line.c_str());
        for (int32_t y = 0; y < map->height; ++y)
            for (int32_t x = 0; x < map->width; ++x) {
                // Two bytes per value, since the tests use up to 300 levels and a byte ends at
                // 255.
                const uint16_t v = static_cast<uint16_t>(BmpFillMapGet(map, x, y));
                std::fwrite(&v, 2, 1, bin);
            }
    }
    // Writes components 0, 1 and 2 of each entry by index, the same order in which the ramp test
    // prints its step colours. They are widened to 16 bits so that maps and ramps share one
    // element type in the binary file.
    void Ramp(const std::string &line, const ClrColor *ramp, uint32_t count)
    {
        std::fprintf(text, "%s\n", line.c_str());
        for (uint32_t i = 0; i < count; ++i)
            for (int c = 0; c < 3; ++c) {
                const uint16_t v = ramp[i].comp[c];
                std::fwrite(&v, 2, 1, bin);
            }
    }
};

// The static object opens the files at the first call and closes them at program exit. Both Python
// tests therefore add to the same pair, and the files are complete only once the process has
// ended.
Dump &Out()
{
    static Dump dump;
    return dump;
}

// The step count is taken from the colours, so positions needs at least as many entries. The
// vectors and the black record die on return, so the fill can be used afterwards only if it does
// not depend on these pointers.
BmpFill *Fountain(uint32_t kind, uint32_t levels, std::vector<ClrColor> colours, std::vector<uint32_t> positions,
                  int32_t angle = 0, uint32_t cx = 50, uint32_t cy = 50, int32_t pad = 0)
{
    const ClrColor black = Rgb(0, 0, 0);
    return BmpCreateFill(kind, levels, static_cast<uint32_t>(colours.size()), colours.data(), positions.data(), &black,
                         &black, angle, cx, cy, pad, nullptr, nullptr, 0);
}

// Writes 700 maps: 7 sizes times 4 level counts, each with 13 linear angles and 4 rounds of the
// three centred kinds. The seed is fixed, so a change to the number or order of the draws changes
// the centres and angles of all later maps.
TEST(BmpFillMapTest, GeometriesForPython)
{
    std::mt19937 random(17);
    // Includes a single row, a single column and a very flat area, where one direction has almost
    // no extent.
    const int32_t sizes[][2] = {{4, 1}, {5, 5}, {17, 9}, {9, 23}, {40, 31}, {1, 7}, {64, 3}};
    const uint32_t levels[] = {256, 3, 17, 300};
    for (auto &size : sizes)
        for (uint32_t L : levels) {
            const int32_t W = size[0], H = size[1];
            // The four axis directions, at least two oblique angles in each quadrant, and 1
            // degree, which is just off an axis.
            for (int32_t angle : {0, 90, 180, 270, 30, 45, 100, 135, 200, 260, 300, 333, 1}) {
                BmpFillMap *map = BmpCreateFillMap(W, H, L);
                ASSERT_EQ(BmpFillMapLinear(map, angle, L), 1);
                Out().Map("linear " + std::to_string(W) + " " + std::to_string(H) + " " + std::to_string(L) + " " +
                              std::to_string(angle),
                          map);
                BmpDestroyFillMap(map);
            }
            for (int k = 0; k < 4; ++k) {
                // The remainders keep the centre inside the map, 0 to W - 1 and 0 to H - 1, edges
                // included.
                const int32_t cx = static_cast<int32_t>(random() % W), cy = static_cast<int32_t>(random() % H);
                const int32_t angle = static_cast<int32_t>(random() % 360);
                // The three centred kinds share this field order: width, height, levels, centre x,
                // centre y. Conical adds its angle at the end, and the Python reader depends on
                // that order.
                const std::string tail = " " + std::to_string(W) + " " + std::to_string(H) + " " + std::to_string(L) +
                                         " " + std::to_string(cx) + " " + std::to_string(cy);
                BmpFillMap *map = BmpCreateFillMap(W, H, L);
                ASSERT_EQ(BmpFillMapRadial(map, cx, cy, L), 1);
                Out().Map("radial" + tail, map);
                BmpDestroyFillMap(map);
                map = BmpCreateFillMap(W, H, L);
                ASSERT_EQ(BmpFillMapRectangular(map, cx, cy, L), 1);
                Out().Map("rectangular" + tail, map);
                BmpDestroyFillMap(map);
                map = BmpCreateFillMap(W, H, L);
                ASSERT_EQ(BmpFillMapConical(map, angle, cx, cy, L), 1);
                Out().Map("conical" + tail + " " + std::to_string(angle), map);
                BmpDestroyFillMap(map);
            }
        }
}

TEST(BmpFillMapTest, KnownValues)
{
    // Linear at 0 over four columns; radial around the centre of 5 x 5.
    BmpFillMap *map = BmpCreateFillMap(4, 1, 256);
    BmpFillMapLinear(map, 0, 256);
    // Each column is measured at its middle: (x + 0.5) * 256 / 4 gives 32 for x = 0 and 224 for x
    // = 3.
    const uint32_t columns[] = {32, 96, 160, 224};
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(BmpFillMapGet(map, x, 0), columns[x]);
    BmpDestroyFillMap(map);
    map = BmpCreateFillMap(5, 5, 256);
    BmpFill *fill = Fountain(BMP_FILL_RADIAL, 256, {Rgb(0, 0, 0), Rgb(255, 255, 255)}, {0, 100});
    int32_t cx, cy;
    // Turns the fill's centre setting of 50, 50 into a pixel of the given area. In a 5 x 5 area
    // that is 2, 2, which the radial map below takes as its centre.
    BmpFillCentre(&cx, &cy, fill, 5, 5);
    EXPECT_EQ(cx, 2);
    EXPECT_EQ(cy, 2);
    BmpFillMapRadial(map, cx, cy, 256);
    // The index is highest at the centre and falls outwards. A corner has the same 64 as the
    // middle of the right edge although it lies further out, so the value stops falling there.
    EXPECT_EQ(BmpFillMapGet(map, 2, 2), 192u);
    EXPECT_EQ(BmpFillMapGet(map, 0, 0), 64u);
    EXPECT_EQ(BmpFillMapGet(map, 4, 4), 64u);
    EXPECT_EQ(BmpFillMapGet(map, 4, 2), 64u);
    BmpDestroyFillMap(map);
    // Conical at 0: right of the centre 0, left of it L - 1.
    map = BmpCreateFillMap(9, 9, 100);
    BmpFillMapConical(map, 0, 4, 4, 100);
    EXPECT_EQ(BmpFillMapGet(map, 8, 4), 0u);
    EXPECT_EQ(BmpFillMapGet(map, 0, 4), 99u);
    BmpDestroyFillMap(map);
    BmpDestroyFill(fill);
}

TEST(BmpFillRampTest, RampsForPython)
{
    struct Case {
        uint32_t levels;
        int32_t midpoint;
        std::vector<ClrColor> colours;
        std::vector<uint32_t> positions;
    };
    // Beyond plain two-colour ramps, the cases cover midpoints off the middle, steps one unit
    // apart (30 and 31), two steps at one position (40 and 40), last positions other than 100 (97
    // and 1000), and ramps of one or two levels.
    const std::vector<Case> cases = {
        {256, 50, {Rgb(0, 0, 0), Rgb(255, 255, 255)}, {0, 100}},
        {256, 20, {Rgb(0, 0, 0), Rgb(255, 255, 255)}, {0, 100}},
        {7, 80, {Rgb(255, 0, 0), Rgb(0, 0, 255)}, {0, 100}},
        {10, 50, {Rgb(10, 200, 30), Rgb(250, 0, 90), Rgb(0, 0, 0), Rgb(255, 255, 255)}, {0, 30, 31, 100}},
        {33, 50, {Rgb(0, 0, 0), Rgb(255, 0, 0), Rgb(255, 0, 0), Rgb(0, 255, 255)}, {0, 40, 40, 97}},
        {2, 50, {Rgb(9, 8, 7), Rgb(1, 2, 3)}, {0, 100}},
        {1, 50, {Rgb(9, 8, 7), Rgb(1, 2, 3)}, {0, 100}},
        {100, 50, {Rgb(0, 0, 0), Rgb(200, 100, 50), Rgb(13, 255, 77)}, {0, 5, 1000}},
    };
    for (const Case &k : cases) {
        BmpFill *fill = Fountain(BMP_FILL_LINEAR, k.levels, k.colours, k.positions);
        // Fountain has no midpoint parameter, so it is set on the finished fill, before the ramp
        // is built.
        fill->midpoint = k.midpoint;
        std::vector<ClrColor> ramp(k.levels);
        ASSERT_EQ(BmpBuildFillRamp(fill, ramp.data(), CLR_RGB, k.levels), 1);
        // The line holds levels, midpoint and step count, then position and three components for
        // each step. The step count tells the reader how many groups of four follow.
        std::string line = "ramp " + std::to_string(k.levels) + " " + std::to_string(k.midpoint) + " " +
                           std::to_string(k.colours.size());
        for (size_t i = 0; i < k.colours.size(); ++i)
            line += " " + std::to_string(k.positions[i]) + " " + std::to_string(k.colours[i].comp[0]) + " " +
                    std::to_string(k.colours[i].comp[1]) + " " + std::to_string(k.colours[i].comp[2]);
        Out().Ramp(line, ramp.data(), k.levels);
        EXPECT_EQ(fill->stepCount, k.colours.size()); // the descriptor is left as it was
        BmpDestroyFill(fill);
    }
    // A fill with 0 levels gives no ramp, even though the caller offers room for one entry.
    BmpFill *none = Fountain(BMP_FILL_LINEAR, 0, {Rgb(0, 0, 0)}, {0});
    ClrColor one[1];
    EXPECT_EQ(BmpBuildFillRamp(none, one, CLR_RGB, 1), 0);
    BmpDestroyFill(none);
}

TEST(BmpFillPadTest, EdgePads)
{
    // An empty want means that no padding is added. The other numbers fit a pad width of 100 * pad
    // / (100 - 2 * pad), rounded down: 25 gives 2500 / 50 = 50 and 10 gives 1000 / 80 = 12. At 50
    // the divisor would be 0, and that case expects the fill unchanged. Linear fills are padded at
    // both ends, radial and rectangular ones at the start.
    struct Case {
        uint32_t kind;
        int32_t pad;
        std::vector<uint32_t> want;
    } cases[] = {
        {BMP_FILL_LINEAR, 25, {0, 50, 150, 200}},
        {BMP_FILL_RADIAL, 25, {0, 50, 150}},
        {BMP_FILL_RECTANGULAR, 10, {0, 12, 112}},
        {BMP_FILL_LINEAR, 0, {}},
        {BMP_FILL_LINEAR, 50, {}},
    };
    for (const Case &k : cases) {
        BmpContext *ctx = BmpCreateContext();
        BmpFill *fill = Fountain(k.kind, 64, {Rgb(0, 0, 0), Rgb(255, 255, 255)}, {0, 100}, 0, 50, 50, k.pad);
        // BmpSetFill hands back the fill that was set before, which the caller then has to free. A
        // new context already has one.
        BmpDestroyFill(BmpSetFill(ctx, fill));
        // When padding applies, the context now holds a padded fill and the return value is the
        // one it replaced. Null means the context still uses its own.
        BmpFill *replaced = BmpPadFill(ctx);
        if (k.want.empty()) {
            EXPECT_EQ(replaced, nullptr);
        } else {
            ASSERT_EQ(replaced, fill);
            ASSERT_EQ(ctx->fill->stepCount, k.want.size());
            for (size_t i = 0; i < k.want.size(); ++i)
                EXPECT_EQ(ctx->fill->stepPositions[i], k.want[i]) << k.kind << " " << i;
            // The added end steps repeat the neighbouring colours: the first is still black and
            // the last still white.
            EXPECT_EQ(ctx->fill->steps[0].comp[0], 0);
            EXPECT_EQ(ctx->fill->steps[k.want.size() - 1].comp[0], k.kind == BMP_FILL_LINEAR ? 255 : 255);
            // Puts the original fill back and frees the padded one, which is what BmpSetFill
            // returns here.
            BmpDestroyFill(BmpSetFill(ctx, replaced));
        }
        BmpDestroyContext(ctx);
    }
}

TEST(BmpRenderFillTest, ImagesFromMapsMasksAndRegions)
{
    BmpContext *ctx = BmpCreateContext();
    BmpDestroyFill(BmpSetFill(ctx, Fountain(BMP_FILL_LINEAR, 4, {Rgb(0, 0, 0), Rgb(255, 255, 255)}, {0, 100})));
    // Four levels across: 0, 85, 170, 255 in every channel.
    BmpImage *rgb = BmpCreate(BMP_RGB, 4, 2, 0, 0);
    ASSERT_EQ(BmpRenderFill(ctx, rgb), 1);
    const int want[] = {0, 85, 170, 255};
    // Reads the second row, so a renderer that paints just the first one fails.
    for (int x = 0; x < 4; ++x)
        for (int c = 0; c < 3; ++c)
            EXPECT_EQ(rgb->pixels[rgb->stride + 3 * x + c], want[x]) << x;
    // Grey under a mask blends; a region keeps the pixels outside its spans.
    BmpImage *grey = BmpCreate(BMP_GREY, 4, 1, 0, 0);
    BmpFillBytes(grey, 100);
    BmpMask *mask = BmpCreateMask(4, 1);
    BmpFillMask(mask, 128);
    BmpSetMask(grey, mask);
    ASSERT_EQ(BmpRenderFill(ctx, grey), 1);
    // A mask value of 128 weighs the fill by 128 and the old grey of 100 by 127. For x = 1 that is
    // (85 * 128 + 100 * 127) / 255 = 92, rounded down.
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(grey->pixels[x], (want[x] * 128 + 100 * 127) / 255) << x;
    // Detached first, so the image no longer points to the mask when it is freed.
    BmpSetMask(grey, nullptr);
    BmpDestroyMask(mask);
    BmpFillBytes(grey, 7);
    BmpImage *stencil = BmpCreate(BMP_MONO, 4, 1, 0, 0);
    BmpFillBytes(stencil, 0);
    stencil->pixels[0] = 0x60; // pixels 1 and 2
    // The region stays attached to this image for the rest of the test.
    BmpSetRegion(grey, BmpRegionFromMono(stencil));
    ASSERT_EQ(BmpRenderFill(ctx, grey), 1);
    EXPECT_EQ(grey->pixels[0], 7);
    EXPECT_EQ(grey->pixels[1], 85);
    EXPECT_EQ(grey->pixels[2], 170);
    EXPECT_EQ(grey->pixels[3], 7);
    // 1-bit and indexed targets go through conversions: a black-to-white ramp gives
    // dark pixels on the left and light ones on the right.
    BmpDestroyFill(BmpSetFill(ctx, Fountain(BMP_FILL_LINEAR, 256, {Rgb(0, 0, 0), Rgb(255, 255, 255)}, {0, 100})));
    BmpImage *mono = BmpCreate(BMP_MONO, 64, 8, 0, 0);
    // Starts with half of all bits set. An image left untouched would have 64 of 128 bits on each
    // side and fail both bounds below.
    BmpFillBytes(mono, 0x55);
    ASSERT_EQ(BmpRenderFill(ctx, mono), 1);
    // Counts set bits in the two leftmost and the two rightmost bytes of each 8-byte row: 16
    // pixels a side over 8 rows, 128 bits each.
    int leftBits = 0, rightBits = 0;
    for (int y = 0; y < 8; ++y)
        for (int b = 0; b < 2; ++b) {
            leftBits += __builtin_popcount(mono->pixels[y * mono->stride + b]);
            rightBits += __builtin_popcount(mono->pixels[y * mono->stride + 6 + b]);
        }
    EXPECT_LT(leftBits, 24);
    EXPECT_GT(rightBits, 104);
    BmpImage *idx = BmpCreateIndexed(BmpCreatePalette(BMP_PAL_STD236, 236), 32, 2, 8, 1, 0, 0);
    ASSERT_EQ(BmpRenderFill(ctx, idx), 1);
    // Palette indices say nothing about brightness, so they are looked up first. Each side sums 8
    // pixels of 3 channels, which makes the bounds a mean below 40 on the left and above 215 on
    // the right.
    int left = 0, right = 0;
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x) {
            int r, g, b;
            BmpGetPaletteEntry(idx->palette, &r, &g, &b, idx->pixels[y * idx->stride + x]);
            left += r + g + b;
            BmpGetPaletteEntry(idx->palette, &r, &g, &b, idx->pixels[y * idx->stride + 31 - x]);
            right += r + g + b;
        }
    EXPECT_LT(left, 8 * 3 * 40);
    EXPECT_GT(right, 8 * 3 * 215);
    // Kinds without a rendering draw nothing and say so.
    ctx->fill->kind = 12;
    BmpFillBytes(grey, 9);
    EXPECT_EQ(BmpRenderFill(ctx, grey), 0);
    // Pixel 1 lies inside the region still attached to the image, so anything drawn would show
    // here.
    EXPECT_EQ(grey->pixels[1], 9);
    BmpDestroy(rgb);
    BmpDestroy(grey);
    BmpDestroy(stencil);
    BmpDestroy(mono);
    // Freed before the image, because the pointer is read from the image.
    BmpDestroyPalette(idx->palette); // not owned by the image
    BmpDestroy(idx);
    BmpDestroyContext(ctx);
}

// Has the signature of an image callback, with the first argument unused, and also serves as a
// plain tile maker. The value 10 * x + y shows which tile pixel landed where; at the sizes used
// here it is at most 74 and fits a byte.
BmpImage *MakeTile(uint32_t, int32_t w, int32_t h)
{
    BmpImage *image = BmpCreate(BMP_GREY, w, h, 0, 0);
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x)
            image->pixels[y * image->stride + x] = static_cast<uint8_t>(10 * x + y);
    return image;
}
// Stands for a callback that supplies nothing, so the render fails before there is an image to
// lay.
BmpImage *NoTile(uint32_t, int32_t, int32_t)
{
    return nullptr;
}
// Stands for a failure one step later: the callback does return an image, but laying it fails.
BmpImage *BrokenTile(uint32_t, int32_t w, int32_t h)
{
    BmpImage *image = BmpCreate(BMP_GREY, w, h, 0, 0);
    image->pixels = nullptr; // a tile without pixels cannot be laid
    return image;
}

TEST(BmpRenderFillTest, TilesAndCallbacks)
{
    BmpContext *ctx = BmpCreateContext();
    BmpImage *tile = MakeTile(0, 3, 2);
    const ClrColor black = Rgb(0, 0, 0);
    // Changes the fill the context already holds, so there is no old fill to hand back or free.
    BmpSetFillParams(ctx->fill, BMP_FILL_TILED, 1, 1, &black, nullptr, &black, &black, 0, 50, 50, 0, tile, nullptr, 0);
    BmpImage *grey = BmpCreate(BMP_GREY, 8, 5, 0, 0);
    ASSERT_EQ(BmpRenderFill(ctx, grey), 1);
    // The tile repeats from the image's corner at 0, 0. Pixel 7, 4 shows tile pixel 7 % 3 = 1, 4 %
    // 2 = 0, which is 10.
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(grey->pixels[y * grey->stride + x], 10 * (x % 3) + y % 2) << x << "," << y;
    // Into RGB: the tile is converted once.
    BmpImage *rgb = BmpCreate(BMP_RGB, 7, 3, 0, 0);
    ASSERT_EQ(BmpRenderFill(ctx, rgb), 1);
    // Channel 1 of pixel 4 in the first row: 4 % 3 = 1, so the grey value 10.
    EXPECT_EQ(rgb->pixels[3 * 4 + 1], 10);
    // The callback's image for the whole area; none fails and keeps the descriptor.
    BmpSetFillParams(ctx->fill, BMP_FILL_CALLBACK, 1, 1, &black, nullptr, &black, &black, 0, 50, 50, 0, nullptr,
                     MakeTile, 0);
    ASSERT_EQ(BmpRenderFill(ctx, grey), 1);
    // 10 * 7 + 4 = 74 shows that the callback was asked for the full 8 x 5 area. The tiled pass
    // before it left 10 at this pixel.
    EXPECT_EQ(grey->pixels[4 * grey->stride + 7], 74);
    ctx->fill->imageCallback = NoTile;
    // Kept to check that a failed render leaves the kind and the tile pointer as they were, so
    // that the same fill can be rendered again.
    const BmpImage *before = ctx->fill->tileImage;
    EXPECT_EQ(BmpRenderFill(ctx, grey), 0);
    EXPECT_EQ(ctx->fill->kind, static_cast<uint32_t>(BMP_FILL_CALLBACK));
    EXPECT_EQ(ctx->fill->tileImage, before);
    // A tiling that fails is reported as a failure.
    ctx->fill->imageCallback = BrokenTile;
    EXPECT_EQ(BmpRenderFill(ctx, grey), 0);
    EXPECT_EQ(ctx->fill->kind, static_cast<uint32_t>(BMP_FILL_CALLBACK));
    BmpDestroy(tile);
    BmpDestroy(grey);
    BmpDestroy(rgb);
    BmpDestroyContext(ctx);
}

TEST(BmpRenderFillTest, FountainsThroughPolygonsAndDiscs)
{
    // A linear fountain through a triangle: inside, the pixels are those of the fountain
    // rendered over the triangle's bounding box; outside, untouched.
    BmpContext *ctx = BmpCreateContext();
    BmpDestroyFill(BmpSetFill(ctx, Fountain(BMP_FILL_LINEAR, 256, {Rgb(0, 0, 0), Rgb(255, 255, 255)}, {0, 100}, 30)));
    BmpImage *image = BmpCreate(BMP_GREY, 48, 40, 0, 0);
    BmpFillBytes(image, 7);
    const BmpPoint tri[] = {{4, 3}, {40, 8}, {12, 35}};
    ASSERT_EQ(BmpFillPolygon(ctx, image, tri, 3), 1);
    // The triangle spans x 4 to 40 and y 3 to 35, both ends included, hence 37 x 33. The
    // comparison below shifts by 4 and 3 to match pixels in the two images.
    BmpImage *box = BmpCreate(BMP_GREY, 37, 33, 0, 0);
    ASSERT_EQ(BmpRenderFill(ctx, box), 1);
    // A second context paints the same triangle in plain white on black. Its nonzero pixels tell
    // which pixels count as inside, so the test needs no polygon rule of its own.
    BmpContext *plain = BmpCreateContext();
    const ClrColor white = Rgb(255, 255, 255), black = Rgb(0, 0, 0);
    BmpSetFillParams(plain->fill, BMP_FILL_UNIFORM, 1, 1, &white, nullptr, &black, &black, 0, 50, 50, 0, nullptr,
                     nullptr, 0);
    BmpImage *shape = BmpCreate(BMP_GREY, 48, 40, 0, 0);
    BmpFillBytes(shape, 0);
    ASSERT_EQ(BmpFillPolygon(plain, shape, tri, 3), 1);
    int inside = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) {
            const int got = image->pixels[y * image->stride + x];
            if (shape->pixels[y * shape->stride + x]) {
                ++inside;
                EXPECT_EQ(got, box->pixels[(y - 3) * box->stride + x - 4]) << x << "," << y;
            } else {
                EXPECT_EQ(got, 7) << x << "," << y;
            }
        }
    // Guards against a comparison over an empty shape. The triangle's area is about 556 pixels.
    EXPECT_GT(inside, 300);
    // A radial fountain through a disc crossing the image's corner stays inside the disc.
    BmpDestroyFill(BmpSetFill(ctx, Fountain(BMP_FILL_RADIAL, 256, {Rgb(0, 0, 0), Rgb(255, 255, 255)}, {0, 100})));
    BmpFillBytes(image, 7);
    BmpFillBytes(shape, 0);
    // Both contexts need the same current point, because the disc is placed by it and the white
    // shape has to cover the same pixels.
    ctx->currentX = plain->currentX = 2;
    ctx->currentY = plain->currentY = 3;
    ASSERT_EQ(BmpPaintEllipse(ctx, image, 21, 15), 1);
    ASSERT_EQ(BmpPaintEllipse(plain, shape, 21, 15), 1);
    int painted = 0;
    for (int y = 0; y < 40; ++y)
        for (int x = 0; x < 48; ++x) {
            const bool in = shape->pixels[y * shape->stride + x] != 0;
            painted += in;
            // Only the outside is compared. Inside, the fountain runs from black to white and may
            // itself produce 7.
            if (!in) {
                EXPECT_EQ(image->pixels[y * image->stride + x], 7) << x << "," << y;
            }
        }
    EXPECT_GT(painted, 50);
    BmpDestroy(image);
    BmpDestroy(box);
    BmpDestroy(shape);
    BmpDestroyContext(plain);
    BmpDestroyContext(ctx);
}

TEST(BmpRenderFillTest, FountainPathsKeepTheirHoles)
{
    // Two squares one inside the other, traced the same way round: even-odd leaves the
    // inner one alone, nonzero winding fills it too.
    const BmpPoint points[] = {{2, 2}, {30, 2}, {30, 30}, {2, 30}, {10, 10}, {22, 10}, {22, 22}, {10, 22}};
    // Two groups of four nodes, one per square: 0 begins a figure, 1 continues it, and the flag on
    // the fourth node closes it.
    const uint32_t nodes[] = {0, 1, 1, 1 | BMP_NODE_CLOSED, 0, 1, 1, 1 | BMP_NODE_CLOSED};
    const BmpPath path{8, points, nodes};
    for (uint32_t rule : {0u, 1u}) {
        BmpContext *ctx = BmpCreateContext();
        // Both colours are far from the background value 7, so a pixel of 7 was not painted.
        BmpFill *fill = Fountain(BMP_FILL_RADIAL, 64, {Rgb(255, 255, 255), Rgb(100, 100, 100)}, {0, 100});
        fill->windingRule = rule;
        BmpDestroyFill(BmpSetFill(ctx, fill));
        BmpImage *image = BmpCreate(BMP_GREY, 34, 34, 0, 0);
        BmpFillBytes(image, 7);
        ASSERT_EQ(BmpRenderPath(ctx, image, &path), 1);
        // Pixel 16, 16 is in the inner square, 5, 5 is between the squares and 32, 32 is outside
        // both. The first depends on the rule; the other two have to come out the same for both
        // rules.
        EXPECT_EQ(image->pixels[16 * image->stride + 16] == 7, rule == 0) << rule;
        EXPECT_NE(image->pixels[5 * image->stride + 5], 7);
        EXPECT_EQ(image->pixels[32 * image->stride + 32], 7);
        BmpDestroy(image);
        BmpDestroyContext(ctx);
    }
}

TEST(BmpRenderFillTest, ContextClipRecord)
{
    EXPECT_EQ(BmpDestroyContextClip(nullptr), 1);
    // The record comes from BmpAlloc because BmpDestroyContextClip frees the record as well as
    // what it holds.
    BmpContextClip *clip = static_cast<BmpContextClip *>(BmpAlloc(sizeof(BmpContextClip)));
    clip->image = BmpCreate(BMP_GREY, 8, 8, 0, 0);
    BmpSetRegion(clip->image, BmpCreateRegion(8, 8));
    EXPECT_EQ(BmpDestroyContextClip(clip), 1);
    BmpContext *ctx = BmpCreateContext();
    BmpContextClip *owned = static_cast<BmpContextClip *>(BmpAlloc(sizeof(BmpContextClip)));
    owned->image = BmpCreate(BMP_GREY, 4, 4, 0, 0);
    // The context now owns the clip and releases it when destroyed, so the test does not free it.
    ctx->clip = owned;
    EXPECT_EQ(BmpDestroyContext(ctx), 1);
}

}  // namespace bmpareafill_test
