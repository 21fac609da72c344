/* Minimal form: converts row by row straight from the image rows with the colour
 * library's converter, without the separate row buffers of the full kernels. */
#include "bmprowcmyk.h"

#include "../bmpimage.h"
#include "../bmpprogress.h"
#include "clrcms.h"

int BmpRowsCmykToRgb(BmpContext *ctx, BmpImage *rgb, const BmpImage *cmyk, int32_t width, int32_t rows)
{
    if (!rgb || !cmyk || rgb->type != BMP_RGB || cmyk->type != BMP_CMYK || width > rgb->width ||
        width > cmyk->width || rows > rgb->height || rows > cmyk->height)
        return 0;
    BmpProgress progress;
    BmpProgressBegin(&progress, ctx, rows);
    for (int32_t y = 0; y < rows; ++y) {
        if (!BmpProgressStep(&progress))
            return 0;
        CmsCmykRowsToRgb(nullptr, BmpPixelAddress(rgb, 0, y), BmpPixelAddress(cmyk, 0, y), width, 1);
    }
    return 1;
}
