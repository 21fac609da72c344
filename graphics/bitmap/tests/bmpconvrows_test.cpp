// Dither state tables and the conversion rows that need no dithering. The state's tables
// go to dither.bin and every conversion (random pictures, random offsets inside the
// bytes, images and palettes before and after) to convrows.bin; numpy ports of the rules
// check them. The cases with fixed answers are checked here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpdither.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/kernels/bmpconvrows.h"
#include "graphics/bitmap/kernels/bmprowcmyk.h"
#include "testsupport/msgboxes.h"
#include "graphics/bitmap/tests/bmptestdump.h"

namespace {

// Returns null if the palette could not be made, as the loop tests the pointer first. The colours
// come from the caller's generator, so an added call shifts the values drawn after it.
BmpPalette *RandomPalette(std::mt19937 &random, int count)
{
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_COLOUR, count);
    for (int i = 0; palette && i < count; ++i)
        BmpSetPaletteEntry(palette, i, random() % 256, random() % 256, random() % 256);
    return palette;
}

TEST(BmpDitherTest, StatesAndTables)
{
    BmpPalette *std236 = BmpCreatePalette(BMP_PAL_STD236, 0);
    BmpPalette *std16 = BmpCreatePalette(BMP_PAL_STD16, 0);
    std::mt19937 random(808);
    BmpPalette *colours = RandomPalette(random, 40);
    BmpPalette *same = BmpCreatePalette(BMP_PAL_COLOUR, 3);
    ASSERT_TRUE(std236 && std16 && colours && same);
    for (int i = 0; i < 3; ++i)
        BmpSetPaletteEntry(same, i, 10, 20, 30);
    // Repeated colours and equal distances: entries 5 and 6 repeat entry 4.
    BmpSetPaletteEntry(colours, 5, 1, 2, 3), BmpSetPaletteEntry(colours, 6, 1, 2, 3);
    BmpSetPaletteEntry(colours, 4, 1, 2, 3);

    // Modes 1 to 6 are the valid ones; these values lie just outside at both ends, plus a negative
    // one.
    for (int mode : {0, 7, -1})
        EXPECT_EQ(BmpCreateDither(mode, std236, BMP_DITHER_PALETTE), nullptr) << mode;
    // Whether a null palette is accepted depends on mode and target together: mode 3 needs one for
    // a palette target, while mode 6 does without in the list below. Mode 6 in turn refuses the
    // direct target, and 3 is no target at all.
    EXPECT_EQ(BmpCreateDither(3, nullptr, BMP_DITHER_PALETTE), nullptr);
    EXPECT_EQ(BmpCreateDither(6, nullptr, BMP_DITHER_DIRECT), nullptr);
    EXPECT_EQ(BmpCreateDither(1, nullptr, 3), nullptr);
    EXPECT_EQ(BmpDestroyDither(nullptr), 0);
    EXPECT_EQ(BmpDitherGetMode(nullptr), 0);

    // Pairs of mode and target with the screen their state must report. Modes 3 and 6 share the
    // Bayer screen, 4 and 5 have clustered ones, and 1 and 2 report none.
    struct Screen {
        int mode, target;
        const BmpScreenDescriptor *screen;
    } screens[] = {{3, BMP_DITHER_MONO, &kBmpBayerScreen},     {4, BMP_DITHER_DIRECT, &kBmpClustered16Screen},
                   {5, BMP_DITHER_MONO, &kBmpClustered64Screen}, {6, BMP_DITHER_PALETTE, &kBmpBayerScreen},
                   {6, BMP_DITHER_MONO, &kBmpBayerScreen},     {1, BMP_DITHER_MONO, nullptr},
                   {2, BMP_DITHER_DIRECT, nullptr}};
    for (const Screen &s : screens) {
        BmpDither *state = BmpCreateDither(s.mode, nullptr, s.target);
        ASSERT_NE(state, nullptr) << s.mode;
        EXPECT_EQ(BmpDitherGetMode(state), s.mode);
        // Compares addresses, so the state has to refer to the shared constant itself and not to a
        // copy of equal content.
        EXPECT_EQ(BmpDitherGetScreen(state), s.screen) << s.mode;
        EXPECT_EQ(BmpDestroyDither(state), 1);
    }
    EXPECT_EQ(kBmpBayerScreen.size, 8);
    EXPECT_EQ(kBmpBayerScreen.levels, 63);
    EXPECT_FLOAT_EQ(kBmpBayerScreen.scale, 0.01f);
    EXPECT_EQ(kBmpClustered64Screen.size, 16);
    EXPECT_EQ(kBmpClustered64Screen.levels, 64);
    EXPECT_EQ(kBmpClustered16Screen.levels, 16);

    // Each state covers one form of table: colour lookup, thresholds worked into the six-level
    // cube, five-bit values, and three nearest-entry tables for a random, a standard and a
    // single-colour palette.
    BmpDither *lookup = BmpCreateDither(2, std236, BMP_DITHER_PALETTE);
    BmpDither *cube = BmpCreateDither(3, std236, BMP_DITHER_PALETTE);
    BmpDither *five = BmpCreateDither(3, nullptr, BMP_DITHER_DIRECT);
    BmpDither *nearest = BmpCreateDither(3, colours, BMP_DITHER_PALETTE);
    BmpDither *nearest16 = BmpCreateDither(3, std16, BMP_DITHER_PALETTE);
    BmpDither *nearestSame = BmpCreateDither(3, same, BMP_DITHER_PALETTE);
    ASSERT_TRUE(lookup && cube && five && nearest && nearest16 && nearestSame);
    // Mode 3 reports the Bayer screen for other targets, but with the 236-colour palette the
    // thresholds are already part of the table, so there is no screen to hand out.
    EXPECT_EQ(BmpDitherGetScreen(cube), nullptr);
    // The table holds 256 results for each of the 64 screen cells, found at row x 2048 + column x
    // 256 + value. Value 0 stays at level 0 and 255 at level 5 in every cell, so dithering cannot
    // disturb the extremes.
    for (int rc = 0; rc < 64; ++rc) {
        const int r = rc / 8, c = rc % 8, m = kBmpBayerScreen.screen[rc];
        EXPECT_EQ(cube->table[r * 2048 + c * 256 + 255], 5);
        EXPECT_EQ(cube->table[r * 2048 + c * 256 + 0], 0);
        // Levels lie 255 / 5 = 51 apart, so 25 is 25/51 of the way to level 1. Of 63 threshold
        // steps that is 30.9, and so cells with thresholds 0 to 30 go up and the others stay at 0.
        EXPECT_EQ(cube->table[r * 2048 + c * 256 + 25], m < 31 ? 1 : 0) << m;
        // 248 is the highest value with the low three bits clear. 250 lies above it and has no
        // higher step to go to, whatever the cell's threshold.
        EXPECT_EQ(five->table[r * 2048 + c * 256 + 250], 248);
    }
    // All three colours are equal, so no entry has a different colour to point to and each one
    // names itself.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(nearestSame->table[i], i);
    EXPECT_EQ(nearest->table[4], nearest->table[5]); // the same colour: the same nearest other entry

    // For an argument of 100 the first 624 bytes, 312 values of int16_t, must be zero: error
    // diffusion adds to this row, and leftovers would show as wrong pixels. The block may be
    // larger than that, hence the comparison with "at least". A negative argument gives null.
    int16_t *errors = BmpAllocErrorRow(100);
    ASSERT_NE(errors, nullptr);
    const std::vector<uint8_t> zeros(624, 0);
    EXPECT_GE(BmpBlockSize(errors), 624u);
    EXPECT_EQ(std::memcmp(errors, zeros.data(), 624), 0);
    BmpFree(errors);
    EXPECT_EQ(BmpAllocErrorRow(-1), nullptr);

    // The file has no headers or lengths: the order and sizes of these writes are its format.
    // Palettes come before the tables built from them, so the checker can work out each table
    // again. A write added or moved here needs the same change in the checker.
    FILE *out = std::fopen("dither.bin", "wb");
    ASSERT_NE(out, nullptr);
    std::fwrite(std236->entries, 1, 236 * 3, out);
    std::fwrite(lookup->table, 1, BMP_CUBE_LOOKUP_BYTES, out);
    std::fwrite(cube->table, 1, BMP_CUBE_DITHER_BYTES, out);
    std::fwrite(five->table, 1, BMP_FIVE_BIT_BYTES, out);
    std::fwrite(colours->entries, 1, 40 * 3, out);
    std::fwrite(nearest->table, 1, 40, out);
    std::fwrite(std16->entries, 1, 16 * 3, out);
    std::fwrite(nearest16->table, 1, 16, out);
    std::fwrite(kBmpBayerScreen.screen, 1, 64, out);
    std::fwrite(kBmpClustered16Screen.screen, 1, 64, out);
    std::fwrite(kBmpClustered64Screen.screen, 1, 256, out);
    std::fclose(out);

    // The states go first, as three of the palettes served to build them and a state may still
    // refer to its palette.
    for (BmpDither *state : {lookup, cube, five, nearest, nearest16, nearestSame})
        BmpDestroyDither(state);
    for (BmpPalette *palette : {std236, std16, colours, same})
        BmpDestroyPalette(palette);
}

// Operations, in the order the checker knows them.
enum Op {
    // The number of the operation is the first field of each record in convrows.bin. A new one
    // belongs at the end, since an insertion would renumber those after it for the checker.
    RGB_TO_INDEXED, GREY_TO_INDEXED, INDEXED_TO_RGB, INDEXED_TO_GREY, INDEXED_TO_CMYK, MONO_TO_CMYK, CMYK_TO_RGB,
    CMYK_TO_GREY, GREY_TO_CMYK, RGB_TO_CMYK, IDX1_TO_MONO, IDX4_TO_IDX4, IDX4_TO_MONO, MONO_TO_NIBBLES
};

// One combination of source and target formats, run several times with random sizes. The bit
// depths matter for indexed images alone; for the other types MakeImage goes by the type.
struct Case {
    int op;
    uint32_t srcType;
    int srcBits, srcCount;
    uint32_t dstType;
    int dstBits, dstCount; // palette count; 0 with kind 6 or 5 below, -1 an empty palette
    int dstKind;
};

BmpImage *MakeImage(std::mt19937 &random, uint32_t type, int bits, int count, int kind, int w, int h,
                    std::vector<BmpPalette *> &palettes)
{
    BmpImage *image;
    if (type == BMP_INDEXED) {
        // A kind other than 0 asks for a standard palette and the count is then not used. A count
        // below 1 still makes one entry, because the empty palette is produced further down by
        // lowering its count.
        BmpPalette *palette = kind ? BmpCreatePalette(kind, 0) : RandomPalette(random, count < 1 ? 1 : count);
        // The image does not own its palette, so the caller collects it here and destroys it after
        // the images.
        palettes.push_back(palette);
        image = BmpCreateIndexed(palette, w, h, bits, 1, 0, 0);
        // Done once the image exists: creation sees a palette of one entry, and the conversion
        // under test sees an empty one.
        if (count < 0)
            palette->count = 0;
        const int n = BmpGetPaletteCount(palette);
        for (int y = 0; image && y < h; ++y)
            for (int x = 0; x < w; ++x) {
                // Indices stay below the palette's count, so a conversion does not look up a
                // colour that was not set. An empty palette leaves index 0.
                const int v = n > 0 ? static_cast<int>(random() % n) : 0;
                // Pixels are packed from the high end of the byte. At 4 bits pixel 5 is the low
                // half of byte 2; at 1 bit pixel 10 is mask 0x80 >> 2 = 0x20 in byte 1. The
                // neighbours in the same byte are kept.
                uint8_t *p = image->pixels + y * image->stride;
                if (bits == 8)
                    p[x] = static_cast<uint8_t>(v);
                else if (bits == 4)
                    p[x / 2] = static_cast<uint8_t>(x & 1 ? (p[x / 2] & 0xF0) | v : (p[x / 2] & 0x0F) | v << 4);
                else
                    p[x / 8] = static_cast<uint8_t>((p[x / 8] & ~(0x80 >> x % 8)) | (v & 1) << (7 - x % 8));
            }
        // For 13 pixels of 4 bits the first byte past the width is (52 + 7) / 8 = 7. Random
        // content there makes a stray write into the padding visible when the dumps before and
        // after are compared.
        for (int y = 0; image && y < h; ++y) // and random bytes past the width
            for (int32_t b = (w * bits + 7) / 8; b < image->stride; ++b)
                image->pixels[y * image->stride + b] = static_cast<uint8_t>(random());
    } else {
        image = BmpCreate(type, w, h, 0, 0);
        for (uint32_t i = 0; image && i < image->size; ++i)
            image->pixels[i] = static_cast<uint8_t>(random());
    }
    return image;
}

TEST(BmpConvRowsTest, ConversionsAgainstNumpy)
{
    // CMYK rows go through the colour library, which may report a missing
    // colour-management engine; its boxes are recorded, not shown.
    testsupport::MessageBoxRecorder boxes;
    // The small palettes are the edge cases of the 1-bit targets: two entries, one entry, and none
    // (-1). The others cover partly filled and full palettes at 4 and 8 bits.
    const Case cases[] = {
        {RGB_TO_INDEXED, BMP_RGB, 24, 0, BMP_INDEXED, 1, 2, 0},
        {RGB_TO_INDEXED, BMP_RGB, 24, 0, BMP_INDEXED, 1, 1, 0},
        {RGB_TO_INDEXED, BMP_RGB, 24, 0, BMP_INDEXED, 1, -1, 0},
        {RGB_TO_INDEXED, BMP_RGB, 24, 0, BMP_INDEXED, 4, 16, BMP_PAL_STD16},
        {RGB_TO_INDEXED, BMP_RGB, 24, 0, BMP_INDEXED, 4, 11, 0},
        {RGB_TO_INDEXED, BMP_RGB, 24, 0, BMP_INDEXED, 8, 236, BMP_PAL_STD236},
        {RGB_TO_INDEXED, BMP_RGB, 24, 0, BMP_INDEXED, 8, 200, 0},
        {GREY_TO_INDEXED, BMP_GREY, 8, 0, BMP_INDEXED, 1, 2, 0},
        {GREY_TO_INDEXED, BMP_GREY, 8, 0, BMP_INDEXED, 1, 1, 0},
        {GREY_TO_INDEXED, BMP_GREY, 8, 0, BMP_INDEXED, 4, 9, 0},
        {GREY_TO_INDEXED, BMP_GREY, 8, 0, BMP_INDEXED, 8, 256, 0},
        {INDEXED_TO_RGB, BMP_INDEXED, 1, 2, BMP_RGB, 24, 0, 0},
        {INDEXED_TO_RGB, BMP_INDEXED, 4, 13, BMP_RGB, 24, 0, 0},
        {INDEXED_TO_RGB, BMP_INDEXED, 8, 77, BMP_RGB, 24, 0, 0},
        {INDEXED_TO_GREY, BMP_INDEXED, 1, 2, BMP_GREY, 8, 0, 0},
        {INDEXED_TO_GREY, BMP_INDEXED, 4, 16, BMP_GREY, 8, 0, 0},
        {INDEXED_TO_GREY, BMP_INDEXED, 8, 256, BMP_GREY, 8, 0, 0},
        {INDEXED_TO_CMYK, BMP_INDEXED, 1, 2, BMP_CMYK, 32, 0, 0},
        {INDEXED_TO_CMYK, BMP_INDEXED, 4, 7, BMP_CMYK, 32, 0, 0},
        {INDEXED_TO_CMYK, BMP_INDEXED, 8, 150, BMP_CMYK, 32, 0, 0},
        {MONO_TO_CMYK, BMP_MONO, 1, 0, BMP_CMYK, 32, 0, 0},
        {CMYK_TO_RGB, BMP_CMYK, 32, 0, BMP_RGB, 24, 0, 0},
        {CMYK_TO_GREY, BMP_CMYK, 32, 0, BMP_GREY, 8, 0, 0},
        {GREY_TO_CMYK, BMP_GREY, 8, 0, BMP_CMYK, 32, 0, 0},
        {RGB_TO_CMYK, BMP_RGB, 24, 0, BMP_CMYK, 32, 0, 0},
        {IDX1_TO_MONO, BMP_INDEXED, 1, 2, BMP_INDEXED, 1, 2, 0},
        {IDX4_TO_IDX4, BMP_INDEXED, 4, 16, BMP_INDEXED, 4, 5, 0},
        {IDX4_TO_MONO, BMP_INDEXED, 4, 12, BMP_INDEXED, 1, 2, 0},
        {MONO_TO_NIBBLES, BMP_MONO, 1, 0, BMP_INDEXED, 4, 16, 0},
    };
    std::mt19937 random(4711);
    FILE *out = std::fopen("convrows.bin", "wb");
    ASSERT_NE(out, nullptr);
    int records = 0;
    for (const Case &c : cases)
        for (int round = 0; round < 12; ++round) {
            std::vector<BmpPalette *> palettes;
            // Source and target sizes are drawn separately, so either can be the smaller one in
            // either direction.
            const int sw = 1 + random() % 40, sh = 1 + random() % 5, dw = 1 + random() % 40, dh = 1 + random() % 5;
            BmpImage *src = MakeImage(random, c.srcType, c.srcBits, c.srcCount, 0, sw, sh, palettes);
            BmpImage *dst = MakeImage(random, c.dstType, c.dstBits, c.dstCount, c.dstKind, dw, dh, palettes);
            ASSERT_TRUE(src && dst);
            // The rectangle is at most as large as the smaller image. With widths 10 and 7, w is 0
            // to 7, so empty rows are tried too, while h is at least 1.
            const int w = random() % (1 + (sw < dw ? sw : dw)), h = 1 + random() % (sh < dh ? sh : dh);
            // The origin is drawn from what the rectangle leaves free: in a width of 10 with w =
            // 7, sx is 0 to 3. It therefore fits without a further check, and w = 0 allows sx =
            // sw.
            const int sx = random() % (sw - w + 1), sy = random() % (sh - h + 1);
            const int dx = random() % (dw - w + 1), dy = random() % (dh - h + 1);
            const int p0 = random() % 2, p1 = random() % 2;
            std::vector<uint8_t> before(dst->pixels, dst->pixels + dst->size);
            uint8_t *d = BmpPixelAddress(dst, dx, dy);
            const uint8_t *s = BmpPixelAddress(src, sx, sy);
            // Bit offset of the first pixel inside the byte BmpPixelAddress points to. Column 13
            // gives 5 at 1 bit and 4 at 4 bits, the low half. Deeper formats do not use the value.
            const int dBit = dst->bitsPerPixel == 1 ? dx & 7 : (dx & 1) * 4;
            const int sBit = src->bitsPerPixel == 1 ? sx & 7 : (sx & 1) * 4;
            int result = 0;
            // Result bit for each of the 16 source indices: 0, 3, 6, 9, 12 and 15 give 1. The
            // table is not written to the file, so the checker must follow the same rule.
            uint8_t table16[16];
            for (int i = 0; i < 16; ++i)
                table16[i] = static_cast<uint8_t>(i % 3 == 0);
            // The first ten operations take whole images and coordinates. The other four are row
            // kernels that get addresses, bit offsets and strides, and so rely on the rectangle
            // having been fitted above.
            switch (c.op) {
            case RGB_TO_INDEXED: result = BmpRowsRgbToIndexed(nullptr, dst, dx, dy, src, sx, sy, w, h); break;
            case GREY_TO_INDEXED: result = BmpRowsGreyToIndexed(nullptr, dst, dx, dy, src, sx, sy, w, h); break;
            case INDEXED_TO_RGB: result = BmpRowsIndexedToRgb(nullptr, dst, dx, dy, src, sx, sy, w, h); break;
            case INDEXED_TO_GREY: result = BmpRowsIndexedToGrey(nullptr, dst, dx, dy, src, sx, sy, w, h); break;
            case INDEXED_TO_CMYK: result = BmpRowsIndexedToCmyk(nullptr, dst, dx, dy, src, sx, sy, w, h); break;
            case MONO_TO_CMYK: result = BmpRowsMonoToCmyk(nullptr, dst, dx, dy, src, sx, sy, w, h); break;
            case CMYK_TO_RGB: result = BmpRowsCmykToRgb(nullptr, dst, dx, dy, src, sx, sy, w, h); break;
            case CMYK_TO_GREY: result = BmpRowsCmykToGrey(nullptr, dst, dx, dy, src, sx, sy, w, h); break;
            case GREY_TO_CMYK: result = BmpRowsGreyToCmyk(nullptr, dst, dx, dy, src, sx, sy, w, h); break;
            case RGB_TO_CMYK: result = BmpRowsRgbToCmyk(nullptr, dst, dx, dy, src, sx, sy, w, h); break;
            case IDX1_TO_MONO:
                result = BmpRowIdx1ToMono(nullptr, d, dBit, dst->stride, s, sBit, src->stride, w, h, p0, p1);
                break;
            case IDX4_TO_IDX4:
                result = BmpRowIdx4ToIdx4(nullptr, d, dBit, dst->stride, s, sBit, src->stride, w, h, src->palette,
                                          dst->palette);
                break;
            case IDX4_TO_MONO:
                result = BmpRowIdx4ToMono(nullptr, d, dBit, dst->stride, s, sBit, src->stride, w, h, table16);
                break;
            case MONO_TO_NIBBLES:
                result = BmpRowMonoToNibbles(nullptr, d, dBit, dst->stride, s, sBit, src->stride, w, h, 3, 12);
                break;
            }
            // The ten values are 32 bits wide so that the checker can read them by position. The
            // ninth has two meanings: p0 for IDX1_TO_MONO and the target's palette kind for the
            // rest.
            const int32_t head[10] = {c.op, dx, dy, sx, sy, w, h, result, c.op == IDX1_TO_MONO ? p0 : c.dstKind, p1};
            std::fwrite(head, sizeof head, 1, out);
            DumpImage(out, src);
            // DumpImage writes what the image points to, so the saved pixels are put in its place
            // for one call to record the state before the conversion. The real pointer must be
            // back before the second dump and before BmpDestroy, which would otherwise be given
            // the vector's memory.
            uint8_t *pixels = dst->pixels;
            dst->pixels = before.data();
            DumpImage(out, dst);
            dst->pixels = pixels;
            DumpImage(out, dst);
            ++records;
            BmpDestroy(src), BmpDestroy(dst);
            for (BmpPalette *palette : palettes)
                BmpDestroyPalette(palette);
        }
    std::fclose(out);
    // 29 cases of 12 rounds make 348 records. The number is written out so that a lost case is
    // noticed; it has to change along with the table.
    EXPECT_EQ(records, 29 * 12);
}

// The stop asked for by progress ends a conversion at once: rows already done stay.
TEST(BmpConvRowsTest, StopKeepsRowsDone)
{
    testsupport::MessageBoxRecorder boxes;
    BmpImage *src = BmpCreate(BMP_GREY, 4, 30, 0, 0), *dst = BmpCreate(BMP_CMYK, 4, 30, 0, 0);
    BmpContext *ctx = BmpCreateContext();
    ASSERT_TRUE(src && dst && ctx);
    BmpFillBytes(src, 0);
    // 7 marks rows that were not reached. A converted row of grey 0 has 255 in its fourth byte, so
    // the two cannot be confused.
    BmpFillBytes(dst, 7);
    // Lets the conversion go on while the reported position is below 10 and stops it at the first
    // report from 10 up.
    ctx->progress = [](uint32_t position, uint32_t, uintptr_t) { return position < 10 ? 1 : 0; };
    EXPECT_EQ(BmpRowsGreyToCmyk(ctx, dst, 0, 0, src, 0, 0, 4, 30), 0);
    int done = 0;
    while (done < 30 && dst->pixels[done * dst->stride + 3] == 255) // black ink
        ++done;
    // The exact row depends on how often progress is reported, so the test asks for a stop
    // somewhere inside the image: some rows done, some not, and no finished row after the first
    // untouched one.
    EXPECT_GT(done, 0);
    EXPECT_LT(done, 30);
    for (int y = done; y < 30; ++y)
        EXPECT_EQ(dst->pixels[y * dst->stride + 3], 7) << y;
    // The source is grey and the target CMYK, while this function converts CMYK to RGB, so it
    // refuses.
    EXPECT_EQ(BmpRowsCmykToRgb(nullptr, dst, 0, 0, src, 0, 0, 4, 30), 0); // not its pair
    BmpDestroyContext(ctx);
    BmpDestroy(src), BmpDestroy(dst);
}

} // namespace

namespace {

// A pixel exactly between the two entries stays with the first; a white, black palette
// inverts the bits; a one-entry palette clears whatever the source.
TEST(BmpConvRowsTest, FixedCases)
{
    testsupport::MessageBoxRecorder boxes;
    // Pixel (1, 1, 1) is one step per channel from both (0, 0, 0) and (2, 2, 2). Its bit 0 and the
    // second pixel's bit 1 replace the top two bits of 0x0F, and the other six stay: 0100 1111.
    const uint8_t twoEntries[6] = {0, 0, 0, 2, 2, 2};
    const uint8_t between[6] = {1, 1, 1, 2, 2, 2};
    uint8_t bits = 0x0F;
    EXPECT_EQ(BmpRowRgbToTwoColours(nullptr, &bits, 0, 4, between, 6, 2, 1, twoEntries), 1);
    EXPECT_EQ(bits, 0x4F); // pixel 0 between: 0, pixel 1 on the second entry: 1
    const uint8_t source[2] = {0xA5, 0x3C};
    uint8_t inverted[2] = {0, 0};
    // The last two arguments are the bits written for source bits 0 and 1. Passing 1 and 0 swaps
    // them, so 0xA5 becomes 0x5A and 0x3C becomes 0xC3.
    EXPECT_EQ(BmpRowIdx1ToMono(nullptr, inverted, 0, 2, source, 0, 2, 16, 1, 1, 0), 1);
    EXPECT_EQ(inverted[0], 0x5A);
    EXPECT_EQ(inverted[1], 0xC3);

    BmpPalette *one = BmpCreatePalette(BMP_PAL_COLOUR, 1);
    BmpImage *dst = BmpCreateIndexed(one, 20, 1, 1, 1, 0, 0), *src = BmpCreate(BMP_RGB, 20, 1, 0, 0);
    ASSERT_TRUE(one && dst && src);
    BmpFillBytes(dst, 0xFF);
    BmpFillBytes(src, 0x80);
    // Ten pixels from column 3 are bits 3 to 12. Starting from ones, the first byte keeps its top
    // three bits (0xE0) and the second its low three (0x07), which shows that both partly covered
    // bytes are masked.
    EXPECT_EQ(BmpRowsRgbToIndexed(nullptr, dst, 3, 0, src, 0, 0, 10, 1), 1);
    EXPECT_EQ(dst->pixels[0], 0xE0);
    EXPECT_EQ(dst->pixels[1], 0x07);
    BmpDestroy(dst), BmpDestroy(src);
    BmpDestroyPalette(one);
}

} // namespace
