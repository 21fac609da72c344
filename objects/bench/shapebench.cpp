// 10^4 shapes (rectangles, rounded rectangles, pie ellipses, stars, curves) drawn
// through the display driver into a 2000 x 1250 DIB section. Writes the paths it drew
// (shapebench.paths) so that run_shapebench.sh can fill and stroke the same paths with
// Cairo. Prints the median time of a full drawing. Speed only: not a test.
//
//     shapebench.exe [rounds]
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "drawing/drivers/display/display.h"
#include "fills/ui/fillsui.h"
#include "testsupport/benchorder.h"
#include "testsupport/gdutest.h"
#include "base/base.h"
#include "testsupport/msgboxes.h"
#include "drawing/drawing.h"
#include "objects/wgeopoly.h"
#include "objects/wgshape.h"
#include "metafile/players/players.h"

namespace {

const int kWidth = 2000, kHeight = 1250, kShapes = 10000;
// The world shown: 200000 x 125000 units, y up.
const int kWorldWidth = 200000, kWorldHeight = 125000;

// The fixed seed gives the same sequence in each run, so adding, removing or moving a Rand call
// changes the shapes that follow.
uint32_t g_state = 2024;
int Rand(int lo, int hi) {
    g_state = g_state * 1664525u + 1013904223u;
    // Both ends are included: Rand(3, 12) has a span of 10, so the remainder 0 to 9 gives 3 to 12.
    // The shift drops the low bits, which repeat after short periods in a generator modulo 2^32.
    return lo + static_cast<int>((g_state >> 8) % static_cast<uint32_t>(hi - lo + 1));
}

WGeoShape *RandomGeometry(int k) {
    // The margin equals the largest size, so boxes stay within the world: x is at most 194000, and
    // 194000 + 6000 is 200000.
    const int x = Rand(0, kWorldWidth - 6000), y = Rand(0, kWorldHeight - 6000);
    const int w = Rand(300, 6000), h = Rand(300, 6000);
    // RECT takes left, top, right, bottom; with y up, the top is the larger value, y + h.
    const RECT r = {x, y + h, x + w, y};
    // The kinds take turns by index, so 10000 shapes give 2000 of each.
    switch (k % 5) {
        case 0: return new WGeoRect(r, 0);
        case 1: return new WGeoRect(r, 1);
        case 2: {
            auto *e = new WGeoEllipse(r);
            // Angles are passed in millionths; the largest, 359000000, still fits a 32-bit int.
            e->SetAngles(Rand(0, 359) * 1000000, Rand(0, 359) * 1000000, 1);
            return e;
        }
        case 3: return new WGeoStar(r, Rand(3, 12));
        default: {
            auto *p = new WGeoPath(10);
            p->MoveTo(x, y);
            // The second control point lies below the box: y = 0 and h = 6000 put it at -3000.
            p->CurveTo(POINT{x + w / 3, y + h}, POINT{x + 2 * w / 3, y - h / 2}, POINT{x + w, y + h / 2});
            p->LineTo(x + w / 2, y + h);
            p->CloseFigure();
            return new WGeoCurve(p);
        }
    }
}

}  // namespace

int main(int argc, char **argv) {
    // Text that is not a number makes atoi return 0, which is raised to 1, so the median always
    // has a sample.
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
    // No box may wait for a click; the rendering library starts on a configuration of
    // its own in the working folder.
    testsupport::MessageBoxRecorder boxes;
    gdutest::Started started;
    if (!started.ok) {
        std::printf("the rendering library did not start\n");
        return 1;
    }
    MemInit();
    ClrUIContext *color = reinterpret_cast<ClrUIContext *>(0x1000);
    FillUIContext *fills = CreateFillUIContext(color);
    InitFillOutlineLibrary(color, fills);
    UdxStartMetafiles();
    UdxRegisterDisplayDrivers();

    std::vector<WGraphicShape *> shapes;
    FILE *paths = std::fopen("shapebench.paths", "w");
    // Shapes are built once, before any timing, so construction is not measured and each round
    // draws the same set.
    for (int k = 0; k < kShapes; ++k) {
        auto *shape = new WGraphicShape;
        shape->ConstructWithGeometry(RandomGeometry(k), 1, nullptr, nullptr);
        // A braced list is evaluated left to right, which fixes the order of the three Rand calls.
        ClrColor c = {5, 5, 0, {static_cast<uint8_t>(Rand(0, 255)), static_cast<uint8_t>(Rand(0, 255)),
                                static_cast<uint8_t>(Rand(0, 255)), 0}};
        shape->GetFill()->SetUniformColor(&c);
        shape->GetOutline()->SetWidth(Rand(0, 300));
        shapes.push_back(shape);
        // If the file could not be opened, the shapes are still built and timed.
        if (paths != nullptr) {
            const WGeoPath *p = shape->GetPath();
            // Each shape is one line: components 2, 1, 0, outline width, point count, then x, y
            // and node for each point. A reader must follow this order.
            std::fprintf(paths, "%d %d %d %d %d", c.comp[2], c.comp[1], c.comp[0], shape->GetOutline()->GetWidth(),
                         p->GetCount());
            for (int i = 0; i < p->GetCount(); ++i)
                std::fprintf(paths, " %ld %ld %d", p->GetPoints()[i].x, p->GetPoints()[i].y, p->GetNodes()[i]);
            std::fprintf(paths, "\n");
        }
    }
    if (paths != nullptr) std::fclose(paths);
    // This exit comes after fclose, so the paths file is already fully written.
    if (testsupport::BenchInputsOnly()) return 0;

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = kWidth;
    // A negative height makes the DIB top-down, with row 0 at the top.
    info.bmiHeader.biHeight = -kHeight;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, section);
    CGIContext *cgi = CGIAttachDC(dc);
    CGISetMapMode(cgi, MM_ANISOTROPIC);
    CGISetWindowOrg(cgi, 0, 0);
    // Both axes scale by 100 units per pixel (200000 / 2000 and 125000 / 1250). The negative
    // viewport height flips y: world 0 maps to row 1250, world 125000 to row 0.
    CGISetWindowExt(cgi, kWorldWidth, kWorldHeight);
    CGISetViewportOrg(cgi, 0, kHeight);
    CGISetViewportExt(cgi, kWidth, -kHeight);
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, cgi, nullptr);
    UdxFront *ctx = UdxCreate(UDX_DEV_DISPLAY, &options);
    if (ctx == nullptr) return 1;
    std::vector<double> times;
    for (int r = 0; r < rounds; ++r) {
        PatBlt(dc, 0, 0, kWidth, kHeight, WHITENESS);
        const auto start = std::chrono::steady_clock::now();
        for (WGraphicShape *s : shapes) s->Render(ctx, nullptr, nullptr, nullptr);
        // GDI may batch calls, so the flush makes pending drawing finish before the clock is read.
        GdiFlush();
        times.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
    std::sort(times.begin(), times.end());
    // With 3 rounds this picks index 1, the middle; with 4 it picks index 2, the slower of the
    // middle two. Seconds become milliseconds.
    std::printf("render_ms=%.1f shapes=%d rounds=%d\n", times[times.size() / 2] * 1000, kShapes, rounds);
    UdxDestroy(ctx);
    CGIDetachDC(cgi);
    // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
    SelectObject(dc, old);
    DeleteObject(section);
    DeleteDC(dc);
    // Shapes are released while the libraries they were built under are still running; the
    // shutdown calls then follow in reverse order of startup.
    for (WGraphicShape *s : shapes) s->Release();
    UdxStopMetafiles();
    ExitFillOutlineLibrary();
    DestroyFillUIContext(fills);
    MemTerm();
    return 0;
}
