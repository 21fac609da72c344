// The filter operations over the project's own libraries, end to end: BMP files that
// fltlibs_check.py writes open and import through the BMP library into memory (Pillow's
// pixels, the right image type), in image mode and into RI files (read back by
// fltops_e2e_check.py); the imported pictures export through FltExportFile to BMP files
// Pillow reads alike; a GDI-made enhanced metafile rasterises to an image of its
// rectangle's size and colour, red all over, and an export session fed by its import
// writes a Windows metafile GDI plays with the same shape.
#include <gtest/gtest.h>
#include <windows.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "drawing/helpers/drawhelpers.h"
#include "testsupport/emulation.h"
#include "filters/fltimage.h"
#include "filters/fltaddress.h"
#include "testsupport/fltlibs_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
const ::testing::Environment *const kDrawing = ::testing::AddGlobalTestEnvironment(new fltlibs::DrawingEnvironment);
constexpr uint32_t kBmp = 0x301, kWmf = 0x50E, kEmf = 0x514;


std::string BinaryDir() {
    const char *bin = std::getenv("NORVA_BINARY_DIR");
    return std::string(bin ? bin : ".");
}
// The corpus fltlibs_check.py bmp-write makes, and this test's output for the checks
// after it (the same layout: manifest, NAME.rgb, out/NAME.bmp, and NAME.ri).
std::string CorpusDir() { return BinaryDir() + "/testwork/fltlibs_bmp_test/corpus/"; }
std::string OutDir() { return BinaryDir() + "\\testwork\\fltops_e2e_test\\checked\\"; }

Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

FilterRequest Request(const std::string &file, uint32_t flags, uint32_t formatId = 0) {
    FilterRequest r = {};
    r.size = sizeof r;
    r.flags = flags;
    r.fileName = FltAddress(file.c_str());
    r.formatId = formatId;
    return r;
}
void FreeRequestBlocks(FilterRequest &r) {
    for (uint32_t block : {r.palette, r.errorText})
        if (block) GlobalFree(FltAt<void>(block));
    r.palette = r.errorText = 0;
}

// An imported picture as red, green, blue bytes, top row first (the image's row 0 is
// its bottom row); the palette is the request's (blue, green, red triples).
Bytes Rgb(const BmpImage *image, const FilterRequest &r) {
    const uint8_t *palette = FltAt<const uint8_t>(r.palette);
    Bytes rgb;
    for (int y = image->height - 1; y >= 0; --y) {
        const uint8_t *row = BmpPixelAddress(image, 0, y);
        for (int x = 0; x < image->width; ++x) {
            const int depth = image->bitsPerPixel;
            if (depth == 24) {
                rgb.insert(rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
                continue;
            }
            const int perByte = 8 / depth;
            const uint32_t index = row[x / perByte] >> (8 - depth * (x % perByte + 1)) & ((1u << depth) - 1);
            if (!palette || index >= r.paletteCount) {
                rgb.insert(rgb.end(), {0xEE, 0xEE, 0xEE});
                continue;
            }
            rgb.insert(rgb.end(), {palette[3 * index + 2], palette[3 * index + 1], palette[3 * index]});
        }
    }
    return rgb;
}

class Operations : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(resources_.loaded());
        setup_ = std::make_unique<fltlibs::Installation>("fltops_e2e", fltlibs::ShippedListings());
        ASSERT_TRUE(setup_->ok());
        FilterInitRecord init = setup_->InitRecord(FLT_INIT_RASTER | FLT_INIT_DRAWING);
        ASSERT_EQ(FltInitialize(&init), 1);
        testfiles::MakeDirs(OutDir() + "out\\");
    }
    void TearDown() override { setup_.reset(); }

    testfiles::ResourceLibrary resources_;
    std::unique_ptr<fltlibs::Installation> setup_;
};

TEST_F(Operations, BmpFilesImportAsPillowDecodesThemAndExportBack) {
    const struct {
        const char *name;
        uint32_t type;
    } kFiles[] = {{"d8_grey_bu", BMP_GREY}, {"d1_bw_td", BMP_MONO}, {"d8_td", BMP_INDEXED},
                  {"d4_bu", BMP_INDEXED}, {"d24_bu", BMP_RGB},   {"d32_td", BMP_RGB}};
    std::string manifest;
    for (const auto &f : kFiles) {
        SCOPED_TRACE(f.name);
        const std::string source = CorpusDir() + f.name + ".bmp";
        const Bytes want = ReadFile(CorpusDir() + f.name + ".rgb");
        ASSERT_EQ(want.size(), 13u * 7u * 3u) << "fltlibs_check.py bmp-write runs first";

        // Into memory: the block starts with the 68-byte header.
        FilterRequest r = Request(source, 0);
        ASSERT_EQ(FltOpenFile(&r), 1) << r.errorNumber;
        EXPECT_EQ(r.formatId, kBmp);
        ASSERT_EQ(FltImportFile(&r), 1) << r.errorNumber;
        const BmpImage *image = FltAt<const BmpImage>(r.outputData);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->type, f.type);
        EXPECT_EQ(image->width, 13);
        EXPECT_EQ(image->height, 7);
        EXPECT_EQ(Rgb(image, r), want);

        // Back out through the BMP library: rows from the block past its header.
        const std::string written = OutDir() + "out\\" + f.name + ".bmp";
        FilterRequest e = Request(written, 0, kBmp);
        e.width = static_cast<uint32_t>(image->width);
        e.height = static_cast<uint32_t>(image->height);
        e.depth = static_cast<uint32_t>(image->bitsPerPixel);
        e.xResolution = r.xResolution;
        e.yResolution = r.yResolution;
        e.outputData = r.outputData + 68;
        e.palette = r.palette;
        e.paletteCount = r.paletteCount;
        EXPECT_EQ(FltExportFile(&e), 1) << e.errorNumber;
        e.palette = 0;  // the import's
        EXPECT_EQ(FltCloseFile(&e), 1);
        FreeRequestBlocks(e);
        const Bytes file = ReadFile(written);
        ASSERT_GT(file.size(), 54u);
        EXPECT_EQ(file[0], 'B');
        // In image mode: the image's bitmap holds the same rows.
        FilterRequest m = Request(source, FLT_REQ_IMAGE_MODE);
        ASSERT_EQ(FltOpenFile(&m), 1) << m.errorNumber;
        ASSERT_EQ(FltImportFile(&m), 1) << m.errorNumber;
        UdxImage *udxImage = FltAt<UdxImage>(m.result);
        ASSERT_NE(udxImage, nullptr);
        const BmpImage *bitmap = UdxGetImageBitmap(udxImage);
        ASSERT_NE(bitmap, nullptr);
        EXPECT_EQ(bitmap->type, f.type);
        ASSERT_EQ(bitmap->width, image->width);
        ASSERT_EQ(bitmap->height, image->height);
        ASSERT_EQ(bitmap->bitsPerPixel, image->bitsPerPixel);
        // Whole bytes, then the bits of the last part byte (the rest is padding).
        const size_t bits = static_cast<size_t>(image->width) * image->bitsPerPixel, whole = bits / 8;
        const uint8_t lastMask = static_cast<uint8_t>(0xFF00 >> (bits % 8));
        for (int y = 0; y < image->height; ++y) {
            const uint8_t *a = BmpPixelAddress(bitmap, 0, y), *b = BmpPixelAddress(image, 0, y);
            EXPECT_EQ(std::memcmp(a, b, whole), 0) << "row " << y;
            EXPECT_EQ(a[whole] & lastMask, b[whole] & lastMask) << "row " << y;
        }
        UdxReleaseImage(udxImage);
        EXPECT_EQ(FltCloseFile(&m), 1);
        FreeRequestBlocks(m);

        GlobalFree(GlobalHandle(image));
        EXPECT_EQ(FltCloseFile(&r), 1);
        FreeRequestBlocks(r);

        // Into an RI file of the given name.
        const std::string ri = OutDir() + f.name + ".ri";
        r = Request(source, FLT_REQ_OUTPUT_FILE);
        r.imageFileName = FltAddress(ri.c_str());
        ASSERT_EQ(FltOpenFile(&r), 1) << r.errorNumber;
        ASSERT_EQ(FltImportFile(&r), 1) << r.errorNumber;
        const Bytes riBytes = ReadFile(ri);
        EXPECT_EQ(riBytes.size(), FilterOutputSize(&r));
        ASSERT_GT(riBytes.size(), 2u);
        EXPECT_EQ(riBytes[0], 'R');
        EXPECT_EQ(riBytes[1], 'I');
        EXPECT_EQ(FltCloseFile(&r), 1);
        FreeRequestBlocks(r);

        CopyFileA((CorpusDir() + f.name + ".rgb").c_str(), (OutDir() + f.name + ".rgb").c_str(), FALSE);
        manifest += std::string(f.name) + " 13 7\n";
    }
    // For fltlibs_check.py bmp-check and fltops_e2e_check.py ri-check.
    testfiles::WriteText(OutDir() + "manifest.txt", manifest);
}

// A red rectangle drawn by GDI into an enhanced metafile file.
std::string RedRectangleMetafile() {
    const std::string path = BinaryDir() + "/testwork/fltops_e2e_test/red.emf";
    HDC dc = CreateEnhMetaFileA(nullptr, path.c_str(), nullptr, nullptr);
    HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
    HGDIOBJ old = SelectObject(dc, red);
    Rectangle(dc, 0, 0, 400, 200);
    SelectObject(dc, old);
    DeleteObject(red);
    DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    return path;
}

// The enhanced metafile rasterised at the size its header gives; the red pixels of
// the image, and whether the middles of the picture's quarters are red (as seen: the
// image's row 0 is its bottom row).
struct Rasterised {
    uint32_t width = 0, height = 0;
    int red = 0, pixels = 0;
    bool upperLeftRed = false, upperRightRed = false, lowerLeftRed = false, lowerRightRed = false;
};
Rasterised RasteriseRedRectangle() {
    Rasterised out;
    const std::string emf = RedRectangleMetafile();
    FilterRequest r = Request(emf, FLT_REQ_RASTERISE | FLT_REQ_NO_RASTER_DIALOG);
    EXPECT_EQ(FltOpenFile(&r), 1) << r.errorNumber;
    EXPECT_EQ(r.formatId, kEmf);
    out.width = r.width;
    out.height = r.height;
    EXPECT_EQ(FltImportFile(&r), 1) << r.errorNumber;
    BmpImage *image = FltAt<BmpImage>(r.outputData);
    if (image) {
        EXPECT_EQ(image->width, static_cast<int32_t>(r.width));
        EXPECT_EQ(image->height, static_cast<int32_t>(r.height));
        EXPECT_EQ(image->type, static_cast<uint32_t>(BMP_RGB));
        auto red = [&](int x, int y) {
            const uint8_t *p = BmpPixelAddress(image, x, y);
            return p[2] > 200 && p[1] < 60 && p[0] < 60;
        };
        for (int y = 0; y < image->height; ++y)
            for (int x = 0; x < image->width; ++x) out.red += red(x, y);
        out.pixels = image->width * image->height;
        const int left = image->width / 4, right = image->width * 3 / 4;
        const int upper = image->height * 3 / 4, lower = image->height / 4;
        out.upperLeftRed = red(left, upper);
        out.upperRightRed = red(right, upper);
        out.lowerLeftRed = red(left, lower);
        out.lowerRightRed = red(right, lower);
        BmpDestroy(image);
    }
    EXPECT_EQ(FltCloseFile(&r), 1);
    FreeRequestBlocks(r);
    return out;
}

TEST_F(Operations, ARasterisedMetafileImportHasTheRectanglesSizeAndColour) {
    const Rasterised r = RasteriseRedRectangle();
    // 400 by 200 pixels of the reference display, at the 100 dpi the library offers.
    HDC screen = GetDC(nullptr);
    const double dpi = GetDeviceCaps(screen, LOGPIXELSX);
    ReleaseDC(nullptr, screen);
    EXPECT_NEAR(r.width, 400 * 100 / dpi, 400 * 100 / dpi * 0.05);
    EXPECT_NEAR(2.0 * r.height, r.width, 4.0);
    ASSERT_GT(r.pixels, 0);
    EXPECT_TRUE(r.lowerRightRed);
    EXPECT_GT(r.red, r.pixels / 5);
}

// The rectangle fills the whole image, not one quarter of it: the rasterising target
// is a page centred on the origin, away from the player's device origin.
TEST_F(Operations, ARasterisedMetafileImportIsAllRectangle) {
    const Rasterised r = RasteriseRedRectangle();
    ASSERT_GT(r.pixels, 0);
    EXPECT_TRUE(r.upperLeftRed);
    EXPECT_TRUE(r.upperRightRed);
    EXPECT_TRUE(r.lowerLeftRed);
    EXPECT_TRUE(r.lowerRightRed);
    EXPECT_GT(r.red, r.pixels * 9 / 10);
}

TEST_F(Operations, AnExportSessionFedByAMetafileImportWritesAWindowsMetafile) {
    const std::string emf = RedRectangleMetafile(), wmf = BinaryDir() + "/testwork/fltops_e2e_test/session.wmf";
    FilterRequest e = Request(wmf, FLT_REQ_BEGIN_SESSION, kWmf);
    ASSERT_EQ(FltExportFile(&e), 1) << e.errorNumber;
    ASSERT_NE(e.drawingContext, 0u);
    FilterRequest i = Request(emf, 0);
    ASSERT_EQ(FltOpenFile(&i), 1) << i.errorNumber;
    i.drawingContext = e.drawingContext;
    i.drawTable = e.drawTable;
    EXPECT_EQ(FltImportFile(&i), 1) << i.errorNumber;
    EXPECT_EQ(FltCloseFile(&i), 1);
    FreeRequestBlocks(i);
    e.flags = FLT_REQ_END_SESSION;
    EXPECT_EQ(FltExportFile(&e), 1) << e.errorNumber;
    EXPECT_EQ(FltCloseFile(&e), 1);
    FreeRequestBlocks(e);

    const Bytes written = ReadFile(wmf);
    ASSERT_GT(written.size(), 22u + 18u);
    ASSERT_EQ(written[0], 0xD7);
    ASSERT_EQ(written[3], 0x9A);
    // The placeable header's box keeps the rectangle's 2 to 1.
    auto word = [&](int i) { return static_cast<int16_t>(written[2 * i] | written[2 * i + 1] << 8); };
    const double boxWidth = word(5) - word(3), boxHeight = word(6) - word(4);
    EXPECT_NEAR(std::fabs(boxWidth) / std::fabs(boxHeight), 2.0, 0.05);

    // Wine's GDI plays it onto 200 by 100 pixels: red inside, white nowhere.
    const std::vector<uint32_t> pixels = fltlibs::PlayPlaceableMetafile(written, 200, 100);
    ASSERT_EQ(pixels.size(), 200u * 100u);
    int red = 0, white = 0;
    for (int p = 0; p < 200 * 100; ++p) {
        red += pixels[p] == 0xFF0000u;
        white += pixels[p] == 0xFFFFFFu;
    }
    EXPECT_EQ(pixels[50 * 200 + 100], 0xFF0000u) << "the centre";
    EXPECT_GT(red, 200 * 100 * 8 / 10);
    EXPECT_LT(white, 200 * 100 / 20);
}

// The faulting library listed for BMP files: the import fails with 24866 and the next
// request goes on working.
TEST(FaultingFilter, GivesAnAccessErrorAndLaterCallsWork) {
    if (testsupport::ProcessorIsEmulated()) GTEST_SKIP() << "the emulated processor's faults do not reach the guard";
    testfiles::ResourceLibrary resources;
    ASSERT_TRUE(resources.loaded());
    std::vector<fltlibs::Listing> listings = {{"Fault", "fltfault.dll", 0, kBmp, "Faulting", "*.BMP", 0x5000}};
    fltlibs::Installation setup("fltops_e2e_fault", listings);
    ASSERT_TRUE(setup.ok());
    FilterInitRecord init = setup.InitRecord(FLT_INIT_RASTER | FLT_INIT_DRAWING);
    ASSERT_EQ(FltInitialize(&init), 1);
    const std::string source = CorpusDir() + "d8_grey_bu.bmp";
    for (int round = 0; round < 2; ++round) {
        FilterRequest r = Request(source, 0);
        ASSERT_EQ(FltOpenFile(&r), 1) << r.errorNumber;
        EXPECT_EQ(FltImportFile(&r), 0);
        EXPECT_EQ(r.errorNumber, static_cast<uint32_t>(FLT_ERR_ACCESS));
        if (r.outputData) GlobalFree(GlobalHandle(FltAt<void>(r.outputData)));
        EXPECT_EQ(FltCloseFile(&r), 1);
        FreeRequestBlocks(r);
    }
}

}  // namespace
