/* The colour user-interface library: its window classes and the colour-selection
 * context, a palette context whose trailing user-interface fields this library fills
 * (display, swatch cache, raster context and the two paint-area pictures). */
#ifndef NORVA_UI_COLOUR_CLRUICTX_H
#define NORVA_UI_COLOUR_CLRUICTX_H

#include <windows.h>

#include <cstdint>

#include "graphics/colour/colour.h"

struct BmpImage;
struct BmpContext;
struct BmpDisplay;

#define CLRUI_PALCLASS "VKX60_PALCLASS"
#define CLRUI_COLORCTRL "VKX60_ColorCtrl"
#define CLRUI_PAINTAREA "VKX60_PaintArea"
#define CLRUI_ONSCREENPAL "VKX60_OnscreenPalette"
#define CLRUI_FIXPALETTE "VKX60_FixPalette"

/* What the library keeps in the palette context's window fields. */
struct ClrUIFields {
    BmpImage *swatchCacheRgb;
    BmpImage *swatchCacheCmyk;
    BmpContext *rasterContext;
    int32_t swatchCacheRect[4];
    BmpImage *rollupPaintImage; /* 74 x 72 dialog units */
    BmpImage *dialogPaintImage; /* 90 x 61 dialog units */
};
static_assert(sizeof(ClrUIFields) <= sizeof(PalContext::windowFields), "the fields fit the palette context");

/* The colour-selection context is the palette context itself. */
struct ClrUIContext : PalContext {};

inline ClrUIFields *ClrUIGetFields(PalContext *context) {
    return reinterpret_cast<ClrUIFields *>(context->windowFields);
}

/* A context over a new palette context, registering the classes on first use; null when
 * the palette context or the registration fails (nothing is left open or registered). */
ClrUIContext *ClrUICreate(const char *settingsPath, HWND clientWindow, int paletteType, BmpDisplay *display);
void ClrUIDestroy(ClrUIContext *context);
int ClrUIRegisterClasses(void);
void ClrUIUnregisterClasses(void);
/* 0 when a paint-area picture could not be made; the context is usable without them. */
int ClrUIInitContext(ClrUIContext *context, BmpDisplay *display);
void ClrUIFreeContextImages(ClrUIContext *context);
char *ClrUIGetPaletteFileName(ClrUIContext *context);

/* Library state for the windows of this library. */
int ClrUIGetUseCount(void);
HCURSOR ClrUIGetPaletteCursor(void);
WNDPROC ClrUIGetButtonProc(void);
int ClrUIBarButtonWidth(void);
int ClrUIBarHeight(void);
HINSTANCE ClrUIClassModule(void);

/* Window procedures of the classes. */
LRESULT CALLBACK ClrCtrlWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK FixPaletteWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK PalWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK PaintAreaWndProc(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK OnscreenPaletteWndProc(HWND, UINT, WPARAM, LPARAM);

#endif
