/*
 * Fills and outlines polygons and flattened curve paths. Points are mapped to image pixels first;
 * edges are then walked, painting their pixels and recording where they cross each row, and the
 * sorted crossings give the spans to paint. Uniform fills paint straight into the image, area
 * fills go through a one-bit stencil, and anti-aliased polygons through an enlarged grid averaged
 * into a mask; both detours run the same scan fill on a temporary image. Paths become a list of
 * points and node flags, split into figures that share one crossing table.
 */
#include "graphics/bitmap/bmppoly.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpareafill.h"
#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpbrush.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpellipse.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpline.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppaint.h"

// A fixed-size chunk of crossings. Rows take runs of entries from it and nothing is given back
// singly; the whole chain is freed with the table.
struct BmpCrossingBlock {
    BmpCrossingBlock *next;
    int32_t used;
    BmpCrossing entries[BMP_CROSSING_BLOCK];
};

namespace {

bool InImage(const BmpImage *image, int64_t x, int64_t y)
{
    return x >= 0 && y >= 0 && x < image->width && y < image->height;
}

void PlotInImage(BmpContext *ctx, BmpImage *image, int64_t x, int64_t y, const ClrColor *colour)
{
    if (InImage(image, x, y))
        BmpPlotPixel(image, static_cast<int32_t>(x), static_cast<int32_t>(y), colour, ctx->opacity, ctx->paintOp,
                     ctx->mergeMode);
}

/* Pixels a .. b (either order) of row y, clipped to the image. */
void PaintSpan(BmpContext *ctx, BmpImage *image, int64_t y, int64_t a, int64_t b, const ClrColor *colour)
{
    if (a > b)
        std::swap(a, b);
    if (y < 0 || y >= image->height || b < 0 || a >= image->width)
        return;
    a = std::max<int64_t>(a, 0);
    b = std::min<int64_t>(b, image->width - 1);
    BmpPaintRun(ctx, image, static_cast<int32_t>(y), static_cast<int32_t>(a), static_cast<int32_t>(b - a + 1), colour);
}

/* The run-slice walk of one edge: run j starts at offset Start(j) along the long axis. */
struct Slices {
    int64_t longLen, shortLen, whole, rest, first, last, error0;

    // For long = 10 and short = 3, whole is 3, rest is 1, first is 2 and error0 is 1 - 6 + 3 = -2.
    // The runs then start at 0, 2, 5 and 9 with lengths 2, 3, 4 and 2, which add up to the 11
    // pixels of the edge. shrt must not be zero; BmpWalkEdge deals with horizontal and vertical
    // edges before it builds a Slices.
    Slices(int64_t lng, int64_t shrt) : longLen(lng), shortLen(shrt)
    {
        whole = lng / shrt;
        rest = lng % shrt;
        first = whole / 2 + 1;
        last = first;
        // With an exact, even ratio the two end runs cannot be equal: for 4 by 2 the first is
        // shortened to 1 and the runs are 1, 2, 2.
        if (rest == 0 && whole % 2 == 0)
            --first;
        error0 = rest - 2 * shrt + (whole % 2 ? shrt : 0);
    }
    /* Runs lengthened by one among the first j middle runs, in closed form: the error
     * stays in (-2 short, 0], so it equals ceil((error0 + 2 rest j) / (2 short)). */
    int64_t Extras(int64_t j) const
    {
        // Both factors can come close to 2^32, so the product needs the unsigned type, and
        // dividing by s before doubling keeps 2 * rest * j from overflowing. With rest 1, short 3
        // and j = 2, v = -2 + 4 = 2, which adds one pixel.
        const uint64_t t = static_cast<uint64_t>(rest) * static_cast<uint64_t>(j);
        const uint64_t s = static_cast<uint64_t>(shortLen);
        const int64_t v = error0 + 2 * static_cast<int64_t>(t % s);
        return static_cast<int64_t>(t / s) + (v > 0 ? 1 : 0);
    }
    /* Offset of run j (0 .. short), and long + 1 for j = short + 1. */
    int64_t Start(int64_t j) const
    {
        if (j <= 0)
            return 0;
        if (j > shortLen)
            return longLen + 1;
        return first + (j - 1) * whole + Extras(j - 1);
    }
};

/* Rows of the image an operation can touch. */
struct RowWindow {
    int64_t lo, hi;
};

/* The current point, in image pixels. */
void SetCurrent(BmpContext *ctx, const BmpPoint &p)
{
    ctx->currentX = p.x;
    ctx->currentY = p.y;
}

ClrColor PixelColourFor(const BmpImage *image, const ClrColor *colour)
{
    ClrColor pixel{};
    BmpPixelColorFor(&pixel, image, colour);
    return pixel;
}

// Leaves the outputs unset when there are no points, so callers check the count beforehand. The
// extremes are 64-bit because a width such as right - left + 1 may not fit in 32 bits.
bool Bounds(const BmpPoint *points, int32_t total, int64_t *left, int64_t *bottom, int64_t *right, int64_t *top)
{
    if (total <= 0)
        return false;
    *left = *right = points[0].x;
    *bottom = *top = points[0].y;
    for (int32_t i = 1; i < total; ++i) {
        *left = std::min<int64_t>(*left, points[i].x);
        *right = std::max<int64_t>(*right, points[i].x);
        *bottom = std::min<int64_t>(*bottom, points[i].y);
        *top = std::max<int64_t>(*top, points[i].y);
    }
    return true;
}

} // namespace

/* ---- crossing storage ------------------------------------------------------------- */

BmpCrossing *BmpCrossingPoolTake(BmpCrossingPool *pool, int32_t n)
{
    if (!pool || n <= 0 || n > BMP_CROSSING_BLOCK)
        return nullptr;
    BmpCrossingBlock *block = pool->newest;
    // The entries must be contiguous, so a newest block with too little room is left as it is and
    // another is put in front of it. A request larger than BMP_CROSSING_BLOCK is refused above,
    // which limits how many crossings one row can hold.
    if (!block || BMP_CROSSING_BLOCK - block->used < n) {
        block = static_cast<BmpCrossingBlock *>(BmpAlloc(sizeof(BmpCrossingBlock)));
        if (!block)
            return nullptr;
        block->next = pool->newest;
        block->used = 0;
        pool->newest = block;
    }
    BmpCrossing *taken = block->entries + block->used;
    block->used += n;
    return taken;
}

void BmpCrossingPoolFree(BmpCrossingPool *pool)
{
    if (!pool)
        return;
    while (pool->newest) {
        BmpCrossingBlock *next = pool->newest->next;
        BmpFree(pool->newest);
        pool->newest = next;
    }
}

int32_t BmpCreateCrossingTable(BmpCrossingTable *table, int32_t bottom, int32_t top, int32_t imageHeight)
{
    if (!table)
        return 0;
    std::memset(table, 0, sizeof *table);
    // Only the image's rows can be painted; crossings elsewhere are never read.
    const int64_t first = std::max<int64_t>(static_cast<int64_t>(bottom) - 1, 0);
    const int64_t last = std::min<int64_t>(static_cast<int64_t>(top) + 1, static_cast<int64_t>(imageHeight) - 1);
    // An extent with no row in the image succeeds with an empty table, and BmpRecordCrossing then
    // ignores every row. For bottom -20, top 5 and a 100-row image the table covers rows 0 to 6.
    if (last < first)
        return 1;
    table->first = static_cast<int32_t>(first);
    table->rowCount = static_cast<int32_t>(last - first + 1);
    table->rows = static_cast<BmpCrossingRow *>(BmpAlloc(static_cast<uint32_t>(table->rowCount) * sizeof(BmpCrossingRow)));
    if (!table->rows) {
        table->rowCount = 0;
        return 0;
    }
    std::memset(table->rows, 0, static_cast<size_t>(table->rowCount) * sizeof(BmpCrossingRow));
    return 1;
}

void BmpDestroyCrossingTable(BmpCrossingTable *table)
{
    if (!table)
        return;
    BmpFree(table->rows);
    table->rows = nullptr;
    table->rowCount = 0;
    BmpCrossingPoolFree(&table->pool);
}

// Adds one crossing to row y. A row outside the table counts as success, since nothing there is
// painted; 0 means that no storage could be had.
int32_t BmpRecordCrossing(BmpCrossingTable *table, int32_t y, int32_t x, int32_t direction)
{
    const int64_t index = static_cast<int64_t>(y) - table->first;
    if (index < 0 || index >= table->rowCount)
        return 1;
    BmpCrossingRow *row = table->rows + index;
    if (row->count == row->capacity) {
        // Room goes 10, 20, 40 and so on. The old entries are copied, and their place in the pool
        // stays unused until the table is destroyed.
        const int32_t capacity = row->capacity ? row->capacity * 2 : 10;
        BmpCrossing *entries = BmpCrossingPoolTake(&table->pool, capacity);
        if (!entries)
            return 0;
        if (row->count)
            std::memcpy(entries, row->entries, static_cast<size_t>(row->count) * sizeof(BmpCrossing));
        row->entries = entries;
        row->capacity = capacity;
    }
    row->entries[row->count++] = BmpCrossing{x, direction};
    return 1;
}

/* ---- edges ------------------------------------------------------------------------ */

int32_t BmpWalkEdge(BmpContext *ctx, BmpImage *image, BmpPoint lower, BmpPoint upper, int32_t direction,
                    const ClrColor *colour, BmpCrossingTable *table)
{
    // lower.y must not exceed upper.y; direction tells which way the polygon really ran. A
    // non-horizontal edge records its rows from lower up to but not including upper, so a vertex
    // between two rising edges counts once.
    const int64_t x0 = lower.x, y0 = lower.y, x1 = upper.x, y1 = upper.y;
    const int sx = BmpSign(x1 - x0);
    const int64_t dx = x1 > x0 ? x1 - x0 : x0 - x1, dy = y1 - y0;
    // Only rows of the image are walked: nothing elsewhere is drawn or read back.
    const int64_t lo = std::max<int64_t>(y0, 0), hi = std::min<int64_t>(y1, static_cast<int64_t>(image->height) - 1);
    auto record = [&](int64_t x, int64_t y) {
        return BmpRecordCrossing(table, static_cast<int32_t>(y), static_cast<int32_t>(x), direction);
    };
    if (dy == 0) {
        // A horizontal edge is painted whole here and records no crossing, so it never opens or
        // closes a span in its row.
        PaintSpan(ctx, image, y0, x0, x1, colour);
        return 1;
    }
    if (lo > hi)
        return 1;
    if (dx == 0 || dx == dy) {
        // dy - 1 leaves out the upper end. An edge from (2, 0) to (5, 3) records (2, 0), (3, 1)
        // and (4, 2).
        const int64_t kEnd = std::min(dy - 1, hi - y0);
        for (int64_t k = lo - y0; k <= kEnd; ++k) {
            const int64_t x = x0 + (dx ? k * sx : 0), y = y0 + k;
            // The crossing is recorded even where x is off the image, because a span that opens
            // left of column 0 can still cover visible pixels.
            if (!record(x, y))
                return 0;
            PlotInImage(ctx, image, x, y, colour);
        }
        return 1;
    }
    if (dx < dy) {
        // Steep: one vertical run per column; the upper end pixel is left to the next edge.
        const Slices s(dy, dx);
        // A binary search, so that a steep edge starting far below row 0 does not visit its hidden
        // columns one by one. b = dx always qualifies: its run ends at y1, which is at least lo
        // because lo <= hi.
        int64_t a = 0, b = dx; // first column whose run reaches row lo
        while (a < b) {
            const int64_t mid = a + (b - a) / 2;
            if (y0 + s.Start(mid + 1) - 1 >= lo)
                b = mid;
            else
                a = mid + 1;
        }
        for (int64_t j = a; j <= dx; ++j) {
            const int64_t from = y0 + s.Start(j);
            if (from > hi)
                break;
            const int64_t to = std::min({y0 + s.Start(j + 1) - 1, y1 - 1, hi});
            const int64_t x = x0 + j * sx;
            for (int64_t y = std::max(from, lo); y <= to; ++y) {
                if (!record(x, y))
                    return 0;
                PlotInImage(ctx, image, x, y, colour);
            }
        }
        return 1;
    }
    // Shallow: one horizontal run per row; every row but the upper end's records the
    // run's leftmost pixel.
    const Slices s(dx, dy);
    // Going left, sx is -1 and b lies left of a, hence the min below. From (10, 0) to (0, 3) the
    // rows paint 10 .. 9, 8 .. 6, 5 .. 2 and 1 .. 0, and the first three record 9, 6 and 2.
    for (int64_t j = lo - y0; j <= hi - y0; ++j) {
        const int64_t a = x0 + sx * s.Start(j), b = x0 + sx * (s.Start(j + 1) - 1);
        PaintSpan(ctx, image, y0 + j, a, b, colour);
        if (j < dy && !record(std::min(a, b), y0 + j))
            return 0;
    }
    return 1;
}

int32_t BmpWalkPolygonEdges(BmpContext *ctx, BmpImage *image, const BmpPoint *points, int32_t count,
                            const ClrColor *colour, BmpCrossingTable *table)
{
    for (int32_t i = 0; i < count; ++i) {
        const BmpPoint a = points[i], b = points[(i + 1) % count];
        // Equal neighbours, such as the repeated start point of a flattened curve, paint one pixel
        // and record nothing.
        if (a.x == b.x && a.y == b.y) {
            PlotInImage(ctx, image, a.x, a.y, colour);
            continue;
        }
        // BmpWalkEdge wants the lower end first, so a falling edge is handed over reversed, and
        // direction -1 preserves the way it ran for the winding sum.
        const int32_t direction = b.y > a.y ? 1 : b.y < a.y ? -1 : 0;
        const int32_t ok = direction > 0 ? BmpWalkEdge(ctx, image, a, b, direction, colour, table)
                                         : BmpWalkEdge(ctx, image, b, a, direction, colour, table);
        if (!ok)
            return 0;
    }
    return 1;
}

/* ---- filling ---------------------------------------------------------------------- */

int32_t BmpScanFillPolygons(BmpContext *ctx, BmpImage *image, const BmpPoint *points, int32_t total,
                            const int32_t *lengths, int32_t figures, uint32_t windingRule)
{
    // All edges are walked and painted first, then the recorded rows are filled between them. The
    // figures share one table, so under the even-odd rule a figure inside another cuts a hole. If
    // a walk fails the spans are skipped, but edges painted so far stay in the image.
    if (!ctx || !image || !image->pixels || !points || total <= 0 || !ctx->fill)
        return 0;
    const ClrColor colour = PixelColourFor(image, &ctx->fill->steps[0]);
    int64_t left, bottom, right, top;
    Bounds(points, total, &left, &bottom, &right, &top);
    BmpCrossingTable table;
    if (!BmpCreateCrossingTable(&table, static_cast<int32_t>(bottom), static_cast<int32_t>(top), image->height))
        return 0;
    const int32_t one = total;
    if (!lengths) {
        lengths = &one;
        figures = 1;
    }
    int32_t result = 1, at = 0;
    for (int32_t f = 0; f < figures && at < total; ++f) {
        const int32_t n = std::min(lengths[f], total - at);
        const BmpPoint *fig = points + at;
        at += n;
        if (n <= 0)
            continue;
        // Only three or more points can enclose an area: one point is plotted and two are drawn as
        // a line, and neither adds crossings.
        if (n >= 3) {
            result = BmpWalkPolygonEdges(ctx, image, fig, n, &colour, &table);
        } else if (n == 1) {
            result = BmpPlotPixel(image, fig[0].x, fig[0].y, &colour, ctx->opacity, ctx->paintOp, ctx->mergeMode);
        } else {
            result = ctx->antiAlias == 1 ? BmpDrawLineSmooth(ctx, image, &fig[0], &fig[1], 0, 0, &colour)
                                         : BmpDrawLine(ctx, image, &fig[0], &fig[1], 0, 0, &colour);
        }
        if (!result)
            break;
    }
    if (result) {
        for (int32_t r = 0; r < table.rowCount; ++r) {
            BmpCrossingRow &row = table.rows[r];
            if (row.count < 2)
                continue;
            std::sort(row.entries, row.entries + row.count,
                      [](const BmpCrossing &a, const BmpCrossing &b) { return a.x < b.x; });
            const int64_t y = static_cast<int64_t>(table.first) + r;
            // With crossings at 2, 4, 7 and 9 of directions +1, +1, -1 and -1, the sum runs 1, 2,
            // 1, 0 and paints 2 .. 8, while the pairing in the other branch paints 2 .. 3 and 7 ..
            // 8. The closing pixel is left out of the span because the edge walk has painted it.
            if (windingRule == 1) {
                int32_t sum = 0;
                int64_t open = 0;
                for (int32_t i = 0; i < row.count; ++i) {
                    const int32_t before = sum;
                    sum += row.entries[i].direction;
                    if (before == 0 && sum != 0)
                        open = row.entries[i].x;
                    else if (before != 0 && sum == 0 && row.entries[i].x > open)
                        PaintSpan(ctx, image, y, open, static_cast<int64_t>(row.entries[i].x) - 1, &colour);
                }
            } else {
                for (int32_t i = 0; i + 1 < row.count; i += 2)
                    if (row.entries[i + 1].x > row.entries[i].x)
                        PaintSpan(ctx, image, y, row.entries[i].x, static_cast<int64_t>(row.entries[i + 1].x) - 1,
                                  &colour);
            }
        }
    }
    BmpDestroyCrossingTable(&table);
    return result;
}

int32_t BmpFillThroughStencil(BmpContext *ctx, BmpImage *image, const BmpPoint *points, int32_t total,
                              const int32_t *lengths, int32_t figures)
{
    if (!ctx || !image || !points || total <= 0)
        return 0;
    int64_t left, bottom, right, top;
    Bounds(points, total, &left, &bottom, &right, &top);
    if (right - left + 1 > INT32_MAX || top - bottom + 1 > INT32_MAX)
        return 0;
    const int32_t w = static_cast<int32_t>(right - left + 1), h = static_cast<int32_t>(top - bottom + 1);
    BmpImage *stencil = BmpCreate(BMP_MONO, w, h, 0, 0);
    BmpContext *inner = stencil ? BmpCreateStencilContext(ctx) : nullptr;
    BmpPoint *moved = inner ? static_cast<BmpPoint *>(BmpAlloc(static_cast<uint32_t>(total) * sizeof(BmpPoint)))
                            : nullptr;
    int32_t result = 0;
    if (moved) {
        BmpFillBytes(stencil, 0);
        // The polygon is moved so that its lowest x and y become 0. With bounds from (100, 50) to
        // (140, 90) the stencil is 41 by 41, point (120, 60) becomes (20, 10), and the fill is
        // placed back at (100, 50).
        for (int32_t i = 0; i < total; ++i)
            moved[i] = BmpPoint{static_cast<int32_t>(points[i].x - left), static_cast<int32_t>(points[i].y - bottom)};
        if (BmpScanFillPolygons(inner, stencil, moved, total, lengths, figures, inner->fill->windingRule)) {
            const BmpPoint at{static_cast<int32_t>(left), static_cast<int32_t>(bottom)};
            const BmpRect rect{0, h - 1, w - 1, 0};
            result = BmpFillThroughStencilImage(ctx, image, stencil, &at, &rect) ? 1 : 0;
        }
    }
    BmpFree(moved);
    BmpDestroyContext(inner);
    BmpDestroy(stencil);
    return result;
}

int32_t BmpOutlinePolygon(BmpContext *ctx, BmpImage *image, const BmpPoint *points, int32_t count)
{
    if (!ctx || !image || !points || count <= 0)
        return 0;
    SetCurrent(ctx, points[0]);
    const ClrColor colour = PixelColourFor(image, &ctx->backColor);
    if (count == 1)
        return BmpPlotPixel(image, points[0].x, points[0].y, &colour, ctx->opacity, ctx->paintOp, ctx->mergeMode);
    // The last round draws from the final point back to the first, which closes the outline; with
    // two points the segment is drawn there and back.
    for (int32_t i = 0; i < count; ++i) {
        const BmpPoint &a = points[i], &b = points[(i + 1) % count];
        const int32_t ok = ctx->antiAlias == 1 ? BmpDrawLineSmooth(ctx, image, &a, &b, 0, 1, &colour)
                                               : BmpDrawLine(ctx, image, &a, &b, 0, 1, &colour);
        if (!ok)
            return 0;
    }
    return 1;
}

// The result is not a success flag: it tells whether the first and last source points are equal,
// compared before mapping so that two different points landing on one pixel do not count as
// closed. One point alone also gives 1.
int32_t BmpMapPoints(BmpPoint *dest, const BmpContext *ctx, const BmpPoint *points, int32_t count)
{
    if (!dest || !ctx || !points || count <= 0)
        return 0;
    for (int32_t i = 0; i < count; ++i)
        BmpMapPoint(dest + i, ctx, points + i);
    return points[0].x == points[count - 1].x && points[0].y == points[count - 1].y;
}

namespace {

/* The supersampled fill of one polygon in image pixels: coverage of an f x f grid per
 * pixel, averaged into a mask, then the colour or the area fill painted through it. */
int32_t FillSupersampled(BmpContext *ctx, BmpImage *image, const BmpPoint *points, int32_t count)
{
    BmpCoverageScratch scratch(ctx);
    int64_t left, bottom, right, top;
    Bounds(points, count, &left, &bottom, &right, &top);
    const int64_t w = right - left + 1, h = top - bottom + 1;
    // Larger polygons get a coarser grid: one 200 wide gets 800 columns and 16 samples per pixel,
    // one 300 wide gets 600 columns and 4 samples.
    const int32_t f = w > 200 || h > 200 ? 2 : 4;
    int32_t result = 0;
    BmpPoint *fine = nullptr;
    const BmpPoint origin{static_cast<int32_t>(left), static_cast<int32_t>(bottom)};
    if (w * f <= INT32_MAX && h * f <= INT32_MAX &&
        scratch.Make(f, origin, static_cast<int32_t>(w * f), static_cast<int32_t>(h * f), static_cast<int32_t>(w),
                     static_cast<int32_t>(h))) {
        // The one-bit grid is filled uniformly with 1. The winding rule is taken from the real
        // fill, whose colours come in only when the mask is painted.
        ClrColor one{};
        one.model = CLR_BLACKWHITE;
        one.paletteType = 5;
        one.comp[0] = 1;
        BmpSetFillParams(scratch.work->fill, BMP_FILL_UNIFORM, 1, 1, &one, nullptr, &one, &one, 0, 50, 50, 0, nullptr,
                         nullptr, ctx->fill->windingRule);
        fine = static_cast<BmpPoint *>(BmpAlloc(static_cast<uint32_t>(count) * sizeof(BmpPoint)));
    }
    if (fine) {
        BmpMapPointArray(fine, scratch.work, points, count);
        BmpFillBytes(scratch.grid, 0);
        BmpFillMask(scratch.mask, 0);
        if (BmpScanFillPolygons(scratch.work, scratch.grid, fine, count, nullptr, 0, ctx->fill->windingRule)) {
            ctx->antiAlias = 1;
            BmpMaskFromStencil(scratch.mask, scratch.grid, f, nullptr);
            result = BmpPaintFillThroughCoverage(ctx, image, scratch.mask, origin.x, origin.y, scratch.savedOp);
        }
    }
    BmpFree(fine);
    return result ? 1 : 0;
}

} // namespace

// Switches ctx to plain painting without anti-aliasing for the whole life of the scratch and keeps
// the caller's painting operation in savedOp.
BmpCoverageScratch::BmpCoverageScratch(BmpContext *context) : ctx(context), savedOp(context->paintOp)
{
    ctx->paintOp = 1;
    ctx->antiAlias = 0;
}

BmpCoverageScratch::~BmpCoverageScratch()
{
    // antiAlias goes back to 1, not to a saved value, so a scratch belongs only where the caller
    // has found it to be 1, as BmpFillPolygon does before FillSupersampled.
    ctx->paintOp = savedOp;
    ctx->antiAlias = 1;
    BmpDestroy(view);
    BmpDestroyMask(mask);
    BmpDestroy(grid);
    BmpDestroyContext(work);
}

bool BmpCoverageScratch::Make(int32_t scale, const BmpPoint &origin, int32_t gridWidth, int32_t gridHeight,
                              int32_t maskWidth, int32_t maskHeight)
{
    // A false return may leave some of the work context, grid, mask and view already made; they
    // stay in the members for the destructor to release.
    work = BmpCreateContext();
    if (!work)
        return false;
    BmpSetScale(work, 1, 1, scale, scale);
    BmpSetSourceOrigin(nullptr, work, &origin);
    grid = BmpCreate(BMP_MONO, gridWidth, gridHeight, 0, 0);
    mask = BmpCreateMask(maskWidth, maskHeight);
    view = mask ? BmpMaskAsImage(mask) : nullptr;
    return grid && view;
}

int32_t BmpPaintFillThroughCoverage(BmpContext *ctx, BmpImage *image, BmpMask *mask, int32_t left, int32_t bottom,
                                    int32_t savedOp)
{
    const int32_t savedMode = ctx->mergeMode;
    // Operations 2, 3 and 4 go through the mask with merge modes 20, 19 and 18; operation 1 keeps
    // the context's own mode. Only mergeMode is put back here: paintOp is left at savedOp, the
    // value the scratch destructor restores anyway.
    if (savedOp != 1) {
        ctx->paintOp = savedOp;
        ctx->mergeMode = savedOp == 2 ? 20 : savedOp == 3 ? 19 : savedOp == 4 ? 18 : savedMode;
    }
    int32_t result;
    if (ctx->fill->kind == BMP_FILL_UNIFORM) {
        result = BmpStampMask(ctx, image, left, bottom, mask->width, mask->height, mask, 0, 0, &ctx->fill->steps[0]);
    } else {
        const BmpPoint at{left, bottom};
        const BmpRect rect{0, mask->height - 1, mask->width - 1, 0};
        result = BmpFillThroughMask(ctx, image, nullptr, mask, &at, &rect);
    }
    ctx->mergeMode = savedMode;
    return result ? 1 : 0;
}

int32_t BmpFillPolygon(BmpContext *ctx, BmpImage *image, const BmpPoint *points, int32_t count)
{
    if (!ctx || !image || !image->pixels || count < 0)
        return 0;
    if (!ctx->fill || count == 0)
        return 1;
    if (!points)
        return 0;
    BmpPoint *mapped = static_cast<BmpPoint *>(BmpAlloc(static_cast<uint32_t>(count) * sizeof(BmpPoint)));
    if (!mapped)
        return 0;
    // A polygon given with its first point repeated at the end loses the copy, since the edge walk
    // closes the figure itself. A single point is kept.
    if (BmpMapPoints(mapped, ctx, points, count) && count > 1)
        --count;
    const uint32_t kind = ctx->fill->kind;
    int32_t result;
    // Anti-aliasing is tested first and takes both the uniform and the area kinds. Without it,
    // uniform fills go direct and area fills through the stencil; any other kind is outlined in
    // the back colour.
    if (ctx->antiAlias == 1 && kind >= BMP_FILL_UNIFORM && kind <= BMP_FILL_CALLBACK)
        result = FillSupersampled(ctx, image, mapped, count);
    else if (kind == BMP_FILL_UNIFORM)
        result = BmpScanFillPolygons(ctx, image, mapped, count, nullptr, 0, ctx->fill->windingRule);
    else if (kind >= BMP_FILL_LINEAR && kind <= BMP_FILL_CALLBACK)
        result = BmpFillThroughStencil(ctx, image, mapped, count, nullptr, 0);
    else
        result = BmpOutlinePolygon(ctx, image, mapped, count);
    BmpFree(mapped);
    return result;
}

int32_t BmpDrawPolyline(BmpContext *ctx, BmpImage *image, const BmpPoint *points, int32_t count)
{
    if (!ctx || !image || !image->pixels || !points || count < 2)
        return 0;
    BmpPoint *mapped = static_cast<BmpPoint *>(BmpAlloc(static_cast<uint32_t>(count) * sizeof(BmpPoint)));
    if (!mapped)
        return 0;
    // The closed result of BmpMapPoints is not needed: a polyline draws just its count - 1
    // segments and closes only if its points do.
    BmpMapPoints(mapped, ctx, points, count);
    SetCurrent(ctx, mapped[0]);
    const ClrColor colour = PixelColourFor(image, &ctx->backColor);
    int32_t result = 1;
    for (int32_t i = 0; i + 1 < count && result; ++i)
        result = ctx->antiAlias == 1 ? BmpDrawLineSmooth(ctx, image, &mapped[i], &mapped[i + 1], 0, 1, &colour)
                                     : BmpDrawLine(ctx, image, &mapped[i], &mapped[i + 1], 0, 1, &colour);
    BmpFree(mapped);
    return result ? 1 : 0;
}

/* ---- paths ------------------------------------------------------------------------ */

void BmpDestroyFigureList(BmpFigureList *list)
{
    if (!list)
        return;
    BmpFree(list->points);
    BmpFree(list->nodes);
    BmpFree(list);
}

static BmpFigureList *CreateFigureList()
{
    BmpFigureList *list = static_cast<BmpFigureList *>(BmpAlloc(sizeof(BmpFigureList)));
    if (!list)
        return nullptr;
    list->count = 0;
    list->room = 256;
    list->growth = 256;
    list->points = static_cast<BmpPoint *>(BmpAlloc(256 * sizeof(BmpPoint)));
    list->nodes = static_cast<uint32_t *>(BmpAlloc(256 * sizeof(uint32_t)));
    if (!list->points || !list->nodes) {
        BmpDestroyFigureList(list);
        return nullptr;
    }
    return list;
}

int32_t BmpAppendFigurePoint(BmpFigureList *list, const BmpPoint *point, uint32_t node)
{
    if (!list)
        return 0;
    // room counts the free slots, and count + room is the size of both arrays; the first growth
    // takes them from 256 to 512.
    if (list->room == 0) {
        const uint32_t n = static_cast<uint32_t>(list->count + list->growth);
        BmpPoint *points = static_cast<BmpPoint *>(BmpReAlloc(list->points, n * sizeof(BmpPoint)));
        if (!points)
            return 0;
        // Stored at once because the old block may be gone after the reallocation. If the nodes
        // then fail to grow, room is still 0 and the list stays valid at its old count.
        list->points = points;
        uint32_t *nodes = static_cast<uint32_t *>(BmpReAlloc(list->nodes, n * sizeof(uint32_t)));
        if (!nodes)
            return 0;
        list->nodes = nodes;
        list->room = list->growth;
    }
    list->points[list->count] = *point;
    list->nodes[list->count] = node;
    ++list->count;
    --list->room;
    return 1;
}

int32_t BmpFlattenSegments(const BmpContext *ctx, const BmpPoint *start, const BmpPoint *control1,
                           const BmpPoint *control2, const BmpPoint *end)
{
    BmpPoint m[4];
    BmpMapPoint(&m[0], ctx, start);
    BmpMapPoint(&m[1], ctx, control1);
    BmpMapPoint(&m[2], ctx, control2);
    BmpMapPoint(&m[3], ctx, end);
    int64_t left, bottom, right, top;
    Bounds(m, 4, &left, &bottom, &right, &top);
    // The count follows the larger side of the mapped control box, so it depends on the size in
    // pixels, not in source units: 200 pixels give 16. Each value is a power of two, as the
    // halving in BmpFlattenBezier requires.
    const int64_t extent = std::max(right - left, top - bottom);
    return extent >= 650 ? 32 : extent >= 160 ? 16 : extent >= 30 ? 8 : 4;
}

int32_t BmpFlattenBezier(BmpFigureList *list, const BmpContext *ctx, const BmpPoint *start, const BmpPoint *control1,
                         const BmpPoint *control2, const BmpPoint *end, uint32_t flags, int32_t segments)
{
    if (segments > 32)
        segments = 32;
    // Position 3 * i is a point on the curve and the two after it are control points, so 32 cubics
    // need 97 slots.
    double x[3 * 32 + 1], y[3 * 32 + 1];
    const BmpPoint *p[4] = {start, control1, control2, end};
    for (int i = 0; i < 4; ++i) {
        x[i] = p[i]->x;
        y[i] = p[i]->y;
    }
    // Each pass halves all s cubics, from 1 to 2 to 4 and so on. segments must be a power of two:
    // 3 would make four cubics and emit only the first three, stopping short of the end.
    for (int s = 1; s < segments; s *= 2) {
        double *v[2] = {x, y};
        for (double *a : v) {
            const int n = 3 * s; // last position before the split
            // Copying from the top down keeps values from being overwritten before they are read.
            for (int k = n; k >= 0; --k)
                a[2 * k] = a[k];
            for (int j = 1; j < 2 * n; j += 2)
                a[j] = (a[j - 1] + a[j + 1]) * 0.5;
            // Every sixth position is an old joint on the curve and is left alone. Control values
            // 0, 0, 8, 8 end this pass as 0, 0, 2, 4, 6, 8, 8, so the curve's midpoint is 4, at
            // position 3.
            for (int j = 2; j < 2 * n; j += 2)
                if (j % 6)
                    a[j] = (a[j - 1] + a[j + 1]) * 0.5;
            for (int j = 3; j < 2 * n; j += 6)
                a[j] = (a[j - 1] + a[j + 1]) * 0.5;
        }
    }
    // Emits the start of each segment but not the curve's end, which the caller must append.
    for (int32_t i = 0; i < segments; ++i) {
        const BmpPoint source{static_cast<int32_t>(x[3 * i]), static_cast<int32_t>(y[3 * i])};
        BmpPoint mapped;
        BmpMapPoint(&mapped, ctx, &source);
        // The first point carries the flags as given; the rest have bit 0 set and bits 1 and 2
        // cleared.
        const uint32_t node = i == 0 ? flags : (flags | 1u) & ~6u;
        if (!BmpAppendFigurePoint(list, &mapped, node))
            return 0;
    }
    return 1;
}

int32_t BmpAddBezier(BmpFigureList *list, const BmpContext *ctx, const BmpPoint *start, const BmpPoint *control1,
                     const BmpPoint *control2, const BmpPoint *end, uint32_t flags)
{
    return BmpFlattenBezier(list, ctx, start, control1, control2, end, flags,
                            BmpFlattenSegments(ctx, start, control1, control2, end));
}

BmpFigureList *BmpFlattenPath(const BmpPath *path, const BmpContext *ctx)
{
    if (!path || !ctx || path->count <= 0 || !path->points || !path->nodes)
        return nullptr;
    BmpFigureList *list = CreateFigureList();
    if (!list)
        return nullptr;
    const int32_t n = path->count;
    BmpPoint last{};
    bool haveLast = false;
    for (int32_t i = 0; i < n; ++i) {
        const uint32_t node = path->nodes[i];
        const BmpPoint &point = path->points[i];
        bool ok = true;
        switch (node & BMP_NODE_KIND) {
        case 0:
            last = point, haveLast = true;
            // A start followed by another start, with at least one more node after that, draws
            // nothing and is dropped: kinds 0, 0, 1 leave two points.
            if (n - i - 1 >= 2 && (path->nodes[i + 1] & BMP_NODE_KIND) == 0)
                break;
            [[fallthrough]];
        case 1: {
            BmpPoint mapped;
            BmpMapPoint(&mapped, ctx, &point);
            ok = BmpAppendFigurePoint(list, &mapped, node) != 0;
            last = point, haveLast = true;
            break;
        }
        case 3: {
            // A curve needs a point before it and exactly the kinds 3, 3, 2. Anything else ends
            // the whole flattening with null, not just this curve.
            ok = i > 0 && haveLast && n - i - 1 >= 2 && (path->nodes[i + 1] & BMP_NODE_KIND) == 3 &&
                 (path->nodes[i + 2] & BMP_NODE_KIND) == 2;
            if (!ok)
                break;
            // The end point becomes a line point and keeps its other flags. The closed flag is
            // withheld from the points along the curve, so that it marks the end point alone.
            const uint32_t endNode = (path->nodes[i + 2] & ~BMP_NODE_KIND) | 1u;
            ok = BmpAddBezier(list, ctx, &last, &point, &path->points[i + 1], &path->points[i + 2],
                              endNode & ~BMP_NODE_CLOSED) != 0;
            if (ok) {
                BmpPoint mapped;
                BmpMapPoint(&mapped, ctx, &path->points[i + 2]);
                ok = BmpAppendFigurePoint(list, &mapped, endNode) != 0;
            }
            last = path->points[i + 2];
            i += 2;
            break;
        }
        default: ok = false; break;
        }
        if (!ok) {
            BmpDestroyFigureList(list);
            return nullptr;
        }
    }
    return list;
}

int32_t *BmpFigureLengths(const BmpFigureList *list, int32_t *figures)
{
    if (!list || !figures || list->count <= 0)
        return nullptr;
    // Node 0 opens the first figure whatever its kind, so the count starts at 1; kinds 0, 1, 1, 0,
    // 1 give lengths 3 and 2. The caller frees the array.
    int32_t count = 1;
    for (int32_t i = 1; i < list->count; ++i)
        if ((list->nodes[i] & BMP_NODE_KIND) == 0)
            ++count;
    int32_t *lengths = static_cast<int32_t *>(BmpAlloc(static_cast<uint32_t>(count) * sizeof(int32_t)));
    if (!lengths)
        return nullptr;
    int32_t f = 0;
    lengths[0] = 1;
    for (int32_t i = 1; i < list->count; ++i) {
        if ((list->nodes[i] & BMP_NODE_KIND) == 0)
            lengths[++f] = 0;
        ++lengths[f];
    }
    *figures = count;
    return lengths;
}

int32_t BmpRenderPath(BmpContext *ctx, BmpImage *image, const BmpPath *path)
{
    if (!ctx || !image || !image->pixels || !path || !ctx->fill)
        return 0;
    const uint32_t kind = ctx->fill->kind;
    // A filled path needs a closed flag on some node after the first and at least three nodes;
    // otherwise nothing is painted and the result is still 1. Outlines skip this test.
    if (kind != BMP_FILL_NONE) {
        bool closed = false;
        for (int32_t i = 1; i < path->count && path->nodes; ++i)
            closed = closed || (path->nodes[i] & BMP_NODE_CLOSED);
        if (!closed || path->count < 3)
            return 1;
    }
    BmpFigureList *list = BmpFlattenPath(path, ctx);
    if (!list)
        return 0;
    int32_t figures = 0;
    int32_t *lengths = BmpFigureLengths(list, &figures);
    int32_t result = 0;
    if (lengths) {
        if (kind == BMP_FILL_NONE) {
            const ClrColor colour = PixelColourFor(image, &ctx->backColor);
            int32_t at = 0;
            for (int32_t f = 0; f < figures; ++f) {
                const BmpPoint *fig = list->points + at;
                SetCurrent(ctx, fig[0]);
                // A line that fails ends only its own figure: at still moves on by the full
                // length, and the result stays 1.
                for (int32_t i = 0; i + 1 < lengths[f]; ++i)
                    if (!BmpDrawLine(ctx, image, &fig[i], &fig[i + 1], 0, 1, &colour))
                        break;
                at += lengths[f];
            }
            result = 1;
        } else if (kind == BMP_FILL_UNIFORM) {
            // The list already holds mapped points, so they go to the fill functions directly,
            // without BmpMapPoints.
            result = BmpScanFillPolygons(ctx, image, list->points, list->count, lengths, figures,
                                         ctx->fill->windingRule);
        } else if (kind >= BMP_FILL_LINEAR && kind <= BMP_FILL_CALLBACK) {
            result = BmpFillThroughStencil(ctx, image, list->points, list->count, lengths, figures);
        }
    }
    BmpFree(lengths);
    BmpDestroyFigureList(list);
    return result;
}
