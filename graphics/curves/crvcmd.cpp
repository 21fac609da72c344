// Curve editing commands on node-typed paths.
#include "graphics/curves/crvcmd.h"

#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "graphics/curves/crvedit.h"
#include "graphics/curves/crvfit.h"
#include "graphics/geometry/geometry.h"
#include "base/base.h"

namespace {

// Stands for "this run cannot be replaced". It lies above any int tolerance, so comparisons with a
// tolerance reject it, and the sum of two still fits in a double.
const double kNoFit = 3.4028235e38;

// An on-curve node that is not selected. The delete and reduce commands use such nodes as the
// fixed ends of the runs they replace.
bool IsKept(const uint8_t *nodes, int index) { return !NodeIsSelected(nodes, index) && !NodeIsControl(nodes, index); }

void SetKind(uint8_t *nodes, int index, uint8_t kind) {
    // Replaces the kind bits alone, so selection, type, closed and marked flags survive. The kind
    // is not masked and must lie within NODE_KIND_MASK.
    nodes[index] = static_cast<uint8_t>((nodes[index] & ~NODE_KIND_MASK) | kind);
}

void SetType(uint8_t *nodes, int index, int type) {
    // The type sits in bits 4 and 5. This changes one byte and leaves a closed figure's other twin
    // alone, so callers that need both set both.
    nodes[index] = static_cast<uint8_t>((nodes[index] & ~NODE_TYPE_MASK) | ((type & 3) << 4));
}

POINT Lerp(const POINT &a, const POINT &b, double t) {
    // The subtraction is done in double, because two far-apart 32-bit coordinates would overflow
    // an int. With t 0.5, 10 and 20 give 15.
    return POINT{GeoTruncate(a.x + t * (static_cast<double>(b.x) - a.x)),
                 GeoTruncate(a.y + t * (static_cast<double>(b.y) - a.y))};
}

// Next bit-3 node after a closed start, across figure starts: a figure cut in two
// keeps its end twin in the later piece.
int LaterClosedNode(const uint8_t *nodes, int count, int start) {
    for (int i = start + 1; i < count; ++i)
        if (NodeIsClosedEnd(nodes, i) && !NodeIsStart(nodes, i)) return i;
    return -1;
}

// The point before an on-curve node along its figure (through the end twin for a
// closed start), -1 when there is none.
int PointBefore(const uint8_t *nodes, int count, int index) {
    // Inside a figure this is simply the previous slot, which may be a control. For a closed start
    // at 0 with its twin at 6, the answer is 5, since 6 is the same point again.
    if (!NodeIsStart(nodes, index)) return index - 1;
    if (!NodeIsClosedEnd(nodes, index)) return -1;
    int twin = CrvTwinNode(nodes, count, index);
    return twin >= 1 ? twin - 1 : -1;
}

int PointAfter(const uint8_t *nodes, int count, int index) {
    int from = index;
    // The end twin of a closed figure is the same point as the start, so the search goes on from
    // the start. The end of an open figure has no continuation and gives -1.
    if (NodeIsClosedEnd(nodes, index) && !NodeIsStart(nodes, index) && CrvIsFigureLast(nodes, count, index)) {
        from = CrvTwinNode(nodes, count, index);
        if (from < 0) return -1;
    }
    return from + 1 < count && !NodeIsStart(nodes, from + 1) ? from + 1 : -1;
}

POINT Diff(const POINT &a, const POINT &b) {
    // The 64-bit difference is clamped, so extreme coordinates give a shortened vector and not one
    // with the wrong sign.
    return POINT{GeoSaturate(static_cast<int64_t>(a.x) - b.x), GeoSaturate(static_cast<int64_t>(a.y) - b.y)};
}

bool Zero(const POINT &p) { return p.x == 0 && p.y == 0; }

void DemoteSymmetric(uint8_t *nodes, int count, int index) {
    // Used when the segment on one side of a node has been replaced: the two handles then no
    // longer match in length, but the node may stay smooth.
    if (NodeType(nodes[index]) == NODE_TYPE_SYMMETRIC) CrvSetNodeType(nodes, count, index, NODE_TYPE_SMOOTH);
}

}  // namespace

// ---- Splitting ----

int CrvSplitBezierAt(POINT *points, uint8_t *nodes, int index, int count, double t) {
    // index is the end node of the curve, with its two controls directly before it. A request that
    // does not fit returns the count unchanged. Both arrays need room for three more nodes.
    if (!NodeIndexValid(count, index) || index < 3 || NodeKind(nodes[index]) != NODE_KIND_CURVE) return count;
    const POINT p0 = points[index - 3], p1 = points[index - 2], p2 = points[index - 1], p3 = points[index];
    // De Casteljau's construction, kept in double until the points are stored so that rounding
    // does not add up. At t 0.5, x values 0, 0, 80, 80 become 0, 0, 20, 40, 60, 80, 80.
    double s = 1 - t;
    auto lerp = [](double a, double b, double f) { return a + f * (b - a); };
    double q1x = lerp(p0.x, p1.x, t), q1y = lerp(p0.y, p1.y, t);
    double mx12 = lerp(p1.x, p2.x, t), my12 = lerp(p1.y, p2.y, t);
    double r2x = p3.x + s * (static_cast<double>(p2.x) - p3.x),
           r2y = p3.y + s * (static_cast<double>(p2.y) - p3.y);
    double q2x = lerp(q1x, mx12, t), q2y = lerp(q1y, my12, t);
    double r1x = lerp(mx12, r2x, t), r1y = lerp(my12, r2y, t);
    double mx = lerp(q2x, r1x, t), my = lerp(q2y, r1y, t);
    // The control bytes are read before the gap is opened, because the old controls then move up
    // by three slots. Both halves reuse them.
    uint8_t c1 = nodes[index - 2], c2 = nodes[index - 1];
    // After this the old start is at m - 3 and the old end at m + 3. The five slots between them
    // are rewritten below.
    CrvOpenNodes(points, nodes, count, index - 2, 3);
    int m = index;  // the new middle node
    points[m - 2] = POINT{GeoTruncate(q1x), GeoTruncate(q1y)};
    points[m - 1] = POINT{GeoTruncate(q2x), GeoTruncate(q2y)};
    points[m] = POINT{GeoTruncate(mx), GeoTruncate(my)};
    points[m + 1] = POINT{GeoTruncate(r1x), GeoTruncate(r1y)};
    points[m + 2] = POINT{GeoTruncate(r2x), GeoTruncate(r2y)};
    nodes[m - 2] = c1;
    nodes[m - 1] = c2;
    nodes[m] = NODE_CURVE | NODE_SMOOTH | NODE_MARKED;
    nodes[m + 1] = c1;
    nodes[m + 2] = c2;
    count += 3;
    // The split shortens the handles at both old ends, so a node that was symmetric there no
    // longer has equal handles.
    CrvDemoteSymmetricNeighbours(nodes, m - 3, m + 3, count);
    CrvAdjustControls(points, nodes, count, m);
    int end = CrvMarkedTwin(nodes, count, m + 3);
    CrvAdjustControls(points, nodes, count, end >= 0 ? end : m + 3);
    return count;
}

int CrvSplitSegmentAt(POINT *points, uint8_t *nodes, int count, int index, double t) {
    // Returns the number of nodes added (0, 1 or 3), not the new count as CrvSplitBezierAt does.
    if (!NodeIndexValid(count, index) || index < 1) return 0;
    if (NodeKind(nodes[index]) == NODE_KIND_LINE) {
        // Worked out before the gap opens, while points[index] is still the segment's end.
        POINT p = Lerp(points[index - 1], points[index], t);
        // The new node takes over the end node's flags except the closed one. That stays with the
        // old end, now one slot later, or the figure would have a third twin.
        uint8_t node = static_cast<uint8_t>((nodes[index] & ~NODE_CLOSED) | NODE_MARKED);
        CrvOpenNodes(points, nodes, count, index, 1);
        points[index] = p;
        nodes[index] = node;
        return 1;
    }
    if (NodeKind(nodes[index]) == NODE_KIND_CURVE && index >= 3) {
        // The result can be ignored: the checks CrvSplitBezierAt makes have already passed here,
        // so it does add three nodes.
        CrvSplitBezierAt(points, nodes, index, count, t);
        return 3;
    }
    return 0;
}

int CrvSplitSelectedSegments(POINT *points, uint8_t *nodes, int count, int oldValue, int newValue) {
    // Selecting a node stands for the segment that arrives at it. Index 0 has no such segment, so
    // the loop starts at 1.
    for (int i = 1; i < count; ++i) {
        if (NodeIsControl(nodes, i) || !NodeIsSelected(nodes, i)) continue;
        int added = CrvSplitSegmentAt(points, nodes, count, i, 0.5);
        if (added == 0) continue;
        count += added;
        // Comes to i in both cases: i + 1 - 1 for a line and i + 3 - 3 for a curve, whose middle
        // node takes the old end's slot.
        int inserted = i + added - (added == 3 ? 3 : 1);  // the new node sits before the old one's controls
        int old = i + added;
        CrvSelectNode(nodes, count, inserted, newValue);
        CrvSelectNode(nodes, count, old, oldValue);
        // Goes on after the old end. Otherwise the new node or the old end, either of which may
        // now be selected, would be split again.
        i = old;
    }
    CrvUpdateHandles(nodes, count);
    return count;
}

// ---- Lines and curves ----

int CrvToCurve(POINT *points, uint8_t *nodes, int count, int index) {
    // Turns the line arriving at index into a curve of the same shape. The arrays need room for
    // two more nodes, and a node that is not a line end returns the count unchanged.
    if (!NodeIndexValid(count, index) || index < 1 || NodeKind(nodes[index]) != NODE_KIND_LINE) return count;
    const POINT a = points[index - 1], b = points[index];
    CrvOpenNodes(points, nodes, count, index, 2);
    // Controls at one and two thirds of the line keep it straight: from 0 to 90 they fall on 30
    // and 60. The sums are 64-bit because twice a coordinate can overflow an int.
    points[index] = POINT{GeoSaturate((2 * static_cast<int64_t>(a.x) + b.x) / 3),
                          GeoSaturate((2 * static_cast<int64_t>(a.y) + b.y) / 3)};
    points[index + 1] = POINT{GeoSaturate((static_cast<int64_t>(a.x) + 2 * static_cast<int64_t>(b.x)) / 3),
                              GeoSaturate((static_cast<int64_t>(a.y) + 2 * static_cast<int64_t>(b.y)) / 3)};
    nodes[index] = nodes[index + 1] = NODE_CONTROL;
    // The old end has moved up by two. Just its kind changes, so its selection and closed flag
    // stay.
    SetKind(nodes, index + 2, NODE_CURVE);
    return count + 2;
}

int CrvSelectedLinesToCurves(POINT *points, uint8_t *nodes, int count) {
    for (int i = 1; i < count; ++i) {
        if (!NodeIsSelected(nodes, i) || NodeKind(nodes[i]) != NODE_KIND_LINE) continue;
        count = CrvToCurve(points, nodes, count, i);
        // Steps over the two new controls to the converted node, and the loop's own step then
        // leaves it.
        i += 2;
    }
    CrvUpdateHandles(nodes, count);
    return count;
}

int CrvToLine(POINT *points, uint8_t *nodes, int count, int index) {
    if (!NodeIndexValid(count, index) || index < 3 || NodeKind(nodes[index]) != NODE_KIND_CURVE) return count;
    int start = index - 3;
    // The two controls lie before the end node, so index drops by two along with the count, while
    // start keeps its place.
    CrvRemoveNodes(points, nodes, count, index - 2, 2);
    count -= 2;
    index -= 2;
    SetKind(nodes, index, NODE_LINE);
    if (!NodeIsClosedEnd(nodes, index)) nodes[index] |= NODE_MARKED;
    // A node with a line on one side has lost a handle and cannot remain symmetric.
    DemoteSymmetric(nodes, count, index);
    bool startIsEnd = NodeKind(nodes[start]) == NODE_KIND_CURVE || NodeIsClosedEnd(nodes, start);
    bool last = CrvIsFigureLast(nodes, count, index) != 0;
    bool controlNext = index + 1 < count && NodeIsControl(nodes, index + 1);
    if (!startIsEnd || (!last && !controlNext && !NodeIsClosedEnd(nodes, index)))
        CrvSetNodeType(nodes, count, start, NODE_TYPE_CUSP);
    CrvAdjustAffectedNodes(points, nodes, count);
    return count;
}

int CrvSelectedCurvesToLines(POINT *points, uint8_t *nodes, int count) {
    // Runs backwards so that taking out two controls shifts just the nodes already dealt with.
    for (int i = count - 1; i >= 3; --i)
        if (NodeIsSelected(nodes, i) && NodeKind(nodes[i]) == NODE_KIND_CURVE)
            count = CrvToLine(points, nodes, count, i);
    CrvUpdateHandles(nodes, count);
    return count;
}

// ---- Breaking ----

int CrvBreakAtSelectedNodes(POINT *points, uint8_t *nodes, int count) {
    for (int i = 0; i < count; ++i) {
        // The end of an open figure is already free, so there is nothing to break.
        if (NodeIsControl(nodes, i) || !NodeIsSelected(nodes, i) || CrvIsOpenFigureEnd(nodes, count, i)) continue;
        // A closed figure already holds its start point twice. Breaking it there needs no new
        // node: with the closed flag gone from both twins, they are two separate ends.
        if (NodeIsClosedEnd(nodes, i)) {
            int twin = CrvTwinNode(nodes, count, i);
            if (twin < 0) return -1;
            int first = NodeIsStart(nodes, i) ? twin : i;  // the old end twin
            int other = NodeIsStart(nodes, i) ? i : twin;
            nodes[i] &= static_cast<uint8_t>(~NODE_CLOSED);
            nodes[twin] &= static_cast<uint8_t>(~NODE_CLOSED);
            // The end twin went unmarked while it was paired with the start. As a node of its own
            // it now counts as marked.
            nodes[first] |= NODE_MARKED;
            SetType(nodes, first, NODE_TYPE_CUSP);
            SetType(nodes, other, NODE_TYPE_CUSP);
            // The selection stays on one of the two ends, the start. The other branch does
            // likewise and leaves it on the new start.
            nodes[first] &= static_cast<uint8_t>(~NODE_SELECTED);
            continue;
        }
        // Any other node is doubled: the old one ends the first piece and the copy starts the
        // next. The arrays need room for one more node per break.
        CrvOpenNodes(points, nodes, count, i + 1, 1);
        ++count;
        points[i + 1] = points[i];
        nodes[i + 1] =
            static_cast<uint8_t>((nodes[i] & (NODE_GROUP | NODE_SELECTED)) | NODE_MOVE | NODE_MARKED);
        SetType(nodes, i, NODE_TYPE_CUSP);
        nodes[i] &= static_cast<uint8_t>(~NODE_SELECTED);
        // Skips the copy, which is still selected and would otherwise be looked at again.
        ++i;
    }
    CrvUpdateHandles(nodes, count);
    // Breaking a closed figure away from its start leaves the closed start and its twin in
    // different pieces. The normalising pass puts those pieces back together as one open figure.
    return CrvNormalizePath(nodes, points, count);
}

// ---- Reversing and rotating ----

void CrvReverseRange(uint8_t *nodes, POINT *points, int *first, int *last) {
    // The bounds may come in either order. On return *first holds the higher index and *last the
    // lower.
    int a = *first, b = *last;
    if (a > b) {
        int t = a;
        a = b;
        b = t;
    }
    for (int i = a, j = b; i < j; ++i, --j) {
        POINT p = points[i];
        points[i] = points[j];
        points[j] = p;
        uint8_t n = nodes[i];
        nodes[i] = nodes[j];
        nodes[j] = n;
    }
    // A node's kind describes the segment arriving at it, so after the swap each kind belongs one
    // node further on. Going down reads nodes[i - 1] before it is overwritten. Move, line,
    // control, control, curve becomes move, control, control, curve, line.
    for (int i = b; i > a; --i) {
        if (NodeIsControl(nodes, i)) continue;
        uint8_t kind = NodeIsControl(nodes, i - 1) ? static_cast<uint8_t>(NODE_CURVE)
                                               : static_cast<uint8_t>(nodes[i - 1] & NODE_KIND_MASK);
        if (kind == NODE_MOVE) kind = NODE_LINE;  // what arrives from a start is a straight segment
        SetKind(nodes, i, kind);
    }
    SetKind(nodes, a, NODE_MOVE);
    // The twins have changed places, so the mark moves as well: the start of a closed pair carries
    // it and the end does not.
    for (int i = a; i <= b; ++i) {
        if (!NodeIsClosedEnd(nodes, i)) continue;
        if (NodeIsStart(nodes, i))
            nodes[i] |= NODE_MARKED;
        else
            nodes[i] &= static_cast<uint8_t>(~NODE_MARKED);
    }
    *first = b;
    *last = a;
}

int CrvReverseFigure(POINT *points, uint8_t *nodes, int count, int index) {
    if (!NodeIndexValid(count, index)) return -1;
    int start = CrvGetFigureStart(nodes, count, index), end = CrvGetFigureEnd(nodes, count, index);
    if (start < 0 || end < 0) return -1;
    // Copies, because CrvReverseRange changes the indices it is given and the originals are needed
    // for the result.
    int a = start, b = end;
    CrvReverseRange(nodes, points, &a, &b);
    // Where the node at index has gone: in a figure from 3 to 9, node 4 ends up at 8.
    return start + end - index;
}

void CrvRotateClosedFigure(uint8_t *nodes, POINT *points, int startTwin, int endTwin, int newStart) {
    // newStart must lie after the start twin and may be the end twin itself. Anything else leaves
    // the figure alone.
    if (newStart <= startTwin || newStart > endTwin || endTwin <= startTwin) return;
    // While the figure turns, the end twin is the one remaining copy of the old start point, so it
    // becomes an ordinary marked node.
    nodes[endTwin] = static_cast<uint8_t>((nodes[endTwin] & ~NODE_CLOSED) | NODE_MARKED);
    // Each step drops the first node and repeats the new first one at the end. Points A B C A with
    // the new start at B become B C A B. The number of nodes never changes.
    for (int step = 0; step < newStart - startTwin; ++step) {
        std::memmove(points + startTwin, points + startTwin + 1, sizeof(POINT) * (endTwin - startTwin));
        std::memmove(nodes + startTwin, nodes + startTwin + 1, endTwin - startTwin);
        points[endTwin] = points[startTwin];
        nodes[endTwin] = static_cast<uint8_t>(nodes[startTwin] & ~NODE_CLOSED);
    }
    // The pair is set up again on the new first and last slots. The end keeps its kind, since that
    // describes the closing segment, while the start becomes a move.
    nodes[endTwin] = static_cast<uint8_t>((nodes[endTwin] & ~NODE_MARKED) | NODE_CLOSED);
    nodes[startTwin] = static_cast<uint8_t>((nodes[startTwin] & ~NODE_KIND_MASK) | NODE_CLOSED | NODE_MOVE);
}

// ---- Joining ----

int CrvJoinEnds(POINT *points, uint8_t *nodes, int count, int endA, int endB, int *joined, int *reversedA,
                int *reversedB) {
    // Both indices must be ends of open figures. A negative result is an error and leaves *joined
    // unset.
    if (reversedA) *reversedA = 0;
    if (reversedB) *reversedB = 0;
    if (endA == endB || !CrvIsOpenFigureEnd(nodes, count, endA) || !CrvIsOpenFigureEnd(nodes, count, endB))
        return CrvErrorHook() - 2;
    // The joined node lies halfway between the two ends, so 10 and 20 meet at 15. The 64-bit sum
    // avoids overflow.
    POINT mid = {GeoSaturate((static_cast<int64_t>(points[endA].x) + points[endB].x) / 2),
                 GeoSaturate((static_cast<int64_t>(points[endA].y) + points[endB].y) / 2)};
    // Two ends of the same figure close it. No node goes away: both ends move to the middle and
    // become the twins.
    if (CrvSameFigure(nodes, count, endA, endB)) {
        int start = endA < endB ? endA : endB, last = endA < endB ? endB : endA;
        nodes[start] |= NODE_CLOSED;
        nodes[last] = static_cast<uint8_t>((nodes[last] | NODE_CLOSED) & ~NODE_MARKED);
        // The twins share selection and type; the start's stand for both.
        nodes[last] = static_cast<uint8_t>((nodes[last] & ~(NODE_SELECTED | NODE_TYPE_MASK)) |
                                           (nodes[start] & (NODE_SELECTED | NODE_TYPE_MASK)));
        points[start] = points[last] = mid;
        if (joined) *joined = start;
        return CrvNormalizePath(nodes, points, count);
    }
    // B's nodes are appended behind A, so A has to be the last node of its figure and B the first
    // of its own. Reversal works in place, so the other index stays good. A figure of one node is
    // both and needs no turning.
    if (CrvIsFigureStart(nodes, count, endA) && !CrvIsFigureLast(nodes, count, endA)) {
        endA = CrvReverseFigure(points, nodes, count, endA);
        if (reversedA) *reversedA = 1;
    }
    if (CrvIsFigureLast(nodes, count, endB) && !CrvIsFigureStart(nodes, count, endB)) {
        endB = CrvReverseFigure(points, nodes, count, endB);
        if (reversedB) *reversedB = 1;
    }
    int endOfB = CrvGetFigureEnd(nodes, count, endB);
    // B's start is dropped because its point has merged into endA. For B running from 4 to 8, four
    // nodes move.
    int moved = endOfB - endB;  // B's figure without its start
    points[endA] = mid;
    POINT *tmpPoints = moved > 0 ? static_cast<POINT *>(std::malloc(sizeof(POINT) * moved)) : nullptr;
    uint8_t *tmpNodes = moved > 0 ? static_cast<uint8_t *>(std::malloc(moved)) : nullptr;
    if (moved > 0 && (!tmpPoints || !tmpNodes)) {
        std::free(tmpPoints);
        std::free(tmpNodes);
        return -1;
    }
    // The nodes are set aside because taking B out closes the gap over them before the space
    // behind A is opened.
    if (moved > 0) {
        std::memcpy(tmpPoints, points + endB + 1, sizeof(POINT) * moved);
        std::memcpy(tmpNodes, nodes + endB + 1, moved);
    }
    CrvRemoveNodes(points, nodes, count, endB, moved + 1);
    count -= moved + 1;
    // If B lay in front of A, then A has slid down by the whole figure: with B at 0 to 3, an end
    // at 9 is now at 5.
    if (endB < endA) endA -= moved + 1;
    if (moved > 0) {
        CrvOpenNodes(points, nodes, count, endA + 1, moved);
        CrvCopyNodesIn(points, nodes, endA + 1, tmpPoints, tmpNodes, moved);
        count += moved;
    }
    std::free(tmpPoints);
    std::free(tmpNodes);
    if (joined) *joined = endA;
    return count;
}

int CrvJoinTwoEnds(POINT *points, uint8_t *nodes, int count, int endA, int endB) {
    return CrvJoinEnds(points, nodes, count, endA, endB, nullptr, nullptr, nullptr);
}

int CrvJoinTwoPairs(POINT *points, uint8_t *nodes, int count, int *a1, int *b1, int *a2, int *b2) {
    // All four are checked before anything is changed, so a bad index leaves the path as it was.
    for (int index : {*a1, *b1, *a2, *b2})
        if (!CrvIsOpenFigureEnd(nodes, count, index)) return CrvErrorHook() - 1;
    // The first join may reverse and move figures, which makes the old index useless. The point
    // itself is not moved by that join, so it identifies the end afterwards.
    const POINT p2 = points[*a2];
    int joined = -1;
    int result = CrvJoinEnds(points, nodes, count, *a1, *b1, &joined, nullptr, nullptr);
    if (result < 0) return result;
    count = result;
    *a1 = *b1 = joined;
    // The second pair are the two remaining ends of the merged figure.
    int start = CrvGetFigureStart(nodes, count, joined), last = CrvGetFigureEnd(nodes, count, joined);
    // If the first pair belonged to one figure, that join has closed it. No open ends are left and
    // the second join is refused.
    if (start < 0 || last < 0 || !CrvIsOpenFigureEnd(nodes, count, start) ||
        !CrvIsOpenFigureEnd(nodes, count, last))
        return CrvErrorHook() - 1;
    // If both ends lie on the same point the start is taken, which makes no difference to the
    // closed result.
    bool startIsA2 = points[start].x == p2.x && points[start].y == p2.y;
    *a2 = startIsA2 ? start : last;
    *b2 = startIsA2 ? last : start;
    return CrvJoinEnds(points, nodes, count, *a2, *b2, nullptr, nullptr, nullptr);
}

int CrvJoinByIndices(CrvJoinRequest *r) {
    // Index slots 2 and 3 are both non-negative for a join of two pairs. A negative value in
    // either means just the first pair is joined.
    if (r->index[2] >= 0 && r->index[3] >= 0)
        return CrvJoinTwoPairs(r->points, r->nodes, r->count, &r->index[0], &r->index[1], &r->index[2],
                               &r->index[3]);
    return CrvJoinTwoEnds(r->points, r->nodes, r->count, r->index[0], r->index[1]);
}

int CrvJoinSelectedEnds(POINT *points, uint8_t *nodes, int count) {
    int ends[2] = {-1, -1}, selected = 0;
    for (int i = 0; i < count; ++i) {
        if (!NodeIsSelected(nodes, i) || NodeIsClosedEnd(nodes, i) || NodeIsControl(nodes, i)) continue;
        if (!CrvIsFigureStart(nodes, count, i) && !CrvIsFigureLast(nodes, count, i)) continue;
        // The first two ends are remembered but all are counted, since the count decides between
        // the two ways of joining below.
        if (selected < 2) ends[selected] = i;
        ++selected;
    }
    if (selected < 2) return CrvErrorHook() - 2;
    if (selected == 2) {
        // Closing a single segment would lay its way back over itself, so the path is returned
        // unchanged.
        bool oneSegment = CrvSameFigure(nodes, count, ends[0], ends[1]) &&
                          CrvNextOnCurveNode(nodes, count, ends[0]) == ends[1];
        if (oneSegment) return count;
        return CrvJoinTwoEnds(points, nodes, count, ends[0], ends[1]);
    }
    // With three or more ends selected, ends of different figures are not paired. An open figure
    // is closed when both its ends are selected and it has more than one segment.
    for (int i = 0; i < count; ++i) {
        if (!CrvIsOpenStart(nodes, count, i) || !NodeIsSelected(nodes, i)) continue;
        int last = CrvGetFigureEnd(nodes, count, i);
        if (last == i || !NodeIsSelected(nodes, last) || CrvNextOnCurveNode(nodes, count, i) == last) continue;
        int result = CrvJoinTwoEnds(points, nodes, count, i, last);
        if (result <= 0) return result;
        count = result;
    }
    return count;
}

// ---- Repair ----

int CrvNormalizePath(uint8_t *nodes, POINT *points, int count) {
    // Repairs the path in one pass and returns the new count. The commands that break, close or
    // delete finish with it, so its result is theirs.
    if (count <= 0) return 0;
    if (!NodeIsStart(nodes, 0)) {
        CrvErrorHook();
        SetKind(nodes, 0, NODE_MOVE);
    }
    int pending = -1;  // a closed start whose end twin is still to come
    // The index moves on at the foot of the loop. Branches that remove or rearrange nodes use
    // continue, so the node now in that slot is examined again.
    for (int i = 0; i < count;) {
        uint8_t kind = nodes[i] & NODE_KIND_MASK;
        if (kind == NODE_MOVE) {
            // A start followed directly by another start is a figure without segments.
            if (i + 1 < count && NodeIsStart(nodes, i + 1)) {
                CrvRemoveNodes(points, nodes, count, i, 1);
                --count;
                continue;
            }
            if (pending >= 0) {
                // That figure lost its end twin: it continues in this one, whose start
                // becomes the figure's start.
                int later = LaterClosedNode(nodes, count, pending);
                // There is no twin anywhere later, so the figure is simply open. The same start is
                // then looked at again with nothing pending.
                if (later < 0) {
                    nodes[pending] &= static_cast<uint8_t>(~NODE_CLOSED);
                    pending = -1;
                    continue;
                }
                // Read before the rotation, which rewrites the flags: the later figure may itself
                // be closed, and its start must keep that state when it becomes the start of the
                // merged one.
                uint8_t closed = nodes[i] & NODE_CLOSED;
                CrvRotateClosedFigure(nodes, points, pending, later, i);
                nodes[pending] = static_cast<uint8_t>((nodes[pending] & ~NODE_CLOSED) | closed);
                // Rotation repeats the new start at the end as a twin. Here the figure was cut at
                // that point, so the repeat goes. Cutting A B C A at B gives A B | B C A, which
                // becomes B C A B.
                CrvRemoveNodes(points, nodes, count, later, 1);
                --count;
                i = pending;
                pending = -1;
                continue;
            }
            if (NodeIsClosedEnd(nodes, i)) pending = i;
        } else if (kind == NODE_LINE || kind == NODE_CURVE) {
            if (NodeIsClosedEnd(nodes, i)) pending = -1;
            bool openLast = CrvIsFigureLast(nodes, count, i) && !NodeIsClosedEnd(nodes, i);
            bool lineNext = i + 1 < count && NodeKind(nodes[i + 1]) == NODE_KIND_LINE;
            // An open end and a node between two lines have no pair of handles to keep in line, so
            // they are cusps.
            if (openLast || (kind == NODE_LINE && lineNext)) SetType(nodes, i, NODE_TYPE_CUSP);
            if (kind == NODE_CURVE && lineNext && NodeType(nodes[i]) == NODE_TYPE_SYMMETRIC)
                SetType(nodes, i, NODE_TYPE_SMOOTH);
        } else {
            SetType(nodes, i, NODE_TYPE_CUSP);
            // Two controls in a row must lead to a curve node, so an on-curve node behind them is
            // given that kind whatever it held.
            if (i >= 1 && NodeIsControl(nodes, i - 1) && i + 1 < count && !NodeIsStart(nodes, i + 1) &&
                !NodeIsControl(nodes, i + 1))
                SetKind(nodes, i + 1, NODE_CURVE);
        }
        ++i;
    }
    // The path ended before the twin turned up, so this figure is open too.
    if (pending >= 0) nodes[pending] &= static_cast<uint8_t>(~NODE_CLOSED);
    while (count > 0 && NodeIsStart(nodes, count - 1)) --count;
    // Fewer than two marked on-curve nodes make no segment, and the whole path is reported as
    // empty. The twins of a closed pair count once, as the end is unmarked.
    int marked = 0;
    for (int i = 0; i < count; ++i) marked += !NodeIsControl(nodes, i) && (nodes[i] & NODE_MARKED);
    return marked >= 2 ? count : 0;
}

// ---- Run fitting ----

int CrvNextKeptNode(const uint8_t *nodes, int count, int index) {
    for (int i = index + 1; i < count; ++i) {
        // A run does not cross into the next figure.
        if (NodeIsStart(nodes, i)) return -1;
        if (IsKept(nodes, i)) return i;
    }
    return -1;
}

double CrvFitRun(const POINT *points, const uint8_t *nodes, int count, int k1, int k2, POINT *samples,
                 POINT *bezier) {
    // Tangents at both ends, falling back on the continuation and then the point after.
    POINT t1 = Diff(points[k1 + 1], points[k1]);
    if (Zero(t1) && NodeType(nodes[k1]) != NODE_TYPE_CUSP) {
        int before = PointBefore(nodes, count, k1);
        if (before >= 0) t1 = Diff(points[k1], points[before]);
    }
    if (Zero(t1) && k1 + 2 < count) t1 = Diff(points[k1 + 2], points[k1]);
    // The same at the far end, pointing back into the run from k2.
    POINT t2 = Diff(points[k2 - 1], points[k2]);
    if (Zero(t2) && NodeType(nodes[k2]) != NODE_TYPE_CUSP) {
        int after = PointAfter(nodes, count, k2);
        if (after >= 0) t2 = Diff(points[k2], points[after]);
    }
    if (Zero(t2) && k2 >= 2) t2 = Diff(points[k2 - 2], points[k2]);
    int n = 0;
    // Takes the start of each segment and the points at one and two thirds of it, then k2 itself.
    // Two segments give 3 + 3 + 1 = 7 samples, which AllocSamples has room for.
    for (int node = k1; node < k2;) {
        int nextNode = CrvNextOnCurveNode(nodes, count, node);
        // Stops if the next on-curve node is not ahead, as when a lookup wraps round a closed
        // figure, so the loop cannot run on for ever.
        if (nextNode <= node || nextNode > k2) break;
        samples[n++] = points[node];
        POINT p;
        if (CrvPointAtT(&p, points, nodes, nextNode, 1.0 / 3)) samples[n++] = p;
        if (CrvPointAtT(&p, points, nodes, nextNode, 2.0 / 3)) samples[n++] = p;
        node = nextNode;
    }
    samples[n++] = points[k2];
    return CrvFitCubic(n, 0, 0, samples, bezier, &t1, &t2, 3);
}

double CrvChordDeviation(const POINT *p, const POINT *a, const POINT *b) {
    double dx = static_cast<double>(b->x) - a->x, dy = static_cast<double>(b->y) - a->y;
    double len = std::hypot(dx, dy);
    // Coinciding ends give no direction to measure against, and the division below would be by
    // zero.
    if (len == 0) return 0;
    // The result is half the distance from p to the line through a and b. For a (0, 0), b (10, 0)
    // and p (5, 4) the cross product is -40, the distance 4 and the result 2.
    double cross = (static_cast<double>(p->x) - a->x) * dy - (static_cast<double>(p->y) - a->y) * dx;
    return std::fabs(cross) / len / 2;
}

double CrvLineNodeDeviation(const POINT *points, const uint8_t *nodes, int, int k1, int k2) {
    int between = k1 + 1;
    // k2 must be k1 + 2. Removing the node between is measured only where two lines meet between
    // two cusps. In any other setting the node is reported as not removable.
    if (NodeKind(nodes[between]) == NODE_KIND_LINE && NodeKind(nodes[k2]) == NODE_KIND_LINE &&
        NodeType(nodes[k1]) == NODE_TYPE_CUSP && NodeType(nodes[k2]) == NODE_TYPE_CUSP)
        return CrvChordDeviation(&points[between], &points[k1], &points[k2]);
    return kNoFit;
}

double CrvRunFitError(const POINT *points, const uint8_t *nodes, int count, int k1, int k2, POINT *samples) {
    // Counts slots, controls included, so a single curve segment gives 2 and goes to the fit.
    // Adjacent nodes give 0 and have nothing to replace.
    int between = k2 - k1 - 1;
    if (between > 1) {
        POINT bezier[4];
        return CrvFitRun(points, nodes, count, k1, k2, samples, bezier);
    }
    if (between == 1) return CrvLineNodeDeviation(points, nodes, count, k1, k2);
    return kNoFit;
}

int CrvLongestFittingRun(const POINT *points, const uint8_t *nodes, int count, int from, int to,
                         double tolerance, POINT *samples, double *error) {
    int d = CrvNextOnCurveNode(nodes, count, from);
    // No on-curve node lies between the two, so the run is already a single segment.
    if (d >= to || d <= from) {
        *error = 0;
        return to;
    }
    if (to == from + 2) {
        double e = CrvLineNodeDeviation(points, nodes, count, from, to);
        if (e <= tolerance) {
            *error = e;
            return to;
        }
        *error = 0;
        return d;
    }
    // Bisects for the furthest node that one curve can reach from `from`, trying the whole run
    // first. With curve ends at 3, 6, 9 and 12, where 12 fails and 6 and 9 fit, the probes are 12,
    // 6, 9 and the answer is 9.
    int lo = d, hi = to, probe = to;
    // Stays -1 if no probe fits. The caller reads an error that is not above 0 as nothing to
    // balance.
    double found = -1;
    do {
        WaitCursorStep();
        double g = CrvRunFitError(points, nodes, count, from, probe, samples);
        if (g <= tolerance) {
            lo = probe;
            found = g;
        } else {
            hi = CrvPrevOnCurveNode(nodes, count, probe);
        }
        // Rounding up keeps the probe beyond lo. Rounded down, it could stay on lo and the loop
        // would not end.
        probe = (lo + hi + 1) / 2;
        if (probe < count && NodeIsControl(nodes, probe)) probe = CrvNextOnCurveNode(nodes, count, probe);
    } while (lo < hi);
    *error = found;
    return hi;
}

// ---- Deleting ----

namespace {

// The run of selected nodes around `index`: the nearest kept node before it and the
// first after it within the figure. False when either is missing.
bool KeptAround(const uint8_t *nodes, int count, int index, int *k1, int *k2) {
    // The backward search does not stop at a figure start. It relies on selected starts having
    // been dealt with first, so that the start of the figure is itself a kept node.
    int before = index - 1;
    while (before >= 0 && !IsKept(nodes, before)) --before;
    *k1 = before;
    *k2 = CrvNextKeptNode(nodes, count, index);
    return *k1 >= 0 && *k2 >= 0;
}

// Three samples per segment of a refitted run, plus four.
POINT *AllocSamples(int count) {
    return static_cast<POINT *>(std::malloc(sizeof(POINT) * (3 * static_cast<size_t>(count) + 4)));
}

// Handles the selected figure ends and closed starts so that every selected node left
// has a kept node on both sides. Returns the new count.
int DeleteEnds(POINT *points, uint8_t *nodes, int count) {
    // The scan starts again after each change because the indices have shifted, and because the
    // node that becomes the new end may be selected too.
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < count && !changed; ++i) {
            if (NodeIsControl(nodes, i) || !NodeIsSelected(nodes, i)) continue;
            if (CrvIsOpenEnd(nodes, count, i) && !NodeIsStart(nodes, i)) {
                // A curve end goes together with its two controls, a line end alone.
                int n = NodeKind(nodes[i]) == NODE_KIND_CURVE && i >= 2 ? 3 : 1;
                CrvRemoveNodes(points, nodes, count, i - n + 1, n);
                count -= n;
                changed = true;
            } else if (CrvIsOpenStart(nodes, count, i)) {
                int n = 1;
                if (i + 2 < count && NodeIsControl(nodes, i + 1) && NodeIsControl(nodes, i + 2)) n = 3;
                CrvRemoveNodes(points, nodes, count, i, n);
                count -= n;
                // The next on-curve node takes over as the start, so the kind of the segment that
                // used to arrive at it no longer applies.
                if (i < count && !NodeIsStart(nodes, i)) {
                    SetKind(nodes, i, NODE_MOVE);
                    SetType(nodes, i, NODE_TYPE_CUSP);
                }
                changed = true;
            } else if (CrvIsClosedFigureStart(nodes, count, i)) {
                int twin = CrvTwinNode(nodes, count, i);
                if (twin < 0) return -1;
                int kept = CrvNextKeptNode(nodes, count, i);
                // With no unselected node before the twin, the whole closed figure is deleted.
                // Otherwise it is turned so that an unselected node holds the start, and the
                // selected one becomes an inner node.
                if (kept < 0 || kept >= twin) {
                    CrvRemoveNodes(points, nodes, count, i, twin - i + 1);
                    count -= twin - i + 1;
                } else {
                    CrvRotateClosedFigure(nodes, points, i, twin, kept);
                }
                changed = true;
            }
        }
    }
    return count;
}

}  // namespace

// Works in three stages: ends first, then each inner run between two kept nodes, then the repair
// of the path. Returns -1 on failure and 0 when nothing drawable is left.
int CrvDeleteSelectedNodes(POINT *points, uint8_t *nodes, int count) {
    count = DeleteEnds(points, nodes, count);
    if (count < 0) return -1;
    if (count >= 3) {
        POINT *samples = AllocSamples(count);
        if (!samples) return -1;
        for (int i = 1; i < count; ++i) {
            if (NodeIsControl(nodes, i) || !NodeIsSelected(nodes, i)) continue;
            int k1, k2;
            if (!KeptAround(nodes, count, i, &k1, &k2)) {
                // Only inconsistent bytes leave a run without a kept node after it:
                // leave that run as it is.
                CrvErrorHook();
                while (i + 1 < count && !NodeIsStart(nodes, i + 1)) ++i;
                continue;
            }
            // Slots between the kept nodes, controls included. It is 1 only for a single node
            // between two lines. Anything larger is replaced by one curve.
            int between = k2 - k1 - 1;
            if (between >= 2) {
                POINT bezier[4];
                // Fitted before the run is removed, since the fit reads those nodes. The error is
                // ignored: the nodes go however far the curve strays.
                CrvFitRun(points, nodes, count, k1, k2, samples, bezier);
                CrvRemoveNodes(points, nodes, count, k1 + 1, between);
                count -= between;
                CrvOpenNodes(points, nodes, count, k1 + 1, 2);
                count += 2;
                points[k1 + 1] = bezier[1];
                points[k1 + 2] = bezier[2];
                nodes[k1 + 1] = nodes[k1 + 2] = NODE_CONTROL;
                // Two controls now stand between the kept nodes, whatever the length of the old
                // run.
                k2 = k1 + 3;
                SetKind(nodes, k2, NODE_CURVE);
                DemoteSymmetric(nodes, count, k1);
                DemoteSymmetric(nodes, count, k2);
                i = k2;
            } else if (NodeIsClosedEnd(nodes, k1) && NodeIsClosedEnd(nodes, k2) && NodeIsStart(nodes, k1)) {
                // Just one node separates the twins of a closed figure. Without it no outline
                // would remain, so all three go, and the scan resumes at the slot they left.
                CrvRemoveNodes(points, nodes, count, k1, 3);
                count -= 3;
                i = k1 - 1;
            } else {
                CrvRemoveNodes(points, nodes, count, k1 + 1, 1);
                --count;
                // This slot now holds the kept node k2. Its line kind is still right, as the two
                // lines have become one.
                i = k1 + 1;
            }
        }
        std::free(samples);
    }
    return CrvNormalizePath(nodes, points, count);
}

// ---- Reducing ----

namespace {

// Cosine between the directions from n toward p and toward q; false without one.
bool Cosine(const POINT &p, const POINT &n, const POINT &q, double *cosine) {
    int32_t lp = GeoTruncate(std::hypot(static_cast<double>(p.x) - n.x, static_cast<double>(p.y) - n.y));
    int32_t lq = GeoTruncate(std::hypot(static_cast<double>(q.x) - n.x, static_cast<double>(q.y) - n.y));
    // A neighbour on the same point as n gives no direction to compare.
    if (lp == 0 || lq == 0) return false;
    *cosine = GeoProjectParam(&p, &n, &q) * lq / lp;
    return true;
}

bool IsProtectedCorner(const POINT *points, const uint8_t *nodes, int count, int index) {
    // Looks at both the adjacent slot, perhaps a control, and the adjacent on-curve node, so a
    // corner must show in the handles as well as in the outline.
    int before[2] = {CrvPrevNode(nodes, count, index), CrvPrevOnCurveNode(nodes, count, index)};
    int after[2] = {CrvNextNode(nodes, count, index), CrvNextOnCurveNode(nodes, count, index)};
    for (int b : before)
        for (int a : after) {
            double c;
            if (b < 0 || a < 0 || !Cosine(points[b], points[index], points[a], &c)) return false;
            // The limit is the cosine of 135 degrees. A straight passage gives -1 and fails, a
            // right angle gives 0 and passes. All four pairs must pass, and a missing neighbour
            // means no protection.
            if (!(c > -0.707106781)) return false;
        }
    return true;
}

}  // namespace

// Here selected nodes are candidates: the ones needed to stay within the tolerance are deselected,
// and CrvDeleteSelectedNodes removes the rest. The selection is put back on the survivors at the
// end.
int CrvReduceSelectedNodes(POINT *points, uint8_t *nodes, int count, int tolerance) {
    // copy keeps the original selection and is edited along with the planned deletions. scratch
    // just gives the rotation of copy a point array to work on. A size of at least 1 keeps an
    // empty path from looking like a failed allocation.
    uint8_t *copy = static_cast<uint8_t *>(std::malloc(count > 0 ? count : 1));
    POINT *scratch = static_cast<POINT *>(std::malloc(sizeof(POINT) * (count > 0 ? count : 1)));
    if (!copy || !scratch) {
        std::free(copy);
        std::free(scratch);
        return -1;
    }
    std::memcpy(copy, nodes, count);
    for (int i = 0; i < count; ++i) {
        if (NodeIsControl(nodes, i) || !NodeIsSelected(nodes, i)) continue;
        if (CrvIsOpenFigureEnd(nodes, count, i)) {
            // Reducing keeps the ends of open figures in place, whereas deleting shortens the
            // figure.
            nodes[i] &= static_cast<uint8_t>(~NODE_SELECTED);
        } else if (CrvIsClosedFigureStart(nodes, count, i)) {
            int twin = CrvTwinNode(nodes, count, i);
            int kept = CrvNextKeptNode(nodes, count, i);
            if (twin < 0) continue;
            if (kept < 0 || kept >= twin) {
                // All nodes of the closed figure are selected, so the start is kept to give the
                // fitted runs something to hold on to.
                CrvSelectNode(nodes, count, i, 0);
            } else {
                // The saved bytes follow the rotation so that they stay in step.
                CrvRotateClosedFigure(nodes, points, i, twin, kept);
                CrvRotateClosedFigure(copy, scratch, i, twin, kept);
            }
        }
    }
    for (int i = 0; i < count; ++i)
        if (!NodeIsControl(nodes, i) && NodeIsSelected(nodes, i) && NodeType(nodes[i]) == NODE_TYPE_CUSP &&
            IsProtectedCorner(points, nodes, count, i))
            CrvSelectNode(nodes, count, i, 0);

    POINT *samples = AllocSamples(count);
    if (!samples) {
        std::free(copy);
        std::free(scratch);
        return -1;
    }
    int copyCount = count, removed = 0;
    const double t = tolerance;
    for (int i = 1; i < count; ++i) {
        if (NodeIsControl(nodes, i) || !NodeIsSelected(nodes, i)) continue;
        int k1, k2;
        if (!KeptAround(nodes, count, i, &k1, &k2)) {
            CrvErrorHook();
            // Deselecting from here on makes the delete below leave the unclear part alone.
            for (int k = k1 < 0 ? 0 : k1; k < count; ++k) nodes[k] &= static_cast<uint8_t>(~NODE_SELECTED);
            break;
        }
        int a = k1;
        double e1;
        // l is the furthest node that one curve from a can reach within the tolerance. The loop
        // below goes on from there until it reaches k2.
        int l = CrvLongestFittingRun(points, nodes, count, a, k2, t, samples, &e1);
        for (;;) {
            int m = -1;
            double e2 = 0;
            // When the first curve falls short of k2, the node l between it and the next one has
            // to stay. It may still move back towards a if that lowers the summed error of both
            // curves.
            if (e1 > 0 && l < k2) {
                m = CrvLongestFittingRun(points, nodes, count, l, k2, t, samples, &e2);
                double best = e1 + e2;
                int lo = CrvNextOnCurveNode(nodes, count, a), hi = l;
                int probe = CrvPrevOnCurveNode(nodes, count, l);
                while (hi > lo) {
                    double s = CrvRunFitError(points, nodes, count, a, probe, samples) +
                               CrvRunFitError(points, nodes, count, probe, m, samples);
                    // A tie moves the boundary back as well. lo starts at the first on-curve node
                    // after a, so the first curve keeps at least one segment.
                    if (s <= best) {
                        hi = probe;
                        best = s;
                    } else {
                        lo = CrvNextOnCurveNode(nodes, count, probe);
                    }
                    probe = (lo + hi) / 2;
                    if (NodeIsControl(nodes, probe)) probe = CrvPrevOnCurveNode(nodes, count, probe);
                }
                l = hi;
            }
            // l is a joint between two new curves, or k2 itself, and must survive the delete.
            CrvSelectNode(nodes, count, l, 0);
            // at is the place of a in copy, which has already lost `removed` bytes, while nodes is
            // still at full length.
            int between = l - a - 1, at = a - removed;
            if (between > 2) {
                // The delete will leave two controls and the end node of this run. With a at 0 and
                // l at 9, six bytes go and the byte of l lands at at + 3. A run with two slots
                // between keeps its length and needs no change.
                std::memmove(copy + at + 3, copy + at + 3 + (l - a - 3), copyCount - (at + 3 + (l - a - 3)));
                copyCount -= l - a - 3;
                removed += l - a - 3;
            } else if (between == 1) {
                std::memmove(copy + at + 1, copy + at + 2, copyCount - (at + 2));
                copyCount -= 1;
                removed += 1;
            }
            // Either k2 is reached or there was no error to balance. In the second case the outer
            // loop takes up the rest of the run, with l now as its kept start.
            if (m < 0) break;
            a = l;
            l = m;
            e1 = e2;
        }
        i = l;
    }
    std::free(samples);
    for (int i = 0; i < count; ++i)
        if (NodeIsControl(nodes, i)) nodes[i] &= static_cast<uint8_t>(~(NODE_SELECTED | NODE_MARKED));
    int result = CrvDeleteSelectedNodes(points, nodes, count);
    if (result > 0) {
        count = result;
        // copy now has the layout of the reduced path, so equal indices mean the same node.
        // Control slots are passed over on either side.
        for (int i = 0; i < count && i < copyCount; ++i)
            if ((copy[i] & NODE_SELECTED) && !NodeIsControl(copy, i) && !NodeIsControl(nodes, i))
                nodes[i] |= NODE_SELECTED;
        // A hundredth of the tolerance but at least 1: tolerance 250 gives 2, and 50 gives 1.
        int h = tolerance / 100;
        if (h < 1) h = 1;
        // Fitting can leave a curve that is as good as straight. Where both its ends are cusps and
        // both controls lie close to the chord, it becomes a line.
        for (int i = count - 1; i >= 3; --i) {
            if (!NodeIsSelected(nodes, i) || NodeKind(nodes[i]) != NODE_KIND_CURVE ||
                NodeType(nodes[i]) != NODE_TYPE_CUSP)
                continue;
            if (NodeType(nodes[i - 3]) != NODE_TYPE_CUSP) continue;
            if (CrvChordDeviation(&points[i - 2], &points[i - 3], &points[i]) <= h &&
                CrvChordDeviation(&points[i - 1], &points[i - 3], &points[i]) <= h) {
                count = CrvToLine(points, nodes, count, i);
                // The line's end has moved to i - 2. With the loop's own step the scan goes on at
                // the segment's start, which may end another curve.
                i -= 2;
            }
        }
        result = count;
    }
    std::free(copy);
    std::free(scratch);
    return result;
}
