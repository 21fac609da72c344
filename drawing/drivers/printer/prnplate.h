/* Plate conversion: what one separation plate shows of a colour, a fill or an outline.
 * The GDI printer driver converts for the plate being printed, the print preview for
 * the plate the user chose; both describe their plate with a rule. */
#ifndef NORVA_DRAWING_DRIVERS_PRINTER_PRNPLATE_H
#define NORVA_DRAWING_DRIVERS_PRINTER_PRNPLATE_H

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"

struct PrintJobRecord;

struct UdxPlateRule {
    const PrintJobRecord *job; /* colour context and printOptions bit 11; may be null */
    ClrColor plate;            /* a spot ink (model 1) or a process ink in CMYK with its own component 100 */
    int coloured;              /* the plate shows its ink's colour, else grey */
    int registrationFromTint;  /* grey spot plate: registration gives the colour's tint byte, not 100 */
};

/* The rule of the plate a job is printing (engine state's plate colour, flags bit 10). */
UdxPlateRule UdxPrinterPlateRule(const PrintJobRecord *job);

/* The plate's share of the colour: CMYK per cent, or RGB white when nothing is inked. */
ClrColor UdxPlateConvertColour(const UdxPlateRule *rule, const ClrColor *colour);
/* A copy of the fill with its colours converted (types 1, 2, 7 and 8); out is returned.
 * out must hold a whole FillRecord. */
FillRecord *UdxPlateConvertFill(const UdxPlateRule *rule, FillRecord *out, const FillRecord *fill);
/* A copy of the outline with its colour converted; a missing outline becomes "none". */
OutlineRecord *UdxPlateConvertOutline(const UdxPlateRule *rule, OutlineRecord *out, const OutlineRecord *outline);

#endif
