/* The tile callback of vector fills in the fill dialogs' previews. */
#ifndef NORVA_FILLS_VECTILE_H
#define NORVA_FILLS_VECTILE_H

#include <cstdint>

struct UdxFront;

/* Draws one tile of a vector fill; 1. Minimal form: the vector tile cache and player
 * are not there yet, so nothing is drawn. */
int VectorTileCallback(UdxFront *context, uint32_t vectorData, uintptr_t userData);

#endif
