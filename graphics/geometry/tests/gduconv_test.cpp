// Path conversions for output drivers. Figure queries, closing, lines to curves and the
// outline splitter's join rule are checked here; the strip clips and the pieces of the
// bisection splitter are written to results.txt, where gduconv_ref.py checks them with
// shapely (the strip clip is the intersection, the pieces make up the path).
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <vector>

#include "graphics/records/records.h"
#include "graphics/geometry/gduconv.h"
#include "testsupport/gdutest.h"
#include "base/base.h"
#include "graphics/geometry/nodepath.h"

namespace gduconv_test {

using gdutest::Path;

std::vector<POINT> Star(int cx, int cy, int outer, int inner, int tips) {
    std::vector<POINT> p;
    for (int i = 0; i < 2 * tips; ++i) {
        const double a = 3.14159265358979323846 * i / tips;
        const int r = i % 2 ? inner : outer;
        p.push_back({cx + static_cast<LONG>(std::lround(r * std::cos(a))), cy + static_cast<LONG>(std::lround(r * std::sin(a)))});
    }
    return p;
}

TEST(GduConv, LinesToCurves) {
    Path rect;
    rect.Polygon({{0, 0}, {100, 0}, {100, 51}, {0, 51}});
    POINT out[20];
    uint8_t nodes[20];
    ASSERT_EQ(GduLinesToCurves(rect.points.data(), rect.nodes.data(), 5, out, nodes, 20), 13);
    EXPECT_EQ(nodes[0], 0x0C);
    for (int s = 0; s < 4; ++s) {
        EXPECT_EQ(nodes[1 + 3 * s], 0xC0);
        EXPECT_EQ(nodes[2 + 3 * s], 0xC0);
        const POINT &a = rect.points[s], &b = rect.points[s + 1];
        EXPECT_EQ(out[1 + 3 * s].x, (a.x + b.x) / 2);
        EXPECT_EQ(out[2 + 3 * s].y, (a.y + b.y) / 2);
        EXPECT_EQ(out[3 + 3 * s].x, b.x);
    }
    EXPECT_EQ(nodes[12], 0x88);
    EXPECT_EQ(out[4].y, 25);  // (0 + 51) / 2 truncated
    EXPECT_EQ(GduLinesToCurves(rect.points.data(), rect.nodes.data(), 5, out, nodes, 8), 8);
}

TEST(GduConv, FigureQueriesAndClosing) {
    Path p;
    p.Polygon({{0, 0}, {10, 0}, {10, 10}});           // closed, nodes 0-3
    p.Polygon({{20, 0}, {30, 0}, {30, 10}}, 0x04, false);  // open and marked, 4-6
    p.Add(40, 40, NODE_MOVE);                         // two starts in a row: one figure
    p.Add(50, 50, NODE_MOVE);
    p.Add(60, 50, NODE_LINE);                         // open, not marked, 7-9
    EXPECT_EQ(GduPathHasOpenFigure(p.nodes.data(), p.Count()), 1);
    EXPECT_EQ(GduPathHasOpenFigure(p.nodes.data(), 4), 0);
    EXPECT_EQ(GduPathHasClosedFigure(p.nodes.data(), p.Count()), 1);
    EXPECT_EQ(GduPathHasClosedFlag(3, p.nodes.data() + 4), 0);
    EXPECT_EQ(GduFirstFigureLength(p.nodes.data(), p.Count()), 4);
    EXPECT_EQ(GduFirstFigureLength(p.nodes.data() + 4, p.Count() - 4), 3);
    EXPECT_EQ(GduCountMarkedOpenFigures(p.Count(), p.points.data(), p.nodes.data()), 1);

    POINT out[32];
    uint8_t nodes[32];
    const int marked = GduCloseMarkedFigures(p.Count(), p.points.data(), p.nodes.data(), out, nodes);
    ASSERT_EQ(marked, p.Count() + 1);
    EXPECT_EQ(out[7].x, 20);  // the marked figure's start, appended before the next start
    EXPECT_EQ(nodes[7], 0x44);
    EXPECT_EQ(nodes[8], NODE_MOVE);

    int count = 0;
    GduCloseAllFigures(p.points.data(), p.nodes.data(), p.Count(), out, nodes, &count);
    // 4 closed, 3 + 1 closed, the first of the double start dropped, 2 + 1.
    ASSERT_EQ(count, 11);
    EXPECT_EQ(nodes[4], 0x0C);
    EXPECT_EQ(out[7].x, 20);
    EXPECT_EQ(nodes[7], 0x48);
    EXPECT_EQ(out[8].x, 50);
    EXPECT_EQ(nodes[8], 0x08);
    EXPECT_EQ(out[10].x, 50);
    EXPECT_EQ(nodes[10], 0x48);
    Path trailing;
    trailing.Polygon({{0, 0}, {5, 0}, {5, 5}});
    trailing.Add(9, 9, NODE_MOVE);
    GduCloseAllFigures(trailing.points.data(), trailing.nodes.data(), trailing.Count(), out, nodes, &count);
    EXPECT_EQ(count, 4);  // a start at the end is dropped
}

struct Pieces {
    std::vector<Path> pieces;
    std::vector<const POINT *> sources;
    int stopAfter = -1;
};

int Collect(const POINT *points, const uint8_t *nodes, int count, void *data) {
    Pieces *p = static_cast<Pieces *>(data);
    Path piece;
    for (int i = 0; i < count; ++i) piece.Add(points[i].x, points[i].y, nodes[i]);
    p->pieces.push_back(piece);
    p->sources.push_back(points);
    return p->stopAfter < 0 || static_cast<int>(p->pieces.size()) < p->stopAfter;
}

TEST(GduConv, SubpathsJoinRule) {
    Path p;
    p.Polygon({{0, 0}, {10, 0}, {20, 0}, {30, 0}, {30, 10}, {20, 10}, {10, 10}, {0, 10}, {-5, 5}});  // 10 nodes
    ASSERT_EQ(p.Count(), 10);
    Pieces got;
    ASSERT_EQ(GduSplitPathBySubpaths(p.points.data(), p.nodes.data(), 10, 6, nullptr, Collect, &got), 1);
    ASSERT_EQ(got.pieces.size(), 2u);
    // The first piece starts with the closing segment: from node 8 to the closing node 9.
    const Path &a = got.pieces[0];
    ASSERT_EQ(a.points.size(), 6u);
    EXPECT_EQ(a.points[0].x, -5);
    EXPECT_EQ(a.nodes[0], 0x04);
    EXPECT_EQ(a.points[1].x, 0);
    EXPECT_EQ(a.nodes[1], 0x44);  // the closing node: closed flag off, marked
    EXPECT_EQ(a.points[2].x, 10);
    EXPECT_EQ(a.points[5].x, 30);
    EXPECT_EQ(a.nodes[5], 0x44);
    EXPECT_NE(got.sources[0], p.points.data());
    // The next piece repeats the last on-curve node of the first.
    const Path &b = got.pieces[1];
    ASSERT_EQ(b.points.size(), 6u);
    EXPECT_EQ(b.points[0].x, 30);
    EXPECT_EQ(b.points[0].y, 10);
    EXPECT_EQ(b.nodes[0], 0x04);
    EXPECT_EQ(b.nodes[5], 0x44);
    EXPECT_EQ(got.sources[1], p.points.data() + 4);

    // Without the join rule (an outline of another kind) pieces follow one another.
    OutlineRecord hairline = {};
    hairline.flags = 3;
    Pieces apart;
    ASSERT_EQ(GduSplitPathBySubpaths(p.points.data(), p.nodes.data(), 10, 6, &hairline, Collect, &apart), 1);
    ASSERT_EQ(apart.pieces.size(), 2u);
    EXPECT_EQ(apart.pieces[0].points.size(), 6u);
    EXPECT_EQ(apart.pieces[0].nodes[0], 0x04);
    EXPECT_EQ(apart.pieces[1].points[0].x, 10);  // node 6
    EXPECT_EQ(apart.pieces[1].points[0].y, 10);
    EXPECT_EQ(apart.pieces[1].points.size(), 4u);

    // A figure within the limit is one piece, closed.
    Pieces whole;
    ASSERT_EQ(GduSplitPathBySubpaths(p.points.data(), p.nodes.data(), 10, 10, nullptr, Collect, &whole), 1);
    ASSERT_EQ(whole.pieces.size(), 1u);
    EXPECT_EQ(whole.pieces[0].nodes[9] & NODE_CLOSED, NODE_CLOSED);
    // A callback that stops.
    Pieces stop;
    stop.stopAfter = 1;
    EXPECT_EQ(GduSplitPathBySubpaths(p.points.data(), p.nodes.data(), 10, 6, nullptr, Collect, &stop), 0);
    EXPECT_EQ(stop.pieces.size(), 1u);
    // A Bezier segment longer than the limit cannot be cut: 0, not a loop.
    Path curve;
    curve.Add(0, 0, NODE_MOVE);
    curve.Add(10, 10, NODE_CONTROL);
    curve.Add(20, 10, NODE_CONTROL);
    curve.Add(30, 0, NODE_CURVE);
    Pieces none;
    EXPECT_EQ(GduSplitPathBySubpaths(curve.points.data(), curve.nodes.data(), 4, 3, nullptr, Collect, &none), 0);
}

void Write(FILE *f, const char *head, const POINT *points, const uint8_t *nodes, int count) {
    std::fprintf(f, "%s %d", head, count);
    for (int i = 0; i < count; ++i) std::fprintf(f, " %ld %ld %d", points[i].x, points[i].y, nodes[i]);
    std::fprintf(f, "\n");
}

TEST(GduConv, StripsAndBisection) {
    gdutest::Environment environment;
    ASSERT_TRUE(environment.config.ok());
    ASSERT_EQ(MemInit(), 1);
    FILE *f = std::fopen("results.txt", "w");
    ASSERT_NE(f, nullptr);

    Path shapes;
    shapes.Polygon(Star(500, 400, 380, 150, 7));
    shapes.Polygon(Star(500, 400, 120, 60, 5));  // a hole in the middle
    shapes.Polygon({{1000, 0}, {1300, 0}, {1300, 300}, {1000, 300}});
    std::vector<POINT> out(8192);
    std::vector<uint8_t> outNodes(8192);
    const GduStrip strips[] = {{300, 500, 1}, {0, 1200, 2}, {-100, 50, 1}, {450, 460, 2}, {2000, 3000, 1}};
    for (const GduStrip &strip : strips) {
        int count = -1;
        ASSERT_EQ(GduClipPathToStrip(shapes.points.data(), shapes.nodes.data(), shapes.Count(), out.data(),
                                     outNodes.data(), &count, &strip), 1);
        char head[64];
        std::snprintf(head, sizeof head, "strip %d %d %d", strip.low, strip.high, strip.axis);
        Write(f, "path", shapes.points.data(), shapes.nodes.data(), shapes.Count());
        Write(f, head, out.data(), outNodes.data(), count);
    }
    int count = 0;
    const GduStrip any = {0, 10, 1};
    EXPECT_EQ(GduClipPathToStrip(shapes.points.data(), shapes.nodes.data(), 8192, out.data(), outNodes.data(), &count,
                                 &any), 0);

    // The whole path within the limit: one call with the caller's arrays.
    Pieces once;
    ASSERT_EQ(GduSplitPathByBisection(shapes.points.data(), shapes.nodes.data(), shapes.Count(), shapes.Count(), Collect, &once), 1);
    ASSERT_EQ(once.pieces.size(), 1u);
    EXPECT_EQ(once.sources[0], shapes.points.data());

    for (int limit : {12, 30}) {
        Pieces got;
        ASSERT_EQ(GduSplitPathForOutput(shapes.points.data(), shapes.nodes.data(), shapes.Count(), limit, Collect, &got), 1);
        EXPECT_GE(got.pieces.size(), 2u);
        Write(f, "path", shapes.points.data(), shapes.nodes.data(), shapes.Count());
        std::fprintf(f, "pieces %d %zu\n", limit, got.pieces.size());
        for (const Path &piece : got.pieces) {
            EXPECT_LE(static_cast<int>(piece.points.size()), limit);
            Write(f, "piece", piece.points.data(), piece.nodes.data(), static_cast<int>(piece.points.size()));
        }
    }
    std::fclose(f);

    // Open and closed figures together are closed into a copy first; open ones alone are not.
    Path mixed = shapes;
    mixed.Polygon({{0, 900}, {100, 900}, {100, 990}}, 0x04, false);
    Pieces closedFirst;
    ASSERT_EQ(GduSplitPathForOutput(mixed.points.data(), mixed.nodes.data(), mixed.Count(), 1000, Collect, &closedFirst), 1);
    ASSERT_EQ(closedFirst.pieces.size(), 1u);
    EXPECT_EQ(static_cast<int>(closedFirst.pieces[0].points.size()), mixed.Count() + 1);
    Path open;
    open.Polygon({{0, 900}, {100, 900}, {100, 990}}, 0x04, false);
    Pieces unchanged;
    ASSERT_EQ(GduSplitPathForOutput(open.points.data(), open.nodes.data(), open.Count(), 10, Collect, &unchanged), 1);
    EXPECT_EQ(unchanged.sources[0], open.points.data());

    // Many open figures with one closed one: closing needs more than 128 extra points.
    Path many;
    many.Polygon({{0, 0}, {10, 0}, {10, 10}});
    for (int i = 0; i < 300; ++i) many.Polygon({{i, 20}, {i, 30}}, 0x04, false);
    const uint32_t handles = MemGetHandleCount();
    Pieces closedMany;
    EXPECT_EQ(GduSplitPathForOutput(many.points.data(), many.nodes.data(), many.Count(), 100000, Collect, &closedMany), 1);
    EXPECT_EQ(static_cast<int>(closedMany.pieces[0].points.size()), many.Count() + 300);
    EXPECT_EQ(MemGetHandleCount(), handles);

    // Bounds that cannot be halved: a point, a line; both give 0 and come back.
    Path point;
    for (int i = 0; i < 4; ++i) point.Polygon({{7, 7}, {7, 7}, {7, 7}});
    Pieces none;
    EXPECT_EQ(GduSplitPathByBisection(point.points.data(), point.nodes.data(), point.Count(), 3, Collect, &none), 0);
    Path line;
    std::vector<POINT> along;
    for (int i = 0; i < 20; ++i) along.push_back({i * 10, 0});
    line.Polygon(along);
    EXPECT_EQ(GduSplitPathByBisection(line.points.data(), line.nodes.data(), line.Count(), 5, Collect, &none), 0);
    Pieces stop;
    stop.stopAfter = 1;
    EXPECT_EQ(GduSplitPathByBisection(shapes.points.data(), shapes.nodes.data(), shapes.Count(), 12, Collect, &stop), 0);
    EXPECT_EQ(stop.pieces.size(), 1u);
    EXPECT_EQ(MemGetHandleCount(), handles);
    MemTerm();
}

}  // namespace gduconv_test
