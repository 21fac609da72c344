/* The clip filter: keeps the stack of clip regions pushed on a drawing context, offers
 * their combination to the driver as one device clip, and when the driver refuses it
 * clips paths, glyphs, images and primitives itself and forwards the visible fragments. */
#ifndef NORVA_DRAWING_FILTERS_UDXCLIP_H
#define NORVA_DRAWING_FILTERS_UDXCLIP_H

#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "graphics/colour/colour.h"
#include "base/base.h"
#include "drawing/udxfactory.h"

class GduClipNode;

// The node buffer's first size; a longer primitive makes it grow.
enum { UDX_CLIP_NODE_BYTES = 12000 };

class UdxClipFilter : public UdxPathShapeFilter {
public:
    UdxClipFilter(UdxFront *owner, UdxDevice *next, int32_t flattening, int32_t miterLimit);
    ~UdxClipFilter() override;

    UDX_OVERRIDES(IsRectVisible, BeginTextGroup, EndTextGroup, SetTextStyle, DrawChar, DrawChars, SimpleText,
                  PolyCurve, DrawImage, AddClippingRegion, RemoveLastClippingRegion);
    int SetClippingRegion(const GduShape *region) override { return next_->SetClippingRegion(region); }
    int ClearClipping() override { return next_->ClearClipping(); }
    int HasDeviceClip() override { return deviceClip_; }
    int IsFilterClipping() override { return passThrough_ ? 0 : 1; }
    UdxDevice *FindClipFilter() override { return this; }
    UDX_OVERRIDES(FillPolygon, DrawPolyline, FillPath, StrokePath, FillPathWithPattern);

    /* One character through its glyph outline and this filter's PolyCurve. */
    int DrawGlyph(uint16_t code, const POINT *position);
    /* The host draw procedure of the image fallback: draws the image arguments it was
     * handed as a vector fill's procedure data. */
    static int DrawImageTile(UdxFront *context, uint32_t item, uintptr_t data);

    const WorldRect &ClipBounds() const { return bounds_; }
    const GduShape &CombinedShape() const { return combined_; }

protected:
    /* Shapes pass on whole until a region clips. */
    bool AsPath(const UdxStyle *) const override { return !passThrough_; }

private:
    int ApplyClip(int mayClipHere);
    void ReleaseDeviceClip();
    void UpdateBounds();
    int PopRegion(int nested);
    void RebuildCombined();
    int StrokeOutline(const POINT *points, const uint8_t *nodes, int count);
    int ClipPrimitive(const POINT *points, const uint8_t *nodes, int count, const ClrColor *color, int op);
    int EnsureNodeBuffer(int needed);
    void ReleaseFont();
    void RealiseFont();
    /* The style, text matrix (identity when none) and bounds of the text to come. */
    void TakeTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect);

    int32_t passThrough_ = 1;
    int32_t deviceClip_ = 0;
    GduClipSpec clip_ = {};
    WorldRect bounds_ = {0, 0, 0, 0};
    GduShape combined_ = {};
    GduClipNode *chain_ = nullptr;
    int32_t flattening_;
    int32_t miterLimit_;
    UdxStyle style_ = {};
    WorldRect boundsArg_ = {};
    const WorldRect *boundsPtr_ = nullptr;
    WorldRect *drawn_ = nullptr;
    AffineMatrix textMatrix_;
    int32_t face_ = 0, styleBits_ = 0, size_ = 0, rotation_ = 0;
    int font_ = 0;
    ClrColor color_ = {};
    uint8_t *nodeBuffer_ = nullptr;
    int nodeBytes_ = 0;
    MemHandle nodeHandle_ = 0;
};

/* A path shape over the caller's points and node bytes (not copied). */
GduShape UdxPathShape(int count, const POINT *points, const uint8_t *nodes);

/* The filter maker of the clip kind; registered by UdxRegisterClipFilter. */
UdxDevice *UdxMakeClipFilter(int kind, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args);
/* Makes drawing contexts put this filter in front of drivers that do not clip. */
void UdxRegisterClipFilter(void);

#endif
