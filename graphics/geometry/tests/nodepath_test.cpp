// Node-typed paths: navigation, figure queries, selection, node types and the array
// primitives as tables; then random node bytes through counting, flattening,
// navigation and editing in buffers fenced by inaccessible pages.
#include <gtest/gtest.h>

#include <windows.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/geometry/bezier.h"
#include "graphics/geometry/nodepath.h"

namespace {

// Five nodes describe four corners, because node 4 closes the figure on node 0. The two are twins:
// walking on from 4 leads to 1, and walking back from 1 leads to 4.
const uint8_t kRect[5] = {0x0C, 0x44, 0x44, 0x44, 0x48};

TEST(NodePath, NavigationTable) {
    const uint8_t open[4] = {0x04, 0x44, 0x44, 0x04};  // an open figure, then a lone start
    // Inconsistent: closed-end bits whose partner lies in another figure or nowhere.
    const uint8_t stray[5] = {0x0C, 0x44, 0x04, 0x44, 0x48};
    // All listed functions share the signature (nodes, count, index), so one table can drive them.
    // Without a twin CrvTwinNode returns -1 but CrvMarkedTwin returns the node itself, and
    // stepping past an open end stays on that end.
    struct Case {
        const char *what;
        const uint8_t *nodes;
        int count;
        int (*op)(const uint8_t *, int, int);
        int index, want;
    } cases[] = {
        {"rect next of last", kRect, 5, CrvNextNode, 4, 1},
        {"rect next", kRect, 5, CrvNextNode, 1, 2},
        {"rect prev of 1", kRect, 5, CrvPrevNode, 1, 4},
        {"rect prev of 0", kRect, 5, CrvPrevNode, 0, 4},
        {"rect prev of 2", kRect, 5, CrvPrevNode, 2, 1},
        {"rect twin of 0", kRect, 5, CrvTwinNode, 0, 4},
        {"rect twin of 4", kRect, 5, CrvTwinNode, 4, 0},
        {"rect twin of 2", kRect, 5, CrvTwinNode, 2, -1},
        {"rect twin outside", kRect, 5, CrvTwinNode, 5, -1},
        {"rect marked twin of 4", kRect, 5, CrvMarkedTwin, 4, 0},
        {"rect marked twin of 2", kRect, 5, CrvMarkedTwin, 2, 2},
        {"rect closed start 0", kRect, 5, CrvIsClosedFigureStart, 0, 1},
        {"rect closed start 4", kRect, 5, CrvIsClosedFigureStart, 4, 0},
        {"rect next on-curve of last", kRect, 5, CrvNextOnCurveNode, 4, 1},
        {"rect prev on-curve of 1", kRect, 5, CrvPrevOnCurveNode, 1, 4},
        {"open next of last", open, 4, CrvNextNode, 2, 2},
        {"open prev of start", open, 4, CrvPrevNode, 0, 0},
        {"lone start next", open, 4, CrvNextNode, 3, 3},
        {"open start", open, 4, CrvIsOpenStart, 0, 1},
        {"open end", open, 4, CrvIsOpenEnd, 2, 1},
        {"open figure end", open, 4, CrvIsOpenFigureEnd, 1, 0},
        {"figure last", open, 4, CrvIsFigureLast, 2, 1},
        {"figure start of 2", open, 4, CrvGetFigureStart, 2, 0},
        {"figure end of 1", open, 4, CrvGetFigureEnd, 1, 2},
        {"figure end of 3", open, 4, CrvGetFigureEnd, 3, 3},
        {"stray twin of start stays in its figure", stray, 5, CrvTwinNode, 0, -1},
        {"stray twin of end stays in its figure", stray, 5, CrvTwinNode, 4, -1},
        {"stray end wraps nowhere", stray, 5, CrvNextNode, 4, 4},
        {"stray prev of 1", stray, 5, CrvPrevNode, 1, 0},
    };
    for (const Case &c : cases) EXPECT_EQ(c.op(c.nodes, c.count, c.index), c.want) << c.what;

    EXPECT_EQ(CrvSameFigure(open, 4, 0, 2), 1);
    EXPECT_EQ(CrvSameFigure(open, 4, 2, 3), 0);
    // A lone start is a figure of its own: it shares a figure with itself, and it is the second
    // open figure in the count below.
    EXPECT_EQ(CrvSameFigure(open, 4, 3, 3), 1);
    EXPECT_EQ(CrvCountOpenFigures(open, 4), 2);
    EXPECT_EQ(CrvHasOpenFigure(kRect, 5), 0);
    EXPECT_EQ(CrvHasOpenFigure(open, 4), 1);
    // Splitting a cubic turns 4 points into 7, so kind 2 needs 3 more points, while kinds 0 and 1
    // need one. Kind 3 gives 0.
    int split[4] = {CrvSplitPointCount(0), CrvSplitPointCount(1), CrvSplitPointCount(2), CrvSplitPointCount(3)};
    EXPECT_TRUE(split[0] == 1 && split[1] == 1 && split[2] == 3 && split[3] == 0);
    const POINT pts[2] = {{0, 0}, {3, 4}};
    EXPECT_EQ(CrvDistance(pts, 0, 1), 5.0);

    // A curve: controls found through the end twin for the closed start.
    const uint8_t curve[7] = {0x0C, 0xC0, 0xC0, 0x84, 0xC0, 0xC0, 0x88};
    // Node 0 has nothing before it in the array. Its twin, node 6, does, so the control before it
    // is node 5.
    EXPECT_EQ(CrvControlBefore(curve, 7, 0), 5);
    EXPECT_EQ(CrvControlBefore(curve, 7, 3), 2);
    EXPECT_EQ(CrvControlAfter(curve, 7, 3), 4);
    // The wrap does not work the other way: asked at the closing node, the control after it is -1,
    // not node 1.
    EXPECT_EQ(CrvControlAfter(curve, 7, 6), -1);
    EXPECT_EQ(CrvControlBefore(kRect, 5, 2), -1);
    EXPECT_EQ(CrvNextOnCurveNode(curve, 7, 0), 3);
    EXPECT_EQ(CrvPrevOnCurveNode(curve, 7, 3), 6);  // node 1 reaches back through the end twin
    EXPECT_EQ(CrvNextOnCurveNode(curve, 7, 3), 6);
}

TEST(NodePath, SelectionAndCounts) {
    uint8_t rect[5];
    std::memcpy(rect, kRect, 5);
    // Selecting one closed end marks its twin as well, so 0x0C becomes 0x0D and 0x48 becomes 0x49.
    // Code that sets the bit by hand would leave the pair out of step.
    CrvSelectNode(rect, 5, 4, 1);
    EXPECT_EQ(rect[0], 0x0D);
    EXPECT_EQ(rect[4], 0x49);
    EXPECT_EQ(CrvCountSelectedOnCurve(rect, 5), 1);  // the end twin is not marked
    EXPECT_EQ(CrvCountBreakableNodes(rect, 5), 0);   // closed ends do not break
    // Node 2 lies inside the figure, so it counts as breakable, while the two closed ends stay
    // selected without counting.
    CrvSelectNode(rect, 5, 2, 3);
    EXPECT_EQ(CrvCountBreakableNodes(rect, 5), 1);
    CrvClearSelection(rect, 5);
    EXPECT_EQ(std::memcmp(rect, kRect, 5), 0);

    // All six nodes are selected. Nodes 1 and 5 end lines and node 4 ends a curve; the start and
    // the two controls belong to neither count.
    const uint8_t mixed[6] = {0x05, 0x45, 0xC1, 0xC1, 0x85, 0x47};
    EXPECT_EQ(CrvCountSelectedLineEnds(mixed, 6), 2);
    EXPECT_EQ(CrvCountSelectedCurveEnds(mixed, 6), 1);

    // Handles: one selected node shows its handles fully (bit 2), two only make them
    // visible; the polygon-group bit survives.
    uint8_t curve[7] = {0x06, 0xC0, 0xC0, 0x84, 0xC0, 0xC0, 0x84};
    curve[3] |= NODE_SELECTED;
    // The return value is the number of selected nodes. With node 3 alone selected, the controls
    // of both neighbouring curves go from 0xC0 to 0xC5.
    EXPECT_EQ(CrvUpdateHandles(curve, 7), 1);
    const uint8_t one[7] = {0x06, 0xC5, 0xC5, 0x85, 0xC5, 0xC5, 0x84};
    EXPECT_EQ(std::memcmp(curve, one, 7), 0);
    curve[6] |= NODE_SELECTED;
    // Going from one to two selected nodes must also take bit 2 away again, so 0xC5 falls back to
    // 0xC1.
    EXPECT_EQ(CrvUpdateHandles(curve, 7), 2);
    const uint8_t two[7] = {0x06, 0xC1, 0xC1, 0x85, 0xC1, 0xC1, 0x85};
    EXPECT_EQ(std::memcmp(curve, two, 7), 0);
    // This variant shows handles for the given node alone: controls 4 and 5 light up for node 6,
    // and controls 1 and 2 go dark although node 3 is still selected.
    EXPECT_EQ(CrvUpdateHandlesForNode(curve, 7, 6), 1);
    const uint8_t last[7] = {0x06, 0xC0, 0xC0, 0x85, 0xC5, 0xC5, 0x85};
    EXPECT_EQ(std::memcmp(curve, last, 7), 0);
    // Index 2 is a control, which shows that any node can name its figure. The last argument 0
    // clears the selection and the return value is then 0.
    EXPECT_EQ(CrvSelectFigure(curve, 7, 2, 0), 0);
    for (uint8_t b : curve) EXPECT_EQ(b & NODE_SELECTED, 0);
    EXPECT_EQ(CrvCountSelectedOnCurve(curve, 7), 0);

    // A straight segment to a smooth neighbour shows the handles beyond it.
    uint8_t chain[6] = {0x05, 0x54, 0xC0, 0xC0, 0x84, 0x44};
    // Selected node 0 has no handles of its own. Its line ends at smooth node 1, whose curve must
    // stay in line with it, so controls 2 and 3 are shown.
    EXPECT_EQ(CrvUpdateHandles(chain, 6), 1);
    EXPECT_EQ(chain[2], 0xC5);
    EXPECT_EQ(chain[3], 0xC5);

    uint8_t types[5];
    std::memcpy(types, kRect, 5);
    // A type set on the closed start has to reach its twin too, since both stand for the same
    // corner.
    CrvSetNodeType(types, 5, 0, NODE_TYPE_SMOOTH);
    EXPECT_EQ(types[0], 0x1C);
    EXPECT_EQ(types[4], 0x58);
}

TEST(NodePath, NodeTypesTable) {
    const uint8_t curve[7] = {0x0C, 0xC0, 0xC0, 0x84, 0xC0, 0xC0, 0x88};
    const uint8_t lineCurve[5] = {0x04, 0x44, 0xC0, 0xC0, 0x84};
    // The rows show the rule: smooth needs a curve on at least one side, symmetric needs one on
    // both. A closed start is judged with its twin, while open ends and controls qualify for
    // neither.
    struct Case {
        const char *what;
        const uint8_t *nodes;
        int count, index, smooth, symmetric;
    } cases[] = {
        {"closed start between curves", curve, 7, 0, 1, 1}, {"curve end between curves", curve, 7, 3, 1, 1},
        {"line end before a curve", lineCurve, 5, 1, 1, 0}, {"open curve end", lineCurve, 5, 4, 0, 0},
        {"open start", lineCurve, 5, 0, 0, 0},              {"rect corner", kRect, 5, 2, 0, 0},
        {"control", curve, 7, 1, 0, 0},
    };
    for (const Case &c : cases) {
        // These two take the index before the count, the reverse of the navigation functions. Both
        // are plain ints, so a swapped call still compiles.
        EXPECT_EQ(CrvCanBeSmooth(c.nodes, c.index, c.count), c.smooth) << c.what;
        EXPECT_EQ(CrvCanBeSymmetric(c.nodes, c.index, c.count), c.symmetric) << c.what;
    }
    uint8_t demote[7] = {0x2C, 0xC0, 0xC0, 0xA4, 0xC0, 0xC0, 0xA8};
    // Nodes 0 and 3 are named and drop from symmetric to smooth. Node 6 is not named but follows
    // as the twin of node 0.
    CrvDemoteSymmetricNeighbours(demote, 0, 3, 7);
    EXPECT_EQ(demote[0], 0x1C);
    EXPECT_EQ(demote[6], 0x98);
    EXPECT_EQ(demote[3], 0x94);
}

TEST(NodePath, AdjustingControls) {
    // Smoothing at a line-curve node: type 2 is refused, type 1 turns the one handle to
    // continue the line, keeping its length.
    POINT pts[5] = {{0, 0}, {100, 0}, {150, 40}, {200, 100}, {300, 100}};
    uint8_t nodes[5] = {0x04, 0x45, 0xC1, 0xC1, 0x84};
    // Node 1 has a line on one side, so it cannot be symmetric. A refused change returns 0 and
    // leaves both the node byte and the points alone.
    EXPECT_EQ(CrvSetSelectedNodesType(pts, nodes, 5, NODE_TYPE_SYMMETRIC), 0);
    EXPECT_EQ(nodes[1], 0x45);
    EXPECT_TRUE(pts[2].x == 150 && pts[2].y == 40);
    EXPECT_EQ(CrvSetSelectedNodesType(pts, nodes, 5, NODE_TYPE_SMOOTH), 1);
    EXPECT_EQ(nodes[1], 0x55);
    // The handle from (100, 0) to (150, 40) is about 64.03 long. The line arrives along the x
    // axis, so the handle is laid along it and ends at (164, 0).
    EXPECT_TRUE(pts[2].x == 164 && pts[2].y == 0) << pts[2].x << "," << pts[2].y;

    // Symmetric handles of lengths 30 and 50 both become 40, parallel to the line
    // between the old handles.
    POINT sym[7] = {{-300, 0}, {-200, 0}, {-30, 0}, {0, 0}, {0, 50}, {100, 100}, {300, 0}};
    uint8_t symNodes[7] = {0x04, 0xC0, 0xC0, 0x85, 0xC0, 0xC0, 0x84};
    EXPECT_EQ(CrvSetSelectedNodesType(sym, symNodes, 7, NODE_TYPE_SYMMETRIC), 1);
    EXPECT_EQ(symNodes[3], 0xA5);
    double l = std::hypot(sym[2].x, sym[2].y), g = std::hypot(sym[4].x, sym[4].y);
    EXPECT_NEAR(l, 40, 1.5);
    EXPECT_NEAR(g, 40, 1.5);
    // The old handle ends are (30, 50) apart, a distance of about 58.3. Scaled to length 40 this
    // is (20.58, 34.30), and the fractions are dropped, giving (20, 34) on one side and its mirror
    // image on the other.
    EXPECT_TRUE(sym[2].x == -20 && sym[2].y == -34 && sym[4].x == 20 && sym[4].y == 34);
    // A smooth node keeps both lengths and only aligns.
    POINT smooth[7] = {{-300, 0}, {-200, 0}, {-30, 0}, {0, 0}, {0, 50}, {100, 100}, {300, 0}};
    uint8_t smoothNodes[7] = {0x04, 0xC0, 0xC0, 0x95, 0xC0, 0xC0, 0x84};
    CrvAdjustControls(smooth, smoothNodes, 7, 3);
    // Whole coordinates can each lose up to one unit, which shortens a handle by at most about
    // 1.41, hence the tolerance of 1.5.
    EXPECT_NEAR(std::hypot(smooth[2].x, smooth[2].y), 30, 1.5);
    EXPECT_NEAR(std::hypot(smooth[4].x, smooth[4].y), 50, 1.5);
    // A cusp or an unmarked node is left alone.
    POINT cusp[7];
    std::memcpy(cusp, smooth, sizeof cusp);
    // The selection bit stays set, but neither type bit is, so there is no alignment to restore.
    smoothNodes[3] = 0x81;
    CrvAdjustControls(cusp, smoothNodes, 7, 3);
    EXPECT_EQ(std::memcmp(cusp, smooth, sizeof cusp), 0);
}

TEST(NodePath, DeleteAndInsertTable) {
    // The functions return the new count, or -1 for a refused index with nothing changed. A
    // deletion longer than the rest is cut at the end, and deleted entries beyond the new count
    // keep their old bytes, which is why "delete last" still reads abcde.
    struct Case {
        const char *what;
        bool insert;
        int count, index, n, want;
        const char *after;  // the node bytes afterwards, as letters a.. for the originals
    } cases[] = {
        {"delete last", false, 5, 4, 1, 4, "abcde"},
        {"delete middle", false, 5, 1, 2, 3, "ade"},
        {"delete tail", false, 5, 2, 9, 2, "abcde"},
        {"delete outside", false, 5, 5, 1, -1, "abcde"},
        {"delete before", false, 5, -1, 1, -1, "abcde"},
        {"insert after first", true, 5, 0, 2, 7, "aXYbcde"},
        {"insert after last", true, 5, 4, 1, 6, "abcdeX"},
        {"insert at the count appends", true, 5, 5, 1, 6, "abcdeX"},
        {"insert above count", true, 5, 6, 1, -1, "abcde"},
        {"insert negative", true, 5, -1, 1, -1, "abcde"},
        {"insert into nothing", true, 0, 0, 1, 1, "X"},
    };
    for (const Case &c : cases) {
        POINT pts[16];
        uint8_t nodes[16];
        // Each point's x equals its node's letter, so a check of both arrays shows that they moved
        // together. The '#' bytes mark the space behind the path.
        for (int i = 0; i < 16; ++i) {
            nodes[i] = static_cast<uint8_t>(i < c.count ? 'a' + i : '#');
            pts[i] = {i < c.count ? 'a' + i : 0, 0};
        }
        const POINT src[2] = {{'X', 0}, {'Y', 0}};
        const uint8_t srcNodes[2] = {'X', 'Y'};
        int got = c.insert ? CrvInsertNodes(pts, nodes, c.count, c.index, src, srcNodes, c.n)
                           : CrvDeleteNodes(pts, nodes, c.count, c.index, c.n);
        EXPECT_EQ(got, c.want) << c.what;
        int len = static_cast<int>(std::strlen(c.after));
        EXPECT_EQ(std::memcmp(nodes, c.after, len), 0) << c.what;
        for (int i = 0; i < len; ++i) EXPECT_EQ(pts[i].x, c.after[i]) << c.what << " " << i;
        // The first slot behind both the old and the new content must still hold its marker, so
        // nothing was written too far.
        EXPECT_EQ(nodes[len > c.count ? len : c.count], '#') << c.what;
    }
    POINT pts[4] = {{1, 1}, {2, 2}};
    uint8_t nodes[4] = {0x04, 0x44};
    // The point goes in behind node 0 and becomes the end of a line, 0x44; the former node 1 moves
    // up to index 2.
    EXPECT_EQ(CrvInsertPoint(pts, nodes, 2, 0, 7, 8), 3);
    EXPECT_TRUE(pts[1].x == 7 && pts[1].y == 8 && nodes[1] == 0x44 && pts[2].x == 2);
    EXPECT_EQ(CrvErrorHook(), 0);
}

// Memory with an inaccessible page on either side: an array placed against one of
// them faults on the first element read or written outside it.
class Fenced {
public:
    Fenced() {
        // Three pages are reserved as one block so that they are adjacent; only the middle one
        // stays accessible once the outer two are closed below.
        base_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, 3 * kPage, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        // VirtualProtect fails without a place to store the former protection, so this is needed
        // although its value is not used.
        DWORD old;
        VirtualProtect(base_, kPage, PAGE_NOACCESS, &old);
        VirtualProtect(base_ + 2 * kPage, kPage, PAGE_NOACCESS, &old);
    }
    // MEM_RELEASE requires the size 0 and the address VirtualAlloc returned, and frees all three
    // pages at once.
    ~Fenced() { VirtualFree(base_, 0, MEM_RELEASE); }
    // Fills the usable page with a pattern and returns room for `bytes` at its start
    // or its end.
    template <typename T>
    T *Place(int count, bool atEnd) {
        // Each call refills the whole page, so an array placed earlier in the same object loses
        // its contents. The array must fit in one page: 512 points of 8 bytes, for example.
        std::memset(base_ + kPage, 0xA5, kPage);
        size_t bytes = sizeof(T) * count;
        // At the end, the first element past the array lies in the closed page. The page size is a
        // multiple of the element sizes used here, so the start stays aligned. With a count of
        // zero the pointer itself is already in the closed page.
        start_ = atEnd ? kPage - bytes : 0;
        bytes_ = bytes;
        return reinterpret_cast<T *>(base_ + kPage + start_);
    }
    // The fence touches one side of the array. This check covers the open side, where a stray
    // write causes no fault but changes the pattern; a stray read there goes unnoticed.
    bool PatternIntact() const {
        for (size_t i = 0; i < kPage; ++i)
            if ((i < start_ || i >= start_ + bytes_) && base_[kPage + i] != 0xA5) return false;
        return true;
    }

private:
    static const size_t kPage = 4096;
    uint8_t *base_;
    size_t start_ = 0, bytes_ = 0;
};

TEST(NodePath, RandomBytesStayInsideTheirArrays) {
    std::mt19937 rng(6103);
    auto integer = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    Fenced pointPage, nodePage, outPage, outNodePage, lengthPage;
    // Half the nodes are drawn from these bytes and half from all 256 values. Purely random bytes
    // would seldom form a path that flattening accepts.
    static const uint8_t kCommon[] = {0x00, 0x04, 0x0C, 0x44, 0x48, 0x84, 0x88, 0xC0, 0x45, 0x95, 0xA5, 0x0D, 0x5C};
    int flattened = 0, refused = 0;
    for (int iter = 0; iter < 4000; ++iter) {
        int n = integer(0, 12);
        bool atEnd = iter % 2 == 0;
        // Points and nodes sit at opposite ends of their pages and swap on every iteration, so
        // both overruns and underruns of each array meet a fence.
        POINT *pts = pointPage.Place<POINT>(n, atEnd);
        uint8_t *nodes = nodePage.Place<uint8_t>(n, !atEnd);
        for (int i = 0; i < n; ++i) {
            pts[i] = {integer(-2000, 2000), integer(-2000, 2000)};
            nodes[i] = integer(0, 1) ? kCommon[integer(0, sizeof kCommon - 1)] : static_cast<uint8_t>(integer(0, 255));
        }
        // The count doubles as a validity test: a negative result means flattening must refuse the
        // path as well.
        int need = BezCountFlattenedPoints(nullptr, pts, nodes, n);
        int capacity = need > 0 ? need : integer(0, 3);
        POINT *out = outPage.Place<POINT>(capacity, atEnd);
        uint8_t *outNodes = outNodePage.Place<uint8_t>(capacity, atEnd);
        int got = BezFlattenPath(pts, nodes, n, out, outNodes, capacity);
        if (need < 0) {
            // A capacity of zero returns 0 even for a path that would be refused; otherwise the
            // refusal is -1.
            EXPECT_EQ(got, capacity == 0 ? 0 : -1);
            ++refused;
        } else {
            EXPECT_EQ(got, capacity == 0 ? 0 : need);
            ++flattened;
        }
        if (capacity > 1) {
            outPage.Place<POINT>(capacity - 1, atEnd);
            // With one slot fewer than needed the call must return -1 and still stay inside the
            // smaller array.
            EXPECT_LE(BezFlattenPath(pts, nodes, n, outPage.Place<POINT>(capacity - 1, atEnd),
                                     outNodePage.Place<uint8_t>(capacity - 1, atEnd), capacity - 1),
                      need == capacity ? -1 : capacity);
        }
        EXPECT_GE(BezGetPathLength(pts, nodes, n), -1);
        if (got > 0) {
            // The attempt above reused both output pages, so the path is flattened again, into
            // arrays of exactly the right size, before anything is measured on it.
            out = outPage.Place<POINT>(got, atEnd);
            outNodes = outNodePage.Place<uint8_t>(got, atEnd);
            BezFlattenPath(pts, nodes, n, out, outNodes, got);
            int32_t *lengths = lengthPage.Place<int32_t>(got, !atEnd);
            BezGetPathLengths(out, outNodes, got, lengths);
            int32_t angle, d, side;
            // The distances run from one unit before the start to one unit past the last length,
            // so both out-of-range ends are tried. The results are ignored; what counts is that no
            // access leaves the arrays.
            BezGetPointAtDistance(out, outNodes, got, lengths, integer(-1, lengths[got - 1] + 1), &angle);
            BezFindNearestPoint(out, outNodes, got, lengths, integer(-2000, 2000), integer(-2000, 2000), &d, &side);
            WorldRect r = {-100, 100, 100, -100};
            BezFindSidePoint(out, outNodes, got, &r, &d, &angle, integer(1, 4));
            EXPECT_TRUE(lengthPage.PatternIntact());
        }
        for (int i = 0; i < n; ++i) {
            for (int (*op)(const uint8_t *, int, int) :
                 {CrvNextNode, CrvPrevNode, CrvNextOnCurveNode, CrvPrevOnCurveNode, CrvTwinNode, CrvMarkedTwin,
                  CrvControlBefore, CrvControlAfter, CrvGetFigureStart, CrvGetFigureEnd}) {
                int r = op(nodes, n, i);
                // Whatever the bytes are, an answer must be -1 or a valid index, because callers
                // use it to index the arrays.
                EXPECT_TRUE(r >= -1 && r < n) << iter << " " << i << " -> " << r;
            }
            CrvCanBeSmooth(nodes, i, n);
            CrvCanBeSymmetric(nodes, i, n);
        }
        // For an empty path the index is 0, already out of range, and the editing functions have
        // to cope with it. They run one after another on the same bytes, so later calls see nodes
        // that earlier ones changed.
        int at = n ? integer(0, n - 1) : 0;
        CrvSelectNode(nodes, n, at, 1);
        CrvSetNodeType(nodes, n, at, integer(0, 2));
        CrvUpdateHandles(nodes, n);
        CrvUpdateHandlesForNode(nodes, n, at);
        CrvSetSelectedNodesType(pts, nodes, n, integer(0, 2));
        CrvAdjustAffectedNodes(pts, nodes, n);
        CrvSelectFigure(nodes, n, at, 1);
        // At the first or last node one of these neighbours is -1 or n, so the function must
        // ignore indexes outside the path.
        CrvDemoteSymmetricNeighbours(nodes, at - 1, at + 1, n);
        CrvClearSelection(nodes, n);
        EXPECT_TRUE(pointPage.PatternIntact() && nodePage.PatternIntact() && outPage.PatternIntact() &&
                    outNodePage.PatternIntact())
            << iter;
    }
    // These limits guard the test itself: if a change to the byte mix made nearly all paths valid
    // or nearly all invalid, one branch above would hardly run.
    EXPECT_GT(flattened, 500);
    EXPECT_GT(refused, 500);
}

}  // namespace
