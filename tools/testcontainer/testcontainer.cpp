/* testcontainer: an OLE 2 container for testing embedding servers from the outside.
 *
 *     testcontainer <command> key=value ...
 *
 * It uses the system's OLE interfaces only, so that what it sees of a server is what
 * any container would see. It writes a log of key=value lines (log=, default
 * "<command>.log" in the working folder), one per event in the order they happened,
 * and bitmaps (BMP) of what it drew into the working folder. It always ends with the
 * line "end=ok" or "end=failed <step>"; the exit code is 0 or 1 accordingly.
 *
 * Commands:
 *   embed    clsid={...} server=<exe name> file=<compound file> [native=<stream name>]
 *            [recolor=<verb number>]
 *       Creates an embedded object of the class in sub-storage "Object1" of a new
 *       compound file with a cached metafile presentation, reports its class, user
 *       types, verbs, misc status and extent, shows and hides it, draws it through
 *       IViewObject::Draw and through IDataObject::GetData, runs the recolour verb, saves
 *       and closes it and waits for the server process to end; then reads the storage
 *       back (elements, native stream, presentation stream played by this program),
 *       loads the object without running it and draws the cache, runs it, draws and
 *       asks for its text, and closes it again.
 *   inplace  clsid={...} server=<exe name> [getdata=1] [verb=<number>]
 *            [extent=<cx>x<cy> zoom=<percent>] [move=<l>,<t>,<r>,<b>] [emptymove=1]
 *            [saves=<n>] [watch=<file>]
 *       Creates a new object in memory and activates it in place in a frame and site
 *       window of this program, logging every call of the in-place protocol that
 *       reaches the site and the frame, the window tree and a screenshot; moves the
 *       object, deactivates it and closes it. With getdata=1 it also discards the
 *       object's cache and asks the object for its metafile picture while it is in
 *       place, after the move (inplace_getdata, drawn into a bitmap of the moved
 *       rectangle's size). verb is the activating verb (default the primary one).
 *       With extent and zoom the object gets that extent first and is shown at the zoom:
 *       its rectangle is the extent in the screen's pixels times percent / 100 (dpi and
 *       inplace.pos logged). move is the moved rectangle (default 30,40,330,290);
 *       emptymove=1 then gives the object an empty rectangle (inplace.extent.empty) and
 *       the moved one again (inplace.extent.restored). saves=n saves the object n
 *       times into its storage while it is active. With watch=<file> it logs whether
 *       that file exists (watch.<i>=<exists> <size>) before the saves (watch.0), after
 *       each save and after the user interface goes (watch.uideactivate), and moves it
 *       aside to <file>.<i> each time.
 *   open     clsid={...} server=<exe name>
 *       Creates a new object in memory and opens it in the server's own window
 *       (OLEIVERB_OPEN): logs the window tree of every visible top-level window of the
 *       server (open.window<i>) and takes a screenshot of each (open_screen<i>), then
 *       closes the object.
 *   map      clsid={...} server=<exe name> file=<compound file> [width=600 height=500]
 *            [extent=6000x5000] [timeout=<seconds>]
 *       A container's whole road with one object: creates it in a scratch storage with a
 *       cached metafile presentation, sets its extent, shows it (the object's first show)
 *       and hides it, then draws it through IViewObject::Draw (draw_first) and through
 *       IDataObject::GetData (getdata_first, its metafile also kept as getdata_first.wmf)
 *       into bitmaps of width x height. Saves it "as" the compound file (the old
 *       sub-storage copied into "Object1" first, then OleSave into it), closes it and
 *       waits for the server to end; reads the file
 *       back (elements, native stream size, presentation stream played by this
 *       program: pres), loads the object and draws its cache (draw_loaded), runs it,
 *       shows it again and draws what the server draws now (getdata_running), and
 *       closes it. Each pair that should be alike is logged as
 *       same.<a>.<b>=<number of differing pixels>. A step that does not come back
 *       within the timeout (default 150 s) ends the run with "end=failed hung <step>".
 *       With draw=<l>,<t>,<r>,<b>;... (thousandths of the view's client area) the user
 *       draws while the object is shown: in the server's own window the map view (the
 *       window with id 0xE900) is repainted, then each rectangle is dragged with the
 *       server's rectangle tool (tool=<command>, default 33047) through mouse messages
 *       sent to the view; logged are the view's client size (drawview.client), each
 *       rectangle in client pixels (drawn=<l> <t> <r> <b>), the view's resolution
 *       (drawview.dpi) and a screenshot of the server's window (draw_screen); then the
 *       container updates the object (IOleObject::Update, draw.update.hr).
 *   clipput  Puts text and a private format on the OLE clipboard and flushes it.
 *   clipget  Reads the OLE clipboard: its formats, its text and the private format.
 *   clipraw  format=<registered name>
 *       Reads the clipboard with the window system's calls only (no OLE): the names
 *       of the formats on it (clipraw.format), then whether the named format is there
 *       (clipraw.available), the kind of its handle (clipraw.global=1 for a global
 *       memory block), its size, its first 16-bit word (clipraw.count) and its bytes
 *       (clipraw.hex).
 */
#include <windows.h>
#include <ole2.h>
#include <tlhelp32.h>

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

FILE *g_log = nullptr;
DWORD g_myPid = 0;

// One write per line: the wizard's user logs from its own thread.
void Log(const char *fmt, ...) {
    if (!g_log) return;
    char line[8192];
    va_list ap;
    va_start(ap, fmt);
    vsnprintf(line, sizeof line, fmt, ap);
    va_end(ap);
    fprintf(g_log, "%s\n", line);
    fflush(g_log);
}

std::string Narrow(LPCOLESTR w) {
    if (!w) return "(null)";
    int n = WideCharToMultiByte(CP_ACP, 0, w, -1, nullptr, 0, nullptr, nullptr);
    std::string s(n > 0 ? n - 1 : 0, '\0');
    if (n > 1) WideCharToMultiByte(CP_ACP, 0, w, -1, &s[0], n, nullptr, nullptr);
    return s;
}

// Control characters (the "\2" of presentation stream names) as \xNN.
std::string Printable(const std::string &s) {
    std::string out;
    for (unsigned char c : s) {
        if (c < 0x20 || c == '|' || c >= 0x7F) {
            char buf[8];
            snprintf(buf, sizeof buf, "\\x%02X", c);
            out += buf;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string Hex(const std::vector<BYTE> &bytes) {
    std::string s;
    char buf[4];
    for (BYTE b : bytes) {
        snprintf(buf, sizeof buf, "%02X", b);
        s += buf;
    }
    return s;
}

void PumpFor(DWORD ms) {
    DWORD start = GetTickCount();
    for (;;) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= ms) break;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, ms - elapsed, QS_ALLINPUT);
    }
}

// Pumps until the predicate holds or the time is up; true when it held.
template <class Pred>
bool PumpUntil(DWORD ms, Pred pred) {
    DWORD start = GetTickCount();
    while (!pred()) {
        if (GetTickCount() - start >= ms) return false;
        PumpFor(20);
    }
    return true;
}

// Server processes ------------------------------------------------------------------------

std::set<DWORD> ProcessesNamed(const std::string &exe) {
    std::set<DWORD> pids;
    HANDLE snap = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snap == INVALID_HANDLE_VALUE) return pids;
    PROCESSENTRY32 pe = {};
    pe.dwSize = sizeof pe;
    for (BOOL ok = Process32First(snap, &pe); ok; ok = Process32Next(snap, &pe)) {
        const char *base = strrchr(pe.szExeFile, '\\');
        base = base ? base + 1 : pe.szExeFile;
        if (lstrcmpiA(base, exe.c_str()) == 0) pids.insert(pe.th32ProcessID);
    }
    CloseHandle(snap);
    return pids;
}

DWORD NewProcess(const std::set<DWORD> &before, const std::string &exe) {
    for (DWORD pid : ProcessesNamed(exe))
        if (!before.count(pid)) return pid;
    return 0;
}

// Waits (pumping messages) for the process to end; returns the milliseconds it took or
// -1 when it was still running after timeoutMs.
long WaitProcessGone(DWORD pid, DWORD timeoutMs) {
    HANDLE h = OpenProcess(SYNCHRONIZE, FALSE, pid);
    if (!h) return 0;  // already gone
    DWORD start = GetTickCount();
    long result = -1;
    for (;;) {
        DWORD elapsed = GetTickCount() - start;
        if (elapsed >= timeoutMs) break;
        DWORD r = MsgWaitForMultipleObjects(1, &h, FALSE, timeoutMs - elapsed, QS_ALLINPUT);
        if (r == WAIT_OBJECT_0) {
            result = static_cast<long>(GetTickCount() - start);
            break;
        }
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&msg);
            DispatchMessageA(&msg);
        }
    }
    CloseHandle(h);
    return result;
}

// Drawing surfaces -----------------------------------------------------------------------

struct Surface {
    HDC dc = nullptr;
    HBITMAP bmp = nullptr;
    HGDIOBJ old = nullptr;
    uint32_t *bits = nullptr;
    int w, h;

    Surface(int width, int height) : w(width), h(height) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = w;
        bi.bmiHeader.biHeight = -h;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void *p = nullptr;
        dc = CreateCompatibleDC(nullptr);
        bmp = CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint32_t *>(p);
        old = SelectObject(dc, bmp);
        RECT r = {0, 0, w, h};
        FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    ~Surface() {
        SelectObject(dc, old);
        DeleteObject(bmp);
        DeleteDC(dc);
    }
    Surface(const Surface &) = delete;
    Surface &operator=(const Surface &) = delete;

    // 0xRRGGBB
    uint32_t Pixel(int x, int y) const {
        GdiFlush();
        return bits[y * w + x] & 0xFFFFFF;
    }

    bool Save(const std::string &path) const {
        GdiFlush();
        int stride = (w * 3 + 3) & ~3;
        BITMAPFILEHEADER fh = {};
        BITMAPINFOHEADER ih = {};
        ih.biSize = sizeof ih;
        ih.biWidth = w;
        ih.biHeight = h;
        ih.biPlanes = 1;
        ih.biBitCount = 24;
        ih.biSizeImage = stride * h;
        fh.bfType = 0x4D42;
        fh.bfOffBits = sizeof fh + sizeof ih;
        fh.bfSize = fh.bfOffBits + ih.biSizeImage;
        FILE *f = fopen(path.c_str(), "wb");
        if (!f) return false;
        fwrite(&fh, sizeof fh, 1, f);
        fwrite(&ih, sizeof ih, 1, f);
        std::vector<BYTE> row(stride);
        for (int y = h - 1; y >= 0; --y) {
            for (int x = 0; x < w; ++x) {
                uint32_t v = bits[y * w + x];
                row[x * 3 + 0] = v & 0xFF;
                row[x * 3 + 1] = (v >> 8) & 0xFF;
                row[x * 3 + 2] = (v >> 16) & 0xFF;
            }
            fwrite(row.data(), 1, stride, f);
        }
        return fclose(f) == 0;
    }

    // Writes the bitmap and a 3 x 3 grid of samples (cell centres) to the log.
    void Report(const std::string &name) const {
        std::string path = name + ".bmp";
        Log("%s.bmp=%s", name.c_str(), Save(path) ? path.c_str() : "(not written)");
        std::string samples;
        for (int j = 0; j < 3; ++j)
            for (int i = 0; i < 3; ++i) {
                char buf[16];
                snprintf(buf, sizeof buf, "%s%06X", samples.empty() ? "" : ",",
                         Pixel(w * (2 * i + 1) / 6, h * (2 * j + 1) / 6));
                samples += buf;
            }
        Log("%s.samples=%s", name.c_str(), samples.c_str());
    }
};

const int kDrawW = 240, kDrawH = 200;

// Plays a Windows metafile of the given HIMETRIC extent into the whole surface, as a
// container plays a metafile picture: anisotropic mapping, viewport on the rectangle.
bool PlayMetafileInto(Surface &s, HMETAFILE hmf, int mm, int xExt, int yExt) {
    int saved = SaveDC(s.dc);
    SetMapMode(s.dc, mm == MM_ISOTROPIC ? MM_ISOTROPIC : MM_ANISOTROPIC);
    SetWindowOrgEx(s.dc, 0, 0, nullptr);
    SetWindowExtEx(s.dc, xExt > 0 ? xExt : s.w, yExt > 0 ? yExt : s.h, nullptr);
    SetViewportOrgEx(s.dc, 0, 0, nullptr);
    SetViewportExtEx(s.dc, s.w, s.h, nullptr);
    BOOL ok = PlayMetaFile(s.dc, hmf);
    RestoreDC(s.dc, saved);
    return ok != FALSE;
}

// COM objects of the container -------------------------------------------------------------

class Frame;

class Site final : public IOleClientSite, public IAdviseSink, public IOleInPlaceSite {
public:
    HWND hwnd = nullptr;
    Frame *frame = nullptr;
    IOleObject *object = nullptr;           // not owned
    IStorage *storage = nullptr;            // not owned
    IOleInPlaceObject *ipObject = nullptr;  // owned when set
    int viewChanges = 0, dataChanges = 0, closes = 0, saves = 0;
    bool logCalls = true;
    RECT pos = {0, 0, 0, 0};

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        if (riid == IID_IUnknown || riid == IID_IOleClientSite)
            *ppv = static_cast<IOleClientSite *>(this);
        else if (riid == IID_IAdviseSink)
            *ppv = static_cast<IAdviseSink *>(this);
        else if (riid == IID_IOleInPlaceSite || riid == IID_IOleWindow)
            *ppv = static_cast<IOleInPlaceSite *>(this);
        else {
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&ref_); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&ref_);
        if (n == 0) delete this;
        return n;
    }

    // IOleClientSite
    STDMETHODIMP SaveObject() override {
        Call("site.SaveObject");
        if (!object || !storage) return E_FAIL;
        IPersistStorage *ps = nullptr;
        HRESULT hr = object->QueryInterface(IID_IPersistStorage, reinterpret_cast<void **>(&ps));
        if (FAILED(hr)) return hr;
        hr = OleSave(ps, storage, TRUE);
        ps->SaveCompleted(nullptr);
        ps->Release();
        Log("site.SaveObject.hr=0x%08lX", hr);
        return hr;
    }
    STDMETHODIMP GetMoniker(DWORD, DWORD, IMoniker **ppmk) override {
        *ppmk = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP GetContainer(IOleContainer **ppContainer) override {
        *ppContainer = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP ShowObject() override {
        Call("site.ShowObject");
        return S_OK;
    }
    STDMETHODIMP OnShowWindow(BOOL fShow) override {
        Call(fShow ? "site.OnShowWindow 1" : "site.OnShowWindow 0");
        return S_OK;
    }
    STDMETHODIMP RequestNewObjectLayout() override { return E_NOTIMPL; }

    // IAdviseSink
    STDMETHODIMP_(void) OnDataChange(FORMATETC *, STGMEDIUM *) override { ++dataChanges; }
    STDMETHODIMP_(void) OnViewChange(DWORD, LONG) override { ++viewChanges; }
    STDMETHODIMP_(void) OnRename(IMoniker *) override { Call("sink.OnRename"); }
    STDMETHODIMP_(void) OnSave() override {
        ++saves;
        Call("sink.OnSave");
    }
    STDMETHODIMP_(void) OnClose() override {
        ++closes;
        Call("sink.OnClose");
    }

    // IOleWindow
    STDMETHODIMP GetWindow(HWND *phwnd) override {
        Call("site.GetWindow");
        *phwnd = hwnd;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }

    // IOleInPlaceSite
    STDMETHODIMP CanInPlaceActivate() override {
        Call("site.CanInPlaceActivate");
        return S_OK;
    }
    STDMETHODIMP OnInPlaceActivate() override {
        Call("site.OnInPlaceActivate");
        return S_OK;
    }
    STDMETHODIMP OnUIActivate() override {
        Call("site.OnUIActivate");
        return S_OK;
    }
    STDMETHODIMP GetWindowContext(IOleInPlaceFrame **ppFrame, IOleInPlaceUIWindow **ppDoc, LPRECT lprcPosRect,
                                  LPRECT lprcClipRect, LPOLEINPLACEFRAMEINFO lpFrameInfo) override;
    STDMETHODIMP Scroll(SIZE) override { return E_NOTIMPL; }
    STDMETHODIMP OnUIDeactivate(BOOL fUndoable) override;
    STDMETHODIMP OnInPlaceDeactivate() override {
        Call("site.OnInPlaceDeactivate");
        return S_OK;
    }
    STDMETHODIMP DiscardUndoState() override {
        Call("site.DiscardUndoState");
        return S_OK;
    }
    STDMETHODIMP DeactivateAndUndo() override {
        Call("site.DeactivateAndUndo");
        return S_OK;
    }
    STDMETHODIMP OnPosRectChange(LPCRECT r) override {
        char buf[96];
        snprintf(buf, sizeof buf, "site.OnPosRectChange %ld %ld %ld %ld", r->left, r->top, r->right,
                 r->bottom);
        Call(buf);
        pos = *r;
        return S_OK;
    }

    void Call(const char *what) {
        if (logCalls) Log("call=%s", what);
    }

private:
    LONG ref_ = 1;
};

class Frame final : public IOleInPlaceFrame {
public:
    HWND hwnd = nullptr;
    HMENU ownMenu = nullptr, filePopup = nullptr;
    IOleInPlaceActiveObject *active = nullptr;
    BORDERWIDTHS border = {0, 0, 0, 0};
    Site *site = nullptr;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        if (riid == IID_IUnknown || riid == IID_IOleWindow || riid == IID_IOleInPlaceUIWindow ||
            riid == IID_IOleInPlaceFrame) {
            *ppv = static_cast<IOleInPlaceFrame *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&ref_); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&ref_);
        if (n == 0) delete this;
        return n;
    }

    // IOleWindow
    STDMETHODIMP GetWindow(HWND *phwnd) override {
        Log("call=frame.GetWindow");
        *phwnd = hwnd;
        return S_OK;
    }
    STDMETHODIMP ContextSensitiveHelp(BOOL) override { return S_OK; }

    // IOleInPlaceUIWindow
    STDMETHODIMP GetBorder(LPRECT r) override {
        Log("call=frame.GetBorder");
        GetClientRect(hwnd, r);
        return S_OK;
    }
    STDMETHODIMP RequestBorderSpace(LPCBORDERWIDTHS w) override {
        if (w)
            Log("call=frame.RequestBorderSpace %ld %ld %ld %ld", w->left, w->top, w->right, w->bottom);
        else
            Log("call=frame.RequestBorderSpace null");
        return S_OK;
    }
    STDMETHODIMP SetBorderSpace(LPCBORDERWIDTHS w) override {
        if (w) {
            Log("call=frame.SetBorderSpace %ld %ld %ld %ld", w->left, w->top, w->right, w->bottom);
            border = *w;
        } else {
            Log("call=frame.SetBorderSpace null");
            border = {0, 0, 0, 0};
        }
        return S_OK;
    }
    STDMETHODIMP SetActiveObject(IOleInPlaceActiveObject *pActive, LPCOLESTR name) override {
        Log("call=frame.SetActiveObject %s %s", pActive ? "object" : "null", Printable(Narrow(name)).c_str());
        if (pActive) pActive->AddRef();
        if (active) active->Release();
        active = pActive;
        return S_OK;
    }

    // IOleInPlaceFrame
    STDMETHODIMP InsertMenus(HMENU hmenuShared, LPOLEMENUGROUPWIDTHS widths) override {
        BOOL ok = InsertMenuA(hmenuShared, 0, MF_BYPOSITION | MF_POPUP, reinterpret_cast<UINT_PTR>(filePopup),
                              "&File");
        Log("call=frame.InsertMenus %s", hmenuShared ? "menu" : "null");
        Log("frame.InsertMenus.inserted=%d error=%lu", ok ? 1 : 0, ok ? 0UL : GetLastError());
        widths->width[0] = ok ? 1 : 0;
        widths->width[2] = 0;
        widths->width[4] = 0;
        return S_OK;
    }
    STDMETHODIMP SetMenu(HMENU hmenuShared, HOLEMENU holemenu, HWND hwndActiveObject) override {
        Log("call=frame.SetMenu %s %s %s", hmenuShared ? "menu" : "null", holemenu ? "descriptor" : "null",
            hwndActiveObject ? "window" : "null");
        if (hmenuShared) {
            BOOL ok = ::SetMenu(hwnd, hmenuShared);
            Log("frame.SetMenu.set=%d error=%lu", ok ? 1 : 0, ok ? 0UL : GetLastError());
            if (!ok) ::SetMenu(hwnd, ownMenu);
            HRESULT hr = OleSetMenuDescriptor(holemenu, hwnd, hwndActiveObject, nullptr, nullptr);
            Log("frame.SetMenu.descriptor.hr=0x%08lX", hr);
        } else {
            ::SetMenu(hwnd, ownMenu);
            OleSetMenuDescriptor(nullptr, hwnd, nullptr, nullptr, nullptr);
        }
        return S_OK;
    }
    STDMETHODIMP RemoveMenus(HMENU hmenuShared) override {
        Log("call=frame.RemoveMenus");
        int n = GetMenuItemCount(hmenuShared);
        for (int i = n - 1; i >= 0; --i)
            if (GetSubMenu(hmenuShared, i) == filePopup) RemoveMenu(hmenuShared, i, MF_BYPOSITION);
        return S_OK;
    }
    STDMETHODIMP SetStatusText(LPCOLESTR text) override {
        Log("call=frame.SetStatusText %s", Printable(Narrow(text)).c_str());
        return S_OK;
    }
    STDMETHODIMP EnableModeless(BOOL f) override {
        Log("call=frame.EnableModeless %d", f ? 1 : 0);
        return S_OK;
    }
    STDMETHODIMP TranslateAccelerator(LPMSG, WORD) override { return S_FALSE; }

private:
    LONG ref_ = 1;
};

// The container takes its frame back: border space (it has no tools of its own to
// put back) and menu.
STDMETHODIMP Site::OnUIDeactivate(BOOL fUndoable) {
    Call(fUndoable ? "site.OnUIDeactivate 1" : "site.OnUIDeactivate 0");
    Log("site.OnUIDeactivate.border=%ld %ld %ld %ld", frame->border.left, frame->border.top,
        frame->border.right, frame->border.bottom);
    frame->border = {0, 0, 0, 0};
    ::SetMenu(frame->hwnd, frame->ownMenu);
    return S_OK;
}

STDMETHODIMP Site::GetWindowContext(IOleInPlaceFrame **ppFrame, IOleInPlaceUIWindow **ppDoc,
                                    LPRECT lprcPosRect, LPRECT lprcClipRect,
                                    LPOLEINPLACEFRAMEINFO lpFrameInfo) {
    Call("site.GetWindowContext");
    *ppFrame = frame;
    frame->AddRef();
    *ppDoc = nullptr;  // a single-document container: the frame is the only UI window
    *lprcPosRect = pos;
    GetClientRect(hwnd, lprcClipRect);
    lpFrameInfo->fMDIApp = FALSE;
    lpFrameInfo->hwndFrame = frame->hwnd;
    lpFrameInfo->haccel = nullptr;
    lpFrameInfo->cAccelEntries = 0;
    return S_OK;
}

// A data object of this program for the clipboard commands.
class TextData final : public IDataObject {
public:
    TextData(const std::string &text, CLIPFORMAT cfPrivate, const std::vector<BYTE> &priv)
        : text_(text), cfPrivate_(cfPrivate), priv_(priv) {}

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        if (riid == IID_IUnknown || riid == IID_IDataObject) {
            *ppv = static_cast<IDataObject *>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&ref_); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&ref_);
        if (n == 0) delete this;
        return n;
    }
    STDMETHODIMP GetData(FORMATETC *fe, STGMEDIUM *med) override {
        if (QueryGetData(fe) != S_OK) return DV_E_FORMATETC;
        const void *src = fe->cfFormat == CF_TEXT ? static_cast<const void *>(text_.c_str()) : priv_.data();
        SIZE_T n = fe->cfFormat == CF_TEXT ? text_.size() + 1 : priv_.size();
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
        if (!h) return E_OUTOFMEMORY;
        memcpy(GlobalLock(h), src, n);
        GlobalUnlock(h);
        med->tymed = TYMED_HGLOBAL;
        med->hGlobal = h;
        med->pUnkForRelease = nullptr;
        return S_OK;
    }
    STDMETHODIMP GetDataHere(FORMATETC *, STGMEDIUM *) override { return DV_E_FORMATETC; }
    STDMETHODIMP QueryGetData(FORMATETC *fe) override {
        if ((fe->cfFormat == CF_TEXT || fe->cfFormat == cfPrivate_) && (fe->tymed & TYMED_HGLOBAL) &&
            fe->dwAspect == DVASPECT_CONTENT)
            return S_OK;
        return DV_E_FORMATETC;
    }
    STDMETHODIMP GetCanonicalFormatEtc(FORMATETC *, FORMATETC *out) override {
        out->ptd = nullptr;
        return E_NOTIMPL;
    }
    STDMETHODIMP SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
    STDMETHODIMP EnumFormatEtc(DWORD dir, IEnumFORMATETC **ppenum) override {
        if (dir != DATADIR_GET) return E_NOTIMPL;
        FORMATETC fe[2] = {{CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL},
                           {cfPrivate_, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL}};
        return SHCreateStdEnumFmtEtcLocal(2, fe, ppenum);
    }
    STDMETHODIMP DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    STDMETHODIMP DUnadvise(DWORD) override { return OLE_E_ADVISENOTSUPPORTED; }
    STDMETHODIMP EnumDAdvise(IEnumSTATDATA **) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    // A format enumerator over a fixed list.
    class Enum final : public IEnumFORMATETC {
    public:
        Enum(const FORMATETC *fe, ULONG n, ULONG pos) : fe_(fe, fe + n), pos_(pos) {}
        STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
            if (riid == IID_IUnknown || riid == IID_IEnumFORMATETC) {
                *ppv = static_cast<IEnumFORMATETC *>(this);
                AddRef();
                return S_OK;
            }
            *ppv = nullptr;
            return E_NOINTERFACE;
        }
        STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&ref_); }
        STDMETHODIMP_(ULONG) Release() override {
            LONG n = InterlockedDecrement(&ref_);
            if (n == 0) delete this;
            return n;
        }
        STDMETHODIMP Next(ULONG celt, FORMATETC *out, ULONG *fetched) override {
            ULONG n = 0;
            while (n < celt && pos_ < fe_.size()) out[n++] = fe_[pos_++];
            if (fetched) *fetched = n;
            return n == celt ? S_OK : S_FALSE;
        }
        STDMETHODIMP Skip(ULONG celt) override {
            pos_ += celt;
            if (pos_ > fe_.size()) {
                pos_ = static_cast<ULONG>(fe_.size());
                return S_FALSE;
            }
            return S_OK;
        }
        STDMETHODIMP Reset() override {
            pos_ = 0;
            return S_OK;
        }
        STDMETHODIMP Clone(IEnumFORMATETC **pp) override {
            *pp = new Enum(fe_.data(), static_cast<ULONG>(fe_.size()), pos_);
            return S_OK;
        }

    private:
        std::vector<FORMATETC> fe_;
        ULONG pos_;
        LONG ref_ = 1;
    };
    static HRESULT SHCreateStdEnumFmtEtcLocal(ULONG n, const FORMATETC *fe, IEnumFORMATETC **pp) {
        *pp = new Enum(fe, n, 0);
        return S_OK;
    }

    LONG ref_ = 1;
    std::string text_;
    CLIPFORMAT cfPrivate_;
    std::vector<BYTE> priv_;
};

// Windows of the container -------------------------------------------------------------------

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_CLOSE) return 0;  // the run ends the window, not the user
    if (msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH br = CreateSolidBrush(RGB(0xC0, 0xC0, 0xC0));
        FillRect(reinterpret_cast<HDC>(wp), &r, br);
        DeleteObject(br);
        return 1;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

LRESULT CALLBACK SiteProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    if (msg == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(reinterpret_cast<HDC>(wp), &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
        return 1;
    }
    return DefWindowProcA(hwnd, msg, wp, lp);
}

std::string ClassOf(HWND h) {
    char buf[128] = "";
    GetClassNameA(h, buf, sizeof buf);
    return buf;
}

std::string TextOf(HWND h) {
    char buf[128] = "";
    GetWindowTextA(h, buf, sizeof buf);
    return buf;
}

const char *Owner(HWND h) {
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    return pid == g_myPid ? "container" : "server";
}

// One line per window: depth|owner process|class|text|id|visible|rect in the root's
// client coordinates (the root itself first, depth 0).
void LogTree(const std::string &name, HWND root, HWND h, int depth) {
    RECT r;
    GetWindowRect(h, &r);
    MapWindowPoints(nullptr, root, reinterpret_cast<POINT *>(&r), 2);
    Log("%s.window=%d|%s|%s|%s|%ld|%d|%ld,%ld,%ld,%ld", name.c_str(), depth, Owner(h),
        Printable(ClassOf(h)).c_str(), Printable(TextOf(h)).c_str(),
        static_cast<long>(GetWindowLongPtrA(h, GWLP_ID)), IsWindowVisible(h) ? 1 : 0, r.left, r.top, r.right,
        r.bottom);
    for (HWND c = GetWindow(h, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) LogTree(name, root, c, depth + 1);
}

struct OwnedPopups {
    HWND owner;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectOwned(HWND h, LPARAM lp) {
    auto *o = reinterpret_cast<OwnedPopups *>(lp);
    for (HWND w = GetWindow(h, GW_OWNER); w; w = GetWindow(w, GW_OWNER))
        if (w == o->owner || IsChild(o->owner, w)) {
            o->found.push_back(h);
            break;
        }
    return TRUE;
}

void LogWindowTree(const std::string &name, HWND root) {
    LogTree(name, root, root, 0);
    OwnedPopups o = {root, {}};
    EnumWindows(CollectOwned, reinterpret_cast<LPARAM>(&o));
    for (HWND h : o.found) LogTree(name + ".owned", root, h, 1);
}

// Server top-level windows: class|text|visible for every top-level window of the pid.
struct PidWindows {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectPid(HWND h, LPARAM lp) {
    auto *p = reinterpret_cast<PidWindows *>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid == p->pid) p->found.push_back(h);
    return TRUE;
}

void LogServerWindows(const std::string &name, DWORD pid) {
    PidWindows p = {pid, {}};
    EnumWindows(CollectPid, reinterpret_cast<LPARAM>(&p));
    int visible = 0;
    for (HWND h : p.found) {
        if (IsWindowVisible(h)) ++visible;
        Log("%s.toplevel=%s|%s|%d", name.c_str(), Printable(ClassOf(h)).c_str(), Printable(TextOf(h)).c_str(),
            IsWindowVisible(h) ? 1 : 0);
    }
    Log("%s.visible=%d", name.c_str(), visible);
}

// Steps of the commands ---------------------------------------------------------------------

std::map<std::string, std::string> g_args;

std::string Arg(const std::string &key, const std::string &def = "") {
    auto it = g_args.find(key);
    return it == g_args.end() ? def : it->second;
}

std::wstring Wide(const std::string &s) {
    int n = MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, nullptr, 0);
    std::wstring w(n > 0 ? n - 1 : 0, L'\0');
    if (n > 1) MultiByteToWideChar(CP_ACP, 0, s.c_str(), -1, &w[0], n);
    return w;
}

struct Failed {
    std::string step;
};

void Check(HRESULT hr, const char *step) {
    Log("%s.hr=0x%08lX", step, hr);
    if (FAILED(hr)) throw Failed{step};
}

void LogObjectFacts(IOleObject *obj) {
    CLSID user;
    if (SUCCEEDED(obj->GetUserClassID(&user))) {
        LPOLESTR s = nullptr;
        StringFromCLSID(user, &s);
        Log("userclsid=%s", Narrow(s).c_str());
        CoTaskMemFree(s);
    }
    const struct {
        DWORD form;
        const char *name;
    } forms[] = {
        {USERCLASSTYPE_FULL, "full"}, {USERCLASSTYPE_SHORT, "short"}, {USERCLASSTYPE_APPNAME, "app"}};
    for (auto &f : forms) {
        LPOLESTR s = nullptr;
        HRESULT hr = obj->GetUserType(f.form, &s);
        Log("usertype.%s=%s", f.name, SUCCEEDED(hr) ? Printable(Narrow(s)).c_str() : "(failed)");
        CoTaskMemFree(s);
    }
    IEnumOLEVERB *ev = nullptr;
    HRESULT hr = obj->EnumVerbs(&ev);
    Log("enumverbs.hr=0x%08lX", hr);
    if (SUCCEEDED(hr) && ev) {
        OLEVERB v;
        ULONG got = 0;
        while (ev->Next(1, &v, &got) == S_OK && got == 1) {
            Log("verb=%ld|%s|%lu|%lu", v.lVerb, Printable(Narrow(v.lpszVerbName)).c_str(), v.fuFlags,
                v.grfAttribs);
            CoTaskMemFree(v.lpszVerbName);
        }
        ev->Release();
    }
    DWORD misc = 0;
    hr = obj->GetMiscStatus(DVASPECT_CONTENT, &misc);
    Log("miscstatus=0x%08lX hr=0x%08lX", misc, hr);
}

void LogExtent(IOleObject *obj, const char *name) {
    SIZEL size = {0, 0};
    HRESULT hr = obj->GetExtent(DVASPECT_CONTENT, &size);
    Log("%s.hr=0x%08lX", name, hr);
    Log("%s=%ld %ld", name, size.cx, size.cy);
}

void DrawViewObject(IOleObject *obj, const std::string &name) {
    IViewObject *vo = nullptr;
    HRESULT hr = obj->QueryInterface(IID_IViewObject, reinterpret_cast<void **>(&vo));
    Log("%s.qi.hr=0x%08lX", name.c_str(), hr);
    if (FAILED(hr)) return;
    Surface s(kDrawW, kDrawH);
    RECTL rc = {0, 0, kDrawW, kDrawH};
    hr = vo->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, s.dc, &rc, nullptr, nullptr, 0);
    vo->Release();
    Log("%s.hr=0x%08lX", name.c_str(), hr);
    s.Report(name);
}

// Asks the object's data object for a metafile picture and plays it.
void DrawGetData(IOleObject *obj, const std::string &name) {
    IDataObject *dobj = nullptr;
    HRESULT hr = obj->QueryInterface(IID_IDataObject, reinterpret_cast<void **>(&dobj));
    if (FAILED(hr)) {
        Log("%s.qi.hr=0x%08lX", name.c_str(), hr);
        return;
    }
    FORMATETC fe = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    STGMEDIUM med = {};
    hr = dobj->GetData(&fe, &med);
    dobj->Release();
    Log("%s.hr=0x%08lX", name.c_str(), hr);
    if (FAILED(hr)) return;
    Log("%s.tymed=%lu", name.c_str(), med.tymed);
    if (med.tymed == TYMED_MFPICT && med.hMetaFilePict) {
        auto *mfp = static_cast<METAFILEPICT *>(GlobalLock(med.hMetaFilePict));
        if (mfp) {
            Log("%s.mfp=%ld %ld %ld", name.c_str(), mfp->mm, mfp->xExt, mfp->yExt);
            Surface s(kDrawW, kDrawH);
            Log("%s.played=%d", name.c_str(),
                PlayMetafileInto(s, mfp->hMF, mfp->mm, mfp->xExt, mfp->yExt) ? 1 : 0);
            s.Report(name);
            GlobalUnlock(med.hMetaFilePict);
        }
    }
    ReleaseStgMedium(&med);
}

void LogText(IOleObject *obj, const std::string &name) {
    IDataObject *dobj = nullptr;
    if (FAILED(obj->QueryInterface(IID_IDataObject, reinterpret_cast<void **>(&dobj)))) return;
    FORMATETC fe = {CF_TEXT, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM med = {};
    HRESULT hr = dobj->GetData(&fe, &med);
    dobj->Release();
    Log("%s.hr=0x%08lX", name.c_str(), hr);
    if (FAILED(hr)) return;
    if (med.tymed == TYMED_HGLOBAL) {
        const char *p = static_cast<const char *>(GlobalLock(med.hGlobal));
        SIZE_T n = GlobalSize(med.hGlobal);
        std::string s(p, strnlen(p, n));
        GlobalUnlock(med.hGlobal);
        Log("%s=%s", name.c_str(), Printable(s).c_str());
    }
    ReleaseStgMedium(&med);
}

std::vector<BYTE> ReadStream(IStorage *stg, const std::wstring &name, HRESULT *phr) {
    std::vector<BYTE> data;
    IStream *st = nullptr;
    *phr = stg->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &st);
    if (FAILED(*phr)) return data;
    BYTE buf[4096];
    ULONG got = 0;
    while (SUCCEEDED(st->Read(buf, sizeof buf, &got)) && got > 0) data.insert(data.end(), buf, buf + got);
    st->Release();
    return data;
}

void LogElements(IStorage *stg, const char *name) {
    IEnumSTATSTG *en = nullptr;
    if (FAILED(stg->EnumElements(0, nullptr, 0, &en))) return;
    STATSTG st;
    ULONG got = 0;
    while (en->Next(1, &st, &got) == S_OK && got == 1) {
        Log("%s.element=%s|%lu|%lu", name, Printable(Narrow(st.pwcsName)).c_str(), st.type,
            st.cbSize.LowPart);
        CoTaskMemFree(st.pwcsName);
    }
    en->Release();
}

// The cache's presentation stream: clipboard format, target device, aspect, index,
// advise flags, a reserved word, the extent, the data size and the data (for a
// metafile picture, the metafile's bits).
void ReportPresentation(IStorage *stg) {
    HRESULT hr;
    std::vector<BYTE> d = ReadStream(stg, L"\2OlePres000", &hr);
    Log("pres.hr=0x%08lX", hr);
    if (FAILED(hr)) return;
    size_t at = 0;
    auto dword = [&](DWORD &v) {
        if (at + 4 > d.size()) return false;
        memcpy(&v, &d[at], 4);
        at += 4;
        return true;
    };
    DWORD tag = 0, cf = 0, tdSize = 0, aspect = 0, lindex = 0, advf = 0, reserved = 0, cx = 0, cy = 0,
          size = 0;
    if (!dword(tag)) return;
    if (tag == 0xFFFFFFFF || tag == 0xFFFFFFFE) {
        if (!dword(cf)) return;
    } else if (tag > 0) {
        at += tag;  // a registered format's name
        cf = 0xC000;
    }
    if (!dword(tdSize) || tdSize < 4 || at + tdSize - 4 > d.size()) return;
    at += tdSize - 4;
    if (!dword(aspect) || !dword(lindex) || !dword(advf) || !dword(reserved) || !dword(cx) || !dword(cy) ||
        !dword(size))
        return;
    Log("pres.cf=%lu", cf);
    Log("pres.aspect=%lu", aspect);
    Log("pres.extent=%lu %lu", cx, cy);
    Log("pres.size=%lu of %lu", size, static_cast<DWORD>(d.size() - at));
    if (cf != CF_METAFILEPICT || size == 0 || at + size > d.size()) return;
    HMETAFILE hmf = SetMetaFileBitsEx(size, &d[at]);
    if (!hmf) return;
    Surface s(kDrawW, kDrawH);
    Log("pres.played=%d", PlayMetafileInto(s, hmf, MM_ANISOTROPIC, cx, cy) ? 1 : 0);
    DeleteMetaFile(hmf);
    s.Report("pres");
}

void SetViewAdvise(IOleObject *obj, Site *site) {
    IViewObject *vo = nullptr;
    if (SUCCEEDED(obj->QueryInterface(IID_IViewObject, reinterpret_cast<void **>(&vo)))) {
        vo->SetAdvise(DVASPECT_CONTENT, 0, static_cast<IAdviseSink *>(site));
        vo->Release();
    }
}

void CloseAndRelease(IOleObject *&obj, DWORD conn, DWORD saveOption, const char *name) {
    HRESULT hr = obj->Close(saveOption);
    Log("%s.close.hr=0x%08lX", name, hr);
    if (conn) obj->Unadvise(conn);
    IViewObject *vo = nullptr;
    if (SUCCEEDED(obj->QueryInterface(IID_IViewObject, reinterpret_cast<void **>(&vo)))) {
        vo->SetAdvise(DVASPECT_CONTENT, 0, nullptr);
        vo->Release();
    }
    obj->SetClientSite(nullptr);
    ULONG left = obj->Release();
    Log("%s.release=%lu", name, left);
    obj = nullptr;
}

void WaitServerEnd(DWORD pid, const char *name) {
    if (!pid) {
        Log("%s.ended=unknown", name);
        return;
    }
    long ms = WaitProcessGone(pid, 15000);
    Log("%s.ended=%d", name, ms >= 0 ? 1 : 0);
    if (ms >= 0) Log("%s.ended.ms=%ld", name, ms);
}

void RunEmbed() {
    CLSID clsid;
    Check(CLSIDFromString(Wide(Arg("clsid")).c_str(), &clsid), "clsid");
    std::string server = Arg("server", "oletestserver.exe");
    std::wstring file = Wide(Arg("file", "embed.stg"));
    std::wstring native = Wide(Arg("native", "Contents"));
    LONG recolor = atol(Arg("recolor", "2").c_str());

    IStorage *root = nullptr, *sub = nullptr;
    Check(StgCreateDocfile(file.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root),
          "stgcreate");
    Check(root->CreateStorage(L"Object1", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub),
          "substorage");

    Site *site = new Site;
    site->storage = sub;
    site->logCalls = true;
    std::set<DWORD> before = ProcessesNamed(server);

    IOleObject *obj = nullptr;
    FORMATETC fe = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    DWORD t0 = GetTickCount();
    HRESULT hr =
        OleCreate(clsid, IID_IOleObject, OLERENDER_FORMAT, &fe, site, sub, reinterpret_cast<void **>(&obj));
    Log("create.ms=%lu", GetTickCount() - t0);
    Check(hr, "create");
    site->object = obj;
    DWORD pid = NewProcess(before, server);
    Log("server.started=%d", pid ? 1 : 0);
    Log("running=%d", OleIsRunning(obj) ? 1 : 0);

    obj->SetHostNames(L"Test Container", L"Object1");
    OleSetContainedObject(obj, TRUE);
    DWORD conn = 0;
    Check(obj->Advise(static_cast<IAdviseSink *>(site), &conn), "advise");
    SetViewAdvise(obj, site);

    LogServerWindows("created", pid);
    LogObjectFacts(obj);
    LogExtent(obj, "extent");

    RECT rc = {0, 0, kDrawW, kDrawH};
    hr = obj->DoVerb(OLEIVERB_SHOW, nullptr, site, 0, nullptr, &rc);
    Log("verb.show.hr=0x%08lX", hr);
    PumpFor(200);
    LogServerWindows("shown", pid);
    hr = obj->DoVerb(OLEIVERB_HIDE, nullptr, site, 0, nullptr, &rc);
    Log("verb.hide.hr=0x%08lX", hr);
    PumpFor(200);
    LogServerWindows("hidden", pid);

    DrawViewObject(obj, "draw_new");
    DrawGetData(obj, "getdata_new");
    LogText(obj, "text_new");

    int changes = site->viewChanges;
    hr = obj->DoVerb(recolor, nullptr, site, 0, nullptr, &rc);
    Log("verb.recolor.hr=0x%08lX", hr);
    bool changed = PumpUntil(3000, [&] { return site->viewChanges > changes; });
    Log("recolor.viewchange=%d", changed ? 1 : 0);
    DrawViewObject(obj, "draw_recolored");
    LogText(obj, "text_recolored");

    IPersistStorage *ps = nullptr;
    Check(obj->QueryInterface(IID_IPersistStorage, reinterpret_cast<void **>(&ps)), "persist");
    Log("dirty.before=0x%08lX", ps->IsDirty());
    Check(OleSave(ps, sub, TRUE), "save");
    Check(ps->SaveCompleted(nullptr), "savecompleted");
    Log("dirty.after=0x%08lX", ps->IsDirty());
    ps->Release();
    Check(sub->Commit(STGC_DEFAULT), "commit");

    CloseAndRelease(obj, conn, OLECLOSE_SAVEIFDIRTY, "first");
    site->object = nullptr;
    sub->Release();
    root->Release();
    sub = root = nullptr;
    WaitServerEnd(pid, "server");

    // Read the storage back as files of this program.
    Check(StgOpenStorage(file.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root),
          "reopen");
    Check(root->OpenStorage(L"Object1", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub),
          "reopensub");
    LogElements(sub, "stg");
    CLSID stored;
    if (SUCCEEDED(ReadClassStg(sub, &stored))) {
        LPOLESTR s = nullptr;
        StringFromCLSID(stored, &s);
        Log("stg.clsid=%s", Narrow(s).c_str());
        CoTaskMemFree(s);
    }
    std::vector<BYTE> data = ReadStream(sub, native, &hr);
    Log("native.hr=0x%08lX", hr);
    Log("native=%s", Hex(data).c_str());
    ReportPresentation(sub);

    // Loaded, not running: the cache draws.
    site->storage = sub;
    before = ProcessesNamed(server);
    Check(OleLoad(sub, IID_IOleObject, site, reinterpret_cast<void **>(&obj)), "load");
    site->object = obj;
    Log("loaded.running=%d", OleIsRunning(obj) ? 1 : 0);
    DrawViewObject(obj, "draw_loaded");
    Log("loaded.serverstarted=%d", NewProcess(before, server) ? 1 : 0);
    LogExtent(obj, "loaded.extent");

    t0 = GetTickCount();
    hr = OleRun(obj);
    Log("run.ms=%lu", GetTickCount() - t0);
    Check(hr, "run");
    pid = NewProcess(before, server);
    Log("server2.started=%d", pid ? 1 : 0);
    obj->SetHostNames(L"Test Container", L"Object1");
    conn = 0;
    obj->Advise(static_cast<IAdviseSink *>(site), &conn);
    LogExtent(obj, "running.extent");
    LogText(obj, "text_loaded");
    DrawGetData(obj, "getdata_loaded");
    DrawViewObject(obj, "draw_running");

    CloseAndRelease(obj, conn, OLECLOSE_NOSAVE, "second");
    site->object = nullptr;
    sub->Release();
    root->Release();
    WaitServerEnd(pid, "server2");
    site->Release();
}

// The map command ---------------------------------------------------------------------------

// The step the map command is in, for the watchdog's last word.
const char *volatile g_step = "start";

// The user at the server's map-creation wizard: its first page (a dialog of another
// process with the name box 1295, the domain list 1296 and the Next button 1298) gets
// OK pressed once a domain is selected, which finishes the wizard with that domain
// (logged as wizard.domain). Each page window is pressed once (a page that stays open
// after its check has a message box to show).
BOOL CALLBACK PressWizardOk(HWND hWnd, LPARAM lParam) {
    auto *pressed = reinterpret_cast<std::set<HWND> *>(lParam);
    DWORD pid = 0;
    GetWindowThreadProcessId(hWnd, &pid);
    if (pid == g_myPid || !IsWindowVisible(hWnd) || pressed->count(hWnd) != 0) return TRUE;
    char cls[16] = "";
    GetClassNameA(hWnd, cls, sizeof cls);
    if (strcmp(cls, "#32770") != 0 || GetDlgItem(hWnd, 1296) == nullptr || GetDlgItem(hWnd, 1298) == nullptr)
        return TRUE;
    HWND ok = GetDlgItem(hWnd, IDOK);
    if (ok == nullptr) return TRUE;
    DWORD_PTR selected = static_cast<DWORD_PTR>(LB_ERR);
    if (!SendMessageTimeoutA(GetDlgItem(hWnd, 1296), LB_GETCURSEL, 0, 0, SMTO_NORMAL, 5000, &selected) ||
        static_cast<LRESULT>(selected) == LB_ERR)
        return TRUE;
    char name[256] = "";
    DWORD_PTR length = 0;
    SendMessageTimeoutA(GetDlgItem(hWnd, 1295), WM_GETTEXT, sizeof name, reinterpret_cast<LPARAM>(name),
                        SMTO_NORMAL, 5000, &length);
    pressed->insert(hWnd);
    Log("wizard.domain=%s", name);
    PostMessageA(hWnd, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(ok));
    return TRUE;
}

DWORD WINAPI WizardUser(LPVOID) {
    std::set<HWND> pressed;
    for (;;) {
        EnumWindows(PressWizardOk, reinterpret_cast<LPARAM>(&pressed));
        Sleep(50);
    }
    return 0;
}

DWORD WINAPI Watchdog(LPVOID param) {
    DWORD seconds = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(param));
    Sleep(seconds * 1000);
    Log("end=failed hung %s", g_step);
    if (g_log) fflush(g_log);
    TerminateProcess(GetCurrentProcess(), 3);
    return 0;
}

// Pixels that differ between two surfaces of the same size (all of them when the sizes
// differ).
long CountDifferent(const Surface &a, const Surface &b) {
    if (a.w != b.w || a.h != b.h) return static_cast<long>(a.w) * a.h;
    long n = 0;
    for (int y = 0; y < a.h; ++y)
        for (int x = 0; x < a.w; ++x)
            if (a.Pixel(x, y) != b.Pixel(x, y)) ++n;
    return n;
}

void LogSame(const char *a, const char *b, const Surface *sa, const Surface *sb) {
    if (sa && sb)
        Log("same.%s.%s=%ld", a, b, CountDifferent(*sa, *sb));
    else
        Log("same.%s.%s=(missing)", a, b);
}

std::unique_ptr<Surface> ViewDraw(IOleObject *obj, const std::string &name, int w, int h) {
    g_step = "draw";
    IViewObject *vo = nullptr;
    HRESULT hr = obj->QueryInterface(IID_IViewObject, reinterpret_cast<void **>(&vo));
    Log("%s.qi.hr=0x%08lX", name.c_str(), hr);
    if (FAILED(hr)) return nullptr;
    auto s = std::make_unique<Surface>(w, h);
    RECTL rc = {0, 0, w, h};
    hr = vo->Draw(DVASPECT_CONTENT, -1, nullptr, nullptr, nullptr, s->dc, &rc, nullptr, nullptr, 0);
    vo->Release();
    Log("%s.hr=0x%08lX", name.c_str(), hr);
    if (FAILED(hr)) return nullptr;
    s->Report(name);
    return s;
}

// The metafile picture the server renders now, played as a container plays it.
std::unique_ptr<Surface> DataDraw(IOleObject *obj, const std::string &name, int w, int h) {
    g_step = "getdata";
    IDataObject *dobj = nullptr;
    HRESULT hr = obj->QueryInterface(IID_IDataObject, reinterpret_cast<void **>(&dobj));
    if (FAILED(hr)) {
        Log("%s.qi.hr=0x%08lX", name.c_str(), hr);
        return nullptr;
    }
    FORMATETC fe = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    STGMEDIUM med = {};
    hr = dobj->GetData(&fe, &med);
    dobj->Release();
    Log("%s.hr=0x%08lX", name.c_str(), hr);
    if (FAILED(hr)) return nullptr;
    std::unique_ptr<Surface> s;
    if (med.tymed == TYMED_MFPICT && med.hMetaFilePict) {
        auto *mfp = static_cast<METAFILEPICT *>(GlobalLock(med.hMetaFilePict));
        if (mfp) {
            Log("%s.mfp=%ld %ld %ld", name.c_str(), mfp->mm, mfp->xExt, mfp->yExt);
            UINT bytes = GetMetaFileBitsEx(mfp->hMF, 0, nullptr);
            Log("%s.mfbytes=%u", name.c_str(), bytes);
            std::vector<BYTE> bits(bytes);
            if (bytes > 0 && GetMetaFileBitsEx(mfp->hMF, bytes, bits.data()) == bytes) {
                std::string path = name + ".wmf";
                FILE *f = fopen(path.c_str(), "wb");
                bool written = f && fwrite(bits.data(), 1, bytes, f) == bytes;
                if (f) written = fclose(f) == 0 && written;
                Log("%s.wmf=%s", name.c_str(), written ? path.c_str() : "(not written)");
            }
            s = std::make_unique<Surface>(w, h);
            Log("%s.played=%d", name.c_str(),
                PlayMetafileInto(*s, mfp->hMF, mfp->mm, mfp->xExt, mfp->yExt) ? 1 : 0);
            s->Report(name);
            GlobalUnlock(med.hMetaFilePict);
        }
    }
    ReleaseStgMedium(&med);
    return s;
}

// The cache's presentation stream of the storage, played by this program.
std::unique_ptr<Surface> StoredPresentation(IStorage *stg, int w, int h) {
    HRESULT hr;
    std::vector<BYTE> d = ReadStream(stg, L"\2OlePres000", &hr);
    Log("pres.hr=0x%08lX", hr);
    if (FAILED(hr) || d.size() < 4) return nullptr;
    size_t at = 0;
    auto dword = [&](DWORD &v) {
        if (at + 4 > d.size()) return false;
        memcpy(&v, &d[at], 4);
        at += 4;
        return true;
    };
    DWORD tag = 0, cf = 0, tdSize = 0, aspect = 0, lindex = 0, advf = 0, reserved = 0, cx = 0, cy = 0,
          size = 0;
    if (!dword(tag)) return nullptr;
    if (tag == 0xFFFFFFFF || tag == 0xFFFFFFFE) {
        if (!dword(cf)) return nullptr;
    } else if (tag > 0) {
        at += tag;
        cf = 0xC000;
    }
    if (!dword(tdSize) || tdSize < 4 || at + tdSize - 4 > d.size()) return nullptr;
    at += tdSize - 4;
    if (!dword(aspect) || !dword(lindex) || !dword(advf) || !dword(reserved) || !dword(cx) || !dword(cy) ||
        !dword(size))
        return nullptr;
    Log("pres.cf=%lu", cf);
    Log("pres.extent=%lu %lu", cx, cy);
    Log("pres.size=%lu of %lu", size, static_cast<DWORD>(d.size() - at));
    if (cf != CF_METAFILEPICT || size == 0 || at + size > d.size()) return nullptr;
    HMETAFILE hmf = SetMetaFileBitsEx(size, &d[at]);
    if (!hmf) return nullptr;
    auto s = std::make_unique<Surface>(w, h);
    Log("pres.played=%d", PlayMetafileInto(*s, hmf, MM_ANISOTROPIC, cx, cy) ? 1 : 0);
    DeleteMetaFile(hmf);
    s->Report("pres");
    return s;
}

struct FoundPane {
    DWORD pid;
    HWND top = nullptr, pane = nullptr;
};

BOOL CALLBACK FindPaneChild(HWND h, LPARAM lp) {
    auto *f = reinterpret_cast<FoundPane *>(lp);
    // A frame of many documents gives its client window the same id.
    if (GetWindowLongPtrA(h, GWLP_ID) == 0xE900 && IsWindowVisible(h) &&
        lstrcmpiA(ClassOf(h).c_str(), "MDIClient") != 0) {
        f->pane = h;
        return FALSE;
    }
    return TRUE;
}

BOOL CALLBACK FindPaneTop(HWND h, LPARAM lp) {
    auto *f = reinterpret_cast<FoundPane *>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(h, &pid);
    if (pid != f->pid || !IsWindowVisible(h)) return TRUE;
    EnumChildWindows(h, FindPaneChild, lp);
    if (f->pane == nullptr) return TRUE;
    f->top = h;
    return FALSE;
}

// A message to the server's window, handled before this returns (the server's tools
// track the mouse from its messages; none runs a loop of its own).
void SendTo(HWND h, UINT msg, WPARAM wp, LPARAM lp) {
    DWORD_PTR result = 0;
    if (!SendMessageTimeoutA(h, msg, wp, lp, SMTO_NORMAL, 60000, &result)) throw Failed{"draw send"};
}

void ScreenShot(HWND frame, const std::string &name);

// The user's drags with one of the server's drawing tools, in its own window.
void DrawWithTool(DWORD pid) {
    g_step = "draw with the tool";
    FoundPane found;
    found.pid = pid;
    for (int tries = 0; tries < 100 && found.pane == nullptr; ++tries) {
        EnumWindows(FindPaneTop, reinterpret_cast<LPARAM>(&found));
        if (found.pane == nullptr) PumpFor(100);
    }
    if (found.pane == nullptr) throw Failed{"draw view"};
    RECT client;
    GetClientRect(found.pane, &client);
    Log("drawview.client=%ld %ld", client.right, client.bottom);
    HDC viewDc = GetDC(found.pane);
    Log("drawview.dpi=%d %d", GetDeviceCaps(viewDc, LOGPIXELSX), GetDeviceCaps(viewDc, LOGPIXELSY));
    ReleaseDC(found.pane, viewDc);
    // The view lays out its areas when it paints.
    RedrawWindow(found.pane, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    const WPARAM tool = static_cast<WPARAM>(atoi(Arg("tool", "33047").c_str()));
    std::string rects = Arg("draw");
    for (size_t at = 0; at < rects.size();) {
        size_t end = rects.find(';', at);
        if (end == std::string::npos) end = rects.size();
        long l = 0, t = 0, r = 0, b = 0;
        if (sscanf(rects.substr(at, end - at).c_str(), "%ld,%ld,%ld,%ld", &l, &t, &r, &b) != 4)
            throw Failed{"draw argument"};
        at = end + 1;
        const int x0 = MulDiv(client.right, l, 1000), y0 = MulDiv(client.bottom, t, 1000);
        const int x1 = MulDiv(client.right, r, 1000), y1 = MulDiv(client.bottom, b, 1000);
        SendTo(found.pane, WM_COMMAND, tool, 0);
        SendTo(found.pane, WM_MOUSEMOVE, 0, MAKELPARAM(x0, y0));
        SendTo(found.pane, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x0, y0));
        for (int i = 1; i <= 8; ++i)
            SendTo(found.pane, WM_MOUSEMOVE, MK_LBUTTON,
                   MAKELPARAM(x0 + (x1 - x0) * i / 8, y0 + (y1 - y0) * i / 8));
        SendTo(found.pane, WM_LBUTTONUP, 0, MAKELPARAM(x1, y1));
        Log("drawn=%d %d %d %d", x0, y0, x1, y1);
        PumpFor(100);
    }
    RedrawWindow(found.pane, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    ScreenShot(found.top, "draw_screen");
}

void RunMap() {
    CLSID clsid;
    Check(CLSIDFromString(Wide(Arg("clsid")).c_str(), &clsid), "clsid");
    std::string server = Arg("server", "norvamap.exe");
    std::wstring file = Wide(Arg("file", "map.stg"));
    int w = atoi(Arg("width", "600").c_str()), h = atoi(Arg("height", "500").c_str());
    if (w <= 0 || h <= 0 || w > 4000 || h > 4000) throw Failed{"size"};
    SIZEL extent = {6000, 5000};
    sscanf(Arg("extent", "6000x5000").c_str(), "%ldx%ld", &extent.cx, &extent.cy);

    // The object first lives in a scratch storage, as in a container's untitled file.
    g_step = "create";
    IStorage *scratch = nullptr, *oldSub = nullptr;
    Check(
        StgCreateDocfile(nullptr, STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE | STGM_DELETEONRELEASE,
                         0, &scratch),
        "stgcreate");
    Check(scratch->CreateStorage(L"Object1", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                 &oldSub),
          "substorage");

    Site *site = new Site;
    site->storage = oldSub;
    std::set<DWORD> before = ProcessesNamed(server);
    IOleObject *obj = nullptr;
    FORMATETC fe = {CF_METAFILEPICT, nullptr, DVASPECT_CONTENT, -1, TYMED_MFPICT};
    DWORD t0 = GetTickCount();
    HRESULT hr = OleCreate(clsid, IID_IOleObject, OLERENDER_FORMAT, &fe, site, oldSub,
                           reinterpret_cast<void **>(&obj));
    Log("create.ms=%lu", GetTickCount() - t0);
    Check(hr, "create");
    site->object = obj;
    DWORD pid = NewProcess(before, server);
    Log("server.started=%d", pid ? 1 : 0);
    g_step = "sethostnames";
    obj->SetHostNames(L"Test Container", L"Object1");
    OleSetContainedObject(obj, TRUE);
    DWORD conn = 0;
    Check(obj->Advise(static_cast<IAdviseSink *>(site), &conn), "advise");
    SetViewAdvise(obj, site);

    g_step = "extent";
    LogExtent(obj, "extent.default");
    hr = obj->SetExtent(DVASPECT_CONTENT, &extent);
    Log("setextent.hr=0x%08lX", hr);
    LogExtent(obj, "extent");

    g_step = "show";
    RECT rc = {0, 0, w, h};
    int changes = site->viewChanges;
    hr = obj->DoVerb(OLEIVERB_SHOW, nullptr, site, 0, nullptr, &rc);
    Log("verb.show.hr=0x%08lX", hr);
    Log("show.viewchange=%d", PumpUntil(5000, [&] { return site->viewChanges > changes; }) ? 1 : 0);
    if (!Arg("draw").empty()) {
        DrawWithTool(pid);
        // The container brings its cache up to date, as after any change it hears of.
        hr = obj->Update();
        Log("draw.update.hr=0x%08lX", hr);
    }
    g_step = "hide";
    hr = obj->DoVerb(OLEIVERB_HIDE, nullptr, site, 0, nullptr, &rc);
    Log("verb.hide.hr=0x%08lX", hr);
    PumpFor(200);

    auto first = ViewDraw(obj, "draw_first", w, h);
    auto firstData = DataDraw(obj, "getdata_first", w, h);
    LogSame("draw_first", "getdata_first", first.get(), firstData.get());

    // Save as: the new file's sub-storage starts as a copy of the old one.
    g_step = "saveas";
    IStorage *root = nullptr, *sub = nullptr;
    Check(StgCreateDocfile(file.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root),
          "filecreate");
    Check(root->CreateStorage(L"Object1", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub),
          "filesub");
    Check(oldSub->CopyTo(0, nullptr, nullptr, sub), "copyto");
    IPersistStorage *ps = nullptr;
    Check(obj->QueryInterface(IID_IPersistStorage, reinterpret_cast<void **>(&ps)), "persist");
    Check(OleSave(ps, sub, FALSE), "save");
    Check(ps->SaveCompleted(sub), "savecompleted");
    ps->Release();
    site->storage = sub;
    Check(sub->Commit(STGC_DEFAULT), "commitsub");
    Check(root->Commit(STGC_DEFAULT), "commit");

    g_step = "close";
    CloseAndRelease(obj, conn, OLECLOSE_NOSAVE, "first");
    site->object = nullptr;
    sub->Release();
    root->Release();
    oldSub->Release();
    scratch->Release();
    sub = root = oldSub = scratch = nullptr;
    g_step = "serverend";
    WaitServerEnd(pid, "server");

    // The file as it lies on disk.
    g_step = "reopen";
    Check(StgOpenStorage(file.c_str(), nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &root),
          "reopen");
    Check(root->OpenStorage(L"Object1", nullptr, STGM_READWRITE | STGM_SHARE_EXCLUSIVE, nullptr, 0, &sub),
          "reopensub");
    LogElements(sub, "stg");
    CLSID stored;
    if (SUCCEEDED(ReadClassStg(sub, &stored))) {
        LPOLESTR s = nullptr;
        StringFromCLSID(stored, &s);
        Log("stg.clsid=%s", Narrow(s).c_str());
        CoTaskMemFree(s);
    }
    std::vector<BYTE> native = ReadStream(sub, L"Contents", &hr);
    Log("native.hr=0x%08lX", hr);
    Log("native.size=%lu", static_cast<unsigned long>(native.size()));
    auto pres = StoredPresentation(sub, w, h);
    LogSame("draw_first", "pres", first.get(), pres.get());

    g_step = "load";
    site->storage = sub;
    before = ProcessesNamed(server);
    Check(OleLoad(sub, IID_IOleObject, site, reinterpret_cast<void **>(&obj)), "load");
    site->object = obj;
    Log("loaded.running=%d", OleIsRunning(obj) ? 1 : 0);
    LogExtent(obj, "loaded.extent");
    auto loaded = ViewDraw(obj, "draw_loaded", w, h);
    LogSame("draw_first", "draw_loaded", first.get(), loaded.get());

    g_step = "run";
    t0 = GetTickCount();
    hr = OleRun(obj);
    Log("run.ms=%lu", GetTickCount() - t0);
    Check(hr, "run");
    pid = NewProcess(before, server);
    Log("server2.started=%d", pid ? 1 : 0);
    obj->SetHostNames(L"Test Container", L"Object1");
    conn = 0;
    obj->Advise(static_cast<IAdviseSink *>(site), &conn);
    LogExtent(obj, "running.extent");
    g_step = "show2";
    hr = obj->DoVerb(OLEIVERB_SHOW, nullptr, site, 0, nullptr, &rc);
    Log("verb.show2.hr=0x%08lX", hr);
    PumpFor(200);
    g_step = "hide2";
    hr = obj->DoVerb(OLEIVERB_HIDE, nullptr, site, 0, nullptr, &rc);
    Log("verb.hide2.hr=0x%08lX", hr);
    PumpFor(200);
    auto running = DataDraw(obj, "getdata_running", w, h);
    LogSame("getdata_first", "getdata_running", firstData.get(), running.get());

    g_step = "close2";
    CloseAndRelease(obj, conn, OLECLOSE_NOSAVE, "second");
    site->object = nullptr;
    sub->Release();
    root->Release();
    g_step = "serverend2";
    WaitServerEnd(pid, "server2");
    site->Release();
    g_step = "done";
}

HWND MakeWindow(const char *cls, WNDPROC proc, DWORD style, int x, int y, int w, int h, HWND parent,
                const char *title) {
    WNDCLASSA wc = {};
    if (!GetClassInfoA(GetModuleHandleA(nullptr), cls, &wc)) {
        wc.lpfnWndProc = proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hCursor = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
        wc.lpszClassName = cls;
        RegisterClassA(&wc);
    }
    return CreateWindowExA(0, cls, title, style, x, y, w, h, parent, nullptr, GetModuleHandleA(nullptr),
                           nullptr);
}

void ScreenShot(HWND frame, const std::string &name) {
    RECT r;
    GetWindowRect(frame, &r);
    Surface s(r.right - r.left, r.bottom - r.top);
    HDC screen = GetDC(nullptr);
    BitBlt(s.dc, 0, 0, s.w, s.h, screen, r.left, r.top, SRCCOPY);
    ReleaseDC(nullptr, screen);
    s.Report(name);
}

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
    PumpFor(100);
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
    HRESULT hr = obj->DoVerb(verb, nullptr, site, 0, site->hwnd, &site->pos);
    Log("activate.hr=0x%08lX", hr);
    PumpFor(500);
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
        PumpFor(200);
        LogWindowTree("moved", frame->hwnd);
        LogExtent(obj, "inplace.extent");
        if (Arg("emptymove") == "1") {
            RECT empty = {pos.left, pos.top, pos.left, pos.top};
            hr = site->ipObject->SetObjectRects(&empty, &clip);
            Log("setobjectrects.empty.hr=0x%08lX", hr);
            PumpFor(100);
            LogExtent(obj, "inplace.extent.empty");
            site->ipObject->SetObjectRects(&pos, &clip);
            PumpFor(100);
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
            PumpFor(100);
            WatchFile("watch." + std::to_string(i));
        }

        Log("phase=uideactivate");
        hr = site->ipObject->UIDeactivate();
        Log("uideactivate.hr=0x%08lX", hr);
        PumpFor(200);
        WatchFile("watch.uideactivate");
        LogWindowTree("uideactivated", frame->hwnd);
        Log("phase=inplacedeactivate");
        hr = site->ipObject->InPlaceDeactivate();
        Log("inplacedeactivate.hr=0x%08lX", hr);
        PumpFor(200);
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
    HRESULT hr = obj->DoVerb(OLEIVERB_OPEN, nullptr, site, 0, nullptr, nullptr);
    Log("verb.open.hr=0x%08lX", hr);
    PumpFor(1000);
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

    Log("phase=close");
    CloseAndRelease(obj, conn, OLECLOSE_NOSAVE, "open");
    site->object = nullptr;
    stg->Release();
    WaitServerEnd(pid, "server");
    site->Release();
}

void RunClipPut() {
    CLIPFORMAT cf =
        static_cast<CLIPFORMAT>(RegisterClipboardFormatA(Arg("format", "Norva Test Private").c_str()));
    std::vector<BYTE> priv;
    for (int i = 0; i < 64; ++i) priv.push_back(static_cast<BYTE>(i * 3 + 1));
    TextData *d = new TextData(Arg("text", "container text"), cf, priv);
    Check(OleSetClipboard(d), "setclipboard");
    d->Release();
    Check(OleFlushClipboard(), "flushclipboard");
}

void RunClipGet() {
    IDataObject *d = nullptr;
    Check(OleGetClipboard(&d), "getclipboard");
    IEnumFORMATETC *en = nullptr;
    if (SUCCEEDED(d->EnumFormatEtc(DATADIR_GET, &en))) {
        FORMATETC fe;
        ULONG got = 0;
        while (en->Next(1, &fe, &got) == S_OK && got == 1) {
            char name[128] = "";
            if (!GetClipboardFormatNameA(fe.cfFormat, name, sizeof name))
                snprintf(name, sizeof name, "#%u", fe.cfFormat);
            Log("clip.format=%s|%lu", Printable(name).c_str(), fe.tymed);
            CoTaskMemFree(fe.ptd);
        }
        en->Release();
    }
    CLIPFORMAT cf =
        static_cast<CLIPFORMAT>(RegisterClipboardFormatA(Arg("format", "Norva Test Private").c_str()));
    const CLIPFORMAT formats[] = {CF_TEXT, cf};
    for (CLIPFORMAT f : formats) {
        FORMATETC fe = {f, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM med = {};
        HRESULT hr = d->GetData(&fe, &med);
        const char *label = f == CF_TEXT ? "clip.text" : "clip.private";
        Log("%s.hr=0x%08lX", label, hr);
        if (SUCCEEDED(hr) && med.tymed == TYMED_HGLOBAL) {
            const BYTE *p = static_cast<const BYTE *>(GlobalLock(med.hGlobal));
            SIZE_T n = GlobalSize(med.hGlobal);
            if (f == CF_TEXT)
                Log("%s=%s", label,
                    Printable(std::string(reinterpret_cast<const char *>(p),
                                          strnlen(reinterpret_cast<const char *>(p), n)))
                        .c_str());
            else
                Log("%s=%s", label, Hex(std::vector<BYTE>(p, p + n)).c_str());
            GlobalUnlock(med.hGlobal);
        }
        if (SUCCEEDED(hr)) ReleaseStgMedium(&med);
    }
    d->Release();
}

void RunClipRaw() {
    const std::string name = Arg("format");
    const UINT cf = RegisterClipboardFormatA(name.c_str());
    bool open = false;
    for (int i = 0; i < 50 && !open; ++i) {
        open = OpenClipboard(nullptr) != FALSE;
        if (!open) PumpFor(100);
    }
    if (!open) throw Failed{"openclipboard"};
    for (UINT f = EnumClipboardFormats(0); f != 0; f = EnumClipboardFormats(f)) {
        char text[128] = "";
        if (!GetClipboardFormatNameA(f, text, sizeof text)) snprintf(text, sizeof text, "#%u", f);
        Log("clipraw.format=%s", Printable(text).c_str());
    }
    const bool available = cf != 0 && IsClipboardFormatAvailable(cf);
    Log("clipraw.available=%d", available ? 1 : 0);
    HANDLE h = available ? GetClipboardData(cf) : nullptr;
    // A global block answers GlobalFlags; anything else gives GMEM_INVALID_HANDLE.
    const bool global = h != nullptr && GlobalFlags(h) != GMEM_INVALID_HANDLE;
    Log("clipraw.global=%d", global ? 1 : 0);
    if (global) {
        const SIZE_T size = GlobalSize(h);
        const BYTE *p = static_cast<const BYTE *>(GlobalLock(h));
        Log("clipraw.size=%lu", static_cast<unsigned long>(size));
        if (p != nullptr && size >= 2) Log("clipraw.count=%u", static_cast<unsigned>(p[0] | p[1] << 8));
        if (p != nullptr) Log("clipraw.hex=%s", Hex(std::vector<BYTE>(p, p + size)).c_str());
        GlobalUnlock(h);
    }
    CloseClipboard();
}

}  // namespace

int main(int argc, char **argv) {
    if (argc < 2) {
        fprintf(stderr, "usage: testcontainer embed|inplace|open|map|clipput|clipget|clipraw key=value...\n");
        return 2;
    }
    std::string command = argv[1];
    for (int i = 2; i < argc; ++i) {
        const char *eq = strchr(argv[i], '=');
        if (eq) g_args[std::string(static_cast<const char *>(argv[i]), eq)] = eq + 1;
    }
    std::string logPath = Arg("log", command + ".log");
    g_log = fopen(logPath.c_str(), "w");
    if (!g_log) return 2;
    g_myPid = GetCurrentProcessId();
    Log("command=%s", command.c_str());

    HRESULT hr = OleInitialize(nullptr);
    Log("oleinit.hr=0x%08lX", hr);
    CreateThread(nullptr, 0, WizardUser, nullptr, 0, nullptr);
    int rc = 0;
    try {
        if (command == "embed")
            RunEmbed();
        else if (command == "inplace")
            RunInPlace();
        else if (command == "open")
            RunOpen();
        else if (command == "map") {
            DWORD seconds = static_cast<DWORD>(atoi(Arg("timeout", "150").c_str()));
            if (seconds == 0) seconds = 150;
            CreateThread(nullptr, 0, Watchdog, reinterpret_cast<LPVOID>(static_cast<UINT_PTR>(seconds)), 0,
                         nullptr);
            RunMap();
        } else if (command == "clipput")
            RunClipPut();
        else if (command == "clipget")
            RunClipGet();
        else if (command == "clipraw")
            RunClipRaw();
        else
            throw Failed{"command"};
        Log("end=ok");
    } catch (const Failed &f) {
        Log("end=failed %s", f.step.c_str());
        rc = 1;
    }
    OleUninitialize();
    fclose(g_log);
    return rc;
}
