// Vector patterns: directory, filter session, imports and the RIFF reader.
#include "fills/vecpat.h"

#include <commdlg.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <utility>
#include <vector>

#include "base/base.h"
#include "fills/fillimage.h"
#include "metafile/stream/mfstream.h"
#include "metafile/writers/mfwriters.h"
#include "metafile/players/players.h"
#include "resources/resource.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "fills/vecpatseam.h"
#include "fills/fillimport.h"
#include "fills/fillspriv.h"

namespace {

// Memory blocks of a preview are reported under the filter interface's name.
const char kPreviewSource[] = "filtapi";

// Holds the answer of FltStartSession, non-zero while a session is open. Both import functions
// refuse to work while it is 0.
int g_sessionStarted = 0;
// While this is null, VecPatBrowse behaves as if the user had cancelled.
VecPatOpenDialogProc g_openDialog = nullptr;
VecPatMediaProc g_mediaManager = nullptr;

// The path is emptied first, so the buffer is a valid string even if the call writes nothing.
void SettingsPath(char *path, int size) {
    path[0] = '\0';
    CfgGetAppIniPath(path, size);
}

// The wait cursor for the length of one operation.

}  // namespace

// Answers the procedure installed before, so that a caller can put it back afterwards.
VecPatOpenDialogProc VecPatSetOpenDialog(VecPatOpenDialogProc proc) {
    return std::exchange(g_openDialog, proc);
}

VecPatMediaProc VecPatSetMediaManager(VecPatMediaProc proc) {
    return std::exchange(g_mediaManager, proc);
}

// ---- Directory ------------------------------------------------------------------------

int VecPatGetDir(char *path, int size) {
    // One byte is set aside for a backslash below, so a buffer of one byte could hold no path at
    // all.
    if (path == nullptr || size <= 1) return 0;
    char settings[MAX_PATH], fallback[MAX_PATH + 16] = "";
    SettingsPath(settings, sizeof settings);
    // The second buffer has 16 bytes beyond MAX_PATH, enough for the nine characters appended here
    // and the string end. Without a custom folder the fallback stays empty.
    if (CfgGetCustomDir(fallback, MAX_PATH) > 0) std::strcat(fallback, "PATTERNS\\");
    // Room for the backslash that may still be added.
    const int length = IniGetPath("Directories", "ImportVector", fallback, path, size - 1, settings);
    if (length <= 0) return 0;
    PathAddBackslash(path);
    CharUpperA(path);
    return static_cast<int>(std::strlen(path));
}

void VecPatSetDir(const char *path) {
    if (path == nullptr) return;
    // Sized for the longest path the next test lets through: 259 characters, a backslash and the
    // string end make 261 bytes. A longer path is ignored and the stored setting stays.
    char dir[MAX_PATH + 1];
    if (std::strlen(path) >= MAX_PATH) return;
    std::strcpy(dir, path);
    PathAddBackslash(dir);
    CharUpperA(dir);
    char settings[MAX_PATH];
    SettingsPath(settings, sizeof settings);
    IniWritePath("Directories", "ImportVector", dir, settings);
}

// The path is input and output: its text is offered as the starting file name, and it is
// overwritten only after OK with a name that fits.
int VecPatBrowse(HWND parent, char *path, int size, const char *initialDir) {
    if (path == nullptr || size <= 0) return 0;
    char filter[82] = "", extension[4] = "", title[128] = "";
    std::snprintf(title, sizeof title, "%s", LoadStr(IDS_VECPAT_BROWSE_TITLE));
    // The filter text ends in two string ends whatever its length.
    std::strncpy(filter, LoadStr(IDS_VECPAT_BROWSE_FILTER), 80);
    // The dialog wants its filter as strings one after another, so each bar becomes a string end.
    // The loop steps past the zero it has just written before testing again, and so runs on to the
    // real end of the text.
    for (char *c = filter; *c != '\0'; ++c)
        if (*c == '|') *c = '\0';
    // At most three characters go into four zeroed bytes, which leaves the extension terminated.
    std::strncpy(extension, LoadStr(IDS_VECPAT_BROWSE_EXTENSION), 3);
    char file[MAX_PATH] = "";
    std::snprintf(file, sizeof file, "%s", path);
    char dir[MAX_PATH] = "";
    if (initialDir != nullptr) {
        std::snprintf(dir, sizeof dir, "%s", initialDir);
        const size_t n = std::strlen(dir);
        if (n > 1 && dir[n - 1] == '\\' && dir[n - 2] != ':') dir[n - 1] = '\0';
    }
    OPENFILENAMEA ofn;
    std::memset(&ofn, 0, sizeof ofn);
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = parent;
    ofn.lpstrFilter = filter;
    ofn.lpstrFile = file;
    ofn.nMaxFile = sizeof file;
    ofn.lpstrInitialDir = dir[0] != '\0' ? dir : nullptr;
    ofn.lpstrTitle = title;
    ofn.lpstrDefExt = extension;
    // OFN_NOCHANGEDIR keeps the process's current directory as it was, whatever folder the user
    // visits.
    ofn.Flags = OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST;
    // Only OK counts: a cancelled dialog (answer 1) changes nothing, and the media button
    // (0) hands the folder the dialog showed over to the media manager.
    // Without a dialog installed nothing can be chosen: as cancelled.
    const int answer = g_openDialog != nullptr ? g_openDialog(&ofn, 1) : 1;
    if (answer != 2) {
        CommDlgExtendedError();
        if (answer == 0 && g_mediaManager != nullptr) g_mediaManager(file);
        return 0;
    }
    // A name too long for the caller's buffer counts as no choice; it is not cut, since a
    // shortened path would name another file.
    if (std::strlen(file) >= static_cast<size_t>(size)) return 0;
    std::strcpy(path, file);
    return 1;
}

// ---- Filter session -------------------------------------------------------------------

int VecPatSessionStart(const char *applicationName) {
    // A second start answers the running session and ignores the name it was given.
    if (g_sessionStarted) return g_sessionStarted;
    // Static, so the pointer handed to the filter interface stays valid after this function
    // returns.
    static char settings[MAX_PATH];
    SettingsPath(settings, sizeof settings);
    // A failed start leaves 0 here, so the next call tries again.
    g_sessionStarted = FltStartSession(6, applicationName, settings);
    return g_sessionStarted;
}

// Forgets the session without ending it, unlike VecPatSessionEnd, which calls FltTerminateSession
// first.
void VecPatSessionReset() { g_sessionStarted = 0; }

void VecPatSessionEnd() {
    if (!g_sessionStarted) return;
    FltTerminateSession();
    g_sessionStarted = 0;
}

int VecPatSessionStarted() { return g_sessionStarted; }

// ---- Imports --------------------------------------------------------------------------

int VecPatLoadPreview(const char *path, UdxImage **image) {
    // The output is cleared ahead of every test, so a caller that ignores the answer still finds
    // null after a refusal.
    if (image != nullptr) *image = nullptr;
    FillWaitCursor wait;
    if (image == nullptr || !g_sessionStarted || path == nullptr || path[0] == '\0') return 0;
    char name[MAX_PATH], settings[MAX_PATH];
    std::snprintf(name, sizeof name, "%s", path);
    SettingsPath(settings, sizeof settings);
    FltFileRequest request;
    std::memset(&request, 0, sizeof request);
    request.size = sizeof request;
    // Asks for a finished picture of 48 by 48 at 8 bits per pixel, in contrast to the drawing
    // request that DrawImportedFile makes.
    request.flags = FLT_REQ_PICTURE;
    request.pictureWidth = 48;
    request.pictureHeight = 48;
    request.bitsPerPixel = 8;
    request.fileName = name;
    request.directory = settings;
    // The import runs only after a successful open, and the result is taken out of the request
    // before the request is closed.
    if (FltOpenFile(&request) && FltImportFile(&request)) *image = static_cast<UdxImage *>(request.result);
    FltCloseFile(&request);
    return *image != nullptr ? 1 : 0;
}

namespace {

// The bounding rectangle of the drawing a metafile entry holds.
bool ReadPictureBounds(uint32_t entry, int32_t rect[4]) {
    // Plays the stored metafile to learn its bounds. The layers are opened in the order file,
    // stream, player and closed in reverse; rect is written only on success.
    HMMIO file = BlkOpen(entry, 0);
    if (file == nullptr) return false;
    MetaStream stream;
    bool ok = false;
    if (OpenMetaStream(file, META_HANDLE_STREAM, 1, &stream)) {
        if (NmxPlayer *player = NmxPlayerCreate(&stream)) {
            WorldRect bounds = {};
            // This call reports success with 0, unlike most of its neighbours here.
            if (NmxPlayerGetInfo(player, 0, &bounds) == 0) {
                rect[0] = bounds.left;
                rect[1] = bounds.top;
                rect[2] = bounds.right;
                rect[3] = bounds.bottom;
                ok = true;
            }
            NmxPlayerFree(player);
        }
        CloseMetaStream(&stream);
    }
    BlkClose(file);
    return ok;
}

// The filter draws the file into the recording context.
int DrawImportedFile(UdxFront *context, void *data) {
    // Serves as the draw callback of VecPatRecordPicture, which passes the request through as
    // plain data.
    auto *request = static_cast<FltFileRequest *>(data);
    request->flags |= FLT_REQ_DRAW;
    request->targetDevice = context;
    const int ok = FltOpenFile(request) && FltImportFile(request);
    // The recording context is destroyed soon after this returns, so the request must not keep
    // pointing to it. Closing the request is left to ImportDrawing.
    request->targetDevice = nullptr;
    return ok;
}

// Draws the file into a new metafile entry; the entry, or 0.
uint32_t ImportDrawing(FltFileRequest *request) {
    // The request is closed whether or not the recording worked, and also when the callback was
    // never reached.
    const uint32_t entry = VecPatRecordPicture(DrawImportedFile, request);
    FltCloseFile(request);
    return entry;
}

}  // namespace

uint32_t VecPatRecordPicture(VecPatDrawProc draw, void *data) {
    // Records whatever the callback draws as a binary metafile in a new temporary block. On
    // success the caller owns the entry and gives it up with BlkRelease; on failure the entry is
    // released here and the answer is 0.
    if (draw == nullptr) return 0;
    BlockId entry = 0;
    HMMIO file = BlkCreateTempFile(&entry, 0);
    if (file == nullptr) return 0;
    MetaStream stream;
    bool ok = false;
    if (OpenMetaStream(file, META_HANDLE_STREAM, 0, &stream)) {
        UdxBinaryMetafileDeviceData device;
        std::memset(&device, 0, sizeof device);
        device.stream = &stream;
        device.platform = 2;
        device.wide = 1;
        if (UdxFront *context = UdxCreate(UDX_DEV_BINARY_META, &device)) {
            // Finishing runs even after a failed callback, and both must succeed for the entry to
            // be kept.
            ok = draw(context, data) != 0;
            if (UdxFinishBinaryMetafile(context) != 0) ok = false;  // a drawing that would not read again
            UdxDestroy(context);
        }
        CloseMetaStream(&stream);
    }
    BlkClose(file);
    // Reached only once the stream and the file are closed, so the entry is released with nothing
    // still open on it.
    if (!ok) {
        BlkRelease(entry);
        return 0;
    }
    return entry;
}

int VecPatImport(int mode, FillRecord *record, const char *path, int ask, HWND parent, UdxImage **image) {
    if (image != nullptr) *image = nullptr;
    FillWaitCursor wait;
    if (!g_sessionStarted) return 0;
    // Each mode has its own precondition: a drawing needs a vector fill to go into, a picture
    // needs a place for the image.
    if (mode == VECPAT_IMPORT_DRAWING && (record == nullptr || record->type != FILL_VECTOR)) return 0;
    if (mode == VECPAT_IMPORT_PICTURE && image == nullptr) return 0;
    FltFileRequest request;
    FltDialogRecord dialog;
    FltPrepareFileDialog(&request, &dialog, parent, 0x1E000, 0x40000);

    char name[MAX_PATH] = "";
    if (path != nullptr) std::snprintf(name, sizeof name, "%s", path);
    // With ask 1 the dialog appears every time, with 2 only when no name was given; with other
    // values the given name is used as it is.
    if (ask == 1 || (ask == 2 && name[0] == '\0')) {
        dialog.startName = name;
        const int chosen = FltRunFileDialog(&request, parent, &dialog);
        // The dialog's name comes in global memory. It is copied to the local buffer before it is
        // freed, and the request's pointer is cleared so that it does not refer to freed memory.
        char *picked = request.fileName;
        request.fileName = nullptr;
        const bool named = chosen && picked != nullptr && picked[0] != '\0';
        if (named) std::snprintf(name, sizeof name, "%s", picked);
        if (picked != nullptr) GlobalFree(picked);
        // A cancelled dialog ends the import before the record has been changed.
        if (!named) return 0;
    }
    if (name[0] == '\0') return 0;
    request.fileName = name;

    if (mode == VECPAT_IMPORT_PICTURE) {
        request.flags = FLT_REQ_PICTURE;
        if (FltOpenFile(&request) && FltImportFile(&request)) *image = static_cast<UdxImage *>(request.result);
        FltCloseFile(&request);
        return *image != nullptr ? 1 : 0;
    }

    // The new drawing is recorded in full before the old one is released, so a failed import
    // leaves the fill with its former picture.
    const uint32_t entry = ImportDrawing(&request);
    if (entry == 0) return 0;
    if (record->tiled.picture != 0) BlkRelease(record->tiled.picture);
    record->tiled.picture = entry;
    if (record->tiled.tileData != 0) {
        if (auto *data = static_cast<FillTileData *>(MemLock(record->tiled.tileData, 0))) {
            std::snprintf(data->name, sizeof data->name, "%s", name);
            // The image entry was made for the former picture, so it is released and set to 0
            // along with the change of name.
            if (data->imageEntry != 0) FillReleaseImageEntry(data->imageEntry);
            data->imageEntry = 0;
            MemUnlock(record->tiled.tileData);
        }
    }
    // The bounds are read from the recorded entry, not from the imported file, so they describe
    // what the fill will really draw.
    ReadPictureBounds(record->tiled.picture, record->tiled.pictureRect);
    return 1;
}

// ---- RIFF reader ----------------------------------------------------------------------

struct RiffReader {
    // One of the two handles is set for the life of a reader: RiffOpen fills file when buffered
    // and mmio otherwise. The functions below test mmio first and take file as the other case.
    HMMIO mmio;
    FILE *file;
    uint32_t fileSize;   // bytes in the file when it was opened
    uint32_t remaining;  // form data after the form type (RiffReadForm)
};

namespace {

constexpr uint32_t kRiff = RiffId('R', 'I', 'F', 'F');
constexpr uint32_t kList = RiffId('L', 'I', 'S', 'T');

// Pairs a form type with the version its file is treated as.
struct FormVersion {
    uint32_t form;
    int version;
};
// Form types are compared with their case, so VKX and vkx spellings are different entries. Several
// forms share a version; a form not listed here counts as unknown.
const FormVersion kForms[] = {
    {RiffId('V', 'K', 'X', ' '), 300}, {RiffId('V', 'K', 'X', '4'), 404}, {RiffId('V', 'K', 'S', 'T'), 404},
    {RiffId('V', 'K', 'X', '5'), 501}, {RiffId('V', 'K', 'T', '5'), 501}, {RiffId('v', 'k', 'x', '6'), 600},
    {RiffId('v', 'k', 't', '6'), 600},
};

// Builds the value from bytes in file order: 10 01 00 00 in hexadecimal gives 272. The top byte is
// widened to unsigned first, because shifting 80 hexadecimal by 24 would not fit a signed int.
uint32_t Le32(const uint8_t *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

// Answers -1 when the position cannot be told, which LeftInFile turns into nothing left.
int32_t Position(RiffReader *r) {
    if (r->mmio != nullptr) return mmioSeek(r->mmio, 0, SEEK_CUR);
    const long at = std::ftell(r->file);
    return at < 0 ? -1 : static_cast<int32_t>(at);
}

// Bytes between the reader and the end of the file.
uint32_t LeftInFile(RiffReader *r) {
    // With a file of 1000 bytes and the reader at 12 this gives 988; a reader beyond the end gives
    // 0 rather than a wrapped difference.
    const int32_t at = Position(r);
    return at >= 0 && static_cast<uint32_t>(at) <= r->fileSize ? r->fileSize - static_cast<uint32_t>(at) : 0;
}

bool ReadU32(RiffReader *r, uint32_t *value) {
    uint8_t b[4];
    if (!RiffRead(r, b, 4)) return false;
    *value = Le32(b);
    return true;
}

}  // namespace

int RiffOpen(const char *path, int readWrite, int buffered, RiffReader **reader) {
    if (reader == nullptr) return 0;
    *reader = nullptr;
    if (path == nullptr || path[0] == '\0') return 0;
    RiffReader r = {};
    if (buffered) {
        // The ANSI file functions take the name as the caller gave it; an OEM form would
        // turn any letter outside ASCII into another one.
        r.file = std::fopen(path, readWrite ? "r+b" : "rb");
        if (r.file == nullptr) return 0;
        // The size is found by going to the end and back. If that fails it counts as 0, and
        // LeftInFile then reports an empty file.
        long size = -1;
        if (std::fseek(r.file, 0, SEEK_END) == 0) size = std::ftell(r.file);
        std::fseek(r.file, 0, SEEK_SET);
        r.fileSize = size > 0 ? static_cast<uint32_t>(size) : 0;
    } else {
        char name[MAX_PATH];
        if (std::strlen(path) >= sizeof name) return 0;
        // mmioOpenA takes a writable name, so it gets a copy; a path of MAX_PATH characters or
        // more is refused before copying.
        std::strcpy(name, path);
        r.mmio = mmioOpenA(name, nullptr, MMIO_ALLOCBUF | (readWrite ? MMIO_READWRITE : MMIO_READ));
        if (r.mmio == nullptr) return 0;
        const LONG size = mmioSeek(r.mmio, 0, SEEK_END);
        mmioSeek(r.mmio, 0, SEEK_SET);
        r.fileSize = size > 0 ? static_cast<uint32_t>(size) : 0;
    }
    *reader = new (std::nothrow) RiffReader(r);
    // Without a reader the caller has nothing to close, so the open handle is closed here.
    if (*reader == nullptr) {
        if (r.file != nullptr) std::fclose(r.file);
        if (r.mmio != nullptr) mmioClose(r.mmio, 0);
        return 0;
    }
    return 1;
}

// The reader is deleted even when closing its handle fails; the answer 0 then tells a writer that
// its data may not have reached the file.
int RiffClose(RiffReader *reader) {
    if (reader == nullptr) return 0;
    int ok = 1;
    if (reader->file != nullptr) ok = std::fclose(reader->file) == 0;
    if (reader->mmio != nullptr) ok = mmioClose(reader->mmio, 0) == 0;
    delete reader;
    return ok;
}

int RiffRead(RiffReader *reader, void *buffer, uint32_t n) {
    if (reader == nullptr || (buffer == nullptr && n != 0)) return 0;
    // Reading nothing succeeds without touching the file, which lets callers pass an empty colour
    // table or chunk.
    if (n == 0) return 1;
    if (reader->mmio != nullptr) {
        // mmioRead takes a signed length, and a larger count would turn negative. A short read
        // counts as failure, though the buffer may be partly filled by then.
        if (n > 0x7FFFFFFF) return 0;
        return mmioRead(reader->mmio, static_cast<HPSTR>(buffer), static_cast<LONG>(n)) == static_cast<LONG>(n);
    }
    uint8_t *out = static_cast<uint8_t *>(buffer);
    for (uint32_t i = 0; i < n; ++i) {
        const int c = std::fgetc(reader->file);
        if (c == EOF) return 0;
        out[i] = static_cast<uint8_t>(c);
    }
    return 1;
}

// Moves forward only. Going past the end of the file can succeed here, and it is the next read
// that fails.
int RiffSkip(RiffReader *reader, uint32_t n) {
    if (reader == nullptr) return 0;
    if (n == 0) return 1;
    if (n > 0x7FFFFFFF) return 0;
    if (reader->mmio != nullptr) return mmioSeek(reader->mmio, static_cast<LONG>(n), SEEK_CUR) != -1;
    return std::fseek(reader->file, static_cast<long>(n), SEEK_CUR) == 0;
}

int RiffSkipPadded(RiffReader *reader, uint32_t n) {
    // Chunks are padded to an even length, so 5 bytes are skipped as 6. The largest value is
    // refused because its padding would wrap the sum to 0.
    if (n == 0xFFFFFFFF) return 0;
    return RiffSkip(reader, n + (n & 1));
}

int RiffSeek(RiffReader *reader, uint32_t position) {
    if (reader == nullptr || position > 0x7FFFFFFF) return 0;
    if (reader->mmio != nullptr) {
        // Changes still in the buffer are written out before the position moves.
        mmioFlush(reader->mmio, 0);
        return mmioSeek(reader->mmio, static_cast<LONG>(position), SEEK_SET) == static_cast<LONG>(position);
    }
    return std::fseek(reader->file, static_cast<long>(position), SEEK_SET) == 0;
}

int RiffReadChunkData(RiffReader *reader, void *buffer, uint32_t bufferSize, uint32_t chunkSize) {
    if (reader == nullptr || (buffer == nullptr && bufferSize != 0)) return 0;
    // Leaves the reader at the next chunk whatever the two sizes are. A 16-byte buffer and a chunk
    // of 8 read 8 bytes and zero the other 8; a chunk of 21 reads 16, skips 5 and then the padding
    // byte.
    const uint32_t n = bufferSize < chunkSize ? bufferSize : chunkSize;
    if (!RiffRead(reader, buffer, n)) return 0;
    if (bufferSize > n) std::memset(static_cast<uint8_t *>(buffer) + n, 0, bufferSize - n);
    if (chunkSize > n && !RiffSkip(reader, chunkSize - n)) return 0;
    return (chunkSize & 1) ? RiffSkip(reader, 1) : 1;
}

int RiffFindChunk(RiffReader *reader, const uint32_t *ids, int end, int count, uint32_t *remaining, int *index,
                  uint32_t *size) {
    // The first count entries of ids are chunk ids, those from count up to end are list types. A
    // find leaves the reader at the data, with *remaining already reduced by the whole chunk.
    // Running out of chunks also answers 1, with *index at -1, so callers must test the index too.
    if (reader == nullptr || ids == nullptr || remaining == nullptr || index == nullptr || size == nullptr) return 0;
    *index = -1;
    *size = 0;
    while (*remaining != 0) {
        uint8_t head[8];
        if (!RiffRead(reader, head, 8)) return 0;
        const uint32_t id = Le32(head), length = Le32(head + 4);
        // Header, data and padding: a length of 5 takes 14 bytes. The sum is made in 64 bits
        // because a length near the 32-bit limit would wrap and pass the next test.
        const uint64_t full = uint64_t(length) + (length & 1) + 8;
        // A chunk that claims more than its parent has left ends the search, and clearing the
        // count makes a repeated call find nothing.
        if (full > *remaining) {
            *remaining = 0;
            return 0;
        }
        *remaining -= static_cast<uint32_t>(full);
        if (id != kList) {
            for (int i = 0; i < count; ++i) {
                if (ids[i] == id) {
                    *index = i;
                    *size = length;
                    return 1;
                }
            }
            if (!RiffSkipPadded(reader, length)) return 0;
            continue;
        }
        uint32_t type = 0;
        // A list's first four data bytes are its type, so a shorter list cannot be valid.
        if (length < 4 || !ReadU32(reader, &type)) return 0;
        // The reader now stands at the first chunk inside the list, and the size given leaves out
        // the type, so it can serve as the count for a search within.
        for (int i = count; i < end; ++i) {
            if (ids[i] == type) {
                *index = i;
                *size = length - 4;
                return 1;
            }
        }
        // The type has been read already: for a length of 21, 17 bytes and one of padding are
        // still to be skipped.
        if (!RiffSkip(reader, length - 4 + (length & 1))) return 0;
    }
    return 1;
}

int RiffReadForm(RiffReader *reader, uint32_t *length, int *version) {
    if (length != nullptr) *length = 0;
    if (version != nullptr) *version = 0;
    if (reader == nullptr) return 0;
    // Cleared first, so a failed read leaves no count from an earlier form behind.
    reader->remaining = 0;
    uint8_t head[12];
    if (!RiffRead(reader, head, 12) || Le32(head) != kRiff) return 0;
    const uint32_t size = Le32(head + 4);
    const uint32_t form = Le32(head + 8);
    int known = 0;
    for (const FormVersion &f : kForms)
        if (f.form == form) known = f.version;
    // The RIFF size includes the four bytes of the form type: a size of 104 leaves 100. The count
    // is stored even for an unknown form, although the answer is then 0.
    reader->remaining = size > 3 ? size - 4 : 0;
    if (length != nullptr) *length = reader->remaining;
    if (version != nullptr) *version = known;
    return known != 0 ? 1 : 0;
}

int RiffGetFileKind(RiffReader *reader) {
    if (reader == nullptr) return RIFF_KIND_NONE;
    int version = 0;
    // Expects the reader at the start of the file. On success it is left behind the form header
    // with its count set, which is where RiffReadPreview takes over.
    if (RiffReadForm(reader, nullptr, &version)) {
        if (version == 300) return RIFF_KIND_V300;
        if (version >= 404) return RIFF_KIND_LATER;
    }
    // An unknown file is rewound and its count cleared, as if nothing had been read.
    reader->remaining = 0;
    RiffSeek(reader, 0);
    return RIFF_KIND_NONE;
}

namespace {

// Reads a preview bitmap of at most `room` bytes: the information header (a shorter
// one padded with zeros, a longer one cut to 40 bytes), the colour table and the
// pixels, each checked against the room before anything is allocated.
int ReadBitmap(RiffReader *r, uint32_t room, MemHandle *info, MemHandle *pixels) {
    uint8_t header[40] = {};
    if (room < 4 || !RiffRead(r, header, 4)) return 0;
    const uint32_t headerSize = Le32(header);
    if (headerSize < 12 || headerSize > room) return 0;
    const uint32_t kept = headerSize < 40 ? headerSize : 40;
    // The first four bytes are already in the header. A header of 124 bytes reads 36 more and
    // skips 84; one of 12 reads 8 and leaves the rest zero.
    if (!RiffRead(r, header + 4, kept - 4) || !RiffSkip(r, headerSize - kept)) return 0;
    room -= headerSize;
    BITMAPINFOHEADER h;
    std::memcpy(&h, header, sizeof h);
    // The stored header now has 40 bytes whatever the file said, and the colour table follows it
    // directly.
    h.biSize = sizeof h;
    const uint32_t bits = h.biBitCount;
    // The most negative height is refused because its sign cannot be turned in 32 bits, and
    // VecPatDrawPreview does just that for top-down pictures.
    if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN || h.biPlanes != 1 || h.biCompression != BI_RGB)
        return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return 0;
    // Above 8 bits a colours-used field of 0 means no colour table.
    const uint64_t colours = h.biClrUsed != 0 ? h.biClrUsed : bits <= 8 ? (1u << bits) : 0;
    // The count is held in 64 bits, so a huge colours-used field cannot wrap to a small table and
    // slip through.
    if (colours * 4 > room) return 0;
    room -= static_cast<uint32_t>(colours * 4);
    const uint64_t height = h.biHeight < 0 ? -int64_t(h.biHeight) : h.biHeight;
    // Rows are filled up to four bytes: 33 pixels at 1 bit give 64 / 32 = 2 units, or 8 bytes a
    // row.
    const uint64_t rows = (uint64_t(h.biWidth) * bits + 31) / 32 * 4 * height;
    // The pixels must fill the picture: a painter reads all its rows.
    if (h.biSizeImage == 0 || h.biSizeImage > room || h.biSizeImage < rows) return 0;
    MemHandle infoBlock = 0, pixelBlock = 0;
    uint8_t *infoData = nullptr, *pixelData = nullptr;
    if (!MemAllocLockChecked(&infoBlock, &infoData, static_cast<uint32_t>(40 + colours * 4), kPreviewSource, 1100))
        return 0;
    if (!MemAllocLockChecked(&pixelBlock, &pixelData, h.biSizeImage, kPreviewSource, 1110)) {
        MemFree(infoBlock);
        return 0;
    }
    std::memcpy(infoData, &h, sizeof h);
    // Either read failing frees both blocks, so the caller gets both handles or neither.
    if (!RiffRead(r, infoData + 40, static_cast<uint32_t>(colours * 4)) || !RiffRead(r, pixelData, h.biSizeImage)) {
        MemFree(infoBlock);
        MemFree(pixelBlock);
        return 0;
    }
    // Both blocks are handed over unlocked and belong to the caller, who locks them to read and
    // frees them.
    MemUnlock(infoBlock);
    MemUnlock(pixelBlock);
    *info = infoBlock;
    *pixels = pixelBlock;
    return 1;
}

}  // namespace

int RiffReadPreview(RiffReader *reader, int kind, MemHandle *info, MemHandle *pixels) {
    if (info != nullptr) *info = 0;
    if (pixels != nullptr) *pixels = 0;
    if (reader == nullptr || info == nullptr || pixels == nullptr) return 0;
    // Relies on the count left by RiffGetFileKind or RiffReadForm, so one of them has to run first
    // on the same reader.
    uint32_t remaining = reader->remaining;
    // Fields of a damaged form may promise more than the file holds.
    const uint32_t inFile = LeftInFile(reader);
    if (remaining > inFile) remaining = inFile;
    int index = -1;
    uint32_t size = 0;
    // The older kind keeps the bitmap in a header chunk inside the page list. The first search
    // passes a count of 0 to look for a list, the second a count of 1 to look for a chunk.
    if (kind == RIFF_KIND_V300) {
        const uint32_t page[] = {RiffId('p', 'a', 'g', 'e')};
        if (!RiffFindChunk(reader, page, 1, 0, &remaining, &index, &size) || index != 0) return 0;
        // A separate counter is needed because the next search clears size before it reads its
        // count.
        uint32_t inList = size;
        const uint32_t header[] = {RiffId('i', 'm', 'h', 'd')};
        if (!RiffFindChunk(reader, header, 1, 1, &inList, &index, &size) || index != 0) return 0;
        if (size < 14 || !RiffSkip(reader, 14)) return 0;
        size -= 14;
    } else {
        const uint32_t display[] = {RiffId('D', 'I', 'S', 'P')};
        if (!RiffFindChunk(reader, display, 1, 1, &remaining, &index, &size) || index != 0) return 0;
        uint32_t value = 0;
        // Only the first DISP chunk is considered, and it is accepted when its leading value is 8;
        // the bitmap follows that value.
        if (size < 4 || !ReadU32(reader, &value) || value != 8) return 0;
        size -= 4;
    }
    return ReadBitmap(reader, size, info, pixels);
}

// ---- Rectangle and preview ------------------------------------------------------------

int VecPatReadRect(const char *path, WorldRect *rect) {
    if (rect == nullptr) return 0;
    RiffReader *reader = nullptr;
    if (!RiffOpen(path, 0, 0, &reader)) return 0;
    int ok = 0;
    uint32_t length = 0;
    int version = 0;
    // The rectangle is read for these two versions only; for others the answer is 0 and rect stays
    // untouched.
    if (RiffReadForm(reader, &length, &version) && length != 0 && (version == 501 || version == 600)) {
        const uint32_t doc[] = {RiffId('d', 'o', 'c', ' ')};
        const uint32_t rectangle[] = {RiffId('p', 't', 'r', 't')};
        int index = -1;
        uint32_t inList = 0, size = 0;
        // The search clears its size output first: the list's length needs a counter of its own.
        if (RiffFindChunk(reader, doc, 1, 0, &length, &index, &inList) && index == 0 &&
            RiffFindChunk(reader, rectangle, 1, 1, &inList, &index, &size) && index == 0) {
            uint8_t data[16];
            // Version 501 stores four 16-bit values, version 600 four 32-bit ones, in the order
            // left, top, right, bottom.
            const uint32_t needed = version == 501 ? 8 : 16;
            if (size >= needed && RiffReadChunkData(reader, data, sizeof data, size)) {
                int32_t v[4];
                // The 16-bit values are signed and scaled by 254: 100 becomes 25400, and bytes FF
                // FF become -254. The 32-bit values are taken as they stand.
                for (int i = 0; i < 4; ++i)
                    v[i] = version == 501 ? int32_t(int16_t(data[2 * i] | data[2 * i + 1] << 8)) * 254
                                          : static_cast<int32_t>(Le32(data + 4 * i));
                rect->left = v[0];
                rect->top = v[1];
                rect->right = v[2];
                rect->bottom = v[3];
                ok = 1;
            }
        }
    }
    RiffClose(reader);
    return ok;
}

void VecPatSetPictureRect(FillRecord *record, const char *path) {
    WorldRect rect;
    // When the file yields no rectangle, the record keeps the one it has.
    if (!VecPatReadRect(path, &rect)) return;
    record->tiled.pictureRect[0] = rect.left;
    record->tiled.pictureRect[1] = rect.top;
    record->tiled.pictureRect[2] = rect.right;
    record->tiled.pictureRect[3] = rect.bottom;
}

int VecPatDrawPreview(const char *path, HDC dc, const RECT *rect, int draw, UdxImage **image) {
    if (image != nullptr) *image = nullptr;
    if (rect == nullptr || path == nullptr || path[0] == '\0') return 0;
    // Shows the file's preview in a square centred in rect, or with draw 0 turns it into an image
    // for the caller. The answer is 1 once the file could be opened, even if it holds no preview,
    // so a caller that wants the image must test the image itself.
    RECT square;
    WinCenteredSquare(&square, rect);
    RiffReader *reader = nullptr;
    if (!RiffOpen(path, 0, 0, &reader)) return 0;
    MemHandle info = 0, pixels = 0;
    const int kind = RiffGetFileKind(reader);
    // The answer is not needed: on failure both handles stay 0, and the tests below go by them.
    if (kind == RIFF_KIND_V300 || kind == RIFF_KIND_LATER) RiffReadPreview(reader, kind, &info, &pixels);
    if (dc != nullptr) {
        // The white ground is laid before the preview is looked at, so a file without one shows an
        // empty square with its border pixel left alone.
        RECT inside = square;
        InflateRect(&inside, -1, -1);
        FillRect(dc, &inside, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    }
    const auto *header = info != 0 ? static_cast<const BITMAPINFO *>(MemLock(info, 0)) : nullptr;
    const auto *bits = pixels != 0 ? static_cast<const uint8_t *>(MemLock(pixels, 0)) : nullptr;
    if (header != nullptr && bits != nullptr) {
        const LONG width = header->bmiHeader.biWidth;
        // A negative height marks a top-down picture; only its size matters here.
        const LONG height = header->bmiHeader.biHeight < 0 ? -header->bmiHeader.biHeight : header->bmiHeader.biHeight;
        if (!draw) {
            if (image != nullptr) {
                // The bitmap engine sizes an indexed image by its palette: the table goes
                // in whole (2 to the bit count entries, the missing ones black), and
                // deeper pictures go without one.
                BITMAPINFOHEADER h = header->bmiHeader;
                // At 8 bits with 20 colours used, given is 20 and table 256, so 20 entries are
                // copied and 236 stay black. At 24 bits table is 0 and no entry is copied.
                const uint32_t depth = h.biBitCount, given = h.biClrUsed != 0 ? h.biClrUsed : 1u << std::min(depth, 8u);
                const uint32_t table = depth <= 8 ? 1u << depth : 0;
                // Limited by what the block really holds, so the copy below cannot read beyond it.
                const uint32_t stored = std::min(static_cast<uint32_t>((MemGetSize(info) - sizeof h) / 4), given);
                // A zero here says that the table has its full length for the bit count, which is
                // now true.
                h.biClrUsed = 0;
                std::vector<uint8_t> dib(sizeof h + 4 * table, 0);
                std::memcpy(dib.data(), &h, sizeof h);
                std::memcpy(dib.data() + sizeof h, header->bmiColors, 4 * std::min(stored, table));
                dib.insert(dib.end(), bits, bits + h.biSizeImage);
                *image = FillImageFromPackedDib(dib.data(), static_cast<uint32_t>(dib.size()));
            }
        } else if (dc != nullptr && width > 2 && height > 2) {
            // COLORONCOLOR drops surplus rows and columns instead of combining them, which keeps
            // the colours unmixed; the context's former mode is put back afterwards.
            const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
            // The picture's outermost pixels are left out, so 100 by 100 is drawn from 98 by 98.
            // That is why both sides must exceed 2.
            StretchDIBits(dc, square.left + 2, square.top + 2, square.right - square.left - 4,
                          square.bottom - square.top - 4, 1, 1, width - 2, height - 2, bits, header, DIB_RGB_COLORS,
                          SRCCOPY);
            SetStretchBltMode(dc, oldMode);
        }
    }
    // The image made above has its own packed copy as source, so the preview blocks can go before
    // the function returns.
    if (info != 0) MemFree(info);
    if (pixels != 0) MemFree(pixels);
    RiffClose(reader);
    return 1;
}
