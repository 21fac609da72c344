/* Vector fill tiles of the previews. Minimal form until the vector pattern cache exists:
 * the tile is left empty and the drawing goes on. */
#include "vectile.h"

int VectorTileCallback(UdxFront *, uint32_t, uintptr_t) { return 1; }
