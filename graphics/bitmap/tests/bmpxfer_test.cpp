// The transfer frame and the copy driver: random copies of all seventeen pixel-type
// pairs at equal size (1-bit offsets 0-7), through destination regions, stretched by
// nearest neighbour and interpolated, written with their inputs to xfer.bin, where numpy
// ports of the conversion, index-map and scaling rules check every pixel. The
// documented cases, refusals, progress stops and inert kernel cells are checked here.
#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/bmpxfer.h"
#include "graphics/bitmap/kernels/bmpcopy.h"
#include "graphics/bitmap/tests/bmptestdump.h"

namespace bmpxfer_test {

// Indexed by the BMP_PAIR_ values, so entry order matters: the pair number written to xfer.bin and
// the pixel types used for the images both come from this index.
const TestPair *const kPairs = kTestPairs;

// Source of repeatable test input: a fixed seed feeds one generator that fills the palettes, the
// sizes and the pixels in turn, so adding or dropping a draw shifts all later cases. It owns its
// two palettes, while images from Make belong to the caller.
class Images {
public:
    Images() : random_(2718)
    {
        // The reference to the pointer lets the loop store each new palette in the member array.
        for (BmpPalette *&p : palettes_) {
            p = BmpCreatePalette(BMP_PAL_COLOUR, 256);
            for (int i = 0; i < 256; ++i)
                BmpSetPaletteEntry(p, i, static_cast<int>(random_() & 255), static_cast<int>(random_() & 255),
                                   static_cast<int>(random_() & 255));
            // Attached only after all 256 entries have their colours.
            BmpPaletteAttachMatcher(p, 1);
        }
    }
    ~Images()
    {
        // Indexed images use these palettes without owning them here, so a test destroys its
        // images before its Images object goes out of scope.
        for (BmpPalette *p : palettes_)
            BmpDestroyPalette(p);
    }
    std::mt19937 &Random() { return random_; }
    BmpPalette *Palette(int i) { return palettes_[i]; }
    // Gives 0 to n - 1. n must be positive: zero would divide by zero.
    int32_t Below(int32_t n) { return static_cast<int32_t>(random_() % static_cast<uint32_t>(n)); }

    // The palette matters for BMP_INDEXED alone, so callers may pass one for any type. A failed
    // creation comes back as null, unfilled.
    BmpImage *Make(uint32_t type, int32_t w, int32_t h, BmpPalette *palette = nullptr)
    {
        BmpImage *image = type == BMP_INDEXED ? BmpCreateIndexed(palette, w, h, 8, 1, 0, 0)
                                              : BmpCreate(type, w, h, 0, 0);
        // Fills the whole buffer, row padding included. About one byte in five is forced to 0 or
        // 255, which evenly spread bytes would hit only twice in 256, so solid black, solid white
        // and runs of equal bits turn up often.
        if (image)
            for (uint32_t i = 0; i < image->size; ++i)
                image->pixels[i] = random_() % 5 == 0 ? static_cast<uint8_t>(random_() % 2 * 255)
                                                       : static_cast<uint8_t>(random_());
        return image;
    }

private:
    std::mt19937 random_;
    // Raw owning pointers: a copied Images would destroy both palettes twice, so hand it on by
    // reference.
    BmpPalette *palettes_[2];
};

void Dump(FILE *file, const BmpImage *image)
{
    DumpImage(file, image);
}

// The number of each variant is written to the case header, so reordering them changes what the
// reader of xfer.bin sees. VARIANTS is the count and must stay last.
enum Variant { SAME, SAME_REGION, STRETCH, STRETCH_REGION, SCALED, SCALED_REGION, ONE_ROW, VARIANTS };

// Each pair runs 7 variants of 8 rounds, 56 cases. A case is sized, copied, then written as a
// header followed by four image records: source, destination before, destination after and
// stencil. Only the result code is checked here.
TEST(BmpXferTest, AllPairsForPython)
{
    Images images;
    FILE *file = std::fopen("xfer.bin", "wb");
    ASSERT_NE(file, nullptr);
    BmpContext *ctx = BmpCreateContext();
    ASSERT_NE(ctx, nullptr);
    int written = 0;
    for (int pair = 0; pair < BMP_PAIR_COUNT; ++pair)
        for (int variant = 0; variant < VARIANTS; ++variant)
            for (int round = 0; round < 8; ++round) {
                SCOPED_TRACE(::testing::Message() << "pair " << pair << " variant " << variant << " round " << round);
                BmpPalette *dstPalette = images.Palette(0);
                BmpPalette *srcPalette = images.Palette(round & 1); // shared in half the rounds
                const bool scaled = variant == SCALED || variant == SCALED_REGION;
                const bool region = variant == SAME_REGION || variant == STRETCH_REGION || variant == SCALED_REGION;
                int32_t w = 1 + images.Below(30), h = 1 + images.Below(12);
                int32_t sw = w, sh = h;
                // Rounds 0-3 draw sources of up to 30 x 13, rounds 4-7 up to 70 x 41. As the
                // destination rectangle is at most 30 x 12, the later rounds mostly shrink.
                if (variant != SAME && variant != SAME_REGION) {
                    sw = 1 + images.Below(round < 4 ? 30 : 70);
                    sh = variant == ONE_ROW ? 1 : 2 + images.Below(round < 4 ? 12 : 40);
                    if (round == 2)
                        sh = h; // equal heights still blend
                    if (round == 3)
                        sw = w;
                    // With w = 5 and h = 4 the source becomes 10 x 12, a factor of 2 across and 3
                    // down.
                    if (round == 6 && pair == BMP_PAIR_GREY_FROM_MONO)
                        sw = 2 * w, sh = 3 * h; // the whole-factor reduction
                    // Rounds 2 and 6 may have overwritten the height above, so the single row is
                    // set again.
                    if (variant == ONE_ROW)
                        sh = 1;
                    // Equal sizes would turn a stretch into a plain copy and leave the variant
                    // untested. This can happen by chance, or in round 3 of ONE_ROW when h is 1;
                    // one more column avoids it.
                    if (sw == w && sh == h)
                        sw = w + 1;
                }
                // Horizontal offsets 0-8 cover each bit position in a byte and the start of the
                // next byte.
                const int32_t dx = images.Below(9), dy = images.Below(3), sx = images.Below(9), sy = images.Below(3);
                // The rectangle begins at (dx, dy) and up to 3 columns and 2 rows are left over
                // beyond it, so the dump also shows pixels that the copy must leave alone.
                BmpImage *dst = images.Make(kPairs[pair].dst, dx + w + images.Below(4), dy + h + images.Below(3),
                                            dstPalette);
                BmpImage *src = images.Make(kPairs[pair].src, sx + sw + images.Below(4), sy + sh + images.Below(3),
                                            srcPalette);
                ASSERT_TRUE(dst && src);
                BmpImage *stencil = nullptr;
                if (region) {
                    // Random bits make a ragged region with many short spans. The stencil has the
                    // full destination size and is kept until it is dumped, so the checker can
                    // tell pixel by pixel what was open to writing.
                    stencil = images.Make(BMP_MONO, dst->width, dst->height);
                    BmpSetRegion(dst, BmpRegionFromMono(stencil));
                    ASSERT_NE(dst->region, nullptr);
                }
                // Has to be taken before the copy: it is the only record of the pixels that must
                // survive.
                BmpImage *before = BmpDuplicate(dst);
                // ONE_ROW asks for interpolation too, but the header below marks it as not scaled,
                // because a single source row has no second row to blend with and is copied as
                // nearest.
                BmpSetResampleMode(ctx, scaled || variant == ONE_ROW ? 2 : 1);
                // Odd STRETCH rounds pass no context and are recorded just like the even ones, so
                // a null context has to behave as resampling mode 1.
                const int result = BmpBlit(variant == STRETCH && round & 1 ? nullptr : ctx, dst, dx, dy, w, h, src,
                                           sx, sy, sw, sh, BMP_BLIT_COPY);
                EXPECT_EQ(result, 1);
                // Rectangles go out as left, bottom, right, top with inclusive edges: dx = 3, dy =
                // 1, w = 10, h = 4 gives 3, 4, 12, 1. The reader depends on this order and on the
                // 14 words; the last is always 0.
                const int32_t head[14] = {pair, variant, result, dx, dy + h - 1, dx + w - 1, dy, sx, sy + sh - 1,
                                          sx + sw - 1, sy, scaled ? 1 : 0, region ? 1 : 0, 0};
                std::fwrite(head, sizeof head, 1, file);
                Dump(file, src);
                Dump(file, before);
                Dump(file, dst);
                // Null without a region, which still writes a zero header, so each case keeps four
                // records.
                Dump(file, stencil);
                ++written;
                BmpDestroy(before);
                BmpDestroy(stencil);
                BmpDestroy(dst);
                BmpDestroy(src);
            }
    BmpDestroyContext(ctx);
    std::fclose(file);
    EXPECT_GT(written, 0);
}

// One grey row from a 1-bit source whose rectangle starts at each offset 0-7, and a
// grey source into 1-bit destinations at each offset: pixel k pairs with pixel k.
TEST(BmpXferTest, BitOffsetsStayAligned)
{
    Images images;
    for (int offset = 0; offset < 8; ++offset) {
        SCOPED_TRACE(offset);
        BmpImage *mono = images.Make(BMP_MONO, 40, 1), *grey = BmpCreate(BMP_GREY, 20, 1, 0, 0);
        ASSERT_EQ(BmpBlit(nullptr, grey, 0, 0, 20, 1, mono, offset, 0, 20, 1, BMP_BLIT_COPY), 1);
        for (int k = 0; k < 20; ++k) {
            // The leftmost pixel is the top bit of its byte: pixel 10 is byte 1, bit 5.
            const int bit = (mono->pixels[(offset + k) >> 3] >> (7 - ((offset + k) & 7))) & 1;
            EXPECT_EQ(grey->pixels[k], bit ? 255 : 0) << k;
        }
        BmpImage *back = BmpCreate(BMP_MONO, 40, 1, 0, 0);
        // Cleared first, so that a bit set outside the 20 copied pixels shows up below. With
        // offset 3 the copy covers pixels 3 to 22 and shares its first and last byte with
        // untouched ones.
        BmpFillBytes(back, 0);
        ASSERT_EQ(BmpBlit(nullptr, back, offset, 0, 20, 1, grey, 0, 0, 20, 1, BMP_BLIT_COPY), 1);
        for (int x = 0; x < 40; ++x) {
            // The grey row came from 1-bit pixels and holds only 0 and 255, so this checks
            // alignment and not the exact threshold.
            const int want = x >= offset && x < offset + 20 && grey->pixels[x - offset] >= 128;
            EXPECT_EQ((back->pixels[x >> 3] >> (7 - (x & 7))) & 1, want) << x;
        }
        BmpDestroy(back);
        BmpDestroy(mono);
        BmpDestroy(grey);
    }
}

/* A region of `rows` row records over a width, every row with the given spans. */
BmpRegion *RegionOf(int32_t width, int32_t rows, std::vector<std::pair<int, int>> spans)
{
    // Spans are half-open, first included and second not. All rows are alike, so row order plays
    // no part.
    BmpImage *bits = BmpCreate(BMP_MONO, width, rows, 0, 0);
    BmpFillBytes(bits, 0);
    for (int32_t y = 0; y < rows; ++y)
        for (auto span : spans)
            for (int x = span.first; x < span.second; ++x)
                bits->pixels[y * bits->stride + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    BmpRegion *region = BmpRegionFromMono(bits);
    // The region is used after its bitmap is gone; the caller hands it to an image.
    BmpDestroy(bits);
    return region;
}

TEST(BmpXferTest, RegionSegmentsAndShortRegions)
{
    // Spans [2, 5) and [8, 20), a rectangle from x = 4 of width 10: segments [4, 5), [8, 14).
    BmpImage *dst = BmpCreate(BMP_GREY, 24, 10, 0, 0), *src = BmpCreate(BMP_GREY, 24, 10, 0, 0);
    BmpFillBytes(dst, 7);
    // A source of one value stays 200 under any scaling, so the test looks only at which pixels
    // are written.
    BmpFillBytes(src, 200);
    // The region has 3 rows; the rectangle reaches row 9. Rows past the region are empty.
    BmpSetRegion(dst, RegionOf(24, 3, {{2, 5}, {8, 20}}));
    ASSERT_EQ(dst->region->height, 3);
    BmpContext *ctx = BmpCreateContext();
    for (int resample : {1, 2}) {
        for (int32_t sh : {10, 5, 20}) { // equal size, enlarged and shrunk rows
            SCOPED_TRACE(::testing::Message() << "resample " << resample << " source rows " << sh);
            // Refilled for each case, or pixels painted by the previous one would hide a copy that
            // wrote nothing.
            BmpFillBytes(dst, 7);
            BmpSetResampleMode(ctx, resample);
            ASSERT_EQ(BmpBlit(ctx, dst, 4, 0, 10, 10, src, 0, 0, 10, sh, BMP_BLIT_COPY), 1);
            for (int y = 0; y < 10; ++y)
                for (int x = 0; x < 24; ++x) {
                    const bool inside = y < 3 && ((x >= 4 && x < 5) || (x >= 8 && x < 14));
                    EXPECT_EQ(dst->pixels[y * dst->stride + x], inside ? 200 : 7) << x << "," << y;
                }
        }
    }
    BmpDestroyContext(ctx);
    BmpDestroy(dst);
    BmpDestroy(src);
}

TEST(BmpXferTest, UnsupportedPairsWriteNothing)
{
    Images images;
    BmpPalette *small = BmpCreatePalette(BMP_PAL_STD16, 0);
    struct Case {
        BmpImage *dst, *src;
    } cases[] = {
        {images.Make(BMP_RGB, 9, 4), images.Make(BMP_CMYK, 9, 4)},
        {images.Make(BMP_CMYK, 9, 4), images.Make(BMP_GREY, 9, 4)},
        {BmpCreateIndexed(small, 9, 4, 4, 1, 0, 0), images.Make(BMP_INDEXED, 9, 4, images.Palette(0))},
        {images.Make(BMP_GREY, 9, 4), BmpCreateIndexed(small, 9, 4, 4, 1, 0, 0)},
        {images.Make(BMP_INDEXED, 9, 4, images.Palette(0)), images.Make(BMP_INDEXED, 9, 4, images.Palette(1))},
    };
    // Rectangles reaching outside their images are refused by the driver itself.
    BmpImage *grey = images.Make(BMP_GREY, 9, 4), *rgb = images.Make(BMP_RGB, 9, 4);
    BmpImage *kept = BmpDuplicate(grey);
    // Left, bottom, right, top, inclusive: exactly the whole 9 x 4 image.
    const BmpRect inside{0, 3, 8, 0};
    // The first four push one side a single pixel past the image. In the last, right - left + 1 is
    // 2147483657, too large for 32 bits, so a width computed in int32_t would wrap.
    const BmpRect outside[] = {{0, 4, 8, 0}, {-1, 3, 8, 0}, {0, 3, 9, 0}, {0, 3, 8, -1}, {INT32_MIN, 3, 8, 0}};
    // Each bad rectangle is tried on the destination side and then on the source side, with a
    // valid one opposite.
    for (const BmpRect &r : outside) {
        EXPECT_EQ(BmpBlitCopy(nullptr, grey, &r, rgb, &inside, 0), 0);
        EXPECT_EQ(BmpBlitCopy(nullptr, grey, &inside, rgb, &r, 0), 0);
    }
    EXPECT_EQ(std::memcmp(kept->pixels, grey->pixels, grey->size), 0);
    for (BmpImage *image : {grey, rgb, kept})
        BmpDestroy(image);
    // The last one is supported: it shows the comparison can fail.
    int index = 0;
    for (Case &c : cases) {
        SCOPED_TRACE(index);
        ASSERT_TRUE(c.dst && c.src);
        // The 4-bit images do not come from Make and have no random bytes. Two different patterns
        // ensure that a copy between them and other images would be noticed.
        if (c.dst->bitsPerPixel == 4)
            BmpFillBytes(c.dst, 0x5A);
        if (c.src->bitsPerPixel == 4)
            BmpFillBytes(c.src, 0x3C);
        BmpImage *before = BmpDuplicate(c.dst);
        const int result = BmpBlit(nullptr, c.dst, 0, 0, 9, 4, c.src, 0, 0, 9, 4, BMP_BLIT_COPY);
        const bool same = std::memcmp(before->pixels, c.dst->pixels, c.dst->size) == 0;
        if (index < 4) {
            EXPECT_EQ(result, 0);
            EXPECT_TRUE(same);
        } else {
            EXPECT_EQ(result, 1);
            EXPECT_FALSE(same);
        }
        BmpDestroy(before);
        BmpDestroy(c.dst);
        BmpDestroy(c.src);
        ++index;
    }
    // Two of the cases share this palette, so it goes only after the loop has destroyed their
    // images.
    BmpDestroyPalette(small);
}

// Counts its calls through the integer it receives, which carries the address of the test's
// counter, and answers 0 to stop the copy.
int StopAtOnce(uint32_t, uint32_t, uintptr_t calls)
{
    ++*reinterpret_cast<int *>(calls);
    return 0;
}

TEST(BmpXferTest, ProgressStopsAtItsRow)
{
    // 40 rows report every second row: the first call comes before row 1 is written.
    for (int32_t sh : {40, 15, 90}) {
        SCOPED_TRACE(sh);
        BmpImage *dst = BmpCreate(BMP_RGB, 6, 40, 0, 0), *src = BmpCreate(BMP_RGB, 6, 90, 0, 0);
        BmpFillBytes(dst, 1);
        BmpFillBytes(src, 99);
        BmpContext *ctx = BmpCreateContext();
        int calls = 0;
        ctx->progress = StopAtOnce;
        ctx->progressData = reinterpret_cast<uintptr_t>(&calls);
        BmpSetResampleMode(ctx, 2);
        // A stopped copy answers 0, as a refused one does; the counts of calls and changed rows
        // tell them apart.
        EXPECT_EQ(BmpBlit(ctx, dst, 0, 0, 6, 40, src, 0, 0, 6, sh, BMP_BLIT_COPY), 0);
        EXPECT_EQ(calls, 1);
        int changed = 0;
        for (int y = 0; y < 40; ++y)
            changed += dst->pixels[y * dst->stride] != 1;
        // Same size and the interpolating loop stop on destination rows; at 15 rows the
        // enlarging loop has written one row too.
        EXPECT_EQ(changed, 1);
        BmpDestroyContext(ctx);
        BmpDestroy(dst);
        BmpDestroy(src);
    }
}

TEST(BmpXferTest, DocumentedStretchesAndReduction)
{
    // A 1 x 1 source onto 5 x 5 with resampling 2: one source row, so nearest.
    BmpImage *one = BmpCreate(BMP_RGB, 1, 1, 0, 0), *five = BmpCreate(BMP_RGB, 5, 5, 0, 0);
    one->pixels[0] = 10, one->pixels[1] = 20, one->pixels[2] = 30;
    BmpFillBytes(five, 0);
    BmpContext *ctx = BmpCreateContext();
    BmpSetResampleMode(ctx, 2);
    ASSERT_EQ(BmpBlit(ctx, five, 0, 0, 5, 5, one, 0, 0, 1, 1, BMP_BLIT_COPY), 1);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 5; ++x)
            EXPECT_EQ(std::memcmp(five->pixels + y * five->stride + 3 * x, one->pixels, 3), 0) << x << "," << y;

    // 1-bit into grey of half the size: 0, 63, 127, 191, 255 for 0-4 set bits of each
    // 2 x 2 block, whatever the resampling mode.
    BmpImage *mono = BmpCreate(BMP_MONO, 10, 2, 0, 0), *grey = BmpCreate(BMP_GREY, 5, 1, 0, 0);
    BmpFillBytes(mono, 0);
    const int setBits[5] = {0, 1, 2, 3, 4};
    for (int block = 0; block < 5; ++block)
        for (int b = 0; b < setBits[block]; ++b) {
            // Bits fill a block left to right, then top to bottom: b = 2 lands in the left pixel
            // of the second row.
            const int x = 2 * block + (b & 1), y = b >> 1;
            mono->pixels[y * mono->stride + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
        }
    // Set bits x 255 / 4, rounded down: three bits give 191.25, so 191.
    const uint8_t want[5] = {0, 63, 127, 191, 255};
    for (BmpContext *c : {static_cast<BmpContext *>(nullptr), ctx}) {
        // Refilled so that the result of the first pass cannot stand in for the second.
        BmpFillBytes(grey, 9);
        ASSERT_EQ(BmpBlit(c, grey, 0, 0, 5, 1, mono, 0, 0, 10, 2, BMP_BLIT_COPY), 1);
        EXPECT_EQ(std::memcmp(grey->pixels, want, 5), 0);
    }
    BmpDestroyContext(ctx);
    BmpDestroy(one);
    BmpDestroy(five);
    BmpDestroy(mono);
    BmpDestroy(grey);
}

// One column of grey rows through the whole copy: nearest row choices and the
// interpolating loop's vertical steps.
std::vector<int> Column(const std::vector<uint8_t> &rows, int32_t height, int resample)
{
    // Both images are one pixel wide, so only the vertical steps affect the result.
    BmpImage *src = BmpCreate(BMP_GREY, 1, static_cast<int32_t>(rows.size()), 0, 0);
    BmpImage *dst = BmpCreate(BMP_GREY, 1, height, 0, 0);
    for (size_t y = 0; y < rows.size(); ++y)
        src->pixels[y * src->stride] = rows[y];
    BmpContext *ctx = BmpCreateContext();
    BmpSetResampleMode(ctx, resample);
    std::vector<int> out;
    // A failed copy leaves the vector empty, which matches none of the expected columns.
    if (BmpBlit(ctx, dst, 0, 0, 1, height, src, 0, 0, 1, static_cast<int32_t>(rows.size()), BMP_BLIT_COPY) == 1)
        for (int32_t y = 0; y < height; ++y)
            out.push_back(dst->pixels[y * dst->stride]);
    BmpDestroyContext(ctx);
    BmpDestroy(src);
    BmpDestroy(dst);
    return out;
}

TEST(BmpXferTest, DocumentedRowSteps)
{
    EXPECT_EQ(Column({10, 20, 30}, 7, 1), (std::vector<int>{10, 10, 10, 20, 20, 30, 30})); // 3, 2, 2 copies
    std::vector<uint8_t> ten;
    for (int i = 0; i < 10; ++i)
        ten.push_back(static_cast<uint8_t>(10 * i));
    EXPECT_EQ(Column(ten, 3, 1), (std::vector<int>{0, 40, 90})); // rows 0, 4 and 9
    // 3 rows onto 7: rows 0 and 1 copy row 0, then 9/5, 3/11, 11/3, 5/9 of 14, then row 2.
    EXPECT_EQ(Column({0, 140, 28}, 7, 2), (std::vector<int>{0, 0, 50, 110, 116, 68, 28}));
    // 7 rows onto 3, weighted 3-3-1, 2-3-2, 1-3-3 out of 7.
    EXPECT_EQ(Column({70, 0, 0, 0, 0, 0, 0}, 3, 2), (std::vector<int>{30, 0, 0}));
    // A value of 70 in one row makes each seventh of weight count 10. Row 2 has weight 1 in the
    // first output row and 2 in the second, hence 10 and 20.
    EXPECT_EQ(Column({0, 0, 70, 0, 0, 0, 0}, 3, 2), (std::vector<int>{10, 20, 0}));
    // The mirror image: row 4 has weight 2 in the middle row and 1 in the last.
    EXPECT_EQ(Column({0, 0, 0, 0, 70, 0, 0}, 3, 2), (std::vector<int>{0, 20, 10}));
    // Equal heights with different widths still blend each row with the one below.
    BmpImage *src = BmpCreate(BMP_GREY, 2, 3, 0, 0), *dst = BmpCreate(BMP_GREY, 4, 3, 0, 0);
    const uint8_t rows[3] = {0, 100, 51};
    // Both columns get the same value, so blending across the width changes nothing and only the
    // vertical step shows.
    for (int y = 0; y < 3; ++y)
        src->pixels[y * src->stride] = src->pixels[y * src->stride + 1] = rows[y];
    BmpContext *ctx = BmpCreateContext();
    BmpSetResampleMode(ctx, 2);
    ASSERT_EQ(BmpBlit(ctx, dst, 0, 0, 4, 3, src, 0, 0, 2, 3, BMP_BLIT_COPY), 1);
    // In memory order the first row stays as it is and each later one is averaged with the row
    // before it: (0 + 100) / 2 = 50 and (100 + 51) / 2 = 75.5, cut to 75. The odd 51 is there to
    // show the rounding.
    const int want[3] = {0, 50, 75};
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(dst->pixels[y * dst->stride + x], want[y]) << x << "," << y;
    BmpDestroyContext(ctx);
    BmpDestroy(src);
    BmpDestroy(dst);
}

TEST(BmpXferTest, InertKernelCellsKeepPixels)
{
    // Translucent copies between pixel kinds have no kernel: nothing changes, result 1.
    Images images;
    BmpContext *ctx = BmpCreateContext();
    BmpSetOpacity(ctx, 128);
    // Having the same type on both sides is not enough to blend: the 1-bit and the 8-bit indexed
    // pairs are in this list too.
    const int inert[] = {BMP_PAIR_GREY_FROM_MONO, BMP_PAIR_RGB_FROM_GREY, BMP_PAIR_MONO_FROM_RGB,
                         BMP_PAIR_IDX8_FROM_IDX8, BMP_PAIR_MONO_FROM_MONO, BMP_PAIR_GREY_FROM_IDX8};
    for (int pair : inert) {
        SCOPED_TRACE(pair);
        BmpImage *dst = images.Make(kPairs[pair].dst, 12, 5, images.Palette(0));
        BmpImage *src = images.Make(kPairs[pair].src, 12, 5, images.Palette(1));
        BmpImage *before = BmpDuplicate(dst);
        // Unlike an unsupported pair, which answers 0, these run through and report success
        // without changing a byte.
        EXPECT_EQ(BmpBlit(ctx, dst, 0, 0, 12, 5, src, 0, 0, 12, 5, BMP_BLIT_COPY), 1);
        EXPECT_EQ(std::memcmp(before->pixels, dst->pixels, dst->size), 0);
        BmpDestroy(before);
        BmpDestroy(dst);
        BmpDestroy(src);
    }
    // Same kinds blend: grey 100 over 200 at opacity 128 gives 200 + (100 - 200) x 128 / 255.
    BmpImage *dst = BmpCreate(BMP_GREY, 4, 1, 0, 0), *src = BmpCreate(BMP_GREY, 4, 1, 0, 0);
    BmpFillBytes(dst, 200);
    BmpFillBytes(src, 100);
    EXPECT_EQ(BmpBlit(ctx, dst, 0, 0, 4, 1, src, 0, 0, 4, 1, BMP_BLIT_COPY), 1);
    // 12800 / 255 is 50.2, cut to 50, so the pixel becomes 150.
    EXPECT_EQ(dst->pixels[0], 200 - 100 * 128 / 255);
    BmpDestroy(dst);
    BmpDestroy(src);
    BmpDestroyContext(ctx);
}

}  // namespace bmpxfer_test
