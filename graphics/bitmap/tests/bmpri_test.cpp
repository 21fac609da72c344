// Images in the engine's "RI" form: the layout numbers of known cases, whole images with
// palettes, masks and regions written to files that bmpri_read.py reads back from the
// layout alone, and writes cut short by the stream.
#include <gtest/gtest.h>

#include <windows.h>
#include <mmsystem.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/bmpri.h"

namespace bmpri_test {

using Bytes = std::vector<uint8_t>;

// The top byte is widened before its shift: as an int, a value of 128 or more moved up by 24 would
// reach the sign bit.
uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// The contents bmpri_read.py expects, by formula: pixel bytes from a salt, palette entry
// i, mask bytes, and a region inside where (x * x + 2 * y * y) % 7 < 3.
struct Shape {
    const char *name;
    uint32_t type;
    int32_t width, height, bits;
    // 0 still gives the image a palette, but one whose count is 0.
    int paletteCount;  // -1: no palette
    int32_t maskWidth, maskHeight;      // 0: no mask
    int32_t regionWidth, regionHeight;  // 0: no region
    int salt;
};

// Builds the image a Shape describes, with its contents set by formula so that a reader can
// recompute them without being sent the data. Returns null when the palette or image can't be
// made. The caller ends the image with BmpDestroy.
BmpImage *Make(const Shape &s) {
    BmpImage *image = nullptr;
    if (s.paletteCount >= 0) {
        // An empty palette is still created with one entry; the count drops to 0 further down,
        // once the image exists.
        BmpPalette *palette = BmpCreatePalette(BMP_PAL_COLOUR, s.paletteCount > 0 ? s.paletteCount : 1);
        if (!palette) return nullptr;
        for (int i = 0; i < palette->count; ++i)
            BmpSetPaletteEntry(palette, i, (i * 17 + 3) & 255, (i * 11 + 2) & 255, (i * 5 + 1) & 255);
        image = BmpCreateIndexed(palette, s.width, s.height, s.bits, 1, 0, 0);
        if (!image) {
            // Until the image exists the palette belongs to this function, so it has to be
            // released here.
            BmpDestroyPalette(palette);
            return nullptr;
        }
        palette->count = static_cast<int16_t>(s.paletteCount);
        // Clearing the flag hands the palette over to the image, which is why no test destroys a
        // palette from here itself.
        image->flags &= ~BMP_PALETTE_NOT_OWNED;
    } else {
        image = BmpCreate(s.type, s.width, s.height, 0, 0);
    }
    if (!image) return nullptr;
    // Runs over size, not width, so the padding at the end of rows is patterned too. A 2-pixel RGB
    // row has 6 colour bytes in a stride of 8, and with salt 11 the bytes start 11, 18, 25 and
    // wrap at 256.
    for (uint32_t i = 0; i < image->size; ++i) image->pixels[i] = static_cast<uint8_t>(i * 7 + s.salt);
    if (s.maskWidth) {
        image->mask = BmpCreateMask(s.maskWidth, s.maskHeight);
        if (image->mask)
            for (uint32_t i = 0; i < image->mask->size; ++i) image->mask->data[i] = static_cast<uint8_t>(i * 3 + 1);
    }
    if (s.regionWidth) {
        BmpImage *mono = BmpCreate(BMP_MONO, s.regionWidth, s.regionHeight, 0, 0);
        if (mono) {
            // The loop below only ORs bits in, so the surface must start at zero.
            BmpFillBytes(mono, 0);
            // The leftmost pixel is the top bit of its byte. In row 0, x = 0 to 7 leaves
            // remainders 0, 1, 4, 2, 2, 4, 1, 0, which sets the first byte to 0xDB.
            for (int32_t y = 0; y < s.regionHeight; ++y)
                for (int32_t x = 0; x < s.regionWidth; ++x)
                    if ((x * x + 2 * y * y) % 7 < 3) mono->pixels[y * mono->stride + x / 8] |= 0x80 >> (x % 8);
            image->region = BmpRegionFromMono(mono);
            BmpDestroy(mono);
        }
    }
    return image;
}

// An unbuffered stream over memory that takes at most `budget` bytes in all.
struct Sink {
    Bytes data;
    // Bytes still accepted; any negative value means no limit.
    long budget = -1;
    // Counts writes that arrive when the budget is already 0. A write that is merely cut short
    // isn't counted.
    int writesAfterFull = 0;
};

// The mmio I/O procedure behind a Sink. Messages other than writes get 0, which lets open and
// close succeed without doing anything.
LRESULT CALLBACK SinkProc(LPSTR record, UINT message, LPARAM a, LPARAM b) {
    MMIOINFO *info = reinterpret_cast<MMIOINFO *>(record);
    Sink &s = *reinterpret_cast<Sink *>(info->adwInfo[0]);
    if (message != MMIOM_WRITE && message != MMIOM_WRITEFLUSH) return 0;
    long n = static_cast<long>(b);
    // Accepts what still fits and reports that smaller number, as a full disk would. With 10 bytes
    // left, a 14-byte write stores 10 and returns 10, and the next write finds a budget of 0.
    if (s.budget >= 0) {
        if (s.budget == 0) ++s.writesAfterFull;
        if (n > s.budget) n = s.budget;
        s.budget -= n;
    }
    const char *from = reinterpret_cast<const char *>(a);
    s.data.insert(s.data.end(), from, from + n);
    // mmio leaves it to the I/O procedure to keep the file position current.
    info->lDiskOffset += n;
    return n;
}

// With no buffer requested, each write reaches SinkProc at once, so a cut shows up in the call
// that caused it. The Sink must outlive the handle, because the procedure works on it through
// adwInfo[0].
HMMIO OpenSink(Sink &s) {
    MMIOINFO info = {};
    info.pIOProc = SinkProc;
    info.adwInfo[0] = static_cast<DWORD>(reinterpret_cast<uintptr_t>(&s));
    return mmioOpenA(nullptr, &info, MMIO_READWRITE);
}

// Runs either writer against an unlimited Sink. A result of -1 means the stream never opened,
// which keeps that apart from the writer's own 0. The bytes are returned whatever the result, so
// callers can also check that a refused image wrote nothing.
Bytes WriteToMemory(const BmpImage *image, int (*write)(HMMIO, const BmpImage *), int *result) {
    Sink sink;
    HMMIO io = OpenSink(sink);
    *result = io ? write(io, image) : -1;
    if (io) mmioClose(io, 0);
    return sink.data;
}

const Shape kRgb2x2 = {"rgb2x2", BMP_RGB, 2, 2, 24, -1, 0, 0, 0, 0, 11};
const Shape kIndexed16 = {"indexed16", BMP_INDEXED, 3, 2, 4, 16, 0, 0, 0, 0, 23};
const Shape kEmptyPalette = {"empty_palette", BMP_INDEXED, 5, 3, 8, 0, 0, 0, 0, 0, 37};
const Shape kMasked = {"masked", BMP_RGB, 2, 2, 24, -1, 8, 5, 0, 0, 41};
// The one shape with palette, mask and region together: 13 bytes per row in a stride of 16 give
// 144 pixel bytes, after a palette block of 12 + 3 * 200 = 612.
const Shape kFull = {"mask_region", BMP_INDEXED, 13, 9, 8, 200, 13, 9, 13, 9, 53};
const Shape kRegionOnly = {"region_cmyk", BMP_CMYK, 70, 4, 32, -1, 0, 0, 70, 4, 61};

TEST(BmpRI, LayoutNumbers) {
    // A total of 0 means it is worked out in the loop, because the region's size isn't a fixed
    // number here. The header fields count from the start of the 68-byte header, while pixelOffset
    // counts from the 14 bytes before it: indexed16 has pixels at 68 + 60 = 128 in the header and
    // at 142 in the file.
    struct Case {
        const Shape &shape;
        uint32_t total, pixelOffset, palette, mask, region;
        uint32_t headerPalette, headerPixels, headerMask, headerRegion;
    } cases[] = {
        {kRgb2x2, 98, 82, 0, 0, 0, 0, 68, 0, 0},
        {kIndexed16, 150, 142, 60, 0, 0, 68, 128, 0, 0},
        {kEmptyPalette, 14 + 68 + 15 + 24, 14 + 68 + 15, 15, 0, 0, 68, 83, 0, 0},
        {kMasked, 98 + 44, 82, 0, 44, 0, 0, 68, 84, 0},
        {kRegionOnly, 0, 82, 0, 0, 0, 0, 68, 0, 68 + 1120},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shape.name);
        BmpImage *image = Make(c.shape);
        ASSERT_NE(image, nullptr);
        // Several expected sizes are 0, so starting at 9 shows that the function really stores the
        // zero.
        uint32_t pixelOffset = 0, palette = 9, mask = 9, region = 9;
        uint8_t header[68], maskCopy[20] = {}, regionCopy[20] = {};
        const uint32_t total = BmpRILayout(image, BMP_RI_LEAD_SIZE, &pixelOffset, &palette, &mask, &region, header,
                                           maskCopy, regionCopy);
        const uint32_t regionBytes = image->region ? image->region->size + 4 : 0;
        EXPECT_EQ(total, c.total ? c.total : 14 + 68 + image->size + regionBytes);
        EXPECT_EQ(pixelOffset, c.pixelOffset);
        EXPECT_EQ(palette, c.palette);
        EXPECT_EQ(BmpRIPaletteSize(image->palette), c.palette);
        EXPECT_EQ(mask, c.mask);
        EXPECT_EQ(region, regionBytes);
        EXPECT_EQ(Le32(header + 44), c.headerPalette);
        EXPECT_EQ(Le32(header + 48), c.headerPixels);
        EXPECT_EQ(Le32(header + 52), 0u);
        EXPECT_EQ(Le32(header + 56), c.headerMask);
        EXPECT_EQ(Le32(header + 60), c.headerRegion);
        EXPECT_EQ(Le32(header + 28), image->size);
        if (image->mask) {
            EXPECT_EQ(Le32(maskCopy + 12), image->mask->size);
            EXPECT_EQ(Le32(maskCopy + 16), 4u);
        }
        if (image->region) {
            EXPECT_EQ(Le32(regionCopy + 16), 4u);
        }
        // Every output may be left out.
        EXPECT_EQ(BmpRILayout(image, BMP_RI_LEAD_SIZE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr),
                  total);

        int result = 0;
        const Bytes out = WriteToMemory(image, BmpWriteRI, &result);
        EXPECT_EQ(result, 1);
        // The total counts a mask or region as 4 bytes plus its data, but the file holds a 20-byte
        // record header plus the data. For the masked shape the stored total is 82 + 16 + 44 =
        // 142, while the file is 82 + 16 + 60 = 158 bytes long.
        const uint32_t records = (image->mask ? 20 + image->mask->size : 0) + (image->region ? 20 + image->region->size : 0);
        EXPECT_EQ(out.size(), pixelOffset + image->size + records);
        // The reads below index up to byte 81, so a shorter result has to stop the test here.
        ASSERT_GE(out.size(), 82u);
        EXPECT_EQ(Le32(&out[2]), total);
        EXPECT_EQ(Le32(&out[10]), pixelOffset);
        EXPECT_EQ(0, std::memcmp(&out[14], header, 68));
        // The header alone is the same leading bytes.
        const Bytes head = WriteToMemory(image, BmpWriteHeaderRI, &result);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(head, Bytes(out.begin(), out.begin() + pixelOffset));
        BmpDestroy(image);
    }
    EXPECT_EQ(BmpRIPaletteSize(nullptr), 0u);
    // A count below 1 is sized as one entry, 12 + 3 = 15, the same size as the empty palette
    // above; 256 entries give 12 + 768.
    EXPECT_EQ(BmpRIPaletteBytes(-3), 15u);
    EXPECT_EQ(BmpRIPaletteBytes(256), 780u);

    // A mask without data counts 4 and writes its 20-byte header alone.
    BmpImage *image = Make(kRgb2x2);
    ASSERT_NE(image, nullptr);
    // This mask lives on the stack, so it must be detached again before BmpDestroy sees the image.
    BmpMask bare = {3, 2, 4, 0, nullptr};
    image->mask = &bare;
    uint32_t mask = 0;
    uint8_t maskCopy[20];
    EXPECT_EQ(BmpRILayout(image, 14, nullptr, nullptr, &mask, nullptr, nullptr, maskCopy, nullptr), 98u + 4);
    EXPECT_EQ(mask, 4u);
    // The same field is 4 for a mask that has data.
    EXPECT_EQ(Le32(maskCopy + 16), 0u);
    int result = 0;
    EXPECT_EQ(WriteToMemory(image, BmpWriteRI, &result).size(), 98u + 20);
    EXPECT_EQ(result, 1);
    image->mask = nullptr;
    BmpDestroy(image);
}

// Files for bmpri_read.py, which knows the same shapes and contents.
TEST(BmpRI, FilesForTheReader) {
    // The last file puts two images through one handle, so the second is written from a position
    // other than 0.
    struct File {
        const char *name;
        std::vector<Shape> shapes;
    } files[] = {
        {"rgb2x2.ri", {kRgb2x2}},         {"indexed16.ri", {kIndexed16}},   {"empty_palette.ri", {kEmptyPalette}},
        {"masked.ri", {kMasked}},         {"mask_region.ri", {kFull}},      {"region_cmyk.ri", {kRegionOnly}},
        {"pair.ri", {kFull, kIndexed16}},
    };
    for (const File &f : files) {
        SCOPED_TRACE(f.name);
        HMMIO io = mmioOpenA(const_cast<char *>(f.name), nullptr, MMIO_CREATE | MMIO_WRITE);
        ASSERT_NE(io, nullptr);
        for (const Shape &s : f.shapes) {
            BmpImage *image = Make(s);
            ASSERT_NE(image, nullptr);
            EXPECT_EQ(BmpWriteRI(io, image), 1);
            BmpDestroy(image);
        }
        mmioClose(io, 0);
    }
}

// Each write cut short at every byte: 0 at once, the bytes before the cut kept, nothing
// tried after the failing write.
TEST(BmpRI, ShortWritesFail) {
    BmpImage *image = Make(kFull);
    ASSERT_NE(image, nullptr);
    int result = 0;
    const Bytes whole = WriteToMemory(image, BmpWriteRI, &result);
    ASSERT_EQ(result, 1);
    // The last round allows exactly the full length, the one budget with which the write must
    // succeed.
    for (long cut = 0; cut <= static_cast<long>(whole.size()); ++cut) {
        Sink sink;
        sink.budget = cut;
        HMMIO io = OpenSink(sink);
        ASSERT_NE(io, nullptr);
        const int written = BmpWriteRI(io, image);
        mmioClose(io, 0);
        ASSERT_EQ(written, cut == static_cast<long>(whole.size()) ? 1 : 0) << cut;
        ASSERT_EQ(sink.data, Bytes(whole.begin(), whole.begin() + cut)) << cut;
        // A cut between two writes lets one more write arrive at a budget of 0, and that is the
        // failing one. A cut inside a write fails there and leaves the count at 0. A count of 2
        // would mean the writer carried on after a failure.
        ASSERT_LE(sink.writesAfterFull, 1) << cut;
    }
    // Nothing at all, the 14 leading bytes alone, one byte short of the header's end at 82, and
    // one byte short of the end of the 612-byte palette block.
    for (long cut : {0L, 14L, 81L, 82L + 611L}) {
        Sink sink;
        sink.budget = cut;
        HMMIO io = OpenSink(sink);
        ASSERT_NE(io, nullptr);
        EXPECT_EQ(BmpWriteHeaderRI(io, image), 0) << cut;
        mmioClose(io, 0);
    }

    // A file opened for reading takes no writes.
    HMMIO create = mmioOpenA(const_cast<char *>("readonly.ri"), nullptr, MMIO_CREATE | MMIO_WRITE);
    ASSERT_NE(create, nullptr);
    mmioClose(create, 0);
    HMMIO reading = mmioOpenA(const_cast<char *>("readonly.ri"), nullptr, MMIO_READ);
    ASSERT_NE(reading, nullptr);
    EXPECT_EQ(BmpWriteRI(reading, image), 0);
    EXPECT_EQ(BmpWriteHeaderRI(reading, image), 0);
    mmioClose(reading, 0);
    BmpDestroy(image);
}

// Records that would make the writer read past what they describe are refused.
TEST(BmpRI, UnsoundImagesAreRefused) {
    // Each entry breaks one rule on an otherwise complete image. The short stride also adjusts
    // size to match, so the size check can't be what catches it.
    struct Case {
        const char *what;
        void (*spoil)(BmpImage *);
    } cases[] = {
        {"no pixels", [](BmpImage *i) { i->pixels = nullptr; }},
        {"size past the rows", [](BmpImage *i) { i->size += 4; }},
        {"stride short of a row", [](BmpImage *i) { i->stride = 4; i->size = 4 * i->height; }},
        {"257 palette entries", [](BmpImage *i) { i->palette->count = 257; }},
        {"mask size without data", [](BmpImage *i) { i->mask->data = nullptr; }},
        {"width 0", [](BmpImage *i) { i->width = 0; }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        BmpImage *image = Make(kFull);
        ASSERT_NE(image, nullptr);
        // Kept because some entries overwrite these pointers; they and the palette count of 200
        // are put back before BmpDestroy runs.
        BmpMask *mask = image->mask;
        uint8_t *pixels = image->pixels;
        uint8_t *maskData = mask->data;
        c.spoil(image);
        EXPECT_EQ(BmpCheckRIImage(image, 1), 0);
        int result = -1;
        // The refusal must come before the first byte goes out, not partway through.
        EXPECT_TRUE(WriteToMemory(image, BmpWriteRI, &result).empty());
        EXPECT_EQ(result, 0);
        image->pixels = pixels;
        mask->data = maskData;
        image->palette->count = 200;
        BmpDestroy(image);
    }
    EXPECT_EQ(BmpWriteRI(nullptr, nullptr), 0);
    BmpImage *image = Make(kRgb2x2);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(BmpWriteRI(nullptr, image), 0);
    uint8_t *pixels = image->pixels;
    image->pixels = nullptr;  // the header alone needs no pixels
    int result = 0;
    EXPECT_EQ(WriteToMemory(image, BmpWriteHeaderRI, &result).size(), 82u);
    EXPECT_EQ(result, 1);
    image->pixels = pixels;
    BmpDestroy(image);
}

}  // namespace bmpri_test
