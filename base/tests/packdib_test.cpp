// Packed DIBs checked against the system's own GDI (bitmaps made and read back
// with CreateDIBitmap, GetDIBits and GetBitmapBits), and the multimedia-file helpers
// against files and a recording I/O procedure.
#include <windows.h>
#include <mmsystem.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "base/base.h"
#include "testsupport/testfiles.h"

namespace {

/* ---- Headers ---------------------------------------------------------------- */

TEST(DibHeader, SizesAndColourTables) {
    // Rows are padded to 4 bytes: (width * bits + 31) / 32 * 4. For 10 pixels at 8 bits that is
    // 111 / 32 = 3, times 4 = 12 bytes, and 3 rows make 36. Three pixels at 16 bits need 6 bytes
    // and take 8.
    struct Case {
        const char *label;
        LONG width, height;
        WORD bits;
        DWORD colorsUsed;
        DWORD colors, tableBytes, imageSize;
    };
    const Case cases[] = {
        {"10 x 3 at 8 bits: rows of 12 bytes", 10, 3, 8, 0, 256, 1024, 36},
        {"24 bits have no table", 7, 2, 24, 0, 0, 0, 48},
        {"4 bits with 5 colours used", 9, 1, 4, 5, 5, 20, 8},
        {"1 bit, 10 wide: rows of 4 bytes", 10, 5, 1, 0, 2, 8, 20},
        {"4 bits default table", 8, 8, 4, 0, 16, 64, 32},
        {"32 bits", 3, 3, 32, 0, 0, 0, 36},
        {"16 bits, odd width pads", 3, 2, 16, 0, 0, 0, 16},
        {"top-down rows count once", 10, -3, 8, 0, 256, 1024, 36},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        BITMAPINFOHEADER h;
        // Filled with junk first, so that a field DibInitHeader leaves unset fails the comparisons
        // below.
        std::memset(&h, 0xCD, sizeof h);
        ASSERT_EQ(DibInitHeader(&h, c.width, c.height, c.bits), &h);
        // Set after the header is filled in. At 0 the full table of the depth counts (2, 16 or 256
        // colours); another value replaces it, so 5 colours take 5 * 4 = 20 bytes.
        h.biClrUsed = c.colorsUsed;
        EXPECT_EQ(h.biSize, 40u);
        EXPECT_EQ(h.biWidth, c.width);
        EXPECT_EQ(h.biHeight, c.height);
        EXPECT_EQ(h.biPlanes, 1);
        EXPECT_EQ(h.biBitCount, c.bits);
        EXPECT_EQ(h.biCompression, DWORD(BI_RGB));
        EXPECT_EQ(h.biSizeImage, c.imageSize);
        EXPECT_EQ(h.biXPelsPerMeter, 0);
        EXPECT_EQ(h.biYPelsPerMeter, 0);
        EXPECT_EQ(h.biClrImportant, 0u);
        EXPECT_EQ(DibNumColors(&h), c.colors);
        EXPECT_EQ(DibColorTableBytes(&h), c.tableBytes);
        EXPECT_EQ(DibGetTotalSize(&h), 40 + c.tableBytes + c.imageSize);

        // Both start at 99, so a format without a table must write 0 and not just leave them
        // alone.
        DWORD count = 99, bytes = 99;
        // No table or pixels lie behind h here. The returned pointers are compared as addresses
        // and must not be read through.
        RGBQUAD *table = DibGetColorTable(&h, &count, &bytes);
        EXPECT_EQ(count, c.colors);
        EXPECT_EQ(bytes, c.tableBytes);
        if (c.colors == 0) {
            EXPECT_EQ(table, nullptr);
        } else {
            EXPECT_EQ(reinterpret_cast<BYTE *>(table), reinterpret_cast<BYTE *>(&h) + 40);
        }
        EXPECT_EQ(static_cast<BYTE *>(DibGetBits(&h)), reinterpret_cast<BYTE *>(&h) + 40 + c.tableBytes);
    }
    EXPECT_EQ(DibGetTotalSize(nullptr), 0u);
    EXPECT_EQ(DibGetColorTable(nullptr, nullptr, nullptr), nullptr);
}

TEST(DibHeader, SizesPastThirtyTwoBitsAreRefused) {
    BITMAPINFOHEADER h;
    // One row is 2^30 * 32 = 2^35 bits, or 2^32 bytes, which no longer fits a DWORD; 32-bit
    // arithmetic would wrap it to 0 and make the size look small. Refusal is reported as size 0.
    DibInitHeader(&h, 0x40000000, 0x4000, 32);
    EXPECT_EQ(h.biSizeImage, 0u);
    EXPECT_EQ(DibGetTotalSize(&h), 0u);
    // A negative width is an error, while a negative height, as in the test above, means top-down
    // rows.
    DibInitHeader(&h, -5, 5, 8);
    EXPECT_EQ(DibGetTotalSize(&h), 0u);
    EXPECT_EQ(DibImageSize(0x7FFFFFFF, 0x7FFFFFFF, 0xFFFF), 0u);
}

/* ---- Blocks ------------------------------------------------------------------ */

class GlobalBlock {
public:
    // Takes over the handle and frees it at the end of the scope. A null handle is allowed,
    // because GlobalFreeAndClear accepts one.
    explicit GlobalBlock(HGLOBAL h = nullptr) : h_(h) {}
    ~GlobalBlock() { GlobalFreeAndClear(&h_); }
    // Copying is ruled out since two owners would free the same handle.
    GlobalBlock(const GlobalBlock &) = delete;
    GlobalBlock &operator=(const GlobalBlock &) = delete;
    HGLOBAL get() const { return h_; }
    // The pointer holds until the matching unlock; after that a moveable block may change its
    // address.
    BITMAPINFOHEADER *lock() { return static_cast<BITMAPINFOHEADER *>(GlobalLock(h_)); }
    void unlock() { GlobalUnlock(h_); }

private:
    HGLOBAL h_;
};

TEST(DibBlock, CreateFillsTheHeaderOfABlockOfTheTotalSize) {
    GlobalBlock dib(DibCreate(10, 3, 8));
    ASSERT_NE(dib.get(), nullptr);
    // At least, not exactly: GlobalSize may report more than was asked for. The 1024 bytes are 256
    // colours of 4 bytes.
    EXPECT_GE(GlobalSize(dib.get()), SIZE_T(40 + 1024 + 36));
    EXPECT_EQ(GlobalFlags(dib.get()) & GMEM_DISCARDED, 0u);
    BITMAPINFOHEADER h;
    ASSERT_EQ(DibGetHeader(dib.get(), &h), 1);
    EXPECT_EQ(h.biSize, 40u);
    EXPECT_EQ(h.biWidth, 10);
    EXPECT_EQ(h.biHeight, 3);
    EXPECT_EQ(h.biSizeImage, 36u);
    EXPECT_EQ(DibIsValid(dib.get()), 1);

    // The sizes that the header functions refuse must give no block at all.
    EXPECT_EQ(DibCreate(0x40000000, 0x4000, 32), nullptr);
    EXPECT_EQ(DibCreate(-3, 3, 8), nullptr);
    EXPECT_EQ(DibGetHeader(nullptr, &h), 0);
}

TEST(DibBlock, ValidityChecksTheHeaderAndTheBlockSize) {
    // All cases are 8-bit, and at 4 x 4 the pixels take 4 rows of 4 bytes, 16 in all. With the
    // full table the block needs 40 + 1024 + 16 = 1080 bytes; with 2 colours 40 + 8 + 16 = 64 are
    // enough.
    struct Case {
        const char *label;
        DWORD headerSize;
        LONG width, height;
        DWORD colorsUsed;
        SIZE_T blockSize;
        int valid;
    };
    const Case cases[] = {
        {"exact size", 40, 4, 4, 0, 40 + 1024 + 16, 1},
        {"header of 12 bytes", 12, 4, 4, 0, 40 + 1024 + 16, 0},
        {"zero width", 40, 0, 4, 0, 40 + 1024 + 16, 0},
        {"zero height", 40, 4, 0, 0, 40 + 1024 + 16, 0},
        {"pixels cut short", 40, 4, 4, 0, 40 + 1024 + 15, 0},
        {"colour table claims more than the block", 40, 4, 4, 0x10000000, 40 + 1024 + 16, 0},
        {"smaller table fits", 40, 4, 4, 2, 40 + 8 + 16, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        GlobalBlock dib(GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, c.blockSize));
        ASSERT_NE(dib.get(), nullptr);
        BITMAPINFOHEADER *h = dib.lock();
        DibInitHeader(h, c.width, c.height, 8);
        // Overwritten after DibInitHeader, which sets a header size of 40, so that the bad values
        // reach the check.
        h->biSize = c.headerSize;
        h->biClrUsed = c.colorsUsed;
        dib.unlock();
        EXPECT_EQ(DibIsValid(dib.get()), c.valid);
        HDC screen = GetDC(nullptr);
        HBITMAP bitmap = DibCreateBitmap(screen, dib.get());
        ReleaseDC(nullptr, screen);
        // DibCreateBitmap has to refuse exactly the blocks that DibIsValid rejects, instead of
        // reading past their end.
        EXPECT_EQ(bitmap != nullptr, c.valid == 1);
        if (bitmap) DeleteObject(bitmap);
    }
    EXPECT_EQ(DibIsValid(nullptr), 0);
}

TEST(DibBlock, GlobalFreeAndClearAndSizeFromPoints) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(h, nullptr);
    GlobalFreeAndClear(&h);
    EXPECT_EQ(h, nullptr);
    GlobalFreeAndClear(&h);  // nothing to free
    GlobalFreeAndClear(nullptr);

    // Starts at 7 x 7 so that both fields must be written. The result is first point minus second,
    // with its sign: 10 - 4 = 6 and 3 - 8 = -5.
    SIZE size = {7, 7};
    SizeFromPoints(10, 3, 4, 8, &size);
    EXPECT_EQ(size.cx, 6);
    EXPECT_EQ(size.cy, -5);
}

/* ---- Against the system's GDI -------------------------------------------------- */

// A packed 24-bit DIB whose pixel (x, y) (y from the bottom) is a colour of its own.
HGLOBAL MakeRgbDib(int width, int height) {
    // The caller owns the returned block. The colour formulas fit a byte up to 7 x 5 pixels: blue
    // reaches 6 * 40 + 5 = 245 and green 4 * 50 + 10 = 210; larger images would wrap.
    HGLOBAL dib = DibCreate(width, height, 24);
    auto *h = static_cast<BITMAPINFOHEADER *>(GlobalLock(dib));
    BYTE *bits = static_cast<BYTE *>(DibGetBits(h));
    const int row = (width * 24 + 31) / 32 * 4;
    // Clears the padding as well. At width 5 a row has 15 bytes of pixels and 1 of padding, and a
    // later test compares whole rows with memcmp.
    std::memset(bits, 0, static_cast<size_t>(row) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            BYTE *p = bits + y * row + x * 3;
            p[0] = static_cast<BYTE>(x * 40 + 5);   // blue
            p[1] = static_cast<BYTE>(y * 50 + 10);  // green
            p[2] = static_cast<BYTE>(200 - x * y);  // red
        }
    }
    GlobalUnlock(dib);
    return dib;
}

// The bitmap's pixels read back by GDI as top-down 32-bit values 0x00RRGGBB.
std::vector<DWORD> ReadPixels(HBITMAP bitmap, int width, int height) {
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    // The negative height asks GDI for top-down rows, so that pixels[0] is the top-left pixel.
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    std::vector<DWORD> pixels(static_cast<size_t>(width) * height);
    HDC screen = GetDC(nullptr);
    const int lines = GetDIBits(screen, bitmap, 0, height, pixels.data(), &info, DIB_RGB_COLORS);
    ReleaseDC(nullptr, screen);
    // EXPECT rather than ASSERT, because a fatal gtest assertion cannot be used in a function that
    // returns a value.
    EXPECT_EQ(lines, height);
    // The high byte of a 32-bit pixel carries no colour and may hold anything, so it is cleared
    // before comparing.
    for (DWORD &p : pixels) p &= 0xFFFFFF;
    return pixels;
}

TEST(DibGdi, RgbDibMakesAnExactDeviceBitmapAndComesBack) {
    const int width = 5, height = 3;
    GlobalBlock dib(MakeRgbDib(width, height));
    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = DibCreateBitmap(screen, dib.get());
    ReleaseDC(nullptr, screen);
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm;
    ASSERT_EQ(GetObjectA(bitmap, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, width);
    EXPECT_EQ(bm.bmHeight, height);

    const std::vector<DWORD> pixels = ReadPixels(bitmap, width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            SCOPED_TRACE("pixel " + std::to_string(x) + "," + std::to_string(y));
            // The pixels are top-down but the DIB's formula counts rows from the bottom. Pixel 1,0
            // therefore uses row 2: red 200 - 2 = 198, green 110, blue 45.
            const int fromBottom = height - 1 - y;
            const DWORD expected =
                static_cast<DWORD>((200 - x * fromBottom) << 16 | (fromBottom * 50 + 10) << 8 | (x * 40 + 5));
            EXPECT_EQ(pixels[y * width + x], expected);
        }
    }

    // And back to a packed DIB at 24 bits: the same bytes as the original.
    GlobalBlock back(DibFromBitmap(bitmap, 0, 24, nullptr));
    ASSERT_NE(back.get(), nullptr);
    EXPECT_EQ(DibIsValid(back.get()), 1);
    BITMAPINFOHEADER *a = static_cast<BITMAPINFOHEADER *>(GlobalLock(dib.get()));
    BITMAPINFOHEADER *b = back.lock();
    EXPECT_EQ(b->biWidth, width);
    EXPECT_EQ(b->biHeight, height);
    EXPECT_EQ(b->biBitCount, 24);
    EXPECT_EQ(b->biSizeImage, 48u);
    // 48 bytes are 3 rows of 16, padding included.
    EXPECT_EQ(std::memcmp(DibGetBits(a), DibGetBits(b), 48), 0);
    EXPECT_EQ(GlobalSize(back.get()), SIZE_T(40 + 48));
    back.unlock();
    GlobalUnlock(dib.get());

    // With the reserve flag the pixel area is half as large again.
    GlobalBlock reserved(DibFromBitmap(bitmap, 1, 24, nullptr));
    ASSERT_NE(reserved.get(), nullptr);
    // 48 bytes of pixels plus half of that, 24, make 72.
    EXPECT_EQ(GlobalSize(reserved.get()), SIZE_T(40 + 72));

    // Bits 0 take the bitmap's own planes times bits.
    GlobalBlock own(DibFromBitmap(bitmap, 0, 0, nullptr));
    ASSERT_NE(own.get(), nullptr);
    BITMAPINFOHEADER h;
    ASSERT_EQ(DibGetHeader(own.get(), &h), 1);
    EXPECT_EQ(h.biBitCount, bm.bmPlanes * bm.bmBitsPixel);
    DeleteObject(bitmap);

    EXPECT_EQ(DibFromBitmap(nullptr, 0, 24, nullptr), nullptr);
}

TEST(DibGdi, EightBitDibTakesItsColoursFromItsTable) {
    const int width = 4, height = 2;
    GlobalBlock dib(DibCreate(width, height, 8));
    BITMAPINFOHEADER *h = dib.lock();
    // Must be set before the table and pixel addresses are taken. With 4 colours the pixels start
    // at 40 + 16 = 56; with 0 they would start at 40 + 1024.
    h->biClrUsed = 4;
    RGBQUAD *table = DibGetColorTable(h, nullptr, nullptr);
    // RGBQUAD lists blue, green, red, so the entries are red, green, blue and a dark mixed colour
    // whose three parts differ, which exposes swapped channels.
    const RGBQUAD colors[4] = {{0, 0, 255, 0}, {0, 255, 0, 0}, {255, 0, 0, 0}, {16, 32, 48, 0}};
    std::memcpy(table, colors, sizeof colors);
    BYTE *bits = static_cast<BYTE *>(DibGetBits(h));
    const BYTE indices[2][4] = {{0, 1, 2, 3}, {3, 3, 1, 0}};  // bottom row first
    std::memcpy(bits, indices, sizeof indices);
    dib.unlock();

    HPALETTE palette = DibCreatePalette(dib.get());
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY entries[8];
    // Eight entries are asked for and four come back, which shows that the palette has the size of
    // the table in use and not 256.
    ASSERT_EQ(GetPaletteEntries(palette, 0, 8, entries), 4u);
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(entries[i].peRed, colors[i].rgbRed);
        EXPECT_EQ(entries[i].peGreen, colors[i].rgbGreen);
        EXPECT_EQ(entries[i].peBlue, colors[i].rgbBlue);
        EXPECT_EQ(entries[i].peFlags, 0);
    }
    DeleteObject(palette);

    HDC screen = GetDC(nullptr);
    HBITMAP bitmap = DibCreateBitmap(screen, dib.get());
    ReleaseDC(nullptr, screen);
    ASSERT_NE(bitmap, nullptr);
    const std::vector<DWORD> pixels = ReadPixels(bitmap, width, height);
    DeleteObject(bitmap);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            // Row 0 of the indices is the bottom one, while the pixels read back start at the top.
            const RGBQUAD &c = colors[indices[height - 1 - y][x]];
            EXPECT_EQ(pixels[y * width + x], DWORD(c.rgbRed << 16 | c.rgbGreen << 8 | c.rgbBlue))
                << x << "," << y;
        }
    }
}

TEST(DibGdi, PaletteNeedsAColourTableAndAFortyByteHeader) {
    GlobalBlock rgb(DibCreate(2, 2, 24));
    EXPECT_EQ(DibCreatePalette(rgb.get()), nullptr);
    GlobalBlock small(DibCreate(2, 2, 8));
    // The block itself is large enough; the header size alone must make the call fail.
    small.lock()->biSize = 12;
    small.unlock();
    EXPECT_EQ(DibCreatePalette(small.get()), nullptr);
}

TEST(DibGdi, OneBitDibBecomesAnUprightMonochromeBitmapWithTwoByteRows) {
    const int width = 10, height = 3;
    GlobalBlock dib(DibCreate(width, height, 1));
    BITMAPINFOHEADER *h = dib.lock();
    // A colour table that is not black and white: the monochrome bitmap ignores it.
    RGBQUAD *table = DibGetColorTable(h, nullptr, nullptr);
    // Entry 0 is red and entry 1 green, so a conversion that used the table would not give the
    // pure black and white checked at the end.
    table[0] = {0, 0, 255, 0};
    table[1] = {0, 255, 0, 0};
    BYTE *bits = static_cast<BYTE *>(DibGetBits(h));
    // Source rows 4 bytes apart, the bottom row first; each row different.
    const BYTE rows[3][4] = {{0xC0, 0x40, 0xEE, 0xEE}, {0x81, 0x80, 0xEE, 0xEE}, {0xFF, 0xC0, 0xEE, 0xEE}};
    std::memcpy(bits, rows, sizeof rows);
    dib.unlock();

    // No device context is passed: the one-bit case has to work without one.
    HBITMAP bitmap = DibCreateBitmap(nullptr, dib.get());
    ASSERT_NE(bitmap, nullptr);
    BITMAP bm;
    ASSERT_EQ(GetObjectA(bitmap, sizeof bm, &bm), int(sizeof bm));
    EXPECT_EQ(bm.bmWidth, width);
    EXPECT_EQ(bm.bmHeight, height);
    EXPECT_EQ(bm.bmPlanes, 1);
    EXPECT_EQ(bm.bmBitsPixel, 1);
    EXPECT_EQ(bm.bmWidthBytes, 2);
    BYTE device[6] = {};
    ASSERT_EQ(GetBitmapBits(bitmap, sizeof device, device), LONG(sizeof device));
    // Top row first: the DIB's last row, then upwards. Bits past the width are
    // whatever the source held.
    const BYTE expected[6] = {0xFF, 0xC0, 0x81, 0x80, 0xC0, 0x40};
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(i);
        // The first byte of a row holds 8 pixels and the second the remaining 2 in its top bits,
        // hence 0xC0.
        const BYTE mask = (i % 2) ? 0xC0 : 0xFF;  // the 10 pixels that count
        EXPECT_EQ(device[i] & mask, expected[i] & mask);
    }
    // Drawn on a colour surface, 0 is black and 1 is white.
    const std::vector<DWORD> pixels = ReadPixels(bitmap, width, height);
    EXPECT_EQ(pixels[0], 0xFFFFFFu);              // top row, x 0: bit set
    EXPECT_EQ(pixels[2 * width + 2], 0u);         // bottom row, x 2: clear
    EXPECT_EQ(pixels[1 * width + 3], 0u);         // middle row 0x81 0x80: x 3 clear,
    EXPECT_EQ(pixels[1 * width + 7], 0xFFFFFFu);  // x 7 and x 8 set
    EXPECT_EQ(pixels[1 * width + 8], 0xFFFFFFu);
    EXPECT_EQ(pixels[1 * width + 9], 0u);
    DeleteObject(bitmap);
}

TEST(DibGdi, StretchDrawPaintsTheDibScaled) {
    GlobalBlock dib(MakeRgbDib(2, 2));
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 4;
    // Top-down, so that p[0] below is the top-left pixel of the section.
    info.bmiHeader.biHeight = -4;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HBITMAP section = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    HDC memory = CreateCompatibleDC(nullptr);
    HGDIOBJ old = SelectObject(memory, section);
    EXPECT_EQ(DibStretchDraw(memory, 0, 0, 4, 4, 0, 0, 2, 2, dib.get(), SRCCOPY), 1);
    // GDI may still hold the drawing in its batch; it must be finished before the section's memory
    // is read directly.
    GdiFlush();
    const DWORD *p = static_cast<const DWORD *>(bits);
    // Top-left 2 x 2 block shows the DIB's top-left pixel (x 0, row 1 from the bottom).
    const DWORD topLeft = (200u << 16) | (60u << 8) | 5u;
    const DWORD bottomRight = (200u << 16) | (10u << 8) | 45u;
    EXPECT_EQ(p[0] & 0xFFFFFF, topLeft);
    EXPECT_EQ(p[1 * 4 + 1] & 0xFFFFFF, topLeft);
    EXPECT_EQ(p[3 * 4 + 3] & 0xFFFFFF, bottomRight);
    EXPECT_EQ(DibStretchDraw(memory, 0, 0, 4, 4, 0, 0, 2, 2, nullptr, SRCCOPY), 0);
    // The section must be out of the device context before it can be deleted.
    SelectObject(memory, old);
    DeleteDC(memory);
    DeleteObject(section);
}

/* ---- Multimedia files -------------------------------------------------------- */

// An unbuffered file over memory whose reads and writes are recorded.
struct Recorder {
    std::vector<char> data;
    LONG position = 0;
    std::vector<LONG> reads, writes;
    // -1 means no limit. RecordingProc lowers it by the bytes it gives, so it spans several reads.
    LONG readLimit = -1;  // total bytes the file gives before it runs dry
};

LRESULT CALLBACK RecordingProc(LPSTR record, UINT message, LPARAM a, LPARAM b) {
    MMIOINFO *info = reinterpret_cast<MMIOINFO *>(record);
    // OpenRecorder stored the recorder's address in adwInfo[0]. The Recorder must therefore
    // outlive the open handle.
    Recorder &r = *reinterpret_cast<Recorder *>(info->adwInfo[0]);
    switch (message) {
        case MMIOM_OPEN:
        case MMIOM_CLOSE:
            return 0;
        case MMIOM_READ: {
            LONG n = static_cast<LONG>(b);
            // Cut twice: first to what is left of the data, then to what is left of the limit. At
            // the end of the data n becomes 0, which the caller sees as end of file.
            if (n > static_cast<LONG>(r.data.size()) - r.position)
                n = static_cast<LONG>(r.data.size()) - r.position;
            if (r.readLimit >= 0 && n > r.readLimit) n = r.readLimit;
            if (r.readLimit >= 0) r.readLimit -= n;
            std::memcpy(reinterpret_cast<char *>(a), r.data.data() + r.position, n);
            r.position += n;
            // Logs the size asked for, not the size given, since the test is about how the copy
            // divides its requests.
            r.reads.push_back(static_cast<LONG>(b));
            return n;
        }
        case MMIOM_WRITE:
        case MMIOM_WRITEFLUSH: {
            const LONG n = static_cast<LONG>(b);
            // Grows the data when the write ends past it; writing inside it keeps the length.
            if (r.data.size() < static_cast<size_t>(r.position + n)) r.data.resize(r.position + n);
            std::memcpy(r.data.data() + r.position, reinterpret_cast<const char *>(a), n);
            r.position += n;
            r.writes.push_back(n);
            return n;
        }
        case MMIOM_SEEK: {
            // The a parameter is the offset and b its origin. The new position is also the return
            // value, as mmioSeek callers expect.
            const LONG base = b == SEEK_SET   ? 0
                              : b == SEEK_CUR ? r.position
                                              : static_cast<LONG>(r.data.size());
            r.position = base + static_cast<LONG>(a);
            return r.position;
        }
    }
    return 0;
}

HMMIO OpenRecorder(Recorder &r) {
    MMIOINFO info = {};
    // With no buffer set and no MMIO_ALLOCBUF flag the file is unbuffered, so each mmioRead and
    // mmioWrite reaches the procedure with its own size. Buffered access would hide the chunk
    // sizes the test checks.
    info.pIOProc = RecordingProc;
    info.adwInfo[0] = static_cast<DWORD>(reinterpret_cast<uintptr_t>(&r));
    return mmioOpenA(nullptr, &info, MMIO_READWRITE);
}

TEST(Mmio, CopyGoesInChunksOfAtMost8192Bytes) {
    Recorder source, destination;
    source.data.resize(20000);
    for (size_t i = 0; i < source.data.size(); ++i) source.data[i] = static_cast<char>(i * 13 + 1);
    HMMIO in = OpenRecorder(source);
    HMMIO out = OpenRecorder(destination);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);

    EXPECT_EQ(MmioCopy(out, in, 20000), 1);
    // 20000 - 2 * 8192 = 3616 is left for the last chunk.
    EXPECT_EQ(source.reads, (std::vector<LONG>{8192, 8192, 3616}));
    EXPECT_EQ(destination.writes, (std::vector<LONG>{8192, 8192, 3616}));
    EXPECT_EQ(destination.data, source.data);

    // A count of zero or less is answered with 0, the same as a failure.
    EXPECT_EQ(MmioCopy(out, in, 0), 0);
    EXPECT_EQ(MmioCopy(out, in, -5), 0);

    // A source that runs dry is a short read.
    mmioSeek(in, 0, SEEK_SET);
    mmioSeek(out, 0, SEEK_SET);
    // The first chunk uses 8192 of the 10000 bytes, so the second gets just 1808 of the 8192 it
    // asks for.
    source.readLimit = 10000;
    EXPECT_EQ(MmioCopy(out, in, 20000), 0);

    // The whole file, from the start, whatever the positions were.
    source.readLimit = -1;
    // Clearing the data leaves the recorder's position where it was. A copy that did not rewind
    // the output would write further on and leave zero bytes in front.
    destination.data.clear();
    mmioSeek(in, 1234, SEEK_SET);
    EXPECT_EQ(MmioCopyFile(out, in), 1);
    EXPECT_EQ(destination.data, source.data);
    EXPECT_EQ(MmioGetSize(in), 20000);
    mmioClose(in, 0);
    mmioClose(out, 0);
}

class MmioFiles : public ::testing::Test {
protected:
    std::string Path(const std::string &name) const { return folder_.path() + "\\" + name; }
    testfiles::TempDir folder_{"mmio"};
};

TEST_F(MmioFiles, SizesExistenceAndDeletion) {
    const std::string file = Path("seven.bin");
    testfiles::WriteText(file, "1234567");
    testfiles::MakeDirs(Path("sub"));

    // A file without content has size 0, so -1 is what tells a missing file or name from an empty
    // file.
    EXPECT_EQ(MmioGetFileSize(file.c_str()), 7);
    EXPECT_EQ(MmioGetFileSize(Path("missing.bin").c_str()), -1);
    EXPECT_EQ(MmioGetFileSize(""), -1);
    EXPECT_EQ(MmioGetFileSize(nullptr), -1);

    struct Case {
        const char *label;
        std::string name;
        int exists;
    };
    // A directory exists on disk but must not count as a file.
    const Case cases[] = {
        {"existing file", file, 1},
        {"missing file", Path("missing.bin"), 0},
        {"empty name", "", 0},
        {"a directory", Path("sub"), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(MmioFileExists(c.name.c_str()), c.exists);
    }
    EXPECT_EQ(MmioFileExists(nullptr), 0);

    // mmioOpenA takes a non-const string, so the name is copied into a writable buffer.
    char name[MAX_PATH];
    std::strcpy(name, file.c_str());
    HMMIO open = mmioOpenA(name, nullptr, MMIO_READ);
    ASSERT_NE(open, nullptr);
    char c;
    // Two single-byte reads put the position at 2, which MmioGetSize must leave in place although
    // it reports the whole length.
    mmioRead(open, &c, 1);
    mmioRead(open, &c, 1);
    EXPECT_EQ(MmioGetSize(open), 7);
    EXPECT_EQ(mmioSeek(open, 0, SEEK_CUR), 2) << "the position is kept";
    mmioClose(open, 0);
    EXPECT_EQ(MmioGetSize(nullptr), -1);

    EXPECT_EQ(MmioDeleteFile(file.c_str()), 1);
    EXPECT_EQ(MmioFileExists(file.c_str()), 0);
    // The file is gone by now, so deleting it once more reports failure.
    EXPECT_EQ(MmioDeleteFile(file.c_str()), 0);
    EXPECT_EQ(MmioDeleteFile(""), 0);
}

TEST_F(MmioFiles, CopyFileOfAnEmptySourceSucceeds) {
    const std::string from = Path("empty.bin"), to = Path("copy.bin");
    testfiles::WriteText(from, "");
    char a[MAX_PATH], b[MAX_PATH];
    std::strcpy(a, from.c_str());
    std::strcpy(b, to.c_str());
    HMMIO in = mmioOpenA(a, nullptr, MMIO_READ);
    HMMIO out = mmioOpenA(b, nullptr, MMIO_CREATE | MMIO_READWRITE);
    ASSERT_NE(in, nullptr);
    ASSERT_NE(out, nullptr);
    // MmioCopy answers 0 when asked for 0 bytes, so MmioCopyFile must not pass that on as a
    // failure for an empty source.
    EXPECT_EQ(MmioCopyFile(out, in), 1);
    // Both are closed before the size is looked up by name, so that the check sees the finished
    // file.
    mmioClose(in, 0);
    mmioClose(out, 0);
    EXPECT_EQ(MmioGetFileSize(to.c_str()), 0);
}

}  // namespace
