// Printer capabilities and PostScript pass-through on a stand-in PostScript printer (Wine's
// PostScript driver with a PPD of the test support), with the driver section of the
// printing settings deciding GDI or PostScript.
#include <gtest/gtest.h>
#include <windows.h>
#include <winspool.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "testsupport/colourenv.h"
#include "print/job/job.h"
#include "print/postscript/postscript.h"
#include "ui/print/dialogs/preview.h"
#include "testsupport/standinprinter.h"

namespace {

const char kPrinter[] = "Norva Stand-in Caps";

std::string WorkPath(const char *name) {
    char dir[MAX_PATH];
    ::GetCurrentDirectoryA(sizeof dir, dir);
    return std::string(dir) + "\\" + name;
}

std::string PrnIni() {
    char path[MAX_PATH] = {};
    CfgGetPrnIniPath(path, sizeof path);
    return path;
}

void WriteSettings(const std::string &text) { colourtest::WriteFile(PrnIni(), text.data(), text.size()); }

class Printer : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        config = new colourtest::ColourConfig();
        printer = new testsupport::StandInPrinter(kPrinter, WorkPath("port.prn"));
        const char *source = std::getenv("NORVA_SOURCE_DIR");
        const std::string prolog = colourtest::ReadFile(std::string(source) + "\\print\\postscript\\data\\NVPSPROL.PS");
        colourtest::WriteFile(config->data() + "\\NVPSPROL.PS", prolog.data(), prolog.size());
    }
    static void TearDownTestSuite() {
        delete printer;
        delete config;
    }
    void SetUp() override { ASSERT_TRUE(printer->ok()) << printer->error(); }
    /* A record naming the stand-in printer, measured. */
    static PrintJobRecord *Measured() {
        PrintJobRecord *r = PrintJobRecordNew();
        lstrcpyA(r->deviceString, kPrinter);
        PrintSplitDeviceString(r);
        EXPECT_EQ(PrintReadCapabilities(r, 0, 1), 1);
        return r;
    }
    static colourtest::ColourConfig *config;
    static testsupport::StandInPrinter *printer;
};
colourtest::ColourConfig *Printer::config = nullptr;
testsupport::StandInPrinter *Printer::printer = nullptr;

TEST_F(Printer, EscapesTheDriverAnswers) {
    HDC dc = ::CreateDCA(nullptr, kPrinter, nullptr, nullptr);
    ASSERT_NE(dc, nullptr);
    struct { int escape; bool supported; } escapes[] = {
        {PASSTHROUGH, true}, {POSTSCRIPT_DATA, true}, {POSTSCRIPT_IGNORE, true}, {POSTSCRIPT_PASSTHROUGH, true},
        {EPSPRINTING, true}, {SETCOPYCOUNT, true}, {NEXTBAND, true}, {GETFACENAME, false},
    };
    for (auto &e : escapes) {
        const int code = e.escape;
        EXPECT_EQ(::Escape(dc, QUERYESCSUPPORT, sizeof code, reinterpret_cast<LPCSTR>(&code), nullptr) > 0, e.supported)
            << code;
    }
    EXPECT_EQ(::GetDeviceCaps(dc, LOGPIXELSX), 300);
    ::DeleteDC(dc);
}

TEST_F(Printer, CapabilitiesByEscapesAndTheDriverSection) {
    struct Case {
        const char *settings;
        bool postScript;
    } cases[] = {{"", true}, {"[PSDrivers]\r\nwineps=0\r\n", false}, {"[PSDrivers]\r\nwineps=1\r\n", true}};
    for (const Case &c : cases) {
        WriteSettings(c.settings);
        PrintJobRecord *r = Measured();
        EXPECT_EQ((r->deviceCaps & PRINT_DEVCAPS_POSTSCRIPT) != 0, c.postScript) << c.settings;
        EXPECT_EQ(r->flags & PRINT_OUTPUT_MASK, c.postScript ? PRINT_OUTPUT_PS_PRINTER : PRINT_OUTPUT_GDI);
        EXPECT_EQ(r->fountainSteps, c.postScript ? 128 : 64);
        EXPECT_EQ(r->resolutionX, 300);
        // Letter from the PPD, by the physical size in device pixels.
        EXPECT_NEAR(r->paperWidth, 8.5 * 254000, 254000 / 300 + 1);
        EXPECT_NEAR(r->paperHeight, 11 * 254000, 254000 / 300 + 1);
        EXPECT_EQ(r->flags & PRINT_FLAG_LANDSCAPE, 0u);
        EXPECT_NE(r->devMode, nullptr);
        EXPECT_STREQ(r->deviceName, kPrinter);
        EXPECT_TRUE(r->printOptions & (1u << 24));
        PrintJobRecordFree(r);
    }
    WriteSettings("");
}

// The print dialog's state keeps what the driver reports: its print quality and its
// list of resolutions, each copy of the record with a list of its own; a measurement
// that asks for neither leaves them.
TEST_F(Printer, TheDialogStateKeepsThePrintQualityAndTheResolutions) {
    WriteSettings("");
    PrintJobRecord *r = PrintJobRecordNew();
    lstrcpyA(r->deviceString, kPrinter);
    PrintSplitDeviceString(r);
    PreviewState *state = PreviewStateOf(r);
    ASSERT_NE(state, nullptr);
    state->printQuality = 0x0b0b0b0b;
    ASSERT_EQ(PrintReadCapabilities(r, 1, 0), 1);
    ASSERT_NE(r->devMode, nullptr);
    const DEVMODEA *mode = static_cast<const DEVMODEA *>(r->devMode);
    EXPECT_EQ(state->printQuality, (mode->dmFields & DM_PRINTQUALITY) ? mode->dmPrintQuality : 0);
    EXPECT_EQ(state->printQuality, 300) << "the stand-in's PPD prints at 300 dpi";
    // The driver's own list, read here independently; a driver that lists none (Wine's
    // PostScript driver with this PPD) gives the one measured pair.
    const int listed = ::DeviceCapabilitiesA(kPrinter, r->portName, DC_ENUMRESOLUTIONS, nullptr, mode);
    std::vector<int32_t> pairs;
    if (listed > 0) {
        pairs.resize(2 * static_cast<size_t>(listed));
        ::DeviceCapabilitiesA(kPrinter, r->portName, DC_ENUMRESOLUTIONS, reinterpret_cast<LPSTR>(pairs.data()), mode);
    } else {
        pairs = {r->resolutionX, r->resolutionY};
    }
    ASSERT_EQ(state->resolutionCount, static_cast<int32_t>(pairs.size() / 2));
    EXPECT_EQ(std::vector<int32_t>(state->resolutions, state->resolutions + pairs.size()), pairs);
    EXPECT_NE(std::find(pairs.begin(), pairs.end(), 300), pairs.end());

    PrintJobRecord *copy = PrintJobRecordClone(r);
    ASSERT_NE(copy, nullptr);
    const PreviewState *copied = static_cast<const PreviewState *>(copy->dialogState);
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied->resolutions, state->resolutions);
    EXPECT_EQ(std::vector<int32_t>(copied->resolutions, copied->resolutions + 2 * copied->resolutionCount), pairs);
    EXPECT_EQ(copied->printQuality, 300);

    // Neither flag: the stored values stay.
    state->printQuality = 7;
    ASSERT_EQ(PrintReadCapabilities(r, 0, 0), 1);
    EXPECT_EQ(state->printQuality, 7);
    EXPECT_EQ(state->resolutionCount, static_cast<int32_t>(pairs.size() / 2));
    PrintJobRecordFree(copy);
    PrintJobRecordFree(r);
}

TEST_F(Printer, PassThroughDocumentRendersInGhostscript) {
    WriteSettings("");
    PrintJobRecord *job = Measured();
    ASSERT_EQ(job->flags & PRINT_OUTPUT_MASK, PRINT_OUTPUT_PS_PRINTER);
    const std::string out = WorkPath("passthrough.ps");
    ::DeleteFileA(out.c_str());
    HDC dc = ::CreateDCA(nullptr, kPrinter, nullptr, job->devMode);
    ASSERT_NE(dc, nullptr);
    DOCINFOA doc = {sizeof doc, "pass-through", out.c_str(), nullptr, 0};
    const int jobId = ::StartDocA(dc, &doc);
    ASSERT_GT(jobId, 0);
    CGIContext *ctx = CGIAttachDC(dc);
    job->output = ctx;
    job->engineState = static_cast<PsJobState *>(std::calloc(1, sizeof(PsJobState)));
    job->engineState->colourList = PsResListNewColours();
    job->engineState->colours = static_cast<PsColourList *>(MemLock(job->engineState->colourList, 0));
    job->pageRect = {-254000, 254000, 254000, -254000};
    job->copies = 3;  // the printer makes the copies (no collate)
    job->flags &= ~PRINT_FLAG_COLLATE;
    EXPECT_EQ(PsBeginDocument(job), 1);
    EXPECT_EQ(job->copies, 1);
    // The page as the print router writes it in pass-through output: no StartPage, so
    // the data stays in default user space after the driver's own setup.
    PsPrintf(job, "%%%%Page: 1 1\r\n");
    // A black inch square in the middle of the page rectangle.
    POINT points[5];
    uint8_t nodes[5];
    const WorldRect square = {-127000, 127000, 127000, -127000};
    PsMakeRectPath(points, nodes, &square);
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_UNIFORM;
    fill.uniform.color.model = CLR_CMYK_PERCENT;
    fill.uniform.color.comp[3] = 100;
    PsDrawPath(job, 5, points, nodes, &fill, nullptr, &square);
    PsPrintf(job, "showpage\r\n");
    EXPECT_EQ(PsEndDocument(job), 1);
    EXPECT_EQ(job->failed, 0);
    ::EndDoc(dc);
    CGIDetachDC(ctx);
    ::DeleteDC(dc);
    MemUnlock(job->engineState->colourList);
    job->engineState->colours = nullptr;
    job->output = nullptr;
    PrintJobRecordFree(job);
    // The job reaches the output file once the spooler sends it to its port; the spool
    // file holds the same bytes when it has not (Wine's print processor may not load).
    std::string text = colourtest::ReadFile(out);
    if (text.empty()) {
        char spool[MAX_PATH];
        ::GetSystemDirectoryA(spool, MAX_PATH);
        char name[32];
        wsprintfA(name, "\\spool\\printers\\%05d.SPL", jobId);
        text = colourtest::ReadFile(std::string(spool) + name);
        colourtest::WriteFile(out, text.data(), text.size());
    }
    ASSERT_FALSE(text.empty());
    // Inside the driver's document: its own header first, ours wrapped as an embedded document.
    EXPECT_EQ(text.rfind("%!PS-Adobe", 0), 0u);
    EXPECT_NE(text.find("%%BeginDocument: NorvaSetup"), std::string::npos);
    EXPECT_NE(text.find("userdict begin"), std::string::npos);
    EXPECT_NE(text.find("@rax"), std::string::npos);
    // The copies go to the printer once, in the setup; the graphics defaults add none.
    const std::string copies = "/#copies 3 def";
    ASSERT_NE(text.find(copies), std::string::npos);
    EXPECT_EQ(text.find(copies, text.find(copies) + 1), std::string::npos);
    EXPECT_EQ(text.find("/#copies 1 def"), std::string::npos);
}

}  // namespace
