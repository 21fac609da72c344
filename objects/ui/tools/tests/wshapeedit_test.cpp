// The shape edit tool on the memory-bitmap view with a curve whose editor is a small
// recording one: node drags (held to right angles with Ctrl), the threshold, arrow
// nudges, keypad and menu commands, each handed back as one step with its label.
#include <gtest/gtest.h>

#include <cmath>

#include "classlib/classlib.h"
#include "objects/ui/tools/tests/tool_host.h"
#include "objects/objects.h"
#include "objects/ui/tools/wshapeedit.h"
#include "objects/ui/tools/wtoolangle.h"

using tool_host::View;

namespace {

std::vector<UINT> g_commands;

// Grabs point 0 when clicked within 300 units of it and moves it by the drag offset.
class PointEditor : public WGeoShapeEditor {
public:
    explicit PointEditor(WGeoCurve *curve) : curve_(curve) {}
    BOOL OnButtonDown(CGIContext *, UINT, int32_t x, int32_t y) override {
        const POINT p = curve_->GetPath()->GetPoints()[0];
        // The limit of 300 units is 3 pixels on each axis, tested separately, so the area that
        // grabs is a square.
        grabbed_ = std::abs(p.x - x) <= 300 && std::abs(p.y - y) <= 300;
        start_ = p;
        return grabbed_;
    }
    BOOL DragMove(CGIContext *, int32_t x0, int32_t y0, int32_t x1, int32_t y1) override {
        // Adds the whole offset since the button went down to the position saved then. Repeated
        // moves thus replace each other instead of adding up, and a node grabbed off its centre
        // does not jump to the pointer.
        curve_->GetPath()->GetPoints()[0] = POINT{start_.x + x1 - x0, start_.y + y1 - y0};
        moved_ = 1;
        return 1;
    }
    BOOL OnButtonUp(CGIContext *) override {
        // The result says whether the drag changed the curve. The flag is cleared in the same
        // call, so a following click without a move reports nothing.
        const int moved = moved_;
        moved_ = 0;
        return moved;
    }
    BOOL OnKeyDown(CGIContext *, UINT key, UINT repeat, UINT) override {
        if (key != VK_RIGHT) return 0;
        // The start is saved on the first key message only. Saving it on each repeat would add the
        // growing nudge_ to an already moved node: repeats of 1 and 2 would give 10 + 30 = 40
        // instead of 30.
        if (!nudging_) start_ = curve_->GetPath()->GetPoints()[0];
        nudging_ = 1;
        nudge_ += 10 * static_cast<int32_t>(repeat);
        return DragMove(nullptr, 0, 0, nudge_, 0);
    }
    BOOL OnKeyUp(CGIContext *, UINT key, UINT, UINT) override {
        if (key != VK_RIGHT || !nudging_) return 0;
        // Clears moved_ as well, because DragMove set it during the nudge and the next button
        // release would otherwise report a change.
        nudging_ = moved_ = nudge_ = 0;
        return 1;
    }
    BOOL UpdateCommandUI(void *state) override {
        static_cast<CCmdUI *>(state)->Enable(TRUE);
        return 1;
    }
    int DoCommand(UINT command) override {
        g_commands.push_back(command);
        // The node count serves as the result: 3 for the path built in SetUp, so non-zero, and the
        // test expects one step for each command that gets here.
        return curve_->GetPath()->GetCount();
    }

private:
    WGeoCurve *curve_;
    int grabbed_ = 0, moved_ = 0, nudging_ = 0;
    int32_t nudge_ = 0;
    POINT start_{0, 0};
};

class CurveSelection : public tool_host::CurveSelection {
public:
    POINT First() const { return static_cast<WGeoCurve *>(curve)->GetPath()->GetPoints()[0]; }
};

struct Editing : ::testing::Test {
    View view;
    CurveSelection curves;
    // Passes drawing and coordinate work to the bitmap view but pairs it with the curve selection.
    // It owns neither, and reports the mouse as captured throughout.
    struct Site : WGraphicViewSite {
        View *v;
        Site(View *view, WGraphicSelectionSite *sel) : WGraphicViewSite(&view->attributes, sel), v(view) {}
        CDC *CreateClientDC() override { return v->CreateClientDC(); }
        void DeviceToWorldRect(RECT *r) override { v->DeviceToWorldRect(r); }
        void DeviceToWorldPoint(POINT *p) override { v->DeviceToWorldPoint(p); }
        void WorldToDevicePoint(POINT *p) override { v->WorldToDevicePoint(p); }
        void WorldToDeviceRect(RECT *r) override { v->WorldToDeviceRect(r); }
        int HasCapture() override { return 1; }
    };
    Site *site = nullptr;
    WToolDispatcher tools;
    int32_t savedStep = 0;

    void SetUp() override {
        savedStep = GetConstrainAngleStep();
        WGeoCurve::SetEditorFactory([](WGeoCurve *c) -> WGeoShapeEditor * { return new PointEditor(c); });
        auto *path = new WGeoPath;
        path->MoveTo(5000, 15000);  // device (50, 50)
        path->LineTo(10000, 15000);
        path->LineTo(10000, 10000);
        curves.curve = new WGeoCurve(path);
        site = new Site(&view, &curves);
        tools.RegisterTool(site, 33044, new WShapeEditTool);
        g_commands.clear();
    }
    // The tools go first, while the site they were registered with still exists. The angle step is
    // restored because this tool changes it, which would carry over into other tests.
    void TearDown() override {
        tools.RemoveAllTools();
        delete site;
        WGeoCurve::SetEditorFactory(nullptr);
        SetConstrainAngleStep(savedStep);
    }
    void Drag(UINT flags, POINT from, POINT to) {
        tools.OnButtonDown(site, flags, from);
        tools.OnMouseMove(site, flags, to);
        tools.OnButtonUp(site, flags, to);
    }
};

TEST_F(Editing, NodeDragsAreOneStepAndCtrlHoldsRightAngles) {
    auto *tool = static_cast<WShapeEditTool *>(tools.GetActiveTool());
    ASSERT_NE(tool->GetCopy(), nullptr) << "the single selected geometry is edited on a copy";
    EXPECT_NE(tool->GetCopy(), curves.curve);

    // Grabs the node and moves 4 pixels each way, so a step here would come from the threshold and
    // not from a missed node.
    Drag(0, POINT{50, 50}, POINT{54, 54});
    EXPECT_TRUE(curves.steps.empty()) << "below the threshold nothing is handed back";
    EXPECT_EQ(curves.First().x, 5000);

    Drag(MK_CONTROL, POINT{50, 50}, POINT{70, 55});
    ASSERT_EQ(curves.steps.size(), 1u);
    EXPECT_EQ(curves.steps[0].first, 62527);
    EXPECT_EQ(GetConstrainAngleStep(), 90000000) << "curves drag at right angles";
    // The drag (2000, -500) turned onto the horizontal keeps its length.
    const int32_t length = static_cast<int32_t>(std::sqrt(2000.0 * 2000.0 + 500.0 * 500.0));
    // The length is the root of 4250000, 2061 after truncation, which puts the node at x = 7061.
    EXPECT_EQ(curves.First().x, 5000 + length);
    EXPECT_EQ(curves.First().y, 15000) << "Ctrl keeps the node on the horizontal";

    // The node lies at 7061 and the click at 7000, 61 units off and within reach. The node moves
    // by the drag of 1000 units to 8061, not to the pointer's 8000.
    Drag(0, POINT{70, 50}, POINT{80, 60});
    ASSERT_EQ(curves.steps.size(), 2u);
    EXPECT_EQ(curves.First().x, 6000 + length);
    EXPECT_EQ(curves.First().y, 14000);
}

TEST_F(Editing, NudgeKeypadAndCommands) {
    EXPECT_EQ(tools.OnKeyDown(site, VK_RIGHT, 1, 0), 1);
    EXPECT_EQ(tools.OnKeyDown(site, VK_RIGHT, 2, 0), 1);
    EXPECT_TRUE(curves.steps.empty()) << "nothing until the key is released";
    EXPECT_EQ(tools.OnKeyUp(site, VK_RIGHT, 1, 0), 1);
    ASSERT_EQ(curves.steps.size(), 1u) << "one step for the whole nudge";
    // Two key messages with repeats 1 and 2 add 10 and 20 units to 5000.
    EXPECT_EQ(curves.First().x, 5030);

    EXPECT_EQ(tools.OnKeyUp(site, VK_SUBTRACT, 1, 0), 1);
    EXPECT_EQ(tools.OnKeyUp(site, VK_ADD, 1, 0), 1);
    EXPECT_EQ(tools.ExecuteCommand(site, 57632), 1);
    // The minus key and command 57632 both reach the editor as 53441, the plus key as 53440. The
    // nudge leaves no entry, since it does not pass through DoCommand.
    EXPECT_EQ(g_commands, (std::vector<UINT>{53441, 53440, 53441}));
    EXPECT_EQ(curves.steps.size(), 4u);
    for (UINT id : {57634u, 57635u, 57637u}) EXPECT_EQ(tools.ExecuteCommand(site, id), 1) << "swallowed";
    EXPECT_EQ(tools.ExecuteCommand(site, 12345), 0);
    // The three swallowed commands count as handled but add no step to the four from the nudge and
    // the three editor commands.
    EXPECT_EQ(curves.steps.size(), 4u);

    CCmdUI ui;
    ui.m_nID = 57634;
    EXPECT_EQ(tools.UpdateCommandUI(&ui), 1);
    ui.m_nID = 53445;
    EXPECT_EQ(tools.UpdateCommandUI(&ui), 1);

    // Without a selected geometry nothing is handled.
    curves.shape.selected = false;
    // Selecting the tool again and announcing the change makes it look at the selection anew; the
    // copy it was editing must then be gone.
    tools.SelectToolByCommand(site, 33044);
    tools.OnSelectionChanged(site);
    EXPECT_EQ(static_cast<WShapeEditTool *>(tools.GetActiveTool())->GetCopy(), nullptr);
    EXPECT_EQ(tools.ExecuteCommand(site, 53441), 0);
    EXPECT_EQ(tools.OnKeyDown(site, VK_RIGHT, 1, 0), 0);
}

}  // namespace
