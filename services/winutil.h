/* Window utilities shared by the dialogs and custom controls. */
#ifndef NORVA_WINUTIL_H
#define NORVA_WINUTIL_H

#include <windows.h>

/* Number of colours the screen shows: 2 to the power of its bits per pixel, the
 * palette size on a palette screen of fewer than 15 bits, 0x1000000 above 24 bits;
 * 0 when the screen's device context cannot be had. */
DWORD UiGetDisplayColors(void);
/* The same rule for given device capabilities (BITSPIXEL, PLANES, RASTERCAPS and
 * SIZEPALETTE). */
DWORD UiDisplayColorsFromCaps(int bitsPerPixel, int planes, int rasterCaps, int paletteSize);

/* Test only: makes UiGetDisplayColors answer colors (0 goes back to the screen). */
void UiSetDisplayColorsForTest(DWORD colors);

#endif
