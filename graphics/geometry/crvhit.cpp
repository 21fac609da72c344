// Segment crossings, rectangle hits and point containment on node-typed paths.
#include "graphics/geometry/crvhit.h"

#include <cmath>

#include "graphics/geometry/bezier.h"
#include "graphics/geometry/georound.h"
#include "base/base.h"

namespace {

// A positive result means v points to the left of u with y growing upwards, a negative one to its
// right, and 0 that the two are parallel or one has no length.
double Cross(double ux, double uy, double vx, double vy) { return ux * vy - uy * vx; }

// Either end of a segment may come first, since fmin and fmax sort each pair. Boxes that only
// touch still overlap, which keeps segments meeting at an end point in play.
bool BoxesOverlap(double x1, double y1, double x2, double y2, double x3, double y3, double x4, double y4) {
    return std::fmax(x1, x2) >= std::fmin(x3, x4) && std::fmax(x3, x4) >= std::fmin(x1, x2) &&
           std::fmax(y1, y2) >= std::fmin(y3, y4) && std::fmax(y3, y4) >= std::fmin(y1, y2);
}

// The sum is made in 64 bits so that a far-off crossing cannot wrap before GeoSaturate sees it.
int32_t Offset(int32_t base, double delta) {
    return GeoSaturate(static_cast<int64_t>(base) + GeoRound(delta));
}

// Chord points of a Bezier segment for the tests: BezPieceCount pieces, at most 32.
int SplitForTest(const POINT *segment, POINT *out) {
    int pieces = BezPieceCount(nullptr, segment);
    // The cap keeps the chord points, one more than the pieces, within the callers' arrays of 33.
    if (pieces > 32) pieces = 32;
    return BezSplitBezier(segment, out, pieces);
}

// Serves as a containment test: a box that stays the same after a union with another box already
// held it.
bool SameRect(const WorldRect &a, const WorldRect &b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
}

// Touches and crossings of a ray going up (+y) from a point, for the nesting test.
struct UpRay {
    int32_t x, y;
    // Touches are kept by side because a vertex on the ray may or may not be a real crossing. With
    // the point at (5,0), the edges (0,10)-(5,10) and (5,10)-(10,10) give one left and one right
    // touch, which together make a crossing. A peak whose two edges both come from the left gives
    // two left touches and no crossing.
    int crossings = 0, left = 0, right = 0;

    void Edge(const POINT &a, const POINT &b) {
        bool aOn = a.x == x, bOn = b.x == x;
        if (aOn || bOn) {
            // An end on the ray's line above the point touches it from the side of
            // the other end; an edge along the line counts nothing.
            if (aOn && !bOn && a.y > y) ++(b.x > x ? right : left);
            if (bOn && !aOn && b.y > y) ++(a.x > x ? right : left);
            return;
        }
        if ((a.x < x) == (b.x < x)) return;  // both on one side
        // The ends lie on opposite sides of the line and both above the point, so the edge must
        // cut the ray and no crossing has to be computed.
        if (a.y > y && b.y > y) {
            ++crossings;
            return;
        }
        // The endless ray is cut off at the edge's higher end, beyond which the edge cannot meet
        // it. GeoSegmentCross accepts end points, so the strict test on cy drops a meeting at the
        // point itself or below it.
        int32_t top = a.y > b.y ? a.y : b.y, cx, cy;
        if (GeoSegmentCross(a.x, a.y, b.x, b.y, x, y, x, top, &cx, &cy) && cy > y) ++crossings;
    }
};

}  // namespace

// Solves P1 + d1·s = P3 + d2·t by cross products. For (0,0)-(10,0) and (4,-5)-(4,5), den is 100, t
// is 50/100 = 0.5 and s is 40/100 = 0.4, so the point is (4,0).
int GeoSegmentIntersect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                        int32_t y4, int32_t *outX, int32_t *outY, int clip, float *s, float *t) {
    if (clip && !BoxesOverlap(x1, y1, x2, y2, x3, y3, x4, y4)) return 0;
    double d1x = static_cast<double>(x2) - x1, d1y = static_cast<double>(y2) - y1;
    double d2x = static_cast<double>(x4) - x3, d2y = static_cast<double>(y4) - y3;
    double den = Cross(d1x, d1y, d2x, d2y);
    // Parallel lines end here, including segments that lie on top of each other, so an overlap is
    // reported as no meeting.
    if (den == 0) return 0;
    double ex = static_cast<double>(x3) - x1, ey = static_cast<double>(y3) - y1;
    double tn = Cross(ex, ey, d1x, d1y);
    double tv = tn == 0 ? 0.0 : tn / den;
    if (clip && (tv < 0 || tv > 1)) return 0;
    // The point and t are stored before s is tested, so a clipped call can return 0 with these
    // outputs already overwritten.
    if (outX) *outX = Offset(x3, d2x * tv);
    if (outY) *outY = Offset(y3, d2y * tv);
    if (t) *t = static_cast<float>(tv);
    double sn = Cross(ex, ey, d2x, d2y);
    double sv = sn == 0 ? 0.0 : sn / den;
    if (clip && (sv < 0 || sv > 1)) return 0;
    if (s) *s = static_cast<float>(sv);
    return 1;
}

int GeoSegmentCross(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                    int32_t y4, int32_t *outX, int32_t *outY) {
    if (!BoxesOverlap(x1, y1, x2, y2, x3, y3, x4, y4)) return 0;
    double d1x = static_cast<double>(x2) - x1, d1y = static_cast<double>(y2) - y1;
    double d2x = static_cast<double>(x4) - x3, d2y = static_cast<double>(y4) - y3;
    double den = Cross(d1x, d1y, d2x, d2y);
    // Coordinates are integers and so den is a whole number; the band around zero therefore
    // rejects exactly the parallel case.
    if (den > -1e-8 && den < 1e-8) return 0;
    double ex = static_cast<double>(x3) - x1, ey = static_cast<double>(y3) - y1;
    double tn = Cross(ex, ey, d1x, d1y);
    double tv = tn == 0 ? 0.0 : tn / den;
    if (tv < 0 || tv > 1) return 0;
    double sn = Cross(ex, ey, d2x, d2y);
    double sv = sn == 0 ? 0.0 : sn / den;
    if (sv < 0 || sv > 1) return 0;
    // Outputs are written only once both parameters have passed, so a result of 0 leaves the
    // caller's variables untouched.
    if (outX) *outX = Offset(x1, d1x * sv);
    if (outY) *outY = Offset(y1, d1y * sv);
    return 1;
}

int GeoSegmentHitsRect(const POINT *a, const POINT *b, const WorldRect *rect) {
    int32_t loX = a->x < b->x ? a->x : b->x, hiX = a->x < b->x ? b->x : a->x;
    int32_t loY = a->y < b->y ? a->y : b->y, hiY = a->y < b->y ? b->y : a->y;
    // World rectangles have top as the larger y, hence the comparison of the low end with top and
    // the high end with bottom.
    if (hiX < rect->left || loX > rect->right || loY > rect->top || hiY < rect->bottom) return 0;
    const double corners[4][2] = {
        {static_cast<double>(rect->left), static_cast<double>(rect->top)},
        {static_cast<double>(rect->left), static_cast<double>(rect->bottom)},
        {static_cast<double>(rect->right), static_cast<double>(rect->bottom)},
        {static_cast<double>(rect->right), static_cast<double>(rect->top)},
    };
    double dx = static_cast<double>(b->x) - a->x, dy = static_cast<double>(b->y) - a->y;
    int positive = 0, negative = 0;
    // Once the boxes overlap, only the segment's own line can still separate the two, which it
    // does when all four corners lie strictly on one side. For the rectangle 0..10 by 0..10 and
    // the segment (8,14)-(14,8), every corner gives a negative value, so it misses. A corner on
    // the line counts for neither side and makes a hit, as does a segment of no length, where
    // every value is 0.
    for (const auto &c : corners) {
        double v = Cross(dx, dy, c[0] - a->x, c[1] - a->y);
        if (v > 0)
            ++positive;
        else if (v < 0)
            ++negative;
    }
    return positive == 4 || negative == 4 ? 0 : 1;
}

int BezSegmentHitsRect(const POINT *segment, const WorldRect *rect) {
    WorldRect bounds;
    // A Bezier curve stays within the hull of its control points, so if their box misses the
    // rectangle there is no need to split the curve.
    BezControlBounds(segment, &bounds);
    if (!WorldRectIntersect(&bounds, rect)) return 0;
    POINT chord[33];
    int pieces = SplitForTest(segment, chord);
    for (int i = 0; i < pieces; ++i)
        if (GeoSegmentHitsRect(&chord[i], &chord[i + 1], rect)) return 1;
    return 0;
}

int BezPathHitsRect(const POINT *points, const uint8_t *nodes, int count, const WorldRect *rect,
                    const AffineMatrix *matrix, int transform) {
    // Starts at 1 because each segment begins at the point before its node. Figure starts match
    // neither kind, so nothing is tested between one figure and the next.
    for (int i = 1; i < count; ++i) {
        int kind = NodeKind(nodes[i]);
        if (kind == NODE_KIND_LINE) {
            POINT seg[2] = {points[i - 1], points[i]};
            if (transform) MtxTransformPoints(seg, matrix, 2);
            if (GeoSegmentHitsRect(&seg[0], &seg[1], rect)) return 1;
        } else if (kind == NODE_KIND_CONTROL) {
            if (i + 2 >= count) break;  // a Bezier cut short ends the walk
            POINT seg[4] = {points[i - 1], points[i], points[i + 1], points[i + 2]};
            if (transform) MtxTransformPoints(seg, matrix, 4);
            if (BezSegmentHitsRect(seg, rect)) return 1;
            // Together with the loop's own step this moves past the second control point and the
            // end point.
            i += 2;
        }
    }
    return 0;
}

void GeoRayCountStart(GeoRayCount *ray, int32_t x, int32_t y) {
    ray->x = x;
    ray->y = y;
    ray->crossings = ray->up = ray->down = 0;
}

// Edges may come in any order and direction, but the counts only make sense for outlines that
// close. A result of 0 ends the count, as the point is then on the boundary.
int GeoRayCountEdge(GeoRayCount *ray, const POINT *a, const POINT *b) {
    const int32_t tx = ray->x, ty = ray->y;
    if (a->y == ty) {
        if (a->x == tx) return 0;
        // An end on the ray's line is counted by where the edge's other end lies. An outline
        // passing through that vertex adds one up and one down, which GeoRayCountParity turns into
        // a crossing; a tip adds two to the same side and changes nothing.
        if (a->x > tx) {
            if (b->y > ty) ++ray->up;
            if (b->y < ty) ++ray->down;
        }
        // A level edge adds no touches itself; the edges before and after it bring theirs.
        if (b->y == ty) {
            int32_t lo = a->x < b->x ? a->x : b->x, hi = a->x < b->x ? b->x : a->x;
            if (tx >= lo && tx <= hi) return 0;
        }
        return 1;
    }
    if (b->y == ty) {
        if (b->x == tx) return 0;
        if (b->x > tx) {
            if (a->y > ty) ++ray->up;
            if (a->y < ty) ++ray->down;
        }
        return 1;
    }
    if ((a->y > ty) == (b->y > ty)) return 1;  // does not reach the ray's line
    if (a->x > tx && b->x > tx) {
        ++ray->crossings;
        return 1;
    }
    if (a->x < tx && b->x < tx) return 1;
    // The ends lie strictly on opposite sides of the ray's line here, so the divisor cannot be 0.
    double f = (static_cast<double>(ty) - a->y) / (static_cast<double>(b->y) - a->y);
    // The crossing is rounded to a whole unit before it is compared, so a point very near a
    // slanted edge counts as on it: for (0,0)-(1,10) and the point (0,3), 0.3 becomes 0 and the
    // result is 0.
    int32_t cx = Offset(a->x, f * (static_cast<double>(b->x) - a->x));
    if (cx == tx) return 0;
    if (cx > tx) ++ray->crossings;
    return 1;
}

int GeoRayCountParity(const GeoRayCount *ray) {
    int crossings = ray->crossings + ((ray->up & 1) && (ray->down & 1) ? 1 : 0);
    return crossings & 1;
}

int BezPointInPath(const POINT *points, const uint8_t *nodes, int count, const POINT *point, int *inside) {
    bool anyClosed = false;
    for (int i = 0; i < count && !anyClosed; ++i) anyClosed = (nodes[i] & NODE_CLOSED) != 0;
    if (!anyClosed) {
        if (inside) *inside = 0;
        return 1;
    }
    // One count runs through all figures, so a figure inside another cuts a hole in it.
    GeoRayCount ray;
    GeoRayCountStart(&ray, point->x, point->y);
    for (int start = 0; start < count;) {
        int length = BezFigureLength(nodes, start, count);
        // Keeps the walk moving forward even if no length is found.
        if (length < 1) length = 1;
        int last = start + length - 1;
        for (int i = start + 1; length > 1 && i <= last; ++i) {
            int kind = NodeKind(nodes[i]);
            if (kind == NODE_KIND_LINE) {
                if (!GeoRayCountEdge(&ray, &points[i - 1], &points[i])) return 0;
            } else if (kind == NODE_KIND_CURVE && i - 3 >= start) {
                const POINT *seg = points + i - 3;
                int above = 0, below = 0, left = 0, right = 0;
                for (int k = 0; k < 4; ++k) {
                    above += seg[k].y > point->y;
                    below += seg[k].y < point->y;
                    left += seg[k].x < point->x;
                    right += seg[k].x > point->x;
                }
                // With all four control points above, below or left of the point, the curve cannot
                // reach the ray.
                if (above == 4 || below == 4 || left == 4) continue;
                // The whole curve lies to the right and its ends are on opposite sides of the
                // ray's line, so it crosses an odd number of times. Only parity matters, so one
                // crossing stands for one or three.
                if (right == 4 && ((seg[0].y > point->y && seg[3].y < point->y) ||
                                   (seg[0].y < point->y && seg[3].y > point->y))) {
                    ++ray.crossings;
                    continue;
                }
                POINT chord[33];
                int pieces = SplitForTest(seg, chord);
                for (int k = 0; k < pieces; ++k)
                    if (!GeoRayCountEdge(&ray, &chord[k], &chord[k + 1])) return 0;
            }
        }
        // Adds the edge back to the start where the figure does not store it, since parity holds
        // only for a closed outline.
        if (length > 1 && (points[last].x != points[start].x || points[last].y != points[start].y))
            if (!GeoRayCountEdge(&ray, &points[last], &points[start])) return 0;
        start = last + 1;
    }
    if (inside) *inside = GeoRayCountParity(&ray);
    return 1;
}

int BezFigureNestingParity(const POINT *points, const uint8_t *nodes, int count, int figureStart,
                           int offset) {
    if (figureStart < 0 || figureStart >= count) return 0;
    int figureLength = BezFigureLength(nodes, figureStart, count);
    if (offset < 0 || offset >= figureLength) return 0;
    WorldRect figureBounds;
    MtxBoundsOfPoints(points + figureStart, figureLength, &figureBounds);
    UpRay ray;
    ray.x = points[figureStart + offset].x;
    ray.y = points[figureStart + offset].y;
    for (int start = 0; start < count;) {
        int length = BezFigureLength(nodes, start, count);
        if (length < 1) length = 1;
        int last = start + length - 1;
        // Leaves out the figure itself, a lone point at the end of the path and figures without
        // the closed bit on their first node.
        bool candidate = start != figureStart && start != count - 1 && (nodes[start] & NODE_CLOSED);
        if (candidate) {
            WorldRect bounds, joined;
            MtxBoundsOfPoints(points + start, length, &bounds);
            joined = bounds;
            WorldRectUnion(&joined, &figureBounds);
            candidate = SameRect(joined, bounds);
        }
        for (int i = start + 1; candidate && i <= last; ++i) {
            int kind = NodeKind(nodes[i]);
            if (kind == NODE_KIND_LINE) {
                ray.Edge(points[i - 1], points[i]);
            } else if (kind == NODE_KIND_CURVE && i - 3 >= start) {
                const POINT *seg = points + i - 3;
                WorldRect cb;
                MtxBoundsOfPoints(seg, 4, &cb);
                int64_t w = static_cast<int64_t>(cb.right) - cb.left,
                        h = static_cast<int64_t>(cb.top) - cb.bottom;
                // The number of chords follows the longer side of the control box, a quarter of
                // it, held between 2 and 32: a side of 40 gives 10 chords, 11 gives 2 and 1000
                // gives 32.
                int64_t n = (w > h ? w : h) / 4;
                if (n > 32) n = 32;
                if (n < 3) n = 2;
                POINT from = seg[0];
                for (int64_t k = 1; k <= n; ++k) {
                    // The last chord ends on the stored end point rather than a computed one, so
                    // the next segment starts exactly where this one stops.
                    POINT to = seg[3];
                    if (k < n) {
                        double t = static_cast<double>(k) / static_cast<double>(n);
                        double c[2];
                        for (int axis = 0; axis < 2; ++axis) {
                            double p0 = axis ? seg[0].y : seg[0].x, p1 = axis ? seg[1].y : seg[1].x;
                            double p2 = axis ? seg[2].y : seg[2].x, p3 = axis ? seg[3].y : seg[3].x;
                            // The cubic in nested form. For values 0, 0, 8, 8 at t = 0.5 it gives
                            // 0.5·(0.5·(24 - 8)) = 4.
                            c[axis] = p0 + t * (3 * (p1 - p0) + t * (3 * (p0 - 2 * p1 + p2) +
                                                                     t * (3 * p1 - 3 * p2 - p0 + p3)));
                        }
                        to.x = GeoRound(c[0]);
                        to.y = GeoRound(c[1]);
                    }
                    ray.Edge(from, to);
                    from = to;
                }
            }
        }
        start = last + 1;
    }
    int crossings = ray.crossings + ((ray.left & 1) && (ray.right & 1) ? 1 : 0);
    return crossings & 1;
}

// The result is not clamped: with A at (0,0) and B at (10,0), P at (4,7) gives 0.4 and P at (15,0)
// gives 1.5, while a point behind A gives a negative value.
double GeoProjectParam(const POINT *p, const POINT *a, const POINT *b) {
    double bx = static_cast<double>(b->x) - a->x, by = static_cast<double>(b->y) - a->y;
    double len2 = bx * bx + by * by;
    if (len2 == 0) return 0;  // a node dragged onto its neighbour leaves no direction
    return ((static_cast<double>(p->x) - a->x) * bx + (static_cast<double>(p->y) - a->y) * by) / len2;
}
