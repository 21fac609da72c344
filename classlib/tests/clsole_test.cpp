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

#include "classlib.h"
#include "bmpfile.h"
#include "containerrun.h"
#include "olesvc.h"
#include "surface.h"

#include "oletestserver/oletestserver_ids.h"

namespace {

using Bmp = testsupport::BmpFile;
using testsupport::FullPath;
using testsupport::KeyLog;
using testsupport::PumpAll;
using testsupport::ReadLines;
using testsupport::RunProgram;
using testsupport::RunResult;

// ==== Helpers ========================================================================================

bool OleReady() {
    static bool ok = AfxOleInit() != FALSE;
    return ok;
}

std::string BinaryPath(const char *relative) {
    const char *bin = std::getenv("NORVA_BINARY_DIR");
    return FullPath(std::string(bin != nullptr ? bin : ".") + "/" + relative);
}

std::string ServerExe() { return BinaryPath("classlib/tests/oletestserver/oletestserver.exe"); }
std::string ContainerExe() { return BinaryPath("tools/testcontainer/testcontainer.exe"); }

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

// ==== The shared runs =================================================================================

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
    ::DeleteFileA(serverLog.c_str());
    ::DeleteFileA(log.c_str());
    ::SetEnvironmentVariableA(OLETEST_LOG_ENV, serverLog.c_str());
    r.run = RunProgram(Quote(ContainerExe()) + " " + command +
                           " clsid=" OLETEST_CLSID_STRING " server=oletestserver.exe log=" + log +
                           (extra.empty() ? "" : " " + extra),
                       timeoutMs);
    ::SetEnvironmentVariableA(OLETEST_LOG_ENV, nullptr);
    r.log = KeyLog::Read(log);
    r.serverLog = ReadLines(serverLog);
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

#define REQUIRE_RUN(r)                                                                 \
    do {                                                                               \
        if (!(r).skipReason.empty()) FAIL() << (r).skipReason;                         \
        ASSERT_TRUE((r).run.started) << "the test container could not be started";     \
        ASSERT_TRUE((r).run.finished) << "the test container did not finish (killed)"; \
        ASSERT_EQ((r).log.Get("end"), "ok");                                           \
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

// ==== In this process: start-up helpers ========================================================

class CCmdLineApp : public CWinApp {
public:
    CCmdLineApp() : CWinApp("OleTestApp") {}
};

TEST(OleStartUp, CommandLineSwitchesAreFoundAndTakenOut) {
    const struct {
        const char *line;
        BOOL embedded, automated;
        const char *left;
    } cases[] = {
        {"-Embedding", TRUE, FALSE, ""},
        {"/Embedding", TRUE, FALSE, ""},
        {"/embedding map.dat", TRUE, FALSE, "map.dat"},
        {"map.dat -EMBEDDING", TRUE, FALSE, "map.dat"},
        {"Embedding", TRUE, FALSE, ""},
        {"-Automation", FALSE, TRUE, ""},
        {"-Embeddingx", FALSE, FALSE, "-Embeddingx"},
        {"--Embedding", FALSE, FALSE, "--Embedding"},
        {"", FALSE, FALSE, ""},
        {"-Embedding -Automation", TRUE, TRUE, ""},
    };
    CCmdLineApp app;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.line);
        AfxOleSetUserCtrl(TRUE);
        std::vector<char> buf(c.line, c.line + strlen(c.line) + 1);
        app.m_lpCmdLine = buf.data();
        EXPECT_EQ(AfxOleRunEmbedded(&app), c.embedded);
        EXPECT_EQ(AfxOleRunAutomated(&app), c.automated);
        EXPECT_STREQ(app.m_lpCmdLine, c.left);
        EXPECT_EQ(AfxOleGetUserCtrl(), !(c.embedded || c.automated));
    }
    AfxOleSetUserCtrl(TRUE);
    app.m_lpCmdLine = nullptr;
}

// Waits for WM_QUIT among this thread's messages.
bool QuitPosted(DWORD ms) {
    DWORD start = ::GetTickCount();
    do {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_QUIT) return true;
            ::DispatchMessageA(&msg);
        }
        ::Sleep(10);
    } while (::GetTickCount() - start < ms);
    return false;
}

TEST(OleStartUp, LastLockEndsTheProgramOnlyWhenAContainerControlsIt) {
    ASSERT_TRUE(OleReady());
    LONG base = AfxOleGetLockCount();
    ASSERT_EQ(base, 0);
    // Under the user's control the program stays.
    AfxOleSetUserCtrl(TRUE);
    AfxOleLockApp();
    AfxOleUnlockApp();
    EXPECT_FALSE(QuitPosted(200));
    // For a container: not while a lock is left, then soon after the last one.
    AfxOleSetUserCtrl(FALSE);
    AfxOleLockApp();
    AfxOleLockApp();
    AfxOleUnlockApp();
    EXPECT_FALSE(QuitPosted(200));
    EXPECT_FALSE(AfxOleCanExitApp());
    AfxOleUnlockApp();
    EXPECT_TRUE(AfxOleCanExitApp());
    EXPECT_TRUE(QuitPosted(2000));
    // The user took control before the message came: nothing ends.
    AfxOleLockApp();
    AfxOleUnlockApp();
    AfxOleSetUserCtrl(TRUE);
    EXPECT_FALSE(QuitPosted(200));
}

TEST(OleStartUp, ExceptionsBecomeStatusCodes) {
    const struct {
        const char *name;
        CException *e;
        SCODE sc;
    } cases[] = {
        {"ole", new COleException(DV_E_FORMATETC), DV_E_FORMATETC},
        {"memory", new CMemoryException, E_OUTOFMEMORY},
        {"not supported", new CNotSupportedException, E_NOTIMPL},
        {"file with OLE status",
         new CFileException(CFileException::genericException, STG_E_DISKISWRITEPROTECTED),
         STG_E_DISKISWRITEPROTECTED},
        {"file not found", new CFileException(CFileException::fileNotFound, 2), STG_E_FILENOTFOUND},
        {"file access", new CFileException(CFileException::accessDenied, 5), STG_E_ACCESSDENIED},
        {"archive end", new CArchiveException(CArchiveException::endOfFile), STG_E_READFAULT},
        {"archive schema", new CArchiveException(CArchiveException::badSchema), STG_E_OLDFORMAT},
        {"archive class", new CArchiveException(CArchiveException::badClass), STG_E_INVALIDHEADER},
        {"other", new CResourceException, E_UNEXPECTED},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(COleException::Process(c.e), c.sc);
        delete c.e;
    }
    EXPECT_EQ(COleException::Process(nullptr), E_UNEXPECTED);
    char text[256];
    COleException e(E_NOTIMPL);
    ASSERT_TRUE(e.GetErrorMessage(text, sizeof text));
    EXPECT_EQ(std::string(text).compare(0, 20, "OLE error 0x80004001"), 0) << text;
}

// ==== In this process: registry entries ===============================================================

const CLSID kTempClsid = {0x8d3c5e22, 0x4b7a, 0x4c19, {0x9e, 0x62, 0x0c, 0x1d, 0x2b, 0x3a, 0x4f, 0x58}};
const char kTempClsidString[] = "{8D3C5E22-4B7A-4C19-9E62-0C1D2B3A4F58}";

TEST(OleRegistry, FactoryWritesAndRemovesItsEntries) {
    char self[MAX_PATH] = "";
    ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string cls = std::string("CLSID\\") + kTempClsidString;
    {
        COleObjectFactory factory(kTempClsid, nullptr, FALSE, "Norva.OleTest.Temp");
        ASSERT_TRUE(factory.UpdateRegistry(TRUE));
        EXPECT_EQ(Lower(RegValue(cls + "\\LocalServer32")), Lower(self));
        EXPECT_EQ(RegValue(cls + "\\ProgID"), "Norva.OleTest.Temp");
        EXPECT_EQ(RegValue("Norva.OleTest.Temp\\CLSID"), kTempClsidString);
        ASSERT_TRUE(factory.UpdateRegistry(FALSE));
        EXPECT_FALSE(RegKeyExists(cls));
        EXPECT_FALSE(RegKeyExists("Norva.OleTest.Temp"));
        // Removing what is not there is no failure.
        EXPECT_TRUE(factory.UpdateRegistry(FALSE));
    }
    {
        // A template server without a template: its ProgID comes from the program.
        COleTemplateServer server;
        server.ConnectTemplate(kTempClsid, nullptr, FALSE);
        EXPECT_FALSE(server.GetProgID().IsEmpty());
        // Entries given by the caller: %1 the class id, %2 the ProgID, %3 the path;
        // the first list only fills what is missing, the second overwrites.
        static const char kKeep[] = "CLSID\\%1\\Extra\0kept %2";
        static const char kOver[] = "CLSID\\%1\\Forced\0%3 /x";
        static const char kOld[] = "CLSID\\%1\\Extra\0replaced";
        LPCSTR first[] = {kKeep, nullptr};
        ASSERT_TRUE(server.UpdateRegistry(OAT_SERVER, first, nullptr));
        EXPECT_EQ(RegValue(cls + "\\Extra"), std::string("kept ") + static_cast<LPCSTR>(server.GetProgID()));
        LPCSTR again[] = {kOld, nullptr};
        LPCSTR over[] = {kOver, nullptr};
        ASSERT_TRUE(server.UpdateRegistry(OAT_SERVER, again, over));
        EXPECT_EQ(RegValue(cls + "\\Extra"), std::string("kept ") + static_cast<LPCSTR>(server.GetProgID()));
        EXPECT_EQ(Lower(RegValue(cls + "\\Forced")), Lower(std::string(self) + " /x"));
        // An open-editing server has one verb; the in-place verb goes.
        EXPECT_EQ(RegValue(cls + "\\verb\\0"), "&Edit,0,2");
        EXPECT_FALSE(RegKeyExists(cls + "\\verb\\1"));
        EXPECT_EQ(RegValue(cls + "\\InprocHandler32"), "ole32.dll");
        ASSERT_TRUE(server.UpdateRegistry(FALSE));
        EXPECT_FALSE(RegKeyExists(cls));
    }
}

// ==== In this process: data sources, data objects, the clipboard ========================================

int g_sourcesAlive = 0;

class CCountingSource : public COleDataSource {
public:
    CCountingSource() { ++g_sourcesAlive; }
    ~CCountingSource() override { --g_sourcesAlive; }
    BOOL OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL *phGlobal) override {
        if (lpFormatEtc->cfFormat != cfPrivate) return FALSE;
        ++renders;
        std::vector<BYTE> bytes(48);
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 5 + 2);
        HGLOBAL h = *phGlobal != nullptr ? *phGlobal : ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        if (h == nullptr || ::GlobalSize(h) < bytes.size()) return FALSE;
        memcpy(::GlobalLock(h), bytes.data(), bytes.size());
        ::GlobalUnlock(h);
        *phGlobal = h;
        return TRUE;
    }
    BOOL OnRenderFileData(LPFORMATETC lpFormatEtc, CFile *pFile) override {
        if (lpFormatEtc->cfFormat != cfStream) return FALSE;
        ++renders;
        pFile->Write("streamed", 8);
        return TRUE;
    }
    static CLIPFORMAT cfPrivate, cfStream;
    int renders = 0;
};

CLIPFORMAT CCountingSource::cfPrivate = 0;
CLIPFORMAT CCountingSource::cfStream = 0;

HGLOBAL GlobalText(const char *text) {
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
    memcpy(::GlobalLock(h), text, strlen(text) + 1);
    ::GlobalUnlock(h);
    return h;
}

std::string GlobalString(HGLOBAL h) {
    if (h == nullptr) return "(null)";
    const char *p = static_cast<const char *>(::GlobalLock(h));
    std::string s(p, strnlen(p, ::GlobalSize(h)));
    ::GlobalUnlock(h);
    return s;
}

TEST(OleDataTransfer, DataSourceOffersCachedAndRenderedFormats) {
    ASSERT_TRUE(OleReady());
    CCountingSource::cfPrivate = static_cast<CLIPFORMAT>(::RegisterClipboardFormatA("Norva Test Private"));
    CCountingSource::cfStream = static_cast<CLIPFORMAT>(::RegisterClipboardFormatA("Norva Test Stream"));
    auto *source = new CCountingSource;
    source->CacheGlobalData(CF_TEXT, GlobalText("cached text"));
    source->DelayRenderData(CCountingSource::cfPrivate);
    source->DelayRenderFileData(CCountingSource::cfStream);
    // The same format cached again replaces the first.
    source->CacheGlobalData(CF_TEXT, GlobalText("class library text"));
    EXPECT_EQ(source->GetFormatCount(), 3);

    COleDataObject data;
    data.Attach(source->GetDataObject(TRUE), TRUE);
    EXPECT_TRUE(data.IsDataAvailable(CF_TEXT));
    EXPECT_TRUE(data.IsDataAvailable(CCountingSource::cfPrivate));
    EXPECT_FALSE(data.IsDataAvailable(CF_BITMAP));
    FORMATETC iconAspect = {CF_TEXT, nullptr, DVASPECT_ICON, -1, TYMED_HGLOBAL};
    EXPECT_FALSE(data.IsDataAvailable(CF_TEXT, &iconAspect));
    // Each receiver gets a copy of its own.
    HGLOBAL h1 = data.GetGlobalData(CF_TEXT), h2 = data.GetGlobalData(CF_TEXT);
    EXPECT_NE(h1, h2);
    EXPECT_EQ(GlobalString(h1), "class library text");
    EXPECT_EQ(GlobalString(h2), "class library text");
    ::GlobalFree(h1);
    ::GlobalFree(h2);
    HGLOBAL hPrivate = data.GetGlobalData(CCountingSource::cfPrivate);
    ASSERT_NE(hPrivate, nullptr);
    EXPECT_EQ(::GlobalSize(hPrivate), 48u);
    EXPECT_EQ(static_cast<BYTE *>(::GlobalLock(hPrivate))[10], 52);
    ::GlobalUnlock(hPrivate);
    ::GlobalFree(hPrivate);
    // A stream format read as a file, and as global memory.
    CFile *pFile = data.GetFileData(CCountingSource::cfStream);
    ASSERT_NE(pFile, nullptr);
    pFile->SeekToBegin();
    char buf[16] = "";
    EXPECT_EQ(pFile->Read(buf, sizeof buf), 8u);
    EXPECT_EQ(std::string(buf, 8), "streamed");
    delete pFile;
    HGLOBAL hStream = data.GetGlobalData(CCountingSource::cfStream);
    ASSERT_NE(hStream, nullptr);
    EXPECT_EQ(GlobalString(hStream).substr(0, 8), "streamed");
    ::GlobalFree(hStream);
    EXPECT_EQ(source->renders, 3);
    // The formats in order.
    std::vector<CLIPFORMAT> formats;
    data.BeginEnumFormats();
    FORMATETC fe;
    while (data.GetNextFormat(&fe)) formats.push_back(fe.cfFormat);
    EXPECT_EQ(formats,
              (std::vector<CLIPFORMAT>{CF_TEXT, CCountingSource::cfPrivate, CCountingSource::cfStream}));
    // The data object's references are the data source's.
    data.Release();
    EXPECT_EQ(g_sourcesAlive, 1);
    source->InternalRelease();
    EXPECT_EQ(g_sourcesAlive, 0);
}

TEST(OleDataTransfer, ClipboardCarriesTheDataSourceToAnotherProcess) {
    ASSERT_TRUE(OleReady());
    std::string why;
    ASSERT_TRUE(testsupport::WaitForOleService(&why)) << why;
    CCountingSource::cfPrivate = static_cast<CLIPFORMAT>(::RegisterClipboardFormatA("Norva Test Private"));
    auto *source = new CCountingSource;
    source->CacheGlobalData(CF_TEXT, GlobalText("class library text"));
    source->DelayRenderData(CCountingSource::cfPrivate);
    source->SetClipboard();
    EXPECT_EQ(COleDataSource::GetClipboardOwner(), source);
    // The other side asks while this thread handles its messages; the private format is
    // rendered here on demand.
    RunResult run = RunProgram(Quote(ContainerExe()) + " clipget log=clipget.log", 30000);
    ASSERT_TRUE(run.finished);
    KeyLog l = KeyLog::Read("clipget.log");
    EXPECT_EQ(l.Get("end"), "ok");
    EXPECT_EQ(l.Get("clip.text"), "class library text");
    std::vector<std::string> formats = l.All("clip.format");
    bool hasPrivate = false;
    for (const auto &f : formats)
        if (f.compare(0, 19, "Norva Test Private|") == 0) hasPrivate = true;
    EXPECT_TRUE(hasPrivate);
    // Emptying the clipboard lets the data source go.
    ASSERT_EQ(::OleSetClipboard(nullptr), S_OK);
    PumpAll();
    EXPECT_EQ(g_sourcesAlive, 0);
    EXPECT_EQ(COleDataSource::GetClipboardOwner(), nullptr);
}

TEST(OleDataTransfer, ClipboardPrivateFormatIsRenderedForAnotherProcess) {
    ASSERT_TRUE(OleReady());
    std::string why;
    ASSERT_TRUE(testsupport::WaitForOleService(&why)) << why;
    CCountingSource::cfPrivate = static_cast<CLIPFORMAT>(::RegisterClipboardFormatA("Norva Test Private"));
    auto *source = new CCountingSource;
    source->DelayRenderData(CCountingSource::cfPrivate);
    source->SetClipboard();
    RunResult run = RunProgram(Quote(ContainerExe()) + " clipget log=clipget2.log", 30000);
    ASSERT_TRUE(run.finished);
    KeyLog l = KeyLog::Read("clipget2.log");
    EXPECT_EQ(l.Get("clip.private.hr"), "0x00000000");
    std::vector<BYTE> expected(48);
    for (size_t i = 0; i < expected.size(); ++i) expected[i] = static_cast<BYTE>(i * 5 + 2);
    // Global memory may come back rounded up; the bytes rendered come first.
    EXPECT_EQ(l.Get("clip.private").substr(0, 96), Hex(expected));
    EXPECT_GE(source->renders, 1);
    ASSERT_EQ(::OleSetClipboard(nullptr), S_OK);
    PumpAll();
    EXPECT_EQ(g_sourcesAlive, 0);
}

TEST(OleDataTransfer, DataObjectReadsAnotherProcesssClipboard) {
    ASSERT_TRUE(OleReady());
    std::string why;
    ASSERT_TRUE(testsupport::WaitForOleService(&why)) << why;
    RunResult run = RunProgram(Quote(ContainerExe()) + " clipput log=clipput.log text=container_text", 30000);
    ASSERT_TRUE(run.finished);
    ASSERT_EQ(KeyLog::Read("clipput.log").Get("end"), "ok");
    COleDataObject data;
    ASSERT_TRUE(data.AttachClipboard());
    EXPECT_TRUE(data.IsDataAvailable(CF_TEXT));
    HGLOBAL h = data.GetGlobalData(CF_TEXT);
    EXPECT_EQ(GlobalString(h), "container_text");
    if (h != nullptr) ::GlobalFree(h);
    auto cf = static_cast<CLIPFORMAT>(::RegisterClipboardFormatA("Norva Test Private"));
    ASSERT_TRUE(data.IsDataAvailable(cf));
    CFile *pFile = data.GetFileData(cf);
    ASSERT_NE(pFile, nullptr);
    BYTE bytes[64] = {};
    pFile->SeekToBegin();
    EXPECT_EQ(pFile->Read(bytes, sizeof bytes), 64u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes[i], static_cast<BYTE>(i * 3 + 1)) << i;
    delete pFile;
    EXPECT_FALSE(data.IsDataAvailable(static_cast<CLIPFORMAT>(::RegisterClipboardFormatA("Norva Nothing"))));
}

// ==== In this process: drop targets ====================================================================

class CRecordingTarget : public COleDropTarget {
public:
    DROPEFFECT OnDragEnter(CWnd *pWnd, COleDataObject *pDataObject, DWORD, CPoint point) override {
        events.push_back("enter");
        lastWnd = pWnd;
        lastPoint = point;
        sawText = pDataObject->IsDataAvailable(CF_TEXT);
        return answer;
    }
    DROPEFFECT OnDragOver(CWnd *, COleDataObject *, DWORD, CPoint point) override {
        events.push_back("over");
        lastPoint = point;
        return answer;
    }
    BOOL OnDrop(CWnd *, COleDataObject *pDataObject, DROPEFFECT dropEffect, CPoint point) override {
        events.push_back("drop");
        lastPoint = point;
        dropped = dropEffect;
        HGLOBAL h = pDataObject->GetGlobalData(CF_TEXT);
        droppedText = GlobalString(h);
        if (h != nullptr) ::GlobalFree(h);
        return TRUE;
    }
    void OnDragLeave(CWnd *) override { events.push_back("leave"); }

    std::vector<std::string> events;
    CWnd *lastWnd = nullptr;
    CPoint lastPoint;
    BOOL sawText = FALSE;
    DROPEFFECT answer = DROPEFFECT_COPY | DROPEFFECT_LINK;
    DROPEFFECT dropped = DROPEFFECT_NONE;
    std::string droppedText;
};

TEST(OleDropTarget, WindowReceivesTheDragInClientCoordinates) {
    ASSERT_TRUE(OleReady());
    CWnd wnd;
    ASSERT_TRUE(
        wnd.CreateEx(0, AfxRegisterWndClass(0), "drop", WS_POPUP, 100, 120, 200, 150, nullptr, nullptr));
    CRecordingTarget target;
    ASSERT_TRUE(target.Register(&wnd));
    EXPECT_EQ(target.GetWindow(), &wnd);
    // One target per window.
    CRecordingTarget second;
    EXPECT_FALSE(second.Register(&wnd));

    auto *source = new COleDataSource;
    source->CacheGlobalData(CF_TEXT, GlobalText("dropped text"));
    IDataObject *pData = source->GetDataObject(TRUE);
    source->InternalRelease();
    IDropTarget *pTarget = target.GetDropTarget();
    ASSERT_NE(pTarget, nullptr);
    POINT client = {10, 20};
    ::ClientToScreen(wnd.m_hWnd, &client);
    POINTL pt = {client.x, client.y};
    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(pTarget->DragEnter(pData, MK_LBUTTON, pt, &effect), S_OK);
    // What the window wants, narrowed to what the source allows.
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(target.lastWnd, &wnd);
    EXPECT_EQ(target.lastPoint, CPoint(10, 20));
    EXPECT_TRUE(target.sawText);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(pTarget->DragOver(MK_LBUTTON, pt, &effect), S_OK);
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE;
    EXPECT_EQ(pTarget->Drop(pData, 0, pt, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(target.dropped, static_cast<DWORD>(DROPEFFECT_COPY));
    EXPECT_EQ(target.droppedText, "dropped text");
    EXPECT_EQ(target.events, (std::vector<std::string>{"enter", "over", "over", "drop"}));

    // A drop the window refuses ends as a leave.
    target.events.clear();
    target.answer = DROPEFFECT_NONE;
    effect = DROPEFFECT_COPY;
    pTarget->DragEnter(pData, MK_LBUTTON, pt, &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    effect = DROPEFFECT_COPY;
    pTarget->Drop(pData, 0, pt, &effect);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_EQ(target.events, (std::vector<std::string>{"enter", "over", "leave"}));

    // Revoked: the window takes another target; one still held by someone answers
    // nothing and calls nobody.
    pTarget->AddRef();
    target.Revoke();
    EXPECT_EQ(target.GetDropTarget(), nullptr);
    EXPECT_TRUE(second.Register(&wnd));
    target.events.clear();
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(pTarget->DragEnter(pData, MK_LBUTTON, pt, &effect), S_OK);
    EXPECT_EQ(effect, static_cast<DWORD>(DROPEFFECT_NONE));
    EXPECT_TRUE(target.events.empty());
    pTarget->Release();
    second.Revoke();
    pData->Release();
    wnd.DestroyWindow();
}

// ==== In this process: a server document's embedding =====================================================

const CLSID kMiniClsid = {0x8d3c5e23, 0x4b7a, 0x4c19, {0x9e, 0x62, 0x0c, 0x1d, 0x2b, 0x3a, 0x4f, 0x59}};
const DWORD kMiniMagic = 0x494E494Du;  // "MINI"
int g_miniDocs = 0, g_miniItems = 0;

class CMiniDoc : public COleServerDoc {
public:
    CMiniDoc() { ++g_miniDocs; }
    ~CMiniDoc() override { --g_miniDocs; }
    COleServerItem *OnGetEmbeddedItem() override;
    BOOL OnNewDocument() override {
        if (!COleServerDoc::OnNewDocument()) return FALSE;
        colour = RGB(200, 0, 0);
        text = "mini";
        return TRUE;
    }
    void DeleteContents() override {
        colour = RGB(0, 0, 0);
        text.Empty();
    }
    void Serialize(CArchive &ar) override {
        if (ar.IsStoring()) {
            ar << kMiniMagic << static_cast<DWORD>(colour) << text;
            return;
        }
        DWORD magic = 0, c = 0;
        ar >> magic;
        if (magic != kMiniMagic) AfxThrowArchiveException(CArchiveException::badSchema);
        ar >> c >> text;
        colour = c;
    }
    void SetTemplate(CDocTemplate *p) { m_pDocTemplate = p; }
    COLORREF colour = RGB(0, 0, 0);
    CString text;
};

class CMiniItem : public COleServerItem {
public:
    explicit CMiniItem(CMiniDoc *pDoc) : COleServerItem(pDoc, TRUE) {
        ++g_miniItems;
        m_sizeExtent = CSize(4000, 2000);
        GetDataSource()->CacheGlobalData(CF_TEXT, GlobalText("mini item"));
    }
    ~CMiniItem() override { --g_miniItems; }
    BOOL OnDraw(CDC *pDC, CSize &rSize) override {
        ++draws;
        lastSize = rSize;
        // Left half the document's colour, right half blue, in the extent's units.
        CBrush left(static_cast<CMiniDoc *>(GetDocument())->colour), right(RGB(0, 0, 255));
        pDC->FillRect(CRect(0, 0, rSize.cx / 2, rSize.cy), &left);
        pDC->FillRect(CRect(rSize.cx / 2, 0, rSize.cx, rSize.cy), &right);
        return TRUE;
    }
    void Serialize(CArchive &ar) override { GetDocument()->Serialize(ar); }
    int draws = 0;
    CSize lastSize;
};

COleServerItem *CMiniDoc::OnGetEmbeddedItem() { return new CMiniItem(this); }

class CountingSink final : public IAdviseSink {
public:
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        if (riid == IID_IUnknown || riid == IID_IAdviseSink) {
            *ppv = static_cast<IAdviseSink *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++ref; }
    STDMETHODIMP_(ULONG) Release() override { return --ref; }
    STDMETHODIMP_(void) OnDataChange(FORMATETC *fe, STGMEDIUM *med) override {
        ++dataChanges;
        if (fe != nullptr && med != nullptr && fe->cfFormat == CF_METAFILEPICT && med->tymed == TYMED_MFPICT)
            ++pictures;
    }
    STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override { ++viewChanges; }
    STDMETHODIMP_(void) OnRename(IMoniker *) override {}
    STDMETHODIMP_(void) OnSave() override { ++saves; }
    STDMETHODIMP_(void) OnClose() override { ++closes; }
    ULONG ref = 1;
    int dataChanges = 0, pictures = 0, saves = 0, closes = 0, viewChanges = 0;
};

IStorage *NewMemoryStorage() {
    IStorage *stg = nullptr;
    ::StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE, 0,
                       &stg);
    return stg;
}

std::vector<BYTE> StreamBytes(IStorage *stg, const wchar_t *name) {
    std::vector<BYTE> bytes;
    IStream *st = nullptr;
    if (FAILED(stg->OpenStream(name, nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &st))) return bytes;
    BYTE buf[256];
    ULONG got = 0;
    while (SUCCEEDED(st->Read(buf, sizeof buf, &got)) && got > 0) bytes.insert(bytes.end(), buf, buf + got);
    st->Release();
    return bytes;
}

void WriteStream(IStorage *stg, const wchar_t *name, const std::vector<BYTE> &bytes) {
    IStream *st = nullptr;
    ASSERT_EQ(stg->CreateStream(name, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &st), S_OK);
    ULONG n = 0;
    st->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &n);
    st->Release();
}

// The mini document's archive from its layout: magic, colour, then the string.
std::vector<BYTE> MiniNative(COLORREF colour, const std::string &text) {
    std::vector<BYTE> d;
    for (uint32_t v : {static_cast<uint32_t>(kMiniMagic), static_cast<uint32_t>(colour)})
        for (int i = 0; i < 4; ++i) d.push_back(static_cast<BYTE>(v >> (8 * i)));
    d.push_back(static_cast<BYTE>(text.size()));
    d.insert(d.end(), text.begin(), text.end());
    return d;
}

// A document as the factory hands it out: the container holds the only reference.
template <class T>
T *QueryDoc(CMiniDoc *pDoc, REFIID riid) {
    T *p = nullptr;
    pDoc->GetEmbeddingUnknown()->QueryInterface(riid, reinterpret_cast<void **>(&p));
    return p;
}

TEST(OleServerDocument, EmbeddingAnswersTheContainersInterfacesAndGoesWithTheLastReference) {
    ASSERT_TRUE(OleReady());
    auto *pDoc = new CMiniDoc;
    const IID iids[] = {IID_IUnknown,    IID_IOleObject,        IID_IDataObject, IID_IPersistStorage,
                        IID_IPersist,    IID_IOleInPlaceObject, IID_IOleWindow,  IID_IOleInPlaceActiveObject,
                        IID_IViewObject, IID_IViewObject2};
    IUnknown *pUnk = nullptr;
    ASSERT_EQ(pDoc->GetEmbeddingUnknown()->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&pUnk)),
              S_OK);
    pDoc->InternalRelease();  // the creation's reference
    for (const IID &iid : iids) {
        void *p = nullptr;
        EXPECT_EQ(pUnk->QueryInterface(iid, &p), S_OK);
        // One identity.
        IUnknown *pBack = nullptr;
        static_cast<IUnknown *>(p)->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&pBack));
        EXPECT_EQ(pBack, pUnk);
        pBack->Release();
        static_cast<IUnknown *>(p)->Release();
    }
    void *pNone = nullptr;
    EXPECT_EQ(pUnk->QueryInterface(IID_IOleCache, &pNone), E_NOINTERFACE);
    EXPECT_EQ(pDoc->GetEmbeddedItem() != nullptr, true);
    EXPECT_EQ(g_miniItems, 1);
    EXPECT_EQ(AfxOleGetLockCount(), 1);
    EXPECT_EQ(pUnk->Release(), 0u);
    // The document closed and went, its item with it, and its lock.
    EXPECT_EQ(g_miniDocs, 0);
    EXPECT_EQ(g_miniItems, 0);
    EXPECT_EQ(AfxOleGetLockCount(), 0);
}

TEST(OleServerDocument, StorageKeepsTheNativeDataAndRefusesDamagedData) {
    ASSERT_TRUE(OleReady());
    IStorage *stg = NewMemoryStorage();
    ASSERT_NE(stg, nullptr);
    {
        auto *pDoc = new CMiniDoc;
        auto *ps = QueryDoc<IPersistStorage>(pDoc, IID_IPersistStorage);
        pDoc->InternalRelease();
        ASSERT_EQ(ps->InitNew(stg), S_OK);
        EXPECT_EQ(ps->InitNew(stg), CO_E_ALREADYINITIALIZED);
        EXPECT_EQ(pDoc->text, CString("mini"));
        pDoc->colour = RGB(10, 20, 30);
        pDoc->SetModifiedFlag(TRUE);
        EXPECT_EQ(ps->IsDirty(), S_OK);
        ASSERT_EQ(ps->Save(stg, TRUE), S_OK);
        ASSERT_EQ(ps->SaveCompleted(nullptr), S_OK);
        EXPECT_EQ(ps->IsDirty(), S_FALSE);
        // A copy saved elsewhere leaves the document modified.
        pDoc->SetModifiedFlag(TRUE);
        IStorage *copy = NewMemoryStorage();
        ASSERT_EQ(ps->Save(copy, FALSE), S_OK);
        ASSERT_EQ(ps->SaveCompleted(nullptr), S_OK);
        EXPECT_EQ(ps->IsDirty(), S_OK);
        EXPECT_EQ(StreamBytes(copy, L"Contents"), MiniNative(RGB(10, 20, 30), "mini"));
        copy->Release();
        ps->Release();
    }
    EXPECT_EQ(StreamBytes(stg, L"Contents"), MiniNative(RGB(10, 20, 30), "mini"));
    // The loaded document holds what was saved.
    {
        auto *pDoc = new CMiniDoc;
        auto *ps = QueryDoc<IPersistStorage>(pDoc, IID_IPersistStorage);
        pDoc->InternalRelease();
        ASSERT_EQ(ps->Load(stg), S_OK);
        EXPECT_EQ(pDoc->colour, RGB(10, 20, 30));
        EXPECT_EQ(pDoc->text, CString("mini"));
        EXPECT_EQ(ps->IsDirty(), S_FALSE);
        ps->Release();
    }
    // Damaged data: a clear status and an empty document, never half of one.
    std::vector<BYTE> good = MiniNative(RGB(1, 2, 3), "abcdef");
    std::vector<BYTE> wrongMagic = good;
    wrongMagic[0] ^= 0xFF;
    const struct {
        const char *name;
        std::vector<BYTE> bytes;
        bool writeStream;
        HRESULT hr;
    } cases[] = {
        {"truncated", std::vector<BYTE>(good.begin(), good.begin() + 9), true, STG_E_READFAULT},
        {"string past the end", std::vector<BYTE>(good.begin(), good.end() - 2), true, STG_E_READFAULT},
        {"wrong magic", wrongMagic, true, STG_E_OLDFORMAT},
        {"empty", {}, true, STG_E_READFAULT},
        {"no stream", {}, false, STG_E_FILENOTFOUND},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        IStorage *bad = NewMemoryStorage();
        if (c.writeStream) WriteStream(bad, L"Contents", c.bytes);
        auto *pDoc = new CMiniDoc;
        pDoc->colour = RGB(9, 9, 9);
        auto *ps = QueryDoc<IPersistStorage>(pDoc, IID_IPersistStorage);
        pDoc->InternalRelease();
        EXPECT_EQ(ps->Load(bad), c.hr);
        EXPECT_EQ(pDoc->colour, RGB(0, 0, 0));
        EXPECT_TRUE(pDoc->text.IsEmpty());
        EXPECT_EQ(pDoc->GetStorage(), nullptr);
        ps->Release();
        bad->Release();
    }
    EXPECT_EQ(g_miniDocs, 0);
    stg->Release();
}

TEST(OleServerDocument, MetafilePictureDrawsTheItemAtItsExtent) {
    ASSERT_TRUE(OleReady());
    auto *pDoc = new CMiniDoc;
    auto *pData = QueryDoc<IDataObject>(pDoc, IID_IDataObject);
    auto *pObj = QueryDoc<IOleObject>(pDoc, IID_IOleObject);
    pDoc->InternalRelease();
    IStorage *stg = NewMemoryStorage();
    auto *ps = QueryDoc<IPersistStorage>(pDoc, IID_IPersistStorage);
    ASSERT_EQ(ps->InitNew(stg), S_OK);
    ps->Release();

    SIZEL size = {0, 0};
    ASSERT_EQ(pObj->GetExtent(DVASPECT_CONTENT, &size), S_OK);
    EXPECT_EQ(size.cx, 4000);
    EXPECT_EQ(size.cy, 2000);
    EXPECT_EQ(pObj->GetExtent(DVASPECT_ICON, &size), E_FAIL);
    SIZEL newSize = {6000, 3000};
    EXPECT_EQ(pObj->SetExtent(DVASPECT_CONTENT, &newSize), S_OK);
    EXPECT_EQ(pObj->GetExtent(DVASPECT_CONTENT, &size), S_OK);
    EXPECT_EQ(size.cx, 6000);

    FORMATETC fe = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    EXPECT_EQ(pData->QueryGetData(&fe), S_OK);
    FORMATETC wrongMedium = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    EXPECT_EQ(pData->QueryGetData(&wrongMedium), DV_E_TYMED);
    FORMATETC wrongAspect = {CF_METAFILEPICT, nullptr, DVASPECT_ICON, -1, TYMED_MFPICT};
    EXPECT_EQ(pData->QueryGetData(&wrongAspect), DV_E_DVASPECT);
    STGMEDIUM med = {};
    ASSERT_EQ(pData->GetData(&fe, &med), S_OK);
    ASSERT_EQ(med.tymed, static_cast<DWORD>(TYMED_MFPICT));
    auto *pict = static_cast<METAFILEPICT *>(::GlobalLock(med.hMetaFilePict));
    ASSERT_NE(pict, nullptr);
    EXPECT_EQ(pict->mm, MM_ANISOTROPIC);
    EXPECT_EQ(pict->xExt, 6000);
    EXPECT_EQ(pict->yExt, 3000);
    // Played the way containers play it, into a rectangle of their own.
    testsupport::DibSurface surface(200, 100);
    ::SetMapMode(surface.dc(), MM_ANISOTROPIC);
    ::SetWindowExtEx(surface.dc(), pict->xExt, pict->yExt, nullptr);
    ::SetViewportExtEx(surface.dc(), 200, 100, nullptr);
    ASSERT_TRUE(::PlayMetaFile(surface.dc(), pict->hMF));
    ::SetMapMode(surface.dc(), MM_TEXT);
    EXPECT_EQ(surface.pixel(50, 50), RGB(200, 0, 0));
    EXPECT_EQ(surface.pixel(150, 50), RGB(0, 0, 255));
    EXPECT_EQ(surface.count(RGB(200, 0, 0)) + surface.count(RGB(0, 0, 255)), 200 * 100);
    ::GlobalUnlock(med.hMetaFilePict);
    ::ReleaseStgMedium(&med);
    auto *pItem = static_cast<CMiniItem *>(pDoc->GetEmbeddedItem());
    EXPECT_EQ(pItem->lastSize, CSize(6000, 3000));

    // A container in this process draws into its own device context, the extent
    // mapped onto its rectangle; the context's state is left as it was.
    testsupport::DibSurface screen(240, 120);
    RECT bounds = {20, 10, 220, 110};
    ::SetTextColor(screen.dc(), RGB(1, 2, 3));
    ASSERT_EQ(::OleDraw(pObj, DVASPECT_CONTENT, screen.dc(), &bounds), S_OK);
    EXPECT_EQ(::GetMapMode(screen.dc()), MM_TEXT);
    EXPECT_EQ(::GetTextColor(screen.dc()), RGB(1, 2, 3));
    EXPECT_EQ(screen.pixel(70, 60), RGB(200, 0, 0));
    EXPECT_EQ(screen.pixel(170, 60), RGB(0, 0, 255));
    EXPECT_EQ(screen.pixel(10, 60), RGB(255, 255, 255));
    EXPECT_EQ(screen.pixel(230, 60), RGB(255, 255, 255));
    EXPECT_EQ(screen.count(RGB(200, 0, 0)) + screen.count(RGB(0, 0, 255)), 200 * 100);
    IViewObject2 *pView = nullptr;
    ASSERT_EQ(pObj->QueryInterface(IID_IViewObject2, reinterpret_cast<void **>(&pView)), S_OK);
    SIZEL viewSize = {};
    EXPECT_EQ(pView->GetExtent(DVASPECT_CONTENT, -1, nullptr, &viewSize), S_OK);
    EXPECT_EQ(viewSize.cx, 6000);
    EXPECT_EQ(viewSize.cy, 3000);
    pView->Release();

    // The item's own format besides the picture, and the formats in the list.
    FORMATETC text = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    ASSERT_EQ(pData->GetData(&text, &med), S_OK);
    EXPECT_EQ(GlobalString(med.hGlobal), "mini item");
    ::ReleaseStgMedium(&med);
    IEnumFORMATETC *pEnum = nullptr;
    ASSERT_EQ(pData->EnumFormatEtc(DATADIR_GET, &pEnum), S_OK);
    std::vector<CLIPFORMAT> formats;
    FORMATETC f;
    while (pEnum->Next(1, &f, nullptr) == S_OK) formats.push_back(f.cfFormat);
    pEnum->Release();
    EXPECT_EQ(formats, (std::vector<CLIPFORMAT>{CF_METAFILEPICT, CF_TEXT}));

    pObj->Release();
    pData->Release();
    stg->Release();
    EXPECT_EQ(g_miniDocs, 0);
}

TEST(OleServerDocument, AdvisesTellTheContainerOfChangesSavesAndClosing) {
    ASSERT_TRUE(OleReady());
    auto *pDoc = new CMiniDoc;
    auto *pData = QueryDoc<IDataObject>(pDoc, IID_IDataObject);
    auto *pObj = QueryDoc<IOleObject>(pDoc, IID_IOleObject);
    auto *ps = QueryDoc<IPersistStorage>(pDoc, IID_IPersistStorage);
    pDoc->InternalRelease();
    IStorage *stg = NewMemoryStorage();
    ASSERT_EQ(ps->InitNew(stg), S_OK);

    CountingSink dataSink, oleSink;
    FORMATETC fe = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    DWORD dataConn = 0, oleConn = 0;
    // A first picture at once.
    ASSERT_EQ(pData->DAdvise(&fe, ADVF_PRIMEFIRST, &dataSink, &dataConn), S_OK);
    EXPECT_EQ(dataSink.pictures, 1);
    ASSERT_EQ(pObj->Advise(&oleSink, &oleConn), S_OK);
    CountingSink viewSink;
    IViewObject *pView = nullptr;
    ASSERT_EQ(pObj->QueryInterface(IID_IViewObject, reinterpret_cast<void **>(&pView)), S_OK);
    ASSERT_EQ(pView->SetAdvise(DVASPECT_CONTENT, 0, &viewSink), S_OK);
    pDoc->colour = RGB(0, 200, 0);
    pDoc->UpdateAllItems(nullptr);
    EXPECT_EQ(dataSink.pictures, 2);
    EXPECT_EQ(viewSink.viewChanges, 1);
    ASSERT_EQ(pView->SetAdvise(DVASPECT_CONTENT, 0, nullptr), S_OK);
    pView->Release();
    EXPECT_EQ(viewSink.ref, 1u);
    ASSERT_EQ(ps->Save(stg, TRUE), S_OK);
    ASSERT_EQ(ps->SaveCompleted(nullptr), S_OK);
    EXPECT_EQ(oleSink.saves, 1);
    // Verbs without a container window: no in place, and no unknown negative verb.
    EXPECT_EQ(pObj->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, nullptr, 0, nullptr, nullptr),
              OLEOBJ_S_CANNOT_DOVERB_NOW);
    EXPECT_EQ(pObj->DoVerb(-20, nullptr, nullptr, 0, nullptr, nullptr), E_NOTIMPL);
    EXPECT_FALSE(pDoc->IsInPlaceActive());
    EXPECT_EQ(pObj->Close(OLECLOSE_NOSAVE), S_OK);
    EXPECT_EQ(oleSink.closes, 1);
    pData->DUnadvise(dataConn);
    pObj->Unadvise(oleConn);
    ps->Release();
    pObj->Release();
    pData->Release();
    stg->Release();
    EXPECT_EQ(g_miniDocs, 0);
    EXPECT_EQ(dataSink.ref, 1u);
    EXPECT_EQ(oleSink.ref, 1u);
}

TEST(OleServerDocument, ZoomFactorComparesThePositionWithTheExtentOnScreen) {
    ASSERT_TRUE(OleReady());
    auto *pDoc = new CMiniDoc;
    COleServerItem *pItem = pDoc->GetEmbeddedItem();
    pItem->m_sizeExtent = CSize(2540, 5080);  // one inch by two
    HDC hdc = ::GetDC(nullptr);
    int dx = ::GetDeviceCaps(hdc, LOGPIXELSX), dy = ::GetDeviceCaps(hdc, LOGPIXELSY);
    ::ReleaseDC(nullptr, hdc);
    SIZE num = {}, den = {};
    CRect same(10, 10, 10 + dx, 10 + 2 * dy);
    EXPECT_FALSE(pDoc->GetZoomFactor(&num, &den, &same));
    EXPECT_EQ(num.cx, den.cx);
    EXPECT_EQ(den.cx, dx);
    EXPECT_EQ(den.cy, 2 * dy);
    CRect half(0, 0, dx / 2, dy);
    EXPECT_TRUE(pDoc->GetZoomFactor(&num, &den, &half));
    EXPECT_EQ(num.cx, dx / 2);
    EXPECT_EQ(num.cy, dy);
    EXPECT_EQ(den.cx, dx);
    EXPECT_EQ(den.cy, 2 * dy);
    // Not in place: no position, no zoom.
    EXPECT_FALSE(pDoc->GetZoomFactor(&num, &den));
    EXPECT_EQ(num.cx, 1);
    EXPECT_EQ(den.cx, 1);
    CRect pos;
    pDoc->GetItemPosition(&pos);
    EXPECT_TRUE(pos.IsRectEmpty());
    pDoc->InternalRelease();
    EXPECT_EQ(g_miniDocs, 0);
}

TEST(OleServerDocument, CopyToClipboardOffersPictureEmbedSourceAndDescriptor) {
    ASSERT_TRUE(OleReady());
    CMultiDocTemplate tmpl(7001, nullptr, nullptr, nullptr);
    COleObjectFactory factory(kMiniClsid, nullptr, FALSE, "Norva.OleTest.Mini");
    tmpl.m_pAttachedFactory = &factory;
    auto *pDoc = new CMiniDoc;
    pDoc->SetTemplate(&tmpl);
    pDoc->colour = RGB(1, 2, 3);
    pDoc->text = "copied";
    pDoc->SetTitle("copied document");
    EXPECT_TRUE(IsEqualCLSID(pDoc->GetServerClassID(), kMiniClsid));
    pDoc->GetEmbeddedItem()->CopyToClipboard();
    pDoc->InternalRelease();
    EXPECT_EQ(g_miniDocs, 0);  // the copy does not need the document

    COleDataObject data;
    ASSERT_TRUE(data.AttachClipboard());
    auto cfEmbed = static_cast<CLIPFORMAT>(::RegisterClipboardFormatA("Embed Source"));
    auto cfDesc = static_cast<CLIPFORMAT>(::RegisterClipboardFormatA("Object Descriptor"));
    EXPECT_TRUE(data.IsDataAvailable(CF_METAFILEPICT));
    EXPECT_TRUE(data.IsDataAvailable(CF_TEXT));
    STGMEDIUM med = {};
    FORMATETC feStorage = {cfEmbed, nullptr, DVASPECT_CONTENT, -1, TYMED_ISTORAGE};
    ASSERT_TRUE(data.GetData(cfEmbed, &med, &feStorage));
    ASSERT_EQ(med.tymed, static_cast<DWORD>(TYMED_ISTORAGE));
    CLSID stored = CLSID_NULL;
    EXPECT_EQ(::ReadClassStg(med.pstg, &stored), S_OK);
    EXPECT_TRUE(IsEqualCLSID(stored, kMiniClsid));
    EXPECT_EQ(StreamBytes(med.pstg, L"Contents"), MiniNative(RGB(1, 2, 3), "copied"));
    ::ReleaseStgMedium(&med);
    HGLOBAL hDesc = data.GetGlobalData(cfDesc);
    ASSERT_NE(hDesc, nullptr);
    auto *pod = static_cast<OBJECTDESCRIPTOR *>(::GlobalLock(hDesc));
    EXPECT_TRUE(IsEqualCLSID(pod->clsid, kMiniClsid));
    EXPECT_EQ(pod->sizel.cx, 4000);
    EXPECT_EQ(pod->sizel.cy, 2000);
    EXPECT_EQ(pod->dwDrawAspect, static_cast<DWORD>(DVASPECT_CONTENT));
    EXPECT_LE(pod->dwSrcOfCopy, ::GlobalSize(hDesc));
    EXPECT_EQ(
        std::wstring(reinterpret_cast<const wchar_t *>(reinterpret_cast<BYTE *>(pod) + pod->dwSrcOfCopy)),
        L"copied document");
    ::GlobalUnlock(hDesc);
    ::GlobalFree(hDesc);
    data.Release();
    ASSERT_EQ(::OleSetClipboard(nullptr), S_OK);
}

// ==== In this process: the in-place frame's layout
// ===========================================================

TEST(OleInPlaceFrame, LayoutPutsTheViewOnThePositionAndClipsTheFrame) {
    CWnd site;
    ASSERT_TRUE(site.CreateEx(0, AfxRegisterWndClass(0), "site", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300,
                              nullptr, nullptr));
    auto *pFrame = new COleIPFrameWnd;  // frames delete themselves
    ASSERT_TRUE(pFrame->Create(nullptr, "", WS_CHILD, CRect(0, 0, 10, 10), &site));
    EXPECT_EQ(pFrame->GetStyle() & (WS_CHILD | WS_CAPTION | WS_THICKFRAME), static_cast<DWORD>(WS_CHILD));
    COleResizeBar bar;
    ASSERT_TRUE(bar.Create(pFrame));
    CWnd view;
    ASSERT_TRUE(view.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(0, 0, 1, 1), pFrame,
                            AFX_IDW_PANE_FIRST));
    COleResizeBar *pBar = &bar;
    CWnd *pView = &view;
    int n = pBar->GetBorderWidth();
    ASSERT_GT(n, 0);

    auto rectIn = [&](CWnd *pWnd) {
        CRect r;
        pWnd->GetWindowRect(&r);
        site.ScreenToClient(&r);
        return r;
    };
    auto clientIn = [&](CWnd *pWnd) {
        CRect r;
        pWnd->GetClientRect(&r);
        pWnd->ClientToScreen(&r);
        site.ScreenToClient(&r);
        return r;
    };
    const struct {
        const char *name;
        CRect pos, clip;
    } cases[] = {
        {"inside", CRect(50, 40, 250, 200), CRect(0, 0, 400, 300)},
        {"clipped left and top", CRect(2, 3, 150, 100), CRect(0, 0, 400, 300)},
        {"clipped by a small clip", CRect(50, 40, 250, 200), CRect(0, 0, 120, 110)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        pFrame->RepositionFrame(&c.pos, &c.clip);
        EXPECT_EQ(pFrame->GetPositionRect(), c.pos);
        // The view's client area is the position, wherever the frame is clipped.
        EXPECT_EQ(clientIn(pView), c.pos);
        CRect viewWindow = rectIn(pView);
        CRect full(viewWindow.left - n, viewWindow.top - n, viewWindow.right + n, viewWindow.bottom + n);
        CRect expected;
        expected.IntersectRect(&full, &c.clip);
        EXPECT_EQ(rectIn(pFrame), expected);
        // The border lies around the view and covers the frame.
        EXPECT_EQ(rectIn(pBar), full);
        EXPECT_EQ(pBar->GetInsideRect().Size(), viewWindow.Size());
    }
    site.DestroyWindow();
}

// The container's frame as the object's bars see it: a window of the container with
// the border negotiation of IOleInPlaceUIWindow.
class FakeUIWindow final : public IOleInPlaceUIWindow {
public:
    explicit FakeUIWindow(HWND h) : hwnd(h) {}
    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        if (riid == IID_IUnknown || riid == IID_IOleWindow || riid == IID_IOleInPlaceUIWindow) {
            *ppv = static_cast<IOleInPlaceUIWindow *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++ref; }
    STDMETHODIMP_(ULONG) Release() override { return --ref; }
    STDMETHODIMP GetWindow(HWND *phwnd) override {
        *phwnd = hwnd;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }
    STDMETHODIMP GetBorder(LPRECT r) override {
        calls.push_back("GetBorder");
        ::GetClientRect(hwnd, r);
        r->top += 5;  // the container keeps a strip of its own
        return S_OK;
    }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS w) override {
        char buf[64];
        snprintf(buf, sizeof buf, "Request %ld %ld %ld %ld", w->left, w->top, w->right, w->bottom);
        calls.push_back(buf);
        return refuse ? INPLACE_E_NOTOOLSPACE : S_OK;
    }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS w) override {
        char buf[64];
        if (w == nullptr)
            snprintf(buf, sizeof buf, "Set null");
        else
            snprintf(buf, sizeof buf, "Set %ld %ld %ld %ld", w->left, w->top, w->right, w->bottom);
        calls.push_back(buf);
        return S_OK;
    }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject *, LPCOLESTR) override { return S_OK; }

    HWND hwnd;
    ULONG ref = 1;
    bool refuse = false;
    std::vector<std::string> calls;
};

TEST(OleInPlaceFrame, ContainerFrameWrapperNegotiatesBorderSpaceForTheBars) {
    CWnd container;
    ASSERT_TRUE(container.CreateEx(0, AfxRegisterWndClass(0), "container", WS_POPUP | WS_VISIBLE, 0, 0, 300,
                                   200, nullptr, nullptr));
    HWND hContainer = container.Detach();  // the wrapper stands in for the container's own object
    FakeUIWindow ui(hContainer);
    {
        COleCntrFrameWnd first(nullptr), wrapper(nullptr);
        ASSERT_TRUE(first.AttachContainer(hContainer, &ui));
        EXPECT_EQ(ui.ref, 2u);
        // A wrapper of another class takes the place of the first.
        ASSERT_TRUE(wrapper.AttachContainerFrom(&first));
        EXPECT_EQ(first.m_hWnd, nullptr);
        EXPECT_EQ(CWnd::FromHandlePermanent(hContainer), &wrapper);
        EXPECT_FALSE(wrapper.AttachContainerFrom(&first));

        // No bars: the object takes no space and leaves the container its tools.
        wrapper.RecalcLayout();
        EXPECT_EQ(ui.calls, (std::vector<std::string>{"GetBorder", "Set null"}));

        CToolBar bar;
        ASSERT_TRUE(bar.Create(&wrapper));
        const UINT ids[] = {ID_EDIT_COPY, ID_SEPARATOR, ID_EDIT_PASTE};
        ASSERT_TRUE(bar.SetButtons(ids, 3));
        int height = bar.CalcFixedLayout(TRUE, TRUE).cy;
        ASSERT_GT(height, 0);
        ui.calls.clear();
        wrapper.RecalcLayout();
        char widths[32];
        snprintf(widths, sizeof widths, " 0 %d 0 0", height);
        EXPECT_EQ(ui.calls, (std::vector<std::string>{"GetBorder", std::string("Request") + widths,
                                                      std::string("Set") + widths}));
        EXPECT_EQ(wrapper.GetBorderTaken(), CRect(0, height, 0, 0));
        // The bar stands in the border rectangle the container lent.
        CRect rect;
        bar.GetWindowRect(&rect);
        ::ScreenToClient(hContainer, &rect.TopLeft());
        ::ScreenToClient(hContainer, &rect.BottomRight());
        EXPECT_EQ(rect, CRect(0, 5, 300, 5 + height));

        // Refused: the bar goes out of sight and no space is taken.
        ui.refuse = true;
        ui.calls.clear();
        wrapper.RecalcLayout();
        EXPECT_EQ(ui.calls,
                  (std::vector<std::string>{"GetBorder", std::string("Request") + widths, "Set null"}));
        EXPECT_FALSE(bar.IsWindowVisible());

        // Letting go destroys what this program made in the window, never the window.
        EXPECT_EQ(wrapper.DetachContainer(), hContainer);
        EXPECT_EQ(bar.m_hWnd, nullptr);
        EXPECT_TRUE(::IsWindow(hContainer));
        EXPECT_EQ(ui.ref, 1u);
    }
    EXPECT_TRUE(::IsWindow(hContainer));
    ::DestroyWindow(hContainer);
}

}  // namespace
