/* The standard palettes: nearest entries and index records. Their contents (blue, green,
 * red triples) are the colour library's (clrstdpal.h). */
#ifndef NORVA_BITMAP_BMPSTDPAL_H
#define NORVA_BITMAP_BMPSTDPAL_H

#include <cstdint>

#include "graphics/colour/colour.h"

/* Closed-form nearest entries of the 16- and 236-colour palettes. The table form reads
 * squares from a table centred on d = 0 (BmpInitSquareTable). */
int BmpStd16Nearest(const int32_t *squareCentre, int red, int green, int blue);
int BmpStd16NearestDirect(int red, int green, int blue);
int BmpStd236Index(int red, int green, int blue);
/* Writes d x d for d = -255..255 around the centre (511 entries) and returns it. */
int32_t *BmpInitSquareTable(int32_t *centre);

struct BmpPalette;
struct ClrColor;
/* The grey entry nearest to the level (the first on ties); count + 1 without greys. */
int BmpPaletteNearestGrey(const BmpPalette *palette, int level);
/* A palette-index record (model 13) of the source colour's nearest entry. */
void BmpColorToIndex(ClrColor *out, BmpPalette *palette, const ClrColor *source);
/* An RGB record (model 5) of an index record's entry, or of any other colour. */
void BmpIndexToColor(ClrColor *out, const BmpPalette *palette, const ClrColor *source);

#endif
