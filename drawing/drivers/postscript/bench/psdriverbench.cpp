// A page of many filled shapes written by the PostScript driver into a stream job: the
// median time of a few rounds and the document's size. The shapes are also listed in
// psdriverbench.txt (kind, box in points, CMYK in percent, outlined) for the other writer.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/benchshapes.h"
#include "testsupport/benchorder.h"
#include "testsupport/colourenv.h"
#include "base/base.h"
#include "graphics/gdi/gdi.h"
#include "testsupport/psjobtest.h"
#include "drawing/drivers/postscript/bench/psbenchstart.h"
#include "resources/resource.h"
#include "drawing/drawing.h"
#include "drawing/drivers/builtin.h"

namespace {

using benchshapes::kInch;

void DrawShapes(UdxFront *ctx, int, void *data) {
    benchshapes::Draw(ctx, *static_cast<const std::vector<benchshapes::Shape> *>(data));
}

}  // namespace

int main(int argc, char **argv) {
    const int count = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    colourtest::ColourConfig config;
    if (!psbench::Start(config)) return 1;
    const std::vector<benchshapes::Shape> shapes = benchshapes::Make(count);
    benchshapes::List(shapes, "psdriverbench.txt");
    if (testsupport::BenchInputsOnly()) return 0;
    std::vector<double> times;
    long long bytes = 0;
    const WorldRect page = {-3 * kInch, 3 * kInch, 3 * kInch, -3 * kInch};
    for (int round = 0; round < rounds; ++round) {
        times.push_back(psbench::TimeDocument("psdriverbench.ps", page, 0, DrawShapes,
                                              const_cast<std::vector<benchshapes::Shape> *>(&shapes), &bytes));
        if (times.back() < 0) {
            std::printf("the document failed\n");
            return 1;
        }
    }
    std::printf("objects=%d ours_ms=%.1f ours_bytes=%lld\n", count, psbench::Median(times), bytes);
    UdxStopDrivers();
    GduTerm();
    return 0;
}
