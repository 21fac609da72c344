/* The colour record. Its models, text form and conversions are the colour library's
 * (graphics/colour/clrcolor.h). */
#ifndef NORVA_RECORDS_COLOURRECORD_H
#define NORVA_RECORDS_COLOURRECORD_H

#include <cstdint>

/* Stored as is in palette files and the ink catalogue: little-endian, no padding. */
struct ClrColor {
    uint16_t model;        // ClrModel; 0 = no colour set
    uint16_t paletteType;  // palette the colour came from, 5 by default
    int32_t extra;         // reserved, written as 0
    uint8_t comp[4];       // components, laid out per model
};
static_assert(sizeof(ClrColor) == 12, "a colour record is 12 bytes");

#endif
