/* Segment geometry: evaluation, subdivision, straight-segment intersection and
 * classification, containment and the piece emitters. */
#include "graphics/geometry/gduseg.h"

#include <cmath>
#include <cstdlib>

#include "graphics/cgi/cgi.h"
#include "graphics/geometry/georound.h"
#include "graphics/geometry/nodepath.h"

namespace {

// Signs and zero tests below must be exact. Differences of 32-bit coordinates fit in
// 33 bits; their products are exact in 64 bits while the differences stay below 2^31,
// which covers every coordinate the drawing code produces. Larger ones fall back to
// doubles.
struct Exact {
    // Holds the exact cross product when exact is set, otherwise only its sign as -1, 0 or 1. Zero
    // and sign tests can therefore read v in both cases, but magnitudes have to come from d.
    int64_t v;
    double d;
    bool exact;
};

// Both bounds are strict, so each product of two such values stays below 2^62 in magnitude and the
// difference of two products cannot overflow int64_t.
inline bool Fits31(int64_t a) { return a < (int64_t(1) << 31) && a > -(int64_t(1) << 31); }

// Computes px·qy - py·qx. The result is zero when the vectors are parallel or one is null, and
// swapping p and q flips the sign, so the argument order matters wherever a side is read from it.
inline Exact ExactCross(int64_t px, int64_t py, int64_t qx, int64_t qy) {
    Exact r;
    if (Fits31(px) && Fits31(py) && Fits31(qx) && Fits31(qy)) {
        r.v = px * qy - py * qx;
        r.d = static_cast<double>(r.v);
        r.exact = true;
    } else {
        r.d = static_cast<double>(px) * static_cast<double>(qy) - static_cast<double>(py) * static_cast<double>(qx);
        r.v = r.d > 0 ? 1 : (r.d < 0 ? -1 : 0);
        r.exact = false;
    }
    return r;
}

inline int Sign(const Exact &e) { return e.v > 0 ? 1 : (e.v < 0 ? -1 : 0); }

inline bool IsLineEnd(uint8_t node) { return NodeKind(node) == 1; }
inline bool IsCurveEnd(uint8_t node) { return NodeKind(node) == 2; }
inline bool IsStart(uint8_t node) { return NodeKind(node) == 0; }

// B(t) in the power form the sub-curve rules use.
double PowerForm(double p0, double p1, double p2, double p3, double t) {
    return p0 + 3 * t * (p1 - p0) + 3 * t * t * (p0 - 2 * p1 + p2) + t * t * t * (3 * p1 - 3 * p2 + p3 - p0);
}

// Where a segment's ends (sides p, q of the other's line) lie: the first on it, the second
// on it, on both sides of it, or on one side (0).
unsigned EndsWay(const Exact &p, const Exact &q, unsigned firstOn, unsigned secondOn, unsigned across) {
    // The zero tests come first, so an end lying on the other line is reported as a touch, and the
    // sign product below only sees two strict sides.
    if (p.v == 0) return firstOn;
    if (q.v == 0) return secondOn;
    return Sign(p) * Sign(q) < 0 ? across : 0;
}

// With the ends of one segment (sides p, q) strictly on one side of the other, the way the
// other's ends (sides r, t) cross it: first, second, or 0 when they do not.
unsigned CrossWay(int p, int q, int r, int t, unsigned first, unsigned second) {
    // Seen from the opposite side the same crossing direction reads reversed, so the second branch
    // swaps the two results. Sides 10 and 20 with the other's ends at 4 and -6 take the p > 0
    // branch with r >= 0 and t <= 0, and give second.
    if (p < 0 && q < 0) {
        if (r >= 0 && t <= 0) return first;
        if (r <= 0 && t >= 0) return second;
    } else if (p > 0 && q > 0) {
        if (r >= 0 && t <= 0) return second;
        if (r <= 0 && t >= 0) return first;
    }
    return 0;
}

// There is no bounds check here, so every emitter has to make sure of the room, or leave that to
// its caller, before appending.
inline void Append(GduPathBuf *out, const POINT &p, uint8_t node) {
    out->points[out->count] = p;
    out->nodes[out->count] = node;
    ++out->count;
}

// Subdivision work area: 3 × 32 + 1 control points of 32 cubic pieces.
double g_workX[97];
// Index 96 is the last one used: 32 cubic pieces share their joints, which sit at every third
// entry.
double g_workY[97];

}  // namespace

// The offset is rounded, not the sum, so halves round away from the start point. From 10 to 5 at t
// = 0.5 the offset -2.5 becomes -3 and the result is 7, where rounding 7.5 would give 8. The sum
// is formed in 64 bits before it is saturated.
void GduLinePointAt(const POINT *start, const POINT *end, double t, POINT *out) {
    int32_t x = GeoRound((static_cast<double>(end->x) - start->x) * t);
    int32_t y = GeoRound((static_cast<double>(end->y) - start->y) * t);
    out->x = GeoSaturate(static_cast<int64_t>(start->x) + x);
    out->y = GeoSaturate(static_cast<int64_t>(start->y) + y);
}

// Every output is computed from c before anything is written, so either half may overwrite the
// control array. Either pointer may be null when that half is not wanted.
void GduSplitBezierAt(const POINT *c, double t, POINT *left, POINT *right) {
    double s = 1 - t;
    POINT p0 = c[0], p3 = c[3];
    POINT mid;
    mid.x = GeoRound(PowerForm(c[0].x, c[1].x, c[2].x, c[3].x, t));
    mid.y = GeoRound(PowerForm(c[0].y, c[1].y, c[2].y, c[3].y, t));
    // The inner controls are the linear and quadratic Bezier points over the first two and three
    // controls, and r2 and r1 mirror them from the far end with s. For x values 0, 0, 100, 100 at
    // t = 0.5 the left half is 0, 0, 25, 50 and the right half 50, 75, 100, 100.
    POINT l1 = {GeoRound(c[0].x + t * (c[1].x - static_cast<double>(c[0].x))),
                GeoRound(c[0].y + t * (c[1].y - static_cast<double>(c[0].y)))};
    POINT l2 = {GeoRound(c[0].x + 2 * t * (c[1].x - static_cast<double>(c[0].x)) +
                         t * t * (c[0].x - 2.0 * c[1].x + c[2].x)),
                GeoRound(c[0].y + 2 * t * (c[1].y - static_cast<double>(c[0].y)) +
                         t * t * (c[0].y - 2.0 * c[1].y + c[2].y))};
    POINT r1 = {GeoRound(c[3].x + 2 * s * (c[2].x - static_cast<double>(c[3].x)) +
                         s * s * (c[3].x - 2.0 * c[2].x + c[1].x)),
                GeoRound(c[3].y + 2 * s * (c[2].y - static_cast<double>(c[3].y)) +
                         s * s * (c[3].y - 2.0 * c[2].y + c[1].y))};
    POINT r2 = {GeoRound(c[3].x + s * (c[2].x - static_cast<double>(c[3].x))),
                GeoRound(c[3].y + s * (c[2].y - static_cast<double>(c[3].y)))};
    if (left) {
        left[0] = p0;
        left[1] = l1;
        left[2] = l2;
        left[3] = mid;
    }
    if (right) {
        right[0] = mid;
        right[1] = r1;
        right[2] = r2;
        right[3] = p3;
    }
}

void GduBezierSubCurve(const POINT *c, double t1, double t2, POINT *out) {
    double s1 = 1 - t1;
    // At t1 = 1 the remainder has no length and the division by s1 below would fail, so the input
    // is copied instead. Callers that want a single point there have to handle it themselves, as
    // GduEmitSegmentPiece does.
    if (s1 > -1e-8 && s1 < 1e-8) {
        for (int i = 0; i < 4; ++i) out[i] = c[i];
        return;
    }
    // Maps t2 into the remainder that starts at t1, which equals (t2 - t1) / (1 - t1). For t1 =
    // 0.25 and t2 = 0.5 this is 1 - 0.5 / 0.75 = 1/3.
    double s = 1 - (1 - t2) / s1;
    double r0[2], r1[2], r2[2], e[2];
    // The part after t1 is kept in doubles as r0, r1, r2 and the original end point, and then cut
    // again at s. Rounding happens once, at the end, so the two cuts do not add up their rounding
    // errors.
    for (int k = 0; k < 2; ++k) {
        double p0 = k ? c[0].y : c[0].x, p1 = k ? c[1].y : c[1].x, p2 = k ? c[2].y : c[2].x,
               p3 = k ? c[3].y : c[3].x;
        r0[k] = PowerForm(p0, p1, p2, p3, t1);
        r1[k] = p3 + 2 * s1 * (p2 - p3) + s1 * s1 * (p3 - 2 * p2 + p1);
        r2[k] = p3 + s1 * (p2 - p3);
        e[k] = PowerForm(p0, p1, p2, p3, t2);
    }
    out[0] = {GeoRound(r0[0]), GeoRound(r0[1])};
    out[1] = {GeoRound(r0[0] + s * (r1[0] - r0[0])), GeoRound(r0[1] + s * (r1[1] - r0[1]))};
    out[2] = {GeoRound(r0[0] + 2 * s * (r1[0] - r0[0]) + s * s * (r0[0] - 2 * r1[0] + r2[0])),
              GeoRound(r0[1] + 2 * s * (r1[1] - r0[1]) + s * s * (r0[1] - 2 * r1[1] + r2[1]))};
    out[3] = {GeoRound(e[0]), GeoRound(e[1])};
}

// A Bezier curve lies within the hull of its controls, so this box encloses the curve but can be
// larger than it.
void GduBezierControlBox(const POINT *c, int32_t box[4]) {
    box[0] = box[2] = c[0].x;
    box[1] = box[3] = c[0].y;
    for (int i = 1; i < 4; ++i) {
        if (c[i].x < box[0]) box[0] = c[i].x;
        if (c[i].x > box[2]) box[2] = c[i].x;
        if (c[i].y < box[1]) box[1] = c[i].y;
        if (c[i].y > box[3]) box[3] = c[i].y;
    }
}

int GduBezierPieceCount(CGIContext *ctx, const POINT *control) {
    int32_t box[4];
    GduBezierControlBox(control, box);
    POINT corners[2] = {{box[0], box[1]}, {box[2], box[3]}};
    // The mapping may flip an axis and so exchange the corners, which is why the sides below are
    // taken as absolute values. Without a context the size is measured in the path's own units.
    if (ctx) CGILPtoDP(ctx, corners, corners, 2);
    int64_t w = std::llabs(static_cast<int64_t>(corners[1].x) - corners[0].x);
    int64_t h = std::llabs(static_cast<int64_t>(corners[1].y) - corners[0].y);
    // The longer side alone decides: a box of 200 by 40 gives size 200 and so 16 pieces.
    int64_t size = w > h ? w : h;
    if (size >= 650) return 32;
    if (size >= 160) return 16;
    if (size >= 30) return 8;
    return 4;
}

// Halves all pieces at once, in place, until there are n of them, then rounds only the joints. A
// power of two is required because the piece count doubles: n = 3 would build four pieces and
// write only the first four joints, stopping short of the curve's end.
int GduSubdivideBezier(const POINT *control, POINT *out, int n) {
    if (n > 32) n = 32;
    if (n < 0) return n;
    for (int i = 0; i < 4; ++i) {
        g_workX[i] = control[i].x;
        g_workY[i] = control[i].y;
    }
    if (n >= 2) {
        int c = 4;
        for (;;) {
            // Spreads the c control points to the even slots. It runs from the top down because an
            // ascending loop would overwrite points that have not been moved yet.
            for (int i = c - 1; i >= 1; --i) {
                g_workX[2 * i] = g_workX[i];
                g_workY[2 * i] = g_workY[i];
            }
            int last = 2 * (c - 1);
            // First de Casteljau level: each odd slot becomes the midpoint of its two neighbours,
            // the old controls.
            for (int i = 1; i < last; i += 2) {
                g_workX[i] = (g_workX[i - 1] + g_workX[i + 1]) / 2;
                g_workY[i] = (g_workY[i - 1] + g_workY[i + 1]) / 2;
            }
            for (int i = 2; i < last; i += 2) {
                // Second level. Multiples of 6 are the old joints between pieces and must stay
                // where they are; averaging them would pull the curve off its own points.
                if (i % 6 == 0) continue;
                g_workX[i] = (g_workX[i - 1] + g_workX[i + 1]) / 2;
                g_workY[i] = (g_workY[i - 1] + g_workY[i + 1]) / 2;
            }
            // Third level: slots 3, 9, 15 and so on become the new joints, replacing the
            // first-level midpoints that the second level has already used. The three loops
            // therefore have to run in this order.
            for (int i = 3; i < last; i += 6) {
                g_workX[i] = (g_workX[i - 1] + g_workX[i + 1]) / 2;
                g_workY[i] = (g_workY[i - 1] + g_workY[i + 1]) / 2;
            }
            // The count goes 4, 7, 13, 25, 49, 97, and c / 3 is the number of pieces. For n = 4
            // the loop ends at c = 13, where 13 / 3 + 1 = 5 exceeds 4.
            c = 2 * c - 1;
            if (c / 3 + 1 > n) break;
        }
    }
    // Slot 3·i is the joint after i pieces. With n = 1 the halving is skipped, and slots 0 and 3
    // are simply the curve's two ends.
    for (int i = 0; i <= n; ++i) {
        if (n == 0 && i > 0) break;
        out[i].x = GeoRound(g_workX[3 * i]);
        out[i].y = GeoRound(g_workY[3 * i]);
    }
    return n;
}

/* ---- Straight segments ---- */

namespace {

// The parameter rules of GduIntersectSegments: C = 0 gives 0, C = F gives 1, opposite
// signs or |C| > |F| give no meeting, else C / F.
bool ParamFromCross(const Exact &c, const Exact &f, double *out) {
    if (c.v == 0 && c.exact) {
        *out = 0;
        return true;
    }
    // Exact values are compared as integers, because two different 64-bit products can round to
    // the same double and would then be taken for an end hit.
    bool equal = (c.exact && f.exact) ? c.v == f.v : c.d == f.d;
    if (equal) {
        *out = 1;
        return true;
    }
    int sc = Sign(c), sf = Sign(f);
    // The quotient would be negative here, and greater than 1 in the next test, so both cases put
    // the meeting outside the segment.
    if (sc * sf < 0) return false;
    if (std::fabs(c.d) > std::fabs(f.d)) return false;
    *out = c.d / f.d;
    return true;
}

}  // namespace

// The segments are A = (a, b) to B = (c, d) and E = (e, f) to G = (g, h). Crossing A + t·(B - A) =
// E + u·(G - E) with G - E removes u and leaves t = cross(E - A, G - E) / F. For (0,0)-(10,0) and
// (5,-5)-(5,5), F is 100 and both numerators are 50, so t = u = 0.5.
int GduIntersectSegments(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h,
                         double *t, double *u) {
    int64_t bax = int64_t(c) - a, bay = int64_t(d) - b;
    int64_t gex = int64_t(g) - e, gey = int64_t(h) - f;
    int64_t eax = int64_t(e) - a, eay = int64_t(f) - b;
    Exact F = ExactCross(bax, bay, gex, gey);
    // F is zero for parallel segments. The cross of E - A with G - E then separates two distinct
    // parallel lines, which return 0 with t and u unwritten, from a shared line.
    if (F.v == 0) {
        Exact par = ExactCross(eax, eay, gex, gey);
        if (par.v != 0) return 0;
        // Collinear: which ends of each segment lie on the other.
        auto betweenEG = [&](int32_t x, int32_t y) {
            return (e > x && x > g) || (e < x && x < g) || (f > y && y > h) || (f < y && y < h) ||
                   (e == x && f > y) || (g == x && h > y);
        };
        auto betweenAB = [&](int32_t x, int32_t y) {
            return (a > x && x > c) || (a < x && x < c) || (b > y && y > d) || (b < y && y < d) ||
                   (a == x && y < b) || (c == x && y < d);
        };
        *t = betweenEG(a, b) ? 0 : (betweenEG(c, d) ? 1 : -1);
        *u = betweenAB(e, f) ? 0 : (betweenAB(g, h) ? 1 : -1);
        return (*t == -1 && *u == -1) ? 0 : 1;
    }
    Exact C = ExactCross(eax, eay, gex, gey);
    // This can store t before u is rejected below, so the outputs mean something only when the
    // function returns 1.
    if (!ParamFromCross(C, F, t)) return 0;
    // Along EG: E + u·(G - E) = A + t·(B - A) gives u = cross(E - A, B - A) / F.
    Exact C2 = ExactCross(eax, eay, bax, bay);
    if (!ParamFromCross(C2, F, u)) return 0;
    return 1;
}

unsigned GduClassifySegments(const POINT *A, const POINT *B, const POINT *C, const POINT *D, POINT *out) {
    int64_t d1x = int64_t(B->x) - A->x, d1y = int64_t(B->y) - A->y;
    int64_t d2x = int64_t(D->x) - C->x, d2y = int64_t(D->y) - C->y;
    Exact det = ExactCross(d2x, d2y, d1x, d1y);  // d1.y·d2.x - d1.x·d2.y
    unsigned word = 0;
    Exact sA{}, sB{}, sC{}, sD{};
    // With parallel directions the four sides stay zero and unused, and the word is decided by the
    // collinear test below.
    if (det.v != 0) {
        sA = ExactCross(d2x, d2y, int64_t(A->x) - C->x, int64_t(A->y) - C->y);
        sB = ExactCross(d2x, d2y, int64_t(B->x) - C->x, int64_t(B->y) - C->y);
        // The masks combine flags: 0x0090 is AB_STRADDLES with A_ON_CD, and 0x0110 is AB_STRADDLES
        // with B_ON_CD. The CD masks below are built the same way.
        word |= EndsWay(sA, sB, 0x0090, 0x0110, 0x0010);
        sC = ExactCross(d1x, d1y, int64_t(C->x) - A->x, int64_t(C->y) - A->y);
        sD = ExactCross(d1x, d1y, int64_t(D->x) - A->x, int64_t(D->y) - A->y);
        word |= EndsWay(sC, sD, 0x1200, 0x2200, 0x0200);
    }
    // A touching end also carries its straddle bit, so a segment that only touches the other still
    // counts as straddling here.
    bool ab = (word & 0x0010) != 0, cd = (word & 0x0200) != 0;
    if (ab && cd) {
        word |= 0x0004;
    } else if (ab || cd) {
        word |= 0x0002;
    } else {
        // For parallel segments two zeros mean that C and D both lie on the line of AB. When det
        // is not zero this branch is reached only with C and D strictly on one side, so the result
        // is 0x0001.
        Exact c1 = ExactCross(d1x, d1y, int64_t(C->x) - A->x, int64_t(C->y) - A->y);
        Exact c2 = ExactCross(d1x, d1y, int64_t(D->x) - A->x, int64_t(D->y) - A->y);
        word |= (c1.v == 0 && c2.v == 0) ? 0x0008 : 0x0001;
    }
    if (word & 0x0002) {
        // Exactly one pair of ends lies strictly on one side here, so only one of the two calls
        // can add a direction bit. The other call gets ends that are split or on the line and
        // returns 0.
        int a = Sign(sA), b = Sign(sB), c = Sign(sC), d = Sign(sD);
        word |= CrossWay(a, b, c, d, 0x0040, 0x0020);
        word |= CrossWay(c, d, a, b, 0x0800, 0x0400);
    }
    // out may be null when only the word is wanted, and it is left untouched for the apart and
    // collinear results.
    if ((word & 0x0006) && out) {
        double t = static_cast<double>((int64_t(C->y) - A->y) * d2x - (int64_t(C->x) - A->x) * d2y) / det.d;
        if (!det.exact) t = ((double(C->y) - A->y) * double(d2x) - (double(C->x) - A->x) * double(d2y)) / det.d;
        // When only one segment straddles, the point may lie outside the other. For A (5,1), B
        // (6,2), C (0,0) and D (10,0), det is 10 and t is -10 / 10 = -1, which gives (4, 0),
        // before A.
        out->x = GeoRound(A->x + d1x * t);
        out->y = GeoRound(A->y + d1y * t);
    }
    return word;
}

// Measures along x unless the segment is vertical, then along y. The absolute values drop the
// side, so a point before a also reads as positive: x should already lie on the segment, and a and
// b have to differ.
double GduSegmentParamOfPoint(const POINT *a, const POINT *b, const POINT *x) {
    if (a->x != b->x) return std::fabs(double(x->x) - a->x) / std::fabs(double(b->x) - a->x);
    return std::fabs(double(x->y) - a->y) / std::fabs(double(b->y) - a->y);
}

// For a point on the line AB, being within |AB| of both ends is the same as lying on the segment,
// ends included. Off the line it also accepts a lens-shaped area around AB. Squared distances
// avoid the roots.
int GduPointWithinSegment(const POINT *x, const POINT *a, const POINT *b) {
    auto d2 = [](const POINT *p, const POINT *q) {
        double dx = double(p->x) - q->x, dy = double(p->y) - q->y;
        return dx * dx + dy * dy;
    };
    double ab = d2(a, b);
    return d2(x, a) <= ab && d2(x, b) <= ab;
}

int GduSameSideOfSegment(const POINT *a, const POINT *b, const POINT *p1, const POINT *p2, double *s1, double *s2,
                         int *zero1, int *zero2) {
    int64_t dx = int64_t(b->x) - a->x, dy = int64_t(b->y) - a->y;
    Exact c1 = ExactCross(dx, dy, int64_t(p1->x) - b->x, int64_t(p1->y) - b->y);
    Exact c2 = ExactCross(dx, dy, int64_t(p2->x) - b->x, int64_t(p2->y) - b->y);
    if (s1) *s1 = c1.d;
    if (s2) *s2 = c2.d;
    if (zero1) *zero1 = c1.v == 0;
    if (zero2) *zero2 = c2.v == 0;
    // A point on the line counts as being on the same side as any other; callers that must tell
    // the cases apart read zero1 and zero2.
    return (c1.v <= 0 && c2.v <= 0) || (c1.v >= 0 && c2.v >= 0);
}

// In the meeting case x is an input, the point found by GduClassifySegments, while in the
// collinear case it is written. When 0 is returned, no output is changed.
int GduAcceptCrossing(const POINT *a, const POINT *b, const POINT *c, const POINT *d, POINT *x, unsigned word,
                      double *t1, double *t2, int *touch) {
    // Hits on B or D are refused because the next segment of a path starts at that vertex and
    // reports it as its A or C.
    if ((word & GDU_SEG_MEET) && !(word & GDU_SEG_D_ON_AB) && !(word & GDU_SEG_B_ON_CD)) {
        *t1 = GduSegmentParamOfPoint(a, b, x);
        *t2 = GduSegmentParamOfPoint(c, d, x);
        bool cOn = (word & GDU_SEG_C_ON_AB) != 0, aOn = (word & GDU_SEG_A_ON_CD) != 0;
        *touch = (cOn && !aOn) ? 1 : (cOn && aOn) ? 2 : (aOn ? 3 : 0);
        return 1;
    }
    if (word & GDU_SEG_COLLINEAR) {
        // An overlap is recorded only where CD starts on AB and runs out of it. For AB
        // (0,0)-(10,0) with C (4,0) and D (15,0) the crossing is C, with t1 = 0.4, t2 = 0 and
        // touch 1; with D at (8,0) nothing is recorded.
        if (GduPointWithinSegment(c, a, b) && !GduPointWithinSegment(d, a, b)) {
            *x = *c;
            *t2 = 0;
            *t1 = GduSegmentParamOfPoint(a, b, c);
            *touch = (a->x == c->x && a->y == c->y) ? 2 : 1;
            return 1;
        }
    }
    return 0;
}

/* ---- Containment ---- */

namespace {

// Running totals for one test point over all edges. crossings counts edges that pass clean through
// the ray's line, while up and down count edges with one end exactly on it, on the greater-y and
// lesser-y side. The latter two are only settled at the end of Contains.
struct RayCount {
    int32_t tx, ty;
    int crossings = 0, up = 0, down = 0;
    /* With exact set, the on-outline tests compare this unrounded x instead of tx. */
    bool exact = false;
    double ex = 0;
    bool OnX(double x) const { return exact ? x == ex : x == tx; }
};

// One straight piece against the ray from T towards +x; false when T lies on it.
bool RayEdge(RayCount *r, const POINT &p1, const POINT &p2) {
    const int32_t tx = r->tx, ty = r->ty;
    if (p1.y == ty) {
        if (r->OnX(p1.x)) return false;
        if (p2.y > ty && p1.x > tx)
            ++r->up;
        else if (p2.y < ty && p1.x > tx)
            ++r->down;
        else if (p2.y == ty) {
            // A horizontal edge along the ray can only put T on the outline and adds to no
            // counter; its neighbours account for the way the outline enters and leaves the ray.
            int32_t lo = p1.x < p2.x ? p1.x : p2.x, hi = p1.x < p2.x ? p2.x : p1.x;
            if (r->exact ? (r->ex >= lo && r->ex <= hi) : (tx >= lo && tx <= hi)) return false;
        }
    } else if (p2.y == ty) {
        if (r->OnX(p2.x)) return false;
        if (p2.x < tx) return true;
        if (p1.y > ty)
            ++r->up;
        else
            ++r->down;
    } else if ((p1.y < ty && ty < p2.y) || (p2.y < ty && ty < p1.y)) {
        // With both ends to the right of T the crossing is certain, and with both to the left it
        // misses the ray, so the intersection is computed only for edges that span T in x.
        if (p1.x > tx && p2.x > tx) {
            ++r->crossings;
        } else if (p1.x < tx && p2.x < tx) {
        } else {
            // For T (5,5) and an edge from (0,0) to (20,10) this gives 0 + 5·20 / 10 = 10, to the
            // right of T, so it counts. Without exact, an edge whose rounded x equals tx puts T on
            // the outline.
            const double xu = p1.x + (double(ty) - p1.y) * (double(p2.x) - p1.x) / (double(p2.y) - p1.y);
            int32_t xc = GeoRound(xu);
            if (r->exact ? xu == r->ex : xc == tx) return false;
            /* With the unrounded x at hand, a sliver narrower than a unit still counts. */
            if (r->exact ? xu > r->ex : xc > tx) ++r->crossings;
        }
    }
    return true;
}

bool RayCountBezier(RayCount *r, const POINT *c) {
    bool allAbove = true, allBelow = true, allLeft = true, allRight = true;
    for (int i = 0; i < 4; ++i) {
        allAbove = allAbove && c[i].y > r->ty;
        allBelow = allBelow && c[i].y < r->ty;
        allLeft = allLeft && c[i].x < r->tx;
        allRight = allRight && c[i].x > r->tx;
    }
    // The curve stays within the hull of its controls, so in these cases it cannot reach the ray.
    if (allAbove || allBelow || allLeft) return true;
    // With all controls to the right and the ends on opposite sides, the curve meets the ray an
    // odd number of times. Only parity matters, so one crossing stands for them all and no
    // subdivision is needed.
    if (allRight && ((c[0].y < r->ty && c[3].y > r->ty) || (c[0].y > r->ty && c[3].y < r->ty))) {
        ++r->crossings;
        return true;
    }
    // Room for the largest piece count, 32, plus the closing point. The outline test is then made
    // against these straight pieces, not the true curve.
    POINT pieces[33];
    int n = GduSubdivideBezier(c, pieces, GduBezierPieceCount(nullptr, c));
    for (int k = 0; k < n; ++k)
        if (!RayEdge(r, pieces[k], pieces[k + 1])) return false;
    return true;
}

int Contains(const POINT *points, const uint8_t *nodes, int count, const POINT *point, int *inside, bool closedOnly,
             const double *exactX = nullptr) {
    RayCount r;
    r.tx = point->x;
    r.ty = point->y;
    if (exactX) {
        r.exact = true;
        r.ex = *exactX;
    }
    bool anyClosed = false;
    // Without a closed flag the figures are not walked at all, so the function ends with crossings
    // at 0 and reports the point as not inside.
    for (int i = 0; i < count; ++i) anyClosed = anyClosed || (nodes[i] & NODE_CLOSED);
    if (anyClosed) {
        int start = 0;
        while (start < count) {
            int end = start + 1;
            while (end < count && !IsStart(nodes[end])) ++end;
            int last = end - 1;
            // A figure of a single node has no edge and is skipped. All taken figures add to the
            // same counters, which is what makes nested figures cut holes under the even-odd rule.
            bool take = last > start && (!closedOnly || (nodes[last] & NODE_CLOSED));
            if (take) {
                for (int i = start + 1; i <= last; ++i) {
                    if (IsLineEnd(nodes[i])) {
                        if (!RayEdge(&r, points[i - 1], points[i])) return 0;
                    } else if (IsCurveEnd(nodes[i]) && i - 3 >= start) {
                        if (!RayCountBezier(&r, points + i - 3)) return 0;
                    }
                }
                // Adds the missing closing edge, needed for the parity to hold. It is skipped when
                // the ends already coincide.
                if (!closedOnly && (points[last].x != points[start].x || points[last].y != points[start].y))
                    if (!RayEdge(&r, points[last], points[start])) return 0;
            }
            start = end;
        }
    }
    // An outline that passes through the ray at a vertex leaves one up and one down, together one
    // crossing. One that only touches it leaves two of the same kind and adds nothing. Two passes
    // give 2 and 2, which is even and so also adds nothing.
    if ((r.up & 1) && (r.down & 1)) ++r.crossings;
    *inside = r.crossings & 1;
    return 1;
}

}  // namespace

int GduPathContainsPoint(const POINT *points, const uint8_t *nodes, int count, const POINT *point, int *inside) {
    return Contains(points, nodes, count, point, inside, false);
}

int GduFigureContainsPoint(const POINT *points, const uint8_t *nodes, int count, const POINT *point, int *inside) {
    return Contains(points, nodes, count, point, inside, true);
}

int GduFigureContainsPointD(const POINT *points, const uint8_t *nodes, int count, const POINT *point, double exactX,
                            int *inside) {
    return Contains(points, nodes, count, point, inside, true, &exactX);
}

/* ---- Emission ---- */

void GduPointOnSegment(const GduPathRef *path, int segment, double t, POINT *out) {
    // The index test keeps the four control points from starting before the array; a segment index
    // of 0 names no segment and yields its node's own point.
    if (IsCurveEnd(path->nodes[segment]) && segment >= 3) {
        POINT left[4];
        GduSplitBezierAt(path->points + segment - 3, t, left, nullptr);
        *out = left[3];
    } else if (segment >= 1) {
        GduLinePointAt(&path->points[segment - 1], &path->points[segment], t, out);
    } else {
        *out = path->points[segment];
    }
}

// Appends only what follows ta: the point at ta itself is expected to be in out already. For a
// straight segment this is just the point at tb.
int GduEmitSegmentPiece(const GduPathRef *path, int segment, double ta, double tb, GduPathBuf *out, int forward) {
    if (IsCurveEnd(path->nodes[segment]) && segment >= 3) {
        const POINT *c = path->points + segment - 3;
        // The sub-curve is always cut with rising t and reversed on output if needed. Walking
        // backward from ta = 0.75 to tb = 0.25 cuts 0.25 to 0.75 and appends sub[2], sub[1],
        // sub[0], ending at 0.25.
        double from = forward ? ta : tb, to = forward ? tb : ta;
        // A piece that starts at the curve's end (or has no length) is just its point:
        // the sub-curve from t = 1 would be the whole curve.
        if (ta == tb || 1 - from < 1e-8) {
            POINT p;
            GduPointOnSegment(path, segment, tb, &p);
            Append(out, p, GDU_NODE_LINE);
            return 1;
        }
        POINT sub[4];
        GduBezierSubCurve(c, from, to, sub);
        if (forward) {
            Append(out, sub[1], GDU_NODE_CONTROL);
            Append(out, sub[2], GDU_NODE_CONTROL);
            Append(out, sub[3], GDU_NODE_CURVE);
        } else {
            Append(out, sub[2], GDU_NODE_CONTROL);
            Append(out, sub[1], GDU_NODE_CONTROL);
            Append(out, sub[0], GDU_NODE_CURVE);
        }
        return 1;
    }
    POINT p;
    GduPointOnSegment(path, segment, tb, &p);
    Append(out, p, GDU_NODE_LINE);
    return 1;
}

namespace {

// The curve at control[0..3] as a walk meets it: whole, or where it starts the walk only
// its part beyond t (after t forward, before it backward).
void WalkedCurve(const POINT *control, bool first, double t, bool forward, POINT c[4]) {
    if (!first) {
        for (int k = 0; k < 4; ++k) c[k] = control[k];
        return;
    }
    POINT part[4];
    // The cut at t shortens only the first curve. Forward keeps the right half, which begins at t,
    // and backward keeps the left half, which ends there.
    GduSplitBezierAt(control, t, forward ? nullptr : part, forward ? part : nullptr);
    for (int k = 0; k < 4; ++k) c[k] = part[k];
}

// A curve appended in the walk's direction: its controls, then the end it reaches.
void AppendCurve(GduPathBuf *out, const POINT c[4], bool forward, uint8_t end) {
    Append(out, forward ? c[1] : c[2], GDU_NODE_CONTROL);
    Append(out, forward ? c[2] : c[1], GDU_NODE_CONTROL);
    Append(out, forward ? c[3] : c[0], end);
}

}  // namespace

// The point at tStart is not appended. With s equal to e the loop body still runs first, so the
// walk goes once round the figure before the final piece. A return of 0 may leave nodes already
// appended in out.
int GduEmitPathBetween(const GduPathRef *path, int s, int e, double tStart, double tEnd, GduPathBuf *out,
                       int forward) {
    const POINT *pts = path->points;
    const uint8_t *nodes = path->nodes;
    const int count = path->count;
    if (s < 0 || s >= count || e < 0 || e >= count) return 0;
    int figStart = CrvGetFigureStart(nodes, count, s);
    int figLast = CrvGetFigureEnd(nodes, count, s);
    if (e < figStart || e > figLast) return 0;
    int i = s;
    // Bounds the walk in case e is never met, for example when e is a control node that the
    // backward walk steps over three at a time.
    int guard = 2 * count + 8;
    do {
        if (--guard < 0) return 0;
        // Below 4092 there is room for the three nodes a curve appends, without passing
        // GDU_PATH_ROOM.
        if (out->count >= GDU_EMIT_LIMIT) return 0;
        uint8_t node = nodes[i];
        if (forward) {
            if (IsLineEnd(node) && i > figStart) {
                Append(out, pts[i], GDU_NODE_LINE | (node & GDU_NODE_SMOOTH_MASK));
            } else if (IsCurveEnd(node) && i - 3 >= figStart) {
                POINT c[4];
                WalkedCurve(pts + i - 3, i == s, tStart, true, c);
                AppendCurve(out, c, true, GDU_NODE_CURVE | (node & GDU_NODE_SMOOTH_MASK));
            }
            // Start and control nodes append nothing and are just stepped over, so a curve is
            // emitted once, at its end node. After the last node the walk goes on from the
            // figure's start.
            ++i;
            if (i > figLast) i = figStart;
        } else {
            if (IsLineEnd(node) && i > figStart) {
                // Walked backward, a segment ends at its own start node, so both the point and the
                // smooth bits come from there; curves do the same with node i - 3.
                Append(out, pts[i - 1], GDU_NODE_LINE | (nodes[i - 1] & GDU_NODE_SMOOTH_MASK));
                i -= 1;
            } else if (IsCurveEnd(node) && i - 3 >= figStart) {
                POINT c[4];
                WalkedCurve(pts + i - 3, i == s, tStart, false, c);
                AppendCurve(out, c, false, GDU_NODE_CURVE | (nodes[i - 3] & GDU_NODE_SMOOTH_MASK));
                i -= 3;
            } else {
                i -= 1;
            }
            // The start node ends no segment, so on reaching it the walk continues with the
            // figure's last segment.
            if (i <= figStart) i = figLast;
        }
    } while (i != e);
    // The final piece needs up to three more nodes, so the room is tested again after the loop.
    if (out->count + 4 >= GDU_PATH_ROOM) return 0;
    if (IsCurveEnd(nodes[e]) && e - 3 >= figStart) {
        // The last curve up to tEnd as walked: its part before tEnd forward, after it backward.
        POINT half[4];
        GduSplitBezierAt(pts + e - 3, tEnd, forward ? half : nullptr, forward ? nullptr : half);
        AppendCurve(out, half, forward, GDU_NODE_CURVE);
    } else {
        POINT p;
        GduPointOnSegment(path, e, tEnd, &p);
        Append(out, p, GDU_NODE_LINE);
    }
    return 1;
}

// The start point is not appended, so out should already end there. The sign of the sweep sets the
// direction: a clockwise flag that disagrees with it flips both h and the tangents below, and the
// control points come out the same.
int GduEmitArc(double startAngle, double endAngle, int clockwise, int32_t cx, int32_t cy, int32_t radius,
               GduPathBuf *out) {
    const double r = radius;
    double sweep = endAngle - startAngle;
    // A sweep this short becomes a line to the end point. This also keeps h away from zero, where
    // the division by sin(h) would fail.
    if (std::fabs(sweep) <= 0.017453292519943) {
        if (out->count >= GDU_PATH_ROOM - 1) return 0;
        POINT p = {GeoSaturate(int64_t(cx) + GeoRound(r * std::cos(endAngle))),
                   GeoSaturate(int64_t(cy) + GeoRound(r * std::sin(endAngle)))};
        Append(out, p, GDU_NODE_LINE);
        return 1;
    }
    double mag = std::fabs(sweep);
    // Keeps each piece within a quarter turn for sweeps up to a full turn, since one cubic follows
    // a longer arc poorly. A sweep of 2.0 radians gives two pieces of 1.0.
    int pieces = mag > 4.71238898038469 ? 4 : mag > 3.14159265358979 ? 3 : mag > 1.5707963267949 ? 2 : 1;
    for (int j = 0; j < pieces; ++j) {
        if (out->count >= GDU_EMIT_LIMIT) return 0;
        // Both angles are computed from startAngle, not accumulated, so neighbouring pieces share
        // their joint and no error builds up.
        double a = startAngle + sweep * j / pieces;
        double b = startAngle + sweep * (j + 1) / pieces;
        double h = clockwise ? (a - b) / 2 : (b - a) / 2;
        // The handle length of a circular arc of half angle h, as a share of the radius.
        double k = r * 4 * (1 - std::cos(h)) / (3 * std::sin(h));
        double ca = std::cos(a), sa = std::sin(a), cb = std::cos(b), sb = std::sin(b);
        double px = r * ca, py = r * sa, qx = r * cb, qy = r * sb;
        double c1x, c1y, c2x, c2y;
        // Each handle lies on the tangent, at right angles to the radius: c1 leads forward from
        // the piece's start and c2 back from its end.
        if (clockwise) {
            c1x = px + k * sa;
            c1y = py - k * ca;
            c2x = qx - k * sb;
            c2y = qy + k * cb;
        } else {
            c1x = px - k * sa;
            c1y = py + k * ca;
            c2x = qx + k * sb;
            c2y = qy - k * cb;
        }
        auto at = [&](double x, double y) {
            return POINT{GeoSaturate(int64_t(cx) + GeoRound(x)), GeoSaturate(int64_t(cy) + GeoRound(y))};
        };
        Append(out, at(c1x, c1y), GDU_NODE_CONTROL);
        Append(out, at(c2x, c2y), GDU_NODE_CONTROL);
        // This byte is GDU_NODE_CURVE with one bit of GDU_NODE_SMOOTH_MASK set.
        Append(out, at(qx, qy), GDU_NODE_ARC);
    }
    return 1;
}
