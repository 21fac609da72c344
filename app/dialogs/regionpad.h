/* Region entries as the thematic data dialogs list them: a region name filled up with
 * blanks to a pixel width, so that names and values line up in a list. */
#ifndef NORVA_APP_DIALOGS_REGIONPAD_H
#define NORVA_APP_DIALOGS_REGIONPAD_H

#include <windows.h>

#include "classlib/classlib.h"

/* The width in pixels of a text; the context is the caller's. */
typedef int (*RegionTextWidth)(const char *text, int length, void *context);

/* Appends blanks to the text until the measure gives at least width pixels. Stops as
 * well when a blank adds no width (a font whose blank is empty) or after width blanks,
 * so the loop always ends. */
void RegionPadToWidth(CString &text, int width, RegionTextWidth measure, void *context);
/* The same, measured on a device context as it stands (its selected font). */
void RegionPadToWidth(CString &text, int width, HDC dc);

/* The entry of a region list: the name padded to width pixels on the window's device
 * context, three blanks and the value. */
CString RegionListEntry(HWND window, const char *name, const char *value, int width);

#endif
