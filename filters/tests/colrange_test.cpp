// Colour range masks: the rules' edge cases here, and random images of every type
// written out with their masks for the numpy check (colrange_check.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>

#include "graphics/bitmap/bitmap.h"
#include "filters/colrange.h"

namespace {

// Builds small images with known pixels, runs MakeColourRangeMask on them and looks at the mask
// bits. The first test compares the leading mask byte with values worked out by hand, for ranges
// marked with 1 bits (set 1) and with 0 bits (set 0). The second writes each random image, its
// ranges and its mask to colrange.bin as one record, so a separate program can recompute the
// result. Colour and Indexed supply the inputs for both; RGB components are given blue first, like
// the pixel bytes.
ClrColor Colour(uint16_t model, int a, int b = 0, int c = 0, int d = 0) {
    ClrColor k = {};
    k.model = model;
    k.paletteType = 5;
    k.comp[0] = static_cast<uint8_t>(a);
    k.comp[1] = static_cast<uint8_t>(b);
    k.comp[2] = static_cast<uint8_t>(c);
    k.comp[3] = static_cast<uint8_t>(d);
    return k;
}

// The odd multipliers keep each channel distinct modulo 256, so up to 256 entries never share a
// colour and a one-colour range picks a single index. Entry 1 is 37, 91, 13 and entry 2 is 74,
// 182, 26.
BmpImage *Indexed(int bits, int entries, int width, int height) {
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_COLOUR, entries);
    for (int i = 0; i < entries; ++i) BmpSetPaletteEntry(palette, i, (i * 37) & 255, (i * 91) & 255, (i * 13) & 255);
    return BmpCreateIndexed(palette, width, height, bits, 1, 0, 0);
}

// Enough for the one-row images here: the highest bit is the leftmost pixel, and the byte covers
// the first eight.
uint8_t FirstByte(const BmpImage *mask) { return mask->pixels[0]; }

TEST(ColourRangeMask, EdgeCases) {
    // Low above high matches nothing: all 0 with set, all 1 without.
    BmpImage *rgb = BmpCreate(BMP_RGB, 2, 1, 0, 0);
    std::memset(rgb->pixels, 100, rgb->size);
    for (int set : {1, 0}) {
        // Only the first component can reject a pixel, since the other two span 0 to 255. The
        // value 100 is below 110 but also below the low bound 120.
        ClrColor low = Colour(CLR_RGB, 120, 0, 0), high = Colour(CLR_RGB, 110, 255, 255);
        BmpImage *m = MakeColourRangeMask(nullptr, rgb, &low, &high, 1, set);
        ASSERT_NE(m, nullptr);
        EXPECT_EQ(m->type, static_cast<uint32_t>(BMP_MONO));
        // Two pixels use only the top two bits, so 0xC0 leaves the unused rest of the byte out of
        // the comparison.
        EXPECT_EQ(FirstByte(m) & 0xC0, set ? 0x00 : 0xC0);
        BmpDestroy(m);
    }
    BmpDestroy(rgb);

    // 4 bits: pixel 0 in the high nibble.
    BmpImage *four = Indexed(4, 16, 2, 1);
    four->pixels[0] = 0x12;
    int r, g, b;
    BmpGetPaletteEntry(four->palette, &r, &g, &b, 1);
    // Low and high are both the colour of entry 1. The byte 0x12 holds index 1, then index 2, so
    // only the first pixel matches and the top bits are 10, or 0x80.
    ClrColor low = Colour(CLR_RGB, b, g, r), high = low;
    BmpImage *m = MakeColourRangeMask(nullptr, four, &low, &high, 1, 1);
    ASSERT_NE(m, nullptr);
    EXPECT_EQ(FirstByte(m) & 0xC0, 0x80);
    BmpDestroy(m);
    BmpDestroy(four);

    // Grey 0..0 marks exactly the black pixels.
    BmpImage *grey = BmpCreate(BMP_GREY, 4, 1, 0, 0);
    const uint8_t values[] = {0, 1, 0, 255};
    std::memcpy(grey->pixels, values, 4);
    low = Colour(CLR_GREY, 0);
    high = Colour(CLR_GREY, 0);
    m = MakeColourRangeMask(nullptr, grey, &low, &high, 1, 1);
    ASSERT_NE(m, nullptr);
    // Pixels 0, 1, 0, 255 give the bits 1010, which is 0xA0 in the high nibble. The 1 shows that
    // the upper bound is exact.
    EXPECT_EQ(FirstByte(m) & 0xF0, 0xA0);
    BmpDestroy(m);
    BmpDestroy(grey);

    // 1 bit, black and white, range white..white: the bits, or their inverse.
    BmpPalette *bw = BmpCreatePalette(BMP_PAL_BLACK_WHITE, 2);
    BmpSetPaletteEntry(bw, 0, 0, 0, 0);
    BmpSetPaletteEntry(bw, 1, 255, 255, 255);
    BmpImage *one = BmpCreateIndexed(bw, 8, 1, 1, 1, 0, 0);
    one->pixels[0] = 0xB4;
    for (int set : {1, 0}) {
        low = Colour(CLR_RGB, 255, 255, 255);
        high = low;
        m = MakeColourRangeMask(nullptr, one, &low, &high, 1, set);
        ASSERT_NE(m, nullptr);
        // Eight pixels fill the byte, so it is compared whole: 0xB4 is 10110100 and its inverse
        // 01001011 is 0x4B.
        EXPECT_EQ(FirstByte(m), set ? 0xB4 : 0x4B);
        BmpDestroy(m);
    }
    BmpDestroy(one);

    // Unsupported type, and a progress callback that stops.
    BmpImage *mono = BmpCreate(BMP_MONO, 8, 1, 0, 0);
    EXPECT_EQ(MakeColourRangeMask(nullptr, mono, &low, &high, 1, 1), nullptr);
    BmpDestroy(mono);
    BmpContext *ctx = BmpCreateContext();
    ctx->progress = [](uint32_t, uint32_t, uintptr_t) { return 0; };
    BmpImage *tall = BmpCreate(BMP_GREY, 4, 40, 0, 0);
    // A stopped run must give null, not a partly filled mask.
    EXPECT_EQ(MakeColourRangeMask(ctx, tall, &low, &high, 1, 1), nullptr);
    BmpDestroy(tall);
    BmpDestroyContext(ctx);
}

void Put32(FILE *f, int32_t v) { std::fwrite(&v, 4, 1, f); }

TEST(ColourRangeMask, RandomImagesWrittenForNumpy) {
    FILE *f = std::fopen("colrange.bin", "wb");
    ASSERT_NE(f, nullptr);
    // The fixed seed makes mt19937 produce the same sequence on every run, so a mismatch can be
    // reproduced.
    std::mt19937 rng(20261213);
    struct Kind { uint32_t type; int bits; int entries; uint16_t model; int components; } kinds[] = {
        {BMP_RGB, 24, 0, CLR_RGB, 3},         {BMP_CMYK, 32, 0, CLR_CMYK255, 4}, {BMP_GREY, 8, 0, CLR_GREY, 1},
        {BMP_INDEXED, 8, 200, CLR_RGB, 3},     {BMP_INDEXED, 4, 16, CLR_RGB, 3},
    };
    for (const Kind &k : kinds) {
        for (int set : {1, 0}) {
            // An odd width makes rows end inside a byte: 37 pixels take 18.5 bytes at 4 bits, and
            // 4 bytes plus 5 bits in the mask.
            const int w = 37, h = 23, count = 3;
            BmpImage *image = k.type == BMP_INDEXED ? Indexed(k.bits, k.entries, w, h) : BmpCreate(k.type, w, h, 0, 0);
            ASSERT_NE(image, nullptr);
            for (uint32_t i = 0; i < image->size; ++i) image->pixels[i] = static_cast<uint8_t>(rng());
            // The palette has 200 entries, so byte 250 becomes index 50. At 4 bits all 16 nibble
            // values are valid and need no folding.
            if (k.type == BMP_INDEXED && k.bits == 8)
                for (uint32_t i = 0; i < image->size; ++i) image->pixels[i] %= k.entries;
            ClrColor low[count], high[count];
            for (int r = 0; r < count; ++r) {
                int a[4], b[4];
                for (int c = 0; c < 4; ++c) {
                    a[c] = rng() % 256;
                    // The offset runs from -20 to 139. From 100, an offset of -15 gives high 85,
                    // an empty range; from 200, an offset of 100 gives 300, which is cut to 255.
                    b[c] = a[c] + static_cast<int>(rng() % 160) - 20;  // some empty ranges
                    if (b[c] > 255) b[c] = 255;
                    if (b[c] < 0) b[c] = 0;
                }
                low[r] = Colour(k.model, a[0], a[1], a[2], a[3]);
                high[r] = Colour(k.model, b[0], b[1], b[2], b[3]);
            }
            BmpImage *mask = MakeColourRangeMask(nullptr, image, low, high, count, set);
            ASSERT_NE(mask, nullptr);
            // A reader must take the fields in exactly this order: eight 32-bit numbers, the
            // ranges, the palette, the pixels, then the mask. They are written as they lie in
            // memory, with no marker between records.
            Put32(f, static_cast<int32_t>(k.type));
            Put32(f, k.bits);
            Put32(f, w);
            Put32(f, h);
            Put32(f, image->stride);
            Put32(f, set);
            Put32(f, count);
            Put32(f, k.components);
            for (int r = 0; r < count; ++r) {
                // Four bytes are written whatever the model, so ranges have a fixed size; the
                // component count above tells how many of them matter.
                std::fwrite(low[r].comp, 1, 4, f);
                std::fwrite(high[r].comp, 1, 4, f);
            }
            // Images without a palette still write a count of 0, which keeps the record layout the
            // same for all kinds.
            const int entries = k.type == BMP_INDEXED ? image->palette->count : 0;
            Put32(f, entries);
            if (entries) std::fwrite(image->palette->entries, 1, 3 * entries, f);
            std::fwrite(image->pixels, 1, image->size, f);
            // The mask has its own stride, as its rows hold one bit a pixel and differ in length
            // from the image's.
            Put32(f, mask->stride);
            std::fwrite(mask->pixels, 1, mask->size, f);
            BmpDestroy(mask);
            BmpDestroy(image);
        }
    }
    std::fclose(f);
}

}  // namespace
