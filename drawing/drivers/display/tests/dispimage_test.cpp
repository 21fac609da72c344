// Image placement into a DIB section: 1-, 8- and 24-bit images scaled, rotated, masked
// and clipped. The sources, the placements and the pixels drawn are written out; a numpy
// nearest-neighbour resample checks them away from edges.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <random>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/geometry/geometry.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/cgi/cgi.h"
#include "drawing/drivers/display/dispimage.h"
#include "testsupport/gdutest.h"
#include "testsupport/surface.h"

namespace dispimage_test {

constexpr int kSize = 300;  // pixels; 100 units a pixel, y up

struct Target {
    testsupport::DibSurface surface{kSize, kSize};
    CGIContext *cgi;
    UdxDeviceOptions options;
    Target() {
        cgi = CGIAttachDC(surface.dc());
        CGISetMapMode(cgi, MM_ANISOTROPIC);
        CGISetWindowOrg(cgi, 0, 0);
        CGISetWindowExt(cgi, kSize * 100, kSize * 100);
        CGISetViewportOrg(cgi, 0, kSize);
        CGISetViewportExt(cgi, kSize, -kSize);
        UdxInitDeviceOptions(&options, cgi, nullptr);
    }
    ~Target() { CGIDetachDC(cgi); }
};

struct Writer {
    std::ofstream out{"placements.txt"};
    void Case(const char *name, const BmpImage *src, const BmpImage *mask, const WorldRect &rect,
              const WorldRect &bounds, const AffineMatrix &m, const std::vector<POINT> &clip, Target &t) {
        out << "case " << name << ' ' << src->width << ' ' << src->height << ' ' << (src->type == BMP_MONO ? 1 : 0)
            << '\n';
        out << "rect " << rect.left << ' ' << rect.top << ' ' << rect.right << ' ' << rect.bottom << '\n';
        out << "bounds " << bounds.left << ' ' << bounds.top << ' ' << bounds.right << ' ' << bounds.bottom << '\n';
        out << "matrix " << m.a << ' ' << m.b << ' ' << m.tx << ' ' << m.c << ' ' << m.d << ' ' << m.ty << '\n';
        out << "source";
        for (int32_t y = 0; y < src->height; ++y)
            for (int32_t x = 0; x < src->width; ++x) {
                const uint8_t *row = src->pixels + y * src->stride;
                int r, g, b;
                if (src->type == BMP_RGB) {
                    b = row[3 * x], g = row[3 * x + 1], r = row[3 * x + 2];
                } else if (src->type == BMP_MONO) {
                    r = g = b = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
                } else {
                    BmpGetPaletteEntry(src->palette, &r, &g, &b, row[x]);
                }
                out << ' ' << r << ' ' << g << ' ' << b;
            }
        out << "\nmask";
        if (mask) {
            out << ' ' << mask->width << ' ' << mask->height;
            for (int32_t y = 0; y < mask->height; ++y)
                for (int32_t x = 0; x < mask->width; ++x)
                    out << ' ' << ((mask->pixels[y * mask->stride + (x >> 3)] >> (7 - (x & 7))) & 1);
        }
        out << "\nclip";
        for (const POINT &p : clip) out << ' ' << p.x << ' ' << p.y;
        out << "\npixels";
        GdiFlush();
        for (int i = 0; i < kSize * kSize; ++i) out << ' ' << (t.surface.bits()[i] & 0xFFFFFF);
        out << '\n';
    }
};

BmpImage *RandomRgb(std::mt19937 &rng, int w, int h) {
    BmpImage *img = BmpCreate(BMP_RGB, w, h, 0, 0);
    for (uint32_t i = 0; i < img->size; ++i) img->pixels[i] = static_cast<uint8_t>(rng() & 0xF0);
    return img;
}

BmpImage *RandomIndexed(std::mt19937 &rng, int w, int h) {
    BmpImage *img = BmpCreate(BMP_REQ_STD236, w, h, 0, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) img->pixels[y * img->stride + x] = static_cast<uint8_t>(rng() % 236);
    return img;
}

BmpImage *Checker(int w, int h, int cell) {
    BmpImage *m = BmpCreate(BMP_MONO, w, h, 0, 0);
    BmpFillBytes(m, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if (((x / cell) + (y / cell)) % 2) m->pixels[y * m->stride + (x >> 3)] |= 0x80 >> (x & 7);
    return m;
}

TEST(UdxPlaceImage, AgainstANearestNeighbourResample) {
    gdutest::Started started;
    ASSERT_TRUE(started.ok);
    std::mt19937 rng(54);
    Writer w;
    AffineMatrix identity;
    MtxIdentity(&identity);
    {
        // 24 bits, magnified.
        Target t;
        BmpImage *src = RandomRgb(rng, 37, 23);
        UdxImage *image = UdxCreateImageCopy(src);
        const WorldRect rect = {2000, 9000, 12000, 2000};
        EXPECT_EQ(UdxPlaceImageGdiNoClip(&t.options, image, &rect, nullptr, nullptr, 0, nullptr, nullptr), 0);
        w.Case("rgb_scaled", src, nullptr, rect, rect, identity, {}, t);
        UdxReleaseImage(image);
        BmpDestroy(src);
    }
    {
        // 8 bits on a palette, rotated and scaled about the bounds' corner, only some of it visible.
        Target t;
        BmpImage *src = RandomIndexed(rng, 40, 30);
        UdxImage *image = UdxCreateImageCopy(src);
        const WorldRect rect = {5000, 20000, 25000, 5000};
        const WorldRect bounds = {6000, 18000, 22000, 7000};
        AffineMatrix m;
        MtxIdentity(&m);
        MtxRotate(&m, 30000000);
        MtxScaleAbout(&m, 0.8, 1.1, 0, 0);
        MtxTranslate(&m, 4000, 1000);
        EXPECT_EQ(UdxPlaceImageGdiNoClip(&t.options, image, &rect, &m, &bounds, 0, nullptr, nullptr), 0);
        w.Case("indexed_rotated", src, nullptr, rect, bounds, m, {}, t);
        UdxReleaseImage(image);
        BmpDestroy(src);
    }
    {
        // 24 bits through a mask image of checker cells.
        Target t;
        BmpImage *src = RandomRgb(rng, 50, 50);
        BmpImage *mask = Checker(50, 50, 7);
        UdxImage *image = UdxCreateImageCopy(src);
        const WorldRect rect = {1000, 26000, 26000, 1000};
        EXPECT_EQ(UdxPlaceImageGdiMasked(&t.options, image, &rect, nullptr, nullptr, 0, nullptr, nullptr, mask), 0);
        w.Case("rgb_masked", src, mask, rect, rect, identity, {}, t);
        UdxReleaseImage(image);
        BmpDestroy(mask);
        BmpDestroy(src);
    }
    {
        // 8 bits clipped to a triangle, reduced.
        Target t;
        BmpImage *src = RandomIndexed(rng, 300, 200);
        UdxImage *image = UdxCreateImageCopy(src);
        const WorldRect rect = {2000, 22000, 28000, 3000};
        const std::vector<POINT> tri = {{3000, 4000}, {27000, 6000}, {9000, 21000}, {3000, 4000}};
        const uint8_t nodes[4] = {0x00, 0x40, 0x40, 0x48};
        EXPECT_EQ(UdxPlaceImageGdi(&t.options, image, &rect, nullptr, nullptr, 0, nullptr, nullptr, nullptr,
                                   tri.data(), nodes, 4, 0),
                  0);
        w.Case("indexed_clipped", src, nullptr, rect, rect, identity, tri, t);
        UdxReleaseImage(image);
        BmpDestroy(src);
    }
    {
        // One bit: white fill under the area, black colour where the image is black.
        Target t;
        RECT all = {0, 0, kSize, kSize};
        HBRUSH grey = CreateSolidBrush(RGB(128, 128, 128));
        FillRect(t.surface.dc(), &all, grey);
        DeleteObject(grey);
        BmpImage *src = Checker(33, 21, 4);
        UdxImage *image = UdxCreateImageCopy(src);
        FillRecord fill{}, colour{};
        fill.type = colour.type = 1;
        ClrInitRgbWhite(&fill.uniform.color);
        ClrInitRgbBlack(&colour.uniform.color);
        const WorldRect rect = {4000, 25000, 24000, 6000};
        AffineMatrix m;
        MtxIdentity(&m);
        MtxRotate(&m, -20000000);
        EXPECT_EQ(UdxPlaceImageGdiNoClip(&t.options, image, &rect, &m, nullptr, 0, &fill, &colour), 0);
        w.Case("mono_coloured", src, nullptr, rect, rect, m, {}, t);
        UdxReleaseImage(image);
        BmpDestroy(src);
    }
    w.out << "end\n";
}

// ---- Placements against an exact mapping ----
//
// Every source pixel has its own colour (column and row in blue and green over a red
// mark, or a grey level), so each device pixel tells which source pixel it took. The
// reference maps each device pixel's centre back through the placement in doubles, from
// the definitions alone; a pixel may differ from it only where its centre lies within
// kHair of a source pixel's edge or of the visible part's, and then only as a point moved
// by kHair would.

constexpr double kHair = 1e-6;  // source pixels
constexpr int kUnitsPerPixel = 10;

struct ExactCase {
    const char *name;
    int width, height;  // source pixels
    bool grey;          // a grey source (each level a pixel) instead of RGB
    double scale;       // device pixels a source pixel
    int32_t degrees;    // counter-clockwise on the page
    double shear;       // x += shear * y, before the turn
    bool yDown;         // device y runs with world y (source rows down the device)
    int cutLeft, cutBottom, cutRight, cutTop;  // bounds inside the image rectangle, world units
};

// A surface of w x h pixels, kUnitsPerPixel world units a pixel, y up unless yDown.
struct ExactTarget {
    testsupport::DibSurface surface;
    CGIContext *cgi;
    UdxDeviceOptions options;
    int w, h;
    bool yDown;
    ExactTarget(int width, int height, bool down) : surface(width, height), w(width), h(height), yDown(down) {
        cgi = CGIAttachDC(surface.dc());
        CGISetMapMode(cgi, MM_ANISOTROPIC);
        CGISetWindowOrg(cgi, 0, 0);
        CGISetWindowExt(cgi, w * kUnitsPerPixel, h * kUnitsPerPixel);
        CGISetViewportOrg(cgi, 0, down ? 0 : h);
        CGISetViewportExt(cgi, w, down ? h : -h);
        UdxInitDeviceOptions(&options, cgi, nullptr);
    }
    ~ExactTarget() { CGIDetachDC(cgi); }
};

BmpImage *Numbered(const ExactCase &c) {
    BmpImage *img = BmpCreate(c.grey ? BMP_GREY : BMP_RGB, c.width, c.height, 0, 0);
    for (int j = 0; j < c.height; ++j)
        for (int i = 0; i < c.width; ++i) {
            uint8_t *p = img->pixels + j * img->stride;
            if (c.grey) {
                p[i] = static_cast<uint8_t>(1 + j * c.width + i);
            } else {
                p[3 * i] = static_cast<uint8_t>(i), p[3 * i + 1] = static_cast<uint8_t>(j), p[3 * i + 2] = 0x40;
            }
        }
    return img;
}

// The source pixel a surface pixel shows, -1 for the untouched background, -2 for
// anything else.
int Decode(const ExactCase &c, uint32_t rgb) {
    if ((rgb & 0xFFFFFF) == 0xFFFFFF) return -1;
    const int r = (rgb >> 16) & 255, g = (rgb >> 8) & 255, b = rgb & 255;
    if (c.grey) return r == g && g == b && r >= 1 && r <= c.width * c.height ? r - 1 : -2;
    return r == 0x40 && b < c.width && g < c.height ? g * c.width + b : -2;
}

struct ExactPlacement {
    WorldRect rect, bounds;
    AffineMatrix m;
};

// The image rectangle, its bounds and a placement that puts its centre on the surface's,
// mirrored (x turned to -x first) and moved by shift device pixels (y down) when asked.
ExactPlacement Place(const ExactCase &c, const ExactTarget &t, bool mirror = false, int shiftX = 0,
                     int shiftY = 0) {
    ExactPlacement p;
    const int32_t rw = static_cast<int32_t>(std::lround(c.width * c.scale * kUnitsPerPixel));
    const int32_t rh = static_cast<int32_t>(std::lround(c.height * c.scale * kUnitsPerPixel));
    p.rect = {0, rh, rw, 0};
    p.bounds = {c.cutLeft, rh - c.cutTop, rw - c.cutRight, c.cutBottom};
    MtxIdentity(&p.m);
    if (mirror) p.m.a = -1;
    p.m.b = c.shear;
    MtxRotate(&p.m, c.degrees * 1000000);
    // world = L (q - B) + t + B with B the bounds' lower-left corner.
    const double bx = p.bounds.left, by = p.bounds.bottom, qx = rw / 2.0 - bx, qy = rh / 2.0 - by;
    p.m.tx = t.w * kUnitsPerPixel / 2.0 - bx - (p.m.a * qx + p.m.b * qy);
    p.m.ty = t.h * kUnitsPerPixel / 2.0 - by - (p.m.c * qx + p.m.d * qy);
    // A third of a pixel off whole pixels, so that unturned centres miss source edges.
    p.m.tx = std::round(p.m.tx / kUnitsPerPixel) * kUnitsPerPixel + 3;
    p.m.ty = std::round(p.m.ty / kUnitsPerPixel) * kUnitsPerPixel + 3;
    p.m.tx += shiftX * kUnitsPerPixel;
    p.m.ty += (t.yDown ? shiftY : -shiftY) * kUnitsPerPixel;
    return p;
}

// The source pixel whose area holds the point (u, v) of the source, -1 outside the
// visible part.
int Expected(const ExactCase &c, const ExactPlacement &p, double u, double v) {
    const double sx = c.width / static_cast<double>(p.rect.right - p.rect.left);
    const double sy = c.height / static_cast<double>(p.rect.top - p.rect.bottom);
    const double ul = std::max(0.0, (p.bounds.left - p.rect.left) * sx);
    const double ur = std::min<double>(c.width, (p.bounds.right - p.rect.left) * sx);
    const double vb = std::max(0.0, (p.bounds.bottom - p.rect.bottom) * sy);
    const double vt = std::min<double>(c.height, (p.bounds.top - p.rect.bottom) * sy);
    if (u < ul || u >= ur || v < vb || v >= vt) return -1;
    return static_cast<int>(std::floor(v)) * c.width + static_cast<int>(std::floor(u));
}

// Device rectangles that limit what a placement may draw: the device context's clip
// rectangle less a gap in it, and a clip path. Empty ones limit nothing. Their edges lie
// between pixels, so a pixel is in or out whatever the rounding.
struct Cuts {
    RECT box = {0, 0, 0, 0}, gap = {0, 0, 0, 0}, path = {0, 0, 0, 0};
    static bool Empty(const RECT &r) { return r.right <= r.left || r.bottom <= r.top; }
    static bool In(const RECT &r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }
    bool Drawn(int x, int y) const {
        return (Empty(box) || In(box, x, y)) && (Empty(gap) || !In(gap, x, y)) && (Empty(path) || In(path, x, y));
    }
};

// Pixels that differ from the exact mapping by more than rounding at an edge; the first
// few are reported when report is set. visible: the pixels the mapping draws.
int Mismatches(const ExactCase &c, const ExactPlacement &p, const ExactTarget &t, const uint32_t *pixels,
               bool report, int *visible, const Cuts &cuts = Cuts()) {
    const AffineMatrix &m = p.m;
    const double det = m.a * m.d - m.b * m.c;
    const double bx = p.bounds.left, by = p.bounds.bottom;
    int bad = 0;
    *visible = 0;
    for (int y = 0; y < t.h; ++y)
        for (int x = 0; x < t.w; ++x) {
            // Device centre to world, the placement undone, world to source.
            const double wx = (x + 0.5) * kUnitsPerPixel;
            const double wy = (t.yDown ? y + 0.5 : t.h - (y + 0.5)) * kUnitsPerPixel;
            const double ex = wx - bx - m.tx, ey = wy - by - m.ty;
            const double qx = (m.d * ex - m.b * ey) / det + bx, qy = (-m.c * ex + m.a * ey) / det + by;
            const double u = (qx - p.rect.left) * c.width / (p.rect.right - p.rect.left);
            const double v = (qy - p.rect.bottom) * c.height / (p.rect.top - p.rect.bottom);
            const int got = Decode(c, pixels[y * t.w + x]);
            const bool drawn = cuts.Drawn(x, y);
            *visible += drawn && Expected(c, p, u, v) >= 0;
            bool ok = !drawn && got == -1;
            for (double du : {0.0, -kHair, kHair})
                for (double dv : {0.0, -kHair, kHair}) ok = ok || (drawn && got == Expected(c, p, u + du, v + dv));
            if (!ok && ++bad <= 3 && report)
                ADD_FAILURE() << c.name << ": pixel " << x << "," << y << " shows " << got << ", source point " << u
                              << "," << v << " wants " << (drawn ? Expected(c, p, u, v) : -1);
        }
    return bad;
}

TEST(UdxPlaceImage, AgainstAnExactMapping) {
    gdutest::Started started;
    ASSERT_TRUE(started.ok);
    // clang-format off
    const ExactCase cases[] = {
        // name                 w   h  grey scale  deg  shear  yDown  cuts (l, b, r, t)
        {"unscaled",           13,  7, false, 1.0,    0, 0.0,  false,  0,  0,  0,  0},
        {"unscaled_down",       7,  9, false, 1.0,    0, 0.0,  true,   0,  0,  0,  0},
        {"unscaled_cut",       13, 11, false, 1.0,    0, 0.0,  false, 20, 10, 30, 40},
        {"scaled",             13,  7, false, 2.5,    0, 0.0,  false,  0,  0,  0,  0},
        {"half_turn",           9, 11, false, 3.0,  180, 0.0,  false,  0,  0,  0,  0},
        {"quarter_turn",       11,  5, false, 3.0,   90, 0.0,  false,  0,  0,  0,  0},
        {"quarter_back_down",   5, 11, true,  2.0,  -90, 0.0,  true,   0,  0,  0,  0},
        {"three_quarters",      7,  3, false, 5.5,  270, 0.0,  false,  0,  0,  0,  0},
        {"turn_30",            13,  7, false, 4.0,   30, 0.0,  false,  0,  0,  0,  0},
        {"turn_minus_30_cut",  13,  7, false, 4.0,  -30, 0.0,  false, 17, 23,  9, 31},
        {"turn_137_grey",      15,  9, true,  3.7,  137, 0.0,  false,  0,  0,  0,  0},
        {"turn_minus_65_down", 9,  13, false, 2.3,  -65, 0.0,  true,   0,  0,  0,  0},
        {"sheared",            11,  9, false, 3.0,    0, 0.4,  false,  0,  0,  0,  0},
        {"sheared_turn",       11,  9, true,  3.0,   20, -0.3, false,  0,  0,  0,  0},
        {"many_tiles_20",      37, 23, false, 6.0,   20, 0.0,  false,  0,  0,  0,  0},
        {"many_tiles_unscaled",250, 240, false, 1.0,  0, 0.0,  false,  0,  0,  0,  0},
    };
    // clang-format on
    for (const ExactCase &c : cases)
        for (bool progress : {false, true}) {
            SCOPED_TRACE(testing::Message() << c.name << (progress ? " with progress" : ""));
            ExactTarget t(300, 300, c.yDown);
            // With a progress procedure gathered tiles are blitted at every step.
            if (progress) t.options.progressProc = reinterpret_cast<uintptr_t>(+[](uintptr_t) { return 0; });
            BmpImage *src = Numbered(c);
            UdxImage *image = UdxCreateImageCopy(src);
            const ExactPlacement p = Place(c, t);
            EXPECT_EQ(UdxPlaceImageGdiNoClip(&t.options, image, &p.rect, &p.m, &p.bounds, 0, nullptr, nullptr), 0);
            GdiFlush();
            std::vector<uint32_t> pixels(t.surface.bits(), t.surface.bits() + 300 * 300);
            int visible = 0;
            EXPECT_EQ(Mismatches(c, p, t, pixels.data(), true, &visible), 0);
            EXPECT_GE(visible, c.width * c.height / 3);
            // The comparison sees one pixel taken from two source pixels along.
            for (uint32_t &px : pixels)
                if (Decode(c, px) >= 0) {
                    const uint32_t two = c.grey ? 0x020202 : 0x000002;
                    px = Decode(c, px) % c.width >= 2 ? px - two : px + two;
                    break;
                }
            EXPECT_EQ(Mismatches(c, p, t, pixels.data(), false, &visible), 1);
            UdxReleaseImage(image);
            BmpDestroy(src);
        }
}

// Turned, mirrored and sheared rows cut by the surface's edges, by the device context's
// clip and by a clip path, and bands whose tiles the placement's width does not divide.
// Rows of a thin or overhanging image whose visible span is empty or lies beyond the
// clip show that a row draws exactly its span and nothing of its neighbours'.
struct EdgeCase {
    ExactCase c;
    bool mirror;
    int w, h;              // the surface
    int shiftX, shiftY;    // device pixels the placement is moved by from the centre (y down)
    Cuts cuts;
};

TEST(UdxPlaceImage, CutRowsAgainstAnExactMapping) {
    gdutest::Started started;
    ASSERT_TRUE(started.ok);
    const RECT none = {0, 0, 0, 0};
    // clang-format off
    const EdgeCase cases[] = {
        // Rows running off the left, the right and both edges: their spans start or end at
        // the surface's edge, and rows above and below hold no visible pixel at all.
        {{"turn_30_off_left",    40, 20, false, 6.0,   30,  0.0, false, 0, 0, 0, 0}, false, 300, 300, -160,   0, {}},
        {{"turn_150_off_right",  40, 20, false, 6.0,  150,  0.0, false, 0, 0, 0, 0}, false, 300, 300,  170,  40, {}},
        {{"turn_10_off_both",    60, 12, false, 8.0,   10,  0.0, true,  0, 0, 0, 0}, false, 300, 300,    0,   0, {}},
        {{"turn_200_off_corner", 15, 15, true, 14.0,  200,  0.0, false, 0, 0, 0, 0}, false, 300, 300, -120, 130, {}},
        {{"shear_off_top",       25, 19, false, 9.0,    0,  0.7, false, 0, 0, 0, 0}, false, 300, 300,   40,-150, {}},
        // Thin images: most rows have spans of no pixel or one.
        {{"thin_row_30",         40,  1, false, 1.3,   30,  0.0, false, 0, 0, 0, 0}, false, 300, 300,    0,   0, {}},
        {{"thin_column_63",       1, 40, false, 0.9,   63,  0.0, false, 0, 0, 0, 0}, false, 300, 300,    0,   0, {}},
        {{"thin_row_off_left",   90,  2, false, 3.1,  -41,  0.0, false, 0, 0, 0, 0}, false, 300, 300, -100,   0, {}},
        {{"minified_turn_47",   200,150, false, 0.37,  47,  0.0, false, 0, 0, 0, 0}, false, 300, 300,    0,   0, {}},
        // Mirrored.
        {{"mirror",              13,  7, false, 3.0,    0,  0.0, false, 0, 0, 0, 0}, true,  300, 300,    0,   0, {}},
        {{"mirror_90",           13,  7, false, 3.0,   90,  0.0, false, 0, 0, 0, 0}, true,  300, 300,    0,   0, {}},
        {{"mirror_180_down",      9, 11, true,  2.5,  180,  0.0, true,  0, 0, 0, 0}, true,  300, 300,    0,   0, {}},
        {{"mirror_270_cut",      13, 11, false, 4.0,  270,  0.0, false, 7, 13, 21, 5}, true, 300, 300,    0,   0, {}},
        {{"mirror_33_off_right", 40, 20, false, 6.0,   33,  0.2, false, 0, 0, 0, 0}, true,  300, 300,  150,   0, {}},
        // Clip rectangles, a gap in the clip and clip paths whose edges cross tiles.
        {{"turn_30_clip_gap",    40, 25, false, 7.0,   30,  0.0, false, 0, 0, 0, 0}, false, 300, 300,    0,   0,
         {{37, 23, 281, 271}, {100, 90, 210, 150}, none}},
        {{"turn_120_path",       16, 12, true, 15.0,  120,  0.0, false, 0, 0, 0, 0}, false, 300, 300,   20,   0,
         {none, none, {11, 47, 205, 261}}},
        {{"turn_80_all_cuts",    50, 40, false, 6.0,   80,  0.0, true,  0, 0, 0, 0}, true,  300, 300,  -60,   0,
         {{0, 5, 290, 300}, {150, 150, 170, 300}, {3, 0, 240, 250}}},
        // Turned images over the whole surface: whole tiles in the visible part, cut by the clip alone.
        {{"turn_10_cover_path",  60, 50, false, 8.0,   10,  0.0, false, 0, 0, 0, 0}, false, 300, 300,    0,   0,
         {none, none, {11, 47, 205, 261}}},
        {{"mirror_100_cover",    50, 50, false, 9.0,  100,  0.0, true,  0, 0, 0, 0}, true,  300, 300,    0,   0,
         {{5, 0, 300, 291}, {40, 200, 250, 210}, {0, 3, 193, 300}}},
        {{"unscaled_clip_gap",  250,240, false, 1.0,    0,  0.0, false, 0, 0, 0, 0}, false, 300, 300,    0,   0,
         {{7, 41, 263, 300}, {60, 100, 230, 101}, none}},
        {{"unscaled_down_path", 250,240, false, 1.0,    0,  0.0, true,  0, 0, 0, 0}, false, 300, 300,    0,   0,
         {none, none, {30, 31, 201, 250}}},
        {{"scaled_path",         13,  7, false, 3.5,    0,  0.0, false, 0, 0, 0, 0}, false, 300, 300,    0,   0,
         {none, none, {140, 130, 160, 300}}},
        // Bands of tiles the width and height do not divide (192 + 192 + 106 across, 192 + 192 +
        // 8 down), cut by the clip, and one cut to a single tile's width.
        {{"scaled_3x3_tiles",   100, 80, false, 4.9,    0,  0.0, false, 0, 0, 0, 0}, false, 500, 400,    0,   0, {}},
        {{"turned_3x3_tiles",   100, 80, false, 4.0,   15,  0.0, false, 0, 0, 0, 0}, false, 500, 400,    0,   0, {}},
        {{"turned_tiles_gap",    16, 15, true, 28.0,  -15,  0.0, false, 0, 0, 0, 0}, true,  500, 400,    0,   0,
         {{13, 9, 487, 390}, {190, 180, 200, 390}, none}},
        {{"scaled_tiles_path",  100, 80, false, 4.9,    0,  0.0, true,  0, 0, 0, 0}, false, 500, 400,    0,   0,
         {none, none, {191, 0, 385, 193}}},
        {{"unscaled_one_column",250,240, false, 1.0,    0,  0.0, false, 0, 0, 0, 0}, false, 500, 400,    0,   0,
         {{200, 100, 201, 350}, none, none}},
    };
    // clang-format on
    for (const EdgeCase &e : cases)
        for (bool progress : {false, true}) {
            const ExactCase &c = e.c;
            SCOPED_TRACE(testing::Message() << c.name << (progress ? " with progress" : ""));
            ExactTarget t(e.w, e.h, c.yDown);
            if (progress) t.options.progressProc = reinterpret_cast<uintptr_t>(+[](uintptr_t) { return 0; });
            const Cuts &k = e.cuts;
            if (!Cuts::Empty(k.box)) IntersectClipRect(t.surface.dc(), k.box.left, k.box.top, k.box.right, k.box.bottom);
            if (!Cuts::Empty(k.gap)) ExcludeClipRect(t.surface.dc(), k.gap.left, k.gap.top, k.gap.right, k.gap.bottom);
            // The path in world units, y up unless the surface runs down.
            auto wy = [&](int y) { return (c.yDown ? y : e.h - y) * kUnitsPerPixel; };
            const POINT path[5] = {{k.path.left * kUnitsPerPixel, wy(k.path.bottom)},
                                   {k.path.right * kUnitsPerPixel, wy(k.path.bottom)},
                                   {k.path.right * kUnitsPerPixel, wy(k.path.top)},
                                   {k.path.left * kUnitsPerPixel, wy(k.path.top)},
                                   {k.path.left * kUnitsPerPixel, wy(k.path.bottom)}};
            uint8_t nodes[5];
            UdxMakeRectNodes(nodes);
            const int pathCount = Cuts::Empty(k.path) ? 0 : 5;
            BmpImage *src = Numbered(c);
            UdxImage *image = UdxCreateImageCopy(src);
            const ExactPlacement p = Place(c, t, e.mirror, e.shiftX, e.shiftY);
            EXPECT_EQ(UdxPlaceImageGdi(&t.options, image, &p.rect, &p.m, &p.bounds, 0, nullptr, nullptr, nullptr,
                                       pathCount ? path : nullptr, pathCount ? nodes : nullptr, pathCount, 0),
                      0);
            GdiFlush();
            std::vector<uint32_t> pixels(t.surface.bits(), t.surface.bits() + e.w * e.h);
            int visible = 0;
            EXPECT_EQ(Mismatches(c, p, t, pixels.data(), true, &visible, k), 0);
            EXPECT_GE(visible, std::min(c.width * c.height / 3, 20));
            // Drawn beyond the clip shows too: a pixel painted just outside the cuts.
            for (int y = 0; y < e.h && !Cuts::Empty(k.box); ++y)
                if (y < k.box.top || y >= k.box.bottom || k.box.left > 0) {
                    const int x = y < k.box.top || y >= k.box.bottom ? k.box.left : k.box.left - 1;
                    pixels[y * e.w + x] = pixels[y * e.w + x] == 0xFFFFFF ? 0x000000 : 0xFFFFFF;
                    EXPECT_EQ(Mismatches(c, p, t, pixels.data(), false, &visible, k), 1);
                    break;
                }
            UdxReleaseImage(image);
            BmpDestroy(src);
        }
}

int g_steps = 0;
int CountStep(uintptr_t) { return ++g_steps > 10 ? 1 : 0; }

// Tiles gathered into larger blits are blitted before progress is reported: a stop at the
// first report, after the two rightmost tiles of the top band, leaves those two drawn and
// nothing else.
TEST(UdxPlaceImage, AStopLeavesTheTilesBeforeIt) {
    gdutest::Started started;
    ASSERT_TRUE(started.ok);
    // Each covers the 600 x 200 surface: unscaled, scaled, turned.
    const ExactCase cases[] = {
        {"unscaled", 600, 200, false, 1.0, 0, 0.0, false, 0, 0, 0, 0},
        {"scaled", 172, 58, false, 3.5, 0, 0.0, false, 0, 0, 0, 0},
        {"turned", 200, 100, false, 6.0, 30, 0.0, false, 0, 0, 0, 0},
    };
    for (const ExactCase &c : cases) {
        SCOPED_TRACE(c.name);
        ExactTarget t(600, 200, false);
        t.options.progressProc = reinterpret_cast<uintptr_t>(&CountStep);
        g_steps = 10;  // the first report stops
        BmpImage *src = Numbered(c);
        UdxImage *image = UdxCreateImageCopy(src);
        const ExactPlacement p = Place(c, t);
        EXPECT_EQ(UdxPlaceImageGdiNoClip(&t.options, image, &p.rect, &p.m, &p.bounds, 0, nullptr, nullptr), 0);
        EXPECT_EQ(g_steps, 11);
        GdiFlush();
        // 8 tiles of 192 pixels from (0, 0): the first report comes after the second.
        const int drawnLeft = 2 * UDX_TILE_PIXELS, drawnBottom = UDX_TILE_PIXELS;
        EXPECT_EQ(t.surface.count(RGB(255, 255, 255), drawnLeft, 0, 600, drawnBottom), 0);
        EXPECT_EQ(t.surface.count(RGB(255, 255, 255), 0, 0, drawnLeft, 200), drawnLeft * 200);
        EXPECT_EQ(t.surface.count(RGB(255, 255, 255), drawnLeft, drawnBottom, 600, 200), (600 - drawnLeft) * 8);
        UdxReleaseImage(image);
        BmpDestroy(src);
    }
}

TEST(UdxPlaceImage, ProgressAndEmptyCases) {
    gdutest::Started started;
    Target t;
    std::mt19937 rng(1);
    BmpImage *src = RandomRgb(rng, 600, 600);
    UdxImage *image = UdxCreateImageCopy(src);
    const WorldRect rect = {0, 30000, 30000, 0};
    // A whole placement makes at most 50 steps; a nonzero answer stops it.
    t.options.progressProc = reinterpret_cast<uintptr_t>(&CountStep);
    g_steps = -1000;
    EXPECT_EQ(UdxPlaceImageGdiNoClip(&t.options, image, &rect, nullptr, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_GE(g_steps + 1000, 1);
    EXPECT_LE(g_steps + 1000, 50);
    g_steps = 0;
    EXPECT_EQ(UdxPlaceImageGdiNoClip(&t.options, image, &rect, nullptr, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(g_steps, 11);
    t.options.progressProc = 0;
    // Missing arguments draw nothing.
    EXPECT_EQ(UdxPlaceImageGdiNoClip(&t.options, nullptr, &rect, nullptr, nullptr, 0, nullptr, nullptr), 0);
    EXPECT_EQ(UdxPlaceImageGdiNoClip(&t.options, image, nullptr, nullptr, nullptr, 0, nullptr, nullptr), 0);
    // An empty clip box on a display: 1.
    HRGN none = CreateRectRgn(0, 0, 0, 0);
    SelectClipRgn(t.surface.dc(), none);
    DeleteObject(none);
    EXPECT_EQ(UdxPlaceImageGdiNoClip(&t.options, image, &rect, nullptr, nullptr, 0, nullptr, nullptr), 1);
    SelectClipRgn(t.surface.dc(), nullptr);
    WorldRect device;
    EXPECT_EQ(UdxImageDeviceRect(t.cgi, 1, &rect, nullptr, nullptr, &device), 0);
    EXPECT_EQ(device.left, 0);
    EXPECT_EQ(device.right, 300);
    EXPECT_EQ(device.top, 0);
    EXPECT_EQ(device.bottom, 300);
    UdxReleaseImage(image);
    BmpDestroy(src);
}

TEST(UdxDib, HeadersAndPackedImages) {
    BITMAPINFOHEADER h;
    UdxInitDibHeader(&h, 10, 3, 6);
    EXPECT_EQ(h.biBitCount, 8);
    EXPECT_EQ(h.biSizeImage, 36u);
    EXPECT_EQ(UdxDibColorCount(&h), 236);
    EXPECT_EQ(UdxDibPaletteCount(&h), 236);
    UdxInitDibHeader(&h, 10, 3, 3);
    EXPECT_EQ(h.biBitCount, 4);
    EXPECT_EQ(UdxDibColorCount(&h), 16);
    EXPECT_EQ(UdxDibColorTableSize(&h), 64);
    UdxInitDibHeader(&h, 10, 3, 1);
    EXPECT_EQ(UdxDibColorCount(&h), 2);
    UdxInitDibHeader(&h, 10, 3, 16);
    EXPECT_EQ(h.biBitCount, 24);
    EXPECT_EQ(UdxDibColorCount(&h), 0);
    BITMAPCOREHEADER core = {sizeof(BITMAPCOREHEADER), 7, 5, 1, 4};
    const BITMAPINFOHEADER *asInfo = reinterpret_cast<const BITMAPINFOHEADER *>(&core);
    EXPECT_EQ(UdxDibColorTableSize(asInfo), 48);
    EXPECT_EQ(UdxDibWidth(asInfo), 7);
    EXPECT_EQ(UdxDibHeight(asInfo), 5);
    // A one-bit DIB has black and white.
    HGLOBAL mono = UdxAllocDib(9, 2, 1, nullptr, 0);
    ASSERT_NE(mono, nullptr);
    const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(mono));
    const RGBQUAD *table = reinterpret_cast<const RGBQUAD *>(p + 40);
    EXPECT_EQ(table[0].rgbRed, 0);
    EXPECT_EQ(table[1].rgbRed, 255);
    GlobalUnlock(mono);
    GlobalFree(mono);
    // An indexed image keeps its bits and colours on a display.
    BmpImage *indexed = BmpCreate(BMP_REQ_STD16, 5, 2, 0, 0);
    ASSERT_NE(indexed, nullptr);
    indexed->pixels[0] = 0x3C;
    HGLOBAL four = UdxImageToPackedDib(nullptr, nullptr, indexed);
    ASSERT_NE(four, nullptr);
    BITMAPINFOHEADER *fh = static_cast<BITMAPINFOHEADER *>(GlobalLock(four));
    EXPECT_EQ(fh->biBitCount, 4);
    EXPECT_EQ(UdxDibBits(fh)[0], 0x3C);
    int r, g, b;
    BmpGetPaletteEntry(indexed->palette, &r, &g, &b, 12);
    const RGBQUAD entry = reinterpret_cast<RGBQUAD *>(reinterpret_cast<uint8_t *>(fh) + 40)[12];
    EXPECT_EQ(entry.rgbRed, r);
    EXPECT_EQ(entry.rgbGreen, g);
    EXPECT_EQ(entry.rgbBlue, b);
    GlobalUnlock(four);
    GlobalFree(four);
    BmpDestroy(indexed);
    // Rows wider than 64 KB still convert, one row at a time (24 bits: on a display a grey
    // image would keep its 8 bits, so the row test uses colour).
    BmpImage *wide = BmpCreate(BMP_RGB, 70000, 3, 0, 0);
    ASSERT_NE(wide, nullptr);
    BmpFillBytes(wide, 0);
    for (int y = 0; y < 3; ++y) wide->pixels[y * wide->stride + 69999 * 3 + 1] = static_cast<uint8_t>(50 + y);
    HGLOBAL dib = UdxImageToPackedDib(nullptr, nullptr, wide);
    ASSERT_NE(dib, nullptr);
    BITMAPINFOHEADER *dh = static_cast<BITMAPINFOHEADER *>(GlobalLock(dib));
    const uint8_t *bits = UdxDibBits(dh);
    const int32_t stride = ((70000 * 24 + 31) / 32) * 4;
    for (int y = 0; y < 3; ++y) EXPECT_EQ(bits[y * stride + 69999 * 3 + 1], 50 + y);
    GlobalUnlock(dib);
    GlobalFree(dib);
    BmpDestroy(wide);
    // Masks.
    BmpImage *full = BmpCreate(BMP_MONO, 13, 4, 0, 0);
    BmpFillBytes(full, 0xFF);
    EXPECT_EQ(UdxMaskIsFull(full), 1);
    full->pixels[full->stride + 1] = 0x7F;  // pixel 8 of row 1
    EXPECT_EQ(UdxMaskIsFull(full), 0);
    BmpDestroy(full);
    WorldRect flipped = {10, -5, -3, 7};
    UdxNormalizeRect(&flipped);
    EXPECT_EQ(flipped.left, -3);
    EXPECT_EQ(flipped.top, 7);
}

}  // namespace dispimage_test
