/* Polygon subtraction (crossing-graph walk between a clip and a subject) and weld (self
 * overlaps cut away figure by figure, then the union of the figures). */
#include "graphics/geometry/gdupoly.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <vector>

#include "graphics/geometry/bezier.h"
#include "graphics/geometry/crvhit.h"
#include "graphics/geometry/georound.h"
#include "base/base.h"

namespace {

inline int32_t Mn(int32_t a, int32_t b) { return a < b ? a : b; }
inline int32_t Mx(int32_t a, int32_t b) { return a > b ? a : b; }
inline bool IsSegEnd(uint8_t n) { return NodeKind(n) == 1 || NodeKind(n) == 2; }

struct Figure {
    int start, last;
    int32_t box[4]; /* left, bottom, right, top */
};

void FlattenedBox(const POINT *points, const uint8_t *nodes, int from, int to, int32_t box[4]) {
    box[0] = box[1] = 2147483647;
    box[2] = box[3] = -2147483647 - 1;
    auto add = [box](const POINT &p) {
        box[0] = Mn(box[0], p.x);
        box[1] = Mn(box[1], p.y);
        box[2] = Mx(box[2], p.x);
        box[3] = Mx(box[3], p.y);
    };
    for (int i = from; i <= to; ++i) {
        if (NodeKind(nodes[i]) == 2 && i - 3 >= from) {
            POINT flat[33];
            const int n = GduSubdivideBezier(points + i - 3, flat, 8);
            for (int k = 0; k <= n; ++k) add(flat[k]);
        } else if (NodeKind(nodes[i]) != 3) {
            add(points[i]);
        }
    }
}

/* Closed figures: last node closed and last point equal to the first. */
std::vector<Figure> ClosedFigures(const POINT *points, const uint8_t *nodes, int count) {
    std::vector<Figure> out;
    int f = 0;
    while (f < count) {
        int end = f + 1;
        while (end < count && NodeKind(nodes[end]) != 0) ++end;
        const int last = end - 1;
        if (last > f && (nodes[last] & 0x08) && MtxSamePoint(points[f], points[last]) && NodeKind(nodes[f]) == 0) {
            Figure fig{f, last, {0, 0, 0, 0}};
            FlattenedBox(points, nodes, f, last, fig.box);
            out.push_back(fig);
        }
        f = end;
    }
    return out;
}

inline bool IntBoxesOverlap(const int32_t *a, const int32_t *b) {
    return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

/* Position of a crossing point along a piece, measured on the piece's longer axis: the
 * point is rounded, and on a steep piece its x alone would give neighbouring crossings
 * one position. */
double ParamOnPiece(const POINT &a, const POINT &b, const POINT &x, double fallback) {
    const double dx = static_cast<double>(b.x) - a.x, dy = static_cast<double>(b.y) - a.y;
    if (dx == 0 && dy == 0) return fallback;
    double t = std::fabs(dx) >= std::fabs(dy) ? (x.x - a.x) / dx : (x.y - a.y) / dy;
    return t < 0 ? 0 : t > 1 ? 1 : t;
}

int SegStart(const uint8_t *nodes, int seg) { return NodeKind(nodes[seg]) == 2 ? seg - 3 : seg - 1; }

int PrevSeg(const uint8_t *nodes, const Figure &f, int seg) {
    const int st = SegStart(nodes, seg);
    return st <= f.start ? f.last : st;
}

int NextSeg(const uint8_t *nodes, const Figure &f, int seg) {
    if (seg >= f.last) return GduNextSegmentEnd(nodes, f.start + 1, f.last + 1);
    return GduNextSegmentEnd(nodes, seg + 1, f.last + 1);
}

/* The straight pieces of a segment: n + 1 points. */
int Pieces(const POINT *points, const uint8_t *nodes, int seg, POINT *out) {
    if (NodeKind(nodes[seg]) == 2)
        return GduSubdivideBezier(points + seg - 3, out, GduBezierPieceCount(nullptr, points + seg - 3));
    out[0] = points[seg - 1];
    out[1] = points[seg];
    return 1;
}

const Figure *FigureOf(const std::vector<Figure> &figs, int seg) {
    for (const Figure &f : figs)
        if (seg > f.start && seg <= f.last) return &f;
    return nullptr;
}

/* Points just before and after the vertex at the start of piece `piece` of a segment. */
void Corner(const POINT *points, const uint8_t *nodes, const std::vector<Figure> &figs, int seg, int piece,
            POINT *before, POINT *vertex, POINT *after) {
    POINT flat[33];
    Pieces(points, nodes, seg, flat);
    *vertex = flat[piece - 1];
    *after = flat[piece];
    if (piece >= 2) {
        *before = flat[piece - 2];
        return;
    }
    const Figure *f = FigureOf(figs, seg);
    const int prev = f ? PrevSeg(nodes, *f, seg) : seg;
    const int n = Pieces(points, nodes, prev, flat);
    *before = flat[n - 1];
}

/* On a line both outlines run along, a vertex of one that lies strictly inside the
 * other's piece, where the first outline comes onto the shared line: the piece before
 * it ends on the other outline and is not recorded, so the vertex is recorded here, at
 * the start of its piece (touch 1 for the subject's vertex, 3 for the clip's). A vertex
 * in the middle of a straight run gets a record too; the classification then finds
 * that neither outline changes sides there and drops it. */
bool AcceptOnSharedLine(const POINT *a, const POINT *b, const POINT *c, const POINT *d, unsigned word, POINT *x,
                        double *t1, double *t2, int *touch) {
    if (!(word & GDU_SEG_COLLINEAR)) return false;
    if (!MtxSamePoint(*c, *a) && !MtxSamePoint(*c, *b) && GduPointWithinSegment(c, a, b)) {
        *x = *c;
        *t1 = GduSegmentParamOfPoint(a, b, c);
        *t2 = 0;
        *touch = 1;
        return true;
    }
    if (!MtxSamePoint(*a, *c) && !MtxSamePoint(*a, *d) && GduPointWithinSegment(a, c, d)) {
        *x = *a;
        *t1 = 0;
        *t2 = GduSegmentParamOfPoint(c, d, a);
        *touch = 3;
        return true;
    }
    return false;
}

/* Where two straight pieces cross, unrounded; false (nothing set) when they are parallel. */
bool ExactParams(const POINT &a, const POINT &b, const POINT &c, const POINT &d, double *ta, double *tc) {
    const double abx = static_cast<double>(b.x) - a.x, aby = static_cast<double>(b.y) - a.y;
    const double cdx = static_cast<double>(d.x) - c.x, cdy = static_cast<double>(d.y) - c.y;
    const double acx = static_cast<double>(c.x) - a.x, acy = static_cast<double>(c.y) - a.y;
    const double den = abx * cdy - aby * cdx;
    if (den == 0) return false;
    const double u = (acx * cdy - acy * cdx) / den, v = (acx * aby - acy * abx) / den;
    *ta = u < 0 ? 0 : u > 1 ? 1 : u;
    *tc = v < 0 ? 0 : v > 1 ? 1 : v;
    return true;
}

inline int SegOf(const GduCrossing &c, int which) { return which == 1 ? c.seg1 : c.seg2; }
inline double TOf(const GduCrossing &c, int which) { return which == 1 ? c.t1 : c.t2; }
inline double ExactOf(const GduCrossing &c, int which) { return which == 1 ? c.exact1 : c.exact2; }

/* Order along one outline: segment, rounded position, then the unrounded one. */
bool Before(const GduCrossing &a, const GduCrossing &b, int which) {
    if (SegOf(a, which) != SegOf(b, which)) return SegOf(a, which) < SegOf(b, which);
    if (TOf(a, which) != TOf(b, which)) return TOf(a, which) < TOf(b, which);
    return ExactOf(a, which) < ExactOf(b, which);
}

struct Paths {
    const POINT *p1;
    const uint8_t *n1;
    int c1;
    const POINT *p2;
    const uint8_t *n2;
    int c2;
    std::vector<Figure> f1, f2;
};

int GduFindPathCrossings(Paths &ps, std::vector<GduCrossing> &out) {
    int32_t b1[4], b2[4];
    if (ps.c1 <= 0 || ps.c2 <= 0) return 1;
    GduPathBounds(ps.p1, ps.n1, ps.c1, b1);
    GduPathBounds(ps.p2, ps.n2, ps.c2, b2);
    if (!IntBoxesOverlap(b1, b2)) return 1;
    for (const Figure &fa : ps.f1)
        for (const Figure &fb : ps.f2) {
            if (!IntBoxesOverlap(fa.box, fb.box)) continue;
            for (int s1 = fa.start + 1; s1 <= fa.last; ++s1) {
                if (!IsSegEnd(ps.n1[s1])) continue;
                POINT q1[33];
                const int n1 = Pieces(ps.p1, ps.n1, s1, q1);
                for (int s2 = fb.start + 1; s2 <= fb.last; ++s2) {
                    if (!IsSegEnd(ps.n2[s2])) continue;
                    POINT q2[33];
                    const int n2 = Pieces(ps.p2, ps.n2, s2, q2);
                    for (int i = 0; i < n1; ++i) {
                        const int32_t pb[4] = {Mn(q1[i].x, q1[i + 1].x), Mn(q1[i].y, q1[i + 1].y),
                                               Mx(q1[i].x, q1[i + 1].x), Mx(q1[i].y, q1[i + 1].y)};
                        for (int j = 0; j < n2; ++j) {
                            const int32_t qb[4] = {Mn(q2[j].x, q2[j + 1].x), Mn(q2[j].y, q2[j + 1].y),
                                                   Mx(q2[j].x, q2[j + 1].x), Mx(q2[j].y, q2[j + 1].y)};
                            if (!IntBoxesOverlap(pb, qb)) continue;
                            POINT x;
                            const unsigned word =
                                GduClassifySegments(&q1[i], &q1[i + 1], &q2[j], &q2[j + 1], &x);
                            double t1 = 0, t2 = 0;
                            int touch = 0;
                            if (!GduAcceptCrossing(&q1[i], &q1[i + 1], &q2[j], &q2[j + 1], &x, word, &t1, &t2,
                                                   &touch) &&
                                !AcceptOnSharedLine(&q1[i], &q1[i + 1], &q2[j], &q2[j + 1], word, &x, &t1, &t2,
                                                    &touch))
                                continue;
                            double e1 = -1, e2 = -1;
                            ExactParams(q1[i], q1[i + 1], q2[j], q2[j + 1], &e1, &e2);
                            t1 = ParamOnPiece(q1[i], q1[i + 1], x, t1);
                            t2 = ParamOnPiece(q2[j], q2[j + 1], x, t2);
                            if (static_cast<int>(out.size()) >= GDU_CROSSING_ROOM) return 0;
                            GduCrossing c;
                            memset(&c, 0, sizeof c);
                            c.classification = static_cast<int32_t>(word);
                            c.touch = touch;
                            c.valid = 1;
                            c.t1 = (i + t1) / n1;
                            c.seg1 = s1;
                            c.t2 = (j + t2) / n2;
                            c.seg2 = s2;
                            c.piece1 = i + 1;
                            c.piece2 = j + 1;
                            c.exact1 = (i + (e1 >= 0 ? e1 : t1)) / n1;
                            c.exact2 = (j + (e2 >= 0 ? e2 : t2)) / n2;
                            out.push_back(c);
                        }
                    }
                }
            }
        }
    std::stable_sort(out.begin(), out.end(),
                     [](const GduCrossing &a, const GduCrossing &b) { return Before(a, b, 1); });
    return 1;
}

/* A vertex that only touches the other outline is no crossing. Where the outline runs
 * on along the other one (a neighbouring point on its line) the touch cannot be told
 * from a crossing here: the crossing stays, and the classification of the pieces
 * decides (see GduSubtractPath). */
void GduValidateCrossings(Paths &ps, std::vector<GduCrossing> &cs) {
    // A vertex of one outline (at piece vPiece of segment vSeg) on piece onPiece of segment
    // onSeg of the other only touches it when its neighbours lie on one side, off the line.
    auto vertexTouches = [](const POINT *onPoints, const uint8_t *onNodes, int onSeg, int onPiece,
                            const POINT *vPoints, const uint8_t *vNodes, const std::vector<Figure> &vFigs, int vSeg,
                            int vPiece) {
        POINT ref[33], before, vertex, after;
        Pieces(onPoints, onNodes, onSeg, ref);
        Corner(vPoints, vNodes, vFigs, vSeg, vPiece, &before, &vertex, &after);
        double s1, s2;
        int z1, z2;
        return GduSameSideOfSegment(&ref[onPiece - 1], &ref[onPiece], &before, &after, &s1, &s2, &z1, &z2) && !z1 &&
               !z2;
    };
    for (GduCrossing &c : cs) {
        POINT b1, v1, a1, b2, v2, a2;
        if (c.touch == 1) {
            if (vertexTouches(ps.p1, ps.n1, c.seg1, c.piece1, ps.p2, ps.n2, ps.f2, c.seg2, c.piece2)) c.valid = 0;
        } else if (c.touch == 3) {
            if (vertexTouches(ps.p2, ps.n2, c.seg2, c.piece2, ps.p1, ps.n1, ps.f1, c.seg1, c.piece1)) c.valid = 0;
        } else if (c.touch == 2) {
            Corner(ps.p1, ps.n1, ps.f1, c.seg1, c.piece1, &b1, &v1, &a1);
            Corner(ps.p2, ps.n2, ps.f2, c.seg2, c.piece2, &b2, &v2, &a2);
            POINT x;
            const unsigned w1 = GduClassifySegments(&b1, &a1, &v2, &b2, &x);
            const unsigned w2 = GduClassifySegments(&b1, &a1, &v2, &a2, &x);
            const int straddles = ((w1 & 0x0A00) != 0) + ((w2 & 0x0A00) != 0);
            if (((w1 & 0x0180) && (w2 & 0x0180)) || straddles != 1) c.valid = 0;
        }
    }
    cs.erase(std::remove_if(cs.begin(), cs.end(), [](const GduCrossing &c) { return !c.valid; }), cs.end());
}

void GduLinkCrossings(std::vector<GduCrossing> &cs, const std::vector<Figure> &figs, int which) {
    for (const Figure &f : figs) {
        std::vector<int> members;
        for (int i = 0; i < static_cast<int>(cs.size()); ++i) {
            const int s = SegOf(cs[i], which);
            if (s > f.start && s <= f.last) members.push_back(i);
        }
        std::stable_sort(members.begin(), members.end(),
                         [&](int a, int b) { return Before(cs[a], cs[b], which); });
        const int n = static_cast<int>(members.size());
        for (int k = 0; k < n; ++k) {
            GduCrossing &c = cs[members[k]];
            const int prev = members[(k + n - 1) % n], next = members[(k + 1) % n];
            if (which == 1)
                c.prev1 = prev, c.next1 = next;
            else
                c.prev2 = prev, c.next2 = next;
        }
    }
}

/* The point at t on a segment with its unrounded x. */
void GduLinePointAtD(const POINT *points, const uint8_t *nodes, int seg, double t, POINT *p, double *x) {
    if (NodeKind(nodes[seg]) == 2) {
        POINT left[4], right[4];
        GduSplitBezierAt(points + seg - 3, t, left, right);
        *p = left[3];
        *x = p->x;
    } else {
        const POINT &a = points[seg - 1], &b = points[seg];
        const double ux = a.x + (static_cast<double>(b.x) - a.x) * t;
        p->x = GeoRound(ux);
        p->y = a.y + GeoRound((static_cast<double>(b.y) - a.y) * t);
        *x = ux;
    }
}

struct Work {
    std::vector<POINT> points = std::vector<POINT>(GDU_PATH_ROOM);
    std::vector<uint8_t> nodes = std::vector<uint8_t>(GDU_PATH_ROOM);
    GduPathBuf buf{nullptr, nullptr, 0};
    Work() {
        buf.points = points.data();
        buf.nodes = nodes.data();
    }
};

bool AppendFigure(GduPathBuf *out, const POINT *points, const uint8_t *nodes, const Figure &f, int limit) {
    const int n = f.last - f.start + 1;
    if (out->count + n > limit) return false;
    memcpy(out->points + out->count, points + f.start, n * sizeof(POINT));
    memcpy(out->nodes + out->count, nodes + f.start, n);
    out->count += n;
    return true;
}

/* Twice the signed area of a figure over its points (control points included), which
 * gives the figure's turning sense. */
double FigureTurn(const POINT *points, const Figure &f) {
    double sum = 0;
    for (int i = f.start; i < f.last; ++i)
        sum += static_cast<double>(points[i].x) * points[i + 1].y - static_cast<double>(points[i + 1].x) * points[i].y;
    return sum;
}

/* A piece that runs along the other path's outline (an edge shared with it) has no
 * answer at its own points. It is decided a step to one side: a subject piece from its
 * figure's inside (it bounds the difference when the subject there lies outside the
 * clip), a clip piece from its figure's outside (the clip bounds the difference only
 * where the subject lies just outside the clip). 1 with *inside when that point
 * answered. */
int SideTest(const POINT *pa, const uint8_t *na, const Figure &f, int seg, double t, int which, const POINT *pb,
             const uint8_t *nb, int cb, int *inside) {
    POINT at;
    double x;
    GduLinePointAtD(pa, na, seg, t, &at, &x);
    double dx, dy;
    if (NodeKind(na[seg]) == 2) {
        POINT left[4], right[4];
        GduSplitBezierAt(pa + seg - 3, t, left, right);
        dx = static_cast<double>(right[1].x) - left[2].x;
        dy = static_cast<double>(right[1].y) - left[2].y;
    } else {
        dx = static_cast<double>(pa[seg].x) - pa[seg - 1].x;
        dy = static_cast<double>(pa[seg].y) - pa[seg - 1].y;
    }
    const double length = std::hypot(dx, dy), turn = FigureTurn(pa, f);
    if (length == 0 || turn == 0) return 0;
    /* The left normal points inside a figure that turns counter-clockwise. */
    double side = (turn > 0 ? 1.0 : -1.0) * (which == 2 ? 1.0 : -1.0) * 2.0 / length;
    const double px = x - dy * side, py = at.y + dx * side;
    const POINT probe{GeoRound(px), GeoRound(py)};
    return GduFigureContainsPointD(pb, nb, cb, &probe, probe.x, inside);
}

/* Whether the point at t of a segment's straight pieces (as the crossings were found on
 * them) lies inside the closed figures of path b, even-odd, without rounding. 0 when it
 * lies on b's outline. */
int InsideExactly(const POINT *pa, const uint8_t *na, int seg, double t, const POINT *pb, const uint8_t *nb, int cb,
                  int *inside) {
    POINT q[33];
    const int n = Pieces(pa, na, seg, q);
    const double u = (t < 0 ? 0 : t > 1 ? 1 : t) * n;
    const int i = u >= n ? n - 1 : static_cast<int>(u);
    const double f = u - i;
    const double px = q[i].x + (static_cast<double>(q[i + 1].x) - q[i].x) * f;
    const double py = q[i].y + (static_cast<double>(q[i + 1].y) - q[i].y) * f;
    int crossings = 0;
    for (const Figure &fig : ClosedFigures(pb, nb, cb)) {
        for (int s = fig.start + 1; s <= fig.last; ++s) {
            if (!IsSegEnd(nb[s])) continue;
            POINT r[33];
            const int m = Pieces(pb, nb, s, r);
            for (int k = 0; k < m; ++k) {
                const double ax = r[k].x, ay = r[k].y, bx = r[k + 1].x, by = r[k + 1].y;
                const double cross = (bx - ax) * (py - ay) - (by - ay) * (px - ax);
                const double len = std::hypot(bx - ax, by - ay);
                if (std::fabs(cross) <= 1e-9 * (len + 1) && px >= std::min(ax, bx) - 1e-9 &&
                    px <= std::max(ax, bx) + 1e-9 && py >= std::min(ay, by) - 1e-9 && py <= std::max(ay, by) + 1e-9)
                    return 0;
                if ((ay > py) != (by > py) && px < ax + (py - ay) * (bx - ax) / (by - ay)) ++crossings;
            }
        }
    }
    *inside = crossings & 1;
    return 1;
}

/* which 1: the clip's pieces against the subject (in1*); 2: the subject's against the
 * clip (in2*), its figures without crossings going to spare. */
int GduClassifyPathPieces(Paths &ps, std::vector<GduCrossing> &cs, int which, GduPathBuf *spare) {
    const POINT *pa = which == 1 ? ps.p1 : ps.p2;
    const uint8_t *na = which == 1 ? ps.n1 : ps.n2;
    const POINT *pb = which == 1 ? ps.p2 : ps.p1;
    const uint8_t *nb = which == 1 ? ps.n2 : ps.n1;
    const int cb = which == 1 ? ps.c2 : ps.c1;
    const std::vector<Figure> &figs = which == 1 ? ps.f1 : ps.f2;
    for (const Figure &f : figs) {
        /* The walk starts at the figure's first crossing in outline order, so that the
         * piece before every later crossing has been classified when it is reached. */
        int first = -1;
        for (int i = 0; i < static_cast<int>(cs.size()); ++i) {
            const int s = SegOf(cs[i], which);
            if (s > f.start && s <= f.last && (first < 0 || Before(cs[i], cs[first], which))) first = i;
        }
        if (first < 0) {
            if (spare && !AppendFigure(spare, pa, na, f, GDU_PATH_ROOM)) return 0;
            continue;
        }
        int p = first;
        do {
            GduCrossing &cp = cs[p];
            const int r = which == 1 ? cp.prev1 : cp.prev2;
            GduCrossing &cr = cs[r];
            const int sp = SegOf(cp, which), sr = SegOf(cr, which);
            const double tp = TOf(cp, which), tr = TOf(cr, which);
            int answered = 0, inside = 0;
            auto test = [&](const POINT &pt, double x) {
                int in = 0;
                if (GduFigureContainsPointD(pb, nb, cb, &pt, x, &in)) {
                    answered = 1;
                    inside = in;
                }
            };
            POINT pt;
            double x;
            /* Where the piece's first test point lies, for the side test below. */
            int firstSeg = sp;
            double firstT = tp * 0.5;
            /* A piece a unit or less long has no rounded point that is sure to lie on
             * its side of the other outline: each point is tested unrounded first, on
             * the pieces the crossings were found on, between the unrounded crossings. */
            const double ep = ExactOf(cp, which), er = ExactOf(cr, which);
            auto testOn = [&](int seg, double t, double exact) {
                if (InsideExactly(pa, na, seg, exact, pb, nb, cb, &inside)) {
                    answered = 1;
                    return;
                }
                GduLinePointAtD(pa, na, seg, t, &pt, &x);
                test(pt, x);
            };
            if (sp == sr && p != first) {
                firstT = (tp + tr) * 0.5;
                testOn(sp, firstT, (ep + er) * 0.5);
                if (!answered && tp == tr) {
                    /* Two crossings at one point: across a crossing the outline changes
                     * sides. */
                    answered = 1;
                    inside = !(which == 1 ? cr.in1Before : cr.in2Before);
                }
            } else {
                if (tr < 1) {
                    firstSeg = sr;
                    firstT = (tr + 1) * 0.5;
                } else if (NextSeg(na, f, sr) != sp) {
                    firstSeg = NextSeg(na, f, sr);
                    firstT = 0.5;
                }
                /* Points strictly inside the piece from r to p, nearest r first: the rest
                 * of r's segment, then each whole segment up to p's, then the part of p's
                 * segment before p, and the vertices between, until one is not on B's
                 * outline. */
                int e = sr, guard = 0;
                if (tr < 1) testOn(sr, (tr + 1) * 0.5, (er + 1) * 0.5);
                while (!answered && guard++ <= f.last - f.start) {
                    test(pa[e], pa[e].x); /* the vertex ending segment e */
                    if (answered) break;
                    e = NextSeg(na, f, e);
                    if (e == sp) {
                        if (tp > 0) testOn(sp, tp * 0.5, ep * 0.5);
                        break;
                    }
                    testOn(e, 0.5, 0.5);
                }
            }
            const uint8_t ambiguous = answered ? 0 : 1;
            if (!answered && !SideTest(pa, na, f, firstSeg, firstT, which, pb, nb, cb, &inside)) inside = 0;
            if (which == 1)
                cp.in1Before = static_cast<uint8_t>(inside), cr.in1After = static_cast<uint8_t>(inside);
            else
                cp.in2Before = static_cast<uint8_t>(inside), cr.in2After = static_cast<uint8_t>(inside);
            if (ambiguous) cp.ambiguous = cr.ambiguous = 1;
            p = which == 1 ? cp.next1 : cp.next2;
        } while (p != first);
    }
    return 1;
}

/* From one crossing to the next along an outline. Two crossings that round to one point
 * on a segment are told apart by their unrounded positions: the piece between them is
 * short one way and the whole outline the other. */
bool EmitPiece(const GduPathRef *path, int segFrom, double tFrom, double exactFrom, int segTo, double tTo,
               double exactTo, bool forward, GduPathBuf *out) {
    const bool ahead = tTo != tFrom ? tTo > tFrom : exactTo >= exactFrom;
    const bool behind = tTo != tFrom ? tTo < tFrom : exactTo <= exactFrom;
    const bool same = segFrom == segTo && (forward ? ahead : behind);
    if (same) {
        if (out->count >= GDU_EMIT_LIMIT) return false;
        return GduEmitSegmentPiece(path, segFrom, tFrom, tTo, out, forward ? 1 : 0) != 0;
    }
    return GduEmitPathBetween(path, segFrom, segTo, tFrom, tTo, out, forward ? 1 : 0) != 0;
}

bool GduEmitClipBreak(const GduPathRef *clip, int segP, double tP, int segS, double tS, bool forward,
                      GduPathBuf *out) {
    if (out->count + 4 > GDU_PATH_ROOM) return false;
    if (NodeKind(clip->nodes[segP]) == 2) {
        POINT left[4], right[4];
        GduSplitBezierAt(clip->points + segP - 3, tP, left, right);
        const POINT pts[3] = {forward ? left[1] : right[2], forward ? left[2] : right[1],
                              forward ? left[3] : right[0]};
        const uint8_t kinds[3] = {0xC0, 0xC0, 0x84};
        for (int i = 0; i < 3; ++i) out->points[out->count] = pts[i], out->nodes[out->count++] = kinds[i];
    } else {
        GduPointOnSegment(clip, segP, tP, &out->points[out->count]);
        out->nodes[out->count++] = 0x44;
    }
    if (out->count + 4 > GDU_PATH_ROOM) return false;
    GduPointOnSegment(clip, segS, tS, &out->points[out->count]);
    out->nodes[out->count++] = NodeKind(clip->nodes[segS]) == 2 ? 0x00 : 0x04;
    return true;
}

/* The difference (unionMode false) or the union walk over the crossing graph. */
int TraceWalk(Paths &ps, std::vector<GduCrossing> &cs, bool area, bool unionMode, GduPathBuf *out) {
    const GduPathRef subject{ps.p2, ps.n2, ps.c2}, clip{ps.p1, ps.n1, ps.c1};
    const int n = static_cast<int>(cs.size());
    for (;;) {
        int start = -1;
        for (int i = 0; i < n && start < 0; ++i)
            if ((cs[i].in2After && !cs[i].used2Before) || (cs[i].in2Before && !cs[i].used2After)) start = i;
        if (start < 0) return 1;
        if (out->count >= GDU_PATH_ROOM - 1) return 0;
        const int first = out->count;
        GduPointOnSegment(&subject, cs[start].seg2, cs[start].t2, &out->points[out->count]);
        out->nodes[out->count++] = area ? 12 : 4;
        int p = start, steps = 0;
        do {
            if (++steps > 4 * n + 8) return 0;
            GduCrossing &cp = cs[p];
            int s;
            if (cp.in2Before && !cp.used2After) {
                s = cp.next2;
                cp.used2After = 1;
                cs[s].used2Before = 1;
                if (!EmitPiece(&subject, cp.seg2, cp.t2, cp.exact2, cs[s].seg2, cs[s].t2, cs[s].exact2, true, out))
                    return 0;
            } else if (!cp.in2After || cp.used2Before) {
                bool forward;
                if (cp.in1Before) {
                    s = unionMode ? cp.next1 : cp.prev1;
                    forward = unionMode;
                } else if (cp.in1After) {
                    s = unionMode ? cp.prev1 : cp.next1;
                    forward = !unionMode;
                } else {
                    return 0;
                }
                if (area || unionMode) {
                    if (!EmitPiece(&clip, cp.seg1, cp.t1, cp.exact1, cs[s].seg1, cs[s].t1, cs[s].exact1, forward, out))
                        return 0;
                } else if (!GduEmitClipBreak(&clip, cp.seg1, cp.t1, cs[s].seg1, cs[s].t1, forward, out)) {
                    return 0;
                }
            } else {
                s = cp.prev2;
                cp.used2Before = 1;
                cs[s].used2After = 1;
                if (!EmitPiece(&subject, cp.seg2, cp.t2, cp.exact2, cs[s].seg2, cs[s].t2, cs[s].exact2, false, out))
                    return 0;
            }
            p = s;
        } while (p != start);
        uint8_t &last = out->nodes[out->count - 1];
        if (area || unionMode)
            last = static_cast<uint8_t>((last | 0x08) & ~0x04);
        else
            last = static_cast<uint8_t>((last & ~0x08) | 0x04);
        out->points[out->count - 1] = out->points[first];
    }
}

bool AppendPath(GduPathBuf *out, const GduPathBuf &src) {
    if (out->count + src.count > GDU_PATH_ROOM - 1) return false;
    memcpy(out->points + out->count, src.points, src.count * sizeof(POINT));
    memcpy(out->nodes + out->count, src.nodes, src.count);
    out->count += src.count;
    return true;
}

}  // namespace

namespace {

/* Whether a subject that crosses the clip nowhere lies inside it: its first point, or
 * where that lies on the clip's outline the middle of one of its first figure's straight
 * segments, or where the figure runs along the clip's outline all the way round, a point
 * a step inside its first segment. */
bool SubjectInsideClip(const Paths &ps) {
    int inside = 0;
    if (GduPathContainsPoint(ps.p1, ps.n1, ps.c1, &ps.p2[0], &inside)) return inside != 0;
    if (ps.f2.empty() || ps.f2[0].start != 0) return false;
    const Figure &f = ps.f2[0];
    for (int seg = GduNextSegmentEnd(ps.n2, f.start + 1, f.last + 1); seg <= f.last;
         seg = GduNextSegmentEnd(ps.n2, seg + 1, f.last + 1)) {
        POINT mid;
        double x;
        GduLinePointAtD(ps.p2, ps.n2, seg, 0.5, &mid, &x);
        if (GduFigureContainsPointD(ps.p1, ps.n1, ps.c1, &mid, x, &inside)) return inside != 0;
    }
    const int first = GduNextSegmentEnd(ps.n2, f.start + 1, f.last + 1);
    return first <= f.last && SideTest(ps.p2, ps.n2, f, first, 0.5, 2, ps.p1, ps.n1, ps.c1, &inside) && inside;
}

}  // namespace

void GduPathBounds(const POINT *points, const uint8_t *nodes, int count, int32_t box[4]) {
    FlattenedBox(points, nodes, 0, count - 1, box);
}

int GduNextSegmentEnd(const uint8_t *nodes, int from, int count) {
    while (from < count && !IsSegEnd(nodes[from])) ++from;
    return from;
}

int GduSubtractPath(POINT *clipPoints, uint8_t *clipNodes, int *clipCount, const POINT *points,
                    const uint8_t *nodes, int count, POINT *outPoints, uint8_t *outNodes, int *outCount,
                    int update, int area) {
    *outCount = 0;
    if (count < 0 || *clipCount < 0) return 0;
    Paths ps{clipPoints, clipNodes, *clipCount, points, nodes, count, {}, {}};
    ps.f1 = ClosedFigures(clipPoints, clipNodes, *clipCount);
    ps.f2 = ClosedFigures(points, nodes, count);
    std::vector<GduCrossing> cs;
    cs.reserve(GDU_CROSSING_ROOM);
    if (*clipCount != 0 && !GduFindPathCrossings(ps, cs)) return 0;
    if (!cs.empty()) GduValidateCrossings(ps, cs);
    if (cs.empty()) {
        if (count > 0 && *clipCount > 0 && SubjectInsideClip(ps))
            return 1; /* hidden entirely; the clip stays as it was */
        if (count > GDU_PATH_ROOM) return 0;
        memcpy(outPoints, points, count * sizeof(POINT));
        memcpy(outNodes, nodes, count);
        *outCount = count;
        if (area) {
            for (const Figure &f : ps.f1) {
                int in = 0;
                if (!GduPathContainsPoint(points, nodes, count, &clipPoints[f.start], &in) || !in) continue;
                GduPathBuf o{outPoints, outNodes, *outCount};
                if (!AppendFigure(&o, clipPoints, clipNodes, f, GDU_PATH_ROOM)) return 0;
                *outCount = o.count;
            }
        }
        if (update) {
            memcpy(clipPoints + *clipCount, points, count * sizeof(POINT));
            memcpy(clipNodes + *clipCount, nodes, count);
            *clipCount += count;
        }
        return 1;
    }
    GduLinkCrossings(cs, ps.f2, 2);
    GduLinkCrossings(cs, ps.f1, 1);
    Work spare, work;
    if (!GduClassifyPathPieces(ps, cs, 1, nullptr) || !GduClassifyPathPieces(ps, cs, 2, &spare.buf)) return 0;
    /* Where neither outline changes sides (one runs on along an edge they share) the
     * crossing is only a touch: it leaves, and the lists are linked again. A subject
     * figure left without crossings lies wholly on one side: outside it stays whole. */
    if (std::any_of(cs.begin(), cs.end(), [](const GduCrossing &c) {
            return c.in2Before == c.in2After && c.in1Before == c.in1After;
        })) {
        for (const Figure &f : ps.f2) {
            bool had = false, kept = false, inside = false;
            for (const GduCrossing &c : cs) {
                if (c.seg2 <= f.start || c.seg2 > f.last) continue;
                had = true;
                inside = inside || c.in2Before || c.in2After;
                kept = kept || c.in2Before != c.in2After || c.in1Before != c.in1After;
            }
            if (had && !kept && !inside && !AppendFigure(&spare.buf, points, nodes, f, GDU_PATH_ROOM)) return 0;
        }
        cs.erase(std::remove_if(cs.begin(), cs.end(),
                                [](const GduCrossing &c) {
                                    return c.in2Before == c.in2After && c.in1Before == c.in1After;
                                }),
                 cs.end());
        GduLinkCrossings(cs, ps.f2, 2);
        GduLinkCrossings(cs, ps.f1, 1);
    }
    /* A subject figure none of whose pieces tested inside the clip only grazes it (its
     * crossings enclose pieces too thin to test): it stays whole, its records leave. */
    for (const Figure &f : ps.f2) {
        bool has = false, inside = false;
        for (const GduCrossing &c : cs)
            if (c.seg2 > f.start && c.seg2 <= f.last)
                has = true, inside = inside || c.in2Before || c.in2After;
        if (!has || inside) continue;
        if (!AppendFigure(&spare.buf, points, nodes, f, GDU_PATH_ROOM)) return 0;
        for (GduCrossing &c : cs)
            if (c.seg2 > f.start && c.seg2 <= f.last)
                c.used2Before = c.used2After = 1, c.in2Before = c.in2After = 0;
    }
    if (!TraceWalk(ps, cs, area != 0, false, &work.buf) || !AppendPath(&work.buf, spare.buf)) return 0;
    if (area) {
        int32_t box[4];
        GduPathBounds(points, nodes, count, box);
        /* Holes: clip figures within the subject's box that no crossing touched and that
         * lie inside the subject. A figure the trace has already cut must not be added
         * again, or the even-odd reading would turn its inner part back on. */
        for (const Figure &f : ps.f1) {
            if (!(f.box[0] > box[0] && f.box[1] > box[1] && f.box[2] < box[2] && f.box[3] < box[3])) continue;
            bool crossed = false;
            for (const GduCrossing &c : cs) crossed = crossed || (c.seg1 > f.start && c.seg1 <= f.last);
            int in = 0;
            if (crossed || !GduPathContainsPoint(points, nodes, count, &clipPoints[f.start], &in) || !in)
                continue;
            if (!AppendFigure(&work.buf, clipPoints, clipNodes, f, GDU_PATH_ROOM)) return 0;
        }
    }
    memcpy(outPoints, work.buf.points, work.buf.count * sizeof(POINT));
    memcpy(outNodes, work.buf.nodes, work.buf.count);
    *outCount = work.buf.count;
    if (update) {
        for (GduCrossing &c : cs) c.used1Before = c.used1After = c.used2Before = c.used2After = 0;
        Work uni;
        if (!TraceWalk(ps, cs, true, true, &uni.buf) || !AppendPath(&uni.buf, spare.buf)) return 0;
        memcpy(clipPoints, uni.buf.points, uni.buf.count * sizeof(POINT));
        memcpy(clipNodes, uni.buf.nodes, uni.buf.count);
        *clipCount = uni.buf.count;
    }
    return 1;
}

/* ---- Weld ---- */

namespace {

const double kDuplicateT = 0.003;

struct SelfCrossing {
    double t, t2;
    int32_t seg, seg2;
    int32_t partner;
    uint8_t visited;
};

struct FigureCrossing {
    double t, t2;
    int32_t seg, seg2;
    int32_t other, twin;
    int32_t entering;
    uint8_t done;
    double x, y;  /* where the two outlines meet, unrounded */
    int32_t turn; /* GduTurnSign of this figure's piece and the other's */
};

/* Indices of crossing records in their order along the path (by segment, then by t);
 * records at the same place keep their order. */
template <class Crossing>
std::vector<int> OrderAlongPath(const std::vector<Crossing> &recs) {
    std::vector<int> order(recs.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        return recs[a].seg != recs[b].seg ? recs[a].seg < recs[b].seg : recs[a].t < recs[b].t;
    });
    return order;
}

/* Segment ends of a figure [start, last]. */
std::vector<int> SegmentsOf(const uint8_t *nodes, int start, int last) {
    std::vector<int> segs;
    for (int i = start + 1; i <= last; ++i)
        if (IsSegEnd(nodes[i])) segs.push_back(i);
    return segs;
}

struct Pieced {
    int seg, n;
    POINT q[33];
};

std::vector<Pieced> PiecesOf(const POINT *points, const uint8_t *nodes, const std::vector<int> &segs) {
    std::vector<Pieced> out(segs.size());
    for (size_t k = 0; k < segs.size(); ++k) {
        out[k].seg = segs[k];
        out[k].n = Pieces(points, nodes, segs[k], out[k].q);
    }
    return out;
}

inline bool PieceBoxes(const POINT *a, const POINT *b) {
    const int32_t pa[4] = {Mn(a[0].x, a[1].x), Mn(a[0].y, a[1].y), Mx(a[0].x, a[1].x), Mx(a[0].y, a[1].y)};
    const int32_t pb[4] = {Mn(b[0].x, b[1].x), Mn(b[0].y, b[1].y), Mx(b[0].x, b[1].x), Mx(b[0].y, b[1].y)};
    return IntBoxesOverlap(pa, pb);
}

/* Where two pieces meet, unrounded, with the positions on both: false for parallel
 * pieces. */
bool MeetingPoint(const POINT *a, const POINT *b, double *x, double *y, double *ta, double *tb) {
    const double ax = static_cast<double>(a[1].x) - a[0].x, ay = static_cast<double>(a[1].y) - a[0].y;
    const double bx = static_cast<double>(b[1].x) - b[0].x, by = static_cast<double>(b[1].y) - b[0].y;
    const double den = ax * by - ay * bx;
    if (den == 0) return false;
    const double dx = static_cast<double>(b[0].x) - a[0].x, dy = static_cast<double>(b[0].y) - a[0].y;
    const double t = (dx * by - dy * bx) / den, u = (dx * ay - dy * ax) / den;
    *ta = t < 0 ? 0 : t > 1 ? 1 : t;
    *tb = u < 0 ? 0 : u > 1 ? 1 : u;
    *x = a[0].x + *ta * ax;
    *y = a[0].y + *ta * ay;
    return true;
}

/* Calls found(i, ti, j, tj, word, pieceA, pieceB, x, y) for every accepted crossing of a
 * piece of segment list A with one of list B, (x, y) the unrounded meeting point; false
 * when found says stop. */
/* The point before the start of piece pi of segment i: in a closed figure the first
 * piece follows the last one; null at an open figure's start. */
const POINT *Before(const std::vector<Pieced> &l, size_t i, int pi, bool closed) {
    if (pi > 0) return &l[i].q[pi - 1];
    if (i > 0) return &l[i - 1].q[l[i - 1].n - 1];
    return closed ? &l.back().q[l.back().n - 1] : nullptr;
}

/* Whether a meeting at a piece's first vertex (touch as GduAcceptCrossing sets it) is
 * only a touch: the outline through that vertex stays on one side of the other. */
bool OnlyTouches(int touch, const POINT *a, const POINT *b, const POINT *beforeA, const POINT *c,
                 const POINT *d, const POINT *beforeC) {
    double s1, s2;
    int z1, z2;
    if (touch == 1) return beforeC && GduSameSideOfSegment(a, b, beforeC, d, &s1, &s2, &z1, &z2);
    if (touch == 3) return beforeA && GduSameSideOfSegment(c, d, beforeA, b, &s1, &s2, &z1, &z2);
    if (touch != 2 || !beforeA || !beforeC) return false;
    POINT x;
    const unsigned w1 = GduClassifySegments(beforeA, b, c, beforeC, &x);
    const unsigned w2 = GduClassifySegments(beforeA, b, c, d, &x);
    const int straddles = ((w1 & 0x0A00) != 0) + ((w2 & 0x0A00) != 0);
    return ((w1 & 0x0180) && (w2 & 0x0180)) || straddles != 1;
}

template <class F>
bool CrossPieces(const std::vector<Pieced> &a, const std::vector<Pieced> &b, bool self, bool aClosed,
                 bool bClosed, F found) {
    for (size_t i = 0; i < a.size(); ++i)
        for (size_t j = self ? i + 1 : 0; j < b.size(); ++j)
            for (int pi = 0; pi < a[i].n; ++pi)
                for (int pj = 0; pj < b[j].n; ++pj) {
                    if (!PieceBoxes(&a[i].q[pi], &b[j].q[pj])) continue;
                    POINT x;
                    const unsigned word =
                        GduClassifySegments(&a[i].q[pi], &a[i].q[pi + 1], &b[j].q[pj], &b[j].q[pj + 1], &x);
                    double t1, t2;
                    int touch;
                    if (!GduAcceptCrossing(&a[i].q[pi], &a[i].q[pi + 1], &b[j].q[pj], &b[j].q[pj + 1], &x,
                                           word, &t1, &t2, &touch))
                        continue;
                    /* A vertex that lies on the other outline without the outline
                     * through it crossing over counts as no crossing: one record of it
                     * would leave the figure pair with an odd count. */
                    if (touch && !(word & GDU_SEG_COLLINEAR) &&
                        OnlyTouches(touch, &a[i].q[pi], &a[i].q[pi + 1], Before(a, i, pi, aClosed),
                                    &b[j].q[pj], &b[j].q[pj + 1], Before(b, j, pj, bClosed)))
                        continue;
                    /* Positions of the unrounded meeting point: crossings of three
                     * outlines a fraction of a unit apart keep their order. */
                    double mx, my;
                    if (!MeetingPoint(&a[i].q[pi], &b[j].q[pj], &mx, &my, &t1, &t2)) {
                        t1 = ParamOnPiece(a[i].q[pi], a[i].q[pi + 1], x, t1);
                        t2 = ParamOnPiece(b[j].q[pj], b[j].q[pj + 1], x, t2);
                        mx = x.x;
                        my = x.y;
                    }
                    if (!found(static_cast<int>(i), (pi + t1) / a[i].n, static_cast<int>(j),
                               (pj + t2) / b[j].n, word, &a[i].q[pi], &b[j].q[pj], mx, my))
                        return false;
                }
    return true;
}

void TrimRepeats(GduPathBuf *out, int floor) {
    if (out->count - 1 <= floor) return;
    const int last = out->count - 1;
    if (NodeKind(out->nodes[last]) == 1 && MtxSamePoint(out->points[last], out->points[last - 1])) {
        --out->count;
    } else if (NodeKind(out->nodes[last]) == 2 && last - 3 >= floor &&
               MtxSamePoint(out->points[last], out->points[last - 1]) &&
               MtxSamePoint(out->points[last], out->points[last - 2]) &&
               MtxSamePoint(out->points[last], out->points[last - 3])) {
        out->count -= 3;
    }
}

bool Emit(const GduPathRef *path, int segFrom, double tFrom, int segTo, double tTo, GduPathBuf *out) {
    if (segFrom == segTo && tTo >= tFrom) {
        if (out->count >= GDU_EMIT_LIMIT) return false;
        return GduEmitSegmentPiece(path, segFrom, tFrom, tTo, out, 1) != 0;
    }
    const int floor = out->count;
    if (!GduEmitPathBetween(path, segFrom, segTo, tFrom, tTo, out, 1)) return false;
    TrimRepeats(out, floor);
    return true;
}

/* First stage: one figure without the loops its self-crossings make. */
int RemoveSelfOverlaps(const POINT *points, const uint8_t *nodes, int count, std::vector<POINT> &outPoints,
                       std::vector<uint8_t> &outNodes, int loopFilter, int key, int *changed) {
    *changed = 0;
    outPoints.assign(points, points + count);
    outNodes.assign(nodes, nodes + count);
    const bool closed = (nodes[0] & 0x08) != 0 || (nodes[count - 1] & 0x08) != 0;
    if (count < (closed ? 4 : 3)) return 1;
    const std::vector<int> segs = SegmentsOf(nodes, 0, count - 1);
    if (segs.empty()) return 1;
    const std::vector<Pieced> pieced = PiecesOf(points, nodes, segs);
    std::vector<SelfCrossing> recs;
    /* An open figure keeps the first record for the crossing its two ends make. */
    if (!closed) recs.push_back({0.0, 1.0, segs.front(), segs.back(), 0, 0});
    const size_t reserved = recs.size();
    bool overflow = false;
    CrossPieces(
        pieced, pieced, true, closed, closed,
        [&](int i, double ti, int j, double tj, unsigned, const POINT *, const POINT *, double, double) {
            /* A segment's end meeting the next one's start is no crossing, even where
             * the two run on in one line. */
            const size_t last = segs.size() - 1;
            if ((static_cast<size_t>(j) == static_cast<size_t>(i) + 1 && ti >= 1 - 1e-9 && tj <= 1e-9) ||
                (closed && i == 0 && static_cast<size_t>(j) == last && ti <= 1e-9 && tj >= 1 - 1e-9))
                return true;
            for (size_t k = reserved; k < recs.size(); ++k) {
                const SelfCrossing &r = recs[k];
                if ((r.seg == segs[i] && std::fabs(r.t - ti) < kDuplicateT) ||
                    (r.seg2 == segs[j] && std::fabs(r.t2 - tj) < kDuplicateT))
                    return true;
            }
            if (recs.size() >= GDU_CROSSING_ROOM) return !(overflow = true);
            recs.push_back({ti, tj, segs[i], segs[j], 0, 0});
            return true;
        });
    if (overflow) return 0;
    if (recs.size() == reserved) return 1;
    std::vector<SelfCrossing> sorted;
    if (loopFilter && recs.size() == 1) {
        /* One crossing of a closed figure: its two lobes, each from one passage to the
         * other, in a fixed order. */
        const SelfCrossing &r = recs[0];
        sorted.push_back({r.t, r.t2, r.seg, r.seg2, 1, 0});
        sorted.push_back({r.t2, r.t, r.seg2, r.seg, 0, 0});
        sorted.push_back({r.t2, r.t, r.seg2, r.seg, 3, 0});
        sorted.push_back({r.t, r.t2, r.seg, r.seg2, 2, 0});
    } else {
        /* Every passage gets a record; partners are the two passages of one crossing. */
        std::vector<SelfCrossing> all;
        for (const SelfCrossing &r : recs) {
            const int a = static_cast<int>(all.size());
            all.push_back({r.t, r.t2, r.seg, r.seg2, a + 1, 0});
            all.push_back({r.t2, r.t, r.seg2, r.seg, a, 0});
        }
        const std::vector<int> order = OrderAlongPath(all);
        std::vector<int> rank(all.size());
        for (size_t k = 0; k < order.size(); ++k) rank[order[k]] = static_cast<int>(k);
        sorted.resize(all.size());
        for (size_t k = 0; k < order.size(); ++k) {
            sorted[k] = all[order[k]];
            sorted[k].partner = rank[all[order[k]].partner];
        }
        /* The open figure's end is where its first loop stops, never a start. */
        if (!closed) sorted.back().visited = 1;
    }
    const int n = static_cast<int>(sorted.size());
    Work loops;
    const GduPathRef src{points, nodes, count};
    const uint8_t closedBit = closed ? 0x08 : 0x00;
    std::vector<int> starts;
    for (int s = 0; s < n; ++s) {
        if (sorted[s].visited) continue;
        if (loops.buf.count >= GDU_PATH_ROOM - 1) return 0;
        const int first = loops.buf.count;
        starts.push_back(first);
        GduPointOnSegment(&src, sorted[s].seg, sorted[s].t, &loops.buf.points[first]);
        loops.buf.nodes[loops.buf.count++] = static_cast<uint8_t>(0x04 | closedBit);
        int cur = s, steps = 0;
        do {
            if (++steps > n + 1) return 0;
            sorted[cur].visited = 1;
            const int next = (cur + 1) % n;
            if (!Emit(&src, sorted[cur].seg, sorted[cur].t, sorted[next].seg, sorted[next].t, &loops.buf))
                return 0;
            cur = sorted[next].partner;
        } while (cur != s);
        uint8_t &last = loops.buf.nodes[loops.buf.count - 1];
        last = static_cast<uint8_t>(closed ? (last | 0x08) & ~0x04 : (last & ~0x08) | 0x04);
        /* An open figure's first loop runs from its start to its end. */
        if (closed || starts.size() > 1) loops.buf.points[loops.buf.count - 1] = loops.buf.points[first];
    }
    starts.push_back(loops.buf.count);
    std::vector<char> keep(starts.size() - 1, 1);
    if (loopFilter) {
        MemHandle table = 0;
        int32_t *rows = nullptr;
        const uint32_t size = static_cast<uint32_t>(keep.size() * 3 * sizeof(int32_t));
        if (!MemAllocLockChecked(&table, &rows, size, "gdiutils\\vkxweld1", 844)) return 0;
        for (size_t k = 0; k + 1 < starts.size(); ++k) {
            const int at = starts[k], len = starts[k + 1] - starts[k];
            int nested = BezFigureNestingParity(loops.buf.points, loops.buf.nodes, loops.buf.count, at, 0);
            if (nested)
                nested =
                    BezFigureNestingParity(loops.buf.points, loops.buf.nodes, loops.buf.count, at, len / 2);
            const bool positive = PolyTrapezoidSum(loops.buf.points + at, len) > 0;
            rows[3 * k] = at;
            rows[3 * k + 1] = len;
            rows[3 * k + 2] = nested ? positive == (key != 0) : positive != (key != 0);
        }
        for (size_t k = 0; k < keep.size(); ++k) keep[k] = rows[3 * k + 2] ? 0 : 1;
        MemUnlockFree(&table);
    }
    outPoints.clear();
    outNodes.clear();
    for (size_t k = 0; k < keep.size(); ++k)
        if (keep[k]) {
            outPoints.insert(outPoints.end(), loops.buf.points + starts[k], loops.buf.points + starts[k + 1]);
            outNodes.insert(outNodes.end(), loops.buf.nodes + starts[k], loops.buf.nodes + starts[k + 1]);
        }
    *changed = 1;
    return 1;
}

/* Even-odd test of an unrounded point against a closed figure's pieces. */
bool InsideFigure(const std::vector<Pieced> &pieces, double x, double y) {
    bool in = false;
    for (const Pieced &p : pieces)
        for (int k = 0; k < p.n; ++k) {
            const POINT &a = p.q[k], &b = p.q[k + 1];
            if ((a.y > y) != (b.y > y) &&
                a.x + (y - a.y) * (static_cast<double>(b.x) - a.x) / (static_cast<double>(b.y) - a.y) > x)
                in = !in;
        }
    return in;
}

/* Whether outlines of signs sa and sb (0: none) meeting where the other figures wind w
 * times bound the filled area: of the regions around them some filled, some not. */
bool OnUnionOutline(int w, int sa, int sb) {
    int lo = w, hi = w;
    for (int da : {0, sa})
        for (int db : {0, sb}) {
            lo = std::min(lo, w + da + db);
            hi = std::max(hi, w + da + db);
        }
    return lo <= 0 && hi > 0;
}

/* Whether figure g's outline, leaving a crossing with figure f forward (turn: the sign of
 * f's direction crossed with g's; f's interior lies to the right of f when fPositive),
 * bounds the filled area; w: the winding of the other figures there, sf and sg the
 * signs of f and g. */
bool LeavesOnOutline(int w, int turn, int fPositive, int sf, int sg) {
    const bool intoF = fPositive ? turn < 0 : turn > 0;
    return OnUnionOutline(w + (intoF ? sf : 0), sg, 0);
}

/* A corner of figure f at least one unit away from every other figure's pieces (the
 * first corner when none is). */
POINT ClearCorner(const POINT *points, const uint8_t *nodes, int start, int count,
                  const std::vector<std::vector<Pieced>> &pieced,
                  const std::vector<std::array<int32_t, 4>> &boxes, int f) {
    for (int i = start; i < start + count; ++i) {
        if (NodeKind(nodes[i]) == 3) continue;
        const POINT &v = points[i];
        bool clear = true;
        for (size_t k = 0; k < pieced.size() && clear; ++k) {
            if (static_cast<int>(k) == f || pieced[k].empty()) continue;
            if (v.x < boxes[k][0] - 1 || v.x > boxes[k][2] + 1 || v.y < boxes[k][1] - 1 ||
                v.y > boxes[k][3] + 1)
                continue;
            for (const Pieced &p : pieced[k])
                for (int q = 0; q < p.n && clear; ++q) {
                    const double ax = p.q[q].x, ay = p.q[q].y, bx = p.q[q + 1].x, by = p.q[q + 1].y;
                    const double dx = bx - ax, dy = by - ay, len2 = dx * dx + dy * dy;
                    double t = len2 > 0 ? ((v.x - ax) * dx + (v.y - ay) * dy) / len2 : 0;
                    t = t < 0 ? 0 : t > 1 ? 1 : t;
                    const double ex = ax + t * dx - v.x, ey = ay + t * dy - v.y;
                    if (ex * ex + ey * ey < 1) clear = false;
                }
        }
        if (clear) return v;
    }
    return points[start];
}

struct FigureRec {
    int start, count;
    int orientation, nested;
    bool closed;
    std::vector<FigureCrossing> list;
};

/* Second stage: the union of the figures of a path. */
int WeldFigures(std::vector<POINT> &points, std::vector<uint8_t> &nodes, GduPathBuf *out, int key,
                int keepOrientation, int *changed) {
    const int count = static_cast<int>(points.size());
    std::vector<FigureRec> figs;
    for (int f = 0; f < count;) {
        int end = f + 1;
        while (end < count && NodeKind(nodes[end]) != 0) ++end;
        FigureRec r;
        r.start = f;
        r.count = end - f;
        r.closed = (nodes[f] & 0x08) || (nodes[end - 1] & 0x08);
        r.orientation = PolyTrapezoidSum(&points[f], r.count) >= 0;
        r.nested = 0;
        figs.push_back(r);
        f = end;
    }
    const int nf = static_cast<int>(figs.size());
    for (FigureRec &r : figs) {
        if (!r.closed) continue;
        int nested = BezFigureNestingParity(points.data(), nodes.data(), count, r.start, 0);
        if (nested) nested = BezFigureNestingParity(points.data(), nodes.data(), count, r.start, r.count / 2);
        r.nested = nested;
        if (keepOrientation) continue;
        if (!nested && r.orientation != key) {
            GduReverseFigure(&points[r.start], &nodes[r.start], r.count);
            r.orientation = key;
            *changed = 1;
        } else if (nested && r.orientation == key) {
            GduReverseFigure(&points[r.start], &nodes[r.start], r.count);
            r.orientation = !key;
            *changed = 1;
        }
    }
    WaitCursorStep();
    std::vector<std::vector<Pieced>> pieced(nf);
    for (int i = 0; i < nf; ++i)
        if (figs[i].closed)
            pieced[i] = PiecesOf(points.data(), nodes.data(),
                                 SegmentsOf(nodes.data(), figs[i].start, figs[i].start + figs[i].count - 1));
    size_t total = 0;
    for (int i = 0; i < nf; ++i)
        for (int j = i + 1; j < nf; ++j) {
            if (!figs[i].closed || !figs[j].closed) continue;
            const bool flip = (!figs[i].nested && figs[i].orientation != key) ||
                              (!figs[j].nested && figs[j].orientation != key);
            bool ok = CrossPieces(pieced[i], pieced[j], false, true, true,
                                  [&](int a, double ta, int b, double tb, unsigned word, const POINT *pa,
                                      const POINT *pb, double mx, double my) {
                                      if (word == 8 && ta >= 0.997) return true;
                                      if (++total > GDU_CROSSING_ROOM) return false;
                                      const int sign = GduTurnSign(&pa[0], &pa[1], &pb[0], &pb[1]);
                                      int entering = (sign == 1 && key == 1) || (sign == -1 && key == 0);
                                      if (flip) entering = !entering;
                                      FigureCrossing c{
                                          ta, tb,  pieced[i][a].seg, pieced[j][b].seg, j, -1, entering, 0, mx,
                                          my, sign};
                                      figs[i].list.push_back(c);
                                      return true;
                                  });
            if (!ok) return 0;
        }
    /* Mirror every crossing into the other figure's list and link the twins. */
    for (int i = 0; i < nf; ++i) {
        const int own = static_cast<int>(figs[i].list.size());
        for (int k = 0; k < own; ++k) {
            FigureCrossing &c = figs[i].list[k];
            if (c.other <= i) continue;
            FigureRec &o = figs[c.other];
            c.twin = static_cast<int>(o.list.size());
            o.list.push_back({c.t2, c.t, c.seg2, c.seg, i, k, !c.entering, 0, c.x, c.y, -c.turn});
        }
    }
    for (int i = 0; i < nf; ++i) {
        std::vector<FigureCrossing> &l = figs[i].list;
        const std::vector<int> order = OrderAlongPath(l);
        std::vector<FigureCrossing> sorted(l.size());
        for (size_t k = 0; k < order.size(); ++k) sorted[k] = l[order[k]];
        l.swap(sorted);
        /* The twins pointing here move with the sort. */
        for (size_t k = 0; k < l.size(); ++k) figs[l[k].other].list[l[k].twin].twin = static_cast<int>(k);
    }
    /* Duplicates: a lone crossing, or two in a row with the same other figure and the
     * same direction. */
    auto drop = [&](int f, int k) {
        FigureCrossing &c = figs[f].list[k];
        c.done = 1;
        figs[c.other].list[c.twin].done = 1;
    };
    for (int i = 0; i < nf; ++i) {
        std::vector<FigureCrossing> &l = figs[i].list;
        const int n = static_cast<int>(l.size());
        if (n == 1) {
            drop(i, 0);
            continue;
        }
        for (int k = 0; k < n; ++k) {
            if (l[k].done) continue;
            int m = -1;
            for (int s = 1; s < n && m < 0; ++s) {
                const int q = (k + s) % n;
                if (!l[q].done && l[q].other == l[k].other) m = q;
            }
            if (m < 0) {
                drop(i, k);
            } else if (l[m].entering == l[k].entering) {
                if (l[m].t < kDuplicateT || l[k].t >= kDuplicateT)
                    drop(i, m);
                else
                    drop(i, k);
            }
        }
    }
    /* Crossings inside the union: a crossing of two figures is a corner of the union's
     * outline only when the windings of the other figures there leave one side of it
     * filled and another empty (a crossing deep inside a third figure is not). Holes
     * count -1, outlines +1. */
    std::vector<int> sign(nf, 1);
    std::vector<std::array<int32_t, 4>> boxes(nf);
    for (int i = 0; i < nf; ++i) {
        sign[i] = figs[i].nested ? -1 : 1;
        if (figs[i].closed)
            FlattenedBox(points.data(), nodes.data(), figs[i].start, figs[i].start + figs[i].count - 1,
                         boxes[i].data());
    }
    auto windingOthers = [&](double x, double y, int a, int b) {
        int w = 0;
        for (int k = 0; k < nf; ++k)
            if (k != a && k != b && figs[k].closed && x >= boxes[k][0] && x <= boxes[k][2] &&
                y >= boxes[k][1] && y <= boxes[k][3] && InsideFigure(pieced[k], x, y))
                w += sign[k];
        return w;
    };
    for (int i = 0; i < nf; ++i)
        for (FigureCrossing &c : figs[i].list) {
            if (c.done || c.other < i) continue;
            FigureCrossing &twin = figs[c.other].list[c.twin];
            const int w = windingOthers(c.x, c.y, i, c.other);
            if (!OnUnionOutline(w, sign[i], sign[c.other])) {
                c.done = twin.done = 1;
            } else if (!keepOrientation) {
                /* A trace starts where the other figure's outline, walked forward from
                 * the crossing, bounds the union; with a hole among the two that is not
                 * where the outline leaves this figure. */
                c.entering = LeavesOnOutline(w, c.turn, figs[i].orientation, sign[i], sign[c.other]);
                twin.entering =
                    LeavesOnOutline(w, twin.turn, figs[c.other].orientation, sign[c.other], sign[i]);
            }
        }
    WaitCursorStep();
    /* Trace the outer boundary. */
    const GduPathRef src{points.data(), nodes.data(), count};
    std::vector<char> touched(nf, 0);
    for (int i = 0; i < nf; ++i)
        for (const FigureCrossing &c : figs[i].list)
            if (!c.done) touched[i] = 1;
    for (;;) {
        int sf = -1, sk = -1;
        for (int i = 0; i < nf && sf < 0; ++i)
            for (int k = 0; k < static_cast<int>(figs[i].list.size()) && sf < 0; ++k)
                if (figs[i].list[k].entering && !figs[i].list[k].done) sf = i, sk = k;
        if (sf < 0) break;
        if (out->count >= GDU_PATH_ROOM - 1) return 0;
        const int first = out->count;
        GduPointOnSegment(&src, figs[sf].list[sk].seg, figs[sf].list[sk].t, &out->points[first]);
        out->nodes[out->count++] = 12;
        int f = sf, k = sk, steps = 0;
        const int startTwinF = figs[sf].list[sk].other, startTwinK = figs[sf].list[sk].twin;
        for (;;) {
            if (++steps > 2 * GDU_CROSSING_ROOM + 8) return 0;
            FigureCrossing &c = figs[f].list[k];
            c.done = 1;
            const int g = c.other, tw = c.twin;
            figs[g].list[tw].done = 1;
            std::vector<FigureCrossing> &lg = figs[g].list;
            const int n = static_cast<int>(lg.size());
            int next = -1;
            for (int s = 1; s <= n && next < 0; ++s) {
                const int q = (tw + s) % n;
                if (q == tw) break;
                if (!lg[q].done || (g == sf && q == sk) || (g == startTwinF && q == startTwinK)) next = q;
            }
            if (next < 0) next = tw;
            if (!Emit(&src, lg[tw].seg, lg[tw].t, lg[next].seg, lg[next].t, out)) return 0;
            if ((g == sf && next == sk) || (g == startTwinF && next == startTwinK)) break;
            f = g;
            k = next;
        }
        uint8_t &last = out->nodes[out->count - 1];
        last = static_cast<uint8_t>((last | 0x08) & ~0x04);
        out->points[out->count - 1] = out->points[first];
        *changed = 1;
    }
    for (int i = 0; i < nf; ++i) {
        if (touched[i]) continue;
        /* A figure without crossings on the union's outline lies wholly inside it or on
         * it: judged at one of its corners clear of the other outlines. */
        if (figs[i].closed) {
            const POINT at =
                ClearCorner(points.data(), nodes.data(), figs[i].start, figs[i].count, pieced, boxes, i);
            if (!OnUnionOutline(windingOthers(at.x, at.y, i, i), sign[i], 0)) continue;
        }
        if (out->count + figs[i].count > GDU_PATH_ROOM - 1) return 0;
        memcpy(out->points + out->count, &points[figs[i].start], figs[i].count * sizeof(POINT));
        memcpy(out->nodes + out->count, &nodes[figs[i].start], figs[i].count);
        out->count += figs[i].count;
    }
    return 1;
}

}  // namespace

int GduTurnSign(const POINT *a, const POINT *b, const POINT *c, const POINT *d) {
    const double cross = (static_cast<double>(b->x) - a->x) * (static_cast<double>(d->y) - c->y) -
                         (static_cast<double>(b->y) - a->y) * (static_cast<double>(d->x) - c->x);
    return cross > 0 ? 1 : cross < 0 ? -1 : 0;
}

void GduReverseFigure(POINT *points, uint8_t *nodes, int count) {
    if (count < 2) return;
    const uint8_t oldFirst = nodes[0];
    /* Each segment end hands its kind to the previous segment end (the first node's kind
     * goes to the last node). */
    std::vector<uint8_t> kinds(count);
    for (int i = 0; i < count; ++i) kinds[i] = nodes[i] & 0xC0;
    int prev = 0;
    for (int i = 1; i < count; ++i)
        if (IsSegEnd(nodes[i]) || i == count - 1) {
            nodes[prev] = static_cast<uint8_t>((nodes[prev] & 0x3F) | kinds[i]);
            prev = i;
        }
    nodes[count - 1] = static_cast<uint8_t>((nodes[count - 1] & 0x3F) | (oldFirst & 0xC0));
    std::reverse(points, points + count);
    std::reverse(nodes, nodes + count);
    nodes[count - 1] = static_cast<uint8_t>((nodes[count - 1] & ~0x0C) | (nodes[0] & 0x0C));
    nodes[0] = static_cast<uint8_t>((nodes[0] & ~0x0A) | (oldFirst & 0x0A) | 0x04);
}

int GduRemoveSelfOverlaps(const POINT *points, const uint8_t *nodes, int count, MemHandle *outPoints,
                          MemHandle *outNodes, int *outCount, int loopFilter, int key, int *changed) {
    *outPoints = *outNodes = 0;
    *outCount = 0;
    int ch = 0;
    if (changed) *changed = 0;
    std::vector<POINT> p;
    std::vector<uint8_t> n;
    if (count <= 0 || !RemoveSelfOverlaps(points, nodes, count, p, n, loopFilter, key, &ch)) return 0;
    POINT *pa = nullptr;
    uint8_t *na = nullptr;
    const uint32_t size = static_cast<uint32_t>(p.size() > 0 ? p.size() : 1);
    if (!MemAllocLock(outPoints, &pa, size * sizeof(POINT))) return 0;
    if (!MemAllocLock(outNodes, &na, size)) {
        MemUnlockFree(outPoints);
        return 0;
    }
    if (!p.empty()) {
        memcpy(pa, p.data(), p.size() * sizeof(POINT));
        memcpy(na, n.data(), n.size());
    }
    MemUnlock(*outPoints);
    MemUnlock(*outNodes);
    *outCount = static_cast<int>(p.size());
    if (changed) *changed = ch;
    return 1;
}

int GduWeldFigures(POINT *points, uint8_t *nodes, int count, POINT *outPoints, uint8_t *outNodes,
                   int *outCount, int key, int keepOrientation, int *changed) {
    *outCount = 0;
    int ch = 0;
    if (changed) *changed = 0;
    if (count <= 0) return 1;
    if (NodeKind(nodes[0]) != 0) return 0; /* the figure count would disagree */
    std::vector<POINT> p(points, points + count);
    std::vector<uint8_t> n(nodes, nodes + count);
    GduPathBuf out{outPoints, outNodes, 0};
    if (!WeldFigures(p, n, &out, key, keepOrientation, &ch)) return 0;
    /* Figures are reversed in the caller's arrays, as they were oriented. */
    memcpy(points, p.data(), count * sizeof(POINT));
    memcpy(nodes, n.data(), count);
    *outCount = out.count;
    if (changed) *changed = ch;
    return 1;
}

int GduWeldPath(const POINT *points, const uint8_t *nodes, int count, POINT *outPoints, uint8_t *outNodes,
                int *outCount, int loopFilter, int keepOrientation, const double *areas, int *changed) {
    *outCount = 0;
    int anyChange = 0;
    if (changed) *changed = 0;
    if (count <= 0) return 1;
    std::vector<POINT> acc;
    std::vector<uint8_t> accNodes;
    double sum = 0;
    int figures = 0;
    for (int f = 0; f < count;) {
        int end = f + 1;
        while (end < count && NodeKind(nodes[end]) != 0) ++end;
        WaitCursorStep();
        const double area = areas ? areas[figures] : PolyTrapezoidSum(points + f, end - f);
        MemHandle hp = 0, hn = 0;
        int n = 0, ch = 0;
        if (!GduRemoveSelfOverlaps(points + f, nodes + f, end - f, &hp, &hn, &n, loopFilter, area >= 0, &ch))
            return 0;
        sum += area;
        const POINT *p = static_cast<const POINT *>(MemLock(hp, 0));
        const uint8_t *nb = static_cast<const uint8_t *>(MemLock(hn, 0));
        const bool fits = p && nb && acc.size() + n <= 8000;
        if (fits) {
            acc.insert(acc.end(), p, p + n);
            accNodes.insert(accNodes.end(), nb, nb + n);
        }
        MemUnlockFree(&hp);
        MemUnlockFree(&hn);
        if (!fits) return 0;
        anyChange |= ch;
        ++figures;
        f = end;
    }
    Work result;
    if (figures < 2) {
        if (acc.size() > GDU_PATH_ROOM) return 0;
        memcpy(result.buf.points, acc.data(), acc.size() * sizeof(POINT));
        memcpy(result.buf.nodes, accNodes.data(), accNodes.size());
        result.buf.count = static_cast<int>(acc.size());
    } else {
        int ch = 0;
        if (!GduWeldFigures(acc.data(), accNodes.data(), static_cast<int>(acc.size()), result.buf.points,
                            result.buf.nodes, &result.buf.count, sum > 0, keepOrientation, &ch))
            return 0;
        anyChange |= ch;
    }
    int from = 0;
    if (result.buf.count > 1 && NodeKind(result.buf.nodes[1]) == 0) from = 1;
    *outCount = result.buf.count - from;
    memcpy(outPoints, result.buf.points + from, *outCount * sizeof(POINT));
    memcpy(outNodes, result.buf.nodes + from, *outCount);
    if (changed) *changed = anyChange;
    return 1;
}
