// Speed of the raster painting on the US counties sample map in a 2000 x 1250 RGB image:
// every county scan-filled (even-odd, all its rings as one fill, one colour per class),
// every ring through the supersampled route, 10^5 random one-pixel lines, and linear and
// radial fountains over the whole image. Reads the rings clipbench writes; prints the
// best of three runs of each in milliseconds (run_rasterbench.sh compares with Cairo).
//
//   rasterbench polygons.txt
#include <cstdio>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/bitmap/bench/benchtime.h"
#include "graphics/bitmap/bmpareafill.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpline.h"
#include "graphics/bitmap/bmppoly.h"

namespace {

// Rings are read as raw coordinates first and placed in pixels in a second pass, because the scale
// needs the bounds of the whole map. A county holds its rings end to end in one point array, with
// one length per ring: lengths 4 and 3 mean points 0 to 3 and 4 to 6. The timings share one image
// and one context, so the fill settings and the anti-alias flag left in the context govern what is
// painted next, and the order of the steps matters.
struct County {
    std::string key;
    std::vector<BmpPoint> points;
    std::vector<int32_t> lengths;
};

// Starts from a zeroed colour, so components not set here stay 0; channels above 255 would wrap in
// the cast to a byte.
ClrColor Rgb(int r, int g, int b)
{
    ClrColor c{};
    c.model = CLR_RGB;
    c.paletteType = 5;
    c.comp[CLR_RED] = static_cast<uint8_t>(r), c.comp[CLR_GREEN] = static_cast<uint8_t>(g);
    c.comp[CLR_BLUE] = static_cast<uint8_t>(b);
    return c;
}

} // namespace

int main(int argc, char **argv)
{
    if (argc < 2) {
        std::fprintf(stderr, "rasterbench polygons.txt\n");
        return 1;
    }
    std::ifstream in(argv[1]);
    std::vector<County> counties;
    std::string line;
    // Inverted bounds, so the first point read replaces all four.
    double minX = 1e300, minY = 1e300, maxX = -1e300, maxY = -1e300;
    std::vector<std::vector<double>> raw;
    while (std::getline(in, line)) {
        std::istringstream s(line);
        std::string tag, key;
        size_t n = 0;
        s >> tag >> key >> n;
        if (tag != "county")
            continue;
        // Only neighbouring lines with the same key join into one county; a key that comes back
        // after another one starts a new entry. This keeps the lengths in the same order as the
        // raw points.
        if (counties.empty() || counties.back().key != key)
            counties.push_back(County{key, {}, {}});
        counties.back().lengths.push_back(static_cast<int32_t>(n));
        for (size_t i = 0; i < n; ++i) {
            double x, y;
            s >> x >> y;
            raw.push_back({x, y});
            minX = x < minX ? x : minX, maxX = x > maxX ? x : maxX;
            minY = y < minY ? y : minY, maxY = y > maxY ? y : maxY;
        }
    }
    // A file that cannot be opened yields no lines and ends here too.
    if (counties.empty()) {
        std::fprintf(stderr, "rasterbench: no counties in %s\n", argv[1]);
        return 1;
    }
    // The same placement as the path benchmark: 10 pixels of margin, one scale.
    const double sx = 1980 / (maxX - minX + 1), sy = 1230 / (maxY - minY + 1), scale = sx < sy ? sx : sy;
    // Runs through the raw points of all counties without a reset, which works because they were
    // stored in the order of the lengths.
    size_t at = 0;
    // The 1 added to each span avoids division by zero and keeps points inside the margin: with x
    // from 0 to 989 and x deciding the scale, it is 1980 / 990 = 2, and the last point lands on 10
    // + 989 * 2 = 1988.
    for (County &c : counties)
        for (int32_t n : c.lengths)
            for (int32_t i = 0; i < n; ++i, ++at)
                c.points.push_back(BmpPoint{static_cast<int32_t>(10 + (raw[at][0] - minX) * scale),
                                            static_cast<int32_t>(10 + (raw[at][1] - minY) * scale)});
    const ClrColor classes[] = {Rgb(230, 25, 75), Rgb(60, 180, 75), Rgb(255, 225, 25), Rgb(0, 130, 200),
                                Rgb(245, 130, 48), Rgb(145, 30, 180), Rgb(70, 240, 240), Rgb(240, 50, 230)};
    BmpImage *image = BmpCreate(BMP_RGB, 2000, 1250, 0, 0);
    BmpContext *ctx = BmpCreateContext();
    const ClrColor black = Rgb(0, 0, 0);
    auto uniform = [&](const ClrColor &colour) {
        BmpSetFillParams(ctx->fill, BMP_FILL_UNIFORM, 1, 1, &colour, nullptr, &black, &black, 0, 50, 50, 0, nullptr,
                         nullptr, 0);
    };
    // Clearing the image and setting each county's colour are part of the measured time.
    const double fill = BenchBest([&] {
        BmpFillBytes(image, 255);
        for (size_t i = 0; i < counties.size(); ++i) {
            uniform(classes[i % 8]);
            const County &c = counties[i];
            BmpScanFillPolygons(ctx, image, c.points.data(), static_cast<int32_t>(c.points.size()), c.lengths.data(),
                                static_cast<int32_t>(c.lengths.size()), 0);
        }
    });
    ctx->antiAlias = 1;
    const double smooth = BenchBest([&] {
        BmpFillBytes(image, 255);
        for (size_t i = 0; i < counties.size(); ++i) {
            uniform(classes[i % 8]);
            const County &c = counties[i];
            size_t first = 0;
            // Each ring is a separate fill here, so an inner ring is painted over in the county's
            // colour rather than left open.
            for (int32_t n : c.lengths) {
                BmpFillPolygon(ctx, image, c.points.data() + first, n);
                first += static_cast<size_t>(n);
            }
        }
    });
    // Must be cleared before the lines, which use the same context.
    ctx->antiAlias = 0;
    // A fixed seed, with the points made outside the timing, gives every run the same lines; two
    // ends per line make 100000 of them.
    std::mt19937 random(1);
    std::vector<BmpPoint> ends(200000);
    for (BmpPoint &p : ends)
        p = BmpPoint{static_cast<int32_t>(random() % 2000), static_cast<int32_t>(random() % 1250)};
    const ClrColor ink = Rgb(20, 20, 120);
    const double lines = BenchBest([&] {
        for (size_t i = 0; i < ends.size(); i += 2)
            BmpDrawLine(ctx, image, &ends[i], &ends[i + 1], 0, 0, &ink);
    });
    const ClrColor ramp[] = {Rgb(0, 0, 128), Rgb(255, 255, 0)};
    const uint32_t positions[] = {0, 100};
    // Set once outside the timed work, so only the rendering is measured.
    BmpSetFillParams(ctx->fill, BMP_FILL_LINEAR, 256, 2, ramp, positions, &black, &black, 30, 50, 50, 0, nullptr,
                     nullptr, 0);
    const double linear = BenchBest([&] { BmpRenderFill(ctx, image); });
    BmpSetFillParams(ctx->fill, BMP_FILL_RADIAL, 256, 2, ramp, positions, &black, &black, 0, 50, 50, 0, nullptr,
                     nullptr, 0);
    const double radial = BenchBest([&] { BmpRenderFill(ctx, image); });
    std::printf("counties=%zu fill_ms=%.2f smooth_ms=%.2f lines_ms=%.2f linear_ms=%.2f radial_ms=%.2f\n",
                counties.size(), fill, smooth, lines, linear, radial);
    BmpDestroyContext(ctx);
    BmpDestroy(image);
    return 0;
}
