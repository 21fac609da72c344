/* Outline rendering: hairlines as polylines, wider pens as filled polygons. */
#include "graphics/gdi/gduoutline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/geometry/geometry.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/cgi/cgi.h"
#include "graphics/gdi/gduarrow.h"
#include "graphics/gdi/gduflat.h"
#include "graphics/gdi/gduinit.h"

namespace {

constexpr int kRunLimit = 4000;     // points of one thin run before it is flushed
constexpr int kArrowScratch = 4100; // the arrowheads work behind the run in the point buffer
constexpr int kLocal = 34;          // a flattened Bezier segment and one more
constexpr int kBatchPolygons = 1000;  // wide pieces painted in one polygon call at most

inline bool Zero(const POINT &p) { return p.x == 0 && p.y == 0; }

// Below 2^26 on both axes the sum of squares is exact, and its root as exact as hypot's.
int32_t TruncLength(const POINT &v) {
    constexpr LONG kExact = 1 << 26;
    const double x = v.x, y = v.y;
    if (v.x > -kExact && v.x < kExact && v.y > -kExact && v.y < kExact) return GeoTruncate(std::sqrt(x * x + y * y));
    return GeoTruncate(std::hypot(x, y));
}

// The last node of the figure that starts at start.
int FigureEnd(const uint8_t *nodes, int start, int count) {
    int e = start;
    while (e + 1 < count && NodeKind(nodes[e + 1]) != NODE_KIND_MOVE) ++e;
    return e;
}
int FigureStart(const uint8_t *nodes, int index) {
    while (index > 0 && NodeKind(nodes[index]) != NODE_KIND_MOVE) --index;
    return index;
}

POINT ForwardIn(const POINT *points, int index, int end, bool closed, const POINT &fallback) {
    for (int j = index + 1; j <= end; ++j)
        if (!MtxSamePoint(points[j], points[index])) return points[j];
    return closed ? fallback : points[end];
}
POINT BackwardIn(const POINT *points, int index, int start, bool closed, const POINT &fallback) {
    for (int j = index - 1; j >= start; --j)
        if (!MtxSamePoint(points[j], points[index])) return points[j];
    return closed ? fallback : points[start];
}

// Offsets from the path, kept unrounded (page units) until a corner is placed.
struct Vec {
    double x, y;
};
inline bool Zero(const Vec &v) { return v.x == 0 && v.y == 0; }
Vec Times(const AffineMatrix &m, const POINT &v) {
    return {m.a * v.x + m.b * v.y + m.tx, m.c * v.x + m.d * v.y + m.ty};
}
POINT Rounded(const Vec &v) { return {GeoRound(v.x), GeoRound(v.y)}; }

// Places the stroke's corners. On a context the offsets stay exact and each corner is
// rounded once, on the device's pixels (and taken back to page units, which keep it where
// they are as fine as pixels). The platform fills the pixels whose top left point lies in
// a polygon, its top and left edges in, its bottom and right ones out. A band around a
// path on whole pixels has its two sides mirrored about the path: rounded to the nearest
// pixel their errors add up, and a band 3 pixels across came out 2 pixels thick on one
// slope and 4 on another. Rounded up from a quarter of a pixel on, a band covers as many
// pixels as the whole number nearest its thickness, at most a quarter of a pixel down
// and right. On a metafile or plotter, whose pixels are not these, the nearest unit. The
// polygons handed to a callback round each offset first, as they always have.
struct Corners {
    CGIContext *ctx = nullptr;
    double bias = 0.5;
    // Page units of one pixel, either way up, on both axes: the corner is rounded in
    // page units, down where the axis grows the device's way, else up.
    bool unit = false;
    bool upX = true, upY = true;
    void Set(CGIContext *c, bool raster) {
        ctx = c;
        if (!ctx) return;
        bias = raster ? 0.75 : 0.5;
        auto same = [](int32_t w, int32_t v) { return w != 0 && (w == v || int64_t(w) == -int64_t(v)); };
        unit = same(ctx->windowExtX, ctx->viewportExtX) && same(ctx->windowExtY, ctx->viewportExtY);
        upX = ctx->windowExtX == ctx->viewportExtX;
        upY = ctx->windowExtY == ctx->viewportExtY;
    }
    POINT Place(double x, double y) const {
        if (unit)
            return {GeoTruncate(upX ? std::floor(x + bias) : std::ceil(x - bias)),
                    GeoTruncate(upY ? std::floor(y + bias) : std::ceil(y - bias))};
        double dx, dy;
        CGILPtoDPExact(ctx, x, y, &dx, &dy);
        POINT p = {GeoTruncate(std::floor(dx + bias)), GeoTruncate(std::floor(dy + bias))};
        CGIDPtoLP(ctx, &p, &p, 1);
        return p;
    }
    // c + sn n + se e.
    POINT At(const POINT &c, const Vec &n, int sn, const Vec &e = {0, 0}, int se = 0) const {
        if (ctx) return Place(c.x + sn * n.x + se * e.x, c.y + sn * n.y + se * e.y);
        const POINT rn = Rounded(n), re = Rounded(e);
        return {c.x + sn * rn.x + se * re.x, c.y + sn * rn.y + se * re.y};
    }
};

bool FlattensOn(CGIContext *ctx) {
    return ctx && GduDeviceKind(ctx->hdc) != DT_PLOTTER && GduDeviceKind(ctx->hdc) != DT_METAFILE;
}

// A cap's nib offsets at end, seen from inner: n to either side, e outwards (256 in nib
// space each). A round cap turns a zero direction into (256, 0) in nib space, a square
// one before it enters the nib.
void CapOffsets(const POINT &end, const POINT &inner, const AffineMatrix &a, const AffineMatrix &b, bool round,
                Vec *n, Vec *e) {
    POINT v = MtxPointSub(end, inner);
    if (!round && Zero(v)) v = {256, 0};
    MtxTransformPoints(&v, &a, 1);
    GduNibNormals(&v, 1);
    if (round && Zero(v)) v = {256, 0};
    *n = Times(b, v);
    *e = Times(b, POINT{-v.y, v.x});
}

int RoundCap(const Corners &at, CGIContext *ctx, const POINT &end, const POINT &inner, const AffineMatrix &a,
             const AffineMatrix &b, POINT *out, int level) {
    Vec n, e;
    CapOffsets(end, inner, a, b, true, &n, &e);
    CGIContext *measure = FlattensOn(ctx) ? ctx : nullptr;
    if (!at.ctx) {
        const POINT N = Rounded(n), E = Rounded(e);
        const POINT k = {GeoTruncate(4.0 * E.x / 3), GeoTruncate(4.0 * E.y / 3)};
        const POINT segment[4] = {MtxPointAdd(end, N), MtxPointAdd(MtxPointAdd(end, N), k),
                                  MtxPointAdd(MtxPointSub(end, N), k), MtxPointSub(end, N)};
        return GduFlattenBezierForContext(measure, segment, out, level) + 1;
    }
    const double kx = 4.0 * e.x / 3, ky = 4.0 * e.y / 3;
    const double segment[4][2] = {{end.x + n.x, end.y + n.y},
                                  {end.x + n.x + kx, end.y + n.y + ky},
                                  {end.x - n.x + kx, end.y - n.y + ky},
                                  {end.x - n.x, end.y - n.y}};
    double flat[33][2];
    const int pieces = GduFlattenBezierForContextExact(measure, segment, flat, level);
    for (int j = 0; j <= pieces; ++j) out[j] = at.Place(flat[j][0], flat[j][1]);
    return pieces + 1;
}

int LineCap(const Corners &at, CGIContext *ctx, int cap, const POINT &end, const POINT &inner, const AffineMatrix &a,
            const AffineMatrix &b, POINT *out, int level) {
    if (cap == 1) return RoundCap(at, ctx, end, inner, a, b, out, level);
    if (cap != 2) return 0;
    Vec n, e;
    CapOffsets(end, inner, a, b, false, &n, &e);
    out[0] = at.At(end, n, 1);
    out[1] = at.At(end, n, 1, e, 1);
    out[2] = at.At(end, n, -1, e, 1);
    out[3] = at.At(end, n, -1);
    return 4;
}

// The mitre limit angle as the least cross product of two nib normals a mitre takes.
double MitreLimit(int32_t miterLimit) { return 65536.0 * std::sin(GeoTruncate(miterLimit * 0.017453292519943) * 1e-6); }

int LineJoin(const Corners &at, CGIContext *ctx, int join, const POINT &previous, const POINT &node, const POINT &next,
             const AffineMatrix &a, const AffineMatrix &b, POINT *out, int level, double lambda) {
    if (join == 1) return RoundCap(at, ctx, node, previous, a, b, out, level);
    if (join != 0) return 0;
    POINT n0 = MtxPointSub(node, previous), n1 = MtxPointSub(next, node);
    MtxTransformPoints(&n0, &a, 1);
    MtxTransformPoints(&n1, &a, 1);
    GduNibNormals(&n0, 1);
    GduNibNormals(&n1, 1);
    if (Zero(n0) || Zero(n1)) return 0;
    const double cross = double(n0.y) * n1.x - double(n0.x) * n1.y;
    if (-lambda < cross && cross < lambda) return 0;
    const double k = 65536.0 / (double(n0.x) * n1.x + double(n0.y) * n1.y + 65536.0);
    const POINT m = {GeoTruncate((n0.x + n1.x) * k), GeoTruncate((n0.y + n1.y) * k)};
    const Vec N0 = Times(b, n0), N1 = Times(b, n1), M = Times(b, m);
    if (cross < 0) {
        out[0] = at.At(node, N0, 1);
        out[1] = at.At(node, M, 1);
        out[2] = at.At(node, N1, 1);
    } else {
        out[0] = at.At(node, N1, -1);
        out[1] = at.At(node, M, -1);
        out[2] = at.At(node, N0, -1);
    }
    return 3;
}

// The dash pattern: element lengths in page units; valid with at least one non-zero.
// Elements count in pen widths, and a pen is never thinner than the device draws it:
// a hairline's dashes are measured in device pixels (the context's pixel span, page
// units), or a pen narrower than a pixel would dash in pieces no device shows, a solid
// line on paper. The span is asked only of a dashed pen (it costs a GDI call).
// Dashes and gaps alternate whatever the count: an odd pattern runs twice, so that its
// elements are dashes the first time and gaps the second, as PostScript's dash arrays
// and the drawing interface's outlines take them (one element is dash and gap alike).
struct Dashes {
    bool on = false;
    int count = 0;
    int64_t length[20] = {};
    int index = 0;
    int64_t remaining = 0;
    void Setup(const OutlineRecord *o, CGIContext *ctx) {
        on = false;
        if (!(o->flags & OUTLINE_DASHED) || o->dashCount < 1 || o->dashCount > 10) return;
        const int64_t width = std::max<int64_t>(o->width, ctx ? GduDevicePixelSpan(ctx) : 0);
        if (width <= 0) return;
        count = o->dashCount;
        for (int i = 0; i < count; ++i) {
            length[i] = int64_t(o->dashes[i]) * width;
            if (length[i] > 0) on = true;
        }
        if (count % 2) {
            for (int i = 0; i < count; ++i) length[count + i] = length[i];
            count *= 2;
        }
        Reset();
    }
    void Reset() {
        index = 0;
        remaining = length[0];
    }
    bool Drawn() const { return !on || (index & 1) == 0; }
};

struct Stroker {
    CGIContext *ctx;
    UdxDeviceOptions *gc;
    UdxDeviceOptions defaults;
    GduSegmentProc callback;
    void *user;
    const OutlineRecord *o;
    const uint8_t *nodes;
    const POINT *pts;
    int count;
    int level;
    int32_t miter;
    double lambda = 0;  // the mitre limit (MitreLimit)
    int tech = -1;
    int detail = 1;
    COLORREF color = 0;
    AffineMatrix A, B;
    Dashes dash;
    Corners corners;
    int orientation = 1;  // the sign of B's determinant: which way round the pieces run
    POINT *run = nullptr;  // a thin run, or the wide pieces gathered for one polygon call
    int runCount = 0;
    bool stopped = false;
    // Thin dashes wholly outside the DC's clip box (widened by the pen) are not drawn;
    // only the bounds a drawn one would have added are kept.
    bool cull = false;
    RECT view{};
    POINT pixel{1, 1};  // the span GduDrawPolylineOrPixel draws as a line

    // The current figure.
    int fs = 0, fe = 0;
    bool closed = false;
    POINT fwdFallback{}, backFallback{};

    bool Flattens() const { return ctx && tech != DT_PLOTTER && tech != DT_METAFILE; }
    int Flatten(const POINT *segment, POINT *out) {
        return GduFlattenBezierForContext(Flattens() ? ctx : nullptr, segment, out, level);
    }
    POINT Forward(int i) const { return ForwardIn(pts, i, fe, closed, fwdFallback); }
    POINT Backward(int i) const { return BackwardIn(pts, i, fs, closed, backFallback); }

    // Offset of one stroke side for a direction (zero for a zero direction). A segment's
    // direction is asked again as the next one's: the last answer is kept.
    POINT lastDirection{};
    Vec lastNormal{};
    bool lastScaled = false, haveLast = false;
    Vec Normal(POINT v, bool scale) {
        if (haveLast && scale == lastScaled && MtxSamePoint(v, lastDirection)) return lastNormal;
        lastDirection = v;
        lastScaled = scale;
        haveLast = true;
        if (scale) GduNormalize512(&v);
        MtxTransformPoints(&v, &A, 1);
        GduNibNormals(&v, 1);
        return lastNormal = Times(B, v);
    }

    // With a context the pieces of the stroke gather in the point buffer and go to the
    // device in one polygon call, filled by the winding rule: every piece runs the same
    // way round, so where they overlap they add up and their union is painted once. A
    // piece that folds back over itself (a curve tighter than the pen) would take away
    // from its neighbours there: it is filled alone.
    int batchPoints = 0, batchPolygons = 0;
    int32_t batchCounts[kBatchPolygons + 1];

    void Emit(const POINT *p, int n, bool alone) {
        if (n < 2 || stopped) return;
        if (!ctx) {
            if (callback && !callback(p, n, user)) stopped = true;
            return;
        }
        if (alone || n > kRunLimit) {
            const int32_t counts[2] = {n, 0};
            GduDrawPolygons(gc, p, counts, 1, static_cast<uint32_t>(n));
            return;
        }
        if (batchPoints + n > kRunLimit || batchPolygons == kBatchPolygons) Paint();
        std::memcpy(run + batchPoints, p, sizeof(POINT) * static_cast<size_t>(n));
        batchPoints += n;
        batchCounts[batchPolygons++] = n;
    }
    void Paint() {
        if (batchPolygons > 0) {
            batchCounts[batchPolygons] = 0;
            GduDrawPolygons(gc, run, batchCounts, batchPolygons, static_cast<uint32_t>(batchPoints));
        }
        batchPoints = batchPolygons = 0;
    }

    /* ---- thin ---- */
    void Append(const POINT &p) {
        if (runCount > 0 && MtxSamePoint(run[runCount - 1], p)) return;
        if (runCount >= kRunLimit) Flush(false, true);
        run[runCount++] = p;
    }
    // Draws the run; keepLast restarts it with its last point.
    void Flush(bool orPixel, bool keepLast = false) {
        if (runCount >= 2 && !stopped) {
            if (ctx) {
                if (orPixel)
                    GduDrawPolylineOrPixel(ctx, run, runCount, color);
                else
                    GduDrawPolyline(ctx, run, runCount);
            } else if (callback && !callback(run, runCount, user)) {
                stopped = true;
            }
        }
        if (keepLast && runCount > 0) {
            run[0] = run[runCount - 1];
            runCount = 1;
        } else {
            runCount = 0;
        }
    }

    POINT Direction(int i, bool atStart) const {
        return atStart ? MtxPointSub(pts[i], Forward(i)) : MtxPointSub(pts[i], Backward(i));
    }
    int Placement(int segmentEnd) const {
        return (NodeKind(nodes[segmentEnd]) == NODE_KIND_LINE || (o->flags & OUTLINE_ARROWS_AT_CURVES)) ? 0 : 1;
    }
    void StartArrow(POINT *current) {
        if (!ctx || !o->startArrow || fe == fs) return;
        POINT vectors[GDU_ARROW_VECTORS];
        const POINT d = Direction(fs, true);
        GduDrawArrowhead(gc, o->startArrow, &pts[fs + 1], current, &d, Placement(fs + 1), &A, &B,
                         GduFillPoints() + kArrowScratch, vectors, color, GDU_ARROW_START);
    }
    // Draws the end arrowhead with the node's point; the point the stroke ends at.
    POINT EndArrow(int i) {
        POINT end = pts[i];
        if (!ctx || !o->endArrow) return end;
        POINT vectors[GDU_ARROW_VECTORS];
        const POINT d = Direction(i, false);
        GduDrawArrowhead(gc, o->endArrow, &pts[i - 1], &end, &d, Placement(i), &A, &B, GduFillPoints() + kArrowScratch,
                         vectors, color, GDU_ARROW_END);
        return end;
    }
    POINT ShortenedEnd(int i, const POINT &from) const {
        POINT e = pts[i];
        if (i == fe && !closed && o->endArrow) {
            const POINT d = Direction(i, false);
            GduShortenForArrowhead(o->endArrow, &from, &e, d.x, d.y, &A, &B);
        }
        return e;
    }

    void BeginFigure(int n) {
        fs = n;
        fe = FigureEnd(nodes, n, count);
        closed = (nodes[n] & NODE_CLOSED) != 0;
        GduNextDistinctPoint(pts, nodes, n, count, &fwdFallback);
        GduLastDistinctPoint(pts, nodes, n, count, &backFallback);
        if (dash.on) dash.Reset();
    }

    // Walks the dash pattern along p->q drawn as s->e; onSplit(P, endsDrawn).
    template <class F> void Measure(const POINT &p, const POINT &q, POINT s, const POINT &e, F onSplit) {
        POINT v = MtxPointSub(q, p);
        MtxTransformPoints(&v, &A, 1);
        int64_t ahead = TruncLength(v);
        while (dash.remaining <= ahead && ahead != 0) {
            const double t = double(dash.remaining) / double(ahead);
            const POINT P = {s.x + GeoTruncate((e.x - s.x) * t), s.y + GeoTruncate((e.y - s.y) * t)};
            ahead -= dash.remaining;
            const bool endsDrawn = dash.Drawn();
            dash.index = dash.index + 1 >= dash.count ? 0 : dash.index + 1;
            dash.remaining = dash.length[dash.index];
            onSplit(P, endsDrawn);
            s = P;
            if (MtxSamePoint(P, e)) ahead = 0;
        }
        dash.remaining -= ahead;
    }

    void Thin() {
        if (!run) return;
        POINT cur = {0, 0};
        POINT piece[kLocal];
        for (int n = 0; n < count && !stopped; ++n) {
            const int kind = NodeKind(nodes[n]);
            if (kind == NODE_KIND_MOVE) {
                Flush(dash.on);
                BeginFigure(n);
                cur = pts[n];
                if (!closed) StartArrow(&cur);
                Append(cur);
                continue;
            }
            if (kind == NODE_KIND_CONTROL) continue;
            const bool last = n == fe && !closed;
            if (kind == NODE_KIND_LINE || n - 3 < fs) {
                const POINT e = ShortenedEnd(n, cur);
                if (dash.on) {
                    ThinDashPiece(pts[n - 1], pts[n], cur, e);
                } else {
                    Append(e);
                }
            } else {
                const int pieces = Flatten(pts + n - 3, piece);
                if (dash.on) {
                    POINT s = cur;
                    for (int k = 0; k < pieces; ++k) {
                        ThinDashPiece(piece[k], piece[k + 1], s, piece[k + 1]);
                        s = piece[k + 1];
                    }
                } else {
                    if (runCount + 32 >= kRunLimit) Flush(false, true);
                    for (int k = 0; k <= pieces; ++k) Append(piece[k]);
                }
            }
            cur = pts[n];
            if (last) {
                Flush(false);
                EndArrow(n);
            }
        }
        Flush(dash.on);
    }

    void SetUpCulling(int penPixels) {
        if (!ctx || !dash.on || tech == DT_METAFILE || tech == DT_PLOTTER) return;
        RECT r;
        if (GetClipBox(ctx->hdc, &r) == ERROR) return;
        POINT factor = {0, 0};
        if (GduDeviceScalingFactor(ctx->hdc, &factor) && factor.x >= 0 && factor.x < 16 && factor.y >= 0 &&
            factor.y < 16)
            pixel = {1 << factor.x, 1 << factor.y};
        const LONG m = std::max(0, penPixels) + 2 + std::max(pixel.x, pixel.y);
        view = {std::min(r.left, r.right) - m, std::min(r.top, r.bottom) - m, std::max(r.left, r.right) + m,
                std::max(r.top, r.bottom) + m};
        cull = true;
    }
    // Stands for drawing the dash a-b when it cannot show: true when it was handled.
    bool CulledDash(const POINT &a, const POINT &b) {
        if (!cull) return false;
        const POINT ab[2] = {a, b};
        POINT d[2];
        CGILPtoDP(ctx, ab, d, 2);
        const bool hidden = (d[0].x < view.left && d[1].x < view.left) || (d[0].x > view.right && d[1].x > view.right) ||
                            (d[0].y < view.top && d[1].y < view.top) || (d[0].y > view.bottom && d[1].y > view.bottom);
        if (!hidden) return false;
        if (std::abs(d[1].x - d[0].x) >= pixel.x || std::abs(d[1].y - d[0].y) >= pixel.y) {
            WorldRect bounds;
            GduGetDrawBounds(ctx, ab, 2, &bounds);
            GduAccumulateDrawnBounds(&bounds);
        }
        return true;
    }

    void ThinDashPiece(const POINT &p, const POINT &q, const POINT &s, const POINT &e) {
        Measure(p, q, s, e, [&](const POINT &P, bool endsDrawn) {
            if (endsDrawn) {
                if (runCount <= 1 && !stopped && CulledDash(runCount ? run[0] : s, P)) {
                    runCount = 0;
                    return;
                }
                if (runCount == 0) Append(s);
                Append(P);
                Flush(true);
            } else {
                runCount = 0;
                Append(P);
            }
        });
        if (dash.Drawn()) {
            if (runCount == 0) Append(s);
            Append(e);
        } else {
            runCount = 0;
        }
    }

    /* ---- wide ---- */
    POINT poly[2 * kLocal + 48];
    int polyCount = 0;
    bool folded = false;  // the band in poly runs back on itself somewhere

    // The stroke band over centres c[from..to] with offsets nm[from..to] (c[from] drawn
    // at firstPoint when given), the right side backwards, then the left side forwards.
    // A last centre repeated with the next segment's offset carries the bevel towards
    // it; on the outer side of the turn only: on the inner side the band ends at the
    // centre, where that corner would fold it back over itself when the segment is
    // shorter than the pen is wide (the next band covers the inner side).
    void Band(const POINT *c, const Vec *nm, int from, int to, const POINT *firstPoint) {
        polyCount = 0;
        folded = false;
        const POINT f = firstPoint ? *firstPoint : c[from];
        int inner = 0;  // the side whose bevel corner gives way to the centre
        if (to - from >= 2 && MtxSamePoint(c[to], c[to - 1])) {
            const Vec &in = nm[to - 1], &out = nm[to];
            const double turn = (in.x * out.y - in.y * out.x) * orientation;
            inner = turn > 0 ? -1 : turn < 0 ? 1 : 0;
        }
        for (int k = to; k > from; --k) poly[polyCount++] = k == to && inner < 0 ? c[k] : corners.At(c[k], nm[k], -1);
        poly[polyCount++] = corners.At(f, nm[from], -1);
        poly[polyCount++] = corners.At(f, nm[from], 1);
        for (int k = from + 1; k <= to; ++k) poly[polyCount++] = k == to && inner > 0 ? c[k] : corners.At(c[k], nm[k], 1);
        if (!ctx) return;
        for (int k = from; k < to && !folded; ++k) {
            const POINT &p = k == from ? f : c[k], &q = c[k + 1];
            const double dx = double(q.x) - p.x, dy = double(q.y) - p.y;
            for (int side = -1; side <= 1 && !folded; side += 2) {
                const double sx = dx + side * (nm[k + 1].x - nm[k].x), sy = dy + side * (nm[k + 1].y - nm[k].y);
                folded = sx * dx + sy * dy < 0;
            }
        }
    }
    void Cap(const POINT &at, const POINT &inner) {
        if (!detail) return;
        POINT out[40];
        const int n = LineCap(corners, ctx, o->cap, at, inner, A, B, out, level);
        Emit(out, n, false);
    }
    void Join(int i) {
        const bool cusp = ((nodes[i] >> 4) & 3) == NODE_TYPE_CUSP;
        if (!cusp || !detail || !dash.Drawn() || (i == fe && !closed)) return;
        const POINT b = Backward(i), f = Forward(i);
        polyCount += LineJoin(corners, ctx, o->join, b, pts[i], f, A, B, poly + polyCount, level, lambda);
    }

    // One segment: centres c[0..c-1] with offsets, the pieces between consecutive
    // centres up to pieces, tangents t[k] for the dash caps.
    void Segment(int i, POINT *c, Vec *nm, const POINT *t, int pieces, int used, const POINT *measureFrom,
                 const POINT *measureTo) {
        if (!dash.on) {
            Band(c, nm, 0, used - 1, nullptr);
        } else {
            POINT D = c[0];
            int j = 0;
            for (int k = 0; k < pieces && !stopped; ++k) {
                Measure(measureFrom[k], measureTo[k], c[k], c[k + 1], [&](const POINT &P, bool endsDrawn) {
                    if (endsDrawn) {
                        // The dash from D (piece j) to P (piece k).
                        POINT cc[kLocal + 2];
                        Vec nn[kLocal + 2];
                        int m = 0;
                        cc[m] = D;
                        nn[m++] = nm[j];
                        for (int q = j + 1; q <= k; ++q) {
                            cc[m] = c[q];
                            nn[m++] = nm[q];
                        }
                        cc[m] = P;
                        nn[m++] = nm[k];
                        Band(cc, nn, 0, m - 1, nullptr);
                        Emit(poly, polyCount, folded);
                        Cap(P, MtxPointSub(P, t[k]));
                    } else {
                        D = P;
                        j = k;
                        Cap(P, MtxPointAdd(P, t[k]));
                    }
                });
            }
            polyCount = 0;
            folded = false;
            if (dash.Drawn()) Band(c, nm, j, used - 1, &D);
        }
        Join(i);
        if (dash.Drawn()) Emit(poly, polyCount, folded);
        polyCount = 0;
    }

    /* ---- a solid figure of straight lines: the stroke as two rings ---- */
    // The bands of the segments and their joins, painted by the winding rule, add up to
    // one ring along each side: the side the path turns away from runs over the join
    // (the mitre's point, or the bevel's two corners), the other cuts the corner where
    // its two edges cross, or runs through the centre where a segment is too short for
    // that. The side of the offsets runs forwards, the other side backwards, so that
    // they add up as the bands do: a closed figure's two rings leave its inside out, an
    // open one's are one polygon, its ends' caps beside it.
    static constexpr int kSideLimit = 3900;  // points of one side in the scratch behind the batch

    // A segment's nib normal (as the join measures it) and its offset, the same normal
    // back in page units.
    struct Side {
        POINT nib;
        Vec offset;
    };
    Side SegmentSide(const POINT &from, const POINT &to) const {
        Side s;
        s.nib = MtxPointSub(to, from);
        if (!roundNib) MtxTransformPoints(&s.nib, &A, 1);
        GduNibNormals(&s.nib, 1);
        s.offset = Times(B, s.nib);
        return s;
    }

    bool roundNib = false;  // A is the identity: page vectors are nib vectors
    POINT *plus = nullptr, *minus = nullptr;
    int plusCount = 0, minusCount = 0;
    void Put(POINT *side, int *n, const POINT &p) {
        if (*n > 0 && MtxSamePoint(side[*n - 1], p)) return;
        side[(*n)++] = p;
    }

    // The corner at v between the segments p-v and v-q.
    void Corner(const POINT &p, const POINT &v, const POINT &q, const Side &in, const Side &out, bool cusp) {
        const Vec &n0 = in.offset, &n1 = out.offset;
        const double turn = (n0.x * n1.y - n0.y * n1.x) * orientation;
        if (turn == 0) {
            Put(plus, &plusCount, corners.At(v, n0, 1));
            Put(plus, &plusCount, corners.At(v, n1, 1));
            Put(minus, &minusCount, corners.At(v, n0, -1));
            Put(minus, &minusCount, corners.At(v, n1, -1));
            return;
        }
        const int inner = turn > 0 ? -1 : 1;
        POINT *outerSide = inner < 0 ? plus : minus, *innerSide = inner < 0 ? minus : plus;
        int *outerCount = inner < 0 ? &plusCount : &minusCount, *innerCount = inner < 0 ? &minusCount : &plusCount;
        const POINT &g0 = in.nib, &g1 = out.nib;
        const double dot = double(g0.x) * g1.x + double(g0.y) * g1.y + 65536.0;
        Vec m{0, 0};
        bool crossing = !Zero(g0) && !Zero(g1) && dot > 65536.0 / 64;
        if (crossing) {
            const double k = 65536.0 / dot;
            m = Times(B, POINT{GeoTruncate((g0.x + g1.x) * k), GeoTruncate((g0.y + g1.y) * k)});
        }
        const double cross = double(g0.y) * g1.x - double(g0.x) * g1.y;
        const bool mitre = crossing && cusp && detail && o->join == 0 && !(-lambda < cross && cross < lambda) &&
                           (cross < 0 ? 1 : -1) == -inner;
        if (mitre) {
            Put(outerSide, outerCount, corners.At(v, m, -inner));
        } else {
            Put(outerSide, outerCount, corners.At(v, n0, -inner));
            Put(outerSide, outerCount, corners.At(v, n1, -inner));
        }
        // The inner edges cross within both segments: the crossing is the corner.
        if (crossing) {
            const double dx = inner * m.x, dy = inner * m.y;
            const double ax = double(p.x) - v.x, ay = double(p.y) - v.y, bx = double(q.x) - v.x, by = double(q.y) - v.y;
            const double ta = dx * ax + dy * ay, tb = dx * bx + dy * by;
            if (ta >= 0 && tb >= 0 && ta <= ax * ax + ay * ay && tb <= bx * bx + by * by) {
                Put(innerSide, innerCount, corners.At(v, m, inner));
                return;
            }
        }
        Put(innerSide, innerCount, corners.At(v, n0, inner));
        Put(innerSide, innerCount, v);
        Put(innerSide, innerCount, corners.At(v, n1, inner));
    }

    // Strokes the current figure as rings when it is one for them; false leaves it to
    // the bands.
    bool Rings() {
        if (!ctx || dash.on || (detail && o->join == 1) || (!closed && (o->startArrow || o->endArrow))) return false;
        if (closed && !MtxSamePoint(pts[fs], pts[fe])) return false;
        int vertices = 1;
        for (int i = fs + 1; i <= fe; ++i) {
            if (NodeKind(nodes[i]) != NODE_KIND_LINE) return false;
            vertices += !MtxSamePoint(pts[i], pts[i - 1]);
        }
        if (closed) --vertices;
        if (vertices < (closed ? 3 : 2) || 5 * vertices + 4 > kRunLimit) return false;
        plus = GduFillPoints() + kArrowScratch;
        minus = plus + kSideLimit;
        plusCount = minusCount = 0;
        auto cusp = [&](int i) { return ((nodes[i] >> 4) & 3) == NODE_TYPE_CUSP; };
        // Walks the distinct points from the first: i ends on the first node of the next.
        auto next = [&](int i, bool *anyCusp) {
            const POINT at = pts[i];
            for (; i <= fe && MtxSamePoint(pts[i], at); ++i) *anyCusp = *anyCusp || (i > fs && cusp(i));
            return i;
        };
        bool cuspHere = false;
        int i = next(fs, &cuspHere);
        POINT v = pts[fs];
        Side in{};
        if (closed) {
            for (int j = fe; j > fs && MtxSamePoint(pts[j], v); --j) cuspHere = cuspHere || cusp(j);
            in = SegmentSide(backFallback, v);
        }
        const POINT first = v;
        const Side closing = in;
        POINT previous = closed ? backFallback : v;
        for (int k = 0; k < vertices; ++k) {
            const bool last = k == vertices - 1;
            POINT following{};
            bool cuspNext = false;
            int after = i;
            if (!last) {
                following = pts[i];
                after = next(i, &cuspNext);
            } else if (closed) {
                following = first;
            }
            const bool end = last && !closed;
            const Side out = end ? in : (closed && last ? closing : SegmentSide(v, following));
            if (k == 0 && !closed) {
                Put(plus, &plusCount, corners.At(v, out.offset, 1));
                Put(minus, &minusCount, corners.At(v, out.offset, -1));
            } else if (end) {
                Put(plus, &plusCount, corners.At(v, in.offset, 1));
                Put(minus, &minusCount, corners.At(v, in.offset, -1));
            } else {
                Corner(previous, v, following, in, out, cuspHere);
            }
            previous = v;
            v = following;
            in = out;
            cuspHere = cuspNext;
            i = after;
        }
        if (!closed) {
            Cap(pts[fs], Forward(fs));
            Cap(pts[fe], MtxPointAdd(pts[fe], MtxPointSub(Backward(fe), pts[fe])));
        }
        const int total = plusCount + minusCount;
        if (batchPoints + total > kRunLimit || batchPolygons + 2 > kBatchPolygons) Paint();
        POINT *to = run + batchPoints;
        std::memcpy(to, plus, sizeof(POINT) * static_cast<size_t>(plusCount));
        for (int j = 0; j < minusCount; ++j) to[plusCount + j] = minus[minusCount - 1 - j];
        batchPoints += total;
        if (closed) {
            batchCounts[batchPolygons++] = plusCount;
            batchCounts[batchPolygons++] = minusCount;
        } else {
            batchCounts[batchPolygons++] = total;
        }
        return true;
    }

    void Wide() {
        POINT cur = {0, 0};
        for (int n = 0; n < count && !stopped; ++n) {
            const int kind = NodeKind(nodes[n]);
            if (kind == NODE_KIND_MOVE) {
                BeginFigure(n);
                cur = pts[n];
                if (fe != fs && Rings()) {
                    n = fe;
                    continue;
                }
                if ((closed && !dash.on) || fe == fs) continue;
                if (!closed && ctx && o->startArrow) {
                    Paint();
                    StartArrow(&cur);
                }
                if (dash.Drawn()) Cap(cur, Forward(n));
                continue;
            }
            if (kind == NODE_KIND_CONTROL) continue;
            const bool last = n == fe && !closed;
            if (kind == NODE_KIND_LINE || n - 3 < fs) {
                const POINT e = ShortenedEnd(n, cur);
                const POINT b = Backward(n);
                const Vec n0 = Normal(MtxPointSub(pts[n], pts[n - 1]), true);
                const Vec n1 = last ? Vec{0, 0} : Normal(MtxPointSub(Forward(n), pts[n]), true);
                POINT c[3] = {cur, e, e};
                Vec nm[3] = {n0, n0, n1};
                const POINT t[1] = {MtxPointSub(pts[n], b)};
                const POINT from[1] = {pts[n - 1]}, to[1] = {pts[n]};
                Segment(n, c, nm, t, 1, 3, from, to);
            } else {
                const POINT *P = pts + n - 3;
                POINT q[kLocal + 1];
                const int pieces = Flatten(P, q);
                const int m = pieces + 1;
                POINT t[kLocal + 1];
                t[0] = MtxPointSub(P[1], P[0]);
                if (Zero(t[0])) t[0] = MtxPointSub(P[2], P[0]);
                GduNormalize512(&t[0]);
                t[m - 1] = MtxPointSub(P[3], P[2]);
                if (Zero(t[m - 1])) t[m - 1] = MtxPointSub(P[3], P[1]);
                GduNormalize512(&t[m - 1]);
                for (int k = 1; k < m - 1; ++k) {
                    t[k] = MtxPointSub(q[k + 1], q[k - 1]);
                    if (Zero(t[k])) t[k] = t[k - 1];
                }
                t[m] = last ? POINT{0, 0} : MtxPointSub(Forward(n), P[3]);
                GduNormalize512(&t[m]);
                q[m] = P[3];
                Vec nm[kLocal + 1];
                for (int k = 0; k <= m; ++k) nm[k] = Normal(t[k], false);
                const int used = Zero(nm[m]) ? m : m + 1;
                Segment(n, q, nm, t, m - 1, used, q, q + 1);
            }
            cur = pts[n];
            if (last && !stopped) {
                if (ctx && o->endArrow) Paint();
                POINT end = EndArrow(n);
                if (!ctx && NodeKind(nodes[n]) == NODE_KIND_LINE) end = ShortenedEnd(n, pts[n - 1]);
                if (dash.Drawn()) Cap(end, MtxPointAdd(end, MtxPointSub(Backward(n), pts[n])));
            }
        }
        Paint();
    }
};

}  // namespace

void GduPointSub(const POINT *a, const POINT *b, POINT *out) { *out = MtxPointSub(*a, *b); }
void GduPointAdd(const POINT *a, const POINT *b, POINT *out) { *out = MtxPointAdd(*a, *b); }

void GduNibNormals(POINT *vectors, int count) {
    for (int i = 0; i < count; ++i) {
        const POINT v = vectors[i];
        const int32_t L = TruncLength(v);
        if (L == 0) continue;
        vectors[i] = {GeoTruncate(256.0 * v.y / L), GeoTruncate(-256.0 * v.x / L)};
    }
}

void GduNormalize512(POINT *vector) {
    const POINT v = *vector;
    const int32_t L = TruncLength(v);
    if (L == 0) return;
    *vector = {GeoTruncate(512.0 * v.x / L), GeoTruncate(512.0 * v.y / L)};
}

void GduNextDistinctPoint(const POINT *points, const uint8_t *nodes, int index, int count, POINT *out) {
    for (int j = index + 1; j < count; ++j) {
        if (NodeKind(nodes[j]) == NODE_KIND_MOVE) {
            *out = points[j - 1];
            return;
        }
        if (!MtxSamePoint(points[j], points[index])) {
            *out = points[j];
            return;
        }
    }
    *out = points[count - 1];
}

void GduLastDistinctPoint(const POINT *points, const uint8_t *nodes, int start, int count, POINT *out) {
    const int e = FigureEnd(nodes, start, count);
    for (int j = e - 1; j >= start; --j) {
        if (!MtxSamePoint(points[j], points[e])) {
            *out = points[j];
            return;
        }
    }
    *out = points[start];
}

void GduForwardTangentPoint(const POINT *points, const uint8_t *nodes, int index, int count, const POINT *fallback,
                            POINT *out) {
    const int s = FigureStart(nodes, index);
    *out = ForwardIn(points, index, FigureEnd(nodes, s, count), (nodes[s] & NODE_CLOSED) != 0, *fallback);
}

void GduBackwardTangentPoint(const POINT *points, const uint8_t *nodes, int index, const POINT *fallback,
                             POINT *out) {
    const int s = FigureStart(nodes, index);
    *out = BackwardIn(points, index, s, (nodes[s] & NODE_CLOSED) != 0, *fallback);
}

void GduNibMatrices(AffineMatrix *a, AffineMatrix *b, const OutlineRecord *outline, int detail) {
    MtxIdentity(a);
    MtxIdentity(b);
    const int s = outline->stretch;
    if (s == 0) return;
    AffineMatrix n, b0;
    MtxIdentity(&n);
    MtxIdentity(&b0);
    const double w = outline->width;
    if (detail && s != 100) {
        MtxRotate(&n, -outline->angle);
        MtxScaleAbout(&n, 100.0 / s, 1.0, 0, 0);
        MtxScaleAbout(&b0, s / 100.0, 1.0, 0, 0);
        MtxRotate(&b0, outline->angle);
    }
    MtxScaleAbout(&b0, w / 512.0, w / 512.0, 0, 0);
    // The record's matrix counts only while its bit says it is valid (and invertible).
    AffineMatrix t, inverse;
    MtxIdentity(&t);
    if (outline->flags & OUTLINE_NIB_TRANSFORMED) {
        t = outline->transform;
        t.tx = t.ty = 0;
        inverse = t;
        if (!MtxInvert(&inverse)) MtxIdentity(&t);
    }
    inverse = t;
    MtxInvert(&inverse);
    *a = inverse;
    MtxConcat(a, &n);
    *b = b0;
    MtxConcat(b, &t);
}

int GduDrawPolylineOrPixel(CGIContext *ctx, const POINT *points, int count, COLORREF color) {
    if (count < 1) return 1;
    if (GduDeviceTechnology(ctx->hdc) == DT_METAFILE) return GduDrawPolyline(ctx, points, count);
    POINT factor = {0, 0};
    int limX = 1, limY = 1;
    if (GduDeviceScalingFactor(ctx->hdc, &factor) && factor.x >= 0 && factor.x < 16 && factor.y >= 0 && factor.y < 16) {
        limX = 1 << factor.x;
        limY = 1 << factor.y;
    }
    POINT first;
    CGILPtoDP(ctx, points, &first, 1);
    for (int i = 1; i < count; ++i) {
        POINT p;
        CGILPtoDP(ctx, points + i, &p, 1);
        if (std::abs(p.x - first.x) >= limX || std::abs(p.y - first.y) >= limY) return GduDrawPolyline(ctx, points, count);
    }
    CGISetPixel(ctx, points[0].x, points[0].y, color);
    return 1;
}

int GduRoundCap(CGIContext *ctx, const POINT *end, const POINT *inner, const AffineMatrix *a, const AffineMatrix *b,
                POINT *out, int level) {
    return RoundCap(Corners{}, ctx, *end, *inner, *a, *b, out, level);
}

int GduLineCap(CGIContext *ctx, int cap, const POINT *end, const POINT *inner, const AffineMatrix *a,
               const AffineMatrix *b, POINT *out, int level) {
    return LineCap(Corners{}, ctx, cap, *end, *inner, *a, *b, out, level);
}

int GduLineJoin(CGIContext *ctx, int join, const POINT *previous, const POINT *node, const POINT *next,
                const AffineMatrix *a, const AffineMatrix *b, POINT *out, int level, int32_t miterLimit) {
    return LineJoin(Corners{}, ctx, join, *previous, *node, *next, *a, *b, out, level, MitreLimit(miterLimit));
}

int GduThinPenStyle(UdxDeviceOptions *gc, const OutlineRecord *outline, int *pixels, COLORREF *color) {
    if (!gc || !gc->cgi || !outline || outline->startArrow || outline->endArrow) return 0;
    Dashes dash;
    dash.Setup(outline, gc->cgi);
    int32_t thinWidth = 0;
    if (dash.on || GduOutlineIsWide(gc->cgi, outline, &thinWidth)) return 0;
    const int width = CGIScaleLPtoDPX(gc->cgi, thinWidth);
    if (width < 0) return 0;
    *pixels = width;
    *color = GduDeviceColorRef(gc, &outline->color, gc->brushMode == 2 ? 1 : 0);
    return 1;
}

int GduDrawOutline(CGIContext *ctx, const uint8_t *nodes, const POINT *points, int count,
                   const OutlineRecord *outline, int level, int32_t miterLimit, GduSegmentProc callback, void *user) {
    if (!outline || count < 0 || (count > 0 && (!nodes || !points))) return 0;
    Stroker s{};
    s.ctx = ctx;
    s.callback = callback;
    s.user = user;
    s.o = outline;
    s.nodes = nodes;
    s.pts = points;
    s.count = count;
    s.level = level;
    s.miter = miterLimit;
    s.run = GduFillPoints();
    if (!s.run) return 0;
    PalContext *palette = nullptr;
    int brushMode = 0;
    if (ctx) {
        s.gc = static_cast<UdxDeviceOptions *>(user);
        if (!s.gc) {
            std::memset(&s.defaults, 0, sizeof s.defaults);
            s.defaults.cgi = ctx;
            s.defaults.outlineDetail = 1;
            s.defaults.polyFillMode = ALTERNATE;
            s.defaults.flattenLevel = level;
            s.defaults.miterLimit = miterLimit;
            s.gc = &s.defaults;
        }
        s.detail = s.gc->outlineDetail;
        palette = s.gc->palette;
        brushMode = s.gc->brushMode;
        s.tech = GduDeviceKind(ctx->hdc);
        s.color = ClrToTechnologyColorRef(palette, GduGdiTechnology(ctx->hdc), &outline->color, brushMode == 2 ? 1 : 0);
    }
    int32_t thinWidth = 0;
    const bool wide = GduOutlineIsWide(ctx, outline, &thinWidth) != 0;
    GduNibMatrices(&s.A, &s.B, outline, s.detail);
    s.orientation = s.B.a * s.B.d - s.B.b * s.B.c < 0 ? -1 : 1;
    s.roundNib = MtxIsIdentity(&s.A) != 0;
    s.corners.Set(ctx, ctx && s.tech != DT_PLOTTER && s.tech != DT_METAFILE);
    s.lambda = MitreLimit(miterLimit);
    s.dash.Setup(outline, ctx);

    if (!wide) {
        HPEN pen = nullptr;
        HBRUSH brush = nullptr;
        if (ctx) {
            pen = CreatePen(PS_SOLID, CGIScaleLPtoDPX(ctx, thinWidth), s.color);
            // The brush serves only the filled areas of arrowheads.
            const bool arrows = outline->startArrow || outline->endArrow;
            if (arrows) brush = ClrCreateBrush(palette, ctx->hdc, &outline->color, brushMode);
            if (!pen || (arrows && !brush)) {
                if (pen) DeleteObject(pen);
                if (brush) DeleteObject(brush);
                return 0;
            }
            SelectObject(ctx->hdc, pen);
            if (brush) SelectObject(ctx->hdc, brush);
        }
        s.SetUpCulling(ctx ? CGIScaleLPtoDPX(ctx, thinWidth) : 0);
        s.Thin();
        if (ctx) {
            SelectObject(ctx->hdc, GetStockObject(NULL_PEN));
            SelectObject(ctx->hdc, GetStockObject(WHITE_BRUSH));
            DeleteObject(pen);
            if (brush) DeleteObject(brush);
        }
    } else {
        HBRUSH brush = nullptr;
        if (ctx) {
            brush = ClrCreateBrush(palette, ctx->hdc, &outline->color, brushMode);
            if (!brush) return 0;
            SelectObject(ctx->hdc, GetStockObject(NULL_PEN));
            SelectObject(ctx->hdc, brush);
            SetPolyFillMode(ctx->hdc, WINDING);
        }
        s.Wide();
        if (ctx) {
            SelectObject(ctx->hdc, GetStockObject(WHITE_BRUSH));
            DeleteObject(brush);
        }
    }
    return s.stopped ? 0 : 1;
}
