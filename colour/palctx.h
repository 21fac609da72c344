/* Palette contexts: the logical palette a colour context draws with. Start-up keeps
 * only what it needs until the colour model lands here. */
#ifndef NORVA_COLOUR_PALCTX_H
#define NORVA_COLOUR_PALCTX_H

#include <windows.h>

struct PalContext {
    int paletteType;
    int realized;  // the shared palette has been built for this context
};

/* Selects and realises the context's palette into hdc (the screen's when null),
 * building the shared palette first when the context was not yet realised. */
int PalRealize(PalContext *context, HDC hdc);

#endif
