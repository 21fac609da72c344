// Row conversions, nibble translation, stretchers and row counts. Random rows go through
// every converter at bit offsets 0-7 and lengths 0-45 into rows.bin (the bytes before and
// after), where numpy ports of the rules check every byte, bits around the run included.
// Row counts for S, D up to 300 must add up to D; those up to 40 go to rowcounts.bin.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmprowconv.h"
#include "graphics/bitmap/bmpstdpal.h"

namespace bmprowconv_test {

// The widest run is 45 pixels of 4 bytes, 180 bytes, which leaves spare bytes behind it where an
// overrun would show.
constexpr int kRow = 192;

// Written to rows.bin as it lies in memory: 8 bytes of fields and three rows of 192 make 584 bytes
// with no padding. The reader depends on this layout, so a new or reordered field changes the file
// format.
struct Record {
    uint8_t op, offset, palette, extra;
    uint16_t count, m;
    uint8_t source[kRow], before[kRow], after[kRow];
};

// The values go into the op byte of each record, so inserting or moving a name renumbers what the
// file says.
enum Op {
    MONO_TO_GREY, MONO_TO_RGB, MONO_TO_IDX8, GREY_TO_MONO, GREY_TO_RGB, GREY_TO_IDX8, RGB_TO_MONO, RGB_TO_GREY,
    RGB_TO_IDX8, IDX8_TO_MONO, IDX8_TO_GREY, IDX8_TO_RGB, IDX4_TO_RGB, IDX8_TO_IDX8, NIBBLES, STRETCH8, STRETCH24,
    STRETCH32, STRETCH1, OP_COUNT
};

TEST(BmpRowConvTest, ConvertersAgainstNumpy)
{
    // A fixed seed, with values taken straight from the generator, gives the same bytes on each
    // run. The order of the draws matters: an extra one changes everything after it.
    std::mt19937 random(31337);
    BmpPalette *palettes[2] = {BmpCreatePalette(BMP_PAL_STD236, 0), BmpCreatePalette(BMP_PAL_COLOUR, 256)};
    BmpPalette *std16 = BmpCreatePalette(BMP_PAL_STD16, 0);
    BmpPalette *small = BmpCreatePalette(BMP_PAL_COLOUR, 16);
    ASSERT_TRUE(palettes[0] && palettes[1] && std16 && small);
    // The random colours must be in place before the matcher is attached and the nibble maps are
    // built, since both depend on the palette entries.
    for (int i = 0; i < 3 * 256; ++i)
        palettes[1]->entries[i] = static_cast<uint8_t>(random());
    for (int i = 0; i < 3 * 16; ++i)
        small->entries[i] = static_cast<uint8_t>(random());
    ASSERT_EQ(BmpPaletteAttachMatcher(palettes[1], 1), 1);
    uint8_t low[16], high[16];
    BmpBuildNibbleMaps(low, high, small, std16);
    FILE *out = std::fopen("rows.bin", "wb");
    ASSERT_NE(out, nullptr);
    // The head of the file: two palettes of 768 bytes, one of 48, then the two 16-byte nibble
    // maps, 1616 bytes before the first record.
    std::fwrite(palettes[0]->entries, 1, 768, out);
    std::fwrite(palettes[1]->entries, 1, 768, out);
    std::fwrite(small->entries, 1, 48, out);
    std::fwrite(low, 1, 16, out);
    std::fwrite(high, 1, 16, out);
    // Lengths go 0 to 20 singly and then 25, 30, 35, 40, 45, which is 26 lengths. With 19
    // operations, 8 offsets and 2 palettes that makes 7904 records.
    for (int op = 0; op < OP_COUNT; ++op)
        for (int offset = 0; offset < 8; ++offset)
            for (int count = 0; count <= 45; count += (count < 20 ? 1 : 5))
                for (int pal = 0; pal < 2; ++pal) {
                    Record r{};
                    r.op = static_cast<uint8_t>(op);
                    r.offset = static_cast<uint8_t>(offset);
                    r.palette = static_cast<uint8_t>(pal);
                    r.count = static_cast<uint16_t>(count);
                    r.m = static_cast<uint16_t>(1 + random() % 45); // 45 CMYK pixels fit the row
                    for (int i = 0; i < kRow; ++i) {
                        r.source[i] = static_cast<uint8_t>(random());
                        r.before[i] = static_cast<uint8_t>(random());
                    }
                    // Starting from a copy of before means that a byte or bit changed outside the
                    // run appears as a difference between the two.
                    std::memcpy(r.after, r.before, kRow);
                    BmpPalette *p = palettes[pal];
                    uint8_t *d = r.after;
                    const uint8_t *s = r.source;
                    // The meaning of offset depends on the operation. It is a bit position in the
                    // source when reading mono and in the destination when writing it, and its low
                    // bit picks the nibble for 4-bit rows. Operations without such a position
                    // ignore it and simply get more random rows.
                    switch (op) {
                    case MONO_TO_GREY: BmpRowMonoToGrey(d, s, offset, count); break;
                    case MONO_TO_RGB: BmpRowMonoToRgbBW(d, s, offset, count); break;
                    case MONO_TO_IDX8: BmpRowMonoToIdx8(d, s, offset, count, p); break;
                    case GREY_TO_MONO: BmpRowGreyToMono(d, offset, s, count); break;
                    case GREY_TO_RGB: BmpRowGreyToRgb(d, s, count); break;
                    case GREY_TO_IDX8: BmpRowGreyToIdx8(d, s, count, p); break;
                    case RGB_TO_MONO: BmpRowRgbToMono(d, offset, s, count); break;
                    case RGB_TO_GREY: BmpRowRgbToGrey(d, s, count); break;
                    case RGB_TO_IDX8: BmpRowRgbToIdx8(d, s, count, p); break;
                    case IDX8_TO_MONO: BmpRowIdx8ToMonoByLuma(d, offset, s, count, p); break;
                    case IDX8_TO_GREY: BmpRowIdx8ToGrey(d, s, count, p); break;
                    case IDX8_TO_RGB: BmpIndexToRgbRow(d, s, count, p); break;
                    case IDX4_TO_RGB: BmpRowIdx4ToRgb(d, s, offset & 1, count, p); break;
                    // An odd offset uses one palette on both sides; an even one translates from
                    // the other palette.
                    case IDX8_TO_IDX8: BmpRowIdx8ToIdx8(d, p, s, offset & 1 ? p : palettes[1 - pal], count); break;
                    // Bit 0 of offset picks the destination nibble and bit 1 the source nibble, so
                    // offsets 0 to 3 cover the four pairings and 4 to 7 repeat them on new data.
                    case NIBBLES: BmpMapNibbleRun(d, offset & 1, s, (offset >> 1) & 1, count, low, high); break;
                    case STRETCH8: BmpStretchRow8(d, s, count, r.m); break;
                    case STRETCH24: BmpStretchRow24(d, s, count, r.m); break;
                    case STRETCH32: BmpStretchRow32(d, s, count, r.m); break;
                    case STRETCH1: BmpStretchRow1(d, s, offset, count, r.m); break;
                    }
                    std::fwrite(&r, sizeof r, 1, out);
                }
    std::fclose(out);
    for (BmpPalette *p : {palettes[0], palettes[1], std16, small})
        BmpDestroyPalette(p);
}

TEST(BmpRowConvTest, RowCountsAddUp)
{
    FILE *out = std::fopen("rowcounts.bin", "wb");
    ASSERT_NE(out, nullptr);
    for (int32_t s = 1; s <= 300; ++s)
        for (int32_t d = 1; d <= 300; ++d) {
            // next is the number of destination rows already produced before source row i is asked
            // about.
            int32_t sum = 0, next = 0;
            for (int32_t i = 0; i < s; ++i) {
                int32_t k = BmpScaleRowCount(s, d, i);
                ASSERT_GE(k, 0);
                // When shrinking, most source rows may be dropped, so it also matters which are
                // kept. For 7 onto 3, destination rows 0, 1, 2 must come from 0, 1 * 6 / 2 = 3 and
                // 2 * 6 / 2 = 6. A single destination row would divide by 0 and takes row 0
                // instead.
                if (d < s && k) {
                    // Destination row next takes source row next (S - 1) / (D - 1).
                    int32_t want = d == 1 ? 0 : static_cast<int32_t>(int64_t(next) * (s - 1) / (d - 1));
                    ASSERT_EQ(i, want) << s << " onto " << d;
                }
                next += k;
                sum += k;
                // One byte per source row in loop order with no header, 32800 bytes in all. A
                // count can't exceed d, at most 40 here, so it fits.
                if (s <= 40 && d <= 40) {
                    uint8_t byte = static_cast<uint8_t>(k);
                    std::fwrite(&byte, 1, 1, out);
                }
            }
            ASSERT_EQ(sum, d) << s << " onto " << d;
        }
    std::fclose(out);
    // 7 rows don't divide evenly over 3, and the extra one falls to the first source row.
    const int32_t three[] = {3, 2, 2};
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(BmpScaleRowCount(3, 7, i), three[i]);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ(BmpScaleRowCount(7, 3, i), i % 3 == 0 ? 1 : 0);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(BmpScaleRowCount(5, 10, i), 2);
}

TEST(BmpRowConvTest, ThresholdsAndReduction)
{
    // The two converters cut at different sums, so they can't share one threshold: 1279 sets the
    // bit for RGB rows but leaves it clear for indexed rows, which set it at 1280, the sum for 128
    // in all three channels.
    const uint8_t pixel[3] = {127, 128, 128}; // S = 1279: set for RGB rows
    uint8_t bits = 0;
    BmpRowRgbToMono(&bits, 0, pixel, 1);
    EXPECT_EQ(bits, 0x80);
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_COLOUR, 2);
    BmpSetPaletteEntry(palette, 0, 128, 128, 127); // blue 127: S = 1279, clear for indexed rows
    BmpSetPaletteEntry(palette, 1, 128, 128, 128);
    const uint8_t indices[2] = {0, 1};
    // Starting with all bits set shows that index 0 actively clears its bit, while the six bits
    // past the run keep their value: 0x7F.
    bits = 0xFF;
    BmpRowIdx8ToMonoByLuma(&bits, 0, indices, 2, palette);
    EXPECT_EQ(bits, 0x7F);
    BmpDestroyPalette(palette);

    BmpImage *mono = BmpCreate(BMP_MONO, 16, 16, 0, 0);
    BmpImage *grey = BmpCreate(BMP_GREY, 4, 4, 0, 0);
    ASSERT_TRUE(mono && grey);
    // Corners are inclusive and the second number is the larger y, so 0 to 15 is 16 pixels. Each
    // grey pixel therefore covers a 4 x 4 block of 16 bits.
    BmpRect src{0, 15, 15, 0}, dst{0, 3, 3, 0};
    BmpFillBytes(mono, 0xFF);
    ASSERT_EQ(BmpReduceMonoToGrey(grey, &dst, mono, &src), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(*BmpPixelAddress(grey, x, y), 255);
    BmpFillBytes(mono, 0xAA); // half the bits of every block
    ASSERT_EQ(BmpReduceMonoToGrey(grey, &dst, mono, &src), 1);
    // 8 of 16 bits give 8 * 255 / 16 = 127.5, cut down to 127.
    EXPECT_EQ(*BmpPixelAddress(grey, 2, 1), 127);
    BmpRect odd{0, 15, 14, 0};
    EXPECT_EQ(BmpReduceMonoToGrey(grey, &dst, mono, &odd), 0); // 15 is no multiple of 4
    BmpRect same{0, 3, 3, 0};
    EXPECT_EQ(BmpReduceMonoToGrey(grey, &dst, mono, &same), 0); // both factors 1
    // 3 x 2 blocks from a bit offset: counted against a plain count of the bits.
    std::mt19937 random(5);
    for (int32_t i = 0; i < mono->height * mono->stride; ++i)
        mono->pixels[i] = static_cast<uint8_t>(random());
    // Columns 1 to 12 and rows 8 to 15, 12 x 8 pixels onto 4 x 4. Blocks start away from byte
    // borders and some straddle two bytes.
    BmpRect shifted{1, 15, 12, 8}, into{0, 3, 3, 0};
    ASSERT_EQ(BmpReduceMonoToGrey(grey, &into, mono, &shifted), 1);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            int c = 0;
            for (int by = 0; by < 2; ++by)
                for (int bx = 0; bx < 3; ++bx) {
                    int px = 1 + 3 * x + bx, py = 8 + 2 * y + by;
                    c += (mono->pixels[py * mono->stride + px / 8] >> (7 - px % 8)) & 1;
                }
            // The same truncating scale over 6 bits: 1 set bit gives 42 and 4 give 170.
            EXPECT_EQ(*BmpPixelAddress(grey, x, y), c * 255 / 6) << x << ", " << y;
        }
    BmpDestroy(mono);
    BmpDestroy(grey);
}

}  // namespace bmprowconv_test
