/* The inplace and open commands. */
#include "tools/testcontainer/testcontainerprivate.h"

#include <algorithm>

using namespace tc;

namespace {

// A new object in a scratch storage of its own (gone when released), made by a new
// server process, with the container's names and this site as its advise sink.
struct ScratchObject {
    IStorage *stg = nullptr;
    IOleObject *obj = nullptr;
    DWORD pid = 0, conn = 0;
};

ScratchObject CreateScratchObject(const CLSID &clsid, const std::string &server, Site *site) {
    ScratchObject o;
    Check(StgCreateDocfile(
              nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE, 0, &o.stg),
          "stgcreate");
    site->storage = o.stg;
    std::set<DWORD> before = ProcessesNamed(server);
    FORMATETC fe = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    Check(OleCreate(clsid, IID_IOleObject, OLERENDER_FORMAT, &fe, site, o.stg, reinterpret_cast<void **>(&o.obj)),
          "create");
    site->object = o.obj;
    o.pid = NewProcess(before, server);
    Log("server.started=%d", o.pid ? 1 : 0);
    o.obj->SetHostNames(L"Test Container", L"Object1");
    OleSetContainedObject(o.obj, TRUE);
    o.obj->Advise(static_cast<IAdviseSink *>(site), &o.conn);
    return o;
}

// Whether the file that watch= names exists now, and its size; it is moved aside so
// that the next look sees only what was written since.
void WatchFile(const std::string &name) {
    const std::string path = Arg("watch");
    if (path.empty()) return;
    WIN32_FILE_ATTRIBUTE_DATA data;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data)) {
        Log("%s=0 0", name.c_str());
        return;
    }
    Log("%s=1 %lu", name.c_str(), data.nFileSizeLow);
    MoveFileExA(path.c_str(), (path + name.substr(name.find('.'))).c_str(), MOVEFILE_REPLACE_EXISTING);
}

// Every window under the root (with its process, place and visibility) and the server's
// own top-level windows: what the logged trees show.
std::vector<LONG_PTR> TreeState(HWND root, DWORD pid) {
    struct Walk {
        std::vector<HWND> windows;
        static BOOL CALLBACK Add(HWND h, LPARAM lp) {
            reinterpret_cast<Walk *>(lp)->windows.push_back(h);
            return TRUE;
        }
    } walk;
    if (root != nullptr) {
        walk.windows.push_back(root);
        EnumChildWindows(root, Walk::Add, reinterpret_cast<LPARAM>(&walk));
    }
    if (pid != 0) {
        PidWindows own = {pid, {}};
        EnumWindows(CollectPid, reinterpret_cast<LPARAM>(&own));
        walk.windows.insert(walk.windows.end(), own.found.begin(), own.found.end());
    }
    std::vector<LONG_PTR> state;
    for (HWND h : walk.windows) {
        RECT r = {0, 0, 0, 0};
        GetWindowRect(h, &r);
        DWORD owner = 0;
        GetWindowThreadProcessId(h, &owner);
        state.insert(state.end(), {reinterpret_cast<LONG_PTR>(h), static_cast<LONG_PTR>(owner),
                                   IsWindowVisible(h) ? 1 : 0, r.left, r.top, r.right, r.bottom});
    }
    return state;
}

// A window the server shows, under the root or at the top (one its user-interface thread
// serves; its hidden windows may belong to threads with no message loop), else any.
HWND ServerWindow(HWND root, DWORD pid) {
    PidWindows own = {pid, {}};
    if (root != nullptr) EnumChildWindows(root, CollectPid, reinterpret_cast<LPARAM>(&own));
    EnumWindows(CollectPid, reinterpret_cast<LPARAM>(&own));
    for (HWND h : own.found)
        if (IsWindowVisible(h)) return h;
    return own.found.empty() ? nullptr : own.found.front();
}

// Waits, for at most `ms`, until the windows the server shows have settled: `ready`
// holds, and twice in a row this thread's queue is empty, the server's thread has come
// back to its message loop (a message sent to it returned) and the tree has not changed.
template <class Pred>
void Settle(HWND root, DWORD pid, DWORD ms, Pred ready) {
    const DWORD start = GetTickCount();
    std::vector<LONG_PTR> last;
    int still = 0;
    while (still < 2 && GetTickCount() - start < ms) {
        PumpFor(20);
        bool answered = true;
        if (pid != 0) {
            HWND server = ServerWindow(root, pid);
            DWORD_PTR result = 0;
            answered = server != nullptr &&
                       SendMessageTimeoutA(server, WM_NULL, 0, 0, SMTO_NORMAL, 2000, &result) != 0;
        }
        PumpFor(0);
        std::vector<LONG_PTR> now = TreeState(root, pid);
        still = answered && ready() && now == last ? still + 1 : 0;
        last = std::move(now);
    }
}

void Settle(HWND root, DWORD pid, DWORD ms) {
    Settle(root, pid, ms, [] { return true; });
}

// Whether the server has a visible window under the root.
bool ServerChildShown(HWND root, DWORD pid) {
    PidWindows own = {pid, {}};
    EnumChildWindows(root, CollectPid, reinterpret_cast<LPARAM>(&own));
    for (HWND h : own.found)
        if (IsWindowVisible(h)) return true;
    return false;
}

}  // namespace

namespace tc {

void RunInPlace() {
    CLSID clsid;
    Check(CLSIDFromString(Wide(Arg("clsid")).c_str(), &clsid), "clsid");
    std::string server = Arg("server", "oletestserver.exe");

    Frame *frame = new Frame;
    frame->hwnd = MakeWindow("TCFrame", FrameProc, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, 0, 0, 640, 480,
                             nullptr, "Test Container");
    frame->filePopup = CreatePopupMenu();
    AppendMenuA(frame->filePopup, MF_STRING, 100, "&Close");
    frame->ownMenu = CreateMenu();
    AppendMenuA(frame->ownMenu, MF_POPUP, reinterpret_cast<UINT_PTR>(frame->filePopup), "&File");
    // The popup is shared with the in-place menu; the frame's own bar gets it back.
    ::SetMenu(frame->hwnd, frame->ownMenu);
    Site *site = new Site;
    site->frame = frame;
    frame->site = site;
    site->hwnd = MakeWindow("TCSite", SiteProc, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 40,
                            60, 480, 320, frame->hwnd, "Site");
    site->pos = {20, 20, 260, 220};
    SIZEL extent = {0, 0};
    const int zoom = atoi(Arg("zoom", "100").c_str());
    if (sscanf(Arg("extent").c_str(), "%ldx%ld", &extent.cx, &extent.cy) == 2) {
        // The container shows the object at its zoom: the extent in screen pixels, scaled.
        HDC screen = GetDC(nullptr);
        const int dpiX = GetDeviceCaps(screen, LOGPIXELSX), dpiY = GetDeviceCaps(screen, LOGPIXELSY);
        ReleaseDC(nullptr, screen);
        Log("dpi=%d %d", dpiX, dpiY);
        site->pos.right = site->pos.left + MulDiv(MulDiv(extent.cx, dpiX, 2540), zoom, 100);
        site->pos.bottom = site->pos.top + MulDiv(MulDiv(extent.cy, dpiY, 2540), zoom, 100);
    }
    ShowWindow(frame->hwnd, SW_SHOW);
    UpdateWindow(frame->hwnd);
    SetForegroundWindow(frame->hwnd);
    Settle(frame->hwnd, 0, 2000);
    LogWindowTree("before", frame->hwnd);

    ScratchObject scratch = CreateScratchObject(clsid, server, site);
    IStorage *stg = scratch.stg;
    IOleObject *obj = scratch.obj;
    DWORD pid = scratch.pid, conn = scratch.conn;

    if (extent.cx > 0) {
        HRESULT hrExtent = obj->SetExtent(DVASPECT_CONTENT, &extent);
        Log("setextent.hr=0x%08lX", hrExtent);
        Log("inplace.pos=%ld %ld %ld %ld", site->pos.left, site->pos.top, site->pos.right, site->pos.bottom);
    }

    Log("phase=activate");
    const LONG verb = atol(Arg("verb", "0").c_str());
    const LONG answered = WizardsAnswered();
    HRESULT hr = obj->DoVerb(verb, nullptr, site, 0, site->hwnd, &site->pos);
    Log("activate.hr=0x%08lX", hr);
    AwaitWizardAfterVerb("activate", answered, hr);
    // Activated in place, the server's windows show in the site, unless the activation
    // ended (the server deactivated itself).
    const bool activated = SUCCEEDED(hr);
    Settle(frame->hwnd, pid, 10000, [&] {
        return !activated || site->inPlaceDeactivations != 0 || ServerChildShown(site->hwnd, pid);
    });
    Log("phase=active");
    LogWindowTree("active", frame->hwnd);
    ScreenShot(frame->hwnd, "inplace_screen");

    if (frame->active) {
        HWND h = nullptr;
        frame->active->GetWindow(&h);
        Log("activeobject.window=%s", h ? Printable(ClassOf(h)).c_str() : "(none)");
        hr = frame->active->QueryInterface(IID_IOleInPlaceObject, reinterpret_cast<void **>(&site->ipObject));
        Log("ipobject.qi.hr=0x%08lX", hr);
    }
    HWND focus = GetFocus();
    Log("focus.owner=%s", focus ? Owner(focus) : "none");

    if (site->ipObject) {
        Log("phase=move");
        RECT pos = {30, 40, 330, 290};
        sscanf(Arg("move").c_str(), "%ld,%ld,%ld,%ld", &pos.left, &pos.top, &pos.right, &pos.bottom);
        RECT clip;
        GetClientRect(site->hwnd, &clip);
        site->pos = pos;
        hr = site->ipObject->SetObjectRects(&pos, &clip);
        Log("setobjectrects.hr=0x%08lX", hr);
        Settle(frame->hwnd, pid, 5000);
        LogWindowTree("moved", frame->hwnd);
        LogExtent(obj, "inplace.extent");
        if (Arg("emptymove") == "1") {
            RECT empty = {pos.left, pos.top, pos.left, pos.top};
            hr = site->ipObject->SetObjectRects(&empty, &clip);
            Log("setobjectrects.empty.hr=0x%08lX", hr);
            Settle(frame->hwnd, pid, 5000);
            LogExtent(obj, "inplace.extent.empty");
            site->ipObject->SetObjectRects(&pos, &clip);
            Settle(frame->hwnd, pid, 5000);
            LogExtent(obj, "inplace.extent.restored");
        }
        if (Arg("getdata") == "1") {
            // The cache answers first with what it was sent last; without it the
            // running object draws anew.
            IOleCache2 *cache = nullptr;
            hr = obj->QueryInterface(IID_IOleCache2, reinterpret_cast<void **>(&cache));
            if (SUCCEEDED(hr)) {
                hr = cache->DiscardCache(DISCARDCACHE_NOSAVE);
                cache->Release();
            }
            Log("discardcache.hr=0x%08lX", hr);
            DataDraw(obj, "inplace_getdata", pos.right - pos.left, pos.bottom - pos.top);
        }

        const int saves = atoi(Arg("saves", "0").c_str());
        WatchFile("watch.0");
        for (int i = 1; i <= saves; ++i) {
            Log("phase=save%d", i);
            IPersistStorage *ps = nullptr;
            hr = obj->QueryInterface(IID_IPersistStorage, reinterpret_cast<void **>(&ps));
            if (SUCCEEDED(hr)) {
                hr = OleSave(ps, stg, TRUE);
                ps->SaveCompleted(nullptr);
                ps->Release();
            }
            Log("save.%d.hr=0x%08lX", i, hr);
            Settle(frame->hwnd, pid, 5000);
            WatchFile("watch." + std::to_string(i));
        }

        Log("phase=uideactivate");
        hr = site->ipObject->UIDeactivate();
        Log("uideactivate.hr=0x%08lX", hr);
        Settle(frame->hwnd, pid, 5000);
        WatchFile("watch.uideactivate");
        LogWindowTree("uideactivated", frame->hwnd);
        Log("phase=inplacedeactivate");
        hr = site->ipObject->InPlaceDeactivate();
        Log("inplacedeactivate.hr=0x%08lX", hr);
        Settle(frame->hwnd, pid, 5000);
        site->ipObject->Release();
        site->ipObject = nullptr;
    }
    Log("phase=deactivated");
    LogWindowTree("after", frame->hwnd);
    Log("after.border=%ld %ld %ld %ld", frame->border.left, frame->border.top, frame->border.right,
        frame->border.bottom);
    Log("after.menu=%s", GetMenu(frame->hwnd) == frame->ownMenu ? "own" : "other");
    if (frame->active) {
        frame->active->Release();
        frame->active = nullptr;
    }
    Log("phase=close");
    CloseAndRelease(obj, conn, OLECLOSE_NOSAVE, "inplace");
    site->object = nullptr;
    stg->Release();
    WaitServerEnd(pid, "server");
    DestroyWindow(frame->hwnd);
    site->Release();
    frame->Release();
}

void RunOpen() {
    CLSID clsid;
    Check(CLSIDFromString(Wide(Arg("clsid")).c_str(), &clsid), "clsid");
    std::string server = Arg("server", "oletestserver.exe");
    Site *site = new Site;
    ScratchObject scratch = CreateScratchObject(clsid, server, site);
    IStorage *stg = scratch.stg;
    IOleObject *obj = scratch.obj;
    DWORD pid = scratch.pid, conn = scratch.conn;

    Log("phase=open");
    const LONG answered = WizardsAnswered();
    HRESULT hr = obj->DoVerb(OLEIVERB_OPEN, nullptr, site, 0, nullptr, nullptr);
    Log("verb.open.hr=0x%08lX", hr);
    AwaitWizardAfterVerb("verb.open", answered, hr);
    // Opened, the server shows a window of its own.
    const bool opened = SUCCEEDED(hr);
    Settle(nullptr, pid, 10000, [&] {
        PidWindows own = {pid, {}};
        EnumWindows(CollectPid, reinterpret_cast<LPARAM>(&own));
        return !opened || std::any_of(own.found.begin(), own.found.end(), [](HWND h) { return IsWindowVisible(h) != 0; });
    });
    PidWindows windows = {pid, {}};
    EnumWindows(CollectPid, reinterpret_cast<LPARAM>(&windows));
    int shown = 0;
    for (HWND h : windows.found) {
        if (!IsWindowVisible(h)) continue;
        const std::string name = "open.window" + std::to_string(shown);
        LogTree(name, h, h, 0);
        ScreenShot(h, "open_screen" + std::to_string(shown));
        ++shown;
    }
    Log("open.visible=%d", shown);
    if (!Arg("menuwalk").empty()) WalkServerMenus(pid, site);

    Log("phase=close");
    CloseAndRelease(obj, conn, OLECLOSE_NOSAVE, "open");
    site->object = nullptr;
    stg->Release();
    WaitServerEnd(pid, "server");
    site->Release();
}

}  // namespace tc
