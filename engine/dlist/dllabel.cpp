/* Screen labels and the logo picture. The logo has no picture yet, and no label is
 * made yet, so a map never holds one to free. */
#include "../zrmap.h"

const uint8_t *dl_unpack_logo(int) { return nullptr; }

void dl_free_labels(ZrMapRecord *map) {
    if (map) map->labels = nullptr;
}
