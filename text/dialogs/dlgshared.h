/* Values and small helpers that the text formatting dialogs share. */
#ifndef NORVA_TEXT_DIALOGS_DLGSHARED_H
#define NORVA_TEXT_DIALOGS_DLGSHARED_H

#include <windows.h>

#include <cstdint>
#include <initializer_list>

#include "base/base.h"
#include "ui/framework/framework.h"

/* One point in internal units, and the longest length a box takes. */
constexpr double kTextDlgPoint = 3527.78;
constexpr double kTextDlgMaxLength = 254000000;

/* The units a length box offers, and a box in points alone (lists end with -1). */
constexpr int32_t kTextDlgLengthUnits[] = {UNIT_INCH, UNIT_MILLIMETRE, UNIT_PICA, UNIT_POINT, UNIT_CICERO, UNIT_DIDOT, -1};
constexpr int32_t kTextDlgPointUnit[] = {UNIT_POINT, -1};

constexpr uint32_t TextDlgBit(int n) { return 1u << n; }

/* The controls that show one attribute of the entry record, and its bit in the record's
   mask of attributes with one common value. */
struct TextDlgGroup {
    uint32_t bit;
    std::initializer_list<int> ids;
};

/* Disables the controls of every attribute whose bit is clear in the mask. */
inline void TextDlgDisableUnset(HWND page, uint32_t mask, std::initializer_list<TextDlgGroup> groups) {
    for (const TextDlgGroup &g : groups)
        if (!(mask & g.bit))
            for (int id : g.ids) ::EnableWindow(::GetDlgItem(page, id), FALSE);
}

/* A box that was blank shows its value again once the user changed it. */
inline void TextDlgShowAgain(HWND page, int id) {
    if (WNumbox *box = NumboxFromItem(page, id)) box->SetHasValue(TRUE);
}

#endif
