// clipbench's anchor: every county of the polygon file clipbench writes intersected (even-odd on
// both sides) with the map's west half and with one state's outline by Clipper, as pyclipper
// did through the same library. Prints rect_ms and state_ms (medians of the rounds) and
// writes each county's clipped areas, "key rect_area state_area" a line, for the comparison
// with ours.
//
//     clipper_clip <polygon file> <rounds> <area file>
#include "scripts/anchors/anchor.h"
#include <polyclipping/clipper.hpp>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

using namespace ClipperLib;

int main(int argc, char **argv) {
    if (argc < 4) {
        std::fprintf(stderr, "usage: clipper_clip <polygon file> <rounds> <area file>\n");
        return 2;
    }
    std::ifstream in(argv[1]);
    if (!in) {
        std::fprintf(stderr, "clipper_clip: cannot read %s\n", argv[1]);
        return 1;
    }
    int rounds = std::atoi(argv[2]);
    Paths rect, state;
    std::vector<std::string> order;
    std::map<std::string, Paths> counties;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream t(line);
        std::string tag, key;
        t >> tag;
        if (tag == "rect") {
            long l, b, r, top;
            t >> l >> b >> r >> top;
            rect.push_back({IntPoint(l, b), IntPoint(r, b), IntPoint(r, top), IntPoint(l, top)});
        } else if (tag == "state" || tag == "county") {
            long n, x, y;
            t >> key >> n;
            Path ring;
            while (t >> x >> y) ring.push_back(IntPoint(x, y));
            if (tag == "state") {
                state.push_back(ring);
            } else {
                if (!counties.count(key)) order.push_back(key);
                counties[key].push_back(ring);
            }
        }
    }
    std::map<std::string, std::vector<double>> areas;
    const Paths *clips[2] = {&rect, &state};
    const char *names[2] = {"rect", "state"};
    for (int c = 0; c < 2; ++c) {
        std::vector<double> times;
        for (int r = 0; r < rounds; ++r) {
            std::vector<Paths> results(order.size());
            double t0 = anchor_ms();
            for (size_t i = 0; i < order.size(); ++i) {
                Clipper clipper;
                clipper.AddPaths(counties[order[i]], ptSubject, true);
                clipper.AddPaths(*clips[c], ptClip, true);
                clipper.Execute(ctIntersection, results[i], pftEvenOdd, pftEvenOdd);
            }
            times.push_back(anchor_ms() - t0);
            for (size_t i = 0; r == 0 && i < order.size(); ++i) {
                double area = 0;
                for (const Path &p : results[i]) area += std::fabs(Area(p));
                areas[order[i]].push_back(area);
            }
        }
        std::printf("clipper_%s_ms=%.2f\n", names[c], anchor_median(times.data(), static_cast<int>(times.size())));
    }
    std::FILE *out = std::fopen(argv[3], "w");
    if (!out) return 1;
    for (const std::string &key : order) std::fprintf(out, "%s %.1f %.1f\n", key.c_str(), areas[key][0], areas[key][1]);
    std::fclose(out);
    return 0;
}
