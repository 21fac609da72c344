// Band iteration over a bitmap area, rectangle mapping between frames, and packed
// one-bit bitmaps turned into images: services of the printer drivers.
#include <cstring>
#include <new>

#include "graphics/bitmap/bitmap.h"
#include "base/base.h"
#include "drawing/udxdriver.h"

namespace {

constexpr int64_t kBandBytes = 256000;
constexpr int32_t kOverlapRows = 4;
constexpr int32_t kMinBandRows = kOverlapRows + 1;

// Both ends belong to the range, so 0 to 99 counts 100. The subtraction runs in 64 bits, so
// far-apart coordinates do not overflow, and a reversed range gives zero or less.
int64_t Span(int32_t low, int32_t high) { return static_cast<int64_t>(high) - low + 1; }

}  // namespace

// Carries b from frame a into frame r. Each edge is measured from the same edge of a, scaled by
// the ratio of the spans and added to that edge of r, so b equal to a gives exactly r. With a
// 0..99 and r 0..199, a right edge of 49 gives 199 + (49 - 99) * 200 / 100 = 99, and 0..49 becomes
// 0..99.
int UdxMapRect(const WorldRect *a, const WorldRect *b, const WorldRect *r, WorldRect *out) {
    if (!a || !b || !r || !out) return 0;
    const double aw = static_cast<double>(Span(a->left, a->right));
    const double ah = static_cast<double>(Span(a->bottom, a->top));
    // An empty or reversed source frame is refused before it becomes a divisor; out keeps its old
    // content then.
    if (aw <= 0 || ah <= 0) return 0;
    const double rw = static_cast<double>(Span(r->left, r->right));
    const double rh = static_cast<double>(Span(r->bottom, r->top));
    const auto map = [](int32_t base, int64_t offset, double scale, double by) {
        // The cast drops the fraction toward zero: 10.9 becomes 10 and -10.9 becomes -10.
        return static_cast<int32_t>(base + static_cast<double>(offset) * scale / by);
    };
    // Built aside and stored at the end, so out may be one of the input rectangles.
    WorldRect result;
    result.left = map(r->left, static_cast<int64_t>(b->left) - a->left, rw, aw);
    result.right = map(r->right, static_cast<int64_t>(b->right) - a->right, rw, aw);
    result.top = map(r->top, static_cast<int64_t>(b->top) - a->top, rh, ah);
    result.bottom = map(r->bottom, static_cast<int64_t>(b->bottom) - a->bottom, rh, ah);
    *out = result;
    return 1;
}

// pixelBand and worldBand describe the band the next call hands out, not the one handed out last.
// pixelBand may reach above covered, because trimming happens on copies.
struct UdxBandIterator {
    WorldRect bitmapWorld;
    WorldRect pixels;   // the bitmap's pixel rectangle
    WorldRect cover;    // world rectangle to cover
    WorldRect covered;  // the area in pixels
    WorldRect worldBand;
    WorldRect pixelBand;
    int32_t rows;
    int started;
};

// Returns null for bad arguments, an empty bitmapWorld or lack of memory. The caller releases the
// result with UdxBandIteratorFree.
UdxBandIterator *UdxBandIteratorCreate(int32_t pixelWidth, int32_t pixelHeight, int32_t bitsPerPixel,
                                       const WorldRect *bitmapWorld, const WorldRect *cover) {
    if (!bitmapWorld || !cover || pixelWidth < 1 || pixelHeight < 1 || bitsPerPixel < 1) return nullptr;
    UdxBandIterator *it = new (std::nothrow) UdxBandIterator();
    if (!it) return nullptr;
    it->bitmapWorld = *bitmapWorld;
    it->cover = *cover;
    // Edges are inclusive and row 0 is the bottom one, so the bands climb from bottom to top.
    it->pixels = {0, pixelHeight - 1, pixelWidth - 1, 0};
    if (!UdxMapRect(bitmapWorld, cover, &it->pixels, &it->covered)) {
        delete it;
        return nullptr;
    }
    const int64_t width = Span(it->covered.left, it->covered.right);
    // Row size rounded up to four bytes: 1000 pixels of 24 bits take 3000 bytes, so a band holds
    // 256000 / 3000 = 85 rows.
    const int64_t rowBytes = (bitsPerPixel * (width > 0 ? width : 1) + 31) / 32 * 4;
    int64_t rows = Span(it->covered.bottom, it->covered.top);
    if (rowBytes * rows > kBandBytes) rows = kBandBytes / rowBytes;
    // Bands overlap by four rows, so a band must be taller than that to move on.
    if (rows < kMinBandRows) rows = kMinBandRows;
    it->rows = static_cast<int32_t>(rows);
    it->pixelBand = {it->covered.left, it->covered.bottom + it->rows - 1, it->covered.right, it->covered.bottom};
    UdxMapRect(&it->pixels, &it->pixelBand, bitmapWorld, &it->worldBand);
    return it;
}

// Hands out the prepared band and prepares the following one; returns 0 when the area is done.
// With 100 covered rows and 85-row bands the calls give rows 0..84 and 81..99, then stop because
// the next bottom, 162, is past row 99.
int UdxBandIteratorNext(UdxBandIterator *it, WorldRect *worldBand, WorldRect *pixelBand) {
    if (!it) return 0;
    // The first band is always handed out, even for an area one row high.
    if (it->started && it->pixelBand.bottom >= it->covered.top) return 0;
    it->started = 1;
    WorldRect world = it->worldBand;
    WorldRect band = it->pixelBand;
    if (band.top > it->covered.top) {
        band.top = it->covered.top;
        // The last band takes the exact upper edge of the cover rectangle instead of one mapped
        // back from pixels, which could be off by rounding.
        world.top = it->cover.top;
    }
    if (worldBand) *worldBand = world;
    if (pixelBand) *pixelBand = band;
    it->pixelBand.bottom += it->rows - kOverlapRows;
    it->pixelBand.top = it->pixelBand.bottom + it->rows - 1;
    UdxMapRect(&it->pixels, &it->pixelBand, &it->bitmapWorld, &it->worldBand);
    return 1;
}

int UdxBandIteratorFree(UdxBandIterator *it) {
    if (!it) return 0;
    delete it;
    return 1;
}

/* ---- Packed one-bit bitmaps ---- */

namespace {

// Assembles little-endian bytes one by one, so p needs no alignment. The top byte is widened to
// unsigned first to keep its shift out of the sign bit.
uint32_t ReadU32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
uint16_t ReadU16(const uint8_t *p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }

}  // namespace

// The handle stays the caller's and is unlocked again before returning. The result is a new image,
// or null when the block cannot be locked, fails the checks or the image cannot be created.
BmpImage *UdxImageFromPackedMono(uint32_t handle) {
    const uint8_t *block = static_cast<const uint8_t *>(MemLock(handle, 0));
    if (!block) return nullptr;
    const uint64_t size = MemGetSize(handle);
    BmpImage *image = nullptr;
    // The header, one bit per pixel, positive sizes and every row inside the block.
    if (size >= 40) {
        const uint32_t headerSize = ReadU32(block);
        const int32_t width = static_cast<int32_t>(ReadU32(block + 4));
        const int32_t height = static_cast<int32_t>(ReadU32(block + 8));
        const uint16_t planes = ReadU16(block + 12);
        const uint16_t bits = ReadU16(block + 14);
        const uint32_t compression = ReadU32(block + 16);
        const uint32_t used = ReadU32(block + 32);
        // A colour count of zero in a DIB header means the full table, two entries at one bit per
        // pixel.
        const uint64_t colours = used ? used : 2;
        const uint64_t rowBytes = DibMonoRowBytes(width);
        const uint64_t offset = static_cast<uint64_t>(headerSize) + colours * 4;
        // The order matters: height is known to be positive before it is widened to unsigned for
        // the size test. Top-down bitmaps, which have a negative height, are refused here.
        const bool sound = headerSize >= 40 && headerSize <= size && planes == 1 && bits == 1 && compression == 0 &&
                           width > 0 && height > 0 && used <= 2 &&
                           offset + rowBytes * static_cast<uint64_t>(height) <= size;
        if (sound) image = BmpCreate(BMP_MONO, width, height, 1000, 1000);
        if (image) {
            BmpFillBytes(image, 0);
            const uint8_t *bitsStart = block + offset;
            const int32_t whole = (width + 7) / 8;
            // Keeps the used bits of the last byte: width 10 gives 0xFF << 6, or 0xC0, for two
            // pixels, and width 16 gives 0xFF.
            const uint8_t tailMask = static_cast<uint8_t>(0xFF << ((8 - width % 8) % 8));
            for (int32_t row = 0; row < height; ++row) {
                uint8_t *target = BmpPixelAddress(image, 0, row);
                // DIB rows are stored bottom-up, so image row 0 comes from the last stored row.
                std::memcpy(target, bitsStart + rowBytes * (height - 1 - row), whole);
                target[whole - 1] &= tailMask;
            }
        }
    }
    MemUnlock(handle);
    return image;
}

// On success the block is still locked and the caller has to unlock it. The 48 bytes before the
// pixels are the 40-byte header and two four-byte colours.
uint32_t UdxNewPackedMono(int32_t width, int32_t height, uint8_t **block) {
    const uint32_t bits = DibMonoRowBytes(width) * static_cast<uint32_t>(height);
    MemHandle handle = 0;
    if (!MemAllocLock(&handle, block, 48 + bits)) return 0;
    std::memset(*block, 0, 48 + bits);
    BITMAPINFOHEADER header;
    DibInitHeader(&header, width, height, 1);
    header.biSizeImage = bits;  // rows padded to 16 bits
    std::memcpy(*block, &header, sizeof header);
    (*block)[44] = (*block)[45] = (*block)[46] = 255;  // black, then white
    return handle;
}

// Takes one-bit images of up to 256 by 256 pixels and returns 0 for others. The new handle comes
// back unlocked and belongs to the caller.
uint32_t UdxPackedMonoFromImage(const BmpImage *image) {
    if (!image || image->type != BMP_MONO || image->bitsPerPixel != 1 || image->width < 1 || image->height < 1 ||
        image->width > 256 || image->height > 256)
        return 0;
    const int32_t width = image->width, height = image->height;
    const uint32_t rowBytes = DibMonoRowBytes(width);
    uint8_t *block = nullptr;
    const uint32_t handle = UdxNewPackedMono(width, height, &block);
    if (!handle) return 0;
    const int32_t whole = (width + 7) / 8;
    const uint8_t tailMask = static_cast<uint8_t>(0xFF << ((8 - width % 8) % 8));
    // The rows in the order UdxImageFromPackedMono takes them back.
    for (int32_t row = 0; row < height; ++row) {
        uint8_t *target = block + 48 + rowBytes * static_cast<uint32_t>(height - 1 - row);
        std::memcpy(target, BmpPixelAddress(image, 0, row), static_cast<size_t>(whole));
        target[whole - 1] &= tailMask;
    }
    MemUnlock(handle);
    return handle;
}
