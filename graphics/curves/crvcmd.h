/* Node-editing commands of the shape editor and the curve tool: splitting segments,
 * lines to curves and back, breaking and joining figures, reversing, deleting and
 * reducing nodes with a refit, and the repair pass every command ends with.
 *
 * Commands work in place on arrays the caller has already grown to the room the
 * command can need, and return the new point count or a negative value:
 * -2 for indices that are not open ends, -1 for inconsistent twins or memory that
 * cannot be had. CrvNormalizePath returns 0 once fewer than two marked nodes remain:
 * the shape has collapsed. */
#ifndef NORVA_GRAPHICS_CURVES_CRVCMD_H
#define NORVA_GRAPHICS_CURVES_CRVCMD_H

#include <windows.h>

#include <cstdint>

struct CrvJoinRequest {
    POINT *points;
    uint8_t *nodes;
    int count;
    int index[4];  // two pairs of ends; a negative index is absent
};

/* Points inserted: 1 for a straight segment, 3 for a Bezier, 0 when the node ends none. */
int CrvSplitSegmentAt(POINT *points, uint8_t *nodes, int count, int index, double t);
int CrvSplitSelectedSegments(POINT *points, uint8_t *nodes, int count, int oldValue, int newValue);
/* Returns the new count. */
int CrvSplitBezierAt(POINT *points, uint8_t *nodes, int index, int count, double t);
int CrvSelectedLinesToCurves(POINT *points, uint8_t *nodes, int count);
int CrvToCurve(POINT *points, uint8_t *nodes, int count, int index);
int CrvSelectedCurvesToLines(POINT *points, uint8_t *nodes, int count);
int CrvToLine(POINT *points, uint8_t *nodes, int count, int index);
int CrvBreakAtSelectedNodes(POINT *points, uint8_t *nodes, int count);
int CrvJoinEnds(POINT *points, uint8_t *nodes, int count, int endA, int endB, int *joined, int *reversedA,
                int *reversedB);
int CrvJoinTwoEnds(POINT *points, uint8_t *nodes, int count, int endA, int endB);
int CrvJoinTwoPairs(POINT *points, uint8_t *nodes, int count, int *a1, int *b1, int *a2, int *b2);
int CrvJoinByIndices(CrvJoinRequest *request);
int CrvJoinSelectedEnds(POINT *points, uint8_t *nodes, int count);
/* Returns the node's new index. */
int CrvReverseFigure(POINT *points, uint8_t *nodes, int count, int index);
void CrvReverseRange(uint8_t *nodes, POINT *points, int *first, int *last);
void CrvRotateClosedFigure(uint8_t *nodes, POINT *points, int startTwin, int endTwin, int newStart);
int CrvDeleteSelectedNodes(POINT *points, uint8_t *nodes, int count);
int CrvReduceSelectedNodes(POINT *points, uint8_t *nodes, int count, int tolerance);
int CrvNormalizePath(uint8_t *nodes, POINT *points, int count);

/* ---- Run fitting shared by delete and reduce ---- */

/* The first node after `index` that is neither selected nor a control; -1 when a
 * figure start or the end of the path comes first. */
int CrvNextKeptNode(const uint8_t *nodes, int count, int index);
/* Fits one Bezier over what lies between two on-curve nodes; `samples` holds three
 * points per segment plus four. Writes the four points, returns the error. */
double CrvFitRun(const POINT *points, const uint8_t *nodes, int count, int k1, int k2, POINT *samples,
                 POINT *bezier);
double CrvRunFitError(const POINT *points, const uint8_t *nodes, int count, int k1, int k2, POINT *samples);
/* Half the distance of a point from the line through two others (0 when they coincide). */
double CrvChordDeviation(const POINT *p, const POINT *a, const POINT *b);
double CrvLineNodeDeviation(const POINT *points, const uint8_t *nodes, int count, int k1, int k2);
int CrvLongestFittingRun(const POINT *points, const uint8_t *nodes, int count, int from, int to,
                         double tolerance, POINT *samples, double *error);

#endif
