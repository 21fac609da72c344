/* Filled path rendering: the entry of the fill and outline drawing on GDI contexts. */
#include "graphics/gdi/gdupath.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "base/base.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/cgi/cgi.h"
#include "graphics/gdi/fountain.h"
#include "graphics/gdi/gduclip.h"
#include "graphics/geometry/geometry.h"
#include "graphics/gdi/gduflat.h"
#include "graphics/gdi/gdufount.h"
#include "graphics/gdi/gduinit.h"
#include "graphics/gdi/gduoutline.h"
#include "graphics/gdi/gdutile.h"

namespace {

void SetEmpty(WorldRect *r) {
    r->left = 2147483647;
    r->top = -2147483647 - 1;
    r->right = -2147483647 - 1;
    r->bottom = 2147483647;
}

bool OutlineDrawn(const OutlineRecord *o) { return o && !(o->flags & 1); }

int StrokeOutline(UdxDeviceOptions *gc, int count, const POINT *points, const uint8_t *nodes,
                  const OutlineRecord *outline) {
    return GduDrawOutline(gc->cgi, nodes, points, count, outline, gc->flattenLevel, gc->miterLimit, nullptr, gc);
}

// Paints points with a brush, the null pen and the context's fill mode; the previous
// pen and brush come back. With a pen (the outline drawn in the same call) the context
// is left as a stroke leaves it, with the null pen and the white brush. bounds: the
// points' drawn bounds, already added to the drawn rectangle, or null.
int PaintGroup(UdxDeviceOptions *gc, HBRUSH brush, const POINT *points, uint32_t total, const int32_t *counts,
               int polygons, HPEN pen = nullptr, const WorldRect *bounds = nullptr) {
    HDC dc = gc->cgi->hdc;
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    HGDIOBJ oldPen = SelectObject(dc, pen ? static_cast<HGDIOBJ>(pen) : GetStockObject(NULL_PEN));
    SetPolyFillMode(dc, gc->polyFillMode);
    const int drawn = bounds ? GduDrawPolygonsWithin(gc, points, counts, polygons, total, bounds)
                             : GduDrawPolygons(gc, points, counts, polygons, total);
    SelectObject(dc, pen ? GetStockObject(NULL_PEN) : oldPen);
    SelectObject(dc, pen ? GetStockObject(WHITE_BRUSH) : oldBrush);
    return drawn ? 1 : 0;
}

// A thin outline that goes with a uniform fill in one polygon call: its pen's width in
// device pixels and colour, and the path's plain ring points. The pen itself is made only
// where the DC pen cannot stand for it.
struct FillPen {
    int pixels;
    COLORREF color;
    int64_t points;
};

// The DC colours the last solid fill gave a context, as a hint: a colour other than the
// hinted one is set at once, the hinted one is read back first, as a caller, a RestoreDC or
// a new context under the same handle may have changed it since.
struct DcColours {
    HDC dc = nullptr;
    COLORREF brush = CLR_INVALID, pen = CLR_INVALID;
};
DcColours g_dcColours;

// Gives the context's DC brush or DC pen a colour: read back only where the hint says it
// may be there already.
void SetDcColour(HDC dc, COLORREF *hint, COLORREF colour, COLORREF(WINAPI *get)(HDC),
                 COLORREF(WINAPI *set)(HDC, COLORREF)) {
    if (*hint != colour || get(dc) != colour) set(dc, colour);
    *hint = colour;
}

// A uniform fill on a raster display with the context's DC brush (and DC pen for a thin
// outline): the brush and pen selected and the fill mode are read back from the context and
// set only where they differ, the colours set where the hint differs, so a run of fills
// mostly sets each one's colour; the platform's clip decides what shows. Reading the
// selections back, not remembering them, sees every other caller's selections, a RestoreDC
// and a new context under an old handle. Only stock objects are left selected: nothing the
// library makes stays in a context or leaks. 1 drawn, 0 when the drawing failed, -1 when the
// context or the colours do not allow it (the caller makes a brush).
int PaintSolid(UdxDeviceOptions *gc, const ClrColor *color, const FillPen *thin, const POINT *points,
               const int32_t *counts, int polygons) {
    CGIContext *ctx = gc->cgi;
    HDC dc = ctx->hdc;
    if (GduDeviceKind(dc) != DT_RASDISPLAY) return -1;
    // Metafiles record other objects and records than a brush made for the fill.
    const DWORD type = CGIDeviceObjectType(dc);
    if (type == OBJ_ENHMETADC || type == OBJ_METADC) return -1;
    // Plain RGB only: a palette reference or a dithered brush goes the made brush's way.
    uint32_t brush = 0;
    if (!ClrSolidBrushColorRef(gc->palette, dc, GduGdiTechnology(dc), color, gc->brushMode, &brush) ||
        (brush >> 24) != 0)
        return -1;
    const uint32_t penColor = thin ? thin->color : 0;
    if (thin) {
        // The DC pen is one pixel wide whatever the mapping: a pen 1 wide only matches it
        // where the context maps one to one.
        if (thin->pixels > 1 || (penColor >> 24) != 0 ||
            (thin->pixels == 1 && (ctx->hardwareViewport || GetGraphicsMode(dc) != GM_COMPATIBLE)))
            return -1;
    }
    static HGDIOBJ const dcBrush = GetStockObject(DC_BRUSH), dcPen = GetStockObject(DC_PEN),
                         nullPen = GetStockObject(NULL_PEN);
    if (g_dcColours.dc != dc) g_dcColours = DcColours{dc};
    SetDcColour(dc, &g_dcColours.brush, brush, GetDCBrushColor, SetDCBrushColor);
    if (GetCurrentObject(dc, OBJ_BRUSH) != dcBrush && !SelectObject(dc, dcBrush)) return -1;
    HGDIOBJ pen = thin ? dcPen : nullPen;
    if (thin) SetDcColour(dc, &g_dcColours.pen, penColor, GetDCPenColor, SetDCPenColor);
    if (GetCurrentObject(dc, OBJ_PEN) != pen && !SelectObject(dc, pen)) return -1;
    const int mode = gc->polyFillMode;
    if ((mode == ALTERNATE || mode == WINDING) && GetPolyFillMode(dc) != mode) SetPolyFillMode(dc, mode);
    const int drawn =
        polygons > 1 ? CGIPolyPolygon(ctx, points, counts, polygons) : CGIPolygon(ctx, points, counts[0]);
    return drawn ? 1 : 0;
}

// Points of the figures flattening keeps as they are, when every figure is straight
// lines closed on its first point, shorter than one polygon and in the first group;
// -1 otherwise. Such figures filled with a pen selected paint what a fill and then a
// thin stroke of the same figures paint: GDI draws the pen over the filled interior.
int64_t PlainRingPoints(const uint8_t *nodes, const POINT *points, int count) {
    int64_t kept = 0;
    for (int s = 0; s < count;) {
        if (NodeKind(nodes[s]) != NODE_KIND_MOVE || (s > 0 && (nodes[s] & NODE_GROUP))) return -1;
        int e = s + 1;
        while (e < count && NodeKind(nodes[e]) == NODE_KIND_LINE) ++e;
        const int n = e - s;
        if (n >= GDU_MAX_POLYGON) return -1;
        // A lone start is neither filled nor stroked.
        if (n > 1) {
            if (points[s].x != points[e - 1].x || points[s].y != points[e - 1].y) return -1;
            kept += n;
        }
        s = e;
    }
    return kept;
}

// The polygon count when flattening would give back the path's own points: closed
// straight rings, none a lone start, their starts all different (no ring is turned),
// within the buffers; counts gets each ring's points. 0 otherwise. plain: what
// PlainRingPoints answers for the path.
int OwnFlattening(const uint8_t *nodes, const POINT *points, int count, int64_t plain, int32_t *counts) {
    constexpr int kMostRings = 31;
    if (count > GDU_FILL_POINTS || plain != count) return 0;
    int rings = 0;
    bool closed = false;
    for (int s = 0; s < count;) {
        int e = s + 1;
        while (e < count && NodeKind(nodes[e]) == NODE_KIND_LINE) ++e;
        if (rings == kMostRings) return 0;
        for (int r = 0, at = 0; r < rings; at += counts[r++])
            if (points[at].x == points[s].x && points[at].y == points[s].y) return 0;
        closed = closed || (nodes[s] & NODE_CLOSED);
        counts[rings++] = e - s;
        s = e;
    }
    counts[rings] = 0;
    return closed ? rings : 0;
}

int FillPath(UdxDeviceOptions *gc, int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
             const WorldRect *reference, const FillPen *thin, bool recorded, bool *outlined);

int FillPathWithPictureBrush(UdxDeviceOptions *gc, int count, const POINT *points, const uint8_t *nodes,
                             const FillRecord *fill, const WorldRect *reference);

}  // namespace

int GduIsComplexFill(const FillRecord *fill) {
    return fill && (fill->type == FILL_FOUNTAIN || (fill->type >= FILL_MONOBITMAP1 && fill->type <= FILL_TEXTURE));
}

int GduDrawPath(UdxDeviceOptions *gc, int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
                const OutlineRecord *outline, int32_t, const WorldRect *reference, WorldRect *drawnBounds) {
    if (count < 2) return 1;
    if (!gc || !gc->cgi || !points || !nodes) return 0;
    if (drawnBounds) SetEmpty(drawnBounds);
    GduTechnologyHold hold(gc->cgi->hdc);
    CfgSettingsHold settings;
    WorldRect *previous = GduSetDrawnBoundsRecord(drawnBounds);
    int result = 1;
    const bool outlineFirst = OutlineDrawn(outline) && (outline->flags & OUTLINE_BEHIND_FILL);
    if (outlineFirst) result = StrokeOutline(gc, count, points, nodes, outline);
    bool outlined = false;
    if (result && fill && fill->type != FILL_NONE) {
        if (GduIsComplexFill(fill) && !reference) {
            result = 0;
        } else if (GduPathHasClosedFigure(nodes, count)) {
            // A thin outline over a uniform fill on a raster display (not recorded into
            // an enhanced metafile) goes with the fill in one polygon call where the
            // figures allow.
            FillPen thin = {0, 0, -1};
            bool withPen = false;
            if (fill->type == FILL_UNIFORM && OutlineDrawn(outline) && !outlineFirst &&
                (thin.points = PlainRingPoints(nodes, points, count)) > 0 &&
                GduDeviceKind(gc->cgi->hdc) == DT_RASDISPLAY && CGIDeviceObjectType(gc->cgi->hdc) != OBJ_ENHMETADC) {
                // A wider pen's ends meet at the closing point as caps, not as a join.
                withPen = GduThinPenStyle(gc, outline, &thin.pixels, &thin.color) && thin.pixels <= 1;
            }
            result = FillPath(gc, count, points, nodes, fill, reference, withPen ? &thin : nullptr,
                              drawnBounds != nullptr, &outlined);
        }
    }
    if (result && !outlined && OutlineDrawn(outline) && !outlineFirst)
        result = StrokeOutline(gc, count, points, nodes, outline);
    GduSetDrawnBoundsRecord(previous);
    if (drawnBounds) {
        if (drawnBounds->left == drawnBounds->right) {
            --drawnBounds->left;
            ++drawnBounds->right;
        }
        if (drawnBounds->top == drawnBounds->bottom) {
            ++drawnBounds->top;
            --drawnBounds->bottom;
        }
    }
    return result;
}

int GduDrawFilledPath(UdxDeviceOptions *gc, int count, const POINT *points, const uint8_t *nodes,
                      const FillRecord *fill, const WorldRect *reference) {
    bool outlined = false;
    return FillPath(gc, count, points, nodes, fill, reference, nullptr, true, &outlined);
}

namespace {

// GduDrawFilledPath; with a thin pen, the uniform fill of figures whose flattening kept all
// its points is drawn with the pen too (outlined set). recorded: a drawn-bounds record may
// be in place (else the bounds are worked out only where the drawing needs them).
int FillPath(UdxDeviceOptions *gc, int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
             const WorldRect *reference, const FillPen *thin, bool recorded, bool *outlined) {
    if (!fill || fill->type == FILL_NONE || count <= 0) return 1;
    if (!gc || !gc->cgi || !points || !nodes) return 0;
    CGIContext *ctx = gc->cgi;
    if (GduDeviceKind(ctx->hdc) == DT_METAFILE) return GduFillPathSimplified(gc, count, points, nodes, fill, reference);
    // An enhanced metafile keeps tiles as one pattern brush too, not as blits under a
    // clipping region, which players that draw paths cannot follow.
    if ((fill->type == FILL_COLORBITMAP || fill->type == FILL_VECTOR || fill->type == FILL_TEXTURE) &&
        CGIDeviceObjectType(ctx->hdc) == OBJ_ENHMETADC && gc->tileProc &&
        FillPathWithPictureBrush(gc, count, points, nodes, fill, reference))
        return 1;

    const POINT *flat = GduFillPoints();
    int32_t *sharedCounts = GduFillCounts();
    int32_t *sharedGroups = GduFillGroups();
    if (!flat || !sharedCounts || !sharedGroups) return 0;
    uint32_t total = 0;
    int polygons = 0, groupCount = 0;
    // A path larger than the shared buffers goes on in vectors of this call.
    GduFlatSpill spill;
    // A uniform fill of rings that flatten to themselves is drawn from the path's points.
    // A pen comes only with the path's plain ring points already counted.
    const int own =
        fill->type == FILL_UNIFORM
            ? OwnFlattening(nodes, points, count, thin ? thin->points : PlainRingPoints(nodes, points, count),
                            sharedCounts)
            : 0;
    if (own > 0) {
        flat = points;
        total = static_cast<uint32_t>(count);
        polygons = own;
        groupCount = 1;
        sharedGroups[0] = own;
    } else if (!GduFlattenPathForDevice(gc, nodes, points, count, GduFillPoints(), sharedCounts, &total, &polygons,
                                        sharedGroups, &groupCount, &spill)) {
        return 0;
    } else if (spill.used) {
        flat = spill.points.data();
        sharedCounts = spill.counts.data();
        sharedGroups = spill.groups.data();
    }
    WorldRect drawn;
    if (total > 0 && recorded) {
        GduGetDrawBounds(ctx, flat, static_cast<int>(total), &drawn);
        GduAccumulateDrawnBounds(&drawn);
    }
    if (polygons <= 0) return 1;
    const bool complex = GduIsComplexFill(fill) != 0;
    if (fill->type == FILL_UNIFORM && groupCount >= 1 && sharedGroups[0] >= polygons) {
        // One group in one colour: painted at once. The pen goes with the fill only where
        // the flattening kept every point.
        *outlined = thin && thin->points == static_cast<int64_t>(total);
        const FillPen *with = *outlined ? thin : nullptr;
        const int solid = PaintSolid(gc, &fill->uniform.color, with, flat, sharedCounts, polygons);
        if (solid >= 0) return solid;
        if (!recorded) GduGetDrawBounds(ctx, flat, static_cast<int>(total), &drawn);
        HBRUSH brush = GduCreateBrush(gc, &fill->uniform.color);
        if (!brush) {
            *outlined = false;
            return 0;
        }
        // Without the library's pen the outline is stroked on its own.
        HPEN pen = with ? GduSolidPen(with->pixels, with->color) : nullptr;
        if (!pen) *outlined = false;
        const int result = PaintGroup(gc, brush, flat, total, sharedCounts, polygons, pen, &drawn);
        DeleteObject(brush);
        return result;
    }
    WorldRect pathBounds;
    GduGetDrawBounds(ctx, points, count, &pathBounds);
    // Tile callbacks may flatten and draw through the library: this call's counts are
    // its own.
    std::vector<int32_t> counts(sharedCounts, sharedCounts + polygons + 1);
    std::vector<int32_t> groups(sharedGroups, sharedGroups + (groupCount > 0 ? groupCount : 1));

    GduFillClip *clip = nullptr;
    int result = 1;
    if (complex) {
        clip = GduBeginFillClip(gc, count, points, nodes, flat, total, polygons, counts.data());
        if (!clip) result = GduRenderComplexFill(gc, flat, total, &pathBounds, reference, fill, 0, counts.data(),
                                                 polygons, 1);
    }
    if (result) {
        uint32_t offset = 0;
        int first = 0;
        for (size_t g = 0; g < groups.size() && first < polygons && result; ++g) {
            int n = groups[g];
            if (n <= 0) continue;
            if (first + n > polygons) n = polygons - first;
            uint32_t sum = 0;
            for (int q = 0; q < n; ++q) sum += static_cast<uint32_t>(counts[first + q]);
            result = GduFillPolygonGroup(gc, flat + offset, sum, fill, counts.data() + first, n, clip ? 1 : 0,
                                         &pathBounds, reference);
            offset += sum;
            first += n;
        }
        if (complex && !clip && result)
            result = GduRenderComplexFill(gc, flat, total, &pathBounds, reference, fill, 0, counts.data(), polygons, 0);
    }
    if (clip) GduEndFillClip(gc, clip);
    return result;
}

}  // namespace

int GduFillPolygonGroup(UdxDeviceOptions *gc, const POINT *points, uint32_t total, const FillRecord *fill,
                        const int32_t *counts, int polygons, int clipped, const WorldRect *pathBounds,
                        const WorldRect *reference) {
    if (total == 0 || polygons <= 0) return 1;
    HBRUSH brush = nullptr;
    bool made = false;
    switch (fill->type) {
    case FILL_UNIFORM:
        brush = GduCreateBrush(gc, &fill->uniform.color);
        if (!brush) return 0;
        made = true;
        break;
    case FILL_FOUNTAIN:
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2:
    case FILL_COLORBITMAP:
    case FILL_VECTOR:
    case FILL_TEXTURE:
        if (clipped)
            return GduRenderComplexFill(gc, points, total, pathBounds, reference, fill, 1, counts, polygons, 1);
        brush = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
        break;
    case FILL_POSTSCRIPT:
        brush = GduPostScriptFillBrush();
        if (!brush) return 0;
        break;
    default: return 1;
    }
    const int result = PaintGroup(gc, brush, points, total, counts, polygons);
    if (made) DeleteObject(brush);
    return result;
}

int GduFillPathWithColorRef(const POINT *points, const uint8_t *nodes, int count, uint32_t color, void *data) {
    UdxDeviceOptions *gc = static_cast<UdxDeviceOptions *>(data);
    if (!gc || !gc->cgi) return 0;
    ClrColor rgb = {};
    rgb.model = CLR_RGB;
    rgb.paletteType = 5;
    rgb.comp[CLR_RED] = GetRValue(color);
    rgb.comp[CLR_GREEN] = GetGValue(color);
    rgb.comp[CLR_BLUE] = GetBValue(color);
    HBRUSH brush = ClrCreateBrush(nullptr, gc->cgi->hdc, &rgb, 0);
    if (!brush) return 0;
    // The bands of a metafile fountain arrive while the caller's flattening may still be
    // in the shared buffers: flatten into buffers of this call.
    std::vector<POINT> flat(GDU_FILL_POINTS);
    std::vector<int32_t> counts(GDU_COUNT_ENTRIES);
    uint32_t total = 0;
    int polygons = 0;
    GduFlatSpill spill;
    int result = GduFlattenPathForDevice(gc, nodes, points, count, flat.data(), counts.data(), &total, &polygons,
                                         nullptr, nullptr, &spill);
    if (spill.used) {
        flat.swap(spill.points);
        counts.swap(spill.counts);
    }
    if (result) result = polygons > 0 ? PaintGroup(gc, brush, flat.data(), total, counts.data(), polygons) : 1;
    DeleteObject(brush);
    return result;
}

namespace {

// Full-colour tiles in a metafile: the fill is drawn as the display draws it onto a bitmap
// over the path's device box, and recorded as a pattern brush whose period is that box.
// A pattern brush repeats from the device origin, so the brush holds the picture turned
// round by the box's corner: every device pixel of the path then takes the display's pixel.
// 0 when the picture cannot be made (the caller falls back to grey).
int FillPathWithPictureBrush(UdxDeviceOptions *gc, int count, const POINT *points, const uint8_t *nodes,
                             const FillRecord *fill, const WorldRect *reference) {
    if (!reference) return 0;
    CGIContext *ctx = gc->cgi;
    std::vector<POINT> flat(GDU_FILL_POINTS);
    std::vector<int32_t> counts(GDU_COUNT_ENTRIES);
    uint32_t total = 0;
    int polygons = 0;
    GduFlatSpill spill;
    if (!GduFlattenPathForDevice(gc, nodes, points, count, flat.data(), counts.data(), &total, &polygons, nullptr,
                                 nullptr, &spill))
        return 0;
    if (spill.used) {
        flat.swap(spill.points);
        counts.swap(spill.counts);
    }
    if (polygons <= 0 || total == 0) return 1;
    std::vector<POINT> device(flat.begin(), flat.begin() + total);
    CGILPtoDP(ctx, device.data(), device.data(), static_cast<int>(total));
    int32_t x0 = device[0].x, y0 = device[0].y, x1 = x0, y1 = y0;
    for (const POINT &p : device) {
        x0 = std::min<int32_t>(x0, p.x), x1 = std::max<int32_t>(x1, p.x);
        y0 = std::min<int32_t>(y0, p.y), y1 = std::max<int32_t>(y1, p.y);
    }
    // A pixel of margin each way: the brush covers every pixel the polygon may touch.
    x0 -= 1, y0 -= 1, x1 += 2, y1 += 2;
    const int64_t w = int64_t(x1) - x0, h = int64_t(y1) - y0;
    if (w < 1 || h < 1 || w * h > (int64_t(1) << 22)) return 0;
    const int32_t stride = static_cast<int32_t>((w * 3 + 3) / 4 * 4);
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = static_cast<LONG>(w);
    header.biHeight = static_cast<LONG>(h);
    header.biPlanes = 1;
    header.biBitCount = 24;
    header.biCompression = BI_RGB;
    void *pixels = nullptr;
    HDC memory = CreateCompatibleDC(nullptr);
    HBITMAP section = memory ? CreateDIBSection(memory, reinterpret_cast<BITMAPINFO *>(&header), DIB_RGB_COLORS,
                                                &pixels, nullptr, 0)
                             : nullptr;
    CGIContext *picture = nullptr;
    if (section) {
        SelectObject(memory, section);
        PatBlt(memory, 0, 0, static_cast<int>(w), static_cast<int>(h), WHITENESS);
        picture = CGIAttachDC(memory);
    }
    int result = 0;
    if (picture) {
        CGIFollowMapping(picture, ctx, -x0, -y0);
        // The whole box is filled, so that the brush has no white edge where the
        // metafile's polygon and this one round apart.
        POINT corners[2] = {{0, 0}, {static_cast<LONG>(w), static_cast<LONG>(h)}};
        CGIDPtoLP(picture, corners, corners, 2);
        POINT box[5];
        uint8_t boxNodes[5];
        GduMakeRectPath(corners[0].x, corners[0].y, corners[1].x, corners[1].y, box, boxNodes);
        UdxDeviceOptions local = *gc;
        local.cgi = picture;
        result = GduDrawFilledPath(&local, 5, box, boxNodes, fill, reference);
        GdiFlush();
        CGIDetachDC(picture);
    }
    HGLOBAL dib = result ? GlobalAlloc(GMEM_MOVEABLE, sizeof header + size_t(stride) * h) : nullptr;
    if (dib) {
        uint8_t *block = static_cast<uint8_t *>(GlobalLock(dib));
        std::memcpy(block, &header, sizeof header);
        uint8_t *to = block + sizeof header;
        const uint8_t *from = static_cast<const uint8_t *>(pixels);
        // Rows and columns turned round by the box's corner (bottom-up rows both).
        const int64_t shiftX = ((int64_t(x0) % w) + w) % w, shiftY = ((int64_t(y0) % h) + h) % h;
        for (int64_t by = 0; by < h; ++by) {
            const int64_t deviceRow = (by - shiftY + h) % h;  // brush row from the top
            const uint8_t *src = from + (h - 1 - deviceRow) * stride;
            uint8_t *dst = to + (h - 1 - by) * stride;
            for (int64_t bx = 0; bx < w; ++bx) std::memcpy(dst + 3 * bx, src + 3 * ((bx - shiftX + w) % w), 3);
        }
        GlobalUnlock(dib);
    }
    if (section) DeleteObject(section);
    if (memory) DeleteDC(memory);
    if (!dib) return 0;
    HBRUSH brush = CreateDIBPatternBrush(dib, DIB_RGB_COLORS);
    GlobalFree(dib);
    if (!brush) return 0;
    result = PaintGroup(gc, brush, flat.data(), total, counts.data(), polygons);
    DeleteObject(brush);
    return result;
}

}  // namespace

int GduFillPathSimplified(UdxDeviceOptions *gc, int count, const POINT *points, const uint8_t *nodes,
                          const FillRecord *fill, const WorldRect *reference) {
    switch (fill->type) {
    case FILL_UNIFORM: {
        const uint32_t color = GduDeviceColorRef(gc, &fill->uniform.color, 0);
        return GduFillPathWithColorRef(points, nodes, count, color, gc);
    }
    case FILL_FOUNTAIN: {
        const int steps = gc->fountainSteps;
        switch (fill->fountain.kind) {
        case FOUNTAIN_LINEAR:
            return GduLinearFountain(points, nodes, count, reference, steps, fill, GduFillPathWithColorRef, gc);
        case FOUNTAIN_RADIAL:
            return GduRadialFountain(points, nodes, count, reference, steps, fill, GduFillPathWithColorRef, gc);
        case FOUNTAIN_CONICAL:
            return GduConicalFountain(points, nodes, count, reference, steps, fill, GduFillPathWithColorRef, gc);
        case FOUNTAIN_SQUARE:
            return GduSquareFountain(points, nodes, count, reference, steps, fill, GduFillPathWithColorRef, gc);
        default: return 1;
        }
    }
    case FILL_COLORBITMAP:
    case FILL_VECTOR:
    case FILL_TEXTURE:
        if (gc->tileProc && FillPathWithPictureBrush(gc, count, points, nodes, fill, reference)) return 1;
        return GduFillPathWithColorRef(points, nodes, count, RGB(128, 128, 128), gc);
    case FILL_POSTSCRIPT:
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2: return GduFillPathWithColorRef(points, nodes, count, RGB(128, 128, 128), gc);
    default: return 1;
    }
}

int GduRenderComplexFill(UdxDeviceOptions *gc, const POINT *points, uint32_t total, const WorldRect *pathBounds,
                         const WorldRect *reference, const FillRecord *fill, int clipped, const int32_t *counts,
                         int polygons, int firstPass) {
    if (!gc || !gc->cgi || !fill || !reference || !pathBounds) return 0;
    switch (fill->type) {
    case FILL_FOUNTAIN:
        switch (fill->fountain.kind) {
        case FOUNTAIN_LINEAR:
            return GduDrawLinearFountain(gc, points, total, reference, pathBounds, fill, clipped);
        case FOUNTAIN_RADIAL: return GduDrawRadialFountain(gc, reference, pathBounds, fill, clipped);
        case FOUNTAIN_CONICAL: return GduDrawConicalFountain(gc, reference, pathBounds, fill, clipped);
        case FOUNTAIN_SQUARE: return GduDrawSquareFountain(gc, reference, pathBounds, fill, clipped);
        default: return 0;
        }
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2:
        return GduDrawTwoColorPattern(gc, points, total, reference, pathBounds, fill, clipped, counts, polygons);
    case FILL_COLORBITMAP:
    case FILL_VECTOR:
    case FILL_TEXTURE: {
        if (clipped || firstPass) GduTileCacheClear();
        int result;
        if (fill->type == FILL_TEXTURE) {
            // One texture tile covers the reference rectangle; the shared record stays as it is.
            FillRecord copy;
            std::memcpy(&copy, fill, 4 + sizeof(TiledFill));
            copy.tiled.tileWidth = reference->right - reference->left;
            copy.tiled.tileHeight = reference->top - reference->bottom;
            result = GduDrawTiledFill(gc, reference, pathBounds, &copy, clipped, counts, polygons);
        } else {
            result = GduDrawTiledFill(gc, reference, pathBounds, fill, clipped, counts, polygons);
        }
        if (clipped || !firstPass) GduTileCacheFree();
        return result;
    }
    default: return 0;
    }
}

int GduFillRectComplex(UdxDeviceOptions *gc, const WorldRect *rect, const FillRecord *fill, int firstPass) {
    if (!GduIsComplexFill(fill) || !rect) return 0;
    return GduRenderComplexFill(gc, nullptr, 0, rect, rect, fill, 0, nullptr, 0, firstPass);
}
