/* Packed device-independent bitmaps: import as images and information blocks for
 * output. The headers come from the clipboard and from filters, so every field is
 * checked against the block before anything past the header is read. */
#include "graphics/bitmap/bmpimage.h"

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpconvert.h"
#include "graphics/bitmap/bmppal.h"

#include <cstring>

namespace {

// The bytes are combined lowest first, so the field may sit at any alignment in the block. The top
// byte is widened to unsigned before its shift, because a value of 128 or more shifted by 24 does
// not fit a signed int.
uint32_t ReadU32(const uint8_t *p)
{
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<uint32_t>(p[3]) << 24);
}

uint16_t ReadU16(const uint8_t *p)
{
    return static_cast<uint16_t>(p[0] | (p[1] << 8));
}

void WriteU32(uint8_t *p, uint32_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

void WriteU16(uint8_t *p, uint16_t v)
{
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
}

/* The information header fields the engine uses, in the 40-byte form's terms. */
struct DibLayout {
    uint32_t headerBytes;
    int32_t width;
    int32_t height;
    int32_t planes;
    int32_t bits;
    int32_t xPelsPerMetre;
    int32_t yPelsPerMetre;
    // Number of table entries present in the block, not the number the depth could address; the
    // pixels start after this many entries.
    uint32_t tableCount;
    // 3 in the 12-byte form and 4 in the 40-byte form; only the first three bytes of an entry
    // carry colour.
    uint32_t entryBytes;
};

// Fills the layout from either header form and proves that the block holds everything the layout
// describes. On false the layout may be half filled and must not be used.
bool ReadLayout(const uint8_t *dib, uint32_t bytes, DibLayout *layout)
{
    if (!dib || bytes < 4)
        return false;
    // The first field is the header's own size and decides which form follows, so it is read
    // before anything else; sizes other than 12 and 40 are refused.
    layout->headerBytes = ReadU32(dib);
    uint32_t usedColours = 0;
    if (layout->headerBytes == 12) {
        if (bytes < 12)
            return false;
        // The short form stores unsigned 16-bit sizes and no colour count, so usedColours stays 0
        // and the table counts as full for its depth.
        layout->width = ReadU16(dib + 4);
        layout->height = ReadU16(dib + 6);
        layout->planes = ReadU16(dib + 8);
        layout->bits = ReadU16(dib + 10);
        layout->xPelsPerMetre = layout->yPelsPerMetre = 0;
        layout->entryBytes = 3;
    } else if (layout->headerBytes == 40) {
        if (bytes < 40)
            return false;
        layout->width = static_cast<int32_t>(ReadU32(dib + 4));
        layout->height = static_cast<int32_t>(ReadU32(dib + 8));
        layout->planes = ReadU16(dib + 12);
        layout->bits = ReadU16(dib + 14);
        if (ReadU32(dib + 16) != 0) // run-length or bit-field compression
            return false;
        layout->xPelsPerMetre = static_cast<int32_t>(ReadU32(dib + 24));
        layout->yPelsPerMetre = static_cast<int32_t>(ReadU32(dib + 28));
        usedColours = ReadU32(dib + 32);
        layout->entryBytes = 4;
    } else {
        return false;
    }
    // Top-down (negative height) rows are not what the engine's row 0 means.
    if (layout->width < 1 || layout->height < 1 || layout->planes != 1)
        return false;
    int b = layout->bits;
    if (b != 1 && b != 4 && b != 8 && b != 24 && b != 32)
        return false;
    // A count of zero means a full table: 16 entries at 4 bits, none at 24. A count given with 24
    // or 32 bits is kept, since those entries still stand between the header and the pixels.
    if (usedColours)
        layout->tableCount = usedColours;
    else
        layout->tableCount = b <= 8 ? 1u << b : 0;
    // More entries than an index can reach are refused, for example 17 at 4 bits.
    if (layout->tableCount > 256 || (b <= 8 && layout->tableCount > (1u << b)))
        return false;
    if (b <= 8 && layout->tableCount == 0)
        return false;
    // Header, table and bits must all lie inside the block.
    int32_t stride = BmpStrideFor(layout->width, b);
    if (stride < 0)
        return false;
    // The sum is made in 64 bits so that large sizes cannot wrap to a small one. A 100 x 50 image
    // at 8 bits with 256 four-byte entries needs 40 + 1024 + 5000 = 6064 bytes.
    uint64_t need = static_cast<uint64_t>(layout->headerBytes) +
                    static_cast<uint64_t>(layout->tableCount) * layout->entryBytes +
                    static_cast<uint64_t>(stride) * static_cast<uint64_t>(layout->height);
    return need <= bytes;
}

// Builds an image whose pixels stay inside the block; nothing but the palette is copied, so the
// block must live as long as the image. With takeBlock the image records the block, but only on
// success: after a null result it is still the caller's.
BmpImage *ImportDib(void *block, uint32_t bytes, bool takeBlock)
{
    const uint8_t *dib = static_cast<const uint8_t *>(block);
    DibLayout layout;
    if (!ReadLayout(dib, bytes, &layout))
        return nullptr;
    // ReadLayout has already shown that this address and all rows behind it lie in the block. A
    // 12-byte header with 16 entries puts the pixels at 12 + 48 = 60.
    uint8_t *pixels = static_cast<uint8_t *>(block) + layout.headerBytes + layout.tableCount * layout.entryBytes;
    // The image keeps its resolution at a thousand times the header's value, so 2835 becomes
    // 2835000. Values above 2147483 would overflow the product and count as unknown, 0.
    int32_t xres = layout.xPelsPerMetre > 0x7FFFFFFF / 1000 ? 0 : layout.xPelsPerMetre * 1000;
    int32_t yres = layout.yPelsPerMetre > 0x7FFFFFFF / 1000 ? 0 : layout.yPelsPerMetre * 1000;
    xres = xres < 0 ? 0 : xres;
    yres = yres < 0 ? 0 : yres;

    BmpImage *image = nullptr;
    if (layout.bits == 24 || layout.bits == 32) {
        image = BmpAttachPixels(layout.bits == 24 ? BMP_RGB : BMP_CMYK, layout.width, layout.height, xres, yres,
                                pixels);
    } else {
        const uint8_t *table = dib + layout.headerBytes;
        BmpPalette *palette = BmpCreatePalette(BMP_PAL_COLOUR, static_cast<int>(layout.tableCount));
        if (!palette)
            return nullptr;
        for (uint32_t i = 0; i < layout.tableCount; ++i)
            std::memcpy(palette->entries + 3 * i, table + i * layout.entryBytes, 3);
        BmpPaletteClassify(palette);
        // Once the palette's kind shows that the plain type means the same colours, the palette is
        // dropped and the image is attached without one.
        if (layout.bits == 1 && palette->kind == BMP_PAL_BLACK_WHITE) {
            BmpDestroyPalette(palette);
            image = BmpAttachPixels(BMP_MONO, layout.width, layout.height, xres, yres, pixels);
        } else if (layout.bits == 8 && palette->kind == BMP_PAL_GREY_RAMP && palette->count == 256) {
            // A shorter ramp keeps its palette: indices past it read black, not grey.
            BmpDestroyPalette(palette);
            image = BmpAttachPixels(BMP_GREY, layout.width, layout.height, xres, yres, pixels);
        } else {
            // Other tables, white-then-black one-bit tables among them, stay indexed.
            image = BmpAttachIndexedPixels(palette, layout.width, layout.height, layout.bits, layout.planes, xres,
                                           yres, pixels);
            // Until the attach succeeds the palette belongs to this function, so it has to be
            // destroyed here on failure.
            if (!image) {
                BmpDestroyPalette(palette);
                return nullptr;
            }
            // The palette was made for this image and has no other holder, so the not-owned mark
            // is cleared to let the image own it.
            image->flags &= ~BMP_PALETTE_NOT_OWNED;
        }
    }
    if (image && takeBlock)
        image->pixelBlock = block;
    return image;
}

} // namespace

BmpImage *BmpFromDIBBytes(void *dib, uint32_t bytes)
{
    return ImportDib(dib, bytes, true);
}

BmpImage *BmpFromDIBSharedBytes(void *dib, uint32_t bytes)
{
    return ImportDib(dib, bytes, false);
}

// The size is asked of the allocator, so dib must be a block BmpBlockSize can measure; for other
// memory the forms with an explicit byte count apply.
BmpImage *BmpFromDIB(void *dib)
{
    return ImportDib(dib, BmpBlockSize(dib), true);
}

BmpImage *BmpFromDIBShared(void *dib)
{
    return ImportDib(dib, BmpBlockSize(dib), false);
}

// The block must already carry a valid header and table, which choose the target type. The wrapper
// shares its pixels, so BmpConvert writes straight into the block; a larger bitmap is accepted and
// its area outside the image is left alone.
int BmpConvertToDIB(BmpContext *ctx, void *dib, const BmpImage *image)
{
    if (!image)
        return 0;
    BmpImage *wrapper = BmpFromDIBShared(dib);
    if (!wrapper)
        return 0;
    int result = 0;
    if (wrapper->width >= image->width && wrapper->height >= image->height)
        result = BmpConvert(ctx, wrapper, 0, 0, const_cast<BmpImage *>(image), 0, 0, image->width, image->height);
    BmpDestroy(wrapper);
    return result;
}

// Returns a header and colour table without pixels, in a BmpAlloc block the caller owns. Width and
// height go into the header as given, while the byte size comes from the image when there is one.
void *BmpMakeBitmapInfo(uint32_t type, int32_t width, int32_t height, const BmpImage *image)
{
    int bits = 0;
    int entries = 0;
    const BmpPalette *palette = image ? image->palette : nullptr;
    switch (type) {
    case BMP_RGB:
        bits = 24;
        break;
    case BMP_MONO:
        bits = 1;
        entries = 2;
        break;
    case BMP_GREY:
        bits = 8;
        entries = palette ? palette->count : 256;
        break;
    case BMP_REQ_STD236:
    case BMP_INDEXED:
        if (!palette || palette->count < 1)
            return nullptr;
        // The image's own depth, and only as many entries as its palette holds.
        bits = image->type == BMP_INDEXED ? image->bitsPerPixel : 8;
        entries = palette->count;
        if (bits != 1 && bits != 4 && bits != 8)
            return nullptr;
        if (entries > (1 << bits))
            entries = 1 << bits;
        break;
    default:
        return nullptr;
    }
    if (width < 0 || height < 0)
        return nullptr;
    uint32_t imageBytes;
    if (image) {
        imageBytes = image->size;
    } else {
        // Rows are rounded up to whole 32-bit words: 5 pixels at 24 bits are 120 bits, (120 + 31)
        // / 32 = 4 words, 16 bytes. The 64-bit total lets an oversized bitmap be refused instead
        // of wrapped.
        uint64_t rowBytes = (static_cast<uint64_t>(width) * bits + 31) / 32 * 4;
        uint64_t total = rowBytes * static_cast<uint64_t>(height);
        if (total > 0xFFFFFFFFu)
            return nullptr;
        imageBytes = static_cast<uint32_t>(total);
    }
    uint8_t *info = static_cast<uint8_t *>(BmpAlloc(40 + 4 * entries));
    if (!info)
        return nullptr;
    // The clearing supplies the fields not written below, among them no compression and no
    // resolution, and the fourth byte of each entry.
    std::memset(info, 0, 40 + 4 * entries);
    WriteU32(info, 40);
    WriteU32(info + 4, static_cast<uint32_t>(width));
    WriteU32(info + 8, static_cast<uint32_t>(height));
    WriteU16(info + 12, 1);
    WriteU16(info + 14, static_cast<uint16_t>(bits));
    WriteU32(info + 20, imageBytes);
    WriteU32(info + 32, static_cast<uint32_t>(entries));
    WriteU32(info + 36, static_cast<uint32_t>(entries));
    uint8_t *table = info + 40;
    for (int i = 0; i < entries; ++i) {
        if (type == BMP_MONO) {
            std::memset(table + 4 * i, i ? 255 : 0, 3);
        } else if (palette) {
            std::memcpy(table + 4 * i, palette->entries + 3 * i, 3);
        } else {
            std::memset(table + 4 * i, i, 3);
        }
    }
    return info;
}
