/* Palettes for whole images: built from RGB pixels (CMYK through a temporary RGB copy),
 * the grey ramp for grey and one-bit images, a copy for indexed ones. */
#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/kernels/bmprowcmyk.h"

namespace {

int SeekRow(BmpPixelSource *source, int x, int y)
{
    if (!source->image || source->image->type != BMP_RGB)
        return 0;
    // The move is relative to current, which starts at image->pixels, so a second seek adds to the
    // first. Widening y keeps the product with stride from overflowing 32 bits.
    source->current += static_cast<intptr_t>(y) * source->stride + 3 * x;
    return 1;
}

// Hands out the row and steps one stride on; no row count is kept, so the kernel must stop after
// height rows.
uint8_t *NextRow(BmpPixelSource *source)
{
    uint8_t *row = source->current;
    source->current += source->stride;
    return row;
}

int Finish(BmpPixelSource *)
{
    return 1;
}

} // namespace

BmpPalette *BmpMakeImagePalette(BmpImage *image, int method, int count)
{
    if (!image || !image->pixels)
        return nullptr;
    switch (image->type) {
    case BMP_GREY:
    case BMP_MONO:
        return BmpCreatePalette(BMP_PAL_GREY_RAMP, 0);
    case BMP_INDEXED:
        return BmpCopyPalette(image->palette);
    case BMP_RGB: {
        BmpPixelSource source{image->width, image->height, image->stride, SeekRow, NextRow, Finish, image,
                              image->pixels};
        return BmpBuildPalette(&source, method, count);
    }
    case BMP_CMYK: {
        // The copy is BMP_RGB, so the recursive call below takes the RGB case and goes no deeper.
        // Copy and context are released whether or not the conversion worked; the palette outlives
        // them because it holds its own entries.
        BmpImage *rgb = BmpCreate(BMP_RGB, image->width, image->height, image->xResolution, image->yResolution);
        BmpContext *ctx = BmpCreateContext();
        BmpPalette *palette = nullptr;
        if (rgb && ctx && BmpRowsCmykToRgb(ctx, rgb, 0, 0, image, 0, 0, image->width, image->height))
            palette = BmpMakeImagePalette(rgb, method, count);
        BmpDestroyContext(ctx);
        BmpDestroy(rgb);
        return palette;
    }
    default:
        return nullptr;
    }
}
