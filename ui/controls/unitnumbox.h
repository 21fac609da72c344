/* Unit number box control: window class "VKX60_UnitNumBox".
 *
 * An edit for a number with spin arrows at its right. Typing is filtered, the text
 * is checked against the range when the box loses the focus, the arrows step the
 * value with auto-repeat. The parent hears WM_COMMAND with the edit codes:
 * EN_SETFOCUS and EN_KILLFOCUS (with focus notifications on), EN_CHANGE when the
 * user edits the text, 500 ms after the last spin step (timer 976), at the end of a
 * spin press, and at every step with option UNB_NOTIFY_EVERY_STEP.
 *
 * User-interface thread only. */
#ifndef NORVA_UNITNUMBOX_H
#define NORVA_UNITNUMBOX_H

#include <windows.h>

#include <cstdint>

/* Register and unregister the window class for the resource module (the given
 * module when there is none); nonzero on success. */
int UnitNumBoxRegister(HINSTANCE module);
int UnitNumBoxUnregister(HINSTANCE module);

/* Option bit: report EN_CHANGE at every spin step. */
constexpr int32_t UNB_NOTIFY_EVERY_STEP = 0x0001;

/* What a host may set. A new box has minimum 0, maximum 100, step 1, unit kind 0
 * (a plain number), decimals 0, resolution 0, factor 1, options 0 and focus
 * notifications off; read them with UNBM_GETSETTINGS and change what is needed.
 * Minimum, maximum and the value are in the internal unit of the unit kind. */
struct UnitNumBoxSettings {
    double minimum;
    double maximum;
    int32_t step;      /* spin step for kind 0; else step index 0..2 of the kind */
    int32_t unitKind;  /* 0..22 */
    int32_t decimals;  /* for the unit text */
    double resolution; /* dots per inch for the pixel unit */
    double factor;     /* scale between the typed or stepped number and the value */
    int32_t options;   /* UNB_NOTIFY_EVERY_STEP */
    int32_t focusNotifications;
};

/* Private messages of the box; each returns 1, or 0 when it is refused. */
/* lParam: UnitNumBoxSettings * to fill. */
constexpr UINT UNBM_GETSETTINGS = WM_USER + 0x2E0;
/* lParam: const UnitNumBoxSettings *. Refused when the minimum is above the
 * maximum, either is not finite, the factor is 0 or not finite, the kind is outside
 * 0..22, or a unit kind's step index is outside 0..2. The stored value is clamped to
 * the new range; the text is left alone. */
constexpr UINT UNBM_SETSETTINGS = WM_USER + 0x2E1;
/* lParam: double * that receives the value: the text as the commit reads it while
 * the user has changed it, else the stored value. */
constexpr UINT UNBM_GETVALUE = WM_USER + 0x2E2;
/* lParam: const double *: stores the value clamped to the range and shows it. */
constexpr UINT UNBM_SETVALUE = WM_USER + 0x2E3;

/* Id of the timer whose expiry reports EN_CHANGE after the last spin step. */
constexpr UINT_PTR UNB_CHANGE_TIMER = 976;

#endif
