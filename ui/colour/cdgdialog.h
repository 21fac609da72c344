/* The colour dialog: its record, the entry that runs it and the commands of its menus
 * and mixers. */
#ifndef NORVA_UI_COLOUR_CDGDIALOG_H
#define NORVA_UI_COLOUR_CDGDIALOG_H

#include <windows.h>

#include "ui/colour/clrctrl.h"
#include "ui/colour/clruictx.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"

enum {
    CDG_HELP_DEFAULT = 270480,
    CDG_DIALOG_END = 0x4805,
    /* controls */
    CDG_TYPE_LIST = 11, CDG_MODE_LABEL = 13, CDG_BOX_1 = 20, CDG_BOX_2 = 22, CDG_BOX_3 = 24, CDG_BOX_4 = 26,
    CDG_TINT = 28, CDG_SLIDER = 31, CDG_CURRENT = 35, CDG_NAME = 36, CDG_REFERENCE = 37, CDG_PRINTABLE = 39,
    CDG_STRIP = 42, CDG_CORNER_1 = 45, CDG_GRID_LIVE = 65, CDG_MODE_MODELS = 53, CDG_MODE_PALETTES = 54,
    CDG_MODE_MIXERS = 55, CDG_FIND = 72, CDG_PAINT = 73, CDG_VIEW = 76, CDG_FRAME = 77, CDG_OPTIONS = 78,
    CDG_PALETTE = 79,
    /* options menu */
    CDG_CMD_SWAP = 111, CDG_CMD_CMS = 112, CDG_CMD_HELP = 113, CDG_CMD_GRID_CMYK = 123, CDG_CMD_GRID_RGB = 124,
    CDG_CMD_GRID_HSB = 125, CDG_CMD_SCREEN = 126, CDG_CMD_NAMES = 127, CDG_CMD_ADD_GRID = 131, CDG_CMD_ADD = 132,
    CDG_CMD_GRID_SIZE = 135, CDG_CMD_GRID_SIZE_LAST = 145, CDG_CMD_LOAD_PAINT = 120, CDG_CMD_SAVE_PAINT = 121,
    CDG_CMD_CLEAR_PAINT = 122, CDG_CMD_BRUSH_SIZE = 128, CDG_CMD_BRUSH_SIZE_LAST = 130, CDG_CMD_BRUSH_LEVEL = 153,
    CDG_CMD_BRUSH_LEVEL_LAST = 155,
    /* palette menu */
    CDG_CMD_STORE = 146, CDG_CMD_DELETE = 147, CDG_CMD_NEW = 148, CDG_CMD_OPEN = 149, CDG_CMD_SAVE_AS = 150,
    CDG_CMD_SAVE = 151,
};

struct CDGDialogData {
    ClrColor *colour;
    ClrColor reference;
    HalftoneScreen *screen;
    int32_t hasScreen;
    int32_t reducedLists;
    char name[33];
    char paletteFile[260];
    int32_t values[4];
    int32_t tint;
    int32_t mixAmount;
    int32_t editing;
    HWND dialog;
    const char *title;
    int32_t helpId;
    int32_t paletteIndex;
    HWND strip;
    HWND view;
    HMENU optionsMenu;
    HMENU paletteMenu;
    ClrUIContext *context;
    int32_t viewKind;
    int32_t paintMode;
    int32_t mode;
    int32_t lastModelType, lastPaletteType, lastMixerType;
    HWND helpWindow;
    int32_t helpPoint;
    PaletteLayout stripLayout;
    int32_t type; /* the colour type shown */
    MemHandle bitmaps; /* the owner-drawn buttons' bitmap set */
};

int CDGRunDialog(ClrUIContext *context, HWND parent, ClrColor *colour, HalftoneScreen *screen, int *paletteIndex,
                 char **name, const char *title, int helpId);
INT_PTR CALLBACK CDGDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l);
void ClrUINotifyDialogEnd(ClrUIContext *context);

/* Type of a colour; 0 for null. reducedLists relabels L*a*b* as RGB. */
int CDGTypeOfColour(ClrColor *colour, int reducedLists);
/* Fills the number boxes from the colour (nothing for users on an unknown grid model). */
void CDGSetNumboxes(CDGDialogData *data);

int CDGOptionsMenuCommand(CDGDialogData *data, HWND dialog, int command);
int CDGPaletteMenuCommand(CDGDialogData *data, HWND dialog, int command);
HMENU CDGBuildOptionsMenu(CDGDialogData *data, int asContextMenu);
void CDGCheckOptionsMenu(CDGDialogData *data);
void CDGEnableMenuItems(CDGDialogData *data, HMENU menu, int isOptionsMenu);
int CDGMixerCommand(CDGDialogData *data, HWND dialog, int command);
void CDGGridDrop(CDGDialogData *data, int x, int y);
void CDGLayoutGrid(CDGDialogData *data, int sizeIndex);
/* Load, save and clear the paint area's picture (120-122). */
int CDGPaintAreaCommand(CDGDialogData *data, HWND dialog, int command);

/* Context help. The map of a dialog: pairs of control id and help context ended by a
 * zero id, or null without one (valid while the module is loaded). */
const uint32_t *CDGLoadHelpMap(HINSTANCE instance, int id);
/* The help context the dialog gives a control (the view by type, the swatch group by
 * the point in screen coordinates); 0 when the map has none. */
uint32_t CDGHelpContextFor(CDGDialogData *data, int controlId, POINT screenPoint);
int CDGContextHelp(HWND dialog, CDGDialogData *data, const char *helpFile, HWND window, POINT screenPoint,
                   int fromMenu);
int CDGContextMenu(HWND dialog, CDGDialogData *data, HWND window, LPARAM point);

/* 1 when the colour lies inside the printable gamut; otherwise 0 with its nearest printable
 * colour in nearest, in the colour's own model (a process model for spot inks). */
int CDGCheckGamut(ClrUIContext *context, const ClrColor *colour, ClrColor *nearest);
/* Sizes the current swatch under the reference one: down over the printable swatch when
 * inGamut, else above it with the printable swatch, its label and button shown. */
void CDGPlaceSwatches(CDGDialogData *data, int inGamut, const ClrColor *nearest);
/* Owner-drawn buttons: 66 and 67 (take the reference, take the printable colour) and the
 * paint area's mode pair 74 (paint) and 75 (pick). */
void CDGDrawGamutButton(CDGDialogData *data, const DRAWITEMSTRUCT *item);
void CDGDrawModeButton(CDGDialogData *data, const DRAWITEMSTRUCT *item);
/* On OK: a modified user palette held in a text format cannot keep its changes; asks, and
 * on Yes reloads it from its file. 0 when the dialog must stay open. */
int CDGKeepOrReloadTextPalette(CDGDialogData *data);

/* Menus are shown through this (tests answer instead of the user); null restores it. */
typedef int (*CDGMenuRunner)(HMENU menu, HWND owner, int x, int y);
CDGMenuRunner CDGSetMenuRunner(CDGMenuRunner runner);

#endif
