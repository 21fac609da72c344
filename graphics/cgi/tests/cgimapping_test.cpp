// The drawing context's record: making and ending contexts, the software mapping
// checked against GDI's own and against exact rational arithmetic, the
// hardware-viewport form and the save stack.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <vector>

#include "graphics/cgi/cgi.h"

namespace {

// One axis of a mapping, as four plain ints so that x and y go through the same arithmetic. A
// logical value l becomes (l - wo) * ve / we + vo, and the way back exchanges the two sides.
struct AxisMap {
    int wo, we, vo, ve;  // window origin and extent, viewport origin and extent
};

// One row of the table below, with the two axes independent of each other. The grid runs over 81
// values per axis, so base and step decide which remainders of the division are reached, exact
// halves among them.
struct Mapping {
    const char *label;
    AxisMap x, y;
    int base, step;  // logical grid: base + i * step, i in -40..40
};

// Integer division in C++ truncates towards zero, so an inexact quotient of operands with
// different signs is one too high and is lowered: -1 / 2 gives 0 with remainder -1, hence -1. An
// exact quotient is left alone, as in -4 / 2. The divisor b must not be zero.
int64_t FloorDiv(int64_t a, int64_t b) {
    int64_t q = a / b;
    if (a % b != 0 && ((a < 0) != (b < 0))) --q;
    return q;
}

// Exact value of v mapped along one axis as the fraction n / d.
struct Exact {
    // The fraction is neither reduced nor normalised, and d takes the sign of the extent it came
    // from. Both methods below work for a negative d but need one that is not zero.
    int64_t n, d;
    // This is floor(n / d + 1/2), brought over the common denominator 2d so that nothing is
    // rounded before the floor. For -1/2 it is floor(0 / 4) = 0; for 3/-2, that is -1.5, it is
    // floor(4 / -4) = -1.
    int64_t HalfUp() const { return FloorDiv(2 * n + d, 2 * d); }
    // Twice the value is whole while the value itself is not. 3/2 passes, since 6 % 2 is 0 and 3 %
    // 2 is 1; 4/2 fails the second test and 1/3 the first.
    bool IsHalf() const { return (2 * n) % d == 0 && n % d != 0; }
};

// The viewport origin is brought over the denominator we, so the sum stays exact. The products
// need 64 bits: in the 0.1 micrometre row x = 169240 gives 170240 * 16000 = 2723840000, already
// beyond an int, and over 20000000 that is 136.19, which rounds to 136.
Exact ToDevice(const AxisMap &a, int64_t l) { return Exact{(l - a.wo) * a.ve + int64_t(a.vo) * a.we, a.we}; }
// The inverse of ToDevice with window and viewport exchanged, so here the viewport extent is the
// denominator and must not be zero.
Exact ToLogical(const AxisMap &a, int64_t d) { return Exact{(d - a.vo) * a.we + int64_t(a.wo) * a.ve, a.ve}; }

// The mode has to come first: a new device context is in MM_TEXT, where GDI ignores both extent
// calls, and the reference would then stay at one to one.
void SetGdiMapping(HDC dc, const Mapping &m) {
    SetMapMode(dc, MM_ANISOTROPIC);
    SetWindowOrgEx(dc, m.x.wo, m.y.wo, nullptr);
    SetWindowExtEx(dc, m.x.we, m.y.we, nullptr);
    SetViewportOrgEx(dc, m.x.vo, m.y.vo, nullptr);
    SetViewportExtEx(dc, m.x.ve, m.y.ve, nullptr);
}

// The counterpart of SetGdiMapping for the record. It sets no mode, because the contexts passed in
// come from CGICreateCompatibleDC and are in MM_ANISOTROPIC already.
void SetContextMapping(CGIContext *ctx, const Mapping &m) {
    CGISetWindowOrg(ctx, m.x.wo, m.y.wo);
    CGISetWindowExt(ctx, m.x.we, m.y.we);
    CGISetViewportOrg(ctx, m.x.vo, m.y.vo);
    CGISetViewportExt(ctx, m.x.ve, m.y.ve);
}

// Halves and differences count coordinates, so one point can add two to each. A difference can be
// counted at a half only, since elsewhere both results have to equal the exact value. The callers
// count the points themselves.
struct Tally {
    int points = 0, halves = 0, gdiDifferences = 0;
};

// One coordinate: away from exact halves the context, GDI and the exact half-up value
// agree; at a half the two floating computations may each land one below it.
void CheckCoordinate(const Exact &exact, LONG ours, LONG gdi, Tally &t, const char *what, int64_t v) {
    // The ASSERT macros return from this helper alone, not from the test that called it, which is
    // why the callers look at HasFatalFailure after each point.
    if (!exact.IsHalf()) {
        ASSERT_EQ(ours, exact.HalfUp()) << what << " of " << v;
        ASSERT_EQ(gdi, exact.HalfUp()) << what << " of " << v << " (GDI)";
        return;
    }
    ++t.halves;
    // For an exact 1/2 the half-up value is 1, and 0 is accepted as well, since a quotient
    // computed slightly low falls below the half. Each side is held to this range separately, so
    // the two may disagree here; that is counted, not failed.
    ASSERT_TRUE(ours == exact.HalfUp() || ours == exact.HalfUp() - 1) << what << " of " << v;
    ASSERT_TRUE(gdi == exact.HalfUp() || gdi == exact.HalfUp() - 1) << what << " of " << v << " (GDI)";
    if (ours != gdi) ++t.gdiDifferences;
}

// Each row gives the x axis and then the y axis in the order of AxisMap, followed by base and
// step. No extent is zero, because the window extents are denominators in ToDevice and the
// viewport extents in ToLogical.
const Mapping kMappings[] = {
    {"halving x, doubling y", {0, 2, 0, 1}, {0, 1, 0, 2}, 0, 1},
    {"odd ratios, y flipped by the window", {7, 3, -5, 2}, {-11, -4, 40, 3}, 0, 1},
    {"inches to 96 dpi, y up", {100, 254, 3, 96}, {0, -254, 500, 96}, 0, 7},
    {"both extents negative", {-3, 10, 4, -7}, {5, -6, -2, -9}, 0, 3},
    {"0.1 micrometre page to the hardware space",
     {-1000, 20000000, 0, 16000},
     {0, -10000000, 0, 8000},
     0,
     4231},
    {"magnifying", {13, 3, 100, 1000}, {-13, 7, -100, 999}, 0, 1},
};

}  // namespace

// Each mapping is given to a GDI device context and to a CGI context, the same grid goes through
// both, and each coordinate is judged against the exact fraction. How often the two differ at
// halves is printed and recorded, but sets no limit.
TEST(CGIMapping, LogicalToDeviceAgreesWithGdiExceptAtExactHalves) {
    HDC dc = CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    CGIContext *ctx = CGICreateCompatibleDC(nullptr);
    ASSERT_NE(ctx, nullptr);
    Tally total;
    for (const Mapping &m : kMappings) {
        SCOPED_TRACE(m.label);
        SetGdiMapping(dc, m);
        SetContextMapping(ctx, m);
        Tally t;
        std::vector<POINT> grid;
        // 81 by 81 gives 6561 points, with each x paired with each y. In the first mapping x is
        // halved, so the 40 odd values of x land on halves, each 81 times: 3240 halves, and none
        // from the doubled y.
        for (int i = -40; i <= 40; ++i)
            for (int j = -40; j <= 40; ++j) grid.push_back(POINT{m.base + i * m.step, m.base + j * m.step});
        // LPtoDP overwrites its input, so GDI works on a copy; the grid has to stay intact as the
        // source for the context and for the exact values.
        std::vector<POINT> gdi = grid, ours(grid.size());
        ASSERT_TRUE(LPtoDP(dc, gdi.data(), int(gdi.size())));
        ASSERT_EQ(CGILPtoDP(ctx, grid.data(), ours.data(), int(grid.size())), 1);
        for (size_t k = 0; k < grid.size(); ++k) {
            ++t.points;
            CheckCoordinate(ToDevice(m.x, grid[k].x), ours[k].x, gdi[k].x, t, "x", grid[k].x);
            CheckCoordinate(ToDevice(m.y, grid[k].y), ours[k].y, gdi[k].y, t, "y", grid[k].y);
            if (HasFatalFailure()) return;
        }
        // In place gives the same.
        std::vector<POINT> inPlace = grid;
        // Source and destination are one array here, so an input overwritten before it was used
        // would show as a difference from ours.
        CGILPtoDP(ctx, inPlace.data(), inPlace.data(), int(inPlace.size()));
        for (size_t k = 0; k < grid.size(); ++k)
            ASSERT_TRUE(inPlace[k].x == ours[k].x && inPlace[k].y == ours[k].y);
        std::printf("[ mapping ] %-45s %d points, %d coordinates at exact halves, %d differ from GDI\n",
                    m.label, t.points, t.halves, t.gdiDifferences);
        total.points += t.points;
        total.halves += t.halves;
        total.gdiDifferences += t.gdiDifferences;
    }
    // RecordProperty puts the totals into the test's XML report, where they can be compared
    // between runs.
    RecordProperty("exact_halves", total.halves);
    RecordProperty("gdi_differences", total.gdiDifferences);
    // With no halves in the grids the tolerant branch of CheckCoordinate would never run, and a
    // count of zero differences would mean nothing.
    EXPECT_GT(total.halves, 0) << "the grids must reach exact halves";
    CGIDeleteDC(ctx);
    DeleteDC(dc);
}

// The same three-way comparison in the other direction. The halves now come from the viewport
// extents: in the first mapping device y = 3 goes back to 3 / 2 = 1.5, for which 2 and 1 are both
// accepted.
TEST(CGIMapping, DeviceToLogicalAgreesWithGdiExceptAtExactHalves) {
    HDC dc = CreateCompatibleDC(nullptr);
    CGIContext *ctx = CGICreateCompatibleDC(nullptr);
    ASSERT_NE(ctx, nullptr);
    Tally total;
    for (const Mapping &m : kMappings) {
        SCOPED_TRACE(m.label);
        SetGdiMapping(dc, m);
        SetContextMapping(ctx, m);
        Tally t;
        std::vector<POINT> grid;
        // Base and step of the mapping belong to the logical side and are not used here. These
        // device values run from -119 to 121 in x and from -202 to 198 in y, so both signs and
        // both parities occur.
        for (int i = -40; i <= 40; ++i)
            for (int j = -40; j <= 40; ++j) grid.push_back(POINT{i * 3 + 1, j * 5 - 2});
        std::vector<POINT> gdi = grid, ours(grid.size());
        ASSERT_TRUE(DPtoLP(dc, gdi.data(), int(gdi.size())));
        CGIDPtoLP(ctx, grid.data(), ours.data(), int(grid.size()));
        for (size_t k = 0; k < grid.size(); ++k) {
            ++t.points;
            CheckCoordinate(ToLogical(m.x, grid[k].x), ours[k].x, gdi[k].x, t, "x", grid[k].x);
            CheckCoordinate(ToLogical(m.y, grid[k].y), ours[k].y, gdi[k].y, t, "y", grid[k].y);
            if (HasFatalFailure()) return;
        }
        std::printf("[ mapping ] %-45s %d points back, %d at exact halves, %d differ from GDI\n", m.label,
                    t.points, t.halves, t.gdiDifferences);
        total.halves += t.halves;
    }
    EXPECT_GT(total.halves, 0);
    CGIDeleteDC(ctx);
    DeleteDC(dc);
}

// Unlike the comparisons with GDI, this test expects single fixed values, also at exact halves.
// Its steps share one context and build on the extents set before them, while the origins stay at
// 0 throughout.
TEST(CGIMapping, RoundsHalfUpAndClampsOnlyWhenAsked) {
    CGIContext *ctx = CGICreateCompatibleDC(nullptr);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(CGIGetMapMode(ctx), MM_ANISOTROPIC);

    // Identity both ways.
    POINT pts[] = {{0, 0}, {-7, 12}, {16001, -20000}, {INT32_MAX, INT32_MIN}};
    // No setter has run yet, so this relies on the extents of 1 and origins of 0 that a new
    // context starts with. 16001 and -20000 lie outside the clamping range of 16000 either way and
    // have to come through the plain conversion unchanged.
    POINT out[4];
    CGILPtoDP(ctx, pts, out, 4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(out[i].x == pts[i].x && out[i].y == pts[i].y) << i;
    CGIDPtoLP(ctx, pts, out, 4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(out[i].x == pts[i].x && out[i].y == pts[i].y) << i;

    // Half up, towards plus infinity for negative values too.
    CGISetWindowExt(ctx, 2, 2);
    POINT halves[] = {{1, 1}, {-1, -1}, {3, 3}, {-3, -3}};
    // The exact values are 0.5, -0.5, 1.5 and -1.5. Rounding halves away from zero would give -1
    // and -2 for the negative ones instead of 0 and -1.
    const LONG expected[] = {1, 0, 2, -1};
    CGILPtoDP(ctx, halves, halves, 4);
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(halves[i].x == expected[i] && halves[i].y == expected[i]) << i;

    // Clamping is per coordinate and only in the clamped form.
    CGISetWindowExt(ctx, 1, 1);
    // From here logical values are multiplied by 10 in x and by -10 in y, so 2000 becomes 20000
    // and 3000 becomes -30000, both beyond the clamping range.
    CGISetViewportExt(ctx, 10, -10);
    POINT farPoint = {2000, 3000}, d;
    CGILPtoDP(ctx, &farPoint, &d, 1);
    EXPECT_TRUE(d.x == 20000 && d.y == -30000);
    CGILPtoDPClamped(ctx, &farPoint, &d, 1);
    EXPECT_TRUE(d.x == 16000 && d.y == -16000);
    POINT inside = {1500, -1500};
    // Both results are 15000, within the range, so the clamped form must give what the plain one
    // would.
    CGILPtoDPClamped(ctx, &inside, &d, 1);
    EXPECT_TRUE(d.x == 15000 && d.y == 15000);

    // Rectangles: corners converted and clamped, never reordered.
    RECT r = {-2000, 100, 50, -5}, rd;
    CGIRectLPtoDP(ctx, &r, &rd);
    EXPECT_TRUE(rd.left == -16000 && rd.top == -1000 && rd.right == 500 && rd.bottom == 50);
    RECT back;
    // The clamp cannot be undone: left was -2000, was cut to -16000 on the way out and comes back
    // as -1600. The other three edges return exactly, with top still greater than bottom.
    CGIRectDPtoLP(ctx, &rd, &back);
    EXPECT_TRUE(back.left == -1600 && back.top == 100 && back.right == 50 && back.bottom == -5);

    // Lengths: ratio of the extents first, sign following the extents.
    CGISetWindowExt(ctx, 3, -4);
    // Towards the device the ratios are now 2/3 in x and 6/-4 = -1.5 in y; back they are 3/2 and
    // -2/3. So 5 in y gives -7.5, rounded up to -7, and -10 gives 6.67, rounded to 7.
    CGISetViewportExt(ctx, 2, 6);
    EXPECT_EQ(CGIScaleLPtoDPX(ctx, 7), 5);    // 4.67
    EXPECT_EQ(CGIScaleLPtoDPX(ctx, -3), -2);  // -2
    EXPECT_EQ(CGIScaleLPtoDPY(ctx, 5), -7);   // -7.5 rounds up
    EXPECT_EQ(CGIScaleDPtoLPX(ctx, 5), 8);    // 7.5 rounds up
    EXPECT_EQ(CGIScaleDPtoLPY(ctx, 9), -6);   // -6
    EXPECT_EQ(CGIScaleDPtoLPY(ctx, -10), 7);  // 6.67
    CGIDeleteDC(ctx);
}

// A zero extent would divide by zero: the mapping collapses onto the other side's
// origin instead, and lengths become 0. Results beyond 32 bits saturate.
TEST(CGIMapping, ZeroExtentsAndHugeResultsStayDefined) {
    CGIContext *ctx = CGICreateCompatibleDC(nullptr);
    ASSERT_NE(ctx, nullptr);
    CGISetWindowOrg(ctx, 5, 6);
    CGISetViewportOrg(ctx, -7, 8);
    // With a window extent of 0 the way to the device has no ratio. Both points, different as they
    // are, must land on the viewport origin (-7, 8), in the plain and the clamped form alike.
    CGISetWindowExt(ctx, 0, 0);
    CGISetViewportExt(ctx, 3, 4);
    POINT p[] = {{100, -100}, {0, 0}}, q[2];
    CGILPtoDP(ctx, p, q, 2);
    for (auto &v : q) EXPECT_TRUE(v.x == -7 && v.y == 8);
    CGILPtoDPClamped(ctx, p, q, 2);
    for (auto &v : q) EXPECT_TRUE(v.x == -7 && v.y == 8);
    // A length takes no part in the origins: the result is 0, not the viewport origin's -7 or 8.
    EXPECT_EQ(CGIScaleLPtoDPX(ctx, 1000), 0);
    EXPECT_EQ(CGIScaleLPtoDPY(ctx, -1000), 0);
    CGIDPtoLP(ctx, p, q, 2);  // viewport extent not zero: an ordinary mapping onto 0
    for (auto &v : q) EXPECT_TRUE(v.x == 5 && v.y == 6);

    CGISetWindowExt(ctx, 1, 1);
    // Now the other side is zero, so the way back is the one without a ratio. The points have to
    // land on the window origin, still (5, 6) from above.
    CGISetViewportExt(ctx, 0, 0);
    CGIDPtoLP(ctx, p, q, 2);
    for (auto &v : q) EXPECT_TRUE(v.x == 5 && v.y == 6);
    EXPECT_EQ(CGIScaleDPtoLPX(ctx, 1000), 0);
    EXPECT_EQ(CGIScaleDPtoLPY(ctx, 1000), 0);

    CGISetWindowOrg(ctx, 0, 0);
    CGISetViewportOrg(ctx, 0, 0);
    // The products are 2e18 and -2e18, far outside 32 bits. The plain form stops at the ends of
    // the int32 range instead of wrapping round, and the clamped form stops at 16000 and -16000 as
    // it does for smaller overshoots.
    CGISetViewportExt(ctx, 1000000000, -1000000000);
    POINT big = {2000000000, 2000000000}, d;
    CGILPtoDP(ctx, &big, &d, 1);
    EXPECT_TRUE(d.x == INT32_MAX && d.y == INT32_MIN);
    CGILPtoDPClamped(ctx, &big, &d, 1);
    EXPECT_TRUE(d.x == 16000 && d.y == -16000);
    EXPECT_EQ(CGIScaleLPtoDPX(ctx, 2000000000), INT32_MAX);
    EXPECT_EQ(CGIScaleLPtoDPY(ctx, 2000000000), INT32_MIN);

    // Extents equal or opposite scale a length by exactly 1 or -1; -INT32_MIN saturates.
    CGISetWindowExt(ctx, -300000, 300000);
    CGISetViewportExt(ctx, 300000, 300000);
    // Each row is a length and its results for an x ratio of 300000 / -300000 = -1 and a y ratio
    // of 1. INT32_MAX shows that no precision is lost, as single precision would turn it into
    // 2147483648.
    const struct {
        int32_t v, x, y;
    } kUnit[] = {{7, -7, 7}, {-3, 3, -3}, {0, 0, 0}, {INT32_MAX, -INT32_MAX, INT32_MAX}, {INT32_MIN, INT32_MAX, INT32_MIN}};
    for (const auto &c : kUnit) {
        EXPECT_EQ(CGIScaleLPtoDPX(ctx, c.v), c.x) << c.v;
        EXPECT_EQ(CGIScaleLPtoDPY(ctx, c.v), c.y) << c.v;
    }
    CGIDeleteDC(ctx);
}

// Each axis is multiplied by its numerator before it is divided by its denominator, and the
// quotient is cut towards zero. In the plain case y is -50 * 7 / -3 = 116.67, so 116, and x is 100
// * 3 / 2 = 150, where dividing first would leave 100.
TEST(CGIMapping, ViewportExtentScaling) {
    CGIContext *ctx = CGICreateCompatibleDC(nullptr);
    ASSERT_NE(ctx, nullptr);
    struct Case {
        const char *label;
        // The starting extents, then numerator and denominator for x and for y. Below them stand
        // the expected return value and the extents afterwards, which equal the starting ones
        // wherever the result is 0.
        int ex, ey, xn, xd, yn, yd;
        int result, rx, ry;
    } cases[] = {
        {"plain", 100, -50, 3, 2, 7, -3, 1, 150, 116},
        {"truncates towards zero", -5, 5, 1, 2, -1, 2, 1, -2, -2},
        {"64-bit product", 2000000000, 3, 1000, 1000, 1, 1, 1, 2000000000, 3},
        {"zero x denominator changes nothing", 100, 100, 1, 0, 1, 1, 0, 100, 100},
        {"zero y denominator changes nothing", 100, 100, 1, 1, 1, 0, 0, 100, 100},
        {"beyond 32 bits changes nothing", 2000000000, 3, 2, 1, 1, 1, 0, 2000000000, 3},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Set anew for each case, so that no case depends on the result of the one before it.
        CGISetViewportExt(ctx, c.ex, c.ey);
        SIZE old = {}, now = {};
        EXPECT_EQ(CGIScaleViewportExt(ctx, c.xn, c.xd, c.yn, c.yd, &old), c.result);
        // The old extents are reported in the refused cases too, not just when the scaling goes
        // through.
        EXPECT_TRUE(old.cx == c.ex && old.cy == c.ey);
        CGIGetViewportExt(ctx, &now);
        EXPECT_EQ(now.cx, c.rx);
        EXPECT_EQ(now.cy, c.ry);
    }
    CGIDeleteDC(ctx);
}

TEST(CGIMapping, StateSettersReportOldValuesAndMissingOutputs) {
    CGIContext *ctx = CGICreateCompatibleDC(nullptr);
    ASSERT_NE(ctx, nullptr);
    // The -1 values are markers: the first old values are 0 for origins and 1 for extents, so an
    // output that was never written cannot pass for one of them.
    POINT old = {-1, -1}, now;
    SIZE olds = {-1, -1}, nows;
    EXPECT_EQ(CGISetWindowOrg(ctx, 10, 20, &old), 1);
    EXPECT_TRUE(old.x == 0 && old.y == 0);
    // An offset is added to the current origin, (10, 20) becoming (7, 24), and the value reported
    // is the one before the addition.
    EXPECT_EQ(CGIOffsetWindowOrg(ctx, -3, 4, &old), 1);
    EXPECT_TRUE(old.x == 10 && old.y == 20);
    CGIGetWindowOrg(ctx, &now);
    EXPECT_TRUE(now.x == 7 && now.y == 24);
    EXPECT_EQ(CGISetViewportOrg(ctx, 1, 2, &old), 1);
    EXPECT_TRUE(old.x == 0 && old.y == 0);
    CGIGetViewportOrg(ctx, &now);
    EXPECT_TRUE(now.x == 1 && now.y == 2);
    EXPECT_EQ(CGISetWindowExt(ctx, 30, 40, &olds), 1);
    EXPECT_TRUE(olds.cx == 1 && olds.cy == 1);
    CGIGetWindowExt(ctx, &nows);
    EXPECT_TRUE(nows.cx == 30 && nows.cy == 40);
    EXPECT_EQ(CGISetViewportExt(ctx, 5, -6, &olds), 1);
    EXPECT_TRUE(olds.cx == 1 && olds.cy == 1);
    CGIGetViewportExt(ctx, &nows);
    EXPECT_TRUE(nows.cx == 5 && nows.cy == -6);

    // A getter without an output and a call without a context return 0 instead of 1, and the test
    // expects them to return normally.
    EXPECT_EQ(CGIGetWindowOrg(ctx, nullptr), 0);
    EXPECT_EQ(CGIGetWindowExt(ctx, nullptr), 0);
    EXPECT_EQ(CGIGetViewportOrg(ctx, nullptr), 0);
    EXPECT_EQ(CGIGetViewportExt(ctx, nullptr), 0);
    EXPECT_EQ(CGIGetViewportExt(nullptr, &nows), 0);
    EXPECT_EQ(CGISetWindowExt(nullptr, 1, 1), 0);

    // None of these touched GDI: the device context is still the identity.
    HDC dc = ctx->hdc;
    SIZE e;
    POINT o;
    // GDI is asked directly, since the CGI getters answer from the record: CGIGetWindowExt has
    // just given (30, 40), while the device context must still say (1, 1).
    EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
    GetWindowExtEx(dc, &e);
    EXPECT_TRUE(e.cx == 1 && e.cy == 1);
    GetViewportExtEx(dc, &e);
    EXPECT_TRUE(e.cx == 1 && e.cy == 1);
    GetWindowOrgEx(dc, &o);
    EXPECT_TRUE(o.x == 0 && o.y == 0);
    GetViewportOrgEx(dc, &o);
    EXPECT_TRUE(o.x == 0 && o.y == 0);
    CGIDeleteDC(ctx);
}

namespace {

// The state a device context is in while its record does the mapping: one logical unit is one
// device unit, with no offset. The mode is checked as well as the numbers, because MM_ANISOTROPIC
// is the one in which GDI accepts any extents. Contexts with hardwareViewport set do not satisfy
// this, as they keep the owner's viewport.
void ExpectIdentityDevice(HDC dc) {
    SIZE e;
    POINT o;
    EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
    ASSERT_TRUE(GetWindowExtEx(dc, &e));
    EXPECT_TRUE(e.cx == 1 && e.cy == 1) << e.cx << "," << e.cy;
    ASSERT_TRUE(GetViewportExtEx(dc, &e));
    EXPECT_TRUE(e.cx == 1 && e.cy == 1) << e.cx << "," << e.cy;
    ASSERT_TRUE(GetWindowOrgEx(dc, &o));
    EXPECT_TRUE(o.x == 0 && o.y == 0);
    ASSERT_TRUE(GetViewportOrgEx(dc, &o));
    EXPECT_TRUE(o.x == 0 && o.y == 0);
}

}  // namespace

// GDI works out each mode's extents; the record takes them and the device context
// goes back to the identity. Converting with the record then matches GDI in that mode.
TEST(CGIMapping, SetMapModeTakesGdiExtentsForEachMode) {
    const int modes[] = {MM_TEXT,      MM_LOMETRIC, MM_HIMETRIC,  MM_LOENGLISH,
                         MM_HIENGLISH, MM_TWIPS,    MM_ISOTROPIC, MM_ANISOTROPIC};
    CGIContext *ctx = CGICreateCompatibleDC(nullptr);
    ASSERT_NE(ctx, nullptr);
    // Set once, before the loop: each mode change may replace the extents but has to leave these
    // origins alone.
    CGISetWindowOrg(ctx, 12, -34);
    CGISetViewportOrg(ctx, 56, 78);
    int previous = MM_ANISOTROPIC;
    for (int mode : modes) {
        SCOPED_TRACE(mode);
        // A fresh reference each round gets its extents from the mode alone, whereas ctx arrives
        // from the previous mode. Equal extents therefore show that nothing of the earlier mode
        // remains in the record.
        HDC ref = CreateCompatibleDC(nullptr);
        SetMapMode(ref, mode);
        SIZE we, ve;
        GetWindowExtEx(ref, &we);
        GetViewportExtEx(ref, &ve);
        EXPECT_EQ(CGISetMapMode(ctx, mode), previous);
        previous = mode;
        EXPECT_EQ(CGIGetMapMode(ctx), mode);
        EXPECT_TRUE(ctx->windowExtX == we.cx && ctx->windowExtY == we.cy);
        EXPECT_TRUE(ctx->viewportExtX == ve.cx && ctx->viewportExtY == ve.cy);
        EXPECT_TRUE(ctx->windowOrgX == 12 && ctx->windowOrgY == -34);
        EXPECT_TRUE(ctx->viewportOrgX == 56 && ctx->viewportOrgY == 78);
        ExpectIdentityDevice(ctx->hdc);

        SetWindowOrgEx(ref, 12, -34, nullptr);
        SetViewportOrgEx(ref, 56, 78, nullptr);
        Tally t;
        for (int i = -30; i <= 30; ++i) {
            POINT l = {i * 37, -i * 53}, gdi = l, ours;
            LPtoDP(ref, &gdi, 1);
            CGILPtoDP(ctx, &l, &ours, 1);
            // The exact mapping is built from the reference's extents, not from the record, so a
            // wrong record cannot confirm itself.
            AxisMap ax = {12, we.cx, 56, ve.cx}, ay = {-34, we.cy, 78, ve.cy};
            CheckCoordinate(ToDevice(ax, l.x), ours.x, gdi.x, t, "x", l.x);
            CheckCoordinate(ToDevice(ay, l.y), ours.y, gdi.y, t, "y", l.y);
            if (HasFatalFailure()) return;
        }
        DeleteDC(ref);
    }
    // A mode GDI refuses leaves everything as it was.
    SIZE before;
    CGIGetWindowExt(ctx, &before);
    // The loop ended with MM_ANISOTROPIC, so that mode and its extents are what has to survive the
    // refusal; 0 is the failure value, where a success returns the previous mode.
    EXPECT_EQ(CGISetMapMode(ctx, 99), 0);
    EXPECT_EQ(CGIGetMapMode(ctx), MM_ANISOTROPIC);
    SIZE after;
    CGIGetWindowExt(ctx, &after);
    EXPECT_TRUE(before.cx == after.cx && before.cy == after.cy);
    CGIDeleteDC(ctx);
}

// The hardware-viewport form leaves the owner's viewport in the device context and
// programs GDI's window with the intermediate space.
TEST(CGIMapping, HardwareViewportProgramsTheWindowOnly) {
    HDC dc = CreateCompatibleDC(nullptr);
    SetMapMode(dc, MM_ANISOTROPIC);
    // Distinct values on the window and the viewport side, so the checks after attaching can tell
    // which were moved into the record and reset to the identity, and which were left in the
    // device context.
    SetWindowExtEx(dc, 7, 9, nullptr);
    SetWindowOrgEx(dc, 3, 4, nullptr);
    SetViewportExtEx(dc, 400, -300, nullptr);
    SetViewportOrgEx(dc, 11, 22, nullptr);
    CGIContext *ctx = CGIAttachDCHardwareViewport(dc);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->hardwareViewport, 1);
    EXPECT_EQ(CGIGetMapMode(ctx), MM_ANISOTROPIC);
    EXPECT_TRUE(ctx->windowExtX == 7 && ctx->windowExtY == 9 && ctx->windowOrgX == 3 && ctx->windowOrgY == 4);
    SIZE e;
    POINT o;
    GetWindowExtEx(dc, &e);
    EXPECT_TRUE(e.cx == 1 && e.cy == 1);
    GetWindowOrgEx(dc, &o);
    EXPECT_TRUE(o.x == 0 && o.y == 0);
    GetViewportExtEx(dc, &e);
    EXPECT_TRUE(e.cx == 400 && e.cy == -300);
    GetViewportOrgEx(dc, &o);
    EXPECT_TRUE(o.x == 11 && o.y == 22);

    // Its caller's sequence: the mode reads the owner's viewport extent into the record.
    EXPECT_EQ(CGISetMapMode(ctx, MM_ANISOTROPIC), MM_ANISOTROPIC);
    EXPECT_TRUE(ctx->viewportExtX == 400 && ctx->viewportExtY == -300);
    GetViewportExtEx(dc, &e);
    EXPECT_TRUE(e.cx == 400 && e.cy == -300);
    GetViewportOrgEx(dc, &o);
    EXPECT_TRUE(o.x == 11 && o.y == 22);
    CGISetWindowOrg(ctx, 0, 0);
    CGISetViewportOrg(ctx, 5, 5);

    struct Case {
        // Window extents and the intermediate space expected for them. The results fit magnitudes
        // divided by 846, shrunk together if the larger passes 16000, and never below 1. For -846
        // * 20000 and 846 * 40000 that is 20000 and 40000, shrunk to 8000 and 16000; the signs are
        // dropped.
        const char *label;
        int cx, cy, gx, gy;
    } cases[] = {
        {"one unit each", 1000, -1000, 1, 1},
        {"x just beyond the range", 846 * 16001, 846, 16000, 1},
        {"a 2 by 1 metre page", 20000000, -10000000, 16000, 8000},
        {"within the range", 846 * 300, -846 * 200, 300, 200},
        {"negative x, larger y", -846 * 20000, 846 * 40000, 8000, 16000},
        {"below one unit", 500, -845, 1, 1},
        {"extreme ratio", 2147483647, 846, 16000, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Moved off zero before each case, so that the zeros found below must come from
        // CGISetWindowExt itself.
        CGISetViewportOrg(ctx, 5, 5);
        SIZE old;
        EXPECT_EQ(CGISetWindowExt(ctx, c.cx, c.cy, &old), 1);
        EXPECT_TRUE(ctx->windowExtX == c.cx && ctx->windowExtY == c.cy);
        // The record's viewport and GDI's window have to be the same space, because the two
        // mappings follow one another. On the 2 by 1 metre page logical x = 10000000 becomes 8000
        // in the record, and GDI turns that into 8000 * 400 / 16000 + 11 = 211.
        EXPECT_EQ(ctx->viewportExtX, c.gx);
        EXPECT_EQ(ctx->viewportExtY, c.gy);
        EXPECT_TRUE(ctx->viewportOrgX == 0 && ctx->viewportOrgY == 0);
        GetWindowExtEx(dc, &e);
        EXPECT_TRUE(e.cx == c.gx && e.cy == c.gy) << e.cx << "," << e.cy;
        GetWindowOrgEx(dc, &o);
        EXPECT_TRUE(o.x == 0 && o.y == 0);
        GetViewportExtEx(dc, &e);
        EXPECT_TRUE(e.cx == 400 && e.cy == -300);
    }
    // A later mode change sets GDI's window back to (1, 1) and keeps the owner's viewport.
    CGISetMapMode(ctx, MM_ANISOTROPIC);
    GetWindowExtEx(dc, &e);
    EXPECT_TRUE(e.cx == 1 && e.cy == 1);
    GetViewportExtEx(dc, &e);
    EXPECT_TRUE(e.cx == 400 && e.cy == -300);
    // Detaching ends the context and hands the device context back, so the test still has to
    // delete it.
    EXPECT_EQ(CGIDetachDC(ctx), dc);
    DeleteDC(dc);
}

// Attaching moves all eight mapping values and the mode from the device context into the record.
// Detaching does not put them back: the device context keeps the identity, and an owner who wants
// the old mapping has to set it again.
TEST(CGIMapping, AttachTakesOverTheMappingAndLeavesTheIdentity) {
    HDC dc = CreateCompatibleDC(nullptr);
    const Mapping m = {"attached", {-20, 300, 7, 64}, {40, -200, 90, 48}, 0, 1};
    SetGdiMapping(dc, m);
    CGIContext *ctx = CGIAttachDC(dc);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->hdc, dc);
    EXPECT_EQ(ctx->hardwareViewport, 0);
    EXPECT_EQ(ctx->saveTop, -1);
    EXPECT_EQ(ctx->saveStack, nullptr);
    EXPECT_EQ(CGIGetMapMode(ctx), MM_ANISOTROPIC);
    EXPECT_TRUE(ctx->windowOrgX == -20 && ctx->windowExtX == 300 && ctx->viewportOrgX == 7 &&
                ctx->viewportExtX == 64);
    EXPECT_TRUE(ctx->windowOrgY == 40 && ctx->windowExtY == -200 && ctx->viewportOrgY == 90 &&
                ctx->viewportExtY == 48);
    ExpectIdentityDevice(dc);
    EXPECT_EQ(CGIDetachDC(ctx), dc);
    ExpectIdentityDevice(dc);

    // A metric mode: the record reproduces the device context's own mapping.
    HDC twin = CreateCompatibleDC(nullptr);
    // Attaching takes the mapping out of dc, so twin keeps the same one inside GDI as the
    // reference. The viewport origins are 0 on both, in dc because of the first attach, which is
    // why the axes below use 0 for them.
    SetMapMode(dc, MM_LOMETRIC);
    SetMapMode(twin, MM_LOMETRIC);
    SetWindowOrgEx(dc, 100, 200, nullptr);
    SetWindowOrgEx(twin, 100, 200, nullptr);
    ctx = CGIAttachDC(dc);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(CGIGetMapMode(ctx), MM_LOMETRIC);
    SIZE we, ve;
    GetWindowExtEx(twin, &we);
    GetViewportExtEx(twin, &ve);
    const AxisMap ax = {100, we.cx, 0, ve.cx}, ay = {200, we.cy, 0, ve.cy};
    Tally t;
    for (int i = -20; i <= 20; ++i) {
        POINT l = {i * 123 + 1, i * 77 - 3}, gdi = l, ours;
        LPtoDP(twin, &gdi, 1);
        CGILPtoDP(ctx, &l, &ours, 1);
        CheckCoordinate(ToDevice(ax, l.x), ours.x, gdi.x, t, "x", l.x);
        CheckCoordinate(ToDevice(ay, l.y), ours.y, gdi.y, t, "y", l.y);
        if (HasFatalFailure()) return;
    }
    CGIDetachDC(ctx);
    DeleteDC(twin);
    DeleteDC(dc);
    EXPECT_EQ(CGIAttachDC(nullptr), nullptr);
    EXPECT_EQ(CGIAttachDCHardwareViewport(nullptr), nullptr);
}

namespace {

// STATIC is a class the system registers itself, so no window class is needed. Without WS_VISIBLE
// the window stays hidden. The caller has to destroy it.
HWND MakeWindow() {
    return CreateWindowExA(0, "STATIC", "cgi", WS_POPUP, 0, 0, 120, 80, nullptr, nullptr,
                           GetModuleHandleA(nullptr), nullptr);
}

}  // namespace

// Each way of making a context is paired with its own ending: CGIGetDC with CGIReleaseDC and the
// same window, CGIBeginPaint with CGIEndPaint and the same PAINTSTRUCT, and the created ones with
// CGIDeleteDC.
TEST(CGIMapping, MakingAndEndingContexts) {
    HWND hwnd = MakeWindow();
    ASSERT_NE(hwnd, nullptr);
    {
        SCOPED_TRACE("window");
        CGIContext *ctx = CGIGetDC(hwnd);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(CGIGetMapMode(ctx), MM_ANISOTROPIC);
        EXPECT_EQ(ctx->saveTop, -1);
        EXPECT_EQ(ctx->hardwareViewport, 0);
        ExpectIdentityDevice(ctx->hdc);
        EXPECT_EQ(CGIReleaseDC(hwnd, ctx), 1);
    }
    {
        SCOPED_TRACE("painting");
        PAINTSTRUCT ps;
        CGIContext *ctx = CGIBeginPaint(hwnd, &ps);
        ASSERT_NE(ctx, nullptr);
        EXPECT_EQ(ctx->hdc, ps.hdc);
        // The record says MM_TEXT here, whereas CGIGetDC gave MM_ANISOTROPIC for the same window;
        // the device context below is at the identity in both cases.
        EXPECT_EQ(CGIGetMapMode(ctx), MM_TEXT);
        ExpectIdentityDevice(ctx->hdc);
        CGIEndPaint(hwnd, &ps, ctx);
    }
    {
        SCOPED_TRACE("screen, display, information and compatible contexts");
        CGIContext *screen = CGIGetDC(nullptr);
        ASSERT_NE(screen, nullptr);
        CGIContext *display = CGICreateDC("DISPLAY", nullptr, nullptr, nullptr);
        ASSERT_NE(display, nullptr);
        ExpectIdentityDevice(display->hdc);
        CGIContext *info = CGICreateIC("DISPLAY", nullptr, nullptr, nullptr);
        ASSERT_NE(info, nullptr);
        // An information context cannot be drawn on, but it does answer questions about the
        // device, so that is what is tried.
        EXPECT_GT(GetDeviceCaps(info->hdc, LOGPIXELSX), 0);
        CGIContext *mem = CGICreateCompatibleDC(display);
        ASSERT_NE(mem, nullptr);
        EXPECT_EQ(GetObjectType(mem->hdc), DWORD(OBJ_MEMDC));
        ExpectIdentityDevice(mem->hdc);
        EXPECT_EQ(CGIDeleteDC(mem), 1);
        EXPECT_EQ(CGIDeleteDC(info), 1);
        EXPECT_EQ(CGIDeleteDC(display), 1);
        EXPECT_EQ(CGIReleaseDC(nullptr, screen), 1);
    }
    // When GDI cannot make the device context the caller gets null, not a context without a
    // device.
    EXPECT_EQ(CGICreateDC("NO SUCH DRIVER", "nothing", nullptr, nullptr), nullptr);
    EXPECT_EQ(CGICreateIC("NO SUCH DRIVER", "nothing", nullptr, nullptr), nullptr);
    DestroyWindow(hwnd);
}

namespace {

// The last argument carries the address of the caller's vector. Returning nonzero keeps the
// enumeration going; 0 would end it after the first record.
int CALLBACK CollectEmfType(HDC, HANDLETABLE *, const ENHMETARECORD *rec, int, LPARAM p) {
    reinterpret_cast<std::vector<DWORD> *>(p)->push_back(rec->iType);
    return 1;
}

// The same for the old format, whose records are identified by a 16-bit function number instead of
// a 32-bit type.
int CALLBACK CollectWmfFunction(HDC, HANDLETABLE *, METARECORD *rec, int, LPARAM p) {
    reinterpret_cast<std::vector<WORD> *>(p)->push_back(rec->rdFunction);
    return 1;
}

// Record types of an enhanced metafile, in order.
std::vector<DWORD> EmfTypes(HENHMETAFILE emf) {
    std::vector<DWORD> types;
    // No device context or rectangle is needed, because the callback reads the records and never
    // plays them. The enumeration finishes before the call returns, so the local vector outlives
    // its use.
    EnumEnhMetaFile(nullptr, emf, CollectEmfType, &types, nullptr);
    return types;
}

}  // namespace

// A metafile records the window side only; the player owns the viewport. Setting
// origins and extents afterwards is the record's business alone.
TEST(CGIMapping, MetafileContextsRecordOnlyTheWindowSide) {
    CGIContext *ctx = CGICreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->hardwareViewport, 0);
    EXPECT_EQ(CGIGetMapMode(ctx), MM_ANISOTROPIC);
    // None of these six calls may add a record. The expected list below holds just the mode,
    // window origin and window extent from making the context, between header and end.
    CGISetWindowOrg(ctx, 10, 10);
    CGIOffsetWindowOrg(ctx, 1, 1);
    CGISetWindowExt(ctx, 100, -100);
    CGISetViewportOrg(ctx, 5, 5);
    CGISetViewportExt(ctx, 10, 10);
    CGIScaleViewportExt(ctx, 2, 1, 2, 1);
    // Closing needs the bare device context, so the CGI context is detached first.
    // CloseEnhMetaFile then ends the device context and returns the metafile, which is deleted
    // separately.
    HENHMETAFILE emf = CloseEnhMetaFile(CGIDetachDC(ctx));
    ASSERT_NE(emf, nullptr);
    std::vector<DWORD> types = EmfTypes(emf);
    DeleteEnhMetaFile(emf);
    const std::vector<DWORD> expected = {EMR_HEADER, EMR_SETMAPMODE, EMR_SETWINDOWORGEX, EMR_SETWINDOWEXTEX,
                                         EMR_EOF};
    EXPECT_EQ(types, expected);

    // The old format, hardware-viewport form.
    ctx = CGICreateMetaFile(nullptr);
    ASSERT_NE(ctx, nullptr);
    EXPECT_EQ(ctx->hardwareViewport, 1);
    EXPECT_TRUE(ctx->windowExtX == 1 && ctx->viewportExtX == 1 && ctx->windowOrgX == 0 &&
                ctx->viewportOrgX == 0);
    CGISetViewportOrg(ctx, 5, 5);
    HMETAFILE wmf = CloseMetaFile(CGIDetachDC(ctx));
    ASSERT_NE(wmf, nullptr);
    std::vector<WORD> functions;
    EnumMetaFile(nullptr, wmf, CollectWmfFunction, reinterpret_cast<LPARAM>(&functions));
    DeleteMetaFile(wmf);
    // Again only mode, window origin and window extent: the viewport origin set above stays in the
    // record. Unlike the enhanced list, this one has no header or end entry.
    const std::vector<WORD> expectedWmf = {META_SETMAPMODE, META_SETWINDOWORG, META_SETWINDOWEXT};
    EXPECT_EQ(functions, expectedWmf);
}

namespace {

// The part of a context that saving and restoring must reproduce. The current position is left out
// on purpose, as it is expected to survive a restore.
struct Snapshot {
    int mode;
    SIZE we, ve;
    POINT wo, vo;
};

// Reads through the CGI getters and so takes the record's values, not the device context's, which
// stay at the identity.
Snapshot Take(CGIContext *ctx) {
    Snapshot s;
    s.mode = CGIGetMapMode(ctx);
    CGIGetWindowExt(ctx, &s.we);
    CGIGetViewportExt(ctx, &s.ve);
    CGIGetWindowOrg(ctx, &s.wo);
    CGIGetViewportOrg(ctx, &s.vo);
    return s;
}

bool Same(const Snapshot &a, const Snapshot &b) {
    return a.mode == b.mode && a.we.cx == b.we.cx && a.we.cy == b.we.cy && a.ve.cx == b.ve.cx &&
           a.ve.cy == b.ve.cy && a.wo.x == b.wo.x && a.wo.y == b.wo.y && a.vo.x == b.vo.x && a.vo.y == b.vo.y;
}

// Makes each saved state different.
void Vary(CGIContext *ctx, int i) {
    // For i = 3 this gives origins (3, -3) and (9, 12) and extents (103, 203) and (13, -13). The
    // mode is not changed, and no extent is zero for the values of i used here.
    CGISetWindowOrg(ctx, i, -i);
    CGISetWindowExt(ctx, 100 + i, 200 + i);
    CGISetViewportOrg(ctx, 3 * i, 4 * i);
    CGISetViewportExt(ctx, 10 + i, -10 - i);
}

}  // namespace

TEST(CGIMapping, SaveStackHoldsTenLevels) {
    CGIContext *ctx = CGICreateCompatibleDC(nullptr);
    ASSERT_NE(ctx, nullptr);
    // SaveDC returns the level it has just made, and restoring at once undoes it, so the pair
    // measures how deep GDI's own save stack is without changing it. The same probe is repeated
    // below.
    int deviceLevel = SaveDC(ctx->hdc);
    RestoreDC(ctx->hdc, -1);
    std::vector<Snapshot> states;
    for (int i = 1; i <= 10; ++i) {
        Vary(ctx, i);
        states.push_back(Take(ctx));
        // Levels count from 1, while saveTop is an index from 0 and -1 when empty. Level i is
        // therefore kept in states[i - 1].
        EXPECT_EQ(CGISaveDC(ctx), i);
        EXPECT_EQ(ctx->saveTop, i - 1);
    }
    // Makes the current state differ from the tenth save, so that the restore below has something
    // to bring back.
    Vary(ctx, 11);
    int gdiLevelsBefore = SaveDC(ctx->hdc);
    RestoreDC(ctx->hdc, -1);
    EXPECT_EQ(CGISaveDC(ctx), 0) << "an eleventh save";
    EXPECT_EQ(ctx->saveTop, 9);
    int gdiLevelsAfter = SaveDC(ctx->hdc);
    RestoreDC(ctx->hdc, -1);
    EXPECT_EQ(gdiLevelsBefore, gdiLevelsAfter) << "the refused save leaves no device save behind";

    // The current position and the flag are not part of the saved state.
    ctx->curX = 77;
    EXPECT_EQ(CGIRestoreDC(ctx, -1), 1);
    EXPECT_TRUE(Same(Take(ctx), states[9]));
    EXPECT_EQ(ctx->curX, 77);
    EXPECT_EQ(ctx->saveTop, 8);
    // Nine saves are left, so valid arguments are 1 to 9 and -1 to -9. The refusals cover 0, one
    // step too far on either side and both ends of the int range, of which INT32_MIN has no
    // positive counterpart in 32 bits.
    EXPECT_EQ(CGIRestoreDC(ctx, 10), 0) << "level 10 is gone";
    EXPECT_EQ(CGIRestoreDC(ctx, 0), 0);
    EXPECT_EQ(CGIRestoreDC(ctx, -10), 0);
    EXPECT_EQ(CGIRestoreDC(ctx, INT32_MIN), 0);
    EXPECT_EQ(CGIRestoreDC(ctx, INT32_MAX), 0);
    EXPECT_EQ(ctx->saveTop, 8);

    // Counted back from the top: of nine saves -1 is the ninth and -3 the seventh, held in
    // states[6]. Restoring a level also drops it and those above it, leaving six, so saveTop is 5.
    EXPECT_EQ(CGIRestoreDC(ctx, -3), 1);  // the seventh save
    EXPECT_TRUE(Same(Take(ctx), states[6]));
    EXPECT_EQ(ctx->saveTop, 5);
    EXPECT_EQ(CGIRestoreDC(ctx, 3), 1);
    EXPECT_TRUE(Same(Take(ctx), states[2]));
    EXPECT_EQ(ctx->saveTop, 1);
    EXPECT_EQ(CGIRestoreDC(ctx, 1), 1);
    EXPECT_TRUE(Same(Take(ctx), states[0]));
    // Restoring level 1 empties the stack, which also releases its storage, leaving the context as
    // it was before the first save.
    EXPECT_EQ(ctx->saveStack, nullptr);
    EXPECT_EQ(ctx->saveTop, -1);
    EXPECT_EQ(CGIRestoreDC(ctx, -1), 0);
    int deviceLevelAfter = SaveDC(ctx->hdc);
    RestoreDC(ctx->hdc, -1);
    EXPECT_EQ(deviceLevelAfter, deviceLevel) << "every device save was undone";

    // The stack starts anew, and outstanding saves go with the context.
    EXPECT_EQ(CGISaveDC(ctx), 1);
    EXPECT_EQ(CGISaveDC(ctx), 2);
    CGIDeleteDC(ctx);
}

// Goes back over several levels in one call. Level 1 holds Vary 5, levels 2 and 3 hold Vary 20 and
// 21, and the current state is Vary 22, so a restore that stopped one level short would be
// noticed.
TEST(CGIMapping, RestoringTheFirstOfThreeSaves) {
    CGIContext *ctx = CGICreateCompatibleDC(nullptr);
    ASSERT_NE(ctx, nullptr);
    Vary(ctx, 5);
    Snapshot first = Take(ctx);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(CGISaveDC(ctx), i + 1);
        Vary(ctx, 20 + i);
    }
    // Vary leaves the mode alone, so this is what makes the restore bring back a different mode as
    // well.
    CGISetMapMode(ctx, MM_LOMETRIC);
    EXPECT_EQ(CGIRestoreDC(ctx, 1), 1);
    EXPECT_TRUE(Same(Take(ctx), first));
    EXPECT_EQ(ctx->saveStack, nullptr);
    EXPECT_EQ(CGIRestoreDC(ctx, -1), 0);
    ExpectIdentityDevice(ctx->hdc);
    CGIDeleteDC(ctx);
}

// The fixed answers of a device context (technology, raster capabilities, palette size,
// object type) are its own, for contexts of different kinds asked in turn; they are
// kept only while a context wraps it: after the last one ends and the device context is
// deleted, GDI's answer for the dead handle comes back, not the kept one.
TEST(CGIMapping, FixedDeviceAnswersAreKeptWhileAContextWrapsTheDevice) {
    HDC memory = CreateCompatibleDC(nullptr);
    ASSERT_NE(memory, nullptr);
    // The last two contexts wrap the same device context, to show that what is kept for it lasts
    // until the second of them has ended.
    struct Case {
        const char *label;
        CGIContext *ctx;
    } cases[] = {{"compatible", CGICreateCompatibleDC(nullptr)},
                 {"enhanced metafile", CGICreateEnhMetaFile(nullptr, nullptr, nullptr, nullptr)},
                 {"old metafile", CGICreateMetaFile(nullptr)},
                 {"attached", CGIAttachDC(memory)},
                 {"attached again", CGIAttachDC(memory)}};
    const int indexes[] = {TECHNOLOGY, RASTERCAPS, SIZEPALETTE, HORZRES, BITSPIXEL};
    // The second round asks again after the other devices have been asked in between, so an answer
    // kept for one device and given for another would show.
    for (int round = 0; round < 2; ++round) {
        for (const Case &c : cases) {
            ASSERT_NE(c.ctx, nullptr) << c.label;
            for (int index : indexes)
                EXPECT_EQ(CGIFixedDeviceCaps(c.ctx->hdc, index), GetDeviceCaps(c.ctx->hdc, index))
                    << c.label << ", index " << index << ", round " << round;
            EXPECT_EQ(CGIDeviceObjectType(c.ctx->hdc), GetObjectType(c.ctx->hdc)) << c.label << ", round " << round;
        }
    }
    EXPECT_EQ(CGIDeviceObjectType(cases[1].ctx->hdc), static_cast<DWORD>(OBJ_ENHMETADC));
    EXPECT_EQ(CGIDeviceObjectType(cases[2].ctx->hdc), static_cast<DWORD>(OBJ_METADC));
    EXPECT_EQ(CGIDeviceObjectType(memory), static_cast<DWORD>(OBJ_MEMDC));

    // One of two contexts on the memory DC ends: the other still wraps it.
    EXPECT_EQ(CGIDetachDC(cases[3].ctx), memory);
    // The handle is still alive and still wrapped by the last context, so the answer must agree
    // with GDI as before.
    EXPECT_EQ(CGIFixedDeviceCaps(memory, TECHNOLOGY), GetDeviceCaps(memory, TECHNOLOGY));
    EXPECT_EQ(CGIDetachDC(cases[4].ctx), memory);
    DeleteDC(memory);
    EXPECT_EQ(CGIFixedDeviceCaps(memory, TECHNOLOGY), GetDeviceCaps(memory, TECHNOLOGY)) << "a deleted DC";
    EXPECT_EQ(CGIDeviceObjectType(memory), GetObjectType(memory)) << "a deleted DC";
    // The handle is copied out first, because the context may not be read once CGIDeleteDC has
    // ended it.
    HDC compatible = cases[0].ctx->hdc;
    CGIDeleteDC(cases[0].ctx);
    EXPECT_EQ(CGIDeviceObjectType(compatible), 0u) << "a DC deleted with its context";
    // Metafile contexts end in three steps: detach to get the device context, close it to get the
    // metafile, then delete the metafile.
    DeleteEnhMetaFile(CloseEnhMetaFile(CGIDetachDC(cases[1].ctx)));
    DeleteMetaFile(CloseMetaFile(CGIDetachDC(cases[2].ctx)));
}
