/* The fountain-fill dialog's record: one per open dialog, kept in the dialog window's
 * data block. The presets, the custom markers control and the dialog itself all work
 * on it. */
#ifndef NORVA_FILLS_UI_FOUNTAINDLG_H
#define NORVA_FILLS_UI_FOUNTAINDLG_H

#include <windows.h>

#include <cstdint>

#include "fills/fills.h"
#include "base/base.h"

struct ClrUIContext;

/* Items of the dialog template, the presets' and the markers control's among them. Each
 * number box comes with a label and a companion text. */
enum : int {
    FFD_HELP = 9,
    FFD_KIND = 16,
    FFD_LOCK = 17,
    FFD_PREVIEW_FRAME = 18,
    FFD_PREVIEW = 19,
    FFD_STOP_LABEL = 21,
    FFD_STOP_PICKER = 22,
    FFD_MARKERS_AREA = 23,
    FFD_CUSTOM_AREA = 24,
    FFD_BLEND_BAR = 25,
    FFD_PALETTE_AREA = 26,
    FFD_FIRST_LABEL = 27,
    FFD_LAST_LABEL = 28,
    FFD_FIRST_PICKER = 29,
    FFD_LAST_PICKER = 30,
    FFD_SWATCH = 31,
    FFD_RAINBOW_DOWN = 32,
    FFD_RAINBOW_UP = 33,
    FFD_PRESET_BOX = 34,
    FFD_PRESET_ADD = 35,
    FFD_PRESET_DELETE = 36,
    FFD_SCREEN = 37,
    FFD_MIDPOINT = 38,
    FFD_MIDPOINT_LABEL = 39,
    FFD_ANGLE = 52, FFD_ANGLE_COMPANION = 54, FFD_ANGLE_LABEL = 55,
    FFD_STEPS = 56, FFD_STEPS_COMPANION = 58, FFD_STEPS_LABEL = 59,
    FFD_CENTRE_X = 60, FFD_CENTRE_X_COMPANION = 62, FFD_CENTRE_X_LABEL = 63,
    FFD_CENTRE_Y = 64, FFD_CENTRE_Y_COMPANION = 66, FFD_CENTRE_Y_LABEL = 67,
    FFD_EDGE_PAD = 68, FFD_EDGE_PAD_COMPANION = 70, FFD_EDGE_PAD_LABEL = 71,
    FFD_POSITION = 72, FFD_POSITION_COMPANION = 74, FFD_POSITION_LABEL = 75,
    FFD_TWO_COLOUR = 76,
    FFD_CUSTOM = 77,
    FFD_DIRECT = 78,
};

/* The presets file's calls (ffpresets.h) take the record as its presets list. */
struct FountainDialogRecord : FfpPresetList {
    FountainFill *part;          /* edited in place; room for 101 stops */
    HCURSOR cursor;
    int previewDragging;
    int angleDrag;
    int settingPosition;
    int updating;
    int32_t defaultSteps;
    int32_t maxSteps;
    int32_t angleSnap;           /* millionths of a degree */
    HDC dragDC;
    ClrUIContext *context;
    RECT twoColourRect;
    int twoColourShown;
    int lastTwoColourMode;
    HWND paletteWindow;
    HWND markersWindow;
    RECT markersArea;
    RECT leftEnd, rightEnd;
    RECT track;
    int markerDragging;
    int markerMoved;
    int markerHalfWidth;
    uint8_t selected[FOUNTAIN_MAX_STOPS];
    int markerCount;
    int selectedCount;
    WNDPROC previousProcs[2];    /* of the subclassed items 19 and 18 */
    int limited;
};

struct FillUIContext;

/* Runs the fountain-fill dialog (template 22532) on `part`, which it edits in place as
 * the user works: a caller that wants Cancel to leave its fill alone passes a copy. The
 * part's buffer must hold 101 stops (a preset may bring that many). 1 for OK, else 0. */
int FountainDialogRun(HWND owner, FillUIContext *context, FountainFill *part);
INT_PTR CALLBACK FountainDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

/* Sent to the owner when the dialog opens (wParam the dialog, lParam its template id)
 * and when it closes (wParam the dialog, lParam 0). */
enum : UINT { FFD_NOTICE = 20624 };

/* Called once the dialog is up, from inside its modal loop (null: nobody); tests use it
 * to work the dialog. Answers the previous one. */
typedef void (*FountainDialogShownHook)(HWND dialog);
FountainDialogShownHook FountainDialogSetShownHook(FountainDialogShownHook hook);

#endif
