// Raster output of imports: the pixel type table, output sizes against the "RI" layout
// (and their refusal past 31 bits), the three row callbacks end to end with the checks
// of the rows a filter delivers, the placement rectangle and the export palette.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "filters/fltimage.h"
#include "testsupport/msgboxes.h"
#include "graphics/geometry/geometry.h"
#include "drawing/helpers/drawhelpers.h"
#include "base/base.h"

namespace {

/* A request with a palette block of the given entries (blue, green, red). */
struct Request {
    // The request holds only the handle of the palette block; this object owns the block and frees
    // it at the end. It therefore has to outlive the calls that read the palette.
    FilterRequest r{};
    HGLOBAL palette = nullptr;
    Request(uint32_t width, uint32_t height, uint32_t depth, const std::vector<uint8_t> &entries = {}) {
        r.size = sizeof r;
        r.width = width;
        r.height = height;
        r.depth = depth;
        // The unit is thousandths of a pixel per metre: 300 / 0.0254 is 11811.024 pixels per
        // metre, times 1000 gives 11811024.
        r.xResolution = r.yResolution = 11811024; /* 300 dots per inch */
        if (!entries.empty()) {
            palette = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, entries.size());
            std::memcpy(GlobalLock(palette), entries.data(), entries.size());
            GlobalUnlock(palette);
            // The field takes the memory handle, not the locked address, so the reader has to lock
            // it. The count is in entries of three bytes: 9 bytes make 3 entries. Without entries
            // both fields stay 0.
            r.palette = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(palette));
            r.paletteCount = static_cast<uint32_t>(entries.size() / 3);
        }
    }
    ~Request() {
        if (palette) GlobalFree(palette);
    }
};

// 256 entries of three equal bytes, 768 in all, with entry i holding the grey value i.
std::vector<uint8_t> GreyRamp() {
    std::vector<uint8_t> e;
    for (int i = 0; i < 256; ++i) e.insert(e.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    return e;
}

// Reads a little-endian number byte by byte, so the address needs no alignment. The top byte is
// made unsigned before the shift, because 0x80 or more shifted by 24 does not fit a signed int.
uint32_t Get32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

TEST(ImageOutput, PixelTypeByDepthAndPalette) {
    std::vector<uint8_t> ramp = GreyRamp(), nearRamp = GreyRamp();
    // Changes one byte, the blue of entry 200, from 200 to 7. That alone must turn the grey type
    // into an indexed one, so the whole ramp has to be compared.
    nearRamp[3 * 200] = 7;
    const struct {
        const char *what;
        uint32_t depth;
        std::vector<uint8_t> palette;
        // 0 stands for a depth without a pixel type. For 1 bit the order of the entries counts:
        // black first is mono, while white first needs its palette to be kept.
        uint32_t type;
    } kCases[] = {
        {"1 bit black and white", 1, {0, 0, 0, 255, 255, 255}, BMP_MONO},
        {"1 bit white and black", 1, {255, 255, 255, 0, 0, 0}, BMP_INDEXED},
        {"1 bit without palette", 1, {}, BMP_INDEXED},
        {"4 bits", 4, {1, 2, 3}, BMP_INDEXED},
        {"8 bits grey ramp", 8, ramp, BMP_GREY},
        {"8 bits almost a ramp", 8, nearRamp, BMP_INDEXED},
        {"24 bits", 24, {}, BMP_RGB},
        {"32 bits", 32, {}, BMP_CMYK},
        {"16 bits", 16, {}, 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        Request q(4, 4, c.depth, c.palette);
        EXPECT_EQ(c.type, FilterImagePixelType(&q.r));
    }
}

TEST(ImageOutput, OutputSizeFollowsTheFileLayoutAndRefusesWhatDoesNotFit) {
    const struct {
        const char *what;
        uint32_t width, height, depth, flags;
        // Left, top, right and bottom, with the last column and row included; all zeros mean the
        // whole picture. Clipped to 100 x 100, {90, 95, 200, 300} leaves columns 90 to 99 and rows
        // 95 to 99: 10 bytes padded to 12, times 5 rows. Unclipped it is 111 columns, padded to
        // 112, by 206 rows.
        int32_t rect[4];
        int palette;
        // Rows are padded to four bytes, so 9 pixels of 4 bits take 8 bytes. Zero means refused.
        // 65536 x 65537 is 2^32 + 65536 and would wrap to a harmless-looking 65536; 46341 columns
        // pad to 46344, and 46344 x 46341 is 2147627304, just over the 31-bit limit of 2147483647.
        uint32_t expected;
    } kCases[] = {
        {"24-bit memory", 3, 2, 24, 0, {0, 0, 0, 0}, 0, 68 + 12 * 2},
        {"24-bit file", 3, 2, 24, 0x80, {0, 0, 0, 0}, 0, 14 + 68 + 12 * 2},
        {"4-bit file with its palette record", 9, 3, 4, 0x80, {0, 0, 0, 0}, 16, 14 + 68 + 12 + 3 * 16 + 8 * 3},
        {"1-bit indexed file padded to two entries", 33, 1, 1, 0x80, {0, 0, 0, 0}, 1, 14 + 68 + 12 + 6 + 8},
        {"clipped rectangle", 100, 100, 8, 0, {90, 95, 200, 300}, 0, 68 + 12 * 5},
        {"crop rectangle unclipped", 100, 100, 8, 0x40, {90, 95, 200, 300}, 0, 68 + 112 * 206},
        {"16 bits has no size", 10, 10, 16, 0, {0, 0, 0, 0}, 0, 0},
        {"past 32 bits", 100000, 100000, 32, 0, {0, 0, 0, 0}, 0, 0},
        {"stride times rows wraps 32 bits", 65536, 65537, 8, 0, {0, 0, 0, 0}, 0, 0},
        {"file past 31 bits", 46341, 46341, 8, 0x80, {0, 0, 0, 0}, 0, 0},
        {"empty picture", 0, 5, 8, 0, {0, 0, 0, 0}, 0, 0},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> entries(3 * c.palette, 9);
        Request q(c.width, c.height, c.depth, entries);
        q.r.flags = c.flags;
        std::memcpy(q.r.rect, c.rect, sizeof c.rect);
        EXPECT_EQ(c.expected, FilterOutputSize(&q.r));
        uint32_t size = 0;
        // The header builder must agree with the size function: it gives a header exactly when the
        // size is not 0. The caller frees the block.
        uint8_t *header = FilterBuildImageHeader(&q.r, &size);
        EXPECT_EQ(c.expected != 0, header != nullptr);
        if (header && (c.flags & 0x80)) {
            EXPECT_EQ(0, std::memcmp(header, "RI", 2));
            // A file starts with a 14-byte lead: "RI", the total size at byte 2 and the offset of
            // the pixels at byte 10. In memory there is no lead, only the 68-byte image record.
            EXPECT_EQ(c.expected, Get32(header + 2)) << "the lead's total";
            EXPECT_EQ(size, Get32(header + 10)) << "pixels right after the head";
        } else if (header) {
            EXPECT_EQ(68u, size);
        }
        if (header) GlobalFree(header);
    }
}

/* ---- the row callbacks ---- */

struct Import {
    Request q;
    // Passed as the last argument of each row callback. With starting at 1 the next call is the
    // header call; that call clears it, and later calls deliver rows.
    FilterImportInfo info{};
    std::vector<uint32_t> progress;
    // Above any percentage, so that progress does not cancel an import until a test lowers it.
    uint32_t stopAt = 1000;
    explicit Import(uint32_t width, uint32_t height, uint32_t depth, const std::vector<uint8_t> &palette = {})
        : q(width, height, depth, palette) {
        info.starting = 1;
        q.r.progressCallback = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&Progress));
        // Progress receives no pointer to its Import, so it finds it through this static. The most
        // recently built Import gets the calls, so tests use one at a time.
        current = this;
    }
    // The result tells the callback whether to go on: 0 cancels the import, as happens once the
    // percentage reaches stopAt.
    static uint32_t WINAPI Progress(uint32_t percent, uint32_t) {
        current->progress.push_back(percent);
        return percent < current->stopAt;
    }
    static Import *current;
};
Import *Import::current = nullptr;

/* Rows of `bytes` each: row i holds i + 1 in every byte. */
std::vector<uint8_t> Rows(int rows, int bytes, int first = 1) {
    // The values begin at first: two rows from 7 hold 7 and 8, which lets a test see where each
    // row went.
    std::vector<uint8_t> data;
    for (int i = 0; i < rows; ++i) data.insert(data.end(), bytes, static_cast<uint8_t>(first + i));
    return data;
}

TEST(ImageOutput, MemoryRowsGoBelowTheHeaderAndAreCheckedFirst) {
    // Five 8-bit pixels pad to 8 bytes, so four rows and the 68-byte record make 100 bytes.
    Import im(5, 4, 8, GreyRamp());
    const uint32_t size = FilterOutputSize(&im.q.r);
    ASSERT_EQ(68u + 8 * 4, size);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    uint8_t *out = static_cast<uint8_t *>(GlobalLock(block));
    im.q.r.outputData = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(out));
    // In the header call the first argument is the request itself, not row data. It has to come
    // before any rows, as it writes the image record that they are checked against.
    ASSERT_EQ(1u, FilterMemoryRowCallback(&im.q.r, 0, 5, 0, 8, 0, 0, 0, &im.info));
    EXPECT_EQ(0u, im.info.starting);
    EXPECT_EQ(68u, im.info.headerSize);
    const BmpImage *header = reinterpret_cast<const BmpImage *>(out);
    EXPECT_EQ(static_cast<uint32_t>(BMP_GREY), header->type) << "a grey ramp needs no palette";
    EXPECT_EQ(5, header->width);
    EXPECT_EQ(4, header->height);
    EXPECT_EQ(8, header->stride);
    // The record holds an absolute address into the block, so the block has to stay locked while
    // the picture is in use.
    EXPECT_EQ(out + 68, header->pixels);
    EXPECT_EQ(11811024, header->xResolution);

    std::vector<uint8_t> two = Rows(2, 8, 1);
    EXPECT_EQ(1u, FilterMemoryRowCallback(two.data(), 8, 5, 2, 8, 0, 40, 0, &im.info)) << "whole batch";
    std::vector<uint8_t> down = Rows(2, 6, 7);
    // A negative width means the rows run downwards from the given first row: 7 goes to row 3 and
    // 8 to row 2, hence {1, 2, 8, 7}. The source rows are 6 bytes apart and the target rows 8, so
    // each row must be copied separately.
    EXPECT_EQ(1u, FilterMemoryRowCallback(down.data(), 6, -5, 2, 8, 3, 90, 0, &im.info)) << "downwards from row 3";
    const uint8_t expected[4] = {1, 2, 8, 7};
    for (int row = 0; row < 4; ++row) {
        SCOPED_TRACE(row);
        for (int x = 0; x < 5; ++x) EXPECT_EQ(expected[row], out[68 + 8 * row + x]);
    }
    // Only the two row calls report progress; the header call adds nothing.
    EXPECT_EQ((std::vector<uint32_t>{40, 90}), im.progress);

    /* rows that do not fit the header are refused before anything is copied */
    std::vector<uint8_t> big(4096, 0xEE);
    // Each case breaks one rule and keeps the others. Three rows downwards from row 1 would need
    // rows 1, 0 and -1; 16 bytes are enough for five 24-bit pixels, so there only the depth is
    // wrong.
    const struct {
        const char *what;
        int32_t bytes, width, rows, depth, first;
    } kBad[] = {
        {"first row past the picture", 8, 5, 1, 8, 4},
        {"negative first row", 8, 5, 1, 8, -1},
        {"rows past the picture", 8, 5, 3, 8, 2},
        {"rows downwards past row 0", 8, -5, 3, 8, 1},
        {"wider than the picture", 16, 9, 1, 8, 0},
        {"row distance shorter than a row", 4, 5, 2, 8, 0},
        {"another depth", 16, 5, 1, 24, 0},
        {"no rows", 8, 5, -1, 8, 0},
    };
    for (const auto &c : kBad) {
        SCOPED_TRACE(c.what);
        // A marker value, set anew for each case, so an error number left from the case before
        // cannot pass the check.
        im.q.r.errorNumber = 0xDEADBEEF;
        EXPECT_EQ(0u, FilterMemoryRowCallback(big.data(), c.bytes, c.width, c.rows, c.depth, c.first, 0, 0, &im.info));
        EXPECT_EQ(static_cast<uint32_t>(FLT_ERR_BAD_REQUEST), im.q.r.errorNumber);
        for (int row = 0; row < 4; ++row) EXPECT_EQ(expected[row], out[68 + 8 * row]);
    }

    // 60 is not below 50, so Progress returns 0 and the row call fails as cancelled, although its
    // rows are valid.
    im.stopAt = 50;
    im.q.r.errorNumber = 0;
    EXPECT_EQ(0u, FilterMemoryRowCallback(two.data(), 8, 5, 1, 8, 0, 60, 0, &im.info));
    EXPECT_EQ(static_cast<uint32_t>(FLT_ERR_CANCELLED), im.q.r.errorNumber);
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST(ImageOutput, MemoryHeaderRefusesABlockSizedForASmallerPicture) {
    Import im(5, 4, 8);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, FilterOutputSize(&im.q.r));
    uint8_t *out = static_cast<uint8_t *>(GlobalLock(block));
    im.q.r.outputData = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(out));
    // The block has 100 bytes, while 400 rows would need 68 + 8 x 400 = 3268. The header call must
    // fail here, because the row checks go by the header and would let rows through past the end
    // of the block.
    im.q.r.height = 400; /* the filter grew the picture after the block was sized */
    EXPECT_EQ(0u, FilterMemoryRowCallback(&im.q.r, 0, 5, 0, 8, 0, 0, 0, &im.info));
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST(ImageOutput, FileRowsFollowTheRIHead) {
    std::vector<uint8_t> palette = {10, 20, 30, 40, 50, 60, 70, 80, 90};
    Import im(7, 3, 4, palette);
    im.q.r.flags = FLT_REQ_OUTPUT_FILE;
    char path[MAX_PATH];
    GetTempPathA(MAX_PATH, path);
    std::string name = std::string(path) + "fltimage_test.ri";
    // Opened without sharing, so the file has to be closed before the test can open it again for
    // reading.
    HANDLE file = CreateFileA(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(INVALID_HANDLE_VALUE, file);
    im.q.r.outputHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(file));
    ASSERT_EQ(1u, FilterFileRowCallback(&im.q.r, 0, 7, 0, 4, 0, 0, 0, &im.info));
    // Lead, image record, palette record head and 16 entries of three bytes: 142. Only three
    // entries were given, but 4 bits can address 16, so the palette is padded.
    const uint32_t head = 14 + 68 + 12 + 3 * 16;
    EXPECT_EQ(head, im.info.headerSize);
    std::vector<uint8_t> rows = Rows(3, 4, 0x21);
    EXPECT_EQ(1u, FilterFileRowCallback(rows.data(), 4, 7, 3, 4, 0, 100, 0, &im.info));
    CloseHandle(file);

    std::vector<uint8_t> bytes;
    {
        HANDLE in = CreateFileA(name.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        bytes.resize(GetFileSize(in, nullptr));
        DWORD got = 0;
        ReadFile(in, bytes.data(), static_cast<DWORD>(bytes.size()), &got, nullptr);
        CloseHandle(in);
    }
    DeleteFileA(name.c_str());
    // 142 bytes of head and three rows of 4 bytes, as 28 bits fill one 32-bit word: 154.
    ASSERT_EQ(FilterOutputSize(&im.q.r), bytes.size());
    EXPECT_EQ(0, std::memcmp(bytes.data(), "RI", 2));
    EXPECT_EQ(bytes.size(), Get32(&bytes[2]));
    // The image record begins after the 14-byte lead. The palette offset in it counts from the
    // record, not from the start of the file, so the palette lies at 14 + 68.
    const uint8_t *h = &bytes[14];
    EXPECT_EQ(static_cast<uint32_t>(BMP_INDEXED), Get32(h));
    EXPECT_EQ(7u, Get32(h + 8));
    EXPECT_EQ(3u, Get32(h + 12));
    EXPECT_EQ(4u, Get32(h + 20)) << "bits per pixel";
    EXPECT_EQ(4u, Get32(h + 24)) << "stride";
    EXPECT_EQ(68u, Get32(h + 44)) << "palette offset";
    EXPECT_EQ(16, bytes[14 + 68 + 2]) << "palette padded to the depth's count";
    const uint8_t *entry = &bytes[14 + 68 + 12];
    EXPECT_EQ((std::vector<uint8_t>{10, 20, 30, 40, 50, 60}), std::vector<uint8_t>(entry, entry + 6))
        << "stored blue, green, red as the request gives them";
    // The rows stand in the file in the order they were delivered, directly after the head.
    for (int row = 0; row < 3; ++row)
        for (int x = 0; x < 4; ++x) EXPECT_EQ(0x21 + row, bytes[head + 4 * row + x]);
}

TEST(ImageOutput, ImageModeFillsTheImageHandlesBitmap) {
    testsupport::MessageBoxRecorder boxes;
    Import im(6, 3, 24);
    im.q.r.flags = FLT_REQ_IMAGE_MODE;
    im.q.r.page = 2;
    im.q.r.pageCount = 4;
    // In image mode the header call creates the picture: it puts the image handle in the request's
    // result and its bitmap in targetImage, where later row calls write. No output block or file
    // is set.
    ASSERT_EQ(1u, FilterImageRowCallback(&im.q.r, 0, 6, 0, 24, 0, 0, 0, &im.info));
    UdxImage *image = reinterpret_cast<UdxImage *>(static_cast<uintptr_t>(im.q.r.result));
    ASSERT_NE(nullptr, image);
    BmpImage *bitmap = UdxGetImageBitmap(image);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(bitmap), im.info.targetImage);
    EXPECT_EQ(static_cast<uint32_t>(BMP_RGB), bitmap->type);
    std::vector<uint8_t> rows = Rows(3, 20, 0x40);
    // Six pixels of three bytes take 18 bytes, padded to 20. The negative width sends source row 0
    // to row 2, so row r ends up with 0x40 + 2 - r.
    EXPECT_EQ(1u, FilterImageRowCallback(rows.data(), 20, -6, 3, 24, 2, 100, 0, &im.info));
    for (int row = 0; row < 3; ++row) {
        SCOPED_TRACE(row);
        // Byte 2 of pixel 5 is byte 17, the last one of the 18 in use, so this also shows that the
        // row was copied to its end.
        EXPECT_EQ(0x40 + 2 - row, BmpPixelAddress(bitmap, 5, row)[2]) << "rows downwards from row 2";
    }
    // The 100 percent of page 2 of 4 is scaled to the whole job: (100 x 1 + 100) / 4 = 50.
    EXPECT_EQ((std::vector<uint32_t>{50}), im.progress) << "(100 x (page - 1) + 100) / pages";
    im.q.r.errorNumber = 0;
    // Row 3 is one past the last of three rows, so the bounds check holds for image mode as well.
    EXPECT_EQ(0u, FilterImageRowCallback(rows.data(), 20, 6, 1, 24, 3, 100, 0, &im.info));
    EXPECT_EQ(static_cast<uint32_t>(FLT_ERR_BAD_REQUEST), im.q.r.errorNumber);
    // The import leaves the image to the holder of the request, so the test has to release it.
    UdxReleaseImage(image);
}

// The unit is a ten-thousandth of a millimetre: 300 pixels at 300 dpi are one inch, 254000 units,
// half of it on each side of the origin. The order is left, top, right, bottom, with y growing
// upwards.
TEST(ImageOutput, PlacementIsCentredAndTakesNoResolutionAs100Dpi) {
    Request q(300, 300, 24);
    int32_t rect[4];
    FilterPlacementRect(&q.r, rect);
    EXPECT_EQ((std::vector<int32_t>{-127000, 127000, 127000, -127000}), std::vector<int32_t>(rect, rect + 4));
    // Only the horizontal resolution is cleared: 300 pixels at 100 dpi are 3 inches, 762000 units,
    // so left and right move to 381000 while top and bottom stay.
    q.r.xResolution = 0;
    FilterPlacementRect(&q.r, rect);
    EXPECT_EQ((std::vector<int32_t>{-381000, 127000, 381000, -127000}), std::vector<int32_t>(rect, rect + 4));
}

// What the drawing slot was last called with. It is global because the slot is a plain function
// and the context it receives is a made-up number.
struct DrawCall {
    int calls = 0;
    void *context = nullptr;
    void *image = nullptr;
    int kind = 0;
    WorldRect rect{};
    AffineMatrix placement{};
} g_draw;

int DrawImageSlot(void *context, const void *, void *image, int kind, const WorldRect *rect,
                  const AffineMatrix *placement, const WorldRect *, int32_t, int32_t) {
    ++g_draw.calls;
    g_draw.context = context;
    g_draw.image = image;
    g_draw.kind = kind;
    // The rectangle and matrix are copied, since the pointers need not stay valid after the call
    // returns.
    g_draw.rect = *rect;
    g_draw.placement = *placement;
    return 0;
}

TEST(ImageOutput, PlaceImageDrawsThroughSlot31AndFailsWithoutSlot30) {
    testsupport::MessageBoxRecorder boxes;
    // The host's drawing table as 32-bit addresses. Slot 31 alone is filled, so a call through any
    // other slot would go through a null address.
    uint32_t table[56] = {};
    table[31] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&DrawImageSlot));
    Request q(300, 300, 24);
    q.r.flags = FLT_REQ_IMAGE_MODE;
    q.r.page = 1;
    q.r.drawTable = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(table));
    // An opaque value that is only passed on to the slot and must not be dereferenced.
    q.r.drawingContext = 0x1234;
    UdxImage *image = UdxCreateImage(BMP_RGB, nullptr, 300, 300, 11811024, 11811024);
    ASSERT_NE(nullptr, image);
    q.r.result = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(image));
    // Clears records of earlier calls, so the count of 1 below belongs to this call.
    g_draw = DrawCall();
    EXPECT_EQ(1, FilterPlaceImage(&q.r));
    EXPECT_EQ(1, g_draw.calls);
    EXPECT_EQ(reinterpret_cast<void *>(0x1234), g_draw.context);
    EXPECT_EQ(static_cast<void *>(image), g_draw.image);
    EXPECT_EQ(5, g_draw.kind);
    EXPECT_EQ(-127000, g_draw.rect.left);
    EXPECT_EQ(127000, g_draw.rect.top);
    EXPECT_EQ(127000, g_draw.rect.right);
    EXPECT_EQ(-127000, g_draw.rect.bottom);
    // The matrix has 1.0 on its diagonal: the size comes from the rectangle alone, without further
    // scaling.
    EXPECT_EQ(1.0, g_draw.placement.a);
    EXPECT_EQ(1.0, g_draw.placement.d);
    // FilterPlaceImage takes over the image and clears the handle, so the test must not release it
    // again.
    EXPECT_EQ(0u, q.r.result) << "the image is released";

    // Without image mode the placement needs slot 30, which is zero here. It has to be refused
    // with an error number rather than called.
    q.r.flags = 0;
    q.r.errorNumber = 0;
    EXPECT_EQ(0, FilterPlaceImage(&q.r)) << "the host's table has no slot 30";
    EXPECT_EQ(static_cast<uint32_t>(FLT_ERR_BAD_REQUEST), q.r.errorNumber);
}

TEST(ImageOutput, ExportPaletteByImageKind) {
    testsupport::MessageBoxRecorder boxes;
    const struct {
        const char *what;
        uint32_t type;
        uint32_t count;
        uint8_t entry1[3];
    } kCases[] = {
        {"black and white", BMP_MONO, 2, {255, 255, 255}},
        {"grey", BMP_GREY, 256, {1, 1, 1}},
    };
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.what);
        BmpImage *image = BmpCreate(c.type, 4, 4, 0, 0);
        ASSERT_NE(nullptr, image);
        FilterRequest r{};
        // The palette comes back as a movable block that the caller owns, three bytes per entry
        // without padding: 6 bytes for black and white, 768 for grey. Entry 0 is black in both.
        ASSERT_EQ(1, FilterExportPalette(&r, image));
        EXPECT_EQ(c.count, r.paletteCount);
        HGLOBAL block = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(r.palette));
        ASSERT_NE(nullptr, block);
        EXPECT_EQ(3 * c.count, GlobalSize(block));
        const uint8_t *e = static_cast<const uint8_t *>(GlobalLock(block));
        EXPECT_EQ(0, e[0]);
        EXPECT_EQ(0, std::memcmp(e + 3, c.entry1, 3));
        GlobalUnlock(block);
        GlobalFree(block);
        BmpDestroy(image);
    }
    BmpImage *rgb = BmpCreate(BMP_RGB, 2, 2, 0, 0);
    FilterRequest r{};
    // Having no palette is not a failure: the call still returns 1, so callers have to look at the
    // handle before locking it.
    EXPECT_EQ(1, FilterExportPalette(&r, rgb));
    EXPECT_EQ(0u, r.palette) << "more than 8 bits: nothing to hand over";
    BmpDestroy(rgb);
}

}  // namespace
