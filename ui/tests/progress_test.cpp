// Progress runs: the numbers and callback values of nested steps as tables of
// scripted runs without a dialog, cancelling through the callback, one run per
// thread on two threads at once, and the dialog under Xvfb: its parent, layout,
// bar pixels, Cancel (with the question answered through the message-box seam)
// and message pumping.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/msgboxes.h"
#include "ui/progress.h"
#include "resources/resource.h"
#include "testsupport/surface.h"
#include "ui/uikit.h"
#include "base/base.h"

using testsupport::DibSurface;
using testsupport::MessageBoxRecorder;

namespace {

/* ---- Callback logs: userValue picks the log, so threads never share one ---- */

struct CallbackLog {
    // Values in the order the reports arrived, refused ones included, since Record appends before
    // it decides on its answer.
    std::vector<int32_t> values;
    int32_t refuseFrom = INT32_MAX;  // answer 0 to reports of at least this value
};
// Indexed by the user value given to the run, so that value must be 0 to 3. There is no lock: the
// threaded test relies on its two runs using entries 2 and 3 and on reading them only after both
// threads have ended.
CallbackLog g_logs[4];

// The close's -1 is below the thresholds the tests set (30 and 50), so it is logged and answered
// with 1 even in a run that refused earlier reports.
int32_t Record(int32_t value, int32_t userValue) {
    CallbackLog &log = g_logs[userValue];
    log.values.push_back(value);
    return value >= log.refuseFrom ? 0 : 1;
}

// Also puts refuseFrom back to INT32_MAX, so a test that wants refusals must set it after this
// call and before the run opens.
void ResetLogs() {
    for (CallbackLog &log : g_logs) log = CallbackLog();
}

// Comparing joined text instead of vectors makes a failure print both sequences whole: {0, 25, -1}
// becomes "0 25 -1".
std::string Join(const std::vector<int32_t> &values) {
    std::string s;
    for (int32_t v : values) s += (s.empty() ? "" : " ") + std::to_string(v);
    return s;
}

/* ---- Scripted runs without a dialog ---- */

enum OpKind { kPos, kStep, kEndStep, kRange };
// The meaning of value depends on the kind: a position for kPos, a percentage for kStep, a range
// for kRange. It is not read for kEndStep.
struct Op {
    OpKind kind;
    int32_t value;
};

struct ScriptCase {
    const char *name;
    int32_t range;
    const char *label;  // null: percent mode
    std::vector<Op> ops;
    std::vector<int32_t> callbacks;  // 0 at the open, ..., -1 at the close
};

// Plays one script from open to close on the calling thread. A script must not lead to a cancelled
// run, because each kPos step expects the answer 1; the log's refuseFrom therefore has to be at
// its default.
void RunScript(const ScriptCase &c, int32_t user) {
    // A null parent means that no dialog is made, so the show flag and the null template do not
    // matter here. A failing ASSERT leaves only this function; the caller still goes on to compare
    // the logs.
    ASSERT_EQ(ProgressBegin(nullptr, nullptr, c.label, Record, user, c.range, 1, nullptr), 1);
    for (const Op &op : c.ops) {
        switch (op.kind) {
        case kPos: EXPECT_EQ(ProgressSetPos(op.value), 1); break;
        case kStep: ProgressBeginStep(op.value); break;
        case kEndStep: ProgressEndStep(); break;
        // The call returns the range in force, not the argument, so a negative request must come
        // back as 100.
        case kRange: EXPECT_EQ(ProgressSetRange(op.value), op.value < 0 ? 100 : op.value); break;
        }
    }
    // The trailing 100 in most of the expected lists comes from here: it is reported when no step
    // is open and the shown number is still below 100.
    ProgressEnd();
}

// Expected values are whole per cent of the top range, rounded down, and a value appears only when
// it exceeds the last one reported.
TEST(ProgressSteps, CallbackValuesOfScriptedRuns) {
    // Two rows by numbers. Range 1000 with 200 done: a 10 % step covers units 200 to 300, so 50
    // inside it is unit 250 and reports 25, and its end reports 30. In the row with large numbers,
    // 1500000000 of 2000000000 is three quarters of a step covering half the range, which is 37.5
    // and reports 37; the product of such operands needs 64 bits.
    const ScriptCase cases[] = {
        {"range 200 reports 50 as 25; 40 afterwards changes nothing", 200, nullptr,
         {{kPos, 50}, {kPos, 40}}, {0, 25, 100, -1}},
        {"a 30 % step: 50 and 100 in it are 15 and 30, and the top stays at 30", 100, nullptr,
         {{kStep, 30}, {kPos, 50}, {kPos, 100}, {kEndStep, 0}, {kPos, 20}, {kPos, 40}},
         {0, 15, 30, 40, 100, -1}},
        {"range 1000: a 10 % step spans 100 units", 1000, "items",
         {{kPos, 200}, {kStep, 10}, {kPos, 50}, {kEndStep, 0}}, {0, 20, 25, 30, 100, -1}},
        {"a 60 % step at 70 spans only 30", 100, nullptr,
         {{kPos, 70}, {kStep, 60}, {kPos, 100}}, {0, 70, 100, -1}},
        {"steps of 0 and 150 % take all that is left", 100, nullptr,
         {{kPos, 20}, {kStep, 0}, {kPos, 50}, {kEndStep, 0}, {kStep, 150}, {kPos, 50}},
         {0, 20, 60, 100, -1}},
        {"nested steps multiply their shares", 100, nullptr,
         {{kStep, 50}, {kStep, 50}, {kPos, 50}, {kEndStep, 0}, {kEndStep, 0}}, {0, 12, 25, 50, 100, -1}},
        {"a negative range counts 100", -5, nullptr, {{kPos, 50}}, {0, 50, 100, -1}},
        {"a top range of 0 reports nothing", 0, nullptr,
         {{kPos, 5}, {kStep, 50}, {kPos, 50}, {kEndStep, 0}, {kPos, 10}}, {0, -1}},
        {"a step range of 0 adds nothing until the step ends", 100, nullptr,
         {{kStep, 50}, {kRange, 0}, {kPos, 10}, {kEndStep, 0}}, {0, 50, 100, -1}},
        {"positions past 32 bits of product", 2000000000, "",
         {{kStep, 50}, {kRange, 2000000000}, {kPos, 1500000000}, {kEndStep, 0}}, {0, 37, 50, 100, -1}},
        {"the close reports nothing when the end was reached", 100, nullptr,
         {{kPos, 100}}, {0, 100, -1}},
        {"ProgressEnd after 90 reports 100 first", 100, nullptr, {{kPos, 90}}, {0, 90, 100, -1}},
    };
    for (const ScriptCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The cases share log 1 and Record only appends, so without this a case would be compared
        // together with the values of those before it.
        ResetLogs();
        RunScript(c, 1);
        EXPECT_EQ(Join(g_logs[1].values), Join(c.callbacks));
        // Used as a probe for an open run: it answers 0 without one and would answer 10 if the
        // script's run were still there.
        EXPECT_EQ(ProgressSetRange(10), 0) << "the run is closed";
    }
}

// The step is left open on purpose. ProgressEnd completes the bar only from the top level, so the
// log goes from 40 straight to -1 with no 100 between.
TEST(ProgressSteps, ClosingInsideAStepReportsNoEnd) {
    ResetLogs();
    ASSERT_EQ(ProgressBegin(nullptr, nullptr, nullptr, Record, 1, 100, 1, nullptr), 1);
    ProgressSetPos(40);
    ProgressBeginStep(50);
    ProgressEnd();
    EXPECT_EQ(Join(g_logs[1].values), "0 40 -1");
}

TEST(ProgressSteps, WithoutARunEveryCallIsNeutral) {
    // The neutral answer is 1, meaning go on, so code that reports progress also works to its end
    // when nobody opened a run.
    EXPECT_EQ(ProgressSetPos(50), 1);
    EXPECT_EQ(ProgressSetRange(10), 0);
    EXPECT_EQ(ProgressIsCancelled(), 0);
    EXPECT_EQ(ProgressShow(1), 0);
    EXPECT_EQ(ProgressSetCancelConfirm(1, "?"), 0);
    // These calls return nothing to compare; the test only requires that they come back without a
    // run to act on.
    ProgressBeginStep(50);
    ProgressEndStep();
    ProgressSetText("x");
    ProgressEnd();
}

TEST(ProgressCancel, CallbackAnsweringZeroCancels) {
    ResetLogs();
    // Must follow ResetLogs, which would clear it. Reports of 0 and 10 are accepted and the one of
    // 30 is the first to be refused.
    g_logs[1].refuseFrom = 30;
    ASSERT_EQ(ProgressBegin(nullptr, nullptr, nullptr, Record, 1, 100, 1, nullptr), 1);
    EXPECT_EQ(ProgressSetPos(10), 1);
    EXPECT_EQ(ProgressIsCancelled(), 0);
    EXPECT_EQ(ProgressSetPos(30), 0) << "the refused report already answers 0";
    EXPECT_EQ(ProgressIsCancelled(), 1);
    // The position is not reported any more either: 60 is absent from the log checked below.
    EXPECT_EQ(ProgressSetPos(60), 0);
    ProgressEnd();
    EXPECT_EQ(Join(g_logs[1].values), "0 10 30 -1") << "a cancelled run is not completed";
    // The cancelled state belongs to the run and goes with it, so the answer is 0 again after the
    // close.
    EXPECT_EQ(ProgressIsCancelled(), 0);
}

// A second begin on the same thread neither nests nor replaces the run. It ends the first one in
// the normal way, hence the 100 before the -1, and opens nothing, so log 2 does not even receive a
// 0.
TEST(ProgressCancel, SecondBeginClosesTheFirstAndFails) {
    ResetLogs();
    ASSERT_EQ(ProgressBegin(nullptr, nullptr, nullptr, Record, 1, 100, 1, nullptr), 1);
    ProgressSetPos(90);
    EXPECT_EQ(ProgressBegin(nullptr, nullptr, nullptr, Record, 2, 100, 1, nullptr), 0);
    EXPECT_EQ(Join(g_logs[1].values), "0 90 100 -1");
    EXPECT_TRUE(g_logs[2].values.empty());
    EXPECT_EQ(ProgressSetRange(10), 0) << "no run is left";
}

/* ---- Two threads at once ---- */

struct ThreadJob {
    // Serves both as the callback's user value and as the index of this thread's log.
    int32_t user;
    HANDLE opened, other;  // this thread's run is open / the other's is
    // Entry 0 is the answer of ProgressBegin; entry p, from 1 to 100, is the answer of
    // ProgressSetPos in turn p.
    int32_t results[101];
};

// Only records its results; the test's own thread checks them once both workers have finished.
DWORD WINAPI ThreadRun(void *param) {
    ThreadJob *job = static_cast<ThreadJob *>(param);
    job->results[0] = ProgressBegin(nullptr, nullptr, nullptr, Record, job->user, 100, 1, nullptr);
    // Each thread announces its open run and then waits for the other's, so both runs exist before
    // either one moves. The wait is bounded to 10 seconds, so a worker that never gets that far
    // does not block its partner for good.
    SetEvent(job->opened);
    WaitForSingleObject(job->other, 10000);
    // Each turn a one-unit step, completed inside.
    for (int32_t p = 1; p <= 100; p++) {
        // One per cent of the range 100 is one unit, so position 100 inside the step brings the
        // top level to p and reports p. Ending the step then lands on the same number and reports
        // nothing more.
        ProgressBeginStep(1);
        job->results[p] = ProgressSetPos(100);
        ProgressEndStep();
        // Gives up the rest of the time slice so that the two threads' calls are likely to
        // interleave.
        Sleep(0);
    }
    ProgressEnd();
    return 0;
}

TEST(ProgressThreads, EachThreadKeepsItsOwnRun) {
    ResetLogs();
    // Set after ResetLogs and before the threads start, as Record reads it on the second thread.
    g_logs[3].refuseFrom = 50;  // the second thread's run is cancelled half-way
    // Manual-reset events stay signalled, so it does not matter which thread opens its run first.
    // The partner's handle is filled in below, once both events exist.
    ThreadJob a{2, CreateEventA(nullptr, TRUE, FALSE, nullptr), nullptr, {}};
    ThreadJob b{3, CreateEventA(nullptr, TRUE, FALSE, nullptr), nullptr, {}};
    a.other = b.opened;
    b.other = a.opened;
    HANDLE threads[2] = {CreateThread(nullptr, 0, ThreadRun, &a, 0, nullptr),
                         CreateThread(nullptr, 0, ThreadRun, &b, 0, nullptr)};
    ASSERT_NE(threads[0], nullptr);
    ASSERT_NE(threads[1], nullptr);
    // The main thread has no run of its own meanwhile.
    EXPECT_EQ(ProgressSetRange(7), 0);
    // The logs and results are written without locks; they may be read only after this wait has
    // seen both threads end.
    ASSERT_EQ(WaitForMultipleObjects(2, threads, TRUE, 60000), WAIT_OBJECT_0);
    for (HANDLE h : {threads[0], threads[1], a.opened, b.opened}) CloseHandle(h);

    EXPECT_EQ(a.results[0], 1);
    EXPECT_EQ(b.results[0], 1);
    // Thread a: 1 to 100 step by step, each reported once, then the close.
    std::vector<int32_t> expected{0};
    // Entry i holds the value i for 0 to 100. The first 51 entries are therefore 0 to 50, which is
    // also what the second thread logs up to and including its refused report.
    for (int32_t p = 1; p <= 100; p++) expected.push_back(p);
    expected.push_back(-1);
    EXPECT_EQ(Join(g_logs[2].values), Join(expected));
    // Thread b: refused at 50, cancelled from then on.
    EXPECT_EQ(Join(g_logs[3].values), Join(std::vector<int32_t>(expected.begin(), expected.begin() + 51)) + " -1");
    for (int32_t p = 1; p <= 100; p++) {
        SCOPED_TRACE(p);
        EXPECT_EQ(a.results[p], 1);
        // Turn 50 already answers 0, because the refusal takes effect in the very call that made
        // the report.
        EXPECT_EQ(b.results[p], p < 50 ? 1 : 0);
    }
}

/* ---- The dialog ---- */

struct FoundDialog {
    // The caller fills in owner; FindOwned sets dialog, which stays null when no window matches.
    HWND owner, dialog;
};

// Both conditions are needed: the parent may own other windows, and the bar control is what tells
// the progress dialog from them. Returning FALSE ends the enumeration at the first match.
BOOL CALLBACK FindOwned(HWND window, LPARAM param) {
    FoundDialog *f = reinterpret_cast<FoundDialog *>(param);
    if (GetWindow(window, GW_OWNER) == f->owner && GetDlgItem(window, IDC_PROGRESS_BAR)) {
        f->dialog = window;
        return FALSE;
    }
    return TRUE;
}

std::string ItemText(HWND dialog, int id) {
    char text[256] = "";
    GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

RECT ItemRect(HWND dialog, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    // A null source window means screen coordinates. The rectangle is passed as its two corner
    // points, hence the count of 2, and comes back in the dialog's client coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

// Each test gets a fresh visible parent window and empty logs, while the resource library and the
// window kit are set up once for the whole suite.
class ProgressDialogTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        // NORVA_BINARY_DIR must be set in the environment, as its value is used without a check.
        // The library supplies the dialog template and the strings the tests compare with.
        std::string path = std::string(getenv("NORVA_BINARY_DIR")) + "/bin/davevev.dll";
        module_ = LoadLibraryA(path.c_str());
        ASSERT_NE(module_, nullptr) << path;
        // The modules are registered and the kit is installed before UtilLibInit; the teardown
        // goes the other way and drops the resource module before the library is freed.
        UtilSetResourceModule(module_);
        UtilSetClassModule(GetModuleHandleA(nullptr));
        UiKitInstall();
        ASSERT_EQ(UtilLibInit(), 1);
    }
    static void TearDownTestSuite() {
        UtilLibTerm();
        UtilSetResourceModule(nullptr);
        FreeLibrary(module_);
    }
    void SetUp() override {
        ResetLogs();
        parent_ = CreateWindowExA(0, "STATIC", "Progress parent", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 50, 50, 500,
                                  300, nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(parent_, nullptr);
    }
    void TearDown() override {
        // Closes a run that a test left open, either because it ends without closing or because an
        // ASSERT cut it short. Otherwise the next test's begin would fail for finding a run. It
        // must come before the parent, which owns the dialog, is destroyed.
        ProgressEnd();
        DestroyWindow(parent_);
        testsupport::PumpMessages();
    }
    // Opens a run with the standard dialog and finds it.
    HWND Open(const char *label, int32_t range, int show = 1, const char *title = "Reading") {
        // Reports go to log 1. A null result means either that the begin failed or that no
        // matching dialog was found.
        if (ProgressBeginDefault(parent_, title, label, Record, 1, range, show) != 1) return nullptr;
        FoundDialog f{parent_, nullptr};
        EnumThreadWindows(GetCurrentThreadId(), FindOwned, reinterpret_cast<LPARAM>(&f));
        return f.dialog;
    }
    // Reads from the same module the dialog takes its texts from, so the expectations follow the
    // resources rather than repeat their wording.
    std::string Resource(UINT id) {
        char text[256] = "";
        LoadStringA(module_, id, text, sizeof text);
        return text;
    }
    static HMODULE module_;
    HWND parent_ = nullptr;
};
HMODULE ProgressDialogTest::module_;

TEST_F(ProgressDialogTest, DialogHoldsTheParentUntilTheEnd) {
    HWND dialog = Open(nullptr, 200);
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(IsWindowEnabled(parent_));
    EXPECT_TRUE(IsWindowVisible(dialog));
    char title[64] = "";
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Reading");
    // The answer is the visibility before the call: 1 when hiding the visible dialog, then 0 when
    // showing the hidden one.
    EXPECT_EQ(ProgressShow(0), 1);
    EXPECT_FALSE(IsWindowVisible(dialog));
    EXPECT_EQ(ProgressShow(1), 0);
    EXPECT_TRUE(IsWindowVisible(dialog));

    ProgressEnd();
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_TRUE(IsWindowEnabled(parent_));
    // No position was ever set, so the 100 comes from the close alone.
    EXPECT_EQ(Join(g_logs[1].values), "0 100 -1");
}

TEST_F(ProgressDialogTest, HiddenDialogAndEmptyTitle) {
    HWND dialog = Open("", 100, 0, "");
    ASSERT_NE(dialog, nullptr);
    EXPECT_FALSE(IsWindowVisible(dialog));
    char title[64] = "";
    GetWindowTextA(dialog, title, sizeof title);
    EXPECT_STREQ(title, "Progress") << "the template's title stays";
}

TEST_F(ProgressDialogTest, NumberAndLabelAreCentredTogether) {
    struct Case {
        const char *label;
        std::string shown;  // the label's text
        const char *numberAfter50;
    };
    // Longer than the 79 characters a label keeps, and wide enough to try the layout with a text
    // that may not fit.
    const std::string longLabel(100, 'w');
    // The same position 50 of 200 shows as 25 in percent mode, where the label is null, and as 50
    // when a label is given and the number counts top-level units.
    const Case cases[] = {
        {nullptr, Resource(IDS_PROGRESS_LABEL), "25"},  // percent of 200
        {"records read", "records read", "50"},          // top-level units
        {longLabel.c_str(), longLabel.substr(0, 79), "50"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.shown);
        HWND dialog = Open(c.label, 200);
        ASSERT_NE(dialog, nullptr);
        EXPECT_FALSE(c.shown.empty());
        EXPECT_EQ(ItemText(dialog, IDC_PROGRESS_LABEL), c.shown);
        EXPECT_EQ(ItemText(dialog, IDC_PROGRESS_NUMBER), "0");
        EXPECT_EQ(ProgressSetPos(50), 1);
        EXPECT_EQ(ItemText(dialog, IDC_PROGRESS_NUMBER), c.numberAfter50);

        // The number's text starts 10 pixels into its control and the label one
        // pixel after the number; the two together sit in the middle.
        RECT client, number = ItemRect(dialog, IDC_PROGRESS_NUMBER), label = ItemRect(dialog, IDC_PROGRESS_LABEL);
        GetClientRect(dialog, &client);
        // Back from the control's edge to where the digits begin; the label's right edge is
        // corrected by the same 10 pixels below.
        const int x = number.left + 10;
        EXPECT_EQ(label.left, number.right + 1);
        const int textRight = label.right - 10;
        // Centring can only be checked when the text ends inside the dialog. With a client width
        // of 300 and text from 60 to 240, both margins are 60; an odd remainder may leave them one
        // pixel apart.
        if (textRight < client.right) {
            EXPECT_LE(abs((x - client.left) - (client.right - textRight)), 1);
        }
        EXPECT_EQ(number.top, label.top);
        ProgressEnd();
    }
}

TEST_F(ProgressDialogTest, TextChangesAfterTheStart) {
    HWND dialog = Open("first", 100);
    ASSERT_NE(dialog, nullptr);
    ProgressSetPos(30);
    ProgressSetText("second");
    EXPECT_EQ(ItemText(dialog, IDC_PROGRESS_LABEL), "second");
    EXPECT_EQ(ItemText(dialog, IDC_PROGRESS_NUMBER), "30") << "the number keeps its value";
    ProgressSetText(nullptr);
    EXPECT_EQ(ItemText(dialog, IDC_PROGRESS_LABEL), Resource(IDS_PROGRESS_LABEL));
    ProgressSetText("");
    EXPECT_EQ(ItemText(dialog, IDC_PROGRESS_LABEL), "");
}

// Bar pixels in the text colour on the bar's middle row.
int DoneColumns(const DibSurface &s, COLORREF ink) {
    int done = 0;
    // The comparison adds 1 for a match and 0 otherwise. It counts matching pixels anywhere in the
    // row, not whether they are contiguous from the left.
    for (int x = 0; x < s.width(); x++) done += s.pixel(x, s.height() / 2) == ink;
    return done;
}

TEST_F(ProgressDialogTest, BarIsFilledByTheLastPosition) {
    HWND dialog = Open(nullptr, 200);
    ASSERT_NE(dialog, nullptr);
    // Keeps other windows from covering the bar, which is captured from the screen further down.
    SetWindowPos(dialog, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    HWND bar = GetDlgItem(dialog, IDC_PROGRESS_BAR);
    RECT client;
    GetClientRect(bar, &client);
    const int width = client.right;
    ASSERT_GT(width, 40);
    const COLORREF ink = GetSysColor(COLOR_BTNTEXT);

    // The order matters, since the steps share one run: 40 comes after 50 and must leave the bar
    // at a quarter. Widths round down: a bar 210 pixels wide at 133 of 200 has 139 filled columns.
    const struct {
        int32_t position;
        int expected;
    } steps[] = {{0, 0}, {50, width / 4}, {40, width / 4}, {133, width * 133 / 200}, {200, width}};
    for (const auto &step : steps) {
        SCOPED_TRACE(step.position);
        ProgressSetPos(step.position);
        // The dialog's own painting into a picture of the bar...
        DibSurface drawn(width, client.bottom, RGB(255, 0, 255));
        // Built by hand in the form an owner-drawn static control sends to its parent, but with a
        // memory surface as the target. Its magenta background shows up any pixel the dialog does
        // not paint.
        DRAWITEMSTRUCT item{};
        item.CtlType = ODT_STATIC;
        item.CtlID = IDC_PROGRESS_BAR;
        item.hwndItem = bar;
        item.hDC = drawn.dc();
        item.rcItem = client;
        SendMessageA(dialog, WM_DRAWITEM, IDC_PROGRESS_BAR, reinterpret_cast<LPARAM>(&item));
        EXPECT_EQ(DoneColumns(drawn, ink), step.expected);
        // The top right corner has the text colour only when the bar is full, so nothing else,
        // such as a frame in that colour, may be drawn there.
        EXPECT_EQ(drawn.pixel(width - 1, 0) == ink, step.expected == width);
        EXPECT_EQ(drawn.count(RGB(255, 0, 255)), 0) << "the whole bar is painted";
        // ...and the bar on the screen.
        RedrawWindow(dialog, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        DibSurface screen(width, client.bottom);
        ASSERT_TRUE(testsupport::CaptureWindow(bar, screen));
        EXPECT_EQ(DoneColumns(screen, ink), step.expected);
    }
}

TEST_F(ProgressDialogTest, CancelButton) {
    struct Case {
        const char *name;
        int confirm;
        const char *question;  // null: the standard one
        int answer;
        bool cancelled;
    };
    const Case cases[] = {
        {"without a question", 0, nullptr, IDYES, true},
        {"standard question answered Yes", 1, nullptr, IDYES, true},
        {"own question answered No", 1, "Stop reading the file?", IDNO, false},
        {"own question answered Yes", 1, "Stop reading the file?", IDYES, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Lives for one case, so the count of boxes starts at zero for each; it gives c.answer to
        // the questions asked meanwhile.
        MessageBoxRecorder boxes(c.answer);
        HWND dialog = Open(nullptr, 100);
        ASSERT_NE(dialog, nullptr);
        std::string question = c.question ? c.question : Resource(IDS_PROGRESS_CANCEL_ASK);
        {
            // The run keeps a copy of the question.
            std::string temporary = c.question ? c.question : "";
            EXPECT_EQ(ProgressSetCancelConfirm(c.confirm, c.question ? temporary.c_str() : nullptr), 1);
            // Overwrites the caller's buffer after the call. Had the run kept the pointer, the box
            // would show '#' characters instead of the question.
            temporary.assign(temporary.size(), '#');
        }
        EXPECT_EQ(ProgressSetPos(10), 1);
        // A click as the button sends it, picked up by the next report's pumping.
        PostMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED),
                     reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDCANCEL)));
        // Messages are pumped before the position moves, so the queued click is handled inside
        // this call and its own answer is already 0.
        EXPECT_EQ(ProgressSetPos(20), c.cancelled ? 0 : 1);
        EXPECT_EQ(ProgressIsCancelled(), c.cancelled ? 1 : 0);
        if (c.confirm) {
            ASSERT_EQ(boxes.boxes().size(), 1u);
            EXPECT_EQ(boxes.boxes()[0].owner, dialog);
            EXPECT_EQ(boxes.boxes()[0].text, question);
            EXPECT_EQ(boxes.boxes()[0].caption, Resource(IDS_PROGRESS_CANCEL_TITLE));
            EXPECT_EQ(boxes.boxes()[0].style, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION));
        } else {
            EXPECT_TRUE(boxes.boxes().empty());
        }
        // A cancelled run takes no more clicks.
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), 0);
        // Expected totals: 0 without a question, 1 when Yes cancelled the run and the second click
        // was ignored, 2 when No let it go on and the second click asked again.
        EXPECT_EQ(boxes.boxes().size(), c.confirm && c.cancelled ? 1u : 2u * c.confirm);
        ProgressEnd();
        EXPECT_FALSE(IsWindow(dialog));
    }
}

TEST_F(ProgressDialogTest, PumpingLeavesAQuitRequestForTheThreadsLoop) {
    ASSERT_NE(Open(nullptr, 100), nullptr);
    // The quit request is pending when the next call pumps the queue. It has to survive with its
    // exit code 3, or the thread's main loop would never learn that it should end.
    PostQuitMessage(3);
    EXPECT_EQ(ProgressSetPos(10), 1);
    MSG msg;
    // Also takes the request off the queue, so it does not reach the pumping in the teardown or in
    // later tests.
    ASSERT_TRUE(PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3u);
}

TEST_F(ProgressDialogTest, MissingTemplateFailsWithoutReports) {
    // The named template does not exist in the resource module. The failure has to come before the
    // opening report of 0 and leave the parent enabled, as no ProgressEnd will follow to undo
    // either.
    EXPECT_EQ(ProgressBegin(parent_, "x", nullptr, Record, 1, 100, 1, MAKEINTRESOURCEA(1)), 0);
    EXPECT_TRUE(g_logs[1].values.empty());
    EXPECT_TRUE(IsWindowEnabled(parent_));
    EXPECT_EQ(ProgressSetRange(5), 0) << "no run is left";
}

}  // namespace
