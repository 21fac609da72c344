/* Outline rendering: thin pens as polylines, wide pens as filled polygons. */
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

// Strokes a path of nodes with an outline record's pen: thin pens become polyline runs, wide ones
// filled polygons for bands, caps and joins. GduDrawOutline sets up one Stroker with its nib
// matrices and dash pattern, selects the GDI objects, then runs Thin or Wide, which walk the nodes
// figure by figure. Dash state carries from segment to segment and restarts with each figure.
// Output goes to the device context when there is one, otherwise to the caller's callback. The run
// lives in the library's shared point buffer, so the library must be started first.
constexpr int kRunLimit = 4000;     // points of one thin run before it is flushed
// Lies past the last slot a run can use (4000), so an arrowhead can be built without touching the
// run, and leaves 7900 of the buffer's 12000 points for the arrowhead.
constexpr int kArrowScratch = 4100; // the arrowheads work behind the run in the point buffer
constexpr int kLocal = 34;          // a flattened Bezier segment and one more

inline bool Zero(const POINT &p) { return p.x == 0 && p.y == 0; }

// The squares are taken in double, where 32-bit products could overflow. Whole-number vectors
// other than zero are at least 1 long, so a result of 0 marks a zero vector.
int32_t TruncLength(const POINT &v) { return GeoTruncate(std::hypot(double(v.x), double(v.y))); }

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

// Coincident points are skipped, since they give no direction. If nothing distinct follows, a
// closed figure goes on to its fallback, the point past the seam. An open one returns its end
// point, which then equals the point asked about and makes a zero direction.
POINT ForwardIn(const POINT *points, int index, int end, bool closed, const POINT &fallback) {
    for (int j = index + 1; j <= end; ++j)
        if (!MtxSamePoint(points[j], points[index])) return points[j];
    return closed ? fallback : points[end];
}
// The mirror of ForwardIn: at the start of an open figure the answer is the point itself, so the
// caller's difference is zero.
POINT BackwardIn(const POINT *points, int index, int start, bool closed, const POINT &fallback) {
    for (int j = index - 1; j >= start; --j)
        if (!MtxSamePoint(points[j], points[index])) return points[j];
    return closed ? fallback : points[start];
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
    // True only when some element is longer than zero. Measure relies on this: a pattern of zeros
    // alone would never use up a segment's length.
    bool on = false;
    int count = 0;
    // Room for ten elements run twice, in 64 bits because an element is multiplied by the pen
    // width.
    int64_t length[20] = {};
    int index = 0;
    int64_t remaining = 0;
    // A missing flag or a count outside 1 to 10 leaves the stroke solid. For example, elements 2,
    // 1, 1 with a width of 5 become 10, 5, 5, 10, 5, 5 and a count of 6.
    void Setup(const OutlineRecord *o, CGIContext *ctx) {
        on = false;
        if (!(o->flags & OUTLINE_DASHED) || o->dashCount < 1 || o->dashCount > 10) return;
        const int64_t width = std::max<int64_t>(o->width, ctx ? GduDevicePixelSpan(ctx) : 0);
        // Without a context there is no pixel span to fall back on, so a pen of zero width is then
        // drawn solid.
        if (width <= 0) return;
        count = o->dashCount;
        for (int i = 0; i < count; ++i) {
            length[i] = int64_t(o->dashes[i]) * width;
            if (length[i] > 0) on = true;
        }
        // Drawn goes by the parity of the index, which wraps to 0 at count. With an odd count the
        // last dash would run straight into the first one.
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
    // A solid stroke counts as drawn throughout, so the code for caps, joins and bands needs no
    // separate case for it.
    bool Drawn() const { return !on || (index & 1) == 0; }
};

// The state of one stroke. A null ctx means that the output goes to callback. BeginFigure must
// have run for the current figure before Forward, Backward or ShortenedEnd is used.
struct Stroker {
    CGIContext *ctx;
    UdxDeviceOptions *gc;
    // When the caller gives no options, gc points into this very object, so a Stroker must not be
    // copied or moved once it is set up.
    UdxDeviceOptions defaults;
    GduSegmentProc callback;
    void *user;
    const OutlineRecord *o;
    const uint8_t *nodes;
    const POINT *pts;
    int count;
    int level;
    int32_t miter;
    int tech = -1;
    // Zero leaves out caps and joins, and makes the nib ignore its stretch and angle.
    int detail = 1;
    COLORREF color = 0;
    AffineMatrix A, B;
    Dashes dash;
    // Borrowed from the library's buffers, never freed here.
    POINT *run = nullptr;
    int runCount = 0;
    // Set when the callback returns 0. The walks then end and GduDrawOutline returns 0.
    bool stopped = false;
    // Thin dashes wholly outside the DC's clip box (widened by the pen) are not drawn;
    // only the bounds a drawn one would have added are kept.
    bool cull = false;
    RECT view{};
    POINT pixel{1, 1};  // the span GduDrawPolylineOrPixel draws as a line

    // The current figure.
    int fs = 0, fe = 0;
    bool closed = false;
    // The neighbours across the seam of a closed figure, found once for each figure by
    // BeginFigure.
    POINT fwdFallback{}, backFallback{};

    bool Flattens() const { return ctx && tech != DT_PLOTTER && tech != DT_METAFILE; }
    // Returns the number of pieces; out receives one point more than that. No context is handed on
    // for plotters, metafiles and callback output, the same choice GduRoundCap makes for its
    // curve.
    int Flatten(const POINT *segment, POINT *out) {
        return GduFlattenBezierForContext(Flattens() ? ctx : nullptr, segment, out, level);
    }
    POINT Forward(int i) const { return ForwardIn(pts, i, fe, closed, fwdFallback); }
    POINT Backward(int i) const { return BackwardIn(pts, i, fs, closed, backFallback); }

    // Offset of one stroke side for a direction (zero for a zero direction).
    POINT Normal(POINT v, bool scale) const {
        // A takes the direction into nib space, where the perpendicular is 256 long, and B brings
        // it back as half a pen width. With a plain nib 20 wide, (100, 0) becomes (512, 0), then
        // (0, -256), then (0, -10). Scaling to 512 first keeps short vectors from losing their
        // length to truncation.
        if (scale) GduNormalize512(&v);
        MtxTransformPoints(&v, &A, 1);
        GduNibNormals(&v, 1);
        MtxTransformPoints(&v, &B, 1);
        return v;
    }

    void Emit(const POINT *p, int n) {
        if (n < 2 || stopped) return;
        if (ctx) {
            const int32_t counts[2] = {n, 0};
            GduDrawPolygons(gc, p, counts, 1, static_cast<uint32_t>(n));
        } else if (callback && !callback(p, n, user)) {
            stopped = true;
        }
    }

    /* ---- thin ---- */
    void Append(const POINT &p) {
        // Repeated points are dropped. A full run is drawn and restarted from its last point, so
        // the line continues without a break.
        if (runCount > 0 && MtxSamePoint(run[runCount - 1], p)) return;
        if (runCount >= kRunLimit) Flush(false, true);
        run[runCount++] = p;
    }
    // Draws the run; keepLast restarts it with its last point.
    void Flush(bool orPixel, bool keepLast = false) {
        // A run of a single point draws nothing. Dashes pass orPixel so that one shorter than a
        // pixel still leaves a mark.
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

    // Points out of the path at both ends: the node minus its nearest distinct neighbour inside
    // the figure.
    POINT Direction(int i, bool atStart) const {
        return atStart ? MtxPointSub(pts[i], Forward(i)) : MtxPointSub(pts[i], Backward(i));
    }
    int Placement(int segmentEnd) const {
        return (NodeKind(nodes[segmentEnd]) == NODE_KIND_LINE || (o->flags & OUTLINE_ARROWS_AT_CURVES)) ? 0 : 1;
    }
    void StartArrow(POINT *current) {
        // A figure of one node has no pts[fs + 1] and no direction, so it gets no arrowhead. The
        // caller starts its stroke at current, which is handed over by address so that the
        // arrowhead can move it.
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
        // Only the last node of an open figure with an end arrow is pulled back; other nodes are
        // returned as they are. Nothing is drawn here, so the line can be finished before EndArrow
        // adds the head.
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
        // Each figure begins with a full first dash, whatever was left over from the one before.
        if (dash.on) dash.Reset();
    }

    // Walks the dash pattern along p->q drawn as s->e; onSplit(P, endsDrawn).
    template <class F> void Measure(const POINT &p, const POINT &q, POINT s, const POINT &e, F onSplit) {
        // Length is measured on the true segment p to q in nib space, while the split points are
        // placed on s to e, which an arrowhead may have shortened. Example: dash 50, gap 25,
        // segment 100. Splits fall at 50 and 75, and the next dash keeps 25 for the following
        // segment.
        POINT v = MtxPointSub(q, p);
        MtxTransformPoints(&v, &A, 1);
        int64_t ahead = TruncLength(v);
        // An element that ends exactly at the segment's end is split off here. The test for zero
        // keeps elements of no length from cycling on when no length is left.
        while (dash.remaining <= ahead && ahead != 0) {
            const double t = double(dash.remaining) / double(ahead);
            // The fraction is of what is left, not of the whole segment, because s moves up to
            // each split.
            const POINT P = {s.x + GeoTruncate((e.x - s.x) * t), s.y + GeoTruncate((e.y - s.y) * t)};
            ahead -= dash.remaining;
            // Must be read before the index moves on: it tells whether the element that has just
            // ended was a dash or a gap.
            const bool endsDrawn = dash.Drawn();
            dash.index = dash.index + 1 >= dash.count ? 0 : dash.index + 1;
            dash.remaining = dash.length[dash.index];
            onSplit(P, endsDrawn);
            s = P;
            // A split that lands on the drawn end leaves no room for more, so the rest of the
            // measured length is dropped.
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
            // Control points wait for their curve's end node, which reads back over the three
            // points before it.
            if (kind == NODE_KIND_CONTROL) continue;
            const bool last = n == fe && !closed;
            // A curve node with fewer than three nodes before it in its figure is drawn as a
            // straight line. Reading n - 3 would reach into the previous figure or before the
            // array.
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
                    // The first piece is drawn from cur, which the start arrowhead may have moved,
                    // but is still measured from the curve's true start.
                    POINT s = cur;
                    for (int k = 0; k < pieces; ++k) {
                        ThinDashPiece(piece[k], piece[k + 1], s, piece[k + 1]);
                        s = piece[k + 1];
                    }
                } else {
                    // Drawing the run early keeps a curve's points, up to 33, together in one run:
                    // 3967 already there plus 33 just fill the 4000.
                    if (runCount + 32 >= kRunLimit) Flush(false, true);
                    for (int k = 0; k <= pieces; ++k) Append(piece[k]);
                }
            }
            cur = pts[n];
            if (last) {
                // The line is drawn before its arrowhead, so the head lies on top.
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
        // Dashes are kept a little beyond the clip box, for the pen's width and for rounding. A
        // pen of 3 pixels with a pixel span of 1 gives a margin of 3 + 2 + 1 = 6.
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
        // Hidden means that both ends lie beyond the same side. A dash that only passes a corner
        // outside is not caught and is drawn in the normal way.
        const bool hidden = (d[0].x < view.left && d[1].x < view.left) || (d[0].x > view.right && d[1].x > view.right) ||
                            (d[0].y < view.top && d[1].y < view.top) || (d[0].y > view.bottom && d[1].y > view.bottom);
        if (!hidden) return false;
        // The same test as in GduDrawPolylineOrPixel: only a dash that would have been drawn as a
        // line adds to the bounds.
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
                // Only a dash with no bend stored in the run is tested, since CulledDash looks at
                // two points. The run is emptied as if the dash had been drawn.
                if (runCount <= 1 && !stopped && CulledDash(runCount ? run[0] : s, P)) {
                    runCount = 0;
                    return;
                }
                if (runCount == 0) Append(s);
                Append(P);
                Flush(true);
            } else {
                // A gap has ended: whatever the run held is dropped and the next dash starts at P.
                runCount = 0;
                Append(P);
            }
        });
        // A dash still open at the segment's end stays in the run, so it turns the corner as one
        // polyline. Inside a gap the run is emptied, or a stray point would be joined to the next
        // dash.
        if (dash.Drawn()) {
            if (runCount == 0) Append(s);
            Append(e);
        } else {
            runCount = 0;
        }
    }

    /* ---- wide ---- */
    POINT poly[2 * kLocal + 48];
    // Points used in poly. Band puts in two for each centre, 68 for kLocal centres, which leaves
    // 48 for the join.
    int polyCount = 0;

    // The stroke band over centres c[from..to] with normals nm[from..to], the right
    // side backwards, then the left side forwards.
    void Band(const POINT *c, const POINT *nm, int from, int to, const POINT *firstPoint) {
        // Centres (0, 0) and (100, 0) with normals (0, -10) give (100, 10), (0, 10), (0, -10),
        // (100, -10). The last side closes across the far end, which is where Join adds its
        // points. firstPoint replaces the first centre but keeps that centre's normal, for a dash
        // that begins inside a piece.
        polyCount = 0;
        for (int k = to; k > from; --k) poly[polyCount++] = MtxPointSub(c[k], nm[k]);
        const POINT f = firstPoint ? *firstPoint : c[from];
        poly[polyCount++] = MtxPointSub(f, nm[from]);
        poly[polyCount++] = MtxPointAdd(f, nm[from]);
        for (int k = from + 1; k <= to; ++k) poly[polyCount++] = MtxPointAdd(c[k], nm[k]);
    }
    void Cap(const POINT &at, const POINT &inner) {
        if (!detail) return;
        POINT out[40];
        const int n = GduLineCap(ctx, o->cap, &at, &inner, &A, &B, out, level);
        Emit(out, n);
    }
    void Join(int i) {
        // Only cusp nodes get a join, and not in a gap or at the end of an open figure, where a
        // cap belongs. At the end of a closed figure Forward gives the point past the seam.
        const bool cusp = ((nodes[i] >> 4) & 3) == NODE_TYPE_CUSP;
        if (!cusp || !detail || !dash.Drawn() || (i == fe && !closed)) return;
        const POINT b = Backward(i), f = Forward(i);
        polyCount += GduLineJoin(ctx, o->join, &b, &pts[i], &f, &A, &B, poly + polyCount, level, miter);
    }

    // One segment: centres c[0..c-1] with normals, the pieces between consecutive
    // centres up to pieces, tangents t[k] for the dash caps.
    void Segment(int i, POINT *c, POINT *nm, const POINT *t, int pieces, int used, const POINT *measureFrom,
                 const POINT *measureTo) {
        // A solid segment is one band. With dashes, each dash that ends here is emitted with its
        // cap, and one still open is drawn up to the segment's end and taken up again by the next
        // segment.
        if (!dash.on) {
            Band(c, nm, 0, used - 1, nullptr);
        } else {
            POINT D = c[0];
            int j = 0;
            for (int k = 0; k < pieces && !stopped; ++k) {
                Measure(measureFrom[k], measureTo[k], c[k], c[k + 1], [&](const POINT &P, bool endsDrawn) {
                    if (endsDrawn) {
                        // The dash from D (piece j) to P (piece k).
                        POINT cc[kLocal + 2], nn[kLocal + 2];
                        // The dash bends at each centre it passes. From D in piece 1 to P in piece
                        // 3 the centres are D, c[2], c[3], P with the normals of pieces 1, 2, 3
                        // and 3.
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
                        Emit(poly, polyCount);
                        // The inner point lies behind P, so the cap faces forward into the gap. At
                        // the start of a dash the tangent is added instead, and the cap faces
                        // back.
                        Cap(P, MtxPointSub(P, t[k]));
                    } else {
                        D = P;
                        j = k;
                        Cap(P, MtxPointAdd(P, t[k]));
                    }
                });
            }
            // The finished dashes are already out. The buffer starts empty so that the join is
            // added only to the dash still open.
            polyCount = 0;
            if (dash.Drawn()) Band(c, nm, j, used - 1, &D);
        }
        Join(i);
        if (dash.Drawn()) Emit(poly, polyCount);
        polyCount = 0;
    }

    void Wide() {
        POINT cur = {0, 0};
        for (int n = 0; n < count && !stopped; ++n) {
            const int kind = NodeKind(nodes[n]);
            if (kind == NODE_KIND_MOVE) {
                BeginFigure(n);
                cur = pts[n];
                // A closed solid figure has no ends to cap, and a figure of one node has no
                // direction.
                if ((closed && !dash.on) || fe == fs) continue;
                if (!closed) StartArrow(&cur);
                if (dash.Drawn()) Cap(cur, Forward(n));
                continue;
            }
            if (kind == NODE_KIND_CONTROL) continue;
            const bool last = n == fe && !closed;
            if (kind == NODE_KIND_LINE || n - 3 < fs) {
                const POINT e = ShortenedEnd(n, cur);
                const POINT b = Backward(n);
                // Directions come from the true nodes, not from the shortened end, so an arrowhead
                // cannot tilt the band.
                const POINT n0 = Normal(MtxPointSub(pts[n], pts[n - 1]), true);
                const POINT n1 = last ? POINT{0, 0} : Normal(MtxPointSub(Forward(n), pts[n]), true);
                // The end point is listed twice, with the normal of this segment and of the next.
                // This fills the wedge on the outside of the turn, so a bevel needs no points of
                // its own from Join. At an open end the second normal is zero and adds just the
                // centre point.
                POINT c[3] = {cur, e, e}, nm[3] = {n0, n0, n1};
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
                // A control point lying on its end node gives no tangent, so the other control
                // point is used. The far end does the same.
                if (Zero(t[0])) t[0] = MtxPointSub(P[2], P[0]);
                GduNormalize512(&t[0]);
                t[m - 1] = MtxPointSub(P[3], P[2]);
                if (Zero(t[m - 1])) t[m - 1] = MtxPointSub(P[3], P[1]);
                GduNormalize512(&t[m - 1]);
                for (int k = 1; k < m - 1; ++k) {
                    t[k] = MtxPointSub(q[k + 1], q[k - 1]);
                    if (Zero(t[k])) t[k] = t[k - 1];
                }
                // Slot m is one past the flattened points: the end node again, with the direction
                // of the next segment, for the same wedge as on straight segments.
                t[m] = last ? POINT{0, 0} : MtxPointSub(Forward(n), P[3]);
                GduNormalize512(&t[m]);
                q[m] = P[3];
                POINT nm[kLocal + 1];
                for (int k = 0; k <= m; ++k) nm[k] = Normal(t[k], false);
                const int used = Zero(nm[m]) ? m : m + 1;
                Segment(n, q, nm, t, m - 1, used, q, q + 1);
            }
            cur = pts[n];
            if (last && !stopped) {
                POINT end = EndArrow(n);
                // Without a context no arrowhead is drawn and EndArrow returns the bare node, so
                // the shortened end is worked out again to put the cap where the band stopped.
                if (!ctx && NodeKind(nodes[n]) == NODE_KIND_LINE) end = ShortenedEnd(n, pts[n - 1]);
                if (dash.Drawn()) Cap(end, MtxPointAdd(end, MtxPointSub(Backward(n), pts[n])));
            }
        }
    }
};

// The pen of a thin stroke. A dash drawn with the platform's plain pen wider than a
// pixel gets its round ends, half the pen past each end of the dash: the gaps close up
// by a pen width and a pattern of short elements prints dashed but shows solid. Dashes
// end as the outline says instead, with the caps and joins PostScript and the drawing
// interface give them.
HPEN ThinPen(int width, COLORREF color, const OutlineRecord *o, int detail, bool dashed) {
    if (!dashed || width < 2) return CreatePen(PS_SOLID, width, color);
    static const DWORD kCaps[3] = {PS_ENDCAP_FLAT, PS_ENDCAP_ROUND, PS_ENDCAP_SQUARE};
    static const DWORD kJoins[3] = {PS_JOIN_MITER, PS_JOIN_ROUND, PS_JOIN_BEVEL};
    // A cap or join number above 2 falls back to flat or bevel, as does a stroke without detail.
    // The caller owns the pen and deletes it.
    const DWORD cap = detail && o->cap < 3 ? kCaps[o->cap] : PS_ENDCAP_FLAT;
    const DWORD join = detail && o->join < 3 ? kJoins[o->join] : PS_JOIN_BEVEL;
    const LOGBRUSH brush = {BS_SOLID, color, 0};
    return ExtCreatePen(PS_GEOMETRIC | PS_SOLID | cap | join, static_cast<DWORD>(width), &brush, 0, nullptr);
}

}  // namespace

void GduPointSub(const POINT *a, const POINT *b, POINT *out) { *out = MtxPointSub(*a, *b); }
void GduPointAdd(const POINT *a, const POINT *b, POINT *out) { *out = MtxPointAdd(*a, *b); }

// Works in place and turns (x, y) into (y, -x) at a length of 256; zero vectors stay as they are.
// The length is truncated, so short diagonals come out too long: (1, 1) has length 1 and gives
// (256, -256).
void GduNibNormals(POINT *vectors, int count) {
    for (int i = 0; i < count; ++i) {
        const POINT v = vectors[i];
        const int32_t L = TruncLength(v);
        if (L == 0) continue;
        vectors[i] = {GeoTruncate(256.0 * v.y / L), GeoTruncate(-256.0 * v.x / L)};
    }
}

// Makes short vectors long enough for GduNibNormals: (1, 1) becomes (512, 512), whose length of
// 724 then gives the normal (181, -181), close to 256 long.
void GduNormalize512(POINT *vector) {
    const POINT v = *vector;
    const int32_t L = TruncLength(v);
    if (L == 0) return;
    *vector = {GeoTruncate(512.0 * v.x / L), GeoTruncate(512.0 * v.y / L)};
}

// The search does not leave the figure: at the next move, or at the end of the path, the figure's
// last point is returned even if it equals the starting point.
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

// Searches back from the figure's last node for a point that differs from it. When a closed figure
// ends on its start, this is the neighbour before the start.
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

// A takes page directions into nib space and B takes nib offsets back to the page, scaled by width
// / 512, so a normal of 256 becomes half the width. A stretch of 50 doubles x in A and halves it
// in B. With a stretch of 0 both stay identity.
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
        // Only directions and offsets pass through these matrices, so a translation would shift
        // each of them wrongly.
        t.tx = t.ty = 0;
        inverse = t;
        // A matrix that cannot be inverted is replaced by identity, as A needs the inverse of what
        // B applies.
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
    // The factors are exponents: 2 means that a drawn pixel spans 4 device units. Values outside 0
    // to 15 are ignored, and the span stays 1.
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
    // GDI lines leave out their last pixel, so a run that stays within one pixel could vanish. It
    // is set as a pixel instead.
    CGISetPixel(ctx, points[0].x, points[0].y, color);
    return 1;
}

int GduRoundCap(CGIContext *ctx, const POINT *end, const POINT *inner, const AffineMatrix *a, const AffineMatrix *b,
                POINT *out, int level) {
    POINT n = MtxPointSub(*end, *inner);
    MtxTransformPoints(&n, a, 1);
    GduNibNormals(&n, 1);
    // With end and inner on the same spot there is no direction. A fixed one is used, so a dot
    // still gets its half circle.
    if (Zero(n)) n = {256, 0};
    // The outward direction is taken square to the normal in nib space, before B is applied, so
    // that a stretched or slanted nib shapes the cap too.
    POINT e = {-n.y, n.x};
    MtxTransformPoints(&n, b, 1);
    MtxTransformPoints(&e, b, 1);
    // One Bezier stands for the half circle. Its middle lies at 3/4 of the control arms, so arms
    // of 4/3 put the top of the cap one radius out.
    const POINT k = {GeoTruncate(4.0 * e.x / 3), GeoTruncate(4.0 * e.y / 3)};
    const POINT segment[4] = {MtxPointAdd(*end, n), MtxPointAdd(MtxPointAdd(*end, n), k),
                              MtxPointAdd(MtxPointSub(*end, n), k), MtxPointSub(*end, n)};
    const bool flattens = ctx && GduDeviceKind(ctx->hdc) != DT_PLOTTER && GduDeviceKind(ctx->hdc) != DT_METAFILE;
    return GduFlattenBezierForContext(flattens ? ctx : nullptr, segment, out, level) + 1;
}

int GduLineCap(CGIContext *ctx, int cap, const POINT *end, const POINT *inner, const AffineMatrix *a,
               const AffineMatrix *b, POINT *out, int level) {
    if (cap == 1) return GduRoundCap(ctx, end, inner, a, b, out, level);
    // A flat cap adds no points. A square one reaches half a width further: end (100, 0), inner
    // (0, 0) and width 20 give (100, -10), (110, -10), (110, 10), (100, 10).
    if (cap != 2) return 0;
    POINT v = MtxPointSub(*end, *inner);
    if (Zero(v)) v = {256, 0};
    MtxTransformPoints(&v, a, 1);
    GduNibNormals(&v, 1);
    POINT e = {-v.y, v.x};
    MtxTransformPoints(&v, b, 1);
    MtxTransformPoints(&e, b, 1);
    out[0] = MtxPointAdd(*end, v);
    out[1] = MtxPointAdd(out[0], e);
    out[2] = MtxPointAdd(MtxPointSub(*end, v), e);
    out[3] = MtxPointSub(*end, v);
    return 4;
}

int GduLineJoin(CGIContext *ctx, int join, const POINT *previous, const POINT *node, const POINT *next,
                const AffineMatrix *a, const AffineMatrix *b, POINT *out, int level, int32_t miterLimit) {
    if (join == 1) return GduRoundCap(ctx, node, previous, a, b, out, level);
    if (join != 0) return 0;
    // The limit is an angle in millionths of a degree: 10000000 is 10 degrees and gives about
    // 11380. The cross product below is 65536 times the sine of the turn, so turns within 10
    // degrees of straight on or straight back get no miter.
    const double lambda = 65536.0 * std::sin(GeoTruncate(miterLimit * 0.017453292519943) * 1e-6);
    POINT n0 = MtxPointSub(*node, *previous), n1 = MtxPointSub(*next, *node);
    MtxTransformPoints(&n0, a, 1);
    MtxTransformPoints(&n1, a, 1);
    GduNibNormals(&n0, 1);
    GduNibNormals(&n1, 1);
    if (Zero(n0) || Zero(n1)) return 0;
    const double cross = double(n0.y) * n1.x - double(n0.x) * n1.y;
    if (-lambda < cross && cross < lambda) return 0;
    // Scales the sum of both normals to the point where the outer edges meet. For a right angle
    // the normals (0, -256) and (256, 0) have a dot product of 0, so k is 1 and the tip is (256,
    // -256).
    const double k = 65536.0 / (double(n0.x) * n1.x + double(n0.y) * n1.y + 65536.0);
    POINT m = {GeoTruncate((n0.x + n1.x) * k), GeoTruncate((n0.y + n1.y) * k)};
    MtxTransformPoints(&n0, b, 1);
    MtxTransformPoints(&n1, b, 1);
    MtxTransformPoints(&m, b, 1);
    // The sign tells which side of the stroke is the outside of the turn, and the tip goes on that
    // side.
    if (cross < 0) {
        out[0] = MtxPointAdd(*node, n0);
        out[1] = MtxPointAdd(*node, m);
        out[2] = MtxPointAdd(*node, n1);
    } else {
        out[0] = MtxPointSub(*node, n1);
        out[1] = MtxPointSub(*node, m);
        out[2] = MtxPointSub(*node, n0);
    }
    return 3;
}

int GduThinPenStyle(UdxDeviceOptions *gc, const OutlineRecord *outline, int *pixels, COLORREF *color) {
    // Returns 1 only for strokes that one plain pen can draw: no arrowheads, no dashes, not wide.
    // On 0 the outputs are left untouched.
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
        // With a context, user holds the device options or null; without one, it is passed to the
        // callback unread.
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
    s.dash.Setup(outline, ctx);

    if (!wide) {
        HPEN pen = nullptr;
        HBRUSH brush = nullptr;
        if (ctx) {
            pen = ThinPen(CGIScaleLPtoDPX(ctx, thinWidth), s.color, outline, s.detail, s.dash.on);
            // The brush serves only the filled areas of arrowheads.
            const bool arrows = outline->startArrow || outline->endArrow;
            if (arrows) brush = ClrCreateBrush(palette, ctx->hdc, &outline->color, brushMode);
            // Both objects are checked before either is selected, so a failure leaves the device
            // context as it was.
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
            // GDI does not delete a pen that is still selected, so stock objects go in first. The
            // caller's earlier pen and brush are not put back.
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
            // A band overlaps itself on the inside of a turn. ALTERNATE would leave holes there,
            // WINDING fills them. The mode is not put back afterwards.
            SetPolyFillMode(ctx->hdc, WINDING);
        }
        s.Wide();
        if (ctx) {
            SelectObject(ctx->hdc, GetStockObject(WHITE_BRUSH));
            DeleteObject(brush);
        }
    }
    // Only a callback that stopped the walk gives 0 here; results of the drawing calls are not
    // collected.
    return s.stopped ? 0 : 1;
}
