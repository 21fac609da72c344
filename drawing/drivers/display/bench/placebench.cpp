// A 4000 x 4000 image placed on a DIB section tile by tile, against one StretchDIBits of
// the same pixels onto the same surface; then the same image turned by 30 degrees onto the
// cleared surface (scripts/anchors/cairo_turn.c paints it with Cairo), with the count of
// pixels it drew. Rounds alternate between the two sides and
// the best of each is printed with their ratio. Unattended: a box that colour management
// would show in a prefix without colour configuration is printed instead.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/base.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/geometry/geometry.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/cgi/cgi.h"
#include "drawing/drivers/display/dispimage.h"
#include "testsupport/benchorder.h"

namespace {

int PrintBox(HWND, const char *text, const char *, UINT) {
    std::fprintf(stderr, "box: %s\n", text ? text : "");
    return IDOK;
}

template <typename F>
double Seconds(F f) {
    const auto start = std::chrono::steady_clock::now();
    f();
    GdiFlush();
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char **argv) {
    UiSetMessageBoxHook(PrintBox);
    const int rounds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 3;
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
    AffineMatrix turn;
    MtxIdentity(&turn);
    MtxRotate(&turn, 30000000);
    MtxTranslate(&turn, 1000, -1000);
    double tiles = 1e300, once = 1e300, rotated = 1e300;
    for (int r = 0; r < rounds; ++r) {
        testsupport::BenchSides(
            [&] {
                tiles = std::min(tiles, Seconds([&] {
                                     UdxPlaceImageGdiNoClip(&options, handle, &rect, nullptr, nullptr, 0,
                                                            nullptr, nullptr);
                                 }));
            },
            [&] {
                once = std::min(once, Seconds([&] {
                                    StretchDIBits(dc, 0, 0, kSide, kSide, 0, 0, kSide, kSide, image->pixels,
                                                  &info, DIB_RGB_COLORS, SRCCOPY);
                                }));
            });
        std::memset(bits, 0, static_cast<size_t>(image->stride) * kSide);
        rotated = std::min(rotated, Seconds([&] {
            UdxPlaceImageGdiNoClip(&options, handle, &rect, &turn, nullptr, 0, nullptr, nullptr);
        }));
    }
    // The pixels the turn drew (the surface was cleared before it), to set beside the anchor's.
    long drawn = 0;
    for (int y = 0; y < kSide; ++y) {
        const uint8_t *p = static_cast<const uint8_t *>(bits) + static_cast<size_t>(image->stride) * y;
        for (int x = 0; x < kSide; ++x, p += 3) drawn += (p[0] | p[1] | p[2]) != 0;
    }
    std::printf("tiled placement %.3f s, one StretchDIBits %.3f s, ratio %.2f; turned 30 degrees %.3f s, %ld pixels\n",
                tiles, once, once > 0 ? tiles / once : 0.0, rotated, drawn);
    CGIDetachDC(cgi);
    UdxReleaseImage(handle);
    BmpDestroy(image);
    DeleteDC(dc);
    DeleteObject(dib);
    return 0;
}
