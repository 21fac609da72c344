// PostScript fill documents and their import through the interpreter library; a
// stand-in library that records its request and fails on demand.
#include "drawing/filters/udxpsfill.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/records/records.h"
#include "print/procs/psprocs.h"
#include "testsupport/colourenv.h"
#include "drawing/filters/udxclip.h"
#include "drawing/udxentry.h"
#include "testsupport/threadslots.h"
#include "testsupport/udxpsfill_env.h"
#include "testsupport/udxrecord.h"
#include "drawing/drivers/builtin.h"

namespace {

struct PsFillEnv : ::testing::Test {
    colourtest::ColourConfig config;
    void SetUp() override {
        ASSERT_TRUE(config.ok());
        MemInit();
        ASSERT_TRUE(BlkStoreInit());
        ASSERT_TRUE(psfilltest::InstallProcedures());
    }
    void TearDown() override {
        PsProcsTerm();
        BlkStoreTerm();
        MemTerm();
    }
    static std::string Document(const PostScriptFill &fill, const WorldRect &bounds) {
        BlockId id = 0;
        EXPECT_EQ(UdxCreatePostScriptFillFile(&fill, &bounds, &id), 1);
        char name[260];
        BlkGetFileName(id, name, sizeof name);
        std::string text = colourtest::ReadFile(name);
        BlkRelease(id);
        return text;
    }
    // The interpreter library of the build, found before any other.
    static void UseBuiltInterpreter() {
        const char *binary = std::getenv("NORVA_BINARY_DIR");
        ASSERT_NE(binary, nullptr);
        ASSERT_TRUE(SetDllDirectoryA((std::string(binary) + "\\bin").c_str()));
    }
    static PostScriptFill Fill(const char *name, std::vector<int> params) {
        PostScriptFill f = {};
        f.procedure = PsProcsFind(name);
        f.paramCount = static_cast<int16_t>(params.size());
        for (size_t i = 0; i < params.size(); ++i) f.params[i] = static_cast<int16_t>(params[i]);
        return f;
    }
};

const WorldRect kPage = {-1079500, 1397000, 1079500, -1397000};
const WorldRect kInch = {0, 254000, 254000, 0};

TEST_F(PsFillEnv, DocumentLayout) {
    std::string doc = Document(Fill("F/Hatch", {5, 10}), kPage);
    // CR line ends but for two setup lines and the procedure's own text.
    EXPECT_EQ(doc.substr(0, 40), std::string("%!PS-Adobe-3.0\r%%Creator: Norva UDX comp"));
    EXPECT_NE(doc.find("\r%%BoundingBox: -1 -1 613 793\r"), std::string::npos);
    EXPECT_NE(doc.find("\n-1 -1 613 793 @E\r/Hatch{  %Hatching,2,Line width=5,Spacing=100\r\n"), std::string::npos);
    EXPECT_NE(doc.find("} bind def\r\n\r\n13 10 2 /Hatch @P\r-1 793 moveto\r613 793 lineto\r613 -1 lineto\r"
                       "-1 -1 lineto\r-1 793 lineto\rclosepath\rDoPSFill\rshowpage\rrestore\rend\r%%EndPage\r"
                       "%%Trailer\r"),
              std::string::npos);
    EXPECT_NE(doc.find("\r0 setgray 0 setlinecap 0 setlinejoin 1 setlinewidth\r\n[] 0 setdash 10 setmiterlimit "
                       "newpath\r\n-1 -1"),
              std::string::npos);
    // A line width below 2 is written as it is.
    EXPECT_NE(Document(Fill("F/Hatch", {1, 10}), kPage).find("\r\n1 10 2 /Hatch @P\r"), std::string::npos);
    // The +8 belongs to the line width parameter only.
    EXPECT_NE(Document(Fill("F/Dots", {5, 10}), kPage).find("\r\n5 10 2 /Dots @P\r"), std::string::npos);
    // A procedure that cannot be read: header, @E line, clip path and trailer.
    PostScriptFill missing = {};
    missing.paramCount = 1;
    missing.params[0] = 3;
    std::string bare = Document(missing, {0, 254000, 254000, 0});
    EXPECT_NE(bare.find("\n305 395 379 469 @E\r305 469 moveto\r"), std::string::npos);
    EXPECT_EQ(bare.find("@P\r"), std::string::npos);
}

// Every shipped fill over a few bounds, left for Ghostscript.
TEST_F(PsFillEnv, LibraryDocumentsForGhostscript) {
    const WorldRect bounds[] = {kPage, {-500000, 300000, 700000, -200000}, {100, 900000, 254000, 0}};
    int written = 0;
    for (int i = 0; uint16_t atom = PsProcsGetByIndex(PSPROC_KIND_FILL, i); ++i) {
        int16_t defaults[5];
        int count = PsProcsGetParams(atom, defaults, nullptr);
        char name[160];
        PsProcsGetName(atom, name);
        for (size_t b = 0; b < 3; ++b) {
            PostScriptFill f = {};
            f.procedure = atom;
            f.paramCount = static_cast<int16_t>(count);
            std::memcpy(f.params, defaults, sizeof f.params);
            std::string doc = Document(f, bounds[b]);
            ASSERT_NE(doc.find(std::string(" /") + (name + 2) + " @P\r"), std::string::npos) << name;
            std::string out = "psfill_" + std::string(name + 2) + "_" + std::to_string(b) + ".ps";
            colourtest::WriteFile(out, doc.data(), doc.size());
            ++written;
        }
    }
    EXPECT_EQ(written, 18);
}

// The interpreter library draws the Grid fill of a one-inch square: one PolyCurve of
// 22 open lines, 100 thousandths of an inch apart, between the clip it pushes and pops.
TEST_F(PsFillEnv, ImportThroughTheLibrary) {
    UdxStartDrivers();
    udxrec::Recorder *driver = new udxrec::Recorder;
    UdxFront front(new UdxClipFilter(nullptr, driver, 1, UDX_DEFAULT_MITER));
    ASSERT_NO_FATAL_FAILURE(UseBuiltInterpreter());
    PostScriptFill fill = Fill("F/Grid", {5, 100, 100});
    EXPECT_EQ(UdxDrawPostScriptFill(&front, &fill, &kInch), 1);
    SetDllDirectoryA(nullptr);
    // The procedure's clip reaches the driver as a region and is gone again.
    std::vector<udxrec::Call> clips = driver->Of("SetClippingRegion");
    ASSERT_EQ(clips.size(), 1u);
    EXPECT_EQ(clips[0].points.size(), 5u);
    EXPECT_EQ(driver->Of("ClearClipping").size(), 1u);
    EXPECT_EQ(driver->held, 0);
    std::vector<udxrec::Call> curves = driver->Of("PolyCurve");
    ASSERT_EQ(curves.size(), 1u);
    const udxrec::Call &grid = curves[0];
    EXPECT_EQ(grid.fillType, -1);
    EXPECT_EQ(grid.outlineFlags, 2);
    ASSERT_EQ(grid.points.size(), 44u);
    // The box is 4236..5264 by 5486..6514 thousandths; a thousandth is 254 units and
    // the page's lower left corner lies at (-1079500, -1397000).
    for (int i = 0; i < 44; ++i) {
        EXPECT_EQ(grid.nodes[i], i % 2 ? 0x40 : 0x00) << i;
        const int line = i / 2;
        const bool vertical = line < 11;
        const int k = vertical ? line : line - 11;
        const double along = (vertical ? 4236 : 5486) + 100 * k;
        const double x = vertical ? along : (i % 2 ? 5264 : 4236);
        const double y = vertical ? (i % 2 ? 6514 : 5486) : along;
        EXPECT_NEAR(grid.points[i].x, x * 254 - 1079500, 2) << i;
        EXPECT_NEAR(grid.points[i].y, y * 254 - 1397000, 2) << i;
    }
    EXPECT_EQ(grid.rect.left, grid.points[0].x);
    EXPECT_EQ(grid.rect.top, grid.points[21].y);
    UdxStopDrivers();
}

// A fill imports through the library at every draw: loads after the first take no
// thread-local slot, of which a process has about a thousand.
TEST_F(PsFillEnv, ImportsAfterTheFirstTakeNoThreadSlot) {
    UdxStartDrivers();
    UdxFront front(new UdxClipFilter(nullptr, new udxrec::Recorder, 1, UDX_DEFAULT_MITER));
    ASSERT_NO_FATAL_FAILURE(UseBuiltInterpreter());
    PostScriptFill fill = Fill("F/Grid", {5, 100, 100});
    EXPECT_EQ(UdxDrawPostScriptFill(&front, &fill, &kInch), 1);
    const DWORD before = testsupport::FirstFreeThreadSlot();
    for (int i = 0; i < 5; ++i) EXPECT_EQ(UdxDrawPostScriptFill(&front, &fill, &kInch), 1);
    EXPECT_EQ(testsupport::FirstFreeThreadSlot(), before);
    SetDllDirectoryA(nullptr);
    UdxStopDrivers();
}

// Runs in a process of its own (udxpsfill_standin): once the interpreter library is loaded
// it stays loaded, and a later load would find it rather than the stand-in.
TEST_F(PsFillEnv, ImportThroughInterpreter) {
    udxrec::Recorder *driver = new udxrec::Recorder;
    UdxFront front(driver);
    PostScriptFill fill = Fill("F/Grid", {5, 100, 100});
    const char *binary = std::getenv("NORVA_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    std::string fake = std::string(binary) + "\\testwork\\psfake";

    // Without the library (neither beside the program nor on the search path): one
    // message box per fill, nothing drawn.
    {
        testsupport::MessageBoxRecorder boxes;
        SetDllDirectoryA("");
        EXPECT_EQ(UdxDrawPostScriptFill(&front, &fill, &kPage), 0);
        EXPECT_EQ(UdxDrawPostScriptFill(&front, &fill, &kPage), 0);
        ASSERT_EQ(boxes.boxes().size(), 2u);
        EXPECT_NE(boxes.boxes()[0].text.find("vkxpsi60.dll"), std::string::npos);
        EXPECT_EQ(boxes.boxes()[0].style, static_cast<UINT>(8240));
    }
    // The stand-in records the request it was handed and answers as told.
    ASSERT_TRUE(SetDllDirectoryA(fake.c_str()));
    for (const char *answer : {"0", "3"}) {
        SetEnvironmentVariableA("NORVA_PSFAKE_RESULT", answer);
        testsupport::MessageBoxRecorder boxes;
        EXPECT_EQ(UdxDrawPostScriptFill(&front, &fill, &kPage), answer[0] == '0' ? 1 : 0);
        EXPECT_TRUE(boxes.boxes().empty());
        std::string request = colourtest::ReadFile("psfake_request.txt");
        char data[260];
        CfgGetDataDir(data, sizeof data);
        std::vector<std::string> words;
        size_t at = 0;
        while (at < request.size()) {
            size_t end = request.find('\n', at);
            words.push_back(request.substr(at, end - at));
            at = end + 1;
        }
        ASSERT_EQ(words.size(), 15u);
        EXPECT_EQ(words[0], std::to_string(reinterpret_cast<uintptr_t>(&front)));
        EXPECT_EQ(words[3], data);
        EXPECT_EQ(words[5], "1");
        EXPECT_EQ(words[10], "2159000");
        EXPECT_EQ(words[11], "2794000");
        for (int i : {2, 4, 6, 7, 8, 9, 12, 13, 14}) EXPECT_EQ(words[i], "0") << i;
        EXPECT_NE(colourtest::ReadFile("psfake_input.ps").find("\r\n13 100 100 3 /Grid @P\r"), std::string::npos);
        // The temporary document is gone once the fill is drawn.
        EXPECT_EQ(GetFileAttributesA(words[1].c_str()), INVALID_FILE_ATTRIBUTES);
    }
    SetEnvironmentVariableA("NORVA_PSFAKE_RESULT", nullptr);
    SetDllDirectoryA(nullptr);
    EXPECT_TRUE(driver->calls.empty());
}

}  // namespace
