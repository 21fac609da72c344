// Feeds the clipping engine, subtraction and weld thousands of degenerate paths (shared
// and repeated vertices, collinear runs, zero-length and open figures, stray node bytes,
// curves folded onto themselves, far coordinates) and reports any call that crashes the
// run or stays past a generous budget, with the case that did it. Not a test: run it by
// hand, e.g. `wine clipfuzz.exe 20000`.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <vector>

#include "graphics/geometry/gduengine.h"
#include "graphics/geometry/gdupoly.h"
#include "base/base.h"

namespace {

// Builds random pairs of paths with Make and runs them through clipping, combining, subtraction
// and welding, while a second thread watches the clock. The main loop publishes the case number,
// the call in progress, the start time and a busy flag in volatile globals, and Watchdog reads
// them to name a case that takes too long. Results are not compared with anything; calls returning
// zero are only counted. The generator has a fixed seed, so a case number identifies the same
// paths on each run of the same build.
const DWORD kBudgetMs = 20000;
volatile LONG g_case = -1;
volatile DWORD g_started = 0;
volatile LONG g_busy = 0;
const char *volatile g_what = "";

// Wakes twice a second, so a hang is reported up to about half a second after the budget runs out.
// It ends the whole process with exit code 3, because a stuck call cannot be made to return.
DWORD WINAPI Watchdog(void *) {
    for (;;) {
        Sleep(500);
        // Unsigned subtraction stays right when the tick count wraps around to zero.
        if (g_busy && GetTickCount() - g_started > kBudgetMs) {
            std::printf("HANG: case %ld in %s passed %lu ms\n", static_cast<long>(g_case), g_what,
                        static_cast<unsigned long>(kBudgetMs));
            // ExitProcess need not flush stdio buffers, so the message is pushed out first.
            std::fflush(stdout);
            ExitProcess(3);
        }
    }
}

struct Case {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
};

Case Make(std::mt19937 &rng) {
    Case c;
    const int figures = 1 + static_cast<int>(rng() % 3);
    // One case in ten is huge: coordinates reach 600,000,000, which fits 32 bits while products of
    // differences do not. Otherwise the grid step is 1 to 50.
    const int32_t scale = (rng() % 10 == 0) ? 100000000 : 1 + static_cast<int32_t>(rng() % 50);
    for (int f = 0; f < figures; ++f) {
        const int n = 1 + static_cast<int>(rng() % 9);
        const size_t first = c.points.size();
        for (int i = 0; i < n; ++i) {
            // Points fall on a 7 by 7 grid, so shared vertices, overlaps and collinear runs come
            // up often by chance.
            POINT p{static_cast<int32_t>(rng() % 7) * scale, static_cast<int32_t>(rng() % 7) * scale};
            if (i && rng() % 5 == 0) p = c.points.back();  // repeated vertex
            uint8_t node = i == 0 ? 0x0C : 0x44;
            // A curve uses up three of the figure's n points, two controls and the end, so it
            // starts only where two more places remain. The first control always equals the end,
            // and the second is either that point or the figure's start.
            if (i && rng() % 4 == 0 && i + 2 < n) {  // a curve, sometimes folded back
                c.points.push_back(p);
                c.nodes.push_back(0xC0);
                c.points.push_back(rng() % 2 ? c.points[first] : p);
                c.nodes.push_back(0xC0);
                i += 2;
                node = 0x84;
            }
            c.points.push_back(p);
            c.nodes.push_back(node);
        }
        // About a third of the figures are left without the closing point.
        if (rng() % 3) {
            c.points.push_back(c.points[first]);
            c.nodes.push_back(0x4C);
        }
        // The index covers the figure's n nodes but not the closing one added above.
        if (rng() % 20 == 0) c.nodes[first + rng() % n] = static_cast<uint8_t>(rng());  // stray byte
    }
    return c;
}

int Sink(const POINT *, const uint8_t *, int, void *) { return 1; }

}  // namespace

int main(int argc, char **argv) {
    const int cases = argc > 1 ? std::atoi(argv[1]) : 5000;
    // Since the seed is fixed, the number from a hang message can be passed here to print that
    // case's input. The default of -1 matches no case.
    const int show = argc > 2 ? std::atoi(argv[2]) : -1; /* prints that case's paths */
    MemInit();
    CreateThread(nullptr, 0, Watchdog, nullptr, 0, nullptr);
    std::mt19937 rng(77);
    std::vector<POINT> out(GDU_PATH_ROOM + 8), clip(3 * GDU_PATH_ROOM);
    std::vector<uint8_t> outNodes(GDU_PATH_ROOM + 8), clipNodes(3 * GDU_PATH_ROOM);
    int declined = 0;
    for (int k = 0; k < cases; ++k) {
        const Case a = Make(rng), b = Make(rng);
        g_case = k;
        if (k == show) {
            for (const Case *c : {&a, &b}) {
                std::printf("path %d:", static_cast<int>(c->points.size()));
                for (size_t i = 0; i < c->points.size(); ++i)
                    std::printf(" %ld,%ld,%u", static_cast<long>(c->points[i].x), static_cast<long>(c->points[i].y), c->nodes[i]);
                std::printf("\n");
            }
            // Flushed before the calls run, so the paths are visible even if this case crashes.
            std::fflush(stdout);
        }
        // The start time is set before the busy flag; the other way round, the watchdog could
        // measure from an older case. The budget covers all calls of the case together.
        g_started = GetTickCount();
        g_busy = 1;
        GduClipSpec shape{};
        shape.kind = 1, shape.points = b.points.data(), shape.nodes = b.nodes.data(), shape.count = static_cast<int32_t>(b.points.size());
        g_what = "GduClipPathToShape";
        declined += !GduClipPathToShape(a.points.data(), a.nodes.data(), static_cast<int>(a.points.size()), &shape, Sink, nullptr);
        // Both paths in one array, a's points first, for the calls that take a single list.
        Case both = a;
        both.points.insert(both.points.end(), b.points.begin(), b.points.end());
        both.nodes.insert(both.nodes.end(), b.nodes.begin(), b.nodes.end());
        for (int op : {0, 1, 2, 3, 5}) {
            // Boundaries within the joined array: with 5 points in a and 7 in b they are 0, 5, 12,
            // 12. The array is rebuilt for each op, so nothing written to it carries over.
            int32_t groups[6] = {0, static_cast<int32_t>(a.points.size()), static_cast<int32_t>(both.points.size()),
                                 static_cast<int32_t>(both.points.size()), 0, 0};
            int count = 0, flag = 0;
            g_what = "GduCombinePaths";
            GduCombinePaths(both.points.data(), both.nodes.data(), static_cast<int>(both.points.size()), groups, op,
                            out.data(), outNodes.data(), &count, &flag);
        }
        int clipCount = static_cast<int>(b.points.size()), count = 0, changed = 0;
        // Subtraction gets its first path through writable pointers, so it works on a copy and b
        // stays intact.
        std::copy(b.points.begin(), b.points.end(), clip.begin());
        std::copy(b.nodes.begin(), b.nodes.end(), clipNodes.begin());
        g_what = "GduSubtractPath";
        declined += !GduSubtractPath(clip.data(), clipNodes.data(), &clipCount, a.points.data(), a.nodes.data(),
                                     static_cast<int>(a.points.size()), out.data(), outNodes.data(), &count, 1, 1);
        g_what = "GduWeldPath";
        declined += !GduWeldPath(both.points.data(), both.nodes.data(), static_cast<int>(both.points.size()), out.data(),
                                 outNodes.data(), &count, 1, 0, nullptr, &changed);
        g_busy = 0;
    }
    // Reached only if the watchdog has not ended the process.
    std::printf("%d cases, %d calls declined, no hang\n", cases, declined);
    return 0;
}
