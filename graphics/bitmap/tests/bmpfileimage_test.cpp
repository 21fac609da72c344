// File images under Wine: the temporary file's life, copies in and out with and without
// colour transforms, packed rows and clipping.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstring>
#include <random>

#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpfileimage.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/colour/colour.h"

namespace bmpfileimage_test {

bool FileExists(const char *path, uint64_t *size)
{
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path, GetFileExInfoStandard, &data))
        return false;
    *size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return true;
}

void Random(BmpImage *image, unsigned stream)
{
    std::mt19937 rng(stream);
    for (uint32_t i = 0; i < image->size; ++i) image->pixels[i] = static_cast<uint8_t>(rng());
}

TEST(BmpFileImage, TemporaryFileLivesWithTheImage)
{
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_STD16, 0);
    BmpFileImage *f = BmpCreateFileImage(BMP_INDEXED, palette, 100, 10, 0, 0);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->image->bitsPerPixel, 8);
    EXPECT_EQ(f->image->stride, 100);
    EXPECT_EQ(BmpGetBitCount(f), 8);
    EXPECT_EQ(BmpGetFileImageType(f), static_cast<uint32_t>(BMP_INDEXED));
    const char *name = std::strrchr(f->path, '\\');
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::strncmp(name + 1, "cbp", 3), 0) << f->path;
    uint64_t size = 0;
    ASSERT_TRUE(FileExists(f->path, &size));
    EXPECT_EQ(size, 1000u);
    for (uint32_t i = 0; i < f->image->size; ++i) ASSERT_EQ(f->image->pixels[i], 0);
    char path[MAX_PATH];
    std::strcpy(path, f->path);
    BmpDestroyFileImage(f);
    EXPECT_FALSE(FileExists(path, &size)) << "deleted with the image";
    EXPECT_EQ(BmpCreateFileImage(BMP_INDEXED, nullptr, 10, 10, 0, 0), nullptr);
    EXPECT_EQ(BmpCreateFileImage(BMP_RGB, nullptr, 0, 10, 0, 0), nullptr);
    BmpDestroyPalette(palette);
}

// Copies out pass through the transform: with the per-channel tables, row by row through
// the chain, and row by row when the tables cannot be had. Exactly the copied pixels
// change, none around them.
TEST(BmpFileImage, TransformsTouchExactlyTheCopiedRectangle)
{
    for (int variant = 0; variant < 3; ++variant) {
        BmpFileImage *f = BmpCreateFileImage(BMP_RGB, nullptr, 20, 10, 0, 0);
        ASSERT_NE(f, nullptr);
        Random(f->image, 5);
        ClrChain *chain = ClrChainCreate();
        ClrColor orange{};
        orange.model = CLR_RGB;
        orange.comp[CLR_RED] = 250, orange.comp[CLR_GREEN] = 140, orange.comp[CLR_BLUE] = 10;
        ClrChainAdd(chain, ClrXformCreate(&orange, 400, variant == 1 ? CLR_XFORM_COLORIZE : CLR_XFORM_TINT));
        if (variant == 2) BmpSetFileTableAlloc([](size_t) -> void * { return nullptr; });
        BmpSetFileImageTransform(f, chain);
        BmpSetFileTableAlloc(nullptr);
        EXPECT_EQ(f->separable, variant == 0 ? 1 : 0) << variant;
        EXPECT_EQ(f->redTable != nullptr, variant == 0);

        BmpImage *dst = BmpCreate(BMP_RGB, 12, 9, 0, 0);
        BmpFillBytes(dst, 77);
        ASSERT_EQ(BmpCopyRectFromFileImage(dst, 1, 2, 5, 4, f, 3, 4), 1);
        for (int y = 0; y < 9; ++y)
            for (int x = 0; x < 12; ++x) {
                const uint8_t *p = BmpPixelAddress(dst, x, y);
                if (x >= 1 && x < 6 && y >= 2 && y < 6) {
                    const uint8_t *s = BmpPixelAddress(f->image, x + 2, y + 2);
                    int32_t r = s[2], g = s[1], b = s[0];
                    ClrChainApplyRgb(chain, &r, &g, &b);
                    ASSERT_EQ(p[0], b & 255) << variant << " " << x << "," << y;
                    ASSERT_EQ(p[1], g & 255);
                    ASSERT_EQ(p[2], r & 255);
                } else {
                    ASSERT_TRUE(p[0] == 77 && p[1] == 77 && p[2] == 77) << variant << " " << x << "," << y;
                }
            }
        // A rectangle reaching outside both images is clipped, and so is the transform.
        BmpFillBytes(dst, 77);
        ASSERT_EQ(BmpCopyRectFromFileImage(dst, -3, 7, 30, 30, f, 0, 0), 1);
        EXPECT_EQ(BmpPixelAddress(dst, 0, 6)[0], 77);
        BmpDestroy(dst);
        BmpSetFileImageTransform(f, nullptr);
        EXPECT_EQ(f->redTable, nullptr);
        BmpDestroyFileImage(f);
        ClrChainDestroy(chain);
    }
}

// One-bit caller rows into an 8-bit indexed file image at x = 3: column X takes bit X
// of its row (most significant first), from the bit with mask 0x10 of the first byte.
TEST(BmpFileImage, PackedRowsAreUnpackedAndClipped)
{
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_BLACK_WHITE, 0);
    BmpFileImage *f = BmpCreateFileImage(BMP_INDEXED, palette, 16, 4, 0, 0);
    ASSERT_NE(f, nullptr);
    BmpFillBytes(f->image, 9);
    const uint8_t rows[2][4] = {{0x1B, 0xC5, 0, 0}, {0xF0, 0x0F, 0, 0}};
    ASSERT_EQ(BmpPutPackedRows(f, 1, 4, 3, 1, 10, 2, &rows[0][0]), 1);
    for (int i = 0; i < 2; ++i)
        for (int x = 0; x < 16; ++x) {
            const int want = x >= 3 && x < 13 ? (rows[i][x / 8] >> (7 - x % 8)) & 1 : 9;
            EXPECT_EQ(*BmpPixelAddress(f->image, x, 1 + i), want) << x;
        }
    // Reaching outside on every side: only the image's pixels are written.
    BmpFillBytes(f->image, 9);
    const uint8_t nibbles[6][8] = {{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC, 0xDE, 0xF0}, {0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11},
                                   {0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22, 0x22}, {}, {}, {}};
    ASSERT_EQ(BmpPutPackedRows(f, 4, 8, -5, -1, 40, 6, &nibbles[0][0]), 1);
    EXPECT_EQ(*BmpPixelAddress(f->image, 0, 0), 1);
    EXPECT_EQ(*BmpPixelAddress(f->image, 15, 0), 1);
    EXPECT_EQ(*BmpPixelAddress(f->image, 3, 1), 2);
    EXPECT_EQ(*BmpPixelAddress(f->image, 3, 3), 0);
    EXPECT_EQ(BmpPutPackedRows(f, 2, 8, 0, 0, 4, 1, &nibbles[0][0]), 0);
    EXPECT_EQ(BmpPutPackedRows(nullptr, 8, 8, 0, 0, 4, 1, &nibbles[0][0]), 0);

    // Rows of the image's own format go through BmpPutRows, clipped the same way.
    BmpFileImage *grey = BmpCreateFileImage(BMP_GREY, nullptr, 8, 3, 0, 0);
    const uint8_t g[2][12] = {{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}, {21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32}};
    ASSERT_EQ(BmpPutPackedRows(grey, 8, 12, -2, 2, 12, 2, &g[0][0]), 1);
    EXPECT_EQ(*BmpPixelAddress(grey->image, 0, 2), 3) << "two pixels of the row skipped";
    EXPECT_EQ(*BmpPixelAddress(grey->image, 7, 2), 10);
    EXPECT_EQ(*BmpPixelAddress(grey->image, 0, 1), 0);
    BmpDestroyFileImage(grey);
    BmpDestroyFileImage(f);
    BmpDestroyPalette(palette);
}

TEST(BmpFileImage, CopiesInAndWrappers)
{
    // 4-bit indexed rows into an 8-bit file image of the same palette keep their indices.
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_STD16, 0);
    BmpImage *nibbles = BmpCreateIndexed(palette, 9, 3, 4, 1, 0, 0);
    Random(nibbles, 8);
    BmpFileImage *f = BmpCreateFileImage(BMP_INDEXED, palette, 9, 3, 0, 0);
    ASSERT_EQ(BmpCopyRectToFileImage(f, 0, 0, 9, 3, nibbles, 0, 0), 1);
    for (int y = 0; y < 3; ++y)
        for (int x = 0; x < 9; ++x) {
            const uint8_t b = *(BmpPixelAddress(nibbles, 0, y) + x / 2);
            EXPECT_EQ(*BmpPixelAddress(f->image, x, y), x % 2 ? b & 15 : b >> 4) << x << "," << y;
        }
    // RGB out of it into an RGB image, and RGB into an indexed destination (the matcher
    // goes on the destination's palette).
    BmpImage *rgb = BmpCreate(BMP_RGB, 9, 3, 0, 0);
    ASSERT_EQ(BmpCopyRectFromFileImage(rgb, 0, 0, 9, 3, f, 0, 0), 1);
    int r, g, b;
    BmpGetPaletteEntry(palette, &r, &g, &b, *BmpPixelAddress(f->image, 4, 1));
    EXPECT_EQ(BmpPixelAddress(rgb, 4, 1)[2], r);
    BmpFileImage *fromRgb = BmpCreateFileImage(BMP_RGB, nullptr, 9, 3, 0, 0);
    ASSERT_EQ(BmpCopyRectToFileImage(fromRgb, 0, 0, 9, 3, rgb, 0, 0), 1);
    BmpPalette *other = BmpCreatePalette(BMP_PAL_STD16, 0);
    BmpImage *indexed = BmpCreateIndexed(other, 9, 3, 8, 1, 0, 0);
    ASSERT_EQ(BmpCopyRectFromFileImage(indexed, 0, 0, 9, 3, fromRgb, 0, 0), 1);
    EXPECT_EQ(BmpPaletteNearest(other, r, g, b), *BmpPixelAddress(indexed, 4, 1));

    // Scaled twice as large: nearest neighbour.
    BmpFileImage *big = BmpScaleFileImage(fromRgb, 18, 6);
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(std::memcmp(BmpPixelAddress(big->image, 9, 3), BmpPixelAddress(rgb, 4, 1), 3), 0);
    BmpDestroyFileImage(big);

    // A wrapper's pixels are the image's and stay with it.
    BmpFileImage *wrap = BmpWrapFileImage(rgb);
    ASSERT_NE(wrap, nullptr);
    EXPECT_EQ(wrap->image->pixels, rgb->pixels);
    EXPECT_EQ(wrap->path[0], 0);
    BmpDestroyFileImage(wrap);
    EXPECT_EQ(BmpPixelAddress(rgb, 4, 1)[2], r);
    EXPECT_EQ(BmpWrapFileImage(nibbles), nullptr) << "an 8-bit header cannot lie over 4-bit rows";

    // Compatible images.
    BmpImage *c = BmpCreateCompatible(f, 4, 4);
    EXPECT_EQ(c->type, static_cast<uint32_t>(BMP_INDEXED));
    EXPECT_EQ(c->palette, palette);
    BmpDestroy(c);
    c = BmpCreateRgbCompatible(fromRgb, 4, 4);
    EXPECT_EQ(c->type, static_cast<uint32_t>(BMP_RGB));
    BmpDestroy(c);
    BmpDestroy(indexed);
    BmpDestroyPalette(other);
    BmpDestroyFileImage(fromRgb);
    BmpDestroy(rgb);
    BmpDestroyFileImage(f);
    BmpDestroy(nibbles);
    BmpDestroyPalette(palette);
}

}  // namespace bmpfileimage_test
