/* Test-only filter libraries, one source built three ways (PROBE_KIND):
 *   1  flttwoentry.dll: "FilterEntry" and "FilterEntry07", each a raster filter whose
 *      picture tells which entry made it;
 *   2  fltfault.dll: opens like the others, then reads through a null address in code 1;
 *   3  fltpages.dll: reports three pages and delivers the page asked for (+16).
 * Each answers code 3 with an 8-by-4 picture of 8-bit greys (grey-ramp palette) whose
 * every pixel is a value naming the entry or page, and code 1 with its rows (a preview
 * import scaled to its rectangle). The input is not read, so any file the detection
 * accepts will do. */
#include <windows.h>

#include <cstdint>
#include <cstring>

#include "dlls/filters/common/fltlib.h"

#ifndef PROBE_KIND
#error "PROBE_KIND selects the library"
#endif

namespace {

constexpr int32_t kWidth = 8, kHeight = 4;
int *volatile g_null = nullptr;

/* The pixel value of the picture: 0x10 + 0x10 x entry, or 0x20 x page. */
uint8_t Value(const FilterRequest *request, uint32_t entry) {
    if (PROBE_KIND == 3) return static_cast<uint8_t>(0x20 * (request->page ? request->page : 1));
    return static_cast<uint8_t>(0x10 + 0x10 * entry);
}

uint32_t Open(FilterRequest *request, uint32_t entry) {
    static const char *const kDetail[] = {"entry 0", "entry 7"};
    fltlib::FreePalette(request);
    uint8_t *palette = fltlib::NewPalette(request, 256);
    if (!palette) return fltlib::Fail(request, FLT_ERR_NO_MEMORY);
    for (int i = 0; i < 256; ++i) palette[3 * i] = palette[3 * i + 1] = palette[3 * i + 2] = static_cast<uint8_t>(i);
    request->fileFlags = FLT_FILE_NO_RASTER_DIALOG | (PROBE_KIND == 3 ? static_cast<uint32_t>(FLT_FILE_BROWSE_PAGES) : 0u);
    request->pageCount = PROBE_KIND == 3 ? 3 : 1;
    request->width = kWidth;
    request->height = kHeight;
    request->depth = request->outputDepth = 8;
    request->xResolution = request->yResolution = fltlib::ResolutionFromDpi(100);
    request->formatDetailText = fltlib::Address(kDetail[entry == 7 ? 1 : 0]);
    return 1;
}

uint32_t Import(FilterRequest *request, uint32_t entry) {
    if (PROBE_KIND == 2) return static_cast<uint32_t>(*g_null);
    if (PROBE_KIND == 3 && (request->page < 1 || request->page > 3)) return fltlib::Fail(request, FLT_ERR_BAD_REQUEST);
    if (!fltlib::Rows(request, request, 0, 0, 0, 0, 0, 0)) return 0;
    uint8_t rows[kHeight][kWidth];
    std::memset(rows, Value(request, entry), sizeof rows);
    int32_t previewWidth = 0, previewHeight = 0;
    if (fltlib::PreviewSize(request, &previewWidth, &previewHeight))
        return fltlib::ScaledRows(request, [&](int32_t row) { return rows[row]; }, kWidth, kHeight, 8, previewWidth,
                                  previewHeight);
    return fltlib::Rows(request, rows, kWidth, kWidth, kHeight, 8, 0, 100) ? 1 : 0;
}

uint32_t Run(uint32_t entry, uint32_t code, FilterRequest *request) {
    if (!request) return 0;
    switch (code) {
    case FLT_CODE_OPEN: return Open(request, entry);
    case FLT_CODE_IMPORT: return Import(request, entry);
    case FLT_CODE_CLOSE:
    case FLT_CODE_FREE_INFO: fltlib::FreePalette(request); return 1;
    case FLT_CODE_QUERY_PAGES: return PROBE_KIND == 3 ? 3 : 1;
    case FLT_CODE_PREPARE_IMPORT: return 1;
    default: return fltlib::Fail(request, FLT_ERR_BAD_REQUEST);
    }
}

}  // namespace

extern "C" __declspec(dllexport) uint32_t WINAPI FilterEntry(uint32_t code, FilterRequest *request) {
    return Run(0, code, request);
}

#if PROBE_KIND == 1
extern "C" __declspec(dllexport) uint32_t WINAPI FilterEntry07(uint32_t code, FilterRequest *request) {
    return Run(7, code, request);
}
#endif
