/* Segment-level geometry of node-typed paths shared by the fountain bands and the
 * polygon operations: evaluating and splitting one segment, subdividing a Bezier
 * segment, intersecting and classifying straight segments, even-odd containment, and
 * appending pieces of a path (or a circular arc) to an output path.
 *
 * A segment is named by the index of its end node: a straight segment ending at node i
 * runs from point i - 1, a Bezier segment ending at node i uses points i - 3 .. i. A
 * position on it is t in [0, 1]. Computed coordinates are rounded half away from zero.
 * The Bezier subdivision keeps a static work area: one thread only. */
#ifndef NORVA_GRAPHICS_GEOMETRY_GDUSEG_H
#define NORVA_GRAPHICS_GEOMETRY_GDUSEG_H

#include <cstdint>

#include "graphics/geometry/mtx.h"

struct CGIContext;

/* Output paths of the band, clipping and weld code hold at most this many nodes. */
enum { GDU_PATH_ROOM = 4096, GDU_EMIT_LIMIT = 4092 };

/* Node bytes the emitters write. */
enum : uint8_t {
    GDU_NODE_LINE = 0x44,
    GDU_NODE_CONTROL = 0xC0,
    GDU_NODE_CURVE = 0x84,
    GDU_NODE_ARC = 0x94,
    GDU_NODE_SMOOTH_MASK = 0x30,
};

/* A caller-owned path that pieces are appended to (room for GDU_PATH_ROOM nodes). */
struct GduPathBuf {
    POINT *points;
    uint8_t *nodes;
    int count;
};

/* A read-only source path. */
struct GduPathRef {
    const POINT *points;
    const uint8_t *nodes;
    int count;
};

/* Segment classification word of GduClassifySegments (segments AB and CD). */
enum : unsigned {
    GDU_SEG_APART = 0x0001,      /* neither straddles the other's line, not collinear */
    GDU_SEG_ONE_STRADDLES = 0x0002,
    GDU_SEG_MEET = 0x0004,       /* each straddles or touches the other's line */
    GDU_SEG_COLLINEAR = 0x0008,
    GDU_SEG_AB_STRADDLES = 0x0010,
    GDU_SEG_DIR_20 = 0x0020,
    GDU_SEG_DIR_40 = 0x0040,
    GDU_SEG_A_ON_CD = 0x0080,
    GDU_SEG_B_ON_CD = 0x0100,
    GDU_SEG_CD_STRADDLES = 0x0200,
    GDU_SEG_DIR_400 = 0x0400,
    GDU_SEG_DIR_800 = 0x0800,
    GDU_SEG_C_ON_AB = 0x1000,
    GDU_SEG_D_ON_AB = 0x2000,
};

/* ---- Evaluation and splitting ---- */

/* out = start + round((end - start)·t), per coordinate. */
void GduLinePointAt(const POINT *start, const POINT *end, double t, POINT *out);
/* de Casteljau halves at t; the end points of the halves are copied, the rest rounded. */
void GduSplitBezierAt(const POINT *control, double t, POINT *left, POINT *right);
/* The part of the curve from t1 to t2 (t1 = 1 gives the input curve unchanged). */
void GduBezierSubCurve(const POINT *control, double t1, double t2, POINT *out);
/* Least x, least y, greatest x, greatest y of the four control points. */
void GduBezierControlBox(const POINT *control, int32_t box[4]);
/* 4, 8, 16 or 32 pieces by the control box's larger side (device pixels with a context). */
int GduBezierPieceCount(CGIContext *ctx, const POINT *control);
/* Writes min(n, 32) + 1 points on the curve (n a power of two) and returns min(n, 32). */
int GduSubdivideBezier(const POINT *control, POINT *out, int n);

/* ---- Straight segments ---- */

/* Segments (a, b)-(c, d) and (e, f)-(g, h). 1 when they meet, with *t along the first and
 * *u along the second (0 or 1 at an end; for collinear overlaps -1 names no end). */
int GduIntersectSegments(int32_t a, int32_t b, int32_t c, int32_t d, int32_t e, int32_t f, int32_t g, int32_t h,
                         double *t, double *u);
/* The classification word; *out is the meeting point of the two lines when
 * GDU_SEG_ONE_STRADDLES or GDU_SEG_MEET is set. */
unsigned GduClassifySegments(const POINT *a, const POINT *b, const POINT *c, const POINT *d, POINT *out);
double GduSegmentParamOfPoint(const POINT *a, const POINT *b, const POINT *x);
/* 1 when x is no farther than |AB| from both A and B. */
int GduPointWithinSegment(const POINT *x, const POINT *a, const POINT *b);
/* 1 when p1 and p2 are not strictly on opposite sides of AB (sides measured from B). */
int GduSameSideOfSegment(const POINT *a, const POINT *b, const POINT *p1, const POINT *p2, double *s1, double *s2,
                         int *zero1, int *zero2);
/* Whether the meeting of AB (first path) and CD (second path) is recorded, so that a
 * crossing at a shared vertex counts once. Sets *x, *t1, *t2 and *touch (0 interior,
 * 1 C on AB, 2 both, 3 A on CD) when it is. */
int GduAcceptCrossing(const POINT *a, const POINT *b, const POINT *c, const POINT *d, POINT *x, unsigned word,
                      double *t1, double *t2, int *touch);

/* ---- Containment ---- */

/* Even-odd rule. 0 when the point lies on the outline; else 1 with *inside 1 or 0. A path
 * without any closed flag has nothing inside; otherwise open figures are closed by a
 * straight segment. */
int GduPathContainsPoint(const POINT *points, const uint8_t *nodes, int count, const POINT *point, int *inside);
/* As GduPathContainsPoint over closed figures only, adding no closing segments. */
int GduFigureContainsPoint(const POINT *points, const uint8_t *nodes, int count, const POINT *point, int *inside);
/* As GduFigureContainsPoint; the on-outline tests compare the unrounded x of the point
 * (counting still uses the integer x). */
int GduFigureContainsPointD(const POINT *points, const uint8_t *nodes, int count, const POINT *point, double exactX,
                            int *inside);

/* ---- Emission ---- */

/* The point at t on the segment ending at node `segment`. */
void GduPointOnSegment(const GduPathRef *path, int segment, double t, POINT *out);
/* Appends the part of one segment between ta and tb (walked backwards when forward is
 * 0). A piece of no length appends its point as a line node. The caller leaves room. */
int GduEmitSegmentPiece(const GduPathRef *path, int segment, double ta, double tb, GduPathBuf *out, int forward);
/* Appends the path from (startSegment, tStart) to (endSegment, tEnd) along its figure,
 * going round the figure when needed. 0 when the output is full. */
int GduEmitPathBetween(const GduPathRef *path, int startSegment, int endSegment, double tStart, double tEnd,
                       GduPathBuf *out, int forward);
/* Appends a circular arc (angles in radians) as Bezier segments; 0 when the output is
 * full. */
int GduEmitArc(double startAngle, double endAngle, int clockwise, int32_t cx, int32_t cy, int32_t radius,
               GduPathBuf *out);

#endif
