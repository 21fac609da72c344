// Subdivision and flattening of Bezier segments, path lengths and points located on
// flattened paths.
#include "graphics/geometry/bezier.h"

#include <cmath>
#include <cstdlib>
#include <initializer_list>

#include "graphics/cgi/cgi.h"
#include "graphics/geometry/georound.h"
#include "base/base.h"

namespace {

// Turns Bezier segments into polylines by repeated halving and answers questions about the result:
// its length, the point at a distance, the nearest point and the point on a given side. The piece
// count comes from the size of the control points' box, in device units when a context is given,
// and WalkPath uses it for both counting and writing. BezGetPathLengths then builds the running
// lengths that the distance and nearest-point searches take along with the flattened path. Sums
// are kept in 64 bits and brought back to 32 by GeoSaturate, and chord lengths are truncated one
// by one so that the sums agree.
double Distance(double x0, double y0, double x1, double y1) {
    double dx = x1 - x0, dy = y1 - y0;
    return std::sqrt(dx * dx + dy * dy);
}

double Distance(const POINT &a, const POINT &b) { return Distance(a.x, a.y, b.x, b.y); }

int32_t WholeDegrees(int32_t millionths) { return GeoTruncate(millionths * 1e-6); }

// Direction of a->b in whole degrees, measured against a reference step along x.
int32_t Direction(const POINT &a, const POINT &b, int32_t step) {
    // The reference point is computed in 64 bits, since a.x + step can exceed the 32-bit range
    // near its upper end.
    int32_t rx = GeoSaturate(static_cast<int64_t>(a.x) + step);
    return WholeDegrees(GeoAngleBetween(a.x, a.y, rx, a.y, b.x, b.y));
}

// A Bezier segment starts at the on-curve point before its first control and needs
// two more nodes after it; the flattened start is rewritten at the output index before
// the current one, so something must have been written already.
bool SegmentComplete(int index, int count, int written) { return index >= 1 && index + 2 < count && written >= 1; }

// One walk for counting and flattening, so that the two cannot disagree. With no
// output it only counts, with the given context and N.
int WalkPath(CGIContext *ctx, const POINT *points, const uint8_t *nodes, int count, int n, POINT *outPoints,
             uint8_t *outNodes, int capacity) {
    // k is both the number of points so far and the next output index. A move followed by a curve
    // of extent 650 or more gives 1 + 32 = 33 points with n = 32.
    int k = 0;
    for (int i = 0; i < count; ++i) {
        switch (NodeKind(nodes[i])) {
        case NODE_KIND_MOVE:
        case NODE_KIND_LINE:
            // A figure of a single point is dropped.
            if (NodeKind(nodes[i]) == NODE_KIND_MOVE &&
                (i + 1 >= count || NodeKind(nodes[i + 1]) == NODE_KIND_MOVE))
                break;
            if (outPoints) {
                if (k >= capacity) return -1;
                outPoints[k] = points[i];
                // Only the kind is carried over; other bits of the input node byte do not reach
                // the output.
                outNodes[k] = NodeKind(nodes[i]) == NODE_KIND_MOVE ? NODE_MOVE : NODE_LINE;
            }
            ++k;
            break;
        case NODE_KIND_CONTROL: {
            // Refuses a path that begins with a control or breaks off inside a segment; reading
            // four points from i - 1 would otherwise leave the array.
            if (!SegmentComplete(i, count, k)) return -1;
            int pieces = BezPieceCountN(ctx, points + i - 1, n);
            if (outPoints) {
                if (k + pieces > capacity) return -1;
                // The split writes pieces + 1 points, the first of them over the segment's start
                // at k - 1, so k grows by pieces only.
                if (BezSplitBezier(points + i - 1, outPoints + k - 1, pieces) < 0) return -1;
                for (int j = 0; j < pieces; ++j) outNodes[k + j] = NODE_LINE;
            }
            k += pieces;
            // Together with the loop's own step this passes the second control and the end point.
            i += 2;
            break;
        }
        default: break;  // a Bezier end is reached only through its first control
        }
    }
    return k;
}

// Sum of the truncated chord lengths of a polyline.
int64_t ChordLengths(const POINT *points, int count) {
    int64_t sum = 0;
    // Each chord is truncated by itself: two chords of 1.9 add up to 2, not 3.
    for (int i = 1; i < count; ++i) sum += static_cast<int64_t>(Distance(points[i - 1], points[i]));
    return sum;
}

// Foot of the perpendicular from t on the line ab: the line through t along the
// normal n meets ab at t + n·s, rounded. False for a zero normal.
bool Foot(const POINT &a, const POINT &b, const POINT &t, const POINT &n, POINT *foot) {
    double d1x = static_cast<double>(b.x) - a.x, d1y = static_cast<double>(b.y) - a.y;
    // For a = (0,0), b = (10,0), t = (4,5) and n = (0,-256), den is -2560 and num is -50, so s is
    // 50/2560 and the foot is (4, 5 - 5) = (4,0).
    double den = d1x * n.y - d1y * n.x;
    if (den == 0) return false;
    double ex = static_cast<double>(t.x) - a.x, ey = static_cast<double>(t.y) - a.y;
    double num = ex * d1y - ey * d1x;
    double s = num == 0 ? 0.0 : num / den;
    foot->x = GeoSaturate(static_cast<int64_t>(t.x) + GeoRound(n.x * s));
    foot->y = GeoSaturate(static_cast<int64_t>(t.y) + GeoRound(n.y * s));
    return true;
}

// Borders count as inside and a and b may come in either order. Applied to a foot already on the
// line, it tells whether the foot lies between the two ends.
bool InBox(const POINT &p, const POINT &a, const POINT &b) {
    return p.x >= (a.x < b.x ? a.x : b.x) && p.x <= (a.x < b.x ? b.x : a.x) && p.y >= (a.y < b.y ? a.y : b.y) &&
           p.y <= (a.y < b.y ? b.y : a.y);
}

}  // namespace

// With n = 32 the results are 32, 16, 8 and 4; an extent of 649 gives 16. n should be a power of
// two of at least 8: the split refuses other counts, and a smaller n can yield 0 pieces.
int BezPiecesForExtent(int32_t extent, int n) {
    if (extent >= 650) return n;
    if (extent >= 160) return n / 2;
    if (extent >= 30) return n / 4;
    return n / 8;
}

int BezPiecesForRectN(int32_t left, int32_t top, int32_t right, int32_t bottom, int n) {
    // The differences are taken in 64 bits, as two 32-bit coordinates can lie further apart than
    // 32 bits can hold. Only the height is made positive, so left must not exceed right for the
    // width to count.
    int64_t width = static_cast<int64_t>(right) - left;
    int64_t height = std::llabs(static_cast<int64_t>(top) - bottom);
    return BezPiecesForExtent(GeoSaturate(width > height ? width : height), n);
}

int BezPiecesForRect(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return BezPiecesForRectN(left, top, right, bottom, 32);
}

void BezControlBounds(const POINT *segment, WorldRect *bounds) {
    MtxBoundsOfPoints(segment, 4, bounds);
    // A box without width or height is widened by one unit, so 5 to 5 becomes 5 to 6. At the upper
    // limit of the range it stays as it is.
    if (bounds->left == bounds->right) bounds->right = GeoSaturate(static_cast<int64_t>(bounds->right) + 1);
    if (bounds->bottom == bounds->top) bounds->top = GeoSaturate(static_cast<int64_t>(bounds->top) + 1);
}

// With a context the extent is measured after conversion to device units, so the same curve gets
// more pieces when it is shown larger. Without one, the segment's own units decide.
int BezPieceCountN(CGIContext *ctx, const POINT *segment, int n) {
    WorldRect bounds;
    BezControlBounds(segment, &bounds);
    if (ctx) {
        POINT corners[2] = {{bounds.left, bounds.top}, {bounds.right, bounds.bottom}};
        CGILPtoDP(ctx, corners, corners, 2);
        WorldRectSet(&bounds, corners[0].x, corners[0].y, corners[1].x, corners[1].y);
    }
    return BezPiecesForRectN(bounds.left, bounds.top, bounds.right, bounds.bottom, n);
}

int BezPieceCount(CGIContext *ctx, const POINT *segment) { return BezPieceCountN(ctx, segment, 32); }

// Writes count + 1 points to out, start and end included, and returns count, or -1 for a refused
// count or lack of memory. A count of 0 writes the start point alone.
int BezSplitBezier(const POINT *segment, POINT *out, int count) {
    // The halving below only reaches powers of two; any other count would run past the
    // arrays.
    if (count < 0 || (count & (count - 1)) != 0) return -1;
    // Neighbouring pieces share an end point, so 32 pieces need 3 * 32 + 1 = 97 control values per
    // axis.
    size_t values = 3 * static_cast<size_t>(count) + 1;
    if (values > SIZE_MAX / sizeof(double) / 2) return -1;
    double *xs = static_cast<double *>(std::malloc(values * sizeof(double)));
    double *ys = static_cast<double *>(std::malloc(values * sizeof(double)));
    if (!xs || !ys) {
        std::free(xs);
        std::free(ys);
        return -1;
    }
    for (int i = 0; i < 4 && i < static_cast<int>(values); ++i) {
        xs[i] = segment[i].x;
        ys[i] = segment[i].y;
    }
    // No halving takes place for a single piece, so the end point is moved next to the start,
    // where the output loop looks for it.
    if (count == 1) {
        xs[1] = segment[3].x;
        ys[1] = segment[3].y;
    }
    for (int pieces = 1; count >= 2 && pieces < count; pieces *= 2) {
        for (double *v : {xs, ys}) {
            // Values are spread to the even places from the back, so none is overwritten before it
            // is moved.
            int last = 3 * pieces;
            // De Casteljau at t = 1/2 on every piece, in place from the back.
            for (int i = last; i >= 1; --i) v[2 * i] = v[i];
            // The three averaging steps must keep this order, since the middle value of each piece
            // is first a helper for its neighbours and then replaced. The controls 0, 0, 8, 8
            // become 0, 0, 2, 4, 6, 8, 8: two pieces that meet at 4, the curve's midpoint. Places
            // divisible by 6 are old piece ends and stay.
            for (int i = 1; i < 2 * last; i += 2) v[i] = (v[i - 1] + v[i + 1]) / 2;
            for (int i = 2; i < 2 * last; i += 2)
                if (i % 6 != 0) v[i] = (v[i - 1] + v[i + 1]) / 2;
            for (int i = 3; i < 2 * last; i += 6) v[i] = (v[i - 1] + v[i + 1]) / 2;
        }
    }
    for (int i = 0; i <= count; ++i) {
        // Every third value is a point on the curve; the ones between are controls. Coordinates
        // become whole only here, so rounding does not build up over the halvings.
        int at = count == 1 ? i : 3 * i;
        out[i].x = GeoTruncate(xs[at]);
        out[i].y = GeoTruncate(ys[at]);
    }
    std::free(xs);
    std::free(ys);
    return count;
}

int BezFlattenSegmentN(CGIContext *ctx, const POINT *segment, POINT *out, int n) {
    return BezSplitBezier(segment, out, BezPieceCountN(ctx, segment, n));
}

// out needs room for 33 points, as up to 32 pieces can result.
int BezFlattenSegment(CGIContext *ctx, const POINT *segment, POINT *out) {
    return BezFlattenSegmentN(ctx, segment, out, 32);
}

int BezCountFlattenedPointsN(CGIContext *ctx, const POINT *points, const uint8_t *nodes, int count, int n) {
    return WalkPath(ctx, points, nodes, count, n, nullptr, nullptr, 0);
}

int BezCountFlattenedPoints(CGIContext *ctx, const POINT *points, const uint8_t *nodes, int count) {
    return BezCountFlattenedPointsN(ctx, points, nodes, count, 32);
}

// BezCountFlattenedPoints with a null context gives the exact capacity needed here, as both use 32
// and no context. Returns the points written, or -1 for a malformed path or too little room.
int BezFlattenPath(const POINT *points, const uint8_t *nodes, int count, POINT *outPoints, uint8_t *outNodes,
                   int capacity) {
    if (capacity == 0) return 0;
    return WalkPath(nullptr, points, nodes, count, 32, outPoints, outNodes, capacity);
}

// Counts from index up to the next move, so an index inside a figure gives the rest of it. For
// move, line, line, move, index 0 gives 3 and index 1 gives 2.
int BezFigureLength(const uint8_t *nodes, int index, int count) {
    if (index < 0 || index >= count) return 0;
    int end = index + 1;
    while (end < count && NodeKind(nodes[end]) != NODE_KIND_MOVE) ++end;
    return end - index;
}

// Entry i is the length travelled up to point i. Moves add nothing, so move, line of 10, move,
// line of 5 gives 0, 10, 10, 15. Curve nodes add nothing either; the path should be flattened
// first. The entries never decrease, which the bisection in BezGetPointAtDistance needs.
void BezGetPathLengths(const POINT *points, const uint8_t *nodes, int count, int32_t *lengths) {
    if (!lengths) return;
    int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        if (i >= 1 && NodeKind(nodes[i]) == NODE_KIND_LINE)
            sum += static_cast<int64_t>(Distance(points[i - 1], points[i]));
        lengths[i] = GeoSaturate(sum);
    }
}

int BezGetPathLengthN(const POINT *points, const uint8_t *nodes, int count, int n) {
    if (n < 0) return -1;
    // One buffer serves all segments, since no segment gets more than n pieces.
    POINT *buffer = static_cast<POINT *>(std::malloc((static_cast<size_t>(n) + 1) * sizeof(POINT)));
    if (!buffer) return -1;
    int64_t sum = 0;
    for (int i = 0; i < count; ++i) {
        int kind = NodeKind(nodes[i]);
        if (kind == NODE_KIND_LINE && i >= 1) {
            sum += static_cast<int64_t>(Distance(points[i - 1], points[i]));
        } else if (kind == NODE_KIND_CONTROL) {
            // Nothing is written to an output path here, so the check for an earlier point is met
            // with a constant 1.
            int pieces = SegmentComplete(i, count, 1) ? BezSplitBezier(points + i - 1, buffer,
                                                                       BezPieceCountN(nullptr, points + i - 1, n))
                                                      : -1;
            if (pieces < 0) {
                std::free(buffer);
                return -1;
            }
            sum += ChordLengths(buffer, pieces + 1);
            i += 2;  // past the second control; the end point adds nothing of its own
        }
    }
    std::free(buffer);
    return GeoSaturate(sum);
}

int BezGetPathLength(const POINT *points, const uint8_t *nodes, int count) {
    return BezGetPathLengthN(points, nodes, count, 32);
}

POINT BezGetPointAtDistance(const POINT *points, const uint8_t *nodes, int count, const int32_t *lengths,
                            int32_t distance, int32_t *angle) {
    POINT result = {0, 0};
    *angle = 2147483647;
    // Outside the path the result is (0,0) and the angle keeps the value 2147483647, which lets a
    // caller tell this from a real hit.
    if (count < 1 || distance < 0 || distance > lengths[count - 1]) return result;
    int lo = 0, hi = count - 1;
    // On equal lengths the search moves on to the later point, so the join of two figures resolves
    // to the start of the second. With lengths 0, 10, 10, 15 and distance 10, lo ends at 2.
    while (hi - lo > 1) {
        int mid = (lo + hi) / 2;
        if (lengths[mid] > distance)
            hi = mid;
        else
            lo = mid;
    }
    // The step from a figure's last point to the next move is no segment, so the search goes on to
    // the first real one. If only moves follow, the segment ending at lo is used.
    int from = lo - 1;
    for (int j = lo; j < count - 1; ++j) {
        if (NodeKind(nodes[j + 1]) != NODE_KIND_MOVE) {
            from = j;
            break;
        }
    }
    // No segment to stand on (a single point, or nothing but figure starts).
    if (from < 0) return points[lo];
    const POINT &a = points[from], &b = points[from + 1];
    int32_t span = lengths[from + 1] - lengths[from];
    // Both ends have the same running length, so there is nothing to interpolate and the division
    // would be by zero.
    if (span == 0) {
        result = a;
    } else {
        double f = (static_cast<double>(distance) - lengths[from]) / span;
        result.x = GeoSaturate(static_cast<int64_t>(a.x) + GeoTruncate(f * (static_cast<double>(b.x) - a.x)));
        result.y = GeoSaturate(static_cast<int64_t>(a.y) + GeoTruncate(f * (static_cast<double>(b.y) - a.y)));
    }
    *angle = Direction(a, b, 30);
    return result;
}

// Offers the foot of the perpendicular for each line it falls on, otherwise the line's end; the
// start was already offered by the node before. lengths must come from the same flattened path.
// With no candidate the result is (0,0), distance 0 and side 1.
POINT BezFindNearestPoint(const POINT *points, const uint8_t *nodes, int count, const int32_t *lengths, int32_t x,
                          int32_t y, int32_t *distance, int32_t *side) {
    const POINT t = {x, y};
    POINT result = {0, 0};
    int32_t best = 2147483647, bestSide = 1, bestDistance = 0;
    auto offer = [&](const POINT &p, int64_t along, int s) {
        int32_t d = GeoTruncate(Distance(p, t));
        // Distances are compared after truncation, and on a tie the earlier candidate stays: 3.9
        // met first is not replaced by 3.2.
        if (d >= best) return;
        best = d;
        result = p;
        bestDistance = GeoSaturate(along);
        bestSide = s;
    };
    for (int i = 0; i < count; ++i) {
        if (NodeKind(nodes[i]) == NODE_KIND_LINE && i >= 1) {
            const POINT &a = points[i - 1], &b = points[i];
            POINT normal = {GeoSaturate(static_cast<int64_t>(b.x) - a.x), GeoSaturate(static_cast<int64_t>(b.y) - a.y)};
            // Turns the segment's vector into its normal in place. For a zero-length segment it
            // remains zero, Foot returns false and the end point is offered.
            GeoUnitNormal256(&normal);
            POINT foot;
            int s = GeoPointSide(&a, &b, &t);
            if (Foot(a, b, t, normal, &foot) && InBox(foot, a, b))
                offer(foot, static_cast<int64_t>(lengths[i - 1]) + static_cast<int64_t>(Distance(a, foot)), s);
            else
                offer(b, lengths[i], s);
        } else if (i < count - 1) {
            offer(points[i], lengths[i], GeoPointSide(&points[i], &points[i + 1], &t));
        }
    }
    // A point exactly on the line has side 0; callers are given 1 instead.
    if (bestSide == 0) bestSide = 1;
    if (distance) *distance = bestDistance;
    if (side) *side = bestSide;
    return result;
}

// Finds where the path crosses the rectangle's centre line furthest towards the chosen side: 1
// top, 2 left, 3 bottom, 4 right. If no segment reaches that line, it falls back to the segment
// start nearest to the middle of that side. A path without lines gives zeros.
POINT BezFindSidePoint(const POINT *points, const uint8_t *nodes, int count, const WorldRect *rect,
                       int32_t *distance, int32_t *angle, int side) {
    // Written for the vertical centre line (top and bottom); the horizontal one swaps
    // the roles of x and y: p is the coordinate across the line, q the one along it.
    const bool vertical = side == 1 || side == 3;
    const bool greatest = side == 1 || side == 4;
    auto P = [vertical](const POINT &pt) { return vertical ? pt.x : pt.y; };
    auto Q = [vertical](const POINT &pt) { return vertical ? pt.y : pt.x; };
    auto Make = [vertical](int32_t p, int32_t q) { return vertical ? POINT{p, q} : POINT{q, p}; };
    int32_t cx = GeoSaturate((static_cast<int64_t>(rect->left) + rect->right) / 2);
    int32_t cy = GeoSaturate((static_cast<int64_t>(rect->top) + rect->bottom) / 2);
    const int32_t line = vertical ? cx : cy;
    POINT reference = vertical ? POINT{cx, side == 1 ? rect->top : rect->bottom}
                               : POINT{side == 2 ? rect->left : rect->right, cy};
    int32_t best = greatest ? -2147483647 : 2147483647;
    bool found = false, fallback = false;
    POINT crossing = {0, 0}, spare = {0, 0};
    int32_t crossingDistance = 0, crossingAngle = 0, spareDistance = 0, spareAngle = 0, spareGap = 0;
    int64_t s = 0;
    for (int i = 1; i < count; ++i) {
        if (NodeKind(nodes[i]) != NODE_KIND_LINE) continue;
        const POINT &a = points[i - 1], &b = points[i];
        int32_t lo = P(a) < P(b) ? P(a) : P(b), hi = P(a) < P(b) ? P(b) : P(a);
        if (line >= lo && line <= hi) {
            int32_t q;
            if (P(a) == P(b))
                q = (Q(a) > Q(b)) == greatest ? Q(a) : Q(b);
            else
                q = GeoSaturate(static_cast<int64_t>(Q(a)) +
                                GeoTruncate((static_cast<double>(line) - P(a)) / (static_cast<double>(P(b)) - P(a)) *
                                            (static_cast<double>(Q(b)) - Q(a))));
            // The strict comparison keeps the earlier of two equal crossings.
            if (greatest ? q > best : q < best) {
                best = q;
                found = true;
                crossing = Make(line, q);
                crossingDistance = GeoSaturate(s + static_cast<int64_t>(Distance(a, crossing)));
                crossingAngle = Direction(a, b, 20);
            }
        } else {
            int32_t gap = GeoTruncate(Distance(a, reference));
            if (!fallback || gap < spareGap) {
                fallback = true;
                spare = a;
                spareGap = gap;
                spareDistance = GeoSaturate(s);
                spareAngle = Direction(a, b, 20);
            }
        }
        // Added last, so that s is still the length up to a while the segment is examined.
        s += static_cast<int64_t>(Distance(a, b));
    }
    if (!found) {
        crossing = spare;
        crossingDistance = spareDistance;
        crossingAngle = spareAngle;
    }
    if (distance) *distance = crossingDistance;
    if (angle) *angle = crossingAngle;
    return crossing;
}

// Returns the sign of the cross product. For the line (0,0) to (10,0) the point (4,5) gives 5 * 10
// = 50, hence 1, and (4,-5) gives -1.
int GeoPointSide(const POINT *lineStart, const POINT *lineEnd, const POINT *point) {
    double cross = (static_cast<double>(point->y) - lineStart->y) * (static_cast<double>(lineEnd->x) - lineStart->x) -
                   (static_cast<double>(lineEnd->y) - lineStart->y) * (static_cast<double>(point->x) - lineStart->x);
    int32_t v = GeoRound(cross);
    return v > 0 ? 1 : (v < 0 ? -1 : 0);
}

void GeoUnitNormal256(POINT *vector) {
    // Both components are copied first, because x is overwritten before y is computed from the old
    // x.
    double x = vector->x, y = vector->y;
    int32_t len = GeoTruncate(std::sqrt(x * x + y * y));
    if (len == 0) return;
    // A quarter turn scaled to a length of about 256: (30,40) has length 50 and gives 204.8 and
    // -153.6 before rounding.
    vector->x = GeoRound(256 * y / len);
    vector->y = GeoRound(-256 * x / len);
}

void GeoAbsOrZero(double value, double *out) { *out = value > -1e-8 && value < 1e-8 ? 0.0 : std::fabs(value); }

// Bubble sort in place, ascending, returning the same pointer. Equal values are not exchanged, so
// duplicates cannot keep it running, and a sorted list takes one pass.
int32_t *GeoSortInts(int32_t *values, int count) {
    for (bool exchanged = true; exchanged;) {
        exchanged = false;
        for (int i = 1; i < count; ++i) {
            if (values[i - 1] > values[i]) {
                int32_t v = values[i - 1];
                values[i - 1] = values[i];
                values[i] = v;
                exchanged = true;
            }
        }
    }
    return values;
}

// Gives twice the signed area, without halving it. The outline is not closed here, so the first
// point must be repeated at the end: (0,0), (0,10), (10,10), (10,0), (0,0) gives 200, and the
// reverse order -200.
double PolyTrapezoidSum(const POINT *points, int count) {
    double sum = 0;
    for (int i = 0; i + 1 < count; ++i)
        sum += (static_cast<double>(points[i].y) + points[i + 1].y) *
               (static_cast<double>(points[i + 1].x) - points[i].x);
    return sum;
}
