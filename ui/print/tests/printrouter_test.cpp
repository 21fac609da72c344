// The print router on the stand-in PostScript printer (Wine's PostScript driver with the
// test support's PPD): documents in output modes 0 (the driver section makes it a GDI
// printer), 1 (pass-through) and 2 (stream), sheets, plates, bands and crop marks. The
// documents are rendered by Ghostscript in printrouter_check.py afterwards; the test stands
// in for the job driver, which walks sheets, pages and bands.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "testsupport/colourenv.h"
#include "base/base.h"
#include "testsupport/msgboxes.h"
#include "print/job/job.h"
#include "ui/print/printrouter.h"
#include "print/postscript/postscript.h"
#include "testsupport/standinprinter.h"
#include "testsupport/testfiles.h"

namespace {

const char kPrinter[] = "Norva Stand-in Router";
constexpr int32_t kInch = 254000;

std::string WorkDir() {
    char dir[MAX_PATH];
    ::GetCurrentDirectoryA(sizeof dir, dir);
    return dir;
}
std::string WorkPath(const char *name) { return WorkDir() + "\\" + name; }

std::string PrnIni() {
    char path[MAX_PATH] = {};
    CfgGetPrnIniPath(path, sizeof path);
    return path;
}

std::string PrintedText(const char *name) {
    return testsupport::PrintedOrSpooledText(WorkPath(name));
}

class Router : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        config = new colourtest::ColourConfig();
        resources = new testfiles::ResourceLibrary();
        printer = new testsupport::StandInPrinter(kPrinter, WorkPath("port.prn"));
        const char *source = std::getenv("NORVA_SOURCE_DIR");
        const std::string prolog = colourtest::ReadFile(std::string(source) + "\\print\\postscript\\data\\NVPSPROL.PS");
        colourtest::WriteFile(config->data() + "\\NVPSPROL.PS", prolog.data(), prolog.size());
    }
    static void TearDownTestSuite() {
        delete printer;
        delete resources;
        delete config;
    }
    void SetUp() override {
        ASSERT_TRUE(printer->ok()) << printer->error();
        ASSERT_TRUE(resources->loaded());
        Settings("");
    }
    void TearDown() override { Settings(""); }

    /* The printing settings file: the driver section and keys of the settings section. */
    static void Settings(const std::string &text) { colourtest::WriteFile(PrnIni(), text.data(), text.size()); }
    static std::string SettingsKey(int32_t key, int value) {
        return "[" + resources->String(PRINT_SETTINGS_SECTION) + "]\r\n" + resources->String(key) + "=" +
               std::to_string(value) + "\r\n";
    }

    /* A measured record on the stand-in printer in the given output mode, with a black
       plate, an empty font list and a page rectangle of 2 inches centred on the origin. */
    static PrintJobRecord *NewJob(uint32_t mode) {
        PrintJobRecord *r = PrintJobRecordNew();
        lstrcpyA(r->deviceString, kPrinter);
        PrintSplitDeviceString(r);
        EXPECT_EQ(PrintReadCapabilities(r, 0, 1), 1);
        r->flags = (r->flags & ~PRINT_OUTPUT_MASK) | mode;
        r->engineState = static_cast<PsJobState *>(std::calloc(1, sizeof(PsJobState)));
        PsJobState *s = r->engineState;
        s->colourList = PsResListNewColours();
        ClrColor black = {};
        black.model = CLR_CMYK_PERCENT;
        black.paletteType = 5;
        black.comp[3] = 100;
        int allProcess = 0;
        PsResListAddColour(s->colourList, &black, nullptr, &allProcess);
        PsColourList *list = static_cast<PsColourList *>(MemLock(s->colourList, 0));
        for (int i = 0; i < list->count; ++i) list->entries[i].flags |= PS_COLOUR_PRINTED;
        MemUnlock(s->colourList);
        s->fontList = PsResListNewFonts();
        r->pageRect = {-kInch, kInch, kInch, -kInch};
        r->layoutKind = 1;
        r->rows = r->columns = 1;
        r->copies = 1;
        lstrcpyA(r->documentName, "C:\\maps\\atlas.nvm");
        lstrcpyA(r->title, "Atlas");
        return r;
    }

    /* Print to a file of the working folder. */
    static void ToFile(PrintJobRecord *r, const char *name) {
        r->flags |= PRINT_FLAG_TO_FILE;
        lstrcpyA(r->outputDirectory, WorkDir().c_str());
        lstrcpyA(r->outputFile, name);
        ::DeleteFileA(WorkPath(name).c_str());
    }

    static testsupport::StandInPrinter *printer;
    static colourtest::ColourConfig *config;
    static testfiles::ResourceLibrary *resources;
    testsupport::MessageBoxRecorder boxes;
};
testsupport::StandInPrinter *Router::printer = nullptr;
colourtest::ColourConfig *Router::config = nullptr;
testfiles::ResourceLibrary *Router::resources = nullptr;

/* A black square of the given side centred at (x, y) in sheet coordinates. */
void PsSquare(PrintJobRecord *r, int32_t x, int32_t y, int32_t side) {
    POINT points[5];
    uint8_t nodes[5];
    const WorldRect square = {x - side / 2, y + side / 2, x + side / 2, y - side / 2};
    PsMakeRectPath(points, nodes, &square);
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_UNIFORM;
    fill.uniform.color.model = CLR_CMYK_PERCENT;
    fill.uniform.color.comp[3] = 100;
    PsDrawPath(r, 5, points, nodes, &fill, nullptr, &square);
}

/* The job driver's sheet walk for PostScript output: one plate, the square of the sheet,
   crop marks around the page rectangle (a file gets none), and the page shown. */
void PrintPsSheets(PrintJobRecord *r, int sheets, int marks) {
    // The record owns its position and frees it.
    PrintPosition *position = static_cast<PrintPosition *>(std::calloc(1, sizeof(PrintPosition)));
    position->index = PRINT_POSITION_PAGE_MARKS;
    position->cell = r->pageRect;
    r->position = position;
    for (int sheet = 0; sheet < sheets; ++sheet) {
        SCOPED_TRACE(sheet);
        ASSERT_EQ(PrintBeginSheet(r), 1);
        ASSERT_EQ(PrintBeginPage(r, 0), 1);
        WorldRect band = {};
        int more = 1, bands = 0;
        do {
            ASSERT_EQ(PrintNextBand(r, &more, &band), 1);
            ++bands;
            // Sheet 0 has its square at the centre, sheet 1 half an inch higher, ...
            PsSquare(r, 0, sheet * kInch / 2, kInch / 2);
            EXPECT_EQ(PrintDrawCropMarks(r), marks);
        } while (more && PrintBandDone(r));
        EXPECT_EQ(bands, 1);
        PsPrintf(r, "@gs showpage @gr\r\n");
        EXPECT_EQ(PrintEndPage(r), 1);
        EXPECT_EQ(PrintEndSheet(r, sheet), 1);
    }
    EXPECT_EQ(r->sheetCounter, sheets);
    EXPECT_EQ(r->pageCounter, sheets);
}

TEST_F(Router, NullOutputAnswersZeroEverywhere) {
    PrintJobRecord *r = NewJob(PRINT_OUTPUT_NONE);
    r->printOptions |= (1u << 15) | (1u << 16) | (1u << 17);
    WorldRect rect = {};
    int more = 7;
    struct Case {
        const char *name;
        int result;
    } cases[] = {
        {"StartDoc", PrintStartDoc(nullptr, r)},
        {"BeginSheet", PrintBeginSheet(r)},
        {"BeginPage", PrintBeginPage(r, 0)},
        {"BeginTile", PrintBeginTile(r, 0, &rect)},
        {"NextBand", PrintNextBand(r, &more, &rect)},
        {"BandDone", PrintBandDone(r)},
        {"TransformPage", PrintTransformPage(r, 10, 10, 100, 100)},
        {"DrawMarks", PrintDrawMarks(r, 0, 0)},
        {"DrawCropMarks", PrintDrawCropMarks(r)},
        {"DrawPageInfo", PrintDrawPageInfo(r)},
        {"EndTile", PrintEndTile(r, 0, 0)},
        {"EndPage", PrintEndPage(r)},
        {"EndSheet", PrintEndSheet(r, 1)},
        {"EndDoc", PrintEndDoc(r)},
    };
    for (const Case &c : cases) EXPECT_EQ(c.result, 0) << c.name;
    EXPECT_EQ(r->output, nullptr);
    EXPECT_EQ(r->sheetCounter + r->pageCounter + r->tileCounter, 0);
    PrintJobRecordFree(r);
}

TEST_F(Router, FailedStreamJobWritesNothing) {
    PrintJobRecord *r = NewJob(PRINT_OUTPUT_PS_STREAM);
    const std::string path = WorkPath("failed.ps");
    ::DeleteFileA(path.c_str());
    HMMIO file = ::mmioOpenA(const_cast<char *>(path.c_str()), nullptr, MMIO_CREATE | MMIO_WRITE);
    ASSERT_NE(file, nullptr);
    r->output = file;
    r->failed = 1;
    r->printOptions |= 1u << 15;
    WorldRect rect = {};
    int more = 0;
    EXPECT_EQ(PrintStartDoc(nullptr, r), 0);
    EXPECT_EQ(PrintBeginSheet(r), 0);
    EXPECT_EQ(PrintBeginPage(r, 0), 0);
    EXPECT_EQ(PrintBeginTile(r, 0, &rect), 0);
    EXPECT_EQ(PrintNextBand(r, &more, &rect), 0);
    EXPECT_EQ(PrintBandDone(r), 0);
    EXPECT_EQ(PrintDrawCropMarks(r), 0);
    EXPECT_EQ(PrintEndTile(r, 0, 0), 0);
    EXPECT_EQ(PrintEndPage(r), 0);
    EXPECT_EQ(PrintEndSheet(r, 1), 0);
    // The page transform alone does not look at the flag; a file gets no placement.
    EXPECT_EQ(PrintTransformPage(r, 0, 0, -100, 100), 1);
    EXPECT_EQ(PrintEndDoc(r), 0);
    ::mmioClose(file, 0);
    r->output = nullptr;
    EXPECT_EQ(colourtest::ReadFile(path), "");
    PrintJobRecordFree(r);
}

TEST_F(Router, FailedStartLeavesTheLibrariesBalanced) {
    // The test's own use of the memory manager: a second stop would free its block.
    ASSERT_EQ(MemInit(), 1);
    MemHandle mine = MemAlloc(0, 0, 64);
    ASSERT_TRUE(mine);
    PrintJobRecord *r = NewJob(PRINT_OUTPUT_PS_STREAM);
    MemFree(r->engineState->fontList);
    r->engineState->fontList = 0;  // the font list cannot be locked: the start fails
    const uint32_t handles = MemGetHandleCount();
    r->output = reinterpret_cast<void *>(1);
    EXPECT_EQ(PrintStartDoc(nullptr, r), 0);
    EXPECT_EQ(PrintEndDoc(r), 0);
    EXPECT_EQ(PrintEndDoc(r), 0);
    r->output = nullptr;
    EXPECT_EQ(MemGetHandleCount(), handles);
    EXPECT_NE(MemLock(mine, 0), nullptr);
    MemUnlock(mine);
    PrintJobRecordFree(r);
    MemFree(mine);
    MemTerm();
}

TEST_F(Router, StreamDocumentOfThreeSheets) {
    PrintJobRecord *r = NewJob(PRINT_OUTPUT_PS_STREAM);
    const std::string path = WorkPath("stream.ps");
    ::DeleteFileA(path.c_str());
    HMMIO file = ::mmioOpenA(const_cast<char *>(path.c_str()), nullptr, MMIO_CREATE | MMIO_WRITE);
    ASSERT_NE(file, nullptr);
    r->output = file;
    r->printOptions |= 1u << 15;  // asked for, but a file gets no marks
    ASSERT_EQ(PrintStartDoc(nullptr, r), 1);
    EXPECT_EQ(r->output, file);
    PrintPsSheets(r, 3, 0);
    EXPECT_EQ(PrintEndDoc(r), 1);
    EXPECT_EQ(r->output, file);  // the stream is the caller's
    ::mmioClose(file, 0);
    r->output = nullptr;
    const std::string text = colourtest::ReadFile(path);
    EXPECT_EQ(text.rfind("%!PS-Adobe", 0), 0u);
    EXPECT_EQ(text.find("@crop\r\n"), std::string::npos);
    PrintJobRecordFree(r);
}

TEST_F(Router, PrinterDocumentWithCropMarks) {
    PrintJobRecord *r = NewJob(PRINT_OUTPUT_PS_PRINTER);
    ASSERT_EQ(r->flags & PRINT_OUTPUT_MASK, PRINT_OUTPUT_PS_PRINTER);
    ToFile(r, "printer.ps");
    r->printOptions |= 1u << 15;
    ASSERT_EQ(PrintStartDoc(nullptr, r), 1);
    ASSERT_NE(r->output, nullptr);
    PrintPsSheets(r, 2, 1);
    EXPECT_EQ(PrintEndDoc(r), 1);
    EXPECT_EQ(r->output, nullptr);
    EXPECT_TRUE(boxes.boxes().empty());
    const std::string text = PrintedText("printer.ps");
    ASSERT_FALSE(text.empty());
    EXPECT_NE(text.find("%%Title: atlas.nvm - Atlas"), std::string::npos);
    EXPECT_NE(text.find("%%BeginDocument: NorvaSetup"), std::string::npos);
    EXPECT_NE(text.find(" @crop\r\n"), std::string::npos);
    PrintJobRecordFree(r);
}

TEST_F(Router, CtrlDStrip) {
    PrintJobRecord *r = NewJob(PRINT_OUTPUT_GDI);
    ToFile(r, "ctrld.prn");
    std::string bytes(3000, 'x');
    for (int at : {0, 1023, 1024, 2047, 2999}) bytes[at] = '\x04';
    colourtest::WriteFile(WorkPath("ctrld.prn"), bytes.data(), bytes.size());
    EXPECT_EQ(PrintStripCtrlD(r), 1);
    std::string want(3000, 'x');
    for (int at : {0, 1023, 1024, 2047, 2999}) want[at] = ' ';
    EXPECT_EQ(colourtest::ReadFile(WorkPath("ctrld.prn")), want);
    EXPECT_TRUE(boxes.boxes().empty());
    // A file that cannot be opened is reported by name, captioned with the job's title.
    lstrcpyA(r->outputFile, "missing.prn");
    EXPECT_EQ(PrintStripCtrlD(r), 0);
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].text.find("missing.prn"), std::string::npos);
    EXPECT_EQ(boxes.boxes()[0].caption, "Atlas");
    PrintJobRecordFree(r);
}

/* The sheet mapping of a GDI printer, as the job driver sets it for a page. */
void SheetMapping(PrintJobRecord *r) {
    CGIContext *ctx = static_cast<CGIContext *>(r->output);
    CGISetMapMode(ctx, MM_ANISOTROPIC);
    CGISetWindowExt(ctx, 254000, 254000);
    CGISetViewportExt(ctx, r->resolutionX, -r->resolutionY);
    CGISetWindowOrg(ctx, -(r->paperWidth / 2) - r->offsetX + r->printableOffsetX,
                    r->paperHeight / 2 - r->printableOffsetY - r->offsetY);
}

TEST_F(Router, GdiDocumentThroughTheDriverSection) {
    Settings("[PSDrivers]\r\nwineps=0\r\n");
    PrintJobRecord *r = NewJob(PRINT_OUTPUT_GDI);
    ASSERT_EQ(r->flags & PRINT_OUTPUT_MASK, PRINT_OUTPUT_GDI);
    ToFile(r, "gdi.ps");
    ASSERT_EQ(PrintStartDoc(nullptr, r), 1);
    EXPECT_EQ(r->engineState->deviceOptions.cgi, r->output);
    EXPECT_EQ(r->engineState->deviceOptions.progressArg, reinterpret_cast<uintptr_t>(r));
    for (int sheet = 0; sheet < 2; ++sheet) {
        ASSERT_EQ(PrintBeginSheet(r), 1);
        ASSERT_EQ(PrintBeginPage(r, 0), 1);
        CGIContext *ctx = static_cast<CGIContext *>(r->output);
        CGISaveDC(ctx);
        SheetMapping(r);
        int more = 0;
        WorldRect band = {};
        ASSERT_EQ(PrintNextBand(r, &more, &band), 1);
        EXPECT_EQ(more, 0);  // no application banding: one band
        // The second sheet is mirrored (emulsion down): its square, drawn an inch right of
        // the centre, prints an inch left of it.
        const int32_t x = sheet * kInch, y = sheet * kInch / 2, half = kInch / 4;
        if (sheet == 1) {
            EXPECT_EQ(PrintTransformPage(r, 0, 0, -100, 100), 1);
        }
        HGDIOBJ old = ::SelectObject(ctx->hdc, ::GetStockObject(BLACK_BRUSH));
        CGIRectangle(ctx, x - half, y + half, x + half, y - half);
        ::SelectObject(ctx->hdc, old);
        EXPECT_EQ(PrintBandDone(r), 1);
        CGIRestoreDC(ctx, -1);
        EXPECT_EQ(PrintEndPage(r), 1);
        EXPECT_EQ(PrintEndSheet(r, sheet), 1);
    }
    EXPECT_EQ(PrintEndDoc(r), 1);
    EXPECT_EQ(r->output, nullptr);
    EXPECT_NE(PrintedText("gdi.ps").find("%%Title: atlas.nvm - Atlas"), std::string::npos);
    PrintJobRecordFree(r);
}

int Landscape(void *, int, PrintJob *) { return 1; }

TEST_F(Router, OrientationSwitchOnAGdiPrinter) {
    Settings("[PSDrivers]\r\nwineps=0\r\n");
    PrintJobRecord *r = NewJob(PRINT_OUTPUT_GDI);
    ToFile(r, "turned.ps");
    ASSERT_EQ(PrintStartDoc(nullptr, r), 1);
    ASSERT_EQ(r->flags & PRINT_FLAG_LANDSCAPE, 0u);
    EXPECT_EQ(PrintOrientationDiffers(r, 1), 0);  // no callback
    r->orientationProc = Landscape;
    EXPECT_EQ(PrintOrientationDiffers(r, 0), 0);  // no page
    EXPECT_EQ(PrintOrientationDiffers(r, 1), 1);
    HDC dc = static_cast<CGIContext *>(r->output)->hdc;
    const int width = ::GetDeviceCaps(dc, PHYSICALWIDTH), height = ::GetDeviceCaps(dc, PHYSICALHEIGHT);
    ASSERT_LT(width, height);
    EXPECT_EQ(PrintSwitchOrientation(r), 1);
    // The printer context is turned, and the record knows it: the page asks for no
    // further turn.
    EXPECT_EQ(::GetDeviceCaps(dc, PHYSICALWIDTH), height);
    EXPECT_EQ(::GetDeviceCaps(dc, PHYSICALHEIGHT), width);
    EXPECT_NE(r->flags & PRINT_FLAG_LANDSCAPE, 0u);
    EXPECT_GT(r->paperWidth, r->paperHeight);
    EXPECT_EQ(PrintOrientationDiffers(r, 1), 0);
    // Only the simple layout turns.
    r->columns = 2;
    EXPECT_EQ(PrintSwitchOrientation(r), 0);
    EXPECT_EQ(::GetDeviceCaps(dc, PHYSICALWIDTH), height);
    r->failed = 1;
    EXPECT_EQ(PrintEndDoc(r), 1);
    EXPECT_EQ(r->output, nullptr);
    PrintJobRecordFree(r);
}

/* Three horizontal strips of 300 device rows, then none. */
int g_bandCalls = 0;
int ThreeBands(HDC, int escape, int, const void *, void *out) {
    if (escape != NEXTBAND) return 1;
    RECT *band = static_cast<RECT *>(out);
    *band = g_bandCalls < 3 ? RECT{0, 300 * g_bandCalls, 2550, 300 * (g_bandCalls + 1)} : RECT{};
    ++g_bandCalls;
    return 1;
}

TEST_F(Router, ApplicationBands) {
    Settings("[PSDrivers]\r\nwineps=0\r\n" + SettingsKey(PRINT_SETTING_APP_BANDING, 1));
    PrintJobRecord *r = NewJob(PRINT_OUTPUT_GDI);
    ToFile(r, "bands.ps");
    ASSERT_EQ(PrintStartDoc(nullptr, r), 1);
    EXPECT_TRUE(r->deviceCaps & PRINT_DEVCAPS_APP_BANDING);
    EXPECT_EQ(r->engineState->deviceOptions.bandTest, 1);
    ASSERT_EQ(PrintBeginSheet(r), 1);
    ASSERT_EQ(PrintBeginPage(r, 0), 1);
    SheetMapping(r);
    CGIContext *ctx = static_cast<CGIContext *>(r->output);
    // Logical y of a device row, as the sheet mapping puts it.
    POINT org;
    CGIGetWindowOrg(ctx, &org);
    auto rowY = [&](int row) -> int32_t { return org.y - MulDiv(row, 254000, r->resolutionY); };
    const WorldRect sheet = {-r->paperWidth / 2, r->paperHeight / 2, r->paperWidth / 2, -r->paperHeight / 2};

    // The Wine driver gives the whole page as one band, then none.
    int more = 0;
    WorldRect rect = sheet;
    ASSERT_EQ(PrintNextBand(r, &more, &rect), 1);
    EXPECT_EQ(more, 1);
    EXPECT_LE(rect.top, sheet.top);
    EXPECT_LT(rect.bottom, rect.top);
    ASSERT_EQ(PrintNextBand(r, &more, &rect), 1);
    EXPECT_EQ(more, 0);
    EXPECT_TRUE(rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0);

    // Several bands through the seam: the caller's rectangle shrinks to each.
    g_bandCalls = 0;
    PrintEscapeHook previous = PrintSetEscapeHook(ThreeBands);
    std::vector<WorldRect> got;
    do {
        rect = sheet;
        ASSERT_EQ(PrintNextBand(r, &more, &rect), 1);
        if (more) got.push_back(rect);
    } while (more && PrintBandDone(r) && got.size() < 5);
    PrintSetEscapeHook(previous);
    ASSERT_EQ(got.size(), 3u);
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_NEAR(got[i].top, std::min(rowY(300 * i), sheet.top), 1);
        EXPECT_NEAR(got[i].bottom, rowY(300 * (i + 1)), 1);
        EXPECT_EQ(got[i].left, std::max(sheet.left, -(r->paperWidth / 2) + r->printableOffsetX));
    }
    EXPECT_TRUE(rect.left == 0 && rect.top == 0 && rect.right == 0 && rect.bottom == 0);
    r->failed = 1;  // abort the document
    EXPECT_EQ(PrintEndPage(r), 0);
    EXPECT_EQ(PrintEndDoc(r), 1);
    EXPECT_EQ(r->engineState->lastBandCount, 0);
    PrintJobRecordFree(r);
}

}  // namespace
