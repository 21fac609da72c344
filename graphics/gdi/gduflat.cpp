// Flattening node-typed paths into GDI polygons, and culling what is drawn.
#include "graphics/gdi/gduflat.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "graphics/geometry/geometry.h"
#include "graphics/cgi/cgi.h"
#include "graphics/gdi/gduinit.h"
#include "graphics/records/records.h"
#include "base/base.h"

namespace {

// Turns curves and node-typed paths into polygons within GDI's limits, and skips drawing what
// cannot be seen. A curve's piece count comes from the size of its control box, usually in device
// units, while the points stay in the caller's units. Flattener serves two callers: the context
// twin measures through a CGIContext, the device twin through callbacks, and they differ in
// rounding and in how they treat a full figure. Run repeats whole passes at coarser levels until
// the result fits. The draw calls add their bounds to a record shared by the whole library before
// testing visibility.
constexpr int kMaxPieces = 32;

// Each level above 1 halves the count, but never below 2. From 32 pieces, level 3 gives 32 >> 2 =
// 8, and level 6 gives 1, raised to 2. The shift stops at 31 because a larger one is undefined for
// an int.
int PiecesAtLevel(int32_t extent, int level) {
    int pieces = BezPiecesForExtent(extent, kMaxPieces);
    if (level > 1) {
        const int shift = level - 1 > 31 ? 31 : level - 1;
        pieces >>= shift;
        if (pieces < 2) pieces = 2;
    }
    return pieces;
}

// The longer side of the box, computed in 64 bits since the difference of two 32-bit values may
// not fit in 32.
int32_t Extent(const POINT &a, const POINT &b) {
    const int64_t w = std::llabs(static_cast<int64_t>(b.x) - a.x), h = std::llabs(static_cast<int64_t>(b.y) - a.y);
    return GeoSaturate(w > h ? w : h);
}

// The curve at t = j / pieces for j = 0 .. pieces, by halving every piece at t = 1/2
// until there are enough; in doubles, which hold the halves of 32-bit values exactly.
void Subdivide(const POINT *segment, int pieces, double (*out)[2]) {
    if (pieces > kMaxPieces) pieces = kMaxPieces;
    if (pieces < 1) pieces = 1;
    // Control polygons of the current pieces: 3 * n + 1 values per axis.
    double v[2][3 * kMaxPieces + 1];
    for (int i = 0; i < 4; ++i) {
        v[0][i] = segment[i].x;
        v[1][i] = segment[i].y;
    }
    int n = 1;
    while (n * 2 <= pieces) {
        for (double *a : {v[0], v[1]}) {
            // Works in place from the last piece to the first: piece p is read from 3p to 3p + 3
            // and written from 6p to 6p + 6, so the values of earlier pieces are still unread when
            // they are needed. With n = 2, piece 1 moves from 3..6 to 6..12 before piece 0 fills
            // 0..6.
            for (int p = n - 1; p >= 0; --p) {
                const double p0 = a[3 * p], p1 = a[3 * p + 1], p2 = a[3 * p + 2], p3 = a[3 * p + 3];
                const double q0 = (p0 + p1) / 2, q1 = (p1 + p2) / 2, q2 = (p2 + p3) / 2;
                // Averaging neighbours three times gives the point at t = 1/2 and the control
                // points of both halves.
                const double r0 = (q0 + q1) / 2, r1 = (q1 + q2) / 2, m = (r0 + r1) / 2;
                double *d = a + 6 * p;
                d[6] = p3;
                d[5] = q2;
                d[4] = r1;
                d[3] = m;
                d[2] = r0;
                d[1] = q0;
                d[0] = p0;
            }
        }
        n *= 2;
    }
    // A count that is not a power of two takes the power of two below it.
    for (int j = 0; j <= n; ++j) {
        // Every third value is a joint between pieces and lies on the curve; the two between are
        // control points.
        out[j][0] = v[0][3 * j];
        out[j][1] = v[1][3 * j];
    }
}

int SubdivideTruncated(const POINT *segment, POINT *out, int pieces) {
    double pts[kMaxPieces + 1][2];
    Subdivide(segment, pieces, pts);
    if (pieces > kMaxPieces) pieces = kMaxPieces;
    for (int j = 0; j <= pieces; ++j) out[j] = {GeoTruncate(pts[j][0]), GeoTruncate(pts[j][1])};
    return pieces;
}

/* ---- The path flattener shared by both twins ---- */

enum class Twin { Context, Device };

// State for flattening one path. Prepare sets the inputs and outputs, Pass makes one walk at a
// given level, and Run decides whether to walk again.
struct Flattener {
    Twin twin;
    CGIContext *measure;                   // context twin: null where curves are measured in logical units
    const GduDeviceCallbacks *conversion;  // device twin: null where curves are measured as given
    const uint8_t *nodes;
    const POINT *points;
    int count;
    POINT *outPoints;
    int32_t *outCounts;
    int32_t *outGroups;
    POINT *scratch;
    // Room in the outputs; with a spill the outputs move into it when full.
    uint32_t pointRoom;
    int countRoom;
    GduFlatSpill *spill;

    // Running state of one pass.
    int i, k, g;
    int dropped;  // points of the current figure that did not fit it
    uint32_t total;
    // Points examined in this pass, whether or not they reached the output; Run compares it with
    // the limits.
    int64_t s;
    // anyClosed is set by a closed flag on any move node; without one, Run reports no polygons.
    // endWalk stops the pass after the current node.
    bool anyClosed, endWalk;

    int FlattenSegment(const POINT *segment, POINT *out, int level) {
        if (twin == Twin::Context) return GduFlattenBezierForContext(measure, segment, out, level);
        return GduFlattenBezierThroughCallbacks(conversion, segment, out, level);
    }

    // True when the figure has room for n more points: within the 4000-point limit of
    // one figure, or, with a spill, in the spill's figure, which grows.
    bool FigureRoom(int n) {
        if (i + n <= GDU_MAX_POLYGON) return true;
        if (!spill) return false;
        // On the first overflow the figure moves out of the fixed scratch into the spill. Growing
        // may move it again, so scratch has to be reread after each call.
        if (scratch != spill->figure.data()) spill->figure.assign(scratch, scratch + i);
        if (static_cast<size_t>(i + n) > spill->figure.size())
            spill->figure.resize(std::max(spill->figure.size() * 2, static_cast<size_t>(i + n)));
        scratch = spill->figure.data();
        return true;
    }

    // Appends n points. Without a spill, at the figure limit the context twin ends the
    // walk on a failed append or a full figure; the device twin drops them.
    void Append(const POINT *pts, int n) {
        if (!FigureRoom(n)) {
            // Dropped points still count towards s through Finish, so Run sees that the figure was
            // too long.
            dropped += n;
            if (twin == Twin::Context) endWalk = true;
            return;
        }
        std::memcpy(scratch + i, pts, sizeof(POINT) * n);
        i += n;
        if (twin == Twin::Context && !spill && i == GDU_MAX_POLYGON) endWalk = true;
    }

    // True when the outputs hold points and count entries, growing them when a spill is
    // given.
    bool Fits(uint32_t points, int entries) {
        // Without a spill the answer is simply whether the caller's arrays are large enough.
        if (points <= pointRoom && entries <= countRoom) return true;
        if (!spill) return false;
        if (!spill->used) {
            // What has been written so far moves along with the switch, and the output pointers
            // then refer to the spill. A caller that finds used set must read the result there.
            spill->points.assign(outPoints, outPoints + total);
            spill->counts.assign(outCounts, outCounts + k + 1);
            if (outGroups) spill->groups.assign(outGroups, outGroups + g + 1);
            spill->used = true;
        }
        // At least doubles the room, so repeated growth does not copy the output for each polygon.
        pointRoom = points > pointRoom * 2 ? points : pointRoom * 2;
        countRoom = entries > countRoom * 2 ? entries : countRoom * 2;
        spill->points.resize(pointRoom);
        spill->counts.resize(countRoom);
        outPoints = spill->points.data();
        outCounts = spill->counts.data();
        if (outGroups) {
            spill->groups.resize(countRoom);
            outGroups = spill->groups.data();
        }
        return true;
    }

    // The starts of the polygons written, in an open-addressed table once there are
    // many (a walk over every polygon for every figure is quadratic).
    std::vector<uint64_t> startKeys;
    std::vector<uint8_t> startUsed;
    int indexed;  // polygons whose starts are in the table
    uint32_t indexedOffset;

    static uint64_t Key(const POINT &p) {
        return (static_cast<uint64_t>(static_cast<uint32_t>(p.x)) << 32) | static_cast<uint32_t>(p.y);
    }
    // The multiplication spreads nearby points over the table. The mask works as a remainder only
    // because the table size is a power of two.
    size_t Slot(uint64_t key) const {
        key ^= key >> 31;
        key *= 0x9E3779B97F4A7C15ull;
        return static_cast<size_t>(key >> 40) & (startKeys.size() - 1);
    }
    void IndexStarts() {
        // Rebuilds the table before it is more than half full, so a probe always meets a free slot
        // and ends. At k = 200 a table of 256 is too small, and doubling until it reaches 4k gives
        // 1024.
        if (startKeys.size() < static_cast<size_t>(k) * 2) {
            size_t size = 256;
            while (size < static_cast<size_t>(k) * 4) size *= 2;
            startKeys.assign(size, 0);
            startUsed.assign(size, 0);
            indexed = 0;
            indexedOffset = 0;
        }
        // Adds only the polygons written since the last call; indexedOffset follows the start of
        // the next one.
        for (; indexed < k; ++indexed) {
            const uint64_t key = Key(outPoints[indexedOffset]);
            size_t slot = Slot(key);
            while (startUsed[slot] && startKeys[slot] != key) slot = (slot + 1) & (startKeys.size() - 1);
            startKeys[slot] = key;
            // A separate flag is needed because key 0 is a real point, (0, 0).
            startUsed[slot] = 1;
            indexedOffset += static_cast<uint32_t>(outCounts[indexed]);
        }
    }
    bool StartTaken(const POINT &p) {
        // Below 32 polygons a plain walk over the starts does without the table.
        if (k >= 32) {
            IndexStarts();
            const uint64_t key = Key(p);
            for (size_t slot = Slot(key); startUsed[slot]; slot = (slot + 1) & (startKeys.size() - 1))
                if (startKeys[slot] == key) return true;
            return false;
        }
        uint32_t offset = 0;
        for (int q = 0; q < k; ++q) {
            const POINT &first = outPoints[offset];
            if (first.x == p.x && first.y == p.y) return true;
            offset += static_cast<uint32_t>(outCounts[q]);
        }
        return false;
    }

    // Closes the figure in scratch, turns it to a free start vertex and writes it as a polygon.
    // last marks the path's final figure; groupBreak says that the next one opens a new group.
    void Finish(bool last, bool groupBreak) {
        // What did not fit counts as examined too, so that a figure too long for one
        // polygon makes the flattening retry at a coarser level.
        s += i + dropped;
        dropped = 0;
        // A figure that finds no room is left out, though s has already counted it.
        if (!Fits(total + i, 0)) return;
        if (scratch[0].x != scratch[i - 1].x || scratch[0].y != scratch[i - 1].y) {
            if (FigureRoom(1)) {
                // Repeats the first point at the end, which the turning below relies on.
                scratch[i] = scratch[0];
                ++i;
            }
            if (twin == Twin::Context && !spill && i == GDU_MAX_POLYGON) endWalk = true;
        }
        const int m = i;
        // Two polygons may not start at the same vertex: turn the figure until it starts
        // at a free one.
        const int tries = last ? m : m - 2;
        bool placed = false;
        for (int t = 0; t < tries; ++t) {
            if (!StartTaken(scratch[0])) {
                placed = true;
                break;
            }
            // Shifts out the first point and closes the figure on the new one: A B C A becomes B C
            // A B, the same outline from another vertex.
            std::memmove(scratch, scratch + 1, sizeof(POINT) * (m - 1));
            scratch[m - 1] = scratch[0];
        }
        // The count array holds the polygons and its terminating 0.
        if (!placed || !Fits(total + m, k + 2)) return;
        // Room was checked again just above, as closing may have added a point and the counts need
        // a new entry.
        std::memcpy(outPoints + total, scratch, sizeof(POINT) * m);
        outCounts[k++] = m;
        total += m;
        if (outGroups) {
            ++outGroups[g];
            // g rises only together with k, so the room checked for the counts also covers the
            // groups.
            if (groupBreak) outGroups[++g] = 0;
        }
    }

    // Starts from nothing each time, overwriting the output of the pass before; only the grown
    // buffers are kept.
    void Pass(int level) {
        total = 0;
        k = 0;
        indexed = 0;
        indexedOffset = 0;
        // Clearing the flags empties the table, so the old keys need no clearing.
        std::fill(startUsed.begin(), startUsed.end(), 0);
        g = 0;
        if (outGroups) outGroups[0] = 0;
        i = 0;
        dropped = 0;
        s = 0;
        anyClosed = false;
        endWalk = false;
        POINT piece[kMaxPieces + 1];
        for (int n = 0; n < count && !endWalk; ++n) {
            const uint8_t node = nodes[n];
            switch (NodeKind(node)) {
            case NODE_KIND_MOVE:
                // A figure has no end marker, so the next move finishes it, and that move's group
                // flag tells whether the group ends too. A figure of one point is discarded.
                if (i > 1) Finish(false, (node & NODE_GROUP) != 0);
                i = 0;
                dropped = 0;
                if (endWalk) break;
                scratch[0] = points[n];
                i = 1;
                if (node & NODE_CLOSED) anyClosed = true;
                break;
            case NODE_KIND_LINE: Append(points + n, 1); break;
            case NODE_KIND_CURVE:
                // The curve's start and two control points are read from the three entries before
                // it.
                if (n >= 3) {
                    const int pieces = FlattenSegment(points + n - 3, piece, level);
                    // The first point of the piece already ends the figure, so it is skipped.
                    Append(piece + 1, pieces);
                }
                break;
            default: break;
            }
        }
        if (i > 1) Finish(true, false);
        outCounts[k] = 0;
    }

    int Run(int level, int *levelOut, uint32_t *outTotal, int *outPolygons, int *outGroupCount) {
        int64_t previous = 0;
        for (;;) {
            Pass(level);
            // A lone polygon must fit the limit of one figure; several share the larger limit for
            // a whole fill.
            const int64_t limit = k == 1 ? GDU_MAX_POLYGON : GDU_FILL_POINTS;
            const bool over = twin == Twin::Context ? s >= limit : s > limit;
            // Stops when the count no longer changes: curves are at their minimum of pieces, or
            // there are none, and a coarser level would give the same result. This also ends the
            // loop for paths made of too many straight lines.
            if (!anyClosed || !over || s == previous) break;
            previous = s;
            ++level;
            if (levelOut) *levelOut = level;
        }
        // Drop polygons from the end while the total is over the limit; the total keeps
        // their points.
        while (!spill && k > 0 && total > static_cast<uint32_t>(k == 1 ? GDU_MAX_POLYGON : GDU_FILL_POINTS)) {
            outCounts[--k] = 0;
            if (outGroups) {
                // Takes the dropped polygon from the last group that still has any, so the group
                // counts keep adding up to k.
                int q = g;
                while (q > 0 && outGroups[q] == 0) --q;
                if (outGroups[q] > 0) --outGroups[q];
            }
        }
        *outTotal = total;
        *outPolygons = anyClosed ? k : 0;
        if (outGroups && outGroupCount) *outGroupCount = g + 1;
        return 1;
    }
};

// Null while nobody gathers bounds; the record belongs to whoever set it.
WorldRect *g_drawnBounds = nullptr;

}  // namespace

namespace {

// Fills in the path and outputs; false (with empty outputs written) when there is
// nothing to flatten or no scratch to flatten in.
bool Prepare(Flattener &f, const uint8_t *nodes, const POINT *points, int count, POINT *outPoints,
             int32_t *outCounts, uint32_t *outTotal, int *outPolygons, int32_t *outGroups, int *outGroupCount,
             GduFlatSpill *spill) {
    // Callers must pass arrays of at least these sizes, since nothing is tested below them.
    f.pointRoom = GDU_FILL_POINTS;
    f.countRoom = GDU_COUNT_ENTRIES;
    f.spill = spill;
    // Cleared here so that a spill used for an earlier path does not claim to hold this one's
    // result.
    if (spill) spill->used = false;
    f.nodes = nodes;
    f.points = points;
    f.count = count;
    f.outPoints = outPoints;
    f.outCounts = outCounts;
    f.outGroups = outGroups;
    // A shared buffer, so one flattening must finish before another begins.
    f.scratch = GduScratchPoints();
    if (f.scratch && count > 0) return true;
    *outTotal = 0;
    *outPolygons = 0;
    outCounts[0] = 0;
    if (outGroups) outGroups[0] = 0;
    if (outGroups && outGroupCount) *outGroupCount = 1;
    return false;
}

}  // namespace

int GduFlattenPathForDevice(UdxDeviceOptions *gc, const uint8_t *nodes, const POINT *points, int count, POINT *outPoints,
                            int32_t *outCounts, uint32_t *outTotal, int *outPolygons, int32_t *outGroups,
                            int *outGroupCount, GduFlatSpill *spill) {
    Flattener f = {};
    f.twin = Twin::Context;
    if (gc->cgi) {
        const int kind = GduDeviceKind(gc->cgi->hdc);
        // Leaving measure null makes curves be measured in logical units for metafiles and
        // plotters.
        if (kind != DT_METAFILE && kind != DT_PLOTTER) f.measure = gc->cgi;
    }
    if (!Prepare(f, nodes, points, count, outPoints, outCounts, outTotal, outPolygons, outGroups, outGroupCount,
                 spill))
        return 1;
    const int entryLevel = gc->flattenLevel;
    f.Run(entryLevel, &gc->flattenLevel, outTotal, outPolygons, outGroupCount);
    // Run raises the context's level as it retries; putting it back keeps one heavy path from
    // coarsening the next.
    gc->flattenLevel = entryLevel;
    return 1;
}

int GduFlattenPathThroughCallbacks(const GduDeviceCallbacks *callbacks, const uint8_t *nodes, const POINT *points,
                                   int count, int level, POINT *outPoints, int32_t *outCounts, uint32_t *outTotal,
                                   int *outPolygons, int32_t *outGroups, int *outGroupCount, GduFlatSpill *spill) {
    Flattener f = {};
    f.twin = Twin::Device;
    f.conversion = callbacks;
    if (!Prepare(f, nodes, points, count, outPoints, outCounts, outTotal, outPolygons, outGroups, outGroupCount,
                 spill))
        return 1;
    return f.Run(level, nullptr, outTotal, outPolygons, outGroupCount);
}

// Only the corners of the control box go through the mapping, to choose the piece count. The
// points written stay in logical units and are truncated, where the callback twin rounds. out
// needs room for 33 points.
int GduFlattenBezierForContext(CGIContext *ctx, const POINT *segment, POINT *out, int level) {
    const RECT box = GduControlBox(segment);
    POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
    if (ctx) CGILPtoDP(ctx, corners, corners, 2);
    return SubdivideTruncated(segment, out, PiecesAtLevel(Extent(corners[0], corners[1]), level));
}

// Without a toDevice callback the curve is measured in the units it was given in.
int GduBezierPiecesThroughCallbacks(const GduDeviceCallbacks *callbacks, const POINT *segment, int level) {
    const RECT box = GduControlBox(segment);
    POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
    if (callbacks && callbacks->toDevice) callbacks->toDevice(2, corners, corners, callbacks->device);
    return PiecesAtLevel(Extent(corners[0], corners[1]), level);
}

int GduFlattenBezierThroughCallbacks(const GduDeviceCallbacks *callbacks, const POINT *segment, POINT *out,
                                     int level) {
    const int pieces = GduBezierPiecesThroughCallbacks(callbacks, segment, level);
    GduSubdivideBezierRounded(segment, out, pieces);
    return pieces;
}

void GduSubdivideBezierRounded(const POINT *segment, POINT *out, int pieces) {
    double pts[kMaxPieces + 1][2];
    Subdivide(segment, pieces, pts);
    if (pieces > kMaxPieces) pieces = kMaxPieces;
    for (int j = 0; j <= pieces; ++j) out[j] = {GeoRound(pts[j][0]), GeoRound(pts[j][1])};
}

// A Bezier curve stays inside the hull of its control points, so this box holds the whole curve,
// though it may be larger than the curve.
RECT GduControlBox(const POINT *segment) {
    RECT r = {segment[0].x, segment[0].y, segment[0].x, segment[0].y};
    for (int i = 1; i < 4; ++i) {
        if (segment[i].x < r.left) r.left = segment[i].x;
        if (segment[i].x > r.right) r.right = segment[i].x;
        if (segment[i].y < r.top) r.top = segment[i].y;
        if (segment[i].y > r.bottom) r.bottom = segment[i].y;
    }
    return r;
}

/* ---- Drawing ---- */

void GduGetDrawBounds(CGIContext *ctx, const POINT *points, int count, WorldRect *bounds) {
    WorldRect r;
    GduGetPointsBounds(points, count, &r);
    // A zero extent on either side counts as not having the same sign, so such a mapping is not
    // flipped.
    const bool sameSign = ctx->windowExtY != 0 && ctx->viewportExtY != 0 &&
                          (ctx->windowExtY > 0) == (ctx->viewportExtY > 0);
    if (GduDeviceTechnology(ctx->hdc) == DT_METAFILE || sameSign) WorldRectFlip(&r);
    *bounds = r;
}

int GduDrawPolygons(UdxDeviceOptions *gc, const POINT *points, const int32_t *counts, int polygons, uint32_t total) {
    // No polygon survived flattening (a trimmed lone polygon, no closed figure): the
    // points still counted in the total are not one polygon.
    if (total < 2 || polygons <= 0) return 1;
    WorldRect bounds;
    GduGetDrawBounds(gc->cgi, points, static_cast<int>(total), &bounds);
    // Recorded before the visibility test, so the record also includes polygons that are then
    // skipped.
    GduAccumulateDrawnBounds(&bounds);
    return GduDrawPolygonsWithin(gc, points, counts, polygons, total, &bounds);
}

int GduDrawPolygonsWithin(UdxDeviceOptions *gc, const POINT *points, const int32_t *counts, int polygons,
                          uint32_t total, const WorldRect *drawnBounds) {
    if (total < 2 || polygons <= 0) return 1;
    CGIContext *ctx = gc->cgi;
    const int kind = GduDeviceKind(ctx->hdc);
    // A copy, so the widening below does not reach the caller's rectangle.
    WorldRect bounds = *drawnBounds;
    bool visible;
    if (kind == DT_RASDISPLAY) {
        // One pixel more to the right and top keeps a shape with no width or height from being
        // taken for invisible.
        bounds.right += GduLogicalPixelsX(ctx, 1);
        bounds.top += GduLogicalPixelsY(ctx, 1);
        visible = CGIRectVisible(ctx, &bounds) != 0;
    } else if (kind == DT_METAFILE || (kind == DT_RASPRINTER && gc->bandTest)) {
        // These are drawn without a test; a printer is included only while bandTest is set.
        visible = true;
    } else {
        WorldRect clip;
        CGIGetClipBox(ctx, &clip);
        visible = GduRectsOverlap(&bounds, &clip) != 0;
    }
    // Skipping an invisible shape counts as success, so 0 is left for a failed drawing call.
    if (!visible) return 1;
    if (polygons > 1) return CGIPolyPolygon(ctx, points, counts, polygons);
    return CGIPolygon(ctx, points, counts[0]);
}

int GduDrawPolyline(CGIContext *ctx, const POINT *points, int count) {
    if (count < 2) return 1;
    WorldRect bounds;
    GduGetDrawBounds(ctx, points, count, &bounds);
    GduAccumulateDrawnBounds(&bounds);
    return CGIPolyline(ctx, points, count);
}

// Returns the record it replaces, so a caller can gather its own bounds and then put the outer one
// back.
WorldRect *GduSetDrawnBoundsRecord(WorldRect *record) {
    WorldRect *previous = g_drawnBounds;
    g_drawnBounds = record;
    return previous;
}

void GduAccumulateDrawnBounds(const WorldRect *rect) {
    WorldRect *r = g_drawnBounds;
    if (!r) return;
    // right below left marks an empty record, and the first rectangle then replaces it whole. Set
    // a record up that way before gathering.
    if (r->right < r->left) {
        *r = *rect;
        return;
    }
    if (rect->left < r->left) r->left = rect->left;
    if (rect->bottom < r->bottom) r->bottom = rect->bottom;
    if (rect->top > r->top) r->top = rect->top;
    if (rect->right > r->right) r->right = rect->right;
}

namespace {
// The logical size of n device pixels, truncated but at least 1. A window of 1000 over a viewport
// of 400 with n = 3 gives 7.5, so 7. INT32_MIN avoids the shortcut because std::abs cannot
// represent its result.
int LogicalPixels(int32_t window, int32_t viewport, int n) {
    // Equal extents scale by exactly 1.
    if (viewport != 0 && (window == viewport || static_cast<int64_t>(window) == -static_cast<int64_t>(viewport)) &&
        n != INT32_MIN)
        return n == 0 ? 1 : std::abs(n);
    const double w = std::abs(static_cast<double>(window)), v = std::abs(static_cast<double>(viewport));
    // A zero viewport cannot be divided by, so n is taken as it is.
    const double size = v == 0 ? std::abs(static_cast<double>(n)) : w / v * std::abs(static_cast<double>(n));
    const int32_t result = GeoTruncate(size);
    return result < 1 ? 1 : result;
}
}  // namespace

int GduLogicalPixelsX(CGIContext *ctx, int n) { return LogicalPixels(ctx->windowExtX, ctx->viewportExtX, n); }
int GduLogicalPixelsY(CGIContext *ctx, int n) { return LogicalPixels(ctx->windowExtY, ctx->viewportExtY, n); }

int GduAttachContext(UdxDeviceOptions *) { return 1; }

// Sorts the edges of each rectangle first, because y may grow either way and IntersectRect expects
// ordered edges. Rectangles that only touch, or that have no area, do not overlap.
int GduRectsOverlap(const WorldRect *a, const WorldRect *b) {
    auto normal = [](const WorldRect *r) {
        RECT n;
        n.left = r->left < r->right ? r->left : r->right;
        n.right = r->left < r->right ? r->right : r->left;
        n.top = r->top < r->bottom ? r->top : r->bottom;
        n.bottom = r->top < r->bottom ? r->bottom : r->top;
        return n;
    };
    const RECT ra = normal(a), rb = normal(b);
    RECT out;
    return IntersectRect(&out, &ra, &rb) ? 1 : 0;
}
