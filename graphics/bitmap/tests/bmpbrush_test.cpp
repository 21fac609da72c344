// Brushes: the ring-built masks, the ramp levels, stamping through the context, and
// turned copies of images.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <set>

#include "graphics/bitmap/bmpaffine.h"
#include "graphics/bitmap/bmpbrush.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppal.h"
#include "testsupport/msgboxes.h"

namespace bmpbrush_test {

ClrColor Rgb(int r, int g, int b)
{
    ClrColor c{};
    c.model = CLR_RGB;
    c.comp[CLR_RED] = static_cast<uint8_t>(r), c.comp[CLR_GREEN] = static_cast<uint8_t>(g);
    c.comp[CLR_BLUE] = static_cast<uint8_t>(b);
    return c;
}

int MaskAt(const BmpMask *m, int x, int y) { return m->data[y * m->stride + x]; }

TEST(BmpBrush, RampLevels)
{
    testsupport::MessageBoxRecorder boxes;  // colour set-up may report a missing configuration
    // Linear: low + trunc(k / n x d); quadratic: low + trunc((k sqrt(d / n^2))^2).
    for (int k = 0; k < 10; ++k) {
        EXPECT_EQ(BmpBrushRampLevel(1, 255, 0, k, 10), static_cast<int>(k / 10.0 * 255)) << k;
        EXPECT_EQ(BmpBrushRampLevel(3, 200, 40, k, 8), 40 + static_cast<int>(std::pow(k * std::sqrt(160.0 / 64), 2)))
            << k;
        EXPECT_EQ(BmpBrushRampLevel(7, 255, 0, k, 10), BmpBrushRampLevel(1, 255, 0, k, 10)) << "others are linear";
    }
    // Steep: 1.4 x the quadratic rise until it passes high, then linear but never lower
    // than the ring before.
    int previous = 0;
    for (int k = 0; k < 10; ++k) {
        const int level = BmpBrushRampLevel(2, 255, 0, k, 10);
        const int rise = static_cast<int>(std::pow(k * std::sqrt(255.0 / 100), 2) * 1.4);
        EXPECT_EQ(level, rise <= 255 ? rise : std::max(previous, static_cast<int>(k / 10.0 * 255))) << k;
        EXPECT_GE(level, previous);
        previous = level;
    }
}

TEST(BmpBrush, RoundAndSquareMasks)
{
    testsupport::MessageBoxRecorder boxes;  // colour set-up may report a missing configuration
    const ClrColor red = Rgb(255, 0, 0);
    // Hard, dense: every ring at 255, so the mask is 255 wherever the outer ring reached.
    BmpBrush *hard = BmpCreateBrush(9, 0, 100, 0, 100, 100, 1, &red, nullptr);
    ASSERT_NE(hard, nullptr);
    ASSERT_NE(hard->mask, nullptr);
    EXPECT_EQ(hard->mask->width, 9);
    std::set<int> values;
    for (int y = 0; y < 9; ++y)
        for (int x = 0; x < 9; ++x) values.insert(MaskAt(hard->mask, x, y));
    EXPECT_EQ(values, (std::set<int>{0, 255}));
    EXPECT_EQ(MaskAt(hard->mask, 4, 4), 255);
    EXPECT_EQ(MaskAt(hard->mask, 0, 0), 0);
    BmpDestroyBrush(hard);

    // Soft round brush of 20: the levels rise towards the centre through the ramp.
    BmpBrush *soft = BmpCreateBrush(20, 0, 100, 0, 0, 100, 1, &red, nullptr);
    ASSERT_NE(soft->mask, nullptr);
    std::set<int> want = {0};
    for (int k = 1; k < 10; ++k) want.insert(static_cast<int>((k - 1) / 10.0 * 255));
    std::set<int> got;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) got.insert(MaskAt(soft->mask, x, y));
    EXPECT_EQ(got, want);
    for (int x = 1; x <= 10; ++x) EXPECT_GE(MaskAt(soft->mask, x, 10), MaskAt(soft->mask, x - 1, 10)) << x;
    BmpDestroyBrush(soft);

    // Square, aspect 50, size 10: ring k covers columns k .. 9 - k and the rows from
    // 2 + trunc(k / 2), 5 - k of them, at the level of the ring before.
    BmpBrush *square = BmpCreateBrush(10, 1, 50, 0, 0, 100, 1, &red, nullptr);
    ASSERT_NE(square->mask, nullptr);
    int expected[10][10] = {};
    for (int k = 0; k < 5; ++k) {
        const int level = k == 0 ? 0 : static_cast<int>((k - 1) / 5.0 * 255);
        for (int y = 2 + k / 2; y < 2 + k / 2 + 5 - k; ++y)
            for (int x = k; x <= 9 - k; ++x) expected[y][x] = level;
    }
    for (int y = 0; y < 10; ++y)
        for (int x = 0; x < 10; ++x) EXPECT_EQ(MaskAt(square->mask, x, y), expected[y][x]) << x << "," << y;
    BmpDestroyBrush(square);

    // A caller's mask is copied; a turned brush is built and turned.
    BmpMask *own = BmpCreateMask(3, 2);
    BmpFillMask(own, 77);
    BmpBrush *given = BmpCreateBrush(3, 2, 100, 0, 100, 100, 1, &red, own);
    ASSERT_NE(given->mask, nullptr);
    EXPECT_NE(given->mask, own);
    EXPECT_EQ(MaskAt(given->mask, 2, 1), 77);
    BmpDestroyMask(own);
    ClrColor old{}, now{};
    const ClrColor blue = Rgb(0, 0, 255);
    BmpSetBrushColor(&old, given, &blue);
    EXPECT_EQ(old.comp[CLR_RED], 255);
    BmpGetBrushColor(&now, given);
    EXPECT_EQ(now.comp[CLR_BLUE], 255);
    BmpGetBrushColor(&now, nullptr);
    EXPECT_EQ(now.model, 0);
    BmpDestroyBrush(given);
    BmpBrush *turned = BmpCreateBrush(12, 1, 50, 90, 100, 100, 1, &red, nullptr);
    ASSERT_NE(turned->mask, nullptr);
    EXPECT_EQ(turned->mask->width, 12);
    EXPECT_EQ(turned->mask->height, 12);
    EXPECT_EQ(MaskAt(turned->mask, 5, 0), 255) << "a 12 x 6 bar turned upright";
    EXPECT_EQ(MaskAt(turned->mask, 5, 11), 255);
    EXPECT_EQ(MaskAt(turned->mask, 0, 5), 0);
    EXPECT_EQ(MaskAt(turned->mask, 11, 5), 0);
    BmpDestroyBrush(turned);
}

TEST(BmpBrush, StampingThroughTheContext)
{
    testsupport::MessageBoxRecorder boxes;  // colour set-up may report a missing configuration
    const ClrColor red = Rgb(255, 0, 0);
    BmpContext *ctx = BmpCreateContext();
    BmpDestroyBrush(BmpSetBrush(ctx, BmpCreateBrush(5, 1, 100, 0, 100, 100, 1, &red, nullptr)));
    BmpImage *image = BmpCreate(BMP_RGB, 20, 20, 0, 0);
    BmpFillBytes(image, 0);
    ASSERT_EQ(BmpStampBrush(ctx, image, 10, 10), 1);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const bool inside = x >= 8 && x <= 12 && y >= 8 && y <= 12;
            EXPECT_EQ(BmpPixelAddress(image, x, y)[2], inside ? 255 : 0) << x << "," << y;
        }
    // 4-bit indexed images and 8-bit ones without a way to the nearest entry stay as they are.
    BmpPalette *sixteen = BmpCreatePalette(BMP_PAL_STD16, 0);
    BmpImage *nibbles = BmpCreateIndexed(sixteen, 8, 8, 4, 1, 0, 0);
    BmpFillBytes(nibbles, 0x12);
    BmpStampBrush(ctx, nibbles, 4, 4);
    for (uint32_t i = 0; i < nibbles->size; ++i) EXPECT_EQ(nibbles->pixels[i], 0x12);
    BmpPalette *colours = BmpCreatePalette(BMP_PAL_COLOUR, 4);
    BmpImage *bytes = BmpCreateIndexed(colours, 8, 8, 8, 1, 0, 0);
    BmpFillBytes(bytes, 3);
    BmpDestroyBrush(BmpSetBrush(ctx, BmpCreateBrush(5, 0, 100, 0, 0, 100, 1, &red, nullptr)));
    BmpStampBrush(ctx, bytes, 4, 4);
    for (uint32_t i = 0; i < bytes->size; ++i) EXPECT_EQ(bytes->pixels[i], 3);
    BmpDestroy(bytes);
    BmpDestroy(nibbles);
    BmpDestroyPalette(colours);
    BmpDestroyPalette(sixteen);
    BmpDestroy(image);
    BmpDestroyContext(ctx);
}

// An image mask smaller than the stamp: its own pixels weigh the paint (0 keeps them),
// the image's pixels past its columns and rows are painted unweighted.
TEST(BmpBrush, StampPastAnImageMaskSmallerThanTheImage)
{
    testsupport::MessageBoxRecorder boxes;  // colour set-up may report a missing configuration
    const ClrColor red = Rgb(255, 0, 0);
    for (uint32_t type : {BMP_RGB, BMP_GREY, BMP_CMYK}) {
        BmpImage *image = BmpCreate(type, 16, 16, 0, 0);
        BmpFillBytes(image, 0);
        BmpMask *guard = BmpCreateMask(4, 3);
        BmpFillMask(guard, 0);
        BmpSetMask(image, guard);
        BmpMask *stamp = BmpCreateMask(8, 8);
        BmpFillMask(stamp, 255);
        BmpContext *ctx = BmpCreateContext();
        ASSERT_EQ(BmpStampMask(ctx, image, 0, 0, 8, 8, stamp, 0, 0, &red), 1) << type;
        const int bytes = type == BMP_RGB ? 3 : type == BMP_CMYK ? 4 : 1;
        for (int y = 0; y < 16; ++y)
            for (int x = 0; x < 16; ++x) {
                const uint8_t *p = BmpPixelAddress(image, x, y);
                bool touched = false;
                for (int k = 0; k < bytes; ++k) touched = touched || p[k] != 0;
                const bool painted = x < 8 && y < 8 && !(x < 4 && y < 3);
                EXPECT_EQ(touched, painted) << "type " << type << " at " << x << "," << y;
            }
        BmpDestroyContext(ctx);
        BmpDestroyMask(stamp);
        BmpDestroy(image);
    }
}

TEST(BmpBrush, TurnedImages)
{
    testsupport::MessageBoxRecorder boxes;  // colour set-up may report a missing configuration
    BmpImage *image = BmpCreate(BMP_GREY, 30, 10, 0, 0);
    BmpFillBytes(image, 200);
    const ClrColor red = Rgb(255, 0, 0);
    BmpImage *rgb = BmpCreate(BMP_RGB, 30, 10, 0, 0);
    BmpFillBytes(rgb, 9);
    BmpImage *turned = BmpRotateImage(nullptr, rgb, 390, 0, &red);  // 30 degrees
    ASSERT_NE(turned, nullptr);
    int32_t w = 0, h = 0;
    BmpMatrix m;
    BmpRotationMatrix(&w, &h, &m, 30, 10, 30, 0);
    EXPECT_EQ(turned->width, w);
    EXPECT_EQ(turned->height, h);
    EXPECT_EQ(BmpPixelAddress(turned, 0, 0)[2], 255) << "corners keep the background";
    EXPECT_EQ(BmpPixelAddress(turned, w / 2, h / 2)[2], 9) << "the middle shows the image";
    BmpDestroy(turned);
    BmpImage *same = BmpRotateImageSimple(nullptr, image, 180, 1);
    ASSERT_NE(same, nullptr);
    EXPECT_EQ(same->width, 30);
    EXPECT_EQ(*BmpPixelAddress(same, 15, 5), 200);
    BmpDestroy(same);
    BmpDestroy(rgb);
    BmpDestroy(image);
}

}  // namespace bmpbrush_test
