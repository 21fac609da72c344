// The affine matrix: composition on the output side, point transforms, inversion and
// the queries built on them.
#include "graphics/geometry/mtx.h"

#include <cmath>
#include <cstring>

#include "graphics/geometry/georound.h"

namespace {

const AffineMatrix kIdentity = {1.0, 0.0, 0.0, 0.0, 1.0, 0.0};
// The truncated value the whole library uses, so that angles agree everywhere.
const double kRadiansPerDegree = 0.017453292519943;
const double kDegreesPerRadian = 57.29577951308329;

// Takes millionths of a degree, as the public angle arguments do; the factor 1e-6 brings them to
// degrees first.
double ToRadians(int32_t angle) { return angle * 1e-6 * kRadiansPerDegree; }

// The clamp flag and plain truncation now give the same result: both saturate.
int32_t StoreCoordinate(double v, int) { return GeoRound(v); }

}  // namespace

void MtxIdentity(AffineMatrix *m) { *m = kIdentity; }

// A matrix that returns to the identity through arithmetic, such as a rotation and its opposite,
// can differ in a last bit and then gives 0.
int MtxIsIdentity(const AffineMatrix *m) { return std::memcmp(m, &kIdentity, sizeof(AffineMatrix)) == 0; }

void MtxGetLinear(const AffineMatrix *m, double *a, double *c, double *b, double *d) {
    if (a) *a = m->a;
    if (c) *c = m->c;
    if (b) *b = m->b;
    if (d) *d = m->d;
}

void MtxSetLinear(AffineMatrix *m, double a, double c, double b, double d) {
    m->a = a;
    m->c = c;
    m->b = b;
    m->d = d;
}

// Truncation differs from what a transform does: with tx = 2.9 this gives 2, while
// MtxTransformPoints sends the origin to x = 3.
void MtxGetOffset(const AffineMatrix *m, int32_t *x, int32_t *y) {
    if (x) *x = GeoTruncate(m->tx);
    if (y) *y = GeoTruncate(m->ty);
}

void MtxSetOffset(AffineMatrix *m, int32_t x, int32_t y) {
    m->tx = x;
    m->ty = y;
}

void MtxTranslate(AffineMatrix *m, int32_t dx, int32_t dy) {
    m->tx += dx;
    m->ty += dy;
}

void MtxTranslateD(AffineMatrix *m, double dx, double dy) {
    m->tx += dx;
    m->ty += dy;
}

// Both output rows are mixed from the old values, so the matrix is copied before the first write.
// The offset turns too, because the rotation follows the existing mapping: an offset of (10, 0)
// turned by 90 degrees becomes (0, 10), up to rounding. Returning early for whole turns keeps sine
// and cosine noise out of the coefficients.
void MtxRotate(AffineMatrix *m, int32_t angle) {
    if (angle % 360000000 == 0) return;
    double theta = ToRadians(angle);
    double cs = std::cos(theta), sn = std::sin(theta);
    AffineMatrix r = *m;
    m->a = cs * r.a - sn * r.c;
    m->c = sn * r.a + cs * r.c;
    m->b = cs * r.b - sn * r.d;
    m->d = sn * r.b + cs * r.d;
    m->tx = cs * r.tx - sn * r.ty;
    m->ty = sn * r.tx + cs * r.ty;
}

void MtxRotateAbout(AffineMatrix *m, int32_t angle, int32_t px, int32_t py) {
    if (angle % 360000000 == 0) return;
    // Negating after the conversion to double keeps the least 32-bit value from overflowing. The
    // pivot is in output coordinates: it is moved to the origin, the rotation is applied there,
    // and the last step moves it back.
    MtxTranslateD(m, -static_cast<double>(px), -static_cast<double>(py));
    MtxRotate(m, angle);
    MtxTranslate(m, px, py);
}

// Scales about a fixed point in output space. With sx = 2 and px = 10, an output x of 15 goes to
// 5, then 10, then 20. The x factor touches a, b and tx, which together form the x row; the y
// factor does the same for c, d and ty.
void MtxScaleAbout(AffineMatrix *m, double sx, double sy, int32_t px, int32_t py) {
    MtxTranslateD(m, -static_cast<double>(px), -static_cast<double>(py));
    if (sx != 1.0) {
        m->a *= sx;
        m->b *= sx;
        m->tx *= sx;
    }
    if (sy != 1.0) {
        m->c *= sy;
        m->d *= sy;
        m->ty *= sy;
    }
    MtxTranslate(m, px, py);
}

void MtxSkewAbout(AffineMatrix *m, int32_t angleX, int32_t angleY, int32_t px, int32_t py) {
    double t1 = std::tan(ToRadians(angleX));
    double t2 = std::tan(ToRadians(angleY));
    // Comes from feeding the already sheared x into the vertical shear: y + t2 * (x - t1 * y) = t2
    // * x + (1 - t1 * t2) * y. With both angles at 45 degrees k is 0, and (0, 10) goes to (-10,
    // 0).
    double k = 1.0 - t1 * t2;
    MtxTranslateD(m, -static_cast<double>(px), -static_cast<double>(py));
    AffineMatrix r = *m;
    m->a = r.a - t1 * r.c;
    m->b = r.b - t1 * r.d;
    m->tx = r.tx - t1 * r.ty;
    m->c = t2 * r.a + k * r.c;
    m->d = t2 * r.b + k * r.d;
    m->ty = t2 * r.tx + k * r.ty;
    MtxTranslate(m, px, py);
}

// The copy protects the old values of m alone. n must be a different matrix, since n->a and n->b
// are read again after m->a has been written.
void MtxConcat(AffineMatrix *m, const AffineMatrix *n) {
    AffineMatrix r = *m;
    m->a = n->a * r.a + n->b * r.c;
    m->b = n->a * r.b + n->b * r.d;
    m->tx = n->a * r.tx + n->b * r.ty + n->tx;
    m->c = n->c * r.a + n->d * r.c;
    m->d = n->c * r.b + n->d * r.d;
    m->ty = n->c * r.tx + n->d * r.ty + n->ty;
}

void MtxTransformPoints(POINT *points, const AffineMatrix *m, int count) {
    MtxTransformPointsEx(points, m, count, 0);
}

void MtxTransformPointsEx(POINT *points, const AffineMatrix *m, int count, int clamp) {
    for (int i = 0; i < count; ++i) {
        // Both old coordinates are read before either is stored, because the new y still needs the
        // old x.
        double x = points[i].x, y = points[i].y;
        points[i].x = StoreCoordinate(m->a * x + m->b * y + m->tx, clamp);
        points[i].y = StoreCoordinate(m->c * x + m->d * y + m->ty, clamp);
    }
}

void MtxInverseTransformPoints(POINT *points, const AffineMatrix *m, int count) {
    MtxInverseTransformPointsEx(points, m, count, 0);
}

// Solves the two equations for each point by elimination. For a quarter turn (a = 0, b = -1, c =
// 1, d = 0) the row sum gives p = 1, q = -1 and det = 1, and an offset-free (u, v) comes back as
// (v, -u).
void MtxInverseTransformPointsEx(POINT *points, const AffineMatrix *m, int count, int clamp) {
    // A first row that nearly vanishes is replaced by the sum of both rows, which
    // keeps the divisor p away from zero for rotations near a quarter turn. When
    // c = -a the sum vanishes too, so the difference of the rows is taken instead;
    // either way p·d − q·c is still a·d − b·c.
    double p = m->a, q = m->b;
    double second = 0.0;  // how much of the second row is added to the first
    if (std::fabs(m->a) < 0.001) {
        second = m->a + m->c != 0.0 ? 1.0 : -1.0;
        p = m->a + second * m->c;
        q = m->b + second * m->d;
    }
    double det = p * m->d - q * m->c;
    // Tests for exact zero, unlike the ±1e-8 band of MtxInvert, so nearly singular matrices are
    // still solved here and large results saturate.
    if (det == 0.0 || p == 0.0) return;
    for (int i = 0; i < count; ++i) {
        double u = points[i].x - m->tx;
        double v = points[i].y - m->ty;
        // The right-hand side must get the same row combination that was applied to p and q.
        u = u + second * v;
        double y = (p * v - m->c * u) / det;
        double x = (u - q * y) / p;
        points[i].x = StoreCoordinate(x, clamp);
        points[i].y = StoreCoordinate(y, clamp);
    }
}

void MtxBoundsOfPoints(const POINT *points, int count, WorldRect *bounds) {
    if (count <= 0) {
        WorldRectSet(bounds, 0, 0, 0, 0);
        return;
    }
    WorldRectSet(bounds, points[0].x, points[0].y, points[0].x, points[0].y);
    for (int i = 1; i < count; ++i) {
        if (points[i].x < bounds->left) bounds->left = points[i].x;
        if (points[i].x > bounds->right) bounds->right = points[i].x;
        if (points[i].y > bounds->top) bounds->top = points[i].y;
        if (points[i].y < bounds->bottom) bounds->bottom = points[i].y;
    }
}

// The limit applies to the determinant, not to the scale: a uniform scale of 0.00005 has
// determinant 2.5e-9 and is refused. Since a refused matrix is zeroed, using it regardless sends
// every point to (0, 0). As an example of success, scale 2 with tx = 10 inverts to scale 0.5 with
// tx = -5.
int MtxInvert(AffineMatrix *m) {
    double det = m->a * m->d - m->b * m->c;
    if (det > -1e-8 && det < 1e-8) {
        m->a = m->b = m->tx = m->c = m->d = m->ty = 0.0;
        return 0;
    }
    AffineMatrix r = *m;
    m->a = r.d / det;
    m->b = -r.b / det;
    m->c = -r.c / det;
    m->d = r.a / det;
    m->tx = (r.b * r.ty - r.d * r.tx) / det;
    m->ty = -(r.a * r.ty - r.c * r.tx) / det;
    return 1;
}

// Measures the direction of the transformed x axis; subtracting the image of the origin removes
// the offset. The images are rounded to integers, so small scales give coarse angles. A mirrored x
// axis reads as 180 degrees.
int32_t MtxGetRotation(const AffineMatrix *m) {
    POINT p[2] = {{0, 0}, {1000, 0}};
    MtxTransformPoints(p, m, 2);
    int32_t dx = GeoSaturate(static_cast<int64_t>(p[1].x) - p[0].x);
    int32_t dy = GeoSaturate(static_cast<int64_t>(p[1].y) - p[0].y);
    return GeoAngleBetween(0, 0, 1000, 0, dx, dy);
}

void MtxGetScale(const AffineMatrix *m, float *sx, float *sy) {
    POINT p[3] = {{0, 0}, {1000, 0}, {0, 1000}};
    MtxTransformPoints(p, m, 3);
    double x1 = static_cast<double>(p[1].x) - p[0].x, y1 = static_cast<double>(p[1].y) - p[0].y;
    double x2 = static_cast<double>(p[2].x) - p[0].x, y2 = static_cast<double>(p[2].y) - p[0].y;
    *sx = static_cast<float>(std::hypot(x1, y1) * 0.001);
    *sy = static_cast<float>(std::hypot(x2, y2) * 0.001);
}

int MtxGetRotationScale(const AffineMatrix *m, int32_t *angle, float *scale) {
    // Exact comparison: a rotation whose coefficients differ in a last bit is turned down, as are
    // mirrorings and unequal scales.
    if (m->d != m->a || -m->b != m->c) return 0;
    // Here the scale keeps the sign of a, so a matrix with a = d = -1 and c = 0 gives scale -1 and
    // angle 0, not a half turn.
    if (m->c == 0.0) {
        *scale = static_cast<float>(m->a);
        *angle = 0;
        return 1;
    }
    *scale = static_cast<float>(std::hypot(m->a, m->c));
    *angle = GeoRound(std::atan2(m->c, m->a) * 57295779.51308329);
    return 1;
}

// The squared result is the larger eigenvalue of the linear part's transpose times itself: half
// the trace plus the distance given by f and g. For a = 3, d = 2 and no shear this is 6.5 + 2.5 =
// 9, so the answer is 3.
double MtxGetMaxScale(const AffineMatrix *m) {
    double a2 = m->a * m->a, b2 = m->b * m->b, c2 = m->c * m->c, d2 = m->d * m->d;
    double f = (a2 + c2 - b2 - d2) / 2;
    double g = m->a * m->b + m->c * m->d;
    return std::sqrt(std::hypot(f, g) + (a2 + b2 + c2 + d2) / 2);
}

int MtxHasLinearPart(const AffineMatrix *m) { return m->a != 1.0 || m->c != 0.0 || m->b != 0.0 || m->d != 1.0; }

// A quarter turn also maps axes onto axes but gives 0 here, because b and c are then far from
// zero.
int MtxIsAxisAligned(const AffineMatrix *m) {
    return m->c >= -0.001 && m->c <= 0.001 && m->b >= -0.001 && m->b <= 0.001;
}

// Pure rotations count as well, since they have non-zero b and c.
int MtxHasShear(const AffineMatrix *m) { return m->b != 0.0 || m->c != 0.0; }

int32_t GeoAngleBetween(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2) {
    double ux = static_cast<double>(x1) - x0, uy = static_cast<double>(y1) - y0;
    double vx = static_cast<double>(x2) - x0, vy = static_cast<double>(y2) - y0;
    double len = std::sqrt((ux * ux + uy * uy) * (vx * vx + vy * vy));
    // Vectors between integer points are either zero or at least 1 long, so this catches just the
    // zero ones and avoids dividing by 0.
    if (std::fabs(len) < 0.1) return 0;
    // Rounding can carry the cosine of (anti)parallel vectors just past ±1.
    double cosine = (ux * vx + uy * vy) / len;
    if (cosine > 1.0) cosine = 1.0;
    if (cosine < -1.0) cosine = -1.0;
    double theta = std::acos(cosine) * kDegreesPerRadian;
    // The arc cosine gives the size and the cross product the side: from (1000, 0) to (0, -1000)
    // it is negative, giving -90000000. Opposite vectors have a cross product of 0 and give
    // +180000000.
    if (ux * vy - uy * vx < 0) theta = -theta;
    return GeoRound(theta * 1000000);
}
