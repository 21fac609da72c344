// Packed device-independent bitmaps and multimedia-file helpers.
#include "base/packdib.h"

#include <cstdint>
#include <cstring>
#include <vector>

#include "base/utils.h"

namespace {

// Builds, checks, draws and converts bitmaps kept as one global block (header, colour table,
// pixels), and measures and copies multimedia files. The header helpers do the size arithmetic, in
// 64 bits where a product could wrap, and the handle operations rest on them. Drawing and
// conversion from a handle go through LockValid, which compares what the header describes with the
// real block size before pixels or colours are read. A successful LockValid leaves the block
// locked, so its caller must unlock it. Palettes made for one operation are selected, realized,
// deselected and then deleted, in that order.
constexpr DWORD kHeaderSize = sizeof(BITMAPINFOHEADER);
static_assert(sizeof(BITMAPINFOHEADER) == 40, "the packed header is the published 40-byte layout");
static_assert(sizeof(RGBQUAD) == 4, "colour-table entries are 4 bytes");

constexpr LONG kCopyBuffer = 8192;
constexpr int kIdentityMax = 16000;
constexpr int kIdentityMin = 32;

// Stands for a size no block can have; sums of it with header sizes cannot wrap.
constexpr uint64_t kHuge = uint64_t(1) << 62;

// Bytes of the pixel rows, each padded to 4 bytes. At 24 bits a width of 10 gives 240 bits, (240 +
// 31) / 32 = 8 words, so 32 bytes a row. A negative width yields kHuge, which every caller turns
// into a refusal or a size of 0.
uint64_t ImageSize64(LONG width, LONG height, WORD bits) {
    if (width < 0) return kHuge;
    // The height is widened before it is negated, because the lowest LONG has no positive
    // counterpart in 32 bits. A negative height marks top-down rows and needs as many bytes as its
    // positive twin.
    const uint64_t rows = height < 0 ? static_cast<uint64_t>(-static_cast<int64_t>(height)) : height;
    const uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
    // Dividing the limit tests the product without forming it, since rowBytes * rows could pass 64
    // bits.
    if (rows != 0 && rowBytes > kHuge / rows) return kHuge;
    return rowBytes * rows;
}

// Bytes the block must hold for the header, its colour table and its pixels.
uint64_t RequiredSize(const BITMAPINFOHEADER *h) {
    const uint64_t table = static_cast<uint64_t>(DibNumColors(h)) * sizeof(RGBQUAD);
    // Uncompressed sizes are computed from the dimensions, so a wrong biSizeImage does no harm.
    // For other compressions the dimensions do not tell the length and the stored size is used.
    const uint64_t pixels = (h->biCompression == BI_RGB || h->biCompression == BI_BITFIELDS)
                                ? ImageSize64(h->biWidth, h->biHeight, h->biBitCount)
                                : h->biSizeImage;
    return static_cast<uint64_t>(h->biSize) + table + pixels;
}

// The block locked when it holds a 40-byte header and everything that header
// describes; null otherwise (and the block is left unlocked).
BITMAPINFOHEADER *LockValid(HGLOBAL dib) {
    if (!dib) return nullptr;
    auto *h = static_cast<BITMAPINFOHEADER *>(GlobalLock(dib));
    if (!h) return nullptr;
    const SIZE_T blockSize = GlobalSize(dib);
    // The order matters: the block must be known to hold 40 bytes before any header field is read.
    // The header size must be exactly 40 because the colour table is looked up at that fixed
    // offset.
    if (blockSize < kHeaderSize || h->biSize != kHeaderSize || h->biWidth == 0 || h->biHeight == 0 ||
        RequiredSize(h) > blockSize) {
        GlobalUnlock(dib);
        return nullptr;
    }
    return h;
}

// A logical palette of colours, with room for the entries that follow the header.
struct PaletteBuffer {
    // LOGPALETTE already contains one entry, so the buffer has one to spare. The count is stored
    // in a WORD, so callers must keep it to 65535 or less.
    explicit PaletteBuffer(DWORD count) : bytes(sizeof(LOGPALETTE) + count * sizeof(PALETTEENTRY)) {
        log()->palVersion = 0x300;
        log()->palNumEntries = static_cast<WORD>(count);
    }
    LOGPALETTE *log() { return reinterpret_cast<LOGPALETTE *>(bytes.data()); }
    PALETTEENTRY *entries() { return log()->palPalEntry; }
    std::vector<BYTE> bytes;
};

// Expects a header that LockValid accepted, so that the whole table lies inside the block. The
// caller owns the palette returned.
HPALETTE PaletteOfTable(const BITMAPINFOHEADER *h) {
    const DWORD count = DibNumColors(h);
    if (count == 0 || count > 0xFFFF) return nullptr;
    const auto *table = reinterpret_cast<const RGBQUAD *>(reinterpret_cast<const BYTE *>(h) + kHeaderSize);
    PaletteBuffer palette(count);
    for (DWORD i = 0; i < count; ++i) {
        // Copied field by field because RGBQUAD stores blue first and PALETTEENTRY red first.
        palette.entries()[i] = {table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue, 0};
    }
    return CreatePalette(palette.log());
}

// Stands in for the colour table of a DIB that has none: a 3-3-2 colour cube.
HPALETTE CubePalette() {
    PaletteBuffer palette(256);
    for (int i = 0; i < 256; ++i) {
        // Red takes the low three bits, green the next three and blue the top two. Index 100 gives
        // 4, 4 and 1, hence the colour (128, 128, 64); the last index gives (224, 224, 192).
        palette.entries()[i] = {static_cast<BYTE>((i % 8) * 32), static_cast<BYTE>(((i / 8) % 8) * 32),
                                static_cast<BYTE>((i / 64) * 64), 0};
    }
    return CreatePalette(palette.log());
}

// Monochrome device bitmaps take top-down rows padded to 2 bytes.
HBITMAP MonochromeBitmap(const BITMAPINFOHEADER *h) {
    const LONG width = h->biWidth;
    const LONG rows = h->biHeight < 0 ? -h->biHeight : h->biHeight;
    // For a width of 40 a source row takes 8 bytes and a device row 6. The device row is never the
    // longer one, so copying deviceRow bytes stays within the source row.
    const size_t sourceRow = (static_cast<size_t>(width) + 31) / 32 * 4;
    const size_t deviceRow = DibMonoRowBytes(width);
    const BYTE *bits = static_cast<const BYTE *>(DibGetBits(const_cast<BITMAPINFOHEADER *>(h)));
    std::vector<BYTE> buffer(deviceRow * rows);
    for (LONG y = 0; y < rows; ++y) {
        // A positive height means the bottom row is stored first, so the order is reversed: with 3
        // rows, output row 0 comes from stored row 2.
        const LONG from = h->biHeight < 0 ? y : rows - 1 - y;
        std::memcpy(&buffer[deviceRow * y], bits + sourceRow * from, deviceRow);
    }
    return CreateBitmap(width, rows, 1, 1, buffer.data());
}

}  // namespace

/* ---- Headers ---- */

DWORD DibNumColors(const BITMAPINFOHEADER *header) {
    if (!header) return 0;
    // An explicit count wins over the bit depth and is returned unchecked, so callers that fill
    // fixed or WORD-sized tables must limit it themselves.
    if (header->biClrUsed != 0) return header->biClrUsed;
    switch (header->biBitCount) {
        case 1:
            return 2;
        case 4:
            return 16;
        case 8:
            return 256;
        default:
            return 0;
    }
}

DWORD DibColorTableBytes(const BITMAPINFOHEADER *header) { return DibNumColors(header) * sizeof(RGBQUAD); }

// A null header counts as having no colours, so the outputs become 0 and the header is not
// touched.
RGBQUAD *DibGetColorTable(BITMAPINFOHEADER *header, DWORD *count, DWORD *bytes) {
    const DWORD n = DibNumColors(header);
    if (count) *count = n;
    if (bytes) *bytes = n * sizeof(RGBQUAD);
    if (n == 0) return nullptr;
    return reinterpret_cast<RGBQUAD *>(reinterpret_cast<BYTE *>(header) + kHeaderSize);
}

// Depends on biSize, biClrUsed and biBitCount being set already; changing one of them later moves
// the place where the pixels are expected. A plain 8-bit header gives 40 + 256 * 4 = 1064.
void *DibGetBits(BITMAPINFOHEADER *header) {
    if (!header) return nullptr;
    return reinterpret_cast<BYTE *>(header) + header->biSize + DibColorTableBytes(header);
}

DWORD DibImageSize(LONG width, LONG height, WORD bitsPerPixel) {
    const uint64_t size = ImageSize64(width, height, bitsPerPixel);
    // 0 stands for an overflow but is also the true size of an empty image, so a caller that must
    // tell them apart has to look at the dimensions.
    return size > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(size);
}

// A width of 17 gives (17 + 15) / 16 = 2 words, so 4 bytes.
DWORD DibMonoRowBytes(LONG width) { return width > 0 ? (static_cast<DWORD>(width) + 15) / 16 * 2 : 0; }

DWORD DibGetTotalSize(const BITMAPINFOHEADER *header) {
    if (!header) return 0;
    // The image is counted as uncompressed, whatever biCompression and biSizeImage say.
    const uint64_t image = ImageSize64(header->biWidth, header->biHeight, header->biBitCount);
    const uint64_t total =
        static_cast<uint64_t>(header->biSize) + static_cast<uint64_t>(DibNumColors(header)) * 4 + image;
    return total > 0xFFFFFFFFu ? 0 : static_cast<DWORD>(total);
}

BITMAPINFOHEADER *DibInitHeader(BITMAPINFOHEADER *header, LONG width, LONG height, WORD bitsPerPixel) {
    if (!header) return header;
    // Clearing first also zeroes biClrUsed, so the colour count then follows from the bit depth.
    std::memset(header, 0, kHeaderSize);
    header->biSize = kHeaderSize;
    header->biWidth = width;
    header->biHeight = height;
    header->biPlanes = 1;
    header->biBitCount = bitsPerPixel;
    header->biCompression = BI_RGB;
    header->biSizeImage = DibImageSize(width, height, bitsPerPixel);
    return header;
}

/* ---- Packed DIBs ---- */

int DibIsValid(HGLOBAL dib) {
    BITMAPINFOHEADER *h = LockValid(dib);
    if (!h) return 0;
    GlobalUnlock(dib);
    return 1;
}

HGLOBAL DibCreate(LONG width, LONG height, WORD bitsPerPixel) {
    BITMAPINFOHEADER header;
    DibInitHeader(&header, width, height, bitsPerPixel);
    const DWORD total = DibGetTotalSize(&header);
    // A zero width or height is let through and gives a block without pixels, which LockValid will
    // later refuse.
    if (total == 0 || (header.biSizeImage == 0 && width != 0 && height != 0 && bitsPerPixel != 0)) {
        return nullptr;  // the size does not fit in 32 bits
    }
    HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_SHARE, total);
    if (!dib) return nullptr;
    void *p = GlobalLock(dib);
    if (!p) {
        GlobalFree(dib);
        return nullptr;
    }
    std::memcpy(p, &header, kHeaderSize);
    GlobalUnlock(dib);
    return dib;
}

int DibGetHeader(HGLOBAL dib, BITMAPINFOHEADER *header) {
    if (!dib || !header) return 0;
    void *p = GlobalLock(dib);
    if (!p) return 0;
    // Only the block size is checked here, not the header's contents. The caller's header is left
    // alone when the block is too small.
    const bool fits = GlobalSize(dib) >= kHeaderSize;
    if (fits) std::memcpy(header, p, kHeaderSize);
    GlobalUnlock(dib);
    return fits ? 1 : 0;
}

// Asks GetDIBits twice: first without a buffer, to complete the header and learn the image size,
// then for the rows themselves once the block exists. The caller owns the block returned and keeps
// ownership of the bitmap and palette passed in.
HGLOBAL DibFromBitmap(HBITMAP bitmap, int reserve, WORD bitsPerPixel, HPALETTE palette) {
    BITMAP bm;
    if (!bitmap || GetObjectA(bitmap, sizeof bm, &bm) != sizeof bm) return nullptr;
    const WORD bits = bitsPerPixel ? bitsPerPixel : static_cast<WORD>(bm.bmPlanes * bm.bmBitsPixel);

    HDC dc = GetDC(nullptr);
    if (!dc) return nullptr;
    HPALETTE created = nullptr;
    HPALETTE used = palette;
    if (!used && (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) {
        // Without a palette of the caller's, read the device's own entries as they are.
        int entries = GetDeviceCaps(dc, SIZEPALETTE);
        if (entries > kIdentityMax) entries = kIdentityMax;
        if (entries >= kIdentityMin) {
            PaletteBuffer identity(static_cast<DWORD>(entries));
            for (int i = 0; i < entries; ++i) {
                // With PC_EXPLICIT the entry's low word is a hardware palette index, split here
                // over red and green: index 300 becomes red 44 and green 1.
                identity.entries()[i] = {static_cast<BYTE>(i & 0xFF), static_cast<BYTE>(i >> 8), 0,
                                         PC_EXPLICIT};
            }
            created = CreatePalette(identity.log());
            used = created;
        }
    }
    HPALETTE oldPalette = nullptr;
    if (used) {
        oldPalette = SelectPalette(dc, used, FALSE);
        RealizePalette(dc);
    }

    HGLOBAL dib = nullptr;
    // Room for 256 colours follows the header because GetDIBits may write a colour table directly
    // behind it.
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colors[256];
    } info = {};
    DibInitHeader(&info.header, bm.bmWidth, bm.bmHeight, bits);
    if (GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight), nullptr,
                  reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS)) {
        if (info.header.biSizeImage == 0) {
            info.header.biSizeImage =
                DibImageSize(info.header.biWidth, info.header.biHeight, info.header.biBitCount);
        }
        const DWORD colors = DibNumColors(&info.header) > 256 ? 256 : DibNumColors(&info.header);
        // The stored count is limited like `colors`, so DibGetBits later finds the pixels at the
        // offset used below.
        info.header.biClrUsed = info.header.biClrUsed > 256 ? 256 : info.header.biClrUsed;
        // With reserve set, an image of 1000 bytes gets 1500. The sum is formed in 64 bits and
        // tested before it is narrowed for the allocation.
        const uint64_t pixels =
            reserve ? static_cast<uint64_t>(info.header.biSizeImage) * 3 / 2 : info.header.biSizeImage;
        const uint64_t total = kHeaderSize + colors * sizeof(RGBQUAD) + pixels;
        if (info.header.biSizeImage != 0 && total <= 0x7FFFFFFF) {
            dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT | GMEM_SHARE, static_cast<SIZE_T>(total));
        }
        BYTE *p = dib ? static_cast<BYTE *>(GlobalLock(dib)) : nullptr;
        if (p) {
            std::memcpy(p, &info, kHeaderSize + colors * sizeof(RGBQUAD));
            const int lines = GetDIBits(dc, bitmap, 0, static_cast<UINT>(bm.bmHeight),
                                        p + kHeaderSize + colors * sizeof(RGBQUAD),
                                        reinterpret_cast<BITMAPINFO *>(p), DIB_RGB_COLORS);
            GlobalUnlock(dib);
            if (lines == 0) GlobalFreeAndClear(&dib);
        } else {
            // Reached when the allocation or the lock failed; the helper accepts a null handle, so
            // both cases end here.
            GlobalFreeAndClear(&dib);
        }
    }

    // The old palette goes back first, because a palette must not be deleted while selected. Only
    // the palette created here is deleted, not the caller's.
    if (used) SelectPalette(dc, oldPalette, FALSE);
    if (created) DeleteObject(created);
    ReleaseDC(nullptr, dc);
    return dib;
}

HPALETTE DibCreatePalette(HGLOBAL dib) {
    BITMAPINFOHEADER *h = LockValid(dib);
    if (!h) return nullptr;
    HPALETTE palette = PaletteOfTable(h);
    GlobalUnlock(dib);
    return palette;
}

HBITMAP DibCreateBitmap(HDC dc, HGLOBAL dib) {
    BITMAPINFOHEADER *h = LockValid(dib);
    if (!h) return nullptr;
    HBITMAP bitmap = nullptr;
    // This path needs no dc and ignores the table's colours. A 1-bit DIB whose biClrUsed is 1
    // takes the other path.
    if (DibNumColors(h) == 2 && h->biBitCount == 1) {
        bitmap = MonochromeBitmap(h);
    } else if (dc) {
        HPALETTE palette = DibNumColors(h) ? PaletteOfTable(h) : CubePalette();
        // The stock palette fills in when none could be created. It is not ours to delete, so only
        // `palette` is deleted below.
        HPALETTE selected = palette ? palette : static_cast<HPALETTE>(GetStockObject(DEFAULT_PALETTE));
        HPALETTE old = SelectPalette(dc, selected, FALSE);
        RealizePalette(dc);
        bitmap =
            CreateDIBitmap(dc, h, CBM_INIT, DibGetBits(h), reinterpret_cast<BITMAPINFO *>(h), DIB_RGB_COLORS);
        if (old) SelectPalette(dc, old, FALSE);
        if (palette) DeleteObject(palette);
    }
    GlobalUnlock(dib);
    return bitmap;
}

int DibStretchDraw(HDC dc, int x, int y, int width, int height, int sourceX, int sourceY, int sourceWidth,
                   int sourceHeight, HGLOBAL dib, DWORD rop) {
    BITMAPINFOHEADER *h = LockValid(dib);
    if (!h) return 0;
    // The result of StretchDIBits is not passed on: a return of 1 says the block was valid, not
    // that rows were drawn.
    StretchDIBits(dc, x, y, width, height, sourceX, sourceY, sourceWidth, sourceHeight, DibGetBits(h),
                  reinterpret_cast<BITMAPINFO *>(h), DIB_RGB_COLORS, rop);
    GlobalUnlock(dib);
    return 1;
}

void GlobalFreeAndClear(HGLOBAL *handle) {
    if (!handle) return;
    if (*handle) GlobalFree(*handle);
    *handle = nullptr;
}

void SizeFromPoints(int x1, int y1, int x2, int y2, SIZE *size) {
    if (!size) return;
    // The differences are signed: (10, 5) and (30, 25) give (-20, -20).
    size->cx = x1 - x2;
    size->cy = y1 - y2;
}

/* ---- Multimedia files ---- */

LONG MmioGetSize(HMMIO file) {
    if (!file) return -1;
    // The position must be read before the seek to the end, which loses it. If it cannot be read,
    // the file is left at its end.
    const LONG position = mmioSeek(file, 0, SEEK_CUR);
    const LONG size = mmioSeek(file, 0, SEEK_END);
    if (position >= 0) mmioSeek(file, position, SEEK_SET);
    return size;
}

int MmioCopy(HMMIO destination, HMMIO source, LONG count) {
    if (!destination || !source || count <= 0) return 0;
    DWORD size = kCopyBuffer;
    HGLOBAL block = GlobalAllocLargest(GMEM_MOVEABLE, &size);
    if (!block) return 0;
    if (size > static_cast<DWORD>(kCopyBuffer)) size = kCopyBuffer;
    char *buffer = static_cast<char *>(GlobalLock(block));
    int ok = buffer ? 1 : 0;
    // Copying 20000 bytes with a full buffer takes chunks of 8192, 8192 and 3616. A short read or
    // write ends the loop, with both files already advanced and the earlier chunks written.
    while (ok && count > 0) {
        const LONG chunk = count < static_cast<LONG>(size) ? count : static_cast<LONG>(size);
        if (mmioRead(source, buffer, chunk) != chunk || mmioWrite(destination, buffer, chunk) != chunk)
            ok = 0;
        count -= chunk;
    }
    if (buffer) GlobalUnlock(block);
    GlobalFree(block);
    return ok;
}

int MmioCopyFile(HMMIO destination, HMMIO source) {
    if (!destination || !source) return 0;
    const LONG size = MmioGetSize(source);
    if (size < 0 || mmioSeek(destination, 0, SEEK_SET) != 0 || mmioSeek(source, 0, SEEK_SET) != 0) return 0;
    // MmioCopy refuses a count of 0, so an empty source is answered here as a success.
    return size == 0 ? 1 : MmioCopy(destination, source, size);
}

int MmioDeleteFile(const char *fileName) {
    // The multimedia layer's delete request cannot be relied on (some systems open
    // the file instead), so the file is deleted directly.
    if (!fileName || !*fileName) return 0;
    return DeleteFileA(fileName) ? 1 : 0;
}

int MmioFileExists(const char *fileName) {
    if (!fileName || !*fileName) return 0;
    const DWORD attributes = GetFileAttributesA(fileName);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

LONG MmioGetFileSize(const char *fileName) {
    if (!fileName || !*fileName) return -1;
    char name[MAX_PATH];
    // The terminator needs a place too, so the longest name accepted has MAX_PATH - 1 characters.
    // This must come before the unbounded copy.
    if (std::strlen(fileName) >= sizeof name) return -1;
    std::strcpy(name, fileName);  // the open may write the full path back into the name
    HMMIO file = mmioOpenA(name, nullptr, MMIO_READ | MMIO_DENYNONE);
    if (!file) return -1;
    const LONG size = MmioGetSize(file);
    mmioClose(file, 0);
    return size;
}
