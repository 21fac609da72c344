/* The tint filter: every fill, outline and image colour passes through a colour
 * transform chain, for drivers that do not tint themselves. */
#ifndef NORVA_UDX_UDXTINT_H
#define NORVA_UDX_UDXTINT_H

#include "../fills/fillrec.h"
#include "udxdevice.h"

struct ClrChain;
struct ClrXform;

class UdxTintFilter : public UdxPassThroughFilter {
public:
    /* A chain holding a copy of the transform. */
    UdxTintFilter(UdxFront *owner, UdxDevice *next, const ClrXform *xform);
    /* Takes the chain over. */
    UdxTintFilter(UdxFront *owner, UdxDevice *next, ClrChain *chain);
    ~UdxTintFilter() override;

    int BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) override;
    int EndTextGroup() override;
    int SetTextStyle(const UdxStyle *style, int32_t face, int32_t styleBits, int32_t size,
                     int32_t rotation) override;
    int PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                  const WorldRect *bounds, WorldRect *drawn) override;
    int DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                  const AffineMatrix *placement, const WorldRect *bounds, int32_t word1, int32_t word2) override;
    int Rectangle(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t radius,
                  int32_t rotation, const WorldRect *bounds, WorldRect *drawn) override;
    int Ellipse(const UdxStyle *style, int32_t cx, int32_t cy, int32_t width, int32_t height, int32_t startAngle,
                int32_t endAngle, int32_t pie, int32_t rotation, const WorldRect *bounds, WorldRect *drawn) override;
    UdxDevice *FindTintFilter() override { return this; }
    void EndLensEffect(uint32_t key) override;
    /* Filters further down copy themselves first; then a tint filter with a copy of
     * the chain goes to the head of the context's chain (201 without memory). */
    int CopyIntoContext(UdxFront *context) override;

    const ClrChain *Chain() const { return chain_; }
    /* Lets go of the device behind without destroying it (a filter never put in place). */
    void ForgetNext() { next_ = nullptr; }

private:
    /* Converted copies of the style's fill and outline; the fill is left as it is when
     * keepTiled and it is a vector fill (its content is drawn through the chain). */
    void ConvertStyle(const UdxStyle *style, UdxStyle *out, FillRecord *fill, OutlineRecord *outline,
                      bool keepVector) const;

    ClrChain *chain_ = nullptr;
    FillRecord textFill_ = {};
    OutlineRecord textOutline_ = {};
    UdxStyle textStyle_ = {};
};

struct UdxFilterArgs;
/* The tint is the address of a colour transform, as the drawing context passes it. */
UdxDevice *UdxMakeTintFilter(int kind, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args);

#endif
