// The rendering library's device calls, on the drawing interface's side.
#include "drawing/helpers/udxgdu.h"

#include <cstring>

#include "base/base.h"
#include "drawing/drawing.h"
#include "graphics/cgi/cgi.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"

namespace {

// Connects a rendering library that works with plain function pointers to the methods of
// UdxDevice. The small functions at the top forward clip requests and unit conversions; the clip
// ones sit in a table that UdxInstallGduServices must hand over before the library can use it,
// while the conversions travel with each flattening call. The drawing functions build a path in
// temporary blocks and pass it to the device's PolyCurve. The remaining helpers save and set a
// context's mapping and place rectangles through a matrix.
int IsFilterClipping(UdxDevice *device) { return device->IsFilterClipping(); }
int AddClippingRegion(UdxDevice *device, const GduShape *region, int combine, int flag) {
    return device->AddClippingRegion(region, combine, flag);
}
int RemoveLastClippingRegion(UdxDevice *device) { return device->RemoveLastClippingRegion(); }

// The library is given this table's address, so it has static storage and stays valid for the
// whole run.
const GduClipDeviceServices kClipServices = {IsFilterClipping, AddClippingRegion, RemoveLastClippingRegion};

// A points array and a node-byte array in memory-handle blocks, freed on leaving.
struct PathBlocks {
    // Zero marks a block that was not obtained, which is how the destructor knows what to free.
    MemHandle pointsHandle = 0, nodesHandle = 0;
    POINT *points = nullptr;
    uint8_t *nodes = nullptr;
    // The second block is requested only if the first succeeded. After a failure the object can
    // simply go out of scope, and the destructor releases what was obtained.
    bool Allocate(int count) {
        return MemAllocLock(&pointsHandle, &points, sizeof(POINT) * count) &&
               MemAllocLock(&nodesHandle, &nodes, static_cast<uint32_t>(count));
    }
    ~PathBlocks() {
        if (pointsHandle) MemUnlockFree(&pointsHandle);
        if (nodesHandle) MemUnlockFree(&nodesHandle);
    }
};

// The comma drops whatever the conversion returns and reports 1 to the library. The untyped
// pointer must be the UdxDevice that CallbacksFor stored.
int DeviceToUnits(int count, const POINT *source, POINT *destination, void *device) {
    return static_cast<UdxDevice *>(device)->ToDeviceUnits(count, source, destination), 1;
}
int DeviceFromUnits(int count, const POINT *source, POINT *destination, void *device) {
    return static_cast<UdxDevice *>(device)->FromDeviceUnits(count, source, destination), 1;
}
// Stands in for a conversion when there is no device. Source and destination may overlap or be the
// same array.
int CopyUnits(int count, const POINT *source, POINT *destination, void *) {
    if (source != destination) std::memmove(destination, source, sizeof(POINT) * count);
    return 1;
}

// The from-units function comes before the to-units one; swapping them would still compile, as
// both have the same signature.
GduDeviceCallbacks CallbacksFor(UdxDevice *device) {
    if (device) return {device, DeviceFromUnits, DeviceToUnits};
    return {nullptr, CopyUnits, CopyUnits};
}

}  // namespace

void UdxInstallGduServices() { GduSetClipDeviceServices(&kClipServices); }

int GduDrawRectangleAsPolyCurve(UdxDevice *device, const UdxStyle *style, int32_t cx, int32_t cy, int32_t width,
                                int32_t height, int32_t radius, int32_t rotation, const WorldRect *bounds,
                                WorldRect *drawn) {
    // Rounded corners need more points than the 5 of a plain closed rectangle. The same number
    // sizes the blocks and limits the path builder, so the two must stay equal.
    const int capacity = radius != 0 ? 17 : 5;
    PathBlocks path;
    if (!path.Allocate(capacity)) return UDX_ERR_NO_MEMORY;
    const int count =
        GduMakeRoundRectPath(cx, cy, width, height, radius, rotation, capacity, path.points, path.nodes);
    // A path that cannot be built is reported with the same code as a failed allocation.
    if (count < 1) return UDX_ERR_NO_MEMORY;
    // The blocks live until PolyCurve has returned and are freed right after.
    return device->PolyCurve(style, count, path.points, path.nodes, bounds, drawn);
}

int GduDrawEllipseAsPolyCurve(UdxDevice *device, const UdxStyle *style, int32_t cx, int32_t cy, int32_t width,
                              int32_t height, int32_t startAngle, int32_t endAngle, int pie, int32_t rotation,
                              const WorldRect *bounds, WorldRect *drawn) {
    // A pie gets room for two more points than an open arc.
    const int capacity = pie ? 18 : 16;
    PathBlocks path;
    if (!path.Allocate(capacity)) return UDX_ERR_NO_MEMORY;
    const int count = GduMakeEllipsePath(cx, cy, width, height, 0, 0, startAngle, endAngle, 1, pie, rotation,
                                         capacity, path.points, path.nodes);
    if (count < 1) return UDX_ERR_NO_MEMORY;
    return device->PolyCurve(style, count, path.points, path.nodes, bounds, drawn);
}

int GduFlattenPathToPolygons(UdxDevice *device, const uint8_t *nodes, const POINT *points, int count, int level,
                             POINT *outPoints, int32_t *outCounts, uint32_t *outTotal, int *outPolygons,
                             int32_t *outGroups, int *outGroupCount, GduFlatSpill *spill) {
    const GduDeviceCallbacks callbacks = CallbacksFor(device);
    // Without a device the library gets a null pointer rather than the copying callbacks, as in
    // GduFlattenBezier.
    return GduFlattenPathThroughCallbacks(device ? &callbacks : nullptr, nodes, points, count, level, outPoints,
                                          outCounts, outTotal, outPolygons, outGroups, outGroupCount, spill);
}

int GduFlattenBezier(UdxDevice *device, const POINT *segment, POINT *out, int level) {
    if (!device) return GduFlattenBezierThroughCallbacks(nullptr, segment, out, level);
    const GduDeviceCallbacks callbacks = CallbacksFor(device);
    return GduFlattenBezierThroughCallbacks(&callbacks, segment, out, level);
}

// Differs from GduFlattenBezier in that callbacks are passed even for a null device, which then
// copy the points unchanged, and in that the level is fixed at 1.
int GduFlattenBezierThroughDevice(UdxDevice *device, const POINT *segment, POINT *out) {
    const GduDeviceCallbacks callbacks = CallbacksFor(device);
    return GduFlattenBezierThroughCallbacks(&callbacks, segment, out, 1);
}

// The two local variables are reused for window and viewport, so each result is stored before the
// next query overwrites it.
void UdxGetContextMapping(CGIContext *cgi, UdxMapping *m) {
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
}

// Writes back the values UdxGetContextMapping reads, so the two can save and restore a mapping
// around other work.
void UdxSetContextMapping(CGIContext *cgi, const UdxMapping *m) {
    CGISetWindowOrg(cgi, m->windowOrgX, m->windowOrgY);
    CGISetWindowExt(cgi, m->windowExtX, m->windowExtY);
    CGISetViewportOrg(cgi, m->viewportOrgX, m->viewportOrgY);
    CGISetViewportExt(cgi, m->viewportExtX, m->viewportExtY);
}

AffineMatrix UdxPlacementAbout(const WorldRect &v, const AffineMatrix *placement) {
    AffineMatrix m;
    MtxIdentity(&m);
    if (placement) {
        // Moving the corner to the origin first makes a pure turn or scale leave it in place: with
        // v at (100, 50) that point goes to (0, 0), stays there, and returns to (100, 50).
        MtxTranslate(&m, -v.left, -v.bottom);
        MtxConcat(&m, placement);
        MtxTranslate(&m, v.left, v.bottom);
    }
    return m;
}

void UdxPlacedRectPath(const WorldRect &rect, const AffineMatrix *placement, POINT points[5], uint8_t nodes[5],
                       WorldRect *bounds) {
    GduMakeRectPath(rect.left, rect.top, rect.right, rect.bottom, points, nodes);
    // The placement is applied as given, not about a corner; a caller wanting that passes the
    // matrix from UdxPlacementAbout. The node bytes are unaffected.
    if (placement) MtxTransformPoints(points, placement, 5);
    // Taken after the transform, so the bounds fit the turned rectangle and not the original one.
    MtxBoundsOfPoints(points, 5, bounds);
}
