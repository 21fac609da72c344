// The text columns dialog: its rules as plain functions against the Python port's seeded
// cases (columns_ref.py), and the dialog made modeless through its run seam and driven by
// the messages a user's actions send; a screenshot of the preview is kept for review.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include "classlib/classlib.h"
#include "text/dialogs/columnsdlg.h"
#include "ui/framework/framework.h"
#include "resources/resource.h"
#include "testsupport/surface.h"
#include "testsupport/testfiles.h"
#include "base/base.h"

namespace {

// The application object stands at namespace scope so that it is constructed before main, and so
// before Env::SetUp calls AfxWinInit.
class ColumnsTestApp : public CWinApp {
public:
    ColumnsTestApp() : CWinApp("Columns Test") {}
};
ColumnsTestApp theApp;

// Owned by Env: created in SetUp and deleted in TearDown, so it is null while static objects are
// constructed and usable just while tests run.
testfiles::ResourceLibrary *g_resources = nullptr;

struct Env : ::testing::Environment {
    // Order matters: the class library is started first, the resource library is in place before
    // the resource handle is set, and the number box class is registered before a test creates the
    // dialog. Windows refuses to create a dialog whose template names an unregistered control
    // class.
    void SetUp() override {
        AfxWinInit(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
        g_resources = new testfiles::ResourceLibrary();
        AfxSetResourceHandle(UtilGetResourceModule());
        NumboxRegisterClass();
    }
    // Undoes SetUp in reverse. The tests have destroyed their dialogs by now, so no number box
    // window still uses the class being unregistered.
    void TearDown() override {
        NumboxUnregisterClass();
        delete g_resources;
        AfxWinTerm();
    }
};
::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new Env);

// Drains the thread's queue and returns once it is empty. PeekMessage does not wait as GetMessage
// would, so a test cannot hang here for lack of input.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// Builds a record from a flat list of width, gutter pairs in units of 254000 to the inch: value i
// goes to column i / 2, as width when i is even and as gutter when odd. Columns not listed stay
// zero. The list must not hold more values than the columns array.
TextColumnRecord Record(int count, int equal, std::initializer_list<int32_t> values) {
    TextColumnRecord r = {};
    r.count = count;
    r.equal = equal;
    int i = 0;
    for (int32_t v : values) {
        r.columns[i / 2][i % 2] = v;
        ++i;
    }
    return r;
}

}  // namespace

TEST(ColumnRules, OpeningAndCountChanges) {
    // Expected widths and gutters are in inches, unlisted ones zero. From 1 to 2 columns, 3 inches
    // less a 0.5 gutter leaves 2.5, so 1.25 per column; the 5000 stored as the lone column's
    // gutter does not count. From 2 to 3, widths and gutter of 1 inch make 3 inches, now shared by
    // three widths and two gutters: 0.6 apiece. With equal set, two 0.5 gutters come off the 3
    // inches and the remaining 2 are split in three.
    struct Case {
        const char *label;
        TextColumnRecord in;
        int newCount;
        int count;
        double widths[3], gutters[3];
    } cases[] = {
        {"count 0 opens as a quarter inch", Record(0, 0, {999, 999}), 1, 1, {0.25}, {0}},
        {"1 to 2 keeps a 3-inch total", Record(1, 0, {762000, 5000}), 2, 2, {1.25, 1.25}, {0.5, 0}},
        {"2 to 1 takes the whole total", Record(2, 0, {254000, 127000, 254000, 0}), 1, 1, {2.5}, {0}},
        {"2 to 3 scales", Record(2, 0, {254000, 254000, 254000, 0}), 3, 3, {0.6, 0.6, 0.6}, {0.6, 0.6, 0}},
        {"3 to 2 scales back", Record(3, 0, {254000, 254000, 254000, 254000, 254000, 0}), 2, 2, {5.0 / 3, 5.0 / 3},
         {5.0 / 3, 0}},
        {"equal 1 to 3", Record(1, 1, {762000}), 3, 3, {2.0 / 3, 2.0 / 3, 2.0 / 3}, {0.5, 0.5, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ColumnLayout l;
        ColumnsFromRecord(c.in, &l);
        ColumnsSetCount(&l, c.newCount);
        // An assertion that stops the test, because the loop below compares as many columns as the
        // case expects.
        ASSERT_EQ(c.count, l.count);
        for (int i = 0; i < c.count; ++i) {
            EXPECT_NEAR(c.widths[i], l.width[i], 1e-9) << "width " << i;
            EXPECT_NEAR(c.gutters[i], l.gutter[i], 1e-9) << "gutter " << i;
        }
        TextColumnRecord out;
        ColumnsToRecord(l, &out);
        // No column follows the last one, so its gutter must be written as 0 whatever the input
        // record held there.
        EXPECT_EQ(0, out.columns[c.count - 1][1]) << "last gutter";
    }
}

TEST(ColumnRules, RowsEnablingAndPreview) {
    // first is the requested 1-based top row and clamped the one granted: with 5 columns and three
    // rows, 9 becomes 3 so that columns 3 to 5 fill the rows. shown alternates width and gutter
    // down the three rows, and the last column has no gutter box, so 2 columns show three boxes.
    struct Case {
        int count, first, equal, clamped, enabled;
        bool shown[6];
    } cases[] = {
        {1, 1, 0, 1, 2, {true, false, false, false, false, false}},
        {2, 1, 0, 1, 5, {true, true, true, false, false, false}},
        {3, 5, 0, 1, 8, {true, true, true, true, true, false}},
        {5, 1, 0, 1, 9, {true, true, true, true, true, true}},
        {5, 9, 0, 3, 8, {true, true, true, true, true, false}},
        {5, 2, 1, 2, 3, {true, true, true, true, true, true}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.count << " columns from " << c.first);
        const int first = ColumnsClampFirstVisible(c.first, c.count);
        EXPECT_EQ(c.clamped, first);
        EXPECT_EQ(c.enabled, ColumnsEnabledControls(c.count, first, c.equal));
        bool shown[6];
        ColumnsShownBoxes(c.count, first, shown);
        for (int i = 0; i < 6; ++i) EXPECT_EQ(c.shown[i], shown[i]) << "box " << i;
    }
    int left[8], right[8];
    EXPECT_EQ(0, ColumnsPreviewSpans(Record(2, 0, {0, 0, 0, 0}), 100, left, right)) << "total 0 draws no column";
    // 80 usable pixels over 3+1+3 units: 34 + 11 + 34 = 79, the lost pixel goes to the first column.
    ASSERT_EQ(2, ColumnsPreviewSpans(Record(2, 0, {3000, 1000, 3000, 0}), 100, left, right));
    // The spans lie inside a 10-pixel margin: 10 + 34 + the lost pixel = 45, an 11-pixel gutter
    // leads to 56, and 56 + 34 = 90 meets the opposite margin.
    EXPECT_EQ(10, left[0]);
    EXPECT_EQ(45, right[0]);
    EXPECT_EQ(56, left[1]);
    EXPECT_EQ(90, right[1]);
}

TEST(ColumnRules, KeepTotalEdits) {
    // The one layout carries through the whole test, so the numbers expected after an edit depend
    // on the edits before it.
    ColumnLayout l;
    // Three 1-inch columns with half-inch gutters: total 4 inches.
    ColumnsFromRecord(Record(3, 0, {254000, 127000, 254000, 127000, 254000, 0}), &l);
    // The gutter goes from 0.5 to 0.25, and the freed 0.25 is split over the two widths to its
    // right: 1 + 0.125 for both.
    ColumnsEditGutter(&l, 0, 0.25, true);  // decrease: the later widths share it
    EXPECT_NEAR(1.125, l.width[1], 1e-9);
    EXPECT_NEAR(1.125, l.width[2], 1e-9);
    // Nothing lies to the right of the last width, so the inch freed by 1.125 to 0.125 goes half
    // and half to the two gutters.
    ColumnsEditWidth(&l, 2, 0.125, true);  // last width decrease: the gutters share it
    EXPECT_NEAR(0.25 + 0.5, l.gutter[0], 1e-9);
    EXPECT_NEAR(0.5 + 0.5, l.gutter[1], 1e-9);
    // The first width grows by 2.5. The other widths give their 1.125 + 0.125 and reach zero, and
    // the gutters, 1.75 together, give the remaining 1.25. That leaves 0.5 of gutter beside the
    // 3.5 and the total at 4.
    ColumnsEditWidth(&l, 0, 3.5, true);  // increase beyond what there is: taken until nothing is left
    EXPECT_NEAR(4.0, ColumnsTotal(l), 1e-9);
    EXPECT_NEAR(0, l.width[1], 1e-9);
    EXPECT_NEAR(0, l.width[2], 1e-9);
    EXPECT_NEAR(3.5, l.width[0], 1e-9);
    ColumnsEditWidth(&l, 0, 3.5, true);  // unchanged: nothing moves
    EXPECT_NEAR(3.5, l.width[0], 1e-9);
}

TEST(ColumnRules, MatchesPythonPort) {
    // Without the variable the path is taken from the current folder. The case file has to exist
    // beforehand; its absence fails the test rather than skipping it.
    const char *bin = std::getenv("NORVA_BINARY_DIR");
    std::ifstream in(std::string(bin ? bin : ".") + "/testwork/columnsdlg_test/columns_cases.txt");
    ASSERT_TRUE(in.good()) << "the Python port's cases are missing";
    std::string line;
    int cases = 0, keep = 0;
    // State kept from line to line: "case" sets the label and keep mode, "start" loads the layout,
    // "op" lines change it in turn and "expect" compares the outcome.
    ColumnLayout l = {};
    double opening = 0;
    std::string label;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string word;
        s >> word;
        if (word == "case") {
            int n;
            std::string k;
            s >> n >> k >> keep;
            label = line;
        } else if (word == "start") {
            TextColumnRecord r = {};
            s >> r.count >> r.equal;
            for (auto &c : r.columns) s >> c[0] >> c[1];
            ColumnsFromRecord(r, &l);
            // The total that edits in keep mode are held against from here on.
            opening = ColumnsTotal(l);
        } else if (word == "op") {
            char kind;
            s >> kind;
            if (kind == 'N') {
                int c;
                s >> c;
                ColumnsSetCount(&l, c);
            } else if (kind == 'Q') {
                int q;
                s >> q;
                l.equal = q;
                // Turning equal on spreads a total over the columns: the remembered one in keep
                // mode, otherwise the current one. Turning it off changes just the flag and leaves
                // the widths alone.
                if (q) ColumnsMakeEqual(&l, keep ? opening : ColumnsTotal(l));
                if (keep) opening = ColumnsTotal(l);
            } else {
                int index;
                double v;
                s >> index >> v;
                if (kind == 'W') ColumnsEditWidth(&l, index, v, keep != 0);
                else ColumnsEditGutter(&l, index, v, keep != 0);
                // A width edit on a single column with equal set is exempt from the total check;
                // its new total becomes the one that later edits must keep.
                const bool lone = kind == 'W' && l.count == 1 && l.equal;
                if (keep && !lone) {
                    EXPECT_NEAR(opening, ColumnsTotal(l), COLUMN_STEP) << label << " / " << line;
                }
                if (lone) opening = ColumnsTotal(l);
            }
        } else if (word == "expect") {
            int count, equal;
            s >> count >> equal;
            EXPECT_EQ(count, l.count) << label;
            EXPECT_EQ(equal, l.equal) << label;
            // Pairs are read up to the maximum column count, but those past the layout's count are
            // not compared.
            for (int i = 0; i < TEXT_MAX_COLUMNS; ++i) {
                double w, g;
                s >> w >> g;
                if (i >= l.count) continue;
                EXPECT_NEAR(w, l.width[i], 1e-6) << label << " width " << i;
                EXPECT_NEAR(g, l.gutter[i], 1e-6) << label << " gutter " << i;
            }
            ++cases;
        }
    }
    // Guards against an empty or cut-off case file, which would otherwise pass with few or no
    // comparisons.
    EXPECT_EQ(60, cases);
}

/* ---- The dialog ---- */

namespace {

// The script reaches the runner through globals, since the runner receives nothing but the dialog.
// As a plain function pointer it takes lambdas without captures, so expectations on the open
// dialog are written inside them.
void (*g_act)(CDlgTextPageOptions &dialog) = nullptr;
int g_answer = IDOK;

// Takes the place of the modal loop: creates the window, lets it settle, runs the script, and
// returns g_answer as the dialog's result. No button is pressed. The cast is unchecked, so this
// runner may be installed just while a CDlgTextPageOptions is run.
int ScriptedDialog(CDialog &dialog) {
    CDlgTextPageOptions &d = static_cast<CDlgTextPageOptions &>(dialog);
    EXPECT_TRUE(dialog.Create(IDD_TEXT_COLUMNS, nullptr));
    dialog.ShowWindow(SW_SHOW);
    Pump();
    if (g_act) g_act(d);
    Pump();
    // This destroys the window but not the dialog object, which belongs to the caller.
    dialog.DestroyWindow();
    return g_answer;
}

// Installs the scripted runner for a scope and puts the earlier one back on leaving it, even when
// an assertion returns early. The script and answer globals are not restored, so a nested scope
// leaves its own behind.
struct DialogScope {
    ColumnsDialogRunner previous;
    DialogScope(void (*act)(CDlgTextPageOptions &), int answer) {
        g_act = act;
        g_answer = answer;
        previous = ColumnsSetDialogRunner(ScriptedDialog);
    }
    ~DialogScope() { ColumnsSetDialogRunner(previous); }
};

// Sets the value and then sends the dialog a notification in the control's name. SendMessage
// returns after the handler has run, so the record and other boxes can be checked right away.
// Lengths are given in internal units, the column count as a plain number.
void SetBox(HWND dialog, int id, double internal) {
    NumboxSetValue(dialog, id, internal, -1);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, 15), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

std::string Text(HWND dialog, int id) {
    char buffer[64] = "";
    ::GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
    return buffer;
}

}  // namespace

TEST(ColumnsDialog, OkWithoutChangeLeavesRecord) {
    ASSERT_TRUE(g_resources->loaded());
    // The count of 0 comes with nonzero columns, so that any write back to the record would show.
    TextColumnRecord r = Record(0, 0, {1, 2, 3, 4});
    const TextColumnRecord before = r;
    DialogScope scope([](CDlgTextPageOptions &d) {
        EXPECT_EQ("0.250", Text(d.m_hWnd, IDC_COLS_TOTAL));
        EXPECT_FALSE(::IsWindowVisible(::GetDlgItem(d.m_hWnd, IDC_COLS_SCROLL)));
    }, IDOK);
    uint8_t unit = 0;
    EXPECT_EQ(1, RunTextPageSubDialog(&r, nullptr, &unit));
    // The dialog displays a quarter inch for this record, yet OK without an edit must not store
    // that: the record is compared byte for byte.
    EXPECT_EQ(0, std::memcmp(&before, &r, sizeof r));
    EXPECT_EQ(UNIT_INCH, unit);
}

TEST(ColumnsDialog, CountChangeAndScrolling) {
    TextColumnRecord r = Record(1, 0, {762000});
    DialogScope scope([](CDlgTextPageOptions &d) {
        const HWND h = d.m_hWnd;
        SetBox(h, IDC_COLS_COUNT, 2);
        // 762000 is 3 inches; less the half-inch gutter, 127000, it leaves 635000, or 317500 for
        // both columns.
        EXPECT_EQ(317500, d.m_record.columns[0][0]);
        EXPECT_EQ(127000, d.m_record.columns[0][1]);
        EXPECT_EQ(317500, d.m_record.columns[1][0]);
        EXPECT_EQ("3.000", Text(h, IDC_COLS_TOTAL));
        SetBox(h, IDC_COLS_COUNT, 5);
        EXPECT_TRUE(::IsWindowVisible(::GetDlgItem(h, IDC_COLS_SCROLL)));
        EXPECT_EQ("1", Text(h, IDC_COLS_ROW1));
        // Four steps down are sent though two are possible: with 5 columns in three rows, the top
        // row stops at column 3.
        for (int step = 0; step < 4; ++step)
            ::SendMessageA(h, WM_VSCROLL, SB_LINEDOWN, reinterpret_cast<LPARAM>(::GetDlgItem(h, IDC_COLS_SCROLL)));
        EXPECT_EQ("3", Text(h, IDC_COLS_ROW1)) << "the rows end at column 5";
        EXPECT_EQ("5", Text(h, IDC_COLS_ROW3));
        // The third row now shows column 5, the last, which has a width but no gutter to edit.
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(h, IDC_COLS_GUTTER3)));
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(h, IDC_COLS_WIDTH3)));
        // The third visible width is column 5's: an edit there keeps the total.
        SetBox(h, IDC_COLS_WIDTH3, 0.1 * UNIT_PER_INCH);
        EXPECT_EQ("3.000", Text(h, IDC_COLS_TOTAL));
        EXPECT_EQ(25400, d.m_record.columns[4][0]);
        ::RedrawWindow(h, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        Pump();
        RECT rc;
        ::GetWindowRect(h, &rc);
        testsupport::DibSurface shot(rc.right - rc.left, rc.bottom - rc.top);
        // The picture is an aid for the reader: a failed capture does not fail the test.
        if (testsupport::CaptureWindow(h, shot)) shot.saveBmp("columns_dialog.bmp");
    }, IDOK);
    EXPECT_EQ(1, RunTextPageSubDialog(&r, nullptr, nullptr));
    EXPECT_EQ(5, r.count);
    EXPECT_EQ(25400, r.columns[4][0]);
    EXPECT_EQ(0, r.columns[4][1]);
    TextColumnRecord cancelled = Record(1, 0, {762000});
    g_answer = IDCANCEL;
    {
        // The inner scope ends before the outer one, so the runners are restored in the right
        // order. Its edit to 3 columns must stay in the dialog's own copy, because Cancel returns
        // 0 and leaves the caller's record at 1.
        DialogScope again([](CDlgTextPageOptions &d) { SetBox(d.m_hWnd, IDC_COLS_COUNT, 3); }, IDCANCEL);
        EXPECT_EQ(0, RunTextPageSubDialog(&cancelled, nullptr, nullptr));
    }
    EXPECT_EQ(1, cancelled.count);
}
