// The dispatcher: clipping cases as a table and random clippings (huge coordinates
// included) written to clip.bin for a brute-force Python clipper; modes and their
// refusals; the rectangle fills with their fast path, refusals of empty and
// overflowing rectangles; the colour read at a point.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmpregion.h"

namespace {

struct ClipCase {
    int32_t x, y, w, h, sx, sy, sw, sh;
    int result;
    BmpRect dst, src;
};

TEST(BmpBlitTest, ClipCases)
{
    // Destination 20 x 20, source 10 x 10.
    BmpImage *dst = BmpCreate(BMP_GREY, 20, 20, 0, 0), *src = BmpCreate(BMP_GREY, 10, 10, 0, 0);
    const ClipCase cases[] = {
        // Starting at x = -3 skips the first 3 source columns.
        {-3, 0, 8, 4, 0, 0, 8, 4, 1, {0, 3, 4, 0}, {3, 3, 7, 0}},
        // 10 x 10 onto 20 x 20 with the left 4 columns outside: the source loses 2.
        {-4, 0, 20, 20, 0, 0, 10, 10, 1, {0, 19, 15, 0}, {2, 9, 9, 0}},
        // The source sticks out on the right and top: the destination is cut to match.
        {2, 2, 10, 10, 5, 6, 10, 10, 1, {2, 5, 6, 2}, {5, 9, 9, 6}},
        {20, 0, 5, 5, 0, 0, 5, 5, 0, {}, {}},
        {0, 0, 5, 5, -5, 0, 5, 5, 0, {}, {}},
        {0, 0, 0, 5, 0, 0, 0, 5, 0, {}, {}},
        {0, 0, 5, 5, 0, 0, -5, 5, 0, {}, {}},
        {INT32_MAX - 2, 0, 100, 5, 0, 0, 100, 5, 0, {}, {}},
        {INT32_MIN, 0, INT32_MAX, 5, 0, 0, INT32_MAX, 5, 0, {}, {}},
        {-5, -5, INT32_MAX, INT32_MAX, -5, -5, INT32_MAX, INT32_MAX, 1, {0, 9, 9, 0}, {0, 9, 9, 0}},
        {INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX, 0, 0, 3, 3, 0, {}, {}},
        {-10, -10, 40, 40, 0, 0, 10, 10, 1, {0, 19, 19, 0}, {2, 7, 7, 2}},
    };
    for (const ClipCase &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.x << "," << c.y << " " << c.w << "x" << c.h << " from " << c.sx << ","
                                          << c.sy << " " << c.sw << "x" << c.sh);
        BmpRect d{-77, -77, -77, -77}, s{-77, -77, -77, -77};
        ASSERT_EQ(BmpClipTransfer(dst, c.x, c.y, c.w, c.h, &d, src, c.sx, c.sy, c.sw, c.sh, &s), c.result);
        if (!c.result)
            continue;
        EXPECT_TRUE(BmpRectEqual(&d, &c.dst)) << d.left << " " << d.top << " " << d.right << " " << d.bottom;
        EXPECT_TRUE(BmpRectEqual(&s, &c.src)) << s.left << " " << s.top << " " << s.right << " " << s.bottom;
    }
    BmpDestroy(dst);
    BmpDestroy(src);
}

TEST(BmpBlitTest, RandomClipsForPython)
{
    std::mt19937 random(99);
    FILE *file = std::fopen("clip.bin", "wb");
    ASSERT_NE(file, nullptr);
    auto pick = [&](int32_t small) -> int32_t {
        switch (random() % 8) {
        case 0: return static_cast<int32_t>(random()); // anything, huge included
        case 1: return INT32_MAX - static_cast<int32_t>(random() % 50);
        case 2: return INT32_MIN + static_cast<int32_t>(random() % 50);
        default: return static_cast<int32_t>(random() % (2 * small + 1)) - small / 2;
        }
    };
    for (int round = 0; round < 20000; ++round) {
        const int32_t dw = 1 + static_cast<int32_t>(random() % 40), dh = 1 + static_cast<int32_t>(random() % 40);
        const int32_t sw = 1 + static_cast<int32_t>(random() % 40), sh = 1 + static_cast<int32_t>(random() % 40);
        BmpImage *dst = BmpCreate(BMP_GREY, dw, dh, 0, 0), *src = BmpCreate(BMP_GREY, sw, sh, 0, 0);
        ASSERT_TRUE(dst && src);
        int32_t v[8];
        for (int i = 0; i < 8; ++i)
            v[i] = pick(50);
        if (round % 2) // the same size
            v[6] = v[2], v[7] = v[3];
        BmpRect d{-77, -77, -77, -77}, s{-77, -77, -77, -77};
        const int32_t result = BmpClipTransfer(dst, v[0], v[1], v[2], v[3], &d, src, v[4], v[5], v[6], v[7], &s);
        const int32_t record[21] = {dw, dh, sw, sh, v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], result,
                                    d.left, d.top, d.right, d.bottom, s.left, s.top, s.right, s.bottom};
        std::fwrite(record, sizeof record, 1, file);
        BmpDestroy(dst);
        BmpDestroy(src);
    }
    std::fclose(file);
}

TEST(BmpBlitTest, ModesAndRefusals)
{
    BmpImage *a = BmpCreate(BMP_MONO, 16, 4, 0, 0), *b = BmpCreate(BMP_MONO, 16, 4, 0, 0);
    BmpImage *grey = BmpCreate(BMP_GREY, 16, 4, 0, 0);
    std::memset(a->pixels, 0xCC, a->size);
    std::memset(b->pixels, 0xAA, b->size);
    BmpFillBytes(grey, 50);
    BmpImage *before = BmpDuplicate(a);
    for (int mode : {0, 18, -1, 1000}) {
        EXPECT_EQ(BmpBlit(nullptr, a, 0, 0, 16, 4, b, 0, 0, 16, 4, mode), 0) << mode;
        EXPECT_EQ(std::memcmp(before->pixels, a->pixels, a->size), 0);
    }
    // The logical modes between 1-bit images (region combining relies on them).
    struct {
        int mode;
        uint8_t want;
    } logic[] = {{BMP_BLIT_AND, 0xCC & 0xAA}, {BMP_BLIT_OR, 0xCC | 0xAA}, {BMP_BLIT_XOR, 0xCC ^ 0xAA},
                 {BMP_BLIT_AND_NOT, 0xCC & ~0xAA}};
    for (auto &l : logic) {
        std::memset(a->pixels, 0xCC, a->size);
        EXPECT_EQ(BmpBlit(nullptr, a, 0, 0, 16, 4, b, 0, 0, 16, 4, l.mode), 1);
        EXPECT_EQ(a->pixels[1], l.want) << l.mode;
    }
    // Mask and region modes on images without the mask or region they need are refused
    // and leave the destination alone.
    BmpImage *greyBefore = BmpDuplicate(grey);
    for (int mode : {7, 8, 9, 10, 11, 12, 13}) {
        EXPECT_EQ(BmpBlit(nullptr, grey, 0, 0, 16, 4, grey, 0, 0, 16, 4, mode), 0) << mode;
        EXPECT_EQ(std::memcmp(greyBefore->pixels, grey->pixels, grey->size), 0) << mode;
    }
    // Mode 6 takes the destination as its source, so a null source does not matter to it.
    EXPECT_EQ(BmpBlit(nullptr, grey, 0, 0, 16, 4, nullptr, 0, 0, 16, 4, BMP_BLIT_INVERT), 1);
    EXPECT_EQ(grey->pixels[3], 205);
    BmpFillBytes(grey, 50);
    // Automatic: plain images copy; a source mask goes to the source-mask driver.
    BmpImage *src = BmpCreate(BMP_GREY, 16, 4, 0, 0);
    BmpFillBytes(src, 180);
    EXPECT_EQ(BmpBlit(nullptr, grey, 0, 0, 16, 4, src, 0, 0, 16, 4, BMP_BLIT_AUTO), 1);
    EXPECT_EQ(grey->pixels[5], 180);
    BmpFillBytes(grey, 50);
    BmpSetMask(src, BmpCreateMask(16, 4));
    BmpFillMask(src->mask, 0);
    src->mask->data[5] = 255;
    EXPECT_EQ(BmpBlit(nullptr, grey, 0, 0, 16, 4, src, 0, 0, 16, 4, BMP_BLIT_AUTO), 1);
    EXPECT_EQ(grey->pixels[4], 50);
    EXPECT_EQ(grey->pixels[5], 180);
    // Header-only images are refused.
    BmpImage header = *src;
    header.pixels = nullptr;
    header.mask = nullptr;
    EXPECT_EQ(BmpBlit(nullptr, grey, 0, 0, 16, 4, &header, 0, 0, 16, 4, BMP_BLIT_COPY), 0);
    for (BmpImage *image : {a, b, grey, before, greyBefore, src})
        BmpDestroy(image);
}

TEST(BmpBlitTest, FillRect)
{
    BmpContext *ctx = BmpCreateContext();
    ClrColor colour{};
    colour.model = CLR_RGB;
    colour.paletteType = 5;
    colour.comp[CLR_BLUE] = 10, colour.comp[CLR_GREEN] = 20, colour.comp[CLR_RED] = 30;
    ClrColor cmyk{CLR_CMYK255, 5, 0, {11, 22, 33, 44}};
    struct Case {
        uint32_t type;
        int32_t x, y, w, h;
        int result;
        int32_t left, bottom, right, top; // painted, inclusive; right < left for none
    } cases[] = {
        {BMP_RGB, 2, 1, 3, 2, 1, 2, 1, 4, 2},
        {BMP_GREY, -5, -5, 8, 7, 1, 0, 0, 2, 1},
        {BMP_CMYK, 8, 4, 100, 100, 1, 8, 4, 9, 5},
        {BMP_GREY, 3, 3, 0, 4, 0, 0, 0, -1, -1},
        {BMP_GREY, 3, 3, 4, -2, 0, 0, 0, -1, -1},
        {BMP_RGB, INT32_MAX - 1, 0, 100, 3, 0, 0, 0, -1, -1},
        {BMP_RGB, 0, INT32_MAX, 3, 2, 0, 0, 0, -1, -1},
        {BMP_GREY, INT32_MIN, 0, INT32_MAX, 2, 1, 0, 0, -1, -1},
        {BMP_GREY, INT32_MIN, 1, INT32_MAX, 2, 1, 0, 0, -1, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.type << " " << c.x << "," << c.y << " " << c.w << "x" << c.h);
        BmpImage *image = BmpCreate(c.type, 10, 6, 0, 0);
        BmpFillBytes(image, 0xB0);
        // CMYK images take a CMYK record as it is (no colour management is set up here).
        const ClrColor &given = c.type == BMP_CMYK ? cmyk : colour;
        EXPECT_EQ(BmpFillRect(ctx, image, c.x, c.y, c.w, c.h, &given), c.result);
        ClrColor pixel = given;
        if (c.type == BMP_GREY)
            ClrConvert(&pixel, CLR_GREY, &colour);
        const int bytes = image->bitsPerPixel / 8;
        for (int y = 0; y < 6; ++y)
            for (int x = 0; x < 10; ++x) {
                const bool in = x >= c.left && x <= c.right && y >= c.bottom && y <= c.top;
                for (int k = 0; k < bytes; ++k)
                    ASSERT_EQ(image->pixels[y * image->stride + x * bytes + k], in ? pixel.comp[k] : 0xB0)
                        << x << "," << y;
            }
        BmpDestroy(image);
    }
    // The mapping applies: 100 source units onto 50 pixels.
    BmpImage *image = BmpCreate(BMP_GREY, 10, 6, 0, 0);
    BmpFillBytes(image, 0);
    BmpSetScale(ctx, 100, 100, 50, 50);
    EXPECT_EQ(BmpFillRect(ctx, image, 4, 2, 4, 2, &colour), 1); // pixels 2 .. 3 of row 1
    for (int x = 0; x < 10; ++x)
        EXPECT_EQ(image->pixels[image->stride + x] != 0, x == 2 || x == 3) << x;
    BmpSetScale(ctx, 1, 1, 1, 1);
    // Not the fast path: opacity 254, and a region, go through the run painter.
    BmpFillBytes(image, 0);
    BmpSetOpacity(ctx, 254);
    BmpFillRect(ctx, image, 0, 0, 3, 3, &colour);
    BmpSetOpacity(ctx, 255);
    ClrColor grey{};
    ClrConvert(&grey, CLR_GREY, &colour);
    EXPECT_NEAR(image->pixels[0], grey.comp[0] * 254 / 255, 1);
    EXPECT_EQ(image->pixels[3], 0);
    // A uniform fill paints its first step as the rectangle fill does.
    BmpFill *fill = BmpCreateFill(BMP_FILL_UNIFORM, 1, 1, &colour, nullptr, nullptr, nullptr, 0, 50, 50, 0,
                                  nullptr, nullptr, 0);
    BmpDestroyFill(BmpSetFill(ctx, fill));
    BmpPoint at{1, 1};
    EXPECT_EQ(BmpFillRectWithFill(ctx, image, &at, 2, 2), 1);
    EXPECT_NE(image->pixels[image->stride + 1], 0);
    EXPECT_EQ(image->pixels[image->stride + 3], 0);
    EXPECT_EQ(BmpFillRectWithFill(ctx, image, &at, 0, 2), 0);
    // A one-step fountain renders its one colour over the rectangle only.
    BmpSetFillParams(fill, BMP_FILL_LINEAR, 2, 1, &colour, nullptr, nullptr, nullptr, 0, 50, 50, 0, nullptr,
                     nullptr, 0);
    BmpFillBytes(image, 0);
    EXPECT_EQ(BmpFillRectWithFill(ctx, image, &at, 4, 4), 1);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(image->pixels[y * image->stride + x], x >= 1 && x <= 4 && y >= 1 && y <= 4 ? grey.comp[0] : 0)
                << x << "," << y;
    BmpDestroy(image);
    EXPECT_EQ(BmpFillRect(nullptr, nullptr, 0, 0, 1, 1, &colour), 0);
    BmpDestroyContext(ctx);
}

TEST(BmpBlitTest, FillsThroughStencils)
{
    BmpContext *ctx = BmpCreateContext();
    BmpImage *image = BmpCreate(BMP_GREY, 8, 8, 0, 0), *stencil = BmpCreate(BMP_MONO, 8, 8, 0, 0);
    BmpFillBytes(image, 3);
    BmpFillBytes(stencil, 0xF0);
    BmpRegion *region = BmpRegionFromMono(stencil);
    BmpMask *mask = BmpCreateMask(6, 6);
    const BmpPoint at{1, 1};
    const BmpRect rect{0, 5, 5, 0};
    EXPECT_EQ(BmpFillThroughMask(ctx, image, nullptr, nullptr, &at, &rect), 0);
    // A context without an area fill paints nothing, and the caller keeps its region
    // and mask (they are detached, not freed).
    EXPECT_EQ(BmpFillThroughMask(ctx, image, region, mask, &at, &rect), 0);
    EXPECT_EQ(BmpFillThroughStencilImage(ctx, image, stencil, &at, &rect), 0);
    for (uint32_t i = 0; i < image->size; ++i)
        ASSERT_EQ(image->pixels[i], 3);
    EXPECT_EQ(BmpPointInRegion(region, 0, 0), 1);
    EXPECT_EQ(mask->width, 6);
    BmpDestroyRegion(region);
    BmpDestroyMask(mask);
    BmpDestroy(stencil);
    BmpDestroy(image);
    BmpDestroyContext(ctx);
}

TEST(BmpBlitTest, ColourAtPoint)
{
    BmpContext *ctx = BmpCreateContext();
    BmpImage *image = BmpCreate(BMP_GREY, 4, 4, 0, 0);
    ClrColor colour;
    std::memset(&colour, 0xB0, sizeof colour);
    BmpSetScale(ctx, 2, 2, 1, 1);
    EXPECT_EQ(BmpGetColorAtPoint(&colour, ctx, image, 100, 100), 0);
    EXPECT_EQ(colour.model, 0);
    EXPECT_EQ(colour.paletteType, 0);
    EXPECT_EQ(ctx->currentX, 50); // the point became the current point
    EXPECT_EQ(BmpGetColorAtPoint(&colour, ctx, nullptr, 1, 1), 0);
    BmpDestroy(image);
    BmpDestroyContext(ctx);
}

} // namespace
