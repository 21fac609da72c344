// The metafile filter library through the manager: GDI-made enhanced and placeable
// Windows metafiles play through host slot 7 into a drawing context of the callback
// device, filling the rectangle asked for; an export session (code 5) collects what is
// drawn into the filter's table and writes a Windows metafile that Wine's
// PlayMetaFile draws with the same shapes (wmf2svg reads it in fltlibs_check.py).
#include <gtest/gtest.h>
#include <windows.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "graphics/colour/colour.h"
#include "fills/fills.h"
#include "drawing/drawing.h"
#include "graphics/bitmap/bitmap.h"
#include "graphics/fonts/fonts.h"
#include "drawing/helpers/drawhelpers.h"
#include "dlls/filters/common/fltlibids.h"
#include "filters/fltdetect.h"
#include "testsupport/fltlibs_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
const ::testing::Environment *const kDrawing = ::testing::AddGlobalTestEnvironment(new fltlibs::DrawingEnvironment);
constexpr uint32_t kWmf = 0x50E, kEmf = 0x514;
constexpr int32_t kInch = 254000;

std::string WorkDir() {
    const char *bin = std::getenv("NORVA_BINARY_DIR");
    return std::string(bin ? bin : ".") + "/testwork/fltlibs_meta_test/";
}

Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// ---- What the callback device receives ----

struct Seen {
    int paths = 0;
    LONG left = LONG_MAX, right = LONG_MIN, bottom = LONG_MAX, top = LONG_MIN;
    bool red = false;
    std::string fills;
};
Seen g_seen;

int32_t RecordPath(uint32_t, const UdxStyle *style, int count, const POINT *points, const uint8_t *, const WorldRect *,
                   WorldRect *) {
    ++g_seen.paths;
    for (int i = 0; i < count; ++i) {
        g_seen.left = std::min(g_seen.left, points[i].x);
        g_seen.right = std::max(g_seen.right, points[i].x);
        g_seen.bottom = std::min(g_seen.bottom, points[i].y);
        g_seen.top = std::max(g_seen.top, points[i].y);
    }
    if (style && style->fill) {
        const ClrColor &c = style->fill->uniform.color;
        g_seen.fills += std::to_string(style->fill->type) + ":" + std::to_string(c.model) + ":" +
                        std::to_string(c.comp[0]) + "," + std::to_string(c.comp[1]) + "," + std::to_string(c.comp[2]) +
                        "," + std::to_string(c.comp[3]) + " ";
        g_seen.red |= style->fill->type == FILL_UNIFORM && c.model == CLR_RGB && c.comp[CLR_RED] > 200 &&
                      c.comp[CLR_GREEN] < 50 && c.comp[CLR_BLUE] < 50;
    }
    return 0;
}

// A red rectangle drawn by GDI into an enhanced metafile file, and the same drawing
// as a placeable Windows metafile.
void DrawRed(HDC dc) {
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, red);
    Rectangle(dc, 0, 0, 400, 200);
    SelectObject(dc, old);
    DeleteObject(red);
}

std::string MakeEnhanced() {
    const std::string path = WorkDir() + "red.emf";
    HDC dc = CreateEnhMetaFileA(nullptr, path.c_str(), nullptr, nullptr);
    DrawRed(dc);
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    return path;
}

std::string MakePlaceable() {
    HDC dc = CreateMetaFileA(nullptr);
    SetWindowOrgEx(dc, 0, 0, nullptr);
    SetWindowExtEx(dc, 400, 200, nullptr);
    DrawRed(dc);
    HMETAFILE wmf = CloseMetaFile(dc);
    Bytes bits(GetMetaFileBitsEx(wmf, 0, nullptr));
    GetMetaFileBitsEx(wmf, static_cast<UINT>(bits.size()), bits.data());
    DeleteMetaFile(wmf);
    uint16_t head[11] = {0xCDD7, 0x9AC6, 0, 0, 0, 400, 200, 200, 0, 0, 0}; /* 2 by 1 inches */
    for (int i = 0; i < 10; ++i) head[10] ^= head[i];
    const std::string path = WorkDir() + "red.wmf";
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char *>(head), sizeof head);
    out.write(reinterpret_cast<const char *>(bits.data()), bits.size());
    return path;
}

// ---- Export output ----

Bytes g_written;
size_t g_position = 0;
uint32_t WINAPI WriteOut(const void *buffer, FilterRequest *, uint32_t bytes, uint32_t, FilterImportInfo *) {
    if (g_written.size() < g_position + bytes) g_written.resize(g_position + bytes);
    std::memcpy(g_written.data() + g_position, buffer, bytes);
    g_position += bytes;
    return 1;
}
uint32_t WINAPI SeekOut(int32_t distance, uint32_t method, FilterRequest *) {
    if (method != 0 || distance < 0) return 0;
    g_position = static_cast<size_t>(distance);
    return 1;
}

FillRecord Uniform(uint8_t r, uint8_t g, uint8_t b) {
    FillRecord f;
    std::memset(&f, 0, sizeof f);
    f.type = FILL_UNIFORM;
    f.uniform.color.model = CLR_RGB;
    f.uniform.color.paletteType = 5;
    f.uniform.color.comp[CLR_RED] = r;
    f.uniform.color.comp[CLR_GREEN] = g;
    f.uniform.color.comp[CLR_BLUE] = b;
    return f;
}

class MetafileFilter : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(resources_.loaded());
        setup_ = std::make_unique<fltlibs::Installation>("fltlibs_meta", fltlibs::ShippedListings());
        ASSERT_TRUE(setup_->ok());
        FilterInitRecord init = setup_->InitRecord(FLT_INIT_RASTER | FLT_INIT_DRAWING);
        ASSERT_EQ(FltInitialize(&init), 1);
    }
    void TearDown() override { setup_.reset(); }

    testfiles::ResourceLibrary resources_;
    std::unique_ptr<fltlibs::Installation> setup_;
};

TEST_F(MetafileFilter, GdiMetafilesPlayIntoTheDrawTablesContext) {
    const struct {
        uint32_t id;
        std::string path;
        uint32_t width; /* pixels at 100 dpi */
    } kFiles[] = {{kEmf, MakeEnhanced(), 0}, {kWmf, MakePlaceable(), 200}};
    for (const auto &f : kFiles) {
        SCOPED_TRACE(f.path);
        const Bytes bytes = ReadFile(f.path);
        ASSERT_GT(bytes.size(), 40u);
        FilterRequest r = {};
        r.size = sizeof r;
        r.formatId = f.id;
        r.fileName = reinterpret_cast<uint32_t>(f.path.c_str());
        r.inputData = reinterpret_cast<uint32_t>(bytes.data());
        r.inputSize = static_cast<uint32_t>(bytes.size());
        uint32_t error = 0;
        ASSERT_EQ(fltlibs::Send(f.id, FLT_CODE_OPEN, &r, &error), 1u) << error;
        EXPECT_GT(r.width, 0u);
        if (f.width) {
            EXPECT_EQ(r.width, f.width);
        }
        // The target context: the callback device over a recording table.
        UdxCallbackTable table = {};
        table.entries[UDX_CB_POLY_CURVE] = reinterpret_cast<UdxCallbackProc>(&RecordPath);
        UdxFront *context = UdxCreate(UDX_DEV_CALLBACK, &table);
        ASSERT_NE(context, nullptr);
        FilterManager::Instance().drawTable()[0] = reinterpret_cast<uint32_t>(context);
        r.drawTable = reinterpret_cast<uint32_t>(FilterManager::Instance().drawTable());
        const int32_t target[4] = {-kInch, kInch / 2, kInch, -kInch / 2};
        std::memcpy(r.rect, target, sizeof target);
        g_seen = Seen();
        EXPECT_EQ(fltlibs::Send(f.id, FLT_CODE_IMPORT, &r, &error), 1u) << error;
        UdxDestroy(context);
        FilterManager::Instance().drawTable()[0] = 0;
        EXPECT_GE(g_seen.paths, 1);
        EXPECT_TRUE(g_seen.red) << g_seen.fills;
        // The rectangle fills the target, give or take a pen's width: its size, and
        // its place (the target lies around the origin).
        const LONG slack = kInch / 20;
        EXPECT_NEAR(g_seen.right - g_seen.left, 2 * kInch, slack);
        EXPECT_NEAR(g_seen.top - g_seen.bottom, kInch, slack);
        EXPECT_NEAR(g_seen.left, target[0], slack);
        EXPECT_NEAR(g_seen.top, target[1], slack);
        EXPECT_NEAR(g_seen.right, target[2], slack);
        EXPECT_NEAR(g_seen.bottom, target[3], slack);
    }
    // A header that is not a metafile's.
    Bytes junk(64, 0x55);
    FilterRequest r = {};
    r.size = sizeof r;
    r.inputData = reinterpret_cast<uint32_t>(junk.data());
    r.inputSize = static_cast<uint32_t>(junk.size());
    uint32_t error = 0;
    EXPECT_EQ(fltlibs::Send(kEmf, FLT_CODE_OPEN, &r, &error), 0u);
    EXPECT_EQ(error, static_cast<uint32_t>(IDS_FLTLIB_DAMAGED));
}

// Begins an export session writing into g_written.
void BeginWmfExport(FilterRequest &r) {
    r = {};
    r.size = sizeof r;
    r.formatId = kWmf;
    r.outputCallback = reinterpret_cast<uint32_t>(&WriteOut);
    r.seekCallback = reinterpret_cast<uint32_t>(&SeekOut);
    g_written.clear();
    g_position = 0;
    uint32_t error = 0;
    ASSERT_EQ(fltlibs::Send(kWmf, FLT_CODE_BEGIN_EXPORT, &r, &error), 1u) << error;
}

TEST_F(MetafileFilter, AnExportSessionWritesAWindowsMetafileGdiPlaysAlike) {
    FilterRequest r;
    BeginWmfExport(r);
    if (HasFatalFailure()) return;
    ASSERT_NE(r.drawTable, 0u);
    const FilterExportTable *table = reinterpret_cast<const FilterExportTable *>(r.drawTable);
    EXPECT_NE(table->forward[(200 - 192) / 4], 0u) << "begin page for draw slot 3";
    // The enhanced entry draws no exports.
    FilterRequest e = {};
    e.size = sizeof e;
    uint32_t error = 0;
    EXPECT_EQ(fltlibs::Send(kEmf, FLT_CODE_BEGIN_EXPORT, &e, &error), 0u);

    // As the host does: a callback-device context over the filter's table.
    UdxFront *context = UdxCreate(UDX_DEV_CALLBACK, reinterpret_cast<void *>(r.drawTable));
    ASSERT_NE(context, nullptr);
    const FillRecord red = Uniform(255, 0, 0), blue = Uniform(0, 0, 255);
    // The rectangle's outline has no colour set (model 0): it draws nothing, however wide.
    OutlineRecord uncoloured = {};
    uncoloured.width = kInch / 5;
    uncoloured.stretch = 100;
    const UdxStyle redStyle = {&red, &uncoloured, nullptr, nullptr, nullptr};
    const UdxStyle blueStyle = {&blue, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(UdxBeginPage(context), 0);
    // A 2 by 1 inch rectangle about the origin, a 1 inch circle 2 inches right of it.
    const WorldRect box = {-kInch, kInch / 2, kInch, -kInch / 2}, circle = {3 * kInch / 2, kInch / 2, 5 * kInch / 2, -kInch / 2};
    EXPECT_EQ(UdxRectangle(context, &redStyle, 0, 0, 2 * kInch, kInch, 0, 0, &box, nullptr), 0);
    EXPECT_EQ(UdxEllipse(context, &blueStyle, 2 * kInch, 0, kInch, kInch, 0, 0, 0, 0, &circle, nullptr), 0);
    EXPECT_EQ(UdxEndPage(context), 0);
    UdxDestroy(context);

    ASSERT_GT(g_written.size(), 22u + 18u);
    EXPECT_EQ(g_written[0], 0xD7);
    EXPECT_EQ(g_written[3], 0x9A);
    {
        std::ofstream out(WorkDir() + "export.wmf", std::ios::binary);
        out.write(reinterpret_cast<const char *>(g_written.data()), g_written.size());
    }
    // The detection names it a Windows metafile.
    uint32_t id = kWmf;
    EXPECT_EQ(FilterDetectFormat(&FilterManager::Instance().sniffTable(), &id, g_written.data(), static_cast<uint32_t>(g_written.size())), 1);

    // Wine's GDI plays it onto 350 by 100 pixels: the picture spans 3.5 by 1 inches.
    const std::vector<uint32_t> played = fltlibs::PlayPlaceableMetafile(g_written, 350, 100);
    ASSERT_EQ(played.size(), 350u * 100u);
    auto pixel = [&](int x, int y) { return played[y * 350 + x]; };
    EXPECT_EQ(pixel(100, 50), 0xFF0000u) << "the rectangle's centre";
    EXPECT_EQ(pixel(300, 50), 0x0000FFu) << "the circle's centre";
    EXPECT_EQ(pixel(225, 50), 0xFFFFFFu) << "between them";
    EXPECT_EQ(pixel(205, 50), 0xFFFFFFu) << "where an outline with no colour would lie";
    EXPECT_EQ(pixel(262, 12), 0xFFFFFFu) << "inside the circle's box, outside the circle";
}

// Begins a page with a white ground of 3 by 2 inches, which gives the picture its size.
void BeginWhitePage(UdxFront *context) {
    const FillRecord white = Uniform(255, 255, 255);
    const UdxStyle ground = {&white, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(UdxBeginPage(context), 0);
    const WorldRect page = {0, kInch, 3 * kInch, -kInch};
    EXPECT_EQ(UdxRectangle(context, &ground, 3 * kInch / 2, 0, 3 * kInch, 2 * kInch, 0, 0, &page, nullptr), 0);
}

// Text and images are exported as well as paths: a green picture placed over the top
// left inch and a large black "H" beside it on a white ground. Wine's GDI plays the file
// with both where they were drawn.
TEST_F(MetafileFilter, AnExportSessionWritesTextAndImages) {
    FilterRequest r;
    BeginWmfExport(r);
    if (HasFatalFailure()) return;
    UdxFront *context = UdxCreate(UDX_DEV_CALLBACK, reinterpret_cast<void *>(r.drawTable));
    ASSERT_NE(context, nullptr);

    BmpImage *bitmap = BmpCreate(BMP_RGB, 8, 8, 0, 0);
    ASSERT_NE(bitmap, nullptr);
    for (int32_t y = 0; y < 8; ++y)
        for (int32_t x = 0; x < 8; ++x) bitmap->pixels[y * bitmap->stride + 3 * x + 1] = 255;  // blue, green, red
    UdxImage *image = UdxCreateImageCopy(bitmap);
    BmpDestroy(bitmap);
    ASSERT_NE(image, nullptr);

    const FillRecord white = Uniform(255, 255, 255), black = Uniform(0, 0, 0);
    const UdxStyle ground = {&white, nullptr, nullptr, nullptr, nullptr};
    const UdxStyle ink = {&black, nullptr, nullptr, nullptr, nullptr};
    BeginWhitePage(context);
    // The picture's 1 inch box placed at the page's top left corner.
    AffineMatrix placement = {1, 0, 0, 0, 1, kInch};
    const WorldRect imageRect = {0, 0, kInch, -kInch};
    EXPECT_EQ(UdxDrawImage(context, &ground, image, 5, &imageRect, &placement, &imageRect, 0, 0), 0);
    // An "H" half an inch high standing on the middle line, 2 inches from the left.
    const POINT at = {2 * kInch, 0};
    const WorldRect textBox = {2 * kInch, kInch / 2, 5 * kInch / 2, 0};
    const uint16_t letter = 'H';
    EXPECT_EQ(UdxSimpleWideText(context, &ink, 0, 0, kInch / 2, 0, nullptr, &at, &letter, 1, &textBox), 0);
    EXPECT_EQ(UdxEndPage(context), 0);
    UdxDestroy(context);
    UdxReleaseImage(image);

    ASSERT_GT(g_written.size(), 22u + 18u);
    {
        std::ofstream out(WorkDir() + "export_text_image.wmf", std::ios::binary);
        out.write(reinterpret_cast<const char *>(g_written.data()), g_written.size());
    }
    const std::vector<uint32_t> played = fltlibs::PlayPlaceableMetafile(g_written, 300, 200);
    ASSERT_EQ(played.size(), 300u * 200u);
    auto pixel = [&](int x, int y) { return played[y * 300 + x]; };
    const uint32_t middle = pixel(50, 50);
    EXPECT_TRUE((middle >> 8 & 0xFF) > 200 && (middle >> 16 & 0xFF) < 128 && (middle & 0xFF) < 128)
        << std::hex << middle << ": the picture's middle is green";
    EXPECT_EQ(pixel(150, 50), 0xFFFFFFu) << "the ground right of the picture";
    // The letter: dark pixels between its baseline (row 100) and its cap height, and
    // none below the baseline.
    int inked = 0, below = 0;
    for (int y = 50; y < 150; ++y)
        for (int x = 195; x < 260; ++x) {
            const uint32_t c = pixel(x, y);
            const bool dark = (c >> 16 & 0xFF) < 96 && (c >> 8 & 0xFF) < 96 && (c & 0xFF) < 96;
            (y < 101 ? inked : below) += dark;
        }
    EXPECT_GT(inked, 200) << "the letter is drawn";
    EXPECT_LT(below, 10) << "on its baseline";
}

// Each character keeps its face, weight, slant, underline and strike-through: a bold
// italic underlined "B" in a face other than the default and a plain "p" in face 0.
// The file and the face name expected go to fltlibs_check.py (wmf-font-check), which
// reads the font records from the file's bytes.
TEST_F(MetafileFilter, ExportedTextKeepsItsFaceAndStyle) {
    FaceInfo plain = {}, info = {};
    ASSERT_TRUE(FMGetFaceInfo(0, &plain));
    int face = -1;
    for (int i = 1; i < FMGetFaceCount() && face < 0; ++i)
        if (FMGetFaceInfo(i, &info) && info.faceName[0] && std::strcmp(info.faceName, "Arial") != 0 &&
            std::strcmp(info.faceName, plain.faceName) != 0)
            face = i;
    ASSERT_GE(face, 0) << "no second face";

    FilterRequest r;
    BeginWmfExport(r);
    if (HasFatalFailure()) return;
    UdxFront *context = UdxCreate(UDX_DEV_CALLBACK, reinterpret_cast<void *>(r.drawTable));
    ASSERT_NE(context, nullptr);
    const FillRecord black = Uniform(0, 0, 0);
    const UdxStyle ink = {&black, nullptr, nullptr, nullptr, nullptr};
    BeginWhitePage(context);
    // Weight 700 upright is bit 12 of the style word, its italic bit 13; underline 18,
    // strike-through 24; 0x40 is plain (400 upright).
    const uint32_t boldItalicUnderlined = 0x2000 | 0x40000, plainStruck = 0x40 | 0x1000000;
    const POINT first = {kInch / 2, 0}, second = {2 * kInch, 0};
    const WorldRect box = {0, kInch / 2, 3 * kInch, 0};
    const uint16_t b = 'B', p = 'p';
    EXPECT_EQ(UdxSimpleWideText(context, &ink, face, static_cast<int32_t>(boldItalicUnderlined), kInch / 2, 0, nullptr,
                                &first, &b, 1, &box),
              0);
    EXPECT_EQ(UdxSimpleWideText(context, &ink, 0, static_cast<int32_t>(plainStruck), kInch / 2, 0, nullptr, &second,
                                &p, 1, &box),
              0);
    EXPECT_EQ(UdxEndPage(context), 0);
    UdxDestroy(context);
    ASSERT_GT(g_written.size(), 22u + 18u);
    std::ofstream(WorkDir() + "export_fonts.wmf", std::ios::binary)
        .write(reinterpret_cast<const char *>(g_written.data()), g_written.size());
    std::ofstream(WorkDir() + "export_fonts.txt") << info.faceName << "\n" << plain.faceName << "\n";
}

// Two exports open at once each write their own picture through their own request: the
// library keeps a session for each begin, not one for the process.
struct Sink {
    Bytes bytes;
    size_t position = 0;
    bool failWrites = false;
};
uint32_t WINAPI SinkWrite(const void *buffer, FilterRequest *r, uint32_t bytes, uint32_t, FilterImportInfo *) {
    Sink *sink = reinterpret_cast<Sink *>(r->callerHandle);
    if (sink->failWrites) return 0;
    if (sink->bytes.size() < sink->position + bytes) sink->bytes.resize(sink->position + bytes);
    std::memcpy(sink->bytes.data() + sink->position, buffer, bytes);
    sink->position += bytes;
    return 1;
}
uint32_t WINAPI SinkSeek(int32_t distance, uint32_t method, FilterRequest *r) {
    if (method != 0 || distance < 0) return 0;
    reinterpret_cast<Sink *>(r->callerHandle)->position = static_cast<size_t>(distance);
    return 1;
}

TEST_F(MetafileFilter, ExportSessionsOpenAtOnceKeepTheirOwnPictures) {
    const FillRecord fills[2] = {Uniform(255, 0, 0), Uniform(0, 0, 255)};
    const uint32_t colours[2] = {0xFF0000u, 0x0000FFu};
    Sink sinks[2];
    UdxFront *contexts[2] = {};
    for (int i = 0; i < 2; ++i) {
        FilterRequest r = {};
        r.size = sizeof r;
        r.formatId = kWmf;
        r.callerHandle = reinterpret_cast<uint32_t>(&sinks[i]);
        r.outputCallback = reinterpret_cast<uint32_t>(&SinkWrite);
        r.seekCallback = reinterpret_cast<uint32_t>(&SinkSeek);
        uint32_t error = 0;
        ASSERT_EQ(fltlibs::Send(kWmf, FLT_CODE_BEGIN_EXPORT, &r, &error), 1u) << error;
        contexts[i] = UdxCreate(UDX_DEV_CALLBACK, reinterpret_cast<void *>(r.drawTable));
        ASSERT_NE(contexts[i], nullptr);
    }
    // Interleaved: a 1 inch square in each, the second one twice as wide.
    for (int i = 0; i < 2; ++i) {
        const UdxStyle style = {&fills[i], nullptr, nullptr, nullptr, nullptr};
        const WorldRect box = {0, kInch, (i + 1) * kInch, 0};
        EXPECT_EQ(UdxBeginPage(contexts[i]), 0);
        EXPECT_EQ(UdxRectangle(contexts[i], &style, 0, 0, (i + 1) * kInch, kInch, 0, 0, &box, nullptr), 0);
    }
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(UdxEndPage(contexts[i]), 0);
        UdxDestroy(contexts[i]);
    }
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        ASSERT_GT(sinks[i].bytes.size(), 22u + 18u);
        const int width = 100 * (i + 1);
        const std::vector<uint32_t> played = fltlibs::PlayPlaceableMetafile(sinks[i].bytes, width, 100);
        ASSERT_EQ(played.size(), static_cast<size_t>(width) * 100u);
        EXPECT_EQ(played[50 * width + width / 2], colours[i]) << "its own square only";
        auto word = [&](size_t at) { return static_cast<int16_t>(sinks[i].bytes[at] | sinks[i].bytes[at + 1] << 8); };
        EXPECT_NEAR((word(10) - word(6)) * 1.0 / word(14), i + 1.0, 0.05) << "its own width";
    }
}

// A write that fails at the page's end is that page's failure: the drawing caller sees it.
TEST_F(MetafileFilter, AFailedWriteFailsThePage) {
    for (bool fail : {false, true}) {
        SCOPED_TRACE(fail ? "failing output" : "working output");
        Sink sink;
        sink.failWrites = fail;
        FilterRequest r = {};
        r.size = sizeof r;
        r.formatId = kWmf;
        r.callerHandle = reinterpret_cast<uint32_t>(&sink);
        r.outputCallback = reinterpret_cast<uint32_t>(&SinkWrite);
        r.seekCallback = reinterpret_cast<uint32_t>(&SinkSeek);
        uint32_t error = 0;
        ASSERT_EQ(fltlibs::Send(kWmf, FLT_CODE_BEGIN_EXPORT, &r, &error), 1u) << error;
        UdxFront *context = UdxCreate(UDX_DEV_CALLBACK, reinterpret_cast<void *>(r.drawTable));
        ASSERT_NE(context, nullptr);
        const FillRecord red = Uniform(255, 0, 0);
        const UdxStyle style = {&red, nullptr, nullptr, nullptr, nullptr};
        const WorldRect box = {0, kInch, kInch, 0};
        EXPECT_EQ(UdxBeginPage(context), 0);
        EXPECT_EQ(UdxRectangle(context, &style, 0, 0, kInch, kInch, 0, 0, &box, nullptr), 0);
        if (fail)
            EXPECT_NE(UdxEndPage(context), 0);
        else
            EXPECT_EQ(UdxEndPage(context), 0);
        UdxDestroy(context);
        EXPECT_EQ(sink.bytes.empty(), fail);
    }
}

}  // namespace
