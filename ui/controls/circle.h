/* Circle control: window class "VKX60_Circle", an angle in whole degrees shown as a
 * needle on a dial, set by dragging round the dial, by the keys or by typing into an
 * optional companion edit. Angles count counter-clockwise from three o'clock; 360 is
 * kept and shown as 0.
 *
 * Style bits: CIRCLE_EDIT_RIGHT / CIRCLE_EDIT_LEFT add the companion edit (right
 * wins), CIRCLE_TIP_ALT draws the other needle tip. The parent gets WM_NOTIFY (an
 * NMHDR whose code is the new angle) when the mouse or the keys change the angle,
 * and WM_COMMAND (the control's id, code 0) at each key release, each release of the
 * left button and each change typed into the edit. User-interface thread only. */
#ifndef NORVA_CIRCLE_H
#define NORVA_CIRCLE_H

#include <windows.h>

#define CIRCLE_EDIT_RIGHT 0x0100
#define CIRCLE_EDIT_LEFT 0x0200
#define CIRCLE_TIP_ALT 0x1000

/* A new control offers 0 to 360 in steps of 45 (the grid of the mouse and the step
 * of the keys), at 0. Hosts that need another range or step use these messages:
 *
 * CIRCLE_SETRANGE: wParam minimum, lParam maximum, 0 <= minimum < maximum <= 360.
 *   The angle is clamped into the range. Returns 1, or 0 (nothing changed) for a
 *   range outside those bounds.
 * CIRCLE_SETSTEP: wParam the step, at least 1. Returns 1, or 0 for a smaller one.
 * CIRCLE_GETVALUE: returns the angle.
 * CIRCLE_SETVALUE: wParam the angle, clamped into the range (360 becomes 0); the
 *   edit shows it; no notification. Returns the angle stored. */
#define CIRCLE_SETRANGE (WM_USER + 0x150)
#define CIRCLE_SETSTEP (WM_USER + 0x151)
#define CIRCLE_GETVALUE (WM_USER + 0x152)
#define CIRCLE_SETVALUE (WM_USER + 0x153)

/* Integer trigonometry of the dial: cosine and sine of whole degrees in
 * ten-thousandths, and the angle (0 to 359) of the offset (dx right, dy up) from
 * the centre, 0 for no offset. */
int CircleCos(int degrees);
int CircleSin(int degrees);
int CircleAngleOf(int dx, int dy);

/* Register and unregister the window class; nonzero on success. */
int CircleRegister(HINSTANCE module);
int CircleUnregister(HINSTANCE module);

#endif
