/* Stroking a node-typed path as an outline record describes it: thin pens as GDI
 * polylines (dashes cut into separate runs), wide pens as filled polygons built through
 * two nib matrices (an elliptic, rotated or transformed nib), with caps, joins, dashes
 * and arrowheads. Without a drawing context the polylines and polygons go to a
 * callback instead. */
#ifndef NORVA_GRAPHICS_GDI_GDUOUTLINE_H
#define NORVA_GRAPHICS_GDI_GDUOUTLINE_H

#include <windows.h>

#include <cstdint>

#include "graphics/geometry/geometry.h"

struct CGIContext;
struct OutlineRecord;
struct UdxDeviceOptions;

/* (points, count, user value) -> 0 stops the stroke (GduDrawOutline then answers 0). */
typedef int (*GduSegmentProc)(const POINT *points, int count, void *user);

/* Strokes the path. With a context, user is its UdxDeviceOptions (or null for the
 * defaults); without one every run and polygon goes to callback(points, count, user).
 * 1 drawn; 0 when the pen or brush could not be made or the callback stopped. */
int GduDrawOutline(CGIContext *ctx, const uint8_t *nodes, const POINT *points, int count,
                   const OutlineRecord *outline, int level, int32_t miterLimit, GduSegmentProc callback, void *user);

/* 1 when GduDrawOutline strokes the outline with a pen, thin, solid and without arrowheads,
 * with the pen's width in device pixels in pixels and its colour (the options' palette and
 * brush mode give it) in color; 0 otherwise. GduSolidPen(*pixels, *color) is that pen. */
int GduThinPenStyle(UdxDeviceOptions *gc, const OutlineRecord *outline, int *pixels, COLORREF *color);

/* A maps page vectors into nib space (the nib a circle of radius 256), B maps nib space
 * back; detail 0 gives a round nib. */
void GduNibMatrices(AffineMatrix *a, AffineMatrix *b, const OutlineRecord *outline, int detail);

/* Vector helpers of the stroker: each vector (x, y) becomes (256y/L, -256x/L), resp.
 * scaled to length 512; L the truncated length, zero vectors are left alone. */
void GduNibNormals(POINT *vectors, int count);
void GduNormalize512(POINT *vector);
void GduPointSub(const POINT *a, const POINT *b, POINT *out);
void GduPointAdd(const POINT *a, const POINT *b, POINT *out);

/* Neighbouring points within a figure (tangent ends). */
void GduNextDistinctPoint(const POINT *points, const uint8_t *nodes, int index, int count, POINT *out);
void GduLastDistinctPoint(const POINT *points, const uint8_t *nodes, int start, int count, POINT *out);
void GduForwardTangentPoint(const POINT *points, const uint8_t *nodes, int index, int count, const POINT *fallback,
                            POINT *out);
void GduBackwardTangentPoint(const POINT *points, const uint8_t *nodes, int index, const POINT *fallback,
                             POINT *out);

/* A run as a polyline, or one pixel when it spans less than a device pixel. */
int GduDrawPolylineOrPixel(CGIContext *ctx, const POINT *points, int count, COLORREF color);
/* Cap and join polygons; their point counts (0 for none). out holds 40 points. */
int GduLineCap(CGIContext *ctx, int cap, const POINT *end, const POINT *inner, const AffineMatrix *a,
               const AffineMatrix *b, POINT *out, int level);
int GduRoundCap(CGIContext *ctx, const POINT *end, const POINT *inner, const AffineMatrix *a, const AffineMatrix *b,
                POINT *out, int level);
int GduLineJoin(CGIContext *ctx, int join, const POINT *previous, const POINT *node, const POINT *next,
                const AffineMatrix *a, const AffineMatrix *b, POINT *out, int level, int32_t miterLimit);

#endif
