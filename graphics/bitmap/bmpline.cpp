/*
 * Paints horizontal and vertical runs and one-pixel lines, plain or smoothed, into an image. Runs
 * are cut to the image first and then go to a painter chosen by pixel type, which relies on that
 * cut. Lines are tested against the image, turned so that the lower end comes first, and split by
 * slope: level and vertical ones become single runs, diagonals are plotted pixel by pixel, and the
 * rest are drawn as slices of runs. The smooth variant builds a coverage table for each sloped
 * line, scales the context's opacity by its bytes, and frees it afterwards. Positions are worked
 * out in 64 bits and narrowed only after clipping.
 */
#include "graphics/bitmap/bmpline.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <utility>

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpbits.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppaint.h"
#include "graphics/bitmap/bmpregion.h"
#include "graphics/bitmap/bmpxfer.h"
#include "graphics/bitmap/kernels/bmpbrushk.h"
#include "graphics/bitmap/kernels/bmpclip.h"

namespace {

ClrColor ByteRecord(uint16_t model, uint8_t value)
{
    ClrColor r{};
    r.model = model;
    r.paletteType = 5;
    r.comp[0] = value;
    return r;
}

// The two positions are the fixed one and then the start along the run: y, x for row painters but
// x, y for column painters. Dispatch passes them in that order for both kinds.
typedef int32_t (*RunPainter)(BmpContext *, BmpImage *, int32_t, int32_t, int32_t, const ClrColor *);

/* The painter of the image's pixel type for a clipped run (a row's, or a column's when
 * column is set) and the colour it takes (indexed images: the index as a grey or a
 * black-and-white record); null for types without one. */
RunPainter PainterFor(const BmpImage *image, bool column, const ClrColor *colour, ClrColor *record)
{
    *record = *colour;
    // 4-bit images keep the caller's record as it is, while 8-bit and 1-bit indexed images get a
    // fresh one holding only the first component, the index. 1-bit indexed images share the
    // painters of BMP_MONO.
    switch (image->type) {
    case BMP_RGB: return column ? BmpPaintColumnRgb : BmpPaintRunRgb;
    case BMP_CMYK: return column ? BmpPaintColumnCmyk : BmpPaintRunCmyk;
    case BMP_GREY: return column ? BmpPaintColumnGrey : BmpPaintRunGrey;
    case BMP_MONO: return column ? BmpPaintColumnMono : BmpPaintRunMono;
    case BMP_INDEXED:
        if (image->bitsPerPixel == 4)
            return column ? BmpPaintColumnIdx4 : BmpPaintRunIdx4;
        if (image->bitsPerPixel == 8) {
            *record = ByteRecord(CLR_GREY, colour->comp[0]);
            return column ? BmpPaintColumnIdx8 : BmpPaintRunIdx8;
        }
        if (image->bitsPerPixel == 1) {
            *record = ByteRecord(CLR_BLACKWHITE, colour->comp[0]);
            return column ? BmpPaintColumnMono : BmpPaintRunMono;
        }
        return nullptr;
    default: return nullptr;
    }
}

/* A clipped row run (a column's when column is set) at position at across it, n pixels
 * from from, through the painter of the image's pixel type. */
int32_t Dispatch(BmpContext *ctx, BmpImage *image, bool column, int32_t at, int32_t from, int32_t n,
                 const ClrColor *colour)
{
    // PainterFor fills this local copy, so the caller's colour stays untouched and the record
    // lives until the painter returns. A type without a painter gives 0.
    ClrColor record;
    const RunPainter paint = PainterFor(image, column, colour, &record);
    return paint ? paint(ctx, image, at, from, n, &record) : 0;
}

/* [from, to] (either order) as a first position and a count, clipped to 0 .. limit - 1;
 * false when nothing remains. */
bool ClipSpan(int64_t from, int64_t to, int32_t limit, int32_t *first, int32_t *count)
{
    // Worked example: from 12 to -3 with limit 10 is swapped to -3 .. 12, cut to 0 .. 9, and gives
    // first 0 and count 10. A limit of 0 makes to -1, so the result is false. Because of the swap,
    // callers must reject a span that skip counts have emptied before they call this.
    if (from > to)
        std::swap(from, to);
    if (from < 0)
        from = 0;
    if (to > limit - 1)
        to = limit - 1;
    if (to < from)
        return false;
    *first = static_cast<int32_t>(from);
    *count = static_cast<int32_t>(to - from + 1);
    return true;
}

bool Visible(const BmpImage *image, const BmpPoint &p, const BmpPoint &q)
{
    // The frame's sides lie one pixel outside the image, at -1 and at width or height. The clipped
    // ends a and b are dropped and only the yes or no is used: drawing goes on from the original
    // ends, so the stepping pattern does not depend on where the line crosses the edge.
    const BmpRect frame{-1, image->height, image->width, -1};
    BmpPoint a, b;
    return BmpClipLine(&a, &b, &p, &q, &frame) != 0;
}

/* Plots with coverage: opacity scaled by the table byte; zero bytes are skipped. */
void PlotCovered(BmpContext *ctx, BmpImage *image, int64_t x, int64_t y, int coverage, const ClrColor *colour)
{
    // The 64-bit position is compared before it is narrowed below; narrowing first could wrap a
    // far-off position onto the image.
    if (coverage <= 0 || x < 0 || y < 0 || x >= image->width || y >= image->height)
        return;
    // The product is divided last to keep precision: opacity 128 with coverage 100 gives 12800 /
    // 255 = 50.
    BmpPlotPixel(image, static_cast<int32_t>(x), static_cast<int32_t>(y), colour, ctx->opacity * coverage / 255,
                 ctx->paintOp, ctx->mergeMode);
}

int TableAt(const uint8_t *table, double value)
{
    // The negated comparison also turns away a value that is not a number. Truncation is toward
    // zero, so -0.5 still reads entry 0, while -1 and 384 give no coverage.
    const double v = std::trunc(value);
    if (!(v >= 0) || v >= BMP_LINE_FILTER_SIZE)
        return 0;
    return table[static_cast<int>(v)];
}

/* Puts the lower end of a line first; the skip counts follow their ends. */
void OrderUpward(BmpPoint *p, BmpPoint *q, int32_t *skipStart, int32_t *skipEnd)
{
    // Ends at equal height are not swapped, so a level line can still run from right to left;
    // PlainLine deals with that case itself.
    if (q->y < p->y) {
        std::swap(*p, *q);
        std::swap(*skipStart, *skipEnd);
    }
}

} // namespace

namespace {

/* A run from start for length pixels cut to 0 .. limit - 1; false when nothing is left. */
bool CutRun(int32_t start, int32_t length, int32_t limit, int32_t *first, int32_t *count)
{
    // 64-bit values keep start + length from overflowing. With start -3, length 10 and limit 5,
    // the part before 0 is taken off to leave 7 pixels from 0, which the limit then cuts to 5. A
    // zero or negative length gives false.
    int64_t at = start, n = length;
    if (at < 0) {
        n += at;
        at = 0;
    }
    if (n <= 0 || at >= limit)
        return false;
    if (at + n > limit)
        n = limit - at;
    *first = static_cast<int32_t>(at);
    *count = static_cast<int32_t>(n);
    return true;
}

} // namespace

namespace {

/* A row run (a column's when column is set) cut to the image and painted; 0 when none
 * of it is on the image. */
int32_t PaintCut(BmpContext *ctx, BmpImage *image, bool column, int32_t at, int32_t start, int32_t length,
                 const ClrColor *colour)
{
    if (!ctx || !image || !image->pixels || !colour)
        return 0;
    // For a row the fixed position is checked against the height and the run is cut to the width;
    // for a column it is the other way round.
    const int32_t across = column ? image->width : image->height, along = column ? image->height : image->width;
    int32_t first, n;
    if (at < 0 || at >= across || !CutRun(start, length, along, &first, &n))
        return 0;
    return Dispatch(ctx, image, column, at, first, n, colour);
}

} // namespace

int32_t BmpPaintRun(BmpContext *ctx, BmpImage *image, int32_t y, int32_t x, int32_t length, const ClrColor *colour)
{
    return PaintCut(ctx, image, false, y, x, length, colour);
}

int32_t BmpPaintColumn(BmpContext *ctx, BmpImage *image, int32_t x, int32_t y, int32_t length, const ClrColor *colour)
{
    return PaintCut(ctx, image, true, x, y, length, colour);
}

// Does no clipping of its own: y and the whole run must already be on the image, as PaintCut and
// the line code ensure, because the row pointer and bit offsets are computed straight from them.
int32_t BmpPaintRunMono(BmpContext *ctx, BmpImage *image, int32_t y, int32_t x, int32_t length, const ClrColor *colour)
{
    const int op = ctx->paintOp;
    if (op < 1 || op > 4)
        return 0;
    // Any nonzero component sets the bit. Only operations 2 to 4 use this; operation 1 hands the
    // full colour record to the kernel.
    const bool on = (colour->comp[0] | colour->comp[1] | colour->comp[2] | colour->comp[3]) != 0;
    const bool translucent = ctx->opacity < 255;
    const BmpMask *mask = image->mask;
    if (mask && (!mask->data || y < 0 || y >= mask->height))
        mask = nullptr; // no bytes for this row: the run goes unweighted
    // Entries 0 and 1 are the plain and masked kernels for full opacity, 2 and 3 the same pair for
    // opacity below 255.
    const BmpBrushKernel masked = BmpBrushKernelTable[0][translucent ? 3 : 1];
    const BmpBrushKernel plain = BmpBrushKernelTable[0][translucent ? 2 : 0];
    uint8_t *row = image->pixels + static_cast<int64_t>(y) * image->stride;
    const bool regioned = image->region && image->region->data;
    const uint8_t *regionRow = regioned ? BmpRegionRow(image->region, y) : nullptr;
    // With a region but no row data for this y nothing is painted, and that still counts as
    // success.
    if (regioned && !regionRow)
        return 1;
    // Offsets are relative to x, so each segment is turned back into an image column before bits
    // or mask bytes are addressed.
    BmpForEachSpanSegment(regionRow, x, length, [&](int32_t offset, int32_t n) {
        const int32_t at = x + offset;
        switch (op) {
        case 1: {
            // A mask narrower than the image weighs the pixels it covers; the rest of the
            // run is painted unweighted.
            const int32_t covered = mask && at < mask->width ? std::min(n, mask->width - at) : 0;
            // With a mask 100 wide, a segment of 30 pixels from column 90 has covered = 10: the
            // masked kernel paints 90 to 99, starting at byte 11, bit 2, and the plain one paints
            // the other 20 from column 100. The mask holds a byte per pixel, so its offset is not
            // divided by 8.
            if (covered > 0)
                masked(row + at / 8, static_cast<uintptr_t>(at % 8), colour,
                       mask->data + static_cast<int64_t>(y) * mask->stride + at, nullptr, ctx->opacity, covered,
                       ctx->mergeMode);
            const int32_t rest = at + covered;
            if (n > covered)
                plain(row + rest / 8, static_cast<uintptr_t>(rest % 8), colour, nullptr, nullptr, ctx->opacity,
                      n - covered, ctx->mergeMode);
            break;
        }
        case 2: BmpAndBitRun(row, at, n, on); break;
        case 3: BmpOrBitRun(row, at, n, on); break;
        default: BmpXorBitRun(row, at, n, on); break;
        }
    });
    return 1;
}

namespace {

// Expects p to be the lower end, so dy is never negative. A line whose ends coincide takes the
// level branch and is painted as a run of one pixel.
int32_t PlainLine(BmpContext *ctx, BmpImage *image, BmpPoint p, BmpPoint q, int32_t skipStart, int32_t skipEnd,
                  const ClrColor *colour)
{
    const int64_t dx = static_cast<int64_t>(q.x) - p.x, dy = static_cast<int64_t>(q.y) - p.y;
    if (dy == 0) {
        // The counts belong to the ends they were given for.
        const int64_t lo = dx >= 0 ? p.x + static_cast<int64_t>(skipStart) : q.x + static_cast<int64_t>(skipEnd);
        // For a line from x = 10 to x = 2 with skipStart 1 and skipEnd 0, lo is 2 and hi is 9: the
        // pixel left out is the one at the first point, on the right.
        const int64_t hi = dx >= 0 ? q.x - static_cast<int64_t>(skipEnd) : p.x - static_cast<int64_t>(skipStart);
        int32_t at, n;
        // hi < lo means the skip counts used up the line; it must be caught before ClipSpan, which
        // would swap the ends and paint. Clipping here also lets a line with nothing on the image
        // give 1, where BmpPaintRun would give 0.
        if (hi < lo || p.y < 0 || p.y >= image->height || !ClipSpan(lo, hi, image->width, &at, &n))
            return 1;
        return BmpPaintRun(ctx, image, p.y, at, n, colour);
    }
    if (dx == 0) {
        const int64_t lo = p.y + static_cast<int64_t>(skipStart), hi = q.y - static_cast<int64_t>(skipEnd);
        int32_t at, n;
        if (hi < lo || p.x < 0 || p.x >= image->width || !ClipSpan(lo, hi, image->height, &at, &n))
            return 1;
        return BmpPaintColumn(ctx, image, p.x, at, n, colour);
    }
    if (dx == dy || dx == -dy) {
        // Pixels off the image are passed over: the rest of the diagonal still shows.
        const int s = BmpSign(dx);
        for (int64_t i = skipStart; i <= dy - skipEnd; ++i) {
            const int64_t x = p.x + i * s, y = p.y + i;
            if (x < 0 || y < 0 || x >= image->width || y >= image->height)
                continue;
            if (!BmpPlotPixel(image, static_cast<int32_t>(x), static_cast<int32_t>(y), colour, ctx->opacity,
                              ctx->paintOp, ctx->mergeMode))
                return 0;
        }
        return 1;
    }
    return BmpDrawLineRuns(ctx, image, &p, &q, skipStart, skipEnd, colour);
}

/* Checks a line's arguments, passes over a line wholly off the image, and draws the rest
 * with its lower end first (the skip counts following their ends). */
int32_t DrawUpward(BmpContext *ctx, BmpImage *image, const BmpPoint *first, const BmpPoint *second, int32_t skipStart,
                   int32_t skipEnd, const ClrColor *colour,
                   int32_t (*draw)(BmpContext *, BmpImage *, BmpPoint, BmpPoint, int32_t, int32_t, const ClrColor *))
{
    // Works on copies of the two points, so reordering them does not reach the caller. A missing
    // argument gives 0, unlike a line off the image, which gives 1.
    if (!ctx || !image || !image->pixels || !first || !second || !colour)
        return 0;
    BmpPoint p = *first, q = *second;
    if (!Visible(image, p, q))
        return 1;
    OrderUpward(&p, &q, &skipStart, &skipEnd);
    return draw(ctx, image, p, q, skipStart, skipEnd, colour);
}

} // namespace

int32_t BmpDrawLine(BmpContext *ctx, BmpImage *image, const BmpPoint *first, const BmpPoint *second,
                    int32_t skipStart, int32_t skipEnd, const ClrColor *colour)
{
    return DrawUpward(ctx, image, first, second, skipStart, skipEnd, colour, PlainLine);
}

int32_t BmpDrawLineRuns(BmpContext *ctx, BmpImage *image, const BmpPoint *first, const BmpPoint *second,
                        int32_t skipStart, int32_t skipEnd, const ClrColor *colour)
{
    BmpPoint p = *first, q = *second;
    OrderUpward(&p, &q, &skipStart, &skipEnd);
    const int s = BmpSign(static_cast<int64_t>(q.x) - p.x);
    const int64_t a = s * (static_cast<int64_t>(q.x) - p.x), b = static_cast<int64_t>(q.y) - p.y;
    const bool xMajor = a >= b;
    const int64_t major = xMajor ? a : b, minor = xMajor ? b : a;
    // Guards the division below: a level or vertical line draws nothing here, which is why
    // PlainLine handles those first.
    if (minor <= 0)
        return 1;
    // Each minor step gets g or g + 1 pixels, with e deciding who takes the extra ones. For (0,0)
    // to (10,3), g = 3, r = 1, m = 2, l = 2 and e starts at -2, so the rows get x 0-1, 2-4, 5-8
    // and 9-10: 11 pixels in all, both ends included.
    const int64_t g = major / minor, r = major % minor;
    int64_t m = g / 2 + 1;
    // An exact even slope puts the crossing midway between pixels, and the first run gives up that
    // pixel. For 4 across and 2 up the runs are 1, 2 and 2 long, 5 pixels in total; without this
    // there would be 6.
    if (r == 0 && g % 2 == 0)
        --m;
    const int64_t l = g / 2 + 1;
    int64_t e = r - 2 * minor + (g % 2 ? minor : 0);
    // Positions along the major axis count from the lower point in its direction; runs
    // off the image are passed over.
    auto paintRun = [&](int64_t minorStep, int64_t from, int64_t to) {
        // A run emptied by a skip count has to stop here, since ClipSpan accepts either order and
        // would turn it into pixels.
        if (to < from)
            return;
        int32_t at, n;
        if (xMajor) {
            // When the line goes left, s is -1 and the ends arrive in falling order, which
            // ClipSpan puts right. The run is then fully clipped, so it goes to Dispatch directly.
            const int64_t y = p.y + minorStep;
            if (y >= 0 && y < image->height && ClipSpan(p.x + s * from, p.x + s * to, image->width, &at, &n))
                Dispatch(ctx, image, false, static_cast<int32_t>(y), at, n, colour);
        } else {
            const int64_t x = p.x + s * minorStep;
            if (x >= 0 && x < image->width && ClipSpan(p.y + from, p.y + to, image->height, &at, &n))
                Dispatch(ctx, image, true, static_cast<int32_t>(x), at, n, colour);
        }
    };
    paintRun(0, skipStart, m - 1);
    int64_t at = m;
    for (int64_t j = 1; j < minor; ++j) {
        e += 2 * r;
        int64_t len = g;
        if (e > 0) {
            ++len;
            e -= 2 * minor;
        }
        paintRun(j, at, at + len - 1);
        at += len;
    }
    paintRun(minor, at, at + l - 1 - skipEnd);
    return 1;
}

double BmpLineFilterValue(int a)
{
    // From 0 to 255 the value falls from 0.5, half the disc weighted by 1, toward 0. Anything
    // outside that range counts as no overlap, which the table builder relies on for far
    // distances.
    if (a < 0 || a > 255)
        return 0.0;
    const double d = a / 256.0;
    const double v = (std::acos(d) - d * std::sqrt(1.0 - d * d)) / 3.141592653589793 * std::exp(-8.0 * d * d);
    return v > 0.0 ? v : 0.0;
}

// On success the caller owns the table and must free it; on failure *table is left null and
// nothing stays allocated.
int BmpBuildLineFilter(uint8_t **table, int width)
{
    if (!table)
        return 0;
    *table = nullptr;
    if (width < 1)
        return 0;
    const int size = 128 * (width + 2);
    uint8_t *t = static_cast<uint8_t *>(BmpAlloc(static_cast<uint32_t>(size)));
    if (!t)
        return 0;
    int t0 = 0;
    for (int i = 0; i < size; ++i) {
        // Within half a pixel of the centre the line's two edges each cut off part of the disc, so
        // both shares are taken from 1. Further out only the share beyond the nearer edge remains.
        const double v = i < 128 ? 1.0 - BmpLineFilterValue(128 + i) - BmpLineFilterValue(128 - i)
                                 : BmpLineFilterValue(i - 128);
        if (v < 0.0 || v > 1.0) {
            BmpFree(t);
            return 0;
        }
        if (i == 0) {
            t0 = static_cast<int>(255.0 * v);
            continue;
        }
        // Entry 0 comes to 241, so the later entries are raised by 255 - 241 = 14 to keep them in
        // step with the full 255 stored at the centre. Entry 128, with v = 0.5, becomes 14 +
        // 127.5, cut to 141.
        int entry = static_cast<int>(255.0 - t0 + 255.0 * v);
        t[i] = static_cast<uint8_t>(entry > 255 ? 255 : entry < 0 ? 0 : entry);
    }
    t[0] = 255;
    *table = t;
    return 1;
}

namespace {

int32_t SmoothLine(BmpContext *ctx, BmpImage *image, BmpPoint p, BmpPoint q, int32_t skipStart, int32_t skipEnd,
                   const ClrColor *colour)
{
    const int64_t dx = static_cast<int64_t>(q.x) - p.x, dy = static_cast<int64_t>(q.y) - p.y;
    // Lines along an axis lie exactly on pixel centres and need no coverage, so no table is built
    // for them.
    if (dx == 0 || dy == 0)
        return PlainLine(ctx, image, p, q, skipStart, skipEnd, colour);
    uint8_t *table = nullptr;
    if (!BmpBuildLineFilter(&table, 1))
        return 0;
    if (dx == dy || dx == -dy) {
        const int s = BmpSign(dx);
        const int64_t last = dy - skipEnd;
        for (int64_t i = skipStart; i <= last; ++i) {
            const int64_t x = p.x + i * s, y = p.y + i;
            PlotCovered(ctx, image, x, y, table[0], colour);
            // The two pixels beside each diagonal step lie 0.707 pixels from the line, and 0.707 x
            // 256 is 181. They sit between this pixel and the next, so the last pixel has none.
            if (i != last) {
                PlotCovered(ctx, image, x + s, y, table[181], colour);
                PlotCovered(ctx, image, x, y + 1, table[181], colour);
            }
        }
        BmpFree(table);
        return 1;
    }
    const int32_t result = BmpDrawLineSmoothSlope(ctx, image, &p, &q, skipStart, skipEnd, colour, table);
    BmpFree(table);
    return result;
}

} // namespace

int32_t BmpDrawLineSmooth(BmpContext *ctx, BmpImage *image, const BmpPoint *first, const BmpPoint *second,
                          int32_t skipStart, int32_t skipEnd, const ClrColor *colour)
{
    return DrawUpward(ctx, image, first, second, skipStart, skipEnd, colour, SmoothLine);
}

int32_t BmpDrawLineSmoothSlope(BmpContext *ctx, BmpImage *image, const BmpPoint *first, const BmpPoint *second,
                               int32_t skipStart, int32_t skipEnd, const ClrColor *colour, const uint8_t *table)
{
    if (!ctx || !image || !table || !first || !second)
        return 1;
    BmpPoint p = *first, q = *second;
    OrderUpward(&p, &q, &skipStart, &skipEnd);
    const int64_t dx = static_cast<int64_t>(q.x) - p.x, dy = static_cast<int64_t>(q.y) - p.y;
    const int s = dx < 0 ? -1 : 1;
    const int64_t adx = dx < 0 ? -dx : dx;
    const bool xMajor = adx >= dy;
    const int64_t M = xMajor ? adx : dy, N = xMajor ? dy : adx;
    // d is the midpoint decision value that picks the next pixel, and w is the signed distance
    // from the current pixel to the line, scaled by twice the line's length. invDenom takes that
    // scale out again, and twoMajorInv is the distance between the lines through two pixels that
    // are neighbours on the minor axis.
    int64_t d = 2 * N - M;
    const double invDenom = 1.0 / (2.0 * std::sqrt(static_cast<double>(dx) * dx + static_cast<double>(dy) * dy));
    const double twoMajorInv = 2.0 * static_cast<double>(M) * invDenom;
    int64_t w = 0;
    int64_t minor = 0; // steps taken along the minor axis
    auto step = [&]() {
        // w must be taken from d before d moves on. For (0,0) to (10,3), d starts at -4; the first
        // step gives w = 6 and d = 2 and stays in row 0, the second gives w = -8 and d = -12 and
        // moves to row 1.
        if (d < 0) {
            w = d + M;
            d += 2 * N;
        } else {
            w = d - M;
            d += 2 * (N - M);
            ++minor;
        }
    };
    if (skipStart != 0)
        step();
    for (int64_t k = skipStart; k <= M - skipEnd; ++k) {
        const double D = static_cast<double>(w) * invDenom;
        int64_t x, y, ax, ay, bx, by;
        if (xMajor) {
            x = p.x + s * k, y = p.y + minor;
            ax = x, ay = y + 1, bx = x, by = y - 1;
        } else {
            x = p.x + s * minor, y = p.y + k;
            // The a side is the one the minor axis steps toward, so a positive D brings the line
            // nearer to a and farther from b.
            ax = x + s, ay = y, bx = x - s, by = y;
        }
        // At pixel 1 of the line from (0,0) to (10,3), D is 0.287: the centre reads entry 73, the
        // pixel above entry 171 and the one below entry 318. The centre may lie on either side of
        // the line, so its sign is dropped.
        const double centre = std::trunc(256.0 * D);
        const double ci = centre < 0 ? -centre : centre;
        PlotCovered(ctx, image, x, y, ci < BMP_LINE_FILTER_SIZE ? table[static_cast<int>(ci)] : 0, colour);
        PlotCovered(ctx, image, ax, ay, TableAt(table, 256.0 * (twoMajorInv - D)), colour);
        PlotCovered(ctx, image, bx, by, TableAt(table, 256.0 * (twoMajorInv + D)), colour);
        step();
    }
    return 1;
}
