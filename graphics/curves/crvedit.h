/* Interactive side of the curve library: what lies under the pointer (node, handle or
 * segment), selection changes for clicks, keys and a marquee, and dragging of nodes,
 * handles and points on segments.
 *
 * The library never draws: it calls the tool's callback table, whose calls toggle what
 * is shown (an inverting raster operation), so every erase is the same call as the
 * draw it undoes, made while the node bytes still read as they did then. A null table
 * changes the bits only. */
#ifndef NORVA_GRAPHICS_CURVES_CRVEDIT_H
#define NORVA_GRAPHICS_CURVES_CRVEDIT_H

#include <windows.h>

#include <cstdint>

#include "graphics/geometry/geometry.h"

struct WorldRect;

typedef void (*CrvNodeProc)(void *context, void *user, const POINT *points, const uint8_t *nodes, int count,
                            int index);
typedef void (*CrvFeedbackProc)(void *context, void *user, const POINT *points, const uint8_t *nodes,
                                int count, int segment, double t);

struct CrvCallbacks {
    void *context;
    CrvNodeProc nodeMark;      // mark of one node or handle
    CrvNodeProc segment;       // the segment ending at a node
    CrvFeedbackProc feedback;  // a segment drag at parameter t
    void *user;
};

struct CrvEditSession {
    POINT *points;   // the path when the drag began (owned); every move starts from it
    uint8_t *nodes;  // the path's node bytes (borrowed)
    int count;
    int segment;  // node ending the dragged segment, -1 for a node or handle drag
    double t;
    int anchor;  // node or handle under the pointer when the drag began
    POINT pointAtT;
    int previous;  // see CrvBeginEdit
    int next;
    int proportional;
    int32_t *weights;  // 16.16 share of the offset per node (proportional drags), owned
};

struct CrvSelectionState {
    int32_t mask;
    int32_t singleFigure;
    int32_t join;
};

enum : int32_t {
    CRV_SEL_LINE_END = 0x0001,
    CRV_SEL_CURVE_END = 0x0002,
    CRV_SEL_CAN_JOIN = 0x0004,
    CRV_SEL_HAS_NEXT = 0x0008,
    CRV_SEL_NOT_CUSP = 0x0010,
    CRV_SEL_CAN_SMOOTH = 0x0020,
    CRV_SEL_CAN_SYMMETRIC = 0x0040,
    CRV_SEL_NOT_OPEN_START = 0x0080,
    CRV_SEL_ANY = 0x0100,
    CRV_SEL_SEVERAL = 0x0200,
    CRV_SEL_SEVERAL2 = 0x0400,
    CRV_SEL_TWO = 0x0800,
    CRV_SEL_FIGURES = 0x1000,
    CRV_SEL_ALWAYS = 0x2000,
};

/* ---- Hit testing ---- */

/* First marked node (or fully shown handle) inside the rectangle, -1 when none. */
int CrvFindNodeInRect(const WorldRect *rect, const POINT *points, const uint8_t *nodes, int count);
/* The node ending the first segment that touches the rectangle, -1 when none. With a
 * hit point and t, t is the parameter there, and a Bezier counts only for 0 <= t <= 1. */
int CrvHitSegment(const WorldRect *rect, const POINT *hit, double *t, const POINT *points,
                  const uint8_t *nodes, int count);
int CrvBezierHitsRect(const POINT *segment, const WorldRect *rect);
/* -1.0 when the work buffer cannot be had. */
double CrvBezierParamAtHit(const POINT *hit, const WorldRect *rect, const POINT *segment);
/* 0 when the node does not end a segment. */
int CrvPointAtT(POINT *out, const POINT *points, const uint8_t *nodes, int index, double t);
/* Length of the segment leaving the node; -1.0 at the last node of an open figure. */
double CrvSegmentLength(const POINT *points, const uint8_t *nodes, int index, int count);

/* ---- Selection ---- */

int CrvToggleNodeSelection(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count, int index,
                           int value);
void CrvSetNodeSelection(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count, int index,
                         int value);
void CrvSelectOnlyNode(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count, int index);
void CrvDeselectAll(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count);
void CrvSelectFigureMarked(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count, int index,
                           int value);
/* Toggles the marked on-curve nodes inside; -1 for a rectangle without area, else the
 * last node left selected (-1 when none). */
int CrvSelectNodesInRect(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count, int32_t x1,
                         int32_t y1, int32_t x2, int32_t y2);
int CrvClickNode(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count, int index,
                 int extend, int figure);
/* The whole click: returns 1 when a node, handle or segment was hit. */
int CrvHandleClick(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count, int extend,
                   int figure, int drag, int *feedbackShown, int *segment, double *t, int *hitIndex,
                   int *hitFlag, const POINT *hit, const WorldRect *nodeRect, const WorldRect *segmentRect);
/* 0 first node, 1 last node, 2 rotate the selection, 3 deselect all. */
int CrvSelectByCommand(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count, int extend,
                       int figure, int code);
void CrvRotateSelectionForward(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count);
void CrvRotateSelectionBackward(const CrvCallbacks *cb, const POINT *points, uint8_t *nodes, int count);
/* Returns the number of selected nodes. */
int CrvGetSelectionState(const CrvCallbacks *cb, const POINT *points, const uint8_t *nodes, int count,
                         CrvSelectionState *state, int activeHandle);

/* ---- Drawing through the table ---- */

void CrvDrawNodeMark(const CrvCallbacks *cb, const POINT *points, const uint8_t *nodes, int count, int index);
void CrvDrawNodeMarks(const CrvCallbacks *cb, const POINT *points, const uint8_t *nodes, int count);
void CrvDrawHandleMarks(const CrvCallbacks *cb, const POINT *points, const uint8_t *nodes, int count);
void CrvDrawNodeControlMarks(const CrvCallbacks *cb, const POINT *points, const uint8_t *nodes, int count,
                             int index);
void CrvDrawSegment(const CrvCallbacks *cb, const POINT *points, const uint8_t *nodes, int count, int index);
void CrvDrawSegmentFeedback(const CrvCallbacks *cb, const POINT *points, const uint8_t *nodes, int count,
                            int segment, double t, int shown);
void CrvDrawNodeSegments(const CrvCallbacks *cb, const POINT *points, const uint8_t *nodes, int count,
                         int index);

/* ---- Drags ---- */

/* Null when nothing is selected for a node drag, the point at t cannot be had, or
 * memory runs out. */
CrvEditSession *CrvBeginEdit(const POINT *points, uint8_t *nodes, int count, int node, int segment, double t,
                             int proportional);
/* Writes the moved path for the total offset from the drag start. */
void CrvApplyEdit(const CrvEditSession *session, POINT *out, int32_t dx, int32_t dy);
void CrvDrawEditFeedback(const CrvCallbacks *cb, const CrvEditSession *session, const POINT *out);
void CrvEndEdit(CrvEditSession *session);
void CrvMoveNodeOrHandle(const CrvEditSession *session, POINT *out, int index, int32_t dx, int32_t dy);
void CrvMirrorHandle(const CrvEditSession *session, POINT *out, int moved, int opposite, int node);
void CrvDragSegment(const CrvEditSession *session, POINT *out, int32_t dx, int32_t dy);

#endif
