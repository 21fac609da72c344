// The GDI printer driver on a DIB section standing in for the printer's context: the
// plates of a CMYK drawing (prndriver_check.py compares them with the display driver's
// picture), images by plate, masked placements and patterns, capability answers, the
// band under a new mapping and host drawing.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/cgi/cgi.h"
#include "graphics/colour/colour.h"
#include "testsupport/colourenv.h"
#include "graphics/gdi/gdi.h"
#include "base/base.h"
#include "print/job/job.h"
#include "drawing/drivers/printer/prndriver.h"
#include "print/postscript/postscript.h"
#include "testsupport/surface.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/drivers/builtin.h"
#include "drawing/drivers/display/display.h"
#include "graphics/geometry/geometry.h"

namespace {

// Each test draws through the printer driver onto a DIB section and then reads pixels back or
// questions the driver directly. Page sets up the surface, the mapping, the job and its options;
// Printer() creates a device on them, Draw() sends shapes through UdxPolyCurve, and the device is
// destroyed before pixels are read. With 100 units a pixel and y up, world (4000, 16000) lands at
// pixel (40, 40). The plates test leaves its pictures and a colour table in the folder prndriver,
// where a separate script compares them.
constexpr int kSize = 200;  // pixels, 100 units each, y up

colourtest::ColourConfig *g_config = nullptr;

struct Env : ::testing::Environment {
    // Runs once before the first test. The colour configuration comes first and the drivers last;
    // TearDown undoes the three in the opposite order, so each goes before what was set up ahead
    // of it.
    void SetUp() override {
        g_config = new colourtest::ColourConfig();
        GduInit();
        UdxStartDrivers();
    }
    void TearDown() override {
        UdxStopDrivers();
        GduTerm();
        delete g_config;
    }
};
::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new Env);

ClrColor Cmyk(int c, int m, int y, int k) { return colourtest::Make(CLR_CMYK_PERCENT, c, m, y, k); }
// Zeroing the whole record first gives the fields that are not set here a known value.
FillRecord Uniform(const ClrColor &colour) {
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_UNIFORM;
    fill.uniform.color = colour;
    return fill;
}

// Points and nodes run in parallel, one node byte for each point, and a closed figure repeats its
// first point at the end.
struct Shape {
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    int Count() const { return static_cast<int>(points.size()); }
    // Needs at least one point, because the first one seeds the rectangle. With y up, top is the
    // largest y and bottom the smallest. Every stored point counts, so handles of a curve would
    // widen the result.
    WorldRect Bounds() const {
        WorldRect r = {points[0].x, points[0].y, points[0].x, points[0].y};
        for (const POINT &p : points) {
            r.left = p.x < r.left ? p.x : r.left;
            r.right = p.x > r.right ? p.x : r.right;
            r.top = p.y > r.top ? p.y : r.top;
            r.bottom = p.y < r.bottom ? p.y : r.bottom;
        }
        return r;
    }
};

// The arguments are left, bottom, right, top, unlike the left, top, right, bottom order of a
// WorldRect. The path starts at the bottom left and returns there, which makes five points for
// four corners.
Shape Rect(int32_t l, int32_t b, int32_t r, int32_t t) {
    return {{{l, b}, {r, b}, {r, t}, {l, t}, {l, b}}, {0x08, 0x40, 0x40, 0x40, 0x48}};
}

// On the page the base runs along row 180 from column 20 to 180, and the tip is at pixel (100,
// 20).
Shape Triangle() { return {{{2000, 2000}, {18000, 2000}, {10000, 18000}, {2000, 2000}}, {0x08, 0x40, 0x40, 0x48}}; }

// A DIB section with the test mapping, standing in for the printer, and a job on it.
struct Page {
    // Declared first, so it exists before cgi attaches to its DC and is destroyed only after the
    // destructor body has detached cgi.
    testsupport::DibSurface surface;
    CGIContext *cgi;
    PrintJobRecord *job;
    PsJobState *state;
    // Holds pointers to the job and to the options inside state, not copies, so a test can change
    // either through job and state after the device has been created.
    UdxPrinterDeviceData data;
    explicit Page(COLORREF background = RGB(255, 255, 255), int size = kSize) : surface(size, size, background) {
        cgi = CGIAttachDC(surface.dc());
        // The mode must be set before the extents, as GDI ignores extents in its fixed mapping
        // modes. The viewport origin at the bottom row and the negative height turn y upwards:
        // world y 5000 becomes row 200 - 50 = 150.
        CGISetMapMode(cgi, MM_ANISOTROPIC);
        CGISetWindowOrg(cgi, 0, 0);
        CGISetWindowExt(cgi, size * 100, size * 100);
        CGISetViewportOrg(cgi, 0, size);
        CGISetViewportExt(cgi, size, -size);
        job = PrintJobRecordNew();
        // Zeroed memory leaves every field that is not set below at zero, so a page starts without
        // a plate.
        state = static_cast<PsJobState *>(std::calloc(1, sizeof(PsJobState)));
        job->engineState = state;
        UdxInitDeviceOptions(&state->deviceOptions, cgi, nullptr);
        // The plates test gives its display options the same value, so that both drivers work from
        // the same brush setting.
        state->deviceOptions.brushMode = 2;
        job->printerDeviceState = &state->deviceOptions;
        data = {job, &state->deviceOptions};
    }
    // The options reached through the job refer to cgi, so the job goes first. Tests destroy their
    // device before the page goes out of scope.
    ~Page() {
        PrintJobRecordFree(job);
        CGIDetachDC(cgi);
    }
    // Only adds flags and never clears them, so a page that has been made separating stays so.
    // Without this call the page prints all colours together.
    void Separate(const ClrColor &plate, bool coloured = false) {
        job->flags |= PRINT_FLAG_SEPARATIONS;
        if (coloured) job->flags |= PRINT_FLAG_COLOURED_SEPARATIONS;
        state->plateColour = plate;
    }
    // Each call creates a new device, which the caller ends with UdxDestroy.
    UdxFront *Printer() { return UdxCreate(UDX_DEV_PRINTER, &data); }
};

// Gives null when the last device is of another class; HostDraw relies on this to tell whether it
// was handed a printer.
UdxPrinterDriver *DriverOf(UdxFront *context) { return dynamic_cast<UdxPrinterDriver *>(context->FindLastDevice()); }

// The bounds are worked out from the points on each call, so they cannot disagree with the path. A
// result of 0 is success.
void Draw(UdxFront *ctx, const Shape &s, const FillRecord *fill, const OutlineRecord *outline = nullptr) {
    const UdxStyle style = {fill, outline, nullptr, nullptr, nullptr};
    const WorldRect b = s.Bounds();
    EXPECT_EQ(UdxPolyCurve(ctx, &style, s.Count(), s.points.data(), s.nodes.data(), &b, nullptr), 0);
}

// ---- The plates of a CMYK drawing ----

struct SceneItem {
    Shape shape;
    ClrColor colour;
};

// The order matters: DrawScene takes the triangle by its index, 3. The five colours differ in
// every ink, so each plate gets its own picture; on cyan they carry 20, 70, 0, 40 and 0 per cent.
// The first two rectangles overlap between 6000 and 9000.
std::vector<SceneItem> Scene() {
    return {{Rect(1000, 1000, 9000, 9000), Cmyk(20, 40, 60, 0)},
            {Rect(6000, 6000, 15000, 15000), Cmyk(70, 0, 30, 10)},
            {Rect(11000, 1000, 19000, 8000), Cmyk(0, 90, 0, 50)},
            {Triangle(), Cmyk(40, 20, 0, 80)},
            {Rect(1500, 15000, 8000, 19000), Cmyk(0, 0, 100, 0)}};
}

void DrawScene(UdxFront *ctx) {
    // The triangle goes first so that the rectangles cover parts of it.
    std::vector<SceneItem> scene = Scene();
    const FillRecord under = Uniform(scene[3].colour);
    Draw(ctx, scene[3].shape, &under);
    // The rest keep their listed order, so a later rectangle covers an earlier one; index 3 is
    // already on the page.
    for (size_t i = 0; i < scene.size(); ++i) {
        if (i == 3) continue;
        const FillRecord fill = Uniform(scene[i].colour);
        Draw(ctx, scene[i].shape, &fill);
    }
}

// Writes red, green and blue as decimal numbers, not hexadecimal. The longest result, 255 255 255,
// takes 11 characters and its terminator, well within the 16 bytes.
std::string Hex(COLORREF c) {
    char text[16];
    std::snprintf(text, sizeof text, "%d %d %d", GetRValue(c), GetGValue(c), GetBValue(c));
    return text;
}

// Checks only that the drawing calls succeed and the pictures are saved; comparing the colours is
// left to the script. The paths are relative, so the files appear under the working directory.
TEST(PrinterDriver, PlatesOfACmykDrawing) {
    ::CreateDirectoryA("prndriver", nullptr);
    {
        testsupport::DibSurface shown(kSize, kSize);
        CGIContext *cgi = CGIAttachDC(shown.dc());
        CGISetMapMode(cgi, MM_ANISOTROPIC);
        CGISetWindowExt(cgi, kSize * 100, kSize * 100);
        CGISetViewportOrg(cgi, 0, kSize);
        CGISetViewportExt(cgi, kSize, -kSize);
        UdxDeviceOptions options;
        UdxInitDeviceOptions(&options, cgi, nullptr);
        options.brushMode = 2;
        UdxFront *display = UdxCreate(UDX_DEV_DISPLAY, &options);
        ASSERT_NE(display, nullptr);
        DrawScene(display);
        UdxDestroy(display);
        CGIDetachDC(cgi);
        ASSERT_TRUE(shown.saveBmp("prndriver\\display.bmp"));
    }
    // The position in this array becomes the number in the file name: plate0.bmp is cyan and
    // plate3.bmp is black.
    const ClrColor plates[4] = {Cmyk(100, 0, 0, 0), Cmyk(0, 100, 0, 0), Cmyk(0, 0, 100, 0), Cmyk(0, 0, 0, 100)};
    for (int p = 0; p < 4; ++p) {
        SCOPED_TRACE(p);
        // A new page for each plate, as otherwise the plates would be painted over one another on
        // one surface.
        Page page;
        page.Separate(plates[p]);
        UdxFront *printer = page.Printer();
        ASSERT_NE(printer, nullptr);
        DrawScene(printer);
        UdxDestroy(printer);
        ASSERT_TRUE(page.surface.saveBmp("prndriver\\plate" + std::to_string(p) + ".bmp"));
    }
    // What the colours look like on the display: the scene's and black at every per cent.
    std::ofstream table("prndriver\\colours.txt");
    // Each line holds the four ink percentages and then red, green and blue. The casts to int make
    // the component bytes print as numbers instead of characters.
    for (const SceneItem &item : Scene()) {
        table << "ink " << int(item.colour.comp[0]) << ' ' << int(item.colour.comp[1]) << ' '
              << int(item.colour.comp[2]) << ' ' << int(item.colour.comp[3]) << ' '
              << Hex(ClrToColorRef(nullptr, &item.colour, 0)) << '\n';
    }
    // A plate in grey shows its ink as the same percentage of black, so 20% cyan has to be looked
    // up as black 20. The 101 lines cover every whole percentage.
    for (int k = 0; k <= 100; ++k) {
        const ClrColor grey = Cmyk(0, 0, 0, k);
        table << "black " << k << ' ' << Hex(ClrToColorRef(nullptr, &grey, 0)) << '\n';
    }
}

// ---- Images by plate ----

UdxImage *CmykImage(int c, int m, int y, int k) {
    BmpImage *bitmap = BmpCreate(BMP_CMYK, 8, 8, 0, 0);
    for (int32_t row = 0; row < 8; ++row)
        for (int32_t x = 0; x < 8; ++x) {
            uint8_t *p = BmpPixelAddress(bitmap, x, row);
            p[0] = static_cast<uint8_t>(c), p[1] = static_cast<uint8_t>(m), p[2] = static_cast<uint8_t>(y),
            p[3] = static_cast<uint8_t>(k);
        }
    UdxImage *image = UdxCreateImageCopy(bitmap);
    BmpDestroy(bitmap);
    return image;
}

UdxImage *GreyImage(int value) {
    BmpImage *bitmap = BmpCreate(BMP_GREY, 8, 8, 0, 0);
    BmpFillBytes(bitmap, value);
    UdxImage *image = UdxCreateImageCopy(bitmap);
    BmpDestroy(bitmap);
    return image;
}

// The rectangle covers pixels 40 to 160 both ways, so pixel (100, 100) is its centre, far from any
// edge effects. The image remains the caller's, which lets one image serve several plates.
COLORREF DrawImageOnPlate(UdxImage *image, const ClrColor &plate, bool coloured) {
    Page page;
    page.Separate(plate, coloured);
    UdxFront *printer = page.Printer();
    const WorldRect rect = {4000, 16000, 16000, 4000};
    AffineMatrix identity;
    MtxIdentity(&identity);
    const UdxStyle none = {};
    EXPECT_EQ(UdxDrawImage(printer, &none, image, 5, &rect, &identity, &rect, 0, 0), 0);
    UdxDestroy(printer);
    return page.surface.pixel(100, 100);
}

// A plate in grey shows full ink as 0 and no ink as 255: cyan byte 51 gives 255 - 51 = 204, and
// magenta byte 102 gives 153. A grey image belongs to the black plate alone and keeps its value
// there.
TEST(PrinterDriver, ImagesByPlate) {
    UdxImage *cmyk = CmykImage(51, 102, 0, 0);  // 20% cyan, 40% magenta
    UdxImage *grey = GreyImage(100);
    ASSERT_TRUE(cmyk && grey);
    struct Case {
        const char *name;
        UdxImage *image;
        ClrColor plate;
        bool coloured;
        COLORREF want;
    } cases[] = {
        {"cyan channel in grey", cmyk, Cmyk(100, 0, 0, 0), false, RGB(204, 204, 204)},
        {"magenta channel in grey", cmyk, Cmyk(0, 100, 0, 0), false, RGB(153, 153, 153)},
        {"nothing on yellow", cmyk, Cmyk(0, 0, 100, 0), false, RGB(255, 255, 255)},
        {"no image on a spot plate", cmyk, colourtest::Make(CLR_SPOT, 4, 0, 100, 0, 3), false, RGB(255, 255, 255)},
        {"grey image on the black plate", grey, Cmyk(0, 0, 0, 100), false, RGB(100, 100, 100)},
        {"grey image not on cyan", grey, Cmyk(100, 0, 0, 0), false, RGB(255, 255, 255)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DrawImageOnPlate(c.image, c.plate, c.coloured), c.want);
    }
    // In colour the cyan plate shows cyan only: red drops, green and blue stay.
    const COLORREF coloured = DrawImageOnPlate(cmyk, Cmyk(100, 0, 0, 0), true);
    // The exact shade depends on the colour conversion, so only the relations between the channels
    // are checked.
    EXPECT_LT(GetRValue(coloured), 230);
    EXPECT_EQ(GetGValue(coloured), GetBValue(coloured));
    EXPECT_GT(GetGValue(coloured), GetRValue(coloured));
    UdxReleaseImage(cmyk);
    UdxReleaseImage(grey);
}

// ---- Masked placements and patterns ----

TEST(PrinterDriver, ImageThroughAPathMaskLeavesTheRestAlone) {
    // The blue background shows up stray painting, as neither white nor the red of the image could
    // be mistaken for it.
    Page page(RGB(0, 0, 255));
    UdxFront *printer = page.Printer();
    ASSERT_NE(printer, nullptr);
    BmpImage *red = BmpCreate(BMP_RGB, 4, 4, 0, 0);
    for (int32_t y = 0; y < 4; ++y)
        for (int32_t x = 0; x < 4; ++x) {
            uint8_t *p = BmpPixelAddress(red, x, y);
            // The bytes of a pixel are in the order blue, green, red, so this is pure red.
            p[0] = 0, p[1] = 0, p[2] = 255;
        }
    UdxImage *image = UdxCreateImageCopy(red);
    BmpDestroy(red);
    const Shape t = Triangle();
    // The band is the whole page, so the path alone limits what is painted.
    const WorldRect band = {0, 20000, 20000, 0};
    EXPECT_EQ(DriverOf(printer)->FillPathWithDib(image, t.Count(), t.points.data(), t.nodes.data(), nullptr, nullptr,
                                                 &band),
              0);
    UdxDestroy(printer);
    UdxReleaseImage(image);
    // Inside the triangle red, outside the background it was.
    EXPECT_EQ(page.surface.pixel(100, 120), RGB(255, 0, 0));
    EXPECT_EQ(page.surface.pixel(100, 170), RGB(255, 0, 0));
    // These points lie within the triangle's bounds but outside its sides: at row 40 the triangle
    // reaches only from column 90 to 110. A placement that filled the bounding rectangle would
    // turn them red. Row 195, checked last, is below the base.
    EXPECT_EQ(page.surface.pixel(30, 40), RGB(0, 0, 255));
    EXPECT_EQ(page.surface.pixel(170, 40), RGB(0, 0, 255));
    EXPECT_EQ(page.surface.pixel(100, 195), RGB(0, 0, 255));
}

// An 8 x 8 one-bit pattern of 4-pixel squares as a packed DIB in a memory block.
MemHandle Checkers() {
    const uint32_t bytes = 40 + 8 + 8 * 2;
    MemHandle handle = MemAlloc(0, 0, bytes);
    uint8_t *block = static_cast<uint8_t *>(MemLock(handle, 0));
    std::memset(block, 0, bytes);
    BITMAPINFOHEADER header = {};
    header.biSize = 40;
    header.biWidth = 8;
    header.biHeight = 8;
    header.biPlanes = 1;
    header.biBitCount = 1;
    std::memcpy(block, &header, 40);
    // Makes the second palette entry white; the first stays black from the memset. Set bits
    // therefore select the second entry.
    block[44] = block[45] = block[46] = 0xFF;
    // The upper four rows set their left four bits and the lower four their right four bits, which
    // gives two squares of each colour.
    for (int row = 0; row < 8; ++row) block[48 + 2 * row] = row < 4 ? 0xF0 : 0x0F;
    MemUnlock(handle);
    return handle;
}

TEST(PrinterDriver, TwoColourPatternInsideThePathOnItsPlate) {
    const MemHandle pattern = Checkers();
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_MONOBITMAP1;
    // The fill stores only the handle, so the pattern must stay allocated until the last drawing
    // with it is done.
    fill.twoColor.pattern = pattern;
    // 1600 units are 16 pixels, so each pattern pixel covers 2 x 2 page pixels and each square is
    // 8 pixels wide.
    fill.twoColor.tileWidth = fill.twoColor.tileHeight = 1600;
    fill.twoColor.foreground = Cmyk(60, 0, 0, 0);
    fill.twoColor.background = Cmyk(0, 0, 0, 30);
    const Shape square = Rect(4000, 4000, 16000, 16000);
    const COLORREF fg = ClrToColorRef(nullptr, &fill.twoColor.foreground, 0);
    const COLORREF bg = ClrToColorRef(nullptr, &fill.twoColor.background, 0);
    {
        Page page;
        UdxFront *printer = page.Printer();
        Draw(printer, square, &fill);
        UdxDestroy(printer);
        // The square holds about 120 x 120 = 14,400 pixels, roughly half of each colour, so 1000
        // is a loose lower bound that allows for the way the tiles fall.
        EXPECT_GT(page.surface.count(fg, 40, 40, 160, 160), 1000);
        EXPECT_GT(page.surface.count(bg, 40, 40, 160, 160), 1000);
        // The area is one pixel smaller on each side, so rounding at the edge of the path does not
        // count as a gap.
        EXPECT_EQ(page.surface.count(RGB(255, 255, 255), 41, 41, 159, 159), 0);
        // Nothing outside the square.
        const COLORREF white = RGB(255, 255, 255);
        // Four strips around the square must be wholly white. They stop at 39 and start again at
        // 162, which leaves a narrow frame unchecked for edge rounding.
        EXPECT_EQ(page.surface.count(white, 0, 0, kSize, 39) + page.surface.count(white, 0, 162, kSize, kSize) +
                      page.surface.count(white, 0, 39, 39, 162) + page.surface.count(white, 162, 39, kSize, 162),
                  kSize * 39 + kSize * 38 + 39 * 123 + 38 * 123);
    }
    {
        // On the cyan plate in grey: the foreground is 60% black, the background nothing.
        Page page;
        page.Separate(Cmyk(100, 0, 0, 0));
        UdxFront *printer = page.Printer();
        Draw(printer, square, &fill);
        UdxDestroy(printer);
        const ClrColor sixty = Cmyk(0, 0, 0, 60);
        const COLORREF plateFg = ClrToColorRef(nullptr, &sixty, 0);
        EXPECT_GT(page.surface.count(plateFg, 40, 40, 160, 160), 1000);
        // The two counts together make up the whole page, so no third colour appears, such as the
        // unseparated background or a blend.
        EXPECT_EQ(page.surface.count(plateFg) + page.surface.count(RGB(255, 255, 255)), kSize * kSize);
    }
    MemFree(pattern);
}

// A memory context answering as a 600 dpi raster printer, large bitmaps off whatever the
// settings say.
int PrinterCaps(HDC dc, int index) {
    if (index == TECHNOLOGY) return DT_RASPRINTER;
    if (index == LOGPIXELSX || index == LOGPIXELSY) return 600;
    return GetDeviceCaps(dc, index);
}

TEST(PrinterDriver, TwoColourPatternOnAnEllipseAtPrinterResolution) {
    // An annotation ellipse three inches across at 600 dpi (100 units a pixel), its
    // pattern tiles a quarter inch.
    constexpr int kPage = 2000;
    // The probe applies to the whole program, so the previous one is kept and put back at the end
    // for the tests that follow.
    const UdxPlacementProbe previous = UdxSetPlacementProbe({&PrinterCaps, []() { return 0; }});
    const MemHandle pattern = Checkers();
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_MONOBITMAP1;
    fill.twoColor.pattern = pattern;
    fill.twoColor.foreground = Cmyk(0, 100, 100, 0);
    fill.twoColor.background = Cmyk(100, 0, 0, 0);
    Shape ellipse;
    ellipse.points.resize(32);
    ellipse.nodes.resize(32);
    // The centre is pixel (1000, 1000) and the size 1800 x 1200 pixels, so the bounds run from
    // column 100 to 1900 and row 400 to 1600. The arrays offer room for 32 points and are then cut
    // to the number used, since Count() goes by their size.
    const int n = GduMakeEllipsePath(kPage * 50, kPage * 50, 180000, 120000, 0, 0, 0, 0, 1, 0, 0, 32,
                                     ellipse.points.data(), ellipse.nodes.data());
    ASSERT_GT(n, 0);
    ellipse.points.resize(n);
    ellipse.nodes.resize(n);
    const COLORREF fg = ClrToColorRef(nullptr, &fill.twoColor.foreground, 0);
    const COLORREF bg = ClrToColorRef(nullptr, &fill.twoColor.background, 0);
    // Tiles of a quarter inch, of 16 pixels and of 1,900 pixels (one tile over the bounds
    // corner, whose background must still end at the path).
    for (const int32_t tile : {15000, 1600, 190000}) {
        // At 600 dpi, 15000 units are 150 pixels, a quarter inch. The largest tile, 1900 pixels,
        // is bigger than the ellipse's bounds in both directions.
        SCOPED_TRACE(testing::Message() << "tile " << tile);
        fill.twoColor.tileWidth = fill.twoColor.tileHeight = tile;
        Page page(RGB(255, 255, 255), kPage);
        UdxFront *printer = page.Printer();
        ASSERT_NE(printer, nullptr);
        Draw(printer, ellipse, &fill);
        UdxDestroy(printer);
        // Both colours across the middle; the page corners and a corner of the ellipse's
        // bounds (outside the ellipse) untouched.
        const int c = kPage / 2;
        // The window holds 800 x 600 = 480,000 pixels, so each colour must fill more than about a
        // fifth of it at every tile size.
        EXPECT_GT(page.surface.count(fg, c - 400, c - 300, c + 400, c + 300), 100000);
        EXPECT_GT(page.surface.count(bg, c - 400, c - 300, c + 400, c + 300), 100000);
        const COLORREF white = RGB(255, 255, 255);
        EXPECT_EQ(page.surface.count(white, 0, 0, 200, 200), 200 * 200);
        EXPECT_EQ(page.surface.count(white, kPage - 200, kPage - 200, kPage, kPage), 200 * 200);
        // This block sits just inside the top left corner of the bounds. Even its innermost pixel,
        // near (220, 510), is outside the ellipse: (780/900)² + (490/600)² is about 1.42, more
        // than 1.
        EXPECT_EQ(page.surface.count(white, 120, 410, 220, 510), 100 * 100);
    }
    MemFree(pattern);
    UdxSetPlacementProbe(previous);
}

// ---- Answers, mapping and host drawing ----

TEST(PrinterDriver, CapabilityAnswers) {
    Page page;
    UdxFront *printer = page.Printer();
    ASSERT_NE(printer, nullptr);
    UdxPrinterDriver *driver = DriverOf(printer);
    ASSERT_NE(driver, nullptr);
    // Far beyond the 20,000 units of the page, yet the driver still answers that it is visible.
    const WorldRect distant = {900000, 900000, 900100, 899900};
    EXPECT_EQ(driver->IsRectVisible(&distant), 1);
    FillRecord fountain;
    std::memset(&fountain, 0, sizeof fountain);
    fountain.type = FILL_FOUNTAIN;
    fountain.fountain.blend = 1;
    FillRecord ps;
    std::memset(&ps, 0, sizeof ps);
    ps.type = FILL_POSTSCRIPT;
    EXPECT_EQ(driver->QueryCapability(UDX_CAP_COMPLEX_FILLS, &fountain), 1);  // not separating
    EXPECT_EQ(driver->QueryCapability(UDX_CAP_COMPLEX_FILLS, nullptr), 0);
    // The driver reads the options and job flags at each question, so changing them here alters
    // the answers of a device that already exists.
    page.state->deviceOptions.complexObjects = 1;
    EXPECT_EQ(driver->QueryCapability(UDX_CAP_COMPLEX_FILLS, &ps), 0);
    page.state->deviceOptions.complexObjects = 0;
    EXPECT_EQ(driver->QueryCapability(UDX_CAP_COMPLEX_FILLS, &ps), 1);
    // While separating, the answer for a fountain depends on its blend: 1 is refused here and 3 is
    // accepted below.
    page.job->flags |= PRINT_FLAG_SEPARATIONS;
    EXPECT_EQ(driver->QueryCapability(UDX_CAP_COMPLEX_FILLS, &fountain), 0);
    fountain.fountain.blend = 3;
    EXPECT_EQ(driver->QueryCapability(UDX_CAP_COMPLEX_FILLS, &fountain), 1);
    for (int code : {1, 2, 4, 6, 13, 14, 22}) EXPECT_EQ(driver->QueryCapability(code, nullptr), 0) << code;
    for (int code : {3, 7, 8, 10, 11, 12, 15, 19}) EXPECT_EQ(driver->QueryCapability(code, nullptr), 1) << code;
    EXPECT_EQ(driver->QueryCapability(UDX_CAP_FILLED_TEXT, nullptr), 0);
    page.job->outputOptions |= 1u << 22;
    EXPECT_EQ(driver->QueryCapability(UDX_CAP_FILLED_TEXT, nullptr), 1);
    EXPECT_EQ(UdxGetDeviceType(printer), UDX_DEV_PRINTER);
    UdxDestroy(printer);

    // Creation is refused both when the options are missing and when there is no device data at
    // all.
    UdxPrinterDeviceData missing = {page.job, nullptr};
    EXPECT_EQ(UdxCreate(UDX_DEV_PRINTER, &missing), nullptr);
    EXPECT_EQ(UdxCreate(UDX_DEV_PRINTER, nullptr), nullptr);
}

TEST(PrinterDriver, NewMappingKeepsTheBandOnTheDevice) {
    Page page;
    UdxFront *printer = page.Printer();
    UdxPrinterDriver *driver = DriverOf(printer);
    page.state->deviceOptions.band = {2000, 15000, 12000, 5000};
    // Taken to device pixels before the mapping changes, because CGILPtoDP uses whatever mapping
    // the context has at that moment.
    POINT before[2] = {{2000, 15000}, {12000, 5000}};
    CGILPtoDP(page.cgi, before, before, 2);
    // Half the window extent over the same viewport makes 50 units a pixel, and the origin moves
    // 10 pixels right. The band's left edge, pixel 20, must become (20 - 10) * 50 = 500, and its
    // top, row 50, must become (200 - 50) * 50 = 7500.
    const UdxMapping twice = {0, 0, kSize * 50, kSize * 50, 10, kSize, kSize, -kSize};
    EXPECT_EQ(driver->SetDeviceMapping(&twice), 1);
    const WorldRect &band = page.state->deviceOptions.band;
    POINT after[2] = {{band.left, band.top}, {band.right, band.bottom}};
    CGILPtoDP(page.cgi, after, after, 2);
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(after[i].x, before[i].x) << i;
        EXPECT_EQ(after[i].y, before[i].y) << i;
    }
    EXPECT_NE(band.left, 2000);  // the units did change
    UdxDestroy(printer);
}

// What the host callback found, written through the user value so that the test can check it after
// the call.
struct HostSeen {
    int type = 0;
    int marked = 0;
    CGIContext *output = nullptr;
    uint32_t item = 0;
};

// The 7 is an arbitrary value that the test expects back from DrawThroughHost. If the context has
// no printer driver, marked and output keep their initial values and the checks fail.
int HostDraw(UdxFront *context, uint32_t item, uintptr_t user) {
    HostSeen *seen = reinterpret_cast<HostSeen *>(user);
    seen->type = UdxGetDeviceType(context);
    seen->item = item;
    if (UdxPrinterDriver *driver = DriverOf(context)) {
        seen->marked = driver->Options()->tiledFill;
        seen->output = driver->Options()->cgi;
    }
    const FillRecord fill = Uniform(Cmyk(0, 0, 0, 100));
    // Covers columns 0 to 50 and rows 150 to 200, which includes the pixel (20, 190) read at the
    // end.
    Draw(context, Rect(0, 0, 5000, 5000), &fill);
    return 7;
}

TEST(PrinterDriver, HostDrawsIntoAPrinterContextOnCopies) {
    Page page;
    UdxFront *printer = page.Printer();
    HostSeen seen;
    // The address of seen travels as the user value, so seen must live until the host has finished
    // drawing.
    const UdxHostCallbacks host = {HostDraw, nullptr, nullptr, nullptr, reinterpret_cast<uintptr_t>(&seen)};
    UdxSetHostCallbacks(printer, &host, nullptr);
    EXPECT_EQ(DriverOf(printer)->DrawThroughHost(page.cgi, 42), 7);
    EXPECT_EQ(seen.type, UDX_DEV_PRINTER);
    EXPECT_EQ(seen.item, 42u);
    EXPECT_EQ(seen.marked, 1);
    EXPECT_EQ(seen.output, page.cgi);
    EXPECT_EQ(page.state->deviceOptions.tiledFill, 0);  // the job's own record untouched
    UdxDestroy(printer);
    EXPECT_EQ(page.surface.pixel(20, 190), RGB(0, 0, 0));
}

}  // namespace
