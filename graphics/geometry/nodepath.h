/* Node-typed paths: parallel arrays of points and node bytes, the one path form of the
 * drawing libraries, and the curve library's operations on them.
 *
 * Node byte:
 *   bits 6-7  kind: start of a figure, end of a straight segment, end of a Bezier
 *             segment, Bezier control point (a Bezier segment is two controls and
 *             its end, running from the on-curve point before them)
 *   bits 4-5  node type of an on-curve node: cusp, smooth, symmetric; 0 on controls
 *   bit 3     first and last node of a closed figure (twins at the same point)
 *   bit 2     on-curve: marked (only the start twin of a closed figure);
 *             control: handle fully shown (only while one node is selected)
 *   bit 1     polygon-group flag of the renderer; edits keep it as it was
 *   bit 0     on-curve: selected; control: handle visible
 * A rectangle is 0x0C, 0x44, 0x44, 0x44, 0x48.
 *
 * Functions take the node bytes first and never allocate. Inconsistent bytes are
 * reported through CrvErrorHook and a result of -1. */
#ifndef NORVA_GRAPHICS_GEOMETRY_NODEPATH_H
#define NORVA_GRAPHICS_GEOMETRY_NODEPATH_H

#include <windows.h>

#include <cstdint>

enum : uint8_t {
    NODE_KIND_MASK = 0xC0,
    NODE_MOVE = 0x00,
    NODE_LINE = 0x40,
    NODE_CURVE = 0x80,
    NODE_CONTROL = 0xC0,
    NODE_TYPE_MASK = 0x30,
    NODE_CUSP = 0x00,
    NODE_SMOOTH = 0x10,
    NODE_SYMMETRIC = 0x20,
    NODE_CLOSED = 0x08,
    NODE_MARKED = 0x04,
    NODE_GROUP = 0x02,
    NODE_SELECTED = 0x01,
};

/* Kinds as numbers 0 to 3 and node types as numbers 0 to 2. */
enum { NODE_KIND_MOVE = 0, NODE_KIND_LINE = 1, NODE_KIND_CURVE = 2, NODE_KIND_CONTROL = 3 };
enum { NODE_TYPE_CUSP = 0, NODE_TYPE_SMOOTH = 1, NODE_TYPE_SYMMETRIC = 2 };

inline int NodeKind(uint8_t node) { return node >> 6; }
inline int NodeType(uint8_t node) { return (node >> 4) & 3; }

/* The node at an index: within the path, a figure's start, a control, selected, an end of
 * a closed figure. */
inline bool NodeIndexValid(int count, int index) { return index >= 0 && index < count; }
inline bool NodeIsStart(const uint8_t *nodes, int index) { return NodeKind(nodes[index]) == NODE_KIND_MOVE; }
inline bool NodeIsControl(const uint8_t *nodes, int index) {
    return NodeKind(nodes[index]) == NODE_KIND_CONTROL;
}
inline bool NodeIsSelected(const uint8_t *nodes, int index) { return (nodes[index] & NODE_SELECTED) != 0; }
inline bool NodeIsClosedEnd(const uint8_t *nodes, int index) { return (nodes[index] & NODE_CLOSED) != 0; }

/* ---- Navigation; the two ends of a closed figure act as one node ---- */

int CrvNextNode(const uint8_t *nodes, int count, int index);
int CrvPrevNode(const uint8_t *nodes, int count, int index);
int CrvNextOnCurveNode(const uint8_t *nodes, int count, int index);
int CrvPrevOnCurveNode(const uint8_t *nodes, int count, int index);
/* The other end of a closed figure, searched within the figure. */
int CrvTwinNode(const uint8_t *nodes, int count, int index);
int CrvMarkedTwin(const uint8_t *nodes, int count, int index);
int CrvControlBefore(const uint8_t *nodes, int count, int index);
int CrvControlAfter(const uint8_t *nodes, int count, int index);

/* ---- Figure queries and counts ---- */

int CrvIsFigureStart(const uint8_t *nodes, int count, int index);
int CrvIsFigureLast(const uint8_t *nodes, int count, int index);
int CrvIsOpenStart(const uint8_t *nodes, int count, int index);
int CrvIsOpenEnd(const uint8_t *nodes, int count, int index);
int CrvIsOpenFigureEnd(const uint8_t *nodes, int count, int index);
int CrvIsClosedFigureStart(const uint8_t *nodes, int count, int index);
int CrvGetFigureStart(const uint8_t *nodes, int count, int index);
int CrvGetFigureEnd(const uint8_t *nodes, int count, int index);
int CrvSameFigure(const uint8_t *nodes, int count, int index1, int index2);
int CrvHasOpenFigure(const uint8_t *nodes, int count);
int CrvCountOpenFigures(const uint8_t *nodes, int count);
int CrvCountSelectedOnCurve(const uint8_t *nodes, int count);
int CrvCountBreakableNodes(const uint8_t *nodes, int count);
int CrvCountSelectedLineEnds(const uint8_t *nodes, int count);
int CrvCountSelectedCurveEnds(const uint8_t *nodes, int count);
/* Points that splitting a segment ending in a node of this kind (0 to 3) adds. */
int CrvSplitPointCount(int kind);
double CrvDistance(const POINT *points, int index1, int index2);

/* ---- Selection and node types ---- */

void CrvSelectNode(uint8_t *nodes, int count, int index, int value);
void CrvClearSelection(uint8_t *nodes, int count);
int CrvSelectFigure(uint8_t *nodes, int count, int index, int value);
/* Copies bit 0 of a selected node to the controls of its handles. */
void CrvShowNodeHandles(uint8_t *nodes, int count, int index);
/* Handles of every selected marked node; fully shown when there is just one. Returns
 * the number of such nodes. */
int CrvUpdateHandles(uint8_t *nodes, int count);
/* Clears every handle, then shows (fully) only those of the one node. */
int CrvUpdateHandlesForNode(uint8_t *nodes, int count, int index);
void CrvSetNodeType(uint8_t *nodes, int count, int index, int type);
int CrvSetSelectedNodesType(POINT *points, uint8_t *nodes, int count, int type);
int CrvCanBeSmooth(const uint8_t *nodes, int index, int count);
int CrvCanBeSymmetric(const uint8_t *nodes, int index, int count);
void CrvDemoteSymmetricNeighbours(uint8_t *nodes, int prevIndex, int nextIndex, int count);
void CrvAdjustControls(POINT *points, const uint8_t *nodes, int count, int index);
int CrvAdjustAffectedNodes(POINT *points, const uint8_t *nodes, int count);

/* ---- Array primitives: points and node bytes move together; the caller has the room ---- */

void CrvOpenNodes(POINT *points, uint8_t *nodes, int count, int index, int n);
void CrvRemoveNodes(POINT *points, uint8_t *nodes, int count, int index, int n);
void CrvMoveNodes(POINT *points, uint8_t *nodes, int from, int to, int n);
void CrvCopyNodesIn(POINT *points, uint8_t *nodes, int at, const POINT *srcPoints, const uint8_t *srcNodes, int n);
/* The new count; the position when the run reaches the end; -1 for a position outside. */
int CrvDeleteNodes(POINT *points, uint8_t *nodes, int count, int position, int n);
/* Inserts after node `index` (index = count appends); the new count, or -1. */
int CrvInsertNodes(POINT *points, uint8_t *nodes, int count, int index, const POINT *srcPoints,
                   const uint8_t *srcNodes, int n);
int CrvInsertPoint(POINT *points, uint8_t *nodes, int count, int index, int32_t x, int32_t y);
int CrvErrorHook();

#endif
