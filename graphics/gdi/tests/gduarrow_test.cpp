// Arrowheads read from a library file written by fixtures/gduarrow_lib.py: drawn at
// both ends of a stroke (the start one mirrored, so an asymmetric head keeps its side),
// the stroke pulled back under them, the width clamped; and mutated records, which
// must be refused or read only inside their blocks.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/records/records.h"
#include "graphics/gdi/gduarrow.h"
#include "testsupport/gdudraw.h"
#include "graphics/gdi/gduinit.h"
#include "graphics/gdi/gduoutline.h"
#include "testsupport/gdutest.h"
#include "testsupport/heapcheck.h"
#include "base/base.h"

namespace {

// The records of the library file, each in a block of exactly its size.
std::vector<MemHandle> LoadLibrary() {
    std::vector<MemHandle> handles;
    FILE *f = std::fopen("arrows.lib", "rb");
    if (!f) return handles;
    std::vector<uint8_t> data;
    int c;
    while ((c = std::fgetc(f)) != EOF) data.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    int16_t count;
    std::memcpy(&count, data.data(), 2);
    for (int i = 0; i < count; ++i) {
        uint32_t offset;
        std::memcpy(&offset, data.data() + 2 + 4 * i, 4);
        uint16_t n;
        std::memcpy(&n, data.data() + offset + 4, 2);
        const uint32_t size = 9u * n + 11;
        MemHandle h = 0;
        void *p = nullptr;
        if (!MemAllocLock(&h, &p, size)) break;
        std::memcpy(p, data.data() + offset, size);
        MemUnlock(h);
        handles.push_back(h);
    }
    return handles;
}

OutlineRecord Pen(int32_t width, MemHandle start, MemHandle end) {
    OutlineRecord o = gdudraw::Pen(width);
    o.startArrow = start;
    o.endArrow = end;
    return o;
}

// The library started and the records loaded for one test.
struct Arrows {
    gdutest::Started library;
    std::vector<MemHandle> records = LoadLibrary();
    ~Arrows() {
        for (MemHandle h : records) MemFree(h);
    }
    bool ok() const { return library.ok && records.size() == 2; }
};

}  // namespace

TEST(GduArrow, BothEndsOfAStroke) {
    Arrows loaded;
    ASSERT_TRUE(loaded.ok());
    const std::vector<MemHandle> &arrows = loaded.records;
    // 1000 page units to the pixel: an 8-pixel stroke is 8000 units, its head 16 pixels
    // long and 12 high on the left of the line.
    constexpr int k = 1000;
    gdudraw::Target t(400, 200, RGB(255, 255, 255), k);
    gdutest::Path line;
    line.Add(50 * k, 100 * k, 0x00);
    line.Add(350 * k, 100 * k, 0x40);
    const OutlineRecord pen = Pen(8 * k, arrows[0], arrows[0]);
    ASSERT_EQ(GduDrawOutline(t.ctx, line.nodes.data(), line.points.data(), line.Count(), &pen, 1, 45000000, nullptr,
                             &t.gc),
              1);
    GdiFlush();
    t.WritePpm("arrows.ppm");
    // The end: the head above the line, nothing below where the stroke was pulled back.
    EXPECT_EQ(t.Page(338, 106), 0u);
    EXPECT_EQ(t.Page(338, 97), 0xFFFFFFu);
    EXPECT_EQ(t.Page(351, 100), 0xFFFFFFu);
    // The start: mirrored across its axis, so the head is above the line too.
    EXPECT_EQ(t.Page(62, 106), 0u);
    EXPECT_EQ(t.Page(62, 97), 0xFFFFFFu);
    // The stroke in between.
    EXPECT_EQ(t.Page(200, 97), 0u);
    EXPECT_EQ(t.Page(200, 103), 0u);

    // The open V and the closed blob of the second record, drawn at a display width.
    t.Fill(RGB(255, 255, 255));
    const OutlineRecord vee = Pen(6 * k, 0, arrows[1]);
    ASSERT_EQ(GduDrawOutline(t.ctx, line.nodes.data(), line.points.data(), line.Count(), &vee, 1, 45000000, nullptr,
                             &t.gc),
              1);
    GdiFlush();
    // The V's arms end 9.4 pixels back and 4.7 up and down from the tip.
    EXPECT_EQ(t.Page(341, 104), 0u);
    EXPECT_EQ(t.Page(341, 96), 0u);
    EXPECT_EQ(t.Page(341, 110), 0xFFFFFFu);
}

namespace {
int CALLBACK CountShapes(HDC, HANDLETABLE *, METARECORD *r, int, LPARAM data) {
    int *counts = reinterpret_cast<int *>(data);
    if (r->rdFunction == META_POLYGON || r->rdFunction == META_POLYPOLYGON) ++counts[0];
    if (r->rdFunction == META_POLYLINE) ++counts[1];
    return 1;
}
}  // namespace

TEST(GduArrow, HairlinesAndMetafiles) {
    Arrows loaded;
    ASSERT_TRUE(loaded.ok());
    constexpr int k = 1000;
    gdutest::Path line;
    line.Add(50 * k, 100 * k, 0x00);
    line.Add(350 * k, 100 * k, 0x40);
    // A stroke under 2 pixels: the V's arms are hairlines, the blob is still filled.
    gdudraw::Target t(400, 200, RGB(255, 255, 255), k);
    const OutlineRecord thin = Pen(k, 0, loaded.records[1]);
    ASSERT_EQ(GduDrawOutline(t.ctx, line.nodes.data(), line.points.data(), line.Count(), &thin, 1, 45000000, nullptr,
                             &t.gc),
              1);
    GdiFlush();
    // At 1000 units the head is drawn for a 3556-unit stroke: arms 5.6 pixels back and
    // 2.8 up, the blob's hump 8.4 to 11.2 pixels back.
    int column = 0;
    for (int y = 90; y <= 110; ++y) column += t.Page(346, y) == 0;
    EXPECT_GE(column, 2);
    EXPECT_LE(column, 4);  // the line and the two one-pixel arms
    EXPECT_EQ(t.Page(340, 101), 0u);

    // On a metafile every closed figure is a polygon drawn at the end, the arms polylines.
    HDC meta = CreateMetaFileA(nullptr);
    CGIContext *ctx = CGIAttachDC(meta);
    UdxDeviceOptions gc;
    UdxInitDeviceOptions(&gc, ctx, nullptr);
    const OutlineRecord pen = Pen(6 * k, loaded.records[0], loaded.records[1]);
    ASSERT_EQ(GduDrawOutline(ctx, line.nodes.data(), line.points.data(), line.Count(), &pen, 1, 45000000, nullptr, &gc),
              1);
    CGIDetachDC(ctx);
    HMETAFILE mf = CloseMetaFile(meta);
    int counts[2] = {0, 0};
    HDC screen = GetDC(nullptr);
    EnumMetaFile(screen, mf, CountShapes, reinterpret_cast<LPARAM>(counts));
    ReleaseDC(nullptr, screen);
    DeleteMetaFile(mf);
    EXPECT_GE(counts[0], 3);  // the stroke, the triangle, the blob (and the V's bands)
}

TEST(GduArrow, ShorteningAndTheWidthClamp) {
    Arrows loaded;
    ASSERT_TRUE(loaded.ok());
    const std::vector<MemHandle> &arrows = loaded.records;
    AffineMatrix a, b;
    struct Case {
        int32_t width;
        int32_t expectBack;  // 254000 x clamp(width) / 127000
    };
    for (const Case &c : {Case{1000, 7112}, Case{8000, 16000}, Case{500000, 254000}}) {
        const OutlineRecord pen = Pen(c.width, 0, arrows[0]);
        GduNibMatrices(&a, &b, &pen, 1);
        const POINT previous = {0, 0};
        POINT end = {1000000, 0};
        GduShortenForArrowhead(arrows[0], &previous, &end, 1000, 0, &a, &b);
        EXPECT_EQ(end.x, 1000000 - c.expectBack) << c.width;
        EXPECT_EQ(end.y, 0);
        // A segment shorter than the head keeps its end.
        POINT shortEnd = {c.expectBack - 1, 0};
        GduShortenForArrowhead(arrows[0], &previous, &shortEnd, 1000, 0, &a, &b);
        EXPECT_EQ(shortEnd.x, c.expectBack - 1);
    }
    // A zero direction counts as +x.
    const OutlineRecord pen = Pen(8000, 0, arrows[0]);
    GduNibMatrices(&a, &b, &pen, 1);
    const POINT previous = {-1000000, 0};
    POINT end = {0, 0};
    GduShortenForArrowhead(arrows[0], &previous, &end, 0, 0, &a, &b);
    EXPECT_EQ(end.x, -16000);
}

TEST(GduArrow, MutatedRecordsStayInside) {
    Arrows loaded;
    ASSERT_TRUE(loaded.ok());
    const std::vector<MemHandle> &arrows = loaded.records;
    std::vector<uint8_t> good(MemGetSize(arrows[1]));
    std::memcpy(good.data(), MemLock(arrows[1], 0), good.size());
    MemUnlock(arrows[1]);
    gdudraw::Target t(100, 100);
    AffineMatrix a, b;
    const OutlineRecord pen = Pen(4000, 0, 0);
    GduNibMatrices(&a, &b, &pen, 1);
    std::mt19937 random(12345);
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = good;
        // Header words most of the time, anywhere otherwise; sometimes a shorter block.
        const int edits = 1 + int(random() % 4);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % 3 ? 4 + random() % 6 : random() % bytes.size();
            bytes[at] = static_cast<uint8_t>(random());
        }
        if (random() % 4 == 0) bytes.resize(random() % bytes.size() + 1);
        const int n = GduArrowheadCheck(bytes.data(), static_cast<uint32_t>(bytes.size()));
        uint16_t count = 0, offset = 0;
        std::memcpy(&count, bytes.data() + 4, bytes.size() >= 6 ? 2 : 0);
        if (bytes.size() < 8) {
            EXPECT_EQ(n, 0);
            EXPECT_HEAPS_SOUND("round " << round);
            continue;
        }
        std::memcpy(&offset, bytes.data() + 6, 2);
        const bool inside = count >= 1 && 9ull * count + 11 <= bytes.size() && 10ull + count <= 4ull + offset &&
                            4ull + offset + 8ull * count <= 9ull * count + 11;
        EXPECT_EQ(n != 0, inside) << round;
        EXPECT_HEAPS_SOUND("round " << round);
        if (!n) continue;
        ++accepted;
        // Accepted records are drawn and shorten: whatever their node bytes say.
        MemHandle h = 0;
        void *p = nullptr;
        ASSERT_TRUE(MemAllocLock(&h, &p, static_cast<uint32_t>(bytes.size())));
        std::memcpy(p, bytes.data(), bytes.size());
        MemUnlock(h);
        POINT scratch[4100], vectors[GDU_ARROW_VECTORS];
        const POINT neighbour = {0, 0}, direction = {1000, 300};
        POINT end = {50000, 50000};
        GduDrawArrowhead(&t.gc, h, &neighbour, &end, &direction, 0, &a, &b, scratch, vectors, 0, GDU_ARROW_END);
        MemFree(h);
        EXPECT_HEAPS_SOUND("round " << round << " drawn");
    }
    EXPECT_GT(accepted, 100);
}
