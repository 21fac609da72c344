/* Print manager values shared with the rendering libraries. */
#ifndef NORVA_PRINTMAN_PRINTMAN_H
#define NORVA_PRINTMAN_PRINTMAN_H

#include "graphics/records/records.h"

#endif
