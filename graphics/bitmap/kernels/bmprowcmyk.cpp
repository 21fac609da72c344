/*
 * Converts a rectangle of pixels from CMYK to RGB or grey, or from grey or RGB to CMYK, one row at
 * a time. The four public functions differ only in the Direction they pass to RunRows, which
 * checks the image types, allocates the two row buffers and runs the loop. Grey takes the RGB
 * route both ways: as a weighted sum after the conversion, or spread over three equal channels
 * before it.
 */
#include "graphics/bitmap/kernels/bmprowcmyk.h"

#include "graphics/bitmap/bmpalloc.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpprogress.h"
#include "graphics/colour/colour.h"

#include <cstring>

namespace {

// The values index kTypes in RunRows, so both must keep the same order.
enum Direction { FROM_CMYK_TO_RGB, FROM_CMYK_TO_GREY, FROM_GREY, FROM_RGB };

/* Each row goes through a CMYK buffer of 4 w bytes and an RGB buffer of 3 w bytes (to a
 * multiple of 4), so the converter never sees the image rows themselves. */
int RunRows(Direction direction, BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx,
            int32_t sy, int32_t width, int32_t height)
{
    static const uint32_t kTypes[4][2] = {
        {BMP_CMYK, BMP_RGB}, {BMP_CMYK, BMP_GREY}, {BMP_GREY, BMP_CMYK}, {BMP_RGB, BMP_CMYK}};
    // The width limit keeps the buffer sizes within 32 bits: 4 x 0x0FFFFFFF + 4 is 0x40000000. A
    // zero height passes and touches no pixel.
    if (!dst || !src || src->type != kTypes[direction][0] || dst->type != kTypes[direction][1] || width < 0 ||
        height < 0 || width > 0x0FFFFFFF)
        return 0;
    const uint32_t w = static_cast<uint32_t>(width);
    auto *cmyk = static_cast<uint8_t *>(BmpAlloc(4 * w + 4));
    // w = 5 needs 15 bytes, rounded to 16 and requested as 20; the extra 4 keep the request above
    // zero when w is 0.
    auto *rgb = static_cast<uint8_t *>(BmpAlloc((3 * w + 3) / 4 * 4 + 4));
    int result = cmyk && rgb;
    if (result) {
        BmpProgress progress;
        BmpProgressBegin(&progress, ctx, height);
        for (int32_t y = 0; y < height; ++y) {
            // Asked before the row is written, so a stop falls between rows; the break still
            // reaches both frees.
            if (!BmpProgressStep(&progress)) {
                result = 0;
                break;
            }
            const uint8_t *s = BmpPixelAddress(src, sx, sy + y);
            uint8_t *d = BmpPixelAddress(dst, dx, dy + y);
            if (direction == FROM_CMYK_TO_RGB || direction == FROM_CMYK_TO_GREY) {
                std::memcpy(cmyk, s, 4 * w);
                CmsCmykRowsToRgb(nullptr, rgb, cmyk, width, 1);
                if (direction == FROM_CMYK_TO_RGB) {
                    std::memcpy(d, rgb, 3 * w);
                } else {
                    // The buffer holds blue, green, red. The weights add up to 10, so the result
                    // cannot pass 255: blue 10, green 20, red 30 give (120 + 90 + 10) / 10 = 22.
                    for (uint32_t i = 0; i < w; ++i)
                        d[i] = static_cast<uint8_t>((6 * rgb[3 * i + 1] + 3 * rgb[3 * i + 2] + rgb[3 * i]) / 10);
                }
            } else {
                if (direction == FROM_GREY) {
                    for (uint32_t i = 0; i < w; ++i)
                        rgb[3 * i] = rgb[3 * i + 1] = rgb[3 * i + 2] = s[i];
                } else {
                    std::memcpy(rgb, s, 3 * w);
                }
                CmsRgbRowsToCmyk(nullptr, cmyk, rgb, width, 1);
                std::memcpy(d, cmyk, 4 * w);
            }
        }
    }
    BmpFree(cmyk);
    BmpFree(rgb);
    return result;
}

} // namespace

int BmpRowsCmykToRgb(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx, int32_t sy,
                     int32_t width, int32_t height)
{
    return RunRows(FROM_CMYK_TO_RGB, ctx, dst, dx, dy, src, sx, sy, width, height);
}

int BmpRowsCmykToGrey(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx,
                      int32_t sy, int32_t width, int32_t height)
{
    return RunRows(FROM_CMYK_TO_GREY, ctx, dst, dx, dy, src, sx, sy, width, height);
}

int BmpRowsGreyToCmyk(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx,
                      int32_t sy, int32_t width, int32_t height)
{
    return RunRows(FROM_GREY, ctx, dst, dx, dy, src, sx, sy, width, height);
}

int BmpRowsRgbToCmyk(BmpContext *ctx, BmpImage *dst, int32_t dx, int32_t dy, BmpImage *src, int32_t sx, int32_t sy,
                     int32_t width, int32_t height)
{
    return RunRows(FROM_RGB, ctx, dst, dx, dy, src, sx, sy, width, height);
}
