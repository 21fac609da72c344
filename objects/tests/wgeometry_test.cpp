// The transform, the path and the polygon geometries. Besides the direct cases, the
// test writes what it computed on a grid to results.txt; geometry_ref.py recomputes it
// with a port of the formulas (numpy) and compares.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "objects/wgeopoly.h"
#include "objects/wtransform.h"

namespace {

// Compares geometry results exactly where it can and leaves the rest to an outside port. The
// direct tests pin rounding, limits and return values of transforms, paths and shapes. The two
// grid tests write their inputs and results as text lines to one shared results stream, with
// doubles as raw bit patterns so that no decimal rounding hides a difference. A seeded generator
// supplies the grid inputs, and the last test sends shapes through an archive and compares the
// paths built before and after.
std::string Hex(double v) {
    uint64_t bits;
    std::memcpy(&bits, &v, 8);
    char buf[20];
    std::snprintf(buf, sizeof buf, "%016" PRIx64, bits);
    return buf;
}

std::string Values(const WTransform2D &t) {
    return Hex(t.a) + " " + Hex(t.b) + " " + Hex(t.tx) + " " + Hex(t.c) + " " + Hex(t.d) + " " + Hex(t.ty);
}

// Starts from a fixed seed and wraps modulo 2^32 through unsigned arithmetic, so a fresh instance
// repeats the same sequence in every run.
struct Lcg {
    uint32_t s = 12345;
    uint32_t Next() { return s = s * 1664525u + 1013904223u; }
    // Both ends are included. The width hi - lo + 1 is computed in signed 32 bits and must fit:
    // -400000000 to 400000000 gives 800000001, which does.
    int32_t Range(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
    // Dropping the low 8 bits leaves 24, and dividing by 2^24 is exact in a double, so the result
    // lies in [0, 1) and never reaches 1.
    double Unit() { return (Next() >> 8) / 16777216.0; }
};

std::string PathLine(const WGeoPath &p) {
    std::string s = std::to_string(p.GetCount());
    for (int i = 0; i < p.GetCount(); ++i)
        s += " " + std::to_string(p.GetPoints()[i].x) + " " + std::to_string(p.GetPoints()[i].y) + " " +
             std::to_string(p.GetNodes()[i]);
    return s;
}

// The stream is opened once, on the first call, in a mode that empties the file. Both grid tests
// must therefore run in one process for their lines to end up together. fopen creates no
// directories, so a missing folder yields null, which the callers assert against.
FILE *Results() {
    static FILE *f = [] {
        const char *binary = std::getenv("NORVA_BINARY_DIR");
        const std::string path = std::string(binary != nullptr ? binary : ".") + "/testwork/wgeometry_test/results.txt";
        return std::fopen(path.c_str(), "w");
    }();
    return f;
}

// ---- transform ----

TEST(Transform, WholeTurnsAreBitForBitNoOps) {
    WTransform2D t(1.5, -0.25, 7, 0.125, 2, -3);
    const WTransform2D before = t;
    // Angles are in tenths of a degree, so these are whole turns, both ways. The same matrix goes
    // through them all, and any drift would add up.
    for (int angle : {0, 3600, -3600, 7200, -36000}) {
        t.Rotate(angle);
        t.RotateAbout(angle, 55, -9);
        // Comparing bytes also catches a sine that comes out as a tiny residue instead of zero. It
        // relies on the six coefficients lying next to each other in memory, starting with a.
        EXPECT_EQ(std::memcmp(&t.a, &before.a, 6 * sizeof(double)), 0) << angle;
    }
    WTransform2D r;
    r.Rotate(900);
    POINT p = {1, 0};
    r.TransformPoints(&p, 1);
    // The cosine of a quarter turn is usually not exactly zero in floating point; rounding to
    // whole units must remove the rest.
    EXPECT_EQ(p.x, 0);
    EXPECT_EQ(p.y, 1);
    WTransform2D s(2, 0.5, 1, 0.25, 3, 2);
    const WTransform2D s0 = s;
    s.ScaleAbout(1.0f, 1.0f, 100, 200);
    // Only the four linear coefficients are compared here; the translation is not covered by this
    // case.
    EXPECT_EQ(s.a, s0.a);
    EXPECT_EQ(s.b, s0.b);
    EXPECT_EQ(s.c, s0.c);
    EXPECT_EQ(s.d, s0.d);
}

TEST(Transform, IdentityAlignmentInversionAndRounding) {
    WTransform2D id;
    EXPECT_TRUE(id.IsIdentity());
    // In C++ -0.0 == 0.0 is true, so a plain comparison of the coefficients would accept this
    // matrix. IsIdentity has to tell the sign apart.
    WTransform2D negZero(1, -0.0, 0, 0, 1, 0);
    EXPECT_FALSE(negZero.IsIdentity()) << "a negative zero is not the identity";
    // The tolerance includes 0.001 itself; 0.0011 is already outside it.
    EXPECT_TRUE(WTransform2D(1, 0.001, 0, 0, 1, 0).IsAxisAligned());
    EXPECT_FALSE(WTransform2D(1, 0.0011, 0, 0, 1, 0).IsAxisAligned());

    WTransform2D tiny;
    tiny.ScaleAbout(0.00005f, 0.00005f, 0, 0);
    EXPECT_FALSE(tiny.Invert());
    // A failed inversion overwrites the matrix with zeros, so a caller that still needs the old
    // values must keep a copy.
    for (double v : {tiny.a, tiny.b, tiny.tx, tiny.c, tiny.d, tiny.ty}) EXPECT_EQ(v, 0.0);
    WTransform2D unit;
    EXPECT_TRUE(unit.Invert());
    EXPECT_TRUE(unit.IsIdentity());

    struct {
        double x, want;
    } cases[] = {{2.5, 3}, {-2.5, -3}, {0.4, 0}, {-0.4, 0}, {1e12, INT32_MAX}, {-1e12, INT32_MIN}, {NAN, 0}};
    // With the point (1, 0) the x coefficient itself gets rounded: ties go away from zero, values
    // out of range stop at the 32-bit limits, and NaN becomes 0.
    for (const auto &c : cases) {
        WTransform2D t(c.x, 0, 0, 0, 1, 0);
        POINT p = {1, 0};
        t.TransformPoints(&p, 1);
        EXPECT_EQ(p.x, static_cast<LONG>(c.want)) << c.x;
    }
    // The second point shows a near miss: 1000 + 2147483000 = 2147484000 exceeds INT32_MAX by only
    // 353.
    WTransform2D over(1, 0, 2147483000.0, 0, 1, -2147483000.0);
    POINT edge[2] = {{INT32_MAX, INT32_MIN}, {1000, -1000}};
    over.TransformPoints(edge, 2);
    EXPECT_EQ(edge[0].x, INT32_MAX) << "saturates instead of wrapping";
    EXPECT_EQ(edge[0].y, INT32_MIN);
    EXPECT_EQ(edge[1].x, INT32_MAX);
}

TEST(Transform, GridForThePort) {
    FILE *out = Results();
    ASSERT_NE(out, nullptr);
    Lcg rng;
    const int angles[] = {1, 7, 450, 900, -900, 1800, 2700, 3599, -1234, 4500};
    for (int k = 0; k < 400; ++k) {
        // C++ leaves the order in which these arguments are evaluated open, so another compiler
        // may hand the draws to other coefficients. The comparison does not depend on it, because
        // the line written below carries its inputs.
        const WTransform2D base(rng.Unit() * 4 - 2, rng.Unit() * 4 - 2, rng.Range(-50000, 50000), rng.Unit() * 4 - 2,
                                rng.Unit() * 4 - 2, rng.Range(-50000, 50000));
        // Each base angle shifts by a tenth of a degree every ten rounds. For example, k = 17
        // gives 3599 + 1 = 3600, exactly a whole turn.
        const int angle = angles[k % 10] + (k / 10);
        const int32_t cx = rng.Range(-1000, 1000), cy = rng.Range(-1000, 1000);
        // Factors run from -1 up to just below 2, so mirroring and shrinking are covered. Hex
        // widens the float to a double without loss, so the port sees the same value.
        const float sx = static_cast<float>(rng.Unit() * 3 - 1), sy = static_cast<float>(rng.Unit() * 3 - 1);
        const int ax = rng.Range(-800, 800), ay = rng.Range(-800, 800);
        // Every operation starts from its own copy of base, so one result cannot disturb the next.
        WTransform2D r = base, ra = base, s = base, k2 = base, m = base, inv = base;
        r.Rotate(angle);
        ra.RotateAbout(angle, cx, cy);
        s.ScaleAbout(sx, sy, cx, cy);
        k2.Skew(ax, ay, cx, cy);
        const WTransform2D other(rng.Unit() * 2 - 1, rng.Unit() * 2 - 1, rng.Range(-99, 99), rng.Unit() * 2 - 1,
                                 rng.Unit() * 2 - 1, rng.Range(-99, 99));
        m.Multiply(other);
        const int ok = inv.Invert() ? 1 : 0;
        // Inputs stand before the first bar and results after it, one group per operation. The
        // port reads these lines, so a change of order here needs the same change there.
        std::fprintf(out, "T %s %d %d %d %s %s %d %d %s %s | %s | %s | %s | %s | %s | %d %s\n", Values(base).c_str(),
                     angle, cx, cy, Hex(sx).c_str(), Hex(sy).c_str(), ax, ay, Values(other).c_str(), "-",
                     Values(r).c_str(), Values(ra).c_str(), Values(s).c_str(), Values(k2).c_str(), Values(m).c_str(),
                     ok, Values(inv).c_str());
        POINT pts[4] = {{rng.Range(-100000, 100000), rng.Range(-100000, 100000)}, {0, 0}, {1, -1},
                        {rng.Range(-5, 5), rng.Range(-5, 5)}};
        POINT mapped[4];
        // TransformPoints works in place; the copy keeps the inputs for the output line.
        std::memcpy(mapped, pts, sizeof pts);
        base.TransformPoints(mapped, 4);
        std::fprintf(out, "P %s", Values(base).c_str());
        for (int i = 0; i < 4; ++i) std::fprintf(out, " %ld %ld %ld %ld", pts[i].x, pts[i].y, mapped[i].x, mapped[i].y);
        std::fprintf(out, "\n");
    }
    // Halves: 2.5 and its neighbours.
    for (int i = -12; i <= 12; ++i) {
        // Factors of 0.5 and 0.25 are exact in binary, so the ties are real ones: i = 5 gives x =
        // 2.5 and i = 10 gives y = 2.5. Only the rounding rule can make a difference.
        WTransform2D t(0.5, 0, 0, 0, 0.25, 0);
        POINT p = {i, i};
        t.TransformPoints(&p, 1);
        std::fprintf(out, "P %s %d %d %ld %ld\n", Values(t).c_str(), i, i, p.x, p.y);
    }
    std::fflush(out);
}

// ---- path ----

TEST(Path, BoundsRules) {
    WGeoPath a;
    a.MoveTo(100, 100);
    a.LineTo(200, 300);
    EXPECT_EQ(a.GetBounds().left, 100);
    EXPECT_EQ(a.GetBounds().top, 300);
    EXPECT_EQ(a.GetBounds().right, 200);
    EXPECT_EQ(a.GetBounds().bottom, 100);
    WGeoPath b;
    b.MoveTo(40000, 40000);
    b.LineTo(50000, 50000);
    EXPECT_EQ(b.GetBounds().left, 32000) << "appending never shrinks below the start";
    EXPECT_EQ(b.GetBounds().bottom, 32000);
    // Recalculating drops the initial 32000 limit and takes the extremes from the points alone.
    b.RecalcBounds();
    EXPECT_EQ(b.GetBounds().left, 40000);
    EXPECT_EQ(b.GetBounds().bottom, 40000);
    WGeoPath empty;
    empty.RecalcBounds();
    // An empty path ends with left above right and bottom above top. Check the count before taking
    // a width, since right - left would overflow here.
    EXPECT_EQ(empty.GetBounds().left, INT32_MAX);
    EXPECT_EQ(empty.GetBounds().top, INT32_MIN);
    EXPECT_EQ(empty.GetBounds().right, INT32_MIN);
    EXPECT_EQ(empty.GetBounds().bottom, INT32_MAX);
}

TEST(Path, FiguresCloseExtractAndGrowth) {
    WGeoPath p(0);
    p.AddRect(RECT{0, 10, 10, 0});
    EXPECT_EQ(p.GetCount(), 5);
    EXPECT_EQ(p.GetNodes()[0], 0x0C);
    EXPECT_EQ(p.GetNodes()[4], 0x48);
    EXPECT_EQ(p.GetCapacity(), 32) << "grows by 32";
    p.MoveTo(20, 20);
    p.CurveTo(POINT{25, 30}, POINT{35, 30}, POINT{40, 20});
    EXPECT_EQ(p.CountFigures(), 2);
    int index = 0;
    std::vector<int> sizes;
    // ExtractFigure moves index on and returns null after the last figure. It hands out a new path
    // that the caller must delete, while the source keeps its nodes, as the checks on all nine
    // below show.
    while (WGeoPath *f = p.ExtractFigure(&index)) {
        sizes.push_back(f->GetCount());
        delete f;
    }
    EXPECT_EQ(sizes, (std::vector<int>{5, 4}));
    p.MarkEditableNodes();
    // The closed rectangle's first and last nodes keep the values they had before marking.
    const uint8_t want[] = {0x0C, 0x44, 0x44, 0x44, 0x48, 0x04, 0xD0, 0xD0, 0x94};
    for (int i = 0; i < 9; ++i) EXPECT_EQ(p.GetNodes()[i], want[i]) << i;

    WGeoPath rr(0);
    rr.AddRoundRect(RECT{0, 1000, 1000, 0}, 100);
    EXPECT_EQ(rr.GetCount(), 17);
    // For r = 100, 9r/20 is 45 and d is 55, so this node has x = 945.
    EXPECT_EQ(rr.GetPoints()[2].x, 1000 - 55) << "d = r - 9r/20";
}

TEST(Path, FitBetweenPutsTheMiddleHalfway) {
    // The second pair puts the middle at (300, 325). The third has equal ends, so the whole path
    // collapses into one point.
    const POINT cases[][2] = {{{0, 0}, {1000, 0}}, {{-300, 700}, {900, -50}}, {{5, 5}, {5, 5}}};
    for (const auto &c : cases) {
        WGeoPath t;
        t.MoveTo(0, 0);
        t.LineTo(0, 500);
        t.LineTo(0, 1000);
        ASSERT_EQ(t.FitBetween(c[0], c[1]), 1);
        EXPECT_NEAR(t.GetPoints()[1].x, (c[0].x + c[1].x) / 2.0, 1.0);
        EXPECT_NEAR(t.GetPoints()[1].y, (c[0].y + c[1].y) / 2.0, 1.0);
        EXPECT_NEAR(t.GetPoints()[2].x, c[1].x, 1.0);
        EXPECT_NEAR(t.GetPoints()[2].y, c[1].y, 1.0);
    }
    WGeoPath empty;
    EXPECT_EQ(empty.FitBetween(POINT{0, 0}, POINT{1, 1}), 0);
}

TEST(Path, WalkableNodeSequences) {
    // The top two bits tell the kinds of node apart: 0x00 starts a figure, 0x40 is a line, 0xC0 a
    // Bezier control and 0x80 the end of a Bezier segment. Bit 0x08 marks a closed figure and
    // belongs on its first and last node.
    struct {
        std::vector<uint8_t> nodes;
        bool ok;
    } cases[] = {
        {{}, true},
        {{0x0C, 0x44, 0x44, 0x48}, true},
        {{0x04, 0xD0, 0xD0, 0x94, 0x04, 0x44}, true},
        {{0x44, 0x44}, false},                // no figure start
        {{0x04, 0xD0, 0x94}, false},          // one control
        {{0x04, 0x94}, false},                // a Bezier end without controls
        {{0x04, 0xD0, 0xD0}, false},          // controls at the end
        {{0x0C, 0x44, 0x44}, false},          // closed start, open end
        {{0x04, 0x48, 0x44}, false},          // closed bit inside a figure
        {{0x0C}, false},                      // a closed figure of one node
        {{0x04, 0xD8, 0xD0, 0x94}, false},    // a closed control
    };
    for (const auto &c : cases)
        EXPECT_EQ(WGeoPath::IsWalkable(c.nodes.data(), static_cast<int>(c.nodes.size())), c.ok)
            << testing::PrintToString(c.nodes);
}

// Bit 0 is the selection flag. Bezier controls, with both top bits set, are left out, so only
// on-curve nodes get selected.
void SelectAll(WGeoPath &p) {
    for (int i = 0; i < p.GetCount(); ++i)
        if ((p.GetNodes()[i] & 0xC0) != 0xC0) p.GetNodes()[i] |= 1;
}

TEST(Path, NodeOperationsMakeRoomFirst) {
    // Capacity equal to the count: every operation that adds nodes must grow first.
    WGeoPath p(0);
    p.MoveTo(0, 0);
    for (int i = 1; i <= 4; ++i) p.LineTo(i * 100, (i % 2) * 100);
    // Compact cuts the capacity down to the count, so the next operation that adds a node has no
    // spare room to hide a missing growth step.
    p.Compact();
    ASSERT_EQ(p.GetCapacity(), 5);
    EXPECT_EQ(p.AddNodesToSelected(), -1) << "nothing selected";
    SelectAll(p);
    // Five nodes make four segments, and each gains one node: 5 + 4 = 9.
    EXPECT_EQ(p.AddNodesToSelected(), 9);
    EXPECT_GE(p.GetCapacity(), 9);
    EXPECT_EQ(p.GetPoints()[1].x, 50) << "a node half way along the first segment";
    p.Compact();
    SelectAll(p);
    // Nine nodes have eight line segments, and each needs two controls to become a curve, which
    // makes 25 nodes.
    EXPECT_EQ(p.SelectedToCurves(), 9 + 2 * 8);
    EXPECT_GE(p.GetCapacity(), p.GetCount());
    for (int i = 0; i < p.GetCount(); ++i) ASSERT_TRUE(WGeoPath::IsWalkable(p.GetNodes(), p.GetCount())) << i;
    p.Compact();
    const int before = p.GetCount();
    // Splitting a curve adds one on-curve node and two controls, 28 in all. That takes the
    // on-curve nodes from nine to ten, the number left once the curves turn back into lines.
    EXPECT_EQ(p.InsertNodeAt(3, 0.5), before + 3) << "three nodes on a Bezier segment";
    SelectAll(p);
    EXPECT_EQ(p.SelectedToLines(), 10) << "the ten on-curve nodes";
    EXPECT_TRUE(WGeoPath::IsWalkable(p.GetNodes(), p.GetCount()));

    WGeoPath rect(0);
    rect.AddRect(RECT{0, 100, 100, 0});
    rect.Compact();
    rect.GetNodes()[2] |= 1;
    // One break in a closed figure only opens it, so the node count stays at 5 and there is still
    // a single figure.
    EXPECT_EQ(rect.BreakAtSelectedNodes(), 5) << "the closed figure opens at the node";
    EXPECT_EQ(rect.CountFigures(), 1);
    EXPECT_FALSE(rect.GetNodes()[0] & 0x08) << "open after the break";
}

TEST(Path, TheOneValueNodeOperationReducesWithinItsTolerance) {
    // A straight run of many nodes: the selected ones in between are not needed.
    WGeoPath p(0);
    p.MoveTo(0, 0);
    // The nodes alternate between y = 2 and y = 0, well inside the tolerance of 5, and the last
    // one is (1000, 0).
    for (int i = 1; i <= 20; ++i) p.LineTo(i * 50, (i % 2) * 2);
    p.Compact();
    SelectAll(p);
    // The return value is the new node count, which is why reduced - 1 indexes the last point
    // below.
    const int reduced = p.ApplyNodeOperation(5);
    ASSERT_GT(reduced, 0);
    EXPECT_LT(reduced, 21) << "nodes within 5 units of the refitted run went";
    EXPECT_EQ(p.GetPoints()[0].x, 0);
    EXPECT_EQ(p.GetPoints()[reduced - 1].x, 1000) << "the ends stay";
    EXPECT_TRUE(WGeoPath::IsWalkable(p.GetNodes(), p.GetCount()));
    // A wide zigzag is beyond the tolerance: every corner stays.
    WGeoPath zig(0);
    zig.MoveTo(0, 0);
    // Corners 400 units high and 100 apart are far beyond the tolerance, so all seven nodes must
    // survive.
    for (int i = 1; i <= 6; ++i) zig.LineTo(i * 100, (i % 2) * 400);
    zig.Compact();
    SelectAll(zig);
    EXPECT_EQ(zig.ApplyNodeOperation(5), 7);
}

// ---- polygon geometries ----

TEST(Polygons, RectangleRadiusHandlesAndPage) {
    WGeoRect r(RECT{0, 60, 100, 0}, 1);
    // The limit is half the shorter side, 60 / 2 = 30. The starting radius of 7 is a quarter of
    // that, rounded down.
    EXPECT_EQ(r.GetMaxRadius(), 30);
    EXPECT_EQ(r.GetRadius(), 7);
    EXPECT_EQ(r.GetHandleCount(), 4);
    r.SetRoundness(50);
    EXPECT_EQ(r.GetRadius(), 30);
    EXPECT_EQ(r.GetHandleCount(), 8);
    EXPECT_EQ(r.GetRoundness(), 50);
    RECT probe = {1, 2, 3, 1};
    EXPECT_FALSE(r.TransformRect(&probe)) << "rounded";
    // A refusal leaves the caller's rectangle untouched, so the same probe serves the next shape.
    EXPECT_EQ(probe.left, 1);
    WGeoRect plain(RECT{0, 60, 100, 0}, 0);
    // x becomes 2x + 5, so 1 and 3 turn into 7 and 11. y changes sign, so top and bottom must
    // trade places to keep top the larger: -1 over -2.
    plain.Transform(WTransform2D(2, 0, 5, 0, -1, 0));
    EXPECT_TRUE(plain.TransformRect(&probe));
    EXPECT_EQ(probe.left, 7);
    EXPECT_EQ(probe.right, 11);
    EXPECT_EQ(probe.top, -1);
    EXPECT_EQ(probe.bottom, -2);
    WGeoRect turned(RECT{0, 60, 100, 0}, 0);
    WTransform2D rot;
    rot.Rotate(300);
    turned.Transform(rot);
    EXPECT_FALSE(turned.TransformRect(&probe));

    // Handles drag the radius within 0 and the maximum.
    r.MoveHandle(0, -50, 60);
    EXPECT_EQ(r.GetRadius(), 0);
    r.MoveHandle(0, 95, 60);
    EXPECT_EQ(r.GetRadius(), 30);
    // Handle 1 measures down the right side from the top, 60 - 48 = 12, while handle 0 measures
    // along the top from the left.
    r.MoveHandle(1, 100, 48);
    EXPECT_EQ(r.GetRadius(), 12);
}

TEST(Polygons, EllipseWholeArcsAndHandles) {
    WGeoEllipse e(RECT{0, 1000, 1000, 0});
    struct {
        int32_t start, end, pie;
        int whole;
    } cases[] = {{0, 0, 1, 1}, {0, 2000000, 1, 1}, {0, 2000001, 1, 0}, {-90000000, 270000000, 1, 1},
                 {10000000, 100000000, 0, 0}, {359000000, 1000000, 1, 0}};
    for (const auto &c : cases) {
        e.SetAngles(c.start, c.end, c.pie);
        // The path is not needed and the caller owns it, hence the delete. The build comes before
        // IsWhole and the handle count are read; keep that order.
        delete e.BuildPath();
        EXPECT_EQ(e.IsWhole(), c.whole) << c.start << " " << c.end;
        EXPECT_EQ(e.GetHandleCount(), c.whole ? 1 : 2);
    }
    e.SetAngles(0, 90000000, 0);
    delete e.BuildPath();
    // The distance from the centre (500, 500) chooses the form: inside the radius of 500 a drag
    // makes a pie, on the rim an open arc.
    e.MoveHandle(1, 500, 999);
    EXPECT_EQ(e.IsPie(), 1) << "499 units from the centre";
    e.MoveHandle(1, 500, 1000);
    EXPECT_EQ(e.IsPie(), 0) << "500 units from the centre";
    const int32_t before = e.GetEndAngle();
    // The centre has no direction, so no angle can be derived from it and the old one must stay.
    e.MoveHandle(1, 500, 500);
    EXPECT_EQ(e.GetEndAngle(), before) << "the centre changes nothing";
    e.MoveHandle(0, 0, 500);
    EXPECT_NEAR(e.GetStartAngle(), 180000000, 1);
    e.MoveHandle(0, 500, 0);
    // Dragging straight down gives -90 degrees, not 270, while the left side gave +180.
    EXPECT_NEAR(e.GetStartAngle(), -90000000, 1);
    POINT h;
    e.SetAngles(-90000000, 0, 0);
    e.GetHandle(&h, 0);
    EXPECT_EQ(h.x, 500);
    EXPECT_EQ(h.y, 0);
}

TEST(Polygons, StarVerticesHandlesAndCounts) {
    WGeoStar s(RECT{0, 1000, 1000, 0}, 5);
    EXPECT_EQ(s.GetVertex(0).x, 500);
    EXPECT_EQ(s.GetVertex(0).y, 1000);
    // Counts outside 2 to 256 are refused and the current count stays in place.
    EXPECT_FALSE(s.SetPointCount(1));
    EXPECT_FALSE(s.SetPointCount(0));
    EXPECT_FALSE(s.SetPointCount(257));
    EXPECT_EQ(s.GetPointCount(), 5);
    // Moving handle 2 moves the middle of every side the same way.
    s.MoveHandle(2, 500, 500);
    WGeoPath *p = s.BuildPath();
    // Five tips, five side middles and one closing node make 11. The middles are the odd nodes,
    // which the loop below visits.
    ASSERT_EQ(p->GetCount(), 11);
    for (int i = 1; i < 10; i += 2) EXPECT_NEAR(p->GetPoints()[i].x, 500, 3) << i;
    delete p;
}

TEST(Polygons, GridForThePort) {
    FILE *out = Results();
    ASSERT_NE(out, nullptr);
    // Radii 19 and 20 lie on either side of an exact division: 9r/20 is 8.55 for the first and 9
    // for the second, so rounding shows up.
    for (int r : {0, 1, 7, 19, 20, 100, 333}) {
        WGeoPath p(0);
        p.AddRoundRect(RECT{-100, 800, 1200, -40}, r);
        // The rectangle is written as fixed text and must be kept equal to the one passed to
        // AddRoundRect.
        std::fprintf(out, "RR %d -100 800 1200 -40 | %s\n", r, PathLine(p).c_str());
    }
    for (int n : {2, 3, 4, 5, 7, 9, 12, 13, 100, 255, 256}) {
        WGeoStar s(RECT{0, 1000, 1000, 0}, n);
        std::fprintf(out, "SV %d", n);
        for (int i = 0; i < n; ++i) std::fprintf(out, " %ld %ld", s.GetVertex(i).x, s.GetVertex(i).y);
        WGeoPath *p = s.BuildPath();
        std::fprintf(out, " | %s\n", PathLine(*p).c_str());
        delete p;
    }
    Lcg rng;
    for (int k = 0; k < 300; ++k) {
        WGeoEllipse e(RECT{0, 1000, 1000, 0});
        const int32_t s = rng.Range(-400000000, 400000000);
        const int32_t d = rng.Range(-3000000, 3000000);
        // Odd rounds put the end within 3 degrees of the start, around the 2-degree limit for a
        // whole ellipse; even rounds draw it freely.
        e.SetAngles(s, k % 2 ? s + d : rng.Range(-400000000, 400000000), k % 3 == 0);
        delete e.BuildPath();
        POINT h0, h1;
        e.GetHandle(&h0, 0);
        e.GetHandle(&h1, 1);
        // The angles are written as the ellipse reports them after the build, not as they were
        // drawn.
        std::fprintf(out, "EL %d %d %d | %d %ld %ld %ld %ld\n", e.GetStartAngle(), e.GetEndAngle(), e.IsPie(),
                     e.IsWhole(), h0.x, h0.y, h1.x, h1.y);
    }
    std::fflush(out);
}

TEST(Polygons, StoringAndLoadingReproducesThePath) {
    WGeoRect rect(RECT{-20, 90, 130, -40}, 1);
    WGeoEllipse ell(RECT{10, 500, 700, -20});
    // Angles, a moved star handle and a skewed transform take the shapes away from plain defaults,
    // so a field lost in storage can show up in the path.
    ell.SetAngles(30000000, 250000000, 1);
    WGeoStar star(RECT{0, 300, 400, -100}, 7);
    star.MoveHandle(3, 150, 80);
    WTransform2D t;
    t.RotateAbout(123, 40, 40);
    t.Skew(50, -20, 0, 0);
    for (WGeoShape *g : std::vector<WGeoShape *>{&rect, &ell, &star}) g->Transform(t);
    for (WGeoShape *g : std::vector<WGeoShape *>{&rect, &ell, &star}) {
        CMemFile file;
        {
            // The inner scope destroys the storing archive, which flushes its buffer into the
            // file. Rewinding and loading before that could read incomplete data.
            CArchive ar(&file, CArchive::store);
            ar << static_cast<CObject *>(g);
        }
        file.SeekToBegin();
        CArchive ar(&file, CArchive::load);
        CObject *loaded = nullptr;
        ar >> loaded;
        ASSERT_NE(loaded, nullptr);
        // This must stop the test on a mismatch, because the static_cast below performs no check
        // of its own.
        ASSERT_TRUE(loaded->GetRuntimeClass() == g->GetRuntimeClass());
        WGeoPath *a = g->BuildPath();
        WGeoPath *b = static_cast<WGeoShape *>(loaded)->BuildPath();
        EXPECT_EQ(PathLine(*a), PathLine(*b)) << g->GetRuntimeClass()->m_lpszClassName;
        delete a;
        delete b;
        delete loaded;
    }
}

}  // namespace
