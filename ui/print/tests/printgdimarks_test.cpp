// GDI printer marks on a DIB section standing in for the printer context (Wine's PostScript
// driver draws R2_NOTCOPYPEN as a plain copy, a DIB section does not). The marks pictures
// are written for gdimarks_check.py, which places every mark from the rules and samples
// its pixels; here: the preview forms, the page number's text, the colour bar through the
// drawing interface and the context's state after the writers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "graphics/fonts/fonts.h"
#include "testsupport/colourenv.h"
#include "base/base.h"
#include "drawing/drivers/display/display.h"
#include "testsupport/fmtestenv.h"
#include "testsupport/gdudraw.h"
#include "graphics/gdi/gdi.h"
#include "ui/print/printgdimarks.h"
#include "print/job/job.h"
#include "print/postscript/postscript.h"
#include "resources/resource.h"
#include "drawing/drawing.h"
#include "metafile/players/players.h"

namespace {

// The configuration, the font manager with Wine's faces, the rendering library and the
// display drivers, for the whole program.
bool g_ready = false;
struct Environment : ::testing::Environment {
    colourtest::ColourConfig *config = nullptr;
    bool fonts = false, rendering = false;
    void SetUp() override {
        config = new colourtest::ColourConfig();
        colourtest::WriteFile(config->data() + "\\" + LoadStr(IDS_INK_CATALOG_FILE), "", 0);
        fmtest::InstallWineFaces();
        fonts = FMStartup() != 0;
        rendering = GduInit() != 0;
        UdxStartMetafiles();
        UdxRegisterDisplayDrivers();
        g_ready = config->ok() && fonts && rendering;
    }
    void TearDown() override {
        UdxStopMetafiles();
        if (rendering) GduTerm();
        if (fonts) FMShutdown();
        delete config;
    }
};
::testing::Environment *const g_environment = ::testing::AddGlobalTestEnvironment(new Environment);

constexpr int kWidth = 600, kHeight = 800, kDpi = 100;
constexpr int32_t kInch = 254000;
// The marked rectangle: 3 by 5.5 inches about the sheet's centre (tall enough for the
// scales at its left and right edges not to meet).
constexpr WorldRect kRect = {-3 * kInch / 2, 11 * kInch / 4, 3 * kInch / 2, -11 * kInch / 4};

enum : uint32_t {
    kNegative = 1u << 6,
    kEmulsionDown = 1u << 10,
    kColouredMarks = 1u << 24,
};

/* A job on the stand-in: sheet coordinates (origin at the centre, y up) mapped onto the
   DIB at kDpi, mirrored like the sheet of an emulsion-down job. */
struct Sheet {
    gdudraw::Target target;
    PrintJobRecord *job;
    PrintPosition position = {};
    int32_t pages[4] = {7, 12, 13, 14};

    explicit Sheet(uint32_t options, COLORREF paper = RGB(255, 255, 255), bool preview = false)
        : target(kWidth, kHeight, paper) {
        job = PrintJobRecordNew();
        job->engineState = static_cast<PsJobState *>(std::calloc(1, sizeof(PsJobState)));
        job->engineState->preview = preview ? 1 : 0;
        job->printOptions = options;
        job->resolutionX = job->resolutionY = kDpi;
        job->rows = job->columns = 1;
        job->output = target.ctx;
        job->pageList = pages;
        position.index = PRINT_POSITION_SHEET_MARKS;
        position.cell = kRect;
        position.pageIndex = 1;
        job->position = &position;
        CGIContext *ctx = target.ctx;
        CGISetMapMode(ctx, MM_ANISOTROPIC);
        CGISetWindowOrg(ctx, 0, 0);
        CGISetWindowExt(ctx, (options & kEmulsionDown) ? -kInch : kInch, -kInch);
        CGISetViewportExt(ctx, kDpi, kDpi);
        CGISetViewportOrg(ctx, kWidth / 2, kHeight / 2);
    }
    ~Sheet() {
        job->position = nullptr;
        job->pageList = nullptr;
        job->output = nullptr;
        PrintJobRecordFree(job);
    }
    POINT Device(int32_t x, int32_t y) {
        POINT p = {x, y};
        CGILPtoDP(target.ctx, &p, &p, 1);
        return p;
    }
    int Ink(int x0, int y0, int x1, int y1, uint32_t background = 0xFFFFFF) {
        GdiFlush();
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(kHeight, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(kWidth, x1); ++x) n += target.At(x, y) != background;
        return n;
    }
};

void DrawSheetMarks(PrintJobRecord *job) {
    PrintGdiCropMarks(job);
    PrintGdiRegistrationMarks(job);
    for (int place = 0; place < 4; ++place) PrintGdiTintBar(job, place, place);
}

}  // namespace

// The pictures the Python port checks: one line per picture in cases.txt.
TEST(PrintGdiMarks, PicturesForThePositionCheck) {
    ASSERT_TRUE(g_ready);
    const struct {
        const char *name;
        uint32_t options;
        int rows, columns;
        COLORREF paper;
    } cases[] = {
        {"plain", kColouredMarks, 1, 1, RGB(255, 255, 255)},
        {"uncoloured", 0, 1, 1, RGB(255, 255, 255)},
        {"emulsion", kColouredMarks | kEmulsionDown, 1, 1, RGB(255, 255, 255)},
        // A negative sheet is black; the marks come out inverted on it.
        {"negative", kColouredMarks | kNegative, 1, 1, RGB(0, 0, 0)},
        {"negative_emulsion", kNegative | kEmulsionDown, 1, 1, RGB(0, 0, 0)},
        {"grid", kColouredMarks, 2, 2, RGB(255, 255, 255)},
    };
    FILE *list = std::fopen("cases.txt", "w");
    ASSERT_NE(list, nullptr);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Sheet sheet(c.options, c.paper);
        sheet.job->rows = c.rows;
        sheet.job->columns = c.columns;
        DrawSheetMarks(sheet.job);
        // The context's raster operation and pen are as they were.
        EXPECT_EQ(GetROP2(sheet.target.dc), R2_COPYPEN);
        EXPECT_EQ(GetCurrentObject(sheet.target.dc, OBJ_PEN), GetStockObject(BLACK_PEN));
        const std::string file = std::string(c.name) + ".ppm";
        ASSERT_TRUE(sheet.target.WritePpm(file));
        std::fprintf(list, "%s %s %d %d %d %d %d %d %d %u %d %d %u\n", c.name, file.c_str(), kWidth, kHeight,
                     kDpi, static_cast<int>(kRect.left), static_cast<int>(kRect.top), static_cast<int>(kRect.right),
                     static_cast<int>(kRect.bottom), c.options, c.rows, c.columns,
                     static_cast<unsigned>(c.paper));
    }
    std::fclose(list);
}

TEST(PrintGdiMarks, NothingWithoutAPositionOrContext) {
    ASSERT_TRUE(g_ready);
    Sheet sheet(kColouredMarks);
    sheet.job->position = nullptr;
    DrawSheetMarks(sheet.job);
    PrintGdiPageNumber(sheet.job);
    PrintGdiFileInfo(sheet.job, 0, 0);
    PrintGdiPreviewColourBar(sheet.job);
    EXPECT_EQ(sheet.Ink(0, 0, kWidth, kHeight), 0);
}

TEST(PrintGdiMarks, PreviewRegistrationMarksAreTheBitmaps) {
    ASSERT_TRUE(g_ready);
    HBITMAP bitmap = LoadBitmapA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDB_PRINT_MARKS_REGISTRATION));
    ASSERT_NE(bitmap, nullptr);
    BITMAP info = {};
    GetObjectA(bitmap, sizeof info, &info);
    DeleteObject(bitmap);
    ASSERT_GT(info.bmWidth, 4);
    for (uint32_t negative : {0u, uint32_t(kNegative)}) {
        SCOPED_TRACE(negative);
        Sheet sheet(negative, RGB(128, 128, 128), true);
        PrintGdiRegistrationMarks(sheet.job);
        // The bitmap's centre is its cross: black in the first four marks (bitmap 12290,
        // drawn as the film will show them), white in the other four (12291), for a
        // positive and a negative alike.
        const POINT outer = sheet.Device(kRect.left - 50800, kRect.bottom - 50800);
        const POINT inner = sheet.Device(kRect.left - 50800, kRect.bottom + 50800);
        EXPECT_EQ(sheet.target.At(outer.x, outer.y), 0u);
        EXPECT_EQ(sheet.target.At(inner.x, inner.y), 0xFFFFFFu);
        // Only the bitmap's square around the point is touched.
        const int h = info.bmWidth / 2;
        EXPECT_EQ(sheet.Ink(outer.x - 2 * h, outer.y - 2 * h, outer.x + 2 * h, outer.y + 2 * h, 0x808080),
                  sheet.Ink(outer.x - h, outer.y - h, outer.x + h + 1, outer.y + h + 1, 0x808080));
        EXPECT_GT(sheet.Ink(outer.x - h, outer.y - h, outer.x + h + 1, outer.y + h + 1, 0x808080), 4 * h);
    }
}

TEST(PrintGdiMarks, PreviewPlaceholdersAndColourBar) {
    ASSERT_TRUE(g_ready);
    Sheet sheet(0, RGB(255, 255, 255), true);
    PrintGdiPageNumber(sheet.job);
    // "12": a box 6 pixels wide and 4 high on the text's position, 0.1 inch under the
    // rectangle's middle.
    const POINT at = sheet.Device(0, kRect.bottom - 25400);
    EXPECT_GT(sheet.Ink(at.x, at.y - 4, at.x + 6, at.y), 0);
    EXPECT_EQ(sheet.Ink(0, 0, kWidth, kHeight), sheet.Ink(at.x, at.y - 4, at.x + 6, at.y));

    // The preview's colour bar: the plain colours, and with the cyan plate previewed each
    // ORed with cyan.
    const COLORREF plain[7] = {0x00FFFF, 0x00FF00, 0xFFFF00, 0xFF0000, 0xFF00FF, 0x0000FF, 0x000000};
    for (int plate : {-1, 0, 3}) {
        SCOPED_TRACE(plate);
        Sheet bar(0, RGB(255, 255, 255), true);
        bar.job->previewPlate = plate;
        PrintGdiPreviewColourBar(bar.job);
        GdiFlush();
        for (int i = 0; i < 7; ++i) {
            const POINT c = bar.Device(kRect.right - 545084 + i * 70612 + 35306, kRect.bottom - 50800 - 35306);
            uint32_t expected = plain[i];
            if (plate == 0) expected |= 0x00FFFF;
            if (plate == 3 && i != 6) expected = 0xFFFFFF;
            EXPECT_EQ(bar.target.At(c.x, c.y), expected) << "patch " << i;
        }
    }
}

TEST(PrintGdiMarks, PageNumberAndFileInformationAsText) {
    ASSERT_TRUE(g_ready);
    for (uint32_t options : {0u, uint32_t(kNegative)}) {
        SCOPED_TRACE(options);
        const COLORREF paper = options ? RGB(0, 0, 0) : RGB(255, 255, 255);
        const uint32_t background = options ? 0 : 0xFFFFFF;
        Sheet sheet(options, paper);
        PrintGdiPageNumber(sheet.job);
        // The text starts at the middle, its baseline 0.1 inch under the rectangle;
        // Courier New of 0.09 inch: two characters within 0.15 inch.
        const POINT at = sheet.Device(0, kRect.bottom - 25400);
        const int inside = sheet.Ink(at.x - 1, at.y - 10, at.x + 16, at.y + 4, background);
        EXPECT_GT(inside, 8);
        EXPECT_EQ(sheet.Ink(0, 0, kWidth, kHeight, background), inside);
    }
    Sheet sheet(0);
    std::strcpy(sheet.job->documentName, "C:\\MAPS\\REGION.MAP");
    PrintGdiFileInfo(sheet.job, 0, 0);
    // Name and date lines from 0.15 inch right of the left edge, 0.2 inch under the
    // rectangle and below; the plate text above the upper edge.
    const POINT lines = sheet.Device(kRect.left + 38100, kRect.bottom - 50880);
    EXPECT_GT(sheet.Ink(lines.x, lines.y - 10, lines.x + 200, lines.y + 3), 20);
    EXPECT_GT(sheet.Ink(lines.x, lines.y - 10 + 10, lines.x + 200, lines.y + 13), 20);
    const POINT plate = sheet.Device(kRect.left + 38100, kRect.top + 50800 + 25400);
    EXPECT_GT(sheet.Ink(plate.x, plate.y - 10, plate.x + 200, plate.y + 3), 10);
    EXPECT_EQ(sheet.Ink(0, sheet.Device(0, kRect.top).y + 1, kWidth, sheet.Device(0, kRect.bottom).y), 0);
}

TEST(PrintGdiMarks, ColourBarThroughTheDrawingInterface) {
    ASSERT_TRUE(g_ready);
    Sheet sheet(0);
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, sheet.target.ctx, nullptr);
    UdxFront *front = UdxCreate(UDX_DEV_DISPLAY, &options);
    ASSERT_NE(front, nullptr);
    sheet.job->outputContext = front;
    UdxBeginPage(front);
    PrintGdiColourBar(sheet.job);
    UdxEndPage(front);
    UdxDestroy(front);
    sheet.job->outputContext = nullptr;
    GdiFlush();
    // Cyan, green, yellow, red, magenta, blue, black from the left: each patch's strong
    // channels as a bit mask (red 4, green 2, blue 1).
    const int masks[7] = {3, 2, 6, 4, 5, 1, 0};
    for (int i = 0; i < 7; ++i) {
        const POINT c = sheet.Device(kRect.right - 545084 - 35306 + i * 70612, kRect.bottom - 50800 - 35306);
        const uint32_t p = sheet.target.At(c.x, c.y);
        const int mask = (((p >> 16) & 255) > 128 ? 4 : 0) | (((p >> 8) & 255) > 128 ? 2 : 0) | ((p & 255) > 128 ? 1 : 0);
        EXPECT_EQ(mask, masks[i]) << "patch " << i << " colour " << std::hex << p;
    }
}

