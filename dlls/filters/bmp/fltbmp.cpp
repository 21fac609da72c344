/* The BMP filter library (format 0x301): code 3 reads the headers, code 1 delivers the
 * rows through the host's row callback (a preview import scaled to its rectangle), code
 * 2 writes a BMP file through the write and seek callbacks. Uncompressed pictures of 1, 4, 8, 24 and 32 bits, stored bottom-up or
 * top-down. Every number of the headers is checked against the mapped file before a
 * pixel is read: a damaged file gives an error, never a read outside it. */
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "dlls/filters/common/fltlib.h"

namespace {

using fltlib::Ptr;

constexpr uint32_t kFileHeader = 14;
constexpr uint32_t kBatchRows = 64;

/* What the headers say, checked. */
struct BmpLayout {
    int32_t width = 0, height = 0; /* height positive; topDown tells the order */
    bool topDown = false;
    uint32_t depth = 0;
    uint32_t paletteAt = 0, paletteCount = 0, paletteEntryBytes = 4;
    uint32_t pixelsAt = 0;
    uint32_t stride = 0;
    int32_t xPerMetre = 0, yPerMetre = 0;
};

/* Reads and checks the headers; 0 or an error number. */
uint32_t ReadLayout(const FilterRequest *request, BmpLayout *out) {
    fltlib::Reader r = fltlib::Input(request);
    if (r.U8(0) != 'B' || r.U8(1) != 'M' || r.failed()) return IDS_FLTLIB_DAMAGED;
    BmpLayout l;
    const uint32_t pixelsAt = r.U32(10);
    const uint32_t infoSize = r.U32(kFileHeader);
    uint32_t compression = 0, used = 0;
    if (infoSize == 12) { /* the old core header: 16-bit sizes, 3-byte palette entries */
        l.width = static_cast<int32_t>(r.U16(18));
        l.height = static_cast<int32_t>(r.U16(20));
        if (r.U16(22) != 1) return IDS_FLTLIB_DAMAGED;
        l.depth = r.U16(24);
        l.paletteEntryBytes = 3;
    } else if (infoSize >= 40 && infoSize <= 124) {
        l.width = r.S32(18);
        const int32_t height = r.S32(22);
        if (r.U16(26) != 1) return IDS_FLTLIB_DAMAGED;
        l.depth = r.U16(28);
        compression = r.U32(30);
        l.xPerMetre = r.S32(38);
        l.yPerMetre = r.S32(42);
        used = r.U32(46);
        if (height == INT32_MIN) return IDS_FLTLIB_DAMAGED;
        l.topDown = height < 0;
        l.height = height < 0 ? -height : height;
    } else {
        return r.failed() ? IDS_FLTLIB_DAMAGED : IDS_FLTLIB_UNSUPPORTED;
    }
    if (r.failed() || l.width <= 0 || l.height <= 0) return IDS_FLTLIB_DAMAGED;
    if (l.depth != 1 && l.depth != 4 && l.depth != 8 && l.depth != 24 && l.depth != 32) return IDS_FLTLIB_UNSUPPORTED;
    if (compression == 3 && l.depth == 32) {
        /* bit fields (after a 40-byte header, inside a longer one) are readable only in
         * the plain blue, green, red order */
        if (r.U32(54) != 0xFF0000 || r.U32(58) != 0xFF00 || r.U32(62) != 0xFF) return IDS_FLTLIB_UNSUPPORTED;
    } else if (compression != 0) {
        return IDS_FLTLIB_UNSUPPORTED;
    }
    /* A top-down picture cannot be compressed, and the old header has no such form. */
    l.paletteAt = kFileHeader + infoSize + (compression == 3 && infoSize == 40 ? 12 : 0);
    if (l.depth <= 8) {
        const uint32_t most = 1u << l.depth;
        l.paletteCount = used ? used : most;
        if (l.paletteCount > most) return IDS_FLTLIB_DAMAGED;
        if (!r.Fits(l.paletteAt, static_cast<uint64_t>(l.paletteCount) * l.paletteEntryBytes)) return IDS_FLTLIB_DAMAGED;
    }
    const uint64_t stride = (static_cast<uint64_t>(l.width) * l.depth + 31) / 32 * 4;
    const uint64_t pixels = stride * static_cast<uint64_t>(l.height);
    if (stride > 0x7FFFFFFF || pixels > 0x7FFFFFFF) return IDS_FLTLIB_DAMAGED;
    l.stride = static_cast<uint32_t>(stride);
    const uint64_t after = static_cast<uint64_t>(l.paletteAt) + static_cast<uint64_t>(l.paletteCount) * l.paletteEntryBytes;
    if (pixelsAt < after || !r.Fits(pixelsAt, pixels)) return IDS_FLTLIB_DAMAGED;
    l.pixelsAt = pixelsAt;
    *out = l;
    return 0;
}

/* The depth the picture is delivered in: 32-bit pixels arrive as 24-bit blue, green,
 * red (the host's 32-bit pixels are ink values). */
uint32_t DeliveredDepth(const BmpLayout &l) { return l.depth == 32 ? 24 : l.depth; }

/* Pixels x0 .. x0 + n - 1 of a source row, repacked from pixel `at` of the output row;
 * the `at` pixels before them are left as they are (zeros in a fresh batch). */
void CopyPixels(const uint8_t *source, uint32_t depth, int32_t x0, int32_t n, uint8_t *out, int32_t at) {
    if (depth == 32) {
        for (int32_t x = 0; x < n; ++x) std::memcpy(out + 3 * (at + x), source + 4 * (x0 + x), 3);
    } else if (depth >= 8) {
        std::memcpy(out + static_cast<size_t>(at) * (depth / 8), source + static_cast<size_t>(x0) * (depth / 8),
                    static_cast<size_t>(n) * (depth / 8));
    } else {
        const uint32_t perByte = 8 / depth, mask = (1u << depth) - 1;
        std::memset(out, 0, (static_cast<size_t>(at + n) * depth + 7) / 8);
        for (int32_t x = 0; x < n; ++x) {
            const uint32_t from = x0 + x, to = at + x;
            const uint32_t v = source[from / perByte] >> (8 - depth * (from % perByte + 1)) & mask;
            out[to / perByte] |= static_cast<uint8_t>(v << (8 - depth * (to % perByte + 1)));
        }
    }
}

uint32_t Open(FilterRequest *request) {
    BmpLayout l;
    if (const uint32_t error = ReadLayout(request, &l)) return fltlib::Fail(request, error);
    fltlib::Reader r = fltlib::Input(request);
    fltlib::FreePalette(request);
    if (l.depth <= 8) {
        uint8_t *palette = fltlib::NewPalette(request, l.paletteCount);
        if (!palette) return fltlib::Fail(request, FLT_ERR_NO_MEMORY);
        for (uint32_t i = 0; i < l.paletteCount; ++i)
            std::memcpy(palette + 3 * i, r.data() + l.paletteAt + l.paletteEntryBytes * i, 3);
    }
    static const char *const kDetail[] = {"1 bit", "4 bits", "8 bits", "24 bits", "32 bits"};
    const int detail = l.depth == 1 ? 0 : l.depth == 4 ? 1 : l.depth == 8 ? 2 : l.depth == 24 ? 3 : 4;
    request->fileFlags = FLT_FILE_NO_RASTER_DIALOG;
    request->pageCount = 1;
    request->width = static_cast<uint32_t>(l.width);
    request->height = static_cast<uint32_t>(l.height);
    request->depth = DeliveredDepth(l);
    request->outputDepth = DeliveredDepth(l);
    request->xResolution = l.xPerMetre > 0 ? static_cast<uint32_t>(l.xPerMetre) * 1000 : 0;
    request->yResolution = l.yPerMetre > 0 ? static_cast<uint32_t>(l.yPerMetre) * 1000 : 0;
    request->formatDetailText = fltlib::Address(kDetail[detail]);
    return 1;
}

uint32_t Import(FilterRequest *request) {
    BmpLayout l;
    if (const uint32_t error = ReadLayout(request, &l)) return fltlib::Fail(request, error);
    const uint8_t *pixels = fltlib::Input(request).data() + l.pixelsAt;
    auto stored = [&](int32_t row) { return pixels + static_cast<size_t>(l.stride) * (l.topDown ? row : l.height - 1 - row); };
    int32_t previewWidth = 0, previewHeight = 0;
    if (fltlib::PreviewSize(request, &previewWidth, &previewHeight)) {
        if (!fltlib::Rows(request, request, 0, 0, 0, 0, 0, 0)) {
            if (!request->errorNumber) request->errorNumber = FLT_ERR_NO_MEMORY;
            return 0;
        }
        return fltlib::ScaledRows(request, stored, l.width, l.height, l.depth, previewWidth, previewHeight);
    }
    /* The picture part asked for: the rectangle (+100) clipped to the picture, else all. */
    int32_t left = 0, top = 0, right = l.width - 1, bottom = l.height - 1;
    const int32_t *rect = request->rect;
    if (rect[2] > rect[0] && rect[3] > rect[1]) {
        left = rect[0] > 0 ? rect[0] : 0;
        top = rect[1] > 0 ? rect[1] : 0;
        right = rect[2] < right ? rect[2] : right;
        bottom = rect[3] < bottom ? rect[3] : bottom;
        if (right < left || bottom < top) return fltlib::Fail(request, FLT_ERR_BAD_REQUEST);
    }
    if (!fltlib::Rows(request, request, 0, 0, 0, 0, 0, 0)) {
        if (!request->errorNumber) request->errorNumber = FLT_ERR_NO_MEMORY;
        return 0;
    }
    /* A crop rectangle is the output's size unclipped: its rows and columns outside the
     * picture stay empty. The host's row 0 is the output's bottom row; a row delivered
     * starts at the output's left edge, so columns left of the picture lead each row. */
    const int32_t width = right - left + 1, rows = bottom - top + 1;
    const bool unclipped = (request->flags & (FLT_REQ_CROP | FLT_REQ_CROP_UNCLIPPED)) != 0 && rect[2] > rect[0] &&
                           rect[3] > rect[1];
    const int32_t lead = unclipped ? left - rect[0] : 0;
    const int64_t outputTop = unclipped ? rect[1] : top;
    const int64_t outputRows = unclipped ? int64_t(rect[3]) - rect[1] + 1 : rows;
    const int64_t firstRow = outputRows - 1 - (top - outputTop); /* where the part's top row goes */
    const int32_t depth = static_cast<int32_t>(DeliveredDepth(l));
    const bool whole = left == 0 && top == 0 && right == l.width - 1 && bottom == l.height - 1 && outputTop == 0 &&
                       outputRows == l.height && lead == 0;
    if (whole && l.depth != 32) {
        /* The file's rows as they lie, in one call: a bottom-up file in the host's own
         * order, a top-down one downwards from the top row. */
        const uint32_t ok = l.topDown ? fltlib::Rows(request, pixels, l.stride, -l.width, l.height, depth,
                                                     l.height - 1, 100)
                                      : fltlib::Rows(request, pixels, l.stride, l.width, l.height, depth, 0, 100);
        return ok ? 1 : 0;
    }
    /* Otherwise the part's rows top first, downwards. */
    const size_t outStride = (static_cast<size_t>(lead + width) * depth + 31) / 32 * 4;
    std::vector<uint8_t> batch;
    try {
        batch.resize(outStride * kBatchRows);
    } catch (...) {
        return fltlib::Fail(request, FLT_ERR_NO_MEMORY);
    }
    for (int32_t done = 0; done < rows;) {
        const int32_t n = rows - done < static_cast<int32_t>(kBatchRows) ? rows - done : kBatchRows;
        for (int32_t i = 0; i < n; ++i)
            CopyPixels(stored(top + done + i), l.depth, left, width, &batch[outStride * i], lead);
        const int32_t progress = static_cast<int32_t>(100LL * (done + n) / rows);
        if (!fltlib::Rows(request, batch.data(), static_cast<int32_t>(outStride), -(lead + width), n, depth,
                          static_cast<int32_t>(firstRow - done), progress))
            return 0;
        done += n;
    }
    return 1;
}

/* Code 2: the picture of the request (+24, +28, +32; rows at +76 in the bitmap engine's
 * order, bottom row first, each a multiple of 4 bytes long; palette at +128, +132) as a
 * bottom-up BMP file. 32-bit pixels are ink values and are written as 24-bit colours. */
uint32_t Export(FilterRequest *request) {
    const int32_t width = static_cast<int32_t>(request->width), height = static_cast<int32_t>(request->height);
    const uint32_t depth = request->depth;
    const uint8_t *rows = Ptr<const uint8_t>(request->outputData);
    if (!rows || width <= 0 || height <= 0) return fltlib::Fail(request, IDS_FLTLIB_NO_PICTURE);
    if (depth != 1 && depth != 4 && depth != 8 && depth != 24 && depth != 32)
        return fltlib::Fail(request, IDS_FLTLIB_UNSUPPORTED);
    const uint32_t outDepth = depth == 32 ? 24 : depth;
    const uint64_t inStride = (static_cast<uint64_t>(width) * depth + 31) / 32 * 4;
    const uint64_t outStride = (static_cast<uint64_t>(width) * outDepth + 31) / 32 * 4;
    const uint32_t colours = outDepth <= 8 ? 1u << outDepth : 0;
    const uint64_t pixelsAt = kFileHeader + 40 + 4ull * colours;
    const uint64_t fileSize = pixelsAt + outStride * height;
    if (fileSize > 0x7FFFFFFF) return fltlib::Fail(request, IDS_FLTLIB_UNSUPPORTED);

    /* Palette: the request's entries (blue, green, red), else greys. */
    std::vector<uint8_t> head(static_cast<size_t>(pixelsAt), 0);
    const uint8_t *given = Ptr<const uint8_t>(request->palette);
    for (uint32_t i = 0; i < colours; ++i) {
        uint8_t *e = &head[kFileHeader + 40 + 4 * i];
        if (given && i < request->paletteCount) {
            std::memcpy(e, given + 3 * i, 3);
        } else {
            e[0] = e[1] = e[2] = static_cast<uint8_t>(i * 255 / (colours - 1));
        }
    }
    auto put16 = [&](size_t at, uint32_t v) { head[at] = v & 0xFF, head[at + 1] = v >> 8 & 0xFF; };
    auto put32 = [&](size_t at, uint32_t v) { put16(at, v & 0xFFFF), put16(at + 2, v >> 16); };
    put32(kFileHeader, 40);
    put32(kFileHeader + 4, static_cast<uint32_t>(width));
    put32(kFileHeader + 8, static_cast<uint32_t>(height));
    put16(kFileHeader + 12, 1);
    put16(kFileHeader + 14, outDepth);
    put32(kFileHeader + 20, static_cast<uint32_t>(outStride * height));
    put32(kFileHeader + 24, fltlib::PerMetreFromResolution(request->xResolution));
    put32(kFileHeader + 28, fltlib::PerMetreFromResolution(request->yResolution));
    put32(kFileHeader + 32, colours);

    /* The file header is written last, through a seek back to the start, so that a
     * file cut short by a failed write never looks complete. */
    if (!fltlib::Seek(request, 0, 0) || !fltlib::Write(request, head.data(), static_cast<uint32_t>(head.size()), 0))
        return fltlib::Fail(request, request->errorNumber ? request->errorNumber : IDS_FLTLIB_WRITE);
    std::vector<uint8_t> row(static_cast<size_t>(outStride), 0);
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t *in = rows + inStride * y;
        if (depth == 32) {
            for (int32_t x = 0; x < width; ++x) { /* cyan, magenta, yellow, black to blue, green, red */
                const uint32_t c = in[4 * x], m = in[4 * x + 1], ye = in[4 * x + 2], k = in[4 * x + 3];
                row[3 * x] = static_cast<uint8_t>(ye + k >= 255 ? 0 : 255 - ye - k);
                row[3 * x + 1] = static_cast<uint8_t>(m + k >= 255 ? 0 : 255 - m - k);
                row[3 * x + 2] = static_cast<uint8_t>(c + k >= 255 ? 0 : 255 - c - k);
            }
        } else {
            std::memcpy(row.data(), in, static_cast<size_t>(outStride));
        }
        const uint32_t progress = static_cast<uint32_t>(100LL * (y + 1) / height);
        if (!fltlib::Write(request, row.data(), static_cast<uint32_t>(outStride), progress))
            return fltlib::Fail(request, request->errorNumber ? request->errorNumber : IDS_FLTLIB_WRITE);
    }
    head[0] = 'B';
    head[1] = 'M';
    put32(2, static_cast<uint32_t>(fileSize));
    put32(10, static_cast<uint32_t>(pixelsAt));
    if (!fltlib::Seek(request, 0, 0) || !fltlib::Write(request, head.data(), kFileHeader, 100))
        return fltlib::Fail(request, request->errorNumber ? request->errorNumber : IDS_FLTLIB_WRITE);
    return 1;
}

}  // namespace

extern "C" __declspec(dllexport) uint32_t WINAPI FilterEntry(uint32_t code, FilterRequest *request) {
    return fltlib::RasterEntry(code, request, Open, Import, Export);
}
