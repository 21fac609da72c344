/* Image drawing for filters: a rectangle of a bitmap-engine image drawn onto a device
 * context through a raster context's mapping, converted and dithered here for 1-, 4- and
 * 8-bit screens, the uncovered part filled with the display's background. */
#ifndef NORVA_FILTERS_DRAWIMAGE_H
#define NORVA_FILTERS_DRAWIMAGE_H

#include <windows.h>

#include <cstdint>

struct BmpDisplay;
struct BmpContext;
struct BmpImage;

/* The target rectangle (x, y, width, height) is in device coordinates. 1 on success (a
 * rectangle wholly outside the image included), 0 when a blit failed or the context's
 * progress callback asked to stop. */
int DrawImageRect(BmpDisplay *display, BmpContext *ctx, HDC dc, int32_t x, int32_t y, int32_t width, int32_t height,
                  BmpImage *image);

/* Which conversion a display, its dither mode and an image type get. */
enum DrawImageDriver : int32_t {
    DRAWIMAGE_GENERIC = 0,
    DRAWIMAGE_MONO = 1,
    DRAWIMAGE_8BIT = 2,
    DRAWIMAGE_4BIT = 3,
    DRAWIMAGE_1BIT = 4,
};
DrawImageDriver DrawImageChooseDriver(int32_t screenDepth, int32_t ditherMode, uint32_t imageType);

/* Largest bitmap a band hands to the device, in bytes (one row always goes, however wide). */
constexpr int32_t DRAWIMAGE_BAND_BYTES = 65535;
/* Rows of a band for rows of rowBytes bytes: at least 1. */
int32_t DrawImageBandRows(int32_t rowBytes);

/* Test seam: replaces StretchDIBits for the bands (null restores it). */
typedef int(WINAPI *DrawImageBlitProc)(HDC, int, int, int, int, int, int, int, int, const void *, const BITMAPINFO *,
                                       UINT, DWORD);
void DrawImageSetBlitProc(DrawImageBlitProc proc);

#endif
