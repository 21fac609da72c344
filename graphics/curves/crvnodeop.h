/* The curve editor's one-value node operation. */
#ifndef NORVA_GRAPHICS_CURVES_CRVNODEOP_H
#define NORVA_GRAPHICS_CURVES_CRVNODEOP_H

#include <windows.h>

#include <cstdint>

/* Reduces the selected nodes of the path: nodes the curve can do without at a fit
 * error of at most `value` world units are removed and their runs refitted
 * (CrvReduceSelectedNodes). The arrays hold `capacity` entries; reducing never adds
 * nodes. Returns the new count, or -1 for bad arguments or a failed reduction. */
int CrvNodeOperation(int capacity, POINT *points, uint8_t *nodes, int count, int value);

#endif
