// Import of packed DIBs and information blocks for output. The BMP files, and what
// Pillow decodes from them, come from fixtures/bitmap_ref.py (Pillow, ImageMagick and
// struct-made files); the blocks written here are opened again by Pillow in its check.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"
#include "testsupport/mutate.h"

namespace {

namespace fs = std::filesystem;

// A file that cannot be opened gives an empty vector, not an error, so a caller has to check the
// size before it reads fields.
std::vector<uint8_t> ReadFile(const fs::path &path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Copies the bytes because the fields may lie at any address, in a file or in a block that ends at
// a guard page. The result is in the machine's byte order, little-endian on Windows as in the BMP
// format.
uint32_t U32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

/* Blue, green, red of pixel (x, y) as the engine's image describes it. */
void PixelColour(const BmpImage *image, int x, int y, uint8_t bgr[3])
{
    // Rows are taken in the order they are stored; the expected pixels use the same order, so
    // nothing is flipped here.
    const uint8_t *row = image->pixels + y * image->stride;
    switch (image->type) {
    // Both start with blue, green, red: 3 bytes a pixel for 24 bits, 4 for 32, where the fourth
    // byte is not looked at. This suits 32-bit DIBs, which are imported as BMP_CMYK with their
    // bytes unchanged.
    case BMP_RGB:
    case BMP_CMYK:
        std::memcpy(bgr, row + x * image->bitsPerPixel / 8, 3);
        return;
    case BMP_GREY:
        std::memset(bgr, row[x], 3);
        return;
    case BMP_MONO:
        std::memset(bgr, (row[x / 8] >> (7 - x % 8)) & 1 ? 255 : 0, 3);
        return;
    default: {
        // The leftmost pixel is in the high bits. At 4 bits pixel 3 is the low half of byte 1; at
        // 1 bit pixel 10 is bit 5 of byte 1. The index then selects three bytes in the palette,
        // unlike the four of a DIB's table.
        int bits = image->bitsPerPixel, index;
        if (bits == 8)
            index = row[x];
        else if (bits == 4)
            index = (row[x / 2] >> (x % 2 ? 0 : 4)) & 15;
        else
            index = (row[x / 8] >> (7 - x % 8)) & 1;
        std::memcpy(bgr, image->palette->entries + 3 * index, 3);
    }
    }
}

/* A block from the engine's allocator holding the file's packed DIB. */
void *PackedDib(const std::vector<uint8_t> &file)
{
    // The 14 bytes left out are the BMP file header, which a packed DIB does not have. The file
    // must be longer than that. The block has to come from BmpAlloc because the image made from it
    // takes it over.
    void *block = BmpAlloc(static_cast<uint32_t>(file.size() - 14));
    std::memcpy(block, file.data() + 14, file.size() - 14);
    return block;
}

std::vector<fs::path> Fixtures()
{
    // Looks in the working directory and returns an empty list if the folder is missing, which the
    // tests report as a failure. A directory is listed in no fixed order; sorting keeps the random
    // damage of the later test tied to the same fixture in each run.
    std::vector<fs::path> found;
    if (fs::exists("dib"))
        for (const auto &entry : fs::directory_iterator("dib"))
            if (entry.path().extension() == ".bmp")
                found.push_back(entry.path());
    std::sort(found.begin(), found.end());
    return found;
}

TEST(BmpDibTest, ImportMatchesPillowAndBitmapInfoRoundTrips)
{
    auto fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty()) << "no BMP fixtures: the bitmap_ref_gen_py test writes them first";
    fs::create_directories("out");
    for (const auto &path : fixtures) {
        SCOPED_TRACE(path.string());
        auto file = ReadFile(path);
        // Layout of the expected file: six 32-bit fields (width, height, type, bits, stride,
        // palette count), then 3 bytes per palette entry, then 3 bytes per pixel without row
        // padding.
        auto expect = ReadFile(fs::path(path).replace_extension(".expect"));
        ASSERT_GE(expect.size(), 24u);
        const uint32_t width = U32(&expect[0]), height = U32(&expect[4]), type = U32(&expect[8]),
                       bits = U32(&expect[12]), stride = U32(&expect[16]), count = U32(&expect[20]);
        void *dib = PackedDib(file);
        BmpImage *image = BmpFromDIB(dib);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->type, type);
        EXPECT_EQ(image->width, static_cast<int32_t>(width));
        EXPECT_EQ(image->height, static_cast<int32_t>(height));
        EXPECT_EQ(image->bitsPerPixel, static_cast<int32_t>(bits));
        EXPECT_EQ(image->stride, static_cast<int32_t>(stride));
        EXPECT_EQ(image->size, stride * height);
        // The image keeps the DIB block as its own, so BmpDestroy at the end of the loop releases
        // it and the test must not free it.
        EXPECT_EQ(image->pixelBlock, dib);
        const uint8_t *table = &expect[24];
        if (type == BMP_INDEXED) {
            ASSERT_NE(image->palette, nullptr);
            EXPECT_EQ(image->palette->count, static_cast<int>(count));
            EXPECT_EQ(std::memcmp(image->palette->entries, table, 3 * count), 0);
            EXPECT_FALSE(image->flags & BMP_PALETTE_NOT_OWNED);
        } else {
            EXPECT_EQ(image->palette, nullptr);
        }
        const uint8_t *pixels = table + 3 * count;
        ASSERT_EQ(expect.size(), 24 + 3 * count + 3 * width * height);
        // Differences are counted and reported once, since a wrong stride or palette would
        // otherwise print a failure for nearly each pixel.
        int wrong = 0;
        for (uint32_t y = 0; y < height; ++y)
            for (uint32_t x = 0; x < width; ++x) {
                uint8_t got[3];
                PixelColour(image, x, y, got);
                wrong += std::memcmp(got, pixels + 3 * (y * width + x), 3) != 0;
            }
        EXPECT_EQ(wrong, 0) << "pixels that differ from Pillow's decoding";

        // The output block with the same pixels, saved as a file for Pillow.
        if (image->type != BMP_CMYK) {
            // CMYK images are left out because BmpMakeBitmapInfo gives no block for that type.
            uint8_t *info = static_cast<uint8_t *>(BmpMakeBitmapInfo(image->type, image->width, image->height, image));
            ASSERT_NE(info, nullptr);
            // The number of table entries is read back from the block itself. With 256 entries the
            // header takes 40 + 1024 = 1064 bytes and the pixels start at 14 + 1064 = 1078 in the
            // file.
            uint32_t entries = U32(info + 32), headerBytes = 40 + 4 * entries;
            EXPECT_EQ(U32(info + 20), image->size);
            uint32_t offset = 14 + headerBytes, total = offset + image->size;
            std::ofstream out(fs::path("out") / path.filename(), std::ios::binary);
            // The signature, the total size at offset 2 and the pixel offset at 10 are the fields
            // filled in; the reserved ones stay zero.
            uint8_t fileHeader[14] = {'B', 'M'};
            std::memcpy(fileHeader + 2, &total, 4);
            std::memcpy(fileHeader + 10, &offset, 4);
            out.write(reinterpret_cast<char *>(fileHeader), 14);
            out.write(reinterpret_cast<char *>(info), headerBytes);
            out.write(reinterpret_cast<char *>(image->pixels), image->size);
            BmpFree(info);
        }
        EXPECT_EQ(BmpDestroy(image), 1);
    }
}

/* Places bytes flush against a page nobody may touch, so that any read past them faults. */
class GuardedBlock {
public:
    GuardedBlock()
    {
        // One region of kSpan bytes plus two pages, committed as writable. The last page then
        // loses all access, which leaves 262144 + 4096 = 266240 usable bytes directly before it.
        base_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, 2 * kPage + kSpan, MEM_RESERVE | MEM_COMMIT,
                                                    PAGE_READWRITE));
        DWORD old;
        VirtualProtect(base_ + kSpan + kPage, kPage, PAGE_NOACCESS, &old);
    }
    ~GuardedBlock() { VirtualFree(base_, 0, MEM_RELEASE); }
    // The last byte lands just before the forbidden page: 100 bytes start 100 below it. The size
    // must not exceed kSpan + kPage, which is not checked. Each call writes over the same end of
    // the region, so an earlier block is gone, and the start can be at an odd address.
    uint8_t *Place(const std::vector<uint8_t> &bytes)
    {
        uint8_t *at = base_ + kSpan + kPage - bytes.size();
        std::memcpy(at, bytes.data(), bytes.size());
        return at;
    }
    static constexpr size_t kPage = 4096, kSpan = 64 * 4096;

private:
    uint8_t *base_;
};

/* Reads every pixel byte of an accepted image and its palette. */
uint32_t Touch(const BmpImage *image)
{
    uint32_t sum = 0;
    for (uint32_t i = 0; i < image->size; ++i)
        sum += image->pixels[i];
    // Reads room for 256 entries whatever the palette's count, because an 8-bit pixel of a damaged
    // file can name any of them.
    if (image->palette)
        for (int i = 0; i < 256 * 3; ++i)
            sum += image->palette->entries[i];
    return sum;
}

TEST(BmpDibTest, MutatedHeadersNeverReadPastTheBlock)
{
    auto fixtures = Fixtures();
    ASSERT_FALSE(fixtures.empty()) << "no BMP fixtures: the bitmap_ref_gen_py test writes them first";
    GuardedBlock guard;
    std::mt19937 random(1234);
    int accepted = 0, refused = 0;
    // The sample takes 100 rounds of each fixture. The long form counts the cases that ran
    // (a block cut to nothing is none), so that together they make at least 100,000.
    const bool full = testsupport::LongTests();
    // The division rounds up so that the total is not missed: 30 fixtures would get (100000 + 29)
    // / 30 = 3334 cases each, 100020 together.
    const int fixtureCount = static_cast<int>(fixtures.size());
    const int perFixture = testsupport::CampaignCases(100, (100000 + fixtureCount - 1) / fixtureCount);
    uint32_t caseNumber = 0;
    for (const auto &path : fixtures) {
        auto file = ReadFile(path);
        std::vector<uint8_t> dib(file.begin() + 14, file.end());
        int ran = 0;
        for (int round = 0; (full ? ran : round) < perFixture; ++round) {
            std::vector<uint8_t> bytes = dib;
            // A generator of its own for each round, numbered across all fixtures and also counted
            // for rounds that are skipped. The damage done by Mutate therefore does not depend on
            // how many numbers the header changes drew.
            testsupport::CaseRng anywhere(++caseNumber);
            int changes = 1 + random() % 4;
            for (int c = 0; c < changes; ++c) {
                // Taken from the undamaged copy, so that a second change still aims at the real
                // header after the first has altered the size field. The block may already be
                // shorter than the header, hence the bounds checks in the cases below.
                uint32_t headerBytes = U32(dib.data());
                switch (random() % 4) {
                case 0: { // one byte of the header anywhere
                    uint32_t at = random() % headerBytes;
                    if (at < bytes.size())
                        bytes[at] = static_cast<uint8_t>(random());
                    break;
                }
                case 1: { // a 32-bit field set to an extreme
                    static const uint32_t extremes[] = {0, 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF, 257, 65535, 12, 40};
                    uint32_t at = 4 * (random() % (headerBytes / 4));
                    uint32_t v = extremes[random() % 9];
                    if (at + 4 <= bytes.size())
                        std::memcpy(&bytes[at], &v, 4);
                    break;
                }
                case 2: { // a 16-bit field (planes, bit count in either header form)
                    // Offsets 8, 10, 12 and 14. Planes and bit count are at 8 and 10 in the
                    // 12-byte header, at 12 and 14 in the 40-byte one. Values below 40 fit in the
                    // low byte and include the real depths.
                    uint32_t at = 8 + 2 * (random() % 4);
                    if (at < bytes.size())
                        bytes[at] = static_cast<uint8_t>(random() % 40);
                    break;
                }
                default: // the block cut short
                    // The new length is 0 to size - 1, so the block does get shorter. The check
                    // keeps an already empty block from a division by zero.
                    if (!bytes.empty())
                        bytes.resize(random() % bytes.size());
                    break;
                }
            }
            if (round % 2) // and every other case damaged anywhere, pixels included
                testsupport::Mutate(bytes, anywhere);
            if (bytes.empty())
                continue;
            ++ran;
            uint8_t *at = guard.Place(bytes);
            // The length is passed in, since this memory is not from the engine's allocator. The
            // image points into the guarded block, so it is destroyed before the next round places
            // other bytes there.
            BmpImage *image = BmpFromDIBSharedBytes(at, static_cast<uint32_t>(bytes.size()));
            if (image) {
                ++accepted;
                ASSERT_LE(image->pixels + image->size, at + bytes.size());
                Touch(image);
                BmpDestroy(image);
            } else {
                ++refused;
            }
            // Checked in each round, so that damage to the heap is reported with the input that
            // caused it and not at some later allocation.
            EXPECT_HEAPS_SOUND(path << " round " << round);
        }
    }
    // Both outcomes have to occur. Damage that had every block refused would not test the reading
    // of pixels, and damage that had none refused would not test the checks.
    EXPECT_GT(accepted, 0);
    EXPECT_GT(refused, 0);
}

// Builds a 40-byte BITMAPINFOHEADER: size, width and height at 0, 4 and 8, planes at 12, bit count
// at 14, compression at 16, colours used at 32. The rest, image size and resolution included, is
// zero.
std::vector<uint8_t> Header40(int32_t width, int32_t height, uint16_t bits, uint32_t compression, uint32_t used)
{
    std::vector<uint8_t> h(40, 0);
    uint32_t fields[] = {40, static_cast<uint32_t>(width), static_cast<uint32_t>(height)};
    std::memcpy(&h[0], fields, 12);
    h[12] = 1;
    std::memcpy(&h[14], &bits, 2);
    std::memcpy(&h[16], &compression, 4);
    std::memcpy(&h[32], &used, 4);
    return h;
}

TEST(BmpDibTest, RefusedHeaders)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> header;
        uint32_t tableEntries;
        uint32_t bitsBytes;
    };
    // Apart from the size field and the added zero bytes this is a valid 24-bit header, so the
    // refusal is due to the header's length.
    auto v4 = Header40(4, 4, 24, 0, 0);
    v4[0] = 108;
    v4.resize(108, 0);
    auto planes2 = Header40(4, 4, 8, 0, 0);
    planes2[12] = 2;
    const Case cases[] = {
        {"run-length compressed", Header40(4, 4, 8, 1, 0), 256, 64},
        {"bit fields", Header40(4, 4, 32, 3, 0), 3, 64},
        {"negative height", Header40(4, -4, 24, 0, 0), 0, 64},
        {"zero width", Header40(0, 4, 24, 0, 0), 0, 64},
        {"108-byte header", v4, 0, 64},
        {"table above 256", Header40(4, 4, 24, 0, 257), 257, 64},
        {"8-bit table above 256", Header40(4, 4, 8, 0, 300), 300, 64},
        {"4-bit table above 16", Header40(4, 4, 4, 0, 17), 17, 64},
        {"16 bits and no table", Header40(4, 4, 16, 0, 0), 0, 64},
        {"two planes", planes2, 256, 64},
        {"bits short by one byte", Header40(4, 4, 24, 0, 0), 0, 47},
        {"table short", Header40(4, 4, 8, 0, 0), 255, 16},
        {"rows past 32 bits", Header40(0x40000000, 16, 24, 0, 0), 0, 64},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Each block gets its header, its table and its pixel bytes. For the short table, 255
        // entries and 16 bytes make 1036 where 256 entries and 16 bytes need 1040. For the wide
        // rows, 0x40000000 pixels of 24 bits are 6 x 2^32 bits, which 32-bit arithmetic would turn
        // into 0.
        std::vector<uint8_t> dib = c.header;
        dib.resize(dib.size() + 4 * c.tableEntries + c.bitsBytes, 0x5A);
        EXPECT_EQ(BmpFromDIBSharedBytes(dib.data(), static_cast<uint32_t>(dib.size())), nullptr);
    }
    // The same 24-bit block with all its bytes (4 rows of 12) is accepted, pixels right
    // after the header.
    std::vector<uint8_t> dib = Header40(4, 4, 24, 0, 0);
    dib.resize(40 + 48);
    BmpImage *image = BmpFromDIBSharedBytes(dib.data(), static_cast<uint32_t>(dib.size()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->pixels, dib.data() + 40);
    // With shared bytes the image holds no block of its own, so dib stays with the test and has to
    // outlive the image.
    EXPECT_EQ(image->pixelBlock, nullptr);
    BmpDestroy(image);
    // An allocator block whose length is learnt from the allocator.
    void *block = BmpAlloc(40 + 47);
    std::memcpy(block, dib.data(), 40);
    // The allocator may report more than was asked for. The block is one byte short of the 48 it
    // needs only if the reported size is exact, so the check is skipped otherwise.
    if (BmpBlockSize(block) == 40 + 47) {
        EXPECT_EQ(BmpFromDIBShared(block), nullptr);
    }
    BmpFree(block);
    EXPECT_EQ(BmpFromDIB(nullptr), nullptr);
}

TEST(BmpDibTest, ResolutionsAndThirtyTwoBitLayout)
{
    std::vector<uint8_t> dib = Header40(3, 2, 32, 0, 0);
    // Pixels per metre, stored at offsets 24 and 28 of the header. The image keeps them multiplied
    // by 1000.
    int32_t ppm[2] = {2835, 3780};
    std::memcpy(&dib[24], ppm, 8);
    dib.resize(40 + 24);
    BmpImage *image = BmpFromDIBSharedBytes(dib.data(), static_cast<uint32_t>(dib.size()));
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->type, BMP_CMYK);
    EXPECT_EQ(image->pixels, dib.data() + 40);
    EXPECT_EQ(image->xResolution, 2835000);
    EXPECT_EQ(image->yResolution, 3780000);
    BmpDestroy(image);
}

TEST(BmpDibTest, RenderingIntoADib)
{
    BmpImage *image = BmpCreate(BMP_RGB, 3, 2, 0, 0);
    for (uint32_t i = 0; i < image->size; ++i)
        image->pixels[i] = static_cast<uint8_t>(i + 1);
    void *info = BmpMakeBitmapInfo(BMP_RGB, 3, 2, image);
    void *dib = BmpAlloc(40 + image->size);
    // A 24-bit block has no colour table, so 40 bytes are the whole header and the pixels follow
    // at once.
    std::memcpy(dib, info, 40);
    std::memset(static_cast<uint8_t *>(dib) + 40, 0, image->size);
    EXPECT_EQ(BmpConvertToDIB(nullptr, dib, image), 1);
    // Each row has 9 bytes of pixels in a stride of 12. The rows are compared one by one, which
    // leaves out the three padding bytes.
    EXPECT_EQ(std::memcmp(static_cast<uint8_t *>(dib) + 40, image->pixels, 9), 0);
    EXPECT_EQ(std::memcmp(static_cast<uint8_t *>(dib) + 40 + 12, image->pixels + 12, 9), 0);
    BmpImage *wider = BmpCreate(BMP_RGB, 4, 2, 0, 0);
    EXPECT_EQ(BmpConvertToDIB(nullptr, dib, wider), 0); // a DIB smaller than the image
    EXPECT_EQ(BmpConvertToDIB(nullptr, nullptr, image), 0);
    BmpDestroy(wider);
    BmpFree(dib);
    BmpFree(info);
    BmpDestroy(image);
}

TEST(BmpDibTest, BitmapInfoForEachType)
{
    struct Case {
        uint32_t type;
        int bits;
        uint32_t entries;
    };
    const Case cases[] = {{BMP_RGB, 24, 0}, {BMP_GREY, 8, 256}, {BMP_MONO, 1, 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        uint8_t *info = static_cast<uint8_t *>(BmpMakeBitmapInfo(c.type, 33, 5, nullptr));
        ASSERT_NE(info, nullptr);
        EXPECT_EQ(U32(info), 40u);
        EXPECT_EQ(info[14], c.bits);
        EXPECT_EQ(U32(info + 16), 0u);
        // Rows are rounded up to 4 bytes. For 33 pixels that is 100 bytes at 24 bits, 36 at 8 and
        // 8 at 1, times 5 rows.
        EXPECT_EQ(U32(info + 20), 5 * ((33 * c.bits + 31) / 32) * 4u);
        EXPECT_EQ(U32(info + 32), c.entries);
        if (c.type == BMP_MONO) {
            EXPECT_EQ(U32(info + 40), 0u);
            EXPECT_EQ(U32(info + 44), 0x00FFFFFFu);
        }
        if (c.type == BMP_GREY) {
            // Entry 200 of the grey table has 200 = 0xC8 in each colour and 0 in the reserved
            // byte.
            EXPECT_EQ(U32(info + 40 + 4 * 200), 0x00C8C8C8u);
        }
        BmpFree(info);
    }
    // An indexed block needs an image to take its palette from, and a CMYK one is not made at all.
    EXPECT_EQ(BmpMakeBitmapInfo(BMP_INDEXED, 4, 4, nullptr), nullptr);
    EXPECT_EQ(BmpMakeBitmapInfo(BMP_CMYK, 4, 4, nullptr), nullptr);
    // A 4-bit indexed image keeps its depth and its palette's count.
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_COLOUR, 5);
    BmpImage *image = BmpCreateIndexed(palette, 9, 3, 4, 1, 0, 0);
    uint8_t *info = static_cast<uint8_t *>(BmpMakeBitmapInfo(BMP_INDEXED, 9, 3, image));
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(info[14], 4);
    // The count is that of the palette, 5, and not the 16 that 4 bits could address.
    EXPECT_EQ(U32(info + 32), 5u);
    BmpFree(info);
    BmpDestroy(image);
    BmpDestroyPalette(palette);
}

} // namespace
