/* Inks and plates of PostScript output: ink names, a colour as CMYK for its plate, the
 * plate being printed; and the work copies of fill and outline records. */
#ifndef NORVA_PRINT_POSTSCRIPT_PSCOLSEP_H
#define NORVA_PRINT_POSTSCRIPT_PSCOLSEP_H

#include <cstdint>

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "print/job/job.h"

struct PalContext;
constexpr int PS_INK_NAME_SIZE = 33;

/* A spot ink's catalogue name or a process ink's ("Cyan" ... "Black", by the first
   component at 100; none at 100 leaves the text). Other models: an error box. */
void PsGetInkName(const ClrColor *colour, char *text);
/* The ink name and the colour as CMYK per cent. */
void PsGetPlateColour(PalContext *context, const ClrColor *colour, char *name, ClrColor *cmyk);
/* The plate's colour when separating, else black. */
int PsGetCurrentPlateColour(const PrintJobRecord *job, ClrColor *colour);
/* 0-3 the process plates, 4 a spot ink, 5 not separating. */
int PsGetCurrentPlate(const PrintJobRecord *job);

/* The bytes a fill record of its type uses. */
uint32_t PsFillUsedSize(const FillRecord *fill);
/* Clears the record and copies the source in (type 0 without one). */
FillRecord *InitFillRecord(FillRecord *fill, const FillRecord *source);
/* Copies the source, or without one clears the record and makes it "no outline". */
OutlineRecord *InitOutlineRecord(OutlineRecord *outline, const OutlineRecord *source);

/* CMYK per cent from any colour model through the job's palette context. */
ClrColor PsToCmyk(const PrintJobRecord *job, const ClrColor *colour);

#endif
