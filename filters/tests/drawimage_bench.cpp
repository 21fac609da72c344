// Speed of DrawImageRect onto an 8-bit surface: a 2000 x 2000 RGB image, ordered and
// error-diffused to the 236-colour palette. Prints "ordered=MS diffused=MS" (best of
// three) and writes the image (image.ppm) and the palette (palette.ppm, one pixel a
// colour) for run_drawimage_bench.sh, which times ImageMagick on the same input. Not a
// test: nothing is checked here.
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "filters/drawimage.h"
#include "testsupport/benchorder.h"

namespace {

constexpr int kSize = 2000;

double Milliseconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return 1000.0 * static_cast<double>(to.QuadPart - from.QuadPart) / static_cast<double>(f.QuadPart);
}

/* Smooth colour ramps with some fine detail: the kind of picture dithering is for. */
void FillPicture(BmpImage *image) {
    for (int32_t y = 0; y < image->height; ++y) {
        uint8_t *row = image->pixels + static_cast<intptr_t>(y) * image->stride;
        for (int32_t x = 0; x < image->width; ++x) {
            row[3 * x] = static_cast<uint8_t>(x * 255 / (kSize - 1));
            row[3 * x + 1] = static_cast<uint8_t>(y * 255 / (kSize - 1));
            row[3 * x + 2] = static_cast<uint8_t>(((x ^ y) & 63) * 4);
        }
    }
}

void WritePpm(const char *path, int w, int h, const std::vector<uint8_t> &rgb) {
    if (FILE *f = std::fopen(path, "wb")) {
        std::fprintf(f, "P6\n%d %d\n255\n", w, h);
        std::fwrite(rgb.data(), 1, rgb.size(), f);
        std::fclose(f);
    }
}

double Run(int mode, BmpImage *image, HDC dc) {
    BmpDisplay d{};
    d.depth = d.bitsPixel = 8;
    d.planes = 1;
    d.standardPalette = BmpCreatePalette(BMP_PAL_STD236, 236);
    d.dither = BmpCreateDither(mode, d.standardPalette, BMP_DITHER_PALETTE);
    BmpContext *ctx = BmpCreateContext();
    BmpSetScale(ctx, 1, -1, 1, 1);
    BmpPoint source{0, 0}, origin{0, kSize - 1};
    BmpSetSourceOrigin(nullptr, ctx, &source);
    BmpSetImageOrigin(nullptr, ctx, &origin);
    double best = 1e30;
    for (int round = 0; round < 3; ++round) {
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        DrawImageRect(&d, ctx, dc, 0, 0, kSize, kSize, image);
        GdiFlush();
        QueryPerformanceCounter(&b);
        const double ms = Milliseconds(a, b);
        if (ms < best) best = ms;
    }
    BmpDestroyContext(ctx);
    BmpDestroyDither(d.dither);
    BmpDestroyPalette(d.standardPalette);
    return best;
}

}  // namespace

int main() {
    BmpImage *image = BmpCreate(BMP_RGB, kSize, kSize, 0, 0);
    if (image == nullptr) return 1;
    FillPicture(image);

    // The picture top row first, as RGB, and the palette the same way.
    std::vector<uint8_t> rgb(static_cast<size_t>(kSize) * kSize * 3);
    for (int32_t y = 0; y < kSize; ++y) {
        const uint8_t *row = image->pixels + static_cast<intptr_t>(kSize - 1 - y) * image->stride;
        for (int32_t x = 0; x < kSize; ++x)
            for (int c = 0; c < 3; ++c) rgb[3 * (static_cast<size_t>(y) * kSize + x) + c] = row[3 * x + 2 - c];
    }
    WritePpm("image.ppm", kSize, kSize, rgb);
    uint8_t triples[236 * 3];
    BmpFillPalette236(triples);
    std::vector<uint8_t> palette(236 * 3);
    for (int i = 0; i < 236; ++i)
        for (int c = 0; c < 3; ++c) palette[3 * i + c] = triples[3 * i + 2 - c];
    WritePpm("palette.ppm", 236, 1, palette);
    if (testsupport::BenchInputsOnly()) return 0;

    struct {
        BITMAPINFOHEADER h;
        RGBQUAD c[256];
    } info = {};
    info.h.biSize = sizeof info.h;
    info.h.biWidth = kSize;
    info.h.biHeight = -kSize;
    info.h.biPlanes = 1;
    info.h.biBitCount = 8;
    info.h.biClrUsed = 256;
    for (int i = 0; i < 236; ++i) info.c[i] = {triples[3 * i], triples[3 * i + 1], triples[3 * i + 2], 0};
    HDC dc = CreateCompatibleDC(nullptr);
    void *bits = nullptr;
    HBITMAP surface = CreateDIBSection(dc, reinterpret_cast<BITMAPINFO *>(&info), DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(dc, surface);
    const double ordered = Run(3, image, dc), diffused = Run(2, image, dc);
    std::printf("ordered=%.1f diffused=%.1f\n", ordered, diffused);
    SelectObject(dc, old);
    DeleteObject(surface);
    DeleteDC(dc);
    BmpDestroy(image);
    return 0;
}
