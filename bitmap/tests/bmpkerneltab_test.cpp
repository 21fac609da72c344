// Kernel tables and selection against a table copied by hand from the kernel list,
// the row state set-up, segment clipping (clip.bin, checked with Python fractions) and
// the serpentine diffusion into an arbitrary palette (diffuse.bin, checked against a
// numpy serpentine reference).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bmpcontext.h"
#include "bmpimage.h"
#include "bmpmask.h"
#include "bmpmatcher.h"
#include "bmppal.h"
#include "kernels/bmpbrushk.h"
#include "kernels/bmpclip.h"
#include "kernels/bmpdiffuse.h"
#include "kernels/bmpmergek.h"
#include "kernels/bmpmergemode.h"

namespace {

/* Source kind by destination kind (1-bit, grey, RGB, CMYK, indexed), 1 where the
 * column holds a kernel. */
const char *const kMergeCells[5][5] = {
    {"110010", "110000", "110000", "000000", "110000"},
    {"110000", "111111", "110000", "000000", "110000"},
    {"110000", "110000", "111111", "000000", "110000"},
    {"000000", "000000", "000000", "111111", "000000"},
    {"100000", "110000", "110000", "000000", "110010"},
};

// Tells only whether a cell holds a working kernel or the inert one, over all 25 source and
// destination pairs and six columns. A real kernel in the wrong cell would pass that, so the named
// checks at the end pin individual cells.
TEST(BmpKernelTabTest, CellsMatchTheHandTable)
{
    // Storage: groups by source in the order RGB, grey, 1-bit, CMYK, indexed.
    const int storedGroup[5] = {2, 1, 0, 3, 4};
    for (int source = 0; source < 5; ++source)
        for (int dest = 0; dest < 5; ++dest)
            for (int column = 0; column < 6; ++column) {
                // The rows of kMergeCells and the groups of the kernel table are ordered
                // differently, hence the translation. For example, source 0 (1-bit) is stored as
                // group 2, so with destination 2 it is looked up in row 5 * 2 + 2 = 12.
                bool real = BmpMergeKernelTable[5 * storedGroup[source] + dest][column] != BmpMergeNone;
                EXPECT_EQ(real, kMergeCells[source][dest][column] == '1')
                    << "source " << source << " destination " << dest << " column " << column;
            }
    // Here the row is the destination kind alone. Row 4, the indexed destination, has working
    // kernels in columns 0 and 1 only; the other rows must be filled in all six columns.
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ(BmpBrushKernelTable[row][column] == BmpInertBrushKernel, row == 4 && column >= 2)
                << row << ", " << column;
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(BmpColorKernelTable[row][column] == BmpColorNone, row == 4 && column >= 2) << row << ", "
                                                                                                 << column;
    // A few cells by name: storage group 0 is the RGB source, group 2 the 1-bit source.
    EXPECT_EQ(BmpMergeKernelTable[2][0], BmpMergeRgb);
    // Rows are 5 * storage group + destination: 6 = 5 * 1 + 1 is grey onto grey, 10 = 5 * 2 + 0 is
    // 1-bit onto 1-bit, 18 = 5 * 3 + 3 is CMYK onto CMYK and 24 = 5 * 4 + 4 is indexed onto
    // indexed.
    EXPECT_EQ(BmpMergeKernelTable[2][5], BmpMergeRgbTwoMaskTranslucent);
    EXPECT_EQ(BmpMergeKernelTable[10][0], BmpMergeCvtBitsToBits);
    EXPECT_EQ(BmpMergeKernelTable[10][4], BmpMergeMonoTwoMask);
    EXPECT_EQ(BmpMergeKernelTable[24][4], BmpMergeIdx8TwoMask);
    EXPECT_EQ(BmpMergeKernelTable[6][3], BmpMergeGreyMaskedTranslucent);
    EXPECT_EQ(BmpMergeKernelTable[18][1], BmpMergeCmykMasked);
    EXPECT_EQ(BmpBrushKernelTable[4][1], BmpBrushIndex8Masked);
    EXPECT_EQ(BmpColorKernelTable[2][3], BmpColorRgbMaskedTranslucent);
}

// Lets unique_ptr release images through BmpDestroy, so they are freed even when a failed ASSERT
// leaves the test early.
struct ImageDeleter {
    void operator()(BmpImage *i) const { BmpDestroy(i); }
};
using ImagePtr = std::unique_ptr<BmpImage, ImageDeleter>;

// Walks the selectors through image kinds, masks and opacity. The steps build on each other: the
// opacity set in ctx and the mask later attached to rgb stay in force for the checks that follow
// them.
TEST(BmpKernelTabTest, Selection)
{
    BmpContext *ctx = BmpCreateContext();
    ASSERT_NE(ctx, nullptr);
    ImagePtr rgb(BmpCreate(BMP_RGB, 8, 8, 0, 0)), cmyk(BmpCreate(BMP_CMYK, 8, 8, 0, 0)),
        four(BmpCreate(BMP_REQ_STD16, 8, 8, 0, 0)), idx(BmpCreate(BMP_REQ_STD236, 8, 8, 0, 0)),
        idx2(BmpCreate(BMP_REQ_STD236, 8, 8, 0, 0));
    ASSERT_TRUE(rgb && cmyk && four && idx && idx2);
    const uint8_t m = 1;
    // A 4-bit image gets the inert kernel from each of the three selectors, even as both sides of
    // a merge.
    EXPECT_EQ(BmpSelectBrushKernel(ctx, four.get(), 1), BmpInertBrushKernel);
    EXPECT_EQ(BmpSelectColorKernel(four.get(), 255), BmpColorNone);
    EXPECT_EQ(BmpSelectMergeKernel(ctx, four.get(), nullptr, four.get(), nullptr), BmpMergeNone);
    // Four combinations of absent and present masks: CMYK and RGB do not merge with each other in
    // either direction, whatever masks are given.
    for (const uint8_t *a : {static_cast<const uint8_t *>(nullptr), &m})
        for (const uint8_t *b : {static_cast<const uint8_t *>(nullptr), &m}) {
            EXPECT_EQ(BmpSelectMergeKernel(ctx, cmyk.get(), a, rgb.get(), b), BmpMergeNone);
            EXPECT_EQ(BmpSelectMergeKernel(ctx, rgb.get(), a, cmyk.get(), b), BmpMergeNone);
        }
    // Below full opacity the masked indexed merge has no kernel, while RGB moves to its
    // translucent one. A null second image selects the kernel of the first image's own kind.
    BmpSetOpacity(ctx, 200);
    EXPECT_EQ(BmpSelectMergeKernel(ctx, idx.get(), &m, idx2.get(), nullptr), BmpMergeNone);
    EXPECT_EQ(BmpSelectMergeKernel(ctx, rgb.get(), nullptr, nullptr, nullptr), BmpMergeRgbTranslucent);
    EXPECT_EQ(BmpSelectBrushKernel(ctx, rgb.get(), 1), BmpBrushRgbMaskedTranslucent);
    // The same two merges as before at full opacity: the indexed pair now has a kernel and RGB
    // gets the plain one.
    BmpSetOpacity(ctx, 255);
    EXPECT_EQ(BmpSelectMergeKernel(ctx, idx.get(), &m, idx2.get(), nullptr), BmpMergeIdx8Masked);
    EXPECT_EQ(BmpSelectMergeKernel(ctx, rgb.get(), nullptr, nullptr, nullptr), BmpMergeRgb);
    // A null context counts as fully opaque, since this gives the two-mask kernel without
    // translucency.
    EXPECT_EQ(BmpSelectMergeKernel(nullptr, rgb.get(), &m, rgb.get(), &m), BmpMergeRgbTwoMask);
    EXPECT_EQ(BmpSelectMergeKernel(ctx, nullptr, nullptr, rgb.get(), nullptr), BmpMergeNone);
    // The colour selector takes no mask argument, so it has to find this mask in the image. For
    // the brush selector the image's mask and the flag add up: flag 1 now gives the two-mask
    // kernel and flag 0 the one-mask kernel.
    rgb->mask = BmpCreateMask(8, 8);
    EXPECT_EQ(BmpSelectColorKernel(rgb.get(), 255), BmpColorRgbMasked);
    EXPECT_EQ(BmpSelectColorKernel(rgb.get(), 10), BmpColorRgbMaskedTranslucent);
    EXPECT_EQ(BmpSelectBrushKernel(nullptr, rgb.get(), 1), BmpBrushRgbMasked2);
    EXPECT_EQ(BmpSelectBrushKernel(nullptr, rgb.get(), 0), BmpBrushRgbMasked);

    // Row state of a rectangle of the RGB image with its mask, from a grey image.
    ImagePtr grey(BmpCreate(BMP_GREY, 8, 8, 0, 0));
    BmpRowState state;
    uint8_t *dstRow = nullptr, *dstMask = nullptr;
    const uint8_t *dstRegion = nullptr, *srcRow = nullptr, *srcRegion = nullptr, *srcMask = nullptr;
    // Rectangles are left, top, right, bottom with both edges included and top the larger row
    // number. So dr is 5 - 2 + 1 = 4 pixels wide and its first row is the bottom one, row 3.
    BmpRect dr{2, 6, 5, 3}, sr{1, 4, 4, 1};
    BmpSetOpacity(ctx, 255);
    BmpSetMergeMode(ctx, 7);
    BmpSetupRowState(&state, ctx, &dstRow, &dstRegion, &dstMask, &srcRow, &srcRegion, &srcMask, rgb.get(), &dr,
                     grey.get(), &sr, 8);
    EXPECT_EQ(state.width, 4);
    EXPECT_EQ(dstRow, BmpPixelAddress(rgb.get(), 2, 3));
    EXPECT_EQ(srcRow, BmpPixelAddress(grey.get(), 1, 1));
    // A mask holds one byte a pixel, so pixel (2, 3) lies three strides and two bytes in. The grey
    // source has no mask, which leaves srcMask null.
    EXPECT_EQ(dstMask, rgb->mask->data + 3 * rgb->mask->stride + 2);
    EXPECT_EQ(srcMask, nullptr);
    EXPECT_EQ(state.mergeMode, 7);
    EXPECT_EQ(state.opacity, 255);
    // One mask, on the destination, and opacity 255 lead to the masked kernel without
    // translucency.
    EXPECT_EQ(state.kernel, BmpMergeRgbFromGreyMasked);
    BmpDestroyContext(ctx);
}

// Kind 0 gives -300 to 300 and kind 1 gives -30 to 30, where segments often touch edges and
// corners. Any other kind uses all 32 bits, so the difference of two coordinates can exceed the
// int32_t range.
int32_t RandomCoordinate(std::mt19937 &random, int kind)
{
    switch (kind) {
    case 0: return static_cast<int32_t>(random() % 601) - 300;
    case 1: return static_cast<int32_t>(random() % 61) - 30;
    default: return static_cast<int32_t>(random());
    }
}

TEST(BmpKernelTabTest, ClipLineRecords)
{
    // The expected ends are rounded to whole pixels. From (-3, 0) to (7, 4) the line crosses x = 0
    // at y = 4 * 3 / 10 = 1.2, hence (0, 1). The line from (0, 1) to (10, 11) is at y = 6 when x =
    // 5, so it misses the one-pixel rectangle at (5, 5).
    struct Case {
        BmpPoint a, b;
        BmpRect r;
        int accepted;
        BmpPoint ca, cb;
    } cases[] = {
        {{-50, 50}, {250, 50}, {-1, 100, 200, -1}, 1, {-1, 50}, {200, 50}},
        {{10, 10}, {20, 20}, {-1, 100, 200, -1}, 1, {10, 10}, {20, 20}},
        {{-50, -50}, {-10, 300}, {-1, 100, 200, -1}, 0, {}, {}},
        {{-5, 5}, {5, -5}, {0, 10, 10, 0}, 1, {0, 0}, {0, 0}},
        {{-3, 0}, {7, 4}, {0, 100, 100, 0}, 1, {0, 1}, {7, 4}},
        {{3, 0}, {-7, 4}, {-100, 100, 0, 0}, 1, {0, 1}, {-7, 4}},
        {{0, 0}, {10, 10}, {5, 5, 5, 5}, 1, {5, 5}, {5, 5}},
        {{0, 1}, {10, 11}, {5, 5, 5, 5}, 0, {}, {}},
    };
    for (const Case &c : cases) {
        BmpPoint a{}, b{};
        int got = BmpClipLine(&a, &b, &c.a, &c.b, &c.r);
        EXPECT_EQ(got != 0, c.accepted != 0) << c.a.x << ", " << c.a.y;
        // The clipped ends are compared only for an accepted segment; after a rejection their
        // content is not specified here.
        if (got && c.accepted) {
            EXPECT_EQ(a.x, c.ca.x);
            EXPECT_EQ(a.y, c.ca.y);
            EXPECT_EQ(b.x, c.cb.x);
            EXPECT_EQ(b.y, c.cb.y);
        }
    }
    std::mt19937 random(2718);
    FILE *out = std::fopen("clip.bin", "wb");
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 100000; ++i) {
        int kind = i % 3;
        // Braces evaluate their initialisers from left to right, so the order of the random draws
        // is fixed and the seed gives the same records on each run.
        BmpPoint a{RandomCoordinate(random, kind), RandomCoordinate(random, kind)};
        BmpPoint b{RandomCoordinate(random, kind), RandomCoordinate(random, kind)};
        int32_t x0 = RandomCoordinate(random, kind), x1 = RandomCoordinate(random, kind);
        int32_t y0 = RandomCoordinate(random, kind), y1 = RandomCoordinate(random, kind);
        // Sorting the coordinates keeps left <= right and bottom <= top.
        BmpRect r{std::min(x0, x1), std::max(y0, y1), std::max(x0, x1), std::min(y0, y1)};
        // Since 7 and 3 have no common factor, these single-point segments fall in all three
        // coordinate ranges.
        if (i % 7 == 0) // degenerate segments and rectangles
            b = a;
        BmpPoint ca{}, cb{};
        // The record is 13 int32_t values: segment, rectangle, verdict and clipped segment. The
        // reader of clip.bin depends on this order, and rejected segments are written too.
        int32_t record[13] = {a.x, a.y, b.x, b.y, r.left, r.top, r.right, r.bottom, 0, 0, 0, 0, 0};
        record[8] = BmpClipLine(&ca, &cb, &a, &b, &r) ? 1 : 0;
        record[9] = ca.x, record[10] = ca.y, record[11] = cb.x, record[12] = cb.y;
        std::fwrite(record, sizeof record, 1, out);
    }
    std::fclose(out);
}

TEST(BmpKernelTabTest, DiffusionRecords)
{
    std::mt19937 random(1618);
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_COLOUR, 40);
    BmpPalette *source = BmpCreatePalette(BMP_PAL_COLOUR, 256);
    ASSERT_TRUE(palette && source);
    for (int i = 0; i < 120; ++i)
        palette->entries[i] = static_cast<uint8_t>(random());
    // 256 entries of three bytes, enough for any index byte the random source rows can hold.
    for (int i = 0; i < 768; ++i)
        source->entries[i] = static_cast<uint8_t>(random());
    // Attached once the entries are final; its palette->lookup is passed to all three kernels
    // below.
    ASSERT_EQ(BmpPaletteAttachMatcher(palette, 1), 1);
    FILE *out = std::fopen("diffuse.bin", "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(palette->entries, 1, 120, out);
    std::fwrite(source->entries, 1, 768, out);
    const int sizes[][2] = {{37, 23}, {1, 9}, {29, 1}, {16, 16}};
    for (int kind = 0; kind < 3; ++kind)
        for (const auto &size : sizes) {
            const int w = size[0], h = size[1], bpp = kind == 0 ? 3 : 1;
            // Rows are padded to four bytes: 37 RGB pixels take 111 bytes in a stride of 112, and
            // 37 indices take a stride of 40.
            const int srcStride = (w * bpp + 3) & ~3, dstStride = (w + 3) & ~3;
            // The fill value 0xEE is 238, outside the 40-colour palette, so a pixel that a kernel
            // skipped stands out in the file.
            std::vector<uint8_t> src(srcStride * h), dst(dstStride * h, 0xEE);
            for (uint8_t &v : src)
                v = static_cast<uint8_t>(random());
            // Three channels for two pixels more than the width, zeroed anew for each run so that
            // no error carries over from the previous image.
            std::vector<int16_t> errors(3 * (w + 2), 0);
            int result = 0;
            if (kind == 0)
                result = BmpDiffuseRgbToPalette(nullptr, w, h, dst.data(), palette, dstStride, src.data(), srcStride,
                                                errors.data(), 0, palette->lookup);
            else if (kind == 1)
                result = BmpDiffuseGreyToPalette(nullptr, w, h, dst.data(), palette, dstStride, src.data(),
                                                 srcStride, errors.data(), 0, palette->lookup);
            else
                result = BmpDiffuseIndexToPalette(nullptr, w, h, dst.data(), palette, dstStride, src.data(), source,
                                                  srcStride, errors.data(), 0, palette->lookup);
            EXPECT_EQ(result, 1);
            const int32_t header[3] = {kind, w, h};
            std::fwrite(header, sizeof header, 1, out);
            // Rows go out without their padding, so the reader needs only the kind, width and
            // height from the header.
            for (int y = 0; y < h; ++y)
                std::fwrite(&src[y * srcStride], 1, w * bpp, out);
            for (int y = 0; y < h; ++y)
                std::fwrite(&dst[y * dstStride], 1, w, out);
        }
    std::fclose(out);
    BmpDestroyPalette(palette);
    BmpDestroyPalette(source);
}

// A progress callback that returns 0 asks the running operation to stop.
int StopAtOnce(uint32_t, uint32_t, uintptr_t)
{
    return 0;
}

TEST(BmpKernelTabTest, DiffusionStopsWhenAsked)
{
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_GREY_RAMP, 0);
    ASSERT_EQ(BmpPaletteAttachMatcher(palette, 1), 1);
    BmpContext *ctx = BmpCreateContext();
    ctx->progress = StopAtOnce;
    std::vector<uint8_t> src(8 * 40, 100), dst(8 * 40, 0xEE);
    std::vector<int16_t> errors(3 * 10, 0);
    // The kernel may finish some rows before it asks the callback, so the test requires only a
    // result of 0 and an untouched last row out of 40.
    int result = BmpDiffuseGreyToPalette(ctx, 8, 40, dst.data(), palette, 8, src.data(), 8, errors.data(), 0,
                                         palette->lookup);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(dst.back(), 0xEE); // the last row was never reached
    BmpDestroyContext(ctx);
    BmpDestroyPalette(palette);
}

} // namespace
