/*
 * Keeps the drawing state that raster operations read, converts between source coordinates and
 * image pixels, and does the arithmetic on inclusive rectangles and fill records. BmpSetScale
 * reduces each pair of extents to a mapping class, which holds the signs, and two positive
 * factors, which hold the size; the map and unmap functions work from these and the two origins.
 * Setters hand back the previous value so that a caller can restore it. A context starts with an
 * identity mapping and a fill of its own, and destroying it also destroys the brush, clip and fill
 * it holds at that moment.
 */
#include "graphics/bitmap/bmpcontext.h"

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpareafill.h"
#include "graphics/bitmap/bmpbrush.h"
#include "graphics/bitmap/bmpimage.h"

#include <cmath>
#include <cstring>
#include <utility>

namespace {

// The record is zeroed first, so whatever is not set here is 0 and not stack content.
ClrColor RgbRecord(uint8_t c0, uint8_t c1, uint8_t c2)
{
    ClrColor colour{};
    colour.model = CLR_RGB;
    colour.paletteType = 5;
    colour.comp[0] = c0;
    colour.comp[1] = c1;
    colour.comp[2] = c2;
    return colour;
}

// Class 0 has a zero extent, 1 is equal extents (both may be negative), 2 is opposite ones. The
// rest need scaling: 3 both positive, 4 only the image negative, 5 only the source negative, 6
// both negative. Extents 100 and -50 give class 4.
int32_t ClassFor(int32_t s, int32_t i)
{
    if (s == 0 || i == 0)
        return 0;
    if (s == i)
        return 1;
    // Widened before negating, because the lowest int32_t has no positive counterpart in 32 bits.
    if (s == -static_cast<int64_t>(i))
        return 2;
    if (s > 0)
        return i > 0 ? 3 : 4;
    return i > 0 ? 5 : 6;
}

// The factors are magnitudes, since the class already carries the signs. Source 100 to image 50
// gives toImage 0.5 and toSource 2.
void Factors(int32_t mapClass, int32_t s, int32_t i, double *toSource, double *toImage)
{
    // Also keeps class 0 away from the divisions below, where an extent would be zero.
    if (mapClass <= 2) {
        *toSource = *toImage = 1.0;
        return;
    }
    *toImage = std::fabs(static_cast<double>(i) / s);
    *toSource = std::fabs(static_cast<double>(s) / i);
}

// Rounds toward minus infinity, where a plain cast would round toward zero and make the two pixels
// around an origin share one value: -0.5 gives -1, not 0.
int32_t Floor(double v)
{
    return static_cast<int32_t>(std::floor(v));
}

// Adding 0.5 scales the centre of the unit cell and not its edge: at factor 0.5 a distance of 3
// gives floor(1.75) = 1. Classes 5 and 6 negate the distance before scaling, 4 and 6 negate the
// result. Class 0 puts every value on the image origin.
int32_t MapAxis(int32_t v, int32_t mapClass, double toImage, int32_t sourceOrigin, int32_t imageOrigin)
{
    int32_t d = v - sourceOrigin, r = 0;
    switch (mapClass) {
    case 1: r = d; break;
    case 2: r = -d; break;
    case 3: r = Floor((d + 0.5) * toImage); break;
    case 4: r = -Floor((d + 0.5) * toImage); break;
    case 5: r = Floor((-d + 0.5) * toImage); break;
    case 6: r = -Floor((-d + 0.5) * toImage); break;
    default: r = 0; break;
    }
    return r + imageOrigin;
}

/* The way back is the same mapping with the origins exchanged, except that the classes
 * negating before the scaling (5) and after it (4) change places. */
int32_t UnmapAxis(int32_t v, int32_t mapClass, double toSource, int32_t sourceOrigin, int32_t imageOrigin)
{
    // With extents 10 and -5, class 4 maps distance 3 to -1. Coming back as class 5 gives
    // floor(1.5 * 2) = 3, the starting point; as class 4 it would give 1.
    const int32_t back = mapClass == 4 ? 5 : mapClass == 5 ? 4 : mapClass;
    return MapAxis(v, back, toSource, imageOrigin, sourceOrigin);
}

/* One axis of the cover: a is the low edge (left or bottom), b the high edge. */
void CoverAxis(int32_t *outA, int32_t *outB, int32_t a, int32_t b, int32_t mapClass, double r, int32_t imageOrigin,
               int32_t sourceOrigin)
{
    // Distances are taken from the image origin here, and the source origin is added at the end.
    a -= imageOrigin;
    b -= imageOrigin;
    int32_t first, second;
    switch (mapClass) {
    case 0:
        // Both outputs stay as the caller had them.
        return;
    case 1: first = a; second = b; break;
    case 2: first = -a; second = -b; break;
    case 3:
    case 5:
        // The far edge is b + 1, the end of the last pixel, so pixels 1 to 2 at r = 2 cover 2 to
        // 5: floor(2 * 3) - 1. Below 1 nothing is taken off, which keeps the source point that the
        // edge falls in: at r = 0.5 the same pixels give 0 to 1.
        first = Floor(r * a);
        second = Floor(r * (static_cast<double>(b) + 1)) - (r >= 1 ? 1 : 0);
        if (mapClass == 5) {
            first = -first;
            second = -second;
        }
        break;
    default: // 4 and 6
        // The image axis runs against the source here, so the high edge b gives the start of the
        // span and the low edge a its end. Pixels -2 to -1 at r = 2 give second = 2 and first = 5.
        second = Floor(r * -static_cast<double>(b));
        first = Floor(r * (1 - static_cast<double>(a))) - (r >= 1 ? 1 : 0);
        if (mapClass == 6) {
            first = -first;
            second = -second;
        }
        break;
    }
    *outA = first + sourceOrigin;
    *outB = second + sourceOrigin;
}

} // namespace

// Null when either the context or its fill cannot be allocated.
BmpContext *BmpCreateContext()
{
    BmpContext *ctx = static_cast<BmpContext *>(BmpAlloc(sizeof(BmpContext)));
    if (!ctx)
        return nullptr;
    // Brush, clip, merge mode, origins and progress callback keep this zero, so a new context has
    // no brush to stamp with.
    std::memset(ctx, 0, sizeof(BmpContext));
    ctx->foreColor = RgbRecord(200, 0, 0);
    ctx->backColor = RgbRecord(0, 255, 255);
    ctx->ditherMode = 3;
    ctx->resampleMode = 1;
    ctx->paintOp = 1;
    ctx->opacity = 255;
    ClrColor step = RgbRecord(0, 255, 0);
    ClrColor black = RgbRecord(0, 0, 0);
    ctx->fill = BmpCreateFill(BMP_FILL_NONE, 1, 1, &step, nullptr, &black, &black, 0, 50, 50, 0, nullptr, nullptr, 0);
    // The context is released by hand, as nobody else has its address yet.
    if (!ctx->fill) {
        BmpFree(ctx);
        return nullptr;
    }
    // Extents, classes and factors have to agree. Left at zero, the class would send every point
    // to the image origin.
    ctx->srcExtentX = ctx->srcExtentY = ctx->imgExtentX = ctx->imgExtentY = 1;
    ctx->mapClassX = ctx->mapClassY = 1;
    ctx->toSourceX = ctx->toSourceY = ctx->toImageX = ctx->toImageY = 1.0;
    return ctx;
}

// A brush or fill that must outlive the context has to be taken out first, with BmpSetBrush or
// BmpSetFill and a null replacement.
int BmpDestroyContext(BmpContext *ctx)
{
    if (!ctx)
        return 1;
    BmpDestroyBrush(ctx->brush);
    BmpDestroyContextClip(ctx->clip);
    BmpDestroyFill(ctx->fill);
    BmpFree(ctx);
    return 1;
}

// Ownership changes hands both ways: the context will destroy the new brush, and the returned one
// is the caller's to destroy. Without a context the new brush stays with the caller.
BmpBrush *BmpSetBrush(BmpContext *ctx, BmpBrush *brush)
{
    return ctx ? std::exchange(ctx->brush, brush) : nullptr;
}

BmpBrush *BmpGetBrush(const BmpContext *ctx)
{
    return ctx ? ctx->brush : nullptr;
}

// A null colour changes nothing, which makes the call a plain read through old. Use separate
// records for old and colour: old is written first, so a shared one would store the field's own
// value again.
static void SetColour(ClrColor *old, ClrColor *field, const ClrColor *colour)
{
    // Without a context old receives the offered colour, so it still holds a defined value when a
    // colour was given.
    if (!field) {
        if (old && colour)
            *old = *colour;
        return;
    }
    if (old)
        *old = *field;
    if (colour)
        *field = *colour;
}

void BmpSetForeColor(ClrColor *old, BmpContext *ctx, const ClrColor *colour)
{
    SetColour(old, ctx ? &ctx->foreColor : nullptr, colour);
}

void BmpSetBackColor(ClrColor *old, BmpContext *ctx, const ClrColor *colour)
{
    SetColour(old, ctx ? &ctx->backColor : nullptr, colour);
}

// Without a context out is left untouched.
void BmpGetForeColor(ClrColor *out, const BmpContext *ctx)
{
    if (out && ctx)
        *out = ctx->foreColor;
}

void BmpGetBackColor(ClrColor *out, const BmpContext *ctx)
{
    if (out && ctx)
        *out = ctx->backColor;
}

// Keeps the low eight bits of value, so callers pass 0 to 255; 256 would store 0.
int BmpSetOpacity(BmpContext *ctx, int value)
{
    if (!ctx)
        return 255;
    int old = ctx->opacity;
    ctx->opacity = static_cast<uint8_t>(value);
    return old;
}

int BmpGetOpacity(const BmpContext *ctx)
{
    // 255 is also what a new context holds.
    return ctx ? ctx->opacity : 255;
}

// The value is stored unchecked. A return of 0 can mean a missing context as well as an old value
// of 0.
static int SetField(int32_t *field, int value)
{
    if (!field)
        return 0;
    int old = *field;
    *field = value;
    return old;
}

int BmpSetPaintOp(BmpContext *ctx, int op) { return SetField(ctx ? &ctx->paintOp : nullptr, op); }
int BmpGetPaintOp(const BmpContext *ctx) { return ctx ? ctx->paintOp : 0; }
int BmpSetMergeMode(BmpContext *ctx, int mode) { return SetField(ctx ? &ctx->mergeMode : nullptr, mode); }
int BmpGetMergeMode(const BmpContext *ctx) { return ctx ? ctx->mergeMode : 0; }
int BmpSetResampleMode(BmpContext *ctx, int mode) { return SetField(ctx ? &ctx->resampleMode : nullptr, mode); }
int BmpGetResampleMode(const BmpContext *ctx) { return ctx ? ctx->resampleMode : 0; }

// Answers -1 without a context, where the other mode setters answer 0, so a stored mode 0 can be
// told from a missing context.
int BmpSetDitherMode(BmpContext *ctx, int mode)
{
    return ctx ? SetField(&ctx->ditherMode, mode) : -1;
}

// The same exchange of ownership as in BmpSetBrush: the previous fill is no longer destroyed with
// the context.
BmpFill *BmpSetFill(BmpContext *ctx, BmpFill *fill)
{
    return ctx ? std::exchange(ctx->fill, fill) : nullptr;
}

BmpFill *BmpGetFill(const BmpContext *ctx)
{
    return ctx ? ctx->fill : nullptr;
}

// Extents, classes and factors change together here; writing an extent field directly would leave
// the mapping on the old scale. The origins are not touched.
int BmpSetScale(BmpContext *ctx, int32_t srcExtentX, int32_t srcExtentY, int32_t imgExtentX, int32_t imgExtentY)
{
    if (!ctx)
        return 0;
    ctx->srcExtentX = srcExtentX;
    ctx->srcExtentY = srcExtentY;
    ctx->imgExtentX = imgExtentX;
    ctx->imgExtentY = imgExtentY;
    // A zero extent is stored all the same. That axis gets class 0 and the call returns 0, while
    // the other axis works normally.
    ctx->mapClassX = ClassFor(srcExtentX, imgExtentX);
    ctx->mapClassY = ClassFor(srcExtentY, imgExtentY);
    Factors(ctx->mapClassX, srcExtentX, imgExtentX, &ctx->toSourceX, &ctx->toImageX);
    Factors(ctx->mapClassY, srcExtentY, imgExtentY, &ctx->toSourceY, &ctx->toImageY);
    return ctx->mapClassX != 0 && ctx->mapClassY != 0;
}

// Each output may be null when the caller does not need it.
void BmpGetScale(const BmpContext *ctx, int32_t *srcExtentX, int32_t *srcExtentY, int32_t *imgExtentX,
                 int32_t *imgExtentY)
{
    if (!ctx)
        return;
    if (srcExtentX) *srcExtentX = ctx->srcExtentX;
    if (srcExtentY) *srcExtentY = ctx->srcExtentY;
    if (imgExtentX) *imgExtentX = ctx->imgExtentX;
    if (imgExtentY) *imgExtentY = ctx->imgExtentY;
}

namespace {

/* Hands back the origin held in (x, y) through old (when given) and stores point there. */
void ExchangeOrigin(BmpPoint *old, int32_t *x, int32_t *y, const BmpPoint *point)
{
    if (old)
        *old = BmpPoint{*x, *y};
    *x = point->x;
    *y = point->y;
}

} // namespace

// Without a point nothing happens and old is not written, unlike the colour setters;
// BmpGetSourceOrigin is the way to read only.
void BmpSetSourceOrigin(BmpPoint *old, BmpContext *ctx, const BmpPoint *point)
{
    if (ctx && point)
        ExchangeOrigin(old, &ctx->sourceOriginX, &ctx->sourceOriginY, point);
}

void BmpSetImageOrigin(BmpPoint *old, BmpContext *ctx, const BmpPoint *point)
{
    if (ctx && point)
        ExchangeOrigin(old, &ctx->imageOriginX, &ctx->imageOriginY, point);
}

void BmpGetSourceOrigin(BmpPoint *out, const BmpContext *ctx)
{
    if (out && ctx)
        *out = BmpPoint{ctx->sourceOriginX, ctx->sourceOriginY};
}

void BmpGetImageOrigin(BmpPoint *out, const BmpContext *ctx)
{
    if (out && ctx)
        *out = BmpPoint{ctx->imageOriginX, ctx->imageOriginY};
}

int BmpCopyMapping(BmpContext *ctx, const BmpContext *from)
{
    if (!ctx || !from)
        return 0;
    // Going through BmpSetScale derives the classes and factors again from the extents. Only scale
    // and origins are taken over, not the current point, colours or modes.
    BmpSetScale(ctx, from->srcExtentX, from->srcExtentY, from->imgExtentX, from->imgExtentY);
    ctx->sourceOriginX = from->sourceOriginX;
    ctx->sourceOriginY = from->sourceOriginY;
    ctx->imageOriginX = from->imageOriginX;
    ctx->imageOriginY = from->imageOriginY;
    return 1;
}

int BmpMoveTo(BmpContext *ctx, const BmpPoint *point)
{
    if (!ctx || !point)
        return 0;
    BmpPoint pixel;
    // The current point is kept in image pixels, so a later change of scale or origin does not
    // move it.
    BmpMapPoint(&pixel, ctx, point);
    ctx->currentX = pixel.x;
    ctx->currentY = pixel.y;
    return 1;
}

void BmpMapPoint(BmpPoint *out, const BmpContext *ctx, const BmpPoint *point)
{
    // Built in a local, so out and point may be the same object.
    BmpPoint r;
    r.x = MapAxis(point->x, ctx->mapClassX, ctx->toImageX, ctx->sourceOriginX, ctx->imageOriginX);
    r.y = MapAxis(point->y, ctx->mapClassY, ctx->toImageY, ctx->sourceOriginY, ctx->imageOriginY);
    *out = r;
}

// Several source points can share a pixel after shrinking, so this gives back one of them: at half
// size, 2 and 3 both map to pixel 1, which comes back as 3.
void BmpUnmapPoint(BmpPoint *out, const BmpContext *ctx, const BmpPoint *pixel)
{
    BmpPoint r;
    r.x = UnmapAxis(pixel->x, ctx->mapClassX, ctx->toSourceX, ctx->sourceOriginX, ctx->imageOriginX);
    r.y = UnmapAxis(pixel->y, ctx->mapClassY, ctx->toSourceY, ctx->sourceOriginY, ctx->imageOriginY);
    *out = r;
}

int BmpMapPointArray(BmpPoint *out, const BmpContext *ctx, const BmpPoint *points, int count)
{
    if (!out || !ctx || !points || count <= 0)
        return 0;
    // Each point is finished before the next is read, so out may be the same array as points.
    for (int i = 0; i < count; ++i)
        BmpMapPoint(out + i, ctx, points + i);
    return 1;
}

int32_t BmpMapLengthX(const BmpContext *ctx, int32_t n)
{
    // The test is needed because class 0 carries factor 1.0 and would return n unchanged. Lengths
    // take neither sign nor half-cell shift, and are rounded down: 5 at factor 0.5 gives 2, and 1
    // gives 0.
    return ctx->mapClassX == 0 ? 0 : Floor(n * ctx->toImageX);
}

int32_t BmpMapLengthY(const BmpContext *ctx, int32_t n)
{
    return ctx->mapClassY == 0 ? 0 : Floor(n * ctx->toImageY);
}

void BmpMapRect(BmpRect *out, const BmpContext *ctx, int32_t x, int32_t y, int32_t width, int32_t height)
{
    // Rectangles are inclusive, so the last point is x + width - 1: x = 0 with width 4 ends at 3.
    BmpPoint a{x, y}, b{x + width - 1, y + height - 1}, ma, mb;
    BmpMapPoint(&ma, ctx, &a);
    BmpMapPoint(&mb, ctx, &b);
    BmpRect r{ma.x, ma.y, mb.x, mb.y};
    // A mirrored axis swaps the corners: under class 2, points 0 to 3 become 0 to -3 and are
    // stored as -3 to 0.
    BmpNormalizeRect(out, &r);
}

// Unmaps pixel centres, so it can give less than the full cover. At half size pixels 0 to 1 come
// back as 1 and 3, that is x = 1 and width 3, where BmpUnmapRectCover gives 0 to 3.
void BmpUnmapRect(const BmpContext *ctx, int32_t *x, int32_t *y, int32_t *width, int32_t *height,
                  const BmpRect *rect)
{
    BmpPoint a{rect->left, rect->bottom}, b{rect->right, rect->top}, ua, ub;
    BmpUnmapPoint(&ua, ctx, &a);
    BmpUnmapPoint(&ub, ctx, &b);
    *x = ua.x < ub.x ? ua.x : ub.x;
    *y = ua.y < ub.y ? ua.y : ub.y;
    *width = (ua.x > ub.x ? ua.x - ub.x : ub.x - ua.x) + 1;
    *height = (ua.y > ub.y ? ua.y - ub.y : ub.y - ua.y) + 1;
}

// The corners stay unsorted: on a mirrored axis left can exceed right, which BmpRectIsEmpty would
// take for an empty rectangle.
void BmpUnmapRectCorners(BmpRect *out, const BmpContext *ctx, const BmpRect *rect)
{
    BmpPoint a{rect->left, rect->bottom}, b{rect->right, rect->top}, ua, ub;
    BmpUnmapPoint(&ua, ctx, &a);
    BmpUnmapPoint(&ub, ctx, &b);
    out->left = ua.x;
    out->bottom = ua.y;
    out->right = ub.x;
    out->top = ub.y;
}

// Works from pixel edges and not centres. Mirrored axes come back high to low, as in
// BmpUnmapRectCorners, and an axis of class 0 leaves its two fields of out as they were.
void BmpUnmapRectCover(BmpRect *out, const BmpContext *ctx, const BmpRect *rect)
{
    BmpRect in = *rect;
    CoverAxis(&out->left, &out->right, in.left, in.right, ctx->mapClassX, ctx->toSourceX, ctx->imageOriginX,
              ctx->sourceOriginX);
    CoverAxis(&out->bottom, &out->top, in.bottom, in.top, ctx->mapClassY, ctx->toSourceY, ctx->imageOriginY,
              ctx->sourceOriginY);
}

int32_t BmpMakeRect(BmpRect *rect, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    BmpSetRect(rect, left, top, right, bottom);
    return right;
}

void BmpSetRect(BmpRect *rect, int32_t left, int32_t top, int32_t right, int32_t bottom)
{
    rect->left = left;
    rect->top = top;
    rect->right = right;
    rect->bottom = bottom;
}

void BmpGetImageRect(BmpRect *rect, const BmpImage *image)
{
    // Row 0 is the bottom row. An image of zero width or height gives an empty rectangle, with
    // right or top at -1.
    BmpSetRect(rect, 0, image->height - 1, image->width - 1, 0);
}

void BmpNormalizeRect(BmpRect *out, const BmpRect *rect)
{
    // The copy lets out be rect itself; otherwise the new left would be read again when right is
    // chosen.
    BmpRect r = *rect;
    out->left = r.left < r.right ? r.left : r.right;
    out->right = r.left < r.right ? r.right : r.left;
    out->top = r.top > r.bottom ? r.top : r.bottom;
    out->bottom = r.top > r.bottom ? r.bottom : r.top;
}

// Equal edges are not empty: left = right = 4 is one column wide.
int BmpRectIsEmpty(const BmpRect *rect)
{
    return rect->right < rect->left || rect->top < rect->bottom;
}

// Compares edges only, so two empty rectangles with different edges are unequal.
int BmpRectEqual(const BmpRect *a, const BmpRect *b)
{
    return a->left == b->left && a->top == b->top && a->right == b->right && a->bottom == b->bottom;
}

int BmpIntersectRect(BmpRect *out, const BmpRect *a, const BmpRect *b)
{
    BmpRect r;
    if (BmpRectIsEmpty(a) || BmpRectIsEmpty(b)) {
        // Every empty result takes this one form, whichever way it came about, so such results
        // compare equal in BmpRectEqual.
        r = BmpRect{0, -1, -1, 0};
    } else {
        // Being inclusive, columns 0 to 4 and 4 to 9 still share column 4.
        r.left = a->left > b->left ? a->left : b->left;
        r.right = a->right < b->right ? a->right : b->right;
        r.top = a->top < b->top ? a->top : b->top;
        r.bottom = a->bottom > b->bottom ? a->bottom : b->bottom;
        if (BmpRectIsEmpty(&r))
            r = BmpRect{0, -1, -1, 0};
    }
    // Null is allowed here for callers that only want to know whether the two meet.
    if (out)
        *out = r;
    return !BmpRectIsEmpty(&r);
}

int BmpUnionRect(BmpRect *out, const BmpRect *a, const BmpRect *b)
{
    bool emptyA = BmpRectIsEmpty(a), emptyB = BmpRectIsEmpty(b);
    // out is not written in this case, unlike BmpIntersectRect, which stores an empty rectangle.
    if (emptyA && emptyB)
        return 0;
    // The edges of an empty rectangle must not take part, or they would stretch the result toward
    // a place that covers nothing.
    if (emptyA || emptyB) {
        *out = emptyA ? *b : *a;
        return 1;
    }
    BmpRect r;
    r.left = a->left < b->left ? a->left : b->left;
    r.right = a->right > b->right ? a->right : b->right;
    r.top = a->top > b->top ? a->top : b->top;
    r.bottom = a->bottom < b->bottom ? a->bottom : b->bottom;
    *out = r;
    return !BmpRectIsEmpty(&r);
}

int BmpOffsetRect(BmpRect *rect, int32_t dx, int32_t dy)
{
    rect->left += dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom += dy;
    return 1;
}

// Each side moves, so the width grows by twice dx. Negative values shrink, and may leave it empty:
// columns 0 to 9 by -5 become 5 to 4.
int BmpInflateRect(BmpRect *rect, int32_t dx, int32_t dy)
{
    rect->left -= dx;
    rect->right += dx;
    rect->top += dy;
    rect->bottom -= dy;
    return 1;
}

int BmpPointsBounds(BmpRect *out, const BmpPoint *points, int count)
{
    if (!out || !points || count < 1)
        return 0;
    // Starts as the one-pixel rectangle of the first point; top follows the largest y.
    BmpRect r{points[0].x, points[0].y, points[0].x, points[0].y};
    for (int i = 1; i < count; ++i) {
        if (points[i].x < r.left) r.left = points[i].x;
        if (points[i].x > r.right) r.right = points[i].x;
        if (points[i].y > r.top) r.top = points[i].y;
        if (points[i].y < r.bottom) r.bottom = points[i].y;
    }
    *out = r;
    return 1;
}

// Stores only what the kind uses. Other fields keep their contents, so after a change of kind an
// old angle or tile image is still in the record. The caller must have checked stepCount against
// BMP_FILL_MAX_STEPS, as the loop writes into fixed arrays.
static void StoreFill(BmpFill *fill, uint32_t kind, uint32_t levelCount, uint32_t stepCount, const ClrColor *steps,
                      const uint32_t *positions, const ClrColor *colourA, const ClrColor *colourB, int32_t angle,
                      uint32_t centreX, uint32_t centreY, int32_t edgePad, BmpImage *tileImage,
                      BmpFillImageProc imageCallback, uint32_t windingRule)
{
    fill->kind = kind;
    fill->levelCount = levelCount;
    fill->stepCount = stepCount;
    for (uint32_t i = 0; i < stepCount; ++i) {
        if (steps)
            fill->steps[i] = steps[i];
        // Without positions the steps are numbered 0, 1, 2 and so on, replacing earlier positions,
        // whereas missing step colours leave the earlier ones in place.
        fill->stepPositions[i] = positions ? positions[i] : i;
    }
    if (colourA)
        fill->colourA = *colourA;
    if (colourB)
        fill->colourB = *colourB;
    if (kind == BMP_FILL_LINEAR || kind == BMP_FILL_CONICAL)
        fill->angle = angle;
    if (kind == BMP_FILL_RADIAL || kind == BMP_FILL_RECTANGULAR || kind == BMP_FILL_CONICAL) {
        // Limited to 0 to 100. The value is unsigned, so a negative argument arrives as a huge
        // number and ends at 100.
        fill->centreX = centreX > 100 ? 100 : centreX;
        fill->centreY = centreY > 100 ? 100 : centreY;
    }
    if (kind == BMP_FILL_LINEAR || kind == BMP_FILL_RADIAL || kind == BMP_FILL_RECTANGULAR)
        fill->edgePad = edgePad;
    if (kind == BMP_FILL_TILED)
        fill->tileImage = tileImage;
    if (kind == BMP_FILL_CALLBACK)
        fill->imageCallback = imageCallback;
    fill->windingRule = windingRule;
}

BmpFill *BmpCreateFill(uint32_t kind, uint32_t levelCount, uint32_t stepCount, const ClrColor *steps,
                       const uint32_t *positions, const ClrColor *colourA, const ClrColor *colourB, int32_t angle,
                       uint32_t centreX, uint32_t centreY, int32_t edgePad, BmpImage *tileImage,
                       BmpFillImageProc imageCallback, uint32_t windingRule)
{
    // Tested before allocating, so a refused call has nothing to release.
    if (stepCount > BMP_FILL_MAX_STEPS)
        return nullptr;
    BmpFill *fill = static_cast<BmpFill *>(BmpAlloc(sizeof(BmpFill)));
    if (!fill)
        return nullptr;
    std::memset(fill, 0, sizeof(BmpFill));
    // These defaults are set before StoreFill, which overwrites the two colours only when it is
    // given some.
    fill->midpoint = 50;
    fill->colourA = RgbRecord(0, 0, 0);
    fill->colourB = RgbRecord(0, 0, 0);
    StoreFill(fill, kind, levelCount, stepCount, steps, positions, colourA, colourB, angle, centreX, centreY, edgePad,
              tileImage, imageCallback, windingRule);
    return fill;
}

int BmpSetFillParams(BmpFill *fill, uint32_t kind, uint32_t levelCount, uint32_t stepCount, const ClrColor *steps,
                     const uint32_t *positions, const ClrColor *colourA, const ClrColor *colourB, int32_t angle,
                     uint32_t centreX, uint32_t centreY, int32_t edgePad, BmpImage *tileImage,
                     BmpFillImageProc imageCallback, uint32_t windingRule)
{
    // Refused before anything is written, so the fill keeps its previous state.
    if (!fill || stepCount > BMP_FILL_MAX_STEPS)
        return 0;
    StoreFill(fill, kind, levelCount, stepCount, steps, positions, colourA, colourB, angle, centreX, centreY, edgePad,
              tileImage, imageCallback, windingRule);
    return 1;
}

// With a null colour this only reads the step. The index is held against stepCount, not the array
// size, so steps have to be declared through the fill parameters first.
int BmpSetFillStep(ClrColor *old, BmpFill *fill, const ClrColor *colour, uint32_t index)
{
    // Model 0 tells the caller that no previous colour was delivered when the call fails.
    if (old)
        old->model = 0;
    if (!fill || index >= fill->stepCount)
        return 0;
    if (old)
        *old = fill->steps[index];
    if (colour)
        fill->steps[index] = *colour;
    return 1;
}

// On failure out keeps its contents, unlike old in BmpSetFillStep.
int BmpGetFillStep(ClrColor *out, const BmpFill *fill, uint32_t index)
{
    if (!out || !fill || index >= fill->stepCount)
        return 0;
    *out = fill->steps[index];
    return 1;
}

// Releases the record alone; the tile image remains with whoever supplied it.
int BmpDestroyFill(BmpFill *fill)
{
    BmpFree(fill);
    return 1;
}
