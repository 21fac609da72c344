/* Glyph output: characters through the font manager or as outline paths. */
#include "graphics/gdi/gduglyph.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/geometry/geometry.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/cgi/cgi.h"
#include "graphics/gdi/gduflat.h"
#include "graphics/gdi/gduinit.h"
#include "graphics/gdi/gduoutline.h"
#include "graphics/gdi/gdupath.h"
#include "base/base.h"

namespace {

// Draws text in one of two ways: runs of characters that the installed glyph source paints with a
// brush, or single characters fetched as outlines and handed to GduDrawPath. GduDrawGlyphs chooses
// between them from the outline, the fill, the options in gc and the kind of device. Both ways
// work inside a GlyphMapping, whose constructor changes the context and whose destructor puts it
// back, so early returns need no clean-up. The glyph services sit in one global, which
// GduSetGlyphSource fills.
GduGlyphSource g_glyphs = {nullptr, nullptr};

// Without a source the result is 0, which DrawCharRuns reports as a failure; a 0 from GlyphOutline
// merely skips that character.
int DrawChars(int font, int count, uint16_t *codes, const int32_t *positions) {
    return g_glyphs.drawChars ? g_glyphs.drawChars(font, count, codes, positions) : 0;
}

int GlyphOutline(int font, uint16_t code, MemHandle *block, void **address) {
    return g_glyphs.glyphOutline ? g_glyphs.glyphOutline(font, code, block, address) : 0;
}

// The context mapping the glyphs expect: x growing rightwards and y upwards on the
// device, so that outlines (y up) come out upright as the font manager draws them; the
// positions are mirrored to stay where they were. The state is saved and put back: all of it
// where fills and outlines are drawn, which change much; for runs of characters in a brush,
// only what they change (the mapping, the fill mode and, for small capitals, the font), as
// saving the whole context costs more than drawing a short run.
struct GlyphMapping {
    CGIContext *ctx;
    AffineMatrix matrix;
    double mirrorX = 1, mirrorY = 1;
    GlyphMapping(CGIContext *c, const AffineMatrix *m, bool apply, bool whole = true)
        : ctx(c), matrix(*m), whole_(whole) {
        // The destructor tests the same flag, so a save is matched by its own kind of restore,
        // also when no mapping is applied.
        if (whole_)
            CGISaveDC(ctx);
        else
            SaveRun();
        if (!apply) return;
        int32_t wx = ctx->windowExtX, wy = ctx->windowExtY, vx = ctx->viewportExtX, vy = ctx->viewportExtY;
        int32_t ox = ctx->windowOrgX, oy = ctx->windowOrgY;
        const int32_t px = ctx->viewportOrgX, py = ctx->viewportOrgY;
        // Differing signs mean x grows leftwards on the device. Negating the origin, the viewport
        // extent and, in Position, the coordinate leaves (x - origin) * viewport / window
        // unchanged.
        if ((wx < 0) != (vx < 0)) {
            ox = -ox;
            vx = -vx;
            mirrorX = -1;
        }
        // Equal signs mean y grows downwards. With both extents 100 and origin 10, y 30 lands 20
        // below the viewport origin; afterwards the origin is -10, the viewport extent -100 and
        // the position -30, and (-30 + 10) * -1 is 20 again.
        if ((wy < 0) == (vy < 0)) {
            oy = -oy;
            vy = -vy;
            mirrorY = -1;
        }
        // The mode is set before the extents because GDI lets a program choose both extents freely
        // in this mode, and ignores them in the fixed-scale ones.
        CGISetMapMode(ctx, MM_ANISOTROPIC);
        CGISetWindowOrg(ctx, ox, oy);
        CGISetViewportOrg(ctx, px, py);
        CGISetWindowExt(ctx, wx, wy);
        CGISetViewportExt(ctx, vx, vy);
    }
    ~GlyphMapping() {
        if (whole_)
            CGIRestoreDC(ctx, -1);
        else
            RestoreRun();
    }
    GlyphMapping(const GlyphMapping &) = delete;
    GlyphMapping &operator=(const GlyphMapping &) = delete;
    // The product is taken in double, so negating the lowest 32-bit value does not overflow before
    // GeoTruncate.
    POINT Position(const POINT &p) const { return {GeoTruncate(p.x * mirrorX), GeoTruncate(p.y * mirrorY)}; }

private:
    // Pen and brush are not noted here, since DrawCharRuns selects the old ones back itself.
    // Whatever else a run comes to change in the DC must be added both here and in RestoreRun.
    void SaveRun() {
        HDC dc = ctx->hdc;
        saved_ = *ctx;
        mapMode_ = GetMapMode(dc);
        GetWindowExtEx(dc, &windowExt_);
        GetViewportExtEx(dc, &viewportExt_);
        GetWindowOrgEx(dc, &windowOrg_);
        GetViewportOrgEx(dc, &viewportOrg_);
        fillMode_ = GetPolyFillMode(dc);
        font_ = GetCurrentObject(dc, OBJ_FONT);
    }
    // Only what differs is set again; the extents before the origins, as SaveDC's restore.
    void RestoreRun() {
        HDC dc = ctx->hdc;
        if (GetMapMode(dc) != mapMode_) SetMapMode(dc, mapMode_);
        SIZE ext;
        POINT org;
        if (GetWindowExtEx(dc, &ext) && (ext.cx != windowExt_.cx || ext.cy != windowExt_.cy))
            SetWindowExtEx(dc, windowExt_.cx, windowExt_.cy, nullptr);
        if (GetViewportExtEx(dc, &ext) && (ext.cx != viewportExt_.cx || ext.cy != viewportExt_.cy))
            SetViewportExtEx(dc, viewportExt_.cx, viewportExt_.cy, nullptr);
        if (GetWindowOrgEx(dc, &org) && (org.x != windowOrg_.x || org.y != windowOrg_.y))
            SetWindowOrgEx(dc, windowOrg_.x, windowOrg_.y, nullptr);
        if (GetViewportOrgEx(dc, &org) && (org.x != viewportOrg_.x || org.y != viewportOrg_.y))
            SetViewportOrgEx(dc, viewportOrg_.x, viewportOrg_.y, nullptr);
        if (GetPolyFillMode(dc) != fillMode_) SetPolyFillMode(dc, fillMode_);
        if (font_ && GetCurrentObject(dc, OBJ_FONT) != font_) SelectObject(dc, font_);
        // The DC was put back directly, so the context's own copy of the mapping has to follow, or
        // the two would disagree at the next drawing call.
        CGICopyMapping(ctx, &saved_);
    }

    bool whole_;
    CGIContext saved_{};
    int mapMode_ = 0, fillMode_ = 0;
    SIZE windowExt_{}, viewportExt_{};
    POINT windowOrg_{}, viewportOrg_{};
    HGDIOBJ font_ = nullptr;
};

bool IsMetafile(CGIContext *ctx) { return GduDeviceKind(ctx->hdc) == DT_METAFILE; }

// A metafile records every call (an enhanced one answers a display's technology): into one
// the whole context is saved, as always.
bool RecordsCalls(CGIContext *ctx) {
    const DWORD type = CGIDeviceObjectType(ctx->hdc);
    return type == OBJ_METADC || type == OBJ_ENHMETADC || IsMetafile(ctx);
}

// Draws runs of equal angle with the font manager; small characters (when a context is given
// for the test) as their boxes.
int DrawCharRuns(UdxDeviceOptions *gc, CGIContext *ctx, int font, int32_t size, const uint16_t *codes, int count,
                 const POINT *positions, const GlyphMapping &map, const int32_t *angles, HBRUSH brush) {
    HDC dc = ctx->hdc;
    // With the null pen the placeholder boxes are filled without a border. The fill mode set next
    // is not put back here; that is left to GlyphMapping.
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    SetPolyFillMode(dc, ALTERNATE);
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    std::vector<uint16_t> runCodes;
    std::vector<int32_t> runPositions;
    runCodes.reserve(static_cast<size_t>(count));
    runPositions.reserve(2 * static_cast<size_t>(count));
    int result = 1;
    // Sends the collected run and empties it. An empty run counts as success, so flushing twice is
    // harmless.
    auto flush = [&]() {
        if (!runCodes.empty() &&
            !DrawChars(font, static_cast<int>(runCodes.size()), runCodes.data(), runPositions.data()))
            result = 0;
        runCodes.clear();
        runPositions.clear();
    };
    for (int i = 0; i < count && result; ++i) {
        POINT box[5];
        const POINT at = map.Position(positions[i]);
        // A null gc turns the small-character test off, as GduDrawGlyphsRaster needs: it passes
        // size 0.
        if (gc && GduGlyphIsSmall(gc, size, &at, &map.matrix, box)) {
            // The waiting run goes out before the box, which keeps the characters in their
            // painting order.
            flush();
            CGIPolygon(ctx, box, 5);
            continue;
        }
        // A run holds a single angle: angles 0, 0, 900 give a run of two and a run of one. A
        // non-empty run means character i - 1 is in it, so the look back never goes before the
        // array.
        if (!runCodes.empty() && angles && angles[i] != angles[i - 1]) flush();
        runCodes.push_back(codes[i]);
        runPositions.push_back(at.x);
        runPositions.push_back(at.y);
    }
    if (result) flush();
    // The brush must be out of the DC before returning, because GduDrawGlyphs deletes its own
    // right after this call.
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    return result;
}

// One trip over the characters in the general method. The pointers are borrowed from the caller,
// and a null fill or outline leaves that part out of the pass.
struct GlyphPass {
    const FillRecord *fill;
    const OutlineRecord *outline;
    const WorldRect *reference;
};

}  // namespace

// The structure is copied, so the caller's own need not outlive the call, but the functions it
// points to must.
void GduSetGlyphSource(const GduGlyphSource *source) { g_glyphs = source ? *source : GduGlyphSource{nullptr, nullptr}; }

int32_t GduOutlineExtent(const OutlineRecord *outline) {
    if (!outline || (outline->flags & OUTLINE_KIND_MASK) == 1) return 0;
    double w = outline->width;
    // Only a stretch above 100 widens the reach: width 200 at stretch 150 gives 300, while at
    // stretch 50 it stays 200.
    if (outline->stretch > 100) w = w * outline->stretch / 100;
    // A transformed nib is measured along its diagonal, from (0, 0) to (w, w). Even an identity
    // transform thus turns 100 into 141, which errs on the large side.
    if (outline->flags & OUTLINE_NIB_TRANSFORMED) {
        POINT p[2] = {{0, 0}, {GeoTruncate(w), GeoTruncate(w)}};
        MtxTransformPoints(p, &outline->transform, 2);
        w = std::trunc(std::hypot(double(p[1].x) - p[0].x, double(p[1].y) - p[0].y));
    }
    // Arrowheads are allowed 18 times the width, so a width of 100 reaches 1800.
    if (outline->startArrow || outline->endArrow) w *= 18;
    return GeoTruncate(w);
}

int GduGlyphIsSmall(UdxDeviceOptions *gc, int32_t size, const POINT *position, const AffineMatrix *matrix,
                    POINT *box) {
    CGIContext *ctx = gc->cgi;
    if (IsMetafile(ctx)) return 0;
    const int32_t x = position->x, y = position->y;
    // The box is one third of the size wide and two thirds high: size 300 at (0, 0) gives 100 by
    // 200. It is closed by repeating the first corner, and is filled in even when the answer turns
    // out to be 0.
    box[0] = {x, y};
    box[1] = {x, GeoSaturate(int64_t(y) + 2 * int64_t(size) / 3)};
    box[2] = {GeoSaturate(int64_t(x) + size / 3), box[1].y};
    box[3] = {box[2].x, y};
    box[4] = {x, y};
    MtxTransformPoints(box, matrix, 5);
    const int32_t threshold = gc->smallGlyph;
    if (threshold <= 0) return 0;
    // Measures the full size along both axes in device units. Both differences of both points must
    // stay below the threshold, so turned text is judged like upright text.
    POINT p[3] = {{0, 0}, {0, size}, {size, 0}};
    MtxTransformPoints(p, matrix, 3);
    CGILPtoDP(ctx, p, p, 3);
    auto below = [&](const POINT &q) {
        return std::abs(q.x - p[0].x) < threshold && std::abs(q.y - p[0].y) < threshold;
    };
    return below(p[1]) && below(p[2]) ? 1 : 0;
}

int GduDrawGlyphs(UdxDeviceOptions *gc, int font, const int32_t *textStyle, const uint16_t *codes, int count,
                  const POINT *positions, const AffineMatrix *matrix, const int32_t *angles, const FillRecord *fill,
                  const OutlineRecord *outline, int32_t reserved, const WorldRect *reference, WorldRect *drawnBounds) {
    if (count <= 0) return 1;
    if (!gc || !gc->cgi || !codes || !positions || !matrix) return 0;
    CGIContext *ctx = gc->cgi;
    const bool meta = IsMetafile(ctx);
    const int32_t size = textStyle ? textStyle[GDU_TEXT_STYLE_SIZE_WORD] : 0;
    // Bit 0 of the flags means there is nothing to stroke, the same as a null outline.
    const bool noOutline = !outline || (outline->flags & 1);
    const bool fast = noOutline && GduFontRasterizer() != 0 && !gc->textAsPaths && !gc->clippedText && !meta;
    // A metafile keeps its own mapping. The short save is used just for the fast way with a
    // uniform fill, and not where calls are recorded.
    GlyphMapping map(ctx, matrix, !meta, !(fast && fill && fill->type == FILL_UNIFORM) || RecordsCalls(ctx));

    if (fast) {
        if (!fill) return 1;
        switch (fill->type) {
        case FILL_UNIFORM: {
            HBRUSH brush = GduCreateBrush(gc, &fill->uniform.color);
            if (!brush) return 0;
            const int r = DrawCharRuns(gc, ctx, font, size, codes, count, positions, map, angles, brush);
            DeleteObject(brush);
            return r;
        }
        case FILL_FOUNTAIN:
        case FILL_MONOBITMAP1:
        case FILL_MONOBITMAP2:
        case FILL_COLORBITMAP:
        case FILL_VECTOR:
        case FILL_TEXTURE: {
            if (!reference) return 0;
            const WorldRect &r = *reference;
            // The reference rectangle as a closed polygon of five points, with its count in a list
            // ended by 0. The fill is laid over this whole area, and the characters do the cutting
            // out.
            const POINT box[5] = {{r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}, {r.left, r.bottom}, {r.left, r.top}};
            const int32_t counts[2] = {5, 0};
            // Two renderings around black characters follow the exclusive-or method. Take a
            // background 5A and a fill 0F: outside the characters 5A becomes 55 and then 5A again;
            // inside, black 00 becomes 0F, the fill itself.
            if (!GduRenderComplexFill(gc, box, 5, reference, reference, fill, 0, counts, 1, 1)) return 0;
            if (!DrawCharRuns(gc, ctx, font, size, codes, count, positions, map, angles,
                              static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH))))
                return 0;
            return GduRenderComplexFill(gc, box, 5, reference, reference, fill, 0, counts, 1, 0);
        }
        case FILL_POSTSCRIPT: {
            // This brush belongs to the library from GduInit to GduTerm and must not be deleted
            // here, unlike the one made for a uniform fill.
            HBRUSH brush = GduPostScriptFillBrush();
            return brush ? DrawCharRuns(gc, ctx, font, size, codes, count, positions, map, angles, brush) : 0;
        }
        default: return 1;
        }
    }

    // General method: outlines through GduDrawPath, in passes for complex fills.
    GlyphPass passes[2];
    int passCount = 0;
    const OutlineRecord *drawnOutline = noOutline ? nullptr : outline;
    // A complex fill gets a pass separate from the outline, so that their order over the whole
    // text can be chosen: an outline behind the fill goes first for all characters, otherwise
    // last. Other fills share one pass with the outline.
    if (GduIsComplexFill(fill)) {
        const GlyphPass strokes = {nullptr, drawnOutline, nullptr}, fills = {fill, nullptr, reference};
        if (drawnOutline && (drawnOutline->flags & OUTLINE_BEHIND_FILL)) {
            passes[passCount++] = strokes;
            passes[passCount++] = fills;
        } else {
            passes[passCount++] = fills;
            if (drawnOutline) passes[passCount++] = strokes;
        }
    } else {
        passes[passCount++] = {fill, drawnOutline, reference};
    }
    // Starts as an empty rectangle, marked by left greater than right. Top starts at the lowest
    // value because top is the larger y here.
    if (drawnBounds) {
        drawnBounds->left = 2147483647;
        drawnBounds->top = -2147483647 - 1;
        drawnBounds->right = -2147483647 - 1;
        drawnBounds->bottom = 2147483647;
    }
    const AffineMatrix &T = map.matrix;
    std::vector<POINT> placed(positions, positions + count);
    for (POINT &q : placed) q = map.Position(q);
    // The matrix without its translation, used for the character positions. The outlines get the
    // translation through T, and using T for both would add it twice.
    AffineMatrix linear = T;
    linear.tx = linear.ty = 0;
    for (int p = 0; p < passCount; ++p) {
        const GlyphPass &pass = passes[p];
        int32_t margin = 1;
        if (!meta) {
            const int32_t px = GduLogicalPixelsX(ctx, 2), py = GduLogicalPixelsY(ctx, 2);
            margin = GduOutlineExtent(pass.outline) + (px > py ? px : py);
            if (margin < 1) margin = 1;
        }
        for (int i = 0; i < count; ++i) {
            const int32_t x = placed[i].x, y = placed[i].y;
            // Held in 64 bits so that the sums below cannot overflow before GeoSaturate limits
            // them.
            const int64_t s = size;
            // A generous cell around the character, used to test visibility. Size 100 at (0, 0)
            // with margin 1 spans -101 to 201 in x and -101 to 151 in y.
            POINT cell[4] = {{GeoSaturate(x - s - margin), GeoSaturate(y - s - margin)},
                             {GeoSaturate(x + 2 * s + margin), GeoSaturate(y - s - margin)},
                             {GeoSaturate(x + 2 * s + margin), GeoSaturate(y + s + (s >> 1) + margin)},
                             {GeoSaturate(x - s - margin), GeoSaturate(y + s + (s >> 1) + margin)}};
            MtxTransformPoints(cell, &T, 4);
            WorldRect bounds;
            GduGetDrawBounds(ctx, cell, 4, &bounds);
            // Characters outside the clip add nothing to drawnBounds either. In a metafile nothing
            // is skipped.
            if (!meta && !CGIRectVisible(ctx, &bounds)) continue;
            POINT box[5];
            if (GduGlyphIsSmall(gc, size, &placed[i], &T, box)) {
                // The box is stroked just in the pass that carries the outline, so two passes do
                // not draw it twice.
                if (pass.outline) {
                    static const uint8_t boxNodes[5] = {0x08, 0x48, 0x48, 0x48, 0x48};
                    GduDrawOutline(ctx, boxNodes, box, 5, pass.outline, gc->flattenLevel, gc->miterLimit, nullptr, gc);
                }
                continue;
            }
            MemHandle block = 0;
            void *address = nullptr;
            if (!GlyphOutline(font, codes[i], &block, &address) || !address) {
                if (block) MemFree(block);
                continue;
            }
            const uint8_t *raw = static_cast<const uint8_t *>(address);
            uint16_t n;
            std::memcpy(&n, raw, 2);
            const uint32_t blockSize = MemGetSize(block);
            // The block holds a 16-bit count, the points from byte 4 at 8 bytes apiece, then one
            // node byte per point. Ten points need 4 + 90 = 94 bytes, and a block too small for
            // its count is skipped.
            if (n == 0 || 4ull + 9ull * n > blockSize) {
                MemUnlock(block);
                MemFree(block);
                continue;
            }
            // Working copies let the block be freed before drawing, and let the points be
            // transformed in place.
            std::vector<POINT> pts(n);
            std::vector<uint8_t> nodes(n);
            std::memcpy(pts.data(), raw + 4, 8u * n);
            std::memcpy(nodes.data(), raw + 4 + 8u * n, n);
            MemUnlock(block);
            MemFree(block);
            // Leaves the group mark on the first node alone, so that all contours of a character,
            // holes included, go to GduDrawPath as one group.
            for (int k = 0; k < n; ++k) nodes[k] = static_cast<uint8_t>(k == 0 ? nodes[k] | NODE_GROUP : nodes[k] & ~NODE_GROUP);
            AffineMatrix place;
            MtxIdentity(&place);
            if (angles && angles[i]) MtxRotate(&place, angles[i]);
            POINT at = placed[i];
            MtxTransformPoints(&at, &linear, 1);
            MtxConcat(&place, &T);
            MtxTranslate(&place, at.x, at.y);
            MtxTransformPoints(pts.data(), &place, n);
            WorldRect own;
            if (!GduDrawPath(gc, n, pts.data(), nodes.data(), pass.fill, pass.outline, reserved, pass.reference,
                             drawnBounds ? &own : nullptr))
                return 0;
            // An empty result is left out of the union. The first real one replaces the starting
            // values; later ones widen it, upwards for top and downwards for bottom.
            if (drawnBounds && own.left <= own.right) {
                if (drawnBounds->left > drawnBounds->right) {
                    *drawnBounds = own;
                } else {
                    if (own.left < drawnBounds->left) drawnBounds->left = own.left;
                    if (own.right > drawnBounds->right) drawnBounds->right = own.right;
                    if (own.top > drawnBounds->top) drawnBounds->top = own.top;
                    if (own.bottom < drawnBounds->bottom) drawnBounds->bottom = own.bottom;
                }
            }
        }
    }
    return 1;
}

void GduDrawGlyphsRaster(CGIContext *ctx, int font, const int32_t *, const uint16_t *codes, int count,
                         const POINT *positions, const AffineMatrix *matrix, const int32_t *angles, int32_t, int32_t,
                         HBRUSH brush) {
    if (count <= 0 || !ctx || !codes || !positions || !matrix) return;
    // The mapping is applied even on a metafile here, and a failed run is not reported, as there
    // is no result to return.
    GlyphMapping map(ctx, matrix, true, RecordsCalls(ctx));
    DrawCharRuns(nullptr, ctx, font, 0, codes, count, positions, map, angles, brush);
}
