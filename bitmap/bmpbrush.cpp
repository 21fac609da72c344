/*
 * Stamps a colour through an 8-bit coverage mask into an image, and releases brushes together with
 * their masks. A stamp is first clipped against both image and mask, then walked row by row, each
 * row being split into the segments that the image's region lets through. For direct pixel types
 * the colour is converted once and a selected kernel paints each segment. Indexed images are
 * blended here pixel by pixel in RGB, and the result is matched back to the palette.
 */
#include "bmpbrush.h"

#include <algorithm>

#include "bmpalloc.h"
#include "bmpareafill.h"
#include "bmpcontext.h"
#include "bmpimage.h"
#include "bmpmask.h"
#include "bmppal.h"
#include "bmpregion.h"
#include "bmpstdpal.h"
#include "bmpxfer.h"
#include "kernels/bmpbrushk.h"
#include "kernels/bmpmergemode.h"

// The mask goes first, because its only pointer here is inside the brush being freed.
int BmpDestroyBrush(BmpBrush *brush)
{
    if (!brush)
        return 1;
    BmpDestroyMask(brush->mask);
    BmpFree(brush);
    return 1;
}

int BmpStampMask(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t width, int32_t height,
                 const BmpMask *mask, int32_t mx, int32_t my, const ClrColor *colour)
{
    if (!image || !image->pixels || !mask || !mask->data || !colour || width <= 0 || height <= 0)
        return 0;
    // Same-size clipping of both rectangles, in 64 bits.
    int64_t dx = x, dy = y, sx = mx, sy = my, w = width, h = height;
    // One cut serves both rectangles, so mask and image stay aligned: x = -4 and mx = -1 cut 4
    // columns, giving dx = 0 and sx = 3. Afterwards no start is negative, which the later address
    // arithmetic relies on.
    const int64_t cutX = std::max<int64_t>({0, -dx, -sx}), cutY = std::max<int64_t>({0, -dy, -sy});
    dx += cutX, sx += cutX, w -= cutX;
    dy += cutY, sy += cutY, h -= cutY;
    w = std::min<int64_t>({w, image->width - dx, mask->width - sx});
    h = std::min<int64_t>({h, image->height - dy, mask->height - sy});
    if (w <= 0 || h <= 0)
        return 0;
    const bool regioned = image->region && image->region->data;
    // Without a context the stamp is fully opaque in merge mode 0.
    const int opacity = ctx ? ctx->opacity : 255, mergeMode = ctx ? ctx->mergeMode : 0;
    const BmpMask *dstMask = image->mask && image->mask->data ? image->mask : nullptr;
    auto eachSegment = [&](int64_t row, auto paint) {
        const int32_t yy = static_cast<int32_t>(dy + row);
        const uint8_t *regionRow = regioned ? BmpRegionRow(image->region, yy) : nullptr;
        // A region without a row here excludes the whole row, whereas a null row passed on below
        // means that there is no region at all.
        if (regioned && !regionRow)
            return;
        // Offsets handed to paint count from dx, so the same offset finds both the mask column and
        // the image column.
        BmpForEachSpanSegment(regionRow, static_cast<int32_t>(dx), static_cast<int32_t>(w),
                              [&](int32_t offset, int32_t n) { paint(yy, offset, n); });
    };
    auto maskAt = [&](int64_t row, int64_t col) { return mask->data + (sy + row) * mask->stride + sx + col; };
    auto dstMaskAt = [&](int32_t yy, int64_t xx) -> const uint8_t * {
        // The image's own mask may be smaller than the image; pixels beyond it get null and count
        // as unmasked.
        if (!dstMask || yy >= dstMask->height || xx >= dstMask->width)
            return nullptr;
        return dstMask->data + static_cast<int64_t>(yy) * dstMask->stride + xx;
    };
    switch (image->type) {
    case BMP_RGB:
    case BMP_CMYK:
    case BMP_GREY:
    case BMP_MONO: {
        ClrColor pixel{};
        BmpColorToPixel(&pixel, image, colour);
        const BmpBrushKernel kernel = BmpSelectBrushKernel(ctx, image, 1);
        const int bytes = image->type == BMP_RGB ? 3 : image->type == BMP_CMYK ? 4 : 1;
        for (int64_t row = 0; row < h; ++row)
            eachSegment(row, [&](int32_t yy, int32_t offset, int32_t n) {
                const int64_t xx = dx + offset;
                uint8_t *base = image->pixels + static_cast<int64_t>(yy) * image->stride;
                // Mono pixels are addressed by byte plus bit number: xx = 13 gives byte 1 and
                // extra 5. The other types start on a byte and pass 0.
                uint8_t *dst = image->type == BMP_MONO ? base + xx / 8 : base + xx * bytes;
                const uintptr_t extra = image->type == BMP_MONO ? static_cast<uintptr_t>(xx % 8) : 0;
                kernel(dst, extra, &pixel, maskAt(row, offset), dstMaskAt(yy, xx), opacity, n, mergeMode);
            });
        return 1;
    }
    case BMP_INDEXED: {
        if (image->bitsPerPixel != 8)
            return 1;
        ClrColor rgb{}, own{};
        // The RGB form is for blending, the index form for pixels that are simply replaced.
        BmpIndexToColor(&rgb, image->palette, colour);
        BmpColorToIndex(&own, image->palette, colour);
        for (int64_t row = 0; row < h; ++row)
            eachSegment(row, [&](int32_t yy, int32_t offset, int32_t n) {
                for (int32_t i = 0; i < n; ++i) {
                    const int64_t xx = dx + offset + i;
                    const int m = *maskAt(row, offset + i);
                    const uint8_t *t = dstMaskAt(yy, xx);
                    // The two coverages multiply, scaled back to 0..255: 128 and 128 give 64.
                    const int weight = !t ? m : m == 255 ? *t : m * *t / 255;
                    if (weight == 0)
                        continue;
                    uint8_t *p = image->pixels + static_cast<int64_t>(yy) * image->stride + xx;
                    // Full coverage without an image mask stores the index directly and skips the
                    // palette search.
                    if (weight == 255 && !t) {
                        *p = own.comp[0];
                        continue;
                    }
                    int r = 0, g = 0, b = 0;
                    BmpGetPaletteEntry(image->palette, &r, &g, &b, *p);
                    // Integer weighted mean, rounded down: old 0 and new 200 at weight 64 give 50.
                    r = (r * (255 - weight) + rgb.comp[CLR_RED] * weight) / 255;
                    g = (g * (255 - weight) + rgb.comp[CLR_GREEN] * weight) / 255;
                    b = (b * (255 - weight) + rgb.comp[CLR_BLUE] * weight) / 255;
                    const int index = BmpPaletteMatchIndex(image->palette, r, g, b);
                    // A negative index means no match, and the old pixel stays.
                    if (index >= 0)
                        *p = static_cast<uint8_t>(index);
                }
            });
        return 1;
    }
    default: return 0;
    }
}
