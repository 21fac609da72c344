/* Scroll slider: window class "VKX60_ScrollSlider", a colour (grey, wedge or hue)
 * ramp with a scale of tick marks and a thumb. Like a scroll bar it never moves its
 * own thumb: keys and drags reach the parent as WM_HSCROLL (horizontal) or
 * WM_VSCROLL (style bit 0, the minimum at the bottom), lParam the slider; drags send
 * SB_THUMBTRACK with the position under the pointer in the high word. The parent
 * sets the position with ScrollSliderSetPos.
 *
 * The low byte of the style chooses the ramp: 0x00-0x1F and 0xE0-0xFF colour 1 to
 * colour 2; else by its high nibble 0x20/0xA0 black to white, 0x30/0xD0 grey in two
 * rows, 0x40 two wedges, 0x50 one wedge, 0x60/0x70/0x80 black to red/green/blue,
 * 0x90 hues, 0xB0 grey to blue, 0xC0 colour 1 to colour 2.
 *
 * Each operation beeps and does nothing for a null window. User-interface thread
 * only. */
#ifndef NORVA_SCROLLSLIDER_H
#define NORVA_SCROLLSLIDER_H

#include <windows.h>

#define SCROLLSLIDER_VERTICAL 0x0001

/* Window words (GetWindowLong indexes). */
#define SCROLLSLIDER_WORD_MIN 0
#define SCROLLSLIDER_WORD_MAX 4
#define SCROLLSLIDER_WORD_POS 8
#define SCROLLSLIDER_WORD_COLOUR1 12
#define SCROLLSLIDER_WORD_COLOUR2 16

/* A new slider: range 0 to 100, position 0, black to white. `redraw` repaints. */
void ScrollSliderSetRange(HWND slider, int minimum, int maximum, BOOL redraw);
void ScrollSliderGetRange(HWND slider, int *minimum, int *maximum);
/* Returns the old position. */
int ScrollSliderSetPos(HWND slider, int position, BOOL redraw);
/* The position; 0 for a null window. */
int ScrollSliderGetPos(HWND slider);
/* Colours of the minimum and maximum ends of a user-coloured ramp. */
void ScrollSliderSetColors(HWND slider, COLORREF colour1, COLORREF colour2, BOOL redraw);

/* The step between tick marks for `length` pixels and `positions` positions: the
 * first of 1, 2, 5, 10, 25, 50, 100 (1, 2, 4, 8, 16 for 256 positions) whose ticks
 * lie more than 2 pixels apart, else the last; 1 for no positions. */
int ScrollSliderTickStep(int length, int positions);

/* Register and unregister the window class; nonzero on success. */
int ScrollSliderRegister(HINSTANCE module);
int ScrollSliderUnregister(HINSTANCE module);

#endif
