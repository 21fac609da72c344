/* Contents of the standard palettes, written as blue, green, red triples: the display's
 * logical palette and the bitmap engine's standard palettes are made from them. */
#ifndef NORVA_COLOUR_CLRSTDPAL_H
#define NORVA_COLOUR_CLRSTDPAL_H

#include <cstdint>

int BmpFillPalette2(uint8_t *triples);
int BmpFillPalette16(uint8_t *triples);
int BmpFillPalette236(uint8_t *triples);
int BmpFillPaletteGrey256(uint8_t *triples);

#endif
