/* Print manager values shared with the rendering libraries. */
#ifndef NORVA_UI_PRINT_PRINTMAN_H
#define NORVA_UI_PRINT_PRINTMAN_H

#include "graphics/records/records.h"

#endif
