/* Freehand strokes: the recorded point list with a curvature value per point, the
 * least-squares cubic fit, the driver that turns a stroke into a node-typed path, and
 * the list of open ends of an existing path that the curve tool continues or joins.
 *
 * CrvFitCubic keeps its running sums in module storage between calls, so that a run
 * can grow or shrink by a point without summing again: one fitting job at a time. */
#ifndef NORVA_GRAPHICS_CURVES_CRVFIT_H
#define NORVA_GRAPHICS_CURVES_CRVFIT_H

#include <windows.h>

#include <cstdint>

struct WorldRect;

struct CrvPointList {
    int capacity;
    int growthStep;
    int count;
    POINT *points;    // no two consecutive points equal
    int32_t *values;  // curvature per point; the last two are always 0
};

struct CrvEndList {
    POINT *points;  // the ends of the open figures, in path order
    int count;      // twice the number of open figures
    int startPick;  // index into the list, -1 when none
    int endPick;
    int *nodeIndices;
};

enum { CRV_PICK_START = 1, CRV_PICK_END = 2 };
enum { CRV_TANGENT_LEAVING = 1, CRV_TANGENT_ARRIVING = 2 };

CrvPointList *CrvPointListCreate(int capacity, int growthStep);
void CrvPointListFree(CrvPointList *list);
/* 1 when stored or equal to the last point (skipped); 0 with the list unchanged when it
 * cannot grow. */
int CrvPointListAdd(CrvPointList *list, int32_t x, int32_t y);
int CrvPointListLast(const CrvPointList *list, POINT *out);
/* The output room CrvFitBezier needs: 2 x count. */
int CrvPointListFitCapacity(const CrvPointList *list);

/* Path points written, -1 for a null list or output. flatness: a run whose controls
 * lie flatter becomes a straight segment; tolerance: the largest accepted fit error;
 * cornerThreshold: a point whose curvature exceeds 8 x threshold + 20 may be a corner. */
int CrvFitBezier(const CrvPointList *list, POINT *outPoints, uint8_t *outNodes, int capacity, int flatness,
                 int tolerance, int cornerThreshold);
/* The fitting driver from output index `first`; stops before a run whose points would
 * not fit in the capacity. Returns the new output index. */
int CrvFitBezierRun(const POINT *points, const int32_t *values, int count, POINT *outPoints,
                    uint8_t *outNodes, int first, int capacity, int flatness, int tolerance,
                    int cornerThreshold);
/* Fits one cubic to points[0 .. n-1] with fixed ends and the given end tangents;
 * writes the four Bezier points and returns the error (1e16 when the system has no
 * solution). The running sums are assumed to hold points 0 .. first-1 of this run
 * (first = 0 starts afresh); they keep points up to split-1 for the next call. */
double CrvFitCubic(int n, int first, int split, const POINT *points, POINT *out, const POINT *tangent1,
                   const POINT *tangent2, int iterations);
int32_t CrvPointCurvature(int index, const POINT *points);
POINT CrvFitTangent(int index, int direction, int count, const POINT *points, const int32_t *values,
                    int cornerThreshold);
int CrvNextCorner(const int32_t *values, int index, int count, int cornerThreshold);
int CrvSplitPoint(const int32_t *values, int runStart, int runEnd);

CrvEndList *CrvEndListFromCurve(const POINT *points, const uint8_t *nodes, int count);
void CrvEndListFree(CrvEndList *list);
int CrvEndListIsEmpty(const CrvEndList *list);
int CrvEndListPick(CrvEndList *list, const WorldRect *rect, int which);
int CrvEndListHasPick(const CrvEndList *list, int which);
int CrvEndListPickNode(const CrvEndList *list, int which);
int CrvEndListPickPoint(const CrvEndList *list, int which, POINT *out);

#endif
