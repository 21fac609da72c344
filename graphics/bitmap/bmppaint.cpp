/*
 * Paints and reads pixels of 1, 4 and 8-bit, RGB and CMYK images, singly, in horizontal runs and
 * in columns. Runs go through a brush kernel chosen from the context, clipped to the region's
 * spans and split where the mask ends; columns call a single-pixel setter for each pixel inside
 * the region. BmpPlotPixel checks the position, converts the colour to the image's own form and
 * hands it to the same setters. Painters, setters and the small readers do no bounds checks on the
 * image themselves, so their callers must keep coordinates inside it.
 */
#include "graphics/bitmap/bmppaint.h"

#include "graphics/bitmap/bmpbits.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpareafill.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/bmpstdpal.h"
#include "graphics/bitmap/bmpxfer.h"
#include "graphics/bitmap/kernels/bmpbrushk.h"
#include "graphics/bitmap/kernels/bmpmergemode.h"

namespace {

bool RegionHasRuns(const BmpImage *image)
{
    // A region without data counts as no region, so nothing is clipped.
    return image->region && image->region->data;
}

/* The image's mask byte at (x, y), or none when there is no mask or it does not reach. */
const uint8_t *MaskAt(const BmpImage *image, int32_t x, int32_t y)
{
    const BmpMask *mask = image->mask;
    if (!mask || !mask->data || x < 0 || y < 0 || x >= mask->width || y >= mask->height)
        return nullptr;
    return mask->data + static_cast<int64_t>(y) * mask->stride + x;
}

/* How many of the count pixels from (x, y) the image's mask weighs (a prefix: masks start
 * at column 0), with their first byte in *bytes; 0 and none when it does not reach. */
int32_t MaskReach(const BmpImage *image, int32_t x, int32_t y, int32_t count, const uint8_t **bytes)
{
    *bytes = MaskAt(image, x, y);
    if (!*bytes || count <= 0)
        return 0;
    // With a mask 100 wide, 20 pixels from column 90 give 10: only columns 90 to 99 have mask
    // bytes.
    const int32_t left = image->mask->width - x;
    return count < left ? count : left;
}

/* The image itself, or a header copy without its mask: the kernels chosen for the copy
 * take no mask argument, for pixels the mask does not reach. */
const BmpImage *WithoutMask(const BmpImage *image, BmpImage *bare)
{
    if (!image->mask)
        return image;
    *bare = *image;
    // The copy is shallow and shares pixels and palette with the image. The caller supplies the
    // storage, which must last as long as the returned pointer is in use.
    bare->mask = nullptr;
    return bare;
}

/* The single-colour kernel for a pixel whose mask byte is given (or none). */
BmpColorKernel ColorKernelFor(const BmpImage *image, int opacity, const uint8_t *maskByte)
{
    // The copy is needed only while the kernel is being chosen. The choice must agree with the
    // maskByte later passed to the kernel, so callers use the same pointer for both.
    BmpImage bare;
    return BmpSelectColorKernel(maskByte ? image : WithoutMask(image, &bare), opacity);
}

uint8_t *PixelRow(const BmpImage *image, int32_t y)
{
    return image->pixels + static_cast<int64_t>(y) * image->stride;
}

/* AND, OR or XOR of count pixels of the given byte width with the colour's bytes. */
void Combine(uint8_t *p, int bytes, int32_t count, const ClrColor *colour, int op)
{
    // An op other than 2 or 3 acts as XOR, so callers admit only 2 to 4. For a pixel byte of 0xF0
    // and a colour byte of 0x3C, AND gives 0x30, OR 0xFC and XOR 0xCC. The colour's components
    // must already be in the pixel's byte order.
    for (int32_t i = 0; i < count; ++i)
        for (int b = 0; b < bytes; ++b, ++p) {
            const uint8_t c = colour->comp[b];
            *p = op == 2 ? static_cast<uint8_t>(*p & c) : op == 3 ? static_cast<uint8_t>(*p | c) : static_cast<uint8_t>(*p ^ c);
        }
}

/* The run through the brush kernel (operation 1) or combined bytewise (2-4), once per
 * stretch inside the region's spans. */
int32_t PaintRunBytes(BmpContext *ctx, BmpImage *image, int32_t y, int32_t x, int32_t count,
                      const ClrColor *colour, int bytes, uintptr_t extra, bool logicOps)
{
    const int op = ctx->paintOp, mode = ctx->mergeMode;
    BmpImage bare;
    // Both kernels are picked once, before the spans are walked, since one run can cross the
    // mask's edge and need each of them.
    const BmpBrushKernel masked = BmpSelectBrushKernel(ctx, image, 0);
    const BmpBrushKernel plain = BmpSelectBrushKernel(ctx, WithoutMask(image, &bare), 0);
    uint8_t *row = PixelRow(image, y);
    const uint8_t *regionRow = RegionHasRuns(image) ? BmpRegionRow(image->region, y) : nullptr;
    // A row the region does not touch has nothing to paint and still counts as success. Past this
    // point a null regionRow means only that there is no region to clip against.
    if (RegionHasRuns(image) && !regionRow)
        return 1;
    BmpForEachSpanSegment(regionRow, x, count, [&](int32_t offset, int32_t n) {
        const int32_t at = x + offset;
        uint8_t *dst = row + static_cast<int64_t>(at) * bytes;
        if (op == 1) {
            // The kernel reads a mask byte per pixel: a mask narrower or lower than the
            // image weighs the pixels it covers, the rest are painted unweighted.
            const uint8_t *weights = nullptr;
            // For a mask 50 wide and a stretch over columns 40 to 59, covered is 10: the masked
            // kernel paints 40 to 49, and the plain one starts 10 pixels further on.
            const int32_t covered = MaskReach(image, at, y, n, &weights);
            if (covered > 0)
                masked(dst, extra, colour, weights, nullptr, ctx->opacity, covered, mode);
            if (n > covered)
                plain(dst + static_cast<int64_t>(covered) * bytes, extra, colour, nullptr, nullptr, ctx->opacity,
                      n - covered, mode);
        } else if (logicOps && op >= 2 && op <= 4)
            Combine(dst, bytes, n, colour, op);
    });
    return 1;
}

// The three trailing integers are opacity, paint operation and merge mode, in that order.
typedef void (*PixelSetter)(BmpImage *, int32_t, int32_t, const ClrColor *, int, int, int);

int32_t PaintColumn(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t count, const ClrColor *colour,
                    PixelSetter set)
{
    for (int32_t i = 0; i < count; ++i) {
        // A column crosses a different region row at every pixel, so each point is tested on its
        // own instead of through spans.
        if (RegionHasRuns(image) && !BmpPointInRegion(image->region, x, y + i))
            continue;
        set(image, x, y + i, colour, ctx->opacity, ctx->paintOp, ctx->mergeMode);
    }
    return 1;
}

void SetBytes(BmpImage *image, int32_t x, int32_t y, const ClrColor *colour, int opacity, int op, int mode,
              int bytes)
{
    uint8_t *p = PixelRow(image, y) + static_cast<int64_t>(x) * bytes;
    if (op == 1) {
        // Opacity, merge mode and mask matter for operation 1 alone; operations 2 to 4 change the
        // bytes at full strength, and any other value leaves the pixel as it was.
        const uint8_t *maskByte = MaskAt(image, x, y);
        ColorKernelFor(image, opacity, maskByte)(p, 0, colour, maskByte, opacity, mode);
    } else if (op >= 2 && op <= 4) {
        Combine(p, bytes, 1, colour, op);
    }
}

ClrColor Record(uint16_t model, uint8_t a, uint8_t b = 0, uint8_t c = 0, uint8_t d = 0)
{
    // Value-initialised, so fields not set here are zero, as are the components a caller leaves
    // out.
    ClrColor r{};
    r.model = model;
    r.paletteType = 5;
    r.comp[0] = a, r.comp[1] = b, r.comp[2] = c, r.comp[3] = d;
    return r;
}

} // namespace

BMP_RUN_PAINTER(BmpPaintRunRgb)
{
    return PaintRunBytes(ctx, image, y, x, count, colour, 3, 0, true);
}

BMP_RUN_PAINTER(BmpPaintRunCmyk)
{
    return PaintRunBytes(ctx, image, y, x, count, colour, 4, 0, true);
}

BMP_RUN_PAINTER(BmpPaintRunGrey)
{
    return PaintRunBytes(ctx, image, y, x, count, colour, 1, 0, true);
}

BMP_RUN_PAINTER(BmpPaintRunIdx8)
{
    // The kernel receives the palette through its extra argument. Bytewise combining is turned off
    // because ANDing or ORing indices would name unrelated entries; operations 2 to 4 therefore
    // paint nothing but still return 1.
    return PaintRunBytes(ctx, image, y, x, count, colour, 1, reinterpret_cast<uintptr_t>(image->palette), false);
}

BMP_RUN_PAINTER(BmpPaintRunIdx4)
{
    // Plain painting is the one operation for 4-bit runs; others return 0, unlike the 8-bit
    // indexed painter.
    if (ctx->paintOp != 1)
        return 0;
    uint8_t *row = PixelRow(image, y);
    const uint8_t *regionRow = RegionHasRuns(image) ? BmpRegionRow(image->region, y) : nullptr;
    if (RegionHasRuns(image) && !regionRow)
        return 1;
    BmpForEachSpanSegment(regionRow, x, count,
                          [&](int32_t offset, int32_t n) { BmpFillNibbles(row, x + offset, n, colour->comp[0]); });
    return 1;
}

/* Column painters: each pixel of the column through the setter of the pixel type. */
#define BMP_COLUMN_THROUGH(name, setter)                                                                       \
    BMP_COLUMN_PAINTER(name)                                                                                   \
    {                                                                                                          \
        return PaintColumn(ctx, image, x, y, count, colour, setter);                                          \
    }

BMP_COLUMN_THROUGH(BmpPaintColumnMono, BmpSetMonoPixel)
BMP_COLUMN_THROUGH(BmpPaintColumnIdx4, BmpSetNibble)
BMP_COLUMN_THROUGH(BmpPaintColumnGrey, BmpSetGreyPixel)
BMP_COLUMN_THROUGH(BmpPaintColumnIdx8, BmpSetIdx8Pixel)
BMP_COLUMN_THROUGH(BmpPaintColumnRgb, BmpSetRgbPixel)
BMP_COLUMN_THROUGH(BmpPaintColumnCmyk, BmpSetCmykPixel)

#undef BMP_COLUMN_THROUGH

BMP_PIXEL_SETTER(BmpSetRgbPixel)
{
    SetBytes(image, x, y, colour, opacity, paintOp, mergeMode, 3);
}

BMP_PIXEL_SETTER(BmpSetCmykPixel)
{
    SetBytes(image, x, y, colour, opacity, paintOp, mergeMode, 4);
}

BMP_PIXEL_SETTER(BmpSetGreyPixel)
{
    SetBytes(image, x, y, colour, opacity, paintOp, mergeMode, 1);
}

BMP_PIXEL_SETTER(BmpSetIdx8Pixel)
{
    // Indices are not combined here either, so any other operation leaves the pixel alone.
    if (paintOp != 1)
        return;
    uint8_t *p = PixelRow(image, y) + x;
    const uint8_t *maskByte = MaskAt(image, x, y);
    ColorKernelFor(image, opacity, maskByte)(p, reinterpret_cast<uintptr_t>(image->palette), colour, maskByte,
                                             opacity, mergeMode);
}

BMP_PIXEL_SETTER(BmpSetMonoPixel)
{
    uint8_t *p = PixelRow(image, y) + x / 8;
    const int bit = x % 8;
    // The leftmost pixel is the top bit: x = 10 lies in byte 1 at bit 2, with flag 0x20.
    const uint8_t flag = static_cast<uint8_t>(0x80 >> bit);
    const bool on = ClrGetLong(colour) != 0;
    switch (paintOp) {
    case 1: {
        // 1-bit indexed images share the 1-bit kernels.
        const uint8_t *mask = MaskAt(image, x, y);
        // Picks the table column: 0 for opaque without a mask, 1 for opaque with one, 2 for
        // translucent without, 3 for translucent with. The kernel gets the bit's position as its
        // extra argument because the pointer reaches only the byte.
        const int column = 3 - ((opacity & 255) == 255 ? 2 : 0) - (mask ? 0 : 1);
        BmpColorKernelTable[0][column](p, static_cast<uintptr_t>(bit), colour, mask, opacity, mergeMode);
        break;
    }
    case 2:
        // AND with a set colour bit changes nothing, so only a clear one has work to do; for OR
        // and XOR below it is the other way round.
        if (!on)
            *p = static_cast<uint8_t>(*p & ~flag);
        break;
    case 3:
        if (on)
            *p = static_cast<uint8_t>(*p | flag);
        break;
    case 4:
        if (on)
            *p = static_cast<uint8_t>(*p ^ flag);
        break;
    default: break;
    }
}

void BmpSetNibble(BmpImage *image, int32_t x, int32_t y, const ClrColor *colour, int, int, int)
{
    // The unnamed parameters are there to fit the setter signature. The nibble is simply
    // overwritten, whatever opacity, operation and mode the caller asks for.
    BmpFillNibbles(PixelRow(image, y), x, 1, colour->comp[0]);
}

int32_t BmpPlotPixel(BmpImage *image, int32_t x, int32_t y, const ClrColor *colour, int opacity, int paintOp,
                     int mergeMode)
{
    if (!image || !image->pixels || !colour || x < 0 || y < 0 || x >= image->width || y >= image->height)
        return 0;
    // A pixel outside the region is left alone yet reported as 1; 0 is kept for missing arguments
    // and positions off the image.
    if (RegionHasRuns(image) && !BmpPointInRegion(image->region, x, y))
        return 1;
    if (image->type == BMP_INDEXED) {
        ClrColor index = *colour;
        // A colour that is already a palette index is used unchanged; others are first matched to
        // an entry of the image's palette.
        if (colour->model != CLR_PALETTE_INDEX)
            BmpColorToIndex(&index, image->palette, colour);
        const uint8_t value = index.comp[0];
        if (image->bitsPerPixel == 1) {
            ClrColor bw = Record(CLR_BLACKWHITE, value);
            // Indexed images are painted with operation 1 whatever paintOp says. The index travels
            // in the first component of a record of the model the setter is given, so for 1-bit
            // images a nonzero index sets the bit.
            BmpSetMonoPixel(image, x, y, &bw, opacity, 1, mergeMode);
        } else if (image->bitsPerPixel == 4) {
            BmpSetNibble(image, x, y, &index, opacity, 1, mergeMode);
        } else if (image->bitsPerPixel == 8) {
            ClrColor grey = Record(CLR_GREY, value);
            BmpSetIdx8Pixel(image, x, y, &grey, opacity, 1, mergeMode);
        }
        return 1;
    }
    ClrColor pixel{};
    // The setters copy or combine components as raw bytes, so the colour has to be in the image's
    // own layout first.
    BmpColorToPixel(&pixel, image, colour);
    switch (image->type) {
    case BMP_RGB: BmpSetRgbPixel(image, x, y, &pixel, opacity, paintOp, mergeMode); break;
    case BMP_CMYK: BmpSetCmykPixel(image, x, y, &pixel, opacity, paintOp, mergeMode); break;
    case BMP_GREY: BmpSetGreyPixel(image, x, y, &pixel, opacity, paintOp, mergeMode); break;
    case BMP_MONO: BmpSetMonoPixel(image, x, y, &pixel, opacity, paintOp, mergeMode); break;
    default: break;
    }
    return 1;
}

int BmpGetBit(const BmpImage *image, int32_t x, int32_t y)
{
    // For x = 10 this reads byte 1 and shifts by 5, matching the flag 0x20 that BmpSetMonoPixel
    // uses.
    return (PixelRow(image, y)[x / 8] >> (7 - x % 8)) & 1;
}

int BmpGetNibble(const BmpImage *image, int32_t x, int32_t y)
{
    const uint8_t b = PixelRow(image, y)[x / 2];
    // Even columns sit in the high half of the byte, odd ones in the low half, as BmpFillNibbles
    // writes them.
    return x % 2 ? b & 15 : b >> 4;
}

int BmpGetByte(const BmpImage *image, int32_t x, int32_t y)
{
    return PixelRow(image, y)[x];
}

void BmpGetRgbPixel(ClrColor *out, const BmpImage *image, int32_t x, int32_t y)
{
    // The bytes are taken over in stored order, with no reordering.
    const uint8_t *p = PixelRow(image, y) + static_cast<int64_t>(x) * 3;
    *out = Record(CLR_RGB, p[0], p[1], p[2]);
}

void BmpGetCmykPixel(ClrColor *out, const BmpImage *image, int32_t x, int32_t y)
{
    const uint8_t *p = PixelRow(image, y) + static_cast<int64_t>(x) * 4;
    *out = Record(CLR_CMYK255, p[0], p[1], p[2], p[3]);
}

int BmpGetPixelColor(ClrColor *out, const BmpImage *image, int32_t x, int32_t y)
{
    if (!out)
        return 0;
    if (!image || !image->pixels || x < 0 || y < 0 || x >= image->width || y >= image->height) {
        *out = Record(CLR_RGB, 0, 0, 0);
        return 0;
    }
    switch (image->type) {
    case BMP_RGB: BmpGetRgbPixel(out, image, x, y); return 1;
    case BMP_CMYK: BmpGetCmykPixel(out, image, x, y); return 1;
    case BMP_GREY: {
        const uint8_t v = static_cast<uint8_t>(BmpGetByte(image, x, y));
        *out = Record(CLR_RGB, v, v, v);
        return 1;
    }
    case BMP_MONO: {
        // A set bit reads as white and a clear one as black, without consulting a palette.
        const uint8_t v = BmpGetBit(image, x, y) ? 255 : 0;
        *out = Record(CLR_RGB, v, v, v);
        return 1;
    }
    case BMP_INDEXED: {
        int index = 0;
        if (image->bitsPerPixel == 1)
            index = BmpGetBit(image, x, y);
        else if (image->bitsPerPixel == 4)
            index = BmpGetNibble(image, x, y);
        else
            index = BmpGetByte(image, x, y);
        // Without a palette an indexed pixel reads as black and still returns 1. The record below
        // takes blue first and red last.
        int r = 0, g = 0, b = 0;
        if (image->palette)
            BmpGetPaletteEntry(image->palette, &r, &g, &b, index);
        *out = Record(CLR_RGB, static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r));
        return 1;
    }
    default: *out = Record(CLR_RGB, 0, 0, 0); return 0;
    }
}

// Overwrites count 4-bit pixels from column x, two to a byte. With x = 3 and count = 4 it sets the
// low half of byte 1, all of byte 2 and the high half of byte 3.
void BmpFillNibbles(uint8_t *row, int32_t x, int32_t count, int value)
{
    if (count <= 0)
        return;
    const uint8_t v = static_cast<uint8_t>(value & 15);
    uint8_t *p = row + x / 2;
    // An odd start shares its byte with the pixel to the left, whose high half has to survive.
    if (x % 2) {
        *p = static_cast<uint8_t>((*p & 0xF0) | v);
        ++p;
        --count;
    }
    for (; count >= 2; count -= 2)
        *p++ = static_cast<uint8_t>(v * 17);
    // One pixel is left over: it takes the high half, and the neighbour to its right keeps the low
    // half.
    if (count)
        *p = static_cast<uint8_t>((*p & 0x0F) | (v << 4));
}
