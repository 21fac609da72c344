// PostScript fills drawn by the interpreter library into the display driver on a page
// of 2550 x 3300 pixels (300 dpi): the shipped procedures as object fills through the
// complex-object filter, and hand-written documents for each operator group. The
// pixels and the documents are left for Ghostscript (udxpsfill_render_gs.py). Then
// documents with errors: nonzero, one log line each, and a grey object.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "print/procs/psprocs.h"
#include "graphics/cgi/cgi.h"
#include "drawing/drivers/display/display.h"
#include "testsupport/gdutest.h"
#include "testsupport/surface.h"
#include "drawing/udxentry.h"
#include "drawing/filters/udxpsfill.h"
#include "testsupport/udxpsfill_env.h"
#include "drawing/drivers/builtin.h"

namespace {

constexpr int kWidth = 2550, kHeight = 3300;  // 8.5 x 11 inches at 300 dpi

// Page pixels (top row first) of a point in internal units.
double PixelX(double x) { return (x + 1079500) * 300 / 254000; }
double PixelY(double y) { return (1397000 - y) * 300 / 254000; }

struct Page {
    testsupport::DibSurface surface{kWidth, kHeight};
    CGIContext *cgi;
    UdxDeviceOptions options;
    UdxFront *ctx = nullptr;
    Page() {
        cgi = CGIAttachDC(surface.dc());
        psfilltest::MapPage(cgi, kWidth, kHeight);
        UdxInitDeviceOptions(&options, cgi, nullptr);
        options.complexObjects = 1;  // PostScript fills go through the complex-object filter
        ctx = UdxCreate(UDX_DEV_DISPLAY, &options);
    }
    ~Page() {
        if (ctx) UdxDestroy(ctx);
        CGIDetachDC(cgi);
    }
    // The pixels of [x0, x0 + w) x [y0, y0 + h) as a binary PPM.
    void Save(const std::string &name, int x0, int y0, int w, int h) {
        GdiFlush();
        std::ofstream out(name, std::ios::binary);
        out << "P6\n" << w << " " << h << "\n255\n";
        std::vector<char> row(static_cast<size_t>(w) * 3);
        for (int y = y0; y < y0 + h; ++y) {
            const uint32_t *src = surface.bits() + static_cast<size_t>(y) * kWidth + x0;
            for (int x = 0; x < w; ++x) {
                row[3 * x] = static_cast<char>(src[x] >> 16);
                row[3 * x + 1] = static_cast<char>(src[x] >> 8);
                row[3 * x + 2] = static_cast<char>(src[x]);
            }
            out.write(row.data(), static_cast<std::streamsize>(row.size()));
        }
    }
};

using psfilltest::ReadText;

struct PsRender : ::testing::Test {
    gdutest::Started started;
    // One list per test: cases_<test>.txt.
    std::ofstream cases{std::string("cases_") + ::testing::UnitTest::GetInstance()->current_test_info()->name() +
                        ".txt"};
    void SetUp() override {
        ASSERT_TRUE(started.ok);
        UdxStartDrivers();
        UdxRegisterDisplayDrivers();
        ASSERT_TRUE(BlkStoreInit());
        const char *binary = std::getenv("NORVA_BINARY_DIR");
        ASSERT_NE(binary, nullptr);
        // The library lies beside the programs.
        ASSERT_TRUE(SetDllDirectoryA((std::string(binary) + "\\bin").c_str()));
    }
    void TearDown() override {
        SetDllDirectoryA(nullptr);
        PsProcsTerm();
        BlkStoreTerm();
        UdxStopDrivers();
    }
    // A document through the block store and the library, as a fill's document goes.
    int Import(UdxFront *ctx, const std::string &text) {
        BlockId id = 0;
        HMMIO file = BlkCreateTempFile(&id, 0);
        if (!file) return -1;
        BlkWrite(file, text.data(), static_cast<LONG>(text.size()));
        BlkClose(file);
        int result = UdxImportPostScriptFill(ctx, id);
        BlkRelease(id);
        return result;
    }
    // One line per case: name, document, pixels, their place on the page, and the
    // compared box inside them.
    void Record(const std::string &name, const std::string &document, Page &page, int x0, int y0, int x1, int y1,
                int margin) {
        std::ofstream(name + ".ps", std::ios::binary).write(document.data(), static_cast<std::streamsize>(document.size()));
        int px0 = std::max(0, x0 - margin), py0 = std::max(0, y0 - margin);
        int px1 = std::min(kWidth, x1 + margin), py1 = std::min(kHeight, y1 + margin);
        page.Save(name + ".ppm", px0, py0, px1 - px0, py1 - py0);
        cases << name << " " << px0 << " " << py0 << " " << x0 - px0 << " " << y0 - py0 << " " << x1 - px0 << " "
              << y1 - py0 << "\n";
    }
};

gdutest::Path Rectangle(const WorldRect &b) {
    gdutest::Path p;
    p.Polygon({{b.left, b.top}, {b.right, b.top}, {b.right, b.bottom}, {b.left, b.bottom}});
    return p;
}

// Every shipped fill procedure with its defaults, drawn as the fill of a rectangle.
TEST_F(PsRender, LibraryFillsAsObjects) {
    ASSERT_TRUE(psfilltest::InstallProcedures());
    const WorldRect bounds[] = {{-500000, 300000, 700000, -200000}, {100, 900000, 254000, 0}};
    int drawn = 0;
    for (int i = 0; uint16_t atom = PsProcsGetByIndex(PSPROC_KIND_FILL, i); ++i) {
        char name[160];
        PsProcsGetName(atom, name);
        for (size_t b = 0; b < 2; ++b) {
            FillRecord fill;
            std::memset(&fill, 0, sizeof fill);
            fill.type = FILL_POSTSCRIPT;
            fill.postScript.procedure = atom;
            fill.postScript.paramCount = static_cast<int16_t>(PsProcsGetParams(atom, fill.postScript.params, nullptr));
            OutlineRecord none;
            std::memset(&none, 0, sizeof none);
            none.flags = 1;
            const UdxStyle style = {&fill, &none, nullptr, nullptr, nullptr};
            Page page;
            ASSERT_NE(page.ctx, nullptr);
            gdutest::Path path = Rectangle(bounds[b]);
            EXPECT_EQ(UdxPolyCurve(page.ctx, &style, path.Count(), path.points.data(), path.nodes.data(), &bounds[b],
                                   nullptr),
                      0)
                << name;
            // The same document for Ghostscript.
            BlockId id = 0;
            ASSERT_EQ(UdxCreatePostScriptFillFile(&fill.postScript, &bounds[b], &id), 1);
            char file[260];
            BlkGetFileName(id, file, sizeof file);
            std::string document = ReadText(file);
            BlkRelease(id);
            // Compared inside the object, a pixel in from its edge.
            int x0 = static_cast<int>(PixelX(bounds[b].left)) + 1, x1 = static_cast<int>(PixelX(bounds[b].right)) - 1;
            int y0 = static_cast<int>(PixelY(bounds[b].top)) + 1, y1 = static_cast<int>(PixelY(bounds[b].bottom)) - 1;
            Record(std::string("lib_") + (name + 2) + "_" + std::to_string(b), document, page, x0, y0, x1, y1, 12);
            ++drawn;
        }
    }
    EXPECT_EQ(drawn, 12);
}

// Hand-written documents, each for one group of operators, in page points.
TEST_F(PsRender, OperatorGroups) {
    struct Case {
        const char *name;
        int box[4];  // left, bottom, right, top in points
        const char *text;
    };
    const Case cases[] = {
        {"arcs_curves", {36, 300, 576, 756},
         "%!PS\n0.8 0 0 setrgbcolor 200 600 80 0 270 arc closepath fill\n"
         "0 0 1 setrgbcolor 8 setlinewidth 60 400 moveto 150 700 250 300 350 500 curveto stroke\n"
         "0 0.5 0 setrgbcolor 420 600 60 30 300 arcn closepath fill\n"
         "0 setgray 3 setlinewidth 400 360 moveto 40 80 120 -60 160 40 rcurveto stroke\n"
         "1 0.5 0 setrgbcolor 480 420 40 0 180 arc 480 420 20 180 0 arcn closepath fill\n"},
        {"transforms", {36, 300, 576, 756},
         "%!PS\ngsave 300 500 translate 30 rotate 2 1 scale 0.2 0.6 0.2 setrgbcolor\n"
         "0 0 moveto 60 0 lineto 60 40 lineto 0 40 lineto closepath fill grestore\n"
         "/M 72 1000 div dup matrix scale def gsave M concat 1 0 1 setrgbcolor\n"
         "80 700 M itransform moveto 2000 0 rlineto 0 -1000 rlineto -2000 0 rlineto closepath fill grestore\n"
         "gsave [1 0 0.5 1 100 320] concat 0 0 1 setrgbcolor 0 0 moveto 100 0 lineto 100 80 lineto 0 80 lineto\n"
         "closepath fill grestore\n"
         "gsave 450 400 translate 45 rotate 30 30 transform grestore itransform /ty exch def /tx exch def\n"
         "0.6 0.3 0 setrgbcolor tx ty 15 0 360 arc fill\n"
         "gsave matrix currentmatrix 400 650 translate 3 3 scale 0 0 moveto 20 0 lineto 0 20 lineto closepath\n"
         "setmatrix 0 0 0.5 setrgbcolor fill grestore\n"
         "gsave 200 350 translate 3 2 scale 10 20 dtransform grestore idtransform\n"
         "0.5 0 0 setrgbcolor 200 350 moveto rlineto 6 setlinewidth stroke\n"
         "gsave 300 310 translate 3 1 scale 30 rotate 0 0.4 0.4 setrgbcolor 3 setlinewidth\n"
         "0 0 moveto 40 0 lineto 40 40 lineto stroke grestore\n"},
        {"clips", {36, 300, 576, 756},
         "%!PS\ngsave newpath 200 550 120 0 360 arc clip newpath 0 0 0.6 setrgbcolor 4 setlinewidth\n"
         "60 10 360 {dup 400 moveto 150 add 720 lineto} for stroke grestore\n"
         "gsave newpath 360 330 moveto 560 330 lineto 560 530 lineto 360 530 lineto closepath\n"
         "410 380 moveto 510 380 lineto 510 480 lineto 410 480 lineto closepath eoclip newpath\n"
         "0.8 0.1 0.1 setrgbcolor 340 310 240 240 rectfill grestore\n"
         "0 0.6 0 setrgbcolor 80 320 100 60 rectfill\n"
         "gsave 380 600 150 120 rectclip 0.2 0.2 0.2 setrgbcolor 350 570 300 100 rectfill grestore\n"},
        {"dashes_caps", {36, 300, 576, 756},
         "%!PS\n0 setgray 12 setlinewidth\n"
         "0 setlinecap 80 700 moveto 300 700 lineto stroke\n"
         "1 setlinecap 80 660 moveto 300 660 lineto stroke\n"
         "2 setlinecap 80 620 moveto 300 620 lineto stroke\n"
         "0 setlinecap [30 15] 0 setdash 0 0 0.7 setrgbcolor 80 570 moveto 520 570 lineto stroke\n"
         "[40 20 10 20] 25 setdash 0.7 0 0 setrgbcolor 80 530 moveto 520 530 lineto stroke\n"
         "[] 0 setdash 0 setlinejoin 0 0.5 0 setrgbcolor 100 350 moveto 200 470 lineto 300 350 lineto stroke\n"
         "1 setlinejoin 320 350 moveto 400 470 lineto 480 350 lineto stroke\n"
         "2 setlinejoin 2 setlinecap 360 420 moveto 420 470 lineto 500 420 lineto stroke\n"
         "[20 10] 0 setdash 1 setlinecap 4 setlinewidth 0.5 0 0.5 setrgbcolor 380 700 50 0 360 arc stroke\n"},
        {"save_restore", {36, 300, 576, 756},
         "%!PS\n/c 0 def save /c 1 def 0.9 0.2 0.2 setrgbcolor\n"
         "newpath 100 400 moveto 500 400 lineto 500 700 lineto 100 700 lineto closepath clip newpath\n"
         "save 0 0 1 setrgbcolor 50 650 300 100 rectfill\n"
         "newpath 300 300 100 0 360 arc clip newpath 0 0.7 0 setrgbcolor 150 350 400 150 rectfill restore\n"
         "450 650 200 200 rectfill restore\n"
         "c 0 eq {0.5 0.5 0 setrgbcolor} {1 0 1 setrgbcolor} ifelse 60 320 120 60 rectfill\n"},
        {"real_steps", {36, 300, 576, 756},
         "%!PS\n0 0.05 1.0001 {dup setgray 450 mul 70 add 600 22 100 rectfill} for\n"
         "1 -0.25 0 {dup 0 1 sethsbcolor 400 mul 80 add 400 moveto 0 100 rlineto 16 setlinewidth stroke} for\n"
         "0 30 330 {gsave 300 360 translate rotate 0.3 0.3 0.7 setrgbcolor 0 0 moveto 60 0 lineto 2 setlinewidth stroke grestore} for\n"
         "1 0 0 0 setcmykcolor 480 320 60 60 rectfill 0 0 0 1 setcmykcolor 400 320 60 60 rectfill\n"},
    };
    for (const Case &c : cases) {
        Page page;
        ASSERT_NE(page.ctx, nullptr);
        std::string text = std::string(c.text) + "showpage\n";
        for (char &ch : text)
            if (ch == '\n') ch = '\r';
        EXPECT_EQ(Import(page.ctx, text), 1) << c.name;
        int x0 = c.box[0] * 300 / 72, x1 = c.box[2] * 300 / 72;
        int y0 = kHeight - c.box[3] * 300 / 72, y1 = kHeight - c.box[1] * 300 / 72;
        Record(std::string("ops_") + c.name, text, page, x0, y0, x1, y1, 0);
    }
}

// A document for each error: the import fails, the log names the error and the
// operator, and nothing after the error is drawn.
TEST_F(PsRender, ErrorsFailTheImportWithALogLine) {
    const std::string log = started.environment.config.data() + "\\vkxpsi60.log";
    struct Case {
        const char *text, *line;
    };
    const Case cases[] = {
        {"1 add", "%%[ Error: stackunderflow; OffendingCommand: add ]%%"},
        {"(x) 2 mul", "%%[ Error: typecheck; OffendingCommand: mul ]%%"},
        {"0 0 moveto nothere", "%%[ Error: undefined; OffendingCommand: nothere ]%%"},
        {"0 1 20 {pop save} for", "%%[ Error: limitcheck; OffendingCommand: save ]%%"},
        {"{} loop", "%%[ Error: limitcheck; OffendingCommand: loop ]%%"},
        {"[1 2 3] 3 get", "%%[ Error: rangecheck; OffendingCommand: get ]%%"},
        {"{ (open", "%%[ Error: syntaxerror; OffendingCommand: --nostringval-- ]%%"},
    };
    for (const Case &c : cases) {
        DeleteFileA(log.c_str());
        Page page;
        std::string text = std::string("0 0 1 setrgbcolor 100 100 200 200 rectfill ") + c.text +
                           " 300 300 200 200 rectfill";
        EXPECT_EQ(Import(page.ctx, text), 0) << c.text;
        EXPECT_EQ(ReadText(log), std::string(c.line) + "\r\n") << c.text;
        // Drawn before the error, not after.
        EXPECT_EQ(page.surface.pixel(static_cast<int>(150 * 300 / 72), kHeight - 150 * 300 / 72), RGB(0, 0, 255));
        EXPECT_EQ(page.surface.pixel(static_cast<int>(450 * 300 / 72), kHeight - 450 * 300 / 72), RGB(255, 255, 255));
    }
    // A missing file is an ioerror.
    DeleteFileA(log.c_str());
    Page page;
    UdxPsImportRequest request = {};
    request.context = page.ctx;
    request.fileName = "C:\\no\\such\\file.ps";
    std::string data = started.environment.config.data();
    request.dataDir = data.c_str();
    HMODULE library = LoadLibraryA(UDX_PS_INTERPRETER);
    ASSERT_NE(library, nullptr);
    auto entry = reinterpret_cast<UdxPsImportProc>(reinterpret_cast<void *>(GetProcAddress(library, UDX_PS_INTERPRETER_ENTRY)));
    ASSERT_NE(entry, nullptr);
    EXPECT_NE(entry(&request), 0);
    EXPECT_NE(entry(nullptr), 0);
    FreeLibrary(library);
    EXPECT_EQ(ReadText(log), "%%[ Error: ioerror; OffendingCommand: C:\\no\\such\\file.ps ]%%\r\n");
}

// One fill of more figures than one fill call of the display holds (12,000 points) paints
// what the same figures paint as fills of their own: 3,000 squares, and 1,500 squares with
// a square hole each (even-odd, so a hole filled alone would show).
TEST_F(PsRender, OneFillOfManyFiguresPaintsAsManyFills) {
    const char *square = "moveto 6 0 rlineto 0 6 rlineto -6 0 rlineto closepath";
    const std::string frame = std::string("2 copy ") + square + " 2 add exch 2 add exch moveto 2 0 rlineto 0 2 rlineto "
                              "-2 0 rlineto closepath";
    struct Case {
        const char *name;
        int count;
        std::string figure, paint;
        long painted;  // pixels of the whole page
    };
    // 6-point squares 10 points apart, 25 x 25 pixels each, with holes of about 69 pixels;
    // the last column shows 17 pixels wide.
    const Case cases[] = {{"squares", 3000, square, "fill", 2950L * 625 + 50 * 25 * 17},
                          {"frames", 1500, frame, "eofill", 1475L * (625 - 69) + 25 * (25 * 17 - 69)}};
    for (const Case &c : cases) {
        const std::string place = "dup 60 mod 10 mul 18 add exch 60 idiv 10 mul 18 add ";
        const std::string loop = "0 1 " + std::to_string(c.count - 1) + " { " + place;
        const std::string once = "%!PS\r0.2 0.5 0.3 setrgbcolor newpath " + loop + c.figure + " } for " + c.paint +
                                 "\rshowpage\r";
        const std::string each = "%!PS\r0.2 0.5 0.3 setrgbcolor " + loop + "newpath " + c.figure + " " + c.paint +
                                 " } for\rshowpage\r";
        Page one, many;
        ASSERT_NE(one.ctx, nullptr);
        ASSERT_NE(many.ctx, nullptr);
        EXPECT_EQ(Import(one.ctx, once), 1) << c.name;
        EXPECT_EQ(Import(many.ctx, each), 1) << c.name;
        GdiFlush();
        long painted = 0, differ = 0;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const uint32_t a = one.surface.bits()[static_cast<size_t>(y) * kWidth + x] & 0xFFFFFF;
                const uint32_t b = many.surface.bits()[static_cast<size_t>(y) * kWidth + x] & 0xFFFFFF;
                painted += a != 0xFFFFFF;
                differ += a != b;
            }
        EXPECT_EQ(differ, 0) << c.name;
        EXPECT_NEAR(painted, c.painted, c.painted / 100) << c.name;
    }
}

// A user's procedure that fails: the object is filled grey by the complex-object
// filter, and the clip it pushed is gone again (a later object is drawn whole).
TEST_F(PsRender, FailingProcedureFillsGrey) {
    ASSERT_TRUE(psfilltest::InstallProcedures("%@F\r\n/Broken {  %Broken,1,Size=10\r\n  clip newpath 0 0 1 setrgbcolor Bbllx Bblly 1000 1000 rectfill pop 1 add\r\n} bind def\r\n"));
    uint16_t atom = PsProcsFind("F/Broken");
    ASSERT_NE(atom, 0);
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_POSTSCRIPT;
    fill.postScript.procedure = atom;
    fill.postScript.paramCount = 1;
    fill.postScript.params[0] = 10;
    OutlineRecord none;
    std::memset(&none, 0, sizeof none);
    none.flags = 1;
    const UdxStyle style = {&fill, &none, nullptr, nullptr, nullptr};
    Page page;
    const WorldRect b = {-254000, 254000, 254000, -254000};
    gdutest::Path path = Rectangle(b);
    UdxPolyCurve(page.ctx, &style, path.Count(), path.points.data(), path.nodes.data(), &b, nullptr);
    const int cx = static_cast<int>(PixelX(0)), cy = static_cast<int>(PixelY(0));
    EXPECT_EQ(page.surface.pixel(cx, cy), RGB(128, 128, 128));
    EXPECT_EQ(page.surface.pixel(cx - 250, cy + 250), RGB(128, 128, 128));  // where the blue square was drawn first
    // The next object lies outside the first one's clip and is drawn.
    FillRecord red;
    std::memset(&red, 0, sizeof red);
    red.type = FILL_UNIFORM;
    red.uniform.color = {CLR_RGB, 5, 0, {0, 0, 255, 0}};
    const UdxStyle redStyle = {&red, &none, nullptr, nullptr, nullptr};
    const WorldRect distant = {500000, 900000, 700000, 700000};
    gdutest::Path distantPath = Rectangle(distant);
    EXPECT_EQ(UdxPolyCurve(page.ctx, &redStyle, distantPath.Count(), distantPath.points.data(), distantPath.nodes.data(), &distant,
                           nullptr),
              0);
    EXPECT_EQ(page.surface.pixel(static_cast<int>(PixelX(600000)), static_cast<int>(PixelY(800000))), RGB(255, 0, 0));
}

}  // namespace
