/*
 * Converts rectangles of pixels between 1-bit, indexed, grey, 3-byte colour and CMYK rows. The row
 * loops take bare addresses, strides and bit offsets and run through EachRow, so a refused
 * progress step ends them with 0 and leaves the rows already written in place. The procedures at
 * the end take images: they check the types, turn coordinates into an address and a bit offset,
 * reduce the palette to a small table where they can, and pick the loop by bit depth. They do not
 * clip, so the rectangle has to lie within both images.
 */
#include "graphics/bitmap/kernels/bmpconvrows.h"

#include "graphics/bitmap/bmpbits.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmatcher.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpprogress.h"
#include "graphics/bitmap/bmprowconv.h"
#include "graphics/bitmap/bmpstdpal.h"
#include "graphics/bitmap/kernels/bmplogic.h"
#include "graphics/colour/colour.h"

#include <cstring>

namespace {

// p may run past 7, so callers add the start offset to the pixel number and keep the row address
// fixed. For p = 10 the byte is row[1], shifted right by 7 - 2 = 5.
inline int BitAt(const uint8_t *row, int32_t p)
{
    return row[p >> 3] >> (7 - (p & 7)) & 1;
}

/* Nibble p counted from the high nibble of row[0]. */
inline int NibbleAt(const uint8_t *row, int32_t p)
{
    return p & 1 ? row[p >> 1] & 15 : row[p >> 1] >> 4;
}

// The other pixel in the byte is kept, which matters at an odd start or end of a run. The value is
// cut to four bits: writing 18 at p = 1 over 0xAB gives 0xA2.
inline void PutNibble(uint8_t *row, int32_t p, int value)
{
    uint8_t &byte = row[p >> 1];
    byte = p & 1 ? static_cast<uint8_t>((byte & 0xF0) | (value & 15))
                 : static_cast<uint8_t>((byte & 0x0F) | (value & 15) << 4);
}

/* Writes width bits from dstBit, bit(i) giving pixel i: whole bytes are built and
 * stored at once, the partial first and last bytes keep their outside bits. */
template <typename Bit> void PutBits(uint8_t *row, int dstBit, int32_t width, Bit bit)
{
    // value collects the pixels of the current byte and mask the positions they cover; both
    // restart after each store. With dstBit 6 and width 4 the first store has mask 0x03 in byte 0,
    // the second mask 0xC0 in byte 1.
    uint8_t value = 0, mask = 0;
    for (int32_t i = 0; i < width; ++i) {
        const int32_t p = dstBit + i;
        const uint8_t at = static_cast<uint8_t>(0x80 >> (p & 7));
        mask |= at;
        if (bit(i))
            value |= at;
        // The second condition flushes a last byte that the run does not fill; without it the
        // pixels after the last byte boundary would be lost.
        if ((p & 7) == 7 || i == width - 1) {
            uint8_t &byte = row[p >> 3];
            // A full mask needs no read of the old byte; a partial one merges, since value has
            // bits only where mask has them.
            byte = mask == 0xFF ? value : static_cast<uint8_t>((byte & ~mask) | value);
            value = mask = 0;
        }
    }
}

/* Runs row(y) for each row with one progress step a row. */
template <typename Row> int EachRow(BmpContext *ctx, int32_t height, Row row)
{
    BmpProgress progress;
    BmpProgressBegin(&progress, ctx, height);
    for (int32_t y = 0; y < height; ++y) {
        // The step comes before the row, so a refusal leaves row y untouched. A height of zero or
        // less runs no row and counts as success.
        if (!BmpProgressStep(&progress))
            return 0;
        // A failing row stops the whole conversion; rows before it stay converted.
        if (!row(y))
            return 0;
    }
    return 1;
}

// The weights 1, 6 and 3 add up to 10, so the result stays within a byte: three bytes of 255 give
// 2550 / 10 = 255, and a middle byte of 255 alone gives 1530 / 10 = 153. The division truncates.
inline int Grey(const uint8_t *bgr)
{
    return (bgr[0] + 6 * bgr[1] + 3 * bgr[2]) / 10;
}

// Offset in bits of pixel x within its byte: x = 13 gives 5 at one bit per pixel and 4, the low
// nibble, at four. Other depths start on a byte and give 0.
inline int BitOffset(const BmpImage *image, int32_t x)
{
    return image->bitsPerPixel == 1 ? x & 7 : image->bitsPerPixel == 4 ? (x & 1) * 4 : 0;
}

// A null palette counts as empty, and the clamp to 0-256 keeps loops over the entries inside the
// 256-entry tables built here. A result above 0 therefore also proves that the palette pointer is
// not null.
inline int PaletteCount(const BmpImage *image)
{
    const int count = image->palette ? image->palette->count : 0;
    return count < 0 ? 0 : count > 256 ? 256 : count;
}

/* Grey of each entry; entries past the count are black. */
void GreyTable(uint8_t *table, const BmpImage *image)
{
    // Clearing first gives a pixel whose index lies past the palette's count a defined result.
    std::memset(table, 0, 256);
    for (int i = 0, n = PaletteCount(image); i < n; ++i)
        table[i] = static_cast<uint8_t>(Grey(image->palette->entries + 3 * i));
}

} // namespace

// clear and set hold a pixel with its first byte in the low 8 bits; the top 8 bits are ignored.
int BmpRowMonoToRgb(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int srcBit,
                    int32_t srcStride, int32_t width, int32_t height, uint32_t clear, uint32_t set)
{
    return EachRow(ctx, height, [&](int32_t y) {
        // The product is formed at pointer width because y * srcStride can pass 32 bits: row 50000
        // at a stride of 50000 lies 2,500,000,000 bytes in. It is signed, so a negative stride
        // walks backwards through memory.
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        for (int32_t i = 0; i < width; ++i, d += 3) {
            const uint32_t c = BitAt(s, srcBit + i) ? set : clear;
            d[0] = static_cast<uint8_t>(c), d[1] = static_cast<uint8_t>(c >> 8), d[2] = static_cast<uint8_t>(c >> 16);
        }
        return 1;
    });
}

int BmpRowMonoTo32(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int srcBit,
                   int32_t srcStride, int32_t width, int32_t height, uint32_t clear, uint32_t set)
{
    // Both pixels are split into bytes once, low byte first, leaving one 4-byte copy per pixel.
    const uint8_t values[2][4] = {
        {static_cast<uint8_t>(clear), static_cast<uint8_t>(clear >> 8), static_cast<uint8_t>(clear >> 16),
         static_cast<uint8_t>(clear >> 24)},
        {static_cast<uint8_t>(set), static_cast<uint8_t>(set >> 8), static_cast<uint8_t>(set >> 16),
         static_cast<uint8_t>(set >> 24)}};
    return EachRow(ctx, height, [&](int32_t y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        for (int32_t i = 0; i < width; ++i, d += 4)
            std::memcpy(d, values[BitAt(s, srcBit + i)], 4);
        return 1;
    });
}

// bit0 and bit1 say what a clear and a set source pixel become, which leaves three kinds of row: a
// fill when they are equal, a copy for 0 and 1, an inversion for 1 and 0.
int BmpRowIdx1ToMono(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src, int srcBit,
                     int32_t srcStride, int32_t width, int32_t height, int bit0, int bit1)
{
    // Reduced to 0 or 1 so that the comparison below works: 1 and 2 both mean set but would
    // compare as different.
    bit0 = bit0 != 0, bit1 = bit1 != 0;
    return EachRow(ctx, height, [&](int32_t y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        // The source is not read in this case, so a caller that only wants a fill may pass any
        // address for it.
        if (bit0 == bit1) {
            BmpSetBitRun(d, dstBit, width, bit0);
            return 1;
        }
        // The two bits differ here, so a set bit1 means bit0 is clear and the row is a plain copy.
        // A failed copy ends the conversion through EachRow.
        if (bit1)
            return BmpCopyBits(d, dstBit, s, srcBit, width) ? 1 : 0;
        BmpLogicBits(BMP_LOGIC_INVERT, d, dstBit, s, srcBit, width);
        return 1;
    });
}

int BmpRowMonoToNibbles(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src,
                        int srcBit, int32_t srcStride, int32_t width, int32_t height, int clear, int set)
{
    // Nibble rows are counted in pixels, not bits: a nonzero bit offset means that the first pixel
    // is the low nibble of the first byte.
    const int first = dstBit ? 1 : 0;
    return EachRow(ctx, height, [&](int32_t y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        for (int32_t i = 0; i < width; ++i)
            PutNibble(d, first + i, BitAt(s, srcBit + i) ? set : clear);
        return 1;
    });
}

int BmpRowMonoToBytes(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int srcBit,
                      int32_t srcStride, int32_t width, int32_t height, int clear, int set)
{
    return EachRow(ctx, height, [&](int32_t y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        for (int32_t i = 0; i < width; ++i)
            d[i] = static_cast<uint8_t>(BitAt(s, srcBit + i) ? set : clear);
        return 1;
    });
}

// table16 is indexed by the source pixel, and a nonzero entry sets the destination bit.
int BmpRowIdx4ToMono(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src, int srcBit,
                     int32_t srcStride, int32_t width, int32_t height, const uint8_t *table16)
{
    const int first = srcBit ? 1 : 0;
    return EachRow(ctx, height, [&](int32_t y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        PutBits(dst + static_cast<intptr_t>(y) * dstStride, dstBit, width,
                [&](int32_t i) { return table16[NibbleAt(s, first + i)] != 0; });
        return 1;
    });
}

int BmpRowIdx4ToIdx4(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src, int srcBit,
                     int32_t srcStride, int32_t width, int32_t height, const BmpPalette *srcPalette,
                     BmpPalette *dstPalette)
{
    uint8_t low[16], high[16];
    // The maps depend on the two palettes alone, so they are built once and serve all the rows.
    BmpBuildNibbleMaps(low, high, srcPalette, dstPalette);
    return EachRow(ctx, height, [&](int32_t y) {
        BmpMapNibbleRun(dst + static_cast<intptr_t>(y) * dstStride, dstBit != 0,
                        src + static_cast<intptr_t>(y) * srcStride, srcBit != 0, width, low, high);
        return 1;
    });
}

// Only the first 16 entries of the table are read, so a 256-entry table such as the one from
// GreyTable can be passed as it is.
int BmpRowIdx4ToBytes(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int srcBit,
                      int32_t srcStride, int32_t width, int32_t height, const uint8_t *table16)
{
    const int first = srcBit ? 1 : 0;
    return EachRow(ctx, height, [&](int32_t y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        for (int32_t i = 0; i < width; ++i)
            d[i] = table16[NibbleAt(s, first + i)];
        return 1;
    });
}

// The source byte is used only as a subscript, so the same loop serves 8-bit indexed and grey
// rows; BmpRowsGreyToIndexed uses it for the latter. The table needs all 256 entries.
int BmpRowIdx8ToMono(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src,
                     int32_t srcStride, int32_t width, int32_t height, const uint8_t *table256)
{
    return EachRow(ctx, height, [&](int32_t y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        PutBits(dst + static_cast<intptr_t>(y) * dstStride, dstBit, width,
                [&](int32_t i) { return table256[s[i]] != 0; });
        return 1;
    });
}

int BmpRowIdx8ToNibbles(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src,
                        int32_t srcStride, int32_t width, int32_t height, const uint8_t *table256)
{
    const int first = dstBit ? 1 : 0;
    return EachRow(ctx, height, [&](int32_t y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        for (int32_t i = 0; i < width; ++i)
            PutNibble(d, first + i, table256[s[i]]);
        return 1;
    });
}

int BmpRowIdx8ToBytes(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                      int32_t width, int32_t height, const uint8_t *table256)
{
    return EachRow(ctx, height, [&](int32_t y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        for (int32_t i = 0; i < width; ++i)
            d[i] = table256[s[i]];
        return 1;
    });
}

int BmpRowRgbToTwoColours(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src,
                          int32_t srcStride, int32_t width, int32_t height, const uint8_t *twoEntries)
{
    auto distance = [](const uint8_t *p, const uint8_t *e) {
        // The differences are signed, and the sum is at most 3 * 255 * 255 = 195075, far inside 32
        // bits.
        const int32_t a = p[0] - e[0], b = p[1] - e[1], c = p[2] - e[2];
        return a * a + b * b + c * c;
    };
    return EachRow(ctx, height, [&](int32_t y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        PutBits(dst + static_cast<intptr_t>(y) * dstStride, dstBit, width, [&](int32_t i) {
            // The strict comparison gives a tie to entry 0. With entries of all 0 and all 255, a
            // pixel of 127s has distances 48387 and 48768 + 384 = 49152 and gives 0, while one of
            // 128s gives 1.
            return distance(s + 3 * i, twoEntries + 3) < distance(s + 3 * i, twoEntries);
        });
        return 1;
    });
}

int BmpRowsIdx8ToRgb(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                     int32_t width, int32_t height, const BmpPalette *palette)
{
    return EachRow(ctx, height, [&](int32_t y) {
        BmpIndexToRgbRow(dst + static_cast<intptr_t>(y) * dstStride, src + static_cast<intptr_t>(y) * srcStride,
                         width, palette);
        return 1;
    });
}

int BmpRowsIdx4ToRgb(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int srcBit,
                     int32_t srcStride, int32_t width, int32_t height, const BmpPalette *palette)
{
    return EachRow(ctx, height, [&](int32_t y) {
        BmpRowIdx4ToRgb(dst + static_cast<intptr_t>(y) * dstStride, src + static_cast<intptr_t>(y) * srcStride,
                        srcBit != 0, width, palette);
        return 1;
    });
}

int BmpRowsRgbTo236(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                    int32_t width, int32_t height)
{
    return EachRow(ctx, height, [&](int32_t y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        // The pixel's bytes are handed over last to first, as in the other matching loops below;
        // swapping them would match the wrong colour.
        for (int32_t i = 0; i < width; ++i, s += 3)
            d[i] = static_cast<uint8_t>(BmpStd236Index(s[2], s[1], s[0]));
        return 1;
    });
}

int BmpRowsRgbToPalette8(BmpContext *ctx, uint8_t *dst, int32_t dstStride, const uint8_t *src, int32_t srcStride,
                         int32_t width, int32_t height, BmpPalette *palette)
{
    // The loop needs a matcher already attached to the palette. BmpRowsRgbToIndexed attaches one
    // beforehand and searches without it when that fails.
    if (!palette || !palette->lookup)
        return 0;
    return EachRow(ctx, height, [&](int32_t y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        for (int32_t i = 0; i < width; ++i, s += 3)
            d[i] = static_cast<uint8_t>(BmpMatcherNearest(palette->lookup, s[2], s[1], s[0], palette->entries));
        return 1;
    });
}

int BmpRowsRgbToPalette4(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src,
                         int32_t srcStride, int32_t width, int32_t height, BmpPalette *palette)
{
    if (!palette || !palette->lookup)
        return 0;
    const int first = dstBit ? 1 : 0;
    return EachRow(ctx, height, [&](int32_t y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        for (int32_t i = 0; i < width; ++i, s += 3)
            PutNibble(d, first + i, BmpMatcherNearest(palette->lookup, s[2], s[1], s[0], palette->entries));
        return 1;
    });
}

int BmpRowsRgbToStd16(BmpContext *ctx, uint8_t *dst, int dstBit, int32_t dstStride, const uint8_t *src,
                      int32_t srcStride, int32_t width, int32_t height)
{
    // A difference of two bytes runs from -255 to 255, which makes 511 values. Passing the address
    // of element 255 makes those differences valid subscripts, negative ones included.
    int32_t squares[511];
    const int32_t *centre = BmpInitSquareTable(squares + 255);
    const int first = dstBit ? 1 : 0;
    return EachRow(ctx, height, [&](int32_t y) {
        const uint8_t *s = src + static_cast<intptr_t>(y) * srcStride;
        uint8_t *d = dst + static_cast<intptr_t>(y) * dstStride;
        for (int32_t i = 0; i < width; ++i, s += 3)
            PutNibble(d, first + i, BmpStd16Nearest(centre, s[2], s[1], s[0]));
        return 1;
    });
}

/* ---- Conversion procedures ---------------------------------------------------------- */

int BmpRowsRgbToIndexed(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx, int32_t sy,
                        int32_t width, int32_t height)
{
    // A wrong pair of image types is refused before any address is formed or pixel written.
    if (!dst || !src || src->type != BMP_RGB || dst->type != BMP_INDEXED)
        return 0;
    BmpPalette *palette = dst->palette;
    const int count = PaletteCount(dst);
    uint8_t *d = BmpPixelAddress(dst, dx, dy);
    const uint8_t *s = BmpPixelAddress(src, sx, sy);
    const int dstBit = BitOffset(dst, dx);
    switch (dst->bitsPerPixel) {
    case 1:
        // With no entries, or no palette, there is no index to choose: the pixels stay as they are
        // and the call still succeeds.
        if (count == 0)
            return 1;
        // One entry means index 0 everywhere, so the run is cleared. The destination stands in as
        // the source because equal bits make BmpRowIdx1ToMono a fill that reads no source.
        if (count == 1)
            return BmpRowIdx1ToMono(ctx, d, dstBit, dst->stride, d, dstBit, dst->stride, width, height, 0, 0);
        if (count == 2)
            return BmpRowRgbToTwoColours(ctx, d, dstBit, dst->stride, s, src->stride, width, height,
                                         palette->entries);
        return 0;
    case 4:
    case 8: {
        const bool nibbles = dst->bitsPerPixel == 4;
        // The two standard palettes have index functions of their own, so they are handled before
        // any matcher is considered and their palette is left unchanged.
        if (palette && palette->kind == (nibbles ? BMP_PAL_STD16 : BMP_PAL_STD236))
            return nibbles ? BmpRowsRgbToStd16(ctx, d, dstBit, dst->stride, s, src->stride, width, height)
                           : BmpRowsRgbTo236(ctx, d, dst->stride, s, src->stride, width, height);
        if (!palette)
            return 0;
        // True only when this call attached the matcher, so one that was there before survives the
        // call. The second look at lookup covers an attach that reports success but leaves none.
        // Until the detach below, the destination's palette is changed for everyone who shares it.
        const bool attached = !palette->lookup && BmpPaletteAttachMatcher(palette, 1) && palette->lookup;
        int result;
        if (palette->lookup) {
            result = nibbles ? BmpRowsRgbToPalette4(ctx, d, dstBit, dst->stride, s, src->stride, width, height, palette)
                             : BmpRowsRgbToPalette8(ctx, d, dst->stride, s, src->stride, width, height, palette);
        } else {
            // Without a matcher each pixel is searched in the palette directly.
            const int first = dstBit ? 1 : 0;
            result = EachRow(ctx, height, [&](int32_t y) {
                const uint8_t *p = s + static_cast<intptr_t>(y) * src->stride;
                uint8_t *row = d + static_cast<intptr_t>(y) * dst->stride;
                for (int32_t i = 0; i < width; ++i, p += 3) {
                    const int index = BmpPaletteNearest(palette, p[2], p[1], p[0]);
                    if (nibbles)
                        PutNibble(row, first + i, index);
                    else
                        row[i] = static_cast<uint8_t>(index);
                }
                return 1;
            });
        }
        // The result is held until here so that the matcher is also detached when the rows were
        // cancelled or failed.
        if (attached)
            BmpPaletteDetachMatcher(palette);
        return result;
    }
    default:
        return 0;
    }
}

int BmpRowsGreyToIndexed(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx,
                         int32_t sy, int32_t width, int32_t height)
{
    if (!dst || !src || src->type != BMP_GREY || dst->type != BMP_INDEXED || !dst->palette)
        return 0;
    // A grey pixel has only 256 possible values, so each is matched once and the rows become table
    // lookups: 1024 by 768 pixels cost 256 searches instead of 786432.
    uint8_t nearest[256];
    for (int v = 0; v < 256; ++v)
        nearest[v] = static_cast<uint8_t>(BmpPaletteNearest(dst->palette, v, v, v));
    uint8_t *d = BmpPixelAddress(dst, dx, dy);
    const uint8_t *s = BmpPixelAddress(src, sx, sy);
    const int dstBit = BitOffset(dst, dx), count = PaletteCount(dst);
    switch (dst->bitsPerPixel) {
    case 1:
        if (count == 0)
            return 1;
        if (count == 1)
            return BmpRowIdx1ToMono(ctx, d, dstBit, dst->stride, d, dstBit, dst->stride, width, height, 0, 0);
        // With two entries the nearest index is 0 or 1 and serves directly as the destination bit.
        if (count == 2)
            return BmpRowIdx8ToMono(ctx, d, dstBit, dst->stride, s, src->stride, width, height, nearest);
        return 0;
    case 4: return BmpRowIdx8ToNibbles(ctx, d, dstBit, dst->stride, s, src->stride, width, height, nearest);
    case 8: return BmpRowIdx8ToBytes(ctx, d, dst->stride, s, src->stride, width, height, nearest);
    default: return 0;
    }
}

int BmpRowsIndexedToRgb(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx,
                        int32_t sy, int32_t width, int32_t height)
{
    if (!dst || !src || src->type != BMP_INDEXED || dst->type != BMP_RGB)
        return 0;
    uint8_t *d = BmpPixelAddress(dst, dx, dy);
    const uint8_t *s = BmpPixelAddress(src, sx, sy);
    const int srcBit = BitOffset(src, sx);
    switch (src->bitsPerPixel) {
    case 1: {
        // An entry the palette lacks stays 0, so its pixels come out black. Checking PaletteCount
        // in the loop also keeps a null palette from being read.
        uint32_t colour[2] = {0, 0};
        for (int i = 0; i < 2 && i < PaletteCount(src); ++i) {
            const uint8_t *e = src->palette->entries + 3 * i;
            // Packed in the order BmpRowMonoToRgb unpacks: entry bytes 10, 20, 30 become 0x1E140A
            // and are written back as 10, 20, 30.
            colour[i] = e[0] | e[1] << 8 | e[2] << 16;
        }
        return BmpRowMonoToRgb(ctx, d, dst->stride, s, srcBit, src->stride, width, height, colour[0], colour[1]);
    }
    case 4: return BmpRowsIdx4ToRgb(ctx, d, dst->stride, s, srcBit, src->stride, width, height, src->palette);
    case 8: return BmpRowsIdx8ToRgb(ctx, d, dst->stride, s, src->stride, width, height, src->palette);
    default: return 0;
    }
}

int BmpRowsIndexedToGrey(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx,
                         int32_t sy, int32_t width, int32_t height)
{
    if (!dst || !src || src->type != BMP_INDEXED || dst->type != BMP_GREY)
        return 0;
    uint8_t grey[256];
    // The palette is reduced to grey once, and the table then serves all three depths; the 1-bit
    // case needs just its first two entries.
    GreyTable(grey, src);
    uint8_t *d = BmpPixelAddress(dst, dx, dy);
    const uint8_t *s = BmpPixelAddress(src, sx, sy);
    const int srcBit = BitOffset(src, sx);
    switch (src->bitsPerPixel) {
    case 1: return BmpRowMonoToBytes(ctx, d, dst->stride, s, srcBit, src->stride, width, height, grey[0], grey[1]);
    case 4: return BmpRowIdx4ToBytes(ctx, d, dst->stride, s, srcBit, src->stride, width, height, grey);
    case 8: return BmpRowIdx8ToBytes(ctx, d, dst->stride, s, src->stride, width, height, grey);
    default: return 0;
    }
}

int BmpRowsIndexedToCmyk(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx,
                         int32_t sy, int32_t width, int32_t height)
{
    if (!dst || !src || src->type != BMP_INDEXED || dst->type != BMP_CMYK)
        return 0;
    // Four bytes per index, zeroed first so that a pixel with an index past the palette's count
    // copies zeros and not stack contents. The palette is converted as one row of count pixels, so
    // the cost of colour conversion does not grow with the image.
    uint8_t cmyk[256 * 4] = {};
    const int count = PaletteCount(src);
    // The converter answers 0 when it fell back to the plain formula: its rows are still
    // written, so the answer is no failure.
    if (count > 0)
        CmsRgbRowsToCmyk(nullptr, cmyk, src->palette->entries, count, 1);
    uint8_t *d = BmpPixelAddress(dst, dx, dy);
    const uint8_t *s = BmpPixelAddress(src, sx, sy);
    const int srcBit = BitOffset(src, sx), bits = src->bitsPerPixel;
    if (bits == 1) {
        // The values are packed with memcpy and unpacked low byte first in BmpRowMonoTo32; on a
        // little-endian host that returns the converter's bytes in their order.
        uint32_t value[2];
        std::memcpy(&value[0], cmyk, 4);
        std::memcpy(&value[1], cmyk + 4, 4);
        return BmpRowMonoTo32(ctx, d, dst->stride, s, srcBit, src->stride, width, height, value[0], value[1]);
    }
    // Other depths must be turned away here, because the loop below treats whatever is not 4 bits
    // as whole bytes.
    if (bits != 4 && bits != 8)
        return 0;
    const int first = srcBit ? 1 : 0;
    return EachRow(ctx, height, [&](int32_t y) {
        const uint8_t *row = s + static_cast<intptr_t>(y) * src->stride;
        uint8_t *out = d + static_cast<intptr_t>(y) * dst->stride;
        // The index selects a group of four bytes: index 3 copies bytes 12 to 15 of the table.
        for (int32_t i = 0; i < width; ++i, out += 4)
            std::memcpy(out, cmyk + 4 * (bits == 4 ? NibbleAt(row, first + i) : row[i]), 4);
        return 1;
    });
}

int BmpRowsMonoToCmyk(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx, int32_t sy,
                      int32_t width, int32_t height)
{
    if (!dst || !src || src->type != BMP_MONO || dst->type != BMP_CMYK)
        return 0;
    // The two pixels take the first six bytes: the first is used for clear bits, the second for
    // set bits. Running them through the converter gives 1-bit images the same black and white as
    // palette entries of those colours.
    const uint8_t blackWhite[8] = {0, 0, 0, 255, 255, 255, 0, 0};
    uint8_t cmyk[8];
    CmsRgbRowsToCmyk(nullptr, cmyk, blackWhite, 2, 1);
    uint32_t black, white;
    std::memcpy(&black, cmyk, 4);
    std::memcpy(&white, cmyk + 4, 4);
    return BmpRowMonoTo32(ctx, BmpPixelAddress(dst, dx, dy), dst->stride, BmpPixelAddress(src, sx, sy),
                          BitOffset(src, sx), src->stride, width, height, black, white);
}
