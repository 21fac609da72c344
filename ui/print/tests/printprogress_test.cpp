// The print progress dialog under Xvfb and the progress callback: percent, page and plate
// shown; Cancel fails the job and writes the cancel trailer once (on the stand-in
// PostScript printer); a handle's progressProc gets every percentage and no dialog shows.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "testsupport/colourenv.h"
#include "testsupport/msgboxes.h"
#include "print/job/job.h"
#include "ui/print/printprogress.h"
#include "ui/print/printrouter.h"
#include "print/postscript/postscript.h"
#include "resources/resource.h"
#include "testsupport/standinprinter.h"
#include "testsupport/testfiles.h"
#include "drawing/drawing.h"

namespace {

const char kPrinter[] = "Norva Stand-in Progress";

// The full path names the same file even for code that runs with another current folder.
std::string WorkPath(const char *name) {
    char dir[MAX_PATH];
    ::GetCurrentDirectoryA(sizeof dir, dir);
    return std::string(dir) + "\\" + name;
}

/* The end of a chain that only says which device it is. */
class TypedDevice : public UdxDevice {
public:
    // The type is all the progress code can learn from this device: 16 is counted, while 1 and 20
    // are passed over.
    explicit TypedDevice(int type) : type_(type) {}
    int GetDeviceType() override { return type_; }

private:
    int type_;
};

// The callback is a plain function without a place for test data, so its results go into globals.
// SetUp resets them for each test.
std::vector<int> g_percents;
// No percentage reaches 1000, so by default the callback lets the job run on.
int g_cancelAt = 1000;
// A nonzero answer asks for the job to be cancelled.
int RecordPercent(int percent, PrintJob *) {
    g_percents.push_back(percent);
    return percent >= g_cancelAt;
}

// The buffer starts empty, so a missing control reads as an empty text.
std::string ItemText(HWND dialog, int id) {
    char text[256] = "";
    ::GetDlgItemTextA(dialog, id, text, sizeof text);
    return text;
}

class Progress : public ::testing::Test {
protected:
    // Both objects serve the whole suite and are deleted in the reverse order of their creation.
    static void SetUpTestSuite() {
        config = new colourtest::ColourConfig();
        resources = new testfiles::ResourceLibrary();
    }
    static void TearDownTestSuite() {
        delete resources;
        delete config;
    }
    void SetUp() override {
        ASSERT_TRUE(resources->loaded());
        job = PrintJobRecordNew();
        // Zeroed memory gives a state with no progress window and a handle without a callback, so
        // the dialog is used unless a test sets progressProc.
        job->engineState = static_cast<PsJobState *>(std::calloc(1, sizeof(PsJobState)));
        job->handle = static_cast<PrintJob *>(std::calloc(1, sizeof(PrintJob)));
        // Two pages of 10 and 30 objects: 40 steps make 100 percent.
        entries = static_cast<PrintPageEntry *>(std::calloc(2, sizeof(PrintPageEntry)));
        entries[0].pageNumber = 1;
        entries[0].objectCount = 10;
        entries[1].pageNumber = 2;
        entries[1].objectCount = 30;
        job->pageTable = entries;
        job->pageList = static_cast<int32_t *>(std::calloc(2, sizeof(int32_t)));
        job->pageList[0] = 1;
        job->pageList[1] = 2;
        job->pageCount = 2;
        // The second page is the current one, so the dialog must show page 2 although the count
        // starts from no steps.
        job->engineState->currentPage = &entries[1];
        // Only the front is deleted in TearDown; the device is handed over to it.
        front = new UdxFront(new TypedDevice(16));
        job->outputContext = front;
        lstrcpyA(job->documentName, "C:\\maps\\atlas.nvm");
        lstrcpyA(job->title, "Atlas");
        g_percents.clear();
        g_cancelAt = 1000;
    }
    // The dialog is closed first, while the job still has its state; this also cleans up after a
    // test that stopped halfway. The front and the handle belong to the test, so both fields are
    // cleared before the record is freed.
    void TearDown() override {
        PrintProgressClose(job);
        job->outputContext = nullptr;
        delete front;
        std::free(job->handle);
        job->handle = nullptr;
        PrintJobRecordFree(job);
    }
    // The expected text is built from the same resource string as the dialog's, so the test does
    // not depend on its wording.
    std::string Format(UINT id, int value) {
        char text[64];
        std::snprintf(text, sizeof text, resources->String(id).c_str(), value);
        return text;
    }

    PrintJobRecord *job = nullptr;
    PrintPageEntry *entries = nullptr;
    UdxFront *front = nullptr;
    // As a member it is created anew for each test and is in place before SetUp runs.
    testsupport::MessageBoxRecorder boxes;
    static colourtest::ColourConfig *config;
    static testfiles::ResourceLibrary *resources;
};
colourtest::ColourConfig *Progress::config = nullptr;
testfiles::ResourceLibrary *Progress::resources = nullptr;

// One dialog is followed from opening to closing: its texts, the bar, the plate and tile lines, a
// report that would go backwards, and the owner window that is disabled meanwhile.
TEST_F(Progress, DialogShowsPercentPageAndPlate) {
    HWND owner = ::CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr, nullptr,
                                   nullptr, nullptr);
    ASSERT_NE(owner, nullptr);
    char device[] = "Plotter";
    char port[] = "LPT1:";
    job->deviceName = device;
    job->portName = port;
    ASSERT_EQ(PrintProgressOpen(owner, job), 1);
    HWND dialog = job->engineState->progressWindow;
    ASSERT_NE(dialog, nullptr);
    // The second call answers 0 and leaves the first dialog in place.
    EXPECT_EQ(PrintProgressOpen(owner, job), 0);  // already open
    EXPECT_TRUE(::IsWindowVisible(dialog));
    EXPECT_FALSE(::IsWindowEnabled(owner));
    // The document is shown without its folder and the port without its colon: "LPT1:" becomes
    // "(LPT1)".
    EXPECT_EQ(ItemText(dialog, IDC_PRINT_PROGRESS_DOCUMENT), "atlas.nvm\nPlotter\n(LPT1)");
    EXPECT_EQ(ItemText(dialog, IDC_PRINT_PROGRESS_PERCENT), Format(IDS_PRINT_PROGRESS_PERCENT, 0));

    // 20 of the 40 steps make 50 percent.
    for (int i = 0; i < 20; ++i) ASSERT_EQ(PrintProgressStep(job), 0);
    // The property holds the number itself in place of a handle, so it is cast and not followed as
    // a pointer.
    EXPECT_EQ(reinterpret_cast<intptr_t>(::GetPropA(dialog, "PercentDone")), 50);
    EXPECT_EQ(ItemText(dialog, IDC_PRINT_PROGRESS_PERCENT), Format(IDS_PRINT_PROGRESS_PERCENT, 50));
    EXPECT_EQ(ItemText(dialog, IDC_PRINT_PROGRESS_PAGE), Format(IDS_PRINT_PROGRESS_PAGE, 2));
    EXPECT_EQ(ItemText(dialog, IDC_PRINT_PROGRESS_PLATE), resources->String(IDS_PRINT_PROGRESS_COMPOSITE));

    // The bar is filled from its left edge to half its width.
    HWND bar = ::GetDlgItem(dialog, IDC_PRINT_PROGRESS_BAR);
    RECT r;
    ::GetClientRect(bar, &r);
    HDC dc = ::GetDC(bar);
    const COLORREF text = ::GetSysColor(COLOR_BTNTEXT);
    const int mid = (r.top + r.bottom) / 2;
    // The samples lie at 40 and 60 percent of the width. Half full, the bar covers the first and
    // not the second, and both stay clear of the edge itself, where rounding could decide.
    EXPECT_EQ(::GetPixel(dc, r.right * 4 / 10, mid), text);
    EXPECT_NE(::GetPixel(dc, r.right * 6 / 10, mid), text);
    ::ReleaseDC(bar, dc);

    // A separations job names the plate's ink; a tiled one counts its tiles.
    job->flags |= PRINT_FLAG_SEPARATIONS;
    job->engineState->plateColour.model = CLR_CMYK_PERCENT;
    // Full cyan and no other ink makes the plate's name the cyan resource string.
    job->engineState->plateColour.comp[0] = 100;
    // Bit 5 turns tiling on; the same bit goes with more than one tile in the totals test.
    job->printOptions |= 1u << 5;
    job->tileCounter = 2;
    job->tileCount = 6;
    // This is step 21, and 21 * 100 / 40 gives 52 in whole numbers, the percentage expected
    // further down.
    ASSERT_EQ(PrintProgressStep(job), 0);
    char plate[64];
    std::snprintf(plate, sizeof plate, resources->String(IDS_PRINT_PROGRESS_PLATE).c_str(),
                  resources->String(IDS_PS_INK_CYAN).c_str());
    EXPECT_EQ(ItemText(dialog, IDC_PRINT_PROGRESS_PLATE), plate);
    char tile[64];
    std::snprintf(tile, sizeof tile, resources->String(IDS_PRINT_PROGRESS_TILE).c_str(), 2, 6);
    EXPECT_EQ(ItemText(dialog, IDC_PRINT_PROGRESS_BAND), tile);
    // Given texts stand as given; the percentage never goes back.
    EXPECT_EQ(PrintProgressReport(job, 30, 7, 0, "p", "q", "b"), 1);
    EXPECT_EQ(ItemText(dialog, IDC_PRINT_PROGRESS_PAGE), "p");
    EXPECT_EQ(ItemText(dialog, IDC_PRINT_PROGRESS_BAND), "b");
    EXPECT_EQ(reinterpret_cast<intptr_t>(::GetPropA(dialog, "PercentDone")), 52);

    // Closing answers nonzero while a dialog is open and 0 once there is none, so a repeated close
    // does no harm.
    EXPECT_NE(PrintProgressClose(job), 0);
    EXPECT_FALSE(::IsWindow(dialog));
    EXPECT_EQ(job->engineState->progressWindow, nullptr);
    EXPECT_TRUE(::IsWindowEnabled(owner));
    EXPECT_EQ(PrintProgressClose(job), 0);
    ::DestroyWindow(owner);
}

// The two cases differ in who ends the job. The Cancel button must set the failed flag and write
// the trailer once, although progress is asked for twice afterwards. A job that failed by itself
// gets no trailer, but its dialog must close too.
TEST_F(Progress, CancelWritesTheTrailerOnce) {
    testsupport::StandInPrinter printer(kPrinter, WorkPath("port.prn"));
    ASSERT_TRUE(printer.ok()) << printer.error();
    struct Case {
        const char *name;
        bool byButton;  // else the job fails by itself (an output write)
        int trailers;
    } cases[] = {{"cancel", true, 1}, {"failed", false, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = WorkPath((std::string(c.name) + ".ps").c_str());
        ::DeleteFileA(out.c_str());
        HDC dc = ::CreateDCA(nullptr, kPrinter, nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        // The output name sends the document to a file of its own for each case. Any older file
        // was deleted above, so old text cannot be taken for new.
        DOCINFOA doc = {sizeof doc, "cancel", out.c_str(), nullptr, 0};
        const int jobId = ::StartDocA(dc, &doc);
        ASSERT_GT(jobId, 0);
        CGIContext *ctx = CGIAttachDC(dc);
        job->output = ctx;
        job->failed = 0;
        // The mask clears the previous output mode before the new one is set.
        job->flags = (job->flags & ~PRINT_OUTPUT_MASK) | PRINT_OUTPUT_PS_PRINTER;
        // The string is left open on purpose and stringOpen says so. The trailer must close it
        // first, or the interpreter would read the trailer as part of the string.
        PsPrintf(job, "/Times-Roman findfont 12 scalefont setfont 72 72 moveto (open");
        job->engineState->text.stringOpen = 1;
        ASSERT_EQ(PrintProgressOpen(nullptr, job), 1);
        HWND dialog = job->engineState->progressWindow;
        ASSERT_NE(dialog, nullptr);
        if (c.byButton)
            ::SendMessageA(::GetDlgItem(dialog, IDCANCEL), BM_CLICK, 0, 0);
        else
            job->failed = 1;
        // The next object sees the cancel; a failed job's dialog closes itself.
        for (int i = 0; i < 5 && job->engineState->progressWindow; ++i) {
            ::PostMessageA(dialog, WM_NULL, 0, 0);
            MSG msg;
            while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
        }
        EXPECT_NE(PrintProgressStep(job), 0);
        EXPECT_NE(PrintUpdateProgress(job), 0);
        EXPECT_EQ(job->failed, 1);
        EXPECT_EQ(job->engineState->progressWindow, nullptr);
        EXPECT_FALSE(::IsWindow(dialog));
        job->failed = 0;  // let the rest of the document out to read it
        PsPrintf(job, "showpage\r\n");
        ::EndDoc(dc);
        // The context is detached before its device context is deleted, and the job's pointer to
        // it is cleared below so that TearDown does not meet it.
        CGIDetachDC(ctx);
        ::DeleteDC(dc);
        job->output = nullptr;
        std::string text = colourtest::ReadFile(out);
        // If the output file is empty, the text is looked for in the spool folder, under the job
        // number padded to five digits: job 7 is 00007.SPL.
        if (text.empty()) {
            char spool[MAX_PATH];
            ::GetSystemDirectoryA(spool, MAX_PATH);
            char name[32];
            wsprintfA(name, "\\spool\\printers\\%05d.SPL", jobId);
            text = colourtest::ReadFile(std::string(spool) + name);
        }
        // Without this check an empty text would pass the "failed" case, which expects no trailer.
        ASSERT_FALSE(text.empty());
        size_t count = 0;
        for (size_t at = text.find("%%Job cancelled"); at != std::string::npos; at = text.find("%%Job cancelled", at + 1))
            ++count;
        EXPECT_EQ(count, static_cast<size_t>(c.trailers));
        if (c.trailers) {
            // The closing bracket shows that the open string was ended before the trailer.
            EXPECT_NE(text.find("(open)\r\n%%Job cancelled\r\nquit\r\n"), std::string::npos);
        }
    }
}

// Returning TRUE keeps the enumeration going, so all top-level windows of the thread are looked
// at.
BOOL CALLBACK CountVisible(HWND window, LPARAM count) {
    if (::IsWindowVisible(window)) ++*reinterpret_cast<int *>(count);
    return TRUE;
}

// With a progressProc set, opening succeeds but creates no window, and each step calls the
// callback even when the percentage has not changed.
TEST_F(Progress, CallbackGetsEveryPercentage) {
    job->handle->progressProc = RecordPercent;
    job->flags = (job->flags & ~PRINT_OUTPUT_MASK) | PRINT_OUTPUT_GDI;
    ASSERT_EQ(PrintProgressOpen(nullptr, job), 1);
    EXPECT_EQ(job->engineState->progressWindow, nullptr);
    int visible = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), CountVisible, reinterpret_cast<LPARAM>(&visible));
    EXPECT_EQ(visible, 0);

    std::vector<int> want;
    for (int i = 1; i <= 30; ++i) {
        ASSERT_EQ(PrintProgressStep(job), 0);
        // Whole-number division as in the dialog: step 1 gives 2, step 2 gives 5, step 3 gives 7
        // and step 30 gives 75.
        want.push_back(i * 100 / 40);
    }
    // The PostScript output's count: objects drawn since the last look.
    UdxSetObjectCount(front, 10);
    ASSERT_EQ(PrintUpdateProgress(job), 0);
    want.push_back(100);
    // The count is compared with the last one seen, so nothing is added, yet the callback is still
    // called.
    ASSERT_EQ(PrintUpdateProgress(job), 0);  // unchanged count, the same percentage again
    want.push_back(100);
    EXPECT_EQ(g_percents, want);

    // Displays and previews do not count; application banding stops at 99.
    for (int type : {1, 20}) {
        UdxFront other(new TypedDevice(type));
        job->outputContext = &other;
        g_percents.clear();
        EXPECT_EQ(PrintProgressStep(job), 0);
        EXPECT_TRUE(g_percents.empty()) << type;
        // The local front ends with this round of the loop, so the job must get its own back
        // first.
        job->outputContext = front;
    }
    // All 40 steps are done, so the percentage would be 100; with application banding it is held
    // at 99.
    job->deviceCaps |= PRINT_DEVCAPS_APP_BANDING;
    g_percents.clear();
    g_cancelAt = 99;
    EXPECT_NE(PrintProgressStep(job), 0);  // the callback's answer cancels
    EXPECT_EQ(g_percents, std::vector<int>{99});
}

// Each total starts from the 40 objects of the two pages. Four plates multiply it only in a
// separations job (160), a repeated page by 2 rows times 3 columns (240), and five tiles by 5
// (200). Three copies give 120, unless the device makes the copies itself, which leaves 40.
TEST_F(Progress, TotalsCountPlatesRepeatsCopiesAndTiles) {
    job->progressTexts = PrintProgressTextsNew();
    PrintProgressTexts *t = static_cast<PrintProgressTexts *>(job->progressTexts);
    struct Case {
        uint32_t mode, flags, deviceCaps;
        int plates, repeat, copies, hooked, tiles;
        int32_t total;
    } cases[] = {
        {PRINT_OUTPUT_PS_STREAM, 0, 0, 4, 0, 1, 2, 1, 40},
        {PRINT_OUTPUT_PS_PRINTER, 0, 0, 4, 0, 1, 2, 1, 40 + 98},
        {PRINT_OUTPUT_PS_STREAM, PRINT_FLAG_SEPARATIONS, 0, 4, 0, 1, 0, 1, 160},
        {PRINT_OUTPUT_PS_STREAM, 0, 0, 1, 1, 1, 0, 1, 40 * 6},
        {PRINT_OUTPUT_GDI, 0, 0, 1, 0, 3, 0, 1, 120},
        {PRINT_OUTPUT_GDI, 0, PRINT_DEVCAPS_COPIES, 1, 0, 3, 0, 1, 40},
        {PRINT_OUTPUT_PS_STREAM, 0, 0, 1, 0, 1, 0, 5, 200},
    };
    // Rows and columns stay the same for all cases, so they must count only where repeatPage is
    // set.
    job->rows = 2;
    job->columns = 3;
    for (const Case &c : cases) {
        job->flags = (job->flags & ~(PRINT_OUTPUT_MASK | PRINT_FLAG_SEPARATIONS)) | c.mode | c.flags;
        job->deviceCaps = c.deviceCaps;
        job->plateCount = c.plates;
        job->repeatPage = c.repeat;
        job->copies = c.copies;
        job->hookedObjectCount = c.hooked;
        job->tileCount = c.tiles;
        // The tiling bit goes with the tile count, so a single tile is tested with tiling off.
        job->printOptions = c.tiles > 1 ? 1u << 5 : 0;
        // A leftover count shows that the totals start again from 0.
        t->done = 7;
        PrintProgressTotals(job);
        PrintProgressTiles(job);
        // The total is read after both calls, since the tiles have their part in it too.
        EXPECT_EQ(t->total, c.total) << c.mode << " " << c.flags << " " << c.copies << " " << c.tiles;
        EXPECT_EQ(t->done, 0);
        EXPECT_EQ(t->shownPlate, 999);
    }
}

// The copy must have a block of its own with the same contents. Both records are freed below, and
// a shared block would be freed twice.
TEST(ProgressTexts, CopiedWithTheRecord) {
    PrintJobRecord *r = PrintJobRecordNew();
    r->progressTexts = PrintProgressTextsNew();
    ASSERT_NE(r->progressTexts, nullptr);
    static_cast<PrintProgressTexts *>(r->progressTexts)->total = 1234;
    PrintJobRecord *copy = PrintJobRecordClone(r);
    ASSERT_NE(copy, nullptr);
    ASSERT_NE(copy->progressTexts, nullptr);
    EXPECT_NE(copy->progressTexts, r->progressTexts);
    EXPECT_EQ(static_cast<PrintProgressTexts *>(copy->progressTexts)->total, 1234);
    PrintJobRecordFree(copy);
    PrintJobRecordFree(r);
}

}  // namespace
