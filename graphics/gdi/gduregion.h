/* Clip shapes kept by the drawing interface's clip and recording filters: copying,
 * transforming and intersecting GduShape records, chains of clip requests, and the
 * helpers of image placement through a clip path or a 1-bit mask. */
#ifndef NORVA_GRAPHICS_GDI_GDUREGION_H
#define NORVA_GRAPHICS_GDI_GDUREGION_H

#include <windows.h>

#include <cstdint>

#include "graphics/gdi/gduclip.h"
#include "graphics/geometry/geometry.h"
#include "base/base.h"

/* Path arrays of at least max(count, capacity) entries. 1, or 0 when they cannot be had
 * (the destination is then the empty path). The destination must hold no arrays. */
int GduShapeCopy(const GduShape *src, GduShape *dst, uint32_t capacity);
/* As GduShapeCopy; open figures whose start is editable and not closed get a closing
 * point. */
int GduShapeCopyClosingFigures(const GduShape *src, GduShape *dst);
int GduShapeTransform(const GduShape *src, GduShape *dst, const AffineMatrix *m);
/* Frees an owned path's arrays and sets kind 0. */
void GduShapeFree(GduShape *shape);
void GduShapeSwapAxes(const GduShape *shape, GduClipSpec *desc);
/* What is left of target within other; an intersection that leaves nothing is the empty
 * path. 1, or 0 when the path clip failed (target then holds what was delivered). */
int GduShapeIntersect(GduShape *target, const GduShape *other);
int GduShapeClipPath(const GduShape *path, const GduShape *clip, GduShape *dst);
/* Clip engine callback appending a piece to the destination path shape. */
int GduShapeAppendPiece(const POINT *points, const uint8_t *nodes, int count, void *dst);
/* 1 when the shape admits nothing. */
int GduShapeIsEmpty(const GduShape *shape);

/* One clip request of a chain. Deleting a node deletes the following nodes that are not
 * kept. */
class GduClipNode {
public:
    GduClipNode(int mode, const GduShape *shape, int keep);
    virtual ~GduClipNode();

    int32_t keep;
    GduShape shape;
    int32_t mode;  /* 0 replace, 1 intersect */
    int32_t reserved;
    GduClipNode *prev, *next;
    int32_t user;
};

GduClipNode *GduClipNodeAppend(GduClipNode *any, GduClipNode *node);
GduClipNode *GduClipNodeLast(GduClipNode *any);
/* Applies the node and every later one to the target. 1, or 0 when a path clip failed. */
int GduClipNodeApplyChain(GduClipNode *first, GduShape *target);

/* One word per node: bits 0-1 the node kind, bit 2 the closed flag. */
MemHandle GduNodesToKindWords(int count, const uint8_t *nodes, uint32_t **out);
int GduMaskCountFullRows(int startRow, int stride, const uint8_t *mask, int width, int endRow, int startColumn);
int GduMaskCountEmptyRows(int stride, const uint8_t *mask, int width, int height);
/* The five-point outline clipped by the clip path into two global blocks the caller
 * owns (room for max(8n, GDU_ENGINE_ROOM) entries); the plain outline when the engine
 * declines. The point count, or 0 when its own allocations fail. */
int GduClipRectByPath(const POINT *clipPoints, const uint8_t *clipNodes, int n, const POINT *outline,
                      uint8_t **outNodes, POINT **outPoints, int *outCount);

#endif
