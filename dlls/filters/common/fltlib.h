/* What the project's filter libraries share: a bounds-checked reader over the mapped
 * input, the request's callbacks and host tables as typed calls, and the blocks that
 * cross to the host. Header-only on purpose: a filter library reaches the host only
 * through the request and its tables, never by linking the host's libraries. */
#ifndef NORVA_DLLS_FILTERS_COMMON_FLTLIB_H
#define NORVA_DLLS_FILTERS_COMMON_FLTLIB_H

#include <windows.h>

#include <cstdint>
#include <cstring>

#include "filters/filters.h"
#include "dlls/filters/common/fltlibids.h"

namespace fltlib {

template <typename T>
T *Ptr(uint32_t address) {
    return reinterpret_cast<T *>(static_cast<uintptr_t>(address));
}
template <typename T>
uint32_t Address(T *pointer) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pointer));
}

/* Little-endian reads that refuse to pass the end: a read outside leaves the sticky
 * failure flag set and answers 0, so a header is read straight through and checked
 * once. */
class Reader {
public:
    Reader(const uint8_t *data, uint32_t size) : data_(data), size_(data ? size : 0) {}
    uint32_t U8(uint32_t at) { return Fits(at, 1) ? data_[at] : 0; }
    uint32_t U16(uint32_t at) { return Fits(at, 2) ? data_[at] | data_[at + 1] << 8 : 0; }
    uint32_t U32(uint32_t at) {
        return Fits(at, 4) ? data_[at] | data_[at + 1] << 8 | data_[at + 2] << 16 | uint32_t(data_[at + 3]) << 24 : 0;
    }
    int32_t S32(uint32_t at) { return static_cast<int32_t>(U32(at)); }
    bool Fits(uint64_t at, uint64_t n) {
        if (at >= size_ || size_ - at < n) failed_ = true;
        return !failed_;
    }
    bool failed() const { return failed_; }
    const uint8_t *data() const { return data_; }
    uint32_t size() const { return size_; }

private:
    const uint8_t *data_;
    uint32_t size_;
    bool failed_ = false;
};

inline uint32_t Fail(FilterRequest *request, uint32_t error) {
    request->errorNumber = error;
    return 0;
}

/* The mapped input of a request (+68, +148). */
inline Reader Input(const FilterRequest *request) {
    return Reader(Ptr<const uint8_t>(request->inputData), request->inputSize);
}

/* A palette block for +132: fixed, zero-filled global memory, so its address is also
 * its handle. Entries are blue, green, red. */
inline uint8_t *NewPalette(FilterRequest *request, uint32_t count) {
    uint8_t *block = static_cast<uint8_t *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, count ? 3 * count : 3));
    if (!block) return nullptr;
    request->palette = Address(block);
    request->paletteCount = count;
    return block;
}
inline void FreePalette(FilterRequest *request) {
    if (request->palette) GlobalFree(Ptr<void>(request->palette));
    request->palette = 0;
    request->paletteCount = 0;
}

/* The entry of a raster filter of one page: its open, import and export (null when it
 * only imports), and the answers every such filter gives alike. */
using Step = uint32_t (*)(FilterRequest *);
inline uint32_t RasterEntry(uint32_t code, FilterRequest *request, Step open, Step import, Step exportTo) {
    if (!request) return 0;
    switch (code) {
    case FLT_CODE_OPEN: return open(request);
    case FLT_CODE_IMPORT: return import(request);
    case FLT_CODE_EXPORT: return exportTo ? exportTo(request) : Fail(request, FLT_ERR_BAD_REQUEST);
    case FLT_CODE_CLOSE:
    case FLT_CODE_FREE_INFO: FreePalette(request); return 1;
    case FLT_CODE_QUERY_PAGES:
    case FLT_CODE_PREPARE_IMPORT: return 1;
    default: return Fail(request, FLT_ERR_BAD_REQUEST);
    }
}

/* The request's callbacks. The row callback puts row firstRow + i (firstRow - i for a
 * negative width) of the host's image at the i-th row given; the host's image keeps row
 * 0 at the bottom, as the bitmap engine does. */
inline uint32_t Rows(FilterRequest *request, const void *data, int32_t bytes, int32_t width, int32_t rows,
                     int32_t depth, int32_t firstRow, int32_t progress) {
    const FilterRowCallback callback = reinterpret_cast<FilterRowCallback>(Ptr<void>(request->outputCallback));
    if (!callback) return 0;
    return callback(const_cast<void *>(data), bytes, width, rows, depth, firstRow, progress, 0,
                    Ptr<FilterImportInfo>(request->importInfo));
}
inline uint32_t Write(FilterRequest *request, const void *data, uint32_t bytes, uint32_t progress) {
    const FilterWriteCallback callback = reinterpret_cast<FilterWriteCallback>(Ptr<void>(request->outputCallback));
    return callback ? callback(data, request, bytes, progress, Ptr<FilterImportInfo>(request->importInfo)) : 0;
}
inline uint32_t Seek(FilterRequest *request, int32_t distance, uint32_t method) {
    const FilterSeekCallback callback = reinterpret_cast<FilterSeekCallback>(Ptr<void>(request->seekCallback));
    return callback ? callback(distance, method, request) : 0;
}

/* A preview import (flag 0x800000 with a crop rectangle, 0x40) asks for the whole
 * picture scaled to the rectangle's size, the size the host makes the output. False
 * for any other request. */
inline bool PreviewSize(const FilterRequest *request, int32_t *width, int32_t *height) {
    if ((request->flags & (FLT_REQ_PREVIEW | FLT_REQ_CROP)) != (FLT_REQ_PREVIEW | FLT_REQ_CROP)) return false;
    const int64_t w = int64_t(request->rect[2]) - request->rect[0] + 1, h = int64_t(request->rect[3]) - request->rect[1] + 1;
    if (w <= 0 || h <= 0 || w > 0x7FFF || h > 0x7FFF) return false;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return true;
}

/* Pixel x of a packed row: an index for 1, 4 and 8 bits, blue, green, red for 24 and
 * 32 bits (the fourth byte of 32-bit pixels dropped). */
inline uint32_t PixelAt(const uint8_t *row, uint32_t depth, uint32_t x) {
    if (depth >= 24) {
        const uint8_t *p = row + static_cast<size_t>(x) * (depth / 8);
        return p[0] | p[1] << 8 | uint32_t(p[2]) << 16;
    }
    if (depth == 8) return row[x];
    const uint32_t perByte = 8 / depth;
    return row[x / perByte] >> (8 - depth * (x % perByte + 1)) & ((1u << depth) - 1);
}
inline void PutPixel(uint8_t *row, uint32_t depth, uint32_t x, uint32_t value) {
    if (depth == 24) {
        uint8_t *p = row + 3 * static_cast<size_t>(x);
        p[0] = value & 0xFF, p[1] = value >> 8 & 0xFF, p[2] = value >> 16 & 0xFF;
    } else if (depth == 8) {
        row[x] = static_cast<uint8_t>(value);
    } else {
        const uint32_t perByte = 8 / depth, shift = 8 - depth * (x % perByte + 1);
        row[x / perByte] = static_cast<uint8_t>((row[x / perByte] & ~(((1u << depth) - 1) << shift)) | value << shift);
    }
}

/* Delivers a picture of sourceWidth x sourceHeight scaled to width x height, each
 * output pixel the source pixel under its centre (indices stay indices). sourceRow(y)
 * answers source row y counted from the top, stored at sourceDepth; rows go out at
 * depth (24 for 32-bit sources, else the same), top first, in one call per row, each
 * numbered as the host's image numbers it: row 0 at the bottom. */
template <typename SourceRow>
uint32_t ScaledRows(FilterRequest *request, SourceRow sourceRow, int32_t sourceWidth, int32_t sourceHeight,
                    uint32_t sourceDepth, int32_t width, int32_t height) {
    if (sourceWidth <= 0 || sourceHeight <= 0 || width <= 0 || height <= 0) return 0;
    const uint32_t depth = sourceDepth == 32 ? 24 : sourceDepth;
    const size_t stride = (static_cast<size_t>(width) * depth + 31) / 32 * 4;
    uint8_t *row = static_cast<uint8_t *>(GlobalAlloc(GMEM_FIXED | GMEM_ZEROINIT, stride));
    if (!row) return Fail(request, FLT_ERR_NO_MEMORY);
    uint32_t ok = 1;
    for (int32_t y = 0; y < height && ok; ++y) {
        const int32_t sy = static_cast<int32_t>((2 * int64_t(y) + 1) * sourceHeight / (2 * int64_t(height)));
        const uint8_t *source = sourceRow(sy);
        for (int32_t x = 0; x < width; ++x) {
            const uint32_t sx = static_cast<uint32_t>((2 * int64_t(x) + 1) * sourceWidth / (2 * int64_t(width)));
            PutPixel(row, depth, static_cast<uint32_t>(x), PixelAt(source, sourceDepth, sx));
        }
        ok = Rows(request, row, static_cast<int32_t>(stride), width, 1, static_cast<int32_t>(depth), height - 1 - y,
                  static_cast<int32_t>(100LL * (y + 1) / height));
    }
    GlobalFree(row);
    return ok;
}

/* A slot of the host table (+268), or null. */
template <typename Proc>
Proc HostSlot(const FilterRequest *request, int slot) {
    const uint32_t *table = Ptr<const uint32_t>(request->hostTable);
    return table ? reinterpret_cast<Proc>(Ptr<void>(table[slot])) : nullptr;
}

/* Dots per inch to the protocol's resolution (dots per metre in thousandths) and back. */
inline uint32_t ResolutionFromDpi(uint32_t dpi) { return static_cast<uint32_t>(dpi * 39370.0787 + 0.5); }
inline uint32_t PerMetreFromResolution(uint32_t resolution) { return (resolution + 500) / 1000; }

}  // namespace fltlib

#endif
