// File > Update through a real container: the raw-OLE test container (tools/testcontainer
// "map" with draw= and update=) creates a map, shows it in the server's own window, drags
// a rectangle on the map area with the server's rectangle tool and does not update the
// object itself. It looks whether it heard of the edit and what its cache draws; then the
// user chooses File > Update in the server's window, and the container answers the
// object's request to be saved by saving it and writing its file (updated.stg). The
// presentation stored in that file is played by the container and compared with what the
// server draws; srvrupdate_check.py reads the file again, without Wine, and compares its
// metafile with the one the server handed over, and looks for the rectangle in it.
//
// The container and the server run once for all the cases.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/tests/servertestenv.h"

namespace {

using namespace servertest;

const char kMachineKey[] = "Software\\NorvaTests\\srvrupdate";

// The one run of the container, once the server is set up.
struct UpdateRun {
    ServerSetup setup;
    RunResult container;
    KeyLog log;

    UpdateRun() : setup(SetUpServer(kMachineKey)) {
        if (!setup.Ready()) return;
        for (const char *name : {"update.stg", "updated.stg", "pres_update.bmp", "getdata_update.wmf"})
            DeleteFileA(name);
        {
            ServerEnvironment env(FullPath(".") + "\\server.log", kMachineKey);
            // A rectangle on the map area, in thousandths of the view's client area.
            container = RunContainer("map",
                                     "file=update.stg width=600 height=500 timeout=600 "
                                     "draw=280,600,400,760 update=updated.stg",
                                     "update.log", 700000);
        }
        log = KeyLog::Read("update.log");
    }
};

const UpdateRun &RunOnce() {
    static const UpdateRun run;
    return run;
}

#define REQUIRE_RUN(t)                                                                              \
    do {                                                                                            \
        if (!(t).setup.skipReason.empty()) FAIL() << (t).setup.skipReason;                          \
        ASSERT_TRUE((t).setup.Ready()) << "the server was not registered";                          \
        ASSERT_TRUE((t).container.finished) << "the test container did not finish";                 \
        ASSERT_EQ((t).log.Get("end"), "ok")                                                         \
            << "container log: " << testing::PrintToString(ReadLines("update.log"))                 \
            << "\nserver log: " << testing::PrintToString(ReadLines("server.log"));                 \
    } while (0)

// The edit reaches the container while the user works: it is told of the change without
// asking, once for the whole drag (not at each of its mouse moves, nor again for the
// drawing of the picture it asks for), and its cache then draws what the server draws.
TEST(ServerFileUpdate, TheContainerHearsOfAnEditAsItIsMade) {
    const UpdateRun &t = RunOnce();
    REQUIRE_RUN(t);
    EXPECT_EQ(t.log.All("wizard.domain"), std::vector<std::string>{"World"});
    ASSERT_EQ(t.log.All("drawn").size(), 1u);
    EXPECT_EQ(t.log.Get("edit.viewchange"), "1") << "no change notice after the rectangle was drawn";
    const int notices = std::atoi(t.log.Get("edit.viewchanges").c_str());
    EXPECT_GE(notices, 1);
    EXPECT_LE(notices, 2) << "a picture for each step of the drag";
    EXPECT_EQ(t.log.Get("same.draw_edited.getdata_update"), "0")
        << "the container's cache does not show the map as the server draws it";
}

// File > Update saves through the container, and the picture it stores is the map the
// server shows, rectangle and all.
TEST(ServerFileUpdate, FileUpdateStoresThePictureTheServerShows) {
    const UpdateRun &t = RunOnce();
    REQUIRE_RUN(t);
    const struct {
        const char *key, *value, *what;
    } expected[] = {
        {"update.saveobject", "1", "File > Update did not ask the container to save"},
        {"site.SaveObject.hr", "0x00000000", "the container's save"},
        {"site.SaveObject.file.hr", "0x00000000", "the container's file"},
        {"pres_update.played", "1", "the stored presentation played"},
        {"getdata_update.wmf", "getdata_update.wmf", "the server's picture kept"},
        {"same.pres_update.getdata_update", "0", "the stored presentation is not the picture the server draws"},
    };
    for (const auto &e : expected) EXPECT_EQ(t.log.Get(e.key), e.value) << e.what;
}

}  // namespace
