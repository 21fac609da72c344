/* The document's resource lists, each one memory block: the colour (plate) list, the font
 * list with the character codes each font prints, and the name list of placed files.
 * Failures are reported with an error box and leave the list as it was. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSLISTS_H
#define NORVA_PRINT_POSTSCRIPT_PSLISTS_H

#include <cstdint>

#include "graphics/colour/colour.h"
#include "base/base.h"
#include "print/job/job.h"
#include "print/postscript/psstate.h"

struct PalContext;

struct PsFontKey {
    int32_t faceId;
    int32_t size;
    uint32_t styleBits;
};

/* Colour list: the four process inks first (room for 10). 0 on failure. */
MemHandle PsResListNewColours();
/* 1 when recorded (also the registration colour, which records nothing); *allProcess
   becomes 1 once all four process inks are printed. */
int PsResListAddColour(MemHandle list, const ClrColor *colour, PalContext *context, int *allProcess);
int PsResListFindColour(MemHandle list, const ClrColor *colour);
/* Re-sizes to the capacity (one spare entry beyond it); the handle, 0 on failure. */
MemHandle PsResListGrowColours(MemHandle list, int32_t capacity);
int PsResListMergeColours(PrintJobRecord *job, MemHandle from, MemHandle to);
void PsResListMarkUsedColours(PrintJobRecord *job);
/* The plates the current sheet of the layout prints: the printed bits of the document
   list and their count in plateCount. 0 when a list could not be read (the bits then
   cover the pages read before). */
int PsResListSelectPlates(PrintJobRecord *job);
int PsResListInkOnPage(PrintJobRecord *job, MemHandle pageList, MemHandle documentList, const ClrColor *colour,
                       int index);
int PsColourListHasSpots(const PsColourList *list);
int32_t PsGetMaxScreenFrequency(PrintJobRecord *job);

/* Font list: empty, capacity 25. */
MemHandle PsResListNewFonts();
int PsResListAddFont(MemHandle list, const PsFontKey *key, uint16_t code, int plainText, int substituted,
                     const char *faceName);
/* 1 with its position when present, else 0 with the position where it belongs. */
int PsResListFindFont(const PsFontList *list, const PsFontKey *key, int32_t *position);
/* Whether entry `at` is the first with its face name and comment status: the document's
 * comments name each face once. */
bool PsResListFirstFace(const PsFontList *list, int32_t at);

/* Name list: 5 free strings. */
MemHandle PsResListNewNames();
int PsResListAddName(MemHandle list, const char *name);
int PsResListHasName(MemHandle list, const char *name);
int PsResListGrowNames(MemHandle list, int32_t total);
void PsResListFreeNames(MemHandle list);

#endif
