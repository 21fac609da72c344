/* The transform filter: every geometry it passes on goes through a matrix, for drivers
 * that do not transform themselves. Its mapping form maps one rectangle onto another. */
#ifndef NORVA_DRAWING_FILTERS_UDXTRANSFORM_H
#define NORVA_DRAWING_FILTERS_UDXTRANSFORM_H

#include "graphics/records/records.h"
#include "graphics/geometry/geometry.h"
#include "drawing/filters/udxtextstyle.h"

class UdxTransformFilter : public UdxTextStyleFilter {
public:
    UdxTransformFilter(UdxFront *owner, UdxDevice *next, const AffineMatrix *matrix, uint32_t lensKey);

    UDX_OVERRIDES(IsRectVisible, BeginTextGroup, SimpleWideText);
    /* 201 when the points cannot be copied: untransformed geometry is never passed on. */
    UDX_OVERRIDES(PolyCurve);
    UDX_OVERRIDES(DrawImage, AddClippingRegion, EndLensEffect);
    /* In pieces through a fixed buffer, so nothing needs allocating. */
    UDX_OVERRIDES(ToDeviceUnits);
    /* The device's answer with the inverse of the matrix applied: undoes ToDeviceUnits. */
    UDX_OVERRIDES(FromDeviceUnits);
    UdxDevice *FindTransformFilter() override { return this; }

    const AffineMatrix &Matrix() const { return matrix_; }
    int IsActive() const { return active_; }
    int Nesting() const { return nesting_; }

protected:
    AffineMatrix matrix_;

private:
    int Transforming() const { return active_ && nesting_ == 0; }
    /* Copies of the style's fill and outline through the matrix into the given records;
     * 1 when the fill is a tiled one whose content is drawn through the chain. */
    int TransformStyle(const UdxStyle *style, UdxStyle *out, FillRecord *fill, OutlineRecord *outline) const;
    bool ConvertsText() const override { return Transforming(); }
    void ConvertFill(const FillRecord *source, FillRecord *destination) const override;
    void ConvertOutline(const OutlineRecord *source, OutlineRecord *destination) const override;
    /* The bounding box of the rectangle's four corners through the matrix. */
    WorldRect TransformBounds(const WorldRect *rect) const;

    uint32_t lensKey_;
    int nesting_ = 0;
    int active_ = 1;
    AffineMatrix textMatrix_ = {1, 0, 0, 0, 1, 0};
    WorldRect textRect_ = {};
};

/* The transform that maps rectangle A onto rectangle B (left, top, right, bottom). */
class UdxMappingFilter : public UdxTransformFilter {
public:
    UdxMappingFilter(UdxFront *owner, UdxDevice *next, const WorldRect *a, const WorldRect *b);
};

struct UdxFilterArgs;
UdxDevice *UdxMakeTransformFilter(int kind, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args);
UdxDevice *UdxMakeMappingFilter(int kind, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args);

#endif
