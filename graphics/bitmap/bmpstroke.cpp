// Wide polylines. Every piece goes into one stencil so that overlapping pieces never
// paint a pixel twice. The stencil covers the stroke's box cut to the image: a sharp
// miter has no limit and its box can be far larger than anything painted (or than 32
// bits once supersampled), while the outside of the image is never painted anyway.
#include "graphics/bitmap/bmpstroke.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "graphics/bitmap/bmpblit.h"
#include "graphics/bitmap/bmpbrush.h"
#include "graphics/bitmap/bmpellipse.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpmask.h"
#include "graphics/bitmap/bmppoly.h"
#include "graphics/bitmap/bmpregion.h"

namespace {

// A point on one long side of a band and the side's unit direction. Two equal points give the
// direction 0, 0, which counts as parallel to any other.
struct SideLine {
    double ux, uy, x, y;
};

SideLine Side(const BmpPoint &a, const BmpPoint &b) {
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    const double len = std::sqrt(dx * dx + dy * dy);
    SideLine l = {0, 0, static_cast<double>(a.x), static_cast<double>(a.y)};
    if (len != 0) l.ux = dx / len, l.uy = dy / len;
    return l;
}

int32_t ToPixel(double v) { return static_cast<int32_t>(std::trunc(v + 0.5)); }

bool IntersectLines(BmpPoint *out, const SideLine &A, const SideLine &B) {
    const double det = B.ux * A.uy - A.ux * B.uy;
    if (det == 0) return false;
    const double t = ((B.y - A.y) * A.ux + (A.x - B.x) * A.uy) / det;
    out->x = ToPixel(B.x + t * B.ux);
    out->y = ToPixel(B.y + t * B.uy);
    return true;
}

// Symmetric about zero, so a segment taken backwards gets exactly the negated offset v.
int32_t RoundAway(double v) { return static_cast<int32_t>(v < 0 ? -std::floor(-v + 0.5) : std::floor(v + 0.5)); }

BmpPoint Add(BmpPoint a, BmpPoint b) { return {a.x + b.x, a.y + b.y}; }
BmpPoint Sub(BmpPoint a, BmpPoint b) { return {a.x - b.x, a.y - b.y}; }

// On an open line the last vertex is followed by the one before it. The segment then doubles back,
// BmpMiterJoin finds it parallel and JoinEnds gives the square end, which BmpStrokeBounds relies
// on for the final vertex.
int32_t NextVertex(int32_t i, int32_t n, bool closed) {
    if (closed) return (i + 1) % n;
    return i == n - 1 ? n - 2 : i + 1;
}

int FillQuad(BmpContext *ctx, BmpImage *stencil, const BmpPoint &a, const BmpPoint &b, const BmpPoint &c,
             const BmpPoint &d) {
    const BmpPoint q[4] = {a, b, c, d};
    return BmpFillPolygon(ctx, stencil, q, 4) != 0;
}

// The ellipse call takes no position, so the context's current point is moved first, and it is
// changed for later calls.
int Circle(BmpContext *ctx, BmpImage *stencil, const BmpPoint &at, int32_t width) {
    BmpMoveTo(ctx, &at);
    return BmpPaintEllipse(ctx, stencil, width, width) != 0;
}

// The join at vertex q for the bounds and the miter polygons: its end points, or the
// segment's own corners at q when the segments are parallel.
bool JoinEnds(const BmpPoint &r, const BmpPoint &q, const BmpPoint &s, int32_t width, BmpPoint end[2],
              BmpPoint carried[2]) {
    if (BmpMiterJoin(&r, &q, &s, end, carried, width)) return true;
    // corner[1] and corner[2] are the band's two corners at q, so the segment is cut off square
    // and the next one starts from the same pair.
    BmpSegmentQuad a;
    BmpSegmentQuadFor(&a, &r, &q, width);
    end[0] = a.corner[1];
    end[1] = a.corner[2];
    carried[0] = end[0];
    carried[1] = end[1];
    return false;
}

// c holds the two start points of the current polygon. The polygon runs from c to the end points
// of its join, and the join's carried points become the next c, so neighbouring polygons meet
// along the miter edge.
int MiterToStencil(BmpContext *ctx, BmpImage *stencil, const BmpPoint *p, int32_t n, int32_t width, bool closed) {
    BmpSegmentQuad first;
    BmpSegmentQuadFor(&first, &p[0], &p[1], width);
    if (n == 2) return FillQuad(ctx, stencil, first.corner[0], first.corner[1], first.corner[2], first.corner[3]);
    BmpPoint c[2] = {first.corner[0], first.corner[3]};
    if (closed) {
        BmpPoint end[2], unused[2];
        JoinEnds(p[n - 1], p[0], p[1], width, end, unused);
        c[0] = end[0], c[1] = end[1];
    }
    const int32_t segments = closed ? n : n - 1;
    for (int32_t i = 0; i < segments; ++i) {
        const int32_t qi = (i + 1) % n;
        const BmpPoint &r = p[i], &q = p[qi];
        BmpPoint end[2], next[2];
        if (!closed && i == segments - 1) {
            // The last vertex of an open polyline ends square.
            BmpSegmentQuad a;
            BmpSegmentQuadFor(&a, &r, &q, width);
            end[0] = a.corner[1], end[1] = a.corner[2];
            next[0] = end[0], next[1] = end[1];
        } else {
            const BmpPoint &s = p[NextVertex(qi, n, closed)];
            if (!JoinEnds(r, q, s, width, end, next)) {
                // Parallel: swap the carried points when the next segment turns back.
                BmpSegmentQuad b;
                BmpSegmentQuadFor(&b, &q, &s, width);
                auto rises = [](int32_t from, int32_t to) { return to > from; };
                // A band's corner order depends on its direction: for 0,0 to 10,0 to 4,0 with
                // width 3 the first band ends at 10,1 and 10,-1, while the second starts at 10,-1
                // and 10,1. x rises in the first and falls in the second, so the pair is swapped;
                // unswapped, the next quad's sides would cross.
                const bool turns = rises(c[0].x, end[0].x) != rises(b.corner[0].x, b.corner[1].x) ||
                                   rises(c[0].y, end[0].y) != rises(b.corner[0].y, b.corner[1].y);
                if (turns) next[0] = end[1], next[1] = end[0];
            }
        }
        if (!FillQuad(ctx, stencil, c[0], end[0], end[1], c[1])) return 0;
        c[0] = next[0], c[1] = next[1];
    }
    return 1;
}

}  // namespace

void BmpSegmentQuadFor(BmpSegmentQuad *quad, const BmpPoint *p0, const BmpPoint *p1, int32_t width) {
    const double dx = static_cast<double>(p1->x) - p0->x, dy = static_cast<double>(p1->y) - p0->y;
    BmpPoint v = {0, 0};
    if (dx != 0 || dy != 0) {
        // v is the segment's normal scaled to width - 1, since both edge rows belong to the band:
        // a horizontal segment of width 4 running right gets v = 0,3.
        const double s = (width - 1) / std::sqrt(dx * dx + dy * dy);
        v = {RoundAway(-dy * s), RoundAway(dx * s)};
    }
    // The shift rounds down, which makes the band independent of direction. With v.y = 3, h.y is 1
    // and the edges lie at 1 and 1 - 3 = -2; reversed, v.y = -3, h.y = -2 and the edges are -2 and
    // 1. Division by 2 would round toward zero and move the reversed band by one pixel.
    const BmpPoint h = {v.x >> 1, v.y >> 1};
    quad->v = v, quad->h = h;
    quad->corner[0] = Add(*p0, h);
    quad->corner[1] = Add(*p1, h);
    quad->corner[2] = Sub(Add(*p1, h), v);
    quad->corner[3] = Sub(Add(*p0, h), v);
}

// The join points are where matching long sides of the two bands cross. For 0,0 to 10,0 to 10,10
// with width 3, side y = 1 meets x = 9 at 9,1 and side y = -1 meets x = 11 at 11,-1.
int BmpMiterJoin(const BmpPoint *r, const BmpPoint *q, const BmpPoint *s, BmpPoint end[2], BmpPoint carried[2],
                 int32_t width) {
    BmpSegmentQuad A, B;
    BmpSegmentQuadFor(&A, r, q, width);
    BmpSegmentQuadFor(&B, q, s, width);
    const SideLine L1 = Side(A.corner[0], A.corner[1]), L2 = Side(A.corner[3], A.corner[2]);
    const SideLine L3 = Side(B.corner[0], B.corner[1]), L4 = Side(B.corner[3], B.corner[2]);
    const double c = L3.uy * L1.ux - L3.ux * L1.uy;
    if (c == 0) return 0;
    BmpPoint e1, e2;
    if (!IntersectLines(&e1, L1, L3) || !IntersectLines(&e2, L2, L4)) return 0;
    auto before = [](const BmpPoint &corner, const BmpPoint &e, const SideLine &l) {
        const double along = l.ux != 0 ? (corner.x - e.x) / l.ux : l.uy != 0 ? (corner.y - e.y) / l.uy : 0;
        return along < 0;
    };
    carried[0] = e1, carried[1] = e2;
    // For c > 0 the side from corner 0 to 1 is the inner one of the turn, otherwise that from 3 to
    // 2. If the next band ends before the inner crossing, this polygon is ended on that band's
    // other side instead, and the next one starts from its own square corners.
    if (c > 0) {
        if (before(B.corner[1], e1, L3) && IntersectLines(&e1, L1, L4))
            carried[0] = B.corner[0], carried[1] = B.corner[3];
    } else {
        if (before(B.corner[2], e2, L4) && IntersectLines(&e2, L2, L3))
            carried[0] = B.corner[0], carried[1] = B.corner[3];
    }
    end[0] = e1, end[1] = e2;
    return 1;
}

int BmpStrokeBounds(BmpRect *rect, const BmpPoint *points, int32_t count, int32_t width, uint32_t flags) {
    if (rect == nullptr || points == nullptr || count < 2) return 0;
    const bool closed = (flags & BMP_STROKE_CLOSED) && count > 2;
    std::vector<BmpPoint> all;
    BmpSegmentQuad first;
    BmpSegmentQuadFor(&first, &points[0], &points[1], width);
    all.push_back(first.corner[0]);
    all.push_back(first.corner[3]);
    // An open line has its two square start corners from above, so the loop begins at vertex 1; a
    // closed one also has a join at vertex 0.
    for (int32_t i = closed ? 0 : 1; i < count; ++i) {
        const int32_t prev = closed ? (i + count - 1) % count : i - 1;
        BmpPoint end[2], carried[2];
        JoinEnds(points[prev], points[i], points[NextVertex(i, count, closed)], width, end, carried);
        all.push_back(end[0]);
        all.push_back(end[1]);
    }
    return BmpPointsBounds(rect, all.data(), static_cast<int>(all.size()));
}

int BmpStrokeToStencil(BmpContext *ctx, BmpImage *stencil, const BmpPoint *p, int32_t n, int32_t width,
                       uint32_t flags) {
    if (ctx == nullptr || stencil == nullptr || p == nullptr || n < 2) return 0;
    const bool closed = (flags & BMP_STROKE_CLOSED) && n > 2;
    const int32_t segments = closed ? n : n - 1;
    // Keeps the four join bits, 2 + 4 + 8 + 16, and drops the closed flag.
    const uint32_t join = flags & 0x1E;
    if (join == BMP_JOIN_MITER) return MiterToStencil(ctx, stencil, p, n, width, closed);
    // Round joins put a disc on each vertex: this one at the start, then one at the end of each
    // segment. The ends of an open line become round as well.
    if (join == BMP_JOIN_ROUND && !Circle(ctx, stencil, p[0], width)) return 0;
    BmpSegmentQuad previous{};
    for (int32_t i = 0; i < segments; ++i) {
        BmpSegmentQuad quad;
        BmpSegmentQuadFor(&quad, &p[i], &p[(i + 1) % n], width);
        if (!FillQuad(ctx, stencil, quad.corner[0], quad.corner[1], quad.corner[2], quad.corner[3])) return 0;
        // The bevel piece spans the previous band's end corners and this band's start corners,
        // which fills the wedge on the outside of the turn. The first segment has no previous
        // band; a closed line gets that join after the loop.
        if (join == BMP_JOIN_BEVEL && i > 0 &&
            !FillQuad(ctx, stencil, previous.corner[1], previous.corner[2], quad.corner[3], quad.corner[0]))
            return 0;
        if (join == BMP_JOIN_ROUND && !Circle(ctx, stencil, p[(i + 1) % n], width)) return 0;
        previous = quad;
    }
    if (join == BMP_JOIN_BEVEL && closed) {
        BmpSegmentQuad firstQuad;
        BmpSegmentQuadFor(&firstQuad, &p[0], &p[1], width);
        if (!FillQuad(ctx, stencil, previous.corner[1], previous.corner[2], firstQuad.corner[3], firstQuad.corner[0]))
            return 0;
    }
    return 1;
}

int BmpStrokePolyline(BmpContext *ctx, BmpImage *image, const BmpPoint *points, int32_t count, int32_t width,
                      uint32_t flags) {
    if (ctx == nullptr || image == nullptr || points == nullptr || count < 2 || width < 1) return 0;
    const bool closed = flags & BMP_STROKE_CLOSED;
    if (width == 1) {
        std::vector<BmpPoint> line(points, points + count);
        if (closed) line.push_back(points[0]);
        return BmpDrawPolyline(ctx, image, line.data(), static_cast<int32_t>(line.size())) != 0;
    }
    const uint32_t join = flags & 0x1E;
    if (join != BMP_JOIN_NONE && join != BMP_JOIN_BEVEL && join != BMP_JOIN_ROUND && join != BMP_JOIN_MITER) return 0;

    std::vector<BmpPoint> p(static_cast<size_t>(count));
    BmpMapPointArray(p.data(), ctx, points, count);
    BmpRect box;
    if (join == BMP_JOIN_MITER) {
        if (!BmpStrokeBounds(&box, p.data(), count, width, flags)) return 0;
    } else {
        // Without miters no piece reaches further than width from its segment, so the inflated box
        // of the points covers the stroke.
        BmpPointsBounds(&box, p.data(), count);
        BmpInflateRect(&box, width, width);
    }
    const int64_t fullW = static_cast<int64_t>(box.right) - box.left + 1, fullH = static_cast<int64_t>(box.top) - box.bottom + 1;
    const int aa = ctx->antiAlias == 1;
    // Each pixel is sampled on an 8 x 8 grid, or on 4 x 4, with a quarter of the bits, once the
    // stroke's box exceeds 200 pixels in either direction.
    int f = aa ? (fullW > 200 || fullH > 200 ? 4 : 8) : 1;
    BmpRect whole, clip;
    BmpGetImageRect(&whole, image);
    if (!BmpIntersectRect(&clip, &box, &whole)) return 1;  // nothing of it inside the image
    // Stencil coordinates are 32-bit: points far outside the image supersample less (a
    // wrapped coordinate would draw the stroke somewhere else), and a stroke reaching
    // past half the 32-bit range is refused.
    int64_t reach = 0;
    for (const BmpPoint &q : p)
        reach = std::max({reach, static_cast<int64_t>(std::llabs(static_cast<int64_t>(q.x) - clip.left)),
                          static_cast<int64_t>(std::llabs(static_cast<int64_t>(q.y) - clip.bottom))});
    reach += width;
    // Half the range leaves space for the offsets the joins add. A reach of 200,000,000 at f = 8
    // would need 1,600,000,000, above the 1,073,741,823 allowed, so f becomes 4.
    const int64_t room = INT32_MAX / 2;
    while (f > 1 && reach * f > room) f /= 2;
    if (reach > room) return 0;
    const int32_t W = clip.right - clip.left + 1, H = clip.top - clip.bottom + 1;
    // The stencil's size in bytes, at one bit per sample, has to fit 31 bits.
    if (static_cast<int64_t>(W) * f * H * f / 8 > 0x7FFFFFFF) return 0;
    // Shifts the clip's left bottom corner to 0,0 and scales to samples; the width is scaled by
    // the same f when the stencil is drawn.
    for (BmpPoint &q : p) {
        q.x = static_cast<int32_t>((static_cast<int64_t>(q.x) - clip.left) * f);
        q.y = static_cast<int32_t>((static_cast<int64_t>(q.y) - clip.bottom) * f);
    }

    // The stencil has its own context: identity mapping, a uniform set-bit fill and the
    // caller's winding rule; the caller's opacity and merge mode apply to the one paint.
    BmpContext *sctx = BmpCreateStencilContext(ctx);
    BmpImage *stencil = sctx ? BmpCreate(BMP_MONO, W * f, H * f, 0, 0) : nullptr;
    BmpMask *mask = stencil && aa ? BmpCreateMask(W, H) : nullptr;
    int result = 0;
    if (stencil != nullptr && (!aa || mask != nullptr)) {
        BmpFillBytes(stencil, 0);
        const int drawn = BmpStrokeToStencil(sctx, stencil, p.data(), count, width * f, flags);
        if (!aa) {
            BmpPaintSpans(ctx, image, clip.left, clip.bottom, W, H, stencil, 0, 0, &ctx->backColor, 0);
            result = drawn;
        } else {
            // A long stroke's box is mostly empty: it is painted in bands of rows, each
            // only as wide as the coverage in it.
            std::vector<int32_t> spans(static_cast<size_t>(H) * 2);
            int painted = BmpMaskFromStencil(mask, stencil, f, spans.data());
            constexpr int32_t kBand = 16;
            for (int32_t y = 0; painted && y < H; y += kBand) {
                const int32_t rows = std::min(kBand, H - y);
                // The start values are reversed, so a band with no coverage keeps first > last and
                // is skipped.
                int32_t first = W, last = -1;
                for (int32_t r = y; r < y + rows; ++r)
                    first = std::min(first, spans[2 * r]), last = std::max(last, spans[2 * r + 1]);
                if (first <= last)
                    painted = BmpStampMask(ctx, image, clip.left + first, clip.bottom + y, last - first + 1, rows,
                                           mask, first, y, &ctx->backColor);
            }
            // A stencil that could not be drawn whole is a failed stroke, as without
            // anti-aliasing, whatever the paint of what was drawn reports.
            result = drawn ? painted : 0;
        }
    }
    BmpDestroyMask(mask);
    BmpDestroy(stencil);
    BmpDestroyContext(sctx);
    return result;
}
