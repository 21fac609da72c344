/* What the palette files share with the palette contexts. */
#ifndef NORVA_COLOUR_PALPRIV_H
#define NORVA_COLOUR_PALPRIV_H

#include "graphics/colour/palctx.h"

/* Frees the slot's entries and gives it these. */
void PalReplaceEntries(PalSlot *slot, MemHandle entries, int count);
/* The name prefix of a fixed file palette type, "" for the others. */
const char *PalFixedPrefix(int type);
/* Loads the ink catalogue for the library when it holds no inks yet. */
void PalEnsureInks(void);
/* String resource `id`, or `fallback` when it cannot be loaded (no resource library):
 * the library's message boxes always say something. */
const char *ClrMessageText(UINT id, const char *fallback);

#endif
