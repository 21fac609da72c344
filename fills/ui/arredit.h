/* The arrowhead editor: a modal dialog that changes a copy of an arrowhead of the
 * library (where the stem stops, the shape's position and size, mirroring and centring)
 * and puts it back into the library on OK. The geometry of its drags and commands is
 * kept in plain functions on a record. */
#ifndef NORVA_FILLS_UI_ARREDIT_H
#define NORVA_FILLS_UI_ARREDIT_H

#include <windows.h>

#include <cstdint>

#include "base/base.h"

enum {
    ARROWEDIT_FRAME = 1100,
    ARROWEDIT_VIEW = 1101,
    ARROWEDIT_MIRROR_X = 1102,
    ARROWEDIT_MIRROR_Y = 1103,
    ARROWEDIT_CENTRE_X = 1104,
    ARROWEDIT_CENTRE_Y = 1105,
    ARROWEDIT_ZOOM = 1106,
    ARROWEDIT_HELP = 9,
};
constexpr int32_t ARROWEDIT_REACH = 1016000;  // 4 inches: limit of the inset and of moves

/* 0 for a handle of 0, a copy that cannot be made or Cancel; otherwise the result of
 * replacing (the handle is in the library) or adding the edited copy. */
int ArrowheadEditorRun(HWND owner, MemHandle record);

/* ---- Geometry on a whole record ---- */

/* Negates every x (vertical 0) or every y (vertical 1). */
void ArrowEditMirror(void *record, int vertical);
/* Moves the shape so that it is centred on x = 0 (vertical 0) or y = 0. */
void ArrowEditCentre(void *record, int vertical);
void ArrowEditTranslate(void *record, POINT offset);
/* The inset for a stem end dragged to x: 0 .. ARROWEDIT_REACH. */
int32_t ArrowEditInsetForStem(int32_t x);
/* The offset of a move drag that took node point `node` by `delta`: the moved point
 * snaps to y = -63500, 0, 63500 and to x = 0 within `snap` units, and the shape's
 * bounds stay within ARROWEDIT_REACH of the origin. */
POINT ArrowEditMoveOffset(const void *record, POINT node, POINT delta, int32_t snap);
/* (pointer - anchor) / (press - anchor) within 0.01 .. 100; 1 when press is the anchor. */
double ArrowEditFactor(int32_t pointer, int32_t press, int32_t anchor);
/* Scale handles of a box, clockwise from the top-left corner. */
enum ArrowEditHandle { AEH_TOP_LEFT, AEH_TOP, AEH_TOP_RIGHT, AEH_RIGHT, AEH_BOTTOM_RIGHT, AEH_BOTTOM, AEH_BOTTOM_LEFT, AEH_LEFT };
/* Scales the points about the handle's anchor (the opposite side) by the factors of a
 * drag from press to pointer; corners keep the aspect with the smaller factor. The box
 * is {left, top, right, bottom} with top the greater y. */
void ArrowEditScale(void *record, int handle, const RECT *box, POINT press, POINT pointer);

/* Test seam: called once the dialog is up (null: none). */
typedef void (*ArrowEditShownHook)(HWND dialog);
void ArrowEditSetShownHook(ArrowEditShownHook hook);

#endif
