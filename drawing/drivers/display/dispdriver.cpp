// The display drivers of device types 1 and 2.
#include "drawing/drivers/display/dispdriver.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/fonts/fonts.h"
#include "drawing/drawing.h"
#include "drawing/drivers/raster/udxraster.h"
#include "graphics/cgi/cgi.h"
#include "drawing/drivers/display/dispimage.h"
#include "base/base.h"

namespace {

enum { FILL_RECORD_BYTES = 1668 };

bool IsComplex(const FillRecord *fill) { return fill && (fill->type == 2 || (fill->type >= 7 && fill->type <= 11)); }

FillRecord *NewFill() {
    FillRecord *fill = static_cast<FillRecord *>(operator new(FILL_RECORD_BYTES, std::nothrow));
    if (fill) std::memset(fill, 0, FILL_RECORD_BYTES);
    return fill;
}

// Tiles of vector, bitmap and texture fills are drawn by the host through this driver.
int DrawTileThroughHost(CGIContext *context, uint32_t tileData, uintptr_t driver) {
    return reinterpret_cast<UdxDisplayDriver *>(driver)->DrawThroughHost(context, tileData);
}

int DeviceTechnology(CGIContext *cgi) {
    const int t = cgi && cgi->hdc ? GetDeviceCaps(cgi->hdc, TECHNOLOGY) : DT_RASDISPLAY;
    return t == 11 ? DT_RASPRINTER : t;
}

}  // namespace

UdxDisplayDriver::UdxDisplayDriver(UdxFront *owner, UdxDeviceOptions *options)
    : UdxHostedDriver(owner), options_(options) {
    options_->clipDevice = nullptr;
    host_ = options_->host;
    InitHostCallbacks(&options_->host);
    defaultFill_ = NewFill();
    if (defaultFill_) {
        defaultFill_->type = 1;
        ClrInitRgbBlack(&defaultFill_->uniform.color);
    }
    MtxIdentity(&textMatrix_);
    savedTileProc_ = options_->tileProc;
    savedTileUser_ = options_->tileUser;
    options_->tileProc = DrawTileThroughHost;
    options_->tileUser = reinterpret_cast<uintptr_t>(this);
    RestoreFillRule();
    savedCoordLimit_ = UdxSetCoordLimitMode(0);
}

UdxDisplayDriver::~UdxDisplayDriver() {
    ReleaseFont();
    // Regions still held go back, newest first, so the context is left as it was found.
    while (clipCount_ > 0) GduPopClipRegion(options_, clipRegions_[--clipCount_]);
    UdxSetCoordLimitMode(savedCoordLimit_);
    options_->tileProc = savedTileProc_;
    options_->tileUser = savedTileUser_;
    if (pointHandle_) MemUnlockFree(&pointHandle_);
    if (countHandle_) MemUnlockFree(&countHandle_);
    operator delete(defaultFill_);
}

int UdxDisplayDriver::EnsureScratchBuffers() {
    if (!points_ && !MemAllocLock(&pointHandle_, &points_, UDX_DISPLAY_POINTS * sizeof(POINT))) return 0;
    if (!counts_ && !MemAllocLock(&countHandle_, &counts_, UDX_DISPLAY_COUNTS * sizeof(int32_t))) return 0;
    return 1;
}

void UdxDisplayDriver::ReleaseFont() {
    if (font_) FMReleaseFont(font_);
    font_ = 0;
}

int UdxDisplayDriver::IsRectVisible(const WorldRect *rect) {
    if (!rect) return 0;
    if (CGIRectVisible(options_->cgi, rect)) return 1;
    WorldRect box;
    CGIGetClipBox(options_->cgi, &box);
    WorldRect r = *rect;
    return WorldRectIntersect(&r, &box) ? 1 : 0;
}

// ---- Text ----

int UdxDisplayDriver::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    textAttributes_ = style ? *style : UdxStyle{};
    if (matrix)
        textMatrix_ = *matrix;
    else
        MtxIdentity(&textMatrix_);
    groupRect_ = rect ? *rect : WorldRect{};
    if (textAttributes_.fill) {
        textFill_ = textAttributes_.fill;
        textOutline_ = nullptr;
        if (IsComplex(textFill_)) {
            groupComplexFill_ = textFill_;
            textFill_ = defaultFill_;
            complexTextGroup_ = 1;
            GduFillRectComplex(options_, &groupRect_, groupComplexFill_, 1);
        }
    } else {
        textFill_ = nullptr;
        textOutline_ = textAttributes_.outline;
    }
    return UDX_OK;
}

int UdxDisplayDriver::SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                   int32_t rotation) {
    const int technology = DeviceTechnology(options_->cgi);
    if (textFill_) {
        const OutlineRecord *o = style ? style->outline : nullptr;
        if ((o && !(o->flags & 1)) || (complexTextGroup_ && technology == DT_RASPRINTER)) options_->textAsPaths = 1;
    }
    textStyle_.face = face;
    textStyle_.style = styleBits;
    textStyle_.size = size;
    textStyle_.rotation = rotation;
    ReleaseFont();
    font_ = FMCreateFont(technology == DT_METAFILE ? nullptr : options_->cgi, face, static_cast<uint32_t>(styleBits),
                         size, &textMatrix_, rotation, fontFlags_);
    return UDX_OK;
}

int UdxDisplayDriver::DrawChar(uint32_t code, const POINT *point) {
    const uint16_t c = static_cast<uint16_t>(code);
    return UdxDisplayDriver::DrawChars(1, &c, point);
}

int UdxDisplayDriver::DrawChars(int count, const uint16_t *codes, const POINT *points) {
    if (count < 1 || !codes || !points) return UDX_OK;
    if (UdxTextTooSmall(this, &textStyle_, &textMatrix_, options_->smallGlyph)) {
        UdxDrawGreekedText(this, font_, &textStyle_, codes, count, points, &textMatrix_, textStyle_.rotation,
                           &textAttributes_);
        return UDX_OK;
    }
    MemHandle handle = 0;
    int32_t *angles = nullptr;
    if (!MemAllocLock(&handle, &angles, static_cast<uint32_t>(count) * 4)) return UDX_OK;
    for (int i = 0; i < count; ++i) angles[i] = textStyle_.rotation;
    GduDrawGlyphs(options_, font_, &textStyle_.word0, codes, count, points, &textMatrix_, angles, textFill_,
                  textOutline_, 0, &groupRect_, nullptr);
    MemUnlockFree(&handle);
    return UDX_OK;
}

int UdxDisplayDriver::EndTextGroup() {
    if (complexTextGroup_) {
        GduFillRectComplex(options_, &groupRect_, groupComplexFill_, 0);
        complexTextGroup_ = 0;
        groupComplexFill_ = nullptr;
    }
    options_->textAsPaths = 0;
    ReleaseFont();
    return UDX_OK;
}

int UdxDisplayDriver::SetTextAttributes(const UdxStyle *style) {
    textAttributes_ = style ? *style : UdxStyle{};
    textFill_ = textAttributes_.fill;
    textOutline_ = textAttributes_.outline;
    return UDX_OK;
}

// ---- Paths ----

int UdxDisplayDriver::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                const WorldRect *bounds, WorldRect *drawn) {
    if (!options_->clipDevice && owner_) {
        UdxInstallGduServices();
        options_->clipDevice = owner_->FindClipFilter();
    }
    const FillRecord *fill = style ? style->fill : nullptr;
    const OutlineRecord *outline = style ? style->outline : nullptr;
    if (complexTextGroup_) {
        fill = defaultFill_;
        outline = nullptr;
    }
    GduDrawPath(options_, count, points, nodes, fill, outline, 0, bounds, drawn);
    return UDX_OK;
}

int UdxDisplayDriver::StrokePath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    if (!EnsureScratchBuffers()) return UDX_ERR_NO_MEMORY;
    // One subpath at a time, curves flattened for the device, into the point buffer.
    for (int start = 0; start < count;) {
        int end = start + 1;
        while (end < count && (nodes[end] & 0xC0) != 0) ++end;
        int n = 0;
        points_[n++] = points[start];
        for (int i = start + 1; i < end && n < UDX_DISPLAY_POINTS - 40;) {
            if ((nodes[i] >> 6) == 3 && i + 2 < end) {
                const POINT segment[4] = {points[i - 1], points[i], points[i + 1], points[i + 2]};
                POINT out[40];
                const int fragments = GduFlattenBezier(this, segment, out, options_->flattenLevel);
                for (int k = 1; k <= fragments; ++k) points_[n++] = out[k];
                i += 3;
            } else {
                points_[n++] = points[i++];
            }
        }
        if (n > 1) DrawPolyline(points_, n, color);
        start = end;
    }
    return UDX_OK;
}

int UdxDisplayDriver::FillPolygon(const POINT *points, int count, const ClrColor *color) {
    CGIContext *cgi = options_->cgi;
    HBRUSH brush = ClrCreateBrush(options_->palette, cgi->hdc, color, options_->brushMode);
    if (!brush) return UDX_ERR_FAILED;
    HGDIOBJ oldBrush = SelectObject(cgi->hdc, brush);
    HGDIOBJ oldPen = SelectObject(cgi->hdc, GetStockObject(NULL_PEN));
    const int ok = CGIPolygon(cgi, points, count);
    SelectObject(cgi->hdc, oldPen);
    SelectObject(cgi->hdc, oldBrush);
    DeleteObject(brush);
    return ok ? UDX_OK : UDX_ERR_FAILED;
}

int UdxDisplayDriver::DrawPolyline(const POINT *points, int count, const ClrColor *color) {
    CGIContext *cgi = options_->cgi;
    const COLORREF ref = ClrToColorRef(options_->palette, color, options_->brushMode == 2);
    HPEN pen = CreatePen(PS_SOLID, 0, ref);
    if (!pen) return UDX_ERR_FAILED;
    HGDIOBJ old = SelectObject(cgi->hdc, pen);
    const int ok = CGIPolyline(cgi, points, count);
    SelectObject(cgi->hdc, old);
    DeleteObject(pen);
    return ok ? UDX_OK : UDX_ERR_FAILED;
}

int UdxDisplayDriver::FillPath(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color) {
    FillRecord *fill = NewFill();
    if (!fill) return UDX_ERR_NO_MEMORY;
    fill->type = 1;
    if (color) fill->uniform.color = *color;
    const int ok = GduDrawFilledPath(options_, count, points, nodes, fill, nullptr);
    operator delete(fill);
    return ok ? UDX_OK : UDX_ERR_FAILED;
}

// ---- Images ----

void UdxDisplayDriver::ImageColors(const UdxStyle *style, FillRecord *colorFill, const FillRecord **fill,
                                   const FillRecord **colors) const {
    *fill = style ? style->fill : nullptr;
    *colors = nullptr;
    if (style && style->outline) {
        std::memset(colorFill, 0, 32);
        colorFill->type = 1;
        colorFill->uniform.color = style->outline->color;
        *colors = colorFill;
    }
}

int UdxDisplayDriver::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                                const AffineMatrix *placement, const WorldRect *bounds, int32_t, int32_t) {
    if (kind < 0 || kind > 5) return UDX_OK;
    FillRecord colorFill;
    const FillRecord *fill = nullptr, *colors = nullptr;
    if (kind <= 2) ImageColors(style, &colorFill, &fill, &colors);
    UdxPlaceImageGdiNoClip(options_, image, imageRect, placement, bounds, 0, fill, colors);
    return UDX_OK;
}

int UdxDisplayDriver::DrawBitmap(const UdxStyle *style, UdxImage *image, int kind, int clipCount,
                                 const POINT *clipPoints, const uint8_t *clipNodes, const WorldRect *imageRect,
                                 const WorldRect *bounds, const AffineMatrix *placement, int32_t) {
    FillRecord colorFill;
    const FillRecord *fill = nullptr, *colors = nullptr;
    if (kind <= 2) ImageColors(style, &colorFill, &fill, &colors);
    UdxPlaceImageGdi(options_, image, imageRect, placement, bounds, 0, fill, colors, nullptr, clipPoints, clipNodes,
                     clipCount, 0);
    return UDX_OK;
}

// ---- Clipping ----

int UdxDisplayDriver::SetClippingRegion(const GduShape *region) {
    if (!EnsureScratchBuffers()) return UDX_ERR_NO_MEMORY;
    // The region table is full: the clip filter clips for the driver from here on.
    if (!region || clipCount_ >= UDX_DISPLAY_CLIP_REGIONS) return UDX_ERR_CLIP;
    uint32_t total = 0;
    int polygons = 0;
    GduFlatSpill spill;
    const POINT *flat = points_;
    const int32_t *counts = counts_;
    if (region->kind == GDU_SHAPE_PATH) {
        if (region->count < 1 || !region->points || !region->nodes) return UDX_OK;
        // A figure closed at its last node is closed at its start too, as the flattening
        // reads it.
        std::vector<uint8_t> nodes(region->nodes, region->nodes + region->count);
        for (int start = 0; start < region->count;) {
            int end = start;
            while (end + 1 < region->count && (nodes[end + 1] & 0xC0) != 0) ++end;
            if (nodes[end] & 0x08) nodes[start] |= 0x08;
            start = end + 1;
        }
        // A region of more figures than the scratch buffers hold keeps all of them.
        if (!GduFlattenPathToPolygons(this, nodes.data(), region->points, region->count, options_->flattenLevel,
                                      points_, counts_, &total, &polygons, nullptr, nullptr, &spill) ||
            polygons < 1)
            return UDX_OK;
        if (spill.used) {
            flat = spill.points.data();
            counts = spill.counts.data();
        }
    } else if (region->kind == GDU_SHAPE_RECT) {
        GduMakeRectPath(region->b, region->a, region->d, region->c, points_, nullptr);
        counts_[0] = 5;
        total = 5;
        polygons = 1;
    } else {
        return UDX_ERR_CLIP;
    }
    const intptr_t made = GduMakeClipRegion(options_, flat, total, polygons, counts);
    if (!made) return UDX_ERR_CLIP;
    clipRegions_[clipCount_++] = made;
    return UDX_OK;
}

int UdxDisplayDriver::ClearClipping() {
    if (clipCount_ > 0) GduPopClipRegion(options_, clipRegions_[--clipCount_]);
    return UDX_OK;
}

int UdxDisplayDriver::QueryCapability(int code, const void *argument) {
    switch (code) {
    case 1: case 2: case 4: case 6: case 13: case 14: case 22:
        return 0;
    case 5: {
        const FillRecord *fill = static_cast<const FillRecord *>(argument);
        if (!fill) return 0;
        if (fill->type == 6) return options_->complexObjects == 0 ? 1 : 0;
        return 1;
    }
    default:
        return 1;
    }
}

// ---- Units and mapping ----

int UdxDisplayDriver::ToDeviceUnits(int count, const POINT *source, POINT *destination) {
    return CGILPtoDP(options_->cgi, source, destination, count);
}

int UdxDisplayDriver::FromDeviceUnits(int count, const POINT *source, POINT *destination) {
    return CGIDPtoLP(options_->cgi, source, destination, count);
}

int UdxDisplayDriver::SnapToDevicePixels(POINT *p, POINT *q) {
    CGIContext *cgi = options_->cgi;
    SIZE w, v;
    CGIGetWindowExt(cgi, &w);
    CGIGetViewportExt(cgi, &v);
    // A mapping without extent has no pixels to snap to.
    if (!w.cx || !w.cy || !v.cx || !v.cy) return 0;
    auto steps = [](double deviceExt, double windowExt, int32_t d, int32_t *logical) {
        const double product = deviceExt / windowExt * d;
        int32_t n = static_cast<int32_t>(product);
        if (n == 0 && product != 0) n = product > 0 ? 1 : -1;
        *logical = static_cast<int32_t>(windowExt / deviceExt * n);
    };
    int32_t lx = 0, ly = 0;
    steps(v.cy, w.cy, q->y - p->y, &ly);
    steps(v.cx, w.cx, q->x - p->x, &lx);
    POINT device;
    CGILPtoDP(cgi, p, &device, 1);
    CGIDPtoLP(cgi, &device, p, 1);
    *q = {p->x + lx, p->y + ly};
    return 1;
}

int UdxDisplayDriver::GetFountainSteps() { return options_->fountainSteps; }

int UdxDisplayDriver::SetFillRule(int rule) {
    if (rule == 0) SetPolyFillMode(options_->cgi->hdc, ALTERNATE);
    if (rule == 1) SetPolyFillMode(options_->cgi->hdc, WINDING);
    return 1;
}

int UdxDisplayDriver::RestoreFillRule() {
    if (options_->cgi && options_->cgi->hdc)
        SetPolyFillMode(options_->cgi->hdc, options_->polyFillMode == WINDING ? WINDING : ALTERNATE);
    return 1;
}

int UdxDisplayDriver::DrawThroughHost(CGIContext *output, uint32_t item) {
    if (!host_.draw) return 0;
    UdxDeviceOptions *copy = new (std::nothrow) UdxDeviceOptions(*options_);
    if (!copy) return 0;
    copy->host = host_;
    copy->cgi = output;
    UdxFront *context = UdxCreate(UDX_DEV_DISPLAY, copy);
    int result = 0;
    if (context) {
        if (owner_) owner_->CopyIntoContext(context);
        result = host_.draw(context, item, host_.userData);
        UdxDestroy(context);
    }
    delete copy;
    return result;
}

int UdxDisplayDriver::SetDeviceMapping(const UdxMapping *m) {
    UdxSetContextMapping(options_->cgi, m);
    return 1;
}

int UdxDisplayDriver::GetDeviceMapping(UdxMapping *m) {
    UdxGetContextMapping(options_->cgi, m);
    return 1;
}

int UdxDisplayDriver::SetColorTransform(ClrChain *) { return GduNoOp(0); }

// ---- The metafile-context driver ----

int UdxMetafileDcDriver::QueryCapability(int code, const void *argument) {
    if (code == UDX_CAP_TEXT_MATRIX) {
        if (options_->textAsPaths) return 0;
        if (!argument) return 1;
        const AffineMatrix *m = static_cast<const AffineMatrix *>(argument);
        return std::fabs(std::fabs(m->a) - std::fabs(m->d)) <= 0.001 &&
                       std::fabs(std::fabs(m->b) - std::fabs(m->c)) <= 0.001
                   ? 1
                   : 0;
    }
    // Two-colour patterns come as pattern brushes (FillPathWithPattern); PostScript fills
    // as the paths their procedure draws inside the clip, as on the display.
    if (code == UDX_CAP_POSTSCRIPT_FILLS) {
        const FillRecord *fill = static_cast<const FillRecord *>(argument);
        return fill && (fill->type == FILL_MONOBITMAP1 || fill->type == FILL_MONOBITMAP2 ||
                        fill->type == FILL_POSTSCRIPT)
                   ? 1
                   : 0;
    }
    // Full-colour tiles and textures are drawn as the display draws them and recorded as
    // a pattern brush (GduFillPathSimplified).
    if (code == UDX_CAP_COMPLEX_FILLS) {
        const FillRecord *fill = static_cast<const FillRecord *>(argument);
        return fill && (fill->type == FILL_COLORBITMAP || fill->type == FILL_VECTOR || fill->type == FILL_TEXTURE)
                   ? 1
                   : 0;
    }
    // Its pictures (the container's, the printed page, the preview's) show the layout as
    // made on the screen: a hairline dashes in the screen's pixel, not in its own.
    if (code == UDX_CAP_PIXEL_DASHES) return 0;
    // Images of every pixel type, masked or clipped to a path, are placed here (one-bit
    // tiles for the masks), so that the image's own colour chain comes along.
    return code == 10 || code == 15 || code == UDX_CAP_IMAGE_CLIP || code == UDX_CAP_MASKED_IMAGES ||
                   code == UDX_CAP_IMAGE_TYPES
               ? 1
               : 0;
}

namespace {

// The GDI font the font manager picks, made on a memory context with the metafile
// context's mapping: a metafile context cannot be asked which font it holds. It keeps the
// font manager's quality, which leaves smoothing to the system as on the display, so
// that the played picture's glyphs are smoothed where the display's are.
HFONT MetafileFont(CGIContext *cgi, int32_t face, uint32_t style, int height, int32_t rotation) {
    HDC screen = GetDC(nullptr);
    HDC memory = screen ? CreateCompatibleDC(screen) : nullptr;
    if (screen) ReleaseDC(nullptr, screen);
    CGIContext *measure = memory ? CGIAttachDC(memory) : nullptr;
    HFONT made = nullptr;
    if (measure) {
        CGIFollowMapping(measure, cgi, 0, 0);
        if (HFONT font = FMCreateGdiFont(measure, face, style, height, rotation)) {
            LOGFONTA lf = {};
            if (GetObjectA(font, sizeof lf, &lf)) made = CreateFontIndirectA(&lf);
            SelectObject(memory, GetStockObject(SYSTEM_FONT));
            DeleteObject(font);
        }
        CGIDetachDC(measure);
    }
    if (memory) DeleteDC(memory);
    return made;
}

}  // namespace

int UdxMetafileDcDriver::DrawChar(uint32_t code, const POINT *point) {
    CGIContext *cgi = options_->cgi;
    const int32_t rotation = MtxGetRotation(&textMatrix_) + textStyle_.rotation;
    POINT at = *point;
    MtxTransformPoints(&at, &textMatrix_, 1);
    float sx = 1, sy = 1;
    MtxGetScale(&textMatrix_, &sx, &sy);
    const int height = static_cast<int>(std::floor(textStyle_.size * std::fabs(sy) + 0.5));
    HFONT font = MetafileFont(cgi, textStyle_.face, static_cast<uint32_t>(textStyle_.style), height, rotation);
    if (!font) return UDX_ERR_FAILED;
    ClrColor black;
    ClrInitRgbBlack(&black);
    const ClrColor *color =
        textAttributes_.fill && textAttributes_.fill->type == 1 ? &textAttributes_.fill->uniform.color : &black;
    HGDIOBJ old = SelectObject(cgi->hdc, font);
    SetTextColor(cgi->hdc, ClrToRgbColorRef(color, 0));
    SetTextAlign(cgi->hdc, TA_BASELINE);
    SetBkMode(cgi->hdc, TRANSPARENT);
    const char c = static_cast<char>(code);
    CGITextOut(cgi, at.x, at.y, &c, 1);
    SelectObject(cgi->hdc, old ? old : GetStockObject(SYSTEM_FONT));
    DeleteObject(font);
    return UDX_OK;
}

int UdxMetafileDcDriver::DrawChars(int count, const uint16_t *codes, const POINT *points) {
    for (int i = 0; i < count; ++i)
        if (int r = DrawChar(codes[i], &points[i])) return r;
    return UDX_OK;
}

namespace {

int FloorDiv(int64_t a, int64_t b) { return static_cast<int>(a >= 0 ? a / b : -((-a + b - 1) / b)); }
int FloorMod(int64_t a, int64_t b) { return static_cast<int>(a - FloorDiv(a, b) * b); }
int64_t Gcd(int64_t a, int64_t b) { return b ? Gcd(b, a % b) : a; }

// A two-colour pattern tile laid out in device pixels as the display lays it: from the
// reference rectangle's top left corner, moved by the first tile's offsets, rows (or
// columns) staggered. `Bit` answers for a device pixel whether it takes the background.
struct DevicePattern {
    const uint8_t *rows = nullptr;  // the pattern, top row first, rows padded to 16 bits
    int32_t pw = 0, ph = 0, rowBytes = 0;
    int32_t w = 1, h = 1;  // the tile in device pixels
    bool mirrorX = false, mirrorY = false, columns = false;
    int64_t ox = 0, oy = 0, shift = 0;

    bool Bit(int64_t x, int64_t y) const {
        int64_t u, v;
        if (columns) {
            const int a = FloorDiv(x - ox, w);
            u = FloorMod(x - ox, w);
            v = FloorMod(y - oy - FloorMod(a * shift, h), h);
        } else {
            const int a = FloorDiv(y - oy, h);
            v = FloorMod(y - oy, h);
            u = FloorMod(x - ox - FloorMod(a * shift, w), w);
        }
        if (mirrorX) u = w - 1 - u;
        if (mirrorY) v = h - 1 - v;
        const int64_t i = u * pw / w, j = v * ph / h;
        return (rows[j * rowBytes + (i >> 3)] >> (7 - (i & 7))) & 1;
    }
};

// The points (the context's units) on its device, and the box of device pixels they cover.
RECT DeviceBox(CGIContext *cgi, const POINT *points, uint32_t total, std::vector<POINT> *device) {
    device->assign(points, points + total);
    CGILPtoDP(cgi, device->data(), device->data(), static_cast<int>(total));
    RECT box = {(*device)[0].x, (*device)[0].y, (*device)[0].x + 1, (*device)[0].y + 1};
    for (const POINT &p : *device) {
        box.left = std::min(box.left, p.x), box.top = std::min(box.top, p.y);
        box.right = std::max<LONG>(box.right, p.x + 1), box.bottom = std::max<LONG>(box.bottom, p.y + 1);
    }
    return box;
}

// Fills the polygons (the context's units) with the pattern as one one-bit picture over
// their box, anchored where the brush would be, clipped to them. The picture's pixels are
// the context's device units, which are the DC's logical units.
int PatternPictureInPath(CGIContext *cgi, const DevicePattern &d, COLORREF fore, COLORREF back,
                         const POINT *points, const std::vector<INT> &counts, uint32_t total) {
    std::vector<POINT> device;
    RECT box = DeviceBox(cgi, points, total, &device);
    HDC hdc = cgi->hdc;
    RECT clip;
    if (GetClipBox(hdc, &clip) == NULLREGION) return UDX_OK;
    InflateRect(&clip, 1, 1);
    if (!IntersectRect(&box, &box, &clip)) return UDX_OK;
    const int32_t w = box.right - box.left, h = box.bottom - box.top;
    if (int64_t(w) * h > (int64_t(1) << 26)) return UDX_ERR_NO_MEMORY;
    const int32_t stride = ((w + 31) / 32) * 4;
    std::vector<uint8_t> block(sizeof(BITMAPINFOHEADER) + 2 * sizeof(RGBQUAD) + size_t(stride) * h);
    BITMAPINFO *info = reinterpret_cast<BITMAPINFO *>(block.data());
    info->bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info->bmiHeader.biWidth = w;
    info->bmiHeader.biHeight = h;
    info->bmiHeader.biPlanes = 1;
    info->bmiHeader.biBitCount = 1;
    RGBQUAD *table = reinterpret_cast<RGBQUAD *>(block.data() + sizeof(BITMAPINFOHEADER));
    table[0] = {GetBValue(fore), GetGValue(fore), GetRValue(fore), 0};
    table[1] = {GetBValue(back), GetGValue(back), GetRValue(back), 0};
    uint8_t *bits = reinterpret_cast<uint8_t *>(table + 2);
    for (int32_t y = 0; y < h; ++y) {
        uint8_t *row = bits + static_cast<intptr_t>(h - 1 - y) * stride;
        for (int32_t x = 0; x < w; ++x)
            if (d.Bit(box.left + x, box.top + y)) row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
    }
    // The clip region is made on the device.
    LPtoDP(hdc, device.data(), static_cast<int>(total));
    int result = UDX_ERR_FAILED;
    const int saved = SaveDC(hdc);
    // Shrunk onto a screen (the preview's page) the picture keeps its colours' shares; a
    // DC's default stretch keeps every black pixel and the foreground would spread.
    SetStretchBltMode(hdc, COLORONCOLOR);
    HRGN path = CreatePolyPolygonRgn(device.data(), counts.data(), static_cast<int>(counts.size()),
                                     GetPolyFillMode(hdc));
    if (path && ExtSelectClipRgn(hdc, path, RGN_AND) != ERROR) {
        if (StretchDIBits(hdc, box.left, box.top, w, h, 0, 0, w, h, bits, info, DIB_RGB_COLORS, SRCCOPY) != 0)
            result = UDX_OK;
    }
    if (path) DeleteObject(path);
    RestoreDC(hdc, saved);
    return result;
}

// Whether the DC's own mapping takes its units to pixels of another size.
bool DcMappingScales(HDC hdc) {
    POINT p[2] = {{0, 0}, {1024, 1024}};
    if (!LPtoDP(hdc, p, 2)) return false;
    return std::abs(p[1].x - p[0].x) != 1024 || std::abs(p[1].y - p[0].y) != 1024;
}

// The pattern's foreground over the box (device units) as rectangles in the context's
// units, five points each: runs of clear bits along a row, a run kept growing down while
// the rows below repeat it.
void PatternForegroundRects(CGIContext *cgi, const DevicePattern &d, const RECT &box, std::vector<POINT> *points,
                            std::vector<uint8_t> *nodes, size_t limit) {
    std::vector<std::pair<int32_t, int32_t>> open, row;
    int32_t openTop = box.top;
    auto close = [&](int32_t bottom) {
        for (const auto &run : open) {
            POINT c[2] = {{run.first, openTop}, {run.second, bottom}};
            CGIDPtoLP(cgi, c, c, 2);
            const POINT r[5] = {{c[0].x, c[0].y}, {c[1].x, c[0].y}, {c[1].x, c[1].y}, {c[0].x, c[1].y}, {c[0].x, c[0].y}};
            points->insert(points->end(), r, r + 5);
            const uint8_t n[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
            nodes->insert(nodes->end(), n, n + 5);
        }
    };
    for (int32_t y = box.top; y <= box.bottom && points->size() <= limit; ++y) {
        row.clear();
        if (y < box.bottom)
            for (int32_t x = box.left; x < box.right;) {
                if (d.Bit(x, y)) {
                    ++x;
                    continue;
                }
                const int32_t start = x;
                while (x < box.right && !d.Bit(x, y)) ++x;
                row.emplace_back(start, x);
            }
        if (row != open || y == box.bottom) {
            close(y);
            open = row;
            openTop = y;
        }
    }
}

// A metafile keeps a brush's pixels as the player's at whatever size it plays the
// picture: there the pattern is drawn as shapes, which scale with it. The path in the
// background colour, then the foreground's rectangles over its box cut to the path by the
// clip filter. UDX_ERR_FAILED, nothing drawn, when the shapes would be too many.
int PatternAsShapes(UdxDevice *clip, UdxDevice *driver, CGIContext *cgi, const DevicePattern &d, int count,
                    const POINT *points, const uint8_t *nodes, const ClrColor *color1, const ClrColor *color2,
                    const WorldRect *bounds, const POINT *flat, uint32_t total) {
    std::vector<POINT> device;
    const RECT box = DeviceBox(cgi, flat, total, &device);
    constexpr size_t kMostPoints = 5 * 20000;
    std::vector<POINT> rects;
    std::vector<uint8_t> rectNodes;
    PatternForegroundRects(cgi, d, box, &rects, &rectNodes, kMostPoints);
    if (rects.size() > kMostPoints) return UDX_ERR_FAILED;
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_UNIFORM;
    fill.uniform.color = *color2;
    const UdxStyle style = {&fill, nullptr, nullptr, nullptr, nullptr};
    const GduShape shape = UdxPathShape(count, points, nodes);
    if (clip->AddClippingRegion(&shape, 1, 1) != UDX_OK) return UDX_ERR_FAILED;
    int result = driver->PolyCurve(&style, count, points, nodes, bounds, nullptr);
    if (result != UDX_OK || rects.empty()) {
        clip->RemoveLastClippingRegion();
        return result;
    }
    fill.uniform.color = *color1;
    WorldRect covered = bounds ? *bounds : WorldRect{rects[0].x, rects[0].y, rects[0].x, rects[0].y};
    const bool yUp = !bounds || bounds->top >= bounds->bottom;
    for (const POINT &p : rects) {
        const int32_t x = p.x, y = p.y;
        covered.left = std::min(covered.left, x), covered.right = std::max(covered.right, x);
        if (yUp)
            covered.top = std::max(covered.top, y), covered.bottom = std::min(covered.bottom, y);
        else
            covered.top = std::min(covered.top, y), covered.bottom = std::max(covered.bottom, y);
    }
    result = clip->PolyCurve(&style, static_cast<int>(rects.size()), rects.data(), rectNodes.data(), &covered, nullptr);
    clip->RemoveLastClippingRegion();
    return result;
}

}  // namespace

int UdxMetafileDcDriver::FillPathWithPattern(const void *pattern, const void *tile, int count, const POINT *points,
                                             const uint8_t *nodes, const ClrColor *color1, const ClrColor *color2,
                                             const WorldRect *bounds) {
    if (!tile || !bounds || !color1 || !color2 || count < 1 || !points || !nodes) return UDX_ERR_FAILED;
    if (!EnsureScratchBuffers()) return UDX_ERR_NO_MEMORY;
    UdxTileDesc t;
    std::memcpy(&t, tile, sizeof t);
    CGIContext *cgi = options_->cgi;
    DevicePattern d;
    POINT v[2] = {{0, 0}, {t.width, t.height}};
    CGILPtoDP(cgi, v, v, 2);
    const int64_t dx = int64_t(v[1].x) - v[0].x, dy = int64_t(v[1].y) - v[0].y;
    d.w = static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(std::llabs(dx), 4096)));
    d.h = static_cast<int32_t>(std::max<int64_t>(1, std::min<int64_t>(std::llabs(dy), 4096)));
    // The display lays its tiles in these directions, and the device mirrors what an
    // axis turned round shows.
    const int dirX = (dx >= 0) == (t.width >= 0) ? 1 : -1, dirY = (dy <= 0) == (t.height >= 0) ? 1 : -1;
    d.mirrorX = dx < 0;
    d.mirrorY = dy > 0;
    POINT corner = {bounds->left, bounds->top};
    CGILPtoDP(cgi, &corner, &corner, 1);
    d.columns = (t.flags & 1) != 0;
    d.ox = corner.x;
    d.oy = corner.y;
    if (t.xOffset != 0 && t.xOffset != 100) d.ox += dirX * (int64_t(d.w) * t.xOffset / 100);
    if (t.yOffset != 0 && t.yOffset != 100) d.oy += dirY * (int64_t(d.h) * t.yOffset / 100);
    if (t.stagger != 0 && t.stagger != 100)
        d.shift = d.columns ? dirY * (int64_t(d.h) * t.stagger / 100) : dirX * (int64_t(d.w) * t.stagger / 100);
    // The brush repeats where the staggered rows (or columns) come round again.
    const int64_t across = d.columns ? d.h : d.w;
    const int64_t step = FloorMod(d.shift, across);
    int64_t period = step ? across / Gcd(across, step) : 1;
    if (int64_t(d.w) * d.h * period > (1 << 22)) period = 1;
    const int32_t bw = d.columns ? static_cast<int32_t>(d.w * period) : d.w;
    const int32_t bh = d.columns ? d.h : static_cast<int32_t>(d.h * period);

    const MemHandle handle = static_cast<MemHandle>(reinterpret_cast<uintptr_t>(pattern));
    const uint8_t *block = static_cast<const uint8_t *>(MemLock(handle, 0));
    if (!block) return UDX_ERR_FAILED;
    const uint32_t size = MemGetSize(handle);
    BITMAPINFOHEADER header = {};
    if (size >= 48) std::memcpy(&header, block, sizeof header);
    d.pw = header.biWidth, d.ph = header.biHeight;
    d.rowBytes = static_cast<int32_t>(DibMonoRowBytes(d.pw));
    const bool sound = size >= 48 && header.biBitCount == 1 && d.pw >= 1 && d.pw <= 256 && d.ph >= 1 &&
                       d.ph <= 256 && 48 + int64_t(d.rowBytes) * d.ph <= size;
    d.rows = block + 48;
    // The brush: a one-bit DIB (foreground for 0, background for 1) anchored at the
    // device origin, which a Windows metafile records as a pattern brush of its own.
    HGLOBAL dib = sound ? UdxAllocDib(bw, bh, 1, nullptr, 0) : nullptr;
    if (dib) {
        BITMAPINFOHEADER *h = static_cast<BITMAPINFOHEADER *>(GlobalLock(dib));
        RGBQUAD *table = reinterpret_cast<RGBQUAD *>(h + 1);
        const COLORREF fore = ClrToRgbColorRef(color1, 0), back = ClrToRgbColorRef(color2, 0);
        table[0] = {GetBValue(fore), GetGValue(fore), GetRValue(fore), 0};
        table[1] = {GetBValue(back), GetGValue(back), GetRValue(back), 0};
        uint8_t *bits = UdxDibBits(h);
        const int32_t stride = ((bw + 31) / 32) * 4;
        for (int32_t y = 0; y < bh; ++y) {
            uint8_t *row = bits + static_cast<intptr_t>(bh - 1 - y) * stride;
            for (int32_t x = 0; x < bw; ++x)
                if (d.Bit(x, y)) row[x >> 3] = static_cast<uint8_t>(row[x >> 3] | (0x80 >> (x & 7)));
        }
        GlobalUnlock(dib);
    }
    if (!dib) {
        MemUnlock(handle);
        return sound ? UDX_ERR_NO_MEMORY : UDX_ERR_FAILED;
    }
    uint32_t total = 0;
    int polygons = 0;
    // A path of more figures than the scratch buffers hold keeps all of them.
    GduFlatSpill spill;
    if (!GduFlattenPathToPolygons(this, nodes, points, count, options_->flattenLevel, points_, counts_, &total,
                                  &polygons, nullptr, nullptr, &spill) ||
        polygons < 1) {
        MemUnlock(handle);
        GlobalFree(dib);
        return UDX_OK;
    }
    const POINT *flat = spill.used ? spill.points.data() : points_;
    const int32_t *flatCounts = spill.used ? spill.counts.data() : counts_;
    std::vector<INT> counts(flatCounts, flatCounts + polygons);
    const DWORD kind = GetObjectType(cgi->hdc);
    UdxDevice *before = (kind == OBJ_METADC || kind == OBJ_ENHMETADC) ? FindPredecessor() : nullptr;
    if (before) {
        // A clip filter of its own, directly in front of this driver for the pattern's
        // shapes: the metafile context keeps no clip of its own.
        UdxFilterArgs args = {};
        UdxDevice *clip = UdxMakeFilter(UDX_FILTER_CLIP, owner_, this, &args);
        int result = UDX_ERR_FAILED;
        if (clip) {
            before->InsertAfter(clip);
            result = PatternAsShapes(clip, this, cgi, d, count, points, nodes, color1, color2, bounds, flat, total);
            delete before->RemoveNext();
        }
        if (result != UDX_ERR_FAILED) {
            MemUnlock(handle);
            GlobalFree(dib);
            return result;
        }
    }
    // A printer's driver may take no pattern brush but its own 8 by 8 (Wine's PostScript
    // driver writes a larger one past its buffer and draws it in the text colours): there
    // the pattern is laid as one picture over the path's box, clipped to the path. So it
    // is too where the DC maps its units to pixels of another size (the print preview's
    // page on the screen or in a bitmap): a brush keeps the device's pixels, the picture
    // scales.
    if ((kind == OBJ_DC && GetDeviceCaps(cgi->hdc, TECHNOLOGY) == DT_RASPRINTER) ||
        ((kind == OBJ_DC || kind == OBJ_MEMDC) && DcMappingScales(cgi->hdc))) {
        SetPolyFillMode(cgi->hdc, options_->polyFillMode == WINDING ? WINDING : ALTERNATE);
        const COLORREF fore = ClrToRgbColorRef(color1, 0), back = ClrToRgbColorRef(color2, 0);
        const int result = PatternPictureInPath(cgi, d, fore, back, flat, counts, total);
        MemUnlock(handle);
        GlobalFree(dib);
        return result;
    }
    MemUnlock(handle);
    HBRUSH brush = CreateDIBPatternBrush(dib, DIB_RGB_COLORS);
    GlobalFree(dib);
    if (!brush) return UDX_ERR_FAILED;
    int result = UDX_OK;
    {
        HGDIOBJ oldBrush = SelectObject(cgi->hdc, brush);
        HGDIOBJ oldPen = SelectObject(cgi->hdc, GetStockObject(NULL_PEN));
        SetPolyFillMode(cgi->hdc, options_->polyFillMode == WINDING ? WINDING : ALTERNATE);
        if (!CGIPolyPolygon(cgi, flat, counts.data(), polygons)) result = UDX_ERR_FAILED;
        SelectObject(cgi->hdc, oldPen);
        SelectObject(cgi->hdc, oldBrush);
    }
    DeleteObject(brush);
    return result;
}

// ---- Tiled fills in a metafile ----

namespace {

// The most pixels a tiled fill's picture in a metafile takes; a larger box is made at a
// lower resolution.
constexpr int64_t kMostFillPicturePixels = int64_t(1) << 22;

bool IsMetafileContext(HDC hdc) {
    const DWORD kind = GetObjectType(hdc);
    return kind == OBJ_METADC || kind == OBJ_ENHMETADC;
}

}  // namespace

// A metafile keeps a pattern brush's pixels as the player's, whatever size it plays the
// picture at, while the fill's tiles are laid in this context's units: in a metafile a
// full-colour, vector or texture fill is made by the raster driver as a picture over the
// path's box and placed as an image cut to the path, which scales with the rest of the
// picture.
int UdxMetafileDcDriver::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                   const WorldRect *bounds, WorldRect *drawn) {
    const FillRecord *fill = style ? style->fill : nullptr;
    if (!fill || fill->type < FILL_COLORBITMAP || fill->type > FILL_TEXTURE || complexTextGroup_ || count < 2 ||
        !points || !nodes || !IsMetafileContext(options_->cgi->hdc))
        return UdxDisplayDriver::PolyCurve(style, count, points, nodes, bounds, drawn);
    const OutlineRecord *outline = style->outline;
    const bool behind = outline && (outline->flags & OUTLINE_BEHIND_FILL);
    const UdxStyle pen = {nullptr, outline, nullptr, nullptr, nullptr};
    if (behind) UdxDisplayDriver::PolyCurve(&pen, count, points, nodes, bounds, drawn);
    if (!FillAsPicture(fill, count, points, nodes, bounds)) {
        const UdxStyle only = {fill, nullptr, nullptr, nullptr, nullptr};
        UdxDisplayDriver::PolyCurve(&only, count, points, nodes, bounds, drawn);
    }
    if (outline && !behind) UdxDisplayDriver::PolyCurve(&pen, count, points, nodes, bounds, drawn);
    return UDX_OK;
}

bool UdxMetafileDcDriver::FillAsPicture(const FillRecord *fill, int count, const POINT *points,
                                        const uint8_t *nodes, const WorldRect *reference) {
    WorldRect box;
    GduGetPointsBounds(points, count, &box);
    if (box.right <= box.left || box.top <= box.bottom) return false;
    POINT corners[2] = {{box.left, box.top}, {box.right, box.bottom}};
    CGILPtoDP(options_->cgi, corners, corners, 2);
    // Twice the context's device pixels over the box: the raster driver's fills take in
    // the pixels of their edges, which at this resolution are half a device pixel, and
    // the placement samples the picture at the device pixels' centres.
    int64_t w = 2 * std::max<int64_t>(1, std::llabs(int64_t(corners[1].x) - corners[0].x));
    int64_t h = 2 * std::max<int64_t>(1, std::llabs(int64_t(corners[1].y) - corners[0].y));
    while (w * h > kMostFillPicturePixels) w = (w + 1) / 2, h = (h + 1) / 2;
    UdxFront *work = UdxCreateWorkContext(4, static_cast<int32_t>(w), static_cast<int32_t>(h), &box,
                                          GetFountainSteps(), this);
    if (!work) return false;
    // The tiles take the colour transforms this context has.
    int result = owner_ ? owner_->CopyIntoContext(work) : 0;
    const UdxStyle only = {fill, nullptr, nullptr, nullptr, nullptr};
    if (result == 0) result = UdxPolyCurve(work, &only, count, points, nodes, reference ? reference : &box, nullptr);
    BmpImage *bitmap = UdxEndWorkContext(work);
    UdxImage *image = result == 0 && bitmap ? UdxCreateImageFromBitmap(bitmap) : nullptr;
    if (image) {
        UdxPlaceImageGdi(options_, image, &box, nullptr, &box, 0, nullptr, nullptr, nullptr, points, nodes, count, 0);
        UdxReleaseImage(image);
    }
    BmpDestroy(bitmap);
    return image != nullptr;
}

int UdxMetafileDcDriver::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                                   const AffineMatrix *placement, const WorldRect *bounds, int32_t, int32_t) {
    if (kind < 0 || kind > 5 || !imageRect) return UDX_OK;
    FillRecord colorFill;
    const FillRecord *fill = nullptr, *colors = nullptr;
    if (kind <= 2) ImageColors(style, &colorFill, &fill, &colors);
    return UdxPlaceImageMetafile(options_, image, kind, imageRect, placement, bounds, fill, colors);
}

// ---- Making ----

UdxDevice *UdxMakeDisplayDriver(UdxFront *owner, void *deviceData) {
    UdxDeviceOptions *options = static_cast<UdxDeviceOptions *>(deviceData);
    if (!options || !options->cgi) return nullptr;
    return new (std::nothrow) UdxDisplayDriver(owner, options);
}

UdxDevice *UdxMakeMetafileDcDriver(UdxFront *owner, void *deviceData) {
    UdxDeviceOptions *options = static_cast<UdxDeviceOptions *>(deviceData);
    if (!options || !options->cgi) return nullptr;
    return new (std::nothrow) UdxMetafileDcDriver(owner, options);
}

namespace {
bool g_startedDisplay = false, g_startedMetafile = false, g_startedClip = false;

// Registers the maker unless another one is there; true when it went in.
bool RegisterIfFree(int type, UdxDriverMaker maker) {
    UdxDriverMaker previous = UdxRegisterDriver(type, maker);
    if (previous) UdxRegisterDriver(type, previous);
    return previous == nullptr;
}
// Takes the maker away when it is still the registered one.
void UnregisterIfOwn(int type, UdxDriverMaker maker) {
    UdxDriverMaker current = UdxRegisterDriver(type, nullptr);
    if (current != maker) UdxRegisterDriver(type, current);
}
}  // namespace

void UdxStartDisplayDrivers(void) {
    g_startedDisplay = RegisterIfFree(UDX_DEV_DISPLAY, UdxMakeDisplayDriver);
    g_startedMetafile = RegisterIfFree(UDX_DEV_METAFILE_DC, UdxMakeMetafileDcDriver);
    UdxFilterMaker previous = UdxRegisterFilter(UDX_FILTER_CLIP, nullptr);
    UdxRegisterFilter(UDX_FILTER_CLIP, previous);
    g_startedClip = previous == nullptr;
    if (g_startedClip) UdxRegisterClipFilter();
}

void UdxStopDisplayDrivers(void) {
    if (g_startedDisplay) UnregisterIfOwn(UDX_DEV_DISPLAY, UdxMakeDisplayDriver);
    if (g_startedMetafile) UnregisterIfOwn(UDX_DEV_METAFILE_DC, UdxMakeMetafileDcDriver);
    if (g_startedClip) {
        UdxFilterMaker current = UdxRegisterFilter(UDX_FILTER_CLIP, nullptr);
        UdxRegisterClipFilter();
        UdxFilterMaker own = UdxRegisterFilter(UDX_FILTER_CLIP, nullptr);
        if (current != own) UdxRegisterFilter(UDX_FILTER_CLIP, current);
    }
    g_startedDisplay = g_startedMetafile = g_startedClip = false;
}

void UdxRegisterDisplayDrivers(void) {
    UdxRegisterDriver(UDX_DEV_DISPLAY, UdxMakeDisplayDriver);
    UdxRegisterDriver(UDX_DEV_METAFILE_DC, UdxMakeMetafileDcDriver);
    UdxRegisterClipFilter();
}
