// Conversions of node-typed paths for output drivers with few primitives or limits.
#include "graphics/geometry/gduconv.h"

#include <cstring>

#include "graphics/records/records.h"
#include "graphics/geometry/gduband.h"
#include "graphics/geometry/gducross.h"
#include "graphics/geometry/gdushape.h"
#include "base/base.h"
#include "graphics/geometry/nodepath.h"

// Each segment after the first node grows from one output node to three; starts and existing
// Bezier nodes are copied as they are. The room is tested before each write, so nothing lands past
// the capacity. A result equal to the capacity can mean either an exact fit or a stop part way.
int GduLinesToCurves(const POINT *points, const uint8_t *nodes, int count, POINT *outPoints, uint8_t *outNodes,
                     int capacity) {
    int k = 0;
    for (int i = 0; i < count; ++i) {
        if (NodeKind(nodes[i]) == NODE_KIND_LINE && i > 0) {
            if (k + 3 > capacity) return capacity;
            const POINT &a = points[i - 1], &b = points[i];
            // The sum is taken in 64 bits because two large LONG coordinates could overflow. The
            // division drops the fraction: from (0, 0) to (10, 5) both controls are (5, 2).
            const POINT mid = {static_cast<LONG>((static_cast<int64_t>(a.x) + b.x) / 2),
                               static_cast<LONG>((static_cast<int64_t>(a.y) + b.y) / 2)};
            outPoints[k] = mid;
            outNodes[k++] = NODE_CONTROL;
            outPoints[k] = mid;
            outNodes[k++] = NODE_CONTROL;
            outPoints[k] = b;
            // The low six bits keep the flags of the old line node, such as the closed flag, and
            // only the kind changes.
            outNodes[k++] = static_cast<uint8_t>((nodes[i] & 0x3F) | NODE_CURVE);
        } else {
            if (k + 1 > capacity) return capacity;
            outPoints[k] = points[i];
            outNodes[k++] = nodes[i];
        }
    }
    return k;
}

// A figure counts as open when its last node lacks the closed flag, so the loop looks at the node
// just before each new start, and the return line handles the last figure. An empty path has no
// open figure.
int GduPathHasOpenFigure(const uint8_t *nodes, int count) {
    for (int i = 1; i < count; ++i)
        if (NodeKind(nodes[i]) == NODE_KIND_MOVE && !(nodes[i - 1] & NODE_CLOSED)) return 1;
    return count > 0 && !(nodes[count - 1] & NODE_CLOSED) ? 1 : 0;
}

int GduPathHasClosedFigure(const uint8_t *nodes, int count) {
    for (int i = 0; i < count; ++i)
        if (nodes[i] & NODE_CLOSED) return 1;
    return 0;
}

int GduPathHasClosedFlag(int count, const uint8_t *nodes) { return GduPathHasClosedFigure(nodes, count); }

// The first node is counted whatever its kind, so a path with nodes gives at least 1.
// GduSplitPathBySubpaths relies on this to move on from figure to figure.
int GduFirstFigureLength(const uint8_t *nodes, int count) {
    if (count <= 0) return 0;
    int length = 1;
    while (length < count && NodeKind(nodes[length]) != NODE_KIND_MOVE) ++length;
    return length;
}

// The marked and closed flags are read from the start node alone, the same test by which
// GduCloseMarkedFigures picks the figures to extend. The result is therefore enough extra room for
// that call.
int GduCountMarkedOpenFigures(int count, const POINT *, const uint8_t *nodes) {
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (NodeKind(nodes[i]) == NODE_KIND_MOVE && (nodes[i] & NODE_MARKED) && !(nodes[i] & NODE_CLOSED)) ++n;
    return n;
}

// Remembers the start of a marked open figure and appends that point again as a line when the
// figure ends. Inserted points push the writes ahead of the reads, so the output must not overlap
// the input.
int GduCloseMarkedFigures(int count, const POINT *points, const uint8_t *nodes, POINT *outPoints,
                          uint8_t *outNodes) {
    int k = 0, pending = -1;
    auto close = [&]() {
        if (pending < 0) return;
        outPoints[k] = points[pending];
        outNodes[k++] = static_cast<uint8_t>((nodes[pending] & 0x3F) | NODE_LINE);
        pending = -1;
    };
    for (int i = 0; i < count; ++i) {
        const uint8_t node = nodes[i];
        if (node & NODE_GROUP) {
            // The closing point must be written before this node, or it would land in the next
            // figure. A group node also ends the pending figure and leaves none pending.
            close();
        } else if (NodeKind(node) == NODE_KIND_MOVE) {
            close();
            if ((node & NODE_MARKED) && !(node & NODE_CLOSED)) pending = i;
        }
        outPoints[k] = points[i];
        outNodes[k++] = node;
    }
    close();
    return k;
}

int GduCloseAllFigures(const POINT *points, const uint8_t *nodes, int count, POINT *outPoints, uint8_t *outNodes,
                       int *outCount) {
    // While start is set, its figure has at least one node in the output, so reading node k - 1 in
    // close() stays within the array.
    int k = 0, start = -1;
    auto close = [&]() {
        // The test is on the flag and not on the position: an open figure of three nodes becomes
        // four, even if its last point already lies on its start.
        if (start >= 0 && !(outNodes[k - 1] & NODE_CLOSED)) {
            outPoints[k] = points[start];
            outNodes[k++] = NODE_LINE | NODE_CLOSED;
        }
        start = -1;
    };
    for (int i = 0; i < count; ++i) {
        if (NodeKind(nodes[i]) == NODE_KIND_MOVE) {
            // Of several starts in a row only the last begins a figure; a start at the end begins none.
            if (i + 1 >= count || NodeKind(nodes[i + 1]) == NODE_KIND_MOVE) continue;
            close();
            start = i;
            outPoints[k] = points[i];
            outNodes[k++] = nodes[i] | NODE_CLOSED;
        } else {
            outPoints[k] = points[i];
            outNodes[k++] = nodes[i];
        }
    }
    close();
    *outCount = k;
    return 1;
}

/* ---- Strip clipping ---- */

int GduClipPathToStrip(const POINT *points, const uint8_t *nodes, int count, POINT *outPoints, uint8_t *outNodes,
                       int *outCount, const GduStrip *strip) {
    if (!strip || count < 1 || count > 8191) return 0;
    // Two crossing lists and the figures lying wholly in the strip.
    constexpr uint32_t kListBytes = GDU_CROSS_MAX * sizeof(GduLineCrossing);
    constexpr int kFigures = 128;
    MemHandle workHandle = 0, copyHandle = 0;
    uint8_t *work = nullptr;
    POINT *copy = nullptr;
    // If the first allocation fails the second is not tried and its handle stays 0, which is how
    // the cleanup below knows what to free.
    int ok = MemAllocLock(&workHandle, &work, 2 * kListBytes + kFigures * 4) &&
             MemAllocLock(&copyHandle, &copy, static_cast<uint32_t>(count) * sizeof(POINT));
    if (ok) {
        GduLineCrossing *lower = reinterpret_cast<GduLineCrossing *>(work);
        GduLineCrossing *upper = reinterpret_cast<GduLineCrossing *>(work + kListBytes);
        int32_t *figures = reinterpret_cast<int32_t *>(work + 2 * kListBytes);
        // Across x the path is turned a quarter, so that the strip runs along y.
        for (int i = 0; i < count; ++i)
            copy[i] = strip->axis == 2 ? POINT{points[i].y == INT32_MIN ? INT32_MAX : -points[i].y, points[i].x}
                                       : points[i];
        // The upper line is the band's current cut and the lower line its previous one. Either cut
        // fails when its crossing list is full.
        int lowerCount = 0, upperCount = 0, figureCount = 0;
        ok = GduCutAtLevel(strip->high, copy, nodes, count, upper, &upperCount) &&
             GduCutAtLevel(strip->low, copy, nodes, count, lower, &lowerCount);
        if (ok) {
            // Below the lower line is outside the strip.
            for (int i = 0; i < lowerCount; ++i) {
                // For the upper line "below" already means inside the strip; after this flip it
                // means the same for the lower one. With low = 0, a segment rising from y = -5 to
                // 5 goes from (below, not below) to (not below, below), so it enters the strip.
                // This must come before the linking, whose order for equal crossings reads these
                // flags.
                lower[i].startBelow = !lower[i].startBelow;
                lower[i].endBelow = !lower[i].endBelow;
            }
            // The levels serve figures without crossings: each is judged at its first on-curve
            // point that lies on neither line. They are compared with y, so the turned copy is
            // needed here too.
            GduLinkLineCrossings(copy, nodes, count, lower, lowerCount, strip->low, upper, upperCount, strip->high,
                                 figures, &figureCount, kFigures);
            // The builder is given the original points, not the turned copy. A crossing's node and
            // t name the same place on both.
            ok = GduLinearBandPolygon(points, nodes, count, lower, lowerCount, upper, upperCount, figures,
                                      figureCount, outPoints, outNodes, outCount);
        }
    }
    if (workHandle) MemUnlockFree(&workHandle);
    if (copyHandle) MemUnlockFree(&copyHandle);
    return ok ? 1 : 0;
}

/* ---- Splitting ---- */

namespace {

// Halving stops here even when the bounds could still be halved: 32-bit bounds are a
// point after 32 halvings on each axis.
constexpr int kMaxBisectionDepth = 70;
constexpr int kStripPoints = 8192;

// Delivers the path if it fits the limit, otherwise clips it to two halves of its bounds and calls
// itself on each. A failure deeper down ends the whole split, though the callback may already have
// received earlier pieces.
int Bisect(const POINT *points, const uint8_t *nodes, int count, int limit, GduPieceProc proc, void *data,
           int depth) {
    if (count <= 0) return 1;  // nothing of the path lies in this half
    if (limit >= count) return proc(points, nodes, count, data);
    WorldRect bounds;
    // The bounds are taken without the node types, so control points count as well.
    GduGetPointsBounds(points, count, &bounds);
    const int64_t width = static_cast<int64_t>(bounds.right) - bounds.left;
    const int64_t height = static_cast<int64_t>(bounds.top) - bounds.bottom;
    // Bounds that cannot be halved (a point, a line across its length, a 1 x 1 area)
    // would give the same path back for ever.
    const bool acrossY = height >= width;
    const int64_t low = acrossY ? bounds.bottom : bounds.left, high = acrossY ? bounds.top : bounds.right;
    // With low = 0 and high = 1 the middle is 0, and the second half would be 0 to 1 again.
    if (high - low <= 1 || depth >= kMaxBisectionDepth) return 0;
    const int32_t mid = static_cast<int32_t>((low + high) >> 1);

    MemHandle handle = 0;
    uint8_t *work = nullptr;
    // Each level keeps its own 73728 bytes until both halves are done, because the level below
    // reads its path from them. The depth limit thus also bounds the memory in use.
    if (!MemAllocLock(&handle, &work, kStripPoints * 9)) return 0;
    POINT *outPoints = reinterpret_cast<POINT *>(work);
    uint8_t *outNodes = work + kStripPoints * 8;
    int ok = 1;
    // Both halves include the middle line: bounds from 0 to 100 give 0 to 50 and 50 to 100.
    const GduStrip halves[2] = {{static_cast<int32_t>(low), mid, acrossY ? 1 : 2},
                                {mid, static_cast<int32_t>(high), acrossY ? 1 : 2}};
    for (const GduStrip &strip : halves) {
        int outCount = 0;
        ok = GduClipPathToStrip(points, nodes, count, outPoints, outNodes, &outCount, &strip);
        if (ok) ok = Bisect(outPoints, outNodes, outCount, limit, proc, data, depth + 1);
        if (!ok) break;
    }
    MemUnlockFree(&handle);
    return ok;
}

}  // namespace

int GduSplitPathByBisection(const POINT *points, const uint8_t *nodes, int count, int limit, GduPieceProc proc,
                            void *data) {
    return Bisect(points, nodes, count, limit, proc, data, 0);
}

int GduSplitPathForOutput(const POINT *points, const uint8_t *nodes, int count, int limit, GduPieceProc proc,
                          void *data) {
    // The strip cuts work on closed figures alone, so in a mixed path the open figures would be
    // lost from the halves. They are closed first, and the added points count towards the limit.
    if (!(GduPathHasOpenFigure(nodes, count) && GduPathHasClosedFigure(nodes, count)))
        return GduSplitPathByBisection(points, nodes, count, limit, proc, data);
    // Closing adds at most one point per figure start.
    int starts = 0;
    for (int i = 0; i < count; ++i)
        if (NodeKind(nodes[i]) == NODE_KIND_MOVE) ++starts;
    const int room = count + starts;
    MemHandle handle = 0;
    uint8_t *block = nullptr;
    if (!MemAllocLock(&handle, &block, static_cast<uint32_t>(room) * 9)) return 0;
    POINT *closedPoints = reinterpret_cast<POINT *>(block);
    uint8_t *closedNodes = block + static_cast<size_t>(room) * 8;
    int closedCount = 0;
    GduCloseAllFigures(points, nodes, count, closedPoints, closedNodes, &closedCount);
    const int ok = GduSplitPathByBisection(closedPoints, closedNodes, closedCount, limit, proc, data);
    MemUnlockFree(&handle);
    return ok;
}

// Cuts each figure into runs of nodes and hands them on one by one. Points are passed straight
// from the caller's array where possible; the work block holds the rewritten nodes, and points
// just for a piece that begins with the closing segment.
int GduSplitPathBySubpaths(const POINT *points, const uint8_t *nodes, int count, int limit,
                           const OutlineRecord *outline, GduPieceProc proc, void *data) {
    if (count <= 0) return 1;
    if (limit < 2) return 0;
    MemHandle handle = 0;
    uint8_t *block = nullptr;
    if (!MemAllocLock(&handle, &block, static_cast<uint32_t>(count) * 9)) return 0;
    POINT *workPoints = reinterpret_cast<POINT *>(block);
    uint8_t *workNodes = block + static_cast<size_t>(count) * 8;
    // When set, the next piece starts again on the point that ended the last one, so the pieces
    // meet.
    const bool join = !outline || (outline->flags & OUTLINE_KIND_MASK) == 2;
    const auto onCurve = [&](int i) { return NodeKind(nodes[i]) != NODE_KIND_CONTROL; };
    const auto startByte = [](uint8_t node) {
        return static_cast<uint8_t>((node & ~(NODE_KIND_MASK | NODE_CLOSED)) | NODE_MOVE | NODE_MARKED);
    };
    const auto endByte = [](uint8_t node) { return static_cast<uint8_t>((node & ~NODE_CLOSED) | NODE_MARKED); };

    int ok = 1;
    for (int f = 0; ok && f < count;) {
        const int length = GduFirstFigureLength(nodes + f, count - f);
        const int last = f + length - 1;
        int pos = f;
        bool first = true;
        while (ok) {
            // The longest run from pos within the limit that does not end on a control point.
            int end = pos + limit - 1 < last ? pos + limit - 1 : last;
            int prefix = 0, closeFrom = 0;
            if (first && length > limit && join && (nodes[f] & NODE_CLOSED) && length > 1) {
                // Begin with the closing segment, so the stroke joins at the start.
                closeFrom = last - 1;
                while (closeFrom > f && !onCurve(closeFrom)) --closeFrom;
                // The nodes of the closing segment use up part of the limit. For a closed figure
                // of 10 line nodes from index 0 and a limit of 6, closeFrom is 8, prefix 2 and end
                // 4: the piece is nodes 8, 9, 1, 2, 3, 4. A closing Bezier takes 4 places.
                prefix = last - closeFrom + 1;
                end = f + limit - prefix;
                if (end > last) end = last;
            }
            while (end > pos && !onCurve(end)) --end;
            if (end <= pos) {
                ok = 0;  // a Bezier segment longer than the limit
                break;
            }
            const bool whole = first && pos == f && end == last;
            int n = 0;
            const POINT *piecePoints = points + pos;
            if (prefix) {
                for (int i = closeFrom; i <= last; ++i, ++n) {
                    workPoints[n] = points[i];
                    workNodes[n] = nodes[i];
                }
                // The figure's last node now sits inside the piece, so its closed flag must go, or
                // the figure would end there.
                workNodes[n - 1] = endByte(workNodes[n - 1]);
                // Copying starts after the figure's start, since the last point of the closing
                // segment stands in for it.
                for (int i = f + 1; i <= end; ++i, ++n) {
                    workPoints[n] = points[i];
                    workNodes[n] = nodes[i];
                }
                piecePoints = workPoints;
            } else {
                for (int i = pos; i <= end; ++i, ++n) workNodes[n] = nodes[i];
            }
            // A figure delivered in one piece keeps its closed flag. A part of a figure loses it
            // at both ends, or it would be taken for a closed figure of its own.
            workNodes[0] = whole ? static_cast<uint8_t>((workNodes[0] & ~NODE_KIND_MASK) | NODE_MOVE | NODE_MARKED)
                                 : startByte(workNodes[0]);
            workNodes[n - 1] = whole ? static_cast<uint8_t>(workNodes[n - 1] | NODE_MARKED) : endByte(workNodes[n - 1]);
            if (!proc(piecePoints, workNodes, n, data)) {
                ok = 0;
                break;
            }
            if (end >= last) break;
            pos = join ? end : end + 1;
            first = false;
        }
        f = last + 1;
    }
    MemUnlockFree(&handle);
    return ok;
}
