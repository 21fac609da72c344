// Full-size copies and mask replacement of image handles: see udximagemask.h.
#include "drawing/udximagemask.h"

#include "graphics/bitmap/bitmap.h"
#include "drawing/helpers/drawhelpers.h"

BmpFileImage *UdxGetImageFullCopy(UdxImage *image, UdxImageMaskRecord *mask) {
    // Cleared before the first early return, so a failed call leaves no stale pointer in the
    // record.
    if (mask) mask->mask = nullptr;
    BmpImage *maskBitmap = nullptr;
    BmpImage *bitmap = image ? UdxGetImageBitmapAndMask(image, &maskBitmap) : nullptr;
    if (!bitmap) return nullptr;
    BmpFileImage *full = BmpWrapFileImage(bitmap);
    if (!full) return nullptr;
    // The mask is wrapped only for a caller that passed a record. If that wrapper fails, the
    // image's is undone, so the caller gets both or nothing.
    if (mask && maskBitmap) {
        mask->mask = BmpWrapFileImage(maskBitmap);
        if (!mask->mask) {
            BmpDestroyFileImage(full);
            return nullptr;
        }
    }
    return full;
}

BmpImage *UdxReplaceImageMask(UdxImage *image, BmpImage *bitmap) {
    BmpImage *previous = nullptr;
    if (!UdxSetImageMask(image, bitmap, &previous)) {
        // A failed replacement has already taken the old mask off: put it back.
        if (image && previous) UdxSetImageMask(image, previous, nullptr);
        // The handle's mask is built from the bitmap it is given, so previous still belongs to
        // this function even after being put back.
        BmpDestroy(previous);
        return nullptr;
    }
    // Null here means success on an image without a mask.
    return previous;
}

BmpImage *UdxGetMaskHeader(const UdxImageMaskRecord *mask) {
    return mask && mask->mask ? mask->mask->image : nullptr;
}

BmpImage *UdxCopyImageUnpacked(const BmpImage *header) { return UdxUnpackMaskImage(header); }
