/* Drawing a node-typed path with its fill and outline on a GDI drawing context: uniform
 * fills as polygons with a brush, complex fills (fountains, two-colour patterns, tiled
 * bitmaps, vectors and textures) laid over a reference rectangle and cut to the path by
 * a clip region or, where none can be made, by two exclusive-or passes around a black
 * mask of the path. Metafiles get plain polygons only. */
#ifndef NORVA_GRAPHICS_GDI_GDUPATH_H
#define NORVA_GRAPHICS_GDI_GDUPATH_H

#include <windows.h>

#include <cstdint>

struct UdxDeviceOptions;
struct FillRecord;
struct OutlineRecord;
struct WorldRect;

/* Fill types drawn by laying the fill over an area: 2 and 7 to 11. */
int GduIsComplexFill(const FillRecord *fill);

/* Fill, then outline (or the outline first with its behind-the-fill bit). reserved is
 * ignored. A given drawn-bounds record is emptied, grows by what is drawn, and comes back
 * at least one unit wide and high. 1 drawn or nothing to draw, 0 on failure. A uniform
 * fill on a display leaves the context's DC brush (and the DC pen or the null pen)
 * selected for the next one; the context holds stock objects only afterwards. */
int GduDrawPath(UdxDeviceOptions *gc, int count, const POINT *points, const uint8_t *nodes, const FillRecord *fill,
                const OutlineRecord *outline, int32_t reserved, const WorldRect *reference, WorldRect *drawnBounds);
/* Fills the path's closed figures. 1 drawn or nothing to draw; 0 when flattening, a
 * brush, an exclusive-or pass or a group failed (the clip is released in every case). */
int GduDrawFilledPath(UdxDeviceOptions *gc, int count, const POINT *points, const uint8_t *nodes,
                      const FillRecord *fill, const WorldRect *reference);
/* Lays a complex fill over the reference rectangle, limited to the path's bounds.
 * clipped 1: straight onto the context (a clip is in place); 0: one exclusive-or pass,
 * firstPass telling which. The fill record is never written. 1 drawn, 0 failed. */
int GduRenderComplexFill(UdxDeviceOptions *gc, const POINT *points, uint32_t total, const WorldRect *pathBounds,
                         const WorldRect *reference, const FillRecord *fill, int clipped, const int32_t *counts,
                         int polygons, int firstPass);
/* One exclusive-or pass over a rectangle (a driver masks a group of paths between the
 * two). 0 for fill types that are not complex. */
int GduFillRectComplex(UdxDeviceOptions *gc, const WorldRect *rect, const FillRecord *fill, int firstPass);

/* Fills one polygon group of flattened points by fill type. 1, or 0 when the brush or
 * the drawing failed. */
int GduFillPolygonGroup(UdxDeviceOptions *gc, const POINT *points, uint32_t total, const FillRecord *fill,
                        const int32_t *counts, int polygons, int clipped, const WorldRect *pathBounds,
                        const WorldRect *reference);
/* The metafile rendering: solid colours only. */
int GduFillPathSimplified(UdxDeviceOptions *gc, int count, const POINT *points, const uint8_t *nodes,
                          const FillRecord *fill, const WorldRect *reference);
/* Fills the path in one colour; also the band callback of the metafile fountains
 * (data is the UdxDeviceOptions). 1 when flattened and drawn. */
int GduFillPathWithColorRef(const POINT *points, const uint8_t *nodes, int count, uint32_t color, void *data);

#endif
