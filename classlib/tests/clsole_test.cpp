// The OLE embedding server classes. Two kinds of check:
// - From the outside: the test server (tests/oletestserver, built on these classes) is
//   registered by its own plain start and then driven as a local server by the test
//   container (tools/testcontainer, raw OLE), which logs what it sees and writes the
//   bitmaps it drew into this test's working folder. The server logs its side.
//   Server launches cost about a second each under Wine: the embedding run (two
//   launches) and the in-place run (one) are made once and shared by the tests that
//   read them.
// - In this process: data sources and data objects on the OLE clipboard (also with
//   the container on the other side), drop targets, a server document's embedding
//   (storage, presentation, advises, verbs, clipboard copy), the in-place frame's
//   layout, the registry entries of factories, locks and the command line switches.
#include <gtest/gtest.h>

#include <windows.h>
#include <ole2.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "testsupport/bmpfile.h"
#include "testsupport/containerrun.h"
#include "testsupport/olesvc.h"
#include "testsupport/surface.h"

#include "classlib/tests/oletestserver/oletestserver_ids.h"

#include "classlib/tests/clsole_test.h"

using namespace clsoletest;

namespace {

using Bmp = testsupport::BmpFile;
using testsupport::FullPath;
using testsupport::ReadLines;

}  // namespace

// ==== Helpers ========================================================================================

namespace clsoletest {

bool OleReady() {
    static bool ok = AfxOleInit() != FALSE;
    return ok;
}

}  // namespace clsoletest

namespace {

std::string BinaryPath(const char *relative) {
    const char *bin = std::getenv("NORVA_BINARY_DIR");
    return FullPath(std::string(bin != nullptr ? bin : ".") + "/" + relative);
}

std::string ServerExe() { return BinaryPath("classlib/tests/oletestserver/oletestserver.exe"); }

}  // namespace

namespace clsoletest {

std::string ContainerExe() { return BinaryPath("tools/testcontainer/testcontainer.exe"); }

}  // namespace clsoletest

namespace {

bool Contains(const std::vector<std::string> &lines, const std::string &line) {
    for (const auto &l : lines)
        if (l == line) return true;
    return false;
}

int IndexOf(const std::vector<std::string> &lines, const std::string &prefix, int from = 0) {
    for (int i = from; i < static_cast<int>(lines.size()); ++i)
        if (lines[i].compare(0, prefix.size(), prefix) == 0) return i;
    return -1;
}

int CountPrefix(const std::vector<std::string> &lines, const std::string &prefix) {
    int n = 0;
    for (const auto &l : lines)
        if (l.compare(0, prefix.size(), prefix) == 0) ++n;
    return n;
}

}  // namespace

namespace clsoletest {

std::string Quote(const std::string &s) { return "\"" + s + "\""; }

std::string Hex(const std::vector<BYTE> &bytes) {
    std::string s;
    char buf[4];
    for (BYTE b : bytes) {
        snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
    }
    return s;
}

}  // namespace clsoletest

namespace {

// The native data of the test document, written from the layout documented in
// oletestserver_ids.h (not through the archive).
std::vector<BYTE> ExpectedNative(COLORREF background, COLORREF mark, int32_t count, const std::string &name) {
    std::vector<BYTE> d;
    auto put32 = [&](uint32_t v) {
        for (int i = 0; i < 4; ++i) d.push_back(static_cast<BYTE>(v >> (8 * i)));
    };
    put32(OLETEST_MAGIC);
    d.push_back(OLETEST_VERSION);
    d.push_back(0);
    put32(background);
    put32(mark);
    put32(static_cast<uint32_t>(count));
    d.push_back(static_cast<BYTE>(name.size()));  // names here are shorter than 255
    d.insert(d.end(), name.begin(), name.end());
    return d;
}

}  // namespace

namespace clsoletest {

std::string RegValue(const std::string &key) {
    HKEY h = nullptr;
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return "(no key)";
    char buf[512] = "";
    DWORD cb = sizeof(buf), type = 0;
    LONG l = ::RegQueryValueExA(h, nullptr, nullptr, &type, reinterpret_cast<BYTE *>(buf), &cb);
    ::RegCloseKey(h);
    if (l != ERROR_SUCCESS) return "(no value)";
    return std::string(buf, strnlen(buf, cb));
}

bool RegKeyExists(const std::string &key) {
    HKEY h = nullptr;
    if (::RegOpenKeyExA(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &h) != ERROR_SUCCESS) return false;
    ::RegCloseKey(h);
    return true;
}

std::string Lower(std::string s) {
    for (char &c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace clsoletest

// ==== The shared runs =================================================================================

namespace {

struct PlainStart {
    RunResult run;
    std::vector<std::string> serverLog;
};

// The server started with no switch: it registers itself, shows its message (written
// to its log instead) and ends.
const PlainStart &PlainStartOnce() {
    static PlainStart result = [] {
        PlainStart r;
        std::string why;
        if (!testsupport::WaitForOleService(&why)) return r;
        std::string log = FullPath("server_plain.log");
        ::DeleteFileA(log.c_str());
        ::SetEnvironmentVariableA(OLETEST_LOG_ENV, log.c_str());
        r.run = RunProgram(Quote(ServerExe()), 60000);
        ::SetEnvironmentVariableA(OLETEST_LOG_ENV, nullptr);
        r.serverLog = ReadLines(log);
        return r;
    }();
    return result;
}

struct ContainerRun {
    std::string skipReason;
    RunResult run;
    int serversLeft = 0;
    KeyLog log;
    std::vector<std::string> serverLog;
};

ContainerRun RunContainer(const std::string &command, const std::string &extra, DWORD timeoutMs) {
    ContainerRun r;
    if (!PlainStartOnce().run.finished) {
        r.skipReason = "the server's plain start did not end";
        return r;
    }
    if (!testsupport::WaitForOleService(&r.skipReason)) return r;
    std::string serverLog = FullPath("server_" + command + ".log");
    std::string log = command + ".log";
    for (int attempt = 1;; ++attempt) {
        ::DeleteFileA(serverLog.c_str());
        ::DeleteFileA(log.c_str());
        ::SetEnvironmentVariableA(OLETEST_LOG_ENV, serverLog.c_str());
        // The container's own limit (timeout=) comes before the kill, so a hang is logged.
        r.run = RunProgram(Quote(ContainerExe()) + " " + command + " clsid=" OLETEST_CLSID_STRING
                               " server=oletestserver.exe timeout=40 log=" + log +
                               (extra.empty() ? "" : " " + extra),
                           timeoutMs);
        ::SetEnvironmentVariableA(OLETEST_LOG_ENV, nullptr);
        r.log = KeyLog::Read(log);
        r.serverLog = ReadLines(serverLog);
        // Every run ends its servers itself; one still here hangs and would serve the next run.
        r.serversLeft = testsupport::EndProcessesNamed("oletestserver.exe");
        const bool ok = r.run.finished && r.log.Get("end") == "ok";
        // A run whose server never started met the platform's activation stuck (its RPC
        // service once stalled this way for minutes): that run is told and made again once.
        // A server that started and then failed is this code's fault and is not retried.
        if (ok || attempt > 1 || CountPrefix(r.serverLog, "start pid=") > 0) break;
        std::printf("the %s run failed before its server started; its log ends:\n%s", command.c_str(),
                    r.log.Tail().c_str());
    }
    return r;
}

const ContainerRun &EmbedOnce() {
    static ContainerRun r =
        RunContainer("embed", "file=embed.stg native=" CLS_OLE_NATIVE_STREAM " recolor=2", 120000);
    return r;
}

const ContainerRun &InPlaceOnce() {
    static ContainerRun r = RunContainer("inplace", "", 90000);
    return r;
}

#define REQUIRE_RUN(r)                                                                            \
    do {                                                                                          \
        if (!(r).skipReason.empty()) FAIL() << (r).skipReason;                                    \
        ASSERT_TRUE((r).run.started) << "the test container could not be started";                \
        ASSERT_TRUE((r).run.finished && (r).log.Get("end") == "ok")                               \
            << ((r).run.finished ? "the test container failed" : "the test container was killed") \
            << "; servers left running: " << (r).serversLeft << "\nits log ends:\n"               \
            << (r).log.Tail() << "the server's log ends:\n"                                       \
            << testsupport::Tail((r).serverLog);                                                  \
    } while (0)

// ==== Registration and start =============================================================================

TEST(OleServerStart, PlainStartRegistersTheServerAndEndsAfterItsMessage) {
    std::string why;
    ASSERT_TRUE(testsupport::WaitForOleService(&why)) << why;
    const PlainStart &p = PlainStartOnce();
    ASSERT_TRUE(p.run.started) << ServerExe();
    ASSERT_TRUE(p.run.finished) << "the server did not end after its message";
    // A failed start ends with the class library's exit code of a failed InitInstance.
    EXPECT_EQ(p.run.exitCode, 1u);
    EXPECT_TRUE(Contains(p.serverLog, "registered=1 all=1"));
    EXPECT_EQ(CountPrefix(p.serverLog, "messagebox="), 1);
    EXPECT_TRUE(
        Contains(p.serverLog,
                 "messagebox=OleTestServer|The OLE test server is registered. Containers start it when they "
                 "need it.|0x30"));
    EXPECT_TRUE(Contains(p.serverLog, "exit=1 locks=0"));

    const std::string cls = "CLSID\\" OLETEST_CLSID_STRING;
    const struct {
        std::string key, value;
    } entries[] = {
        {OLETEST_PROGID, OLETEST_FULL_NAME},
        {std::string(OLETEST_PROGID) + "\\CLSID", OLETEST_CLSID_STRING},
        {std::string(OLETEST_PROGID) + "\\Insertable", ""},
        {cls, OLETEST_FULL_NAME},
        {cls + "\\ProgID", OLETEST_PROGID},
        {cls + "\\InprocHandler32", "ole32.dll"},
        {cls + "\\Insertable", ""},
        {cls + "\\AuxUserType\\2", OLETEST_SHORT_NAME},
        {cls + "\\AuxUserType\\3", OLETEST_APP_NAME},
        {cls + "\\MiscStatus", "32"},
        {cls + "\\verb\\0", "&Edit,0,2"},
        {cls + "\\verb\\1", "&Open,0,2"},
        {cls + "\\DataFormats\\GetSet\\0", "3,1,32,1"},
    };
    for (const auto &e : entries) {
        SCOPED_TRACE(e.key);
        EXPECT_EQ(RegValue(e.key), e.value);
    }
    // The server's own path, so that OLE starts this very program.
    EXPECT_EQ(Lower(RegValue(cls + "\\LocalServer32")), Lower(ServerExe()));
    EXPECT_EQ(Lower(RegValue(cls + "\\DefaultIcon")), Lower(ServerExe() + ",0"));
}

TEST(OleServerStart, EmbeddingSwitchServesWithoutWindowOrRegistration) {
    const ContainerRun &r = EmbedOnce();
    REQUIRE_RUN(r);
    const auto &s = r.serverLog;
    int start = IndexOf(s, "start pid=");
    ASSERT_GE(start, 0);
    // OLE adds the switch; the class library takes it out of the command line.
    EXPECT_EQ(s[start].substr(s[start].find(" cmdline=")), " cmdline=-Embedding");
    EXPECT_EQ(s[start + 2], "embedded cmdline=");
    EXPECT_EQ(CountPrefix(s, "registered="), 0);
    EXPECT_EQ(CountPrefix(s, "messagebox="), 0);
    EXPECT_EQ(r.log.Get("created.visible"), "0");
}

// ==== Embedding =================================================================================

TEST(OleEmbedding, ContainerCreatesTheObjectAndReadsItsFacts) {
    const ContainerRun &r = EmbedOnce();
    REQUIRE_RUN(r);
    const KeyLog &l = r.log;
    EXPECT_EQ(l.Get("create.hr"), "0x00000000");
    EXPECT_EQ(l.Get("server.started"), "1");
    EXPECT_EQ(l.Get("running"), "1");
    EXPECT_EQ(l.Get("userclsid"), OLETEST_CLSID_STRING);
    EXPECT_EQ(l.Get("usertype.full"), OLETEST_FULL_NAME);
    EXPECT_EQ(l.Get("usertype.short"), OLETEST_SHORT_NAME);
    EXPECT_EQ(l.Get("usertype.app"), OLETEST_APP_NAME);
    EXPECT_EQ(l.All("verb"), (std::vector<std::string>{"0|&Edit|0|2", "1|&Open|0|2"}));
    EXPECT_EQ(l.Get("miscstatus"), "0x00000020 hr=0x00000000");
    EXPECT_EQ(l.Get("extent.hr"), "0x00000000");
    EXPECT_EQ(l.Get("extent"), "6000 5000");
    // The server's side: a new document in the container's storage.
    EXPECT_TRUE(Contains(r.serverLog, "doc.new"));
    EXPECT_TRUE(Contains(r.serverLog, "doc.initnew=1"));
}

TEST(OleEmbedding, ShowAndHideVerbsOpenAndCloseTheDocumentWindow) {
    const ContainerRun &r = EmbedOnce();
    REQUIRE_RUN(r);
    const KeyLog &l = r.log;
    EXPECT_EQ(l.Get("verb.show.hr"), "0x00000000");
    EXPECT_EQ(l.Get("verb.hide.hr"), "0x00000000");
    EXPECT_EQ(l.Get("shown.visible"), "1");
    EXPECT_EQ(l.Get("hidden.visible"), "0");
    // The frame names the object the container named.
    bool named = false;
    for (const std::string &w : l.All("shown.toplevel"))
        if (w.find("Object1") != std::string::npos && w.substr(w.size() - 2) == "|1") named = true;
    EXPECT_TRUE(named);
    // The container's site without a window of its own: in place is refused and the
    // object opens in its own window, which the site hears of.
    std::vector<std::string> calls = l.All("call");
    std::vector<std::string> expected = {
        "site.CanInPlaceActivate", "site.OnInPlaceActivate", "site.GetWindow",     "site.OnInPlaceDeactivate",
        "site.ShowObject",         "site.OnShowWindow 1",    "site.OnShowWindow 0"};
    ASSERT_GE(calls.size(), expected.size());
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + static_cast<long>(expected.size())),
              expected);
    int show = IndexOf(r.serverLog, "verb=-1"), hide = IndexOf(r.serverLog, "verb=-3");
    ASSERT_GE(show, 0);
    ASSERT_GT(hide, show);
    EXPECT_EQ(r.serverLog[show + 1], "doc.show=1");
    EXPECT_EQ(r.serverLog[hide + 1], "doc.show=0");
}

TEST(OleEmbedding, DrawingsShowTheDocumentsPixels) {
    const ContainerRun &r = EmbedOnce();
    REQUIRE_RUN(r);
    const struct {
        const char *name;
        COLORREF background;
    } drawings[] = {
        {"draw_new", OLETEST_NEW_BACKGROUND},     // IViewObject::Draw, the cache after the first picture
        {"getdata_new", OLETEST_NEW_BACKGROUND},  // the metafile picture asked for, played here
        {"draw_recolored", OLETEST_RECOLORED_BACKGROUND},  // the cache after the server's change
        {"pres", OLETEST_RECOLORED_BACKGROUND},            // the saved presentation stream, played here
        {"draw_loaded", OLETEST_RECOLORED_BACKGROUND},     // reloaded, not running: the cache
        {"getdata_loaded", OLETEST_RECOLORED_BACKGROUND},  // running again from the native data
        {"draw_running", OLETEST_RECOLORED_BACKGROUND},
    };
    for (const auto &d : drawings) {
        SCOPED_TRACE(d.name);
        EXPECT_EQ(r.log.Get(std::string(d.name) + ".bmp"), std::string(d.name) + ".bmp");
        Bmp bmp = Bmp::Read(std::string(d.name) + ".bmp");
        ASSERT_TRUE(bmp.ok());
        ASSERT_EQ(bmp.width, 240);
        ASSERT_EQ(bmp.height, 200);
        // The mark over the top-left quarter, the background everywhere else.
        EXPECT_EQ(bmp.At(60, 50), static_cast<COLORREF>(OLETEST_MARK));
        EXPECT_EQ(bmp.At(5, 5), static_cast<COLORREF>(OLETEST_MARK));
        EXPECT_EQ(bmp.At(180, 50), d.background);
        EXPECT_EQ(bmp.At(60, 150), d.background);
        EXPECT_EQ(bmp.At(235, 195), d.background);
        // Areas within a line of the quarter's edges.
        int mark = bmp.Count(OLETEST_MARK, 0, 0, 240, 200);
        int back = bmp.Count(d.background, 0, 0, 240, 200);
        EXPECT_NEAR(mark, 120 * 100, 240);
        EXPECT_NEAR(back, 240 * 200 - 120 * 100, 240);
        EXPECT_EQ(mark + back, 240 * 200);
    }
    // The picture is a metafile picture of the item's extent.
    EXPECT_EQ(r.log.Get("getdata_new.tymed"), "32");
    EXPECT_EQ(r.log.Get("getdata_new.mfp"), "8 6000 5000");
    EXPECT_EQ(r.log.Get("pres.cf"), "3");
    EXPECT_EQ(r.log.Get("pres.extent"), "6000 5000");
}

TEST(OleEmbedding, RecolourVerbReachesTheContainersCache) {
    const ContainerRun &r = EmbedOnce();
    REQUIRE_RUN(r);
    EXPECT_EQ(r.log.Get("verb.recolor.hr"), "0x00000000");
    EXPECT_EQ(r.log.Get("recolor.viewchange"), "1");
    EXPECT_EQ(r.log.Get("text_new"), "background=FF8000 mark=00FFFF count=0 name=" OLETEST_NEW_NAME);
    EXPECT_EQ(r.log.Get("text_recolored"), "background=0080FF mark=00FFFF count=1 name=" OLETEST_NEW_NAME);
    int verb = IndexOf(r.serverLog, "verb=2");
    ASSERT_GE(verb, 0);
    EXPECT_GE(IndexOf(r.serverLog, "doc.recolor count=1", verb), verb);
}

TEST(OleEmbedding, SavedStorageHoldsTheNativeDataAndThePresentation) {
    const ContainerRun &r = EmbedOnce();
    REQUIRE_RUN(r);
    const KeyLog &l = r.log;
    EXPECT_EQ(l.Get("dirty.before"), "0x00000000");
    EXPECT_EQ(l.Get("save.hr"), "0x00000000");
    EXPECT_EQ(l.Get("dirty.after"), "0x00000001");
    EXPECT_TRUE(Contains(l.All("call"), "sink.OnSave"));
    EXPECT_EQ(l.Get("stg.clsid"), OLETEST_CLSID_STRING);
    std::vector<std::string> elements = l.All("stg.element");
    bool native = false, pres = false;
    for (const std::string &e : elements) {
        if (e.compare(0, 9, "Contents|") == 0) native = true;
        if (e.compare(0, 15, "\\x02OlePres000|") == 0) pres = true;
    }
    EXPECT_TRUE(native);
    EXPECT_TRUE(pres);
    EXPECT_EQ(l.Get("native.hr"), "0x00000000");
    EXPECT_EQ(l.Get("native"),
              Hex(ExpectedNative(OLETEST_RECOLORED_BACKGROUND, OLETEST_MARK, 1, OLETEST_NEW_NAME)));
    EXPECT_EQ(l.Get("pres.played"), "1");
}

TEST(OleEmbedding, ReloadedObjectDrawsFromTheCacheAndRunsFromItsNativeData) {
    const ContainerRun &r = EmbedOnce();
    REQUIRE_RUN(r);
    const KeyLog &l = r.log;
    EXPECT_EQ(l.Get("load.hr"), "0x00000000");
    EXPECT_EQ(l.Get("loaded.running"), "0");
    EXPECT_EQ(l.Get("loaded.serverstarted"), "0");
    EXPECT_EQ(l.Get("loaded.extent"), "6000 5000");
    EXPECT_EQ(l.Get("run.hr"), "0x00000000");
    EXPECT_EQ(l.Get("server2.started"), "1");
    EXPECT_EQ(l.Get("running.extent"), "6000 5000");
    // The second server read what the first wrote.
    EXPECT_TRUE(Contains(r.serverLog, "doc.load=1 background=0080FF count=1 name=" OLETEST_NEW_NAME));
    EXPECT_EQ(l.Get("text_loaded"), "background=0080FF mark=00FFFF count=1 name=" OLETEST_NEW_NAME);
}

TEST(OleEmbedding, ServerEndsWhenTheContainerLetsGo) {
    const ContainerRun &r = EmbedOnce();
    REQUIRE_RUN(r);
    EXPECT_EQ(r.log.Get("first.close.hr"), "0x00000000");
    EXPECT_EQ(r.log.Get("first.release"), "0");
    EXPECT_EQ(r.log.Get("server.ended"), "1");
    EXPECT_EQ(r.log.Get("server2.ended"), "1");
    EXPECT_EQ(r.serversLeft, 0);
    // Each run: the document and its item go, then the program ends with no lock left.
    const auto &s = r.serverLog;
    EXPECT_EQ(CountPrefix(s, "start pid="), 2);
    EXPECT_EQ(CountPrefix(s, "doc.deleted"), 2);
    EXPECT_EQ(CountPrefix(s, "item.deleted"), 2);
    int first = IndexOf(s, "doc.deleted");
    ASSERT_GE(first, 0);
    EXPECT_GT(IndexOf(s, "exit=0 locks=0", first), first);
    int second = IndexOf(s, "start pid=", first);
    ASSERT_GT(second, first);
    EXPECT_GT(IndexOf(s, "exit=0 locks=0", second), second);
}

// ==== In place ======================================================================================

struct WindowLine {
    int depth = -1;
    std::string owner, cls, text;
    int id = 0;
    bool visible = false;
    RECT rect = {0, 0, 0, 0};
};

WindowLine ParseWindow(const std::string &value) {
    WindowLine w;
    std::vector<std::string> f;
    std::stringstream ss(value);
    std::string part;
    while (std::getline(ss, part, '|')) f.push_back(part);
    if (f.size() != 7) return w;
    w.depth = atoi(f[0].c_str());
    w.owner = f[1];
    w.cls = f[2];
    w.text = f[3];
    w.id = atoi(f[4].c_str());
    w.visible = f[5] == "1";
    sscanf(f[6].c_str(), "%ld,%ld,%ld,%ld", &w.rect.left, &w.rect.top, &w.rect.right, &w.rect.bottom);
    return w;
}

std::vector<WindowLine> Windows(const KeyLog &l, const std::string &name) {
    std::vector<WindowLine> v;
    for (const std::string &s : l.All(name + ".window")) v.push_back(ParseWindow(s));
    return v;
}

const WindowLine *FindWindowLine(const std::vector<WindowLine> &v, const std::string &owner, int depth,
                                 int id) {
    for (const auto &w : v)
        if (w.owner == owner && w.depth == depth && w.id == id) return &w;
    return nullptr;
}

TEST(OleInPlace, SiteAndFrameSeeTheProtocolInOrder) {
    const ContainerRun &r = InPlaceOnce();
    REQUIRE_RUN(r);
    EXPECT_EQ(r.log.Get("activate.hr"), "0x00000000");
    std::vector<std::string> calls = r.log.Between("call", "activate", "active");
    // The toolbar's height; nothing on the other sides.
    std::string border;
    for (const auto &c : calls)
        if (c.compare(0, 26, "frame.RequestBorderSpace 0") == 0) border = c.substr(25);
    ASSERT_FALSE(border.empty());
    int top = 0;
    ASSERT_EQ(sscanf(border.c_str(), "0 %d 0 0", &top), 1) << border;
    EXPECT_GT(top, 10);
    std::vector<std::string> expected = {"site.CanInPlaceActivate",
                                         "site.OnInPlaceActivate",
                                         "site.GetWindow",
                                         "site.GetWindowContext",
                                         "site.OnUIActivate",
                                         "frame.SetActiveObject object " OLETEST_SHORT_NAME,
                                         "frame.GetBorder",
                                         "frame.RequestBorderSpace " + border,
                                         "frame.SetBorderSpace " + border,
                                         "frame.InsertMenus menu",
                                         "frame.SetMenu menu descriptor window"};
    EXPECT_EQ(calls, expected);

    EXPECT_EQ(r.log.Between("call", "uideactivate", "inplacedeactivate"),
              (std::vector<std::string>{"frame.SetMenu null null null", "frame.RemoveMenus",
                                        "frame.SetActiveObject null (null)", "site.OnUIDeactivate 0"}));
    EXPECT_EQ(r.log.Between("call", "inplacedeactivate", "deactivated"),
              (std::vector<std::string>{"site.OnInPlaceDeactivate"}));
    EXPECT_EQ(r.log.Get("uideactivate.hr"), "0x00000000");
    EXPECT_EQ(r.log.Get("inplacedeactivate.hr"), "0x00000000");
    // The container's handler gives no in-place object of a local server: it comes
    // from the active object.
    EXPECT_EQ(r.log.Get("ipobject.qi.hr"), "0x00000000");
}

TEST(OleInPlace, FrameAndToolbarLiveInTheContainersWindows) {
    const ContainerRun &r = InPlaceOnce();
    REQUIRE_RUN(r);
    std::vector<WindowLine> active = Windows(r.log, "active");
    // The in-place frame: a child of the site (depth 2), with the view and the resize
    // border inside it.
    const WindowLine *frame = FindWindowLine(active, "server", 2, 0);
    const WindowLine *view = FindWindowLine(active, "server", 3, 0xE900);
    const WindowLine *resize = FindWindowLine(active, "server", 3, 0xE803);
    const WindowLine *toolbar = FindWindowLine(active, "server", 1, 0xE800);
    ASSERT_NE(frame, nullptr);
    ASSERT_NE(view, nullptr);
    ASSERT_NE(resize, nullptr);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_TRUE(frame->visible && view->visible && resize->visible && toolbar->visible);
    EXPECT_EQ(r.log.Get("activeobject.window"), frame->cls);
    // The site is at (40,60) in the frame; the item's position (20,20)-(260,220) in
    // the site: the view's client area is there, inside the view's border.
    RECT pos = {60, 80, 300, 280};
    int b = pos.left - view->rect.left;
    EXPECT_GE(b, 0);
    EXPECT_LE(b, 3);
    EXPECT_EQ(view->rect.top, pos.top - b);
    EXPECT_EQ(view->rect.right, pos.right + b);
    EXPECT_EQ(view->rect.bottom, pos.bottom + b);
    // The resize border around the view covers the whole frame.
    int n = view->rect.left - frame->rect.left;
    EXPECT_GT(n, 0);
    EXPECT_EQ(view->rect.top - frame->rect.top, n);
    EXPECT_EQ(frame->rect.right - view->rect.right, n);
    EXPECT_EQ(frame->rect.bottom - view->rect.bottom, n);
    EXPECT_TRUE(EqualRect(&resize->rect, &frame->rect));
    // The toolbar across the top of the container frame's client area.
    EXPECT_EQ(toolbar->rect.left, 0);
    EXPECT_EQ(toolbar->rect.top, 0);
    EXPECT_GT(toolbar->rect.bottom, 10);
    // The server's side.
    EXPECT_TRUE(Contains(r.serverLog, "ipframe.create parent=TCSite|container droptarget=1"));
    EXPECT_TRUE(Contains(r.serverLog, "doc.createinplaceframe=1 parent=TCSite|container viewmoved=1"));
    EXPECT_TRUE(Contains(r.serverLog, "ipframe.createcontrolbars frame=TCFrame|container doc=none"));
    EXPECT_TRUE(Contains(r.serverLog, "ipframe.toolbar parent=TCFrame|container owner=ipframe"));
    EXPECT_EQ(r.log.Get("focus.owner"), "server");
}

TEST(OleInPlace, SetObjectRectsMovesTheFrame) {
    const ContainerRun &r = InPlaceOnce();
    REQUIRE_RUN(r);
    EXPECT_EQ(r.log.Get("setobjectrects.hr"), "0x00000000");
    std::vector<WindowLine> moved = Windows(r.log, "moved");
    const WindowLine *view = FindWindowLine(moved, "server", 3, 0xE900);
    ASSERT_NE(view, nullptr);
    // Position (30,40)-(330,290) in the site at (40,60).
    int b = 70 - view->rect.left;
    EXPECT_GE(b, 0);
    EXPECT_EQ(view->rect.top, 100 - b);
    EXPECT_EQ(view->rect.right, 370 + b);
    EXPECT_EQ(view->rect.bottom, 350 + b);
    EXPECT_TRUE(Contains(r.serverLog, "doc.setitemrects=30,40,330,290"));
    // The zoom the frame saw before the move: the first position against the extent on
    // the screen (6000 by 5000 hundredths of a millimetre).
    HDC hdc = ::GetDC(nullptr);
    int cx = ::MulDiv(OLETEST_EXTENT_CX, ::GetDeviceCaps(hdc, LOGPIXELSX), 2540);
    int cy = ::MulDiv(OLETEST_EXTENT_CY, ::GetDeviceCaps(hdc, LOGPIXELSY), 2540);
    ::ReleaseDC(nullptr, hdc);
    char zoom[96];
    snprintf(zoom, sizeof zoom, " zoom=240/%d,200/%d", cx, cy);
    int i = IndexOf(r.serverLog, "ipframe.reposition pos=30,40,330,290");
    ASSERT_GE(i, 0);
    EXPECT_NE(r.serverLog[i].find(zoom), std::string::npos) << r.serverLog[i];
    // The base class leaves the extent alone.
    EXPECT_EQ(r.log.Get("inplace.extent"), "6000 5000");
}

TEST(OleInPlace, DeactivationRestoresTheContainer) {
    const ContainerRun &r = InPlaceOnce();
    REQUIRE_RUN(r);
    // User interface gone: the toolbar is hidden, the object still in place.
    std::vector<WindowLine> ui = Windows(r.log, "uideactivated");
    const WindowLine *toolbar = FindWindowLine(ui, "server", 1, 0xE800);
    ASSERT_NE(toolbar, nullptr);
    EXPECT_FALSE(toolbar->visible);
    EXPECT_NE(FindWindowLine(ui, "server", 2, 0), nullptr);
    // In place gone: the container's windows are as they were.
    EXPECT_EQ(r.log.All("after.window"), r.log.All("before.window"));
    EXPECT_EQ(r.log.Get("after.menu"), "own");
    EXPECT_TRUE(Contains(r.serverLog, "doc.deactivateui=0"));
    EXPECT_TRUE(Contains(r.serverLog, "doc.destroyinplaceframe viewback=1"));
    EXPECT_EQ(r.log.Get("server.ended"), "1");
    EXPECT_TRUE(Contains(r.serverLog, "exit=0 locks=0"));
}

TEST(OleInPlace, ScreenshotRecordsWhatWineShows) {
    const ContainerRun &r = InPlaceOnce();
    REQUIRE_RUN(r);
    Bmp shot = Bmp::Read("inplace_screen.bmp");
    ASSERT_TRUE(shot.ok());
    // The container's frame and site are drawn. The server's windows inside them (a
    // child window of another process) are not drawn by Wine under Xvfb: what shows
    // at the item's place is recorded, not required.
    std::vector<WindowLine> active = Windows(r.log, "active");
    ASSERT_FALSE(active.empty());
    const WindowLine &frame = active[0];
    int ox = -frame.rect.left, oy = -frame.rect.top;
    ASSERT_LT(ox + 45, shot.width);
    EXPECT_EQ(shot.At(ox + 45, oy + 65), RGB(255, 255, 255));  // the site, beside the item
    char item[16];
    snprintf(item, sizeof item, "%06lX", static_cast<unsigned long>(shot.At(ox + 180, oy + 180)));
    ::testing::Test::RecordProperty("item_pixel_in_screenshot", item);
    // Wine keeps menus to their process: the container cannot merge into the
    // server's shared menu. The server's side of the protocol ran all the same.
    ::testing::Test::RecordProperty("container_menu_inserted", r.log.Get("frame.InsertMenus.inserted"));
}

}  // namespace
