// The map view's command table: every update rule seen through the class library's
// update routing in a set of document states, the layout tools and the distance
// measure, the zoom commands with Undo and Redo, and the handlers every entry of the
// table routes to.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/tests/doctestenv.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"
#include "base/base.h"
#include "app/tests/viewcmdtest.h"
#include "ui/framework/framework.h"
#include "testsupport/clipboard.h"

namespace {

using viewcmdtest::Recorded;
using viewcmdtest::ViewFixture;

// The state an update rule reads, made from a fresh document and view.
struct State {
    // The text by which rows of Rules() pick this state, also shown in the trace of a failure. It
    // has to match the row's state letter for letter.
    const char *name;
    // Runs once per state, right after a new view is made and before any rule is checked. The
    // rules of one state therefore all read the same view, so a change here reaches every row that
    // names the state.
    std::function<void(ViewFixture &)> make;
};

// What one update of one command recorded: -1 means the call was not made.
struct Rule {
    // Names the entry of States() under which the row is checked. Several rows may share a state,
    // and the same command may appear under many states.
    const char *state;
    UINT id;
    // 1 for enabled, 0 for disabled. A command with no handler also records 0, because the routing
    // itself disables it.
    int enable;
    // 1 or 0 when the rule sets a check mark either way, -1 when it leaves the mark alone. An
    // unchecked command and one that is never checked are thus told apart.
    int check;
    std::string text;  // empty: no text set
};

// These two names are shared by the state list and many rule rows, so both sides stay the same
// when one is renamed.
const char *const kPan = "pan tool";
const char *const kMeasure = "measure tool";

// Empties the clipboard and, with a format, puts the text on it in that format.
void PutOnClipboard(ViewFixture &f, UINT format, const char *text) {
    // Format 0 goes with a null text, so strlen must not be reached then and the length passed is
    // 0. Otherwise the length includes the closing null: "objects" is passed as 8 bytes. The
    // assertion leaves this helper only, so after a failure the calling test runs on with the
    // failure recorded.
    ASSERT_TRUE(testsupport::PutOnClipboard(f.view_->GetSafeHwnd(), format, text, format != 0 ? strlen(text) + 1 : 0));
}

// Each entry starts from a fresh document and view, so "no domain" has nothing to do and is the
// plain starting state. Entries don't build on one another. The clipboard states set their own
// contents for the same reason, rather than counting on what an earlier state left behind.
std::vector<State> States() {
    return {
        {"no domain", [](ViewFixture &) {}},
        {"one domain", [](ViewFixture &f) { f.SelectDomain(f.base_); }},
        {"all domains", [](ViewFixture &f) {
             // Both domains are needed to use up the catalogue: with the base domain alone, adding
             // a domain is still enabled.
             f.SelectDomain(f.base_);
             f.SelectDomain("Alpha");
         }},
        {"zoom-in limit", [](ViewFixture &f) { f.view_->m_zoomInLimit = 1; }},
        {"zoom-out limit", [](ViewFixture &f) { f.view_->m_zoomOutLimit = 1; }},
        {kPan, [](ViewFixture &f) { f.view_->OnPanTool(); }},
        {kMeasure, [](ViewFixture &f) { f.view_->OnMeasureTool(); }},
        {"title and legend hidden", [](ViewFixture &f) {
             // Both areas are shown in a fresh document, as the "no domain" rows expect, so these
             // two lines are what removes the check marks.
             f.doc_->m_areaShown[DOC_AREA_TITLE] = FALSE;
             f.doc_->m_areaShown[DOC_AREA_LEGEND] = FALSE;
         }},
        {"grid frame and meridians", [](ViewFixture &f) {
             // Two of the four grid parts are on and two off, which leaves both "all on" and "all
             // off" something to do. The rules expect both commands enabled here.
             f.doc_->m_graticule.m_frame = TRUE;
             f.doc_->m_graticule.m_meridians = TRUE;
         }},
        {"whole grid", [](ViewFixture &f) {
             // With all four parts on, "all on" has nothing left to switch and must be disabled,
             // the mirror of the fresh document, where "all off" is.
             CGraticule &g = f.doc_->m_graticule;
             g.m_frame = g.m_labels = g.m_parallels = g.m_meridians = TRUE;
         }},
        {"thematic data open", [](ViewFixture &f) {
             // The data state is set directly, without selecting the domain on the map, so closing
             // the data is seen to depend on this pointer and not on the map's domains.
             f.doc_->m_dataState = AppGetOverlayRegistry().LookupDomain(f.base_.c_str());
         }},
        {"pending title move", [](ViewFixture &f) {
             // The three pending moves use the same kind of edit and differ only in the selected
             // area. It is set before the edit begins, and the Undo text has to name it.
             f.doc_->m_selectedArea = DOC_AREA_TITLE;
             f.view_->BeginPendingEdit(f.doc_, PENDING_AREA);
         }},
        {"pending legend move", [](ViewFixture &f) {
             f.doc_->m_selectedArea = DOC_AREA_LEGEND;
             f.view_->BeginPendingEdit(f.doc_, PENDING_AREA);
         }},
        {"pending map move", [](ViewFixture &f) {
             f.doc_->m_selectedArea = DOC_AREA_MAP;
             f.view_->BeginPendingEdit(f.doc_, PENDING_AREA);
         }},
        {"pending zoom", [](ViewFixture &f) { f.view_->BeginPendingEdit(f.doc_, PENDING_ZOOM); }},
        {"pending zoom undone", [](ViewFixture &f) {
             // The Undo goes through the real command, which keeps the record but turns it round:
             // Undo is then disabled and Redo names the zoom.
             f.view_->BeginPendingEdit(f.doc_, PENDING_ZOOM);
             f.Command(ID_EDIT_UNDO);
         }},
        {"pending pan", [](ViewFixture &f) { f.view_->BeginPendingEdit(f.doc_, PENDING_PAN); }},
        {"pending add", [](ViewFixture &f) { f.view_->BeginPendingEdit(f.doc_, PENDING_DOMAINS_ADDED); }},
        {"pending remove", [](ViewFixture &f) { f.view_->BeginPendingEdit(f.doc_, PENDING_DOMAINS_REMOVED); }},
        // The view's record is named whatever the annotation layer holds.
        {"pending full extent over a layer step", [](ViewFixture &f) {
             // Both histories hold something to undo here, so the expected text shows which of
             // them is asked first.
             f.doc_->m_undo->AddTransaction(ID_TOOL_SELECT);
             f.view_->BeginPendingEdit(f.doc_, PENDING_ZOOM_FULL);
         }},
        {"layer undo step", [](ViewFixture &f) { f.doc_->m_undo->AddTransaction(ID_TOOL_SELECT); }},
        {"layer redo step", [](ViewFixture &f) {
             // The only step is undone at once, which leaves the layer with a redo step and
             // nothing to undo.
             f.doc_->m_undo->AddTransaction(ID_MAP_PAN_TOOL);
             f.doc_->m_undo->Undo();
         }},
        {"clipboard empty", [](ViewFixture &f) { PutOnClipboard(f, 0, nullptr); }},
        {"clipboard text", [](ViewFixture &f) { PutOnClipboard(f, CF_TEXT, "Alpha   3"); }},
        {"clipboard annotation objects", [](ViewFixture &f) {
             // Windows gives the same number to every registration of one format name, so the name
             // must be the one the paste rule looks for. The contents are only a filler, as these
             // rows test whether Paste is enabled and never paste.
             PutOnClipboard(f, RegisterClipboardFormatA("Norva Graphic Objects"), "objects");
         }},
        {"last tool 33111 active", [](ViewFixture &f) {
             // Both fields are needed for a checked flyout: the last tool decides which group
             // shows it, and the active command decides whether it is in use. With the pan tool
             // active the same flyout is expected unchecked.
             f.view_->m_lastDrawingTool = ID_TOOL_CURVE_NODES;
             f.view_->m_activeCommand = ID_TOOL_CURVE_NODES;
         }},
    };
}

std::string Str(UINT id) { return LoadStr(id); }
// Builds the text expected for a step of the annotation layer, for Redo as well as Undo, depending
// on the prefix. The command's string is cut at its first line break: prefix "Undo" and string
// "Select\nTip" would give "Undo Select". A string without a line break is used whole, since
// substr then gets npos as its length.
std::string UndoOf(UINT prefix, UINT command) {
    std::string name = LoadStr(command);
    return Str(prefix) + " " + name.substr(0, name.find('\n'));
}

// The expected result of each command in the states where it matters. The texts come from the
// string resources when the table is built, so a reworded resource needs no change here. A new row
// must use a name from States(), or the count at the end of the test fails.
std::vector<Rule> Rules() {
    // The words stand for the recorded values in both the enable and the check column; "none" is
    // the -1 of a call that was not made.
    const int on = 1, off = 0, none = -1;
    std::vector<Rule> rules = {
        // The pan and measure tools are checked while they are active.
        {"no domain", ID_MAP_PAN_TOOL, on, off, ""},
        {kPan, ID_MAP_PAN_TOOL, on, on, ""},
        {kMeasure, ID_MAP_PAN_TOOL, on, off, ""},
        {kPan, ID_MAP_PAN_TOGGLE, on, on, ""},
        {"no domain", ID_MAP_MEASURE_TOOL, on, off, ""},
        {kMeasure, ID_MAP_MEASURE_TOOL, on, on, ""},
        {kMeasure, ID_MAP_MEASURE_TOOL_3, on, none, ""},
        {kMeasure, ID_MAP_MEASURE_TOOL_2, on, none, ""},
        // Domains: adding needs a catalogue domain not on the map, the others a domain.
        {"no domain", ID_MAP_ADD_DOMAIN, on, none, ""},
        {"one domain", ID_MAP_ADD_DOMAIN, on, none, ""},
        {"all domains", ID_MAP_ADD_DOMAIN, off, none, ""},
        {"no domain", ID_MAP_REMOVE_DOMAIN, off, none, ""},
        {"one domain", ID_MAP_REMOVE_DOMAIN, on, none, ""},
        {"no domain", ID_MAP_DATA_TABLE_A, off, none, ""},
        {"one domain", ID_MAP_DATA_TABLE_B, on, none, ""},
        // The zoom tools follow their limit flags; the zoom commands stay enabled.
        {"no domain", ID_TOOL_ZOOM_IN, on, none, ""},
        {"zoom-in limit", ID_TOOL_ZOOM_IN, off, none, ""},
        {"zoom-in limit", ID_TOOL_ZOOM_OUT, on, none, ""},
        {"zoom-out limit", ID_TOOL_ZOOM_OUT, off, none, ""},
        {"zoom-out limit", ID_TOOL_ZOOM_IN, on, none, ""},
        {"zoom-in limit", ID_MAP_ZOOM_FULL, on, none, ""},
        {"zoom-out limit", ID_TOOL_ZOOM_FULL, on, none, ""},
        {"zoom-in limit", ID_MAP_ZOOM_IN_STEP, on, none, ""},
        {"no domain", ID_MAP_ZOOM_IN_FACTOR, on, none, ""},
        {"no domain", ID_MAP_ZOOM_PERCENT, on, none, ""},
        // Shown areas and grid parts are checked.
        {"no domain", ID_MAP_LEGEND_SHOWN, on, on, ""},
        {"no domain", ID_MAP_TITLE_SHOWN, on, on, ""},
        {"title and legend hidden", ID_MAP_LEGEND_SHOWN, on, off, ""},
        {"title and legend hidden", ID_MAP_TITLE_SHOWN, on, off, ""},
        {"title and legend hidden", ID_MAP_LEGEND_TOGGLE, on, none, ""},
        {"no domain", ID_MAP_GRID_FRAME, on, off, ""},
        {"grid frame and meridians", ID_MAP_GRID_FRAME, on, on, ""},
        {"grid frame and meridians", ID_MAP_GRID_MERIDIANS, on, on, ""},
        {"grid frame and meridians", ID_MAP_GRID_PARALLELS, on, off, ""},
        {"grid frame and meridians", ID_MAP_GRID_LABELS, on, off, ""},
        {"whole grid", ID_MAP_GRID_LABELS, on, on, ""},
        {"no domain", ID_MAP_GRID_ALL_OFF, off, none, ""},
        {"grid frame and meridians", ID_MAP_GRID_ALL_OFF, on, none, ""},
        {"grid frame and meridians", ID_MAP_GRID_ALL_ON, on, none, ""},
        {"whole grid", ID_MAP_GRID_ALL_ON, off, none, ""},
        {"no domain", ID_MAP_CLOSE_DATA, off, none, ""},
        {"thematic data open", ID_MAP_CLOSE_DATA, on, none, ""},
        {"no domain", ID_TOOL_DISABLED_1, off, none, ""},
        {"no domain", ID_TOOL_DISABLED_2, off, none, ""},
        {"no domain", ID_VIEW_TOOLBAR, on, off, ""},
        // Undo: the view's record by its name while it undoes, else the layer's undo
        // step, else disabled; Redo likewise forwards. Neither names the other's step.
        {"no domain", ID_EDIT_UNDO, off, none, ""},
        {"pending title move", ID_EDIT_UNDO, on, none, Str(IDS_UNDO_TITLE_AREA)},
        {"pending legend move", ID_EDIT_UNDO, on, none, Str(IDS_UNDO_LEGEND_AREA)},
        {"pending map move", ID_EDIT_UNDO, on, none, Str(IDS_UNDO_MAP_AREA)},
        {"pending zoom", ID_EDIT_UNDO, on, none, Str(IDS_UNDO_ZOOM)},
        {"pending pan", ID_EDIT_UNDO, on, none, Str(IDS_UNDO_PAN)},
        {"pending add", ID_EDIT_UNDO, on, none, Str(IDS_UNDO_ADD_DOMAINS)},
        {"pending remove", ID_EDIT_UNDO, on, none, Str(IDS_UNDO_REMOVE_DOMAINS)},
        {"pending full extent over a layer step", ID_EDIT_UNDO, on, none, Str(IDS_UNDO_ZOOM_FULL)},
        {"layer undo step", ID_EDIT_UNDO, on, none, UndoOf(IDS_VIEW_UNDO_PREFIX, ID_TOOL_SELECT)},
        {"layer redo step", ID_EDIT_UNDO, off, none, ""},
        {"pending zoom", ID_EDIT_REDO, off, none, ""},
        {"pending zoom undone", ID_EDIT_UNDO, off, none, ""},
        {"pending zoom undone", ID_EDIT_REDO, on, none, Str(IDS_REDO_ZOOM)},
        {"layer undo step", ID_EDIT_REDO, off, none, ""},
        {"layer redo step", ID_EDIT_REDO, on, none, UndoOf(IDS_VIEW_REDO_PREFIX, ID_MAP_PAN_TOOL)},
        // The selection tool is checked when both the dispatcher and the view have it.
        {"no domain", ID_TOOL_SELECT, on, on, ""},
        {kPan, ID_TOOL_SELECT, on, off, ""},
        {"no domain", ID_TOOL_SHAPE_EDIT, on, off, ""},
        {"no domain", ID_TOOL_TEXT, on, off, ""},
        // Flyouts show the last drawing tool of their group.
        {"last tool 33111 active", ID_TOOL_FLYOUT_CURVES, on, on, ""},
        {"last tool 33111 active", ID_TOOL_FLYOUT_SHAPES, on, off, ""},
        {"last tool 33111 active", ID_TOOL_FLYOUT_TEXT, on, off, ""},
        {kPan, ID_TOOL_FLYOUT_CURVES, on, off, ""},
        // Paste takes text (thematic data) or annotation objects.
        {"clipboard empty", ID_EDIT_PASTE, off, none, ""},
        {"clipboard text", ID_EDIT_PASTE, on, none, ""},
        {"clipboard annotation objects", ID_EDIT_PASTE, on, none, ""},
        // Enabled by their rule or by the handler alone.
        {"no domain", ID_MAP_LIST_INFO, on, none, ""},
        {"no domain", ID_MAP_BACKGROUNDS, on, none, ""},
        {"no domain", ID_MAP_PAGE0, on, none, ""},
        {"no domain", ID_MAP_PAGE1, on, none, ""},
        {"no domain", ID_MAP_PAGE2, on, none, ""},
        {"no domain", ID_MAP_PAGE3, on, none, ""},
        {"no domain", ID_MAP_PAGE0_B, on, none, ""},
        {"no domain", ID_MAP_INSTALL_DOMAINS, on, none, ""},
        {"no domain", ID_MAP_REDRAW, on, none, ""},
        {"no domain", 33056, on, none, ""},
        {"no domain", 33093, on, none, ""},
        {"no domain", 33138, on, none, ""},
        // Not the view's: no handler, so the routing disables it.
        {"no domain", 32790, off, none, ""},
    };
    return rules;
}

// Adds nothing to ViewFixture; it gives the tests below a suite name of their own.
class ViewCmdsTest : public ViewFixture {};

// Walks the states in the outer loop and picks the matching rows in the inner one, so a view is
// made once per state and not once per rule.
TEST_F(ViewCmdsTest, EveryUpdateRuleInEveryState) {
    const std::vector<Rule> rules = Rules();
    int checked = 0;
    for (const State &state : States()) {
        SCOPED_TRACE(state.name);
        // The view has to exist before the state is applied, because the state functions write
        // straight into it and its document.
        ASSERT_TRUE(MakeView());
        state.make(*this);
        for (const Rule &rule : rules) {
            // Compares the characters and not the pointers; two equal literals need not share an
            // address.
            if (std::string(rule.state) != state.name) continue;
            SCOPED_TRACE(rule.id);
            const Recorded got = Update(rule.id);
            EXPECT_EQ(got.enable, rule.enable);
            EXPECT_EQ(got.check, rule.check);
            EXPECT_EQ(got.text, rule.text);
            ++checked;
        }
        // Ends this state's view and document, so that the next state can't inherit a tool, a
        // pending edit or a shown area.
        DropView();
    }
    // A row with a misspelt state is skipped silently by the loop above. Counting the rows that
    // really ran exposes it, and a state name listed twice as well, since its rows would then be
    // counted twice.
    EXPECT_EQ(checked, static_cast<int>(rules.size())) << "every rule names a state";
}

// Every command of the table reaches a handler of the view.
TEST_F(ViewCmdsTest, EveryCommandOfTheTableHasAHandler) {
    // The ids are plain numbers, so a resource constant that changes its value does not change
    // what is tested here.
    const UINT ids[] = {32769, 32787, 32789, 32791, 59392, 32771, 32772, 32782, 32783, 32784, 57637, 32779,
                        32773, 33059, 32794, 32803, 32827, 32798, 32797, 32801, 32802, 32804, 32805, 32807,
                        32808, 32809, 32810, 32814, 32811, 32812, 32815, 32816, 32817, 32824, 32822, 32819,
                        32820, 32818, 32821, 32843, 32872, 32854, 32871, 32825, 32826, 32823, 32921, 57643,
                        32868, 32869, 32867, 32866, 32879, 32880, 32873, 32928, 32914, 32932, 32936, 33097,
                        33104, 57607, 57608, 33057, 33058, 33043, 33044, 33045, 33046, 33047, 33048, 33049,
                        33110, 33111, 32875, 33056, 33061, 33065, 33072, 33080, 33088, 33096, 33129, 33137,
                        33138, 53400, 53420, 59904, 57632};
    ASSERT_TRUE(MakeView());
    for (UINT id : ids) {
        CCmdHandlerInfo info = {nullptr, nullptr};
        // When a handler info is passed, OnCmdMsg only looks the handler up and fills in the
        // structure without running the command. That is why one view can serve the whole list.
        EXPECT_TRUE(view_->OnCmdMsg(id, CN_COMMAND, nullptr, &info)) << id;
        // Routing goes on from a view to its document, so a TRUE result alone would not show who
        // handles the command. The target must be the view itself.
        EXPECT_EQ(info.pTarget, view_) << id;
    }
    CCmdHandlerInfo info = {nullptr, nullptr};
    // The counterpart to the loop: 33066 follows the listed 33065 but belongs to no entry, so a
    // range entry that reached too far would be caught here.
    EXPECT_FALSE(view_->OnCmdMsg(33066, CN_COMMAND, nullptr, &info)) << "between the annotation ranges";
}

// A toolbar's flyout button is told which tool of its group to show.
TEST_F(ViewCmdsTest, AToolbarFlyoutShowsTheLastToolOfItsGroup) {
    // Stands in for a toolbar's update object and keeps what it is told in two fields, so the test
    // needs no real toolbar.
    struct FlyoutCmdUI : WToolItemCmdUI {
        // Goes straight to the CCmdUI version, past whatever WToolItemCmdUI does with the toolbar
        // item.
        void Enable(BOOL bOn = TRUE) override { CCmdUI::Enable(bOn); }
        void SetCheck(int nCheck = 1) override { checked = nCheck; }
        void SetCurrentCommand(UINT nCommand) override { shown = nCommand; }
        // Stays 0 when the update names no tool, which is what the flyouts of the other groups are
        // expected to do.
        UINT shown = 0;
        // Starts at -1 so that an update that never sets the mark differs from one that sets it to
        // 0. All three cases expect the explicit 0.
        int checked = -1;
    };
    ASSERT_TRUE(MakeView());
    // Only the last tool is set and not the active command. The shapes flyout must therefore show
    // the tool and still be unchecked.
    view_->m_lastDrawingTool = ID_TOOL_SHAPE_2;
    struct {
        UINT button, shown;
        int checked;
    } cases[] = {{ID_TOOL_FLYOUT_SHAPES, ID_TOOL_SHAPE_2, 0}, {ID_TOOL_FLYOUT_CURVES, 0, 0}, {ID_TOOL_FLYOUT_TEXT, 0, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.button);
        // A new object for each button, so a tool or mark recorded for one can't pass for the
        // next.
        FlyoutCmdUI ui;
        ui.m_nID = c.button;
        ui.m_nIndexMax = 8;  // an item of a toolbar of eight
        // TRUE asks for the item to be disabled when no handler is found, as in a normal toolbar
        // update.
        ui.DoUpdate(view_, TRUE);
        EXPECT_EQ(ui.shown, c.shown);
        EXPECT_EQ(ui.checked, c.checked);
    }
}

// ---- Layout tools and the distance measure -------------------------------------------

TEST_F(ViewCmdsTest, LayoutToolsSetTheirModeAndASecondPanOrMeasureReturnsToSelection) {
    struct {
        UINT id;
        int mode;
        // Tells the toggles from the plain tools: pan and measure switch themselves off when
        // chosen again, while the zoom tools just keep their mode.
        bool secondReturns;
    } cases[] = {{ID_TOOL_ZOOM_IN, 1, false}, {ID_TOOL_ZOOM_OUT, 2, false}, {ID_MAP_PAN_TOOL, 3, true},
                 {ID_MAP_MEASURE_TOOL, 5, true}, {ID_MAP_MEASURE_TOOL_2, 5, true}, {ID_MAP_PAN_TOGGLE, 3, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(MakeView());
        // An edit has to be open beforehand, or the null check after the command would prove
        // nothing.
        view_->BeginPendingEdit(doc_, PENDING_ZOOM);
        Command(c.id);
        EXPECT_EQ(doc_->m_toolMode, c.mode);
        EXPECT_EQ(doc_->m_pendingEdit, nullptr) << "the pending edit ends";
        EXPECT_EQ(doc_->m_selectedArea, DOC_AREA_MAP) << "the last area is reselected";
        // The hint belongs to mode 5 alone, so it must appear for both measure commands and stay
        // away for the other tools.
        EXPECT_EQ(doc_->m_measure->m_hintShown, c.mode == 5);
        Command(c.id);
        if (c.secondReturns) {
            EXPECT_EQ(doc_->m_toolMode, 0);
            // Leaving a tool by choosing it again makes selection the active command. Ending the
            // measure by its own command leaves 0 instead, as the test of that command expects.
            EXPECT_EQ(view_->m_activeCommand, ID_TOOL_SELECT);
            EXPECT_FALSE(doc_->m_measure->m_hintShown);
        } else {
            EXPECT_EQ(doc_->m_toolMode, c.mode);
        }
        DropView();
    }
}

// Choosing another tool while measuring ends the measure first, and the new tool stays
// the active command (ending the measure clears it).
TEST_F(ViewCmdsTest, AToolChosenWhileMeasuringStaysActive) {
    ASSERT_TRUE(MakeView());
    Command(ID_MAP_MEASURE_TOOL);
    // The rest of the test is about leaving a running measure, so it stops here if the tool did
    // not start.
    ASSERT_TRUE(doc_->m_measure->m_hintShown);
    // A measure in progress with two points, built by hand instead of by mouse input.
    doc_->m_measure->m_active = TRUE;
    doc_->m_measure->m_points.Add(POINT{10, 60});
    doc_->m_measure->m_points.Add(POINT{50, 90});
    Command(ID_MAP_PAN_TOOL);
    EXPECT_FALSE(doc_->m_measure->m_hintShown);
    EXPECT_FALSE(doc_->m_measure->m_active);
    EXPECT_EQ(doc_->m_measure->m_points.GetSize(), 0);
    EXPECT_EQ(doc_->m_toolMode, 3);
    // The check mark is tested beside the mode, because a mode of 3 alone would not show that the
    // pan tool is still the active command.
    EXPECT_EQ(Update(ID_MAP_PAN_TOOL).check, 1);
    Command(ID_MAP_PAN_TOOL);
    EXPECT_EQ(doc_->m_toolMode, 0) << "a second pan returns to selection";
}

TEST_F(ViewCmdsTest, TheMeasureUnitFollowsTheDistanceUnit) {
    struct {
        int unit;
        // The divisor expected for the unit. Unit 7 gets the same one as unit 2, so a number
        // beyond the first three is accepted and not refused.
        double divisor;
    } cases[] = {{0, 1.0}, {1, 1.609}, {2, 1.852}, {7, 1.852}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.unit);
        ASSERT_TRUE(MakeView());
        view_->m_toolHint.m_distanceUnit = c.unit;
        // Left-over readings of an earlier measure; they are not zero, so the zeros expected below
        // can only come from starting the tool.
        view_->m_toolHint.m_legReading = 12;
        view_->m_toolHint.m_totalReading = 40;
        Command(ID_MAP_MEASURE_TOOL);
        EXPECT_DOUBLE_EQ(doc_->m_measure->m_unitDivisor, c.divisor);
        EXPECT_EQ(view_->m_toolHint.m_legReading, 0);
        EXPECT_EQ(view_->m_toolHint.m_totalReading, 0);
        DropView();
    }
}

TEST_F(ViewCmdsTest, EndAndClearOfTheMeasure) {
    ASSERT_TRUE(MakeView());
    Command(ID_MAP_MEASURE_TOOL);
    // The reference is used until the end of the test, also after the measure has ended, so the
    // document must keep the same measure object throughout.
    CDistanceMeasure &m = *doc_->m_measure;
    // Clearing does nothing while no measure runs.
    view_->m_toolHint.m_totalReading = 9;
    // Choosing the tool shows the hint but does not yet make a measure active, so the reading of 9
    // has to survive this call.
    Command(ID_MAP_MEASURE_CLEAR);
    EXPECT_EQ(view_->m_toolHint.m_totalReading, 9);
    m.m_active = TRUE;
    m.m_points.Add(POINT{10, 60});
    m.m_points.Add(POINT{50, 90});
    // Any length but 0 will do, as the test only looks for the reset. It does not follow from the
    // two points, which lie 50 apart.
    m.m_totalLength = 33.0;
    Command(ID_MAP_MEASURE_CLEAR);
    EXPECT_FALSE(m.m_active);
    EXPECT_EQ(m.m_points.GetSize(), 0);
    EXPECT_EQ(m.m_totalLength, 0.0);
    EXPECT_EQ(view_->m_toolHint.m_totalReading, 0);
    EXPECT_TRUE(m.m_hintShown) << "clearing keeps the tool";
    EXPECT_EQ(doc_->m_toolMode, 5);
    // Unlike clearing, this gives up the tool as well: the hint window is destroyed, the mode
    // returns to 0 and no command stays active.
    Command(ID_MAP_MEASURE_END);
    EXPECT_FALSE(m.m_hintShown);
    EXPECT_EQ(view_->m_toolHint.GetSafeHwnd(), nullptr);
    EXPECT_EQ(doc_->m_toolMode, 0);
    EXPECT_EQ(view_->m_activeCommand, 0);
}

// ---- Zoom and Undo ----------------------------------------------------------------------

struct MapState {
    double zoom, x, y, record;
};

TEST_F(ViewCmdsTest, ZoomStepsUndoAndRedo) {
    struct {
        UINT id;
        // The factor expected for the step, the same value the test writes into the zoom record
        // for that direction.
        double factor;
    } cases[] = {{ID_MAP_ZOOM_IN_STEP, 1.5}, {ID_MAP_ZOOM_OUT_STEP, 0.75}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.id);
        ASSERT_TRUE(MakeView());
        SelectDomain(base_);
        // The map and the zoom record each hold a zoom. Both start at 2.0 here and both are
        // checked after the step.
        SetMap(2.0, 10.0, 20.0);
        doc_->m_zoomState->m_zoom = 2.0;
        doc_->m_zoomState->m_zoomInFactor = 1.5;
        doc_->m_zoomState->m_zoomOutFactor = 0.75;
        // The flag is raised although the zoom is well inside the range. The step must neither be
        // stopped by it nor lower it, whereas zooming to the full extent does lower it.
        view_->m_zoomInLimit = 1;
        // Clears the mark left by the set-up, so that a modified document afterwards is the work
        // of the zoom step.
        doc_->SetModifiedFlag(FALSE);
        Command(c.id);
        // From 2.0 the step in gives 3.0 and the step out 1.5, and the centre does not move.
        ExpectMap(2.0 * c.factor, 10.0, 20.0);
        EXPECT_DOUBLE_EQ(doc_->m_zoomState->m_zoom, 2.0 * c.factor);
        EXPECT_TRUE(doc_->IsModified());
        EXPECT_EQ(view_->m_zoomInLimit, 1) << "the limit flags stay";
        EXPECT_EQ(Update(ID_EDIT_UNDO).text, Str(IDS_UNDO_ZOOM));
        // A plain zoom step is kept in the view's record alone, while the full extent also adds a
        // step to the annotation history.
        EXPECT_EQ(doc_->m_undo->GetCount(), 0) << "no annotation step";
        Command(ID_EDIT_UNDO);
        ExpectMap(2.0, 10.0, 20.0);
        EXPECT_DOUBLE_EQ(doc_->m_zoomState->m_zoom, 2.0);
        EXPECT_EQ(Update(ID_EDIT_REDO).text, Str(IDS_REDO_ZOOM));
        EXPECT_EQ(Update(ID_EDIT_UNDO).enable, 0) << "nothing more to undo";
        // A second Undo must change nothing. If it merely swapped the two states, the map would
        // jump back to the zoomed view.
        Command(ID_EDIT_UNDO);
        ExpectMap(2.0, 10.0, 20.0);
        // The Undo that had nothing to do must not use up the record, so Redo still works after
        // it.
        Command(ID_EDIT_REDO);
        ExpectMap(2.0 * c.factor, 10.0, 20.0);
        EXPECT_EQ(Update(ID_EDIT_UNDO).text, Str(IDS_UNDO_ZOOM));
        EXPECT_EQ(Update(ID_EDIT_REDO).enable, 0);
        DropView();
    }
}

// A step that would pass the end of the range stops on it and does not fail. The start values are
// written to the zoom record only, which shows that the step is computed from there and not from
// the map's own zoom.
TEST_F(ViewCmdsTest, ZoomStepsStopAtTheLimits) {
    ASSERT_TRUE(MakeView());
    doc_->m_zoomState->m_zoomInFactor = 1.5;
    doc_->m_zoomState->m_zoomOutFactor = 0.75;
    doc_->m_zoomState->m_zoom = 4.0;
    // 4.0 times 1.5 would be 6.0, so the map stops at 5.0.
    Command(ID_MAP_ZOOM_IN_STEP);
    EXPECT_DOUBLE_EQ(doc_->m_engineMap.m_zoom, 5.0);
    doc_->m_zoomState->m_zoom = 0.25;
    // 0.25 times 0.75 would be 0.1875, so the map stops at 0.2. Counted from the map's own 5.0,
    // the step would have given 3.75.
    Command(ID_MAP_ZOOM_OUT_STEP);
    EXPECT_DOUBLE_EQ(doc_->m_engineMap.m_zoom, 0.2);
}

// Zoom to the full extent resets the map's view and the zoom record to 1, returns to
// the selection tool and clears the limits; Undo puts zoom and centre back, Redo
// takes them forward, the annotation step following along.
TEST_F(ViewCmdsTest, FullExtentUndoAndRedo) {
    struct {
        UINT id;
        // The zoom record before the command: equal to the map's 3.0, different from it, or 0. The
        // result must be the same in all three cases.
        double recordZoom;
    } cases[] = {{ID_MAP_ZOOM_FULL, 3.0}, {ID_TOOL_ZOOM_FULL, 5.0}, {ID_MAP_ZOOM_FULL, 0.0}};
    for (const auto &c : cases) {
        // Traced by the record's zoom because one of the command ids occurs twice in the list.
        SCOPED_TRACE(c.recordZoom);
        ASSERT_TRUE(MakeView());
        // Starts from another tool, since the return to selection could not be seen from a view
        // that already has it.
        Command(ID_MAP_PAN_TOOL);
        SetMap(3.0, 10.0, 20.0);
        doc_->m_zoomState->m_zoom = c.recordZoom;
        view_->m_zoomInLimit = view_->m_zoomOutLimit = 1;
        Command(c.id);
        EXPECT_DOUBLE_EQ(doc_->m_engineMap.m_zoom, 1.0);
        EXPECT_DOUBLE_EQ(doc_->m_zoomState->m_zoom, 1.0) << "a record at 0 is brought to 1 too";
        EXPECT_EQ(view_->m_zoomInLimit, 0);
        EXPECT_EQ(view_->m_zoomOutLimit, 0);
        EXPECT_EQ(doc_->m_toolMode, 0);
        EXPECT_EQ(view_->m_activeCommand, ID_TOOL_SELECT);
        EXPECT_EQ(view_->m_reanchorPending, 1);
        // The names and steps below depend on this record, so the test stops if it was not made.
        ASSERT_NE(doc_->m_pendingEdit, nullptr);
        EXPECT_EQ(Update(ID_EDIT_UNDO).text, Str(IDS_UNDO_ZOOM_FULL));
        // The annotation layer must have received a step of its own, which Undo and Redo then move
        // together with the view's record.
        ASSERT_NE(doc_->m_undo->GetUndoStep(), nullptr);
        EXPECT_EQ(doc_->m_undo->GetUndoStep()->m_commandId, 1);
        // The centre of the full extent is worked out by the command, so it is read here and kept
        // for the check after Redo.
        const double x = doc_->m_engineMap.m_centreX, y = doc_->m_engineMap.m_centreY;

        Command(ID_EDIT_UNDO);
        // The map gets its own former zoom of 3.0 back, also in the cases where the zoom record
        // held 5.0 or 0.
        ExpectMap(3.0, 10.0, 20.0);
        // The same Undo has moved the layer's step to the redo side. If only one of the two moved,
        // the annotations would no longer follow the map.
        EXPECT_EQ(doc_->m_undo->GetUndoStep(), nullptr);
        EXPECT_NE(doc_->m_undo->GetRedoStep(), nullptr);
        EXPECT_EQ(Update(ID_EDIT_REDO).text, Str(IDS_REDO_ZOOM_FULL));
        Command(ID_EDIT_REDO);
        ExpectMap(1.0, x, y);
        EXPECT_NE(doc_->m_undo->GetUndoStep(), nullptr);
        EXPECT_EQ(Update(ID_EDIT_UNDO).text, Str(IDS_UNDO_ZOOM_FULL));
        DropView();
    }
}

// Without the view's record, Undo and Redo work the annotation layer's history alone,
// each only its own way.
TEST_F(ViewCmdsTest, UndoWithoutARecordUndoesThenRedoesTheLayersStep) {
    ASSERT_TRUE(MakeView());
    doc_->m_undo->AddTransaction(ID_TOOL_SELECT);
    // The step is still waiting to be undone, so Redo must leave it where it is.
    Command(ID_EDIT_REDO);
    EXPECT_NE(doc_->m_undo->GetUndoStep(), nullptr) << "nothing to redo";
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(doc_->m_undo->GetUndoStep(), nullptr);
    EXPECT_NE(doc_->m_undo->GetRedoStep(), nullptr);
    // The step is now on the redo side, and a second Undo must not bring it back; only Redo may.
    Command(ID_EDIT_UNDO);
    EXPECT_NE(doc_->m_undo->GetRedoStep(), nullptr) << "nothing more to undo";
    Command(ID_EDIT_REDO);
    EXPECT_NE(doc_->m_undo->GetUndoStep(), nullptr);
}

// ---- The small commands -------------------------------------------------------------------

TEST_F(ViewCmdsTest, SmallCommandsRunTheirDialogsAndChangeNothing) {
    ASSERT_TRUE(MakeView());
    SelectDomain(base_);
    std::vector<UINT> dialogs;
    // The vector collects the ids of the dialogs the commands open, in the order they appear, and
    // has to live until the last command has run.
    ScriptDialogs(&dialogs);
    const UINT ids[] = {ID_MAP_LIST_INFO, ID_MAP_CHECK_BOXES, ID_MAP_SELECTED_DOMAINS, ID_MAP_WALK_INDEXES,
                        ID_MAP_UNUSED_1,  ID_MAP_UNUSED_6,    ID_MAP_DOMAIN_IGNORED,   ID_MAP_REDRAW};
    // An open edit gives the commands something to disturb; the tools tested above would end it.
    view_->BeginPendingEdit(doc_, PENDING_ZOOM);
    for (UINT id : ids) Command(id);
    // The first three commands each open one dialog and the other five none. The comparison covers
    // order and number, so an extra dialog fails it too.
    EXPECT_EQ(dialogs, (std::vector<UINT>{IDD_LIST_INFO, IDD_CHECK_BOXES, IDD_SELECTED_DOMAINS}));
    EXPECT_NE(doc_->m_pendingEdit, nullptr) << "none of them ends the pending edit";
    EXPECT_EQ(doc_->m_toolMode, 0);
}

}  // namespace
