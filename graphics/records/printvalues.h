/* Print values shared by the rendering library and the print run. */
#ifndef NORVA_RECORDS_PRINTVALUES_H
#define NORVA_RECORDS_PRINTVALUES_H

#include <cstdint>

/* Multiplies a page measure in some print modes; the rendering library's start-up
 * sets it to 4 and the print router puts its job's value back when a document ends. */
inline int32_t PrintPageMultiplier = 0;

#endif
