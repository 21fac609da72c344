// A drawing recorded by the binary metafile writer and played back through the display
// driver into a DIB section gives the pixels of the same drawing drawn directly (apart
// from edge pixels), in both coordinate sizes.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "drawing/drivers/display/display.h"
#include "graphics/records/records.h"
#include "testsupport/gdudraw.h"
#include "testsupport/gdutest.h"
#include "base/base.h"
#include "metafile/stream/mfstream.h"
#include "graphics/geometry/geometry.h"
#include "metafile/players/nmxplayer.h"
#include "metafile/writers/nmxreftables.h"
#include "metafile/writers/nmxwriter.h"
#include "testsupport/surface.h"
#include "drawing/drawing.h"
#include "testsupport/displaypage.h"
#include "metafile/players/metastart.h"
#include "fills/fills.h"
#include "metafile/writers/mfwriters.h"
#include "testsupport/patternblock.h"
#include "drawing/helpers/drawhelpers.h"
#include "graphics/bitmap/bitmap.h"
#include "testsupport/heapcheck.h"

namespace {

using displaytest::kSize;
using displaytest::Page;

using gdudraw::Rgb;

/* What a memory stream holds; the stream is closed and its memory freed. */
std::vector<uint8_t> ClosedStreamBytes(MetaStream *m) {
    HMMIO h = static_cast<HMMIO>(m->file);
    const LONG size = mmioSeek(h, 0, SEEK_END);
    std::vector<uint8_t> bytes(size > 0 ? size : 0);
    mmioSeek(h, 0, SEEK_SET);
    mmioRead(h, reinterpret_cast<HPSTR>(bytes.data()), size);
    CloseMetaStream(m);
    if (m->memory) GlobalFree(m->memory);
    return bytes;
}

/* The drawing: every length a multiple of 254, so 16-bit files hold it exactly. */
struct Drawing {
    FillRecord red = {}, blue = {};
    OutlineRecord outline = {};
    int32_t pts[10] = {25400, 25400, 228600, 50800, 203200, 203200, 101600, 254000, 50800, 127000};
    uint8_t nodes[5] = {0x00, 0x40, 0x40, 0x40, 0x48};  // move, lines, the last closing
    int32_t box[4] = {25400, 254000, 228600, 25400};
    int32_t corners[4] = {330200, 127000, 101600, 50800};
    int32_t rectBox[4] = {228600, 177800, 431800, 76200};
    int32_t centre[2] = {355600, 355600}, radii[2] = {101600, 63500}, angles[3] = {0, 0, 0};
    int32_t ellipseBox[4] = {254000, 457200, 457200, 254000};
    Drawing() {
        red.type = FILL_UNIFORM;
        red.uniform.color = Rgb(220, 30, 30);
        blue.type = FILL_UNIFORM;
        blue.uniform.color = Rgb(20, 40, 200);
        outline.flags = 2;
        outline.width = 7620;
        outline.stretch = 100;
        MtxIdentity(&outline.transform);
        outline.color = Rgb(0, 120, 0);
    }
    void Direct(UdxFront *c) const {
        UdxStyle s = {&red, &outline, nullptr, nullptr, nullptr};
        POINT p[5];
        for (int i = 0; i < 5; ++i) p[i] = {pts[2 * i], pts[2 * i + 1]};
        const WorldRect b = {box[0], box[1], box[2], box[3]};
        c->PolyCurve(&s, 5, p, nodes, &b, nullptr);
        UdxStyle f = {&blue, nullptr, nullptr, nullptr, nullptr};
        const WorldRect rb = {rectBox[0], rectBox[1], rectBox[2], rectBox[3]};
        c->DrawRectangle(&f, corners[0], corners[1], corners[2], corners[3], 0, 0, &rb, nullptr);
        const WorldRect eb = {ellipseBox[0], ellipseBox[1], ellipseBox[2], ellipseBox[3]};
        c->Ellipse(&s, centre[0], centre[1], radii[0], radii[1], angles[0], angles[1], 0, angles[2], &eb,
                   nullptr);
    }
    std::vector<uint8_t> Recorded(int wide) const {
        MetaStream m;
        EXPECT_TRUE(OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &m));
        NmxRefTables tables;
        NmxWriterOptions options = {};
        options.platform = 2;
        NmxWriter *w = wide ? static_cast<NmxWriter *>(new NmxWriter32(m, &tables, nullptr, &options))
                            : new NmxWriter16(m, &tables, nullptr, &options);
        int bad = 0;
        auto ok = [&](int r) { bad += r != NMX_OK; };
        int32_t field = -1;
        ok(w->OpenFile());
        ok(w->WriteHeader(0, &field));
        ok(w->WriteColourManagement());
        int page = 0;
        ok(w->BeginPage(nullptr, nullptr, &page));
        NmxStyle s;
        s.fill = &red;
        s.outline = &outline;
        ok(w->PolyCurve(s, pts, nodes, 5, box, 0));
        NmxStyle f;
        f.fill = &blue;
        ok(w->Rectangle(f, corners, 0, 0, rectBox, 0));
        ok(w->Ellipse(s, centre, radii, angles, 0, ellipseBox, 0));
        ok(w->EndPage(0, nullptr, 0, 3));
        ok(w->WriteResourceTables());
        const int32_t ixmr = w->WriteIndexes();
        bad += ixmr < 0;
        ok(w->PatchHeader(field, ixmr, box, -1, -1, 3));
        ok(w->CloseFile());
        delete w;
        EXPECT_EQ(0, bad);
        return ClosedStreamBytes(&m);
    }
};

struct DisplayPlay : ::testing::Test {
    gdutest::Started started;
    void SetUp() override {
        ASSERT_TRUE(started.ok);
        MemInit();
        UdxStartMetafiles();
        UdxRegisterDisplayDrivers();
    }
    void TearDown() override { UdxStopMetafiles(); }
};

/* The bytes played into a fresh page: the player's answer and the page's pixels. */
int PlayBytes(const std::vector<uint8_t> &bytes, std::vector<uint32_t> *pixels) {
    MetaStream m;
    if (!OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &m)) return -1;
    HMMIO h = static_cast<HMMIO>(m.file);
    mmioWrite(h, reinterpret_cast<const char *>(bytes.data()), static_cast<LONG>(bytes.size()));
    mmioSeek(h, 0, SEEK_SET);
    int r = -1;
    Page played;
    if (NmxPlayer *player = NmxPlayerCreate(&m)) {
        r = NmxPlayerPlayAll(player, played.ctx);
        NmxPlayerFree(player);
    }
    CloseMetaStream(&m);
    if (m.memory) GlobalFree(m.memory);
    *pixels = played.Pixels();
    return r;
}

/* Pixels that differ where `want` is uniform around them, and those at its edges. */
void CountDifferences(const std::vector<uint32_t> &want, const std::vector<uint32_t> &got, int *inner, int *edge) {
    *inner = *edge = 0;
    for (int y = 1; y < kSize - 1; ++y)
        for (int x = 1; x < kSize - 1; ++x) {
            const uint32_t p = want[y * kSize + x];
            if (p == got[y * kSize + x]) continue;
            bool uniform = true;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    uniform = uniform && want[(y + dy) * kSize + x + dx] == p;
            ++(uniform ? *inner : *edge);
        }
}

/* A two-colour pattern fill recorded through the binary metafile driver, which stores
   the pattern as an engine image, plays back as the direct drawing shows it. */
TEST_F(DisplayPlay, PatternFillPlaysAsDrawn) {
    // Diagonal stripes in an 8 x 9 pattern: rows and columns that trade places or run
    // the wrong way show.
    const MemHandle pattern = testsupport::PatternBlock(8, 9, [](int x, int y) { return (x + 2 * y) % 6 < 2; });
    ASSERT_NE(0u, pattern);
    FillRecord fill = {};
    fill.type = FILL_MONOBITMAP1;
    fill.twoColor.pattern = pattern;
    fill.twoColor.tileWidth = 16 * 2540;  // the pattern at two pixels per bit
    fill.twoColor.tileHeight = 18 * 2540;
    fill.twoColor.foreground = Rgb(200, 20, 20);
    fill.twoColor.background = Rgb(20, 20, 200);
    const POINT square[5] = {{25400, 25400}, {431800, 25400}, {431800, 431800}, {25400, 431800}, {25400, 25400}};
    const uint8_t nodes[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
    const WorldRect box = {25400, 431800, 431800, 25400};
    auto draw = [&](UdxFront *c) {
        const UdxStyle s = {&fill, nullptr, nullptr, nullptr, nullptr};
        EXPECT_EQ(0, c->PolyCurve(&s, 5, square, nodes, &box, nullptr));
    };
    Page direct;
    ASSERT_NE(nullptr, direct.ctx);
    draw(direct.ctx);
    const std::vector<uint32_t> want = direct.Pixels(0xFFFFFF);
    int red = 0, blue = 0;
    for (uint32_t p : want) {
        red += p == 0xC81414;
        blue += p == 0x1414C8;
    }
    ASSERT_GT(red, 5000) << "the direct drawing shows both colours";
    ASSERT_GT(blue, 5000);
    for (int wide : {0, 1}) {
        SCOPED_TRACE(wide);
        MetaStream m;
        ASSERT_TRUE(OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &m));
        UdxBinaryMetafileDeviceData d = {};
        d.stream = &m;
        d.wide = wide;
        d.platform = 2;
        UdxFront *recorder = UdxCreate(UDX_DEV_BINARY_META, &d);
        ASSERT_NE(nullptr, recorder);
        draw(recorder);
        UdxDestroy(recorder);
        const std::vector<uint8_t> bytes = ClosedStreamBytes(&m);
        std::vector<uint32_t> got;
        EXPECT_EQ(0, PlayBytes(bytes, &got)) << "every record played";
        for (uint32_t &p : got) p &= 0xFFFFFF;
        int inner = 0, edge = 0;
        CountDifferences(want, got, &inner, &edge);
        EXPECT_EQ(0, inner);
        EXPECT_LT(edge, 200);
    }
    MemFree(pattern);
}

/* The fill procedure of a recorded tile: a green square over the tile. */
int DrawGreenTile(UdxFront *context, uint32_t, uintptr_t) {
    FillRecord green = {};
    green.type = FILL_UNIFORM;
    green.uniform.color = Rgb(0, 200, 0);
    const UdxStyle style = {&green, nullptr, nullptr, nullptr, nullptr};
    const WorldRect box = {0, 2540, 2540, 0};
    return UdxRectangle(context, &style, 1270, 1270, 2540, 2540, 0, 0, &box, nullptr) == 0;
}

/* A tiled fill lays no more than a bounded number of tiles over its shape: a pixel-sized
 * tile over a shape hundreds of metres wide is refused, drawn or not (its grid of billions
 * of cells ran without end, under the case watch's limit here), and so is one whose
 * procedure cannot be drawn (its first record's kind damaged). A grid of forty thousand
 * cells plays. */
TEST_F(DisplayPlay, TiledFillsLayABoundedGrid) {
    struct Case {
        int32_t side;  // of the square, internal units
        bool damaged;  // the procedure's first record
        bool refused;  // the fill (the play goes on past it)
    } cases[] = {
        {508000, false, false},
        {2000000000, false, true},
        {2000000000, true, true},
    };
    EXPECT_HEAPS_SOUND("the start");
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.side << (c.damaged ? " damaged" : ""));
        MetaStream m;
        ASSERT_TRUE(OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &m));
        UdxBinaryMetafileDeviceData d = {};
        d.stream = &m;
        d.wide = 1;
        d.platform = 2;
        d.hostCallbacks.draw = DrawGreenTile;
        UdxFront *recorder = UdxCreate(UDX_DEV_BINARY_META, &d);
        ASSERT_NE(nullptr, recorder);
        FillRecord tiles = {};
        tiles.type = FILL_VECTOR;
        tiles.tiled.tileData = 7;
        tiles.tiled.tileWidth = tiles.tiled.tileHeight = 2540;  // a pixel of the page
        const int32_t window[4] = {0, 0, 2540, 2540};
        std::memcpy(tiles.tiled.pictureRect, window, sizeof window);
        const UdxStyle style = {&tiles, nullptr, nullptr, nullptr, nullptr};
        const POINT square[5] = {{0, 0}, {c.side, 0}, {c.side, c.side}, {0, c.side}, {0, 0}};
        const uint8_t nodes[5] = {0x08, 0x40, 0x40, 0x40, 0x48};
        const WorldRect box = {0, c.side, c.side, 0};
        EXPECT_EQ(0, recorder->PolyCurve(&style, 5, square, nodes, &box, nullptr));
        EXPECT_EQ(0, UdxFinishBinaryMetafile(recorder));
        UdxDestroy(recorder);
        std::vector<uint8_t> bytes = ClosedStreamBytes(&m);
        if (c.damaged) {
            const char kProc[4] = {'p', 'r', 'o', 'c'};
            auto at = std::search(bytes.begin(), bytes.end(), kProc, kProc + 4);
            ASSERT_TRUE(at != bytes.end() && bytes.end() - at > 12);
            at[10] = 0x77;  // the kind of the record after the chunk's header and the record's size
        }
        std::vector<uint32_t> got;
        const int played = PlayBytes(bytes, &got);
        if (!c.refused) {
            EXPECT_EQ(0, played);
        }
        EXPECT_HEAPS_SOUND(c.side << (c.damaged ? " damaged" : ""));
    }
}

TEST_F(DisplayPlay, PlayedDrawingEqualsTheDirectOne) {
    const Drawing d;
    Page direct;
    ASSERT_NE(nullptr, direct.ctx);
    d.Direct(direct.ctx);
    const std::vector<uint32_t> want = direct.Pixels();
    int coloured = 0;
    for (uint32_t p : want) coloured += (p & 0xFFFFFF) != 0xFFFFFF;
    ASSERT_GT(coloured, 2000) << "the direct drawing shows the shapes";
    for (int wide : {0, 1}) {
        SCOPED_TRACE(wide);
        const std::vector<uint8_t> bytes = d.Recorded(wide);
        std::vector<uint32_t> got;
        EXPECT_EQ(0, PlayBytes(bytes, &got));
        // A differing pixel is allowed only where the direct drawing has an edge.
        int inner = 0, edge = 0;
        CountDifferences(want, got, &inner, &edge);
        EXPECT_EQ(0, inner);
        EXPECT_LT(edge, 200);
    }
}

/* Turned and sheared images recorded through the binary metafile driver play back where
   the direct drawing puts them: the record moves its rectangles to the origin, and the
   placement acts about the moved bounds' corner. Far from the origin a wrong order of
   the two moves the image by tens of pixels. */
TEST_F(DisplayPlay, TurnedAndShearedImagesPlayAsDrawn) {
    // Four quarters of different colours, 12 x 8 pixels.
    BmpImage *bits = BmpCreate(BMP_RGB, 12, 8, 0, 0);
    ASSERT_NE(nullptr, bits);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 12; ++x) {
            uint8_t *p = BmpPixelAddress(bits, x, y);
            p[0] = x < 6 ? 200 : 20, p[1] = y < 4 ? 180 : 40, p[2] = (x < 6) == (y < 4) ? 220 : 30;
        }
    UdxImage *image = UdxCreateImageFromBitmap(bits);
    ASSERT_NE(nullptr, image);
    // 90 by 60 pixels with its lower-left corner at (70, 40).
    const WorldRect rect = {70 * 2540, 100 * 2540, 160 * 2540, 40 * 2540};
    const double cx = 45 * 2540.0, cy = 30 * 2540.0;  // the centre, from the corner
    struct Case {
        double degrees, shear;
    } cases[] = {{30, 0}, {0, 0.5}, {-70, 0.3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.degrees);
        const double a = c.degrees * 3.14159265358979 / 180, ca = std::cos(a), sa = std::sin(a);
        const double m00 = ca + c.shear * sa, m01 = -sa + c.shear * ca, m10 = sa, m11 = ca;
        const AffineMatrix m = {m00, m01, cx - m00 * cx - m01 * cy, m10, m11, cy - m10 * cx - m11 * cy};
        auto draw = [&](UdxFront *ctx) {
            const UdxStyle s = {};
            EXPECT_EQ(0, UdxDrawImage(ctx, &s, image, 5, &rect, &m, &rect, 0, 0));
        };
        Page direct;
        ASSERT_NE(nullptr, direct.ctx);
        draw(direct.ctx);
        const std::vector<uint32_t> want = direct.Pixels(0xFFFFFF);
        int coloured = 0;
        for (uint32_t p : want) coloured += p != 0xFFFFFF;
        ASSERT_GT(coloured, 4000) << "the direct drawing shows the image";
        for (int wide : {0, 1}) {
            SCOPED_TRACE(wide);
            MetaStream stream;
            ASSERT_TRUE(OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &stream));
            UdxBinaryMetafileDeviceData d = {};
            d.stream = &stream;
            d.wide = wide;
            d.platform = 2;
            UdxFront *recorder = UdxCreate(UDX_DEV_BINARY_META, &d);
            ASSERT_NE(nullptr, recorder);
            draw(recorder);
            UdxDestroy(recorder);
            std::vector<uint32_t> got;
            EXPECT_EQ(0, PlayBytes(ClosedStreamBytes(&stream), &got));
            for (uint32_t &p : got) p &= 0xFFFFFF;
            int inner = 0, edge = 0;
            CountDifferences(want, got, &inner, &edge);
            EXPECT_EQ(0, inner);
            EXPECT_LT(edge, 300);
        }
    }
    UdxReleaseImage(image);
    BmpDestroy(bits);
}

}  // namespace
