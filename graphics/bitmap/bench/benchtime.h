// Timing of the bitmap benchmarks: milliseconds from the performance counter, and the
// best of three runs of a piece of work.
#ifndef NORVA_BITMAP_BENCH_BENCHTIME_H
#define NORVA_BITMAP_BENCH_BENCHTIME_H

#include <windows.h>

inline double BenchNow()
{
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

template <typename Work>
double BenchBest(Work work)
{
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        const double start = BenchNow();
        work();
        const double took = BenchNow() - start;
        best = took < best ? took : best;
    }
    return best;
}

#endif
