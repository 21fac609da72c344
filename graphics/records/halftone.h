/* The halftone screen of a colour, stored raw inside fill and outline records and in
 * the colour dialogs' results. */
#ifndef NORVA_RECORDS_HALFTONE_H
#define NORVA_RECORDS_HALFTONE_H

#include <cstdint>

struct HalftoneScreen {
    int16_t function;   /* 0 device default, 1 dot, 2 line, 3 named procedure */
    uint16_t reserved;
    uint32_t screenSwitch;
    int32_t angle;      /* millionths of a degree */
    int16_t frequency;  /* lines per inch */
    uint16_t procedure; /* global atom of the procedure's name (function 3) */
};
static_assert(sizeof(HalftoneScreen) == 16, "a halftone screen is 16 bytes");

#endif
