/* Shape paths: ellipses, arcs and pies as cubic Bezier quarters, rounded and plain
 * rectangles, written as node-typed paths into caller-owned arrays. Angles are in
 * millionths of a degree; the ellipse is built on a 256-unit circle and placed by
 * scale, rotation and translation to its centre. */
#ifndef NORVA_GRAPHICS_GEOMETRY_GDUSHAPE_H
#define NORVA_GRAPHICS_GEOMETRY_GDUSHAPE_H

#include <windows.h>

#include <cstdint>

struct WorldRect;

/* Number of points, or 0 when the capacity is too small. Inner sizes give a ring
 * (both must be positive); direction 0 reverses the path. */
int GduMakeEllipsePath(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t innerWidth,
                       int32_t innerHeight, int32_t startAngle, int32_t endAngle, int direction, int pie,
                       int32_t rotation, int capacity, POINT *points, uint8_t *nodes);
/* 17 for a rounded rectangle, 5 for a plain one (radius 0 or less), 0 when the capacity
 * is too small. The rotation turns counter-clockwise with y up. */
int GduMakeRoundRectPath(int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius, int32_t rotation,
                         int capacity, POINT *points, uint8_t *nodes);
/* Five points; node bytes may be null. 1. */
int GduMakeRectPath(int32_t x1, int32_t y1, int32_t x2, int32_t y2, POINT *points, uint8_t *nodes);
/* left least x, top greatest y, right greatest x, bottom least y; count at least 1. */
void GduGetPointsBounds(const POINT *points, int count, WorldRect *bounds);

#endif
