/* The colour dialog's entry for the other windows of the colour UI. */
#ifndef NORVA_UI_COLOUR_CDGEDIT_H
#define NORVA_UI_COLOUR_CDGEDIT_H

#include <windows.h>

#include "ui/colour/clruictx.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"

/* Edits colour (and, for a spot colour, screen) in the colour dialog; IDOK with the
 * chosen colour, IDCANCEL with both unchanged. */
int CDGEditColor(ClrUIContext *context, HWND parent, const char *title, ClrColor *colour, HalftoneScreen *screen,
                 int helpId);

/* Runs the colour dialog instead of the user (tests); null restores the dialog. */
typedef int (*CDGEditColorRunner)(ClrUIContext *context, HWND parent, const char *title, ClrColor *colour,
                                  HalftoneScreen *screen, int helpId);
CDGEditColorRunner CDGSetEditColorRunner(CDGEditColorRunner runner);

#endif
