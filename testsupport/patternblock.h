// A two-colour pattern block as fill records hold it, for tests: a one-bit
// BITMAPINFOHEADER, black and white, then the rows, the top row first, each padded to
// 16 bits. A clear bit is painted in the fill's foreground colour.
#pragma once

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "base/base.h"

namespace testsupport {

/* A w x h block whose bit (x, y), y = 0 the top row, is set where set(x, y) says; 0 when
   it cannot be allocated. The caller frees it. */
template <typename F>
MemHandle PatternBlock(int w, int h, F set) {
    const uint32_t row = DibMonoRowBytes(w), size = 48 + row * h;
    MemHandle block = 0;
    uint8_t *bytes = nullptr;
    if (!MemAllocLock(&block, &bytes, size)) return 0;
    std::memset(bytes, 0, size);
    BITMAPINFOHEADER header = {};
    header.biSize = 40;
    header.biWidth = w;
    header.biHeight = h;
    header.biPlanes = 1;
    header.biBitCount = 1;
    std::memcpy(bytes, &header, sizeof header);
    bytes[44] = bytes[45] = bytes[46] = 255;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (set(x, y)) bytes[48 + y * row + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    MemUnlock(block);
    return block;
}

}  // namespace testsupport
