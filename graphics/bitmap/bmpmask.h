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
/* The coverage of each f x f cell of a 1-bit stencil f times the mask's size (f 1, 2, 4
 * or 8): the share of its set bits, rounded down, as an averaging transfer of the
 * stencil into the mask gives. Every mask pixel is written; spans (null, or two a mask
 * row) gets each row's first and last column with any coverage (first > last when none
 * has). 0 for another f or a stencil of another size. */
int BmpMaskFromStencil(BmpMask *mask, const BmpImage *stencil, int f, int32_t *spans);
/* A grey image header over the mask's bytes; destroying it leaves the mask. */
BmpImage *BmpMaskAsImage(BmpMask *mask);
/* A temporary of the same pixel type (and palette, unowned) at a new size. */
BmpImage *BmpCreateImageLike(const BmpImage *image, int32_t width, int32_t height);
int BmpDestroyImageLike(BmpImage *image);

#endif
