// Image handles: renditions, reference counts, masks, links; packed one-bit masks. The
// random masks and their packed bytes are written out for the Python encoder to redo.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "drawing/helpers/udximage.h"

namespace {

// Checks image handles and packed one-bit masks. The handle tests cover the choice of rendition,
// reference counts, who owns a bitmap or mask, and how link texts are cut. The mask tests build
// bitmaps with Mono, pack them, and then look at the run lengths through Words or unpack them and
// compare the rows. The random masks are also written to a text file, so that another encoder can
// repeat the packing. Bitmaps and handles made in a test are given back there.
BmpImage *Mono(int32_t width, int32_t height, const std::vector<uint8_t> &bits) {
    BmpImage *m = BmpCreate(BMP_MONO, width, height, 0, 0);
    BmpFillBytes(m, 0);
    // The leftmost pixel is the highest bit of its byte, so x = 10 sets 0x20 in byte 1 of the row.
    // Bits are only ever added, which is why the bitmap is cleared first.
    for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x)
            if (bits[static_cast<size_t>(y) * width + x]) m->pixels[y * m->stride + (x >> 3)] |= 0x80 >> (x & 7);
    return m;
}

std::vector<uint16_t> Words(const uint8_t *p, int n) {
    std::vector<uint16_t> w;
    // Put together from single bytes, low byte first, so the result depends neither on the
    // alignment of the pointer nor on the machine's byte order.
    for (int i = 0; i < n; ++i) w.push_back(static_cast<uint16_t>(p[2 * i] | p[2 * i + 1] << 8));
    return w;
}

TEST(UdxImage, RenditionChoice) {
    UdxImage *image = UdxCreateImage(BMP_GREY, nullptr, 100, 10, 0, 0);
    ASSERT_NE(image, nullptr);
    BmpImage *full = UdxGetImageBitmap(image);
    // One rendition answers every width.
    EXPECT_EQ(UdxGetImageRendition(image, 1, 1, nullptr), full);
    EXPECT_EQ(UdxGetImageRendition(image, 2147483647, 1, nullptr), full);
    ASSERT_EQ(UdxAddImageRendition(image, 200, 20), 1);
    ASSERT_EQ(UdxAddImageRendition(image, 300, 30), 1);
    // The widths on hand are 100, 200 and 300. The narrowest one that is wide enough is chosen, so
    // 101 gives 200; when none is, as for 400, the widest is taken.
    struct Case {
        int32_t wanted, width;
    } cases[] = {{150, 200}, {300, 300}, {400, 300}, {1, 100}, {100, 100}, {101, 200}};
    for (const Case &c : cases) EXPECT_EQ(UdxGetImageRendition(image, c.wanted, 0, nullptr)->width, c.width) << c.wanted;
    EXPECT_EQ(UdxGetImagePreviewBitmap(image)->width, 200);
    UdxReleaseImage(image);

    // Two renditions of equal width below the wanted width: the later one.
    image = UdxCreateImage(BMP_RGB, nullptr, 10, 10, 0, 0);
    ASSERT_EQ(UdxAddImageRendition(image, 50, 5), 1);
    ASSERT_EQ(UdxAddImageRendition(image, 50, 6), 1);
    EXPECT_EQ(UdxGetImageRendition(image, 80, 0, nullptr)->height, 6);
    UdxReleaseImage(image);
}

TEST(UdxImage, ReferenceCountAndWrapping) {
    UdxImage *image = UdxCreateImage(BMP_RGB, nullptr, 4, 4, 0, 0);
    ASSERT_NE(image, nullptr);
    // The image now has two references, so the first release below leaves it usable and the second
    // ends it.
    EXPECT_EQ(UdxAddRefImage(image), image);
    EXPECT_EQ(UdxReleaseImage(image), 1);  // still alive
    EXPECT_EQ(UdxGetImageBitmap(image)->width, 4);
    EXPECT_EQ(UdxReleaseImage(image), 0);
    EXPECT_EQ(UdxReleaseImage(nullptr), 0);
    EXPECT_EQ(UdxGetImageBitmap(nullptr), nullptr);

    // A wrapping handle leaves the caller's image alone.
    BmpImage *mine = BmpCreate(BMP_GREY, 8, 8, 0, 0);
    BmpFillBytes(mine, 77);
    UdxImage *wrap = UdxCreateImageFromBitmap(mine);
    // The very same bitmap comes back, not a copy, so the test must keep it alive as long as the
    // handle and destroy it itself.
    EXPECT_EQ(UdxGetImageBitmap(wrap), mine);
    EXPECT_EQ(UdxReleaseImage(wrap), 0);
    EXPECT_EQ(mine->pixels[5], 77);
    BmpDestroy(mine);

    // A copy owns its pixels and its palette copy.
    BmpPalette *pal = BmpCreatePalette(BMP_PAL_STD16, 0);
    // Five pixels of 4 bits end in the middle of a byte, so the comparison over the whole size
    // below covers the unused end of each row too.
    BmpImage *indexed = BmpCreateIndexed(pal, 5, 3, 4, 1, 10, 20);
    ASSERT_NE(indexed, nullptr);
    // A varied pattern, so bytes that end up in the wrong place are noticed.
    for (uint32_t i = 0; i < indexed->size; ++i) indexed->pixels[i] = static_cast<uint8_t>(i * 37);
    UdxImage *copy = UdxCreateImageCopy(indexed);
    ASSERT_NE(copy, nullptr);
    BmpImage *bits = UdxGetImageBitmap(copy);
    EXPECT_NE(bits, indexed);
    EXPECT_NE(bits->palette, pal);
    EXPECT_EQ(BmpGetPaletteCount(bits->palette), BmpGetPaletteCount(pal));
    EXPECT_EQ(bits->bitsPerPixel, 4);
    EXPECT_EQ(bits->yResolution, 20);
    EXPECT_EQ(std::memcmp(bits->pixels, indexed->pixels, indexed->size), 0);
    // The bitmap and palette go before the copy does, so the copy must not depend on either.
    BmpDestroy(indexed);
    BmpDestroyPalette(pal);
    UdxReleaseImage(copy);
    EXPECT_EQ(UdxCreateImageCopy(nullptr), nullptr);
}

TEST(UdxImage, MasksFollowTheBitmapSize) {
    UdxImage *image = UdxCreateImage(BMP_RGB, nullptr, 16, 8, 0, 0);
    ASSERT_EQ(UdxAddImageRendition(image, 8, 4), 1);
    // A grey source of another size is stretched, then thresholded to one bit.
    BmpImage *grey = BmpCreate(BMP_GREY, 4, 2, 0, 0);
    BmpFillBytes(grey, 0);
    // The right half of the grey source is white. Stretched from 4 to 16 pixels, columns 2 and 3
    // become pixels 8 to 15, so each mask row reads 0x00 and then 0xFF.
    for (int y = 0; y < 2; ++y) grey->pixels[y * grey->stride + 2] = grey->pixels[y * grey->stride + 3] = 255;
    // A value that is not null and is never followed: finding null afterwards proves that the call
    // wrote to it.
    BmpImage *old = reinterpret_cast<BmpImage *>(1);
    EXPECT_EQ(UdxSetImageMask(image, grey, &old), 1);
    EXPECT_EQ(old, nullptr);
    BmpImage *mask = nullptr;
    UdxGetImageBitmapAndMask(image, &mask);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->type, static_cast<uint32_t>(BMP_MONO));
    EXPECT_EQ(mask->width, 16);
    EXPECT_EQ(mask->height, 8);
    for (int y = 0; y < 8; ++y) EXPECT_EQ(mask->pixels[y * mask->stride], 0x00) << y;
    for (int y = 0; y < 8; ++y) EXPECT_EQ(mask->pixels[y * mask->stride + 1], 0xFF) << y;
    // The smaller rendition got a scaled mask.
    BmpImage *smallMask = nullptr;
    EXPECT_EQ(UdxGetImageRendition(image, 1, 1, &smallMask)->width, 8);
    ASSERT_NE(smallMask, nullptr);
    EXPECT_EQ(smallMask->width, 8);
    // At 8 pixels wide the white half covers pixels 4 to 7, the low four bits of the byte.
    EXPECT_EQ(smallMask->pixels[0], 0x0F);
    // Removing hands the old mask over.
    EXPECT_EQ(UdxSetImageMask(image, nullptr, &old), 1);
    EXPECT_EQ(old, mask);
    BmpDestroy(old);
    // The variable still holds the address of the mask destroyed above, so this call has to
    // overwrite it with null.
    UdxGetImageBitmapAndMask(image, &mask);
    EXPECT_EQ(mask, nullptr);
    // From a handle: a one-bit image of the same size is copied as it is.
    UdxImage *maskHandle = UdxCreateImage(BMP_MONO, nullptr, 16, 8, 0, 0);
    BmpFillBytes(UdxGetImageBitmap(maskHandle), 0xA5);
    EXPECT_EQ(UdxSetImageMaskFromImage(image, maskHandle), 1);
    UdxGetImageBitmapAndMask(image, &mask);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->pixels[0], 0xA5);
    UdxReleaseImage(maskHandle);
    // The grey source was converted into a mask of its own and still belongs to the test.
    BmpDestroy(grey);
    UdxReleaseImage(image);
}

TEST(UdxImage, LinksAreTerminatedInsideTheBuffer) {
    UdxImage *image = UdxCreateImage(BMP_GREY, nullptr, 2, 2, 0, 0);
    const std::string text(300, 'x');
    char buffer[400];
    // Starts at -1, so that an id of 0 written by the call can be told from no write.
    int32_t id = -1;
    // Id 0 with a text: the text is dropped.
    EXPECT_EQ(UdxSetImageLink(image, 0, text.c_str(), 300), 1);
    EXPECT_EQ(UdxGetImageLink(image, &id, buffer, sizeof buffer), 0);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(UdxImageHasNameLinkOnly(image), 0);
    EXPECT_EQ(UdxSetImageLink(image, 7, text.c_str(), 300), 1);
    EXPECT_EQ(UdxGetImageLink(image, &id, buffer, sizeof buffer), 1);
    EXPECT_EQ(id, 7);
    // Of the 300 characters 259 remain, although the buffer has room for 400, so this limit is not
    // the buffer's.
    EXPECT_EQ(std::strlen(buffer), 259u);
    // A 100-byte buffer gets 99 characters and the terminator, nothing past it.
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(UdxGetImageLinkText(image, buffer, 100), 1);
    EXPECT_EQ(std::strlen(buffer), 99u);
    EXPECT_EQ(buffer[100], '#');
    // A nonzero id without a text keeps the text; id 0 without one clears it.
    EXPECT_EQ(UdxSetImageLink(image, 9, nullptr, 0), 1);
    EXPECT_EQ(UdxGetImageLinkText(image, buffer, sizeof buffer), 1);
    EXPECT_EQ(std::strlen(buffer), 259u);
    EXPECT_EQ(UdxImageHasLinkId(image), 1);
    EXPECT_EQ(UdxSetImageLink(image, 0, nullptr, 0), 1);
    EXPECT_EQ(UdxGetImageLinkText(image, buffer, sizeof buffer), 1);
    EXPECT_STREQ(buffer, "");
    // 18 is the length without the terminator, each doubled backslash being one character. The id
    // is still 0 from the call before, so the name is all the link has.
    EXPECT_EQ(UdxSetImageLinkText(image, "c:\\maps\\relief.tif", 18), 1);
    EXPECT_EQ(UdxImageHasNameLinkOnly(image), 1);
    EXPECT_EQ(UdxGetImageLinkText(image, nullptr, 10), 0);
    UdxReleaseImage(image);
}

TEST(UdxPackedMask, KnownRows) {
    // 64 x 8 clear: rows of 6 bytes, a 4096-byte block, so the plain form is kept.
    BmpImage *clear = Mono(64, 8, std::vector<uint8_t>(64 * 8, 0));
    uint8_t *block = nullptr;
    uint32_t capacity = 0;
    // Each row takes a 4-byte head and one 2-byte run, 6 bytes, and 8 rows make 48. The plain
    // bitmap needs just 64 bytes against a block of 4096, so packing would not save memory.
    EXPECT_EQ(UdxPackMaskRows(clear, &block, &capacity), 48);
    EXPECT_EQ(capacity, 4096u);
    EXPECT_EQ(block[0], 6);
    EXPECT_EQ(Words(block + 4, 1), std::vector<uint16_t>{64});
    BmpFree(block);
    BmpImage *plain = UdxPackMaskImage(clear);
    ASSERT_NE(plain, nullptr);
    EXPECT_EQ(plain->version, 1u);
    // The plain form shares the pixels of its source. Destroying it must leave them alone, because
    // the source is destroyed after it.
    EXPECT_EQ(plain->pixels, clear->pixels);
    BmpDestroy(plain);
    BmpDestroy(clear);

    // 70,000 clear pixels: a run cut at 65528, a 0-long set run, the rest.
    BmpImage *wide = Mono(70000, 1, std::vector<uint8_t>(70000, 0));
    ASSERT_EQ(UdxPackMaskRows(wide, &block, &capacity), 10);
    // Runs alternate between clear and set, starting with clear, so two clear runs in a row need
    // an empty set run between them. 65528 is the largest multiple of 8 that fits in 16 bits, and
    // 65528 + 4472 = 70000. Three runs and the head make the 10 bytes.
    EXPECT_EQ(Words(block + 4, 3), (std::vector<uint16_t>{65528, 0, 4472}));
    BmpFree(block);
    BmpDestroy(wide);
}

TEST(UdxPackedMask, RandomMasksRoundTripAndAreWrittenOut) {
    // The fixed seed gives the same masks on each run, so a failure can be repeated.
    std::mt19937 rng(20261213);
    std::ofstream out("packed_masks.txt");
    struct Size {
        int32_t w, h;
        double density;
    } sizes[] = {{1, 1, 0.5}, {7, 3, 0.5}, {33, 900, 0.02}, {200, 2000, 0.001}, {640, 700, 0.0}, {9, 2000, 1.0},
                 {513, 1500, 0.003}};
    for (const Size &s : sizes) {
        std::vector<uint8_t> bits(static_cast<size_t>(s.w) * s.h);
        // Runs of random lengths, so long runs and short ones both occur.
        int value = 0;
        for (size_t i = 0; i < bits.size();) {
            // Clear runs are up to 400 pixels long and set runs up to 40.
            size_t run = 1 + rng() % (value ? 40 : 400);
            for (size_t k = 0; k < run && i < bits.size(); ++k, ++i) bits[i] = static_cast<uint8_t>(value);
            // A set run is followed by a clear one whatever number is drawn; after a clear run the
            // density is the chance of a set one.
            value = std::uniform_real_distribution<>(0, 1)(rng) < s.density ? !value : 0;
            // Without this line a density of 1 would alternate, as the number drawn is below 1.
            // The first run is clear even then, because value starts at 0.
            if (s.density >= 1.0) value = 1;
        }
        BmpImage *m = Mono(s.w, s.h, bits);
        BmpImage *packed = UdxPackMaskImage(m);
        ASSERT_NE(packed, nullptr);
        BmpImage *back = UdxUnpackMaskImage(packed);
        ASSERT_NE(back, nullptr);
        // Only the bytes that hold pixels are compared, 5 for a width of 33, and each bitmap is
        // walked by its own stride.
        for (int32_t y = 0; y < s.h; ++y)
            ASSERT_EQ(std::memcmp(back->pixels + y * back->stride, m->pixels + y * m->stride, (s.w + 7) / 8), 0)
                << s.w << "x" << s.h << " row " << y;
        out << s.w << ' ' << s.h << ' ' << m->stride << ' ' << packed->version << ' ' << packed->reserved << '\n';
        for (uint32_t i = 0; i < m->size; ++i) out << static_cast<int>(m->pixels[i]) << (i + 1 < m->size ? ' ' : '\n');
        // Version 255 marks the packed form, where reserved holds the number of packed bytes.
        // Otherwise the word plain takes the place of that line.
        if (packed->version == 255)
            for (uint32_t i = 0; i < packed->reserved; ++i)
                out << static_cast<int>(packed->pixels[i]) << (i + 1 < packed->reserved ? ' ' : '\n');
        else
            out << "plain\n";
        BmpDestroy(back);
        BmpDestroy(packed);
        BmpDestroy(m);
    }
}

TEST(UdxPackedMask, DamagedRowsAreRefused) {
    BmpImage *m = Mono(200, 4000, std::vector<uint8_t>(200 * 4000, 0));
    // One byte of alternating bits in each row gives at most 9 runs, so a row packs into 4 + 18 =
    // 22 bytes against 25 plain ones. Over 4000 rows that saves enough for the packed form to be
    // chosen, which the check below makes sure of.
    for (int y = 0; y < 4000; ++y) m->pixels[y * m->stride + (y % 25)] = 0x55;
    BmpImage *packed = UdxPackMaskImage(m);
    ASSERT_NE(packed, nullptr);
    ASSERT_EQ(packed->version, 255u);
    // A row length that runs past the block.
    packed->pixels[0] = 0xFF;
    packed->pixels[1] = 0xFF;
    EXPECT_EQ(UdxUnpackMaskImage(packed), nullptr);
    // A refused mask remains the test's to destroy.
    BmpDestroy(packed);
    BmpDestroy(m);
}

}  // namespace
