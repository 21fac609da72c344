/* The lens devices that stand in the chain while the host redraws what lies beneath a
 * lens: the fish-eye device bends paths radially about the lens centre, the wireframe
 * device replaces or removes fills and outlines. Both switch off when their lens ends. */
#ifndef NORVA_DRAWING_FILTERS_UDXFISHEYE_H
#define NORVA_DRAWING_FILTERS_UDXFISHEYE_H

#include <vector>

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/geometry/geometry.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/udxdevice.h"

struct UdxFishEye {
    int32_t centreX, centreY;
    int32_t radius;
    int32_t strength; /* per cent: positive bulges, negative pinches */
};
static_assert(sizeof(UdxFishEye) == 16, "four words");

/* Step one of the bending: Bezier segments near the lens become 8 lines, lines that
 * meet the lens get their crossings with the circle. The arrays grow as needed. */
void UdxFishEyeSubdivide(const UdxFishEye *lens, std::vector<POINT> *points, std::vector<uint8_t> *nodes);
/* The radial distortion of points (in place); points on or outside the circle, the
 * centre, and every point at strength 0 keep their place. */
void UdxFishEyeBendPoints(const UdxFishEye *lens, POINT *points, int count);
/* The whole bending: subdivision, lines to curves, distortion. */
void UdxFishEyeBendPath(const UdxFishEye *lens, const POINT *points, const uint8_t *nodes, int count,
                        std::vector<POINT> *outPoints, std::vector<uint8_t> *outNodes);

class UdxFishEyeDevice : public UdxPathShapeFilter {
public:
    UdxFishEyeDevice(UdxFront *owner, UdxDevice *next, const UdxFishEye *lens, uint32_t key);
    ~UdxFishEyeDevice() override;

    UDX_OVERRIDES(BeginTextGroup, EndTextGroup, SetTextStyle, DrawChar, DrawChars, SimpleWideText, PolyCurve,
                  AddClippingRegion, QueryCapability, EndLensEffect, CopyIntoContext);

    int IsActive() const { return active_; }

private:
    void ReleaseFont();

    UdxFishEye lens_;
    int active_ = 1;
    uint32_t key_;
    UdxStyle textStyle_ = {};
    AffineMatrix textMatrix_ = {1, 0, 0, 0, 1, 0};
    WorldRect textRect_ = {};
    UdxFontRequest request_ = {};
    int font_ = 0;
    int greeked_ = 0;
    // Work buffers, grown as paths need: subdivision adds points.
    std::vector<POINT> points_;
    std::vector<uint8_t> nodes_;
};

struct UdxWireframe {
    int32_t outlineMode; /* 1 removes, 2 replaces with the colour, others keep */
    ClrColor outlineColor;
    int32_t fillMode;
    ClrColor fillColor;
};
static_assert(sizeof(UdxWireframe) == 32, "the wireframe record is 32 bytes");

class UdxWireframeDevice : public UdxPassThroughFilter {
public:
    UdxWireframeDevice(UdxFront *owner, UdxDevice *next, const UdxWireframe *record, uint32_t key);

    UDX_OVERRIDES(BeginTextGroup, SetTextStyle, SimpleWideText, PolyCurve);
    /* The image's visible rectangle, placed, as an outlined path; the image is not drawn. */
    UDX_OVERRIDES(DrawImage);
    UDX_OVERRIDES(Rectangle, Ellipse, EndLensEffect, CopyIntoContext);

    int IsActive() const { return active_; }

private:
    const UdxStyle *Apply(const UdxStyle *style);

    UdxWireframe record_;
    int active_ = 1;
    uint32_t key_;
    OutlineRecord outline_ = {};
    FillRecord fill_ = {};
    UdxStyle style_ = {};
};

#endif
