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
#include "drawing/udxfront.h"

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

/* What both lens devices keep: their copy of the lens record and the key of the lens
 * they stand for. They switch off when that lens ends, and while still active put a copy
 * of themselves into a context the chain is copied into. */
template <class Device, class Filter, class Lens>
class UdxLensDevice : public Filter {
public:
    UdxLensDevice(UdxFront *owner, UdxDevice *next, const Lens *lens, uint32_t key)
        : Filter(owner, next), lens_(*lens), key_(key) {}

    void EndLensEffect(uint32_t key) override {
        if (key == key_) active_ = 0;
        this->next_->EndLensEffect(key);
    }
    int CopyIntoContext(UdxFront *context) override {
        if (int result = this->next_->CopyIntoContext(context)) return result;
        if (!active_ || !context) return 0;
        return UdxInsertNew<Device>(context, context, context->Next(), &lens_, key_) ? 0 : UDX_ERR_NO_MEMORY;
    }

    int IsActive() const { return active_; }

protected:
    Lens lens_;
    int active_ = 1;
    uint32_t key_;
};

class UdxFishEyeDevice : public UdxLensDevice<UdxFishEyeDevice, UdxPathShapeFilter, UdxFishEye> {
public:
    UdxFishEyeDevice(UdxFront *owner, UdxDevice *next, const UdxFishEye *lens, uint32_t key);
    ~UdxFishEyeDevice() override;

    UDX_OVERRIDES(BeginTextGroup, EndTextGroup, SetTextStyle, DrawChar, DrawChars, SimpleWideText, PolyCurve,
                  AddClippingRegion, QueryCapability);

private:
    void ReleaseFont();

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

class UdxWireframeDevice : public UdxLensDevice<UdxWireframeDevice, UdxPassThroughFilter, UdxWireframe> {
public:
    UdxWireframeDevice(UdxFront *owner, UdxDevice *next, const UdxWireframe *record, uint32_t key);

    UDX_OVERRIDES(BeginTextGroup, SetTextStyle, SimpleWideText, PolyCurve);
    /* The image's visible rectangle, placed, as an outlined path; the image is not drawn. */
    UDX_OVERRIDES(DrawImage);
    UDX_OVERRIDES(Rectangle, Ellipse);

private:
    const UdxStyle *Apply(const UdxStyle *style);

    OutlineRecord outline_ = {};
    FillRecord fill_ = {};
    UdxStyle style_ = {};
};

#endif
