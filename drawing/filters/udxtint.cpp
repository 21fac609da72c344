// The tint filter.
#include "drawing/filters/udxtint.h"

#include <new>

#include "graphics/geometry/geometry.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/colour/colour.h"
#include "drawing/udxfactory.h"
#include "drawing/filters/udxfillconv.h"
#include "drawing/udxfront.h"

// Recolours what passes through by running fills, outlines and images through a chain of colour
// transforms before handing them to the next device. Shapes and images get converted copies that
// last for one call, while text uses the copies kept by the base class. The filter owns its chain,
// and a null chain means that drawing passes unchanged. That state arises when no transform was
// given or could be copied, or when the last one is removed as its lens effect ends.
UdxTintFilter::UdxTintFilter(UdxFront *owner, UdxDevice *next, const ClrXform *xform)
    : UdxTextStyleFilter(owner, next) {
    ClrXform *copy = xform ? ClrXformCopy(xform) : nullptr;
    chain_ = copy ? ClrChainCreate() : nullptr;
    if (chain_ && !ClrChainAdd(chain_, copy)) {
        ClrChainDestroy(chain_);
        chain_ = nullptr;
    }
    // Reached with a copy when the chain could not be created or did not accept it; after a
    // successful add the copy belongs to the chain and goes with it.
    if (!chain_ && copy) ClrXformDestroy(copy);
}

// Takes the chain over and destroys it in the destructor; null is allowed and gives a filter that
// changes nothing.
UdxTintFilter::UdxTintFilter(UdxFront *owner, UdxDevice *next, ClrChain *chain)
    : UdxTextStyleFilter(owner, next), chain_(chain) {}

UdxTintFilter::~UdxTintFilter() {
    if (chain_) ClrChainDestroy(chain_);
}

// The result points into the caller's fill and outline records, so these must live as long as it
// is used. With keepVector a vector fill keeps its original record; paths ask for this, images do
// not.
void UdxTintFilter::ConvertStyle(const UdxStyle *style, UdxStyle *out, FillRecord *fill, OutlineRecord *outline,
                                 bool keepVector) const {
    *out = style ? *style : UdxStyle{};
    if (!style) return;
    if (style->fill && !(keepVector && style->fill->type == FILL_VECTOR)) {
        UdxConvertFillColors(style->fill, fill, chain_);
        out->fill = fill;
    }
    if (style->outline) {
        UdxConvertOutlineColors(style->outline, outline, chain_);
        out->outline = outline;
    }
}

int UdxTintFilter::PolyCurve(const UdxStyle *style, int count, const POINT *points, const uint8_t *nodes,
                             const WorldRect *bounds, WorldRect *drawn) {
    if (!chain_ || !style) return next_->PolyCurve(style, count, points, nodes, bounds, drawn);
    FillRecord fill;
    OutlineRecord outline;
    UdxStyle copy;
    ConvertStyle(style, &copy, &fill, &outline, true);
    return next_->PolyCurve(&copy, count, points, nodes, bounds, drawn);
}

int UdxTintFilter::DrawImage(const UdxStyle *style, UdxImage *image, int kind, const WorldRect *imageRect,
                             const AffineMatrix *placement, const WorldRect *bounds, int32_t word1, int32_t word2) {
    if (!chain_) return next_->DrawImage(style, image, kind, imageRect, placement, bounds, word1, word2);
    FillRecord fill;
    OutlineRecord outline;
    UdxStyle copy;
    ConvertStyle(style, &copy, &fill, &outline, false);
    // The image's own transforms first, then this filter's, for the one call.
    ClrChain *own = image ? UdxGetImageColorChain(image) : nullptr;
    ClrChain *combined = image ? (own ? ClrChainCopy(own) : ClrChainCreate()) : nullptr;
    ClrChain *previous = nullptr;
    if (combined) {
        ClrChainAppendCopies(combined, chain_);
        previous = UdxSetImageColorChain(image, combined);
    }
    // A null style stays null for the next device instead of turning into an empty one.
    const int result =
        next_->DrawImage(style ? &copy : nullptr, image, kind, imageRect, placement, bounds, word1, word2);
    // The image gets its earlier chain back before the combined one is destroyed, so it never
    // holds a pointer to a freed chain.
    if (combined) {
        UdxSetImageColorChain(image, previous);
        ClrChainDestroy(combined);
    }
    return result;
}

void UdxTintFilter::ConvertFill(const FillRecord *source, FillRecord *destination) const {
    UdxConvertFillColors(source, destination, chain_);
}

void UdxTintFilter::ConvertOutline(const OutlineRecord *source, OutlineRecord *destination) const {
    UdxConvertOutlineColors(source, destination, chain_);
}

int UdxTintFilter::BeginTextGroup(const UdxStyle *style, const AffineMatrix *matrix, const WorldRect *rect) {
    if (!chain_) return next_->BeginTextGroup(style, matrix, rect);
    // A null style arrives at the next device as an empty style, not as null.
    return next_->BeginTextGroup(NewTextStyle(style), matrix, rect);
}

void UdxTintFilter::EndLensEffect(uint32_t key) {
    if (chain_) {
        ClrChainRemoveKey(chain_, key);
        // Dropping an empty chain puts the filter back on the pass-through path: if the only
        // transform carries the ending key, the count falls to 0 and later calls go on
        // unconverted. The devices behind are told of the key in either case.
        if (ClrChainCount(chain_) == 0) {
            ClrChainDestroy(chain_);
            chain_ = nullptr;
        }
    }
    next_->EndLensEffect(key);
}

int UdxTintFilter::CopyIntoContext(UdxFront *context) {
    // The devices behind this one copy themselves first. Each copy is then put directly after the
    // context, ahead of those already there, which keeps the original order. A nonzero result is
    // an error and stops the copying.
    if (int result = next_->CopyIntoContext(context)) return result;
    if (!context) return 0;
    ClrChain *copy = chain_ ? ClrChainCopy(chain_) : nullptr;
    if (chain_ && !copy) return UDX_ERR_NO_MEMORY;
    UdxTintFilter *filter = new (std::nothrow) UdxTintFilter(context, context->Next(), copy);
    if (!filter) {
        // No filter was made to take the copied chain over, so it is freed here.
        if (copy) ClrChainDestroy(copy);
        return UDX_ERR_NO_MEMORY;
    }
    context->InsertAfter(filter);
    return 0;
}

UdxDevice *UdxMakeTintFilter(int, UdxFront *owner, UdxDevice *next, const UdxFilterArgs *args) {
    // The argument carries the transform's address as an integer. The filter works on its own
    // copy, so the caller keeps the original.
    const ClrXform *xform = args ? reinterpret_cast<const ClrXform *>(static_cast<intptr_t>(args->tint)) : nullptr;
    UdxTintFilter *filter = new (std::nothrow) UdxTintFilter(owner, next, xform);
    // A transform that could not be copied would leave the colours untinted.
    if (filter && xform && !filter->Chain()) {
        // Lets go of the next device before the delete, since a null return leaves that device
        // with the caller.
        filter->ForgetNext();
        delete filter;
        return nullptr;
    }
    return filter;
}
