/* Crossing lists of fountain bands: cuts, ring linking and piece classification. */
#include "graphics/geometry/gducross.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/geometry/georound.h"
#include "graphics/geometry/gduseg.h"
#include "graphics/geometry/nodepath.h"

namespace {

inline bool IsStartNode(uint8_t n) { return NodeKind(n) == 0; }
inline bool IsLineNode(uint8_t n) { return NodeKind(n) == 1; }
inline bool IsCurveNode(uint8_t n) { return NodeKind(n) == 2; }

// Calls fn(start, last) for every figure; closedOnly keeps the figures the bands shade.
template <class Fn>
void ForEachFigure(const POINT *points, const uint8_t *nodes, int count, bool closedOnly, Fn fn) {
    int start = 0;
    while (start < count) {
        int end = start + 1;
        while (end < count && !IsStartNode(nodes[end])) ++end;
        int last = end - 1;
        bool closed = last > start && (nodes[last] & NODE_CLOSED) && points[last].x == points[start].x &&
                      points[last].y == points[start].y;
        if (!closedOnly || closed) fn(start, last);
        start = end;
    }
}

double CubicX(const POINT *c, double t) {
    double x0 = c[0].x, x1 = c[1].x, x2 = c[2].x, x3 = c[3].x;
    double a = x3 + 3 * x1 - 3 * x2 - x0, b = 3 * x2 + 3 * x0 - 6 * x1, cc = 3 * x1 - 3 * x0;
    return ((a * t + b) * t + cc) * t + x0;
}

// The level cut shared by the line and the ray: sink.commit(x, t, node, startBelow,
// endBelow, unrounded x) records a passage through the level; sink.room(x) tells whether a record at
// x could still be written.
template <class Sink>
bool CutFigures(int32_t level, const POINT *points, const uint8_t *nodes, int count, Sink &sink) {
    bool ok = true;
    ForEachFigure(points, nodes, count, true, [&](int start, int last) {
        if (!ok) return;
        bool left = false, startSide = false;
        bool pending = false;
        int32_t px = 0, pnode = 0;
        double pt = 0;
        bool pStartBelow = false;
        auto edge = [&](const POINT &a, const POINT &b, int node, int piece, int pieces, const POINT *curve) {
            bool onA = a.y == level, onB = b.y == level;
            bool aBelow = a.y < level, bBelow = b.y < level;
            if (onA) {
                if (onB) return true;
                if (!left) {
                    startSide = bBelow;
                    left = true;
                } else if (pending) {
                    pending = false;
                    if (bBelow != pStartBelow && !sink.commit(px, pt, pnode, pStartBelow, bBelow, px)) return false;
                }
                return true;
            }
            left = true;
            if (onB) {
                if (!sink.room(b.x)) return false;
                pending = true;
                px = b.x;
                pt = curve ? double(piece + 1) / pieces : 1.0;
                pnode = node;
                pStartBelow = aBelow;
            } else if (aBelow != bBelow) {
                double lt = (double(level) - a.y) / (double(b.y) - a.y);
                double t, exact;
                if (curve) {
                    t = (piece + lt) / pieces;
                    exact = CubicX(curve, t);
                } else {
                    t = lt;
                    exact = a.x + (double(b.x) - a.x) * lt;
                }
                if (!sink.commit(GeoRound(exact), t, node, aBelow, bBelow, exact)) return false;
            }
            return true;
        };
        for (int i = start + 1; i <= last && ok; ++i) {
            if (IsLineNode(nodes[i])) {
                ok = edge(points[i - 1], points[i], i, 0, 1, nullptr);
            } else if (IsCurveNode(nodes[i]) && i - 3 >= start) {
                const POINT *c = points + i - 3;
                bool below = true, above = true;
                for (int k = 0; k < 4; ++k) {
                    below = below && c[k].y < level;
                    above = above && c[k].y > level;
                }
                if (below || above) {
                    left = true;
                    continue;
                }
                POINT pieces[33];
                int n = GduSubdivideBezier(c, pieces, GduBezierPieceCount(nullptr, c));
                for (int k = 0; k < n && ok; ++k) ok = edge(pieces[k], pieces[k + 1], i, k, n, c);
            }
        }
        if (ok && points[last].y == level && left && pending) {
            pending = false;
            if (startSide != pStartBelow) ok = sink.commit(px, pt, pnode, pStartBelow, startSide, px);
        }
    });
    return ok;
}

// A fresh record at the end of a crossing list, linked to nothing; null when it is full.
template <class Rec>
Rec *AppendCrossing(Rec *out, int *count, int32_t x, double t, int32_t node) {
    if (*count >= GDU_CROSS_MAX) return nullptr;
    Rec &r = out[(*count)++];
    r = Rec{};
    r.x = x;
    r.t = t;
    r.node = node;
    r.prev = r.next = -1;
    return &r;
}

struct LineSink {
    GduLineCrossing *out;
    int count = 0;
    bool room(int32_t) const { return count < GDU_CROSS_MAX; }
    bool commit(int32_t x, double t, int32_t node, bool sb, bool eb, double) {
        GduLineCrossing *r = AppendCrossing(out, &count, x, t, node);
        if (!r) return false;
        r->startBelow = sb;
        r->endBelow = eb;
        return true;
    }
};

struct RaySink {
    GduRayCrossing *out;
    int count = 0;
    bool room(int32_t x) const { return x >= 0 || count < GDU_CROSS_MAX; }
    bool commit(int32_t x, double t, int32_t node, bool sb, bool eb, double exact) {
        // The ray leaves the centre towards -x; the side of the centre is decided before
        // rounding, so that a crossing just beside the centre is not lost.
        if (exact >= 0) return true;
        GduRayCrossing *r = AppendCrossing(out, &count, x, t, node);
        if (!r) return false;
        r->startAbove = !sb;
        r->endAbove = !eb;
        return true;
    }
};

void BoxOf(const POINT *p, int n, int32_t box[4]) {
    box[0] = box[2] = p[0].x;
    box[1] = box[3] = p[0].y;
    for (int i = 1; i < n; ++i) {
        const int32_t x = p[i].x, y = p[i].y;
        box[0] = std::min(box[0], x);
        box[2] = std::max(box[2], x);
        box[1] = std::min(box[1], y);
        box[3] = std::max(box[3], y);
    }
}

inline bool BoxesMeet(const int32_t a[4], const int32_t b[4]) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

// Both of a piece's ends on the line of a (non-degenerate) edge.
bool Collinear(const POINT &a, const POINT &b, const POINT &e, const POINT &g) {
    if (a.x == b.x && a.y == b.y) return false;
    if (e.x == g.x && e.y == g.y) return false;
    int64_t dx = int64_t(b.x) - a.x, dy = int64_t(b.y) - a.y;
    auto side = [&](const POINT &p) { return dx * (int64_t(p.y) - a.y) - dy * (int64_t(p.x) - a.x); };
    return side(e) == 0 && side(g) == 0;
}

// Parameter of p along a -> b (p on its line); -1 when the segment has no length.
double ParamAlong(const POINT &a, const POINT &b, const POINT &p) {
    double dx = double(b.x) - a.x, dy = double(b.y) - a.y, len2 = dx * dx + dy * dy;
    if (len2 == 0) return -1;
    return ((double(p.x) - a.x) * dx + (double(p.y) - a.y) * dy) / len2;
}

// Crossings of the closed figures with a boundary polygon; sorted by edge, then u.
bool CutAtPolygon(const POINT *poly, int edges, const int32_t polyBox[4], bool circle, int32_t cx, int32_t cy,
                  int32_t radius, const POINT *points, const uint8_t *nodes, int count, GduBoundaryCrossing *out,
                  int *outCount) {
    int n = 0;
    bool ok = true;
    std::vector<int32_t> edgeBoxes(4 * edges);
    for (int e = 0; e < edges; ++e) BoxOf(poly + e, 2, &edgeBoxes[4 * e]);
    double inner = std::max(double(radius) - 2, 0.0);
    inner *= inner;
    ForEachFigure(points, nodes, count, true, [&](int start, int last) {
        for (int i = start + 1; i <= last && ok; ++i) {
            const POINT *seg;
            int npts;
            if (IsLineNode(nodes[i])) {
                seg = points + i - 1;
                npts = 2;
            } else if (IsCurveNode(nodes[i]) && i - 3 >= start) {
                seg = points + i - 3;
                npts = 4;
            } else {
                continue;
            }
            int32_t box[4];
            BoxOf(seg, npts, box);
            if (!BoxesMeet(box, polyBox)) continue;
            if (circle) {
                double farthest = 0;
                for (int k = 0; k < npts; ++k) {
                    double dx = double(seg[k].x) - cx, dy = double(seg[k].y) - cy;
                    farthest = std::max(farthest, dx * dx + dy * dy);
                }
                if (farthest < inner) continue;
            }
            POINT pieceBuf[33];
            int pieces = 1;
            const POINT *pp = seg;
            if (npts == 4) {
                pieces = GduSubdivideBezier(seg, pieceBuf, GduBezierPieceCount(nullptr, seg));
                pp = pieceBuf;
            }
            for (int k = 0; k < pieces && ok; ++k) {
                int32_t pbox[4];
                BoxOf(pp + k, 2, pbox);
                for (int e = 0; e < edges; ++e) {
                    if (!BoxesMeet(pbox, &edgeBoxes[4 * e])) continue;
                    auto record = [&](double u, double v) {
                        // A meeting at the start of an edge or of a piece belongs to the
                        // one before it: counted once.
                        if (u <= 0 || v <= 0 || u > 1 || v > 1) return true;
                        if (n >= GDU_CROSS_MAX) return false;
                        GduBoundaryCrossing &r = out[n++];
                        r = GduBoundaryCrossing{};
                        r.u = u;
                        r.edge = e;
                        r.t = (k + v) / pieces;
                        r.node = i;
                        r.prev = r.next = -1;
                        return true;
                    };
                    double u, v;
                    if (Collinear(poly[e], poly[e + 1], pp[k], pp[k + 1])) {
                        // A piece running along the edge: the places where one of them
                        // ends inside the other. Which side the run itself is on is left
                        // to the classification of the pieces.
                        if (!record(ParamAlong(poly[e], poly[e + 1], pp[k + 1]), 1) ||
                            !record(1, ParamAlong(pp[k], pp[k + 1], poly[e + 1]))) {
                            ok = false;
                            break;
                        }
                        continue;
                    }
                    if (!GduIntersectSegments(poly[e].x, poly[e].y, poly[e + 1].x, poly[e + 1].y, pp[k].x, pp[k].y,
                                              pp[k + 1].x, pp[k + 1].y, &u, &v))
                        continue;
                    if (!record(u, v)) {
                        ok = false;
                        break;
                    }
                }
            }
        }
    });
    if (!ok) return false;
    std::stable_sort(out, out + n, [](const GduBoundaryCrossing &a, const GduBoundaryCrossing &b) {
        return a.edge != b.edge ? a.edge < b.edge : a.u < b.u;
    });
    *outCount = n;
    return true;
}

// The rings: records of one figure from both lists in path order (node, then t).
// Insertion before the first ring record that the new one precedes keeps equal keys in
// list order, except where tie() puts the new record first.
template <class Rec, class Tie>
void LinkRings(const POINT *points, const uint8_t *nodes, int count, Rec *prev, int prevCount, Rec *cur,
               int curCount, Tie tie, std::vector<char> *hasRecords) {
    std::vector<int32_t> ring;
    ForEachFigure(points, nodes, count, true, [&](int start, int last) {
        ring.clear();
        auto at = [&](int32_t ref) -> Rec & { return (ref & GDU_CROSS_CURRENT) ? cur[ref & 0x7FFF] : prev[ref]; };
        auto insert = [&](int32_t ref) {
            Rec &r = at(ref);
            size_t pos = ring.size();
            for (size_t k = 0; k < ring.size(); ++k) {
                Rec &e = at(ring[k]);
                if (r.node < e.node || (r.node == e.node && (r.t < e.t || (r.t == e.t && tie(r, e))))) {
                    pos = k;
                    break;
                }
            }
            ring.insert(ring.begin() + pos, ref);
        };
        for (int i = 0; i < prevCount; ++i)
            if (prev[i].node >= start && prev[i].node <= last) insert(i);
        for (int i = 0; i < curCount; ++i)
            if (cur[i].node >= start && cur[i].node <= last) insert(i | GDU_CROSS_CURRENT);
        for (size_t k = 0; k < ring.size(); ++k) {
            Rec &r = at(ring[k]);
            r.next = ring[(k + 1) % ring.size()];
            r.prev = ring[(k + ring.size() - 1) % ring.size()];
        }
        (*hasRecords)[start] = !ring.empty();
    });
}

// Figures without records that pass test(start, last) go into the inside-figure list.
template <class Test>
void CollectInsideFigures(const POINT *points, const uint8_t *nodes, int count, const std::vector<char> &hasRecords,
                          int32_t *figures, int *figureCount, int figureRoom, Test test) {
    int n = 0;
    ForEachFigure(points, nodes, count, true, [&](int start, int last) {
        if (hasRecords[start] || n >= figureRoom) return;
        if (test(start, last)) figures[n++] = start;
    });
    *figureCount = n;
}

// The rings of a band between two straight cuts (lines or rays), and the figures without
// records inside it. Such a figure is judged at its first on-curve point off both cuts:
// side(i) is 1 inside the band, 0 outside, -1 on a cut.
template <class Rec, class Tie, class Side>
void LinkStraightBand(const POINT *points, const uint8_t *nodes, int count, Rec *prev, int prevCount, Rec *cur,
                      int curCount, Tie tie, int32_t *figures, int *figureCount, int figureRoom, Side side) {
    std::vector<char> has(count > 0 ? count : 1, 0);
    LinkRings(points, nodes, count, prev, prevCount, cur, curCount, tie, &has);
    CollectInsideFigures(points, nodes, count, has, figures, figureCount, figureRoom, [&](int start, int last) {
        for (int i = start; i <= last; ++i) {
            if (NodeKind(nodes[i]) == 3) continue;
            const int at = side(i);
            if (at >= 0) return at == 1;
        }
        return false;
    });
}

int SideOf(const POINT &x, const POINT &a, const POINT &b) {
    double s = (double(x.y) - a.y) * (double(b.x) - a.x) - (double(x.x) - a.x) * (double(b.y) - a.y);
    return GeoRound(s) < 0 ? -1 : 1;
}

// Even-odd test against a closed polygon of edges + 1 points.
bool InsidePolygon(const POINT &x, const POINT *poly, int edges) {
    bool in = false;
    for (int i = 0; i < edges; ++i) {
        const POINT &a = poly[i], &b = poly[i + 1];
        if ((a.y > x.y) != (b.y > x.y)) {
            double xc = a.x + (double(x.y) - a.y) * (double(b.x) - a.x) / (double(b.y) - a.y);
            if (x.x < xc) in = !in;
        }
    }
    return in;
}

bool WithinSquare(const POINT &x, const POINT *sq) {
    return SideOf(x, sq[0], sq[1]) == SideOf(x, sq[2], sq[3]) && SideOf(x, sq[1], sq[2]) == SideOf(x, sq[3], sq[4]);
}

}  // namespace

int GduCountFigures(const uint8_t *nodes, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i)
        if (IsStartNode(nodes[i])) ++n;
    return n;
}

int GduCutAtLevel(int32_t level, const POINT *points, const uint8_t *nodes, int count, GduLineCrossing *out,
                  int *outCount) {
    LineSink sink{out};
    bool ok = CutFigures(level, points, nodes, count, sink);
    *outCount = ok ? sink.count : 0;
    if (!ok) return 0;
    std::stable_sort(out, out + sink.count,
                     [](const GduLineCrossing &a, const GduLineCrossing &b) { return a.x < b.x; });
    return 1;
}

int GduCutAtRay(const POINT *points, const uint8_t *nodes, int count, POINT *work, GduRayCrossing *out,
                int *outCount, int32_t cx, int32_t cy, int32_t angle) {
    for (int i = 0; i < count; ++i) work[i] = points[i];
    AffineMatrix m;
    MtxIdentity(&m);
    MtxTranslate(&m, -cx, -cy);
    MtxRotateAbout(&m, -angle, 0, 0);
    MtxTransformPoints(work, &m, count);
    RaySink sink{out};
    bool ok = CutFigures(0, work, nodes, count, sink);
    *outCount = ok ? sink.count : 0;
    if (!ok) return 0;
    // On a line the crossing is placed from the unrounded frame: near the centre the
    // rounding of each frame could put the crossings of a band's two rays on one segment
    // in the wrong order, turning a sliver of a band into the rest of the path.
    for (int k = 0; k < sink.count; ++k) {
        GduRayCrossing &r = out[k];
        if (r.node < 1 || !IsLineNode(nodes[r.node])) continue;
        const POINT &a = points[r.node - 1], &b = points[r.node];
        double ya = m.c * a.x + m.d * a.y + m.ty, yb = m.c * b.x + m.d * b.y + m.ty;
        if (ya == yb) continue;
        double t = std::min(1.0, std::max(0.0, ya / (ya - yb)));
        double xa = m.a * a.x + m.b * a.y + m.tx, xb = m.a * b.x + m.b * b.y + m.tx;
        r.t = t;
        r.x = std::min(GeoRound(xa + (xb - xa) * t), 0);
    }
    std::stable_sort(out, out + sink.count, [](const GduRayCrossing &a, const GduRayCrossing &b) { return a.x < b.x; });
    // Walking in from the far end the path's inside flips at every crossing.
    for (int k = 0; k < sink.count; ++k) out[k].inside = (k + 1) & 1;
    return 1;
}

int GduCutAtCircle(int32_t cx, int32_t cy, int32_t radius, POINT *polygon, int *edges, const POINT *points,
                   const uint8_t *nodes, int count, GduBoundaryCrossing *out, int *outCount) {
    *outCount = 0;
    *edges = 0;
    if (radius <= 0) return 1;
    int q = radius / 4;
    if (q < 17) q = 16;
    if (q > 127) q = 128;
    q = q >= 128 ? 128 : q >= 64 ? 64 : q >= 32 ? 32 : 16;
    int p = q / 4;
    int32_t k = static_cast<int32_t>(int64_t(37) * radius / 67);
    int32_t r = radius;
    auto P = [&](int64_t x, int64_t y) { return POINT{GeoSaturate(x), GeoSaturate(y)}; };
    POINT quarters[4][4] = {
        {P(int64_t(cx) + r, cy), P(int64_t(cx) + r, int64_t(cy) + k), P(int64_t(cx) + k, int64_t(cy) + r),
         P(cx, int64_t(cy) + r)},
        {P(cx, int64_t(cy) + r), P(int64_t(cx) - k, int64_t(cy) + r), P(int64_t(cx) - r, int64_t(cy) + k),
         P(int64_t(cx) - r, cy)},
        {P(int64_t(cx) - r, cy), P(int64_t(cx) - r, int64_t(cy) - k), P(int64_t(cx) - k, int64_t(cy) - r),
         P(cx, int64_t(cy) - r)},
        {P(cx, int64_t(cy) - r), P(int64_t(cx) + k, int64_t(cy) - r), P(int64_t(cx) + r, int64_t(cy) - k),
         P(int64_t(cx) + r, cy)},
    };
    for (int qd = 0; qd < 4; ++qd) GduSubdivideBezier(quarters[qd], polygon + qd * p, p);
    polygon[4 * p] = polygon[0];
    *edges = 4 * p;
    int32_t box[4] = {GeoSaturate(int64_t(cx) - r), GeoSaturate(int64_t(cy) - r), GeoSaturate(int64_t(cx) + r),
                      GeoSaturate(int64_t(cy) + r)};
    return CutAtPolygon(polygon, 4 * p, box, true, cx, cy, radius, points, nodes, count, out, outCount) ? 1 : 0;
}

int GduCutAtSquare(int32_t cx, int32_t cy, const AffineMatrix *m, int32_t half, POINT *polygon, int *edges,
                   const POINT *points, const uint8_t *nodes, int count, GduBoundaryCrossing *out, int *outCount) {
    *outCount = 0;
    *edges = 0;
    if (half <= 0) return 1;
    polygon[0] = {GeoSaturate(int64_t(cx) - half), GeoSaturate(int64_t(cy) + half)};
    polygon[1] = {GeoSaturate(int64_t(cx) + half), GeoSaturate(int64_t(cy) + half)};
    polygon[2] = {GeoSaturate(int64_t(cx) + half), GeoSaturate(int64_t(cy) - half)};
    polygon[3] = {GeoSaturate(int64_t(cx) - half), GeoSaturate(int64_t(cy) - half)};
    MtxTransformPoints(polygon, m, 4);
    polygon[4] = polygon[0];
    *edges = 4;
    int32_t box[4];
    BoxOf(polygon, 4, box);
    return CutAtPolygon(polygon, 4, box, false, cx, cy, half, points, nodes, count, out, outCount) ? 1 : 0;
}

int GduLinkLineCrossings(const POINT *points, const uint8_t *nodes, int count, GduLineCrossing *prev, int prevCount,
                         int32_t prevLevel, GduLineCrossing *cur, int curCount, int32_t curLevel, int32_t *figures,
                         int *figureCount, int figureRoom) {
    LinkStraightBand(
        points, nodes, count, prev, prevCount, cur, curCount,
        [](const GduLineCrossing &n, const GduLineCrossing &e) { return n.endBelow && e.startBelow; }, figures,
        figureCount, figureRoom, [&](int i) {
            const int32_t y = points[i].y;
            return y == prevLevel || y == curLevel ? -1 : prevLevel < y && y < curLevel ? 1 : 0;
        });
    return 1;
}

int GduSquareBandTest(const POINT *points, const uint8_t *nodes, int node, double t, const POINT *outer,
                      int outerEdges, const POINT *inner, int innerEdges) {
    GduPathRef path = {points, nodes, node + 1};
    POINT x;
    GduPointOnSegment(&path, node, t, &x);
    bool hasOuter = outer && outerEdges >= 4, hasInner = inner && innerEdges >= 4;
    // Between the squares: within the outer one and not within the inner one.
    if (hasOuter && !WithinSquare(x, outer)) return 0;
    if (hasInner && WithinSquare(x, inner)) return 0;
    return 1;
}

int GduLinkBoundaryCrossings(int kind, const POINT *points, const uint8_t *nodes, int count,
                             GduBoundaryCrossing *prev, int prevCount, int32_t prevRadius, GduBoundaryCrossing *cur,
                             int curCount, int32_t curRadius, const POINT *prevPolygon, int prevEdges,
                             const POINT *curPolygon, int curEdges, int32_t *figures, int *figureCount,
                             int figureRoom, int32_t cx, int32_t cy) {
    std::vector<char> has(count > 0 ? count : 1, 0);
    LinkRings(points, nodes, count, prev, prevCount, cur, curCount,
              [](const GduBoundaryCrossing &, const GduBoundaryCrossing &) { return false; }, &has);
    // Circles are judged by their polygons, the lines the crossings were found on: near
    // a crossing at a grazing angle the true circle can lie several units away.
    (void)cx;
    (void)cy;
    (void)curRadius;  // a current circle of radius 0 has no polygon
    auto inRing = [&](const POINT &x) {
        if (prevEdges > 0 && !InsidePolygon(x, prevPolygon, prevEdges)) return false;
        return !(curEdges > 0 && InsidePolygon(x, curPolygon, curEdges));
    };
    const POINT *outerSq = prevEdges > 0 ? prevPolygon : nullptr;
    const POINT *innerSq = curEdges > 0 ? curPolygon : nullptr;
    GduPathRef path = {points, nodes, count};
    auto at = [&](int32_t ref) -> GduBoundaryCrossing & {
        return (ref & GDU_CROSS_CURRENT) ? cur[ref & 0x7FFF] : prev[ref];
    };
    // An outer boundary shrunk to nothing leaves an empty band.
    const bool emptyBand = prevRadius <= 0;
    auto inBand = [&](int node, double t) {
        if (emptyBand) return false;
        if (kind == GDU_BOUNDARY_SQUARE)
            return GduSquareBandTest(points, nodes, node, t, outerSq, prevEdges, innerSq, curEdges) != 0;
        POINT x;
        GduPointOnSegment(&path, node, t, &x);
        return inRing(x);
    };
    auto segStart = [&](int node) { return IsCurveNode(nodes[node]) ? node - 3 : node - 1; };
    auto classify = [&](int32_t cref) {
        GduBoundaryCrossing &c = at(cref);
        GduBoundaryCrossing &p = at(c.prev);
        bool inside;
        if (((cref ^ c.prev) & GDU_CROSS_CURRENT) != 0) {
            inside = true;
        } else if (p.node == c.node && p.t < c.t) {
            inside = inBand(c.node, (p.t + c.t) / 2);
        } else {
            int figStart = CrvGetFigureStart(nodes, count, c.node);
            int figLast = CrvGetFigureEnd(nodes, count, c.node);
            int s = segStart(c.node);
            int before = s <= figStart ? figLast : s;
            if (p.node == before) {
                // Half way along the path from P to C, which may lie on either segment.
                double half = ((1 - p.t) + c.t) / 2;
                inside = p.t + half <= 1 ? inBand(before, p.t + half) : inBand(c.node, c.t - half);
            } else {
                // The whole segment after P's lies on the piece; its middle is the least
                // likely place to sit on a boundary.
                int next = p.node + 1 > figLast ? figStart + 1 : p.node + 1;
                while (next < figLast && NodeKind(nodes[next]) == 3) ++next;
                inside = inBand(next, 0.5);
            }
        }
        c.beforeInside = inside;
        p.afterInside = inside;
    };
    for (int i = 0; i < prevCount; ++i)
        if (prev[i].prev >= 0) classify(i);
    for (int i = 0; i < curCount; ++i)
        if (cur[i].prev >= 0) classify(i | GDU_CROSS_CURRENT);
    // A record with the band on both sides is only a touch from inside: out of its ring.
    auto drop = [&](int32_t ref) {
        GduBoundaryCrossing &r = at(ref);
        if (r.prev < 0 || !r.beforeInside || !r.afterInside) return;
        r.removed1 = r.removed2 = 1;
        if (r.next != ref) {
            at(r.prev).next = r.next;
            at(r.next).prev = r.prev;
        }
        r.prev = r.next = -1;
    };
    for (int i = 0; i < prevCount; ++i) drop(i);
    for (int i = 0; i < curCount; ++i) drop(i | GDU_CROSS_CURRENT);
    // A figure that only touches the boundaries from inside the band has lost all its
    // records: it lies in the band as a whole.
    std::vector<char> touching(count > 0 ? count : 1, 0);
    ForEachFigure(points, nodes, count, true, [&](int start, int last) {
        if (!has[start]) return;
        bool left = false;
        for (int i = 0; i < prevCount && !left; ++i) left = prev[i].node >= start && prev[i].node <= last && prev[i].prev >= 0;
        for (int i = 0; i < curCount && !left; ++i) left = cur[i].node >= start && cur[i].node <= last && cur[i].prev >= 0;
        if (!left) {
            has[start] = 0;
            touching[start] = 1;
        }
    });
    CollectInsideFigures(points, nodes, count, has, figures, figureCount, figureRoom, [&](int start, int) {
        if (touching[start]) return true;
        if (emptyBand) return false;
        if (kind == GDU_BOUNDARY_SQUARE) {
            // The figure's first point: the start of its first segment.
            int first = start + 1;
            while (first < count && NodeKind(nodes[first]) == 3) ++first;
            return GduSquareBandTest(points, nodes, first, 0, outerSq, prevEdges, innerSq, curEdges) != 0;
        }
        return inRing(points[start]);
    });
    return 1;
}

int GduLinkRayCrossings(const POINT *prevFrame, const POINT *curFrame, const uint8_t *nodes, int count,
                        GduRayCrossing *prev, int prevCount, GduRayCrossing *cur, int curCount, int32_t *figures,
                        int *figureCount, int figureRoom) {
    // The figure structure is the same in both frames; closedness is read from one.
    LinkStraightBand(
        curFrame, nodes, count, prev, prevCount, cur, curCount,
        [](const GduRayCrossing &n, const GduRayCrossing &e) { return n.endAbove && e.startAbove; }, figures,
        figureCount, figureRoom, [&](int i) {
            if (curFrame[i].y == 0 || prevFrame[i].y == 0) return -1;
            return curFrame[i].y > 0 && prevFrame[i].y < 0 ? 1 : 0;
        });
    return 1;
}

namespace {

template <class Rec>
Rec *CrossingAt(Rec *prev, int prevCount, Rec *cur, int curCount, int32_t ref) {
    if (ref < 0) return nullptr;
    if (ref & GDU_CROSS_CURRENT) {
        int i = ref & 0x7FFF;
        return (ref & ~0xFFFF) == 0 && i < curCount ? cur + i : nullptr;
    }
    return ref < prevCount ? prev + ref : nullptr;
}

}  // namespace

GduLineCrossing *GduLinearCrossingAt(GduLineCrossing *prev, int prevCount, GduLineCrossing *cur, int curCount,
                                     int32_t ref) {
    return CrossingAt(prev, prevCount, cur, curCount, ref);
}

GduBoundaryCrossing *GduBandCrossingAt(GduBoundaryCrossing *prev, int prevCount, GduBoundaryCrossing *cur,
                                       int curCount, int32_t ref) {
    return CrossingAt(prev, prevCount, cur, curCount, ref);
}

GduRayCrossing *GduBandCrossingAt(GduRayCrossing *prev, int prevCount, GduRayCrossing *cur, int curCount,
                                  int32_t ref) {
    return CrossingAt(prev, prevCount, cur, curCount, ref);
}
