// Tiles of bitmap, vector and texture fills rendered in raster drawing contexts and
// repeated over the path, whole or band by band.
#include <cstdlib>
#include <cstring>
#include <new>

#include "graphics/bitmap/bitmap.h"
#include "graphics/records/records.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/drawing.h"
#include "drawing/drivers/raster/udxraster.h"

namespace {

// Reads the tiling values in place: the pointer covers the 16 bytes of the record that start at
// tileWidth, so it stays valid only while the fill record does. The assertion catches a change in
// the descriptor's size, not a reordering of its fields.
const UdxTileDesc *TileOf(const FillRecord *fill) {
    static_assert(sizeof(UdxTileDesc) == 16, "the tiling values of a tiled part");
    return reinterpret_cast<const UdxTileDesc *>(&fill->tiled.tileWidth);
}

WorldRect TileRect(const FillRecord *fill) {
    const int32_t *r = fill->tiled.pictureRect;
    return {r[0], r[1], r[2], r[3]};
}

// Past this many bytes of 24-bit tile the tile is rendered in bands.
constexpr int64_t kWholeTileLimit = 327678;

}  // namespace

UdxFront *UdxCreateTileContext(const FillRecord *fill, UdxDevice *driver, const WorldRect *worldBand,
                               const WorldRect *pixelBand) {
    if (!fill || !driver) return nullptr;
    int32_t w = 0, h = 0;
    if (pixelBand) {
        // Both edges of a pixel band belong to it, hence the added 1: a band from 0 to 99 is 100
        // pixels wide.
        w = std::abs(pixelBand->right - pixelBand->left) + 1;
        h = std::abs(pixelBand->top - pixelBand->bottom) + 1;
    } else {
        UdxTilePixelSize(TileOf(fill), driver, &w, &h);
    }
    const WorldRect rect = worldBand ? *worldBand : TileRect(fill);
    return UdxCreateWorkContext(4, w, h, &rect, driver->GetFountainSteps(), driver);
}

BmpImage *UdxEndTileContext(UdxFront *context) { return UdxEndWorkContext(context); }

// Ending the context hands its bitmap to the caller, so a tile that is given up has to be
// destroyed here.
int UdxDiscardTileContext(UdxFront *context) {
    BmpDestroy(UdxEndTileContext(context));
    return 0;
}

// The caller owns the returned bitmap. The two calls signal success in opposite ways:
// CopyIntoContext with 0, DrawFillTileContent with a nonzero value. A failure of either discards
// the half-made tile and gives null.
BmpImage *UdxRenderFillTile(const FillRecord *fill, UdxDevice *driver, UdxFront *context,
                            const WorldRect *worldBand, const WorldRect *pixelBand) {
    UdxFront *tile = UdxCreateTileContext(fill, driver, worldBand, pixelBand);
    if (!tile) return nullptr;
    if ((!context || context->CopyIntoContext(tile) == 0) && tile->DrawFillTileContent(fill->tiled.tileData) != 0)
        return UdxEndTileContext(tile);
    UdxDiscardTileContext(tile);
    return nullptr;
}

int UdxDrawTiledFill(UdxDevice *driver, UdxFront *context, int count, const POINT *points, const uint8_t *nodes,
                     const FillRecord *fill, const WorldRect *bounds) {
    if (!driver || !fill || !bounds) return 200;
    int single = 0;
    if (fill->type == 11) single = 1;
    else if (fill->type != 9 && fill->type != 10) return 200;
    FillRecord fitted;
    // Fitting works on a copy, so the caller's fill record keeps its own tile values.
    UdxCopyFillRecord(&fitted, fill);
    UdxFitTextureTile(&fitted, bounds);
    int32_t w = 0, h = 0;
    UdxTilePixelSize(TileOf(&fitted), driver, &w, &h);
    // Rows of 24-bit pixels are padded to 4 bytes, and the 64-bit arithmetic keeps large tiles
    // from overflowing. A tile of 330 by 330 takes 992 * 330 = 327360 bytes and is rendered whole;
    // 331 by 331 takes 996 * 331 = 329676 and goes band by band.
    const int64_t bytes = (static_cast<int64_t>(w) * 24 + 31) / 32 * 4 * h;

    if (bytes <= kWholeTileLimit) {
        BmpImage *image = UdxRenderFillTile(&fitted, driver, context, nullptr, nullptr);
        if (!image) return 201;
        UdxImage *handle = UdxCreateImageFromBitmap(image);
        int result = 201;
        if (handle) {
            // The tile's content was drawn with the colour transforms already.
            driver->PushColorTransform(nullptr);
            result = driver->FillPathWithTile(handle, TileOf(&fitted), count, points, nodes, bounds, bounds);
            driver->PopColorTransforms(1);
            UdxReleaseImage(handle);
        }
        BmpDestroy(image);
        return result;
    }

    const WorldRect tileRect = TileRect(&fitted);
    UdxBandIterator *bands = UdxBandIteratorCreate(w, h, 24, &tileRect, &tileRect);
    if (!bands) return 100;
    int result = 0;
    WorldRect worldBand, pixelBand;
    // One band's bitmap exists at a time, which bounds the memory used. A nonzero result left by a
    // band ends the loop.
    while (result == 0 && UdxBandIteratorNext(bands, &worldBand, &pixelBand)) {
        BmpImage *image = UdxRenderFillTile(&fitted, driver, context, &worldBand, &pixelBand);
        UdxImage *handle = image ? UdxCreateImageCopy(image) : nullptr;
        UdxTileIterator *tiles = handle ? UdxTileIteratorCreate(TileOf(&fitted), driver, bounds, single) : nullptr;
        driver->PushColorTransform(nullptr);
        if (!tiles) {
            result = 201;
        } else {
            WorldRect q, part;
            while (UdxTileIteratorNext(tiles, &q)) {
                // The part of this tile copy that the band covers.
                if (!UdxMapRect(&tileRect, &worldBand, &q, &part)) continue;
                result = driver->FillPathWithDib(handle, count, points, nodes, nullptr, nullptr, &part);
            }
        }
        // Balances the push above, which is made even when the band could not be rendered.
        driver->PopColorTransforms(1);
        UdxTileIteratorFree(tiles);
        UdxReleaseImage(handle);
        BmpDestroy(image);
    }
    UdxBandIteratorFree(bands);
    return result;
}
