/* The clipping engine's process-wide coordinate tolerance, which the output drivers
 * widen while they exist, and the drawing interface's wrapper of path combination. */
#ifndef NORVA_UDX_UDXCOORDLIMIT_H
#define NORVA_UDX_UDXCOORDLIMIT_H

#include <windows.h>

#include <cstdint>

/* Mode 0: tolerance 131071 engine units (just under two page units); mode 1: 4095
 * (just under 1/16 unit), the mode at start. */
enum { UDX_COORD_LIMIT_WIDE = 0, UDX_COORD_LIMIT_FINE = 1 };

int UdxGetCoordLimitMode(void);
/* Any mode but 0 and 1 changes nothing. Returns the mode in force before the call, which
 * a setter puts back when it is done. */
int UdxSetCoordLimitMode(int mode);
/* The tolerance of the current mode, in engine units (page units x 65536). */
int32_t UdxCoordTolerance(void);

/* GduCombinePaths; when the result has points, every closing node that is not a figure
 * start loses its editable flag. */
int UdxCombinePaths(POINT *points, uint8_t *nodes, int count, int32_t *groups, int op, POINT *outPoints,
                    uint8_t *outNodes, int *outCount, int *outFlag);

#endif
