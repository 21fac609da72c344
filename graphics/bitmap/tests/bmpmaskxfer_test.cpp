// Mask, region and source-mask transfers: random transfers of all seventeen pairs in
// modes 7-13 and the automatic mode (destination regions and masks, source regions and
// masks present or not, 1-bit sides at every offset) go to masked.bin, where numpy ports
// of the mask blends and the normal merge weights check every pixel. The documented
// span cases, refusals and inert combinations are checked here.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <vector>

#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/bmprowconv.h"
#include "graphics/bitmap/tests/bmptestdump.h"
#include "graphics/bitmap/kernels/bmpcopy.h"
#include "graphics/bitmap/kernels/bmpmergek.h"

namespace {

const TestPair *const kPairs = kTestPairs;

class Maker {
public:
    explicit Maker(unsigned start) : random_(start)
    {
        std236_ = BmpCreatePalette(BMP_PAL_STD236, 0);
        colour_ = BmpCreatePalette(BMP_PAL_COLOUR, 256);
        for (int e = 0; e < 256; ++e)
            BmpSetPaletteEntry(colour_, e, Byte(), Byte(), Byte());
    }
    ~Maker()
    {
        BmpDestroyPalette(std236_);
        BmpDestroyPalette(colour_);
    }
    int Byte() { return static_cast<int>(random_() & 255); }
    int32_t Below(int32_t n) { return static_cast<int32_t>(random_() % static_cast<uint32_t>(n)); }
    /* Indexed destinations on the standard palette, indexed sources on a random one. */
    BmpImage *Make(uint32_t type, int32_t w, int32_t h, bool destination)
    {
        BmpPalette *palette = destination ? std236_ : colour_;
        BmpImage *image =
            type == BMP_INDEXED ? BmpCreateIndexed(palette, w, h, 8, 1, 0, 0) : BmpCreate(type, w, h, 0, 0);
        if (!image)
            return nullptr;
        for (uint32_t i = 0; i < image->size; ++i) {
            const uint32_t r = random_();
            image->pixels[i] = r % 4 == 0 ? static_cast<uint8_t>(r >> 8 & 1 ? 255 : 0) : static_cast<uint8_t>(r >> 8);
            if (type == BMP_INDEXED)
                image->pixels[i] = static_cast<uint8_t>(image->pixels[i] % BmpGetPaletteCount(palette));
        }
        return image;
    }

private:
    std::mt19937 random_;
    BmpPalette *std236_, *colour_;
};

// Modes in the order the checker knows them; 14 is the automatic mode.
const int kModes[] = {
    BMP_BLIT_DST_MASK,        BMP_BLIT_SRC_REGION,        BMP_BLIT_SRC_REGION_DST_MASK,      BMP_BLIT_SRC_MASK,
    BMP_BLIT_SRC_MASK_REGION, BMP_BLIT_SRC_MASK_DST_MASK, BMP_BLIT_SRC_MASK_REGION_DST_MASK, BMP_BLIT_AUTO};

TEST(BmpMaskXferTest, AllPairsForPython)
{
    Maker maker(5150);
    FILE *file = std::fopen("masked.bin", "wb");
    ASSERT_NE(file, nullptr);
    int written = 0;
    for (int mode : kModes)
        for (int pair = 0; pair < BMP_PAIR_COUNT; ++pair)
            for (int round = 0; round < 10; ++round) {
                SCOPED_TRACE(::testing::Message() << "mode " << mode << " pair " << pair << " round " << round);
                const bool dstRegion = round & 1, dstMask = round % 5 != 4, srcRegion = round % 3 != 2;
                const bool srcMask = mode != BMP_BLIT_AUTO || round % 4 < 2;
                const int32_t w = 1 + maker.Below(30), h = 1 + maker.Below(4);
                const int32_t dx = maker.Below(17), dy = maker.Below(3), sx = maker.Below(17), sy = maker.Below(3);
                BmpImage *dst = maker.Make(kPairs[pair].dst, dx + w + maker.Below(5), dy + h + maker.Below(2), true);
                BmpImage *src = maker.Make(kPairs[pair].src, sx + w + maker.Below(5), sy + h + maker.Below(2), false);
                ASSERT_TRUE(dst && src);
                BmpImage *dstStencil = nullptr, *srcStencil = nullptr, *dstGrey = nullptr, *srcGrey = nullptr;
                if (dstRegion) {
                    dstStencil = maker.Make(BMP_MONO, dst->width, dst->height, false);
                    BmpSetRegion(dst, BmpRegionFromMono(dstStencil));
                }
                if (srcRegion) {
                    srcStencil = maker.Make(BMP_MONO, src->width, src->height, false);
                    BmpSetRegion(src, BmpRegionFromMono(srcStencil));
                }
                if (dstMask) {
                    dstGrey = maker.Make(BMP_GREY, dst->width, dst->height, false);
                    BmpSetMask(dst, BmpMaskFromGrey(dstGrey));
                }
                if (srcMask) {
                    srcGrey = maker.Make(BMP_GREY, src->width, src->height, false);
                    BmpSetMask(src, BmpMaskFromGrey(srcGrey));
                }
                BmpImage *before = BmpDuplicate(dst);
                const int result = BmpBlit(nullptr, dst, dx, dy, w, h, src, sx, sy, w, h, mode);
                const int32_t head[16] = {mode,       pair,       result, dx, dy + h - 1, dx + w - 1, dy, sx,
                                          sy + h - 1, sx + w - 1, sy,     0,  0,          0,          0,  0};
                std::fwrite(head, sizeof head, 1, file);
                for (const BmpImage *image : {src, before, dst, dstStencil, srcStencil, dstGrey, srcGrey})
                    DumpImage(file, image);
                ++written;
                for (BmpImage *image : {before, dst, src, dstStencil, srcStencil, dstGrey, srcGrey})
                    BmpDestroy(image);
            }
    std::fclose(file);
    EXPECT_GT(written, 0);
}

BmpRegion *RowRegion(int32_t width, std::vector<std::pair<int, int>> spans)
{
    BmpImage *bits = BmpCreate(BMP_MONO, width, 1, 0, 0);
    BmpFillBytes(bits, 0);
    for (auto span : spans)
        for (int x = span.first; x < span.second; ++x)
            bits->pixels[x >> 3] |= static_cast<uint8_t>(0x80 >> (x & 7));
    BmpRegion *region = BmpRegionFromMono(bits);
    BmpDestroy(bits);
    return region;
}

// Source region spans [0, 3) and [5, 9), source from x = 2 width 6 onto x = 10: pixels
// 10, 13, 14 and 15 change. Twice the size is refused; mode 9 without a destination
// mask equals mode 8; a source without a region or mask is refused.
TEST(BmpMaskXferTest, RegionSpansAndRefusals)
{
    for (int mode : {BMP_BLIT_SRC_REGION, BMP_BLIT_SRC_REGION_DST_MASK}) {
        BmpImage *src = BmpCreate(BMP_GREY, 12, 1, 0, 0), *dst = BmpCreate(BMP_GREY, 20, 1, 0, 0);
        for (int i = 0; i < 12; ++i)
            src->pixels[i] = static_cast<uint8_t>(100 + i);
        BmpFillBytes(dst, 0);
        BmpSetRegion(src, RowRegion(12, {{0, 3}, {5, 9}}));
        ASSERT_EQ(BmpBlit(nullptr, dst, 10, 0, 6, 1, src, 2, 0, 6, 1, mode), 1);
        const int want[20] = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 102, 0, 0, 105, 106, 107, 0, 0, 0, 0};
        for (int x = 0; x < 20; ++x)
            EXPECT_EQ(dst->pixels[x], want[x]) << mode << " " << x;
        EXPECT_EQ(BmpBlit(nullptr, dst, 0, 0, 3, 1, src, 0, 0, 6, 1, mode), 0);
        BmpDestroy(dst);
        BmpDestroy(src);
    }
    BmpImage *a = BmpCreate(BMP_GREY, 4, 1, 0, 0), *b = BmpCreate(BMP_GREY, 4, 1, 0, 0);
    BmpFillBytes(a, 9);
    BmpFillBytes(b, 200);
    for (int mode : {BMP_BLIT_DST_MASK, BMP_BLIT_SRC_REGION, BMP_BLIT_SRC_MASK, BMP_BLIT_SRC_MASK_REGION_DST_MASK})
        EXPECT_EQ(BmpBlit(nullptr, a, 0, 0, 4, 1, b, 0, 0, 4, 1, mode), 0) << mode;
    EXPECT_EQ(a->pixels[0], 9);
    BmpDestroy(a);
    BmpDestroy(b);
}

// A 1-bit destination from column 13 under a destination region span from column 16:
// the first merged pixel is bit 128 of byte 2; columns 13-15 stay.
TEST(BmpMaskXferTest, BitOffsetsUnderSpans)
{
    BmpImage *dst = BmpCreate(BMP_MONO, 32, 1, 0, 0), *src = BmpCreate(BMP_GREY, 8, 1, 0, 0);
    BmpFillBytes(dst, 0);
    BmpFillBytes(src, 255);
    BmpSetRegion(dst, RowRegion(32, {{16, 32}}));
    BmpMask *mask = BmpCreateMask(8, 1);
    BmpFillMask(mask, 255);
    BmpSetMask(src, mask);
    ASSERT_EQ(BmpBlit(nullptr, dst, 13, 0, 5, 1, src, 0, 0, 5, 1, BMP_BLIT_SRC_MASK), 1);
    EXPECT_EQ(dst->pixels[1], 0);
    EXPECT_EQ(dst->pixels[2], 0xc0);
    BmpDestroy(dst);
    BmpDestroy(src);
}

// The engine's row writer with flag 8: one row put through the destination-mask
// procedure of the image's own type writes what the masked transfer writes, only inside
// the destination's region and weighted by its mask (1-bit from an odd column).
TEST(BmpMaskXferTest, PutRowThroughTheMaskKeepsTheRegion)
{
    Maker maker(77);
    for (uint32_t type : {BMP_MONO, BMP_GREY, BMP_RGB, BMP_CMYK, BMP_INDEXED}) {
        SCOPED_TRACE(::testing::Message() << "type " << type);
        BmpImage *src = maker.Make(type, 24, 1, true), *blitted = maker.Make(type, 24, 1, true);
        ASSERT_TRUE(src && blitted);
        BmpImage *put = BmpDuplicate(blitted), *grey = maker.Make(BMP_GREY, 24, 1, false);
        ASSERT_TRUE(put && grey);
        BmpImage *before = BmpDuplicate(put);
        for (BmpImage *image : {blitted, put}) {
            BmpSetRegion(image, RowRegion(24, {{5, 9}, {14, 22}}));
            BmpSetMask(image, BmpMaskFromGrey(grey));
        }
        ASSERT_EQ(BmpBlit(nullptr, blitted, 3, 0, 18, 1, src, 1, 0, 18, 1, BMP_BLIT_DST_MASK), 1);

        const BmpRowProc proc = BmpSelectPutRowProc(put, 8);
        ASSERT_NE(proc, nullptr);
        BmpRowState state;
        uint8_t *dstRow = nullptr, *dstMask = nullptr;
        const uint8_t *dstRegion = nullptr, *srcRow = nullptr, *srcRegion = nullptr, *srcMask = nullptr;
        const BmpRect dr{3, 0, 20, 0}, sr{1, 0, 18, 0};
        BmpSetupRowState(&state, nullptr, &dstRow, &dstRegion, &dstMask, &srcRow, &srcRegion, &srcMask, put, &dr, src,
                         &sr, 1 | 8);
        ASSERT_NE(dstRegion, nullptr);
        ASSERT_NE(dstMask, nullptr);
        EXPECT_EQ(proc(&state, dstRow, dstRegion, dstMask, srcRow, nullptr, nullptr), 1);

        for (uint32_t i = 0; i < put->size && i < blitted->size; ++i)
            EXPECT_EQ(put->pixels[i], blitted->pixels[i]) << "byte " << i;
        // Outside the region (columns 3, 4 and 9-13 of the rectangle) nothing changed.
        const int pixelBytes = type == BMP_RGB ? 3 : type == BMP_CMYK ? 4 : 1;
        if (type != BMP_MONO) {
            for (int x : {3, 4, 9, 13})
                for (int b = 0; b < pixelBytes; ++b) {
                    EXPECT_EQ(put->pixels[x * pixelBytes + b], before->pixels[x * pixelBytes + b]) << "column " << x;
                }
        }
        for (BmpImage *image : {src, blitted, put, grey, before})
            BmpDestroy(image);
    }
}

// Inert cells: RGB from grey at opacity 128 through the source mask, and 1-bit from
// indexed through it, leave the destination and answer 1; grey from grey at opacity 128
// with both masks merges.
TEST(BmpMaskXferTest, InertCells)
{
    BmpContext *ctx = BmpCreateContext();
    ctx->opacity = 128;
    BmpImage *rgb = BmpCreate(BMP_RGB, 4, 1, 0, 0), *grey = BmpCreate(BMP_GREY, 4, 1, 0, 0);
    BmpFillBytes(rgb, 10);
    BmpFillBytes(grey, 250);
    BmpMask *mask = BmpCreateMask(4, 1);
    BmpFillMask(mask, 255);
    BmpSetMask(grey, mask);
    EXPECT_EQ(BmpBlit(ctx, rgb, 0, 0, 4, 1, grey, 0, 0, 4, 1, BMP_BLIT_SRC_MASK), 1);
    EXPECT_EQ(rgb->pixels[0], 10);
    BmpImage *grey2 = BmpCreate(BMP_GREY, 4, 1, 0, 0);
    BmpFillBytes(grey2, 10);
    BmpMask *mask2 = BmpCreateMask(4, 1);
    BmpFillMask(mask2, 255);
    BmpSetMask(grey2, mask2);
    EXPECT_EQ(BmpBlit(ctx, grey2, 0, 0, 4, 1, grey, 0, 0, 4, 1, BMP_BLIT_SRC_MASK_DST_MASK), 1);
    EXPECT_NE(grey2->pixels[0], 10);

    BmpPalette *palette = BmpCreatePalette(BMP_PAL_STD236, 0);
    BmpImage *idx = BmpCreateIndexed(palette, 4, 1, 8, 1, 0, 0), *bits = BmpCreate(BMP_MONO, 4, 1, 0, 0);
    BmpFillBytes(idx, 215);
    BmpFillBytes(bits, 0);
    BmpMask *mask3 = BmpCreateMask(4, 1);
    BmpFillMask(mask3, 255);
    BmpSetMask(idx, mask3);
    EXPECT_EQ(BmpBlit(nullptr, bits, 0, 0, 4, 1, idx, 0, 0, 4, 1, BMP_BLIT_SRC_MASK), 1);
    EXPECT_EQ(bits->pixels[0], 0);
    BmpDestroy(bits);
    BmpDestroy(idx);
    BmpDestroyPalette(palette);
    BmpDestroy(grey2);
    BmpDestroy(grey);
    BmpDestroy(rgb);
    BmpDestroyContext(ctx);
}

// Combining regions with AND, OR, XOR and AND NOT gives the set operations of their
// pixels (numpy checks the same on random regions in masked.bin's companion file).
TEST(BmpMaskXferTest, CombineRegionsForPython)
{
    Maker maker(77);
    FILE *file = std::fopen("combine.bin", "wb");
    ASSERT_NE(file, nullptr);
    for (int mode : {BMP_BLIT_AND, BMP_BLIT_OR, BMP_BLIT_XOR, BMP_BLIT_AND_NOT})
        for (int round = 0; round < 6; ++round) {
            BmpImage *a = maker.Make(BMP_MONO, 40 + maker.Below(20), 6 + maker.Below(5), false);
            BmpImage *b = maker.Make(BMP_MONO, 40 + maker.Below(20), 6 + maker.Below(5), false);
            BmpRegion *ra = BmpRegionFromMono(a), *rb = BmpRegionFromMono(b);
            const int32_t x = maker.Below(10), y = maker.Below(3), x2 = maker.Below(10), y2 = maker.Below(3);
            const int32_t w = 1 + maker.Below(30), h = 1 + maker.Below(3);
            const int result = BmpCombineRegion(ra, x, y, w, h, rb, x2, y2, mode);
            EXPECT_EQ(result, 1);
            BmpImage *out = BmpRegionToMono(ra);
            ASSERT_NE(out, nullptr);
            const int32_t head[8] = {mode, result, x, y, w, h, x2, y2};
            std::fwrite(head, sizeof head, 1, file);
            DumpImage(file, a);
            DumpImage(file, b);
            DumpImage(file, out);
            BmpDestroy(out);
            BmpDestroyRegion(ra);
            BmpDestroyRegion(rb);
            BmpDestroy(a);
            BmpDestroy(b);
        }
    std::fclose(file);
}

} // namespace

// A stencil's coverage straight into a mask gives what the averaging transfer of the
// whole stencil gives, for every factor and widths that end inside a byte; the span it
// reports for a row runs from its first to its last column with any coverage.
TEST(BmpMaskXferTest, StencilCoverageAsTheAveragingTransfer)
{
    const struct {
        int f;
        int32_t w, h;
        int fill; // 0 random bits, 1 none, 2 one bit in the last cell, 3 every bit
    } cases[] = {{1, 13, 5, 0}, {2, 37, 9, 0}, {4, 21, 7, 0}, {4, 64, 3, 0}, {8, 11, 6, 0},
                 {4, 9, 6, 1}, {8, 5, 4, 2}, {2, 19, 3, 2}, {4, 7, 5, 3}};
    std::mt19937 random(20261216);
    for (const auto &c : cases) {
        BmpImage *stencil = BmpCreate(BMP_MONO, c.w * c.f, c.h * c.f, 0, 0);
        BmpMask *fast = BmpCreateMask(c.w, c.h), *slow = BmpCreateMask(c.w, c.h);
        ASSERT_TRUE(stencil && fast && slow);
        BmpFillBytes(stencil, 0);
        for (int32_t y = 0; y < stencil->height; ++y)
            for (int32_t x = 0; x < stencil->width; ++x) {
                const bool last = x == stencil->width - 1 && y == c.f;
                const bool on = c.fill == 0 ? random() % 3 == 0 : c.fill == 3 || (c.fill == 2 && last);
                if (on)
                    stencil->pixels[y * stencil->stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
            }
        BmpFillMask(fast, 77);
        BmpFillMask(slow, 0);
        std::vector<int32_t> spans(static_cast<size_t>(c.h) * 2, 99);
        ASSERT_EQ(BmpMaskFromStencil(fast, stencil, c.f, spans.data()), 1) << c.f << " " << c.w;
        BmpImage *view = BmpMaskAsImage(slow);
        BmpContext *average = BmpCreateContext();
        BmpSetResampleMode(average, 2);
        ASSERT_NE(BmpBlit(average, view, 0, 0, c.w, c.h, stencil, 0, 0, stencil->width, stencil->height,
                          BMP_BLIT_COPY), 0);
        int covered = 0;
        for (int32_t y = 0; y < c.h; ++y) {
            int32_t first = c.w, last = -1;
            for (int32_t x = 0; x < c.w; ++x) {
                const uint8_t v = slow->data[y * slow->stride + x];
                EXPECT_EQ(fast->data[y * fast->stride + x], v) << c.f << " " << c.w << " at " << x << "," << y;
                if (v)
                    first = std::min(first, x), last = x;
            }
            const bool none = first > last;
            EXPECT_EQ(spans[2 * y] > spans[2 * y + 1], none) << c.f << " " << c.w << " row " << y;
            if (!none) {
                ++covered;
                EXPECT_EQ(spans[2 * y], first) << c.f << " " << c.w << " row " << y;
                EXPECT_EQ(spans[2 * y + 1], last) << c.f << " " << c.w << " row " << y;
            }
        }
        EXPECT_EQ(c.fill == 1, covered == 0);
        // Another factor, or a stencil not the factor times the mask, is refused.
        EXPECT_EQ(BmpMaskFromStencil(fast, stencil, 3, nullptr), 0);
        EXPECT_EQ(BmpMaskFromStencil(fast, stencil, c.f * 2 > 8 ? 1 : c.f * 2, nullptr), 0);
        BmpDestroyContext(average);
        BmpDestroyImageLike(view);
        BmpDestroyMask(fast);
        BmpDestroyMask(slow);
        BmpDestroy(stencil);
    }
}
