/* Tiled fills on a GDI drawing context: two-colour bitmap patterns with ternary raster
 * operations, and full-colour, vector and texture tiles drawn by the context's tile
 * callback, straight onto the context or through device bitmap strips that are kept
 * between the two exclusive-or passes so that both passes are identical. */
#ifndef NORVA_GRAPHICS_GDI_GDUTILE_H
#define NORVA_GRAPHICS_GDI_GDUTILE_H

#include <windows.h>

#include <cstdint>

#include "base/base.h"

struct UdxDeviceOptions;
struct FillRecord;
struct WorldRect;


int GduDrawTwoColorPattern(UdxDeviceOptions *gc, const POINT *points, uint32_t total, const WorldRect *reference,
                           const WorldRect *pathBounds, const FillRecord *fill, int clipped, const int32_t *counts,
                           int polygons);
int GduDrawTiledFill(UdxDeviceOptions *gc, const WorldRect *reference, const WorldRect *pathBounds,
                     const FillRecord *fill, int clipped, const int32_t *counts, int polygons);

/* The strip cache between the two exclusive-or passes. */
void GduTileCacheClear(void);
void GduTileCacheFree(void);

/* Gives the library fresh point and count buffers, keeping the old ones in the
 * returned block; 0 when memory failed (nothing changed). */
MemHandle GduPushScratchBuffers(void);
int GduPopScratchBuffers(MemHandle saved);

#endif
