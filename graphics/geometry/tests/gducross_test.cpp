// Crossing lists: the cut rules on small figures whose crossings are worked out by hand,
// the inside-figure lists and the square band test.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/geometry/gducross.h"

namespace {

struct Fig {
    std::vector<POINT> pts;
    std::vector<uint8_t> nodes;
    // A closed polygon: the first point repeated at the end.
    Fig &Poly(std::initializer_list<POINT> ps) {
        size_t first = pts.size();
        for (const POINT &p : ps) {
            nodes.push_back(pts.size() == first ? 0x0C : 0x44);
            pts.push_back(p);
        }
        pts.push_back(pts[first]);
        nodes.push_back(0x48);
        return *this;
    }
    int Count() const { return static_cast<int>(pts.size()); }
};

TEST(GduCross, LevelCuts) {
    struct Rec {
        int32_t x;
        int node;
        double t;
        int startBelow, endBelow;
    };
    struct Case {
        const char *what;
        Fig fig;
        std::vector<Rec> want;
    } cases[] = {
        {"touches the level at a vertex from below", Fig().Poly({{0, 0}, {10, 5}, {20, 0}, {10, -10}}), {}},
        {"runs along the level, then leaves upwards",
         Fig().Poly({{0, 0}, {10, 5}, {20, 5}, {30, 10}, {40, -10}}),
         {{10, 1, 1.0, 1, 0}, {33, 4, 0.25, 0, 1}}},
        {"starts on the level",
         Fig().Poly({{0, 5}, {10, 10}, {20, 0}}),
         {{0, 3, 1.0, 1, 0}, {15, 2, 0.5, 0, 1}}},
        {"starts on the level and comes back from the same side", Fig().Poly({{0, 5}, {10, 10}, {20, 8}}), {}},
    };
    for (const Case &k : cases) {
        GduLineCrossing list[GDU_CROSS_MAX];
        int n = -1;
        ASSERT_EQ(GduCutAtLevel(5, k.fig.pts.data(), k.fig.nodes.data(), k.fig.Count(), list, &n), 1) << k.what;
        ASSERT_EQ(n, static_cast<int>(k.want.size())) << k.what;
        for (int i = 0; i < n; ++i) {
            EXPECT_EQ(list[i].x, k.want[i].x) << k.what;
            EXPECT_EQ(list[i].node, k.want[i].node) << k.what;
            EXPECT_DOUBLE_EQ(list[i].t, k.want[i].t) << k.what;
            EXPECT_EQ(list[i].startBelow, k.want[i].startBelow) << k.what;
            EXPECT_EQ(list[i].endBelow, k.want[i].endBelow) << k.what;
        }
    }
    // An open figure is not cut.
    Fig open = Fig().Poly({{0, 0}, {0, 10}, {10, 10}});
    open.nodes.back() = 0x44;
    GduLineCrossing list[4];
    int n = -1;
    ASSERT_EQ(GduCutAtLevel(5, open.pts.data(), open.nodes.data(), open.Count(), list, &n), 1);
    EXPECT_EQ(n, 0);
}

TEST(GduCross, RayCrossingsBesideTheCentre) {
    // Vertical edges at x = -3 and x = +3 about the centre (100, 100), ray angle 0: the
    // ray points towards -x. Only the crossing on the ray's side is recorded, however
    // near the centre it is.
    Fig f = Fig().Poly({{97, 50}, {103, 50}, {103, 150}, {97, 150}});
    POINT work[8];
    GduRayCrossing list[4];
    int n = -1;
    ASSERT_EQ(GduCutAtRay(f.pts.data(), f.nodes.data(), f.Count(), work, list, &n, 100, 100, 0), 1);
    ASSERT_EQ(n, 1);
    EXPECT_EQ(list[0].x, -3);
    EXPECT_EQ(list[0].node, 4);
    EXPECT_EQ(list[0].startAbove, 1);
    EXPECT_EQ(list[0].endAbove, 0);
}

TEST(GduCross, InsideFigures) {
    POINT outer[GDU_CIRCLE_MAX_POINTS], inner[GDU_CIRCLE_MAX_POINTS];
    GduBoundaryCrossing prev[8], cur[8];
    int pe = 0, ce = 0, pn = 0, cn = 0;
    Fig f;
    f.Poly({{170, -5}, {180, -5}, {180, 5}, {170, 5}});    // in the ring between 100 and 200
    f.Poly({{-5, -5}, {5, -5}, {5, 5}, {-5, 5}});          // inside the inner circle
    f.Poly({{300, 300}, {310, 300}, {310, 310}, {300, 310}});  // outside the outer one
    f.Poly({{-150, -5}, {-140, -5}, {-140, 5}, {-150, 5}});
    ASSERT_EQ(GduCutAtCircle(0, 0, 200, outer, &pe, f.pts.data(), f.nodes.data(), f.Count(), prev, &pn), 1);
    ASSERT_EQ(GduCutAtCircle(0, 0, 100, inner, &ce, f.pts.data(), f.nodes.data(), f.Count(), cur, &cn), 1);
    EXPECT_EQ(pn + cn, 0);
    int32_t figures[4];
    int count = -1;
    GduLinkBoundaryCrossings(GDU_BOUNDARY_CIRCLE, f.pts.data(), f.nodes.data(), f.Count(), prev, 0, 200, cur, 0, 100,
                             outer, pe, inner, ce, figures, &count, 4, 0, 0);
    ASSERT_EQ(count, 2);
    EXPECT_EQ(figures[0], 0);
    EXPECT_EQ(figures[1], 15);
    // The list is as long as the caller makes it.
    GduLinkBoundaryCrossings(GDU_BOUNDARY_CIRCLE, f.pts.data(), f.nodes.data(), f.Count(), prev, 0, 200, cur, 0, 100,
                             outer, pe, inner, ce, figures, &count, 1, 0, 0);
    EXPECT_EQ(count, 1);
}

TEST(GduCross, SquareBandTest) {
    AffineMatrix m;
    MtxIdentity(&m);
    POINT outer[5], inner[5];
    int e = 0, n = 0;
    GduBoundaryCrossing none[1];
    const POINT dummy[1] = {{0, 0}};
    const uint8_t dummyNode[1] = {0x0C};
    ASSERT_EQ(GduCutAtSquare(0, 0, &m, 100, outer, &e, dummy, dummyNode, 1, none, &n), 1);
    ASSERT_EQ(GduCutAtSquare(0, 0, &m, 50, inner, &e, dummy, dummyNode, 1, none, &n), 1);
    ASSERT_EQ(e, 4);
    struct Case {
        POINT p;
        bool hasOuter, hasInner;
        int want;
    } cases[] = {
        {{70, 0}, true, true, 1},     // between the squares
        {{10, 10}, true, true, 0},    // inside the inner one
        {{200, 70}, true, true, 0},   // outside the outer square, beside the inner one
        {{70, 200}, true, true, 0},
        {{10, 10}, false, true, 0},   // first band: inside the first square is outside it
        {{300, 0}, false, true, 1},
        {{10, 10}, true, false, 1},   // last band: inside the last square is inside it
        {{300, 0}, true, false, 0},
    };
    for (const Case &k : cases) {
        // A line from the point to itself: the point at t = 0.5 is the point.
        const POINT pts[2] = {k.p, k.p};
        const uint8_t nodes[2] = {0x0C, 0x44};
        EXPECT_EQ(GduSquareBandTest(pts, nodes, 1, 0.5, k.hasOuter ? outer : nullptr, k.hasOuter ? 4 : 0,
                                    k.hasInner ? inner : nullptr, k.hasInner ? 4 : 0),
                  k.want)
            << k.p.x << "," << k.p.y;
    }
}

}  // namespace
