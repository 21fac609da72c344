/* Outline previews on the services' drawing context. */
#include "fills/ui/outlineview.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "fills/fills.h"
#include "graphics/geometry/geometry.h"
#include "graphics/cgi/cgi.h"
#include "graphics/gdi/gdi.h"
#include "drawing/drawing.h"
#include "graphics/records/records.h"
#include "base/base.h"

namespace {

// Half the stem's thickness in arrowhead units; the stem spans -kHalf to kHalf about the x axis in
// the previews and in the editor.
constexpr int32_t kHalf = ARROWHEAD_STEM_HALF;

POINT Sub(POINT a, POINT b) { return {a.x - b.x, a.y - b.y}; }
POINT Add(POINT a, POINT b) { return {a.x + b.x, a.y + b.y}; }
bool Same(POINT a, POINT b) { return a.x == b.x && a.y == b.y; }

// The vector is replaced in place by its normal, which the callers add to and subtract from a
// point to get the two edges of a stroke.
POINT Normal(POINT v) {
    GduArrowNormals(&v, 1);
    return v;
}

// The shift brings the kind bits down to a small number, so the result compares with the NODE_KIND
// constants but not with raw node bytes.
int Kind(const uint8_t *nodes, int i) { return (nodes[i] & NODE_KIND_MASK) >> 6; }

/* First and one-past-last node of the figure holding node i. */
void FigureOf(const uint8_t *nodes, int n, int i, int *first, int *end) {
    // Walks back to the nearest move node, or to node 0 when there is none, then forward to the
    // next move or to n. With kinds move, line, line, move, line and i = 1, the figure is 0 up to
    // but not including 3.
    int f = i;
    while (f > 0 && Kind(nodes, f) != NODE_KIND_MOVE) --f;
    int e = i + 1;
    while (e < n && Kind(nodes, e) != NODE_KIND_MOVE) ++e;
    *first = f;
    *end = e;
}

/* The first point after node i, within its figure, that differs from it (itself when none). */
POINT NextDistinctPoint(const POINT *points, const uint8_t *nodes, int n, int i) {
    int first, end;
    FigureOf(nodes, n, i, &first, &end);
    // Repeated points are skipped because they give no direction. The search stops at the figure's
    // end, so a stroke does not turn towards the next figure. Returning the point itself makes the
    // caller's difference zero, which DrawWedge tests for.
    for (int k = i + 1; k < end; ++k)
        if (!Same(points[k], points[i])) return points[k];
    return points[i];
}

// Mirror of NextDistinctPoint: searches backwards down to the figure's first node, that node
// included.
POINT PrevDistinctPoint(const POINT *points, const uint8_t *nodes, int n, int i) {
    int first, end;
    FigureOf(nodes, n, i, &first, &end);
    for (int k = i - 1; k >= first; --k)
        if (!Same(points[k], points[i])) return points[k];
    return points[i];
}

/* The corner wedge after a cusp at Q; nothing when a side has no direction. */
void DrawWedge(CGIContext *ctx, POINT q, POINT prev, POINT next) {
    // Both differences run in the direction of travel, so their normals lie on the same side of
    // the path and can be compared.
    const POINT du = Sub(q, prev), dv = Sub(next, q);
    if ((du.x == 0 && du.y == 0) || (dv.x == 0 && dv.y == 0)) return;
    const POINT u = Normal(du), v = Normal(dv);
    const int64_t dot = static_cast<int64_t>(u.x) * v.x + static_cast<int64_t>(u.y) * v.y;
    // The constant is the squared length of a normal 256 long. The middle offset m is (u + v) *
    // 65536 / (dot + 65536), where the two offset edges meet. For u = (0, 256) and v = (256, 0),
    // dot is 0 and m is (256, 256); for equal normals dot is 65536 and m equals u, so a straight
    // join adds nothing.
    const int64_t denominator = dot + 65536;
    POINT m = {0, 0};
    // Opposite normals whose product is exactly -65536 leave no middle point.
    if (denominator != 0)
        m = {static_cast<int32_t>((static_cast<int64_t>(u.x) + v.x) * 65536 / denominator),
             static_cast<int32_t>((static_cast<int64_t>(u.y) + v.y) * 65536 / denominator)};
    // The sign tells which way the path turns, and so on which side the gap opens. The wedge is
    // laid on the minus side for a positive or zero value and on the plus side otherwise. The
    // products are 64-bit to keep them from overflowing.
    const int64_t cross = static_cast<int64_t>(u.x) * v.y - static_cast<int64_t>(v.x) * u.y;
    POINT wedge[3];
    if (cross >= 0) {
        wedge[0] = Sub(q, v), wedge[1] = Sub(q, m), wedge[2] = Sub(q, u);
    } else {
        wedge[0] = Add(q, u), wedge[1] = Add(q, m), wedge[2] = Add(q, v);
    }
    CGIPolygon(ctx, wedge, 3);
}

// A filled bar from endX back to the far left, in arrowhead units, so the preview mapping must be
// set first; its clip trims what runs past the rectangle.
void StemPolygon(CGIContext *ctx, int32_t endX) {
    const POINT stem[4] = {{endX, kHalf}, {-ARROW_STEM_FAR, kHalf}, {-ARROW_STEM_FAR, -kHalf}, {endX, -kHalf}};
    CGIPolygon(ctx, stem, 4);
}

/* A record block checked against its size; null when it is not whole. */
const uint8_t *LockRecord(MemHandle h) {
    // On success the block stays locked and the caller must call MemUnlock when done with the
    // pointer. On failure no lock is left behind, so a null result needs no cleanup.
    const auto *r = static_cast<const uint8_t *>(MemLock(h, 0));
    if (r != nullptr && ArrowheadCheckRecord(r, MemGetSize(h)) == 0) {
        MemUnlock(h);
        return nullptr;
    }
    return r;
}

int32_t InsetOf(const uint8_t *record) {
    ArrowheadHeader h;
    // Copying the header out avoids relying on the alignment of the record's bytes.
    std::memcpy(&h, record, sizeof h);
    return h.inset;
}

void DrawItem(HDC dc, const RECT *rect, int item, int orientation) {
    // The preview leaves its clip, mapping, pen and brush set on the device context, so the whole
    // state is saved here and put back once the drawing context is detached.
    const int saved = SaveDC(dc);
    CGIContext *ctx = CGIAttachDC(dc);
    if (ctx != nullptr) {
        // Item 0 is the entry without an arrowhead and passes handle 0, which draws a bare stem;
        // item n shows library entry n - 1.
        DrawArrowheadPreview(ctx, rect, item > 0 ? GetArrowheadHandle(item - 1) : 0, orientation);
        CGIDetachDC(ctx);
    }
    RestoreDC(dc, saved);
}

}  // namespace

void DrawEndArrowheadItem(HDC dc, const RECT *rect, int item, uint32_t) { DrawItem(dc, rect, item, ARROW_ORIENT_END); }

void DrawStartArrowheadItem(HDC dc, const RECT *rect, int item, uint32_t) { DrawItem(dc, rect, item, ARROW_ORIENT_START); }

void DrawDashItem(HDC dc, const RECT *rect, int item, uint32_t) {
    // The rectangle grows by one pixel above and below, so the white fill covers those rows too;
    // the line stays vertically centred.
    RECT r = *rect;
    --r.top;
    ++r.bottom;
    const DashStyle *style = nullptr;
    DashStyle copy;
    // Item 0, an item past the library's end or a failed lock leaves style null, which draws a
    // solid line. Item n uses style n - 1.
    if (item > 0 && item <= DashLibGetCount()) {
        const auto *styles = static_cast<const DashStyle *>(MemLock(DashLibGetBlock(), 0));
        if (styles != nullptr) {
            // The style is copied so the library block can be unlocked before any drawing starts.
            copy = styles[item - 1];
            style = &copy;
            MemUnlock(DashLibGetBlock());
        }
    }
    DrawDashLine(dc, &r, 2, style, 0);
}

void DrawDashLine(HDC dc, const RECT *rect, int thickness, const DashStyle *style, int deleteBrush) {
    FillRect(dc, rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HBRUSH black = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
    RECT band;
    // Centres the band in the rectangle: top 0, bottom 17 and thickness 2 give rows 7 and 8.
    band.top = (rect->top + rect->bottom - thickness) / 2;
    band.bottom = band.top + thickness;
    int count = 0;
    bool dashed = false;
    if (style != nullptr) {
        count = style->count > DASH_ELEMENTS ? DASH_ELEMENTS : style->count;
        // One non-zero element is enough to count as dashed. An empty or all-zero style falls
        // through to the solid line, which also keeps the loop below from dividing by a zero count
        // or standing still.
        for (int k = 0; k < count && !dashed; ++k) dashed = style->elements[k] != 0;
    }
    if (dashed && thickness > 0) {
        const int32_t end = rect->right - 2;
        int32_t x = rect->left;
        // Dashes and gaps alternate by position, so a style of an odd count (one element
        // included) still shows gaps when its elements come round again.
        for (int k = 0, run = 0;; k = (k + 1) % count, ++run) {
            // Elements are multiples of the thickness. With left 0, right 22, thickness 2 and the
            // single element 3, each run is 6 pixels: black 0 to 6, gap to 12, black to 18, then a
            // gap reaching 24, which passes the end at 20 and stops the loop.
            const int32_t length = thickness * static_cast<int32_t>(style->elements[k]);
            const int32_t to = x + length;
            if (run % 2 == 0 && length > 0) {
                band.left = x;
                // The last dash is cut at the end instead of running past the rectangle.
                band.right = to < end ? to : end;
                FillRect(dc, &band, black);
            }
            if (to >= end) break;
            x = to;
        }
    } else {
        band.left = rect->left;
        band.right = rect->right - 1;
        FillRect(dc, &band, black);
    }
    if (deleteBrush) DeleteObject(black);
}

void DrawArrowheadInWindow(HWND window, const RECT *rect, MemHandle arrowhead, int orientation) {
    // Nothing is drawn when the window yields no context; otherwise it is released after the
    // preview.
    CGIContext *ctx = CGIGetDC(window);
    if (ctx == nullptr) return;
    DrawArrowheadPreview(ctx, rect, arrowhead, orientation);
    CGIReleaseDC(window, ctx);
}

void SetArrowheadPreviewMapping(CGIContext *ctx, int zoom, const RECT *rect, int orientation) {
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    // The smaller side sets the scale for both axes, so the arrowhead keeps its proportions in a
    // rectangle that is not square.
    const int f = w < h ? w : h;
    // The clip is set before the mapping changes, because the rectangle is in pixels and not in
    // arrowhead units.
    CGIIntersectClipRect(ctx, rect->left, rect->top, rect->right, rect->bottom);
    CGISetMapMode(ctx, MM_ANISOTROPIC);
    CGISetWindowOrg(ctx, 0, 0);
    // The number of arrowhead units spread over the smaller side. Zoom shows a quarter of the
    // normal span, so everything appears four times as large; at 100 pixels a pixel is 22860 units
    // normally and 5715 zoomed.
    const int extent = zoom ? 571500 : 2286000;
    CGISetWindowExt(ctx, extent, extent);
    CGISetViewportOrg(ctx, (rect->left + rect->right) / 2, (rect->top + rect->bottom) / 2);
    // The origin sits at the rectangle's centre. The negative height makes y grow upwards, and a
    // negative width turns the arrowhead to face the other way for a start.
    CGISetViewportExt(ctx, orientation == ARROW_ORIENT_START ? -f : f, -f);
}

void DrawArrowheadPreview(CGIContext *ctx, const RECT *rect, MemHandle arrowhead, int orientation) {
    // A start arrowhead is the end arrowhead turned over column by column: the filling
    // rules of the device are not symmetric, so a mirrored mapping alone can differ by a
    // pixel at the edges.
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    // The start case draws an end arrowhead into a bitmap and copies it reversed. The inner call
    // asks for the end orientation, so it goes just one level deep. An empty rectangle, or a
    // failure to get the bitmap or a context, falls through to the mirrored mapping.
    if (orientation == ARROW_ORIENT_START && w > 0 && h > 0) {
        HDC memory = CreateCompatibleDC(ctx->hdc);
        HBITMAP bitmap = memory != nullptr ? CreateCompatibleBitmap(ctx->hdc, w, h) : nullptr;
        CGIContext *inner = bitmap != nullptr ? CGIAttachDC(memory) : nullptr;
        if (inner != nullptr) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            const RECT local = {0, 0, w, h};
            DrawArrowheadPreview(inner, &local, arrowhead, ARROW_ORIENT_END);
            CGIDetachDC(inner);
            const int saved = SaveDC(ctx->hdc);
            // The copy works in pixels, so any mapping on the target is set aside for its
            // duration.
            SetMapMode(ctx->hdc, MM_TEXT);
            SetViewportOrgEx(ctx->hdc, 0, 0, nullptr);
            SetWindowOrgEx(ctx->hdc, 0, 0, nullptr);
            // Columns are copied one at a time in reverse. With left 10 and right 42, source
            // column 0 lands on 41 and column 31 on 10.
            for (int x = 0; x < w; ++x) BitBlt(ctx->hdc, rect->right - 1 - x, rect->top, 1, h, memory, x, 0, SRCCOPY);
            RestoreDC(ctx->hdc, saved);
            // The bitmap must be deselected before it is deleted, since GDI does not delete a
            // bitmap that is selected into a device context.
            SelectObject(memory, old);
            DeleteObject(bitmap);
            DeleteDC(memory);
            // Leaves the caller's context with the same mapping as the direct path, so later
            // drawing in arrowhead units lines up with the copied picture.
            SetArrowheadPreviewMapping(ctx, 0, rect, orientation);
            return;
        }
        if (bitmap != nullptr) DeleteObject(bitmap);
        if (memory != nullptr) DeleteDC(memory);
    }
    // Without a pen the polygons are fills alone, so neighbouring pieces of a stroke get no extra
    // outline. The caller restores these selections if it needs the old ones.
    SelectObject(ctx->hdc, GetStockObject(NULL_PEN));
    SelectObject(ctx->hdc, GetStockObject(BLACK_BRUSH));
    CGIIntersectClipRect(ctx, rect->left, rect->top, rect->right, rect->bottom);
    CGIFillRect(ctx, rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    SetArrowheadPreviewMapping(ctx, 0, rect, orientation);
    const uint8_t *record = arrowhead != 0 ? LockRecord(arrowhead) : nullptr;
    if (record == nullptr) {
        // With no arrowhead, or a record that fails its check, the stem runs to x = 0, the centre
        // of the preview.
        StemPolygon(ctx, 0);
        return;
    }
    // The stem stops short of the origin by the record's inset, leaving the rest to the arrowhead
    // itself.
    StemPolygon(ctx, -InsetOf(record));
    std::vector<POINT> scratch(ARROW_PATH_BUFFER);
    DrawArrowheadPath(ctx, scratch.data(), record);
    MemUnlock(arrowhead);
}

void DrawArrowheadStem(CGIContext *ctx, int32_t x) {
    HGDIOBJ oldPen = SelectObject(ctx->hdc, ArrowEditorPen());
    const int oldMode = SetBkMode(ctx->hdc, TRANSPARENT);
    // Four points give three sides: the far left end stays open, so the stem seems to run on. The
    // mapping for arrowhead units must already be set.
    const POINT outline[4] = {{-ARROW_STEM_FAR, kHalf}, {x, kHalf}, {x, -kHalf}, {-ARROW_STEM_FAR, -kHalf}};
    CGIPolyline(ctx, outline, 4);
    SetBkMode(ctx->hdc, oldMode);
    SelectObject(ctx->hdc, oldPen);
}

// Closed figures are gathered in the buffer and filled together as one polygon; open figures are
// stroked piece by piece, each segment as its own polygon. The buffer must hold ARROW_PATH_BUFFER
// points, and the record must already have passed its check.
void DrawArrowheadPath(CGIContext *ctx, POINT *buffer, const void *record) {
    const ArrowheadPathView path(record);
    POINT *points = path.points;
    const uint8_t *nodes = path.nodes;
    const int n = path.n;
    int count = 1;
    // The gathered polygon starts at the origin and returns there after each closed figure. When a
    // figure ends where it began, the lines out and back cover each other and enclose no area, so
    // several figures can share one polygon.
    buffer[0] = {0, 0};
    auto append = [&](POINT p) {
        // Points past the buffer's capacity are dropped rather than written.
        if (count < ARROW_PATH_BUFFER) buffer[count++] = p;
    };
    auto flush = [&]() {
        // Fewer than three points enclose nothing. The buffer is reset either way, ready for the
        // next group.
        if (count >= 3) CGIPolygon(ctx, buffer, count);
        count = 1;
        buffer[0] = {0, 0};
    };
    std::vector<POINT> flat;
    auto flatten = [&](int i) -> int {
        // A curve node needs its start point and two control points before it. The result is the
        // number of pieces, with points 0 to that number in flat, or -1 when the curve cannot be
        // drawn.
        if (i < 3) return -1;
        flat.resize(1 + 1024);
        const int pieces = BezFlattenSegmentN(ctx, points + i - 3, flat.data(), 32);
        return pieces > 1024 ? -1 : pieces;
    };
    bool closed = false;
    for (int i = 0; i < n; ++i) {
        const int kind = Kind(nodes, i);
        const bool lastOfFigure = i == n - 1 || Kind(nodes, i + 1) == NODE_KIND_MOVE;
        bool stroked = false;
        switch (kind) {
        case NODE_KIND_MOVE:
            // The move node decides how its whole figure is drawn. An open figure first flushes
            // the closed ones gathered so far, which keeps the painting order.
            closed = (nodes[i] & NODE_CLOSED) != 0;
            if (closed)
                append(points[i]);
            else
                flush();
            break;
        case NODE_KIND_LINE:
            if (i == 0) break;
            if (closed) {
                append(points[i]);
            } else {
                const POINT p = points[i - 1], q = points[i];
                const POINT next = NextDistinctPoint(points, nodes, n, i);
                const POINT u = Normal(Sub(q, p)), v = Normal(Sub(next, q));
                // The segment's two edges, plus the offsets by the next segment's normal at q, so
                // the polygon also covers the turn towards the following point.
                const POINT hexagon[6] = {Sub(q, v), Sub(q, u), Sub(p, u), Add(p, u), Add(q, u), Add(q, v)};
                CGIPolygon(ctx, hexagon, 6);
                stroked = true;
            }
            break;
        case NODE_KIND_CURVE: {
            const int pieces = flatten(i);
            if (pieces < 0) break;
            if (closed) {
                // A curve is added whole or not at all, and from point 1, as its start is already
                // the last point in the buffer.
                if (count + pieces <= ARROW_PATH_BUFFER)
                    for (int k = 1; k <= pieces; ++k) append(flat[k]);
            } else {
                std::vector<POINT> normals(pieces + 1), outline;
                // The end normals come from the control points, the curve's true tangents, so the
                // stroke meets its neighbours squarely; those between come from the flattened
                // chords.
                normals[0] = Normal(Sub(points[i - 2], points[i - 3]));
                for (int k = 1; k < pieces; ++k) normals[k] = Normal(Sub(flat[k], flat[k - 1]));
                normals[pieces] = Normal(Sub(points[i], points[i - 1]));
                outline.reserve(2 * (pieces + 1));
                // Back along one edge and forward along the other makes a closed ribbon: 4 pieces
                // give 5 points a side and 10 in all.
                for (int k = pieces; k >= 0; --k) outline.push_back(Sub(flat[k], normals[k]));
                for (int k = 0; k <= pieces; ++k) outline.push_back(Add(flat[k], normals[k]));
                CGIPolygon(ctx, outline.data(), static_cast<int>(outline.size()));
                stroked = true;
            }
            break;
        }
        default: break;  // Bezier control points
        }
        if (closed && lastOfFigure && kind != NODE_KIND_CONTROL) append({0, 0});
        // Cusps inside an open figure get a wedge to fill the corner; the figure's last node has
        // no following segment to join.
        if (stroked && (nodes[i] & NODE_TYPE_MASK) == NODE_CUSP && !lastOfFigure) {
            // The neighbour found may be a Bezier control point, which gives the curve's tangent
            // at the node.
            DrawWedge(ctx, points[i], PrevDistinctPoint(points, nodes, n, i), NextDistinctPoint(points, nodes, n, i));
            count = 1;
            buffer[0] = {0, 0};
        }
    }
    flush();
}

HPEN ArrowEditorPen() {
    // Created on the first call and shared from then on, so callers select and deselect it but
    // must not delete it.
    static HPEN pen = CreatePen(PS_DOT, 1, RGB(0, 0, 255));
    return pen;
}

void DrawArrowheadEditorView(HWND window, MemHandle arrowhead, int zoom, const RECT *rect) {
    const uint8_t *record = LockRecord(arrowhead);
    if (record == nullptr) return;
    CGIContext *ctx = CGIGetDC(window);
    if (ctx == nullptr) {
        MemUnlock(arrowhead);
        return;
    }
    RECT inner = *rect;
    // Leaves a one-pixel border of the rectangle unpainted by the white fill.
    InflateRect(&inner, -1, -1);
    CGIFillRect(ctx, &inner, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    const ArrowheadPathView path(record);
    const ArrowheadHeader &head = path.head;
    POINT *points = path.points;
    const uint8_t *nodes = path.nodes;
    const int n = path.n;
    WorldRect bounds;
    // Control points count towards the bounds, so the selection frame can be larger than the
    // visible curve.
    MtxBoundsOfPoints(points, n, &bounds);

    SelectObject(ctx->hdc, GetStockObject(BLACK_PEN));
    SelectObject(ctx->hdc, GetStockObject(BLACK_BRUSH));
    if (HBITMAP back = LoadBitmapA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDB_ARROW_EDITOR_BACK))) {
        BITMAP info;
        GetObject(back, sizeof info, &info);
        HDC memory = CreateCompatibleDC(ctx->hdc);
        HGDIOBJ old = SelectObject(memory, back);
        // The picture is centred and combined by AND, so its white pixels leave the background as
        // it is. This comes before the mapping is set, as the positions are in pixels.
        BitBlt(ctx->hdc, (inner.left + inner.right - info.bmWidth) / 2, (inner.top + inner.bottom - info.bmHeight) / 2,
               info.bmWidth, info.bmHeight, memory, 0, 0, SRCAND);
        SelectObject(memory, old);
        DeleteDC(memory);
        DeleteObject(back);
    }
    SetArrowheadPreviewMapping(ctx, zoom, rect, ARROW_ORIENT_END);
    StemPolygon(ctx, -head.inset);

    HGDIOBJ oldPen = SelectObject(ctx->hdc, ArrowEditorPen());
    const int oldBk = SetBkMode(ctx->hdc, TRANSPARENT);
    for (int32_t y : {0, -kHalf, kHalf}) {
        CGIMoveTo(ctx, -ARROW_STEM_FAR, y);
        CGILineTo(ctx, ARROW_STEM_FAR, y);
    }
    CGIMoveTo(ctx, 0, -ARROW_STEM_FAR);
    CGILineTo(ctx, 0, ARROW_STEM_FAR);
    SetBkMode(ctx->hdc, oldBk);

    // Markers of 4 device pixels each way, in arrowhead units.
    POINT d[2] = {{0, 0}, {4, 4}};
    CGIDPtoLP(ctx, d, d, 2);
    // The difference of two converted points gives the size without the origin's offset, and abs
    // removes the sign of the upward y axis.
    const int32_t mx = std::abs(d[1].x - d[0].x), my = std::abs(d[1].y - d[0].y);
    SelectObject(ctx->hdc, GetStockObject(BLACK_PEN));
    SelectObject(ctx->hdc, GetStockObject(NULL_BRUSH));
    // With a black pen this mode inverts what lies below, so the outline and markers show on both
    // the black stem and the white background.
    const int oldRop = SetROP2(ctx->hdc, R2_NOTXORPEN);
    auto marker = [&](POINT p) { CGIRectangle(ctx, p.x - mx, p.y + my, p.x + mx, p.y - my); };
    marker({-head.inset, 0});
    std::vector<POINT> flat(1 + 1024);
    for (int i = 0; i < n; ++i) {
        switch (Kind(nodes, i)) {
        case NODE_KIND_MOVE:
            CGIMoveTo(ctx, points[i].x, points[i].y);
            // A closed figure's start gets no marker here. If its last node lies on the same
            // point, that node's marker would be inverted twice and vanish.
            if ((nodes[i] & NODE_CLOSED) == 0) marker(points[i]);
            break;
        case NODE_KIND_LINE:
            CGILineTo(ctx, points[i].x, points[i].y);
            marker(points[i]);
            CGIMoveTo(ctx, points[i].x, points[i].y);
            break;
        case NODE_KIND_CURVE: {
            const int pieces = i >= 3 ? BezFlattenSegmentN(ctx, points + i - 3, flat.data(), 32) : -1;
            // A curve that could not be flattened draws no line, but its node still gets a marker.
            for (int k = 1; k <= pieces && pieces <= 1024; ++k) CGILineTo(ctx, flat[k].x, flat[k].y);
            marker(points[i]);
            CGIMoveTo(ctx, points[i].x, points[i].y);
            break;
        }
        default: break;
        }
    }
    SetROP2(ctx->hdc, oldRop);
    MemUnlock(arrowhead);

    // The selection frame: the bounding box with its eight handles.
    SelectObject(ctx->hdc, ArrowEditorPen());
    if (n > 0) {
        const POINT frame[5] = {{bounds.left, bounds.top},
                                {bounds.right, bounds.top},
                                {bounds.right, bounds.bottom},
                                {bounds.left, bounds.bottom},
                                {bounds.left, bounds.top}};
        CGIPolyline(ctx, frame, 5);
        // The eight scale handles just outside the box: corners and edge middles.
        SelectObject(ctx->hdc, GetStockObject(BLACK_PEN));
        SelectObject(ctx->hdc, GetStockObject(BLACK_BRUSH));
        const int32_t cx = (bounds.left + bounds.right) / 2, cy = (bounds.top + bounds.bottom) / 2;
        // Handles are centred one marker half-size, 4 pixels, outside the box and are about 4
        // pixels wide, leaving a small gap to the frame. The y offsets have opposite signs to
        // screen ones because y grows upwards.
        const int32_t xs[3] = {bounds.left - mx, cx, bounds.right + mx};
        const int32_t ys[3] = {bounds.top + my, cy, bounds.bottom - my};
        for (int32_t hy : ys)
            for (int32_t hx : xs)
                if (hx != cx || hy != cy) CGIRectangle(ctx, hx - mx / 2, hy + my / 2, hx + mx / 2, hy - my / 2);
    }
    SelectObject(ctx->hdc, oldPen);
    CGIReleaseDC(window, ctx);
}

// Queues a repaint without erasing the background first. The item must exist, because
// InvalidateRect with a null window invalidates all windows.
void InvalidateDlgItem(HWND dialog, int item) { InvalidateRect(GetDlgItem(dialog, item), nullptr, FALSE); }

void InitTileCallbackRecord(UdxHostCallbacks *record) {
    // Clearing first leaves every callback except draw null.
    std::memset(record, 0, sizeof *record);
    record->draw = VectorTileCallback;
}

void InitPreviewDeviceOptions(UdxDeviceOptions *options, CGIContext *output, PalContext *palette) {
    // The drawing interface's defaults, with the previews' own tiles, clipping, image
    // quality and glyph size.
    UdxInitDeviceOptions(options, output, palette);
    options->tileUser = 1;
    options->fillClipping = 7;
    options->imageQuality = 2;
    options->smallGlyph = 6;
    // Comes after the defaults and replaces the whole callback record, not just its draw entry.
    InitTileCallbackRecord(&options->host);
}

void DrawCrossedRect(HDC dc, const RECT *rect) {
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    Rectangle(dc, rect->left, rect->top, rect->right, rect->bottom);
    SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveToEx(dc, rect->left, rect->top, nullptr);
    LineTo(dc, rect->right, rect->bottom);
    MoveToEx(dc, rect->left, rect->bottom - 1, nullptr);
    // LineTo leaves out its end point, so the line aims one pixel past the corner. In a 10 by 10
    // rectangle at 0, 0 it runs from (0, 9) to (9, 0).
    LineTo(dc, rect->right, rect->top - 1);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
}

void VectorFileSample(HDC dc, const RECT *rect, const char *path) {
    if (dc == nullptr || rect == nullptr) return;
    // A null path or a preview that fails shows the crossed rectangle, so the sample area is not
    // left unpainted.
    if (path == nullptr || !VecPatDrawPreview(path, dc, rect, 1, nullptr)) DrawCrossedRect(dc, rect);
}
