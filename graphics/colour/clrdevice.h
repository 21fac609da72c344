/* Device colours: colour references for the display and printers, the shared logical
 * palettes of palette screens, solid and dithered brushes, and the colour swatches of
 * the fountain dialogs. */
#ifndef NORVA_COLOUR_CLRDEVICE_H
#define NORVA_COLOUR_CLRDEVICE_H

#include <windows.h>

#include <cstdint>

#include "graphics/colour/clrcolor.h"

struct PalContext;
struct CmsSettings;

/* ---- Colour references (red | green << 8 | blue << 16, bit 25 palette-relative) ---- */

/* For the display through the context's settings; black when the conversion fails. */
uint32_t ClrToColorRef(PalContext *context, const ClrColor *color, int paletteRelative);
/* By the device's technology: displays as above, printers through the output RGB. */
uint32_t ClrToDeviceColorRef(PalContext *context, HDC dc, const ClrColor *color, int paletteRelative);
/* The same for a device whose GetDeviceCaps(TECHNOLOGY) the caller already has. */
uint32_t ClrToTechnologyColorRef(PalContext *context, int technology, const ClrColor *color, int paletteRelative);
/* For the display through the shared default settings. */
uint32_t ClrToRgbColorRef(const ClrColor *color, int paletteRelative);

/* ---- Screen capabilities ------------------------------------------------------------- */

/* Every palette path reads device capabilities (GetDeviceCaps indexes) through here, so
 * that a check can present another screen (an 8-bit palette screen, say). Setting a
 * procedure (null: the platform's) also forgets the screen depth kept so far. */
typedef int (*ClrDeviceCapsProc)(HDC dc, int index);
ClrDeviceCapsProc ClrSetDeviceCapsProc(ClrDeviceCapsProc proc);
/* A null dc asks the screen. */
int ClrGetDeviceCaps(HDC dc, int index);
/* 1 for a palette device of at most 8 bits per pixel. */
int ClrIsPaletteDevice(HDC dc);
/* Planes x bits per pixel of the first device context asked, kept for the process. */
int ClrScreenDepth(HDC dc);

/* ---- Shared logical palettes --------------------------------------------------------- */

/* Chooses (creating it once) the shared palette for the screen and the settings, stores
 * it in *palette and realises it into dc; the number of entries realised, 0 (and no
 * palette) unless the screen has 4 or 8 bits. */
int PalGetSharedPalette(HDC dc, CmsSettings *settings, HPALETTE *palette);
/* The engine's standard palette for the screen depth, corrected for display or proof. */
HPALETTE PalCreateLogicalPalette(int intent, int correct, int proof);
/* Deletes the shared palettes (at the colour-management hookup's stop). */
void ClrReleaseSharedPalettes(void);

/* ---- Brushes ------------------------------------------------------------------------- */

enum { CLR_BRUSH_NONE = 1, CLR_BRUSH_SOLID = 2 };
enum { CLR_DITHER_DIB_SIZE = 236 }; /* header, 64 palette indexes, 8 x 8 pixels */

/* Kind 1 none; kind 2 always solid; other kinds dithered on palette displays. */
HBRUSH ClrCreateBrush(PalContext *context, HDC dc, const ClrColor *color, int kind);
/* The same where the caller already has dc's GetDeviceCaps(TECHNOLOGY) (a null dc is
 * taken as a display). */
HBRUSH ClrCreateBrushOn(PalContext *context, HDC dc, int technology, const ClrColor *color, int kind);
/* 1 with the reference of the solid brush ClrCreateBrushOn would make in *ref; 0 when it
 * would make none or a dithered one. */
int ClrSolidBrushColorRef(PalContext *context, HDC dc, int technology, const ClrColor *color, int kind,
                          uint32_t *ref);
/* The packed DIB of the dithered brush ClrCreateBrush would make, in a new movable
 * global block; null when the brush would be solid (or without memory). */
HGLOBAL ClrBuildDitherDib(PalContext *context, HDC dc, const ClrColor *color, int kind);
/* The palette size of a palette device (16000 when too large), else 0. */
int ClrPaletteSize(HDC dc);
/* 1 with the colour cube's levels per channel and the grey levels after it. */
int ClrDitherLevels(HDC dc, int unused, int *levels, int *greys);
/* The 8 x 8 ordered-dither thresholds 0-63, row by row. */
extern const uint8_t kClrBayer8[64];

/* ---- Swatches ------------------------------------------------------------------------ */

void ClrDrawBlendPath(HDC dc, const RECT *rect, const ClrColor *first, const ClrColor *second, int rainbow,
                      int unused);

#endif
