/* Fountain ramps: the colours of a graded fill, step by step, as colour references
 * (0x00BBGGRR, red in the low byte), as colour records or as CMYK percentages, and
 * the blend of two colours at a fraction of the way between them. */
#ifndef NORVA_COLOUR_CLRFOUNTAIN_H
#define NORVA_COLOUR_CLRFOUNTAIN_H

#include <cstdint>

#include "graphics/colour/clrcolor.h"
#include "base/base.h"

struct FillRecord;
struct FountainStop;

/* Bit 25 of a colour reference: match the colour in the selected logical palette. */
constexpr uint32_t CLR_PALETTE_RELATIVE = 0x02000000u;

/* A fountain with more than this many colour entries, or positions outside 0..100, is
 * damaged and refused. */
enum { CLR_FOUNTAIN_MAX_STOPS = 101 };

/* Steps colour references in a new block held in *ramp (one 32-bit value per step).
 * The steps are the record's, else defaultSteps. 1 built; 0 with *ramp cleared for no
 * record, no steps, a damaged colour list or no memory. The flag puts the
 * palette-relative bit into every entry. */
int ClrBuildFountainRamp(int paletteRelative, const FillRecord *fill, int defaultSteps, MemHandle *ramp);
/* As ClrBuildFountainRamp, but one 12-byte colour record per step, in the model of the
 * first colour (of the last when the first is grey; RGB for spot inks). */
int ClrBuildFountainColors(int paletteRelative, const FillRecord *fill, int defaultSteps, MemHandle *colors);
/* Steps CMYK-percent records straight from the first to the last colour. */
int ClrBuildFountainCmyk(int unused, const FillRecord *fill, int defaultSteps, MemHandle *colors);

/* The colour i/n of the way from start to end (16.16 fixed point, rounded). rainbow 1
 * and 2 go round the hue circle in either direction. n <= 0 gives the start colour. */
void ClrBlendColors(ClrColor *result, const ClrColor *end, const ClrColor *start, int i, int n, int rainbow);

/* The three ramp builders, filling steps entries of out. midPoint is the per cent at
 * which the mean colour is reached (50: evenly). 1 filled, 0 refused. */
int ClrRampDirect(uint32_t *out, int steps, uint32_t first, uint32_t last, int midPoint, int paletteRelative);
int ClrRampRainbow(uint32_t *out, int steps, const ClrColor *first, const ClrColor *last, int direction,
                   int midPoint, int paletteRelative);
/* count stops at positions 0..100, never descending, at least two of them. */
int ClrRampCustom(uint32_t *out, int steps, const FountainStop *stops, int count, int paletteRelative);

#endif
