// Kernel tables and selection against a table copied by hand from the kernel list,
// the row state set-up, segment clipping (clip.bin, checked with Python fractions; its
// mirror and quarter-turn symmetry and its three case procedures here) and
// the serpentine diffusion into an arbitrary palette (diffuse.bin, checked against a
// numpy serpentine reference).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmpmatcher.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/kernels/bmpbrushk.h"
#include "graphics/bitmap/kernels/bmpclip.h"
#include "graphics/bitmap/kernels/bmpdiffuse.h"
#include "graphics/bitmap/kernels/bmpditherk.h"
#include "graphics/bitmap/kernels/bmpmergek.h"
#include "graphics/bitmap/kernels/bmpmergemode.h"

namespace bmpkerneltab_test {

/* Source kind by destination kind (1-bit, grey, RGB, CMYK, indexed), 1 where the
 * column holds a kernel. */
const char *const kMergeCells[5][5] = {
    {"110010", "110000", "110000", "000000", "110000"},
    {"110000", "111111", "110000", "000000", "110000"},
    {"110000", "110000", "111111", "000000", "110000"},
    {"000000", "000000", "000000", "111111", "000000"},
    {"100000", "110000", "110000", "000000", "110010"},
};

// Compares only the function pointers in the tables; no kernel runs here. A cell counts as filled
// when it holds something other than the inert kernel, so an entry that is filled but wrong passes
// this loop and is caught only if it is among the cells named at the end.
TEST(BmpKernelTabTest, CellsMatchTheHandTable)
{
    // Storage: groups by source in the order RGB, grey, 1-bit, CMYK, indexed.
    const int storedGroup[5] = {2, 1, 0, 3, 4};
    // The hand table and the stored table order their sources differently, so storedGroup swaps
    // 1-bit and RGB and leaves the other three in place. Grey to RGB is source 1, destination 2,
    // thus row 5 x 1 + 2 = 7; 1-bit to RGB is row 5 x 2 + 2 = 12.
    for (int source = 0; source < 5; ++source)
        for (int dest = 0; dest < 5; ++dest)
            for (int column = 0; column < 6; ++column) {
                bool real = BmpMergeKernelTable[5 * storedGroup[source] + dest][column] != BmpMergeNone;
                EXPECT_EQ(real, kMergeCells[source][dest][column] == '1')
                    << "source " << source << " destination " << dest << " column " << column;
            }
    // Comparing two truth values checks both directions: the indexed row must be inert from column
    // 2 on, and no other cell may be inert.
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 6; ++column)
            EXPECT_EQ(BmpBrushKernelTable[row][column] == BmpInertBrushKernel, row == 4 && column >= 2)
                << row << ", " << column;
    // The colour table has four columns instead of six, as it has none for a second mask.
    for (int row = 0; row < 5; ++row)
        for (int column = 0; column < 4; ++column)
            EXPECT_EQ(BmpColorKernelTable[row][column] == BmpColorNone, row == 4 && column >= 2) << row << ", "
                                                                                                 << column;
    // A few cells by name: storage group 0 is the RGB source, group 2 the 1-bit source.
    EXPECT_EQ(BmpMergeKernelTable[2][0], BmpMergeRgb);
    EXPECT_EQ(BmpMergeKernelTable[2][5], BmpMergeRgbTwoMaskTranslucent);
    // Row 10 is 5 x 2 + 0, 1-bit onto 1-bit. In the same way row 24 is indexed onto indexed, row 6
    // grey onto grey and row 18 CMYK onto CMYK.
    EXPECT_EQ(BmpMergeKernelTable[10][0], BmpMergeCvtBitsToBits);
    EXPECT_EQ(BmpMergeKernelTable[10][4], BmpMergeMonoTwoMask);
    EXPECT_EQ(BmpMergeKernelTable[24][4], BmpMergeIdx8TwoMask);
    EXPECT_EQ(BmpMergeKernelTable[6][3], BmpMergeGreyMaskedTranslucent);
    EXPECT_EQ(BmpMergeKernelTable[18][1], BmpMergeCmykMasked);
    EXPECT_EQ(BmpBrushKernelTable[4][1], BmpBrushIndex8Masked);
    EXPECT_EQ(BmpColorKernelTable[2][3], BmpColorRgbMaskedTranslucent);
}

// Frees an image through BmpDestroy when its pointer leaves scope, which also covers the early
// return of a failed ASSERT.
struct ImageDeleter {
    void operator()(BmpImage *i) const { BmpDestroy(i); }
};
using ImagePtr = std::unique_ptr<BmpImage, ImageDeleter>;

// Checks how kind of image, opacity and the number of masks lead to a kernel. The opacity set on
// the context stays in force until the next call that sets it, so the order of the blocks matters.
TEST(BmpKernelTabTest, Selection)
{
    BmpContext *ctx = BmpCreateContext();
    ASSERT_NE(ctx, nullptr);
    ImagePtr rgb(BmpCreate(BMP_RGB, 8, 8, 0, 0)), cmyk(BmpCreate(BMP_CMYK, 8, 8, 0, 0)),
        four(BmpCreate(BMP_REQ_STD16, 8, 8, 0, 0)), idx(BmpCreate(BMP_REQ_STD236, 8, 8, 0, 0)),
        idx2(BmpCreate(BMP_REQ_STD236, 8, 8, 0, 0));
    ASSERT_TRUE(rgb && cmyk && four && idx && idx2);
    // The selected kernels are compared and not run, so one byte is enough to tell a mask that is
    // present from one that is absent.
    const uint8_t m = 1;
    // An image of the 16-colour kind has no kernels. Selection answers with the inert ones rather
    // than a null pointer, so the result can be called in either case.
    EXPECT_EQ(BmpSelectBrushKernel(ctx, four.get(), 1), BmpInertBrushKernel);
    EXPECT_EQ(BmpSelectColorKernel(four.get(), 255), BmpColorNone);
    EXPECT_EQ(BmpSelectMergeKernel(ctx, four.get(), nullptr, four.get(), nullptr), BmpMergeNone);
    // Runs through all four combinations of destination and source mask, since CMYK and RGB must
    // not meet in any column, in either direction.
    for (const uint8_t *a : {static_cast<const uint8_t *>(nullptr), &m})
        for (const uint8_t *b : {static_cast<const uint8_t *>(nullptr), &m}) {
            EXPECT_EQ(BmpSelectMergeKernel(ctx, cmyk.get(), a, rgb.get(), b), BmpMergeNone);
            EXPECT_EQ(BmpSelectMergeKernel(ctx, rgb.get(), a, cmyk.get(), b), BmpMergeNone);
        }
    BmpSetOpacity(ctx, 200);
    // Opacity 200 with one mask asks for column 3, which is empty for indexed onto indexed. The
    // same call at opacity 255 further down lands in column 1 and finds a real kernel.
    EXPECT_EQ(BmpSelectMergeKernel(ctx, idx.get(), &m, idx2.get(), nullptr), BmpMergeNone);
    // With no source image the choice is made as if the source were of the destination's kind,
    // hence the plain RGB kernels here and below.
    EXPECT_EQ(BmpSelectMergeKernel(ctx, rgb.get(), nullptr, nullptr, nullptr), BmpMergeRgbTranslucent);
    EXPECT_EQ(BmpSelectBrushKernel(ctx, rgb.get(), 1), BmpBrushRgbMaskedTranslucent);
    BmpSetOpacity(ctx, 255);
    EXPECT_EQ(BmpSelectMergeKernel(ctx, idx.get(), &m, idx2.get(), nullptr), BmpMergeIdx8Masked);
    EXPECT_EQ(BmpSelectMergeKernel(ctx, rgb.get(), nullptr, nullptr, nullptr), BmpMergeRgb);
    // A null context counts as fully opaque, so two masks select the two-mask kernel without
    // translucency.
    EXPECT_EQ(BmpSelectMergeKernel(nullptr, rgb.get(), &m, rgb.get(), &m), BmpMergeRgbTwoMask);
    EXPECT_EQ(BmpSelectMergeKernel(ctx, nullptr, nullptr, rgb.get(), nullptr), BmpMergeNone);
    // From here on the RGB image carries a mask of its own, which counts in the selection. The
    // brush flag adds a second one: flag 0 gives the one-mask kernel and flag 1 the two-mask
    // kernel, where flag 1 alone gave one mask before.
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
    // Rectangles list left, top, right, bottom, with top the larger y and all edges included. The
    // width is therefore 5 - 2 + 1 = 4, and the rows start at the left end of the bottom edge, (2,
    // 3) and (1, 1).
    BmpRect dr{2, 6, 5, 3}, sr{1, 4, 4, 1};
    BmpSetOpacity(ctx, 255);
    BmpSetMergeMode(ctx, 7);
    BmpSetupRowState(&state, ctx, &dstRow, &dstRegion, &dstMask, &srcRow, &srcRegion, &srcMask, rgb.get(), &dr,
                     grey.get(), &sr, 8);
    EXPECT_EQ(state.width, 4);
    EXPECT_EQ(dstRow, BmpPixelAddress(rgb.get(), 2, 3));
    EXPECT_EQ(srcRow, BmpPixelAddress(grey.get(), 1, 1));
    // The mask must start at the same pixel as the image row: row 3, column 2, at one byte per
    // pixel.
    EXPECT_EQ(dstMask, rgb->mask->data + 3 * rgb->mask->stride + 2);
    EXPECT_EQ(srcMask, nullptr);
    EXPECT_EQ(state.mergeMode, 7);
    EXPECT_EQ(state.opacity, 255);
    // Only the destination has a mask and the opacity is 255, so grey onto RGB takes its masked,
    // opaque kernel.
    EXPECT_EQ(state.kernel, BmpMergeRgbFromGreyMasked);
    BmpDestroyContext(ctx);
}

// Kind 0 spans -300 to 300, kind 1 -30 to 30, where touching and coinciding edges are frequent,
// kind 2 a million either way, and the default the full 32 bits.
int32_t RandomCoordinate(std::mt19937 &random, int kind)
{
    switch (kind) {
    case 0: return static_cast<int32_t>(random() % 601) - 300;
    case 1: return static_cast<int32_t>(random() % 61) - 30;
    case 2: return static_cast<int32_t>(random() % 2000001) - 1000000;
    default: return static_cast<int32_t>(random());
    }
}

/* Plane maps for the symmetry checks: 0 mirror in x, 1 mirror in y, 2 quarter turn
 * (x, y) -> (y, -x). Coordinates stay far from -2^31 where they are used. */
BmpPoint MapPoint(int map, BmpPoint p)
{
    return map == 0 ? BmpPoint{-p.x, p.y} : map == 1 ? BmpPoint{p.x, -p.y} : BmpPoint{p.y, -p.x};
}

// Negating an axis reverses its order, so the two edges also change places; otherwise left would
// exceed right. Mirrored in x, left -1 and right 200 become left -200 and right 1.
BmpRect MapRect(int map, const BmpRect &r)
{
    if (map == 0)
        return BmpRect{-r.right, r.top, -r.left, r.bottom};
    if (map == 1)
        return BmpRect{r.left, -r.bottom, r.right, -r.top};
    // The turn goes through the clipper's own helper, so the symmetry check also fails if that
    // helper disagrees with MapPoint.
    BmpRect turned;
    BmpClipRectTurn(&turned, &r);
    return turned;
}

TEST(BmpKernelTabTest, ClipLineRecords)
{
    // The fifth and sixth cases mirror each other: the line meets x = 0 at y = 3 x 4 / 10 = 1.2
    // and gives 1 in both. The fourth touches the rectangle only at its corner, so both ends
    // collapse to (0, 0). Refused cases leave the expected points empty, as they aren't compared.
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
    int asymmetric = 0, caseMismatch = 0;
    for (int i = 0; i < 100000; ++i) {
        int kind = i % 4;
        // Braced initialisers are evaluated left to right, so a given seed yields the same
        // coordinates with every compiler. As function arguments the two calls could come in
        // either order.
        BmpPoint a{RandomCoordinate(random, kind), RandomCoordinate(random, kind)};
        BmpPoint b{RandomCoordinate(random, kind), RandomCoordinate(random, kind)};
        int32_t x0 = RandomCoordinate(random, kind), x1 = RandomCoordinate(random, kind);
        int32_t y0 = RandomCoordinate(random, kind), y1 = RandomCoordinate(random, kind);
        // Sorting the random edges keeps left <= right and bottom <= top, which the region tests
        // below take for granted.
        BmpRect r{std::min(x0, x1), std::max(y0, y1), std::max(x0, x1), std::min(y0, y1)};
        // These adjustments run in order and a later one can override an earlier one. At i = 133,
        // a multiple of 7 and 19, the segment ends at the corner and is no longer a single point.
        if (i % 7 == 0) // single-point segments
            b = a;
        if (i % 11 == 0) // single-point rectangles
            r = BmpRect{x0, y0, x0, y0};
        if (i % 13 == 0) // axis-parallel segments
            b.y = a.y;
        if (i % 17 == 0)
            b.x = a.x;
        if (i % 19 == 0) // through a corner of the rectangle
            b = BmpPoint{r.right, r.top};
        // Starting from zero gives the record defined values even where a refused call leaves the
        // points unwritten.
        BmpPoint ca{}, cb{};
        // Thirteen 32-bit integers per record: both input points, the rectangle, the verdict and
        // both clipped points. The program reading clip.bin depends on this order.
        int32_t record[13] = {a.x, a.y, b.x, b.y, r.left, r.top, r.right, r.bottom, 0, 0, 0, 0, 0};
        const int got = BmpClipLine(&ca, &cb, &a, &b, &r) ? 1 : 0;
        record[8] = got;
        record[9] = ca.x, record[10] = ca.y, record[11] = cb.x, record[12] = cb.y;
        std::fwrite(record, sizeof record, 1, out);
        // Leaving here also skips the comparison with the case procedures, so full-range segments
        // are checked only through the file.
        if (kind == 3)
            continue; // mirrors of full-range coordinates could leave 32 bits
        // Mirrored and turned inputs give mirrored and turned outputs.
        for (int map = 0; map < 3; ++map) {
            // Exact equality demands that fractions are treated alike on both sides of zero. If a
            // crossing at 7.5 comes out as 7, its mirror image must be -7; rounding down would
            // give -8 and break the match.
            BmpPoint ma = MapPoint(map, a), mb = MapPoint(map, b), oa{}, ob{};
            BmpRect mr = MapRect(map, r);
            const int mgot = BmpClipLine(&oa, &ob, &ma, &mb, &mr) ? 1 : 0;
            BmpPoint wa = MapPoint(map, ca), wb = MapPoint(map, cb);
            if (mgot != got || (got && (oa.x != wa.x || oa.y != wa.y || ob.x != wb.x || ob.y != wb.y)))
                ++asymmetric;
        }
        // The case procedures give the same as the dispatcher where their first point lies.
        int (*procedure)(BmpPoint *, BmpPoint *, const BmpPoint *, const BmpPoint *, const BmpClipRect *) = nullptr;
        // Points on an edge count as inside. The three procedures cover the inside, the left side
        // and the top left corner; for a first point in one of the other six regions nothing is
        // compared here, and those rest on the mirror and turn checks above.
        if (a.x >= r.left && a.x <= r.right && a.y >= r.bottom && a.y <= r.top)
            procedure = BmpClipLineInside;
        else if (a.x < r.left && a.y >= r.bottom && a.y <= r.top)
            procedure = BmpClipLineEdge;
        else if (a.x < r.left && a.y > r.top)
            procedure = BmpClipLineCorner;
        if (procedure) {
            BmpPoint pa{}, pb{};
            const int pgot = procedure(&pa, &pb, &a, &b, &r) ? 1 : 0;
            if (pgot != got || (got && (pa.x != ca.x || pa.y != ca.y || pb.x != cb.x || pb.y != cb.y)))
                ++caseMismatch;
        }
    }
    std::fclose(out);
    EXPECT_EQ(asymmetric, 0);
    EXPECT_EQ(caseMismatch, 0);
}

TEST(BmpKernelTabTest, ClipCaseProcedures)
{
    const BmpRect r{0, 10, 10, 0};
    BmpPoint a{}, b{};
    const BmpPoint inside{5, 5}, left{-5, 5}, corner{-5, 15}, away{20, -5};
    // Each procedure refuses a first point outside its own region.
    EXPECT_EQ(BmpClipLineInside(&a, &b, &left, &away, &r), 0);
    // The refusal is the same 0 as for a segment that misses, so a caller must pick the right
    // procedure first and can't tell the two from the result.
    EXPECT_EQ(BmpClipLineEdge(&a, &b, &inside, &away, &r), 0);
    EXPECT_EQ(BmpClipLineCorner(&a, &b, &left, &away, &r), 0);
    // At x = 10 the line is at 5 - 50 / 15 = 1.67, expected as 2.
    ASSERT_EQ(BmpClipLineInside(&a, &b, &inside, &away, &r), 1);
    EXPECT_TRUE(a.x == 5 && a.y == 5 && b.x == 10 && b.y == 2) << b.x << ", " << b.y; // 5 - 50 / 15
    // The line enters at x = 0 with y = 5 - 50 / 25 = 3 and leaves at y = 0 with x = 7.5, which is
    // expected as 7.
    ASSERT_EQ(BmpClipLineEdge(&a, &b, &left, &away, &r), 1);
    EXPECT_TRUE(a.x == 0 && a.y == 3 && b.x == 7 && b.y == 0) << a.y << " " << b.x << ", " << b.y; // -5 + 125 / 10
    // At x = 0 the line is still at y = 11, above the rectangle, so it enters through the top at x
    // = 1.25, expected as 1. It leaves on the right at y = 15 - 300 / 25 = 3.
    ASSERT_EQ(BmpClipLineCorner(&a, &b, &corner, &away, &r), 1);
    EXPECT_TRUE(a.x == 1 && a.y == 10 && b.x == 10 && b.y == 3) << a.x << " " << b.x << ", " << b.y; // top first
    const BmpPoint behind{-1, 3};
    EXPECT_EQ(BmpClipLineEdge(&a, &b, &left, &behind, &r), 0); // P2 still left of x min
    // Under (x, y) -> (y, -x) the old bottom becomes left, the old top right, the negated left top
    // and the negated right bottom.
    const BmpRect wide{-1, 100, 200, -2};
    BmpRect turned;
    BmpClipRectTurn(&turned, &wide);
    EXPECT_TRUE(turned.left == -2 && turned.top == 1 && turned.right == 100 && turned.bottom == -200);
}

/* A random palette of n entries (some repeating an earlier one) with its matcher. */
BmpPalette *RandomPalette(std::mt19937 &random, int n)
{
    // Nothing in this function attaches a matcher; the diffusion test leaves that to the row
    // procedures. The caller has to destroy the palette, and gets null if it can't be created.
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_COLOUR, n);
    if (!palette)
        return nullptr;
    for (int i = 0; i < 3 * n; ++i)
        palette->entries[i] = static_cast<uint8_t>(random());
    // Repeated entries create ties for the nearest colour. Starting at 3 keeps the divisor above
    // zero, and the remainder always names an earlier entry; a palette of two gets no repeats.
    for (int i = 3; i < n; i += 7)
        std::memcpy(palette->entries + 3 * i, palette->entries + 3 * (random() % i), 3);
    return palette;
}

TEST(BmpKernelTabTest, DiffusionRecords)
{
    std::mt19937 random(1618);
    // With 256 entries, every random source byte is a valid index in the indexed runs.
    BmpPalette *source = BmpCreatePalette(BMP_PAL_COLOUR, 256);
    ASSERT_TRUE(source);
    for (int i = 0; i < 768; ++i)
        source->entries[i] = static_cast<uint8_t>(random());
    FILE *out = std::fopen("diffuse.bin", "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(source->entries, 1, 768, out);
    // Besides ordinary sizes this has a single column, a single row and a 2 x 2 image, where a
    // serpentine pass has few or no neighbours to hand its error to.
    const int sizes[][2] = {{37, 23}, {1, 9}, {29, 1}, {16, 16}, {2, 2}};
    const int counts[] = {40, 2, 7, 256};
    for (int count : counts) {
        BmpPalette *palette = RandomPalette(random, count);
        ASSERT_NE(palette, nullptr);
        for (int kind = 0; kind < 3; ++kind)
            for (const auto &size : sizes) {
                const int w = size[0], h = size[1], bpp = kind == 0 ? 3 : 1;
                // Rows are padded to a multiple of four bytes: 37 RGB pixels take 111 bytes and a
                // stride of 112.
                const int srcStride = (w * bpp + 3) & ~3, dstStride = (w + 3) & ~3;
                std::vector<uint8_t> src(srcStride * h), dst(dstStride * h, 0xEE);
                for (uint8_t &v : src)
                    v = static_cast<uint8_t>(random());
                // Three values per pixel, with room for two pixels beyond the width. The buffer is
                // made anew and zeroed for each run, so no error carries over from the last one.
                std::vector<int16_t> errors(3 * (w + 2), 0);
                // The row procedures attach the palette's matcher themselves.
                BmpPaletteDetachMatcher(palette);
                int result = 0;
                if (kind == 0)
                    result = BmpEdRgbToPalette(nullptr, nullptr, errors.data(), w, h, dst.data(), dstStride, palette,
                                               0, src.data(), srcStride, nullptr, 0, 0);
                else if (kind == 1)
                    result = BmpEdGreyToPalette(nullptr, nullptr, errors.data(), w, h, dst.data(), dstStride, palette,
                                                0, src.data(), srcStride, nullptr, 0, 0);
                else
                    result = BmpEdIndexToPalette(nullptr, nullptr, errors.data(), w, h, dst.data(), dstStride,
                                                 palette, 0, src.data(), srcStride, source, 0, 0);
                EXPECT_EQ(result, 1);
                EXPECT_EQ(palette->lookupKind, 1);
                // Record lengths vary with size, kind and palette, so a reader needs this header
                // to find the next record. Rows are written without their padding.
                const int32_t header[4] = {kind, w, h, count};
                std::fwrite(header, sizeof header, 1, out);
                std::fwrite(palette->entries, 1, 3 * count, out);
                for (int y = 0; y < h; ++y)
                    std::fwrite(&src[y * srcStride], 1, w * bpp, out);
                for (int y = 0; y < h; ++y)
                    std::fwrite(&dst[y * dstStride], 1, w, out);
            }
        BmpDestroyPalette(palette);
    }
    // Black and white: 200 becomes white and passes on -55, so the next pixel of 0 sums
    // 7 x -55 = -385, truncated to -24 and limited to black.
    BmpPalette *bw = BmpCreatePalette(BMP_PAL_BLACK_WHITE, 0);
    ASSERT_NE(bw, nullptr);
    ASSERT_EQ(BmpPaletteAttachMatcher(bw, 1), 1);
    const uint8_t grey[4] = {200, 0, 0, 0};
    uint8_t bits[4] = {9, 9, 9, 9};
    std::vector<int16_t> errors(3 * 6, 0);
    EXPECT_EQ(BmpDiffuseGreyToPalette(nullptr, 2, 1, bits, bw, 4, grey, 4, errors.data(), 0, bw->lookup), 1);
    // The output holds palette indices, not grey levels: 1 is white and 0 black. The third byte
    // lies beyond the width of 2 and must keep its 9.
    EXPECT_EQ(bits[0], 1);
    EXPECT_EQ(bits[1], 0);
    EXPECT_EQ(bits[2], 9);
    BmpDestroyPalette(bw);
    std::fclose(out);
    BmpDestroyPalette(source);
}

// Counts the callback's calls. Being global, it has to be reset before each run that checks it.
int stopCalls = 0;

// Returning 0 asks the diffusion to stop.
int StopAtOnce(uint32_t, uint32_t, uintptr_t)
{
    ++stopCalls;
    return 0;
}

TEST(BmpKernelTabTest, DiffusionStopsWhenAsked)
{
    // 45 rows: reports every 2 rows, the first when the countdown of 45 - 40 = 5 runs
    // out at the top of row 4. Stopping there keeps rows 0-3.
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_GREY_RAMP, 0);
    ASSERT_EQ(BmpPaletteAttachMatcher(palette, 1), 1);
    BmpContext *ctx = BmpCreateContext();
    ctx->progress = StopAtOnce;
    // Flat grey 100 is expected to come out as index 100 of the ramp, while 0xEE marks rows that
    // were not reached.
    std::vector<uint8_t> src(8 * 45, 100), dst(8 * 45, 0xEE);
    std::vector<int16_t> errors(3 * 10, 0);
    stopCalls = 0;
    int result = BmpDiffuseGreyToPalette(ctx, 8, 45, dst.data(), palette, 8, src.data(), 8, errors.data(), 0,
                                         palette->lookup);
    EXPECT_EQ(result, 0);
    // One refusal must end the run, with no further report afterwards.
    EXPECT_EQ(stopCalls, 1);
    for (int y = 0; y < 45; ++y)
        EXPECT_EQ(dst[8 * y], y < 4 ? 100 : 0xEE) << "row " << y;
    BmpDestroyContext(ctx);
    BmpDestroyPalette(palette);
}

TEST(BmpKernelTabTest, DiffusionWithoutAMatcherFails)
{
    // A palette no matcher can be made for (no entries) fails the row procedure.
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_COLOUR, 4);
    ASSERT_NE(palette, nullptr);
    // The entry count is overwritten by hand to make attaching fail, and set back before the
    // palette is destroyed.
    palette->count = 0;
    uint8_t src[4] = {1, 2, 3, 4}, dst[4] = {7, 7, 7, 7};
    std::vector<int16_t> errors(3 * 6, 0);
    EXPECT_EQ(BmpEdGreyToPalette(nullptr, nullptr, errors.data(), 4, 1, dst, 4, palette, 0, src, 4, nullptr, 0, 0),
              0);
    // A failed run must leave the destination as it was and the palette without a half-made
    // matcher.
    EXPECT_EQ(dst[0], 7);
    EXPECT_EQ(palette->lookup, nullptr);
    palette->count = 4;
    BmpDestroyPalette(palette);
}

}  // namespace bmpkerneltab_test
