// The tools' angle constraint: the cases of its rules, and a grid written to
// results.txt for angle_ref.py, a port of the rules on top of the matrix port's angle.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>

#include "graphics/curves/curves.h"
#include "objects/objects.h"
#include "objects/ui/tools/wtoolangle.h"

namespace {

// These tests hold a point against an anchor with ConstrainAngle, write a table of its results,
// and fit a long stroke into a path. The angle step is set through SetConstrainAngleStep and
// outlives a call, so the angle tests share it and put it back to 15000000 when done. The flags
// are mouse key bits: 8 is Ctrl, and 4 stands for a key that does not constrain.
const UINT kCtrl = 8;

TEST(ConstrainAngle, SnapsWithCtrlOnly) {
    ASSERT_EQ(GetConstrainAngleStep(), 15000000) << "15 degrees at start";
    const double a20 = 20 * 3.14159265358979 / 180;
    // The casts cut 939.69 and 342.02 down to 939 and 342, which is why the expected length below
    // is taken from those whole numbers and not from 1000. It comes to about 999.34, so the
    // snapped point is (965, 258).
    POINT p = {static_cast<LONG>(1000 * std::cos(a20)), static_cast<LONG>(1000 * std::sin(a20))};
    POINT untouched = p;
    EXPECT_EQ(ConstrainAngle(0, &untouched, 0, 0), 0);
    EXPECT_EQ(untouched.x, p.x);
    EXPECT_EQ(ConstrainAngle(kCtrl, &p, 0, 0), 8);
    const double a15 = 15 * 0.017453292519943;
    const double length = std::hypot(939.0, 342.0);
    EXPECT_EQ(p.x, static_cast<LONG>(length * std::cos(a15)));
    EXPECT_EQ(p.y, static_cast<LONG>(length * std::sin(a15)));

    // A step of 0 switches the constraint off: even with Ctrl held the answer is 0 and the point
    // stays as it was.
    SetConstrainAngleStep(0);
    POINT q = {100, 37};
    EXPECT_EQ(ConstrainAngle(kCtrl, &q, 0, 0), 0);
    EXPECT_EQ(q.x, 100);
    EXPECT_EQ(q.y, 37);
    SetConstrainAngleStep(90000000);
    POINT r = {500, -20};
    // The extra flag 4 neither stops the snap nor shows in the result, which is 8 and not 12. The
    // length, about 500.4, is cut to 500.
    EXPECT_EQ(ConstrainAngle(kCtrl | 4, &r, 0, 0), 8);
    EXPECT_EQ(r.y, 0) << "held to the axis";
    EXPECT_EQ(r.x, 500);
    SetConstrainAngleStep(15000000);
}

TEST(ConstrainAngle, GridForThePort) {
    const char *binary = std::getenv("NORVA_BINARY_DIR");
    const std::string path = std::string(binary != nullptr ? binary : ".") + "/testwork/wtoolangle_test/results.txt";
    // Mode "w" creates the file but not its folders, so testwork/wtoolangle_test must already
    // exist.
    FILE *out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    const int32_t steps[] = {15000000, 45000000, 90000000, 7000000, 0};
    // A fixed seed and wrapping 32-bit arithmetic give the same points on every run. The state
    // carries on from one step to the next, so each step gets its own points.
    uint32_t state = 7;
    for (int32_t step : steps) {
        SetConstrainAngleStep(step);
        for (int k = 0; k < 400; ++k) {
            state = state * 1664525u + 1013904223u;
            // The top 12 bits give -2048 to 2047; the first draw is 1025555898, which gives 978 -
            // 2048 = -1070. The offsets below use 14 bits, for -8192 to 8191.
            const int32_t x0 = static_cast<int32_t>(state >> 20) - 2048;
            state = state * 1664525u + 1013904223u;
            const int32_t y0 = static_cast<int32_t>(state >> 20) - 2048;
            state = state * 1664525u + 1013904223u;
            const int32_t dx = static_cast<int32_t>(state >> 18) - 8192;
            state = state * 1664525u + 1013904223u;
            const int32_t dy = static_cast<int32_t>(state >> 18) - 8192;
            const UINT flags = k % 7 == 0 ? 4 : kCtrl;
            // Every eleventh point lies level with the anchor. dy is drawn even then, so the
            // sequence does not shift.
            POINT p = {x0 + dx, y0 + (k % 11 == 0 ? 0 : dy)};
            // ConstrainAngle overwrites its point, so the input is kept for the row.
            const POINT before = p;
            const int result = ConstrainAngle(flags, &p, x0, y0);
            std::fprintf(out, "%d %u %d %d %ld %ld %d %ld %ld\n", step, flags, x0, y0, before.x, before.y, result, p.x,
                         p.y);
        }
    }
    // Exactly half-way between two steps: 45000000 / 2 away from the axis.
    SetConstrainAngleStep(45000000);
    POINT half = {1000, 414};
    ConstrainAngle(kCtrl, &half, 0, 0);
    std::fprintf(out, "%d %u %d %d %d %d %d %ld %ld\n", 45000000, kCtrl, 0, 0, 1000, 414, 8, half.x, half.y);
    std::fclose(out);
    SetConstrainAngleStep(15000000);
}

// A long freehand stroke may fit to up to twice its point count: the path makes that
// room before fitting.
TEST(FreehandFit, LongStrokesFitWithTheRoomTheyNeed) {
    CrvPointList *list = CrvPointListCreate(16, 16);
    ASSERT_NE(list, nullptr);
    // The y value jumps by roughly 900 between neighbours, with a smaller ripple that repeats
    // every seven points, so no smooth curve covers many of them.
    for (int i = 0; i < 600; ++i) CrvPointListAdd(list, i * 40, (i % 2) * 900 + (i % 7) * 35);
    WGeoPath path(0);
    ASSERT_EQ(path.FitFromPointList(list, 5, 10, 5), 1);
    EXPECT_GT(path.GetCount(), 600) << "a sharp zigzag keeps its corners";
    EXPECT_LE(path.GetCount(), CrvPointListFitCapacity(list));
    EXPECT_TRUE(WGeoPath::IsWalkable(path.GetNodes(), path.GetCount()));
    EXPECT_EQ(path.GetCapacity(), path.GetCount()) << "compacted";
    CrvPointListFree(list);
    EXPECT_EQ(path.FitFromPointList(nullptr, 5, 10, 5), 0);
}

}  // namespace
