/* Double-precision path clipping engine: boolean combinations of node-typed paths of
 * straight and cubic Bezier segments, without flattening the result (curves are split
 * at the crossings and come out as curves).
 *
 * Engine units are page units x 65536. A combination builds contour lists (one ring of
 * segments per figure), makes every crossing of the two outlines a vertex of both with
 * partner lists, classifies every segment as inside, outside or on the other outline,
 * and traces the kept segments into figures. Results hold at most GDU_ENGINE_MAX_POINTS
 * points, but GduClipPathToShape's, whose room grows with its input. One thread only. */
#ifndef NORVA_GRAPHICS_GEOMETRY_GDUENGINE_H
#define NORVA_GRAPHICS_GEOMETRY_GDUENGINE_H

#include <windows.h>

#include <cstdint>

enum { GDU_ENGINE_ROOM = 4000, GDU_ENGINE_MAX_POINTS = 3999 };

/* Operations: keep A's pieces outside/inside B and B's outside/inside A. */
enum { GDU_OP_UNION = 0, GDU_OP_INTERSECT = 1, GDU_OP_A_MINUS_B = 2, GDU_OP_B_MINUS_A = 3, GDU_OP_ALL_PARTS = 5 };

struct GduDPoint {
    double x, y;
};

/* Clip description of GduClipPathToShape: 1 a path, 2 a band (axis 1 of y values, axis 2
 * of x values), 3 a rectangle with y growing upwards; anything else is refused. */
struct GduClipSpec {
    int32_t kind;
    const POINT *points;
    const uint8_t *nodes;
    int32_t count;
    int32_t lo, hi, axis;
    int32_t left, top, right, bottom;
};

struct GduSegment;
struct GduPartners {
    GduSegment **items;
    int count, room;
};

/* Segment flags, byte 0. */
enum : uint8_t {
    GDU_SEG_HEAD = 0x01,
    GDU_SEG_VISITED = 0x02,
    GDU_SEG_FORCED = 0x04,
    GDU_SEG_STATE_MASK = 0x18,
    GDU_SEG_START_CROSS = 0x20,
    GDU_SEG_END_CROSS = 0x40,
};
/* Segment flags, byte 1. */
enum : uint8_t { GDU_SEG_EXCLUDED = 0x01, GDU_SEG_SAMPLED = 0x02 };
/* Segment states against the other outline. */
enum { GDU_STATE_OUTSIDE = 0, GDU_STATE_INSIDE = 1, GDU_STATE_SHARED = 2 };

struct GduSegment {
    uint8_t flags0, flags1;
    uint8_t owner;  /* 0: list A, 1: list B */
    GduPartners startPartners, endPartners;
    double box[4];  /* xmin, xmax, ymin, ymax */
    int kind;       /* 2 straight, 4 Bezier */
    GduDPoint points[4];
    uint8_t nodes[4];
    int sampleCount;
    GduDPoint *samples;
    GduSegment *prev, *next;
};

/* Contour flags. */
enum : uint8_t {
    GDU_CONTOUR_DONE = 0x01,
    GDU_CONTOUR_INSIDE = 0x02,
    GDU_CONTOUR_OUTSIDE = 0x04,
    GDU_CONTOUR_EXCLUDED = 0x08,
    GDU_CONTOUR_CLOSED = 0x10,
};

struct GduContour {
    double box[4];
    uint8_t flags;
    GduSegment *head;
};

struct GduContourList {
    int count;
    GduContour *items;
};

/* ---- Building ---- */

/* The figures of group `group` (from 1) as rings; snap 0 ORs every truncated coordinate
 * with the tolerance first. 1, or 0 on an allocation failure or a malformed figure (the
 * list is then freed). */
int GduBuildContours(const GduDPoint *points, const uint8_t *nodes, const int32_t *groups, int group,
                     GduContourList *out, int snap);
void GduFreeContours(GduContourList *list);
/* Number of groups of a boundary array for a path of count points. */
int GduGroupCount(const int32_t *groups, int count);
/* Pieces of a Bezier by its control box (2 to 64) and the samples B(i / n). */
int GduSamplePieces(const GduDPoint *control);
void GduSplitBezierD(const GduDPoint *control, double t, GduDPoint *left, GduDPoint *right);

/* ---- Crossings ---- */

int GduChordMeetsBox(const GduDPoint *a, const GduDPoint *b, const double *box);
int GduIntersectChords(const GduDPoint *a0, const GduDPoint *a1, const GduDPoint *b0, const GduDPoint *b1, double *ua,
                       double *ub, GduDPoint *p);
int GduMarkCrossingAtEnd(GduSegment *segment, const GduDPoint *p);
int GduSegmentsEqual(const GduSegment *p, const GduSegment *q);
int GduSegmentsMatch(const GduSegment *p, const GduSegment *q);
/* 1 with *total crossings added; 0 on an allocation failure or a search that does not
 * settle (bounded per segment pair). */
int GduFindCrossings(GduContourList *a, GduContourList *b, int unionFlag, int *total);
int GduFindSelfCrossings(GduContour *contour, int *total);

/* ---- Classification and tracing ---- */

/* 0 when the point lies on the outline; else 1 with *inside. */
int GduPathContainsPointDouble(const GduDPoint *points, const uint8_t *nodes, int count, const GduDPoint *point,
                               int *inside);
int GduCopyContour(GduDPoint *outPoints, uint8_t *outNodes, int *outCount, GduContour *contour, int all);

/* ---- Entry points ---- */

/* Receives the result once; nonzero for success. */
typedef int (*GduClipProc)(const POINT *points, const uint8_t *nodes, int count, void *user);

/* 1; 0 when the result arrays cannot be allocated, the clip kind is not 1 to 3 (no
 * callback then), the combination fails (the callback still receives what was written)
 * or the callback returns 0. */
int GduClipPathToShape(const POINT *points, const uint8_t *nodes, int count, const GduClipSpec *clip, GduClipProc proc,
                       void *user);
/* Intersection of the subject with the clip; 1 when the result has points. *failed (may
 * be null) tells a failed combination from an empty result. */
int GduClipPathsDouble(const GduDPoint *clipPoints, const uint8_t *clipNodes, int clipCount,
                       const GduDPoint *points, const uint8_t *nodes, int count, GduDPoint *outPoints,
                       uint8_t *outNodes, int *outCount, int *failed = nullptr);
/* Integer interface in tolerance mode 0; the out arrays need room for GDU_ENGINE_ROOM
 * entries. Returns the out count; *outFlag is 1 when the result has points. */
int GduCombinePaths(const POINT *points, const uint8_t *nodes, int count, int32_t *groups, int op, POINT *outPoints,
                    uint8_t *outNodes, int *outCount, int *outFlag);
int GduCombinePathGroups(const GduDPoint *points, const uint8_t *nodes, int count, int32_t *groups, int op,
                         GduDPoint *outPoints, uint8_t *outNodes, int *outCount, int *outFlag);
/* Removes the self-crossings of one group; frees the list. 1, or 0 on failure. */
int GduSelfUnion(GduContourList *list, GduDPoint *outPoints, uint8_t *outNodes, int *outCount, int *outFlag);
/* Frees both lists. parts: four boundaries written for op 5. */
int GduContoursBoolean(GduContourList *a, GduContourList *b, int op, GduDPoint *outPoints, uint8_t *outNodes,
                       int *outCount, int32_t *parts);

#endif
