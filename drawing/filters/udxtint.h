/* The tint filter: every fill, outline and image colour passes through a colour
 * transform chain, for drivers that do not tint themselves. */
#ifndef NORVA_DRAWING_FILTERS_UDXTINT_H
#define NORVA_DRAWING_FILTERS_UDXTINT_H

#include "graphics/records/records.h"
#include "drawing/filters/udxtextstyle.h"

struct ClrChain;
struct ClrXform;

class UdxTintFilter : public UdxTextStyleFilter {
public:
    /* A chain holding a copy of the transform. */
    UdxTintFilter(UdxFront *owner, UdxDevice *next, const ClrXform *xform);
    /* Takes the chain over. */
    UdxTintFilter(UdxFront *owner, UdxDevice *next, ClrChain *chain);
    ~UdxTintFilter() override;

    UDX_OVERRIDES(BeginTextGroup, PolyCurve, DrawImage);
    UdxDevice *FindTintFilter() override { return this; }
    UDX_OVERRIDES(EndLensEffect);
    /* Filters further down copy themselves first; then a tint filter with a copy of
     * the chain goes to the head of the context's chain (201 without memory). */
    UDX_OVERRIDES(CopyIntoContext);

    const ClrChain *Chain() const { return chain_; }
    /* Lets go of the device behind without destroying it (a filter never put in place). */
    void ForgetNext() { next_ = nullptr; }

private:
    /* Converted copies of the style's fill and outline; the fill is left as it is when
     * keepTiled and it is a vector fill (its content is drawn through the chain). */
    void ConvertStyle(const UdxStyle *style, UdxStyle *out, FillRecord *fill, OutlineRecord *outline,
                      bool keepVector) const;
    bool ConvertsText() const override { return chain_ != nullptr; }
    void ConvertFill(const FillRecord *source, FillRecord *destination) const override;
    void ConvertOutline(const OutlineRecord *source, OutlineRecord *destination) const override;

    ClrChain *chain_ = nullptr;
};

struct UdxFilterArgs;
/* The tint is the address of a colour transform, as the drawing context passes it. */
UdxDevice *UdxMakeTintFilter(int kind, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args);

#endif
