/* Speed of BezFlattenPath: one path of closed figures, each four Bezier segments around a
 * wobbly loop, flattened whole. The path is written to flatbench.txt (figures of four
 * segments, the start and then three points a segment) so that Cairo can flatten the
 * very same curves (scripts/anchors/cairo_flat.c, run by bench/run_flatbench.sh).
 *
 *   flatbench [figures] [rounds]
 *
 * Prints the median time of the rounds, the points written, and the points a Bezier
 * segment got. Not a test. */
#include <windows.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "graphics/geometry/bezier.h"
#include "base/base.h"
#include "testsupport/seeded.h"

int main(int argc, char **argv) {
    const int figures = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20000;
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    MemInit();
    testsupport::SeededRange next(4711);
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    FILE *list = std::fopen("flatbench.txt", "w");
    if (!list) return 1;
    for (int f = 0; f < figures; ++f) {
        // Around a centre, sizes from tens of units to a few thousand, so every piece
        // count of the flattening comes up.
        const int32_t cx = next(20000), cy = next(20000), r = 10 + next(2000);
        const POINT corners[4] = {{cx + r, cy}, {cx, cy + r}, {cx - r, cy}, {cx, cy - r}};
        points.push_back(corners[0]);
        nodes.push_back(0x08);
        std::fprintf(list, "%ld %ld", static_cast<long>(corners[0].x), static_cast<long>(corners[0].y));
        for (int s = 0; s < 4; ++s) {
            const POINT &a = corners[s], &b = corners[(s + 1) % 4];
            const POINT c1 = {a.x + next(r + 1) - r / 2, a.y + next(r + 1) - r / 2};
            const POINT c2 = {b.x + next(r + 1) - r / 2, b.y + next(r + 1) - r / 2};
            for (const POINT &p : {c1, c2, b}) {
                points.push_back(p);
                std::fprintf(list, " %ld %ld", static_cast<long>(p.x), static_cast<long>(p.y));
            }
            nodes.insert(nodes.end(), {0xC0, 0xC0, static_cast<uint8_t>(s == 3 ? 0x88 : 0x80)});
        }
        std::fprintf(list, "\n");
    }
    std::fclose(list);
    const int count = static_cast<int>(points.size());
    const int room = BezCountFlattenedPoints(nullptr, points.data(), nodes.data(), count);
    std::vector<POINT> outPoints(room > 0 ? room : 1);
    std::vector<uint8_t> outNodes(outPoints.size());
    std::vector<double> times;
    int written = 0;
    for (int round = 0; round < rounds; ++round) {
        const auto start = std::chrono::steady_clock::now();
        written = BezFlattenPath(points.data(), nodes.data(), count, outPoints.data(), outNodes.data(), room);
        times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    if (written <= 0) {
        std::printf("flattening failed (%d of %d)\n", written, room);
        return 1;
    }
    std::sort(times.begin(), times.end());
    std::printf("segments=%d ours_ms=%.2f ours_points=%d points_per_segment=%.2f\n", 4 * figures,
                times[times.size() / 2], written, (written - figures) / (4.0 * figures));
    MemTerm();
    return 0;
}
