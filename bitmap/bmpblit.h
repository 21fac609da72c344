/* The engine's one entry for moving pixels between images, by transfer mode. */
#ifndef NORVA_BITMAP_BMPBLIT_H
#define NORVA_BITMAP_BMPBLIT_H

#include <cstdint>

struct BmpContext;
struct BmpImage;
struct BmpRect;

enum BmpTransferMode : int {
    BMP_BLIT_COPY = 1,
    BMP_BLIT_AND = 2,
    BMP_BLIT_OR = 3,
    BMP_BLIT_XOR = 4,
    BMP_BLIT_AND_NOT = 5,
};

/* (x, y) and (sx, sy) are the bottom-left pixels of the two rectangles. */
int BmpBlit(BmpContext *ctx, BmpImage *dst, int32_t x, int32_t y, int32_t width, int32_t height, BmpImage *src,
            int32_t sx, int32_t sy, int32_t swidth, int32_t sheight, int mode);
/* Clips both rectangles against their images; 0 when nothing remains. */
int BmpClipTransfer(const BmpImage *dst, int32_t x, int32_t y, int32_t width, int32_t height, BmpRect *dstRect,
                    const BmpImage *src, int32_t sx, int32_t sy, int32_t swidth, int32_t sheight, BmpRect *srcRect);

#endif
