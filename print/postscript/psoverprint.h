/* Overprinting and automatic spreading on separations: the per-ink overprint switches
 * of the job's colour list, and the adjustments of fill and outline records that the
 * driver makes before it writes an object. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSOVERPRINT_H
#define NORVA_PRINT_POSTSCRIPT_PSOVERPRINT_H

#include <cstdint>

#include "graphics/records/records.h"
#include "print/job/job.h"

/* Rebuilds the switch table from the colour list; called when a page begins. */
void PsLoadOverprintSettings(PrintJobRecord *job);
/* Sets the overprint words of the fill's and outline's screens whose colours overprint. */
void PsApplyOverprint(PrintJobRecord *job, FillRecord *fill, OutlineRecord *outline, int isText);
/* Replaces an empty outline of a uniformly filled object by a thin overprinting outline
   in the fill's colour. */
void PsAddSpreadOutline(PrintJobRecord *job, const FillRecord *fill, OutlineRecord *outline, int isText,
                        int32_t textSize);
int PsInkOverprints(PrintJobRecord *job, const ClrColor *colour, int isText);
int PsOverprintsBlack(PrintJobRecord *job, const ClrColor *colour);

#endif
