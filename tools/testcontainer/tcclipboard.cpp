/* The clipboard commands: clipput, clipget and clipraw. */
#include "tools/testcontainer/testcontainerprivate.h"

using namespace tc;

namespace tc {

void RunClipPut() {
    // Registering the same name gives the same format number throughout the session, so clipget in
    // another process can find this data by name.
    CLIPFORMAT cf =
        static_cast<CLIPFORMAT>(RegisterClipboardFormatA(Arg("format", "Norva Test Private").c_str()));
    std::vector<BYTE> priv;
    // A fixed pattern, 1, 4, 7 up to 190, which fits a byte without wrapping and is easy to
    // recognise in a hex dump.
    for (int i = 0; i < 64; ++i) priv.push_back(static_cast<BYTE>(i * 3 + 1));
    TextData *d = new TextData(Arg("text", "container text"), cf, priv);
    Check(OleSetClipboard(d), "setclipboard");
    d->Release();
    // Flushing renders the data onto the clipboard, so that it outlives this process and the data
    // object.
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
            // Predefined formats have no registered name and the call fails for them; CF_TEXT, for
            // instance, is logged as #1.
            if (!GetClipboardFormatNameA(fe.cfFormat, name, sizeof name))
                snprintf(name, sizeof name, "#%u", fe.cfFormat);
            Log("clip.format=%s|%lu", Printable(name).c_str(), fe.tymed);
            // The enumerator allocates the target device for its caller to free; null is accepted.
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
            // GlobalSize may exceed the size asked for at allocation. Text is therefore cut at its
            // first null, or at the block's end if there is none, while the private dump can show
            // trailing extra bytes.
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
        // Any medium received is released, even one of another type that was not logged.
        if (SUCCEEDED(hr)) ReleaseStgMedium(&med);
    }
    d->Release();
}

void RunClipRaw() {
    const std::string name = Arg("format");
    const UINT cf = RegisterClipboardFormatA(name.c_str());
    bool open = false;
    // OpenClipboard fails while another window holds the clipboard, so it is tried up to 50 times,
    // with a PumpFor(100) after each failure.
    for (int i = 0; i < 50 && !open; ++i) {
        open = OpenClipboard(nullptr) != FALSE;
        if (!open) PumpFor(100);
    }
    if (!open) throw Failed{"openclipboard"};
    // Enumeration needs the clipboard open; 0 both starts and ends it.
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
        // The first two bytes are read as a little-endian number: 05 00 gives 5.
        if (p != nullptr && size >= 2) Log("clipraw.count=%u", static_cast<unsigned>(p[0] | p[1] << 8));
        if (p != nullptr) Log("clipraw.hex=%s", Hex(std::vector<BYTE>(p, p + size)).c_str());
        // The clipboard keeps ownership of the handle, so it is only unlocked, not freed, and that
        // before the clipboard closes.
        GlobalUnlock(h);
    }
    CloseClipboard();
}

}  // namespace tc
