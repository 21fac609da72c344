// Selection, handles, node types and the primitives that open and close room in the
// parallel arrays.
#include <cmath>
#include <cstring>
#include <initializer_list>

#include "graphics/geometry/georound.h"
#include "graphics/geometry/nodepath.h"

namespace {

bool IsClosedStart(const uint8_t *nodes, int count, int index) {
    return CrvIsClosedFigureStart(nodes, count, index) != 0;
}
bool IsClosedLast(const uint8_t *nodes, int index) {
    // The closed flag sits on both the start and the last node of a closed figure; the kind tells
    // them apart.
    return (nodes[index] & NODE_CLOSED) && NodeKind(nodes[index]) != NODE_KIND_MOVE;
}
bool SmoothOrSymmetric(uint8_t node) {
    return NodeType(node) == NODE_TYPE_SMOOTH || NodeType(node) == NODE_TYPE_SYMMETRIC;
}

// The node at which the segment arriving at `index` ends: the end twin for a closed
// start, -1 when nothing arrives.
int ArrivalEnd(const uint8_t *nodes, int count, int index) {
    // A segment is stored with its end node, so for anything but a move node the arriving segment
    // ends at the index itself.
    if (NodeKind(nodes[index]) != NODE_KIND_MOVE) return index;
    return IsClosedStart(nodes, count, index) ? CrvTwinNode(nodes, count, index) : -1;
}

// The first node of the segment leaving `index` (through the start twin for a closed
// figure's last node), -1 when nothing leaves.
int DepartureNode(const uint8_t *nodes, int count, int index) {
    // The last node of a closed figure is the same place as its start, so the search for the
    // outgoing segment continues from the start twin.
    int from = index;
    if (IsClosedLast(nodes, index) && CrvIsFigureLast(nodes, count, index)) {
        from = CrvTwinNode(nodes, count, index);
        if (from < 0) return -1;
    }
    // The final test covers a closed figure of just a start and one further node, where going
    // through the twin would lead back to the node asked about.
    if (from + 1 >= count || NodeKind(nodes[from + 1]) == NODE_KIND_MOVE || from + 1 == index) return -1;
    return from + 1;
}

// Replaces the selected bit of a control point and ignores other nodes and indexes out of range,
// so the callers can pass neighbours without checking them. The bit must be NODE_SELECTED or 0.
void SetHandle(uint8_t *nodes, int count, int index, uint8_t bit) {
    if (NodeIndexValid(count, index) && NodeIsControl(nodes, index))
        nodes[index] = static_cast<uint8_t>((nodes[index] & ~NODE_SELECTED) | bit);
}

// Both controls of the Bezier segment that ends at `end`.
void SetArrivingHandles(uint8_t *nodes, int count, int end, uint8_t bit) {
    // A curve node is preceded by its two controls, so an end below 2 cannot have both.
    if (end < 2 || NodeKind(nodes[end]) != NODE_KIND_CURVE) return;
    SetHandle(nodes, count, end - 1, bit);
    SetHandle(nodes, count, end - 2, bit);
}

// Both controls of the Bezier segment whose first control is `first`.
void SetLeavingHandles(uint8_t *nodes, int count, int first, uint8_t bit) {
    if (first < 0 || !NodeIsControl(nodes, first)) return;
    SetHandle(nodes, count, first, bit);
    SetHandle(nodes, count, first + 1, bit);
}

// Both bits are needed: a selected node without the mark does not count, and neither does a
// control point, where the same bits describe the handle display.
bool Qualifies(const uint8_t *nodes, int index) {
    return (nodes[index] & (NODE_SELECTED | NODE_MARKED)) == (NODE_SELECTED | NODE_MARKED) &&
           !NodeIsControl(nodes, index);
}

// On control points the selected and marked bits hold display state that is rebuilt from the
// selected nodes, so they can be dropped before each rebuild.
void ClearHandles(uint8_t *nodes, int count) {
    for (int i = 0; i < count; ++i)
        if (NodeIsControl(nodes, i)) nodes[i] &= static_cast<uint8_t>(~(NODE_SELECTED | NODE_MARKED));
}

void ShowSoleHandles(uint8_t *nodes, int count) {
    for (int i = 0; i < count; ++i)
        if (NodeIsControl(nodes, i) && (nodes[i] & NODE_SELECTED)) nodes[i] |= NODE_MARKED;
}

double Length(double x, double y) { return std::sqrt(x * x + y * y); }

}  // namespace

// The start and the last node of a closed figure are one place in two entries, so the bit is
// written to both. Handles are not refreshed here; that takes CrvUpdateHandles afterwards.
void CrvSelectNode(uint8_t *nodes, int count, int index, int value) {
    if (!NodeIndexValid(count, index)) return;
    uint8_t bit = static_cast<uint8_t>(value & 1);
    nodes[index] = static_cast<uint8_t>((nodes[index] & ~NODE_SELECTED) | bit);
    if (nodes[index] & NODE_CLOSED) {
        int twin = CrvTwinNode(nodes, count, index);
        if (twin >= 0) nodes[twin] = static_cast<uint8_t>((nodes[twin] & ~NODE_SELECTED) | bit);
    }
}

void CrvClearSelection(uint8_t *nodes, int count) {
    for (int i = 0; i < count; ++i) {
        nodes[i] &= static_cast<uint8_t>(~NODE_SELECTED);
        // The mark is removed from control points alone. On other nodes it is kept, because
        // Qualifies and CrvAdjustControls depend on it.
        if (NodeIsControl(nodes, i)) nodes[i] &= static_cast<uint8_t>(~NODE_MARKED);
    }
}

// Other figures keep their selection. The result counts the qualifying nodes of the whole path,
// not of this figure, and the handles are refreshed even when no figure start is found.
int CrvSelectFigure(uint8_t *nodes, int count, int index, int value) {
    int start = CrvGetFigureStart(nodes, count, index);
    if (start >= 0) {
        uint8_t bit = static_cast<uint8_t>(value & 1);
        // Runs up to the next move node; the test i == start lets the figure's own move node
        // through. Control points get the bit as well, but CrvUpdateHandles clears and rebuilds
        // theirs.
        for (int i = start; i < count && (i == start || NodeKind(nodes[i]) != NODE_KIND_MOVE); ++i)
            nodes[i] = static_cast<uint8_t>((nodes[i] & ~NODE_SELECTED) | bit);
    }
    return CrvUpdateHandles(nodes, count);
}

// Copies the node's own selected bit to the handles around it, so calling it for an unselected
// node hides them. It looks at the arriving and the leaving segment in turn, and past a straight
// segment to the Bezier beyond a smooth neighbour.
void CrvShowNodeHandles(uint8_t *nodes, int count, int index) {
    if (!NodeIndexValid(count, index) || NodeIsControl(nodes, index)) return;
    uint8_t bit = nodes[index] & NODE_SELECTED;
    int arrive = ArrivalEnd(nodes, count, index);
    if (arrive >= 1) {
        SetArrivingHandles(nodes, count, arrive, bit);
        // A straight segment back to a smooth neighbour: the handles beyond that neighbour
        // turn with this node, so they are shown too.
        int before = arrive - 1;
        if (NodeKind(nodes[arrive]) == NODE_KIND_LINE && !NodeIsControl(nodes, before) &&
            SmoothOrSymmetric(nodes[before])) {
            int across = ArrivalEnd(nodes, count, before);
            // In a two-node closed figure the neighbour is the start, whose arriving segment is
            // the very one just handled; the second test stops that.
            if (across >= 1 && across != arrive) SetArrivingHandles(nodes, count, across, bit);
        }
    }
    int leave = DepartureNode(nodes, count, index);
    if (leave >= 0) {
        SetLeavingHandles(nodes, count, leave, bit);
        // The node stored at `leave` is the far end of the straight segment, so its type decides
        // whether the handles beyond it turn along.
        if (NodeKind(nodes[leave]) == NODE_KIND_LINE && SmoothOrSymmetric(nodes[leave])) {
            int across = DepartureNode(nodes, count, leave);
            if (across >= 0 && across != leave) SetLeavingHandles(nodes, count, across, bit);
        }
    }
}

// Clearing has to come first, as CrvShowNodeHandles sets bits for the nodes visited but nothing
// would remove those left from an earlier selection. The visited nodes are all selected, so the
// calls just add handles and their order does not matter.
int CrvUpdateHandles(uint8_t *nodes, int count) {
    ClearHandles(nodes, count);
    int shown = 0;
    for (int i = 0; i < count; ++i) {
        if (!Qualifies(nodes, i)) continue;
        CrvShowNodeHandles(nodes, count, i);
        ++shown;
    }
    // With exactly one qualifying node its handles are marked as well. For a move, two controls
    // and a curve node, where just the curve node qualifies, both controls end up selected and
    // marked.
    if (shown == 1) ShowSoleHandles(nodes, count);
    return shown;
}

// Shows the handles of this one node even if others qualify, and marks them as CrvUpdateHandles
// does for a sole node. All handles are cleared before the index is checked, so a result of 0
// leaves none shown.
int CrvUpdateHandlesForNode(uint8_t *nodes, int count, int index) {
    ClearHandles(nodes, count);
    if (!NodeIndexValid(count, index) || !Qualifies(nodes, index)) return 0;
    CrvShowNodeHandles(nodes, count, index);
    ShowSoleHandles(nodes, count);
    return 1;
}

// Stores the type without asking whether the node can have it; CrvCanBeSmooth and
// CrvCanBeSymmetric answer that beforehand. The twin of a closed figure's end gets the same type,
// and no points move.
void CrvSetNodeType(uint8_t *nodes, int count, int index, int type) {
    if (!NodeIndexValid(count, index)) return;
    uint8_t bits = static_cast<uint8_t>((type & 3) << 4);
    nodes[index] = static_cast<uint8_t>((nodes[index] & ~NODE_TYPE_MASK) | bits);
    if (nodes[index] & NODE_CLOSED) {
        int twin = CrvTwinNode(nodes, count, index);
        if (twin >= 0) nodes[twin] = static_cast<uint8_t>((nodes[twin] & ~NODE_TYPE_MASK) | bits);
    }
}

// Note the argument order: index comes before count here and in CrvCanBeSymmetric, the reverse of
// CrvSetNodeType. Both are plain integers, so the compiler will not catch a swap.
int CrvCanBeSmooth(const uint8_t *nodes, int index, int count) {
    if (!NodeIndexValid(count, index)) return 0;
    bool controlAfter = index + 1 < count && NodeIsControl(nodes, index + 1);
    switch (NodeKind(nodes[index])) {
    case NODE_KIND_MOVE: {
        if (!IsClosedStart(nodes, count, index)) return 0;
        int twin = CrvTwinNode(nodes, count, index);
        // For a closed start, a Bezier on one side is enough: either the one leaving it or the one
        // arriving at its twin.
        return controlAfter || (twin >= 0 && NodeKind(nodes[twin]) == NODE_KIND_CURVE);
    }
    case NODE_KIND_CURVE: return CrvNextNode(nodes, count, index) != index;
    // The arriving side is straight, so a Bezier must leave the node to have a handle that can be
    // aligned with it.
    case NODE_KIND_LINE: return controlAfter;
    default: return 0;
    }
}

// Symmetric needs a Bezier on both sides, so a control point must follow directly. For the last
// node of a closed figure the next entry is not a control of that figure and the answer is 0; the
// question has to be put to the start node, which looks at its twin.
int CrvCanBeSymmetric(const uint8_t *nodes, int index, int count) {
    if (!NodeIndexValid(count, index) || index + 1 >= count || !NodeIsControl(nodes, index + 1)) return 0;
    switch (NodeKind(nodes[index])) {
    case NODE_KIND_MOVE: {
        if (!(nodes[index] & NODE_CLOSED)) return 0;
        int twin = CrvTwinNode(nodes, count, index);
        return twin >= 0 && NodeKind(nodes[twin]) == NODE_KIND_CURVE;
    }
    case NODE_KIND_CURVE: return 1;
    default: return 0;
    }
}

// Lowers symmetric to smooth, which asks for a Bezier on one side instead of two. Neighbours of
// another type, or unable to be smooth, stay as they are. Passing the same index twice is
// harmless, since the second round finds it already smooth.
void CrvDemoteSymmetricNeighbours(uint8_t *nodes, int prevIndex, int nextIndex, int count) {
    for (int index : {prevIndex, nextIndex})
        if (NodeIndexValid(count, index) && NodeType(nodes[index]) == NODE_TYPE_SYMMETRIC &&
            CrvCanBeSmooth(nodes, index, count))
            CrvSetNodeType(nodes, count, index, NODE_TYPE_SMOOTH);
}

// Nodes that cannot take the type are skipped and left out of the result.
int CrvSetSelectedNodesType(POINT *points, uint8_t *nodes, int count, int type) {
    int changed = 0;
    for (int i = 0; i < count; ++i) {
        if (!Qualifies(nodes, i)) continue;
        bool allowed = type == NODE_TYPE_CUSP || (type == NODE_TYPE_SMOOTH && CrvCanBeSmooth(nodes, i, count)) ||
                       (type == NODE_TYPE_SYMMETRIC && CrvCanBeSymmetric(nodes, i, count));
        if (!allowed) continue;
        CrvSetNodeType(nodes, count, i, type);
        ++changed;
    }
    // Points are moved after all types are set, because CrvAdjustControls reads the type to choose
    // between keeping and averaging the handle lengths. Cusp puts no condition on the handles, so
    // nothing moves for it.
    if (type == NODE_TYPE_SMOOTH || type == NODE_TYPE_SYMMETRIC) CrvAdjustAffectedNodes(points, nodes, count);
    return changed;
}

namespace {

// Turns control point `handle` of node n onto the line through `other` and n, on the far
// side of n, keeping its distance from n: the node joins a straight segment smoothly.
void AlignHandle(POINT *handle, POINT n, POINT other) {
    const double dx = static_cast<double>(n.x) - other.x, dy = static_cast<double>(n.y) - other.y;
    const double d = Length(dx, dy);
    // Coinciding points give no direction, so the handle stays where it is.
    if (d == 0) return;
    const double length = Length(static_cast<double>(handle->x) - n.x, static_cast<double>(handle->y) - n.y);
    handle->x = GeoTruncate(n.x + dx / d * length + 0.5);
    handle->y = GeoTruncate(n.y + dy / d * length + 0.5);
}

}  // namespace

// Restores the smooth joint at a node by moving its control points; the node and the ends of
// straight segments stay put. Nodes that are cusps or lack the mark are left alone.
void CrvAdjustControls(POINT *points, const uint8_t *nodes, int count, int index) {
    if (!NodeIndexValid(count, index) || NodeIsControl(nodes, index) || !(nodes[index] & NODE_MARKED) ||
        !SmoothOrSymmetric(nodes[index]))
        return;
    const POINT n = points[index];
    int before = CrvControlBefore(nodes, count, index);
    int after = CrvControlAfter(nodes, count, index);
    int lineFrom = -1, lineTo = -1;
    // Without a control on this side the arriving segment may be a straight one, whose other end
    // then sets the direction. The leaving side below works the same way.
    if (before < 0) {
        int arrive = ArrivalEnd(nodes, count, index);
        if (arrive >= 1 && NodeKind(nodes[arrive]) == NODE_KIND_LINE) lineFrom = arrive - 1;
    }
    if (after < 0) {
        int leave = DepartureNode(nodes, count, index);
        if (leave >= 0 && NodeKind(nodes[leave]) == NODE_KIND_LINE) lineTo = leave;
    }
    if (before >= 0 && after >= 0) {
        // These are references into the array, so the lengths and the direction are taken before
        // the first control is overwritten.
        POINT &l = points[before], &g = points[after];
        double u = Length(static_cast<double>(l.x) - n.x, static_cast<double>(l.y) - n.y);
        double w = Length(static_cast<double>(g.x) - n.x, static_cast<double>(g.y) - n.y);
        // Symmetric handles share the mean length: 4 and 6 both become 5.
        if (NodeType(nodes[index]) == NODE_TYPE_SYMMETRIC) u = w = (u + w) * 0.5;
        // The new handle line runs through the node, parallel to the line joining the two
        // controls. For a node at (0, 0) with controls (-3, 4) and (3, 4), both lengths are 5 and
        // the controls go to (-5, 0) and (5, 0).
        double ddx = static_cast<double>(g.x) - l.x, ddy = static_cast<double>(g.y) - l.y;
        double span = Length(ddx, ddy);
        // When both controls coincide there is no direction to use and they stay unchanged.
        if (span == 0) return;
        ddx /= span;
        ddy /= span;
        l.x = GeoTruncate(n.x - ddx * u);
        l.y = GeoTruncate(n.y - ddy * u);
        g.x = GeoTruncate(n.x + ddx * w);
        g.y = GeoTruncate(n.y + ddy * w);
    } else if (before >= 0 && lineTo >= 0) {
        AlignHandle(&points[before], n, points[lineTo]);
    } else if (lineFrom >= 0 && after >= 0) {
        AlignHandle(&points[after], n, points[lineFrom]);
    }
}

// Visits selected nodes and their direct neighbours, because moving a node or changing its type
// can break the smooth joint next to it. The result counts the nodes visited, including those that
// CrvAdjustControls leaves alone.
int CrvAdjustAffectedNodes(POINT *points, const uint8_t *nodes, int count) {
    int adjusted = 0;
    for (int i = 0; i < count; ++i) {
        if (NodeIsControl(nodes, i)) continue;
        int prev = CrvPrevNode(nodes, count, i), next = CrvNextNode(nodes, count, i);
        bool affected = (nodes[i] & NODE_SELECTED) || (prev >= 0 && (nodes[prev] & NODE_SELECTED)) ||
                        (next >= 0 && (nodes[next] & NODE_SELECTED));
        if (!affected) continue;
        CrvAdjustControls(points, nodes, count, i);
        ++adjusted;
    }
    return adjusted;
}

// Makes a gap by moving the tail up: with count 5, index 2 and n 3, entries 2 to 4 move to 5 to 7.
// Both arrays need room for count + n entries, and the gap keeps its old content until it is
// filled. An index equal to count needs no move and does nothing.
void CrvOpenNodes(POINT *points, uint8_t *nodes, int count, int index, int n) {
    if (n <= 0 || index < 0 || index >= count) return;
    // The old and new places of the tail overlap when the gap is shorter than the tail, hence
    // memmove.
    std::memmove(points + index + n, points + index, sizeof(POINT) * (count - index));
    std::memmove(nodes + index + n, nodes + index, count - index);
}

// Ignores a range that does not lie wholly inside the path. Nothing is returned, so the caller has
// to lower its own count; CrvDeleteNodes does this.
void CrvRemoveNodes(POINT *points, uint8_t *nodes, int count, int index, int n) {
    if (n <= 0 || index < 0 || index + n > count) return;
    std::memmove(points + index, points + index + n, sizeof(POINT) * (count - index - n));
    std::memmove(nodes + index, nodes + index + n, count - index - n);
}

// Has no count to check against: both ranges must lie within the arrays, though they may overlap.
void CrvMoveNodes(POINT *points, uint8_t *nodes, int from, int to, int n) {
    if (n <= 0) return;
    std::memmove(points + to, points + from, sizeof(POINT) * n);
    std::memmove(nodes + to, nodes + from, n);
}

void CrvCopyNodesIn(POINT *points, uint8_t *nodes, int at, const POINT *srcPoints, const uint8_t *srcNodes, int n) {
    if (n <= 0) return;
    std::memmove(points + at, srcPoints, sizeof(POINT) * n);
    std::memmove(nodes + at, srcNodes, n);
}

int CrvDeleteNodes(POINT *points, uint8_t *nodes, int count, int position, int n) {
    if (position < 0 || position >= count || n < 0) return -1;
    // Cutting off the tail needs no move; the new count is simply the position. With count 10 and
    // position 7, deleting 5 gives 7, while deleting 3 at position 2 moves the tail and also gives
    // 7.
    if (n >= count - position) return position;
    CrvRemoveNodes(points, nodes, count, position, n);
    return count - n;
}

// Inserts after the index: with count 5, index 2 puts the new nodes at 3, while 4 and 5 both
// append. Nothing can go before the first node of a non-empty path. The arrays must have room for
// count + n entries.
int CrvInsertNodes(POINT *points, uint8_t *nodes, int count, int index, const POINT *srcPoints,
                   const uint8_t *srcNodes, int n) {
    if (index < 0 || index > count || n < 0) return -1;
    // After the last node and "after" index = count both append: no gap is left.
    int at = index + 1 < count ? index + 1 : count;
    CrvOpenNodes(points, nodes, count, at, n);
    // The gap is opened before the source is read, so a source inside the same arrays past the
    // insertion point would already have moved.
    CrvCopyNodesIn(points, nodes, at, srcPoints, srcNodes, n);
    return count + n;
}

// Adds the end of a straight segment, marked but not selected. The result is that of
// CrvInsertNodes: the new count, or -1 for a bad index.
int CrvInsertPoint(POINT *points, uint8_t *nodes, int count, int index, int32_t x, int32_t y) {
    const POINT point = {x, y};
    const uint8_t node = NODE_LINE | NODE_MARKED;
    return CrvInsertNodes(points, nodes, count, index, &point, &node, 1);
}
