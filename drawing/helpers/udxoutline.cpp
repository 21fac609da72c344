// Outlines drawn through a device's own operations.
#include "drawing/helpers/udxoutline.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "drawing/helpers/udxgdu.h"
#include "graphics/geometry/geometry.h"
#include "drawing/drawing.h"
#include "base/base.h"

namespace {

// The low three bits of an outline's flags hold its kind. An outline of KIND_NONE draws nothing
// and has no reach.
enum { KIND_NONE = 1, KIND_SOLID = 2 };
// LINE_CHUNK is the largest number of points DrawThin hands the device in one polyline.
enum { POINT_BUFFER_BYTES = 40000, LINE_CHUNK = 4000, CURVE_CHUNK = 3968 };

// The stroke reads this bit on a figure's last node, while an arrowhead record's figures are
// tested on their first.
inline bool IsClosed(uint8_t node) { return (node & 0x08) != 0; }
// Either of the two bits is enough. A smooth node gets a wedge instead of a join in the wide
// stroke.
inline bool IsSmooth(uint8_t node) { return (node & 0x30) != 0; }

// The truncated length times 16, as the stroke measures vectors.
int64_t Length16(POINT v) {
    // Truncation comes before the multiplication, so the result is a multiple of 16 and a vector
    // shorter than one unit measures 0. A vector of 10, 10 is 14.14 long and gives 14 * 16 = 224.
    // The squares are taken in double because they would overflow 32 bits.
    return static_cast<int64_t>(std::sqrt(static_cast<double>(v.x) * v.x + static_cast<double>(v.y) * v.y)) * 16;
}

// A segment's half-width offset: into nib space, the normal of length 256, back.
POINT HalfWidthNormal(POINT v, const AffineMatrix &n, const AffineMatrix &s) {
    // The normal is perpendicular in nib space, where the pen is round, and the way back through s
    // gives it the real pen's shape. A stretched or turned nib thus yields a different width for
    // each direction. Callers add the offset for one edge of the line and subtract it for the
    // other.
    MtxTransformPoints(&v, &n, 1);
    GduNibNormals(&v, 1);
    MtxTransformPoints(&v, &s, 1);
    return v;
}

// One figure after flattening: its points, which of them are corners that take a join,
// and whether its first and last segments are lines.
struct Figure {
    std::vector<POINT> points;
    // Runs parallel to points, so the two must grow together. The first entry is 0, because the
    // closing corner is handled apart by DrawWide.
    std::vector<uint8_t> corner;
    bool closed = false;
    bool firstIsLine = true, lastIsLine = true;
    int start = 0, end = 0;  // node range in the path
};

// What one UdxDrawOutline call shares with its helpers. The outline and the device are borrowed
// for the length of that call. The dash lengths carry the same factor of 16 as Length16, and their
// number is even: even indexes are drawn, odd ones are gaps.
struct Stroke {
    UdxDevice *device;
    const OutlineRecord *o;
    ClrColor color;
    AffineMatrix n, s;
    int32_t flattening, miter;
    bool wide;
    std::vector<int64_t> dashes;  // element lengths, empty when undashed
};

// Long runs go out in pieces that share their boundary point, or a gap would show between them.
// With 5000 points the first piece takes points 0 to 3999 and the second takes 3999 to 4999, after
// which one point is left and the loop ends.
void DrawThin(Stroke &k, const std::vector<POINT> &run) {
    if (run.size() < 2) return;
    size_t at = 0;
    while (at + 1 < run.size()) {
        const size_t n = std::min<size_t>(LINE_CHUNK, run.size() - at);
        k.device->DrawPolyline(run.data() + at, static_cast<int>(n), &k.color);
        at += n - 1;
    }
}

// Fewer than three points enclose no area, so a cap or join that yields none simply draws nothing.
void FillPolygon(Stroke &k, const POINT *points, int count) {
    if (count >= 3) k.device->FillPolygon(points, count, &k.color);
}

// The neighbour gives the cap its direction, and a coincident one gives none.
void AddCap(Stroke &k, POINT end, POINT neighbour) {
    if (MtxSamePoint(end, neighbour)) return;
    POINT out[40];
    const int c = UdxOutlineCap(k.device, k.o->cap, &end, &neighbour, &k.n, &k.s, out, k.flattening);
    FillPolygon(k, out, c);
}

// The wide pen along a run: one quadrilateral per segment, joins at corners (the
// closing corner too for a closed run), wedges between the fragments of a flattened curve
// and caps at open ends.
void DrawWide(Stroke &k, const std::vector<POINT> &run, const std::vector<uint8_t> &corner, bool closed, bool caps) {
    // Repeated points are merged first, since a segment without length has no normal. If one of
    // the merged points was a corner the kept one becomes a corner, so the join is not lost.
    std::vector<POINT> pts;
    std::vector<uint8_t> isCorner;
    for (size_t i = 0; i < run.size(); ++i) {
        if (!pts.empty() && MtxSamePoint(pts.back(), run[i])) {
            if (corner[i]) isCorner.back() = 1;
            continue;
        }
        pts.push_back(run[i]);
        isCorner.push_back(corner[i]);
    }
    if (pts.size() == 1 && caps) {
        // A zero-length dash: only its caps, turned along x.
        const POINT p = pts[0];
        AddCap(k, p, POINT{p.x - 256, p.y});
        AddCap(k, p, POINT{p.x + 256, p.y});
        return;
    }
    // Left with a single point and no caps to draw, the run has nothing to show.
    const size_t m = pts.size();
    if (m < 2) return;
    for (size_t i = 0; i + 1 < m; ++i) {
        const POINT nv = HalfWidthNormal(MtxPointSub(pts[i + 1], pts[i]), k.n, k.s);
        // The corners go round the segment, along one edge and back along the other, so the
        // outline of the quadrilateral does not cross itself.
        const POINT quad[4] = {MtxPointAdd(pts[i], nv), MtxPointAdd(pts[i + 1], nv),
                               MtxPointSub(pts[i + 1], nv), MtxPointSub(pts[i], nv)};
        FillPolygon(k, quad, 4);
    }
    auto joinAt = [&](POINT prev, POINT at, POINT next, bool isCornerNode) {
        if (isCornerNode) {
            POINT out[41];
            // The corner point leads the polygon and the join's own points follow it, which is why
            // the array has one place more than the 40 left for the join.
            out[0] = at;
            const int c = UdxOutlineJoin(k.device, k.o->join, &prev, &at, &next, &k.n, &k.s, out + 1, k.flattening,
                                         k.miter);
            if (c > 0) FillPolygon(k, out, c + 1);
        } else {
            const POINT a = HalfWidthNormal(MtxPointSub(at, prev), k.n, k.s),
                        b = HalfWidthNormal(MtxPointSub(next, at), k.n, k.s);
            // A wedge is filled on both sides of the line. The one on the inside of the turn falls
            // on ink the two quadrilaterals already laid, so the direction of the turn need not be
            // worked out.
            const POINT left[3] = {at, MtxPointAdd(at, a), MtxPointAdd(at, b)},
                        right[3] = {at, MtxPointSub(at, a), MtxPointSub(at, b)};
            FillPolygon(k, left, 3);
            FillPolygon(k, right, 3);
        }
    };
    for (size_t i = 1; i + 1 < m; ++i) joinAt(pts[i - 1], pts[i], pts[i + 1], isCorner[i] != 0);
    // In a closed run the last point repeats the first, so the closing join runs from the last but
    // one point over the first to the second. It is drawn as a corner whatever the node's smooth
    // bits say.
    if (closed && m > 2 && MtxSamePoint(run.front(), run.back())) joinAt(pts[m - 2], pts[0], pts[1], true);
    if (caps) {
        AddCap(k, pts[0], pts[1]);
        AddCap(k, pts[m - 1], pts[m - 2]);
    }
}

void DrawRun(Stroke &k, const std::vector<POINT> &run, const std::vector<uint8_t> &corner, bool closed, bool caps) {
    if (k.wide)
        DrawWide(k, run, corner, closed, caps);
    else
        DrawThin(k, run);
}

// How far a dash's ink can stray from its centre line, in page units: the pen's reach
// both ways (caps included) and two device pixels for rounding.
int64_t DashMargin(const Stroke &k) {
    // For a reach of 2540 this gives 5081, before the device pixels are added. If the device
    // cannot convert its units, the margin stays at that figure.
    int64_t margin = 2 * static_cast<int64_t>(UdxOutlineReach(k.o)) + 1;
    const POINT probe[2] = {{0, 0}, {2, 2}};
    POINT page[2] = {};
    // Subtracting the first point removes the offset of the device's origin and leaves the size
    // alone.
    if (k.device->FromDeviceUnits(2, probe, page))
        margin += std::max(std::abs(static_cast<int64_t>(page[1].x) - page[0].x),
                           std::abs(static_cast<int64_t>(page[1].y) - page[0].y));
    return margin;
}

// The page units one device pixel spans (the longer axis); 0 when the device cannot say.
int64_t DevicePixelSpan(UdxDevice *device) {
    // Measuring 4096 pixels at once spreads the rounding of the page coordinates over all of them.
    // If they span 10837333 units, one pixel is 2645.83 and the result 2646. The length is taken
    // with hypot so that a rotated mapping measures correctly too.
    const int k = 1 << 12;
    const POINT probe[3] = {{0, 0}, {k, 0}, {0, k}};
    POINT page[3] = {};
    if (!device->FromDeviceUnits(3, probe, page)) return 0;
    double span = 0;
    for (int i = 1; i < 3; ++i)
        span = std::max(span, std::hypot(static_cast<double>(page[i].x) - page[0].x,
                                         static_cast<double>(page[i].y) - page[0].y) / k);
    // Adding a half rounds to the nearest unit, and the upper bound is applied before the
    // conversion to an integer.
    return static_cast<int64_t>(std::min(span + 0.5, 1e9));
}

// The page units a hairline's dash element counts in. A pen narrower than a pixel is
// drawn a pixel wide and dashes in that pixel: the device's own where it has the pixels
// it is looked at in (the screen, a raster); on paper and in the preview, which show a
// layout made on the screen, one screen pixel at 100 %, or a printer's pixels would make
// dashes a third of the view's that read as a solid line.
int64_t HairlineDashUnit(UdxDevice *device) {
    if (device->QueryCapability(UDX_CAP_PIXEL_DASHES, nullptr)) return DevicePixelSpan(device);
    HDC screen = GetDC(nullptr);
    const int dpi = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
    if (screen) ReleaseDC(nullptr, screen);
    // The page has 254000 units to the inch. At 96 dots per inch, also assumed when no screen
    // resolution is found, a pixel is 2645 units after integer division.
    return 254000 / (dpi > 0 ? dpi : 96);
}

// Whether the stretch of a - b between the fractions t0 and t1, widened by the margin,
// can show on the device.
bool StretchVisible(UdxDevice *device, POINT a, POINT b, double t0, double t1, int64_t margin) {
    const double x0 = a.x + t0 * (b.x - a.x), x1 = a.x + t1 * (b.x - a.x);
    const double y0 = a.y + t0 * (b.y - a.y), y1 = a.y + t1 * (b.y - a.y);
    auto clamp = [](double v) {
        // The bounds are applied while the value is still a double, because converting one outside
        // the 32-bit range is undefined.
        return static_cast<int32_t>(std::min(2147483647.0, std::max(-2147483647.0, std::floor(v))));
    };
    const double m = static_cast<double>(margin);
    // The rectangle is given as left, top, right, bottom with y growing upwards, so the top takes
    // the larger y. The extra 1 on the right and top makes up for the rounding down, which would
    // otherwise shrink the rectangle there.
    const WorldRect r = {clamp(std::min(x0, x1) - m), clamp(std::max(y0, y1) + m + 1), clamp(std::max(x0, x1) + m + 1),
                         clamp(std::min(y0, y1) - m)};
    return device->IsRectVisible(&r) != 0;
}

// Walks the dash pattern along a figure's polyline; the on fragments are drawn. At the start
// of each pattern inside a segment, whole patterns that cannot show are stepped over at
// once, so a huge figure costs about its visible dashes; the split points stay the same.
void DrawDashed(Stroke &k, const Figure &f) {
    // The pattern's position (element, remaining, on) and the fragment being gathered survive from
    // one segment to the next, so a dash can bend round a corner and receive its join there. With
    // dashes of 48 and 32, a segment of length 96 ends its first dash at 48 and the gap at 80. The
    // next dash uses the last 16 and takes its other 32 from the following segment.
    int64_t period = 0;
    for (int64_t d : k.dashes) period += d;
    const int64_t margin = DashMargin(k);
    size_t element = 0;
    int64_t remaining = k.dashes[0];
    std::vector<POINT> fragment;
    std::vector<uint8_t> corner;
    bool on = true;
    fragment.push_back(f.points[0]);
    corner.push_back(0);
    auto flush = [&]() {
        // A gap's fragment holds just its starting point and is thrown away. Dashes are drawn as
        // open runs with caps at both ends, even on a closed figure.
        if (on && !fragment.empty()) DrawRun(k, fragment, corner, false, true);
        fragment.clear();
        corner.clear();
    };
    for (size_t i = 0; i + 1 < f.points.size(); ++i) {
        const POINT a = f.points[i], b = f.points[i + 1];
        POINT v = MtxPointSub(b, a);
        // Lengths along the pattern are measured in nib space, while the split points are
        // interpolated between the page points.
        MtxTransformPoints(&v, &k.n, 1);
        const int64_t length = Length16(v);
        // The length is a divisor below, so a segment that measures 0 has to be passed over.
        if (length == 0) continue;
        int64_t used = 0;
        while (remaining <= length - used) {
            used += remaining;
            const double t = static_cast<double>(used) / static_cast<double>(length);
            const POINT split = {a.x + static_cast<LONG>(t * (b.x - a.x)), a.y + static_cast<LONG>(t * (b.y - a.y))};
            if (on) {
                fragment.push_back(split);
                corner.push_back(0);
            }
            // The fragment must be flushed before on changes, since flush decides by the state of
            // the element that has just ended.
            flush();
            element = (element + 1) % k.dashes.size();
            remaining = k.dashes[element];
            on = element % 2 == 0;
            fragment.push_back(split);
            corner.push_back(0);
            // Skipping starts at the beginning of a pattern so that element and remaining still
            // hold after the jump. It needs at least two whole patterns ahead, because the last is
            // left to the ordinary walk.
            if (element == 0 && period > 0 && length - used >= 2 * period) {
                const double len = static_cast<double>(length);
                auto hidden = [&](int64_t periods) {
                    return !StretchVisible(k.device, a, b, used / len, (used + periods * period) / len, margin);
                };
                // With 1000 left and a period of 80, twelve patterns fit and at most eleven are
                // skipped, which leaves 120 to walk.
                const int64_t most = (length - used) / period - 1;  // the last pattern is walked
                int64_t skip = 0;
                if (hidden(1)) {
                    // Gallop, then halve: the longest run of whole hidden patterns from here.
                    int64_t step = 1;
                    skip = 1;
                    // A longer stretch contains the shorter ones, so once a stretch can show there
                    // is no need to try a longer one. With a limit of 11 and everything hidden,
                    // the gallop reaches 1, 2, 4 and 8, and the halving steps then add 2 and 1 to
                    // arrive at 11.
                    while (skip + step <= most && hidden(skip + step)) {
                        skip += step;
                        step *= 2;
                    }
                    for (step /= 2; step > 0; step /= 2)
                        if (skip + step <= most && hidden(skip + step)) skip += step;
                    skip = std::min(skip, most);
                }
                if (skip > 0) {
                    used += skip * period;
                    const double t = static_cast<double>(used) / static_cast<double>(length);
                    // At this moment the fragment holds just the split point pushed above, which
                    // moves to the start of the first pattern that is walked. The formula is the
                    // same as for an ordinary split, so dashes do not shift with the visible area.
                    fragment.back() = {a.x + static_cast<LONG>(t * (b.x - a.x)), a.y + static_cast<LONG>(t * (b.y - a.y))};
                }
            }
        }
        // What the segment did not use up is charged to the current element, which goes on in the
        // next segment.
        remaining -= length - used;
        if (on) {
            fragment.push_back(b);
            corner.push_back(f.corner[i + 1]);
        }
    }
    // Draws the dash that the end of the figure cuts short.
    flush();
}

// Flattens the figure between nodes [start, end] into its polyline.
bool FlattenFigure(UdxDevice *device, const uint8_t *nodes, const POINT *points, int start, int end,
                   int32_t flattening, Figure *f) {
    // Line nodes are copied and each curve becomes a chain of fragments, of which at most the last
    // ends in a corner. A curve node without its two followers is taken as a line to its own
    // point. The result is false for a figure with fewer than two points, so callers may rely on a
    // first segment after true.
    f->start = start;
    f->end = end;
    f->closed = IsClosed(nodes[end]);
    f->points.push_back(points[start]);
    f->corner.push_back(0);
    bool first = true;
    for (int i = start + 1; i <= end; ++i) {
        const int type = NodeKind(nodes[i]);
        if (type == 1) {
            f->points.push_back(points[i]);
            f->corner.push_back(IsSmooth(nodes[i]) ? 0 : 1);
            if (first) f->firstIsLine = true;
            f->lastIsLine = true;
        } else if (type == 3 && i + 2 <= end) {
            const POINT segment[4] = {points[i - 1], points[i], points[i + 1], points[i + 2]};
            POINT out[40];
            const int fragments = GduFlattenBezier(device, segment, out, flattening);
            for (int j = 1; j <= fragments; ++j) {
                f->points.push_back(out[j]);
                f->corner.push_back(j == fragments && !IsSmooth(nodes[i + 2]) ? 1 : 0);
            }
            // The last fragment is put exactly on the node, so that rounding in the flattening
            // cannot part the curve from the segment after it.
            if (fragments > 0) f->points.back() = points[i + 2];
            if (first) f->firstIsLine = false;
            f->lastIsLine = false;
            i += 2;
        } else {
            f->points.push_back(points[i]);
            f->corner.push_back(1);
            f->lastIsLine = true;
        }
        first = false;
    }
    // A closed figure ends on its first point: that supplies the closing segment, and DrawWide
    // looks for it before it makes the closing join.
    if (f->closed && !MtxSamePoint(f->points.front(), f->points.back())) {
        f->points.push_back(f->points.front());
        f->corner.push_back(1);
    }
    return f->points.size() > 1;
}

// Finds a point that can give an arrowhead its direction, walking forwards with step 1 or
// backwards with -1. From the first of A, A, B it returns B. If all points on the way coincide the
// start point itself comes back, and the direction becomes zero.
POINT NextDistinct(const std::vector<POINT> &pts, size_t from, int step) {
    const POINT p = pts[from];
    for (size_t i = from; i < pts.size(); i += static_cast<size_t>(step)) {
        if (!MtxSamePoint(pts[i], p)) return pts[i];
        // The index is unsigned, so the backward walk must stop at 0 before the step wraps round.
        if (step < 0 && i == 0) break;
    }
    return p;
}

}  // namespace

// The first matrix takes page vectors into nib space and the second brings them back.
// HalfWidthNormal and the arrowheads apply them in that order.
void UdxMakeNibMatrices(const OutlineRecord *outline, AffineMatrix *n, AffineMatrix *s) {
    GduNibMatrices(n, s, outline, 1);
}

// Returns the number of points written to out, for which AddCap provides 40 places.
int UdxOutlineCap(UdxDevice *, int cap, const POINT *end, const POINT *neighbour, const AffineMatrix *n,
                  const AffineMatrix *s, POINT *out, int32_t flattening) {
    return GduLineCap(nullptr, cap, end, neighbour, n, s, out, flattening);
}

// Returns the number of points written to out. DrawWide puts the corner point in front of them to
// complete the polygon.
int UdxOutlineJoin(UdxDevice *, int join, const POINT *previous, const POINT *corner, const POINT *next,
                   const AffineMatrix *n, const AffineMatrix *s, POINT *out, int32_t flattening, int32_t miterLimit) {
    return GduLineJoin(nullptr, join, previous, corner, next, n, s, out, flattening, miterLimit);
}

// Values below 64 start a figure and larger ones continue it. The nodes 0, 64, 64 make an open
// figure and give 1, while 0, 64, 72 carry the closed bit on the last node and give 0. A lone
// starting node has no segment and does not count.
int UdxHasOpenSegment(int count, const uint8_t *nodes) {
    if (!nodes) return 0;
    for (int i = 0; i + 1 < count; ++i)
        if (nodes[i] < 64 && !IsClosed(nodes[i]) && nodes[i + 1] >= 64) {
            // The figure must not be closed at its end either.
            int j = i + 1;
            while (j + 1 < count && nodes[j + 1] >= 64) ++j;
            if (!IsClosed(nodes[j])) return 1;
        }
    return 0;
}

// Measures the nib along both axes, and one of them reaching the limit is enough. A width of 2000
// with a stretch of 50 is probed as 1000 across and 2000 up. A limit of -1 takes the device's
// native limit and measures in device units, or uses 8 page units without a device.
int UdxPenIsWide(UdxDevice *device, int limit, const OutlineRecord *outline) {
    if (!outline || (outline->flags & 7) == KIND_NONE) return 0;
    POINT p[3] = {{0, 0}, {static_cast<LONG>(static_cast<int64_t>(outline->stretch) * outline->width / 100), 0},
                  {0, outline->width}};
    if (outline->flags & OUTLINE_NIB_TRANSFORMED) MtxTransformPoints(p, &outline->transform, 3);
    if (limit == -1) {
        limit = 8;
        if (device) {
            POINT d[3];
            device->ToDeviceUnits(3, p, d);
            std::memcpy(p, d, sizeof p);
            limit = device->GetNativePenLimit();
        }
    }
    for (int i = 1; i < 3; ++i) {
        const double dist = std::hypot(static_cast<double>(p[i].x - p[0].x), static_cast<double>(p[i].y - p[0].y));
        // Up to a limit of 1 the pen must exceed it, so a pen exactly one unit wide stays thin.
        // Above that, reaching the limit already makes it wide.
        if (limit > 1 ? dist >= limit : dist > limit) return 1;
    }
    return 0;
}

int32_t UdxOutlineReach(const OutlineRecord *outline) {
    if (!outline || (outline->flags & 7) == KIND_NONE) return 0;
    int64_t w = outline->width;
    // A stretch of 100 or less is ignored, since the nib still has its full width along the other
    // axis. A width of 1000 stretched to 150 reaches 1500.
    if (outline->stretch > 100) w = w * outline->stretch / 100;
    if (outline->flags & OUTLINE_NIB_TRANSFORMED) {
        // A transformed nib is measured by its diagonal: a width of 1000 under an identity
        // transform gives 1414. The difference of the two points drops the transform's
        // translation.
        POINT p[2] = {{0, 0}, {static_cast<LONG>(w), static_cast<LONG>(w)}};
        MtxTransformPoints(p, &outline->transform, 2);
        return static_cast<int32_t>(std::hypot(static_cast<double>(p[1].x - p[0].x), static_cast<double>(p[1].y - p[0].y)));
    }
    return static_cast<int32_t>(w);
}

int UdxTintOutline(const OutlineRecord *source, OutlineRecord *destination, const ClrChain *chain) {
    if (!source || !destination) return 0;
    // The colour is saved first, so the chain reads an unchanged input even when source and
    // destination are the same record.
    const ClrColor color = source->color;
    if (source != destination) std::memcpy(destination, source, sizeof *destination);
    if (chain) ClrChainApplyColor(const_cast<ClrChain *>(chain), &color, &destination->color);
    return 1;
}

int UdxConvertOutlineColors(const OutlineRecord *source, OutlineRecord *destination, const ClrChain *chain) {
    return UdxTintOutline(source, destination, chain);
}

int UdxTransformOutlineNib(const OutlineRecord *source, OutlineRecord *destination, const AffineMatrix *matrix) {
    if (!source || !destination) return 0;
    if (source != destination) std::memcpy(destination, source, sizeof *destination);
    if ((destination->flags & 7) == KIND_NONE || !matrix) return 1;
    // Until the flag is set the transform field is not in use, so it starts from identity. Once
    // set, further matrices are added to the one already there, and repeated calls accumulate.
    if (!(destination->flags & OUTLINE_NIB_TRANSFORMED)) MtxIdentity(&destination->transform);
    destination->flags |= OUTLINE_NIB_TRANSFORMED;
    MtxConcat(&destination->transform, matrix);
    return 1;
}

// Draws the head from the record behind the handle, scaled to the pen's width and turned along
// direction, which points out of the line. It may move *end back to make room, so the line itself
// must be stroked afterwards. The record stays locked until the end because the nodes are read in
// place.
void UdxDrawArrowhead(UdxDevice *device, uint32_t arrow, const POINT *neighbour, POINT *end, const POINT *direction,
                      int keepEnd, const AffineMatrix *n, const AffineMatrix *s, const ClrColor *color, int endCode,
                      int32_t flattening) {
    if (!arrow || !end || !direction) return;
    const uint8_t *record = static_cast<const uint8_t *>(MemLock(arrow, 0));
    if (!record) return;
    const int count = GduArrowheadCheck(record, MemGetSize(arrow));
    const uint8_t *nodes = nullptr;
    const POINT *inRecord = nullptr;
    if (count <= 0 || !GduArrowheadData(record, &nodes, &inRecord)) {
        MemUnlock(arrow);
        return;
    }
    // The record's points mostly lie off a 4-byte boundary: read them into a copy.
    std::vector<POINT> points(static_cast<size_t>(count));
    std::memcpy(points.data(), inRecord, sizeof(POINT) * count);
    int32_t length;
    std::memcpy(&length, record, 4);
    POINT d = *direction;
    // Without a direction the head points along positive x.
    if (d.x == 0 && d.y == 0) d = {254000, 0};
    // The pen's width across the line.
    POINT q = d;
    MtxTransformPoints(&q, n, 1);
    GduNibNormals(&q, 1);
    MtxTransformPoints(&q, s, 1);
    const int64_t L = static_cast<int64_t>(std::sqrt(static_cast<double>(d.x) * d.x + static_cast<double>(d.y) * d.y)) * 16;
    int64_t W;
    bool thin;
    if (L == 0) {
        W = 127000;
        thin = false;
    } else {
        // The cross product divided by the length of d is the half width across the line. L
        // already holds a factor of 16, so 32 / 16 doubles it to the full width: a half width of
        // 500 gives 1000.
        W = std::llround(std::fabs(32.0 * (static_cast<double>(q.y) * d.x - static_cast<double>(q.x) * d.y) / L));
        if (!device) {
            thin = W < 8;
        } else {
            const POINT probe[2] = {{0, 0}, {static_cast<LONG>(W), static_cast<LONG>(W)}};
            POINT dev[2];
            device->ToDeviceUnits(2, probe, dev);
            // Thin means under two device pixels along either axis. This is decided before the
            // limits below are applied, so a hairline still counts as thin although its head is
            // sized for a wider pen.
            thin = std::abs(dev[1].x - dev[0].x) < 2 || std::abs(dev[1].y - dev[0].y) < 2;
        }
    }
    W = std::min<int64_t>(std::max<int64_t>(W, 3556), 127000);
    // In the record 127000 units stand for one pen width. A head length of 254000 with a pen of
    // 12700 makes 25400 page units, kept here times 16 to match L.
    const int64_t sLen = static_cast<int64_t>(length) * W * 16 / 127000;
    const int64_t Ld = L ? L : 16;
    const POINT o = {static_cast<LONG>(sLen * d.x / Ld), static_cast<LONG>(sLen * d.y / Ld)};
    POINT anchor;
    const POINT back = neighbour ? MtxPointSub(*neighbour, *end) : POINT{0, 0};
    const int64_t reach =
        static_cast<int64_t>(std::sqrt(static_cast<double>(back.x) * back.x + static_cast<double>(back.y) * back.y)) * 16;
    // If the path's neighbouring point is far enough away, the head is anchored at the original
    // end and the line is shortened by the head's length. Otherwise the line keeps its end and the
    // head is placed beyond it.
    if (!keepEnd && reach >= sLen) {
        anchor = *end;
        *end = MtxPointSub(*end, o);
    } else {
        anchor = MtxPointAdd(*end, o);
    }
    const float g = static_cast<float>(W) / 127000.0f;
    AffineMatrix m;
    MtxIdentity(&m);
    // At the start of a line the outward direction is opposite to the path's, which would swap the
    // sides of an uneven head. Negating the y scale keeps them on the same side as at the end.
    MtxScaleAbout(&m, g, endCode == UDX_ARROW_START ? -g : g, 0, 0);
    // The rotation is passed in millionths of a degree, so a direction straight up gives 90000000.
    const double angle = std::atan2(static_cast<double>(d.y), static_cast<double>(d.x)) * 1e6 * 57.29577951308329;
    MtxRotate(&m, static_cast<int32_t>(std::llround(angle)));
    MtxTranslate(&m, anchor.x, anchor.y);

    std::vector<POINT> polygon;
    // Transforms the gathered points in place and then empties the list, so no point passes
    // through the matrix twice.
    auto flushPolygon = [&]() {
        if (polygon.size() > 2) {
            MtxTransformPoints(polygon.data(), &m, static_cast<int>(polygon.size()));
            device->FillPolygon(polygon.data(), static_cast<int>(polygon.size()), color);
        }
        polygon.clear();
    };
    AffineMatrix nibId;
    MtxIdentity(&nibId);
    for (int i = 0; i < count;) {
        const bool closed = IsClosed(nodes[i]);
        std::vector<POINT> fig{points[i]};
        int j = i + 1;
        while (j < count && NodeKind(nodes[j]) != 0) {
            if (NodeKind(nodes[j]) >= 2 && j + 2 < count) {
                const POINT seg[4] = {fig.back(), points[j], points[j + 1], points[j + 2]};
                POINT out[40];
                const int fragments = GduFlattenBezier(device, seg, out, flattening);
                for (int p = 1; p <= fragments; ++p) fig.push_back(out[p]);
                j += 3;
            } else {
                fig.push_back(points[j]);
                ++j;
            }
        }
        if (closed) {
            // Closed figures are chained into one polygon through the origin, so that inner
            // outlines are filled together with outer ones. Where a figure ends on its first
            // point, the edges to and from the origin coincide and enclose nothing.
            if (polygon.empty()) polygon.push_back({0, 0});
            polygon.insert(polygon.end(), fig.begin(), fig.end());
            polygon.push_back({0, 0});
        } else {
            // Closed figures gathered so far are painted before the open one, which keeps the
            // record's order.
            flushPolygon();
            if (thin) {
                MtxTransformPoints(fig.data(), &m, static_cast<int>(fig.size()));
                if (fig.size() > 1) device->DrawPolyline(fig.data(), static_cast<int>(fig.size()), color);
            } else {
                for (size_t p = 0; p + 1 < fig.size(); ++p) {
                    POINT v = MtxPointSub(fig[p + 1], fig[p]);
                    const int64_t lv = static_cast<int64_t>(std::hypot(static_cast<double>(v.x), static_cast<double>(v.y)));
                    if (lv == 0) continue;
                    // A normal of 63500 to each side makes the bar 127000 wide, which the matrix
                    // scales to the pen's width. For a vector of 0, 1000 the offset is 63500, 0.
                    const POINT nv = {static_cast<LONG>(63500LL * v.y / lv), static_cast<LONG>(-63500LL * v.x / lv)};
                    POINT quad[4] = {MtxPointAdd(fig[p], nv), MtxPointAdd(fig[p + 1], nv),
                                     MtxPointSub(fig[p + 1], nv), MtxPointSub(fig[p], nv)};
                    MtxTransformPoints(quad, &m, 4);
                    device->FillPolygon(quad, 4, color);
                }
            }
        }
        i = j;
    }
    flushPolygon();
    MemUnlock(arrow);
}

// Strokes a path figure by figure: each is flattened, given its arrowheads if open, then drawn
// dashed or whole. The result is 1 on success and also when there is nothing to draw, and 0 when
// the device's own stroke fails or memory runs out.
int UdxDrawOutline(UdxDevice *device, const uint8_t *nodes, const POINT *points, int count,
                   const OutlineRecord *outline, int32_t flattening, int32_t miterLimit) {
    if (!device || !outline || (outline->flags & 7) == KIND_NONE || count < 1 || !nodes || !points) return 1;
    Stroke k;
    k.device = device;
    k.o = outline;
    k.color = outline->color;
    k.flattening = flattening;
    k.miter = miterLimit;
    k.wide = UdxPenIsWide(device, -1, outline) != 0;
    const bool arrows = outline->startArrow || outline->endArrow;
    // A thin solid outline is left to the device in one call. Arrowheads prevent this just when
    // the path has an open figure to carry them.
    if (!k.wide && (outline->flags & 7) == KIND_SOLID && (!arrows || !UdxHasOpenSegment(count, nodes)))
        return device->StrokePath(points, nodes, count, &k.color) == 0 ? 1 : 0;

    // The point buffer the stroke works in.
    MemHandle buffer = 0;
    void *address = nullptr;
    if (!MemAllocLock(&buffer, &address, POINT_BUFFER_BYTES)) return 0;
    UdxMakeNibMatrices(outline, &k.n, &k.s);
    if ((outline->flags & OUTLINE_DASHED) && outline->dashCount >= 1 && outline->dashCount <= 10) {
        bool any = false;
        for (int i = 0; i < outline->dashCount; ++i) any = any || outline->dashes[i] != 0;
        // A pattern of zeros alone is drawn undashed, since DrawDashed could not advance through
        // it.
        if (any) {
            // Elements count in pen widths, and a hairline is drawn a pixel wide: its dashes
            // too are measured in pixels, or they would be too short to show.
            const int64_t width = std::max<int64_t>(outline->width, HairlineDashUnit(device));
            for (int i = 0; i < outline->dashCount; ++i)
                k.dashes.push_back(static_cast<int64_t>(outline->dashes[i]) * width * 16);
            // An odd count alternates: the pattern runs twice so on and off swap.
            if (k.dashes.size() % 2) k.dashes.insert(k.dashes.end(), k.dashes.begin(), k.dashes.end());
        }
    }
    // Set once for the whole path and undone after the last figure under the same condition, so
    // the two calls stay paired.
    if (k.wide) device->SetFillRule(1);
    for (int start = 0; start < count;) {
        int end = start;
        while (end + 1 < count && NodeKind(nodes[end + 1]) != 0) ++end;
        Figure f;
        if (FlattenFigure(device, nodes, points, start, end, flattening, &f)) {
            const bool open = !f.closed;
            if (open) {
                const size_t last = f.points.size() - 1;
                // Arrowheads come before the stroke because they may pull the figure's end points
                // inwards, and the line must then stop there. A figure that starts with a curve
                // keeps its end, and the head goes beyond it.
                if (outline->startArrow) {
                    const POINT next = NextDistinct(f.points, 0, 1);
                    const POINT dir = MtxPointSub(f.points[0], next);
                    const POINT second = points[start + 1];
                    UdxDrawArrowhead(device, outline->startArrow, &second, &f.points[0], &dir, f.firstIsLine ? 0 : 1,
                                     &k.n, &k.s, &k.color, UDX_ARROW_START, flattening);
                }
                if (outline->endArrow) {
                    const POINT prev = NextDistinct(f.points, last, -1);
                    const POINT dir = MtxPointSub(f.points[last], prev);
                    // The path's own neighbouring node decides whether there is room to shorten
                    // the line, while the direction comes from the flattened points and so follows
                    // a curve's final fragment.
                    const POINT before = points[end - 1];
                    UdxDrawArrowhead(device, outline->endArrow, &before, &f.points[last], &dir, f.lastIsLine ? 0 : 1,
                                     &k.n, &k.s, &k.color, UDX_ARROW_END, flattening);
                }
            }
            if (!k.dashes.empty())
                DrawDashed(k, f);
            else
                DrawRun(k, f.points, f.corner, f.closed, open);
        }
        start = end + 1;
    }
    if (k.wide) device->RestoreFillRule();
    MemUnlockFree(&buffer);
    return 1;
}
