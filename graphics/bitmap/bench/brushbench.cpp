// Speed of the brush kernels: one colour painted into 2000-pixel rows (200 rows) of
// grey, RGB and CMYK pixels by every kernel column (through 8-bit masks of a ramp where
// the column has masks, at opacity 180 where it is translucent) and every merge mode.
// Then the resampling and stroking work built on them: a 4000 x 4000 RGB picture turned
// by 30 degrees (nearest and bilinear), a 2000 x 2000 picture mapped onto a
// quadrilateral (bilinear), and 200 wide mitered polylines into 2000 x 1250 RGB pixels
// with and without anti-aliasing; `brushbench turn [degrees]` times the turn alone.
// Prints milliseconds (best of three) as <name>_ms=...; graphics/bitmap/bench/run_brushbench.sh
// compares them with pixman, ImageMagick and Cairo doing the same work. Not a test.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "graphics/bitmap/bench/benchtime.h"
#include "graphics/bitmap/bmpaffine.h"
#include "graphics/bitmap/bmpcontext.h"
#include "graphics/bitmap/bmpimage.h"
#include "graphics/bitmap/bmpquad.h"
#include "graphics/bitmap/bmpstroke.h"
#include "graphics/bitmap/kernels/bmpbrushk.h"
#include "base/base.h"

namespace {

const int kWidth = 2000, kRows = 200;

/* The CMYK modes convert through the colour library, which may report a missing
 * colour-management engine: counted, never shown. */
int boxes = 0;

int CountBox(HWND, const char *, const char *, UINT)
{
    ++boxes;
    return IDOK;
}

/* The same picture the script builds: blue x, green y, red (x + y) / 2, all mod 256. */
BmpImage *Picture(int w, int h)
{
    BmpImage *image = BmpCreate(BMP_RGB, w, h, 0, 0);
    if (!image)
        return nullptr;
    for (int y = 0; y < h; ++y) {
        uint8_t *p = BmpPixelAddress(image, 0, y);
        for (int x = 0; x < w; ++x, p += 3)
            p[0] = static_cast<uint8_t>(x), p[1] = static_cast<uint8_t>(y), p[2] = static_cast<uint8_t>((x + y) / 2);
    }
    return image;
}

void Rotation(int degrees)
{
    BmpImage *src = Picture(4000, 4000);
    int32_t w = 0, h = 0;
    BmpMatrix m;
    BmpRotationMatrix(&w, &h, &m, 4000, 4000, degrees, 0);
    BmpImage *dst = src ? BmpCreate(BMP_RGB, w, h, 0, 0) : nullptr;
    BmpContext *ctx = BmpCreateContext();
    if (!dst || !ctx) {
        std::printf("rotate_failed=1\n");
    } else {
        for (int mode : {1, 2}) {
            BmpSetResampleMode(ctx, mode);
            const double ms = BenchBest([&] { BmpTransformImage(ctx, src, dst, nullptr, m.a, m.b, m.tx, m.c, m.d, m.ty); });
            std::printf("rotate%d_%s_ms=%.3f\n", degrees, mode == 2 ? "bilinear" : "nearest", ms);
        }
        std::printf("rotate%d_size=%dx%d\n", degrees, w, h);
    }
    BmpDestroyContext(ctx);
    BmpDestroy(dst);
    BmpDestroy(src);
}

void Quadrilateral()
{
    BmpImage *src = Picture(2000, 2000);
    BmpImage *dst = BmpCreate(BMP_RGB, 2000, 2000, 0, 0);
    BmpContext *ctx = BmpCreateContext();
    if (src && dst && ctx) {
        BmpSetResampleMode(ctx, 2);
        const BmpRect all = {0, 1999, 1999, 0};
        // Corners (left, top), (right, top), (right, bottom), (left, bottom), y upward.
        const BmpPoint corners[4] = {{150, 1900}, {1850, 1700}, {1950, 100}, {50, 300}};
        const double ms = BenchBest([&] { BmpRenderTransformed(ctx, dst, src, &all, corners); });
        std::printf("quad_bilinear_ms=%.3f\n", ms);
    }
    BmpDestroyContext(ctx);
    BmpDestroy(dst);
    BmpDestroy(src);
}

void Strokes()
{
    // Polylines of 6 points from a fixed linear congruential sequence the script repeats.
    std::vector<BmpPoint> points;
    uint32_t state = 12345;
    auto next = [&state](uint32_t range) {
        state = state * 1103515245u + 12345u;
        return static_cast<int32_t>((state >> 8) % range);
    };
    for (int i = 0; i < 200 * 6; ++i) {
        const int32_t x = next(2000), y = next(1250);
        points.push_back({x, y});
    }
    BmpImage *image = BmpCreate(BMP_RGB, 2000, 1250, 0, 0);
    BmpContext *ctx = BmpCreateContext();
    if (image && ctx) {
        ClrColor colour{};
        colour.model = CLR_RGB;
        colour.comp[CLR_RED] = 200, colour.comp[CLR_GREEN] = 60, colour.comp[CLR_BLUE] = 20;
        BmpSetBackColor(nullptr, ctx, &colour);
        for (int aa : {0, 1}) {
            ctx->antiAlias = aa;
            BmpFillBytes(image, 255);
            const double ms = BenchBest([&] {
                for (int i = 0; i < 200; ++i)
                    BmpStrokePolyline(ctx, image, &points[static_cast<size_t>(i) * 6], 6, 12, BMP_JOIN_MITER);
            });
            std::printf("stroke_%s_ms=%.3f\n", aa ? "aa" : "plain", ms);
        }
    }
    BmpDestroyContext(ctx);
    BmpDestroy(image);
}

} // namespace

int main(int argc, char **argv)
{
    UiSetMessageBoxHook(CountBox);
    if (argc > 1 && std::strcmp(argv[1], "turn") == 0) {
        // The turn alone, for rounds beside its anchor; by 30 degrees or as many as asked.
        Rotation(argc > 2 ? std::atoi(argv[2]) : 30);
        return 0;
    }
    struct Kind {
        const char *name;
        int bytes, row;
    } const kinds[] = {{"grey", 1, 1}, {"rgb", 3, 2}, {"cmyk", 4, 3}};
    std::vector<uint8_t> mask(kWidth), mask2(kWidth);
    for (int x = 0; x < kWidth; ++x)
        mask[x] = static_cast<uint8_t>(x * 7), mask2[x] = static_cast<uint8_t>(255 - x * 3);
    ClrColor colour{};
    colour.comp[0] = 40, colour.comp[1] = 120, colour.comp[2] = 200, colour.comp[3] = 30;
    for (const Kind &k : kinds) {
        std::vector<uint8_t> pixels(static_cast<size_t>(kWidth) * k.bytes * kRows);
        for (size_t i = 0; i < pixels.size(); ++i)
            pixels[i] = static_cast<uint8_t>((i * 2654435761u) >> 13);
        for (int mode = 0; mode <= 21; ++mode)
            for (int column = 0; column < 6; ++column) {
                BmpBrushKernel kernel = BmpBrushKernelTable[k.row][column];
                const int opacity = column == 2 || column == 3 || column == 5 ? 180 : 255;
                double ms = BenchBest([&] {
                    for (int y = 0; y < kRows; ++y)
                        kernel(pixels.data() + static_cast<size_t>(y) * kWidth * k.bytes, 0, &colour, mask.data(),
                               mask2.data(), opacity, kWidth, mode);
                });
                std::printf("brush_%s_m%d_c%d_ms=%.3f\n", k.name, mode, column, ms);
            }
    }
    Rotation(30);
    Quadrilateral();
    Strokes();
    std::printf("message_boxes=%d\n", boxes);
    return 0;
}
