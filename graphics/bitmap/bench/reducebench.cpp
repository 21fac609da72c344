// Colour reduction and display output timings (not a test): a 4000 x 4000 picture reduced
// to the standard 236 colours by error diffusion and by the Bayer matrix, palettes of 256
// colours built from it by the three methods and every pixel mapped to each (undithered),
// and a 2000 x 1250 picture drawn one to one
// through the display output beside a single StretchDIBits of the same pixels (the floor).
// The picture is x, y and (x + y) / 2 scaled to 0-255 plus a small hash, so that the
// runner can make the same one for ImageMagick. Prints name=milliseconds pairs.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpconvert.h"
#include "graphics/bitmap/bmpdisplay.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmppal.h"
#include "graphics/bitmap/bench/benchtime.h"
#include "testsupport/benchorder.h"

namespace {

BmpImage *Picture(int w, int h)
{
    BmpImage *image = BmpCreate(BMP_RGB, w, h, 0, 0);
    for (int y = 0; y < h; ++y) {
        uint8_t *p = BmpPixelAddress(image, 0, y);
        for (int x = 0; x < w; ++x, p += 3) {
            const unsigned noise = (static_cast<unsigned>(x) * 2654435761u ^ static_cast<unsigned>(y) * 40503u) >> 28;
            p[0] = static_cast<uint8_t>((x * 255 / (w - 1) + noise) & 255);
            p[1] = static_cast<uint8_t>((y * 255 / (h - 1) + noise) & 255);
            p[2] = static_cast<uint8_t>(((x + y) * 255 / (w + h - 2) + noise) & 255);
        }
    }
    return image;
}

} // namespace

int main()
{
    const int n = 4000;
    BmpImage *picture = Picture(n, n);
    BmpImage *target = BmpCreate(BMP_REQ_STD236, n, n, 0, 0);
    BmpContext *ctx = BmpCreateContext();
    if (!picture || !target || !ctx)
        return 1;
    double reduce[2];
    for (int k = 0; k < 2; ++k) {
        ctx->ditherMode = k == 0 ? 2 : 3;
        reduce[k] = BenchBest([&] { BmpConvert(ctx, target, 0, 0, picture, 0, 0, n, n); });
    }
    // Each palette is then used as ImageMagick's "+dither -colors 256" uses its own: every
    // pixel mapped to its nearest entry, undithered.
    std::vector<uint8_t> mapped(static_cast<size_t>(n) * n);
    ctx->ditherMode = 1;
    double build[3];
    for (int method = 0; method < 3; ++method)
        build[method] = BenchBest([&] {
            BmpPalette *palette = BmpMakeImagePalette(picture, method, 256);
            BmpImage *indexed = BmpAttachIndexedPixels(palette, n, n, 8, 1, 0, 0, mapped.data());
            BmpConvert(ctx, indexed, 0, 0, picture, 0, 0, n, n);
            BmpDestroy(indexed);
            BmpDestroyPalette(palette);
        });
    std::printf("ed236_ms=%.2f bayer236_ms=%.2f palbox_ms=%.2f paltree_ms=%.2f palpop_ms=%.2f\n", reduce[0],
                reduce[1], build[0], build[1], build[2]);

    const int w = 2000, h = 1250;
    BmpImage *shown = Picture(w, h);
    BmpDisplay *display = BmpCreateDisplay();
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    HDC dc = CreateCompatibleDC(nullptr);
    void *bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!shown || !display || !section)
        return 1;
    SelectObject(dc, section);
    const BmpRect rect = {0, 0, w - 1, h - 1};
    double draw = 0, floor = 0;
    testsupport::BenchSides(
        [&] {
            draw = BenchBest([&] {
                BmpDrawToDC(display, dc, shown, &rect, nullptr);
                GdiFlush();
            });
        },
        [&] {
            floor = BenchBest([&] {
                StretchDIBits(dc, 0, 0, w, h, 0, 0, w, h, shown->pixels, &info, DIB_RGB_COLORS, SRCCOPY);
                GdiFlush();
            });
        });
    std::printf("draw_ms=%.2f stretchdibits_ms=%.2f draw_ratio=%.3f\n", draw, floor, draw / floor);
    DeleteDC(dc);
    DeleteObject(section);
    BmpDestroyDisplay(display);
    BmpDestroy(shown);
    BmpDestroy(target);
    BmpDestroy(picture);
    BmpDestroyContext(ctx);
    return 0;
}
