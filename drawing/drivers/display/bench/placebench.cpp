// A 4000 x 4000 image placed on a DIB section tile by tile, against one StretchDIBits of
// the same pixels. Prints both times and their ratio.
#include <chrono>
#include <cstdio>

#include "graphics/bitmap/bmpimage.h"
#include "graphics/gdi/gduinit.h"
#include "drawing/udxentry.h"
#include "drawing/helpers/udximage.h"
#include "graphics/cgi/cgi.h"
#include "drawing/drivers/display/dispimage.h"

int main() {
    const int kSide = 4000;
    BITMAPINFO info = {};
    UdxInitDibHeader(&info.bmiHeader, kSide, kSide, 24);
    void *bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP dib = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!dc || !dib) return 1;
    SelectObject(dc, dib);
    BmpImage *image = BmpCreate(BMP_RGB, kSide, kSide, 0, 0);
    if (!image) return 1;
    for (uint32_t i = 0; i < image->size; ++i) image->pixels[i] = static_cast<uint8_t>(i * 2654435761u >> 24);
    UdxImage *handle = UdxCreateImageFromBitmap(image);
    CGIContext *cgi = CGIAttachDC(dc);
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, cgi, nullptr);
    const WorldRect rect = {0, kSide, kSide, 0};  // one unit a pixel
    auto start = std::chrono::steady_clock::now();
    UdxPlaceImageGdiNoClip(&options, handle, &rect, nullptr, nullptr, 0, nullptr, nullptr);
    const double tiles = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    start = std::chrono::steady_clock::now();
    StretchDIBits(dc, 0, 0, kSide, kSide, 0, 0, kSide, kSide, image->pixels, &info, DIB_RGB_COLORS, SRCCOPY);
    GdiFlush();
    const double once = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    std::printf("tiled placement %.3f s, one StretchDIBits %.3f s, ratio %.1f\n", tiles, once,
                once > 0 ? tiles / once : 0.0);
    CGIDetachDC(cgi);
    UdxReleaseImage(handle);
    BmpDestroy(image);
    DeleteDC(dc);
    DeleteObject(dib);
    return 0;
}
