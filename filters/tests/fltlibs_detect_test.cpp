// Detection over what the project's own metafile writers make: binary metafiles of 16-
// and 32-bit coordinates from the binary metafile driver and a token metafile from the
// token metafile driver, each drawn through the drawing interface into a memory stream.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "graphics/colour/colour.h"
#include "fills/fills.h"
#include "metafile/stream/mfstream.h"
#include "metafile/writers/mfwriters.h"
#include "metafile/writers/nmfgen.h"
#include "drawing/drawing.h"
#include "filters/fltdetect.h"
#include "testsupport/fltlibs_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Registered while globals are initialised, before the tests run; googletest takes ownership of
// the environment and deletes it.
const ::testing::Environment *const kDrawing = ::testing::AddGlobalTestEnvironment(new fltlibs::DrawingEnvironment);

// A memory metafile stream and what was written into it.
struct Sink {
    MetaStream stream = {};
    bool ok = false;
    Sink() { ok = OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &stream) == 1; }
    ~Sink() {
        // Closing the stream does not end the use of its memory block here: the block is freed
        // separately, and only after the close.
        CloseMetaStream(&stream);
        if (stream.memory) GlobalFree(stream.memory);
    }
    Bytes Get() const {
        HMMIO h = static_cast<HMMIO>(stream.file);
        // Seeking to the end yields the length, or -1 on failure, which gives an empty result. The
        // second seek goes back to the start for the read. Get moves the stream's position, so
        // call it once the writer is done.
        const LONG size = mmioSeek(h, 0, SEEK_END);
        Bytes b(size > 0 ? size : 0);
        mmioSeek(h, 0, SEEK_SET);
        if (size > 0) mmioRead(h, reinterpret_cast<HPSTR>(b.data()), size);
        return b;
    }
};

// Draws one page with a single filled square, 254000 units a side, centred at 127000 so that it
// matches the box from 0 to 254000.
void DrawSquare(UdxFront *context) {
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_UNIFORM;
    fill.uniform.color.model = CLR_RGB;
    fill.uniform.color.paletteType = 5;
    fill.uniform.color.comp[0] = 200;
    const UdxStyle style = {&fill, nullptr, nullptr, nullptr, nullptr};
    const WorldRect box = {0, 254000, 254000, 0};
    UdxBeginPage(context);
    UdxRectangle(context, &style, 127000, 127000, 254000, 254000, 0, 0, &box, nullptr);
    UdxEndPage(context);
}

class OwnWriters : public ::testing::Test {
protected:
    void SetUp() override {
        const char *bin = std::getenv("NORVA_BINARY_DIR");
        module_ = LoadLibraryA((std::string(bin ? bin : ".") + "/bin/davevev.dll").c_str());
        ASSERT_NE(module_, nullptr);
        // The module is set before the sniff table is built and cleared in TearDown before it is
        // unloaded.
        FilterSetDetectModule(module_);
        ASSERT_EQ(FilterBuildSniffTable(&table_), 1);
    }
    // Runs even when an assertion in SetUp failed, hence the check for a module that never loaded.
    void TearDown() override {
        FilterFreeSniffTable(&table_);
        FilterSetDetectModule(nullptr);
        if (module_) FreeLibrary(module_);
    }
    // The id goes in as the hint and comes out as the format found; 0 stands for no detection.
    uint32_t Detect(const Bytes &bytes, uint32_t hint = 0) {
        uint32_t id = hint;
        return FilterDetectFormat(&table_, &id, bytes.data(), static_cast<uint32_t>(bytes.size())) ? id : 0;
    }
    HMODULE module_ = nullptr;
    FilterSniffTable table_ = {};
};

TEST_F(OwnWriters, BinaryAndTokenMetafilesAreRecognised) {
    for (int wide = 0; wide <= 1; ++wide) {
        SCOPED_TRACE(wide ? "32-bit binary metafile" : "16-bit binary metafile");
        Sink sink;
        ASSERT_TRUE(sink.ok);
        UdxBinaryMetafileDeviceData data = {};
        data.stream = &sink.stream;
        data.wide = wide;
        data.platform = 2;
        UdxFront *context = UdxCreate(UDX_DEV_BINARY_META, &data);
        ASSERT_NE(context, nullptr);
        DrawSquare(context);
        // The context is destroyed before the bytes are read, so the writer has finished with the
        // stream.
        UdxDestroy(context);
        const Bytes bytes = sink.Get();
        ASSERT_GT(bytes.size(), 12u);
        EXPECT_EQ(Detect(bytes), 0x702u);
        // The same bytes also pass as 0x701 when that is the hint; without one they are 0x702.
        EXPECT_EQ(Detect(bytes, 0x701), 0x701u);
        // Cut inside its form type, it is no binary metafile.
        const uint32_t cut = Detect(Bytes(bytes.begin(), bytes.begin() + 10), 0x702);
        EXPECT_NE(cut, 0x702u);
        EXPECT_NE(cut, 0x701u);
    }
    Sink sink;
    ASSERT_TRUE(sink.ok);
    NmfGenOptions options = {};
    options.acceptsShapes = options.acceptsBezier = options.acceptsMultiFigure = 1;
    UdxMetafileDeviceData data = {};
    data.options = &options;
    // This driver is given the stream's file handle, where the binary one takes the MetaStream
    // itself.
    data.target = sink.stream.file;
    UdxFront *context = UdxCreate(UDX_DEV_TOKEN_META, &data);
    ASSERT_NE(context, nullptr);
    DrawSquare(context);
    UdxDestroy(context);
    const Bytes bytes = sink.Get();
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(std::string(bytes.begin(), bytes.begin() + 8), "@NorvaMF");
    EXPECT_EQ(Detect(bytes), 0x50Fu);
}

}  // namespace
