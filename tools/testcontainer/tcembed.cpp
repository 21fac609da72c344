/* The embed command and the object, storage and presentation steps it shares with the others. */
#include "tools/testcontainer/testcontainerprivate.h"

using namespace tc;

namespace {

// Runs the embed check: an OLE object is created in a storage file, shown, recoloured, drawn and
// saved, then read back from disk, loaded from its cache and run again, with each result logged.
// RunEmbed drives the sequence; the other functions each take one reading or one step of the
// object's life, and several also serve the other commands. One site is the client site and advise
// sink for both halves, and its storage and object pointers must follow the object in use. Each
// half ends by closing the object, releasing the sub-storage before its root, and waiting for the
// server to exit.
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
        // On failure s stays null, which CoTaskMemFree accepts, so both outcomes share one path.
        HRESULT hr = obj->GetUserType(f.form, &s);
        Log("usertype.%s=%s", f.name, SUCCEEDED(hr) ? Printable(Narrow(s)).c_str() : "(failed)");
        CoTaskMemFree(s);
    }
    IEnumOLEVERB *ev = nullptr;
    HRESULT hr = obj->EnumVerbs(&ev);
    Log("enumverbs.hr=0x%08lX", hr);
    // The pointer is tested as well as the result, since a success code alone does not show that
    // an enumerator came back.
    if (SUCCEEDED(hr) && ev) {
        OLEVERB v;
        ULONG got = 0;
        while (ev->Next(1, &v, &got) == S_OK && got == 1) {
            Log("verb=%ld|%s|%lu|%lu", v.lVerb, Printable(Narrow(v.lpszVerbName)).c_str(), v.fuFlags,
                v.grfAttribs);
            // The enumerator hands over a newly allocated name with each verb, so it is freed on
            // every pass.
            CoTaskMemFree(v.lpszVerbName);
        }
        ev->Release();
    }
    DWORD misc = 0;
    hr = obj->GetMiscStatus(DVASPECT_CONTENT, &misc);
    Log("miscstatus=0x%08lX hr=0x%08lX", misc, hr);
}

}  // namespace

namespace tc {

// The size starts at zero and is logged even when the call fails, so "0 0" has to be read together
// with the hr line. Units are hundredths of a millimetre: 2540 is one inch.
void LogExtent(IOleObject *obj, const char *name) {
    SIZEL size = {0, 0};
    HRESULT hr = obj->GetExtent(DVASPECT_CONTENT, &size);
    Log("%s.hr=0x%08lX", name, hr);
    Log("%s=%ld %ld", name, size.cx, size.cy);
}

}  // namespace tc

namespace {

// Draws through the object's view interface, which can answer from the cache without a running
// server. The surface is reported even if Draw fails, so its pixels must be judged with the logged
// result.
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
    // The medium returned by GetData stands on its own, so the data object can go before the
    // picture is used.
    dobj->Release();
    Log("%s.hr=0x%08lX", name.c_str(), hr);
    if (FAILED(hr)) return;
    Log("%s.tymed=%lu", name.c_str(), med.tymed);
    // A successful result still does not fix the medium's kind, so it is checked before the handle
    // is locked as a METAFILEPICT.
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
    // Frees the metafile together with the block that describes it, so this must follow the
    // playing and the unlock.
    ReleaseStgMedium(&med);
}

// Logs the object's text rendering; an object without a data interface leaves no line at all.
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
        // The block can be larger than the text, and a terminator is not assumed: "Map" with its
        // null in a 16-byte block gives 3 characters, while an unterminated block stops at its
        // size.
        std::string s(p, strnlen(p, n));
        GlobalUnlock(med.hGlobal);
        Log("%s=%s", name.c_str(), Printable(s).c_str());
    }
    ReleaseStgMedium(&med);
}

}  // namespace

namespace tc {

// phr reports only the opening of the stream. A read error later ends the loop and keeps the bytes
// gathered so far, and an empty result with a success code means nothing was read.
std::vector<BYTE> ReadStream(IStorage *stg, const std::wstring &name, HRESULT *phr) {
    std::vector<BYTE> data;
    IStream *st = nullptr;
    *phr = stg->OpenStream(name.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &st);
    if (FAILED(*phr)) return data;
    // Reads go in chunks until one returns nothing: 10000 bytes arrive as 4096, 4096 and 1808,
    // then a read of 0 ends the loop.
    BYTE buf[4096];
    ULONG got = 0;
    while (SUCCEEDED(st->Read(buf, sizeof buf, &got)) && got > 0) data.insert(data.end(), buf, buf + got);
    st->Release();
    return data;
}

// Lists only the direct children of the storage. The type is logged as a number, 1 for a storage
// and 2 for a stream, followed by the low 32 bits of the size.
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

// Starts the server for an object that came from OleLoad. The caller must take the before set
// ahead of loading, because the new process is found by comparison with it. Host names and the
// advise connection are set again here, as they belonged to the earlier object.
DWORD RunLoadedObject(IOleObject *obj, Site *site, const std::set<DWORD> &before, const std::string &server,
                      DWORD *conn) {
    DWORD t0 = GetTickCount();
    HRESULT hr = OleRun(obj);
    // Logged ahead of the check so that a failed run still leaves its duration.
    Log("run.ms=%lu", GetTickCount() - t0);
    Check(hr, "run");
    DWORD pid = NewProcess(before, server);
    Log("server2.started=%d", pid ? 1 : 0);
    obj->SetHostNames(L"Test Container", L"Object1");
    *conn = 0;
    obj->Advise(static_cast<IAdviseSink *>(site), conn);
    LogExtent(obj, "running.extent");
    return pid;
}

// Opens both levels and hands them to the caller, who releases sub first and then root. Any
// earlier exclusive opening of the file must be gone by now, or the reopening fails.
void ReopenDocument(const std::wstring &file, IStorage *&root, IStorage *&sub) {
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
}

}  // namespace tc

namespace tc {

// The stream holds the clipboard format, target device, aspect, index, advise flags, a
// reserved word, the extent, the data size and the data (for a metafile picture, the
// metafile's bits).
std::unique_ptr<Surface> PlayStoredPresentation(IStorage *stg, int w, int h, const std::string &name,
                                                bool logAspect) {
    HRESULT hr;
    // The name begins with the character of code 2, followed by OlePres000, the first cached
    // presentation.
    std::vector<BYTE> d = ReadStream(stg, L"\2OlePres000", &hr);
    Log("%s.hr=0x%08lX", name.c_str(), hr);
    if (FAILED(hr)) return nullptr;
    size_t at = 0;
    // Reads the next four bytes and advances; with fewer left it returns false and moves nothing,
    // so a truncated header ends the parse.
    auto dword = [&](DWORD &v) {
        if (at + 4 > d.size()) return false;
        memcpy(&v, &d[at], 4);
        at += 4;
        return true;
    };
    DWORD tag = 0, cf = 0, tdSize = 0, aspect = 0, lindex = 0, advf = 0, reserved = 0, cx = 0, cy = 0,
          size = 0;
    if (!dword(tag)) return nullptr;
    // Either marker means that a numeric clipboard format follows. Any other nonzero tag is the
    // length of a format name, and zero means no format, which leaves cf at 0.
    if (tag == 0xFFFFFFFF || tag == 0xFFFFFFFE) {
        if (!dword(cf)) return nullptr;
    } else if (tag > 0) {
        // A length that runs past the end is caught by the next dword call. The value given to cf
        // only has to differ from CF_METAFILEPICT, so the header is still logged but nothing is
        // played.
        at += tag;  // a registered format's name
        cf = 0xC000;
    }
    // The device size counts its own four bytes: 4 means no target device, and 20 means 16 more
    // bytes to skip.
    if (!dword(tdSize) || tdSize < 4 || at + tdSize - 4 > d.size()) return nullptr;
    at += tdSize - 4;
    if (!dword(aspect) || !dword(lindex) || !dword(advf) || !dword(reserved) || !dword(cx) || !dword(cy) ||
        !dword(size))
        return nullptr;
    Log("%s.cf=%lu", name.c_str(), cf);
    if (logAspect) Log("%s.aspect=%lu", name.c_str(), aspect);
    Log("%s.extent=%lu %lu", name.c_str(), cx, cy);
    // With a numeric format and no target device the header takes 4 + 4 + 4 + 28 = 40 bytes, so a
    // 1000-byte stream logs 960 bytes remaining.
    Log("%s.size=%lu of %lu", name.c_str(), size, static_cast<DWORD>(d.size() - at));
    // The size tests also keep &d[at] inside the vector, since at may equal d.size() after a bare
    // header.
    if (cf != CF_METAFILEPICT || size == 0 || at + size > d.size()) return nullptr;
    HMETAFILE hmf = SetMetaFileBitsEx(size, &d[at]);
    if (!hmf) return nullptr;
    auto s = std::make_unique<Surface>(w, h);
    // No mapping mode is read from the stream, so the picture is played as anisotropic with the
    // stored extent.
    Log("%s.played=%d", name.c_str(), PlayMetafileInto(*s, hmf, MM_ANISOTROPIC, cx, cy) ? 1 : 0);
    DeleteMetaFile(hmf);
    s->Report(name);
    return s;
}

// Registers the site for view changes, which RunEmbed and RunMap wait on through viewChanges. A
// view holds a single sink, so CloseAndRelease removes this one by setting null.
void SetViewAdvise(IOleObject *obj, Site *site) {
    IViewObject *vo = nullptr;
    if (SUCCEEDED(obj->QueryInterface(IID_IViewObject, reinterpret_cast<void **>(&vo)))) {
        vo->SetAdvise(DVASPECT_CONTENT, 0, static_cast<IAdviseSink *>(site));
        vo->Release();
    }
}

// Close comes first, while the site is still attached, so that a save-if-dirty close can reach it.
// The connections are then undone before the last release, because the object holds references to
// the site through them. A conn of 0 means no connection was made, and obj is null on return.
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
    // The count left after this release is logged; above zero, something still holds the object.
    ULONG left = obj->Release();
    Log("%s.release=%lu", name, left);
    obj = nullptr;
}

// Call this after the object is released, since a server normally stays up while it is in use. A
// pid of 0 logs "unknown", and a negative wait result logs ended as 0.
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
    // Taken before OleCreate, so that a server already running is not mistaken for the one this
    // object starts.
    std::set<DWORD> before = ProcessesNamed(server);

    IOleObject *obj = nullptr;
    // Has OLE cache a metafile picture, which the stored presentation and the drawing without a
    // server depend on later.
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
    // Counted before the verb, because a wizard may be answered while DoVerb is still in progress.
    const LONG answered = WizardsAnswered();
    hr = obj->DoVerb(OLEIVERB_SHOW, nullptr, site, 0, nullptr, &rc);
    Log("verb.show.hr=0x%08lX", hr);
    AwaitWizardAfterVerb("verb.show", answered, hr);
    PumpFor(200);
    LogServerWindows("shown", pid);
    hr = obj->DoVerb(OLEIVERB_HIDE, nullptr, site, 0, nullptr, &rc);
    Log("verb.hide.hr=0x%08lX", hr);
    PumpFor(200);
    LogServerWindows("hidden", pid);

    DrawViewObject(obj, "draw_new");
    DrawGetData(obj, "getdata_new");
    LogText(obj, "text_new");

    // Read before the verb so that a notice arriving inside DoVerb counts too: from 3, a change to
    // 4 satisfies the wait even if it came before DoVerb returned.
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
    // TRUE says that this is the storage the object already uses. OleSave also writes the class id
    // that ReopenDocument reads back, but it leaves SaveCompleted to the caller; null there lets
    // the object keep its storage.
    Check(OleSave(ps, sub, TRUE), "save");
    Check(ps->SaveCompleted(nullptr), "savecompleted");
    Log("dirty.after=0x%08lX", ps->IsDirty());
    ps->Release();
    Check(sub->Commit(STGC_DEFAULT), "commit");

    CloseAndRelease(obj, conn, OLECLOSE_SAVEIFDIRTY, "first");
    site->object = nullptr;
    // Both were opened for exclusive use, so they must be released before ReopenDocument can open
    // the same file.
    sub->Release();
    root->Release();
    sub = root = nullptr;
    WaitServerEnd(pid, "server");

    // Read the storage back as files of this program.
    ReopenDocument(file, root, sub);
    std::vector<BYTE> data = ReadStream(sub, native, &hr);
    Log("native.hr=0x%08lX", hr);
    Log("native=%s", Hex(data).c_str());
    PlayStoredPresentation(sub, kDrawW, kDrawH, "pres", true);

    // Loaded, not running: the cache draws.
    site->storage = sub;
    // A fresh snapshot, used twice: after drawing, to show whether loading or drawing started a
    // server, and again in RunLoadedObject.
    before = ProcessesNamed(server);
    Check(OleLoad(sub, IID_IOleObject, site, reinterpret_cast<void **>(&obj)), "load");
    site->object = obj;
    Log("loaded.running=%d", OleIsRunning(obj) ? 1 : 0);
    DrawViewObject(obj, "draw_loaded");
    Log("loaded.serverstarted=%d", NewProcess(before, server) ? 1 : 0);
    LogExtent(obj, "loaded.extent");

    pid = RunLoadedObject(obj, site, before, server, &conn);
    LogText(obj, "text_loaded");
    DrawGetData(obj, "getdata_loaded");
    DrawViewObject(obj, "draw_running");

    // Closed without saving, so this second run is not written back to the file.
    CloseAndRelease(obj, conn, OLECLOSE_NOSAVE, "second");
    site->object = nullptr;
    sub->Release();
    root->Release();
    WaitServerEnd(pid, "server2");
    site->Release();
}

}  // namespace tc
