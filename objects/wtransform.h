/* The affine transform of the graphic model: six doubles a, b, tx, c, d, ty mapping
 * (x, y) to (a·x + b·y + tx, c·x + d·y + ty). Angles are tenths of a degree, positive
 * counter-clockwise with y up; positions are 32-bit world units. */
#ifndef NORVA_OBJECTS_WTRANSFORM_H
#define NORVA_OBJECTS_WTRANSFORM_H

#include <windows.h>

#include <cstdint>

class CArchive;

class WTransform2D {
public:
    WTransform2D();
    WTransform2D(double a, double b, double tx, double c, double d, double ty);
    WTransform2D(const WTransform2D &other) = default;
    WTransform2D &operator=(const WTransform2D &other) = default;
    virtual ~WTransform2D() = default;

    void Assign(const WTransform2D &other) { *this = other; }
    void SetIdentity();
    /* Byte for byte: a negative zero is not the identity. */
    bool IsIdentity() const;
    /* b and c within ±0.001. */
    bool IsAxisAligned() const;
    void Translate(int32_t dx, int32_t dy);
    /* Whole turns (0 included) leave the values untouched. */
    void Rotate(int32_t angle);
    void RotateAbout(int32_t angle, int32_t cx, int32_t cy);
    /* A factor of exactly 1 leaves its row untouched. */
    void ScaleAbout(float sx, float sy, int32_t cx, int32_t cy);
    void Skew(int32_t angleX, int32_t angleY, int32_t cx, int32_t cy);
    /* The result applies this transform first, then the other. */
    void Multiply(const WTransform2D &other);
    /* False, with all six values zeroed, when the determinant is within ±1e-8. */
    bool Invert();
    /* Rounds half away from zero; results beyond the 32-bit range saturate. */
    void TransformPoints(POINT *points, int count) const;
    /* 48 bytes: the six values as little-endian doubles in field order. */
    virtual void Serialize(CArchive &ar);

    double a, b, tx, c, d, ty;
};

/* Rounding of the model: half away from zero, saturated to the 32-bit range (NaN is 0). */
int32_t WRoundToInt32(double value);

#endif
