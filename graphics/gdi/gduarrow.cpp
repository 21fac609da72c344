/* Arrowheads: scaled to the stroke, turned along the path and drawn at its ends. */
#include "graphics/gdi/gduarrow.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/records/records.h"
#include "graphics/cgi/cgi.h"
#include "graphics/geometry/geometry.h"
#include "graphics/gdi/gduflat.h"
#include "graphics/gdi/gduinit.h"
#include "graphics/gdi/gduoutline.h"

namespace {

// Places arrowheads on stroke ends in a transformed coordinate space. GduShortenForArrowhead and
// GduDrawArrowhead both measure the stroke with MeasureAcross, clamp the width and scale the
// record's length by it, so the gap left in a stroke and the head drawn into it agree. Drawing
// builds one matrix from the record's space to the path, then walks the record figure by figure.
// Open figures become filled bands or a hairline; closed ones are gathered and filled together, on
// a metafile through the path flattener. A record stays locked for the length of one call, and one
// that fails its check leaves the call without effect.
constexpr int kPolygonLimit = 4000;
constexpr int kMetaLimit = 4000;

int32_t TruncHypot(double x, double y) { return GeoTruncate(std::hypot(x, y)); }

// The record locked for one call; count 0 when it is missing or damaged.
struct Locked {
    MemHandle handle;
    const uint8_t *record = nullptr;
    int count = 0;
    // Points into the locked block, so it is good only while this object lives; points, by
    // contrast, refers to the copy.
    const uint8_t *nodes = nullptr;
    const POINT *points = nullptr;
    std::vector<POINT> copy;  // the record's points lie off a 4-byte boundary
    explicit Locked(MemHandle h) : handle(h) {
        if (!h) return;
        record = static_cast<const uint8_t *>(MemLock(h, 0));
        if (!record) return;
        // The check must come before GduArrowheadData, which trusts the offset in the record.
        count = GduArrowheadCheck(record, MemGetSize(h));
        const POINT *inRecord = nullptr;
        if (!count || !GduArrowheadData(record, &nodes, &inRecord)) return;
        copy.resize(static_cast<size_t>(count));
        std::memcpy(copy.data(), inRecord, sizeof(POINT) * count);
        points = copy.data();
    }
    ~Locked() {
        if (record) MemUnlock(handle);
    }
    // Reads the record directly, so call it only when count is nonzero.
    int32_t Length() const {
        int32_t v;
        std::memcpy(&v, record, 4);
        return v;
    }
};

// Width of the stroke across d, before clamping; 0 flags a zero |d|.
struct Across {
    POINT d;
    int32_t dl;
    double wRaw;  // |t| rounded
};
// Carries the normal of the direction through a, GduNibNormals and b, then takes twice its part
// perpendicular to d as the stroke width. With d = (254000, 0) and n = (0, -63500) after b, t is
// -127000 and wRaw is 127000, the width the record was drawn for.
Across MeasureAcross(const POINT *direction, const AffineMatrix *a, const AffineMatrix *b) {
    Across r;
    r.d = *direction;
    // A zero direction has no normal, so a horizontal one stands in for it; d then also turns the
    // head to angle 0.
    if (r.d.x == 0 && r.d.y == 0) r.d = {254000, 0};
    POINT n = r.d;
    MtxTransformPoints(&n, a, 1);
    GduNibNormals(&n, 1);
    MtxTransformPoints(&n, b, 1);
    r.dl = TruncHypot(r.d.x, r.d.y);
    if (r.dl == 0) {
        r.wRaw = 127000;
        return r;
    }
    const double t = 2.0 * (double(n.y) * r.d.x - double(n.x) * r.d.y) / r.dl;
    r.wRaw = GeoRound(std::fabs(t));
    return r;
}
// Keeps the scale between 3556 / 127000 = 0.028 and 1: a very thin stroke still gets a head that
// can be seen, and a very wide one gets no head above the record's own size.
int32_t Clamp(double w) { return w < 3556 ? 3556 : w > 127000 ? 127000 : static_cast<int32_t>(w); }

// The vector of length L along d. With L = 63500, d = (300, 400) and dl = 500 it is (38100,
// 50800).
POINT Offset(double L, const Across &m) {
    if (m.dl == 0) return {0, 0};
    return {GeoTruncate(L * m.d.x / m.dl), GeoTruncate(L * m.d.y / m.dl)};
}

}  // namespace

int GduArrowheadCheck(const void *record, uint32_t size) {
    if (!record || size < 12) return 0;
    const uint8_t *r = static_cast<const uint8_t *>(record);
    uint16_t n, offset;
    std::memcpy(&n, r + 4, 2);
    std::memcpy(&offset, r + 6, 2);
    // Ten header bytes, n nodes and 8n bytes of points make 9n + 10, which leaves one spare byte.
    // For n = 4, needed is 47 and the points may start at byte 14 or 15, so offset must be 10 or
    // 11. The sums are 64-bit and cannot wrap.
    const uint64_t needed = 9ull * n + 11;
    if (n < 1 || needed > size) return 0;
    const uint64_t pointsAt = 4ull + offset;
    // The points lie after the node bytes and inside the record's 9n + 11 bytes.
    if (pointsAt < 10ull + n || pointsAt + 8ull * n > needed) return 0;
    return n;
}

// Nothing is checked here beyond null; run GduArrowheadCheck first. The points address may be
// unaligned, so copy the points out before using them.
int GduArrowheadData(const void *record, const uint8_t **nodes, const POINT **points) {
    if (!record) return 0;
    const uint8_t *r = static_cast<const uint8_t *>(record);
    uint16_t offset;
    std::memcpy(&offset, r + 6, 2);
    if (nodes) *nodes = r + 10;
    if (points) *points = reinterpret_cast<const POINT *>(r + 4 + offset);
    return 1;
}

void GduArrowNormals(POINT *vectors, int count) {
    for (int i = 0; i < count; ++i) {
        const POINT v = vectors[i];
        const int32_t L = TruncHypot(v.x, v.y);
        // Zero vectors stay zero on purpose: the stroking code reads a zero normal as "nothing
        // follows this point".
        if (L == 0) continue;
        vectors[i] = {GeoTruncate(63500.0 * v.y / L), GeoTruncate(-63500.0 * v.x / L)};
    }
}

void GduShortenForArrowhead(MemHandle arrow, const POINT *previous, POINT *end, int32_t dx, int32_t dy,
                            const AffineMatrix *a, const AffineMatrix *b) {
    Locked rec(arrow);
    if (!rec.count) return;
    const POINT dir = {dx, dy};
    const Across m = MeasureAcross(&dir, a, b);
    const double L = double(rec.Length()) * Clamp(m.wRaw) / 127000.0;
    const POINT D = Offset(L, m);
    // A segment shorter than the head is left alone, since moving the end would carry it past
    // previous. GduDrawArrowhead makes the same test for placement 0.
    if (TruncHypot(double(previous->x) - end->x, double(previous->y) - end->y) >= L) *end = MtxPointSub(*end, D);
}

namespace {

struct ArrowDrawer {
    UdxDeviceOptions *gc;
    CGIContext *ctx;
    int tech;
    AffineMatrix M;
    POINT *poly;  // the closed figures chained through the origin
    int polyCount = 0;
    HPEN hairPen;
    bool hair;
    const uint8_t *nodes;
    const POINT *pts;
    int count;

    // Writes the start point and up to 32 more, so out needs 33 entries. Plotters and metafiles
    // measure the curve in logical units.
    int Flatten(const POINT *segment, POINT *out) {
        const bool withContext = tech != DT_PLOTTER && tech != DT_METAFILE;
        return GduFlattenBezierForContext(withContext ? ctx : nullptr, segment, out, gc->flattenLevel);
    }
    // Transforms p in place, so the buffer must be filled afresh before it is drawn again. Two
    // points or fewer enclose nothing and are dropped.
    void DrawPolygon(POINT *p, int n) {
        if (n <= 2) return;
        MtxTransformPoints(p, &M, n);
        const int32_t counts[2] = {n, 0};
        GduDrawPolygons(gc, p, counts, 1, static_cast<uint32_t>(n));
    }
    // Draws the closed figures waiting in poly, then starts a new chain at the origin. OpenFigure
    // calls it first, so that figures appear in record order and before the null pen chosen for
    // them is replaced.
    void FlushClosed() {
        DrawPolygon(poly, polyCount);
        polyCount = 0;
        poly[polyCount++] = {0, 0};
    }
    void AppendClosed(const POINT &p) {
        // Points past the limit are dropped, since the caller's scratch holds no more.
        if (polyCount < kPolygonLimit) poly[polyCount++] = p;
    }

    // One stroked segment with half width 63500: centres and normals as a band.
    void Band(const POINT *c, const POINT *n, int used) {
        // Runs back along the minus side and forward along the plus side, giving 2 * used points;
        // used is at most 34, so 68 of the 72 are filled. Centres (0,0) and (100,0) with normals
        // (0,-63500) give (100,63500), (0,63500), (0,-63500), (100,-63500).
        POINT out[2 * 36];
        int k = 0;
        for (int i = used - 1; i > 0; --i) out[k++] = MtxPointSub(c[i], n[i]);
        out[k++] = MtxPointSub(c[0], n[0]);
        out[k++] = MtxPointAdd(c[0], n[0]);
        for (int i = 1; i < used; ++i) out[k++] = MtxPointAdd(c[i], n[i]);
        DrawPolygon(out, k);
    }

    // Gives a point, not a vector: the first one after i that differs from it, control points
    // included. If all coincide the caller's difference is zero and no join is made.
    POINT ForwardTangent(int i, int end) const {
        for (int j = i + 1; j <= end; ++j)
            if (!MtxSamePoint(pts[j], pts[i])) return pts[j];
        return pts[end];
    }

    void OpenFigure(int s, int e) {
        FlushClosed();
        SelectObject(ctx->hdc, hair ? hairPen : GetStockObject(NULL_PEN));
        std::vector<POINT> line;
        if (hair) line.push_back(pts[s]);
        POINT piece[36];
        for (int i = s + 1; i <= e; ++i) {
            const int kind = NodeKind(nodes[i]);
            if (kind == NODE_KIND_CONTROL) continue;
            // A curve node needs its three predecessors inside this figure; without them it is
            // treated as a line.
            const bool bezier = kind == NODE_KIND_CURVE && i - 3 >= s;
            const POINT f = i == e ? pts[i] : ForwardTangent(i, e);
            if (hair) {
                if (bezier) {
                    const int pieces = Flatten(pts + i - 3, piece);
                    // The piece's first point is already the last one in line, so copying starts
                    // at piece + 1.
                    if (line.size() + pieces <= size_t(kPolygonLimit))
                        line.insert(line.end(), piece + 1, piece + 1 + pieces);
                } else if (line.size() < size_t(kPolygonLimit)) {
                    line.push_back(pts[i]);
                }
                continue;
            }
            if (!bezier) {
                POINT n[2] = {MtxPointSub(pts[i], pts[i - 1]), MtxPointSub(f, pts[i])};
                GduArrowNormals(n, 2);
                const POINT c[3] = {pts[i - 1], pts[i], pts[i]};
                // The end point appears twice, with this segment's normal and the next one's, so
                // the band also covers the wedge at the corner.
                const POINT nn[3] = {n[0], n[0], n[1]};
                Band(c, nn, (n[1].x || n[1].y) ? 3 : 2);
            } else {
                const POINT *P = pts + i - 3;
                const int m = Flatten(P, piece) + 1;
                POINT t[36];
                t[0] = MtxPointSub(P[1], P[0]);
                // A control point lying on its end gives no tangent, so the next control point is
                // used instead.
                if (t[0].x == 0 && t[0].y == 0) t[0] = MtxPointSub(P[2], P[0]);
                t[m - 1] = MtxPointSub(P[3], P[2]);
                if (t[m - 1].x == 0 && t[m - 1].y == 0) t[m - 1] = MtxPointSub(P[3], P[1]);
                for (int k = 1; k < m - 1; ++k) {
                    // Inside the curve the tangent is the chord between the neighbours; where that
                    // is zero, the previous tangent carries on.
                    t[k] = MtxPointSub(piece[k + 1], piece[k - 1]);
                    if (t[k].x == 0 && t[k].y == 0) t[k] = t[k - 1];
                }
                t[m] = MtxPointSub(f, P[3]);
                // One more entry holds the join to the next segment. With 32 pieces m is 33, so
                // index 33 still fits the 36 entries.
                piece[m] = P[3];
                GduArrowNormals(t, m + 1);
                Band(piece, t, (t[m].x || t[m].y) ? m + 1 : m);
            }
        }
        if (hair && line.size() >= 2) {
            MtxTransformPoints(line.data(), &M, int(line.size()));
            GduDrawPolyline(ctx, line.data(), int(line.size()));
        }
    }

    void ClosedFigure(int s, int e) {
        SelectObject(ctx->hdc, GetStockObject(NULL_PEN));
        AppendClosed(pts[s]);
        POINT piece[36];
        for (int i = s + 1; i <= e; ++i) {
            const int kind = NodeKind(nodes[i]);
            if (kind == NODE_KIND_LINE || (kind == NODE_KIND_CURVE && i - 3 < s)) {
                AppendClosed(pts[i]);
            } else if (kind == NODE_KIND_CURVE) {
                const int pieces = Flatten(pts + i - 3, piece);
                if (polyCount + pieces <= kPolygonLimit)
                    for (int k = 1; k <= pieces; ++k) AppendClosed(piece[k]);
            }
        }
        // Returning to the origin after each figure lets several figures share one polygon: the
        // links between them all pass through that point.
        AppendClosed({0, 0});
    }
};

// The metafile route: closed figures gathered as one path, flattened, drawn last.
struct MetaPath {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    bool Add(const POINT &p, uint8_t node) {
        if (points.size() >= size_t(kMetaLimit)) return false;
        points.push_back(p);
        nodes.push_back(node);
        return true;
    }
};

}  // namespace

void GduDrawArrowhead(UdxDeviceOptions *gc, MemHandle arrow, const POINT *neighbour, POINT *end,
                      const POINT *direction, int placement, const AffineMatrix *a, const AffineMatrix *b,
                      POINT *scratch, POINT *vectors, COLORREF color, int endCode) {
    (void)vectors;
    if (!gc || !gc->cgi || !scratch) return;
    CGIContext *ctx = gc->cgi;
    const int tech = GduDeviceKind(ctx->hdc);
    Locked rec(arrow);
    if (!rec.count) return;

    const Across m = MeasureAcross(direction, a, b);
    bool hair = false;
    if (m.dl != 0) {
        if (tech == DT_PLOTTER || tech == DT_METAFILE) {
            // Below 8 logical units, or below 2 device units on either axis for other devices,
            // open figures are drawn as a line instead of bands.
            hair = m.wRaw < 8;
        } else {
            const int32_t w = GeoTruncate(m.wRaw);
            POINT square[2] = {{0, 0}, {w, w}};
            CGILPtoDP(ctx, square, square, 2);
            hair = std::abs(square[1].x - square[0].x) < 2 || std::abs(square[1].y - square[0].y) < 2;
        }
    }
    const int32_t w = Clamp(m.wRaw);
    const double L = double(rec.Length()) * w / 127000.0;
    const POINT D = Offset(L, m);
    POINT anchor;
    // Placement 0 pulls the end back and keeps the tip where the end was. Otherwise, or when the
    // segment is too short, the end stays and the tip reaches L beyond it.
    if (placement == 0 && TruncHypot(double(neighbour->x) - end->x, double(neighbour->y) - end->y) >= L) {
        anchor = *end;
        *end = MtxPointSub(*end, D);
    } else {
        anchor = MtxPointAdd(*end, D);
    }

    ArrowDrawer dr;
    dr.gc = gc;
    dr.ctx = ctx;
    dr.tech = tech;
    const float factor = 1.0f / 127000.0f;
    const float s = static_cast<float>(w) * factor;
    MtxIdentity(&dr.M);
    MtxScaleAbout(&dr.M, s, endCode == GDU_ARROW_START ? -s : s, 0, 0);
    // The angle in millionths of a degree, rounded once in radians and once in degrees. For d =
    // (0, 100) that gives 1570796, then 89999981.
    const double angle = GeoRound(GeoRound(std::atan2(double(m.d.y), double(m.d.x)) * 1000000.0) * 57.29577951308329);
    MtxRotate(&dr.M, static_cast<int32_t>(angle));
    // Scaling and turning are about the origin, so the move to the anchor has to come last.
    MtxTranslate(&dr.M, anchor.x, anchor.y);
    dr.poly = scratch;
    dr.poly[0] = {0, 0};
    dr.polyCount = 1;
    dr.hair = hair;
    dr.nodes = rec.nodes;
    dr.pts = rec.points;
    dr.count = rec.count;

    dr.hairPen = CreatePen(PS_SOLID, 0, color);
    CGISaveDC(ctx);
    SetPolyFillMode(ctx->hdc, gc->polyFillMode);
    const bool meta = tech == DT_METAFILE;
    MetaPath metaPath;
    POINT piece[36];
    for (int i = 0; i < rec.count;) {
        if (NodeKind(rec.nodes[i]) != NODE_KIND_MOVE) {  // a damaged start: skip to the next figure
            ++i;
            continue;
        }
        int e = i;
        while (e + 1 < rec.count && NodeKind(rec.nodes[e + 1]) != NODE_KIND_MOVE) ++e;
        const bool closed = (rec.nodes[i] & NODE_CLOSED) != 0;
        if (!closed) {
            if (!meta || dr.hairPen) dr.OpenFigure(i, e);
        } else if (meta) {
            bool fits = metaPath.Add(rec.points[i], rec.nodes[i]);
            for (int k = i + 1; k <= e && fits; ++k) {
                const int kind = NodeKind(rec.nodes[k]);
                if (kind == NODE_KIND_CURVE && k - 3 >= i) {
                    const int pieces = dr.Flatten(rec.points + k - 3, piece);
                    // The pieces replace the curve by plain points and keep only the closed flag
                    // of its node.
                    for (int q = 1; q <= pieces && fits; ++q)
                        fits = metaPath.Add(piece[q], static_cast<uint8_t>(0x44 | (rec.nodes[k] & NODE_CLOSED)));
                } else if (kind != NODE_KIND_CONTROL) {
                    fits = metaPath.Add(rec.points[k], rec.nodes[k]);
                }
            }
        } else {
            dr.ClosedFigure(i, e);
        }
        i = e + 1;
    }
    // Draws the closed figures still waiting; with only the origin in poly this does nothing.
    dr.DrawPolygon(dr.poly, dr.polyCount);
    if (meta && metaPath.points.size() > 1) {
        MtxTransformPoints(metaPath.points.data(), &dr.M, int(metaPath.points.size()));
        std::vector<POINT> flat(GDU_FILL_POINTS);
        std::vector<int32_t> counts(GDU_COUNT_ENTRIES);
        uint32_t total = 0;
        int polygons = 0;
        GduFlattenPathForDevice(gc, metaPath.nodes.data(), metaPath.points.data(), int(metaPath.points.size()),
                                flat.data(), counts.data(), &total, &polygons, nullptr, nullptr);
        if (polygons > 0) GduDrawPolygons(gc, flat.data(), counts.data(), polygons, total);
    }
    // Restoring deselects the hairline pen, which must happen before DeleteObject can free it.
    CGIRestoreDC(ctx, -1);
    if (dr.hairPen) DeleteObject(dr.hairPen);
}
