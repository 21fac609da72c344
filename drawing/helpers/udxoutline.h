/* Outlines for drivers and filters that draw strokes as simpler operations: a stroke
 * becomes one StrokePath (thin solid pens), polylines (thin pens with dashes or
 * arrowheads) or filled polygons under the winding rule (wide pens), with caps, joins,
 * dashes and arrowheads. Everything goes through the given device's own operations, so
 * a filter that passes itself gets the fragments back (the clip filter clips them).
 * The nib's shape comes from the rendering library's nib matrices: N takes page vectors
 * into nib space, S brings nib vectors (a pen of radius 256) back. */
#ifndef NORVA_DRAWING_HELPERS_UDXOUTLINE_H
#define NORVA_DRAWING_HELPERS_UDXOUTLINE_H

#include <windows.h>

#include <cstdint>

struct AffineMatrix;
struct ClrChain;
struct ClrColor;
struct OutlineRecord;
class UdxDevice;

enum { UDX_ARROW_START = 0x4803, UDX_ARROW_END = 0x4804 };

/* 1 drawn (or nothing to draw); 0 when the point buffer cannot be had, or on the hairline
 * path when the device's StrokePath fails. */
int UdxDrawOutline(UdxDevice *device, const uint8_t *nodes, const POINT *points, int count,
                   const OutlineRecord *outline, int32_t flattening, int32_t miterLimit);
/* 1 when the pen is wider than the limit (-1: the device's native pen limit in device
 * units, 8 without a device). */
int UdxPenIsWide(UdxDevice *device, int limit, const OutlineRecord *outline);
/* How far the pen reaches beyond the path. */
int32_t UdxOutlineReach(const OutlineRecord *outline);
/* Copies the record with its colour put through the chain. 1. */
int UdxTintOutline(const OutlineRecord *source, OutlineRecord *destination, const ClrChain *chain);
int UdxConvertOutlineColors(const OutlineRecord *source, OutlineRecord *destination, const ClrChain *chain);
/* Copies the record; unless there is no outline, the nib transform is followed by the
 * matrix and marked in force. 1. */
int UdxTransformOutlineNib(const OutlineRecord *source, OutlineRecord *destination, const AffineMatrix *matrix);
/* The nib matrices of the record (calligraphic form). */
void UdxMakeNibMatrices(const OutlineRecord *outline, AffineMatrix *n, AffineMatrix *s);
/* Cap and join points (absolute); their count, 0 for none. out holds 40 points. */
int UdxOutlineCap(UdxDevice *device, int cap, const POINT *end, const POINT *neighbour, const AffineMatrix *n,
                  const AffineMatrix *s, POINT *out, int32_t flattening);
int UdxOutlineJoin(UdxDevice *device, int join, const POINT *previous, const POINT *corner, const POINT *next,
                   const AffineMatrix *n, const AffineMatrix *s, POINT *out, int32_t flattening, int32_t miterLimit);
/* Draws the arrowhead of the handle at *end along the direction; *end may be pulled back
 * under it (keepEnd 0). The record is read only within its block. */
void UdxDrawArrowhead(UdxDevice *device, uint32_t arrow, const POINT *neighbour, POINT *end, const POINT *direction,
                      int keepEnd, const AffineMatrix *n, const AffineMatrix *s, const ClrColor *color, int endCode,
                      int32_t flattening);
/* 1 when an open figure has a segment. */
int UdxHasOpenSegment(int count, const uint8_t *nodes);

#endif
