/* The four fountain kinds painted as solid bands on a GDI drawing context, over the
 * reference rectangle and limited to the path's bounds; the path itself is cut out by
 * the caller (clip region or exclusive-or passes). */
#ifndef NORVA_GRAPHICS_GDI_GDUFOUNT_H
#define NORVA_GRAPHICS_GDI_GDUFOUNT_H

#include <windows.h>

#include <cstdint>

struct UdxDeviceOptions;
struct FillRecord;
struct ClrColor;
struct CGIContext;
struct WorldRect;

/* Each takes the whole fill record (fountain type) and returns 1 drawn, 0 when memory,
 * the colour blend or a band failed. The record is never written. */
int GduDrawLinearFountain(UdxDeviceOptions *gc, const POINT *points, uint32_t total, const WorldRect *reference,
                          const WorldRect *pathBounds, const FillRecord *fill, int clipped);
int GduDrawRadialFountain(UdxDeviceOptions *gc, const WorldRect *reference, const WorldRect *pathBounds,
                          const FillRecord *fill, int clipped);
int GduDrawConicalFountain(UdxDeviceOptions *gc, const WorldRect *reference, const WorldRect *pathBounds,
                           const FillRecord *fill, int clipped);
int GduDrawSquareFountain(UdxDeviceOptions *gc, const WorldRect *reference, const WorldRect *pathBounds,
                          const FillRecord *fill, int clipped);

/* One band polygon in one colour. 1 drawn. */
int GduFillBandPolygon(UdxDeviceOptions *gc, const POINT *points, int count, const ClrColor *color);
/* The larger logical extent of one device pixel. */
int GduLogicalPixelSize(CGIContext *ctx);
/* A circle (w >= r) or ring of radius r and width w about (x, y), flattened into out
 * (room for 280 points); the point count, 0 when nothing can be drawn. */
int GduMakeCirclePolygon(UdxDeviceOptions *gc, POINT *out, int32_t r, int32_t w, int32_t x, int32_t y);
/* Square corners brought within +-2147483620; the closed polygon's point count. out
 * holds 13 points. */
int GduClipQuadToRange(const double *corners, POINT *out);

#endif
