/* Pattern and tiled fills on drawing contexts. */
#include "graphics/gdi/gdutile.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/cgi/cgi.h"
#include "graphics/gdi/gduflat.h"
#include "graphics/gdi/gduinit.h"
#include "graphics/gdi/gduownermap.h"
#include "base/base.h"

namespace {

// Lays a repeated tile over a path's bounds, either as a two-colour bitmap pattern or as a picture
// drawn by the context's tile callback. Both fills read the record into a Tiling, let Grid turn it
// into device cells (Size, then Lay, then Bounded, then Each) and blit or draw one tile per cell.
// Picture tiles go straight onto the context or through bitmap strips, whose bits stay in the
// global g_cache for a later call with the same key. The scratch buffers are exchanged before the
// callback runs and put back on the way out.
constexpr int64_t kTwoColorPixels = 393216;
constexpr int64_t kStripBytes = 49152;
constexpr int64_t kDirectBytes = 6291456;
// A tile cut into more strips than this is drawn anew on each call, as there is no slot for its
// later strips.
constexpr int kCacheSlots = 16;
// Tiles one fill lays over its path at most: a damaged tile or shape cannot ask for an
// unbounded grid (a tile of one pixel over a shape of millions of pixels would never end).
constexpr int64_t kTileCells = 65536;

struct TileCache {
    // The key is the data handle, the tile size in pixels and the strip count. The picture
    // rectangle and the mirroring signs are not part of it, so a change to them alone does not
    // make the cache miss.
    uint32_t data = 0;
    int w = 0, h = 0, strips = 0;
    bool keyed = false;
    // Slot s holds the raw device bits of strip s and is owned by the cache. A zero slot means
    // that strip has to be drawn again, even when the key matches.
    MemHandle slots[kCacheSlots] = {};
} g_cache;

// The tiling values of a two-colour or tiled record.
struct Tiling {
    uint32_t data;
    int32_t width, height;
    int16_t offsetX, offsetY, shift;
    uint16_t flags;
};
// The two record layouts share one set of tiling values; the type picks the union member, so
// callers need not know which one is live. A type other than the two monochrome ones is read as a
// tiled fill.
Tiling TilingOf(const FillRecord *fill) {
    if (fill->type == FILL_MONOBITMAP1 || fill->type == FILL_MONOBITMAP2) {
        const TwoColorPatternFill &t = fill->twoColor;
        return {t.pattern, t.tileWidth, t.tileHeight, t.firstX, t.firstY, t.rowColOffset, t.tileFlags};
    }
    const TiledFill &t = fill->tiled;
    return {t.tileData, t.tileWidth, t.tileHeight, t.firstX, t.firstY, t.rowColOffset, t.tileFlags};
}


// The tile grid in device units.
struct Grid {
    // sx and sy are device units per tile pixel, w and h the tile size in tile pixels. The steps
    // are their products, so with sx = 2 and w = 100 the columns lie 200 device units apart.
    int sx = 1, sy = 1;
    int w = 1, h = 1;
    int dirX = 1, dirY = 1;
    int64_t stepX = 1, stepY = 1;
    int64_t left = 0, top = 0, right = 0, bottom = 0;
    // Offsets and shift are in tile pixels; they are multiplied by sx or sy wherever a device
    // position is made.
    int64_t offX = 0, offY = 0, shift = 0;
    bool columns = false;
    int64_t cols = 0, rows = 0;
    WorldRect path{};
    bool band = false;
    WorldRect bandRect{};

    // Device tile size and directions from the tile's page size.
    void Size(CGIContext *ctx, int32_t tw, int32_t th) {
        POINT factor = {0, 0};
        // The factor is an exponent: 1 gives a scale of 2, 3 gives 8. Values outside 0 to 15 or a
        // failed query leave both scales at 1, which also keeps the shift within an int.
        if (GduDeviceScalingFactor(ctx->hdc, &factor) && factor.x >= 0 && factor.x < 16 && factor.y >= 0 &&
            factor.y < 16) {
            sx = 1 << factor.x;
            sy = 1 << factor.y;
        }
        POINT v[2] = {{0, 0}, {tw, th}};
        CGILPtoDP(ctx, v, v, 2);
        const int64_t dx = int64_t(v[1].x) - v[0].x, dy = int64_t(v[1].y) - v[0].y;
        // A page distance of 200 device units at sx = 2 gives w = 100. A tile that shrinks to
        // nothing becomes one pixel, because the steps are divisors later on.
        w = static_cast<int>(std::llabs(dx) / sx);
        h = static_cast<int>(std::llabs(dy) / sy);
        if (w < 1) w = 1;
        if (h < 1) h = 1;
        // The directions tell how the grid runs and do not depend on a mirrored tile: width -100
        // mapping to dx = -50 still gives 1. For y, a positive height that maps to smaller device
        // values gives 1, so rows run from the reference's top towards larger device y.
        dirX = ((dx >= 0) == (tw >= 0)) ? 1 : -1;
        dirY = ((dy <= 0) == (th >= 0)) ? 1 : -1;
    }
    // Needs Size first, and w and h in their final form, since the steps and percentages come from
    // them. It must also run while the context still has its page mapping, because both rectangles
    // are converted here. With single set, the offsets are dropped and the grid is one cell.
    void Lay(CGIContext *ctx, const WorldRect *reference, const WorldRect *pathBounds, const Tiling &tiling,
             bool onGrid8, bool single) {
        stepX = int64_t(sx) * w;
        stepY = int64_t(sy) * h;
        POINT r[2] = {{reference->left, reference->top}, {reference->right, reference->bottom}};
        CGILPtoDP(ctx, r, r, 2);
        left = r[0].x, top = r[0].y, right = r[1].x, bottom = r[1].y;
        POINT p[2] = {{pathBounds->left, pathBounds->top}, {pathBounds->right, pathBounds->bottom}};
        CGILPtoDP(ctx, p, p, 2);
        path = {p[0].x, p[0].y, p[1].x, p[1].y};
        // Rounds a positive value to the nearest multiple of 8: 11 gives 8 and 13 gives 16.
        auto grid8 = [&](int64_t v) { return onGrid8 ? (v + 4) / 8 * 8 : v; };
        columns = (tiling.flags & 1) != 0;
        offX = offY = shift = 0;
        if (!single) {
            // Offsets are percentages of the tile, and 0 and 100 both leave the grid where it is.
            // With w = 40 and 25 per cent, offX is 10; the origin then moves back a whole step, so
            // the first tile starts 30 before the edge and no gap is left.
            if (tiling.offsetX != 0 && tiling.offsetX != 100) {
                offX = grid8(int64_t(w) * tiling.offsetX / 100);
                left -= dirX * stepX;
            }
            if (tiling.offsetY != 0 && tiling.offsetY != 100) {
                offY = grid8(int64_t(h) * tiling.offsetY / 100);
                top -= dirY * stepY;
            }
            if (tiling.shift != 0 && tiling.shift != 100) {
                // The shift displaces successive columns vertically or successive rows
                // horizontally, so the origin steps back along that same axis to cover the gap.
                if (columns) {
                    shift = grid8(int64_t(h) * tiling.shift / 100);
                    top -= dirY * stepY;
                } else {
                    shift = grid8(int64_t(w) * tiling.shift / 100);
                    left -= dirX * stepX;
                }
            }
        }
        // Rounds up to whole cells: 100 units at a step of 40 give (100 + 39) / 40 = 3 columns. A
        // shift adds one more, for the lines that start later.
        cols = single ? 1 : (std::llabs(right - left) + stepX - 1) / stepX + (shift ? 1 : 0);
        rows = single ? 1 : (std::llabs(top - bottom) + stepY - 1) / stepY + (shift ? 1 : 0);
    }
    // The indexes k in [0, n) of the cells starting at origin + dir (k step) whose extent
    // (a step and a pixel) meets [lo, hi]; one more on each side, the overlap test decides.
    static void Span(int64_t origin, int dir, int64_t step, int64_t n, int64_t lo, int64_t hi, int64_t *first,
                     int64_t *last) {
        // Distances are measured along dir, so a grid running towards smaller coordinates is
        // handled like the other; the swap puts the ends back in order.
        int64_t tlo = dir * (lo - origin), thi = dir * (hi - origin);
        if (tlo > thi) std::swap(tlo, thi);
        // Division in C++ truncates towards zero, which would place -3 / 10 in cell 0 instead of
        // -1. With step 10, origin 0 and a range of 35 to 52, the span is floor(24 / 10) = 2 to
        // floor(52 / 10) + 1 = 6. A last below first means no cell.
        const auto floorDiv = [](int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); };
        *first = std::max<int64_t>(0, floorDiv(tlo - step - 1, step));
        *last = std::min<int64_t>(n - 1, floorDiv(thi, step) + 1);
    }
    // The outer index runs over the lines that are shifted as a whole: columns when the shift is
    // vertical, rows otherwise.
    int64_t Outer() const { return columns ? cols : rows; }
    int64_t Inner() const { return columns ? rows : cols; }
    // The outer indexes that meet the path, and those of the inner ones in outer line a.
    void OuterSpan(int64_t *first, int64_t *last) const {
        if (columns)
            Span(left + dirX * sx * offX, dirX, stepX, cols, std::min(path.left, path.right),
                 std::max(path.left, path.right), first, last);
        else
            Span(top + dirY * sy * offY, dirY, stepY, rows, std::min(path.top, path.bottom),
                 std::max(path.top, path.bottom), first, last);
    }
    void InnerSpan(int64_t a, int64_t *first, int64_t *last) const {
        if (columns)
            Span(top + dirY * ((shift ? (a * sy * shift) % stepY : 0) + sy * offY), dirY, stepY, rows,
                 std::min(path.top, path.bottom), std::max(path.top, path.bottom), first, last);
        else
            Span(left + dirX * ((shift ? (a * sx * shift) % stepX : 0) + sx * offX), dirX, stepX, cols,
                 std::min(path.left, path.right), std::max(path.left, path.right), first, last);
    }
    // False when the cells over the path are more than one fill may lay.
    bool Bounded() const {
        // Takes the inner count of the first line for all lines. Ten inner cells give across = 11,
        // so 65536 / 11 = 5957 lines are allowed. Dividing avoids an overflowing product, and
        // across is at least 1.
        int64_t a0, a1, b0, b1;
        OuterSpan(&a0, &a1);
        if (a1 < a0) return true;
        InnerSpan(a0, &b0, &b1);
        const int64_t across = std::max<int64_t>(0, b1 - b0 + 1) + 1;  // a shifted line meets one more
        return a1 - a0 + 1 <= kTileCells / across;
    }
    // Calls f(x, y) for each tile corner that touches the path (and the band).
    template <class F> bool Each(F f) const {
        // Visits the cells line by line and stops as soon as f returns false, which is then the
        // result. An empty span calls nothing and returns true.
        int64_t a0, a1;
        OuterSpan(&a0, &a1);
        for (int64_t a = a0; a <= a1; ++a) {
            int64_t b0, b1;
            InnerSpan(a, &b0, &b1);
            for (int64_t b = b0; b <= b1; ++b) {
                int64_t x, y;
                if (columns) {
                    x = left + dirX * (a * stepX + sx * offX);
                    y = top + dirY * ((shift ? (a * sy * shift) % stepY : 0) + sy * offY + b * stepY);
                } else {
                    x = left + dirX * ((shift ? (a * sx * shift) % stepX : 0) + sx * offX + b * stepX);
                    y = top + dirY * (a * stepY + sy * offY);
                }
                // The corner is narrowed to 32 bits below, so cells far outside that range are
                // passed over first.
                if (x < INT32_MIN / 2 || x > INT32_MAX / 2 || y < INT32_MIN / 2 || y > INT32_MAX / 2) continue;
                // The extent is a pixel larger than the step, as in Span, so a tile that just
                // touches the path is kept.
                const WorldRect tile = {static_cast<int32_t>(x), static_cast<int32_t>(y),
                                        static_cast<int32_t>(x + dirX * (stepX + 1)),
                                        static_cast<int32_t>(y + dirY * (stepY + 1))};
                if (!GduRectsOverlap(&tile, &path)) continue;
                if (band && !GduRectsOverlap(&tile, &bandRect)) continue;
                if (!f(static_cast<int>(x), static_cast<int>(y))) return false;
            }
        }
        return true;
    }
};

// Main context in device units between a save and its restore.
struct DeviceUnits {
    CGIContext *ctx;
    int level;
    explicit DeviceUnits(CGIContext *c) : ctx(c) {
        // The save comes before any change of mapping, so the destructor can undo all of it. Grids
        // have to be laid before this object exists, as page coordinates would no longer convert
        // the same way.
        level = CGISaveDC(ctx);
        // The blits go to the DC itself in the context's device units. Where those are the
        // DC's logical units, the owner's mapping takes them to pixels as it takes the
        // path's; MM_TEXT on the DC would drop it (GDI resets the viewport extent).
        if (GduOwnerMapsToPixels(ctx)) return;
        CGISetMapMode(ctx, MM_TEXT);
        CGISetWindowOrg(ctx, 0, 0);
        CGISetViewportOrg(ctx, 0, 0);
    }
    ~DeviceUnits() { CGIRestoreDC(ctx, -1); }
};

}  // namespace

void GduTileCacheClear(void) {
    GduTileCacheFree();
}

// Releases the strips and drops the key, so the next fill draws its strips again. Calling it on an
// empty cache does nothing harmful, since zero slots are skipped.
void GduTileCacheFree(void) {
    for (MemHandle &h : g_cache.slots) {
        if (h) MemFree(h);
        h = 0;
    }
    g_cache.keyed = false;
    g_cache.data = 0;
    g_cache.w = g_cache.h = g_cache.strips = 0;
}

// Returns a handle that must go to GduPopScratchBuffers exactly once, on failing paths too. A
// result of 0 means there is nothing to pop.
MemHandle GduPushScratchBuffers(void) {
    MemHandle saved = 0;
    void *block = nullptr;
    if (!MemAllocLock(&saved, &block, 16)) return 0;
    MemHandle points = 0, counts = 0;
    void *pa = nullptr, *ca = nullptr;
    // A point takes 8 bytes and a count 4. After a successful exchange the four locals describe
    // the library's previous pair, not the new one; on failure, whatever was allocated here is
    // released.
    if (!MemAllocLock(&points, &pa, GDU_FILL_POINTS * 8) || !MemAllocLock(&counts, &ca, GDU_COUNT_ENTRIES * 4) ||
        !GduExchangeFillBuffers(&points, &pa, &counts, &ca)) {
        if (points) MemUnlockFree(&points);
        if (counts) MemUnlockFree(&counts);
        MemUnlockFree(&saved);
        return 0;
    }
    // The block keeps the previous pair: handle and address of each.
    struct Saved {
        MemHandle points;
        void *pa;
        MemHandle counts;
        void *ca;
    } s = {points, pa, counts, ca};
    static_assert(sizeof(void *) != 4 || sizeof(Saved) == 16, "16-byte block");
    std::memcpy(block, &s, sizeof s < 16 ? sizeof s : 16);
    MemUnlock(saved);
    return saved;
}

// Frees the block before the exchange, so a handle cannot be popped again. Returns 0 for a null
// handle, a failed lock or a refused exchange.
int GduPopScratchBuffers(MemHandle saved) {
    if (!saved) return 0;
    struct Saved {
        MemHandle points;
        void *pa;
        MemHandle counts;
        void *ca;
    } s;
    void *block = MemLock(saved, 0);
    if (!block) return 0;
    std::memcpy(&s, block, sizeof s < 16 ? sizeof s : 16);
    MemUnlock(saved);
    MemFree(saved);
    // The exchange comes before the frees: it hands the temporary pair back in s, and only then
    // does the library no longer use those buffers.
    if (!GduExchangeFillBuffers(&s.points, &s.pa, &s.counts, &s.ca)) return 0;
    MemUnlockFree(&s.points);
    MemUnlockFree(&s.counts);
    return 1;
}

// Stretches the small pattern into one monochrome tile, then blits that tile over the grid through
// the two brushes. Returns 0 for an unusable pattern, a grid over the cell limit or a GDI object
// that could not be made.
int GduDrawTwoColorPattern(UdxDeviceOptions *gc, const POINT *points, uint32_t total, const WorldRect *reference,
                           const WorldRect *pathBounds, const FillRecord *fill, int clipped, const int32_t *counts,
                           int polygons) {
    CGIContext *ctx = gc->cgi;
    const Tiling tiling = TilingOf(fill);
    if (!tiling.data) return 0;
    const uint8_t *block = static_cast<const uint8_t *>(MemLock(tiling.data, 0));
    if (!block) return 0;
    const uint32_t size = MemGetSize(tiling.data);
    BITMAPINFOHEADER header;
    // The 40-byte header and two 4-byte colour entries come before the bits, hence 48.
    bool ok = size >= 48;
    if (ok) std::memcpy(&header, block, sizeof header);
    const int64_t pw = ok ? header.biWidth : 0, ph = ok ? header.biHeight : 0;
    // Pattern rows are those of a monochrome device bitmap: top row first, padded to 16 bits.
    const int64_t rowBytes = DibMonoRowBytes(LONG(pw));
    // The chain stops at the first failed test, so the header is not examined when the block was
    // too short to copy it. A pattern 20 pixels wide and 8 high has 4-byte rows and needs 48 + 32
    // = 80 bytes.
    ok = ok && header.biSize >= 40 && pw >= 1 && pw <= 256 && ph >= 1 && ph <= 256 && header.biPlanes == 1 &&
         header.biBitCount == 1 && header.biCompression == BI_RGB && header.biClrUsed == 0 &&
         header.biClrImportant == 0 && 48 + rowBytes * ph <= size;
    // CreateBitmap copies the bits, so the block can be unlocked straight after.
    HBITMAP pattern = ok ? CreateBitmap(int(pw), int(ph), 1, 1, block + 48) : nullptr;
    MemUnlock(tiling.data);
    if (!ok) return 0;
    Grid grid;
    grid.Size(ctx, tiling.width, tiling.height);
    // The tile bitmap stays below 393216 pixels.
    int64_t tw = grid.w, th = grid.h;
    if (tw * th > kTwoColorPixels) {
        // Takes the largest whole multiple of the pattern below the limit, which keeps its pixels
        // equal in size. A 64 by 64 pattern gets k = 9, a tile of 576 by 576; the blit stretches
        // it to the cell.
        int64_t k = 1;
        while ((pw * (k + 1)) * (ph * (k + 1)) < kTwoColorPixels) ++k;
        tw = pw * k;
        th = ph * k;
    }
    HDC screen = GetDC(nullptr);
    HDC patternDc = CreateCompatibleDC(screen);
    HDC tileDc = CreateCompatibleDC(screen);
    ReleaseDC(nullptr, screen);
    HBITMAP tile = CreateBitmap(int(tw), int(th), 1, 1, nullptr);
    int result = 0;
    if (patternDc && tileDc && pattern && tile) {
        HGDIOBJ oldPattern = SelectObject(patternDc, pattern);
        HGDIOBJ oldTile = SelectObject(tileDc, tile);
        SetStretchBltMode(tileDc, BLACKONWHITE);
        const int mx = tiling.width < 0, my = tiling.height < 0;
        // A negative extent mirrors the pattern: a tile 8 wide is then written from x = 7 with
        // width -8, covering 7 down to 0.
        StretchBlt(tileDc, mx ? int(tw) - 1 : 0, my ? int(th) - 1 : 0, mx ? -int(tw) : int(tw), my ? -int(th) : int(th),
                   patternDc, 0, 0, int(pw), int(ph), SRCCOPY);
        SelectObject(patternDc, oldPattern);
        grid.Lay(ctx, reference, pathBounds, tiling, false, false);
        result = grid.Bounded() ? 1 : 0;
        HBRUSH fore = GduCreateBrush(gc, &fill->twoColor.foreground);
        HBRUSH back = GduCreateBrush(gc, &fill->twoColor.background);
        if (!fore || !back) result = 0;
        const bool inverted = GetROP2(ctx->hdc) == R2_NOTCOPYPEN;
        // In the clipped case the polygons are painted in the background colour first, so the tile
        // pass below adds only the foreground.
        if (result && clipped && points && total > 0 && polygons > 0) {
            HGDIOBJ oldBrush = SelectObject(ctx->hdc, back);
            HGDIOBJ oldPen = SelectObject(ctx->hdc, GetStockObject(NULL_PEN));
            SetPolyFillMode(ctx->hdc, gc->polyFillMode);
            result = GduDrawPolygons(gc, points, counts, polygons, total) ? 1 : 0;
            SelectObject(ctx->hdc, oldPen);
            SelectObject(ctx->hdc, oldBrush);
        }
        if (result) {
            DeviceUnits device(ctx);
            HDC dc = ctx->hdc;
            // Blitting a monochrome source to a colour DC turns 0 bits into the text colour and 1
            // bits into the background colour. Black and white make the source all zeros or all
            // ones, which lets the raster operation choose per pixel.
            SetTextColor(dc, RGB(0, 0, 0));
            SetBkColor(dc, RGB(255, 255, 255));
            SetStretchBltMode(dc, BLACKONWHITE);
            auto pass = [&](HBRUSH brush, DWORD rop) {
                HGDIOBJ old = SelectObject(dc, brush);
                grid.Each([&](int x, int y) {
                    StretchBlt(dc, x, y, int(grid.dirX * grid.stepX), int(grid.dirY * grid.stepY), tileDc, 0, 0,
                               int(tw), int(th), rop);
                    return true;
                });
                SelectObject(dc, old);
            };
            if (clipped) {
                pass(fore, inverted ? 0x8B0666 : 0xB8074A);
            } else {
                // Without a clip, both colours are laid by a tile pass of their own, one for each
                // brush.
                pass(fore, 0x9A0709);
                pass(back, 0x6A01E9);
            }
        }
        if (fore) DeleteObject(fore);
        if (back) DeleteObject(back);
        // A bitmap still selected into a DC cannot be deleted, so the tile is taken out first.
        SelectObject(tileDc, oldTile);
    }
    if (pattern) DeleteObject(pattern);
    if (tile) DeleteObject(tile);
    if (patternDc) DeleteDC(patternDc);
    if (tileDc) DeleteDC(tileDc);
    return result;
}

// Chooses between drawing the callback's picture in each cell and rendering it once into strips
// that are blitted to the cells. Returns 0 without a callback, when the grid is too large, or when
// drawing or the buffer exchange fails.
int GduDrawTiledFill(UdxDeviceOptions *gc, const WorldRect *reference, const WorldRect *pathBounds,
                     const FillRecord *fill, int clipped, const int32_t *, int) {
    CGIContext *ctx = gc->cgi;
    // The callback may draw fills of its own, so it gets separate point and count buffers. From
    // here on, the returns must pop them.
    const MemHandle saved = GduPushScratchBuffers();
    if (!saved) return 0;
    const Tiling tiling = TilingOf(fill);
    const int32_t *window = fill->tiled.pictureRect;
    const bool texture = fill->type == FILL_TEXTURE;
    const int kind = GduDeviceKind(ctx->hdc);
    const bool inverted = GetROP2(ctx->hdc) == R2_NOTCOPYPEN;
    // Unclipped tiles are combined by exclusive-or, so laying identical tiles a second time
    // restores what was there.
    const DWORD rop = clipped ? (inverted ? NOTSRCCOPY : SRCCOPY) : SRCINVERT;
    Grid grid;
    grid.Size(ctx, tiling.width, tiling.height);
    // On a raster printer with band testing, cells outside the current band are skipped.
    grid.band = kind == DT_RASPRINTER && gc->bandTest;
    if (grid.band) {
        POINT b[2] = {{gc->band.left, gc->band.top}, {gc->band.right, gc->band.bottom}};
        CGILPtoDP(ctx, b, b, 2);
        grid.bandRect = {b[0].x, b[0].y, b[1].x, b[1].y};
    }
    // Rows are rounded up to 16-bit words. A 100 by 100 tile at 32 bits and one plane gives 7 * 32
    // * 100 * 2 = 44800, which stays in one strip.
    const int64_t bytes = (int64_t(grid.w) + 15) / 16 * GetDeviceCaps(ctx->hdc, PLANES) *
                          GetDeviceCaps(ctx->hdc, BITSPIXEL) * grid.h * 2;
    const bool direct = bytes > kDirectBytes || (texture && clipped && kind != DT_RASPRINTER);
    int result = 1;
    UdxTileProc proc = gc->tileProc;
    if (!proc) {
        GduPopScratchBuffers(saved);
        return 0;
    }
    if (direct) {
        grid.Lay(ctx, reference, pathBounds, tiling, false, texture);
        if (!grid.Bounded()) {
            GduPopScratchBuffers(saved);
            return 0;
        }
        // Drawn in the context's own units per tile: viewport at the tile corner.
        CGISaveDC(ctx);
        const int rop2 = GetROP2(ctx->hdc);
        // The callback draws with pens and brushes rather than blits, so the copy, inverted copy
        // or exclusive-or choice is made through the binary raster mode.
        SetROP2(ctx->hdc, clipped ? (rop2 == R2_NOTCOPYPEN ? R2_NOTCOPYPEN : R2_COPYPEN) : R2_XORPEN);
        if (GduOwnerMapsToPixels(ctx)) {
            // The DC's window takes the context's device units to the page's pixels, and
            // the grid is laid in those units: the tile's mapping goes into the context
            // alone (setting the map mode or the window through it reprograms the DC's).
            ctx->mapMode = MM_ANISOTROPIC;
            ctx->windowOrgX = window[0], ctx->windowOrgY = window[1];
            ctx->windowExtX = window[2] - window[0], ctx->windowExtY = window[3] - window[1];
        } else {
            CGISetMapMode(ctx, MM_ANISOTROPIC);
            CGISetWindowOrg(ctx, window[0], window[1]);
            CGISetWindowExt(ctx, window[2] - window[0], window[3] - window[1]);
        }
        // The picture rectangle maps onto one grid step. A mirrored tile reverses the extent and
        // starts from the opposite side: at x = 100 with a step of 40, the origin is 140 and the
        // extent -40.
        CGISetViewportExt(ctx, int(grid.dirX * grid.stepX) * (tiling.width < 0 ? -1 : 1),
                          int(grid.dirY * grid.stepY) * (tiling.height < 0 ? -1 : 1));
        grid.Each([&](int x, int y) {
            CGISetViewportOrg(ctx, tiling.width < 0 ? int(x + grid.dirX * grid.stepX) : x,
                              tiling.height < 0 ? int(y + grid.dirY * grid.stepY) : y);
            if (!proc(ctx, tiling.data, gc->tileUser)) {
                result = 0;
                return false;
            }
            return true;
        });
        SelectObject(ctx->hdc, GetStockObject(NULL_PEN));
        CGIRestoreDC(ctx, -1);
    } else {
        int w = grid.w, h = grid.h;
        const bool onGrid8 = (tiling.flags & 2) != 0;
        if (onGrid8) {
            // Rounds to the nearest multiple of 8, so 13 becomes 16; a width of 3 would become 0
            // and is raised to 8. The grid takes the new size before Lay, so the steps match the
            // bitmap.
            w = (w + 4) / 8 * 8;
            h = (h + 4) / 8 * 8;
            if (w < 8) w = 8;
            if (h < 8) h = 8;
            grid.w = w;
            grid.h = h;
        }
        int stripH = h, strips = 1;
        if (bytes > kStripBytes) {
            // A 200 by 200 tile at 32 bits counts 166400 bytes: k = 4, stripH = 51 and strips = 4.
            // The last strip has the remaining 47 rows.
            const int64_t k = bytes / kStripBytes + 1;
            stripH = static_cast<int>(h / k + 1);
            strips = (h + stripH - 1) / stripH;
        }
        grid.Lay(ctx, reference, pathBounds, tiling, onGrid8, texture);
        if (!grid.Bounded()) {
            GduPopScratchBuffers(saved);
            return 0;
        }
        const bool hit = g_cache.keyed && g_cache.data == tiling.data && g_cache.w == w && g_cache.h == h &&
                         g_cache.strips == strips;
        bool caching = strips <= kCacheSlots;
        HDC screen = GetDC(nullptr);
        HDC mem = CreateCompatibleDC(screen);
        // Made from the screen DC, because a new memory DC holds a monochrome bitmap and would
        // give a monochrome result.
        HBITMAP bitmap = CreateCompatibleBitmap(screen, w, stripH);
        ReleaseDC(nullptr, screen);
        if (!mem || !bitmap) {
            result = 0;
        } else {
            HGDIOBJ oldBitmap = SelectObject(mem, bitmap);
            HPALETTE oldPalette = nullptr;
            HPALETTE logical = gc->palette && kind == DT_RASDISPLAY ? PalGetLogicalPalette(gc->palette) : nullptr;
            if (logical) {
                oldPalette = SelectPalette(mem, logical, FALSE);
                RealizePalette(mem);
            }
            BITMAP info;
            GetObject(bitmap, sizeof info, &info);
            const int64_t stripBytes = int64_t(info.bmWidthBytes) * info.bmHeight;
            DeviceUnits device(ctx);
            // One bitmap serves all strips: strip s is restored or drawn, laid on all cells, and
            // then overwritten by the next.
            for (int s = 0; s < strips && result; ++s) {
                bool restored = false;
                if (hit && g_cache.slots[s]) {
                    void *bits = MemLock(g_cache.slots[s], 0);
                    if (bits) {
                        SetBitmapBits(bitmap, DWORD(stripBytes), bits);
                        MemUnlock(g_cache.slots[s]);
                        restored = true;
                    }
                }
                if (!restored) {
                    // Clears what the previous strip left, so pixels the callback does not paint
                    // come out white.
                    PatBlt(mem, -1, -1, w + 2, stripH + 2, WHITENESS);
                    CGIContext *tileCtx = CGIAttachDC(mem);
                    if (!tileCtx) {
                        result = 0;
                        break;
                    }
                    // Swapping the window edges mirrors the picture inside the bitmap, so the blit
                    // below needs no case for negative sizes.
                    const int x0 = tiling.width < 0 ? window[2] : window[0], x1 = tiling.width < 0 ? window[0] : window[2];
                    const int y0 = tiling.height < 0 ? window[3] : window[1], y1 = tiling.height < 0 ? window[1] : window[3];
                    CGISetMapMode(tileCtx, MM_ANISOTROPIC);
                    CGISetWindowOrg(tileCtx, x0, y0);
                    CGISetWindowExt(tileCtx, x1 - x0, y1 - y0);
                    // Moves the tile up so that the strip's first row lands on bitmap row 0: strip
                    // 2 of height 51 has its origin at -102. The brush origin moves with it, so
                    // brush patterns continue across strip edges.
                    CGISetViewportOrg(tileCtx, 0, -s * stripH);
                    CGISetViewportExt(tileCtx, w, h);
                    CGISetBrushOrg(tileCtx, 0, -s * stripH);
                    SetROP2(mem, R2_COPYPEN);
                    if (!proc(tileCtx, tiling.data, gc->tileUser)) result = 0;
                    CGIDetachDC(tileCtx);
                    if (!result) break;
                    if (caching) {
                        // The old bits are released before the slot is reused, as the slot owns
                        // its handle.
                        if (g_cache.slots[s]) {
                            MemFree(g_cache.slots[s]);
                            g_cache.slots[s] = 0;
                        }
                        MemHandle slot = 0;
                        void *bits = nullptr;
                        if (stripBytes > 0 && MemAllocLock(&slot, &bits, uint32_t(stripBytes))) {
                            GetBitmapBits(bitmap, LONG(stripBytes), bits);
                            MemUnlock(slot);
                            g_cache.slots[s] = slot;
                        } else {
                            caching = false;
                        }
                    }
                }
                const int rowsHere = s == strips - 1 ? h - s * stripH : stripH;
                grid.Each([&](int x, int y) {
                    // Each strip is placed s * stripH tile rows from the cell corner, along dirY
                    // and scaled by sy. Strip 2 of height 51 at sy = 2 starts 204 device units
                    // further on.
                    StretchBlt(ctx->hdc, x, int(y + int64_t(grid.dirY) * s * stripH * grid.sy),
                               int(grid.dirX * int64_t(w) * grid.sx), int(grid.dirY * int64_t(rowsHere) * grid.sy), mem,
                               0, 0, w, rowsHere, rop);
                    return true;
                });
            }
            if (result && strips <= kCacheSlots) {
                g_cache.keyed = true;
                g_cache.data = tiling.data;
                g_cache.w = w;
                g_cache.h = h;
                g_cache.strips = strips;
            }
            // The previous palette and bitmap go back into the memory DC before the bitmap and the
            // DC are deleted.
            if (logical) SelectPalette(mem, oldPalette, FALSE);
            SelectObject(mem, oldBitmap);
        }
        if (bitmap) DeleteObject(bitmap);
        if (mem) DeleteDC(mem);
    }
    // A fill whose buffers could not be put back counts as failed, even when all tiles were drawn.
    if (!GduPopScratchBuffers(saved)) result = 0;
    return result;
}
