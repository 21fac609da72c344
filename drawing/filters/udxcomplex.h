/* The complex-object filter: objects the driver cannot draw become simpler calls.
 * Outlines the driver cannot stroke become filled polygons; fills it cannot take become
 * clipped fountain bands, PostScript imports, device tiles or grey; text it cannot draw
 * becomes glyph paths, greeked bars or case runs; rectangles and ellipses always arrive
 * as paths. Everything else is forwarded unchanged. */
#ifndef NORVA_DRAWING_FILTERS_UDXCOMPLEX_H
#define NORVA_DRAWING_FILTERS_UDXCOMPLEX_H

#include "graphics/geometry/geometry.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/udxdevice.h"

struct FillRecord;

class UdxComplexObjectFilter : public UdxPathShapeFilter {
public:
    UdxComplexObjectFilter(UdxFront *owner, UdxDevice *next, int32_t flattening, int32_t miterLimit);
    ~UdxComplexObjectFilter() override;

    UDX_OVERRIDES(BeginTextGroup, EndTextGroup, SetTextStyle, DrawChar, DrawChars, SimpleWideText);
    /* Images of pixel types the device lacks become RGB copies; masked images become
     * unmasked strips of the opaque pixels. */
    UDX_OVERRIDES(DrawImage);
    UDX_OVERRIDES(PolyCurve);

    /* ---- The filter's own slots, after the 91 of every device ---- */
    /* Slot 91: the mitre-limit angle for outlines; 0. */
    virtual int SetMitreAngle(int32_t angle);

    /* Slot 92: a copy of a pattern or tiled fill whose tile size is in per cent of the
     * object, made absolute for the bounds; 1 when out was written. */
    virtual int ResolveRelativeTile(const FillRecord *fill, FillRecord *out, const WorldRect *bounds);
    /* 1 when the next device draws text with this fill, outline and matrix itself. */
    int TextIsDrawable(const FillRecord *fill, const OutlineRecord *outline, const AffineMatrix *matrix,
                       const void *lens);

    /* Fills a closed path by the fill's type on the next device; 0 or a failure code. */
    int FillByType(const FillRecord *fill, int count, const POINT *points, const uint8_t *nodes,
                   const WorldRect *bounds);

private:
    int Grey(int count, const POINT *points, const uint8_t *nodes);
    void ReleaseFont();
    int DrawMaskedImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *frame,
                        const AffineMatrix *placement, const WorldRect *visible, int32_t word1, int32_t word2);
    int32_t flattening_;
    int32_t miterLimit_;
    // The current text group.
    UdxStyle textStyle_ = {};
    AffineMatrix textMatrix_ = {1, 0, 0, 0, 1, 0};
    WorldRect textRect_ = {};
    int greeked_ = 0;
    int forwardText_ = 1;
    UdxFontRequest request_ = {};
    int font_ = 0;
    int groupForwarded_ = 0;
    int fountainSteps_ = 0;
};

/* The device tile fill of types 9-11 through the next device's tile machinery. */
int UdxDrawDeviceTileFill(UdxDevice *next, UdxFront *owner, int count, const POINT *points, const uint8_t *nodes,
                          const FillRecord *fill, const WorldRect *bounds);

struct UdxFilterArgs;
/* The filter maker of its kind (flattening 1, the arguments' mitre limit). */
UdxDevice *UdxMakeComplexObjectFilter(int kind, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args);

#endif
