/*
 * Reads a whole file into memory, checks its header and size, and turns its rows into top-first
 * COLORREFs that Count then scans. The picture's fields are filled only after the checks pass, so
 * a rejected file leaves the width at 0 and ok() false. Count goes through At, which checks no
 * bounds, so its rectangle must lie inside the picture.
 */
#include "testsupport/bmpfile.h"

#include <cstdint>
#include <fstream>
#include <iterator>

namespace testsupport {

BmpFile BmpFile::Read(const std::string &path) {
    BmpFile bmp;
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> d((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Little-endian; a field past the end reads as 0.
    auto u16 = [&](size_t at) { return at + 2 <= d.size() ? d[at] | d[at + 1] << 8 : 0; };
    auto u32 = [&](size_t at) {
        return at + 4 <= d.size()
                   ? static_cast<uint32_t>(d[at] | d[at + 1] << 8 | d[at + 2] << 16 | d[at + 3] << 24)
                   : 0u;
    };
    if (d.size() < 54 || d[0] != 'B' || d[1] != 'M' || u16(28) != 24) return bmp;
    uint32_t offBits = u32(10);
    int w = static_cast<int32_t>(u32(18)), h = static_cast<int32_t>(u32(22));
    bool bottomUp = h > 0;
    if (h < 0) h = -h;
    // Rows are padded to four bytes: width 3 takes 9 bytes, stored as 12.
    size_t stride = (static_cast<size_t>(w) * 3 + 3) & ~static_cast<size_t>(3);
    if (w <= 0 || h <= 0 || offBits + stride * h > d.size()) return bmp;
    bmp.width = w;
    bmp.height = h;
    bmp.pixels.resize(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y) {
        // A positive height means the bottom row is stored first.
        size_t row = offBits + stride * (bottomUp ? h - 1 - y : y);
        for (int x = 0; x < w; ++x) {
            const unsigned char *p = &d[row + x * 3];
            bmp.pixels[static_cast<size_t>(y) * w + x] = RGB(p[2], p[1], p[0]);
        }
    }
    return bmp;
}

int BmpFile::Count(COLORREF c, int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (At(x, y) == c) ++n;
    return n;
}

}  // namespace testsupport
