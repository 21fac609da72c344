// The tool dispatcher: registration, switching, the stack of pushed tools with their
// callbacks, forwarding, feedback shown once, and trackers dropped in mid-drag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "objects/ui/tools/wtoolbase.h"

namespace wtooldisp_test {

// The tests drive a WToolDispatcher with tools that write each enter, leave, draw and deletion
// into this one log, then compare the log with the expected order of events. Take hands over the
// entries and empties the log, so each comparison covers only what happened since the last one.
// Callbacks passed to PushTool record their calls in globals of their own. The log outlives a
// test, so each test drops old entries before its first comparison.
std::vector<std::string> g_log;

class LogTool : public WToolHandler {
public:
    explicit LogTool(std::string name) : name_(std::move(name)) {}
    // The tests never delete a tool themselves; this entry shows when the dispatcher, which owns
    // registered and pushed tools, does it.
    ~LogTool() override { g_log.push_back(name_ + " deleted"); }
    int Enter(WGraphicViewSite *) override {
        g_log.push_back(name_ + " enter");
        return 1;
    }
    int Leave(WGraphicViewSite *) override {
        g_log.push_back(name_ + " leave");
        // An unusual value, so a 7 coming out of the dispatcher can only be the tool's own answer.
        return 7;
    }
    int DrawFeedback(WGraphicViewSite *site, CGIContext *ctx) override {
        g_log.push_back(name_ + " draw");
        return WToolHandler::DrawFeedback(site, ctx);
    }
    // Returning the key lets a test choose the answer: 65 counts as handled, 0 as not handled.
    int OnKeyDown(WGraphicViewSite *, UINT key, UINT, UINT) override { return static_cast<int>(key); }
    std::string name_;
};

class Site : public WGraphicViewSite {
public:
    int HasCapture() override {
        ++captureQuestions;
        return captured;
    }
    int captured = 0, captureQuestions = 0;
};

std::vector<std::string> Take() {
    std::vector<std::string> out;
    // Swapping with an empty vector both returns the entries and clears the log.
    out.swap(g_log);
    return out;
}

typedef std::vector<std::string> Log;

TEST(ToolDispatcher, RegistrationSelectionAndLeave) {
    Site site;
    g_log.clear();
    {
        // The inner block ends the dispatcher's life before the last check, which expects the
        // tools deleted in the order they were registered.
        WToolDispatcher d;
        auto *select = new LogTool("select");
        auto *rect = new LogTool("rect");
        d.RegisterTool(&site, 33043, select);
        d.RegisterTool(&site, 33047, rect);
        EXPECT_EQ(d.GetActiveTool(), select) << "the first registered tool is active";
        EXPECT_EQ(d.GetActiveCommand(), 33043u);
        EXPECT_EQ(Take(), (Log{"select enter"}));
        EXPECT_EQ(d.SelectToolByCommand(&site, 33043), 1);
        EXPECT_TRUE(Take().empty()) << "the active tool's command again changes nothing";
        EXPECT_EQ(d.SelectToolByCommand(&site, 99999), 0);
        EXPECT_EQ(d.GetActiveTool(), select);
        EXPECT_EQ(d.SelectToolByCommand(&site, 33047), 1);
        // The parentheses around Log keep the macro from splitting the braced list at its commas.
        EXPECT_EQ(Take(), (Log{"select leave", "rect enter"}));
        // The tool returns 65, but the dispatcher reduces it to 1, unlike Leave below, which
        // passes the tool's value through.
        EXPECT_EQ(d.OnKeyDown(&site, 65, 1, 0), 1) << "forwarded and answered 1";
        EXPECT_EQ(d.OnKeyDown(&site, 0, 1, 0), 0);
        EXPECT_EQ(d.Leave(&site), 7) << "the active tool's own answer";
        EXPECT_EQ(d.GetActiveTool(), nullptr);
        EXPECT_EQ(d.GetActiveCommand(), 0u);
        EXPECT_EQ(d.OnKeyDown(&site, 65, 1, 0), 0) << "no active tool: not handled";
        Take();
    }
    EXPECT_EQ(Take(), (Log{"select deleted", "rect deleted"}));
}

int g_calls = 0, g_completed = -1;
WToolHandler *g_back = nullptr;
// Leaves *more at 0, so popping stops after this entry. The check also shows that the flag arrives
// cleared for each callback, including the one that follows DoneAndGoOn.
void Done(WGraphicViewSite *, WToolHandler *tool, int completed, int *more) {
    ++g_calls;
    g_completed = completed;
    g_back = tool;
    EXPECT_EQ(*more, 0);
}
void DoneAndGoOn(WGraphicViewSite *site, WToolHandler *tool, int completed, int *more) {
    Done(site, tool, completed, more);
    *more = 1;
}

TEST(ToolDispatcher, StackCallbacksAndFallback) {
    Site site;
    WToolDispatcher d;
    EXPECT_EQ(d.PopTool(&site, 1), nullptr) << "an empty stack: none";
    auto *select = new LogTool("select");
    d.RegisterTool(&site, 33043, select);
    // Drops the entry from registering, along with any deletions logged as an earlier test ended.
    Take();

    d.PushTool(&site, new LogTool("tracker"), &Done);
    EXPECT_EQ(d.GetActiveCommand(), 0u) << "a tracker on top";
    g_calls = 0;
    // The tool that becomes active again is both returned here and handed to the callback, as
    // g_back shows.
    EXPECT_EQ(d.PopTool(&site, 1), select);
    EXPECT_EQ(g_calls, 1);
    EXPECT_EQ(g_completed, 1);
    EXPECT_EQ(g_back, select);
    EXPECT_EQ(Take(), (Log{"tracker enter", "tracker deleted"})) << "no leave for the popped, no enter for the other";

    // A callback that asks to go on pops the next entry too.
    d.PushTool(&site, new LogTool("a"), &Done);
    d.PushTool(&site, new LogTool("b"), &DoneAndGoOn);
    g_calls = 0;
    // The entry for "b" goes first: its callback counts one and sets *more, so "a" is popped as
    // well. Its callback counts two and leaves the flag at 0, which ends the loop with select on
    // top.
    EXPECT_EQ(d.PopTool(&site, 0), select);
    EXPECT_EQ(g_calls, 2);
    EXPECT_EQ(g_completed, 0);
    Take();

    // The last entry's previous tool is none (the view had left): the first registered
    // tool comes back.
    d.Leave(&site);
    // A tool may be pushed without a callback.
    d.PushTool(&site, new LogTool("late"), nullptr);
    EXPECT_EQ(d.PopTool(&site, 1), select);
    EXPECT_EQ(d.GetActiveCommand(), 33043u);

    d.ClearToolStack(&site);
    EXPECT_EQ(d.PopTool(&site, 1), nullptr) << "registered tools, empty stack: still none";
    EXPECT_EQ(d.GetActiveTool(), nullptr);
}

TEST(ToolDispatcher, FeedbackOnceAndTrackersDroppedInMidDrag) {
    Site site;
    WToolDispatcher d;
    auto *select = new LogTool("select");
    d.RegisterTool(&site, 33043, select);
    d.RegisterTool(&site, 33047, new LogTool("rect"));
    Take();
    d.Activate(&site, 1);
    d.Activate(&site, 1);
    EXPECT_EQ(Take(), (Log{"select draw"})) << "shown once";
    d.Activate(&site, 0);
    EXPECT_EQ(Take(), (Log{"select draw"})) << "drawn again to remove it";
    EXPECT_EQ(select->IsFeedbackShown(), 0);

    auto *tracker = new LogTool("tracker");
    d.PushTool(&site, tracker, &Done);
    d.Activate(&site, 1);
    // Set before the switch, so that the dispatcher finds the mouse captured when it drops the
    // tracker.
    site.captured = 1;
    Take();
    g_calls = 0;
    // The tracker is deleted in this call, so its pointer must not be used afterwards. The log
    // below holds no "select leave", although select lay under the tracker.
    d.SelectToolByCommand(&site, 33047);
    EXPECT_EQ(Take(), (Log{"tracker leave", "tracker draw", "tracker deleted", "rect enter"}))
        << "the dropped tracker removes its feedback before it goes";
    EXPECT_GT(site.captureQuestions, 0) << "and the capture is given back";
    EXPECT_EQ(g_calls, 0) << "no callback";
    EXPECT_EQ(d.GetStackDepth(), 1);
}

}  // namespace wtooldisp_test
