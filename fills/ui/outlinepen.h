/* The outline-pen dialog: every property of an outline record edited on a copy (width,
 * colour, line ends and corners, dash style, arrowheads with their menus, the nib dragged
 * in a live preview, the two option bits), the dash and arrowhead picker popups it shares
 * with the outline page, and the glyphs beside its style buttons. */
#ifndef NORVA_FILLS_UI_OUTLINEPEN_H
#define NORVA_FILLS_UI_OUTLINEPEN_H

#include <windows.h>

#include <cstdint>

#include "fills/fills.h"

struct FillUIContext;

/* Dialog items of the pen dialog. */
enum {
    PEN_LINE_END_0 = 16,
    PEN_CORNER_0 = 19,
    PEN_WIDTH = 22,
    PEN_WIDTH_LABEL = 23,
    PEN_WIDTH_UNIT_LABEL = 24,
    PEN_WIDTH_UNITS = 25,
    PEN_STRETCH = 26,
    PEN_STRETCH_LABEL = 28,
    PEN_STRETCH_UNITS = 29,
    PEN_ANGLE = 30,
    PEN_ANGLE_UNITS = 33,
    PEN_COLOUR = 34,
    PEN_BEHIND_FILL = 37,
    PEN_NIB_TRANSFORMED = 38,
    PEN_START_ARROW = 39,
    PEN_END_ARROW = 40,
    PEN_START_MENU = 41,
    PEN_END_MENU = 42,
    PEN_DASH = 43,
    PEN_NIB = 44,
    PEN_ROUND_NIB = 45,
    PEN_HIDDEN = 46,
    PEN_HELP = 9,
};
/* Commands of the arrowhead menus (start, end). */
enum {
    PEN_CMD_NO_START = 272,
    PEN_CMD_NO_END = 273,
    PEN_CMD_SWAP_START = 274,
    PEN_CMD_SWAP_END = 275,
    PEN_CMD_EDIT_START = 276,
    PEN_CMD_EDIT_END = 277,
    PEN_CMD_DELETE_START = 278,
    PEN_CMD_DELETE_END = 279,
};
/* Sent to the owner when the dialog opens (wParam the dialog, lParam its help id) and
 * closes (0). */
enum { PEN_MSG_MODAL = 0x5090 };

/* 1 on OK (the record and the context's width unit updated), 0 otherwise. */
int OutlinePenDialogRun(FillUIContext *context, HWND owner, OutlineRecord *record);
/* The dash-style popup under a button: the chosen cell (0 solid, n the library's style
 * n - 1) or -1. */
int OutlineDashPicker(const RECT *button, HWND owner, const OutlineRecord *record);
/* The arrowhead popup for a button of a dialog: sets the record's start or end
 * arrowhead; 1 when a cell was chosen. */
int OutlineArrowPicker(HWND dialog, OutlineRecord *record, int start, int buttonId);
/* The record's dash style into a 2-pixel preview of the rectangle. */
void DashPreviewPaint(HDC dc, const RECT *rect, const OutlineRecord *record);

int PenGlyphsLoad();
void PenGlyphsFree();

/* Kind after opening: a pen without outline (low bits 1) opens as solid (2). */
uint16_t OutlinePenOpenKind(uint16_t flags);
/* Stretch and nib angle for a pointer dragged in the nib preview: centre and pointer in
 * screen pixels, half the smaller distance from the centre to the left and top edges,
 * Ctrl rounding and the angle step (millionths of a degree). */
void OutlineNibFromPointer(POINT centre, POINT pointer, int32_t half, int ctrl, int32_t angleStep, int32_t *stretch,
                           int32_t *angle);
/* Deleting an arrowhead: clears it and, when the other end is the same, that one too. */
void OutlineClearArrow(OutlineRecord *record, int start);

/* Test seams: the answer of the picker popups (kind 0 dash, 1 start, 2 end; cells and
 * current cell) instead of the popup, and a call once the dialog is up. Null restores. */
typedef int (*OutlinePickerHook)(int kind, int cellCount, int current);
void OutlineSetPickerHook(OutlinePickerHook hook);
typedef void (*OutlinePenShownHook)(HWND dialog);
void OutlinePenSetShownHook(OutlinePenShownHook hook);

#endif
