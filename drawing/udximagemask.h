/* Full-size copies and mask replacement of image handles, as filter libraries use them. */
#ifndef NORVA_DRAWING_UDXIMAGEMASK_H
#define NORVA_DRAWING_UDXIMAGEMASK_H

struct BmpFileImage;
struct BmpImage;
struct UdxImage;

/* What UdxGetImageFullCopy hands back beside the image. */
struct UdxImageMaskRecord {
    BmpFileImage *mask; /* the full-size mask, or null when the image has none */
};
static_assert(sizeof(UdxImageMaskRecord) == sizeof(void *), "one address");

/* File images over the handle's full-size bitmap and mask (the pixels stay the
 * handle's, which must outlive them; free both with BmpDestroyFileImage). Null when
 * the handle has no bitmap or memory runs out; the record's mask is then null too. */
BmpFileImage *UdxGetImageFullCopy(UdxImage *image, UdxImageMaskRecord *mask);

/* Replaces the handle's mask by a one-bit image made from the bitmap (scaled to the
 * image when the sizes differ; null removes the mask) and returns the previous mask,
 * which the caller destroys with BmpDestroy. Null when there was none or on failure
 * (the handle then keeps its mask). */
BmpImage *UdxReplaceImageMask(UdxImage *image, BmpImage *bitmap);

/* The bitmap engine's header of a full-size mask of UdxGetImageFullCopy; null for no
 * record or no mask. */
BmpImage *UdxGetMaskHeader(const UdxImageMaskRecord *mask);

/* A new image of the header's type, size, resolutions (and palette) holding its
 * pixels: copied when the header's storage flag says plain rows (1), decoded when it
 * says run-length packed one-bit rows (255, UdxPackMaskImage's form). Null when the
 * image cannot be made or the packed rows run past their packed size. */
BmpImage *UdxCopyImageUnpacked(const BmpImage *header);

#endif
