/* The colour-management settings record (328 bytes) and its defaults. Metafile
 * writers store its first eighteen words. */
#ifndef NORVA_COLOUR_CLRCMSRECORD_H
#define NORVA_COLOUR_CLRCMSRECORD_H

#include <cstdint>

struct ClrCmsRecord {
    int32_t signature;     /* 0x5050 */
    int32_t version;       /* 1024 */
    int32_t size;          /* 328 */
    int32_t reserved;
    int32_t flags;         /* 4 */
    int32_t rgbToXyz[9];   /* column by column (red, green, blue), 31 fraction bits */
    int32_t gamma[3];      /* 16.16 */
    int32_t enabled;       /* 1 */
    uint8_t rest[256];
};
static_assert(sizeof(ClrCmsRecord) == 328, "the colour-management record is 328 bytes");

/* Fills the whole record with the defaults (BT.709 primaries, gamma 2.2, colour
 * management on), the same values the display description starts with; the fields
 * after the first eighteen words are zero. 0 without a record. */
int ClrDefaultCmsRecord(ClrCmsRecord *record);

#endif
