/* The two-dimensional affine transform of the drawing libraries and the signed angle
 * between two vectors.
 *
 * x' = a·x + b·y + tx, y' = c·x + d·y + ty. Every modifying operation composes on the
 * output side: the new mapping is the old one followed by the operation. Angles are
 * millionths of a degree, counter-clockwise with y growing upwards. Points are pairs
 * of 32-bit integers; results are rounded half away from zero and saturate at the
 * 32-bit range. */
#ifndef NORVA_GRAPHICS_GEOMETRY_MTX_H
#define NORVA_GRAPHICS_GEOMETRY_MTX_H

#include <windows.h>

#include <cstdint>

#include "base/base.h"
#include "graphics/records/records.h"

static_assert(sizeof(POINT) == 8, "a point is two 32-bit integers");

/* Points as vectors: difference, sum and equality. */
inline POINT MtxPointSub(const POINT &a, const POINT &b) { return {a.x - b.x, a.y - b.y}; }
inline POINT MtxPointAdd(const POINT &a, const POINT &b) { return {a.x + b.x, a.y + b.y}; }
inline bool MtxSamePoint(const POINT &a, const POINT &b) { return a.x == b.x && a.y == b.y; }

void MtxIdentity(AffineMatrix *m);
/* Bit for bit: a negative zero differs. */
int MtxIsIdentity(const AffineMatrix *m);
/* Note the order a, c, b, d; a null pointer skips its value. */
void MtxGetLinear(const AffineMatrix *m, double *a, double *c, double *b, double *d);
void MtxSetLinear(AffineMatrix *m, double a, double c, double b, double d);
/* Truncated toward zero. */
void MtxGetOffset(const AffineMatrix *m, int32_t *x, int32_t *y);
void MtxSetOffset(AffineMatrix *m, int32_t x, int32_t y);

/* Whole turns leave the matrix untouched. */
void MtxRotate(AffineMatrix *m, int32_t angle);
void MtxRotateAbout(AffineMatrix *m, int32_t angle, int32_t px, int32_t py);
void MtxTranslate(AffineMatrix *m, int32_t dx, int32_t dy);
void MtxTranslateD(AffineMatrix *m, double dx, double dy);
/* A factor of exactly 1.0 leaves its row untouched. */
void MtxScaleAbout(AffineMatrix *m, double sx, double sy, int32_t px, int32_t py);
/* A horizontal shear by tan(angleX) followed by a vertical one by tan(angleY). */
void MtxSkewAbout(AffineMatrix *m, int32_t angleX, int32_t angleY, int32_t px, int32_t py);
/* m becomes m followed by n. */
void MtxConcat(AffineMatrix *m, const AffineMatrix *n);

void MtxTransformPoints(POINT *points, const AffineMatrix *m, int count);
void MtxTransformPointsEx(POINT *points, const AffineMatrix *m, int count, int clamp);
/* Solves the system instead of inverting; a singular matrix leaves the points as they are. */
void MtxInverseTransformPoints(POINT *points, const AffineMatrix *m, int count);
void MtxInverseTransformPointsEx(POINT *points, const AffineMatrix *m, int count, int clamp);
/* {least x, greatest y, greatest x, least y}; all 0 for no points. */
void MtxBoundsOfPoints(const POINT *points, int count, WorldRect *bounds);

/* 0 with every coefficient zeroed when the determinant lies strictly inside ±1e-8. */
int MtxInvert(AffineMatrix *m);

int32_t MtxGetRotation(const AffineMatrix *m);
void MtxGetScale(const AffineMatrix *m, float *sx, float *sy);
/* 1 with the angle and the uniform scale when the linear part is a scaled rotation,
 * else 0 with the outputs untouched. */
int MtxGetRotationScale(const AffineMatrix *m, int32_t *angle, float *scale);
/* The largest singular value of the linear part. */
double MtxGetMaxScale(const AffineMatrix *m);
int MtxHasLinearPart(const AffineMatrix *m);
int MtxIsAxisAligned(const AffineMatrix *m);
int MtxHasShear(const AffineMatrix *m);

/* From (x1 - x0, y1 - y0) to (x2 - x0, y2 - y0), -180000000 to 180000000; 0 when either
 * vector has no length. */
int32_t GeoAngleBetween(int32_t x0, int32_t y0, int32_t x1, int32_t y1, int32_t x2, int32_t y2);

#endif
