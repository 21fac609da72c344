/*
 * Creates, wraps, copies and destroys in-memory bitmaps, and keeps the engine's shared bit-count
 * tables. Creation runs through one header initialiser that works out stride and size, and then
 * allocates either one block for header and pixels or a header alone over the caller's pixels. A
 * header flag records whether the palette is borrowed, and destruction goes by it, while region
 * and mask are released with the image. Channel copies check both rectangles here and leave the
 * pixel work to row functions. The tables are built on first use and freed when the last counted
 * engine user releases them.
 */
#include "graphics/bitmap/bmpimage.h"

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/bmprowconv.h"

#include <cstring>
#include <utility>

namespace {

/* Largest pixel block the engine accepts; keeps header + pixels in a 32-bit size. */
constexpr uint64_t kMaxPixelBytes = 0x7FFFFF00u;

// BMP_INDEXED has no case, so MakeImage refuses it: an indexed image needs a palette and comes
// from MakeIndexed, or from one of the two standard-palette requests.
int BitsForType(uint32_t type)
{
    switch (type) {
    case BMP_RGB: return 24;
    case BMP_CMYK: return 32;
    case BMP_GREY: return 8;
    case BMP_MONO: return 1;
    case BMP_REQ_STD236: return 8;
    case BMP_REQ_STD16: return 4;
    default: return 0;
    }
}

/* Fills a header; false when the size does not fit 32 bits. */
bool InitHeader(BmpImage *image, uint32_t type, int32_t width, int32_t height, int32_t planes, int32_t bits,
                int32_t xResolution, int32_t yResolution)
{
    // Zeroing leaves palette, mask, region, flags and pixelBlock empty, which BmpDestroy depends
    // on to know what there is to release.
    std::memset(image, 0, sizeof(BmpImage));
    image->type = type;
    image->version = 1;
    image->width = width;
    image->height = height;
    image->planes = planes;
    image->bitsPerPixel = bits;
    image->stride = BmpStrideFor(width, bits);
    image->xResolution = xResolution;
    image->yResolution = yResolution;
    // Tested before the casts below, which would turn a stride of -1 into a huge unsigned number.
    if (image->stride < 0 || height < 0 || planes < 0)
        return false;
    // The stride covers one plane, so planes multiply the size: 10 x 4 pixels at 24 bits in one
    // plane take 32 * 4 = 128 bytes.
    uint64_t size = static_cast<uint64_t>(image->stride) * static_cast<uint64_t>(height) * static_cast<uint64_t>(planes);
    if (size > kMaxPixelBytes)
        return false;
    image->size = static_cast<uint32_t>(size);
    return true;
}

/* An image with the header InitHeader fills, over `pixels`, or with pixels of its own after
 * the header when null; null when the size does not fit or there is no memory. */
BmpImage *NewImage(uint32_t type, int32_t width, int32_t height, int32_t planes, int32_t bits, int32_t xResolution,
                   int32_t yResolution, void *pixels)
{
    // The header is tried on the stack first, so a size that does not fit is refused before
    // anything is allocated.
    BmpImage probe;
    if (!InitHeader(&probe, type, width, height, planes, bits, xResolution, yResolution))
        return nullptr;
    uint32_t bytes = sizeof(BmpImage) + (pixels ? 0 : probe.size);
    BmpImage *image = static_cast<BmpImage *>(BmpAlloc(bytes));
    if (!image)
        return nullptr;
    *image = probe;
    // Own pixels start right behind the header in the same block, so freeing the image frees them
    // too. Pixels passed in stay the caller's.
    image->pixels = pixels ? static_cast<uint8_t *>(pixels) : reinterpret_cast<uint8_t *>(image + 1);
    return image;
}

/* Turns the creation requests 8 and 9 into indexed images with an owned standard palette. */
BmpImage *MakeImage(uint32_t type, int32_t width, int32_t height, int32_t xResolution, int32_t yResolution,
                    void *pixels)
{
    int bits = BitsForType(type);
    if (!bits)
        return nullptr;
    BmpImage *image = NewImage(type, width, height, 1, bits, xResolution, yResolution, pixels);
    if (!image)
        return nullptr;
    // The request type chose the depth above and is now replaced by BMP_INDEXED. The flags stay 0,
    // so BmpDestroy also destroys this palette.
    if (type == BMP_REQ_STD236 || type == BMP_REQ_STD16) {
        image->palette = BmpCreatePalette(type == BMP_REQ_STD236 ? BMP_PAL_STD236 : BMP_PAL_STD16, 0);
        if (!image->palette) {
            BmpFree(image);
            return nullptr;
        }
        image->type = BMP_INDEXED;
    }
    return image;
}

BmpImage *MakeIndexed(BmpPalette *palette, int32_t width, int32_t height, int32_t bits, int32_t planes,
                      int32_t xResolution, int32_t yResolution, void *pixels)
{
    // The range test on bits is needed as well, because BmpCheckIndexedFormat accepts depths other
    // than 1, 4 and 8 without looking at the palette.
    if (!palette || !BmpCheckIndexedFormat(palette, bits, planes) || bits < 1 || bits > 32)
        return nullptr;
    BmpImage *image = NewImage(BMP_INDEXED, width, height, planes, bits, xResolution, yResolution, pixels);
    if (!image)
        return nullptr;
    image->palette = palette;
    // The palette stays the caller's and must outlive the image, unless the flag is cleared as
    // BmpDuplicate does.
    image->flags = BMP_PALETTE_NOT_OWNED;
    return image;
}

} // namespace

int32_t BmpStrideFor(int32_t width, int32_t bitsPerPixel)
{
    if (width < 0 || bitsPerPixel < 0)
        return -1;
    // Rounds bits up to bytes, then bytes up to a multiple of 4: 10 pixels at 24 bits are 240
    // bits, 30 bytes, stride 32. The 64-bit product cannot overflow, and a stride beyond 31 bits
    // gives -1.
    uint64_t stride = ((static_cast<uint64_t>(width) * static_cast<uint64_t>(bitsPerPixel) + 7) / 8 + 3) & ~uint64_t(3);
    return stride > 0x7FFFFFFFu ? -1 : static_cast<int32_t>(stride);
}

BmpImage *BmpCreate(uint32_t type, int32_t width, int32_t height, int32_t xResolution, int32_t yResolution)
{
    return MakeImage(type, width, height, xResolution, yResolution, nullptr);
}

BmpImage *BmpAttachPixels(uint32_t type, int32_t width, int32_t height, int32_t xResolution, int32_t yResolution,
                          void *pixels)
{
    if (!pixels)
        return nullptr;
    return MakeImage(type, width, height, xResolution, yResolution, pixels);
}

BmpImage *BmpCreateIndexed(BmpPalette *palette, int32_t width, int32_t height, int32_t bitsPerPixel, int32_t planes,
                           int32_t xResolution, int32_t yResolution)
{
    return MakeIndexed(palette, width, height, bitsPerPixel, planes, xResolution, yResolution, nullptr);
}

BmpImage *BmpAttachIndexedPixels(BmpPalette *palette, int32_t width, int32_t height, int32_t bitsPerPixel,
                                 int32_t planes, int32_t xResolution, int32_t yResolution, void *pixels)
{
    if (!pixels)
        return nullptr;
    return MakeIndexed(palette, width, height, bitsPerPixel, planes, xResolution, yResolution, pixels);
}

int BmpCheckIndexedFormat(const BmpPalette *palette, int32_t bitsPerPixel, int32_t planes)
{
    if (planes != 1)
        return 0;
    // The palette may not hold more entries than the depth can index: 17 entries fail at 4 bits,
    // where the limit is 16. Other depths have limit 0 and pass without a count.
    int limit = bitsPerPixel == 1 ? 2 : bitsPerPixel == 4 ? 16 : bitsPerPixel == 8 ? 256 : 0;
    if (!limit)
        return 1;
    int count = BmpGetPaletteCount(palette);
    return count >= 1 && count <= limit;
}

// Makes a deep copy with its own pixels, palette, mask and region, even when the source only
// borrows its pixels or palette.
BmpImage *BmpDuplicate(const BmpImage *image)
{
    if (!image || !image->pixels)
        return nullptr;
    BmpPalette *palette = nullptr;
    BmpImage *copy = nullptr;
    if (image->type == BMP_INDEXED) {
        palette = BmpCopyPalette(image->palette);
        if (!palette)
            return nullptr;
        copy = BmpCreateIndexed(palette, image->width, image->height, image->bitsPerPixel, image->planes,
                                image->xResolution, image->yResolution);
        if (!copy) {
            // Until the flag below is cleared the palette copy belongs to no image, so this path
            // has to destroy it itself.
            BmpDestroyPalette(palette);
            return nullptr;
        }
        // From here the copy owns its palette, and BmpDestroy on the later failure paths releases
        // it along with the rest.
        copy->flags &= ~BMP_PALETTE_NOT_OWNED;
    } else {
        copy = BmpCreate(image->type, image->width, image->height, image->xResolution, image->yResolution);
        if (!copy)
            return nullptr;
        if (copy->size != image->size) {
            // Planes other than 1 only come from imported DIBs; their size is not ours to copy.
            BmpDestroy(copy);
            return nullptr;
        }
    }
    std::memcpy(copy->pixels, image->pixels, image->size);
    if (image->mask && !(copy->mask = BmpDuplicateMask(image->mask))) {
        BmpDestroy(copy);
        return nullptr;
    }
    if (image->region && !(copy->region = BmpDuplicateRegion(image->region))) {
        BmpDestroy(copy);
        return nullptr;
    }
    return copy;
}

// Attached pixels are left alone; only a pixelBlock or pixels in the header's own block are freed.
// The header goes last because its fields are read until then.
int BmpDestroy(BmpImage *image)
{
    if (!image)
        return 0;
    if (image->palette && !(image->flags & BMP_PALETTE_NOT_OWNED))
        BmpDestroyPalette(image->palette);
    BmpDestroyMask(image->mask);
    BmpDestroyRegion(image->region);
    if (image->pixelBlock)
        BmpFree(image->pixelBlock);
    BmpFree(image);
    return 1;
}

// For depths below 8 this is the byte that holds the pixel: x = 13 at 1 bit gives byte 1 of the
// row. Nothing is checked, so the caller keeps x and y inside the image.
uint8_t *BmpPixelAddress(const BmpImage *image, int32_t x, int32_t y)
{
    return image->pixels + static_cast<intptr_t>(y) * image->stride +
           static_cast<intptr_t>(x) * image->bitsPerPixel / 8;
}

int BmpFillBytes(BmpImage *image, int value)
{
    if (!image || !image->pixels)
        return 0;
    // Covers the row padding and all planes, not just visible pixels.
    std::memset(image->pixels, value & 0xFF, image->size);
    return 1;
}

// Hands the previous region back to the caller, who must now release it, while the image takes
// over the new one and destroys it in BmpDestroy. Null detaches. BmpSetMask works the same way.
BmpRegion *BmpSetRegion(BmpImage *image, BmpRegion *region)
{
    return image ? std::exchange(image->region, region) : nullptr;
}

BmpRegion *BmpGetRegion(const BmpImage *image)
{
    return image ? image->region : nullptr;
}

BmpMask *BmpSetMask(BmpImage *image, BmpMask *mask)
{
    return image ? std::exchange(image->mask, mask) : nullptr;
}

BmpMask *BmpGetMask(const BmpImage *image)
{
    return image ? image->mask : nullptr;
}

/* Both rectangles inside their images, positions and sizes not negative, widths summed
 * without overflow. */
static bool RectInside(const BmpImage *image, int32_t x, int32_t y, int32_t width, int32_t height)
{
    return x >= 0 && y >= 0 && width >= 0 && height >= 0 &&
           static_cast<int64_t>(x) + width <= image->width && static_cast<int64_t>(y) + height <= image->height;
}

/* A grey image and an RGB or CMYK one with a channel of it, each rectangle inside its image. */
static bool ChannelRects(const BmpImage *grey, int32_t gx, int32_t gy, const BmpImage *colour, int32_t cx, int32_t cy,
                         int32_t width, int32_t height, int channel)
{
    if (!grey || !colour || !grey->pixels || !colour->pixels || grey->type != BMP_GREY)
        return false;
    // Types other than RGB and CMYK get 0 channels, so the range test rejects every channel number
    // for them.
    const int channels = colour->type == BMP_RGB ? 3 : colour->type == BMP_CMYK ? 4 : 0;
    return channel >= 0 && channel < channels && RectInside(grey, gx, gy, width, height) &&
           RectInside(colour, cx, cy, width, height);
}

int BmpExtractChannel(BmpContext *ctx, BmpImage *grey, int32_t dx, int32_t dy, int32_t width, int32_t height,
                      const BmpImage *source, int32_t sx, int32_t sy, int channel)
{
    if (!ChannelRects(grey, dx, dy, source, sx, sy, width, height, channel))
        return 0;
    return BmpExtractChannelRows(ctx, grey, dx, dy, width, height, source, sx, sy, channel);
}

int BmpInsertChannel(BmpContext *ctx, BmpImage *target, int32_t dx, int32_t dy, int32_t width, int32_t height,
                     const BmpImage *grey, int32_t gx, int32_t gy, int channel)
{
    // The roles are reversed from BmpExtractChannel: here the grey image is the source, so its
    // rectangle is passed first.
    if (!ChannelRects(grey, gx, gy, target, dx, dy, width, height, channel))
        return 0;
    return BmpInsertChannelRows(ctx, target, dx, dy, width, height, grey, gx, gy, channel);
}

/* Shared lookup tables. */
namespace {
uint8_t *g_tables;
int g_engineUsers;
} // namespace

// Fills 2560 bytes in four parts: bit counts at 0, reversed bytes at 256, counts per bit pair at
// 512, counts per nibble at 1536. For 0xB4 they hold 4, 0x2D, the pairs 1, 2, 1, 0 and the nibbles
// 3, 1, 0, 0.
int BmpBuildLookupTables(uint8_t *tables)
{
    if (!tables)
        return 0;
    for (int i = 0; i < 256; ++i) {
        int bits = 0, reversed = 0;
        for (int b = 0; b < 8; ++b) {
            if (i & (1 << b)) {
                ++bits;
                reversed |= 0x80 >> b;
            }
        }
        tables[i] = static_cast<uint8_t>(bits);
        tables[256 + i] = static_cast<uint8_t>(reversed);
        for (int pair = 0; pair < 4; ++pair) {
            int two = (i >> (6 - 2 * pair)) & 3;
            tables[512 + 4 * i + pair] = static_cast<uint8_t>((two & 1) + (two >> 1));
        }
        int high = i >> 4, low = i & 15;
        // Reads counts already written: neither nibble exceeds i, and entry i itself was set at
        // the top of this pass.
        tables[1536 + 4 * i] = tables[high];
        tables[1536 + 4 * i + 1] = tables[low];
        tables[1536 + 4 * i + 2] = 0;
        tables[1536 + 4 * i + 3] = 0;
    }
    return 1;
}

// Takes no reference, so the pointer is good only until BmpEngineRelease brings the count to 0. A
// later call builds the tables again.
const uint8_t *BmpLookupTables()
{
    if (!g_tables) {
        uint8_t *tables = static_cast<uint8_t *>(BmpAlloc(2560));
        if (!tables)
            return nullptr;
        BmpBuildLookupTables(tables);
        g_tables = tables;
    }
    return g_tables;
}

int BmpEngineAddRef()
{
    return ++g_engineUsers;
}

int BmpEngineRelease()
{
    // Testing the count first keeps a surplus release from going below 0; it returns 0 and leaves
    // the tables alone.
    if (g_engineUsers > 0 && --g_engineUsers == 0 && g_tables) {
        BmpFree(g_tables);
        g_tables = nullptr;
    }
    return g_engineUsers;
}
