/* Path flattening for GDI drawing contexts: Bezier segments become straight pieces
 * and node-typed paths become closed polygons within GDI's limits (4000 points in one
 * polygon, 12000 in one call), coarser when needed; and the small drawing functions
 * between flattening and GDI: bounds oriented for a context, culling, and the running
 * rectangle of everything drawn.
 *
 * Outputs of a path flattening, owned by the caller: at least 12000 points (the
 * polygons one after another, each closed), a count array of at least 4001 entries
 * (one per polygon, then 0), and optionally a group array of 4001 entries (polygons
 * per group; a figure whose start node has NODE_GROUP begins the next group), or a
 * spill (below) where more is needed. The
 * library must be started (GduInit): the figure being flattened is kept in its
 * scratch buffer. */
#ifndef NORVA_GRAPHICS_GDI_GDUFLAT_H
#define NORVA_GRAPHICS_GDI_GDUFLAT_H

#include <windows.h>

#include <cstdint>
#include <vector>

struct CGIContext;
struct UdxDeviceOptions;
struct WorldRect;

/* Where a flattening goes on when the caller's buffers are full. Without one, figures
 * past 12000 points or 4000 polygons are left out, and a figure stops at 4000 points;
 * with one, the output moves into its vectors (used set) and grows there, every figure
 * kept whole (a figure longer than 4000 points is built in figure). */
struct GduFlatSpill {
    std::vector<POINT> points;
    std::vector<int32_t> counts, groups;
    std::vector<POINT> figure;
    bool used = false;
};

/* Measures curves on the context's device, truncates, and works at the context's
 * flattening level (raised while it retries, put back at the end). 1. */
int GduFlattenPathForDevice(UdxDeviceOptions *gc, const uint8_t *nodes, const POINT *points, int count, POINT *outPoints,
                            int32_t *outCounts, uint32_t *outTotal, int *outPolygons, int32_t *outGroups,
                            int *outGroupCount, GduFlatSpill *spill = nullptr);

/* One Bezier segment: returns the piece count n (2 to 32, 4 to 32 at full detail) and
 * writes n + 1 points, the first the segment's start. out holds 33 points. */
int GduFlattenBezierForContext(CGIContext *ctx, const POINT *segment, POINT *out, int level);

/* Unit conversion for drivers without a drawing context: (count, source, destination,
 * device) → 1. */
typedef int (*GduConvertProc)(int count, const POINT *source, POINT *destination, void *device);
struct GduDeviceCallbacks {
    void *device;
    GduConvertProc fromDevice;
    GduConvertProc toDevice;
};
int GduFlattenBezierThroughCallbacks(const GduDeviceCallbacks *callbacks, const POINT *segment, POINT *out,
                                     int level);
int GduBezierPiecesThroughCallbacks(const GduDeviceCallbacks *callbacks, const POINT *segment, int level);
/* Measures curves through the callbacks' conversion (as given for null callbacks) and
 * rounds; the drawing interface's GduFlattenPathToPolygons hands a device's in. 1. */
int GduFlattenPathThroughCallbacks(const GduDeviceCallbacks *callbacks, const uint8_t *nodes, const POINT *points,
                                   int count, int level, POINT *outPoints, int32_t *outCounts, uint32_t *outTotal,
                                   int *outPolygons, int32_t *outGroups, int *outGroupCount,
                                   GduFlatSpill *spill = nullptr);
/* pieces (capped at 32) + 1 points of the curve at equal parameter steps, rounded half
 * away from zero. */
void GduSubdivideBezierRounded(const POINT *segment, POINT *out, int pieces);
/* {min x, min y, max x, max y} of the four points. */
RECT GduControlBox(const POINT *segment);

/* Bounds whose top is the edge nearest the top of the device. */
void GduGetDrawBounds(CGIContext *ctx, const POINT *points, int count, WorldRect *bounds);
/* Draws the polygons unless they lie outside the clip; the polygon call's result, or 1
 * when nothing was drawn. */
int GduDrawPolygons(UdxDeviceOptions *gc, const POINT *points, const int32_t *counts, int polygons, uint32_t total);
/* The same with the points' bounds (GduGetDrawBounds) worked out and added to the
 * drawn rectangle by the caller. */
int GduDrawPolygonsWithin(UdxDeviceOptions *gc, const POINT *points, const int32_t *counts, int polygons,
                          uint32_t total, const WorldRect *drawnBounds);
int GduDrawPolyline(CGIContext *ctx, const POINT *points, int count);
/* The rectangle that GduAccumulateDrawnBounds grows, or null; returns the previous one. */
WorldRect *GduSetDrawnBoundsRecord(WorldRect *record);
void GduAccumulateDrawnBounds(const WorldRect *rect);
/* Logical size of n device pixels, at least 1. */
int GduLogicalPixelsX(CGIContext *ctx, int n);
int GduLogicalPixelsY(CGIContext *ctx, int n);
int GduAttachContext(UdxDeviceOptions *gc);
/* Rectangles given by any two opposite corners; nonzero when they intersect. */
int GduRectsOverlap(const WorldRect *a, const WorldRect *b);

#endif
