// The raster driver: construction on the three kinds of target, the one-colour
// primitives, clip regions, fill tiles and the final conversion.
#include "drawing/drivers/raster/udxraster.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "graphics/fonts/fonts.h"
#include "graphics/cgi/cgi.h"
#include "base/base.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/drawing.h"

// Draws into a grey, RGB or CMYK working bitmap and converts it to the target's own format when
// the driver is destroyed. Construction takes a new bitmap, a packed DIB or the caller's image,
// and sets ready_ once the world-to-pixel scale is in place. Polygon, line and path calls share
// one engine context and set its fill before rendering. Clip regions hang on the working bitmap.
// Text is drawn by GDI in black on a white side bitmap between BeginTextGroup and EndTextGroup,
// and its darkness is then used as coverage.
static_assert(sizeof(POINT) == sizeof(BmpPoint), "world points go to the engine as they are");

namespace {

// Ties a pixelFormat code to the type drawn in and the type delivered. Code 1, for instance, draws
// in grey and ends as one bit; the difference in depth is what makes the destructor convert.
struct FormatRow {
    int code;
    uint32_t finalType;
    uint32_t workType;
    int bits;
};
const FormatRow kFormats[] = {
    {1, BMP_MONO, BMP_GREY, 1},        {2, BMP_GREY, BMP_GREY, 8},      {3, BMP_REQ_STD236, BMP_RGB, 8},
    {4, BMP_RGB, BMP_RGB, 24},         {6, BMP_CMYK, BMP_CMYK, 32},     {9, BMP_REQ_STD16, BMP_GREY, 4},
    {10, BMP_REQ_STD16, BMP_RGB, 4},
};

// Codes outside the table, such as 5, give null, and Construct then stops before a bitmap is made.
const FormatRow *FindFormat(int code) {
    for (const FormatRow &row : kFormats)
        if (row.code == code) return &row;
    return nullptr;
}

// Pixels per kilometre from dots per inch (inches per kilometre, truncated).
int32_t PerKilometre(int32_t dpi) { return static_cast<int32_t>(dpi * 39370.0787); }

int DitherModeFor(int code) {
    switch (code) {
    case 0: return 1;
    case 1:
    case 2: return 2;
    case 4: return 4;
    case 5: return 5;
    default: return 3; // 3 and codes the table does not give: Bayer
    }
}

// The engine's node word of a node byte: kind from bits 6-7, closed from bit 3.
uint32_t NodeWord(uint8_t node) { return ((node >> 6) & 3u) | ((node & 0x08) ? BMP_NODE_CLOSED : 0u); }

// A plane count of 0 is taken as one plane, and a null image has 0 bits.
int Bits(const BmpImage *image) { return image ? image->bitsPerPixel * (image->planes > 0 ? image->planes : 1) : 0; }

// Checks a locked packed DIB against its block: 40-byte header, bottom-up, uncompressed,
// a colour table and rows that fit. The pixel offset, or 0 when it does not fit.
uint32_t DibPixelOffset(const uint8_t *dib, SIZE_T bytes, BITMAPINFOHEADER *header) {
    // The size is checked before the header is copied, so a block shorter than 40 bytes is not
    // read.
    if (!dib || bytes < sizeof(BITMAPINFOHEADER)) return 0;
    std::memcpy(header, dib, sizeof(*header));
    const int bits = header->biBitCount;
    if (header->biSize != sizeof(BITMAPINFOHEADER) || header->biWidth <= 0 || header->biHeight <= 0 ||
        header->biPlanes != 1 || header->biCompression != BI_RGB)
        return 0;
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32) return 0;
    uint64_t entries = header->biClrUsed;
    // With a table, a count of 0 means a full one: at 8 bits the pixels then start at 40 + 256 * 4
    // = 1064.
    if (bits <= 8) {
        if (entries > (1u << bits)) return 0;
        if (entries == 0) entries = 1u << bits;
    } else if (entries > 256) {
        return 0;
    }
    const uint64_t offset = sizeof(BITMAPINFOHEADER) + entries * 4;
    // Rows are padded to four bytes: 10 pixels of 24 bits are 240 bits, which become 32 bytes. The
    // 64-bit arithmetic keeps large dimensions from wrapping past the size check.
    const uint64_t stride = (static_cast<uint64_t>(header->biWidth) * bits + 31) / 32 * 4;
    if (offset + stride * static_cast<uint64_t>(header->biHeight) > bytes) return 0;
    return static_cast<uint32_t>(offset);
}

// The pixel rectangle a world rectangle's (left, bottom) and (right, top) corners map to.
void MapCorners(const BmpContext *ctx, const WorldRect *q, BmpPoint *lb, BmpPoint *rt) {
    const BmpPoint a = {q->left, q->bottom}, b = {q->right, q->top};
    BmpMapPoint(lb, ctx, &a);
    BmpMapPoint(rt, ctx, &b);
}

// The far edges are exclusive, so a rectangle that only touches the image, or has no width or
// height, does not meet it.
bool Meets(const BmpImage *image, int32_t x, int32_t y, int32_t w, int32_t h) {
    return w > 0 && h > 0 && x < image->width && y < image->height && x + w > 0 && y + h > 0;
}

}  // namespace

// The target record is kept by pointer and written to again in the destructor, so it must outlive
// the driver. The engine reference comes before Construct, which already calls the engine.
UdxRasterDriver::UdxRasterDriver(UdxFront *owner, UdxRasterTarget *target) : UdxHostedDriver(owner), target_(target) {
    host_ = target_->hostCallbacks;
    BmpEngineAddRef();
    Construct();
}

// Reports failure only by leaving ready_ unset. The local created notes whether work_ belongs to
// the driver, which decides what the cleanup may destroy.
void UdxRasterDriver::Construct() {
    UdxRasterTarget *t = target_;
    int created = 0;
    if (t->createNew) {
        const FormatRow *row = FindFormat(t->pixelFormat);
        if (!row || t->width <= 0 || t->height <= 0) return;
        nominalBits_ = static_cast<int16_t>(row->bits);
        work_ = BmpCreate(row->workType, t->width, t->height, PerKilometre(t->dpiX), PerKilometre(t->dpiY));
        if (!work_) return;
        // The working bitmap is published at once; WriteBack replaces it if the final format
        // differs.
        if (!t->dibMode) t->image = work_;
        created = 1;
    } else if (t->dibMode) {
        if (!LoadDib()) return;
        created = 1;
    } else {
        if (!LoadCallerImage()) return;
        // When the caller's image is drawn on directly, copied_ is 0 and the cleanup below leaves
        // that bitmap alone.
        created = copied_;
    }
    ctx_ = BmpCreateContext();
    if (!ctx_) {
        // A locked DIB lends its memory to work_, so a failure here has to give the lock back as
        // well.
        if (dibLocked_) GlobalUnlock(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(t->dibHandle)));
        dibLocked_ = 0;
        if (created) BmpDestroy(work_);
        work_ = nullptr;
        if (!t->dibMode) t->image = nullptr;
        return;
    }
    const BmpPoint origin = {0, 0}, source = {t->worldRect.left, t->worldRect.bottom};
    BmpSetImageOrigin(nullptr, ctx_, &origin);
    BmpSetSourceOrigin(nullptr, ctx_, &source);
    // The extents are inclusive, hence the + 1: a world of 0 to 9999 on 100 pixels gives 100 units
    // a pixel.
    BmpSetScale(ctx_, t->worldRect.right - t->worldRect.left + 1, t->worldRect.top - t->worldRect.bottom + 1,
                work_->width, work_->height);
    // Only a new bitmap is painted white; a DIB or a caller's image keeps what it already shows.
    if (t->createNew) {
        const ClrColor white = {CLR_RGB, 5, 0, {255, 255, 255, 0}};
        FillBackground(0, &white);
    }
    ready_ = 1;
    // The record gets the real size, which ToDeviceUnits and FromDeviceUnits read later.
    t->width = work_->width;
    t->height = work_->height;
    // The earlier mode is saved and restored by the destructor, so drivers alive at the same time,
    // such as one for a fill tile, should end in the reverse order of their creation.
    savedLimitMode_ = UdxSetCoordLimitMode(UDX_COORD_LIMIT_WIDE);
}

// Two routes: 24 and 32 bits are drawn on in place with the block kept locked, while lower depths
// are converted into a bitmap of the driver's own and the block is unlocked at once.
int UdxRasterDriver::LoadDib() {
    HGLOBAL handle = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(target_->dibHandle));
    if (!handle) return 0;
    uint8_t *dib = static_cast<uint8_t *>(GlobalLock(handle));
    if (!dib) return 0;
    BITMAPINFOHEADER header;
    // The header is trusted only as far as the block holds what it describes.
    const uint32_t offset = DibPixelOffset(dib, GlobalSize(handle), &header);
    if (!offset) {
        GlobalUnlock(handle);
        return 0;
    }
    const int bits = header.biBitCount;
    nominalBits_ = static_cast<int16_t>(bits);
    const int32_t w = header.biWidth, h = header.biHeight;
    uint8_t *pixels = dib + offset;
    if (bits == 24 || bits == 32) {
        work_ = BmpAttachPixels(bits == 24 ? BMP_RGB : BMP_CMYK, w, h, 1000000, 1000000, pixels);
        if (!work_) {
            GlobalUnlock(handle);
            return 0;
        }
        // work_ points into the block, so the lock must last until the destructor has finished
        // with it.
        dibLocked_ = 1;
        return 1;
    }
    // The engine counts pixels per kilometre: 11811 per metre becomes 11811000. Missing or
    // negative values become 0.
    const int32_t xRes = header.biXPelsPerMeter > 0 ? header.biXPelsPerMeter * 1000 : 0;
    const int32_t yRes = header.biYPelsPerMeter > 0 ? header.biYPelsPerMeter * 1000 : 0;
    work_ = BmpCreate(bits == 1 ? BMP_GREY : BMP_RGB, w, h, xRes, yRes);
    int ok = work_ != nullptr;
    if (ok) {
        BmpImage *current = nullptr;
        if (bits == 1) current = BmpAttachPixels(BMP_MONO, w, h, xRes, yRes, pixels);
        else if (bits == 8) current = BmpAttachPixels(BMP_GREY, w, h, xRes, yRes, pixels);
        else current = BmpFromDIBSharedBytes(dib, static_cast<uint32_t>(GlobalSize(handle)));
        if (current) {
            // The working bitmap is now a separate copy; WriteBackDib carries it back because its
            // depth differs from nominalBits_.
            ok = BmpConvert(nullptr, work_, 0, 0, current, 0, 0, w, h);
            BmpDestroy(current);
        } else {
            // If the pixels cannot be wrapped, drawing starts on white and the DIB is not refused.
            ok = BmpFillBytes(work_, 255);
        }
        if (!ok) {
            BmpDestroy(work_);
            work_ = nullptr;
        }
    }
    // dibLocked_ stays unset on this route, so the destructor does not unlock a second time.
    GlobalUnlock(handle);
    return ok;
}

// CMYK and grey images are drawn on directly. The other accepted types get a grey or RGB copy, and
// unknown types are refused.
int UdxRasterDriver::LoadCallerImage() {
    BmpImage *image = target_->image;
    if (!image || !image->pixels) return 0;
    nominalBits_ = static_cast<int16_t>(Bits(image));
    uint32_t copyType = 0;
    switch (image->type) {
    case BMP_CMYK:
    case BMP_GREY: work_ = image; return 1;
    case BMP_MONO: copyType = BMP_GREY; break;
    case BMP_RGB:
    case 2:
    case 4:
    case 7:
    case BMP_REQ_STD236:
    case BMP_REQ_STD16:
    case BMP_INDEXED: copyType = BMP_RGB; break;
    default: return 0;
    }
    work_ = BmpCreate(copyType, image->width, image->height, image->xResolution, image->yResolution);
    if (!work_) return 0;
    if (!BmpConvert(nullptr, work_, 0, 0, image, 0, 0, image->width, image->height)) {
        BmpDestroy(work_);
        work_ = nullptr;
        return 0;
    }
    // Needed besides the comparison of depths: an RGB image is copied to RGB, both of 24 bits, and
    // without this flag the drawing would not get back to the caller.
    copied_ = 1;
    return 1;
}

// The result reaches the target record only here, so callers read the record after the driver is
// gone. The engine reference is dropped last because the steps before it still use the engine.
UdxRasterDriver::~UdxRasterDriver() {
    ReleaseTextFont();
    ReleaseTextContext();
    // A driver that never became ready has already cleaned up in Construct and must not touch the
    // target.
    if (ready_) {
        UdxSetCoordLimitMode(savedLimitMode_);
        if (target_->dibMode) {
            // A 24-bit DIB drawn on in place has equal depths and needs no more than the unlock.
            if (target_->createNew || Bits(work_) != nominalBits_) WriteBackDib();
            if (dibLocked_) GlobalUnlock(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(target_->dibHandle)));
            BmpDestroy(work_);
            target_->image = nullptr;
        } else if (Bits(work_) != nominalBits_ || copied_) {
            WriteBack();
        }
        // In the branches without a DIB the bitmap now belongs to the target record, so it is let
        // go without being destroyed.
        work_ = nullptr;
    }
    if (ctx_) BmpDestroyContext(ctx_);
    BmpEngineRelease();
}

void UdxRasterDriver::WriteBack() {
    // A fresh context is used, so the world scale and fill settings of ctx_ play no part; only the
    // dither mode is set.
    BmpContext *ctx = BmpCreateContext();
    if (!ctx) return;
    BmpSetDitherMode(ctx, DitherModeFor(target_->ditherCode));
    BmpImage *finalImage = nullptr;
    if (target_->createNew) {
        const FormatRow *row = FindFormat(target_->pixelFormat);
        finalImage = row ? BmpCreate(row->finalType, work_->width, work_->height, work_->xResolution, work_->yResolution)
                    : nullptr;
    } else {
        finalImage = target_->image;
    }
    // Without a final image the working image stays the result, so nothing drawn is lost.
    if (finalImage && BmpConvert(ctx, finalImage, 0, 0, work_, 0, 0, work_->width, work_->height)) {
        // The record pointed at the working bitmap until now, so it is redirected before that
        // bitmap is destroyed.
        if (target_->createNew) target_->image = finalImage;
        BmpDestroy(work_);
        work_ = finalImage;
    } else if (finalImage && target_->createNew) {
        // Only a bitmap made here is thrown away when the conversion fails; the caller's own image
        // stays.
        BmpDestroy(finalImage);
    }
    BmpDestroyContext(ctx);
}

void UdxRasterDriver::WriteBackDib() {
    BmpContext *ctx = BmpCreateContext();
    if (!ctx) return;
    BmpSetDitherMode(ctx, DitherModeFor(target_->ditherCode));
    HGLOBAL handle = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(target_->dibHandle));
    if (target_->createNew) {
        handle = nominalBits_ ? DibCreate(work_->width, work_->height, static_cast<WORD>(nominalBits_)) : nullptr;
        if (!handle) {
            BmpDestroyContext(ctx);
            return;
        }
        // Stored before the block is locked, so the caller holds the new handle even if a later
        // step fails.
        target_->dibHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(handle));
    }
    uint8_t *dib = static_cast<uint8_t *>(GlobalLock(handle));
    if (!dib) {
        BmpDestroyContext(ctx);
        return;
    }
    BITMAPINFOHEADER *header = reinterpret_cast<BITMAPINFOHEADER *>(dib);
    // Only a new DIB of at most 8 bits needs a colour table written; an existing one keeps its
    // own.
    if (target_->createNew && nominalBits_ <= 8) {
        const int grey = target_->pixelFormat == 2 || target_->pixelFormat == 9;
        int kind = 1;
        if (nominalBits_ == 4) kind = grey ? 0 : 6;
        else if (nominalBits_ == 8) kind = grey ? 3 : 5;
        const int slots = 1 << nominalBits_;
        RGBQUAD *table = reinterpret_cast<RGBQUAD *>(dib + sizeof(BITMAPINFOHEADER));
        std::memset(table, 0, sizeof(RGBQUAD) * slots);
        int size = 16;
        if (kind == 0) {
            // Multiplying by 17 spreads sixteen levels over the whole byte: 5 gives 85 and 15
            // gives 255.
            for (int i = 0; i < 16; ++i) table[i] = {static_cast<BYTE>(i * 17), static_cast<BYTE>(i * 17), static_cast<BYTE>(i * 17), 0};
        } else if (BmpPalette *palette = BmpCreatePalette(kind, 0)) {
            size = BmpGetPaletteCount(palette);
            // The loop stops at the smaller of palette size and table size; slots left over stay
            // black from the memset.
            for (int i = 0; i < size && i < slots; ++i) {
                int r = 0, g = 0, b = 0;
                BmpGetPaletteEntry(palette, &r, &g, &b, i);
                // RGBQUAD stores blue first, hence the reversed order.
                table[i] = {static_cast<BYTE>(b), static_cast<BYTE>(g), static_cast<BYTE>(r), 0};
            }
            BmpDestroyPalette(palette);
        }
        // The pixels start behind the table, so the count must match the room set aside: a palette
        // of 200 entries is entered as 256, while biClrImportant keeps 200. It has to be in place
        // before the DIB is wrapped below.
        header->biClrUsed = size <= 16 ? size : 256;
        header->biClrImportant = size;
    }
    if (BmpImage *wrapper = BmpFromDIBSharedBytes(dib, static_cast<uint32_t>(GlobalSize(handle)))) {
        // A DIB smaller than the drawing is left as it is, so the conversion does not write past
        // its rows.
        if (wrapper->width >= work_->width && wrapper->height >= work_->height)
            BmpConvert(ctx, wrapper, 0, 0, work_, 0, 0, work_->width, work_->height);
        BmpDestroy(wrapper);
    }
    header->biXPelsPerMeter = work_->xResolution / 1000;
    header->biYPelsPerMeter = work_->yResolution / 1000;
    GlobalUnlock(handle);
    BmpDestroyContext(ctx);
}

// Colours become CMYK percentages for a CMYK bitmap and RGB otherwise, grey included. A null
// colour yields a zeroed record.
ClrColor UdxRasterDriver::PixelColour(const ClrColor *color) const {
    ClrColor out = {};
    if (color) ClrConvertInContext(nullptr, &out, work_ && work_->type == BMP_CMYK ? CLR_CMYK_PERCENT : CLR_RGB, color);
    return out;
}

// Top and bottom may come in either order, but left must not exceed right. The comparisons are
// strict, so a rectangle that merely touches the world's edge is not visible.
int UdxRasterDriver::IsRectVisible(const WorldRect *rect) {
    if (!rect) return 0;
    const WorldRect &w = target_->worldRect;
    const int32_t top = rect->top > rect->bottom ? rect->top : rect->bottom;
    const int32_t bottom = rect->top > rect->bottom ? rect->bottom : rect->top;
    const int32_t wTop = w.top > w.bottom ? w.top : w.bottom, wBottom = w.top > w.bottom ? w.bottom : w.top;
    return rect->left < w.right && w.left < rect->right && top > wBottom && wTop > bottom ? 1 : 0;
}

// Works in pixels, so it uses a context of its own without the world scale. It relies on work_
// alone, which lets Construct call it before ready_ is set.
int UdxRasterDriver::FillBackground(int32_t, const ClrColor *color) {
    BmpContext *ctx = BmpCreateContext();
    if (!ctx) return 0;
    const ClrColor c = PixelColour(color);
    BmpFillRect(ctx, work_, 0, 0, work_->width, work_->height, &c);
    BmpDestroyContext(ctx);
    return 0;
}

// Codes not listed answer 0, so a new capability stays off until it is added here.
int UdxRasterDriver::QueryCapability(int code, const void *) {
    switch (code) {
    case 3:
    case 7:
    case 9:
    case 10:
    case 15:
    case 19:
    case 20:
    case UDX_CAP_PIXEL_DASHES: return 1;  // its picture is looked at in its own pixels
    default: return 0;
    }
}

// MulDiv multiplies in 64 bits and rounds to the nearest value. With a world of 0 to 10000 and 100
// pixels, 5000 becomes 50. The extent is right - left without + 1, so the right edge maps to the
// full width.
int UdxRasterDriver::ToDeviceUnits(int count, const POINT *source, POINT *destination) {
    const WorldRect &w = target_->worldRect;
    for (int i = 0; i < count; ++i) {
        destination[i].x = MulDiv(source[i].x - w.left, target_->width, w.right - w.left);
        destination[i].y = MulDiv(source[i].y - w.bottom, target_->height, w.top - w.bottom);
    }
    return 1;
}

// The reverse of ToDeviceUnits with the same extents: pixel 50 of 100 returns to 5000. Both
// directions round, so a round trip can shift a point by part of a pixel.
int UdxRasterDriver::FromDeviceUnits(int count, const POINT *source, POINT *destination) {
    const WorldRect &w = target_->worldRect;
    for (int i = 0; i < count; ++i) {
        destination[i].x = MulDiv(source[i].x, w.right - w.left, target_->width) + w.left;
        destination[i].y = MulDiv(source[i].y, w.top - w.bottom, target_->height) + w.bottom;
    }
    return 1;
}

int UdxRasterDriver::FillPolygon(const POINT *points, int count, const ClrColor *color) {
    if (count == 0) return 0;
    const ClrColor c = PixelColour(color);
    // The context is shared with the line calls, which switch the fill off, so the uniform fill
    // has to be set again on each call.
    BmpSetFillParams(ctx_->fill, BMP_FILL_UNIFORM, 1, 1, &c, nullptr, &c, &c, 0, 0, 0, 0, nullptr, nullptr, 0);
    return BmpFillPolygon(ctx_, work_, reinterpret_cast<const BmpPoint *>(points), count) ? 0 : UDX_ERR_FAILED;
}

int UdxRasterDriver::DrawPolyline(const POINT *points, int count, const ClrColor *color) {
    if (count == 0) return 0;
    const ClrColor c = PixelColour(color);
    // With no fill the engine draws lines, and it takes their colour from the back colour set
    // next.
    ctx_->fill->kind = BMP_FILL_NONE;
    BmpSetBackColor(nullptr, ctx_, &c);
    // The smooth-line flag is the context's anti-aliasing, which would smooth fills as
    // well: it is on only while lines are drawn.
    ctx_->antiAlias = target_->smoothLines ? 1 : 0;
    const int32_t drawn = BmpDrawPolyline(ctx_, work_, reinterpret_cast<const BmpPoint *>(points), count);
    ctx_->antiAlias = 0;
    // Fewer than two points make no line, so drawing nothing counts as an error only from two
    // points up.
    return drawn || count < 2 ? 0 : UDX_ERR_FAILED;
}

// Paints a path into the working bitmap or, for clipping, into a one-bit mask. The path is cut
// into groups that are rendered one by one, and the first failure stops the loop with earlier
// groups already painted.
int UdxRasterDriver::FillPathInto(BmpImage *image, const POINT *points, const uint8_t *nodes, int count,
                                  const ClrColor *color) {
    if (count <= 0) return 0;
    if (!points || !nodes) return UDX_ERR_FAILED;
    // For another bitmap the colour is taken as given, so there it must not be null.
    const ClrColor c = image == work_ ? PixelColour(color) : *color;
    BmpSetFillParams(ctx_->fill, BMP_FILL_UNIFORM, 1, 1, &c, nullptr, &c, &c, 0, 0, 0, 0, nullptr, nullptr, 0);
    uint32_t *words = static_cast<uint32_t *>(BmpAlloc(static_cast<uint32_t>(count) * sizeof(uint32_t)));
    if (!words) return UDX_ERR_FAILED;
    int result = 0;
    int at = 0;
    while (at < count && !result) {
        // A group is a run of nodes with bit 0x02 followed by the run without it. Flags 1 1 0 0 0
        // 1 0 split into groups of five and two. At least one node is used up per pass, so the
        // loop ends.
        const int start = at;
        while (at < count && (nodes[at] & 0x02)) ++at;
        while (at < count && !(nodes[at] & 0x02)) ++at;
        int n = at - start;
        for (int i = 0; i < n; ++i) words[i] = NodeWord(nodes[start + i]);
        while (n > 0 && (words[n - 1] & BMP_NODE_KIND) == 0) --n; // trailing lone starts
        // Nothing but lone starts was left; at has already moved on to the next group.
        if (n == 0) continue;
        const BmpPath path = {n, reinterpret_cast<const BmpPoint *>(points + start), words};
        if (!BmpRenderPath(ctx_, image, &path)) result = UDX_ERR_FAILED;
    }
    BmpFree(words);
    return result;
}

int UdxRasterDriver::FillPath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    return FillPathInto(work_, points, nodes, count, color);
}

// Unlike FillPathInto it hands the whole path over in one piece, and it returns 0 whatever the
// engine reports.
int UdxRasterDriver::StrokePath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    if (count <= 0) return 0;
    if (!points || !nodes) return UDX_ERR_FAILED;
    uint32_t *words = static_cast<uint32_t *>(BmpAlloc(static_cast<uint32_t>(count) * sizeof(uint32_t)));
    if (!words) return UDX_ERR_FAILED;
    for (int i = 0; i < count; ++i) words[i] = NodeWord(nodes[i]);
    const ClrColor c = PixelColour(color);
    ctx_->fill->kind = BMP_FILL_NONE;
    BmpSetBackColor(nullptr, ctx_, &c);
    const BmpPath path = {count, reinterpret_cast<const BmpPoint *>(points), words};
    BmpRenderPath(ctx_, work_, &path);
    BmpFree(words);
    return 0;
}

int UdxRasterDriver::SetClippingRegion(const GduShape *region) {
    // BmpSetRegion gives back the earlier region, which is destroyed here. The new shape therefore
    // replaces the old clip, and a failure further down leaves the bitmap unclipped.
    BmpDestroyRegion(BmpSetRegion(work_, nullptr));
    if (!region) return 0;
    POINT rect[5];
    // A closed start, three lines and a closed end; the fifth point repeats the first.
    static const uint8_t kRectNodes[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
    const POINT *points = nullptr;
    const uint8_t *nodes = nullptr;
    int count = 0;
    if (region->kind == GDU_SHAPE_PATH) {
        points = region->points;
        nodes = region->nodes;
        count = region->count;
    } else if (region->kind == GDU_SHAPE_RECT) {
        // Words 1-4 are y1, x1, y2, x2.
        const int32_t y1 = region->a, x1 = region->b, y2 = region->c, x2 = region->d;
        rect[0] = {x1, y1};
        rect[1] = {x2, y1};
        rect[2] = {x2, y2};
        rect[3] = {x1, y2};
        rect[4] = {x1, y1};
        points = rect;
        nodes = kRectNodes;
        count = 5;
    } else {
        return UDX_ERR_CLIP;
    }
    BmpImage *mono = BmpCreate(BMP_MONO, work_->width, work_->height, work_->xResolution, work_->yResolution);
    if (!mono) return UDX_ERR_CLIP;
    // The mask starts at 0, meaning outside, and the shape is painted in white, so the set bits
    // become the region. It has the size of work_ because the path is rendered with the same
    // scale.
    BmpFillBytes(mono, 0);
    const ClrColor white = {CLR_RGB, 5, 0, {255, 255, 255, 0}};
    BmpRegion *shape = nullptr;
    if (FillPathInto(mono, points, nodes, count, &white) == 0) shape = BmpRegionFromMono(mono);
    BmpDestroy(mono);
    if (!shape) return UDX_ERR_CLIP;
    // The bitmap holds the region from now on, until the next call here or ClearClipping takes it
    // off and destroys it.
    BmpSetRegion(work_, shape);
    return 0;
}

int UdxRasterDriver::ClearClipping() {
    BmpDestroyRegion(BmpSetRegion(work_, nullptr));
    return 0;
}

// ---- Text ----

int UdxRasterDriver::MakeTextContext() {
    // Made once and kept across text groups until the destructor.
    if (textCtx_) return 1;
    const WorldRect &w = target_->worldRect;
    // The screen's DC serves only as a pattern for the memory context and is handed back at once,
    // also when the creation fails.
    HDC screen = GetDC(nullptr);
    CGIContext *reference = screen ? CGIAttachDC(screen) : nullptr;
    textCtx_ = reference ? CGICreateCompatibleDC(reference) : nullptr;
    if (reference) CGIDetachDC(reference);
    if (screen) ReleaseDC(nullptr, screen);
    if (!textCtx_) return 0;
    CGISetMapMode(textCtx_, MM_ANISOTROPIC);
    CGISetWindowOrg(textCtx_, w.left, w.top);
    CGISetWindowExt(textCtx_, w.right - w.left + 1, w.top - w.bottom + 1);
    // The height is negative because world y runs up and GDI rows run down: the world's top edge
    // falls on row 0.
    CGISetViewportExt(textCtx_, work_->width, -work_->height);
    return 1;
}

void UdxRasterDriver::ReleaseTextBitmap() {
    if (!textBitmap_) return;
    // GDI does not delete a bitmap that is still selected into a DC, so the earlier one goes back
    // in first.
    SelectObject(textCtx_->hdc, textPreviousBitmap_);
    DeleteObject(textBitmap_);
    textBitmap_ = nullptr;
    textPreviousBitmap_ = nullptr;
    textBits_ = nullptr;
}

void UdxRasterDriver::ReleaseTextContext() {
    if (!textCtx_) return;
    // The bitmap must leave the context while the context still exists.
    ReleaseTextBitmap();
    CGIDeleteDC(textCtx_);
    textCtx_ = nullptr;
}

void UdxRasterDriver::ReleaseTextFont() {
    if (textFont_) FMReleaseFont(textFont_);
    textFont_ = 0;
}

// Makes the bitmap GDI draws glyphs into, cut to the part of the image the rectangle covers. A
// rectangle outside the image returns 1 without a bitmap; textBits_ is then null and DrawChars
// draws nothing.
int UdxRasterDriver::MakeTextBitmap(const WorldRect *rect) {
    ReleaseTextBitmap();
    // Cleared first, as the offset left by the previous group would shift the corners.
    CGISetViewportOrg(textCtx_, 0, 0);
    POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
    CGILPtoDP(textCtx_, corners, corners, 2);
    // Two pixels round the rectangle, as far as the image reaches.
    const LONG left = std::max<LONG>(0, std::min(corners[0].x, corners[1].x) - 2);
    const LONG top = std::max<LONG>(0, std::min(corners[0].y, corners[1].y) - 2);
    const LONG right = std::min<LONG>(work_->width, std::max(corners[0].x, corners[1].x) + 3);
    const LONG bottom = std::min<LONG>(work_->height, std::max(corners[0].y, corners[1].y) + 3);
    textBox_ = {left, top, right, bottom};
    if (right <= left || bottom <= top) return 1;
    // The system smooths glyphs only in bitmaps of more than 8 bits a pixel, as on the
    // display; a target of few levels (a palette, one bit) takes the system's whole-pixel
    // glyphs from a one-bit bitmap.
    textSmooth_ = nominalBits_ >= 8 && work_->type != BMP_INDEXED && !(target_->createNew && target_->pixelFormat == 3);
    const int bitCount = textSmooth_ ? 32 : 1;
    struct {
        BITMAPINFOHEADER header;
        RGBQUAD colours[2];
    } info = {};
    info.header.biSize = sizeof(BITMAPINFOHEADER);
    info.header.biWidth = right - left;
    // A negative height stores the rows top-down, which LayGlyphs counts on when it turns rows
    // into image rows.
    info.header.biHeight = -(bottom - top);
    info.header.biPlanes = 1;
    info.header.biBitCount = static_cast<WORD>(bitCount);
    // Index 1 is white and index 0 stays black, so bytes of 0xFF mean white at both depths.
    info.colours[1] = {255, 255, 255, 0};
    // Rows are padded to four bytes: 45 pixels take 8 bytes at one bit and 180 at 32.
    textStride_ = ((right - left) * bitCount + 31) / 32 * 4;
    void *bits = nullptr;
    textBitmap_ = CreateDIBSection(textCtx_->hdc, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, &bits,
                                   nullptr, 0);
    if (!textBitmap_ || !bits) {
        if (textBitmap_) DeleteObject(textBitmap_);
        textBitmap_ = nullptr;
        return 0;
    }
    textBits_ = static_cast<uint8_t *>(bits);
    textPreviousBitmap_ = SelectObject(textCtx_->hdc, textBitmap_);
    // Moves the box's top-left pixel to (0, 0) of the bitmap, so glyphs can be drawn in plain
    // world coordinates.
    CGISetViewportOrg(textCtx_, -left, -top);
    PaintTextBitmapWhite();
    return 1;
}

void UdxRasterDriver::PaintTextBitmapWhite() {
    if (!textBits_) return;
    // GDI may still hold batched drawing; it must be finished before the bits are written
    // directly.
    GdiFlush();
    std::memset(textBits_, 0xFF, size_t(textStride_) * (textBox_.bottom - textBox_.top));
}

// Opens a group; SetTextStyle and DrawChars use the matrix and bitmap prepared here. The style is
// copied, but the fill it points to is read later in DrawChars and must stay valid until then.
int UdxRasterDriver::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    if (!MakeTextContext()) return 0;
    textGroupStyle_ = style ? *style : UdxStyle{};
    if (matrix) textMatrix_ = *matrix;
    else MtxIdentity(&textMatrix_);
    // Without a group rectangle the whole image takes the glyphs.
    textRect_ = rect ? *rect : target_->worldRect;
    MakeTextBitmap(&textRect_);
    return 0;
}

// The font and bitmap go, while the context stays for the next group.
int UdxRasterDriver::EndTextGroup() {
    ReleaseTextFont();
    ReleaseTextBitmap();
    return 0;
}

// Needs the context and matrix from BeginTextGroup. The values are kept besides the font because
// DrawChars puts them into its request.
int UdxRasterDriver::SetTextStyle(const UdxStyle *, int32_t face, int32_t styleBits, int32_t size, int32_t rotation) {
    textFace_ = face;
    textStyleBits_ = styleBits;
    textSize_ = size;
    textRotation_ = rotation;
    ReleaseTextFont();
    textFont_ = FMCreateFont(textCtx_, face, static_cast<uint32_t>(styleBits), size, &textMatrix_, rotation, 0);
    return 0;
}

int UdxRasterDriver::DrawChar(uint32_t code, const POINT *point) {
    return DrawCharThroughChars(code, point);
}

// Copies the glyphs from the side bitmap into the image, using darkness as coverage, so the colour
// and the engine's opacity and merge settings apply here and not in GDI.
void UdxRasterDriver::LayGlyphs(const ClrColor *colour) {
    GdiFlush();
    const int32_t w = textBox_.right - textBox_.left, h = textBox_.bottom - textBox_.top;
    for (int32_t j = 0; j < h; ++j) {
        const uint8_t *row = textBits_ + size_t(j) * textStride_;
        // Row 0 of the image is its bottom row.
        const int32_t y = work_->height - 1 - (textBox_.top + j);
        for (int32_t i = 0; i < w; ++i) {
            int cover;
            if (textSmooth_) {
                const uint8_t *p = row + 4 * i;
                // Averages the three channels, so coloured smoothing at glyph edges turns into
                // plain coverage: white gives 0 and black 255.
                cover = 255 - (p[0] + p[1] + p[2]) / 3;
            } else {
                cover = (row[i >> 3] >> (7 - (i & 7))) & 1 ? 0 : 255;
            }
            if (cover <= 0) continue;
            // Coverage scales the opacity: a value of 51 gives a fifth of it.
            BmpPlotPixel(work_, textBox_.left + i, y, colour, ctx_->opacity * cover / 255, ctx_->paintOp,
                         ctx_->mergeMode);
        }
    }
}

// Returns 0 also when it draws nothing. Without a bitmap, as for a group outside the image, it
// stops at the first test.
int UdxRasterDriver::DrawChars(int count, const uint16_t *codes, const POINT *points) {
    if (count < 1 || !codes || !points || !textCtx_ || !textBits_) return 0;
    const FillRecord *fill = textGroupStyle_.fill;
    // Other fills reach the driver only as glyph paths (the complex-object filter asks
    // per fill), so only a uniform colour is painted here.
    if (!fill || fill->type != FILL_UNIFORM) return 0;
    // The glyph routine takes one angle per glyph; here they share the rotation of the style.
    std::vector<int32_t> angles(static_cast<size_t>(count), textRotation_);
    int32_t request[9] = {};
    request[1] = textFace_;
    request[GDU_TEXT_STYLE_SIZE_WORD] = textSize_;
    request[5] = textStyleBits_;
    request[8] = textRotation_;
    GduDrawGlyphsRaster(textCtx_, textFont_, request, codes, count, points, &textMatrix_, angles.data(), 0, 0,
                        static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    const ClrColor colour = PixelColour(&fill->uniform.color);
    LayGlyphs(&colour);
    // Wiped for the next run; otherwise these glyphs would be laid on the image a second time.
    PaintTextBitmapWhite();
    return 0;
}

// ---- Host procedures ----

int UdxRasterDriver::DrawFillTileContent(uint32_t item) { return CallHost(host_.draw, item); }

// ---- Fill tiles ----

UdxFront *UdxRasterDriver::BeginFillTile(const FillRecord *fill) {
    // Only fill types 9 to 11 get a tile. The result is a second raster front in which the tile's
    // picture is drawn; EndFillTile or DiscardFillTile must finish it.
    if (!fill || fill->type < 9 || fill->type > 11) return nullptr;
    const BmpPoint zero = {0, 0}, across = {fill->tiled.tileWidth, 0}, up = {0, fill->tiled.tileHeight};
    BmpPoint p0, p1, p2;
    // The tile's size in pixels is the distance between mapped points, which cancels the origin:
    // at 100 units a pixel a width of 2500 gives 25.
    BmpMapPoint(&p0, ctx_, &zero);
    BmpMapPoint(&p1, ctx_, &across);
    BmpMapPoint(&p2, ctx_, &up);
    // Copying the target passes settings such as resolution and dithering on to the tile. Once the
    // front exists, the record lives until EndFillTile or DiscardFillTile deletes it.
    UdxRasterTarget *record = new (std::nothrow) UdxRasterTarget(*target_);
    if (!record) return nullptr;
    record->dibMode = 0;
    record->createNew = 1;
    record->dibHandle = 0;
    record->image = nullptr;
    record->width = std::abs(p1.x - p0.x);
    record->height = std::abs(p2.y - p0.y);
    record->worldRect = {fill->tiled.pictureRect[0], fill->tiled.pictureRect[1], fill->tiled.pictureRect[2],
                         fill->tiled.pictureRect[3]};
    record->hostCallbacks = host_;
    // Both codes draw in RGB, but 3 ends in 8 bits a pixel where 10 ends in 4.
    if (record->pixelFormat == 10) record->pixelFormat = 3;
    UdxFront *context = UdxCreate(UDX_DEV_RASTER, record);
    if (!context) delete record;
    return context;
}

// Finds the record behind a front. The cast gives null when the last device is not a raster
// driver, and the callers then leave the front alone.
UdxRasterTarget *UdxRasterTargetOf(UdxFront *context) {
    UdxRasterDriver *driver = context ? dynamic_cast<UdxRasterDriver *>(context->FindLastDevice()) : nullptr;
    return driver ? const_cast<UdxRasterTarget *>(driver->Target()) : nullptr;
}

UdxImage *UdxRasterDriver::EndFillTile(UdxFront *context) {
    UdxRasterTarget *record = UdxRasterTargetOf(context);
    if (!record) return nullptr;
    // The order is fixed: the record is fetched while the driver still exists, and its image is
    // read only after the destruction, which performs the final conversion.
    UdxDestroy(context);
    BmpImage *image = record->image;
    delete record;
    // The tile travels as an image handle over the bitmap; ReleaseFillTile frees both.
    UdxImage *handle = UdxCreateImageFromBitmap(image);
    if (!handle) BmpDestroy(image);
    return handle;
}

int UdxRasterDriver::DiscardFillTile(UdxFront *context) {
    UdxRasterTarget *record = UdxRasterTargetOf(context);
    if (!record) return 0;
    UdxDestroy(context);
    // The finished bitmap belongs to the record's holder, so it is destroyed here along with the
    // record.
    BmpDestroy(record->image);
    delete record;
    return 0;
}

int UdxRasterDriver::ReleaseFillTile(UdxImage *image) {
    // The bitmap is fetched while the handle still exists, because releasing the handle does not
    // free it.
    BmpImage *bitmap = UdxGetImageBitmap(image);
    UdxReleaseImage(image);
    BmpDestroy(bitmap);
    return 0;
}

int UdxRasterDriver::PushPathClip(int count, const POINT *points, const uint8_t *nodes, UdxDevice **clip) {
    // Clips to a path for a tile or pattern fill. The filter handed back through clip tells the
    // caller how to undo it: RemoveLastClippingRegion on a filter, ClearClipping when it is null.
    UdxDevice *filter = Owner() ? Owner()->FindClipFilter() : nullptr;
    if (!filter || filter == this) filter = nullptr;
    *clip = filter;
    const GduShape shape = UdxPathShape(count, points, nodes);
    if (filter) return filter->AddClippingRegion(&shape, 1, 1) ? UDX_ERR_FAILED : 0;
    // Without a clip filter in front the path becomes the driver's own region.
    return SetClippingRegion(&shape) ? UDX_ERR_FAILED : 0;
}

// Clips to the path and then stamps the tile over the bounds, cell by cell. Once the clip is set,
// errors go into result and do not return, so that the clip is always taken off again.
int UdxRasterDriver::FillPathWithTile(UdxImage *image, const void *tile, int count, const POINT *points,
                                      const uint8_t *nodes, const WorldRect *bounds, const WorldRect *) {
    BmpImage *bitmap = UdxGetImageBitmap(image);
    if (!bitmap || !tile || !bounds) return UDX_ERR_FAILED;
    UdxDevice *clip = nullptr;
    if (PushPathClip(count, points, nodes, &clip)) return UDX_ERR_FAILED;
    UdxTileDesc desc;
    // The description is copied so that the flag can be cleared without changing the caller's
    // data.
    std::memcpy(&desc, tile, sizeof(desc));
    desc.flags &= static_cast<uint16_t>(~UDX_TILE_SNAP_8);
    int result = 0;
    // Mirrored copies are made when first needed: index 1 is mirrored in x, 2 in y and 3 in both.
    // Index 0 is the caller's bitmap, which is why the cleanup starts at 1.
    BmpImage *flipped[4] = {bitmap, nullptr, nullptr, nullptr};
    if (UdxTileIterator *it = UdxTileIteratorCreate(&desc, this, bounds, 0)) {
        WorldRect q;
        while (!result && UdxTileIteratorNext(it, &q)) {
            BmpPoint lb, rt;
            MapCorners(ctx_, &q, &lb, &rt);
            // Equal corners count as mirrored, but such a cell has no width or height and is
            // passed over below.
            const int mirrorX = lb.x >= rt.x, mirrorY = lb.y >= rt.y;
            const int32_t x = mirrorX ? rt.x : lb.x, y = mirrorY ? rt.y : lb.y;
            const int32_t w = std::abs(rt.x - lb.x), h = std::abs(rt.y - lb.y);
            // Tested before a mirrored copy is made, so cells off the image cost no memory.
            if (!Meets(work_, x, y, w, h)) continue;
            const int which = mirrorX + 2 * mirrorY;
            if (!flipped[which]) {
                flipped[which] = BmpDuplicate(bitmap);
                if (!flipped[which]) {
                    result = UDX_ERR_FAILED;
                    break;
                }
                const int32_t tw = bitmap->width, th = bitmap->height;
                if (mirrorX) BmpBlit(ctx_, flipped[which], 0, 0, tw, th, nullptr, 0, 0, tw, th, BMP_BLIT_FLIP_HORIZONTAL);
                if (mirrorY) BmpBlit(ctx_, flipped[which], 0, 0, tw, th, nullptr, 0, 0, tw, th, BMP_BLIT_FLIP_VERTICAL);
            }
            BmpImage *src = flipped[which];
            // Stretches the tile to the cell's own pixel size, which rounding can vary from cell
            // to cell.
            if (!BmpBlit(ctx_, work_, x, y, w, h, src, 0, 0, src->width, src->height, BMP_BLIT_COPY))
                result = UDX_ERR_FAILED;
        }
        UdxTileIteratorFree(it);
    } else {
        result = UDX_ERR_FAILED;
    }
    for (int i = 1; i < 4; ++i) BmpDestroy(flipped[i]);
    if (clip) clip->RemoveLastClippingRegion();
    else ClearClipping();
    return result;
}

// Paints the whole path in the first colour, then lays the second through a one-bit stencil
// repeated over the bounds under a path clip.
int UdxRasterDriver::FillPathWithPattern(const void *pattern, const void *tile, int count, const POINT *points,
                                         const uint8_t *nodes, const ClrColor *color1, const ClrColor *color2,
                                         const WorldRect *bounds) {
    if (!tile || !bounds) return UDX_ERR_FAILED;
    // The pattern argument carries a 32-bit handle value in a pointer and is not an address to
    // read from.
    const uint32_t handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(pattern));
    BmpImage *bits = UdxImageFromPackedMono(handle);
    if (!bits) return UDX_ERR_FAILED;
    if (FillPath(points, nodes, count, color1)) {
        BmpDestroy(bits);
        return UDX_ERR_FAILED;
    }
    UdxDevice *clip = nullptr;
    if (PushPathClip(count, points, nodes, &clip)) {
        BmpDestroy(bits);
        return UDX_ERR_FAILED;
    }
    UdxTileDesc desc;
    std::memcpy(&desc, tile, sizeof(desc));
    const BmpPoint zero = {0, 0}, corner = {desc.width, desc.height};
    BmpPoint p0, p1;
    BmpMapPoint(&p0, ctx_, &zero);
    BmpMapPoint(&p1, ctx_, &corner);
    // One more than the distance, so a cell that rounds a pixel larger is still covered: at 100
    // units a pixel a tile of 800 gives a stencil 9 wide.
    const int32_t sw = std::abs(p1.x - p0.x) + 1, sh = std::abs(p1.y - p0.y) + 1;
    int result = 0;
    BmpImage *stencil[4] = {BmpCreate(BMP_MONO, sw, sh, 1000000, 1000000), nullptr, nullptr, nullptr};
    // The pattern is scaled once here and then used unscaled, so cells keep the same dots however
    // their edges round.
    if (!stencil[0] || !BmpBlit(ctx_, stencil[0], 0, 0, sw, sh, bits, 0, 0, bits->width, bits->height, BMP_BLIT_COPY))
        result = UDX_ERR_FAILED;
    desc.flags &= static_cast<uint16_t>(~UDX_TILE_SNAP_8);
    const ClrColor c2 = PixelColour(color2);
    UdxTileIterator *it = result ? nullptr : UdxTileIteratorCreate(&desc, this, bounds, 0);
    if (!result && !it) result = UDX_ERR_FAILED;
    WorldRect q;
    while (it && !result && UdxTileIteratorNext(it, &q)) {
        BmpPoint lb, rt;
        MapCorners(ctx_, &q, &lb, &rt);
        // A cell counts as mirrored only when its corners are swapped by two pixels or more, so
        // rounding in tiny cells does not flip the pattern.
        const int mirrorX = lb.x >= rt.x + 2, mirrorY = rt.y <= lb.y - 2;
        const int32_t x = lb.x < rt.x ? lb.x : rt.x, y = lb.y < rt.y ? lb.y : rt.y;
        const int32_t w = std::abs(rt.x - lb.x), h = std::abs(rt.y - lb.y);
        if (!Meets(work_, x, y, w, h)) continue;
        const int which = mirrorX + 2 * mirrorY;
        if (!stencil[which]) {
            stencil[which] = BmpDuplicate(stencil[0]);
            if (!stencil[which]) {
                result = UDX_ERR_FAILED;
                break;
            }
            if (mirrorX) BmpBlit(ctx_, stencil[which], 0, 0, sw, sh, nullptr, 0, 0, sw, sh, BMP_BLIT_FLIP_HORIZONTAL);
            if (mirrorY) BmpBlit(ctx_, stencil[which], 0, 0, sw, sh, nullptr, 0, 0, sw, sh, BMP_BLIT_FLIP_VERTICAL);
        }
        // The stencil is cut to the cell where it is larger. Only its set bits take the second
        // colour; the others keep the first.
        if (!BmpPaintSpans(ctx_, work_, x, y, w < sw ? w : sw, h < sh ? h : sh, stencil[which], 0, 0, &c2, 0))
            result = UDX_ERR_FAILED;
    }
    UdxTileIteratorFree(it);
    if (clip) clip->RemoveLastClippingRegion();
    else ClearClipping();
    // Index 0 was made here too, unlike the borrowed bitmap in FillPathWithTile, so the loop
    // covers the whole array.
    for (BmpImage *s : stencil) BmpDestroy(s);
    BmpDestroy(bits);
    return result;
}

// ---- Making ----

UdxDevice *UdxMakeRasterDriver(UdxFront *owner, void *deviceData) {
    if (!deviceData) return nullptr;
    // A driver whose Construct gave up is still returned, with ready_ unset; null means only
    // missing data or memory.
    return new (std::nothrow) UdxRasterDriver(owner, static_cast<UdxRasterTarget *>(deviceData));
}

// Must have run before a raster front is created, and that includes the fronts BeginFillTile makes
// for tiles.
void UdxRegisterRasterDriver(void) { UdxRegisterDriver(UDX_DEV_RASTER, UdxMakeRasterDriver); }
