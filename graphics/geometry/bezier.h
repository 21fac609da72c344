/* Bezier mathematics on node-typed paths: piece counts, subdivision, flattening,
 * lengths, and locating points on a flattened path (one holding only figure starts
 * and straight segment ends, as BezFlattenPath writes it).
 *
 * Length arrays hold one cumulative whole-unit length per point of a flattened path,
 * each segment's length truncated before it is added. Directions along a path are
 * whole degrees counter-clockwise from the positive x axis. Functions that cannot
 * work (short buffers, no memory, paths whose Bezier segments are cut short) answer
 * -1. */
#ifndef NORVA_GRAPHICS_GEOMETRY_BEZIER_H
#define NORVA_GRAPHICS_GEOMETRY_BEZIER_H

#include <windows.h>

#include <cstdint>

#include "graphics/geometry/mtx.h"
#include "graphics/geometry/nodepath.h"

struct CGIContext;
struct WorldRect;

/* ---- Piece counts and subdivision ---- */

/* N, N/2, N/4 or N/8 pieces for an extent of 650 or more, 160, 30, or less. */
int BezPiecesForExtent(int32_t extent, int n);
int BezPiecesForRectN(int32_t left, int32_t top, int32_t right, int32_t bottom, int n);
int BezPiecesForRect(int32_t left, int32_t top, int32_t right, int32_t bottom);
/* Bounds of the four points; a flat side is widened by one. */
void BezControlBounds(const POINT *segment, WorldRect *bounds);
/* Measured in device pixels when a context is given. */
int BezPieceCountN(CGIContext *ctx, const POINT *segment, int n);
int BezPieceCount(CGIContext *ctx, const POINT *segment);
/* Writes count + 1 points of the curve at equal parameter steps, truncated; count is
 * 0 or a power of two. -1 for another count or when memory runs out. */
int BezSplitBezier(const POINT *segment, POINT *out, int count);
int BezFlattenSegmentN(CGIContext *ctx, const POINT *segment, POINT *out, int n);
int BezFlattenSegment(CGIContext *ctx, const POINT *segment, POINT *out);

/* ---- Whole paths ---- */

/* What BezFlattenPath writes for the path (with a null context and N = 32). */
int BezCountFlattenedPointsN(CGIContext *ctx, const POINT *points, const uint8_t *nodes, int count, int n);
int BezCountFlattenedPoints(CGIContext *ctx, const POINT *points, const uint8_t *nodes, int count);
/* Points written; -1 when they do not fit; 0 for a capacity of 0. */
int BezFlattenPath(const POINT *points, const uint8_t *nodes, int count, POINT *outPoints, uint8_t *outNodes,
                   int capacity);
/* Nodes of the figure starting at `index`, up to the next start or the end. */
int BezFigureLength(const uint8_t *nodes, int index, int count);
void BezGetPathLengths(const POINT *points, const uint8_t *nodes, int count, int32_t *lengths);
int BezGetPathLengthN(const POINT *points, const uint8_t *nodes, int count, int n);
int BezGetPathLength(const POINT *points, const uint8_t *nodes, int count);

/* ---- On a flattened path with its length array ---- */

/* (0, 0) and the angle 2147483647 for a distance outside the path. */
POINT BezGetPointAtDistance(const POINT *points, const uint8_t *nodes, int count, const int32_t *lengths,
                            int32_t distance, int32_t *angle);
/* side: 1 or -1 for the side of the path on which (x, y) lies. */
POINT BezFindNearestPoint(const POINT *points, const uint8_t *nodes, int count, const int32_t *lengths, int32_t x,
                          int32_t y, int32_t *distance, int32_t *side);
/* Where the rectangle's centre line meets the path at its top (1), left (2), bottom (3)
 * or right (4). */
POINT BezFindSidePoint(const POINT *points, const uint8_t *nodes, int count, const WorldRect *rect,
                       int32_t *distance, int32_t *angle, int side);
/* 1 left of the directed line, -1 right, 0 on it. */
int GeoPointSide(const POINT *lineStart, const POINT *lineEnd, const POINT *point);
/* The vector turned to its right and scaled to length 256; a vector shorter than one
 * unit stays. */
void GeoUnitNormal256(POINT *vector);

/* ---- Small utilities ---- */

void GeoAbsOrZero(double value, double *out);
int32_t *GeoSortInts(int32_t *values, int count);
/* Minus twice the signed area of a closed outline. */
double PolyTrapezoidSum(const POINT *points, int count);

#endif
