// Shared by the metafile importer's tests: a 200-pixel page driven through the display
// driver, and metafiles recorded by the platform's own GDI with their bytes.
#pragma once

#include <windows.h>

#include <cstdint>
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
