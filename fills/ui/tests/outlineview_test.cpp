// Outline previews drawn into memory bitmaps and read back: dash runs, the bare stem of
// an empty arrowhead item, start arrowheads as the mirror of end arrowheads, open figures
// stroked, and the path buffer's limit.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "fills/fills.h"
#include "graphics/cgi/cgi.h"
#include "base/base.h"
#include "fills/ui/outlineview.h"
#include "fills/ui/outlinepen.h"
#include "graphics/records/records.h"

namespace {

constexpr uint8_t kClosedStart = 0x08;  // start of a closed figure

struct Canvas {
    HDC dc;
    HBITMAP bitmap;
    HGDIOBJ old;
    uint8_t *bits = nullptr;
    int w, h, stride;
    Canvas(int width, int height) : w(width), h(height), stride((3 * width + 3) / 4 * 4) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = width;
        info.bmiHeader.biHeight = -height;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        dc = CreateCompatibleDC(nullptr);
        void *p = nullptr;
        bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<uint8_t *>(p);
        old = SelectObject(dc, bitmap);
        std::memset(bits, 0x80, static_cast<size_t>(stride) * height);
    }
    ~Canvas() {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
    bool Black(int x, int y) const {
        GdiFlush();
        const uint8_t *p = bits + y * stride + 3 * x;
        return p[0] == 0 && p[1] == 0 && p[2] == 0;
    }
};

/* An arrowhead record of the given nodes and points. */
MemHandle Arrow(int32_t inset, const std::vector<uint8_t> &nodes, const std::vector<POINT> &points) {
    const int n = static_cast<int>(nodes.size());
    MemHandle h = MemAlloc(1, 0, ArrowheadRecordBytes(n));
    auto *r = static_cast<uint8_t *>(MemLock(h, 0));
    ArrowheadHeader head{inset, static_cast<uint16_t>(n), static_cast<uint16_t>(n + 6), 0};
    std::memcpy(r, &head, sizeof head);
    std::memcpy(r + 10, nodes.data(), n);
    std::memcpy(r + 10 + n, points.data(), 8 * n);
    MemUnlock(h);
    return h;
}

void Preview(Canvas &c, MemHandle arrow, int orientation) {
    CGIContext *ctx = CGIAttachDC(c.dc);
    ASSERT_NE(ctx, nullptr);
    const int saved = SaveDC(c.dc);
    RECT r = {0, 0, c.w, c.h};
    DrawArrowheadPreview(ctx, &r, arrow, orientation);
    RestoreDC(c.dc, saved);
    CGIDetachDC(ctx);
}

TEST(OutlinePreviews, DashRunsAreTheElementTimesTheThickness) {
    struct Case {
        DashStyle style;
        bool solid;
    } cases[] = {
        {{1, {3}}, false},
        {{2, {5, 2}}, false},
        {{3, {4, 1, 2}}, false},
        {{3, {0, 0, 0}}, true},
    };
    for (const Case &k : cases) {
        Canvas c(100, 10);
        RECT r = {0, 0, 100, 10};
        DrawDashLine(c.dc, &r, 2, &k.style, 0);
        // The band of 2 rows in the middle: rows 4 and 5.
        EXPECT_FALSE(c.Black(10, 3));
        EXPECT_FALSE(c.Black(10, 6));
        for (int x = 0; x < 100; ++x) {
            bool expect;
            if (k.solid) {
                expect = x < 99;
            } else {
                // Walk the runs: dashes and gaps alternate, the elements cycle, the line
                // ends 2 pixels before the edge.
                int at = x, e = 0, run = 0;
                while (at >= 2 * k.style.elements[e]) at -= 2 * k.style.elements[e], e = (e + 1) % k.style.count, ++run;
                expect = x < 98 && run % 2 == 0;
            }
            ASSERT_EQ(c.Black(x, 4), expect) << "x " << x;
            ASSERT_EQ(c.Black(x, 5), expect) << "x " << x;
        }
    }
    // Item 0 of a dash list is solid.
    Canvas c(100, 10);
    RECT r = {0, 0, 100, 10};
    DrawDashItem(c.dc, &r, 0, 0);
    EXPECT_TRUE(c.Black(98, 4));
    EXPECT_FALSE(c.Black(99, 4));
}

TEST(OutlinePreviews, PenDialogDashPreview) {
    // One element of 3: runs of 6 pixels, black and white in turn, one pixel kept clear
    // at each side; a solid pen (or all elements 0) is one band.
    struct Case {
        uint16_t flags, count, first;
        bool solid;
    } cases[] = {{OUTLINE_DASHED, 1, 3, false}, {2, 1, 3, true}, {OUTLINE_DASHED, 1, 0, true}};
    for (const Case &k : cases) {
        OutlineRecord record{};
        record.flags = k.flags;
        record.dashCount = k.count;
        record.dashes[0] = k.first;
        Canvas c(40, 10);
        RECT r = {0, 0, 40, 10};
        DashPreviewPaint(c.dc, &r, &record);
        for (int x = 0; x < 40; ++x) {
            const bool expect = x >= 1 && x < 39 && (k.solid || (x / 6) % 2 == 0);
            ASSERT_EQ(c.Black(x, 4), expect) << k.flags << " x " << x;
            ASSERT_EQ(c.Black(x, 5), expect) << k.flags << " x " << x;
            ASSERT_FALSE(c.Black(x, 3)) << x;
            ASSERT_FALSE(c.Black(x, 6)) << x;
        }
    }
}

TEST(OutlinePreviews, EmptyItemShowsTheStemToTheCentre) {
    Canvas c(61, 41);
    RECT r = {0, 0, 61, 41};
    DrawEndArrowheadItem(c.dc, &r, 0, 0);
    // Centre (30, 20); the stem is 2032000 / 2286000 x 41 = 36 pixels long.
    for (int x = 0; x < 61; ++x) EXPECT_EQ(c.Black(x, 20), x < 30) << x;
    EXPECT_FALSE(c.Black(10, 15));
    EXPECT_FALSE(c.Black(10, 25));
}

TEST(OutlinePreviews, StartIsTheMirrorOfTheEnd) {
    MemInit();
    // A closed triangle pointing right and an open stroke above it.
    MemHandle arrow = Arrow(200000,
                            {kClosedStart, 0x40, 0x40, 0x40, 0x00, 0x40, 0x40},
                            {{-500000, 400000},
                             {700000, 0},
                             {-500000, -400000},
                             {-500000, 400000},
                             {-800000, 800000},
                             {0, 900000},
                             {300000, 700000}});
    Canvas end(81, 61), start(81, 61);
    Preview(end, arrow, ARROW_ORIENT_END);
    Preview(start, arrow, ARROW_ORIENT_START);
    int black = 0, mismatched = 0;
    for (int y = 0; y < 61; ++y)
        for (int x = 0; x < 81; ++x) {
            black += end.Black(x, y);
            mismatched += end.Black(x, y) != start.Black(80 - x, y);
        }
    EXPECT_GT(black, 300);
    EXPECT_EQ(mismatched, 0);
    // The tip reaches right of the centre, the stroke shows above the triangle.
    EXPECT_TRUE(end.Black(45, 30));
    EXPECT_TRUE(start.Black(35, 30));
    EXPECT_TRUE(end.Black(40, 6));
    MemFree(arrow);
}

TEST(OutlinePreviews, OpenFiguresAreStrokedClosedOnesFilled) {
    MemInit();
    // An open V: two strokes, nothing between them.
    MemHandle open = Arrow(0, {0x00, 0x40, 0x40}, {{-800000, 800000}, {0, 0}, {-800000, -800000}});
    Canvas c(81, 81);
    Preview(c, open, ARROW_ORIENT_END);
    EXPECT_TRUE(c.Black(40 - 10, 40 - 10));
    EXPECT_FALSE(c.Black(22, 32));  // inside the V, off the stem's rows
    // The same figure closed (its first point repeated at its end): filled.
    MemHandle closed = Arrow(0, {kClosedStart, 0x40, 0x40, 0x40},
                             {{-800000, 800000}, {0, 0}, {-800000, -800000}, {-800000, 800000}});
    Canvas f(81, 81);
    Preview(f, closed, ARROW_ORIENT_END);
    EXPECT_TRUE(f.Black(22, 32));
    MemFree(open);
    MemFree(closed);
}

TEST(OutlinePreviews, ThePathBufferStopsAt1024Points) {
    MemInit();
    // 300 small closed triangles left of the origin, then a large square on the right:
    // the buffer fills before the square is reached.
    std::vector<uint8_t> nodes;
    std::vector<POINT> points;
    for (int k = 0; k < 300; ++k) {
        nodes.insert(nodes.end(), {kClosedStart, 0x40, 0x40, 0x40});
        points.insert(points.end(), {{-900000, 300000}, {-850000, 300000}, {-900000, 250000}, {-900000, 300000}});
    }
    nodes.insert(nodes.end(), {kClosedStart, 0x40, 0x40, 0x40, 0x40});
    points.insert(points.end(),
                  {{600000, 900000}, {1000000, 900000}, {1000000, 500000}, {600000, 500000}, {600000, 900000}});
    MemHandle many = Arrow(0, nodes, points);
    std::vector<POINT> buffer(ARROW_PATH_BUFFER + 16, POINT{0x1234, 0x5678});
    Canvas c(81, 81);
    CGIContext *ctx = CGIAttachDC(c.dc);
    RECT r = {0, 0, 81, 81};
    SetArrowheadPreviewMapping(ctx, 0, &r, ARROW_ORIENT_END);
    SelectObject(c.dc, GetStockObject(NULL_PEN));
    SelectObject(c.dc, GetStockObject(BLACK_BRUSH));
    DrawArrowheadPath(ctx, buffer.data(), MemLock(many, 0));
    CGIDetachDC(ctx);
    for (int k = ARROW_PATH_BUFFER; k < ARROW_PATH_BUFFER + 16; ++k) ASSERT_EQ(buffer[k].x, 0x1234);
    // The square, pixels 61..75 across and 8..22 down, stays empty.
    EXPECT_FALSE(c.Black(68, 15));
    // Alone, the square is drawn.
    MemHandle square = Arrow(0, {kClosedStart, 0x40, 0x40, 0x40, 0x40},
                             {{600000, 900000}, {1000000, 900000}, {1000000, 500000}, {600000, 500000},
                              {600000, 900000}});
    Canvas s(81, 81);
    Preview(s, square, ARROW_ORIENT_END);
    EXPECT_TRUE(s.Black(68, 15));
    MemFree(many);
    MemFree(square);
}

TEST(OutlinePreviews, PreviewOptionsRecordWords) {
    // Poisoned first: every word must be written.
    UdxDeviceOptions options;
    std::memset(&options, 0xB0, sizeof options);
    auto *output = reinterpret_cast<CGIContext *>(0x1000);
    auto *palette = reinterpret_cast<PalContext *>(0x2000);
    InitPreviewDeviceOptions(&options, output, palette);
    uint32_t words[32];
    static_assert(sizeof words == sizeof options, "32 words");
    std::memcpy(words, &options, sizeof words);
    uint32_t expect[32] = {};
    expect[0] = 0x1000;
    expect[1] = expect[4] = 1;
    expect[6] = 0x2000;
    expect[12] = 1;
    expect[13] = 45000000;
    expect[14] = 7;
    expect[15] = 50;
    expect[16] = 2;
    expect[17] = 1;
    expect[18] = 6;
    expect[26] = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(&VectorTileCallback));
    for (int i = 0; i < 32; ++i) EXPECT_EQ(words[i], expect[i]) << "word " << i;
}

TEST(OutlinePreviews, CrossedRectangle) {
    Canvas c(20, 20);
    RECT r = {2, 2, 18, 18};
    DrawCrossedRect(c.dc, &r);
    EXPECT_TRUE(c.Black(10, 10));
    EXPECT_TRUE(c.Black(2, 2));
    EXPECT_FALSE(c.Black(10, 4));
    EXPECT_FALSE(c.Black(0, 0) && c.Black(19, 0));
}

}  // namespace
