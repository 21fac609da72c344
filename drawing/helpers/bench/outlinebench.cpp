// A wide dashed pen along a 100000-segment polyline, stroked into a device that only
// counts the polygons it receives. Prints the path to outlinebench_path.txt for the Cairo
// script (outline_cairo_bench.py) and the seconds taken.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "drawing/drawing.h"
#include "drawing/helpers/udxoutline.h"
#include "testsupport/benchorder.h"

namespace {

// Times UdxDrawOutline on a zigzag line with a wide dashed pen. The device only counts what it is
// given, so the time is that of the stroking and not of any painting. main writes the pen width,
// the two dash lengths and the segment count to a file before it measures, then prints the polygon
// count and the seconds.
class CountingDevice : public UdxOutputDriver {
public:
    CountingDevice() : UdxOutputDriver(nullptr) {}
    int FillPolygon(const POINT *, int count, const ClrColor *) override {
        points += count;
        ++polygons;
        return 0;
    }
    int ToDeviceUnits(int count, const POINT *s, POINT *d) override {
        // Ten world units make one device unit, so the 4000 high zigzag is 400 units high here.
        for (int i = 0; i < count; ++i) d[i] = {s[i].x / 10, s[i].y / 10};
        return 1;
    }
    long points = 0, polygons = 0;
};

}  // namespace

int main() {
    const int kSegments = 100000;
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    for (int i = 0; i <= kSegments; ++i) {
        // Odd points lie at 4000 and even ones at 0, so the line turns sharply at each inner point
        // and needs a join there.
        points.push_back({static_cast<LONG>(i * 300), static_cast<LONG>(i % 2 ? 4000 : 0)});
        nodes.push_back(i ? 0x40 : 0x00);
    }
    OutlineRecord o{};
    o.flags = 2 | 4;
    o.width = 1500;
    o.stretch = 100;
    o.cap = 1;
    o.join = 1;
    o.dashCount = 2;
    o.dashes[0] = 4;
    o.dashes[1] = 2;
    MtxIdentity(&o.transform);
    if (FILE *f = std::fopen("outlinebench_path.txt", "w")) {
        std::fprintf(f, "%d %d %d %d\n", o.width, o.dashes[0], o.dashes[1], kSegments);
        std::fclose(f);
    }
    // Comes after the file is written, so a run that wants just the inputs still gets it.
    if (testsupport::BenchInputsOnly()) return 0;
    CountingDevice device;
    // Building the points lies outside the measured span, and a steady clock cannot be set back
    // during it.
    const auto start = std::chrono::steady_clock::now();
    UdxDrawOutline(&device, nodes.data(), points.data(), static_cast<int>(points.size()), &o, 1, 45000000);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("UdxDrawOutline: %d segments, %ld polygons, %.3f s\n", kSegments, device.polygons, seconds);
    std::printf("seconds %.6f\n", seconds);
    return 0;
}
