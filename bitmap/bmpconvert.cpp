/* Minimal form: copies rectangles between images of the same pixel layout (same type
 * and depth, byte-aligned pixels) and refuses every conversion that changes it. */
#include "bmpconvert.h"

#include "bmpimage.h"

#include <cstring>

int BmpConvert(BmpContext *, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx, int32_t sy,
               int32_t width, int32_t height)
{
    if (!dst || !src || !dst->pixels || !src->pixels || width < 0 || height < 0)
        return 0;
    if (dst->type != src->type || dst->bitsPerPixel != src->bitsPerPixel || dst->bitsPerPixel % 8 != 0)
        return 0;
    size_t rowBytes = static_cast<size_t>(width) * (dst->bitsPerPixel / 8);
    for (int32_t r = 0; r < height; ++r)
        std::memmove(BmpPixelAddress(dst, dx, dy + r), BmpPixelAddress(src, sx, sy + r), rowBytes);
    return 1;
}
