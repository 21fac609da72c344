// Builds the HSB ring and L*a*b* plane images of a 400 x 300 colour control repeatedly and
// prints the time per build and the view's layout (run_viewbench.sh has the reference
// colour-management library build the same L*a*b* view: background, plane and slider).
// Not a test.
#include <windows.h>

#include <cstdio>
#include <cstdlib>

#include "graphics/bitmap/bitmap.h"
#include "ui/colour/clrctrlpriv.h"
#include "testsupport/benchorder.h"

namespace {

double Milliseconds(ClrCtrlData *data, int kind, int rounds) {
    data->viewKind = kind;
    LARGE_INTEGER f, a, b;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&a);
    for (int i = 0; i < rounds; ++i) {
        data->imageKind = 0;
        data->current.comp[0] = static_cast<uint8_t>(40 + i % 150);
        ClrViewBuildImage(data);
    }
    QueryPerformanceCounter(&b);
    return 1000.0 * static_cast<double>(b.QuadPart - a.QuadPart) / static_cast<double>(f.QuadPart) / rounds;
}

}  // namespace

int main() {
    auto *data = static_cast<ClrCtrlData *>(std::calloc(1, sizeof(ClrCtrlData)));
    const RECT rect = {0, 0, 400, 300};
    ClrCtrlLayout(&data->geo, &rect);
    // Without the times, the layout alone for an anchor that runs first.
    const bool timed = !testsupport::BenchInputsOnly();
    data->current = {CLR_HSB, 5, 0, {30, 0, 200, 180}};
    const double hsb = timed ? Milliseconds(data, CCV_HSB, 40) : 0;
    data->current = {CLR_LAB, 5, 0, {128, 0, 0, 0}};
    const double lab = timed ? Milliseconds(data, CCV_LAB, 20) : 0;
    // The layout, so that the reference can build the same view: the background, the plane
    // (its grid as ClrLabPixelValue makes it) and the slider (inclusive edges).
    const ClrViewGeometry &g = data->geo;
    const RECT plane = ClrPlaneRect(&g);
    std::printf("hsb_ms=%.3f\nlab_ms=%.3f\nplane_width=%ld\nplane_height=%ld\n", hsb, lab,
                plane.right - plane.left + 1, plane.bottom - plane.top + 1);
    std::printf("view_width=%ld\nview_height=%ld\ncentre_x=%ld\nmax_radius=%ld\nplane=%ld,%ld,%ld,%ld\n"
                "slider=%ld,%ld,%ld,%ld\n",
                long(g.viewWidth), long(g.viewHeight), long(g.centreX), long(g.maxRadius), plane.left, plane.top,
                plane.right, plane.bottom, g.slider.left, g.slider.top, g.slider.right, g.slider.bottom);
    if (data->viewImage != nullptr) BmpDestroy(data->viewImage);
    std::free(data);
    return 0;
}
