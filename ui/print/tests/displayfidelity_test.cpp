// One scene of every kind of element the annotation layer draws (fills of every type,
// outlines, thick dashed ones among them, graphic text, bold, italic and underlined text
// laid out by the text engine, images, clipping and a lens), drawn through every output: the
// display driver (the reference), the raster driver, the metafile-context driver into a
// Windows and an enhanced metafile (each played by the platform and by the importer),
// the binary and token metafile writers (played by their players), the GDI printer
// driver on a DIB section standing in for the printer's context, and PostScript through
// PrintJobRun. The pictures, the element boxes and the PostScript document are left in
// the working folder; displayfidelity_check.py compares every picture with the
// display's, element by element, and builds the montage.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/base.h"
#include "drawing/drivers/builtin.h"
#include "drawing/drivers/display/display.h"
#include "drawing/drivers/printer/printer.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/drawing.h"
#include "drawing/drivers/raster/udxraster.h"
#include "fills/fillimage.h"
#include "fills/txrlib.h"
#include "fills/vecpat.h"
#include "fills/wrcattr.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "graphics/fonts/fonts.h"
#include "graphics/cgi/cgi.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"
#include "metafile/players/emfplyr/emfplyr.h"
#include "metafile/players/players.h"
#include "metafile/players/nmfplyr/nmfplayer.h"
#include "metafile/stream/mfstream.h"
#include "metafile/writers/mfwriters.h"
#include "print/job/job.h"
#include "print/postscript/postscript.h"
#include "ui/print/printjobdrv.h"
#include "ui/print/printjobrun.h"
#include "testsupport/fmtestenv.h"
#include "testsupport/gdudraw.h"
#include "testsupport/patternblock.h"
#include "testsupport/psjobtest.h"
#include "testsupport/standinprinter.h"
#include "testsupport/surface.h"
#include "testsupport/udxpsfill_env.h"
#include "text/textengine.h"

using namespace pstest;

namespace {

// The page: 600 by 560 pixels at 100 dpi, six columns and five rows of cells.
constexpr int kW = 600, kH = 560, kCellW = 100, kCellH = 112;
constexpr int32_t kUnit = 2540;  // internal units a pixel
// Internal units a record unit of the Windows metafile.
constexpr int32_t kMetaUnit = 846;
// The page in internal units, centred on the origin (left, top, right, bottom).
constexpr WorldRect kPage = {-kW * kUnit / 2, kH * kUnit / 2, kW * kUnit / 2, -kH * kUnit / 2};
constexpr double kPi = 3.14159265358979323846;

using Pixels = std::vector<uint32_t>;  // 0xRRGGBB, top row first

colourtest::ColourConfig *g_config = nullptr;
const char kPrinter[] = "Norva Stand-in Fidelity";

// The text engine's environment: the default style table and a layout context.
struct TextEnv {
    TextStyleTable table;
    TextEnvironment env;
    bool ok = false;
    TextEnv() {
        std::memset(&env, 0, sizeof env);
        ok = ResetTextStyleTable(&table) == 1 && CreateDefaultTextStyle(&table) == 1;
        env.styleTable = &table;
        env.layoutContext = CreateTextLayoutContext(&env);
        ok = ok && env.layoutContext != nullptr;
    }
    ~TextEnv() {
        if (env.layoutContext) DestroyTextLayoutContext(env.layoutContext);
    }
};
TextEnv *g_text = nullptr;

struct Env : ::testing::Environment {
    void SetUp() override {
        g_config = new colourtest::ColourConfig();
        ASSERT_TRUE(InstallProlog(g_config->data()));
        const std::string fonts = WorkPath("fonts");
        ::CreateDirectoryA(fonts.c_str(), nullptr);
        ::WritePrivateProfileStringA("Config", "FontsDir", fonts.c_str(), g_config->Ini().c_str());
        CfgResetForTest();
        fmtest::InstallWineFaces();
        ASSERT_TRUE(FMStartup());
        MemInit();
        ASSERT_TRUE(BlkStoreInit());
        UdxStartMetafiles();
        UdxRegisterDisplayDrivers();
        // The PostScript fill interpreter lies beside the programs.
        const char *binary = std::getenv("NORVA_BINARY_DIR");
        ASSERT_NE(binary, nullptr);
        ASSERT_TRUE(SetDllDirectoryA((std::string(binary) + "\\bin").c_str()));
        ASSERT_TRUE(psfilltest::InstallProcedures());
        g_text = new TextEnv;
        ASSERT_TRUE(g_text->ok);
        // The texture engine's styles file, as installed in the custom folder.
        char custom[MAX_PATH] = "";
        ASSERT_GT(CfgGetCustomDir(custom, sizeof custom), 0);
        const std::string styles = std::string(binary) + "\\bin\\tessivan.txr";
        std::string folder = custom;
        if (folder.back() != '\\') folder += '\\';
        ASSERT_TRUE(CopyFileA(styles.c_str(), (folder + "tessivan.txr").c_str(), FALSE));
        ASSERT_EQ(TxrLibInitQuiet(), 1);
    }
    void TearDown() override {
        delete g_text;
        g_text = nullptr;
        UdxStopMetafiles();
        FMShutdown();
        delete g_config;
    }
};
::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new Env);

using gdudraw::Dashed;
using gdudraw::Rgb;

FillRecord Solid(const ClrColor &c) { return Uniform(c); }

OutlineRecord Pen(int32_t width, const ClrColor &c) { return gdudraw::Pen(width, 0, 0, c); }

OutlineRecord NoPen() {
    OutlineRecord o;
    std::memset(&o, 0, sizeof o);
    o.flags = 1;
    return o;
}

FillRecord Fountain(uint16_t kind, int32_t angle, const ClrColor &from, const ClrColor &to) {
    FillRecord f;
    std::memset(&f, 0, sizeof f);
    f.type = FILL_FOUNTAIN;
    f.fountain.kind = kind;
    f.fountain.angle = angle;
    f.fountain.centreX = 10;
    f.fountain.centreY = -10;
    f.fountain.steps = 64;
    f.fountain.stopCount = 2;
    f.fountain.stops[0] = {from, 0, 0};
    f.fountain.stops[1] = {to, 100, 0};
    return f;
}

// An arrowhead one pen width long per 127000 record units.
MemHandle Arrowhead() {
    const POINT pts[4] = {{-381000, 190500}, {0, 0}, {-381000, -190500}, {-381000, 190500}};
    const uint8_t nodes[4] = {0x08, 0x40, 0x40, 0x48};
    MemHandle h = 0;
    uint8_t *p = nullptr;
    const uint32_t size = ArrowheadRecordBytes(4);
    if (!MemAllocLock(&h, &p, size)) return 0;
    std::memset(p, 0, size);
    const int32_t inset = 254000;
    const uint16_t count = 4, offset = 11;
    std::memcpy(p, &inset, 4);
    std::memcpy(p + 4, &count, 2);
    std::memcpy(p + 6, &offset, 2);
    std::memcpy(p + 10, nodes, 4);
    std::memcpy(p + 15, pts, sizeof pts);
    MemUnlock(h);
    return h;
}

// Four coloured quarters and a light stripe: turned over or mirrored it differs.
BmpImage *QuarterImage() {
    BmpImage *image = BmpCreate(BMP_RGB, 32, 24, 0, 0);
    if (!image) return nullptr;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 32; ++x) {
            uint8_t *p = BmpPixelAddress(image, x, y);
            int r, g, b;
            if (y < 12) r = x < 16 ? 220 : 30, g = x < 16 ? 30 : 180, b = 30;
            else r = x < 16 ? 30 : 230, g = x < 16 ? 30 : 200, b = x < 16 ? 220 : 20;
            if (y >= 2 && y < 5 && x < 24) r = g = b = 250;
            p[0] = static_cast<uint8_t>(b), p[1] = static_cast<uint8_t>(g), p[2] = static_cast<uint8_t>(r);
        }
    return image;
}

// A one-bit letter L with a bar across its top: set bits are the ink.
BmpImage *OneBitImage(bool inkIsSet) {
    BmpImage *image = BmpCreate(BMP_MONO, 24, 24, 0, 0);
    if (!image) return nullptr;
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x) {
            const bool ink = (x >= 3 && x < 9 && y >= 3) || (y >= 18 && x >= 3) || (y < 3 && x >= 12);
            uint8_t *row = BmpPixelAddress(image, 0, y);
            const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
            if (ink == inkIsSet) row[x >> 3] |= bit;
            else row[x >> 3] &= static_cast<uint8_t>(~bit);
        }
    return image;
}

// The cell's pixel box (x right, y down), inset by 4 pixels: the element's box.
RECT CellBox(int col, int row) {
    return {col * kCellW + 4, row * kCellH + 4, (col + 1) * kCellW - 4, (row + 1) * kCellH - 4};
}

struct Element {
    const char *name;
    int col, row;
};
const Element kElements[] = {
    {"solid-dashed", 0, 0},     {"fountain-linear", 1, 0}, {"fountain-radial", 2, 0},
    {"fountain-conical", 3, 0}, {"fountain-square", 4, 0}, {"pattern-two-colour", 5, 0},
    {"pattern-full-colour", 0, 1}, {"texture", 1, 1},       {"postscript-fill", 2, 1},
    {"dashes", 3, 1},           {"joins-caps", 4, 1},      {"arrowheads", 5, 1},
    {"text-plain", 0, 2},       {"text-on-path", 1, 2},    {"text-rotated", 2, 2},
    {"image-upright", 3, 2},    {"image-rotated", 4, 2},   {"image-one-bit", 5, 2},
    {"image-masked", 0, 3},     {"image-tinted", 1, 3},    {"image-sheared", 2, 3},
    {"clipping", 3, 3},         {"lens", 4, 3},
    {"dashes-thick", 0, 4},     {"text-bold", 1, 4},       {"text-italic", 2, 4},
    {"text-underlined", 3, 4},  {"text-all-styles", 4, 4},
};

// Host items: the tiles of the full-colour pattern and of the texture.
constexpr uint32_t kColourTile = 91, kTextureTile = 92;
constexpr uint32_t kLensKey = 5;

// A page every output draws: its drawing and the host callbacks its tiles and lenses take.
struct Drawing {
    virtual ~Drawing() = default;
    virtual void DrawAll(UdxFront *ctx) const = 0;
    virtual UdxHostCallbacks Host() const = 0;
};

// Draws the scene at `unit` internal units a pixel.
class Scene : public Drawing {
public:
    explicit Scene(int32_t unit) : u(unit) {}
    int32_t u;
    // Where the page's top left corner lies, in pixels left of and above the origin.
    double originX = 0, originY = 0;
    int face = 0;
    MemHandle pattern = 0, arrow = 0;
    UdxImage *rgb = nullptr, *mono = nullptr, *masked = nullptr;
    ClrXform *tint = nullptr;
    // Off: the lens is left out, so that its box shows what lies beneath it unchanged.
    bool withLens = true;

    POINT At(double x, double y) const {
        return {static_cast<LONG>(std::lround((x - originX) * u)), static_cast<LONG>(std::lround((kH - y - originY) * u))};
    }
    WorldRect Box(double l, double t, double r, double b) const {
        const POINT a = At(l, t), c = At(r, b);
        return {a.x, a.y, c.x, c.y};
    }
    void Path(UdxFront *ctx, const UdxStyle &s, const std::vector<POINT> &p, const std::vector<uint8_t> &n) const {
        WorldRect b = {p[0].x, p[0].y, p[0].x, p[0].y};
        for (const POINT &q : p) {
            b.left = std::min<LONG>(b.left, q.x), b.right = std::max<LONG>(b.right, q.x);
            b.bottom = std::min<LONG>(b.bottom, q.y), b.top = std::max<LONG>(b.top, q.y);
        }
        UdxPolyCurve(ctx, &s, static_cast<int>(p.size()), p.data(), n.data(), &b, nullptr);
    }
    // A closed rectangle of pixels, y down.
    void Rect(UdxFront *ctx, const UdxStyle &s, double l, double t, double r, double b) const {
        Path(ctx, s, {At(l, b), At(r, b), At(r, t), At(l, t), At(l, b)}, {0x08, 0x40, 0x40, 0x40, 0x48});
    }
    // A closed polygon of n corners round (cx, cy).
    void Polygon(UdxFront *ctx, const UdxStyle &s, double cx, double cy, double radius, int n, int step = 1) const {
        std::vector<POINT> p;
        std::vector<uint8_t> nodes;
        for (int i = 0; i <= n; ++i) {
            const double a = -kPi / 2 + 2 * kPi * ((i * step) % n) / n;
            p.push_back(At(cx + radius * std::cos(a), cy + radius * std::sin(a)));
            nodes.push_back(i == 0 ? 0x08 : i == n ? 0x48 : 0x40);
        }
        Path(ctx, s, p, nodes);
    }
    void Ellipse(UdxFront *ctx, const UdxStyle &s, double cx, double cy, double rx, double ry) const {
        const POINT c = At(cx, cy);
        const WorldRect b = Box(cx - rx, cy - ry, cx + rx, cy + ry);
        UdxEllipse(ctx, &s, c.x, c.y, static_cast<int32_t>(2 * rx * u), static_cast<int32_t>(2 * ry * u), 0, 0, 0, 0,
                   &b, nullptr);
    }
    // Text of `size` pixels whose origin is at (x, y), turned by `degrees` about it.
    void Text(UdxFront *ctx, const UdxStyle &s, const char *text, double x, double y, double size,
              double degrees) const {
        const int n = static_cast<int>(std::strlen(text));
        std::vector<uint16_t> codes(text, text + n);
        std::vector<int32_t> widths(n);
        AffineMatrix identity;
        MtxIdentity(&identity);
        const int32_t height = static_cast<int32_t>(size * u);
        FontHandle font = FMCreateFont(nullptr, face, 0, height, &identity, 0, 0);
        FMGetCharWidths(font, codes.data(), n, widths.data());
        FMReleaseFont(font);
        std::vector<POINT> positions(n);
        int32_t pen = 0;
        for (int i = 0; i < n; ++i) positions[i] = {pen, 0}, pen += widths[i];
        const double a = degrees * kPi / 180;
        const POINT o = At(x, y);
        const AffineMatrix m = {std::cos(a), -std::sin(a), double(o.x), std::sin(a), std::cos(a), double(o.y)};
        // The bounds hold the text whatever its turn: its advance and a size round it.
        const double reach = double(pen) / u + size;
        const WorldRect box = Box(x - reach, y - reach, x + reach, y + reach);
        UdxSimpleWideText(ctx, &s, face, 0, height, 0, &m, positions.data(), codes.data(), n, &box);
    }
    // Characters one by one along an arc round (cx, cy), each upright to the arc.
    void TextOnArc(UdxFront *ctx, const UdxStyle &s, const char *text, double cx, double cy, double radius,
                   double size) const {
        AffineMatrix identity;
        MtxIdentity(&identity);
        const int32_t height = static_cast<int32_t>(size * u);
        FontHandle font = FMCreateFont(nullptr, face, 0, height, &identity, 0, 0);
        double along = 0;
        const int n = static_cast<int>(std::strlen(text));
        std::vector<int32_t> widths(n);
        std::vector<uint16_t> codes(text, text + n);
        FMGetCharWidths(font, codes.data(), n, widths.data());
        FMReleaseFont(font);
        double total = 0;
        for (int32_t w : widths) total += double(w) / u;
        along = -total / 2;
        for (int i = 0; i < n; ++i) {
            const double mid = along + double(widths[i]) / u / 2;
            const double theta = mid / radius;  // from the top of the circle, clockwise on the page
            const double px = cx + radius * std::sin(theta), py = cy - radius * std::cos(theta);
            // The character's origin half its width back along the tangent.
            const double half = double(widths[i]) / u / 2;
            const double ox = px - half * std::cos(theta), oy = py - half * std::sin(theta);
            const POINT o = At(ox, oy);
            // Page y is up in internal units: the page turn by theta clockwise.
            const double a = -theta;
            const AffineMatrix m = {std::cos(a), -std::sin(a), double(o.x), std::sin(a), std::cos(a), double(o.y)};
            const POINT zero = {0, 0};
            const WorldRect box = Box(cx - radius - size, cy - radius - size, cx + radius + size, cy + size);
            UdxSimpleWideText(ctx, &s, face, 0, height, 0, &m, &zero, &codes[i], 1, &box);
            along += double(widths[i]) / u;
        }
    }
    // A line of text laid out and drawn by the text engine, its frame's top left corner
    // at (x, y), `size` pixels, in the scene's face and the style word given: the glyphs
    // in the styled font, an underline as the engine's bar.
    void EngineText(UdxFront *ctx, const ClrColor &colour, const char *text, double x, double y, double size,
                    uint32_t styleWord) const {
        TextFlowFrame d;
        std::memset(&d, 0, sizeof d);
        d.flowFlags = FLOW_RECTANGULAR;
        MtxIdentity(&d.placement);
        const POINT at = At(x, y);
        d.placement.tx = at.x;
        d.placement.ty = at.y;
        d.columnCount = 1;
        d.equalColumns = 1;
        d.columns[0][0] = 400 * u;
        d.bottom = -200 * u;
        d.frameId = 1;
        TextObject *object = CreateTextObject(&g_text->env, &d, GetFrameTextStyle(&g_text->table), 0);
        ASSERT_NE(object, nullptr);
        TextParagraph *p = object->paragraphs.items[0];
        for (const char *c = text; *c; ++c) p->InsertCell(p->charCount, static_cast<uint8_t>(*c), 0);
        const FillRecord fill = Solid(colour);
        WFillHandle handle(&fill, 0, nullptr);
        const OutlineRecord none = NoPen();
        WOutlineHandle noOutline(&none, 0, nullptr);
        TextFormatRecord format;
        std::memset(&format, 0, sizeof format);
        format.groupMask = TF_FILL | TF_OUTLINE | TF_FACE | TF_SIZE | TF_STYLE_FACE | TF_STYLE_UNDERLINE;
        format.fill = &handle;
        format.outline = &noOutline;
        format.font.face = face;
        format.font.size = static_cast<int32_t>(size * u);
        format.font.styleWord = styleWord;
        {
            TextStyleAccess style(p, p->styleNumber);
            for (int32_t i = 0; i < p->charCount; ++i) EXPECT_TRUE(p->ApplyFormatToCell(i, &format, style.Get(), 0));
        }
        p->Measure(0, p->charCount - 1);
        MarkTextLines(object, 0, 3);
        EXPECT_EQ(RenderTextToUdx(object, ctx, 0), 0);
        DestroyTextObject(object);
    }
    // An image into the pixel rectangle, turned by `degrees` and sheared by `shear` about
    // its centre. A placement acts about the bounds' lower-left corner, the bounds being
    // the part of the image rectangle to draw (here all of it).
    void Image(UdxFront *ctx, const UdxStyle &s, UdxImage *image, int kind, double l, double t, double r, double b,
               double degrees = 0, double shear = 0) const {
        const WorldRect rect = Box(l, t, r, b);
        if (degrees == 0 && shear == 0) {
            UdxDrawImage(ctx, &s, image, kind, &rect, nullptr, &rect, 0, 0);
            return;
        }
        const POINT c = At((l + r) / 2, (t + b) / 2);
        const double a = degrees * kPi / 180;
        // Turn, then shear along x, about the centre, taken relative to the corner.
        const double ca = std::cos(a), sa = std::sin(a);
        const double m00 = ca + shear * sa, m01 = -sa + shear * ca, m10 = sa, m11 = ca;
        const double cx = c.x - rect.left, cy = c.y - rect.bottom;
        const AffineMatrix m = {m00, m01, cx - m00 * cx - m01 * cy, m10, m11, cy - m10 * cx - m11 * cy};
        UdxDrawImage(ctx, &s, image, kind, &rect, &m, &rect, 0, 0);
    }

    // The tiles' content, drawn into the tile's own context (0 to the tile's size).
    static int DrawTile(UdxFront *c, uint32_t item, uintptr_t user) {
        const Scene *scene = reinterpret_cast<const Scene *>(user);
        const int32_t w = 20 * scene->u, h = 20 * scene->u;
        const OutlineRecord none = NoPen();
        auto box = [&](int32_t l, int32_t b, int32_t r, int32_t t, const ClrColor &colour) {
            const FillRecord f = Solid(colour);
            const UdxStyle s = {&f, &none, nullptr, nullptr, nullptr};
            const POINT p[5] = {{l, b}, {r, b}, {r, t}, {l, t}, {l, b}};
            const uint8_t n[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
            const WorldRect bounds = {l, t, r, b};
            return UdxPolyCurve(c, &s, 5, p, n, &bounds, nullptr) == 0;
        };
        if (item == kColourTile)
            return box(0, 0, w, h, Rgb(250, 240, 200)) && box(w / 10, h / 10, w / 2, h / 2, Rgb(200, 30, 30)) &&
                   box(w / 2, h / 2, w * 9 / 10, h * 9 / 10, Rgb(30, 90, 200));
        if (item == kTextureTile) {
            bool ok = box(0, 0, w, h, Rgb(150, 100, 50));
            for (int i = 0; i < 4; ++i)
                ok = ok && box(0, i * h / 4, w, i * h / 4 + h / 10, Rgb(110 + 20 * i, 70, 30));
            return ok && box(w / 3, h / 3, w / 2, h * 2 / 3, Rgb(230, 200, 140));
        }
        return 0;
    }
    // What lies beneath the lens: its cell's stripes.
    static int Beneath(UdxFront *c, uint32_t key, uintptr_t user) {
        if (key != kLensKey) return 0;
        reinterpret_cast<const Scene *>(user)->LensStripes(c);
        return 1;
    }
    UdxHostCallbacks Host() const override {
        UdxHostCallbacks h = {};
        h.draw = DrawTile;
        h.item1 = DrawTile;
        h.item2 = Beneath;
        h.userData = reinterpret_cast<uintptr_t>(this);
        return h;
    }
    void LensStripes(UdxFront *ctx) const {
        const OutlineRecord none = NoPen();
        const FillRecord a = Solid(Rgb(230, 60, 40)), b = Solid(Rgb(40, 160, 70));
        const UdxStyle sa = {&a, &none, nullptr, nullptr, nullptr}, sb = {&b, &none, nullptr, nullptr, nullptr};
        const double x0 = 4 * kCellW, y0 = 3 * kCellH;
        for (int i = 0; i < 4; ++i) Rect(ctx, i % 2 ? sb : sa, x0 + 8 + 21 * i, y0 + 10, x0 + 29 + 21 * i, y0 + 102);
    }

    void Draw(UdxFront *ctx) const {
        const OutlineRecord none = NoPen();
        const OutlineRecord black = Pen(3 * u, Rgb(0, 0, 0));
        auto cx = [](int col) { return col * kCellW + kCellW / 2.0; };
        auto cy = [](int row) { return row * kCellH + kCellH / 2.0; };

        // Row 0: fills.
        {
            const FillRecord f = Solid(Rgb(250, 200, 40));
            const OutlineRecord dashed = Dashed(Pen(5 * u, Rgb(20, 20, 120)), {3, 2});
            const UdxStyle s = {&f, &dashed, nullptr, nullptr, nullptr};
            Rect(ctx, s, 14, 16, 86, 96);
        }
        {
            const FillRecord f = Fountain(FOUNTAIN_LINEAR, 30000000, Rgb(20, 40, 200), Rgb(250, 250, 120));
            const UdxStyle s = {&f, &none, nullptr, nullptr, nullptr};
            Ellipse(ctx, s, cx(1), cy(0), 42, 48);
        }
        {
            const FillRecord f = Fountain(FOUNTAIN_RADIAL, 0, Rgb(200, 20, 40), Rgb(255, 255, 255));
            const UdxStyle s = {&f, &black, nullptr, nullptr, nullptr};
            Ellipse(ctx, s, cx(2), cy(0), 40, 46);
        }
        {
            const FillRecord f = Fountain(FOUNTAIN_CONICAL, 45000000, Rgb(0, 120, 60), Rgb(240, 240, 240));
            const UdxStyle s = {&f, &none, nullptr, nullptr, nullptr};
            Rect(ctx, s, 3 * kCellW + 10, 10, 3 * kCellW + 90, 102);
        }
        {
            const FillRecord f = Fountain(FOUNTAIN_SQUARE, 20000000, Rgb(120, 0, 160), Rgb(250, 220, 250));
            const UdxStyle s = {&f, &none, nullptr, nullptr, nullptr};
            Rect(ctx, s, 4 * kCellW + 10, 10, 4 * kCellW + 90, 102);
        }
        {
            FillRecord f;
            std::memset(&f, 0, sizeof f);
            f.type = FILL_MONOBITMAP1;
            f.twoColor.pattern = pattern;
            f.twoColor.tileWidth = f.twoColor.tileHeight = 16 * u;
            f.twoColor.foreground = Rgb(0, 0, 160);
            f.twoColor.background = Rgb(255, 230, 0);
            const UdxStyle s = {&f, &black, nullptr, nullptr, nullptr};
            Polygon(ctx, s, cx(5), cy(0) + 4, 46, 5);  // a pentagon
        }

        // Row 1: tiled and PostScript fills, outlines.
        for (int k = 0; k < 2; ++k) {
            FillRecord f;
            std::memset(&f, 0, sizeof f);
            f.type = k == 0 ? FILL_COLORBITMAP : FILL_TEXTURE;
            f.tiled.tileData = k == 0 ? kColourTile : kTextureTile;
            f.tiled.tileWidth = f.tiled.tileHeight = 20 * u;
            f.tiled.pictureRect[0] = 0, f.tiled.pictureRect[1] = 20 * u;
            f.tiled.pictureRect[2] = 20 * u, f.tiled.pictureRect[3] = 0;
            const UdxStyle s = {&f, &black, nullptr, nullptr, nullptr};
            Rect(ctx, s, k * kCellW + 12, kCellH + 12, k * kCellW + 88, kCellH + 100);
        }
        {
            FillRecord f;
            std::memset(&f, 0, sizeof f);
            f.type = FILL_POSTSCRIPT;
            f.postScript.procedure = PsProcsGetByIndex(PSPROC_KIND_FILL, 0);
            f.postScript.paramCount = static_cast<int16_t>(PsProcsGetParams(f.postScript.procedure, f.postScript.params, nullptr));
            const UdxStyle s = {&f, &black, nullptr, nullptr, nullptr};
            Rect(ctx, s, 2 * kCellW + 12, kCellH + 12, 2 * kCellW + 88, kCellH + 100);
        }
        {
            const double x0 = 3 * kCellW, y0 = kCellH;
            for (int i = 0; i < 3; ++i) {
                const OutlineRecord plain = Pen((3 + 2 * i) * u, Rgb(i == 1 ? 200 : 0, 60 * i, 100));
                const OutlineRecord o = i == 0 ? Dashed(plain, {4, 2}) : i == 1 ? Dashed(plain, {1, 1})
                                                                                 : Dashed(plain, {6, 2, 1, 2});
                const UdxStyle s = {nullptr, &o, nullptr, nullptr, nullptr};
                Path(ctx, s, {At(x0 + 10, y0 + 20 + 30 * i), At(x0 + 90, y0 + 30 + 30 * i)}, {0x00, 0x40});
            }
        }
        {
            const double x0 = 4 * kCellW, y0 = kCellH;
            for (int i = 0; i < 3; ++i) {
                OutlineRecord o = Pen(8 * u, Rgb(40 * i, 100, 200 - 60 * i));
                o.join = static_cast<uint16_t>(i);
                o.cap = static_cast<uint16_t>(i);
                const UdxStyle s = {nullptr, &o, nullptr, nullptr, nullptr};
                const double y = y0 + 22 + 32 * i;
                Path(ctx, s, {At(x0 + 14, y + 12), At(x0 + 38, y - 10), At(x0 + 62, y + 12), At(x0 + 84, y - 8)},
                     {0x00, 0x40, 0x40, 0x40});
            }
        }
        {
            const double x0 = 5 * kCellW, y0 = kCellH;
            OutlineRecord o = Pen(3 * u, Rgb(160, 0, 60));
            o.startArrow = o.endArrow = arrow;
            const UdxStyle s = {nullptr, &o, nullptr, nullptr, nullptr};
            Path(ctx, s, {At(x0 + 16, y0 + 90), At(x0 + 20, y0 + 10), At(x0 + 80, y0 + 100), At(x0 + 84, y0 + 20)},
                 {0x00, 0xC0, 0xC0, 0x80});
        }

        // Row 2: graphic text and images.
        {
            const FillRecord f = Solid(Rgb(160, 0, 0));
            const UdxStyle s = {&f, &none, nullptr, nullptr, nullptr};
            Text(ctx, s, "Norva", 10, 2 * kCellH + 50, 30, 0);
            const FillRecord g = Solid(Rgb(0, 0, 0));
            const UdxStyle sg = {&g, &none, nullptr, nullptr, nullptr};
            Text(ctx, sg, "map 42", 10, 2 * kCellH + 90, 22, 0);
            const FillRecord b = Solid(Rgb(0, 60, 160));
            const UdxStyle sb = {&b, &none, nullptr, nullptr, nullptr};
            TextOnArc(ctx, sb, "ROUND ARC", cx(1), 2 * kCellH + 90, 60, 18);
            const FillRecord gr = Solid(Rgb(0, 120, 40));
            const UdxStyle sgr = {&gr, &none, nullptr, nullptr, nullptr};
            Text(ctx, sgr, "Turn 30", 2 * kCellW + 14, 2 * kCellH + 96, 24, 35);
        }
        {
            const UdxStyle plain = {};
            Image(ctx, plain, rgb, 5, 3 * kCellW + 10, 2 * kCellH + 20, 3 * kCellW + 90, 2 * kCellH + 80);
            Image(ctx, plain, rgb, 5, 4 * kCellW + 18, 2 * kCellH + 26, 4 * kCellW + 82, 2 * kCellH + 74, 30);
            // One bit: ink in the fill's colour, the rest in the outline's.
            const FillRecord ink = Solid(Rgb(0, 90, 30));
            const OutlineRecord paper = Pen(u, Rgb(255, 240, 180));
            const UdxStyle coloured = {&ink, &paper, nullptr, nullptr, nullptr};
            Image(ctx, coloured, mono, 2, 5 * kCellW + 14, 2 * kCellH + 14, 5 * kCellW + 86, 2 * kCellH + 86);
        }

        // Row 3: masked, tinted, sheared images; clipping; the lens.
        {
            const UdxStyle plain = {};
            Image(ctx, plain, masked, 5, 10, 3 * kCellH + 20, 90, 3 * kCellH + 80);
            UdxPushTint(ctx, static_cast<int32_t>(reinterpret_cast<intptr_t>(tint)));
            Image(ctx, plain, rgb, 5, kCellW + 10, 3 * kCellH + 20, kCellW + 90, 3 * kCellH + 80);
            UdxPopTint(ctx);
            Image(ctx, plain, rgb, 5, 2 * kCellW + 22, 3 * kCellH + 30, 2 * kCellW + 78, 3 * kCellH + 72, 0, 0.5);
        }
        {
            // A star cut to the left half of its cell and a band across it.
            GduShape clip = {};
            clip.kind = GDU_SHAPE_RECT;
            const WorldRect r = Box(3 * kCellW + 8, 3 * kCellH + 20, 3 * kCellW + 62, 3 * kCellH + 92);
            clip.b = r.left, clip.a = r.top, clip.d = r.right, clip.c = r.bottom;
            UdxAddClippingRegion(ctx, &clip, 0);
            const FillRecord f = Solid(Rgb(220, 100, 0));
            const UdxStyle s = {&f, &black, nullptr, nullptr, nullptr};
            Polygon(ctx, s, cx(3), cy(3), 46, 5, 2);
            UdxRemoveLastClippingRegion(ctx);
        }
        LensStripes(ctx);
        if (withLens) {
            UdxLensRecord lens = {};
            lens.kind = UDX_LENS_COLOR;
            lens.key = kLensKey;
            lens.color.kind = CLR_XFORM_INVERT;
            lens.color.rate = 1000;
            const UdxStyle s = {nullptr, nullptr, &lens, nullptr, nullptr};
            Ellipse(ctx, s, cx(4), cy(3), 34, 34);
        }

        // Row 4: thick dashed outlines and styled text.
        {
            const double x0 = 0, y0 = 4 * kCellH;
            // The style picker's first dashes (one element: dash and gap alike) round a
            // rectangle, gaps of one pen width, a pen the display strokes as polygons, and
            // an odd pattern, whose second round swaps dashes and gaps. The pens of 3.2
            // pixels are 3 pixels on the display, thinner than it strokes as polygons, and
            // wider than a screen pixel at the Windows metafile's 846 units a pixel too,
            // below which the container's picture counts dashes in a screen pixel.
            const OutlineRecord rect = Dashed(Pen(static_cast<int32_t>(3.2 * u), Rgb(200, 0, 40)), {2});
            const UdxStyle sr = {nullptr, &rect, nullptr, nullptr, nullptr};
            Rect(ctx, sr, x0 + 12, y0 + 10, x0 + 88, y0 + 46);
            const struct {
                double width;
                std::initializer_list<uint16_t> dashes;
            } lines[] = {{3.2, {1, 1}}, {6, {4}}, {4, {3, 1, 1}}};
            for (int i = 0; i < 3; ++i) {
                const int32_t width = static_cast<int32_t>(lines[i].width * u);
                const OutlineRecord o = Dashed(Pen(width, Rgb(20 + 60 * i, 40, 160 - 50 * i)), lines[i].dashes);
                const UdxStyle s = {nullptr, &o, nullptr, nullptr, nullptr};
                const double y = y0 + 62 + 18 * i;
                Path(ctx, s, {At(x0 + 10, y), At(x0 + 90, y)}, {0x00, 0x40});
            }
        }
        {
            const double y = 4 * kCellH + 30;
            const uint32_t underline = 1u << 18;
            EngineText(ctx, Rgb(170, 0, 0), "Bold", kCellW + 8, y, 28, 0x1000);
            EngineText(ctx, Rgb(140, 0, 90), "Italic", 2 * kCellW + 8, y, 28, 0x80);
            EngineText(ctx, Rgb(0, 70, 150), "Under", 3 * kCellW + 8, y, 28, 0x40 | underline);
            EngineText(ctx, Rgb(0, 110, 40), "Map", 4 * kCellW + 8, y, 30, 0x2000 | underline);
        }
    }
    // The scene as an application draws a picture with lenses: a recording pass when the
    // drawing context takes one, then the drawing.
    void DrawAll(UdxFront *ctx) const override {
        if (UdxAcceptsRecording(ctx)) {
            UdxBeginRecording(ctx, nullptr);
            Draw(ctx);
            UdxEndRecording(ctx);
        }
        Draw(ctx);
    }
};

// Everything the scene holds, made once.
struct Material {
    MemHandle pattern = testsupport::PatternBlock(8, 8, [](int x, int y) { return (y < 4) == (x < 4); });
    MemHandle arrow = Arrowhead();
    BmpImage *rgbBits = QuarterImage(), *monoBits = OneBitImage(true), *maskedBits = QuarterImage();
    UdxImage *rgb = UdxCreateImageFromBitmap(rgbBits);
    UdxImage *mono = UdxCreateImageFromBitmap(monoBits);
    UdxImage *masked = UdxCreateImageFromBitmap(maskedBits);
    ClrXform *tint = ClrXformCreate(nullptr, 50, CLR_XFORM_TINT);
    Material() {
        // The mask keeps a disc: its corners are not drawn.
        BmpImage *mask = BmpCreate(BMP_MONO, 32, 24, 0, 0);
        for (int y = 0; mask && y < 24; ++y)
            for (int x = 0; x < 32; ++x) {
                const double dx = (x - 15.5) / 16, dy = (y - 11.5) / 12;
                uint8_t *row = BmpPixelAddress(mask, 0, y);
                const uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
                if (dx * dx + dy * dy <= 1) row[x >> 3] |= bit;
                else row[x >> 3] &= static_cast<uint8_t>(~bit);
            }
        BmpImage *old = nullptr;
        if (masked && mask) UdxSetImageMask(masked, mask, &old);
        BmpDestroy(mask);
        BmpDestroy(old);
    }
    ~Material() {
        for (UdxImage *i : {rgb, mono, masked})
            if (i) UdxReleaseImage(i);
        for (BmpImage *b : {rgbBits, monoBits, maskedBits}) BmpDestroy(b);
        if (pattern) MemFree(pattern);
        if (arrow) MemFree(arrow);
    }
    bool ok() const { return pattern && arrow && rgb && mono && masked && tint; }
    Scene At(int32_t unit) const {
        Scene s(unit);
        s.face = fmtest::FaceIndex("Liberation Sans");
        if (s.face < 0) s.face = fmtest::FaceIndex("DejaVu Sans");
        s.pattern = pattern, s.arrow = arrow, s.rgb = rgb, s.mono = mono, s.masked = masked, s.tint = tint;
        // Every output draws the page centred on the origin, as the print manager lays it
        // out: fills whose pattern is tied to the page (PostScript procedures) then start
        // at the same place on all of them.
        s.originX = kW / 2.0;
        s.originY = kH / 2.0;
        return s;
    }
};

// ---- pictures ----

bool Save(const Pixels &pixels, const std::string &name) {
    if (pixels.size() != size_t(kW) * kH) return false;
    testsupport::DibSurface s(kW, kH);
    GdiFlush();
    std::memcpy(const_cast<uint32_t *>(s.bits()), pixels.data(), pixels.size() * 4);
    return s.saveBmp(WorkPath((name + ".bmp").c_str()));
}

Pixels SurfacePixels(const testsupport::DibSurface &s, int stride = kW) {
    GdiFlush();
    Pixels v(size_t(kW) * kH);
    for (int y = 0; y < kH; ++y)
        for (int x = 0; x < kW; ++x) v[size_t(y) * kW + x] = s.bits()[size_t(y) * stride + x] & 0xFFFFFF;
    return v;
}

// A DIB section of the page, y up, `unit` internal units a pixel.
struct Surface {
    testsupport::DibSurface dib{kW, kH};
    CGIContext *cgi;
    explicit Surface(int32_t unit = kUnit) {
        cgi = CGIAttachDC(dib.dc());
        CGISetMapMode(cgi, MM_ANISOTROPIC);
        Scale(unit);
        CGISetViewportOrg(cgi, 0, kH);
        CGISetViewportExt(cgi, kW, -kH);
    }
    // The page, centred on the origin, at `unit` internal units a pixel.
    void Scale(int32_t unit) {
        CGISetWindowOrg(cgi, -kW * unit / 2, -kH * unit / 2);
        CGISetWindowExt(cgi, kW * unit, kH * unit);
    }
    ~Surface() { CGIDetachDC(cgi); }
};

// A display drawing context on a surface, as the view makes it.
struct Display {
    Surface surface;
    UdxDeviceOptions options;
    UdxFront *ctx;
    // Another number of internal units a pixel.
    void Rescale(int32_t unit) { surface.Scale(unit); }
    explicit Display(const Drawing &scene) {
        UdxInitDeviceOptions(&options, surface.cgi, nullptr);
        options.complexObjects = 1;
        ctx = UdxCreate(UDX_DEV_DISPLAY, &options);
        if (ctx) {
            const UdxHostCallbacks host = scene.Host();
            UdxSetHostCallbacks(ctx, &host, nullptr);
        }
    }
    ~Display() {
        if (ctx) UdxDestroy(ctx);
    }
    Pixels Get() { return SurfacePixels(surface.dib); }
};

Pixels RasterPixels(const Drawing &scene) {
    UdxRasterTarget t = {};
    t.createNew = 1;
    t.pixelFormat = 4;
    t.width = kW;
    t.height = kH;
    t.dpiX = t.dpiY = 100;
    t.worldRect = kPage;
    UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
    if (!dc) return {};
    const UdxHostCallbacks host = scene.Host();
    UdxSetHostCallbacks(dc, &host, nullptr);
    scene.DrawAll(dc);
    UdxDestroy(dc);
    Pixels px;
    if (!t.image) return px;
    // Row 0 of an image is its bottom row.
    for (int y = t.height - 1; y >= 0; --y)
        for (int x = 0; x < t.width; ++x) {
            const uint8_t *p = BmpPixelAddress(t.image, x, y);
            px.push_back(uint32_t(p[2]) << 16 | uint32_t(p[1]) << 8 | p[0]);
        }
    BmpDestroy(t.image);
    return px;
}

// Through the metafile-context driver, as the container's picture is drawn.
void RecordScene(CGIContext *cgi, const Drawing &scene) {
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, cgi, nullptr);
    options.complexObjects = 1;
    UdxFront *ctx = UdxCreate(UDX_DEV_METAFILE_DC, &options);
    ASSERT_NE(nullptr, ctx);
    const UdxHostCallbacks host = scene.Host();
    UdxSetHostCallbacks(ctx, &host, nullptr);
    scene.DrawAll(ctx);
    UdxDestroy(ctx);
}

std::vector<uint8_t> StreamBytes(MetaStream *m) {
    HMMIO h = static_cast<HMMIO>(m->file);
    const LONG size = mmioSeek(h, 0, SEEK_END);
    std::vector<uint8_t> bytes(size > 0 ? size : 0);
    mmioSeek(h, 0, SEEK_SET);
    mmioRead(h, reinterpret_cast<HPSTR>(bytes.data()), size);
    return bytes;
}

void WriteFile(const std::string &name, const std::vector<uint8_t> &bytes) {
    std::ofstream(WorkPath(name.c_str()), std::ios::binary)
        .write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The page through every output but PostScript, the pictures named with `prefix`: the
// display (the reference), the raster driver, the metafile-context driver into a Windows
// metafile (recorded from `small`, the page at one record unit a pixel, and compared with
// the display's drawing of it) and an enhanced one, the binary and token metafiles, and
// the GDI printer driver.
void EveryOutput(const Drawing &page, const Drawing &small, const std::string &prefix) {
    {
        Display display(page);
        ASSERT_NE(nullptr, display.ctx);
        page.DrawAll(display.ctx);
        ASSERT_TRUE(Save(display.Get(), prefix + "display"));
    }
    EXPECT_TRUE(Save(RasterPixels(page), prefix + "raster"));

    // The Windows metafile records only its window, as the container's does, one record
    // unit a pixel (846 internal units): its pattern brushes play one for one. Fills of
    // a size of their own (PostScript procedures) then draw at another scale, so the
    // Windows metafile is compared with the display's drawing at that scale.
    {
        Display reference(small);
        reference.Rescale(kMetaUnit);
        small.DrawAll(reference.ctx);
        ASSERT_TRUE(Save(reference.Get(), prefix + "display-wmf"));
    }
    {
        CGIContext *cgi = CGICreateMetaFile(nullptr);
        ASSERT_NE(nullptr, cgi);
        CGISetMapMode(cgi, MM_ANISOTROPIC);
        CGISetWindowExt(cgi, kW * kMetaUnit, -kH * kMetaUnit);
        CGISetWindowOrg(cgi, -kW * kMetaUnit / 2, kH * kMetaUnit / 2);
        RecordScene(cgi, small);
        HMETAFILE wmf = CloseMetaFile(CGIDetachDC(cgi));
        ASSERT_NE(nullptr, wmf);
        DeleteMetaFile(CopyMetaFileA(wmf, WorkPath((prefix + "scene.wmf").c_str()).c_str()));
        testsupport::DibSurface s(kW, kH);
        SetMapMode(s.dc(), MM_ANISOTROPIC);
        SetWindowExtEx(s.dc(), kW, kH, nullptr);
        SetViewportExtEx(s.dc(), kW, kH, nullptr);
        EXPECT_TRUE(PlayMetaFile(s.dc(), wmf));
        EXPECT_TRUE(Save(SurfacePixels(s), prefix + "wmf-wine"));
        Display played(page);
        const WorldRect target = kPage;
        EXPECT_EQ(0, WmfPlay(played.ctx, wmf, &target, 0));
        EXPECT_TRUE(Save(played.Get(), prefix + "wmf-player"));
        DeleteMetaFile(wmf);
    }

    // The enhanced metafile's frame is a whole number of the reference screen's pixels,
    // so that the platform plays it one pixel for one into the page's top left corner.
    {
        HDC screen = GetDC(nullptr);
        const int resX = GetDeviceCaps(screen, HORZRES), resY = GetDeviceCaps(screen, VERTRES);
        const int mmX = GetDeviceCaps(screen, HORZSIZE), mmY = GetDeviceCaps(screen, VERTSIZE);
        ReleaseDC(nullptr, screen);
        int side = kW;
        while (side < 4 * kW && ((side * mmX * 100) % resX || (side * mmY * 100) % resY)) ++side;
        const RECT frame = {0, 0, side * mmX * 100 / resX, side * mmY * 100 / resY};
        CGIContext *cgi = CGICreateEnhMetaFile(nullptr, nullptr, &frame, nullptr);
        ASSERT_NE(nullptr, cgi);
        CGISetMapMode(cgi, MM_ANISOTROPIC);
        CGISetWindowOrg(cgi, kPage.left, kPage.bottom);
        CGISetWindowExt(cgi, kW * kUnit, kH * kUnit);
        CGISetViewportOrg(cgi, 0, kH);
        CGISetViewportExt(cgi, kW, -kH);
        RecordScene(cgi, page);
        HENHMETAFILE emf = CloseEnhMetaFile(CGIDetachDC(cgi));
        ASSERT_NE(nullptr, emf);
        DeleteEnhMetaFile(CopyEnhMetaFileA(emf, WorkPath((prefix + "scene.emf").c_str()).c_str()));
        testsupport::DibSurface s(side, side);
        const RECT whole = {0, 0, side, side};
        EXPECT_TRUE(PlayEnhMetaFile(s.dc(), emf, &whole));
        EXPECT_TRUE(Save(SurfacePixels(s, side), prefix + "emf-wine"));
        Display played(page);
        const WorldRect target = {kPage.left, kPage.top, kPage.left + side * kUnit, kPage.top - side * kUnit};
        EXPECT_EQ(0, EmfPlay(played.ctx, emf, &target, 0));
        EXPECT_TRUE(Save(played.Get(), prefix + "emf-player"));
        DeleteEnhMetaFile(emf);
    }

    // The binary metafile, 32-bit coordinates, played by its player.
    {
        MetaStream m;
        ASSERT_TRUE(OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &m));
        UdxBinaryMetafileDeviceData d = {};
        d.stream = &m;
        d.wide = 1;
        d.platform = 2;
        d.hostCallbacks = page.Host();
        UdxFront *ctx = UdxCreate(UDX_DEV_BINARY_META, &d);
        ASSERT_NE(nullptr, ctx);
        page.DrawAll(ctx);
        UdxDestroy(ctx);
        WriteFile(prefix + "scene.nmx", StreamBytes(&m));
        mmioSeek(static_cast<HMMIO>(m.file), 0, SEEK_SET);
        Display played(page);
        NmxPlayer *player = NmxPlayerCreate(&m);
        ASSERT_NE(nullptr, player);
        // The player's answer goes to the check with the pictures (352: records left out).
        std::ofstream(WorkPath((prefix + "nmx-play.txt").c_str())) << NmxPlayerPlayAll(player, played.ctx) << '\n';
        NmxPlayerFree(player);
        CloseMetaStream(&m);
        if (m.memory) GlobalFree(m.memory);
        EXPECT_TRUE(Save(played.Get(), prefix + "nmx-player"));
    }

    // The token metafile, played by its player.
    {
        const std::string path = WorkPath((prefix + "scene.nmf").c_str());
        ::DeleteFileA(path.c_str());
        HMMIO file = ::mmioOpenA(const_cast<char *>(path.c_str()), nullptr, MMIO_CREATE | MMIO_WRITE);
        ASSERT_NE(nullptr, file);
        NmfGenOptions o{};
        o.acceptsPenShapes = o.accepts1Bit = o.accepts8Bit = o.accepts24Bit = 1;
        o.acceptsTwoColour = o.acceptsFountains = o.acceptsVectorFills = o.acceptsBezier = 1;
        o.acceptsMultiFigure = o.acceptsShapes = 1;
        o.placedText = 1;
        UdxMetafileDeviceData d = {};
        d.options = &o;
        d.target = file;
        d.hostCallbacks = page.Host();
        UdxFront *ctx = UdxCreate(UDX_DEV_TOKEN_META, &d);
        ASSERT_NE(nullptr, ctx);
        page.DrawAll(ctx);
        UdxDestroy(ctx);
        ::mmioClose(file, 0);
        HMMIO in = ::mmioOpenA(const_cast<char *>(path.c_str()), nullptr, MMIO_READ);
        ASSERT_NE(nullptr, in);
        Display played(page);
        EXPECT_EQ(1, NmfPlayStream(played.ctx, in));
        ::mmioClose(in, 0);
        EXPECT_TRUE(Save(played.Get(), prefix + "nmf-player"));
    }

    // The GDI printer driver on a DIB section standing in for the printer's context.
    {
        Surface surface;
        PrintJobRecord *job = PrintJobRecordNew();
        PsJobState *state = static_cast<PsJobState *>(std::calloc(1, sizeof(PsJobState)));
        job->engineState = state;
        UdxInitDeviceOptions(&state->deviceOptions, surface.cgi, nullptr);
        state->deviceOptions.brushMode = 2;
        state->deviceOptions.complexObjects = 1;
        job->printerDeviceState = &state->deviceOptions;
        UdxPrinterDeviceData data = {job, &state->deviceOptions};
        UdxFront *ctx = UdxCreate(UDX_DEV_PRINTER, &data);
        ASSERT_NE(nullptr, ctx);
        const UdxHostCallbacks host = page.Host();
        UdxSetHostCallbacks(ctx, &host, nullptr);
        page.DrawAll(ctx);
        UdxDestroy(ctx);
        EXPECT_TRUE(Save(SurfacePixels(surface.dib), prefix + "printer"));
        PrintJobRecordFree(job);
    }
}

// The elements' names and pixel boxes, one a line, for the check.
void WriteElements(const char *name, const Element *elements, size_t count) {
    std::ofstream list(WorkPath(name));
    for (size_t i = 0; i < count; ++i) {
        const RECT b = CellBox(elements[i].col, elements[i].row);
        list << elements[i].name << ' ' << b.left << ' ' << b.top << ' ' << b.right << ' ' << b.bottom << '\n';
    }
}

// ---- fills of the libraries ----
// Vector patterns and textures as the annotation layer holds them: shared fill objects
// whose tiles the fill library draws through the host (DrawFillTileHost), as the view and
// the container's picture have them drawn. A vector pattern's tile plays the binary
// metafile its drawing was imported into; a texture's places the picture the texture
// engine made from the shipped styles file.

const Element kLibraryElements[] = {{"vector-bricks", 0, 0}, {"vector-waves", 1, 0}, {"texture-engine", 2, 0}};
constexpr int32_t kInch = 254000;

// A drawing as the import leaves it: the binary metafile of its page of shapes in a
// temporary entry of the block store; 0 on failure.
uint32_t VectorPicture(void (*shapes)(UdxFront *)) {
    return VecPatRecordPicture(
        [](UdxFront *ctx, void *data) {
            if (UdxBeginPage(ctx) != 0) return 0;
            reinterpret_cast<void (*)(UdxFront *)>(data)(ctx);
            return UdxEndPage(ctx) == 0 ? 1 : 0;
        },
        reinterpret_cast<void *>(shapes));
}

// A path of the drawing's shapes (internal units, y up), filled and stroked as given (either
// may be missing).
void Shape(UdxFront *ctx, const FillRecord *fill, const OutlineRecord *pen, const std::vector<POINT> &p,
           const std::vector<uint8_t> &n) {
    WorldRect b = {p[0].x, p[0].y, p[0].x, p[0].y};
    for (const POINT &q : p) {
        b.left = std::min<LONG>(b.left, q.x), b.right = std::max<LONG>(b.right, q.x);
        b.bottom = std::min<LONG>(b.bottom, q.y), b.top = std::max<LONG>(b.top, q.y);
    }
    const UdxStyle s = {fill, pen, nullptr, nullptr, nullptr};
    UdxPolyCurve(ctx, &s, static_cast<int>(p.size()), p.data(), n.data(), &b, nullptr);
}

void Block(UdxFront *ctx, const FillRecord *fill, int32_t l, int32_t t, int32_t r, int32_t b) {
    Shape(ctx, fill, nullptr, {{l, t}, {r, t}, {r, b}, {l, b}, {l, t}}, {0x08, 0x40, 0x40, 0x40, 0x48});
}

// Drawings like the sample patterns' (dlls/filters/drawing), as the drawing filter hands
// them on, with no part thinner than a few pixels of the tile the printer driver renders
// at half its resolution (rasterisers part by a pixel at every edge): an inch of mortar
// with two courses of bricks, and a blue wave in the sky with a stroke along its crest.
void BricksDrawing(UdxFront *ctx) {
    const FillRecord mortar = Solid(Rgb(230, 230, 220)), brick = Solid(Rgb(178, 34, 34));
    Block(ctx, &mortar, 0, kInch, kInch, 0);
    const int32_t half = kInch / 2, joint = 20000;
    for (int row = 0; row < 2; ++row) {
        const int32_t top = row == 0 ? kInch : half, shift = row == 0 ? 0 : kInch / 4;
        for (int k = -1; k < 2; ++k) {
            const int32_t left = k * half + shift;
            const int32_t l = std::max(left + joint, 0), r = std::min(left + half - joint, kInch);
            if (r > l) Block(ctx, &brick, l, top - joint, r, top - half + joint);
        }
    }
}

// The sky fills the tile: a player lays the drawing's bounds onto the tile's rectangle,
// and a pen over an edge would widen them.
void WavesDrawing(UdxFront *ctx) {
    const FillRecord sky = Solid(Rgb(200, 225, 250)), sea = Solid(Rgb(30, 90, 200));
    const OutlineRecord crest = Pen(24000, Rgb(0, 0, 80));
    const int32_t third = kInch / 3, inset = 20000;
    Block(ctx, &sky, 0, kInch, kInch, 0);
    Shape(ctx, &sea, nullptr, {{0, third}, {third, 2 * third}, {2 * third, 0}, {kInch, third}, {kInch, 0}, {0, 0}, {0, third}},
          {0x08, 0xC0, 0xC0, 0x80, 0x40, 0x40, 0x48});
    Shape(ctx, nullptr, &crest, {{inset, third}, {third, 2 * third - inset}, {2 * third, inset}, {kInch - inset, third}},
          {0x00, 0xC0, 0xC0, 0x80});
}

// The pictures the library fills share at every scale.
struct LibraryMaterial {
    uint32_t bricks = VectorPicture(BricksDrawing), waves = VectorPicture(WavesDrawing);
    uint32_t texture = TexturePicture();
    ~LibraryMaterial() {
        for (uint32_t entry : {bricks, waves})
            if (entry != 0) BlkRelease(entry);
        if (texture != 0) FillReleaseImageEntry(texture);
    }
    bool ok() const { return bricks != 0 && waves != 0 && texture != 0; }
    // The shipped styles library's bricks, made by the engine at 64 pixels a side.
    static uint32_t TexturePicture() {
        TextureSpec spec = {};
        spec.resolution = 120;
        spec.maxTileWidth = 257;
        std::strcpy(spec.texture, "Bricks");
        if (!TxrReload(&spec)) { std::printf("reload\n"); return 0; }
        HGLOBAL dib = TxrRenderTileDib(&spec, 64, 64);
        if (dib == nullptr) { std::printf("dib %s %s\n", spec.style, spec.library); for (auto &b : g_config->boxes.boxes()) std::printf("box %s\n", b.text.c_str()); return 0;}
        const void *bytes = GlobalLock(dib);
        UdxImage *image = bytes != nullptr ? FillImageFromPackedDib(static_cast<const uint8_t *>(bytes),
                                                                    static_cast<uint32_t>(GlobalSize(dib)))
                                           : nullptr;
        if (bytes != nullptr) GlobalUnlock(dib);
        GlobalFree(dib);
        return image != nullptr ? FillAddImageEntry(image) : 0;
    }
};

// The library fills at `unit` internal units a pixel, each a shared fill object made from
// a record as the fill dialogs leave it.
class LibraryFills : public Drawing {
public:
    LibraryFills(const LibraryMaterial &m, int32_t unit) : scene_(unit) {
        scene_.originX = kW / 2.0;
        scene_.originY = kH / 2.0;
        FillRecord f;
        std::memset(&f, 0, sizeof f);
        f.type = FILL_VECTOR;
        f.tiled.pictureRect[1] = f.tiled.pictureRect[2] = kInch;
        f.tiled.picture = m.bricks;
        f.tiled.tileWidth = f.tiled.tileHeight = 48 * unit;
        bricks_ = new WRefCountFill(&f, 0);
        // Waves of half the cell, every other row shifted by half a tile.
        f.tiled.picture = m.waves;
        f.tiled.tileWidth = f.tiled.tileHeight = 44 * unit;
        f.tiled.rowColOffset = 50;
        waves_ = new WRefCountFill(&f, 0);
        std::memset(&f, 0, sizeof f);
        f.type = FILL_TEXTURE;
        f.tiled.picture = m.texture;
        f.tiled.pictureRect[1] = f.tiled.pictureRect[2] = 500000;
        f.tiled.tileWidth = f.tiled.tileHeight = 500000;
        texture_ = new WRefCountFill(&f, 0);
    }
    ~LibraryFills() override {
        delete bricks_;
        delete waves_;
        delete texture_;
    }
    LibraryFills(const LibraryFills &) = delete;
    LibraryFills &operator=(const LibraryFills &) = delete;
    bool ok() const { return bricks_->m_record != nullptr && waves_->m_record != nullptr && texture_->m_record != nullptr; }

    void DrawAll(UdxFront *ctx) const override {
        const OutlineRecord black = Pen(3 * scene_.u, Rgb(0, 0, 0));
        const UdxStyle bricks = {bricks_->m_record, &black, nullptr, nullptr, nullptr};
        scene_.Rect(ctx, bricks, 12, 12, 88, 100);
        const UdxStyle waves = {waves_->m_record, &black, nullptr, nullptr, nullptr};
        scene_.Ellipse(ctx, waves, kCellW + kCellW / 2.0, kCellH / 2.0, 40, 46);
        const UdxStyle texture = {texture_->m_record, &black, nullptr, nullptr, nullptr};
        scene_.Rect(ctx, texture, 2 * kCellW + 12, 12, 2 * kCellW + 88, 100);
    }
    // As the view and the document's picture set them: tiles through the fill library.
    UdxHostCallbacks Host() const override {
        UdxHostCallbacks h = {};
        h.draw = DrawFillTileHost;
        return h;
    }

private:
    Scene scene_;
    WRefCountFill *bricks_ = nullptr, *waves_ = nullptr, *texture_ = nullptr;
};

struct Fidelity : ::testing::Test {
    Material material;
    void SetUp() override { ASSERT_TRUE(material.ok()); }
};

// Every picture of the scene, and the element boxes, for the check.
TEST_F(Fidelity, EveryOutputDrawsTheScene) {
    const Scene scene = material.At(kUnit);
    ASSERT_GE(scene.face, 0);
    WriteElements("elements.txt", kElements, std::size(kElements));
    {
        // The display without the lens: the check asks that the lens change its box.
        Scene plain = scene;
        plain.withLens = false;
        Display beneath(plain);
        ASSERT_NE(nullptr, beneath.ctx);
        plain.DrawAll(beneath.ctx);
        ASSERT_TRUE(Save(beneath.Get(), "display-no-lens"));
    }
    ASSERT_NO_FATAL_FAILURE(EveryOutput(scene, material.At(kMetaUnit), ""));
}

// The page through the print manager into the PostScript file `name` (rendered by the
// check).
void PrintThroughThePrintManager(const Drawing &page, const std::string &name) {
    testsupport::StandInPrinter printer(kPrinter, WorkPath("port.prn"));
    ASSERT_TRUE(printer.ok()) << printer.error();
    // The print manager lays out a page centred on the origin.
    static const Drawing *g_scene;
    g_scene = &page;
    PrintJob *h = PrintJobCreate();
    ASSERT_NE(h, nullptr);
    h->jobReady = 0;
    h->interactive = 0;
    h->drawPageProc = [](void *front, int, int, PrintJob *) -> int {
        UdxFront *ctx = static_cast<UdxFront *>(front);
        const UdxHostCallbacks host = g_scene->Host();
        UdxSetHostCallbacks(ctx, &host, nullptr);
        g_scene->DrawAll(ctx);
        return 1;
    };
    h->pageRect = kPage;
    h->documentPageCount = 1;
    h->firstPage = 1;
    h->lastPage = 1;
    h->layoutKind = 1;
    h->rows = 1;
    h->columns = 1;
    lstrcpyA(h->record->deviceString, kPrinter);
    PrintSplitDeviceString(h->record);
    PrintReadCapabilities(h->record, 0, 1);
    const std::string path = WorkPath(name.c_str());
    ::DeleteFileA(path.c_str());
    HMMIO file = ::mmioOpenA(const_cast<char *>(path.c_str()), nullptr, MMIO_CREATE | MMIO_WRITE);
    ASSERT_NE(file, nullptr);
    h->streamOutput = 1;
    h->outputStream = file;
    EXPECT_EQ(PrintJobRun(h), 1);
    const char show[] = "showpage\r\n";
    ::mmioWrite(file, show, sizeof show - 1);
    ::mmioClose(file, 0);
    PrintJobFree(h);
}

TEST_F(Fidelity, PostScriptThroughThePrintManager) {
    const Scene scene = material.At(kUnit);
    ASSERT_NO_FATAL_FAILURE(PrintThroughThePrintManager(scene, "scene.ps"));
}

// Vector patterns and a texture of the libraries through every output, PostScript too:
// the pictures are named library-*, the check measures them as it does the scene's.
TEST(FidelityOfLibraryFills, EveryOutputDrawsThem) {
    const LibraryMaterial material;
    ASSERT_TRUE(material.ok()) << "vector pictures " << material.bricks << ' ' << material.waves << ", texture "
                               << material.texture;
    WriteElements("library-elements.txt", kLibraryElements, std::size(kLibraryElements));
    const LibraryFills page(material, kUnit), small(material, kMetaUnit);
    ASSERT_TRUE(page.ok() && small.ok());
    ASSERT_NO_FATAL_FAILURE(EveryOutput(page, small, "library-"));
    ASSERT_NO_FATAL_FAILURE(PrintThroughThePrintManager(page, "library-scene.ps"));
}

}  // namespace
