/* Dither modes, the ordered-dither screens and the dither state a colour reduction
 * prepares: the mode and a table or screen belonging to the mode and the target. */
#ifndef NORVA_BITMAP_BMPDITHER_H
#define NORVA_BITMAP_BMPDITHER_H

#include <cstdint>

struct BmpPalette;

/* 1 threshold, 2 error diffusion, 3 Bayer 8 x 8 (a context's default), 4 clustered dots
 * of 16 levels, 5 clustered dots of 64 levels, 6 Bayer through its descriptor. */
typedef int32_t BmpDitherMode;

/* What a state is prepared for: a monochrome target, a palette of at most 256 colours,
 * or direct colour of more than 8 bits per pixel. */
enum BmpDitherTarget : int32_t {
    BMP_DITHER_MONO = 0,
    BMP_DITHER_PALETTE = 1,
    BMP_DITHER_DIRECT = 2,
};

/* A constant ordered-dither screen: size x size threshold bytes, row by row. */
struct BmpScreenDescriptor {
    int32_t size;
    int32_t levels;
    const uint8_t *screen;
    float scale;
};

extern const BmpScreenDescriptor kBmpBayerScreen;
extern const BmpScreenDescriptor kBmpClustered16Screen;
extern const BmpScreenDescriptor kBmpClustered64Screen;

/* One block: the mode, the reference to the table area and the area after it. */
struct BmpDither {
    int32_t mode;
    uint8_t *table;
};

/* Table area sizes. */
constexpr uint32_t BMP_CUBE_LOOKUP_BYTES = 1024;
constexpr uint32_t BMP_CUBE_DITHER_BYTES = 16384;
constexpr uint32_t BMP_FIVE_BIT_BYTES = 16384;
constexpr uint32_t BMP_NEAREST_OTHER_BYTES = 256;

/* Null for an invalid mode, a combination that needs no state, or without memory. */
BmpDither *BmpCreateDither(BmpDitherMode mode, const BmpPalette *palette, int target);
int BmpDestroyDither(BmpDither *state);
BmpDitherMode BmpDitherGetMode(const BmpDither *state);
/* The screen the state refers to, or null when its area holds a table or nothing. */
const BmpScreenDescriptor *BmpDitherGetScreen(const BmpDither *state);

/* Three signed 16-bit error terms a pixel and 24 bytes of margin, zero-filled; freed
 * with BmpFree. Null when memory is short or the count is negative or too large. */
int16_t *BmpAllocErrorRow(int32_t pixels);

#endif
