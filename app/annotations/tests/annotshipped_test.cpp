// Fills from the shipped libraries through a real container, on the set-up the installers
// make: the server folder as scripts/install-server.sh fills it and the configuration
// folder as tools/mapdata/install_catalogue.sh fills it (its files only: this test names
// the folder to the server through a machine key of its own). Both are made before the
// test runs (annotshipped_install, app/CMakeLists.txt). The raw-OLE test container
// (tools/testcontainer "map") shows a map, drags two rectangles in the server's own
// window and gives the first a vector pattern from Draw > Fill > Vector Pattern... (the
// dialog's list of pattern files logged, the first chosen from its grid) and the second
// a texture from Draw > Fill > Texture...; it takes a picture of the window, prints the
// map to a stand-in PostScript printer, plays the metafile the server draws for it,
// saves and reloads the map. This test checks the run's log; annot_check.py shipped
// measures the pictures and the printed page.
//
// The container and the server run once for all the cases.
#include <gtest/gtest.h>

#include <windows.h>

#include <string>
#include <vector>

#include "app/tests/servertestenv.h"

namespace {

using namespace servertest;

const char kMachineKey[] = "Software\\NorvaTests\\annotshipped";

// Thousandths of the view's client area, on the world's drawing: the vector pattern's
// rectangle, then the texture's.
const char kDraw[] = "rect:100,430,300,600:vector;rect:420,430,620,600:texture";

const ContainerRun &RunOnce() {
    static ContainerRun r = [] {
        ContainerRun t;
        const std::string work = FullPath(".");
        const std::string server = work + "\\server\\norvamap.exe", config = work + "\\cfg";
        if (GetFileAttributesA(server.c_str()) == INVALID_FILE_ATTRIBUTES ||
            GetFileAttributesA((config + "\\NORVAAPP.INI").c_str()) == INVALID_FILE_ATTRIBUTES) {
            t.skipReason = "the installers' set-up is missing from " + work + " (annotshipped_install)";
            return t;
        }
        if (!NameConfigurationFolder(kMachineKey, config)) {
            t.skipReason = "the machine key could not be written";
            return t;
        }
        t.skipReason = RegisterServer(server, kMachineKey, &t.registration);
        if (!t.skipReason.empty()) return t;
        for (const char *name :
             {"shipped.stg", "shipped.ps", "draw_screen.bmp", "getdata_first.bmp", "draw_loaded.bmp", "vector_grid.bmp"})
            DeleteFileA(name);
        {
            ServerEnvironment env(work + "\\server.log", kMachineKey);
            // The user prints the map too, to the stand-in PostScript printer whose port is
            // a file (rendered by Ghostscript in the check).
            t.container = RunContainer("map",
                                       std::string("file=shipped.stg timeout=600 draw=") + kDraw +
                                           " print=" + Quote(work + "\\shipped.ps"),
                                       "shipped.log", 700000);
        }
        t.log = KeyLog::Read("shipped.log");
        return t;
    }();
    return r;
}

class AnnotShipped : public ::testing::Test {
protected:
    void SetUp() override {
        const ContainerRun &t = RunOnce();
        if (!t.skipReason.empty()) FAIL() << t.skipReason;
        ASSERT_EQ(t.registration.exitCode, 0u) << "the server was not registered";
        ASSERT_TRUE(t.container.finished) << "the test container did not finish";
        ASSERT_EQ(t.log.Get("end"), "ok") << "container log:\n"
                                          << LogText("shipped.log") << "server log:\n"
                                          << LogText("server.log");
    }
    const KeyLog &Log() const { return RunOnce().log; }
};

TEST_F(AnnotShipped, TheVectorPatternDialogListsTheInstalledPatterns) {
    EXPECT_EQ(Log().Get("drawn.dialog.vector"), "Vector Pattern");
    EXPECT_EQ(Log().Get("drawn.vector.list"), "BRICKS.VPT,DOTS.VPT,WAVES.VPT");
    EXPECT_EQ(Log().Get("drawn.vector.picked"), "1");
}

TEST_F(AnnotShipped, TextureOpensItsDialogWithoutAMessage) {
    EXPECT_EQ(Log().Get("drawn.dialog.texture"), "Texture Fill");
    EXPECT_EQ(Log().All("drawn.texture.box"), std::vector<std::string>{});
    // The server's seam records the boxes it would show (box|caption|text|style).
    std::vector<std::string> boxes;
    for (const std::string &line : ReadLines("server.log"))
        if (line.rfind("box|", 0) == 0) boxes.push_back(line);
    EXPECT_EQ(boxes, std::vector<std::string>{});
}

TEST_F(AnnotShipped, TheUserDrawsBothPrintsAndTheMapGoesThroughTheContainer) {
    EXPECT_EQ(Log().All("drawn").size(), 2u);
    EXPECT_EQ(Log().Get("print.dialog"), "Norva Map Printer");
    EXPECT_NE(Log().Get("print.bytes"), "(missing)");
    EXPECT_EQ(Log().Get("draw_screen.bmp"), "draw_screen.bmp");
    EXPECT_EQ(Log().Get("draw.update.hr"), "0x00000000");
    EXPECT_EQ(Log().Get("save.hr"), "0x00000000");
    EXPECT_EQ(Log().Get("load.hr"), "0x00000000");
    for (const char *picture : {"getdata_first", "draw_loaded"})
        EXPECT_EQ(Log().Get(std::string(picture) + ".bmp"), std::string(picture) + ".bmp");
}

}  // namespace
