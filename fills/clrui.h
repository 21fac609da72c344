/* Colour selection and the fill and outline library: the contexts the application
 * makes at start-up and the library's use-counted start and stop. */
#ifndef NORVA_FILLS_CLRUI_H
#define NORVA_FILLS_CLRUI_H

#include <windows.h>

#include "palctx.h"

/* A colour-selection context over a palette context on a settings file. */
struct ClrUIContext {
    PalContext *palette;
};

/* The context of the fill and outline dialogs made for one colour context. */
struct FillUIContext {
    ClrUIContext *colorContext;
};

/* A new context with a palette context of the given type, or null. */
ClrUIContext *ClrUICreate(LPCSTR settingsFile, int reserved, int paletteType, int options);
void ClrUIDestroy(ClrUIContext *context);

FillUIContext *CreateFillUIContext(ClrUIContext *colorContext);
void DestroyFillUIContext(FillUIContext *context);

/* Use-counted; only the first start and the last stop do the work. */
int InitFillOutlineLibrary(ClrUIContext *colorContext, FillUIContext *fillContext);
void ExitFillOutlineLibrary();

#endif
