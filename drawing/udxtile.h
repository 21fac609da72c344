/* Fill tiles: the tile description of patterned and tiled fills, the pixel size a
 * tile is rendered at, and the iterator over the rectangles of the tile copies that
 * cover a bounds rectangle. */
#ifndef NORVA_DRAWING_UDXTILE_H
#define NORVA_DRAWING_UDXTILE_H

#include <cstddef>
#include <cstdint>

#include "base/base.h"

class UdxDevice;
class UdxFront;
struct BmpImage;
struct FillRecord;

enum : uint16_t {
    UDX_TILE_STAGGER_COLUMNS = 0x0001, /* the stagger shifts columns, else rows */
    UDX_TILE_SNAP_8 = 0x0002,          /* tile size snapped to 8 device pixels */
    UDX_TILE_RELATIVE = 0x0004,        /* size in per cent of the object */
};

/* What FillPathWithPattern and FillPathWithTile receive as the tile. */
struct UdxTileDesc {
    int32_t width, height;  /* internal units */
    int16_t xOffset, yOffset; /* per cent of the tile */
    int16_t stagger;        /* per cent */
    uint16_t flags;
};
static_assert(sizeof(UdxTileDesc) == 16, "a tile description is 16 bytes");

struct UdxTileIterator {
    MemHandle self;
    UdxTileDesc tile;
    WorldRect area;
    int32_t column, row;
    int32_t w, h;
    int32_t xa, ya, sa;
    int32_t columns, rows;
};
static_assert(offsetof(UdxTileIterator, area) == 20, "area after the description");
static_assert(sizeof(UdxTileIterator) == 72, "eighteen 32-bit words");

/* Half the device size of the tile, each side within 16..1000. 1. */
int UdxTilePixelSize(const UdxTileDesc *tile, UdxDevice *driver, int32_t *width, int32_t *height);
/* A texture fill's tile becomes the bounds' size plus 10 units; other types stay. 1. */
int UdxFitTextureTile(FillRecord *fill, const WorldRect *bounds);

/* Null when the record cannot be had. With single, one rectangle. */
UdxTileIterator *UdxTileIteratorCreate(const UdxTileDesc *tile, UdxDevice *driver, const WorldRect *bounds,
                                       int single);
/* The next tile rectangle, row by row from the top; 0 when there are no more. */
int UdxTileIteratorNext(UdxTileIterator *iterator, WorldRect *rect);
void UdxTileIteratorFree(UdxTileIterator *iterator);

#endif
