// The simple GDI driver (device types 13 and 19).
#include "drawing/drivers/printer/simplegdi.h"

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
#include "graphics/cgi/cgi.h"

namespace {

// Destination AND (brush OR source): black source pixels take the brush, white ones
// leave the target.
constexpr DWORD kSilhouetteRop = 0xA803A9;

// Draws on a GDI context supplied by the caller using plain means: thin pens, flattened curves,
// flat polygons and text, and images as grey silhouettes or placeholders. The constructor prepares
// the context and sets ready_, without which the drawing methods refuse to work. Polygons, dots
// and text all take penRef_, which is either read from the caller's pen or updated by
// SelectOutlinePen from the outline of a path or image. Text needs its calls in order: the group's
// matrix first, then the style that realises the font, then the characters, and the group's end to
// release the font.
int32_t Scaled(int32_t offset, int32_t pixels, int32_t extent) {
    return extent ? static_cast<int32_t>(std::lround(static_cast<double>(offset) * pixels / extent)) : 0;
}

}  // namespace

// An early return leaves a valid object with ready_ unset, so failure shows up in the later calls
// and not in construction. The output context stays the caller's; with its own pens the driver
// selects objects into it, so it must outlive the driver.
UdxSimpleGdiDriver::UdxSimpleGdiDriver(UdxFront *owner, int type, const UdxSimpleGdiData *data)
    : UdxOutputDriver(owner), type_(type) {
    MtxIdentity(&textMatrix_);
    // Matches the black pen made below, so the pen cache describes what is really selected.
    ClrInitRgbBlack(&penColour_);
    if (!data || !data->output || !data->output->hdc) return;
    cgi_ = data->output;
    drawImages_ = data->drawImages;
    ownPens_ = data->ownPens;
    // Type 13's data has three words: no greeking limit.
    greekLimit_ = type == UDX_DEV_SIMPLE_GDI_GREEK ? data->greekLimit : 0;
    curve_ = new (std::nothrow) POINT[UDX_SIMPLE_CURVE_POINTS];
    if (!curve_) return;
    HDC dc = cgi_->hdc;
    if (ownPens_) {
        pen_ = CreatePen(PS_SOLID, 0, RGB(0, 0, 0));
        // The previous pen and brush are kept for the destructor to put back. The null brush keeps
        // closed shapes from being filled unless a method selects a brush itself.
        previousPen_ = SelectObject(dc, pen_ ? static_cast<HGDIOBJ>(pen_) : GetStockObject(BLACK_PEN));
        previousBrush_ = SelectObject(dc, GetStockObject(NULL_BRUSH));
    } else {
        // Dots, polygons and text take the colour of the pen the caller selected.
        LOGPEN current = {};
        if (GetObject(GetCurrentObject(dc, OBJ_PEN), sizeof current, &current)) penRef_ = current.lopnColor;
    }
    ready_ = 1;
}

// The caller's objects go back before pen_ is deleted, because GDI does not delete a pen that is
// still selected into a context.
UdxSimpleGdiDriver::~UdxSimpleGdiDriver() {
    if (realised_) FMReleaseFont(realised_);
    if (cgi_ && ownPens_ && previousPen_) {
        SelectObject(cgi_->hdc, previousPen_);
        SelectObject(cgi_->hdc, previousBrush_);
    }
    if (pen_) DeleteObject(pen_);
    delete[] curve_;
}

int UdxSimpleGdiDriver::IsRectVisible(const WorldRect *rect) {
    if (!ready_ || !rect) return UdxOutputDriver::IsRectVisible(rect);
    // A nonzero answer is final; on zero the rectangle is tested against the clip box, using a
    // copy because the intersection writes to its argument.
    if (const int answer = CGIRectVisible(cgi_, rect)) return answer;
    WorldRect box, r = *rect;
    CGIGetClipBox(cgi_, &box);
    return WorldRectIntersect(&r, &box) ? 1 : 0;
}

// ---- Pens ----

void UdxSimpleGdiDriver::SelectOutlinePen(const OutlineRecord *outline) {
    // With the caller's pens, or an outline that is missing or has bit 0 set, the current pen and
    // penRef_ stay in force.
    if (!ownPens_ || !outline || (outline->flags & 1)) return;
    const int dashed = (outline->flags & OUTLINE_DASHED) ? 1 : 0;
    // Consecutive paths often share an outline, so a new pen is made only when the colour or the
    // dashing changes.
    if (dashed == penDashed_ && ClrEqual(&outline->color, &penColour_)) return;
    const COLORREF ref = ClrToColorRef(nullptr, &outline->color, 0);
    HPEN pen = CreatePen(dashed ? PS_DOT : PS_SOLID, 1, ref);
    if (!pen) return;
    // The new pen is selected first, which frees the old one for deletion. If creation failed
    // above, the old pen and its cached values are still in step.
    SelectObject(cgi_->hdc, pen);
    if (pen_) DeleteObject(pen_);
    pen_ = pen;
    penDashed_ = dashed;
    penColour_ = outline->color;
    penRef_ = ref;
}

// ---- Paths ----

int UdxSimpleGdiDriver::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                  const WorldRect *, WorldRect *) {
    if (!ready_) return UDX_ERR_NO_MEMORY;
    SelectOutlinePen(style ? style->outline : nullptr);
    if (!points || !nodes) return UDX_OK;
    // Counts the control points since the last other node. A curve is drawn only with exactly two:
    // for move, control, control, end at indices 0 to 3, the count is 2 at index 3 and points 0 to
    // 3 form the Bezier.
    int controls = 0;
    for (int i = 0; i < count; ++i) {
        switch (nodes[i] & NODE_KIND_MASK) {
        case NODE_MOVE:
            CGIMoveTo(cgi_, points[i].x, points[i].y);
            controls = 0;
            break;
        case NODE_LINE:
            // In dot mode a segment becomes one pixel at its start, so the final point of an open
            // line gets none. Curves are still drawn as lines.
            if (dots_ && i > 0) {
                CGISetPixel(cgi_, points[i - 1].x, points[i - 1].y, penRef_);
                CGIMoveTo(cgi_, points[i].x, points[i].y);
            } else {
                CGILineTo(cgi_, points[i].x, points[i].y);
            }
            controls = 0;
            break;
        case NODE_CONTROL:
            ++controls;
            break;
        default:  // the end of a curve
            if (controls == 2 && i >= 3) {
                const int pieces = GduFlattenBezier(this, &points[i - 3], curve_, 1);
                CGIPolyline(cgi_, curve_, pieces + 1);
            }
            // GDI's Polyline leaves the current position alone, so a line after the curve would
            // otherwise start from the wrong place. This also carries on past a curve that was
            // skipped.
            CGIMoveTo(cgi_, points[i].x, points[i].y);
            controls = 0;
            break;
        }
    }
    return UDX_OK;
}

// The colour argument is ignored: the fill takes penRef_, without an edge. The old brush is
// selected back before the new one is deleted.
int UdxSimpleGdiDriver::FillPolygon(const POINT *points, int count, const ClrColor *) {
    if (!ready_) return UDX_ERR_NO_MEMORY;
    HDC dc = cgi_->hdc;
    HBRUSH brush = CreateSolidBrush(penRef_);
    if (!brush) return UDX_ERR_FAILED;
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = SelectObject(dc, brush);
    const int ok = CGIPolygon(cgi_, points, count);
    SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    DeleteObject(brush);
    return ok ? UDX_OK : UDX_ERR_FAILED;
}

int UdxSimpleGdiDriver::Comment(const void *data, int32_t kind) {
    if (!ready_) return UDX_ERR_NO_MEMORY;
    const char *text = static_cast<const char *>(data);
    // Only the first letter counts: d turns dot mode on and e turns it off for later paths. Other
    // comments are accepted and ignored.
    if (kind == 1 && text) {
        if (text[0] == 'd') dots_ = 1;
        if (text[0] == 'e') dots_ = 0;
    }
    return UDX_OK;
}

// ---- Text ----

int UdxSimpleGdiDriver::BeginTextGroup(const UdxStyle *, const AffineMatrix *matrix, const WorldRect *rect) {
    if (!ready_) return UDX_ERR_NO_MEMORY;
    // Stored before any style is set, because SetTextStyle realises the font with this matrix and
    // DrawChars places the characters with it.
    if (matrix) textMatrix_ = *matrix;
    else MtxIdentity(&textMatrix_);
    textRect_ = rect ? *rect : WorldRect{};
    return UDX_OK;
}

int UdxSimpleGdiDriver::EndTextGroup() {
    if (realised_) FMReleaseFont(realised_);
    // Cleared so that neither the next SetTextStyle nor the destructor releases the same font
    // again.
    realised_ = 0;
    return UDX_OK;
}

// A font already realised in the group is released before its successor is made. If none can be
// made the call still returns UDX_OK, and DrawChars then skips text that is not greeked.
int UdxSimpleGdiDriver::SetTextStyle(const UdxStyle *, int32_t face, int32_t styleBits, int32_t size,
                                     int32_t rotation) {
    if (!ready_) return UDX_ERR_NO_MEMORY;
    font_.face = face;
    font_.style = styleBits;
    font_.size = size;
    font_.rotation = rotation;
    if (realised_) FMReleaseFont(realised_);
    realised_ = FMCreateFont(cgi_, face, static_cast<uint32_t>(styleBits), size, &textMatrix_, rotation, 1);
    return UDX_OK;
}

int UdxSimpleGdiDriver::DrawChar(uint32_t code, const POINT *point) {
    return DrawCharThroughChars(code, point);
}

int UdxSimpleGdiDriver::DrawChars(int count, const uint16_t *codes, const POINT *points) {
    if (!ready_) return UDX_ERR_NO_MEMORY;
    if (count < 1 || !codes || !points) return UDX_OK;
    // Tested before the font check, so text below the limit is greeked even when no font was
    // realised.
    if (UdxTextTooSmall(this, &font_, &textMatrix_, greekLimit_)) {
        const UdxStyle none = {};
        UdxDrawGreekedText(this, realised_, &font_, codes, count, points, &textMatrix_, font_.rotation, &none);
        return UDX_OK;
    }
    if (!realised_) return UDX_OK;
    std::vector<uint16_t> text(codes, codes + count);
    // The font call takes positions as one flat run of x, y pairs: (10,20) and (30,20) under an
    // identity matrix become 10, 20, 30, 20.
    std::vector<int32_t> at(static_cast<size_t>(count) * 2);
    for (int i = 0; i < count; ++i) {
        POINT p = points[i];
        MtxTransformPoints(&p, &textMatrix_, 1);
        at[2 * i] = p.x;
        at[2 * i + 1] = p.y;
    }
    HDC dc = cgi_->hdc;
    // The nearest colour the device has gives a solid brush, where GDI might dither the exact one.
    HBRUSH brush = CreateSolidBrush(GetNearestColor(dc, penRef_));
    HGDIOBJ oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
    HGDIOBJ oldBrush = brush ? SelectObject(dc, brush) : nullptr;
    FMDrawChars(realised_, count, text.data(), at.data());
    if (oldBrush) SelectObject(dc, oldBrush);
    SelectObject(dc, oldPen);
    if (brush) DeleteObject(brush);
    return UDX_OK;
}

// ---- Images ----

int UdxSimpleGdiDriver::DrawImage(const UdxStyle *style, UdxImage *image, int, const WorldRect *a,
                                  const AffineMatrix *matrix, const WorldRect *b, int32_t, int32_t) {
    if (!ready_) return UDX_ERR_NO_MEMORY;
    SelectOutlinePen(style ? style->outline : nullptr);
    if (!a) return UDX_OK;
    const WorldRect area = b ? *b : *a;
    // The part of the image inside the area, with top above bottom in value, so the smaller top
    // and the larger bottom win. Image 0..200 by 0..100 and area 50..300 by 20..80 leave 50..200
    // by 20..80.
    WorldRect v = {a->left > area.left ? a->left : area.left, a->top < area.top ? a->top : area.top,
                   a->right < area.right ? a->right : area.right, a->bottom > area.bottom ? a->bottom : area.bottom};
    // With images switched off the call still succeeds, and the pen chosen above stays selected.
    if (!drawImages_) return UDX_OK;
    // StretchBlt fills only upright rectangles, so a rotated or skewed image cannot go through
    // DrawSilhouette.
    if (matrix && !MtxIsAxisAligned(matrix)) {
        // A placeholder: V's outline with its top-left corner cut off.
        const int32_t w = v.right - v.left, h = v.top - v.bottom;
        POINT corners[5] = {{v.left + w / 4, v.top}, {v.right, v.top}, {v.right, v.bottom}, {v.left, v.bottom},
                            {v.left, v.top - h / 4}};
        MtxTransformPoints(corners, matrix, 5);
        HGDIOBJ old = SelectObject(cgi_->hdc, GetStockObject(LTGRAY_BRUSH));
        const int ok = CGIPolygon(cgi_, corners, 5);
        SelectObject(cgi_->hdc, old);
        return ok ? UDX_OK : UDX_ERR_FAILED;
    }
    return DrawSilhouette(image, &v, a, matrix);
}

// Crops the preview to the visible part, reduces it to one bit, copies it into a GDI bitmap and
// stretches that over the target in grey. An image without a preview, or an empty visible part,
// counts as success with nothing drawn.
int UdxSimpleGdiDriver::DrawSilhouette(UdxImage *image, const WorldRect *v, const WorldRect *a,
                                       const AffineMatrix *matrix) {
    BmpImage *preview = UdxGetImagePreviewBitmap(image);
    if (!preview || v->right <= v->left || v->top <= v->bottom) return UDX_OK;
    const int32_t aw = a->right - a->left, ah = a->top - a->bottom;
    // World offsets become preview pixels, rounded to nearest: with a 200 wide image and a 100
    // pixel preview, a part starting 50 in and 150 wide gives sx 25 and sw 75. The vertical offset
    // is taken from the bottom, where the preview's rows begin.
    int32_t sx = Scaled(v->left - a->left, preview->width, aw);
    int32_t sy = Scaled(v->bottom - a->bottom, preview->height, ah);
    int32_t sw = Scaled(v->right - v->left, preview->width, aw);
    int32_t sh = Scaled(v->top - v->bottom, preview->height, ah);
    if (sx < 0) sx = 0;
    if (sy < 0) sy = 0;
    // Start and size are rounded separately and can overrun together: for a 3 pixel preview on a
    // width of 2, the right half gives sx 2 and sw 2, cut here to 1.
    if (sw > preview->width - sx) sw = preview->width - sx;
    if (sh > preview->height - sy) sh = preview->height - sy;
    if (sw < 1 || sh < 1) return UDX_OK;
    BmpImage *mono = BmpCreate(BMP_MONO, sw, sh, preview->xResolution, preview->yResolution);
    if (!mono) return UDX_ERR_NO_MEMORY;
    BmpFileImage *file = BmpWrapFileImage(preview);
    const int copied = file && BmpCopyRectFromFileImage(mono, 0, 0, sw, sh, file, sx, sy);
    BmpDestroyFileImage(file);
    // A BITMAP's rows are padded to whole 16-bit words: 16 pixels take 2 bytes, 17 take 4. The
    // 0xFF fill below leaves the padding byte that the row copy does not reach white.
    const int rowBytes = (sw + 15) / 16 * 2;
    std::vector<uint8_t> rows;
    if (copied) rows.assign(static_cast<size_t>(rowBytes) * sh, 0xFF);
    if (!copied || rows.empty()) {
        BmpDestroy(mono);
        return UDX_ERR_FAILED;
    }
    // System bitmaps run top-down; the image's row 0 is its bottom.
    for (int32_t r = 0; r < sh; ++r)
        std::memcpy(&rows[static_cast<size_t>(r) * rowBytes], BmpPixelAddress(mono, 0, sh - 1 - r),
                    static_cast<size_t>((sw + 7) / 8));
    BmpDestroy(mono);
    BITMAP header = {0, sw, sh, rowBytes, 1, 1, rows.data()};
    // GDI takes its own copy of the bits, so rows need not outlive this call.
    HBITMAP bitmap = CreateBitmapIndirect(&header);
    if (!bitmap) return UDX_ERR_FAILED;

    POINT corners[2] = {{v->left, v->top}, {v->right, v->bottom}};
    if (matrix) MtxTransformPoints(corners, matrix, 2);
    // The corners must reach device units while the caller's mapping is still set; the calls below
    // replace it with plain pixels.
    CGILPtoDP(cgi_, corners, corners, 2);
    HDC dc = cgi_->hdc;
    // Restoring this state later brings back the mapping, stretch mode and text colours changed
    // below.
    const int saved = CGISaveDC(cgi_);
    CGISetMapMode(cgi_, MM_TEXT);
    CGISetWindowOrg(cgi_, 0, 0);
    CGISetViewportOrg(cgi_, 0, 0);
    HDC memory = CreateCompatibleDC(dc);
    HGDIOBJ oldBitmap = memory ? SelectObject(memory, bitmap) : nullptr;
    // Black pixels show as light grey: on a white target, 255 AND 192 gives 192.
    HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(LTGRAY_BRUSH));
    // Surplus rows and columns are dropped when shrinking, where the default mode would merge them
    // with AND and thicken the black.
    SetStretchBltMode(dc, COLORONCOLOR);
    // Zero bits come in as the text colour, set bits as the background.
    SetTextColor(dc, RGB(0, 0, 0));
    SetBkColor(dc, RGB(255, 255, 255));
    int ok = 0;
    if (memory)
        ok = StretchBlt(dc, corners[0].x, corners[0].y, corners[1].x - corners[0].x, corners[1].y - corners[0].y,
                        memory, 0, 0, sw, sh, kSilhouetteRop);
    SelectObject(dc, oldBrush);
    if (memory) {
        // The bitmap must leave the memory context before it can be deleted below.
        SelectObject(memory, oldBitmap);
        DeleteDC(memory);
    }
    CGIRestoreDC(cgi_, saved);
    DeleteObject(bitmap);
    return ok ? UDX_OK : UDX_ERR_FAILED;
}

// ---- Units and mapping ----

int UdxSimpleGdiDriver::ToDeviceUnits(int count, const POINT *source, POINT *destination) {
    // Without a usable context the points pass through unchanged and the call reports success.
    // Source and destination may be the same array, or overlap in the copy.
    if (ready_) return CGILPtoDP(cgi_, source, destination, count);
    if (count > 0 && source != destination) std::memmove(destination, source, sizeof(POINT) * count);
    return 1;
}

int UdxSimpleGdiDriver::FromDeviceUnits(int count, const POINT *source, POINT *destination) {
    if (ready_) return CGIDPtoLP(cgi_, source, destination, count);
    if (count > 0 && source != destination) std::memmove(destination, source, sizeof(POINT) * count);
    return 1;
}

// The mapping calls answer 1 or 0, unlike the drawing methods with their UDX codes, so 0 means
// failure here.
int UdxSimpleGdiDriver::SetDeviceMapping(const UdxMapping *m) {
    if (!ready_ || !m) return 0;
    UdxSetContextMapping(cgi_, m);
    return 1;
}

int UdxSimpleGdiDriver::GetDeviceMapping(UdxMapping *m) {
    if (!ready_ || !m) return 0;
    UdxGetContextMapping(cgi_, m);
    return 1;
}

// ---- Making ----

UdxDevice *UdxMakeSimpleGdiDriver(UdxFront *owner, void *deviceData) {
    const UdxSimpleGdiData *data = static_cast<const UdxSimpleGdiData *>(deviceData);
    // Null means no data, no output or no memory for the object. An output without an hdc still
    // yields a driver, one that is not ready.
    if (!data || !data->output) return nullptr;
    return new (std::nothrow) UdxSimpleGdiDriver(owner, UDX_DEV_SIMPLE_GDI, data);
}

// Differs from the maker above only in the type, which makes the constructor read greekLimit, so
// the data must include that word.
UdxDevice *UdxMakeSimpleGdiGreekDriver(UdxFront *owner, void *deviceData) {
    const UdxSimpleGdiData *data = static_cast<const UdxSimpleGdiData *>(deviceData);
    if (!data || !data->output) return nullptr;
    return new (std::nothrow) UdxSimpleGdiDriver(owner, UDX_DEV_SIMPLE_GDI_GREEK, data);
}
