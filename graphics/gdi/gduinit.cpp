// Rendering library start-up and the small services that live with it: fill-record
// sizes, image streams, the device palette and the outline width test.
#include "graphics/gdi/gduinit.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/cgi/cgi.h"
#include "base/base.h"
#include "graphics/gdi/fountain.h"
#include "graphics/geometry/geometry.h"
#include <utility>

#include "resources/resource.h"

namespace {

// Starts and stops the rendering library by a use count, and keeps what its drawing code shares:
// five locked work buffers, the PostScript fill brush, a cached pen and two settings. The first
// GduInit builds all of it and the last GduTerm takes it down; between them the accessors hand out
// pointers that the library still owns. The rest are services on fill records, on image entries
// read through ImageStream, and on device contexts, whose technology can be held for the length of
// a drawing call.
struct Buffer {
    MemHandle handle;
    void *address;
    uint32_t size;
};

// In the order they are allocated.
enum { BUF_FILL_POINTS, BUF_FILL_COUNTS, BUF_SCRATCH, BUF_FILL_GROUPS, BUF_REGION, BUF_COUNT };
// Sizes in bytes, 8 for a point and 4 for a count, in the order of the enumeration above; the two
// lists must be changed together.
const uint32_t kBufferSizes[BUF_COUNT] = {GDU_FILL_POINTS * 8, GDU_COUNT_ENTRIES * 4, GDU_SCRATCH_POINTS * 8,
                                          GDU_COUNT_ENTRIES * 4, GDU_REGION_POINTS * 8};

// Above 0 only after a complete start. The settings below answer 0 while it is 0.
int g_useCount = 0;
Buffer g_buffers[BUF_COUNT];
HBRUSH g_psBrush = nullptr;
int g_fontRasterizer = 0;
int g_useClippingForFills = 0;
// The start step made to fail for a test, 0 for none: 1 to 3 are the neighbours, 4 the brush and 5
// to 9 the buffers.
int g_failingStep = 0;

bool StepFails(int step) { return g_failingStep == step; }

// Works on a partly built set too, as entries without a handle are passed over. The cleared
// addresses make the accessors return null after a stop.
void FreeBuffers() {
    for (Buffer &b : g_buffers) {
        if (b.handle) MemUnlockFree(&b.handle);
        b.handle = 0;
        b.address = nullptr;
    }
}

int RealTechnology(HDC dc) { return CGIFixedDeviceCaps(dc, TECHNOLOGY); }

int RealScalingFactor(HDC dc, POINT *factor) {
    int query = GETSCALINGFACTOR;
    // The driver is asked first whether it knows the escape. When it does not, the result is 0 and
    // factor is left as it was.
    if (Escape(dc, QUERYESCSUPPORT, sizeof query, reinterpret_cast<LPCSTR>(&query), nullptr) <= 0) return 0;
    return Escape(dc, GETSCALINGFACTOR, 0, nullptr, factor) > 0;
}

// The device questions go through this table so that a test can replace them.
GduDeviceQueries g_queries = {RealTechnology, RealScalingFactor};

}  // namespace

int GduInit(void) {
    // Later starts only count, and each needs its own GduTerm.
    if (g_useCount > 0) {
        ++g_useCount;
        return 1;
    }
    for (Buffer &b : g_buffers) b = Buffer{0, nullptr, 0};
    g_psBrush = nullptr;

    // Each started neighbour is stopped again, in reverse order, when a later step fails.
    int started = 0;
    // Once a step fails, ok stays false and the later ones are not tried, while started keeps the
    // last success. If FountainInit fails, started is 2, and the ink catalog and then memory are
    // released below.
    bool ok = !StepFails(1) && MemInit();
    if (ok) started = 1;
    ok = ok && !StepFails(2) && InkLoadCatalog();
    if (ok) started = 2;
    ok = ok && !StepFails(3) && FountainInit();
    if (ok) started = 3;

    if (ok) {
        HBITMAP pattern = StepFails(4) ? nullptr
                                       : LoadBitmapA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDB_GDU_POSTSCRIPT_FILL));
        if (pattern) {
            g_psBrush = CreatePatternBrush(pattern);
            // GDI's pattern brush keeps its own copy of the bitmap, so the bitmap can go at once,
            // even if making the brush failed.
            DeleteObject(pattern);
        }
        ok = g_psBrush != nullptr;
    }
    if (ok) {
        g_fontRasterizer = CfgGetFontRasterizer(1);
        g_useClippingForFills = CfgGetUseClippingForFills(3);
        PrintPageMultiplier = 4;
        for (int i = 0; ok && i < BUF_COUNT; ++i) {
            Buffer &b = g_buffers[i];
            // The loop ends at the first failure. Buffers made before it have their handles in
            // g_buffers, where FreeBuffers finds them.
            ok = !StepFails(5 + i) && MemAllocLock(&b.handle, &b.address, kBufferSizes[i]);
            if (ok) b.size = kBufferSizes[i];
        }
    }
    if (ok) {
        // Set last, so that a failed start leaves the count at 0 and the next call begins afresh.
        g_useCount = 1;
        return 1;
    }

    FreeBuffers();
    if (g_psBrush) DeleteObject(g_psBrush);
    g_psBrush = nullptr;
    // A negative width drops the cached pen without making a new one.
    GduSolidPen(-1, 0);
    if (started >= 3) FountainTerm();
    if (started >= 2) InkReleaseCatalog();
    if (started >= 1) MemTerm();
    return 0;
}

int GduTerm(void) {
    // A stop without a start must not take the count below zero: the next start would
    // then only count and hand out the null buffers.
    if (g_useCount <= 0) return 1;
    // After two starts the first stop goes from 2 to 1 and frees nothing. The buffers are freed
    // before MemTerm because they were allocated through that memory layer.
    if (--g_useCount > 0) return 1;
    FreeBuffers();
    if (g_psBrush) DeleteObject(g_psBrush);
    g_psBrush = nullptr;
    GduSolidPen(-1, 0);
    FountainTerm();
    InkReleaseCatalog();
    MemTerm();
    return 1;
}

int GduUseCount(void) { return g_useCount; }

// Keeps a single pen and returns it again while width and colour stay the same. Asking for another
// deletes the previous one, so callers must not delete the pen, nor keep it selected or stored
// across such a call. If CreatePen fails, null is returned and the next call tries again.
HPEN GduSolidPen(int width, COLORREF color) {
    static HPEN pen = nullptr;
    static int penWidth = 0;
    static COLORREF penColor = 0;
    if (pen && width == penWidth && color == penColor) return pen;
    if (pen) DeleteObject(pen);
    pen = width < 0 ? nullptr : CreatePen(PS_SOLID, width, color);
    penWidth = width;
    penColor = color;
    return pen;
}

POINT *GduFillPoints(void) { return static_cast<POINT *>(g_buffers[BUF_FILL_POINTS].address); }
int32_t *GduFillCounts(void) { return static_cast<int32_t *>(g_buffers[BUF_FILL_COUNTS].address); }
int32_t *GduFillGroups(void) { return static_cast<int32_t *>(g_buffers[BUF_FILL_GROUPS].address); }

int GduExchangeFillBuffers(MemHandle *points, void **pointAddress, MemHandle *counts, void **countAddress) {
    // Trades the caller's point and count blocks for the library's own, handles and addresses
    // together. Pointers fetched earlier from GduFillPoints or GduFillCounts then refer to blocks
    // the caller holds.
    if (!g_useCount) return 0;
    Buffer &p = g_buffers[BUF_FILL_POINTS];
    Buffer &c = g_buffers[BUF_FILL_COUNTS];
    // The recorded size is not exchanged, so the incoming blocks should be as large as those they
    // replace. FreeBuffers will unlock and free whichever blocks are here at the stop.
    std::swap(p.handle, *points);
    std::swap(p.address, *pointAddress);
    std::swap(c.handle, *counts);
    std::swap(c.address, *countAddress);
    return 1;
}
POINT *GduScratchPoints(void) { return static_cast<POINT *>(g_buffers[BUF_SCRATCH].address); }
POINT *GduRegionWork(void) { return static_cast<POINT *>(g_buffers[BUF_REGION].address); }
HBRUSH GduPostScriptFillBrush(void) { return g_psBrush; }
// Before the start this answers 0, which sends GduDrawGlyphs to its outline method.
int GduFontRasterizer(void) { return g_useCount ? g_fontRasterizer : 0; }
int GduUseClippingForFills(void) { return g_useCount ? g_useClippingForFills : 0; }

void GduSetFailingStartStepForTest(int step) { g_failingStep = step; }

/* ---- Fill records ---- */

uint32_t GduGetFountainFillSize(const FountainFill *fountain) {
    uint32_t stops = fountain->stopCount;
    // The count comes from files; a record never holds more than 101 stops.
    if (stops > FOUNTAIN_MAX_STOPS) stops = FOUNTAIN_MAX_STOPS;
    // Sixteen bytes per stop and 48 besides: 2 stops give 80 bytes, and the limit of 101 gives
    // 1664.
    return 16 * (stops + 3);
}

uint32_t GduGetFillRecordSize(const FillRecord *fill) {
    // Without a record the answer is the largest size, enough room for any type.
    if (!fill) return GDU_FILL_RECORD_MAX;
    switch (fill->type) {
    case FILL_UNIFORM: return 32;
    case FILL_FOUNTAIN: return GduGetFountainFillSize(&fill->fountain) + 4;
    case FILL_POSTSCRIPT: return 18;
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2: return 64;
    case FILL_COLORBITMAP:
    case FILL_VECTOR: return 48;
    case FILL_TEXTURE: return 252;
    // Other types carry nothing beyond their first four bytes.
    default: return 4;
    }
}

int GduCopyFillRecord(FillRecord *destination, const FillRecord *source) {
    uint32_t size = GduGetFillRecordSize(source);
    if (size > GDU_FILL_RECORD_MAX) size = GDU_FILL_RECORD_MAX;
    // The two records may overlap. Bytes of the destination beyond the size of this type keep
    // their old contents.
    std::memmove(destination, source, size);
    return 1;
}

int GduNoOp(void *) { return 0; }

/* ---- Image streams ---- */

namespace {

// The work record the stream functions keep their lead header in.
struct ImageWork {
    uint16_t version;
    // The magic is in bytes 0 and 1, the total size in 2 to 5 and the pixel offset in 10 to 13,
    // lowest byte first.
    uint8_t lead[14];
    uint8_t info[40];
    uint8_t palette[1024];
};
constexpr uint32_t kImageWorkSize = 2420;
static_assert(sizeof(ImageWork) <= kImageWorkSize, "the work record holds the lead header, info and palette");

uint32_t ReadLE32(const uint8_t *p) {
    // Built byte by byte, so p needs no alignment: 78 56 34 12 gives 0x12345678. The casts come
    // before the shifts because a byte shifted by 24 as a signed int could overflow.
    return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
           static_cast<uint32_t>(p[3]) << 24;
}

void WriteLE32(uint8_t *p, uint32_t v) {
    p[0] = static_cast<uint8_t>(v);
    p[1] = static_cast<uint8_t>(v >> 8);
    p[2] = static_cast<uint8_t>(v >> 16);
    p[3] = static_cast<uint8_t>(v >> 24);
}

// An image record in a memory entry: version 1, width and height 1 to 65535 (a negative
// size is refused too: the rows would be read backwards from the pixels), one plane, 1,
// 4, 8, 24 or 32 bits, and the rows, palette, mask and region consistent with their
// sizes, so that writing it reads only what the record describes.
bool ImageRecordSound(const BmpImage *image) {
    // The plain field limits are tested first, so BmpCheckRIImage sees only sizes within them.
    if (image->version != 1 || image->width < 1 || image->height < 1 || image->width > 65535 ||
        image->height > 65535 || image->planes != 1)
        return false;
    const int32_t bits = image->bitsPerPixel;
    return (bits == 1 || bits == 4 || bits == 8 || bits == 24 || bits == 32) && BmpCheckRIImage(image, 1);
}

// An open image stream: the entry's lead header, and the file or the image.
class ImageStream {
public:
    // Cleans up after a failed Open as well, since what was not reached is still null. The image
    // is not released: its memory belongs to the entry, not to this object.
    ~ImageStream() {
        if (file_) BlkClose(file_);
        if (work_) {
            GlobalUnlock(workBlock_);
            GlobalFree(workBlock_);
        }
    }
    // Afterwards both kinds of entry look alike to Magic and StoredSize: a file's lead header is
    // read, an image's is made up here. The other members may be used only when this returned
    // true.
    bool Open(BlockId id) {
        workBlock_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, kImageWorkSize);
        if (!workBlock_) return false;
        work_ = static_cast<ImageWork *>(GlobalLock(workBlock_));
        if (!work_) {
            GlobalFree(workBlock_);
            workBlock_ = nullptr;
            return false;
        }
        work_->version = 600;
        DWORD tag = 0;
        int isFile = 0;
        // The returned pointer is a file handle or the address of a record, and isFile alone tells
        // which; it must be tested before either cast.
        void *entry = BlkOpenOrGetMemory(id, 0, &tag, &isFile);
        if (!entry) return false;
        if (isFile) {
            file_ = static_cast<HMMIO>(entry);
            if (BlkSeek(file_, 0, SEEK_SET) != 0) return false;
            // An entry shorter than 14 bytes fails here. On success the file stands at byte 14,
            // where GduCopyImageToStream goes on reading.
            return BlkRead(file_, work_->lead, 14) == 14;
        }
        if (tag != GDU_MAGIC_RI) return false;
        image_ = static_cast<const BmpImage *>(entry);
        if (!ImageRecordSound(image_)) return false;
        uint32_t pixelOffset = 0;
        const uint32_t total = BmpRILayout(image_, BMP_RI_LEAD_SIZE, &pixelOffset, nullptr, nullptr, nullptr,
                                           nullptr, nullptr, nullptr);
        if (!total) return false;
        // The bytes not written stay 0 from the zeroed allocation. A total of 1000 is stored as E8
        // 03 00 00.
        work_->lead[0] = 'R';
        work_->lead[1] = 'I';
        WriteLE32(work_->lead + 2, total);
        WriteLE32(work_->lead + 10, pixelOffset);
        return true;
    }
    // Lowest byte first, so 'R' and 'I' give 0x4952.
    uint16_t Magic() const { return static_cast<uint16_t>(work_->lead[0] | work_->lead[1] << 8); }
    uint32_t StoredSize() const { return ReadLE32(work_->lead + 2); }
    uint8_t *Lead() { return work_->lead; }
    HMMIO File() const { return file_; }
    const BmpImage *Image() const { return image_; }

private:
    HGLOBAL workBlock_ = nullptr;
    ImageWork *work_ = nullptr;
    HMMIO file_ = nullptr;
    const BmpImage *image_ = nullptr;
};

bool IsStreamMagic(uint16_t magic) {
    return magic == GDU_MAGIC_RI || magic == GDU_MAGIC_BM || magic == GDU_MAGIC_PM;
}

}  // namespace

int GduGetImageStreamInfo(BlockId id, uint16_t *magic, uint32_t *size) {
    ImageStream stream;
    if (!stream.Open(id)) return 0;
    const uint16_t m = stream.Magic();
    if (magic) *magic = m;
    if (size) {
        const uint32_t stored = stream.StoredSize();
        // The last kind stores its size highest byte first, so the bytes are turned round: 00 00
        // 03 E8 was read as 0xE8030000 and becomes 0x3E8, 1000. For any other magic the call still
        // succeeds, but size is not written.
        if (m == GDU_MAGIC_RI || m == GDU_MAGIC_BM)
            *size = stored;
        else if (m == GDU_MAGIC_PM)
            *size = (stored >> 24) | ((stored >> 8) & 0xFF00) | ((stored << 8) & 0xFF0000) | (stored << 24);
    }
    return 1;
}

int GduCopyImageToStream(HMMIO destination, BlockId id, uint32_t *written) {
    if (!destination) return 0;
    // The starting position is noted to work out the length at the end, so the destination has to
    // be able to seek. It is also checked before the entry is opened.
    const LONG start = mmioSeek(destination, 0, SEEK_CUR);
    if (start < 0) return 0;
    ImageStream stream;
    if (!stream.Open(id)) return 0;
    bool ok;
    if (!stream.File()) {
        ok = BmpWriteRI(destination, stream.Image()) != 0;
    } else {
        // The copy runs to the entry's real end whatever the header claims.
        const LONG length = MmioGetSize(stream.File());
        // The lead header is already in memory, so it is written from there with bytes 8 and 9
        // cleared, and the file supplies the rest: 14 + 986 for a length of 1000.
        if (IsStreamMagic(stream.Magic())) {
            uint8_t *lead = stream.Lead();
            lead[8] = lead[9] = 0;
            ok = mmioWrite(destination, reinterpret_cast<const char *>(lead), 14) == 14;
            if (ok && length > 14) ok = MmioCopy(destination, stream.File(), length - 14) != 0;
        } else {
            // Content of another kind is copied unchanged. Open has already read past the first 14
            // bytes, so without going back to the beginning they would be lost.
            ok = BlkSeek(stream.File(), 0, SEEK_SET) == 0;
            if (ok && length > 0) ok = MmioCopy(destination, stream.File(), length) != 0;
        }
    }
    // What was written before a failure stays in the destination; the caller has to deal with it.
    if (!ok) return 0;
    if (written) {
        const LONG end = mmioSeek(destination, 0, SEEK_CUR);
        if (end < 0) return 0;
        *written = static_cast<uint32_t>(end - start);
    }
    return 1;
}

/* ---- Device capabilities ---- */

void GduSetDeviceQueriesForTest(const GduDeviceQueries *queries) {
    g_queries = queries ? *queries : GduDeviceQueries{RealTechnology, RealScalingFactor};
}

namespace {
// The context one drawing call works on and its technology, asked once for the call.
HDC g_heldDc = nullptr;
int g_heldTechnology = 0;
}  // namespace

int GduDeviceTechnology(HDC dc) {
    // The null test matters: with nothing held g_heldDc is null too, and a null context would
    // otherwise match it.
    if (dc && dc == g_heldDc) return g_heldTechnology;
    return g_queries.technology(dc);
}

// Remembers the pair held before, so holds can nest: one on B inside one on A gives A back when it
// ends. They must end in reverse order, as local objects do.
GduTechnologyHold::GduTechnologyHold(HDC dc) : dc_(g_heldDc), technology_(g_heldTechnology) {
    g_heldTechnology = g_queries.technology(dc);
    g_heldDc = dc;
}

GduTechnologyHold::~GduTechnologyHold() {
    g_heldDc = dc_;
    g_heldTechnology = technology_;
}

int GduDeviceKind(HDC dc) {
    const int technology = GduDeviceTechnology(dc);
    return technology == 11 ? DT_RASPRINTER : technology;
}

int GduGdiTechnology(HDC dc) {
    if (!dc) return DT_RASDISPLAY;
    // The held answer may have come from a test's replacement query, so it is used here only when
    // the real query is installed.
    if (dc == g_heldDc && g_queries.technology == RealTechnology) return g_heldTechnology;
    return RealTechnology(dc);
}

HBRUSH GduCreateBrush(UdxDeviceOptions *gc, const ClrColor *color) {
    HDC dc = gc->cgi->hdc;
    // The caller owns the brush and deletes it after use, as GduDrawGlyphs does.
    return ClrCreateBrushOn(gc->palette, dc, GduGdiTechnology(dc), color, gc->brushMode);
}

uint32_t GduDeviceColorRef(UdxDeviceOptions *gc, const ClrColor *color, int paletteRelative) {
    return ClrToTechnologyColorRef(gc->palette, GduGdiTechnology(gc->cgi->hdc), color, paletteRelative);
}

int GduDeviceScalingFactor(HDC dc, POINT *factor) { return g_queries.scalingFactor(dc, factor); }

/* ---- Device palette and outline width ---- */

int GduDevicePaletteSize(HDC dc) {
    if (!(GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE)) return 0;
    int n = GetDeviceCaps(dc, SIZEPALETTE);
    if (4LL * n + 8 > 64000) n = 16000;
    // Fewer than 32 entries count as no palette, so 16 gives 0 and GduCreateDevicePalette then
    // returns null.
    return n < 32 ? 0 : n;
}

HPALETTE GduCreateDevicePalette(HDC dc, int kind, const LOGPALETTE *palette) {
    // Kind 1 means no palette, 2 the caller's own, and any other a colour cube sized for the
    // device. The caller owns the palette returned.
    if (kind == 1) return nullptr;
    if (kind == 2) return palette ? CreatePalette(palette) : nullptr;
    const int n = GduDevicePaletteSize(dc);
    return n ? CreateColorCubePalette(n) : nullptr;
}

int GduOutlineIsWide(CGIContext *ctx, const OutlineRecord *outline, int32_t *width) {
    if (!outline || (outline->flags & OUTLINE_KIND_MASK) == 1) return 0;
    // The stretch acts on the first axis alone: width 100 at stretch 50 gives axes of 50 and 100.
    // The product is formed in 64 bits so a large width does not overflow.
    const int32_t w = outline->width;
    // Origin, end of the first axis, end of the second.
    POINT axes[3] = {{0, 0}, {static_cast<LONG>(static_cast<int64_t>(w) * outline->stretch / 100), 0}, {0, w}};
    if (outline->flags & OUTLINE_NIB_TRANSFORMED) MtxTransformPoints(axes, &outline->transform, 3);
    // An axis along x or y has its length without the root, which hypot gives exactly too.
    auto length = [](double dx, double dy) {
        return dy == 0 ? std::fabs(dx) : dx == 0 ? std::fabs(dy) : std::hypot(dx, dy);
    };
    auto longer = [&](const POINT *p) {
        const int64_t ax = static_cast<int64_t>(p[1].x) - p[0].x, ay = static_cast<int64_t>(p[1].y) - p[0].y;
        const int64_t bx = static_cast<int64_t>(p[2].x) - p[0].x, by = static_cast<int64_t>(p[2].y) - p[0].y;
        // With one difference of each axis 0, the sum is the other one, so (0, -7) has length 7.
        if ((ax == 0 || ay == 0) && (bx == 0 || by == 0)) {
            // Both along x or y, as an untransformed nib has them: the lengths are the
            // differences themselves, whole numbers a double holds exactly.
            const int64_t a = ax + ay < 0 ? -(ax + ay) : ax + ay, b = bx + by < 0 ? -(bx + by) : bx + by;
            return static_cast<double>(a > b ? a : b);
        }
        const double a = length(static_cast<double>(ax), static_cast<double>(ay));
        const double b = length(static_cast<double>(bx), static_cast<double>(by));
        return a > b ? a : b;
    };
    // Taken before the conversion to device units, so the caller gets the longer axis in the
    // outline's own units.
    if (width) *width = static_cast<int32_t>(longer(axes));

    // Applies to the unconverted axes: without a context, and on plotters and metafiles, which
    // have no pixels to measure in.
    double threshold = 8;
    POINT device[3] = {axes[0], axes[1], axes[2]};
    if (ctx) {
        const int kind = GduDeviceKind(ctx->hdc);
        if (kind != DT_PLOTTER && kind != DT_METAFILE) {
            CGILPtoDP(ctx, axes, device, 3);
            // In pixels. On a display, axes of 2 and 4 pixels at stretch 50 count as wide, since 4
            // reaches the limit of 3.
            threshold = kind == DT_RASDISPLAY ? (outline->stretch < 90 ? 3 : 4) : 2;
        }
    }
    return longer(device) >= threshold ? 1 : 0;
}

int32_t GduDevicePixelSpan(CGIContext *ctx) {
    if (!ctx) return 0;
    const int kind = GduDeviceKind(ctx->hdc);
    if (kind == DT_PLOTTER || kind == DT_METAFILE) return 0;
    // A context that leaves the viewport to the DC maps into intermediate units, which
    // the DC's own mapping takes to its pixels: both count.
    const int k = 1 << 14;
    POINT axes[3] = {{0, 0}, {k, 0}, {0, k}};
    if (!LPtoDP(ctx->hdc, axes, 3)) return 0;
    const double px = std::hypot(static_cast<double>(axes[1].x) - axes[0].x, static_cast<double>(axes[1].y) - axes[0].y);
    const double py = std::hypot(static_cast<double>(axes[2].x) - axes[0].x, static_cast<double>(axes[2].y) - axes[0].y);
    double span = 0;
    // Units per intermediate unit times intermediate units per pixel. If 16384 maps to 1024 pixels
    // and the extents are 2 to 1, the span is 2 * 16 = 32. A long axis keeps the rounding to whole
    // pixels small, and the tests avoid dividing by 0.
    if (px > 0 && ctx->viewportExtX != 0)
        span = std::fabs(static_cast<double>(ctx->windowExtX) / ctx->viewportExtX) * k / px;
    if (py > 0 && ctx->viewportExtY != 0)
        span = std::max(span, std::fabs(static_cast<double>(ctx->windowExtY) / ctx->viewportExtY) * k / py);
    // Rounds to the nearest whole unit, so a span below one half gives 0, as does a context where
    // neither axis could be measured. The cap keeps the value within 32 bits.
    return static_cast<int32_t>(std::min(span + 0.5, 1e9));
}
