/* Slider control: window class "VKX60_Slider".
 *
 * A track bar with a pointed thumb, tick marks and an optional companion edit that
 * shows the position and takes typed numbers. Every change reaches the parent as
 * WM_COMMAND with the slider's id (code 0) and its window; keys report on release.
 *
 * User-interface thread only. */
#ifndef NORVA_SLIDER_H
#define NORVA_SLIDER_H

#include <windows.h>

/* Window style bits. */
enum : DWORD {
    SLS_VERTICAL = 0x0001,       /* maximum at the top, thumb points right */
    SLS_EDIT_RIGHT = 0x0100,     /* an edit; a horizontal slider's at the right */
    SLS_EDIT_TOP = 0x0200,       /* an edit; a vertical slider's at the top */
    SLS_NO_EDIT_STRIP = 0x0400,  /* no room is kept for an edit */
    SLS_NO_TICKS = 0x0800,
    SLS_TICK_PER_STEP = 0x1000
};

/* Register and unregister the window class for the resource module (the given
 * module when there is none); nonzero on success. */
int SliderRegister(HINSTANCE module);
int SliderUnregister(HINSTANCE module);

/* Range, step (at least 1) and position of the dialog's slider item; the tick
 * interval follows the step with SLS_TICK_PER_STEP, else a quarter of the range.
 * A minimum above the maximum is taken the other way round. Nothing without the
 * item. No notification. */
void SliderSetDlgItemRange(HWND dialog, int itemId, int minimum, int maximum, int step, int position);
/* Moves the thumb and the edit text; the position is clamped to the range. */
void SliderSetDlgItemPos(HWND dialog, int itemId, int position);
/* The position within the range; 0 without the item. */
int SliderGetDlgItemPos(HWND dialog, int itemId);

#endif
