/*
 * Turns brush parameters into an 8-bit weight mask and stamps it onto images in the brush colour.
 * BmpCreateBrush copies a given mask or has BmpBuildBrushMask paint one as nested shapes in a
 * temporary grey image, turned by the rotation code if needed. BmpStampBrush centres the mask on a
 * mapped point and leaves clipping, regions and blending to BmpStampMask. The brush owns its mask.
 * The steep fall-off keeps its last level in a file-wide variable, so ring levels must be asked
 * for in order.
 */
#include "graphics/bitmap/bmpbrush.h"

#include <algorithm>
#include <cmath>

#include "graphics/bitmap/bmpaffine.h"
#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpellipse.h"
#include "graphics/bitmap/bmpareafill.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/bmpstdpal.h"
#include "graphics/bitmap/bmpxfer.h"
#include "graphics/bitmap/kernels/bmpbrushk.h"
#include "graphics/bitmap/kernels/bmpmergemode.h"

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
    // Whatever sticks out left of or below either rectangle is cut from both starts alike, which
    // keeps mask and image aligned: x -5 with mx 0 and width 20 gives dx 0, sx 5, w 15.
    const int64_t cutX = std::max<int64_t>({0, -dx, -sx}), cutY = std::max<int64_t>({0, -dy, -sy});
    dx += cutX, sx += cutX, w -= cutX;
    dy += cutY, sy += cutY, h -= cutY;
    w = std::min<int64_t>({w, image->width - dx, mask->width - sx});
    h = std::min<int64_t>({h, image->height - dy, mask->height - sy});
    if (w <= 0 || h <= 0)
        return 0;
    const bool regioned = image->region && image->region->data;
    const int opacity = ctx ? ctx->opacity : 255, mergeMode = ctx ? ctx->mergeMode : 0;
    const BmpMask *dstMask = image->mask && image->mask->data ? image->mask : nullptr;
    // Calls paint for each stretch of the row that the image's region lets through, with offsets
    // counted from dx. A row the region has no runs for is skipped.
    auto eachSegment = [&](int64_t row, auto paint) {
        const int32_t yy = static_cast<int32_t>(dy + row);
        const uint8_t *regionRow = regioned ? BmpRegionRow(image->region, yy) : nullptr;
        if (regioned && !regionRow)
            return;
        BmpForEachSpanSegment(regionRow, static_cast<int32_t>(dx), static_cast<int32_t>(w),
                              [&](int32_t offset, int32_t n) { paint(yy, offset, n); });
    };
    auto maskAt = [&](int64_t row, int64_t col) { return mask->data + (sy + row) * mask->stride + sx + col; };
    // Null means that no image mask covers this pixel, because there is none or it is smaller than
    // the image; the stamp's weight then counts alone.
    auto dstMaskAt = [&](int32_t yy, int64_t xx) -> const uint8_t * {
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
        // Runs past the image mask's rows or columns are painted by the kernel that
        // takes no image mask (it is chosen for a header copy without one).
        BmpImage bare = *image;
        bare.mask = nullptr;
        const BmpBrushKernel plainKernel = BmpSelectBrushKernel(ctx, &bare, 1);
        const BmpBrushKernel maskedKernel = dstMask ? BmpSelectBrushKernel(ctx, image, 1) : plainKernel;
        const int bytes = image->type == BMP_RGB ? 3 : image->type == BMP_CMYK ? 4 : 1;
        auto paint = [&](int64_t row, int32_t yy, int64_t offset, int64_t n, const uint8_t *weights) {
            const int64_t xx = dx + offset;
            uint8_t *base = image->pixels + static_cast<int64_t>(yy) * image->stride;
            uint8_t *dst = image->type == BMP_MONO ? base + xx / 8 : base + xx * bytes;
            // Mono pixels are addressed by byte and position within it: column 13 gives byte 1 and
            // extra 5.
            const uintptr_t extra = image->type == BMP_MONO ? static_cast<uintptr_t>(xx % 8) : 0;
            (weights ? maskedKernel : plainKernel)(dst, extra, &pixel, maskAt(row, offset), weights, opacity,
                                                   static_cast<int32_t>(n), mergeMode);
        };
        for (int64_t row = 0; row < h; ++row)
            eachSegment(row, [&](int32_t yy, int32_t offset, int32_t n) {
                // The kernel reads a weight per pixel of the run: an image mask narrower
                // than the run weighs only its own columns, the rest go unweighted.
                const uint8_t *weights = dstMaskAt(yy, dx + offset);
                // With an image mask 50 wide, a run of 30 from column 40 splits into 10 weighted
                // and 20 unweighted pixels.
                const int64_t covered = weights ? std::min<int64_t>(n, dstMask->width - (dx + offset)) : 0;
                if (covered > 0)
                    paint(row, yy, offset, covered, weights);
                if (n > covered)
                    paint(row, yy, offset + covered, n - covered, nullptr);
            });
        return 1;
    }
    case BMP_INDEXED: {
        if (image->bitsPerPixel != 8)
            return 1;
        ClrColor rgb{}, own{};
        BmpIndexToColor(&rgb, image->palette, colour);
        BmpColorToIndex(&own, image->palette, colour);
        for (int64_t row = 0; row < h; ++row)
            eachSegment(row, [&](int32_t yy, int32_t offset, int32_t n) {
                for (int32_t i = 0; i < n; ++i) {
                    const int64_t xx = dx + offset + i;
                    const int m = *maskAt(row, offset + i);
                    const uint8_t *t = dstMaskAt(yy, xx);
                    // The two weights multiply, with 255 standing for one: m 128 and an image mask
                    // value of 200 give 25600 / 255 = 100.
                    const int weight = !t ? m : m == 255 ? *t : m * *t / 255;
                    if (weight == 0)
                        continue;
                    uint8_t *p = image->pixels + static_cast<int64_t>(yy) * image->stride + xx;
                    if (weight == 255 && !t) {
                        *p = own.comp[0];
                        continue;
                    }
                    int r = 0, g = 0, b = 0;
                    BmpGetPaletteEntry(image->palette, &r, &g, &b, *p);
                    // Palette indexes cannot be averaged, so the blend is done in RGB and matched
                    // back to the palette: 200 under a brush value of 50 at weight 100 gives 36000
                    // / 255 = 141.
                    r = (r * (255 - weight) + rgb.comp[CLR_RED] * weight) / 255;
                    g = (g * (255 - weight) + rgb.comp[CLR_GREEN] * weight) / 255;
                    b = (b * (255 - weight) + rgb.comp[CLR_BLUE] * weight) / 255;
                    const int index = BmpPaletteMatchIndex(image->palette, r, g, b);
                    if (index >= 0)
                        *p = static_cast<uint8_t>(index);
                }
            });
        return 1;
    }
    default: return 0;
    }
}

namespace {

// The steep fall-off never drops below the level it gave the previous ring.
int gSteepLevel = 0;

ClrColor GreyRecord(int level)
{
    ClrColor c{};
    c.model = CLR_GREY;
    c.comp[0] = static_cast<uint8_t>(level);
    return c;
}

} // namespace

// Gives the grey level at step k of n; high must not be below low, because a root of their
// difference is taken. root * root equals k * k * d / (n * n), so fall-off 3 rises quadratically,
// 2 rises 1.4 times as steeply as that, and other values rise linearly. For low 100, high 200, n
// 10 and k 6 the levels are 136, 150 and 160.
int BmpBrushRampLevel(int falloff, int high, int low, int k, int n)
{
    const int d = high - low;
    const int nn = n > 0 ? n : 1;
    const int linear = low + static_cast<int>(std::trunc(static_cast<double>(k) / nn * d)) % 256;
    const double root = k * std::sqrt(static_cast<double>(d) / (static_cast<double>(nn) * nn));
    switch (falloff) {
    case 3: return low + static_cast<int>(std::trunc(root * root)) % 256;
    case 2: {
        int r = low + static_cast<int>(std::trunc(root * root * 1.4));
        // Past high the steep curve falls back to the linear one, but not below its previous
        // level: with low 100, high 200 and n 10, k 9 gives 213, so the linear 190 is used, k 8
        // having left 189. Step 0 yields low, which overwrites what an earlier brush left in
        // gSteepLevel.
        if (r > high) {
            r = linear;
            if (gSteepLevel > r)
                r = gSteepLevel;
        }
        gSteepLevel = r;
        return r;
    }
    default: return linear;
    }
}

int BmpBuildBrushMask(BmpBrush *brush)
{
    if (!brush || brush->size < 1)
        return 0;
    const int size = brush->size;
    BmpImage *grey = BmpCreate(BMP_GREY, size, size, 0, 0);
    BmpContext *ctx = BmpCreateContext();
    const ClrColor level0 = GreyRecord(0);
    BmpFill *fill = BmpCreateFill(BMP_FILL_UNIFORM, 1, 1, &level0, nullptr, nullptr, nullptr, 0, 0, 0, 0, nullptr,
                                  nullptr, 1);
    if (!grey || !ctx || !fill) {
        BmpDestroy(grey);
        BmpDestroyContext(ctx);
        BmpDestroyFill(fill);
        return 0;
    }
    BmpDestroyFill(BmpSetFill(ctx, fill));
    BmpFillBytes(grey, 0);
    const int high = static_cast<int>(std::trunc(brush->density * 0.01 * 255));
    // Hardness on the 0 to 255 scale, lowered by what density takes off: density 80 and hardness
    // 50 give high 204 and low 127 - 51 = 76. Hardness up to 100 keeps low from exceeding high, as
    // the ramp requires.
    int low = static_cast<int>(std::trunc(brush->hardness * 0.01 * 255)) - (255 - high);
    if (low <= 0)
        low = 0;
    const int n = size / 2 > 1 ? size / 2 : 1;
    ClrColor step = GreyRecord(low);
    BmpSetFillStep(nullptr, fill, &step, 0);
    int v = static_cast<int>(std::trunc(size * static_cast<float>(brush->aspect * 0.01) + 0.5));
    if (v < 1)
        v = 1;
    // Height shrinks in proportion to width, so the rings keep the aspect: size 20 and v 10 give F
    // 0.5, and ring 3 is 14 wide and 10 - 3 = 7 high.
    const double F = static_cast<double>(v) / size;
    const bool round = brush->shape == 0;
    if (round) {
        const BmpPoint centre = {size / 2, size / 2};
        BmpMoveTo(ctx, &centre);
    }
    // Rings run from the outside in, each painted over the middle of the one before, so the order
    // must not be reversed.
    for (int k = 0; k < n; ++k) {
        const int w = size - 2 * k, h = v - static_cast<int>(std::trunc(2 * k * F));
        if (w > 0 && h > 0) {
            if (round) {
                BmpPaintEllipse(ctx, grey, w, h);
            } else {
                const BmpPoint at = {k, (size - v) / 2 + static_cast<int>(std::trunc(k * F))};
                BmpFillRectWithFill(ctx, grey, &at, w, h);
            }
        }
        // Set after painting, so the level for step k colours ring k + 1; rings 0 and 1 both get
        // low.
        step = GreyRecord(BmpBrushRampLevel(brush->falloff, high, low, k, n));
        BmpSetFillStep(nullptr, fill, &step, 0);
    }
    if (brush->angle != 0) {
        // The turned image may differ in size from brush->size, so stamping takes its extents from
        // the mask.
        BmpImage *turned = BmpRotateImageSimple(ctx, grey, brush->angle, 0);
        BmpDestroy(grey);
        grey = turned;
    }
    BmpMask *mask = grey ? BmpMaskFromGrey(grey) : nullptr;
    BmpDestroy(grey);
    BmpDestroyContext(ctx);
    if (!mask)
        return 0;
    // The old mask goes only once the new one exists, so a failed build leaves the brush with the
    // mask it had.
    BmpDestroyMask(brush->mask);
    brush->mask = mask;
    return 1;
}

BmpBrush *BmpCreateBrush(int size, int shape, int aspect, int angle, int hardness, int density, int falloff,
                         const ClrColor *colour, const BmpMask *mask)
{
    auto *brush = static_cast<BmpBrush *>(BmpAlloc(sizeof(BmpBrush)));
    if (!brush)
        return nullptr;
    *brush = {};
    brush->size = static_cast<int16_t>(size);
    brush->shape = static_cast<int16_t>(shape);
    brush->aspect = static_cast<int16_t>(aspect);
    brush->angle = static_cast<int16_t>(angle);
    brush->hardness = static_cast<int16_t>(hardness);
    brush->density = static_cast<int16_t>(density);
    brush->falloff = static_cast<int16_t>(falloff);
    if (colour)
        brush->colour = *colour;
    // A given mask is duplicated, so the caller keeps its own. Otherwise the mask is built from
    // the fields set above; if that fails the brush is still returned, without a mask, and
    // BmpStampBrush gives 0 for it.
    if (shape == 2 && mask)
        brush->mask = BmpDuplicateMask(mask);
    else
        BmpBuildBrushMask(brush);
    return brush;
}

void BmpSetBrushColor(ClrColor *old, BmpBrush *brush, const ClrColor *colour)
{
    if (old)
        old->model = 0;
    if (!brush || !colour)
        return;
    // Copied out before the overwrite. The mask holds weights only, so a new colour needs no
    // rebuild.
    if (old)
        *old = brush->colour;
    brush->colour = *colour;
}

void BmpGetBrushColor(ClrColor *out, const BmpBrush *brush)
{
    if (!out)
        return;
    out->model = 0;
    if (brush)
        *out = brush->colour;
}

int BmpStampBrush(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y)
{
    if (!ctx || !ctx->brush || !ctx->brush->mask || !image)
        return 0;
    const BmpPoint source = {x, y};
    BmpPoint at;
    BmpMapPoint(&at, ctx, &source);
    // Only the centre point is mapped; the mask keeps its size in image pixels. A 21-pixel-wide
    // mask at column 100 covers 90 to 110, a 20-pixel-wide one 90 to 109.
    const BmpMask *mask = ctx->brush->mask;
    return BmpStampMask(ctx, image, at.x - mask->width / 2, at.y - mask->height / 2, mask->width, mask->height, mask,
                        0, 0, &ctx->brush->colour);
}

BmpImage *BmpRotateImage(BmpContext *ctx, BmpImage *image, int angle, int keepSize, const ClrColor *background)
{
    if (!image || !image->pixels)
        return nullptr;
    int32_t w = 0, h = 0;
    BmpMatrix m;
    BmpRotationMatrix(&w, &h, &m, image->width, image->height, angle % 360, keepSize);
    BmpImage *turned = image->type == BMP_INDEXED
                           ? BmpCreateIndexed(image->palette, w, h, image->bitsPerPixel, image->planes,
                                              image->xResolution, image->yResolution)
                           : BmpCreate(image->type, w, h, image->xResolution, image->yResolution);
    if (!turned)
        return nullptr;
    // An indexed copy shares the source's palette, so it is marked as not owning it and must not
    // be used once that palette is gone.
    if (turned->palette)
        turned->flags |= BMP_PALETTE_NOT_OWNED;
    int ok = 1;
    if (background) {
        // A context of its own keeps the caller's mapping, opacity and merge mode out of the
        // background fill.
        BmpContext *painter = BmpCreateContext();
        ok = painter && BmpFillRect(painter, turned, 0, 0, w, h, background);
        BmpDestroyContext(painter);
    } else {
        BmpFillBytes(turned, 0);
    }
    if (ok)
        ok = BmpTransformImage(ctx, image, turned, nullptr, m.a, m.b, m.tx, m.c, m.d, m.ty);
    if (!ok) {
        BmpDestroy(turned);
        return nullptr;
    }
    return turned;
}

BmpImage *BmpRotateImageSimple(BmpContext *ctx, BmpImage *image, int angle, int keepSize)
{
    // With no background the uncovered corners stay zero bytes, which in a brush mask means no
    // paint.
    return BmpRotateImage(ctx, image, angle, keepSize, nullptr);
}
