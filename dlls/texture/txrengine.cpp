/* A small procedural texture engine: it paints noise, gradients and bricks into the
 * packed 24-bit DIB it is handed, chosen by the request's procedure number. It links
 * nothing of the program; the styles file beside it (tessivan.txr) names its procedures
 * and the values each of them takes.
 *
 * Procedures (colours are red, green, blue in per cent):
 *   1 noise:    seed, scale (1-100), colour A, colour B   -- smooth value noise
 *   2 gradient: angle (degrees), colour A, colour B
 *   3 bricks:   brick width, brick height, mortar width (pixels), brick colour, mortar colour
 *   4 grain:    seed, amount (0-100)                      -- adds speckle to what is there */
#include <windows.h>

#include <cmath>
#include <cstdint>

namespace {

struct Request {
    int32_t procedure;
    int32_t values[48];
};

struct Rgb {
    double r, g, b;
};

Rgb Colour(const int32_t *v) {
    auto c = [](int32_t p) { return (p < 0 ? 0 : p > 100 ? 100 : p) * 2.55; };
    return {c(v[0]), c(v[1]), c(v[2])};
}

uint32_t Hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}

double Lattice(int x, int y, uint32_t seed) {
    return (Hash(static_cast<uint32_t>(x), static_cast<uint32_t>(y), seed) & 0xffff) / 65535.0;
}

double Smooth(double t) { return t * t * (3 - 2 * t); }

/* Value noise of two octaves, 0 to 1. */
double Noise(double x, double y, uint32_t seed) {
    double sum = 0, weight = 1, total = 0;
    for (int octave = 0; octave < 3; ++octave) {
        const int x0 = static_cast<int>(std::floor(x)), y0 = static_cast<int>(std::floor(y));
        const double fx = Smooth(x - x0), fy = Smooth(y - y0);
        const double top = Lattice(x0, y0, seed) * (1 - fx) + Lattice(x0 + 1, y0, seed) * fx;
        const double bottom = Lattice(x0, y0 + 1, seed) * (1 - fx) + Lattice(x0 + 1, y0 + 1, seed) * fx;
        sum += weight * (top * (1 - fy) + bottom * fy);
        total += weight;
        weight *= 0.5;
        x *= 2;
        y *= 2;
        seed += 101;
    }
    return sum / total;
}

uint8_t Byte(double v) { return static_cast<uint8_t>(v < 0 ? 0 : v > 255 ? 255 : v + 0.5); }

void Put(uint8_t *pixel, const Rgb &c) {
    pixel[0] = Byte(c.b);
    pixel[1] = Byte(c.g);
    pixel[2] = Byte(c.r);
}

Rgb Mix(const Rgb &a, const Rgb &b, double t) {
    return {a.r + (b.r - a.r) * t, a.g + (b.g - a.g) * t, a.b + (b.b - a.b) * t};
}

}  // namespace

extern "C" BOOL WINAPI TXR_EngineProc(HGLOBAL *image, Request *request) {
    if (image == nullptr || *image == nullptr || request == nullptr) return FALSE;
    const SIZE_T size = GlobalSize(*image);
    auto *header = static_cast<BITMAPINFOHEADER *>(GlobalLock(*image));
    if (header == nullptr) return FALSE;
    const LONG width = header->biWidth, height = header->biHeight;
    const uint64_t stride = (static_cast<uint64_t>(width) * 3 + 3) & ~3ull;
    if (size < sizeof *header || header->biSize != sizeof *header || header->biBitCount != 24 || width <= 0 ||
        height <= 0 || sizeof *header + stride * static_cast<uint64_t>(height) > size) {
        GlobalUnlock(*image);
        return FALSE;
    }
    uint8_t *bits = reinterpret_cast<uint8_t *>(header + 1);
    const int32_t *v = request->values;
    BOOL ok = TRUE;
    for (LONG y = 0; y < height; ++y) {
        uint8_t *row = bits + stride * static_cast<uint64_t>(height - 1 - y);
        for (LONG x = 0; x < width; ++x) {
            uint8_t *pixel = row + 3 * x;
            switch (request->procedure) {
                case 1: {
                    const double scale = 4.0 * 100.0 / (v[1] < 1 ? 1 : v[1] > 100 ? 100 : v[1]);
                    const double n = Noise(x / scale, y / scale, static_cast<uint32_t>(v[0]));
                    Put(pixel, Mix(Colour(v + 2), Colour(v + 5), n));
                    break;
                }
                case 2: {
                    const double a = v[0] * 3.14159265358979 / 180.0;
                    const double span = std::fabs(width * std::cos(a)) + std::fabs(height * std::sin(a));
                    double t = ((x - width / 2.0) * std::cos(a) + (y - height / 2.0) * std::sin(a)) / (span > 0 ? span : 1);
                    Put(pixel, Mix(Colour(v + 1), Colour(v + 4), t + 0.5));
                    break;
                }
                case 3: {
                    const int bw = v[0] < 2 ? 2 : v[0], bh = v[1] < 2 ? 2 : v[1], mortar = v[2] < 0 ? 0 : v[2];
                    const int course = y / bh;
                    const int shifted = x + (course % 2) * bw / 2;
                    const bool joint = y % bh < mortar || shifted % bw < mortar;
                    Put(pixel, joint ? Colour(v + 6) : Colour(v + 3));
                    break;
                }
                case 4: {
                    const double amount = (v[1] < 0 ? 0 : v[1] > 100 ? 100 : v[1]) * 1.28;
                    const double d = ((Hash(x, y, static_cast<uint32_t>(v[0])) & 0xff) / 255.0 - 0.5) * amount;
                    for (int i = 0; i < 3; ++i) pixel[i] = Byte(pixel[i] + d);
                    break;
                }
                default: ok = FALSE; break;
            }
        }
    }
    GlobalUnlock(*image);
    return ok;
}
