/* The fountain-fill dialog's record: one per open dialog, kept in the dialog window's
 * data block. The presets, the custom markers control and the dialog itself all work
 * on it. */
#ifndef NORVA_FILLS_FOUNTAINDLG_H
#define NORVA_FILLS_FOUNTAINDLG_H

#include <windows.h>

#include <cstdint>

#include "fillrec.h"
#include "memhandle.h"

struct ClrUIContext;

/* Items of the dialog template that the presets and the markers control use. */
enum : int {
    FFD_PRESET_BOX = 34,
    FFD_PRESET_ADD = 35,
    FFD_PRESET_DELETE = 36,
};

struct FountainDialogRecord {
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
    MemHandle presets;
    int presetsModified;
    WNDPROC previousProcs[2];    /* of the subclassed items 19 and 18 */
    int limited;
};

#endif
