/* Fountain band generators: the frame of each kind (cut lines, radii, rays), the band
 * loop over the crossing lists and band builders, and the colour of each band. */
#include "graphics/gdi/fountain.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/geometry/geometry.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "base/base.h"

namespace {

// Number of FountainInit calls not yet matched by FountainTerm. The memory-handle manager is
// started on the step from 0 to 1 and stopped on the step from 1 to 0.
int g_fountainUsers = 0;

// Work blocks of one run, all freed on every way out.
class WorkBlocks {
public:
    ~WorkBlocks() {
        for (int i = 0; i < count_; ++i) MemUnlockFree(&handles_[i]);
    }
    // Pointers returned here die with the WorkBlocks object, so nothing may keep one past the run.
    // A null return means either that the eight slots are used up or that the allocation failed,
    // and callers treat both alike.
    template <class T>
    T *Get(uint32_t bytes) {
        if (count_ >= 8) return nullptr;
        void *p = nullptr;
        // A request for 0 bytes asks for 1 instead. count_ rises only after success, so the
        // destructor frees just the slots that were filled.
        if (!MemAllocLock(&handles_[count_], &p, bytes ? bytes : 1) || !p) return nullptr;
        ++count_;
        return static_cast<T *>(p);
    }

private:
    MemHandle handles_[8] = {};
    int count_ = 0;
};

// What every generator holds for a run: the band output (points, then node bytes),
// the previous and the current crossing list, and the inside-figure list sized for the
// path's figures.
template <class Rec>
struct RunBlocks {
    // Owns the memory behind the pointers below, which are therefore valid only as long as this
    // struct lives.
    WorkBlocks blocks;
    POINT *outPoints = nullptr;
    uint8_t *outNodes = nullptr;
    Rec *prev = nullptr, *cur = nullptr;
    int32_t *figures = nullptr;
    int figureRoom = 0;
    bool ok = false;
    // ok stays false when an allocation failed, leaving the output and crossing pointers null.
    // Generators must test it before they cut anything.
    RunBlocks(const uint8_t *nodes, int count) {
        // Nine bytes per place: 8 for a POINT and 1 for its node. The points come first so that
        // they keep the block's alignment.
        uint8_t *band = blocks.Get<uint8_t>(GDU_PATH_ROOM * 9);
        // One allocation holds both crossing lists, GDU_CROSS_MAX entries each, with prev in the
        // first half and cur in the second.
        Rec *lists = blocks.Get<Rec>(2 * GDU_CROSS_MAX * sizeof(Rec));
        figureRoom = GduCountFigures(nodes, count);
        figures = blocks.Get<int32_t>(uint32_t(figureRoom) * 4);
        if (!band || !lists || !figures) return;
        outPoints = reinterpret_cast<POINT *>(band);
        outNodes = band + GDU_PATH_ROOM * sizeof(POINT);
        prev = lists;
        cur = lists + GDU_CROSS_MAX;
        ok = true;
    }
};

bool FountainOf(const FillRecord *fill, int kind) {
    return fill && fill->type == FILL_FOUNTAIN && fill->fountain.kind == kind;
}

// A step count of 0 in the fill means the caller's default. The result can still be 0 or less, so
// the generators test it before dividing by it.
int StepsOf(const FillRecord *fill, int defaultSteps) {
    return fill->fountain.steps ? fill->fountain.steps : defaultSteps;
}

// Edge pads come from files: anything outside 0..50 per cent would turn the frame over.
int PadOf(const FillRecord *fill) {
    int pad = fill->fountain.edgePad;
    return pad < 0 ? 0 : (pad > 50 ? 50 : pad);
}

// The sum is taken in 64 bits, since two large 32-bit coordinates would overflow. Division drops
// the fraction towards zero, so -3 and 0 give -1.
int32_t Half(int64_t a, int64_t b) { return GeoSaturate((a + b) / 2); }

struct RingFrame {
    int32_t cx, cy, R;
};

// Moves the centre by a percentage of the box's size and makes R reach the corner farthest from
// it. A box 200 wide and 100 high from (0, 0), with centreX 10 and centreY 0, gives dx = 20,
// centre (120, 50) and R = hypot(120, 50) = 130.
RingFrame RingFrameOf(const WorldRect &b, const FillRecord *fill) {
    double w = double(b.right) - b.left, h = double(b.top) - b.bottom;
    int32_t dx = GeoTruncate(w * fill->fountain.centreX * 0.01);
    int32_t dy = GeoTruncate(h * fill->fountain.centreY * 0.01);
    RingFrame f;
    f.cx = GeoSaturate(int64_t(Half(b.left, b.right)) + dx);
    f.cy = GeoSaturate(int64_t(Half(b.top, b.bottom)) + dy);
    f.R = GeoTruncate(std::hypot(w * 0.5 + std::fabs(double(dx)), h * 0.5 + std::fabs(double(dy))));
    return f;
}

struct Ramp {
    MemHandle handle = 0;
    const uint32_t *colors = nullptr;
    int n = 0;
    ~Ramp() {
        if (handle) MemUnlockFree(&handle);
    }
    // Steps must be at least 1, because At clamps to n - 1. The size test makes sure the locked
    // block holds a 4-byte colour for every step before At reads from it. The destructor frees the
    // handle even when this fails after the ramp was built.
    bool Build(const FillRecord *fill, int defaultSteps, int steps) {
        if (!ClrBuildFountainRamp(0, fill, defaultSteps, &handle) || !handle) return false;
        colors = static_cast<const uint32_t *>(MemLock(handle, 0));
        n = steps;
        return colors && MemGetSize(handle) >= uint32_t(steps) * 4;
    }
    uint32_t At(int i) const { return colors[i < 0 ? 0 : (i >= n ? n - 1 : i)]; }
};

void BoundsOf(const POINT *points, int count, const WorldRect *given, WorldRect *out) {
    if (given)
        *out = *given;
    else
        MtxBoundsOfPoints(points, count, out);
}

// Normalised into one turn so that sums of angles stay in range.
int32_t TurnOf(int32_t angle) {
    // Angles are in millionths of a degree. The remainder keeps the sign of the angle, so a
    // negative one needs a turn added: -90000000 becomes 270000000.
    int32_t a = angle % 360000000;
    return a < 0 ? a + 360000000 : a;
}

// Works from the outside in. Each round cuts the path at a smaller radius, links those crossings
// with the ones of the round before, builds the band between the two boundaries and passes it to
// proc. The current crossings, polygon and radius then become the previous ones.
int RingFountain(int kind, const POINT *points, const uint8_t *nodes, int count, const WorldRect *bounds,
                 int defaultSteps, const FillRecord *fill, FountainBandProc proc, void *data) {
    const int fountainKind = kind == GDU_BOUNDARY_CIRCLE ? FOUNTAIN_RADIAL : FOUNTAIN_SQUARE;
    if (!FountainOf(fill, fountainKind) || !points || !nodes || count < 1 || !proc) return 0;
    const int n = StepsOf(fill, defaultSteps);
    RunBlocks<GduBoundaryCrossing> run(nodes, count);
    auto *polys = run.blocks.Get<POINT>(2 * GDU_CIRCLE_MAX_POINTS * sizeof(POINT));
    if (!run.ok || !polys) return 0;
    // No steps means no bands, which counts as success. Leaving here also keeps n out of the
    // divisions below.
    if (n <= 0) return 1;
    POINT *prevPoly = polys, *curPoly = polys + GDU_CIRCLE_MAX_POINTS;

    WorldRect box;
    BoundsOf(points, count, bounds, &box);
    RingFrame f = RingFrameOf(box, fill);
    const int pad = PadOf(fill);
    int32_t rmax;
    AffineMatrix m;
    MtxIdentity(&m);
    if (kind == GDU_BOUNDARY_CIRCLE) {
        // The pad is taken off at both ends of the diameter, hence twice: R = 1000 with a pad of
        // 10 leaves 800, and a pad of 50 leaves 0. The product is formed in 64 bits.
        rmax = GeoSaturate(int64_t(f.R) - int64_t(2) * f.R * pad / 100);
    } else {
        rmax = GeoSaturate(int64_t(f.R) - GeoTruncate(pad * double(f.R) * 0.02));
        // Only the square turns with the fill's angle; a circle looks the same at any angle.
        MtxRotateAbout(&m, fill->fountain.angle, f.cx, f.cy);
    }
    if (rmax < 0) rmax = 0;

    Ramp ramp;
    if (!ramp.Build(fill, defaultSteps, n)) return 0;
    int prevCount = 0, prevEdges = 0;
    // The first band has no outer limit, so whatever lies beyond the first radius, padding
    // included, gets colour 0.
    int32_t prevRadius = INT32_MAX;
    for (int i = 0; i < n; ++i) {
        // With n = 4 and rmax = 100 the radii are 75, 50, 25 and 0, so the last band closes on the
        // centre.
        int32_t r = GeoTruncate(double(n - i - 1) * rmax / n);
        int curCount = 0, curEdges = 0;
        int ok = kind == GDU_BOUNDARY_CIRCLE ? GduCutAtCircle(f.cx, f.cy, r, curPoly, &curEdges, points,
                                                              nodes, count, run.cur, &curCount)
                                             : GduCutAtSquare(f.cx, f.cy, &m, r, curPoly, &curEdges, points,
                                                              nodes, count, run.cur, &curCount);
        if (!ok) return 0;
        int figureCount = 0;
        // Must run before the band is built: it fills run.figures and figureCount, which
        // GduRingBandPolygon takes.
        GduLinkBoundaryCrossings(kind, points, nodes, count, run.prev, prevCount, prevRadius, run.cur,
                                 curCount, r, prevPoly, prevEdges, curPoly, curEdges, run.figures,
                                 &figureCount, run.figureRoom, f.cx, f.cy);
        int outCount = 0;
        if (!GduRingBandPolygon(kind, points, nodes, count, run.prev, prevCount, prevPoly, prevEdges,
                                prevRadius, run.cur, curCount, curPoly, curEdges, r, run.figures, figureCount,
                                f.cx, f.cy, run.outPoints, run.outNodes, &outCount))
            return 0;
        if (!proc(run.outPoints, run.outNodes, outCount, ramp.At(i), data)) return 0;
        std::memcpy(run.prev, run.cur, sizeof(GduBoundaryCrossing) * curCount);
        // The marks belong to the band just finished; the next one must start with them clear.
        for (int k = 0; k < curCount; ++k) run.prev[k].removed1 = run.prev[k].removed2 = 0;
        // A boundary polygon takes one point more than it has edges, and nothing is copied when it
        // has none.
        std::memcpy(prevPoly, curPoly, sizeof(POINT) * (curEdges ? curEdges + 1 : 0));
        prevCount = curCount;
        prevEdges = curEdges;
        prevRadius = r;
    }
    return 1;
}

// The line that closed one band from above opens the next from below, so the side flags are
// inverted and the done flags cleared for the new band.
void CarryLines(GduLineCrossing *prev, const GduLineCrossing *cur, int n) {
    std::memcpy(prev, cur, sizeof(GduLineCrossing) * n);
    for (int k = 0; k < n; ++k) {
        prev[k].startBelow = !prev[k].startBelow;
        prev[k].endBelow = !prev[k].endBelow;
        prev[k].startDone = prev[k].endDone = 0;
    }
}

// Does for rays what CarryLines does for lines, but in place: the caller copies the list first.
void FlipRays(GduRayCrossing *list, int n) {
    for (int k = 0; k < n; ++k) {
        list[k].startAbove = !list[k].startAbove;
        list[k].endAbove = !list[k].endAbove;
        list[k].mark = 0;
    }
}

}  // namespace

int FountainInit(void) {
    if (g_fountainUsers++ == 0) MemInit();
    return 1;
}

int FountainTerm(void) {
    // A call without a matching FountainInit must not stop the manager under others.
    if (g_fountainUsers <= 0) return 1;
    if (--g_fountainUsers == 0) MemTerm();
    return 1;
}

int FountainUseCount(void) { return g_fountainUsers; }

// Turns a copy of the path so that the cuts become horizontal levels, and goes through them from
// the bottom up. Crossings are found on the turned copy, while the bands are built from the
// original points, so the output needs no turning back.
int GduLinearFountain(const POINT *points, const uint8_t *nodes, int count, const WorldRect *bounds, int defaultSteps,
                      const FillRecord *fill, FountainBandProc proc, void *data) {
    if (!FountainOf(fill, FOUNTAIN_LINEAR) || !points || !nodes || !proc) return 0;
    if (count < 1 || count > 8191) return 0;
    const int n = StepsOf(fill, defaultSteps);
    RunBlocks<GduLineCrossing> run(nodes, count);
    auto *rotated = run.blocks.Get<POINT>(uint32_t(count) * sizeof(POINT));
    if (!run.ok || !rotated) return 0;
    if (n <= 0) return 1;

    WorldRect box;
    BoundsOf(points, count, bounds, &box);
    const int32_t cx = Half(box.left, box.right), cy = Half(box.top, box.bottom);
    AffineMatrix m;
    MtxIdentity(&m);
    // At 90 degrees the path is not turned. TurnOf keeps the difference between -270 and 90
    // degrees.
    MtxRotateAbout(&m, GeoSaturate(int64_t(90000000) - TurnOf(fill->fountain.angle)), cx, cy);
    std::memcpy(rotated, points, sizeof(POINT) * count);
    MtxTransformPoints(rotated, &m, count);
    // The turned box, not the turned path, sets the range of levels, so a caller's bounds
    // rectangle governs where the colours fall.
    POINT corners[4] = {{box.left, box.top}, {box.right, box.top}, {box.right, box.bottom}, {box.left, box.bottom}};
    MtxTransformPoints(corners, &m, 4);
    WorldRect rb;
    MtxBoundsOfPoints(corners, 4, &rb);

    const int64_t H = int64_t(rb.top) - rb.bottom;
    int64_t D = static_cast<int64_t>(double(H) * PadOf(fill) * 0.01);
    if (H - 2 * D < 0) D = H / 2;  // the padded height never goes below 0
    const int64_t G = (H - 2 * D) / n;
    // lo is the top of the first band and hi the bottom of the last. For a box from 0 to 100, a
    // pad of 10 and n = 4: D = 10, G = 20, lo = 30, hi = 70, and the cuts fall at 30, 50 and 70.
    const int64_t lo = rb.bottom + D + G, hi = rb.top - D - G;

    Ramp ramp;
    if (!ramp.Build(fill, defaultSteps, n)) return 0;
    int prevCount = 0;
    // The first and last bands are open-ended, so they also take in the padding and any points
    // outside the given bounds.
    int32_t prevLevel = INT32_MIN;
    for (int i = 0; i < n; ++i) {
        int32_t level;
        int curCount = 0;
        if (i == n - 1) {
            // The last band needs no cut and has no current crossings. With n = 1 this is the only
            // round, and the whole path comes out in colour 0.
            level = INT32_MAX;
        } else {
            // Two steps need a single cut, at lo; the general formula would divide by n - 2 = 0.
            level = GeoSaturate(n == 2 ? lo : lo + (hi - lo) * i / (n - 2));
            if (!GduCutAtLevel(level, rotated, nodes, count, run.cur, &curCount)) return 0;
        }
        int figureCount = 0;
        GduLinkLineCrossings(rotated, nodes, count, run.prev, prevCount, prevLevel, run.cur, curCount, level,
                             run.figures, &figureCount, run.figureRoom);
        int outCount = 0;
        if (!GduLinearBandPolygon(points, nodes, count, run.prev, prevCount, run.cur, curCount, run.figures,
                                  figureCount, run.outPoints, run.outNodes, &outCount))
            return 0;
        if (!proc(run.outPoints, run.outNodes, outCount, ramp.At(i), data)) return 0;
        CarryLines(run.prev, run.cur, curCount);
        prevCount = curCount;
        prevLevel = level;
    }
    return 1;
}

int GduRadialFountain(const POINT *points, const uint8_t *nodes, int count, const WorldRect *bounds, int defaultSteps,
                      const FillRecord *fill, FountainBandProc proc, void *data) {
    return RingFountain(GDU_BOUNDARY_CIRCLE, points, nodes, count, bounds, defaultSteps, fill, proc, data);
}

int GduSquareFountain(const POINT *points, const uint8_t *nodes, int count, const WorldRect *bounds, int defaultSteps,
                      const FillRecord *fill, FountainBandProc proc, void *data) {
    return RingFountain(GDU_BOUNDARY_SQUARE, points, nodes, count, bounds, defaultSteps, fill, proc, data);
}

// Sweeps a ray once round the centre in 2n - 2 bands, running through the colours to the opposite
// side and back again.
int GduConicalFountain(const POINT *points, const uint8_t *nodes, int count, const WorldRect *bounds,
                       int defaultSteps, const FillRecord *fill, FountainBandProc proc, void *data) {
    if (!FountainOf(fill, FOUNTAIN_CONICAL) || !points || !nodes || !proc) return 0;
    // Allows at most 4095 points, half of what the linear generator takes.
    if (count < 1 || 2 * count > 8191) return 0;
    const int n = StepsOf(fill, defaultSteps);
    // One step has no second colour to turn to: no band, and no angle step to divide.
    if (n <= 1) return 1;
    RunBlocks<GduRayCrossing> run(nodes, count);
    auto *frames = run.blocks.Get<POINT>(uint32_t(count) * 2 * sizeof(POINT));
    if (!run.ok || !frames) return 0;
    POINT *prevFrame = frames, *curFrame = frames + count;

    WorldRect box;
    BoundsOf(points, count, bounds, &box);
    RingFrame f = RingFrameOf(box, fill);
    const int32_t angle = TurnOf(fill->fountain.angle);
    // The n colours span half a turn. With n = 5 a step is 45 degrees and eight bands fill the
    // circle.
    const double s = 180000000.0 / (n - 1);

    Ramp ramp;
    if (!ramp.Build(fill, defaultSteps, n)) return 0;
    int prevCount = 0;
    // Starts half a step before the fill's angle, so that the first band is centred on it. With n
    // = 5 the rays lie at -22.5, 22.5 and so on up to 337.5 degrees from that angle, the last
    // meeting the first.
    int32_t a0 = GeoSaturate(int64_t(angle) - GeoTruncate(s * 0.5 + 0.5));
    if (!GduCutAtRay(points, nodes, count, prevFrame, run.prev, &prevCount, f.cx, f.cy, a0)) return 0;
    // The opening ray is flipped just as a carried one is, because the first band uses it as its
    // previous side.
    FlipRays(run.prev, prevCount);
    for (int i = 0; i <= 2 * n - 3; ++i) {
        int32_t ai = GeoSaturate(int64_t(angle) + GeoTruncate((i + 0.5) * s + 0.5));
        int curCount = 0;
        if (!GduCutAtRay(points, nodes, count, curFrame, run.cur, &curCount, f.cx, f.cy, ai)) return 0;
        int figureCount = 0;
        GduLinkRayCrossings(prevFrame, curFrame, nodes, count, run.prev, prevCount, run.cur, curCount,
                            run.figures, &figureCount, run.figureRoom);
        int outCount = 0;
        // A band whose outline cannot be built is left out; the others still come.
        if (GduConicalBandPolygon(points, nodes, count, run.prev, prevCount, run.cur, curCount, run.figures,
                                  figureCount, f.cx, f.cy, run.outPoints, run.outNodes, &outCount)) {
            // Colours mirror after the last: with n = 5 the bands take 0, 1, 2, 3, 4, 3, 2, 1, so
            // both end colours appear once.
            if (!proc(run.outPoints, run.outNodes, outCount, ramp.At(i < n ? i : 2 * n - 2 - i), data))
                return 0;
        }
        std::memcpy(run.prev, run.cur, sizeof(GduRayCrossing) * curCount);
        FlipRays(run.prev, curCount);
        prevCount = curCount;
        // The frames are swapped rather than copied. Each must stay paired with the crossing list
        // cut from it, so this goes together with the copy into run.prev.
        POINT *t = prevFrame;
        prevFrame = curFrame;
        curFrame = t;
    }
    return 1;
}
