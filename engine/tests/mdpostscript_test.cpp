// The PostScript device: page set-up, header and prolog, colours, strokes, fills,
// text, images and the trailer. The files written here are checked afterwards by
// mdpostscript_check.py (structure, and Ghostscript rendering them).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine/dlist/dldb.h"
#include "engine/dlist/dlinstr.h"
#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"
#include "testsupport/surface.h"
#include "engine/zrint.h"
#include "engine/zrmap.h"
#include "engine/zroverlay.h"
#include "engine/zrovlmap.h"

namespace {

std::string Slurp(const std::string &name) {
    std::ifstream f(name, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

void Write(const std::string &name, const std::string &text) {
    std::ofstream f(name, std::ios::binary | std::ios::trunc);
    f << text;
}

int32_t Arg(const char *text) { return static_cast<int32_t>(reinterpret_cast<intptr_t>(text)); }

// The engine with its log; one PostScript instance at a time.
class PostScriptTest : public ::testing::Test {
protected:
    void SetUp() override {
        _ZrDeleteLog();
        _putenv("ZRDEBUG=1");
        ASSERT_EQ(ZrInit(), 1);
    }
    void TearDown() override {
        zr_write_budget = -1;
        ZrExit();
        _putenv("ZRDEBUG=");
    }
    int32_t Open(const char *out, const char *setup = nullptr) {
        return ZrOpenDevice(ZR_CLASS_POSTSCRIPT, Arg(out), Arg(setup));
    }
    // A client covering the whole device.
    ZrClientRecord *WholeClient(int32_t instance) {
        double x = 0, y = 0;
        _ZrDeviceExtents(instance, &x, &y);
        return _ZrCreateClientRect(instance, 0.0, 0.0, x, y);
    }
};

TEST_F(PostScriptTest, PageSizeFollowsTheSetUp) {
    struct Case {
        const char *name, *setup;
        int32_t width, height;
    } const cases[] = {
        {"default.ps", nullptr, 786, 598},
        {"portrait.ps", "ORIG = PORTRAIT\n", 598, 786},
        {"landscape.ps", "ORIG = LANDSCAPE\n", 786, 598},
        {"a4.ps", "ORIG = PORTRAIT\nPAPER SIZE = 8.27x11.69\nMARGIN LEFT = 0.5\nDPI = 100\n", 750, 1117},
        // No resolution, and margins that leave no page: the defaults stay.
        {"nodpi.ps", "ORIG = PORTRAIT\nDPI = 0\n", 598, 786},
        {"nopage.ps", "ORIG = PORTRAIT\nMARGIN LEFT = 5\nMARGIN RIGHT = 4\n", 598, 786},
        {"negative.ps", "ORIG = PORTRAIT\nDPI = -300\nPAPER SIZE = -8x11\n", 598, 786},
        // A page past the pixel grid even at the default resolution (a damaged size that reads
        // as 8 by 611.69 in): the default page.
        {"huge.ps", "ORIG = PORTRAIT\nPAPER SIZE = 8-5527x611.69\n", 598, 786},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string setup = std::string(c.name) + ".setup";
        if (c.setup) Write(setup, c.setup);
        int32_t inst = Open(c.name, c.setup ? setup.c_str() : nullptr);
        ASSERT_GE(inst, 0);
        ZrDeviceData *d = _ZrInstanceData(inst);
        EXPECT_EQ(d->width, c.width);
        EXPECT_EQ(d->height, c.height);
        EXPECT_EQ(d->flags, ZR_DEVFLAG_WHOLE_PATHS);
        EXPECT_DOUBLE_EQ(d->extent, std::max(c.width, c.height));
        EXPECT_DOUBLE_EQ(d->insets[0], 1.0 / d->extent);
        ASSERT_EQ(ZrCloseDevice(inst, 1), 1);
        std::string ps = Slurp(c.name);
        EXPECT_EQ(ps.rfind("%!PS-Adobe-3.0\r\n", 0), 0u);
        EXPECT_NE(ps.find("showpage\r\n%%EOF\r\n"), std::string::npos);
    }
}

TEST_F(PostScriptTest, ColoursAreNewProceduresFromNine) {
    int32_t inst = Open("colours.ps");
    ASSERT_GE(inst, 0);
    EXPECT_EQ(ZrAllocColor(inst, 255, 255, 255, 0), 9);
    EXPECT_EQ(ZrAllocColor(inst, 255, 255, 255, 0), 10);
    EXPECT_EQ(ZrAllocColor(inst, 255, 0, 51, 0), 11);
    ZrCloseDevice(inst, 1);
    std::string ps = Slurp("colours.ps");
    EXPECT_NE(ps.find("/C9 {1.000000 setgray} def\r\n/C10 {1.000000 setgray} def\r\n"
                      "/C11 {1.000000 0.000000 0.200000 setrgbcolor} def\r\n"),
              std::string::npos);
}

// One file with every kind of mark; the Python check reads its structure and renders
// it.
TEST_F(PostScriptTest, DrawsStrokesFillsTextAndImages) {
    int32_t inst = Open("shapes.ps");
    ASSERT_GE(inst, 0);
    ZrClientRecord *client = WholeClient(inst);
    ASSERT_NE(client, nullptr);
    DlState *s = client->state;
    const ZrDeviceOps &ops = zr_postscript_ops;

    // Dashed line with a background: solid run first.
    const int16_t line[] = {100, 100, 300, 100, 300, 150, 100, 150};
    s->lineFg = 3;
    s->lineBg = 6;
    s->lineStyle = 2;
    ops.drawPolyline(s, 4, line);

    // Layers: outer first, widths 1 + 2*2 + 2*1.
    const ZrLineLayer layers[] = {{1, 0, 1, -1}, {2, 0, 5, -1}, {1, 1, 4, 7}, {0, 0, 0, 0}};
    const int16_t road[] = {100, 200, 400, 250};
    ops.drawStyledPolyline(s, 2, road, layers);

    // 999 points stay one path, 1000 are split; both are circles of the fill colour.
    auto circle = [](int n, int cx, int cy, int r) {
        std::vector<int16_t> pts;
        for (int i = 0; i < n; ++i) {
            double a = 6.283185307179586 * i / n;
            pts.push_back(static_cast<int16_t>(cx + r * std::cos(a)));
            pts.push_back(static_cast<int16_t>(cy + r * std::sin(a)));
        }
        return pts;
    };
    s->fillFg = 4;
    s->fillStyle = 0;
    std::vector<int16_t> c999 = circle(999, 150, 400, 60), c1000 = circle(1000, 350, 400, 60);
    ops.fillPolygon(s, 999, c999.data());
    ops.fillPolygon(s, 1000, c1000.data());
    // 5000 points in a thin zig-zag comb need several splits and more than the first
    // work area.
    std::vector<int16_t> comb;
    for (int i = 0; i < 2500; ++i) {
        comb.push_back(static_cast<int16_t>(500 + i % 250));
        comb.push_back(static_cast<int16_t>(300 + (i % 2) * 200));
    }
    for (int i = 2499; i >= 0; --i) {
        comb.push_back(static_cast<int16_t>(500 + i % 250));
        comb.push_back(static_cast<int16_t>(510 + (i % 2) * 10));
    }
    ops.fillPolygon(s, static_cast<int32_t>(comb.size() / 2), comb.data());
    s->fillFg = -1;
    ops.fillPolygon(s, 999, c999.data());  // no colour: nothing
    s->fillFg = 5;
    ops.fillBox(s, 600, 50, 649, 99);

    // Text: only font 2, at most 255 characters; delimiters escaped.
    const char *label = "A(b)c\\d)";
    std::vector<uint16_t> chars(label, label + std::strlen(label));
    chars.push_back(0x07);
    s->textFg = 1;
    s->originX = 100;
    s->originY = 550;
    EXPECT_EQ(ops.drawText(s, 2, chars.data(), static_cast<int32_t>(chars.size())), 1);
    EXPECT_EQ(ops.drawText(s, 1, chars.data(), 3), 0);
    std::vector<uint16_t> many(256, 'x');
    EXPECT_EQ(ops.drawText(s, 2, many.data(), 256), 0);
    EXPECT_EQ(ops.drawText(s, 2, many.data(), 0), 1);
    EXPECT_EQ(ops.textMetric(s, 2, 1), 6);
    EXPECT_EQ(ops.textMetric(s, 2, 2), 14);
    EXPECT_EQ(ops.textMetric(s, 2, 3), 10);
    EXPECT_EQ(ops.textMetric(s, 1, 1), 0);

    // A 4-plane image 40 x 2: top row index 7 (planes 1 to 3), bottom row index 2.
    std::vector<uint32_t> image(1 + 3 + 4 * 4, 0);
    image[0] = 128u | (0u << 8) | (static_cast<uint32_t>(image.size() - 1) << 16);
    const int16_t head[6] = {4, 0, 10, 20, 40, 2};
    std::memcpy(&image[1], head, sizeof head);
    uint32_t *planes = &image[4];  // 2 words a row, 4 words a plane
    for (int p = 0; p < 3; ++p) planes[4 * p] = planes[4 * p + 1] = 0xFFFFFFFFu;
    planes[4 + 2] = planes[4 + 3] = 0xFFFFFFFFu;  // plane 2, bottom row
    for (int w = 0; w < 4; ++w) planes[12 + w] = 0xFFFFFFFFu;  // mask
    s->ip = image.data();
    s->originX = 600;
    s->originY = 500;
    ops.showImage(s);
    s->ip = nullptr;

    ASSERT_EQ(ZrDeleteWindow(client), 1);
    ASSERT_EQ(ZrCloseDevice(inst, 1), 1);
    std::string ps = Slurp("shapes.ps");
    EXPECT_NE(ps.find("D0 C6 newpath    100.0    100.0 moveto\r\n"), std::string::npos);
    EXPECT_NE(ps.find("D2 C3 newpath    100.0    100.0 moveto\r\n"), std::string::npos);
    EXPECT_NE(ps.find("  (A\\(b\\)c\\\\d\\)\\007) show\r\n"), std::string::npos);
    // Layers from the last: background run and dashes at the full width, then
    // narrower.
    size_t at = 0;
    for (const char *run : {"D0 C7 newpath    100.0    200.0 moveto\r\n   400.0    250.0 L 7 S\r\n",
                            "D1 C4 newpath    100.0    200.0 moveto\r\n   400.0    250.0 L 7 S\r\n",
                            "D0 C5 newpath    100.0    200.0 moveto\r\n   400.0    250.0 L 5 S\r\n",
                            "D0 C1 newpath    100.0    200.0 moveto\r\n   400.0    250.0 L 1 S\r\n"}) {
        at = ps.find(run, at);
        EXPECT_NE(at, std::string::npos) << run;
    }
    EXPECT_EQ(ps.find("  (xxx"), std::string::npos);
}

// A feature name taken from a data base cannot end the string and run code.
TEST_F(PostScriptTest, LabelsCannotInjectCode) {
    int32_t inst = Open("inject.ps");
    ASSERT_GE(inst, 0);
    ZrClientRecord *client = WholeClient(inst);
    ASSERT_NE(client, nullptr);
    const char *evil = ") show quit (";
    std::vector<uint16_t> chars(evil, evil + std::strlen(evil));
    client->state->textFg = 1;
    client->state->originX = 50;
    client->state->originY = 50;
    EXPECT_EQ(zr_postscript_ops.drawText(client->state, 2, chars.data(), static_cast<int32_t>(chars.size())), 1);
    // Corner marks after the label: they must be drawn, so the file ran on.
    const int16_t dot[] = {700, 500, 710, 500, 710, 510};
    client->state->fillFg = 3;
    zr_postscript_ops.fillPolygon(client->state, 3, dot);
    ZrDeleteWindow(client);
    ZrCloseDevice(inst, 1);
    EXPECT_NE(Slurp("inject.ps").find("(\\) show quit \\() show"), std::string::npos);
}

// Marks in the four corners of the device, for the bounding-box check.
TEST_F(PostScriptTest, CornerMarksForEveryPaper) {
    struct Case {
        const char *name, *setup;
    } const cases[] = {
        {"bbox_letter_landscape.ps", "ORIG = LANDSCAPE\n"},
        {"bbox_letter_portrait.ps", "ORIG = PORTRAIT\n"},
        {"bbox_a4_landscape.ps", "ORIG = LANDSCAPE\nPAPER SIZE = 8.27x11.69\n"},
        {"bbox_a4_portrait.ps", "ORIG = PORTRAIT\nPAPER SIZE = 8.27x11.69\nDPI = 150\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::string setup = std::string(c.name) + ".setup";
        Write(setup, c.setup);
        int32_t inst = Open(c.name, setup.c_str());
        ASSERT_GE(inst, 0);
        ZrClientRecord *client = WholeClient(inst);
        ASSERT_NE(client, nullptr);
        ZrDeviceData *d = _ZrInstanceData(inst);
        client->state->fillFg = 1;
        int32_t w = d->width, h = d->height;
        zr_postscript_ops.fillBox(client->state, 0, 0, 4, 4);
        zr_postscript_ops.fillBox(client->state, w - 5, 0, w - 1, 4);
        zr_postscript_ops.fillBox(client->state, 0, h - 5, 4, h - 1);
        zr_postscript_ops.fillBox(client->state, w - 5, h - 5, w - 1, h - 1);
        ZrDeleteWindow(client);
        ZrCloseDevice(inst, 1);
        Write(std::string(c.name) + ".size", std::to_string(w) + " " + std::to_string(h) + "\n");
    }
}

TEST_F(PostScriptTest, ExistingFileIsTruncated) {
    Write("old.ps", std::string(200000, '~'));
    int32_t inst = Open("old.ps");
    ASSERT_GE(inst, 0);
    ZrCloseDevice(inst, 1);
    std::string ps = Slurp("old.ps");
    EXPECT_EQ(ps.find('~'), std::string::npos);
    EXPECT_EQ(ps.size() - ps.find("%%EOF\r\n"), 7u);
}

TEST_F(PostScriptTest, ShortWriteIsReportedAtClose) {
    zr_write_budget = 1000;  // the prolog alone is longer
    int32_t inst = Open("short.ps");
    ASSERT_GE(inst, 0);
    zr_write_budget = -1;  // room again, for the trailer and the log
    ZrCloseDevice(inst, 1);
    EXPECT_NE(Slurp("ZRDEBUG.LOG").find("*_mdp_terminate: Could not write the whole file!!"), std::string::npos);

    _ZrDeleteLog();
    inst = Open("whole.ps");
    ZrCloseDevice(inst, 1);
    EXPECT_EQ(Slurp("ZRDEBUG.LOG").find("_mdp_terminate"), std::string::npos);
}

TEST_F(PostScriptTest, OpenFailuresLeaveNoInstance) {
    EXPECT_EQ(Open("no/such/folder/x.ps"), -1);
    EXPECT_NE(Slurp("ZRDEBUG.LOG").find("*_mdp_initialize: Could not open file!!!"), std::string::npos);
    EXPECT_EQ(Open(nullptr), -1);
    int32_t inst = Open("missing_setup.ps", "no_such.setup");  // defaults
    ASSERT_GE(inst, 0);
    EXPECT_EQ(_ZrInstanceData(inst)->width, 786);
    ZrCloseDevice(inst, 1);
}

// Mutated set-up files: the device opens with a page it can address, or not at all,
// and never crashes. NORVA_PS_FUZZ_CASES sets a longer run.
TEST_F(PostScriptTest, MutatedSetUpFilesNeverCrash) {
    const std::string sample =
        "ORIG = PORTRAIT\nPAPER SIZE = 8.27x11.69\nMARGIN LEFT = 0.25\nMARGIN RIGHT = 0.27\n"
        "MARGIN TOP = 0.27\nMARGIN BOTTOM = 0.25\nDPI = 300\nBITMAP TEXT = 1.5\nBITMAP IMAGE = 1.0\nLEVEL = 2\n";
    const char *env = std::getenv("NORVA_PS_FUZZ_CASES");
    int cases = env ? std::atoi(env) : testsupport::CampaignCases(100, 100000);
    std::mt19937 rng(20261213);
    const char alphabet[] = "0123456789.-+eExX \n\r\t=NaInfLANDSCAPEPORTRAIT\x01\xff";
    for (int n = 0; n < cases; ++n) {
        std::string text = sample;
        int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            size_t at = text.empty() ? 0 : rng() % text.size();
            switch (rng() % 5) {
                case 0: if (!text.empty()) text[at] = alphabet[rng() % (sizeof alphabet - 1)]; break;
                case 1: text.insert(at, 1, alphabet[rng() % (sizeof alphabet - 1)]); break;
                case 2: if (!text.empty()) text.erase(at, 1 + rng() % 20); break;
                case 3: text.insert(at, std::string(1 + rng() % 3000, "9x-\n"[rng() % 4])); break;
                default: text.insert(at, std::to_string(static_cast<int64_t>(rng()) * (rng() % 2 ? 1 : -1) *
                                                        static_cast<int64_t>(rng() % 1000000)));
            }
        }
        Write("fuzz.setup", text);
        int32_t inst = Open("fuzz.ps", "fuzz.setup");
        ASSERT_GE(inst, 0) << text;
        ZrDeviceData *d = _ZrInstanceData(inst);
        ASSERT_TRUE(d->width >= 1 && d->width <= 32767 && d->height >= 1 && d->height <= 32767)
            << d->width << " x " << d->height << "\n" << text;
        ZrClientRecord *client = WholeClient(inst);
        ASSERT_NE(client, nullptr) << text;
        const int16_t tri[] = {0, 0, 10, 0, 0, 10};
        client->state->fillFg = 1;
        zr_postscript_ops.fillPolygon(client->state, 3, tri);
        ZrDeleteWindow(client);
        ZrCloseDevice(inst, 1);
        EXPECT_HEAPS_SOUND("set-up " << n);
    }
}

// The sample world map fitted as the application fits a map, drawn once on the
// portrait PostScript page and once by the display device into a bitmap of the PostScript
// window's size; the Python check renders the page and compares the two pictures.
TEST_F(PostScriptTest, SampleMapOnBothDevices) {
    const char *root = std::getenv("NORVA_SOURCE_DIR");
    for (const char *name : {"World.zr", "World.zrC", "World.DB1", "World.DB2"})
        Write(name, Slurp(std::string(root ? root : ".") + "/data/" + name));
    ASSERT_EQ(ZrOpenDisplay(0), 1);
    Write("map.setup", "ORIG = PORTRAIT\n");
    int32_t inst = Open("map.ps", "map.setup");
    ASSERT_GE(inst, 0);
    ZrClientRecord *client = WholeClient(inst);
    ASSERT_NE(client, nullptr);
    ZrWindowEntry *w = _ZrWindow(client->window);
    ASSERT_NE(w, nullptr);
    testsupport::DibSurface surface(w->width, w->height);
    ZrClientRecord *screen = ZrCreateClient(1, nullptr);
    ASSERT_NE(screen, nullptr);
    ZrSetWindowDC(screen, surface.dc());
    double sx = 0, sy = 0;
    ZrDeviceToMap(1, w->width, w->height, &sx, &sy);
    ZrSetClientSize(screen, sx, sy);

    ZrOverlayRecord *overlay = ZrReadOverlay("World.zr");
    ASSERT_NE(overlay, nullptr);
    for (ZrClientRecord *c : {client, screen}) {
        ZrMapRecord *map = ZrCreateMap(c, 0);
        ASSERT_NE(map, nullptr);
        ASSERT_EQ(ZrAddOverlay(map, overlay), 1);
        double x0, x1, y0, y1;
        ZrGetMapExtents(map, nullptr, ZR_SYS_MAP, &x0, &x1, &y0, &y1);
        double cx = 0, cy = 0;
        _ZrDeviceExtents(c->instance, &cx, &cy);
        double wx = c->sizeX - c->insets[0] - c->insets[1], wy = c->sizeY - c->insets[2] - c->insets[3];
        ZrSetMapScale(map, ZR_SCALE_NDC_PER_MAP, std::min(wx / (x1 - x0), wy / (y1 - y0)) * 0.9);
        ZrSetMapView(map, ZR_SYS_MAP, (x0 + x1) / 2, (y0 + y1) / 2);
        ZrRefresh(map, nullptr);
        ZrRemoveOverlay(map, overlay);
    }
    ASSERT_TRUE(surface.saveBmp("map_display.bmp"));
    Write("map_window.txt", std::to_string(w->left) + " " + std::to_string(w->top) + "\n");
    ZrSetWindowDC(screen, nullptr);
    ZrDeleteWindow(screen);
    ZrDeleteWindow(client);
    ZrCloseOverlay(overlay);
    ASSERT_EQ(ZrCloseDevice(inst, 1), 1);
    std::string ps = Slurp("map.ps");
    EXPECT_NE(ps.find(" concat\r\n"), std::string::npos);
    EXPECT_NE(ps.find("   /W "), std::string::npos);
}

// A pattern from a symbol set's IMAGE: the left half of a 32 x 32 bitmap, tiled in
// cells of 4 x 32 device pixels from the page's corner. The Python check renders it.
TEST_F(PostScriptTest, PatternFillsTileTheSymbolsBitmap) {
    Write("pattern.setup", "ORIG = PORTRAIT\n");
    int32_t inst = Open("pattern.ps", "pattern.setup");
    ASSERT_GE(inst, 0);
    ZrClientRecord *client = WholeClient(inst);
    ASSERT_NE(client, nullptr);
    DldbRecord *symbols = dldb_create_db("symbols.db", 4);
    ASSERT_NE(symbols, nullptr);
    std::vector<uint32_t> image = {dl_make_header(DL_IMAGE, 0, 3 + 32)};
    const int16_t head[6] = {1, 0, 0, 0, 32, 32};
    image.resize(4 + 32, 0xFFFF0000u);
    std::memcpy(&image[1], head, sizeof head);
    image.push_back(dl_make_header(DL_CONTROL, DL_RET, 0));
    ASSERT_EQ(dldb_set_structure(symbols, 2, image.data(), static_cast<int32_t>(image.size())), 1);
    const uint32_t notImage[] = {dl_make_header(DL_CONTROL, DL_RET, 0)};
    ASSERT_EQ(dldb_set_structure(symbols, 1, notImage, 1), 1);

    DlState *s = client->state;
    s->fonts[3] = symbols;
    EXPECT_EQ(zr_postscript_ops.definePattern(s, 7, 3, 2), 1);
    EXPECT_EQ(zr_postscript_ops.definePattern(s, 8, 3, 1), 0);   // not an IMAGE
    EXPECT_EQ(zr_postscript_ops.definePattern(s, 8, 3, 3), 0);   // empty slot
    EXPECT_EQ(zr_postscript_ops.definePattern(s, 8, 9, 2), 0);   // no such symbol set
    s->fillFg = 3;
    s->fillStyle = 7;
    zr_postscript_ops.fillBox(s, 0, 0, 255, 255);
    s->fillStyle = 0;
    s->fillFg = 5;
    zr_postscript_ops.fillBox(s, 300, 0, 349, 49);  // after PATusp: solid again
    s->fonts[3] = nullptr;
    dldb_free(symbols);
    ZrDeleteWindow(client);
    ZrCloseDevice(inst, 1);
    std::string ps = Slurp("pattern.ps");
    EXPECT_NE(ps.find("  [128 W mul 0 0 128 W mul 0 0] PATmp\r\ngrestore\r\n/S7 exch def\r\n"), std::string::npos);
    EXPECT_NE(ps.find("C3 S7 PATsp\r\nC3 newpath"), std::string::npos);
    EXPECT_NE(ps.find("fill\r\nPATusp\r\nC5 C5 newpath"), std::string::npos);
}

// The transform clips to the window, concatenates the matrix and sets W from its
// scale; a singular matrix leaves W alone instead of dividing by zero.
TEST_F(PostScriptTest, TransformSetsLineWidthScale) {
    int32_t inst = Open("transform.ps");
    ASSERT_GE(inst, 0);
    ZrClientRecord *client = WholeClient(inst);
    ASSERT_NE(client, nullptr);
    DlState *s = client->state;
    const double scaled[6] = {16384, 0, 0, -16384, 10, 20}, flat[6] = {16384, 32768, 8192, 16384, 0, 0};
    std::memcpy(s->matrix, scaled, sizeof scaled);
    zr_postscript_ops.setTransform(s);
    std::memcpy(s->matrix, flat, sizeof flat);
    zr_postscript_ops.setTransform(s);
    ZrDeleteWindow(client);
    ZrCloseDevice(inst, 1);
    std::string ps = Slurp("transform.ps");
    EXPECT_NE(ps.find("grestore grestore gsave 0 0 M 784 0 rlineto 0 596 rlineto -784 0 rlineto closepath clip gsave\r\n"
                      "grestore gsave 0 0 translate\r\n"
                      "   [0.50000 0.00000 0.00000 -0.50000  10.000  20.000] concat\r\n   /W 0.500000 def\r\n"),
              std::string::npos);
    EXPECT_NE(ps.find("   [0.50000 0.25000 1.00000 0.50000   0.000   0.000] concat\r\ngrestore"), std::string::npos);
    EXPECT_EQ(ps.find("inf"), std::string::npos);
}

}  // namespace
