// A full-page dense hatch imported through the interpreter library into the display
// driver on a 300 dpi page (2550 x 3300 pixels), 3,000 squares as 3,000 fills and as one
// fill, an empty page, and any further documents named: writes its documents for the other
// renderer and prints the median import time of each over a few rounds, the pixels it
// painted and a hash of each page (for comparing the pictures of two builds).
//
//     psfillbench [hatch.ps [rounds [document.ps ...]]]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "drawing/drivers/display/display.h"
#include "testsupport/benchorder.h"
#include "testsupport/gdutest.h"
#include "drawing/drawing.h"
#include "testsupport/udxpsfill_env.h"
#include "base/base.h"
#include "drawing/drivers/builtin.h"

namespace {
// Unattended: a box the start-up would show is printed instead.
int PrintBox(HWND, const char *text, const char *, UINT) {
    std::fprintf(stderr, "box: %s\n", text ? text : "");
    return IDOK;
}
}  // namespace

int main(int argc, char **argv) {
    UiSetMessageBoxHook(PrintBox);
    // A scratch configuration with the ink catalogue the rendering library starts with.
    gdutest::Started started;
    if (!started.ok) {
        std::printf("no configuration for the rendering library\n");
        return 1;
    }
    const char *document = argc > 1 ? argv[1] : "psfillbench.ps";
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;
    // Lines two points apart across the page, clipped to an inset rectangle; then 3,000
    // small squares painted as 3,000 fills and as one fill of 3,000 subpaths, so the cost
    // of each painted path shows beside the cost of its area.
    const std::string hatch =
        "%!PS-Adobe-3.0\r/PSFillDict 50 dict def PSFillDict begin save\r"
        "newpath 18 18 moveto 594 18 lineto 594 774 lineto 18 774 lineto closepath clip newpath\r"
        "0.5 setlinewidth 0 0 0.4 setrgbcolor\r"
        "-792 2 612 { dup 0 moveto 792 add 792 lineto } for stroke\r"
        "0 2 612 { dup 0 moveto 792 sub 792 lineto } for stroke\r"
        "restore end showpage\r";
    const char *squaresHead =
        "%!PS-Adobe-3.0\r/PSFillDict 50 dict def PSFillDict begin save\r0.2 0.5 0.3 setrgbcolor\r";
    // 60 x 50 squares of 6 points, 10 points apart.
    const std::string squares = std::string(squaresHead) +
                                "0 1 2999 { dup 60 mod 10 mul 18 add exch 60 idiv 10 mul 18 add "
                                "newpath moveto 6 0 rlineto 0 6 rlineto -6 0 rlineto closepath fill } for\r"
                                "restore end showpage\r";
    const std::string squaresOnce = std::string(squaresHead) +
                                    "newpath 0 1 2999 { dup 60 mod 10 mul 18 add exch 60 idiv 10 mul 18 add "
                                    "moveto 6 0 rlineto 0 6 rlineto -6 0 rlineto closepath } for fill\r"
                                    "restore end showpage\r";
    // The page alone: the interpreter's start and end a document, taken off per painted path.
    const std::string empty = "%!PS-Adobe-3.0\rshowpage\r";
    const std::string own[4] = {hatch, squares, squaresOnce, empty};
    std::vector<std::string> names = {document, "psfillsquares.ps", "psfillsquares1.ps", "psfillempty.ps"};
    for (int d = 0; d < 4; ++d) {
        FILE *f = std::fopen(names[d].c_str(), "wb");
        if (!f) return 1;
        std::fwrite(own[d].data(), 1, own[d].size(), f);
        std::fclose(f);
    }
    if (testsupport::BenchInputsOnly()) return 0;
    for (int i = 3; i < argc; ++i) names.push_back(argv[i]);
    const size_t count = names.size();
    std::vector<std::vector<char>> full(count, std::vector<char>(MAX_PATH));
    for (size_t d = 0; d < count; ++d) GetFullPathNameA(names[d].c_str(), MAX_PATH, full[d].data(), nullptr);
    HMODULE library = LoadLibraryA(UDX_PS_INTERPRETER);
    if (!library) {
        std::printf("no %s beside the program\n", UDX_PS_INTERPRETER);
        return 1;
    }
    auto entry =
        reinterpret_cast<UdxPsImportProc>(reinterpret_cast<void *>(GetProcAddress(library, UDX_PS_INTERPRETER_ENTRY)));
    UdxStartDrivers();
    UdxRegisterDisplayDrivers();
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 2550;
    info.bmiHeader.biHeight = -3300;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, section);
    CGIContext *cgi = CGIAttachDC(dc);
    psfilltest::MapPage(cgi, 2550, 3300);
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, cgi, nullptr);
    UdxFront *ctx = UdxCreate(UDX_DEV_DISPLAY, &options);
    if (!ctx || !entry) return 1;
    std::vector<std::vector<double>> times(count);
    int result = 0;
    std::vector<long> painted(count);
    // Each page's pixels as one number (64-bit FNV-1a), to tell builds that paint differently.
    std::vector<uint64_t> pageHash(count);
    // Rounds alternate between the documents, the last first when the anchor goes first (the
    // one fill before the 3,000).
    for (int r = 0; r < rounds; ++r) {
        for (size_t k = 0; k < count; ++k) {
            const size_t d = testsupport::BenchAnchorFirst() ? count - 1 - k : k;
            PatBlt(dc, 0, 0, 2550, 3300, WHITENESS);
            UdxPsImportRequest request = {};
            request.context = ctx;
            request.fileName = full[d].data();
            request.dataDir = "";
            request.word5 = 1;
            request.pageWidth = 2159000;
            request.pageHeight = 2794000;
            const auto start = std::chrono::steady_clock::now();
            result |= entry(&request);
            GdiFlush();
            times[d].push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
            painted[d] = 0;
            pageHash[d] = 14695981039346656037ull;
            for (size_t i = 0; i < 2550u * 3300u; ++i) {
                const uint32_t pixel = static_cast<const uint32_t *>(bits)[i] & 0xFFFFFF;
                painted[d] += pixel != 0xFFFFFF;
                pageHash[d] = (pageHash[d] ^ pixel) * 1099511628211ull;
            }
        }
    }
    std::vector<double> median(count);
    for (size_t d = 0; d < count; ++d) {
        std::sort(times[d].begin(), times[d].end());
        median[d] = times[d][times[d].size() / 2] * 1000;
    }
    std::printf("import_ms=%.1f squares_ms=%.1f squares_one_fill_ms=%.1f empty_ms=%.1f result=%d rounds=%d "
                "painted=%ld squares_painted=%ld squares_one_fill_painted=%ld empty_painted=%ld "
                "page=%016llx squares_page=%016llx squares_one_fill_page=%016llx",
                median[0], median[1], median[2], median[3], result, rounds, painted[0], painted[1], painted[2],
                painted[3], static_cast<unsigned long long>(pageHash[0]),
                static_cast<unsigned long long>(pageHash[1]), static_cast<unsigned long long>(pageHash[2]));
    // A further document by its file's name without folder and extension.
    for (size_t d = 4; d < count; ++d) {
        std::string name = names[d];
        const size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos) name = name.substr(slash + 1);
        const size_t dot = name.rfind('.');
        if (dot != std::string::npos) name = name.substr(0, dot);
        std::printf(" %s_ms=%.1f %s_painted=%ld %s_page=%016llx", name.c_str(), median[d], name.c_str(), painted[d],
                    name.c_str(), static_cast<unsigned long long>(pageHash[d]));
    }
    std::printf("\n");
    UdxDestroy(ctx);
    CGIDetachDC(cgi);
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
    UdxStopDrivers();
    FreeLibrary(library);
    return result || painted[0] == 0;
}
