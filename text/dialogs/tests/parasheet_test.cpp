// The paragraph format sheet, its spacing, tabs and indents pages and the ruler strip: the
// sheet is made modeless through its run seam and its pages are driven by the messages a
// user's actions send; screenshots of the pages are kept for review.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>

#include "classlib/classlib.h"
#include "testsupport/fmtestenv.h"
#include "testsupport/msgboxes.h"
#include "ui/framework/framework.h"
#include "text/dialogs/parasheet.h"
#include "resources/resource.h"
#include "testsupport/surface.h"
#include "text/dialogs/txtsheets.h"
#include "base/base.h"

namespace {

// Drives the paragraph format sheet from a script and checks the text format record that comes
// back. A test fills a Script, SheetScope copies it into g_script and puts ScriptedSheet in place
// of the sheet runner, and RunParaFormatSheet then calls that runner. The runner opens the sheet,
// picks a page, lets the script act on it, closes the window and returns the scripted answer.
// Group bits, tab stops, indents and spacing in the returned record then show what the pages
// stored. The tab table and glyph grid functions are tested directly, without a window.
class ParaTestApp : public CWinApp {
public:
    ParaTestApp() : CWinApp("Paragraph Sheet Test") {}
};
// A global object, so it is constructed before Env::SetUp runs AfxWinInit.
ParaTestApp theApp;

struct Env : ::testing::Environment {
    fmtest::Started *fm = nullptr;
    // The order counts: the class library is initialised first, then the font environment, then
    // the resources the sheet's templates come from. The number box class is registered last but
    // still before a test makes a page, because Windows refuses to create a dialog whose template
    // names an unregistered control class.
    void SetUp() override {
        AfxWinInit(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
        fm = new fmtest::Started();
        AfxSetResourceHandle(fmtest::LoadResources());
        NumboxRegisterClass();
    }
    // Undoes SetUp backwards: the font environment goes while the class library is still
    // initialised.
    void TearDown() override {
        delete fm;
        AfxWinTerm();
    }
};
::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new Env);

// Drains the queue and returns as soon as it is empty. PeekMessageA does not wait, so a test
// cannot hang here for lack of input.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The redraw with RDW_UPDATENOW and RDW_ALLCHILDREN paints the window and its controls before the
// call returns, so the picture shows the state just set. If the capture fails no file is written
// and the test goes on, since the picture is not part of the checks.
void Shot(HWND window, const char *name) {
    ::RedrawWindow(window, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    Pump();
    RECT r;
    ::GetWindowRect(window, &r);
    testsupport::DibSurface shot(r.right - r.left, r.bottom - r.top);
    if (testsupport::CaptureWindow(window, shot)) shot.saveBmp(fmtest::WorkFile(name));
}

// Sends what a control's parent would receive: id in the low word, notification code in the high
// word, control handle in lParam. SendMessageA returns after the page has handled it, so a test
// can check the effect on the next line. The control itself is not clicked, it only appears as the
// sender.
void Command(HWND page, int id, int code) {
    ::SendMessageA(page, WM_COMMAND, MAKEWPARAM(id, code), reinterpret_cast<LPARAM>(::GetDlgItem(page, id)));
}

// The value is set before the notification goes out, because the page's handler must find the new
// value in the box. With unit -1 the number is in the record's own units: 5080 written here comes
// back as 5080 in the record's indents.
void BoxCommand(HWND page, int id, double value, int unit) {
    NumboxSetValue(page, id, value, unit);
    Command(page, id, NBXN_COMMIT);
}

/* Types a position into the stop list's edit as the user would. */
void TypePosition(HWND page, const char *text) {
    ::SetWindowTextA(::GetDlgItem(page, IDC_TABS_LIST), text);
    // The text must already be in the combo's edit when this arrives, as the page answers the
    // notification by looking at it.
    Command(page, IDC_TABS_LIST, CBN_EDITUPDATE);
}

// The common starting record. Its values differ enough that a field coming back in the wrong place
// shows up, such as the indents 1000, 2000 and 3000.
TextFormatRecord ParagraphRecord() {
    TextFormatRecord r = {};
    // On the way in a set bit says the group has one known value, and a test clears TF_TABS to get
    // mixed tabs. On the way out the mask holds the groups that were changed, so an untouched
    // sheet returns 0.
    r.groupMask = 0xFFFFC000u;
    // Twice the 42333 that the spacing test uses for 12 points, so 24 points.
    r.font.size = 84666;
    r.alignment = 2;
    r.charSpacing = 10000;
    r.wordSpacing = 1000000;
    r.lineSpacing = 1200000;
    r.spacingUnit = 2;
    r.maxCharSpacing = 2000000;
    r.minWordSpacing = 600000;
    r.maxWordSpacing = 3000000;
    r.tabs.stopCount = 12;
    r.tabs.leaderSpacing = 1;
    r.tabs.leaderChar = 46;
    // An inch is 254000 units, so the stops run from 127000 in steps of half an inch to 1524000,
    // which is 6 inches.
    for (int i = 0; i < 12; ++i) r.tabs.stops[i] = TextTabStop{0, 0, (i + 1) * TEXT_HALF_INCH};
    r.bullet.code = 33;
    r.indents[1] = 1000;
    r.indents[2] = 2000;
    r.indents[3] = 3000;
    r.hyphenation = TextHyphenationRecord{1, 0, 6, 3, 2, TEXT_HALF_INCH};
    return r;
}

/* What a scripted sheet does while it is open. */
struct Script {
    // Page 0 leaves the sheet on the page it opens with.
    int page = 0;
    // A plain function pointer, so a lambda given here cannot capture. What it needs from the test
    // must come from a static or a global.
    void (*act)(CPSheetPara &sheet, HWND page) = nullptr;
    // Returned to the sheet's caller as the result of the run, whatever the page did meanwhile.
    int answer = IDOK;
    // Filled in by the runner, as is the page count below. The results appear in g_script and not
    // in the test's own Script, which was copied.
    UINT help = 0;
    int pages = 0;
};
// Global because the runner is a plain function that receives nothing but the sheet.
Script g_script;
uint16_t g_peekUnit = 0;
int g_peekKept = 0;

// Takes the place of the modal loop. It pumps messages between the steps so that posted work is
// done before the script looks at the page, and it reads the help context and page count while the
// window still exists. No OK button is pressed, so what the test gets back was stored by the pages
// while the script ran.
int ScriptedSheet(CPropertySheet &sheet) {
    // Valid because the tests install this runner only around RunParaFormatSheet, whose sheet is a
    // CPSheetPara.
    CPSheetPara &para = static_cast<CPSheetPara &>(sheet);
    EXPECT_TRUE(sheet.Create());
    sheet.ShowWindow(SW_SHOW);
    Pump();
    if (g_script.page) sheet.SetActivePage(g_script.page);
    Pump();
    g_script.help = para.HelpContext();
    g_script.pages = sheet.GetPageCount();
    CPropertyPage *active = sheet.GetActivePage();
    // The script gets a null page handle if the sheet has no active page.
    if (g_script.act) g_script.act(para, active ? active->m_hWnd : nullptr);
    Pump();
    // Only the window is destroyed here. The sheet object belongs to the caller, which still reads
    // its block after this function returns.
    sheet.DestroyWindow();
    return g_script.answer;
}

// Installs the scripted runner for one block and puts the former one back on leaving it, also when
// an ASSERT returns early from the test.
struct SheetScope {
    ParaSheetRunner previous;
    explicit SheetScope(const Script &script) {
        // Copied before the run starts, so a script must be complete when the scope is made. Later
        // changes to the test's Script have no effect.
        g_script = script;
        previous = ParaSetSheetRunner(ScriptedSheet);
    }
    ~SheetScope() { ParaSetSheetRunner(previous); }
};

}  // namespace

// Inserting returns the index the stop has in a table kept sorted by position. 1000 put in after
// 2000 therefore gets index 0, and 3000 gets index 2.
TEST(TabRules, InsertFindDelete) {
    TextTabTable t = {};
    EXPECT_EQ(0, ParaInsertStop(&t, 2000, 1, 0));
    EXPECT_EQ(0, ParaInsertStop(&t, 1000, 0, 1));
    EXPECT_EQ(2, ParaInsertStop(&t, 3000, 0, 0));
    // The stop at 2000 already exists at index 1, so its kind changes from 1 to 3 and the count
    // stays at 3.
    EXPECT_EQ(1, ParaInsertStop(&t, 2000, 3, 0)) << "an equal position keeps its place";
    EXPECT_EQ(3, t.stopCount);
    EXPECT_EQ(3, t.stops[1].kind);
    // The stops are at 1000, 2000 and 3000, and a distance of 10 still counts as near: 1010 finds
    // index 0, 1011 finds nothing, and 2990 finds index 2 from below.
    struct { int32_t at; int found; } nearCases[] = {{1010, 0}, {1011, -1}, {1995, 1}, {2990, 2}, {500, -1}};
    for (auto &c : nearCases) EXPECT_EQ(c.found, ParaFindNearStop(t, c.at)) << c.at;
    TextTabTable close = {};
    ParaInsertStop(&close, 100, 0, 0);
    ParaInsertStop(&close, 112, 0, 0);
    // Both stops are within 10, at distances 8 and 4, so the search may not end at the first
    // match.
    EXPECT_EQ(1, ParaFindNearStop(close, 108)) << "the next stop is closer";
    // Deleting moves the later stops down: 2000 goes to index 0, 3000 to index 1, and index 2 is
    // cleared.
    ParaDeleteStop(&t, 0);
    EXPECT_EQ(2, t.stopCount);
    EXPECT_EQ(2000, t.stops[0].position);
    EXPECT_EQ(0, t.stops[2].position) << "the freed entry is zero";
    TextTabTable full = {};
    for (int i = 0; i < 64; ++i) ParaInsertStop(&full, (i + 1) * 100, 0, 0);
    // The table holds 64 stops. A new position is refused with -1 and the table is not written
    // past its end.
    EXPECT_EQ(-1, ParaInsertStop(&full, 99999, 0, 0));
    EXPECT_EQ(63, ParaInsertStop(&full, 6400, 2, 0)) << "retyping an existing stop is still allowed";
    // A count read from a record may be larger than the array, so it is limited to 64 before it is
    // used.
    full.stopCount = 300;
    EXPECT_EQ(64, ParaStopCount(full));
}

// An OK without edits must report no changed group. The full sheet hands the groups back as they
// were, while the effects-only form clears those it does not show.
TEST(ParaSheet, OkWithoutChangesAndEffectsOnly) {
    const TextFormatRecord in = ParagraphRecord();
    struct Case {
        int effectsOnly, unit, pages;
        UINT help;
    } cases[] = {{0, 2, 4, IDD_PARA_SPACING}, {1, 7, 1, IDD_PARA_EFFECTS}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.effectsOnly);
        TextFormatRecord out = in;
        int32_t kept = -1;
        uint16_t unit = 0;
        Script script;
        script.act = [](CPSheetPara &sheet, HWND) { g_script.help = sheet.HelpContext(); };
        {
            SheetScope scope(script);
            // A runner that copies two block members before the sheet is created, then goes on as
            // ScriptedSheet. It hands them over in globals because a member of a local struct
            // cannot use the test's local variables.
            struct Peek {
                static int Run(CPropertySheet &sheet) {
                    CPSheetPara &p = static_cast<CPSheetPara &>(sheet);
                    g_peekUnit = p.m_block.sheetUnit;
                    g_peekKept = p.m_block.kept;
                    return ScriptedSheet(sheet);
                }
            };
            g_peekUnit = 0;
            // Replaces the runner that the scope has just installed. The scope still restores the
            // one from before both, as it saved that in its constructor.
            ParaSetSheetRunner(Peek::Run);
            ASSERT_EQ(1, RunParaFormatSheet(&out, 1, c.effectsOnly, c.unit, 5, nullptr, 1));
            unit = g_peekUnit;
            kept = g_peekKept;
        }
        // Unit 7 is not kept by the sheet, which works in points instead. Unit 2 is kept.
        EXPECT_EQ(c.unit == 7 ? UNIT_POINT : c.unit, unit);
        EXPECT_EQ(5, kept);
        // The mask went in as 0xFFFFC000, so 0 shows that the sheet rebuilt it from what changed.
        EXPECT_EQ(0u, out.groupMask);
        EXPECT_EQ(0u, out.recordFlags);
        EXPECT_EQ(0, std::memcmp(in.indents, out.indents, sizeof in.indents));
        EXPECT_EQ(c.pages, g_script.pages);
        EXPECT_EQ(c.help, g_script.help);
        if (c.effectsOnly) {
            EXPECT_EQ(64u, out.bullet.font.styleWord) << "the effects page shows the bullet face plain";
            // An all-zero record is the measure here: tabs, size, line spacing and hyphenation
            // zone come back as 0 although the input had values in them.
            const TextFormatRecord zero = {};
            EXPECT_EQ(0, std::memcmp(&zero.tabs, &out.tabs, sizeof zero.tabs));
            EXPECT_EQ(0, out.font.size);
            EXPECT_EQ(0u, out.lineSpacing);
            EXPECT_EQ(0, out.hyphenation.zone);
        } else {
            EXPECT_EQ(0, std::memcmp(&in.bullet, &out.bullet, sizeof in.bullet));
            EXPECT_EQ(0, std::memcmp(&in.tabs, &out.tabs, sizeof in.tabs));
            EXPECT_EQ(in.lineSpacing, out.lineSpacing);
            EXPECT_EQ(in.font.size, out.font.size);
        }
    }
    // Cancel leaves the caller's record untouched.
    TextFormatRecord out = in;
    Script cancel;
    cancel.answer = IDCANCEL;
    // A command reaches the page before the cancel, and the comparison below covers the whole
    // record, including the group mask, which an OK would have set to 0.
    cancel.act = [](CPSheetPara &, HWND page) { Command(page, 191, BN_CLICKED); };
    SheetScope scope(cancel);
    EXPECT_EQ(0, RunParaFormatSheet(&out, 0, 0, 1, 1, nullptr, 0));
    EXPECT_EQ(0, std::memcmp(&in, &out, sizeof in));
}

namespace {

/* One scripted run of the tabs page: the page's handle and the sheet's block. */
TextFormatRecord RunTabs(const TextFormatRecord &in, void (*act)(CPSheetPara &, HWND)) {
    // Works on a copy, so a test can run the same input several times.
    TextFormatRecord out = in;
    Script s;
    s.page = 1;
    s.act = act;
    SheetScope scope(s);
    // EXPECT and not ASSERT, because ASSERT returns without a value and this function has to
    // return a record. The unit is inches, so positions typed by the tests are in inches.
    EXPECT_EQ(1, RunParaFormatSheet(&out, 0, 0, UNIT_INCH, 1, nullptr, 0));
    return out;
}

}  // namespace

// A one-inch step ends at 32 stops. A 300-inch step ends after three, at 900 inches, as a fourth
// at 1200 is not set. A step of 0 adds nothing and must not loop.
TEST(TabsPage, EveryAddsStopsUpToTheLimit) {
    TextFormatRecord in = ParagraphRecord();
    in.tabs = TextTabTable{};
    struct Case {
        double step;
        int stops;
    } cases[] = {{UNIT_PER_INCH, 32}, {300 * UNIT_PER_INCH, 3}, {0, 0}};
    for (const Case &c : cases) {
        // Static so that the lambda can use it without a capture. It is assigned on a line of its
        // own because a static's initialiser runs only the first time through the loop.
        static double step;
        step = c.step;
        const TextFormatRecord out = RunTabs(in, [](CPSheetPara &, HWND page) {
            NumboxSetValue(page, IDC_TABS_POSITION, step, -1);
            Command(page, IDC_TABS_EVERY, BN_CLICKED);
            Shot(::GetParent(page), "para_tabs.bmp");
        });
        EXPECT_EQ(c.stops, out.tabs.stopCount) << c.step;
        // Holds for the zero step too: the group counts as set even when no stop was added.
        EXPECT_TRUE(out.groupMask & TF_TABS);
        for (int i = 0; i < c.stops; ++i) EXPECT_EQ(static_cast<int32_t>((i + 1) * c.step), out.tabs.stops[i].position);
    }
}

TEST(TabsPage, SetReplacesNearAndRefusesThe65th) {
    TextFormatRecord in = ParagraphRecord();
    // Within 10 units of the stop at half an inch: it is replaced.
    TextFormatRecord out = RunTabs(in, [](CPSheetPara &, HWND page) {
        // 0.50003 inch is 127007.62 units and is rounded to 127008. That is 8 away from the stop
        // at 127000, so Set moves this stop instead of adding a thirteenth.
        TypePosition(page, "0.50003");
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page, IDC_TABS_SET)));
        Command(page, IDC_TABS_TYPE1, BN_CLICKED);
        Command(page, IDC_TABS_SET, BN_CLICKED);
    });
    EXPECT_EQ(12, out.tabs.stopCount);
    EXPECT_EQ(127008, out.tabs.stops[0].position);
    EXPECT_EQ(1, out.tabs.stops[0].kind);

    in.tabs.stopCount = 64;
    // The stops end at 64000 while the 2 inches typed below are 508000. No stop is near it, so it
    // really would be the 65th.
    for (int i = 0; i < 64; ++i) in.tabs.stops[i] = TextTabStop{0, 0, (i + 1) * 1000};
    testsupport::MessageBoxRecorder boxes;
    out = RunTabs(in, [](CPSheetPara &, HWND page) {
        TypePosition(page, "2");
        Command(page, IDC_TABS_SET, BN_CLICKED);
    });
    EXPECT_EQ(64, out.tabs.stopCount);
    ASSERT_EQ(1u, boxes.boxes().size());
    // The message must name the limit, and the table must come back unchanged in size.
    EXPECT_NE(std::string::npos, boxes.boxes()[0].text.find("64")) << boxes.boxes()[0].text;
    EXPECT_TRUE(boxes.boxes()[0].style & MB_ICONEXCLAMATION);

    // A count above 64 from the caller is taken as 64.
    in.tabs.stopCount = 300;
    out = RunTabs(in, [](CPSheetPara &, HWND page) {
        EXPECT_EQ(64, ::SendDlgItemMessageA(page, IDC_TABS_LIST, CB_GETCOUNT, 0, 0));
    });
    EXPECT_EQ(64, out.tabs.stopCount);
}

// With the tabs group unknown the list starts empty, though the record still carries twelve stops.
// Setting one stop makes the group known, and the result has that stop alone, at 1.5 times 254000,
// without the old twelve.
TEST(TabsPage, MixedTabsHandBackTheSingleNewStop) {
    TextFormatRecord in = ParagraphRecord();
    in.groupMask &= ~TF_TABS;
    const TextFormatRecord out = RunTabs(in, [](CPSheetPara &, HWND page) {
        EXPECT_EQ(0, ::SendDlgItemMessageA(page, IDC_TABS_LIST, CB_GETCOUNT, 0, 0));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, IDC_TABS_CLEAR)));
        TypePosition(page, "1.5");
        Command(page, IDC_TABS_SET, BN_CLICKED);
        EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page, IDC_TABS_DELETE)));
        // The typed position is now a stop in the list, so it can be deleted but not set once
        // more.
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, IDC_TABS_SET)));
    });
    EXPECT_TRUE(out.groupMask & TF_TABS);
    EXPECT_EQ(1, out.tabs.stopCount);
    EXPECT_EQ(381000, out.tabs.stops[0].position);
}

TEST(TabsPage, LeaderCharacterAndSpacingEdits) {
    const TextFormatRecord out = RunTabs(ParagraphRecord(), [](CPSheetPara &sheet, HWND page) {
        ::SetDlgItemTextA(page, IDC_TABS_LEADER_CHAR, "\t");
        Command(page, IDC_TABS_LEADER_CHAR, EN_CHANGE);
        char text[8] = "";
        ::GetDlgItemTextA(page, IDC_TABS_LEADER_CHAR, text, sizeof text);
        EXPECT_STREQ(".", text) << "a tab is not a leader";
        // An entry that was refused must not count as a change, otherwise OK would report the tabs
        // group for nothing.
        EXPECT_FALSE(sheet.m_block.work.groupMask & TF_TABS);
        ::SetDlgItemTextA(page, IDC_TABS_LEADER_CHAR, "-");
        Command(page, IDC_TABS_LEADER_CHAR, EN_CHANGE);
        // The code box follows the character box: a hyphen is code 45.
        EXPECT_EQ(45, std::lround(NumboxGetValue(page, IDC_TABS_LEADER_CODE, UNIT_PLAIN_21)));
        ::SetDlgItemTextA(page, IDC_TABS_SPACING, "12");
        Command(page, IDC_TABS_SPACING, EN_CHANGE);
        // The record started with a spacing of 1, so this is the last valid value put back.
        EXPECT_EQ(1u, ::GetDlgItemInt(page, IDC_TABS_SPACING, nullptr, TRUE)) << "above 10 is undone";
        ::SetDlgItemTextA(page, IDC_TABS_SPACING, "4");
        Command(page, IDC_TABS_SPACING, EN_CHANGE);
        EXPECT_EQ(4, ::SendDlgItemMessageA(page, IDC_TABS_SLIDER, TBM_GETPOS, 0, 0));
    });
    EXPECT_EQ('-', out.tabs.leaderChar);
    EXPECT_EQ(4, out.tabs.leaderSpacing);
    EXPECT_TRUE(out.groupMask & TF_TABS);
}

TEST(SpacingPage, AlignmentLimitsAndUnitMode) {
    TextFormatRecord in = ParagraphRecord();
    in.font.size = 42333;  // 12 points
    TextFormatRecord out = in;
    Script s;
    s.act = [](CPSheetPara &, HWND page) {
        // The order matters: 194 is clicked last, and its alignment is the 0 expected in the
        // record. Control 216 is enabled for 193 and 192 and disabled for the other two.
        struct { int radio; bool limits; } radios[] = {{193, true}, {189, false}, {192, true}, {194, false}};
        for (auto &r : radios) {
            Command(page, r.radio, BN_CLICKED);
            EXPECT_EQ(r.limits, ::IsWindowEnabled(::GetDlgItem(page, 216)) != FALSE) << r.radio;
        }
        ::SendDlgItemMessageA(page, 183, CB_SETCURSEL, 1, 0);
        // CB_SETCURSEL sends no notification to the parent, so the page learns of the new choice
        // only from this one.
        Command(page, 183, CBN_SELCHANGE);
        // The record's line spacing of 120 percent becomes a length: 1.2 times 12 points is 14.4
        // points.
        EXPECT_NEAR(14.4, NumboxGetValue(page, 182, UNIT_POINT), 1e-3);
        Shot(::GetParent(page), "para_spacing.bmp");
    };
    {
        SheetScope scope(s);
        ASSERT_EQ(1, RunParaFormatSheet(&out, 0, 0, UNIT_POINT, 1, nullptr, 0));
    }
    EXPECT_EQ(0u, out.alignment);
    EXPECT_EQ(1u, out.spacingUnit);
    EXPECT_EQ(50800u, out.lineSpacing) << "120 % of 12 points in internal units";
    // Changing the unit mode converts the space before and after as well, so their bits are set
    // although no one touched those boxes.
    EXPECT_EQ(TF_ALIGNMENT | TF_SPACING_UNIT | TF_LINE_SPACING | TF_SPACE_BEFORE | TF_SPACE_AFTER, out.groupMask);
}

TEST(SpacingPage, NoParagraphFlag) {
    TextFormatRecord out = ParagraphRecord();
    Script s;
    s.act = [](CPSheetPara &, HWND page) {
        for (int id : {185, 187, 206, 204, 173, 195})
            EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, id))) << id;
        // A disabled box is still filled, here with the half inch of 127000 units.
        EXPECT_NEAR(TEXT_HALF_INCH, NumboxGetValue(page, 195, -1), 0.5);
    };
    SheetScope scope(s);
    ASSERT_EQ(1, RunParaFormatSheet(&out, 1, 0, UNIT_POINT, 1, nullptr, 0));
}

TEST(IndentsPage, RulerNotificationAndScrolling) {
    TextFormatRecord out = ParagraphRecord();
    Script s;
    s.page = 2;
    s.act = [](CPSheetPara &sheet, HWND page) {
        CPageIndents *indents = sheet.m_indents;
        ASSERT_NE(nullptr, indents->m_ruler.Engine());
        // The ruler's values changed as a drag would leave them: only the left indent.
        int32_t block[16];
        // The whole block is read first and one element changed, so the other values go back to
        // the ruler as they were.
        indents->m_ruler.GetIndents(block);
        block[15] = 254000;
        indents->m_ruler.SetIndents(block);
        ::SendMessageA(page, RULER_NOTIFY_MESSAGE, MAKEWPARAM(99, RULER_EV_INDENT_END), 0);
        EXPECT_EQ(0u, sheet.m_block.work.groupMask) << "another id changes nothing";
        ::SendMessageA(page, RULER_NOTIFY_MESSAGE, MAKEWPARAM(PARA_RULER_ID, RULER_EV_INDENT_END), 0);
        // The page received the full set of values but reports only the one that differs.
        EXPECT_EQ(TF_INDENT_LEFT, sheet.m_block.work.groupMask);
        EXPECT_NEAR(254000, NumboxGetValue(page, 224, -1), 0.5);
        // Typing into a box moves the ruler's value at once.
        BoxCommand(page, 227, 5080, -1);
        indents->m_ruler.GetIndents(block);
        // Element 13 of the ruler's block ends up in indents[1] of the record, as element 15 ends
        // up in indents[3].
        EXPECT_EQ(5080, block[13]);
        // Scrolling: the left end does nothing, the right button moves one step, the last only the rest.
        RulerStrip &r = indents->m_ruler;
        const double start = r.Origin();
        Command(page, PARA_RULER_LEFT_BUTTON, BN_CLICKED);
        EXPECT_EQ(start, r.Origin());
        Command(page, PARA_RULER_RIGHT_BUTTON, BN_CLICKED);
        // Scrolling right makes the origin smaller, so it runs from its start down to minus the
        // scroll limit.
        EXPECT_EQ(start - r.ScrollStep(), r.Origin());
        // The next part halves the step in integers. With a step of 1 the half would be 0 and the
        // origin would already be at the limit.
        ASSERT_GT(r.ScrollStep(), 1);
        // Close to the end: the last click moves only by what is left.
        const POINT nearEnd = {-(r.ScrollLimit() - r.ScrollStep() / 2), 0};
        RulerSetOrigin(r.Engine(), nearEnd, 3);
        Command(page, PARA_RULER_RIGHT_BUTTON, BN_CLICKED);
        EXPECT_EQ(-r.ScrollLimit(), r.Origin());
        Command(page, PARA_RULER_RIGHT_BUTTON, BN_CLICKED);
        EXPECT_EQ(-r.ScrollLimit(), r.Origin()) << "nothing beyond the limit";
        Command(page, PARA_RULER_LEFT_BUTTON, BN_CLICKED);
        EXPECT_EQ(-r.ScrollLimit() + r.ScrollStep(), r.Origin());
        Shot(::GetParent(page), "para_indents.bmp");
    };
    SheetScope scope(s);
    ASSERT_EQ(1, RunParaFormatSheet(&out, 0, 0, UNIT_INCH, 1, nullptr, 0));
    EXPECT_EQ(254000, out.indents[3]);
    EXPECT_EQ(5080, out.indents[1]);
    EXPECT_EQ(TF_INDENT_LEFT | TF_INDENT_RIGHT, out.groupMask);
}

// The short form takes one flag, and the block ends up with both noParagraph and restrict set to
// 1.
TEST(TextPageSeam, FourArgumentCallRunsTheSheet) {
    TextFormatRecord out = ParagraphRecord();
    Script s;
    s.act = [](CPSheetPara &sheet, HWND) {
        EXPECT_EQ(1, sheet.m_block.noParagraph);
        EXPECT_EQ(1, sheet.m_block.restrict);
    };
    SheetScope scope(s);
    EXPECT_EQ(1, RunParaFormatSheet(&out, 1, UNIT_INCH, nullptr));
}

TEST(EffectsPage, GridRules) {
    // The grid shows five rows of five. 33 to 57 is 25 glyphs and fits, 33 to 62 is 30 glyphs in
    // six rows and can scroll by one, and 33 to 255 is 223 glyphs in 45 rows, so the top row goes
    // up to 40.
    struct { int first, last, maxTop; } ranges[] = {{33, 40, 0}, {33, 57, 0}, {33, 62, 1}, {33, 255, 40}};
    for (auto &r : ranges) EXPECT_EQ(r.maxTop, ParaGridMaxTopRow(r.first, r.last)) << r.last;
    // The result is the offset of the top left cell and not a row number. Offset 24 is the last
    // visible cell, offset 35 starts row 7, and in a six-row range the highest top is row 1, which
    // is offset 5.
    EXPECT_EQ(0, ParaGridScrollFor(24, 0, 33, 255)) << "visible: no scrolling";
    EXPECT_EQ(35, ParaGridScrollFor(35, 0, 33, 255)) << "three rows below: its row on top";
    EXPECT_EQ(5, ParaGridScrollFor(40, 0, 33, 62)) << "not beyond the last full page";
}

TEST(EffectsPage, NoneAfterBulletAndTypedCode) {
    TextFormatRecord out = ParagraphRecord();
    Script s;
    s.page = 3;
    s.act = [](CPSheetPara &sheet, HWND page) {
        CPageEffects *effects = sheet.m_effects;
        EXPECT_EQ(33, effects->m_glyphs.first) << "the grid starts at 33";
        EXPECT_EQ(33u, ::GetDlgItemInt(page, 263, nullptr, FALSE));
        // The glyph range depends on the face in use. With at least 61 glyphs there are 13 rows,
        // so the top can go to row 8 and row 7 can be scrolled to the top.
        if (effects->m_glyphs.last - effects->m_glyphs.first >= 60) {
            ::SetDlgItemInt(page, 263, 33 + 7 * 5 + 2, FALSE);  // row 7: three rows below the grid
            EXPECT_EQ(35, effects->m_grid.topLeft);
            // The highlight is an offset from the first glyph: code 70 less 33 is 37. The scroll
            // bar counts rows, hence 7.
            EXPECT_EQ(37, effects->m_grid.highlight);
            EXPECT_EQ(7, ::GetScrollPos(::GetDlgItem(page, 265), SB_CTL));
        }
        Shot(::GetParent(page), "para_effects.bmp");
        Command(page, 269, BN_CLICKED);
        Command(page, 271, BN_CLICKED);
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, 258)));
        EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, 267)));
    };
    SheetScope scope(s);
    ASSERT_EQ(1, RunParaFormatSheet(&out, 0, 0, UNIT_POINT, 1, nullptr, 0));
    EXPECT_EQ(0, out.bullet.present);
    EXPECT_EQ(0, out.trailer[0]);
    EXPECT_TRUE(out.groupMask & TF_BULLET);
    // The trailer is reported in recordFlags, apart from the group mask that covers the bullet.
    EXPECT_TRUE(out.recordFlags & TF_REC_TRAILER);
}

TEST(SpacingPage, ModeChangeWithZeroSizeLeavesValues) {
    TextFormatRecord out = ParagraphRecord();
    out.font.size = 0;
    Script s;
    s.act = [](CPSheetPara &, HWND page) {
        ::SendDlgItemMessageA(page, 183, CB_SETCURSEL, 1, 0);
        Command(page, 183, CBN_SELCHANGE);
    };
    SheetScope scope(s);
    ASSERT_EQ(1, RunParaFormatSheet(&out, 0, 0, UNIT_POINT, 1, nullptr, 0));
    EXPECT_EQ(1u, out.spacingUnit);
    // The page holds 1200000 as 120 percent. Without a font size it cannot be turned into a
    // length, so the bare 120 is stored under the new unit.
    EXPECT_EQ(120u, out.lineSpacing) << "nothing to convert by: the value stays as it was";
}

TEST(TabsPage, DeleteClearAndRulerDrag) {
    struct Case {
        const char *label;
        void (*act)(CPSheetPara &, HWND);
        int count;
        int32_t first;
    } cases[] = {
        {"delete the typed stop",
         [](CPSheetPara &, HWND page) {
             // Half an inch is exactly the first stop, so deleting it makes the second one, at
             // 254000, the first.
             TypePosition(page, "0.5");
             EXPECT_TRUE(::IsWindowEnabled(::GetDlgItem(page, IDC_TABS_DELETE)));
             Command(page, IDC_TABS_DELETE, BN_CLICKED);
         },
         11, 254000},
        {"clear all",
         [](CPSheetPara &, HWND page) {
             Command(page, IDC_TABS_CLEAR, BN_CLICKED);
             EXPECT_FALSE(::IsWindowEnabled(::GetDlgItem(page, IDC_TABS_CLEAR)));
         },
         0, TEXT_HALF_INCH},  // clearing zeroes count, types and leaders; positions stay
        {"a drag on the ruler ends in the list",
         [](CPSheetPara &sheet, HWND page) {
             TextTabTable moved = sheet.m_tabs->m_rulerTabs;
             // 100000 is still below the second stop at 254000, so the table handed to the ruler
             // stays sorted.
             moved.stops[0].position = 100000;
             sheet.m_tabs->m_ruler.SetTabs(moved);
             ::SendMessageA(page, RULER_NOTIFY_MESSAGE, MAKEWPARAM(7, RULER_EV_TAB_END), 0);
             EXPECT_EQ(0u, sheet.m_block.work.groupMask) << "another id changes nothing";
             ::SendMessageA(page, RULER_NOTIFY_MESSAGE, MAKEWPARAM(PARA_RULER_ID, RULER_EV_TAB_END), 0);
             // Still twelve entries: the drag moved a stop and did not add one.
             EXPECT_EQ(12, ::SendDlgItemMessageA(page, IDC_TABS_LIST, CB_GETCOUNT, 0, 0));
         },
         12, 100000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const TextFormatRecord out = RunTabs(ParagraphRecord(), c.act);
        EXPECT_EQ(c.count, out.tabs.stopCount);
        EXPECT_EQ(c.first, out.tabs.stops[0].position);
        EXPECT_TRUE(out.groupMask & TF_TABS);
    }
}
