// The annotation layer through a real container: the raw-OLE test container
// (tools/testcontainer "map" with draw=) creates a map, shows it in the server's own
// window, drags four rectangles there with the server's rectangle tool (33047), three
// on the map area and one on the legend, draws the map from its cache and through
// the server, saves it into a compound file, reloads it and runs it again. This test
// checks the run's log; annot_check.py reads the saved file again, without Wine
// (anchor table and frame), and checks the pictures the container played into DIB
// sections: blue inside each rectangle and its red outline where the 1/254000-inch
// mapping of the presentation puts them.
//
// The container and the server run once for all the cases.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <string>
#include <vector>

#include "app/tests/servertestenv.h"

namespace {

using namespace servertest;

const int kWidth = 600, kHeight = 500;
const char kMachineKey[] = "Software\\NorvaTests\\annotcontainer";

// Thousandths of the view's client area, inside the part the world's drawing covers
// (outside it the map has no coordinates): three on the map area, the last on the
// legend.
const struct {
    int l, t, r, b;
} kRects[] = {{100, 430, 220, 560}, {280, 600, 400, 760}, {420, 430, 540, 560}, {650, 430, 800, 520}};

std::string DrawArgument() {
    std::string arg;
    for (const auto &r : kRects) {
        char part[48];
        std::snprintf(part, sizeof part, "%s%d,%d,%d,%d", arg.empty() ? "" : ";", r.l, r.t, r.r, r.b);
        arg += part;
    }
    return arg;
}

const ContainerRun &RunOnce() {
    static ContainerRun r = [] {
        ContainerRun t;
        const ServerSetup setup = SetUpServer(kMachineKey);
        t.skipReason = setup.skipReason;
        t.registration = setup.registration;
        if (!t.skipReason.empty()) return t;
        for (const char *name :
             {"annot.stg", "pres.bmp", "getdata_first.bmp", "draw_loaded.bmp", "getdata_running.bmp"})
            DeleteFileA(name);
        {
            ServerEnvironment env(FullPath(".") + "\\server.log", kMachineKey);
            t.container = RunContainer("map",
                                       "file=annot.stg width=" + std::to_string(kWidth) + " height=" +
                                           std::to_string(kHeight) + " timeout=600 draw=" + DrawArgument(),
                                       "annot.log", 700000);
        }
        t.log = KeyLog::Read("annot.log");
        return t;
    }();
    return r;
}

TEST(AnnotContainer, TheContainersUserDragsFourRectanglesAndSavesTheMap) {
    const ContainerRun &t = RunOnce();
    if (!t.skipReason.empty()) FAIL() << t.skipReason;
    ASSERT_EQ(t.registration.exitCode, 0u) << "the server was not registered";
    ASSERT_TRUE(t.container.finished) << "the test container did not finish";
    ASSERT_EQ(t.log.Get("end"), "ok");
    // The anchors are map places: the wizard put the world on the map before the drags.
    EXPECT_EQ(t.log.Get("verb.show.hr"), "0x00000000");
    EXPECT_EQ(t.log.All("wizard.domain"), std::vector<std::string>{"World"})
        << "container log:\n" << LogText("annot.log") << "server log:\n" << LogText("server.log");
    EXPECT_EQ(t.log.All("drawn").size(), 4u);
    EXPECT_EQ(t.log.Get("save.hr"), "0x00000000");
    EXPECT_EQ(t.log.Get("load.hr"), "0x00000000");
    EXPECT_EQ(t.log.Get("draw.update.hr"), "0x00000000") << "the container's cache brought up to date";
    for (const char *picture : {"pres", "draw_loaded", "getdata_first", "getdata_running"})
        EXPECT_EQ(t.log.Get(std::string(picture) + ".bmp"), std::string(picture) + ".bmp");
}

}  // namespace
