// The page of many filled shapes the PostScript driver's benchmark writes, written as a
// token metafile through a type-10 drawing context into a file: the median time of a few
// rounds and the file's size. The shapes are listed in nmfbench.txt for Cairo's SVG
// surface (scripts/anchors/cairo_ps.c): not a test.
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "testsupport/benchshapes.h"
#include "testsupport/benchorder.h"
#include "testsupport/colourenv.h"
#include "base/base.h"
#include "graphics/gdi/gdi.h"
#include "resources/resource.h"
#include "drawing/drawing.h"
#include "metafile/players/players.h"
#include "metafile/writers/mfwriters.h"

namespace {

// Unattended: a box the start-up would show is printed instead.
int PrintBox(HWND, const char *text, const char *, UINT) {
    std::fprintf(stderr, "box: %s\n", text ? text : "");
    return IDOK;
}

}  // namespace

int main(int argc, char **argv) {
    UiSetMessageBoxHook(PrintBox);
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    colourtest::ColourConfig config;
    colourtest::WriteFile(config.data() + "\\" + LoadStr(IDS_INK_CATALOG_FILE), "", 0);
    CfgResetForTest();
    if (!GduInit()) {
        std::printf("no rendering library\n");
        return 1;
    }
    UdxStartMetafiles();
    UdxRegisterMetafileDriver();
    const std::vector<benchshapes::Shape> shapes = benchshapes::Make(count);
    benchshapes::List(shapes, "nmfbench.txt");
    if (testsupport::BenchInputsOnly()) return 0;
    // What a receiver of full drawings takes: shapes, Bezier curves and outlines as they are.
    NmfGenOptions options{};
    options.acceptsPenShapes = options.acceptsBezier = options.acceptsMultiFigure = options.acceptsShapes = 1;
    char path[MAX_PATH];
    GetFullPathNameA("nmfbench.nmf", sizeof path, path, nullptr);
    std::vector<double> times;
    long long bytes = 0;
    for (int round = 0; round < rounds; ++round) {
        DeleteFileA(path);
        const auto start = std::chrono::steady_clock::now();
        HMMIO file = mmioOpenA(path, nullptr, MMIO_CREATE | MMIO_WRITE);
        UdxMetafileDeviceData data = {};
        data.options = &options;
        data.target = file;
        UdxFront *ctx = file ? UdxCreate(UDX_DEV_TOKEN_META, &data) : nullptr;
        if (!ctx) {
            std::printf("no token-metafile context\n");
            return 1;
        }
        benchshapes::Draw(ctx, shapes);
        UdxDestroy(ctx);
        mmioClose(file, 0);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
        WIN32_FILE_ATTRIBUTE_DATA a;
        bytes = GetFileAttributesExA(path, GetFileExInfoStandard, &a) ? static_cast<long long>(a.nFileSizeLow) : -1;
        if (data.errorCode) {
            std::printf("the driver failed with %u\n", data.errorCode);
            return 1;
        }
    }
    std::sort(times.begin(), times.end());
    std::printf("objects=%d ours_ms=%.1f ours_bytes=%lld\n", count, times[times.size() / 2], bytes);
    UdxStopMetafiles();
    GduTerm();
    return 0;
}
