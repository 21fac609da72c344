// A local OLE server used by the import's test: its object loads a file and hands its
// bytes back as picture interchange data. It registers its class, serves one object
// and ends when that object is released.
#include <windows.h>
#include <ole2.h>

#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Runs as a process of its own that serves one picture object through COM. main takes the class id
// and format name from the command line, registers Factory and pumps messages; Factory creates a
// Picture, whose Load reads a file into memory and whose GetData hands the bytes out as a global
// block. g_objects counts the living pictures, and the release of the last one ends the message
// loop. The class id, format name and main thread id must be set before the class is registered,
// because calls may arrive from then on.
LONG g_objects = 0;
DWORD g_mainThread = 0;
CLSID g_clsid;
std::string g_formatName;

void ObjectGone() {
    // WM_QUIT makes GetMessageA return 0. Posting by thread id reaches the main loop whichever
    // thread drops the last object.
    if (InterlockedDecrement(&g_objects) == 0) PostThreadMessageA(g_mainThread, WM_QUIT, 0, 0);
}

// One heap object behind three interfaces with a single reference count. A client loads through
// IPersistFile first and then asks IDataObject for the bytes; most other methods are stubs.
class Picture final : public IOleObject, public IPersistFile, public IDataObject {
public:
    Picture() { InterlockedIncrement(&g_objects); }

    // IUnknown
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override {
        // Each of the three bases brings its own IUnknown. COM requires the same IUnknown pointer
        // on every query, so it is always taken from the IOleObject side.
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IOleObject))
            *out = static_cast<IOleObject *>(this);
        else if (IsEqualIID(riid, IID_IPersistFile) || IsEqualIID(riid, IID_IPersist))
            *out = static_cast<IPersistFile *>(this);
        else if (IsEqualIID(riid, IID_IDataObject))
            *out = static_cast<IDataObject *>(this);
        else {
            *out = nullptr;
            return E_NOINTERFACE;
        }
        // The pointer handed out carries its own reference; the refusal above returns without one.
        AddRef();
        return S_OK;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return InterlockedIncrement(&refs_); }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because refs_ no longer exists after the delete. ObjectGone
        // touches only globals, so it may follow.
        const LONG n = InterlockedDecrement(&refs_);
        if (n == 0) {
            delete this;
            ObjectGone();
        }
        return n;
    }

    // IOleObject: only closing does anything.
    HRESULT STDMETHODCALLTYPE SetClientSite(IOleClientSite *) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetClientSite(IOleClientSite **site) override { *site = nullptr; return E_FAIL; }
    HRESULT STDMETHODCALLTYPE SetHostNames(LPCOLESTR, LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE Close(DWORD) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE SetMoniker(DWORD, IMoniker *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMoniker(DWORD, DWORD, IMoniker **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE InitFromData(IDataObject *, BOOL, DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetClipboardData(DWORD, IDataObject **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DoVerb(LONG, LPMSG, IOleClientSite *, LONG, HWND, LPCRECT) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumVerbs(IEnumOLEVERB **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Update() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE IsUpToDate() override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetUserClassID(CLSID *id) override { *id = g_clsid; return S_OK; }
    HRESULT STDMETHODCALLTYPE GetUserType(DWORD, LPOLESTR *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetExtent(DWORD, SIZEL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetExtent(DWORD, SIZEL *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Advise(IAdviseSink *, DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Unadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetMiscStatus(DWORD, DWORD *status) override { *status = 0; return S_OK; }
    HRESULT STDMETHODCALLTYPE SetColorScheme(LOGPALETTE *) override { return E_NOTIMPL; }

    // IPersistFile: the file's bytes become the picture.
    HRESULT STDMETHODCALLTYPE GetClassID(CLSID *id) override { *id = g_clsid; return S_OK; }
    // S_FALSE means unchanged, so a client has no reason to ask for a save.
    HRESULT STDMETHODCALLTYPE IsDirty() override { return S_FALSE; }
    HRESULT STDMETHODCALLTYPE Load(LPCOLESTR name, DWORD) override {
        char path[MAX_PATH];
        WideCharToMultiByte(CP_ACP, 0, name, -1, path, MAX_PATH, nullptr, nullptr);
        // Binary mode keeps line ends and control bytes as they are. The loop below reads in
        // blocks: 5000 bytes arrive as 4096, then 904, then 0 ends it.
        FILE *f = std::fopen(path, "rb");
        if (!f) return STG_E_FILENOTFOUND;
        char buffer[4096];
        size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) bytes_.append(buffer, n);
        std::fclose(f);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE Save(LPCOLESTR, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SaveCompleted(LPCOLESTR) override { return S_OK; }
    HRESULT STDMETHODCALLTYPE GetCurFile(LPOLESTR *) override { return E_NOTIMPL; }

    // IDataObject: the picture in the one format the server lists.
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC *fe, STGMEDIUM *medium) override {
        // Windows gives the same number for the same format name in both processes, so the numbers
        // can be compared. tymed is a set of bits, and the client may offer other media beside the
        // global block.
        if (fe->cfFormat != RegisterClipboardFormatA(g_formatName.c_str()) || !(fe->tymed & TYMED_HGLOBAL))
            return DV_E_FORMATETC;
        HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes_.size());
        if (!h) return E_OUTOFMEMORY;
        std::memcpy(GlobalLock(h), bytes_.data(), bytes_.size());
        GlobalUnlock(h);
        medium->tymed = TYMED_HGLOBAL;
        medium->hGlobal = h;
        // With no release object named, the receiver frees the block itself, so ownership passes
        // to the client.
        medium->pUnkForRelease = nullptr;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC *, STGMEDIUM *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC *, FORMATETC *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC *, STGMEDIUM *, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC **) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC *, DWORD, IAdviseSink *, DWORD *) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA **) override { return E_NOTIMPL; }

private:
    // Private, so the object cannot live on the stack or be deleted from outside; Release is the
    // way to end it.
    ~Picture() = default;
    // Starts with the creator's reference, which CreateInstance gives back.
    LONG refs_ = 1;
    std::string bytes_;
};

// Lives as a static in main, so the counts are constants and nothing is ever deleted through them.
class Factory final : public IClassFactory {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void **out) override {
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IClassFactory)) {
            *out = this;
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return 2; }
    ULONG STDMETHODCALLTYPE Release() override { return 1; }
    HRESULT STDMETHODCALLTYPE CreateInstance(IUnknown *outer, REFIID riid, void **out) override {
        if (outer) return CLASS_E_NOAGGREGATION;
        Picture *p = new Picture();
        // The count goes from 1 to 2 here and back to 1 with the Release, leaving the client's
        // reference. If the interface is refused, the Release drops it to 0, deletes the picture
        // and ends the server.
        const HRESULT hr = p->QueryInterface(riid, out);
        p->Release();
        return hr;
    }
    HRESULT STDMETHODCALLTYPE LockServer(BOOL) override { return S_OK; }
};

}  // namespace

// Arguments: the class id and the name of the format served. A marker file named by
// the environment records that the server ran.
int main(int argc, char **argv) {
    // Each failing stage has its own exit code, from 2 for missing arguments to 5 for a failed
    // registration.
    if (argc < 3) return 2;
    g_formatName = argv[2];
    WCHAR wide[64];
    MultiByteToWideChar(CP_ACP, 0, argv[1], -1, wide, 64);
    if (FAILED(CLSIDFromString(wide, &g_clsid))) return 3;
    if (const char *marker = std::getenv("PICTURESERVER_MARKER")) {
        // Written before OLE starts, so the marker appears even if a later step fails. Append mode
        // adds one line per start.
        if (FILE *f = std::fopen(marker, "a")) {
            std::fputs("started\n", f);
            std::fclose(f);
        }
    }
    g_mainThread = GetCurrentThreadId();
    if (FAILED(OleInitialize(nullptr))) return 4;
    static Factory factory;
    DWORD cookie = 0;
    // Single use lets this registration serve one activation; a further client makes COM start
    // another process.
    if (FAILED(CoRegisterClassObject(g_clsid, &factory, CLSCTX_LOCAL_SERVER, REGCLS_SINGLEUSE, &cookie))) return 5;
    // Served objects end the loop; a client that never comes leaves after a while.
    SetTimer(nullptr, 0, 60000, nullptr);
    MSG msg;
    // OleInitialize made this a single-threaded apartment, so the client's calls are delivered
    // through this loop. Both WM_QUIT (0) and an error (-1) end it.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // The timer fires every 60 seconds and ends the server only while no picture is alive.
        if (msg.message == WM_TIMER && g_objects == 0) break;
        DispatchMessageA(&msg);
    }
    // The class is withdrawn while COM is still running on this thread.
    CoRevokeClassObject(cookie);
    OleUninitialize();
    return 0;
}
