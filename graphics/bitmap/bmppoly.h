/* The polygon and path rasteriser: paths of lines and cubic Bezier segments flattened
 * into figures of image pixels, scan-filled by crossing lists under either winding rule
 * (or through a 1-bit stencil, or supersampled through a coverage mask), or outlined. */
#ifndef NORVA_BITMAP_BMPPOLY_H
#define NORVA_BITMAP_BMPPOLY_H

#include <cstdint>

#include "graphics/colour/colour.h"

struct BmpContext;
struct BmpImage;
struct BmpMask;
struct BmpPoint;

/* Node word bits. */
enum : uint32_t {
    BMP_NODE_KIND = 3,    /* 0 figure start, 1 line end, 2 Bezier end, 3 Bezier control */
    BMP_NODE_CLOSED = 4,  /* the figure is closed */
};

struct BmpPath {
    int32_t count;
    const BmpPoint *points; /* source coordinates */
    const uint32_t *nodes;
};

/* A flattened path in image pixels with its node words. */
struct BmpFigureList {
    int32_t count;
    int32_t room;   /* capacity left */
    int32_t growth; /* points added at each growth */
    BmpPoint *points;
    uint32_t *nodes;
};

struct BmpCrossing {
    int32_t x;
    int32_t direction; /* +1 upward edge, -1 downward */
};

struct BmpCrossingRow {
    int32_t count;
    int32_t capacity;
    BmpCrossing *entries;
};

constexpr int32_t BMP_CROSSING_BLOCK = 8192;
constexpr int32_t BMP_CROSSING_ROW_MAX = 5120;

struct BmpCrossingBlock;
struct BmpCrossingPool {
    BmpCrossingBlock *newest;
};

/* Crossing lists of one fill: rows first .. first + rowCount - 1 of the image. */
struct BmpCrossingTable {
    int32_t first;
    int32_t rowCount;
    BmpCrossingRow *rows;
    BmpCrossingPool pool;
};

int32_t BmpRenderPath(BmpContext *ctx, BmpImage *image, const BmpPath *path);
int32_t BmpFillPolygon(BmpContext *ctx, BmpImage *image, const BmpPoint *points, int32_t count);
int32_t BmpDrawPolyline(BmpContext *ctx, BmpImage *image, const BmpPoint *points, int32_t count);
int32_t BmpMapPoints(BmpPoint *dest, const BmpContext *ctx, const BmpPoint *points, int32_t count);

/* Paints the context's fill through a coverage mask placed at (left, bottom): the first
 * colour stamped for a uniform fill, else the area fill. A remembered paint operation
 * 2, 3 or 4 is put back and painted as merge mode 20, 19 or 18; the merge mode is
 * restored afterwards. */
int32_t BmpPaintFillThroughCoverage(BmpContext *ctx, BmpImage *image, BmpMask *mask, int32_t left, int32_t bottom,
                                    int32_t savedOp);

/* What a supersampled fill draws into: a context mapping image pixels onto a scale x scale
 * grid from an origin, the 1-bit grid, and the coverage mask (with a view of it as an
 * image) the grid is averaged into. While it lives the caller's context paints with
 * operation 1 and without smoothing; it puts back the operation and smoothing on, and
 * frees what it made, when it goes. */
struct BmpCoverageScratch {
    explicit BmpCoverageScratch(BmpContext *ctx);
    ~BmpCoverageScratch();
    BmpCoverageScratch(const BmpCoverageScratch &) = delete;
    BmpCoverageScratch &operator=(const BmpCoverageScratch &) = delete;
    /* false when any of them could not be made */
    bool Make(int32_t scale, const BmpPoint &origin, int32_t gridWidth, int32_t gridHeight, int32_t maskWidth,
              int32_t maskHeight);

    BmpContext *ctx;
    int32_t savedOp;
    BmpContext *work = nullptr;
    BmpImage *grid = nullptr, *view = nullptr;
    BmpMask *mask = nullptr;
};

/* Flattening: the figure list (free with BmpDestroyFigureList) or null. */
BmpFigureList *BmpFlattenPath(const BmpPath *path, const BmpContext *ctx);
void BmpDestroyFigureList(BmpFigureList *list);
int32_t BmpAppendFigurePoint(BmpFigureList *list, const BmpPoint *point, uint32_t node);
/* Points per figure (a figure starts at every kind-0 node after the first point); the
 * array is freed with BmpFree. */
int32_t *BmpFigureLengths(const BmpFigureList *list, int32_t *figures);

int32_t BmpAddBezier(BmpFigureList *list, const BmpContext *ctx, const BmpPoint *start, const BmpPoint *control1,
                     const BmpPoint *control2, const BmpPoint *end, uint32_t flags);
int32_t BmpFlattenSegments(const BmpContext *ctx, const BmpPoint *start, const BmpPoint *control1,
                           const BmpPoint *control2, const BmpPoint *end);
int32_t BmpFlattenBezier(BmpFigureList *list, const BmpContext *ctx, const BmpPoint *start, const BmpPoint *control1,
                         const BmpPoint *control2, const BmpPoint *end, uint32_t flags, int32_t segments);

/* Figures in image pixels (lengths null: all points one figure). */
int32_t BmpScanFillPolygons(BmpContext *ctx, BmpImage *image, const BmpPoint *points, int32_t total,
                            const int32_t *lengths, int32_t figures, uint32_t windingRule);
int32_t BmpFillThroughStencil(BmpContext *ctx, BmpImage *image, const BmpPoint *points, int32_t total,
                              const int32_t *lengths, int32_t figures);
int32_t BmpOutlinePolygon(BmpContext *ctx, BmpImage *image, const BmpPoint *points, int32_t count);

/* The edge walk: draws the edges of one figure and records one crossing per row an
 * edge passes (its upper end row excluded) into the table. */
int32_t BmpWalkPolygonEdges(BmpContext *ctx, BmpImage *image, const BmpPoint *points, int32_t count,
                            const ClrColor *colour, BmpCrossingTable *table);
int32_t BmpWalkEdge(BmpContext *ctx, BmpImage *image, BmpPoint lower, BmpPoint upper, int32_t direction,
                    const ClrColor *colour, BmpCrossingTable *table);

/* The table for rows bottom - 1 .. top + 1 kept to the image's rows; 0 without memory. */
int32_t BmpCreateCrossingTable(BmpCrossingTable *table, int32_t bottom, int32_t top, int32_t imageHeight);
void BmpDestroyCrossingTable(BmpCrossingTable *table);
/* Appends a crossing to row y (rows outside the table are passed over with 1); 0 when
 * the row is full or memory is short. */
int32_t BmpRecordCrossing(BmpCrossingTable *table, int32_t y, int32_t x, int32_t direction);
/* n entries from the pool, or null for n above a block or without memory. */
BmpCrossing *BmpCrossingPoolTake(BmpCrossingPool *pool, int32_t n);
void BmpCrossingPoolFree(BmpCrossingPool *pool);

#endif
