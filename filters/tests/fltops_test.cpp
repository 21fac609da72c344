// The filter operations through the probe library: open, import into memory, a file
// and an image, placement, rasterising, exports and export sessions, close, the small
// codes, failures (a faulting filter included) and library uses of open requests.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "fills/fills.h"
#include "base/base.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "filters/fltimage.h"
#include "filters/fltaddress.h"
#include "filters/fltmanager.h"
#include "filters/fltops.h"
#include "testsupport/emulation.h"
#include "filters/tests/hostprobe.h"
#include "testsupport/gdutest.h"
#include "testsupport/testfiles.h"
#include "metafile/players/players.h"

namespace {

// Gives the path of the probe DLL below the directory named by NORVA_BINARY_DIR. Without the
// variable the path starts at the current directory, and the copy in SetUp prints it when it
// fails.
std::string ProbeLibrary() {
    const char *bin = std::getenv("NORVA_BINARY_DIR");
    return std::string(bin ? bin : ".") + "\\filters\\hostprobe.dll";
}

// Format ids of the three sections SetUp writes. kImportOnly gets no FLT_CAT_EXPORT, which the
// refused exports rely on.
constexpr uint32_t kRaster = 0x301, kDrawing = 0x50E, kImportOnly = 0x304;

// Builds one filter section of the INI text. Numbers are written in decimal, so id 0x301 appears
// as FormatId=769.
std::string Section(const char *name, uint32_t id, int entry, uint32_t flags, const char *ext) {
    return std::string("[") + name + "]\r\nType=NORVAFILTER - A\r\nEntry=" + std::to_string(entry) +
           "\r\nFormatName=Probe " + name + "\r\nExtensions=" + ext + "\r\nFormatId=" + std::to_string(id) +
           "\r\nFlags=" + std::to_string(flags) +
           "\r\nExtra=0\r\nDescription=d\r\nMaker=m\r\nVersion=1\r\nHelp=h\r\nOptionCount=0\r\n";
}

// Bytes the detection table takes for a BMP, a Windows metafile and a TIFF.
std::string BmpBytes() {
    // The length counts too: OpenImportIntoMemoryAndClose expects the probe to see an input of 64
    // bytes. Byte 14 is where a BMP's info header starts with its own size, 40.
    std::string b(64, '\0');
    b[0] = 'B', b[1] = 'M', b[14] = 40;
    return b;
}
std::string WmfBytes() {
    // A metafile header starts with two 16-bit words, type 1 and a header size of 9 words, stored
    // low byte first. The remaining bytes stay zero.
    std::string b(64, '\0');
    b[0] = 1, b[2] = 9;
    return b;
}

// A picture the probe delivers, rows top-down.
struct Picture {
    // Values are given by position in the braces below, so the order of these members must not
    // change without them.
    uint32_t width, height, depth;
    std::vector<uint8_t> rows;
    // Distance in bytes from one row to the next, which may exceed what the pixels need: GreyRamp
    // has 7 one-byte pixels in rows of 8.
    uint32_t rowBytes;
    std::vector<uint8_t> palette;  // blue, green, red
};

// Rows and columns all differ, so swapped or shifted rows show up: pixel 3 of row 2 is 40 * 2 + 5
// * 3 = 95. The largest value, 80 + 35 = 115, fits a byte.
Picture GreyRamp() {
    Picture p{7, 3, 8, {}, 8, {}};
    for (uint32_t y = 0; y < p.height; ++y)
        for (uint32_t x = 0; x < p.rowBytes; ++x) p.rows.push_back(static_cast<uint8_t>(40 * y + 5 * x));
    // Entry i has all three components equal to i, and the import is expected to turn this palette
    // into a BMP_GREY image.
    for (int i = 0; i < 256; ++i) p.palette.insert(p.palette.end(), {uint8_t(i), uint8_t(i), uint8_t(i)});
    return p;
}
Picture BlackWhite() {
    // Twelve 1-bit pixels take two bytes a row, with the low four bits of the second byte unused.
    // Palette entry 0 is black and entry 1 white.
    Picture p{12, 4, 1, {0xF0, 0x0F, 0xAA, 0x55, 0x81, 0x18, 0xFF, 0x00}, 2, {0, 0, 0, 255, 255, 255}};
    return p;
}

// Records of the caller's drawing table slots 30 and 31.
struct Placed {
    // The count comes first because a test must tell one placement from none or several; the other
    // fields hold the latest call.
    int calls = 0;
    WorldRect rect = {};
    int mode = 0;
    bool fillWhite = false, outlineBlack = false, hasFill = false;
    std::string imageFile, maskFile, linkText;
    int32_t link = 0;
};
// A global, since the two drawing functions ignore their context argument. SetUp resets it, and a
// test with several placements resets it again before the next one.
Placed g_placed;

// Reduces the records to flags during the call, so no pointer to them is kept. Either pointer may
// be null; the flags that depend on it then come out false.
void NoteRecords(const FillRecord *fill, const OutlineRecord *outline) {
    g_placed.hasFill = fill != nullptr;
    g_placed.fillWhite = fill && fill->type == FILL_UNIFORM && fill->uniform.color.comp[0] == 255 &&
                         fill->uniform.color.comp[1] == 255 && fill->uniform.color.comp[2] == 255;
    g_placed.outlineBlack = outline && outline->color.comp[0] == 0 && outline->color.comp[1] == 0 &&
                            outline->color.comp[2] == 0 && (outline->flags & OUTLINE_KIND_MASK) == 2;
}
// Gives the file name behind a block id. Id 0 gives an empty string without asking the block
// library, so a placement without a mask leaves maskFile empty.
std::string BlockName(BlockId id) {
    char name[MAX_PATH] = "";
    if (id) BlkGetFileName(id, name, sizeof name);
    return name;
}
// The table holds bare 32-bit addresses, so the compiler cannot check this signature against the
// caller. It has to be kept in step by hand, as does DrawImage.
int DrawFiles(void *, const WorldRect *rect, const FillRecord *fill, const OutlineRecord *outline, int mode,
              BlockId image, BlockId mask) {
    ++g_placed.calls;
    g_placed.rect = *rect;
    g_placed.mode = mode;
    NoteRecords(fill, outline);
    g_placed.imageFile = BlockName(image);
    g_placed.maskFile = BlockName(mask);
    return 0;
}
// Slot 31 receives an image handle instead of file blocks. The link is looked up during the call,
// because the image is released before the import returns.
int DrawImage(void *, const UdxStyle *style, UdxImage *image, int mode, const WorldRect *rect,
              const AffineMatrix *, const WorldRect *, int32_t, int32_t) {
    ++g_placed.calls;
    g_placed.rect = *rect;
    g_placed.mode = mode;
    NoteRecords(style->fill, style->outline);
    char text[MAX_PATH] = "";
    UdxGetImageLink(image, &g_placed.link, text, sizeof text);
    g_placed.linkText = text;
    // The link number doubles as the block id of the linked file, so the name comes from the same
    // lookup that DrawFiles uses.
    g_placed.imageFile = BlockName(static_cast<BlockId>(g_placed.link));
    return 0;
}

// An export filter's callback table: the rectangles it is given and its page calls.
struct Session {
    // The probe hands this table to the filter manager by address, and the test later finds the
    // same address in ExportSession. It must therefore outlive the export session.
    FilterExportTable table = {};
    int rectangles = 0, opens = 0, closes = 0, pages = 0;
    int32_t width = 0;
};
// The callbacks get a number as context, not a Session pointer, so they find their counters here.
// The session test sets it before the export begins and clears it at the end.
Session *g_session;
// The comma operator counts the call first and then returns 1.
uint32_t OnOpen(uint32_t) { return ++g_session->opens, 1; }
uint32_t OnClose(uint32_t) { return ++g_session->closes, 1; }
// Keeps the width so the test can follow one value from the probe's rectWidth through the draw
// table to the export filter.
uint32_t OnRectangle(uint32_t, const void *, int32_t, int32_t, int32_t width, int32_t, int32_t, int32_t, const void *,
                     void *) {
    ++g_session->rectangles;
    g_session->width = width;
    return 0;
}
// A call with the expected context adds 1 and one with a wrong context adds 100. The check for
// exactly 1 page thus covers the number of calls and the context together.
uint32_t OnBeginPage(uint32_t context, uint32_t) { return g_session->pages += context == 0xC0DE ? 1 : 100, 1; }

// Runs the manager against a temporary filter directory where one DLL serves three formats. Tests
// put instructions into probe_, run requests that carry its address, and read back what the probe
// noted there. TearDown stops things in the reverse order of SetUp.
class Ops : public ::testing::Test {
protected:
    void SetUp() override {
        // The drawing interface's start-up wants a configuration with its data files.
        ASSERT_TRUE(started_.ok);
        // Metafile support is started ahead of the filter manager and stopped after it in
        // TearDown.
        UdxStartMetafiles();
        const std::string ini = started_.environment.config.Ini();
        // The part of the INI path before its last backslash is the configuration directory, where
        // NORVAFLT.INI goes as well.
        const std::string config = ini.substr(0, ini.rfind('\\')), filters = root_.path() + "\\Filters";
        testfiles::MakeDirs(filters);
        // The FiltersDir line has to be in the INI before the configuration is reset, and the DLL
        // and NORVAFLT.INI have to exist before FltInitialize runs at the end.
        started_.environment.config.AppendIni("FiltersDir=" + filters + "\r\n");
        CfgResetForTest();
        ASSERT_TRUE(CopyFileA(ProbeLibrary().c_str(), (filters + "\\probe.dll").c_str(), FALSE)) << ProbeLibrary();
        // Each FilterN line pairs a section name with the DLL. All three name probe.dll, so the
        // sections differ by entry number, id, flags and extension.
        testfiles::WriteText(
            config + "\\NORVAFLT.INI",
            "[Test]\r\nFilter1=R,probe.dll\r\nFilter2=D,probe.dll\r\nFilter3=T,probe.dll\r\n" +
                Section("R", kRaster, 0, FLT_CAT_IMPORT | FLT_CAT_EXPORT | FLT_CAT_RASTER, "*.BMP") +
                Section("D", kDrawing, 7, FLT_CAT_IMPORT | FLT_CAT_EXPORT | FLT_CAT_DRAWING, "*.WMF") +
                Section("T", kImportOnly, 12, FLT_CAT_IMPORT | FLT_CAT_RASTER, "*.TIF"));
        bmp_ = root_.path() + "\\in.bmp";
        wmf_ = root_.path() + "\\in.wmf";
        testfiles::WriteText(bmp_, BmpBytes());
        testfiles::WriteText(wmf_, WmfBytes());
        FilterInitRecord init = {};
        init.size = 64;
        init.flags = FLT_INIT_RASTER | FLT_INIT_DRAWING;
        // This name matches the [Test] section above, which lists the filters.
        init.appName = FltAddress("Test");
        ASSERT_EQ(FltInitialize(&init), 1);
        g_placed = Placed();
    }
    void TearDown() override {
        FltTerminate();
        UdxStopMetafiles();
    }
    // Stores addresses, not copies: the string behind file and the fixture's probe_ must stay
    // alive while the request is used. An empty name becomes address 0, and formatId 0 leaves the
    // format to be found from the contents or the extension.
    FilterRequest Request(const std::string &file, uint32_t flags, uint32_t formatId = 0) {
        FilterRequest r = {};
        r.size = sizeof r;
        r.flags = flags;
        r.fileName = file.empty() ? 0 : FltAddress(file.c_str());
        r.formatId = formatId;
        // Through this address the probe library reaches the fixture's HostProbe, both for its
        // instructions and for what it records.
        r.callerHandle = FltAddress(&probe_);
        return r;
    }
    // Sets the probe up to deliver a raster picture. The rows are passed by pointer, so the
    // picture must live until the import is done, while the palette is copied. Other fields, such
    // as upwards and the recorded codes, keep their old values.
    void Give(const Picture &p) {
        probe_.ops = kProbeRaster;
        probe_.width = p.width;
        probe_.height = p.height;
        probe_.depth = p.depth;
        probe_.rows = p.rows.data();
        probe_.rowBytes = p.rowBytes;
        // Three bytes make one entry: 768 bytes give 256, and the empty palette of a 24-bit
        // picture gives 0 and copies nothing.
        probe_.paletteCount = static_cast<uint32_t>(p.palette.size() / 3);
        std::memcpy(probe_.palette, p.palette.data(), p.palette.size());
        // The unit is a thousandth of a pixel per metre: 300 / 0.0254 = 11811.024, times 1000.
        probe_.resolution = 11811024;  // 300 dpi
    }
    // The operation codes the probe received, in order. The braces hold two pointers, which
    // selects the vector's range constructor.
    std::vector<uint32_t> Codes() const { return {probe_.codes, probe_.codes + probe_.codeCount}; }
    static FilterManager &M() { return FilterManager::Instance(); }
    // Use count of the library slot loaded for a format. A format without a slot in use also gives
    // 0, so 0 means that nothing holds the library.
    uint32_t Uses(uint32_t formatId) const {
        for (int s = 0; s < FLT_LIBRARY_SLOTS; ++s)
            if (M().slot(s)->inUse && M().slot(s)->formatId == formatId) return M().slot(s)->uses;
        return 0;
    }
    // Frees the palette and error text blocks and zeroes both fields, so calling it twice does no
    // harm. Output data and file names are not touched; the tests release those themselves.
    static void FreeRequestBlocks(FilterRequest &r) {
        for (uint32_t block : {r.palette, r.errorText})
            if (block) GlobalFree(reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(block)));
        r.palette = r.errorText = 0;
    }

    // Declared first, so it is constructed before the temporary directory and destroyed after it.
    gdutest::Started started_;
    testfiles::TempDir root_{"fltops"};
    std::string bmp_, wmf_;
    HostProbe probe_ = {};
};

TEST_F(Ops, OpenImportIntoMemoryAndClose) {
    // The second picture is sent with upwards set, yet both must end up in memory with the top row
    // first.
    const struct {
        Picture picture;
        uint32_t type;
        bool upwards;
    } cases[] = {{GreyRamp(), BMP_GREY, false}, {BlackWhite(), BMP_MONO, true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // Clears the codes of the previous picture too; the exact list compared after the close
        // depends on it.
        probe_ = {};
        Give(c.picture);
        probe_.upwards = c.upwards;
        FilterRequest r = Request(bmp_, 0);
        ASSERT_EQ(FltOpenFile(&r), 1) << r.errorNumber;
        EXPECT_EQ(r.formatId, kRaster);
        EXPECT_EQ(probe_.inputSize, 64u);
        EXPECT_EQ(probe_.inputHead[0], 'B');
        ASSERT_NE(r.importInfo, 0u);
        EXPECT_EQ(Uses(kRaster), 1u) << "an open request keeps its library";
        ASSERT_EQ(FltImportFile(&r), 1) << r.errorNumber;
        EXPECT_EQ(probe_.headerResult, 1u);
        EXPECT_EQ(probe_.rowResult, 1u);
        // The information made by the open is the same block the filter gets for the import.
        EXPECT_EQ(probe_.importInfo, r.importInfo);
        const BmpImage *image = FltAt<const BmpImage>(r.outputData);
        ASSERT_NE(image, nullptr);
        EXPECT_EQ(image->type, c.type);
        EXPECT_EQ(image->width, static_cast<int32_t>(c.picture.width));
        EXPECT_EQ(image->height, static_cast<int32_t>(c.picture.height));
        // The pixel rows begin 68 bytes into the block. They are stepped with the image's own
        // stride, which need not equal the picture's rowBytes.
        const uint8_t *pixels = reinterpret_cast<const uint8_t *>(image) + 68;
        // Compares the bytes that carry pixels: 7 pixels of 8 bits give (56 + 7) / 8 = 7, leaving
        // out the padding byte, and 12 pixels of 1 bit give 19 / 8 = 2.
        const uint32_t used = (c.picture.width * c.picture.depth + 7) / 8;
        for (uint32_t y = 0; y < c.picture.height; ++y)
            EXPECT_EQ(std::memcmp(pixels + image->stride * y, c.picture.rows.data() + c.picture.rowBytes * y, used),
                      0)
                << "row " << y;
        ASSERT_EQ(FltCloseFile(&r), 1);
        // Code 3 is the open, 1 the import and 6 the close, with no further call in between.
        EXPECT_EQ(Codes(), (std::vector<uint32_t>{3, 1, 6}));
        EXPECT_EQ(r.importInfo, 0u);
        EXPECT_EQ(r.inputData, 0u);
        EXPECT_EQ(r.inputHandle, 0u);
        EXPECT_EQ(Uses(kRaster), 0u);
        // The imported image outlives the close and belongs to the caller. GlobalHandle turns its
        // address back into the handle that GlobalFree wants.
        GlobalFree(GlobalHandle(image));
        FreeRequestBlocks(r);
    }
}

TEST_F(Ops, ImportIntoAFileAndAnImage) {
    const Picture p = GreyRamp();
    Give(p);
    // File output without a name: a temporary file is made and named at +56.
    FilterRequest r = Request(bmp_, FLT_REQ_OUTPUT_FILE);
    ASSERT_EQ(FltOpenFile(&r), 1);
    ASSERT_EQ(FltImportFile(&r), 1) << r.errorNumber;
    ASSERT_NE(r.imageFileName, 0u);
    const std::string written = testfiles::ReadText(FltAt<const char>(r.imageFileName));
    EXPECT_EQ(written.size(), FilterOutputSize(&r));
    EXPECT_EQ(written.substr(0, 2), "RI");
    EXPECT_EQ(r.outputHandle, 0u) << "closed after the import";
    FltCloseFile(&r);
    // Closing leaves both the temporary file and the block with its name to the caller. The file
    // goes first, because its name is read from that block.
    DeleteFileA(FltAt<const char>(r.imageFileName));
    GlobalFree(FltAt<void>(r.imageFileName));
    FreeRequestBlocks(r);

    // Image mode: an image handle at +252 whose bitmap holds the rows.
    probe_.codeCount = 0;
    // With both flags set, image mode wins over file output, as the empty imageFileName below
    // shows.
    r = Request(bmp_, FLT_REQ_IMAGE_MODE | FLT_REQ_OUTPUT_FILE);
    ASSERT_EQ(FltOpenFile(&r), 1);
    ASSERT_EQ(FltImportFile(&r), 1) << r.errorNumber;
    UdxImage *image = FltAt<UdxImage>(r.result);
    ASSERT_NE(image, nullptr);
    const BmpImage *bitmap = UdxGetImageBitmap(image);
    ASSERT_NE(bitmap, nullptr);
    EXPECT_EQ(bitmap->type, static_cast<uint32_t>(BMP_GREY));
    for (uint32_t y = 0; y < p.height; ++y)
        EXPECT_EQ(std::memcmp(BmpPixelAddress(bitmap, 0, y), p.rows.data() + p.rowBytes * y, p.width), 0);
    EXPECT_EQ(r.imageFileName, 0u) << "image mode prepares no output";
    // The bitmap belongs to the image, so releasing the image is enough.
    UdxReleaseImage(image);
    FltCloseFile(&r);
    FreeRequestBlocks(r);
}

TEST_F(Ops, PlacementThroughTheCallersDrawingTable) {
    // Slots other than 30 and 31 stay 0. The request holds the table's address, so the table must
    // last through both placements.
    uint32_t table[FLT_DRAW_SLOTS] = {};
    table[30] = FltAddress(&DrawFiles);
    table[31] = FltAddress(&DrawImage);
    // 300 x 300 pixels at 300 dpi: a square inch centred on the origin; 1 bit gives the
    // two-colour records and mode 2.
    Picture square{300, 300, 1, std::vector<uint8_t>(40 * 300, 0x55), 40, {0, 0, 0, 255, 255, 255}};
    Give(square);
    const std::string image = root_.path() + "\\out.ri", mask = root_.path() + "\\mask.ri";
    FilterRequest r = Request(bmp_, FLT_REQ_IMAGE_MODE | FLT_REQ_OUTPUT_FILE | FLT_REQ_PLACE_PICTURE | 0x1);
    r.drawTable = FltAddress(table);
    r.imageFileName = FltAddress(image.c_str());
    r.secondFileName = FltAddress(mask.c_str());
    ASSERT_EQ(FltOpenFile(&r), 1);
    ASSERT_EQ(FltImportFile(&r), 1) << r.errorNumber;
    EXPECT_EQ(g_placed.calls, 1);
    // One inch is 254000 units, so a side of 300 pixels at 300 dpi spans -127000 to 127000. The y
    // axis points up, which makes top the positive value.
    EXPECT_EQ(g_placed.rect.left, -127000);
    EXPECT_EQ(g_placed.rect.top, 127000);
    EXPECT_EQ(g_placed.rect.right, 127000);
    EXPECT_EQ(g_placed.rect.bottom, -127000);
    EXPECT_EQ(g_placed.mode, 2);
    EXPECT_TRUE(g_placed.fillWhite);
    EXPECT_TRUE(g_placed.outlineBlack);
    EXPECT_NE(g_placed.link, 0);
    EXPECT_EQ(g_placed.imageFile, image) << "the link names the output file";
    EXPECT_EQ(r.result, 0u) << "the placed image is released";
    FltCloseFile(&r);
    FreeRequestBlocks(r);

    // Without image mode slot 30 gets the two files; resolution 0 places at 100 dpi;
    // 24 bits: mode 5, no records.
    g_placed = Placed();
    Picture colour{100, 50, 24, std::vector<uint8_t>(300 * 50, 9), 300, {}};
    Give(colour);
    // Has to follow Give, which sets 300 dpi.
    probe_.resolution = 0;
    r = Request(bmp_, FLT_REQ_OUTPUT_FILE | FLT_REQ_PLACE_PICTURE | FLT_REQ_SECOND_FILE);
    r.drawTable = FltAddress(table);
    r.imageFileName = FltAddress(image.c_str());
    r.secondFileName = FltAddress(mask.c_str());
    ASSERT_EQ(FltOpenFile(&r), 1);
    ASSERT_EQ(FltImportFile(&r), 1) << r.errorNumber;
    EXPECT_EQ(g_placed.calls, 1);
    EXPECT_EQ(g_placed.rect.right, 127000);  // 50 pixels at 100 dpi
    // 50 rows at 100 dpi are half an inch, 127000 units, and half of that lies below the origin.
    EXPECT_EQ(g_placed.rect.bottom, -63500);
    EXPECT_EQ(g_placed.mode, 5);
    EXPECT_FALSE(g_placed.hasFill);
    EXPECT_EQ(g_placed.imageFile, image);
    EXPECT_EQ(g_placed.maskFile, mask);
    FltCloseFile(&r);
    FreeRequestBlocks(r);

    // The host's own table has no slot 30: the placement fails.
    g_placed = Placed();
    r = Request(bmp_, FLT_REQ_PLACE_PICTURE);
    ASSERT_EQ(FltOpenFile(&r), 1);
    EXPECT_EQ(FltImportFile(&r), 0);
    EXPECT_EQ(r.errorNumber, FLT_ERR_BAD_REQUEST);
    // The import can have produced its data before the placement failed, so whatever is there is
    // still freed.
    if (r.outputData) GlobalFree(GlobalHandle(FltAt<void>(r.outputData)));
    FltCloseFile(&r);
    FreeRequestBlocks(r);
}

TEST_F(Ops, RasterisedDrawingImport) {
    // The colour components stay zero, which is black in RGB. The style points to this record and
    // the probe to the style, so both must live until the import returns.
    FillRecord black = {};
    black.type = FILL_UNIFORM;
    black.uniform.color.model = CLR_RGB;
    black.uniform.color.paletteType = 5;
    const UdxStyle style = {&black, nullptr, nullptr, nullptr, nullptr};
    probe_.ops = kProbeDrawing;
    probe_.style = &style;
    probe_.rectWidth = 1016000;  // half the default rectangle's width
    probe_.rectHeight = 1397000;
    FilterRequest r = Request(wmf_, FLT_REQ_RASTERISE | FLT_REQ_NO_RASTER_DIALOG);
    ASSERT_EQ(FltOpenFile(&r), 1) << r.errorNumber;
    EXPECT_EQ(r.formatId, kDrawing);
    EXPECT_EQ(probe_.codes[0], 3u);
    // The wanted raster is set between open and import. 40 by 55 pixels has the same 8 to 11
    // proportion as the default rectangle.
    r.width = 40;
    r.height = 55;
    r.depth = 24;
    r.xResolution = r.yResolution = 11811024;
    ASSERT_EQ(FltImportFile(&r), 1) << r.errorNumber;
    // 8 by 11 inches are 2032000 by 2794000 units, and centring on the origin gives half of each
    // on either side.
    EXPECT_EQ(r.rect[0], -1016000);
    EXPECT_EQ(r.rect[1], 1397000);
    EXPECT_EQ(r.drawingContext, 0u);
    BmpImage *image = FltAt<BmpImage>(r.outputData);
    ASSERT_NE(image, nullptr);
    EXPECT_EQ(image->width, 40);
    EXPECT_EQ(image->height, 55);
    EXPECT_EQ(image->type, static_cast<uint32_t>(BMP_RGB));
    // (20, 27) is the centre of the 40 by 55 raster. The limits 64 and 192 accept nearly black and
    // nearly white, not just the exact values.
    EXPECT_LT(BmpPixelAddress(image, 20, 27)[0], 64) << "the rectangle is drawn in the middle";
    EXPECT_GT(BmpPixelAddress(image, 1, 1)[0], 192) << "the corner stays white";
    // A rasterised image is released with BmpDestroy, unlike the raster filter's data above, which
    // goes to GlobalFree.
    BmpDestroy(image);
    FltCloseFile(&r);
    FreeRequestBlocks(r);
}

// Without a rectangle the drawing is rasterised at the size its open reported; only one
// that reported no size takes the 8 by 11 inch default.
TEST_F(Ops, RasterisedDrawingImportTakesThePictureSize) {
    // The expected sides are half the reported size in units: 300 pixels at 100 dpi are 3 inches
    // or 762000 units, giving -381000 to 381000.
    const struct {
        uint32_t width, height, resolution;
        int32_t rect[4];
    } cases[] = {
        {300, 200, 3937008, {-381000, 254000, 381000, -254000}},  // 3 by 2 inches at 100 dpi
        {90, 300, 11811024, {-38100, 127000, 38100, -127000}},    // 0.3 by 1 inch at 300 dpi
        {0, 0, 0, {-1016000, 1397000, 1016000, -1397000}},
    };
    FillRecord black = {};
    black.type = FILL_UNIFORM;
    black.uniform.color.model = CLR_RGB;
    black.uniform.color.paletteType = 5;
    const UdxStyle style = {&black, nullptr, nullptr, nullptr, nullptr};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.width);
        probe_ = {};
        // The size fields are set by hand because Give would switch the probe to raster delivery.
        probe_.ops = kProbeDrawing;
        probe_.style = &style;
        // The drawn rectangle is tiny compared with all expected sizes, so a result taken from it
        // instead of the reported size would not match.
        probe_.rectWidth = probe_.rectHeight = 1000;
        probe_.width = c.width;
        probe_.height = c.height;
        probe_.resolution = c.resolution;
        probe_.depth = 24;
        FilterRequest r = Request(wmf_, FLT_REQ_RASTERISE | FLT_REQ_NO_RASTER_DIALOG);
        ASSERT_EQ(FltOpenFile(&r), 1) << r.errorNumber;
        // The raster stays 30 by 20 in all cases, so the expected rectangles cannot come from it.
        r.width = 30;
        r.height = 20;
        r.depth = 24;
        r.xResolution = r.yResolution = 11811024;
        ASSERT_EQ(FltImportFile(&r), 1) << r.errorNumber;
        // Resolutions are rounded to whole thousandths, so a side may be off by one unit.
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(r.rect[i], c.rect[i], 1) << "side " << i;
        if (r.outputData) BmpDestroy(FltAt<BmpImage>(r.outputData));
        FltCloseFile(&r);
        FreeRequestBlocks(r);
    }
}

TEST_F(Ops, ExportReadyData) {
    probe_.ops = kProbeRaster;
    const char bytes[] = "HELLO";
    probe_.exportBytes = reinterpret_cast<const uint8_t *>(bytes);
    // Leaves out the terminating zero of the literal.
    probe_.exportCount = 5;
    uint8_t block[16] = {};
    const std::string out = root_.path() + "\\out.bmp";
    FilterRequest r = Request(out, 0, kRaster);
    r.outputData = FltAddress(block);
    ASSERT_EQ(FltExportFile(&r), 1) << r.errorNumber;
    // The filter gets the address of the caller's block itself.
    EXPECT_EQ(probe_.outputData, FltAddress(block));
    EXPECT_EQ(probe_.codes[0], 2u);
    FltCloseFile(&r);
    // Read after the close. The first byte arrives as Z although exportBytes starts with H; the
    // sink below must end with the same text.
    EXPECT_EQ(testfiles::ReadText(out), "ZELLO");
    FreeRequestBlocks(r);

    // Through the caller's object; the format from the extension.
    struct Sink : FilterOutputObject {
        std::string data;
        uint32_t at = 0;
    } sink;
    // Writes at the current position and grows the data only when needed. After a seek back to 0,
    // writing one byte replaces the first of five and the length stays 5.
    sink.write = [](FilterOutputObject *self, const void *buffer, uint32_t n) -> uint32_t {
        Sink *s = static_cast<Sink *>(self);
        if (s->data.size() < s->at + n) s->data.resize(s->at + n);
        std::memcpy(&s->data[s->at], buffer, n);
        s->at += n;
        return n;
    };
    // Method 0 counts from the start, 1 from the current position and other values from the end. A
    // negative distance works through unsigned wraparound: position 5 with distance -5 gives 0.
    sink.seek = [](FilterOutputObject *self, int32_t distance, uint32_t method) -> uint32_t {
        Sink *s = static_cast<Sink *>(self);
        s->at = static_cast<uint32_t>((method == 0 ? 0 : method == 1 ? s->at : s->data.size()) + distance);
        return 1;
    };
    r = Request("x.bmp", FLT_REQ_INPUT_HANDLE);
    // With FLT_REQ_INPUT_HANDLE an export writes to the object in inputData. The cast makes sure
    // the address is that of the base part, which the write and seek functions get back as self.
    r.inputData = FltAddress(static_cast<FilterOutputObject *>(&sink));
    ASSERT_EQ(FltExportFile(&r), 1) << r.errorNumber;
    EXPECT_EQ(sink.data, "ZELLO");
    // Found from the name's lower-case extension, which matches the section's *.BMP.
    EXPECT_EQ(r.formatId, kRaster);
    FltFreeImportInfo(&r);
    FreeRequestBlocks(r);

    // Not export-capable, or no format at all.
    const struct {
        // A known id without export ability and an unknown id both give FLT_ERR_NO_FILTER. Id 0
        // with no name or an unlisted extension leaves no format to look for, which is
        // FLT_ERR_BAD_REQUEST.
        uint32_t formatId;
        const char *file;
        uint32_t error;
    } refused[] = {{kImportOnly, "", FLT_ERR_NO_FILTER}, {0x999, "", FLT_ERR_NO_FILTER}, {0, "", FLT_ERR_BAD_REQUEST},
                   {0, "x.zzz", FLT_ERR_BAD_REQUEST}};
    for (const auto &c : refused) {
        r = Request(c.file, 0, c.formatId);
        EXPECT_EQ(FltExportFile(&r), 0) << c.formatId;
        EXPECT_EQ(r.errorNumber, c.error) << c.formatId;
        EXPECT_NE(r.errorText, 0u) << "the error's text";
        FreeRequestBlocks(r);
    }
}

TEST_F(Ops, ExportSessionFedByADrawingImport) {
    Session session;
    g_session = &session;
    session.table.context = 0xC0DE;
    // The operations are a byte array with four bytes per entry, so entry index starts at byte 4 *
    // index. The copy of exactly 4 bytes relies on 32-bit function pointers.
    auto put = [&](int index, auto function) {
        std::memcpy(&session.table.operations[4 * index], &function, 4);
    };
    put(UDX_CB_OPEN, &OnOpen);
    put(UDX_CB_CLOSE, &OnClose);
    put(UDX_CB_RECTANGLE, &OnRectangle);
    // The forwarded entries start at byte 192 of the table, four bytes each, so the one at byte
    // 200 has index 2.
    session.table.forward[(200 - 192) / 4] = FltAddress(&OnBeginPage);
    probe_.ops = kProbeDrawing;
    probe_.sessionTable = &session.table;
    const std::string out = root_.path() + "\\out.wmf";
    FilterRequest e = Request(out, FLT_REQ_BEGIN_SESSION, kDrawing);
    ASSERT_EQ(FltExportFile(&e), 1) << e.errorNumber;
    EXPECT_EQ(probe_.codes[0], 5u);
    ASSERT_NE(e.drawingContext, 0u);
    ASSERT_EQ(e.drawTable, FltAddress(M().drawTable()));
    // The first slot of the manager's table carries the context, the same value the request
    // returns.
    EXPECT_EQ(M().drawTable()[0], e.drawingContext);
    EXPECT_EQ(M().ExportSession(), &session.table);
    EXPECT_EQ(session.opens, 1);
    EXPECT_GE(Uses(kDrawing), 1u) << "the session keeps the export library";

    // A drawing import into the session's context and table.
    FilterRequest i = Request(wmf_, 0);
    ASSERT_EQ(FltOpenFile(&i), 1);
    // Context and table are handed over after the open and before the import, so the drawing goes
    // to the running export session.
    i.drawingContext = e.drawingContext;
    i.drawTable = e.drawTable;
    probe_.rectWidth = 5000;
    ASSERT_EQ(FltImportFile(&i), 1) << i.errorNumber;
    EXPECT_EQ(session.rectangles, 1);
    EXPECT_EQ(session.width, 5000);
    EXPECT_EQ(session.pages, 1) << "draw slot 3 reaches the export filter's begin page";
    FltCloseFile(&i);

    // The same request ends the session; only its flags change. The import was closed before this,
    // while the session was still open.
    e.flags = FLT_REQ_END_SESSION;
    ASSERT_EQ(FltExportFile(&e), 1) << e.errorNumber;
    EXPECT_EQ(session.closes, 1);
    EXPECT_EQ(e.drawingContext, 0u);
    EXPECT_EQ(M().ExportSession(), nullptr);
    FltCloseFile(&e);
    EXPECT_EQ(Uses(kDrawing), 0u);
    FreeRequestBlocks(e);
    FreeRequestBlocks(i);
    // The Session is a local, so the pointer must not outlast this test.
    g_session = nullptr;
}

TEST_F(Ops, FailuresAndTheSmallerCodes) {
    // No format and no name; a missing file (the manager's error, none in the request);
    // contents nobody recognises.
    FilterRequest r = Request("", 0);
    EXPECT_EQ(FltImportFile(&r), 0);
    EXPECT_EQ(r.errorNumber, FLT_ERR_BAD_REQUEST);
    EXPECT_NE(r.errorText, 0u);
    FreeRequestBlocks(r);
    const std::string missing = root_.path() + "\\missing.bmp";
    r = Request(missing, 0);
    EXPECT_EQ(FltOpenFile(&r), 0);
    EXPECT_EQ(r.errorNumber, 0u);
    // The failure is found in the manager, so a caller checking only the request's error number
    // would miss it.
    EXPECT_EQ(M().error(), FLT_ERR_FILE_OPEN);
    const std::string text = root_.path() + "\\plain.bmp";
    // The name says BMP but the bytes do not, so this also shows that an open goes by contents and
    // not by extension.
    testfiles::WriteText(text, std::string(80, 'x'));
    r = Request(text, 0);
    EXPECT_EQ(FltOpenFile(&r), 0);
    EXPECT_EQ(r.errorNumber, FLT_ERR_UNKNOWN_FORMAT);
    FltCloseFile(&r);
    FreeRequestBlocks(r);

    const Picture ramp = GreyRamp();
    Give(ramp);
    r = Request(bmp_, 0);
    ASSERT_EQ(FltOpenFile(&r), 1);
    ASSERT_EQ(FltImportFile(&r), 1) << r.errorNumber;
    GlobalFree(GlobalHandle(FltAt<void>(r.outputData)));

    // Pages and preview preparation; free the import information, then close: freed once.
    probe_.codeCount = 0;
    EXPECT_EQ(FltQueryPages(&r), 1);
    EXPECT_EQ(FltPrepareImport(&r), 1);
    EXPECT_EQ(FltFreeImportInfo(&r), 1);
    EXPECT_EQ(r.importInfo, 0u);
    EXPECT_EQ(r.inputHandle, 0u);
    EXPECT_EQ(FltCloseFile(&r), 1);
    // Code 8 is the page query, 10 the preparation, 7 the freeing and 6 the close. The close still
    // reaches the filter although the import information is already gone.
    EXPECT_EQ(Codes(), (std::vector<uint32_t>{8, 10, 7, 6}));
    FreeRequestBlocks(r);
    r = Request("", 0);
    EXPECT_EQ(FltQueryPages(&r), 0);
    EXPECT_EQ(r.errorNumber, FLT_ERR_BAD_REQUEST);
    FreeRequestBlocks(r);
}

TEST_F(Ops, FaultingFilterGives24866) {
    // Under processor emulation a fault does not reach the guard as the processor's trap.
    if (testsupport::ProcessorIsEmulated()) GTEST_SKIP() << "processor faults are emulated";
    const Picture p = GreyRamp();
    // Give selects raster delivery, so the fault has to be chosen after it. The picture stays in
    // place for the second request.
    Give(p);
    FilterRequest r = {};
    // A filter faulting inside code 1: 24866, and the next request works.
    probe_.ops = kProbeFault;
    r = Request(bmp_, 0);
    ASSERT_EQ(FltOpenFile(&r), 1);
    EXPECT_EQ(FltImportFile(&r), 0);
    EXPECT_EQ(r.errorNumber, FLT_ERR_ACCESS);
    if (r.outputData) GlobalFree(GlobalHandle(FltAt<void>(r.outputData)));
    EXPECT_EQ(FltCloseFile(&r), 1);
    EXPECT_EQ(Uses(kRaster), 0u) << "the fault gave its use back";
    FreeRequestBlocks(r);
    // The manager is not restarted here: the same library must load and import again after the
    // fault.
    probe_.ops = kProbeRaster;
    r = Request(bmp_, 0);
    ASSERT_EQ(FltOpenFile(&r), 1);
    ASSERT_EQ(FltImportFile(&r), 1) << r.errorNumber;
    GlobalFree(GlobalHandle(FltAt<void>(r.outputData)));
    FltCloseFile(&r);
    FreeRequestBlocks(r);
}

}  // namespace
