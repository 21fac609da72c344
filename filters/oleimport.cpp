// Clipboard formats and the import through OLE servers: see oleimport.h.
#include "filters/oleimport.h"

#include <cstring>

#include "resources/resource.h"
#include "base/base.h"

namespace {

// Finds out whether a class's OLE server offers picture interchange data and fetches that data
// from it. OleImportFile goes from the file's extension to a program id and a class id, asks
// FindExchangeFormat for the clipboard format, then starts the server, loads the file and has
// GetExchangeData return a memory handle that the caller owns. Format numbers sit in one shared
// table that stays zero until RegisterClipFormats runs, so FindExchangeFormat registers before it
// reads one. The names must keep the order of ClipFormatId, which indexes both tables.
const char *const kNames[CLIPFMT_COUNT] = {
    "NorvaMetafile",  "Norva 32-bit Picture Interchange Data", "Norva Picture Interchange Data",
    "Embed Source",   "Embedded Object",                        "FileName",
    "Link Source",    "Object Descriptor",                      "OwnerLink",
};

UINT g_formats[CLIPFMT_COUNT] = {};
bool g_registered = false;
int g_registrations = 0;

const int kClassIdAt = 6;  // where the class id string goes in the key template

HGLOBAL GetExchangeData(IDataObject *data, UINT format) {
    FORMATETC fe;
    fe.cfFormat = static_cast<CLIPFORMAT>(format);
    fe.ptd = nullptr;
    fe.dwAspect = DVASPECT_CONTENT;
    fe.lindex = -1;
    fe.tymed = format == CF_BITMAP ? TYMED_GDI : format == CF_METAFILEPICT ? TYMED_MFPICT : TYMED_HGLOBAL;
    STGMEDIUM medium = {};
    if (FAILED(data->GetData(&fe, &medium))) return nullptr;
    // hGlobal shares a union with the bitmap and metafile handles, so this one read serves
    // whichever tymed was asked for.
    HGLOBAL handle = medium.hGlobal;
    if (!handle) {
        ReleaseStgMedium(&medium);
        return nullptr;
    }
    void *bytes = GlobalLock(handle);
    if (!bytes) {
        ReleaseStgMedium(&medium);
        return nullptr;
    }
    if (!medium.pUnkForRelease) {
        // The medium is ours.
        GlobalUnlock(handle);
        return handle;
    }
    // The server keeps its medium: take a copy.
    const SIZE_T size = GlobalSize(handle);
    HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE | GMEM_ZEROINIT, size);
    if (copy) {
        void *to = GlobalLock(copy);
        if (to) {
            std::memcpy(to, bytes, size);
            GlobalUnlock(copy);
        } else {
            GlobalFree(copy);
            copy = nullptr;
        }
    }
    GlobalUnlock(handle);
    // This comes after the copy and the unlock because releasing lets the server free its memory.
    // A failed copy also passes here, and null is returned.
    ReleaseStgMedium(&medium);
    return copy;
}

}  // namespace

void RegisterClipFormats(void) {
    if (g_registered) return;
    // Windows gives every program the same number for the same name, which is what lets both sides
    // of a transfer agree. A name that fails to register keeps 0 and is not tried again.
    for (int i = 0; i < CLIPFMT_COUNT; ++i) g_formats[i] = RegisterClipboardFormatA(kNames[i]);
    g_registered = true;
    ++g_registrations;
}

UINT ClipFormat(ClipFormatId id) { return id >= 0 && id < CLIPFMT_COUNT ? g_formats[id] : 0; }
const char *ClipFormatName(ClipFormatId id) { return id >= 0 && id < CLIPFMT_COUNT ? kNames[id] : ""; }
int ClipFormatsRegistrations(void) { return g_registrations; }

// The class id wins when both are given; the program id is resolved only without one. The format
// is zeroed first, so a return of 0 or 2 leaves it 0.
int FindExchangeFormat(const CLSID *clsid, const char *progId, UINT *format) {
    if (format) *format = 0;
    CLSID found;
    if (!clsid) {
        if (!progId) return 0;
        WCHAR wide[256];
        if (!MultiByteToWideChar(CP_ACP, 0, progId, -1, wide, 256)) return 0;
        if (FAILED(CLSIDFromProgID(wide, &found))) return 0;
        clsid = &found;
    }
    WCHAR wideId[64];
    if (!StringFromGUID2(*clsid, wideId, 64)) return 0;
    char classId[64];
    if (!WideCharToMultiByte(CP_ACP, 0, wideId, -1, classId, sizeof classId, nullptr, nullptr)) return 0;
    if (lstrcmpiA(classId, LoadStr(IDS_FLT_OWN_CLASS_ID)) == 0) return 2;

    char key[MAX_PATH];
    lstrcpynA(key, LoadStr(IDS_FLT_FORMATS_KEY), sizeof key);
    const size_t idLength = std::strlen(classId);
    // The id overwrites the template in place and the text after it stays as the rest of the key.
    // A braced id has 38 characters, so the key needs at least 6 + 38 = 44.
    if (std::strlen(key) < kClassIdAt + idLength) return 0;
    std::memcpy(key + kClassIdAt, classId, idLength);
    HKEY formats;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, key, 0, KEY_READ, &formats) != ERROR_SUCCESS) return 0;
    char wide32[256];
    lstrcpynA(wide32, LoadStr(IDS_FLT_PICTURE32_VALUE), sizeof wide32);
    const char *narrow = kNames[CLIPFMT_PICTURE16];
    int result = 0;
    for (DWORD i = 0; result == 0; ++i) {
        char sub[256];
        if (RegEnumKeyA(formats, i, sub, sizeof sub) != ERROR_SUCCESS) break;
        char value[129] = "";
        LONG size = 128;
        // A value too long for the buffer fails here, and only that subkey is passed over.
        if (RegQueryValueA(formats, sub, value, &size) != ERROR_SUCCESS) continue;
        value[128] = '\0';
        // Only the start of the value is compared, so text after the name is accepted. An empty
        // name would match every value, hence the first test. The first subkey to match either
        // name ends the search, so registry order decides between the two formats.
        if (wide32[0] && std::strncmp(value, wide32, std::strlen(wide32)) == 0) {
            RegisterClipFormats();
            if (format) *format = ClipFormat(CLIPFMT_PICTURE32);
            result = 1;
        } else if (std::strncmp(value, narrow, std::strlen(narrow)) == 0) {
            RegisterClipFormats();
            if (format) *format = ClipFormat(CLIPFMT_PICTURE16);
            result = 1;
        }
    }
    RegCloseKey(formats);
    return result;
}

HGLOBAL OleImportFile(const char *path) {
    if (!path) return nullptr;
    const char *dot = std::strrchr(path, '.');
    char extension[MAX_PATH];
    lstrcpynA(extension, dot ? dot : path, sizeof extension);
    if (lstrcmpiA(extension, ".PAT") == 0) lstrcpyA(extension, ".PAT");

    char progId[257] = "";
    LONG size = 256;
    if (RegQueryValueA(HKEY_CLASSES_ROOT, extension, progId, &size) != ERROR_SUCCESS || !progId[0]) return nullptr;
    WCHAR wideProgId[257];
    if (!MultiByteToWideChar(CP_ACP, 0, progId, -1, wideProgId, 257)) return nullptr;
    CLSID clsid;
    if (FAILED(CLSIDFromProgID(wideProgId, &clsid))) return nullptr;
    UINT format = 0;
    if (FindExchangeFormat(&clsid, nullptr, &format) == 0) return nullptr;

    IOleObject *object = nullptr;
    if (FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IOleObject,
                                reinterpret_cast<void **>(&object))) ||
        !object)
        return nullptr;
    HGLOBAL result = nullptr;
    if (SUCCEEDED(OleRun(object))) {
        IPersistFile *file = nullptr;
        if (SUCCEEDED(object->QueryInterface(IID_IPersistFile, reinterpret_cast<void **>(&file))) && file) {
            WCHAR widePath[MAX_PATH];
            // Mode 0 is STGM_READ, so the server opens the file for reading only.
            if (MultiByteToWideChar(CP_ACP, 0, path, -1, widePath, MAX_PATH) && SUCCEEDED(file->Load(widePath, 0))) {
                IDataObject *data = nullptr;
                if (SUCCEEDED(object->QueryInterface(IID_IDataObject, reinterpret_cast<void **>(&data))) && data) {
                    result = GetExchangeData(data, format);
                    data->Release();
                }
            }
            file->Release();
        }
    }
    // Reached on failure too, so a started server is always told to close, without saving. The
    // result outlives it because GetExchangeData returns only memory handed over or copied.
    object->Close(OLECLOSE_NOSAVE);
    object->Release();
    return result;
}
