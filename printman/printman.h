/* Print manager values shared with the rendering libraries. */
#ifndef NORVA_PRINTMAN_PRINTMAN_H
#define NORVA_PRINTMAN_PRINTMAN_H

#include <cstdint>

/* Multiplies a page measure in some print modes; the rendering library's start-up
 * sets it to 4 and the print router puts its job's value back when a document ends. */
extern int32_t PrintPageMultiplier;

#endif
