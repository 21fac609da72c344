/* Path simplification steps of the token metafile generator. */
#include "metafile/writers/nmfsimplify.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"
#include "graphics/colour/colour.h"
#include "graphics/gdi/gdi.h"
#include "base/base.h"
#include "metafile/writers/nmfgen.h"
#include "metafile/writers/nmfgenstate.h"

namespace {

/* Deepest curve subdivision; 2^-16 of a curve is below any tolerance we are given. */
constexpr int kMaxSplitDepth = 16;
/* Tolerance growths tried before curves fall back to their chords. */
constexpr int kMaxFlattenTries = 8;

// Bit 0 of the flags suppresses the outline, so a null record and a set bit 0 are the same to
// every step below.
bool Drawn(const OutlineRecord *outline) { return outline && !(outline->flags & 1); }
bool Behind(const OutlineRecord *outline) { return Drawn(outline) && (outline->flags & OUTLINE_BEHIND_FILL); }

void UniformFill(FillRecord *fill, const ClrColor &colour) {
    // Only the uniform part of the record is cleared. Callers pass an uninitialised local, so the
    // bytes past FILL_SIZE_UNIFORM hold no defined value and must not be read.
    std::memset(fill, 0, FILL_SIZE_UNIFORM);
    fill->type = FILL_UNIFORM;
    fill->uniform.color = colour;
}

// Halves go away from zero on both sides: 2.5 gives 3 and -2.5 gives -3. Mirrored coordinates
// therefore round to mirrored results.
int32_t RoundAway(double v) { return static_cast<int32_t>(v >= 0 ? std::floor(v + 0.5) : std::ceil(v - 0.5)); }

/* ---- Flattening ---- */

struct FlatOut {
    // The arrays belong to the caller. `room` counts nodes, not bytes, and limits both arrays.
    POINT *points;
    uint8_t *nodes;
    int room, count;
    bool overflow;

    // Appends one node, merging a point that repeats the one before it. A move is kept even at the
    // same position, since dropping it would join two figures.
    void Add(POINT p, uint8_t node) {
        if (count > 0 && NodeKind(node) != NODE_KIND_MOVE && points[count - 1].x == p.x &&
            points[count - 1].y == p.y) {
            // The same point again: keep only its closing mark.
            if (NodeKind(nodes[count - 1]) != NODE_KIND_MOVE) nodes[count - 1] |= node & NODE_CLOSED;
            return;
        }
        // Nothing is written past `room`. The flag stays set and makes FlattenOnce report -1, so a
        // shortened path is never taken for a whole one.
        if (count >= room) {
            overflow = true;
            return;
        }
        points[count] = p;
        nodes[count] = node;
        ++count;
    }
};

// A piece of curve still to be tested, with the number of halvings that led to it.
struct PendingCurve {
    POINT p[4];
    int depth;
};

/* The curve's pieces as line ends; only the last carries the closing mark. */
void FlattenCurve(const POINT *control, uint8_t endNode, double tol2, bool chord, FlatOut *out) {
    // Line ends inherit the type bits and the mark of the curve's end node. The closing mark is
    // held back for `last`, because on an inner piece it would close the figure too early.
    const uint8_t line = static_cast<uint8_t>(NODE_LINE | (endNode & (NODE_TYPE_MASK | NODE_MARKED)));
    const uint8_t last = static_cast<uint8_t>(line | (endNode & NODE_CLOSED));
    if (chord) {
        out->Add(control[3], last);
        return;
    }
    // An explicit stack replaces recursion. Each split takes one entry and adds two, one level
    // deeper, so with 16 levels it holds 17 entries at most.
    std::vector<PendingCurve> stack;
    PendingCurve first = {{control[0], control[1], control[2], control[3]}, 0};
    stack.push_back(first);
    while (!stack.empty() && !out->overflow) {
        PendingCurve c = stack.back();
        stack.pop_back();
        if (c.depth >= kMaxSplitDepth || NmfGenBezierFlat(c.p, tol2)) {
            // Pieces leave the stack in order along the curve, so an empty stack after the pop
            // means this piece ends at the curve's own end point.
            const bool end = stack.empty();
            out->Add(c.p[3], end ? last : line);
            continue;
        }
        PendingCurve left, right;
        NmfGenBezierSplit(c.p, left.p, right.p);
        left.depth = right.depth = c.depth + 1;
        // The right half goes in first so that the left half is taken out next. The other order
        // would emit the points backwards.
        stack.push_back(right);
        stack.push_back(left);
    }
}

// Makes one pass at a fixed tolerance, always writing from the start of the output arrays. The
// result is the node count, or -1 when they were too small.
int FlattenOnce(const POINT *points, const uint8_t *nodes, int count, double tol2, bool chord, POINT *outPoints,
                uint8_t *outNodes, int room) {
    FlatOut out = {outPoints, outNodes, room, 0, false};
    int controls = 0;
    for (int i = 0; i < count && !out.overflow; ++i) {
        const int kind = NodeKind(nodes[i]);
        if (kind == NODE_KIND_CONTROL) {
            ++controls;
            continue;
        }
        // A curve end needs its two control points and a start before them, and `i >= 3` keeps the
        // read at i - 3 inside the array. Control nodes themselves are never copied, so stray ones
        // disappear.
        if (kind == NODE_KIND_CURVE && controls >= 2 && i >= 3) {
            FlattenCurve(points + i - 3, nodes[i], tol2, chord, &out);
        } else {
            out.Add(points[i], nodes[i]);
        }
        controls = 0;
    }
    return out.overflow ? -1 : out.count;
}

/* ---- Hatching ---- */

void Rotate(const POINT &p, double c, double s, POINT *out) {
    // x is stored before y is computed from p, so `out` must not be the same point as `p`. Passing
    // -s instead of s turns the other way.
    out->x = RoundAway(p.x * c - p.y * s);
    out->y = RoundAway(p.x * s + p.y * c);
}

struct Segment {
    POINT a, b;
};

/* The straight segments of the closed figures. */
void ClosedSegments(const POINT *points, const uint8_t *nodes, int count, std::vector<Segment> *out) {
    // Walks figure by figure, each running from its first node up to the next move. Open figures
    // give no segments, as they enclose nothing to hatch. Every node is taken as a line end, so
    // curves must be flattened beforehand.
    for (int f = 0; f < count;) {
        int e = f + 1;
        while (e < count && NodeKind(nodes[e]) != NODE_KIND_MOVE) ++e;
        if (nodes[e - 1] & NODE_CLOSED) {
            for (int j = f; j + 1 < e; ++j) out->push_back({points[j], points[j + 1]});
            // The closing side is added only when the last point differs from the first. Without
            // it a scan line could meet an odd number of sides.
            if (points[e - 1].x != points[f].x || points[e - 1].y != points[f].y)
                out->push_back({points[e - 1], points[f]});
        }
        f = e;
    }
}

/* ---- Emission helpers ---- */

struct BandData {
    NmfGenContext *ctx;
    int failed;
};

// Called for each band of a fountain. The band goes out through NmfGenEmitPath as a uniform fill
// without outline, since an outline here would draw the borders between bands.
int EmitBand(const POINT *points, const uint8_t *nodes, int count, uint32_t colour, void *data) {
    BandData *d = static_cast<BandData *>(data);
    FillRecord band;
    NmfGenBandFill(colour, &band);
    // The failure is kept in `data` because NmfGenFountainBands ignores the band generator's
    // return value and looks only at this field.
    if (NmfGenEmitPath(d->ctx, count, points, nodes, &band, nullptr) < 0) {
        d->failed = 1;
        return 0;
    }
    return 1;
}

struct StrokeData {
    NmfGenContext *ctx;
    const FillRecord *fill;
    int failed;
};

int EmitStrokePolygon(const POINT *points, int count, void *user) {
    StrokeData *d = static_cast<StrokeData *>(user);
    // Too few points are skipped without an error. The test also ensures that the first and last
    // node bytes set below are two different elements.
    if (count < 2) return 1;
    std::vector<uint8_t> nodes(static_cast<size_t>(count), 0x45);
    nodes[0] = 0x0D;
    nodes[count - 1] = 0x4D;
    if (NmfGenEmitPath(d->ctx, count, points, nodes.data(), d->fill, nullptr) < 0) {
        d->failed = 1;
        return 0;
    }
    return 1;
}

int Stroke(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes, const OutlineRecord *outline,
           const FillRecord *polygonFill) {
    // Success is judged by the callback's flag alone. The fill given here colours the polygons
    // that make up the stroke, not the path's interior.
    StrokeData data = {ctx, polygonFill, 0};
    GduDrawOutline(nullptr, nodes, points, count, outline, ctx->options.strokeLevel, ctx->options.strokeMiter,
                   EmitStrokePolygon, &data);
    return data.failed ? -1 : 1;
}

struct FillPieceData {
    NmfGenContext *ctx;
    const FillRecord *fill;
    int failed;
};

int EmitFillPiece(const POINT *points, const uint8_t *nodes, int count, void *data) {
    FillPieceData *d = static_cast<FillPieceData *>(data);
    // Pieces go straight to the output table, past all simplification, so they must already be
    // within the device's limits. The outline is null because the cut edges would otherwise be
    // stroked as well.
    if (d->ctx->output->path(d->ctx, count, points, nodes, d->fill, nullptr) < 0) {
        d->failed = 1;
        return 0;
    }
    return 1;
}

}  // namespace

/* ---- Pure helpers ---- */

void NmfGenBezierSplit(const POINT *p, POINT *left, POINT *right) {
    // Sums are taken in 64 bits, so coordinates near the 32-bit limits do not overflow. Half the
    // divisor is added before the shift to round to nearest: half(3, 4) is 8 >> 1 = 4. Every point
    // is computed from the original four, so rounding errors do not build up within a split.
    const auto half = [](int64_t a, int64_t b) { return static_cast<int32_t>((a + b + 1) >> 1); };
    const auto quarter = [](int64_t a, int64_t b, int64_t c) { return static_cast<int32_t>((a + 2 * b + c + 2) >> 2); };
    const auto eighth = [](int64_t a, int64_t b, int64_t c, int64_t d) {
        return static_cast<int32_t>((a + 3 * b + 3 * c + d + 4) >> 3);
    };
    // The points are copied before anything is written, so `left` or `right` may be the same array
    // as `p`.
    const POINT p0 = p[0], p1 = p[1], p2 = p[2], p3 = p[3];
    const POINT mid = {eighth(p0.x, p1.x, p2.x, p3.x), eighth(p0.y, p1.y, p2.y, p3.y)};
    left[0] = p0;
    left[1] = {half(p0.x, p1.x), half(p0.y, p1.y)};
    left[2] = {quarter(p0.x, p1.x, p2.x), quarter(p0.y, p1.y, p2.y)};
    left[3] = mid;
    right[0] = mid;
    right[1] = {quarter(p1.x, p2.x, p3.x), quarter(p1.y, p2.y, p3.y)};
    right[2] = {half(p2.x, p3.x), half(p2.y, p3.y)};
    right[3] = p3;
}

// Treats both pairs as endless lines and solves for the position t along a-b. On 0 the results are
// left untouched.
int NmfGenLineIntersect(const POINT *a, const POINT *b, const POINT *c, const POINT *d, double *x, double *y) {
    const double rx = static_cast<double>(b->x) - a->x, ry = static_cast<double>(b->y) - a->y;
    const double sx = static_cast<double>(d->x) - c->x, sy = static_cast<double>(d->y) - c->y;
    const double det = rx * sy - ry * sx;
    // The differences are whole numbers, so the determinant is too. The threshold therefore
    // catches just zero: parallel lines, or a pair whose two points coincide.
    if (std::fabs(det) < 2.22e-16) return 0;
    const double t = ((static_cast<double>(c->x) - a->x) * sy - (static_cast<double>(c->y) - a->y) * sx) / det;
    *x = a->x + t * rx;
    *y = a->y + t * ry;
    return 1;
}

int NmfGenBezierFlat(const POINT *p, double squaredTolerance) {
    // When start and end coincide the chord has no direction, so each control point is measured
    // from that shared point instead.
    const bool degenerate = p[0].x == p[3].x && p[0].y == p[3].y;
    for (int k = 1; k <= 2; ++k) {
        const POINT &c = p[k];
        const POINT &fallback = k == 1 ? p[0] : p[3];
        double fx = fallback.x, fy = fallback.y;
        if (!degenerate) {
            // The perpendicular through the control point meets the chord at its foot.
            const POINT normalEnd = {c.x - (p[3].y - p[0].y), c.y + (p[3].x - p[0].x)};
            double x, y;
            if (!NmfGenLineIntersect(&p[0], &p[3], &c, &normalEnd, &x, &y)) continue;
            const double dx = static_cast<double>(p[3].x) - p[0].x, dy = static_cast<double>(p[3].y) - p[0].y;
            // t places the foot along the chord, 0 at the start and 1 at the end. Outside that
            // range the distance is taken to the end point belonging to the control point, so a
            // control lying beyond the chord on the same line still counts as a bend.
            const double t = ((x - p[0].x) * dx + (y - p[0].y) * dy) / (dx * dx + dy * dy);
            if (t >= 0.0 && t <= 1.0) {
                fx = x;
                fy = y;
            }
        }
        // Dividing by 254 turns internal units into thousandths of an inch, the unit of the
        // tolerance. A control point 762 units away gives 3, squared 9, which just passes the
        // smallest tolerance of 9.
        const double ex = (c.x - fx) / 254.0, ey = (c.y - fy) / 254.0;
        if (ex * ex + ey * ey > squaredTolerance) return 0;
    }
    return 1;
}

int NmfGenFlattenPath(const POINT *points, const uint8_t *nodes, int count, int tolerance, POINT *outPoints,
                      uint8_t *outNodes, int room) {
    if (count <= 0) return 0;
    double tol2 = static_cast<double>(tolerance) * tolerance;
    // Tolerances below three thousandths of an inch, zero included, are raised to three; the
    // comparison is between squares.
    if (tol2 < 9.0) tol2 = 9.0;
    // The square grows by 16, so the tolerance itself grows fourfold: 3, 12, 48 and so on. Each
    // retry starts over and needs fewer or equal pieces.
    for (int attempt = 0; attempt < kMaxFlattenTries; ++attempt, tol2 *= 16.0) {
        const int n = FlattenOnce(points, nodes, count, tol2, false, outPoints, outNodes, room);
        if (n >= 0) return n;
    }
    // With chords each curve costs one node. The result can still be -1 when even these do not
    // fit.
    return FlattenOnce(points, nodes, count, tol2, true, outPoints, outNodes, room);
}

int32_t NmfGenHatchCrossing(const POINT *a, const POINT *b, int32_t y) {
    // A level side would divide by zero below, and an upright one has the same x everywhere.
    if (a->x == b->x || a->y == b->y) return a->x;
    // For a side from (0, 0) to (100, 200) and y = 50 this gives 50 * 100 / 200 = 25.
    const double x = a->x + (static_cast<double>(y) - a->y) * (static_cast<double>(b->x) - a->x) /
                                (static_cast<double>(b->y) - a->y);
    return RoundAway(x);
}

// Widens an existing box, which the caller must have initialised. Sampling starts after t = 0, so
// the curve's start must already be counted, as NmfGenFigureBox does with the preceding node.
void NmfGenBezierBox(const POINT *p, int32_t box[4], int pieces) {
    if (pieces < 1) pieces = 1;
    if (pieces > 32) pieces = 32;
    const int64_t one = 1 << 15;
    for (int i = 1; i <= pieces; ++i) {
        // Halfway, t and u are both 16384 and the weights are 4096, 12288, 12288 and 4096,
        // together 32768. At the last step u is 0 and w3 is 32768, so the end point comes out
        // exactly.
        const int64_t t = one * i / pieces, u = one - t;
        // Bernstein weights with 15 fractional bits each, the product rescaled once.
        const int64_t w0 = u * u / one * u / one, w1 = 3 * u * u / one * t / one;
        const int64_t w2 = 3 * u * t / one * t / one, w3 = t * t / one * t / one;
        const int64_t x = w0 * p[0].x + w1 * p[1].x + w2 * p[2].x + w3 * p[3].x;
        const int64_t y = w0 * p[0].y + w1 * p[1].y + w2 * p[2].y + w3 * p[3].y;
        const int32_t px = static_cast<int32_t>((x + 16384) >> 15), py = static_cast<int32_t>((y + 16384) >> 15);
        box[0] = std::min(box[0], px);
        box[1] = std::min(box[1], py);
        box[2] = std::max(box[2], px);
        box[3] = std::max(box[3], py);
    }
}

void NmfGenFigureBox(const POINT *points, const uint8_t *nodes, int count, int32_t box[4]) {
    // The box starts inside out. If no node widens it, the minimum stays above the maximum, and
    // callers can recognise it as empty.
    box[0] = box[1] = INT32_MAX;
    box[2] = box[3] = INT32_MIN;
    for (int i = 0; i < count; ++i) {
        if (NodeKind(nodes[i]) == NODE_KIND_CURVE && i >= 3 && NodeKind(nodes[i - 1]) == NODE_KIND_CONTROL) {
            NmfGenBezierBox(points + i - 3, box, 8);
        } else if (NodeKind(nodes[i]) != NODE_KIND_CONTROL) {
            box[0] = std::min<int32_t>(box[0], points[i].x);
            box[1] = std::min<int32_t>(box[1], points[i].y);
            box[2] = std::max<int32_t>(box[2], points[i].x);
            box[3] = std::max<int32_t>(box[3], points[i].y);
        }
    }
}

void NmfGenBandFill(uint32_t rgb, FillRecord *fill) {
    // Red is in the lowest byte. Ink percentages are truncated and their common part moves to
    // black: 200, 100, 50 gives 21, 60, 80 and then 0, 39, 59 with black 21.
    const int red = rgb & 0xFF, green = (rgb >> 8) & 0xFF, blue = (rgb >> 16) & 0xFF;
    int c = (255 - red) * 100 / 255, m = (255 - green) * 100 / 255, y = (255 - blue) * 100 / 255;
    const int k = std::min(c, std::min(m, y));
    c -= k;
    m -= k;
    y -= k;
    UniformFill(fill, ClrMakeCmykPercent(c, m, y, k));
}

/* ---- Steps ---- */

int NmfGenFountainBands(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes,
                        const FillRecord *fill, const OutlineRecord *outline) {
    if (!ctx || !fill) return -1;
    if (ctx->output->group(ctx) < 0) return -1;
    // An outline behind the fill must go out before the bands so that they cover its inner half.
    // One in front follows after the last band.
    if (Behind(outline) && NmfGenEmitPath(ctx, count, points, nodes, nullptr, outline) < 0) return -1;
    WorldRect bounds;
    const WorldRect *b = nullptr;
    // Inside a text group the bands are given the group's rectangle, so that characters emitted
    // one by one share one fountain. Equal top and bottom mean no group is open, and null is
    // passed.
    if (ctx->textRect[1] != ctx->textRect[3]) {
        bounds = {ctx->textRect[0], ctx->textRect[1], ctx->textRect[2], ctx->textRect[3]};
        b = &bounds;
    }
    BandData data = {ctx, 0};
    const int steps = ctx->options.fountainSteps;
    // The band generators by kind, from FOUNTAIN_LINEAR on; other kinds draw no bands.
    using BandsProc = int (*)(const POINT *, const uint8_t *, int, const WorldRect *, int, const FillRecord *,
                              FountainBandProc, void *);
    static const BandsProc kBands[] = {GduLinearFountain, GduRadialFountain, GduConicalFountain, GduSquareFountain};
    static_assert(FOUNTAIN_RADIAL == FOUNTAIN_LINEAR + 1 && FOUNTAIN_CONICAL == FOUNTAIN_LINEAR + 2 &&
                      FOUNTAIN_SQUARE == FOUNTAIN_LINEAR + 3,
                  "the kinds follow one another");
    // The kind becomes an index into the table. The range test keeps unknown kinds from calling
    // past it; they leave only the group and the outline.
    const int kind = fill->fountain.kind - FOUNTAIN_LINEAR;
    if (kind >= 0 && kind < static_cast<int>(sizeof kBands / sizeof kBands[0]))
        kBands[kind](points, nodes, count, b, steps, fill, EmitBand, &data);
    if (data.failed) return -1;
    if (Drawn(outline) && !Behind(outline) && NmfGenEmitPath(ctx, count, points, nodes, nullptr, outline) < 0)
        return -1;
    return ctx->output->groupEnd(ctx);
}

int NmfGenStrokeOutline(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes,
                        const FillRecord *fill, const OutlineRecord *outline) {
    if (!ctx || !outline) return -1;
    // The stroker works in the geometry library's buffers; until the drawing interface
    // has started it, the pen goes out as it is rather than not at all.
    if (!GduFillPoints()) return NmfGenEmitSplit(ctx, count, points, nodes, fill, outline);
    FillRecord polygonFill;
    UniformFill(&polygonFill, outline->color);
    if (ctx->output->group(ctx) < 0) return -1;
    const bool behind = Behind(outline);
    // Records drawn later cover earlier ones, so the stroke polygons go before or after the fill
    // according to the outline's place, never both.
    if (behind && Stroke(ctx, count, points, nodes, outline, &polygonFill) < 0) return -1;
    // The fill is sent without the outline, which the polygons already replace; passing it on
    // would draw the pen twice.
    if (NmfGenEmitPath(ctx, count, points, nodes, fill, nullptr) < 0) return -1;
    if (!behind && Stroke(ctx, count, points, nodes, outline, &polygonFill) < 0) return -1;
    return ctx->output->groupEnd(ctx);
}

int NmfGenFlatten(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
                  const OutlineRecord *outline) {
    if (!ctx) return -1;
    MemHandle handle = 0;
    void *block = nullptr;
    // One block holds both arrays, points first so that they keep their alignment, then one byte
    // per node.
    if (!MemAllocLockChecked(&handle, &block, NMF_FLATTEN_ROOM * (sizeof(POINT) + 1), __FILE__, __LINE__))
        return -1;
    POINT *flatPoints = static_cast<POINT *>(block);
    uint8_t *flatNodes = static_cast<uint8_t *>(block) + NMF_FLATTEN_ROOM * sizeof(POINT);
    const int n = NmfGenFlattenPath(points, nodes, count, ctx->options.flatness, flatPoints, flatNodes,
                                    NMF_FLATTEN_ROOM);
    int result = -1;
    MemHandle againHandle = 0;
    if (n >= 0) {
        const NmfGenOptions &o = ctx->options;
        const POINT *p = flatPoints;
        const uint8_t *q = flatNodes;
        int m = n;
        // Option +120: the drawing interface's flattener runs once more before the
        // clipping, on paths it can hold twice over.
        void *again = nullptr;
        if (o.simpleDevice && o.flattenBeforeClip && n <= NMF_CLIP_ROOM / 2) {
            if (!MemAllocLockChecked(&againHandle, &again, NMF_CLIP_ROOM * (sizeof(POINT) + 1), __FILE__, __LINE__)) {
                MemUnlockFree(&handle);
                return -1;
            }
            POINT *againPoints = static_cast<POINT *>(again);
            uint8_t *againNodes = static_cast<uint8_t *>(again) + NMF_CLIP_ROOM * sizeof(POINT);
            const int k = BezFlattenPath(flatPoints, flatNodes, n, againPoints, againNodes, NMF_CLIP_ROOM);
            // One node or none is no usable path, so the first flattening stays in use.
            if (k > 1) {
                p = againPoints;
                q = againNodes;
                m = k;
            }
        }
        // With clipping, hatching and emission both happen inside NmfGenAccumulateClip, on the
        // visible part only. Otherwise the hatch lines go out before the path.
        if (o.simpleDevice && o.clipEmitted) {
            result = NmfGenAccumulateClip(ctx, m, p, q, fill, outline);
        } else {
            result = 1;
            if (o.simpleDevice && o.hatchMode) result = NmfGenHatchFill(ctx, m, p, q, fill, outline);
            if (result > 0) result = NmfGenEmitSplit(ctx, m, p, q, fill, outline);
        }
    }
    // p and q point into one of these two blocks, so both are released only after the emission.
    if (againHandle) MemUnlockFree(&againHandle);
    MemUnlockFree(&handle);
    return result;
}

int NmfGenHatchFill(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes,
                    const FillRecord *fill, const OutlineRecord *) {
    if (!ctx) return -1;
    const NmfGenOptions &o = ctx->options;
    // Only uniform fills are hatched, as the lines need a single colour. Anything else is a
    // success without records, and the caller goes on to emit the path.
    if (!fill || fill->type != FILL_UNIFORM || o.hatchMode <= 0 || o.hatchMode > 3) return 1;
    OutlineRecord hatch;
    std::memset(&hatch, 0, sizeof(hatch));
    hatch.flags = 2;
    hatch.width = 5;
    hatch.stretch = 100;
    MtxIdentity(&hatch.transform);
    hatch.color = fill->uniform.color;
    if (ctx->output->group(ctx) < 0) return -1;
    int ok = 1;
    // Mode 3 ignores both angle options and draws level lines. Modes 1 and 2 use the first angle,
    // and mode 2 adds the second set once the first has succeeded.
    if (o.hatchMode == 3) {
        ok = NmfGenHatchLines(ctx, count, points, nodes, 0, &hatch);
    } else {
        ok = NmfGenHatchLines(ctx, count, points, nodes, o.hatchAngle1, &hatch);
        if (ok > 0 && o.hatchMode == 2) ok = NmfGenHatchLines(ctx, count, points, nodes, o.hatchAngle2, &hatch);
    }
    if (ok < 0) return -1;
    return ctx->output->groupEnd(ctx);
}

// Turns the path back by the hatch angle so that the lines become level, finds the spans inside it
// scan line by scan line, and turns each span forward again before emitting it.
int NmfGenHatchLines(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes, int angle,
                     const OutlineRecord *hatch) {
    if (!ctx) return -1;
    // A spacing below one unit would never end the scan.
    if (ctx->options.hatchSpacing < 1 || count < 2) return 1;
    const int64_t spacing = static_cast<int64_t>(ctx->options.hatchSpacing) * 254;
    // The angle is in tenths of a degree: 450 becomes a quarter of pi, 45 degrees.
    const double radians = angle * 3.14159265358979323846 / 1800.0;
    const double c = std::cos(radians), s = std::sin(radians);
    std::vector<POINT> turned(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i) {
        // At angle 0 the points are copied unchanged, which avoids needless rounding.
        if (angle)
            Rotate(points[i], c, -s, &turned[i]);
        else
            turned[i] = points[i];
    }
    std::vector<Segment> segments;
    ClosedSegments(turned.data(), nodes, count, &segments);
    if (segments.empty()) return 1;
    int32_t low = INT32_MAX, high = INT32_MIN;
    for (const Segment &g : segments) {
        low = std::min<int32_t>(low, std::min(g.a.y, g.b.y));
        high = std::max<int32_t>(high, std::max(g.a.y, g.b.y));
    }
    std::vector<int32_t> xs;
    int line = 0;
    // Lines start one spacing below the top and stay strictly above the bottom: from 1000 down to
    // 0 with spacing 254 they lie at 746, 492 and 238. The 64-bit counter keeps the last
    // subtraction from wrapping near the lowest coordinate.
    for (int64_t y64 = static_cast<int64_t>(high) - spacing; y64 > low; y64 -= spacing, ++line) {
        const int32_t y = static_cast<int32_t>(y64);
        xs.clear();
        for (const Segment &g : segments) {
            // Half-open at the upper end: a vertex the outline passes through counts
            // once, a turning vertex twice or not at all, so crossings stay paired.
            if ((g.a.y > y) != (g.b.y > y)) xs.push_back(NmfGenHatchCrossing(&g.a, &g.b, y));
        }
        if (xs.size() < 2) continue;
        GeoSortInts(xs.data(), static_cast<int>(xs.size()));
        // Every second line runs the other way, which shortens the travel between lines. Closed
        // figures give an even number of crossings, so the pairs survive: 1, 4, 6, 9 becomes 9-6
        // and 4-1, the same spans.
        if (line & 1) std::reverse(xs.begin(), xs.end());
        for (size_t k = 0; k + 1 < xs.size(); k += 2) {
            POINT ends[2] = {{xs[k], y}, {xs[k + 1], y}};
            if (angle) {
                // The turned ends need their own array because Rotate must not write onto its
                // input.
                POINT back[2];
                Rotate(ends[0], c, s, &back[0]);
                Rotate(ends[1], c, s, &back[1]);
                ends[0] = back[0];
                ends[1] = back[1];
            }
            static const uint8_t kNodes[2] = {0x05, 0x45};
            if (NmfGenEmitSplit(ctx, 2, ends, kNodes, nullptr, hatch) < 0) return -1;
        }
    }
    return 1;
}

int NmfGenAccumulateClip(NmfGenContext *ctx, int count, const POINT *points, const uint8_t *nodes,
                         const FillRecord *fill, const OutlineRecord *outline) {
    if (!ctx) return -1;
    NmfClipAccumulation *acc = NmfGenAccumulation();
    if (!acc->points) return NmfGenEmitSplit(ctx, count, points, nodes, fill, outline);
    MemHandle handle = 0;
    void *block = nullptr;
    if (!MemAllocLockChecked(&handle, &block, NMF_CLIP_ROOM * (sizeof(POINT) + 1), __FILE__, __LINE__)) return -1;
    POINT *outPoints = static_cast<POINT *>(block);
    uint8_t *outNodes = static_cast<uint8_t *>(block) + NMF_CLIP_ROOM * sizeof(POINT);
    const bool hasFill = fill && fill->type != FILL_NONE;
    // Only filled paths can hide later ones. A path that no longer fits is still clipped itself,
    // but later paths are not clipped against it.
    const bool add = hasFill && count + acc->count <= NMF_CLIP_ROOM;
    int outCount = 0;
    const POINT *visiblePoints = outPoints;
    const uint8_t *visibleNodes = outNodes;
    if (acc->count == 0 || count > GDU_PATH_ROOM ||
        !GduSubtractPath(acc->points, acc->nodes, &acc->count, points, nodes, count, outPoints, outNodes, &outCount,
                         add ? 1 : 0, hasFill ? 1 : 0)) {
        // Nothing emitted yet, or the subtraction failed: the whole path shows.
        visiblePoints = points;
        visibleNodes = nodes;
        outCount = count;
        // The first filled path becomes the accumulation as it stands. `add` has already checked
        // that it fits.
        if (add && acc->count == 0) {
            std::memcpy(acc->points, points, sizeof(POINT) * static_cast<size_t>(count));
            std::memcpy(acc->nodes, nodes, static_cast<size_t>(count));
            acc->count = count;
        }
    }
    int result = 1;
    // Fewer than two nodes means the path is wholly covered, so nothing is sent and the result is
    // still success.
    if (outCount > 1) result = NmfGenEmitSplit(ctx, outCount, visiblePoints, visibleNodes, fill, outline);
    if (result > 0 && ctx->options.hatchMode && outCount > 1)
        result = NmfGenHatchFill(ctx, outCount, visiblePoints, visibleNodes, fill, outline);
    MemUnlockFree(&handle);
    return result;
}

int NmfGenSplitComplexFill(NmfGenContext *ctx, const POINT *points, const uint8_t *nodes, int count,
                           const FillRecord *fill) {
    if (!ctx) return -1;
    // A limit of 0 or 1 means none, so the path's own count is used, but at least 2: for 500
    // points without a limit it is 500.
    const int limit = ctx->options.maxPoints > 1 ? ctx->options.maxPoints : (count > 2 ? count : 2);
    FillPieceData data = {ctx, fill, 0};

    struct Box {
        int32_t v[4];
    };
    std::vector<Box> boxes;
    int closed = 0;
    for (int f = 0; f < count;) {
        int e = f + 1;
        while (e < count && NodeKind(nodes[e]) != NODE_KIND_MOVE) ++e;
        if (nodes[e - 1] & NODE_CLOSED) {
            ++closed;
            Box b;
            NmfGenFigureBox(points + f, nodes + f, e - f, b.v);
            // Figures without width or height get no box and cause no cuts, though they still
            // count as closed.
            if (e - f >= 2 && b.v[0] < b.v[2] && b.v[1] < b.v[3]) boxes.push_back(b);
        }
        f = e;
    }
    if (closed <= 1 || boxes.empty()) {
        GduSplitPathForOutput(points, nodes, count, limit, EmitFillPiece, &data);
        return data.failed ? -1 : 1;
    }

    // Figures side by side (their heights overlap) are cut apart midway between the
    // inner edges; overlapping ones through the middle of their common width.
    std::vector<int32_t> cuts;
    int32_t left = INT32_MAX, right = INT32_MIN;
    for (size_t i = 0; i < boxes.size(); ++i) {
        left = std::min(left, boxes[i].v[0]);
        right = std::max(right, boxes[i].v[2]);
        for (size_t j = 0; j < i; ++j) {
            const Box &a = boxes[i], &b = boxes[j];
            // Figures one above the other need no cut between them, since only upright cuts are
            // made.
            if (a.v[1] > b.v[3] || b.v[1] > a.v[3]) continue;
            // For widths 0-100 and 300-400, p is 300 and q is 100, and the cut falls at 200. For
            // 0-300 and 200-500 they are 200 and 300, and it falls at 250. Sorting them into lo
            // and hi serves both cases.
            const int32_t p = std::max(a.v[0], b.v[0]), q = std::min(a.v[2], b.v[2]);
            const int32_t lo = std::min(p, q), hi = std::max(p, q);
            bool taken = false;
            // A cut already within this range parts the pair as well, so no second one is added.
            for (int32_t c : cuts) taken = taken || (c >= lo && c <= hi);
            if (!taken) cuts.push_back(static_cast<int32_t>((static_cast<int64_t>(lo) + hi) / 2));
        }
    }
    // The outer cuts lie 32 units beyond the boxes, so the outermost edges do not fall on a
    // strip's border.
    cuts.push_back(left - 32);
    cuts.push_back(right + 32);
    GeoSortInts(cuts.data(), static_cast<int>(cuts.size()));
    std::reverse(cuts.begin(), cuts.end());

    MemHandle handle = 0;
    void *block = nullptr;
    if (!MemAllocLockChecked(&handle, &block, NMF_FLATTEN_ROOM * (sizeof(POINT) + 1), __FILE__, __LINE__)) return -1;
    POINT *outPoints = static_cast<POINT *>(block);
    uint8_t *outNodes = static_cast<uint8_t *>(block) + NMF_FLATTEN_ROOM * sizeof(POINT);
    for (size_t k = 0; k + 1 < cuts.size() && !data.failed; ++k) {
        // Equal neighbours would make a strip without width.
        if (cuts[k] == cuts[k + 1]) continue;
        // The cuts are in falling order, so the next one is the strip's lower bound and the strips
        // run from right to left.
        const GduStrip strip = {cuts[k + 1], cuts[k], 2};
        int outCount = 0;
        if (!GduClipPathToStrip(points, nodes, count, outPoints, outNodes, &outCount, &strip)) continue;
        if (outCount > 1) GduSplitPathForOutput(outPoints, outNodes, outCount, limit, EmitFillPiece, &data);
    }
    MemUnlockFree(&handle);
    return data.failed ? -1 : 1;
}
