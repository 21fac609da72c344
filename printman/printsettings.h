/* Printing settings read by the drivers. Least form until the print job record is in
 * place: every setting answers 0. */
#ifndef NORVA_PRINTMAN_PRINTSETTINGS_H
#define NORVA_PRINTMAN_PRINTSETTINGS_H

#include <cstdint>

enum { PRINT_SETTING_LARGE_BITMAPS = 12516 };

int32_t PrintGetSettingInt(int32_t setting);

#endif
