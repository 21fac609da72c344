/* Draws the United States counties map into a 2000 x 1250 DIB section several times
 * and prints features and points drawn per second.
 *
 *   zrbench [data folder] [passes]
 *
 * The data folder holds USCounties.zr and the system overlays; it defaults to the
 * source tree's data folder (NORVA_SOURCE_DIR) or the current folder. */
#include "dlist/dldb.h"
#include "dlist/dlinstr.h"
#include "zr.h"
#include "zrmap.h"
#include "zrovlmap.h"

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

enum { kWidth = 2000, kHeight = 1250 };

/* What one drawing of the whole map runs through: the FEATURE instructions and the
 * points of the lines and fills, counted from the data base, not from the drawing. */
struct Content {
    long features = 0;
    long points = 0;
};

Content CountContent(DldbRecord *db) {
    Content c;
    for (int32_t slot = 0; slot < db->usedCount; ++slot) {
        const uint8_t *start = dldb_load_structure(db, slot, 0);
        if (!start) continue;
        /* Each feature structure ends with its RET; the loaded copy ends with a guard
         * RET in any case. */
        const uint32_t *ip = reinterpret_cast<const uint32_t *>(start);
        for (int steps = 0; steps < 1 << 20; ++steps) {
            const uint8_t cls = dl_class_of(ip);
            if (cls == DL_CONTROL && (dl_code_of(ip) == DL_RET || dl_code_of(ip) == DL_STOP)) break;
            if (cls == DL_UDA && dl_code_of(ip) == DL_UDA_FEATURE) ++c.features;
            if (cls == DL_LINE || (cls == DL_FILL && dl_code_of(ip) == DL_POLYGON))
                c.points += dl_count_of(ip);
            ip += dl_count_of(ip) + 1;
        }
        dldb_release_structure(db, slot);
    }
    return c;
}

double Seconds() {
    static LARGE_INTEGER frequency = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER now;
    QueryPerformanceCounter(&now);
    return static_cast<double>(now.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace

int main(int argc, char **argv) {
    std::string folder;
    if (argc > 1) {
        folder = argv[1];
    } else if (const char *root = std::getenv("NORVA_SOURCE_DIR")) {
        folder = std::string(root) + "/data";
    }
    const int passes = argc > 2 ? std::max(1, std::atoi(argv[2])) : 10;
    /* The engine finds the map and its system overlays in the current folder. */
    if (!folder.empty() && !SetCurrentDirectoryA(folder.c_str())) {
        std::fprintf(stderr, "zrbench: no folder %s\n", folder.c_str());
        return 1;
    }

    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !dib) {
        std::fprintf(stderr, "zrbench: no DIB section\n");
        return 1;
    }
    HGDIOBJ old = SelectObject(dc, dib);

    if (ZrInit() != 1 || ZrOpenDisplay(0) != 1) {
        std::fprintf(stderr, "zrbench: the engine did not start\n");
        return 1;
    }
    ZrClientRecord *client = ZrCreateClient(1, nullptr);
    ZrOverlayRecord *overlay = ZrReadOverlay("USCounties.zr");
    ZrMapRecord *map = nullptr;
    double sx = 0.0, sy = 0.0;
    if (client) {
        ZrSetWindowDC(client, dc);
        ZrDeviceToMap(1, kWidth, kHeight, &sx, &sy);
        ZrSetClientSize(client, sx, sy);
        map = ZrCreateMap(client, 0);
    }
    int status = 0;
    if (!map || !overlay || !overlay->db || ZrAddOverlay(map, overlay) != 1) {
        std::fprintf(stderr, "zrbench: cannot put USCounties.zr on a map\n");
        status = 1;
    } else {
        /* Fitted as the application fits a map: the smaller window-to-extent ratio
         * times 0.9, centred. */
        double x0, x1, y0, y1;
        ZrGetMapExtents(map, nullptr, ZR_SYS_MAP, &x0, &x1, &y0, &y1);
        ZrSetMapScale(map, ZR_SCALE_NDC_PER_MAP, std::min(sx / (x1 - x0), sy / (y1 - y0)) * 0.9);
        ZrSetMapView(map, ZR_SYS_MAP, (x0 + x1) / 2, (y0 + y1) / 2);
        const Content content = CountContent(overlay->db);

        ZrRefresh(map, nullptr); /* warm: member buffers, pens and brushes */
        GdiFlush();
        double best = 1e30, total = 0.0;
        for (int i = 0; i < passes; ++i) {
            const double t0 = Seconds();
            ZrRefresh(map, nullptr);
            GdiFlush();
            const double t = Seconds() - t0;
            best = std::min(best, t);
            total += t;
        }
        /* A drawing that reached the bitmap differs from the cleared corner. */
        const uint32_t *px = static_cast<const uint32_t *>(bits);
        long covered = 0;
        for (long i = 0; i < long(kWidth) * kHeight; ++i) covered += px[i] != px[0];
        const double mean = total / passes;
        std::printf("USCounties.zr into %d x %d: %ld features, %ld points a drawing\n", kWidth, kHeight,
                    content.features, content.points);
        std::printf("%.0f%% of the pixels drawn over\n", 100.0 * covered / (double(kWidth) * kHeight));
        std::printf("%d drawings: mean %.1f ms, best %.1f ms\n", passes, mean * 1000.0, best * 1000.0);
        std::printf("features per second: %.0f (best %.0f)\n", content.features / mean,
                    content.features / best);
        std::printf("points per second:   %.0f (best %.0f)\n", content.points / mean, content.points / best);
    }
    if (client) ZrSetWindowDC(client, nullptr);
    if (map && overlay) ZrRemoveOverlay(map, overlay);
    if (overlay) ZrCloseOverlay(overlay);
    if (client) ZrDeleteWindow(client);
    ZrExit();
    SelectObject(dc, old);
    DeleteObject(dib);
    DeleteDC(dc);
    return status;
}
