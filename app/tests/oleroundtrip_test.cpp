// The server's whole road with a real container: the map server, registered with
// /RegServer from a folder of its own and given a configuration of this test's (the
// shipped world map as its catalogue), is driven by the raw-OLE test container
// (tools/testcontainer "map"): create, extent 6000 x 5000, first show (the wizard
// selects the world), draw, save as a compound file, reload, draw the cache, run it
// again. The container logs what it saw and writes bitmaps of what Wine's GDI drew;
// the checks read both. The compound file it leaves is read again, without Wine, by
// oleroundtrip_check.py.
//
// The container and the server run in one go for all the tests (about ten seconds).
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

#include "appseam.h"
#include "bmpfile.h"
#include "olesvc.h"
#include "orsyleapp.h"

namespace {

using Bmp = testsupport::BmpFile;

// ==== Helpers =====================================================================================

std::string FullPath(const std::string &path) {
    char buf[MAX_PATH * 2] = "";
    DWORD n = GetFullPathNameA(path.c_str(), sizeof buf, buf, nullptr);
    return n > 0 && n < sizeof buf ? std::string(buf) : path;
}

std::string EnvDir(const char *name) {
    const char *v = std::getenv(name);
    return FullPath(v != nullptr ? v : ".");
}

std::string Quote(const std::string &s) { return "\"" + s + "\""; }

void PumpAll() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

struct RunResult {
    bool started = false;
    bool finished = false;
    DWORD exitCode = ~0u;
};

// Runs a program to its end, or ends it after timeoutMs.
RunResult RunProgram(const std::string &commandLine, DWORD timeoutMs) {
    RunResult result;
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi = {};
    std::vector<char> line(commandLine.begin(), commandLine.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return result;
    result.started = true;
    CloseHandle(pi.hThread);
    DWORD start = GetTickCount();
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) break;
        DWORD r = MsgWaitForMultipleObjects(1, &pi.hProcess, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            result.finished = true;
            break;
        }
        PumpAll();
    }
    if (result.finished)
        GetExitCodeProcess(pi.hProcess, &result.exitCode);
    else
        TerminateProcess(pi.hProcess, 99);
    CloseHandle(pi.hProcess);
    return result;
}

std::vector<std::string> ReadLines(const std::string &path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// The container's log: key=value lines in the order of events.
struct KeyLog {
    std::vector<std::pair<std::string, std::string>> entries;
    static KeyLog Read(const std::string &path) {
        KeyLog log;
        for (const std::string &line : ReadLines(path)) {
            size_t eq = line.find('=');
            if (eq != std::string::npos) log.entries.emplace_back(line.substr(0, eq), line.substr(eq + 1));
        }
        return log;
    }
    std::string Get(const std::string &key) const {
        for (const auto &e : entries)
            if (e.first == key) return e.second;
        return "(missing)";
    }
    std::vector<std::string> All(const std::string &key) const {
        std::vector<std::string> values;
        for (const auto &e : entries)
            if (e.first == key) values.push_back(e.second);
        return values;
    }
};

std::string ClsidString() {
    LPOLESTR s = nullptr;
    StringFromCLSID(CLSID_OrsyleMap, &s);
    char buf[64] = "";
    WideCharToMultiByte(CP_ACP, 0, s, -1, buf, sizeof buf, nullptr, nullptr);
    CoTaskMemFree(s);
    return buf;
}

// ==== The shared run ==================================================================================

// The picture's size, in the proportion of the extent.
const int kWidth = 600, kHeight = 500;
// The engine's switches that name files of the data folder.
const char *const kEngineFiles[] = {"ZrFont",    "ZrSymbols", "ZrFont2",
                                    "ZrButtons", "ZrComplex", "ZrStyleSheet"};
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

bool CopyInto(const std::string &from, const std::string &folder, const char *name) {
    return CopyFileA(from.c_str(), (folder + "\\" + name).c_str(), FALSE) != FALSE;
}

// The configuration folder: the program's settings file and the catalogue of the
// shipped world map (its overlay, index and class files).
bool WriteConfiguration(const std::string &configDir, const std::string &dataDir) {
    CreateDirectoryA(configDir.c_str(), nullptr);
    std::string appIni = configDir + "\\NORVAAPP.INI", catalogue = configDir + "\\NORVAMAP.INI";
    DeleteFileA(catalogue.c_str());
    bool ok = WritePrivateProfileStringA("Config", "Present", "1", appIni.c_str()) != FALSE;
    const struct {
        const char *section, *key;
        std::string value;
    } entries[] = {{"Domains", "Domains", "1"},
                   {"Domains", "Domain1", "World"},
                   {"World", "ZrFiles", "1"},
                   {"World", "ZrFile1", dataDir + "\\World.zr"},
                   {"World", "Index1", dataDir + "\\World.DB1"},
                   {"World", "Index2", dataDir + "\\World.DB2"}};
    for (const auto &e : entries)
        ok = ok && WritePrivateProfileStringA(e.section, e.key, e.value.c_str(), catalogue.c_str()) != FALSE;
    HKEY key = nullptr;
    std::string path = std::string(kMachineKey) + "\\SOFTWARE\\Norva\\Tessivane\\6.0";
    std::string value = configDir + "\\";
    ok = ok && RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &key,
                               nullptr) == ERROR_SUCCESS;
    if (key != nullptr) {
        ok = ok && RegSetValueExA(key, "ConfigDir", 0, REG_SZ, reinterpret_cast<const BYTE *>(value.c_str()),
                                  static_cast<DWORD>(value.size() + 1)) == ERROR_SUCCESS;
        RegCloseKey(key);
    }
    return ok;
}

const RoundTrip &RoundTripOnce() {
    static RoundTrip r = [] {
        RoundTrip t;
        const std::string work = FullPath(".");
        const std::string binary = EnvDir("NORVA_BINARY_DIR");
        const std::string serverDir = work + "\\server";
        CreateDirectoryA(serverDir.c_str(), nullptr);
        if (!CopyInto(binary + "\\app\\norvamap.exe", serverDir, "norvamap.exe") ||
            !CopyInto(binary + "\\bin\\davevev.dll", serverDir, "davevev.dll")) {
            t.skipReason = "the server could not be copied into " + serverDir;
            return t;
        }
        if (!WriteConfiguration(work + "\\config", EnvDir("NORVA_SOURCE_DIR") + "\\data")) {
            t.skipReason = "the configuration could not be written";
            return t;
        }
        if (!testsupport::WaitForOleService()) {
            t.skipReason = "OLE's service (RpcSs) does not serve in this Wine session";
            return t;
        }
        // The server's seam: its message boxes answered and logged, and our machine key.
        const std::string serverLog = work + "\\server.log";
        DeleteFileA(serverLog.c_str());
        SetEnvironmentVariableA(NORVAMAP_LOG_ENV, serverLog.c_str());
        SetEnvironmentVariableA(NORVAMAP_MACHINE_KEY_ENV, kMachineKey);
        // The engine's switches name its system overlays and style sheet.
        const std::string data = EnvDir("NORVA_SOURCE_DIR") + "\\data\\";
        for (const char *name : kEngineFiles) SetEnvironmentVariableA(name, (data + name).c_str());
        t.registration = RunProgram(Quote(serverDir + "\\norvamap.exe") + " /RegServer", 60000);
        for (const char *name : {"map.log", "map.stg", "draw_first.bmp", "getdata_first.bmp",
                                 "draw_loaded.bmp", "getdata_running.bmp", "pres.bmp"})
            DeleteFileA(name);
        t.container = RunProgram(Quote(binary + "\\tools\\testcontainer\\testcontainer.exe") +
                                     " map clsid=" + ClsidString() + " server=norvamap.exe file=map.stg" +
                                     " width=" + std::to_string(kWidth) +
                                     " height=" + std::to_string(kHeight) + " timeout=150 log=map.log",
                                 180000);
        SetEnvironmentVariableA(NORVAMAP_LOG_ENV, nullptr);
        SetEnvironmentVariableA(NORVAMAP_MACHINE_KEY_ENV, nullptr);
        for (const char *name : kEngineFiles) SetEnvironmentVariableA(name, nullptr);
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
        const RoundTrip &t = RoundTripOnce();  // registered and configured
        if (!t.skipReason.empty() || t.registration.exitCode != 0) return run;
        const std::string work = FullPath("."), binary = EnvDir("NORVA_BINARY_DIR");
        SetEnvironmentVariableA(NORVAMAP_LOG_ENV, (work + "\\server_inplace.log").c_str());
        SetEnvironmentVariableA(NORVAMAP_MACHINE_KEY_ENV, kMachineKey);
        DeleteFileA("inplace.log");
        DeleteFileA("inplace_getdata.wmf");
        run.container = RunProgram(Quote(binary + "\\tools\\testcontainer\\testcontainer.exe") +
                                       " inplace clsid=" + ClsidString() +
                                       " server=norvamap.exe getdata=1 log=inplace.log",
                                   120000);
        SetEnvironmentVariableA(NORVAMAP_LOG_ENV, nullptr);
        SetEnvironmentVariableA(NORVAMAP_MACHINE_KEY_ENV, nullptr);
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
// move, 300 x 250), not the size the layout was made for.
TEST(OleRoundTrip, InPlaceThePictureIsMappedOntoTheItemsRectangle) {
    const RoundTrip &t = RoundTripOnce();
    REQUIRE_ROUND_TRIP(t);
    const InPlaceRun &r = InPlaceOnce();
    ASSERT_TRUE(r.container.finished) << "the in-place run did not finish";
    ASSERT_EQ(r.log.Get("end"), "ok");
    EXPECT_EQ(r.log.Get("activate.hr"), "0x00000000");
    EXPECT_EQ(r.log.Get("setobjectrects.hr"), "0x00000000");
    EXPECT_EQ(r.log.Get("inplace_getdata.hr"), "0x00000000");
    EXPECT_EQ(r.log.Get("inplace_getdata.mfp"), "8 6000 5000");
    // The class library maps the item's extent first; the document then maps its
    // layout onto the position rectangle.
    ASSERT_EQ(r.windowExtents.size(), 2u);
    EXPECT_EQ(r.windowExtents[0], std::make_pair(6000, 5000));
    EXPECT_EQ(r.windowExtents[1], std::make_pair(300, 250));
}

}  // namespace
