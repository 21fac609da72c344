// Kernel runs with a weight of their own per pixel: every brush kernel and every
// same-kind merge kernel (grey, RGB, CMYK; all six columns) over rows of random pixels,
// masks with 0 and 255 sprinkled in, random opacities, modes 0-21 and 22, 255, -1
// (kernelrows.bin); the 1-bit brush kernels at bit positions 0-7 (monorows.bin); the
// indexed brush kernels on the 236-colour palette, on random palettes with a matcher
// and on one without (indexrows.bin). A numpy port of the mode formulas checks them
// afterwards. The stated single results are checked here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/bitmap/bmppal.h"
#include "testsupport/msgboxes.h"
#include "graphics/bitmap/kernels/bmpbrushk.h"
#include "graphics/bitmap/kernels/bmpmergek.h"
#include "graphics/bitmap/kernels/bmpmergemode.h"

namespace bmpkernelrows_test {

const int kModes[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 255, -1};

struct Kind {
    int bytes;
    BmpBrushKernel brush[6];
    BmpMergeKernel merge[6];
};

const Kind kKinds[] = {
    {1,
     {BmpBrushGrey, BmpBrushGreyMasked, BmpBrushGreyTranslucent, BmpBrushGreyMaskedTranslucent, BmpBrushGreyMasked2,
      BmpBrushGreyMasked2Translucent},
     {BmpMergeGrey, BmpMergeGreyMasked, BmpMergeGreyTranslucent, BmpMergeGreyMaskedTranslucent, BmpMergeGreyTwoMask,
      BmpMergeGreyTwoMaskTranslucent}},
    {3,
     {BmpBrushRgb, BmpBrushRgbMasked, BmpBrushRgbTranslucent, BmpBrushRgbMaskedTranslucent, BmpBrushRgbMasked2,
      BmpBrushRgbMasked2Translucent},
     {BmpMergeRgb, BmpMergeRgbMasked, BmpMergeRgbTranslucent, BmpMergeRgbMaskedTranslucent, BmpMergeRgbTwoMask,
      BmpMergeRgbTwoMaskTranslucent}},
    {4,
     {BmpBrushCmyk, BmpBrushCmykMasked, BmpBrushCmykTranslucent, BmpBrushCmykMaskedTranslucent, BmpBrushCmykMasked2,
      BmpBrushCmykMasked2Translucent},
     {BmpMergeCmyk, BmpMergeCmykMasked, BmpMergeCmykTranslucent, BmpMergeCmykMaskedTranslucent, BmpMergeCmykTwoMask,
      BmpMergeCmykTwoMaskTranslucent}},
};

/* Random bytes with the edge values 0 and 255 at about one place in six each. */
uint8_t EdgyByte(std::mt19937 &random)
{
    uint32_t r = random();
    switch (r % 6) {
    case 0: return 0;
    case 1: return 255;
    default: return static_cast<uint8_t>(r >> 8);
    }
}

int Opacity(std::mt19937 &random, int column)
{
    if (column == 0 || column == 1 || column == 4)
        return 255;
    static const int edges[] = {0, 1, 128, 254};
    uint32_t r = random();
    return r % 3 == 0 ? edges[(r >> 4) % 4] : static_cast<int>((r >> 8) % 255);
}

void Put(FILE *out, const void *bytes, size_t n)
{
    ASSERT_EQ(std::fwrite(bytes, 1, n, out), n);
}

TEST(BmpKernelRowsTest, BrushAndMergeRows)
{
    // The CMYK modes convert through the colour library, which may report a missing
    // colour-management engine; its boxes are recorded, not shown.
    testsupport::MessageBoxRecorder boxes;
    std::mt19937 random(31337);
    FILE *out = std::fopen("kernelrows.bin", "wb");
    ASSERT_NE(out, nullptr);
    const int n = 203;
    for (int table = 0; table < 2; ++table)
        for (const Kind &k : kKinds)
            for (int column = 0; column < 6; ++column)
                for (int mode : kModes) {
                    const int b = k.bytes, opacity = Opacity(random, column);
                    std::vector<uint8_t> src(n * b), before(n * b), m1(n), m2(n);
                    ClrColor colour{};
                    for (int c = 0; c < 4; ++c)
                        colour.comp[c] = EdgyByte(random);
                    for (int i = 0; i < n * b; ++i) {
                        before[i] = EdgyByte(random);
                        src[i] = table == 0 ? colour.comp[i % b] : EdgyByte(random);
                    }
                    for (int i = 0; i < n; ++i)
                        m1[i] = EdgyByte(random), m2[i] = EdgyByte(random);
                    std::vector<uint8_t> after = before;
                    if (table == 0)
                        EXPECT_EQ(k.brush[column](after.data(), 0, &colour, m1.data(), m2.data(), opacity, n, mode), 1);
                    else
                        k.merge[column](after.data(), 0, src.data(), 0, m1.data(), m2.data(), opacity, n, mode);
                    const int32_t header[6] = {table, b, column, mode, opacity, n};
                    Put(out, header, sizeof header);
                    Put(out, src.data(), src.size());
                    Put(out, before.data(), before.size());
                    Put(out, m1.data(), n);
                    Put(out, m2.data(), n);
                    Put(out, after.data(), after.size());
                    // A run of no pixels writes nothing.
                    std::vector<uint8_t> untouched = before;
                    if (table == 0)
                        k.brush[column](untouched.data(), 0, &colour, m1.data(), m2.data(), opacity, 0, mode);
                    else
                        k.merge[column](untouched.data(), 0, src.data(), 0, m1.data(), m2.data(), opacity, 0, mode);
                    EXPECT_EQ(untouched, before);
                }
    std::fclose(out);
}

TEST(BmpKernelRowsTest, MonoRows)
{
    std::mt19937 random(4711);
    const BmpBrushKernel *row = BmpBrushKernelTable[0];
    FILE *out = std::fopen("monorows.bin", "wb");
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 4000; ++i) {
        const int column = i % 6, position = (i / 6) % 8, count = static_cast<int>(random() % 41);
        const int opacity = column == 2 || column == 3 || column == 5 ? static_cast<int>(random() % 4) * 85 / 3 : 255;
        ClrColor colour{};
        if (random() % 2)
            colour.comp[random() % 4] = static_cast<uint8_t>(1 + random() % 255);
        uint8_t bytes[8], m1[48], m2[48];
        for (uint8_t &v : bytes)
            v = static_cast<uint8_t>(random());
        for (int j = 0; j < 48; ++j)
            m1[j] = random() % 3 ? EdgyByte(random) : 0, m2[j] = random() % 3 ? EdgyByte(random) : 0;
        uint8_t after[8];
        std::memcpy(after, bytes, 8);
        EXPECT_EQ(row[column](after, static_cast<uintptr_t>(position), &colour, m1, m2, opacity, count, 0), 1);
        uint32_t on = 0;
        std::memcpy(&on, colour.comp, 4);
        const int32_t header[5] = {column, position, count, opacity, on != 0};
        Put(out, header, sizeof header);
        Put(out, bytes, 8);
        Put(out, m1, 48);
        Put(out, m2, 48);
        Put(out, after, 8);
    }
    std::fclose(out);
}

TEST(BmpKernelRowsTest, IndexRows)
{
    std::mt19937 random(2024);
    FILE *out = std::fopen("indexrows.bin", "wb");
    ASSERT_NE(out, nullptr);
    const int n = 300;
    const int sizes[] = {1, 2, 3, 16, 100, 255, 256};
    for (int p = 0; p < 9; ++p) {
        // 0: the 236-colour palette; 1-7 random palettes with a matcher, several entries
        // repeated; 8: a palette with neither.
        BmpPalette *palette = p == 0 ? BmpCreatePalette(BMP_PAL_STD236, 0)
                                     : BmpCreatePalette(BMP_PAL_COLOUR, p == 8 ? 40 : sizes[p - 1]);
        ASSERT_NE(palette, nullptr);
        const int count = palette->count;
        if (p > 0) {
            for (int i = 0; i < 3 * count; ++i)
                palette->entries[i] = static_cast<uint8_t>(random());
            for (int i = 1; i < count; i += 5)
                std::memcpy(palette->entries + 3 * i, palette->entries + 3 * (random() % i), 3);
        }
        if (p > 0 && p < 8) {
            ASSERT_EQ(BmpPaletteAttachMatcher(palette, 1), 1);
        }
        for (int column = 0; column < 6; ++column) {
            std::vector<uint8_t> before(n), m1(n), m2(n);
            for (int i = 0; i < n; ++i)
                before[i] = static_cast<uint8_t>(random() % count), m1[i] = EdgyByte(random),
                m2[i] = EdgyByte(random);
            ClrColor colour{};
            colour.comp[0] = static_cast<uint8_t>(random() % count);
            const int opacity = column == 2 || column == 3 || column == 5 ? 200 : 255;
            std::vector<uint8_t> after = before;
            int result = BmpBrushKernelTable[4][column](after.data(), reinterpret_cast<uintptr_t>(palette), &colour,
                                                        m1.data(), m2.data(), opacity, n, 0);
            const int32_t header[6] = {p == 0 ? 0 : p == 8 ? 2 : 1, count, column, colour.comp[0], n, result};
            Put(out, header, sizeof header);
            uint8_t entries[768] = {};
            std::memcpy(entries, palette->entries, 3 * count);
            Put(out, entries, 768);
            Put(out, before.data(), n);
            Put(out, m1.data(), n);
            Put(out, m2.data(), n);
            Put(out, after.data(), n);
        }
        BmpDestroyPalette(palette);
    }
    std::fclose(out);
}

/* The stated results, one pixel each: kernel, destination, colour, mask bytes, opacity,
 * mode, expected pixel. */
TEST(BmpKernelRowsTest, StatedCases)
{
    struct Case {
        BmpBrushKernel kernel;
        int bytes;
        uint8_t d[4], colour[4];
        uint8_t m1, m2;
        int opacity, mode;
        uint8_t want[4];
    } cases[] = {
        {BmpBrushGrey, 1, {100}, {128}, 0, 0, 255, 3, {50}},
        {BmpBrushGreyMasked, 1, {100}, {128}, 255, 0, 255, 3, {51}},
        // Invert: the unweighted grey kernel inverts too, so both give 255 - 100.
        {BmpBrushGrey, 1, {7}, {100}, 0, 0, 255, 9, {155}},
        {BmpBrushGreyMasked, 1, {7}, {100}, 255, 0, 255, 9, {155}},
        // Divide of a pixel lighter than the colour saturates.
        {BmpBrushGrey, 1, {200}, {128}, 0, 0, 255, 4, {255}},
        {BmpBrushGreyMasked, 1, {200}, {128}, 255, 0, 255, 4, {255}},
        {BmpBrushCmyk, 4, {200, 100, 50, 10}, {100, 100, 100, 100}, 0, 0, 255, 1, {45, 0, 0, 0}},
        {BmpBrushCmyk, 4, {200, 100, 50, 10}, {100, 100, 100, 100}, 0, 0, 255, 2, {255, 200, 150, 110}},
        {BmpBrushCmykMasked, 4, {9, 9, 9, 9}, {0, 0, 0, 0}, 255, 0, 255, 4, {255, 255, 255, 255}},
        {BmpBrushRgb, 3, {200, 10, 10}, {0, 0, 250}, 0, 0, 255, 5, {0, 0, 250}},
        {BmpBrushRgb, 3, {200, 10, 10}, {0, 0, 150}, 0, 0, 255, 5, {200, 10, 10}},
        // Saturation at weight 0 still makes the round trip through HSB.
        {BmpBrushRgbMasked, 3, {47, 160, 17}, {0, 0, 0}, 0, 0, 255, 11, {48, 160, 18}},
        // Hue 350 (red 255, blue 45) toward hue 10 (red 255, green 42) at weight 128:
        // hue 180, full saturation and brightness.
        {BmpBrushRgbMasked, 3, {45, 0, 255}, {0, 42, 255}, 128, 0, 255, 10, {255, 255, 0}},
        {BmpBrushRgbTranslucent, 3, {45, 0, 255}, {0, 42, 255}, 0, 0, 128, 10, {255, 255, 0}},
        // Codes 0, 22, 255 and -1 all paint as normal.
        {BmpBrushRgbMasked, 3, {1, 2, 3}, {90, 80, 70}, 255, 0, 255, 0, {90, 80, 70}},
        {BmpBrushRgbMasked, 3, {1, 2, 3}, {90, 80, 70}, 255, 0, 255, 22, {90, 80, 70}},
        {BmpBrushRgbMasked, 3, {1, 2, 3}, {90, 80, 70}, 255, 0, 255, 255, {90, 80, 70}},
        {BmpBrushRgbMasked, 3, {1, 2, 3}, {90, 80, 70}, 255, 0, 255, -1, {90, 80, 70}},
        {BmpBrushGrey, 1, {1}, {90}, 0, 0, 255, -1, {90}},
        {BmpBrushCmyk, 4, {1, 2, 3, 4}, {90, 80, 70, 60}, 0, 0, 255, 22, {90, 80, 70, 60}},
    };
    for (const Case &c : cases) {
        uint8_t px[4];
        std::memcpy(px, c.d, 4);
        ClrColor colour{};
        std::memcpy(colour.comp, c.colour, 4);
        c.kernel(px, 0, &colour, &c.m1, &c.m2, c.opacity, 1, c.mode);
        EXPECT_EQ(std::memcmp(px, c.want, c.bytes), 0)
            << "mode " << c.mode << ": got " << int(px[0]) << ", " << int(px[1]) << ", " << int(px[2]) << ", "
            << int(px[3]);
    }

    // 1-bit: position 3, ten pixels.
    ClrColor on{}, off{};
    on.comp[2] = 1;
    uint8_t set[2] = {0, 0}, clear[2] = {0xFF, 0xFF};
    BmpBrushMono(set, 3, &on, nullptr, nullptr, 255, 10, 0);
    BmpBrushMono(clear, 3, &off, nullptr, nullptr, 255, 10, 0);
    EXPECT_EQ(set[0], 0x1F);
    EXPECT_EQ(set[1], 0xF8);
    EXPECT_EQ(clear[0], 0xE0);
    EXPECT_EQ(clear[1], 0x07);
    uint8_t byte = 0;
    BmpBrushMonoTranslucent(&byte, 0, &on, nullptr, nullptr, 0, 8, 0);
    EXPECT_EQ(byte, 0);
    BmpBrushMonoTranslucent(&byte, 0, &on, nullptr, nullptr, 1, 8, 0);
    EXPECT_EQ(byte, 0xFF);

    // The unsupported indexed cells write nothing and answer 0.
    uint8_t index = 7, mask = 255;
    EXPECT_EQ(BmpBrushKernelTable[4][3](&index, 0, &on, &mask, &mask, 100, 1, 0), 0);
    EXPECT_EQ(index, 7);
}

/* The stated results of the image-merge kernels, one pixel each: kernel, bytes per
 * pixel, destination, source, mask bytes, opacity, mode, expected pixel. */
TEST(BmpKernelRowsTest, MergeStatedCases)
{
    testsupport::MessageBoxRecorder boxes;
    struct Case {
        BmpMergeKernel kernel;
        int bytes;
        uint8_t d[4], s[4];
        uint8_t m1, m2;
        int opacity, mode;
        uint8_t want[4];
    } cases[] = {
        // Invert: column 0 inverts as the weighted kernels do (255 - 100); at opacity 254
        // 10 + 254 x 145 / 255.
        {BmpMergeGrey, 1, {10}, {100}, 0, 0, 255, 9, {155}},
        {BmpMergeGreyTranslucent, 1, {10}, {100}, 0, 0, 254, 9, {154}},
        // Multiply: the weighted form subtracts a truncated amount.
        {BmpMergeGrey, 1, {100}, {128}, 0, 0, 255, 3, {50}},
        {BmpMergeGreyTranslucent, 1, {100}, {128}, 0, 0, 254, 3, {51}},
        // Divide of a lighter pixel saturates: 200 x 255 / 128 = 398.
        {BmpMergeGrey, 1, {200}, {128}, 0, 0, 255, 4, {255}},
        // Weight 0 (mask 0) leaves the pixel in the blend modes.
        {BmpMergeGreyMaskedTranslucent, 1, {77}, {200}, 0, 0, 200, 0, {77}},
        {BmpMergeRgbMaskedTranslucent, 3, {1, 2, 3}, {200, 100, 50}, 0, 0, 200, 18, {1, 2, 3}},
        // If lighter replaces the whole pixel; lighter per channel only the green byte.
        {BmpMergeRgb, 3, {100, 100, 100}, {10, 200, 10}, 0, 0, 255, 5, {10, 200, 10}},
        {BmpMergeRgb, 3, {100, 100, 100}, {10, 200, 10}, 0, 0, 255, 8, {100, 200, 100}},
        // Texture over white by a source of luminance 128.
        {BmpMergeRgb, 3, {255, 255, 255}, {128, 128, 128}, 0, 0, 255, 7, {128, 128, 128}},
        // Saturation at weight 0 still makes the round trip through HSB.
        {BmpMergeRgbTranslucent, 3, {47, 160, 17}, {0, 0, 0}, 0, 0, 0, 11, {48, 160, 18}},
        // CMYK add and subtract of two half inks.
        {BmpMergeCmyk, 4, {128, 0, 0, 0}, {128, 0, 0, 0}, 0, 0, 255, 1, {1, 0, 0, 0}},
        {BmpMergeCmyk, 4, {128, 0, 0, 0}, {128, 0, 0, 0}, 0, 0, 255, 2, {255, 0, 0, 0}},
        // Codes outside 0-21 merge as normal.
        {BmpMergeRgb, 3, {1, 2, 3}, {9, 8, 7}, 0, 0, 255, 22, {9, 8, 7}},
        {BmpMergeRgb, 3, {1, 2, 3}, {9, 8, 7}, 0, 0, 255, -1, {9, 8, 7}},
    };
    for (const Case &c : cases) {
        uint8_t px[4];
        std::memcpy(px, c.d, 4);
        c.kernel(px, 0, c.s, 0, &c.m1, &c.m2, c.opacity, 1, c.mode);
        EXPECT_EQ(std::memcmp(px, c.want, c.bytes), 0)
            << "mode " << c.mode << ": got " << int(px[0]) << ", " << int(px[1]) << ", " << int(px[2]) << ", "
            << int(px[3]);
    }

    // Every pairing of CMYK with another kind holds the inert kernel in all six columns:
    // rows by source kind RGB, grey, 1-bit, CMYK, indexed; destination CMYK at position 3.
    for (int group = 0; group < 5; ++group)
        for (int position = 0; position < 5; ++position)
            if ((group == 3) != (position == 3)) {
                for (int column = 0; column < 6; ++column) {
                    EXPECT_EQ(BmpMergeKernelTable[5 * group + position][column], &BmpMergeNone)
                        << "row " << 5 * group + position << " column " << column;
                }
            }
}

TEST(BmpKernelRowsTest, BlendByteMasksIsOneDivision)
{
    // 200 x 100 x 150 / 65025 = 46 in one division; two divisions by 255 would give 45.
    EXPECT_EQ(BmpBlendByteMasks(255, 0, 200, 100, 150), 46);
    EXPECT_EQ(BmpBlendByteMasks(0, 255, 200, 100, 150), 255 - 46);
    EXPECT_EQ(BmpBlendByteMasks(90, 10, 255, 255, 255), 90);
    EXPECT_EQ(BmpBlendByteMasks(90, 10, 0, 255, 255), 10);
    std::mt19937 random(99);
    FILE *out = std::fopen("blendmasks.bin", "wb");
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 100000; ++i) {
        uint8_t v[6];
        for (int k = 0; k < 5; ++k)
            v[k] = EdgyByte(random);
        v[5] = static_cast<uint8_t>(BmpBlendByteMasks(v[0], v[1], v[2], v[3], v[4]));
        Put(out, v, 6);
    }
    std::fclose(out);
}

TEST(BmpKernelRowsTest, PlainMaskedRowsMatchPixelRule)
{
    // Every destination and source byte pair under each mask byte of the table, then a row
    // whose 16-pixel blocks are clear, full or mixed; seven pixels more than the pairs leave
    // a tail shorter than a block.
    const int n = 256 * 256 + 7;
    const int maskBytes[] = {0, 1, 127, 128, 254, 255, -1};
    struct {
        int bytes;
        BmpMergeKernel kernel;
        void (*rule)(uint8_t *, const uint8_t *, int, int);
    } const kinds[] = {{1, BmpMergeGreyMasked, BmpMergePixelGrey}, {3, BmpMergeRgbMasked, BmpMergePixelRgb}};
    std::mt19937 random(4242);
    for (const auto &k : kinds)
        for (int maskByte : maskBytes)
            for (int mode : {0, 22, -1}) {
                const int b = k.bytes;
                std::vector<uint8_t> src(n * b), before(n * b), mask(n);
                for (int i = 0; i < n; ++i)
                    for (int c = 0; c < b; ++c) {
                        before[i * b + c] = static_cast<uint8_t>(i + 85 * c);
                        src[i * b + c] = static_cast<uint8_t>((i >> 8) + 40 * c);
                    }
                for (int i = 0; i < n; i += 16) {
                    const uint32_t block = random() % 3;
                    for (int j = i; j < n && j < i + 16; ++j)
                        mask[j] = static_cast<uint8_t>(maskByte >= 0 ? maskByte
                                                       : block == 0 ? 0
                                                       : block == 1 ? 255
                                                                    : EdgyByte(random));
                }
                std::vector<uint8_t> after = before, expected = before;
                k.kernel(after.data(), 0, src.data(), 0, mask.data(), nullptr, 255, n, mode);
                for (int i = 0; i < n; ++i)
                    k.rule(expected.data() + i * b, src.data() + i * b, mask[i], mode);
                int first = 0;
                while (first < n * b && after[first] == expected[first])
                    ++first;
                EXPECT_EQ(first, n * b) << "bytes " << b << " mask " << maskByte << " mode " << mode << " d "
                                        << int(before[first]) << " s " << int(src[first]) << " m "
                                        << int(mask[first / b]);
            }
}

}  // namespace bmpkernelrows_test
