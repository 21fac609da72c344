// Polygon subtraction and weld: documented cases as tables, and random polygon pairs
// written to results.txt for gdupoly_ref.py, which compares them with shapely
// (difference, boundary difference, union).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

#include "graphics/geometry/gdupoly.h"
#include "base/base.h"

namespace gdupoly_test {

struct Path {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    void Add(int32_t x, int32_t y, uint8_t node) {
        points.push_back({x, y});
        nodes.push_back(node);
    }
    void Polygon(const std::vector<POINT> &corners) {
        for (size_t i = 0; i < corners.size(); ++i) Add(corners[i].x, corners[i].y, i == 0 ? 0x0C : 0x44);
        Add(corners[0].x, corners[0].y, 0x4C);
    }
    void Square(int32_t x, int32_t y, int32_t s, bool ccw = true) {
        if (ccw)
            Polygon({{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}});
        else
            Polygon({{x, y}, {x, y + s}, {x + s, y + s}, {x + s, y}});
    }
    int Count() const { return static_cast<int>(points.size()); }
};

struct Buffer {
    std::vector<POINT> points = std::vector<POINT>(GDU_PATH_ROOM + 16);
    std::vector<uint8_t> nodes = std::vector<uint8_t>(GDU_PATH_ROOM + 16);
    int count = 0;
};

struct Memory {
    Memory() { MemInit(); }
    ~Memory() { MemTerm(); }
} g_memory;

double PolyTrapezoidSumOf(const Buffer &b, int from, int count) {
    double sum = 0;
    for (int i = from; i + 1 < from + count; ++i)
        sum += (static_cast<double>(b.points[i].y) + b.points[i + 1].y) *
               (static_cast<double>(b.points[i + 1].x) - b.points[i].x);
    return sum;
}

int Figures(const uint8_t *nodes, int count) {
    int n = 0;
    for (int i = 0; i < count; ++i) n += (nodes[i] >> 6) == 0;
    return n;
}

void WritePath(FILE *f, const char *tag, const POINT *p, const uint8_t *n, int count) {
    std::fprintf(f, "%s %d", tag, count);
    for (int i = 0; i < count; ++i)
        std::fprintf(f, " %ld %ld %u", static_cast<long>(p[i].x), static_cast<long>(p[i].y), n[i]);
    std::fprintf(f, "\n");
}

int Subtract(Path clip, const Path &subject, Buffer *out, int update, int area, Path *clipAfter = nullptr) {
    clip.points.resize(clip.points.size() + subject.points.size() + GDU_PATH_ROOM);
    clip.nodes.resize(clip.points.size());
    int clipCount = clip.Count() - subject.Count() - GDU_PATH_ROOM;
    const int r = GduSubtractPath(clip.points.data(), clip.nodes.data(), &clipCount, subject.points.data(),
                                  subject.nodes.data(), subject.Count(), out->points.data(),
                                  out->nodes.data(), &out->count, update, area);
    if (clipAfter) {
        clipAfter->points.assign(clip.points.begin(), clip.points.begin() + clipCount);
        clipAfter->nodes.assign(clip.nodes.begin(), clip.nodes.begin() + clipCount);
    }
    return r;
}

TEST(GduSubtract, Cases) {
    Path clip, inside, apart, corner, touch, holeClip;
    clip.Square(0, 0, 100);
    inside.Square(20, 20, 10);
    apart.Square(300, 300, 10);
    corner.Square(50, 50, 100);
    touch.Polygon({{100, 100}, {150, 120}, {120, 150}});  // meets the clip at its corner only
    holeClip.Square(400, 400, 20);
    struct Case {
        const char *name;
        const Path *subject;
        int area, result, count, figures;
    } cases[] = {
        {"inside", &inside, 1, 1, 0, 0},
        {"apart", &apart, 1, 1, 5, 1},
        {"corner area", &corner, 1, 1, 7, 1},
        {"corner outline", &corner, 0, 1, -1, 2},  // the piece, then a lone start where it ended
        {"vertex touch", &touch, 1, 1, 4, 1},
    };
    for (const Case &c : cases) {
        Buffer out;
        ASSERT_EQ(Subtract(clip, *c.subject, &out, 0, c.area), c.result) << c.name;
        if (c.count >= 0) {
            EXPECT_EQ(out.count, c.count) << c.name;
        }
        EXPECT_EQ(Figures(out.nodes.data(), out.count), c.figures) << c.name;
    }
    // The L-shape closes on its first point.
    Buffer l;
    Subtract(clip, corner, &l, 0, 1);
    ASSERT_GT(l.count, 1);
    EXPECT_EQ(l.points[0].x, l.points[l.count - 1].x);
    EXPECT_EQ(l.points[0].y, l.points[l.count - 1].y);
    EXPECT_TRUE(l.nodes[l.count - 1] & 0x08);
    // Outline mode: open pieces.
    Buffer o;
    Subtract(clip, corner, &o, 0, 0);
    for (int i = 0; i < o.count; ++i) EXPECT_FALSE(o.nodes[i] & 0x08) << i;
    // Inside with the update flag: the clip stays as it was.
    Path after;
    Buffer u;
    Subtract(clip, inside, &u, 1, 1, &after);
    EXPECT_EQ(after.Count(), clip.Count());
    // Apart with the update flag: the clip is followed by the subject.
    Subtract(clip, apart, &u, 1, 1, &after);
    EXPECT_EQ(after.Count(), clip.Count() + apart.Count());
    // A clip figure inside the subject becomes a hole.
    Path big, small;
    big.Square(0, 0, 1000);
    small.Square(100, 100, 50);
    Buffer h;
    Subtract(small, big, &h, 0, 1);
    EXPECT_EQ(h.count, big.Count() + small.Count());
    EXPECT_EQ(Figures(h.nodes.data(), h.count), 2);
}

// Area of the even-odd reading of a path of straight figures, counted on the centres
// of a 10-unit grid (exact for figures whose corners lie on multiples of 10).
int GridArea(const Buffer &b, int32_t from, int32_t to) {
    int cells = 0;
    for (int32_t y = from + 5; y < to; y += 10)
        for (int32_t x = from + 5; x < to; x += 10) {
            bool in = false;
            for (int i = 0; i + 1 < b.count; ++i) {
                if ((b.nodes[i + 1] >> 6) == 0) continue;  // the next figure starts
                const POINT &p = b.points[i], &q = b.points[i + 1];
                if ((p.y > y) == (q.y > y)) continue;
                const double cx = p.x + (static_cast<double>(y) - p.y) * (q.x - p.x) / (q.y - p.y);
                if (cx > x) in = !in;
            }
            cells += in;
        }
    return cells * 100;
}

TEST(GduSubtract, SharedEdgesByArea) {
    // Squares whose edges run along the clip's edges: the area left is the subject's
    // area outside the clip, whichever way the subject turns.
    Path clip;
    clip.Square(0, 0, 100);
    struct Case {
        const char *name;
        int32_t x, y, size;
        int area;
    } cases[] = {
        {"beside, one edge shared", 100, 0, 100, 10000},
        {"half over, top and bottom along the clip's", 50, 0, 100, 5000},
        {"the clip itself", 0, 0, 100, 0},
        {"quarter in a corner", 0, 0, 50, 0},
        {"quarter in the opposite corner", 50, 50, 50, 0},
        {"grown from a corner", 0, 0, 200, 30000},
        {"half below, left and right along the clip's", 0, -50, 100, 5000},
        {"above, part of the top shared", 50, 100, 100, 10000},
        {"below, bottom shared", 0, -100, 100, 10000},
    };
    for (const Case &c : cases)
        for (bool ccw : {true, false}) {
            SCOPED_TRACE(std::string(c.name) + (ccw ? ", counter-clockwise" : ", clockwise"));
            Path subject;
            subject.Square(c.x, c.y, c.size, ccw);
            Buffer out;
            ASSERT_EQ(Subtract(clip, subject, &out, 0, 1), 1);
            EXPECT_EQ(GridArea(out, -200, 300), c.area);
        }
}

TEST(GduSubtract, LargeSubjectFailsCleanly) {
    // 5000 nodes crossing the clip: the trace runs out of room and the call says so.
    Path clip, subject;
    clip.Square(-10, -10, 5020);
    std::vector<POINT> zig;
    for (int i = 0; i < 4999; ++i) zig.push_back({i, (i % 2) * 6000 - 3000});
    subject.Polygon(zig);
    Buffer out;
    EXPECT_EQ(Subtract(clip, subject, &out, 0, 1), 0);
    // Without crossings it is copied whole... only when it fits the output.
    Path distant;
    std::vector<POINT> ring;
    for (int i = 0; i < 3000; ++i) ring.push_back({100000 + i, 100000 + (i % 2)});
    distant.Polygon(ring);
    Buffer o2;
    EXPECT_EQ(Subtract(clip, distant, &o2, 0, 1), 1);
    EXPECT_EQ(o2.count, distant.Count());
}

int Weld(const Path &p, Buffer *out, int *changed, int loop = 1) {
    return GduWeldPath(p.points.data(), p.nodes.data(), p.Count(), out->points.data(), out->nodes.data(),
                       &out->count, loop, 0, nullptr, changed);
}

TEST(GduWeld, Cases) {
    Path single, two, apart, hole, eight;
    single.Square(0, 0, 100);
    two.Square(0, 0, 100);
    two.Square(50, 50, 100);
    apart.Square(0, 0, 10);
    apart.Square(100, 100, 10);
    hole.Square(0, 0, 100);
    hole.Square(25, 25, 50);
    eight.Polygon({{0, 0}, {100, 100}, {100, 0}, {0, 100}});
    int changed = -1;
    Buffer s;
    ASSERT_EQ(Weld(single, &s, &changed), 1);
    EXPECT_EQ(s.count, single.Count());
    EXPECT_EQ(changed, 0);
    Buffer t;
    ASSERT_EQ(Weld(two, &t, &changed), 1);
    EXPECT_EQ(Figures(t.nodes.data(), t.count), 1);
    EXPECT_EQ(t.count, 9);  // eight corners and the closing point
    Buffer a;
    ASSERT_EQ(Weld(apart, &a, &changed), 1);
    EXPECT_EQ(a.count, apart.Count());
    Buffer h;
    ASSERT_EQ(Weld(hole, &h, &changed), 1);
    ASSERT_EQ(Figures(h.nodes.data(), h.count), 2);
    const double outer = PolyTrapezoidSumOf(h, 0, 5), inner = PolyTrapezoidSumOf(h, 5, 5);
    EXPECT_LT(outer * inner, 0);
    Buffer e;
    ASSERT_EQ(Weld(eight, &e, &changed), 1);
    EXPECT_EQ(Figures(e.nodes.data(), e.count), 1);
    EXPECT_EQ(changed, 1);
    // Segments running on in one line meet at their shared corner without crossing: the
    // figure comes back as it was, from the same first point.
    Path straight;
    straight.Polygon({{0, 0}, {30, 40}, {90, 120}, {0, 200}, {-60, 120}});
    Buffer u;
    ASSERT_EQ(Weld(straight, &u, &changed), 1);
    EXPECT_EQ(changed, 0);
    ASSERT_EQ(u.count, straight.Count());
    for (int i = 0; i < u.count; ++i) {
        EXPECT_EQ(u.points[i].x, straight.points[i].x) << i;
        EXPECT_EQ(u.points[i].y, straight.points[i].y) << i;
    }
}

TEST(GduWeld, FiguresInsideTheUnion) {
    // A plus of two bars with a square inside both (inside two figures, so not a hole):
    // the union is the plus alone; kept, the square would read as a hole in it.
    Path plus;
    plus.Polygon({{0, 100}, {300, 100}, {300, 200}, {0, 200}});
    plus.Polygon({{100, 0}, {200, 0}, {200, 300}, {100, 300}});
    plus.Square(120, 120, 60);
    // A bar whose crossings with a second bar all lie inside a third: only the third's
    // crossings make corners.
    Path covered;
    covered.Polygon({{0, 100}, {400, 100}, {400, 300}, {0, 300}});
    covered.Polygon({{100, 150}, {300, 150}, {300, 450}, {100, 450}});
    covered.Polygon({{150, 0}, {250, 0}, {250, 200}, {150, 200}});
    struct Case {
        const char *name;
        const Path *path;
        int figures, count;
        double area;
    } cases[] = {{"plus with a square", &plus, 1, 13, 50000}, {"covered crossings", &covered, 1, 13, 120000}};
    const uint32_t handles = MemGetHandleCount();
    for (const Case &c : cases) {
        Buffer out;
        int changed = 0;
        ASSERT_EQ(Weld(*c.path, &out, &changed), 1) << c.name;
        EXPECT_EQ(Figures(out.nodes.data(), out.count), c.figures) << c.name;
        EXPECT_EQ(out.count, c.count) << c.name;
        EXPECT_DOUBLE_EQ(std::fabs(PolyTrapezoidSumOf(out, 0, out.count)), 2 * c.area) << c.name;
    }
    EXPECT_EQ(MemGetHandleCount(), handles);
}

// Each figure of a result: its first node and node count.
std::vector<std::pair<int, int>> FigureSpans(const Buffer &b) {
    std::vector<std::pair<int, int>> spans;
    for (int i = 0; i < b.count; ++i)
        if ((b.nodes[i] >> 6) == 0)
            spans.push_back({i, 0});
        else if (!spans.empty())
            ++spans.back().second;
    for (auto &s : spans) ++s.second;
    return spans;
}

TEST(GduWeld, UnionAreas) {
    // Union areas worked out by hand (twice the area, as the trapezoid sum gives it).
    Path plus, nested, chain;
    plus.Polygon({{0, 100}, {300, 100}, {300, 200}, {0, 200}});
    plus.Polygon({{100, 0}, {200, 0}, {200, 300}, {100, 300}});
    // A bar through a square, and a tower the bar crosses within the square: those
    // crossings lie inside the union and go; the tower still rises above the square.
    nested.Polygon({{0, 100}, {300, 100}, {300, 200}, {0, 200}});
    nested.Square(50, 50, 200);
    nested.Polygon({{120, 150}, {180, 150}, {180, 300}, {120, 300}});
    // Two boxes the bar crosses one after the other, apart: nothing is nested.
    chain.Polygon({{0, 100}, {500, 100}, {500, 200}, {0, 200}});
    chain.Polygon({{50, 50}, {150, 50}, {150, 250}, {50, 250}});
    chain.Polygon({{300, 50}, {400, 50}, {400, 250}, {300, 250}});
    const struct {
        const char *name;
        const Path *path;
        int nodes;
        double area2;
    } cases[] = {
        {"plus", &plus, 13, 100000},
        {"bar through square and tower", &nested, 17, 2 * (50000 + 3000)},
        {"bar through two boxes", &chain, 21, 2 * (50000 + 20000 + 20000 - 10000 - 10000)},
    };
    for (const auto &c : cases) {
        Buffer out;
        int changed = 0;
        ASSERT_EQ(Weld(*c.path, &out, &changed), 1) << c.name;
        ASSERT_EQ(Figures(out.nodes.data(), out.count), 1) << c.name;
        EXPECT_EQ(out.count, c.nodes) << c.name;
        EXPECT_NEAR(std::fabs(PolyTrapezoidSumOf(out, 0, out.count)), c.area2, 1) << c.name;
        EXPECT_EQ(changed, 1) << c.name;
    }
}

TEST(GduWeld, FigureEightLobes) {
    // Crossing at (66.7, 66.7): the right lobe is four times the left one, so the
    // figure's area has the right lobe's sign.
    Path eight;
    eight.Polygon({{0, 0}, {200, 200}, {200, 0}, {0, 100}});
    const double whole = (0.0 + 200) * 200 + (200.0 + 0) * 0 + (0.0 + 100) * -200 + (100.0 + 0) * 0;
    for (int loop = 0; loop < 2; ++loop) {
        Buffer out;
        int changed = 0;
        ASSERT_EQ(Weld(eight, &out, &changed, loop), 1) << loop;
        EXPECT_EQ(changed, 1);
        const auto spans = FigureSpans(out);
        ASSERT_EQ(static_cast<int>(spans.size()), loop ? 1 : 2) << loop;
        double total = 0;
        for (const auto &s : spans) {
            const POINT &a = out.points[s.first], &b = out.points[s.first + s.second - 1];
            EXPECT_TRUE(a.x == b.x && a.y == b.y) << loop;
            EXPECT_TRUE(out.nodes[s.first + s.second - 1] & 0x08) << loop;
            total += std::fabs(PolyTrapezoidSumOf(out, s.first, s.second));
        }
        if (loop) {
            // The kept lobe is the right one, turning the way the whole figure does.
            const auto &s = spans[0];
            for (int i = s.first; i < s.first + s.second; ++i) EXPECT_GE(out.points[i].x, 66) << i;
            EXPECT_GT(PolyTrapezoidSumOf(out, s.first, s.second) * whole, 0);
            EXPECT_NEAR(total, 2 * 13333.3, 200);
        } else {
            EXPECT_NEAR(total, 2 * (13333.3 + 3333.3), 200);
        }
    }
}

TEST(GduWeld, OpenFigureLoops) {
    // An open line that comes back across its first stretch at (50, 0): the line runs on
    // from its start to its end without the loop, and the loop is a figure of its own,
    // open like its source and ending where it starts.
    Path open;
    const POINT line[] = {{0, 0}, {100, 0}, {100, 100}, {50, 100}, {50, -100}};
    for (int i = 0; i < 5; ++i) open.Add(line[i].x, line[i].y, i == 0 ? 0x04 : 0x44);
    Buffer out;
    int changed = 0;
    ASSERT_EQ(Weld(open, &out, &changed, 0), 1);
    EXPECT_EQ(changed, 1);
    const POINT want[] = {{0, 0}, {50, 0}, {50, -100}, {50, 0}, {100, 0}, {100, 100}, {50, 100}, {50, 0}};
    ASSERT_EQ(out.count, 8);
    for (int i = 0; i < 8; ++i) {
        EXPECT_EQ(out.points[i].x, want[i].x) << i;
        EXPECT_EQ(out.points[i].y, want[i].y) << i;
        EXPECT_FALSE(out.nodes[i] & 0x08) << i;
    }
    EXPECT_EQ(out.nodes[0] >> 6, 0);
    EXPECT_EQ(out.nodes[3] >> 6, 0);
    // Without a crossing an open line stays as it was.
    Path plain;
    for (int i = 0; i < 3; ++i) plain.Add(line[i].x, line[i].y, i == 0 ? 0x04 : 0x44);
    ASSERT_EQ(Weld(plain, &out, &changed, 1), 1);
    EXPECT_EQ(out.count, 3);
    EXPECT_EQ(changed, 0);
}

TEST(GduWeld, ReverseFigure) {
    Path p;
    p.Polygon({{0, 0}, {10, 0}, {10, 10}});
    GduReverseFigure(p.points.data(), p.nodes.data(), p.Count());
    const POINT want[4] = {{0, 0}, {10, 10}, {10, 0}, {0, 0}};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(p.points[i].x, want[i].x);
        EXPECT_EQ(p.points[i].y, want[i].y);
    }
    EXPECT_EQ(p.nodes[0] >> 6, 0);
    EXPECT_TRUE(p.nodes[0] & 0x08);
    EXPECT_EQ(p.nodes[1] >> 6, 1);
    EXPECT_EQ(p.nodes[3] >> 6, 1);
    EXPECT_TRUE(p.nodes[3] & 0x08);
}

TEST(GduPoly, RandomForReference) {
    FILE *f = std::fopen("results.txt", "w");
    ASSERT_NE(f, nullptr);
    std::mt19937 rng(4242);
    auto star = [&](int cx, int cy) {
        std::vector<POINT> corners;
        const int n = 3 + static_cast<int>(rng() % 6);
        std::vector<double> angles;
        for (int i = 0; i < n; ++i) angles.push_back((rng() % 3600) * 6.283185307179586 / 3600);
        std::sort(angles.begin(), angles.end());
        for (double a : angles) {
            const int r = 20 + static_cast<int>(rng() % 60);
            POINT p = {cx + static_cast<int>(std::lround(r * std::cos(a))) * 10,
                       cy + static_cast<int>(std::lround(r * std::sin(a))) * 10};
            if (corners.empty() || corners.back().x != p.x || corners.back().y != p.y) corners.push_back(p);
        }
        while (corners.size() > 1 && corners.front().x == corners.back().x &&
               corners.front().y == corners.back().y)
            corners.pop_back();
        return corners;
    };
    // Weld of the clip's and the subject's figures together.
    auto weld = [&](int k, const Path &clip, const Path &subject) {
        Path all = clip;
        all.points.insert(all.points.end(), subject.points.begin(), subject.points.end());
        all.nodes.insert(all.nodes.end(), subject.nodes.begin(), subject.nodes.end());
        Buffer w;
        int changed = 0;
        const int r = Weld(all, &w, &changed);
        std::fprintf(f, "weld %d area 0 ok %d\n", k, r);
        WritePath(f, "c", clip.points.data(), clip.nodes.data(), clip.Count());
        WritePath(f, "s", subject.points.data(), subject.nodes.data(), subject.Count());
        WritePath(f, "r", w.points.data(), w.nodes.data(), w.count);
    };
    // Crossings a fraction of a unit apart on one edge that round to one point: they keep
    // their order along both outlines. The first two pairs were declined (a subject
    // corner 3 units outside a clip edge, two clip corners likewise). In the others a clip
    // corner pokes a few units out through a subject edge: the walk must go round the
    // subject from one crossing to the other, not along the sliver between them, or the
    // subject came out whole or as the clip's inner part.
    const std::vector<std::vector<POINT>> fixed[] = {
        {{{1340, 1310}, {710, 490}, {1300, 530}}, {{178, 1121}, {348, 1001}, {568, 621}, {988, 761}, {1308, 621}}},
        {{{178, 1121}, {348, 1001}, {568, 621}, {988, 761}, {1308, 621}}, {{1340, 1310}, {710, 490}, {1300, 530}}},
        {{{960, 1200}, {880, 1200}, {1260, 420}},
         {{1468, 1244}, {1338, 1544}, {968, 1224}, {858, 1244}, {578, 1084}, {828, 734}, {558, 424}, {1798, 424}}},
        {{{800, 860}, {720, 390}, {1010, 750}},
         {{1159, 1485}, {359, 1375}, {649, 895}, {489, 675}, {779, 225}, {899, 205}}},
        {{{280, 880}, {870, 720}, {1280, 660}, {1660, 590}}, {{1827, 780}, {1107, 60}, {1587, 480}}},
        {{{510, 1300}, {750, 850}, {1250, 770}, {1260, 830}},
         {{1552, 847}, {1562, 1147}, {642, 1217}, {992, 657}, {1452, 297}, {1872, 367}, {1402, 667}}},
        {{{1110, 1470}, {330, 750}, {1010, 660}},
         {{1124, 1776}, {744, 1156}, {534, 1136}, {574, 856}, {884, 676}, {1084, 566}, {1414, 526}, {1684, 856}}},
    };
    for (int k = -static_cast<int>(std::size(fixed)); k < 1000; ++k) {
        const bool isFixed = k < 0;
        auto a = isFixed ? fixed[k + std::size(fixed)][0] : star(1000, 1000),
             b = isFixed ? fixed[k + std::size(fixed)][1]
                         : star(1000 + static_cast<int>(rng() % 600) - 300, 1000 + static_cast<int>(rng() % 600) - 300);
        if (a.size() < 3 || b.size() < 3) continue;
        Path clip, subject;
        clip.Polygon(a);
        subject.Polygon(b);
        for (int area = 0; area < 2; ++area) {
            Buffer out;
            const int r = Subtract(clip, subject, &out, 0, area);
            if (isFixed) {
                EXPECT_EQ(r, 1) << k << " area " << area;
            }
            std::fprintf(f, "subtract %d area %d ok %d\n", k, area, r);
            WritePath(f, "c", clip.points.data(), clip.nodes.data(), clip.Count());
            WritePath(f, "s", subject.points.data(), subject.nodes.data(), subject.Count());
            WritePath(f, "r", out.points.data(), out.nodes.data(), out.count);
        }
        weld(k, clip, subject);
    }
    // Three or four overlapping stars welded together (all but the last written as the clip).
    for (int k = 0; k < 300; ++k) {
        Path first, last;
        bool usable = true;
        const int stars = 3 + k % 2;
        for (int m = 0; m < stars; ++m) {
            const auto corners = m == 0 ? star(1000, 1000)
                                        : star(1000 + static_cast<int>(rng() % 600) - 300,
                                               1000 + static_cast<int>(rng() % 600) - 300);
            usable = usable && corners.size() >= 3;
            (m + 1 < stars ? first : last).Polygon(corners);
        }
        if (usable) weld(2000 + k, first, last);
    }
    // Three figures, two of them written as the clip: crossings of one figure inside
    // another go before the outline of the union is walked.
    Path barSquare, tower;
    barSquare.Polygon({{0, 100}, {300, 100}, {300, 200}, {0, 200}});
    barSquare.Square(50, 50, 200);
    tower.Polygon({{120, 150}, {180, 150}, {180, 300}, {120, 300}});
    weld(1000, barSquare, tower);
    Path cross, bar, boxes;
    cross.Polygon({{0, 100}, {300, 100}, {300, 200}, {0, 200}});
    bar.Polygon({{100, 0}, {200, 0}, {200, 300}, {100, 300}});
    weld(1001, cross, bar);
    boxes.Polygon({{50, 50}, {150, 50}, {150, 250}, {50, 250}});
    boxes.Polygon({{300, 50}, {400, 50}, {400, 250}, {300, 250}});
    Path longBar;
    longBar.Polygon({{0, 100}, {500, 100}, {500, 200}, {0, 200}});
    weld(1002, boxes, longBar);
    // A corner that only touches the square's edge (at (100, 50)) while the figure
    // crosses the square elsewhere: the touch is no crossing.
    Path square, toucher;
    square.Square(0, 0, 100);
    toucher.Polygon({{100, 50}, {150, 80}, {150, -30}, {60, -30}, {60, 20}, {120, 20}});
    weld(1003, square, toucher);
    std::fclose(f);
}

}  // namespace gdupoly_test
