// The layout page written, enabled and read back: a page window with the host's controls by
// id (number boxes, three-state check boxes), a job of three pages and the preview's state.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "ui/print/dialogs/layoutpage.h"
#include "ui/framework/framework.h"
#include "testsupport/numboxtest.h"
#include "ui/print/dialogs/preview.h"
#include "print/job/job.h"
#include "testsupport/testfiles.h"

// Settings are read from an installation of this program's own.
const testfiles::EmptyInstallation g_installation;

namespace {

// Messages from the controls have no effect here; the tests call the page's functions directly
// instead.
LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Registered during static initialisation, before the tests run, and owned by the test framework
// from then on. SetUp creates its window with the same class name.
const auto *const g_environment =
    ::testing::AddGlobalTestEnvironment(new numboxtest::ResourcesEnvironment(PageProc, "LayoutPageTestPage"));

// One inch is 25.4 mm at 10000 units to the millimetre.
constexpr int32_t kInch = 254000;
// Every id here becomes a number box in SetUp.
const int kBoxes[] = {LAYOUT_TOP,         LAYOUT_LEFT,        LAYOUT_WIDTH,      LAYOUT_HEIGHT,
                      LAYOUT_SCALE_X,     LAYOUT_SCALE_Y,     LAYOUT_TILE_VALUE1, LAYOUT_TILE_VALUE2,
                      LAYOUT_OTHER_VALUE, LAYOUT_CUSTOM_CELLS};

// SetUp builds a page window with its controls and a Letter job of three pages. The tests change
// the job or the preview state, call LayoutPageInit, LayoutPageUpdateControls or LayoutPageRead,
// and compare the controls with the page entries. state_ is borrowed from the job, so TearDown
// frees only job_.
class LayoutPage : public ::testing::Test {
protected:
    void SetUp() override {
        // The class must exist before the first number box is created.
        ASSERT_EQ(NumboxRegisterClass(), 1);
        // The window is created without WS_VISIBLE and never shown, which matters for Visible
        // below.
        page_ = CreateWindowExA(0, "LayoutPageTestPage", "", WS_OVERLAPPEDWINDOW, 0, 0, 500, 400, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(page_, nullptr);
        for (int id : kBoxes) {
            Child(NUMBOX_CLASS_NAME, 0, id);
            // The wide limits leave the boxes practically unrestricted, so a maximum that a test
            // finds later was set by the layout page.
            ASSERT_EQ(NumboxSetup(page_, id, -1e12, 1e12, 0, nullptr, 0, 0, 1, -1), 1) << id;
        }
        // These three need the third state for a selection whose pages differ; the next group has
        // only on and off.
        for (int id : {LAYOUT_CENTRE, LAYOUT_FIT, LAYOUT_KEEP}) Child("BUTTON", BS_AUTO3STATE, id);
        for (int id : {LAYOUT_TILING, LAYOUT_OTHER_CHECK, LAYOUT_REPEAT_PAGE}) Child("BUTTON", BS_AUTOCHECKBOX, id);
        for (int id : {LAYOUT_NOT_CUSTOM, LAYOUT_CUSTOM_GROUP, LAYOUT_PLAIN1, LAYOUT_PLAIN2, LAYOUT_PLAIN3})
            Child("STATIC", 0, id);

        job_ = PrintJobRecordNew();
        job_->layoutKind = 1;
        job_->rows = job_->columns = 1;
        job_->paperWidth = 2159000;  // Letter, a quarter-inch margin
        job_->paperHeight = 2794000;
        // Half an inch is taken off each side, which leaves 2032000 by 2667000 units. The offset
        // of 63500 puts the margin evenly around it.
        job_->printableWidth = 2159000 - kInch / 2;
        job_->printableHeight = 2794000 - kInch / 2;
        job_->printableOffsetX = job_->printableOffsetY = kInch / 4;
        job_->pageCount = 3;
        job_->firstPage = 1;
        job_->lastPage = 3;
        job_->pageList = static_cast<int32_t *>(std::calloc(3, sizeof(int32_t)));
        PrintPageEntry *entries = static_cast<PrintPageEntry *>(std::calloc(3, sizeof(PrintPageEntry)));
        for (int i = 0; i < 3; ++i) {
            // Page numbers start at 1 and entries at 0, so page 3 is Entry(2).
            job_->pageList[i] = i + 1;
            entries[i].pageNumber = i + 1;
            // A ten-inch square page around the origin.
            entries[i].pageExtent = {-5 * kInch, 5 * kInch, 5 * kInch, -5 * kInch};
            // An all-zero rectangle is what the tests use for a page without a placement.
            entries[i].cellRect = {0, 0, 0, 0};
        }
        job_->pageTable = entries;
        PrintLayout *layout = PrintLayoutNew();
        layout->positionsPerSheet = 1;
        layout->sheetCount = 1;
        layout->sheetIndex = 0;
        // The cell count that CustomLayoutControls expects to read in its number box.
        layout->cellsPerSheet = 2;
        layout->frontTable = static_cast<PrintLayoutEntry *>(std::calloc(1, sizeof(PrintLayoutEntry)));
        job_->layout = layout;
        state_ = PreviewStateOf(job_);
        ASSERT_NE(state_, nullptr);
    }
    void TearDown() override {
        PrintJobRecordFree(job_);
        DestroyWindow(page_);
        // The class can only be unregistered once its windows are gone, so this follows
        // DestroyWindow.
        NumboxUnregisterClass();
    }
    HWND Child(const char *cls, DWORD style, int id) {
        const bool box = std::strcmp(cls, NUMBOX_CLASS_NAME) == 0;
        // For a child window the menu argument carries the control id. The number box is created
        // with the resource module's instance, the standard controls with the test program's.
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 120, 22, page_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               box ? WGetResourceInstance() : GetModuleHandleA(nullptr), nullptr);
    }
    PrintPageEntry &Entry(int i) { return static_cast<PrintPageEntry *>(job_->pageTable)[i]; }
    double Value(int id) { return NumboxGetValue(page_, id, -1); }
    bool Enabled(int id) { return IsWindowEnabled(GetDlgItem(page_, id)) != 0; }
    // IsWindowVisible would be false for every control because the parent is never shown, so the
    // control's own style bit is read.
    bool Visible(int id) { return (GetWindowLongA(GetDlgItem(page_, id), GWL_STYLE) & WS_VISIBLE) != 0; }
    UINT Checked(int id) { return IsDlgButtonChecked(page_, id); }
    /* N-up: items for the three pages, the given ones selected. */
    void Items(std::initializer_list<int> selected) {
        job_->layoutKind = 5;
        for (int i = 0; i < 3; ++i) {
            // Boxes 8 pixels wide at a step of 10, so they do not overlap: 0 to 8, 10 to 18, 20 to
            // 28.
            const RECT device = {10 * i, 0, 10 * i + 8, 8};
            const WorldRect sheet = {0, 0, 0, 0};
            // Items are added on the first call only; later calls reuse them and change just the
            // selection.
            if (state_->itemCount <= i) {
                ASSERT_NE(PreviewAddItem(state_, &device, &sheet, 0, i), nullptr);
            }
            state_->items[i].selected = 0;
        }
        for (int i : selected) state_->items[i].selected = 1;
        // An empty selection still sets 0 here, so a test that finds -1 afterwards knows the
        // update pass wrote it.
        state_->currentItem = selected.size() ? *selected.begin() : 0;
    }

    HWND page_ = nullptr;
    PrintJobRecord *job_ = nullptr;
    PreviewState *state_ = nullptr;
};

}  // namespace

TEST_F(LayoutPage, SimpleLayoutPlacements) {
    const int32_t halfW = 2159000 / 2, halfH = 2794000 / 2;
    // Centred on the sheet, measured from its top left corner with y growing downwards. The
    // ten-inch page is wider than the paper, so left is 1079500 - 1270000 = -190500 and the page
    // overhangs both sides by that much.
    const WorldRect natural = {halfW - 5 * kInch, halfH - 5 * kInch, halfW + 5 * kInch, halfH + 5 * kInch};
    // Fit: the printable width of 2032000 over the page's 2540000 gives 80 percent, and half the
    // spare height, 635000 / 2 = 317500, plus the margin of 63500 puts the top at 381000. The
    // stored rectangle is 254000 wide, hence 10 percent; its height does not enter the expected
    // scale. Centring that rectangle moves its left edge to 1079500 - 127000 = 952500.
    const struct {
        const char *name;
        uint32_t flags;
        WorldRect stored;     // the entry's placement before
        int fromState;
        WorldRect placed;     // expected
        int scale;
        UINT centreBox;
    } cases[] = {
        {"no placement yet", 0, {0, 0, 0, 0}, 0, natural, 100, BST_UNCHECKED},
        // Fit with proportions: the printable area's width, centred in its height.
        {"fit", PRINT_PLACE_FIT | PRINT_PLACE_KEEP_PROPORTIONS, {0, 0, 0, 0}, 0,
         {kInch / 4, kInch / 4 + (2794000 - 2159000) / 2, 2159000 - kInch / 4, kInch / 4 + (2794000 - 2159000) / 2 + 2159000 - kInch / 2},
         80, BST_CHECKED},
        // A stored placement is taken as it is...
        {"stored", PRINT_PLACE_CENTRE, {1000, 2000, 255000, 502000}, 0, {1000, 2000, 255000, 502000}, 10,
         BST_CHECKED},
        // ...until the state is applied again: centred, its size kept.
        {"centred", PRINT_PLACE_CENTRE, {1000, 2000, 255000, 502000}, 1,
         {halfW - kInch / 2, halfH - 250000, halfW + kInch / 2, halfH + 250000}, 10, BST_CHECKED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Entry(0).placementFlags = c.flags;
        Entry(0).cellRect = c.stored;
        // With fromState set, the placement is taken from the preview state, so the state must
        // hold the stored rectangle before the call.
        if (c.fromState) state_->placed = c.stored;
        LayoutPageInit(page_, job_, c.fromState, 0);
        const WorldRect &p = state_->placed;
        EXPECT_EQ(p.left, c.placed.left);
        EXPECT_EQ(p.top, c.placed.top);
        EXPECT_EQ(p.right, c.placed.right);
        EXPECT_EQ(p.bottom, c.placed.bottom);
        EXPECT_EQ(Value(LAYOUT_LEFT), p.left);
        EXPECT_EQ(Value(LAYOUT_TOP), p.top);
        EXPECT_EQ(Value(LAYOUT_WIDTH), p.right - p.left);
        EXPECT_EQ(Value(LAYOUT_HEIGHT), p.bottom - p.top);
        EXPECT_EQ(Value(LAYOUT_SCALE_X), c.scale);
        // 100 % of 1800 inches over a ten-inch page.
        EXPECT_EQ(NumboxFromItem(page_, LAYOUT_SCALE_X)->GetMaximum(-1), 18000);
        // A fitted page shows centred too.
        EXPECT_EQ(Checked(LAYOUT_CENTRE), c.centreBox);
        EXPECT_EQ(Checked(LAYOUT_FIT), c.flags & PRINT_PLACE_FIT ? BST_CHECKED : BST_UNCHECKED);
        // Fit and centre both fix the position, so left is open only without flags. Width is
        // closed only by fit: the centred cases keep it enabled while left is disabled. Tiling
        // follows the same rule as left.
        EXPECT_EQ(Enabled(LAYOUT_LEFT), c.flags == 0);
        EXPECT_EQ(Enabled(LAYOUT_WIDTH), (c.flags & PRINT_PLACE_FIT) == 0);
        EXPECT_EQ(Enabled(LAYOUT_TILING), c.flags == 0);
        // The placement is also written back to the page entry, which is why each case sets the
        // entry again at its start.
        EXPECT_EQ(Entry(0).cellRect.left, p.left);
        EXPECT_EQ(Entry(0).cellRect.bottom, p.bottom);
    }
}

TEST_F(LayoutPage, SelectionStatesOfAnNUpLayout) {
    // Page 1 is fitted and page 2 is not, so fit is mixed. Centre is mixed too, because a fitted
    // page counts as centred and the other page has neither flag. Both keep their proportions, so
    // that box is plainly checked.
    Entry(0).placementFlags = PRINT_PLACE_FIT | PRINT_PLACE_KEEP_PROPORTIONS;
    Entry(1).placementFlags = PRINT_PLACE_KEEP_PROPORTIONS;
    Items({0, 1});
    LayoutPageUpdateControls(page_, job_, 0);
    EXPECT_EQ(Checked(LAYOUT_FIT), static_cast<UINT>(BST_INDETERMINATE));
    EXPECT_EQ(Checked(LAYOUT_CENTRE), static_cast<UINT>(BST_INDETERMINATE));
    EXPECT_EQ(Checked(LAYOUT_KEEP), static_cast<UINT>(BST_CHECKED));
    EXPECT_TRUE(Enabled(LAYOUT_FIT));
    for (int id : {LAYOUT_TOP, LAYOUT_LEFT, LAYOUT_WIDTH, LAYOUT_HEIGHT, LAYOUT_SCALE_X, LAYOUT_TILING})
        EXPECT_FALSE(Enabled(id)) << id;
    EXPECT_EQ(state_->currentItem, 0);

    // Items but none selected: no selection, no current item.
    Items({});
    LayoutPageUpdateControls(page_, job_, 0);
    // Items left 0 here, so the -1 comes from the update.
    EXPECT_EQ(state_->currentItem, -1);
    for (int id : {LAYOUT_FIT, LAYOUT_CENTRE, LAYOUT_KEEP}) EXPECT_FALSE(Enabled(id)) << id;
    // The box was indeterminate after the first pass, so the check also shows that an empty
    // selection clears the old mark.
    EXPECT_EQ(Checked(LAYOUT_FIT), static_cast<UINT>(BST_UNCHECKED));

    // The control being edited is left as it is.
    EnableWindow(GetDlgItem(page_, LAYOUT_KEEP), TRUE);
    LayoutPageUpdateControls(page_, job_, LAYOUT_KEEP);
    EXPECT_TRUE(Enabled(LAYOUT_KEEP));
    EXPECT_FALSE(Enabled(LAYOUT_FIT));

    // While the boxes are written the pass does nothing.
    Items({0});
    // Page 1 is selected again, so a working pass would enable the fit box; it stays disabled from
    // before because the busy flag stops the pass.
    state_->busy |= PREVIEW_BUSY_BOXES;
    LayoutPageUpdateControls(page_, job_, 0);
    EXPECT_FALSE(Enabled(LAYOUT_FIT));
    state_->busy = 0;
}

TEST_F(LayoutPage, CustomLayoutControls) {
    job_->layoutKind = 9;
    const struct {
        int sourceKind, repeat;
        bool shown;
        double maximum;
    } cases[] = {{0, 0, true, 3}, {0, 1, true, 1000}, {5, 0, false, 3}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.sourceKind << " " << c.repeat);
        job_->sourceKind = static_cast<uint8_t>(c.sourceKind);
        job_->repeatPage = c.repeat;
        LayoutPageUpdateControls(page_, job_, 0);
        for (int id : {LAYOUT_CUSTOM_GROUP, LAYOUT_CUSTOM_CELLS, LAYOUT_REPEAT_PAGE}) EXPECT_EQ(Visible(id), c.shown);
        for (int id : {LAYOUT_PLAIN1, LAYOUT_PLAIN2, LAYOUT_PLAIN3}) EXPECT_FALSE(Visible(id));
        EXPECT_FALSE(Enabled(LAYOUT_NOT_CUSTOM));
        EXPECT_EQ(NumboxFromItem(page_, LAYOUT_CUSTOM_CELLS)->GetMaximum(-1), c.maximum);
        EXPECT_EQ(Value(LAYOUT_CUSTOM_CELLS), 2);
        if (c.shown) {
            EXPECT_EQ(Checked(LAYOUT_REPEAT_PAGE), c.repeat ? BST_CHECKED : BST_UNCHECKED);
        }
    }
    // Back to the simple layout: the plain controls return and the custom group goes. With the
    // tiling bit set, the tile values show and the other value box stays hidden.
    job_->layoutKind = 1;
    job_->printOptions |= 1u << 5;  // tiling
    LayoutPageUpdateControls(page_, job_, 0);
    for (int id : {LAYOUT_PLAIN1, LAYOUT_PLAIN2, LAYOUT_PLAIN3}) EXPECT_TRUE(Visible(id));
    EXPECT_FALSE(Visible(LAYOUT_CUSTOM_GROUP));
    EXPECT_TRUE(Visible(LAYOUT_TILE_VALUE1));
    EXPECT_FALSE(Visible(LAYOUT_OTHER_VALUE));
    EXPECT_TRUE(Enabled(LAYOUT_NOT_CUSTOM));
}

TEST_F(LayoutPage, ReadBack) {
    Entry(0).placementFlags = PRINT_PLACE_CENTRE | PRINT_PLACE_KEEP_PROPORTIONS;
    LayoutPageInit(page_, job_, 0, 0);
    // Only the state is changed and the boxes are not rewritten. The natural height stays at ten
    // inches, so the page is now 3 of 10 inches wide and 10 of 10 high.
    state_->placed.right = state_->placed.left + 3 * kInch;  // 30 % wide, 100 % high
    // One scale box away from 100 is enough for the scaled bit, whichever box it is.
    const struct {
        double scaleX, scaleY;
        bool scaled;
    } cases[] = {{100, 100, false}, {150, 100, true}, {100, 99, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.scaleX << " " << c.scaleY);
        // Bit 3 is set beforehand so that the read has to clear it: of bits 2 to 4, only 2 and 4
        // may be set afterwards.
        job_->printOptions = 1u << 3;
        NumboxSetValue(page_, LAYOUT_SCALE_X, c.scaleX, -1);
        NumboxSetValue(page_, LAYOUT_SCALE_Y, c.scaleY, -1);
        EXPECT_EQ(LayoutPageRead(page_, job_), 1);
        EXPECT_EQ((job_->printOptions & (1u << 1)) != 0, c.scaled);
        EXPECT_EQ(job_->printOptions & 0x1cu, (1u << 2) | (1u << 4));
        // The job's scale comes from the placed rectangle, not from the boxes: it stays at 30 even
        // when the box says 100 or 150.
        EXPECT_EQ(job_->scaleX, 30);
        EXPECT_EQ(job_->scaleY, 100);
        EXPECT_EQ(Entry(0).cellRect.right, state_->placed.right);
    }
    WorldRect placement = {};
    // The placement functions take page numbers from 1: page 1 reads the entry just written by
    // LayoutPageRead, and page 3 below writes to Entry(2).
    ASSERT_EQ(LayoutGetPlacement(job_, 1, &placement), 1);
    EXPECT_EQ(placement.right, state_->placed.right);
    const WorldRect other = {1, 2, 3, 4};
    ASSERT_EQ(LayoutSetPlacement(job_, 3, &other), 1);
    EXPECT_EQ(Entry(2).cellRect.bottom, 4);
}
