/* The colour picker: a dialog item turned into a drop-down grid of the current
 * palette's swatches with a custom entry that opens the colour dialog. */
#ifndef NORVA_UI_COLOUR_CLRPICKER_H
#define NORVA_UI_COLOUR_CLRPICKER_H

#include <windows.h>

#include "ui/colour/cdgedit.h"

/* Cell values of the grid below 0: -1 and -2 no colour, -3 the picker's own colour. */
enum { CLR_PICKER_CUSTOM = -3 };

int ClrPickerCreate(ClrUIContext *context, HWND dialog, int id, const ClrColor *colour, int reserved,
                    int extraStyle);
int ClrPickerCommand(ClrUIContext *context, HWND dialog, WPARAM w, LPARAM l, const char *title, ClrColor *colour,
                     HalftoneScreen *screen, int helpId);
int ClrPickerSetColor(HWND dialog, int id, const ClrColor *colour);
void ClrPickerDestroy(HWND dialog, int id);
/* The grid's drawing callback. */
void CALLBACK ClrPickerDrawCell(HWND item, HDC dc, int index, const RECT *rect, DWORD_PTR context);

#endif
