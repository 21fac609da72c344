/* Fountain fills on drawing contexts: linear, radial, conical and square bands. */
#include "graphics/gdi/gdufount.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/geometry/geometry.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/cgi/cgi.h"
#include "graphics/gdi/gduflat.h"
#include "graphics/gdi/gduinit.h"
#include "base/base.h"

namespace {

// Paints a fountain fill as a run of solid polygons, one colour of a prepared blend to each. Each
// of the four drawing functions works out its geometry, limits or takes the band count, builds a
// Blend and only then sets up a Frame, so a blend that fails leaves the device context untouched.
// The bands then go through GduFillBandPolygon, the radial and square ones from the outside in.
// Blend and Frame release and restore in their destructors, so a return from the middle of a loop
// is enough cleanup. Angles are in millionths of a degree.
constexpr double kRad = 0.017453292519943;
// GduMakeCirclePolygon keeps radius plus centre coordinate below this, so the 32-bit sums in
// AppendCircle cannot overflow, and also clamps scaled-up points to it.
constexpr int32_t kCircleLimit = 457200000;
// Room for a ring: a circle is four arcs of at most 32 pieces plus one start point, 129 points,
// and a ring is two circles, 258.
constexpr int kCirclePoints = 280;

// Null pen, fill mode and raster mode of a fountain; all put back at the end.
struct Frame {
    HDC dc;
    HGDIOBJ pen;
    int rop, fillMode;
    Frame(UdxDeviceOptions *gc, int clipped) : dc(gc->cgi->hdc) {
        pen = SelectObject(dc, GetStockObject(NULL_PEN));
        fillMode = GetPolyFillMode(dc);
        SetPolyFillMode(dc, gc->polyFillMode);
        rop = GetROP2(dc);
        // Unclipped bands are combined with the surface by XOR, where a pixel covered twice would
        // mix two colours; RingsFor therefore gives neither overlap nor stacked discs in that
        // case. Clipped bands overwrite, except that an inverted copy mode already set by the
        // caller is kept.
        if (!clipped)
            SetROP2(dc, R2_XORPEN);
        else if (rop != R2_NOTCOPYPEN)
            SetROP2(dc, R2_COPYPEN);
    }
    ~Frame() {
        SetROP2(dc, rop);
        SetPolyFillMode(dc, fillMode);
        SelectObject(dc, pen);
    }
};

// The colour blend for n bands, built from a copy of the record so that the shared
// record is never written.
struct Blend {
    // Owned and locked from Build until destruction, also when Build fails after the allocation. A
    // copied Blend would free it twice.
    MemHandle handle = 0;
    const ClrColor *colors = nullptr;
    int n = 0;
    bool Build(UdxDeviceOptions *gc, const FillRecord *fill, int bands) {
        FillRecord copy;
        std::memset(&copy, 0, sizeof copy);
        // Records can be shorter or longer than FillRecord: a short one leaves the rest of the
        // copy zero, a long one is cut to fit.
        uint32_t size = GduGetFillRecordSize(fill);
        if (size > sizeof copy) size = sizeof copy;
        std::memcpy(&copy, fill, size);
        // The step field has 16 bits, so a larger count would wrap round. Bands past the cap get
        // the last colour through At.
        if (bands > 65535) bands = 65535;
        copy.fountain.steps = static_cast<uint16_t>(bands);
        if (!ClrBuildFountainColors(gc->brushMode == 2 ? 1 : 0, &copy, gc->fountainSteps, &handle) || !handle)
            return false;
        colors = static_cast<const ClrColor *>(MemLock(handle, 0));
        n = static_cast<int>(MemGetSize(handle) / sizeof(ClrColor));
        // Fewer colours than bands counts as failure, which also rules out an empty table, for
        // which At would have no valid index.
        return colors != nullptr && n >= bands;
    }
    // Clamps the index to the table at both ends, so a caller may ask for a band past the last
    // colour.
    const ClrColor *At(int i) const { return colors + (i < 0 ? 0 : i >= n ? n - 1 : i); }
    ~Blend() {
        if (handle) {
            MemUnlock(handle);
            MemFree(handle);
        }
    }
};

// A step count of 0 in the record means the context's own setting; the result is at least 1.
int BandCount(UdxDeviceOptions *gc, const FillRecord *fill) {
    const int n = fill->fountain.steps ? fill->fountain.steps : gc->fountainSteps;
    return n < 1 ? 1 : n;
}

// Device length of the vector from a to b.
int64_t DeviceLength(CGIContext *ctx, POINT a, POINT b) {
    // Both ends are converted and then subtracted, so the device origin cancels out and only scale
    // and rotation count.
    POINT p[2] = {a, b};
    CGILPtoDP(ctx, p, p, 2);
    return static_cast<int64_t>(std::hypot(double(p[1].x) - p[0].x, double(p[1].y) - p[0].y));
}

// Allows no more bands than device pixels, as further ones could not be seen, but not fewer than 2
// once the length is the smaller: 256 bands over 100 pixels become 100, and over 0 pixels 2. Even
// a single band becomes 2 when the length is 0.
int Limit(int n, int64_t length) {
    if (length < n) n = static_cast<int>(length < 2 ? 2 : length);
    return n;
}

// Band count, snap to discs or squares, and the outward overlap of the radial and
// square fountains, measured on the device length of (0, extent).
struct Rings {
    int bands;
    // When set, each band is painted as a full disc or square and the next, smaller one covers its
    // middle. This relies on overwriting and on the outside-in order.
    bool snap;
    int32_t pixel;
};
Rings RingsFor(UdxDeviceOptions *gc, const FillRecord *fill, int32_t extent, int clipped) {
    const int64_t length = DeviceLength(gc->cgi, {0, 0}, {0, extent});
    // Snapping and overlap both paint some pixels twice, so both are switched off for unclipped
    // (XOR) drawing.
    return {Limit(BandCount(gc, fill), length), clipped && length <= 400, clipped ? GduLogicalPixelSize(gc->cgi) : 0};
}

POINT Rotated(const POINT &p, int32_t angle, int32_t cx, int32_t cy) {
    AffineMatrix m;
    MtxIdentity(&m);
    MtxRotateAbout(&m, angle, cx, cy);
    POINT q = p;
    MtxTransformPoints(&q, &m, 1);
    return q;
}

struct Centre {
    double X, Y;  // exact
    int32_t x, y;
    double hx, hy;  // half extents to the farthest corner
};
// Places the centre at the rectangle's midpoint moved by a percentage of its size, and measures
// from there to the farthest sides. With left 0, right 200 and centreX 25 the centre is 100 + 50 =
// 150 and hx is 100 + 50 = 150, the distance back to the left side.
Centre CentreOf(const WorldRect *r, const FillRecord *fill, bool integerHalves) {
    // Top is the greater y in a WorldRect, hence top minus bottom; 64 bits because the difference
    // of two 32-bit coordinates may not fit in 32.
    const int64_t W = int64_t(r->right) - r->left, H = int64_t(r->top) - r->bottom;
    const int64_t mx = (int64_t(r->left) + r->right) / 2, my = (int64_t(r->top) + r->bottom) / 2;
    Centre c;
    c.x = GeoSaturate(mx + GeoTruncate(double(W) * fill->fountain.centreX * 0.01));
    c.y = GeoSaturate(my + GeoTruncate(double(H) * fill->fountain.centreY * 0.01));
    c.X = c.x;
    c.Y = c.y;
    // Whole-number halves drop the odd unit: for left 0 and right 201 the centre is 100 and hx is
    // 100 here, but 100.5 + 0.5 = 101 in the other branch. The square fountain uses this branch,
    // the radial and conical ones the other.
    if (integerHalves) {
        c.hx = double(std::llabs(c.x - mx) + W / 2);
        c.hy = double(std::llabs(c.y - my) + H / 2);
    } else {
        const double exactX = (double(r->left) + r->right) / 2, exactY = (double(r->top) + r->bottom) / 2;
        c.hx = double(W) / 2 + std::fabs(c.x - exactX);
        c.hy = double(H) / 2 + std::fabs(c.y - exactY);
    }
    return c;
}

int AppendArc(CGIContext *ctx, int level, const POINT *arc, POINT *out, int n, bool first) {
    POINT piece[33];
    const int pieces = GduFlattenBezierForContext(ctx, arc, piece, level);
    // Later arcs skip their first point, which is the end of the arc before; repeating it would
    // add a duplicate at each quarter.
    for (int k = first ? 0 : 1; k <= pieces; ++k) out[n++] = piece[k];
    return n;
}

int AppendCircle(UdxDeviceOptions *gc, POINT *out, int n, int32_t r, int32_t x, int32_t y, bool reverse) {
    // Distance of the control points for a quarter circle drawn as one Bezier segment; a radius of
    // 100 gives 55.
    const int32_t k = GeoTruncate(r * 0.5522388059701493);
    const int32_t s = reverse ? -1 : 1;  // a reversed circle runs clockwise
    const POINT arcs[4][4] = {
        {{x + r, y}, {x + r, y + s * k}, {x + k, y + s * r}, {x, y + s * r}},
        {{x, y + s * r}, {x - k, y + s * r}, {x - r, y + s * k}, {x - r, y}},
        {{x - r, y}, {x - r, y - s * k}, {x - k, y - s * r}, {x, y - s * r}},
        {{x, y - s * r}, {x + k, y - s * r}, {x + r, y - s * k}, {x + r, y}},
    };
    for (int a = 0; a < 4; ++a) n = AppendArc(gc->cgi, gc->flattenLevel, arcs[a], out, n, a == 0);
    return n;
}

// The corners run clockwise with y upwards; GduDrawSquareFountain reverses the order by swapping
// the second and fourth.
void CornersD(double cx, double cy, double half, double *out) {
    const double c[8] = {cx - half, cy - half, cx - half, cy + half, cx + half, cy + half, cx + half, cy - half};
    std::memcpy(out, c, sizeof c);
}

// Rotation about a centre with the result rounded half away from zero (doubles kept).
void TransformDoublePoints(double *xy, int count, int32_t angle, double cx, double cy) {
    const double a = angle * 1e-6 * kRad, cs = std::cos(a), sn = std::sin(a);
    for (int i = 0; i < count; ++i) {
        const double dx = xy[2 * i] - cx, dy = xy[2 * i + 1] - cy;
        const double x = cx + dx * cs - dy * sn, y = cy + dx * sn + dy * cs;
        xy[2 * i] = x > 0 ? std::floor(x + 0.5) : std::ceil(x - 0.5);
        xy[2 * i + 1] = y > 0 ? std::floor(y + 0.5) : std::ceil(y - 0.5);
    }
}

}  // namespace

// Takes the larger of the two axes so that the overlap is enough in both directions. It has no
// lower bound of 1: where neighbouring device pixels convert to the same logical point it gives 0.
int GduLogicalPixelSize(CGIContext *ctx) {
    POINT p[2] = {{0, 0}, {1, 1}};
    CGIDPtoLP(ctx, p, p, 2);
    const int dx = std::abs(p[1].x - p[0].x), dy = std::abs(p[1].y - p[0].y);
    return dx > dy ? dx : dy;
}

int GduFillBandPolygon(UdxDeviceOptions *gc, const POINT *points, int count, const ClrColor *color) {
    HBRUSH brush = GduCreateBrush(gc, color);
    if (!brush) return 0;
    HGDIOBJ old = SelectObject(gc->cgi->hdc, brush);
    CGIPolygon(gc->cgi, points, count);
    // The old brush has to be back in place before the delete, since GDI does not delete an object
    // that is still selected.
    SelectObject(gc->cgi->hdc, old);
    DeleteObject(brush);
    return 1;
}

// Writes a ring of outer radius r and width w, or a full disc when w is at least r, and returns
// the number of points, 0 when nothing can be drawn. Oversized circles are flattened at a reduced
// radius and scaled up about the centre afterwards.
int GduMakeCirclePolygon(UdxDeviceOptions *gc, POINT *out, int32_t r, int32_t w, int32_t x, int32_t y) {
    int64_t scale = 1;
    auto over = [&](int32_t radius) {
        return std::llabs(int64_t(radius)) + std::llabs(int64_t(x)) >= kCircleLimit ||
               std::llabs(int64_t(radius)) + std::llabs(int64_t(y)) >= kCircleLimit;
    };
    // Radius and width are halved together to keep the ring's proportions. About centre 0, r
    // 1000000000 and w 300000000 become 250000000 and 75000000 with scale 4.
    while (over(r)) {
        // A centre at or beyond the limit cannot be brought within it: nothing is drawn.
        if (r == 0) return 0;
        r /= 2;
        w /= 2;
        scale *= 2;
    }
    int n = AppendCircle(gc, out, 0, r, x, y, false);
    // The inner circle follows in the same polygon, joined to the outer one by a line that is run
    // there and back and so encloses nothing. Its opposite direction keeps the hole open under the
    // winding rule as well as the alternate one.
    if (w < r) n = AppendCircle(gc, out, n, r - w, x, y, true);
    if (scale > 1) {
        for (int i = 0; i < n; ++i) {
            // Only the offset from the centre is scaled, in 64 bits; the clamp then flattens
            // whatever passes the limit against it.
            const int64_t px = (int64_t(out[i].x) - x) * scale + x, py = (int64_t(out[i].y) - y) * scale + y;
            out[i].x = static_cast<LONG>(px > kCircleLimit ? kCircleLimit : px < -kCircleLimit ? -kCircleLimit : px);
            out[i].y = static_cast<LONG>(py > kCircleLimit ? kCircleLimit : py < -kCircleLimit ? -kCircleLimit : py);
        }
    }
    return n;
}

// Returns a closed polygon, or 0 points when nothing is left. Each side of the box can add one
// point to a convex shape, so out needs room for 4 + 4 corners and the closing point, 9 in all.
int GduClipQuadToRange(const double *corners, POINT *out) {
    // Slightly inside the 32-bit range, so that rounding the clipped corners still gives valid
    // coordinates.
    constexpr double kLim = 2147483620.0;
    std::vector<std::pair<double, double>> poly;
    for (int i = 0; i < 4; ++i) poly.push_back({corners[2 * i], corners[2 * i + 1]});
    // Clipped against each side of the box in turn (the square is convex).
    for (int side = 0; side < 4 && !poly.empty(); ++side) {
        auto inside = [&](const std::pair<double, double> &p) {
            switch (side) {
            case 0: return p.first > -kLim;
            case 1: return p.first < kLim;
            case 2: return p.second > -kLim;
            default: return p.second < kLim;
            }
        };
        auto cross = [&](const std::pair<double, double> &a, const std::pair<double, double> &b) {
            const double edge = side == 0 ? -kLim : side == 1 ? kLim : side == 2 ? -kLim : kLim;
            if (side < 2) {
                // Called only for ends on different sides of the edge, so the divisor is never
                // zero. The edge value itself is returned for the clipped coordinate, not a
                // computed one that could miss the limit by a rounding error.
                const double t = (edge - a.first) / (b.first - a.first);
                return std::make_pair(edge, a.second + (b.second - a.second) * t);
            }
            const double t = (edge - a.second) / (b.second - a.second);
            return std::make_pair(a.first + (b.first - a.first) * t, edge);
        };
        std::vector<std::pair<double, double>> next;
        for (size_t i = 0; i < poly.size(); ++i) {
            const auto &a = poly[i], &b = poly[(i + 1) % poly.size()];
            if (inside(a)) next.push_back(a);
            if (inside(a) != inside(b)) next.push_back(cross(a, b));
        }
        poly.swap(next);
    }
    int n = 0;
    for (const auto &p : poly) out[n++] = {GeoRound(p.first), GeoRound(p.second)};
    if (n > 0) out[n++] = out[0];
    return n;
}

// Works in a frame turned back by the fountain's angle, where the bands stand upright and run from
// left to right. There it finds which part of the reference width the path covers, then turns the
// frame forward again and draws only the bands touching that part. Returns 0 when memory, the
// blend or a brush fails; bands already drawn stay.
int GduDrawLinearFountain(UdxDeviceOptions *gc, const POINT *points, uint32_t total, const WorldRect *reference,
                          const WorldRect *pathBounds, const FillRecord *fill, int clipped) {
    CGIContext *ctx = gc->cgi;
    const WorldRect &r = *reference;
    const int32_t angle = fill->fountain.angle;
    POINT corners[4] = {{r.left, r.bottom}, {r.left, r.top}, {r.right, r.top}, {r.right, r.bottom}};
    const int32_t cx = GeoSaturate((int64_t(r.left) + r.right) / 2), cy = GeoSaturate((int64_t(r.bottom) + r.top) / 2);
    AffineMatrix back;
    MtxIdentity(&back);
    MtxRotateAbout(&back, -angle, cx, cy);
    MtxTransformPoints(corners, &back, 4);
    WorldRect F, P;
    MtxBoundsOfPoints(corners, 4, &F);
    // At least four, as the corners of the path's bounds stand in when no points are given.
    const uint32_t n = total > 4 ? total : 4;
    POINT *rotated = new (std::nothrow) POINT[n];
    if (!rotated) return 0;
    if (points && total > 0) {
        std::memcpy(rotated, points, sizeof(POINT) * total);
    } else {
        const WorldRect &b = *pathBounds;
        rotated[0] = {b.left, b.bottom};
        rotated[1] = {b.left, b.top};
        rotated[2] = {b.right, b.top};
        rotated[3] = {b.right, b.bottom};
    }
    const int used = points && total > 0 ? static_cast<int>(total) : 4;
    MtxTransformPoints(rotated, &back, used);
    MtxBoundsOfPoints(rotated, used, &P);
    delete[] rotated;
    // Bounds are {least x, greatest y, greatest x, least y}; widened by one unit.
    F.left -= 1, F.right += 1, F.top += 1, F.bottom -= 1;
    P.left -= 1, P.right += 1, P.top += 1, P.bottom -= 1;
    const double w = std::max<double>(1.0, double(F.right) - F.left);
    // The path's extent in thousandths of the frame's width, with the end rounded up by one so
    // that a band at the border is drawn rather than missed. A frame from 0 to 2000 and a path
    // from 500 to 1000 give 250 and 501.
    const int s = std::clamp(GeoTruncate((double(P.left) - F.left) / w * 1000), 0, 1000);
    const int e = std::clamp(GeoTruncate((double(P.right) - F.left) / w * 1000) + 1, 1, 1000);
    POINT q[4] = {{F.left, P.bottom}, {F.left, P.top}, {F.right, P.top}, {F.right, P.bottom}};
    AffineMatrix forth;
    MtxIdentity(&forth);
    MtxRotateAbout(&forth, angle, cx, cy);
    MtxTransformPoints(q, &forth, 4);

    // Thousandths of the width filled with a plain end colour on each side: edgePad 10 gives 100,
    // leaving 800 for the bands.
    const int pad = std::clamp(10 * int(fill->fountain.edgePad), 0, 1000);
    auto offset = [&](const POINT &from, const POINT &to) {
        return POINT{GeoTruncate((double(to.x) - from.x) * pad * 0.001), GeoTruncate((double(to.y) - from.y) * pad * 0.001)};
    };
    const POINT ob = offset(q[0], q[3]), ot = offset(q[1], q[2]);
    const POINT b0 = {q[0].x + ob.x, q[0].y + ob.y}, t0 = {q[1].x + ot.x, q[1].y + ot.y};
    // What remains of the bottom edge, and below of the top edge, between the two pads. 64 bits
    // also keep the later product with the band number from overflowing.
    const int64_t ebx = int64_t(q[3].x) - q[0].x - 2 * int64_t(ob.x), eby = int64_t(q[3].y) - q[0].y - 2 * int64_t(ob.y);
    const int64_t etx = int64_t(q[2].x) - q[1].x - 2 * int64_t(ot.x), ety = int64_t(q[2].y) - q[1].y - 2 * int64_t(ot.y);
    int bands = BandCount(gc, fill);
    bands = Limit(bands, DeviceLength(ctx, b0, {GeoSaturate(b0.x + ebx), GeoSaturate(b0.y + eby)}));
    Blend blend;
    if (!blend.Build(gc, fill, bands)) return 0;
    Frame frame(gc, clipped);
    // The pad before the first band, skipped when the path begins beyond it. With no pad the
    // polygon has no width.
    if (s <= pad) {
        const POINT poly[5] = {q[0], q[1], t0, b0, q[0]};
        if (!GduFillBandPolygon(gc, poly, 5, blend.At(0))) return 0;
    }
    POINT pb = b0, pt = t0;
    for (int i = 1; i <= bands; ++i) {
        // Each boundary is worked out from the start of the edge, not from the previous one, so
        // truncation does not build up and the last boundary falls exactly at the far pad.
        const POINT nb = {GeoSaturate(b0.x + ebx * i / bands), GeoSaturate(b0.y + eby * i / bands)};
        const POINT nt = {GeoSaturate(t0.x + etx * i / bands), GeoSaturate(t0.y + ety * i / bands)};
        // The band's span on the same scale as s and e: with pad 100 and 4 bands, band 1 covers
        // 100 to 300 and band 4 covers 700 to 900.
        const int endPos = (1000 - 2 * pad) * i / bands + pad;
        const int startPos = (1000 - 2 * pad) * (i - 1) / bands + pad;
        if (endPos >= s && startPos <= e) {
            const POINT poly[5] = {pb, pt, nt, nb, pb};
            if (!GduFillBandPolygon(gc, poly, 5, blend.At(i - 1))) return 0;
        }
        // Moves on for skipped bands too; otherwise the first band drawn after a gap would stretch
        // back over it.
        pb = nb;
        pt = nt;
    }
    if (1000 - pad <= e) {
        const POINT poly[5] = {pb, pt, q[2], q[3], pb};
        if (!GduFillBandPolygon(gc, poly, 5, blend.At(bands - 1))) return 0;
    }
    return 1;
}

int GduDrawRadialFountain(UdxDeviceOptions *gc, const WorldRect *reference, const WorldRect *,
                          const FillRecord *fill, int clipped) {
    std::vector<POINT> block;
    try {
        block.resize(kCirclePoints);
    } catch (const std::bad_alloc &) {
        return 0;
    }
    const Centre c = CentreOf(reference, fill, false);
    // The distance to the farthest corner, so the outermost ring reaches the whole reference
    // rectangle wherever the centre lies.
    const int32_t R = GeoTruncate(std::hypot(c.hx, c.hy));
    // The banded radius after the edge pad is taken off. The first ring still starts at R and so
    // absorbs the pad: with R 1000, edgePad 10 and 4 bands, R1 is 800 and the inner radii are 600,
    // 400, 200 and 0.
    const int32_t R1 = std::clamp(R - GeoTruncate(2.0 * fill->fountain.edgePad * R * 0.01), 0, R);
    const Rings rings = RingsFor(gc, fill, R, clipped);
    const int bands = rings.bands;
    const bool snap = rings.snap;
    const int32_t pixel = rings.pixel;
    Blend blend;
    if (!blend.Build(gc, fill, bands)) return 0;
    Frame frame(gc, clipped);
    int32_t outer = R;
    for (int i = 1; i <= bands; ++i) {
        const int32_t inner = R1 - GeoTruncate(double(i) * R1 / bands);
        const int32_t radius = GeoSaturate(int64_t(outer) + pixel);
        // The width grows by the same overlap as the radius, so the inner edge stays put and only
        // the outer one reaches over the previous ring. The last band has inner radius 0 and comes
        // out as a disc.
        const int32_t width = snap ? radius : GeoSaturate(int64_t(outer) - inner + pixel);
        const int n = GduMakeCirclePolygon(gc, block.data(), radius, width, c.x, c.y);
        if (n > 2 && !GduFillBandPolygon(gc, block.data(), n, blend.At(i - 1))) return 0;
        outer = inner;
    }
    return 1;
}

// Sweeps wedges over half a turn and draws each with its mirror image through the centre, so the
// colours run symmetrically from the last one, in the fountain's direction, to the first one
// opposite. A single band draws nothing and still returns 1.
int GduDrawConicalFountain(UdxDeviceOptions *gc, const WorldRect *reference, const WorldRect *,
                           const FillRecord *fill, int clipped) {
    const Centre c = CentreOf(reference, fill, false);
    const int32_t radius = GeoTruncate(std::hypot(c.hx, c.hy) + 1);
    const int bands = BandCount(gc, fill);
    const int32_t angle = fill->fountain.angle;
    Blend blend;
    if (!blend.Build(gc, fill, bands)) return 0;
    if (bands < 2) return 1;
    Frame frame(gc, clipped);
    auto mirror = [&](const POINT &p) { return POINT{GeoSaturate(2 * int64_t(c.x) - p.x), GeoSaturate(2 * int64_t(c.y) - p.y)}; };
    // Two bands would make one wedge of 180 degrees, whose half angle has no usable tangent, so
    // two half squares split through the centre are drawn instead.
    if (bands == 2) {
        const int32_t l = GeoSaturate(int64_t(c.x) - radius), r = GeoSaturate(int64_t(c.x) + radius);
        const int32_t b = GeoSaturate(int64_t(c.y) - radius), t = GeoSaturate(int64_t(c.y) + radius);
        POINT toward[5] = {{c.x, b}, {c.x, t}, {r, t}, {r, b}, {c.x, b}};
        POINT away[5] = {{l, b}, {l, t}, {c.x, t}, {c.x, b}, {l, b}};
        AffineMatrix m;
        MtxIdentity(&m);
        MtxRotateAbout(&m, angle, c.x, c.y);
        MtxTransformPoints(toward, &m, 5);
        MtxTransformPoints(away, &m, 5);
        return GduFillBandPolygon(gc, toward, 5, blend.At(1)) && GduFillBandPolygon(gc, away, 5, blend.At(0)) ? 1 : 0;
    }
    const int32_t a = 180000000 / (bands - 1);
    // Places the outer corners so that each wedge's far side is at distance radius from the centre
    // at its nearest; corners on the circle itself would leave the chords short. For 5 bands the
    // wedge is 45 degrees and h is tan(22.5) times the radius.
    const int32_t h = GeoTruncate(std::tan(a * 0.5 * 1e-6 * kRad) * radius);
    const POINT edge = {GeoSaturate(int64_t(c.x) + radius), GeoSaturate(int64_t(c.y) + h)};
    const POINT p0 = Rotated(edge, angle, c.x, c.y);
    POINT previous = p0;
    const POINT centre = {c.x, c.y};
    for (int i = 1; i <= bands - 1; ++i) {
        // The last wedge ends at the mirrored start point, because the division may leave a
        // remainder: 8 bands give 25714285, and seven of those fall 5 short of the half turn. The
        // sum is taken in 64 bits and reduced before it is narrowed.
        const POINT next = i == bands - 1 ? mirror(p0) : Rotated(edge, static_cast<int32_t>((int64_t(angle) + int64_t(i) * a) % 360000000), c.x, c.y);
        const POINT tri[4] = {centre, previous, next, centre};
        const POINT opp[4] = {centre, mirror(previous), mirror(next), centre};
        // For 5 bands the wedges at 45, 90, 135 and 180 degrees from the fountain's angle take
        // colours 3, 2, 1 and 0, and their opposites 1, 2, 3 and 4.
        if (!GduFillBandPolygon(gc, tri, 4, blend.At(bands - 1 - i)) || !GduFillBandPolygon(gc, opp, 4, blend.At(i)))
            return 0;
        previous = next;
    }
    return 1;
}

int GduDrawSquareFountain(UdxDeviceOptions *gc, const WorldRect *reference, const WorldRect *,
                          const FillRecord *fill, int clipped) {
    const Centre c = CentreOf(reference, fill, true);
    // A square looks the same after a quarter turn, so only the remainder matters; negative angles
    // are brought into the same range.
    int64_t t = fill->fountain.angle % 90000000;
    if (t < 0) t += 90000000;
    double half;
    if (t == 0) {
        half = std::max(c.hx, c.hy);
    } else {
        const double d = std::hypot(c.hx, c.hy), phi = std::atan2(c.hy, c.hx), T = t * 0.000001;
        // Projects the farthest corner onto the turned square's axes and keeps the longer
        // projection, the second angle standing for the corner mirrored across the x axis. Half
        // extents of 100 and 100 at 45 degrees give 141.
        half = std::trunc(d * std::cos(std::min(std::fabs(phi - T * kRad), std::fabs(phi - (90 - T) * kRad))));
    }
    const int32_t H = GeoTruncate(half);
    const int32_t S1 = std::clamp(H - GeoTruncate(double(fill->fountain.edgePad) * H * 0.02), 0, H);
    const Rings rings = RingsFor(gc, fill, H, clipped);
    Blend blend;
    if (!blend.Build(gc, fill, rings.bands)) return 0;
    Frame frame(gc, clipped);
    double current = H;
    for (int i = 1; i <= rings.bands; ++i) {
        const double next = std::trunc(S1 - double(i) * S1 / rings.bands);
        double corners[8];
        // Holds two clipped squares of at most 9 points each, the outer and the inner one.
        POINT poly[20];
        CornersD(c.X, c.Y, current + rings.pixel, corners);
        TransformDoublePoints(corners, 4, fill->fountain.angle, c.X, c.Y);
        int n = GduClipQuadToRange(corners, poly);
        // Stacked squares need no hole, and neither does the last band, which reaches the centre.
        if (!rings.snap && i < rings.bands) {
            // The inner square runs the other way round, so the ring holds under both fill rules.
            CornersD(c.X, c.Y, next - rings.pixel, corners);
            std::swap(corners[2], corners[6]);
            std::swap(corners[3], corners[7]);
            TransformDoublePoints(corners, 4, fill->fountain.angle, c.X, c.Y);
            n += GduClipQuadToRange(corners, poly + n);
        }
        if (n > 2 && !GduFillBandPolygon(gc, poly, n, blend.At(i - 1))) return 0;
        current = next;
    }
    return 1;
}
