// A texture engine for the tests: every call appends its procedure and 48 values as one
// line to txrlog.txt in the current folder and paints the procedure number into the
// blue channel. Procedure 99 fails; 98 hands back a block of the wrong size.
#include <windows.h>

#include <cstdint>
#include <cstdio>

struct Request {
    int32_t procedure;
    int32_t values[48];
};

extern "C" BOOL WINAPI TXR_EngineProc(HGLOBAL *image, Request *request) {
    if (FILE *log = std::fopen("txrlog.txt", "a")) {
        std::fprintf(log, "%d", static_cast<int>(request->procedure));
        for (int32_t v : request->values) std::fprintf(log, " %d", static_cast<int>(v));
        std::fprintf(log, "\n");
        std::fclose(log);
    }
    if (request->procedure == 99) return FALSE;
    if (request->procedure == 98) {
        HGLOBAL small = GlobalAlloc(GMEM_MOVEABLE, 8);
        if (small == nullptr) return FALSE;
        GlobalFree(*image);
        *image = small;
        return TRUE;
    }
    auto *header = static_cast<BITMAPINFOHEADER *>(GlobalLock(*image));
    if (header == nullptr) return FALSE;
    const LONG stride = (header->biWidth * 3 + 3) & ~3;
    auto *bits = reinterpret_cast<uint8_t *>(header + 1);
    for (LONG y = 0; y < header->biHeight; ++y)
        for (LONG x = 0; x < header->biWidth; ++x) {
            uint8_t *p = bits + y * stride + 3 * x;
            p[0] = static_cast<uint8_t>(request->procedure);
            p[1] = p[2] = 0;
        }
    GlobalUnlock(*image);
    return TRUE;
}
