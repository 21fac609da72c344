/* The rendering library's calls that take a device of the drawing interface: shapes
 * drawn as paths through a device, flattening measured through a device's unit
 * conversion, and the clip-device services the library's fill clips ask for. The
 * library sits below and knows devices only through the table installed here. */
#ifndef NORVA_DRAWING_HELPERS_UDXGDU_H
#define NORVA_DRAWING_HELPERS_UDXGDU_H

#include <windows.h>

#include <cstdint>

struct AffineMatrix;
struct CGIContext;
struct GduFlatSpill;
struct UdxMapping;
struct UdxStyle;
struct WorldRect;
class UdxDevice;

/* Installs the clip-device services in the rendering library (GduSetClipDeviceServices);
 * done by UdxInit and by each driver that gives its context a clip device. */
void UdxInstallGduServices();

/* A GDI driver's device mapping: its context's window and viewport, read or set. */
void UdxGetContextMapping(CGIContext *cgi, UdxMapping *m);
void UdxSetContextMapping(CGIContext *cgi, const UdxMapping *m);

/* An image or shape placement as it acts on every device: about the lower-left corner v of
 * the bounds (translate there, the placement, translate back); the identity without one. */
AffineMatrix UdxPlacementAbout(const WorldRect &v, const AffineMatrix *placement);
/* The rectangle's closed path, the placement (if any) applied to its points, and the
 * bounds of the placed points. */
void UdxPlacedRectPath(const WorldRect &rect, const AffineMatrix *placement, POINT points[5], uint8_t nodes[5],
                       WorldRect *bounds);

/* The device's PolyCurve result, or UDX_ERR_NO_MEMORY when the path cannot be made. */
int GduDrawRectangleAsPolyCurve(UdxDevice *device, const UdxStyle *style, int32_t cx, int32_t cy, int32_t width,
                                int32_t height, int32_t radius, int32_t rotation, const WorldRect *bounds,
                                WorldRect *drawn);
int GduDrawEllipseAsPolyCurve(UdxDevice *device, const UdxStyle *style, int32_t cx, int32_t cy, int32_t width,
                              int32_t height, int32_t startAngle, int32_t endAngle, int pie, int32_t rotation,
                              const WorldRect *bounds, WorldRect *drawn);

/* Node-typed paths into polygons (outputs and spill as GduFlattenPathForDevice's,
 * graphics/gdi/gduflat.h), measuring curves through the device's unit conversion and
 * rounding. 1. */
int GduFlattenPathToPolygons(UdxDevice *device, const uint8_t *nodes, const POINT *points, int count, int level,
                             POINT *outPoints, int32_t *outCounts, uint32_t *outTotal, int *outPolygons,
                             int32_t *outGroups, int *outGroupCount, GduFlatSpill *spill = nullptr);
/* One Bezier segment measured on the device (as given for a null device): the piece
 * count n and n + 1 points; out holds 33 points. */
int GduFlattenBezier(UdxDevice *device, const POINT *segment, POINT *out, int level);
int GduFlattenBezierThroughDevice(UdxDevice *device, const POINT *segment, POINT *out);

#endif
