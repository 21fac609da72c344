// The matrix's edge cases, and 10,000 random matrices and points written to
// results.txt for mtx_ref.py, which recomputes them with numpy.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>

#include "graphics/geometry/mtx.h"

namespace {

// Arguments go row by row: x' = a*x + b*y + tx and y' = c*x + d*y + ty. The cases below rely on
// this order when they build a matrix by hand.
AffineMatrix Make(double a, double b, double tx, double c, double d, double ty) { return {a, b, tx, c, d, ty}; }

// Bytes are compared, not values, so 0.0 and -0.0 count as different. AffineMatrix is six doubles
// with no padding between them, which keeps the comparison meaningful.
bool SameBits(const AffineMatrix &x, const AffineMatrix &y) { return std::memcmp(&x, &y, sizeof x) == 0; }

// The point is passed by value, so the in-place transform changes a local copy and the caller's
// point survives.
POINT Transform(const AffineMatrix &m, POINT p, int clamp = 0) {
    MtxTransformPointsEx(&p, &m, 1, clamp);
    return p;
}

TEST(Mtx, WholeTurnsAndUnitScaleLeaveBitsAlone) {
    const AffineMatrix m = Make(1.25, -0.5, 17.5, 0.75, 3.0, -9.0);
    // Angles are in millionths of a degree, so 360000000 is one turn. These three are two turns
    // forward, one back and none.
    for (int32_t angle : {720000000, -360000000, 0}) {
        AffineMatrix r = m;
        MtxRotate(&r, angle);
        EXPECT_TRUE(SameBits(r, m)) << angle;
        // Moving to the pivot (123, -456) and back could disturb the last bits of tx and ty, so
        // bit equality holds only if a whole turn does no arithmetic on the matrix.
        MtxRotateAbout(&r, angle, 123, -456);
        EXPECT_TRUE(SameBits(r, m)) << angle;
    }
    AffineMatrix s = m;
    // Scaling acts on the result of m: the x factor multiplies the first row and the y factor the
    // second. With factors 1 and 2 the first row keeps its bits and d goes from 3 to 6.
    MtxScaleAbout(&s, 1.0, 2.0, 0, 0);
    // Three doubles starting at a cover the first row: a, b and tx.
    EXPECT_TRUE(std::memcmp(&s.a, &m.a, 3 * sizeof(double)) == 0);
    EXPECT_EQ(s.d, 6.0);

    AffineMatrix q;
    MtxIdentity(&q);
    // A positive quarter turn takes the x axis to the y axis, so (1000, 0) becomes (0, 1000). A
    // tiny remainder in the cosine disappears when the result is rounded to whole units.
    MtxRotate(&q, 90000000);
    POINT p = Transform(q, {1000, 0});
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 1000);
}

TEST(Mtx, RoundingAndClampTable) {
    // With y = 0 each row computes a*x + tx. Halves round away from zero: 2.5 gives 3, -2.5 gives
    // -3 and -0.5 gives -1. The last row checks that the largest 32-bit value comes through
    // unchanged.
    struct Case {
        double a, tx;
        int32_t x;
        int clamp;
        int32_t want;
    } cases[] = {
        {2.5, 0, 1, 0, 3},
        {-2.5, 0, 1, 0, -3},
        {1, -0.5, 0, 0, -1},
        {1, 0.5, 0, 0, 1},
        {1, 0, 0, 0, 0},
        {3e9, 0, 1, 1, 2147483647},
        {-3e9, 0, 1, 1, -2147483648},
        // Without the flag the value saturates too instead of being undefined.
        {3e9, 0, 1, 0, 2147483647},
        {-3e9, 0, 1, 0, -2147483648},
        {1, 0, 2147483647, 0, 2147483647},
    };
    for (const Case &c : cases) {
        AffineMatrix m = Make(c.a, 0, c.tx, 0, 1, 0);
        EXPECT_EQ(Transform(m, {c.x, 0}, c.clamp).x, c.want) << c.a << " " << c.tx << " " << c.x;
    }
    // Both outputs start at 1, a value no case expects, so an output that is not written shows up.
    int32_t ox = 1, oy = 1;
    AffineMatrix big = Make(1, 0, 5e12, 0, 1, -5e12);
    MtxGetOffset(&big, &ox, &oy);
    EXPECT_EQ(ox, 2147483647);
    EXPECT_EQ(oy, -2147483648);
    // The offset is cut towards zero, unlike transformed points, which are rounded: -7.9 gives -7
    // here, not -8. Either output may be null when the caller needs just one.
    AffineMatrix small = Make(1, 0, -7.9, 0, 1, 7.9);
    MtxGetOffset(&small, &ox, nullptr);
    EXPECT_EQ(ox, -7);
}

TEST(Mtx, InvertAtTheDeterminantLimit) {
    struct Case {
        double det;
        int want;
    } cases[] = {{5e-9, 0}, {-5e-9, 0}, {1e-8, 1}, {-1e-8, 1}, {0, 0}, {2, 1}};
    for (const Case &c : cases) {
        // With a = 1 and b = c = 0 the determinant is simply d, so each case sets it directly. The
        // limit 1e-8 itself is still accepted, with either sign, while 5e-9 is refused.
        AffineMatrix m = Make(1, 0, 10, 0, c.det, 20);
        int got = MtxInvert(&m);
        EXPECT_EQ(got, c.want) << c.det;
        // A refused inversion clears the matrix to zeros, so a caller that needs the old matrix
        // must keep a copy and check the return value.
        if (!c.want) {
            AffineMatrix zero = {};
            EXPECT_TRUE(SameBits(m, zero));
        } else {
            EXPECT_EQ(m.a, 1);
            EXPECT_EQ(m.tx, -10);
        }
    }
}

TEST(Mtx, InverseTransformThroughSummedRows) {
    AffineMatrix m;
    MtxIdentity(&m);
    MtxRotate(&m, 90000000);
    // Solving the first row for x would divide by a, which is almost zero after a quarter turn.
    // The assertion makes sure the test really starts from such a matrix.
    ASSERT_LT(std::fabs(m.a), 0.001);
    MtxTranslate(&m, 300, -70);
    // The first point goes from (1000, 0) to (0, 1000) by the turn and to (300, 930) by the shift,
    // and must come back to (1000, 0). A quarter turn and whole offsets lose nothing to rounding,
    // so exact equality can be asked.
    POINT pts[3] = {{1000, 0}, {-12345, 678}, {0, 0}};
    POINT orig[3];
    std::memcpy(orig, pts, sizeof pts);
    MtxTransformPoints(pts, &m, 3);
    MtxInverseTransformPoints(pts, &m, 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(pts[i].x, orig[i].x);
        EXPECT_EQ(pts[i].y, orig[i].y);
    }
    // Results beyond the 32-bit range saturate, with the clamp flag or without it.
    for (int clamp = 0; clamp < 2; ++clamp) {
        // Dividing 2000000000 by 0.002 gives 1e12, far outside 32 bits, so each coordinate must
        // stop at the limit on its own side.
        AffineMatrix tiny = Make(0.002, 0, 0, 0, 0.002, 0);
        POINT p = {2000000000, -2000000000};
        MtxInverseTransformPointsEx(&p, &tiny, 1, clamp);
        EXPECT_EQ(p.x, 2147483647);
        EXPECT_EQ(p.y, -2147483648);
    }
    // A nearly vanishing first row whose sum with the second row vanishes too
    // (c = -a): still invertible, so the points are mapped back.
    struct SumVanishes {
        AffineMatrix m;
        POINT in, out;
    };
    // In the second case, taking off the offsets leaves 0.0005x + 2y = 900 and -0.0005x + y = 600.
    // Adding them gives 3y = 1500, so y = 500 and x = -200000.
    for (const SumVanishes &k : {SumVanishes{Make(0.0005, 1, 0, -0.0005, 1, 0), {10, 10}, {0, 10}},
                                 SumVanishes{Make(0.0005, 2, 100, -0.0005, 1, -100), {1000, 500}, {-200000, 500}},
                                 SumVanishes{Make(-0.0002, 1, 0, 0.0002, 3, 0), {-4, 0}, {15000, -1}}}) {
        for (int clamp = 0; clamp < 2; ++clamp) {
            POINT p = k.in;
            MtxInverseTransformPointsEx(&p, &k.m, 1, clamp);
            EXPECT_EQ(p.x, k.out.x) << k.m.a << " " << k.m.b << " clamp " << clamp;
            EXPECT_EQ(p.y, k.out.y) << k.m.a << " " << k.m.b << " clamp " << clamp;
        }
    }
    // Singular: the points stay as they were rather than dividing by zero.
    for (AffineMatrix s : {Make(1, 2, 0, 2, 4, 0), Make(0, 1, 0, 0, 1, 0), Make(0, 0, 0, 0, 0, 0)}) {
        // The three matrices have proportional rows (1*4 - 2*2 = 0), equal rows and zero rows.
        // There is no unique answer to return, so the input must stay.
        POINT p = {5, 7};
        MtxInverseTransformPointsEx(&p, &s, 1, 1);
        EXPECT_EQ(p.x, 5);
        EXPECT_EQ(p.y, 7);
    }
}

TEST(Mtx, QueriesTable) {
    int32_t angle = -1;
    float scale = -1;
    AffineMatrix m;
    MtxIdentity(&m);
    EXPECT_EQ(MtxGetRotationScale(&m, &angle, &scale), 1);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(scale, 1.0f);
    // Scaling by 2 and then turning by 45 degrees leaves a and c both near 1.414, and the root of
    // a*a + c*c gives the scale 2 back.
    MtxScaleAbout(&m, 2, 2, 0, 0);
    MtxRotate(&m, 45000000);
    EXPECT_EQ(MtxGetRotationScale(&m, &angle, &scale), 1);
    EXPECT_EQ(angle, 45000000);
    EXPECT_FLOAT_EQ(scale, 2.0f);
    EXPECT_EQ(MtxGetRotation(&m), 45000000);
    // The 7 is a marker. A scaled rotation needs b = -c, but here b is 0.5 and c is -0.4, so the
    // query returns 0 and must leave the angle untouched.
    angle = 7;
    AffineMatrix sheared = Make(1, 0.5, 0, -0.4, 1, 0);
    EXPECT_EQ(MtxGetRotationScale(&sheared, &angle, &scale), 0);
    EXPECT_EQ(angle, 7);
    // A half turn is reported as angle 0 with scale -1, not as 180 degrees with scale 1. Callers
    // therefore have to use the sign of the scale along with the angle.
    AffineMatrix half = Make(-1, 0, 0, 0, -1, 0);
    EXPECT_EQ(MtxGetRotationScale(&half, &angle, &scale), 1);
    EXPECT_EQ(angle, 0);
    EXPECT_EQ(scale, -1.0f);

    // The result is signed, positive from the x axis towards the y axis. A direction of zero
    // length gives 0, and exactly opposite directions give plus 180 degrees, also when they lie
    // slightly off the axis as in the last row.
    struct Angle {
        int32_t x1, y1, x2, y2, want;
    } angles[] = {
        {1000, 0, 0, 1000, 90000000},  {0, 1000, 1000, 0, -90000000}, {0, 0, 5, 5, 0},
        {1000, 0, -1000, 0, 180000000}, {3, 4, 3, 4, 0},             {7, 0, 700, 0, 0},
        {1000000, 1, -1000000, -1, 180000000},
    };
    for (const Angle &c : angles) EXPECT_EQ(GeoAngleBetween(0, 0, c.x1, c.y1, c.x2, c.y2), c.want) << c.x1 << "," << c.y1;

    // The nines must be overwritten: no points give an all-zero rectangle. Or-ing the four sides
    // is zero only if each side is zero.
    WorldRect r = {9, 9, 9, 9};
    MtxBoundsOfPoints(nullptr, 0, &r);
    EXPECT_EQ(r.left | r.top | r.right | r.bottom, 0);
    POINT pts[3] = {{5, -2}, {-3, 8}, {1, 1}};
    MtxBoundsOfPoints(pts, 3, &r);
    // The y axis points up in this rectangle, so top receives the largest y and bottom the
    // smallest.
    EXPECT_EQ(r.left, -3);
    EXPECT_EQ(r.top, 8);
    EXPECT_EQ(r.right, 5);
    EXPECT_EQ(r.bottom, -2);

    AffineMatrix negZero;
    MtxIdentity(&negZero);
    // A negative zero separates the two kinds of test: MtxIsIdentity looks at exact bits and says
    // no, while the linear-part and shear queries compare values and see nothing there.
    negZero.b = -0.0;
    EXPECT_EQ(MtxIsIdentity(&negZero), 0);
    EXPECT_EQ(MtxHasLinearPart(&negZero), 0);
    EXPECT_EQ(MtxHasShear(&negZero), 0);
    MtxIdentity(&negZero);
    EXPECT_EQ(MtxIsIdentity(&negZero), 1);

    double a = 0, b = 0, c = 0, d = 0;
    AffineMatrix lin = Make(1, 2, 3, 4, 5, 6);
    // The outputs come in the order a, c, b, d, column by column, unlike the fields. The weights
    // 1, 10, 100 and 1000 give each value its own digit, so a swapped pair changes the sum.
    MtxGetLinear(&lin, &a, &c, &b, &d);
    EXPECT_EQ(a + 10 * c + 100 * b + 1000 * d, 1 + 40 + 200 + 5000);
    MtxSetLinear(&lin, 9, 8, 7, 6);
    EXPECT_TRUE(SameBits(lin, Make(9, 7, 3, 8, 6, 6)));
}

// ---- Random cases for the numpy port ----

void Hex(FILE *f, double v) {
    // Writing the raw bits keeps the whole double, including the sign of a zero, which decimal
    // text could lose.
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    std::fprintf(f, " %016llx", static_cast<unsigned long long>(bits));
}

void HexMatrix(FILE *f, const AffineMatrix &m) {
    for (double v : {m.a, m.b, m.tx, m.c, m.d, m.ty}) Hex(f, v);
}

void Ints(FILE *f, const POINT *p, int n) {
    for (int i = 0; i < n; ++i) std::fprintf(f, " %ld %ld", static_cast<long>(p[i].x), static_cast<long>(p[i].y));
}

TEST(Mtx, RandomCasesForThePort) {
    FILE *f = std::fopen("results.txt", "w");
    ASSERT_NE(f, nullptr);
    // The seed is fixed, but the standard leaves the distributions' algorithms and the order in
    // which arguments are evaluated open. The drawn inputs are therefore written beside the
    // results, so the reader need not repeat the draws.
    std::mt19937 rng(6101);
    auto uni = [&](double lo, double hi) { return std::uniform_real_distribution<double>(lo, hi)(rng); };
    auto integer = [&](int32_t lo, int32_t hi) { return std::uniform_int_distribution<int32_t>(lo, hi)(rng); };
    int roundTrips = 0;
    for (int i = 0; i < 10000; ++i) {
        AffineMatrix m = Make(uni(-4, 4), uni(-4, 4), uni(-1e6, 1e6), uni(-4, 4), uni(-4, 4), uni(-1e6, 1e6));
        int kind = i % 5;
        if (kind == 1) {  // summed-rows path of the inverse
            // Half of this kind have a exactly zero and the other half a value just below 0.001 in
            // size.
            m.a = i % 10 == 1 ? 0.0 : uni(-0.00099, 0.00099);
        } else if (kind == 2) {  // scaled rotation, sometimes axis-aligned with a signed zero
            double s = uni(0.25, 4), t = uni(-3.1, 3.1);
            m.a = m.d = s * std::cos(t);
            // Every fourth matrix of this kind has c set to zero, in turn negative and positive,
            // and b then gets the opposite zero.
            m.c = i % 20 == 2 ? (i % 40 == 2 ? -0.0 : 0.0) : s * std::sin(t);
            m.b = -m.c;
        } else if (kind == 3) {  // results beyond the 32-bit range
            m.a *= 1e4;
            m.d *= 1e5;
        } else if (kind == 4 && i % 10 == 4) {  // determinant close to the limit
            m.b = 0;
            m.c = 0;
            m.a = 1;
            // The determinant equals d here, and the range reaches twice the 1e-8 limit on both
            // sides, so both accepted and refused inversions occur.
            m.d = uni(-2e-8, 2e-8);
        }
        // Five turns make 1800000000, which still fits in 32 bits; six would overflow.
        int32_t angle = i % 7 == 0 ? 360000000 * integer(-5, 5) : integer(-1000000000, 1000000000);
        int32_t angle2 = integer(-80000000, 80000000);
        int32_t px = integer(-100000, 100000), py = integer(-100000, 100000);
        double sx = i % 3 == 0 ? 1.0 : uni(-3, 3), sy = i % 4 == 0 ? 1.0 : uni(-3, 3);
        AffineMatrix n = Make(uni(-2, 2), uni(-2, 2), uni(-1e5, 1e5), uni(-2, 2), uni(-2, 2), uni(-1e5, 1e5));
        // Every ninth case draws points close to the ends of the 32-bit range, where sums saturate
        // easily.
        int32_t limit = i % 9 == 0 ? 2000000000 : 1000000;
        POINT pts[4];
        for (POINT &p : pts) p = {integer(-limit, limit), integer(-limit, limit)};

        // Fields carry no labels, so their position is the format: both matrices, angles, pivot,
        // factors and points, then the results. A change of order here needs the same change in
        // mtx_ref.py.
        std::fprintf(f, "case");
        HexMatrix(f, m);
        HexMatrix(f, n);
        std::fprintf(f, " %ld %ld %ld %ld", static_cast<long>(angle), static_cast<long>(angle2), static_cast<long>(px),
                     static_cast<long>(py));
        Hex(f, sx);
        Hex(f, sy);
        Ints(f, pts, 4);

        // Each operation starts again from m, so a difference in one result cannot spread into the
        // next.
        AffineMatrix r = m;
        MtxRotate(&r, angle);
        HexMatrix(f, r);
        r = m;
        MtxRotateAbout(&r, angle, px, py);
        HexMatrix(f, r);
        r = m;
        MtxScaleAbout(&r, sx, sy, px, py);
        HexMatrix(f, r);
        r = m;
        MtxSkewAbout(&r, angle2, -angle2 / 2, px, py);
        HexMatrix(f, r);
        r = m;
        MtxConcat(&r, &n);
        HexMatrix(f, r);
        r = m;
        MtxTranslate(&r, px, py);
        MtxTranslateD(&r, sx, sy);
        HexMatrix(f, r);
        r = m;
        // The return value is printed first; r then holds the inverse, or zeros if the inversion
        // was refused.
        std::fprintf(f, " %d", MtxInvert(&r));
        HexMatrix(f, r);
        for (int clamp = 0; clamp < 2; ++clamp) {
            POINT q[4];
            std::memcpy(q, pts, sizeof q);
            MtxTransformPointsEx(q, &m, 4, clamp);
            Ints(f, q, 4);
            std::memcpy(q, pts, sizeof q);
            // The inverse starts from the original points, not from the forward result, so it is
            // tested on its own.
            MtxInverseTransformPointsEx(q, &m, 4, clamp);
            Ints(f, q, 4);
        }
        // Round trip: forward, then back through the solver.
        POINT q[4];
        // The forward pass rounds to whole units, so the points need not return exactly. The
        // outcome is written out rather than asserted.
        std::memcpy(q, pts, sizeof q);
        MtxTransformPoints(q, &m, 4);
        MtxInverseTransformPoints(q, &m, 4);
        Ints(f, q, 4);
        if (kind == 2 || kind == 1) ++roundTrips;
        int32_t ox, oy;
        MtxGetOffset(&m, &ox, &oy);
        std::fprintf(f, " %ld %ld %ld", static_cast<long>(ox), static_cast<long>(oy),
                     static_cast<long>(MtxGetRotation(&m)));
        // A refused MtxGetRotationScale leaves the angle as it was, so ra and fs get a value
        // beforehand and the written line stays defined.
        float fx, fy, fs = 0;
        MtxGetScale(&m, &fx, &fy);
        Hex(f, fx);
        Hex(f, fy);
        int32_t ra = 0;
        int ok = MtxGetRotationScale(&m, &ra, &fs);
        std::fprintf(f, " %d %ld", ok, static_cast<long>(ra));
        Hex(f, fs);
        Hex(f, MtxGetMaxScale(&m));
        std::fprintf(f, " %d %d %d %d", MtxHasLinearPart(&m), MtxIsAxisAligned(&m), MtxHasShear(&m), MtxIsIdentity(&m));
        std::fprintf(f, " %ld",
                     static_cast<long>(GeoAngleBetween(pts[0].x, pts[0].y, pts[1].x, pts[1].y, pts[2].x, pts[2].y)));
        WorldRect b;
        // Between one and four points are used; the empty list has its own check in the table
        // test.
        MtxBoundsOfPoints(pts, 1 + i % 4, &b);
        std::fprintf(f, " %ld %ld %ld %ld\n", static_cast<long>(b.left), static_cast<long>(b.top),
                     static_cast<long>(b.right), static_cast<long>(b.bottom));
    }
    EXPECT_GT(roundTrips, 0);
    std::fclose(f);
}

}  // namespace
