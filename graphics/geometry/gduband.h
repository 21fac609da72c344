/* Band outlines of fountain fills: the parts of a path's closed figures that lie
 * between two boundaries (two cut lines, two circles, two squares or two rays), joined
 * by the pieces of the boundaries, as closed figures of a node-typed path.
 *
 * The builders read linked crossing lists (gducross.h), mark the records they use and
 * write at most GDU_PATH_ROOM nodes to the caller's arrays, which are left untouched
 * when a builder fails (no memory, a link outside its list, or more than 4095 nodes). */
#ifndef NORVA_GRAPHICS_GEOMETRY_GDUBAND_H
#define NORVA_GRAPHICS_GEOMETRY_GDUBAND_H

#include <cstdint>

#include "graphics/geometry/gducross.h"
#include "graphics/geometry/gduseg.h"

/* Between the previous (lower) and the current (upper) cut line. */
int GduLinearBandPolygon(const POINT *points, const uint8_t *nodes, int count, GduLineCrossing *prev,
                         int prevCount, GduLineCrossing *cur, int curCount, const int32_t *figures, int figureCount,
                         POINT *outPoints, uint8_t *outNodes, int *outCount);
/* Between two circles (kind 1) or squares (kind 3) about (cx, cy); a missing boundary
 * has no polygon (0 edges). */
int GduRingBandPolygon(int kind, const POINT *points, const uint8_t *nodes, int count, GduBoundaryCrossing *prev,
                       int prevCount, const POINT *prevPolygon, int prevEdges, int32_t prevRadius,
                       GduBoundaryCrossing *cur, int curCount, const POINT *curPolygon, int curEdges,
                       int32_t curRadius, const int32_t *figures, int figureCount, int32_t cx, int32_t cy,
                       POINT *outPoints, uint8_t *outNodes, int *outCount);
/* Between the previous and the current ray from (cx, cy). */
int GduConicalBandPolygon(const POINT *points, const uint8_t *nodes, int count, GduRayCrossing *prev, int prevCount,
                          GduRayCrossing *cur, int curCount, const int32_t *figures, int figureCount, int32_t cx,
                          int32_t cy, POINT *outPoints, uint8_t *outNodes, int *outCount);

/* The first boundary point that does not lie on the path's closed figures, and whether
 * it lies inside them (index 0 and outside when every point lies on the outline). */
int GduFirstBoundaryPointInside(int *index, int *inside, const POINT *boundary, int boundaryCount,
                                const POINT *points, const uint8_t *nodes, int count);
/* A whole circle as its own closed figure: start, then four Bezier quarters
 * counter-clockwise from (cx + r, cy). 0 when the output is full. */
int GduEmitWholeCircle(GduPathBuf *out, int32_t radius, int32_t cx, int32_t cy);
/* A whole boundary polygon (edges + 1 points, the last closing it) as a closed figure. */
int GduEmitWholeBoundary(GduPathBuf *out, const POINT *boundary, int edges);
/* The boundary polygon's points passed between (edge a, ua) and (edge b, ub), going
 * up the edge indexes when forward; the end point itself is not appended. */
int GduEmitBoundaryPolygonPiece(GduPathBuf *out, const POINT *boundary, int edges, int edgeA, double ua, int edgeB,
                                double ub, int forward);

#endif
