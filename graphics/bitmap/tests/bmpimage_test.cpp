// Images, masks, channel copies and the shared lookup tables.
#include <gtest/gtest.h>

#include <cstring>

#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpregion.h"

namespace bmpimage_test {

// Rows are padded to a multiple of four bytes: five RGB pixels take 15 bytes and get 16, 33
// one-bit pixels take 5 and get 8, and nine 4-bit pixels take 5 and get 8. Size is stride times
// height, padding included.
TEST(BmpImageTest, StridesAndSizes)
{
    BmpPalette *palette16 = BmpCreatePalette(6, 0);
    // The images are created while the table is initialised, so a failed creation appears as a
    // null in its own row, named by what.
    struct Case {
        const char *what;
        BmpImage *image;
        int stride, bits;
        uint32_t type;
    } cases[] = {
        {"rgb 5", BmpCreate(BMP_RGB, 5, 3, 0, 0), 16, 24, BMP_RGB},
        {"cmyk 5", BmpCreate(BMP_CMYK, 5, 3, 0, 0), 20, 32, BMP_CMYK},
        {"grey 5", BmpCreate(BMP_GREY, 5, 3, 0, 0), 8, 8, BMP_GREY},
        {"mono 5", BmpCreate(BMP_MONO, 5, 3, 0, 0), 4, 1, BMP_MONO},
        {"mono 33", BmpCreate(BMP_MONO, 33, 3, 0, 0), 8, 1, BMP_MONO},
        {"indexed 4-bit 5", BmpCreateIndexed(palette16, 5, 3, 4, 1, 0, 0), 4, 4, BMP_INDEXED},
        {"request 16", BmpCreate(BMP_REQ_STD16, 9, 3, 0, 0), 8, 4, BMP_INDEXED},
        {"request 236", BmpCreate(BMP_REQ_STD236, 5, 3, 0, 0), 8, 8, BMP_INDEXED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NE(c.image, nullptr);
        EXPECT_EQ(c.image->stride, c.stride);
        EXPECT_EQ(c.image->bitsPerPixel, c.bits);
        EXPECT_EQ(c.image->type, c.type);
        EXPECT_EQ(c.image->size, static_cast<uint32_t>(c.stride * 3));
        EXPECT_EQ(c.image->version, 1u);
        EXPECT_EQ(c.image->planes, 1);
        // The pixels start straight after the header structure, so an image made this way is a
        // single block.
        EXPECT_EQ(c.image->pixels, reinterpret_cast<uint8_t *>(c.image + 1));
        // Only the low byte of the fill value counts, so 0x1AB writes 0xAB. The last byte of the
        // block is padding in several of these cases, which shows that the fill does not stop at
        // the width.
        EXPECT_EQ(BmpFillBytes(c.image, 0x1AB), 1);
        EXPECT_EQ(c.image->pixels[c.image->size - 1], 0xAB);
        BmpDestroy(c.image);
    }
    BmpDestroyPalette(palette16);
}

// Refusals are reported as null, 0 or -1 depending on the return type, so callers have to test the
// result before using an image.
TEST(BmpImageTest, RefusedRequests)
{
    // Seventeen entries are one more than 4-bit pixels can index, yet fit 8-bit ones. The same
    // palette is therefore refused at depths 4 and 1 and accepted at 8.
    BmpPalette *p17 = BmpCreatePalette(4, 17), *p2 = BmpCreatePalette(1, 0);
    // An indexed image cannot be made without a palette, so BmpCreate turns the type down and
    // BmpCreateIndexed is the way in.
    EXPECT_EQ(BmpCreate(BMP_INDEXED, 4, 4, 0, 0), nullptr);
    EXPECT_EQ(BmpCreate(2, 4, 4, 0, 0), nullptr);
    EXPECT_EQ(BmpCreateIndexed(p17, 4, 4, 4, 1, 0, 0), nullptr);
    // The palette and depth are fine here; the plane count of 2 is what gets refused.
    EXPECT_EQ(BmpCreateIndexed(p2, 4, 4, 8, 2, 0, 0), nullptr);
    EXPECT_EQ(BmpCreateIndexed(nullptr, 4, 4, 8, 1, 0, 0), nullptr);
    EXPECT_EQ(BmpCheckIndexedFormat(p17, 8, 1), 1);
    EXPECT_EQ(BmpCheckIndexedFormat(p17, 1, 1), 0);
    EXPECT_EQ(BmpAttachPixels(BMP_RGB, 4, 4, 0, 0, nullptr), nullptr);
    // Stride x height beyond 32 bits, or beyond what one block holds: refused, not short.
    EXPECT_EQ(BmpCreate(BMP_RGB, 0x1000000, 200, 0, 0), nullptr);
    // Four bytes times 0x20000000 is 0x80000000, one more than a signed 32-bit stride can hold.
    EXPECT_EQ(BmpCreate(BMP_CMYK, 0x20000000, 1, 0, 0), nullptr);
    // 65536 * 65536 is exactly 2^32, which would wrap to a size of 0 in 32 bits and yield a tiny
    // block for a huge image.
    EXPECT_EQ(BmpCreate(BMP_GREY, 65536, 65536, 0, 0), nullptr);
    EXPECT_EQ(BmpCreate(BMP_GREY, -1, 4, 0, 0), nullptr);
    EXPECT_EQ(BmpCreate(BMP_GREY, 4, -1, 0, 0), nullptr);
    EXPECT_EQ(BmpCreateMask(65536, 65536), nullptr);
    EXPECT_EQ(BmpStrideFor(0x7FFFFFFF, 32), -1);
    // Destroying a null image answers 0, whereas BmpDestroyMask answers 1 for null.
    EXPECT_EQ(BmpDestroy(nullptr), 0);
    EXPECT_EQ(BmpFillBytes(nullptr, 0), 0);
    BmpDestroyPalette(p17);
    BmpDestroyPalette(p2);
}

TEST(BmpImageTest, OwnershipOfPalettesMasksAndRegions)
{
    BmpPalette *palette = BmpCreatePalette(4, 3);
    BmpSetPaletteEntry(palette, 2, 9, 8, 7);
    BmpImage *image = BmpCreateIndexed(palette, 6, 2, 8, 1, 11, 12);
    ASSERT_NE(image, nullptr);
    // The image only borrows the caller's palette, and this flag records it. The palette must
    // outlive the image and be destroyed by the caller.
    EXPECT_TRUE(image->flags & BMP_PALETTE_NOT_OWNED);
    std::memset(image->pixels, 2, image->size);
    image->mask = BmpCreateMask(6, 2);
    BmpFillMask(image->mask, 77);
    image->region = BmpCreateRegion(6, 2);

    // The duplicate gets its own palette, mask and region, so either image can be changed or
    // destroyed without touching the other. Its palette flag is clear because the copy owns that
    // palette.
    BmpImage *copy = BmpDuplicate(image);
    ASSERT_NE(copy, nullptr);
    EXPECT_FALSE(copy->flags & BMP_PALETTE_NOT_OWNED);
    EXPECT_NE(copy->palette, palette);
    // Entries take three bytes, so entry 2 starts at 2 * 3 = 6. The byte there is 7, the last
    // component given, so components are stored in reverse order.
    EXPECT_EQ(copy->palette->entries[6], 7);
    EXPECT_EQ(copy->xResolution, 11);
    EXPECT_EQ(std::memcmp(copy->pixels, image->pixels, image->size), 0);
    ASSERT_NE(copy->mask, nullptr);
    EXPECT_NE(copy->mask, image->mask);
    EXPECT_EQ(copy->mask->data[5], 77);
    ASSERT_NE(copy->region, nullptr);
    EXPECT_NE(copy->region, image->region);
    EXPECT_EQ(BmpDestroy(copy), 1);

    // Destroying the constructed image leaves the caller's palette alive.
    BmpMask *oldMask = BmpSetMask(image, nullptr);
    EXPECT_NE(oldMask, nullptr);
    EXPECT_EQ(BmpGetMask(image), nullptr);
    // BmpSetMask hands the previous mask back instead of destroying it, so it now belongs to the
    // caller.
    BmpDestroyMask(oldMask);
    EXPECT_EQ(BmpDestroy(image), 1);
    EXPECT_EQ(palette->entries[6], 7);
    EXPECT_EQ(BmpGetPaletteCount(palette), 3);
    BmpDestroyPalette(palette);

    // Five RGB pixels need a stride of 16, and there are two rows. BmpAttachPixels is given no
    // buffer size, so the caller must allow for the padding.
    uint8_t pixels[16 * 2];
    BmpImage *attached = BmpAttachPixels(BMP_RGB, 5, 2, 0, 0, pixels);
    ASSERT_NE(attached, nullptr);
    EXPECT_EQ(attached->pixels, pixels);
    // Row 1 begins one stride in, at 16, and pixel 2 is 2 * 3 = 6 bytes further, at offset 22.
    EXPECT_EQ(BmpPixelAddress(attached, 2, 1), pixels + 16 + 6);
    BmpDestroy(attached); // the caller's pixels are not freed
    EXPECT_EQ(BmpSetRegion(nullptr, nullptr), nullptr);
    EXPECT_EQ(BmpGetRegion(nullptr), nullptr);
}

TEST(BmpImageTest, MasksAndImagesLikeOthers)
{
    struct Case {
        int width, stride;
    } strides[] = {{5, 8}, {8, 8}, {0, 0}, {1, 4}};
    // Masks use the same four-byte rounding as images. A width of 0 is accepted and gives a mask
    // of size 0, not null.
    for (auto c : strides) {
        BmpMask *mask = BmpCreateMask(c.width, 3);
        ASSERT_NE(mask, nullptr);
        EXPECT_EQ(mask->stride, c.stride);
        EXPECT_EQ(mask->size, static_cast<uint32_t>(3 * c.stride));
        BmpDestroyMask(mask);
    }
    BmpMask *mask = BmpCreateMask(5, 2);
    // 256 has a low byte of 0, so the mask is filled with 0.
    EXPECT_EQ(BmpFillMask(mask, 256), 1);
    EXPECT_EQ(mask->data[0], 0);
    BmpImage *view = BmpMaskAsImage(mask);
    ASSERT_NE(view, nullptr);
    EXPECT_EQ(view->type, BMP_GREY);
    EXPECT_EQ(view->pixels, mask->data);
    EXPECT_EQ(view->stride, 8);
    // The view shares the mask's bytes, so filling it writes the mask. data[7] is padding, as the
    // width is 5 and the stride 8, and it is filled too.
    BmpFillBytes(view, 99);
    BmpDestroy(view);
    EXPECT_EQ(mask->data[7], 99); // the mask outlives its image view
    BmpMask *copy = BmpDuplicateMask(mask);
    // Byte 15 is the last padding byte of the second row, so the duplicate carries the whole block
    // and not just the visible pixels.
    EXPECT_EQ(copy->data[15], 99);
    BmpDestroyMask(copy);
    BmpDestroyMask(mask);

    BmpImage *grey = BmpCreate(BMP_GREY, 5, 2, 0, 0);
    BmpFillBytes(grey, 42);
    BmpMask *fromGrey = BmpMaskFromGrey(grey);
    ASSERT_NE(fromGrey, nullptr);
    EXPECT_EQ(fromGrey->data[9], 42);
    BmpDestroyMask(fromGrey);
    BmpImage *rgb = BmpCreate(BMP_RGB, 5, 2, 3, 4);
    EXPECT_EQ(BmpMaskFromGrey(rgb), nullptr);
    EXPECT_EQ(BmpMaskFromGrey(nullptr), nullptr);
    EXPECT_EQ(BmpDuplicateMask(nullptr), nullptr);
    EXPECT_EQ(BmpDestroyMask(nullptr), 1);

    BmpImage *like = BmpCreateImageLike(rgb, 7, 1);
    EXPECT_EQ(like->type, BMP_RGB);
    EXPECT_EQ(like->yResolution, 4);
    EXPECT_EQ(like->width, 7);
    BmpDestroyImageLike(like);
    BmpImage *indexed = BmpCreate(BMP_REQ_STD236, 3, 3, 0, 0);
    like = BmpCreateImageLike(indexed, 2, 2);
    // The new image points at the same palette without owning it, so it is destroyed before the
    // image it was modelled on.
    EXPECT_EQ(like->palette, indexed->palette);
    EXPECT_TRUE(like->flags & BMP_PALETTE_NOT_OWNED);
    EXPECT_EQ(BmpDestroyImageLike(like), 1);
    BmpDestroy(indexed);
    BmpDestroy(rgb);
    BmpDestroy(grey);
}

// Returning 0 from a progress callback asks for a stop, here on the very first call.
int StopAtOnce(uint32_t, uint32_t, uintptr_t)
{
    return 0;
}

TEST(BmpImageTest, ChannelCopies)
{
    BmpImage *cmyk = BmpCreate(BMP_CMYK, 4, 3, 0, 0);
    BmpImage *rgb = BmpCreate(BMP_RGB, 4, 3, 0, 0);
    BmpImage *grey = BmpCreate(BMP_GREY, 4, 3, 0, 0);
    // The largest value is 47 * 5 = 235 and, for RGB, 35 * 3 = 105. Nothing wraps, so the expected
    // values below follow directly from byte offsets.
    for (uint32_t i = 0; i < cmyk->size; ++i)
        cmyk->pixels[i] = static_cast<uint8_t>(i * 5);
    for (uint32_t i = 0; i < rgb->size; ++i)
        rgb->pixels[i] = static_cast<uint8_t>(i * 3);
    BmpPixelAddress(cmyk, 1, 1)[3] = 255; // full black ink
    BmpFillBytes(grey, 0xEE);
    // Ink channels are inverted on the way to grey, so full ink 255 gives 0. Pixel (2, 0) has its
    // fourth channel at byte 2 * 4 + 3 = 11, and 255 - 55 = 200.
    ASSERT_EQ(BmpExtractChannel(nullptr, grey, 0, 0, 4, 3, cmyk, 0, 0, 3), 1);
    EXPECT_EQ(*BmpPixelAddress(grey, 1, 1), 0);
    EXPECT_EQ(*BmpPixelAddress(grey, 2, 0), 255 - 11 * 5);
    // RGB channels are copied as they are. Grey (2, 2) comes from RGB (1, 1): one 12-byte row, one
    // 3-byte pixel and channel 2 make byte 17, which holds 51.
    ASSERT_EQ(BmpExtractChannel(nullptr, grey, 1, 1, 2, 2, rgb, 0, 0, 2), 1);
    EXPECT_EQ(*BmpPixelAddress(grey, 2, 2), static_cast<uint8_t>((12 + 3 + 2) * 3));
    EXPECT_EQ(*BmpPixelAddress(grey, 0, 0), 255 - 3 * 5); // outside the second copy
    // Inserting into CMYK inverts as well, so extracting a channel and inserting it again restores
    // the ink: grey 51 at (2, 2) becomes 204.
    ASSERT_EQ(BmpInsertChannel(nullptr, cmyk, 0, 0, 4, 3, grey, 0, 0, 1), 1);
    EXPECT_EQ(BmpPixelAddress(cmyk, 2, 2)[1], 255 - *BmpPixelAddress(grey, 2, 2));
    ASSERT_EQ(BmpInsertChannel(nullptr, rgb, 3, 2, 1, 1, grey, 0, 0, 0), 1);
    EXPECT_EQ(BmpPixelAddress(rgb, 3, 2)[0], *BmpPixelAddress(grey, 0, 0));

    // In both directions dx and dy belong to the grey image and sx and sy to the RGB one. Bad
    // rectangles are refused whole, not clipped: 3 + 2 passes the width of 4. In the huge case 1 +
    // 0x7FFFFFFF exceeds a signed 32-bit int, so a plain sum cannot be relied on for the bounds
    // check.
    struct Refused {
        const char *what;
        int dx, dy, w, h, sx, sy, channel;
    } refused[] = {
        {"negative destination x", -1, 0, 2, 2, 0, 0, 0}, {"negative source y", 0, 0, 2, 2, 0, -2, 0},
        {"negative width", 2, 0, -2, 1, 0, 0, 0},          {"negative height", 0, 2, 1, -5, 0, 0, 0},
        {"past the right edge", 3, 0, 2, 1, 0, 0, 0},      {"past the top", 0, 0, 1, 4, 0, 0, 0},
        {"channel 3 of RGB", 0, 0, 1, 1, 0, 0, 3},         {"channel -1", 0, 0, 1, 1, 0, 0, -1},
        {"huge width", 1, 0, 0x7FFFFFFF, 1, 0, 0, 0},
    };
    // The snapshot proves that a refused extraction writes nothing to its target, not even the
    // part that would have fitted.
    std::vector<uint8_t> before(grey->pixels, grey->pixels + grey->size);
    for (const Refused &r : refused) {
        EXPECT_EQ(BmpExtractChannel(nullptr, grey, r.dx, r.dy, r.w, r.h, rgb, r.sx, r.sy, r.channel), 0) << r.what;
        EXPECT_EQ(BmpInsertChannel(nullptr, rgb, r.sx, r.sy, r.w, r.h, grey, r.dx, r.dy, r.channel), 0) << r.what;
    }
    EXPECT_EQ(std::vector<uint8_t>(grey->pixels, grey->pixels + grey->size), before);
    EXPECT_EQ(BmpExtractChannel(nullptr, rgb, 0, 0, 1, 1, cmyk, 0, 0, 0), 0); // target not grey

    BmpContext *ctx = BmpCreateContext();
    ctx->progress = StopAtOnce;
    // Even a copy of one pixel consults the callback, and a stop makes the result 0.
    EXPECT_EQ(BmpExtractChannel(ctx, grey, 0, 0, 1, 1, rgb, 0, 0, 0), 0);
    BmpDestroyContext(ctx);
    BmpDestroy(grey);
    BmpDestroy(rgb);
    BmpDestroy(cmyk);
}

TEST(BmpImageTest, LookupTables)
{
    BmpEngineAddRef();
    const uint8_t *t = BmpLookupTables();
    ASSERT_NE(t, nullptr);
    // One array holds four tables: bit counts from 0, reversed bytes from 256, set bits per pair
    // from 512 and per nibble from 1536, the last two with four bytes per value. 0xB4 is 10110100:
    // four bits set, reversed 00101101 or 0x2D, pairs 1, 2, 1, 0 and nibbles 3, 1.
    struct Case {
        int value, bits, reversed;
        uint8_t pairs[4], nibbles[2];
    } cases[] = {{0x00, 0, 0x00, {0, 0, 0, 0}, {0, 0}},
                 {0xFF, 8, 0xFF, {2, 2, 2, 2}, {4, 4}},
                 {0x80, 1, 0x01, {1, 0, 0, 0}, {1, 0}},
                 {0xB4, 4, 0x2D, {1, 2, 1, 0}, {3, 1}},
                 {0x07, 3, 0xE0, {0, 0, 1, 2}, {0, 3}}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        EXPECT_EQ(t[c.value], c.bits);
        EXPECT_EQ(t[256 + c.value], c.reversed);
        EXPECT_EQ(std::memcmp(t + 512 + 4 * c.value, c.pairs, 4), 0);
        EXPECT_EQ(t[1536 + 4 * c.value], c.nibbles[0]);
        EXPECT_EQ(t[1536 + 4 * c.value + 1], c.nibbles[1]);
        // Each nibble record uses two of its four bytes; the other two stay zero.
        EXPECT_EQ(t[1536 + 4 * c.value + 2] | t[1536 + 4 * c.value + 3], 0);
    }
    BmpEngineAddRef();
    // BmpEngineRelease returns the references still held. The expected 1 and then 0 require that
    // nobody else held one when the test began.
    EXPECT_EQ(BmpEngineRelease(), 1);
    EXPECT_EQ(BmpLookupTables(), t); // still shared
    // The last release ends the life of the shared tables, so t must not be read from here on and
    // a fresh pointer has to be fetched.
    EXPECT_EQ(BmpEngineRelease(), 0);
    EXPECT_NE(BmpLookupTables(), nullptr); // the next use rebuilds them
}

}  // namespace bmpimage_test
