// In-place flips: random sub-rectangles at every parity of left and right of 1-bit,
// 4-bit, byte, RGB and CMYK images, flipped both ways, go to flip.bin where numpy.flip
// checks the rectangle and every byte around it. The documented cases are checked here.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>

#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/tests/bmptestdump.h"
#include "testsupport/msgboxes.h"

namespace bmpflip_test {

// Names an image type with its depth. Make passes bits on only for BMP_INDEXED. For the other
// types the depth follows from the type, and bits serves just to choose a palette in the random
// test.
struct Layout {
    uint32_t type;
    int bits;
};
const Layout kLayouts[] = {{BMP_MONO, 1},    {BMP_INDEXED, 1}, {BMP_INDEXED, 4}, {BMP_GREY, 8},
                           {BMP_INDEXED, 8}, {BMP_RGB, 24},    {BMP_CMYK, 32}};

// The random fill covers image->size bytes, so the padding at the end of each row is random too
// and a flip that strays into it shows up. A failed creation comes back as null for the caller to
// check. Palette images borrow the palette, so it has to outlive them.
BmpImage *Make(const Layout &layout, int32_t w, int32_t h, BmpPalette *palette, std::mt19937 &random)
{
    BmpImage *image = layout.type == BMP_INDEXED ? BmpCreateIndexed(palette, w, h, layout.bits, 1, 0, 0)
                                                 : BmpCreate(layout.type, w, h, 0, 0);
    if (image)
        for (uint32_t i = 0; i < image->size; ++i)
            image->pixels[i] = static_cast<uint8_t>(random());
    return image;
}

TEST(BmpFlipTest, RandomRectanglesForPython)
{
    testsupport::MessageBoxRecorder boxes;  // colour set-up may report a missing configuration
    std::mt19937 random(4242);
    BmpPalette *palettes[3] = {BmpCreatePalette(BMP_PAL_COLOUR, 2), BmpCreatePalette(BMP_PAL_COLOUR, 16),
                               BmpCreatePalette(BMP_PAL_COLOUR, 256)};
    FILE *file = std::fopen("flip.bin", "wb");
    ASSERT_NE(file, nullptr);
    int written = 0;
    for (const Layout &layout : kLayouts)
        for (int mode : {BMP_BLIT_FLIP_VERTICAL, BMP_BLIT_FLIP_HORIZONTAL})
            for (int round = 0; round < 24; ++round) {
                // Both edges are inclusive: left is 0 to 18 and right starts 0 to 29 columns
                // further on.
                const int32_t left = static_cast<int32_t>(random() % 19);
                int32_t right = left + static_cast<int32_t>(random() % 30);
                // The low bit of right is made to match that of round. With left 4, right 9 and
                // round 2, right becomes 10. This matters for packed layouts, where the parity
                // decides whether an edge falls inside a byte.
                if ((right & 1) != (round & 1)) // both parities of right for each left
                    ++right;
                const int32_t bottom = static_cast<int32_t>(random() % 3);
                const int32_t top = bottom + static_cast<int32_t>(random() % 7);
                // The image is at least right + 1 wide and top + 1 high, so the rectangle always
                // fits. The spare 0 to 11 columns and 0 to 2 rows let it sometimes touch the
                // border and sometimes leave pixels beyond it.
                BmpImage *image = Make(layout, right + 1 + static_cast<int32_t>(random() % 12),
                                       top + 1 + static_cast<int32_t>(random() % 3),
                                       palettes[layout.bits == 1   ? 0
                                                : layout.bits == 4 ? 1
                                                                   : 2],
                                       random);
                ASSERT_NE(image, nullptr);
                if (round % 5 == 0) { // a region changes nothing about the flip
                    BmpImage *stencil = Make({BMP_MONO, 1}, image->width, image->height, nullptr, random);
                    BmpSetRegion(image, BmpRegionFromMono(stencil));
                    BmpDestroy(stencil);
                }
                // The flip works in place, so the reference copy has to be taken before the call.
                BmpImage *before = BmpDuplicate(image);
                // A flip has no source: the source image is null and its coordinates are 0. Width
                // and height need the + 1 because the edges are inclusive.
                const int result = BmpBlit(nullptr, image, left, bottom, right - left + 1, top - bottom + 1, nullptr,
                                           0, 0, 0, 0, mode);
                EXPECT_EQ(result, 1);
                // Each record is eight 32-bit integers, then the image before and the image after.
                // The reader of flip.bin depends on this order, and the two zeros pad the header
                // to 32 bytes.
                const int32_t head[8] = {mode, result, left, top, right, bottom, 0, 0};
                std::fwrite(head, sizeof head, 1, file);
                DumpImage(file, before);
                DumpImage(file, image);
                ++written;
                BmpDestroy(before);
                BmpDestroy(image);
            }
    std::fclose(file);
    for (BmpPalette *p : palettes)
        BmpDestroyPalette(p);
    EXPECT_GT(written, 0);
}

// An even column is the high half of its byte: for the byte 0x23 at offset 1, column 2 is 2 and
// column 3 is 3.
int Nibble(const BmpImage *image, int32_t x, int32_t y)
{
    const uint8_t b = image->pixels[y * image->stride + x / 2];
    return x & 1 ? b & 15 : b >> 4;
}

// The leftmost pixel is the most significant bit. Column 9 is in byte 1, shifted down by 7 - 1 =
// 6.
int Bit(const BmpImage *image, int32_t x, int32_t y)
{
    return (image->pixels[y * image->stride + x / 8] >> (7 - x % 8)) & 1;
}

// Mirrors of nibbles (0-1; 1-4) and bits (6-9), and the 4-bit row exchange at 3-6.
TEST(BmpFlipTest, DocumentedCases)
{
    testsupport::MessageBoxRecorder boxes;  // colour set-up may report a missing configuration
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_STD16, 0);
    BmpImage *nib = BmpCreateIndexed(palette, 8, 2, 4, 1, 0, 0);
    const uint8_t row[4] = {0x01, 0x23, 0x45, 0x67};
    // Row 0 holds 0 to 7. Adding 0x88 raises both halves of a byte by 8 without a carry, so row 1
    // holds 8 to 15 and all sixteen pixels differ.
    for (int y = 0; y < 2; ++y)
        for (int i = 0; i < 4; ++i)
            nib->pixels[y * nib->stride + i] = static_cast<uint8_t>(row[i] + (y ? 0x88 : 0));
    // Both pixels share one byte, so the mirror swaps its halves: 0x01 becomes 0x10.
    ASSERT_EQ(BmpBlit(nullptr, nib, 0, 0, 2, 1, nullptr, 0, 0, 0, 0, BMP_BLIT_FLIP_HORIZONTAL), 1);
    EXPECT_EQ(nib->pixels[0], 0x10);
    // Columns 1 to 4 begin in the low half of byte 0 and end in the high half of byte 2. The other
    // halves, columns 0 and 5, must survive.
    ASSERT_EQ(BmpBlit(nullptr, nib, 1, 0, 4, 1, nullptr, 0, 0, 0, 0, BMP_BLIT_FLIP_HORIZONTAL), 1);
    // pixels 1..4 were 0,2,3,4 -> 4,3,2,0
    const int want[8] = {1, 4, 3, 2, 0, 5, 6, 7};
    for (int x = 0; x < 8; ++x)
        EXPECT_EQ(Nibble(nib, x, 0), want[x]) << x;
    BmpImage *before = BmpDuplicate(nib);
    // Columns 3 to 6 cover half of byte 1, all of byte 2 and half of byte 3, so only the middle
    // byte can be exchanged whole.
    ASSERT_EQ(BmpBlit(nullptr, nib, 3, 0, 4, 2, nullptr, 0, 0, 0, 0, BMP_BLIT_FLIP_VERTICAL), 1);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 8; ++x)
            EXPECT_EQ(Nibble(nib, x, y), Nibble(before, x, x >= 3 && x <= 6 ? 1 - y : y)) << x << "," << y;
    BmpDestroy(before);

    BmpImage *bits = BmpCreate(BMP_MONO, 16, 1, 0, 0);
    bits->pixels[0] = 0x02; // column 6 set
    bits->pixels[1] = 0x20; // column 10 set
    // Column 6 + i trades places with 9 - i, so the set bit crosses from byte 0 to byte 1. Columns
    // 5 and 10 lie just outside and must keep their values.
    ASSERT_EQ(BmpBlit(nullptr, bits, 6, 0, 4, 1, nullptr, 0, 0, 0, 0, BMP_BLIT_FLIP_HORIZONTAL), 1);
    EXPECT_EQ(Bit(bits, 9, 0), 1);
    EXPECT_EQ(Bit(bits, 6, 0), 0);
    EXPECT_EQ(Bit(bits, 10, 0), 1);
    EXPECT_EQ(Bit(bits, 5, 0), 0);

    // Width 1 across and height 1 down change nothing.
    BmpImage *copy = BmpDuplicate(nib);
    EXPECT_EQ(BmpBlit(nullptr, nib, 2, 0, 1, 2, nullptr, 0, 0, 0, 0, BMP_BLIT_FLIP_HORIZONTAL), 1);
    EXPECT_EQ(BmpBlit(nullptr, nib, 0, 1, 8, 1, nullptr, 0, 0, 0, 0, BMP_BLIT_FLIP_VERTICAL), 1);
    for (uint32_t i = 0; i < nib->size; ++i)
        EXPECT_EQ(nib->pixels[i], copy->pixels[i]);
    BmpDestroy(copy);
    BmpDestroy(bits);
    BmpDestroy(nib);

    // Two bits per pixel is not a handled layout.
    BmpPalette *four = BmpCreatePalette(BMP_PAL_COLOUR, 4);
    BmpImage *two = BmpCreateIndexed(four, 8, 2, 2, 1, 0, 0);
    if (two) {
        // 0x1b holds the pixels 0, 1, 2, 3, so a mirrored row would start with 0xE4. That makes
        // the unchanged first byte proof that the refused horizontal flip wrote nothing there.
        BmpFillBytes(two, 0x1b);
        EXPECT_EQ(BmpBlit(nullptr, two, 0, 0, 8, 2, nullptr, 0, 0, 0, 0, BMP_BLIT_FLIP_HORIZONTAL), 0);
        EXPECT_EQ(BmpBlit(nullptr, two, 0, 0, 8, 2, nullptr, 0, 0, 0, 0, BMP_BLIT_FLIP_VERTICAL), 0);
        EXPECT_EQ(two->pixels[0], 0x1b);
        BmpDestroy(two);
    }
    BmpDestroyPalette(four);
    BmpDestroyPalette(palette);
}

// The data value is the address of an int that counts the calls. The first call returns 1 and lets
// the work go on; the second returns 0 and stops it.
int StopSecond(uint32_t, uint32_t, uintptr_t data)
{
    return ++*reinterpret_cast<int *>(data) < 2;
}

// A progress stop leaves the rows already done flipped and answers 0.
TEST(BmpFlipTest, ProgressStop)
{
    testsupport::MessageBoxRecorder boxes;  // colour set-up may report a missing configuration
    BmpImage *image = BmpCreate(BMP_GREY, 4, 40, 0, 0);
    for (int32_t y = 0; y < 40; ++y)
        for (int x = 0; x < 4; ++x)
            image->pixels[y * image->stride + x] = static_cast<uint8_t>(y * 4 + x);
    BmpContext *ctx = BmpCreateContext();
    int calls = 0;
    ctx->progress = StopSecond;
    // The context holds only the address, so calls has to stay alive until the blit returns.
    ctx->progressData = reinterpret_cast<uintptr_t>(&calls);
    EXPECT_EQ(BmpBlit(ctx, image, 0, 0, 4, 40, nullptr, 0, 0, 0, 0, BMP_BLIT_FLIP_HORIZONTAL), 0);
    EXPECT_EQ(image->pixels[0], 3);                       // row 0 mirrored
    // A mirrored top row would start with 159 instead of 156. The test needs the second progress
    // call to come after row 0 is done and before row 39 is.
    EXPECT_EQ(image->pixels[39 * image->stride], 39 * 4); // the top row not reached
    BmpDestroyContext(ctx);
    BmpDestroy(image);
}

}  // namespace bmpflip_test
