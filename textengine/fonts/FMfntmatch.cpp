// Minimal form until the font-matching table is loaded by the font mapper: no face has an
// entry yet, so every lookup reports none and leaves the bytes cleared.
#include "FMfntmatch.h"

#include <cstring>

int FMLookupFontMatch(int face, uint32_t style, uint8_t match[FM_MATCH_BYTES]) {
    (void)face;
    (void)style;
    if (match) std::memset(match, 0, FM_MATCH_BYTES);
    return 0;
}
