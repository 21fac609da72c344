// Point lists, curvature, the least-squares cubic and the stroke fitting driver.
#include "graphics/curves/crvfit.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "graphics/geometry/geometry.h"
#include "base/base.h"

namespace {

// Adds one point's powers of its parameter u to the moments sum u^k (k = 1 .. 6) and
// sum (x, y)·u^k (k = 1 .. 3).
void AddMoments(double u, double x, double y, double *m, double *mx, double *my) {
    // The running product gives u^k without a power call. Index 0 of the arrays is left alone, so
    // they need 7 and 4 entries. For u = 0.5 and x = 8, m[1 .. 3] grow by 0.5, 0.25 and 0.125 and
    // mx[1 .. 3] by 4, 2 and 1.
    double p = 1;
    for (int k = 1; k <= 6; ++k) {
        p *= u;
        m[k] += p;
        if (k <= 3) {
            mx[k] += x * p;
            my[k] += y * p;
        }
    }
}

// Sums over chord-length parameters s (not yet divided by the total) and offsets from
// the run's first point.
struct FitSums {
    int held = 0;  // points of the run summed so far
    const POINT *base = nullptr;
    double s = 0;  // cumulative length at the last point summed
    double sk[7] = {};
    double xk[4] = {}, yk[4] = {};
    double xx = 0, yy = 0;

    // Points must come in order, with i equal to held, because s extends the length by the step
    // from q[i - 1]. Offsets from q[0] keep the sums small for strokes far from the origin, and
    // make point 0 contribute nothing.
    void Add(const POINT *q, int i) {
        if (i > 0)
            s += std::hypot(static_cast<double>(q[i].x) - q[i - 1].x,
                            static_cast<double>(q[i].y) - q[i - 1].y);
        double x = static_cast<double>(q[i].x) - q[0].x, y = static_cast<double>(q[i].y) - q[0].y;
        AddMoments(s, x, y, sk, xk, yk);
        xx += x * x;
        yy += y * y;
        if ((++held & 63) == 0) WaitCursorStep();
    }
};

// Sharing this object is what lets a second fit of the same run skip the points already summed.
// Fits for two strokes must not be interleaved, since each would discard the other's sums.
FitSums g_sums;  // survives between calls: one fitting job at a time

double Dot(double ax, double ay, double bx, double by) { return ax * bx + ay * by; }

// Residual sum of squares of the curve B0 .. B3 over the moments m[k] = sum u^k and
// X[k] = sum (q - q0)·u^k.
double ResidualSquares(const POINT *b, const double *m, const double *mx, const double *my, double qq) {
    // In power form the curve is B(u) - B0 = c1·u + c2·u^2 + c3·u^3. Expanding the sum of |(q -
    // q0) - (B(u) - B0)|^2 leaves only products of these coefficients with the stored moments, so
    // the error needs no second walk over the points.
    double c1x = 3.0 * (static_cast<double>(b[1].x) - b[0].x),
           c1y = 3.0 * (static_cast<double>(b[1].y) - b[0].y);
    double c2x = 3.0 * (static_cast<double>(b[0].x) - 2.0 * b[1].x + b[2].x);
    double c2y = 3.0 * (static_cast<double>(b[0].y) - 2.0 * b[1].y + b[2].y);
    double c3x = static_cast<double>(b[3].x) - b[0].x + 3.0 * b[1].x - 3.0 * b[2].x;
    double c3y = static_cast<double>(b[3].y) - b[0].y + 3.0 * b[1].y - 3.0 * b[2].y;
    double cross = c1x * mx[1] + c1y * my[1] + c2x * mx[2] + c2y * my[2] + c3x * mx[3] + c3y * my[3];
    double curve = Dot(c1x, c1y, c1x, c1y) * m[2] + 2 * Dot(c1x, c1y, c2x, c2y) * m[3] +
                   (Dot(c2x, c2y, c2x, c2y) + 2 * Dot(c1x, c1y, c3x, c3y)) * m[4] +
                   2 * Dot(c2x, c2y, c3x, c3y) * m[5] + Dot(c3x, c3y, c3x, c3y) * m[6];
    double e2 = qq - 2 * cross + curve;
    // Subtracting nearly equal sums can round to slightly below zero for a near-perfect fit, and
    // the caller takes a square root.
    return e2 > 0 ? e2 : 0;
}

// Solves for the two control distances; false when the system has no solution.
bool SolveControls(const POINT *q, int n, const POINT *t1, const POINT *t2, const double *m, const double *mx,
                   const double *my, POINT *b) {
    // The controls are b1 = q0 + alpha1·t1/3 and b2 = qn + alpha2·t2/3, where qn is the last
    // point. With D = qn - q0 the curve less q0 is alpha1·t1·u(1-u)^2 + alpha2·t2·u^2(1-u) +
    // D·(3u^2 - 2u^3). Setting the error's derivatives by both alphas to zero gives the 2x2 system
    // below; the polynomials in m are these weights multiplied out, for example u^2(1-u)^4 for
    // a11.
    double t1x = t1->x, t1y = t1->y, t2x = t2->x, t2y = t2->y;
    double dx = static_cast<double>(q[n - 1].x) - q[0].x, dy = static_cast<double>(q[n - 1].y) - q[0].y;
    double a11 = Dot(t1x, t1y, t1x, t1y) * (m[2] - 4 * m[3] + 6 * m[4] - 4 * m[5] + m[6]);
    double a12 = Dot(t1x, t1y, t2x, t2y) * (m[3] - 3 * m[4] + 3 * m[5] - m[6]);
    double a22 = Dot(t2x, t2y, t2x, t2y) * (m[4] - 2 * m[5] + m[6]);
    double r1 = Dot(t1x, t1y, mx[1] - 2 * mx[2] + mx[3], my[1] - 2 * my[2] + my[3]) -
                Dot(t1x, t1y, dx, dy) * (3 * m[3] - 8 * m[4] + 7 * m[5] - 2 * m[6]);
    double r2 = Dot(t2x, t2y, mx[2] - mx[3], my[2] - my[3]) -
                Dot(t2x, t2y, dx, dy) * (3 * m[4] - 5 * m[5] + 2 * m[6]);
    double det = a11 * a22 - a12 * a12;
    // A tangent without length makes its row vanish, and both divisions below would then be by
    // zero. b is left unwritten in that case.
    if (a11 == 0 || det == 0) return false;
    double alpha2 = (a11 * r2 - a12 * r1) / det;
    double alpha1 = (r1 - a12 * alpha2) / a11;
    // A negative distance would put the control behind its end point and reverse the direction
    // there. The value 3 cancels the division by 3 below, so the control lands one whole tangent
    // vector from the end.
    if (alpha1 < 0) alpha1 = 3;
    if (alpha2 < 0) alpha2 = 3;
    b[0] = q[0];
    b[3] = q[n - 1];
    b[1].x = GeoSaturate(static_cast<int64_t>(b[0].x) + GeoTruncate(alpha1 * t1x / 3));
    b[1].y = GeoSaturate(static_cast<int64_t>(b[0].y) + GeoTruncate(alpha1 * t1y / 3));
    b[2].x = GeoSaturate(static_cast<int64_t>(b[3].x) + GeoTruncate(alpha2 * t2x / 3));
    b[2].y = GeoSaturate(static_cast<int64_t>(b[3].y) + GeoTruncate(alpha2 * t2y / 3));
    return true;
}

// Control at one third of the length along the tangent; on the end point itself when
// the tangent has no length (a stroke that goes back on itself).
POINT ThirdAlong(const POINT &end, const POINT *tangent, double length) {
    double t = std::hypot(static_cast<double>(tangent->x), static_cast<double>(tangent->y));
    if (t == 0) return end;
    return POINT{GeoSaturate(static_cast<int64_t>(end.x) + GeoTruncate(length / t * tangent->x / 3)),
                 GeoSaturate(static_cast<int64_t>(end.y) + GeoTruncate(length / t * tangent->y / 3))};
}

// Parameter of q on the curve's 8-piece polygon.
double Reparameterise(const POINT *poly, const POINT &q) {
    // The nearest of the nine polygon vertices is found first, then q is projected on the pieces
    // on either side of it. A fraction strictly inside a piece refines the answer: vertex 4 with r
    // = 0.25 towards vertex 3 gives 3.75 / 8 = 0.46875. Without such a projection the vertex's own
    // parameter is used.
    int best = 0;
    double bestD = 0;
    for (int v = 0; v <= 8; ++v) {
        double dx = static_cast<double>(q.x) - poly[v].x, dy = static_cast<double>(q.y) - poly[v].y;
        double d = dx * dx + dy * dy;
        if (v == 0 || d < bestD) {
            best = v;
            bestD = d;
        }
    }
    if (best >= 1) {
        double r = GeoProjectParam(&q, &poly[best], &poly[best - 1]);
        if (r > 0 && r < 1) return (best - r) / 8;
    }
    if (best < 8) {
        double r = GeoProjectParam(&q, &poly[best], &poly[best + 1]);
        if (r > 0 && r < 1) return (best + r) / 8;
    }
    return best / 8.0;
}

// Every corner test goes through this limit, so tangents, run ends and smooth marks share one
// scale. A threshold of 10 gives 100.
int32_t CornerLimit(int threshold) { return 8 * threshold + 20; }

// Twice the signed area of the triangle o, a, b, which is also the distance of a from the line o-b
// times the length of o-b. Doubles keep the coordinate products from overflowing 32 bits.
double Cross(const POINT &o, const POINT &a, const POINT &b) {
    return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
           (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
}

}  // namespace

CrvPointList *CrvPointListCreate(int capacity, int growthStep) {
    if (capacity < 0) return nullptr;
    CrvPointList *list = static_cast<CrvPointList *>(std::calloc(1, sizeof(CrvPointList)));
    if (!list) return nullptr;
    // An empty list still gets room for one point, because malloc(0) may return null and would
    // look like a failure. The recorded capacity stays 0, so the first point goes through the
    // growth path.
    size_t room = capacity > 0 ? static_cast<size_t>(capacity) : 1;
    list->points = static_cast<POINT *>(std::malloc(room * sizeof(POINT)));
    list->values = static_cast<int32_t *>(std::malloc(room * sizeof(int32_t)));
    if (!list->points || !list->values) {
        CrvPointListFree(list);
        return nullptr;
    }
    list->capacity = capacity;
    list->growthStep = growthStep;
    return list;
}

void CrvPointListFree(CrvPointList *list) {
    if (!list) return;
    std::free(list->points);
    std::free(list->values);
    std::free(list);
}

int CrvPointListAdd(CrvPointList *list, int32_t x, int32_t y) {
    if (!list) return 0;
    // Skipping repeats keeps every step of the stroke longer than zero, so a pause of the pointer
    // adds no weight to the fit and no false zero differences to the curvature.
    if (list->count > 0 && list->points[list->count - 1].x == x && list->points[list->count - 1].y == y)
        return 1;
    if (list->count + 1 > list->capacity) {
        // A growth step below 1 makes the list fixed in size. The second test keeps the new
        // capacity from overflowing an int.
        if (list->growthStep < 1 || list->capacity > INT32_MAX - list->growthStep) return 0;
        int capacity = list->capacity + list->growthStep;
        // Both new arrays must exist before either old one is released; that is what leaves the
        // list intact on failure. Growth moves the arrays, so pointers to them taken earlier
        // become invalid.
        POINT *points = static_cast<POINT *>(std::malloc(static_cast<size_t>(capacity) * sizeof(POINT)));
        int32_t *values =
            static_cast<int32_t *>(std::malloc(static_cast<size_t>(capacity) * sizeof(int32_t)));
        if (!points || !values) {
            std::free(points);
            std::free(values);
            return 0;
        }
        if (list->count > 0) {
            std::memcpy(points, list->points, static_cast<size_t>(list->count) * sizeof(POINT));
            std::memcpy(values, list->values, static_cast<size_t>(list->count) * sizeof(int32_t));
        }
        std::free(list->points);
        std::free(list->values);
        list->points = points;
        list->values = values;
        list->capacity = capacity;
    }
    list->points[list->count] = POINT{x, y};
    list->values[list->count] = 0;
    ++list->count;
    if (list->count > 2) {
        // The point three from the end now has both of its following neighbours.
        list->values[list->count - 3] = CrvPointCurvature(list->count - 3, list->points);
        list->values[list->count - 2] = 0;
        list->values[list->count - 1] = 0;
    }
    return 1;
}

int CrvPointListLast(const CrvPointList *list, POINT *out) {
    if (!list || list->count < 1) return 0;
    if (out) *out = list->points[list->count - 1];
    return 1;
}

// A Bezier spans at least two steps of the stroke and writes three points, a line writes one per
// step, and the start adds one. Five points therefore give at most 1 + 3 + 3 = 7 outputs, within
// the 10 returned here.
int CrvPointListFitCapacity(const CrvPointList *list) { return list ? 2 * list->count : -1; }

// Measures how fast the direction turns per point, not per unit of length, so enlarging a stroke
// does not change it. It reads two points on each side, so a + 2 must exist. A right angle through
// (-20,0), (-10,0), (0,0), (0,10), (0,20) gives d1 = (60, 60) and d2 = (-40, 40), hence 256 · 4800
// / 7200 = 170 after truncation.
int32_t CrvPointCurvature(int a, const POINT *p) {
    if (a < 2) return 0;
    double d1[2], d2[2], e[2];
    for (int axis = 0; axis < 2; ++axis) {
        auto v = [&](int i) { return static_cast<double>(axis ? p[i].y : p[i].x); };
        d1[axis] = 4 * (v(a + 1) - v(a - 1)) + v(a + 2) - v(a - 2);
        d2[axis] = 2 * (v(a - 1) + v(a + 1)) - 6 * v(a) + v(a + 2) + v(a - 2);
        e[axis] = -18 * v(a) + 8 * (v(a - 1) + v(a + 1)) + v(a + 2) + v(a - 2);
    }
    double len2 = d1[0] * d1[0] + d1[1] * d1[1];
    // No first difference with a second one: the stroke turns exactly back on itself,
    // the sharpest corner there is.
    if (len2 == 0) return d2[0] != 0 || d2[1] != 0 ? 2147483647 : 0;
    double v = 256 * std::fabs(d1[1] * d2[0] - d1[0] * d2[1]) / len2;
    // Converting a double beyond the int32_t range is undefined, so the limit is applied before
    // the cast.
    int32_t value = v > 2147483647.0 ? 2147483647 : static_cast<int32_t>(v);
    return (e[0] * e[0] + e[1] * e[1]) * 0.0078125 > 0 ? value : 0;
}

POINT CrvFitTangent(int i, int direction, int count, const POINT *p, const int32_t *values, int threshold) {
    int64_t x = 0, y = 0;
    bool interior = i > 0 && i < count - 1;
    // A corner must stand strictly above both neighbours here. At a corner, as at the stroke's
    // ends, only points on the requested side count, so the two runs meeting there get independent
    // directions.
    bool corner = interior && values[i] > CornerLimit(threshold) && values[i] > values[i - 1] &&
                  values[i] > values[i + 1];
    // Central differences look the same from both sides, and the arriving tangent is the leaving
    // one negated, so two curves meeting here share one line. With points 10 apart along x the
    // leaving tangent is 7·20 + 3·40 = 260 and the arriving one -260. The index covers the whole
    // stroke, so the differences may reach beyond the run being fitted.
    if (interior && !corner) {
        x = 7 * (static_cast<int64_t>(p[i + 1].x) - p[i - 1].x);
        y = 7 * (static_cast<int64_t>(p[i + 1].y) - p[i - 1].y);
        if (i > 1 && i < count - 2) {
            x += 3 * (static_cast<int64_t>(p[i + 2].x) - p[i - 2].x);
            y += 3 * (static_cast<int64_t>(p[i + 2].y) - p[i - 2].y);
        }
        if (direction == CRV_TANGENT_ARRIVING) {
            x = -x;
            y = -y;
        }
    } else if (direction == CRV_TANGENT_LEAVING) {
        // One-sided estimate: the step to the next point plus half the step to the one after. Each
        // part is dropped when its point does not exist, so a lone point yields a zero tangent.
        if (i < count - 1) {
            x += static_cast<int64_t>(p[i + 1].x) - p[i].x;
            y += static_cast<int64_t>(p[i + 1].y) - p[i].y;
        }
        if (i < count - 2) {
            x += (static_cast<int64_t>(p[i + 2].x) - p[i].x) / 2;
            y += (static_cast<int64_t>(p[i + 2].y) - p[i].y) / 2;
        }
    } else {
        if (i >= 1) {
            x += static_cast<int64_t>(p[i - 1].x) - p[i].x;
            y += static_cast<int64_t>(p[i - 1].y) - p[i].y;
        }
        if (i > 1) {
            x += (static_cast<int64_t>(p[i - 2].x) - p[i].x) / 2;
            y += (static_cast<int64_t>(p[i - 2].y) - p[i].y) / 2;
        }
    }
    return POINT{GeoSaturate(x), GeoSaturate(y)};
}

// The search starts after index, so a run beginning at a corner does not end on it again, and the
// stroke's last point ends the final run. With two equal peak values side by side the first is
// taken.
int CrvNextCorner(const int32_t *values, int index, int count, int threshold) {
    for (int i = index + 1; i <= count - 2; ++i)
        if (values[i] > CornerLimit(threshold) && values[i] >= values[i - 1] && values[i] >= values[i + 1])
            return i;
    return count - 1;
}

// Prefers the sharpest point at least four steps into the run, and otherwise goes two thirds of
// the way along. For a run 0 .. 10 the candidates are 4 .. 9; if none has curvature the result is
// 20 / 3 = 6. For runEnd above runStart the result lies below runEnd, so repeated splitting
// shrinks the run.
int CrvSplitPoint(const int32_t *values, int runStart, int runEnd) {
    int best = -1;
    int32_t bestValue = 0;
    for (int i = runEnd - 1; i >= runStart + 4; --i) {
        if (values[i] > bestValue) {  // scanning down, so a later index keeps a tie
            best = i;
            bestValue = values[i];
        }
    }
    return best >= 0 ? best : (runStart + 2 * runEnd) / 3;
}

double CrvFitCubic(int n, int first, int split, const POINT *q, POINT *out, const POINT *tangent1,
                   const POINT *tangent2, int iterations) {
    // Two points define only a straight piece, so the controls sit on the ends and the error is 0.
    // The shared sums are not touched on this path.
    if (n < 3) {
        out[0] = out[1] = q[0];
        out[2] = out[3] = q[n > 0 ? n - 1 : 0];
        return 0;
    }
    if (split > n) split = n;
    if (split < 0) split = 0;
    // The sums must hold exactly points 0 .. first-1 of this very run; anything else
    // (a new run, or a shorter run than what is held) starts them again.
    if (first <= 0 || g_sums.base != q || g_sums.held != first || split < g_sums.held) {
        g_sums = FitSums();
        g_sums.base = q;
    }
    while (g_sums.held < split) g_sums.Add(q, g_sums.held);
    // The remaining points go into a copy, so the shared sums stop at split and can serve a
    // shorter run next time.
    FitSums sums = g_sums;
    while (sums.held < n) sums.Add(q, sums.held);

    out[0] = q[0];
    out[3] = q[n - 1];
    double total = sums.s;
    // With no length between the points there is nothing to divide the parameters by.
    if (total == 0) {
        out[1] = out[0];
        out[2] = out[3];
        return 0;
    }
    // The single inner point is too little to determine both distances, so they are set from the
    // length alone and the fit is reported as exact.
    if (n == 3) {
        out[1] = ThirdAlong(out[0], tangent1, total);
        out[2] = ThirdAlong(out[3], tangent2, total);
        return 0;
    }
    double m[7], mx[4], my[4];
    double scale = 1;
    // The total length is known only after the last point, so the parameters are normalised here,
    // power by power: the sum of s^k divided by total^k equals the sum of (s / total)^k. Lengths
    // 0, 10, 20, 40 give m[2] = 2100 / 1600 = 1.3125.
    for (int k = 1; k <= 6; ++k) {
        scale *= total;
        m[k] = sums.sk[k] / scale;
        if (k <= 3) {
            mx[k] = sums.xk[k] / scale;
            my[k] = sums.yk[k] / scale;
        }
    }
    double qq = sums.xx + sums.yy;
    if (!SolveControls(q, n, tangent1, tangent2, m, mx, my, out)) return 1e16;
    // The first solution above counts as one iteration, so iterations = 1 skips this loop. Each
    // further pass gives every point the parameter of its nearest place on the current curve and
    // solves again. qq stays valid because it does not depend on the parameters.
    for (int pass = 1; pass < iterations; ++pass) {
        POINT poly[9];
        if (BezSplitBezier(out, poly, 8) < 0) break;
        for (double *v : {m, mx, my})
            for (int k = 0; k < (v == m ? 7 : 4); ++k) v[k] = 0;
        // Point 0 is left out because its parameter and its offset are both zero.
        for (int i = 1; i < n; ++i) {
            double u = Reparameterise(poly, q[i]);
            AddMoments(u, static_cast<double>(q[i].x) - q[0].x, static_cast<double>(q[i].y) - q[0].y, m, mx,
                       my);
            if ((i & 63) == 0) WaitCursorStep();
        }
        if (!SolveControls(q, n, tangent1, tangent2, m, mx, my, out)) return 1e16;
    }
    double e2 = ResidualSquares(out, m, mx, my, qq);
    return n >= 4 ? std::sqrt(e2 / std::sqrt(static_cast<double>(n - 2))) : 0;
}

int CrvFitBezierRun(const POINT *points, const int32_t *values, int count, POINT *outPoints,
                    uint8_t *outNodes, int first, int capacity, int flatness, int tolerance, int threshold) {
    int k = first;
    if (count < 2) return k;
    int lastWritten = -1;
    for (int o = 0; o < count - 1 && k < capacity;) {
        int e = CrvNextCorner(values, o, count, threshold);
        POINT t1 = CrvFitTangent(o, CRV_TANGENT_LEAVING, count, points, values, threshold);
        POINT t2 = CrvFitTangent(e, CRV_TANGENT_ARRIVING, count, points, values, threshold);
        POINT b[4];
        // The split point is where the run will end if this fit is rejected, so the sums are kept
        // just up to it and the first retry only has to add that point.
        int keep = CrvSplitPoint(values, o, e) - o;
        double error = CrvFitCubic(e - o + 1, 0, keep, points + o, b, &t1, &t2, 1);
        // Written as a negated comparison so that an error that is not a number counts as a failed
        // fit.
        if (!(error < tolerance)) {
            do {
                int held = keep;
                // Each retry cuts the run at its own split point. With flat curvature a run 0 ..
                // 10 becomes 0 .. 6, reusing the sums of points 0 .. 5, then 0 .. 4; that second
                // cut falls below the six points held, so CrvFitCubic sums afresh.
                e = CrvSplitPoint(values, o, e);
                // Splitting a run of one step returns its own start. A run must advance by at
                // least one point or the outer loop would not end; a single step is a plain line
                // with error 0.
                if (e <= o) e = o + 1;
                t2 = CrvFitTangent(e, CRV_TANGENT_ARRIVING, count, points, values, threshold);
                keep = e - o;  // the sums hold the points before e; only e itself is new
                error = CrvFitCubic(e - o + 1, held, keep, points + o, b, &t1, &t2, 1);
            } while (!(error <= tolerance) && e - o > 1);
        }
        // Flatness: both controls' distances from the chord, relative to its length.
        double wx = static_cast<double>(b[3].x) - b[0].x, wy = static_cast<double>(b[3].y) - b[0].y;
        double chord2 = wx * wx + wy * wy;
        double c2 = (static_cast<double>(b[3].x) - b[2].x) * wy - (static_cast<double>(b[3].y) - b[2].y) * wx;
        // Each cross product is a distance times the chord length, so dividing by the squared
        // chord leaves 256 · (distance1 + distance2) / chord. Two controls 10 off a chord of 100
        // give 51.2, which stays a curve up to a flatness of 25 (limit 50) and becomes a line at
        // 26 (limit 52).
        double flat = chord2 == 0 ? 0 : 256 * (std::fabs(Cross(b[0], b[1], b[3])) + std::fabs(c2)) / chord2;
        bool curve = e - o != 1 && flat >= 2.0 * flatness;
        // Room for the run: the start point once, then a Bezier's three points or a line's one.
        int need = (k == 0 ? 1 : 0) + (curve ? 3 : 1);
        // A run is written whole or not at all, so the output does not end in controls without
        // their end point.
        if (k + need > capacity) break;
        // When output is appended at a later index no start point is written; the first run then
        // continues from the node already in front of it.
        if (k == 0) {
            outPoints[0] = points[0];
            outNodes[0] = NODE_MOVE | NODE_MARKED;
            k = 1;
        }
        if (curve) {
            outPoints[k] = b[1];
            outNodes[k++] = NODE_CONTROL;
            outPoints[k] = b[2];
            outNodes[k++] = NODE_CONTROL;
            outPoints[k] = points[e];
            outNodes[k] = NODE_CURVE | NODE_MARKED;
        } else {
            outPoints[k] = points[e];
            outNodes[k] = NODE_LINE | NODE_MARKED;
        }
        if (values[e] < CornerLimit(threshold)) outNodes[k] |= NODE_SMOOTH;
        lastWritten = k++;
        // The end point is shared: the next run starts on it and takes its leaving tangent there.
        o = e;
    }
    // The last node has no segment after it to be smooth with, so its type bits are cleared. This
    // also applies when the capacity ended the loop early.
    if (lastWritten >= 0) outNodes[lastWritten] &= static_cast<uint8_t>(~NODE_TYPE_MASK);
    return k;
}

int CrvFitBezier(const CrvPointList *list, POINT *outPoints, uint8_t *outNodes, int capacity, int flatness,
                 int tolerance, int cornerThreshold) {
    if (!list || !outPoints || !outNodes) return -1;
    return CrvFitBezierRun(list->points, list->values, list->count, outPoints, outNodes, 0, capacity,
                           flatness, tolerance, cornerThreshold);
}

CrvEndList *CrvEndListFromCurve(const POINT *points, const uint8_t *nodes, int count) {
    CrvEndList *list = static_cast<CrvEndList *>(std::calloc(1, sizeof(CrvEndList)));
    if (!list) return nullptr;
    // calloc leaves 0 here, which would be a valid index, so "none" has to be set explicitly.
    list->startPick = list->endPick = -1;
    int ends = 2 * CrvCountOpenFigures(nodes, count);
    // A path without open figures gives a valid empty list whose arrays are null; a null return
    // means that memory ran out.
    if (ends == 0) return list;
    list->points = static_cast<POINT *>(std::malloc(static_cast<size_t>(ends) * sizeof(POINT)));
    list->nodeIndices = static_cast<int *>(std::malloc(static_cast<size_t>(ends) * sizeof(int)));
    if (!list->points || !list->nodeIndices) {
        CrvEndListFree(list);
        return nullptr;
    }
    // The bound on list->count keeps the writes inside the arrays even if the node bytes yield
    // more ends than the figure count promised. Points are copied and indices refer to this path,
    // so the list must be rebuilt after the path changes.
    for (int i = 0; i < count && list->count < ends; ++i) {
        if (!CrvIsOpenFigureEnd(nodes, count, i)) continue;
        list->points[list->count] = points[i];
        list->nodeIndices[list->count++] = i;
    }
    return list;
}

void CrvEndListFree(CrvEndList *list) {
    if (!list) return;
    std::free(list->points);
    std::free(list->nodeIndices);
    std::free(list);
}

int CrvEndListIsEmpty(const CrvEndList *list) { return !list || list->count == 0; }

// Takes the first end in path order inside the rectangle and replaces the earlier pick of that
// kind. When nothing is found both picks stay as they were.
int CrvEndListPick(CrvEndList *list, const WorldRect *rect, int which) {
    if (!list || (which != CRV_PICK_START && which != CRV_PICK_END)) return 0;
    for (int i = 0; i < list->count; ++i) {
        // Ends already picked are passed over, so start and end cannot become the same end; where
        // several ends coincide, the second pick gets another one.
        if (i == list->startPick || i == list->endPick) continue;
        if (!WorldRectPtIn(rect, list->points[i].x, list->points[i].y)) continue;
        (which == CRV_PICK_START ? list->startPick : list->endPick) = i;
        return 1;
    }
    return 0;
}

int CrvEndListHasPick(const CrvEndList *list, int which) {
    if (!list) return 0;
    // An unknown value of which maps to -1 and so reads as no pick.
    int pick = which == CRV_PICK_START ? list->startPick : (which == CRV_PICK_END ? list->endPick : -1);
    return pick >= 0 && pick < list->count;
}

int CrvEndListPickNode(const CrvEndList *list, int which) {
    // Once this check has passed, which is one of the two pick kinds and its index is in range, so
    // the choice below needs no further test.
    if (!CrvEndListHasPick(list, which)) return -1;
    return list->nodeIndices[which == CRV_PICK_START ? list->startPick : list->endPick];
}

int CrvEndListPickPoint(const CrvEndList *list, int which, POINT *out) {
    if (!CrvEndListHasPick(list, which)) return 0;
    if (out) *out = list->points[which == CRV_PICK_START ? list->startPick : list->endPick];
    return 1;
}
