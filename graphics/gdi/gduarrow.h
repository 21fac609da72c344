/* Arrowheads at the open ends of stroked figures. An arrowhead record (a MemHandle
 * block from the outline library) is a small node-typed path drawn for a stroke 127000
 * units wide:
 *   0  int32  length along the line (where the stroke stops short of the tip)
 *   4  uint16 point count n (at least 1)
 *   6  uint16 offset of the points, counted from byte 4
 *   10 n node bytes
 *   4 + offset: n points (int32 x, y)
 * 9n + 11 bytes in all. Records are checked against their block size before use; a
 * damaged record draws and shortens nothing. */
#ifndef NORVA_GRAPHICS_GDI_GDUARROW_H
#define NORVA_GRAPHICS_GDI_GDUARROW_H

#include <windows.h>

#include <cstdint>

#include "base/base.h"
#include "graphics/geometry/geometry.h"

struct UdxDeviceOptions;

enum { GDU_ARROW_START = 0x4803, GDU_ARROW_END = 0x4804, GDU_ARROW_VECTORS = 34 };

/* The point count of a record of size bytes whose arrays lie inside it, else 0. */
int GduArrowheadCheck(const void *record, uint32_t size);
/* Addresses of the node bytes and points; 1 when the record is not null. */
int GduArrowheadData(const void *record, const uint8_t **nodes, const POINT **points);
/* Each vector becomes (63500y/L, -63500x/L), L its truncated length; zero stays. */
void GduArrowNormals(POINT *vectors, int count);

/* Moves *end back along (dx, dy) by the arrowhead's length when the segment from
 * previous is long enough. */
void GduShortenForArrowhead(MemHandle arrow, const POINT *previous, POINT *end, int32_t dx, int32_t dy,
                            const AffineMatrix *a, const AffineMatrix *b);
/* Draws the arrowhead at *end pointing along direction; placement 0 pulls *end back
 * under it. scratch holds 4000 points, vectors 34. endCode GDU_ARROW_START mirrors it. */
void GduDrawArrowhead(UdxDeviceOptions *gc, MemHandle arrow, const POINT *neighbour, POINT *end,
                      const POINT *direction, int placement, const AffineMatrix *a, const AffineMatrix *b,
                      POINT *scratch, POINT *vectors, COLORREF color, int endCode);

#endif
