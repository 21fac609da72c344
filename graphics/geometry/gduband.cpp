/* Band outlines: one walker for every boundary kind. A figure of the band starts at a
 * crossing whose path piece on the band's side is not yet used, follows that piece to
 * the next crossing, then runs along that crossing's boundary in the direction where the
 * boundary lies inside the path (even-odd parity of the crossings along it), and so on
 * until it is back at its start. Figures without crossings that lie in the band, and
 * whole boundaries that lie inside the path, are added as figures of their own. */
#include "graphics/geometry/gduband.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "graphics/geometry/georound.h"
#include "base/base.h"
#include "graphics/geometry/nodepath.h"

namespace {

const double kTwoPi = 6.283185307179586;
const int kCentre = 2;  // the ray of a wedge record where the path passes the centre

enum BoundaryKind { BK_LINE, BK_CIRCLE, BK_SQUARE, BK_WEDGE };

struct WalkRec {
    int32_t node;
    double t;
    POINT pt;
    bool fwdOpen, bwdOpen, fwdUsed, bwdUsed;
    int next, prev;   // walker indexes, -1 outside any ring
    int boundary;     // 0 previous, 1 current
    int edge;         // circle and square records
    double u;
    int orderPos;     // position in its boundary order, -1 when not a crossing of it
};

struct Boundary {
    std::vector<int> order;  // records along the boundary
    bool cyclic = false;
    bool baseInside = false;  // the path's inside state before order[0]
    const POINT *polygon = nullptr;
    int edges = 0;
    int32_t radius = 0;
};

struct Walker {
    BoundaryKind kind;
    GduPathRef path;
    std::vector<WalkRec> recs;
    Boundary bounds[2];
    int32_t cx = 0, cy = 0;
    GduPathBuf out;

    // work: the builder's buffer of GDU_PATH_ROOM points followed by as many node bytes.
    void Begin(BoundaryKind k, const POINT *points, const uint8_t *nodes, int count, int32_t x, int32_t y,
               uint8_t *work) {
        kind = k;
        path = {points, nodes, count};
        cx = x;
        cy = y;
        out = {reinterpret_cast<POINT *>(work), work + GDU_PATH_ROOM * sizeof(POINT), 0};
    }

    bool Append(const POINT &p, uint8_t node) {
        if (out.count >= GDU_PATH_ROOM - 1) return false;
        out.points[out.count] = p;
        out.nodes[out.count] = node;
        ++out.count;
        return true;
    }

    // The boundary record to run to from r, or -1 when the lists disagree.
    int BoundaryNext(int r, bool *forward) {
        const WalkRec &w = recs[r];
        if (w.orderPos < 0) return -1;
        const Boundary &b = bounds[w.boundary];
        int n = static_cast<int>(b.order.size());
        bool after = b.baseInside ^ (((w.orderPos + 1) & 1) != 0);
        int k = after ? w.orderPos + 1 : w.orderPos - 1;
        if (b.cyclic) {
            k = (k + n) % n;
        } else if (k < 0 || k >= n) {
            return -1;
        }
        *forward = after;
        return b.order[k];
    }

    double AngleOf(const WalkRec &w, const Boundary &b) const {
        const POINT &a = b.polygon[w.edge], &c = b.polygon[w.edge + 1];
        double x = a.x + (double(c.x) - a.x) * w.u - cx, y = a.y + (double(c.y) - a.y) * w.u - cy;
        return std::atan2(y, x);
    }

    bool Run(int from, int to, bool forward) {
        const WalkRec &a = recs[from], &b = recs[to];
        if (out.count >= GDU_EMIT_LIMIT) return false;
        switch (kind) {
        case BK_LINE:
            return Append(b.pt, GDU_NODE_LINE);
        case BK_WEDGE:
            // edge holds the record's ray here (0 previous, 1 current, 2 the centre).
            if (a.edge != b.edge && a.edge != kCentre && b.edge != kCentre && !Append(POINT{cx, cy}, GDU_NODE_LINE))
                return false;
            return Append(b.pt, GDU_NODE_LINE);
        case BK_CIRCLE: {
            const Boundary &bd = bounds[a.boundary];
            double a1 = AngleOf(a, bd), a2 = AngleOf(b, bd);
            double d = forward ? a2 - a1 : a1 - a2;
            while (d < 0) d += kTwoPi;
            while (d >= kTwoPi) d -= kTwoPi;
            if (d > kTwoPi - 1e-9) d = 0;
            return GduEmitArc(a1, forward ? a1 + d : a1 - d, forward ? 0 : 1, cx, cy, bd.radius, &out) != 0;
        }
        case BK_SQUARE: {
            const Boundary &bd = bounds[a.boundary];
            if (!GduEmitBoundaryPolygonPiece(&out, bd.polygon, bd.edges, a.edge, a.u, b.edge, b.u, forward))
                return false;
            return Append(b.pt, GDU_NODE_LINE);
        }
        }
        return false;
    }

    bool PathPiece(int g, int h, bool forward) {
        const WalkRec &a = recs[g], &b = recs[h];
        if (out.count >= GDU_EMIT_LIMIT) return false;
        if (a.node == b.node && (forward ? b.t >= a.t : b.t <= a.t))
            return GduEmitSegmentPiece(&path, a.node, a.t, b.t, &out, forward) != 0;
        return GduEmitPathBetween(&path, a.node, b.node, a.t, b.t, &out, forward) != 0;
    }

    // The next segment of the figure after the one ending at node (round its end).
    int NextSegment(int node) const {
        int first = CrvGetFigureStart(path.nodes, path.count, node);
        int last = CrvGetFigureEnd(path.nodes, path.count, node);
        int k = node + 1 > last ? first + 1 : node + 1;
        while (k < last && NodeKind(path.nodes[k]) == 3) ++k;
        return k;
    }

    // The point of the path piece from record g to record h nearest the centre.
    void NearestToCentre(int g, int h, int32_t *node, double *t, POINT *pt) const {
        const WalkRec &a = recs[g], &b = recs[h];
        double best = -1;
        auto dist = [&](int seg, double u, POINT *p) {
            GduPointOnSegment(&path, seg, u, p);
            double dx = double(p->x) - cx, dy = double(p->y) - cy;
            return dx * dx + dy * dy;
        };
        auto consider = [&](int seg, double lo, double hi) {
            const int kSamples = 32;
            double bu = lo, bd = -1;
            POINT p;
            for (int k = 0; k <= kSamples; ++k) {
                double u = lo + (hi - lo) * k / kSamples, d = dist(seg, u, &p);
                if (bd < 0 || d < bd) bd = d, bu = u;
            }
            // Narrowed about the best sample: distance along one segment has one dip there.
            double step = (hi - lo) / kSamples, l = std::max(lo, bu - step), r = std::min(hi, bu + step);
            for (int k = 0; k < 40; ++k) {
                double m1 = l + (r - l) / 3, m2 = r - (r - l) / 3;
                if (dist(seg, m1, &p) <= dist(seg, m2, &p))
                    r = m2;
                else
                    l = m1;
            }
            double u = (l + r) / 2, d = dist(seg, u, &p);
            if (bd < d) d = dist(seg, u = bu, &p);
            if (best < 0 || d < best) {
                best = d;
                *node = seg;
                *t = u;
                *pt = p;
            }
        };
        if (g != h && a.node == b.node && b.t >= a.t) {
            consider(a.node, a.t, b.t);
            return;
        }
        consider(a.node, a.t, 1);
        int seg = NextSegment(a.node);
        for (int guard = 0; seg != b.node && guard <= path.count; ++guard, seg = NextSegment(seg)) consider(seg, 0, 1);
        consider(b.node, 0, b.t);
    }

    // A ring piece whose ends disagree about lying in the band passes the centre, where
    // the sides of the two rays no longer tell the band (a path through the centre, or
    // one beside it that the two frames round to either side). It gets a record where it
    // comes nearest the centre, at the centre of the boundary order, so that the
    // crossings along the boundary pair up again.
    void SplitAtCentre(int centrePos) {
        const int n = static_cast<int>(recs.size());
        std::vector<int> added;
        for (int g = 0; g < n; ++g) {
            if (recs[g].next < 0) continue;
            int h = recs[g].next;
            if (recs[g].fwdOpen == recs[h].bwdOpen && h != g) continue;
            WalkRec c{};
            NearestToCentre(g, h, &c.node, &c.t, &c.pt);
            c.bwdOpen = recs[g].fwdOpen;
            c.fwdOpen = recs[h].bwdOpen;
            c.prev = g;
            c.next = h;
            c.edge = kCentre;
            int idx = static_cast<int>(recs.size());
            recs.push_back(c);
            recs[g].next = idx;
            recs[h].prev = idx;
            added.push_back(idx);
        }
        std::vector<int> &order = bounds[0].order;
        order.insert(order.begin() + centrePos, added.begin(), added.end());
    }

    bool CloseFigure(int first) {
        if (out.count - 1 > first) {
            const POINT &s = out.points[first], &e = out.points[out.count - 1];
            if ((s.x != e.x || s.y != e.y) && !Append(s, GDU_NODE_LINE)) return false;
        }
        out.nodes[out.count - 1] = static_cast<uint8_t>((out.nodes[out.count - 1] | NODE_CLOSED) & ~NODE_MARKED);
        return true;
    }

    bool Walk() {
        const int n = static_cast<int>(recs.size());
        for (int s = 0; s < n; ++s) {
            WalkRec &sr = recs[s];
            if (sr.next < 0) continue;
            if (!((sr.fwdOpen && !sr.fwdUsed) || (sr.bwdOpen && !sr.bwdUsed))) continue;
            if (out.count >= GDU_PATH_ROOM - 1) return false;
            int first = out.count;
            Append(sr.pt, 0x0C);
            int g = s;
            for (int guard = 0;; ++guard) {
                if (guard > 2 * n + 2) return false;
                WalkRec &gr = recs[g];
                bool forward;
                if (gr.fwdOpen && !gr.fwdUsed)
                    forward = true;
                else if (gr.bwdOpen && !gr.bwdUsed)
                    forward = false;
                else
                    return false;
                int h = forward ? gr.next : gr.prev;
                if (h < 0 || h == g) return false;
                (forward ? gr.fwdUsed : gr.bwdUsed) = true;
                (forward ? recs[h].bwdUsed : recs[h].fwdUsed) = true;
                if (!PathPiece(g, h, forward)) return false;
                if (h == s) break;
                bool along;
                int k = BoundaryNext(h, &along);
                if (k < 0) return false;
                if (!Run(h, k, along)) return false;
                if (k == s) break;
                g = k;
            }
            if (!CloseFigure(first)) return false;
        }
        return true;
    }

    bool WholeFigures(const int32_t *figures, int figureCount) {
        const uint8_t *nodes = path.nodes;
        for (int f = 0; f < figureCount; ++f) {
            int start = figures[f];
            if (start < 0 || start >= path.count) return false;
            int end = start + 1;
            while (end < path.count && NodeKind(nodes[end]) != 0) ++end;
            if (out.count + (end - start) > GDU_PATH_ROOM - 1) return false;
            for (int i = start; i < end; ++i) Append(path.points[i], nodes[i]);
        }
        return true;
    }

    // Orders a closed boundary's crossings from the first polygon point off the path,
    // whose inside state starts the parity.
    void OrderClosed(Boundary &b, int which) {
        int index = 0, inside = 0;
        GduFirstBoundaryPointInside(&index, &inside, b.polygon, b.edges, path.points, path.nodes, path.count);
        b.cyclic = true;
        b.baseInside = inside != 0;
        std::vector<int> all;
        for (int i = 0; i < static_cast<int>(recs.size()); ++i)
            if (recs[i].boundary == which && recs[i].next >= 0 && recs[i].fwdOpen != recs[i].bwdOpen) all.push_back(i);
        std::stable_sort(all.begin(), all.end(), [&](int x, int y) {
            return recs[x].edge != recs[y].edge ? recs[x].edge < recs[y].edge : recs[x].u < recs[y].u;
        });
        size_t first = 0;
        while (first < all.size() && recs[all[first]].edge + recs[all[first]].u <= index) ++first;
        b.order.clear();
        for (size_t k = 0; k < all.size(); ++k) b.order.push_back(all[(first + k) % all.size()]);
    }

    void SetPositions() {
        for (auto &r : recs) r.orderPos = -1;
        for (auto &b : bounds)
            for (size_t k = 0; k < b.order.size(); ++k) recs[b.order[k]].orderPos = static_cast<int>(k);
    }
};

// Index into the walker's records from a list reference (previous list first).
int RefToIndex(int32_t ref, int prevCount, int curCount) {
    if (ref < 0) return -1;
    if (ref & GDU_CROSS_CURRENT) {
        int i = ref & 0x7FFF;
        return (ref & ~0xFFFF) == 0 && i < curCount ? prevCount + i : -2;
    }
    return ref < prevCount ? ref : -2;
}

// Work buffer of one builder run: 4096 points, then 4096 node bytes.
struct WorkBuffer {
    MemHandle handle = 0;
    uint8_t *base = nullptr;
    bool Get() { return MemAllocLock(&handle, &base, GDU_PATH_ROOM * 9) && base; }
    ~WorkBuffer() {
        if (handle) MemUnlockFree(&handle);
    }
};

int Finish(const Walker &w, POINT *outPoints, uint8_t *outNodes, int *outCount) {
    for (int i = 0; i < w.out.count; ++i) {
        outPoints[i] = w.out.points[i];
        outNodes[i] = w.out.nodes[i];
    }
    *outCount = w.out.count;
    return 1;
}

template <class Rec, class Fill>
bool LoadRecords(Walker &w, Rec *prev, int prevCount, Rec *cur, int curCount, Fill fill) {
    w.recs.resize(prevCount + curCount);
    for (int i = 0; i < prevCount + curCount; ++i) {
        Rec &r = i < prevCount ? prev[i] : cur[i - prevCount];
        WalkRec &x = w.recs[i];
        x = WalkRec{};
        x.node = r.node;
        x.t = r.t;
        x.boundary = i < prevCount ? 0 : 1;
        x.next = RefToIndex(r.next, prevCount, curCount);
        x.prev = RefToIndex(r.prev, prevCount, curCount);
        if (x.next == -2 || x.prev == -2) return false;  // a link outside its list
        if (r.node < 0 || r.node >= w.path.count) return false;
        GduPointOnSegment(&w.path, r.node, r.t, &x.pt);
        x.orderPos = -1;
        fill(r, x);
    }
    return true;
}

}  // namespace

int GduFirstBoundaryPointInside(int *index, int *inside, const POINT *boundary, int boundaryCount,
                                const POINT *points, const uint8_t *nodes, int count) {
    for (int i = 0; i < boundaryCount; ++i) {
        int in = 0;
        if (GduFigureContainsPoint(points, nodes, count, &boundary[i], &in)) {
            *index = i;
            *inside = in;
            return i;
        }
    }
    *index = 0;
    *inside = 0;
    return 0;
}

int GduEmitWholeCircle(GduPathBuf *out, int32_t radius, int32_t cx, int32_t cy) {
    if (out->count + 13 > GDU_PATH_ROOM) return 0;
    int32_t r = radius, f = static_cast<int32_t>(int64_t(r) * 37 / 67);
    auto P = [&](int64_t dx, int64_t dy) { return POINT{GeoSaturate(cx + dx), GeoSaturate(cy + dy)}; };
    const POINT pts[13] = {P(r, 0),  P(r, f),   P(f, r),   P(0, r),  P(-f, r),  P(-r, f), P(-r, 0),
                           P(-r, -f), P(-f, -r), P(0, -r), P(f, -r), P(r, -f), P(r, 0)};
    for (int i = 0; i < 13; ++i) {
        uint8_t node = i == 0 ? 0x1C : (i % 3 == 0 ? 0x90 : GDU_NODE_CONTROL);
        if (i == 12) node = 0x98;
        out->points[out->count] = pts[i];
        out->nodes[out->count] = node;
        ++out->count;
    }
    return 1;
}

int GduEmitWholeBoundary(GduPathBuf *out, const POINT *boundary, int edges) {
    if (edges <= 0 || out->count + edges + 1 > GDU_PATH_ROOM) return 0;
    for (int i = 0; i <= edges; ++i) {
        out->points[out->count] = boundary[i];
        out->nodes[out->count] = i == 0 ? 0x1C : (i == edges ? 0x48 : GDU_NODE_LINE);
        ++out->count;
    }
    return 1;
}

int GduEmitBoundaryPolygonPiece(GduPathBuf *out, const POINT *boundary, int edges, int edgeA, double ua, int edgeB,
                                double ub, int forward) {
    if (edges <= 0) return 1;
    // Vertex v sits at the end of edge v - 1. Forward passes the vertices edgeA + 1 ..
    // edgeB, backward the vertices edgeA .. edgeB + 1, going round when needed.
    int steps;
    if (forward) {
        bool wrap = edgeB < edgeA || (edgeB == edgeA && ub < ua);
        steps = wrap ? edgeB - edgeA + edges : edgeB - edgeA;
        for (int k = 1; k <= steps; ++k) {
            if (out->count >= GDU_PATH_ROOM - 1) return 0;
            out->points[out->count] = boundary[(edgeA + k) % edges];
            out->nodes[out->count++] = GDU_NODE_LINE;
        }
    } else {
        bool wrap = edgeB > edgeA || (edgeB == edgeA && ub > ua);
        steps = wrap ? edgeA - edgeB + edges : edgeA - edgeB;
        for (int k = 0; k < steps; ++k) {
            if (out->count >= GDU_PATH_ROOM - 1) return 0;
            out->points[out->count] = boundary[((edgeA - k) % edges + edges) % edges];
            out->nodes[out->count++] = GDU_NODE_LINE;
        }
    }
    return 1;
}

int GduLinearBandPolygon(const POINT *points, const uint8_t *nodes, int count, GduLineCrossing *prev,
                         int prevCount, GduLineCrossing *cur, int curCount, const int32_t *figures, int figureCount,
                         POINT *outPoints, uint8_t *outNodes, int *outCount) {
    WorkBuffer buf;
    if (!buf.Get()) return 0;
    Walker w;
    w.Begin(BK_LINE, points, nodes, count, 0, 0, buf.base);
    if (!LoadRecords(w, prev, prevCount, cur, curCount, [](GduLineCrossing &r, WalkRec &x) {
            x.fwdOpen = r.endBelow != 0;
            x.bwdOpen = r.startBelow != 0;
            x.fwdUsed = r.endDone != 0;
            x.bwdUsed = r.startDone != 0;
        }))
        return 0;
    // Along a cut line the crossings are already sorted by x; the line starts outside.
    for (int i = 0; i < prevCount + curCount; ++i)
        if (w.recs[i].next >= 0 && w.recs[i].fwdOpen != w.recs[i].bwdOpen) w.bounds[w.recs[i].boundary].order.push_back(i);
    w.SetPositions();
    if (!w.Walk() || !w.WholeFigures(figures, figureCount)) return 0;
    for (int i = 0; i < prevCount + curCount; ++i) {
        GduLineCrossing &r = i < prevCount ? prev[i] : cur[i - prevCount];
        r.endDone = w.recs[i].fwdUsed;
        r.startDone = w.recs[i].bwdUsed;
    }
    return Finish(w, outPoints, outNodes, outCount);
}

int GduRingBandPolygon(int kind, const POINT *points, const uint8_t *nodes, int count, GduBoundaryCrossing *prev,
                       int prevCount, const POINT *prevPolygon, int prevEdges, int32_t prevRadius,
                       GduBoundaryCrossing *cur, int curCount, const POINT *curPolygon, int curEdges,
                       int32_t curRadius, const int32_t *figures, int figureCount, int32_t cx, int32_t cy,
                       POINT *outPoints, uint8_t *outNodes, int *outCount) {
    if (kind != GDU_BOUNDARY_CIRCLE && kind != GDU_BOUNDARY_SQUARE) return 0;
    WorkBuffer buf;
    if (!buf.Get()) return 0;
    Walker w;
    w.Begin(kind == GDU_BOUNDARY_CIRCLE ? BK_CIRCLE : BK_SQUARE, points, nodes, count, cx, cy, buf.base);
    if (!LoadRecords(w, prev, prevCount, cur, curCount, [](GduBoundaryCrossing &r, WalkRec &x) {
            x.fwdOpen = r.afterInside != 0;
            x.bwdOpen = r.beforeInside != 0;
            x.edge = r.edge;
            x.u = r.u;
            if (r.removed1) x.next = x.prev = -1;
        }))
        return 0;
    for (auto &r : w.recs)
        if (r.next < 0) r.fwdOpen = r.bwdOpen = false;
    w.bounds[0].polygon = prevPolygon;
    w.bounds[0].edges = prevEdges;
    w.bounds[0].radius = prevRadius;
    w.bounds[1].polygon = curPolygon;
    w.bounds[1].edges = curEdges;
    w.bounds[1].radius = curRadius;
    for (int b = 0; b < 2; ++b)
        if (w.bounds[b].edges > 0) w.OrderClosed(w.bounds[b], b);
    w.SetPositions();
    if (!w.Walk()) return 0;
    for (int b = 0; b < 2; ++b) {
        Boundary &bd = w.bounds[b];
        if (bd.edges <= 0 || !bd.order.empty() || !bd.baseInside) continue;
        int ok = w.kind == BK_CIRCLE ? GduEmitWholeCircle(&w.out, bd.radius, cx, cy)
                                     : GduEmitWholeBoundary(&w.out, bd.polygon, bd.edges);
        if (!ok) return 0;
    }
    if (!w.WholeFigures(figures, figureCount)) return 0;
    return Finish(w, outPoints, outNodes, outCount);
}

int GduConicalBandPolygon(const POINT *points, const uint8_t *nodes, int count, GduRayCrossing *prev, int prevCount,
                          GduRayCrossing *cur, int curCount, const int32_t *figures, int figureCount, int32_t cx,
                          int32_t cy, POINT *outPoints, uint8_t *outNodes, int *outCount) {
    WorkBuffer buf;
    if (!buf.Get()) return 0;
    Walker w;
    w.Begin(BK_WEDGE, points, nodes, count, cx, cy, buf.base);
    if (!LoadRecords(w, prev, prevCount, cur, curCount, [](GduRayCrossing &r, WalkRec &x) {
            x.fwdOpen = r.endAbove != 0;
            x.bwdOpen = r.startAbove != 0;
            x.fwdUsed = (r.mark & 1) != 0;
            x.bwdUsed = (r.mark & 2) != 0;
        }))
        return 0;
    // The band's outline runs in along the previous ray (far end first), through the
    // centre and out along the current ray: one boundary, outside at both far ends.
    Boundary &b = w.bounds[0];
    for (int i = 0; i < prevCount; ++i)
        if (w.recs[i].next >= 0 && w.recs[i].fwdOpen != w.recs[i].bwdOpen) b.order.push_back(i);
    for (int i = curCount - 1; i >= 0; --i)
        if (w.recs[prevCount + i].next >= 0 && w.recs[prevCount + i].fwdOpen != w.recs[prevCount + i].bwdOpen)
            b.order.push_back(prevCount + i);
    // Both rays answer through the combined order; each record keeps its own ray in
    // edge, and the centre is passed where a run moves from one ray to the other.
    for (auto &r : w.recs) {
        r.edge = r.boundary;
        r.boundary = 0;
    }
    int centrePos = 0;
    while (centrePos < static_cast<int>(b.order.size()) && b.order[centrePos] < prevCount) ++centrePos;
    w.SplitAtCentre(centrePos);
    for (auto &r : w.recs) r.orderPos = -1;
    for (int i = 0; i < static_cast<int>(b.order.size()); ++i) w.recs[b.order[i]].orderPos = i;
    if (!w.Walk() || !w.WholeFigures(figures, figureCount)) return 0;
    for (int i = 0; i < prevCount + curCount; ++i) {
        GduRayCrossing &r = i < prevCount ? prev[i] : cur[i - prevCount];
        r.mark = (w.recs[i].fwdUsed ? 1 : 0) | (w.recs[i].bwdUsed ? 2 : 0);
    }
    return Finish(w, outPoints, outNodes, outCount);
}
