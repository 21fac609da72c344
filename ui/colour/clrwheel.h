/* The colour wheel swatch: hues round the rim at full saturation, mid grey at the centre,
 * drawn through the bitmap engine so that palette screens show it dithered. */
#ifndef NORVA_UI_COLOUR_CLRWHEEL_H
#define NORVA_UI_COLOUR_CLRWHEEL_H

#include <windows.h>

struct PalContext;

/* Fills rect with the wheel on the button face, the context's palette selected (a
 * display of its own when the context has none). */
void ClrDrawColorWheel(PalContext *context, HDC dc, const RECT *rect);

#endif
