// Hit testing, selection through the tool's callbacks, and node, handle and segment
// drags.
#include "graphics/curves/crvedit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "graphics/geometry/geometry.h"
#include "base/base.h"

namespace {

// These two node types oblige the handles on both sides to stay in line, so a change on one side
// has to be carried to the other; a cusp needs no such step.
bool SmoothOrSymmetric(uint8_t node) {
    return NodeType(node) == NODE_TYPE_SMOOTH || NodeType(node) == NODE_TYPE_SYMMETRIC;
}
// A closed figure is stored with two nodes for one spot, a move at the start and a line or curve
// end at the end, both flagged NODE_CLOSED. This picks the second of the pair. The index must
// already be valid.
bool IsClosedEndTwin(const uint8_t *nodes, int index) {
    return (nodes[index] & NODE_CLOSED) && NodeKind(nodes[index]) != NODE_KIND_MOVE;
}

// The subtraction runs in double, so coordinates at opposite ends of the integer range cannot
// overflow.
double Dist(const POINT &a, const POINT &b) {
    return std::hypot(static_cast<double>(b.x) - a.x, static_cast<double>(b.y) - a.y);
}
// Whole units make distances that differ by less than one compare as equal, which the walk in
// CrvBezierParamAtHit relies on to keep going.
int32_t TruncDist(const POINT &a, const POINT &b) { return GeoTruncate(Dist(a, b)); }

// A null callback set or a null member makes this a no-op, so selection code can run without
// anything to draw on.
void NodeCall(const CrvCallbacks *cb, const POINT *points, const uint8_t *nodes, int count, int index) {
    if (cb && cb->nodeMark) cb->nodeMark(cb->context, cb->user, points, nodes, count, index);
}

void SegmentCall(const CrvCallbacks *cb, const POINT *points, const uint8_t *nodes, int count, int index) {
    if (cb && cb->segment) cb->segment(cb->context, cb->user, points, nodes, count, index);
}

// The on-curve node a handle belongs to: the node before a first control, the node
// after a second one.
int HandleNode(const uint8_t *nodes, int count, int handle) {
    // With move, control, control, curve at 0 to 3, handle 1 sees an on-curve node before it and
    // yields 0, while handle 2 sees a control there and yields 3.
    if (handle >= 1 && !NodeIsControl(nodes, handle - 1)) return handle - 1;
    return handle + 1 < count ? handle + 1 : -1;
}

// The segment leaving a node: its first node, through the start twin for a closed
// figure's end twin; -1 when nothing leaves.
int Departure(const uint8_t *nodes, int count, int index) {
    // An end twin is the last node of its figure, so what follows it in the array belongs to
    // another figure. The path goes on from the start twin instead.
    int from = index;
    if (IsClosedEndTwin(nodes, index) && CrvIsFigureLast(nodes, count, index)) {
        from = CrvTwinNode(nodes, count, index);
        if (from < 0) return -1;
    }
    // A move right after the node means its figure ends here. Otherwise the result is the end node
    // of a line or the first control of a Bezier, and callers tell the two apart by its kind.
    if (from + 1 >= count || NodeKind(nodes[from + 1]) == NODE_KIND_MOVE) return -1;
    return from + 1;
}

// The first node of the segment arriving at a node (for a closed start, the end
// twin's segment): returns the index of that segment's end node, -1 when none.
int ArrivalEnd(const uint8_t *nodes, int count, int index) {
    // A segment is named by its end node, so a line or curve end answers for itself. An open start
    // has nothing arriving, and a closed start is reached by the segment that ends at its twin.
    if (NodeKind(nodes[index]) != NODE_KIND_MOVE) return index;
    if (!(nodes[index] & NODE_CLOSED)) return -1;
    return CrvTwinNode(nodes, count, index);
}

// Mid-point subdivision of every Bezier in the buffer, in integers, truncating.
void HalveAll(POINT *pts, int segments) {
    // The halves are written into the same buffer, segment s going from 3s to 6s. Working from the
    // last segment down keeps the points of the earlier ones intact until they are read; going
    // upwards would overwrite them.
    for (int s = segments - 1; s >= 0; --s) {
        // The four points are copied to locals first because for segment 0 the output overlaps the
        // input.
        const POINT *p = pts + 3 * s;
        int64_t p0x = p[0].x, p0y = p[0].y, p1x = p[1].x, p1y = p[1].y, p2x = p[2].x, p2y = p[2].y,
                p3x = p[3].x, p3y = p[3].y;
        // m is the curve point at one half and k a step along its tangent, so that m - k equals
        // (p0 + 2 p1 + p2) / 4 and m + k equals (p1 + 2 p2 + p3) / 4, the inner controls of the
        // two halves. For x values 0, 8, 16, 24, m is 12 and k is 4, giving 0, 4, 8, 12, 16, 20,
        // 24.
        int64_t mx = (p0x + 3 * p1x + 3 * p2x + p3x) / 8, my = (p0y + 3 * p1y + 3 * p2y + p3y) / 8;
        int64_t kx = (p2x + p3x - p1x - p0x) / 8, ky = (p2y + p3y - p1y - p0y) / 8;
        POINT *q = pts + 6 * s;
        POINT end = {GeoSaturate(p3x), GeoSaturate(p3y)};
        q[0] = POINT{GeoSaturate(p0x), GeoSaturate(p0y)};
        q[1] = POINT{GeoSaturate((p0x + p1x) / 2), GeoSaturate((p0y + p1y) / 2)};
        q[2] = POINT{GeoSaturate(mx - kx), GeoSaturate(my - ky)};
        q[3] = POINT{GeoSaturate(mx), GeoSaturate(my)};
        q[4] = POINT{GeoSaturate(mx + kx), GeoSaturate(my + ky)};
        q[5] = POINT{GeoSaturate((p2x + p3x) / 2), GeoSaturate((p2y + p3y) / 2)};
        q[6] = end;
    }
}

// The sum is formed in 64 bits before GeoSaturate narrows it, so an offset near the edge of the
// coordinate range does not wrap in the addition.
POINT Add(const POINT &p, int32_t dx, int32_t dy) {
    return POINT{GeoSaturate(static_cast<int64_t>(p.x) + dx), GeoSaturate(static_cast<int64_t>(p.y) + dy)};
}

}  // namespace

// ---- Hit testing ----

int CrvFindNodeInRect(const WorldRect *rect, const POINT *points, const uint8_t *nodes, int count) {
    // A null rectangle finds nothing rather than being an error.
    if (!rect) return -1;
    // The lowest index wins where marks overlap. Controls take part too, but just while they carry
    // NODE_MARKED, that is, while their handles are shown.
    for (int i = 0; i < count; ++i)
        if ((nodes[i] & NODE_MARKED) && WorldRectPtIn(rect, points[i].x, points[i].y)) return i;
    return -1;
}

// Two stages: a cheap rejection by the box around the four control points, which is certain
// because a Bezier stays inside their hull, then a test of the curve as 32 chords.
int CrvBezierHitsRect(const POINT *segment, const WorldRect *rect) {
    WorldRect bounds;
    BezControlBounds(segment, &bounds);
    if (!WorldRectIntersect(&bounds, rect)) return 0;
    POINT chord[33];
    // A failed subdivision counts as no hit.
    if (BezSplitBezier(segment, chord, 32) < 0) return 0;
    for (int i = 0; i < 32; ++i)
        if (GeoSegmentHitsRect(&chord[i], &chord[i + 1], rect)) return 1;
    return 0;
}

// Finds the parameter in three attempts, each used when the one before fails: a subdivision point
// inside the rectangle, a chord that crosses the rectangle, and a walk towards the hit point.
// Returns -1 when the buffer cannot be had, which the caller must tell apart from a parameter.
double CrvBezierParamAtHit(const POINT *hit, const WorldRect *rect, const POINT *segment) {
    // Seven halvings turn one segment into 128, and 128 joined Beziers need 3 * 128 + 1 = 385
    // points.
    POINT *buffer = static_cast<POINT *>(std::malloc(385 * sizeof(POINT)));
    if (!buffer) return -1.0;
    std::memcpy(buffer, segment, 4 * sizeof(POINT));
    int segments = 1;
    // Testing after each halving lets the coarsest point inside the rectangle win, so a click near
    // the middle of the curve gives exactly 0.5.
    for (int level = 0; level <= 6; ++level) {
        HalveAll(buffer, segments);
        segments *= 2;
        // The new middles are the on-curve points at odd positions along the level.
        for (int m = 1; 2 * m - 1 < segments; ++m) {
            // Even positions were already tested on an earlier level or are the ends of the curve,
            // so just the odd ones are looked at.
            const POINT &mid = buffer[3 * (2 * m - 1)];
            if (WorldRectPtIn(rect, mid.x, mid.y)) {
                std::free(buffer);
                // After this level there are 2 << level segments, and the point lies 2m - 1 of
                // them from the start. On level 1 with m = 2 that is buffer[9] and t = 3/4.
                return (2.0 * m - 1) / static_cast<double>(2 << level);
            }
        }
    }
    double t = 0.5;
    bool found = false;
    for (int j = 0; j < 128 && !found; ++j) {
        // The loop above ran to its end, so the buffer now holds all 128 pieces, and neighbouring
        // pieces share the point at index 3j + 3.
        const POINT &a = buffer[3 * j], &b = buffer[3 * j + 3];
        if (!GeoSegmentHitsRect(&a, &b, rect)) continue;
        int32_t d = TruncDist(a, *hit), l = TruncDist(a, b);
        // The place within the chord is the distance from its start to the hit point over the
        // chord length. For chord 32 with d = 3 and l = 6 this gives 32.5 / 128, about 0.254. A
        // chord of zero length counts from its start, which avoids the division.
        t = (j + (l != 0 ? static_cast<double>(d) / l : 0.0)) / 128;
        found = true;
    }
    // No chord touches the rectangle, so follow the piece ends from the start of the curve for as
    // long as the distance to the hit point does not grow.
    if (!found) {
        int i = 0;
        while (i < 128 && TruncDist(buffer[3 * (i + 1)], *hit) <= TruncDist(buffer[3 * i], *hit)) ++i;
        t = i < 128 ? i / 128.0 : 0.5;
    }
    std::free(buffer);
    return t;
}

// Returns the index of the end node of the first segment in path order that touches the rectangle,
// or -1. The parameter is written when both hit and t are given; without them this is a plain yes
// or no test.
int CrvHitSegment(const WorldRect *rect, const POINT *hit, double *t, const POINT *points,
                  const uint8_t *nodes, int count) {
    if (!rect) return -1;
    // Index 0 cannot end a segment, so the search starts at 1.
    for (int i = 1; i < count; ++i) {
        int kind = NodeKind(nodes[i]);
        if (kind == NODE_KIND_LINE) {
            if (!GeoSegmentHitsRect(&points[i - 1], &points[i], rect)) continue;
            if (hit && t) *t = GeoProjectParam(hit, &points[i - 1], &points[i]);
            return i;
        }
        // A curve end needs its start and two controls in front of it, at i - 3 to i - 1. Moves
        // and controls are passed over here as well.
        if (kind != NODE_KIND_CURVE || i < 3) continue;
        if (!CrvBezierHitsRect(points + i - 3, rect)) continue;
        if (!hit || !t) return i;
        double at = CrvBezierParamAtHit(hit, rect, points + i - 3);
        // The value -1 for a lack of memory, or a parameter beyond the ends, does not count as a
        // hit; the search goes on with the later segments and leaves t untouched.
        if (at >= 0 && at <= 1) {
            *t = at;
            return i;
        }
    }
    return -1;
}

// Evaluates the segment that ends at index and returns 1, or returns 0 and leaves out unchanged
// when the index is a move, a control or lacks the points before it. The parameter is used as
// given, without clamping.
int CrvPointAtT(POINT *out, const POINT *points, const uint8_t *nodes, int index, double t) {
    if (index < 1) return 0;
    int kind = NodeKind(nodes[index]);
    if (kind == NODE_KIND_LINE) {
        const POINT &a = points[index - 1], &b = points[index];
        out->x = GeoTruncate((1 - t) * a.x + t * b.x);
        out->y = GeoTruncate((1 - t) * a.y + t * b.y);
        return 1;
    }
    if (kind != NODE_KIND_CURVE || index < 3) return 0;
    const POINT *p = points + index - 3;
    // The four Bernstein weights add up to 1; at t = 0.5 they are 1/8, 3/8, 3/8 and 1/8.
    double s = 1 - t, b0 = s * s * s, b1 = 3 * s * s * t, b2 = 3 * s * t * t, b3 = t * t * t;
    out->x = GeoTruncate(b0 * p[0].x + b1 * p[1].x + b2 * p[2].x + b3 * p[3].x);
    out->y = GeoTruncate(b0 * p[0].y + b1 * p[1].y + b2 * p[2].y + b3 * p[3].y);
    return 1;
}

// Measures the segment that leaves the node, unlike CrvPointAtT, which takes the end node. The
// result is -1.0 when nothing leaves or the curve cannot be split, so callers that add lengths
// must filter out negatives.
double CrvSegmentLength(const POINT *points, const uint8_t *nodes, int index, int count) {
    if (!NodeIndexValid(count, index)) return -1.0;
    int first = Departure(nodes, count, index);
    if (first < 0) return -1.0;
    // The start is taken from the segment and not from index, because for a closed figure's end
    // twin Departure has moved on to the start twin.
    int from = first - 1;
    if (NodeKind(nodes[first]) == NODE_KIND_LINE) return Dist(points[from], points[first]);
    if (NodeKind(nodes[first]) != NODE_KIND_CONTROL || first + 1 >= count) return -1.0;
    POINT chord[9];
    // The length of a curve is the sum of eight chords, which can fall a little short of the true
    // arc.
    if (BezSplitBezier(points + from, chord, 8) < 0) return -1.0;
    double sum = 0;
    for (int i = 0; i < 8; ++i) sum += Dist(chord[i], chord[i + 1]);
    return sum;
}

// ---- Drawing ----

void CrvDrawNodeMark(const CrvCallbacks *cb, const POINT *points, const uint8_t *nodes, int count,
                     int index) {
    if (NodeIndexValid(count, index) && (nodes[index] & NODE_MARKED)) NodeCall(cb, points, nodes, count, index);
}

void CrvDrawNodeMarks(const CrvCallbacks *cb, const POINT *points, const uint8_t *nodes, int count) {
    if (!cb) return;
    for (int i = 0; i < count; ++i) CrvDrawNodeMark(cb, points, nodes, count, i);
}

// A handle shows while both flags are set, hence the comparison with the full mask. Selection code
// calls this before and after a change, so that the callback sees the old handles as well as the
// new ones.
void CrvDrawHandleMarks(const CrvCallbacks *cb, const POINT *points, const uint8_t *nodes, int count) {
    if (!cb) return;
    for (int i = 0; i < count; ++i)
        if (NodeIsControl(nodes, i) &&
            (nodes[i] & (NODE_SELECTED | NODE_MARKED)) == (NODE_SELECTED | NODE_MARKED))
            NodeCall(cb, points, nodes, count, i);
}

// Draws the handles on both sides of a node whatever their flags; either side may be missing.
void CrvDrawNodeControlMarks(const CrvCallbacks *cb, const POINT *points, const uint8_t *nodes, int count,
                             int index) {
    int before = CrvControlBefore(nodes, count, index), after = CrvControlAfter(nodes, count, index);
    if (before >= 0) NodeCall(cb, points, nodes, count, before);
    if (after >= 0) NodeCall(cb, points, nodes, count, after);
}

void CrvDrawSegment(const CrvCallbacks *cb, const POINT *points, const uint8_t *nodes, int count, int index) {
    SegmentCall(cb, points, nodes, count, index);
}

void CrvDrawSegmentFeedback(const CrvCallbacks *cb, const POINT *points, const uint8_t *nodes, int count,
                            int segment, double t, int shown) {
    if (shown && cb && cb->feedback) cb->feedback(cb->context, cb->user, points, nodes, count, segment, t);
}

// The segment callback gets the index of a segment's end node. A closed start ends none itself, so
// the closing segment is drawn through its twin.
void CrvDrawNodeSegments(const CrvCallbacks *cb, const POINT *points, const uint8_t *nodes, int count,
                         int index) {
    if (!NodeIndexValid(count, index)) return;
    int at = index;
    if (CrvIsClosedFigureStart(nodes, count, index)) {
        at = CrvTwinNode(nodes, count, index);
        if (at < 0) return;
    }
    SegmentCall(cb, points, nodes, count, at);
    // The handles of the arriving curve are drawn as a pair, decided by the flag of the second
    // control. The bound of 2 keeps at - 2 inside the array.
    if (at >= 2 && NodeIsControl(nodes, at - 1) && NodeIsSelected(nodes, at - 1)) {
        NodeCall(cb, points, nodes, count, at - 1);
        NodeCall(cb, points, nodes, count, at - 2);
    }
}

// ---- Selection ----

int CrvToggleNodeSelection(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count, int index,
                           int value) {
    // Sets the selection to value rather than flipping it; callers work out the opposite value
    // themselves. Returns the marked twin that was changed, which can differ from index on a
    // closed figure, or -1 for a control or an invalid index.
    if (!NodeIndexValid(count, index) || NodeIsControl(nodes, index)) return -1;
    int marked = CrvMarkedTwin(nodes, count, index);
    if (marked < 0) return -1;
    // The mark is reported once with the old flags and once with the new ones, so the change has
    // to stay between the two calls.
    CrvDrawNodeMark(cb, points, nodes, count, marked);
    CrvSelectNode(nodes, count, marked, value);
    CrvDrawNodeMark(cb, points, nodes, count, marked);
    return marked;
}

void CrvSetNodeSelection(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count, int index,
                         int value) {
    // The old handles must be drawn before CrvUpdateHandles changes their flags, or the callback
    // would no longer learn which ones were showing.
    CrvDrawHandleMarks(cb, points, nodes, count);
    CrvToggleNodeSelection(cb, points, nodes, count, index, value);
    CrvUpdateHandles(nodes, count);
    CrvDrawHandleMarks(cb, points, nodes, count);
}

// With callbacks, each selected entry is reported around its own change; without them there is
// nothing to report and the flags are cleared in one go.
void CrvDeselectAll(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count) {
    if (!cb) {
        CrvClearSelection(nodes, count);
        return;
    }
    for (int i = 0; i < count; ++i) {
        if (!NodeIsSelected(nodes, i)) continue;
        CrvDrawNodeMark(cb, points, nodes, count, i);
        nodes[i] &= static_cast<uint8_t>(~NODE_SELECTED);
        // A control is marked just while its handle shows, so it loses that flag too, and the
        // second mark call then does nothing for it. On-curve nodes keep their mark and are
        // reported again as unselected.
        if (NodeIsControl(nodes, i)) nodes[i] &= static_cast<uint8_t>(~NODE_MARKED);
        CrvDrawNodeMark(cb, points, nodes, count, i);
    }
}

// The order matters: clear everything, select the one node, then refresh the handles around it. A
// single handle pass at the end is enough, because CrvDeselectAll has already dealt with the old
// ones.
void CrvSelectOnlyNode(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count, int index) {
    CrvDeselectAll(cb, points, nodes, count);
    CrvToggleNodeSelection(cb, points, nodes, count, index, 1);
    int marked = CrvMarkedTwin(nodes, count, index);
    // Handles are refreshed for the twin that carries the mark; the given index stands in when
    // there is none.
    CrvUpdateHandlesForNode(nodes, count, marked >= 0 ? marked : index);
    CrvDrawHandleMarks(cb, points, nodes, count);
}

// A whole figure can change at once, so all marks are reported before and after instead of one
// node at a time.
void CrvSelectFigureMarked(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count, int index,
                           int value) {
    CrvDrawNodeMarks(cb, points, nodes, count);
    CrvSelectFigure(nodes, count, index, value);
    CrvDrawNodeMarks(cb, points, nodes, count);
}

// Inverts the selection of each marked on-curve node inside the rectangle. Returns the last node
// that became selected, or -1 when none did or the rectangle has no width or no height.
int CrvSelectNodesInRect(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count, int32_t x1,
                         int32_t y1, int32_t x2, int32_t y2) {
    if (x1 == x2 || y1 == y2) return -1;
    WorldRect rect;
    // The corners may come in any order. World coordinates grow upwards here, so the larger y is
    // passed as the top and the smaller as the bottom.
    WorldRectSet(&rect, x1 < x2 ? x1 : x2, y1 > y2 ? y1 : y2, x1 < x2 ? x2 : x1, y1 > y2 ? y2 : y1);
    CrvDrawHandleMarks(cb, points, nodes, count);
    int last = -1;
    for (int i = 0; i < count; ++i) {
        if (NodeIsControl(nodes, i) || !(nodes[i] & NODE_MARKED)) continue;
        if (!WorldRectPtIn(&rect, points[i].x, points[i].y)) continue;
        int value = NodeIsSelected(nodes, i) ? 0 : 1;
        CrvToggleNodeSelection(cb, points, nodes, count, i, value);
        if (value)
            last = i;
        else if (last == i)
            last = -1;
    }
    // Handles are refreshed once after the loop, since their state depends on the final selection;
    // the old ones were drawn before it.
    CrvUpdateHandles(nodes, count);
    CrvDrawHandleMarks(cb, points, nodes, count);
    return last;
}

// Applies a click to the selection and returns the index it was given, also for a handle, so the
// caller can go on to drag exactly what was hit.
int CrvClickNode(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count, int index,
                 int extend, int figure) {
    if (!NodeIndexValid(count, index)) return index;
    if (!NodeIsControl(nodes, index)) {
        if (extend && figure) {
            CrvDeselectAll(cb, points, nodes, count);
            CrvSelectFigureMarked(cb, points, nodes, count, index, 1);
        } else if (extend) {
            // Extending alone flips this node and leaves the rest of the selection as it is.
            CrvSetNodeSelection(cb, points, nodes, count, index, NodeIsSelected(nodes, index) ? 0 : 1);
        } else if (!NodeIsSelected(nodes, index)) {
            // A plain click on a node that is already selected changes nothing, so a selection of
            // several nodes survives the click that starts dragging it.
            CrvSelectOnlyNode(cb, points, nodes, count, index);
        }
        return index;
    }
    // A click on a handle selects the node that owns it, unless that node is selected already.
    int node = HandleNode(nodes, count, index);
    if (node >= 0 && !NodeIsSelected(nodes, node)) CrvSelectOnlyNode(cb, points, nodes, count, node);
    return index;
}

int CrvHandleClick(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count, int extend,
                   int figure, int drag, int *feedbackShown, int *segment, double *t, int *hitIndex,
                   int *hitFlag, const POINT *hit, const WorldRect *nodeRect, const WorldRect *segmentRect) {
    *hitFlag = 0;
    // Feedback left from the previous click is drawn again with the old segment and t, so this
    // must come before either is overwritten by the new hit test.
    if (*feedbackShown) {
        CrvDrawSegmentFeedback(cb, points, nodes, count, *segment, *t, 1);
        *feedbackShown = 0;
        *segment = -1;
    }
    // Nodes are tried before segments because every node also lies on its segments, which would
    // otherwise take the click.
    int found = CrvFindNodeInRect(nodeRect, points, nodes, count);
    bool isNode = found >= 0;
    if (!isNode) {
        found = CrvHitSegment(segmentRect, hit, t, points, nodes, count);
        *segment = found;
    }
    *hitIndex = found;
    bool movable = false;
    if (isNode) {
        *segment = -1;
        CrvClickNode(cb, points, nodes, count, found, extend, figure);
        // The node search returns the lowest index, so a handle lying on its own node is hidden
        // behind it. Extending a click on a curve end that is then the sole selected node reaches
        // that outgoing handle: the hit index becomes found + 1.
        movable = NodeKind(nodes[found]) == NODE_KIND_CURVE && extend && !figure && found + 1 < count &&
                  NodeIsControl(nodes, found + 1) &&
                  WorldRectPtIn(nodeRect, points[found + 1].x, points[found + 1].y) &&
                  CrvCountSelectedOnCurve(nodes, count) == 1;
    }
    if (found >= 0) {
        // Without drag, the flag reports whether there is something to move: a segment, or a node
        // still selected after the click, which a flipped node may no longer be.
        if (!drag) {
            *hitFlag = !isNode || NodeIsSelected(nodes, found) ? 1 : 0;
            if (movable) {
                *hitIndex = found + 1;
                *hitFlag = 1;
            }
        } else if (!isNode) {
            // Picking a segment drops the node selection and shows feedback at the hit parameter;
            // feedbackShown makes the next click draw it again first.
            CrvDeselectAll(cb, points, nodes, count);
            *feedbackShown = 1;
            CrvDrawSegmentFeedback(cb, points, nodes, count, *segment, *t, 1);
        }
        return 1;
    }
    // A click on empty space clears the selection, unless the user is extending it.
    if (!extend) CrvDeselectAll(cb, points, nodes, count);
    return 0;
}

namespace {

// Marked on-curve nodes in path order.
int MarkedNodes(const uint8_t *nodes, int count, int *out) {
    // The output needs room for up to count entries.
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (!NodeIsControl(nodes, i) && (nodes[i] & NODE_MARKED)) out[n++] = i;
    return n;
}

// Shifts the selection by one place along the marked nodes of the whole path, across figure
// borders and around the end. If memory runs out, the selection stays as it is.
void RotateSelection(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count, bool forward) {
    // At least one element is requested, because malloc(0) may return null and would look like a
    // failure.
    int *marked = static_cast<int *>(std::malloc((count > 0 ? count : 1) * sizeof(int)));
    uint8_t *was = static_cast<uint8_t *>(std::malloc(count > 0 ? count : 1));
    if (!marked || !was) {
        std::free(marked);
        std::free(was);
        return;
    }
    int n = MarkedNodes(nodes, count, marked);
    // The flags are copied before any change, since the loop below overwrites nodes whose old
    // state a later one still needs.
    for (int k = 0; k < n; ++k) was[k] = nodes[marked[k]] & NODE_SELECTED;
    CrvDrawNodeMarks(cb, points, nodes, count);
    for (int k = 0; k < n; ++k) {
        // With four nodes going forward, node 0 takes the flag of node 3 and node 1 that of node
        // 0. With no marked nodes the loop does not run, so the remainder is never taken by zero.
        int from = forward ? (k + n - 1) % n : (k + 1) % n;
        CrvSelectNode(nodes, count, marked[k], was[from]);
    }
    CrvUpdateHandles(nodes, count);
    CrvDrawNodeMarks(cb, points, nodes, count);
    std::free(marked);
    std::free(was);
}

}  // namespace

void CrvRotateSelectionForward(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count) {
    RotateSelection(cb, points, nodes, count, true);
}

void CrvRotateSelectionBackward(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count) {
    RotateSelection(cb, points, nodes, count, false);
}

// Codes 0 and 1 act on the first and the last marked node, 2 shifts the selection and 3 clears it.
// Returns 1 for a known code even when there is no node to act on, and 0 for any other.
int CrvSelectByCommand(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count, int extend,
                       int figure, int code) {
    if (code == 2) {
        // For this code extend is not about adding to the selection; it turns the direction
        // around.
        RotateSelection(cb, points, nodes, count, !extend);
        return 1;
    }
    if (code == 3) {
        CrvDeselectAll(cb, points, nodes, count);
        return 1;
    }
    if (code != 0 && code != 1) return 0;
    int target = -1;
    for (int i = 0; i < count; ++i) {
        if (NodeIsControl(nodes, i) || !(nodes[i] & NODE_MARKED)) continue;
        // Code 1 keeps replacing the target up to the last marked node, while code 0 leaves the
        // loop at the first.
        if (target < 0 || code == 1) target = i;
        if (code == 0) break;
    }
    if (target < 0) return 1;
    // The opposite value matters just when extending; the other two branches start from an empty
    // selection and always select.
    int value = NodeIsSelected(nodes, target) ? 0 : 1;
    if (extend && figure) {
        CrvSelectFigureMarked(cb, points, nodes, count, target, value);
    } else if (extend) {
        CrvSetNodeSelection(cb, points, nodes, count, target, value);
    } else if (figure) {
        CrvDeselectAll(cb, points, nodes, count);
        CrvSelectFigureMarked(cb, points, nodes, count, target, 1);
    } else {
        CrvSelectOnlyNode(cb, points, nodes, count, target);
    }
    return 1;
}

// Gathers in one pass which commands the selection allows and returns the number of selected
// on-curve nodes. The state may be null when the count is all that is wanted.
int CrvGetSelectionState(const CrvCallbacks *, const POINT *, const uint8_t *nodes, int count,
                         CrvSelectionState *state, int activeHandle) {
    int32_t mask = CRV_SEL_ALWAYS;
    int selected = 0, figures = 0, figureOfSelection = -1, openEnds = 0;
    bool oneFigure = true;
    int endA = -1, endB = -1;
    bool bothEndsOfLongFigure = false;
    for (int i = 0; i < count; ++i) {
        if (NodeKind(nodes[i]) == NODE_KIND_MOVE) ++figures;
        if (NodeIsControl(nodes, i) || !NodeIsSelected(nodes, i)) continue;
        int kind = NodeKind(nodes[i]);
        bool closedStart = CrvIsClosedFigureStart(nodes, count, i) != 0;
        // Both twins of a closed figure stand for one node, so the start is left out and the end
        // twin is the one counted.
        if (!closedStart) ++selected;
        int start = CrvGetFigureStart(nodes, count, i);
        if (figureOfSelection < 0)
            figureOfSelection = start;
        else if (figureOfSelection != start)
            oneFigure = false;
        if (kind == NODE_KIND_LINE) mask |= CRV_SEL_LINE_END;
        if (kind == NODE_KIND_CURVE) mask |= CRV_SEL_CURVE_END;
        bool last = CrvIsFigureLast(nodes, count, i) != 0;
        bool controlNext = i + 1 < count && NodeIsControl(nodes, i + 1);
        bool closing = last && (nodes[i] & NODE_CLOSED) && kind != NODE_KIND_MOVE;
        // A segment leaves the node if it ends one inside the figure, or if it is the start of a
        // closed figure.
        if (((kind == NODE_KIND_LINE || kind == NODE_KIND_CURVE) && !last) || closedStart) {
            mask |= CRV_SEL_HAS_NEXT;
            if (NodeType(nodes[i]) != NODE_TYPE_CUSP) mask |= CRV_SEL_NOT_CUSP;
        }
        bool lineNext = i + 1 < count && NodeKind(nodes[i + 1]) == NODE_KIND_LINE;
        // Smoothing needs a curve on at least one side: a line running into a curve, or a curve
        // that is followed by any segment or closes its figure. Two lines do not qualify.
        if (NodeType(nodes[i]) != NODE_TYPE_SMOOTH &&
            ((kind == NODE_KIND_LINE && controlNext) ||
             (kind == NODE_KIND_CURVE && (controlNext || lineNext || closing))))
            mask |= CRV_SEL_CAN_SMOOTH;
        // Symmetric handles need a curve on the arriving side and either a control after the node
        // or the closing of the figure there.
        if (kind == NODE_KIND_CURVE && (controlNext || closing) && NodeType(nodes[i]) != NODE_TYPE_SYMMETRIC)
            mask |= CRV_SEL_CAN_SYMMETRIC;
        if (!CrvIsOpenStart(nodes, count, i)) mask |= CRV_SEL_NOT_OPEN_START;
        if (CrvIsOpenFigureEnd(nodes, count, i)) {
            ++openEnds;
            // endB is overwritten when there are more than two open ends, which does no harm
            // because the pair is used just when exactly two were counted.
            if (endA < 0)
                endA = i;
            else
                endB = i;
            if (CrvIsOpenStart(nodes, count, i)) {
                int end = CrvGetFigureEnd(nodes, count, i);
                int onCurve = 0;
                // Both selected ends of one figure allow a join when the figure has more than two
                // on-curve nodes; a single open segment cannot be closed on itself.
                for (int k = i; k <= end; ++k) onCurve += !NodeIsControl(nodes, k);
                if (end != i && NodeIsSelected(nodes, end) && onCurve > 2) bothEndsOfLongFigure = true;
            }
        }
    }
    // Two selected ends can be joined here if they belong to different figures. The start and end
    // of the same figure are left to the length test above.
    bool twoEnds =
        openEnds == 2 && !(CrvIsOpenStart(nodes, count, endA) && CrvGetFigureEnd(nodes, count, endA) == endB);
    if (twoEnds || bothEndsOfLongFigure) mask |= CRV_SEL_CAN_JOIN;
    // An active handle makes the commands for its node available even when no on-curve node is
    // selected. If no owner is found, the zero byte stands in for the node.
    if (NodeIndexValid(count, activeHandle)) {
        int node = HandleNode(nodes, count, activeHandle);
        uint8_t b = NodeIndexValid(count, node) ? nodes[node] : 0;
        mask |= CRV_SEL_NOT_OPEN_START | CRV_SEL_HAS_NEXT;
        mask |= NodeKind(b) == NODE_KIND_CURVE ? CRV_SEL_CURVE_END : CRV_SEL_LINE_END;
        if (NodeType(b) != NODE_TYPE_CUSP) mask |= CRV_SEL_NOT_CUSP;
        if (NodeType(b) != NODE_TYPE_SMOOTH) mask |= CRV_SEL_CAN_SMOOTH;
        if (NodeType(b) != NODE_TYPE_SYMMETRIC) mask |= CRV_SEL_CAN_SYMMETRIC;
    }
    if (selected > 0) mask |= CRV_SEL_ANY;
    if (selected > 1) mask |= CRV_SEL_SEVERAL | CRV_SEL_SEVERAL2;
    if (selected == 2) mask |= CRV_SEL_TWO;
    if (figures > 1) mask |= CRV_SEL_FIGURES;
    if (state) {
        state->mask = mask;
        // Reported just when the path has several figures; with one figure there is nothing to
        // single out.
        state->singleFigure = selected > 0 && oneFigure && figures > 1 ? 1 : 0;
        state->join = (mask & CRV_SEL_CAN_JOIN) ? 1 : 0;
    }
    return selected;
}

// ---- Drags ----

namespace {

// Arc-length weights of a proportional drag around an on-curve anchor.
bool ComputeWeights(CrvEditSession *s) {
    // Spreads a drag over the selected run around the anchor. Two sides grow outwards until each
    // reaches a node that stays put, and every point between gets a weight falling from 65536 at
    // the anchor to 0 at those ends by arc length. On failure s->weights may already be set;
    // CrvEndEdit frees it with the session.
    const uint8_t *nodes = s->nodes;
    const int count = s->count;
    int anchor = s->anchor;
    // The work starts from the end twin, so that a closed figure has one index for the anchor
    // throughout.
    if (CrvIsClosedFigureStart(nodes, count, anchor)) {
        int twin = CrvTwinNode(nodes, count, anchor);
        if (twin >= 0) anchor = twin;
    }
    // Zeroed arrays matter: a point that no side reaches keeps weight 0, and CrvApplyEdit leaves
    // it where it is.
    double *arc = static_cast<double *>(std::calloc(count, sizeof(double)));
    s->weights = static_cast<int32_t *>(std::calloc(count, sizeof(int32_t)));
    if (!arc || !s->weights) {
        std::free(arc);
        return false;
    }
    // Sides grown one segment at a time; each keeps the on-curve nodes it passed.
    int *fwd = static_cast<int *>(std::malloc((count + 1) * sizeof(int)));
    int *bwd = static_cast<int *>(std::malloc((count + 1) * sizeof(int)));
    double *fwdLen = static_cast<double *>(std::malloc((count + 1) * sizeof(double)));
    double *bwdLen = static_cast<double *>(std::malloc((count + 1) * sizeof(double)));
    if (!fwd || !bwd || !fwdLen || !bwdLen) {
        std::free(arc), std::free(fwd), std::free(bwd), std::free(fwdLen), std::free(bwdLen);
        return false;
    }
    // The two sides: the far end, the on-curve nodes passed with the length up to each,
    // and whether the side has stopped growing.
    struct Side {
        int end;
        int *passed;
        double *lengths;
        int n;
        double length;
        bool closed;
    };
    Side ahead{anchor, fwd, fwdLen, 0, 0, false}, behind{anchor, bwd, bwdLen, 0, 0, false};
    bool met = false;
    // Grows a side by one segment: forward along the path, or backward.
    auto step = [&](Side &side, const Side &other, bool forward) {
        int farIdx = forward ? CrvNextOnCurveNode(nodes, count, side.end) : CrvPrevOnCurveNode(nodes, count, side.end);
        // No further node, or the same one again, means the path ends on this side.
        if (farIdx < 0 || farIdx == side.end) {
            side.closed = true;
            return;
        }
        // CrvSegmentLength measures the segment leaving a node, so going forward it starts at the
        // current end and going backward at the new one. A failed measurement counts as zero.
        double len = CrvSegmentLength(s->points, nodes, forward ? side.end : farIdx, count);
        side.length += len > 0 ? len : 0;
        side.end = farIdx;
        side.passed[side.n] = farIdx;
        side.lengths[side.n++] = side.length;
        // An unselected node is still taken in, but as the fixed end of the side.
        if (!NodeIsSelected(nodes, farIdx)) side.closed = true;
        // The side also stops when it reaches the far end of the other side, as happens around a
        // closed figure, or when the path has no node beyond this one.
        if (farIdx == other.end ||
            (forward ? CrvNextNode(nodes, count, farIdx) : CrvPrevNode(nodes, count, farIdx)) == farIdx)
            side.closed = true;
        if (farIdx == other.end) met = true;
    };
    auto stepForward = [&]() { step(ahead, behind, true); };
    auto stepBackward = [&]() { step(behind, ahead, false); };
    // An open end has nothing ahead, so growth begins backward there and forward everywhere else.
    if (CrvIsOpenEnd(nodes, count, anchor)) {
        ahead.closed = true;
        stepBackward();
    } else {
        stepForward();
    }
    if (CrvIsOpenStart(nodes, count, anchor)) behind.closed = true;
    while (!met && !(ahead.closed && behind.closed)) {
        // The shorter side grows next, so on a closed figure the two meet roughly opposite the
        // anchor by arc length. A side that has stopped leaves the remaining steps to the other.
        if ((ahead.length > behind.length || ahead.closed) && !behind.closed)
            stepBackward();
        else
            stepForward();
    }
    // These two nodes stay fixed during the drag; weigh skips them.
    s->previous = behind.end;
    s->next = ahead.end;
    // A side without length would make weigh divide by zero.
    if (behind.length == 0) behind.length = 1;
    if (ahead.length == 0) ahead.length = 1;
    // Arc lengths measured from the farIdx ends of the run, on-curve nodes first.
    arc[anchor] = 0;
    // A node's arc is what remains from it to the fixed end, which is itself left out and keeps 0.
    // Nodes passed at 100, 300 and 400 units get 300, 100 and 0.
    for (const Side *side : {&ahead, &behind})
        for (int k = 0; k + 1 < side->n; ++k) arc[side->passed[k]] = side->length - side->lengths[k];
    // Controls of each segment of a side: beside the nearer node that node's length
    // less the handle, beside the farther one its length plus the handle.
    auto controls = [&](int nearNode, int farNode, double nearArc, double farArc, double total,
                        bool forward) {
        int first = forward ? Departure(nodes, count, nearNode) : Departure(nodes, count, farNode);
        if (first < 0 || !NodeIsControl(nodes, first)) return;
        int c1 = first, c2 = first + 1;
        // Going backward, the segment is stored from its far node to its near one, so its second
        // control is the one beside the near node.
        int nearCtl = forward ? c1 : c2, farCtl = forward ? c2 : c1;
        // With a near arc of 400 and a handle of 60 units, the near control gets 340. The results
        // are held between 0 and the side's total, so long handles cannot push a weight out of
        // range.
        double a = nearArc - Dist(s->points[nearCtl], s->points[nearNode]);
        double b = farArc + Dist(s->points[farCtl], s->points[farNode]);
        arc[nearCtl] = a < 0 ? 0 : a;
        arc[farCtl] = b > total ? total : b;
        // A smooth or symmetric node that stays put must keep its handle as well, or the tangent
        // there would turn.
        bool farFixed = !NodeIsSelected(nodes, farNode) && SmoothOrSymmetric(nodes[farNode]);
        if (farFixed && (farNode == s->previous || farNode == s->next)) arc[farCtl] = 0;
    };
    // Each segment of a side from the anchor outwards, its near end first.
    auto segmentsOf = [&](const Side &side, auto visit) {
        // The near end starts at the anchor, where the whole length of the side remains, and each
        // far end becomes the near end of the next segment.
        int nearIdx = anchor;
        double nearArc = side.length;
        for (int k = 0; k < side.n; ++k) {
            const double farArc = side.length - side.lengths[k];
            visit(k, nearIdx, nearArc, farArc);
            nearIdx = side.passed[k];
            nearArc = farArc;
        }
    };
    for (const Side *side : {&ahead, &behind}) {
        const bool forward = side == &ahead;
        segmentsOf(*side, [&](int k, int nearIdx, double nearArc, double farArc) {
            controls(nearIdx, side->passed[k], nearArc, farArc, side->length, forward);
        });
    }
    // Weights: each side over its length.
    auto weigh = [&](int index, double total) {
        if (index == s->previous || index == s->next) return;
        // Weights are 16.16 fixed point: an arc of 300 on a side of 400 gives 0.75, stored as
        // 49152.
        s->weights[index] = GeoTruncate(arc[index] / total * 65536.0);
    };
    for (const Side *side : {&ahead, &behind}) {
        const bool forward = side == &ahead;
        segmentsOf(*side, [&](int k, int nearIdx, double, double) {
            int first = Departure(nodes, count, forward ? nearIdx : side->passed[k]);
            if (first >= 0 && NodeIsControl(nodes, first)) {
                weigh(first, side->length);
                weigh(first + 1, side->length);
            }
            // The last node of a side is its fixed end and gets no weight.
            if (k + 1 < side->n) weigh(side->passed[k], side->length);
        });
    }
    s->weights[anchor] = 65536;
    // Stored last because the anchor may have changed to the end twin; CrvApplyEdit looks up the
    // start twin from it.
    s->anchor = anchor;
    std::free(arc), std::free(fwd), std::free(bwd), std::free(fwdLen), std::free(bwdLen);
    return true;
}

// The node of the other side of a handle's node, and whether it is a control.
struct OtherSide {
    int node = -1;      // the handle's on-curve node
    int opposite = -1;  // the control across the node, or the farIdx end of a straight segment
    bool straight = false;
};

// Tells which point lies across a handle's node. In a path of two curves at 0 to 6, handle 4
// belongs to node 3 and faces control 2, and handle 2 faces control 4. An opposite of -1 means
// nothing is attached there.
OtherSide FindOtherSide(const uint8_t *nodes, int count, int handle) {
    OtherSide o;
    o.node = HandleNode(nodes, count, handle);
    if (o.node < 0) return o;
    bool firstControl = o.node == handle - 1;
    if (firstControl) {
        int end = ArrivalEnd(nodes, count, o.node);
        if (end < 1) return o;
        if (NodeKind(nodes[end]) == NODE_KIND_CURVE) {
            o.opposite = end - 1;
        } else if (NodeKind(nodes[end]) == NODE_KIND_LINE) {
            // For an arriving line, the point before its end node is the far end, which gives the
            // direction the handle has to follow.
            o.opposite = end - 1;
            o.straight = true;
        }
    } else {
        int first = Departure(nodes, count, o.node);
        if (first < 0) return o;
        // A single index serves both cases: the first control of a leaving curve, or the far end
        // of a leaving line.
        o.opposite = first;
        o.straight = NodeKind(nodes[first]) == NODE_KIND_LINE;
        if (!o.straight && !NodeIsControl(nodes, first)) o.opposite = -1;
    }
    return o;
}

// Moves a node together with its twin and both handles, so the shape around the node is kept.
// Positions come from the snapshot and not from out, so a repeated call for the same node does not
// add up.
void MoveOnCurve(const CrvEditSession *s, POINT *out, int index, int32_t dx, int32_t dy) {
    const uint8_t *nodes = s->nodes;
    out[index] = Add(s->points[index], dx, dy);
    if (nodes[index] & NODE_CLOSED) {
        int twin = CrvTwinNode(nodes, s->count, index);
        if (twin >= 0) out[twin] = Add(s->points[twin], dx, dy);
    }
    int before = CrvControlBefore(nodes, s->count, index), after = CrvControlAfter(nodes, s->count, index);
    // On a closed figure the outgoing handle follows the start twin in the array, so it cannot be
    // found from the end twin directly.
    if (after < 0 && IsClosedEndTwin(nodes, index)) {
        int twin = CrvTwinNode(nodes, s->count, index);
        if (twin >= 0) after = CrvControlAfter(nodes, s->count, twin);
    }
    if (before >= 0) out[before] = Add(s->points[before], dx, dy);
    if (after >= 0) out[after] = Add(s->points[after], dx, dy);
}

// Follows a moved handle across a smooth or symmetric node; `half` adds 0.5 before
// truncating the smooth case's offset.
void Follow(const CrvEditSession *s, POINT *out, int moved, int opposite, int node, bool half) {
    const uint8_t *nodes = s->nodes;
    if (!NodeIndexValid(s->count, opposite) || !NodeIndexValid(s->count, node) ||
        !SmoothOrSymmetric(nodes[node]))
        return;
    const POINT n = out[node], h = out[moved];
    if (h.x == n.x && h.y == n.y) return;  // a handle on its node gives no direction
    if (NodeType(nodes[node]) == NODE_TYPE_SYMMETRIC) {
        // The handle is reflected through the node: a node at 10 and a handle at 14 give 6.
        // Doubling in 64 bits prevents overflow.
        out[opposite] = POINT{GeoSaturate(2 * static_cast<int64_t>(n.x) - h.x),
                              GeoSaturate(2 * static_cast<int64_t>(n.y) - h.y)};
        return;
    }
    // A smooth node turns the opposite handle but keeps its length. With the node at the origin,
    // the moved handle at (-30, -40) and an opposite handle 10 long, f is 10 / 50 = 0.2 and the
    // opposite handle lands at (6, 8).
    float keep = static_cast<float>(Dist(n, out[opposite]));
    float handle = static_cast<float>(Dist(n, h));
    double f = static_cast<double>(keep) / static_cast<double>(handle);
    double ox = (static_cast<double>(n.x) - h.x) * f, oy = (static_cast<double>(n.y) - h.y) * f;
    out[opposite] = half ? POINT{GeoSaturate(n.x + static_cast<int64_t>(GeoTruncate(ox + 0.5))),
                                 GeoSaturate(n.y + static_cast<int64_t>(GeoTruncate(oy + 0.5)))}
                         : POINT{GeoSaturate(n.x + static_cast<int64_t>(GeoTruncate(ox))),
                                 GeoSaturate(n.y + static_cast<int64_t>(GeoTruncate(oy)))};
}

}  // namespace

// The output must already hold a copy of the session's points, since the node and the far side are
// read from it.
void CrvMoveNodeOrHandle(const CrvEditSession *s, POINT *out, int index, int32_t dx, int32_t dy) {
    if (!NodeIndexValid(s->count, index)) return;
    const uint8_t *nodes = s->nodes;
    if (!NodeIsControl(nodes, index)) {
        MoveOnCurve(s, out, index, dx, dy);
        return;
    }
    out[index] = Add(s->points[index], dx, dy);
    OtherSide o = FindOtherSide(nodes, s->count, index);
    if (o.node < 0 || o.opposite < 0 || !SmoothOrSymmetric(nodes[o.node])) return;
    // Beside a straight segment the handle of a smooth or symmetric node may just slide along the
    // line's direction, so the moved position is projected onto it.
    if (o.straight) {
        const POINT n = out[o.node], farIdx = out[o.opposite], h = out[index];
        double ax = static_cast<double>(n.x) - farIdx.x, ay = static_cast<double>(n.y) - farIdx.y;
        double len2 = ax * ax + ay * ay;
        // A line of zero length has no direction, and the handle stays where it was dragged.
        if (len2 == 0) return;
        // d is the projection measured in lengths of the line. With the far end at (0, 0), the
        // node at (100, 0) and the handle dragged to (150, 30), d is 0.5 and the handle lands at
        // (150, 0).
        double d = ((static_cast<double>(h.x) - n.x) * ax + (static_cast<double>(h.y) - n.y) * ay) / len2;
        out[index] = POINT{GeoSaturate(n.x + static_cast<int64_t>(GeoTruncate(d * ax + 0.5))),
                           GeoSaturate(n.y + static_cast<int64_t>(GeoTruncate(d * ay + 0.5)))};
        return;
    }
    Follow(s, out, index, o.opposite, o.node, true);
}

void CrvMirrorHandle(const CrvEditSession *s, POINT *out, int moved, int opposite, int node) {
    Follow(s, out, moved, opposite, node, false);
}

// Bends a curve so that the grabbed point follows the cursor while both end points stay. Of the
// many control pairs that would do, it takes the one with the smallest total change, then turns
// the handles across smooth neighbours to match.
void CrvDragSegment(const CrvEditSession *s, POINT *out, int32_t dx, int32_t dy) {
    const int seg = s->segment;
    if (seg < 3 || NodeKind(s->nodes[seg]) != NODE_KIND_CURVE) return;
    const POINT *p = s->points + seg - 3;
    double t = s->t, u = 1 - t;
    double b0 = u * u * u, b1 = 3 * t * u * u, b2 = 3 * t * t * u, b3 = t * t * t;
    // At either end the dragged point is a fixed end point: nothing to solve for.
    if (b1 == 0 || b1 * b1 + b2 * b2 == 0) return;
    POINT q = Add(s->pointAtT, dx, dy);
    // What the two controls must supply together once the fixed end points have had their share.
    double rx = q.x - b0 * p[0].x - b3 * p[3].x, ry = q.y - b0 * p[0].y - b3 * p[3].y;
    double den = b1 * b1 + b2 * b2;
    // Each control moves in proportion to its weight at t. At t = 0.5 both weigh 0.375, so a drag
    // of 30 units moves each by 40.
    POINT p2 = {GeoTruncate((b2 * (rx - b1 * p[1].x) + b1 * b1 * p[2].x) / den),
                GeoTruncate((b2 * (ry - b1 * p[1].y) + b1 * b1 * p[2].y) / den)};
    // Solved from the truncated p2 rather than by its own formula, so the curve still passes
    // through the target up to one more truncation.
    POINT p1 = {GeoTruncate((rx - b2 * p2.x) / b1), GeoTruncate((ry - b2 * p2.y) / b1)};
    out[seg - 2] = p1;
    out[seg - 1] = p2;
    const uint8_t *nodes = s->nodes;
    if (s->previous >= 0) {
        int before = CrvControlBefore(nodes, s->count, s->previous);
        // No handle before the node means a straight segment arrives there, so CrvAdjustControls
        // is given the node instead of a handle to mirror.
        if (before < 0) {
            int marked = CrvMarkedTwin(nodes, s->count, s->previous);
            CrvAdjustControls(out, nodes, s->count, marked >= 0 ? marked : s->previous);
        } else {
            // The handle starts from its undragged position, because mirroring at a smooth node
            // takes the length to keep from it.
            out[before] = s->points[before];
            CrvMirrorHandle(s, out, seg - 2, before, s->previous);
        }
    }
    if (s->next >= 0) {
        int after = CrvControlAfter(nodes, s->count, seg);
        // When the curve closes its figure, the handle on the other side belongs to the first
        // segment and is found through the start twin.
        if (after < 0 && IsClosedEndTwin(nodes, seg)) {
            int twin = CrvTwinNode(nodes, s->count, seg);
            if (twin >= 0) after = CrvControlAfter(nodes, s->count, twin);
        }
        if (after < 0) {
            int marked = CrvMarkedTwin(nodes, s->count, seg);
            CrvAdjustControls(out, nodes, s->count, marked >= 0 ? marked : seg);
        } else {
            out[after] = s->points[after];
            CrvMirrorHandle(s, out, seg - 1, after, seg);
        }
    }
}

// Starts a drag of a segment, or of the selection when segment is negative. The points are copied,
// but the node bytes are shared with the caller and must stay alive and unchanged until
// CrvEndEdit. Returns null when there is nothing to drag or memory runs out; the error hook is
// called just for the latter.
CrvEditSession *CrvBeginEdit(const POINT *points, uint8_t *nodes, int count, int node, int segment, double t,
                             int proportional) {
    if (count <= 0) return nullptr;
    // The zeroed session lets CrvEndEdit release it at any later stage, since freeing a null
    // weights pointer does nothing.
    CrvEditSession *s = static_cast<CrvEditSession *>(std::calloc(1, sizeof(CrvEditSession)));
    if (!s) return CrvErrorHook(), nullptr;
    s->points = static_cast<POINT *>(std::malloc(static_cast<size_t>(count) * sizeof(POINT)));
    if (!s->points) {
        CrvErrorHook();
        std::free(s);
        return nullptr;
    }
    std::memcpy(s->points, points, static_cast<size_t>(count) * sizeof(POINT));
    s->nodes = nodes;
    s->count = count;
    s->segment = segment;
    s->t = t;
    s->previous = s->next = -1;
    s->proportional = proportional;
    if (segment < 0) {
        // The node passed in becomes the anchor if it is selected, and it may be a handle.
        // Otherwise the first selected on-curve node takes its place.
        int anchor = NodeIndexValid(count, node) && NodeIsSelected(nodes, node) ? node : -1;
        for (int i = 0; i < count && anchor < 0; ++i)
            if (!NodeIsControl(nodes, i) && NodeIsSelected(nodes, i)) anchor = i;
        if (anchor < 0) {
            CrvEndEdit(s);
            return nullptr;
        }
        s->anchor = anchor;
        // Weights are defined around an on-curve node, so a dragged handle skips them even in
        // proportional mode.
        if (proportional && !NodeIsControl(nodes, anchor) && !ComputeWeights(s)) {
            CrvErrorHook();
            CrvEndEdit(s);
            return nullptr;
        }
        return s;
    }
    s->anchor = node;
    if (!NodeIndexValid(count, segment) || !CrvPointAtT(&s->pointAtT, points, nodes, segment, t)) {
        CrvEndEdit(s);
        return nullptr;
    }
    int start = CrvPrevOnCurveNode(nodes, count, segment);
    // The handle arriving at a closed start is stored in front of its end twin, so that twin is
    // the one to remember.
    if (start >= 0 && CrvIsClosedFigureStart(nodes, count, start)) {
        int twin = CrvTwinNode(nodes, count, start);
        if (twin >= 0) start = twin;
    }
    // The neighbours are recorded just where the handles have to stay in line. At a cusp they stay
    // -1, and CrvDragSegment leaves that side alone.
    if (start >= 0 && SmoothOrSymmetric(nodes[start])) s->previous = start;
    int after = CrvNextOnCurveNode(nodes, count, segment);
    if (SmoothOrSymmetric(nodes[segment]) && after >= 0 && after != segment) s->next = after;
    return s;
}

// Rebuilds all positions from the snapshot, so dx and dy are the total offset since the drag began
// and rounding does not pile up from one mouse move to the next. The output needs room for count
// points.
void CrvApplyEdit(const CrvEditSession *s, POINT *out, int32_t dx, int32_t dy) {
    const uint8_t *nodes = s->nodes;
    const int count = s->count;
    std::memcpy(out, s->points, static_cast<size_t>(count) * sizeof(POINT));
    if (s->segment >= 0) {
        if (s->segment > 2 && NodeKind(nodes[s->segment]) == NODE_KIND_CURVE) CrvDragSegment(s, out, dx, dy);
        return;
    }
    if (NodeIsControl(nodes, s->anchor)) {
        CrvMoveNodeOrHandle(s, out, s->anchor, dx, dy);
        return;
    }
    if (s->proportional && s->weights) {
        for (int i = 0; i < count; ++i) {
            // The anchor is moved separately below by the full offset; weight 0 marks points that
            // stay.
            if (i == s->anchor || s->weights[i] == 0) continue;
            double w = s->weights[i] / 65536.0;
            // A weight of 49152 is 0.75, so a drag of 40 units moves the point by 30.
            out[i] = Add(s->points[i], GeoTruncate(dx * w), GeoTruncate(dy * w));
            if (!NodeIsControl(nodes, i) && (nodes[i] & NODE_CLOSED)) {
                int twin = CrvTwinNode(nodes, count, i);
                // The twin takes the finished position, so both nodes of a closed figure stay on
                // the same spot.
                if (twin >= 0) out[twin] = out[i];
            }
        }
        out[s->anchor] = Add(s->points[s->anchor], dx, dy);
        if (nodes[s->anchor] & NODE_CLOSED) {
            int twin = CrvTwinNode(nodes, count, s->anchor);
            if (twin >= 0) out[twin] = out[s->anchor];
        }
    } else {
        // The end twin of a closed figure moves with its marked start.
        for (int i = 0; i < count; ++i)
            if (!NodeIsControl(nodes, i) && NodeIsSelected(nodes, i) && !IsClosedEndTwin(nodes, i))
                MoveOnCurve(s, out, i, dx, dy);
    }
    // On-curve moves can disturb smooth and symmetric nodes next to them, so these are put right
    // at the end. Handle and segment drags returned earlier, having done this for their own
    // neighbours.
    CrvAdjustAffectedNodes(out, nodes, count);
}

// Reports what a drag has changed, reading positions from out and flags from the session.
void CrvDrawEditFeedback(const CrvCallbacks *cb, const CrvEditSession *s, const POINT *out) {
    if (!cb) return;
    const uint8_t *nodes = s->nodes;
    const int count = s->count;
    if (s->segment >= 0) {
        CrvDrawNodeSegments(cb, out, nodes, count, s->segment);
        // A neighbouring curve changes through its handle and is drawn too; a straight one keeps
        // its two end points and is left out.
        for (int index : {s->previous, s->next})
            if (NodeIndexValid(count, index) && NodeKind(nodes[index]) != NODE_KIND_LINE)
                CrvDrawNodeSegments(cb, out, nodes, count, index);
        return;
    }
    for (int i = 0; i < count; ++i) {
        // The entry after a selected one is included even if it is not selected itself, because
        // its segment starts at a point that moved.
        bool follows = i > 0 && NodeKind(nodes[i]) != NODE_KIND_MOVE && NodeIsSelected(nodes, i - 1);
        if (!NodeIsSelected(nodes, i) && !follows) continue;
        SegmentCall(cb, out, nodes, count, i);
        NodeCall(cb, out, nodes, count, i);
    }
}

// Accepts null and sessions that were only partly set up. The node bytes are the caller's and are
// not freed.
void CrvEndEdit(CrvEditSession *s) {
    if (!s) return;
    std::free(s->points);
    std::free(s->weights);
    std::free(s);
}
