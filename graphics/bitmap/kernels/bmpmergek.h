/* Image-into-image merge kernels, the mask blends of rows of different pixel types, the
 * kernel tables and the row state the transfer frame hands its row procedures. */
#ifndef NORVA_BITMAP_KERNELS_BMPMERGEK_H
#define NORVA_BITMAP_KERNELS_BMPMERGEK_H

#include <cstdint>

struct BmpContext;
struct BmpImage;
struct BmpPalette;
struct BmpRect;

/* (destination, destination extra, source, source extra, first mask, second mask,
 * opacity, count, merge mode); extra is the bit offset of 1-bit rows, the palette of
 * indexed rows, else 0. */
typedef void (*BmpMergeKernel)(uint8_t *dst, uintptr_t dstExtra, const uint8_t *src, uintptr_t srcExtra,
                               const uint8_t *mask, const uint8_t *mask2, int opacity, int32_t count, int mergeMode);

#define BMP_MERGE_KERNEL(name)                                                                                   \
    void name(uint8_t *dst, uintptr_t dstExtra, const uint8_t *src, uintptr_t srcExtra, const uint8_t *mask,     \
              const uint8_t *mask2, int opacity, int32_t count, int mergeMode)

BMP_MERGE_KERNEL(BmpMergeNone);
BMP_MERGE_KERNEL(BmpMergeGrey);
BMP_MERGE_KERNEL(BmpMergeGreyMasked);
BMP_MERGE_KERNEL(BmpMergeGreyTranslucent);
BMP_MERGE_KERNEL(BmpMergeGreyMaskedTranslucent);
BMP_MERGE_KERNEL(BmpMergeGreyTwoMask);
BMP_MERGE_KERNEL(BmpMergeGreyTwoMaskTranslucent);
BMP_MERGE_KERNEL(BmpMergeRgb);
BMP_MERGE_KERNEL(BmpMergeRgbMasked);
BMP_MERGE_KERNEL(BmpMergeRgbTranslucent);
BMP_MERGE_KERNEL(BmpMergeRgbMaskedTranslucent);
BMP_MERGE_KERNEL(BmpMergeRgbTwoMask);
BMP_MERGE_KERNEL(BmpMergeRgbTwoMaskTranslucent);
BMP_MERGE_KERNEL(BmpMergeCmyk);
BMP_MERGE_KERNEL(BmpMergeCmykMasked);
BMP_MERGE_KERNEL(BmpMergeCmykTranslucent);
BMP_MERGE_KERNEL(BmpMergeCmykMaskedTranslucent);
BMP_MERGE_KERNEL(BmpMergeCmykTwoMask);
BMP_MERGE_KERNEL(BmpMergeCmykTwoMaskTranslucent);
BMP_MERGE_KERNEL(BmpMergeMonoMasked);
BMP_MERGE_KERNEL(BmpMergeMonoTwoMask);
BMP_MERGE_KERNEL(BmpMergeIdx8TwoMask);
BMP_MERGE_KERNEL(BmpMergeIdx8Masked);
BMP_MERGE_KERNEL(BmpMergeGreyFromMonoMasked);
BMP_MERGE_KERNEL(BmpMergeRgbFromMonoMasked);
BMP_MERGE_KERNEL(BmpMergeIdx8FromMonoMasked);
BMP_MERGE_KERNEL(BmpMergeMonoFromGreyMasked);
BMP_MERGE_KERNEL(BmpMergeRgbFromGreyMasked);
BMP_MERGE_KERNEL(BmpMergeIdx8FromGreyMasked);
BMP_MERGE_KERNEL(BmpMergeMonoFromRgbMasked);
BMP_MERGE_KERNEL(BmpMergeGreyFromRgbMasked);
BMP_MERGE_KERNEL(BmpMergeIdx8FromRgbMasked);
BMP_MERGE_KERNEL(BmpMergeGreyFromIdx8Masked);
BMP_MERGE_KERNEL(BmpMergeRgbFromIdx8Masked);
/* Column 0 of pairs of different kinds: one row conversion, masks and opacity unread. */
BMP_MERGE_KERNEL(BmpMergeCvtBitsToBits);
BMP_MERGE_KERNEL(BmpMergeCvtBitsToGrey);
BMP_MERGE_KERNEL(BmpMergeCvtBitsToRgb);
BMP_MERGE_KERNEL(BmpMergeCvtBitsToIndex);
BMP_MERGE_KERNEL(BmpMergeCvtGreyToBits);
BMP_MERGE_KERNEL(BmpMergeCvtGreyToRgb);
BMP_MERGE_KERNEL(BmpMergeCvtGreyToIndex);
BMP_MERGE_KERNEL(BmpMergeCvtRgbToBits);
BMP_MERGE_KERNEL(BmpMergeCvtRgbToGrey);
BMP_MERGE_KERNEL(BmpMergeCvtRgbToIndex);
BMP_MERGE_KERNEL(BmpMergeCvtIndexToBits);
BMP_MERGE_KERNEL(BmpMergeCvtIndexToGrey);
BMP_MERGE_KERNEL(BmpMergeCvtIndexToRgb);
BMP_MERGE_KERNEL(BmpMergeCvtIndexToIndex);

/* Whole-pixel modes of the two-mask kernels, w = m1 x m2 / 255. */
void BmpMergeRgbLighterRun(const uint8_t *src, uint8_t *dst, const uint8_t *mask, const uint8_t *mask2, int32_t count);
void BmpMergeRgbDarkerRun(const uint8_t *src, uint8_t *dst, const uint8_t *mask, const uint8_t *mask2, int32_t count);
void BmpMergeRgbLuminanceRun(const uint8_t *src, uint8_t *dst, const uint8_t *mask, const uint8_t *mask2,
                             int32_t count);
void BmpMergeCmykLighterRun(const uint8_t *src, uint8_t *dst, const uint8_t *mask, const uint8_t *mask2,
                            int32_t count);
void BmpMergeCmykDarkerRun(const uint8_t *src, uint8_t *dst, const uint8_t *mask, const uint8_t *mask2,
                           int32_t count);

/* Mask blends: (d x (255 - m) + s x m) / 255 with the source converted to the
 * destination's kind; indexed destinations are matched again (BmpPaletteMatchIndex) and
 * left alone on palettes with neither the 236-colour kind nor a matcher. */
void BmpBlendMaskMonoFromGrey(uint8_t *dst, int dstBit, const uint8_t *mask, const uint8_t *src, int32_t count);
void BmpBlendMaskMonoFromRgb(uint8_t *dst, int dstBit, const uint8_t *mask, const uint8_t *src, int32_t count);
void BmpBlendMaskGreyFromMono(uint8_t *dst, const uint8_t *mask, const uint8_t *src, int srcBit, int32_t count);
void BmpBlendMaskRgbFromMono(uint8_t *dst, const uint8_t *mask, const uint8_t *src, int srcBit, int32_t count);
void BmpBlendMaskIdx8FromMono(uint8_t *dst, BmpPalette *dstPalette, const uint8_t *mask, const uint8_t *src,
                              int srcBit, int32_t count);
void BmpBlendMaskRgbFromGrey(uint8_t *dst, const uint8_t *mask, const uint8_t *src, int32_t count);
void BmpBlendMaskGreyFromRgb(uint8_t *dst, const uint8_t *mask, const uint8_t *src, int32_t count);
void BmpBlendMaskIdx8FromIdx8(uint8_t *dst, BmpPalette *dstPalette, const uint8_t *mask, const uint8_t *src,
                              const BmpPalette *srcPalette, int32_t count);
void BmpBlendMaskRgbFromIdx8(uint8_t *dst, const uint8_t *mask, const uint8_t *src, const BmpPalette *srcPalette,
                             int32_t count);
void BmpBlendMaskGreyFromIdx8(uint8_t *dst, const uint8_t *mask, const uint8_t *src, const BmpPalette *srcPalette,
                              int32_t count);
void BmpBlendMaskIdx8FromGrey(uint8_t *dst, BmpPalette *dstPalette, const uint8_t *mask, const uint8_t *src,
                              int32_t count);
void BmpBlendMaskIdx8FromRgb(uint8_t *dst, BmpPalette *dstPalette, const uint8_t *mask, const uint8_t *src,
                             int32_t count);

/* 25 rows (five groups by source kind, stored RGB, grey, 1-bit, CMYK, indexed; rows in
 * a group by destination kind 1-bit, grey, RGB, CMYK, indexed) by 6 variant columns. */
extern const BmpMergeKernel BmpMergeKernelTable[25][6];
BmpMergeKernel BmpSelectMergeKernel(const BmpContext *ctx, const BmpImage *dst, const uint8_t *dstMask,
                                    const BmpImage *src, const uint8_t *srcMask);

/* What a row procedure of a transfer reads: the destination side is the first image
 * given to BmpSetupRowState, the source side the second. */
struct BmpRowState {
    int32_t width;
    int32_t srcBitOffset;
    int32_t dstBitOffset;
    int32_t srcRegionX;
    int32_t dstRegionX;
    BmpPalette *srcPalette;
    BmpPalette *dstPalette;
    BmpMergeKernel kernel;
    int32_t mergeMode;
    uint8_t opacity;
};

typedef int32_t (*BmpRowProc)(BmpRowState *state, uint8_t *dstRow, const uint8_t *dstRegionRow, uint8_t *dstMaskRow,
                              const uint8_t *srcRow, const uint8_t *srcRegionRow, const uint8_t *srcMaskRow);

/* Whether a merge mode takes the source as it is (the normal mode and every unknown one). */
inline bool BmpMergeModeIsPlain(int mode)
{
    return mode <= 0 || mode > 21;
}

/* Whether the state's kernel writes its source row unchanged: grey, RGB or CMYK onto the
 * same kind, without masks, at full opacity, in a plain mode. */
bool BmpKernelCopiesAsIs(const BmpRowState *state);

/* Flags: 1 destination region, 2 source region, 4 source mask, 8 destination mask. */
void BmpSetupRowState(BmpRowState *state, const BmpContext *ctx, uint8_t **dstRow, const uint8_t **dstRegionRow,
                      uint8_t **dstMaskRow, const uint8_t **srcRow, const uint8_t **srcRegionRow,
                      const uint8_t **srcMaskRow, const BmpImage *dst, const BmpRect *dstRect, const BmpImage *src,
                      const BmpRect *srcRect, uint32_t flags);

#endif
