/* Polygon subtraction and weld on node-typed paths of int32 points: the part of a
 * subject outside a clip (as outline pieces or as areas with holes, optionally growing
 * the clip by the subject), and the union of a path's own figures. Only closed figures
 * (last node closed, last point equal to the first) take part in crossings. */
#ifndef NORVA_GRAPHICS_GEOMETRY_GDUPOLY_H
#define NORVA_GRAPHICS_GEOMETRY_GDUPOLY_H

#include <windows.h>

#include <cstdint>

#include "graphics/geometry/gduseg.h"
#include "base/base.h"

enum { GDU_CROSSING_ROOM = 1024 };

/* A crossing of a clip segment (path 1) and a subject segment (path 2). */
struct GduCrossing {
    int32_t classification;
    int32_t touch; /* 0 interior, 1 subject vertex, 2 both, 3 clip vertex */
    uint8_t valid, ambiguous;
    double t1;
    int32_t seg1;
    double t2;
    int32_t seg2;
    uint8_t in1Before, used1Before, in2Before, used2Before, in1After, used1After, in2After, used2After;
    int32_t prev1, prev2, next1, next2;
    int32_t piece1, piece2;
    /* Unrounded positions along the segments: crossings that round to one point keep
     * their order along each outline. */
    double exact1, exact2;
};

/* The subject outside the clip into the out arrays (room for GDU_PATH_ROOM): area 0
 * gives open outline pieces, area 1 closed areas with the clip's inner figures as holes.
 * With update the clip arrays (sized by the caller) become the union of clip and subject.
 * 1, or 0 on failure. */
int GduSubtractPath(POINT *clipPoints, uint8_t *clipNodes, int *clipCount, const POINT *points,
                    const uint8_t *nodes, int count, POINT *outPoints, uint8_t *outNodes, int *outCount,
                    int update, int area);

/* Bounding box {left, bottom, right, top} of a path, Bezier segments flattened into 8. */
void GduPathBounds(const POINT *points, const uint8_t *nodes, int count, int32_t box[4]);

/* The union of the figures of a path (self-overlaps removed, holes oriented opposite to
 * their outlines) into the out arrays (room for GDU_PATH_ROOM). areas: optional signed
 * area per figure. 1, or 0 on failure (the caller then uses the path as it was). */
int GduWeldPath(const POINT *points, const uint8_t *nodes, int count, POINT *outPoints, uint8_t *outNodes,
                int *outCount, int loopFilter, int keepOrientation, const double *areas, int *changed);
/* The weld's first stage on one figure: the figure without the loops its self-crossings
 * make (with the loop filter, loops whose orientation and nesting disagree with key are
 * dropped), or the figure unchanged, in two new memory blocks of points and node bytes
 * that the caller frees. 1, or 0 on failure. */
int GduRemoveSelfOverlaps(const POINT *points, const uint8_t *nodes, int count, MemHandle *outPoints,
                          MemHandle *outNodes, int *outCount, int loopFilter, int key, int *changed);
/* The weld's second stage: the union of the figures of a path into the out arrays (room
 * for GDU_PATH_ROOM). Unless keepOrientation, figures are first oriented in place:
 * outlines as key says (1: PolyTrapezoidSum > 0), holes the other way. 1, or 0 on
 * failure. */
int GduWeldFigures(POINT *points, uint8_t *nodes, int count, POINT *outPoints, uint8_t *outNodes,
                   int *outCount, int key, int keepOrientation, int *changed);
/* Reverses one figure in place. */
void GduReverseFigure(POINT *points, uint8_t *nodes, int count);
/* +1, -1 or 0: the sign of the cross product of the directions of AB and CD. */
int GduTurnSign(const POINT *a, const POINT *b, const POINT *c, const POINT *d);
/* First index at or after from whose node ends a segment; count when none. */
int GduNextSegmentEnd(const uint8_t *nodes, int from, int count);

#endif
