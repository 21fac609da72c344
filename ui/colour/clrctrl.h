/* The colour control (window class VKX60_ColorCtrl): one colour shown in a colour-model
 * view, a palette view, a blend grid or a swatch, with the messages its dialogs send
 * it and the notifications it sends them. */
#ifndef NORVA_UI_COLOUR_CLRCTRL_H
#define NORVA_UI_COLOUR_CLRCTRL_H

#include <windows.h>

#include <cstdint>

#include "graphics/colour/colour.h"
#include "ui/colour/clruictx.h"

struct BmpImage;
struct BmpContext;
struct BmpDisplay;

/* How a palette is shown (view kind 4 and the fixed palette strip). */
struct PaletteLayout {
    PalContext *palette;   /* shown for type 5 */
    int32_t type;          /* 1-3 or 5-11 */
    int32_t columns;       /* 0 default, else 1-80 */
    int32_t rows;          /* 0 default, else 1-80 */
    int32_t listMode;
    int32_t noSelectionFrame;
    const ClrColor *colours; /* type 6 */
    int32_t colourCount;
    int32_t selection;     /* -1 keeps the current one */
    int32_t topIndex;      /* -1 scrolls the selection into view */
    ClrColor rampStart, rampEnd;
    int32_t noScrollBar;
    int32_t horizontal;
    int32_t withCheckBox;
    int32_t withStrip;
};
static_assert(sizeof(PaletteLayout) == 80, "the palette layout record is 80 bytes");

/* View kinds. */
enum {
    CCV_RGB_CUBE = 1, CCV_CMY_CUBE = 2, CCV_HSB = 3, CCV_PALETTE = 4, CCV_CMYK_CUBE = 5, CCV_GREY_RAMP = 6,
    CCV_LAB = 7, CCV_TINT_RAMP = 8, CCV_YIQ = 9, CCV_HLS = 10, CCV_SWATCH = 11, CCV_SWATCH_MODEL = 12,
    CCV_BLEND_GRID = 13, CCV_SWATCH_REGISTRATION = 14, CCV_TABLE_RAMP = 15,
};

/* Messages of the colour control and the fixed palette strip. */
enum {
    CCN_COLORCHANGED = 2024, CCM_DROPCOLOR = 2025, CCM_GETCOLOR = 2026, CCM_ADDCOLOR = 2027,
    CCM_DELETECOLOR = 2028, CCM_GETSELCOLOR = 2029, CCM_REPLACECOLOR = 2030, CCM_CHECKCHANGED = 2031,
    CCM_SETSEL = 2032, CCM_GETSEL = 2033, CCM_GETLAYOUT = 2034, CCN_MARKERDRAWN = 2035, CCM_REDRAWPALETTE = 2037,
    CCM_SETTOPINDEX = 2038, CCM_LINEUP = 2039, CCM_LINEDOWN = 2040, CCM_PAGEUP = 2041, CCM_PAGEDOWN = 2042,
    CCN_HOVER = 2043, CCM_GETCOLORATCURSOR = 2044, CCM_QUERY = 2045, FSM_SETLAYOUT = 2047,
    FSM_GETPICKBUTTON = 2048, CCM_GETTOPINDEX = 2049, CCM_SETCORNER = 2050, CCM_GETCORNER = 2051,
    CCM_SETGRIDSIZE = 2052, CCM_GETGRIDSIZE = 2053, CCM_GRIDROWS = 2054, CCM_GRIDCOLUMNS = 2055,
    CCM_SETGRIDSEL = 2056, CCM_FINDGRIDCOLOR = 2057, CCM_REBUILDGRID = 2058, CCM_TOGGLELIVE = 2059,
    CCM_GETLIVE = 2060, CCM_SETGRIDMODEL = 2061, CCM_GETGRIDMODEL = 2062, CCM_ADDGRIDTOPALETTE = 2063,
};

/* The palette arrows' auto-repeat timer. */
enum { CC_TIMER_REPEAT = 920 };

/* Swatches of the swatch views. */
enum { CC_SWATCH_A = 0, CC_SWATCH_B = 1, CC_SWATCH_C = 2 };

int ClrCtrlAttach(ClrUIContext *selectionContext, HWND window, int byHandle, int id, HINSTANCE moduleHandle,
                  BmpDisplay *display);
int ClrCtrlSetView(HWND dialog, int id, int kind, const PaletteLayout *layout);
int ClrCtrlSetColor(HWND dialog, int id, const ClrColor *colour, int redraw, int silent);
int ClrCtrlSetSwatch(HWND dialog, int id, int swatch);
int ClrCtrlSetSwatchColour(HWND dialog, int id, int swatch, const ClrColor *colour);
/* The view geometry is laid out again for a new rectangle (parent client coordinates). */
int ClrCtrlSetRect(HWND window, const RECT *rect);
/* Converts through the selection context's colour management (render mode around it). */
void ClrConvertColor(ClrUIContext *selectionContext, ClrColor *target, int model, const ClrColor *source);

/* Paints rect of dc in a colour through a one-cell RGB or CMYK image. */
void ClrCtrlFillSwatch(BmpImage *rgbImage, BmpImage *cmykImage, BmpContext *rasterContext, BmpDisplay *display,
                       HDC dc, const RECT *rect, const ClrColor *colour);
/* Completes a layout from a palette view and the window size it needs (cx, cy). */
int ClrCtrlFillLayout(HWND window, PaletteLayout *layout, SIZE *size);
/* Subclass procedure of the palette view's list-mode check box. */
LRESULT CALLBACK ClrCtrlCheckBoxProc(HWND, UINT, WPARAM, LPARAM);

#endif
