// World rectangles: page units with y growing upwards.
#include <gtest/gtest.h>

#include <climits>

#include "base/base.h"

namespace {

// Arguments run left, top, right, bottom, so R(0, 10, 10, 0) is a square of side 10 whose top lies
// above its bottom.
WorldRect R(int32_t left, int32_t top, int32_t right, int32_t bottom) {
    return WorldRect{left, top, right, bottom};
}

// Compares edge by edge with EXPECT, so one failure reports every wrong edge and the remaining
// cases still run.
void ExpectRect(const WorldRect &r, const WorldRect &expected) {
    EXPECT_EQ(r.left, expected.left);
    EXPECT_EQ(r.top, expected.top);
    EXPECT_EQ(r.right, expected.right);
    EXPECT_EQ(r.bottom, expected.bottom);
}

TEST(WorldRect, EmptinessNeedsLeftBelowRightAndBottomBelowTop) {
    WorldRect empty;
    EXPECT_EQ(WorldRectSetEmpty(&empty), &empty);
    // Inverted on both axes, left 1 over right -1 and top -1 under bottom 1, so either axis alone
    // marks it empty.
    ExpectRect(empty, R(1, -1, -1, 1));
    struct Case {
        const char *label;
        WorldRect rect;
        int empty;
    };
    // A zero extent counts as empty, a single unit does not: R(-1, 1, 0, 0) is one unit wide and
    // one high.
    const Case cases[] = {
        {"the empty rectangle", empty, 1},       {"square", R(0, 10, 10, 0), 0},
        {"no height", R(0, 0, 10, 0), 1},        {"no width", R(0, 10, 0, 0), 1},
        {"y pointing down", R(0, 0, 10, 10), 1}, {"left of right by one", R(-1, 1, 0, 0), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(WorldRectIsEmpty(&c.rect), c.empty);
    }
    WorldRect set;
    WorldRectSet(&set, 1, 2, 3, 4);
    ExpectRect(set, R(1, 2, 3, 4));
}

TEST(WorldRect, UnionTakesTheOtherWhenEmptyAndGrowsOtherwise) {
    WorldRect empty;
    WorldRectSetEmpty(&empty);
    struct Case {
        const char *label;
        WorldRect rect, other, expected;
        int result;
    };
    // Growing takes the smaller left and bottom and the larger top and right: the disjoint pair
    // spans -30 to 10 across and -40 to 10 upwards, gap included. The result tells whether the
    // rectangle ends up non-empty.
    const Case cases[] = {
        {"empty with a square", empty, R(0, 10, 10, 0), R(0, 10, 10, 0), 1},
        {"overlapping", R(0, 10, 10, 0), R(5, 20, 15, 5), R(0, 20, 15, 0), 1},
        {"disjoint", R(0, 10, 10, 0), R(-30, -20, -25, -40), R(-30, 10, 10, -40), 1},
        {"square with an empty other", R(0, 10, 10, 0), empty, R(0, 10, 10, 0), 1},
        {"square with a y-down other", R(0, 10, 10, 0), R(-5, -5, 50, 50), R(0, 10, 10, 0), 1},
        {"empty takes even an empty other", R(5, 5, 5, 5), R(3, 1, 2, 4), R(3, 1, 2, 4), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        WorldRect r = c.rect;
        EXPECT_EQ(WorldRectUnion(&r, &c.other), c.result);
        ExpectRect(r, c.expected);
    }
}

TEST(WorldRect, IntersectionTestsOnlyTheResult) {
    struct Case {
        const char *label;
        WorldRect rect, other, expected;
        int result;
    };
    // Intersecting takes the larger left and bottom and the smaller top and right. The disjoint
    // pair keeps its inverted edges, left 20 over right 10, instead of becoming the standard empty
    // rectangle.
    const Case cases[] = {
        {"overlapping", R(0, 10, 10, 0), R(5, 20, 15, 5), R(5, 10, 10, 5), 1},
        {"inside", R(0, 10, 10, 0), R(2, 8, 4, 6), R(2, 8, 4, 6), 1},
        {"touching edges", R(0, 10, 10, 0), R(10, 10, 20, 0), R(10, 10, 10, 0), 0},
        {"disjoint", R(0, 10, 10, 0), R(20, 30, 30, 20), R(20, 10, 10, 20), 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        WorldRect r = c.rect;
        EXPECT_EQ(WorldRectIntersect(&r, &c.other), c.result);
        ExpectRect(r, c.expected);
    }
}

TEST(WorldRect, PointsOnTheEdgesAreInsideInEitherVerticalOrder) {
    struct Case {
        const char *label;
        WorldRect rect;
        int32_t x, y;
        int inside;
    };
    // All four edges count as inside, unlike Win32 PtInRect, which leaves out the right and bottom
    // ones. Top and bottom may come in either order, left and right may not.
    const Case cases[] = {
        {"bottom left corner", R(0, 10, 10, 0), 0, 0, 1},
        {"top right corner", R(0, 10, 10, 0), 10, 10, 1},
        {"centre", R(0, 10, 10, 0), 5, 5, 1},
        {"right of it", R(0, 10, 10, 0), 11, 5, 0},
        {"left of it", R(0, 10, 10, 0), -1, 5, 0},
        {"above", R(0, 10, 10, 0), 5, 11, 0},
        {"below", R(0, 10, 10, 0), 5, -1, 0},
        {"y-down rectangle, centre", R(0, 0, 10, 10), 5, 5, 1},
        {"y-down rectangle, below", R(0, 0, 10, 10), 5, 11, 0},
        {"x order matters", R(10, 10, 0, 0), 5, 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(WorldRectPtIn(&c.rect, c.x, c.y), c.inside);
    }
}

TEST(WorldRect, OffsetAndFlip) {
    WorldRect r = R(0, 10, 10, 0);
    WorldRectOffset(&r, 3, -2);
    ExpectRect(r, R(3, 8, 13, -2));
    // Flipping swaps top and bottom, 8 and -2 here, which turns a filled rectangle into an empty
    // one; a second flip restores it.
    WorldRectFlip(&r);
    ExpectRect(r, R(3, -2, 13, 8));
    EXPECT_EQ(WorldRectIsEmpty(&r), 1);
    WorldRectFlip(&r);
    EXPECT_EQ(WorldRectIsEmpty(&r), 0);

    // Far moves wrap like 32-bit arithmetic instead of overflowing.
    r = R(INT32_MAX, 0, INT32_MAX, 0);
    // INT32_MAX + 1 wraps to INT32_MIN, and 0 + INT32_MIN needs no wrap, so all four edges meet at
    // the same value.
    WorldRectOffset(&r, 1, INT32_MIN);
    ExpectRect(r, R(INT32_MIN, INT32_MIN, INT32_MIN, INT32_MIN));
}

}  // namespace
