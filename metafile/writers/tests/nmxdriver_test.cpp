// The binary-metafile driver (device type 9). The files written here are walked by
// fixtures/nmx_walk_check.py (RIFF nesting and sizes, the header bytes and late fields,
// INFO padding, index entries, page flags, thumbnails); a drawing recorded through a
// type-9 drawing context and played back by the binary-metafile player into the raster
// driver equals the same drawing drawn directly.
#include "metafile/writers/nmxdriver.h"

#include <windows.h>
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "graphics/bitmap/bitmap.h"
#include "testsupport/displaypage.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "base/base.h"
#include "metafile/stream/mfstream.h"
#include "testsupport/msgboxes.h"
#include "graphics/geometry/geometry.h"
#include "metafile/players/players.h"
#include "metafile/players/nmxreader.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr int32_t kInch = 254000;

// Set-up shared by the whole test program. The message box recorder is created first and deleted
// last, so it is in place while fonts and metafiles start and stop. TearDown stops things in the
// reverse order of SetUp.
class Env : public ::testing::Environment {
public:
    void SetUp() override {
        boxes_ = new testsupport::MessageBoxRecorder;  // font and colour set-up may tell
        MemInit();
        // A failed font start leaves SetUp here, so the metafile part is not started on top of it.
        ASSERT_EQ(1, FMStartup());
        UdxStartMetafiles();
    }
    void TearDown() override {
        UdxStopMetafiles();
        FMShutdown();
        delete boxes_;
    }

private:
    testsupport::MessageBoxRecorder *boxes_ = nullptr;
};
// Initialising this namespace-scope pointer registers the environment before main runs the tests.
// Googletest takes ownership of the object, so nothing here deletes it.
const ::testing::Environment *const kEnv = ::testing::AddGlobalTestEnvironment(new Env);

/* A memory stream the driver writes into. */
struct Sink {
    // The driver data holds a pointer to this stream, so a Sink has to outlive its driver. The
    // tests declare the Sink first, or destroy the context before the Sink goes out of scope.
    MetaStream m = {};
    // ASSERT macros cannot be used in a constructor, so a failed open is reported without stopping
    // the test.
    Sink() { EXPECT_EQ(1, OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &m)); }
    // The stream is closed before its memory handle is freed, because the open stream still works
    // on that block.
    ~Sink() {
        CloseMetaStream(&m);
        if (m.memory) GlobalFree(m.memory);
    }
    // Copies the whole stream without disturbing its owner: the position is noted, the end gives
    // the size, and the position is put back after reading. With 100 bytes written and the
    // position at 40, it reads 100 bytes from 0 and returns to 40.
    Bytes Get() const {
        HMMIO h = static_cast<HMMIO>(m.file);
        const LONG at = mmioSeek(h, 0, SEEK_CUR);
        const LONG size = mmioSeek(h, 0, SEEK_END);
        // A failed seek gives -1, which ends up as an empty result here instead of a huge
        // allocation.
        Bytes b(size > 0 ? size : 0);
        mmioSeek(h, 0, SEEK_SET);
        if (size > 0) mmioRead(h, reinterpret_cast<HPSTR>(b.data()), size);
        mmioSeek(h, at, SEEK_SET);
        return b;
    }
    void Save(const char *name) const {
        const Bytes b = Get();
        // Binary mode keeps Windows from turning each 0x0A byte into two bytes, which would break
        // the sizes and offsets in the file. The name is relative, so files land in the working
        // directory.
        std::ofstream out(name, std::ios::binary);
        out.write(reinterpret_cast<const char *>(b.data()), static_cast<std::streamsize>(b.size()));
    }
};

/* A memory stream the player reads. */
struct Source {
    MetaStream m = {};
    explicit Source(const Bytes &b) {
        OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &m);
        HMMIO h = static_cast<HMMIO>(m.file);
        if (!b.empty()) mmioWrite(h, reinterpret_cast<const char *>(b.data()), static_cast<LONG>(b.size()));
        // Writing leaves the position at the end; without this rewind the player would start
        // reading behind the data.
        mmioSeek(h, 0, SEEK_SET);
    }
    ~Source() {
        CloseMetaStream(&m);
        if (m.memory) GlobalFree(m.memory);
    }
};

// Every field not set here is zero or null, so extent, texts and host callbacks are absent until a
// test fills them in. The stream is passed by pointer and stays the caller's.
UdxBinaryMetafileDeviceData Data(MetaStream *m, int wide, int platform) {
    UdxBinaryMetafileDeviceData d = {};
    d.stream = m;
    d.wide = wide;
    d.platform = platform;
    return d;
}

ClrColor Rgb(uint8_t r, uint8_t g, uint8_t b) {
    ClrColor c = {};
    c.model = CLR_RGB;
    c.paletteType = 5;
    c.comp[0] = r;
    c.comp[1] = g;
    c.comp[2] = b;
    return c;
}

// Clearing the record first means the fields not set here hold zeros and not stack contents.
FillRecord Uniform(const ClrColor &c) {
    FillRecord f;
    std::memset(&f, 0, sizeof f);
    f.type = FILL_UNIFORM;
    f.uniform.color = c;
    return f;
}

// The identity transform has to be set by hand after the clearing, since an all-zero matrix is not
// an identity.
OutlineRecord Pen(int32_t width, const ClrColor &c) {
    OutlineRecord o;
    std::memset(&o, 0, sizeof o);
    o.flags = 2;
    o.width = width;
    o.stretch = 100;
    MtxIdentity(&o.transform);
    o.color = c;
    return o;
}

// The last point repeats the first to close the outline, so a square takes five points. The node
// array holds one byte for each point, and both lengths must agree with the count of 5 passed to
// the drawing calls.
const POINT kSquare[5] = {{0, 0}, {25400, 0}, {25400, 25400}, {0, 25400}, {0, 0}};
const uint8_t kSquareNodes[5] = {0x08, 0x44, 0x44, 0x44, 0x4C};
// Order is left, top, right, bottom with y growing upwards, so top (25400) is larger than bottom
// (0).
const WorldRect kSquareBox = {0, 25400, 25400, 0};

/* ---- Helpers of the driver ------------------------------------------------------------ */

TEST(NmxDriverHelpers, StyleBitGroupsAreStoredInReverseOrderAndReadBack) {
    struct Case {
        uint32_t style, stored;
    };
    // The first seven styles together cover all 32 bits once, and so do their stored values, so no
    // bit can get lost or land twice. In the last case bit 30, the upper one of its pair, goes to
    // bit 2, and bit 0 goes to bit 14.
    const Case cases[] = {
        {0x80000000u, 0x1u},           // bit 31 -> 0
        {0x60000000u, 0x6u},           // 29-30 -> 1-2
        {0x18000000u, 0x18u},          // 27-28 -> 3-4
        {0x07000000u, 0xE0u},          // 24-26 -> 5-7
        {0x00E00000u, 0x700u},         // 21-23 -> 8-10
        {0x001C0000u, 0x3800u},        // 18-20 -> 11-13
        {0x0003FFFFu, 0xFFFFC000u},    // 0-17 -> 14-31
        {0x40000001u, 0x4u | 0x4000u}, // inner order kept
    };
    for (const Case &c : cases) {
        EXPECT_EQ(c.stored, NmxRegroupStyle(c.style)) << std::hex << c.style;
        // Reading back must undo the regrouping exactly, so the stored value is turned into the
        // style again.
        EXPECT_EQ(c.style, NmxFontWordFromStored(c.stored, 1)) << std::hex << c.style;
    }
}

TEST(NmxDriverHelpers, ClipBoundsByKindAndMappingMatrix) {
    int32_t b[4];
    // Kind 1 limits x alone. The larger value is given in a, and the result must still have 10 on
    // the left and 50 on the right.
    GduShape band = {};
    band.kind = 1;
    band.a = 50;
    band.b = 10;
    ASSERT_EQ(0, NmxClipBounds(band, b));
    EXPECT_EQ(10, b[0]);
    EXPECT_EQ(50, b[2]);
    // Bottom above top is the reverse of a normal rectangle and marks the y range as unlimited.
    EXPECT_GT(b[3], b[1]) << "no y range";
    // The shape keeps top, left, bottom, right, while bounds are left, top, right, bottom. So 40,
    // 5, 7, 90 has to come out as 5, 40, 90, 7.
    GduShape rect = {};
    rect.kind = 3;
    rect.a = 40;  // top
    rect.b = 5;   // left
    rect.c = 7;   // bottom
    rect.d = 90;  // right
    ASSERT_EQ(0, NmxClipBounds(rect, b));
    EXPECT_EQ((std::vector<int32_t>{5, 40, 90, 7}), std::vector<int32_t>(b, b + 4));
    // A path whose later point lies left of its first point.
    const POINT pts[3] = {{100, 100}, {-30, 200}, {150, 50}};
    const uint8_t nodes[3] = {0x08, 0x44, 0x4C};
    GduShape path = {};
    path.kind = 4;
    path.count = 3;
    path.points = pts;
    path.nodes = nodes;
    ASSERT_EQ(0, NmxClipBounds(path, b));
    // Left (-30) and top (200) come from the second point, right (150) and bottom (50) from the
    // third. None comes from the first, so bounds that stay at the starting point would fail.
    EXPECT_EQ((std::vector<int32_t>{-30, 200, 150, 50}), std::vector<int32_t>(b, b + 4));
    GduShape odd = {};
    odd.kind = 5;
    // A kind without a bounds rule is answered with error 353.
    EXPECT_EQ(353, NmxClipBounds(odd, b));

    AffineMatrix m;
    // The x side grows from 100 to 1000 and the y side from 100 to 2000, so the scales are 10 and
    // 20. The top, 100, becomes 1000 + 100 * 20 = 3000.
    NmxMappingMatrix(WorldRect{0, 100, 100, 0}, WorldRect{1000, 3000, 2000, 1000}, &m);
    int32_t r[4] = {0, 100, 100, 0};
    NmxMapBounds(m, r);
    EXPECT_EQ((std::vector<int32_t>{1000, 3000, 2000, 1000}), std::vector<int32_t>(r, r + 4));
    // A logical side of zero size scales by 1.
    NmxMappingMatrix(WorldRect{0, 0, 0, 0}, WorldRect{10, 30, 20, 10}, &m);
    EXPECT_EQ(1.0, m.a);
    EXPECT_EQ(1.0, m.d);
    // With scale 1 just the shift to the target's left and bottom (10, 10) remains, so 0 and 5
    // become 10 and 15. Dividing by the zero side would have given no usable matrix.
    int32_t p[4] = {0, 5, 5, 0};
    NmxMapBounds(m, p);
    EXPECT_EQ((std::vector<int32_t>{10, 15, 15, 10}), std::vector<int32_t>(p, p + 4));
}

/* ---- Operations on a driver ----------------------------------------------------------- */

TEST(NmxDriver, AnObjectBeforeAnyPageOpensOneImplicitly) {
    Sink s;
    UdxBinaryMetafileDeviceData d = Data(&s.m, 1, 2);
    UdxBinaryMetafileDriver driver(nullptr, &d);
    ASSERT_EQ(0, driver.Status());
    const FillRecord red = Uniform(Rgb(255, 0, 0));
    // The first pointer is the fill and the second the outline; null leaves that part out. The
    // records are passed by address, so they must live through the drawing call.
    const UdxStyle style = {&red, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(0, driver.CurrentPage());
    EXPECT_EQ(0, driver.PolyCurve(&style, 5, kSquare, kSquareNodes, &kSquareBox, nullptr));
    EXPECT_EQ(1, driver.CurrentPage());
    // Bit 0 of the flags tells a page opened by an object from one opened by BeginPage.
    EXPECT_EQ(1, driver.Flags() & 1);
    const NmxOpenElement *top = driver.TopElement();
    ASSERT_NE(nullptr, top);
    EXPECT_EQ(NMXD_PAGE, top->kind);
    // The page has taken over the object's box, since this is the first thing drawn on it.
    EXPECT_EQ((std::vector<int32_t>{0, 25400, 25400, 0}), std::vector<int32_t>(top->bounds, top->bounds + 4));
    EXPECT_EQ(2, top->recordCount) << "the page record and the object";
    EXPECT_EQ(301, driver.PolyCurve(&style, 5, kSquare, kSquareNodes, nullptr, nullptr)) << "no bounds";
    // EndPage closes an implicit page like any other, so the next BeginPage is not a nested one
    // and returns 0.
    EXPECT_EQ(0, driver.EndPage());
    EXPECT_EQ(0, driver.BeginPage());
    EXPECT_EQ(0, driver.Flags() & 1) << "an explicit page";
}

TEST(NmxDriver, BoundsAreMappedThroughTransformsAndMappings) {
    Sink s;
    UdxBinaryMetafileDeviceData d = Data(&s.m, 1, 2);
    UdxBinaryMetafileDriver driver(nullptr, &d);
    ASSERT_EQ(0, driver.BeginPage());
    // The mask joins bit 0x10, set while a mapping is pushed, and bit 8, set while a transform is
    // active. Both must be clear again once everything is undone.
    EXPECT_EQ(0, driver.Flags() & 0x18);
    const WorldRect logical = {0, 100, 100, 0}, target = {0, 1000, 1000, 0};
    ASSERT_EQ(0, driver.PushMappingMode(&logical, &target));
    EXPECT_EQ(0x10, driver.Flags() & 0x10);
    AffineMatrix shift;
    MtxIdentity(&shift);
    shift.tx = 50;
    ASSERT_EQ(0, driver.AddGlobalTransfo(&shift));
    EXPECT_EQ(8, driver.Flags() & 8);
    ASSERT_EQ(0, driver.BeginGroup());
    const FillRecord red = Uniform(Rgb(255, 0, 0));
    const UdxStyle style = {&red, nullptr, nullptr, nullptr, nullptr};
    const WorldRect box = {0, 10, 10, 0};
    const POINT tri[3] = {{0, 0}, {10, 0}, {10, 10}};
    const uint8_t nodes[3] = {0x08, 0x44, 0x4C};
    ASSERT_EQ(0, driver.PolyCurve(&style, 3, tri, nodes, &box, nullptr));
    ASSERT_EQ(NMXD_GROUP, driver.TopElement()->kind);
    // An open group keeps its bounds in its own coordinates, so neither the shift nor the scale
    // shows here yet.
    EXPECT_EQ((std::vector<int32_t>{0, 10, 10, 0}),
              std::vector<int32_t>(driver.TopElement()->bounds, driver.TopElement()->bounds + 4));
    // The group was opened inside the transform and the mapping, so it closes before they are
    // undone.
    ASSERT_EQ(0, driver.EndGroup());
    ASSERT_EQ(0, driver.RestoreLastGlobalTransfo());
    ASSERT_EQ(0, driver.PopMappingMode());
    EXPECT_EQ(0, driver.Flags() & 0x18);
    const NmxOpenElement *page = driver.TopElement();
    ASSERT_EQ(NMXD_PAGE, page->kind);
    // Shifted by 50, then scaled by 10.
    EXPECT_EQ((std::vector<int32_t>{500, 100, 600, 0}), std::vector<int32_t>(page->bounds, page->bounds + 4));
    EXPECT_EQ(1, page->childCount);
    EXPECT_EQ(301, driver.PopMappingMode()) << "no mapping left";
}

TEST(NmxDriver, ThumbnailsEmbeddedItemsAndTextStreamOrder) {
    Sink s;
    UdxBinaryMetafileDeviceData d = Data(&s.m, 0, 2);
    UdxBinaryMetafileDriver driver(nullptr, &d);
    const uint8_t thumb[10] = {1, 2, 3};
    // Zero and negative sizes are refused with 356, and neither attempt uses up the one thumbnail
    // the file may have.
    EXPECT_EQ(356, driver.SetThumbnail(thumb, 0));
    EXPECT_EQ(356, driver.SetThumbnail(thumb, -4));
    ASSERT_EQ(0, driver.BeginPage());
    EXPECT_EQ(0, driver.SetThumbnail(thumb, 10)) << "nothing is written while a page is open";
    EXPECT_EQ(260, driver.BeginPage()) << "a nested page outside an embedded item";
    int32_t first = 0, second = 0, again = 0;
    // The caller's key (70) is turned into an index counted from 1 in order of first use. Later
    // calls work with the index, not the key.
    ASSERT_EQ(0, driver.BeginEmbedded(70, &first));
    EXPECT_EQ(1, first);
    EXPECT_EQ(1, driver.CurrentEmbeddedId()) << "a new item's id is current inside it";
    ASSERT_EQ(0, driver.BeginEmbedded(80, &second));
    EXPECT_EQ(2, second);
    EXPECT_EQ(2, driver.CurrentEmbeddedId());
    ASSERT_EQ(0, driver.BeginPage()) << "a nested page takes the item's id";
    EXPECT_EQ(2, driver.CurrentEmbeddedId());
    // The call returns 0 although no layer is opened, so no EndLayer follows and the nested page
    // can end straight away.
    EXPECT_EQ(0, driver.BeginLayer(1)) << "no layers inside an item";
    ASSERT_EQ(0, driver.EndPage());
    EXPECT_EQ(1, driver.CurrentPage()) << "the outer page stays open";
    ASSERT_EQ(0, driver.EndEmbedded(2));
    EXPECT_EQ(1, driver.CurrentEmbeddedId());
    ASSERT_EQ(0, driver.BeginEmbedded(80, &again));
    EXPECT_EQ(2, again) << "a known key keeps its index";
    EXPECT_EQ(2, driver.CurrentEmbeddedId());
    // The mismatched call fails but still uses up item 2. The current id then reads -1, the next
    // EndEmbedded(1) finds item 1 innermost and succeeds, and the one after that has nothing to
    // close.
    EXPECT_EQ(100, driver.EndEmbedded(1)) << "not the innermost item";
    EXPECT_EQ(-1, driver.CurrentEmbeddedId());
    ASSERT_EQ(0, driver.EndEmbedded(1));
    EXPECT_EQ(0, driver.CurrentEmbeddedId());
    EXPECT_EQ(100, driver.EndEmbedded(1)) << "nothing open";

    // The order is stream, then paragraph, then character data, and a step taken too early gives
    // 301. Ending a stream that was not begun is the exception and returns 0.
    EXPECT_EQ(301, driver.BeginParagraph(0)) << "no stream";
    EXPECT_EQ(301, driver.CharInfo(0)) << "no paragraph";
    EXPECT_EQ(0, driver.EndTextStream()) << "nothing to end";
    ASSERT_EQ(0, driver.BeginTextStream(1));
    EXPECT_EQ(301, driver.BeginTextStream(1)) << "one stream at a time";
    EXPECT_EQ(301, driver.EndParagraph());
    ASSERT_EQ(0, driver.EndTextStream());
    ASSERT_EQ(0, driver.EndPage());
    // Success here shows that the call made inside the page stored nothing, since a second
    // thumbnail gives 356.
    EXPECT_EQ(0, driver.SetThumbnail(thumb, 10));
    EXPECT_EQ(356, driver.SetThumbnail(thumb, 10)) << "one thumbnail";
}

/* ---- Files for the walker ------------------------------------------------------------- */

/* Draws through a drawing context of type 9: an implicit page with two transforms, a
 * group with two clip regions left open, an explicit page with a layer. */
void DrawStructured(UdxFront *c, bool thumbnail) {
    const FillRecord red = Uniform(Rgb(255, 0, 0));
    const OutlineRecord pen = Pen(2540, Rgb(0, 0, 0));
    const UdxStyle style = {&red, &pen, nullptr, nullptr, nullptr};
    // Nothing has begun a page yet, so this object opens the first one.
    EXPECT_EQ(0, UdxPolyCurve(c, &style, 5, kSquare, kSquareNodes, &kSquareBox, nullptr));
    AffineMatrix first, second;
    MtxIdentity(&first);
    first.tx = 2540;
    MtxIdentity(&second);
    second.ty = 5080;
    EXPECT_EQ(0, c->AddGlobalTransfo(&first));
    EXPECT_EQ(0, c->AddGlobalTransfo(&second));
    // One of the two transforms is taken back; the shift by 2540 stays active and is left for
    // EndPage to close.
    EXPECT_EQ(0, c->RestoreLastGlobalTransfo());
    EXPECT_EQ(0, c->BeginGroup());
    GduShape rect = {};
    rect.kind = 3;
    rect.a = 25400;
    rect.b = 0;
    rect.c = 0;
    rect.d = 25400;
    EXPECT_EQ(0, c->AddClippingRegion(&rect, 0, 0));
    // The second point lies at x -500, left of the start, so the clip bounds in the file must
    // reach past the first point.
    const POINT pts[4] = {{1000, 1000}, {-500, 9000}, {9000, 9000}, {1000, 1000}};
    const uint8_t nodes[4] = {0x08, 0x44, 0x44, 0x4C};
    GduShape path = {};
    path.kind = 4;
    path.count = 4;
    path.points = pts;
    path.nodes = nodes;
    EXPECT_EQ(0, c->AddClippingRegion(&path, 1, 0));
    const WorldRect eb = {0, 12700, 25400, 0};
    EXPECT_EQ(0, UdxEllipse(c, &style, 12700, 6350, 12700, 6350, 0, 0, 0, 0, &eb, nullptr));
    // Both clip regions are still in force, so ending the group has to close them as well.
    EXPECT_EQ(0, c->EndGroup());
    const uint8_t thumb[44] = {40};
    if (thumbnail) {
        EXPECT_EQ(0, c->SetThumbnail(thumb, sizeof thumb)) << "ignored inside the page";
    }
    EXPECT_EQ(0, c->EndPage());
    if (thumbnail) {
        EXPECT_EQ(0, c->SetThumbnail(thumb, sizeof thumb));
        EXPECT_EQ(356, c->SetThumbnail(thumb, sizeof thumb));
    }
    EXPECT_EQ(0, c->BeginPage());
    EXPECT_EQ(0, c->BeginLayer(7));
    const FillRecord blue = Uniform(Rgb(0, 0, 255));
    const UdxStyle plain = {&blue, nullptr, nullptr, nullptr, nullptr};
    // The rectangle is given by centre and full size: 50800 plus and minus 25400 gives 25400 to
    // 76200, and 38100 plus and minus 12700 gives 25400 to 50800.
    const WorldRect rb = {25400, 50800, 76200, 25400};
    EXPECT_EQ(0, UdxRectangle(c, &plain, 50800, 38100, 50800, 25400, 0, 0, &rb, nullptr));
    int face = 0;
    uint32_t faceStyle = 0;
    // Using the default face avoids depending on a particular font. FilesForTheWalker asks for the
    // same face and lists its style, so the script has a value to compare with.
    FMGetDefaultFace(&face, &faceStyle);
    const uint16_t codes[2] = {'H', 'i'};
    const POINT at[2] = {{30000, 30000}, {40000, 30000}};
    const WorldRect tb = {30000, 45000, 60000, 30000};
    EXPECT_EQ(0, c->SimpleWideText(&plain, face, static_cast<int32_t>(faceStyle), 12700, 0, nullptr, at, codes, 2,
                                   &tb));
    EXPECT_EQ(0, c->EndLayer());
    EXPECT_EQ(0, c->EndPage());
}

// The assertions here cover what the calls answer. The bytes are left to the script, and
// driver.txt tells it what to expect in each of the four files.
TEST(NmxDriver, FilesForTheWalker) {
    struct Variant {
        const char *name;
        int wide, platform;
        bool extent, texts, thumbnail;
    };
    // The four variants pair both widths with both platform values. m16.nmx is the one without
    // extent and texts, so the optional parts are tested absent as well as present.
    const Variant variants[] = {{"d16.nmx", 0, 2, true, true, true},
                                {"d32.nmx", 1, 2, true, true, false},
                                {"m16.nmx", 0, 4, false, false, true},
                                {"m32.nmx", 1, 4, true, true, false}};
    std::ofstream list("driver.txt");
    for (const Variant &v : variants) {
        SCOPED_TRACE(v.name);
        Sink s;
        UdxBinaryMetafileDeviceData d = Data(&s.m, v.wide, v.platform);
        d.headerValue = 0x1234;
        // Four different numbers make a swapped or dropped side visible in the file.
        if (v.extent) {
            d.extent[0] = 1;
            d.extent[1] = 2;
            d.extent[2] = 3;
            d.extent[3] = 4;
        }
        // Writable arrays are used so that a driver splitting the text at commas or line ends in
        // place would change them, which the check after UdxDestroy would notice for the comment.
        char comment[] = "one,two\nthree";
        char keywords[] = "maps,roads";
        if (v.texts) {
            d.comment = comment;
            d.keywords = keywords;
        }
        UdxFront *c = UdxCreate(UDX_DEV_BINARY_META, &d);
        ASSERT_NE(nullptr, c);
        DrawStructured(c, v.thumbnail);
        // No explicit finish is called, so destroying the context is what completes the file.
        // Saving has to wait until then.
        UdxDestroy(c);
        EXPECT_STREQ("one,two\nthree", comment) << "the caller's text is left alone";
        s.Save(v.name);
        int face = 0;
        uint32_t faceStyle = 0;
        FMGetDefaultFace(&face, &faceStyle);
        list << v.name << ' ' << v.wide << ' ' << v.platform << ' ' << v.extent << ' ' << v.texts << ' '
             << v.thumbnail << ' ' << faceStyle << '\n';
    }
    Sink s;
    UdxBinaryMetafileDeviceData d = Data(&s.m, 0, 2);
    // Nothing is drawn between creating and destroying, which gives the file of a recording
    // without pages.
    UdxDestroy(UdxCreate(UDX_DEV_BINARY_META, &d));
    s.Save("bare16.nmx");
    UdxBinaryMetafileDeviceData none = Data(nullptr, 0, 2);
    EXPECT_EQ(nullptr, UdxCreate(UDX_DEV_BINARY_META, &none)) << "no stream, no driver";
}


/* What the recorder opened is closed at the page's end, a text stream and its paragraph
 * among groups and layers: the finished file opens and plays again. (A text stream left
 * open kept its page from closing, and the file, though the recorder had answered every
 * call, did not open again.) An explicit finish answers for the file; drawing after it fails. */
TEST(NmxDriver, ElementsLeftOpenCloseWithTheirPage) {
    // Each entry leaves elements open in a different nesting: a stream alone, a paragraph in a
    // stream in a group, and a group in a stream in a layer.
    const std::function<void(UdxFront *)> left[] = {
        [](UdxFront *c) { EXPECT_EQ(0, UdxBeginTextStream(c, 0)); },
        [](UdxFront *c) {
            EXPECT_EQ(0, UdxBeginGroup(c));
            EXPECT_EQ(0, UdxBeginTextStream(c, 0));
            TextParagraphRecord *p = new TextParagraphRecord();
            EXPECT_EQ(0, c->BeginParagraph(static_cast<int32_t>(reinterpret_cast<intptr_t>(p))));
            // The record is freed while its paragraph is still open, so closing the paragraph
            // later must not need it.
            delete p;
        },
        [](UdxFront *c) {
            EXPECT_EQ(0, c->BeginLayer(1));
            EXPECT_EQ(0, UdxBeginTextStream(c, 0));
            EXPECT_EQ(0, UdxBeginGroup(c));
        },
    };
    for (int wide : {0, 1})
        for (size_t k = 0; k < std::size(left); ++k) {
            SCOPED_TRACE(testing::Message() << "wide " << wide << " case " << k);
            Sink s;
            UdxBinaryMetafileDeviceData d = Data(&s.m, wide, 2);
            UdxFront *c = UdxCreate(UDX_DEV_BINARY_META, &d);
            ASSERT_NE(nullptr, c);
            ASSERT_EQ(0, UdxBeginPage(c));
            const FillRecord red = Uniform(Rgb(200, 0, 0));
            const UdxStyle style = {&red, nullptr, nullptr, nullptr, nullptr};
            EXPECT_EQ(0, UdxPolyCurve(c, &style, 5, kSquare, kSquareNodes, &kSquareBox, nullptr));
            left[k](c);
            // Finishing closes the page and, with it, whatever the case left open.
            EXPECT_EQ(0, UdxFinishBinaryMetafile(c));
            EXPECT_EQ(0, UdxFinishBinaryMetafile(c)) << "a second finish answers the first one's result";
            EXPECT_EQ(301, UdxPolyCurve(c, &style, 5, kSquare, kSquareNodes, &kSquareBox, nullptr));
            UdxDestroy(c);
            // The bytes are taken after UdxDestroy, so anything destruction added to the finished
            // file would be played too.
            Source in(s.Get());
            NmxPlayer *player = NmxPlayerCreate(&in.m);
            ASSERT_NE(nullptr, player) << "the file opens again";
            displaytest::Page page;
            EXPECT_EQ(0, NmxPlayerPlayAll(player, page.ctx));
            // The player reads from the Source's stream, so it is freed before that stream closes
            // at the end of the loop body.
            NmxPlayerFree(player);
        }
    EXPECT_EQ(UDX_ERR_UNSUPPORTED, UdxFinishBinaryMetafile(nullptr));
}

/* The host's draw procedure of a fill tile: one rectangle into the context it is given. */
int DrawTile(UdxFront *context, uint32_t item, uintptr_t calls) {
    ++*reinterpret_cast<int *>(calls);
    const FillRecord green = Uniform(Rgb(0, 200, 0));
    const UdxStyle style = {&green, nullptr, nullptr, nullptr, nullptr};
    const WorldRect box = {0, 2540, 2540, 0};
    // A host procedure answers nonzero for success, the reverse of the drawing calls, where 0 is
    // success. Item 99 is the tileData value of the fill, handed back to the procedure.
    return item == 99 && UdxRectangle(context, &style, 1270, 1270, 2540, 2540, 0, 0, &box, nullptr) == 0;
}

TEST(NmxDriver, ReferencedItemsFollowTheirObjectBehindAJump) {
    Sink s;
    UdxBinaryMetafileDeviceData d = Data(&s.m, 1, 2);
    int calls = 0;
    d.hostCallbacks.draw = DrawTile;
    d.hostCallbacks.userData = reinterpret_cast<uintptr_t>(&calls);
    UdxFront *c = UdxCreate(UDX_DEV_BINARY_META, &d);
    ASSERT_NE(nullptr, c);
    FillRecord tiles;
    std::memset(&tiles, 0, sizeof tiles);
    tiles.type = FILL_VECTOR;
    tiles.tiled.tileData = 99;
    tiles.tiled.tileWidth = tiles.tiled.tileHeight = 2540;
    const UdxStyle tiled = {&tiles, nullptr, nullptr, nullptr, nullptr};
    EXPECT_EQ(0, UdxPolyCurve(c, &tiled, 5, kSquare, kSquareNodes, &kSquareBox, nullptr));
    // The second square has the same tile key, so it must reuse the recorded tile without calling
    // DrawTile again.
    EXPECT_EQ(0, UdxPolyCurve(c, &tiled, 5, kSquare, kSquareNodes, &kSquareBox, nullptr)) << "drawn once";
    UdxImage *image = UdxCreateImage(BMP_GREY, nullptr, 2, 2, 0, 0);
    ASSERT_NE(nullptr, image);
    const WorldRect imageRect = {0, 2, 2, 0};
    EXPECT_EQ(0, c->DrawImage(nullptr, image, 0, &imageRect, nullptr, &kSquareBox, 0, 0));
    UdxDestroy(c);
    UdxReleaseImage(image);
    // The count is read after the context is gone, so calls made while the file is completed are
    // included.
    EXPECT_EQ(1, calls);
    s.Save("refs32.nmx");
}

/* Tile procedures of two recorded files: the same tile key draws a rectangle in one
 * file and an ellipse in the other. */
int DrawRectangleTile(UdxFront *context, uint32_t, uintptr_t) {
    const FillRecord green = Uniform(Rgb(0, 200, 0));
    const UdxStyle style = {&green, nullptr, nullptr, nullptr, nullptr};
    const WorldRect box = {0, 2540, 2540, 0};
    return UdxRectangle(context, &style, 1270, 1270, 2540, 2540, 0, 0, &box, nullptr) == 0;
}

// Centre 1270 and radius 1270 fill the same box, 0 to 2540, as the rectangle tile. Key, size and
// box agree between the two files, and what differs is the drawing itself.
int DrawEllipseTile(UdxFront *context, uint32_t, uintptr_t) {
    const FillRecord blue = Uniform(Rgb(0, 0, 200));
    const UdxStyle style = {&blue, nullptr, nullptr, nullptr, nullptr};
    const WorldRect box = {0, 2540, 2540, 0};
    return UdxEllipse(context, &style, 1270, 1270, 1270, 1270, 0, 0, 0, 0, &box, nullptr) == 0;
}

/* A file of `objects` squares filled with the tile that `draw` draws. */
Bytes RecordTiledSquares(int wide, UdxHostProc draw, int objects) {
    Sink s;
    UdxBinaryMetafileDeviceData d = Data(&s.m, wide, 2);
    d.hostCallbacks.draw = draw;
    UdxFront *c = UdxCreate(UDX_DEV_BINARY_META, &d);
    EXPECT_NE(nullptr, c);
    // ASSERT cannot return from a function with a result, so a failed creation is reported and an
    // empty file handed back.
    if (!c) return {};
    FillRecord tiles;
    std::memset(&tiles, 0, sizeof tiles);
    tiles.type = FILL_VECTOR;
    tiles.tiled.tileData = 99;
    tiles.tiled.tileWidth = tiles.tiled.tileHeight = 2540;
    const UdxStyle tiled = {&tiles, nullptr, nullptr, nullptr, nullptr};
    for (int i = 0; i < objects; ++i)
        EXPECT_EQ(0, UdxPolyCurve(c, &tiled, 5, kSquare, kSquareNodes, &kSquareBox, nullptr));
    // Destroying the context completes the file, so the bytes are read afterwards.
    UdxDestroy(c);
    return s.Get();
}

/* Two files played as embedded items into one page: each file's fill procedure 1 is its
 * own, so the recording keeps one procedure per item (the walker checks which objects
 * refer to which and what each draws); an item played again shares its procedure, and
 * an image drawn in both items is stored for each. */
TEST(NmxDriver, EachEmbeddedItemsObjectsKeepTheirOwnProcedures) {
    std::ofstream list("embedded.txt");
    for (int wide : {1, 0}) {
        SCOPED_TRACE(wide);
        const Bytes rectangles = RecordTiledSquares(wide, DrawRectangleTile, 2);
        const Bytes ellipses = RecordTiledSquares(wide, DrawEllipseTile, 1);
        Sink s;
        UdxBinaryMetafileDeviceData d = Data(&s.m, wide, 2);
        UdxFront *c = UdxCreate(UDX_DEV_BINARY_META, &d);
        ASSERT_NE(nullptr, c);
        ASSERT_EQ(0, c->BeginPage());
        const struct {
            const Bytes *file;
            int32_t key;
        } plays[] = {{&rectangles, 5}, {&ellipses, 6}, {&rectangles, 5}};
        for (const auto &play : plays) {
            // A fresh stream for every play starts at the beginning, also when the rectangle file
            // is played the second time.
            Source in(*play.file);
            NmxPlayerOptions options = {};
            options.embedId = play.key;
            NmxPlayer *player = NmxPlayerCreateEx(&in.m, &options);
            ASSERT_NE(nullptr, player);
            EXPECT_EQ(0, NmxPlayerPlayAll(player, c));
            NmxPlayerFree(player);
        }
        // One image drawn in both items: stored once for each.
        UdxImage *image = UdxCreateImage(BMP_GREY, nullptr, 2, 2, 0, 0);
        ASSERT_NE(nullptr, image);
        const WorldRect imageRect = {0, 2, 2, 0};
        // Item 6 is entered twice, so its second drawing must find the copy already stored for
        // that item, while item 5 has its own.
        for (int32_t key : {5, 6, 6}) {
            int32_t index = 0;
            ASSERT_EQ(0, c->BeginEmbedded(key, &index));
            EXPECT_EQ(0, c->DrawImage(nullptr, image, 0, &imageRect, nullptr, &kSquareBox, 0, 0));
            // The index returned by BeginEmbedded closes the item; the key does not.
            ASSERT_EQ(0, c->EndEmbedded(index));
        }
        EXPECT_EQ(0, c->EndPage());
        UdxDestroy(c);
        UdxReleaseImage(image);
        const char *name = wide ? "embedded32.nmx" : "embedded16.nmx";
        s.Save(name);
        list << name << ' ' << wide << '\n';
    }
}

/* ---- Played back --------------------------------------------------------------------- */

void DrawScene(UdxFront *c) {
    const FillRecord red = Uniform(Rgb(220, 30, 40)), blue = Uniform(Rgb(20, 60, 200));
    const OutlineRecord outline = Pen(30 * 254, Rgb(0, 120, 40));
    // Coordinates are pairs of x and y in steps of 254 units, so the first point, 100 and 100,
    // becomes 25400 and 25400.
    const int32_t pts[10] = {100, 100, 900, 200, 800, 800, 400, 1000, 200, 500};
    POINT p[6];
    for (int i = 0; i < 5; ++i) p[i] = {pts[2 * i] * 254, pts[2 * i + 1] * 254};
    p[5] = p[0];
    const uint8_t nodes[6] = {0x08, 0x44, 0x44, 0x44, 0x44, 0x4C};
    const WorldRect pb = {100 * 254, 1000 * 254, 900 * 254, 100 * 254};
    const UdxStyle s = {&red, &outline, nullptr, nullptr, nullptr};
    EXPECT_EQ(0, UdxPolyCurve(c, &s, 6, p, nodes, &pb, nullptr));
    const UdxStyle f = {&blue, nullptr, nullptr, nullptr, nullptr};
    const WorldRect rb = {228600, 177800, 431800, 76200};
    EXPECT_EQ(0, UdxRectangle(c, &f, 330200, 127000, 101600, 50800, 0, 0, &rb, nullptr));
    // A group under a clip rectangle and a transform.
    EXPECT_EQ(0, c->BeginGroup());
    // The clip is added before the shift, so its numbers are unshifted. The ellipse's box moves
    // from 254000..457200 to 279400..482600 in x, and the clip cuts it at 280000 and 470000, and
    // at 300000 from below.
    GduShape clip = {};
    clip.kind = 3;
    clip.a = 460000;  // top
    clip.b = 280000;  // left
    clip.c = 300000;  // bottom
    clip.d = 470000;  // right
    EXPECT_EQ(0, c->AddClippingRegion(&clip, 0, 0));
    AffineMatrix shift;
    MtxIdentity(&shift);
    shift.tx = 25400;
    EXPECT_EQ(0, c->AddGlobalTransfo(&shift));
    const WorldRect eb = {254000, 419100, 457200, 292100};
    EXPECT_EQ(0, UdxEllipse(c, &s, 355600, 355600, 101600, 63500, 0, 0, 0, 0, &eb, nullptr));
    // Transform, clip region and group are undone in the reverse of the order in which they were
    // opened.
    EXPECT_EQ(0, c->RestoreLastGlobalTransfo());
    EXPECT_EQ(0, c->RemoveLastClippingRegion());
    EXPECT_EQ(0, c->EndGroup());
}

/* Differing pixels are allowed only where the direct drawing has an edge. */
void ExpectSamePicture(const std::vector<uint32_t> &want, const std::vector<uint32_t> &got, int size) {
    ASSERT_EQ(want.size(), got.size());
    int inner = 0, edge = 0, coloured = 0;
    // The outermost rows and columns are skipped so that the 3 by 3 neighbourhood below stays
    // inside the picture. A side of 200 leaves 198 * 198 = 39204 pixels to compare.
    for (int y = 1; y < size - 1; ++y)
        for (int x = 1; x < size - 1; ++x) {
            const uint32_t p = want[y * size + x];
            coloured += (p & 0xFFFFFF) != 0xFFFFFF;
            if (p == got[y * size + x]) continue;
            // A differing pixel counts as inner if its nine direct pixels, itself included, have
            // one colour. Otherwise it lies on an edge, where rounding may move it.
            bool uniform = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) uniform = uniform && want[(y + dy) * size + x + dx] == p;
            ++(uniform ? inner : edge);
        }
    // Two blank pictures would also be equal, so enough pixels must differ from white before the
    // comparison means anything.
    EXPECT_GT(coloured, 2000) << "the direct drawing shows the shapes";
    EXPECT_EQ(0, inner);
    EXPECT_LT(edge, 300);
}

// This has to be the side length of the pictures RasterPixels returns. The size check in
// ExpectSamePicture compares the two pictures with each other and not with this value.
constexpr int kSize = 200;


TEST(NmxDriver, PlayedBackDrawingEqualsTheDirectOne) {
    const std::vector<uint32_t> want = displaytest::RasterPixels(DrawScene);
    for (int wide : {1, 0}) {
        SCOPED_TRACE(wide);
        Sink s;
        UdxBinaryMetafileDeviceData d = Data(&s.m, wide, 2);
        UdxFront *c = UdxCreate(UDX_DEV_BINARY_META, &d);
        ASSERT_NE(nullptr, c);
        DrawScene(c);
        UdxDestroy(c);
        const Bytes bytes = s.Get();
        s.Save(wide ? "scene32.nmx" : "scene16.nmx");
        const std::vector<uint32_t> got = displaytest::RasterPixels([&](UdxFront *dc) {
            Source in(bytes);
            NmxPlayer *player = NmxPlayerCreate(&in.m);
            // ASSERT leaves just the lambda, so after a failure the outer test still goes on to
            // compare the pictures.
            ASSERT_NE(nullptr, player);
            EXPECT_EQ(0, NmxPlayerPlayAll(player, dc));
            NmxPlayerFree(player);
        });
        ExpectSamePicture(want, got, kSize);
    }
}

}  // namespace
