/* Display descriptions: what drawing an image on the screen needs to know of it (its
 * capabilities, a standard palette for its depth, the dither mode, the background) and
 * the drawing of an image into a device context.
 *
 * This is the least form the colour library needs: drawing is one StretchDIBits of
 * the image's 24-bit rows, and the dither state is kept as its mode only. */
#ifndef NORVA_BITMAP_BMPDISPLAY_H
#define NORVA_BITMAP_BMPDISPLAY_H

#include <windows.h>

#include <cstdint>

#include "clrcolor.h"

struct BmpPalette;
struct BmpDither;
struct BmpImage;
struct BmpRect;
struct CmsSettings;

struct BmpDisplay {
    int32_t horzRes, vertRes;       /* screen size in pixels */
    int32_t logPixelsX, logPixelsY; /* pixels per logical inch */
    int32_t bitsPixel, planes;
    int32_t depth;                  /* planes x bitsPixel */
    int32_t colourCount;
    uint32_t reserved;
    BmpPalette *standardPalette;    /* 16 colours at depth 4, else 236; owned */
    HPALETTE paletteHandle;         /* selected for output; set by the caller */
    int32_t scaleSwitchX, scaleSwitchY;
    CmsSettings *colourSettings;
    uint8_t background[3];          /* blue, green, red painted around the image */
    BmpDither *dither;              /* none in this form */
    int32_t ditherMode;             /* the mode a dither state for this display has */
};

/* Null when the screen cannot be queried. */
BmpDisplay *BmpCreateDisplay(void);
int BmpDestroyDisplay(BmpDisplay *display);
void BmpSetDisplayBackground(BmpDisplay *display, const ClrColor *color);
BmpDisplay *BmpSetDisplayScaleX(BmpDisplay *display, int value);
BmpDisplay *BmpSetDisplayScaleY(BmpDisplay *display, int value);
/* 1 when the display has the mode afterwards; mode 6 on a true-colour screen is 1. */
int BmpSetDisplayDither(BmpDisplay *display, int mode);
int BmpGetDisplayDither(const BmpDisplay *display);
/* Draws imageRect of the image (null: all of it) into the device rectangle dcRect
 * (inclusive, rows counting downward). 1 drawn, 0 failed. */
int BmpDrawToDC(BmpDisplay *display, HDC dc, const BmpImage *image, const BmpRect *dcRect, const BmpRect *imageRect);

#endif
