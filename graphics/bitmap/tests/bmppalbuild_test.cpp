// Palette-building kernels: box splitting, popularity and the colour tree on small
// pictures (blocks of few colours with ties, noise, gradients, and noise enough to fold
// the tree's deepest level) written with their results to palbuild.bin for a Python port
// of the three methods; the one-colour cases, empty requests and a 5000 x 5000 white
// picture (whose sums pass 32 bits) are checked here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/kernels/bmppalbuild.h"

namespace bmppalbuild_test {

// Moves relative to the current position, not from the first row, so rows already taken by Next
// count too. Other image types are refused because the column step assumes 3 bytes a pixel.
int Seek(BmpPixelSource *s, int x, int y)
{
    if (!s->image || s->image->type != BMP_RGB)
        return 0;
    s->current += static_cast<intptr_t>(y) * s->stride + 3 * x;
    return 1;
}
// Hands out the current row and then steps by the stride, so padding at the row ends is skipped.
uint8_t *Next(BmpPixelSource *s)
{
    uint8_t *row = s->current;
    s->current += s->stride;
    return row;
}
int Finish(BmpPixelSource *) { return 1; }

typedef int (*Method)(BmpPixelSource *, uint8_t *, int);
// The order matters: the one-colour test expects exact colours from index 1, and the index is
// written to palbuild.bin as the method number.
const Method kMethods[] = {BmpPalBoxSplit, BmpPalColourTree, BmpPalPopularity};

int RunMethod(int method, BmpImage *image, uint8_t *entries, int n)
{
    // Seek and Next move the current pointer, so each run gets a fresh source starting at the
    // first row.
    BmpPixelSource source{image->width, image->height, image->stride, Seek, Next, Finish, image, image->pixels};
    return kMethods[method](&source, entries, n);
}

TEST(BmpPalBuildTest, OneColourAndEmptyRequests)
{
    BmpImage *image = BmpCreate(BMP_RGB, 7, 5, 0, 0);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x) {
            uint8_t *p = BmpPixelAddress(image, x, y);
            p[0] = 50, p[1] = 100, p[2] = 200;
        }
    // Methods working on 5-bit cells return the cell's colour: 50 >> 3 = 6 and 6 * 255 / 31 = 49;
    // likewise 100 gives 98 and 200 gives 205. The colour tree averages the real values and keeps
    // them exact. Order is blue, green, red.
    const uint8_t byCell[3] = {49, 98, 205}, exact[3] = {50, 100, 200};
    for (int method = 0; method < 3; ++method) {
        uint8_t entries[3 * 8] = {};
        EXPECT_EQ(RunMethod(method, image, entries, 8), 1) << method;
        EXPECT_EQ(std::memcmp(entries, method == 1 ? exact : byCell, 3), 0)
            << method << ": " << int(entries[2]) << " " << int(entries[1]) << " " << int(entries[0]);
        EXPECT_EQ(RunMethod(method, image, entries, 0), 0) << method;
    }
    BmpDestroy(image);
}

TEST(BmpPalBuildTest, LargeWhitePictureStaysWhite)
{
    // 25 million white pixels: each component sums to 6 375 000 000.
    BmpImage *image = BmpCreate(BMP_RGB, 5000, 5000, 0, 0);
    ASSERT_NE(image, nullptr);
    BmpFillBytes(image, 255);
    // A sum kept in 32 bits would wrap to 2 080 032 704, and divided by 25 million pixels would
    // give 83 instead of 255.
    for (int method = 0; method < 3; ++method) {
        uint8_t entries[3 * 4] = {};
        EXPECT_EQ(RunMethod(method, image, entries, 4), 1) << method;
        EXPECT_EQ(entries[0], 255) << method;
        EXPECT_EQ(entries[1], 255) << method;
        EXPECT_EQ(entries[2], 255) << method;
    }
    BmpDestroy(image);
}

// Writes the value in the machine's own byte order, which the reader has to match.
void Put32(FILE *f, int32_t v) { std::fwrite(&v, 4, 1, f); }

TEST(BmpPalBuildTest, PicturesForPython)
{
    std::mt19937 random(5150);
    FILE *out = std::fopen("palbuild.bin", "wb");
    ASSERT_NE(out, nullptr);
    struct Picture {
        int kind, w, h;
    } pictures[] = {{0, 24, 16}, {1, 64, 48}, {2, 100, 60}, {3, 30, 20}, {1, 256, 160}};
    int records = 0;
    for (const Picture &p : pictures) {
        BmpImage *image = BmpCreate(BMP_RGB, p.w, p.h, 0, 0);
        ASSERT_NE(image, nullptr);
        // Drawn for every picture, even those that do not use it, so these 36 draws are part of
        // the random sequence that later pictures depend on.
        uint8_t block[12][3];
        for (auto &c : block)
            for (auto &v : c)
                v = static_cast<uint8_t>(random());
        for (int y = 0; y < p.h; ++y)
            for (int x = 0; x < p.w; ++x) {
                uint8_t *px = BmpPixelAddress(image, x, y);
                for (int k = 0; k < 3; ++k) {
                    // Six 4-pixel blocks fit in the width of 24, so block rows take colours 0-5
                    // and 6-11 in turn. Each colour fills two blocks, 32 pixels, which makes the
                    // counts tie.
                    if (p.kind == 0) // blocks of 12 colours, runs along the rows
                        px[k] = block[(x / 4 + y / 4 * 6) % 12][k];
                    else if (p.kind == 1) // noise
                        px[k] = static_cast<uint8_t>(random());
                    else if (p.kind == 2) // gradient
                        px[k] = static_cast<uint8_t>(k == 0 ? x * 255 / (p.w - 1) : k == 1 ? y * 255 / (p.h - 1) : 90);
                    else // few cells with equal counts: ties at the popularity threshold
                        px[k] = static_cast<uint8_t>(((x / 5 + y / 5 * 6) % 9) * 24 + k * 8);
                }
            }
        for (int method = 0; method < 3; ++method)
            for (int n : {1, 5, 8, 16, 256}) {
                uint8_t entries[3 * 256];
                std::memset(entries, 0xCD, sizeof entries);
                const int got = RunMethod(method, image, entries, n);
                EXPECT_GE(got, 1);
                EXPECT_LE(got, n);
                // A record is five 32-bit numbers, then the pixel rows, then the entries found.
                Put32(out, method), Put32(out, n), Put32(out, p.w), Put32(out, p.h), Put32(out, got);
                // Rows are written one by one with 3 * w bytes, which keeps row padding out of the
                // file.
                for (int y = 0; y < p.h; ++y)
                    std::fwrite(BmpPixelAddress(image, 0, y), 1, 3 * p.w, out);
                // EXPECT does not stop the test, so a negative result must not reach fwrite, where
                // it would turn into a huge size.
                std::fwrite(entries, 1, 3 * (got > 0 ? got : 0), out);
                ++records;
            }
        BmpDestroy(image);
    }
    std::fclose(out);
    // Five pictures, three methods and five palette sizes make 75.
    EXPECT_EQ(records, 75);
}

}  // namespace bmppalbuild_test
