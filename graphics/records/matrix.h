/* The two-dimensional affine transform record: x' = a·x + b·y + tx, y' = c·x + d·y + ty.
 * Its operations are the geometry's (graphics/geometry/mtx.h). */
#ifndef NORVA_RECORDS_MATRIX_H
#define NORVA_RECORDS_MATRIX_H

struct AffineMatrix {
    double a, b, tx;
    double c, d, ty;
};
static_assert(sizeof(AffineMatrix) == 48, "six doubles in the order a, b, tx, c, d, ty");

#endif
