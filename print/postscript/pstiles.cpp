// Tiles of a page larger than the printable area, their set-up in PostScript and in a GDI
// printer's mapping, and the PostScript turn when the orientation changes within a job.
#include "print/postscript/pstiles.h"

#include <windows.h>

#include <algorithm>
#include <climits>
#include <cmath>

#include "graphics/cgi/cgi.h"
#include "print/postscript/psdoc.h"
#include "print/postscript/psstate.h"
#include "print/postscript/pswriter.h"
#include "print/job/job.h"

namespace {

bool Tiled(const PrintJobRecord *job) { return (job->printOptions & PrintBit(5)) != 0; }
uint32_t OutputMode(const PrintJobRecord *job) { return job->flags & PRINT_OUTPUT_MASK; }

// An out-of-range double has no defined conversion to int32_t, so the value is brought into range
// before the cast.
int32_t Clamp32(double v) { return static_cast<int32_t>(std::min<double>(INT32_MAX, std::max<double>(INT32_MIN, v))); }
int32_t Clamp32(int64_t v) { return static_cast<int32_t>(std::min<int64_t>(INT32_MAX, std::max<int64_t>(INT32_MIN, v))); }
int64_t ClampLength(int64_t v) { return std::min<int64_t>(PRINT_MAX_LENGTH, std::max<int64_t>(-PRINT_MAX_LENGTH, v)); }

/* Tiles along one direction for a drawing of `size` on a printable length `printable`
   with tiles `tile` apart. A tile of 0 or less cannot be stepped: one tile. */
int32_t TilesAlong(double size, int32_t printable, int32_t *tile) {
    // A drawing that fits drops the overlap from *tile, since no neighbour exists to share an edge
    // with.
    if (size <= printable) {
        *tile = printable;
        return 1;
    }
    if (*tile <= 0) return 1;
    // The first tile covers the printable length and each further one adds *tile, so the rest is
    // divided rounding up. Size 2500 on printable 1000 with step 900 gives trunc(2399 / 900) + 1 =
    // 3 tiles, starting at 0, 900 and 1800.
    const double n = std::trunc((size - printable + *tile - 1) / *tile) + 1;
    return Clamp32(n);
}

void RowColumn(const PrintJobRecord *job, int tile, int64_t *row, int64_t *column) {
    // Tiles are numbered from 0 along a row: with 3 across, tile 5 is row 1, column 2. A
    // tilesAcross of 0 counts as 1, which avoids a division by zero.
    const int32_t across = std::max(1, job->tilesAcross);
    *row = tile / across;
    *column = tile % across;
}

/* Where the document setup put the page origin, in points. */
void PageOrigin(const PrintJobRecord *job, double *x, double *y) {
    // The page is centred on the paper: half the paper less half the page, each cut to whole units
    // before scaling. Paper 1001 wide and a page from -400 to 400 give 500 - 400 = 100 units.
    const double k = PS_POINTS_PER_UNIT;
    *x = (job->paperWidth / 2 - static_cast<int32_t>((job->pageRect.right - static_cast<double>(job->pageRect.left)) * 0.5)) * k;
    *y = (job->paperHeight / 2 - static_cast<int32_t>((job->pageRect.top - static_cast<double>(job->pageRect.bottom)) * 0.5)) * k;
}

}  // namespace

int PrintComputeTiles(PrintJobRecord *job, double scale) {
    const int32_t old = std::max(1, job->tileCount);
    int32_t overlap = job->tileOverlap;
    // A margin at least as wide as the overlap makes the tiles step by the printable size. With
    // paper 1000 and printable 950, an overlap of 80 gives a step of 920, so neighbours share 30;
    // an overlap of 40 gives 950.
    if (static_cast<int64_t>(job->paperWidth) - job->printableWidth >= overlap) overlap = 0;
    if (Tiled(job)) {
        int32_t tileW = overlap ? job->paperWidth - overlap : job->printableWidth;
        int32_t tileH = overlap ? job->paperHeight - overlap : job->printableHeight;
        double w = std::fabs(static_cast<double>(job->printRect.right) - job->printRect.left);
        double h = std::fabs(static_cast<double>(job->printRect.top) - job->printRect.bottom);
        if (scale != 1.0) {
            w *= scale;
            h *= scale;
        }
        // TilesAlong may replace tileW and tileH, so both calls come before the sizes are clamped
        // and stored.
        const int32_t across = TilesAlong(w, job->printableWidth, &tileW);
        const int32_t down = TilesAlong(h, job->printableHeight, &tileH);
        job->tileWidth = std::min(tileW, PRINT_MAX_LENGTH);
        job->tileHeight = std::min(tileH, PRINT_MAX_LENGTH);
        job->tileCount = Clamp32(static_cast<int64_t>(across) * down);
        job->tilesAcross = across;
    } else {
        job->tileWidth = std::min(job->printableWidth, PRINT_MAX_LENGTH);
        job->tileHeight = std::min(job->printableHeight, PRINT_MAX_LENGTH);
        job->tileCount = 1;
        job->tilesAcross = 1;
    }
    // Only the count is compared: going from 2 by 3 tiles to 3 by 2 changes the layout but answers
    // 0.
    return job->tileCount != old;
}

int PrintComputeTilesUnscaled(PrintJobRecord *job) { return PrintComputeTiles(job, 1.0); }

int PsBeginSheet(PrintJobRecord *job) {
    const uint32_t mode = OutputMode(job);
    if (mode == PRINT_OUTPUT_PS_PRINTER || mode == PRINT_OUTPUT_PS_STREAM) PrintComputeTilesUnscaled(job);
    return 1;
}

int PsEndSheetHook(PrintJobRecord *) { return 1; }

void PsUnitScale(double *scale) { *scale = 1.0; }

// The translation goes out between @rs and the pair @sm, @sv. PsEndTile repeats this frame with
// the opposite translation, so both need the same tile number and unchanged tile sizes.
int PsBeginTile(PrintJobRecord *job, int tile, WorldRect *rect) {
    const double k = PS_POINTS_PER_UNIT;
    int64_t row, column;
    RowColumn(job, tile, &row, &column);
    PsPrintf(job, "%%%%StartTile\r\n");
    PsPrintf(job, "@rs\r\n");
    if (Tiled(job))
        PsPrintf(job, "%.5lf %.5lf Tl\r\n", 0.0 - static_cast<double>(column) * job->tileWidth * k,
                 0.0 - static_cast<double>(row) * job->tileHeight * k);  // 0.0 - 0 writes no "-0"
    if (rect) {
        if (OutputMode(job) == PRINT_OUTPUT_PS_STREAM) {
            *rect = job->printRect;
        } else if (Tiled(job)) {
            // Rows count upwards from the bottom edge. With printRect.left -5000, tileWidth 2000
            // and column 2, left is -1000 and right 1000; the far edges are added in 64 bits so
            // that they cannot wrap.
            rect->left = Clamp32(std::trunc(static_cast<double>(column) * job->tileWidth + job->printRect.left));
            rect->bottom = Clamp32(std::trunc(static_cast<double>(row) * job->tileHeight + job->printRect.bottom));
            rect->right = Clamp32(static_cast<int64_t>(rect->left) + job->tileWidth);
            rect->top = Clamp32(static_cast<int64_t>(rect->bottom) + job->tileHeight);
        } else {
            rect->left = -static_cast<int32_t>(job->paperWidth * 0.5);
            rect->bottom = -static_cast<int32_t>(job->paperHeight * 0.5);
            rect->right = Clamp32(static_cast<int64_t>(rect->left) + job->paperWidth);
            rect->top = Clamp32(static_cast<int64_t>(rect->bottom) + job->paperHeight);
        }
    }
    PsPrintf(job, "@sm\r\n");
    PsPrintf(job, "@sv\r\n");
    return 1;
}

int PsEndTile(PrintJobRecord *job, int tile) {
    const double k = PS_POINTS_PER_UNIT;
    int64_t row, column;
    RowColumn(job, tile, &row, &column);
    PsPrintf(job, "@rs\r\n");
    if (Tiled(job))
        PsPrintf(job, "%.3lf %.3lf translate\r\n", static_cast<double>(column) * job->tileWidth * k,
                 static_cast<double>(row) * job->tileHeight * k);
    PsPrintf(job, "@sm\r\n");
    PsPrintf(job, "@sv\r\n");
    PsPrintf(job, "%%%%EndTile\r\n");
    return 1;
}

int PrintSetTileMapping(int tile, PrintJobRecord *job, WorldRect *rect) {
    CGIContext *ctx = static_cast<CGIContext *>(job->output);
    if (!ctx) return 0;
    // GDI ignores new extents in its fixed mapping modes, so the mode is set before them.
    CGISetMapMode(ctx, MM_ANISOTROPIC);
    int64_t row, column;
    RowColumn(job, tile, &row, &column);
    const uint32_t o = job->printOptions;
    int64_t ox, oy;
    WorldRect r;
    if (Tiled(job)) {
        const int64_t w = std::min(job->tileWidth, PRINT_MAX_LENGTH), h = std::min(job->tileHeight, PRINT_MAX_LENGTH);
        // The window origin lies the printable offset plus 0.1 inch outside the tile. The viewport
        // origin below takes the offset off again, so at 600 dpi a tile without the shift for
        // marks starts 60 pixels into the printable area.
        ox = column * job->tileWidth - job->printableOffsetX - 25400 + job->printRect.left;
        oy = job->printRect.top - (row * job->tileHeight - job->printableOffsetY - 25400);
        // Marks outside the page need room on the sheet: the tile moves 0.6 inch right
        // and down (y grows upwards in the window).
        if ((o & (PrintBit(15) | PrintBit(19) | PrintBit(20) | PrintBit(21))) || ((o & PrintBit(16)) && !(o & PrintBit(18)))) {
            ox -= 152400;
            oy += 152400;
        }
        // Rows go down from the top edge here, whereas PsBeginTile counts them up from the bottom.
        const int64_t left = column * w + job->printRect.left, top = job->printRect.top - row * h;
        r = {Clamp32(left), Clamp32(top), Clamp32(left + w), Clamp32(top - h)};
    } else {
        ox = -(job->paperWidth / 2) - static_cast<int64_t>(job->offsetX);
        oy = job->paperHeight / 2 - static_cast<int64_t>(job->offsetY);
        const int64_t left = -(job->paperWidth / 2 + static_cast<int64_t>(job->offsetX));
        const int64_t bottom = -(job->paperHeight / 2 + static_cast<int64_t>(job->offsetY));
        r = {Clamp32(ClampLength(left)), Clamp32(ClampLength(bottom + job->paperHeight)),
             Clamp32(ClampLength(left + job->paperWidth)), Clamp32(ClampLength(bottom))};
    }
    if (rect) *rect = r;
    // Window coordinates beyond the largest length are out of GDI's reach: such an origin
    // moves into the viewport, in device units.
    int64_t shiftX = 0, shiftY = 0;
    if (r.right - ox > PRINT_MAX_LENGTH) {
        // At 600 dpi an ox of -1270000 becomes a shift of +3000 pixels, which keeps points in
        // place to within rounding. shiftY has the opposite sign because the y axis is flipped.
        shiftX = -static_cast<int64_t>(std::floor(static_cast<double>(ox) * job->resolutionX / 254000.0 + 0.5));
        ox = 0;
    }
    if (r.top - oy > PRINT_MAX_LENGTH) {
        shiftY = static_cast<int64_t>(std::floor(static_cast<double>(oy) * job->resolutionY / 254000.0 + 0.5));
        oy = 0;
    }
    CGISetWindowExt(ctx, 254000, 254000);
    CGISetViewportExt(ctx, job->resolutionX, -job->resolutionY);
    CGISetWindowOrg(ctx, Clamp32(ox), Clamp32(oy));
    // A printer's device origin is the corner of the printable area, not of the paper, hence the
    // offsets come off: 42333 units at 600 dpi are 100 pixels.
    int result = CGISetViewportOrg(ctx, Clamp32(shiftX - ::MulDiv(job->printableOffsetX, job->resolutionX, 254000)),
                                   Clamp32(shiftY - ::MulDiv(job->printableOffsetY, job->resolutionY, 254000)));
    // Mirroring reads back the window origin and scales the extents just set, so it comes last.
    if (o & PrintBit(10)) PrintTransformPage(job, 0, 0, -100, 100);
    return result;
}

int PrintTransformPage(PrintJobRecord *job, int32_t dx, int32_t dy, int32_t scaleX, int32_t scaleY) {
    if (OutputMode(job) == PRINT_OUTPUT_NONE) return 0;
    if (OutputMode(job) != PRINT_OUTPUT_GDI) {
        PsWritePagePlacement(job, dx, dy, scaleX, scaleY);
        return 1;
    }
    CGIContext *ctx = static_cast<CGIContext *>(job->output);
    PsJobState *state = job->engineState;
    if (state) {
        state->pageOffset.x += dx;
        state->pageOffset.y += dy;
    }
    if (!ctx) return 1;
    POINT org;
    CGIGetWindowOrg(ctx, &org);
    // A smaller origin moves the drawing right. On a mirrored axis the sign turns, since the
    // origin is negated below: -1000 with dx 200 becomes -800 and then 800, the same as moving the
    // page first and mirroring it afterwards.
    org.x += scaleX > 0 ? -dx : dx;
    org.y += scaleY > 0 ? -dy : dy;
    CGIScaleViewportExt(ctx, scaleX, 100, scaleY, 100);
    if (scaleX < 0) org.x = -org.x;
    if (scaleY < 0) org.y = -org.y;
    CGISetWindowOrg(ctx, org.x, org.y);
    // The clip box is in logical coordinates, so the copy has to be read again once the mapping
    // has changed.
    if (state && state->clipValid) CGIGetClipBox(ctx, &state->clipCopy);
    return 1;
}

void PsChangeOrientation(PrintJobRecord *job) {
    // The old page origin is taken back and the sheet turned with the old sizes, so these lines
    // must be written before the swaps; the new origin then comes from the swapped geometry.
    const double k = PS_POINTS_PER_UNIT;
    double x, y;
    PsPrintf(job, "%%%%ChangeOrientation\r\n");
    PageOrigin(job, &x, &y);
    PsPrintf(job, "%.5lf %.5lf Tl\r\n", -x, -y);
    // The flag still tells the old orientation. On landscape paper of 11 by 8.5 inches the origin
    // goes to the top left corner and the axes turn clockwise, giving a page 8.5 wide and 11 high
    // on the same sheet. The other branch is the inverse, so two turns cancel out.
    if (job->flags & PRINT_FLAG_LANDSCAPE) {
        PsPrintf(job, "0.00 %.5lf Tl\r\n", job->paperHeight * k);
        PsPrintf(job, "-90 rotate\r\n");
    } else {
        PsPrintf(job, "%.5lf 0.00 Tl\r\n", job->paperWidth * k);
        PsPrintf(job, "90 rotate\r\n");
    }
    WorldRect &p = job->pageRect;
    std::swap(p.left, p.bottom);
    std::swap(p.right, p.top);
    std::swap(job->paperWidth, job->paperHeight);
    // Square paper counts as portrait.
    job->flags = job->paperWidth > job->paperHeight ? (job->flags | PRINT_FLAG_LANDSCAPE) : (job->flags & ~PRINT_FLAG_LANDSCAPE);
    std::swap(job->printableWidth, job->printableHeight);
    std::swap(job->printableOffsetX, job->printableOffsetY);
    PageOrigin(job, &x, &y);
    PsPrintf(job, "%.5lf %.5lf Tl\r\n", x, y);
}
