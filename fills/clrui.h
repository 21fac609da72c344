/* Colour selection: the context the application makes at start-up. The fill and
 * outline library's start and stop and its dialog context are in wrclist.h. */
#ifndef NORVA_FILLS_CLRUI_H
#define NORVA_FILLS_CLRUI_H

#include <windows.h>

#include "palctx.h"
#include "wrclist.h"

/* A colour-selection context over a palette context on a settings file. */
struct ClrUIContext {
    PalContext *palette;
};

/* A new context with a palette context of the given type, or null. */
ClrUIContext *ClrUICreate(LPCSTR settingsFile, int reserved, int paletteType, int options);
void ClrUIDestroy(ClrUIContext *context);

#endif
