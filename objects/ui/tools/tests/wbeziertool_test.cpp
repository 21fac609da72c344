// The Bezier tool on the memory-bitmap view: clicks make cusp line nodes, a drag after
// a click pulls symmetric handles, Tab cycles the node type while dragging, Shift makes
// a cusp, clicking the first node closes the figure, and every release with changes is
// one step (the first one creating the object). The paths go to results.txt for
// node_paths.py.
#include <gtest/gtest.h>

#include <cstdio>

#include "objects/ui/tools/tests/tool_host.h"
#include "objects/ui/tools/wbeziertool.h"
#include "objects/objects.h"
#include "objects/ui/tools/wtoolangle.h"

using tool_host::Changed;

namespace {

// The view gets doc as its selection site instead of its own selection. The tool hands its first
// curve to view.attributes; once Adopt has put a copy of it into doc, selected, later changes
// arrive there as steps. doc is declared before view because view is built with its address.
struct Bezier : ::testing::Test {
    tool_host::CurveSelection doc;
    tool_host::View view{&doc};
    WToolDispatcher tools;
    WBezierTool *tool = nullptr;
    std::vector<uint32_t> blank;
    static FILE *results;
    static void SetUpTestSuite() { results = std::fopen("results.txt", "w"); }
    static void TearDownTestSuite() {
        if (results != nullptr) std::fclose(results);
    }

    void SetUp() override {
        doc.shape.selected = false;
        view.drawContexts = true;
        // Read before the tool is registered, so later comparisons show just what the tool draws
        // and leaves behind.
        blank = view.Pixels();
        tool = new WBezierTool;
        tools.RegisterTool(&view, 33111, tool);
    }
    void TearDown() override { tools.RemoveAllTools(); }
    // The newest curve handed to the document.
    const WGeoPath *Latest() {
        // Once doc has a curve it wins over later shapes in view.attributes. The returned path
        // belongs to the curve of the moment, so it must be fetched again after a replacement.
        if (doc.curve != nullptr) return static_cast<WGeoCurve *>(doc.curve)->GetPath();
        if (view.attributes.shapes.empty()) return nullptr;
        return static_cast<WGeoCurve *>(view.attributes.shapes.back())->GetPath();
    }
    void Record(const char *name) {
        const WGeoPath *p = Latest();
        if (p == nullptr || results == nullptr) return;
        std::fprintf(results, "case %s", name);
        tool_host::WritePath(results, p);
        std::fprintf(results, " result %d", p->GetCount());
        tool_host::WritePath(results, p);
        std::fprintf(results, "\n");
    }
    void Click(UINT flags, POINT at) {
        tools.OnButtonDown(&view, flags, at);
        tools.OnButtonUp(&view, flags, at);
        Record("click");
    }
    // The curve the first hand-back created goes to the document as its selected
    // object, as the application's attribute site does.
    void Adopt() {
        ASSERT_EQ(view.attributes.shapes.size(), 1u);
        // A clone is needed because view.attributes deletes its shapes and doc deletes its curve;
        // sharing one pointer would free it twice.
        doc.curve = view.attributes.shapes.back()->Clone();
        doc.shape.selected = true;
    }
    // Bits 4 and 5 hold the node type (0 cusp, 1 smooth, 2 symmetric) and bits 6 and 7 the kind (1
    // line end, 2 Bezier end): 0x84 gives type 0 and kind 2.
    static int Type(const WGeoPath *p, int i) { return (p->GetNodes()[i] >> 4) & 3; }
    static int Kind(const WGeoPath *p, int i) { return p->GetNodes()[i] >> 6; }
};

FILE *Bezier::results = nullptr;

TEST_F(Bezier, ClicksMakeCuspLinesAndTheFirstNodeCloses) {
    Click(0, POINT{20, 20});
    EXPECT_TRUE(view.attributes.shapes.empty()) << "a single node is not handed back";
    EXPECT_GT(Changed(view.Pixels(), blank), 0) << "its mark is shown";
    Click(0, POINT{120, 20});
    Adopt();
    Click(0, POINT{120, 120});
    ASSERT_EQ(doc.steps.size(), 1u) << "each later click is one step";
    EXPECT_EQ(doc.steps[0].first, 62527);
    const WGeoPath *p = Latest();
    ASSERT_EQ(p->GetCount(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(Type(p, i), 0) << "cusp " << i;
    EXPECT_EQ(Kind(p, 1), 1);
    EXPECT_EQ(Kind(p, 2), 1);
    EXPECT_EQ(p->GetPoints()[2].x, 12000);
    EXPECT_EQ(p->GetPoints()[2].y, 8000);

    // One pixel off the first node, yet the closing point below is exactly (2000,18000) and not
    // (2100,18100): the hit has a tolerance and takes the node's own position.
    Click(0, POINT{21, 19});  // on the first node
    ASSERT_EQ(doc.steps.size(), 2u);
    // The old pointer still shows the three-node path, which now lives in doc.steps.
    p = Latest();
    ASSERT_EQ(p->GetCount(), 4);
    EXPECT_TRUE(p->GetNodes()[0] & 0x08) << "closed";
    EXPECT_TRUE(p->GetNodes()[3] & 0x08);
    EXPECT_EQ(p->GetPoints()[3].x, 2000);
    EXPECT_EQ(p->GetPoints()[3].y, 18000);
    EXPECT_TRUE(WGeoPath::IsWalkable(p->GetNodes(), p->GetCount()));
    EXPECT_EQ(tool->GetCurrentNode(), -1) << "the next click starts a new curve";
    EXPECT_EQ(tool->GetPath()->GetCount(), 0);

    Click(0, POINT{50, 160});
    // The second click makes a new object although doc still holds the selected first curve, so
    // the step count stays at 2.
    Click(0, POINT{150, 160});
    EXPECT_EQ(view.attributes.shapes.size(), 2u) << "a new object";
    EXPECT_EQ(doc.steps.size(), 2u);
    tools.Activate(&view, 0);
    EXPECT_EQ(Changed(view.Pixels(), blank), 0) << "the marks leave no trace";
}

TEST_F(Bezier, DragPullsSymmetricHandlesAndTabCyclesTheType) {
    Click(0, POINT{20, 100});
    tools.OnButtonDown(&view, 0, POINT{100, 100});
    tools.OnMouseMove(&view, MK_LBUTTON, POINT{103, 100});
    EXPECT_EQ(tool->GetPath()->GetCount(), 2) << "no drag below 5 pixels";
    tools.OnMouseMove(&view, MK_LBUTTON, POINT{130, 100});
    const WGeoPath *p = tool->GetPath();
    const int node = tool->GetCurrentNode();
    // Entries 1 and 2 are now handles of the segment in, 4 and 5 those of the segment ahead, which
    // ends at 6. Mirroring about x 10000 turns the pointer's 13000 into 7000.
    ASSERT_EQ(node, 3) << "the segment in became a Bezier";
    ASSERT_EQ(tool->GetPendingEnd(), 6) << "with a segment ahead";
    auto point = [&p](int i) { return std::make_pair(p->GetPoints()[i].x, p->GetPoints()[i].y); };
    EXPECT_EQ(point(node), std::make_pair(10000L, 10000L));
    EXPECT_EQ(point(node - 1), std::make_pair(13000L, 10000L)) << "the handle follows the pointer";
    EXPECT_EQ(point(node + 1), std::make_pair(7000L, 10000L)) << "and its opposite mirrors it";
    EXPECT_EQ(Type(p, node), 2) << "symmetric";

    std::vector<int> types;
    // The button is still down. Three presses run through the whole cycle, so the node is
    // symmetric again and the opposite handle is unchanged.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(tools.OnKeyUp(&view, VK_TAB, 1, 0), 1);
        types.push_back(Type(p, node));
    }
    EXPECT_EQ(types, (std::vector<int>{1, 0, 2})) << "symmetric, smooth, cusp, symmetric";
    EXPECT_EQ(point(node + 1), std::make_pair(7000L, 10000L));

    tools.OnMouseMove(&view, MK_LBUTTON, POINT{130, 80});
    tools.OnButtonUp(&view, 0, POINT{130, 80});
    Record("drag");
    ASSERT_EQ(view.attributes.shapes.size(), 1u) << "the first release creates the object";
    const WGeoPath *made = Latest();
    // Of the 7 entries in the tool the last three, two handles and the pending end, are held back.
    // The handle at 2 has the release point (130,80) as world (13000,12000).
    ASSERT_EQ(made->GetCount(), 4) << "without the segment ahead";
    EXPECT_EQ(Kind(made, 3), 2);
    EXPECT_EQ(made->GetPoints()[2].x, 13000);
    EXPECT_EQ(made->GetPoints()[2].y, 12000);
    EXPECT_EQ(tool->GetPendingEnd(), 6) << "the tool goes on from the pending segment";

    // Shift makes the next node a cusp even when dragged.
    tools.OnButtonDown(&view, MK_SHIFT, POINT{160, 160});
    tools.OnButtonUp(&view, MK_SHIFT, POINT{160, 160});
    EXPECT_EQ(Type(tool->GetPath(), tool->GetCurrentNode()), 0);
    tools.OnButtonDown(&view, MK_SHIFT, POINT{180, 100});
    tools.OnMouseMove(&view, MK_SHIFT, POINT{190, 120});
    EXPECT_EQ(Type(tool->GetPath(), tool->GetCurrentNode()), 0) << "a one-sided handle is a cusp";
    tools.OnButtonUp(&view, MK_SHIFT, POINT{190, 120});
    Record("shift");
    tools.Activate(&view, 0);
    EXPECT_EQ(Changed(view.Pixels(), blank), 0) << "handle drags leave no trace";
}

}  // namespace
