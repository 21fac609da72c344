/* The colour-management settings record with its defaults. A minimal form: the
 * defaults below are all that its users read so far; the settings dialog and engine
 * will fill the rest of the record. */
#ifndef NORVA_COLOUR_CLRCMSRECORD_H
#define NORVA_COLOUR_CLRCMSRECORD_H

#include <cstdint>
#include <cstring>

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

/* Fills the defaults (BT.709 primaries, gamma 2.2); returns 1. */
inline int ClrDefaultCmsRecord(ClrCmsRecord *record) {
    if (!record) return 0;
    static const int32_t matrix[9] = {0x34bc6a80, 0x1b439580, 0x026e978c, 0x2dd2f1c0, 0x5b851e80,
                                      0x0f3b6460, 0x170a3d80, 0x09374bc0, 0x798fc500};
    std::memset(record, 0, sizeof *record);
    record->signature = 0x5050;
    record->version = 1024;
    record->size = static_cast<int32_t>(sizeof *record);
    record->flags = 4;
    std::memcpy(record->rgbToXyz, matrix, sizeof matrix);
    record->gamma[0] = record->gamma[1] = record->gamma[2] = 144179;
    record->enabled = 1;
    return 1;
}

#endif
