// Fountain bands for drivers.
#include "drawing/helpers/udxfount.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "drawing/helpers/udxgdu.h"
#include "graphics/geometry/geometry.h"
#include "drawing/drawing.h"
#include "base/base.h"

namespace {

// Draws colour blends as a series of flat-coloured polygons and works out how many bytes a fill
// record takes. UdxFountainFrame comes first for linear and square blends: its quadrilateral, and
// for linear ones its start and end, are passed to the matching band function. Each of the four
// band functions gets its step count from StepsOf and a locked colour array from BuildColours,
// hands polygons to the device's FillPolygon, and releases the array with FreeColours. Linear
// bands run from one edge to the other, radial and square ones from the outside in, so a later
// band covers the overlap left by the one before.
constexpr int32_t kCoordLimit = 457200000;

struct Centre {
    int32_t cx, cy, w, h, fx, fy;
};

// Finds the middle of the rectangle and the blend's own centre, which is shifted by a percentage
// of the width and height. With left 0, right 200 and centreX 25, cx is 100 and fx is 100 + 50 =
// 150. The height is top minus bottom, so top is expected to be the larger value.
Centre CentreOf(const WorldRect *r, const FillRecord *fill) {
    Centre c;
    // The sum is made in 64 bits because two large 32-bit coordinates could overflow before the
    // division.
    c.cx = static_cast<int32_t>((static_cast<int64_t>(r->left) + r->right) / 2);
    c.cy = static_cast<int32_t>((static_cast<int64_t>(r->top) + r->bottom) / 2);
    c.w = r->right - r->left;
    c.h = r->top - r->bottom;
    c.fx = c.cx + static_cast<int32_t>(fill->fountain.centreX * static_cast<double>(c.w) * 0.01);
    c.fy = c.cy + static_cast<int32_t>(fill->fountain.centreY * static_cast<double>(c.h) * 0.01);
    return c;
}

// The step count; at least 1, so that the pads never index outside the colours.
int StepsOf(const FillRecord *fill, int defaultSteps) {
    int n = fill->fountain.steps ? fill->fountain.steps : defaultSteps;
    return n < 1 ? 1 : n;
}

// The colours, locked; null when they cannot be built.
const ClrColor *BuildColours(const FillRecord *fill, int n, MemHandle *handle) {
    *handle = 0;
    FillRecord copy;
    // The source may be shorter than a full FillRecord, so no more bytes are read than its type
    // takes.
    std::memcpy(&copy, fill, UdxGetFillRecordSize(fill) < sizeof copy ? UdxGetFillRecordSize(fill) : sizeof copy);
    // The step count goes into the copy, so the colours are built for the same n the caller loops
    // over while its own record stays unchanged.
    copy.fountain.steps = static_cast<uint16_t>(n);
    if (!ClrBuildFountainColors(0, &copy, n, handle) || !*handle) return nullptr;
    const ClrColor *colours = static_cast<const ClrColor *>(MemLock(*handle, 0));
    // The band functions index the array up to n - 1, so a block too small for n colours counts as
    // a failure.
    if (!colours || MemGetSize(*handle) < static_cast<uint32_t>(n) * sizeof(ClrColor)) {
        MemFree(*handle);
        *handle = 0;
        return nullptr;
    }
    // The block stays locked while the caller reads the colours; the caller ends that with
    // FreeColours on the handle.
    return colours;
}

void FreeColours(MemHandle handle) {
    MemUnlock(handle);
    MemFree(handle);
}

// Resets the matrix first, so one variable can be reused for several turns without adding them up.
// Angles are in millionths of a degree, 180000000 being a half turn.
void Rotation(AffineMatrix *m, int32_t angle, int32_t px, int32_t py) {
    MtxIdentity(m);
    MtxRotateAbout(m, angle, px, py);
}

// Widens a box by 10 on every side, top and bottom in whichever order they stand.
void Widen(WorldRect *r) {
    r->left -= 10;
    r->right += 10;
    if (r->top >= r->bottom) {
        r->top += 10;
        r->bottom -= 10;
    } else {
        r->top -= 10;
        r->bottom += 10;
    }
}

// This corner order is shared with UdxFountainFrame's quadrilateral: 0 and 1 form the left edge, 3
// and 2 the right one.
void Corners(const WorldRect *r, POINT *p) {
    p[0] = {r->left, r->bottom};
    p[1] = {r->left, r->top};
    p[2] = {r->right, r->top};
    p[3] = {r->right, r->bottom};
}

int32_t Clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : (v > hi ? hi : v); }

POINT OffsetBy(POINT a, int64_t dx, int64_t dy) {
    return {static_cast<LONG>(a.x + dx), static_cast<LONG>(a.y + dy)};
}

}  // namespace

// Converts two device points one pixel apart and subtracts them, so that an offset of the origin
// cancels out. The band functions use the result as their overlap.
int32_t UdxDevicePixelSize(UdxDevice *device) {
    POINT a = {0, 0}, b = {1, 1}, da, db;
    device->FromDeviceUnits(1, &a, &da);
    device->FromDeviceUnits(1, &b, &db);
    int32_t dx = std::abs(db.x - da.x), dy = std::abs(db.y - da.y);
    return dx > dy ? dx : dy;
}

// For 2 stops this gives 16 * 5 = 80 bytes; UdxGetFillRecordSize adds 4 and reports 84.
uint32_t UdxGetFountainFillSize(const FillRecord *fill) { return 16u * (fill->fountain.stopCount + 3u); }

uint32_t UdxGetFillRecordSize(const FillRecord *fill) {
    // Without a record to look at, a fixed size is returned instead of one that depends on a type.
    if (!fill) return 1668;
    switch (fill->type) {
    case 1: return 32;
    case 2: {
        // A damaged stop count never makes a copy reach past the largest record.
        uint32_t size = UdxGetFountainFillSize(fill) + 4;
        return size > sizeof(FillRecord) ? static_cast<uint32_t>(sizeof(FillRecord)) : size;
    }
    case 6: return 18;
    case 7:
    case 8: return 64;
    case 9:
    case 10: return 48;
    case 11: return 252;
    default: return 4;
    }
}

// Copies just the bytes the source's type uses; what lies behind them in the destination keeps its
// old content. The source must not be null, since its bytes are read.
FillRecord *UdxCopyFillRecord(FillRecord *destination, const FillRecord *source) {
    std::memcpy(destination, source, UdxGetFillRecordSize(source));
    return destination;
}

// Turns the cover rectangle back by the blend angle about its middle and takes the bounds, which
// gives an upright box with the blend running left to right. For kind 1 the object is measured in
// that same turned space, and the box is then turned forward again. For other kinds start and end
// are left untouched.
int UdxFountainFrame(const POINT *points, int count, const WorldRect *cover, const WorldRect *object,
                     const FillRecord *fill, POINT *quad, int32_t *start, int32_t *end) {
    const int32_t cx = static_cast<int32_t>((static_cast<int64_t>(cover->left) + cover->right) / 2);
    const int32_t cy = static_cast<int32_t>((static_cast<int64_t>(cover->top) + cover->bottom) / 2);
    AffineMatrix m;
    Rotation(&m, -fill->fountain.angle, cx, cy);
    POINT c[4];
    Corners(cover, c);
    MtxTransformPoints(c, &m, 4);
    WorldRect g;
    GduGetPointsBounds(c, 4, &g);
    Widen(&g);
    if (fill->fountain.kind == 1) {
        int n = count > 0 ? count : 4;
        MemHandle h = 0;
        POINT *work = nullptr;
        // Room for at least 4 points is needed because Corners writes four when no outline is
        // given.
        if (!MemAllocLock(&h, &work, static_cast<uint32_t>((n > 4 ? n : 4) * sizeof(POINT)))) return 0;
        // The outline is copied because the transform works in place and the caller's points must
        // not change.
        if (count > 0) std::memcpy(work, points, count * sizeof(POINT));
        else Corners(object, work);
        MtxTransformPoints(work, &m, n);
        WorldRect o;
        GduGetPointsBounds(work, n, &o);
        MemUnlock(h);
        MemFree(h);
        Widen(&o);
        // Positions are per mille of the box width, at least 1 to avoid dividing by zero. With g
        // from 0 to 2000 and o from 500 to 1500, start is 250 and end is 750 + 1 = 751; the extra
        // one makes up for the truncation.
        double w = static_cast<double>(g.right) - g.left;
        if (w < 1) w = 1;
        *start = Clamp(static_cast<int32_t>((static_cast<double>(o.left) - g.left) / w * 1000), 0, 1000);
        *end = Clamp(static_cast<int32_t>((static_cast<double>(o.right) - g.left) / w * 1000) + 1, 1, 1000);
        // Across the blend the bands need to be no taller than the object, so its extent replaces
        // that of the cover.
        g.top = o.top;
        g.bottom = o.bottom;
    }
    quad[0] = {g.left, g.bottom};
    quad[1] = {g.left, g.top};
    quad[2] = {g.right, g.top};
    quad[3] = {g.right, g.bottom};
    // Other kinds keep the upright box: UdxSquareFountainBands takes only its bounds and turns its
    // squares itself.
    if (fill->fountain.kind == 1) {
        Rotation(&m, fill->fountain.angle, cx, cy);
        MtxTransformPoints(quad, &m, 4);
    }
    return 1;
}

// The blend runs from edge q[0]-q[1] to edge q[3]-q[2], and each band joins matching points on the
// two long sides. With an edgePad of 10, p is 100, so a side 2000 long has pads of 200 and a blend
// of 1600 between them; 4 steps make bands of 400, the first from 200 to 600.
int UdxLinearFountainBands(UdxDevice *device, const POINT *q, int32_t start, int32_t end, const FillRecord *fill,
                           int defaultSteps, int overlap) {
    const int32_t p = Clamp(fill->fountain.edgePad * 10, 0, 1000);
    const int64_t dAx = q[3].x - q[0].x, dAy = q[3].y - q[0].y;
    const int64_t dBx = q[2].x - q[1].x, dBy = q[2].y - q[1].y;
    const int64_t ax = static_cast<int64_t>(dAx * p * 0.001), ay = static_cast<int64_t>(dAy * p * 0.001);
    const int64_t bx = static_cast<int64_t>(dBx * p * 0.001), by = static_cast<int64_t>(dBy * p * 0.001);
    const POINT a0 = OffsetBy(q[0], ax, ay), b0 = OffsetBy(q[1], bx, by);
    const int64_t eAx = dAx - 2 * ax, eAy = dAy - 2 * ay, eBx = dBx - 2 * bx, eBy = dBy - 2 * by;
    const int n = StepsOf(fill, defaultSteps);
    MemHandle h;
    const ClrColor *colours = BuildColours(fill, n, &h);
    if (!colours) return 0;
    // The leading pad covers 0 to p per mille and is skipped when the object starts beyond it.
    if (p >= start) {
        POINT poly[5] = {q[0], q[1], b0, a0, q[0]};
        device->FillPolygon(poly, 5, &colours[0]);
    }
    for (int i = 1; i <= n; ++i) {
        // With overlap a band reaches one step further, and the next band or the closing pad is
        // painted over the surplus. This depends on drawing in ascending order.
        const int k = overlap ? i + 1 : i;
        POINT poly[5];
        // Each edge is computed afresh from the start, multiplying before dividing, so rounding
        // does not build up and a band begins exactly where the previous one's step ends.
        poly[0] = OffsetBy(a0, eAx * (i - 1) / n, eAy * (i - 1) / n);
        poly[1] = OffsetBy(b0, eBx * (i - 1) / n, eBy * (i - 1) / n);
        poly[2] = OffsetBy(b0, eBx * k / n, eBy * k / n);
        poly[3] = OffsetBy(a0, eAx * k / n, eAy * k / n);
        poly[4] = poly[0];
        // Far edge of the band's own step in per mille, without the overlap; a band ending before
        // the object's start is not drawn. In the example above, band 1 ends at 100 + 800 / 4 =
        // 300.
        const int32_t position = p + static_cast<int32_t>(static_cast<int64_t>(i) * (1000 - 2 * p) / n);
        if (position >= start && p <= end) device->FillPolygon(poly, 5, &colours[i - 1]);
    }
    if (1000 - p <= end) {
        POINT poly[5] = {OffsetBy(a0, eAx, eAy), OffsetBy(b0, eBx, eBy), q[2], q[3], OffsetBy(a0, eAx, eAy)};
        device->FillPolygon(poly, 5, &colours[n - 1]);
    }
    FreeColours(h);
    return 1;
}

int UdxRingPolygon(UdxDevice *device, POINT *out, int32_t r, int32_t d, int32_t cx, int32_t cy, int flattening) {
    int32_t s = 1;
    // Stop halving at radius 0: a centre alone beyond the limit never gets within it.
    while (r != 0 && (std::llabs(r) + std::llabs(cx) >= kCoordLimit || std::llabs(r) + std::llabs(cy) >= kCoordLimit)) {
        // The width is halved together with the radius to keep the ring's proportions, and s
        // remembers the factor for scaling the points back up. A radius of 600000000 about 0 is
        // halved once, giving s = 2.
        s *= 2;
        r /= 2;
        d /= 2;
    }
    int written = 0;
    auto circle = [&](int32_t radius) {
        // Distance of the control points when a quarter circle is approximated by one cubic
        // Bezier.
        const int32_t k = static_cast<int32_t>(radius * 0.5522388059701493);
        // Each arc starts where the one before it ended, which lets the loop below drop the
        // doubled joint.
        const int32_t arcs[4][8] = {{radius, 0, radius, k, k, radius, 0, radius},
                                    {0, radius, -k, radius, -radius, k, -radius, 0},
                                    {-radius, 0, -radius, -k, -k, -radius, 0, -radius},
                                    {0, -radius, k, -radius, radius, -k, radius, 0}};
        int first = written;
        for (int a = 0; a < 4; ++a) {
            POINT segment[4];
            for (int j = 0; j < 4; ++j)
                segment[j] = {static_cast<LONG>(cx + arcs[a][2 * j]), static_cast<LONG>(cy + arcs[a][2 * j + 1])};
            POINT flat[33];
            int n = GduFlattenBezier(device, segment, flat, flattening);
            if (n > 32) n = 32;
            int at = a == 0 ? first : written - 1;  // the first point overwrites the last
            // The copy stops one short of the room so that the closing point still fits. At 32
            // pieces an arc, a circle takes 129 points, and two circles with the closing point
            // take 259.
            for (int j = 0; j <= n && at < UDX_RING_POINT_ROOM - 1; ++j) out[at++] = flat[j];
            written = at;
        }
    };
    circle(r);
    // A width that reaches the centre leaves out the inner circle, so the result is a full disc.
    if (d < r) circle(r - d);
    if (s > 1) {
        for (int i = 0; i < written; ++i) {
            // Scales about the centre in floating point, because the product may exceed 32 bits;
            // the result is then held within kCoordLimit.
            double vx = cx + (static_cast<double>(out[i].x) - cx) * s;
            double vy = cy + (static_cast<double>(out[i].y) - cy) * s;
            out[i].x = std::fabs(vx) > kCoordLimit ? (vx < 0 ? -kCoordLimit : kCoordLimit) : static_cast<LONG>(vx);
            out[i].y = std::fabs(vy) > kCoordLimit ? (vy < 0 ? -kCoordLimit : kCoordLimit) : static_cast<LONG>(vy);
        }
    }
    if (written > 0) out[written++] = out[0];
    return written;
}

int UdxRadialFountainBands(UdxDevice *device, const FillRecord *fill, const WorldRect *rect, int overlap,
                           int defaultSteps, int flattening) {
    MemHandle bh = 0;
    POINT *buffer = nullptr;
    if (!MemAllocLock(&bh, &buffer, UDX_RING_POINT_ROOM * sizeof(POINT))) return 0;
    const Centre c = CentreOf(rect, fill);
    // The radius reaches the farthest corner even with a shifted centre. A centred rectangle of
    // 600 by 800 gives hypot(300, 400) = 500.
    const int32_t rho = static_cast<int32_t>(std::hypot(c.w * 0.5 + std::abs(c.fx - c.cx), c.h * 0.5 + std::abs(c.fy - c.cy)));
    const int n = StepsOf(fill, defaultSteps);
    MemHandle h;
    const ClrColor *colours = BuildColours(fill, n, &h);
    if (!colours) {
        MemUnlockFree(&bh);
        return 0;
    }
    // The pad takes twice edgePad percent off the radius: 10 percent of 500 leaves 400. The first
    // band still starts at rho, so it fills the pad as well as its own step.
    const int32_t inner = Clamp(rho - static_cast<int32_t>(fill->fountain.edgePad * 2.0 * rho * 0.01), 0, rho);
    const int32_t o = overlap ? UdxDevicePixelSize(device) : 0;
    int32_t previous = rho;
    for (int i = 1; i <= n; ++i) {
        // With inner 400 and 4 steps the inner radii are 300, 200, 100 and 0, so the last band
        // closes the middle.
        const int32_t ri = inner - static_cast<int32_t>(static_cast<int64_t>(i) * inner / n);
        // Overlap is added to radius and width alike, so the outer edge grows over the previous
        // band while the inner edge stays at ri.
        int count = UdxRingPolygon(device, buffer, previous + o, previous - ri + o, c.fx, c.fy, flattening);
        if (count > 0) device->FillPolygon(buffer, count, &colours[i - 1]);
        previous = ri;
    }
    FreeColours(h);
    MemUnlockFree(&bh);
    return 1;
}

int UdxConicalFountainBands(UdxDevice *device, const WorldRect *rect, const FillRecord *fill, int defaultSteps) {
    const Centre c = CentreOf(rect, fill);
    const int32_t rho =
        static_cast<int32_t>(std::hypot(c.w * 0.5 + std::abs(c.fx - c.cx), c.h * 0.5 + std::abs(c.fy - c.cy)) + 50);
    const int n = StepsOf(fill, defaultSteps);
    MemHandle h;
    const ClrColor *colours = BuildColours(fill, n, &h);
    if (!colours) return 0;
    const int32_t angle = fill->fountain.angle;
    AffineMatrix m;
    // Two colours need no wedges, just one half on either side of a line through the centre,
    // turned by the angle.
    if (n == 2) {
        Rotation(&m, angle, c.fx, c.fy);
        POINT right[5] = {{c.fx, c.fy + rho}, {c.fx + rho, c.fy + rho}, {c.fx + rho, c.fy - rho}, {c.fx, c.fy - rho},
                          {c.fx, c.fy + rho}};
        MtxTransformPoints(right, &m, 5);
        device->FillPolygon(right, 5, &colours[1]);
        POINT left[5] = {{c.fx - rho, c.fy + rho}, {c.fx, c.fy + rho}, {c.fx, c.fy - rho}, {c.fx - rho, c.fy - rho},
                         {c.fx - rho, c.fy + rho}};
        MtxTransformPoints(left, &m, 5);
        device->FillPolygon(left, 5, &colours[0]);
    } else if (n > 2) {
        // Splits a half turn into n - 1 wedges; the other half is made by mirroring. Five steps
        // give 45 degrees each.
        const double delta = 180000000.0 / (n - 1);
        // Height that puts the starting point half a wedge off the axis, the factor turning
        // degrees into half the angle in radians. For 45 degrees and rho 1000 it is tan(22.5) *
        // 1000, or 414.
        const int32_t e = static_cast<int32_t>(
            std::tan(static_cast<int32_t>(delta) * 1e-6 * 0.0087266462599715) * rho);
        double a0 = angle, a1 = angle + delta;
        for (int i = 1; i <= n - 1; ++i) {
            // Sets the last edge directly, so that the rounding from repeated additions does not
            // shift it.
            if (i == n - 1) a1 = angle + 180000000.0;
            POINT p1 = {c.fx + rho, c.fy + e}, p2 = p1;
            Rotation(&m, static_cast<int32_t>(a0), c.fx, c.fy);
            MtxTransformPoints(&p1, &m, 1);
            Rotation(&m, static_cast<int32_t>(a1 + 2), c.fx, c.fy);
            MtxTransformPoints(&p2, &m, 1);
            POINT f = {c.fx, c.fy};
            POINT tri[4] = {f, p1, p2, f};
            // With n = 5 this half takes colours 3, 2, 1, 0 and the mirrored half 1, 2, 3, 4, so
            // neighbouring wedges differ by one step all the way round.
            device->FillPolygon(tri, 4, &colours[n - i - 1]);
            POINT mirror[4] = {f, {2 * c.fx - p1.x, 2 * c.fy - p1.y}, {2 * c.fx - p2.x, 2 * c.fy - p2.y}, f};
            device->FillPolygon(mirror, 4, &colours[i]);
            a0 += delta;
            a1 += delta;
        }
    }
    FreeColours(h);
    return 1;
}

int UdxSquareFountainBands(UdxDevice *device, const POINT *quad, const WorldRect *rect, const FillRecord *fill,
                           int overlap, int defaultSteps) {
    const Centre c = CentreOf(rect, fill);
    WorldRect u;
    GduGetPointsBounds(quad, 4, &u);
    WorldRectUnion(&u, rect);
    // Half the side, enlarged by the centre's shift; the larger of both directions is used so that
    // the outermost square covers the bounds.
    const int32_t sx = (u.right - u.left) / 2 + std::abs(c.fx - c.cx);
    const int32_t sy = (u.top - u.bottom) / 2 + std::abs(c.fy - c.cy);
    const int32_t sigma = sx > sy ? sx : sy;
    const int n = StepsOf(fill, defaultSteps);
    MemHandle h;
    const ClrColor *colours = BuildColours(fill, n, &h);
    if (!colours) return 0;
    AffineMatrix m;
    Rotation(&m, fill->fountain.angle, c.fx, c.fy);
    const int32_t inner = Clamp(sigma - static_cast<int32_t>(fill->fountain.edgePad * static_cast<double>(sigma) * 0.02), 0, sigma);
    const int32_t o = overlap ? UdxDevicePixelSize(device) : 0;
    int32_t previous = sigma;
    int result = 1;
    for (int i = 1; i <= n && result; ++i) {
        const int32_t si = inner - static_cast<int32_t>(static_cast<double>(i) / n * inner);
        // Two squares of five points each and one closing point make 11.
        POINT poly[11];
        int count = 0;
        auto square = [&](int32_t half) {
            const int signs[5][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}, {-1, 1}};
            for (const auto &sg : signs) poly[count++] = {c.fx + sg[0] * half, c.fy + sg[1] * half};
        };
        square(previous + o);
        // The hole shrinks by the overlap so that the next square is drawn over this band's inner
        // rim; the last band has no hole.
        if (i < n) square(si - o);
        // The closing point is copied after the turn, so it matches the turned first point.
        MtxTransformPoints(poly, &m, count);
        poly[count] = poly[0];
        ++count;
        // A nonzero result from the device counts as failure and ends the loop, but the colours
        // are still freed below.
        if (device->FillPolygon(poly, count, &colours[i - 1]) != 0) result = 0;
        previous = si;
    }
    FreeColours(h);
    return result;
}
