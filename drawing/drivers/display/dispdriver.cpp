// The display drivers of device types 1 and 2.
#include "drawing/drivers/display/dispdriver.h"

#include <cmath>
#include <cstring>
#include <new>
#include <vector>

#include "graphics/colour/clrdevice.h"
#include "graphics/gdi/mtx.h"
#include "graphics/colour/clrcolor.h"
#include "graphics/records/fillrecords.h"
#include "graphics/gdi/gduclip.h"
#include "graphics/gdi/gduflat.h"
#include "drawing/helpers/udxgdu.h"
#include "graphics/gdi/gduglyph.h"
#include "graphics/gdi/gduinit.h"
#include "graphics/gdi/gdupath.h"
#include "graphics/gdi/gdushape.h"
#include "graphics/fonts/FMfntman.h"
#include "drawing/udxclip.h"
#include "graphics/gdi/udxcoordlimit.h"
#include "drawing/udxentry.h"
#include "drawing/helpers/udximage.h"
#include "graphics/gdi/cgi/cgi.h"
#include "drawing/drivers/display/dispimage.h"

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
    : UdxOutputDriver(owner), options_(options) {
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
        if (!GduFlattenPathToPolygons(this, nodes.data(), region->points, region->count, options_->flattenLevel,
                                      points_, counts_, &total, &polygons, nullptr, nullptr) ||
            polygons < 1)
            return UDX_OK;
    } else if (region->kind == GDU_SHAPE_RECT) {
        GduMakeRectPath(region->b, region->a, region->d, region->c, points_, nullptr);
        counts_[0] = 5;
        total = 5;
        polygons = 1;
    } else {
        return UDX_ERR_CLIP;
    }
    const intptr_t made = GduMakeClipRegion(options_, points_, total, polygons, counts_);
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

int UdxDisplayDriver::SetHostCallbacks(const UdxHostCallbacks *callbacks, UdxHostCallbacks *previous) {
    if (previous) *previous = host_;
    if (callbacks) host_ = *callbacks;
    return 1;
}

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

int UdxDisplayDriver::CallHostProc1(uint32_t item) { return host_.item1 ? host_.item1(owner_, item, host_.userData) : 0; }

int UdxDisplayDriver::CallHostProc2(uint32_t item) { return host_.item2 ? host_.item2(owner_, item, host_.userData) : 0; }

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
    CGIContext *cgi = options_->cgi;
    CGISetWindowOrg(cgi, m->windowOrgX, m->windowOrgY);
    CGISetWindowExt(cgi, m->windowExtX, m->windowExtY);
    CGISetViewportOrg(cgi, m->viewportOrgX, m->viewportOrgY);
    CGISetViewportExt(cgi, m->viewportExtX, m->viewportExtY);
    return 1;
}

int UdxDisplayDriver::GetDeviceMapping(UdxMapping *m) {
    CGIContext *cgi = options_->cgi;
    POINT o;
    SIZE e;
    CGIGetWindowOrg(cgi, &o);
    m->windowOrgX = o.x, m->windowOrgY = o.y;
    CGIGetWindowExt(cgi, &e);
    m->windowExtX = e.cx, m->windowExtY = e.cy;
    CGIGetViewportOrg(cgi, &o);
    m->viewportOrgX = o.x, m->viewportOrgY = o.y;
    CGIGetViewportExt(cgi, &e);
    m->viewportExtX = e.cx, m->viewportExtY = e.cy;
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
    return code == 10 || code == 15 ? 1 : 0;
}

int UdxMetafileDcDriver::DrawChar(uint32_t code, const POINT *point) {
    CGIContext *cgi = options_->cgi;
    const int32_t rotation = MtxGetRotation(&textMatrix_) + textStyle_.rotation;
    POINT at = *point;
    MtxTransformPoints(&at, &textMatrix_, 1);
    float sx = 1, sy = 1;
    MtxGetScale(&textMatrix_, &sx, &sy);
    const int height = static_cast<int>(std::floor(textStyle_.size * std::fabs(sy) + 0.5));
    HFONT font = FMCreateGdiFont(cgi, textStyle_.face, static_cast<uint32_t>(textStyle_.style), height, rotation);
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

int UdxMetafileDcDriver::DrawImage(const UdxStyle *, UdxImage *image, int kind, const WorldRect *imageRect,
                                   const AffineMatrix *placement, const WorldRect *bounds, int32_t, int32_t) {
    if (kind < 0 || kind > 5 || !imageRect) return UDX_OK;
    if (placement && !MtxIsAxisAligned(placement)) return UDX_OK;
    return UdxPlaceImageMetafile(options_, image, kind, imageRect, placement, bounds);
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
