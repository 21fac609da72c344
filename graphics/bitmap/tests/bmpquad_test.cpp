// Mapping onto quadrilaterals. The identity quadrilateral is checked here; folded,
// concave, convex and triangular shapes (nearest and bilinear, with regions and masks)
// are written to quads.bin and recomputed by a Python port of the inverse mapping.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpquad.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/tests/bmptestdump.h"
#include "testsupport/msgboxes.h"

namespace bmpquad_test {

// Fills the whole buffer, row padding included, with bytes fixed by the seed, so each run of the
// test sees the same picture.
void Random(BmpImage *image, unsigned stream)
{
    std::mt19937 rng(stream);
    for (uint32_t i = 0; i < image->size; ++i) image->pixels[i] = static_cast<uint8_t>(rng());
}

TEST(BmpQuad, IdentityReproducesTheSource)
{
    testsupport::MessageBoxRecorder boxes;  // colour set-up may report a missing configuration
    for (int mode : {1, 2})
        for (uint32_t type : {BMP_RGB, BMP_CMYK, BMP_GREY, BMP_MONO}) {
            BmpImage *src = BmpCreate(type, 13, 9, 0, 0);
            Random(src, 4);
            BmpImage *dst = BmpCreate(type, 13, 9, 0, 0);
            // A known filler in the destination makes pixels that the mapping failed to write
            // stand out.
            BmpFillBytes(dst, 0x5A);
            BmpContext *ctx = BmpCreateContext();
            BmpSetResampleMode(ctx, mode);
            // Sides are inclusive and top is the larger y: a 13 x 9 picture runs from 0 to 12 and
            // from 0 to 8. The corners below list the same rectangle as left top, right top, right
            // bottom, left bottom, which makes the mapping the identity.
            const BmpRect all = {0, 8, 12, 0};
            const BmpPoint corners[4] = {{0, 8}, {12, 8}, {12, 0}, {0, 0}};
            ASSERT_EQ(BmpRenderTransformed(ctx, dst, src, &all, corners), dst);
            for (int y = 0; y < 9; ++y) {
                // Only pixel bytes are compared, not padding: 39 for RGB, 52 for CMYK, 13 for
                // grey. For mono one byte is compared, columns 0 to 7.
                const int bytes = type == BMP_MONO ? 1 : 13 * (type == BMP_RGB ? 3 : type == BMP_CMYK ? 4 : 1);
                if (type == BMP_MONO)
                    EXPECT_EQ((*BmpPixelAddress(dst, 0, y) ^ *BmpPixelAddress(src, 0, y)) & 0xFF, 0) << y;
                else
                    EXPECT_EQ(std::memcmp(BmpPixelAddress(dst, 0, y), BmpPixelAddress(src, 0, y), bytes), 0)
                        << type << " " << mode << " " << y;
            }
            BmpDestroyContext(ctx);
            BmpDestroy(dst);
            BmpDestroy(src);
        }
}

TEST(BmpQuad, Refusals)
{
    testsupport::MessageBoxRecorder boxes;  // colour set-up may report a missing configuration
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_STD16, 0);
    BmpImage *nibbles = BmpCreateIndexed(palette, 8, 8, 4, 1, 0, 0);
    BmpImage *bytes = BmpCreateIndexed(palette, 8, 8, 8, 1, 0, 0);
    BmpImage *rgb = BmpCreate(BMP_RGB, 8, 8, 0, 0);
    BmpContext *ctx = BmpCreateContext();
    const BmpRect all = {0, 7, 7, 0};
    const BmpPoint corners[4] = {{0, 7}, {7, 7}, {7, 0}, {0, 0}};
    EXPECT_EQ(BmpRenderTransformed(ctx, bytes, bytes, &all, corners), nullptr) << "indexed destinations";
    EXPECT_EQ(BmpRenderTransformed(ctx, nullptr, nibbles, &all, corners), nullptr) << "4-bit sources";
    // Coordinates past 2^27 pixels would overflow the 64-bit edge products.
    const BmpPoint distant[4] = {{-2000000000, 2000000000}, {2000000000, 2000000000}, {2000000000, -2000000000},
                             {-2000000000, -2000000000}};
    // The limit itself is allowed. Coordinates within 2^27 either way differ by at most 2^28, so a
    // product of two differences stays within 2^56. The distant points differ by 4 000 000 000,
    // whose square of 1.6e19 no longer fits in a signed 64-bit number.
    const BmpPoint edge[4] = {{0, 1 << 27}, {1 << 27, 1 << 27}, {1 << 27, 0}, {0, 0}};
    // One coordinate a single pixel over the limit is enough for a refusal, even with the other
    // three corners ordinary.
    const BmpPoint past[4] = {{0, 7}, {7, 7}, {(1 << 27) + 1, 0}, {0, 0}};
    // The source rectangle is held to a limit as well, not just the corner points.
    const BmpRect wide = {0, 7, 1 << 28, 0};
    EXPECT_EQ(BmpRenderTransformed(ctx, rgb, rgb, &all, distant), nullptr) << "far points";
    EXPECT_EQ(BmpRenderTransformed(ctx, rgb, rgb, &all, past), nullptr) << "one point past the limit";
    EXPECT_EQ(BmpRenderTransformed(ctx, rgb, rgb, &wide, corners), nullptr) << "a far source side";
    // A quadrilateral far larger than the 8 x 8 destination is still accepted, and success is
    // reported by returning the destination.
    EXPECT_EQ(BmpRenderTransformed(ctx, rgb, rgb, &all, edge), rgb) << "points at the limit";
    EXPECT_EQ(BmpRenderTransformed(nullptr, rgb, rgb, &all, corners), nullptr);
    EXPECT_EQ(BmpRenderTransformed(ctx, rgb, rgb, &all, nullptr), nullptr);
    const BmpPoint p = {5, 5}, in[4] = {{0, 0}, {10, 0}, {10, 10}, {0, 10}};
    EXPECT_EQ(BmpPointInQuad(&p, in), 1);
    // Same height as the inside point, so only the horizontal position decides.
    const BmpPoint out = {15, 5};
    EXPECT_EQ(BmpPointInQuad(&out, in), 0);
    BmpPoint x;
    // The diagonals of a square of side 10, which cross in the middle at (5, 5).
    const BmpPoint a0 = {0, 0}, a1 = {10, 10}, b0 = {0, 10}, b1 = {10, 0};
    ASSERT_EQ(BmpIntersectEdges(&x, &a0, &a1, &b0, &b1, 1), 1);
    EXPECT_EQ(x.x, 5);
    // Edges that merely start at the same corner do not count as crossing; neighbouring sides of a
    // quadrilateral always share one.
    EXPECT_EQ(BmpIntersectEdges(&x, &a0, &a1, &a0, &b1, 1), 0) << "a shared end point";
    BmpDestroyContext(ctx);
    BmpDestroy(rgb);
    BmpDestroy(bytes);
    BmpDestroy(nibbles);
    BmpDestroyPalette(palette);
}

// A source region smaller than the source: points past the region's own picture are
// outside it, so the result's region is the small one carried over and nothing more.
TEST(BmpQuad, RegionSmallerThanTheSource)
{
    testsupport::MessageBoxRecorder boxes;  // colour set-up may report a missing configuration
    for (int mode : {1, 2}) {
        BmpImage *src = BmpCreate(BMP_RGB, 16, 16, 0, 0);
        Random(src, 7);
        // The fill also sets the unused bits after column 2 in each row. The region must take its
        // width from the picture and not from those bits.
        BmpImage *bits = BmpCreate(BMP_MONO, 3, 2, 0, 0);
        BmpFillBytes(bits, 0xFF);
        // The region goes to the image, and this test never frees it itself. The mono picture is
        // only needed for the conversion and can be destroyed right after it.
        BmpSetRegion(src, BmpRegionFromMono(bits));
        BmpDestroy(bits);
        BmpImage *dst = BmpCreate(BMP_RGB, 16, 16, 0, 0);
        BmpFillBytes(dst, 0);
        BmpContext *ctx = BmpCreateContext();
        BmpSetResampleMode(ctx, mode);
        const BmpRect all = {0, 15, 15, 0};
        const BmpPoint corners[4] = {{0, 15}, {15, 15}, {15, 0}, {0, 0}};
        ASSERT_EQ(BmpRenderTransformed(ctx, dst, src, &all, corners), dst) << mode;
        // A result without a region becomes a null picture, so the ASSERT reports it instead of
        // the conversion being given null.
        BmpImage *mono = dst->region ? BmpRegionToMono(dst->region) : nullptr;
        ASSERT_NE(mono, nullptr) << mode;
        for (int y = 0; y < mono->height; ++y)
            for (int x = 0; x < mono->width; ++x) {
                // Eight pixels share a byte with the leftmost in the top bit, so column 2 is read
                // with a shift of 5.
                const int bit = (BmpPixelAddress(mono, x, y)[0] >> (7 - x % 8)) & 1;
                EXPECT_EQ(bit, x < 3 && y < 2 ? 1 : 0) << "mode " << mode << " at " << x << "," << y;
            }
        BmpDestroy(mono);
        BmpDestroyContext(ctx);
        BmpDestroy(dst);
        BmpDestroy(src);
    }
}

// DumpImage is called in either case, with null when the image or its region is missing, so the
// calls per record keep the same number and order. The temporary picture belongs to this function.
void DumpRegion(FILE *out, const BmpImage *image)
{
    BmpImage *mono = image && image->region ? BmpRegionToMono(image->region) : nullptr;
    DumpImage(out, mono);
    BmpDestroy(mono);
}

// Works like DumpRegion for the mask. The view is destroyed here, while the image that holds the
// mask is still alive.
void DumpMask(FILE *out, const BmpImage *image)
{
    BmpImage *view = image && image->mask ? BmpMaskAsImage(image->mask) : nullptr;
    DumpImage(out, view);
    BmpDestroy(view);
}

TEST(BmpQuad, ShapesForThePort)
{
    testsupport::MessageBoxRecorder boxes;  // colour set-up may report a missing configuration
    const BmpPoint shapes[][4] = {
        {{2, 2}, {36, 27}, {36, 2}, {2, 27}},   // bow-tie: D0D1 crosses D2D3
        {{2, 2}, {36, 2}, {2, 27}, {36, 27}},   // bow-tie: D3D0 crosses D1D2
        {{2, 2}, {20, 10}, {38, 2}, {20, 30}},  // concave arrow head
        {{20, 10}, {38, 2}, {20, 30}, {2, 2}},  // the same, cut along the other diagonal
        {{3, 3}, {35, 6}, {30, 28}, {6, 25}},   // convex
        {{3, 26}, {30, 28}, {30, 28}, {10, 2}}, // a triangle
        {{-5, 10}, {45, -3}, {30, 40}, {0, 31}},// reaching outside the destination
    };
    FILE *out = std::fopen("quads.bin", "wb");
    ASSERT_NE(out, nullptr);
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_STD236, 0);
    // Runs from 1 to 70 (7 shapes, 5 types, 2 modes). It seeds the pictures and also picks the
    // cases with a new destination or with a region and mask, so reordering the loops or adding a
    // shape in the middle changes the cases that follow.
    int index = 0;
    for (const auto &shape : shapes)
        for (uint32_t type : {BMP_RGB, BMP_GREY, BMP_MONO, BMP_CMYK, BMP_INDEXED})
            for (int mode : {1, 2}) {
                ++index;
                BmpImage *src = type == BMP_INDEXED ? BmpCreateIndexed(palette, 17, 12, 8, 1, 0, 0)
                                                    : BmpCreate(type, 17, 12, 0, 0);
                Random(src, static_cast<unsigned>(index));
                // A fresh case passes a null destination and lets the renderer create the result.
                // Indexed sources must go this way, since indexed destinations are refused.
                const bool fresh = index % 3 == 0 || type == BMP_INDEXED;
                if (index % 4 == 1) {
                    // A round region and a mask on the source.
                    BmpImage *bits = BmpCreate(BMP_MONO, 17, 12, 0, 0);
                    BmpFillBytes(bits, 0);
                    // The disc is centred at (8, 6). In row 6 it covers columns 3 to 13: a
                    // distance of 5 gives 25, below 30, while 6 gives 36.
                    for (int y = 0; y < 12; ++y)
                        for (int x = 0; x < 17; ++x)
                            if ((x - 8) * (x - 8) + (y - 6) * (y - 6) < 30)
                                BmpPixelAddress(bits, x, y)[0] |= static_cast<uint8_t>(0x80 >> (x % 8));
                    BmpSetRegion(src, BmpRegionFromMono(bits));
                    BmpDestroy(bits);
                    // The mask has the source's size and random values, so a wrong mask position
                    // shows up in the comparison. It is handed to the source and not freed here.
                    BmpMask *mask = BmpCreateMask(17, 12);
                    std::mt19937 rng(index);
                    for (uint32_t i = 0; i < mask->size; ++i) mask->data[i] = static_cast<uint8_t>(rng());
                    BmpSetMask(src, mask);
                }
                BmpImage *dst = nullptr;
                if (!fresh) {
                    dst = BmpCreate(type, 40, 32, 0, 0);
                    // The offset of 1000 keeps destination seeds apart from source seeds, which
                    // stay at 70 or below, so old and mapped pixels can be told apart.
                    Random(dst, 1000u + index);
                }
                // Rendering changes the destination in place, so its earlier state is copied
                // first; the port needs it for pixels the shape leaves alone.
                BmpImage *before = dst ? BmpDuplicate(dst) : nullptr;
                BmpContext *ctx = BmpCreateContext();
                BmpSetResampleMode(ctx, mode);
                // Takes 15 x 10 pixels of the 17 x 12 source and leaves a border of one pixel, so
                // reading beyond the rectangle gives different values.
                const BmpRect rect = {1, 10, 15, 1};
                BmpImage *result = BmpRenderTransformed(ctx, dst, src, &rect, shape);
                ASSERT_NE(result, nullptr) << index;
                // With the tail, each record starts with 14 32-bit numbers: mode, fresh flag, the
                // rectangle and four corner points. The pictures follow in the order of the calls
                // below, which the reader has to keep to.
                const int32_t head[12] = {mode, fresh, rect.left, rect.top, rect.right, rect.bottom,
                                          shape[0].x, shape[0].y, shape[1].x, shape[1].y, shape[2].x, shape[2].y};
                const int32_t tail[2] = {shape[3].x, shape[3].y};
                std::fwrite(head, sizeof head, 1, out);
                std::fwrite(tail, sizeof tail, 1, out);
                DumpImage(out, src);
                DumpRegion(out, src);
                DumpMask(out, src);
                DumpImage(out, before);
                DumpImage(out, result);
                DumpRegion(out, result);
                DumpMask(out, result);
                BmpDestroy(before);
                // When a destination was passed, the result is that same image, so destroying the
                // result covers both cases; destroying dst as well would free it twice.
                BmpDestroy(result);
                BmpDestroyContext(ctx);
                BmpDestroy(src);
            }
    BmpDestroyPalette(palette);
    std::fclose(out);
}

}  // namespace bmpquad_test
