/* The control data of the colour control and the fixed palette strip, and the parts of
 * the control kept in separate files (views, palette view). */
#ifndef NORVA_UI_COLOUR_CLRCTRLPRIV_H
#define NORVA_UI_COLOUR_CLRCTRLPRIV_H

#include <windows.h>

#include "ui/colour/clrctrl.h"
#include "ui/colour/clrviews.h"

struct BmpFill;

enum { CC_MAX_CELLS = 80, CC_GRID_MAX = 25 };

struct ClrCtrlData {
    HINSTANCE moduleHandle;
    HWND hwnd;
    HCURSOR idleCursor, hotCursor;
    RECT rect;               /* parent client coordinates (screen for a pop-up) */
    int imageKind;           /* view whose background image is current, 0 = rebuild */
    int imageWidth, imageHeight;
    BmpDisplay *display;
    BmpDisplay *ownDisplay;  /* made here when none was given */
    BmpContext *rasterContext;
    BmpFill *areaFill;
    BmpImage *viewImage;
    ClrColor backColour;
    ClrColor rampStart, rampEnd;
    ClrColor rampTable[256];
    PaletteLayout layout;
    int attached, painted, convert, relayoutBusy;
    int viewKind;
    int dragState;
    ClrColor current, drawn, discDrawn;
    ClrViewGeometry geo;
    int labelsStale;
    int discRadiusDrawn;
    int markersShown;        /* the XOR markers of `drawn` are on the screen */
    RECT swatchRect[3];
    ClrColor swatchColour[3];
    int gridModel;
    HWND checkBox;
    /* palette view */
    PalContext ownPalette;
    PalContext *palette;
    int type, rows, columns, selection, count, top, topMax, cellWidth, cellHeight;
    int wantScrollBar;
    RECT stripRect;
    int stripPointer, stripPointerDrawn;
    int lastHit;
    int paletteChanged;
    /* blend grid */
    int gridSize, gridRows, gridColumns, gridCellWidth, gridCellHeight, gridSelection, live;
    ClrColor corner[4];
    ClrColor *gridColours;
    BmpImage *swatchImageCmyk, *swatchImageRgb;
    BmpContext *swatchContext;
    ClrUIContext *selectionContext;
};

ClrCtrlData *ClrCtrlGetData(HWND window);
ClrCtrlData *ClrCtrlItemData(HWND dialog, int id);
ClrCtrlData *ClrCtrlCreateData(HWND window);
/* What the colour control and the fixed strip answer alike: destruction, activation, a
 * window without data, CCM_GETCOLOR and CCM_GETLAYOUT. 1 when handled, with *result. */
int ClrCtrlCommonMessage(HWND hwnd, UINT message, WPARAM w, LPARAM l, const char *source, UINT last,
                         ClrCtrlData **data, LRESULT *result);
/* A one-pixel line in a system colour. */
void ClrCtrlSysLine(HDC dc, int colour, int x0, int y0, int x1, int y1);
int ClrCtrlSetViewData(ClrCtrlData *data, int kind, const PaletteLayout *layout);
void ClrCtrlDestroyData(HWND window);
void ClrCtrlApplyColor(ClrCtrlData *data, const ClrColor *colour, int redraw, LPARAM notifyValue, int notify,
                       int silent);
void ClrCtrlSendDrop(ClrCtrlData *data, POINT client);
HCURSOR ClrCtrlDragCursor(void);
void ClrCtrlReleaseDragCursor(void);
void ClrCtrlSetRenderMode(ClrUIContext *context);
void ClrCtrlRestoreRenderMode(ClrUIContext *context);
void ClrCtrlRemoveCheckBox(ClrCtrlData *data);

/* Views (clrviewdraw.cpp). */
void ClrViewSetModel(ClrCtrlData *data, int kind);
int ClrViewNarrowWidth(const ClrCtrlData *data);
void ClrViewBuildImage(ClrCtrlData *data);
void ClrViewDrawOverlay(ClrCtrlData *data, HDC dc);
void ClrViewDrawMarkers(ClrCtrlData *data, HDC dc, const ClrColor *colour);
/* Whether a change from old to new needs the background rebuilt. */
int ClrViewNeedsRebuild(const ClrCtrlData *data, const ClrColor *oldColour, const ClrColor *newColour);
int ClrViewPress(ClrCtrlData *data, int x, int y);
void ClrViewDrag(ClrCtrlData *data, int x, int y);
void ClrViewRelease(ClrCtrlData *data, int x, int y);
int ClrViewOverMarker(ClrCtrlData *data, int x, int y);
int ClrCtrlSliderValue(const ClrColor *colour);

/* Palette view (clrpalview.cpp). */
void ClrPalInitData(ClrCtrlData *data);
void ClrPalFreeData(ClrCtrlData *data);
/* Lays a palette out; fills the window size it asks for. 0 for a refused type. */
int ClrPalLayout(ClrCtrlData *data, const PaletteLayout *layout, int forCheckBox, int fixStrip, SIZE *size);
void ClrPalPaint(ClrCtrlData *data, HDC dc);
void ClrPalPress(ClrCtrlData *data, int x, int y);
void ClrPalDrag(ClrCtrlData *data, int x, int y);
void ClrPalRelease(ClrCtrlData *data, int x, int y);
void ClrPalScroll(ClrCtrlData *data, int code, int position);
void ClrPalTimer(ClrCtrlData *data);
int ClrPalHitTest(const ClrCtrlData *data, int x, int y);
/* Messages of the palette view; 1 when handled with *result set. */
int ClrPalMessage(ClrCtrlData *data, UINT message, WPARAM w, LPARAM l, LRESULT *result);
void ClrPalUpdateScrollRange(ClrCtrlData *data);

/* Blend grid (kind 13); its full form is the grid's own file. */
void ClrGridInitData(ClrCtrlData *data);
void ClrGridFreeData(ClrCtrlData *data);
void ClrGridSetView(ClrCtrlData *data);
void ClrGridPaint(ClrCtrlData *data, HDC dc);
int ClrGridMessage(ClrCtrlData *data, UINT message, WPARAM w, LPARAM l, LRESULT *result);
void ClrCtrlBuildGrid(ClrCtrlData *data);
void ClrGridPress(ClrCtrlData *data, int x, int y);
void ClrGridDrag(ClrCtrlData *data);
void ClrGridRelease(ClrCtrlData *data, int x, int y);
/* Appends the grid's colours missing from the user palette; the number that did not fit. */
int ClrGridAddToPalette(ClrCtrlData *data);

#endif
