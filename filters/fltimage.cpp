/* Raster output of imports. The header call builds the picture's image header from the
 * request; the row calls copy rows into the memory block, the "RI" file or the bitmap
 * of an image handle. A filter is code from elsewhere: every row call is checked
 * against the header (first row, row count, width, depth and row distance) before a
 * byte is copied, and sizes are computed in 64 bits and refused past 31 bits. */
#include "filters/fltimage.h"

#include <mmsystem.h>

#include <cmath>
#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "fills/fills.h"
#include "base/base.h"
#include "filters/fltmanager.h"
#include "graphics/geometry/geometry.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/records/records.h"

namespace {

// Describe holds the pixel bytes alone to this limit; FilterBuildImageHeader and FilterOutputSize
// hold header plus pixels to it again.
constexpr uint64_t kMostOutput = 0x7FFFFFFF; /* file positions and mappings are signed 32-bit */

/* The request's palette entries (blue, green, red), locked; null when there are none or
 * the block is smaller than its count says. */
class RequestPalette {
public:
    // An early return leaves entries_ null, and the object then acts as an empty palette. The
    // count is capped before it is multiplied, so 3 * count_ is at most 768 and cannot wrap.
    explicit RequestPalette(const FilterRequest *request) {
        handle_ = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(request->palette));
        count_ = request->paletteCount;
        if (!handle_ || !count_ || count_ > 256 || GlobalSize(handle_) < 3 * count_) return;
        entries_ = static_cast<const uint8_t *>(GlobalLock(handle_));
    }
    // Undoes the lock only; the block itself stays with the request.
    ~RequestPalette() {
        if (entries_) GlobalUnlock(handle_);
    }
    const uint8_t *Entries() const { return entries_; }
    // Answers 0 unless the block was locked, which keeps IsBlackWhite and IsGreyRamp from reading
    // through a null pointer.
    uint32_t Count() const { return entries_ ? count_ : 0; }
    // The order counts: entry 0 must be black and entry 1 white. A white-then-black pair is no
    // match, so its picture stays indexed and keeps its own colours.
    bool IsBlackWhite() const {
        static const uint8_t kBw[6] = {0, 0, 0, 255, 255, 255};
        return Count() == 2 && std::memcmp(entries_, kBw, 6) == 0;
    }
    bool IsGreyRamp() const {
        if (Count() != 256) return false;
        for (int i = 0; i < 256; ++i)
            if (entries_[3 * i] != i || entries_[3 * i + 1] != i || entries_[3 * i + 2] != i) return false;
        return true;
    }

private:
    HGLOBAL handle_ = nullptr;
    uint32_t count_ = 0;
    const uint8_t *entries_ = nullptr;
};

/* The picture of a request as the header describes it. */
struct Picture {
    // Stride and pixels are byte counts held in 64 bits, so Describe can compare them with the
    // limit before FillHeader narrows them.
    uint32_t type;
    int32_t width, height, depth;
    uint64_t stride, pixels;
};

// Fails for a depth without a pixel type, an empty picture or too many pixel bytes. On success
// width and height are at least 1, which the callers rely on.
bool Describe(const FilterRequest *request, Picture *p) {
    p->type = FilterImagePixelType(request);
    if (!p->type || !FilterPictureSize(request, &p->width, &p->height)) return false;
    p->depth = static_cast<int32_t>(request->depth);
    // Rows are padded to whole 32-bit words: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32 =
    // 8 words, so 32 bytes.
    p->stride = (static_cast<uint64_t>(p->width) * p->depth + 31) / 32 * 4;
    // Cannot wrap: the widest row at depth 32 has a stride of 8589934588 bytes, and that times the
    // greatest height of 2147483647 is still below 2^64.
    p->pixels = p->stride * static_cast<uint64_t>(p->height);
    return p->pixels <= kMostOutput;
}

/* The 68-byte header of the picture (no pointers). The palette of an indexed picture is
 * the request's entries, padded with black to the full count of its depth. */
void FillHeader(const FilterRequest *request, const Picture &p, BmpImage *image, BmpPalette *palette) {
    // Clearing first leaves the pixel and palette pointers null; mono, grey, RGB and CMYK pictures
    // keep the null palette.
    std::memset(image, 0, sizeof *image);
    image->type = p.type;
    image->version = 1;
    image->width = p.width;
    image->height = p.height;
    image->planes = 1;
    image->bitsPerPixel = p.depth;
    // The narrowing loses nothing: Describe limited stride times height to 31 bits, and the height
    // is at least 1.
    image->stride = static_cast<int32_t>(p.stride);
    image->size = static_cast<uint32_t>(p.pixels);
    image->xResolution = static_cast<int32_t>(request->xResolution);
    image->yResolution = static_cast<int32_t>(request->yResolution);
    if (p.type != BMP_INDEXED || !palette) return;
    std::memset(palette, 0, sizeof *palette);
    palette->kind = BMP_PAL_COLOUR;
    // An indexed picture has depth 1, 4 or 8, so the count is 2, 16 or 256.
    palette->count = static_cast<int16_t>(1 << p.depth);
    RequestPalette entries(request);
    // The smaller count wins: at depth 4, 20 entries are cut to 16, while 10 entries copy 30 bytes
    // and leave the last six black.
    const uint32_t n = entries.Count() < static_cast<uint32_t>(palette->count) ? entries.Count() : palette->count;
    /* both are blue, green, red */
    std::memcpy(palette->entries, entries.Entries(), 3 * n);
    // The image points at the caller's palette record, so that record must live as long as the
    // image is used.
    image->palette = palette;
}

FilterRequest *LiveRequest(FilterImportInfo *info) {
    return reinterpret_cast<FilterRequest *>(static_cast<uintptr_t>(info->liveRequest));
}

// Writes the error into the caller's own request, not the copy in info->header, which the caller
// would not look at. It returns 0 so that a row call can return it directly.
uint32_t FailImport(FilterImportInfo *info, uint32_t error) {
    if (FilterRequest *request = LiveRequest(info)) request->errorNumber = error;
    return 0;
}

// Each of the three exported callbacks passes its own value, since the callback's parameters do
// not say where the picture goes.
enum class Output { Memory, File, Image };

/* Bytes usable from a memory output block on: its global block's size, else (a mapped
 * view) what remains of its region. */
uint64_t BlockCapacity(const uint8_t *block) {
    // GlobalHandle finds no handle for a mapped view, which sends such a block on to the region
    // query below.
    if (HGLOBAL handle = GlobalHandle(block)) {
        const uint8_t *start = static_cast<const uint8_t *>(GlobalLock(handle));
        const uint64_t size = GlobalSize(handle);
        GlobalUnlock(handle);
        if (start && block >= start && static_cast<uint64_t>(block - start) <= size) return size - (block - start);
    }
    // The region size counts from the region's base, not from the block: base 0x10000 with size
    // 0x3000 leaves 0x2E00 bytes for a block at 0x10200.
    MEMORY_BASIC_INFORMATION region;
    if (VirtualQuery(block, &region, sizeof region) && region.State == MEM_COMMIT)
        return static_cast<const uint8_t *>(region.BaseAddress) + region.RegionSize - block;
    // Neither a global block nor committed memory: no bytes count as usable.
    return 0;
}

/* The header call: the request's copy, the header, and where it goes. */
uint32_t HeaderCall(Output output, FilterRequest *request, FilterImportInfo *info) {
    if (!request || !info) return 0;
    // Row calls take the picture's size and depth from this copy, so a change to the request after
    // the header call does not alter what rows are checked against.
    std::memcpy(&info->header, request, sizeof(FilterRequest));
    // Kept besides the copy because FailImport needs the original request, and memory output reads
    // the block's address from it.
    info->liveRequest = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(request));
    info->progressCallback = request->progressCallback;
    uint32_t result = 0;
    if (output == Output::Image) {
        Picture p;
        BmpImage header;
        BmpPalette palette;
        if (Describe(request, &p)) {
            FillHeader(request, p, &header, &palette);
            UdxImage *image = UdxCreateImage(header.type, header.palette, header.width, header.height,
                                             header.xResolution, header.yResolution);
            BmpImage *bitmap = image ? UdxGetImageBitmap(image) : nullptr;
            // Rows are later put into this bitmap unconverted, so it must have exactly the size
            // and depth of the header. The depth is compared as bits per plane times planes.
            if (bitmap && bitmap->bitsPerPixel * bitmap->planes == p.depth && bitmap->width == p.width &&
                bitmap->height == p.height) {
                // The request now holds the image handle, which FilterPlaceImage later releases;
                // info keeps just the bitmap inside it for the row calls.
                request->result = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(image));
                info->targetImage = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(bitmap));
                result = 1;
            } else if (image) {
                // An image of the wrong shape is given back at once, and request->result is left
                // as it was.
                UdxReleaseImage(image);
            }
        }
    } else {
        uint32_t size = 0;
        uint8_t *header = FilterBuildImageHeader(request, &size);
        if (header && output == Output::Memory) {
            uint8_t *block = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(request->outputData));
            /* the filter may have changed the picture since the block was sized */
            if (block && BlockCapacity(block) >= FilterOutputSize(request)) {
                std::memcpy(block, header, size);
                /* the block holds a usable image: its pixels follow the header */
                reinterpret_cast<BmpImage *>(block)->pixels = block + size;
                info->outputPosition = size;
                // Row calls add this to their position, so row 0 lands directly behind the header.
                info->headerSize = size;
                result = 1;
            }
        } else if (header) {
            const HANDLE file = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(request->outputHandle));
            DWORD written = 0;
            /* sized whole at once: rows written unpadded must not leave the file short */
            LARGE_INTEGER end;
            end.QuadPart = FilterOutputSize(request);
            // SetEndOfFile cuts or extends at the current position, hence the seek to the end
            // first and back to 0 before the header is written. A size of 0, the refusal of
            // FilterOutputSize, is below the header's size and fails before the file is touched.
            if (end.QuadPart >= size && SetFilePointerEx(file, end, nullptr, FILE_BEGIN) && SetEndOfFile(file) &&
                SetFilePointer(file, 0, nullptr, FILE_BEGIN) == 0 && WriteFile(file, header, size, &written, nullptr) &&
                written == size) {
                info->headerSize = size;
                result = 1;
            }
        }
        // The built header is only a template for both outputs and has been copied or written by
        // now, so it is freed whether or not that worked.
        if (header) GlobalFree(header);
    }
    // Cleared on failure as well as success.
    info->starting = 0;
    return result;
}

// Bytes a row occupies without word padding, rounded up to a whole byte: 10 pixels at 1 bit give
// (10 + 7) / 8 = 2, where the stride is 4.
uint64_t PackedRowBytes(int32_t width, int32_t depth) { return (static_cast<uint64_t>(width) * depth + 7) / 8; }

/* Writes n bytes at a 64-bit position of the output file. */
bool WriteAt(HANDLE file, uint64_t position, const uint8_t *bytes, uint32_t n) {
    LARGE_INTEGER at;
    at.QuadPart = static_cast<LONGLONG>(position);
    // A write that reports success but stores fewer bytes counts as a failure.
    DWORD written = 0;
    return SetFilePointerEx(file, at, nullptr, FILE_BEGIN) && WriteFile(file, bytes, n, &written, nullptr) &&
           written == n;
}

/* A row call: rows checked against the header, copied, progress reported. */
uint32_t RowCall(Output output, const uint8_t *data, int32_t bytes, int32_t width, int32_t rows, int32_t depth,
                 int32_t firstRow, int32_t progress, int32_t kind, FilterImportInfo *info) {
    // Without the import information there is no request to put an error number in, so the call
    // just answers 0.
    if (!info) return 0;
    Picture p;
    if (!Describe(&info->header, &p)) return FailImport(info, FLT_ERR_BAD_REQUEST);
    // A negative width marks rows delivered upwards and its magnitude is the pixel count.
    // INT32_MIN has no positive counterpart, so INT32_MAX stands in for it.
    const int32_t pixels = width < 0 ? (width == INT32_MIN ? INT32_MAX : -width) : width;
    // Computed ahead of the checks; a wrong depth yields a meaningless number here, but the depth
    // test below then refuses the call before it is used.
    const uint64_t source = PackedRowBytes(pixels, depth);
    // The row the delivery ends on: firstRow 9 with 4 rows ends on 6 for a negative width and on
    // 12 otherwise. Adding in 64 bits keeps a large row count from wrapping back into the picture.
    const int64_t last = width < 0 ? static_cast<int64_t>(firstRow) - (rows - 1)
                                   : static_cast<int64_t>(firstRow) + (rows - 1);
    // First and last row both lie inside the picture, so the rows between them do too. A row may
    // be narrower than the picture but not wider, and its distance must cover its pixels: 100
    // pixels at 24 bits need 300 bytes, and 299 are refused.
    if (!data || rows <= 0 || depth != p.depth || pixels > p.width || firstRow < 0 || firstRow >= p.height ||
        last < 0 || last >= p.height || bytes <= 0 || static_cast<uint64_t>(bytes) < source)
        return FailImport(info, FLT_ERR_BAD_REQUEST);
    // The row distance may be larger than the row, so just the pixel bytes are copied; padding in
    // the output is left alone.
    const uint32_t copy = static_cast<uint32_t>(source < p.stride ? source : p.stride);
    // Downward rows spaced exactly like the output can be moved in one piece, padding included.
    // Upward rows or rows at another distance have to be placed one by one.
    const bool whole = width > 0 && static_cast<uint64_t>(bytes) == p.stride;
    FilterRequest *request = &info->header;
    bool ok = true;
    if (output == Output::Memory) {
        // The address comes from the original request on each call, so one changed there since the
        // header call is followed; the copy serves only when there is no original.
        uint8_t *base = reinterpret_cast<uint8_t *>(static_cast<uintptr_t>(LiveRequest(info)
                                                                                ? LiveRequest(info)->outputData
                                                                                : request->outputData)) +
                        info->headerSize;
        if (whole) {
            std::memcpy(base + p.stride * firstRow, data, static_cast<size_t>(p.stride * rows));
        } else {
            for (int32_t i = 0; i < rows; ++i) {
                // Source rows advance in delivery order while the target row steps down or up:
                // width -100 from firstRow 9 fills rows 9, 8, 7, 6.
                const int64_t row = width < 0 ? firstRow - i : firstRow + i;
                std::memcpy(base + p.stride * row, data + static_cast<uint64_t>(bytes) * i, copy);
            }
        }
    } else if (output == Output::File) {
        const HANDLE file = reinterpret_cast<HANDLE>(static_cast<uintptr_t>(request->outputHandle));
        if (whole) {
            // Both numbers fit: the rows lie inside the picture, so their bytes are at most
            // p.pixels, which Describe held to 31 bits.
            ok = WriteAt(file, info->headerSize + p.stride * firstRow, data, static_cast<uint32_t>(p.stride * rows));
        } else {
            // Stops at the first failed write; rows written before it stay in the file.
            for (int32_t i = 0; i < rows && ok; ++i) {
                const int64_t row = width < 0 ? firstRow - i : firstRow + i;
                ok = WriteAt(file, info->headerSize + p.stride * row, data + static_cast<uint64_t>(bytes) * i, copy);
            }
        }
    } else {
        // Set by the header call of the image output. A null or a bitmap of another size is
        // refused, since the row checks above were made against the header and not the bitmap.
        BmpImage *bitmap = reinterpret_cast<BmpImage *>(static_cast<uintptr_t>(info->targetImage));
        if (!bitmap || bitmap->width != p.width || bitmap->height != p.height)
            return FailImport(info, FLT_ERR_BAD_REQUEST);
        (void)kind; /* the rows are in the bitmap's own format, whatever their kind */
        if (whole) {
            ok = BmpPutRows(bitmap, data, bytes, 0, firstRow, pixels, rows) != 0;
        } else {
            for (int32_t i = 0; i < rows && ok; ++i) {
                const int32_t row = width < 0 ? firstRow - i : firstRow + i;
                ok = BmpPutRows(bitmap, data + static_cast<uint64_t>(bytes) * i, bytes, 0, row, pixels, 1) != 0;
            }
        }
    }
    // The rows passed the checks but could not be stored, which gets a different error number from
    // rows that do not fit the header.
    if (!ok) return FailImport(info, FLT_ERR_INPUT_SIZE);
    const FilterProgressCallback callback =
        reinterpret_cast<FilterProgressCallback>(static_cast<uintptr_t>(info->progressCallback));
    // Without a progress callback nobody can cancel, and the stored rows count as success.
    if (callback) {
        uint32_t percent = static_cast<uint32_t>(progress);
        // For a paged image import the page's progress is scaled into the whole run: page 2 of 4
        // at 50 percent reports (100 + 50) / 4 = 37.
        if (output == Output::Image && request->pageCount > 0 && request->page > 0)
            percent = static_cast<uint32_t>((100ull * (request->page - 1) + static_cast<uint32_t>(progress)) /
                                            request->pageCount);
        // Asked after the rows are stored, so a cancelled import leaves a partly filled output
        // behind.
        if (!callback(percent, info->callerValue)) return FailImport(info, FLT_ERR_CANCELLED);
    }
    return 1;
}

// With rows 0 the data pointer is the request itself; for other values it is pixel data. A
// negative count therefore goes to RowCall, which refuses it.
uint32_t Dispatch(Output output, void *data, int32_t bytes, int32_t width, int32_t rows, int32_t depth,
                  int32_t firstRow, int32_t progress, int32_t kind, FilterImportInfo *info) {
    if (rows == 0) return HeaderCall(output, static_cast<FilterRequest *>(data), info);
    return RowCall(output, static_cast<const uint8_t *>(data), bytes, width, rows, depth, firstRow, progress, kind,
                   info);
}

}  // namespace

uint32_t FilterImagePixelType(const FilterRequest *request) {
    if (!request) return 0;
    switch (request->depth) {
    case 1:
        // Without a usable palette the picture is not taken for black and white and becomes
        // indexed; the same holds for grey at depth 8.
        return RequestPalette(request).IsBlackWhite() ? BMP_MONO : BMP_INDEXED;
    case 4:
        return BMP_INDEXED;
    case 8:
        // A full ramp from 0 to 255 maps each value to itself, so the grey type can do without a
        // stored palette.
        return RequestPalette(request).IsGreyRamp() ? BMP_GREY : BMP_INDEXED;
    case 24:
        return BMP_RGB;
    case 32:
        return BMP_CMYK;
    // Other depths, such as 16, have no type; Describe then fails, and with it the header, the
    // output size and the row calls.
    default:
        return 0;
    }
}

// Both out pointers must be valid, as they are zeroed before the request is tested.
int FilterPictureSize(const FilterRequest *request, int32_t *width, int32_t *height) {
    *width = *height = 0;
    if (!request) return 0;
    int64_t left = request->rect[0], top = request->rect[1], right = request->rect[2], bottom = request->rect[3];
    // Edges are inclusive, yet right equal to left already counts as empty. An all-zero rectangle
    // therefore selects the whole picture.
    const bool empty = right <= left || bottom <= top;
    int64_t w, h;
    if (empty) {
        w = request->width;
        h = request->height;
    } else {
        // Without a crop flag, edges -5 to 120 on a picture 100 wide become 0 to 99. With one, the
        // rectangle is taken as given, even beyond the picture.
        if (!(request->flags & (FLT_REQ_CROP | FLT_REQ_CROP_UNCLIPPED))) {
            if (left < 0) left = 0;
            if (top < 0) top = 0;
            if (right > static_cast<int64_t>(request->width) - 1) right = static_cast<int64_t>(request->width) - 1;
            if (bottom > static_cast<int64_t>(request->height) - 1) bottom = static_cast<int64_t>(request->height) - 1;
        }
        // Inclusive edges need the added 1: 0 to 99 is 100 pixels.
        w = right - left + 1;
        h = bottom - top + 1;
    }
    // Catches a rectangle wholly outside the picture: 150 to 200 on a width of 100 clips to 150 to
    // 99, which is -50. The upper bound catches sizes that the signed results cannot hold.
    if (w <= 0 || h <= 0 || w > INT32_MAX || h > INT32_MAX) return 0;
    *width = static_cast<int32_t>(w);
    *height = static_cast<int32_t>(h);
    return 1;
}

uint8_t *FilterBuildImageHeader(const FilterRequest *request, uint32_t *size) {
    if (size) *size = 0;
    Picture p;
    if (!request || !size || !Describe(request, &p)) return nullptr;
    BmpImage image;
    BmpPalette palette;
    FillHeader(request, p, &image, &palette);
    if (!(request->flags & FLT_REQ_OUTPUT_FILE)) {
        uint8_t *block = static_cast<uint8_t *>(GlobalAlloc(GPTR, BMP_RI_HEADER_SIZE));
        if (!block) return nullptr;
        image.palette = nullptr; /* the request keeps the palette of a memory output */
        std::memcpy(block, &image, BMP_RI_HEADER_SIZE);
        *size = BMP_RI_HEADER_SIZE;
        return block;
    }
    const uint32_t total = BmpRILayout(&image, BMP_RI_LEAD_SIZE, nullptr, nullptr, nullptr, nullptr, nullptr,
                                       nullptr, nullptr);
    if (!total || total > kMostOutput) return nullptr;
    // What precedes the pixels. HeaderCall stores this length as headerSize, so it must equal the
    // file position of row 0.
    const uint32_t headBytes = total - image.size;
    /* the engine writes the lead, header and palette record into the block; a memory
     * file that its writes fill to the last byte would ask to grow, hence the slack */
    constexpr uint32_t kSlack = 16;
    uint8_t *block = static_cast<uint8_t *>(GlobalAlloc(GPTR, headBytes + kSlack));
    if (!block) return nullptr;
    MMIOINFO mem = {};
    // A memory file over our own buffer: closing it leaves the block allocated, and the zeroed
    // expansion field means it cannot grow.
    mem.fccIOProc = FOURCC_MEM;
    mem.pchBuffer = reinterpret_cast<HPSTR>(block);
    mem.cchBuffer = static_cast<LONG>(headBytes + kSlack);
    HMMIO io = mmioOpenA(nullptr, &mem, MMIO_READWRITE);
    // The seek by 0 just reads the position. It must equal headBytes, or rows would later be
    // written at a place that does not follow the header.
    const bool written = io && BmpWriteHeaderRI(io, &image) && mmioSeek(io, 0, SEEK_CUR) == static_cast<LONG>(headBytes);
    if (io) mmioClose(io, 0);
    if (!written) {
        GlobalFree(block);
        return nullptr;
    }
    *size = headBytes;
    return block;
}

uint32_t FilterOutputSize(const FilterRequest *request) {
    Picture p;
    if (!request || !Describe(request, &p)) return 0;
    // Pixels that passed Describe can still exceed the limit once the header is added, so the sum
    // is made in 64 bits and tested at the end. A 10 by 10 picture at 24 bits in memory needs 68 +
    // 320 = 388 bytes.
    uint64_t total;
    if (request->flags & FLT_REQ_OUTPUT_FILE) {
        BmpImage image;
        BmpPalette palette;
        FillHeader(request, p, &image, &palette);
        total = BmpRILayout(&image, BMP_RI_LEAD_SIZE, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr);
        if (!total) return 0;
    } else {
        total = BMP_RI_HEADER_SIZE + p.pixels;
    }
    return total <= kMostOutput ? static_cast<uint32_t>(total) : 0;
}

void FilterPlacementRect(const FilterRequest *request, int32_t rect[4]) {
    int32_t width = 0, height = 0;
    // The result can be ignored: on failure both sizes are 0 and the rectangle collapses to the
    // origin.
    FilterPictureSize(request, &width, &height);
    /* resolutions are pixels per kilometre, so half the pixels / resolution x 10^10 is
     * half the size in 1/254000 inch; 0 counts as 100 dots per inch */
    const double kDefault = 100 * 1000000.0 * 0.03937007874015748;
    const double xRes = request->xResolution ? static_cast<double>(request->xResolution) : kDefault;
    const double yRes = request->yResolution ? static_cast<double>(request->yResolution) : kDefault;
    // At the default of about 3937007.87 pixels per kilometre, 100 pixels give 50 / 3937007.87 x
    // 1e10 = 127000, so the picture spans 254000 units, one inch.
    const double hx = width / 2.0 / xRes * 1e10, hy = height / 2.0 / yRes * 1e10;
    // Negating the rounded half keeps the rectangle symmetric about the origin. The y axis points
    // up, so the top is positive and the bottom negative.
    rect[0] = static_cast<int32_t>(-std::lround(hx));
    rect[1] = static_cast<int32_t>(std::lround(hy));
    rect[2] = static_cast<int32_t>(std::lround(hx));
    rect[3] = static_cast<int32_t>(-std::lround(hy));
}

int FilterExportPalette(FilterRequest *request, const BmpImage *image) {
    if (!request || !image) return 0;
    const int bits = image->bitsPerPixel * image->planes;
    if (bits > 8) return 1;
    const BmpPalette *palette = image->palette;
    // Without palette entries the count follows the depth: 2, 16 or, for other depths up to 8,
    // 256.
    const int count = palette && palette->count > 0 ? palette->count : bits == 1 ? 2 : bits == 4 ? 16 : 256;
    // Zeroed, so entries past the end of a short palette stay black. Once filled, the block is
    // handed to the request and is not freed here.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 3 * count);
    uint8_t *entries = block ? static_cast<uint8_t *>(GlobalLock(block)) : nullptr;
    if (!entries) {
        if (block) GlobalFree(block);
        return 0;
    }
    for (int i = 0; i < count; ++i) {
        uint8_t *e = entries + 3 * i;
        if (image->type == BMP_MONO) {
            // Black then white, the same pair IsBlackWhite recognises on import.
            e[0] = e[1] = e[2] = i ? 255 : 0;
        } else if (image->type == BMP_GREY && bits == 8) {
            e[0] = e[1] = e[2] = static_cast<uint8_t>(i);
        } else if (image->type == BMP_GREY && bits == 4) {
            // Spreads 16 levels over the full range: 1 becomes 17 and 15 becomes 255.
            e[0] = e[1] = e[2] = static_cast<uint8_t>(17 * i);
        } else if (palette && i < palette->count) {
            std::memcpy(e, palette->entries + 3 * i, 3);
        }
    }
    GlobalUnlock(block);
    request->paletteCount = static_cast<uint32_t>(count);
    request->palette = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(block));
    return 1;
}

// The header call and the rows of one import must go through the same callback, since the rows
// depend on what its header call left in info.
uint32_t WINAPI FilterMemoryRowCallback(void *data, int32_t bytes, int32_t width, int32_t rows, int32_t depth,
                                        int32_t firstRow, int32_t progress, int32_t kind, FilterImportInfo *info) {
    return Dispatch(Output::Memory, data, bytes, width, rows, depth, firstRow, progress, kind, info);
}

uint32_t WINAPI FilterFileRowCallback(void *data, int32_t bytes, int32_t width, int32_t rows, int32_t depth,
                                      int32_t firstRow, int32_t progress, int32_t kind, FilterImportInfo *info) {
    return Dispatch(Output::File, data, bytes, width, rows, depth, firstRow, progress, kind, info);
}

uint32_t WINAPI FilterImageRowCallback(void *data, int32_t bytes, int32_t width, int32_t rows, int32_t depth,
                                       int32_t firstRow, int32_t progress, int32_t kind, FilterImportInfo *info) {
    return Dispatch(Output::Image, data, bytes, width, rows, depth, firstRow, progress, kind, info);
}

namespace {

/* The two colours of a 1-bit picture: white fill, black outline. */
void TwoColourRecords(FillRecord *fill, OutlineRecord *outline) {
    // Clearing also sets the outline's colour components to 0, so only the fill's need values.
    std::memset(fill, 0, sizeof *fill);
    fill->type = FILL_UNIFORM;
    fill->uniform.color.model = CLR_RGB;
    fill->uniform.color.paletteType = 5;
    fill->uniform.color.comp[0] = fill->uniform.color.comp[1] = fill->uniform.color.comp[2] = 255;
    std::memset(outline, 0, sizeof *outline);
    outline->flags = 2;
    outline->stretch = 100;
    outline->dashCount = 1;
    outline->transform = {1, 0, 0, 0, 1, 0};
    outline->color.model = CLR_RGB;
    outline->color.paletteType = 5;
}

/* A block-store entry for a named file, 0 when there is no name. */
BlockId FileBlock(uint32_t name) {
    // A non-zero id has to be released by the caller, and the block store must be initialised
    // before the call.
    return name ? BlkAddFileName(reinterpret_cast<const char *>(static_cast<uintptr_t>(name))) : 0;
}

/* Page 1 of a two-part picture: the second part, imported from the page the record
 * names, becomes the mask of the first. */
int AddSecondPart(FilterRequest *request, UdxImage *image) {
    const uint32_t *record = reinterpret_cast<const uint32_t *>(static_cast<uintptr_t>(request->pageList));
    // Anything but page 1 of a picture whose record announces two parts is a success with nothing
    // to do. A record naming page 1 is left out, as the picture would become its own mask.
    if (request->page != 1 || request->pageCount < 2 || !record || record[1] != 2 || record[0] == 1) return 1;
    FilterRequest *second = static_cast<FilterRequest *>(GlobalAlloc(GPTR, sizeof(FilterRequest)));
    if (!second) {
        request->errorNumber = FLT_ERR_NO_MEMORY;
        return 0;
    }
    std::memcpy(second, request, sizeof *second);
    second->page = record[0];
    second->imagePart = 2;
    // Cleared because the copy still carries the first part's image: if the import failed early,
    // that image would be taken for the mask and released below.
    second->result = 0;
    // Likewise, the first part's error text would otherwise be freed along with the copy.
    second->errorText = 0;
    /* the second part shares the open file and the import information */
    const int ok = FltOpenFile(second) && FltImportFile(second);
    UdxImage *mask = reinterpret_cast<UdxImage *>(static_cast<uintptr_t>(second->result));
    if (ok && mask) UdxSetImageMaskFromImage(image, mask);
    if (mask) UdxReleaseImage(mask);
    if (second->errorText) GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(second->errorText)));
    GlobalFree(second);
    // A second part that cannot be opened or imported is no error: the picture is placed without a
    // mask. Only lack of memory for the request copy stops the placement.
    return 1;
}

}  // namespace

int FilterPlaceImage(FilterRequest *request) {
    if (!request) return 0;
    // The drawing table is an array of 32-bit function addresses, indexed by slot.
    const uint32_t *table = reinterpret_cast<const uint32_t *>(static_cast<uintptr_t>(request->drawTable));
    void *context = reinterpret_cast<void *>(static_cast<uintptr_t>(request->drawingContext));
    int32_t corners[4];
    FilterPlacementRect(request, corners);
    const WorldRect rect = {corners[0], corners[1], corners[2], corners[3]};
    const bool twoColours = request->depth < 2;
    const int mode = twoColours ? 2 : 5;
    FillRecord fill;
    OutlineRecord outline;
    if (twoColours) TwoColourRecords(&fill, &outline);
    const FillRecord *fillArg = twoColours ? &fill : nullptr;
    // Fill and outline go along for 1-bit pictures alone; deeper ones pass null for both.
    const OutlineRecord *outlineArg = twoColours ? &outline : nullptr;
    const char *name = reinterpret_cast<const char *>(static_cast<uintptr_t>(request->fileName));
    if (!(request->flags & FLT_REQ_IMAGE_MODE)) {
        typedef int (*DrawFilesProc)(void *context, const WorldRect *rect, const FillRecord *fill,
                                     const OutlineRecord *outline, int mode, BlockId imageBlock, BlockId maskBlock);
        const DrawFilesProc draw = table ? reinterpret_cast<DrawFilesProc>(static_cast<uintptr_t>(table[30])) : nullptr;
        if (!draw) {
            request->errorNumber = FLT_ERR_BAD_REQUEST;
            return 0;
        }
        BlkStoreInit();
        const BlockId imageBlock = FileBlock(request->imageFileName);
        const BlockId maskBlock = FileBlock(request->secondFileName);
        const int drawn = draw(context, &rect, fillArg, outlineArg, mode, imageBlock, maskBlock);
        // The blocks are released after the draw call has used them and before the store is
        // closed.
        if (imageBlock) BlkRelease(imageBlock);
        if (maskBlock) BlkRelease(maskBlock);
        BlkStoreTerm();
        // The drawing slot answers 0 for success, the reverse of this function's result.
        return drawn == 0;
    }
    if (request->page != 1 && request->pageList) return 1;
    UdxImage *image = reinterpret_cast<UdxImage *>(static_cast<uintptr_t>(request->result));
    typedef int (*DrawImageProc)(void *context, const UdxStyle *style, UdxImage *image, int kind,
                                 const WorldRect *imageRect, const AffineMatrix *placement, const WorldRect *bounds,
                                 int32_t word1, int32_t word2);
    const DrawImageProc draw = table ? reinterpret_cast<DrawImageProc>(static_cast<uintptr_t>(table[31])) : nullptr;
    if (!image || !draw) {
        request->errorNumber = FLT_ERR_BAD_REQUEST;
        return 0;
    }
    // Comes before the drawing, so that the image already has its mask when slot 31 draws it.
    if (!AddSecondPart(request, image)) return 0;
    BlockId link = 0;
    if (request->secondFileName) {
        BlkStoreInit();
        link = FileBlock(request->imageFileName);
    }
    if (link && name) UdxSetImageLink(image, static_cast<int32_t>(link), name, static_cast<int>(std::strlen(name)));
    if ((request->flags & 0x1) && name) UdxSetImageLinkText(image, name, static_cast<int>(std::strlen(name)));
    const AffineMatrix identity = {1, 0, 0, 0, 1, 0};
    UdxStyle style = {};
    // The style points at local records and is valid only until this function returns.
    style.fill = fillArg;
    style.outline = outlineArg;
    const int drawn = draw(context, &style, image, mode, &rect, &identity, nullptr, 0, 0);
    // Released whether or not the drawing worked, and the handle is cleared so that nobody uses or
    // releases it again.
    UdxReleaseImage(image);
    request->result = 0;
    // Tests the same field as the block that opened the store, so each BlkStoreInit is matched by
    // one BlkStoreTerm.
    if (request->secondFileName) {
        if (link) BlkRelease(link);
        BlkStoreTerm();
    }
    return drawn == 0;
}
