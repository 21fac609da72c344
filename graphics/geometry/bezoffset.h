/* Offsetting a flattened path (figure starts and straight segments only) sideways, in
 * place: each vertex moves along its own offset vector, pieces that turn inside out
 * where the distance exceeds the local radius are cut away, and self-intersection
 * loops that remain are removed. The point count can only shrink.
 *
 * Offset vectors carry 8 fractional bits: an offset of 256 units moves a vertex by
 * exactly its vector. A figure counts as closed when its last point equals its first. */
#ifndef NORVA_GRAPHICS_GEOMETRY_BEZOFFSET_H
#define NORVA_GRAPHICS_GEOMETRY_BEZOFFSET_H

#include <windows.h>

#include <cstdint>

/* The figure being cut: indices wrap over first .. last - 1 in a closed figure (the
 * repeated last point left out) and are clamped to first .. last in an open one. */
struct BezFigureRange {
    int first, last;
    int closed;
    int count;
    int start, end;  // the range being grown
};

/* Positive distances move to the left of the direction of travel (y growing upwards).
 * Returns the new count, the count itself for a distance of 0, -1 when memory cannot
 * be had (the arrays then as they were at that moment). */
int BezOffsetPolyline(POINT *points, uint8_t *nodes, int count, int32_t distance);
void BezVertexOffsets(POINT *vectors, const POINT *points, const uint8_t *nodes, int count);
POINT BezMiterVector(const POINT *previous, const POINT *vertex, const POINT *next);
int32_t BezPolylineLength(const POINT *points, const uint8_t *nodes, int first, int last);
int BezRemoveLoops(POINT *points, uint8_t *nodes, int *count);
void BezDeleteMarkedPoints(const uint8_t *flags, POINT *moved, uint8_t *nodes, POINT *source,
                           uint8_t *sourceNodes, int *count, int *resume, BezFigureRange *range);

#endif
