// Merge modes. For grey, RGB and CMYK pixels every mode 0-21 (and 22, -1) at weights
// unweighted, 0, 1, 127, 128, 254, 255 runs over all 65536 (d, s) pairs per channel
// (CMYK whole-pixel modes excepted) and, for the whole-pixel modes, over 10^5
// pseudo-random RGB pixel pairs (10^6 in the long run) and 4000 CMYK pairs (those modes
// convert every pixel through the colour library's colour management); every kernel variant
// (single colour, image into image, brush) must give the same bytes for the same weight,
// and a CRC-32 of each block goes to merge.txt, where a numpy port of the rules computes
// the same blocks. The HSB round trip over the sweep's colours (bmpcolourset.h: all 2^24
// in the long run) goes to hsb.txt the same way.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/bitmap/tests/bmpcolourset.h"
#include "graphics/bitmap/bmpcontext.h"
#include "testsupport/campaign.h"
#include "testsupport/msgboxes.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpmatcher.h"
#include "graphics/bitmap/kernels/bmpbrushk.h"
#include "graphics/bitmap/kernels/bmpmergek.h"
#include "graphics/bitmap/kernels/bmpmergemode.h"

namespace {

uint32_t Crc32(const uint8_t *bytes, size_t n, uint32_t crc = 0)
{
    static uint32_t table[256];
    if (!table[1])
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t c = i;
            for (int k = 0; k < 8; ++k)
                c = c & 1 ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            table[i] = c;
        }
    crc = ~crc;
    for (size_t i = 0; i < n; ++i)
        crc = table[(crc ^ bytes[i]) & 255] ^ (crc >> 8);
    return ~crc;
}

uint32_t Mix(uint32_t x)
{
    x = (x ^ (x >> 16)) * 0x45d9f3bu;
    x = (x ^ (x >> 16)) * 0x45d9f3bu;
    return x ^ (x >> 16);
}

/* Input sets: 0 every (d, s) pair on each channel (channel c of pair i: d = (i >> 8)
 * xor 0x55 c, s = (i & 255) xor 0x33 c); 1 pseudo-random pixels (d from Mix(2i + 1),
 * s from Mix(2i + 2), byte c of each). */
void MakeInputs(int set, int bytes, uint32_t n, std::vector<uint8_t> *d, std::vector<uint8_t> *s)
{
    d->resize(n * bytes);
    s->resize(n * bytes);
    for (uint32_t i = 0; i < n; ++i) {
        uint32_t hd = Mix(2 * i + 1), hs = Mix(2 * i + 2);
        for (int c = 0; c < bytes; ++c) {
            (*d)[i * bytes + c] = static_cast<uint8_t>(set == 0 ? (i >> 8) ^ (0x55 * c) : hd >> (8 * c));
            (*s)[i * bytes + c] = static_cast<uint8_t>(set == 0 ? (i & 255) ^ (0x33 * c) : hs >> (8 * c));
        }
    }
}

struct Kind {
    const char *name;
    int bytes;
    BmpMergeKernel merge[6];
    BmpColorKernel colour[4];
    BmpBrushKernel brush[6];
};

const Kind kKinds[] = {
    {"grey", 1,
     {BmpMergeGrey, BmpMergeGreyMasked, BmpMergeGreyTranslucent, BmpMergeGreyMaskedTranslucent, BmpMergeGreyTwoMask,
      BmpMergeGreyTwoMaskTranslucent},
     {BmpColorGrey, BmpColorGreyMasked, BmpColorGreyTranslucent, BmpColorGreyMaskedTranslucent},
     {BmpBrushGrey, BmpBrushGreyMasked, BmpBrushGreyTranslucent, BmpBrushGreyMaskedTranslucent, BmpBrushGreyMasked2,
      BmpBrushGreyMasked2Translucent}},
    {"rgb", 3,
     {BmpMergeRgb, BmpMergeRgbMasked, BmpMergeRgbTranslucent, BmpMergeRgbMaskedTranslucent, BmpMergeRgbTwoMask,
      BmpMergeRgbTwoMaskTranslucent},
     {BmpColorRgb, BmpColorRgbMasked, BmpColorRgbTranslucent, BmpColorRgbMaskedTranslucent},
     {BmpBrushRgb, BmpBrushRgbMasked, BmpBrushRgbTranslucent, BmpBrushRgbMaskedTranslucent, BmpBrushRgbMasked2,
      BmpBrushRgbMasked2Translucent}},
    {"cmyk", 4,
     {BmpMergeCmyk, BmpMergeCmykMasked, BmpMergeCmykTranslucent, BmpMergeCmykMaskedTranslucent, BmpMergeCmykTwoMask,
      BmpMergeCmykTwoMaskTranslucent},
     {BmpColorCmyk, BmpColorCmykMasked, BmpColorCmykTranslucent, BmpColorCmykMaskedTranslucent},
     {BmpBrushCmyk, BmpBrushCmykMasked, BmpBrushCmykTranslucent, BmpBrushCmykMaskedTranslucent, BmpBrushCmykMasked2,
      BmpBrushCmykMasked2Translucent}},
};

const int kModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, -1};
const int kWeights[] = {-1, 0, 1, 127, 128, 254, 255};

bool WholePixel(int mode)
{
    return mode == 5 || mode == 6 || mode == 7 || mode == 10 || mode == 11 || mode == 12;
}

/* Runs the image kernel of the weight's column over the whole block (column 0 for
 * unweighted, else column 1 with a mask of w). */
void Reference(const Kind &k, int mode, int w, std::vector<uint8_t> &d, const std::vector<uint8_t> &s)
{
    const uint32_t n = static_cast<uint32_t>(d.size() / k.bytes);
    std::vector<uint8_t> mask(n, static_cast<uint8_t>(w < 0 ? 0 : w));
    k.merge[w < 0 ? 0 : 1](d.data(), 0, s.data(), 0, mask.data(), nullptr, 255, static_cast<int32_t>(n), mode);
}

/* Every other variant with arguments that give weight w must write the same bytes;
 * checked on every step-th pair. */
int CompareVariants(const Kind &k, int mode, int w, const std::vector<uint8_t> &d0, const std::vector<uint8_t> &s,
                    const std::vector<uint8_t> &want, uint32_t step)
{
    const int b = k.bytes;
    const uint8_t m = static_cast<uint8_t>(w < 0 ? 0 : w), full = 255;
    int bad = 0;
    for (uint32_t i = 0; i < d0.size() / b; i += step) {
        const uint8_t *src = &s[i * b];
        ClrColor colour{};
        std::memcpy(colour.comp, src, b);
        auto check = [&](const uint8_t *got, const char *what) {
            if (std::memcmp(got, &want[i * b], b) != 0 && bad++ < 5)
                ADD_FAILURE() << k.name << " mode " << mode << " weight " << w << " pair " << i << ": " << what;
        };
        uint8_t px[4];
        if (w < 0) {
            std::memcpy(px, &d0[i * b], b);
            k.colour[0](px, 0, &colour, nullptr, 255, mode);
            check(px, "colour column 0");
            std::memcpy(px, &d0[i * b], b);
            k.brush[0](px, 0, &colour, nullptr, nullptr, 255, 1, mode);
            check(px, "brush column 0");
            continue;
        }
        struct Args {
            int column;
            uint8_t m1, m2;
            int opacity;
        } const args[] = {{1, m, 0, 255}, {2, 0, 0, m}, {3, m, 0, 255}, {3, full, 0, m}, {4, m, full, 255},
                          {4, full, m, 255}, {5, m, full, 255}, {5, full, full, m}};
        for (const Args &a : args) {
            std::memcpy(px, &d0[i * b], b);
            k.merge[a.column](px, 0, src, 0, &a.m1, &a.m2, a.opacity, 1, mode);
            check(px, "merge");
            std::memcpy(px, &d0[i * b], b);
            k.brush[a.column](px, 0, &colour, &a.m1, &a.m2, a.opacity, 1, mode);
            check(px, "brush");
            if (a.column < 4) {
                std::memcpy(px, &d0[i * b], b);
                k.colour[a.column](px, 0, &colour, &a.m1, a.opacity, mode);
                check(px, "colour");
            }
        }
    }
    return bad;
}

TEST(BmpMergeTest, ModesAgainstNumpyPort)
{
    // The CMYK modes convert through the colour library, which may report a missing
    // colour-management engine; its boxes are recorded, not shown.
    testsupport::MessageBoxRecorder boxes;
    FILE *out = std::fopen("merge.txt", "w");
    ASSERT_NE(out, nullptr);
    for (const Kind &k : kKinds) {
        for (int set = 0; set < 2; ++set) {
            // The random RGB pairs are a campaign: 10^6 in the long run, its first 10^5 here.
            const uint32_t n = set == 0 ? 65536 : (k.bytes == 4 ? 4000 : testsupport::CampaignCases(100000, 1000000));
            std::vector<uint8_t> d0, s;
            MakeInputs(set, k.bytes, n, &d0, &s);
            for (int mode : kModes) {
                if (set == 1 ? (k.bytes == 1 || !WholePixel(mode)) : (k.bytes == 4 && WholePixel(mode)))
                    continue;
                for (int w : kWeights) {
                    std::vector<uint8_t> d = d0;
                    Reference(k, mode, w, d, s);
                    std::fprintf(out, "%s %d %d %d %u %08x\n", k.name, set, mode, w, n,
                                 Crc32(d.data(), d.size()));
                    CompareVariants(k, mode, w, d0, s, d, k.bytes == 4 && WholePixel(mode) ? 4099 : set == 0 ? 61 : 997);
                }
            }
        }
    }
    std::fclose(out);
    for (size_t i = 0; i < boxes.boxes().size() && i < 3; ++i)
        std::printf("colour library box: %s\n", boxes.boxes()[i].text.c_str());
}

TEST(BmpMergeTest, HsbRoundTrip)
{
    const std::vector<uint32_t> colours = SweepColours();
    std::vector<uint8_t> hsb(4 * colours.size()), back(3 * colours.size());
    int worst = 0;
    for (size_t c = 0; c < colours.size(); ++c) {
        int r = colours[c] >> 16, g = (colours[c] >> 8) & 255, b = colours[c] & 255, h, s, v, r2, g2, b2;
        BmpRgbToHsbValues(r, g, b, &h, &s, &v);
        BmpHsbToRgbValues(h, s, v, &r2, &g2, &b2);
        hsb[4 * c] = static_cast<uint8_t>(h);
        hsb[4 * c + 1] = static_cast<uint8_t>(h >> 8);
        hsb[4 * c + 2] = static_cast<uint8_t>(s);
        hsb[4 * c + 3] = static_cast<uint8_t>(v);
        back[3 * c] = static_cast<uint8_t>(b2);
        back[3 * c + 1] = static_cast<uint8_t>(g2);
        back[3 * c + 2] = static_cast<uint8_t>(r2);
        worst = std::max({worst, std::abs(r2 - r), std::abs(g2 - g), std::abs(b2 - b)});
    }
    EXPECT_LE(worst, 6);
    FILE *out = std::fopen("hsb.txt", "w");
    ASSERT_NE(out, nullptr);
    std::fprintf(out, "%08x %08x %d %u\n", Crc32(hsb.data(), hsb.size()), Crc32(back.data(), back.size()), worst,
                 static_cast<unsigned>(colours.size()));
    std::fclose(out);
}

/* The stated results as one table: kind (1 grey, 3 RGB as blue, green, red, 4 CMYK),
 * mode, weight (-1 unweighted), destination, source, expected. */
TEST(BmpMergeTest, StatedCases)
{
    struct Case {
        int bytes, mode, w;
        uint8_t d[4], s[4], want[4];
    } cases[] = {
        {1, 0, 128, {100}, {200}, {150}},
        {1, 0, 128, {200}, {100}, {150}},
        {1, 3, 255, {1}, {1}, {1}},
        {1, 3, -1, {1}, {1}, {0}},
        {1, 3, 255, {200}, {100}, {79}},
        {1, 3, -1, {200}, {100}, {78}},
        {1, 9, -1, {10}, {55}, {200}},
        {1, 9, 255, {10}, {55}, {200}},
        {1, 9, 128, {0}, {55}, {100}},
        {1, 4, -1, {200}, {100}, {255}},
        {1, 4, -1, {100}, {200}, {127}},
        {1, 4, -1, {100}, {0}, {255}},
        {1, 2, -1, {100}, {200}, {45}},
        {1, 2, 128, {100}, {200}, {73}},
        {1, 17, 128, {50}, {200}, {50}},
        {1, 22, -1, {50}, {200}, {200}},
        {1, -1, -1, {50}, {200}, {200}},
        {1, 12, -1, {50}, {200}, {200}},
        {3, 7, -1, {100, 100, 100}, {255, 255, 255}, {100, 100, 100}},
        {3, 7, -1, {100, 100, 100}, {0, 0, 255}, {29, 29, 29}},
        {3, 16, -1, {1, 2, 3}, {9, 8, 7}, {9, 8, 7}},
        {3, 11, 0, {50, 100, 10}, {0, 0, 0}, {51, 100, 10}},
        {3, 10, -1, {50, 100, 200}, {0, 255, 0}, {50, 200, 50}},
        {3, 10, 128, {50, 100, 200}, {0, 255, 0}, {50, 200, 175}},
        {3, 5, -1, {0, 0, 200}, {200, 0, 0}, {0, 0, 200}},
        {3, 6, -1, {0, 0, 200}, {200, 0, 0}, {200, 0, 0}},
        {3, 5, -1, {200, 10, 10}, {0, 0, 250}, {0, 0, 250}},
        {3, 5, -1, {200, 10, 10}, {0, 0, 150}, {200, 10, 10}},
        {4, 1, -1, {100, 0, 0, 0}, {100, 0, 0, 0}, {0, 0, 0, 0}},
        {4, 2, -1, {100, 0, 0, 0}, {100, 0, 0, 0}, {200, 0, 0, 0}},
        {4, 1, -1, {200, 100, 50, 10}, {100, 100, 100, 100}, {45, 0, 0, 0}},
        {4, 2, -1, {200, 100, 50, 10}, {100, 100, 100, 100}, {255, 200, 150, 110}},
    };
    for (const Case &c : cases) {
        uint8_t px[4];
        std::memcpy(px, c.d, 4);
        if (c.bytes == 1)
            BmpMergePixelGrey(px, c.s, c.w, c.mode);
        else if (c.bytes == 3)
            BmpMergePixelRgb(px, c.s, c.w, c.mode);
        else
            BmpMergePixelCmyk(px, c.s, c.w, c.mode);
        EXPECT_EQ(std::memcmp(px, c.want, c.bytes), 0)
            << c.bytes << " bytes, mode " << c.mode << " weight " << c.w << ": got " << int(px[0]) << ", "
            << int(px[1]) << ", " << int(px[2]) << ", " << int(px[3]);
    }
    // RGB 200, 100, 50 comes back exactly, and red 200, green 100, blue 50 has hue 20.
    ClrColor hsb{}, rgb{};
    BmpRgbToHsb(&hsb, 200, 100, 50);
    EXPECT_EQ(ClrGetShort(&hsb, 0), 20);
    EXPECT_EQ(hsb.comp[2], 191);
    EXPECT_EQ(hsb.comp[3], 200);
    BmpHsbToRgb(&rgb, &hsb);
    EXPECT_EQ(rgb.comp[CLR_RED], 200);
    EXPECT_EQ(rgb.comp[CLR_GREEN], 100);
    EXPECT_EQ(rgb.comp[CLR_BLUE], 50);
    EXPECT_EQ(BmpBlendByte(200, 100, 255, 128), 150);
}

TEST(BmpMergeTest, WeightsOfTheVariants)
{
    const uint8_t s[1] = {255};
    struct Case {
        int column, m1, m2, opacity, weight;
    } cases[] = {{3, 128, 0, 128, 64}, {4, 128, 128, 255, 64}, {5, 128, 128, 255, 64}, {4, 255, 255, 255, 255},
                 {5, 200, 100, 150, 200 * 100 * 150 / 65025}, {3, 200, 0, 100, 200 * 100 / 255}};
    for (const Case &c : cases) {
        uint8_t d[1] = {0}, m1 = static_cast<uint8_t>(c.m1), m2 = static_cast<uint8_t>(c.m2);
        const BmpMergeKernel kernels[6] = {BmpMergeGrey, BmpMergeGreyMasked, BmpMergeGreyTranslucent,
                                           BmpMergeGreyMaskedTranslucent, BmpMergeGreyTwoMask,
                                           BmpMergeGreyTwoMaskTranslucent};
        kernels[c.column](d, 0, s, 0, &m1, &m2, c.opacity, 1, 0);
        EXPECT_EQ(d[0], c.weight) << c.column; // normal mode from 0 toward 255 moves by w
    }
}

TEST(BmpMergeTest, MonoAndIndexedColourKernels)
{
    ClrColor on{}, off{};
    on.comp[3] = 1;
    uint8_t byte = 0;
    BmpColorMonoTranslucent(&byte, 3, &on, nullptr, 1, 0);
    EXPECT_EQ(byte, 0x10);
    BmpColorMonoTranslucent(&byte, 3, &off, nullptr, 0, 0);
    EXPECT_EQ(byte, 0x10);
    uint8_t zero = 0;
    BmpColorMonoMasked(&byte, 3, &off, &zero, 255, 0);
    EXPECT_EQ(byte, 0x10);

    BmpPalette *std236 = BmpCreatePalette(BMP_PAL_STD236, 0);
    BmpPalette *plain = BmpCreatePalette(BMP_PAL_COLOUR, 4);
    ASSERT_TRUE(std236 && plain);
    ClrColor white{};
    white.comp[0] = 215;
    uint8_t pixel = 0, mask = 128;
    BmpColorIdx8Masked(&pixel, reinterpret_cast<uintptr_t>(std236), &white, &mask, 255, 0);
    EXPECT_EQ(pixel, 226); // (128, 128, 128) on the 236-colour palette
    pixel = 0;
    mask = 0;
    BmpColorIdx8Masked(&pixel, reinterpret_cast<uintptr_t>(std236), &white, &mask, 255, 0);
    EXPECT_EQ(pixel, 0);
    white.comp[0] = 3;
    BmpSetPaletteEntry(plain, 3, 255, 255, 255);
    mask = 255;
    BmpColorIdx8Masked(&pixel, reinterpret_cast<uintptr_t>(plain), &white, &mask, 255, 0);
    EXPECT_EQ(pixel, 0); // neither the 236-colour palette nor a matcher: left alone
    ASSERT_EQ(BmpPaletteAttachMatcher(plain, 1), 1);
    BmpColorIdx8Masked(&pixel, reinterpret_cast<uintptr_t>(plain), &white, &mask, 255, 0);
    EXPECT_EQ(pixel, 3);
    BmpDestroyPalette(std236);
    BmpDestroyPalette(plain);
}

} // namespace
