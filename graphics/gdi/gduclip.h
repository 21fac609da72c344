/* Clip regions from flattened paths: a complex fill is drawn over a rectangle and cut
 * to its path by making the path the context's clip, through a device that clips paths
 * itself or through a GDI region. Declining is not an error: the caller then draws
 * without the clip (by its mask method). */
#ifndef NORVA_GRAPHICS_GDI_GDUCLIP_H
#define NORVA_GRAPHICS_GDI_GDUCLIP_H

#include <windows.h>

#include <cstdint>

struct UdxDeviceOptions;
class UdxDevice;

/* A clip shape: kind 0 none (no restriction), 1 band of x values {lo, hi}, 2 band of y
 * values {lo, hi}, 3 rectangle {top, left, bottom, right} with y growing upwards, 4
 * node-typed path {count, points, nodes, point handle, node handle}. An owned path keeps
 * the memory handles of its arrays; a borrowed one leaves them 0. Kind 4 with count 0 is
 * the empty region. */
enum { GDU_SHAPE_NONE = 0, GDU_SHAPE_XBAND = 1, GDU_SHAPE_YBAND = 2, GDU_SHAPE_RECT = 3, GDU_SHAPE_PATH = 4 };
struct GduShape {
    int32_t kind;
    union {
        int32_t count;
        int32_t a;
    };
    union {
        const POINT *points;
        int32_t b;
    };
    union {
        const uint8_t *nodes;
        int32_t c;
    };
    int32_t d = 0;
    int32_t e = 0;
};
#if defined(_WIN32) && !defined(_WIN64)
static_assert(sizeof(GduShape) == 24, "shape record: six 32-bit fields");
#endif

/* What GduBeginFillClip put in place: kind 1 a device clip, kind 2 a region clip. */
struct GduFillClip {
    uint8_t kind;
    intptr_t value;
};

/* What a fill clip asks of the context's clip device (gc->clipDevice). The drawing
 * interface sits above this library and installs them (UdxInstallGduServices) before
 * it gives a context a clip device; until then a clip device is not asked. */
struct GduClipDeviceServices {
    int (*isFilterClipping)(UdxDevice *device);
    int (*addClippingRegion)(UdxDevice *device, const GduShape *region, int combine, int flag);
    int (*removeLastClippingRegion)(UdxDevice *device);
};
/* Keeps the pointer (null removes them). */
void GduSetClipDeviceServices(const GduClipDeviceServices *services);

/* The clip for a path and its flattening (as GduFlattenPathForDevice gave it), or null
 * when none was put in place. */
GduFillClip *GduBeginFillClip(UdxDeviceOptions *gc, int pathCount, const POINT *pathPoints, const uint8_t *pathNodes,
                              const POINT *flatPoints, uint32_t flatTotal, int polygons, const int32_t *counts);
/* Takes the clip away and frees the token; 1 when a clip was taken away. */
int GduEndFillClip(UdxDeviceOptions *gc, GduFillClip *clip);
/* Nonzero with the region selected and the context's state saved once; 0 (state as it
 * was) when a region is not allowed or cannot be made (no memory for its points). */
intptr_t GduMakeClipRegion(UdxDeviceOptions *gc, const POINT *points, uint32_t total, int polygons,
                           const int32_t *counts);
/* 1 after restoring the state GduMakeClipRegion saved; 0 for a zero value. */
int GduPopClipRegion(UdxDeviceOptions *gc, intptr_t value);

#endif
