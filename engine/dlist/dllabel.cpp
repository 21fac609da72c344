/* Screen labels and the logo picture. The logo has no picture yet. */
#include "../zrint.h"

const uint8_t *dl_unpack_logo(int) { return nullptr; }
