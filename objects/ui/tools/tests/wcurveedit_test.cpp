// Node editing of a curve with the shape edit tool on the memory-bitmap view: segment
// marks and insertion there, node clicks, a Ctrl drag held to right angles, keypad
// deletion, arrow nudges, keyboard selection (Tab, Shift+Tab, Home, End, Escape), the
// command states, and marks that leave no trace. Every path after a command goes to
// results.txt for node_paths.py.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>

#include "classlib/classlib.h"
#include "graphics/curves/curves.h"
#include "objects/ui/tools/tests/tool_host.h"
#include "objects/ui/tools/wcurveedit.h"
#include "objects/objects.h"
#include "objects/ui/tools/wshapeedit.h"
#include "objects/ui/tools/wtoolangle.h"

using tool_host::Changed;

namespace {

FILE *g_results = nullptr;

struct RecordingCmdUI : CCmdUI {
    // -1 means that the tool never made the call; tests set enabled back to -1 before an update so
    // that an old value cannot pass for a new answer.
    int enabled = -1, checked = -1;
    void Enable(BOOL on) override { enabled = on ? 1 : 0; }
    void SetCheck(int check) override { checked = check; }
};

// The curve exists twice: Stored is the document's, Edited is the working copy inside the active
// tool. Clicks and drags act on the copy, and a finished change reaches doc through
// ReplaceSingleGeometry, which adds one entry to doc.steps; the tests therefore tell a change of
// selection from an edit by the step count.
struct NodeEditing : ::testing::Test {
    tool_host::CurveSelection doc;
    tool_host::View view{&doc};
    WToolDispatcher tools;
    std::vector<uint32_t> blank;
    int32_t savedStep = 0;

    static void SetUpTestSuite() { g_results = std::fopen("results.txt", "w"); }
    static void TearDownTestSuite() {
        if (g_results != nullptr) std::fclose(g_results);
    }
    void SetUp() override {
        // The angle step, the editor factory and the elastic mode are shared state that outlives a
        // test, so SetUp and TearDown save or reset them.
        savedStep = GetConstrainAngleStep();
        WGeoCurve::SetEditorFactory(nullptr);
        view.drawContexts = true;
        // Device (20,20) - (120,20) - (120,120), then a Bezier to (40,120).
        auto *path = new WGeoPath;
        // Gives six entries: 0 is the start, 1 and 2 are line ends, 3 and 4 the Bezier's handles
        // at device (100,160) and (60,160), 5 its end. The indices in the tests refer to this
        // layout.
        path->MoveTo(2000, 18000);
        path->LineTo(12000, 18000);
        path->LineTo(12000, 8000);
        path->CurveTo(POINT{10000, 4000}, POINT{6000, 4000}, POINT{4000, 8000});
        doc.curve = new WGeoCurve(path);
        blank = view.Pixels();
        // The curve must be in doc by now, because the tool takes its copy on registration; a
        // failed check here keeps the test body from running.
        tools.RegisterTool(&view, 33044, new WShapeEditTool);
        ASSERT_NE(Editor(), nullptr);
    }
    void TearDown() override {
        tools.RemoveAllTools();
        WGeoCurve::SetEditorFactory(nullptr);
        SetConstrainAngleStep(savedStep);
        WGeoCurveEditor::SetElastic(0);
    }
    WGeoShape *Copy() { return static_cast<WShapeEditTool *>(tools.GetActiveTool())->GetCopy(); }
    WGeoCurveEditor *Editor() {
        return Copy() ? dynamic_cast<WGeoCurveEditor *>(Copy()->GetEditor()) : nullptr;
    }
    WGeoPath *Edited() { return static_cast<WGeoCurve *>(Copy())->GetPath(); }
    WGeoPath *Stored() { return static_cast<WGeoCurve *>(doc.curve)->GetPath(); }
    void Click(UINT flags, POINT at) {
        tools.OnButtonDown(&view, flags, at);
        tools.OnButtonUp(&view, flags, at);
    }
    void Drag(UINT flags, POINT from, POINT to) {
        tools.OnButtonDown(&view, flags, from);
        tools.OnMouseMove(&view, flags, to);
        tools.OnButtonUp(&view, flags, to);
    }
    std::vector<int> Selected() {
        std::vector<int> out;
        // Bit 0x01 marks selection, but handles (kind 3 in the top two bits) can carry it too and
        // are left out: 0x05 and 0x85 count, 0xC1 does not.
        for (int i = 0; i < Edited()->GetCount(); ++i)
            if ((Edited()->GetNodes()[i] & 0x01) && (Edited()->GetNodes()[i] >> 6) != 3) out.push_back(i);
        return out;
    }
    static void Write(const WGeoPath *p) { tool_host::WritePath(g_results, p); }
    // Runs a command through the tool, writing the stored path before and after.
    void Command(const char *name, UINT id) {
        ASSERT_NE(g_results, nullptr);
        std::fprintf(g_results, "case %s", name);
        Write(Stored());
        // A replacement adds a step, so an unchanged step count means that the command handed
        // nothing back; the line then gets -1 as its result instead of the new node count.
        const size_t steps = doc.steps.size();
        EXPECT_EQ(tools.ExecuteCommand(&view, id), 1);
        std::fprintf(g_results, " result %d", doc.steps.size() > steps ? Stored()->GetCount() : -1);
        Write(Stored());
        std::fprintf(g_results, "\n");
    }
};

TEST_F(NodeEditing, SegmentClickMarksAPointAndInsertsANodeThere) {
    // Halfway between nodes 0 and 1, so the parameter is 0.5; one pixel is 0.01 of this segment,
    // just inside the tolerance below. The segment is named by its end node, 1.
    Click(0, POINT{70, 20});
    EXPECT_TRUE(doc.steps.empty()) << "a click hands nothing back";
    ASSERT_TRUE(Editor()->IsSegmentMarked());
    EXPECT_EQ(Editor()->GetSegmentNode(), 1);
    EXPECT_NEAR(Editor()->GetSegmentParameter(), 0.5, 0.011);
    EXPECT_TRUE(Selected().empty()) << "marking a point clears the node selection";
    EXPECT_TRUE(Editor()->GetCommandFlags() & 0x80) << "insertion is offered";

    Command("insert", 53440);
    ASSERT_EQ(doc.steps.size(), 1u);
    EXPECT_EQ(doc.steps[0].first, 62527);
    ASSERT_EQ(Stored()->GetCount(), 7);
    const POINT inserted = Stored()->GetPoints()[1];
    EXPECT_EQ(inserted.x, 7000);
    EXPECT_EQ(inserted.y, 18000) << "exactly on the segment";
    EXPECT_EQ(Stored()->GetNodes()[1] >> 6, 1) << "a line end";
    EXPECT_FALSE(Editor()->IsSegmentMarked()) << "the mark is used up";

    // A point on the Bezier: three nodes come in, the curve keeps its shape there.
    Click(0, POINT{80, 150});  // device of t = 0.5: (8000, 5000)
    // At t = 0.5 the weights are 1, 3, 3, 1 over 8: x is (12000 + 30000 + 18000 + 4000) / 8 = 8000
    // and y is (8000 + 12000 + 12000 + 8000) / 8 = 5000.
    ASSERT_TRUE(Editor()->IsSegmentMarked());
    POINT onCurve;
    ASSERT_TRUE(CrvPointAtT(&onCurve, Edited()->GetPoints(), Edited()->GetNodes(), Editor()->GetSegmentNode(),
                            Editor()->GetSegmentParameter()));
    Command("insert", 53440);
    // Splitting one Bezier adds two handles and one node, so 7 entries become 10.
    ASSERT_EQ(Stored()->GetCount(), 10);
    bool found = false;
    for (int i = 0; i < Stored()->GetCount(); ++i)
        found |= (Stored()->GetNodes()[i] >> 6) == 2 && Stored()->GetPoints()[i].x == onCurve.x &&
                 Stored()->GetPoints()[i].y == onCurve.y;
    EXPECT_TRUE(found) << "a Bezier end at the marked point";

    EXPECT_TRUE(doc.UndoCurve());
    EXPECT_TRUE(doc.UndoCurve());
    EXPECT_EQ(Stored()->GetCount(), 6) << "undo restores the nodes";
}

TEST_F(NodeEditing, ClicksSelectAndCtrlDragsHoldRightAngles) {
    Click(0, POINT{120, 120});
    EXPECT_EQ(Selected(), std::vector<int>{2});
    // One pixel off node 1 and still a hit. Used three times with Shift, it adds, removes and adds
    // the node again, so the click on empty space has two nodes to clear.
    Click(MK_SHIFT, POINT{121, 21});
    EXPECT_EQ(Selected(), (std::vector<int>{1, 2})) << "Shift adds";
    Click(MK_SHIFT, POINT{121, 21});
    EXPECT_EQ(Selected(), std::vector<int>{2}) << "and toggles";
    Click(MK_SHIFT, POINT{121, 21});
    Click(0, POINT{60, 60});
    EXPECT_TRUE(Selected().empty()) << "empty space clears the nodes";
    EXPECT_TRUE(doc.shape.selected) << "and keeps the object";
    Click(0, POINT{120, 120});
    Click(MK_SHIFT, POINT{120, 20});
    ASSERT_EQ(Selected(), (std::vector<int>{1, 2}));
    EXPECT_TRUE(doc.steps.empty());

    // The move is (2000,-500) in world units, nearest to the horizontal. The constraint keeps the
    // length and not the x part: sqrt(4250000) is cut to 2061, so node 2 goes from x 12000 to
    // 14061.
    Drag(MK_CONTROL, POINT{120, 120}, POINT{140, 125});
    ASSERT_EQ(doc.steps.size(), 1u) << "one step for the drag";
    EXPECT_EQ(GetConstrainAngleStep(), 90000000);
    const int32_t length = static_cast<int32_t>(std::sqrt(2000.0 * 2000.0 + 500.0 * 500.0));
    EXPECT_EQ(Stored()->GetPoints()[2].x, 12000 + length);
    EXPECT_EQ(Stored()->GetPoints()[2].y, 8000) << "held on the horizontal";
    EXPECT_EQ(Stored()->GetPoints()[1].x, 12000 + length) << "every selected node moves";
    // Handle 3 belongs to node 2 and moves although it is not among the selected nodes; node 0 is
    // not selected and stays.
    EXPECT_EQ(Stored()->GetPoints()[3].x, 10000 + length) << "with its handle";
    EXPECT_EQ(Stored()->GetPoints()[0].x, 2000);
    RECT bounds;
    doc.curve->GetBounds(&bounds);
    EXPECT_EQ(bounds.right, 12000 + length) << "the bounds follow";
}

TEST_F(NodeEditing, KeypadMinusDeletesAndArrowsNudge) {
    Click(0, POINT{120, 20});
    ASSERT_EQ(Selected(), std::vector<int>{1});
    RecordingCmdUI ui;
    ui.m_nID = 57632;
    EXPECT_EQ(tools.UpdateCommandUI(&ui), 1);
    EXPECT_EQ(ui.enabled, 1) << "Delete as node deletion";

    std::fprintf(g_results, "case delete");
    Write(Stored());
    EXPECT_EQ(tools.OnKeyUp(&view, VK_SUBTRACT, 1, 0), 1);
    std::fprintf(g_results, " result %d", Stored()->GetCount());
    Write(Stored());
    std::fprintf(g_results, "\n");
    ASSERT_EQ(doc.steps.size(), 1u);
    EXPECT_EQ(Stored()->GetCount(), 5);
    EXPECT_EQ(Stored()->GetPoints()[1].x, 12000);
    EXPECT_EQ(Stored()->GetPoints()[1].y, 8000);

    ui.enabled = -1;
    EXPECT_EQ(tools.UpdateCommandUI(&ui), 1);
    EXPECT_EQ(ui.enabled, 0) << "nothing selected: no deletion";
    const size_t before = doc.steps.size();
    EXPECT_EQ(tools.OnKeyUp(&view, VK_SUBTRACT, 1, 0), 1);
    EXPECT_EQ(doc.steps.size(), before) << "a refused command hands nothing back";

    Click(0, POINT{20, 20});
    // Repeat counts add up: 1 + 2 presses of 10 units to the right give 2030 and one up gives
    // 18010. Releasing the Right key alone hands back both directions.
    EXPECT_EQ(tools.OnKeyDown(&view, VK_RIGHT, 1, 0), 1);
    EXPECT_EQ(tools.OnKeyDown(&view, VK_RIGHT, 2, 0), 1);
    EXPECT_EQ(tools.OnKeyDown(&view, VK_UP, 1, 0), 1);
    EXPECT_EQ(doc.steps.size(), before) << "nothing until the key is released";
    EXPECT_EQ(tools.OnKeyUp(&view, VK_RIGHT, 1, 0), 1);
    ASSERT_EQ(doc.steps.size(), before + 1) << "one step for the whole nudge";
    EXPECT_EQ(Stored()->GetPoints()[0].x, 2030);
    EXPECT_EQ(Stored()->GetPoints()[0].y, 18010);
}

TEST_F(NodeEditing, KeypadPlusDuringANudgeStartsAFreshNudge) {
    Click(0, POINT{120, 20});
    ASSERT_EQ(Selected(), std::vector<int>{1});
    EXPECT_EQ(tools.OnKeyDown(&view, VK_RIGHT, 1, 0), 1);
    ASSERT_NE(g_results, nullptr);
    std::fprintf(g_results, "case nudge-insert");
    Write(Stored());
    EXPECT_EQ(tools.OnKeyUp(&view, VK_ADD, 1, 0), 1);
    ASSERT_EQ(doc.steps.size(), 1u) << "the insertion hands back the nudge so far";
    std::fprintf(g_results, " result %d", Stored()->GetCount());
    Write(Stored());
    std::fprintf(g_results, "\n");
    // The arrow is still held: the next repeat must work on the new layout.
    EXPECT_EQ(tools.OnKeyDown(&view, VK_RIGHT, 1, 0), 1);
    EXPECT_EQ(tools.OnKeyUp(&view, VK_RIGHT, 1, 0), 1);
    ASSERT_EQ(doc.steps.size(), 2u);
    ASSERT_EQ(Stored()->GetCount(), 7);
    // Node 1 is first nudged from 12000 to 12010; the insertion halves the segment from 2000 to
    // 12010 at 7005. Both nodes are then moved by the second nudge of 10, giving 7015 and 12020,
    // while node 0 and the corner at (12000,8000) stay.
    const POINT expected[] = {{2000, 18000}, {7015, 18000}, {12020, 18000}, {12000, 8000}};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(Stored()->GetPoints()[i].x, expected[i].x);
        EXPECT_EQ(Stored()->GetPoints()[i].y, expected[i].y);
    }
}

TEST_F(NodeEditing, DeletingNodesDropsTheSegmentMark) {
    // Clears the key state table so that no Shift key left down can affect the selection keys.
    BYTE keys[256] = {};
    ::SetKeyboardState(keys);
    Click(0, POINT{120, 70});
    ASSERT_TRUE(Editor()->IsSegmentMarked());
    ASSERT_EQ(Editor()->GetSegmentNode(), 2);
    tools.OnKeyUp(&view, VK_HOME, 1, 0);
    ASSERT_EQ(Selected(), std::vector<int>{0});
    EXPECT_TRUE(Editor()->IsSegmentMarked()) << "selection keys keep the mark";
    // Deleting node 0 moves the later entries down by one, so index 2 then holds what was entry 3,
    // a handle of the Bezier, and no longer the end of the marked line.
    EXPECT_EQ(tools.OnKeyUp(&view, VK_SUBTRACT, 1, 0), 1);
    ASSERT_EQ(doc.steps.size(), 1u);
    ASSERT_EQ(Stored()->GetCount(), 5);
    EXPECT_FALSE(Editor()->IsSegmentMarked()) << "node 2 now names another segment";
    EXPECT_EQ(Editor()->GetSegmentNode(), -1);
    tools.OnKeyUp(&view, VK_ADD, 1, 0);
    EXPECT_EQ(doc.steps.size(), 1u) << "nothing left to insert at";
    EXPECT_EQ(Stored()->GetCount(), 5);
}

TEST_F(NodeEditing, TabShiftTabHomeEndAndEscape) {
    BYTE keys[256] = {};
    auto shift = [&keys](bool down) {
        // 0x80 is the high bit that marks a key as down. The state stays until the table is set
        // again, so each change of Shift needs its own call.
        keys[VK_SHIFT] = down ? 0x80 : 0;
        ::SetKeyboardState(keys);
    };
    shift(false);
    Click(0, POINT{120, 20});
    ASSERT_EQ(Selected(), std::vector<int>{1});
    EXPECT_EQ(tools.OnKeyUp(&view, VK_TAB, 1, 0), 0);
    EXPECT_EQ(Selected(), std::vector<int>{2}) << "Tab moves forward";
    shift(true);
    tools.OnKeyUp(&view, VK_TAB, 1, 0);
    EXPECT_EQ(Selected(), std::vector<int>{1}) << "Shift+Tab moves back";
    tools.OnKeyUp(&view, VK_TAB, 1, 0);
    EXPECT_EQ(Selected(), std::vector<int>{0});
    // The order is circular over the nodes and skips the handles 3 and 4, so the neighbour before
    // 0 is 5.
    tools.OnKeyUp(&view, VK_TAB, 1, 0);
    EXPECT_EQ(Selected(), std::vector<int>{5}) << "from the first node back to the last";
    shift(false);
    tools.OnKeyUp(&view, VK_TAB, 1, 0);
    EXPECT_EQ(Selected(), std::vector<int>{0}) << "and forward from the last to the first";
    tools.OnKeyUp(&view, VK_END, 1, 0);
    EXPECT_EQ(Selected(), std::vector<int>{5});
    tools.OnKeyUp(&view, VK_HOME, 1, 0);
    EXPECT_EQ(Selected(), std::vector<int>{0});
    shift(true);
    tools.OnKeyUp(&view, VK_END, 1, 0);
    EXPECT_EQ(Selected(), (std::vector<int>{0, 5})) << "Shift+End adds the last node";
    shift(false);
    tools.OnKeyUp(&view, VK_ESCAPE, 1, 0);
    EXPECT_TRUE(Selected().empty());
    EXPECT_TRUE(doc.steps.empty()) << "selection keys change nothing in the document";
}

TEST_F(NodeEditing, CommandStatesAndMarksLeaveNoTrace) {
    EXPECT_GT(Changed(view.Pixels(), blank), 0) << "node marks shown";
    RecordingCmdUI ui;
    ui.m_nID = 53441;
    tools.UpdateCommandUI(&ui);
    EXPECT_EQ(ui.enabled, 0);
    ui.m_nID = 53453;
    tools.UpdateCommandUI(&ui);
    EXPECT_EQ(ui.enabled, 1);
    EXPECT_EQ(ui.checked, 0);
    tools.ExecuteCommand(&view, 53453);
    EXPECT_EQ(WGeoCurveEditor::GetElastic(), 1);
    tools.UpdateCommandUI(&ui);
    EXPECT_EQ(ui.checked, 1) << "elastic is shown checked";
    for (UINT id : {57634u, 57635u, 57637u}) {
        ui.m_nID = id;
        ui.enabled = -1;
        EXPECT_EQ(tools.UpdateCommandUI(&ui), 1);
        EXPECT_EQ(ui.enabled, 0);
    }

    Click(0, POINT{120, 120});
    Click(MK_SHIFT, POINT{20, 20});
    // Marking a segment clears the node selection made by the two clicks before, so the next
    // command finds a marked segment and no selected node.
    Click(0, POINT{70, 20});  // a segment mark
    Command("tocurve", 53446);
    Click(0, POINT{120, 120});
    Command("smooth", 53450);
    Command("break", 53443);
    Click(0, POINT{120, 20});
    Command("symmetric", 53451);
    tools.Activate(&view, 0);
    EXPECT_EQ(Changed(view.Pixels(), blank), 0) << "hiding the marks leaves no trace";
    tools.Activate(&view, 1);
    tools.Leave(&view);
    EXPECT_EQ(Changed(view.Pixels(), blank), 0);
}

TEST(SelectionTidying, StaleBitsGoAndTwinsAgree) {
    // A closed figure (start 0x0D selected, end twin without the bit) and a stray
    // selection on two unmarked nodes of an open figure.
    uint8_t nodes[] = {0x0D, 0x45, 0xC1, 0xC1, 0x84, 0x48, 0x05, 0x41, 0x40 | 0x01};
    nodes[8] &= static_cast<uint8_t>(~0x04);
    // Nodes 0, 1 and 6 count. Node 5, the end twin of the closed figure, gets the bit but is not
    // counted again, and the bits on 7 and 8 go because they lack 0x04.
    EXPECT_EQ(CrvNormaliseSelection(nodes, 9), 3);
    EXPECT_EQ(nodes[5] & 1, 1) << "the end twin follows its start";
    EXPECT_EQ(nodes[8] & 1, 0) << "an unmarked node loses its selection";
    EXPECT_EQ(nodes[4] & 1, 0);
    EXPECT_EQ(CrvNormaliseSelection(nullptr, 0), 0);
}

TEST(SelectionTidying, HandlesFollowTheSelection) {
    struct Case {
        const char *name;
        std::vector<uint8_t> in;
        int result;
        std::vector<uint8_t> out;
    };
    // With one selected node its handles gain 0x01 and 0x04 (0xC0 becomes 0xC5); with two they
    // gain 0x01 alone (0xC0 becomes 0xC1); with none they lose both. In the last case 0x43 lacks
    // 0x04 and so loses 0x01, while bit 0x02 is kept.
    const Case cases[] = {
        {"unselected closed start: the end twin's stale bit goes", {0x0C, 0x44, 0x44, 0x49}, 0, {0x0C, 0x44, 0x44, 0x48}},
        {"one Bezier end: its handles fully shown", {0x04, 0xC0, 0xC0, 0x85}, 1, {0x04, 0xC5, 0xC5, 0x85}},
        {"nothing selected: stale handle bits go", {0x04, 0xC5, 0xC5, 0x84}, 0, {0x04, 0xC0, 0xC0, 0x84}},
        {"two selected: handles visible, not fully shown", {0x05, 0xC0, 0xC0, 0x85}, 2, {0x05, 0xC1, 0xC1, 0x85}},
        {"a line end's leaving handles", {0x04, 0x45, 0xC0, 0xC0, 0x84, 0x05}, 2, {0x04, 0x45, 0xC1, 0xC1, 0x84, 0x05}},
        {"the group bit stays", {0x07, 0x43}, 1, {0x07, 0x42}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> nodes = c.in;
        EXPECT_EQ(CrvNormaliseSelection(nodes.data(), static_cast<int>(nodes.size())), c.result);
        for (size_t i = 0; i < nodes.size(); ++i) EXPECT_EQ(nodes[i], c.out[i]) << "node " << i;
    }
    uint8_t one = 0x05;
    // The byte is selected and marked, yet the result is 0, since the count and not the pointer
    // decides how far to read.
    EXPECT_EQ(CrvNormaliseSelection(&one, 0), 0);
    EXPECT_EQ(one, 0x05) << "a count of 0 touches nothing";
}

}  // namespace
