// Shared by the metafile importer's tests: a 200-pixel page driven through the display
// driver, and metafiles recorded by the platform's own GDI with their bytes.
#pragma once

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "drawing/drivers/display/display.h"
#include "testsupport/surface.h"
#include "drawing/drawing.h"

#include "testsupport/displaypage.h"

namespace metafiletest {

using displaytest::kSize;
using displaytest::kUnit;
const WorldRect kTarget = {0, kSize * kUnit, kSize * kUnit, 0};

/* The display page; its pixels without their alpha byte. */
struct Page : displaytest::Page {
    std::vector<uint32_t> Pixels() const { return displaytest::Page::Pixels(0xFFFFFF); }
};

/* A Windows metafile over the square page. */
inline HMETAFILE RecordWmf(const std::function<void(HDC)> &draw) {
    HDC dc = CreateMetaFileA(nullptr);
    SetWindowExtEx(dc, kSize, kSize, nullptr);
    draw(dc);
    return CloseMetaFile(dc);
}

/* The share of the box's pixels (of two square pages) with a channel more than 48 apart. */
inline double Differing(const std::vector<uint32_t> &want, const std::vector<uint32_t> &got, const RECT &box) {
    int differing = 0, all = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x) {
            const uint32_t a = want[y * kSize + x], b = got[y * kSize + x];
            ++all;
            for (int shift = 0; shift < 24; shift += 8)
                if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 48) {
                    ++differing;
                    break;
                }
        }
    return all ? double(differing) / all : 0;
}

/* The same share where an edge a pixel apart does not count: a pixel of either page
 * differs when no pixel of the other within one pixel of it is within 48 in every channel. */
inline double DifferingNearby(const std::vector<uint32_t> &a, const std::vector<uint32_t> &b, const RECT &box) {
    auto close = [](uint32_t p, uint32_t q) {
        for (int shift = 0; shift < 24; shift += 8)
            if (std::abs(int((p >> shift) & 0xFF) - int((q >> shift) & 0xFF)) > 48) return false;
        return true;
    };
    auto unmatched = [&](const std::vector<uint32_t> &one, const std::vector<uint32_t> &other, int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int u = std::min(std::max(x + dx, int(box.left)), int(box.right) - 1);
                const int v = std::min(std::max(y + dy, int(box.top)), int(box.bottom) - 1);
                if (close(one[y * kSize + x], other[v * kSize + u])) return false;
            }
        return true;
    };
    int differing = 0, all = 0;
    for (int y = box.top; y < box.bottom; ++y)
        for (int x = box.left; x < box.right; ++x, ++all) differing += unmatched(a, b, x, y) || unmatched(b, a, x, y);
    return all ? double(differing) / all : 0;
}

const RECT kWholePage = {0, 0, kSize, kSize};

inline std::vector<uint8_t> WmfBytes(HMETAFILE m) {
    std::vector<uint8_t> b(GetMetaFileBitsEx(m, 0, nullptr));
    GetMetaFileBitsEx(m, static_cast<UINT>(b.size()), b.data());
    return b;
}

inline std::vector<uint8_t> EmfBytes(HENHMETAFILE m) {
    std::vector<uint8_t> b(GetEnhMetaFileBits(m, 0, nullptr));
    GetEnhMetaFileBits(m, static_cast<UINT>(b.size()), b.data());
    return b;
}

}  // namespace metafiletest
