// The separations page read back into the job: a page window with the host's controls by
// id, a colour list of the four process inks and spot entries, and the plates the spot
// colours need with process-only printing.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "testsupport/colourenv.h"
#include "base/base.h"
#include "testsupport/msgboxes.h"
#include "ui/framework/framework.h"
#include "testsupport/numboxtest.h"
#include "print/job/job.h"
#include "ui/print/printjobdrv.h"
#include "print/postscript/postscript.h"
#include "ui/print/dialogs/sepspage.h"
#include "resources/resource.h"

namespace {

LRESULT CALLBACK PageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProcA(window, message, wParam, lParam);
}

// Runs during static initialisation, so the environment is registered before the tests start;
// googletest owns and deletes the pointer. The class name must match the one SetUp passes to
// CreateWindowExA.
const auto *const g_environment =
    ::testing::AddGlobalTestEnvironment(new numboxtest::ResourcesEnvironment(PageProc, "SepsPageTestPage"));

ClrColor Cmyk(int c, int m, int y, int k) { return colourtest::Make(CLR_CMYK_PERCENT, c, m, y, k); }

// Builds a fresh page window and job for each test. The colour list starts with the four process
// inks at indexes 0 to 3, so spots added by a test begin at index 4.
class SepsPage : public ::testing::Test {
protected:
    void SetUp() override {
        config_ = new colourtest::ColourConfig();
        // Has to come before the Child calls below, which create windows of this class.
        ASSERT_EQ(NumboxRegisterClass(), 1);
        page_ = CreateWindowExA(0, "SepsPageTestPage", "", WS_OVERLAPPEDWINDOW, 0, 0, 400, 300, nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
        ASSERT_NE(page_, nullptr);
        for (int id : {SEPS_SEPARATIONS, SEPS_COLOURED, SEPS_ALL_PLATES, SEPS_PROCESS_ONLY, SEPS_KEEP_SCREENS,
                       SEPS_OVERPRINT_BLACK, SEPS_SPREADING})
            Child("BUTTON", BS_AUTOCHECKBOX, id);
        Child("LISTBOX", LBS_MULTIPLESEL, SEPS_PLATE_LIST);
        for (int id : {SEPS_SPREAD_WIDTH, SEPS_SPREAD_TEXT_ABOVE}) {
            Child(NUMBOX_CLASS_NAME, 0, id);
            ASSERT_EQ(NumboxSetup(page_, id, 0, 2540000, 0, nullptr, 0, 0, 1, -1), 1);
        }
        job_ = PrintJobRecordNew();
        std::strcpy(job_->title, "Seps test");
        // Zeroed and taken from the C heap because the test itself owns this block; TearDown
        // releases it with std::free.
        job_->engineState = static_cast<PsJobState *>(std::calloc(1, sizeof(PsJobState)));
        job_->engineState->colourList = PsResListNewColours();
        ASSERT_NE(job_->engineState->colourList, 0);
    }
    void TearDown() override {
        // The list handle is stored inside the engine state, so it is released before that block.
        MemFree(job_->engineState->colourList);
        std::free(job_->engineState);
        // Detached before the record is freed, so that PrintJobRecordFree does not find a pointer
        // to freed memory.
        job_->engineState = nullptr;
        PrintJobRecordFree(job_);
        DestroyWindow(page_);
        NumboxUnregisterClass();
        delete config_;
    }
    HWND Child(const char *cls, DWORD style, int id) {
        // The number box is created with the resource instance, the standard controls with the
        // test program's own. For a child window the menu argument carries the control id.
        const bool box = std::strcmp(cls, NUMBOX_CLASS_NAME) == 0;
        return CreateWindowExA(0, cls, "", WS_CHILD | WS_VISIBLE | style, 0, 0, 120, 60, page_,
                               reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)),
                               box ? WGetResourceInstance() : GetModuleHandleA(nullptr), nullptr);
    }
    void Check(int id, bool on) { CheckDlgButton(page_, id, on ? BST_CHECKED : BST_UNCHECKED); }
    /* An entry behind the last (the new list has room for six more). */
    void AddSpot(const ClrColor &colour) {
        // Count and free move together, as the list keeps its room in both. The entry's flags are
        // not set here; tests that depend on them call SetPrinted first.
        PsColourList *list = static_cast<PsColourList *>(MemLock(job_->engineState->colourList, 0));
        ASSERT_GT(list->free, 0);
        list->entries[list->count].colour = colour;
        ++list->count;
        --list->free;
        MemUnlock(job_->engineState->colourList);
    }
    /* The list's rows as the host fills them, with the selection of each. */
    void FillList(const std::vector<bool> &selected) {
        HWND list = GetDlgItem(page_, SEPS_PLATE_LIST);
        SendMessageA(list, LB_RESETCONTENT, 0, 0);
        for (size_t i = 0; i < selected.size(); ++i) {
            // The rows share one text because only their position counts: row i gets selection i.
            SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("plate"));
            SendMessageA(list, LB_SETSEL, selected[i], static_cast<LPARAM>(i));
        }
    }
    std::vector<uint32_t> Printed() {
        std::vector<uint32_t> flags;
        PsColourList *list = static_cast<PsColourList *>(MemLock(job_->engineState->colourList, 0));
        // Masked so that other flag bits cannot disturb the comparison with the expected 0 and 1
        // values.
        for (int32_t i = 0; i < list->count; ++i) flags.push_back(list->entries[i].flags & PS_COLOUR_PRINTED);
        MemUnlock(job_->engineState->colourList);
        return flags;
    }
    // Overwrites the whole flags word of each entry, not just the printed bit. The vector needs at
    // least as many values as the list has entries, since the index is not checked.
    void SetPrinted(const std::vector<uint32_t> &flags) {
        PsColourList *list = static_cast<PsColourList *>(MemLock(job_->engineState->colourList, 0));
        for (int32_t i = 0; i < list->count; ++i) list->entries[i].flags = flags[static_cast<size_t>(i)];
        MemUnlock(job_->engineState->colourList);
    }

    colourtest::ColourConfig *config_ = nullptr;
    HWND page_ = nullptr;
    PrintJobRecord *job_ = nullptr;
};

}  // namespace

// Checks how list box rows map to colour entries under the two options. With spots only, row 0 is
// entry 4 and row 1 is entry 5, so selecting row 1 sets the last of the six flags. In the fourth
// case rows 2 to 4 would be entries 6 to 8, which do not exist, so only row 0 counts and the
// result is 1.
TEST_F(SepsPage, SelectedRowsBecomePrintedFlags) {
    AddSpot(Cmyk(20, 40, 0, 0));
    AddSpot(Cmyk(0, 30, 60, 10));
    const struct {
        bool processOnly, spotsOnly;  // printOptions bit 11, outputOptions bit 24
        std::vector<bool> rows;
        std::vector<uint32_t> printed;  // of the six entries, all cleared beforehand
        int count;
    } cases[] = {
        {false, false, {true, false, true, false, false, true}, {1, 0, 1, 0, 0, 1}, 3},
        // Rows start at the first spot entry.
        {false, true, {false, true}, {0, 0, 0, 0, 0, 1}, 1},
        // Process plates only: four rows, the spot entries untouched.
        {true, false, {false, true, true, true}, {0, 1, 1, 1, 0, 0}, 3},
        // Rows beyond the colour list stand for nothing.
        {false, true, {true, false, true, true, true}, {0, 0, 0, 0, 1, 0}, 1},
        {true, false, {false, false, false, false, true, true}, {0, 0, 0, 0, 0, 0}, 0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::Message() << c.processOnly << c.spotsOnly << " rows " << c.rows.size());
        // Clears what the previous case left behind; otherwise an entry the read does not touch
        // could show an old flag.
        SetPrinted({0, 0, 0, 0, 0, 0});
        job_->printOptions = c.processOnly ? 1u << 11 : 0;
        job_->outputOptions = c.spotsOnly ? 1u << 24 : 0;
        FillList(c.rows);
        EXPECT_EQ(PlateListRead(page_, SEPS_PLATE_LIST, job_), c.count);
        EXPECT_EQ(Printed(), c.printed);
    }
}

TEST_F(SepsPage, PageIntoTheJob) {
    Check(SEPS_SEPARATIONS, true);
    Check(SEPS_COLOURED, true);
    Check(SEPS_KEEP_SCREENS, true);
    Check(SEPS_OVERPRINT_BLACK, true);
    Check(SEPS_SPREADING, true);
    // The fraction is there to show that the width is cut, not rounded: 3528.7 must arrive as
    // 3528.
    NumboxSetValue(page_, SEPS_SPREAD_WIDTH, 3528.7, -1);
    NumboxSetValue(page_, SEPS_SPREAD_TEXT_ABOVE, 127000, -1);
    FillList({false, true, false, true});
    // Bits 15 and 16 have to be cleared by the read, while bit 0 stands for unrelated options that
    // must survive.
    job_->outputOptions = (1u << 15) | (1u << 16) | 1u;
    testsupport::MessageBoxRecorder boxes;
    EXPECT_EQ(SeparationsPageRead(page_, job_), 1);
    EXPECT_TRUE(boxes.boxes().empty());
    // The mask spans four bits, so a bit outside the three expected flags would also fail the
    // test.
    EXPECT_EQ(job_->flags & 0x2e00u, PRINT_FLAG_SEPARATIONS | PRINT_FLAG_COLOURED_SEPARATIONS | PRINT_FLAG_KEEP_SCREENS);
    // Bit 11, process plates only, is in the mask because its box is unchecked and the bit must
    // stay clear; 12 is black overprint and 13 is spreading.
    EXPECT_EQ(job_->printOptions & 0x3800u, (1u << 12) | (1u << 13));
    // Rows 1 and 3 were selected, hence two plates.
    EXPECT_EQ(job_->plateCount, 2);
    EXPECT_EQ(job_->spreadWidth, 3528);
    EXPECT_EQ(job_->spreadTextAbove, 127000);
    // Grey and black output do not go with separations.
    EXPECT_EQ(job_->outputOptions, 1u);

    // Spreading off: the widths stay as they were.
    Check(SEPS_SPREADING, false);
    // Differs from the stored 3528, so a width read despite spreading being off would show.
    NumboxSetValue(page_, SEPS_SPREAD_WIDTH, 5000, -1);
    EXPECT_EQ(SeparationsPageRead(page_, job_), 1);
    EXPECT_EQ(job_->printOptions & (1u << 13), 0u);
    EXPECT_EQ(job_->spreadWidth, 3528);
}

TEST_F(SepsPage, SeparationsWithoutAPlateAreRefused) {
    Check(SEPS_SEPARATIONS, true);
    Check(SEPS_OVERPRINT_BLACK, true);
    FillList({false, false, false, false});
    // Set beforehand to prove that a refused page leaves the output options alone; an accepted one
    // with separations clears this bit.
    job_->outputOptions = 1u << 15;
    testsupport::MessageBoxRecorder boxes;
    EXPECT_EQ(SeparationsPageRead(page_, job_), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].text, LoadStr(IDS_PRINT_NO_PLATE));
    // The caption is the job title given in SetUp.
    EXPECT_EQ(boxes.boxes()[0].caption, "Seps test");
    EXPECT_EQ(boxes.boxes()[0].style, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL));
    EXPECT_EQ(boxes.boxes()[0].owner, page_);
    // The rest of the page stays unread.
    EXPECT_EQ(job_->printOptions & (1u << 12), 0u);
    EXPECT_EQ(job_->outputOptions, 1u << 15);
    EXPECT_EQ(job_->plateCount, 0);

    // Without separations no plate is needed.
    Check(SEPS_SEPARATIONS, false);
    // The list still has no selection, so only the cleared separations box lets the page through.
    // The box count stays at the one from the refusal.
    EXPECT_EQ(SeparationsPageRead(page_, job_), 1);
    EXPECT_TRUE(boxes.boxes().size() == 1u);
}

TEST_F(SepsPage, SpotConvertingToPureCyanNeedsTheCyanPlateOnly) {
    // One spot makes five entries, which is why the flag vectors below have five values.
    AddSpot(Cmyk(100, 0, 0, 0));
    Check(SEPS_SEPARATIONS, true);
    Check(SEPS_PROCESS_ONLY, true);
    FillList({false, false, false, false});
    SetPrinted({0, 0, 0, 0, 0});
    testsupport::MessageBoxRecorder boxes;
    // No process plate chosen by hand: the page refuses, the spot then asks for cyan.
    EXPECT_EQ(SeparationsPageRead(page_, job_), 0);
    // The spot is 100 percent cyan with no other ink, so entry 0 alone is marked. The spot's own
    // entry 4 stays clear, and no further message box appears.
    ProcessPlatesFromSpots(job_);
    EXPECT_EQ(Printed(), (std::vector<uint32_t>{1, 0, 0, 0, 0}));
    EXPECT_EQ(boxes.boxes().size(), 1u);
}
