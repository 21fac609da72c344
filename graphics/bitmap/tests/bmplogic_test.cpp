// Logical and inverting transfers: random transfers of all seventeen pixel-type pairs
// under AND, OR, XOR, AND NOT, copy inverted and invert in place (1-bit sides at every
// offset, with and without destination regions, indexed destinations on the standard
// palette, with a matcher and without one) go to logic.bin, where numpy ports of the
// operation rules check every pixel. The documented cases are checked here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/tests/bmptestdump.h"
#include "graphics/bitmap/kernels/bmpcopy.h"
#include "graphics/bitmap/kernels/bmplogic.h"

namespace bmplogic_test {

const TestPair *const kPairs = kTestPairs;
const int kModes[6] = {BMP_BLIT_AND,           BMP_BLIT_OR,    BMP_BLIT_XOR, BMP_BLIT_AND_NOT,
                       BMP_BLIT_COPY_INVERTED, BMP_BLIT_INVERT};

class Images {
public:
    Images() : random_(1618)
    {
        std236_ = BmpCreatePalette(BMP_PAL_STD236, 0);
        for (int i = 0; i < 3; ++i) {
            colour_[i] = BmpCreatePalette(BMP_PAL_COLOUR, 256);
            for (int e = 0; e < 256; ++e)
                BmpSetPaletteEntry(colour_[i], e, Byte(), Byte(), Byte());
        }
        BmpPaletteAttachMatcher(colour_[0], 1);
    }
    ~Images()
    {
        BmpDestroyPalette(std236_);
        for (BmpPalette *p : colour_)
            BmpDestroyPalette(p);
    }
    int Byte() { return static_cast<int>(random_() & 255); }
    int32_t Below(int32_t n) { return static_cast<int32_t>(random_() % static_cast<uint32_t>(n)); }
    /* 0 the standard palette, 1 a palette with a matcher, 2 one without. */
    BmpPalette *Destination(int kind) { return kind == 0 ? std236_ : kind == 1 ? colour_[0] : colour_[1]; }
    BmpPalette *Source() { return colour_[2]; }

    BmpImage *Make(uint32_t type, int32_t w, int32_t h, BmpPalette *palette)
    {
        BmpImage *image =
            type == BMP_INDEXED ? BmpCreateIndexed(palette, w, h, 8, 1, 0, 0) : BmpCreate(type, w, h, 0, 0);
        if (image)
            for (uint32_t i = 0; i < image->size; ++i)
                image->pixels[i] = random_() % 6 == 0 ? static_cast<uint8_t>(random_() % 3 * 127 + random_() % 3)
                                                      : static_cast<uint8_t>(random_());
        if (image && type == BMP_INDEXED) // indices inside the palette
            for (uint32_t i = 0; i < image->size; ++i)
                image->pixels[i] = static_cast<uint8_t>(image->pixels[i] % BmpGetPaletteCount(palette));
        return image;
    }

private:
    std::mt19937 random_;
    BmpPalette *std236_;
    BmpPalette *colour_[3];
};

int BitOf(const BmpImage *image, int32_t x, int32_t y)
{
    const uint8_t *row = image->pixels + y * image->stride;
    return (row[x >> 3] >> (7 - (x & 7))) & 1;
}

TEST(BmpLogicTest, AllPairsForPython)
{
    Images images;
    FILE *file = std::fopen("logic.bin", "wb");
    ASSERT_NE(file, nullptr);
    BmpContext *ctx = BmpCreateContext();
    int written = 0;
    for (int op = 0; op < 6; ++op)
        for (int pair = 0; pair < BMP_PAIR_COUNT; ++pair) {
            if (op == 5 && kPairs[pair].dst != kPairs[pair].src)
                continue; // in place: the image is its own source
            for (int round = 0; round < 12; ++round) {
                SCOPED_TRACE(::testing::Message() << "op " << op << " pair " << pair << " round " << round);
                const bool region = round & 1;
                const int palKind = round / 2 % 3;
                const int32_t w = 1 + images.Below(40), h = 1 + images.Below(5);
                const int32_t dx = images.Below(9), dy = images.Below(3);
                const int32_t sx = op == 5 ? dx : images.Below(9), sy = op == 5 ? dy : images.Below(3);
                BmpImage *dst = images.Make(kPairs[pair].dst, dx + w + images.Below(9), dy + h + images.Below(2),
                                            images.Destination(palKind));
                BmpImage *src = op == 5 ? nullptr
                                        : images.Make(kPairs[pair].src, sx + w + images.Below(9),
                                                      sy + h + images.Below(2), images.Source());
                ASSERT_TRUE(dst && (op == 5 || src));
                BmpImage *stencil = nullptr;
                if (region) {
                    stencil = images.Make(BMP_MONO, dst->width, dst->height, nullptr);
                    BmpSetRegion(dst, BmpRegionFromMono(stencil));
                    ASSERT_NE(dst->region, nullptr);
                }
                BmpImage *before = BmpDuplicate(dst);
                const int result =
                    BmpBlit(round % 4 == 3 ? nullptr : ctx, dst, dx, dy, w, h, src, sx, sy, w, h, kModes[op]);
                EXPECT_EQ(result, 1);
                const int32_t head[14] = {op, pair,       result,     dx, dy + h - 1,     dx + w - 1, dy,
                                          sx, sy + h - 1, sx + w - 1, sy, region ? 1 : 0, palKind,    0};
                std::fwrite(head, sizeof head, 1, file);
                DumpImage(file, op == 5 ? before : src);
                DumpImage(file, before);
                DumpImage(file, dst);
                DumpImage(file, stencil);
                ++written;
                BmpDestroy(before);
                BmpDestroy(stencil);
                BmpDestroy(dst);
                BmpDestroy(src);
            }
        }
    BmpDestroyContext(ctx);
    std::fclose(file);
    EXPECT_GT(written, 0);
}

// Invert in place from column 5, width 12: columns 5-16 flip, 4 and 17 stay.
TEST(BmpLogicTest, InvertInPlaceTouchesOnlyTheRectangle)
{
    Images images;
    BmpImage *image = images.Make(BMP_MONO, 32, 3, nullptr);
    BmpImage *before = BmpDuplicate(image);
    ASSERT_EQ(BmpBlit(nullptr, image, 5, 0, 12, 3, nullptr, 0, 0, 0, 0, BMP_BLIT_INVERT), 1);
    for (int32_t y = 0; y < 3; ++y)
        for (int32_t x = 0; x < 32; ++x)
            EXPECT_EQ(BitOf(image, x, y), BitOf(before, x, y) ^ (x >= 5 && x <= 16)) << x << "," << y;
    BmpDestroy(before);
    BmpDestroy(image);
}

// Copy inverted from column 3 onto column 6, width 20.
TEST(BmpLogicTest, CopyInvertedAcrossOffsets)
{
    Images images;
    BmpImage *src = images.Make(BMP_MONO, 32, 1, nullptr), *dst = images.Make(BMP_MONO, 40, 1, nullptr);
    BmpImage *before = BmpDuplicate(dst);
    ASSERT_EQ(BmpBlit(nullptr, dst, 6, 0, 20, 1, src, 3, 0, 20, 1, BMP_BLIT_COPY_INVERTED), 1);
    for (int32_t x = 0; x < 40; ++x) {
        const int want = x >= 6 && x < 26 ? !BitOf(src, x - 3, 0) : BitOf(before, x, 0);
        EXPECT_EQ(BitOf(dst, x, 0), want) << x;
    }
    BmpDestroy(before);
    BmpDestroy(dst);
    BmpDestroy(src);
}

// Grey 128 counts as a set source bit under every operation, and inverts to 1 as well;
// 127 as a clear one (inverting to 1 too).
TEST(BmpLogicTest, GreyThresholdIntoBits)
{
    struct Case {
        int mode, grey, before, after;
    } cases[] = {
        {BMP_BLIT_AND, 128, 1, 1},
        {BMP_BLIT_AND, 127, 1, 0},
        {BMP_BLIT_OR, 128, 0, 1},
        {BMP_BLIT_OR, 127, 0, 0},
        {BMP_BLIT_XOR, 128, 1, 0},
        {BMP_BLIT_XOR, 127, 1, 1},
        {BMP_BLIT_AND_NOT, 128, 1, 0},
        {BMP_BLIT_AND_NOT, 127, 1, 1},
        {BMP_BLIT_COPY_INVERTED, 128, 0, 1},
        {BMP_BLIT_COPY_INVERTED, 129, 1, 0},
    };
    for (const Case &c : cases) {
        BmpImage *grey = BmpCreate(BMP_GREY, 1, 1, 0, 0), *bits = BmpCreate(BMP_MONO, 8, 1, 0, 0);
        grey->pixels[0] = static_cast<uint8_t>(c.grey);
        bits->pixels[0] = c.before ? 0x10 : 0xef; // neighbours opposite to the pixel
        ASSERT_EQ(BmpBlit(nullptr, bits, 3, 0, 1, 1, grey, 0, 0, 1, 1, c.mode), 1);
        EXPECT_EQ(BitOf(bits, 3, 0), c.after) << c.mode << " " << c.grey;
        EXPECT_EQ(bits->pixels[0] & 0xef, c.before ? 0 : 0xef);
        BmpDestroy(grey);
        BmpDestroy(bits);
    }
}

// Grey from RGB under AND onto 255 is the luminance; invert of white is 0.
TEST(BmpLogicTest, GreyFromRgbRules)
{
    BmpImage *rgb = BmpCreate(BMP_RGB, 2, 1, 0, 0), *grey = BmpCreate(BMP_GREY, 2, 1, 0, 0);
    const uint8_t px[6] = {10, 100, 200, 255, 255, 255};
    std::memcpy(rgb->pixels, px, 6);
    grey->pixels[0] = grey->pixels[1] = 255;
    ASSERT_EQ(BmpBlit(nullptr, grey, 0, 0, 2, 1, rgb, 0, 0, 2, 1, BMP_BLIT_AND), 1);
    EXPECT_EQ(grey->pixels[0], (10 + 6 * 100 + 3 * 200) / 10);
    ASSERT_EQ(BmpBlit(nullptr, grey, 0, 0, 2, 1, rgb, 0, 0, 2, 1, BMP_BLIT_COPY_INVERTED), 1);
    EXPECT_EQ(grey->pixels[1], 0);
    BmpDestroy(rgb);
    BmpDestroy(grey);
}

// The 1-bit span kernel at every pair of offsets and many lengths, bit by bit; the
// source buffer ends exactly at the run so a read past it would be seen by tools.
TEST(BmpLogicTest, BitsAtEveryOffset)
{
    std::mt19937 random(99);
    for (int op = 0; op < BMP_LOGIC_OPS; ++op)
        for (int so = 0; so < 8; ++so)
            for (int d0 = 0; d0 < 8; ++d0)
                for (int32_t n = 1; n < 40; n += 3) {
                    std::vector<uint8_t> src((so + n + 7) / 8), dst(8), old;
                    for (auto &b : src)
                        b = static_cast<uint8_t>(random());
                    for (auto &b : dst)
                        b = static_cast<uint8_t>(random());
                    old = dst;
                    BmpLogicBits(op, dst.data(), d0, src.data(), so, n);
                    for (int32_t x = 0; x < 64; ++x) {
                        const int dv = (old[x >> 3] >> (7 - (x & 7))) & 1;
                        int want = dv;
                        if (x >= d0 && x < d0 + n) {
                            const int p = so + x - d0, s = (src[p >> 3] >> (7 - (p & 7))) & 1;
                            want = op == 0 ? dv & s : op == 1 ? dv | s : op == 2 ? dv ^ s : op == 3 ? dv & !s : !s;
                        }
                        ASSERT_EQ((dst[x >> 3] >> (7 - (x & 7))) & 1, want)
                            << op << " " << so << " " << d0 << " " << n << " " << x;
                    }
                }
}

// Indexed destinations whose palette has no matcher: rules needing a lookup keep the
// pixels; 1-bit sources write index 0 for black and white.
TEST(BmpLogicTest, IndexedWithoutLookup)
{
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_COLOUR, 16);
    BmpImage *dst = BmpCreateIndexed(palette, 8, 1, 8, 1, 0, 0);
    BmpImage *grey = BmpCreate(BMP_GREY, 8, 1, 0, 0), *bits = BmpCreate(BMP_MONO, 8, 1, 0, 0);
    for (int i = 0; i < 8; ++i)
        dst->pixels[i] = static_cast<uint8_t>(i + 3), grey->pixels[i] = static_cast<uint8_t>(30 * i);
    ASSERT_EQ(BmpBlit(nullptr, dst, 0, 0, 8, 1, grey, 0, 0, 8, 1, BMP_BLIT_AND), 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(dst->pixels[i], i + 3);
    bits->pixels[0] = 0xa5;
    ASSERT_EQ(BmpBlit(nullptr, dst, 0, 0, 8, 1, bits, 0, 0, 8, 1, BMP_BLIT_AND), 1);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(dst->pixels[i], (0xa5 >> (7 - i)) & 1 ? i + 3 : 0) << i;
    BmpDestroy(bits);
    BmpDestroy(grey);
    BmpDestroy(dst);
    BmpDestroyPalette(palette);
}

// A 1-bit destination with a region span from column 9 of a rectangle from column 6
// takes source pixel 3 there; unsupported pairs write nothing.
TEST(BmpLogicTest, RegionOffsetsAndRefusals)
{
    BmpImage *bits = BmpCreate(BMP_MONO, 24, 1, 0, 0), *grey = BmpCreate(BMP_GREY, 16, 1, 0, 0);
    BmpFillBytes(bits, 0);
    for (int i = 0; i < 16; ++i)
        grey->pixels[i] = i == 3 ? 200 : 0;
    BmpImage *stencil = BmpCreate(BMP_MONO, 24, 1, 0, 0);
    BmpFillBytes(stencil, 0);
    stencil->pixels[1] = 0x7f; // columns 9-15
    BmpSetRegion(bits, BmpRegionFromMono(stencil));
    ASSERT_EQ(BmpBlit(nullptr, bits, 6, 0, 10, 1, grey, 0, 0, 10, 1, BMP_BLIT_OR), 1);
    EXPECT_EQ(bits->pixels[0], 0);
    EXPECT_EQ(bits->pixels[1], 0x40);
    EXPECT_EQ(bits->pixels[2], 0);

    BmpImage *cmyk = BmpCreate(BMP_CMYK, 4, 1, 0, 0), *rgb = BmpCreate(BMP_RGB, 4, 1, 0, 0);
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_STD16, 0);
    BmpImage *nibbles = BmpCreateIndexed(palette, 4, 1, 4, 1, 0, 0);
    BmpFillBytes(rgb, 7);
    BmpFillBytes(nibbles, 0x12);
    EXPECT_EQ(BmpBlit(nullptr, rgb, 0, 0, 4, 1, cmyk, 0, 0, 4, 1, BMP_BLIT_XOR), 0);
    EXPECT_EQ(BmpBlit(nullptr, nibbles, 0, 0, 4, 1, bits, 0, 0, 4, 1, BMP_BLIT_OR), 0);
    for (int i = 0; i < 12; ++i)
        EXPECT_EQ(rgb->pixels[i], 7);
    EXPECT_EQ(nibbles->pixels[0], 0x12);
    BmpDestroy(nibbles);
    BmpDestroyPalette(palette);
    BmpDestroy(rgb);
    BmpDestroy(cmyk);
    BmpDestroy(stencil);
    BmpDestroy(grey);
    BmpDestroy(bits);
}

// Rectangles of different sizes go through the stretch: 1-bit AND from a source of half
// the size (through the grey intermediate rows) combines each pixel with its nearest
// source pixel; grey XOR from RGB twice the size keeps every second pixel.
TEST(BmpLogicTest, StretchedSources)
{
    Images images;
    BmpImage *src = images.Make(BMP_MONO, 8, 2, nullptr), *dst = images.Make(BMP_MONO, 16, 4, nullptr);
    BmpImage *before = BmpDuplicate(dst);
    ASSERT_EQ(BmpBlit(nullptr, dst, 0, 0, 16, 4, src, 0, 0, 8, 2, BMP_BLIT_AND), 1);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 16; ++x)
            EXPECT_EQ(BitOf(dst, x, y), BitOf(before, x, y) & BitOf(src, x / 2, y / 2)) << x << "," << y;
    BmpImage *rgb = images.Make(BMP_RGB, 8, 1, nullptr), *grey = images.Make(BMP_GREY, 4, 1, nullptr);
    BmpImage *greyBefore = BmpDuplicate(grey);
    ASSERT_EQ(BmpBlit(nullptr, grey, 0, 0, 4, 1, rgb, 0, 0, 8, 1, BMP_BLIT_XOR), 1);
    for (int x = 0; x < 4; ++x) {
        // 8 onto 4: the accumulator reaches the source width at pixels 1, 3, 5 and 7
        const uint8_t *c = rgb->pixels + 3 * (2 * x + 1), d = greyBefore->pixels[x];
        EXPECT_EQ(grey->pixels[x], ((c[0] ^ d) + 6 * (c[1] ^ d) + 3 * (c[2] ^ d)) / 10) << x;
    }
    for (BmpImage *image : {src, dst, before, rgb, grey, greyBefore})
        BmpDestroy(image);
}

}  // namespace bmplogic_test
