/*
 * Draws ellipses around the context's current position, as outlines or filled, hard-edged or
 * smoothed. BmpPaintEllipse maps the size, then picks a path from the fill kind and the antialias
 * setting. The outline and disc routines share Midpoint, which walks one quarter of the curve in a
 * frame whose vertical axis is the longer one; the plotting helpers mirror its points or rows and
 * swap them back into image directions. Other fills are painted through a 1-bit stencil, and
 * smoothed discs through a coverage mask averaged from an enlarged drawing.
 */
#include "graphics/bitmap/bmpellipse.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpareafill.h"
#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpbrush.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpline.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppaint.h"
#include "graphics/bitmap/bmppoly.h"

namespace {

/* A row's run (a column's when column is set) at position at across it, n pixels from
 * start. Runs wholly off the image are passed over, so an ellipse crossing the image's
 * edge is still drawn completely inside it; only a painter's refusal stops the loop. */
int32_t Span(BmpContext *ctx, BmpImage *image, bool column, int64_t at, int64_t start, int64_t n,
             const ClrColor *colour)
{
    const int64_t across = column ? image->width : image->height, along = column ? image->height : image->width;
    if (at < 0 || at >= across || start + n <= 0 || start >= along || n <= 0)
        return 1;
    // A run from -3 of 10 pixels on an image 5 wide becomes 5 pixels from 0. The 64-bit sums keep
    // far-off centres from overflowing before the clip.
    const int64_t from = std::max<int64_t>(start, 0), to = std::min<int64_t>(start + n, along);
    const auto paint = column ? BmpPaintColumn : BmpPaintRun;
    return paint(ctx, image, static_cast<int32_t>(at), static_cast<int32_t>(from), static_cast<int32_t>(to - from),
                 colour);
}

void Plot(BmpContext *ctx, BmpImage *image, int64_t x, int64_t y, const ClrColor *colour, int coverage)
{
    if (coverage <= 0 || x < 0 || y < 0 || x >= image->width || y >= image->height)
        return;
    // Coverage scales the context's opacity, so 255 leaves it unchanged.
    BmpPlotPixel(image, static_cast<int32_t>(x), static_cast<int32_t>(y), colour, ctx->opacity * coverage / 255,
                 ctx->paintOp, ctx->mergeMode);
}

/* Semi-axes and flags of a w x h ellipse, swapped when it is wider than high. */
struct Shape {
    int64_t a, b;
    int e, f, swap;
    Shape(int32_t w, int32_t h)
    {
        // An even size has no middle pixel, so its flag adds one pixel on the low side. Widths 9
        // and 10 both get a = 4, but 9 runs from centre - 4 to centre + 4 and 10 from centre - 5.
        // The minimum of 1 keeps the later divisions by A and B away from zero.
        a = std::max<int64_t>((static_cast<int64_t>(w) - 1) / 2, 1);
        b = std::max<int64_t>((static_cast<int64_t>(h) - 1) / 2, 1);
        e = w % 2 == 0, f = h % 2 == 0, swap = h < w;
        // Afterwards a <= b holds, and e belongs to a and f to b whichever image direction they
        // came from; 10 x 7 becomes a = 3, b = 4, e = 0, f = 1.
        if (swap) {
            std::swap(a, b);
            std::swap(e, f);
        }
    }
};

/* The midpoint stepping shared by the outline and the disc: visit(x, y, region, d,
 * rowChanges) at every point; span(x, y) whenever a row is complete. */
template <typename Visit, typename Span>
int32_t Midpoint(const Shape &s, Visit visit, Span span)
{
    // Doubles because products such as A * s.b can exceed 64 bits at the largest sizes
    // BmpPaintEllipse admits.
    const double A = static_cast<double>(s.a) * s.a, B = static_cast<double>(s.b) * s.b;
    int64_t x = 0, y = s.b;
    // d is B * x * x + A * y * y - A * B at the midpoint between the two candidate pixels, here
    // (1, b - 0.5); negative means inside the curve. With a = 3 and b = 4 it starts at 2.25 + 16 -
    // 36 = -17.75, and the first step right raises it to 30.25.
    double d = A / 4 + B - A * s.b;
    if (!visit(x, y, 1, d, false))
        return 0;
    // Holds while the curve is flatter than 45 degrees, so x advances at each step and y only
    // sometimes.
    while (B * (x + 1) < A * (y - 0.5)) {
        const bool down = d >= 0;
        d += B * (2 * x + 3) + (down ? 2 * A * (1 - y) : 0);
        if (down)
            --y;
        ++x;
        if (!visit(x, y, 1, d, d >= 0))
            return 0;
        // A non-negative d means the next step leaves this row, so x is now its widest point.
        // Reporting earlier would paint the same row several times, which shows with partial
        // opacity.
        if (d >= 0 && !span(x, y))
            return 0;
    }
    // The flat part can end in the middle of a row; a negative d says that row's span is still
    // due.
    if (d < 0 && !span(x, y))
        return 0;
    // The steep part needs a fresh start value, because its midpoint lies between two columns, at
    // (x + 0.5, y - 1).
    d = B * (x + 0.5) * (x + 0.5) + A * ((y - 1.0) * (y - 1.0) - B);
    // Here y drops by one at each step, so each point visited also completes its row. For a = 3, b
    // = 4 the half-widths from row 3 down to row 0 are 2, 3, 3, 3.
    for (; y >= 1; --y) {
        const bool grow = d < 0;
        d += A * (3 - 2 * y) + (grow ? 2 * B * (x + 1) : 0);
        if (grow)
            ++x;
        if (!visit(x, y - 1, 2, d, grow))
            return 0;
        if (!span(x, y - 1))
            return 0;
    }
    return 1;
}

ClrColor LineColour(const BmpImage *image, const ClrColor *colour)
{
    ClrColor pixel{};
    BmpPixelColorFor(&pixel, image, colour);
    return pixel;
}

} // namespace

BmpContext *BmpCreateStencilContext(const BmpContext *ctx)
{
    BmpContext *stencil = BmpCreateContext();
    if (!stencil)
        return nullptr;
    ClrColor white{}, black{};
    ClrInitRgbWhite(&white);
    ClrInitRgbBlack(&black);
    // The winding rule is the only setting taken over from the caller's context; without a context
    // or fill it is 0. The caller destroys the returned context.
    const uint32_t rule = ctx && ctx->fill ? ctx->fill->windingRule : 0;
    if (!BmpSetFillParams(stencil->fill, BMP_FILL_UNIFORM, 1, 1, &white, nullptr, &black, &black, 0, 50, 50, 0,
                          nullptr, nullptr, rule)) {
        BmpDestroyContext(stencil);
        return nullptr;
    }
    return stencil;
}

int32_t BmpPlotEllipsePoints(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, const BmpPoint *centre,
                             int evenWidth, int evenHeight, int swap, const ClrColor *colour, int coverage)
{
    int64_t px = x, py = y;
    int e = evenWidth, f = evenHeight;
    // Both the offsets and the parity flags arrive in the tall frame and must be turned back
    // together.
    if (swap) {
        std::swap(px, py);
        std::swap(e, f);
    }
    const int64_t cx = centre->x, cy = centre->y;
    Plot(ctx, image, cx + px, cy + py, colour, coverage);
    // With an odd size and a zero offset the mirrored point is the point itself; skipping it keeps
    // blending and paint operations from being applied twice. With an even size and centre 10,
    // offset 0 gives the two pixels 10 and 9.
    if (e || px)
        Plot(ctx, image, cx - e - px, cy + py, colour, coverage);
    if ((e || px) && (f || py))
        Plot(ctx, image, cx - e - px, cy - f - py, colour, coverage);
    if (f || py)
        Plot(ctx, image, cx + px, cy - f - py, colour, coverage);
    return 1;
}

int32_t BmpPaintEllipseSpans(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, const BmpPoint *centre,
                             int evenWidth, int evenHeight, int swap, const ClrColor *colour)
{
    // For x = 4 and an even width this is 10 pixels, starting 5 before the centre. With swap set
    // the runs become columns and the centre's coordinates change roles.
    const int64_t cx = centre->x, cy = centre->y, n = 2 * static_cast<int64_t>(x) + 1 + evenWidth;
    const bool twice = y != 0 || evenHeight, column = swap != 0;
    const int64_t across = column ? cx : cy, along = column ? cy : cx;
    if (!Span(ctx, image, column, across + y, along - x - evenWidth, n, colour))
        return 0;
    return twice ? Span(ctx, image, column, across - y - evenHeight, along - x - evenWidth, n, colour) : 1;
}

int32_t BmpEllipseFilled(BmpContext *ctx, BmpImage *image, int32_t w, int32_t h, const ClrColor *colour, int32_t cx,
                         int32_t cy)
{
    const BmpPoint centre{cx, cy};
    // Shape raises both semi-axes to at least 1, which would make a single pixel too large.
    if (w == 1 && h == 1) {
        Plot(ctx, image, cx, cy, colour, 255);
        return 1;
    }
    const Shape s(w, h);
    return Midpoint(
        s, [](int64_t, int64_t, int, double, bool) { return true; },
        [&](int64_t x, int64_t y) {
            return BmpPaintEllipseSpans(ctx, image, static_cast<int32_t>(x), static_cast<int32_t>(y), &centre, s.e,
                                        s.f, s.swap, colour) != 0;
        });
}

int32_t BmpEllipseOutline(BmpContext *ctx, BmpImage *image, int32_t w, int32_t h, const ClrColor *colour, int32_t cx,
                          int32_t cy)
{
    const BmpPoint centre{cx, cy};
    const Shape s(w, h);
    return Midpoint(
        s,
        [&](int64_t x, int64_t y, int, double, bool) {
            return BmpPlotEllipsePoints(ctx, image, static_cast<int32_t>(x), static_cast<int32_t>(y), &centre, s.e,
                                        s.f, s.swap, colour, 255) != 0;
        },
        [](int64_t, int64_t) { return true; });
}

int32_t BmpEllipseOutlineSmooth(BmpContext *ctx, BmpImage *image, int32_t w, int32_t h, const ClrColor *colour,
                                int32_t cx, int32_t cy)
{
    uint8_t *table = nullptr;
    if (!BmpBuildLineFilter(&table, 1))
        return 0;
    const BmpPoint centre{cx, cy};
    const Shape s(w, h);
    const double A = static_cast<double>(s.a) * s.a, B = static_cast<double>(s.b) * s.b;
    // An index past the table's end reads as no coverage.
    auto cover = [&](double t) {
        // The range is tested before the conversion to int, so a distant offset cannot index
        // outside the table.
        const double i = std::trunc(std::fabs(t) * 256.0);
        return i < BMP_LINE_FILTER_SIZE ? table[static_cast<int>(i)] : 0;
    };
    const int32_t result = Midpoint(
        s,
        [&](int64_t x, int64_t y, int region, double, bool) {
            // Offset of the ideal curve from the chosen pixel's row (region 1) or column
            // (region 2), positive outward.
            double t;
            if (region == 1) {
                // Rounding up can put the pixel beyond the semi-axis; clamping q to zero avoids
                // the square root of a negative number.
                const double q = 1.0 - static_cast<double>(x) * x / A;
                t = std::sqrt(B * (q > 0 ? q : 0)) - static_cast<double>(y);
            } else {
                const double q = 1.0 - static_cast<double>(y) * y / B;
                t = std::sqrt(A * (q > 0 ? q : 0)) - static_cast<double>(x);
            }
            // The three samples lie one pixel apart across the curve: t = 0.25 reads entries 64
            // for the pixel, 192 for its outer neighbour and 320 for its inner one.
            const int on = cover(t), outside = cover(1 - t), inside = cover(t + 1);
            const int32_t ix = static_cast<int32_t>(x), iy = static_cast<int32_t>(y);
            if (region == 1) {
                BmpPlotEllipsePoints(ctx, image, ix, iy, &centre, s.e, s.f, s.swap, colour, on);
                BmpPlotEllipsePoints(ctx, image, ix, iy + 1, &centre, s.e, s.f, s.swap, colour, outside);
                // On the axis the inner neighbour would fall into the mirrored half, which has its
                // own points.
                if (iy > 0)
                    BmpPlotEllipsePoints(ctx, image, ix, iy - 1, &centre, s.e, s.f, s.swap, colour, inside);
            } else {
                BmpPlotEllipsePoints(ctx, image, ix, iy, &centre, s.e, s.f, s.swap, colour, on);
                BmpPlotEllipsePoints(ctx, image, ix + 1, iy, &centre, s.e, s.f, s.swap, colour, outside);
                if (ix > 0)
                    BmpPlotEllipsePoints(ctx, image, ix - 1, iy, &centre, s.e, s.f, s.swap, colour, inside);
            }
            return true;
        },
        [](int64_t, int64_t) { return true; });
    BmpFree(table);
    return result;
}

int32_t BmpEllipseFountain(BmpContext *ctx, BmpImage *image, int32_t w, int32_t h, int32_t cx, int32_t cy)
{
    BmpContext *stencilCtx = BmpCreateStencilContext(ctx);
    BmpImage *stencil = stencilCtx ? BmpCreate(BMP_MONO, w, h, 0, 0) : nullptr;
    int32_t result = 0;
    if (stencil) {
        BmpFillBytes(stencil, 0);
        // Centre of the stencil in its own pixels, matching the w / 2 and h / 2 subtracted when it
        // is placed on the image.
        stencilCtx->currentX = std::max(w / 2, 1);
        stencilCtx->currentY = std::max(h / 2, 1);
        // This calls back into the dispatcher, but the stencil context has a uniform fill, so it
        // cannot arrive here again.
        if (BmpPaintEllipse(stencilCtx, stencil, w, h)) {
            // With w = 10 and cx = 50 the stencil lies at 45 to 54, the same columns a directly
            // painted disc covers.
            const BmpPoint at{cx - w / 2, cy - h / 2};
            const BmpRect rect{0, h - 1, w - 1, 0};
            result = BmpFillThroughStencilImage(ctx, image, stencil, &at, &rect) ? 1 : 0;
        }
    }
    BmpDestroy(stencil);
    BmpDestroyContext(stencilCtx);
    return result;
}

int32_t BmpPaintEllipse(BmpContext *ctx, BmpImage *image, int32_t width, int32_t height)
{
    if (!ctx || !image || !image->pixels || !ctx->fill)
        return 0;
    const int64_t mw = BmpMapLengthX(ctx, width), mh = BmpMapLengthY(ctx, height);
    const int64_t w64 = mw < 0 ? -mw : mw, h64 = mh < 0 ? -mh : mh;
    // Leaves room for the enlarged sizes below, such as s * (w + 1), in 32 bits. Mapped lengths
    // may be negative; only their magnitude counts.
    if (w64 > INT32_MAX / 8 || h64 > INT32_MAX / 8)
        return 0;
    const int32_t w = static_cast<int32_t>(w64), h = static_cast<int32_t>(h64);
    const int32_t cx = ctx->currentX, cy = ctx->currentY;
    if (w <= 2 || h <= 2) {
        // The rectangle is in image pixels: fill it through an identity mapping.
        const BmpContext saved = *ctx;
        // The mapping is changed in the caller's own context, so the saved copy has to be put back
        // before returning, whatever the result.
        BmpSetScale(ctx, 1, 1, 1, 1);
        const BmpPoint zero{0, 0};
        BmpSetSourceOrigin(nullptr, ctx, &zero);
        BmpSetImageOrigin(nullptr, ctx, &zero);
        const BmpPoint corner{cx - w / 2, cy - h / 2};
        const int32_t result = BmpFillRectWithFill(ctx, image, &corner, w, h);
        *ctx = saved;
        return result;
    }
    const uint32_t kind = ctx->fill->kind;
    if (!(ctx->antiAlias == 1 && kind != BMP_FILL_NONE)) {
        // Without a fill only the outline is drawn, in the background colour.
        if (kind == BMP_FILL_NONE) {
            const ClrColor colour = LineColour(image, &ctx->backColor);
            return ctx->antiAlias == 1 ? BmpEllipseOutlineSmooth(ctx, image, w, h, &colour, cx, cy)
                                       : BmpEllipseOutline(ctx, image, w, h, &colour, cx, cy);
        }
        if (kind == BMP_FILL_UNIFORM) {
            const ClrColor colour = LineColour(image, &ctx->fill->steps[0]);
            return BmpEllipseFilled(ctx, image, w, h, &colour, cx, cy);
        }
        return BmpEllipseFountain(ctx, image, w, h, cx, cy);
    }
    // Supersampled: the disc at s times the size into a 1-bit image, averaged into a
    // coverage mask, then the colour or the fill painted through the mask.
    BmpCoverageScratch scratch(ctx);
    const int32_t left = cx - w / 2, bottom = cy - h / 2;
    // 200 x 100 is exactly 20000 and still gets 16 samples a pixel; 201 x 100 drops to 4, which
    // limits the size of the enlarged image.
    const int32_t s = static_cast<int64_t>(w) * h > 20000 || w > 1000 || h > 1000 ? 2 : 4;
    int32_t result = 0;
    // For 100 x 60 the grid is 404 x 244 and the mask 101 x 61, one pixel more than the ellipse in
    // each direction.
    if (scratch.Make(s, BmpPoint{left, bottom}, s * (w + 1), s * (h + 1), w + 1, h + 1)) {
        const BmpPoint c{cx, cy};
        BmpPoint mc;
        // The centre is carried into grid coordinates by the scratch context's mapping, while the
        // disc's size is scaled by s directly.
        BmpMapPoint(&mc, scratch.work, &c);
        BmpFillBytes(scratch.grid, 0);
        BmpFillMask(scratch.mask, 0);
        ClrColor one{};
        one.model = CLR_BLACKWHITE;
        one.paletteType = 5;
        one.comp[0] = 1;
        const int32_t drawn = BmpEllipseFilled(ctx, scratch.grid, s * w, s * h, &one, mc.x, mc.y);
        // This path is entered only with antiAlias at 1, so the assignment restores the caller's
        // value before the final paint.
        ctx->antiAlias = 1;
        if (drawn) {
            scratch.work->resampleMode = 2;
            BmpBlit(scratch.work, scratch.view, 0, 0, w + 1, h + 1, scratch.grid, 0, 0, scratch.grid->width,
                    scratch.grid->height, BMP_BLIT_COPY);
            result = BmpPaintFillThroughCoverage(ctx, image, scratch.mask, left, bottom, scratch.savedOp);
        }
    }
    return result ? 1 : 0;
}
