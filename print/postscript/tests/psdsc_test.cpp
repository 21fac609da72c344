// The structuring-comments rewrite: a pass-through job printed to a file on the stand-in
// printer (Wine's PostScript driver) with the rewrite on, the same job without it, and
// hand-made driver files as tables. psdsc_check.py then reads the documents with its own
// DSC reader, psselect and Ghostscript.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/base.h"
#include "testsupport/colourenv.h"
#include "testsupport/msgboxes.h"
#include "print/job/job.h"
#include "ui/print/printrouter.h"
#include "print/postscript/psdsc.h"
#include "print/postscript/pslists.h"
#include "print/postscript/pspath.h"
#include "print/postscript/psstate.h"
#include "print/postscript/pswriter.h"
#include "testsupport/standinprinter.h"
#include "testsupport/testfiles.h"

namespace {

const char kPrinter[] = "Norva DSC Stand-in";
// Job coordinates count 254000 units to the inch, so PS_POINTS_PER_UNIT turns one kInch into 72
// points.
constexpr int32_t kInch = 254000;

std::string WorkDir() {
    char dir[MAX_PATH];
    ::GetCurrentDirectoryA(sizeof dir, dir);
    return dir;
}
std::string WorkPath(const std::string &name) { return WorkDir() + "\\" + name; }

// The buffer is zeroed first, so a call that writes nothing yields an empty path rather than stray
// bytes. Rewrite puts its settings in the file returned here.
std::string PrnIni() {
    char path[MAX_PATH] = {};
    CfgGetPrnIniPath(path, sizeof path);
    return path;
}

// The configuration, resource library and printer are static: they are built once for the suite
// and shared by its tests. The message box recorder is an ordinary member, so each test starts
// with a fresh one and sees only the boxes of its own run.
class Dsc : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        config = new colourtest::ColourConfig();
        resources = new testfiles::ResourceLibrary();
        printer = new testsupport::StandInPrinter(kPrinter, WorkPath("port.prn"));
        // The prolog comes from the source tree that NORVA_SOURCE_DIR names, so the variable must
        // be set before the suite runs. It is copied into the data folder of the test
        // configuration, which is why config has to be created before this point.
        const char *source = std::getenv("NORVA_SOURCE_DIR");
        const std::string prolog = colourtest::ReadFile(std::string(source) + "\\print\\postscript\\data\\NVPSPROL.PS");
        colourtest::WriteFile(config->data() + "\\NVPSPROL.PS", prolog.data(), prolog.size());
        MemInit();
    }
    static void TearDownTestSuite() {
        // Taken down in the reverse order of SetUpTestSuite, because each later step was set up
        // while the earlier ones were in place.
        MemTerm();
        delete printer;
        delete resources;
        delete config;
    }
    void SetUp() override {
        ASSERT_TRUE(resources->loaded());
        Rewrite(false);
    }
    // The setting lives in a file and outlasts the test object, so it is switched off on both
    // sides of a test; a test that ends early with it on does not affect the next one.
    void TearDown() override { Rewrite(false); }

    // The section and key names are read from the resource library, so it must be loaded before
    // this runs; SetUp asserts that first. The text holds one section with one key, set to 1 for
    // on and 0 for off.
    static void Rewrite(bool on) {
        const std::string text = "[" + resources->String(PRINT_SETTINGS_SECTION) + "]\r\n" +
                                 resources->String(PRINT_SETTING_REWRITE_DSC) + "=" + (on ? "1" : "0") + "\r\n";
        colourtest::WriteFile(PrnIni(), text.data(), text.size());
    }

    /* A job record for the file `name` of the working folder with the given fonts as
       (face name, DSC status) and page count. */
    static PrintJobRecord *FileJob(const char *name, const std::vector<std::pair<const char *, int>> &fonts,
                                   int pages) {
        PrintJobRecord *r = PrintJobRecordNew();
        lstrcpyA(r->outputDirectory, WorkDir().c_str());
        lstrcpyA(r->outputFile, name);
        r->pageCounter = pages;
        // A zeroed state with just a font list is enough here: these jobs are never printed, they
        // only lend PsRewriteDsc a file name, a page count and fonts.
        r->engineState = static_cast<PsJobState *>(std::calloc(1, sizeof(PsJobState)));
        PsJobState *s = r->engineState;
        s->fontList = PsResListNewFonts();
        PsFontList *list = static_cast<PsFontList *>(MemLock(s->fontList, 0));
        for (const auto &font : fonts) {
            // Entries keep the order of the vector, which lets Status find a font by its index.
            // The slot is cleared first so that fields not set here are zero, and a face name too
            // long for its field is cut but still terminated.
            PsFontEntry &entry = list->entries[list->count++];
            std::memset(&entry, 0, sizeof entry);
            lstrcpynA(entry.faceName, font.first, sizeof entry.faceName);
            entry.dscStatus = font.second;
        }
        return r;
    }
    // Read after PsRewriteDsc to see what it recorded in the job's own list; the index is the
    // font's place in the vector given to FileJob.
    static int Status(PrintJobRecord *r, int index) {
        const PsFontList *list = static_cast<const PsFontList *>(MemLock(r->engineState->fontList, 0));
        return list->entries[index].dscStatus;
    }

    static testsupport::StandInPrinter *printer;
    static colourtest::ColourConfig *config;
    static testfiles::ResourceLibrary *resources;
    testsupport::MessageBoxRecorder boxes;
};
testsupport::StandInPrinter *Dsc::printer = nullptr;
colourtest::ColourConfig *Dsc::config = nullptr;
testfiles::ResourceLibrary *Dsc::resources = nullptr;

std::string PrintedText(const std::string &name) {
    return testsupport::PrintedOrSpooledText(WorkPath(name));
}

/* A black square of the given side centred at (x, y) in sheet coordinates. */
void Square(PrintJobRecord *r, int32_t x, int32_t y, int32_t side) {
    POINT points[5];
    uint8_t nodes[5];
    // The order is left, top, right, bottom with y growing upwards. A side of 127000 centred at
    // (0, 0) gives -63500, 63500, 63500, -63500, a square of half an inch.
    const WorldRect square = {x - side / 2, y + side / 2, x + side / 2, y - side / 2};
    PsMakeRectPath(points, nodes, &square);
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_UNIFORM;
    fill.uniform.color.model = CLR_CMYK_PERCENT;
    fill.uniform.color.comp[3] = 100;
    PsDrawPath(r, 5, points, nodes, &fill, nullptr, &square);
}

/* Two sheets through the stand-in printer's pass-through into the file `name`, the
   square of the second sheet an inch higher; the text printed. */
std::string PrintTwoSheets(const char *name) {
    PrintJobRecord *r = PrintJobRecordNew();
    lstrcpyA(r->deviceString, kPrinter);
    // The device string has to be split into its parts before the capabilities are read, since the
    // record names the printer only through that string.
    PrintSplitDeviceString(r);
    EXPECT_EQ(PrintReadCapabilities(r, 0, 1), 1);
    // The old output kind is cleared before the new one is set, because the kind is a masked field
    // and not a single flag. With this kind WriteChunk takes its pass-through branch instead of
    // writing to a stream.
    r->flags = (r->flags & ~PRINT_OUTPUT_MASK) | PRINT_OUTPUT_PS_PRINTER | PRINT_FLAG_TO_FILE;
    lstrcpyA(r->outputDirectory, WorkDir().c_str());
    lstrcpyA(r->outputFile, name);
    ::DeleteFileA(WorkPath(name).c_str());
    // The zeroed state leaves capture null, so PsWriteBytes sends text straight to the output
    // until a collecting scope sets it.
    r->engineState = static_cast<PsJobState *>(std::calloc(1, sizeof(PsJobState)));
    PsJobState *s = r->engineState;
    s->colourList = PsResListNewColours();
    ClrColor black = {};
    black.model = CLR_CMYK_PERCENT;
    black.paletteType = 5;
    black.comp[3] = 100;
    int allProcess = 0;
    PsResListAddColour(s->colourList, &black, nullptr, &allProcess);
    PsColourList *colours = static_cast<PsColourList *>(MemLock(s->colourList, 0));
    // The flag is set on whatever entries the call above produced, so the test does not depend on
    // how many a single black makes.
    for (int i = 0; i < colours->count; ++i) colours->entries[i].flags |= PS_COLOUR_PRINTED;
    s->fontList = PsResListNewFonts();
    // Two inches square around the origin. PsToPointsX adds the right edge and PsToPointsY the
    // top, so at scale 1 the origin lands at (72, 72) points, and the second sheet's centre, one
    // inch up, at (72, 144).
    r->pageRect = {-kInch, kInch, kInch, -kInch};
    r->layoutKind = 1;
    // One row and one column put a single page on each sheet, hence the one PrintBeginPage with
    // index 0 per sheet below.
    r->rows = r->columns = 1;
    r->copies = 1;
    lstrcpyA(r->documentName, "C:\\maps\\atlas.nvm");
    lstrcpyA(r->title, "Atlas");
    PrintPosition *position = static_cast<PrintPosition *>(std::calloc(1, sizeof(PrintPosition)));
    position->index = PRINT_POSITION_PAGE_MARKS;
    position->cell = r->pageRect;
    r->position = position;
    EXPECT_EQ(PrintStartDoc(nullptr, r), 1);
    for (int sheet = 0; sheet < 2; ++sheet) {
        EXPECT_EQ(PrintBeginSheet(r), 1);
        EXPECT_EQ(PrintBeginPage(r, 0), 1);
        WorldRect band = {};
        int more = 1;
        // The square is drawn again for each band, as a band is just a part of the page. When more
        // comes back 0 the loop ends without calling PrintBandDone.
        do {
            EXPECT_EQ(PrintNextBand(r, &more, &band), 1);
            Square(r, 0, sheet * kInch, kInch / 2);
        } while (more && PrintBandDone(r));
        PsPrintf(r, "@gs showpage @gr\r\n");
        EXPECT_EQ(PrintEndPage(r), 1);
        EXPECT_EQ(PrintEndSheet(r, sheet), 1);
    }
    EXPECT_EQ(PrintEndDoc(r), 1);
    std::string text = PrintedText(name);
    // The rewrite drops this marker, so finding it means the file has not been through the pass
    // yet.
    if (text.find("%%NorvaEndPages") != std::string::npos) {
        // The spooler's copy came after the document end: rewrite it as the end would.
        EXPECT_EQ(PsRewriteDsc(r), 1);
        // PsRewriteDsc changes the file and not the string read before, so the text has to be read
        // again.
        text = colourtest::ReadFile(WorkPath(name));
    }
    // Freed only now because the late rewrite above still needs the job's file name and lists.
    PrintJobRecordFree(r);
    return text;
}

// Matches do not overlap: the search goes on behind the last one, so "aa" is found twice in
// "aaaa". The text looked for must not be empty, or the search would never move on.
size_t Count(const std::string &text, const std::string &what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + what.size())) ++n;
    return n;
}

/* ---- Hand-made driver files: the driver's header, prolog, setup and first page setup
   around the engine's setup, pages and trailer. ---- */

const char kHeader[] =
    "%!PS-Adobe-3.0\r\n%%Title: map\r\n%%Requirements: None\r\n%%LanguageLevel: 1\r\n%%Pages: 3\r\n"
    "%%EndComments\r\n";
// The driver opens its own first page here, although the engine's pages bring their own "%%Page: 1
// 1". In kSetupOut the driver's page comment is gone and its page setup line has moved up into the
// document setup.
const char kDriverSetup[] =
    "%%BeginProlog\r\n/drv 1 def\r\n%%EndProlog\r\n%%BeginSetup\r\n/setup 1 def\r\n%%EndSetup\r\n"
    "%%Page: 1 1\r\n%%BeginPageSetup\r\n/pagesetup 1 def\r\n%%EndPageSetup\r\n";
// Three forms that the rewrite has to change: the old BeginFont pair becomes a font resource, the
// resource of kind file becomes a procset, and the BeginDocument wrapper with its blank line
// disappears.
const char kEngineSetup[] =
    "%%BeginDocument: NorvaSetup\r\n%%BeginFont: Times-Roman\r\n/Times-Roman findfont pop\r\n%%EndFont\r\n"
    "%%BeginResource: file NorvaDict 6.0 0\r\n/NorvaDict 10 dict def\r\n%%EndResource\r\n"
    "%%BeginResource: font Helvetica\r\n%%EndResource\r\n%%EndDocument\r\n\r\n";
const char kPages[] = "%%Page: 1 1\r\nshowpage\r\n%%Page: 2 2\r\nshowpage\r\n%%Page: 3 3\r\nshowpage\r\n";
// Divides the engine's pages from whatever the driver adds behind them. It does not appear in the
// wanted output.
const char kEndPages[] = "%%NorvaEndPages\r\n";

// Compared with kHeader, the requirements line is gone, the language level follows the job's
// option instead of the driver's 1, and the page count is put off to the trailer.
const char kHeaderOut[] = "%!PS-Adobe-3.0\r\n%%Title: map\r\n%%LanguageLevel: 2\r\n%%Pages: (atend)\r\n%%EndComments\r\n";
const char kSetupOut[] =
    "%%BeginProlog\r\n/drv 1 def\r\n%%EndProlog\r\n%%BeginSetup\r\n/setup 1 def\r\n/pagesetup 1 def\r\n"
    "%%BeginResource: font Times-Roman\r\n/Times-Roman findfont pop\r\n%%EndResource\r\n"
    "%%BeginResource: procset NorvaDict 6.0 0\r\n/NorvaDict 10 dict def\r\n%%EndResource\r\n"
    "%%BeginResource: font Helvetica\r\n%%EndResource\r\n%%EndSetup\r\n";
// Built from the job and the setup together: 3 is the job's page count, the supplied names are
// those found in kEngineSetup, and Courier, which is in the font list but not in the setup, is
// listed as needed.
const char kComments[] =
    "%%Pages: 3\r\n%%DocumentSuppliedResources: procset NorvaDict 6.0 0\r\n%%+ font Times-Roman\r\n"
    "%%+ font Helvetica\r\n%%DocumentNeededResources: font Courier\r\n";

// Each line takes width + 4 bytes with its "% " and CR LF, so Padding(200, 60) is 12800 bytes. The
// letter changes from line to line, so a lost or swapped line shows up in the comparison.
std::string Padding(int lines, int width) {
    std::string text;
    for (int i = 0; i < lines; ++i) text += "% " + std::string(static_cast<size_t>(width), static_cast<char>('a' + i % 26)) + "\r\n";
    return text;
}

}  // namespace

// The engine's document printed through the driver into a file comes out as one
// document; psdsc_check.py compares its pictures with the same job printed without the
// rewrite and reads its structure.
TEST_F(Dsc, PrintedJobBecomesOneDocument) {
    ASSERT_TRUE(printer->ok()) << printer->error();
    const std::string plain = PrintTwoSheets("plain.ps");
    ASSERT_FALSE(plain.empty());
    // Switched on only after the plain job is done; SetUp had left it off. Both files stay in the
    // folder for the script to compare.
    Rewrite(true);
    const std::string text = PrintTwoSheets("rewritten.ps");
    ASSERT_FALSE(text.empty());
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(text.find("%%NorvaEndPages"), std::string::npos);
    EXPECT_EQ(Count(text, "%%Pages: (atend)"), 1u);
    EXPECT_EQ(Count(text, "%%Trailer"), 1u);
    EXPECT_EQ(Count(text, "%%EndSetup"), 1u);
    EXPECT_EQ(Count(text, "%%BeginDocument:"), 0u);
    // The font list of this job is empty, so no font is listed as supplied or needed and the end
    // mark follows the procset directly.
    EXPECT_NE(text.find("%%Pages: 2\r\n%%DocumentSuppliedResources: procset NorvaDict 6.0 0\r\n%%EOF\r\n"),
              std::string::npos);
    // "%%EOF" with CR LF is 7 bytes, so the last one must close the file. If there were none,
    // rfind would give npos and the difference would be one more than the size, which fails too.
    EXPECT_EQ(text.size() - text.rfind("%%EOF\r\n"), 7u);
}

TEST_F(Dsc, HandMadeDriverFiles) {
    struct Case {
        const char *name;
        bool level2;
        std::string source;
        std::string want;  /* empty: the rewrite fails and the file stays */
    };
    const std::string front = std::string(kHeader) + kDriverSetup + kEngineSetup;
    const std::string frontOut = std::string(kHeaderOut) + kSetupOut;
    const std::string longPages = kPages + Padding(120, 300);  // pieces of 255 across block ends
    const std::string longTrailer = Padding(200, 60);          // far past one 9216-byte block
    // The first eight cases vary what the driver puts behind the pages: its own resource and page
    // comments are replaced, two trailers are merged into one, and a missing trailer or end mark
    // is supplied. The last three must be refused: an overlong header, no engine setup, and no
    // marker after the pages.
    const Case cases[] = {
        {"windows", true,
         front + kPages + kEndPages +
             "%%Trailer\r\n@EndSysNorvaDict\r\nend\r\n%%DocumentSuppliedResources: procset NorvaDict\r\n"
             "%%+ font Times-Roman\r\n%%PageTrailer\r\n%%Pages: 3\r\n%%EOF\r\n",
         frontOut + kPages + "%%Trailer\r\n@EndSysNorvaDict\r\nend\r\n" + kComments + "%%EOF\r\n"},
        {"level1", false, front + kPages + kEndPages + "%%Trailer\r\n%%EOF\r\n",
         std::string(kHeaderOut).replace(std::string(kHeaderOut).find("2\r\n"), 1, "1") + kSetupOut + kPages +
             "%%Trailer\r\n" + kComments + "%%EOF\r\n"},
        {"twotrailers", true,
         front + kPages + kEndPages + "%%Trailer\r\nA\r\n%%EOF\r\n%%Trailer\r\n%%Pages: 3\r\nB\r\n%%EOF\r\n",
         frontOut + kPages + "%%Trailer\r\nA\r\nB\r\n" + kComments + "%%EOF\r\n"},
        {"eofnoend", true, front + kPages + kEndPages + "%%Trailer\r\nend\r\n%%EOF",
         frontOut + kPages + "%%Trailer\r\nend\r\n" + kComments + "%%EOF"},
        {"noeof", true, front + kPages + kEndPages + "%%Trailer\r\nend",
         frontOut + kPages + "%%Trailer\r\nend\r\n" + kComments + "%%EOF\r\n"},
        {"notrailer", true, front + kPages + kEndPages, frontOut + kPages + "%%Trailer\r\n" + kComments + "%%EOF\r\n"},
        {"longtrailer", true, front + kPages + kEndPages + "%%Trailer\r\n" + longTrailer + "%%EOF\r\n",
         frontOut + kPages + "%%Trailer\r\n" + longTrailer + kComments + "%%EOF\r\n"},
        {"longpages", true, front + longPages + kEndPages + "%%Trailer\r\n%%EOF\r\n",
         frontOut + longPages + "%%Trailer\r\n" + kComments + "%%EOF\r\n"},
        {"longheader", true, "%!PS-Adobe-3.0\r\n" + Padding(20, 60) + "%%EndComments\r\n" + kDriverSetup + kEngineSetup +
                                 kPages + kEndPages + "%%EOF\r\n", ""},
        {"nosetupend", true, std::string(kHeader) + kDriverSetup + kPages + kEndPages + "%%EOF\r\n", ""},
        {"nopagesend", true, front + kPages + "%%Trailer\r\n%%EOF\r\n", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The prefix tells files that must stay as they were from those that are rewritten.
        const std::string name = std::string(c.want.empty() ? "kept_" : "hand_") + c.name + ".ps";
        colourtest::WriteFile(WorkPath(name), c.source.data(), c.source.size());
        // Courier is given twice, as two sizes of a face would be, and must still be listed once.
        // Status 1 marks it as needed; the two fonts with status 0 are found in the setup.
        PrintJobRecord *r = FileJob(name.c_str(), {{"Times-Roman", 0}, {"Helvetica", 0}, {"Courier", 1}, {"Courier", 1}}, 3);
        // This bit asks for language level 2. Without it the header must say 1, as the level1 case
        // expects.
        if (c.level2) r->outputOptions |= 1u << 11;
        EXPECT_EQ(PsRewriteDsc(r), c.want.empty() ? 0 : 1);
        const std::string got = colourtest::ReadFile(WorkPath(name));
        EXPECT_EQ(got, c.want.empty() ? c.source : c.want);
        if (!c.want.empty()) {
            // Finding a font in the setup raises its status from 0 to 2, so the job's list agrees
            // with the supplied resources in the trailer.
            EXPECT_EQ(Status(r, 0), 2);
            EXPECT_EQ(Status(r, 1), 2);
        }
        PrintJobRecordFree(r);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

// Whatever fails after the passes started, the printed file stays whole and nothing of
// the attempt is left beside it.
TEST_F(Dsc, FailuresLeaveThePrintedFile) {
    const std::string source = std::string(kHeader) + kDriverSetup + kEngineSetup + kPages + kEndPages + "%%EOF\r\n";
    // Counts files named like the temporary ones of the rewrite in the working folder. A search
    // that finds nothing returns an invalid handle, which counts as 0.
    auto leftovers = [] {
        WIN32_FIND_DATAA found;
        HANDLE find = ::FindFirstFileA(WorkPath("dsc*.tmp").c_str(), &found);
        if (find == INVALID_HANDLE_VALUE) return 0;
        int n = 0;
        do ++n;
        while (::FindNextFileA(find, &found));
        ::FindClose(find);
        return n;
    };
    const char *steps[] = {"temporary file full", "file held open"};
    for (const char *step : steps) {
        SCOPED_TRACE(step);
        colourtest::WriteFile(WorkPath("held.ps"), source.data(), source.size());
        PrintJobRecord *r = FileJob("held.ps", {}, 3);
        HANDLE held = INVALID_HANDLE_VALUE;
        ASSERT_TRUE(BlkStoreInit());
        // Compares pointers, not text. This works because step is copied from the same array.
        if (step == steps[0]) {
            // The limit is set in each directory of the store, so the temporary file cannot move
            // on to another one with room. The store must be initialised before its directories
            // can be counted.
            for (int i = 0; i < BlkGetDirectoryCount(); ++i) BlkSetWriteLimitForTest(i, 100);
        } else {
            // The handle shares reading only: the rewrite can still read the file, but nobody can
            // write, replace or delete it while the handle is open.
            held = ::CreateFileA(WorkPath("held.ps").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                                 nullptr);
            ASSERT_NE(held, INVALID_HANDLE_VALUE);
        }
        EXPECT_EQ(PsRewriteDsc(r), 0);
        // Lifted after both steps, before the store is closed, so the limit does not reach the
        // next step or the last rewrite.
        BlkSetWriteLimitForTest(-1, -1);
        BlkStoreTerm();
        // Must be closed before the next use of the file, or the rewrite at the end would meet the
        // same obstacle.
        if (held != INVALID_HANDLE_VALUE) ::CloseHandle(held);
        EXPECT_EQ(colourtest::ReadFile(WorkPath("held.ps")), source);
        EXPECT_EQ(leftovers(), 0);
        PrintJobRecordFree(r);
    }
    // Without the obstacles the same file is rewritten.
    PrintJobRecord *r = FileJob("held.ps", {}, 3);
    // Shows that the refusals above came from the obstacles and not from the file itself.
    EXPECT_EQ(PsRewriteDsc(r), 1);
    EXPECT_NE(colourtest::ReadFile(WorkPath("held.ps")), source);
    PrintJobRecordFree(r);
}
