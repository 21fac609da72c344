/* Brushes: a small 8-bit mask with a colour, stamped through the raster context. */
#ifndef NORVA_BITMAP_BMPBRUSH_H
#define NORVA_BITMAP_BMPBRUSH_H

#include <cstdint>

#include "clrcolor.h"

struct BmpMask;

struct BmpBrush {
    int16_t size;
    int16_t shape;
    int16_t aspect;
    int16_t angle;
    int16_t hardness;
    int16_t density;
    int16_t falloff;
    ClrColor colour;
    BmpMask *mask; /* owned */
};

/* Destroys the brush's mask and frees it; null accepted. */
int BmpDestroyBrush(BmpBrush *brush);

#endif
