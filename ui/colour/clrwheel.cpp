// The colour wheel swatch.
#include "ui/colour/clrwheel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"

namespace {

// Paints a colour wheel by tracing a circle and drawing a line from the centre to each rim point,
// grey in the middle and fully saturated at the rim. ClrDrawColorWheel finds the rim points, Spoke
// blends the colour along each line, and PutPixel stores it as blue, green, red and drops pixels
// outside the image. The finished image goes through a memory DC to the target in one copy.
void PutPixel(BmpImage *rgb, BmpImage *coverage, int x, int y, int red, int green, int blue) {
    if (x < 0 || y < 0 || x >= rgb->width || y >= rgb->height) return;
    uint8_t *p = BmpPixelAddress(rgb, x, y);
    p[0] = static_cast<uint8_t>(blue);
    p[1] = static_cast<uint8_t>(green);
    p[2] = static_cast<uint8_t>(red);
    *BmpPixelAddress(coverage, x, y) = 255;
}

// A spoke from the centre (mid grey) to a rim point (full saturation at its angle).
void Spoke(BmpImage *rgb, BmpImage *coverage, int cx, int cy, int dx, int dy) {
    // dy grows downward here, so hue runs clockwise on screen, unlike in the HSB and HLS views.
    double angle = std::atan2(static_cast<double>(dy), static_cast<double>(dx)) * 180.0 / 3.14159265358979323846;
    if (angle < 0) angle += 360.0;
    int16_t rimR, rimG, rimB, midR, midG, midB;
    ClrHlsToRgbValues(&rimR, &rimG, &rimB, static_cast<int>(angle), 127, 255);
    ClrHlsToRgbValues(&midR, &midG, &midB, 0, 127, 0);
    const int steps = std::max(std::abs(dx), std::abs(dy));
    // Bresenham along the major axis, the colour moving with the step.
    const int sx = dx < 0 ? -1 : 1, sy = dy < 0 ? -1 : 1;
    const int ax = std::abs(dx), ay = std::abs(dy);
    int x = 0, y = 0, error = (ax > ay ? ax : -ay) / 2;
    for (int i = 0; i <= steps; ++i) {
        // A one-pixel-wide or one-pixel-high wheel has a spoke of no length; the divisor 1 then
        // leaves a single grey pixel.
        const int t = steps > 0 ? i : 0, d = steps > 0 ? steps : 1;
        PutPixel(rgb, coverage, cx + x, cy + y, midR + (rimR - midR) * t / d, midG + (rimG - midG) * t / d,
                 midB + (rimB - midB) * t / d);
        // Both tests need the error from before this step. For dx = 3, dy = 1 the pixels are
        // (0,0), (1,0), (2,1) and (3,1).
        const int e = error;
        if (e > -ax) {
            error -= ay;
            x += sx;
        }
        if (e < ay) {
            error += ax;
            y += sy;
        }
    }
}

}  // namespace

void ClrDrawColorWheel(PalContext *context, HDC dc, const RECT *rect) {
    if (dc == nullptr || rect == nullptr) return;
    const int width = rect->right - rect->left, height = rect->bottom - rect->top;
    if (width <= 0 || height <= 0) return;
    // Saved before PalSelect so that RestoreDC at the end puts the DC's earlier state back.
    const int saved = SaveDC(dc);
    PalSelect(context, dc);
    BmpImage *rgb = BmpCreate(BMP_RGB, width, height, 0, 0);
    BmpImage *coverage = BmpCreate(BMP_GREY, width, height, 0, 0);
    BmpDisplay *display = context != nullptr ? context->display : nullptr;
    // own stays null when the context supplies a display, so the cleanup does not destroy a
    // borrowed one.
    BmpDisplay *own = display == nullptr ? BmpCreateDisplay() : nullptr;
    if (own != nullptr) display = own;
    if (rgb != nullptr && coverage != nullptr && display != nullptr) {
        // Pixels that no spoke reaches, such as the corners, keep the button face colour.
        const DWORD face = GetSysColor(COLOR_BTNFACE);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < width; ++x) {
                uint8_t *p = BmpPixelAddress(rgb, x, y);
                p[0] = GetBValue(face);
                p[1] = GetGValue(face);
                p[2] = GetRValue(face);
            }
        }
        BmpFillBytes(coverage, 0);
        const int r = std::min(width, height) / 2, cx = width / 2, cy = height / 2;
        // Midpoint circle, the eight octants of each step.
        int x = r, y = 0, decision = 1 - r;
        // One octant is enough, as the points are mirrored: r = 5 yields (5,0), (5,1), (5,2) and
        // (4,3) before y passes x.
        while (x >= y) {
            const int points[8][2] = {{x, y}, {y, x}, {-y, x}, {-x, y}, {-x, -y}, {-y, -x}, {y, -x}, {x, -y}};
            for (const auto &p : points) Spoke(rgb, coverage, cx, cy, p[0], p[1]);
            ++y;
            if (decision < 0) {
                decision += 2 * y + 1;
            } else {
                --x;
                decision += 2 * (y - x) + 1;
            }
        }
        HDC memory = CreateCompatibleDC(dc);
        // Made from dc because a new memory DC holds a monochrome bitmap, and a bitmap compatible
        // with that would lose the colours.
        HBITMAP bitmap = CreateCompatibleBitmap(dc, width, height);
        if (memory != nullptr && bitmap != nullptr) {
            HGDIOBJ old = SelectObject(memory, bitmap);
            const BmpRect target = {0, 0, width - 1, height - 1};
            BmpDrawToDC(display, memory, rgb, &target, nullptr);
            BitBlt(dc, rect->left, rect->top, width, height, memory, 0, 0, SRCCOPY);
            // The bitmap has to leave the memory DC before DeleteObject can free it.
            SelectObject(memory, old);
        }
        if (bitmap != nullptr) DeleteObject(bitmap);
        if (memory != nullptr) DeleteDC(memory);
    }
    BmpDestroyDisplay(own);
    BmpDestroy(coverage);
    BmpDestroy(rgb);
    RestoreDC(dc, saved);
}
