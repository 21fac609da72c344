// Regions: run-length records built from one-bit images compared byte for byte with an
// independent Python encoder (fixtures/bitmap_ref.py, rows of 70000 pixels included),
// round trips, row access, stored-region checks under mutation, combining, and stencil
// painting (its runs against the same stencil painted a pixel at a time).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpbits.h"
#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/kernels/bmpmergemode.h"
#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"
#include "testsupport/msgboxes.h"

namespace {

namespace fs = std::filesystem;

// A path that cannot be opened gives an empty vector, not an error. Binary mode keeps the bytes
// unchanged, and the extra parentheses stop the return expression from being read as a function
// declaration.
std::vector<uint8_t> ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/* The bytes the records of a region use. */
std::vector<uint8_t> Records(const BmpRegion *region)
{
    // Each record begins with a 32-bit length that counts itself, so copying length bytes from the
    // row start takes the whole record. The spare bytes between the last record and region->size
    // are left out, which lets regions with different amounts of room compare equal. The length
    // goes through memcpy because a record need not start on a 4-byte boundary.
    std::vector<uint8_t> out;
    for (int32_t y = 0; y < region->height; ++y) {
        const uint8_t *row = BmpRegionRow(region, y);
        uint32_t length;
        std::memcpy(&length, row, 4);
        out.insert(out.end(), row, row + length);
    }
    return out;
}

// The fixture starts with three 32-bit values, width, height and stride, and the pixel rows follow
// from byte 12. The stride must match the one BmpCreate chose, or the single copy of image->size
// bytes would shear the picture. The caller destroys the image.
BmpImage *MonoFrom(const std::vector<uint8_t> &img)
{
    uint32_t head[3];
    std::memcpy(head, img.data(), 12);
    BmpImage *image = BmpCreate(BMP_MONO, head[0], head[1], 0, 0);
    EXPECT_EQ(static_cast<uint32_t>(image->stride), head[2]);
    std::memcpy(image->pixels, img.data() + 12, image->size);
    return image;
}

// The leftmost pixel is the top bit of its byte: x = 10 is in byte 1, shifted down by 5, which is
// mask 0x20. There is no bounds check, so x and y must lie inside the image.
bool Bit(const BmpImage *image, int x, int y)
{
    return (image->pixels[y * image->stride + x / 8] >> (7 - x % 8)) & 1;
}

TEST(BmpRegionTest, RecordsEqualThePythonEncoderAndRoundTrip)
{
    // The directory is relative, so the test has to run from the folder in which the fixture
    // generator wrote. The order of a directory listing is unspecified, hence the sort before the
    // loop.
    std::vector<fs::path> images;
    if (fs::exists("regions"))
        for (const auto &entry : fs::directory_iterator("regions"))
            if (entry.path().extension() == ".img")
                images.push_back(entry.path());
    ASSERT_FALSE(images.empty()) << "no region fixtures: the bitmap_ref_gen_py test writes them first";
    std::sort(images.begin(), images.end());
    for (const auto &path : images) {
        SCOPED_TRACE(path.string());
        BmpImage *image = MonoFrom(ReadFile(path));
        auto want = ReadFile(fs::path(path).replace_extension(".rle"));
        BmpRegion *region = BmpRegionFromMono(image);
        ASSERT_NE(region, nullptr);
        EXPECT_EQ(region->width, image->width);
        EXPECT_EQ(region->height, image->height);
        // As large as growing a page at a time from room for 6 bytes a row makes it.
        uint32_t pages = (want.size() + 4095) / 4096 * 4096, start = (6 * image->height + 4095) / 4096 * 4096;
        // Both figures are rounded up to whole 4096-byte pages and the larger one wins. With 1000
        // rows the start is 6000 bytes, so 8192; records of 9000 bytes need 12288, and that is
        // then the expected size.
        EXPECT_EQ(region->size, pages > start ? pages : start);
        // Compared as a bool, so a mismatch on a large fixture does not print two whole vectors.
        EXPECT_TRUE(Records(region) == want) << "records differ from the Python encoder";
        // The check gets the full allocated size, so it has to accept unused room behind the last
        // record.
        EXPECT_EQ(BmpCheckRegionData(region->data, region->size, region->height), 1);

        // Rendered back and rebuilt: the same records and the same bits.
        BmpImage *back = BmpRegionToMono(region);
        ASSERT_NE(back, nullptr);
        // Differences are counted and tested once, which gives one failure per picture instead of
        // one per pixel.
        int differ = 0;
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x)
                differ += Bit(back, x, y) != Bit(image, x, y);
        EXPECT_EQ(differ, 0);
        BmpRegion *again = BmpRegionFromMono(back);
        EXPECT_TRUE(Records(again) == want);

        // Membership against the bits, every pixel of the small cases, sampled otherwise.
        std::mt19937 random(5);
        // Below 20000 pixels the index i is split into column and row, so width 10 and i = 23 give
        // x = 3, y = 2 and each pixel is visited once. From 20000 pixels up, 20000 random points
        // are drawn instead; the fixed seed makes a failure repeatable.
        int wrong = 0, tries = image->width * image->height < 20000 ? image->width * image->height : 20000;
        for (int i = 0; i < tries; ++i) {
            int x = tries < 20000 ? i % image->width : static_cast<int>(random() % image->width);
            int y = tries < 20000 ? i / image->width : static_cast<int>(random() % image->height);
            wrong += BmpPointInRegion(region, x, y) != static_cast<int>(Bit(image, x, y));
        }
        EXPECT_EQ(wrong, 0);
        // Points one step off the left, right and bottom edges must count as outside. Width and
        // height are themselves the first coordinates out of range.
        EXPECT_EQ(BmpPointInRegion(region, -1, 0), 0);
        EXPECT_EQ(BmpPointInRegion(region, image->width, 0), 0);
        EXPECT_EQ(BmpPointInRegion(region, 0, image->height), 0);
        BmpDestroyRegion(again);
        BmpDestroy(back);
        BmpDestroyRegion(region);
        BmpDestroy(image);
    }
}

/* A region from rows given as strings of '0' and '1'; row 0 first. */
BmpRegion *RegionOf(std::initializer_list<const char *> rows)
{
    // The first string sets the width for all rows, so the list must not be empty and no later
    // string may be shorter.
    int width = static_cast<int>(std::strlen(*rows.begin())), height = static_cast<int>(rows.size());
    BmpImage *image = BmpCreate(BMP_MONO, width, height, 0, 0);
    // The loop below only ORs bits in, so the image has to start out clear.
    BmpFillBytes(image, 0);
    int y = 0;
    for (const char *row : rows) {
        for (int x = 0; x < width; ++x)
            if (row[x] == '1')
                image->pixels[y * image->stride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
        ++y;
    }
    BmpRegion *region = BmpRegionFromMono(image);
    // The region stands on its own once built, so the picture can go. The caller destroys the
    // region.
    BmpDestroy(image);
    return region;
}

// The values alternate: even positions hold the pixels that are off, odd positions the pixels that
// are on. The span functions therefore report odd indices.
std::vector<uint32_t> Runs(const BmpRegion *region, int y)
{
    const uint8_t *row = BmpRegionRow(region, y);
    std::vector<uint32_t> runs;
    for (uint32_t i = 0; i < BmpRunCount(row); ++i)
        runs.push_back(BmpRunValue(row, i));
    return runs;
}

TEST(BmpRegionTest, RowsSpansAndBits)
{
    BmpRegion *region = RegionOf({"00111000", "11111111", "00000000", "10010110"});
    ASSERT_NE(region, nullptr);
    // Two pixels off, three on, three off. A row that starts with a set pixel opens with a gap of
    // 0, a row that ends on one has no closing gap, and an empty row is a single gap of the full
    // width.
    EXPECT_EQ(Runs(region, 0), (std::vector<uint32_t>{2, 3, 3}));
    EXPECT_EQ(Runs(region, 1), (std::vector<uint32_t>{0, 8}));
    EXPECT_EQ(Runs(region, 2), (std::vector<uint32_t>{8}));
    EXPECT_EQ(Runs(region, 3), (std::vector<uint32_t>{0, 1, 2, 1, 1, 2, 1}));
    EXPECT_EQ(BmpRegionRow(region, 4), nullptr);
    EXPECT_EQ(BmpRegionRow(region, -1), nullptr);
    EXPECT_EQ(BmpRegionRow(region, 0x7FFFFFFF), nullptr);

    const uint8_t *row = BmpRegionRow(region, 3);
    int32_t start = -1, length = -1, distance = -1;
    struct Find {
        int x, index, start, length;
    } finds[] = {{0, 1, 0, 1}, {1, 3, 3, 1}, {3, 3, 3, 1}, {4, 5, 5, 2}, {6, 5, 5, 2}, {7, -1, -1, -1}};
    // A column inside a span finds that span, and one in a gap finds the next span to the right: x
    // = 1 lies in the gap before pixel 3 and gives index 3. Column 7 is behind the last span, so
    // the answer is -1.
    for (auto f : finds) {
        // Reset on each turn so that values left from the previous lookup cannot satisfy the
        // checks.
        start = length = -1;
        EXPECT_EQ(BmpRunFindSpan(row, f.x, &start, &length), f.index) << f.x;
        if (f.index > 0) {
            EXPECT_EQ(start, f.start) << f.x;
            EXPECT_EQ(length, f.length) << f.x;
        }
    }
    // Stepping on from the span at index 1 skips its 1 pixel and the gap of 2, so the distance is
    // 3 and the index moves from 1 to 3. Index 5 is the last span, so stepping on from there gives
    // -1.
    EXPECT_EQ(BmpRunNextSpan(row, &distance, &length, 1), 3);
    EXPECT_EQ(distance, 3);
    EXPECT_EQ(length, 1);
    EXPECT_EQ(BmpRunNextSpan(row, &distance, &length, 5), -1);
    EXPECT_EQ(BmpRunFindSpan(BmpRegionRow(region, 2), 0, &start, &length), -1);
    // The end of a span is outside, its start inside.
    EXPECT_EQ(BmpPointInRegion(region, 5, 0), 0);
    EXPECT_EQ(BmpPointInRegion(region, 2, 0), 1);

    BmpRegion *copy = BmpDuplicateRegion(region);
    EXPECT_EQ(Records(copy), Records(region));
    // The copy needs its own block, as it is cleared and destroyed while the original stays in
    // use.
    EXPECT_NE(copy->data, region->data);
    EXPECT_EQ(BmpClearRegion(copy), 1);
    // Four rows of 6 bytes: a 4-byte length and one 2-byte run of 0. A cleared row thus reads {0},
    // while an empty row built from a picture reads {8}; both hold no set pixel, but their records
    // differ.
    EXPECT_EQ(copy->size, 24u);
    EXPECT_EQ(Runs(copy, 2), (std::vector<uint32_t>{0}));
    BmpDestroyRegion(copy);
    BmpRegion *created = BmpCreateRegion(10, 3);
    EXPECT_EQ(Runs(created, 1), (std::vector<uint32_t>{0}));
    BmpDestroyRegion(created);

    // The pixels are 11110000 00001111. The cursor must point at the byte holding the start
    // position, and the call moves it to the byte of the position found: searching from 4 for a
    // set bit gives 12 and leaves the cursor on the second byte, ready for a search from 12.
    uint8_t bits[2] = {0xF0, 0x0F};
    const uint8_t *cursor = bits;
    EXPECT_EQ(BmpNextBit(&cursor, 2, 16, 0), 4);
    EXPECT_EQ(cursor, bits);
    EXPECT_EQ(BmpNextBit(&cursor, 4, 16, 1), 12);
    EXPECT_EQ(cursor, bits + 1);
    // Pixels 12 and 13 are both set, so no clear bit turns up and the limit 14 comes back as the
    // answer.
    EXPECT_EQ(BmpNextBit(&cursor, 12, 14, 0), 14);
    // The next search starts beyond its limit and returns the start unchanged; the one with a null
    // cursor does so too.
    cursor = bits;
    EXPECT_EQ(BmpNextBit(&cursor, 20, 16, 1), 20);
    EXPECT_EQ(BmpNextBit(nullptr, 3, 16, 1), 3);
    BmpDestroyRegion(region);
    EXPECT_EQ(BmpDestroyRegion(nullptr), 1);
    EXPECT_EQ(BmpRegionFromMono(nullptr), nullptr);
}

TEST(BmpRegionTest, MutatedStoredRegionsAreRefused)
{
    BmpRegion *region = RegionOf({"0011100010", "1111111111", "0000000000", "1001011010", "0101010101"});
    std::vector<uint8_t> sound = Records(region);
    const int32_t height = region->height;
    BmpDestroyRegion(region);
    // The unchanged records must pass first, otherwise the refusals counted below would prove
    // nothing.
    ASSERT_EQ(BmpCheckRegionData(sound.data(), static_cast<uint32_t>(sound.size()), height), 1);

    std::mt19937 random(31);
    int refused = 0, kept = 0;
    const int rounds = testsupport::CampaignCases(1000, 100000);
    for (int round = 0; round < rounds; ++round) {
        std::vector<uint8_t> bytes = sound;
        switch (round % 3) {
        case 0: // any byte changed
            bytes[random() % bytes.size()] = static_cast<uint8_t>(random());
            break;
        case 1: { // an extreme length in the first record
            // Values below the 6-byte minimum, odd values, two huge ones of which 0x80000000 is
            // negative when read as signed, and 1000, which reaches past the whole block.
            static const uint32_t lengths[] = {0, 2, 4, 5, 7, 0xFFFFFFFF, 0x80000000, 1000};
            uint32_t v = lengths[random() % 8];
            std::memcpy(bytes.data(), &v, 4);
            break;
        }
        default: // the block cut short
            // The new size runs from 0 to one byte less than the full size, so at least one byte
            // is missing each time.
            bytes.resize(random() % bytes.size());
            break;
        }
        // Flush against the end of an exact-size allocator block.
        uint8_t *block = static_cast<uint8_t *>(BmpAlloc(static_cast<uint32_t>(bytes.size())));
        std::memcpy(block, bytes.data(), bytes.size());
        BmpRegion *stored = BmpRegionFromStored(10, height, block, static_cast<uint32_t>(bytes.size()));
        // Ownership depends on the outcome: a refused block still belongs to the test and is freed
        // here, while an accepted one goes with the region in BmpDestroyRegion. Freeing it in both
        // cases would release it twice.
        if (!stored) {
            ++refused;
            BmpFree(block);
            EXPECT_HEAPS_SOUND("round " << round);
            continue;
        }
        ++kept;
        // A region the check let through is walked safely: every row inside the block.
        for (int32_t y = 0; y < height; ++y) {
            const uint8_t *row = BmpRegionRow(stored, y);
            ASSERT_NE(row, nullptr);
            uint32_t length;
            std::memcpy(&length, row, 4);
            // The length counts from the start of the record, so row + length is where the next
            // record begins and may at most equal the end of the block.
            ASSERT_LE(row + length, stored->data + stored->size);
            EXPECT_GE(length, 6u);
            EXPECT_EQ(length % 2, 0u);
            // Columns 0 to 11 go past the width of 10 on purpose. The answer is ignored, since a
            // changed run may rightly give another one; what counts is that the lookup stays in
            // bounds.
            BmpPointInRegion(stored, static_cast<int32_t>(random() % 12), y);
        }
        // Rendering walks the runs of the accepted region and writes pixels from them, so the heap
        // check after it also covers output written past the picture.
        BmpImage *mono = BmpRegionToMono(stored);
        BmpDestroy(mono);
        BmpDestroyRegion(stored);
        EXPECT_HEAPS_SOUND("round " << round);
    }
    // Bounds from both sides: with 1000 rounds more than 200 must be refused, and at least one
    // must be accepted so that the walk above has really run. A changed byte inside a run can
    // still leave well-formed records.
    EXPECT_GT(refused, rounds / 5);
    EXPECT_GT(kept, 0);
    EXPECT_EQ(BmpRegionFromStored(10, 1, nullptr, 0), nullptr);
    // Zero rows need zero bytes, so an empty block passes the check.
    EXPECT_EQ(BmpCheckRegionData(sound.data(), 0, 0), 1);
}

TEST(BmpRegionTest, Combining)
{
    struct Case {
        int mode;
        const char *want;
    } cases[] = {{BMP_BLIT_AND, "00100000"}, {BMP_BLIT_OR, "01111100"}, {BMP_BLIT_XOR, "01011100"},
                 {BMP_BLIT_AND_NOT, "01000000"}};
    // Pixels 1 and 2 are combined with pixels 2 to 5. AND keeps the shared pixel 2, and AND_NOT
    // keeps what only the first region has, pixel 1.
    for (auto c : cases) {
        BmpRegion *a = RegionOf({"01100000"});
        BmpRegion *b = RegionOf({"00111100"});
        EXPECT_EQ(BmpCombineRegion(a, 0, 0, 8, 1, b, 0, 0, c.mode), 1) << c.mode;
        BmpRegion *want = RegionOf({c.want});
        // Comparing records asks for more than equal pixels: the result must be encoded exactly as
        // if it had been built from a picture.
        EXPECT_EQ(Records(a), Records(want)) << c.mode;
        BmpDestroyRegion(want);
        BmpDestroyRegion(b);
        BmpDestroyRegion(a);
    }
    BmpRegion *a = RegionOf({"11110000"});
    BmpRegion *b = RegionOf({"11000000"});
    // The first four source pixels, 1100, land on columns 4 to 7. Pixels 4 and 5 touch the
    // existing run 0 to 3, and the two must merge into one run of 6 for the records to match.
    EXPECT_EQ(BmpCombineRegion(a, 4, 0, 4, 1, b, 0, 0, BMP_BLIT_OR), 1);
    BmpRegion *want = RegionOf({"11111100"});
    EXPECT_EQ(Records(a), Records(want));
    // A null source region and a mode that is not supported are both refused with 0.
    EXPECT_EQ(BmpCombineRegion(a, 0, 0, 4, 1, nullptr, 0, 0, BMP_BLIT_OR), 0);
    EXPECT_EQ(BmpCombineRegion(a, 0, 0, 4, 1, b, 0, 0, 18), 0);
    BmpDestroyRegion(want);
    BmpDestroyRegion(b);
    BmpDestroyRegion(a);
}

// The empty initialiser zeroes the components not set here. Values are cut to 8 bits, so pass 0 to
// 255.
ClrColor Rgb(int r, int g, int b)
{
    ClrColor c{};
    c.model = CLR_RGB;
    c.paletteType = 5;
    c.comp[CLR_RED] = static_cast<uint8_t>(r);
    c.comp[CLR_GREEN] = static_cast<uint8_t>(g);
    c.comp[CLR_BLUE] = static_cast<uint8_t>(b);
    return c;
}

// Only one row is made, so the byte index needs no stride.
BmpImage *Stencil(const char *row)
{
    int width = static_cast<int>(std::strlen(row));
    BmpImage *stencil = BmpCreate(BMP_MONO, width, 1, 0, 0);
    BmpFillBytes(stencil, 0);
    for (int x = 0; x < width; ++x)
        if (row[x] == '1')
            stencil->pixels[x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    return stencil;
}

TEST(BmpRegionTest, PaintingStencils)
{
    BmpContext *ctx = BmpCreateContext();
    ClrColor white = Rgb(255, 255, 255);
    // The percentage is transparency: 99 leaves 1 per cent of 255, 2.55, which is stored as 2, and
    // 100 or a negative value paints nothing and returns 0. With x = -3, stencil pixels 5 to 7
    // land on 2 to 4 and pixels 1 and 2 are lost; with stencilX = -2 the stencil moves right by 2,
    // so 1 and 2 land on 3 and 4.
    struct Case {
        const char *what;
        int contextOpacity, percent, x, stencilX, result;
        const char *want; // the grey row afterwards: '.' 0, '#' painted
        int level;
    } cases[] = {
        {"opaque", 255, 0, 0, 0, 1, ".##..###..", 255},
        {"percent 99", 255, 99, 0, 0, 1, ".##..###..", 2},
        {"context opacity 0", 0, 0, 0, 0, 0, "..........", 0},
        {"percent 100", 255, 100, 0, 0, 0, "..........", 0},
        {"negative percent", 255, -1, 0, 0, 0, "..........", 0},
        {"negative percent 200", 255, -200, 0, 0, 0, "..........", 0},
        {"left of the image", 255, 0, -3, 0, 1, "..###.....", 255},
        {"negative stencil x", 255, 0, 0, -2, 1, "...##..###", 255},
        {"half opacity", 128, 0, 0, 0, 1, ".##..###..", 128},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BmpImage *grey = BmpCreate(BMP_GREY, 10, 1, 0, 0);
        BmpFillBytes(grey, 0);
        BmpImage *stencil = Stencil("0110011100");
        BmpSetOpacity(ctx, c.contextOpacity);
        EXPECT_EQ(BmpPaintSpans(ctx, grey, c.x, 0, 10, 1, stencil, c.stencilX, 0, &white, c.percent), c.result);
        // The percentage must not leak into the context: its opacity has to read the same after
        // the call.
        EXPECT_EQ(BmpGetOpacity(ctx), c.contextOpacity);
        for (int x = 0; x < 10; ++x)
            EXPECT_EQ(grey->pixels[x], c.want[x] == '#' ? c.level : 0) << x;
        BmpDestroy(stencil);
        BmpDestroy(grey);
    }
    // The last case left the opacity at 128, while the checks below expect full strength.
    BmpSetOpacity(ctx, 255);

    // A region that leaves out some of a run, and the destination's mask.
    BmpImage *grey = BmpCreate(BMP_GREY, 10, 1, 0, 0);
    BmpFillBytes(grey, 0);
    // Columns 3 and 4 are outside the region, so the single stencil run 1 to 8 must be painted as
    // two pieces, 1 to 2 and 5 to 8.
    BmpSetRegion(grey, RegionOf({"1110011111"}));
    BmpImage *stencil = Stencil("0111111110");
    EXPECT_EQ(BmpPaintSpans(ctx, grey, 0, 0, 10, 1, stencil, 0, 0, &white, 0), 1);
    const uint8_t regionWant[10] = {0, 255, 255, 0, 0, 255, 255, 255, 255, 0};
    EXPECT_EQ(std::memcmp(grey->pixels, regionWant, 10), 0);
    // BmpSetRegion hands back the region it replaces, and the caller then has to destroy it.
    BmpDestroyRegion(BmpSetRegion(grey, nullptr));
    BmpFillBytes(grey, 0);
    BmpMask *mask = BmpCreateMask(10, 1);
    BmpFillMask(mask, 0);
    // The mask scales the paint: 0 blocks it at pixel 1, 255 lets it through in full, and 51 turns
    // white over black into 51.
    mask->data[2] = 255;
    mask->data[3] = 51;
    BmpSetMask(grey, mask);
    EXPECT_EQ(BmpPaintSpans(ctx, grey, 0, 0, 10, 1, stencil, 0, 0, &white, 0), 1);
    EXPECT_EQ(grey->pixels[1], 0);
    EXPECT_EQ(grey->pixels[2], 255);
    EXPECT_EQ(grey->pixels[3], 51);
    BmpDestroy(grey);

    // One-bit, RGB and indexed destinations.
    BmpImage *mono = BmpCreate(BMP_MONO, 10, 1, 0, 0);
    BmpFillBytes(mono, 0);
    EXPECT_EQ(BmpPaintSpans(ctx, mono, 0, 0, 10, 1, stencil, 0, 0, &white, 0), 1);
    // Stencil pixels 1 to 7 fill the low seven bits of the first byte, and pixel 8 is the top bit
    // of the second.
    EXPECT_EQ(mono->pixels[0], 0x7F);
    EXPECT_EQ(mono->pixels[1], 0x80);
    BmpImage *rgb = BmpCreate(BMP_RGB, 10, 1, 0, 0);
    BmpFillBytes(rgb, 0);
    ClrColor orange = Rgb(250, 120, 10);
    EXPECT_EQ(BmpPaintSpans(ctx, rgb, 0, 0, 10, 1, stencil, 0, 0, &orange, 0), 1);
    // Three bytes a pixel with blue first: offset 12 is the blue of pixel 4 and offset 14 its red.
    // Offset 29 is the red of pixel 9, which the stencil leaves out.
    EXPECT_EQ(rgb->pixels[3 * 4 + 0], 10);
    EXPECT_EQ(rgb->pixels[3 * 4 + 2], 250);
    EXPECT_EQ(rgb->pixels[3 * 9 + 2], 0);
    BmpImage *indexed = BmpCreate(BMP_REQ_STD236, 10, 1, 0, 0);
    BmpFillBytes(indexed, 0);
    ClrColor pink = Rgb(255, 0, 255);
    EXPECT_EQ(BmpPaintSpans(ctx, indexed, 0, 0, 10, 1, stencil, 0, 0, &pink, 0), 1);
    // Red at full level 5 weighs 36 and blue at level 5 weighs 1, giving index 185; green adds
    // nothing.
    EXPECT_EQ(indexed->pixels[5], 36 * 5 + 5);
    EXPECT_EQ(indexed->pixels[0], 0);
    EXPECT_EQ(BmpPaintSpans(ctx, indexed, 0, 0, 10, 1, rgb, 0, 0, &pink, 0), 0); // stencil not one-bit
    EXPECT_EQ(BmpPaintSpans(nullptr, indexed, 0, 0, 10, 1, stencil, 0, 0, &pink, 0), 0);
    BmpDestroy(indexed);
    BmpDestroy(rgb);
    BmpDestroy(mono);
    BmpDestroy(stencil);
    BmpDestroyContext(ctx);
}

/* A one-bit picture of random runs 1 to 40 pixels long. */
BmpImage *RandomRuns(std::mt19937 &random, int width, int height)
{
    BmpImage *image = BmpCreate(BMP_MONO, width, height, 0, 0);
    BmpFillBytes(image, 0);
    for (int y = 0; y < height; ++y) {
        int on = static_cast<int>(random() & 1);
        // The state flips after each run, so neighbouring runs differ. A run is at least 1 long,
        // which keeps the loop moving, and is cut at the row end: at x = 150 of 160 a draw of 25
        // becomes 10.
        for (int x = 0; x < width; on ^= 1) {
            const int run = std::min(1 + static_cast<int>(random() % 40), width - x);
            if (on)
                BmpSetBitRun(image->pixels + y * image->stride, x, run, 1);
            x += run;
        }
    }
    return image;
}

// Two identical images get the same stencil, one in a single call and the other in a separate call
// for each set pixel, and their buffers must then agree byte for byte. This runs for each
// destination type, window and extra condition.
TEST(BmpRegionTest, PaintingRunsEqualsPaintingPixels)
{
    // The CMYK colour goes through the colour library, which may report a missing
    // colour-management engine; its boxes are recorded, not shown.
    testsupport::MessageBoxRecorder boxes;
    std::mt19937 random(8111);
    BmpContext *ctx = BmpCreateContext();
    ASSERT_NE(ctx, nullptr);
    struct Kind {
        const char *what;
        uint32_t type;
    } const kinds[] = {{"1-bit", BMP_MONO}, {"grey", BMP_GREY}, {"RGB", BMP_RGB}, {"CMYK", BMP_CMYK},
                       {"indexed", BMP_REQ_STD236}};
    // Stencil windows: width, stencil x, image x; some partly off the 160-pixel image.
    struct Window {
        // The window at -3 covers columns -3 to 127, and the one at 150 has only its first 10 of
        // 64 columns on the image. Widths 31 and 33 lie on either side of 32, and odd offsets keep
        // stencil and image bits out of step.
        int width, stencilX, x;
    } const windows[] = {{1, 0, 0}, {3, 1, 0}, {31, 0, 5}, {33, 3, 1}, {70, 7, 9}, {131, 1, -3}, {64, 9, 150}};
    // What else the painting meets: a region, a mask narrower and lower than the image,
    // 40 per cent transparency, the if-darker mode.
    const char *const extras[] = {"nothing", "region", "mask", "translucent", "if darker"};
    const int width = 160, height = 3;
    for (const Kind &k : kinds)
        for (const Window &w : windows)
            for (int extra = 0; extra < 5; ++extra) {
                SCOPED_TRACE(std::string(k.what) + " width " + std::to_string(w.width) + " at " +
                             std::to_string(w.x) + " from " + std::to_string(w.stencilX) + ", " + extras[extra]);
                BmpImage *runs = BmpCreate(k.type, width, height, 0, 0);
                ASSERT_NE(runs, nullptr);
                // A varied background gives blending and the if-darker mode something to act on,
                // and makes a stray write show up.
                for (uint32_t i = 0; i < runs->size; ++i)
                    runs->pixels[i] = static_cast<uint8_t>(random() % 236);
                // Copied before a region or mask is attached; each image then gets its own below,
                // built from the same data.
                BmpImage *pixels = BmpDuplicate(runs);
                ASSERT_NE(pixels, nullptr);
                if (extra == 1) {
                    BmpImage *shape = RandomRuns(random, width, height);
                    BmpSetRegion(runs, BmpRegionFromMono(shape));
                    BmpSetRegion(pixels, BmpRegionFromMono(shape));
                    BmpDestroy(shape);
                }
                if (extra == 2)
                    for (BmpImage *image : {runs, pixels}) {
                        BmpMask *mask = BmpCreateMask(100, 2);
                        // The bytes repeat as blocked, full and in between: i = 2 gives 74, i = 5
                        // gives 185, and i = 8 gives 296, cut to 40. They depend on i alone, so
                        // both masks are equal.
                        for (int i = 0; i < mask->stride * 2; ++i)
                            mask->data[i] = static_cast<uint8_t>(i % 3 == 0 ? 0 : i % 3 == 1 ? 255 : i * 37);
                        BmpSetMask(image, mask);
                    }
                // Set on each turn because the context is shared and would otherwise keep the mode
                // of the previous one.
                BmpSetMergeMode(ctx, extra == 4 ? BMP_MERGE_IF_DARKER : BMP_MERGE_NORMAL);
                const int percent = extra == 3 ? 40 : 0;
                const ClrColor colour = Rgb(static_cast<int>(random() % 256), static_cast<int>(random() % 256),
                                            static_cast<int>(random() % 256));
                // The stencil is just wide enough for the window to end at its right edge.
                BmpImage *stencil = RandomRuns(random, w.stencilX + w.width, height);
                // The result must be 1 even when the window is partly off the image or happens to
                // hold no set bit.
                EXPECT_EQ(BmpPaintSpans(ctx, runs, w.x, 0, w.width, height, stencil, w.stencilX, 0, &colour, percent),
                          1);
                // Each set pixel is painted exactly once, as a second pass would blend twice in
                // the translucent case. Results are not checked here because some pixels lie off
                // the image.
                for (int y = 0; y < height; ++y)
                    for (int i = 0; i < w.width; ++i)
                        if (Bit(stencil, w.stencilX + i, y))
                            BmpPaintSpans(ctx, pixels, w.x + i, y, 1, 1, stencil, w.stencilX + i, y, &colour, percent);
                int differing = 0;
                // The counter rises at each mismatch, but only the first one is printed, with both
                // values.
                for (uint32_t i = 0; i < runs->size; ++i)
                    if (runs->pixels[i] != pixels->pixels[i] && differing++ == 0)
                        ADD_FAILURE() << "byte " << i << ": " << int(runs->pixels[i]) << ", a pixel at a time "
                                      << int(pixels->pixels[i]);
                EXPECT_EQ(differing, 0);
                BmpDestroy(stencil);
                BmpDestroy(pixels);
                BmpDestroy(runs);
            }
    BmpDestroyContext(ctx);
}

} // namespace
