// Band iterator, rectangle mapping and packed one-bit bitmaps. The random cases and
// the converted bitmaps are written out for the Python ports to recompute.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "base/base.h"
#include "drawing/udx.h"

namespace udxband_test {

// Runs band iterators to their end and checks the rectangles they hand out, together with
// rectangle mapping and the unpacking of one-bit blocks. Bands drains an iterator but leaves
// freeing it to the test, and Rect gives the text form used both in comparisons and in the results
// file. Rectangles have inclusive edges with top as the larger y, so a height is top - bottom + 1.
// The tests share no state, but the last two write files under the working directory, and the
// block test needs its input files there beforehand.
std::vector<WorldRect> Bands(UdxBandIterator *it, std::vector<WorldRect> *world = nullptr) {
    std::vector<WorldRect> pixels;
    WorldRect w, p;
    // The cap turns an iterator that never finishes into a failed size check instead of a hang.
    while (pixels.size() < 100000 && UdxBandIteratorNext(it, &w, &p)) {
        pixels.push_back(p);
        if (world) world->push_back(w);
    }
    return pixels;
}

std::string Rect(const WorldRect &r) {
    std::ostringstream s;
    s << r.left << ' ' << r.top << ' ' << r.right << ' ' << r.bottom;
    return s.str();
}

TEST(UdxBand, WideRgbRowsGiveOverlappingBands) {
    // Inclusive edges: 0 to 1999 and 0 to 999 cover exactly 2000 by 1000 pixels, so world units
    // and pixels coincide.
    const WorldRect world = {0, 999, 1999, 0};
    UdxBandIterator *it = UdxBandIteratorCreate(2000, 1000, 24, &world, &world);
    ASSERT_NE(it, nullptr);
    const std::vector<WorldRect> bands = Bands(it);
    EXPECT_EQ(UdxBandIteratorFree(it), 1);
    ASSERT_GE(bands.size(), 2u);
    EXPECT_EQ(bands[0].bottom, 0);
    EXPECT_EQ(bands[0].top, 41);  // 256000 / 6000 = 42 rows
    for (size_t i = 1; i < bands.size(); ++i) {
        // Bands of 42 rows that advance by 38 share four rows: the second starts at row 38 while
        // the first ends at 41.
        EXPECT_EQ(bands[i].bottom - bands[i - 1].bottom, 38);
        EXPECT_LE(bands[i].top, 999);
    }
    EXPECT_EQ(bands.back().top, 999);
    EXPECT_EQ(UdxBandIteratorFree(nullptr), 0);
}

// Rows so wide that a band would hold four rows or fewer, and an area one row high.
TEST(UdxBand, NarrowBandsEndAndOneRowIsHandedOut) {
    const struct {
        int32_t width, height, bits;
    } cases[] = {{200000, 40, 32}, {80000, 30, 24}, {2000, 1, 24}, {10, 1, 1}};
    // At 200000 pixels of 4 bytes, one row takes 800000 bytes, more than the 256000 of a whole
    // band; 80000 pixels of 3 bytes leave room for one row. Taking a four-row overlap off such
    // bands would leave no forward step, so the bottoms must be seen to rise strictly.
    for (const auto &c : cases) {
        const WorldRect world = {0, c.height - 1, c.width - 1, 0};
        UdxBandIterator *it = UdxBandIteratorCreate(c.width, c.height, c.bits, &world, &world);
        ASSERT_NE(it, nullptr);
        const std::vector<WorldRect> bands = Bands(it);
        UdxBandIteratorFree(it);
        ASSERT_FALSE(bands.empty()) << c.width;
        EXPECT_LT(bands.size(), 100000u) << c.width;
        EXPECT_EQ(bands.front().bottom, 0);
        EXPECT_EQ(bands.back().top, c.height - 1);
        for (size_t i = 1; i < bands.size(); ++i) EXPECT_GT(bands[i].bottom, bands[i - 1].bottom);
    }
}

TEST(UdxBand, MapRectRefusesAnEmptyFrame) {
    const WorldRect r = {0, 99, 99, 0}, b = {10, 20, 30, 10};
    WorldRect out = {7, 7, 7, 7};
    // Each is empty by one unit: 4 - 5 + 1 is 0 across, and 9 - 10 + 1 is 0 in height.
    const WorldRect emptyWidth = {5, 10, 4, 0}, emptyHeight = {0, 9, 10, 10};
    EXPECT_EQ(UdxMapRect(&emptyWidth, &b, &r, &out), 0);
    EXPECT_EQ(UdxMapRect(&emptyHeight, &b, &r, &out), 0);
    // A refused mapping must leave the output as it was.
    EXPECT_EQ(out.left, 7);
    EXPECT_EQ(UdxBandIteratorCreate(100, 100, 8, &emptyWidth, &b), nullptr);
    const WorldRect a = {0, 199, 199, 0};
    ASSERT_EQ(UdxMapRect(&a, &b, &r, &out), 1);
    // Left and bottom are measured from the frame's low edges, 10 x 100 / 200 = 5. Top is measured
    // from the high edge, 99 + (20 - 199) x 100 / 200 = 9.5, truncated to 9.
    EXPECT_EQ(Rect(out), "5 9 14 5");  // right: 99 + (30 - 199) x 100 / 200 = 14.5, truncated
}

// Random frames: the mapped rectangles and every band go to results.txt.
TEST(UdxBand, RandomFramesForThePythonPort) {
    std::mt19937 random(20261213);
    std::uniform_int_distribution<int32_t> coord(-3000000, 3000000), size(1, 1500), bits(0, 3);
    std::ofstream out("results.txt");
    for (int i = 0; i < 300; ++i) {
        WorldRect a, b, r;
        for (WorldRect *w : {&a, &b, &r}) {
            // The third of a coordinate lies within a million either way, so adding 3000000 makes
            // each side 2000000 to 4000000 long and no frame is ever empty.
            const int32_t x = coord(random), y = coord(random);
            *w = {x, y + coord(random) / 3 + 3000000, x + coord(random) / 3 + 3000000, y};
        }
        WorldRect m;
        const int ok = UdxMapRect(&a, &b, &r, &m);
        // The inputs are written beside the result, so the reader need not reproduce the random
        // sequence.
        out << "map " << Rect(a) << ' ' << Rect(b) << ' ' << Rect(r) << ' ' << ok << ' ' << Rect(m) << '\n';
    }
    const int bitChoices[4] = {1, 8, 24, 32};
    for (int i = 0; i < 60; ++i) {
        const int32_t w = size(random) * 3, h = size(random) * 2, bpp = bitChoices[bits(random)];
        const int32_t x = coord(random), y = coord(random);
        // One pixel is about 41 units wide and 37 high, and the cover lies strictly inside the
        // world. For w 3 the world spans 123 units and the cover runs from 15 to 99.
        const WorldRect world = {x, y + h * 37, x + w * 41, y};
        const WorldRect cover = {x + w * 5, y + h * 30, x + w * 33, y + h * 2};
        UdxBandIterator *it = UdxBandIteratorCreate(w, h, bpp, &world, &cover);
        ASSERT_NE(it, nullptr);
        std::vector<WorldRect> worlds;
        const std::vector<WorldRect> pixels = Bands(it, &worlds);
        UdxBandIteratorFree(it);
        // The count at the end of this line says how many band lines follow, each with the world
        // rectangle before the pixel one.
        out << "bands " << w << ' ' << h << ' ' << bpp << ' ' << Rect(world) << ' ' << Rect(cover) << ' '
            << pixels.size() << '\n';
        for (size_t k = 0; k < pixels.size(); ++k) out << "band " << Rect(worlds[k]) << ' ' << Rect(pixels[k]) << '\n';
    }
    // Writes to a stream that failed to open are dropped silently; this makes the test fail
    // instead.
    ASSERT_TRUE(out.good());
}

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// Blocks built by the Python writer from numpy bit arrays; each image is written back
// as rows of (width + 7) / 8 bytes, row 0 first, for the checker.
TEST(UdxBand, PackedMonoBlocks) {
    std::ifstream list("mono/list.txt");
    ASSERT_TRUE(list.good()) << "the Python writer's blocks are missing";
    std::string name;
    int expectSound = 0, seen = 0;
    while (list >> name >> expectSound) {
        const std::vector<uint8_t> bytes = ReadAll("mono/" + name + ".bin");
        MemHandle handle = 0;
        uint8_t *block = nullptr;
        ASSERT_TRUE(MemAllocLock(&handle, &block, static_cast<uint32_t>(bytes.size())));
        std::copy(bytes.begin(), bytes.end(), block);
        MemUnlock(handle);
        BmpImage *image = UdxImageFromPackedMono(handle);
        // The block is freed before the image is read, so the image must hold its own copy of the
        // pixels.
        MemFree(handle);
        ++seen;
        if (!expectSound) {
            EXPECT_EQ(image, nullptr) << name;
            // Reached with an image only when the expectation above has failed; the test then goes
            // on to the next block.
            BmpDestroy(image);
            continue;
        }
        ASSERT_NE(image, nullptr) << name;
        EXPECT_EQ(image->type, BMP_MONO);
        std::ofstream out("mono/" + name + ".out", std::ios::binary);
        out << image->width << ' ' << image->height << '\n';
        // Each row's address is asked for separately, so any padding between rows stays out of the
        // file. A width of 10 writes 2 bytes a row.
        for (int32_t row = 0; row < image->height; ++row)
            out.write(reinterpret_cast<const char *>(BmpPixelAddress(image, 0, row)), (image->width + 7) / 8);
        BmpDestroy(image);
    }
    // Keeps an empty or cut-off list from passing without having tested anything.
    EXPECT_GT(seen, 5);
    EXPECT_EQ(UdxImageFromPackedMono(0), nullptr);
}

}  // namespace udxband_test
