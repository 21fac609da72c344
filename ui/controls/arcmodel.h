/* The small 3-D toolkit under the arcball controls: vectors and quaternions in
 * doubles, the viewport from the unit ball to window pixels, one ambient and one
 * directional light, flat-shaded cubes and the ring of seven cubes, arcs and
 * polygons drawn through the viewport, and the off-screen context in which a frame
 * is composed before one block transfer.
 *
 * Space: x to the right, y up, z towards the viewer. There is no depth buffer:
 * visibility comes from drawing back to front. */
#ifndef NORVA_ARCMODEL_H
#define NORVA_ARCMODEL_H

#include <windows.h>

#include <cstdint>

#include "classlib/classlib.h"

struct ArcVector {
    double x, y, z;
};

struct ArcQuaternion {
    double x, y, z, w;  // vector part, then scalar part
};

constexpr ArcQuaternion kArcIdentity = {0.0, 0.0, 0.0, 1.0};
constexpr double kArcPi = 3.14159265358979323846;
/* Lengths at or below this count as zero. */
constexpr double kArcEpsilon = 2.220446e-16;
/* Vector components of a cleaned quaternion below this become 0. */
constexpr double kArcCleanEpsilon = 2.220446e-13;

// Vector and quaternion operations -------------------------------------------------
ArcVector ArcCross(const ArcVector &a, const ArcVector &b);
double ArcDot(const ArcVector &a, const ArcVector &b);
double ArcLength(const ArcVector &v);
/* Divides by the length; 0 (vector unchanged) when the length is at most
 * kArcEpsilon, else 1. */
int ArcNormalize(ArcVector *v);
/* atan2(y, x); 0 when x and y are both 0. */
double ArcAzimuth(const ArcVector &v);
/* arccos(z / length), the cosine kept inside [-1, 1]; 0 for a zero vector. */
double ArcPolarAngle(const ArcVector &v);
/* (a x b, a . b): twice the angle between unit vectors a and b about their normal. */
ArcQuaternion ArcFromVectors(const ArcVector &a, const ArcVector &b);
/* 2 arccos(w), w kept inside [-1, 1]. */
double ArcAngle(const ArcQuaternion &q);
/* Vector components below kArcCleanEpsilon and w below kArcEpsilon become 0. */
void ArcClean(ArcQuaternion *q);
/* Hamilton product p (x) q: q applied first, then p. */
ArcQuaternion ArcProduct(const ArcQuaternion &p, const ArcQuaternion &q);
/* Scales to unit length; 0 (unchanged) for a quaternion of length at most
 * kArcEpsilon, else 1. */
int ArcNormalizeQuaternion(ArcQuaternion *q);
/* q v q*. */
ArcVector ArcRotate(const ArcQuaternion &q, const ArcVector &v);
/* w v + (x, y, z) x v: exact for v perpendicular to the quaternion's axis. */
ArcVector ArcStep(const ArcQuaternion &q, const ArcVector &v);
/* The nearest multiple of pi / n, half a step rounding away from zero. */
double ArcSnapAngle(double angle, int n);

// Viewport --------------------------------------------------------------------------
struct ArcViewport {
    double scaleX = 1.0, scaleY = 1.0;
    int32_t centreX = 0, centreY = 0;
};
ArcVector ArcToBall(const ArcViewport &vp, int px, int py);
POINT ArcToWindow(const ArcViewport &vp, const ArcVector &v);

// Drawing through a viewport --------------------------------------------------------
/* Segments of an arc of the angle: about 64 per full turn, at most 64, 0 for 0. */
int ArcSegmentCount(double angle);
/* The arc from `start` about the unit `axis` by `angle`, one polyline in the current
 * pen. */
void ArcDrawArc(HDC dc, const ArcViewport &vp, const ArcVector &start, const ArcVector &axis, double angle);
/* The points mapped to the window, filled with the current brush and pen. */
void ArcDrawPolygon(HDC dc, const ArcViewport &vp, const ArcVector *points, int count);

// Model objects -----------------------------------------------------------------------
class ArcLightSet;

/* Translate and Rotate of cubes and rings answer -1 when an Update is due; Draw and
 * Update answer 1, or -1 when refused. */
class ArcModelObject {
public:
    virtual ~ArcModelObject() = default;
    virtual int32_t Translate(const ArcVector &v);
    virtual int32_t Rotate(const ArcQuaternion &q);
    virtual int32_t Draw(HDC dc, const ArcViewport &vp);
    virtual int32_t Update(const ArcLightSet &lights);
};

/* Light colours are channels on the scale 0 to 256 (byte c stored as c * 256 / 255). */
class ArcAmbientLight : public ArcModelObject {
public:
    ArcAmbientLight();
    void SetColour(COLORREF colour);
    void Accumulate(int32_t sum[3]) const;
    int32_t colour[3];
};

class ArcDirectionalLight : public ArcModelObject {
public:
    ArcDirectionalLight();
    void SetColour(COLORREF colour);
    void SetDirection(const ArcVector &direction);
    int32_t Rotate(const ArcQuaternion &q) override;
    /* Adds colour x max(0, direction . normal), truncated. */
    void Accumulate(const ArcVector &normal, int32_t sum[3]) const;
    /* The same with a fixed-point normal (x 128): the dot product shifted right by
     * `shift`, the contribution divided by 128. */
    void AccumulateFixed(const int32_t normal[3], int shift, int32_t sum[3]) const;
    int32_t colour[3];
    ArcVector direction;
    int32_t fixedDirection[3];  // direction x 128, truncated
};

class ArcLightSet {
public:
    COLORREF ShadeWhite(const ArcVector &normal) const;
    COLORREF ShadeWhiteFixed(const int32_t normal[3]) const;
    COLORREF Shade(COLORREF base, const ArcVector &normal) const;
    COLORREF ShadeFixed(COLORREF base, const int32_t normal[3]) const;
    ArcAmbientLight ambient;
    ArcDirectionalLight directional;
};

/* Faces in the order +z, -z, +y, -y, +x, -x. */
class ArcCube : public ArcModelObject {
public:
    enum : int32_t { kSortFaces = 1, kShadeFaces = 2 };
    struct FaceOrder {
        int32_t face;
        double z;
    };
    explicit ArcCube(double edge = 1.0);
    int32_t Translate(const ArcVector &v) override;
    int32_t Rotate(const ArcQuaternion &q) override;
    int32_t Draw(HDC dc, const ArcViewport &vp) override;
    int32_t Update(const ArcLightSet &lights) override;
    ArcVector Corner(int k) const;

    int32_t flags;
    ArcVector normals[6];
    ArcVector position;
    double halfEdge;
    FaceOrder order[6];
    COLORREF shaded[6];
    COLORREF base[6];
};

/* Seven cubes round the z axis at 45, 90 ... 315 degrees; 0 degrees is left empty. */
class ArcCubeRing : public ArcModelObject {
public:
    struct Order {
        int32_t index;
        double z;
    };
    explicit ArcCubeRing(double edge = 0.375);
    int32_t Translate(const ArcVector &v) override;
    int32_t Rotate(const ArcQuaternion &q) override;
    int32_t Draw(HDC dc, const ArcViewport &vp) override;
    int32_t Update(const ArcLightSet &lights) override;
    /* Every face colour a, face 1 (-z) colour b. */
    void SetColours(COLORREF a, COLORREF b);

    int32_t flag;
    ArcVector positions[7];
    ArcCube templateA;  // axis-aligned
    ArcCube templateB;  // turned 45 degrees about z
    Order order[7];

private:
    void SortOrder();
};

// Off-screen composition --------------------------------------------------------------
class CArcMemDC : public CDC {
public:
    CArcMemDC() = default;
    ~CArcMemDC() override;
    /* A memory context and bitmap compatible with the target for the rectangle; 0
     * (nothing kept) when either cannot be made. */
    BOOL Begin(CDC *pTarget, const RECT &rect);
    /* Copies the bitmap to the target at the rectangle; 0 without a target. */
    BOOL Transfer();
    /* Frees the context and bitmap and answers the target (null when Begin failed),
     * which the caller releases. */
    CDC *End();

    CDC *m_pTarget = nullptr;
    CBitmap m_bitmap;
    HGDIOBJ m_hOldBitmap = nullptr;  // handle: a wrapper would not outlive idle time
    RECT m_rect = {0, 0, 1, 1};
};

#endif
