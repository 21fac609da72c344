/* Small helpers the sources of the fill dialogs share: rounding, dialog item rectangles
 * and the colour context of a dialog's state. Not for code outside the library. */
#ifndef NORVA_FILLS_UI_FILLSUIPRIV_H
#define NORVA_FILLS_UI_FILLSUIPRIV_H

#include <windows.h>

#include <cmath>
#include <cstdint>

#include "base/base.h"
#include "fills/fills.h"
#include "fills/ui/filldialogs.h"
#include "fills/ui/fillhost.h"

constexpr double FILL_PI = 3.14159265358979323846;

/* Half away from zero, as the dialogs round the values of their boxes. */
inline int32_t FillRoundHalfAway(double v) { return static_cast<int32_t>(std::lround(v)); }

/* A dialog item's rectangle in the dialog's client coordinates (empty without the item). */
inline RECT FillDlgItemRect(HWND dialog, int id) {
    RECT r = {0, 0, 0, 0};
    WinGetDlgItemRect(dialog, id, &r);
    return r;
}

/* The colour context of a fill dialog's state, or null. */
inline ClrUIContext *FillDialogColours(const FillDialogState *state) {
    return state != nullptr && state->context != nullptr ? state->context->colorContext : nullptr;
}

#endif
