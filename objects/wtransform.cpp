// The graphic model's affine transform.
#include "objects/wtransform.h"

#include <cmath>
#include <cstring>

#include "classlib/core/clscore.h"

namespace {
// Pi / 1800, so 900 tenths become about 1.5708 radians.
const double kRadiansPerTenth = 0.0017453292519943;
}

int32_t WRoundToInt32(double value) {
    // NaN would slip past both range tests below, and casting it to an integer is undefined.
    if (std::isnan(value)) return 0;
    // 2.5 becomes 3.0 and -2.5 becomes -3.0, which the truncating cast then keeps.
    const double r = value > 0 ? value + 0.5 : value - 0.5;
    if (r >= 2147483647.0) return INT32_MAX;
    if (r <= -2147483648.0) return INT32_MIN;
    return static_cast<int32_t>(r);  // truncates toward zero
}

WTransform2D::WTransform2D() : a(1), b(0), tx(0), c(0), d(1), ty(0) {}

WTransform2D::WTransform2D(double a_, double b_, double tx_, double c_, double d_, double ty_)
    : a(a_), b(b_), tx(tx_), c(c_), d(d_), ty(ty_) {}

void WTransform2D::SetIdentity() { *this = WTransform2D(); }

bool WTransform2D::IsIdentity() const {
    // Copied into a plain array because the object itself also holds a virtual table pointer.
    const double mine[6] = {a, b, tx, c, d, ty};
    const double unit[6] = {1, 0, 0, 0, 1, 0};
    return std::memcmp(mine, unit, sizeof mine) == 0;
}

// A half turn passes, but a quarter turn does not: its b and c are near 1 in size.
bool WTransform2D::IsAxisAligned() const { return b >= -0.001 && b <= 0.001 && c >= -0.001 && c <= 0.001; }

void WTransform2D::Translate(int32_t dx, int32_t dy) {
    tx += dx;
    ty += dy;
}

void WTransform2D::Rotate(int32_t angle) {
    // The sine of a computed full turn is not exactly 0, and the residue would make IsIdentity
    // fail.
    if (angle % 3600 == 0) return;
    const double t = angle * kRadiansPerTenth;
    const double C = std::cos(t), S = std::sin(t);
    // The rotation acts after the existing mapping, so the translation turns too. Locals hold the
    // results because both new rows need both old ones.
    const double na = C * a - S * c, nc = S * a + C * c;
    const double nb = C * b - S * d, nd = S * b + C * d;
    const double ntx = C * tx - S * ty, nty = S * tx + C * ty;
    a = na, b = nb, tx = ntx, c = nc, d = nd, ty = nty;
}

void WTransform2D::RotateAbout(int32_t angle, int32_t cx, int32_t cy) {
    if (angle % 3600 == 0) return;
    Translate(-cx, -cy);
    Rotate(angle);
    Translate(cx, cy);
}

void WTransform2D::ScaleAbout(float sx, float sy, int32_t cx, int32_t cy) {
    // The fixed point moves to the origin and back: with sx 2, cx 10 and tx 0, tx runs -10, -20,
    // -10, so x = 10 stays put.
    Translate(-cx, -cy);
    if (sx != 1.0f) {
        a *= sx;
        b *= sx;
        tx *= sx;
    }
    if (sy != 1.0f) {
        c *= sy;
        d *= sy;
        ty *= sy;
    }
    Translate(cx, cy);
}

void WTransform2D::Skew(int32_t angleX, int32_t angleY, int32_t cx, int32_t cy) {
    Translate(-cx, -cy);
    const double t1 = std::tan(angleX * kRadiansPerTenth), t2 = std::tan(angleY * kRadiansPerTenth);
    // The y shear works on the already sheared x: y' = y + t2 * (x - t1 * y) = t2 * x + k * y. The
    // determinant therefore stays unchanged.
    const double k = 1 - t1 * t2;
    const double na = a - t1 * c, nc = k * c + t2 * a;
    const double nb = b - t1 * d, nd = k * d + t2 * b;
    const double ntx = tx - t1 * ty, nty = k * ty + t2 * tx;
    a = na, b = nb, tx = ntx, c = nc, d = nd, ty = nty;
    Translate(cx, cy);
}

void WTransform2D::Multiply(const WTransform2D &o) {
    // Each new row mixes both old rows. A shift of 10 multiplied by a scale of 2 gives tx 20.
    const WTransform2D old = *this;
    a = o.a * old.a + o.b * old.c;
    b = o.a * old.b + o.b * old.d;
    tx = o.a * old.tx + o.b * old.ty + o.tx;
    c = o.c * old.a + o.d * old.c;
    d = o.c * old.b + o.d * old.d;
    ty = o.c * old.tx + o.d * old.ty + o.ty;
}

bool WTransform2D::Invert() {
    const double det = a * d - b * c;
    if (det > -0.00000001 && det < 0.00000001) {
        // A caller that ignores the false result maps every point to (0, 0).
        a = b = tx = c = d = ty = 0;
        return false;
    }
    const WTransform2D o = *this;
    a = o.d / det;
    // 0 - x rather than -x: the inverse of the identity is the identity, with no
    // negative zeros.
    b = (0.0 - o.b) / det;
    c = (0.0 - o.c) / det;
    d = o.a / det;
    // The old shift taken back through the inverse: scale 2 with tx 10 gives (0 - 2 * 10) / 4 =
    // -5, so 20 returns to 5.
    tx = (o.b * o.ty - o.d * o.tx) / det;
    ty = (o.c * o.tx - o.a * o.ty) / det;
    return true;
}

void WTransform2D::TransformPoints(POINT *points, int count) const {
    if (points == nullptr) return;
    for (int i = 0; i < count; ++i) {
        // Both coordinates are read first, since the y row needs the old x.
        const double x = points[i].x, y = points[i].y;
        points[i].x = WRoundToInt32(a * x + b * y + tx);
        points[i].y = WRoundToInt32(c * x + d * y + ty);
    }
}

void WTransform2D::Serialize(CArchive &ar) {
    if (ar.IsStoring())
        ar << a << b << tx << c << d << ty;
    else
        ar >> a >> b >> tx >> c >> d >> ty;
}
