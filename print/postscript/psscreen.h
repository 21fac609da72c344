/* Halftone screens in PostScript output, and the raw writer for counted texts (procedure
 * bodies of the procedure library). */
#ifndef NORVA_PRINT_POSTSCRIPT_PSSCREEN_H
#define NORVA_PRINT_POSTSCRIPT_PSSCREEN_H

#include <cstdint>

#include "graphics/records/records.h"
#include "print/job/job.h"

struct PsScreen {
    uint8_t kind;       /* low 7 bits: 0 default, 1 dot, 2 line, 3 named procedure; bit 7 overprint */
    double angle;       /* degrees */
    int16_t frequency;  /* lines per inch */
    uint16_t atom;      /* the procedure's atom (kind 3) */
};

void PsConvertScreenRecord(const HalftoneScreen *screen, PsScreen *out);
/* letter: 'D' the document's default screen, 'g' a fill, 'G' an outline. */
void PsWriteHalftoneScreen(PrintJobRecord *job, const PsScreen *screen, char letter);
/* A 16-bit byte count followed by the bytes. */
void PsWriteRaw(PrintJobRecord *job, const void *countedText);

#endif
