/* Crossing lists of fountain bands: where the closed figures of a path cross a band
 * boundary (a horizontal level, a ray from a centre, a circle or a square), and the
 * linking of a band's two lists into one ring per figure in path order.
 *
 * A list holds at most GDU_CROSS_MAX records. Records refer to each other by index: a
 * position in the previous list, or a position in the current list with
 * GDU_CROSS_CURRENT set. Only closed figures (last node closed, more than one node,
 * last point equal to the first) are cut. */
#ifndef NORVA_GRAPHICS_GEOMETRY_GDUCROSS_H
#define NORVA_GRAPHICS_GEOMETRY_GDUCROSS_H

#include <cstdint>

#include "graphics/geometry/mtx.h"

enum { GDU_CROSS_MAX = 1024, GDU_CROSS_CURRENT = 0x8000, GDU_CIRCLE_MAX_POINTS = 129 };
enum { GDU_BOUNDARY_CIRCLE = 1, GDU_BOUNDARY_SQUARE = 3 };

/* A crossing with a horizontal line (in the frame where the cut line is horizontal).
 * The side flags tell whether the segment's start and end lie below the line; in the
 * list of a band's lower line they are inverted, so that in both lists they say whether
 * the path before and after the crossing lies on the band's side. */
struct GduLineCrossing {
    int32_t x;
    double t;
    int32_t node;
    uint8_t startBelow;
    uint8_t startDone;
    int32_t prev;
    uint8_t endBelow;
    uint8_t endDone;
    int32_t next;
};
static_assert(sizeof(GduLineCrossing) == 40, "line crossing record");

/* A crossing with a circle or square boundary polygon. */
struct GduBoundaryCrossing {
    double u;       /* along the boundary edge */
    int32_t edge;   /* 0: from boundary point 0 to point 1 */
    double t;
    int32_t node;
    uint8_t beforeInside;
    uint8_t removed1;
    int32_t prev;
    uint8_t afterInside;
    uint8_t removed2;
    int32_t next;
};
static_assert(sizeof(GduBoundaryCrossing) == 48, "boundary crossing record");

/* A crossing with the ray x < -4 of the ray frame (the ray leaves the centre in the
 * direction angle + 180 degrees). startAbove and endAbove tell whether the segment's
 * start and end lie above the axis; inverted in the list of a band's first ray as for
 * line crossings. inside: the path's inside state on the ray beyond the record. */
struct GduRayCrossing {
    int32_t x;
    double t;
    int32_t node;
    int32_t startAbove;
    int32_t inside;
    int32_t endAbove;
    int32_t mark;
    int32_t prev;
    int32_t next;
};
static_assert(sizeof(GduRayCrossing) == 48, "ray crossing record");

/* Cuts. Each returns 1, or 0 when more than GDU_CROSS_MAX records would be needed. */
int GduCutAtLevel(int32_t level, const POINT *points, const uint8_t *nodes, int count, GduLineCrossing *out,
                  int *outCount);
/* work receives the points in the ray frame (count points). */
int GduCutAtRay(const POINT *points, const uint8_t *nodes, int count, POINT *work, GduRayCrossing *out,
                int *outCount, int32_t cx, int32_t cy, int32_t angle);
/* polygon: room for GDU_CIRCLE_MAX_POINTS points; *edges receives its edge count. */
int GduCutAtCircle(int32_t cx, int32_t cy, int32_t radius, POINT *polygon, int *edges, const POINT *points,
                   const uint8_t *nodes, int count, GduBoundaryCrossing *out, int *outCount);
/* polygon: room for 5 points. */
int GduCutAtSquare(int32_t cx, int32_t cy, const AffineMatrix *m, int32_t half, POINT *polygon, int *edges,
                   const POINT *points, const uint8_t *nodes, int count, GduBoundaryCrossing *out, int *outCount);

/* Linking. figures receives the start nodes of figures without crossings that lie
 * wholly in the band (at most figureRoom of them). Return 1. */
int GduLinkLineCrossings(const POINT *points, const uint8_t *nodes, int count, GduLineCrossing *prev, int prevCount,
                         int32_t prevLevel, GduLineCrossing *cur, int curCount, int32_t curLevel, int32_t *figures,
                         int *figureCount, int figureRoom);
/* Also decides which pieces of each ring lie in the band and takes out of the rings the
 * records where the path only touches a boundary from inside. A previous radius of
 * 2147483647 (no polygon) or a current radius of 0 stands for a missing boundary. */
int GduLinkBoundaryCrossings(int kind, const POINT *points, const uint8_t *nodes, int count,
                             GduBoundaryCrossing *prev, int prevCount, int32_t prevRadius, GduBoundaryCrossing *cur,
                             int curCount, int32_t curRadius, const POINT *prevPolygon, int prevEdges,
                             const POINT *curPolygon, int curEdges, int32_t *figures, int *figureCount,
                             int figureRoom, int32_t cx, int32_t cy);
int GduLinkRayCrossings(const POINT *prevFrame, const POINT *curFrame, const uint8_t *nodes, int count,
                        GduRayCrossing *prev, int prevCount, GduRayCrossing *cur, int curCount, int32_t *figures,
                        int *figureCount, int figureRoom);

/* 1 when the path point at t on the segment ending at node lies between the two
 * squares (no outer square: outside the inner one; no inner square: inside the outer). */
int GduSquareBandTest(const POINT *points, const uint8_t *nodes, int node, double t, const POINT *outer,
                      int outerEdges, const POINT *inner, int innerEdges);

/* A record from a reference, or null when it lies outside its list. */
GduLineCrossing *GduLinearCrossingAt(GduLineCrossing *prev, int prevCount, GduLineCrossing *cur, int curCount,
                                     int32_t ref);
GduBoundaryCrossing *GduBandCrossingAt(GduBoundaryCrossing *prev, int prevCount, GduBoundaryCrossing *cur,
                                       int curCount, int32_t ref);
GduRayCrossing *GduBandCrossingAt(GduRayCrossing *prev, int prevCount, GduRayCrossing *cur, int curCount,
                                  int32_t ref);

/* Number of figures of a path (the room an inside-figure list needs). */
int GduCountFigures(const uint8_t *nodes, int count);

#endif
