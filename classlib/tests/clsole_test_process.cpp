// The OLE classes in this process: start-up switches, locks, registry entries, data transfer and drop targets.
#include "classlib/tests/clsole_test.h"

using namespace clsoletest;

// ==== In this process: start-up helpers ========================================================

namespace {

// Exercises the OLE support classes inside the test process, one group at a time: start-up
// switches and the lock count, exception mapping, registry entries, data sources and data objects,
// then drop targets. Clipboard tests start a separate container program and read its log, while
// this process serves or receives the data. The tests share process-wide state: the user-control
// flag, the lock count, the thread's message queue, the registry, the clipboard and
// g_sourcesAlive. Each test therefore puts back what it changed, and the counts are checked for
// zero to show that nothing is still held.
class CCmdLineApp : public CWinApp {
public:
    CCmdLineApp() : CWinApp("OleTestApp") {}
};

// AfxOleRunEmbedded runs first and AfxOleRunAutomated sees what it left, so a line with both
// switches ends up empty. The rows fix the matching rules: case does not matter, one dash, one
// slash or no prefix will do, and the whole word must match, so "-Embeddingx" and "--Embedding"
// stay in the line.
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
        // The flag is process-wide and a found switch clears it. Without this reset, a row that
        // has no switch would inherit FALSE from the row before and fail the last check.
        AfxOleSetUserCtrl(TRUE);
        // The calls take the switch out of the line they are given, so they get a writable copy
        // with its terminating zero and not the string literal itself.
        std::vector<char> buf(c.line, c.line + strlen(c.line) + 1);
        app.m_lpCmdLine = buf.data();
        EXPECT_EQ(AfxOleRunEmbedded(&app), c.embedded);
        EXPECT_EQ(AfxOleRunAutomated(&app), c.automated);
        EXPECT_STREQ(app.m_lpCmdLine, c.left);
        // Either switch means that a container started the program, so the user is in control only
        // when both expected values are FALSE.
        EXPECT_EQ(AfxOleGetUserCtrl(), !(c.embedded || c.automated));
    }
    // Later tests expect the user to be in control, whatever the last row left.
    AfxOleSetUserCtrl(TRUE);
    // The buffer of the last row is already gone, so the application object must not keep pointing
    // at it.
    app.m_lpCmdLine = nullptr;
}

// Waits for WM_QUIT among this thread's messages.
bool QuitPosted(DWORD ms) {
    // The tick difference is unsigned, so the wait stays right even when the tick count wraps to
    // zero between start and now. The loop looks at the queue at least once, also for a wait of 0.
    // Other messages are dispatched, since the exit that is being waited for may depend on one of
    // them.
    DWORD start = ::GetTickCount();
    do {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            // The message has been removed from the queue by now, so a later call reports only a
            // new WM_QUIT.
            if (msg.message == WM_QUIT) return true;
            ::DispatchMessageA(&msg);
        }
        ::Sleep(10);
    } while (::GetTickCount() - start < ms);
    return false;
}

// Takes the lock count through three situations. The count alone does not end the program: the
// user-control flag must also be FALSE when the delayed exit is decided.
TEST(OleStartUp, LastLockEndsTheProgramOnlyWhenAContainerControlsIt) {
    ASSERT_TRUE(OleReady());
    LONG base = AfxOleGetLockCount();
    // The steps below rely on exact counts, so a lock left behind by an earlier test must stop
    // this one here.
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
    // Two locks and one unlock leave a count of 1, which still keeps the program alive.
    EXPECT_FALSE(QuitPosted(200));
    EXPECT_FALSE(AfxOleCanExitApp());
    AfxOleUnlockApp();
    EXPECT_TRUE(AfxOleCanExitApp());
    // The wait is much longer than in the negative checks because the quit comes some time after
    // the unlock. It ends as soon as the message is seen.
    EXPECT_TRUE(QuitPosted(2000));
    // The user took control before the message came: nothing ends.
    AfxOleLockApp();
    AfxOleUnlockApp();
    // No message is handled between the unlock and this line, so the exit is still pending when
    // the flag changes. It must look at the flag again and not rely on its value at the unlock.
    AfxOleSetUserCtrl(TRUE);
    EXPECT_FALSE(QuitPosted(200));
}

// Process turns an exception into the status a COM method can return. The rows show that a file
// exception whose system error already is an OLE status keeps that status, while otherwise its
// cause selects the code.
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
        // Process only reads the exception. The table holds plain pointers made with new, so each
        // one is deleted here after its check.
        delete c.e;
    }
    EXPECT_EQ(COleException::Process(nullptr), E_UNEXPECTED);
    char text[256];
    COleException e(E_NOTIMPL);
    ASSERT_TRUE(e.GetErrorMessage(text, sizeof text));
    // Only the first 20 characters are compared, ten for "OLE error " and ten for the hex status,
    // because the rest of the message may vary.
    EXPECT_EQ(std::string(text).compare(0, 20, "OLE error 0x80004001"), 0) << text;
}

// ==== In this process: registry entries ===============================================================

const CLSID kTempClsid = {0x8d3c5e22, 0x4b7a, 0x4c19, {0x9e, 0x62, 0x0c, 0x1d, 0x2b, 0x3a, 0x4f, 0x58}};
// This must spell the same id as kTempClsid: the factory is given the binary form, while the
// registry keys checked below are built from this text.
const char kTempClsidString[] = "{8D3C5E22-4B7A-4C19-9E62-0C1D2B3A4F58}";

// Registers a class, reads the keys back and removes them, first with a plain factory and then
// with a template server that also takes entries from its caller. Both parts use the same class
// id, so the first must clean up before the second begins.
TEST(OleRegistry, FactoryWritesAndRemovesItsEntries) {
    char self[MAX_PATH] = "";
    ::GetModuleFileNameA(nullptr, self, MAX_PATH);
    const std::string cls = std::string("CLSID\\") + kTempClsidString;
    {
        COleObjectFactory factory(kTempClsid, nullptr, FALSE, "Norva.OleTest.Temp");
        ASSERT_TRUE(factory.UpdateRegistry(TRUE));
        // Windows paths ignore case and the two sources may spell them differently, so both sides
        // are lowered before they are compared.
        EXPECT_EQ(Lower(RegValue(cls + "\\LocalServer32")), Lower(self));
        EXPECT_EQ(RegValue(cls + "\\ProgID"), "Norva.OleTest.Temp");
        EXPECT_EQ(RegValue("Norva.OleTest.Temp\\CLSID"), kTempClsidString);
        ASSERT_TRUE(factory.UpdateRegistry(FALSE));
        EXPECT_FALSE(RegKeyExists(cls));
        // Two separate trees are written, one under the class id and one under the ProgID, and
        // both have to go.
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
        // An entry is two strings in one array: the key, a zero, then the value. It has to be read
        // past the first zero, so a function that stops there would lose the value. Here %3
        // followed by " /x" becomes this program's path with the switch after it.
        static const char kOver[] = "CLSID\\%1\\Forced\0%3 /x";
        static const char kOld[] = "CLSID\\%1\\Extra\0replaced";
        // A null pointer ends each list of entries.
        LPCSTR first[] = {kKeep, nullptr};
        ASSERT_TRUE(server.UpdateRegistry(OAT_SERVER, first, nullptr));
        EXPECT_EQ(RegValue(cls + "\\Extra"), std::string("kept ") + static_cast<LPCSTR>(server.GetProgID()));
        // The same key now comes with the value "replaced" in the list that only fills gaps, so
        // the value written by the first call has to survive.
        LPCSTR again[] = {kOld, nullptr};
        LPCSTR over[] = {kOver, nullptr};
        ASSERT_TRUE(server.UpdateRegistry(OAT_SERVER, again, over));
        EXPECT_EQ(RegValue(cls + "\\Extra"), std::string("kept ") + static_cast<LPCSTR>(server.GetProgID()));
        EXPECT_EQ(Lower(RegValue(cls + "\\Forced")), Lower(std::string(self) + " /x"));
        // An open-editing server has one verb; the in-place verb goes.
        EXPECT_EQ(RegValue(cls + "\\verb\\0"), "&Edit,0,2");
        EXPECT_FALSE(RegKeyExists(cls + "\\verb\\1"));
        EXPECT_EQ(RegValue(cls + "\\InprocHandler32"), "ole32.dll");
        // No lists are passed for the removal, yet the whole class key must go, with the Extra and
        // Forced keys that the caller's entries added.
        ASSERT_TRUE(server.UpdateRegistry(FALSE));
        EXPECT_FALSE(RegKeyExists(cls));
    }
}

// ==== In this process: data sources, data objects, the clipboard ========================================

int g_sourcesAlive = 0;

// A data source that counts its live instances and renders two formats on demand, one into global
// memory and one into a file. Counting the renderings lets a test tell cached data from data made
// when asked for.
class CCountingSource : public COleDataSource {
public:
    CCountingSource() { ++g_sourcesAlive; }
    ~CCountingSource() override { --g_sourcesAlive; }
    // Returning FALSE for another format tells the caller that nothing was rendered. On success
    // the block goes back through phGlobal.
    BOOL OnRenderGlobalData(LPFORMATETC lpFormatEtc, HGLOBAL *phGlobal) override {
        if (lpFormatEtc->cfFormat != cfPrivate) return FALSE;
        ++renders;
        std::vector<BYTE> bytes(48);
        // The pattern is i * 5 + 2, so byte 10 is 52 and the last one, byte 47, is 237. The
        // clipboard test builds the same 48 bytes for itself, so both places must change together.
        for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 5 + 2);
        // A handle that is already there means the caller wants its own block filled, so a new
        // block is allocated only when there is none.
        HGLOBAL h = *phGlobal != nullptr ? *phGlobal : ::GlobalAlloc(GMEM_MOVEABLE, bytes.size());
        // A caller's block may be too small for the data. Checking before the copy avoids writing
        // past its end.
        if (h == nullptr || ::GlobalSize(h) < bytes.size()) return FALSE;
        memcpy(::GlobalLock(h), bytes.data(), bytes.size());
        ::GlobalUnlock(h);
        *phGlobal = h;
        return TRUE;
    }
    BOOL OnRenderFileData(LPFORMATETC lpFormatEtc, CFile *pFile) override {
        if (lpFormatEtc->cfFormat != cfStream) return FALSE;
        ++renders;
        // Eight characters go out without a terminating zero, so readers must go by the length.
        pFile->Write("streamed", 8);
        return TRUE;
    }
    // Registered formats get their numbers at run time, so a test must fill these in before it
    // offers the formats or asks for them.
    static CLIPFORMAT cfPrivate, cfStream;
    int renders = 0;
};

CLIPFORMAT CCountingSource::cfPrivate = 0;
CLIPFORMAT CCountingSource::cfStream = 0;

}  // namespace

namespace clsoletest {

// The block is movable because clipboard and OLE transfers expect global memory of that kind. Its
// size counts the terminating zero.
HGLOBAL GlobalText(const char *text) {
    HGLOBAL h = ::GlobalAlloc(GMEM_MOVEABLE, strlen(text) + 1);
    memcpy(::GlobalLock(h), text, strlen(text) + 1);
    ::GlobalUnlock(h);
    return h;
}

// The search for the zero stops at the block's size, so data without a terminator, such as the
// "streamed" bytes, is not read past its end. The handle stays the caller's, and a null handle
// gives "(null)" so that a failed comparison shows it.
std::string GlobalString(HGLOBAL h) {
    if (h == nullptr) return "(null)";
    const char *p = static_cast<const char *>(::GlobalLock(h));
    std::string s(p, strnlen(p, ::GlobalSize(h)));
    ::GlobalUnlock(h);
    return s;
}

}  // namespace clsoletest

namespace {

// Follows one data source through a data object without the clipboard: what is offered, how each
// kind of format is delivered, and who holds the references.
TEST(OleDataTransfer, DataSourceOffersCachedAndRenderedFormats) {
    ASSERT_TRUE(OleReady());
    CCountingSource::cfPrivate = static_cast<CLIPFORMAT>(::RegisterClipboardFormatA("Norva Test Private"));
    CCountingSource::cfStream = static_cast<CLIPFORMAT>(::RegisterClipboardFormatA("Norva Test Stream"));
    auto *source = new CCountingSource;
    // The block passes to the source here, so the test does not free it.
    source->CacheGlobalData(CF_TEXT, GlobalText("cached text"));
    source->DelayRenderData(CCountingSource::cfPrivate);
    source->DelayRenderFileData(CCountingSource::cfStream);
    // The same format cached again replaces the first.
    source->CacheGlobalData(CF_TEXT, GlobalText("class library text"));
    // Text was cached twice but counts once, which with the private format and the stream format
    // makes 3.
    EXPECT_EQ(source->GetFormatCount(), 3);

    COleDataObject data;
    // GetDataObject(TRUE) adds a reference, and the second TRUE makes the data object give it back
    // in Release. The test still holds the reference from creation.
    data.Attach(source->GetDataObject(TRUE), TRUE);
    EXPECT_TRUE(data.IsDataAvailable(CF_TEXT));
    EXPECT_TRUE(data.IsDataAvailable(CCountingSource::cfPrivate));
    EXPECT_FALSE(data.IsDataAvailable(CF_BITMAP));
    FORMATETC iconAspect = {CF_TEXT, nullptr, DVASPECT_ICON, -1, TYMED_HGLOBAL};
    // A format is matched by its aspect as well as its number, so text offered as content is not
    // available as an icon.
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
    // Byte 10 of the pattern is 10 * 5 + 2 = 52.
    EXPECT_EQ(static_cast<BYTE *>(::GlobalLock(hPrivate))[10], 52);
    ::GlobalUnlock(hPrivate);
    ::GlobalFree(hPrivate);
    // A stream format read as a file, and as global memory.
    CFile *pFile = data.GetFileData(CCountingSource::cfStream);
    ASSERT_NE(pFile, nullptr);
    // The file may be positioned behind the data just written to it, so it is rewound before
    // reading.
    pFile->SeekToBegin();
    char buf[16] = "";
    EXPECT_EQ(pFile->Read(buf, sizeof buf), 8u);
    EXPECT_EQ(std::string(buf, 8), "streamed");
    delete pFile;
    HGLOBAL hStream = data.GetGlobalData(CCountingSource::cfStream);
    ASSERT_NE(hStream, nullptr);
    // The block may be larger than the eight bytes written and they carry no zero, so only the
    // first eight are compared.
    EXPECT_EQ(GlobalString(hStream).substr(0, 8), "streamed");
    ::GlobalFree(hStream);
    // One rendering for the private format and two for the stream format, read once as a file and
    // once as memory. Cached text and the availability questions add none.
    EXPECT_EQ(source->renders, 3);
    // The formats in order.
    std::vector<CLIPFORMAT> formats;
    data.BeginEnumFormats();
    FORMATETC fe;
    while (data.GetNextFormat(&fe)) formats.push_back(fe.cfFormat);
    // The order is that of the first offer: text keeps its first place although it was cached
    // again later.
    EXPECT_EQ(formats,
              (std::vector<CLIPFORMAT>{CF_TEXT, CCountingSource::cfPrivate, CCountingSource::cfStream}));
    // The data object's references are the data source's.
    data.Release();
    EXPECT_EQ(g_sourcesAlive, 1);
    source->InternalRelease();
    EXPECT_EQ(g_sourcesAlive, 0);
}

// Puts a source on the clipboard and lets another process read it. The test does not release the
// source itself, so the clipboard's reference must be the last one, and emptying the clipboard has
// to destroy the object.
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
    // A logged format starts with its name and a bar. The comparison covers 19 characters, 18 for
    // the name and one for the bar, so a longer name with the same beginning does not match.
    bool hasPrivate = false;
    for (const auto &f : formats)
        if (f.compare(0, 19, "Norva Test Private|") == 0) hasPrivate = true;
    EXPECT_TRUE(hasPrivate);
    // Emptying the clipboard lets the data source go.
    ASSERT_EQ(::OleSetClipboard(nullptr), S_OK);
    // Messages left by the clipboard change are handled before the instances are counted.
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
    // This is the only format offered and no bytes exist for it yet, so the other process can only
    // get them by having this one render them.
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
    // How often the other process asks is its own affair, so only a minimum is checked.
    EXPECT_GE(source->renders, 1);
    ASSERT_EQ(::OleSetClipboard(nullptr), S_OK);
    PumpAll();
    EXPECT_EQ(g_sourcesAlive, 0);
}

// The reverse direction: the container program fills the clipboard and ends, and a data object
// here reads what it left behind.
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
    // Read gives at most the 64 bytes asked for, so the check also holds when the memory behind
    // the file was rounded up.
    EXPECT_EQ(pFile->Read(bytes, sizeof bytes), 64u);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(bytes[i], static_cast<BYTE>(i * 3 + 1)) << i;
    delete pFile;
    // Registering a name only gives it a number. A format nobody put on the clipboard must still
    // be reported as missing.
    EXPECT_FALSE(data.IsDataAvailable(static_cast<CLIPFORMAT>(::RegisterClipboardFormatA("Norva Nothing"))));
}

// ==== In this process: drop targets ====================================================================

class CRecordingTarget : public COleDropTarget {
public:
    // Each override appends its name to events, so a test can check the order of the calls as well
    // as their arguments. The returned effect is what the window would like, before it is narrowed
    // to what the source allows.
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
        // GetGlobalData returns a copy that belongs to the receiver, so it is freed once the text
        // has been taken out.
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
    // The link effect is there to be removed: the test's source allows copy and move, so copy is
    // the only effect both sides share.
    DROPEFFECT answer = DROPEFFECT_COPY | DROPEFFECT_LINK;
    DROPEFFECT dropped = DROPEFFECT_NONE;
    std::string droppedText;
};

// Calls the registered IDropTarget directly, as OLE would during a drag, so no mouse is needed. It
// covers an accepted drop, a refused drop and a target that is called after it was revoked.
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
    // The pointer obtained just before holds its own reference, so the source lives until pData is
    // released at the end.
    source->InternalRelease();
    IDropTarget *pTarget = target.GetDropTarget();
    ASSERT_NE(pTarget, nullptr);
    // IDropTarget takes screen coordinates while the overrides expect client ones. The borderless
    // popup stands at (100, 120), so (10, 20) becomes (110, 140) here and must come back as (10,
    // 20).
    POINT client = {10, 20};
    ::ClientToScreen(wnd.m_hWnd, &client);
    POINTL pt = {client.x, client.y};
    // The effect goes both ways: the allowed effects go in and the chosen one comes out. It has to
    // be set again before each call, or the next would only be allowed what the last one chose.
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
    // The second "over" comes from Drop, which asks the window once more before it lets OnDrop
    // run.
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
    // The window must still exist when its registration is taken back, so this comes before
    // DestroyWindow.
    second.Revoke();
    pData->Release();
    wnd.DestroyWindow();
}

}  // namespace
