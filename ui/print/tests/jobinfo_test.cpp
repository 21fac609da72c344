// The job information: the text file of a GDI job with separations (its golden is built
// by jobinfo_check.py from the resource scripts and the settings this test leaves in
// jobinfo_*.ini), the sections by printer kind, the current directory on every path, and
// a long separations section printed on a stand-in printer (two pages, page.ps).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/colourenv.h"
#include "graphics/colour/colour.h"
#include "print/job/job.h"
#include "ui/print/dialogs/jobinfotext.h"
#include "base/base.h"
#include "testsupport/msgboxes.h"
#include "ui/print/dialogs/printjobui.h"
#include "print/postscript/postscript.h"
#include "testsupport/standinprinter.h"

namespace {

const char kPrinter[] = "Norva Stand-in Job Info";

// If the call fails, the zeroed buffer makes this an empty string. sizeof gives the length in
// characters because this is the ANSI call.
std::string CurrentDir() {
    char dir[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof dir, dir);
    return dir;
}

// The result is absolute, so it still names the same file if the code under test changes the
// current directory.
std::string WorkPath(const std::string &name) { return CurrentDir() + "\\" + name; }

ClrColor Cmyk(int c, int m, int y, int k) { return colourtest::Make(CLR_CMYK_PERCENT, c, m, y, k); }

// Each test gets a new job record with a handle, printer names, engine state and options, changes
// what it needs and calls JobInfoRun or JobInfoBuild. The handle and the two name strings belong
// to the fixture, and the record only points at them.
class JobInfo : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config_.ok());
        // The program holds the memory system while it runs; the font manager's stop
        // would otherwise free every block.
        MemInit();
        job_ = PrintJobRecordNew();
        // calloc leaves every handle field the tests don't set at zero.
        handle_ = static_cast<PrintJob *>(std::calloc(1, sizeof(PrintJob)));
        handle_->unitKind = UNIT_MILLIMETRE;
        job_->handle = handle_;
        std::strcpy(job_->title, "Coastal survey");
        // Left, top, right, bottom with y growing upwards, in units of 10000 to the millimetre.
        // The width is 1100000 + 1000000 = 2100000 (210 mm) and the height 700000 + 800000 =
        // 1500000 (150 mm).
        job_->pageRect = {-1000000, 700000, 1100000, -800000};
        job_->paperWidth = 2159000;
        job_->paperHeight = 2794000;
        // The names live in members because the record keeps bare pointers into them. A later
        // assignment may move the characters, so the pointers must then be taken again.
        device_ = "Norva Job Info Nowhere";
        driver_ = "nowhere.drv";
        job_->deviceName = &device_[0];
        job_->driverName = &driver_[0];
        // Without the PostScript bit this is a GDI job, until a test sets the bit itself.
        job_->deviceCaps = 0;
        job_->engineState = static_cast<PsJobState *>(std::calloc(1, sizeof(PsJobState)));
        job_->engineState->colourList = PsResListNewColours();
        job_->jobInfoOptions = JobInfoOptionsNew(0);
    }
    // The pointers to fixture-owned memory are taken out of the record before it is freed, so that
    // its release cannot reach them. MemTerm comes last because the record's lists are blocks of
    // the memory system.
    void TearDown() override {
        job_->deviceName = job_->driverName = nullptr;
        job_->handle = nullptr;
        PrintJobRecordFree(job_);
        std::free(handle_);
        MemTerm();
    }
    /* Printed flags of the entries, in order. */
    void SetPrinted(std::initializer_list<int> printed) {
        PsColourList *list = static_cast<PsColourList *>(MemLock(job_->engineState->colourList, 0));
        int i = 0;
        // Whole flag words are replaced, not just the printed bit. The index is not compared with
        // the list's count, so a caller may not pass more values than there are entries.
        for (int p : printed) list->entries[i++].flags = p ? PS_COLOUR_PRINTED : 0u;
        MemUnlock(job_->engineState->colourList);
    }
    /* The settings the golden is built from. */
    void WriteInputs(const std::string &name, const std::string &textFile) {
        FILE *f = std::fopen(name.c_str(), "w");
        // A failed ASSERT leaves only this helper, so the calling test carries on without the
        // settings file.
        ASSERT_NE(f, nullptr);
        char profile[1024] = "";
        CmsGetProfileName(profile);
        // The settings are read from the job as it stands, so this must be called before the test
        // changes the job for its next run.
        const uint32_t p = job_->printOptions;
        std::fprintf(f, "file=%s\n", textFile.c_str());
        std::fprintf(f, "flags=%d\ndocument=%s\ntitle=%s\n", job_->jobInfoOptions->infoFlags, job_->documentName,
                     job_->title);
        std::fprintf(f, "unit=%s\nperunit=10000\n", UnitGetName(UNIT_MILLIMETRE, 1));
        // The height is top minus bottom because y grows upwards in the page rectangle.
        std::fprintf(f, "pagewidth=%d\npageheight=%d\n", job_->pageRect.right - job_->pageRect.left,
                     job_->pageRect.top - job_->pageRect.bottom);
        std::fprintf(f, "paperwidth=%d\npaperheight=%d\n", job_->paperWidth, job_->paperHeight);
        std::fprintf(f, "device=%s\ndriver=%s\nprofile=%s\n", job_->deviceName, job_->driverName, profile);
        // Single bits are shifted down to 0 or 1. In the first run below, bit 6 is set and bit 10
        // is not, which gives negative=1 and mirror=0; the second run gives the opposite.
        std::fprintf(f, "separations=%d\nnegative=%d\nmirror=%d\n", (job_->flags >> 9) & 1, (p >> 6) & 1,
                     (p >> 10) & 1);
        std::fprintf(f, "flatness=%d\nautoflatness=%d\nspreading=%d\n", job_->flatness, (p >> 8) & 1, (p >> 13) & 1);
        std::fprintf(f, "spreadwidth=%d\nspreadtext=%d\nsteps=%d\n", job_->spreadWidth, job_->spreadTextAbove,
                     job_->fountainSteps);
        // Both bits of 0x30 must be set for stream=1; one of them alone gives 0.
        std::fprintf(f, "stream=%d\nfrequency=%d\n", (job_->flags & 0x30) == 0x30, job_->defaultScreen.frequency);
        std::fprintf(f, "clip=%d\nclipmargin=%d\n", job_->clipToCell, job_->clipMargin);
        // The marks are not written in bit order: 15, 19, 16, 17, 20, 21. The first run gives
        // 1,0,0,1,0,1 and the second 0,1,1,0,1,0, so each mark is seen both on and off.
        std::fprintf(f, "marks=%d,%d,%d,%d,%d,%d\ncopies=%d\n", (p >> 15) & 1, (p >> 19) & 1, (p >> 16) & 1,
                     (p >> 17) & 1, (p >> 20) & 1, (p >> 21) & 1, job_->copies);
        PsColourList *list = static_cast<PsColourList *>(MemLock(job_->engineState->colourList, 0));
        for (int32_t i = 0; i < list->count; ++i) {
            // Entries that are not printed get no plate line. With the flags 1, 0, 1, 1 the second
            // entry is left out and three lines remain.
            if (!(list->entries[i].flags & PS_COLOUR_PRINTED)) continue;
            char ink[64] = "";
            PsGetInkDisplayName(&list->entries[i].colour, ink);
            std::fprintf(f, "plate=%.6f,%.6f,%s\n", list->entries[i].angle, list->entries[i].frequency, ink);
        }
        MemUnlock(job_->engineState->colourList);
        std::fclose(f);
    }

    colourtest::ColourConfig config_;
    PrintJobRecord *job_ = nullptr;
    PrintJob *handle_ = nullptr;
    std::string device_, driver_;
};

}  // namespace

TEST_F(JobInfo, TextFilesForTheGolden) {
    // A: the file beside the output, named after the document.
    job_->jobInfoOptions->infoFlags = 0x01 | 0x02 | 0x04 | 0x08 | 0x10 | 0x40;
    // The text file takes the document's base name with a new extension, so this path gives
    // "Region survey.txt". The drive and folders are dropped in favour of the output directory set
    // next.
    lstrcpyA(job_->documentName, "Z:\\maps\\archive\\Region survey.nvm");
    lstrcpyA(job_->outputDirectory, (CurrentDir() + "\\").c_str());
    job_->flags |= PRINT_FLAG_SEPARATIONS | PRINT_FLAG_TO_FILE | PRINT_FLAG_STRIP_CTRL_D;
    job_->printOptions = (1u << 6) | (1u << 13) | (1u << 15) | (1u << 17) | (1u << 21);
    job_->flatness = 250;
    job_->spreadWidth = 3528;
    job_->spreadTextAbove = 254000;
    job_->fountainSteps = 96;
    job_->clipToCell = 1;
    job_->clipMargin = 25400;
    job_->copies = 2;
    job_->defaultScreen.frequency = 85;
    SetPrinted({1, 0, 1, 1});
    ::DeleteFileA("Region survey.txt");
    // Taken before the run, as the value the current directory must have again afterwards. The old
    // text file has just been deleted, so finding one later shows that this run wrote it.
    const std::string before = CurrentDir();
    EXPECT_EQ(JobInfoRun(job_), 1);
    EXPECT_EQ(CurrentDir(), before);
    EXPECT_EQ(GetFileAttributesA("Region survey.txt") != INVALID_FILE_ATTRIBUTES, true);
    WriteInputs("jobinfo_a.ini", "Region survey.txt");

    // B: a named file in a directory of its own; a document name of 259 characters makes
    // the first lines longer than a line holds; no separations, a screen of its own.
    CreateDirectoryA("jobinfo_b", nullptr);
    // The address of the option's pointer is passed, so the call can replace the string it holds.
    JobInfoOptionsSetText(&job_->jobInfoOptions->fileDirectory, WorkPath("jobinfo_b").c_str());
    JobInfoOptionsSetText(&job_->jobInfoOptions->textFileName, "info.txt");
    // The root has 3 characters and each step adds 5, so the loop passes 253 and stops at 258.
    // Cutting to 255 leaves "de" after the last backslash, and the extension brings the total to
    // 259.
    std::string longName = "Z:\\";
    while (longName.size() < 255) longName += "deep\\";
    longName.resize(255);
    longName += ".nvm";
    lstrcpynA(job_->documentName, longName.c_str(), sizeof job_->documentName);
    // lstrcpynA cuts silently at the buffer's size, so the length is checked to show that the
    // whole name fitted.
    ASSERT_EQ(std::strlen(job_->documentName), 259u);
    // Only these two flags are cleared. Output to a file stays on, and the flatness, spread, step
    // and copy values also carry over from the first run.
    job_->flags &= ~(PRINT_FLAG_SEPARATIONS | PRINT_FLAG_STRIP_CTRL_D);
    job_->printOptions = (1u << 8) | (1u << 10) | (1u << 13) | (1u << 16) | (1u << 19) | (1u << 20);
    job_->clipToCell = 0;
    job_->defaultScreen.frequency = 0;
    EXPECT_EQ(JobInfoRun(job_), 1);
    EXPECT_EQ(CurrentDir(), before);
    WriteInputs("jobinfo_b.ini", "jobinfo_b/info.txt");
}

TEST_F(JobInfo, CurrentDirectoryComesBackOnEveryPath) {
    job_->jobInfoOptions->infoFlags = 0x01 | 0x40;
    const std::string before = CurrentDir();
    // A null directory stands for the existing jobinfo_dir. The three cases are a folder that does
    // not exist, a file name with characters Windows forbids, and a success; the current directory
    // must be unchanged after each.
    struct Case {
        const char *directory, *name;
        int result;
    } cases[] = {
        {"Z:\\no\\such\\folder\\anywhere", "x.txt", 0},
        // The directory is there, the file cannot be made in it.
        {nullptr, "bad<name>.txt", 0},
        {nullptr, "fine.txt", 1},
    };
    // The result is ignored because the folder may be left from an earlier run.
    CreateDirectoryA("jobinfo_dir", nullptr);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::string dir = c.directory ? c.directory : WorkPath("jobinfo_dir");
        JobInfoOptionsSetText(&job_->jobInfoOptions->fileDirectory, dir.c_str());
        JobInfoOptionsSetText(&job_->jobInfoOptions->textFileName, c.name);
        EXPECT_EQ(JobInfoRun(job_), c.result);
        EXPECT_EQ(CurrentDir(), before);
    }
    // No name to derive from the document: nothing written.
    JobInfoOptionsSetText(&job_->jobInfoOptions->fileDirectory, nullptr);
    // The text file name still holds "fine.txt" from the last case, so the expected 0 shows that a
    // name without its directory is not enough here.
    lstrcpyA(job_->documentName, "untitled");
    EXPECT_EQ(JobInfoRun(job_), 0);
    // Without options nothing is done; no output asked gives 1.
    job_->jobInfoOptions->infoFlags = 0x01;
    EXPECT_EQ(JobInfoRun(job_), 1);
    JobInfoOptionsFree(job_->jobInfoOptions);
    // Cleared after the free so that neither the next call nor TearDown meets a dangling pointer.
    // JobInfoRun answers 0 here just as it does for a failed file.
    job_->jobInfoOptions = nullptr;
    EXPECT_EQ(JobInfoRun(job_), 0);
}

TEST_F(JobInfo, SectionsByPrinterKind) {
    // Two kind-1 fonts of one name, one of kind 2, a name list of two strings.
    PsJobState *state = job_->engineState;
    state->fontList = PsResListNewFonts();
    ASSERT_NE(state->fontList, 0);
    PsFontList *fonts = static_cast<PsFontList *>(MemLock(state->fontList, 0));
    // The entries are written straight into the block below, so there must be room for all three
    // first.
    ASSERT_GE(fonts->capacity, 3);
    const struct {
        const char *name;
        int kind;
    } entries[] = {{"Garamond-Bold", 1}, {"Garamond-Bold", 1}, {"Helvetica", 2}};
    for (const auto &e : entries) {
        PsFontEntry &f = fonts->entries[fonts->count++];
        std::memset(&f, 0, sizeof f);
        lstrcpyA(f.psName, e.name);
        // With -1 as the face, the section of used fonts stays empty in both cases below, although
        // the PostScript name is filled in.
        f.faceId = -1;
        f.flags = static_cast<uint32_t>(e.kind);
    }
    // The fonts pointer may not be used after this; later access goes through the handle.
    MemUnlock(state->fontList);
    state->nameList = PsResListNewNames();
    ASSERT_EQ(PsResListAddName(state->nameList, "Logo.eps"), 1);
    ASSERT_EQ(PsResListAddName(state->nameList, "Inset.eps"), 1);
    job_->jobInfoOptions->infoFlags = 0x3f;
    SetPrinted({1, 1, 1, 1});

    // Sections 0, 1 and 2 appear for both jobs. The PostScript job adds 4, 5 and 7, the GDI job
    // with separations adds 3 and 6.
    const struct {
        bool postScript, separations;
        std::vector<int> shown;
    } cases[] = {{true, false, {0, 1, 2, 4, 5, 7}}, {false, true, {0, 1, 2, 3, 6}}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.postScript);
        // Both fields are assigned whole, so nothing of the previous case remains.
        job_->deviceCaps = c.postScript ? PRINT_DEVCAPS_POSTSCRIPT : 0u;
        job_->flags = c.separations ? PRINT_FLAG_SEPARATIONS : 0u;
        std::vector<int> shown;
        for (int i = 0; i < JOBINFO_SECTION_COUNT; ++i)
            if (JobInfoSectionShown(job_, i)) shown.push_back(i);
        EXPECT_EQ(shown, c.shown);
        JobInfoText *text = JobInfoBuild(job_);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(text->sections[JOBINFO_SECTION_SETTINGS].lineCount, 24);
        const JobInfoSection &kind1 = text->sections[JOBINFO_SECTION_FONTS_KIND1];
        const JobInfoSection &names = text->sections[JOBINFO_SECTION_NAMES];
        if (c.postScript) {
            // The two equal kind-1 names must come out as one line. The count is asserted before
            // lines[0] is read.
            ASSERT_EQ(kind1.lineCount, 1);
            EXPECT_STREQ(kind1.lines[0], "Garamond-Bold");
            ASSERT_EQ(text->sections[JOBINFO_SECTION_FONTS_KIND2].lineCount, 1);
            ASSERT_EQ(names.lineCount, 2);
            EXPECT_STREQ(names.lines[1], "Inset.eps");
        } else {
            // The same fonts and names are still in the engine state, so the empty sections come
            // from the kind of job and not from missing data.
            EXPECT_EQ(kind1.lineCount, 0);
            EXPECT_EQ(names.lineCount, 0);
        }
        // Faces the font manager does not know add nothing.
        EXPECT_EQ(text->sections[JOBINFO_SECTION_FONTS_USED].lineCount, 0);
        // All four plates are marked printed, which gives four lines with separations and none
        // without.
        EXPECT_EQ(text->sections[JOBINFO_SECTION_SEPARATIONS].lineCount, c.separations ? 4 : 0);
        JobInfoFree(text);
    }
    PsResListFreeNames(state->nameList);
    // The handles are zeroed after their blocks are freed, so that TearDown does not find released
    // handles in the engine state.
    state->nameList = 0;
    MemFree(state->fontList);
    state->fontList = 0;
}

TEST_F(JobInfo, LongSectionPrintsOnTwoPagesWithTheHeading) {
    testsupport::StandInPrinter printer(kPrinter, WorkPath("port.prn"));
    ASSERT_TRUE(printer.ok()) << printer.error();
    device_ = kPrinter;
    driver_ = "winspool";
    // The assignments above may have moved the strings, so the pointers set in SetUp are replaced.
    job_->deviceName = &device_[0];
    job_->driverName = &driver_[0];
    // A hundred printed plates make the separations section run over a Letter page.
    MemHandle colours = PsResListGrowColours(job_->engineState->colourList, 110);
    ASSERT_NE(colours, 0);
    // Growing returns a handle that need not be the old one, so it is stored back before the list
    // is locked.
    job_->engineState->colourList = colours;
    PsColourList *list = static_cast<PsColourList *>(MemLock(colours, 0));
    for (int i = 0; i < 100; ++i) {
        PsColourEntry &e = list->entries[list->count++];
        // The remainder keeps cyan within 0 to 89 percent. From i = 90 the colours repeat, but
        // angle and frequency still differ.
        e.colour = Cmyk(i % 90, 10, 20, 0);
        e.angle = i;
        e.frequency = 100 + i;
        e.flags = PS_COLOUR_PRINTED;
        // Each added entry raises count and lowers free by one, so the two stay in step with the
        // block's size.
        --list->free;
    }
    MemUnlock(colours);
    job_->flags |= PRINT_FLAG_SEPARATIONS;
    lstrcpyA(job_->documentName, "Z:\\maps\\Harbour plates.nvm");
    job_->jobInfoOptions->infoFlags = 0x01 | 0x08 | 0x80;
    const std::string out = WorkPath("page.ps");
    ::DeleteFileA(out.c_str());
    JobInfoOptionsSetText(&job_->jobInfoOptions->pageOutputFile, out.c_str());
    const std::string before = CurrentDir();
    // The recorder must exist before the run to catch its message boxes; any it holds afterwards
    // is reported as a failure with its text.
    testsupport::MessageBoxRecorder boxes;
    EXPECT_EQ(JobInfoRun(job_), 1);
    for (const auto &box : boxes.boxes()) ADD_FAILURE() << box.text;
    EXPECT_EQ(CurrentDir(), before);
    const std::string ps = testsupport::PrintedOrSpooledText(out);
    size_t pages = 0;
    // The colon and space keep the "%%Pages:" comment from being counted. Each search starts one
    // character after the last hit, so the loop moves forward and ends.
    for (size_t at = ps.find("%%Page: "); at != std::string::npos; at = ps.find("%%Page: ", at + 1)) ++pages;
    EXPECT_EQ(pages, 2u);
}
