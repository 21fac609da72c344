/* Affine resampling of an image into another of the same pixel type, and the matrices
 * that drive it. A source point (x, y) maps to (a x + b y + tx, c x + d y + ty); both
 * images use pixel coordinates with row 0 at the bottom. */
#ifndef NORVA_BITMAP_BMPAFFINE_H
#define NORVA_BITMAP_BMPAFFINE_H

#include <cstdint>

struct BmpContext;
struct BmpImage;
struct BmpPoint;
struct BmpRect;

/* Six doubles in the order of the drawing libraries' affine matrix. */
struct BmpMatrix {
    double a, b, tx;
    double c, d, ty;
};
static_assert(sizeof(BmpMatrix) == 48, "six doubles in the order a, b, tx, c, d, ty");

void BmpMatrixSet(BmpMatrix *m, double a, double b, double tx, double c, double d, double ty);
void BmpMatrixTranslation(BmpMatrix *m, double tx, double ty);
/* Counter-clockwise by radians: a = cos, b = -sin, c = sin, d = cos. */
void BmpMatrixRotation(BmpMatrix *m, double radians);
/* Exact matrices for 0, 90, 180, 270 and 360 degrees (1); any other angle leaves the
 * identity and gives 0. */
int BmpMatrixRightAngle(BmpMatrix *m, int degrees);
/* result = first, then second; result may be either input. */
void BmpMatrixConcat(BmpMatrix *result, const BmpMatrix *first, const BmpMatrix *second);
/* The mapped corners (0, 0), (0, h - 1), (w - 1, h - 1), (w - 1, 0), truncated. */
void BmpMatrixCorners(BmpPoint corners[4], const BmpMatrix *m, int32_t width, int32_t height);

/* The matrix that turns a width x height image by whole degrees about its centre and the
 * size of the image that receives it (the same size when keepSize is set, else the
 * turned bounding box). */
void BmpRotationMatrix(int32_t *outWidth, int32_t *outHeight, BmpMatrix *m, int32_t width, int32_t height,
                       int degrees, int keepSize);

/* Resamples src into dst (rect: the destination pixels considered, null for all of it).
 * The context (may be null) gives the resampling mode (2 bilinear, else nearest) and the
 * progress callback. Pixels outside the image of the source keep their values. 0 for
 * missing images, different pixel types, a rectangle not inside dst, an unsupported
 * type, a determinant that rounds to 0 in 1/16384, a value that is not finite or a
 * matrix whose 1/16384 scan over dst passes 2^62, no memory, or a stop request. */
int BmpTransformImage(BmpContext *ctx, BmpImage *src, BmpImage *dst, const BmpRect *rect, double a, double b,
                      double tx, double c, double d, double ty);

#endif
