// Error-diffusion, ordered and threshold kernels. Every kernel runs on random pictures,
// random bit offsets, anchors, error rows and destination bytes; the records go to
// kernels.bin and a numpy port of the rules (bitmap_dither_ref.py) checks them bit for bit.
// Cases with fixed answers are checked here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpdither.h"
#include "graphics/bitmap/bmpmatcher.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/kernels/bmpditherk.h"

namespace bmpditherk_test {

// Layout of a source pixel: three bytes for RGB, one for the other two. INDEX bytes are looked up
// in the source palette, so that palette needs an entry for each byte value a picture can hold.
enum Src { RGB = 0, GREY = 1, INDEX = 2 };
// Layout of a destination pixel: one bit for MONO, four for NIB, 24 for FIVE_RGB and eight for the
// other two. DstStride sizes the rows from it, and the random test takes the range of start bits
// from it.
enum Dst { MONO = 0, FIVE_RGB = 1, FIVE_GREY = 2, IDX8 = 3, NIB = 4 };

// One row of the table: a kernel with what the tests need to size its buffers, build its dither
// state and choose its palette.
struct Kernel {
    const char *name;
    BmpDitherProc proc;
    Src src;
    Dst dst;
    int stateMode; // state made for the kernel: 0 none needed
    // Goes to BmpCreateDither with the mode: 0 in the 1-bit rows, 1 in the palette rows, 2 in the
    // 5-bit rows.
    int target;
    int palette;   // 0 none, 1 standard 236, 2 standard 16, 3 random
};

// A kernel that runs with several state modes has a row for each, told apart by the suffix of its
// name. Find takes the first match, so names must stay unique, and the record field keeps 23
// characters of them. The rows draw from one random sequence in turn, so a row added in the middle
// changes the pictures of those after it.
const Kernel kKernels[] = {
    {"BmpEdRgbToMono", BmpEdRgbToMono, RGB, MONO, 2, 0, 0},
    {"BmpEdIndexToMono", BmpEdIndexToMono, INDEX, MONO, 2, 0, 0},
    {"BmpEdGreyToMono", BmpEdGreyToMono, GREY, MONO, 2, 0, 0},
    {"BmpEdRgbTo5Bit", BmpEdRgbTo5Bit, RGB, FIVE_RGB, 2, 2, 0},
    {"BmpEdGreyTo5Bit", BmpEdGreyTo5Bit, GREY, FIVE_GREY, 2, 2, 0},
    {"BmpEdRgbTo236", BmpEdRgbTo236, RGB, IDX8, 2, 1, 1},
    {"BmpEdIndexTo236", BmpEdIndexTo236, INDEX, IDX8, 2, 1, 1},
    {"BmpEdGreyTo236", BmpEdGreyTo236, GREY, IDX8, 2, 1, 1},
    {"BmpEdRgbTo16", BmpEdRgbTo16, RGB, NIB, 2, 1, 2},
    {"BmpEdGreyTo16", BmpEdGreyTo16, GREY, NIB, 2, 1, 2},
    {"BmpEdIndexTo16", BmpEdIndexTo16, INDEX, NIB, 2, 1, 2},
    {"BmpEdRgbToPalette", BmpEdRgbToPalette, RGB, IDX8, 2, 1, 3},
    {"BmpEdGreyToPalette", BmpEdGreyToPalette, GREY, IDX8, 2, 1, 3},
    {"BmpEdIndexToPalette", BmpEdIndexToPalette, INDEX, IDX8, 2, 1, 3},
    {"BmpOrdRgbToMono/3", BmpOrdRgbToMono, RGB, MONO, 3, 0, 0},
    {"BmpOrdRgbToMono/4", BmpOrdRgbToMono, RGB, MONO, 4, 0, 0},
    {"BmpOrdRgbToMono/5", BmpOrdRgbToMono, RGB, MONO, 5, 0, 0},
    {"BmpOrdIndexToMono/4", BmpOrdIndexToMono, INDEX, MONO, 4, 0, 0},
    {"BmpOrdIndexToMono/6", BmpOrdIndexToMono, INDEX, MONO, 6, 0, 0},
    {"BmpOrdGreyToMono/5", BmpOrdGreyToMono, GREY, MONO, 5, 0, 0},
    {"BmpOrdGreyToMono/6", BmpOrdGreyToMono, GREY, MONO, 6, 0, 0},
    {"BmpOrdRgbTo5Bit", BmpOrdRgbTo5Bit, RGB, FIVE_RGB, 3, 2, 0},
    {"BmpOrdGreyTo5Bit", BmpOrdGreyTo5Bit, GREY, FIVE_GREY, 3, 2, 0},
    {"BmpOrdRgbTo236", BmpOrdRgbTo236, RGB, IDX8, 3, 1, 1},
    {"BmpOrdGreyTo236", BmpOrdGreyTo236, GREY, IDX8, 3, 1, 1},
    {"BmpOrdIndexTo236", BmpOrdIndexTo236, INDEX, IDX8, 3, 1, 1},
    {"BmpOrdRgbTo16", BmpOrdRgbTo16, RGB, NIB, 3, 1, 2},
    {"BmpOrdGreyTo16", BmpOrdGreyTo16, GREY, NIB, 3, 1, 2},
    {"BmpOrdIndexTo16", BmpOrdIndexTo16, INDEX, NIB, 3, 1, 2},
    {"BmpOrdRgbTo16Bytes", BmpOrdRgbTo16Bytes, RGB, IDX8, 6, 1, 2},
    {"BmpOrdGreyTo16Bytes", BmpOrdGreyTo16Bytes, GREY, IDX8, 6, 1, 2},
    {"BmpOrdIndexTo16Bytes", BmpOrdIndexTo16Bytes, INDEX, IDX8, 6, 1, 2},
    {"BmpOrdRgbToPalette", BmpOrdRgbToPalette, RGB, IDX8, 3, 1, 3},
    {"BmpOrdIndexToPalette", BmpOrdIndexToPalette, INDEX, IDX8, 3, 1, 3},
    {"BmpOrdGreyToPalette", BmpOrdGreyToPalette, GREY, IDX8, 3, 1, 3},
    {"BmpThrRgbTo236", BmpThrRgbTo236, RGB, IDX8, 1, 1, 1},
    {"BmpThrGreyTo236", BmpThrGreyTo236, GREY, IDX8, 1, 1, 1},
    {"BmpThrIndexTo236", BmpThrIndexTo236, INDEX, IDX8, 1, 1, 1},
    {"BmpThrRgbTo16", BmpThrRgbTo16, RGB, NIB, 1, 1, 2},
    {"BmpThrIndexTo16", BmpThrIndexTo16, INDEX, NIB, 1, 1, 2},
    {"BmpThrGreyTo16", BmpThrGreyTo16, GREY, NIB, 1, 1, 2},
};

int SrcBytes(Src s) { return s == RGB ? 3 : 1; }

// Whole bytes for the row plus 3 spare ones, which show up a kernel that writes past its last
// pixel. MONO with 23 pixels from bit 5 has 28 bits, so 4 bytes and a stride of 7.
int32_t DstStride(Dst d, int w, int bit)
{
    // The start bit counts for MONO and NIB alone; the byte destinations start at bit 0.
    const int bits = d == MONO ? bit + w : d == NIB ? bit + 4 * w : d == FIVE_RGB ? 24 * w : 8 * w;
    return (bits + 7) / 8 + 3;
}

// The buffers of one call, with destination and error row kept from before and after it, so that
// changes outside the pixels can be seen as well.
struct KernelRun {
    std::vector<uint8_t> src, before, after;
    std::vector<int16_t> errorsBefore, errorsAfter;
    int result;
};

// Runs a kernel on copies, so the caller's vectors stay as they were and can serve again. The
// state is made afresh for each run, so nothing carries over except an error row the caller passes
// in. `before` must hold h rows of DstStride bytes; a picture of one row can leave out the spare
// bytes.
KernelRun RunKernel(const Kernel &k, BmpPalette *dstPalette, const BmpPalette *srcPalette, const std::vector<uint8_t> &src,
              int32_t srcStride, int w, int h, int bit, int x, int y, const std::vector<uint8_t> &before,
              const std::vector<int16_t> &errors, BmpContext *ctx = nullptr)
{
    // The values follow the order of the members: `after` and `errorsAfter` start as copies of
    // their "before" twins.
    KernelRun run{src, before, before, errors, errors, 0};
    BmpDither *state = BmpCreateDither(k.stateMode, dstPalette, k.target);
    run.result = k.proc(ctx, state, run.errorsAfter.data(), w, h, run.after.data(), DstStride(k.dst, w, bit),
                        dstPalette, bit, run.src.data(), srcStride, srcPalette, x, y);
    // The state goes first: it was made from dstPalette, which the callers destroy after this
    // returns.
    BmpDestroyDither(state);
    return run;
}

// Writes the four bytes in the machine's own order, so the reader must use the same order.
void Put32(FILE *f, int32_t v) { std::fwrite(&v, 4, 1, f); }

TEST(BmpDitherKernelTest, RandomPicturesForPython)
{
    // The seed is fixed and the draws are cut down with %, not with a std distribution, so the
    // same pictures come out with each standard library.
    std::mt19937 random(4127);
    BmpPalette *std236 = BmpCreatePalette(BMP_PAL_STD236, 0);
    BmpPalette *std16 = BmpCreatePalette(BMP_PAL_STD16, 0);
    BmpPalette *colours = BmpCreatePalette(BMP_PAL_COLOUR, 48);
    // 256 entries, so that a random source byte is a valid index whatever its value.
    BmpPalette *source = BmpCreatePalette(BMP_PAL_COLOUR, 256);
    ASSERT_TRUE(std236 && std16 && colours && source);
    for (int i = 0; i < 48 * 3; ++i)
        colours->entries[i] = static_cast<uint8_t>(random());
    for (int i = 0; i < 256 * 3; ++i)
        source->entries[i] = static_cast<uint8_t>(random());
    // Smooth and flat source palette entries too: the first 32 are greys.
    for (int i = 0; i < 32; ++i)
        std::memset(source->entries + 3 * i, i * 8, 3);
    FILE *out = std::fopen("kernels.bin", "wb");
    ASSERT_NE(out, nullptr);
    // The position in this list matters: size 2 gets the ramp, size 3 the carried-over error row
    // and size 4 the extreme values. Sizes 0 and 1 get noise.
    const int sizes[][2] = {{23, 9}, {1, 5}, {16, 3}, {40, 12}, {3, 1}};
    int records = 0;
    for (const Kernel &k : kKernels) {
        BmpPalette *dstPalette = k.palette == 1 ? std236 : k.palette == 2 ? std16 : k.palette == 3 ? colours : nullptr;
        for (int s = 0; s < 5; ++s) {
            const int w = sizes[s][0], h = sizes[s][1];
            // A nibble destination can start at bit 0 or 4, a 1-bit one at any of the 8 bits.
            const int bit = k.dst == MONO ? static_cast<int>(random() % 8) : k.dst == NIB ? 4 * (random() % 2) : 0;
            // Anchors run from -8 to 31, so negative ones occur too. The cast has to come before
            // the subtraction, which would otherwise wrap in unsigned arithmetic.
            const int x = static_cast<int>(random() % 40) - 8, y = static_cast<int>(random() % 40) - 8;
            const int32_t srcStride = SrcBytes(k.src) * w + static_cast<int>(random() % 5);
            std::vector<uint8_t> src(static_cast<size_t>(srcStride) * h);
            // Pictures: noise, a smooth ramp, and flat colours of extreme values.
            for (size_t i = 0; i < src.size(); ++i) {
                // `col` counts bytes, not pixels, so the channels of an RGB pixel lie 11 apart on
                // the ramp. In row 0 it wraps at column 24: 264 becomes 8.
                const size_t row = i / srcStride, col = i % srcStride;
                src[i] = s == 2 ? static_cast<uint8_t>((col * 11 + row * 7) % 256)
                         : s == 4 ? static_cast<uint8_t>(random() % 2 ? 255 : 0)
                                  : static_cast<uint8_t>(random());
            }
            // Random bytes beforehand make any changed bit outside the run visible in the record.
            std::vector<uint8_t> before(static_cast<size_t>(DstStride(k.dst, w, bit)) * h);
            for (auto &b : before)
                b = static_cast<uint8_t>(random());
            std::vector<int16_t> errors(3 * w + 12, 0);
            if (s == 3 && k.palette != 3) // a row carried over from an earlier band
                for (auto &e : errors)
                    e = static_cast<int16_t>(static_cast<int>(random() % 81) - 40);
            // The source palette goes to the RGB and grey kernels as well.
            const KernelRun run = RunKernel(k, dstPalette, source, src, srcStride, w, h, bit, x, y, before, errors);
            // 1 means the kernel ran to its end. A failure here doesn't stop the loop, so the
            // record is still written.
            EXPECT_EQ(run.result, 1) << k.name;
            // A fixed field of 24 bytes filled up with zeros, so the reader can step over it
            // without knowing the name's length.
            char name[24] = {};
            std::strncpy(name, k.name, sizeof name - 1);
            std::fwrite(name, 1, sizeof name, out);
            int32_t worst = 0;
            if (dstPalette && dstPalette->lookup)
                worst = BmpMatcherGetTree(dstPalette->lookup, dstPalette->entries);
            // Nine numbers, so the picture starts 60 bytes into the record. The reader needs them
            // to work out the lengths of the blocks that follow, as no length is stored: the
            // source has srcStride * h bytes, each destination copy DstStride * h, each error row
            // 3 * w + 12 values.
            for (int32_t v : {w, h, bit, x, y, srcStride, DstStride(k.dst, w, bit), dstPalette ? dstPalette->count : 0,
                              worst})
                Put32(out, v);
            std::fwrite(src.data(), 1, src.size(), out);
            std::fwrite(source->entries, 1, 768, out);
            // Written at full size whatever the count: 16 colours fill 48 bytes and the other 720
            // stay zero.
            uint8_t entries[768] = {};
            if (dstPalette)
                std::memcpy(entries, dstPalette->entries, 3 * dstPalette->count);
            std::fwrite(entries, 1, 768, out);
            std::fwrite(run.before.data(), 1, run.before.size(), out);
            std::fwrite(run.after.data(), 1, run.after.size(), out);
            std::fwrite(run.errorsBefore.data(), 2, run.errorsBefore.size(), out);
            std::fwrite(run.errorsAfter.data(), 2, run.errorsAfter.size(), out);
            ++records;
        }
    }
    std::fclose(out);
    EXPECT_EQ(records, 5 * static_cast<int>(sizeof kKernels / sizeof kKernels[0]));
    BmpDestroyPalette(std236);
    BmpDestroyPalette(std16);
    BmpDestroyPalette(colours);
    BmpDestroyPalette(source);
}

// The name must match in full, suffix included. An unknown name throws, so a misspelt one fails
// the test instead of running another kernel.
const Kernel &Find(const char *name)
{
    for (const Kernel &k : kKernels)
        if (std::string(k.name) == name)
            return k;
    throw std::runtime_error(name);
}

// n counts bytes, not pixels: 16 RGB pixels need 48.
std::vector<uint8_t> Row(int n, uint8_t v) { return std::vector<uint8_t>(n, v); }

TEST(BmpDitherKernelTest, GradientForComparison)
{
    // A smooth 256 x 96 gradient into the 236 colours; the checker compares its mean error
    // with ImageMagick's Floyd-Steinberg remap onto the same palette.
    const int w = 256, h = 96;
    std::vector<uint8_t> src(3 * w * h), dst(w * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            uint8_t *p = &src[3 * (y * w + x)];
            // Byte 1 reaches exactly 255 in the last row (95 * 255 / 95), while byte 2 ends at
            // (255 + 190) / 3 = 148.
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y * 255 / (h - 1)),
            p[2] = static_cast<uint8_t>((x + 2 * y) / 3);
        }
    BmpPalette *std236 = BmpCreatePalette(BMP_PAL_STD236, 0);
    BmpDither *state = BmpCreateDither(2, std236, BMP_DITHER_PALETTE);
    int16_t *errors = BmpAllocErrorRow(w);
    ASSERT_TRUE(state && errors);
    EXPECT_EQ(BmpEdRgbTo236(nullptr, state, errors, w, h, dst.data(), w, std236, 0, src.data(), 3 * w, nullptr, 0, 0),
              1);
    FILE *out = std::fopen("gradient.bin", "wb");
    ASSERT_NE(out, nullptr);
    // No header: 73728 bytes of picture, then 24576 palette indices, so the checker must know the
    // size.
    std::fwrite(src.data(), 1, src.size(), out);
    std::fwrite(dst.data(), 1, dst.size(), out);
    std::fclose(out);
    BmpFree(errors);
    BmpDestroyDither(state);
    BmpDestroyPalette(std236);
}

TEST(BmpDitherKernelTest, DiffusionCases)
{
    BmpPalette *std16 = BmpCreatePalette(BMP_PAL_STD16, 0);
    // Grey 128 into 1 bit: the first pixel is set (v = 128, error -127), then about half.
    const int w = 64;
    KernelRun grey = RunKernel(Find("BmpEdGreyToMono"), nullptr, nullptr, Row(w, 128), w, w, 1, 0, 0, 0,
                         Row(8, 0), std::vector<int16_t>(3 * w + 12, 0));
    // The leftmost pixel is the top bit of the byte.
    EXPECT_EQ(grey.after[0] & 0x80, 0x80);
    EXPECT_EQ(grey.errorsAfter[1], -127) << "column 0's error";
    int set = 0;
    for (int i = 0; i < 8; ++i)
        set += __builtin_popcount(grey.after[i]);
    // 64 * 128 / 255 is about 32.
    EXPECT_NEAR(set, 32, 2);
    // White and black RGB rows: all bits, no error; none.
    for (uint8_t v : {uint8_t(255), uint8_t(0)}) {
        // The old byte 0x5A is neither of the two results, so a kernel that writes nothing fails.
        KernelRun r = RunKernel(Find("BmpEdRgbToMono"), nullptr, nullptr, Row(48, v), 48, 16, 1, 0, 0, 0, Row(4, 0x5A),
                          std::vector<int16_t>(60, 0));
        EXPECT_EQ(r.after[0], v ? 0xFF : 0x00);
        EXPECT_EQ(r.after[1], v ? 0xFF : 0x00);
        // Entries 0 to 17 are the 16 columns with one more on either side.
        for (int k = 0; k <= 17; ++k)
            EXPECT_EQ(r.errorsAfter[k], 0) << k;
    }
    // Width 3 from bit 2 changes only bits 2 to 4 of the byte.
    KernelRun narrow = RunKernel(Find("BmpEdGreyToMono"), nullptr, nullptr, Row(3, 255), 3, 3, 1, 2, 0, 0, Row(4, 0x00),
                           std::vector<int16_t>(21, 0));
    EXPECT_EQ(narrow.after[0], 0x38);
    // 5 bits: 255 is written as 248 and passes on 7.
    KernelRun five = RunKernel(Find("BmpEdGreyTo5Bit"), nullptr, nullptr, Row(1, 255), 1, 1, 1, 0, 0, 0, Row(4, 0),
                         std::vector<int16_t>(15, 0));
    EXPECT_EQ(five.after[0], 248);
    EXPECT_EQ(five.errorsAfter[1], 7);
    // 16 colours: a value of 300 chosen as white passes on 45 (the error from before the
    // clamp). Blue 255 with 5/16 of 144 from above and 7/16 of nothing: v = 300.
    std::vector<int16_t> above(3 * 1 + 12, 0);
    // With width 1 the three channels have their column 0 at entries 1, 4 and 7. 5/16 of 144 is
    // 45, which lifts 255 to 300.
    for (int k = 0; k < 3; ++k)
        above[k * 3 + 1] = 144;
    KernelRun white = RunKernel(Find("BmpEdRgbTo16"), std16, nullptr, Row(3, 255), 3, 1, 1, 0, 0, 0, Row(4, 0), above);
    EXPECT_EQ(white.after[0] >> 4, 15);
    EXPECT_EQ(white.errorsAfter[1], 45);
    // Odd start: the first pixel goes to the low nibble.
    KernelRun odd = RunKernel(Find("BmpEdRgbTo16"), std16, nullptr, Row(3, 255), 3, 1, 1, 4, 0, 0, Row(4, 0xA0),
                        std::vector<int16_t>(15, 0));
    // The high nibble A belongs to the pixel before the run and must survive.
    EXPECT_EQ(odd.after[0], 0xAF);
    BmpDestroyPalette(std16);
}

TEST(BmpDitherKernelTest, OrderedAndSingleColourCases)
{
    // Black is 0 everywhere, luminance 2550 is 1 everywhere, luminance 20 is set only
    // where the Bayer matrix holds 0 (threshold 0).
    const Kernel &mono = Find("BmpOrdRgbToMono/3");
    for (int v : {0, 255}) {
        // The ordered kernels get an empty error row. Anchor 3, 5 shifts the matrix, which must
        // make no difference to pure black or white.
        KernelRun r = RunKernel(mono, nullptr, nullptr, Row(24 * 8, static_cast<uint8_t>(v)), 24, 8, 8, 0, 3, 5,
                          Row(4 * 8, 0x33), {});
        for (int row = 0; row < 8; ++row)
            EXPECT_EQ(r.after[row * 4], v ? 0xFF : 0x00) << row;
    }
    std::vector<uint8_t> dim(24 * 8);
    for (int i = 0; i < 64; ++i)
        dim[3 * i] = 20; // blue 20: luminance 20
    KernelRun r = RunKernel(mono, nullptr, nullptr, dim, 24, 8, 8, 0, 0, 0, Row(4 * 8, 0), {});
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(r.after[row * 4], row == 0 ? 0x80 : 0x00) << row; // Bayer zero at row 0, column 0

    // The index comes back in both nibbles: 7 as 0x77, 9 as 0x99.
    EXPECT_EQ(BmpStd16Threshold(100, 100, 100), 0x77);
    EXPECT_EQ(BmpStd16Threshold(200, 100, 100), 0x99);
    EXPECT_EQ(BmpStd16Threshold(80, 80, 80), 0x00);
    // Grey 130 through the decomposition: 15 where the Bayer value is below 2, else 7.
    KernelRun grey = RunKernel(Find("BmpOrdGreyTo16Bytes"), nullptr, nullptr, Row(64, 130), 8, 8, 8, 0, 0, 7,
                         Row(11 * 8, 0), {});
    int fifteen = 0, seven = 0;
    for (int row = 0; row < 8; ++row)
        for (int i = 0; i < 8; ++i) {
            fifteen += grey.after[row * 11 + i] == 15;
            seven += grey.after[row * 11 + i] == 7;
        }
    // An 8 x 8 picture meets each of the 64 matrix values once whatever the anchor, so the counts
    // hold with y at 7. As 2 + 62 makes 64, no third index can have been written.
    EXPECT_EQ(fifteen, 2);
    EXPECT_EQ(seven, 62);
    EXPECT_EQ(BmpDither236(255, 255, 255, 3, 4), 215);
    EXPECT_EQ(BmpDither236(0, 0, 0, 3, 4), 0);
    // White stands at 215 and again at 235, the last entry; 216 is black like 0.
    EXPECT_EQ(BmpStd236Grey(215), 255);
    EXPECT_EQ(BmpStd236Grey(216), 0);
    EXPECT_EQ(BmpStd236Grey(235), 255);
}

TEST(BmpDitherKernelTest, ProgressStopsBeforeARow)
{
    BmpContext *ctx = BmpCreateContext();
    // Returning 0 asks the kernel to stop, and it reports that with a result of 0.
    ctx->progress = [](uint32_t, uint32_t, uintptr_t) { return 0; };
    const int h = 40;
    for (const char *name : {"BmpEdRgbTo236", "BmpOrdRgbTo236", "BmpEdRgbToMono"}) {
        const Kernel &k = Find(name);
        BmpPalette *std236 = BmpCreatePalette(BMP_PAL_STD236, 0);
        // Ten RGB pixels a row, so 30 bytes. The 1-bit kernel gets the 236-colour palette here
        // too, though its table row asks for none.
        KernelRun r = RunKernel(k, std236, nullptr, Row(30 * h, 200), 30, 10, h, 0, 0, 0,
                          Row(DstStride(k.dst, 10, 0) * h, 0x11), std::vector<int16_t>(42, 0), ctx);
        EXPECT_EQ(r.result, 0) << name;
        BmpDestroyPalette(std236);
    }
    BmpDestroyContext(ctx);
}

}  // namespace bmpditherk_test
