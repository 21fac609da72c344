/* Exact-integer hit and containment tests on node-typed paths: where two segments
 * cross, whether a segment, a Bezier segment or a path touches a rectangle, whether a
 * point lies inside a path (even-odd, the boundary told apart), and whether a figure
 * is nested inside an odd number of the other closed figures of its path. */
#ifndef NORVA_GRAPHICS_GEOMETRY_CRVHIT_H
#define NORVA_GRAPHICS_GEOMETRY_CRVHIT_H

#include <windows.h>

#include <cstdint>

#include "graphics/geometry/mtx.h"

struct WorldRect;

/* 1 when the two lines meet (with the clip flag: the two segments, end points
 * included). The crossing point is P3 + (P4 - P3)·t; s runs along segment 1, t along
 * segment 2. Out values are meaningful only for a result of 1. */
int GeoSegmentIntersect(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                        int32_t y4, int32_t *outX, int32_t *outY, int clip, float *s, float *t);
/* Clipped intersection with a tolerance on parallel lines; the point is taken on
 * segment 1. */
int GeoSegmentCross(int32_t x1, int32_t y1, int32_t x2, int32_t y2, int32_t x3, int32_t y3, int32_t x4,
                    int32_t y4, int32_t *outX, int32_t *outY);
/* Edges of the rectangle included. */
int GeoSegmentHitsRect(const POINT *a, const POINT *b, const WorldRect *rect);
/* Tested chord by chord, at most 32 chords. */
int BezSegmentHitsRect(const POINT *segment, const WorldRect *rect);
/* With the transform flag each segment is mapped through the matrix before the test;
 * the path is left as it is. */
int BezPathHitsRect(const POINT *points, const uint8_t *nodes, int count, const WorldRect *rect,
                    const AffineMatrix *matrix, int transform);
/* 1 with *inside set; 0 when the point lies on the boundary (*inside untouched). Only
 * paths with at least one closed-figure bit enclose anything; every figure is then
 * read as closed. */
int BezPointInPath(const POINT *points, const uint8_t *nodes, int count, const POINT *point, int *inside);
/* 1 when the point at `offset` within the figure starting at `figureStart` lies inside
 * an odd number of the other closed figures whose bounds hold the figure's bounds. */
int BezFigureNestingParity(const POINT *points, const uint8_t *nodes, int count, int figureStart, int offset);

/* Even-odd ray counting along +x from a point, one straight edge at a time, for
 * containment tests over any kind of outline. GeoRayCountEdge returns 0 when the point
 * lies on the edge. */
struct GeoRayCount {
    int32_t x, y;
    int crossings, up, down;
};
void GeoRayCountStart(GeoRayCount *ray, int32_t x, int32_t y);
int GeoRayCountEdge(GeoRayCount *ray, const POINT *a, const POINT *b);
/* Crossing parity once every edge is in: an odd number of up and of down touches
 * counts as one more crossing. */
int GeoRayCountParity(const GeoRayCount *ray);

/* dot(P - A, B - A) / |B - A|^2; 0 for a segment of no length. */
double GeoProjectParam(const POINT *p, const POINT *a, const POINT *b);

#endif
