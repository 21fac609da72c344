// Clip shapes and chains: the intersection table, empty intersections drawing nothing
// through a chain's owner, chains with kept nodes, kind words, mask rows and the image
// outline clipped by a path.
#include <gtest/gtest.h>

#include <vector>

#include "graphics/gdi/gduregion.h"
#include "base/base.h"

namespace gduregion_test {

struct Memory {
    Memory() { MemInit(); }
    ~Memory() { MemTerm(); }
} g_memory;

GduShape Band(int kind, int32_t lo, int32_t hi) {
    GduShape s;
    s.kind = kind;
    s.a = lo;
    s.b = hi;
    s.c = 0;
    return s;
}

GduShape Rect(int32_t top, int32_t left, int32_t bottom, int32_t right) {
    GduShape s;
    s.kind = GDU_SHAPE_RECT;
    s.a = top;
    s.b = left;
    s.c = bottom;
    s.d = right;
    return s;
}

GduShape Borrowed(const std::vector<POINT> &p, const std::vector<uint8_t> &n) {
    return GduShape{GDU_SHAPE_PATH, static_cast<int32_t>(p.size()), p.data(), n.data()};
}

TEST(GduRegion, IntersectionTable) {
    struct Case {
        const char *name;
        GduShape target, other;
        int kind;
        int32_t a, b, c, d;
    } cases[] = {
        {"x with x", Band(1, 0, 10), Band(1, 5, 30), 1, 5, 10, 0, 0},
        {"x with y", Band(1, 0, 100), Band(2, 5, 50), 3, 50, 0, 5, 100},
        {"y with x", Band(2, 5, 50), Band(1, 0, 100), 3, 50, 0, 5, 100},
        {"y with y", Band(2, 0, 10), Band(2, -5, 8), 2, 0, 8, 0, 0},
        {"rect with x", Rect(50, 0, 0, 100), Band(1, 20, 200), 3, 50, 20, 0, 100},
        {"rect with y", Rect(50, 0, 0, 100), Band(2, 10, 40), 3, 40, 0, 10, 100},
        {"x with rect", Band(1, 20, 200), Rect(50, 0, 0, 100), 3, 50, 20, 0, 100},
        {"y with rect", Band(2, 10, 40), Rect(50, 0, 0, 100), 3, 40, 0, 10, 100},
        {"rect with rect", Rect(50, 0, 0, 100), Rect(80, 30, 20, 130), 3, 50, 30, 20, 100},
        {"none with x", GduShape{0, 0, nullptr, nullptr}, Band(1, 0, 10), 0, 0, 0, 0, 0},
        {"x with none", Band(1, 0, 10), GduShape{0, 0, nullptr, nullptr}, 1, 0, 10, 0, 0},
        // Intersections that leave nothing are the empty path, never "no restriction".
        {"disjoint x", Band(1, 0, 10), Band(1, 20, 30), 4, 0, 0, 0, 0},
        {"disjoint y", Band(2, 0, 10), Band(2, 20, 30), 4, 0, 0, 0, 0},
        {"disjoint rects", Rect(10, 0, 0, 10), Rect(30, 20, 20, 30), 4, 0, 0, 0, 0},
        {"rect beside x", Rect(10, 0, 0, 10), Band(1, 50, 60), 4, 0, 0, 0, 0},
    };
    for (Case &c : cases) {
        GduShape t = c.target;
        GduShapeIntersect(&t, &c.other);
        ASSERT_EQ(t.kind, c.kind) << c.name;
        if (c.kind == 4) {
            EXPECT_EQ(t.count, 0) << c.name;
            EXPECT_TRUE(GduShapeIsEmpty(&t));
        } else if (c.kind != 0) {
            EXPECT_EQ(t.a, c.a) << c.name;
            EXPECT_EQ(t.b, c.b) << c.name;
            if (c.kind == 3) {
                EXPECT_EQ(t.c, c.c) << c.name;
                EXPECT_EQ(t.d, c.d) << c.name;
            }
        }
    }
}

TEST(GduRegion, PathIntersections) {
    const std::vector<POINT> sq = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    const std::vector<uint8_t> nodes = {0x0C, 0x44, 0x44, 0x44, 0x4C};
    const GduShape borrowed = Borrowed(sq, nodes);
    GduShape path;
    ASSERT_TRUE(GduShapeCopy(&borrowed, &path, 0));
    // Path target cut by a band.
    GduShape band = Band(1, 20, 60);
    ASSERT_EQ(GduShapeIntersect(&path, &band), 1);
    ASSERT_EQ(path.kind, 4);
    ASSERT_GT(path.count, 0);
    for (int i = 0; i < path.count; ++i) {
        EXPECT_GE(path.points[i].x, 20);
        EXPECT_LE(path.points[i].x, 62);
    }
    GduShapeFree(&path);
    // A path as the other shape: the target becomes that path clipped by the target.
    GduShape rect = Rect(50, -10, -10, 50);
    GduShape other = Borrowed(sq, nodes);
    ASSERT_EQ(GduShapeIntersect(&rect, &other), 1);
    ASSERT_EQ(rect.kind, 4);
    for (int i = 0; i < rect.count; ++i) EXPECT_LE(rect.points[i].x, 50);
    GduShapeFree(&rect);
    // A kind-0 target with a path becomes the empty path.
    GduShape none{0, 0, nullptr, nullptr};
    GduShapeIntersect(&none, &other);
    EXPECT_TRUE(GduShapeIsEmpty(&none));
    // Disjoint band and path: the empty path.
    GduShape copy;
    GduShapeCopy(&other, &copy, 0);
    GduShape beyond = Band(1, 500, 600);
    GduShapeIntersect(&copy, &beyond);
    EXPECT_TRUE(GduShapeIsEmpty(&copy));
    GduShapeFree(&copy);
}

// An owner that keeps its region as the chain applied to a shape and draws a point only
// when the region admits it, as the clip filters do.
struct RecordingOwner {
    GduClipNode *chain = nullptr;
    GduShape current{0, 0, nullptr, nullptr};
    void Push(GduClipNode *node) {
        chain = chain ? (GduClipNodeAppend(chain, node), chain) : node;
        GduClipNodeApplyChain(node, &current);
    }
    void Pop() {
        GduClipNode *last = GduClipNodeLast(chain);
        GduShapeFree(&current);
        if (last == chain) {
            delete chain;
            chain = nullptr;
            return;
        }
        last->prev->next = nullptr;
        last->prev = nullptr;
        if (!last->keep) delete last;
        GduClipNodeApplyChain(chain, &current);
    }
    bool Draws(int32_t x, int32_t y) const {
        switch (current.kind) {
        case 0:
            return true;
        case 1:
            return current.a <= x && x <= current.b;
        case 2:
            return current.a <= y && y <= current.b;
        case 3:
            return current.b <= x && x <= current.d && current.c <= y && y <= current.a;
        default:
            return false;  // paths are tested elsewhere; the empty path admits nothing
        }
    }
    ~RecordingOwner() {
        GduShapeFree(&current);
        delete chain;
    }
};

TEST(GduRegion, ChainsAndEmptyRegions) {
    RecordingOwner owner;
    GduShape x1 = Band(1, 0, 10), x2 = Band(1, 20, 30);
    owner.Push(new GduClipNode(1, &x1, 0));  // mode 1 on kind 0: copied
    EXPECT_EQ(owner.current.kind, 1);
    EXPECT_TRUE(owner.Draws(5, 0));
    owner.Push(new GduClipNode(1, &x2, 0));
    EXPECT_TRUE(GduShapeIsEmpty(&owner.current));
    EXPECT_FALSE(owner.Draws(5, 0));   // nothing is drawn through an empty region
    EXPECT_FALSE(owner.Draws(25, 0));
    owner.Pop();
    EXPECT_EQ(owner.current.kind, 1);
    EXPECT_TRUE(owner.Draws(5, 0));
    // Replace mode and an unknown mode.
    GduShape r = Rect(100, 0, 0, 100);
    owner.Push(new GduClipNode(0, &r, 0));
    EXPECT_EQ(owner.current.kind, 3);
    owner.Push(new GduClipNode(7, &x2, 0));
    EXPECT_EQ(owner.current.kind, 3);
}

TEST(GduRegion, DestructorSparesKeptNodes) {
    GduShape x = Band(1, 0, 10);
    GduClipNode *first = new GduClipNode(0, &x, 0);
    GduClipNode *kept = new GduClipNode(1, &x, 1);
    GduClipNode *after = new GduClipNode(1, &x, 0);
    GduClipNodeAppend(first, kept);
    GduClipNodeAppend(first, after);
    EXPECT_EQ(GduClipNodeLast(first), after);
    delete first;  // stops at the kept node
    EXPECT_EQ(kept->prev, nullptr);
    EXPECT_EQ(kept->next, after);
    delete kept;   // deletes the one behind it
}

TEST(GduRegion, KindWordsAndMasks) {
    const uint8_t rect[5] = {0x0C, 0x44, 0x44, 0x44, 0x48};
    uint32_t *words = nullptr;
    MemHandle h = GduNodesToKindWords(5, rect, &words);
    ASSERT_NE(h, 0u);
    const uint32_t want[5] = {4, 1, 1, 1, 5};
    for (int i = 0; i < 5; ++i) EXPECT_EQ(words[i], want[i]);
    MemUnlockFree(&h);
    uint32_t *untouched = reinterpret_cast<uint32_t *>(0x1);
    EXPECT_EQ(GduNodesToKindWords(0, rect, &untouched), 0u);
    EXPECT_EQ(untouched, reinterpret_cast<uint32_t *>(0x1));
    // Rows of 12 columns, stride 2: full, full but column 0, clear, then full.
    const uint8_t mask[8] = {0xFF, 0xF0, 0x7F, 0xF0, 0x00, 0x00, 0xFF, 0xF0};
    EXPECT_EQ(GduMaskCountFullRows(0, 2, mask, 12, 4, 0), 1);
    EXPECT_EQ(GduMaskCountFullRows(0, 2, mask, 12, 4, 1), 2);  // the clear bit lies left of the start
    EXPECT_EQ(GduMaskCountFullRows(0, 2, mask, 12, 4, 12), 0);
    EXPECT_EQ(GduMaskCountEmptyRows(2, mask + 4, 12, 2), 1);
    EXPECT_EQ(GduMaskCountEmptyRows(2, mask, 12, 4), 0);
}

TEST(GduRegion, CopyTransformAndSwap) {
    const std::vector<POINT> open = {{0, 0}, {10, 0}, {10, 10}};
    const std::vector<uint8_t> nodes = {0x04, 0x44, 0x44};
    GduShape src = Borrowed(open, nodes), closed;
    ASSERT_EQ(GduShapeCopyClosingFigures(&src, &closed), 1);
    EXPECT_EQ(closed.count, 4);
    EXPECT_EQ(closed.points[3].x, 0);
    GduShapeFree(&closed);
    EXPECT_EQ(closed.kind, 0);
    AffineMatrix m;
    MtxIdentity(&m);
    MtxTranslate(&m, 5, 7);
    GduShape r = Rect(10, 0, 0, 20), moved;
    GduShapeTransform(&r, &moved, &m);
    EXPECT_EQ(moved.a, 17);
    EXPECT_EQ(moved.b, 5);
    EXPECT_EQ(moved.c, 7);
    EXPECT_EQ(moved.d, 25);
    GduClipSpec shape;
    GduShape xb = Band(1, 3, 4);
    GduShapeSwapAxes(&xb, &shape);
    EXPECT_EQ(shape.kind, 2);
    EXPECT_EQ(shape.axis, 2);
    GduShapeSwapAxes(&r, &shape);
    EXPECT_EQ(shape.kind, 3);
    EXPECT_EQ(shape.left, 0);
    EXPECT_EQ(shape.top, 10);
    // Appending with nothing: unchanged.
    GduShape dst{4, 0, nullptr, nullptr};
    EXPECT_EQ(GduShapeAppendPiece(open.data(), nodes.data(), 0, &dst), 1);
    EXPECT_EQ(dst.count, 0);
    EXPECT_EQ(GduShapeAppendPiece(open.data(), nodes.data(), 3, &dst), 1);
    EXPECT_EQ(GduShapeAppendPiece(open.data(), nodes.data(), 3, &dst), 1);
    EXPECT_EQ(dst.count, 6);
    GduShapeFree(&dst);
}

// Arrays that cannot be had: the copy and the append say so and write nothing.
TEST(GduRegion, AllocationFailuresReported) {
    const POINT p[2] = {{0, 0}, {1, 1}};
    const uint8_t n[2] = {0x0C, 0x48};
    GduShape huge{GDU_SHAPE_PATH, 0x10000000, p, n}, dst;
    EXPECT_EQ(GduShapeCopy(&huge, &dst, 0), 0);
    EXPECT_TRUE(GduShapeIsEmpty(&dst));
    EXPECT_EQ(dst.points, nullptr);
    GduShape small{GDU_SHAPE_PATH, 2, p, n}, target;
    EXPECT_EQ(GduShapeCopy(&small, &target, 0x10000000u), 0);
    EXPECT_TRUE(GduShapeIsEmpty(&target));
    GduShape piece{4, 0, nullptr, nullptr};
    ASSERT_EQ(GduShapeAppendPiece(p, n, 2, &piece), 1);
    EXPECT_EQ(GduShapeAppendPiece(p, n, 0x10000000, &piece), 0);
    EXPECT_EQ(piece.count, 2);  // what it held stays
    GduShapeFree(&piece);
}

TEST(GduRegion, ClipRectByPath) {
    const POINT outline[5] = {{0, 0}, {100, 0}, {100, 100}, {0, 100}, {0, 0}};
    // No closed figure in the clip: the plain outline.
    const POINT open[3] = {{10, 10}, {50, 10}, {50, 50}};
    const uint8_t openNodes[3] = {0x04, 0x44, 0x44};
    uint8_t *nodes = nullptr;
    POINT *points = nullptr;
    int count = 0;
    ASSERT_EQ(GduClipRectByPath(open, openNodes, 3, outline, &nodes, &points, &count), 5);
    EXPECT_EQ(count, 5);
    EXPECT_EQ(points[2].x, 100);
    EXPECT_EQ(nodes[0], 0x0C);
    GlobalFree(GlobalHandle(nodes));
    GlobalFree(GlobalHandle(points));
    // A triangle clip: the result lies within both.
    const POINT tri[4] = {{50, -50}, {150, 50}, {50, 150}, {50, -50}};
    const uint8_t triNodes[4] = {0x0C, 0x44, 0x44, 0x4C};
    const int n = GduClipRectByPath(tri, triNodes, 4, outline, &nodes, &points, &count);
    ASSERT_GT(n, 0);
    // The blocks hold whatever the engine may write (3999 points), not just 8n.
    EXPECT_GE(GlobalSize(GlobalHandle(points)), GDU_ENGINE_ROOM * sizeof(POINT));
    EXPECT_GE(GlobalSize(GlobalHandle(nodes)), static_cast<SIZE_T>(GDU_ENGINE_ROOM));
    for (int i = 0; i < n; ++i) {
        EXPECT_GE(points[i].x, 48);
        EXPECT_LE(points[i].x, 102);
    }
    GlobalFree(GlobalHandle(nodes));
    GlobalFree(GlobalHandle(points));
}

}  // namespace gduregion_test
