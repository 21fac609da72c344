// The raster driver's speed: 10^5 small polygons filled into a 2000 x 2000 24-bit
// target, and a 4000 x 4000 image placed rotated by 30 degrees about its centre onto a
// 4000 x 4000 target, the canvas ImageMagick's -distort SRT gives the same turn. Prints the
// seconds of each; bench/raster_bench.py runs it and compares with Cairo and ImageMagick.
#include <windows.h>

#include <cstdio>
#include <random>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "graphics/geometry/geometry.h"
#include "base/base.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/udxfront.h"
#include "drawing/drivers/raster/udxraster.h"

namespace {

double Seconds(LARGE_INTEGER a, LARGE_INTEGER b) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(b.QuadPart - a.QuadPart) / double(f.QuadPart);
}

UdxRasterTarget Target(int size) {
    UdxRasterTarget t = {};
    t.createNew = 1;
    t.pixelFormat = 4;
    t.width = t.height = size;
    t.worldRect = {0, size - 1, size - 1, 0};
    return t;
}

}  // namespace

int main() {
    MemInit();
    {
        UdxRasterTarget t = Target(2000);
        UdxFront front(nullptr);
        UdxRasterDriver *driver = new UdxRasterDriver(&front, &t);
        std::mt19937 random(1);
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        for (int i = 0; i < 100000; ++i) {
            const LONG x = LONG(random() % 1950), y = LONG(random() % 1950);
            const POINT p[4] = {{x, y}, {x + 40, y + 5}, {x + 30, y + 45}, {x + 3, y + 30}};
            const ClrColor c = {CLR_RGB, 5, 0, {uint8_t(i), uint8_t(i >> 3), uint8_t(i >> 6), 0}};
            driver->FillPolygon(p, 4, &c);
        }
        QueryPerformanceCounter(&b);
        std::printf("polygons %.4f\n", Seconds(a, b));
        delete driver;
        BmpDestroy(t.image);
    }
    {
        UdxRasterTarget t = Target(4000);
        UdxFront front(nullptr);
        UdxRasterDriver *driver = new UdxRasterDriver(&front, &t);
        UdxImage *image = UdxCreateImage(BMP_RGB, nullptr, 4000, 4000, 0, 0);
        BmpFillBytes(UdxGetImageBitmap(image), 90);
        AffineMatrix m;
        MtxIdentity(&m);
        // The placement turns about the rectangle's lower-left corner: (2000, 2000) from it
        // is the centre.
        MtxRotateAbout(&m, 30000000, 2000, 2000);
        const WorldRect a = {0, 3999, 3999, 0};
        LARGE_INTEGER s, e;
        QueryPerformanceCounter(&s);
        driver->DrawImage(nullptr, image, 5, &a, &m, &a, 0, 0);
        QueryPerformanceCounter(&e);
        std::printf("rotated %.4f\n", Seconds(s, e));
        UdxReleaseImage(image);
        delete driver;
        BmpDestroy(t.image);
    }
    MemTerm();
    return 0;
}
