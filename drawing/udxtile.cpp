// Tile sizes and the tile iterator.
#include "drawing/udxtile.h"

#include <windows.h>

#include <cstdlib>

#include "graphics/records/records.h"
#include "drawing/udxdevice.h"

namespace {

// Turns a fill tile's size in internal units into a pixel size and into a walk over the rectangles
// that cover some bounds. UdxTileIteratorCreate does the device-dependent work once, fixing step
// size, enlarged area and counts in the record; UdxTileIteratorNext then only does arithmetic on
// it, and UdxTileIteratorFree must end the walk. Vertical coordinates grow upwards here, so a
// rectangle's bottom is its top minus the height.
int32_t Limit(int32_t v) { return v <= 16 ? 16 : (v >= 1000 ? 1000 : v); }

// ceil(|extent| / size), 0 for a size of 0 or less.
int32_t CountOf(int64_t extent, int32_t size) {
    if (size <= 0) return 0;
    extent = extent < 0 ? -extent : extent;
    return static_cast<int32_t>((extent + size - 1) / size);
}

}  // namespace

int UdxTilePixelSize(const UdxTileDesc *tile, UdxDevice *driver, int32_t *width, int32_t *height) {
    POINT p[3] = {{0, 0}, {tile->width, 0}, {0, tile->height}};
    POINT d[3];
    // Differences from the mapped origin drop any device offset: a side 300 pixels long gives 150,
    // one of 20 gives 10, raised to 16.
    driver->ToDeviceUnits(3, p, d);
    *width = Limit(std::abs(d[1].x - d[0].x) / 2);
    *height = Limit(std::abs(d[2].y - d[0].y) / 2);
    return 1;
}

int UdxFitTextureTile(FillRecord *fill, const WorldRect *bounds) {
    if (fill->type == 11) {
        fill->tiled.tileWidth = std::abs(bounds->left - bounds->right) + 10;
        fill->tiled.tileHeight = std::abs(bounds->top - bounds->bottom) + 10;
    }
    return 1;
}

UdxTileIterator *UdxTileIteratorCreate(const UdxTileDesc *tile, UdxDevice *driver, const WorldRect *bounds,
                                       int single) {
    MemHandle h = 0;
    UdxTileIterator *it = nullptr;
    if (!MemAllocLock(&h, &it, sizeof *it)) return nullptr;
    it->self = h;
    it->tile = *tile;
    it->area = *bounds;
    // One before the first, so that the first Next lands on column 0 of row 0.
    it->column = -1;
    it->row = 0;
    POINT p[3] = {{0, 0}, {tile->width, 0}, {0, tile->height}};
    POINT d[3];
    driver->ToDeviceUnits(3, p, d);
    if (tile->flags & UDX_TILE_SNAP_8) {
        // Division truncates: 29 pixels become 24, and fewer than 8 become 0.
        d[1].x = d[0].x + ((d[1].x - d[0].x) / 8) * 8;
        d[2].y = d[0].y + ((d[2].y - d[0].y) / 8) * 8;
    }
    driver->FromDeviceUnits(3, d, p);
    it->w = p[1].x - p[0].x;
    it->h = p[2].y - p[0].y;
    if (tile->xOffset != 0 && tile->xOffset != 100) {
        it->xa = static_cast<int32_t>(it->w * tile->xOffset * 0.01);
        it->area.left -= it->xa;
    }
    if (tile->yOffset != 0 && tile->yOffset != 100) {
        it->ya = static_cast<int32_t>(it->h * tile->yOffset * 0.01);
        it->area.top += it->ya;
    }
    if (tile->stagger != 0 && tile->stagger != 100) {
        if (tile->flags & UDX_TILE_STAGGER_COLUMNS) {
            it->sa = static_cast<int32_t>(it->h * tile->stagger * 0.01);
            it->area.top += it->h;
            if (it->xa) it->area.top += it->sa;
        } else {
            it->sa = static_cast<int32_t>(it->w * tile->stagger * 0.01);
            // One extra tile on the left fills the gap that shifting a row right by less than w
            // would open.
            it->area.left -= it->w;
            if (it->ya) it->area.left -= it->sa;
        }
    }
    if (single) {
        it->columns = it->rows = 1;
    } else {
        // Counted after the area has grown; widening first keeps the subtraction from overflowing.
        it->columns = CountOf(static_cast<int64_t>(it->area.right) - it->area.left, it->w);
        it->rows = CountOf(static_cast<int64_t>(it->area.top) - it->area.bottom, it->h);
    }
    return it;
}

int UdxTileIteratorNext(UdxTileIterator *it, WorldRect *q) {
    if (it->column < it->columns - 1) {
        ++it->column;
    } else {
        it->column = 0;
        ++it->row;
    }
    // Also keeps the remainders below from dividing by zero.
    if (it->row >= it->rows || it->columns == 0 || it->rows == 0 || it->w <= 0 || it->h <= 0) return 0;
    if (it->tile.flags & UDX_TILE_STAGGER_COLUMNS) {
        q->left = it->area.left + it->xa + (it->w + 1) * it->column;
        q->top = it->area.top + it->ya - ((it->sa * it->column) % it->h) - (it->h + 1) * it->row;
    } else {
        q->top = it->area.top + it->ya - (it->h + 1) * it->row;
        // The shift wraps within a tile: with w 200 and sa 60, row 4 moves by 240 % 200 = 40.
        q->left = it->area.left + it->xa + ((it->sa * it->row) % it->w) + (it->w + 1) * it->column;
    }
    // The extra unit matches the w + 1 step, so neighbours share an edge.
    q->right = q->left + it->w + 1;
    q->bottom = q->top - it->h - 1;
    return 1;
}

void UdxTileIteratorFree(UdxTileIterator *it) {
    if (!it) return;
    // The handle lies inside the block it names, so it is copied out before the unlock.
    MemHandle h = it->self;
    MemUnlock(h);
    MemFree(h);
}
