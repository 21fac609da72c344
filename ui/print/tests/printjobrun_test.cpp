// The print job driver end to end through PrintJobRun: a stream job of three CMYK pages
// two to a sheet, with and without separations (rendered and compared by
// printjobrun_check.py), the same job on the stand-in printer in output modes 1 and 0,
// dashed outlines through the GDI printer driver (measured against the view's by the
// check), the refusal of a handle that claims a prepared record it does not have, and manual
// duplex printing with the stand-in set-up program on a printer without duplex.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "base/base.h"
#include "testsupport/msgboxes.h"
#include "ui/print/printduplex.h"
#include "ui/print/printjobdrv.h"
#include "ui/print/printjobrun.h"
#include "print/job/job.h"
#include "testsupport/psjobtest.h"
#include "resources/resource.h"
#include "testsupport/standinprinter.h"
#include "testsupport/surface.h"
#include "drawing/drawing.h"
#include "drawing/drivers/display/display.h"
#include "graphics/fonts/fonts.h"
#include "testsupport/fmtestenv.h"
#include "graphics/geometry/geometry.h"
#include "graphics/cgi/cgi.h"

using namespace pstest;

namespace {

const char kPrinter[] = "Norva Stand-in Job";
const char kDuplexPrinter[] = "Norva Stand-in Duplex";
constexpr int32_t kInch = 254000;

colourtest::ColourConfig *g_config = nullptr;

std::string ConfigDir() {
    char dir[MAX_PATH] = {};
    CfgGetConfigDir(dir, sizeof dir);
    return dir;
}
std::string PrnIni() {
    char path[MAX_PATH] = {};
    CfgGetPrnIniPath(path, sizeof path);
    return path;
}
void Settings(const std::string &text) { colourtest::WriteFile(PrnIni(), text.data(), text.size()); }

/* The Unix path of a file of the working folder (Wine's Z: drive), for a pipe port. */
std::string UnixPath(const std::string &path) {
    std::string p = path;
    if (p.size() > 2 && (p[0] == 'Z' || p[0] == 'z') && p[1] == ':') p = p.substr(2);
    for (char &c : p)
        if (c == '\\') c = '/';
    return p;
}

struct Env : ::testing::Environment {
    void SetUp() override {
        g_config = new colourtest::ColourConfig();
        ASSERT_TRUE(InstallProlog(g_config->data()));
        colourtest::WriteFile(g_config->data() + "\\" + LoadStr(IDS_INK_CATALOG_FILE), "", 0);
        // The font manager's own fonts folder, for the text job.
        const std::string fonts = WorkPath("fonts");
        ::CreateDirectoryA(fonts.c_str(), nullptr);
        ::WritePrivateProfileStringA("Config", "FontsDir", fonts.c_str(), g_config->Ini().c_str());
        CfgResetForTest();
    }
    void TearDown() override { delete g_config; }
};
::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new Env);

/* A rectangle (y up) filled in one colour, without outline. */
void FillRect(UdxFront *ctx, const WorldRect &r, const ClrColor &colour) {
    OutlineRecord none;
    std::memset(&none, 0, sizeof none);
    none.flags = 1;
    const FillRecord f = Uniform(colour);
    UdxStyle style = {&f, &none, nullptr, nullptr, nullptr};
    POINT points[5] = {{r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}, {r.left, r.top}, {r.left, r.bottom}};
    const uint8_t nodes[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
    UdxPolyCurve(ctx, &style, 5, points, nodes, &r, nullptr);
}

/* Each page: four bands, one per process ink, and a red (magenta and yellow) square and a
   half-tone blue one across them; the page number moves the square. */
int DrawCmykPage(void *front, int page, int, PrintJob *job) {
    UdxFront *ctx = static_cast<UdxFront *>(front);
    auto fill = [&](const WorldRect &r, const ClrColor &colour) { FillRect(ctx, r, colour); };
    const int32_t h = kInch / 2;
    const ClrColor inks[4] = {Cmyk(100, 0, 0, 0), Cmyk(0, 100, 0, 0), Cmyk(0, 0, 100, 0), Cmyk(0, 0, 0, 100)};
    for (int i = 0; i < 4; ++i) fill({-2 * kInch, 2 * kInch - i * h, 2 * kInch, 2 * kInch - (i + 1) * h}, inks[i]);
    const int32_t x = -kInch + (page - 1) * kInch / 2;
    fill({x, -kInch / 4, x + kInch / 2, -kInch}, Cmyk(0, 100, 100, 0));
    fill({x, 3 * kInch / 2, x + kInch / 2, kInch / 4}, Cmyk(50, 50, 0, 0));
    (void)job;
    return 1;
}

/* A handle for three 4-inch pages, two to a sheet, ready for preparing. */
PrintJob *NewJob(const char *device) {
    PrintJob *h = PrintJobCreate();
    if (!h) return nullptr;
    h->jobReady = 0;
    h->interactive = 0;
    h->drawPageProc = DrawCmykPage;
    h->pageRect = {-2 * kInch, 2 * kInch, 2 * kInch, -2 * kInch};
    h->documentPageCount = 3;
    h->firstPage = 1;
    h->lastPage = 3;
    h->layoutKind = 1;
    h->rows = 1;
    h->columns = 2;
    lstrcpyA(h->record->deviceString, device);
    PrintSplitDeviceString(h->record);
    PrintReadCapabilities(h->record, 0, 1);
    return h;
}

/* Wine's spooler keeps each document's spool file when it cannot hand it to the port
   (job numbers start again in every process): the documents spooled since the last
   call, in the order of their numbers. */
std::vector<std::string> QueuedDocuments(const char *) {
    static FILETIME since = {};
    char dir[MAX_PATH];
    ::GetSystemDirectoryA(dir, MAX_PATH);
    const std::string spool = std::string(dir) + "\\spool\\printers\\";
    std::vector<std::pair<unsigned, std::string>> files;
    WIN32_FIND_DATAA found;
    HANDLE find = ::FindFirstFileA((spool + "*.SPL").c_str(), &found);
    if (find != INVALID_HANDLE_VALUE) {
        do {
            if (::CompareFileTime(&found.ftLastWriteTime, &since) >= 0)
                files.push_back({static_cast<unsigned>(std::strtoul(found.cFileName, nullptr, 10)), found.cFileName});
        } while (::FindNextFileA(find, &found));
        ::FindClose(find);
    }
    std::sort(files.begin(), files.end());
    std::vector<std::string> documents;
    for (const auto &f : files) documents.push_back(colourtest::ReadFile(spool + f.second));
    ::GetSystemTimeAsFileTime(&since);
    return documents;
}

std::string Joined(const std::vector<std::string> &documents) {
    std::string all;
    for (const std::string &d : documents) all += d;
    return all;
}

class JobRun : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        printer = new testsupport::StandInPrinter(kPrinter, WorkPath("port.prn"));
    }
    static void TearDownTestSuite() { delete printer; }
    void SetUp() override {
        ASSERT_TRUE(printer->ok()) << printer->error();
        Settings("");
    }
    static testsupport::StandInPrinter *printer;
};
testsupport::StandInPrinter *JobRun::printer = nullptr;

/* Runs the job into a stream file; the host ends the last page itself. */
std::string RunStream(PrintJob *h, const char *name, bool separations, int expected = 1) {
    const std::string path = WorkPath(name);
    ::DeleteFileA(path.c_str());
    HMMIO file = ::mmioOpenA(const_cast<char *>(path.c_str()), nullptr, MMIO_CREATE | MMIO_WRITE);
    EXPECT_NE(file, nullptr);
    h->streamOutput = 1;
    h->outputStream = file;
    if (separations) h->record->flags |= PRINT_FLAG_SEPARATIONS;
    else h->record->flags &= ~PRINT_FLAG_SEPARATIONS;
    EXPECT_EQ(PrintJobRun(h), expected);
    const char show[] = "showpage\r\n";
    ::mmioWrite(file, show, sizeof show - 1);
    ::mmioClose(file, 0);
    return colourtest::ReadFile(path);
}

TEST_F(JobRun, StreamJobPrintsEveryPlateOfEverySheet) {
    PrintJob *h = NewJob(kPrinter);
    ASSERT_NE(h, nullptr);
    const std::string composite = RunStream(h, "composite.ps", false);
    const std::string plates = RunStream(h, "plates.ps", true);
    PrintJobFree(h);
    // Two sheets: one page end between them; with four plates each, seven.
    EXPECT_EQ(Count(composite, " @gs spg @gr\r\n"), 1u);
    EXPECT_EQ(Count(plates, " @gs spg @gr\r\n"), 7u);
    // The last plate of the last sheet ends the document without a page end of its own.
    const size_t lastEnd = plates.rfind(" @gs spg @gr\r\n");
    ASSERT_NE(lastEnd, std::string::npos);
    EXPECT_NE(plates.find(LoadStr(IDS_PS_PLATE_INK), lastEnd), std::string::npos);
    EXPECT_EQ(plates.find(" @gs spg @gr", lastEnd + 1), std::string::npos);
}

/* The header defers the page count to the trailer, which counts the "%%Page:" comments. */
TEST_F(JobRun, StreamDocumentCountsItsPagesInTheTrailer) {
    PrintJob *h = NewJob(kPrinter);
    ASSERT_NE(h, nullptr);
    const std::string documents[2] = {RunStream(h, "composite.ps", false), RunStream(h, "plates.ps", true)};
    PrintJobFree(h);
    const size_t pages[2] = {2, 8};
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        const std::string &text = documents[i];
        EXPECT_EQ(Count(text, "%%Page: "), pages[i]);
        const size_t header = text.find("%%Pages: (atend)\r\n"), end = text.find("%%EndComments");
        ASSERT_NE(header, std::string::npos);
        EXPECT_LT(header, end);
        const size_t trailer = text.rfind(LoadStr(IDS_PS_DSC_TRAILER));
        const std::string count = "%%Pages: " + std::to_string(pages[i]) + "\r\n";
        ASSERT_NE(trailer, std::string::npos);
        EXPECT_NE(text.find(count, trailer), std::string::npos) << text.substr(trailer);
        EXPECT_EQ(Count(text, "%%Pages:"), 2u);
    }
}

/* Text is placed from the same page origin as paths: a black H an inch high with its
   origin at the page's centre, and a black half-inch square whose corner is 1.5 inches
   left of and below it. printjobrun_check.py renders text.ps and finds both inks there. */
TEST_F(JobRun, TextLandsWherePathsDo) {
    fmtest::InstallWineFaces();
    ASSERT_TRUE(FMStartup());
    static int face;
    face = fmtest::FaceIndex("DejaVu Sans");
    ASSERT_GE(face, 0);
    PrintJob *h = NewJob(kPrinter);
    ASSERT_NE(h, nullptr);
    h->documentPageCount = 1;
    h->lastPage = 1;
    h->columns = 1;
    h->drawPageProc = [](void *front, int, int, PrintJob *) -> int {
        UdxFront *ctx = static_cast<UdxFront *>(front);
        FillRect(ctx, {-3 * kInch / 2, -kInch, -kInch, -3 * kInch / 2}, Cmyk(0, 0, 0, 100));
        OutlineRecord none;
        std::memset(&none, 0, sizeof none);
        none.flags = 1;
        const FillRecord black = Uniform(Cmyk(0, 0, 0, 100));
        UdxStyle style = {&black, &none, nullptr, nullptr, nullptr};
        AffineMatrix identity;
        MtxIdentity(&identity);
        const WorldRect box = {0, kInch, kInch, 0};
        const uint16_t code = 'H';
        const POINT at = {0, 0};
        EXPECT_EQ(UdxBeginTextGroup(ctx, &style, &identity, &box), 0);
        EXPECT_EQ(UdxSetTextStyle(ctx, &style, face, 0x40, kInch, 0), 0);
        EXPECT_EQ(UdxDrawChars(ctx, 1, &code, &at), 0);
        EXPECT_EQ(UdxEndTextGroup(ctx), 0);
        return 1;
    };
    const std::string text = RunStream(h, "text.ps", false);
    PrintJobFree(h);
    FMShutdown();
    EXPECT_EQ(Count(text, "%%Page: "), 1u);
}

/* Jobs that cannot print: a printer that gives no paper (a record without any printer
   queue keeps its paper at 0 x 0), and a prolog that is missing, empty, locked, cut short
   (its first 1,000 bytes, on which Ghostscript stops with a syntax error) or without its
   end line. None begins a document or draws a page; each fails with its reason in the
   record and tells the user once. */
TEST_F(JobRun, JobsThatCannotPrintFailWithTheirReason) {
    const std::string prolog = g_config->data() + "\\NVPSPROL.PS", away = prolog + ".away";
    const std::string whole = colourtest::ReadFile(prolog);
    const size_t endLine = whole.rfind("%NorvaPrologEnd");
    ASSERT_NE(endLine, std::string::npos);
    enum Prolog { kWhole, kMissing, kEmpty, kLocked, kCut, kNoEndLine };
    struct Case {
        const char *name;
        bool noPaper;
        Prolog prolog;
        int32_t reason;
        UINT message;
    } cases[] = {
        {"no paper", true, kWhole, PRINT_FAIL_NO_PAPER, IDS_PRINT_FAIL_NO_PAPER},
        {"no prolog", false, kMissing, PRINT_FAIL_PROLOG, IDS_PRINT_FAIL_PROLOG},
        {"empty prolog", false, kEmpty, PRINT_FAIL_PROLOG, IDS_PRINT_FAIL_PROLOG},
        {"locked prolog", false, kLocked, PRINT_FAIL_PROLOG, IDS_PRINT_FAIL_PROLOG},
        {"prolog cut at 1000 bytes", false, kCut, PRINT_FAIL_PROLOG, IDS_PRINT_FAIL_PROLOG},
        {"prolog without its end line", false, kNoEndLine, PRINT_FAIL_PROLOG, IDS_PRINT_FAIL_PROLOG},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        HANDLE lock = INVALID_HANDLE_VALUE;
        switch (c.prolog) {
        case kWhole: break;
        case kMissing: ASSERT_TRUE(::MoveFileA(prolog.c_str(), away.c_str())); break;
        case kEmpty: colourtest::WriteFile(prolog, "", 0); break;
        case kLocked:
            lock = ::CreateFileA(prolog.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
            ASSERT_NE(lock, INVALID_HANDLE_VALUE);
            break;
        case kCut: colourtest::WriteFile(prolog, whole.data(), 1000); break;
        case kNoEndLine: colourtest::WriteFile(prolog, whole.data(), endLine); break;
        }
        PrintJob *h = NewJob(kPrinter);
        ASSERT_NE(h, nullptr);
        if (c.noPaper) h->record->paperWidth = h->record->paperHeight = 0;
        static int calls;
        calls = 0;
        h->drawPageProc = [](void *front, int page, int selection, PrintJob *job) -> int {
            ++calls;
            return DrawCmykPage(front, page, selection, job);
        };
        const size_t before = g_config->boxes.boxes().size();
        const std::string text = RunStream(h, "failed.ps", false, 0);
        EXPECT_EQ(h->record->failReason, c.reason);
        PrintJobFree(h);
        if (lock != INVALID_HANDLE_VALUE) ::CloseHandle(lock);
        if (c.prolog == kMissing) {
            ASSERT_TRUE(::MoveFileA(away.c_str(), prolog.c_str()));
        } else {
            colourtest::WriteFile(prolog, whole.data(), whole.size());
        }
        ASSERT_EQ(g_config->boxes.boxes().size(), before + 1);
        EXPECT_EQ(g_config->boxes.boxes().back().text, LoadStr(c.message));
        EXPECT_EQ(text, "showpage\r\n") << "only the host's own line: no document was begun";
        EXPECT_EQ(calls, 0);
    }
}

/* The header's bounding box holds the ink of every page: the union of the drawings'
   extents that the pre-pass measured, in points from the page's lower left corner (the
   4-inch page's left is x = -2 inches), widened by a point on every side. Pages of
   different ink each give their own box after their "%%Page:" line; pages of the same ink
   give none. printjobrun_check.py holds each page's ink, as Ghostscript finds it, to
   these boxes (bounds1.ps to bounds3.ps, and the two-up sheets of composite.ps). */
TEST_F(JobRun, StreamHeaderBoundsEveryPage) {
    static WorldRect drawn[2];
    struct Case {
        const char *file;
        WorldRect first, second;
        std::vector<int> box, pageBoxes;
    } cases[] = {
        {"bounds1.ps", {-kInch, kInch, 3 * kInch / 2, -kInch / 2}, {-2 * kInch, 2 * kInch, 2 * kInch, -2 * kInch},
         {-1, -1, 289, 289}, {71, 107, 253, 217, -1, -1, 289, 289}},
        {"bounds2.ps", {0, 2 * kInch, 2 * kInch, 0}, {-kInch, kInch, 0, 0}, {71, 143, 289, 289},
         {143, 143, 289, 289, 71, 143, 145, 217}},
        {"bounds3.ps", {-kInch, kInch, kInch, -kInch}, {-kInch, kInch, kInch, -kInch}, {71, 71, 217, 217}, {}},
    };
    auto boxes = [](const std::string &text, const char *keyword) {
        std::vector<int> numbers;
        const std::string key = std::string("\r\n") + keyword + " ";
        for (size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
            int box[4] = {-1, -1, -1, -1};
            EXPECT_EQ(std::sscanf(text.c_str() + at + key.size(), "%d %d %d %d", &box[0], &box[1], &box[2], &box[3]), 4);
            numbers.insert(numbers.end(), box, box + 4);
        }
        return numbers;
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        drawn[0] = c.first;
        drawn[1] = c.second;
        PrintJob *h = NewJob(kPrinter);
        ASSERT_NE(h, nullptr);
        h->documentPageCount = 2;
        h->lastPage = 2;
        h->columns = 1;
        h->drawPageProc = [](void *front, int page, int, PrintJob *) -> int {
            FillRect(static_cast<UdxFront *>(front), drawn[page == 1 ? 0 : 1], Cmyk(100, 0, 0, 0));
            return 1;
        };
        const std::string text = RunStream(h, c.file, false);
        PrintJobFree(h);
        EXPECT_EQ(boxes(text, "%%BoundingBox:"), c.box);
        EXPECT_EQ(boxes(text, "%%PageBoundingBox:"), c.pageBoxes);
        // Each page's box comes right after its page comment.
        if (!c.pageBoxes.empty()) {
            EXPECT_EQ(Count(text, "%%Page: "), 2u);
            for (size_t at = text.find("%%Page: "); at != std::string::npos; at = text.find("%%Page: ", at + 1))
                EXPECT_EQ(text.compare(text.find("\r\n", at) + 2, 18, "%%PageBoundingBox:"), 0);
        }
    }
}

/* A document whose pages use no ink: composite printing still prints every sheet, blank;
   separations have no plate to print. */
TEST_F(JobRun, PagesWithoutInksPrintBlankSheets) {
    struct Case {
        bool separations;
        size_t pages, pageEnds;
    } cases[] = {{false, 2, 1}, {true, 0, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.separations);
        PrintJob *h = NewJob(kPrinter);
        ASSERT_NE(h, nullptr);
        h->documentPageCount = 2;
        h->lastPage = 2;
        h->columns = 1;
        h->drawPageProc = [](void *, int, int, PrintJob *) -> int { return 1; };
        const std::string text = RunStream(h, "blank.ps", c.separations);
        PrintJobFree(h);
        EXPECT_EQ(Count(text, std::string(LoadStr(IDS_PS_PLATE_PAGE)) + " "), c.pages);
        EXPECT_EQ(Count(text, " @gs spg @gr\r\n"), c.pageEnds);
        EXPECT_NE(text.find("%%Trailer"), std::string::npos) << "the document is ended";
        EXPECT_NE(text.find("%%BoundingBox: 0 0 0 0\r\n"), std::string::npos) << "a document without ink";
    }
}

TEST_F(JobRun, ReadyHandleWithoutPreparedRecordIsRefused) {
    PrintJob *h = NewJob(kPrinter);
    ASSERT_NE(h, nullptr);
    h->jobReady = 1;
    int calls = 0;
    h->callerData1 = 0;
    static int *counter;
    counter = &calls;
    h->drawPageProc = [](void *, int, int, PrintJob *) -> int { return ++*counter; };
    const std::string path = WorkPath("refused.ps");
    ::DeleteFileA(path.c_str());
    HMMIO file = ::mmioOpenA(const_cast<char *>(path.c_str()), nullptr, MMIO_CREATE | MMIO_WRITE);
    h->streamOutput = 1;
    h->outputStream = file;
    EXPECT_EQ(PrintJobRun(h), 0);
    ::mmioClose(file, 0);
    EXPECT_EQ(calls, 0);
    EXPECT_TRUE(colourtest::ReadFile(path).empty());
    EXPECT_EQ(h->record->engineState, nullptr);
    PrintJobFree(h);
}

/* The job through the stand-in printer into a file, in output mode 1 or (the driver
   section making the driver a GDI one) mode 0; change, when given, alters the new job. */
std::string RunOnPrinter(const char *name, bool gdi, void (*change)(PrintJob *) = nullptr) {
    Settings(gdi ? "[PSDrivers]\r\nwineps=0\r\n" : "");
    PrintJob *h = NewJob(kPrinter);
    if (!h) return std::string();
    if (change) change(h);
    EXPECT_EQ(h->record->flags & PRINT_OUTPUT_MASK, gdi ? PRINT_OUTPUT_GDI : PRINT_OUTPUT_PS_PRINTER);
    char directory[MAX_PATH];
    ::GetCurrentDirectoryA(sizeof directory, directory);
    char file[PRINT_OUTPUT_FILE_SIZE];
    lstrcpyA(file, name);
    h->outputDirectory = directory;
    h->outputFile = file;
    h->record->flags |= PRINT_FLAG_TO_FILE;
    ::DeleteFileA(WorkPath(name).c_str());
    QueuedDocuments(kPrinter);
    EXPECT_EQ(PrintJobRun(h), 1);
    PrintJobFree(h);
    std::string text = colourtest::ReadFile(WorkPath(name));
    if (text.empty()) {
        text = Joined(QueuedDocuments(kPrinter));
        colourtest::WriteFile(WorkPath(name), text.data(), text.size());
    }
    return text;
}

TEST_F(JobRun, PrinterJobInOutputModeOne) {
    const std::string text = RunOnPrinter("mode1.ps", false);
    ASSERT_FALSE(text.empty());
    // The driver's header first, the engine's data inside its document.
    EXPECT_EQ(text.rfind("%!PS-Adobe", 0), 0u);
    EXPECT_EQ(Count(text, "%!PS-Adobe"), 1u);
    EXPECT_NE(text.find("NorvaDict"), std::string::npos);
    // Two sheets, each ended: the driver's document ends no page of its own.
    EXPECT_EQ(Count(text, " @gs spg @gr"), 2u);
    const size_t trailer = text.rfind(LoadStr(IDS_PS_DSC_TRAILER));
    ASSERT_NE(trailer, std::string::npos);
    EXPECT_LT(text.rfind(" @gs spg @gr"), trailer) << "inside the engine's dictionary";
}

TEST_F(JobRun, PrinterJobInOutputModeZero) {
    const std::string text = RunOnPrinter("mode0.ps", true);
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.rfind("%!PS-Adobe", 0), 0u);
    EXPECT_EQ(text.find("NorvaDict"), std::string::npos);
}

// ---- Dashed outlines on paper ----

/* The strips' pens from top to bottom: a hairline, 1 pt and 4 pt. */
constexpr int32_t kStripPens[] = {0, kInch / 72, 4 * kInch / 72};
constexpr int kDashPageW = 6, kDashPageH = 6;  // inches, square: no turn to fit the sheet

int g_dashFace = -1;  // the face of the outlined letter

/* A pen dashed 4 on and 4 off (in pen widths) in a colour given blue, green, red. */
OutlineRecord DashedPen(int32_t width, uint8_t blue, uint8_t red) {
    OutlineRecord pen;
    std::memset(&pen, 0, sizeof pen);
    pen.flags = 2 | OUTLINE_DASHED;
    pen.width = width;
    pen.stretch = 100;
    MtxIdentity(&pen.transform);
    pen.color = {CLR_RGB, 5, 0, {blue, 0, red, 0}};
    pen.dashCount = 2;
    pen.dashes[0] = pen.dashes[1] = 4;
    return pen;
}

/* Three strips of 5 by 0.4 inches an inch apart, outlined in red dashed 4 on and 4 off
   (in pen widths), on a page centred on the origin; below them a blue L 1.5 inches high
   outlined by a dashed hairline, as the text engine outlines graphic text (a group of the
   outline alone). */
int DrawDashStrips(void *front, int, int, PrintJob *) {
    UdxFront *ctx = static_cast<UdxFront *>(front);
    FillRecord none;
    std::memset(&none, 0, sizeof none);
    none.type = FILL_NONE;
    for (int i = 0; i < 3; ++i) {
        const OutlineRecord pen = DashedPen(kStripPens[i], 0, 255);
        const UdxStyle style = {&none, &pen, nullptr, nullptr, nullptr};
        const int32_t top = 3 * kInch / 2 - i * kInch, bottom = top - 2 * kInch / 5;
        const WorldRect r = {-5 * kInch / 2, top, 5 * kInch / 2, bottom};
        POINT points[5] = {{r.left, r.bottom}, {r.right, r.bottom}, {r.right, r.top}, {r.left, r.top}, {r.left, r.bottom}};
        const uint8_t nodes[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
        EXPECT_EQ(UdxPolyCurve(ctx, &style, 5, points, nodes, &r, nullptr), 0);
    }
    const OutlineRecord pen = DashedPen(0, 255, 0);
    const UdxStyle style = {nullptr, &pen, nullptr, nullptr, nullptr};
    AffineMatrix identity;
    MtxIdentity(&identity);
    const WorldRect box = {-kInch / 2, -13 * kInch / 10, kInch / 2, -3 * kInch};
    const uint16_t code = 'L';
    const POINT at = {-kInch / 2, -14 * kInch / 5};
    EXPECT_EQ(UdxBeginTextGroup(ctx, &style, &identity, &box), 0);
    EXPECT_EQ(UdxSetTextStyle(ctx, &style, g_dashFace, 0x40, 3 * kInch / 2, 0), 0);
    EXPECT_EQ(UdxDrawChars(ctx, 1, &code, &at), 0);
    EXPECT_EQ(UdxEndTextGroup(ctx), 0);
    return 1;
}

/* Dashed outlines printed through the GDI printer driver dash as the view shows them:
   the strips go through the stand-in printer in output mode 0 (dashes.ps) and through
   the display driver at the screen's resolution, 100 % (dashes_view.bmp). A hairline's
   dash element is one pixel of that view, not one of the printer's, round a glyph as
   round a path. printjobrun_check.py renders the job at the printer's resolution and
   measures the dashes along each strip's top edge and the letter's left edge against the
   view's at the page's scale. */
TEST_F(JobRun, DashedOutlinesPrintAsTheViewShowsThem) {
    fmtest::InstallWineFaces();
    // The font manager's face list outlives the job's own start and stop of the memory
    // manager only while the test holds the memory manager too (as the program does).
    ASSERT_TRUE(MemInit());
    ASSERT_TRUE(FMStartup());
    g_dashFace = fmtest::FaceIndex("DejaVu Sans");
    ASSERT_GE(g_dashFace, 0);
    HDC screen = ::GetDC(nullptr);
    const int dpi = ::GetDeviceCaps(screen, LOGPIXELSX);
    ::ReleaseDC(nullptr, screen);
    ASSERT_EQ(UdxInit(), 1);
    UdxRegisterDisplayDrivers();
    {
        testsupport::DibSurface view(kDashPageW * dpi, kDashPageH * dpi);
        CGIContext *cgi = CGIAttachDC(view.dc());
        ASSERT_NE(cgi, nullptr);
        CGISetMapMode(cgi, MM_ANISOTROPIC);
        CGISetWindowOrg(cgi, -kDashPageW * kInch / 2, -kDashPageH * kInch / 2);
        CGISetWindowExt(cgi, kDashPageW * kInch, kDashPageH * kInch);
        CGISetViewportOrg(cgi, 0, view.height());
        CGISetViewportExt(cgi, view.width(), -view.height());
        UdxDeviceOptions options;
        UdxInitDeviceOptions(&options, cgi, nullptr);
        UdxFront *ctx = UdxCreate(UDX_DEV_DISPLAY, &options);
        ASSERT_NE(ctx, nullptr);
        DrawDashStrips(ctx, 1, 0, nullptr);
        UdxDestroy(ctx);
        CGIDetachDC(cgi);
        EXPECT_TRUE(view.saveBmp(WorkPath("dashes_view.bmp")));
    }
    UdxTerm();
    static int32_t printerDpi;
    const std::string text = RunOnPrinter("dashes.ps", true, [](PrintJob *h) {
        h->drawPageProc = DrawDashStrips;
        h->pageRect = {-kDashPageW * kInch / 2, kDashPageH * kInch / 2, kDashPageW * kInch / 2,
                       -kDashPageH * kInch / 2};
        h->documentPageCount = 1;
        h->lastPage = 1;
        h->columns = 1;
        printerDpi = h->record->resolutionX;
    });
    FMShutdown();
    MemTerm();
    ASSERT_FALSE(text.empty());
    std::ofstream(WorkPath("dashes.txt")) << "dpi " << printerDpi << "\nview " << dpi << "\n";
}

// ---- Manual duplex ----

TEST(PrinterProfile, ShortOrOddValuesCountAsZero) {
    testsupport::StandInPrinter printer(kDuplexPrinter, "NUL:");
    ASSERT_TRUE(printer.ok());
    struct Case {
        const char *value;
        int has;
        const char *digits;
    } cases[] = {
        {"1010110", 1, "1010110"}, {"11", 1, "1100000"}, {"1x1-", 1, "1010000"}, {"", 0, ""},
        {"12345678", 1, "1234567"},
    };
    const std::string section = LoadStr(IDS_PRINT_PROFILE_SECTION);
    PrintJobRecord *r = PrintJobRecordNew();
    lstrcpyA(r->deviceString, kDuplexPrinter);
    PrintSplitDeviceString(r);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        Settings("[" + section + "]\r\nOther=1111111\r\n" + kDuplexPrinter + "=" + c.value + "\r\n");
        int32_t p[7] = {9, 9, 9, 9, 9, 9, 9};
        ASSERT_EQ(PrintReadPrinterProfile(r, p), c.has);
        if (!c.has) continue;
        std::string digits;
        for (int i = 0; i < 7; ++i) digits += static_cast<char>('0' + p[i]);
        EXPECT_EQ(digits, c.digits);
    }
    Settings("");
    int32_t p[7];
    EXPECT_EQ(PrintReadPrinterProfile(r, p), 0);
    PrintJobRecordFree(r);
}

TEST(PrinterProfile, SetupCommandLineNamesTheProgramAndTheDevice) {
    PrintJobRecord *r = PrintJobRecordNew();
    lstrcpyA(r->deviceString, "Office Printer,winspool,LPT1:");
    PrintSplitDeviceString(r);
    char application[MAX_PATH + 32], command[2 * MAX_PATH];
    ASSERT_EQ(PrintSetupCommandLine(r, application, sizeof application, command, sizeof command), 1);
    const std::string dir = ConfigDir();  // the programs directory of this installation
    EXPECT_EQ(std::string(application), dir + "Quirnel.Exe");
    EXPECT_EQ(std::string(command), dir + "Quirnel.Exe Office Printer");

    // A deep programs directory is taken whole; one whose program path passes the system's
    // limit is refused (the directory is read from the configuration, so it need not exist).
    const struct {
        size_t folder;
        int taken;
    } depths[] = {{98, 1}, {200, 1}, {MAX_PATH - 10, 0}};
    for (const auto &d : depths) {
        SCOPED_TRACE(d.folder);
        const std::string deep = std::string("C:\\") + std::string(d.folder, 'P') + "\\";
        ::WritePrivateProfileStringA("Config", "ProgramsDir", deep.c_str(), g_config->Ini().c_str());
        CfgResetForTest();
        std::memset(application, 0xb0, sizeof application);
        ASSERT_EQ(PrintSetupCommandLine(r, application, sizeof application, command, sizeof command), d.taken);
        if (d.taken) {
            EXPECT_EQ(std::string(application), deep + "Quirnel.Exe");
            EXPECT_EQ(std::string(command), deep + "Quirnel.Exe Office Printer");
        } else {
            EXPECT_EQ(PrintRunSetupProgram(r), 0);
        }
    }
    ::WritePrivateProfileStringA("Config", "ProgramsDir", nullptr, g_config->Ini().c_str());
    CfgResetForTest();
    PrintJobRecordFree(r);
}

/* The sheets the output context receives, as sheet number and side ("0F 1B ..."). */
std::string g_walk;
int RecordSheet(void *front, int, int, PrintJob *job) {
    if (UdxGetDeviceType(static_cast<UdxFront *>(front)) != UDX_DEV_RESOURCE && job && job->record) {
        const PrintLayout *l = static_cast<const PrintLayout *>(job->record->layout);
        const std::string sheet = std::to_string(l->sheetIndex) + (l->side ? "B" : "F");
        const size_t last = g_walk.rfind(' ');
        if (g_walk.substr(last == std::string::npos ? 0 : last + 1) != sheet) g_walk += (g_walk.empty() ? "" : " ") + sheet;
    }
    return DrawCmykPage(front, 1, 0, job);
}

/* Whether a page of a printer document draws lines (the test page's arrow): "lineto" on
   the page itself, not the relative kind of text backgrounds. */
bool HasPolyline(const std::string &document) {
    const size_t page = document.find("%%Page:");
    for (size_t at = document.find("lineto", page == std::string::npos ? 0 : page); at != std::string::npos;
         at = document.find("lineto", at + 1))
        if (page != std::string::npos && at > 0 && document[at - 1] != 'r') return true;
    return false;
}

/* The documents a job appended to the port's file, in order: S the engine's with sheets,
   x the engine's without any, T the test page, B the blank page, M the set-up program. */
std::string Documents(const std::string &text) {
    std::string kinds;
    size_t at = 0;
    const std::string sheetComment = LoadStr(IDS_PS_PLATE_SHEET);
    while (at < text.size()) {
        const size_t doc = text.find("%!PS-Adobe", at);
        const size_t mark = text.find("%%SetupProgramRan", at);
        if (mark != std::string::npos && (doc == std::string::npos || mark < doc)) {
            kinds += 'M';
            at = mark + 1;
            continue;
        }
        if (doc == std::string::npos) break;
        size_t end = std::min(text.find("%!PS-Adobe", doc + 1), text.find("%%SetupProgramRan", doc + 1));
        if (end == std::string::npos) end = text.size();
        const std::string body = text.substr(doc, end - doc);
        if (body.find("NorvaDict") != std::string::npos)
            kinds += body.find(sheetComment) != std::string::npos ? 'S' : 'x';
        else
            kinds += HasPolyline(body) ? 'T' : 'B';
        at = end;
    }
    return kinds;
}

struct DuplexCase {
    const char *profile;    // written before the job; null: the set-up program writes setupProfile
    const char *setupProfile;
    const char *walk;
    const char *documents;
    size_t prompts;
};

TEST(ManualDuplex, ProfileDrivesSheetOrderTestPageAndBlankPage) {
    const std::string port = WorkPath("duplex.prn");
    testsupport::StandInPrinter printer(kDuplexPrinter, "|cat >> " + UnixPath(port));
    ASSERT_TRUE(printer.ok()) << printer.error();
    const char *bin = std::getenv("NORVA_BINARY_DIR");
    ASSERT_NE(bin, nullptr);
    const std::string setup = ConfigDir() + "Quirnel.Exe";
    ASSERT_TRUE(::CopyFileA((std::string(bin) + "\\bin\\Quirnel.Exe").c_str(), setup.c_str(), FALSE));
    const std::string log = WorkPath("setup.log");
    ::SetEnvironmentVariableA("NORVA_SETUP_LOG", log.c_str());
    ::SetEnvironmentVariableA("NORVA_SETUP_MARK", port.c_str());
    const std::string section = LoadStr(IDS_PRINT_PROFILE_SECTION);
    const DuplexCase cases[] = {
        {"0000000", nullptr, "0F 1F 0B 1B", "STxSBx", 2},
        {"1100000", nullptr, "1F 0F 1B 0B", "STxSBx", 2},
        {"0010000", nullptr, "0B 1B 0F 1F", "STxSBx", 2},
        {"0001001", nullptr, "0F 1F 0B 1B", "xTSxBS", 2},
        {nullptr, "0001001", "0F 1F 0B 1B", "xxTSxBS", 2},
        {nullptr, "", "0F 1F 0B 1B", "xS", 0},
    };
    for (const DuplexCase &c : cases) {
        SCOPED_TRACE(c.profile ? c.profile : c.setupProfile);
        Settings(c.profile ? "[" + section + "]\r\n" + kDuplexPrinter + "=" + c.profile + "\r\n" : "");
        ::SetEnvironmentVariableA("NORVA_SETUP_PROFILE", c.setupProfile ? c.setupProfile : "0000000");
        ::DeleteFileA(port.c_str());
        ::DeleteFileA(log.c_str());
        QueuedDocuments(kDuplexPrinter);
        PrintJob *h = NewJob(kDuplexPrinter);
        ASSERT_NE(h, nullptr);
        ASSERT_EQ(h->record->deviceCaps & PRINT_DEVCAPS_DUPLEX, 0u);  // the PPD offers none
        h->layoutKind = 3;  // a booklet of two sheets
        h->columns = 1;
        h->documentPageCount = 8;
        h->lastPage = 8;
        h->drawPageProc = RecordSheet;
        g_walk.clear();
        const size_t before = g_config->boxes.boxes().size();
        EXPECT_EQ(PrintJobRun(h), 1);
        PrintJobFree(h);
        EXPECT_EQ(g_walk, c.walk);
        EXPECT_EQ(g_config->boxes.boxes().size() - before, c.prompts);
        std::string appended = colourtest::ReadFile(port);
        if (Documents(appended).find_first_not_of('M') == std::string::npos) appended = Joined(QueuedDocuments(kDuplexPrinter));
        std::string documents = Documents(appended);
        documents.erase(std::remove(documents.begin(), documents.end(), 'M'), documents.end());
        EXPECT_EQ(documents, c.documents);
        const std::string logged = colourtest::ReadFile(log);
        if (c.profile) {
            EXPECT_TRUE(logged.empty());
        } else {
            EXPECT_EQ(logged, setup + " " + kDuplexPrinter + "\n");
        }
    }
    ::SetEnvironmentVariableA("NORVA_SETUP_LOG", nullptr);
    ::SetEnvironmentVariableA("NORVA_SETUP_MARK", nullptr);
    ::SetEnvironmentVariableA("NORVA_SETUP_PROFILE", nullptr);
    ::DeleteFileA(setup.c_str());
}

TEST(LayoutPreset, KindsFillTheCustomLayout) {
    struct Case {
        int32_t kind, columns, rows, twoSided;
        std::vector<int32_t> cells;
    } cases[] = {
        {1, 1, 1, 0, {1, 0}},
        {2, 2, 1, 1, {-5, 0, -5, 0}},
        {3, 2, 1, 1, {-5, 0, -5, 0}},
        {4, 1, 2, 0, {2, 180, 1, 0}},
        {5, 2, 2, 0, {3, 180, 2, 180, 4, 0, 1, 0}},
        {6, 2, 2, 0, {3, 180, 4, 0, 2, 180, 1, 0}},
        {7, 3, 1, 0, {1, 0, 2, 0, 3, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.kind);
        PrintCustomLayout l;
        std::memset(&l, 0x5a, sizeof l);
        LayoutPresetInit(&l, c.kind);
        EXPECT_EQ(l.columns, c.columns);
        EXPECT_EQ(l.rows, c.rows);
        EXPECT_EQ(l.twoSided, c.twoSided);
        EXPECT_EQ(l.gapX, 0);
        EXPECT_EQ(l.gapY, 0);
        EXPECT_EQ(std::vector<int32_t>(l.frontCells, l.frontCells + c.cells.size()), c.cells);
        EXPECT_EQ(l.backCells != nullptr, c.twoSided != 0);
    }
    PrintCustomLayout untouched;
    std::memset(&untouched, 0x5a, sizeof untouched);
    PrintCustomLayout l = untouched;
    LayoutPresetInit(&l, 9);
    EXPECT_EQ(std::memcmp(&l, &untouched, sizeof l), 0);
}

}  // namespace
