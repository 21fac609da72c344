// Fast row kernels against the plain kernels they stand in for, on seeded random rows of
// many lengths (0, 1, 3, runs longer than the kernels' 16-byte steps) and start positions
// (odd ones, every bit position of 1-bit rows): the solid-run kernels against the plain
// brush kernels, and the if-lighter and if-darker merge rows against the pixel rule in
// every weight column, rows apart, overlapping and flush against a page that faults. Each
// comparison takes in guard pixels after the run and is shown to catch a kernel that is
// slightly wrong.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/kernels/bmpbrushk.h"
#include "graphics/bitmap/kernels/bmpmergek.h"
#include "graphics/bitmap/kernels/bmpmergemode.h"
#include "graphics/bitmap/tests/bmpflush.h"

namespace bmpfastrows_test {

const int32_t kCounts[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 10, 11, 15, 16, 17, 21, 31, 32, 33, 47, 48, 64, 70, 100, 257};
const int32_t kGuard = 21; // pixels after the run

/* 0, 128 or 255 half of the time, so that equal channels and brightnesses are common. */
uint8_t TieProneByte(std::mt19937 &random)
{
    const uint32_t r = random();
    static const uint8_t common[3] = {0, 128, 255};
    return r % 6 < 3 ? common[r % 6] : static_cast<uint8_t>(r >> 8);
}

struct Compared {
    int cases = 0;
    int mismatches = 0;
    int changed = 0; // cases whose reference wrote something
    std::string first;

    void Note(const std::vector<uint8_t> &before, const std::vector<uint8_t> &fast,
              const std::vector<uint8_t> &reference, const std::string &what)
    {
        ++cases;
        changed += reference != before;
        if (fast == reference)
            return;
        if (mismatches++ == 0) {
            size_t at = 0;
            while (fast[at] == reference[at])
                ++at;
            first = what + ": byte " + std::to_string(at) + " is " + std::to_string(fast[at]) + ", the reference " +
                    std::to_string(reference[at]);
        }
    }
};

/* ---- solid runs ------------------------------------------------------------------------ */

struct SolidKind {
    const char *what;
    uint32_t type;
    int bits;
    int row; // of the brush and solid-run tables
};

const SolidKind kSolidKinds[] = {{"1-bit", BMP_MONO, 1, 0},
                                 {"grey", BMP_GREY, 8, 1},
                                 {"RGB", BMP_RGB, 24, 2},
                                 {"CMYK", BMP_CMYK, 32, 3},
                                 {"8-bit indexed", BMP_INDEXED, 8, 4}};

BmpImage Header(const SolidKind &k)
{
    BmpImage image{};
    image.type = k.type;
    image.bitsPerPixel = k.bits;
    return image;
}

/* A solid-run kernel against the plain brush kernel of its kind in one merge mode, every
 * count from every start (the first 16 pixels on 1-bit rows, so every bit position). */
Compared CompareSolid(const SolidKind &k, BmpSolidRunKernel solid, int mode, std::mt19937 &random)
{
    static const int32_t byteStarts[] = {0, 1, 3, 5, 8, 13};
    std::vector<int32_t> starts(byteStarts, byteStarts + 6);
    if (k.bits == 1)
        for (int32_t s = 0; s < 16; ++s)
            starts.push_back(s);
    const BmpImage image = Header(k);
    Compared out;
    for (int32_t start : starts)
        for (int32_t count : kCounts) {
            ClrColor colour{};
            if (k.bits != 1 || random() % 2)
                for (uint8_t &c : colour.comp)
                    c = TieProneByte(random);
            uint8_t pattern[BMP_SOLID_PATTERN];
            BmpSolidPattern(pattern, &image, &colour);
            const int64_t bit = static_cast<int64_t>(start) * k.bits;
            std::vector<uint8_t> before(static_cast<size_t>(((start + count + kGuard) * k.bits + 7) / 8));
            for (uint8_t &b : before)
                b = static_cast<uint8_t>(random());
            std::vector<uint8_t> fast = before, reference = before;
            const uintptr_t extra = k.bits == 1 ? static_cast<uintptr_t>(bit & 7) : 0;
            solid(fast.data() + bit / 8, extra, pattern, count);
            BmpBrushKernelTable[k.row][0](reference.data() + bit / 8, extra, &colour, nullptr, nullptr, 255, count,
                                          mode);
            out.Note(before, fast, reference,
                     std::string(k.what) + " mode " + std::to_string(mode) + " start " + std::to_string(start) +
                         " count " + std::to_string(count));
        }
    return out;
}

TEST(BmpFastRowsTest, SolidRunsStoreWhatThePlainBrushStores)
{
    std::mt19937 random(6007);
    for (const SolidKind &k : kSolidKinds) {
        SCOPED_TRACE(k.what);
        const Compared c = CompareSolid(k, BmpSolidRunKernelTable[k.row], BMP_MERGE_NORMAL, random);
        EXPECT_EQ(c.mismatches, 0) << c.first;
        EXPECT_GT(c.changed, c.cases / 2);
    }
    // The comparison catches a run one pixel too long and a pattern one byte out of step.
    const SolidKind &rgb = kSolidKinds[2];
    EXPECT_GT(CompareSolid(rgb,
                           [](uint8_t *dst, uintptr_t extra, const uint8_t *pattern, int32_t count) {
                               BmpSolidRunRgb(dst, extra, pattern, count + 1);
                           },
                           BMP_MERGE_NORMAL, random)
                  .mismatches,
              0);
    EXPECT_GT(CompareSolid(rgb,
                           [](uint8_t *dst, uintptr_t extra, const uint8_t *pattern, int32_t count) {
                               BmpSolidRunRgb(dst, extra, pattern + 1, count);
                           },
                           BMP_MERGE_NORMAL, random)
                  .mismatches,
              0);
}

TEST(BmpFastRowsTest, SolidRunsAreOfferedOnlyWhereThePlainBrushStoresTheColour)
{
    std::mt19937 random(6011);
    BmpContext *ctx = BmpCreateContext();
    ASSERT_NE(ctx, nullptr);
    const int modes[] = {-1, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 255};
    for (const SolidKind &k : kSolidKinds)
        for (int opacity : {255, 254})
            for (int mode : modes) {
                SCOPED_TRACE(std::string(k.what) + " opacity " + std::to_string(opacity) + " mode " +
                             std::to_string(mode));
                BmpSetOpacity(ctx, opacity);
                BmpSetMergeMode(ctx, mode);
                const BmpImage image = Header(k);
                const BmpSolidRunKernel solid = BmpSelectSolidRunKernel(ctx, &image);
                if (opacity < 255 || (k.row == 2 && mode == BMP_MERGE_IF_DARKER)) {
                    EXPECT_EQ(solid, nullptr);
                    continue;
                }
                if (mode == BMP_MERGE_NORMAL || k.row == 0 || k.row == 4) {
                    EXPECT_NE(solid, nullptr);
                }
                if (solid) {
                    const Compared c = CompareSolid(k, solid, mode, random);
                    EXPECT_EQ(c.mismatches, 0) << c.first;
                }
            }
    BmpImage fourBit{};
    fourBit.type = BMP_INDEXED;
    fourBit.bitsPerPixel = 4;
    BmpSetOpacity(ctx, 255);
    BmpSetMergeMode(ctx, 0);
    EXPECT_EQ(BmpSelectSolidRunKernel(ctx, &fourBit), nullptr);
    EXPECT_EQ(BmpSelectSolidRunKernel(nullptr, &fourBit), nullptr);
    BmpDestroyContext(ctx);
}

/* ---- if-lighter and if-darker rows ----------------------------------------------------- */

typedef void (*PixelRule)(uint8_t *d, const uint8_t *s, int w, int mode);

struct MergeKind {
    const char *what;
    int bytes;
    BmpMergeKernel columns[6];
    PixelRule rule;
};

const MergeKind kMergeKinds[] = {
    {"grey",
     1,
     {BmpMergeGrey, BmpMergeGreyMasked, BmpMergeGreyTranslucent, BmpMergeGreyMaskedTranslucent, BmpMergeGreyTwoMask,
      BmpMergeGreyTwoMaskTranslucent},
     BmpMergePixelGrey},
    {"RGB",
     3,
     {BmpMergeRgb, BmpMergeRgbMasked, BmpMergeRgbTranslucent, BmpMergeRgbMaskedTranslucent, BmpMergeRgbTwoMask,
      BmpMergeRgbTwoMaskTranslucent},
     BmpMergePixelRgb},
};

int Weight(int column, const uint8_t *m1, const uint8_t *m2, int opacity, int32_t i)
{
    switch (column) {
    case 0: return BmpKernelWeight<0>(m1, m2, opacity, i);
    case 1: return BmpKernelWeight<1>(m1, m2, opacity, i);
    case 2: return BmpKernelWeight<2>(m1, m2, opacity, i);
    case 3: return BmpKernelWeight<3>(m1, m2, opacity, i);
    case 4: return BmpKernelWeight<4>(m1, m2, opacity, i);
    default: return BmpKernelWeight<5>(m1, m2, opacity, i);
    }
}

/* Where the source row lies: in a buffer of its own, in the destination's buffer one
 * pixel ahead of or behind the destination row, or apart with both rows flush against a
 * page that faults (the kernel's wide steps must stop at the rows' ends). */
enum Layout { kApart, kSourceAhead, kSourceBehind, kFlush };

/* A merge kernel in one mode against the pixel rule applied pixel by pixel in `ruleMode`
 * (the same mode but where a wrong kernel is staged), every column, count, start and layout. */
Compared CompareMerge(const MergeKind &k, int mode, int ruleMode, std::mt19937 &random)
{
    static const int32_t starts[] = {0, 1, 3, 5};
    const int b = k.bytes;
    Flush dstPage, srcPage;
    Compared out;
    for (int column = 0; column < 6; ++column)
        for (int layout : {kApart, kSourceAhead, kSourceBehind, kFlush})
            for (int32_t start : starts)
                for (int32_t count : kCounts) {
                    const bool translucent = column == 2 || column == 3 || column == 5;
                    const int opacity = translucent ? static_cast<int>(random() % 256) : 255;
                    const size_t pixels = static_cast<size_t>(start + count + kGuard + 1);
                    std::vector<uint8_t> before(pixels * b), source(pixels * b), m1(pixels), m2(pixels);
                    for (uint8_t &v : before)
                        v = TieProneByte(random);
                    for (uint8_t &v : source)
                        v = TieProneByte(random);
                    for (size_t i = 0; i < pixels; ++i)
                        m1[i] = TieProneByte(random), m2[i] = TieProneByte(random);
                    std::vector<uint8_t> fast = before, reference = before;
                    auto run = [&](std::vector<uint8_t> &buffer, bool kernel) {
                        uint8_t *dst = buffer.data() + (start + (layout == kSourceBehind ? 1 : 0)) * b;
                        const uint8_t *src = layout == kApart || layout == kFlush ? source.data() + start * b
                                             : layout == kSourceAhead         ? dst + b
                                                                              : dst - b;
                        const uint8_t *a = m1.data() + start, *c = m2.data() + start;
                        if (kernel && layout == kFlush) {
                            const size_t n = static_cast<size_t>(count) * b;
                            uint8_t *flushed = dstPage.Place(dst, n);
                            k.columns[column](flushed, 0, srcPage.Place(src, n), 0, a, c, opacity, count, mode);
                            std::memcpy(dst, flushed, n);
                            return;
                        }
                        if (kernel) {
                            k.columns[column](dst, 0, src, 0, a, c, opacity, count, mode);
                            return;
                        }
                        for (int32_t i = 0; i < count; ++i)
                            k.rule(dst + i * b, src + i * b, Weight(column, a, c, opacity, i), ruleMode);
                    };
                    run(fast, true);
                    run(reference, false);
                    out.Note(before, fast, reference,
                             std::string(k.what) + " mode " + std::to_string(mode) + " column " +
                                 std::to_string(column) + " layout " + std::to_string(layout) + " start " +
                                 std::to_string(start) + " count " + std::to_string(count));
                }
    return out;
}

TEST(BmpFastRowsTest, IfLighterAndIfDarkerRowsFollowThePixelRule)
{
    std::mt19937 random(6029);
    for (const MergeKind &k : kMergeKinds)
        for (int mode : {BMP_MERGE_IF_LIGHTER, BMP_MERGE_IF_DARKER}) {
            SCOPED_TRACE(std::string(k.what) + " mode " + std::to_string(mode));
            const Compared c = CompareMerge(k, mode, mode, random);
            EXPECT_EQ(c.mismatches, 0) << c.first;
            EXPECT_GT(c.changed, c.cases / 2);
        }
    // The comparison catches a row that lightens where it should darken.
    for (const MergeKind &k : kMergeKinds) {
        SCOPED_TRACE(k.what);
        EXPECT_GT(CompareMerge(k, BMP_MERGE_IF_LIGHTER, BMP_MERGE_IF_DARKER, random).mismatches, 0);
    }
}

} // namespace bmpfastrows_test
