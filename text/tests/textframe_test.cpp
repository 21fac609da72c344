// Shaped frames: flattening, scanline crossings and band intervals. Exact corner cases
// here; crossings.txt goes to a shapely check that intersects the same outlines with
// horizontal lines.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "text/text.h"

namespace textframe_test {

// Builds outlines node by node and checks where horizontal lines and bands cut them, directly on a
// crossing table or through a flow frame that builds its table when first asked. Points and node
// types run in step: 0x00 starts a subpath, 0x40 ends a line, and two 0xC0 control points followed
// by 0x80 make a curve. Heights fall downward, so the top of a shape is its largest y. The last
// test writes the same shapes and answers to a text file for an outside comparison.
struct Outline {
    std::vector<POINT> points;
    std::vector<uint8_t> types;
    void Move(int x, int y) { Add(x, y, 0x00); }
    void Line(int x, int y) { Add(x, y, 0x40); }
    void Curve(int x1, int y1, int x2, int y2, int x, int y) {
        Add(x1, y1, 0xC0);
        Add(x2, y2, 0xC0);
        Add(x, y, 0x80);
    }
    void Add(int x, int y, uint8_t t) {
        points.push_back({x, y});
        types.push_back(t);
    }
};

// The frame borrows the outline's arrays, so the outline must outlive this object and get no more
// nodes. For a shaped frame the bottom field holds the node count and the bottom shift holds the
// address of the points.
struct Shaped {
    TextFlowFrame frame{};
    explicit Shaped(Outline &o, int columns = 1) {
        frame.flowFlags = 0;
        frame.columnCount = columns;
        frame.bottom = static_cast<int32_t>(o.points.size());
        frame.bottomShift = reinterpret_cast<intptr_t>(o.points.data());
        frame.nodeTypes = o.types.data();
    }
    // The frame's table is made by the first lookup, so it is released here and not by the tests.
    ~Shaped() { DestroyCrossingTable(frame.crossingTable); }
};

Outline Rectangle(int x0, int y0, int x1, int y1) {
    Outline o;
    o.Move(x0, y0);
    o.Line(x1, y0);
    o.Line(x1, y1);
    o.Line(x0, y1);
    // No node leads back to the start; subpaths are closed when the crossings are taken.
    return o;
}

Outline SquareWithHole() {
    Outline o = Rectangle(0, 0, 254000, -254000);
    // The inner square runs the same way round as the outer one. It is a hole because crossings
    // are taken in pairs: 0 to 63500 is inside, then 190500 to 254000.
    o.Move(63500, -63500);
    o.Line(190500, -63500);
    o.Line(190500, -190500);
    o.Line(63500, -190500);
    return o;
}

Outline Circle() {
    // The factor places control points so that four cubic curves come close to a circle; for a
    // radius of 127000 it gives 70140.
    const int c = 127000, r = 127000, k = static_cast<int>(std::lround(r * 0.5522847498));
    Outline o;
    o.Move(c + r, -c);
    o.Curve(c + r, -c + k, c + k, -c + r, c, -c + r);
    o.Curve(c - k, -c + r, c - r, -c + k, c - r, -c);
    o.Curve(c - r, -c - k, c - k, -c - r, c, -c - r);
    o.Curve(c + k, -c - r, c + r, -c - k, c + r, -c);
    return o;
}

// A long thin slanted triangle an inch across: its crossing products pass 32 bits.
Outline Sliver() {
    Outline o;
    o.Move(0, 0);
    // Products of two such lengths reach 254000 * 254000 = 64516000000, far above the 2147483647 a
    // signed 32-bit value holds.
    o.Line(254000, -7);
    o.Line(3, -254000);
    return o;
}

std::vector<int32_t> Crossings(const TextCrossingTable *t, int32_t y, int maximum = TEXT_MAX_CROSSINGS) {
    // At least one element, so that a maximum of 0 still passes a usable address.
    std::vector<int32_t> x(maximum > 0 ? maximum : 1);
    x.resize(ScanlineCrossings(t, y, x.data(), maximum));
    return x;
}

std::vector<int32_t> Band(TextFlowFrame &f, int32_t upper, int32_t lower, int column, int *result) {
    std::vector<int32_t> x(2 * TEXT_MAX_CROSSINGS);
    *result = BandIntervals(&f, x.data(), upper, lower, column);
    // Negative results are codes, not counts; they reach the caller through the result while the
    // list stays empty.
    x.resize(*result > 0 ? *result : 0);
    return x;
}

using V = std::vector<int32_t>;

TEST(Crossings, RectangleCornersCountOnce) {
    Outline o = Rectangle(0, 0, 100, -50);
    TextCrossingTable *t = BuildCrossingTable(o.points.data(), o.types.data(), int(o.points.size()));
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(CrossingTableTop(t), 0);
    EXPECT_EQ(CrossingTableBottom(t), -50);
    // At 0 and -50 the line runs along a horizontal edge and through two corners, and still gives
    // one crossing per side.
    for (int32_t y : {0, -10, -50}) EXPECT_EQ(Crossings(t, y), (V{0, 100})) << y;
    EXPECT_EQ(Crossings(t, 1), V{});
    EXPECT_EQ(Crossings(t, -51), V{});
    // The first point's crossing respects the maximum like the others.
    EXPECT_EQ(Crossings(t, 0, 1), V{0});
    DestroyCrossingTable(t);
    DestroyCrossingTable(nullptr);
}

TEST(Crossings, TwentyAtMostTheFirstFoundSorted) {
    // A saw of 12 teeth: 24 crossings at y = -25.
    Outline o;
    o.Move(0, -100);
    for (int k = 0; k < 12; ++k) {
        o.Line(100 * k + 50, 0);
        o.Line(100 * k + 100, -50);
    }
    o.Line(1200, -100);
    TextCrossingTable *t = BuildCrossingTable(o.points.data(), o.types.data(), int(o.points.size()));
    V all = Crossings(t, -25, 30);
    ASSERT_EQ(all.size(), 24u);
    V capped = Crossings(t, -25);
    ASSERT_EQ(capped.size(), 20u);
    // The teeth are drawn from left to right, so the first 20 crossings found are also the 20
    // leftmost.
    EXPECT_EQ(capped, V(all.begin(), all.begin() + 20));
    DestroyCrossingTable(t);
}

TEST(Crossings, CurveEndWithoutControlPointsIsALine) {
    Outline o;
    o.Move(0, 0);
    o.Add(100, 0, 0x80);   // no control points before it
    o.Add(100, -100, 0x40);
    o.Add(50, -100, 0xC0);  // a lone control point, then an end with only one before it
    o.Add(0, -100, 0x80);
    // Flattened without the simplifying step, so that the points can be counted before that step
    // changes them.
    TextCrossingTable *t = FlattenCrossingTable(o.points.data(), o.types.data(), int(o.points.size()), 16);
    ASSERT_NE(t, nullptr);
    ASSERT_EQ(t->subpathCount, 1);
    // Five nodes leave four points: the lone control point is dropped and its end is joined by a
    // straight line.
    EXPECT_EQ(t->counts[0], 4);
    SimplifyCrossingTable(t);
    EXPECT_EQ(Crossings(t, -50), (V{0, 100}));
    DestroyCrossingTable(t);
}

TEST(Crossings, BandsHolesAndColumns) {
    Outline hole = SquareWithHole();
    Shaped f(hole);
    int r = 0;
    EXPECT_EQ(Band(f.frame, -100000, -150000, 0, &r), (V{0, 63500, 190500, 254000}));
    EXPECT_EQ(r, 4);
    Band(f.frame, 10, -100, 0, &r);
    // -2 means the band begins above the shape, here at 10 over a top of 0; -1 below means it ends
    // under the bottom, at -254010 against -254000.
    EXPECT_EQ(r, -2);
    Band(f.frame, -100, -254010, 0, &r);
    EXPECT_EQ(r, -1);
    // A band across the hole's top edge: the lower edge's two stretches both meet the
    // upper edge's one.
    EXPECT_EQ(Band(f.frame, -50000, -70000, 0, &r), (V{0, 63500, 190500, 254000}));

    // Two columns of 100000 with a gap of 54000: the second starts at 154000.
    Outline wide = Rectangle(0, 0, 254000, -254000);
    Shaped c(wide, 2);
    // The first number is a column's width and the second the gap after it: 100000 + 54000 puts
    // the next column at 154000, and its width takes it to 254000.
    c.frame.columns[0][0] = 100000;
    c.frame.columns[0][1] = 54000;
    c.frame.columns[1][0] = 100000;
    int32_t out[TEXT_MAX_CROSSINGS];
    ASSERT_EQ(ColumnCrossings(&c.frame, out, -1000, 1), 2);
    EXPECT_EQ(out[0], 154000);
    EXPECT_EQ(out[1], 254000);
    ASSERT_EQ(ColumnCrossings(&f.frame, out, -100000, 0), 4);
    EXPECT_EQ(ColumnCrossings(&c.frame, out, 5000, 0), -1);
    // A column count past eight is read as eight.
    c.frame.columnCount = 40;
    // Index 39 then lies past the last column and gives no crossings.
    EXPECT_EQ(ColumnCrossings(&c.frame, out, -1000, 39), 0);
}

// Crossings and bands of four outlines at many heights, with the flattened outline the
// table holds, for the shapely check.
TEST(Crossings, WriteForShapely) {
    FILE *out = std::fopen("crossings.txt", "w");
    ASSERT_NE(out, nullptr);
    const struct {
        const char *name;
        Outline outline;
    } shapes[] = {{"rectangle", Rectangle(0, 0, 100, -50)},
                  {"inch", Rectangle(0, 0, 254000, -254000)},
                  {"hole", SquareWithHole()},
                  {"circle", Circle()},
                  {"sliver", Sliver()}};
    for (const auto &s : shapes) {
        // The frame needs an outline it can change, and the table's rows are const; the copy lives
        // as long as the frame that borrows it.
        Outline o = s.outline;
        std::fprintf(out, "shape %s\n", s.name);
        for (size_t i = 0; i < o.points.size(); ++i)
            std::fprintf(out, "node %d %ld %ld\n", o.types[i], o.points[i].x, o.points[i].y);
        Shaped f(o);
        int32_t probe[TEXT_MAX_CROSSINGS];
        // Called just to make the frame build its table; the crossings themselves are not used.
        ColumnCrossings(&f.frame, probe, 0, 0);
        const TextCrossingTable *t = f.frame.crossingTable;
        ASSERT_NE(t, nullptr);
        for (int k = 0; k < t->subpathCount; ++k) {
            std::fprintf(out, "flat");
            for (int i = 0; i < t->counts[k]; ++i) std::fprintf(out, " %ld %ld", t->starts[k][i].x, t->starts[k][i].y);
            std::fprintf(out, "\n");
        }
        const int32_t top = CrossingTableTop(t), bottom = CrossingTableBottom(t);
        // About 97 heights per shape. For the inch square 254000 / 97 + 1 is 2619; for the
        // rectangle 50 / 97 is 0, and the added 1 keeps the loop moving.
        const int32_t step = (top - bottom) / 97 + 1;
        // Starts 3 above the top and goes on to 3 below the bottom, so heights outside the shape
        // are tried as well.
        for (int32_t y = top + 3; y >= bottom - 3; y -= step) {
            std::fprintf(out, "y %d", y);
            for (int32_t x : Crossings(t, y)) std::fprintf(out, " %d", x);
            std::fprintf(out, "\n");
            int r = 0;
            // The band reaches half a step and 1 more down, so it has some height even at a step
            // of 1.
            const V band = Band(f.frame, y, y - step / 2 - 1, 0, &r);
            std::fprintf(out, "band %d %d %d", y, y - step / 2 - 1, r);
            for (int32_t x : band) std::fprintf(out, " %d", x);
            std::fprintf(out, "\n");
        }
    }
    std::fclose(out);
}

}  // namespace textframe_test
