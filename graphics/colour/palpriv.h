/* What the palette files share with the palette contexts. */
#ifndef NORVA_COLOUR_PALPRIV_H
#define NORVA_COLOUR_PALPRIV_H

#include "graphics/colour/palctx.h"

/* The source the palettes' error boxes name. */
constexpr char kPalErrorSource[] = "palfile.cpp";

/* Text copied into a buffer of size bytes, cut to fit; null copies "". */
inline void PalCopyText(char *out, const char *text, int size) {
    lstrcpynA(out, text != nullptr ? text : "", size);
}
/* The palette types that come from files of their own. */
inline bool PalIsFixedFileType(int type) { return type == 1 || type == 2 || (type >= 7 && type <= 11); }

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
