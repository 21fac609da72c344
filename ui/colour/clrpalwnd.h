/* The palette window (VKX60_PALCLASS), the on-screen palette bar (VKX60_OnscreenPalette)
 * and the bar's pop-up palette. */
#ifndef NORVA_UI_COLOUR_CLRPALWND_H
#define NORVA_UI_COLOUR_CLRPALWND_H

#include <windows.h>

#include <cstdint>

#include "ui/colour/clrctrl.h"
#include "base/base.h"

enum {
    PALWND_SELECTCOLOR = WM_USER + 1, /* lParam: ClrColor */
    PALWND_CHANGED = WM_USER + 2,
    PALWND_PICKED = 0x4800,           /* to the parent: index, palette window */
};

struct PalWndData {
    PalContext *context;
    int32_t paletteType;
    int32_t rows;
    int32_t columns;
    int32_t selected;
    int32_t count;
    int32_t firstRow;
    int32_t scrollLimit;
    int32_t cellWidth;
    int32_t cellHeight;
    int32_t allowReorder;
};

HWND PalWndCreate(PalContext *context, HWND parent, const RECT *area, int paletteType, int selected, int rows,
                  int columns, int allowReorder);
void PalWndSelectColor(HWND window, const ClrColor *colour);
void PalWndDestroy(HWND window);
/* The window's record (locked while the window lives), or null. */
PalWndData *PalWndGetData(HWND window);

/* The on-screen bar. */
enum {
    OSP_TIMER = 5000,
    OSP_PICKED = 100,   /* WM_COMMAND code to the parent: a colour or no colour was picked */
    OSP_HOVER = 101,
    OSP_MOUSEMOVE = 20625,
    OSP_GETID = 20482,
};

struct OnscreenPaletteData {
    HWND hoverChild;
    HWND stripWindow;
    HWND popupWindow;
    int32_t leftButton;
    int32_t nonePressed, leftPressed, rightPressed, popupPressed;
    int32_t pressedDrawn;
    int32_t popupJustOpened;
    int32_t repeatInterval;
    int32_t cellsAcross;
    ClrUIContext *context;
    int32_t nonePicked;
    int32_t pickedWithLeft;
    MemHandle drawResources;
};

struct OnscreenPaletteParts {
    RECT scrollLeft, none, popup, scrollRight, strip;
};

void OnscreenPaletteLayoutParts(const RECT *client, OnscreenPaletteParts *parts);
OnscreenPaletteData *OnscreenPaletteGetData(HWND bar);

int PalPopupCreate(HWND bar, OnscreenPaletteData *data, int buttonWidth);
void PalPopupClose(OnscreenPaletteData *data);
void PalPopupTrack(HWND bar, OnscreenPaletteData *data);
/* The popup's rows for a palette of count colours in columns columns (at most 5). */
int PalPopupRows(int count, int columns);

#endif
