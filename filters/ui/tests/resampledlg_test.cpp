// The resample dialog, made modeless through the action-dialog seam and driven by the
// messages a user's edits send: the pixel size and resolutions it writes into the
// request, proportions, units and the memory texts.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "classlib/classlib.h"
#include "testsupport/msgboxes.h"
#include "ui/framework/framework.h"
#include "filters/ui/resampledlg.h"
#include "filters/ui/tests/dialogenv.h"
#include "testsupport/testfiles.h"
#include "base/base.h"

namespace {

dialogtest::App theApp("Resample Test");
using dialogtest::g_resources;
::testing::Environment *g_env =
    ::testing::AddGlobalTestEnvironment(new dialogtest::Environment(false));

// Returns as soon as the queue is empty, so a script step is never held up waiting for input.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

void (*g_act)(ResampleDialog &dialog) = nullptr;
int g_answer = IDOK;
// Counts how often the runner was entered, which lets a test show that DoModal returned without
// opening the dialog.
int g_runs = 0;

// DoModal ends up here instead of in a modal loop. The script runs between creation and
// destruction of the window, and OnOK is called directly, while the controls still hold the values
// it needs.
int ScriptedDialog(CDialog &dialog) {
    ++g_runs;
    ResampleDialog &d = static_cast<ResampleDialog &>(dialog);
    EXPECT_TRUE(dialog.Create(IDD_FLT_RESAMPLE, nullptr));
    dialog.ShowWindow(SW_SHOW);
    Pump();
    if (g_act) g_act(d);
    Pump();
    if (g_answer == IDOK) d.OnOK();
    dialog.DestroyWindow();
    return g_answer;
}

// Swaps the runner in for one block and restores the old one at its end. It also resets the run
// count, so g_runs covers the current scope only.
struct DialogScope {
    FltActionDialogRunner previous;
    // As a member it is constructed before the runner is installed and destroyed after the runner
    // is put back, so it covers the whole time the script can run.
    testsupport::MessageBoxRecorder boxes;
    DialogScope(void (*act)(ResampleDialog &), int answer) {
        g_act = act;
        g_answer = answer;
        g_runs = 0;
        previous = FltSetActionDialogRunner(ScriptedDialog);
    }
    ~DialogScope() { FltSetActionDialogRunner(previous); }
};

// Static storage keeps the address stored in each request valid for the whole test run.
const char kFile[] = "C:\\pictures\\samples\\landscape.bmp";

/* An opened request of w x h pixels at dpi dots per inch, depth 24. */
FilterRequest Picture(uint32_t w, uint32_t h, double dpi = 300) {
    FilterRequest r{};
    r.size = sizeof r;
    r.width = w;
    r.height = h;
    r.depth = r.outputDepth = 24;
    // Converts dots per inch to thousandths of a dot per metre, rounded to the nearest whole
    // number: 300 x 39370.0787 = 11811023.6, stored as 11811024.
    r.xResolution = r.yResolution = static_cast<uint32_t>(dpi * 39370.07874015748 + 0.5);
    r.fileName = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(kFile));
    r.rect[0] = r.rect[1] = 7; /* left and top stay as opened */
    return r;
}

/* A value typed into a box: the box takes it, then tells the dialog. */
void SetBox(HWND dialog, int id, double value, int32_t unit) {
    NumboxSetValue(dialog, id, value, unit);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, NBXN_COMMIT), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

double Box(HWND dialog, int id, int32_t unit) { return NumboxGetValue(dialog, id, unit); }

std::string Text(HWND dialog, int id) {
    char buffer[128] = "";
    ::GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
    return buffer;
}

/* The text shown in a number box's edit. */
std::string BoxText(HWND dialog, int id) {
    // The number box is a window of its own with the edit as its child, hence the two nested
    // lookups. This reads the characters shown, where Box reads the numeric value.
    char buffer[64] = "";
    ::GetWindowTextA(::GetDlgItem(::GetDlgItem(dialog, id), NBX_EDIT_ID), buffer, sizeof buffer);
    return buffer;
}

// Carries a case's value into the script, which cannot capture locals. It must be set before
// DoModal, because the script reads it only when it runs.
double g_typed = 0;

}  // namespace

TEST(ResampleRules, RowBytesTimesHeightByDepth) {
    // Each row is rounded up to whole bytes, with no further padding: 9 pixels at depth 1 take 2
    // bytes, times 3 rows is 6. Depth 2 is not supported and gives 0. The last case exceeds 32
    // bits, so the product must be formed in 64.
    const struct {
        int32_t width, height, depth;
        int64_t bytes;
    } kCases[] = {{9, 3, 1, 6},   {9, 3, 4, 15},  {9, 3, 8, 27},        {9, 3, 16, 54},
                  {9, 3, 24, 81}, {9, 3, 32, 108}, {9, 3, 2, 0},        {100000, 100000, 32, 40000000000LL}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.depth);
        EXPECT_EQ(c.bytes, RowBytesTimesHeight(c.width, c.height, c.depth));
    }
}

TEST(ResampleDialog, NewWidthInPixelsGivesRightEdge) {
    ASSERT_TRUE(g_resources->loaded());
    // The right edge is the last pixel, one less than the rounded width: 99.5 rounds to 100 and
    // gives 99, 99.4 rounds to 99 and gives 98.
    const struct {
        double typed;
        int32_t right;
    } kCases[] = {{99.5, 99}, {99.4, 98}, {640, 639}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.typed);
        FilterRequest r = Picture(640, 480);
        g_typed = c.typed;
        ResampleDialog dialog(&r);
        DialogScope scope([](ResampleDialog &d) {
            ::CheckDlgButton(d.m_hWnd, IDC_RESAMPLE_KEEP, BST_UNCHECKED);
            SetBox(d.m_hWnd, IDC_RESAMPLE_WIDTH, g_typed, UNIT_PIXEL);
        }, IDOK);
        EXPECT_EQ(IDOK, dialog.DoModal());
        EXPECT_EQ(c.right, r.rect[2]);
        // OK writes the bottom edge even when only the width was edited, again as the last pixel:
        // 480 - 1.
        EXPECT_EQ(479, r.rect[3]) << "the height was not touched";
        EXPECT_EQ(7, r.rect[0]);
        EXPECT_EQ(7, r.rect[1]);
    }
}

TEST(ResampleDialog, ResolutionsAreStoredInTheRequestUnit) {
    const struct {
        double dpi;
        uint32_t stored;
    } kCases[] = {{300, 11811024}, {150, 5905512}, {72, 2834646}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.dpi);
        FilterRequest r = Picture(600, 400, 300);
        r.xResolution = r.yResolution = 11811024;
        g_typed = c.dpi;
        ResampleDialog dialog(&r);
        // The stored whole number converts back to slightly more than 300, about 300.00001, yet
        // the dialog must hold exactly 300.
        EXPECT_EQ(300, dialog.m_sourceXRes);
        DialogScope scope([](ResampleDialog &d) {
            // Only the horizontal box is edited; the vertical one has to follow before OK for both
            // stored values to match.
            SetBox(d.m_hWnd, IDC_RESAMPLE_XRES, g_typed, UNIT_PLAIN_16);
            EXPECT_EQ(g_typed, Box(d.m_hWnd, IDC_RESAMPLE_YRES, UNIT_PLAIN_16)) << "same resolution follows";
        }, IDOK);
        EXPECT_EQ(IDOK, dialog.DoModal());
        EXPECT_EQ(c.stored, r.xResolution);
        EXPECT_EQ(c.stored, r.yResolution);
    }
}

TEST(ResampleDialog, FiftyPercentWithKeptProportionsHalvesBothSizes) {
    FilterRequest r = Picture(600, 400);
    ResampleDialog dialog(&r);
    DialogScope scope([](ResampleDialog &d) {
        const HWND h = d.m_hWnd;
        EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(h, IDC_RESAMPLE_KEEP));
        // One edit has to reach four boxes: the other percentage and both pixel sizes follow from
        // it.
        SetBox(h, IDC_RESAMPLE_WIDTH_PERCENT, 50, UNIT_PLAIN_16);
        EXPECT_EQ(50, Box(h, IDC_RESAMPLE_HEIGHT_PERCENT, UNIT_PLAIN_16));
        EXPECT_EQ(300, Box(h, IDC_RESAMPLE_WIDTH, UNIT_PIXEL));
        EXPECT_EQ(200, Box(h, IDC_RESAMPLE_HEIGHT, UNIT_PIXEL));
        /* 300 x 200 x 3 bytes */
        EXPECT_EQ("180,000 " + g_resources->String(24933), Text(h, IDC_RESAMPLE_MEMORY));
        // The source text stays at the opened size, 600 x 400 x 3 bytes, whatever is typed for the
        // new one.
        EXPECT_EQ("720,000 " + g_resources->String(24933), Text(h, IDC_RESAMPLE_SOURCE_MEMORY));
    }, IDOK);
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(299, r.rect[2]);
    EXPECT_EQ(199, r.rect[3]);
}

TEST(ResampleDialog, WithoutKeptProportionsOnlyOneSideChanges) {
    FilterRequest r = Picture(600, 400);
    ResampleDialog dialog(&r);
    DialogScope scope([](ResampleDialog &d) {
        const HWND h = d.m_hWnd;
        ::CheckDlgButton(h, IDC_RESAMPLE_KEEP, BST_UNCHECKED);
        SetBox(h, IDC_RESAMPLE_HEIGHT, 100, UNIT_PIXEL);
        // 100 of 400 rows is 25 percent; the width stays at 100 because the two sides are no
        // longer linked.
        EXPECT_EQ(25, Box(h, IDC_RESAMPLE_HEIGHT_PERCENT, UNIT_PLAIN_16));
        EXPECT_EQ(100, Box(h, IDC_RESAMPLE_WIDTH_PERCENT, UNIT_PLAIN_16));
        /* Keeping proportions again copies the width percentage to the height. */
        ::CheckDlgButton(h, IDC_RESAMPLE_KEEP, BST_CHECKED);
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_RESAMPLE_KEEP, BN_CLICKED),
                       reinterpret_cast<LPARAM>(::GetDlgItem(h, IDC_RESAMPLE_KEEP)));
        // The width is the side that leads when proportions are kept again, so the typed 100 rows
        // are dropped and the height returns to 400.
        EXPECT_EQ(100, Box(h, IDC_RESAMPLE_HEIGHT_PERCENT, UNIT_PLAIN_16));
        EXPECT_EQ(400, Box(h, IDC_RESAMPLE_HEIGHT, UNIT_PIXEL));
    }, IDOK);
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(599, r.rect[2]);
    EXPECT_EQ(399, r.rect[3]);
}

TEST(ResampleDialog, InchesAt300DpiShow600PixelsAsTwo) {
    FilterRequest r = Picture(600, 450);
    ResampleDialog dialog(&r);
    DialogScope scope([](ResampleDialog &d) {
        const HWND h = d.m_hWnd;
        // Before the unit changes, the source size is in pixels and still shows two decimals.
        EXPECT_EQ("600.00", Text(h, IDC_RESAMPLE_SOURCE_WIDTH));
        ::SendDlgItemMessageA(h, IDC_RESAMPLE_UNITS, CB_SETCURSEL, 0, 0);
        ::SendMessageA(h, WM_COMMAND, MAKEWPARAM(IDC_RESAMPLE_UNITS, CBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(::GetDlgItem(h, IDC_RESAMPLE_UNITS)));
        EXPECT_EQ(UNIT_INCH, d.m_unit);
        // Inches are pixels divided by the resolution: 600 / 300 = 2.00 and 450 / 300 = 1.50.
        EXPECT_EQ("2.00", Text(h, IDC_RESAMPLE_SOURCE_WIDTH));
        EXPECT_EQ("1.50", Text(h, IDC_RESAMPLE_SOURCE_HEIGHT));
        // Compared with a tolerance, since the value has been through a floating-point conversion
        // from pixels.
        EXPECT_NEAR(2.0, Box(h, IDC_RESAMPLE_WIDTH, UNIT_INCH), 1e-9);
        EXPECT_EQ(UNIT_INCH, NumboxGetFormat(h, IDC_RESAMPLE_WIDTH));
        // Searches for the digits instead of comparing the whole text, so the edit may show more
        // than the number.
        EXPECT_NE(std::string::npos, BoxText(h, IDC_RESAMPLE_WIDTH).find("2.00")) << BoxText(h, IDC_RESAMPLE_WIDTH);
        /* A new width of 1 inch is 300 pixels on OK. */
        SetBox(h, IDC_RESAMPLE_WIDTH, 1.0, UNIT_INCH);
    }, IDOK);
    EXPECT_EQ(IDOK, dialog.DoModal());
    EXPECT_EQ(299, r.rect[2]);
    // The height follows to 0.75 inch, which is 225 pixels, so the last row is 224.
    EXPECT_EQ(224, r.rect[3]) << "proportions kept: 0.75 inch";
}

TEST(ResampleDialog, PictureWithoutWidthOrHeightIsRefused) {
    // Each side is zero once with the other valid, so both checks are exercised separately.
    for (const auto &size : {std::make_pair(0u, 10u), std::make_pair(10u, 0u)}) {
        FilterRequest r = Picture(size.first, size.second);
        const FilterRequest before = r;
        ResampleDialog dialog(&r);
        // The runner would answer IDOK if it were reached, so the IDCANCEL expected below can only
        // come from DoModal itself.
        DialogScope scope(nullptr, IDOK);
        EXPECT_EQ(IDCANCEL, dialog.DoModal());
        EXPECT_EQ(0, g_runs) << "the dialog never opens";
        EXPECT_EQ(0, std::memcmp(&before, &r, sizeof r));
    }
}

TEST(ResampleDialog, CancelLeavesTheRequest) {
    FilterRequest r = Picture(320, 200);
    // Copied before the dialog is constructed, so a write by the constructor would show up as well
    // as one made by the edit.
    const FilterRequest before = r;
    ResampleDialog dialog(&r);
    DialogScope scope([](ResampleDialog &d) { SetBox(d.m_hWnd, IDC_RESAMPLE_WIDTH_PERCENT, 10, UNIT_PLAIN_16); },
                      IDCANCEL);
    EXPECT_EQ(IDCANCEL, dialog.DoModal());
    // Compares the whole structure, so a change to a field that the other tests do not look at
    // also fails.
    EXPECT_EQ(0, std::memcmp(&before, &r, sizeof r));
}
