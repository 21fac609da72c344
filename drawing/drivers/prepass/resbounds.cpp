// The measuring device: strokes go through the outline renderer into this device,
// whose polygon and polyline primitives only widen the bounds.
#include <climits>
#include <cstring>
#include <new>

#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"
#include "base/base.h"
#include "drawing/drivers/prepass/resdriver.h"
#include "drawing/drivers/prepass/resprivate.h"
#include "drawing/helpers/drawhelpers.h"

// Sets the sides inside out, with the largest value where a minimum belongs and the smallest where
// a maximum does. The first rectangle added then replaces all four. The y axis points up, so top
// is the maximum.
void UdxBoundsEmpty(WorldRect *bounds) {
    bounds->left = INT_MAX;
    bounds->top = INT_MIN;
    bounds->right = INT_MIN;
    bounds->bottom = INT_MAX;
}

// One inverted axis is enough to be empty. A single point, with left equal to right and top equal
// to bottom, is not.
int UdxBoundsIsEmpty(const WorldRect *bounds) { return bounds->left > bounds->right || bounds->bottom > bounds->top; }

// Widens bounds to take in rect, whose sides may come in either order: left 10 and right 2 count
// as 2 to 10. The bounds must have been set up by UdxBoundsEmpty or hold a real rectangle.
void UdxBoundsAdd(WorldRect *bounds, const WorldRect *rect) {
    // An empty rectangle has to be caught before its sides are sorted. Sorting would turn INT_MAX
    // and INT_MIN round into a rectangle that covers everything.
    if (!rect || (rect->left == INT_MAX && rect->right == INT_MIN)) return;
    const int32_t l = rect->left < rect->right ? rect->left : rect->right;
    const int32_t r = rect->left < rect->right ? rect->right : rect->left;
    const int32_t b = rect->bottom < rect->top ? rect->bottom : rect->top;
    const int32_t t = rect->bottom < rect->top ? rect->top : rect->bottom;
    if (l < bounds->left) bounds->left = l;
    if (r > bounds->right) bounds->right = r;
    if (b < bounds->bottom) bounds->bottom = b;
    if (t > bounds->top) bounds->top = t;
}

namespace {

// A rectangle through the device's unit conversion, sides put in order again.
void ConvertRect(UdxDevice *device, const WorldRect *in, WorldRect *out) {
    // Two opposite corners are enough as long as the conversion only scales, shifts or flips each
    // axis. They are copied first, so in and out may be the same rectangle.
    POINT p[2] = {{in->left, in->top}, {in->right, in->bottom}}, d[2];
    device->ToDeviceUnits(2, p, d);
    out->left = d[0].x < d[1].x ? d[0].x : d[1].x;
    out->right = d[0].x < d[1].x ? d[1].x : d[0].x;
    out->bottom = d[0].y < d[1].y ? d[0].y : d[1].y;
    out->top = d[0].y < d[1].y ? d[1].y : d[0].y;
}

}  // namespace

// The unit device is borrowed: the destructor does not free it, so it has to outlive this object.
// With null, coordinates pass through unchanged.
UdxBoundsDevice::UdxBoundsDevice(UdxDevice *unitDevice) : unitDevice_(unitDevice) { UdxBoundsEmpty(&bounds_); }

UdxBoundsDevice::~UdxBoundsDevice() {
    if (nodeHandle_) MemUnlockFree(&nodeHandle_);
    if (pointHandle_) MemUnlockFree(&pointHandle_);
}

// Makes both scratch buffers hold more than count entries. The old contents are lost, because a
// buffer that is too small is freed before the new one is allocated. Its capacity is zero in
// between, so after a failed allocation the next call tries again instead of using a buffer that
// is gone.
int UdxBoundsDevice::Reserve(int count) {
    if (count < 1) return 0;
    // The comparison includes equality because count + 1 entries are allocated. Rectangle's 17
    // gives a capacity of 18; Ellipse's 18 then no longer fits and gives 19, after which both
    // calls reuse the buffer.
    if (count >= pointCapacity_) {
        if (pointHandle_) MemUnlockFree(&pointHandle_);
        pointCapacity_ = 0;
        void *address = nullptr;
        if (!MemAllocLock(&pointHandle_, &address, static_cast<uint32_t>(sizeof(POINT) * (count + 1)))) return 0;
        pointCapacity_ = count + 1;
    }
    if (count >= nodeCapacity_) {
        if (nodeHandle_) MemUnlockFree(&nodeHandle_);
        nodeCapacity_ = 0;
        void *address = nullptr;
        if (!MemAllocLock(&nodeHandle_, &address, static_cast<uint32_t>(count + 1))) return 0;
        nodeCapacity_ = count + 1;
    }
    return 1;
}

void UdxBoundsDevice::AddPoints(const POINT *points, int count) {
    if (!points || count < 1) return;
    WorldRect r;
    MtxBoundsOfPoints(points, count, &r);
    UdxBoundsAdd(&bounds_, &r);
}

// Measures a path in one of two ways. Without a visible outline the path's own box is converted
// into drawn. With one, the outline renderer draws into this same object, and FillPolygon,
// DrawPolyline and StrokePath collect the points in bounds_.
int UdxBoundsDevice::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                               const WorldRect *bounds, WorldRect *drawn) {
    if (!style || !ResOutlineDrawn(style->outline)) {
        // With no bounds and no points either, drawn is left as the caller set it, so callers
        // should give it a value first.
        if (!drawn) return 0;
        if (bounds) {
            ConvertRect(this, bounds, drawn);
        } else if (points && count > 0) {
            WorldRect r;
            MtxBoundsOfPoints(points, count, &r);
            ConvertRect(this, &r, drawn);
        }
        return 0;
    }
    // Each stroke is measured from scratch. Without this the result would also cover the strokes
    // measured before it. If the renderer draws nothing, drawn receives the empty rectangle, which
    // UdxBoundsAdd ignores.
    UdxBoundsEmpty(&bounds_);
    if (!UdxDrawOutline(this, nodes, points, count, style->outline, flattening_, miterLimit_)) return UDX_ERR_FAILED;
    if (drawn) *drawn = bounds_;
    return 0;
}

template <class Make>
int UdxBoundsDevice::MeasureMadePath(const UdxStyle *style, int room, Make make, WorldRect *drawn) {
    if (!Reserve(room)) return UDX_ERR_NO_MEMORY;
    POINT *points = static_cast<POINT *>(MemLock(pointHandle_, 0));
    uint8_t *nodes = static_cast<uint8_t *>(MemLock(nodeHandle_, 0));
    int result = UDX_ERR_FAILED;
    const int n = make(pointCapacity_, points, nodes);
    if (n > 0) {
        WorldRect r;
        MtxBoundsOfPoints(points, n, &r);
        result = PolyCurve(style, n, points, nodes, &r, drawn);
    }
    MemUnlock(nodeHandle_);
    MemUnlock(pointHandle_);
    return result;
}

// The caller's bounds are ignored here and in Ellipse; the box is taken from the path actually
// made.
int UdxBoundsDevice::Rectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                               int32_t radius, int32_t rotation, const WorldRect *, WorldRect *drawn) {
    return MeasureMadePath(
        style, 17,
        [&](int capacity, POINT *points, uint8_t *nodes) {
            return GduMakeRoundRectPath(cx, cy, width, height, radius, rotation, capacity, points, nodes);
        },
        drawn);
}

int UdxBoundsDevice::Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height,
                             int32_t startAngle, int32_t endAngle, int32_t pie, int32_t rotation, const WorldRect *,
                             WorldRect *drawn) {
    return MeasureMadePath(
        style, 18,
        [&](int capacity, POINT *points, uint8_t *nodes) {
            return GduMakeEllipsePath(cx, cy, width, height, 0, 0, startAngle, endAngle, 1, pie, rotation, capacity,
                                      points, nodes);
        },
        drawn);
}

int UdxBoundsDevice::ToDeviceUnits(int count, const POINT *source, POINT *destination) {
    if (unitDevice_) return unitDevice_->ToDeviceUnits(count, source, destination);
    // memmove, because source and destination may be the same array.
    if (count > 0 && source && destination) std::memmove(destination, source, sizeof(POINT) * count);
    return 1;
}

int UdxBoundsDevice::FromDeviceUnits(int count, const POINT *source, POINT *destination) {
    if (unitDevice_) return unitDevice_->FromDeviceUnits(count, source, destination);
    if (count > 0 && source && destination) std::memmove(destination, source, sizeof(POINT) * count);
    return 1;
}

int UdxBoundsDevice::GetNativePenLimit() { return unitDevice_ ? unitDevice_->GetNativePenLimit() : 8; }

int UdxBoundsDevice::FillPolygon(const POINT *points, int count, const ClrColor *) {
    AddPoints(points, count);
    return 0;
}

int UdxBoundsDevice::DrawPolyline(const POINT *points, int count, const ClrColor *) {
    AddPoints(points, count);
    return 0;
}

// A thin pen: the path's own points (a curve lies within its control points).
int UdxBoundsDevice::StrokePath(const POINT *points, const uint8_t *, int count, const ClrColor *) {
    AddPoints(points, count);
    return 0;
}

// Grows a rectangle by half the outline's reach on each side before it is converted. Without a
// visible outline the rectangle is only converted.
int UdxBoundsDevice::MeasureOutline(const OutlineRecord *outline, const WorldRect *rect, WorldRect *out) {
    if (!rect || !out) return UDX_ERR_FAILED;
    WorldRect r = *rect;
    if (ResOutlineDrawn(outline)) {
        POINT p[2] = {{0, 0}, {UdxOutlineReach(outline), 0}}, d[2];
        ToDeviceUnits(2, p, d);
        int32_t half = d[1].x - d[0].x;
        if (half < 0) half = -half;
        // Halves and rounds up, so the stroke is not cut short: 5 gives 3 and 4 gives 2.
        half = half / 2 + (half & 1);
        // The sides may come in either order, so each is moved away from its opposite. A fixed
        // sign would shrink a rectangle whose left is greater than its right.
        const bool xUp = r.left <= r.right, yUp = r.bottom <= r.top;
        r.left += xUp ? -half : half;
        r.right += xUp ? half : -half;
        r.bottom += yUp ? -half : half;
        r.top += yUp ? half : -half;
    }
    ConvertRect(this, &r, out);
    return 0;
}

int UdxBoundsDevice::MeasureTransformedRect(const WorldRect *rect, const AffineMatrix *matrix, WorldRect *out) {
    if (!out) return UDX_ERR_FAILED;
    if (!rect) return UDX_ERR_FAILED;
    // All four corners are needed, since after a rotation any of them can be the outermost. A 10
    // by 10 square turned by 45 degrees is about 14 wide, while two opposite corners alone would
    // give a box with no extent along one axis.
    POINT corners[4] = {{rect->left, rect->top}, {rect->right, rect->top}, {rect->right, rect->bottom},
                        {rect->left, rect->bottom}};
    if (matrix) MtxTransformPoints(corners, matrix, 4);
    WorldRect r;
    MtxBoundsOfPoints(corners, 4, &r);
    ConvertRect(this, &r, out);
    return 0;
}
