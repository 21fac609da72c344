// Shape paths and the drivers' Rectangle and Ellipse as paths: the edge cases here,
// and a table of shapes written to results.txt for gdushape_ref.py, which rebuilds
// them from the geometry (cubic quarter arcs, placed by scale, rotation, translation).
#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "drawing/drawing.h"
#include "graphics/geometry/gduconv.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/gdushape.h"
#include "testsupport/gdutest.h"
#include "base/base.h"
#include "graphics/geometry/nodepath.h"

namespace gdushape_test {

TEST(GduShape, FullEllipseNodesAndHandles) {
    POINT p[16];
    uint8_t n[16];
    ASSERT_EQ(GduMakeEllipsePath(0, 0, 512, 512, 0, 0, 0, 360000000, 1, 0, 0, 16, p, n), 13);
    const uint8_t want[13] = {0x2C, 0xC0, 0xC0, 0xA0, 0xC0, 0xC0, 0xA0, 0xC0, 0xC0, 0xA0, 0xC0, 0xC0, 0xA8};
    for (int i = 0; i < 13; ++i) EXPECT_EQ(n[i], want[i]) << i;
    // A 512-wide ellipse is the 256-unit circle itself: handles of a quarter are 141 long.
    EXPECT_EQ(p[0].x, 256);
    EXPECT_EQ(p[0].y, 0);
    EXPECT_EQ(p[1].x, 256);
    EXPECT_EQ(p[1].y, 141);
    EXPECT_EQ(p[2].x, 141);
    EXPECT_EQ(p[2].y, 256);
    EXPECT_EQ(p[12].x, p[0].x);
    EXPECT_EQ(p[12].y, p[0].y);
    // An end equal to the start is a full turn.
    POINT q[16];
    uint8_t m[16];
    ASSERT_EQ(GduMakeEllipsePath(0, 0, 512, 512, 0, 0, 0, 0, 1, 0, 0, 16, q, m), 13);
    for (int i = 0; i < 13; ++i) EXPECT_EQ(q[i].x, p[i].x);
}

TEST(GduShape, PieCapacity) {
    POINT p[18];
    uint8_t n[18];
    EXPECT_EQ(GduMakeEllipsePath(100, 100, 400, 200, 0, 0, 45000000, 405000000, 1, 1, 0, 18, p, n), 18);
    EXPECT_EQ(n[0], 0x08);
    EXPECT_EQ(n[17], 0x48);
    EXPECT_EQ(p[0].x, 100);
    EXPECT_EQ(p[17].y, 100);
    EXPECT_EQ(GduMakeEllipsePath(100, 100, 400, 200, 0, 0, 45000000, 405000000, 1, 1, 0, 16, p, n), 0);
    EXPECT_EQ(GduMakeEllipsePath(100, 100, 400, 200, 0, 0, 0, 90000000, 1, 0, 0, 5, p, n), 0);
}

TEST(GduShape, RingsAndDirection) {
    POINT p[40], f[40];
    uint8_t n[40], m[40];
    // A ring: the inner ellipse, half the size, runs the other way as a figure of its own.
    ASSERT_EQ(GduMakeEllipsePath(0, 0, 1024, 512, 512, 256, 0, 0, 1, 0, 0, 40, p, n), 26);
    EXPECT_EQ(NodeKind(n[13]), NODE_KIND_MOVE);
    EXPECT_EQ(n[13] & NODE_TYPE_MASK, 0);
    EXPECT_EQ(n[25] & (NODE_KIND_MASK | NODE_CLOSED), NODE_CURVE | NODE_CLOSED);
    // Scaled on the 256-unit circle before placing: within a unit of half.
    EXPECT_NEAR(p[13].x, p[12].x / 2.0, 1.0);
    EXPECT_NEAR(p[14].x, p[11].x / 2.0, 1.0);
    EXPECT_NEAR(p[14].y, p[11].y / 2.0, 1.0);
    EXPECT_EQ(p[25].x, p[13].x);
    EXPECT_EQ(GduMakeEllipsePath(0, 0, 1024, 512, 512, 256, 0, 0, 1, 0, 0, 25, p, n), 0);
    // A pie ring closes at its inner start: outer arc, line in, inner arc back.
    const int count = GduMakeEllipsePath(0, 0, 1024, 1024, 512, 512, 45000000, 405000000, 1, 1, 0, 40, p, n);
    ASSERT_EQ(count, 33);
    EXPECT_EQ(p[0].x, p[32].x);
    EXPECT_EQ(p[0].y, p[32].y);
    EXPECT_EQ(n[17] & NODE_KIND_MASK, NODE_LINE);
    EXPECT_EQ(n[17] & NODE_CLOSED, 0);
    EXPECT_EQ(n[32] & NODE_CLOSED, NODE_CLOSED);
    // Direction 0 without a ring reverses the points.
    ASSERT_EQ(GduMakeEllipsePath(5, 5, 300, 200, 0, 0, 10000000, 100000000, 1, 0, 0, 16, f, m), 7);
    ASSERT_EQ(GduMakeEllipsePath(5, 5, 300, 200, 0, 0, 10000000, 100000000, 0, 0, 0, 16, p, n), 7);
    for (int i = 0; i < 7; ++i) {
        EXPECT_EQ(p[i].x, f[6 - i].x);
        EXPECT_EQ(n[i], m[i]);
    }
}

TEST(GduShape, RoundRectAndRect) {
    POINT p[17];
    uint8_t n[17];
    EXPECT_EQ(GduMakeRoundRectPath(0, 0, 100, 60, 0, 0, 17, p, n), 5);
    EXPECT_EQ(GduMakeRoundRectPath(0, 0, 100, 60, 0, 0, 4, p, n), 0);
    EXPECT_EQ(GduMakeRoundRectPath(0, 0, 100, 60, 10, 0, 16, p, n), 0);
    ASSERT_EQ(GduMakeRoundRectPath(50, 30, 100, 60, 10, 0, 17, p, n), 17);
    EXPECT_EQ(n[0], 0x1C);
    EXPECT_EQ(n[16], 0x98);
    EXPECT_EQ(p[0].x, 10);  // the centre lands on (50, 30)
    EXPECT_EQ(p[0].y, 0);
    EXPECT_EQ(p[2].x, 100 - 4);  // handles 11/20 of the radius from the tangent point
    GduMakeRectPath(1, 2, 3, 4, p, n);
    const uint8_t rect[5] = {0x0C, 0x44, 0x44, 0x44, 0x48};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(n[i], rect[i]);
    WorldRect r;
    GduGetPointsBounds(p, 5, &r);
    EXPECT_EQ(r.left, 1);
    EXPECT_EQ(r.top, 4);
    EXPECT_EQ(r.right, 3);
    EXPECT_EQ(r.bottom, 2);
}

// A device that keeps what it is asked to draw.
class RecordingDevice : public UdxDevice {
public:
    int PolyCurve(const UdxStyle *, int count, const POINT *points, const uint8_t *nodes, const WorldRect *,
                  WorldRect *) override {
        calls.push_back(count);
        last.assign(points, points + count);
        lastNodes.assign(nodes, nodes + count);
        return 0;
    }
    std::vector<int> calls;
    std::vector<POINT> last;
    std::vector<uint8_t> lastNodes;
};

TEST(GduShape, DriverShapesAsPaths) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    RecordingDevice dev;
    EXPECT_EQ(GduDrawRectangleAsPolyCurve(&dev, nullptr, 0, 0, 100, 50, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GduDrawRectangleAsPolyCurve(&dev, nullptr, 0, 0, 100, 50, 10, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GduDrawEllipseAsPolyCurve(&dev, nullptr, 0, 0, 100, 50, 10000000, 10000000, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(GduDrawEllipseAsPolyCurve(&dev, nullptr, 0, 0, 100, 50, 45000000, 405000000, 1, 0, nullptr, nullptr), 0);
    ASSERT_EQ(dev.calls, (std::vector<int>{5, 17, 16, 18}));
    // More than a turn does not fit the driver's 16 points: no path, no call.
    const uint32_t handles = MemGetHandleCount();
    EXPECT_EQ(GduDrawEllipseAsPolyCurve(&dev, nullptr, 0, 0, 100, 50, 0, 500000000, 0, 0, nullptr, nullptr), 201);
    EXPECT_EQ(dev.calls.size(), 4u);
    EXPECT_EQ(MemGetHandleCount(), handles);
}

void WritePath(FILE *f, const char *head, int count, const POINT *p, const uint8_t *n) {
    std::fprintf(f, "%s %d", head, count);
    for (int i = 0; i < count; ++i) std::fprintf(f, " %ld %ld %d", p[i].x, p[i].y, n[i]);
    std::fprintf(f, "\n");
}

TEST(GduShape, TableForReference) {
    FILE *f = std::fopen("results.txt", "w");
    ASSERT_NE(f, nullptr);
    struct Ellipse {
        int32_t cx, cy, w, h, start, end, pie, rot, cap;
    } ellipses[] = {
        {0, 0, 512, 512, 0, 360000000, 0, 0, 16},
        {1000, -500, 3000, 1200, 0, 360000000, 0, 30000000, 16},
        {-20, 40, 700, 300, 30000000, 200000000, 0, 0, 16},
        {500, 500, 1000, 800, 45000000, 405000000, 1, 0, 18},
        {0, 0, -800, 400, -45000000, 10000000, 1, 75000000, 18},
        {300, 200, 999, 555, 123456789, 123456789, 0, -15000000, 16},
        {0, 0, 20000, 10000, 270000000, 90000000, 0, 0, 16},
        {7, 9, 64, 64, 89999999, 90000001, 0, 0, 16},
    };
    for (const Ellipse &e : ellipses) {
        POINT p[32];
        uint8_t n[32];
        const int count = GduMakeEllipsePath(e.cx, e.cy, e.w, e.h, 0, 0, e.start, e.end, 1, e.pie, e.rot, e.cap, p, n);
        char head[160];
        std::snprintf(head, sizeof head, "ellipse %d %d %d %d %d %d %d %d %d", e.cx, e.cy, e.w, e.h, e.start, e.end,
                      e.pie, e.rot, e.cap);
        WritePath(f, head, count, p, n);
    }
    struct Round {
        int32_t cx, cy, w, h, r, rot;
    } rounds[] = {{0, 0, 100, 60, 10, 0},  {500, 300, 1000, 600, 120, 30000000}, {0, 0, -400, 200, 50, 0},
                  {0, 0, 400, -200, 300, -60000000}, {10, 10, 40, 40, 0, 45000000}};
    for (const Round &r : rounds) {
        POINT p[17];
        uint8_t n[17];
        const int count = GduMakeRoundRectPath(r.cx, r.cy, r.w, r.h, r.r, r.rot, 17, p, n);
        char head[160];
        std::snprintf(head, sizeof head, "roundrect %d %d %d %d %d %d", r.cx, r.cy, r.w, r.h, r.r, r.rot);
        WritePath(f, head, count, p, n);
    }
    std::fclose(f);
}

}  // namespace gdushape_test
