// The transform filter and its mapping form.
#include "drawing/filters/udxtransform.h"

#include <memory>
#include <new>

#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/udxfactory.h"
#include "drawing/filters/udxfillconv.h"

namespace {

// Passes drawing calls on to the next device with their geometry put through a matrix. Drawing
// calls first ask Transforming(), which holds while the filter is active and the nesting count is
// zero; otherwise their arguments go on unchanged. A bitmap, vector or texture fill has its
// content drawn through the same chain, so PolyCurve and SimpleWideText raise the count during the
// call and that content is not transformed a second time. Clipping regions look at the count
// alone. Callers' records and points are copied before they are changed. UdxMappingFilter differs
// only in how its matrix is built.
bool DrawsThroughChain(const FillRecord *fill) {
    return fill && (fill->type == FILL_COLORBITMAP || fill->type == FILL_VECTOR || fill->type == FILL_TEXTURE);
}

// Raises a counter for the life of the object when asked to.
struct Nest {
    // Null when the object was told not to count, which makes the destructor do nothing as well.
    int *counter;
    Nest(int *c, bool on) : counter(on ? c : nullptr) {
        if (counter) ++*counter;
    }
    // Runs on whichever way the scope is left, so the count cannot stay raised after the call to
    // the next device.
    ~Nest() {
        if (counter) --*counter;
    }
};

}  // namespace

UdxTransformFilter::UdxTransformFilter(UdxFront *owner, UdxDevice *next, const AffineMatrix *matrix, uint32_t lensKey)
    : UdxTextStyleFilter(owner, next), lensKey_(lensKey) {
    // The matrix is copied, so the caller's need not outlive the filter; without one the identity
    // stands in.
    if (matrix) matrix_ = *matrix;
    else MtxIdentity(&matrix_);
}

UdxMappingFilter::UdxMappingFilter(UdxFront *owner, UdxDevice *next, const WorldRect *a, const WorldRect *b)
    : UdxTransformFilter(owner, next, nullptr, 0) {
    // The base constructor has already set the identity, so a missing rectangle leaves a filter
    // that moves nothing.
    if (!a || !b) return;
    // The left bottom corner of A is moved onto that of B first, and the scaling then leaves that
    // corner fixed. With A from x 0 to 100 and B from 50 to 250, x = 100 moves to 150 and, scaled
    // by 2 about 50, lands on 250.
    MtxTranslate(&matrix_, b->left - a->left, b->bottom - a->bottom);
    // Widened to double before subtracting, so a very wide rectangle does not overflow the integer
    // range.
    const double w = static_cast<double>(a->right) - a->left, h = static_cast<double>(a->top) - a->bottom;
    // An empty source rectangle keeps the axis unscaled.
    const double sx = w != 0 ? (static_cast<double>(b->right) - b->left) / w : 1.0;
    const double sy = h != 0 ? (static_cast<double>(b->top) - b->bottom) / h : 1.0;
    MtxScaleAbout(&matrix_, sx, sy, b->left, b->bottom);
}

// On return, out points at the caller's fill and outline records, so those must live as long as
// out is used. The other members of the style are carried over as they were.
int UdxTransformFilter::TransformStyle(const UdxStyle *style, UdxStyle *out, FillRecord *fill,
                                       OutlineRecord *outline) const {
    *out = style ? *style : UdxStyle{};
    // Neither record has been written here; callers pass a null style on as null instead of the
    // empty copy.
    if (!style) return 0;
    if (style->fill) {
        UdxTransformFill(style->fill, fill, &matrix_);
        out->fill = fill;
    }
    if (style->outline) {
        UdxTransformOutlineNib(style->outline, outline, &matrix_);
        out->outline = outline;
    }
    return DrawsThroughChain(style->fill);
}

// Two opposite corners would not do under a rotation: a square of side 10 turned by 45 degrees has
// one diagonal upright, a box of no width, while its four corners span about 14.
WorldRect UdxTransformFilter::TransformBounds(const WorldRect *r) const {
    POINT corners[4] = {{r->left, r->top}, {r->right, r->top}, {r->right, r->bottom}, {r->left, r->bottom}};
    MtxTransformPoints(corners, &matrix_, 4);
    WorldRect out;
    MtxBoundsOfPoints(corners, 4, &out);
    return out;
}

int UdxTransformFilter::IsRectVisible(const WorldRect *rect) {
    if (!rect) return next_->IsRectVisible(rect);
    WorldRect r = *rect;
    if (Transforming()) r = TransformBounds(rect);
    // Always in order, whatever the caller or a mirroring matrix gave.
    if (r.left > r.right) std::swap(r.left, r.right);
    // Top is the larger value in these rectangles, so this test runs the other way from the one
    // for left and right.
    if (r.top < r.bottom) std::swap(r.top, r.bottom);
    return next_->IsRectVisible(&r);
}

int UdxTransformFilter::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                                  const WorldRect *bounds, WorldRect *drawn) {
    if (!Transforming()) return next_->PolyCurve(style, count, points, nodes, bounds, drawn);
    FillRecord fill;
    OutlineRecord outline;
    UdxStyle copy;
    const bool tiled = TransformStyle(style, &copy, &fill, &outline);
    std::unique_ptr<POINT[]> moved;
    // With nothing to copy, the caller's pointer and count go on as they came.
    if (count > 0 && points) {
        moved.reset(new (std::nothrow) POINT[count]);
        if (!moved) return UDX_ERR_NO_MEMORY;
        for (int i = 0; i < count; ++i) moved[i] = points[i];
        MtxTransformPoints(moved.get(), &matrix_, count);
    }
    WorldRect b;
    if (bounds) b = TransformBounds(bounds);
    // Must stay alive until the next device returns. Tiled content that comes back into this
    // filter meanwhile finds the count raised and goes on untransformed.
    Nest nest(&nesting_, tiled);
    return next_->PolyCurve(style ? &copy : nullptr, count, moved ? moved.get() : points, nodes, bounds ? &b : nullptr,
                            drawn);
}

int UdxTransformFilter::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                                  const AffineMatrix *placement, const WorldRect *bounds, int32_t word1,
                                  int32_t word2) {
    if (!Transforming()) return next_->DrawImage(style, image, kind, imageRect, placement, bounds, word1, word2);
    FillRecord fill;
    OutlineRecord outline;
    UdxStyle copy;
    TransformStyle(style, &copy, &fill, &outline);
    // Q(x) = M(N(x) + v) - v, v the visible rectangle's (left, bottom).
    AffineMatrix q;
    if (placement) q = *placement;
    else MtxIdentity(&q);
    // Without bounds v is zero and Q is simply N followed by M. With v = (100, 0), N the identity
    // and M doubling, x = 10 goes to 110, 220 and then 120; adding v again gives 220, which is
    // M(N(x) + v).
    const int32_t vx = bounds ? bounds->left : 0, vy = bounds ? bounds->bottom : 0;
    MtxTranslate(&q, vx, vy);
    MtxConcat(&q, &matrix_);
    MtxTranslate(&q, -vx, -vy);
    // The bounds go on unchanged, since v was taken from them and Q already carries the whole
    // change.
    return next_->DrawImage(style ? &copy : nullptr, image, kind, imageRect, &q, bounds, word1, word2);
}

// Applies the matrix without asking Transforming(); that test sits in ConvertsText.
void UdxTransformFilter::ConvertFill(const FillRecord *source, FillRecord *destination) const {
    UdxTransformFill(source, destination, &matrix_);
}

void UdxTransformFilter::ConvertOutline(const OutlineRecord *source, OutlineRecord *destination) const {
    UdxTransformOutlineNib(source, destination, &matrix_);
}

int UdxTransformFilter::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    if (!Transforming()) return next_->BeginTextGroup(style, matrix, rect);
    const UdxStyle *textStyle = NewTextStyle(style);
    // The matrix and rectangle are kept in members because the group is still open when this call
    // returns. The pointers stay good until the next transformed group overwrites them.
    if (matrix) textMatrix_ = *matrix;
    else MtxIdentity(&textMatrix_);
    MtxConcat(&textMatrix_, &matrix_);
    const WorldRect *r = nullptr;
    if (rect) {
        POINT corners[2] = {{rect->left, rect->top}, {rect->right, rect->bottom}};
        MtxTransformPoints(corners, &matrix_, 2);
        textRect_ = {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
        r = &textRect_;
    }
    return next_->BeginTextGroup(textStyle, &textMatrix_, r);
}

int UdxTransformFilter::SimpleWideText(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                                       int32_t rotation, const AffineMatrix *matrix, const POINT *points,
                                       const uint16_t *codes, int count, const WorldRect *rect) {
    if (!Transforming())
        return next_->SimpleWideText(style, face, styleBits, size, rotation, matrix, points, codes, count, rect);
    FillRecord fill;
    OutlineRecord outline;
    UdxStyle copy;
    const bool tiled = TransformStyle(style, &copy, &fill, &outline);
    AffineMatrix m;
    if (matrix) m = *matrix;
    else MtxIdentity(&m);
    // The text's own matrix acts first and the filter's after it. Points, size and rotation go on
    // as given, because this matrix carries the change.
    MtxConcat(&m, &matrix_);
    WorldRect b;
    if (rect) b = TransformBounds(rect);
    Nest nest(&nesting_, tiled);
    return next_->SimpleWideText(style ? &copy : nullptr, face, styleBits, size, rotation, &m, points, codes, count,
                                 rect ? &b : nullptr);
}

int UdxTransformFilter::AddClippingRegion(const GduShape *region, int combine, int flag) {
    // Regions are transformed whenever no tiled content is being drawn, also after the
    // lens this filter belongs to has ended.
    if (nesting_ != 0 || !region) return next_->AddClippingRegion(region, combine, flag);
    GduShape copy = *region;
    // The region copy is shallow, so the arrays it may point to stand outside the switch and live
    // until the next device has returned.
    std::unique_ptr<POINT[]> moved;
    POINT corners[5];
    static const uint8_t kRectNodes[5] = {0x00, 0x40, 0x40, 0x40, 0x48};
    switch (region->kind) {
    case GDU_SHAPE_XBAND:
    case GDU_SHAPE_YBAND: {
        const bool x = region->kind == GDU_SHAPE_XBAND;
        POINT ends[2] = {{x ? region->a : 0, x ? 0 : region->a}, {x ? region->b : 0, x ? 0 : region->b}};
        MtxTransformPoints(ends, &matrix_, 2);
        copy.a = x ? ends[0].x : ends[0].y;
        copy.b = x ? ends[1].x : ends[1].y;
        // A mirroring matrix turns the limits round: 10 and 30 become -10 and -30, and are put
        // back as -30 to -10.
        if (copy.a > copy.b) std::swap(copy.a, copy.b);
        break;
    }
    case GDU_SHAPE_RECT: {
        // {top, left, bottom, right}: an axis-parallel result stays a rectangle, any
        // other becomes the closed path of its corners.
        corners[0] = {region->b, region->a};
        corners[1] = {region->d, region->a};
        corners[2] = {region->d, region->c};
        corners[3] = {region->b, region->c};
        MtxTransformPoints(corners, &matrix_, 4);
        corners[4] = corners[0];
        if (matrix_.b == 0 && matrix_.c == 0) {
            WorldRect r;
            MtxBoundsOfPoints(corners, 4, &r);
            copy.a = r.top, copy.b = r.left, copy.c = r.bottom, copy.d = r.right;
        } else {
            // Cleared first, so the rectangle's numbers are not taken for fields of a path; the
            // zeros in d and e mark borrowed arrays, as in the path case.
            copy = {};
            copy.kind = GDU_SHAPE_PATH;
            copy.count = 5;
            copy.points = corners;
            copy.nodes = kRectNodes;
        }
        break;
    }
    case GDU_SHAPE_PATH:
        if (region->count > 0 && region->points) {
            moved.reset(new (std::nothrow) POINT[region->count]);
            if (!moved) return UDX_ERR_NO_MEMORY;
            for (int i = 0; i < region->count; ++i) moved[i] = region->points[i];
            MtxTransformPoints(moved.get(), &matrix_, region->count);
            // Only the points are replaced. The nodes remain the caller's array, as a matrix does
            // not change them.
            copy.points = moved.get();
            copy.d = 0, copy.e = 0;  // borrowed arrays
        }
        break;
    default:
        break;
    }
    return next_->AddClippingRegion(&copy, combine, flag);
}

void UdxTransformFilter::EndLensEffect(uint32_t key) {
    // Nothing sets active_ back, so the filter stays off for good. The key is passed on in either
    // case, since devices further down may hold it too.
    if (key == lensKey_) active_ = 0;
    next_->EndLensEffect(key);
}

int UdxTransformFilter::ToDeviceUnits(int count, const POINT *source, POINT *destination) {
    if (!Transforming()) return next_->ToDeviceUnits(count, source, destination);
    enum { kPiece = 256 };
    POINT piece[kPiece];
    int result = 1;
    for (int at = 0; at < count; at += kPiece) {
        const int n = count - at < kPiece ? count - at : kPiece;
        // Each piece is copied before its results are written, so the source is left alone and may
        // be the same array as the destination. 600 points go as 256, 256 and 88.
        for (int i = 0; i < n; ++i) piece[i] = source[at + i];
        MtxTransformPoints(piece, &matrix_, n);
        result = next_->ToDeviceUnits(n, piece, destination + at);
    }
    // This is the answer for the last piece, or 1 when there were no points and the next device
    // was not asked.
    return result;
}

int UdxTransformFilter::FromDeviceUnits(int count, const POINT *source, POINT *destination) {
    const int result = next_->FromDeviceUnits(count, source, destination);
    // The inverse comes after the device's own conversion because ToDeviceUnits applies the matrix
    // before it.
    if (Transforming() && destination && count > 0) MtxInverseTransformPoints(destination, &matrix_, count);
    return result;
}

// Gives null when there is no memory. Missing arguments mean the identity and lens key 0.
UdxDevice *UdxMakeTransformFilter(int, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args) {
    return new (std::nothrow) UdxTransformFilter(owner, next, args ? args->matrix : nullptr, args ? args->lensKey : 0);
}

UdxDevice *UdxMakeMappingFilter(int, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args) {
    return new (std::nothrow) UdxMappingFilter(owner, next, args ? args->logical : nullptr, args ? args->target : nullptr);
}
