/*
 * Clips rectangle pairs to their images and hands them to the transfer drivers, with the
 * rectangle, stencil and mask fills built on top. Explicit blits are clipped once by
 * BmpClipTransfer and go to the driver for their mode; BmpBlitAuto picks the driver from the
 * regions and masks the two images carry. Single colours are painted straight into the target,
 * while the other fills are rendered into a temporary image and then transferred. Rectangles have
 * inclusive edges with bottom as the smallest y, and drivers get them already inside both images.
 */
#include "graphics/bitmap/bmpblit.h"

#include "graphics/bitmap/bmpareafill.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpline.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppaint.h"
#include "graphics/bitmap/bmpprogress.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/bmpstdpal.h"
#include "graphics/bitmap/kernels/bmpbrushk.h"
#include "graphics/bitmap/kernels/bmpcopy.h"
#include "graphics/bitmap/kernels/bmpflip.h"
#include "graphics/bitmap/kernels/bmplogic.h"
#include "graphics/bitmap/kernels/bmpmaskxfer.h"
#include "graphics/bitmap/kernels/bmpmergemode.h"
#include "graphics/bitmap/kernels/bmpsrcmask.h"

#include <cmath>
#include <cstring>

namespace {

/* Rectangle edges in 64 bits, so that x + width - 1 and the clipping shifts cannot
 * overflow whatever the caller passes. */
struct Edges {
    int64_t left, top, right, bottom;
    bool Empty() const { return right < left || top < bottom; }
};

// (x, y) is the bottom-left pixel: x 10, y 5, width 4, height 3 gives left 10, top 7, right 13,
// bottom 5. A zero width puts right one below left, which Empty() reports.
Edges FromOrigin(int64_t x, int64_t y, int64_t width, int64_t height)
{
    return Edges{x, y + height - 1, x + width - 1, y};
}

// Edges only move inwards, so a rectangle that misses the image comes out crossed, not clamped to
// the border: columns 12 to 15 on a 10-pixel-wide image become left 12, right 9. Callers must test
// Empty() before using the result.
Edges Intersect(const Edges &a, const BmpImage *image)
{
    Edges r = a;
    if (r.left < 0)
        r.left = 0;
    if (r.bottom < 0)
        r.bottom = 0;
    if (r.right > image->width - 1)
        r.right = image->width - 1;
    if (r.top > image->height - 1)
        r.top = image->height - 1;
    return r;
}

BmpRect ToRect(const Edges &e)
{
    return BmpRect{static_cast<int32_t>(e.left), static_cast<int32_t>(e.top), static_cast<int32_t>(e.right),
                   static_cast<int32_t>(e.bottom)};
}

/* trunc(v), kept well inside 64 bits. */
int64_t Trunc(double v)
{
    // NaN is the one value unequal to itself; it would pass both range tests below, and converting
    // it to an integer is undefined.
    if (!(v == v))
        return 0;
    if (v > 4.0e18)
        return static_cast<int64_t>(4.0e18);
    if (v < -4.0e18)
        return -static_cast<int64_t>(4.0e18);
    return static_cast<int64_t>(v);
}

bool HasRuns(const BmpImage *image)
{
    return image && image->region && image->region->data;
}

bool FitsImage(const Edges &e, const BmpImage *image)
{
    return !e.Empty() && e.left >= 0 && e.bottom >= 0 && e.right < image->width && e.top < image->height;
}

/* The mapped and normalised image rectangle of (x, y, width, height) in source units;
 * false when the far corner does not fit 32 bits. */
bool MapRect(Edges *out, const BmpContext *ctx, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Callers have already rejected extents below 1, so the far corner is never left of or below
    // (x, y) and only the upper 32-bit limit needs testing.
    const int64_t right = static_cast<int64_t>(x) + width - 1, top = static_cast<int64_t>(y) + height - 1;
    if (right > INT32_MAX || top > INT32_MAX)
        return false;
    BmpPoint a{x, y}, b{static_cast<int32_t>(right), static_cast<int32_t>(top)}, ma, mb;
    // Both corners are mapped separately and sorted afterwards, because a mapping that mirrors an
    // axis swaps which corner is left or bottom.
    BmpMapPoint(&ma, ctx, &a);
    BmpMapPoint(&mb, ctx, &b);
    *out = Edges{ma.x < mb.x ? ma.x : mb.x, ma.y > mb.y ? ma.y : mb.y, ma.x > mb.x ? ma.x : mb.x,
                 ma.y < mb.y ? ma.y : mb.y};
    return true;
}

/* The colour as the image's pixel colour record. */
ClrColor PixelColour(const BmpImage *image, const ClrColor *colour)
{
    ClrColor pixel{};
    if (image->type == BMP_INDEXED)
        BmpColorToIndex(&pixel, image->palette, colour);
    else
        BmpColorToPixel(&pixel, image, colour);
    return pixel;
}

/* An image rectangle painted with a pixel colour: bytes stored directly where nothing
 * but the colour matters, else row by row through the run painter. */
int PaintRect(BmpContext *ctx, BmpImage *image, const Edges &mapped, const ClrColor *pixel)
{
    const Edges e = Intersect(mapped, image);
    const int bytes = image->type == BMP_RGB ? 3 : image->type == BMP_CMYK ? 4 : image->type == BMP_GREY ? 1 : 0;
    // Direct storing is open only when painting would simply overwrite: full opacity, merge mode 0
    // and no region or mask object on the image. Types without a byte count above, such as
    // indexed, also go to BmpPaintRun.
    if (bytes && ctx->paintOp == 1 && ctx->opacity == 255 && ctx->mergeMode == 0 && !image->region &&
        !image->mask) {
        if (e.Empty())
            return 1;
        uint8_t pattern[BMP_SOLID_PATTERN];
        BmpSolidPattern(pattern, image, pixel);
        const BmpSolidRunKernel fill = BmpSolidRunKernelTable[BmpKernelRow(image)];
        for (int64_t y = e.bottom; y <= e.top; ++y)
            fill(image->pixels + y * image->stride + e.left * bytes, 0, pattern,
                 static_cast<int32_t>(e.right - e.left + 1));
        return 1;
    }
    if (e.Empty())
        return 0;
    int result = 1;
    // One failing run makes the result 0, but the remaining rows are still painted.
    for (int64_t y = e.bottom; y <= e.top; ++y)
        result &= BmpPaintRun(ctx, image, static_cast<int32_t>(y), static_cast<int32_t>(e.left),
                              static_cast<int32_t>(e.right - e.left + 1), pixel) ? 1 : 0;
    return result;
}

/* Transfers a whole temporary image onto the target at (x, y), clipped. */
int TransferTemporary(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, BmpImage *temp, int32_t width,
                      int32_t height)
{
    BmpRect dstRect, srcRect;
    // Both rectangles get the same size, so this never scales; where width or height exceeds the
    // temporary, clipping against it shortens the transfer.
    if (!BmpClipTransfer(image, x, y, width, height, &dstRect, temp, 0, 0, width, height, &srcRect))
        return 0;
    return BmpBlitAuto(ctx, image, &dstRect, temp, &srcRect);
}

} // namespace

int BmpClipTransfer(const BmpImage *dst, int32_t x, int32_t y, int32_t width, int32_t height, BmpRect *dstRect,
                    const BmpImage *src, int32_t sx, int32_t sy, int32_t swidth, int32_t sheight, BmpRect *srcRect)
{
    if (!dst || !src || !dstRect || !srcRect)
        return 0;
    Edges d = FromOrigin(x, y, width, height), s = FromOrigin(sx, sy, swidth, sheight);
    // Equal sizes are handled in whole pixels. For x -10, width 50, sx 0 and a 40-pixel-wide
    // source, the destination -10..39 is cut to 0..39, the source start moves to 10, the source is
    // cut to 10..39, and both end up 30 pixels wide as 0..29 and 10..39.
    if (width == swidth && height == sheight) {
        Edges cut = Intersect(d, dst);
        if (cut.Empty())
            return 0;
        // Only the starting edges are carried across; the far edges stay out of step until the
        // common size is applied at the end of the branch.
        s.left += cut.left - d.left;
        s.bottom += cut.bottom - d.bottom;
        d = cut;
        cut = Intersect(s, src);
        if (cut.Empty())
            return 0;
        d.left += cut.left - s.left;
        d.bottom += cut.bottom - s.bottom;
        s = cut;
        const int64_t w = d.right - d.left < s.right - s.left ? d.right - d.left : s.right - s.left;
        const int64_t h = d.top - d.bottom < s.top - s.bottom ? d.top - d.bottom : s.top - s.bottom;
        // Two cuts can each leave something and still not overlap: 20 pixels at x 95 on a
        // 100-pixel-wide target with sx -8 keep target columns 95..99, then left moves to 103 and
        // w is -4. A w of 0 is still one pixel.
        if (w < 0 || h < 0)
            return 0;
        d.right = d.left + w;
        d.top = d.bottom + h;
        s.right = s.left + w;
        s.top = s.bottom + h;
    } else {
        if (width <= 0 || height <= 0 || swidth <= 0 || sheight <= 0)
            return 0;
        // Source pixels per destination pixel: destination cuts are multiplied by these, source
        // cuts divided. Width 10 from swidth 20 at x -3, with a 16-pixel-wide source: destination
        // -3..6 becomes 0..6, source 0..19 becomes 6..19 and then 6..15, and the destination's
        // right edge drops by 4 / 2 to 4.
        const double fx = static_cast<double>(swidth) / width, fy = static_cast<double>(sheight) / height;
        Edges cut = Intersect(d, dst);
        if (cut.Empty())
            return 0;
        s.left += Trunc(static_cast<double>(cut.left - d.left) * fx);
        s.right -= Trunc(static_cast<double>(d.right - cut.right) * fx);
        s.bottom += Trunc(static_cast<double>(cut.bottom - d.bottom) * fy);
        s.top -= Trunc(static_cast<double>(d.top - cut.top) * fy);
        d = cut;
        cut = Intersect(s, src);
        if (s.Empty() || cut.Empty())
            return 0;
        d.left += Trunc(static_cast<double>(cut.left - s.left) / fx);
        d.right -= Trunc(static_cast<double>(s.right - cut.right) / fx);
        d.bottom += Trunc(static_cast<double>(cut.bottom - s.bottom) / fy);
        d.top -= Trunc(static_cast<double>(s.top - cut.top) / fy);
        s = cut;
    }
    // Whatever the arithmetic gave, only rectangles inside both images go out.
    if (!FitsImage(d, dst) || !FitsImage(s, src))
        return 0;
    *dstRect = ToRect(d);
    *srcRect = ToRect(s);
    return 1;
}

int BmpBlitAuto(BmpContext *ctx, BmpImage *dst, const BmpRect *dstRect, BmpImage *src, const BmpRect *srcRect)
{
    if (!dst || !src || !dstRect || !srcRect)
        return 0;
    // Flag bits for the drivers: 1 for a destination region, 2 for a source region, 4 for a source
    // mask, 8 for a destination mask.
    uint32_t flags = (HasRuns(dst) ? 1u : 0u) | (HasRuns(src) ? 2u : 0u) | (dst->mask ? 8u : 0u);
    // The order of the tests matters: the source-mask driver learns of the other regions and masks
    // through the flags, and the region driver of a destination mask, so the drivers tried last
    // have no source mask or runs left to honour.
    if (src->mask)
        return BmpBlitSourceMask(ctx, dst, dstRect, src, srcRect, flags | 4u);
    if (HasRuns(src))
        return BmpBlitRegion(ctx, dst, dstRect, src, srcRect, flags);
    if (dst->mask)
        return BmpBlitMasked(ctx, dst, dstRect, src, srcRect, flags);
    return BmpBlitCopy(ctx, dst, dstRect, src, srcRect, flags);
}

int BmpBlit(BmpContext *ctx, BmpImage *dst, int32_t x, int32_t y, int32_t width, int32_t height, BmpImage *src,
            int32_t sx, int32_t sy, int32_t swidth, int32_t sheight, int mode)
{
    if (mode < BMP_BLIT_COPY || mode > BMP_BLIT_COPY_INVERTED || !dst || !dst->pixels)
        return 0;
    if (mode == BMP_BLIT_INVERT || mode == BMP_BLIT_FLIP_VERTICAL || mode == BMP_BLIT_FLIP_HORIZONTAL) {
        // With the same image and rectangle on both sides the sizes are equal, so in-place modes
        // are clipped in whole pixels and never scaled.
        src = dst;
        sx = x, sy = y, swidth = width, sheight = height;
    }
    // Tested only now because the in-place modes have just replaced src, so their callers may pass
    // null for it.
    if (!src || !src->pixels)
        return 0;
    BmpRect d, s;
    if (!BmpClipTransfer(dst, x, y, width, height, &d, src, sx, sy, swidth, sheight, &s))
        return 0;
    // Explicit modes take bits 2, 4 and 8 from the mode itself; only the destination region is
    // looked up. Mode 13 on a target with runs passes 1 + 14 = 15.
    const uint32_t D = HasRuns(dst) ? 1u : 0u;
    switch (mode) {
    case BMP_BLIT_COPY: return BmpBlitCopy(ctx, dst, &d, src, &s, D);
    case BMP_BLIT_AND: return BmpBlitAnd(ctx, dst, &d, src, &s, D);
    case BMP_BLIT_OR: return BmpBlitOr(ctx, dst, &d, src, &s, D);
    case BMP_BLIT_XOR: return BmpBlitXor(ctx, dst, &d, src, &s, D);
    case BMP_BLIT_AND_NOT: return BmpBlitAndNot(ctx, dst, &d, src, &s, D);
    case BMP_BLIT_INVERT: return BmpBlitInvert(ctx, dst, &d, src, &s, D);
    case BMP_BLIT_DST_MASK: return BmpBlitMasked(ctx, dst, &d, src, &s, D + 8);
    case BMP_BLIT_SRC_REGION: return BmpBlitRegion(ctx, dst, &d, src, &s, D + 2);
    case BMP_BLIT_SRC_REGION_DST_MASK: return BmpBlitRegion(ctx, dst, &d, src, &s, D + 10);
    case BMP_BLIT_SRC_MASK: return BmpBlitSourceMask(ctx, dst, &d, src, &s, D + 4);
    case BMP_BLIT_SRC_MASK_REGION: return BmpBlitSourceMask(ctx, dst, &d, src, &s, D + 6);
    case BMP_BLIT_SRC_MASK_DST_MASK: return BmpBlitSourceMask(ctx, dst, &d, src, &s, D + 12);
    case BMP_BLIT_SRC_MASK_REGION_DST_MASK: return BmpBlitSourceMask(ctx, dst, &d, src, &s, D + 14);
    case BMP_BLIT_AUTO: return BmpBlitAuto(ctx, dst, &d, src, &s);
    case BMP_BLIT_FLIP_VERTICAL: return BmpBlitFlipVertical(ctx, dst, &d, src, &s, 0);
    case BMP_BLIT_FLIP_HORIZONTAL: return BmpBlitFlipHorizontal(ctx, dst, &d, src, &s, 0);
    case BMP_BLIT_COPY_INVERTED: return BmpBlitInvert(ctx, dst, &d, src, &s, D);
    default: return 0;
    }
}

int BmpFillRect(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t width, int32_t height,
                const ClrColor *colour)
{
    if (!ctx || !image || !image->pixels || !colour || width <= 0 || height <= 0)
        return 0;
    Edges mapped;
    if (!MapRect(&mapped, ctx, x, y, width, height))
        return 0;
    const ClrColor pixel = PixelColour(image, colour);
    return PaintRect(ctx, image, mapped, &pixel);
}

int BmpFillRectWithFill(BmpContext *ctx, BmpImage *image, const BmpPoint *point, int32_t width, int32_t height)
{
    if (!ctx || !image || !image->pixels || !point || !ctx->fill || width <= 0 || height <= 0)
        return 0;
    Edges mapped;
    if (!MapRect(&mapped, ctx, point->x, point->y, width, height))
        return 0;
    const BmpFill *fill = ctx->fill;
    switch (fill->kind) {
    case BMP_FILL_NONE: {
        // Outline in the second colour: bottom and top rows as runs, then the side
        // columns as lines without their end pixels, so no corner is painted twice.
        const ClrColor pixel = PixelColour(image, &ctx->backColor);
        // Used only to see whether the rectangle touches the image. The outline is drawn from the
        // unclipped edges, so a side lying off the image is not moved onto its border.
        const Edges e = Intersect(mapped, image);
        if (e.Empty())
            return 0;
        const int32_t left = static_cast<int32_t>(mapped.left < INT32_MIN ? INT32_MIN : mapped.left);
        const int64_t runLength = mapped.right - mapped.left + 1;
        const int32_t length = static_cast<int32_t>(runLength > INT32_MAX ? INT32_MAX : runLength);
        int result = BmpPaintRun(ctx, image, static_cast<int32_t>(mapped.bottom), left, length, &pixel) ? 1 : 0;
        // A rectangle one row high has the same top and bottom, and a second run would paint that
        // row twice.
        if (mapped.top != mapped.bottom)
            result &= BmpPaintRun(ctx, image, static_cast<int32_t>(mapped.top), left, length, &pixel) ? 1 : 0;
        if (mapped.top - mapped.bottom > 1) {
            BmpPoint a{left, static_cast<int32_t>(mapped.bottom)}, b{left, static_cast<int32_t>(mapped.top)};
            result &= BmpDrawLine(ctx, image, &a, &b, 1, 1, &pixel) ? 1 : 0;
            if (mapped.right != mapped.left) {
                a.x = b.x = static_cast<int32_t>(mapped.right);
                result &= BmpDrawLine(ctx, image, &a, &b, 1, 1, &pixel) ? 1 : 0;
            }
        }
        return result;
    }
    case BMP_FILL_UNIFORM: {
        const ClrColor pixel = PixelColour(image, &fill->steps[0]);
        return PaintRect(ctx, image, mapped, &pixel);
    }
    case BMP_FILL_LINEAR:
    case BMP_FILL_RADIAL:
    case BMP_FILL_RECTANGULAR:
    case BMP_FILL_CONICAL:
    case BMP_FILL_TILED:
    case BMP_FILL_CALLBACK: {
        // A rectangle wholly outside the image paints nothing (clamping its edges would
        // paint a sliver along the border).
        const Edges e = Intersect(mapped, image);
        if (e.Empty())
            return 0;
        const int32_t w = static_cast<int32_t>(e.right - e.left + 1), h = static_cast<int32_t>(e.top - e.bottom + 1);
        // The temporary covers just the visible part: a rectangle mapped to columns -50..49 yields
        // a 50-pixel-wide image, and the fill is rendered at that size.
        BmpImage *temp = BmpCreateImageLike(image, w, h);
        if (!temp)
            return 0;
        BmpProgressRange range;
        BmpProgressPushRange(&range, ctx, 9, 10);
        int result = BmpRenderFill(ctx, temp);
        BmpProgressLastRange(&range);
        // A failed render skips the transfer but still reaches the pop and the destroy, so the
        // progress range and the temporary are released either way.
        if (result) {
            const BmpRect dstRect = ToRect(e), srcRect{0, h - 1, w - 1, 0};
            result = BmpBlitAuto(ctx, image, &dstRect, temp, &srcRect);
        }
        BmpProgressPopRange(&range, ctx);
        BmpDestroyImageLike(temp);
        return result;
    }
    default: return 0;
    }
}

int BmpFillThroughStencilImage(BmpContext *ctx, BmpImage *image, const BmpImage *stencil, const BmpPoint *point,
                               const BmpRect *rect)
{
    if (!ctx || !image || !image->pixels || !stencil || stencil->type != BMP_MONO || !point || !rect)
        return 0;
    BmpRegion *region = BmpRegionFromMono(stencil);
    if (!region)
        return 0;
    BmpImage *temp = BmpCreateImageLike(image, stencil->width, stencil->height);
    if (!temp) {
        // Until the region is attached to the temporary nothing else owns it, so this exit has to
        // free it.
        BmpDestroyRegion(region);
        return 0;
    }
    BmpSetRegion(temp, region); // destroyed with the temporary image
    int result = BmpRenderFill(ctx, temp);
    if (result)
        result = TransferTemporary(ctx, image, point->x, point->y, temp, rect->right - rect->left + 1,
                                   rect->top - rect->bottom + 1);
    BmpDestroyImageLike(temp);
    return result;
}

int BmpFillThroughMask(BmpContext *ctx, BmpImage *image, BmpRegion *region, BmpMask *mask, const BmpPoint *point,
                       const BmpRect *rect)
{
    if (!ctx || !image || !image->pixels || !point || !rect || (!region && !mask))
        return 0;
    // The temporary takes the smallest extents among the image and whatever will be attached: an
    // image of 200 x 100, a region of 150 x 120 and a mask of 180 x 80 give 150 x 80.
    int32_t w = image->width, h = image->height;
    if (region) {
        w = region->width < w ? region->width : w;
        h = region->height < h ? region->height : h;
    }
    if (mask) {
        w = mask->width < w ? mask->width : w;
        h = mask->height < h ? mask->height : h;
    }
    BmpImage *temp = BmpCreateImageLike(image, w, h);
    if (!temp)
        return 0;
    // Rendered whole first: with the mask already attached the fill would be blended
    // into the temporary's unset pixels and weighted by the mask twice.
    int result = BmpRenderFill(ctx, temp);
    BmpSetRegion(temp, region);
    BmpSetMask(temp, mask);
    if (result)
        result = TransferTemporary(ctx, image, point->x, point->y, temp, rect->right - rect->left + 1,
                                   rect->top - rect->bottom + 1);
    // The region and mask stay the caller's.
    BmpSetRegion(temp, nullptr);
    // Detaching has to come before the destroy, which would otherwise free what is still attached.
    BmpSetMask(temp, nullptr);
    BmpDestroyImageLike(temp);
    return result;
}

int BmpGetColorAtPoint(ClrColor *colour, BmpContext *ctx, BmpImage *image, int32_t x, int32_t y)
{
    if (!colour)
        return 0;
    // Cleared first, so that the failure exits below hand back model 0 and not stale contents.
    colour->model = 0;
    colour->paletteType = 0;
    if (!image || !image->pixels)
        return 0;
    BmpPoint at{x, y};
    if (ctx) {
        // The move maps the point through the context, and the image position is read back from
        // the current point. Without a context, x and y are taken as image pixels as they stand.
        BmpMoveTo(ctx, &at);
        at = BmpPoint{ctx->currentX, ctx->currentY};
    }
    if (at.x < 0 || at.y < 0 || at.x >= image->width || at.y >= image->height)
        return 0;
    return BmpGetPixelColor(colour, image, at.x, at.y);
}
