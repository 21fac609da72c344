/* 8-bit coverage masks attached to images and brushes: 0 leaves a pixel alone, 255
 * gives it the full effect. Rows follow the image's rows (row 0 at the bottom). */
#ifndef NORVA_BITMAP_BMPMASK_H
#define NORVA_BITMAP_BMPMASK_H

#include <cstdint>

struct BmpImage;

struct BmpMask {
    int32_t width;
    int32_t height;
    int32_t stride; /* width rounded up to a multiple of 4 */
    uint32_t size;  /* stride x height */
    uint8_t *data;  /* follows the header in the same block */
};

BmpMask *BmpCreateMask(int32_t width, int32_t height);
int BmpDestroyMask(BmpMask *mask);
int BmpFillMask(BmpMask *mask, int value);
BmpMask *BmpDuplicateMask(const BmpMask *mask);
BmpMask *BmpMaskFromGrey(const BmpImage *image);
/* A grey image header over the mask's bytes; destroying it leaves the mask. */
BmpImage *BmpMaskAsImage(BmpMask *mask);
/* A temporary of the same pixel type (and palette, unowned) at a new size. */
BmpImage *BmpCreateImageLike(const BmpImage *image, int32_t width, int32_t height);
int BmpDestroyImageLike(BmpImage *image);

#endif
