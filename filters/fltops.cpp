// The filter operations: open, import, export, close and the smaller codes, and the API
// entries that run them under the guard. See fltops.h.
#include "filters/fltops.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "filters/fltaddress.h"
#include "filters/fltguard.h"
#include "filters/fltimage.h"
#include "filters/fltmanager.h"
#include "drawing/drawing.h"
#include "drawing/drivers/raster/udxraster.h"
#include "base/base.h"

namespace {

// Bounds the scan for an unknown format: Identify and Import pass it to Detect, which takes the
// smaller of this and the input size.
constexpr uint32_t kFirstDetectBytes = 1000000;
// Left, top, right, bottom with y growing upwards, in units of 254000 to the inch: 2032000 by
// 2794000 units, which is 8 by 11 inches centred on the origin.
constexpr int32_t kDefaultRect[4] = {-1016000, 1397000, 1016000, -1397000};
// Converts dots per inch to dots per kilometre, the unit of the request's resolution fields; the
// factor is about 39370.08, so 100 dpi becomes about 3937008.
constexpr double kDpiToResolution = 1000000 * 0.03937007874015748;

// Without a rectangle a drawing is rasterised at the size its open reported (pixels at its
// resolution, kept in the import information's header), centred on the origin; only a
// drawing that reported none takes the default.
void PictureRect(const FilterImportInfo *info, int32_t rect[4]) {
    // A null block, or a zero in either size or either resolution, selects the default rectangle;
    // this also keeps the divisions below from dividing by zero.
    const FilterRequest *opened = info ? &info->header : nullptr;
    if (!opened || !opened->width || !opened->height || !opened->xResolution || !opened->yResolution) {
        std::memcpy(rect, kDefaultRect, sizeof kDefaultRect);
        return;
    }
    // The dpi factor cancels out and leaves 254000 units per inch divided by dots per inch. At 100
    // dpi a pixel is 2540 units, so 800 pixels become 2032000 units.
    const double perPixelX = 254000.0 * kDpiToResolution / opened->xResolution;
    const double perPixelY = 254000.0 * kDpiToResolution / opened->yResolution;
    // The cap keeps the rounded values within int32_t; converting a larger double would be
    // undefined.
    const double w = std::min(opened->width * perPixelX, 2.0e9), h = std::min(opened->height * perPixelY, 2.0e9);
    const int32_t iw = static_cast<int32_t>(w + 0.5), ih = static_cast<int32_t>(h + 0.5);
    // Halving truncates, so the odd unit goes to the right and the top and the full extent is
    // kept: a width of 5 gives -2 and 3.
    rect[0] = -iw / 2;
    rect[1] = ih - ih / 2;
    rect[2] = iw - iw / 2;
    rect[3] = -(ih / 2);
}

// The one raster device record of the process (rasterising imports and raster exports).
UdxRasterTarget g_raster;

// Library uses held by open requests (by import information block) and by export
// sessions (by drawing context): given back when the block is freed or the session ends.
std::map<uint32_t, uint32_t> g_infoUses, g_sessionUses;
// Uses held by entry calls in progress, innermost last.
std::vector<uint32_t> g_callUses;

// Request fields hold handles as 32-bit numbers; going through uintptr_t widens the number to
// pointer size before the cast.
HANDLE Handle(uint32_t value) { return reinterpret_cast<HANDLE>(static_cast<uintptr_t>(value)); }
// Both 0 and INVALID_HANDLE_VALUE count as not open, since a request may carry either.
bool IsOpenHandle(uint32_t handle) { return handle && Handle(handle) != INVALID_HANDLE_VALUE; }

const char *Name(uint32_t address) { return FltAt<const char>(address); }

// The field is zeroed even when nothing was open, so calling this again on the same field does
// nothing.
void CloseFile(uint32_t *handle) {
    if (IsOpenHandle(*handle)) CloseHandle(Handle(*handle));
    *handle = 0;
}

// Maps a whole open file read-only; 0 for a mapping or view that cannot be made.
int MapWhole(HANDLE file, uint32_t *view, int *failedStep) {
    // Sizes of 0 map the file at its current length. Windows refuses to map an empty file, so that
    // case ends here as step 1.
    HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (!mapping) {
        *failedStep = 1;
        return 0;
    }
    // Callers turn the step into an error number: step 2, a view that could not be made, is
    // reported as lack of memory, and step 1 as a bad input size.
    void *data = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);  // the view keeps the mapping alive
    if (!data) {
        *failedStep = 2;
        return 0;
    }
    *view = FltAddress(data);
    return 1;
}

// Releases the input data: a mapped view, or a locked global block.
void UnmapInput(FilterRequest *r) {
    if (!r->inputData) return;
    // The request does not record which kind of input it holds. UnmapViewOfFile fails on an
    // address that is not a mapped view, and that failure selects the global block path. The block
    // is only unlocked, not freed: it belongs to the caller.
    if (!UnmapViewOfFile(FltAt<void>(r->inputData))) {
        HGLOBAL block = GlobalHandle(FltAt<void>(r->inputData));
        if (block) GlobalUnlock(block);
    }
    r->inputData = 0;
}

// Returns 1 to go on and 0 to stop. Without a callback the work always goes on; a callback that
// returns 0 cancels, and only then is the error number set. The caller value of the import
// information block takes precedence over the request's.
uint32_t ReportProgress(FilterRequest *r, uint32_t progress, FilterImportInfo *info) {
    const FilterProgressCallback callback =
        reinterpret_cast<FilterProgressCallback>(static_cast<uintptr_t>(r->progressCallback));
    if (!callback) return 1;
    if (callback(progress, info ? info->callerValue : r->callerValue)) return 1;
    r->errorNumber = FLT_ERR_CANCELLED;
    return 0;
}

bool IsDrawingFilter(const FilterDescription *d) { return d && (d->flags & FLT_CAT_DRAWING); }
bool IsRasterFilter(const FilterDescription *d) { return d && (d->flags & FLT_CAT_RASTER); }

// Also ends any export session setting, so a caller that wants a session must call
// SetExportSession after this. Slot 0 of the table receives the drawing context, which therefore
// has to be in the request before the call.
void UseDrawTable(FilterRequest *r, uint32_t *table) {
    FilterManager::Instance().SetExportSession(nullptr);
    r->drawTable = FltAddress(table);
    if (table) table[0] = r->drawingContext;
}

}  // namespace

// The record is reused: CreateRasterContext clears it, so what the pointer shows lasts only until
// the next raster context is made.
const UdxRasterTarget *FilterRasterRecord() { return &g_raster; }

// Forgets the recorded uses without calling ReleaseFilter; the use counts in the library slots are
// not changed here.
void FilterOpsReset() {
    g_callUses.clear();
    g_infoUses.clear();
    g_sessionUses.clear();
}

// ---- Output callbacks of exports ----

uint32_t WINAPI FilterFileWrite(const void *buffer, FilterRequest *request, uint32_t bytes, uint32_t progress,
                                FilterImportInfo *info) {
    if (!request) return 0;
    // In an export, inputHandle is the file being written. A partial write counts as failure. Zero
    // bytes with a null buffer are accepted and still report progress.
    DWORD written = 0;
    if (!IsOpenHandle(request->inputHandle) || (bytes && !buffer) ||
        !WriteFile(Handle(request->inputHandle), buffer, bytes, &written, nullptr) || written != bytes)
        return 0;
    return ReportProgress(request, progress, info);
}

uint32_t WINAPI FilterFileSeek(int32_t distance, uint32_t method, FilterRequest *request) {
    // The methods 0, 1 and 2 are the Windows values for start, current position and end, passed on
    // unchanged. The distance is signed, so a filter can step backwards.
    if (!request || !IsOpenHandle(request->inputHandle) || method > 2) return 0;
    LARGE_INTEGER move;
    move.QuadPart = distance;
    return SetFilePointerEx(Handle(request->inputHandle), move, nullptr, method) ? 1 : 0;
}

uint32_t WINAPI FilterObjectWrite(const void *buffer, FilterRequest *request, uint32_t bytes, uint32_t progress,
                                  FilterImportInfo *info) {
    // For object exports inputData holds the address of the caller's output object rather than
    // mapped input. As with files, fewer bytes accepted than asked for is a failure.
    FilterOutputObject *object = request ? FltAt<FilterOutputObject>(request->inputData) : nullptr;
    if (!object || !object->write || (bytes && !buffer) || object->write(object, buffer, bytes) != bytes) return 0;
    return ReportProgress(request, progress, info);
}

uint32_t WINAPI FilterObjectSeek(int32_t distance, uint32_t method, FilterRequest *request) {
    FilterOutputObject *object = request ? FltAt<FilterOutputObject>(request->inputData) : nullptr;
    // The object's own result is handed back as it is, unlike the file version, which reduces it
    // to 0 or 1.
    return object && object->seek && method <= 2 ? object->seek(object, distance, method) : 0;
}

// ---- Helpers ----

void FilterManager::Prepare(FilterRequest *request) {
    // Both error numbers are cleared first, because later code reads a nonzero value as a failure
    // of the current operation.
    error_ = 0;
    request->errorNumber = 0;
    PrepareRequest(request);
}

// Calls the filter's entry with a use of its library held, so that nothing the filter
// calls back (another import through the host table) can unload it. A fault inside is
// caught by the API's guard, which gives back the uses the call still held.
uint32_t FilterManager::Send(FilterRequest *request, uint32_t code, int list, int index) {
    FilterDescription *d = filter(list, index);
    // The manager's error says why a library could not be loaded; when it is 0 the request gets
    // the general number for a missing filter.
    if (!d || !AcquireFilter(d->formatId, index, list)) {
        request->errorNumber = error_ ? error_ : FLT_ERR_NO_FILTER;
        return 0;
    }
    // Pushed before the call and popped after it, so that during the call the top entry is this
    // use. If the entry faults, the pop and the release below never run, and Run finds the use
    // still on the stack.
    g_callUses.push_back(d->formatId);
    const uint32_t result = d->entry ? d->entry(code, request) : 0;
    g_callUses.pop_back();
    ReleaseFilter(d->formatId);
    return result;
}

// Opens and maps the input. managerErrors: open's file-handle failures go to the manager
// error (and a named file that cannot be opened always does).
int FilterManager::MapInput(FilterRequest *r, bool managerErrors) {
    int failedStep = 0;
    // A file name takes precedence over any handle in the request.
    if (r->fileName) {
        HANDLE file = CreateFileA(Name(r->fileName), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            // Only the manager's error is set here; the request's number stays 0, so Run adds no
            // error text unless the operation sets a number itself.
            error_ = FLT_ERR_FILE_OPEN;
            return 0;
        }
        LARGE_INTEGER size = {};
        // Sizes above 0x7FFFFFFF are refused, one byte short of 2 GB. An empty file is refused
        // too, because it cannot be mapped.
        if (!GetFileSizeEx(file, &size) || size.QuadPart > 0x7FFFFFFF || !MapWhole(file, &r->inputData, &failedStep)) {
            CloseHandle(file);
            r->errorNumber = FLT_ERR_INPUT_SIZE;
            return 0;
        }
        // The file stays open beside its mapping. Close and FreeImportInfo close it, and they
        // recognise a handle opened here by the request having a file name.
        r->inputHandle = FltAddress(file);
        r->inputSize = static_cast<uint32_t>(size.QuadPart);
        // A format taken from the extension makes the later Detect a check against that format
        // instead of a scan, so content that does not match its extension is rejected by Identify.
        if (!r->formatId) r->formatId = FormatFromExtension(Name(r->fileName));
        return 1;
    }
    // Without the flag the handle is tried as a global memory block first; if it cannot be locked,
    // the same value is tried below as a file handle. With the flag it is taken as a file handle
    // straight away.
    if (!(r->flags & FLT_REQ_INPUT_HANDLE)) {
        HGLOBAL block = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(r->inputHandle));
        void *data = block ? GlobalLock(block) : nullptr;
        if (data) {
            r->inputData = FltAddress(data);
            // GlobalSize may be larger than the size first asked for, so inputSize can include a
            // few bytes past the real data.
            r->inputSize = static_cast<uint32_t>(GlobalSize(block));
            return 1;
        }
    }
    LARGE_INTEGER size = {};
    const uint32_t sizeError = FLT_ERR_INPUT_SIZE;
    // The order matters: the size is checked before mapping, so failedStep stays 0 for an empty or
    // oversized file. The handle belongs to the caller and is left open on failure.
    if (!IsOpenHandle(r->inputHandle) || !GetFileSizeEx(Handle(r->inputHandle), &size) || size.QuadPart == 0 ||
        size.QuadPart > 0x7FFFFFFF || !MapWhole(Handle(r->inputHandle), &r->inputData, &failedStep)) {
        const uint32_t error = failedStep == 2 ? FLT_ERR_NO_MEMORY : sizeError;
        if (managerErrors) error_ = error;
        else r->errorNumber = error;
        return 0;
    }
    r->inputSize = static_cast<uint32_t>(size.QuadPart);
    return 1;
}

FilterImportInfo *FilterManager::MakeImportInfo(FilterRequest *r) {
    // An existing block is returned unchanged, so an import after an open shares the open's block
    // and takes no second use of the library.
    if (r->importInfo) return FltAt<FilterImportInfo>(r->importInfo);
    // The block stays locked for its whole life, because the request stores its address;
    // DropImportInfo unlocks and frees it. Zeroed memory makes each option start as 0.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(FilterImportInfo));
    FilterImportInfo *info = block ? static_cast<FilterImportInfo *>(GlobalLock(block)) : nullptr;
    if (!info) {
        if (block) GlobalFree(block);
        error_ = FLT_ERR_NO_MEMORY;
        return nullptr;
    }
    info->callerValue = r->callerValue;
    r->importInfo = FltAddress(info);
    // The open request keeps its filter's library loaded until the block is freed.
    int list = 0, index = 0;
    // Failing to load the library is not an error at this point: the block then has no entry in
    // g_infoUses, and DropImportInfo releases nothing for it.
    if (FindFormat(r->formatId, &list, &index) && AcquireFilter(r->formatId, index, list))
        g_infoUses[r->importInfo] = r->formatId;
    return info;
}

void FilterManager::DropImportInfo(FilterRequest *r) {
    if (!r->importInfo) return;
    // The use is looked up by the block's address, so this must come before the address is
    // cleared. Erasing the entry matters because a later block may get the same address.
    const auto use = g_infoUses.find(r->importInfo);
    if (use != g_infoUses.end()) {
        ReleaseFilter(use->second);
        g_infoUses.erase(use);
    }
    HGLOBAL block = GlobalHandle(FltAt<void>(r->importInfo));
    if (block) {
        GlobalUnlock(block);
        GlobalFree(block);
    }
    r->importInfo = 0;
}

// Detection over the mapped input: the first `limit` bytes with format 0 (the format
// is then stored), or the whole input against the request's format.
int FilterManager::Detect(FilterRequest *r, uint32_t limit) {
    if (!r->inputData) return 0;
    // An input of 3000000 bytes with a limit of 1000000 is examined over its first 1000000 bytes;
    // a shorter input is examined whole.
    const uint32_t size = r->inputSize < limit ? r->inputSize : limit;
    // Against a known format only that format's detector answers, never a scan.
    const uint32_t wanted = r->formatId;
    uint32_t found = wanted;
    if (!FilterDetectFormat(&sniff_, &found, FltAt<const void>(r->inputData), size)) return 0;
    // A mismatch returns before the format is stored, so the request keeps the format it came
    // with.
    if (wanted && found != wanted) return 0;
    r->formatId = found;
    return 1;
}

// ---- Open ----

int FilterManager::Identify(FilterRequest *r) {
    Prepare(r);
    int list = 0, index = 0;
    // A request that already has its information block was opened before: the open code is sent
    // again without mapping or detecting anything.
    if (r->importInfo) {
        if (!FindFormat(r->formatId, &list, &index)) {
            r->errorNumber = FLT_ERR_UNKNOWN_FORMAT;
            return 0;
        }
        return static_cast<int>(Send(r, FLT_CODE_OPEN, list, index));
    }
    // Input already mapped in the request is used as it stands. When a later step fails, the
    // mapping and the information block stay in the request, and Close releases them.
    if (!r->inputData && !MapInput(r, true)) return 0;
    // The result is not tested here; the FindFormat below decides whether the format is usable.
    if (!r->formatId) Detect(r, kFirstDetectBytes);
    if (!FindFormat(r->formatId, &list, &index)) {
        r->errorNumber = FLT_ERR_UNKNOWN_FORMAT;
        return 0;
    }
    if (!MakeImportInfo(r)) return 0;
    uint32_t result = 0;
    // Second pass, now over the whole input and against one format, whether that came from the
    // caller, the extension or the first scan.
    if (Detect(r, r->inputSize)) {
        result = Send(r, FLT_CODE_OPEN, list, index);
        // The picture as its filter describes it, before the caller asks for its output
        // size: a rasterised import without a rectangle takes this size. The first row
        // call puts the import's own request in its place.
        if (result) std::memcpy(&FltAt<FilterImportInfo>(r->importInfo)->header, r, sizeof *r);
    } else {
        r->errorNumber = FLT_ERR_UNKNOWN_FORMAT;
        return 0;
    }
    const FilterDescription *d = filter(list, index);
    const FltDialogCalls *dialogs = FltGetDialogCalls();
    // The user is asked only after a successful open of a drawing that is to be rasterised, when
    // neither the file nor the request suppresses the dialog and one is installed. Otherwise the
    // request keeps the size the filter reported.
    if (result && IsDrawingFilter(d) && (r->flags & FLT_REQ_RASTERISE) && !(r->fileFlags & FLT_FILE_NO_RASTER_DIALOG) &&
        !(r->flags & FLT_REQ_NO_RASTER_DIALOG) && dialogs != nullptr && dialogs->rasterOptions != nullptr) {
        FltRasterChoice choice = {};
        if (!dialogs->rasterOptions(r, &choice)) {
            r->errorNumber = FLT_ERR_CANCELLED;
            return 0;
        }
        // Bits per pixel by colour mode. Modes 2 and 3 are both 8 bits and differ only in
        // greyOutput below. A mode outside 0 to 5 is treated as 4, which gives 24 bits.
        static const uint32_t kDepth[6] = {1, 4, 8, 8, 24, 32};
        const int mode = choice.mode >= 0 && choice.mode < 6 ? choice.mode : 4;
        // The chosen pixels change the request only. The header saved above still holds the size
        // the open reported, and PictureRect works from that, so the choice sets how finely the
        // drawing is sampled and not the area it covers.
        r->width = static_cast<uint32_t>(choice.width);
        r->height = static_cast<uint32_t>(choice.height);
        // The fraction is cut off: 300 dpi becomes 11811023. CreateRasterContext adds a half when
        // converting back and so gets 300 again.
        r->xResolution = static_cast<uint32_t>(choice.xResolution * kDpiToResolution);
        r->yResolution = static_cast<uint32_t>(choice.yResolution * kDpiToResolution);
        r->depth = kDepth[mode];
        FilterImportInfo *info = FltAt<FilterImportInfo>(r->importInfo);
        info->greyOutput = mode == 2 ? 1 : 0;
        info->smoothing = static_cast<uint32_t>(choice.smoothing);
        info->thirdOption = static_cast<uint32_t>(choice.third);
        r->outputDepth = r->depth;
        r->pageCount = 1;
        r->page = 1;
        r->imagePart = 1;
        r->reserved184 = 0;
        r->pageList = 0;
    }
    return static_cast<int>(result);
}

// ---- Import ----

uint32_t FilterManager::OutputSize(const FilterRequest *request) const { return FilterOutputSize(request); }

int FilterManager::CreateRasterContext(FilterRequest *r, int grey, int smoothing, int value) {
    // Clearing forgets an image pointer without freeing it, so the previous image must already
    // have an owner. Import hands it to the caller or destroys it, and EndRasterExport takes it
    // out of the record.
    std::memset(&g_raster, 0, sizeof g_raster);
    UdxRasterTarget &t = g_raster;
    t.createNew = 1;
    // Grey output matters only at 4 and 8 bits. A depth of 1, and any depth not listed, takes
    // pixel format 1.
    switch (r->depth) {
    case 4: t.pixelFormat = grey ? 9 : 10; break;
    case 8: t.pixelFormat = grey ? 2 : 3; break;
    case 24: t.pixelFormat = 4; break;
    case 32: t.pixelFormat = 6; break;
    default: t.pixelFormat = 1; break;
    }
    t.width = static_cast<int32_t>(r->width);
    t.height = static_cast<int32_t>(r->height);
    // The device takes dots per inch; the request carries dots per kilometre.
    t.dpiX = static_cast<int32_t>(r->xResolution / kDpiToResolution + 0.5);
    t.dpiY = static_cast<int32_t>(r->yResolution / kDpiToResolution + 0.5);
    // A request without a resolution rounds to 0 and gets 100 dpi, which keeps the device from
    // working with a zero or negative resolution.
    if (t.dpiX <= 0) t.dpiX = 100;
    if (t.dpiY <= 0) t.dpiY = 100;
    t.worldRect = {r->rect[0], r->rect[1], r->rect[2], r->rect[3]};
    t.fountainSteps = 40;
    t.angleLimit = 300;
    t.reserved14 = 1;
    // The request gives an address, and the callbacks are copied from there into the record.
    if (r->rasterBackground) std::memcpy(&t.hostCallbacks, FltAt<void>(r->rasterBackground), sizeof t.hostCallbacks);
    t.reserved20 = 2;
    t.ditherCode = smoothing ? 3 : 0;
    t.smoothLines = value;
    // The device gets the address of the global record, not of a local one: the context outlives
    // this function, and the finished image is read from the same record after the context is
    // destroyed.
    UdxFront *context = UdxCreate(UDX_DEV_RASTER, &t);
    r->drawingContext = FltAddress(context);
    return context ? 1 : 0;
}

int FilterManager::PrepareInputOutput(FilterRequest *r, int list, int index) {
    // Covers a named file that nothing has mapped yet. The result is not tested here; a failure
    // shows in inputData staying 0.
    if (!r->importInfo && !r->inputData && r->fileName) MapInput(r, true);
    const FilterDescription *d = filter(list, index);
    const bool imageMode = (r->flags & FLT_REQ_IMAGE_MODE) != 0;
    // Output is prepared only for raster and FLT_CAT_OTHER2 filters outside image mode, or for a
    // crop. A plain drawing import, for example, returns 1 here with no file or block made.
    if (!(((d->flags & (FLT_CAT_RASTER | FLT_CAT_OTHER2)) && !imageMode) || (r->flags & FLT_REQ_CROP))) return 1;
    bool ok = true;
    if (r->flags & FLT_REQ_CALLER_OUTPUT) {
        if (r->flags & FLT_REQ_OUTPUT_FILE) {
            const uint32_t size = OutputSize(r);
            LARGE_INTEGER at;
            at.QuadPart = size;
            HANDLE file = Handle(r->outputHandle);
            // The caller's file is first extended to the full output size, because a mapping made
            // with size 0 covers only the current length of the file.
            if (size && IsOpenHandle(r->outputHandle) && SetFilePointerEx(file, at, nullptr, FILE_BEGIN) &&
                SetEndOfFile(file)) {
                HANDLE mapping = CreateFileMappingA(file, nullptr, PAGE_READWRITE, 0, 0, nullptr);
                void *view = mapping ? MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0) : nullptr;
                // The view keeps the mapping alive. The handle's value is still tested on the next
                // line, but only to tell which of the two steps failed.
                if (mapping) CloseHandle(mapping);
                if (!view) r->errorNumber = mapping ? FLT_ERR_NO_MEMORY : FLT_ERR_INPUT_SIZE;
                ok = view != nullptr;
                r->outputData = FltAddress(view);
            }
        } else {
            void *data = r->outputHandle ? GlobalLock(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(r->outputHandle)))
                                         : nullptr;
            r->outputData = FltAddress(data);
        }
    } else {
        // For these filters the manager creates no output of its own.
        if (d->flags & FLT_CAT_OTHER1) return 1;
        const uint32_t size = OutputSize(r);
        if (!size) {
            r->errorNumber = FLT_ERR_BAD_REQUEST;
            ok = false;
        } else if (r->flags & FLT_REQ_OUTPUT_FILE) {
            // Without a name the picture goes to a temporary file. GPTR memory is fixed, so its
            // pointer can be stored as the name and freed directly; once stored, the name belongs
            // to the request.
            if (!r->imageFileName) {
                char *name = static_cast<char *>(GlobalAlloc(GPTR, MAX_PATH));
                if (name && MakeTempFile(name)) {
                    r->imageFileName = FltAddress(name);
                } else {
                    if (name) GlobalFree(name);
                    error_ = FLT_ERR_NO_MEMORY;
                    r->errorNumber = FLT_ERR_NO_MEMORY;
                    ok = false;
                }
            }
            if (ok) {
                // CREATE_ALWAYS empties an existing file, and a share mode of 0 keeps others out
                // while the import writes.
                HANDLE file = CreateFileA(Name(r->imageFileName), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                          CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
                ok = file != INVALID_HANDLE_VALUE;
                if (ok) r->outputHandle = FltAddress(file);
                else r->errorNumber = FLT_ERR_FILE_OPEN;
            }
        } else {
            // The block stays locked, and the request carries the locked address instead of the
            // handle.
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
            void *data = block ? GlobalLock(block) : nullptr;
            if (!data) {
                if (block) GlobalFree(block);
                r->errorNumber = FLT_ERR_NO_MEMORY;
                ok = false;
            }
            r->outputData = FltAddress(data);
        }
    }
    if (ok && (r->flags & FLT_REQ_SECOND_FILE)) {
        HANDLE file = r->secondFileName ? CreateFileA(Name(r->secondFileName), GENERIC_READ | GENERIC_WRITE, 0,
                                                      nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr)
                                        : INVALID_HANDLE_VALUE;
        ok = file != INVALID_HANDLE_VALUE;
        if (ok) r->secondFileHandle = FltAddress(file);
        else r->errorNumber = FLT_ERR_INPUT_SIZE;
    }
    // Undoes the preparation: the input is released, and the output file is closed only when it
    // was opened here. A handle the caller supplied stays open.
    if (!ok) {
        UnmapInput(r);
        if (!(r->flags & FLT_REQ_CALLER_OUTPUT)) CloseFile(&r->outputHandle);
    }
    return ok ? 1 : 0;
}

int FilterManager::Import(FilterRequest *r) {
    Prepare(r);
    // Image mode wins over file output, and memory is the fallback. A rasterised drawing replaces
    // the choice further down.
    r->outputCallback = FltAddress((r->flags & FLT_REQ_IMAGE_MODE)    ? FilterImageRowCallback
                                : (r->flags & FLT_REQ_OUTPUT_FILE) ? FilterFileRowCallback
                                                                   : FilterMemoryRowCallback);
    if (!r->importInfo) {
        // A given format must have a detector; with no format there must be a file name, since its
        // extension can supply one. Without an open this request has to qualify on its own.
        const bool known = r->formatId ? FilterHasDetector(&sniff_, r->formatId) != 0 : r->fileName != 0;
        if (!known || (!r->inputData && !MapInput(r, true))) {
            r->errorNumber = FLT_ERR_BAD_REQUEST;
            return 0;
        }
        if (!r->formatId) Detect(r, kFirstDetectBytes);
    }
    int list = 0, index = 0;
    if (!FindFormat(r->formatId, &list, &index)) return 0;
    const FilterDescription *d = filter(list, index);
    // A crop turns rasterising off, even for a drawing with the rasterise flag.
    const bool rasterise = IsDrawingFilter(d) && (r->flags & FLT_REQ_RASTERISE) && !(r->flags & FLT_REQ_CROP);
    bool rasterMade = false;
    if (rasterise) {
        const FilterImportInfo *info = FltAt<FilterImportInfo>(r->importInfo);
        // Equal top and bottom stand for no rectangle. This has to come before the raster context,
        // which copies the rectangle into its record.
        if (r->rect[1] == r->rect[3]) PictureRect(info, r->rect);
        // The block exists only after an open; a direct import has none yet and uses 0 for grey,
        // smoothing and the third option.
        if (!CreateRasterContext(r, info ? info->greyOutput : 0, info ? info->smoothing : 0,
                                 info ? info->thirdOption : 0))
            return 0;
        rasterMade = true;
        r->outputCallback = FltAddress(FilterImageRowCallback);
        r->flags |= FLT_REQ_PLACE_PICTURE;
        // Dropping the caller's table makes the next step install the manager's own, with the new
        // raster context in slot 0, so the filter's drawing goes into the raster.
        r->drawTable = 0;
    }
    if (!r->drawTable) UseDrawTable(r, drawTable_);
    uint32_t result = 0;
    if (PrepareInputOutput(r, list, index)) {
        FilterImportInfo *info = MakeImportInfo(r);
        if (info) {
            // Progress reports take the caller value from the block, so one left at 0 by the open
            // is filled in here.
            if (!info->callerValue) info->callerValue = r->callerValue;
            info->starting = 1;
            result = Send(r, FLT_CODE_IMPORT, list, index);
        }
        // Only a file the manager opened is flushed and closed. It happens before the picture is
        // placed, so the data is complete by then.
        if ((r->flags & FLT_REQ_OUTPUT_FILE) && IsOpenHandle(r->outputHandle) && !(r->flags & FLT_REQ_CALLER_OUTPUT)) {
            FlushFileBuffers(Handle(r->outputHandle));
            CloseFile(&r->outputHandle);
        }
        // The host places the picture when the filter's file flags ask for it, or when the request
        // asks and the filter is a raster one. The second test leaves out rasterised drawings,
        // although the place flag was set for them above.
        if (result && ((r->fileFlags & FLT_FILE_HOST_PLACES) ||
                       ((r->flags & FLT_REQ_PLACE_PICTURE) && IsRasterFilter(d))))
            result = static_cast<uint32_t>(FilterPlaceImage(r));
    }
    if (rasterMade) {
        // The context is destroyed first; the image is held by g_raster and is dealt with
        // separately. A failed import destroys it.
        UdxDestroy(FltAt<UdxFront>(r->drawingContext));
        r->drawingContext = 0;
        if (!result && g_raster.image) {
            BmpDestroy(g_raster.image);
            g_raster.image = nullptr;
        }
        // The address is that of the BmpImage record, not of its pixels, and the caller owns it
        // from here on.
        if (result) r->outputData = FltAddress(g_raster.image);
    }
    return static_cast<int>(result);
}

// ---- Export ----

int FilterManager::OpenExportOutput(FilterRequest *r) {
    bool hostOpened = false;
    // In exports inputHandle is the destination. A handle already there is used as it is, and
    // hostOpened stays false so that a failure below does not close it.
    if (r->fileName && !r->inputHandle) {
        HANDLE file = CreateFileA(Name(r->fileName), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                                  nullptr);
        if (file == INVALID_HANDLE_VALUE) {
            r->errorNumber = FLT_ERR_FILE_OPEN;
        } else {
            r->inputHandle = FltAddress(file);
            hostOpened = true;
        }
    }
    uint32_t sourceView = 0;
    if ((r->flags & FLT_REQ_OUTPUT_FILE) && r->imageFileName) {
        HANDLE file = CreateFileA(Name(r->imageFileName), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        if (file != INVALID_HANDLE_VALUE) {
            int failedStep = 0;
            if (MapWhole(file, &sourceView, &failedStep)) {
                r->outputHandle = FltAddress(file);
                // The data begins 68 bytes into the view. The base stays in sourceView, because
                // UnmapViewOfFile accepts only the address the view was mapped at.
                r->outputData = sourceView + 68;
            } else {
                CloseHandle(file);
                r->errorNumber = failedStep == 2 ? FLT_ERR_NO_MEMORY : FLT_ERR_INPUT_SIZE;
            }
        }
    }
    // Here the second file is a source opened for reading, while an import creates it for writing.
    // If it is missing, whatever was opened above is undone and the function stops.
    if (r->flags & FLT_REQ_SECOND_FILE) {
        HANDLE file = r->secondFileName ? CreateFileA(Name(r->secondFileName), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr)
                                        : INVALID_HANDLE_VALUE;
        if (file == INVALID_HANDLE_VALUE) {
            r->errorNumber = FLT_ERR_INPUT_SIZE;
            if (hostOpened) CloseFile(&r->inputHandle);
            if (sourceView) {
                UnmapViewOfFile(FltAt<void>(sourceView));
                r->outputData = 0;
                CloseFile(&r->outputHandle);
            }
            return 0;
        }
        r->secondFileHandle = FltAddress(file);
    }
    // A destination or image file that failed earlier does not stop the steps after it; its error
    // number shows up only here.
    return r->errorNumber ? 0 : 1;
}

int FilterManager::BeginExportSession(FilterRequest *r) {
    FilterImportInfo *info = MakeImportInfo(r);
    if (!info) {
        r->errorNumber = error_;
        return 0;
    }
    info->hostMadeContext = 0;
    int list = 0, index = 0;
    if (!FindFormat(r->formatId, &list, &index)) return 0;
    const FilterDescription *d = filter(list, index);
    // These filters supply a callback table and are driven while the caller draws. A filter that
    // has the raster flag as well still takes this branch.
    if (d->flags & (FLT_CAT_DRAWING | FLT_CAT_OTHER2 | FLT_CAT_OTHER3)) {
        OpenExportOutput(r);
        // A failed output does not end the session: the number is cleared, and the filter receives
        // the request as it stands.
        r->errorNumber = 0;
        // The session's table lives in the filter's library: keep it loaded until the end.
        if (!AcquireFilter(d->formatId, index, list)) {
            r->errorNumber = error_;
            return 0;
        }
        const uint32_t result = Send(r, FLT_CODE_BEGIN_EXPORT, list, index);
        // Success also needs the table that the filter leaves in drawTable; without it the use
        // taken for the session is given back at once.
        if (!result || !r->drawTable) {
            ReleaseFilter(d->formatId);
            return 0;
        }
        // The filter's table must be read now, because UseDrawTable overwrites the request's
        // drawTable with the manager's own.
        const FilterExportTable *table = FltAt<const FilterExportTable>(r->drawTable);
        if (r->drawingContext) {
            UseDrawTable(r, drawTable_);
        } else {
            UdxFront *context = UdxCreate(UDX_DEV_CALLBACK, FltAt<void>(r->drawTable));
            r->drawingContext = FltAddress(context);
            // Tells EndRasterExport whether the context is the manager's to destroy.
            info->hostMadeContext = context ? 1 : 0;
            UseDrawTable(r, drawTable_);
            // Must follow UseDrawTable, which clears the session.
            SetExportSession(table);
        }
        // Keyed by the drawing context, so the request that ends the session has to carry the same
        // context for the library's use to be found.
        g_sessionUses[r->drawingContext] = d->formatId;
        return static_cast<int>(result);
    }
    // Nothing is sent to a raster filter yet: the caller draws into the raster context, and
    // EndRasterExport sends the finished bitmap.
    if (IsRasterFilter(d) && !r->drawingContext) {
        if (!CreateRasterContext(r, info->greyOutput, info->smoothing, info->thirdOption)) return 0;
        UseDrawTable(r, drawTable_);
        return 1;
    }
    return 0;
}

int FilterManager::EndRasterExport(FilterRequest *r) {
    int list = 0, index = 0;
    const FilterDescription *d = FindFormat(r->formatId, &list, &index) ? filter(list, index) : nullptr;
    const FilterImportInfo *info = FltAt<FilterImportInfo>(r->importInfo);
    uint32_t result = 0;
    // Looked up now because both branches set drawingContext to 0 before the use is released.
    const auto use = g_sessionUses.find(r->drawingContext);
    if (IsRasterFilter(d)) {
        OpenExportOutput(r);
        r->errorNumber = 0;
        r->applicationValue = applicationValue_;
        UdxDestroy(FltAt<UdxFront>(r->drawingContext));
        r->drawingContext = 0;
        BmpImage *image = g_raster.image;
        // Taking the image out of the shared record leaves this function its only owner, and it
        // destroys the image below whether or not the export succeeds.
        g_raster.image = nullptr;
        if (image && FilterExportPalette(r, image)) {
            r->width = static_cast<uint32_t>(image->width);
            r->height = static_cast<uint32_t>(image->height);
            // The depth counts all planes: 8 bits in each of 3 planes gives 24.
            r->depth = static_cast<uint32_t>(image->bitsPerPixel * image->planes);
            // The pixels are lent for the one call; the field is cleared afterwards, before the
            // image is destroyed, so the request never keeps a dangling address.
            r->outputData = FltAddress(image->pixels);
            result = Send(r, FLT_CODE_EXPORT, list, index);
            r->outputData = 0;
        } else {
            // No image at all is a bad request; an image whose palette could not be made is
            // reported as lack of memory.
            r->errorNumber = image ? FLT_ERR_NO_MEMORY : FLT_ERR_BAD_REQUEST;
        }
        if (image) BmpDestroy(image);
    } else {
        // A drawing export ends with its context: the callback driver's close entry
        // completes the output. A context the caller gave stays the caller's.
        if (r->drawingContext && (!info || info->hostMadeContext)) UdxDestroy(FltAt<UdxFront>(r->drawingContext));
        r->drawingContext = 0;
        result = d ? 1 : 0;
    }
    // The session and the library's use end only after UdxDestroy, because the callback device
    // still calls into the filter's table while it closes.
    SetExportSession(nullptr);
    if (use != g_sessionUses.end()) {
        ReleaseFilter(use->second);
        g_sessionUses.erase(use);
    }
    return static_cast<int>(result);
}

int FilterManager::Export(FilterRequest *r) {
    Prepare(r);
    // With the flag the output goes through the object in inputData, otherwise through the file in
    // inputHandle.
    if (r->flags & FLT_REQ_INPUT_HANDLE) {
        r->outputCallback = FltAddress(FilterObjectWrite);
        r->seekCallback = FltAddress(FilterObjectSeek);
    } else {
        r->outputCallback = FltAddress(FilterFileWrite);
        r->seekCallback = FltAddress(FilterFileSeek);
    }
    int list = 0, index = 0;
    if (r->formatId) {
        // A format given by number must have a detector and the export category. One found by
        // extension below only has to be in the filter list.
        if (!FilterHasDetector(&sniff_, r->formatId) || !FindFormat(r->formatId, &list, &index) ||
            !(filter(list, index)->flags & FLT_CAT_EXPORT)) {
            r->errorNumber = FLT_ERR_NO_FILTER;
            return 0;
        }
    } else if (r->fileName) {
        r->formatId = FormatFromExtension(Name(r->fileName));
        if (!r->formatId || !FindFormat(r->formatId, &list, &index)) {
            r->errorNumber = FLT_ERR_BAD_REQUEST;
            return 0;
        }
    } else {
        r->errorNumber = FLT_ERR_BAD_REQUEST;
        return 0;
    }
    // Format 0x509 takes the single-call path even with session flags. When both flags are set,
    // beginning wins.
    if ((r->flags & (FLT_REQ_BEGIN_SESSION | FLT_REQ_END_SESSION)) && r->formatId != 0x509)
        return (r->flags & FLT_REQ_BEGIN_SESSION) ? BeginExportSession(r) : EndRasterExport(r);
    OpenExportOutput(r);
    if (!MakeImportInfo(r)) {
        r->errorNumber = error_;
        return 0;
    }
    return static_cast<int>(Send(r, FLT_CODE_EXPORT, list, index));
}

// ---- Close and the smaller codes ----

int FilterManager::Close(FilterRequest *r) {
    Prepare(r);
    // This gives back the open request's use before the close code is sent; Send takes its own, so
    // the filter can still be reached.
    DropImportInfo(r);
    int list = 0, index = 0;
    uint32_t result = 0;
    if (FindFormat(r->formatId, &list, &index)) result = Send(r, FLT_CODE_CLOSE, list, index);
    else r->errorNumber = FLT_ERR_UNKNOWN_FORMAT;
    // Released after the filter has had its close call, and also when the format is unknown, so a
    // failed lookup does not leave the input mapped.
    UnmapInput(r);
    // Cleared once closed: a second close must not close a handle value reused since.
    if (r->fileName) CloseFile(&r->inputHandle);
    CloseFile(&r->secondFileHandle);
    return static_cast<int>(result);
}

int FilterManager::FreeImportInfo(FilterRequest *r) {
    Prepare(r);
    DropImportInfo(r);
    int list = 0, index = 0;
    uint32_t result = 0;
    if (!r->formatId || !FilterHasDetector(&sniff_, r->formatId)) r->errorNumber = FLT_ERR_BAD_REQUEST;
    else if (FindFormat(r->formatId, &list, &index)) result = Send(r, FLT_CODE_FREE_INFO, list, index);
    // Only a file opened by name is closed. Unlike Close, this leaves the mapped input in place.
    if (r->fileName) CloseFile(&r->inputHandle);
    return static_cast<int>(result);
}

int FilterManager::QueryPages(FilterRequest *r) {
    Prepare(r);
    int list = 0, index = 0;
    // Pages can only be asked for once the format is known: nothing is detected here, and a format
    // without a detector is a bad request.
    if (!r->formatId || !FilterHasDetector(&sniff_, r->formatId)) {
        r->errorNumber = FLT_ERR_BAD_REQUEST;
        return 0;
    }
    if (!FindFormat(r->formatId, &list, &index)) {
        r->errorNumber = FLT_ERR_NO_FILTER;
        return 0;
    }
    return static_cast<int>(Send(r, FLT_CODE_QUERY_PAGES, list, index));
}

int FilterManager::PrepareImport(FilterRequest *r) {
    Prepare(r);
    int list = 0, index = 0;
    // Looser than QueryPages: the format only has to be in the filter list, with no test for a
    // detector.
    if (!FindFormat(r->formatId, &list, &index)) {
        r->errorNumber = FLT_ERR_NO_FILTER;
        return 0;
    }
    return static_cast<int>(Send(r, FLT_CODE_PREPARE_IMPORT, list, index));
}

// ---- The API ----

namespace {

typedef int (FilterManager::*Operation)(FilterRequest *);
// The guard passes a single pointer to its function, so the operation and its request travel
// together in this record on Run's stack.
struct OperationCall {
    Operation operation;
    FilterRequest *request;
};
uint32_t RunOperation(void *context) {
    OperationCall *c = static_cast<OperationCall *>(context);
    return static_cast<uint32_t>((FilterManager::Instance().*(c->operation))(c->request));
}

// Runs an operation under the guard; a failure without an exception gets the text of
// its error number (open: only for numbers 1 to 32767).
int Run(Operation operation, FilterRequest *request, bool open = false) {
    if (!request) return 0;
    FilterManager &m = FilterManager::Instance();
    if (!m.started()) {
        request->errorNumber = FLT_ERR_NO_FILTER;
        return 0;
    }
    OperationCall call = {operation, request};
    uint32_t error = 0;
    DWORD exception = 0;
    // Calls can nest when a filter calls back into the API. Remembering the depth limits the
    // cleanup to this call: with one outer use held and a nested call faulting at two, only the
    // second is released.
    const size_t depth = g_callUses.size();
    const uint32_t result = FltGuardCall(RunOperation, &call, &error, &exception);
    // A fault skipped the releases of the entry calls it interrupted.
    while (g_callUses.size() > depth) {
        m.ReleaseFilter(g_callUses.back());
        g_callUses.pop_back();
    }
    // After a fault the request gets the guard's error number if there is one, and no text is
    // loaded. Otherwise text is added only when the operation failed and left a number.
    if (exception) {
        if (error) request->errorNumber = error;
    } else if (!result && request->errorNumber && (!open || request->errorNumber <= 32767)) {
        request->errorText = FltAddress(FltLoadErrorText(UtilGetResourceModule(), request->errorNumber));
    }
    // Operations may return any nonzero value from a filter; callers of the API see only 1 or 0.
    return result ? 1 : 0;
}

}  // namespace

// The only entry that sets the open flag, so an open error above 32767 comes back as a number
// without text.
int FltOpenFile(FilterRequest *request) { return Run(&FilterManager::Identify, request, true); }
int FltImportFile(FilterRequest *request) { return Run(&FilterManager::Import, request); }
int FltExportFile(FilterRequest *request) { return Run(&FilterManager::Export, request); }
int FltCloseFile(FilterRequest *request) { return Run(&FilterManager::Close, request); }
int FltFreeImportInfo(FilterRequest *request) { return Run(&FilterManager::FreeImportInfo, request); }
int FltQueryPages(FilterRequest *request) { return Run(&FilterManager::QueryPages, request); }
int FltPrepareImport(FilterRequest *request) { return Run(&FilterManager::PrepareImport, request); }
