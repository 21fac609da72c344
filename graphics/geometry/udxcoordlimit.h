/* The clipping engine's process-wide coordinate tolerance, which the output drivers
 * widen while they exist, and the drawing interface's wrapper of path combination. */
#ifndef NORVA_GRAPHICS_GEOMETRY_UDXCOORDLIMIT_H
#define NORVA_GRAPHICS_GEOMETRY_UDXCOORDLIMIT_H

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
int UdxPathClipCleanNodes(const POINT *points, const uint8_t *nodes, int count, int32_t *groups, int op,
                          POINT *outPoints, uint8_t *outNodes, int *outCount, int *outFlag);
/* The figures of one path combined in order, each figure a group of GduCombinePaths,
 * with the operation whose modes are given (mode of the path so far, mode of the next
 * figure; 1 keeps the pieces inside the other, 0 those outside): 0 0 union, 1 1
 * intersection, 0 1 the first minus the next, 1 0 the next minus the first. One figure
 * loses its self-crossings. The out arrays need GDU_ENGINE_ROOM entries. Returns the
 * out count; 0 with *outFlag 0 for any other pair of modes. */
int UdxPathBooleanSimple(const POINT *points, const uint8_t *nodes, int count, POINT *outPoints, uint8_t *outNodes,
                         int *outCount, int modeA, int modeB, int *outFlag);

#endif
