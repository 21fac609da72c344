/* Private to testcontainer: the log, message pumps, surfaces, the container's COM objects and the steps its commands share. */
#ifndef TESTCONTAINERPRIVATE_H
#define TESTCONTAINERPRIVATE_H

#include <windows.h>
#include <ole2.h>
#include <tlhelp32.h>

#include <cstdarg>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace tc {

extern FILE *g_log;

extern DWORD g_myPid;

// One write per line: the wizard's user logs from its own thread.
void Log(const char *fmt, ...);

std::string Narrow(LPCOLESTR w);

// Control characters (the "\2" of presentation stream names) as \xNN.
std::string Printable(const std::string &s);

std::string Hex(const std::vector<BYTE> &bytes);

void PumpFor(DWORD ms);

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

std::set<DWORD> ProcessesNamed(const std::string &exe);

DWORD NewProcess(const std::set<DWORD> &before, const std::string &exe);

// Waits (pumping messages) for the process to end; returns the milliseconds it took or
// -1 when it was still running after timeoutMs.
long WaitProcessGone(DWORD pid, DWORD timeoutMs);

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
bool PlayMetafileInto(Surface &s, HMETAFILE hmf, int mm, int xExt, int yExt);

// The reference count of a COM object of this program made with new: it starts with its
// maker's reference and deletes the object at the last release.
template <class T, class... Interfaces>
class Counted : public Interfaces... {
public:
    STDMETHODIMP_(ULONG) AddRef() override { return InterlockedIncrement(&ref_); }
    STDMETHODIMP_(ULONG) Release() override {
        LONG n = InterlockedDecrement(&ref_);
        if (n == 0) delete static_cast<T *>(this);
        return n;
    }

private:
    LONG ref_ = 1;
};

// QueryInterface of an object that answers IUnknown and each of iids with the one pointer self.
template <class I>
HRESULT QueryAs(I *self, std::initializer_list<IID> iids, REFIID riid, void **ppv) {
    bool known = riid == IID_IUnknown;
    for (const IID &iid : iids) known = known || riid == iid;
    if (!known) {
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    *ppv = self;
    self->AddRef();
    return S_OK;
}

class Frame;

class Site final : public Counted<Site, IOleClientSite, IAdviseSink, IOleInPlaceSite> {
public:
    HWND hwnd = nullptr;
    Frame *frame = nullptr;
    IOleObject *object = nullptr;           // not owned
    IStorage *storage = nullptr;            // not owned
    IOleInPlaceObject *ipObject = nullptr;  // owned when set
    int viewChanges = 0, dataChanges = 0, closes = 0, saves = 0;
    int saveObjects = 0;  // the object's calls of SaveObject
    // Set: the container's document file, written anew (storage "Object1") each time the
    // object asks to be saved, as a container saves its file after the object's save.
    std::wstring saveFile;
    int inPlaceDeactivations = 0;  // the object's calls of OnInPlaceDeactivate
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

    // IOleClientSite
    STDMETHODIMP SaveObject() override {
        Call("site.SaveObject");
        ++saveObjects;
        if (!object || !storage) return E_FAIL;
        IPersistStorage *ps = nullptr;
        HRESULT hr = object->QueryInterface(IID_IPersistStorage, reinterpret_cast<void **>(&ps));
        if (FAILED(hr)) return hr;
        hr = OleSave(ps, storage, TRUE);
        ps->SaveCompleted(nullptr);
        ps->Release();
        Log("site.SaveObject.hr=0x%08lX", hr);
        if (SUCCEEDED(hr) && !saveFile.empty()) {
            hr = WriteDocumentFile();
            Log("site.SaveObject.file.hr=0x%08lX", hr);
        }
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
        ++inPlaceDeactivations;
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
    HRESULT WriteDocumentFile() {
        IStorage *root = nullptr, *sub = nullptr;
        HRESULT hr = StgCreateDocfile(saveFile.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &root);
        if (SUCCEEDED(hr))
            hr = root->CreateStorage(L"Object1", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0, &sub);
        if (SUCCEEDED(hr)) hr = storage->CopyTo(0, nullptr, nullptr, sub);
        if (SUCCEEDED(hr)) hr = sub->Commit(STGC_DEFAULT);
        if (SUCCEEDED(hr)) hr = root->Commit(STGC_DEFAULT);
        if (sub) sub->Release();
        if (root) root->Release();
        return hr;
    }
};

class Frame final : public Counted<Frame, IOleInPlaceFrame> {
public:
    HWND hwnd = nullptr;
    HMENU ownMenu = nullptr, filePopup = nullptr;
    IOleInPlaceActiveObject *active = nullptr;
    BORDERWIDTHS border = {0, 0, 0, 0};
    Site *site = nullptr;

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        return QueryAs<IOleInPlaceFrame>(
            this, {IID_IOleWindow, IID_IOleInPlaceUIWindow, IID_IOleInPlaceFrame}, riid, ppv);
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
};

// A data object of this program for the clipboard commands.
class TextData final : public Counted<TextData, IDataObject> {
public:
    TextData(const std::string &text, CLIPFORMAT cfPrivate, const std::vector<BYTE> &priv)
        : text_(text), cfPrivate_(cfPrivate), priv_(priv) {}

    STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
        return QueryAs<IDataObject>(this, {IID_IDataObject}, riid, ppv);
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
    class Enum final : public Counted<Enum, IEnumFORMATETC> {
    public:
        Enum(const FORMATETC *fe, ULONG n, ULONG pos) : fe_(fe, fe + n), pos_(pos) {}
        STDMETHODIMP QueryInterface(REFIID riid, void **ppv) override {
            return QueryAs<IEnumFORMATETC>(this, {IID_IEnumFORMATETC}, riid, ppv);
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
    };
    static HRESULT SHCreateStdEnumFmtEtcLocal(ULONG n, const FORMATETC *fe, IEnumFORMATETC **pp) {
        *pp = new Enum(fe, n, 0);
        return S_OK;
    }

    std::string text_;
    CLIPFORMAT cfPrivate_;
    std::vector<BYTE> priv_;
};

LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

LRESULT CALLBACK SiteProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

std::string ClassOf(HWND h);

const char *Owner(HWND h);

// One line per window: depth|owner process|class|text|id|visible|rect in the root's
// client coordinates (the root itself first, depth 0).
void LogTree(const std::string &name, HWND root, HWND h, int depth);

void LogWindowTree(const std::string &name, HWND root);

// Server top-level windows: class|text|visible for every top-level window of the pid.
struct PidWindows {
    DWORD pid;
    std::vector<HWND> found;
};

BOOL CALLBACK CollectPid(HWND h, LPARAM lp);

void LogServerWindows(const std::string &name, DWORD pid);

std::string Arg(const std::string &key, const std::string &def = "");

std::wstring Wide(const std::string &s);

struct Failed {
    std::string step;
};

void Check(HRESULT hr, const char *step);

void LogExtent(IOleObject *obj, const char *name);

std::vector<BYTE> ReadStream(IStorage *stg, const std::wstring &name, HRESULT *phr);

void LogElements(IStorage *stg, const char *name);

// The cache's presentation stream of the storage: its header logged under the name (the
// aspect too when logAspect) and its metafile picture played by this program onto a w x h
// surface, which is reported and returned; null when there is none to play.
std::unique_ptr<Surface> PlayStoredPresentation(IStorage *stg, int w, int h, const std::string &name,
                                                bool logAspect);

// Runs a loaded object (timed), names the container to it and advises the site; the
// server process started since `before`.
DWORD RunLoadedObject(IOleObject *obj, Site *site, const std::set<DWORD> &before, const std::string &server,
                      DWORD *conn);

// Opens the document file again and its storage "Object1", and logs that storage's
// elements and class.
void ReopenDocument(const std::wstring &file, IStorage *&root, IStorage *&sub);

void SetViewAdvise(IOleObject *obj, Site *site);

void CloseAndRelease(IOleObject *&obj, DWORD conn, DWORD saveOption, const char *name);

void WaitServerEnd(DWORD pid, const char *name);

void RunEmbed();

DWORD WINAPI WizardUser(LPVOID);

// The first verb on a new map server object starts the map wizard from the server's
// message loop once the verb has returned. Logs <name>.wizard_inside=<wizards answered
// before the verb returned> (0: the verb did not wait on it), then waits until the
// wizard has been answered and its window is gone (logged as <name>.wizard_done=<0|1>).
// Other servers have no wizard, and a verb that did not succeed starts none: nothing
// is waited for then.
void AwaitWizardAfterVerb(const char *name, LONG answeredBefore, HRESULT verbResult);
// How many wizards WizardUser has answered so far.
LONG WizardsAnswered();

// Each step of a command with the time it began (logged as step=<name> <ms>); the
// watchdog ends the container with end=failed hung <step>, after logging every process
// and visible top-level window, once nothing has been logged for param seconds.
void SetStep(const char *step);
// Called by Log: the watchdog's clock starts again.
void NoteProgress();
DWORD WINAPI Watchdog(LPVOID param);

// The metafile picture the server renders now, played as a container plays it.
std::unique_ptr<Surface> DataDraw(IOleObject *obj, const std::string &name, int w, int h);

void RunMap();

HWND MakeWindow(const char *cls, WNDPROC proc, DWORD style, int x, int y, int w, int h, HWND parent,
                const char *title);

void ScreenShot(HWND frame, const std::string &name);

// What the screen shows of the window, and the pixels two pictures differ in.
std::unique_ptr<Surface> CaptureScreen(HWND window);
long CountDifferent(const Surface &a, const Surface &b);
// The window's picture once two shots 250 ms apart agree (and differ from changedFrom,
// when given), for at most ms.
std::unique_ptr<Surface> SettledShot(HWND window, const Surface *changedFrom, DWORD ms);

void RunInPlace();

void RunOpen();

// The server's visible top-level windows of the class; null: any captioned window but
// a menu. The first such window not among `before`, waited for; a window waited away.
std::vector<HWND> VisibleOf(DWORD pid, const char *cls);
HWND WaitNew(DWORD pid, const char *cls, const std::vector<HWND> &before, DWORD ms);
bool WaitGone(HWND h, DWORD ms);
// The first visible descendant with the id (not a frame's MDI client).
HWND ChildWithId(HWND parent, long id);

// The menu walk of the open verb's window (tcmenus.cpp).
void WalkServerMenus(DWORD pid, Site *site);

void RunClipPut();

void RunClipGet();

void RunClipRaw();

}  // namespace tc

#endif
