/*
 * Stores a set of pixels as run lengths, one record per row, and converts it to and from 1-bit
 * bitmaps, combines it and paints through it. A record is a 4-byte length that counts itself, then
 * 16-bit runs that alternate between outside and inside, beginning with outside. Records lie back
 * to back in one block, and a separate offset index gives direct access to a row; that index must
 * be rebuilt whenever the block changes. Building scans bitmap rows for bit changes, while readers
 * fetch a row's record and step through its spans from left to right. Painting intersects the set
 * runs of a stencil with those spans before handing pixels to the brush kernels.
 */
#include "graphics/bitmap/bmpregion.h"

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpbits.h"
#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/kernels/bmpbrushk.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t kPage = 4096;

// Copies byte by byte because record lengths are even but not multiples of 4: after a 6-byte
// record the next length field sits at offset 6, which a direct 32-bit read may not accept.
inline uint32_t LoadU32(const uint8_t *p)
{
    uint32_t v;
    std::memcpy(&v, p, 4);
    return v;
}

inline uint16_t LoadU16(const uint8_t *p)
{
    uint16_t v;
    std::memcpy(&v, p, 2);
    return v;
}

// The zeroed header matters: Replace and IndexRows hand the old data and rowOffsets pointers to
// BmpFree, so they must never hold leftover memory contents.
BmpRegion *NewHeader(int32_t width, int32_t height)
{
    if (width < 0 || height < 0)
        return nullptr;
    BmpRegion *region = static_cast<BmpRegion *>(BmpAlloc(sizeof(BmpRegion)));
    if (region) {
        std::memset(region, 0, sizeof(BmpRegion));
        region->width = width;
        region->height = height;
    }
    return region;
}

/* Rebuilds the row-offset index over records already known to be sound. Without
 * memory for it, row lookups walk the records instead. */
void IndexRows(BmpRegion *region)
{
    BmpFree(region->rowOffsets);
    region->rowOffsets = nullptr;
    if (!region->data || region->height <= 0)
        return;
    // The byte count cannot wrap: each record takes at least 6 bytes of a block whose size fits 32
    // bits, so 4 bytes per row fit too.
    uint32_t *offsets = static_cast<uint32_t *>(BmpAlloc(static_cast<uint32_t>(region->height) * 4u));
    if (!offsets)
        return;
    uint32_t at = 0;
    for (int32_t y = 0; y < region->height; ++y) {
        // Records of 6, 10 and 6 bytes give the offsets 0, 6 and 16. The lengths are followed
        // unchecked, so the block must already be sound.
        offsets[y] = at;
        at += LoadU32(region->data + at);
    }
    region->rowOffsets = offsets;
}

/* Takes over a new data block, freeing the old one. */
void Replace(BmpRegion *region, uint8_t *data, uint32_t size)
{
    BmpFree(region->data);
    region->data = data;
    region->size = size;
    // Has to come after the new block is in place, since the old offsets describe the freed one.
    IndexRows(region);
}

/* Growable block for building records. It ends as large as growing one page at a time
 * would make it (the smallest whole number of pages that holds the records, and no less
 * than it started with), but grows by half its size meanwhile, so that building is not
 * quadratic in the copying of the block. */
struct Builder {
    uint8_t *data;
    uint32_t capacity;
    uint32_t used;
    uint32_t initial;

    // Makes room for the given number of bytes after used, possibly moving the block, so callers
    // keep offsets and not pointers into it. On failure data and capacity are unchanged and the
    // caller still owns the block.
    bool Reserve(uint32_t bytes)
    {
        if (capacity - used >= bytes)
            return true;
        uint64_t want = static_cast<uint64_t>(used) + bytes;
        // Capacity never exceeds 0x7FFFFFFF, so this 32-bit sum cannot wrap. A full block of 4096
        // bytes asks for 4096 + 2048 + 4096 = 10240, which the rounding below raises to 12288,
        // three pages.
        uint64_t grown = capacity + capacity / 2 + kPage;
        grown = (grown < want ? want : grown) + kPage - 1;
        grown -= grown % kPage;
        if (grown > 0x7FFFFFFFu)
            return false;
        uint8_t *block = static_cast<uint8_t *>(BmpReAlloc(data, static_cast<uint32_t>(grown)));
        if (!block)
            return false;
        data = block;
        capacity = static_cast<uint32_t>(grown);
        return true;
    }
    /* Gives back what page-by-page growth would not have taken. */
    void Trim()
    {
        // With 5000 bytes used and an initial page of 4096 the result is 8192, so a block that had
        // grown to 12288 is cut back. If the shrinking fails, the larger block and its matching
        // capacity are kept.
        uint32_t pages = (used + kPage - 1) / kPage * kPage;
        uint32_t final = pages > initial ? pages : initial;
        if (final < capacity) {
            uint8_t *block = static_cast<uint8_t *>(BmpReAlloc(data, final ? final : 1));
            if (block) {
                data = block;
                capacity = final;
            }
        }
    }
    // Keeps only the low 16 bits of v, which is why BmpRegionFromBits caps its runs at
    // BMP_REGION_MAX_RUN before calling.
    bool Put16(uint32_t v)
    {
        if (!Reserve(2))
            return false;
        uint16_t w = static_cast<uint16_t>(v);
        std::memcpy(data + used, &w, 2);
        used += 2;
        return true;
    }
};

// Position of the highest set bit counted from the left of a byte: 0x20 has 26 leading zeros as a
// 32-bit value, giving 2. v must be 1 to 255, because the builtin is undefined for 0.
inline int Clz8(unsigned v)
{
    return __builtin_clz(v) - 24;
}

} // namespace

// The new region contains no pixels. If clearing fails, no block was attached yet, so freeing the
// header alone is enough.
BmpRegion *BmpCreateRegion(int32_t width, int32_t height)
{
    BmpRegion *region = NewHeader(width, height);
    if (region && !BmpClearRegion(region)) {
        BmpFree(region);
        return nullptr;
    }
    return region;
}

int BmpDestroyRegion(BmpRegion *region)
{
    if (region) {
        BmpFree(region->data);
        BmpFree(region->rowOffsets);
        BmpFree(region);
    }
    return 1;
}

// Swaps in a fresh block of minimal records. The old contents are released only once the new block
// is filled, so a failure leaves the region as it was.
int BmpClearRegion(BmpRegion *region)
{
    if (!region || region->height < 0)
        return 0;
    uint64_t size = 6ull * static_cast<uint64_t>(region->height);
    if (size > 0x7FFFFFFFu)
        return 0;
    uint8_t *data = static_cast<uint8_t *>(BmpAlloc(static_cast<uint32_t>(size)));
    if (!data)
        return 0;
    // Length 6, low byte first, then one outside run of 0. Without a second run the row has no
    // inside span, whatever the region's width.
    static const uint8_t empty[6] = {6, 0, 0, 0, 0, 0};
    for (int32_t y = 0; y < region->height; ++y)
        std::memcpy(data + 6 * y, empty, 6);
    Replace(region, data, static_cast<uint32_t>(size));
    return 1;
}

// Makes a deep copy with its own data block and its own index.
BmpRegion *BmpDuplicateRegion(const BmpRegion *region)
{
    if (!region)
        return nullptr;
    BmpRegion *copy = NewHeader(region->width, region->height);
    if (!copy)
        return nullptr;
    copy->reserved = region->reserved;
    if (region->data) {
        uint8_t *data = static_cast<uint8_t *>(BmpAlloc(region->size));
        if (!data) {
            BmpFree(copy);
            return nullptr;
        }
        std::memcpy(data, region->data, region->size);
        copy->data = data;
        copy->size = region->size;
        // IndexRows follows record lengths blindly, so it runs only on data that passes the check.
        // Otherwise the copy goes without an index and BmpRegionRow walks the records with bounds
        // tests.
        if (BmpCheckRegionData(data, copy->size, copy->height))
            IndexRows(copy);
    }
    return copy;
}

// Encodes each bitmap row, set bits being inside. A row of width 8 holding 0x3C becomes the runs
// 2, 4, 2 and a record of 4 + 3 * 2 = 10 bytes. The region is changed only at the end, so on
// failure it keeps its old contents.
int BmpRegionFromBits(BmpRegion *region, const uint8_t *bits, int32_t stride)
{
    if (!region || region->height < 0 || region->width < 0 || (!bits && region->height > 0))
        return 0;
    // No record is shorter than 6 bytes, so the starting block covers that minimum for all rows,
    // rounded up to whole pages.
    uint64_t start = (6ull * static_cast<uint64_t>(region->height) + kPage - 1) / kPage * kPage;
    if (start > 0x7FFFFFFFu)
        return 0;
    Builder out{static_cast<uint8_t *>(BmpAlloc(static_cast<uint32_t>(start))), static_cast<uint32_t>(start), 0,
                static_cast<uint32_t>(start)};
    if (!out.data)
        return 0;
    const int32_t width = region->width;
    for (int32_t y = 0; y < region->height; ++y) {
        const uint8_t *row = bits + static_cast<intptr_t>(y) * stride;
        if (!out.Reserve(4))
            goto fail;
        // Remembered as an offset because later growth may move the block. The length is filled in
        // once the row's runs are known.
        uint32_t recordAt = out.used;
        out.used += 4;
        int32_t x = 0;
        for (;;) {
            // A run longer than BMP_REGION_MAX_RUN is split. The search stops at the limit, and if
            // the pixel there has not changed, the search for the opposite value ends at once and
            // writes a run of 0, which keeps outside and inside alternating.
            int32_t limit = width - x > static_cast<int32_t>(BMP_REGION_MAX_RUN) ? x + BMP_REGION_MAX_RUN : width;
            const uint8_t *cursor = row + (x >> 3);
            int32_t next = BmpNextBit(&cursor, x, limit, 1);
            if (!out.Put16(static_cast<uint32_t>(next - x)))
                goto fail;
            x = next;
            if (x >= width)
                break;
            limit = width - x > static_cast<int32_t>(BMP_REGION_MAX_RUN) ? x + BMP_REGION_MAX_RUN : width;
            cursor = row + (x >> 3);
            next = BmpNextBit(&cursor, x, limit, 0);
            if (!out.Put16(static_cast<uint32_t>(next - x)))
                goto fail;
            x = next;
            if (x >= width)
                break;
        }
        uint32_t length = out.used - recordAt;
        std::memcpy(out.data + recordAt, &length, 4);
    }
    out.Trim();
    // The recorded size is the whole block, so unused bytes may follow the last record. Readers
    // are bounded by the height and the record lengths, not by reaching the end of the block.
    Replace(region, out.data, out.capacity);
    return 1;
fail:
    BmpFree(out.data);
    return 0;
}

BmpRegion *BmpRegionFromMono(const BmpImage *image)
{
    if (!image || image->type != BMP_MONO || !image->pixels)
        return nullptr;
    BmpRegion *region = NewHeader(image->width, image->height);
    if (region && !BmpRegionFromBits(region, image->pixels, image->stride)) {
        BmpDestroyRegion(region);
        return nullptr;
    }
    return region;
}

// Writes the region into the upper-left part of a mono image at least as large. Every row within
// the region's height is cleared over its full stride first, so pixels to the right of the region
// become 0; rows below it are left alone.
int BmpRegionToBits(BmpImage *image, const BmpRegion *region)
{
    if (!image || !region || image->type != BMP_MONO || !image->pixels || image->width < region->width ||
        image->height < region->height)
        return 0;
    for (int32_t y = 0; y < region->height; ++y) {
        uint8_t *row = image->pixels + static_cast<intptr_t>(y) * image->stride;
        std::memset(row, 0, static_cast<size_t>(image->stride));
        const uint8_t *record = BmpRegionRow(region, y);
        if (!record)
            continue;
        uint32_t n = BmpRunCount(record);
        // Kept in 64 bits because nothing checks that the runs of a stored record add up to the
        // width; the sum may run far past it.
        int64_t x = 0;
        for (uint32_t i = 0; i < n && x < region->width; ++i) {
            uint32_t run = BmpRunValue(record, i);
            // Odd indexes are the inside runs. They are cut at the region's width before being
            // drawn.
            if (i & 1) {
                int64_t end = x + run < region->width ? x + run : region->width;
                if (end > x)
                    BmpSetBitRun(row, static_cast<int32_t>(x), static_cast<int32_t>(end - x), 1);
            }
            x += run;
        }
    }
    return 1;
}

BmpImage *BmpRegionToMono(const BmpRegion *region)
{
    if (!region)
        return nullptr;
    BmpImage *image = BmpCreate(BMP_MONO, region->width, region->height, 0, 0);
    if (image && !BmpRegionToBits(image, region)) {
        BmpDestroy(image);
        return nullptr;
    }
    return image;
}

// Does the set operation on bitmaps: both regions are expanded, b is blitted onto a's bitmap with
// the given mode, and a is encoded again from the result. If a bitmap or the context cannot be
// made, a is untouched.
int BmpCombineRegion(BmpRegion *a, int32_t x, int32_t y, int32_t width, int32_t height, const BmpRegion *b,
                     int32_t x2, int32_t y2, int mode)
{
    if (!a || !b)
        return 0;
    BmpImage *monoA = BmpRegionToMono(a);
    BmpImage *monoB = BmpRegionToMono(b);
    BmpContext *ctx = BmpCreateContext();
    int result = 0;
    if (monoA && monoB && ctx) {
        result = BmpBlit(ctx, monoA, x, y, width, height, monoB, x2, y2, width, height, mode);
        // Runs even when the blit returned 0, so a then takes whatever its bitmap holds.
        if (!BmpRegionFromBits(a, monoA->pixels, monoA->stride))
            result = 0;
    }
    BmpDestroyContext(ctx);
    BmpDestroy(monoB);
    BmpDestroy(monoA);
    return result;
}

// Checks only that the chain of record lengths stays within the block for all rows. Run totals are
// not compared with a width, and bytes after the last record are accepted.
int BmpCheckRegionData(const uint8_t *data, uint32_t size, int32_t height)
{
    if (height < 0 || (!data && height > 0))
        return 0;
    uint32_t at = 0;
    for (int32_t y = 0; y < height; ++y) {
        // The first test keeps the unsigned subtraction from wrapping.
        if (at >= size || size - at < 4)
            return 0;
        uint32_t length = LoadU32(data + at);
        // A record needs its length field and at least one run, hence 6, and runs are 2 bytes
        // each, hence even.
        if (length < 6 || (length & 1) || length > size - at)
            return 0;
        at += length;
    }
    return 1;
}

// On success the region owns data and will pass it to BmpFree; on a null return the caller still
// owns it.
BmpRegion *BmpRegionFromStored(int32_t width, int32_t height, uint8_t *data, uint32_t size)
{
    if (width < 0 || !BmpCheckRegionData(data, size, height))
        return nullptr;
    BmpRegion *region = NewHeader(width, height);
    if (!region)
        return nullptr;
    region->data = data;
    region->size = size;
    IndexRows(region);
    return region;
}

// Returns a pointer into the region's own block, valid until that block is replaced or freed. With
// the index the lookup is immediate; without it the cost grows with y.
const uint8_t *BmpRegionRow(const BmpRegion *region, int32_t y)
{
    if (!region || !region->data || y < 0 || y >= region->height)
        return nullptr;
    if (region->rowOffsets)
        return region->data + region->rowOffsets[y];
    // No index: walk the records, never past the block.
    uint32_t at = 0;
    for (int32_t i = 0;; ++i) {
        if (at >= region->size || region->size - at < 4)
            return nullptr;
        uint32_t length = LoadU32(region->data + at);
        if (length < 6 || (length & 1) || length > region->size - at)
            return nullptr;
        if (i == y)
            return region->data + at;
        at += length;
    }
}

// A length of 10 gives (10 - 4) / 2 = 3 runs.
uint32_t BmpRunCount(const uint8_t *row)
{
    uint32_t length = LoadU32(row);
    return length < 4 ? 0 : (length - 4) / 2;
}

// There is no bounds test here: index must be below BmpRunCount for the same row.
uint32_t BmpRunValue(const uint8_t *row, uint32_t index)
{
    return LoadU16(row + 4 + 2 * index);
}

// Finds the first inside span that ends to the right of x and returns its run index, or -1. The
// span may begin beyond x, so callers compare start themselves. For the runs 2, 4, 2 both x = 0
// and x = 3 give start 2, length 4, index 1, while x = 6 gives -1.
int BmpRunFindSpan(const uint8_t *row, int32_t x, int32_t *start, int32_t *length)
{
    if (!row)
        return -1;
    uint32_t n = BmpRunCount(row);
    if (n < 2)
        return -1;
    int64_t at = 0;
    for (uint32_t i = 0; i + 1 < n; i += 2) {
        at += BmpRunValue(row, i);
        int64_t span = BmpRunValue(row, i + 1);
        if (at + span > x) {
            if (start)
                *start = static_cast<int32_t>(at);
            if (length)
                *length = static_cast<int32_t>(span);
            return static_cast<int>(i + 1);
        }
        at += span;
    }
    return -1;
}

// Moves from the inside run at index to the next one. The distance goes from start to start, so it
// is the current span plus the gap: for the runs 2, 4, 3, 5 index 1 yields distance 7, length 5
// and index 3. On -1 the outputs are not written.
int BmpRunNextSpan(const uint8_t *row, int32_t *distance, int32_t *length, int index)
{
    if (!row || index < 1)
        return -1;
    uint32_t n = BmpRunCount(row);
    if (static_cast<uint32_t>(index) + 2 >= n)
        return -1;
    if (distance)
        *distance = static_cast<int32_t>(BmpRunValue(row, index) + BmpRunValue(row, index + 1));
    if (length)
        *length = static_cast<int32_t>(BmpRunValue(row, index + 2));
    return index + 2;
}

// The test on start is needed because the span found may lie wholly to the right of x.
int BmpPointInRegion(const BmpRegion *region, int32_t x, int32_t y)
{
    const uint8_t *row = BmpRegionRow(region, y);
    int32_t start = 0;
    return row && BmpRunFindSpan(row, x, &start, nullptr) >= 0 && start <= x;
}

// Returns the first position from position up to limit whose bit equals wanted, or limit if there
// is none. The cursor must point at the byte that holds position, and the leftmost pixel is the
// top bit.
int32_t BmpNextBit(const uint8_t **cursor, int32_t position, int32_t limit, int wanted)
{
    if (!cursor || !*cursor || position < 0 || position >= limit)
        return position;
    const uint8_t *p = *cursor;
    const unsigned flip = wanted ? 0x00 : 0xFF;
    int32_t at = position;
    for (;;) {
        // Flipping turns a search for 0 into a search for 1, and the mask drops pixels before the
        // position. Seeking 0 in 0x3C from position 2 gives 0xC3 & 0x3F = 0x03, so the answer is
        // 6.
        unsigned v = (*p ^ flip) & (0xFFu >> (at & 7));
        if (v) {
            at = (at & ~7) + Clz8(v);
            // The hit may be a bit of the last byte that lies beyond the limit.
            if (at > limit)
                at = limit;
            break;
        }
        at = (at & ~7) + 8;
        if (at >= limit) {
            at = limit;
            if ((limit & 7) == 0)
                ++p; // the cursor moves on to the byte that holds the limit
            break;
        }
        ++p;
    }
    *cursor = p;
    return at;
}

// Paints colour where the stencil has set bits, limited by the image's region and weighted by its
// mask. Returns 1 also when clipping leaves nothing, but 0 for unusable arguments or when the
// opacity comes to 0.
int BmpPaintSpans(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t width, int32_t height,
                  const BmpImage *stencil, int32_t stencilX, int32_t stencilY, const ClrColor *colour, int percent)
{
    if (!ctx || !image || !stencil || !colour || !image->pixels || !stencil->pixels || stencil->type != BMP_MONO)
        return 0;
    if (percent < 0 || percent >= 100)
        return 0;
    // percent is transparency: 50 with a context opacity of 255 gives 127. Integer division can
    // reach 0 before 100 percent: 99 gives 2, and with a context opacity of 100 that becomes 200 /
    // 255 = 0.
    const int opacity = ((100 - percent) * 255 / 100) * ctx->opacity / 255;
    if (opacity == 0)
        return 0;

    // Clips to the stencil, then to the image. Cutting the left or top moves both origins equally,
    // so they stay aligned: stencilX -3, x 10 and width 20 become 0, 13 and 17. The 64-bit values
    // keep sums of extreme arguments from overflowing.
    int64_t dx = x, dy = y, w = width, h = height, sx = stencilX, sy = stencilY;
    if (sx < 0) { dx -= sx; w += sx; sx = 0; }
    if (sy < 0) { dy -= sy; h += sy; sy = 0; }
    if (sx + w > stencil->width) w = stencil->width - sx;
    if (sy + h > stencil->height) h = stencil->height - sy;
    if (dx < 0) { sx -= dx; w += dx; dx = 0; }
    if (dy < 0) { sy -= dy; h += dy; dy = 0; }
    if (dx + w > image->width) w = image->width - dx;
    if (dy + h > image->height) h = image->height - dy;
    if (w <= 0 || h <= 0)
        return 1;
    const BmpMask *mask = image->mask && image->mask->data ? image->mask : nullptr;

    // The colour in the destination's own terms.
    ClrColor pixel{};
    switch (image->type) {
    case BMP_RGB: ClrConvert(&pixel, CLR_RGB, colour); break;
    case BMP_CMYK: ClrConvert(&pixel, CLR_CMYK255, colour); break;
    case BMP_GREY: ClrConvert(&pixel, CLR_GREY, colour); break;
    case BMP_MONO: ClrConvert(&pixel, CLR_BLACKWHITE, colour); break;
    case BMP_INDEXED: {
        ClrColor rgb{};
        ClrConvert(&rgb, CLR_RGB, colour);
        pixel.model = CLR_GREY;
        pixel.paletteType = 5;
        // For an indexed image the first component carries the nearest palette entry's index
        // instead of a colour value.
        pixel.comp[0] = static_cast<uint8_t>(
            BmpPaletteNearest(image->palette, rgb.comp[CLR_RED], rgb.comp[CLR_GREEN], rgb.comp[CLR_BLUE]));
        break;
    }
    default: break;
    }

    const int saved = ctx->opacity;
    // The kernel selectors receive the context, so the combined opacity has to be set before they
    // are called. The saved value is put back at the end, and there is no return in between.
    ctx->opacity = static_cast<uint8_t>(opacity);
    // A shallow copy without the mask, so that the second selection is made for unmasked painting.
    // It shares the pixels and owns nothing.
    BmpImage bare = *image;
    bare.mask = nullptr;
    const BmpBrushKernel masked = BmpSelectBrushKernel(ctx, image, 0);
    const BmpBrushKernel plain = BmpSelectBrushKernel(ctx, &bare, 0);
    // Where the plain kernel would store the colour as it is, runs are stored in bulk.
    const BmpSolidRunKernel solid = BmpSelectSolidRunKernel(ctx, image);
    uint8_t pattern[BMP_SOLID_PATTERN];
    if (solid)
        BmpSolidPattern(pattern, image, &pixel);
    const int bits = image->bitsPerPixel;
    const int mode = ctx->mergeMode;
    const uintptr_t paletteExtra = reinterpret_cast<uintptr_t>(image->palette);
    // After clipping every pixel position and count fits 32 bits, and so does the byte
    // offset of a pixel of whole bytes.
    auto run = [&](uint8_t *row, const uint8_t *maskRow, int32_t px, int32_t count) {
        uint8_t *at;
        uintptr_t extra = paletteExtra;
        if (bits >= 8) {
            at = row + static_cast<size_t>(px) * static_cast<size_t>(bits >> 3);
        } else {
            // Pixels smaller than a byte are found by bit offset. For mono, pixel 13 lies in byte
            // 1 at bit 5, and that bit number is passed in place of the palette pointer.
            const int64_t bit = static_cast<int64_t>(px) * bits;
            at = row + bit / 8;
            if (image->type == BMP_MONO)
                extra = static_cast<uintptr_t>(bit & 7);
        }
        if (maskRow)
            masked(at, extra, &pixel, maskRow + px, nullptr, opacity, count, mode);
        else if (solid)
            solid(at, extra, pattern, count);
        else
            plain(at, extra, &pixel, nullptr, nullptr, opacity, count, mode);
    };
    // A mask smaller than the image weighs the pixels it covers; the rest are painted
    // unweighted.
    const int32_t maskWidth = mask ? mask->width : 0;
    auto paint = [&](uint8_t *row, const uint8_t *maskRow, int32_t px, int32_t count) {
        // With a mask 10 wide, a run of 8 pixels from 6 splits into 4 weighted and 4 unweighted
        // ones.
        const int32_t covered = maskRow && px < maskWidth ? std::min(count, maskWidth - px) : 0;
        if (covered > 0)
            run(row, maskRow, px, covered);
        if (count > covered)
            run(row, nullptr, px + covered, count - covered);
    };
    const int32_t left = static_cast<int32_t>(sx), end = static_cast<int32_t>(sx + w);
    // Turns a stencil column into an image column; it is the same for all rows.
    const int32_t shift = static_cast<int32_t>(dx - sx);
    for (int64_t r = 0; r < h; ++r) {
        const uint8_t *stencilRow = stencil->pixels + (sy + r) * stencil->stride;
        uint8_t *row = image->pixels + (dy + r) * image->stride;
        // Rows below the mask's last row get no mask pointer and are painted unweighted.
        const uint8_t *maskRow = mask && dy + r < mask->height ? mask->data + (dy + r) * mask->stride : nullptr;
        const uint8_t *regionRow = nullptr;
        if (image->region) {
            regionRow = BmpRegionRow(image->region, static_cast<int32_t>(dy + r));
            if (!regionRow)
                continue; // nothing of this row lies inside the region
        }
        int32_t at = left;
        while ((at = BmpFindBit(stencilRow, at, end, 1)) < end) {
            // The pixel at `at` is set: its run's end is looked for from the next one.
            const int32_t runEnd = BmpFindBit(stencilRow, at + 1, end, 0);
            const int32_t px = at + shift, n = runEnd - at;
            if (!regionRow) {
                paint(row, maskRow, px, n);
            } else {
                int32_t spanStart = 0, spanLength = 0, distance = 0;
                // Starts at the first region span that ends beyond the run's first pixel; spans to
                // the left of it cannot overlap the run.
                int index = BmpRunFindSpan(regionRow, px, &spanStart, &spanLength);
                int64_t st = spanStart;
                while (index >= 0 && st < px + n) {
                    // Paints the overlap of run and span: a run of 10 pixels from 5 and a span of
                    // 20 from 8 give 8 up to 15, so 7 pixels. Spans of length 0 yield no overlap
                    // and are passed over.
                    const int64_t lo = st > px ? st : px;
                    const int64_t hi = st + spanLength < px + n ? st + spanLength : px + n;
                    if (hi > lo)
                        paint(row, maskRow, static_cast<int32_t>(lo), static_cast<int32_t>(hi - lo));
                    index = BmpRunNextSpan(regionRow, &distance, &spanLength, index);
                    // The distance is counted from the previous span's start, so adding it gives
                    // the next start. After the last span the index is -1 and the loop ends before
                    // this sum is used.
                    st += distance;
                }
            }
            at = runEnd;
        }
    }
    ctx->opacity = static_cast<uint8_t>(saved);
    return 1;
}
