// Printing settings: none is stored yet, so each reads as 0.
#include "printsettings.h"

int32_t PrintGetSettingInt(int32_t) { return 0; }
