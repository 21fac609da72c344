// CPoint, CSize and CRect arithmetic.
#include <gtest/gtest.h>

#include "classlib/core/clscore.h"

namespace {

// Operators work on x and y separately and keep signs: subtracting the size (3, -4) from (10, 20)
// gives (7, 24).
TEST(Geometry, PointAndSizeArithmetic) {
    CPoint p(10, 20);
    CSize s(3, -4);
    EXPECT_EQ(p + s, CPoint(13, 16));
    EXPECT_EQ(p - s, CPoint(7, 24));
    EXPECT_EQ(CPoint(5, 5) - CPoint(2, 7), CSize(3, -2)) << "point minus point is a size";
    EXPECT_EQ(p + CPoint(1, 1), CPoint(11, 21));
    EXPECT_EQ(-p, CPoint(-10, -20));
    EXPECT_EQ(s + CSize(1, 1), CSize(4, -3));
    EXPECT_EQ(s - CSize(1, 1), CSize(2, -5));
    EXPECT_EQ(-s, CSize(-3, 4));
    // From here p changes in place, and each check builds on the last: (13, 16), (10, 10), then
    // (9, 12).
    p += s;
    EXPECT_EQ(p, CPoint(13, 16));
    p -= CPoint(3, 6);
    EXPECT_EQ(p, CPoint(10, 10));
    p.Offset(-1, 2);
    EXPECT_EQ(p, CPoint(9, 12));
    EXPECT_TRUE(p != CPoint(9, 13));
    // The packed form of mouse messages carries signed 16-bit coordinates.
    EXPECT_EQ(CPoint(DWORD(0xFFFE0005)), CPoint(5, -2));
    EXPECT_EQ(CSize(CPoint(1, 2)), CSize(1, 2));
}

// Right and bottom lie just outside the rectangle, so the width is plainly 110 - 10 = 100, and the
// centre is (120 / 2, 90 / 2) = (60, 45).
TEST(Geometry, RectangleMeasuresAndCorners) {
    CRect r(10, 20, 110, 70);
    EXPECT_EQ(r.Width(), 100);
    EXPECT_EQ(r.Height(), 50);
    EXPECT_EQ(r.Size(), CSize(100, 50));
    EXPECT_EQ(r.CenterPoint(), CPoint(60, 45));
    EXPECT_EQ(r.TopLeft(), CPoint(10, 20));
    EXPECT_EQ(r.BottomRight(), CPoint(110, 70));
    r.TopLeft() = CPoint(0, 0);  // the corners are the rectangle's own members
    // Writes through the returned reference and changes the right side alone; the bottom stays 70.
    r.BottomRight().x = 5;
    EXPECT_EQ(r, CRect(0, 0, 5, 70));
    // A point with a size adds up to the far corner, (1 + 3, 2 + 4); a point with a point is taken
    // as the two corners.
    EXPECT_EQ(CRect(CPoint(1, 2), CSize(3, 4)), CRect(1, 2, 4, 6));
    EXPECT_EQ(CRect(CPoint(1, 2), CPoint(3, 4)), CRect(1, 2, 3, 4));
    RECT raw = {1, 2, 3, 4};
    EXPECT_EQ(CRect(raw), CRect(1, 2, 3, 4));
    EXPECT_EQ(CRect(&raw), CRect(1, 2, 3, 4));
    // Null means that all four sides are 0; empty means no positive width or height. An inverted
    // rectangle is therefore empty but not null.
    EXPECT_TRUE(CRect().IsRectNull());
    EXPECT_TRUE(CRect(5, 5, 5, 9).IsRectEmpty());
    EXPECT_TRUE(CRect(5, 5, 1, 9).IsRectEmpty()) << "inverted is empty";
    EXPECT_FALSE(CRect(5, 5, 1, 9).IsRectNull());
    EXPECT_TRUE(CRect(0, 0, 10, 10).PtInRect(CPoint(0, 0)));
    EXPECT_FALSE(CRect(0, 0, 10, 10).PtInRect(CPoint(10, 5))) << "right and bottom edges are outside";
}

// The operations run before the table is built, so that each row can hold the rectangle together
// with the BOOL its call returned. Rows without such a result carry TRUE twice.
TEST(Geometry, RectangleOperations) {
    struct Case {
        const char *label;
        CRect got, want;
        BOOL result, wantResult;
    };
    CRect a(0, 0, 10, 10), b(5, 5, 20, 20), edge(10, 0, 20, 10);
    CRect x;
    BOOL rx = x.IntersectRect(&a, &b);
    CRect u;
    BOOL ru = u.UnionRect(&a, &b);
    CRect e;
    BOOL re = e.IntersectRect(&a, &edge);
    CRect d;
    // The removed part covers the full height, so what remains is still one rectangle, x from 0 to
    // 5.
    BOOL rd = d.SubtractRect(CRect(0, 0, 10, 10), CRect(5, 0, 10, 10));
    CRect n(10, 20, 0, 5);
    // Both pairs are inverted here, 10 > 0 and 20 > 5, and each is swapped.
    n.NormalizeRect();
    CRect inflate(10, 10, 20, 20);
    inflate.InflateRect(2, 3);
    CRect deflate(10, 10, 20, 20);
    // Four arguments move each side inwards on its own: 10 + 1, 10 + 2, 20 - 3, 20 - 4.
    deflate.DeflateRect(1, 2, 3, 4);
    CRect offset(1, 1, 2, 2);
    offset.OffsetRect(CSize(10, 20));
    const Case cases[] = {
        {"intersection", x, CRect(5, 5, 10, 10), rx, TRUE},
        {"union", u, CRect(0, 0, 20, 20), ru, TRUE},
        {"rectangles sharing an edge do not intersect", e, CRect(0, 0, 0, 0), re, FALSE},
        {"subtraction of a whole side", d, CRect(0, 0, 5, 10), rd, TRUE},
        {"normalised", n, CRect(0, 5, 10, 20), TRUE, TRUE},
        {"inflated", inflate, CRect(8, 7, 22, 23), TRUE, TRUE},
        {"deflated by sides", deflate, CRect(11, 12, 17, 16), TRUE, TRUE},
        {"offset", offset, CRect(11, 21, 12, 22), TRUE, TRUE},
        {"operator &", a & b, CRect(5, 5, 10, 10), TRUE, TRUE},
        {"operator |", a | b, CRect(0, 0, 20, 20), TRUE, TRUE},
        {"operator + point", a + CPoint(1, 2), CRect(1, 2, 11, 12), TRUE, TRUE},
        {"operator - size", a - CSize(1, 2), CRect(-1, -2, 9, 8), TRUE, TRUE},
        {"operator + rect inflates", a + CRect(1, 2, 3, 4), CRect(-1, -2, 13, 14), TRUE, TRUE},
        {"operator - rect deflates", a - CRect(1, 2, 3, 4), CRect(1, 2, 7, 6), TRUE, TRUE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.got, c.want) << c.got.left << "," << c.got.top << "," << c.got.right << ","
                                 << c.got.bottom;
        // Compared as truth values, since a BOOL may report success with a nonzero value other
        // than 1.
        EXPECT_EQ(c.result != FALSE, c.wantResult != FALSE);
    }
    CRect r(0, 0, 10, 10);
    r &= CRect(5, 5, 15, 15);
    EXPECT_EQ(r, CRect(5, 5, 10, 10));
    // The union is the smallest rectangle around both, so it also takes in area that neither
    // covers.
    r |= CRect(0, 0, 1, 1);
    EXPECT_EQ(r, CRect(0, 0, 10, 10));
    r += CPoint(1, 1);
    r -= CSize(1, 1);
    EXPECT_EQ(r, CRect(0, 0, 10, 10));
    EXPECT_TRUE(r.EqualRect(CRect(0, 0, 10, 10)));
    EXPECT_TRUE(r != CRect(0, 0, 10, 11));
}

}  // namespace
