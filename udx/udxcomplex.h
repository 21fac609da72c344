/* The complex-object filter: objects the driver cannot draw become simpler calls. This
 * build simplifies paths: outlines the driver cannot stroke become filled polygons and
 * fills it cannot take become clipped fountain bands, PostScript imports, device tiles
 * or grey; everything else is forwarded unchanged. */
#ifndef NORVA_UDX_UDXCOMPLEX_H
#define NORVA_UDX_UDXCOMPLEX_H

#include "udxdevice.h"

struct FillRecord;

class UdxComplexObjectFilter : public UdxPassThroughFilter {
public:
    UdxComplexObjectFilter(UdxFront *owner, UdxDevice *next, int32_t flattening, int32_t miterLimit)
        : UdxPassThroughFilter(owner, next), flattening_(flattening), miterLimit_(miterLimit) {}

    int PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes, const WorldRect *bounds,
                  WorldRect *drawn) override;
    /* Slot 91: the mitre-limit angle for outlines. */
    int SetMitreAngle(int32_t angle) {
        miterLimit_ = angle;
        return 0;
    }

    /* Fills a closed path by the fill's type on the next device; 0 or a failure code. */
    int FillByType(const FillRecord *fill, int count, const POINT *points, const uint8_t *nodes,
                   const WorldRect *bounds);

private:
    int Grey(int count, const POINT *points, const uint8_t *nodes);
    int32_t flattening_;
    int32_t miterLimit_;
};

/* The device tile fill of types 9-11 through the next device's tile machinery. */
int UdxDrawDeviceTileFill(UdxDevice *next, UdxFront *owner, int count, const POINT *points, const uint8_t *nodes,
                          const FillRecord *fill, const WorldRect *bounds);

struct UdxFilterArgs;
/* The filter maker of its kind (flattening 1, the arguments' mitre limit). */
UdxDevice *UdxMakeComplexObjectFilter(int kind, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args);

#endif
