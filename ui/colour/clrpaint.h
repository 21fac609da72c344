/* The paint area (window class VKX60_PaintArea): a picture of the colour-selection
 * context on which the user paints brush dabs of the current colour (paint mode) or
 * picks the colour under the mouse and drags it elsewhere (pick mode). The picture
 * belongs to the context, so what was painted outlives the window. */
#ifndef NORVA_UI_COLOUR_CLRPAINT_H
#define NORVA_UI_COLOUR_CLRPAINT_H

#include <windows.h>

#include <cstdint>

#include "graphics/colour/colour.h"
#include "ui/colour/clruictx.h"

struct BmpImage;
struct BmpContext;
struct BmpDisplay;

enum { PAINTAREA_PICK = 1, PAINTAREA_PAINT = 2 };

/* Notifications to the parent and messages of the area. PAN_PICKED is posted with the
 * area's id and window; PAN_DROP is sent with the screen point (wParam x, lParam y);
 * PAN_DESTROYED is sent with the id and window. */
enum {
    PAN_PICKED = 2074, PAN_DROP = 2075, PAM_FILL = 2076, PAM_SCATTERPALETTE = 2077, PAM_GETCOLOR = 2078,
    PAM_SETCOLOR = 2079, PAM_GETMODE = 2080, PAM_SETMODE = 2081, PAN_DESTROYED = 2082, PAM_SETBRUSHMIX = 2083,
    PAM_GETBRUSHMIX = 2084, PAM_SETBRUSHSIZE = 2085, PAM_GETBRUSHSIZE = 2086, PAM_SETBRUSHLEVEL = 2087,
    PAM_GETBRUSHLEVEL = 2088,
};

/* The window's record (window word 4), made on creation and freed on destruction. */
struct PaintAreaData {
    HINSTANCE moduleHandle;
    HWND hwnd;
    HCURSOR idleCursor, paintCursor, pickCursor;
    BmpDisplay *display;
    BmpContext *rasterContext; /* window pixels to picture pixels, with the brush */
    BmpImage *image;           /* the context's picture, owned by the context */
    ClrUIContext *context;
    int32_t active;
    int32_t painted;
    int32_t skipMove;          /* the first painting move after set-up only clears it */
    int32_t mode;              /* PAINTAREA_PICK or PAINTAREA_PAINT, 0 until set */
    int32_t width, height;     /* window rectangle size + 1 */
    int16_t brushSize;
    int16_t brushLevel;
    int16_t brushMix;
    ClrColor colour;           /* RGB */
    int32_t pressX, pressY;
    int32_t useRollupImage;    /* which of the context's pictures is painted */
};

PaintAreaData *PaintAreaGetData(HWND window);

/* Sets up item id of dialog on the roll-up or the dialog picture of context; 0 without
 * a record or when no picture can be made. A picture that already has the window's
 * size is kept as painted; any other is replaced by one refilled from its file. */
int PaintAreaInit(HWND dialog, int id, HINSTANCE moduleHandle, ClrUIContext *context, int useRollupImage);
int PaintAreaSetMode(HWND dialog, int id, int mode);
int PaintAreaSetBrushMix(HWND dialog, int id, int value);
int PaintAreaSetBrushSize(HWND dialog, int id, int value);
int PaintAreaSetBrushLevel(HWND dialog, int id, int value);
int PaintAreaInvalidate(HWND dialog, int id);
/* Copies image, scaled to fit, over the whole picture. */
int PaintAreaCopyImage(HWND dialog, int id, BmpImage *image);
/* Without a record out becomes an empty record (model 0, palette type 5). */
int PaintAreaGetColour(HWND dialog, int id, ClrColor *out);
/* The colour becomes the current colour in RGB. */
int PaintAreaSetColour(HWND dialog, int id, const ClrColor *colour);

#endif
