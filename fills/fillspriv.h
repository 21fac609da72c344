/* Small helpers the sources of the fill library share: file access at an offset, the
 * wait cursor held for a scope, rounding, dialog item rectangles and fill-type tests.
 * Not for code outside the library. */
#ifndef NORVA_FILLS_FILLSPRIV_H
#define NORVA_FILLS_FILLSPRIV_H

#include <windows.h>

#include <cmath>
#include <cstdint>

#include "base/base.h"
#include "fills/fillhost.h"
#include "fills/fillrec.h"

constexpr double FILL_PI = 3.14159265358979323846;

/* Reads count bytes at offset; false when the seek fails or fewer bytes come. */
inline bool FillReadAt(HANDLE file, uint32_t offset, void *buffer, uint32_t count) {
    if (SetFilePointer(file, static_cast<LONG>(offset), nullptr, FILE_BEGIN) == INVALID_SET_FILE_POINTER)
        return false;
    DWORD got = 0;
    return ReadFile(file, buffer, count, &got, nullptr) && got == count;
}

/* False unless every byte was written. */
inline bool FillWriteAll(HANDLE file, const void *buffer, uint32_t count) {
    DWORD put = 0;
    return WriteFile(file, buffer, count, &put, nullptr) && put == count;
}

/* The wait cursor, for the life of the scope. */
struct FillWaitCursor {
    FillWaitCursor() { WaitCursorBegin(); }
    ~FillWaitCursor() { WaitCursorEnd(); }
    FillWaitCursor(const FillWaitCursor &) = delete;
    FillWaitCursor &operator=(const FillWaitCursor &) = delete;
};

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

/* Fill types whose record holds the tiling values. */
inline bool FillTypeIsTiled(uint32_t type) { return type >= FILL_COLORBITMAP && type <= FILL_TEXTURE; }
/* The two-colour bitmap patterns. */
inline bool FillTypeIsTwoColour(int type) { return type == FILL_MONOBITMAP1 || type == FILL_MONOBITMAP2; }

#endif
