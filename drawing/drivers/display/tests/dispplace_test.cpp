// Images placed through the drawing interface: rotated and sheared, one-bit coloured by
// its style, masked, tinted by its colour chain and clipped to a path. One page of five
// cells is drawn on the display driver, on the display driver standing for a printer
// (with and without its large-bitmap blit), and through the metafile-context driver into
// an enhanced and a Windows metafile that the platform plays back. Every page and the
// cases are written out; placement_check.py renders the same placements with numpy from
// their definition and compares the pixels away from edges.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "graphics/cgi/cgi.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"
#include "drawing/drivers/display/dispdriver.h"
#include "drawing/drivers/display/dispimage.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/drawing.h"
#include "testsupport/gdutest.h"
#include "testsupport/surface.h"

namespace dispplace_test {

constexpr int kCell = 160, kWidth = 3 * kCell, kHeight = 2 * kCell;
// Internal units a pixel: 846 is the Windows metafile context's record unit, so that its
// playback is one record unit a pixel as well.
constexpr int32_t kUnit = 846;

ClrColor Rgb(int r, int g, int b) {
    ClrColor c;
    ClrInitRgbBlack(&c);
    c.comp[CLR_RED] = static_cast<uint8_t>(r), c.comp[CLR_GREEN] = static_cast<uint8_t>(g);
    c.comp[CLR_BLUE] = static_cast<uint8_t>(b);
    return c;
}

struct Case {
    std::string name;
    int cellX, cellY;       // cell of the page, y up
    BmpImage *source = nullptr;
    BmpImage *mask = nullptr;  // the image's own mask, or null
    WorldRect rect = {}, bounds = {};  // pixels of the cell, y up, before scaling
    double a = 1, b = 0, tx = 0, c = 0, d = 1, ty = 0;  // tx, ty in pixels
    int kind = 5;
    bool mono = false;
    ClrColor fill = {}, outline = {};
    bool tinted = false;
    ClrColor tint = {};
    int amount = 0;
    std::vector<POINT> clip;  // pixels of the cell, y up

    WorldRect Scaled(const WorldRect &r) const {
        const int32_t ox = cellX * kCell, oy = cellY * kCell;
        return {(r.left + ox) * kUnit, (r.top + oy) * kUnit, (r.right + ox) * kUnit, (r.bottom + oy) * kUnit};
    }
    AffineMatrix Matrix() const {
        AffineMatrix m;
        MtxIdentity(&m);
        m.a = a, m.b = b, m.tx = tx * kUnit, m.c = c, m.d = d, m.ty = ty * kUnit;
        return m;
    }
};

// Random bits; RGB never white (the page) and without low bits a device might round.
BmpImage *Random(std::mt19937 &rng, uint32_t type, int w, int h) {
    BmpImage *img = BmpCreate(type, w, h, 0, 0);
    const uint32_t keep = type == BMP_RGB ? 0xE0 : 0xFF;
    for (uint32_t i = 0; i < img->size; ++i) img->pixels[i] = static_cast<uint8_t>(rng() & keep);
    return img;
}

BmpImage *CheckerMask(int w, int h, int cell) {
    BmpImage *m = BmpCreate(BMP_MONO, w, h, 0, 0);
    BmpFillBytes(m, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            if ((x / cell + y / cell) % 2) m->pixels[y * m->stride + (x >> 3)] |= static_cast<uint8_t>(0x80 >> (x & 7));
    return m;
}

std::vector<Case> MakeCases() {
    std::mt19937 rng(107);
    std::vector<Case> cases(5);
    {
        Case &k = cases[0];  // rotated by 25 degrees and sheared
        k.name = "rotated", k.cellX = 0, k.cellY = 1;
        k.source = Random(rng, BMP_RGB, 24, 16);
        k.rect = k.bounds = {30, 110, 130, 45};
        k.a = 0.9063, k.b = -0.6426, k.c = 0.4226, k.d = 0.7660, k.tx = 12, k.ty = -10;
    }
    {
        Case &k = cases[1];  // one bit: yellow fill under it, blue where it is black
        k.name = "mono", k.cellX = 1, k.cellY = 1;
        k.source = Random(rng, BMP_MONO, 20, 12);
        k.rect = k.bounds = {25, 120, 135, 50};
        k.a = 0.9659, k.b = 0.2588, k.c = -0.2588, k.d = 0.9659, k.tx = 0, k.ty = 8;
        k.kind = 0, k.mono = true;
        k.fill = Rgb(255, 255, 0), k.outline = Rgb(0, 0, 255);
    }
    {
        Case &k = cases[2];  // the image's mask leaves checker cells of the page
        k.name = "masked", k.cellX = 2, k.cellY = 1;
        k.source = Random(rng, BMP_RGB, 20, 20);
        k.mask = CheckerMask(20, 20, 3);
        k.rect = k.bounds = {20, 140, 140, 20};
    }
    {
        Case &k = cases[3];  // tinted half way to red, scaled, only part of it visible
        k.name = "tinted", k.cellX = 0, k.cellY = 0;
        k.source = Random(rng, BMP_RGB, 16, 12);
        k.rect = {15, 135, 145, 25};
        k.bounds = {25, 125, 125, 35};
        k.tinted = true, k.tint = Rgb(255, 0, 0), k.amount = 500;
    }
    {
        Case &k = cases[4];  // clipped to a triangle, turned a little
        k.name = "clipped", k.cellX = 1, k.cellY = 0;
        k.source = Random(rng, BMP_RGB, 30, 20);
        k.rect = k.bounds = {15, 145, 145, 15};
        k.a = 0.9848, k.b = -0.1736, k.c = 0.1736, k.d = 0.9848, k.tx = 10, k.ty = -10;
        k.clip = {{20, 20}, {150, 40}, {60, 150}, {20, 20}};
    }
    return cases;
}

void Draw(UdxFront *ctx, const Case &k) {
    UdxImage *image = UdxCreateImageCopy(k.source);
    ASSERT_NE(image, nullptr);
    if (k.mask) {
        ASSERT_EQ(UdxSetImageMask(image, k.mask, nullptr), 1);
    }
    ClrChain *chain = nullptr;
    if (k.tinted) {
        chain = ClrChainCreate();
        ClrChainAdd(chain, ClrXformCreate(&k.tint, k.amount, CLR_XFORM_TINT));
        UdxSetImageColorChain(image, chain);
    }
    FillRecord fill = {};
    OutlineRecord outline = {};
    UdxStyle style = {};
    if (k.mono) {
        fill.type = FILL_UNIFORM;
        fill.uniform.color = k.fill;
        outline.color = k.outline;
        style.fill = &fill;
        style.outline = &outline;
    }
    std::vector<POINT> clip;
    std::vector<uint8_t> nodes;
    if (!k.clip.empty()) {
        for (const POINT &p : k.clip)
            clip.push_back({(p.x + k.cellX * kCell) * kUnit, (p.y + k.cellY * kCell) * kUnit});
        nodes.assign(clip.size(), 0x40);
        nodes.front() = 0x08;
        nodes.back() = 0x48;
        GduShape shape;
        shape.kind = GDU_SHAPE_PATH;
        shape.count = static_cast<int32_t>(clip.size());
        shape.points = clip.data();
        shape.nodes = nodes.data();
        ASSERT_EQ(UdxAddClippingRegion(ctx, &shape, 0), 0);
    }
    const WorldRect rect = k.Scaled(k.rect), bounds = k.Scaled(k.bounds);
    const AffineMatrix m = k.Matrix();
    EXPECT_EQ(UdxDrawImage(ctx, &style, image, k.kind, &rect, &m, &bounds, 0, 0), 0) << k.name;
    if (!clip.empty()) {
        EXPECT_EQ(UdxRemoveLastClippingRegion(ctx), 0);
    }
    UdxSetImageColorChain(image, nullptr);
    if (chain) ClrChainDestroy(chain);
    UdxReleaseImage(image);
}

void WriteCases(const std::vector<Case> &cases) {
    std::ofstream out("placements.txt");
    out << "page " << kWidth << ' ' << kHeight << ' ' << kUnit << '\n';
    for (const Case &k : cases) {
        const WorldRect r = k.Scaled(k.rect), b = k.Scaled(k.bounds);
        const AffineMatrix m = k.Matrix();
        out << "case " << k.name << ' ' << k.source->width << ' ' << k.source->height << ' ' << (k.mono ? 1 : 0) << '\n';
        out << "rect " << r.left << ' ' << r.top << ' ' << r.right << ' ' << r.bottom << '\n';
        out << "bounds " << b.left << ' ' << b.top << ' ' << b.right << ' ' << b.bottom << '\n';
        char line[200];
        std::snprintf(line, sizeof line, "matrix %.17g %.17g %.17g %.17g %.17g %.17g\n", m.a, m.b, m.tx, m.c, m.d, m.ty);
        out << line;
        out << "source";
        for (int32_t y = 0; y < k.source->height; ++y)
            for (int32_t x = 0; x < k.source->width; ++x) {
                const uint8_t *row = k.source->pixels + y * k.source->stride;
                if (k.mono) {
                    out << ' ' << ((row[x >> 3] >> (7 - (x & 7))) & 1);
                } else {
                    out << ' ' << int(row[3 * x + 2]) << ' ' << int(row[3 * x + 1]) << ' ' << int(row[3 * x]);
                }
            }
        out << "\ncolours " << int(k.fill.comp[CLR_RED]) << ' ' << int(k.fill.comp[CLR_GREEN]) << ' '
            << int(k.fill.comp[CLR_BLUE]) << ' ' << int(k.outline.comp[CLR_RED]) << ' '
            << int(k.outline.comp[CLR_GREEN]) << ' ' << int(k.outline.comp[CLR_BLUE]) << '\n';
        out << "mask";
        if (k.mask) {
            out << ' ' << k.mask->width << ' ' << k.mask->height;
            for (int32_t y = 0; y < k.mask->height; ++y)
                for (int32_t x = 0; x < k.mask->width; ++x)
                    out << ' ' << ((k.mask->pixels[y * k.mask->stride + (x >> 3)] >> (7 - (x & 7))) & 1);
        }
        out << "\ntint";
        if (k.tinted)
            out << ' ' << int(k.tint.comp[CLR_RED]) << ' ' << int(k.tint.comp[CLR_GREEN]) << ' '
                << int(k.tint.comp[CLR_BLUE]) << ' ' << k.amount;
        out << "\nclip";
        for (const POINT &p : k.clip) out << ' ' << (p.x + k.cellX * kCell) * kUnit << ' ' << (p.y + k.cellY * kCell) * kUnit;
        out << '\n';
    }
}

// The page's pixels as 0x00RRGGBB, top row first.
using Pixels = std::vector<uint32_t>;

void WritePixels(const Pixels &pixels, const std::string &name, std::ofstream &list) {
    ASSERT_EQ(pixels.size(), size_t(kWidth) * kHeight);
    FILE *f = std::fopen((name + ".raw").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(pixels.data(), 4, pixels.size(), f);
    std::fclose(f);
    list << "output " << name << '\n';
}

Pixels SurfacePixels(const testsupport::DibSurface &s, int width) {
    GdiFlush();
    Pixels v(size_t(kWidth) * kHeight);
    for (int y = 0; y < kHeight; ++y)
        for (int x = 0; x < kWidth; ++x) v[size_t(y) * kWidth + x] = s.bits()[size_t(y) * width + x] & 0xFFFFFF;
    return v;
}

void SetPageMapping(CGIContext *cgi) {
    CGISetMapMode(cgi, MM_ANISOTROPIC);
    CGISetWindowOrg(cgi, 0, 0);
    CGISetWindowExt(cgi, kWidth * kUnit, kHeight * kUnit);
    CGISetViewportOrg(cgi, 0, kHeight);
    CGISetViewportExt(cgi, kWidth, -kHeight);
}

// The cases on the display driver over a DIB section.
Pixels DisplayPage(const std::vector<Case> &cases) {
    testsupport::DibSurface surface(kWidth, kHeight);
    CGIContext *cgi = CGIAttachDC(surface.dc());
    SetPageMapping(cgi);
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, cgi, nullptr);
    UdxFront *ctx = UdxCreate(UDX_DEV_DISPLAY, &options);
    EXPECT_NE(ctx, nullptr);
    if (ctx) {
        for (const Case &k : cases) Draw(ctx, k);
        UdxDestroy(ctx);
    }
    CGIDetachDC(cgi);
    return SurfacePixels(surface, kWidth);
}

void RecordThroughMetafileDriver(CGIContext *cgi, const std::vector<Case> &cases) {
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, cgi, nullptr);
    options.complexObjects = 1;
    UdxFront *ctx = UdxCreate(UDX_DEV_METAFILE_DC, &options);
    EXPECT_NE(ctx, nullptr);
    if (!ctx) return;
    for (const Case &k : cases) Draw(ctx, k);
    UdxDestroy(ctx);
}

// An enhanced metafile whose frame is a whole number of the reference screen's pixels,
// so that the platform plays it one pixel for one.
Pixels EnhancedMetafilePage(const std::vector<Case> &cases) {
    HDC screen = GetDC(nullptr);
    const int resX = GetDeviceCaps(screen, HORZRES), resY = GetDeviceCaps(screen, VERTRES);
    const int mmX = GetDeviceCaps(screen, HORZSIZE), mmY = GetDeviceCaps(screen, VERTSIZE);
    ReleaseDC(nullptr, screen);
    int sideX = kWidth, sideY = kHeight;
    while (sideX < 4 * kWidth && (sideX * mmX * 100) % resX) ++sideX;
    while (sideY < 4 * kHeight && (sideY * mmY * 100) % resY) ++sideY;
    const RECT frame = {0, 0, sideX * mmX * 100 / resX, sideY * mmY * 100 / resY};
    CGIContext *cgi = CGICreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
    EXPECT_NE(cgi, nullptr);
    if (!cgi) return {};
    SetPageMapping(cgi);
    RecordThroughMetafileDriver(cgi, cases);
    HENHMETAFILE emf = CloseEnhMetaFile(CGIDetachDC(cgi));
    EXPECT_NE(emf, nullptr);
    DeleteEnhMetaFile(CopyEnhMetaFileA(emf, "placements.emf"));
    testsupport::DibSurface s(sideX, sideY);
    const RECT whole = {0, 0, sideX, sideY};
    EXPECT_TRUE(PlayEnhMetaFile(s.dc(), emf, &whole));
    DeleteEnhMetaFile(emf);
    return SurfacePixels(s, sideX);
}

// A Windows metafile that records only its window, as the container's does; played on a
// context whose window and viewport are the page's size.
Pixels WindowsMetafilePage(const std::vector<Case> &cases) {
    CGIContext *cgi = CGICreateMetaFile(nullptr);
    EXPECT_NE(cgi, nullptr);
    if (!cgi) return {};
    CGISetMapMode(cgi, MM_ANISOTROPIC);
    CGISetWindowExt(cgi, kWidth * kUnit, -kHeight * kUnit);
    CGISetWindowOrg(cgi, 0, kHeight * kUnit);
    RecordThroughMetafileDriver(cgi, cases);
    HMETAFILE wmf = CloseMetaFile(CGIDetachDC(cgi));
    EXPECT_NE(wmf, nullptr);
    DeleteMetaFile(CopyMetaFileA(wmf, "placements.wmf"));
    testsupport::DibSurface s(kWidth, kHeight);
    SetMapMode(s.dc(), MM_ANISOTROPIC);
    SetWindowExtEx(s.dc(), kWidth, kHeight, nullptr);
    SetViewportExtEx(s.dc(), kWidth, kHeight, nullptr);
    EXPECT_TRUE(PlayMetaFile(s.dc(), wmf));
    DeleteMetaFile(wmf);
    return SurfacePixels(s, kWidth);
}

// A memory context answering as a raster printer, with or without large bitmaps.
bool g_largeBitmaps = false;
int PrinterCaps(HDC dc, int index) {
    if (index == TECHNOLOGY) return DT_RASPRINTER;
    if (index == RASTERCAPS) return GetDeviceCaps(dc, RASTERCAPS) | (g_largeBitmaps ? RC_BITMAP64 : 0);
    return GetDeviceCaps(dc, index);
}
int LargeBitmapsSetting() { return g_largeBitmaps ? 1 : 0; }

struct AsPrinter {
    UdxPlacementProbe previous;
    explicit AsPrinter(bool large) {
        g_largeBitmaps = large;
        previous = UdxSetPlacementProbe({&PrinterCaps, &LargeBitmapsSetting});
    }
    ~AsPrinter() { UdxSetPlacementProbe(previous); }
};

struct Placements : ::testing::Test {
    gdutest::Started started;
    std::vector<Case> cases;
    void SetUp() override {
        ASSERT_TRUE(started.ok);
        UdxRegisterDisplayDrivers();
        cases = MakeCases();
    }
    void TearDown() override {
        for (Case &k : cases) {
            BmpDestroy(k.source);
            BmpDestroy(k.mask);
        }
    }
};

TEST_F(Placements, EveryGdiOutputDrawsTheSamePlacements) {
    WriteCases(cases);
    std::ofstream list("placements.txt", std::ios::app);
    WritePixels(DisplayPage(cases), "display", list);
    {
        AsPrinter printer(false);
        WritePixels(DisplayPage(cases), "printer", list);
    }
    {
        AsPrinter printer(true);
        WritePixels(DisplayPage(cases), "printer-large", list);
    }
    WritePixels(EnhancedMetafilePage(cases), "emf-played", list);
    WritePixels(WindowsMetafilePage(cases), "wmf-played", list);
    list << "end\n";
}

// The large-bitmap blit: on a printer that takes large bitmaps, when the settings ask for
// it, an unrotated image without mask is one StretchDIBits; otherwise it goes in tiles.
int CALLBACK CountStretch(HDC, HANDLETABLE *, const ENHMETARECORD *r, int, LPARAM count) {
    if (r->iType == EMR_STRETCHDIBITS) ++*reinterpret_cast<int *>(count);
    return 1;
}

int CountStretches(HENHMETAFILE emf) {
    int count = 0;
    EnumEnhMetaFile(nullptr, emf, &CountStretch, &count, nullptr);
    return count;
}

TEST_F(Placements, LargeBitmapPrintersTakeTheImageInOneBlit) {
    std::mt19937 rng(7);
    BmpImage *big = Random(rng, BMP_RGB, 600, 400);
    UdxImage *image = UdxCreateImageCopy(big);
    const WorldRect rect = {0, 400 * kUnit, 600 * kUnit, 0};
    struct Run {
        bool large;
        int stretches;  // 0: more than one
    } runs[] = {{true, 1}, {false, 0}};
    for (const Run &run : runs) {
        AsPrinter printer(run.large);
        const RECT frame = {0, 0, 20000, 15000};
        CGIContext *cgi = CGICreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
        ASSERT_NE(cgi, nullptr);
        CGISetMapMode(cgi, MM_ANISOTROPIC);
        CGISetWindowExt(cgi, 600 * kUnit, 400 * kUnit);
        CGISetViewportOrg(cgi, 0, 400);
        CGISetViewportExt(cgi, 600, -400);
        UdxDeviceOptions options;
        UdxInitDeviceOptions(&options, cgi, nullptr);
        EXPECT_EQ(UdxPlaceImageGdiNoClip(&options, image, &rect, nullptr, nullptr, 0, nullptr, nullptr), 0);
        HENHMETAFILE emf = CloseEnhMetaFile(CGIDetachDC(cgi));
        const int n = CountStretches(emf);
        if (run.stretches)
            EXPECT_EQ(n, run.stretches);
        else
            EXPECT_GT(n, 1);
        DeleteEnhMetaFile(emf);
    }
    UdxReleaseImage(image);
    BmpDestroy(big);
}

}  // namespace dispplace_test
