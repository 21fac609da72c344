/* The halftone-screen dialog of a spot colour: screen kind (the three built-in screens
 * or a spot function of the PostScript procedure library), frequency and angle. */
#ifndef NORVA_UI_COLOUR_CDGSCREEN_H
#define NORVA_UI_COLOUR_CDGSCREEN_H

#include <windows.h>

#include "graphics/records/records.h"

enum {
    CDG_NOTICE = 0x5090, /* to the owner: a modal dialog opened (help id) or closed (0) */
    CDG_SCREEN_HELP = 8581,
    CDG_SCREEN_LIST = 11, CDG_SCREEN_FREQUENCY = 12, CDG_SCREEN_FREQUENCY_LABEL = 13, CDG_SCREEN_ANGLE = 16,
};

/* Edits screen in a modal dialog; the record is written back on OK only. 1 for OK, 0
 * for Cancel, -1 when the dialog cannot be shown. */
int CDGEditScreen(HWND parent, HalftoneScreen *screen, int use3D);
INT_PTR CALLBACK CDGScreenDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l);

#endif
