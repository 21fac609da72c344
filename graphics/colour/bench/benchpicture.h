// The picture the colour benchmarks work on and their clock. The bench scripts make the
// same picture on their side with the same formula.
#pragma once
#include <windows.h>

#include <cstdint>
#include <vector>

namespace bench {

const int kSize = 4000;

// Rows of blue, green, red bytes, stride bytes apart.
inline void Fill(std::vector<uint8_t> &rgb, int stride) {
    for (int y = 0; y < kSize; ++y) {
        uint8_t *row = &rgb[static_cast<size_t>(stride) * y];
        for (int x = 0; x < kSize; ++x) {
            row[3 * x + 2] = static_cast<uint8_t>(x * 7 + y);
            row[3 * x + 1] = static_cast<uint8_t>(x + y * 5);
            row[3 * x] = static_cast<uint8_t>(x * y);
        }
    }
}

// Milliseconds.
inline double Now() {
    LARGE_INTEGER count, frequency;
    QueryPerformanceCounter(&count);
    QueryPerformanceFrequency(&frequency);
    return 1000.0 * static_cast<double>(count.QuadPart) / static_cast<double>(frequency.QuadPart);
}

}  // namespace bench
