/*
 * Holds the shared page multiplier, which is 0 until other code sets it.
 */
#include "printman.h"

int32_t PrintPageMultiplier = 0;
