/* Minimal form: nothing in the engine sets a clip record yet, so only the empty record
 * is released; any other is reported as not released (0). Fills are not rendered yet
 * (0). The colour conversion is complete. */
#include "bmpareafill.h"

#include "bmpimage.h"

int BmpDestroyContextClip(void *record)
{
    return record ? 0 : 1;
}

void BmpColorToPixel(ClrColor *out, const BmpImage *image, const ClrColor *colour)
{
    if (!out || !image || !colour)
        return;
    int model = 0;
    switch (image->type) {
    case BMP_RGB:
    case BMP_INDEXED: model = CLR_RGB; break;
    case BMP_CMYK: model = CLR_CMYK255; break;
    case 4: model = CLR_HSB; break;
    case BMP_GREY: model = CLR_GREY; break;
    case BMP_MONO: model = CLR_BLACKWHITE; break;
    default: return;
    }
    if (colour->model == model)
        *out = *colour;
    else
        ClrConvert(out, model, colour);
}

int BmpRenderFill(BmpContext *, BmpImage *)
{
    return 0;
}
