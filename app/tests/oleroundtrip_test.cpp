// The server's whole road with a real container: the map server, registered with
// /RegServer from a folder of its own and given a configuration of this test's (the
// shipped world map as its catalogue), is driven by the raw-OLE test container
// (tools/testcontainer "map"): create, extent 6000 x 5000, first show (the wizard
// selects the world), draw, save as a compound file, reload, draw the cache, run it
// again. The container logs what it saw and writes bitmaps of what Wine's GDI drew;
// the checks read both. The compound file it leaves is read again, without Wine, by
// oleroundtrip_check.py.
//
// The container and the server run in one go for all the tests of the round trip; the
// in-place run is a run of its own, so that its case can be a ctest entry of its own.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/bmpfile.h"
#include "app/tests/servertestenv.h"

namespace {

using Bmp = testsupport::BmpFile;
using namespace servertest;

// ==== The shared run ==================================================================================

// The picture's size, in the proportion of the extent.
const int kWidth = 600, kHeight = 500;
// The machine key the server reads instead of HKEY_LOCAL_MACHINE (under HKEY_CURRENT_USER).
const char kMachineKey[] = "Software\\NorvaTests\\oleroundtrip";

struct RoundTrip {
    std::string skipReason;
    RunResult registration;
    RunResult container;
    KeyLog log;
    std::vector<std::string> serverLog;
    Bmp first, loaded, running;
};

const RoundTrip &RoundTripOnce() {
    static RoundTrip r = [] {
        RoundTrip t;
        const ServerSetup setup = SetUpServer(kMachineKey);
        t.skipReason = setup.skipReason;
        t.registration = setup.registration;
        if (!t.skipReason.empty()) return t;
        // The server's seam: its message boxes answered and logged, and our machine key.
        const std::string serverLog = FullPath(".") + "\\server.log";
        for (const char *name : {"map.stg", "draw_first.bmp", "getdata_first.bmp", "draw_loaded.bmp",
                                 "getdata_running.bmp", "pres.bmp"})
            DeleteFileA(name);
        {
            ServerEnvironment env(serverLog, kMachineKey);
            t.container = RunContainer("map",
                                       "file=map.stg width=" + std::to_string(kWidth) +
                                           " height=" + std::to_string(kHeight) + " timeout=150",
                                       "map.log", 180000);
        }
        t.log = KeyLog::Read("map.log");
        t.serverLog = ReadLines(serverLog);
        t.first = Bmp::Read("getdata_first.bmp");
        t.loaded = Bmp::Read("draw_loaded.bmp");
        t.running = Bmp::Read("getdata_running.bmp");
        return t;
    }();
    return r;
}

// The same server activated in place in the container's site window, moved to a
// rectangle of 300 x 250 and asked for a new picture there.
struct InPlaceRun {
    ServerSetup setup;
    RunResult container;
    KeyLog log;
    std::vector<std::pair<int, int>> windowExtents;  // SetWindowExt records of its metafile
};

// The window extents a Windows metafile sets, in order, read from the record layout.
std::vector<std::pair<int, int>> MetafileWindowExtents(const std::string &path) {
    std::vector<std::pair<int, int>> extents;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto u16 = [&](size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); };
    auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | d[at + 3] << 24);
    };
    size_t at = 18;  // the header
    while (at + 6 <= d.size()) {
        uint32_t words = u32(at);
        uint16_t function = u16(at + 4);
        if (words < 3 || at + words * 2 > d.size() || function == 0) break;
        if (function == 0x020C && words >= 5)  // META_SETWINDOWEXT: y, then x
            extents.emplace_back(static_cast<int16_t>(u16(at + 8)), static_cast<int16_t>(u16(at + 6)));
        at += words * 2;
    }
    return extents;
}

const InPlaceRun &InPlaceOnce() {
    static InPlaceRun r = [] {
        InPlaceRun run;
        run.setup = SetUpServer(kMachineKey);
        if (!run.setup.Ready()) return run;
        DeleteFileA("inplace_getdata.wmf");
        {
            ServerEnvironment env(FullPath(".") + "\\server_inplace.log", kMachineKey);
            run.container = RunContainer("inplace", "getdata=1", "inplace.log", 120000);
        }
        run.log = KeyLog::Read("inplace.log");
        run.windowExtents = MetafileWindowExtents("inplace_getdata.wmf");
        return run;
    }();
    return r;
}

#define REQUIRE_ROUND_TRIP(t)                                                            \
    do {                                                                                 \
        if (!(t).skipReason.empty()) FAIL() << (t).skipReason;                           \
        ASSERT_TRUE((t).registration.finished) << "the server's /RegServer did not end"; \
        ASSERT_EQ((t).registration.exitCode, 0u) << "the server was not registered";     \
        ASSERT_TRUE((t).container.started) << "the test container could not be started"; \
        ASSERT_TRUE((t).container.finished) << "the test container did not finish";      \
        ASSERT_EQ((t).log.Get("end"), "ok");                                             \
    } while (0)

// ==== Checks ==========================================================================================

TEST(OleRoundTrip, TheContainerCreatesShowsSavesAndReloadsTheMap) {
    const RoundTrip &t = RoundTripOnce();
    REQUIRE_ROUND_TRIP(t);
    const struct {
        const char *key, *value;
    } facts[] = {
        {"create.hr", "0x00000000"},
        {"server.started", "1"},
        {"setextent.hr", "0x00000000"},
        {"verb.show.hr", "0x00000000"},
        {"verb.hide.hr", "0x00000000"},
        {"save.hr", "0x00000000"},
        {"savecompleted.hr", "0x00000000"},
        {"server.ended", "1"},
        {"load.hr", "0x00000000"},
        {"loaded.running", "0"},
        {"run.hr", "0x00000000"},
        {"server2.started", "1"},
        {"server2.ended", "1"},
    };
    for (const auto &f : facts) {
        SCOPED_TRACE(f.key);
        EXPECT_EQ(t.log.Get(f.key), f.value);
    }
    // The server ran twice, served, and never needed to ask anybody anything.
    int serves = 0, boxes = 0;
    for (const std::string &line : t.serverLog) {
        if (line == "step|serve") ++serves;
        if (line.compare(0, 4, "box|") == 0) {
            ++boxes;
            ADD_FAILURE() << line;
        }
    }
    EXPECT_EQ(serves, 2);
    EXPECT_EQ(boxes, 0);
}

TEST(OleRoundTrip, TheExtentIsSixtyByFiftyMillimetres) {
    const RoundTrip &t = RoundTripOnce();
    REQUIRE_ROUND_TRIP(t);
    EXPECT_EQ(t.log.Get("extent.default"), "6000 5000") << "before the container sets one";
    EXPECT_EQ(t.log.Get("extent"), "6000 5000");
    EXPECT_EQ(t.log.Get("loaded.extent"), "6000 5000");
    EXPECT_EQ(t.log.Get("getdata_first.mfp"), "8 6000 5000");
    EXPECT_EQ(t.log.Get("pres.extent"), "6000 5000");
    EXPECT_EQ(t.log.Get("getdata_running.mfp"), "8 6000 5000") << "the reloaded object, running";
}

// The compound file holds the object's class, its native stream and a metafile
// presentation.
TEST(OleRoundTrip, TheSavedFileHoldsTheObjectAndItsMetafilePresentation) {
    const RoundTrip &t = RoundTripOnce();
    REQUIRE_ROUND_TRIP(t);
    EXPECT_EQ(t.log.Get("stg.clsid"), ClsidString());
    std::vector<std::string> names;
    for (const std::string &e : t.log.All("stg.element")) names.push_back(e.substr(0, e.find('|')));
    for (const char *name : {"Contents", "\\x02OlePres000", "\\x01Ole"}) {
        SCOPED_TRACE(name);
        EXPECT_NE(std::find(names.begin(), names.end(), std::string(name)), names.end());
    }
    EXPECT_EQ(t.log.Get("pres.cf"), "3") << "CF_METAFILEPICT";
    EXPECT_EQ(t.log.Get("pres.played"), "1");
}

// What the server drew first, what the cache shows through IViewObject::Draw, the
// presentation stream of the file, the cache of the reloaded object and what the
// reloaded object draws once it runs again (the map read back from its native
// stream): one picture.
TEST(OleRoundTrip, TheReloadedObjectShowsTheSamePicture) {
    const RoundTrip &t = RoundTripOnce();
    REQUIRE_ROUND_TRIP(t);
    EXPECT_EQ(t.log.Get("same.draw_first.getdata_first"), "0");
    EXPECT_EQ(t.log.Get("same.draw_first.pres"), "0");
    EXPECT_EQ(t.log.Get("same.draw_first.draw_loaded"), "0");
    EXPECT_EQ(t.log.Get("same.getdata_first.getdata_running"), "0") << "the running reloaded object";
    ASSERT_EQ(t.loaded.width, kWidth);
    ASSERT_EQ(t.first.width, kWidth);
    EXPECT_TRUE(t.loaded.pixels == t.first.pixels);
    ASSERT_EQ(t.running.width, kWidth);
    ASSERT_EQ(t.running.height, kHeight);
    int differing = 0;
    for (size_t i = 0; i < t.first.pixels.size(); ++i) differing += t.running.pixels[i] != t.first.pixels[i];
    EXPECT_EQ(differing, 0) << "getdata_running.bmp against getdata_first.bmp";
}

// The map is in the native stream: a server that saved nothing would reload as an
// empty map and draw a blank picture.
TEST(OleRoundTrip, TheNativeStreamHoldsTheMap) {
    const RoundTrip &t = RoundTripOnce();
    REQUIRE_ROUND_TRIP(t);
    EXPECT_EQ(t.log.Get("native.hr"), "0x00000000");
    const std::string size = t.log.Get("native.size");
    EXPECT_GT(std::atoi(size.c_str()), 500) << size;
    const COLORREF white = RGB(255, 255, 255);
    ASSERT_EQ(t.running.width, kWidth);
    EXPECT_LT(t.running.Count(white, 5, 70, 440, kHeight - 5), 430 * 420)
        << "the world is drawn, not a blank map";
}

// The presentation played by Wine's GDI: the title strip over the whole width (the
// default title background, navy, under the title's lines), the legend in the right
// quarter below it (white, under its heading), both framed in black, and the world,
// drawn by the engine with the map-object fill, in the map area.
TEST(OleRoundTrip, ThePictureShowsTheTitleTheLegendAndTheWorldWhereTheLayoutPutsThem) {
    const RoundTrip &t = RoundTripOnce();
    REQUIRE_ROUND_TRIP(t);
    const Bmp &b = t.first;
    ASSERT_EQ(b.width, kWidth);
    ASSERT_EQ(b.height, kHeight);
    const COLORREF navy = RGB(0, 0, 128), white = RGB(255, 255, 255), black = RGB(0, 0, 0);
    // Title: the top eighth (rows 0 .. 62 of 500), inside its frame; its text covers
    // a little of it.
    const int titleInside = (kWidth - 6) * 55;
    EXPECT_GT(b.Count(navy, 3, 3, kWidth - 3, 58), titleInside * 8 / 10);
    EXPECT_EQ(b.Count(navy, 3, 65, kWidth - 3, kHeight - 3), 0) << "navy only in the title";
    // Legend: columns 450 .. 600 below the title, white inside its frame but for its
    // heading (no thematic map yet, so no boxes).
    const int legendInside = (kWidth - 3 - 455) * (kHeight - 3 - 68);
    EXPECT_GT(b.Count(white, 455, 68, kWidth - 3, kHeight - 3), legendInside * 9 / 10);
    EXPECT_EQ(b.Count(white, 455, 150, kWidth - 3, kHeight - 3), (kWidth - 3 - 455) * (kHeight - 3 - 150))
        << "below the heading";
    // The frame between the map and the legend: a black column near x = 450.
    int frameColumn = -1;
    for (int x = 440; x < 460 && frameColumn < 0; ++x)
        if (b.Count(black, x, 100, x + 1, 400) == 300) frameColumn = x;
    EXPECT_GE(frameColumn, 446);
    EXPECT_LE(frameColumn, 452);
    // The map area: the world in several colours, on white.
    int coloured = 0;
    std::vector<COLORREF> colours;
    for (int y = 70; y < kHeight - 5; ++y)
        for (int x = 5; x < 440; ++x) {
            COLORREF c = b.At(x, y);
            if (c == white || c == black) continue;
            ++coloured;
            if (colours.size() < 16 && std::find(colours.begin(), colours.end(), c) == colours.end())
                colours.push_back(c);
        }
    EXPECT_GT(coloured, 20000) << "the wizard selected the world and the engine drew it";
    EXPECT_GE(colours.size(), 2u) << "regions and their outlines";
    // The wizard gives every region the map-object fill (the preferences' default).
    const COLORREF mapObjects = RGB(170, 255, 170);
    EXPECT_GT(b.Count(mapObjects, 5, 70, 440, kHeight - 5), 20000) << "the regions carry the fill";
    EXPECT_GT(b.Count(white, 5, 70, 440, kHeight - 5), 20000) << "the sea";
}

// In place, the picture's extent is the item's rectangle in the container (after the
// move, 300 x 250), not the size the layout was made for. The item grows with its
// rectangle at the zoom the container showed it at (240 x 200 pixels for 6000 x 5000):
// by a quarter, within the rounding of pixels.
TEST(OleRoundTrip, InPlaceThePictureIsMappedOntoTheItemsRectangle) {
    const InPlaceRun &r = InPlaceOnce();
    if (!r.setup.skipReason.empty()) FAIL() << r.setup.skipReason;
    ASSERT_TRUE(r.setup.registration.finished) << "the server's /RegServer did not end";
    ASSERT_EQ(r.setup.registration.exitCode, 0u) << "the server was not registered";
    ASSERT_TRUE(r.container.started) << "the test container could not be started";
    ASSERT_TRUE(r.container.finished) << "the in-place run did not finish";
    ASSERT_EQ(r.log.Get("end"), "ok");
    EXPECT_EQ(r.log.Get("activate.hr"), "0x00000000");
    EXPECT_EQ(r.log.Get("setobjectrects.hr"), "0x00000000");
    EXPECT_EQ(r.log.Get("inplace_getdata.hr"), "0x00000000");
    int mode = 0, cx = 0, cy = 0;
    const std::string mfp = r.log.Get("inplace_getdata.mfp");
    ASSERT_EQ(sscanf(mfp.c_str(), "%d %d %d", &mode, &cx, &cy), 3) << mfp;
    EXPECT_EQ(mode, 8);
    EXPECT_NEAR(cx, 7500, 12) << mfp;
    EXPECT_NEAR(cy, 6250, 12) << mfp;
    EXPECT_EQ(r.log.Get("inplace.extent"), std::to_string(cx) + " " + std::to_string(cy));
    // The class library maps the item's extent first; the document then maps its
    // layout onto the position rectangle.
    // An empty annotation layer adds nothing to the picture.
    ASSERT_EQ(r.windowExtents.size(), 2u);
    EXPECT_EQ(r.windowExtents[0], std::make_pair(cx, cy));
    EXPECT_EQ(r.windowExtents[1], std::make_pair(300, 250));
}

}  // namespace
