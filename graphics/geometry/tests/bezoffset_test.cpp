// Offsetting flattened paths: the documented cases as a table, and random polylines
// and polygons with their offsets written to results.txt, where bezoffset_check.py
// compares them with shapely's mitred parallel_offset and buffer.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

#include "graphics/geometry/bezoffset.h"
#include "base/base.h"
#include "graphics/geometry/nodepath.h"

namespace bezoffset_test {

struct Poly {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    void Add(int32_t x, int32_t y) {
        nodes.push_back(points.empty() ? 0x00 : 0x40);
        points.push_back({x, y});
    }
    void NewFigure(int32_t x, int32_t y) {
        nodes.push_back(0x00);
        points.push_back({x, y});
    }
    int Count() const { return static_cast<int>(points.size()); }
};

class BezOffset : public ::testing::Test {
protected:
    void SetUp() override { MemInit(); }
    void TearDown() override { MemTerm(); }
};

Poly Square() {
    Poly p;
    for (auto xy : {POINT{0, 0}, POINT{1000, 0}, POINT{1000, 1000}, POINT{0, 1000}, POINT{0, 0}})
        p.Add(xy.x, xy.y);
    return p;
}

TEST_F(BezOffset, Table) {
    Poly line;
    line.Add(0, 0);
    line.Add(1000, 0);
    EXPECT_EQ(BezOffsetPolyline(line.points.data(), line.nodes.data(), 2, 0), 2);
    EXPECT_TRUE(line.points[1].x == 1000 && line.points[1].y == 0);
    EXPECT_EQ(BezOffsetPolyline(line.points.data(), line.nodes.data(), 2, 100), 2);
    EXPECT_TRUE(line.points[0].x == 0 && line.points[0].y == 100 && line.points[1].x == 1000 &&
                line.points[1].y == 100);

    const POINT a = {0, 0}, c = {1000, 0}, b = {1000, 1000};
    POINT m = BezMiterVector(&a, &c, &b);
    EXPECT_TRUE(m.x == 256 && m.y == -256) << m.x << "," << m.y;

    // The square goes to (100, 100) - (900, 900), its closing point equal to its first;
    // with a vertex repeated (a zero-length edge) the same.
    for (int repeat = 0; repeat < 3; ++repeat) {
        Poly sq = Square();
        if (repeat) {
            sq.points.insert(sq.points.begin() + 2, sq.points[repeat]);
            sq.nodes.insert(sq.nodes.begin() + 2, 0x40);
        }
        int n = BezOffsetPolyline(sq.points.data(), sq.nodes.data(), sq.Count(), 100);
        ASSERT_EQ(n, 5) << repeat;
        const POINT want[5] = {{100, 100}, {900, 100}, {900, 900}, {100, 900}, {100, 100}};
        for (int i = 0; i < 5; ++i)
            EXPECT_TRUE(sq.points[i].x == want[i].x && sq.points[i].y == want[i].y)
                << repeat << ": " << i << " " << sq.points[i].x << "," << sq.points[i].y;
        EXPECT_EQ(NodeKind(sq.nodes[0]), NODE_KIND_MOVE);
    }

    // A figure eight: its larger lobe (right) stays, the smaller goes.
    Poly eight;
    for (auto xy : {POINT{0, 0}, POINT{2000, 2000}, POINT{2000, 0}, POINT{0, 2000}, POINT{-600, 1600},
                    POINT{-600, 400}, POINT{0, 0}})
        eight.Add(xy.x, xy.y);
    int n = BezOffsetPolyline(eight.points.data(), eight.nodes.data(), eight.Count(), 50);
    ASSERT_GT(n, 3);
    EXPECT_TRUE(eight.points[0].x == eight.points[n - 1].x && eight.points[0].y == eight.points[n - 1].y);
    for (int i = 0; i < n; ++i) EXPECT_GT(eight.points[i].x, 900) << i;

    // An arc of radius 300 offset toward its centre by 400: the inverted chords go
    // instead of leaving a loop.
    Poly arc;
    for (int i = 0; i <= 32; ++i) {
        double t = 3.14159265358979 * i / 32;
        arc.Add(static_cast<int32_t>(std::lround(300 * std::cos(t))),
                static_cast<int32_t>(std::lround(300 * std::sin(t))));
    }
    Poly source = arc;
    n = BezOffsetPolyline(arc.points.data(), arc.nodes.data(), arc.Count(), 400);
    ASSERT_GT(n, 1);
    EXPECT_LT(n, arc.Count());
    // Every chord there is inverted: what is left is the start moved by the distance,
    // running the way the arc starts.
    EXPECT_LE(n, 3);
    EXPECT_NEAR(arc.points[0].x, -100, 2);
    EXPECT_NEAR(arc.points[0].y, 0, 16);
    for (int i = 1; i < n; ++i) {
        double dx = arc.points[i].x - arc.points[i - 1].x, dy = arc.points[i].y - arc.points[i - 1].y;
        EXPECT_GT(
            dx * (source.points[1].x - source.points[0].x) + dy * (source.points[1].y - source.points[0].y),
            0)
            << i;
    }
}

void Write(FILE *f, const char *kind, int32_t d, const Poly &before, const Poly &after, int n) {
    std::fprintf(f, "%s %d %d", kind, d, before.Count());
    for (const POINT &p : before.points)
        std::fprintf(f, " %ld %ld", static_cast<long>(p.x), static_cast<long>(p.y));
    std::fprintf(f, " %d", n);
    for (int i = 0; i < n; ++i)
        std::fprintf(f, " %ld %ld %d", static_cast<long>(after.points[i].x),
                     static_cast<long>(after.points[i].y), after.nodes[i]);
    std::fprintf(f, "\n");
}

TEST_F(BezOffset, RandomCasesForPython) {
    FILE *f = std::fopen("results.txt", "w");
    ASSERT_NE(f, nullptr);
    std::mt19937 rng(6106);
    std::uniform_real_distribution<double> unit(0, 1);
    for (int k = 0; k < 150; ++k) {
        // Open polylines: steps of 100 to 300, turns under 60 degrees.
        Poly p;
        double x = 0, y = 0, heading = 6.28 * unit(rng);
        p.Add(0, 0);
        int steps = 2 + rng() % 8;
        for (int i = 0; i < steps; ++i) {
            heading += (unit(rng) - 0.5) * 2.0;
            double len = 100 + 200 * unit(rng);
            x += len * std::cos(heading);
            y += len * std::sin(heading);
            p.Add(static_cast<int32_t>(std::lround(x)), static_cast<int32_t>(std::lround(y)));
        }
        if (k % 10 == 0) {  // a repeated point
            p.points.insert(p.points.begin() + 1, p.points[1]);
            p.nodes.insert(p.nodes.begin() + 1, 0x40);
        }
        int32_t d = static_cast<int32_t>(5 + rng() % 36) * (k % 2 ? 1 : -1);
        Poly out = p;
        int n = BezOffsetPolyline(out.points.data(), out.nodes.data(), out.Count(), d);
        Write(f, "open", d, p, out, n);
    }
    for (int k = 0; k < 60; ++k) {
        // Flattened arcs with chords of about 70 units, offset to either side by less
        // than a chord and a third of the radius (so that no chord turns inside out).
        Poly p;
        double r = 400 + 1100 * unit(rng), from = 6.28 * unit(rng),
               sweep = (0.5 + 2.5 * unit(rng)) * (k % 2 ? 1 : -1);
        int pieces = static_cast<int>(r * std::fabs(sweep) / 70) + 1;
        for (int i = 0; i <= pieces; ++i) {
            double t = from + sweep * i / pieces;
            p.Add(static_cast<int32_t>(std::lround(r * std::cos(t))),
                  static_cast<int32_t>(std::lround(r * std::sin(t))));
        }
        int32_t d = static_cast<int32_t>(10 + std::fmin(r / 3 - 10, 60) * unit(rng)) * (k % 4 < 2 ? 1 : -1);
        if (d == 0) d = 1;
        Poly out = p;
        int n = BezOffsetPolyline(out.points.data(), out.nodes.data(), out.Count(), d);
        Write(f, "open", d, p, out, n);
    }
    for (int k = 0; k < 150; ++k) {
        // Closed polygons, counter-clockwise, near-regular.
        Poly p;
        int sides = 4 + rng() % 9;
        double r = 300 + 500 * unit(rng), phase = 6.28 * unit(rng);
        for (int i = 0; i < sides; ++i) {
            double t = phase + 6.283185307 * i / sides, rr = r * (0.9 + 0.2 * unit(rng));
            p.Add(static_cast<int32_t>(std::lround(rr * std::cos(t))),
                  static_cast<int32_t>(std::lround(rr * std::sin(t))));
        }
        p.Add(p.points[0].x, p.points[0].y);
        int32_t d = static_cast<int32_t>(10 + rng() % 50) * (k % 2 ? 1 : -1);
        Poly out = p;
        int n = BezOffsetPolyline(out.points.data(), out.nodes.data(), out.Count(), d);
        Write(f, "closed", d, p, out, n);
    }
    std::fclose(f);
}

}  // namespace bezoffset_test
