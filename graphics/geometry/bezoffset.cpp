// Sideways offsetting of flattened paths with swallowtail cutting and loop removal.
#include "graphics/geometry/bezoffset.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/geometry/bezier.h"
#include "graphics/geometry/crvhit.h"
#include "graphics/geometry/georound.h"
#include "base/base.h"
#include "graphics/geometry/mtx.h"
#include "graphics/geometry/nodepath.h"

namespace {

// BezOffsetPolyline moves the vertices of a path in place along normal or miter vectors, then
// repairs the figures that this folds over. It keeps an unmoved copy of the points, and Cutter
// tests whether the displacements of two vertices, from copy to moved position, cross; where they
// do, the stretch between has collapsed and is cut. BezDeleteMarkedPoints removes points from both
// arrays alike, so an index means the same vertex in each. BezRemoveLoops runs last, because it
// edits the moved points without the copy. Figures lie one after another in the arrays, and a
// closed one repeats its first point at its end.
int FigureEnd(const uint8_t *nodes, int count, int first) {
    int last = first;
    while (last + 1 < count && !NodeIsStart(nodes, last + 1)) ++last;
    return last;
}

// Gives the edge's right-hand normal at length 256, or (0, 0) for coincident points, which makes
// MoveBy leave a point where it is.
POINT Normal(const POINT &from, const POINT &to) {
    POINT d = {GeoSaturate(static_cast<int64_t>(to.x) - from.x),
               GeoSaturate(static_cast<int64_t>(to.y) - from.y)};
    if (d.x == 0 && d.y == 0) return d;
    GeoUnitNormal256(&d);
    return d;
}

// Vectors count in 1/256 units and are subtracted, so a positive distance moves a point against
// the right-hand normal. With vector.x 128 and distance 10, x drops by 1280 / 256 = 5. The product
// is formed in 64 bits so that it cannot overflow before the division.
POINT MoveBy(const POINT &p, const POINT &vector, int32_t distance) {
    return POINT{GeoSaturate(static_cast<int64_t>(p.x) - static_cast<int64_t>(vector.x) * distance / 256),
                 GeoSaturate(static_cast<int64_t>(p.y) - static_cast<int64_t>(vector.y) * distance / 256)};
}

// Here count is the length of the whole array, not of the figure, and the caller must lower its
// own count by n afterwards.
void Remove(POINT *points, uint8_t *nodes, int count, int at, int n) {
    std::memmove(points + at, points + at + n, sizeof(POINT) * (count - at - n));
    std::memmove(nodes + at, nodes + at + n, count - at - n);
}

// A zero-length edge leaves the miter undefined: repeated points within a figure go.
int RemoveRepeats(POINT *points, uint8_t *nodes, int count) {
    for (int i = 1; i < count;) {
        // A figure start stays even if it equals the point before, which belongs to another
        // figure. After a removal i does not advance, because the next point has slid into its
        // place.
        if (!NodeIsStart(nodes, i) && MtxSamePoint(points[i], points[i - 1])) {
            Remove(points, nodes, count, i, 1);
            --count;
        } else {
            ++i;
        }
    }
    return count;
}

int32_t TruncLength(const POINT &a, const POINT &b) {
    return GeoTruncate(std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y));
}

// State of the swallowtail cutting of one figure.
struct Cutter {
    POINT *moved, *source;
    uint8_t *nodes, *sourceNodes;
    int *count;
    int32_t distance;
    BezFigureRange r;

    // A closed figure has count - 1 distinct vertices, so its closing index maps to the first:
    // with first 4 and count 5, Wrap(8) is 4 and Wrap(3) is 7. An open figure clamps to its ends
    // instead. The closed case needs at least two points, or the modulus is zero.
    int Wrap(int i) const {
        if (r.closed) {
            int m = r.count - 1;
            return r.first + (((i - r.first) % m) + m) % m;
        }
        return i < r.first ? r.first : (i > r.last ? r.last : i);
    }
    bool Crosses(int v, int w) const {
        if (v == w) return false;
        return GeoSegmentIntersect(source[v].x, source[v].y, moved[v].x, moved[v].y, source[w].x, source[w].y,
                                   moved[w].x, moved[w].y, nullptr, nullptr, 1, nullptr, nullptr) != 0;
    }
    // Whether v's displacement crosses any of those from `from` up to `to`.
    bool CrossesRange(int v, int from, int to) const {
        // Both ends of the range are tested. The guard ends the walk if wrapping or clamping never
        // lands on `to`.
        for (int w = from, guard = 0; guard <= r.count; w = Wrap(w + 1), ++guard) {
            if (Crosses(v, w)) return true;
            if (w == to) break;
        }
        return false;
    }
    // The range may grow until its ends would meet on a closed figure, or until it reaches the
    // last or first point of an open one.
    bool CanAdvanceEnd() const { return r.closed ? Wrap(r.end + 1) != r.start : r.end < r.last; }
    bool CanRetreatStart() const { return r.closed ? Wrap(r.start - 1) != r.end : r.start > r.first; }
};

}  // namespace

// Adds the next edge's normal to a stretch along that edge, giving the vector that shifts both
// edges sideways by 256. The sign of the angle tells on which side the corner opens; for a
// negative one the point is built on the other side and the result negated, so neighbouring
// vectors agree in direction.
POINT BezMiterVector(const POINT *previous, const POINT *vertex, const POINT *next) {
    const POINT c = *vertex;
    double dx = static_cast<double>(next->x) - c.x, dy = static_cast<double>(next->y) - c.y;
    int32_t v = GeoTruncate(std::sqrt(dx * dx + dy * dy));
    int32_t r = GeoAngleBetween(c.x, c.y, previous->x, previous->y, next->x, next->y);
    float m = 0;
    // The angle is in millionths of a degree. For 90000000 the half angle is 45 degrees, its
    // tangent 1 and m 256, so the vector reaches 256 along the edge and 256 across it. A zero
    // angle leaves m at 0 and only the normal counts.
    if (r != 0) {
        int32_t half = r / 2;
        if (half < 0) half = -half;
        m = static_cast<float>(256.0 / std::tan(half * 1e-6 * 0.017453292519943));
    }
    // A zero-length edge has no direction: the vertex stays (callers drop repeated
    // points first).
    float ex = static_cast<float>(c.x), ey = static_cast<float>(c.y);
    if (v != 0) {
        ex = static_cast<float>(c.x + (m / v) * dx);
        ey = static_cast<float>(c.y + (m / v) * dy);
    }
    POINT n = {GeoTruncate(dx), GeoTruncate(dy)};
    if (n.x != 0 || n.y != 0) GeoUnitNormal256(&n);
    float hx = r >= 0 ? ex + n.x : ex - n.x, hy = r >= 0 ? ey + n.y : ey - n.y;
    const float limit = 352321536.0f;
    // A very sharp corner gives a very long miter, so the coordinates are capped before they are
    // turned into integers.
    hx = hx > limit ? limit : (hx < -limit ? -limit : hx);
    hy = hy > limit ? limit : (hy < -limit ? -limit : hy);
    POINT out = {GeoSaturate(static_cast<int64_t>(GeoTruncate(hx)) - c.x),
                 GeoSaturate(static_cast<int64_t>(GeoTruncate(hy)) - c.y)};
    if (r < 0) {
        out.x = -out.x;
        out.y = -out.y;
    }
    return out;
}

// Ends of open figures get the plain normal of their only edge, inner vertices a miter, and a lone
// point a zero vector. The points must still be unmoved.
void BezVertexOffsets(POINT *vectors, const POINT *points, const uint8_t *nodes, int count) {
    int s = 0;
    for (int i = 0; i < count; ++i) {
        bool last = i + 1 >= count || NodeIsStart(nodes, i + 1);
        if (NodeIsStart(nodes, i)) {
            s = i;
            vectors[i] = last ? POINT{0, 0} : Normal(points[i], points[i + 1]);
        } else if (!last) {
            vectors[i] = BezMiterVector(&points[i - 1], &points[i], &points[i + 1]);
        } else if (MtxSamePoint(points[i], points[s]) && s + 1 < i) {
            // The closing vertex joins the last edge to the first, so the start's provisional
            // normal is replaced too; unequal vectors would tear the figure open.
            vectors[i] = vectors[s] = BezMiterVector(&points[i - 1], &points[i], &points[s + 1]);
        } else {
            vectors[i] = Normal(points[i - 1], points[i]);
        }
    }
}

// Segments are truncated one by one: three diagonal steps of (1, 1) give 3, not 4. An empty range
// gives 0.
int32_t BezPolylineLength(const POINT *points, const uint8_t *nodes, int first, int last) {
    int64_t sum = 0;
    for (int i = first + 1; i <= last; ++i)
        if (NodeKind(nodes[i]) == NODE_KIND_LINE) sum += TruncLength(points[i - 1], points[i]);
    return GeoSaturate(sum);
}

// Flags are indexed from the figure's first point as it stood on entry. Runs are removed from the
// back, so the flags and indices still to be visited stay valid.
void BezDeleteMarkedPoints(const uint8_t *flags, POINT *moved, uint8_t *nodes, POINT *source,
                           uint8_t *sourceNodes, int *count, int *resume, BezFigureRange *r) {
    for (int i = r->last; i >= r->first;) {
        if (!flags[i - r->first]) {
            --i;
            continue;
        }
        int end = i;
        while (i - 1 >= r->first && flags[i - 1 - r->first]) --i;
        int n = end - i + 1;
        Remove(moved, nodes, *count, i, n);
        Remove(source, sourceNodes, *count, i, n);
        *count -= n;
        r->last -= n;
        r->count -= n;
        // Keeps resume on the same vertex, or on the first one after a run that swallowed it. With
        // the run 4 to 6 removed, 9 becomes 6 and 5 becomes 4.
        if (*resume > end)
            *resume -= n;
        else if (*resume >= i)
            *resume = i;
        --i;
    }
    if (r->count <= 0) return;
    // The old start may be gone; clearing the kind bits makes the point now in front the figure's
    // start, without which it would merge with the figure before.
    nodes[r->first] &= static_cast<uint8_t>(~NODE_KIND_MASK);
    sourceNodes[r->first] &= static_cast<uint8_t>(~NODE_KIND_MASK);
    if (r->closed && r->last > r->first) {
        // The first point may have changed, so its repeat at the end is renewed to keep the figure
        // closed.
        moved[r->last] = moved[r->first];
        source[r->last] = source[r->first];
    }
}

int BezRemoveLoops(POINT *points, uint8_t *nodes, int *countInOut) {
    int count = *countInOut;
    for (int f = 0; f < count;) {
        int l = FigureEnd(nodes, count, f);
        bool closed = l > f && MtxSamePoint(points[f], points[l]);
        int32_t total = BezPolylineLength(points, nodes, f, l);
        for (int k = f + 1; k <= l; ++k) {
            bool again = false;
            // Segment k + 1 shares an endpoint with segment k and would always meet it, so the
            // search begins at k + 2.
            for (int m = k + 2; m <= l && !again; ++m) {
                if (closed && k == f + 1 && m == l) continue;  // they meet at the closing point
                int32_t x, y;
                if (!GeoSegmentIntersect(points[k - 1].x, points[k - 1].y, points[k].x, points[k].y,
                                         points[m - 1].x, points[m - 1].y, points[m].x, points[m].y, &x, &y,
                                         1, nullptr, nullptr))
                    continue;
                const POINT cross = {x, y};
                int64_t loop = static_cast<int64_t>(TruncLength(cross, points[k])) +
                               BezPolylineLength(points, nodes, k, m - 1) + TruncLength(points[m - 1], cross);
                // On a closed figure the shorter side of the crossing is dropped. An open figure
                // loses the loop whatever its length, since its two ends must survive.
                if (!closed || 2 * loop <= total) {
                    // Cut the loop out.
                    int from = k + 1;
                    // With k 3 and m 6, point 3 becomes the crossing and points 4 and 5 go,
                    // joining it to point 6. An endpoint already on the crossing serves in its
                    // place, so no repeated point arises.
                    if (MtxSamePoint(points[k - 1], cross))
                        from = k;
                    else
                        points[k] = cross;
                    int to = MtxSamePoint(points[m], cross) ? m : m - 1;
                    int n = to - from + 1;
                    if (n > 0) {
                        Remove(points, nodes, count, from, n);
                        count -= n;
                        l -= n;
                    }
                    again = true;
                } else {
                    // The loop is the figure: the rest goes.
                    int keepTo = m;
                    if (MtxSamePoint(points[m - 1], cross))
                        keepTo = m - 1;
                    else
                        points[m] = cross;
                    // The tail goes before the head, so that k still indexes the right segment
                    // when the head is cut.
                    if (l > keepTo) {
                        Remove(points, nodes, count, keepTo + 1, l - keepTo);
                        count -= l - keepTo;
                    }
                    l = keepTo;
                    int keepFrom = k - 1;
                    if (MtxSamePoint(points[k], cross))
                        keepFrom = k;
                    else
                        points[k - 1] = cross;
                    if (keepFrom > f) {
                        Remove(points, nodes, count, f, keepFrom - f);
                        count -= keepFrom - f;
                        l -= keepFrom - f;
                    }
                    nodes[f] &= static_cast<uint8_t>(~NODE_KIND_MASK);
                    // The figure is now the loop alone, so later crossings must be weighed against
                    // its own length.
                    total = BezPolylineLength(points, nodes, f, l);
                    k = f;  // scan the loop from its start
                    break;
                }
            }
            // The shortened segment may still cross a later one.
            if (again) --k;  // this segment again
        }
        f = l + 1;
    }
    *countInOut = count;
    return 1;
}

// Returns the new point count, which can be smaller, or -1 when memory runs out. A failure during
// cutting leaves the points already moved. A distance of 0 returns at once, without dropping
// repeats or loops.
int BezOffsetPolyline(POINT *points, uint8_t *nodes, int count, int32_t distance) {
    if (distance == 0 || count <= 0) return count;
    POINT *source = static_cast<POINT *>(std::malloc(sizeof(POINT) * count));
    uint8_t *sourceNodes = static_cast<uint8_t *>(std::malloc(count));
    POINT *vectors = static_cast<POINT *>(std::malloc(sizeof(POINT) * count));
    if (!source || !sourceNodes || !vectors) {
        std::free(source), std::free(sourceNodes), std::free(vectors);
        return -1;
    }
    // Must come before the copies and vectors are made, so that all arrays share the same indices.
    count = RemoveRepeats(points, nodes, count);
    std::memcpy(source, points, sizeof(POINT) * count);
    std::memcpy(sourceNodes, nodes, count);
    BezVertexOffsets(vectors, points, nodes, count);
    for (int i = 0; i < count; ++i) points[i] = MoveBy(points[i], vectors[i], distance);
    std::free(vectors);

    for (int f = 0; f < count;) {
        Cutter c{points, source, nodes, sourceNodes, &count, distance, {}};
        c.r.first = f;
        c.r.last = FigureEnd(nodes, count, f);
        c.r.closed = c.r.last > f && MtxSamePoint(source[f], source[c.r.last]);
        c.r.count = c.r.last - f + 1;
        // The number of tests is fixed in advance and each cut uses one up, so the scan ends even
        // though cuts move j.
        int tests = c.r.count - 1;
        int j = c.r.closed ? f : f + 1;
        for (int n = 0; n < tests && c.r.count >= 3; ++n) {
            j = c.Wrap(j);
            int i = c.Wrap(j - 1);
            if (!c.r.closed && j == i) break;
            if (!c.Crosses(i, j)) {
                ++j;
                continue;
            }
            c.r.start = i;
            c.r.end = j;
            bool endPast = false, startPast = false;
            // Widens the crossing pair until the displacements at start and end cross none inside
            // the range. The end grows first, then the start.
            for (bool again = true; again;) {
                again = false;
                while (!endPast && c.CanAdvanceEnd()) {
                    int old = c.r.end;
                    c.r.end = c.Wrap(c.r.end + 1);
                    if (!c.CrossesRange(c.r.end, c.r.start, old)) endPast = true;
                }
                while (!startPast && c.CanRetreatStart()) {
                    int old = c.r.start;
                    c.r.start = c.Wrap(c.r.start - 1);
                    // The new start crosses an end that had counted as clear, so the end must move
                    // on again before the start goes further.
                    if (endPast && c.Crosses(c.r.start, c.r.end)) {
                        endPast = false;
                        if (c.CanAdvanceEnd()) {
                            again = true;
                            break;
                        }
                        continue;
                    }
                    int to = endPast ? c.Wrap(c.r.end - 1) : c.r.end;
                    if (!c.CrossesRange(c.r.start, old, to)) startPast = true;
                }
            }
            int a = c.Wrap(c.r.start + 1), b = c.Wrap(c.r.end - 1);
            // Next to the cut the miter no longer applies, as its corner disappears; these two
            // points are moved square to the surviving outer edges instead.
            POINT pa = MoveBy(source[a], Normal(source[c.r.start], source[a]), distance);
            POINT pb = MoveBy(source[b], Normal(source[b], source[c.r.end]), distance);
            MemHandle handle = 0;
            void *address = nullptr;
            if (!MemAllocLock(&handle, &address, static_cast<uint32_t>(c.r.count))) {
                std::free(source), std::free(sourceNodes);
                return -1;
            }
            // Only ones are written here, so the block has to start out zeroed.
            uint8_t *flags = static_cast<uint8_t *>(address);
            auto flag = [&](int from, int to, bool includeTo) {
                for (int v = from, guard = 0; guard <= c.r.count; v = c.Wrap(v + 1), ++guard) {
                    if (v == to && !includeTo) break;
                    flags[v - c.r.first] = 1;
                    if (v == to) break;
                }
            };
            int resume;
            // No clear end was found: the edge leaving start is kept up to a, and what follows
            // through end goes.
            if (!endPast) {
                points[a] = pa;
                if (a != c.r.end) flag(c.Wrap(a + 1), c.r.end, true);
                resume = c.Wrap(a + 1);
            } else if (startPast) {
                int32_t x, y;
                float s1 = 0, t1 = 0;
                // Both sides are clear, so a becomes the corner where the two moved outer edges
                // meet. The bounds on s1 and t1 reject a meeting point behind either edge's outer
                // end or far beyond it, as nearly parallel edges would give.
                if (GeoSegmentIntersect(points[c.r.start].x, points[c.r.start].y, pa.x, pa.y,
                                        points[c.r.end].x, points[c.r.end].y, pb.x, pb.y, &x, &y, 0, &s1,
                                        &t1) &&
                    s1 >= 0 && s1 < 10.0f && t1 >= 0 && t1 < 10.0f) {
                    points[a] = POINT{x, y};
                    int32_t sx, sy;
                    // The copy of a moves to the matching corner of the unmoved edges, so that
                    // later crossing tests see a sensible displacement.
                    if (GeoSegmentIntersect(source[c.r.start].x, source[c.r.start].y, source[a].x,
                                            source[a].y, source[b].x, source[b].y, source[c.r.end].x,
                                            source[c.r.end].y, &sx, &sy, 0, nullptr, nullptr))
                        source[a] = POINT{sx, sy};
                } else {
                    points[a] = pa;
                }
                if (a != c.r.end && c.Wrap(a + 1) != c.r.end) flag(c.Wrap(a + 1), c.r.end, false);
                resume = c.Wrap(c.r.end + 1);
            } else {
                // No clear start was found: only the edge from b to end is kept, and the points
                // from start up to b go.
                points[b] = pb;
                if (c.r.start != b) flag(c.r.start, b, false);
                resume = c.Wrap(c.r.end + 1);
            }
            // Never flag the repeated closing point; its twin stands for it.
            if (c.r.closed) flags[c.r.last - c.r.first] = 0;
            BezDeleteMarkedPoints(flags, points, nodes, source, sourceNodes, &count, &resume, &c.r);
            MemUnlock(handle);
            MemFree(handle);
            j = resume;
        }
        // Deletion has already lowered r.last, so this is the next figure's start in the shortened
        // array.
        f = c.r.last + 1;
    }
    std::free(source);
    std::free(sourceNodes);
    BezRemoveLoops(points, nodes, &count);
    return count;
}
