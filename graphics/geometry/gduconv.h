/* Path conversions for output drivers: straight segments turned into Bezier segments,
 * figure queries and closing, clipping to a strip, and splitting a path into pieces
 * within a point limit (by halving the area, for fills, or into runs of nodes, for
 * outlines). Rectangles and ellipses drawn as paths through a device are the drawing
 * interface's (drawing/helpers/udxgdu.h). */
#ifndef NORVA_GRAPHICS_GEOMETRY_GDUCONV_H
#define NORVA_GRAPHICS_GEOMETRY_GDUCONV_H

#include <windows.h>

#include <cstdint>

struct OutlineRecord;
struct WorldRect;

/* Every straight segment becomes a Bezier segment with both controls at its midpoint.
 * The number of output nodes; the capacity when the output would pass it. */
int GduLinesToCurves(const POINT *points, const uint8_t *nodes, int count, POINT *outPoints, uint8_t *outNodes,
                     int capacity);

int GduPathHasOpenFigure(const uint8_t *nodes, int count);
int GduPathHasClosedFigure(const uint8_t *nodes, int count);
int GduPathHasClosedFlag(int count, const uint8_t *nodes);
int GduFirstFigureLength(const uint8_t *nodes, int count);
int GduCountMarkedOpenFigures(int count, const POINT *points, const uint8_t *nodes);
/* The output holds count + GduCountMarkedOpenFigures points; returns the new count. */
int GduCloseMarkedFigures(int count, const POINT *points, const uint8_t *nodes, POINT *outPoints,
                          uint8_t *outNodes);
/* The output holds count + the number of figure starts. Returns 1. */
int GduCloseAllFigures(const POINT *points, const uint8_t *nodes, int count, POINT *outPoints, uint8_t *outNodes,
                       int *outCount);

/* low <= y <= high (axis 1) or low <= x <= high (axis 2). */
struct GduStrip {
    int32_t low, high, axis;
};
/* The filled area of the path within the strip; the output holds 8192 points. 1, or 0
 * for more than 8191 points, too many crossings or no memory. */
int GduClipPathToStrip(const POINT *points, const uint8_t *nodes, int count, POINT *outPoints, uint8_t *outNodes,
                       int *outCount, const GduStrip *strip);

/* Receives one piece, valid during the call; nonzero to go on. */
typedef int (*GduPieceProc)(const POINT *points, const uint8_t *nodes, int count, void *data);
/* 1 when every piece was delivered. */
int GduSplitPathForOutput(const POINT *points, const uint8_t *nodes, int count, int limit, GduPieceProc proc,
                          void *data);
int GduSplitPathByBisection(const POINT *points, const uint8_t *nodes, int count, int limit, GduPieceProc proc,
                            void *data);
int GduSplitPathBySubpaths(const POINT *points, const uint8_t *nodes, int count, int limit,
                           const OutlineRecord *outline, GduPieceProc proc, void *data);

#endif
