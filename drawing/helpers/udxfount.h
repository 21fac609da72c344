/* Fountain fills for devices that cannot fill a path with a colour blend: the bands of
 * the four fountain kinds (1 linear, 2 radial, 3 conical, 4 square) as flat-coloured
 * polygons drawn with the device's FillPolygon, inside a clip region the caller has
 * pushed for the path; and the fill record's size and copy. */
#ifndef NORVA_DRAWING_HELPERS_UDXFOUNT_H
#define NORVA_DRAWING_HELPERS_UDXFOUNT_H

#include <windows.h>

#include <cstdint>

#include "base/base.h"

class UdxDevice;
struct FillRecord;

enum : int { UDX_RING_POINT_ROOM = 280 }; /* two flattened circles and the closing point */

/* Frame of kinds 1 and 4: the quadrilateral (four points) and, for kind 1, the start
 * and end of the object along the blend in per mille. 1; 0 without work memory. */
int UdxFountainFrame(const POINT *points, int count, const WorldRect *cover, const WorldRect *object,
                     const FillRecord *fill, POINT *quad, int32_t *start, int32_t *end);
/* 1; 0 when the colours cannot be built. */
int UdxLinearFountainBands(UdxDevice *device, const POINT *quad, int32_t start, int32_t end, const FillRecord *fill,
                           int defaultSteps, int overlap);
int UdxRadialFountainBands(UdxDevice *device, const FillRecord *fill, const WorldRect *rect, int overlap,
                           int defaultSteps, int flattening);
/* A circle of radius r about (cx, cy), followed by the circle of radius r - width when
 * width < r, then a copy of the first point; the number of points written (at most
 * UDX_RING_POINT_ROOM). */
int UdxRingPolygon(UdxDevice *device, POINT *out, int32_t r, int32_t width, int32_t cx, int32_t cy, int flattening);
int UdxConicalFountainBands(UdxDevice *device, const WorldRect *rect, const FillRecord *fill, int defaultSteps);
/* 1; 0 when the colours cannot be built or a band's FillPolygon fails. */
int UdxSquareFountainBands(UdxDevice *device, const POINT *quad, const WorldRect *rect, const FillRecord *fill,
                           int overlap, int defaultSteps);

/* The larger extent of one device pixel in internal units. */
int32_t UdxDevicePixelSize(UdxDevice *device);
/* Bytes a fill record takes by its type, and a copy of that many bytes. */
uint32_t UdxGetFillRecordSize(const FillRecord *fill);
uint32_t UdxGetFountainFillSize(const FillRecord *fill);
FillRecord *UdxCopyFillRecord(FillRecord *destination, const FillRecord *source);

#endif
