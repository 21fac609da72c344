// The display device: drawing into attached device contexts (pixels read back from
// DIB sections, records read back from enhanced metafiles), the colour table, the
// IMAGE decoder, saved areas, and own-window mode with its event queue.
#include "engine/zrint.h"
#include "engine/dlist/dlrun.h"

#include "testsupport/surface.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <vector>

namespace {

using testsupport::DibSurface;

// A fault ends the program at once with a line on stderr, instead of starting the
// debugger and leaving the run hanging on its dialog.
LONG WINAPI ReportFault(EXCEPTION_POINTERS *e) {
    std::fprintf(stderr, "fault 0x%08lx at %p\n", e->ExceptionRecord->ExceptionCode,
                 e->ExceptionRecord->ExceptionAddress);
    std::fflush(stderr);
    TerminateProcess(GetCurrentProcess(), 3);
    return EXCEPTION_EXECUTE_HANDLER;
}
const bool kFaultsReported = (SetUnhandledExceptionFilter(ReportFault), true);

// Initial colour table of the device, by index.
const COLORREF kTable[9] = {
    RGB(0, 0, 0),     RGB(255, 255, 255), RGB(0x7F, 0x7F, 0x7F), RGB(255, 0, 0),      RGB(0, 255, 0),
    RGB(0, 0, 255),   RGB(255, 255, 0),   RGB(255, 0, 255),      RGB(0, 0x90, 0xA0),
};
enum { BLACK = 0, WHITE = 1, GREY = 2, RED = 3, GREEN = 4, BLUE = 5, YELLOW = 6, MAGENTA = 7, TEAL = 8 };

// A surface colour that no table entry has, so "untouched" is unambiguous.
const COLORREF kPaper = RGB(0x12, 0x34, 0x56);

// A client on the user-mode display attached to a caller's device context, with its
// size set in pixels as the application sets it. Detaches and deletes on scope exit,
// so declare it after the surface it draws into.
struct Attached {
    ZrClientRecord *c = nullptr;

    Attached(int32_t instance, HDC dc, int px, int py) {
        c = ZrCreateClient(instance, nullptr);
        if (!c) return;
        ZrSetWindowDC(c, dc);
        double sx = 0, sy = 0;
        ZrDeviceToMap(instance, static_cast<int16_t>(px), static_cast<int16_t>(py), &sx, &sy);
        ZrSetClientSize(c, sx, sy);
    }
    ~Attached() {
        if (!c) return;
        ZrSetWindowDC(c, nullptr);
        ZrDeleteWindow(c);
    }
    Attached(const Attached &) = delete;
    Attached &operator=(const Attached &) = delete;

    DlState *s() const { return &c->dstate; }
    void release() const { _md_release_dc(&c->dstate); }
};

class DisplayDevice : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(ZrInit(), 1);
        inst_ = ZrOpenDisplay(0);
        ASSERT_EQ(inst_, 1);
    }
    void TearDown() override {
        ZrExit();
        zr_debug_flag = 0;
    }
    int32_t inst_ = -1;
};

// Pixels of one colour in the rectangle, and pixels of that colour outside it.
struct Split {
    int inside, outside;
};
Split CountSplit(const DibSurface &s, COLORREF c, int x0, int y0, int x1, int y1) {
    int inside = s.count(c, x0, y0, x1, y1);
    return {inside, s.count(c) - inside};
}

std::string ReadFile(const char *name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// ---- Device data --------------------------------------------------------------

TEST_F(DisplayDevice, DeviceDataFollowsTheScreen) {
    const double w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    if (w <= 0 || h <= 0) GTEST_SKIP() << "no screen metrics";
    const double aspect = (24.0 / w) / (18.0 / h), extent = w > h ? w : h;
    const double frameX = GetSystemMetrics(SM_CXFRAME), frameY = GetSystemMetrics(SM_CYFRAME);
    const double caption = GetSystemMetrics(SM_CYCAPTION);
    for (bool own : {false, true}) {
        SCOPED_TRACE(own ? "own-window mode" : "user mode");
        int32_t instance = inst_;
        if (own) {
            ASSERT_EQ(ZrCloseDevice(inst_, 1), 1);
            instance = ZrOpenDevice(ZR_CLASS_DISPLAY,
                                    static_cast<int32_t>(reinterpret_cast<intptr_t>(GetModuleHandle(nullptr))), 0);
            ASSERT_EQ(instance, 1);
        }
        const ZrDeviceData *d = _ZrInstanceData(instance);
        ASSERT_NE(d, nullptr);
        EXPECT_EQ(d->width, w);
        EXPECT_EQ(d->height, h);
        EXPECT_EQ(d->flags, 2u);
        EXPECT_DOUBLE_EQ(d->aspect, aspect);
        EXPECT_DOUBLE_EQ(d->extent, extent);
        EXPECT_DOUBLE_EQ(d->physicalInches, 9.25);
        const double insets[4] = {own ? frameX / extent : 0, own ? frameX / extent : 0,
                                  own ? (caption + frameY) / (extent * aspect) : 0,
                                  own ? frameY / (extent * aspect) : 0};
        for (int i = 0; i < 4; ++i) {
            SCOPED_TRACE(i);
            EXPECT_DOUBLE_EQ(d->insets[i], insets[i]);
        }
        EXPECT_EQ(d->defaultBaseX + d->defaultBaseY + d->defaultReduceX + d->defaultReduceY, 0.0);
    }
}

TEST_F(DisplayDevice, OwnWindowModeNeedsAProgramInstance) {
    zr_debug_flag = 1;
    ASSERT_EQ(ZrCloseDevice(inst_, 1), 1);
    EXPECT_EQ(ZrOpenDevice(ZR_CLASS_DISPLAY, 0, 0), -1);
    EXPECT_EQ(_ZrInstanceData(1), nullptr);
    EXPECT_NE(ReadFile("ZRDEBUG.LOG").find("ZrDebug: *_mdd_initialize: !DEVICE_FLAGS_USER && hInst == NULL!\r\n"),
              std::string::npos);
    // The entry is free again for a good open.
    EXPECT_EQ(ZrOpenDisplay(0), 1);
}

// ---- Boxes ----------------------------------------------------------------------

TEST_F(DisplayDevice, SolidFillCoversInclusiveBox) {
    struct Case {
        const char *name;
        int16_t fillStyle;
        int32_t colour;
        int32_t x1, y1, x2, y2;  // as passed
        int bx1, by1, bx2, by2;  // box expected, inclusive
    };
    const Case cases[] = {
        {"solid", 0, RED, 10, 20, 30, 40, 10, 20, 30, 40},
        {"single pixel", 0, BLUE, 5, 6, 5, 6, 5, 6, 5, 6},
        {"style -7 is solid", -7, GREEN, 40, 10, 70, 12, 40, 10, 70, 12},
        {"positive pattern falls back to solid", 5, MAGENTA, 3, 50, 9, 70, 3, 50, 9, 70},
        // only the low 16 bits of each coordinate count
        {"high bits ignored", 0, TEAL, 0x7FFF0000 | 12, 0x10000 | 3, static_cast<int32_t>(0xABCD0000u | 20), 0x20000 | 9,
         12, 3, 20, 9},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        DibSurface surf(100, 80, kPaper);
        Attached a(inst_, surf.dc(), 100, 80);
        ASSERT_NE(a.c, nullptr);
        a.s()->fillFg = k.colour;
        a.s()->fillBg = -1;
        a.s()->fillStyle = k.fillStyle;
        _md_fill_box(a.s(), k.x1, k.y1, k.x2, k.y2);
        a.release();
        Split n = CountSplit(surf, kTable[k.colour], k.bx1, k.by1, k.bx2 + 1, k.by2 + 1);
        EXPECT_EQ(n.inside, (k.bx2 - k.bx1 + 1) * (k.by2 - k.by1 + 1));
        EXPECT_EQ(n.outside, 0);
    }
}

// Hatch colour pixels that form whole rows / whole columns of the box, and whether
// every hatch pixel continues down-right ("\") or up-right ("/").
struct HatchShape {
    int fullRows = 0, fullCols = 0;
    bool down = true, up = true;
};
HatchShape ShapeOf(const DibSurface &s, COLORREF c, int x0, int y0, int x1, int y1) {
    HatchShape h;
    for (int y = y0; y <= y1; ++y) h.fullRows += s.count(c, x0, y, x1 + 1, y + 1) == x1 - x0 + 1;
    for (int x = x0; x <= x1; ++x) h.fullCols += s.count(c, x, y0, x + 1, y1 + 1) == y1 - y0 + 1;
    for (int y = y0 + 1; y < y1; ++y)
        for (int x = x0; x < x1; ++x) {
            if (s.pixel(x, y) != c) continue;
            if (s.pixel(x + 1, y + 1) != c) h.down = false;
            if (s.pixel(x + 1, y - 1) != c) h.up = false;
        }
    return h;
}

TEST_F(DisplayDevice, HatchStylesAndBackgroundMode) {
    struct Case {
        int16_t style;
        bool rows, cols, down, up;
    };
    const Case cases[] = {
        {-1, true, false, false, false}, {-2, false, true, false, false}, {-3, true, true, false, false},
        {-4, false, false, true, false}, {-5, false, false, false, true}, {-6, false, false, false, false},
    };
    const int x1 = 8, y1 = 8, x2 = 71, y2 = 71;
    for (const Case &k : cases) {
        for (int32_t bg : {-1, static_cast<int32_t>(YELLOW)}) {
            SCOPED_TRACE(testing::Message() << "fill style " << k.style << ", background " << bg);
            DibSurface surf(80, 80, kPaper);
            Attached a(inst_, surf.dc(), 80, 80);
            ASSERT_NE(a.c, nullptr);
            a.s()->fillFg = BLUE;
            a.s()->fillBg = bg;
            a.s()->fillStyle = k.style;
            _md_fill_box(a.s(), x1, y1, x2, y2);
            a.release();

            const int area = (x2 - x1 + 1) * (y2 - y1 + 1);
            Split hatch = CountSplit(surf, kTable[BLUE], x1, y1, x2 + 1, y2 + 1);
            int paper = surf.count(kPaper, x1, y1, x2 + 1, y2 + 1);
            int yellow = surf.count(kTable[YELLOW], x1, y1, x2 + 1, y2 + 1);
            EXPECT_GT(hatch.inside, 0);
            EXPECT_EQ(hatch.outside, 0);
            EXPECT_EQ(surf.count(kTable[YELLOW]) - yellow, 0) << "background spilled out of the box";
            if (bg == -1) {
                EXPECT_GT(paper, 0) << "transparent background must leave the surface showing";
                EXPECT_EQ(yellow, 0);
                EXPECT_EQ(hatch.inside + paper, area);
            } else {
                EXPECT_EQ(paper, 0) << "opaque background must cover the gaps";
                EXPECT_GT(yellow, 0);
                EXPECT_EQ(hatch.inside + yellow, area);
            }
            HatchShape h = ShapeOf(surf, kTable[BLUE], x1, y1, x2, y2);
            EXPECT_EQ(h.fullRows > 0, k.rows) << h.fullRows << " full rows";
            EXPECT_EQ(h.fullCols > 0, k.cols) << h.fullCols << " full columns";
            EXPECT_EQ(h.down, k.down);
            EXPECT_EQ(h.up, k.up);
        }
    }
}

TEST_F(DisplayDevice, TransparentFillColourDrawsNothing) {
    for (int16_t style : {0, -3}) {
        SCOPED_TRACE(style);
        DibSurface surf(60, 60, kPaper);
        Attached a(inst_, surf.dc(), 60, 60);
        ASSERT_NE(a.c, nullptr);
        a.s()->fillFg = -1;
        a.s()->fillBg = RED;  // an opaque background alone must not paint either
        a.s()->fillStyle = style;
        _md_fill_box(a.s(), 5, 5, 50, 50);
        a.release();
        EXPECT_EQ(surf.count(kPaper), 60 * 60);
    }
}

TEST_F(DisplayDevice, BrushAndPenFollowEachChangeWithoutRelease) {
    DibSurface surf(120, 60, kPaper);
    Attached a(inst_, surf.dc(), 120, 60);
    ASSERT_NE(a.c, nullptr);
    DlState *s = a.s();
    s->fillBg = -1;
    // Same colour twice (cache hit), then a new colour, then hatch -> solid in one colour.
    s->fillStyle = 0;
    s->fillFg = RED;
    _md_fill_box(s, 0, 0, 9, 9);
    _md_fill_box(s, 10, 0, 19, 9);
    s->fillFg = GREEN;
    _md_fill_box(s, 20, 0, 29, 9);
    s->fillStyle = -3;
    _md_fill_box(s, 30, 0, 45, 15);
    s->fillStyle = 0;
    _md_fill_box(s, 50, 0, 59, 9);
    // Pens: colour change, then style change.
    const int16_t l1[] = {0, 30, 100, 30};
    const int16_t l2[] = {0, 40, 100, 40};
    const int16_t l3[] = {0, 50, 100, 50};
    s->lineBg = -1;
    s->lineStyle = 0;
    s->lineFg = RED;
    _md_draw_polyline(s, 2, l1);
    s->lineFg = BLUE;
    _md_draw_polyline(s, 2, l2);
    s->lineStyle = 1;
    _md_draw_polyline(s, 2, l3);
    a.release();

    EXPECT_EQ(surf.count(kTable[RED], 0, 0, 20, 10), 200);
    EXPECT_EQ(surf.count(kTable[GREEN], 20, 0, 30, 10), 100);
    int hatch = surf.count(kTable[GREEN], 30, 0, 46, 16);
    EXPECT_GT(hatch, 0);
    EXPECT_LT(hatch, 16 * 16);
    EXPECT_EQ(surf.count(kTable[GREEN], 50, 0, 60, 10), 100);
    EXPECT_EQ(surf.count(kTable[RED], 0, 30, 100, 31), 100);
    EXPECT_EQ(surf.count(kTable[BLUE], 0, 40, 100, 41), 100);
    int dotted = surf.count(kTable[BLUE], 0, 50, 100, 51);
    EXPECT_GT(dotted, 20);
    EXPECT_LT(dotted, 80) << "style 1 must be dotted, not solid";
}

// ---- Polylines ------------------------------------------------------------------

TEST_F(DisplayDevice, PolylineIsOnePixelWideAndHonoursStyleAndBackground) {
    struct Case {
        const char *name;
        int16_t style;
        int32_t background;
        bool gaps;           // surface shows between dashes
        bool gapsFilled;     // gaps take the background colour
    };
    const Case cases[] = {
        {"solid", 0, -1, false, false},
        {"dashed, transparent", 2, -1, true, false},
        {"dashed, opaque", 2, YELLOW, false, true},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        DibSurface surf(120, 80, kPaper);
        Attached a(inst_, surf.dc(), 120, 80);
        ASSERT_NE(a.c, nullptr);
        a.s()->lineFg = RED;
        a.s()->lineBg = k.background;
        a.s()->lineStyle = k.style;
        const int16_t pts[] = {10, 30, 110, 30, 110, 70};  // horizontal then vertical
        _md_draw_polyline(a.s(), 3, pts);
        a.release();

        // Cross-sections well inside each segment: one pixel thick.
        for (int x : {20, 57, 100}) {
            SCOPED_TRACE(x);
            EXPECT_EQ(surf.pixel(x, 29), kPaper);
            EXPECT_EQ(surf.pixel(x, 31), kPaper);
        }
        for (int y : {40, 55}) {
            SCOPED_TRACE(y);
            EXPECT_EQ(surf.pixel(109, y), kPaper);
            EXPECT_EQ(surf.pixel(111, y), kPaper);
        }
        const int run = 100;  // x 10..109 on row 30
        int red = surf.count(kTable[RED], 10, 30, 110, 31);
        int paper = surf.count(kPaper, 10, 30, 110, 31);
        int yellow = surf.count(kTable[YELLOW], 10, 30, 110, 31);
        EXPECT_GT(red, 0);
        if (!k.gaps && !k.gapsFilled) {
            EXPECT_EQ(red, run);
        }
        if (k.gaps) {
            EXPECT_GT(paper, 0);
            EXPECT_EQ(red + paper, run);
        }
        if (k.gapsFilled) {
            EXPECT_GT(yellow, 0);
            EXPECT_EQ(red + yellow, run);
        }
        // Nothing but the two segments was touched.
        EXPECT_EQ(surf.count(kPaper) + surf.count(kTable[RED]) + surf.count(kTable[YELLOW]), 120 * 80);
        EXPECT_EQ(surf.count(kTable[RED], 0, 0, 120, 29) + surf.count(kTable[RED], 0, 31, 109, 80), 0);
    }
}

TEST_F(DisplayDevice, PolylineWithMoreThan256Points) {
    DibSurface surf(320, 120, kPaper);
    Attached a(inst_, surf.dc(), 320, 120);
    ASSERT_NE(a.c, nullptr);
    // 280 points walk right along row 20, the last 20 walk down column 289: only the
    // points past the stack buffer reach that column.
    std::vector<int16_t> pts;
    for (int i = 0; i < 280; ++i) pts.insert(pts.end(), {static_cast<int16_t>(10 + i), 20});
    for (int i = 1; i <= 20; ++i) pts.insert(pts.end(), {289, static_cast<int16_t>(20 + 4 * i)});
    ASSERT_EQ(pts.size(), 600u);
    a.s()->lineFg = BLUE;
    a.s()->lineStyle = 0;
    _md_draw_polyline(a.s(), 300, pts.data());
    a.release();
    EXPECT_EQ(surf.count(kTable[BLUE], 10, 20, 289, 21), 279);
    EXPECT_EQ(surf.count(kTable[BLUE], 289, 21, 290, 100), 79) << "vertical tail from the points past 256";
    EXPECT_EQ(surf.count(kTable[BLUE]), 279 + 1 + 79);
}

TEST_F(DisplayDevice, PolylineWithNoPointsDrawsNothing) {
    DibSurface surf(40, 40, kPaper);
    Attached a(inst_, surf.dc(), 40, 40);
    ASSERT_NE(a.c, nullptr);
    const int16_t pts[] = {0, 0, 39, 39};
    _md_draw_polyline(a.s(), 0, pts);
    a.release();
    EXPECT_EQ(surf.count(kPaper), 40 * 40);
}

TEST_F(DisplayDevice, StyledPolylineDrawsCasedLayers) {
    // Inner layer 1 px red, outer layer 3 px blue: a 7 px blue pass, then 1 px red.
    const ZrLineLayer layers[] = {{1, 0, RED, -1}, {3, 0, BLUE, -1}, {0, 0, 0, 0}};
    for (int16_t mode : {int16_t(0), int16_t(DL_MODE_RESOLVED)}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        DibSurface surf(200, 100, kPaper);
        Attached a(inst_, surf.dc(), 200, 100);
        ASSERT_NE(a.c, nullptr);
        a.s()->mode = mode;
        const int16_t pts[] = {20, 50, 180, 50};
        _md_draw_styled_polyline(a.s(), 2, pts, layers);
        a.release();
        for (int x : {60, 100, 140}) {
            SCOPED_TRACE(x);
            EXPECT_EQ(surf.pixel(x, 46), kPaper);
            EXPECT_EQ(surf.pixel(x, 54), kPaper);
            for (int y = 47; y <= 53; ++y) {
                SCOPED_TRACE(y);
                COLORREF want = (y == 50 && mode != DL_MODE_RESOLVED) ? kTable[RED] : kTable[BLUE];
                EXPECT_EQ(surf.pixel(x, y), want);
            }
        }
        if (mode == DL_MODE_RESOLVED) {
            EXPECT_EQ(surf.count(kTable[RED]), 0);
        }
    }
}

// ---- Device-context cache -------------------------------------------------------

TEST_F(DisplayDevice, ReleaseGivesTheCallerItsPenBackAndDeletesTheEngines) {
    DibSurface surf(60, 60, kPaper);
    HPEN mine = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
    HGDIOBJ original = SelectObject(surf.dc(), mine);
    {
        Attached a(inst_, surf.dc(), 60, 60);
        ASSERT_NE(a.c, nullptr);
        const int16_t pts[] = {0, 10, 50, 10};
        a.s()->lineFg = RED;
        _md_draw_polyline(a.s(), 2, pts);
        a.s()->lineFg = GREEN;  // a second pen replaces the first
        _md_draw_polyline(a.s(), 2, pts);
        HGDIOBJ engines = GetCurrentObject(surf.dc(), OBJ_PEN);
        EXPECT_NE(engines, mine);
        a.release();
        EXPECT_EQ(GetCurrentObject(surf.dc(), OBJ_PEN), mine);
        EXPECT_EQ(GetObjectType(engines), 0u) << "the engine's pen must be deleted at release";
    }
    SelectObject(surf.dc(), original);
    DeleteObject(mine);
}

// A drawing run takes solid fills inside the window as polygons. They fill with the
// null pen and by the winding rule, and leave the pen the run chose for its lines;
// the release gives the caller its own pen, brush and fill mode back.
TEST_F(DisplayDevice, PolygonFillsKeepTheLinesPenAndGiveTheCallersStateBack) {
    DibSurface surf(60, 60, kPaper);
    HPEN mine = CreatePen(PS_SOLID, 3, RGB(1, 2, 3));
    HGDIOBJ originalPen = SelectObject(surf.dc(), mine);
    HGDIOBJ originalBrush = GetCurrentObject(surf.dc(), OBJ_BRUSH);
    SetPolyFillMode(surf.dc(), ALTERNATE);
    {
        Attached a(inst_, surf.dc(), 60, 60);
        ASSERT_NE(a.c, nullptr);
        DlState *s = a.s();
        _md_draw_phase(s, 0);
        ASSERT_TRUE(s->modeFlags & DL_MODEFLAG_DEVICE_FILLS);
        s->fillFg = BLUE;
        s->fillStyle = 0;
        s->lineFg = RED;
        // A square wound twice: the winding rule fills its middle, alternation would not.
        const int16_t twice[] = {10, 10, 40, 10, 40, 40, 10, 40, 10, 10, 40, 10, 40, 40, 10, 40};
        _md_fill_polygon(s, 8, twice);
        const int16_t line[] = {0, 50, 59, 50};
        _md_draw_polyline(s, 2, line);
        _md_fill_polygon(s, 4, twice);
        _md_draw_polyline(s, 2, line);
        _md_draw_phase(s, 1);
        EXPECT_FALSE(s->modeFlags & DL_MODEFLAG_DEVICE_FILLS);
        EXPECT_EQ(surf.count(kTable[BLUE]), 30 * 30) << "no edge drawn around the fill";
        EXPECT_EQ(surf.count(kTable[RED]), 59) << "each line in its own pen";
        a.release();
    }
    EXPECT_EQ(GetCurrentObject(surf.dc(), OBJ_PEN), mine);
    EXPECT_EQ(GetCurrentObject(surf.dc(), OBJ_BRUSH), originalBrush);
    EXPECT_EQ(GetPolyFillMode(surf.dc()), ALTERNATE);
    SelectObject(surf.dc(), originalPen);
    DeleteObject(mine);
}

TEST_F(DisplayDevice, DrawingAnotherWindowFlushesTheFirst) {
    DibSurface s1(40, 40, kPaper), s2(40, 40, kPaper);
    HPEN mine = CreatePen(PS_SOLID, 1, RGB(9, 9, 9));
    HGDIOBJ original = SelectObject(s1.dc(), mine);
    {
        Attached a(inst_, s1.dc(), 40, 40), b(inst_, s2.dc(), 40, 40);
        ASSERT_NE(a.c, nullptr);
        ASSERT_NE(b.c, nullptr);
        const int16_t pts[] = {0, 5, 30, 5};
        a.s()->lineFg = RED;
        _md_draw_polyline(a.s(), 2, pts);
        b.s()->lineFg = BLUE;
        _md_draw_polyline(b.s(), 2, pts);
        EXPECT_EQ(GetCurrentObject(s1.dc(), OBJ_PEN), mine) << "first context not flushed";
        b.release();
        EXPECT_EQ(s1.count(kTable[RED], 0, 5, 30, 6), 30);
        EXPECT_EQ(s1.count(kTable[BLUE]), 0);
        EXPECT_EQ(s2.count(kTable[BLUE], 0, 5, 30, 6), 30);
        EXPECT_EQ(s2.count(kTable[RED]), 0);
    }
    SelectObject(s1.dc(), original);
    DeleteObject(mine);
}

TEST_F(DisplayDevice, ClearWindowFillsBackgroundOnePixelBeyondTheClient) {
    DibSurface surf(80, 60, kPaper);
    Attached a(inst_, surf.dc(), 50, 40);
    ASSERT_NE(a.c, nullptr);
    a.c->background = MAGENTA;
    EXPECT_EQ(_md_clear_window(a.c->window), 1);
    a.release();
    Split n = CountSplit(surf, kTable[MAGENTA], 0, 0, 51, 41);
    EXPECT_EQ(n.inside, 51 * 41);
    EXPECT_EQ(n.outside, 0);
}

TEST_F(DisplayDevice, MessageBoxTakesClientColoursAndRestoresTheBrush) {
    DibSurface surf(60, 60, kPaper);
    HGDIOBJ brushBefore = GetCurrentObject(surf.dc(), OBJ_BRUSH);
    Attached a(inst_, surf.dc(), 60, 60);
    ASSERT_NE(a.c, nullptr);
    a.c->background = YELLOW;
    a.c->highlight = RED;  // the client's foreground
    _md_draw_box(a.c, 10, 10, 20, 15);
    a.release();
    EXPECT_EQ(GetCurrentObject(surf.dc(), OBJ_BRUSH), brushBefore);
    EXPECT_EQ(surf.pixel(10, 10), kTable[RED]);
    EXPECT_EQ(surf.pixel(29, 24), kTable[RED]);
    EXPECT_EQ(surf.pixel(20, 17), kTable[YELLOW]);
    EXPECT_EQ(surf.pixel(30, 25), kPaper);
    EXPECT_EQ(surf.count(kTable[RED]) + surf.count(kTable[YELLOW]), 20 * 15);
}

// ---- Colours --------------------------------------------------------------------

TEST_F(DisplayDevice, AllocColorFindsFixedColoursThenFillsTheFreeEntries) {
    struct Fixed {
        int r, g, b, index;
    };
    const Fixed fixed[] = {
        {0, 0, 0, 0},     {255, 255, 255, 1}, {0x7F, 0x7F, 0x7F, 2}, {255, 0, 0, 3},        {0, 255, 0, 4},
        {0, 0, 255, 5},   {255, 255, 0, 6},   {255, 0, 255, 7},      {0, 0x90, 0xA0, 8},
        // only the low byte of each component counts
        {0x1FF, 0x100, 0x3FF, 7},
    };
    for (const Fixed &f : fixed) {
        SCOPED_TRACE(testing::Message() << f.r << "," << f.g << "," << f.b);
        EXPECT_EQ(ZrAllocColor(inst_, f.r, f.g, f.b, 0), f.index);
    }

    // 247 new colours take 9..255 in order; asking again finds the same entry.
    for (int i = 0; i < 247; ++i) {
        SCOPED_TRACE(i);
        int r = 10 + i / 16, g = 20 + i % 16, b = 77;
        ASSERT_EQ(ZrAllocColor(inst_, r, g, b, 0), 9 + i);
        if (i % 50 == 0) {
            ASSERT_EQ(ZrAllocColor(inst_, r, g, b, 0), 9 + i);
        }
    }
    EXPECT_EQ(ZrAllocColor(inst_, 200, 201, 202, 0), 0) << "full table";
    EXPECT_EQ(ZrAllocColor(inst_, 10, 20, 77, 0), 9) << "allocated colours stay found when full";
    EXPECT_EQ(ZrAllocColor(inst_, 255, 255, 255, 0), 1);
}

TEST_F(DisplayDevice, AllocatedColourDrawsAsFillColour) {
    const COLORREF want = RGB(0x21, 0x43, 0x65);
    int index = ZrAllocColor(inst_, 0x21, 0x43, 0x65, 0);
    ASSERT_GE(index, 9);
    DibSurface surf(30, 30, kPaper);
    Attached a(inst_, surf.dc(), 30, 30);
    ASSERT_NE(a.c, nullptr);
    a.s()->fillFg = index;
    a.s()->fillStyle = 0;
    _md_fill_box(a.s(), 2, 3, 11, 12);
    a.release();
    EXPECT_EQ(surf.count(want), 100);
    EXPECT_EQ(surf.count(want, 2, 3, 12, 13), 100);
}

// ---- IMAGE ----------------------------------------------------------------------

// Bit planes of an image, each a predicate over (x, y).
using Plane = std::function<bool(int, int)>;

// An IMAGE instruction: header, six 16-bit values, then the planes.
std::vector<uint32_t> MakeImage(uint8_t code, int16_t planeCount, int16_t xOff, int16_t yOff, int16_t width,
                                int16_t height, const std::vector<Plane> &planes) {
    const int words = (width + 31) / 32;
    std::vector<uint32_t> ins(4 + planes.size() * words * height, 0);
    int16_t head[6] = {planeCount, 0x5A5A, xOff, yOff, width, height};
    std::memcpy(&ins[1], head, sizeof head);
    for (size_t p = 0; p < planes.size(); ++p)
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                if (planes[p](x, y)) ins[4 + p * words * height + y * words + x / 32] |= 0x80000000u >> (x % 32);
    const uint32_t count = static_cast<uint32_t>(ins.size() - 1);
    const uint8_t header[4] = {128, code, static_cast<uint8_t>(count & 0xFF), static_cast<uint8_t>(count >> 8)};
    std::memcpy(&ins[0], header, 4);
    return ins;
}

// Sets the count in the header and keeps only the words it covers.
std::vector<uint32_t> Truncate(std::vector<uint32_t> ins, uint32_t count) {
    ins.resize(count + 1);
    uint8_t header[4];
    std::memcpy(header, &ins[0], 4);
    header[2] = static_cast<uint8_t>(count & 0xFF);
    header[3] = static_cast<uint8_t>(count >> 8);
    std::memcpy(&ins[0], header, 4);
    return ins;
}

// A copy of the words that ends exactly where an inaccessible page begins, so any
// read past the instruction faults.
class Guarded {
public:
    explicit Guarded(const std::vector<uint32_t> &words) {
        SYSTEM_INFO si;
        GetSystemInfo(&si);
        const size_t page = si.dwPageSize;
        const size_t bytes = words.size() * sizeof(uint32_t);
        const size_t body = (bytes + page - 1) / page * page;
        base_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, body + page, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
        if (!base_) return;
        DWORD old = 0;
        VirtualProtect(base_ + body, page, PAGE_NOACCESS, &old);
        at_ = reinterpret_cast<uint32_t *>(base_ + body - bytes);
        std::memcpy(at_, words.data(), bytes);
    }
    ~Guarded() {
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
    }
    Guarded(const Guarded &) = delete;
    Guarded &operator=(const Guarded &) = delete;
    const uint32_t *get() const { return at_; }

private:
    uint8_t *base_ = nullptr;
    uint32_t *at_ = nullptr;
};

// Draws the instruction through a client on a fresh surface.
struct ImageRun {
    int32_t lineFg = GREEN;
    int16_t mode = 0;
    uint16_t originX = 0;
    int16_t originY = 0;
    bool clip = false;
    int16_t win[4] = {0, 0, 0, 0};  // x min, x max, y min, y max (half units)
};
void DrawImage(int32_t instance, DibSurface &surf, const std::vector<uint32_t> &ins, const ImageRun &run) {
    Guarded g(ins);
    ASSERT_NE(g.get(), nullptr);
    Attached a(instance, surf.dc(), surf.width(), surf.height());
    ASSERT_NE(a.c, nullptr);
    DlState *s = a.s();
    s->lineFg = run.lineFg;
    s->mode = run.mode;
    s->originX = run.originX;
    s->originY = run.originY;
    if (run.clip) {
        s->winXMin = run.win[0];
        s->winXMax = run.win[1];
        s->winYMin = run.win[2];
        s->winYMax = run.win[3];
    }
    s->ip = g.get();
    _md_show_image(s);
    s->ip = nullptr;
    a.release();
}

// Checks every pixel of the area around the image against the expected colours.
void ExpectImage(const DibSurface &surf, int left, int top, int width, int height,
                 const std::function<COLORREF(int, int)> &at) {
    int bad = 0;
    for (int y = top - 2; y < top + height + 2; ++y)
        for (int x = left - 2; x < left + width + 2; ++x) {
            bool in = x >= left && x < left + width && y >= top && y < top + height;
            COLORREF want = in ? at(x - left, y - top) : kPaper;
            if (surf.pixel(x, y) != want && ++bad <= 5)
                ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << surf.pixel(x, y) << " not " << want;
        }
    EXPECT_EQ(bad, 0);
}

bool Pattern(int x, int y) { return (x * 7 + y * 3) % 5 == 0 || x == 39; }

TEST_F(DisplayDevice, SinglePlaneImageSetsMaskBitsInLineColour) {
    // 40 wide: two words a row, so the row stride and the bit order both show.
    const auto ins = MakeImage(0, 1, 3, -2, 40, 3, {Pattern});
    DibSurface surf(80, 40, kPaper);
    ImageRun run;
    run.lineFg = MAGENTA;
    run.originX = 10;
    run.originY = 10;
    DrawImage(inst_, surf, ins, run);
    ExpectImage(surf, 13, 8, 40, 3, [](int x, int y) { return Pattern(x, y) ? kTable[MAGENTA] : kPaper; });
}

TEST_F(DisplayDevice, ImagePixelsStayInsideTheWindowRectangle) {
    const auto ins = MakeImage(0, 1, 0, 0, 32, 6, {[](int, int) { return true; }});
    DibSurface surf(60, 30, kPaper);
    ImageRun run;
    run.originX = 10;
    run.originY = 10;
    run.clip = true;
    // half units: pixels 12..19 across, 11..13 down
    run.win[0] = 24;
    run.win[1] = 40;
    run.win[2] = 22;
    run.win[3] = 28;
    DrawImage(inst_, surf, ins, run);
    Split n = CountSplit(surf, kTable[GREEN], 12, 11, 20, 14);
    EXPECT_EQ(n.inside, 8 * 3);
    EXPECT_EQ(n.outside, 0);
}

TEST_F(DisplayDevice, FourPlaneImagePicksColourFromThreePlanes) {
    auto index = [](int x, int y) { return (x + y) % 8; };
    auto mask = [](int x, int) { return x % 5 != 0; };
    const std::vector<Plane> planes = {
        [&](int x, int y) { return (index(x, y) & 1) != 0; },
        [&](int x, int y) { return (index(x, y) & 2) != 0; },
        [&](int x, int y) { return (index(x, y) & 4) != 0; },
        mask,
    };
    const auto ins = MakeImage(4, 4, 0, 0, 36, 2, planes);
    for (int16_t mode : {int16_t(0), int16_t(DL_MODE_RESOLVED)}) {
        SCOPED_TRACE(testing::Message() << "mode " << mode);
        DibSurface surf(60, 20, kPaper);
        ImageRun run;
        run.mode = mode;
        run.lineFg = TEAL;
        run.originX = 5;
        run.originY = 6;
        DrawImage(inst_, surf, ins, run);
        ExpectImage(surf, 5, 6, 36, 2, [&](int x, int y) {
            if (!mask(x, y)) return kPaper;
            return mode == DL_MODE_RESOLVED ? kTable[TEAL] : kTable[index(x, y)];
        });
    }
}

TEST_F(DisplayDevice, BytePerPixelImageIsRefusedWithALogLine) {
    zr_debug_flag = 1;
    // Planes full of set bits: any attempt to draw them would show.
    const auto ins = MakeImage(2, 1, 0, 0, 16, 4, {[](int, int) { return true; }, [](int, int) { return true; }});
    DibSurface surf(30, 30, kPaper);
    DrawImage(inst_, surf, ins, ImageRun());
    EXPECT_EQ(surf.count(kPaper), 30 * 30);
    const std::string log = ReadFile("ZRDEBUG.LOG");
    EXPECT_NE(log.find("ZrDebug: *_md_show_image: No colormap, cannot display image\r\n"), std::string::npos) << log;
}

TEST_F(DisplayDevice, TruncatedImageDrawsNothing) {
    auto all = [](int, int) { return true; };
    const auto one = MakeImage(0, 1, 0, 0, 40, 3, {all});           // 3 + 6 words of data
    const auto four = MakeImage(4, 4, 0, 0, 8, 2, {all, all, all, all});  // 3 + 8 words of data
    struct Case {
        const char *name;
        std::vector<uint32_t> ins;
    };
    const Case cases[] = {
        {"one plane, one word short", Truncate(one, 8)},
        {"one plane, no plane data", Truncate(one, 3)},
        {"four planes, mask plane cut", Truncate(four, 10)},
        {"four planes, mask plane missing", Truncate(four, 9)},
        {"header values cut", Truncate(one, 2)},
        {"empty", Truncate(one, 0)},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        DibSurface surf(50, 10, kPaper);
        DrawImage(inst_, surf, k.ins, ImageRun());
        EXPECT_EQ(surf.count(kPaper), 50 * 10);
    }
    // The untruncated forms do draw, so the cases above failed for the right reason.
    DibSurface surf(50, 10, kPaper);
    DrawImage(inst_, surf, one, ImageRun());
    EXPECT_EQ(surf.count(kTable[GREEN]), 40 * 3);
}

// ---- Saved areas ----------------------------------------------------------------

TEST_F(DisplayDevice, SavedAreaRestoresItsPixels) {
    DibSurface surf(100, 80, kPaper);
    Attached a(inst_, surf.dc(), 100, 80);
    ASSERT_NE(a.c, nullptr);
    DlState *s = a.s();
    s->fillStyle = 0;
    s->fillFg = RED;
    _md_fill_box(s, 15, 15, 40, 30);
    s->fillFg = BLUE;
    s->fillStyle = -4;
    _md_fill_box(s, 30, 25, 70, 60);
    a.release();
    std::vector<COLORREF> before;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) before.push_back(surf.pixel(x, y));

    ZrSavedArea *area = _md_save_image(a.c, 10, 12, 50, 40);
    ASSERT_NE(area, nullptr);
    EXPECT_EQ(area->client, a.c);
    EXPECT_EQ(area->x, 10);
    EXPECT_EQ(area->y, 12);
    EXPECT_EQ(area->width, 50);
    EXPECT_EQ(area->height, 40);
    BITMAP bm = {};
    ASSERT_EQ(GetObject(area->bitmap, sizeof bm, &bm), static_cast<int>(sizeof bm));
    EXPECT_EQ(bm.bmWidth, 50);
    EXPECT_EQ(bm.bmHeight, 40);

    s->fillStyle = 0;
    s->fillFg = YELLOW;
    _md_fill_box(s, 0, 0, 99, 79);
    EXPECT_EQ(_md_restore_image(a.c, area), nullptr);
    a.release();

    int bad = 0;
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 100; ++x) {
            bool in = x >= 10 && x < 60 && y >= 12 && y < 52;
            COLORREF want = in ? before[y * 100 + x] : kTable[YELLOW];
            if (surf.pixel(x, y) != want) ++bad;
        }
    EXPECT_EQ(bad, 0);
    EXPECT_EQ(_md_restore_image(a.c, nullptr), nullptr);
}

// ---- Clip rectangle and metafiles -----------------------------------------------

TEST_F(DisplayDevice, ResizeClipsToTheContextExceptForMetafiles) {
    struct Case {
        const char *name;
        bool metafile;
        bool clipRegion;
        int16_t want[4];  // x min, x max, y min, y max
    };
    // Client 200 x 150 pixels on a 100 x 80 bitmap, with a clip region 20,10-90,70.
    const Case cases[] = {
        {"bitmap", false, false, {0, 200, 0, 160}},
        {"bitmap with clip region", false, true, {40, 180, 20, 140}},
        {"metafile", true, true, {0, 400, 0, 300}},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(k.name);
        DibSurface surf(100, 80, kPaper);
        HDC dc = surf.dc();
        if (k.metafile) dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
        ASSERT_NE(dc, nullptr);
        if (k.clipRegion) {
            HRGN rgn = CreateRectRgn(20, 10, 90, 70);
            SelectClipRgn(dc, rgn);
            DeleteObject(rgn);
        }
        {
            Attached a(inst_, dc, 200, 150);
            ASSERT_NE(a.c, nullptr);
            const DlState *s = a.s();
            EXPECT_EQ(s->winXMin, k.want[0]);
            EXPECT_EQ(s->winXMax, k.want[1]);
            EXPECT_EQ(s->winYMin, k.want[2]);
            EXPECT_EQ(s->winYMax, k.want[3]);
        }
        if (k.metafile) DeleteEnhMetaFile(CloseEnhMetaFile(dc));
    }
}

struct PenInfo {
    UINT style;
    LONG width;
    COLORREF colour;
};

struct MetafileLog {
    std::map<DWORD, PenInfo> pens;  // handle-table index -> pen
    std::vector<DWORD> penSelections;
    std::vector<PenInfo> polylinePens;  // pen in force at each polyline
    std::vector<DWORD> polylinePoints;
    std::vector<LOGBRUSH32> brushes;
    std::vector<DWORD> deleted;
    DWORD currentPen = 0x80000000u | BLACK_PEN;
    size_t lastPolyline = 0, recordNo = 0;
    std::vector<std::pair<size_t, DWORD>> selectionsAt;  // record number, object
};

int CALLBACK Record(HDC, HANDLETABLE *, const ENHMETARECORD *rec, int, LPARAM data) {
    auto *log = reinterpret_cast<MetafileLog *>(data);
    ++log->recordNo;
    switch (rec->iType) {
    case EMR_CREATEPEN: {
        auto *r = reinterpret_cast<const EMRCREATEPEN *>(rec);
        log->pens[r->ihPen] = {r->lopn.lopnStyle, r->lopn.lopnWidth.x, r->lopn.lopnColor};
        break;
    }
    case EMR_SELECTOBJECT: {
        auto *r = reinterpret_cast<const EMRSELECTOBJECT *>(rec);
        bool stockPen = r->ihObject == (0x80000000u | BLACK_PEN) || r->ihObject == (0x80000000u | WHITE_PEN) ||
                        r->ihObject == (0x80000000u | NULL_PEN);
        if (stockPen || log->pens.count(r->ihObject)) {
            log->currentPen = r->ihObject;
            log->penSelections.push_back(r->ihObject);
            log->selectionsAt.push_back({log->recordNo, r->ihObject});
        }
        break;
    }
    case EMR_POLYLINE16:
    case EMR_POLYLINE: {
        DWORD n = rec->iType == EMR_POLYLINE16 ? reinterpret_cast<const EMRPOLYLINE16 *>(rec)->cpts
                                               : reinterpret_cast<const EMRPOLYLINE *>(rec)->cptl;
        auto it = log->pens.find(log->currentPen);
        log->polylinePens.push_back(it == log->pens.end() ? PenInfo{~0u, -1, 0} : it->second);
        log->polylinePoints.push_back(n);
        log->lastPolyline = log->recordNo;
        break;
    }
    case EMR_CREATEBRUSHINDIRECT:
        log->brushes.push_back(reinterpret_cast<const EMRCREATEBRUSHINDIRECT *>(rec)->lb);
        break;
    case EMR_DELETEOBJECT:
        log->deleted.push_back(reinterpret_cast<const EMRDELETEOBJECT *>(rec)->ihObject);
        break;
    default:
        break;
    }
    return 1;
}

TEST_F(DisplayDevice, MetafileRecordsPensBrushesPolylinesAndStockPenAtFlush) {
    HDC mf = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(mf, nullptr);
    // The caller's own pen: the flush must not select it back into a metafile.
    HPEN mine = CreatePen(PS_SOLID, 5, RGB(1, 2, 3));
    SelectObject(mf, mine);
    {
        Attached a(inst_, mf, 200, 150);
        ASSERT_NE(a.c, nullptr);
        DlState *s = a.s();
        const int16_t line[] = {10, 10, 100, 10, 100, 60};
        s->lineFg = RED;
        _md_draw_polyline(s, 3, line);
        const ZrLineLayer layers[] = {{1, 0, GREEN, -1}, {3, 0, BLUE, -1}, {0, 0, 0, 0}};
        const int16_t road[] = {20, 100, 180, 100};
        _md_draw_styled_polyline(s, 2, road, layers);
        s->fillFg = YELLOW;
        s->fillStyle = -3;
        _md_fill_box(s, 5, 5, 40, 40);
        s->fillFg = MAGENTA;
        s->fillStyle = 0;
        _md_fill_box(s, 50, 50, 60, 60);
        a.release();
    }
    HENHMETAFILE emf = CloseEnhMetaFile(mf);
    ASSERT_NE(emf, nullptr);
    DeleteObject(mine);
    MetafileLog log;
    ASSERT_TRUE(EnumEnhMetaFile(nullptr, emf, Record, &log, nullptr));
    DeleteEnhMetaFile(emf);

    // Outer layer first and widest, then the inner layer over it.
    ASSERT_EQ(log.polylinePens.size(), 3u);
    const PenInfo want[3] = {{PS_SOLID, 0, kTable[RED]}, {PS_SOLID, 7, kTable[BLUE]}, {PS_SOLID, 1, kTable[GREEN]}};
    const DWORD points[3] = {3, 2, 2};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log.polylinePens[i].style & PS_STYLE_MASK, want[i].style);
        EXPECT_EQ(log.polylinePens[i].width, want[i].width);
        EXPECT_EQ(log.polylinePens[i].colour, want[i].colour);
        EXPECT_EQ(log.polylinePoints[i], points[i]);
    }

    bool hatched = false, solid = false;
    for (const LOGBRUSH32 &b : log.brushes) {
        hatched |= b.lbStyle == BS_HATCHED && b.lbHatch == HS_CROSS && b.lbColor == kTable[YELLOW];
        solid |= b.lbStyle == BS_SOLID && b.lbColor == kTable[MAGENTA];
    }
    EXPECT_TRUE(hatched) << "cross-hatch brush in yellow";
    EXPECT_TRUE(solid) << "solid brush in magenta";

    // After the last drawing, the stock black pen goes in, and the caller's pen
    // (selected once, by the test) never comes back.
    DWORD minePen = 0;
    for (const auto &p : log.pens)
        if (p.second.width == 5 && p.second.colour == RGB(1, 2, 3)) minePen = p.first;
    ASSERT_NE(minePen, 0u);
    ASSERT_FALSE(log.selectionsAt.empty());
    EXPECT_EQ(log.selectionsAt.back().second, 0x80000000u | BLACK_PEN);
    EXPECT_GT(log.selectionsAt.back().first, log.lastPolyline);
    int mineSelected = 0;
    for (DWORD sel : log.penSelections) mineSelected += sel == minePen;
    EXPECT_EQ(mineSelected, 1);
    // Every pen the engine made is deleted again.
    for (const auto &p : log.pens) {
        if (p.first == minePen) continue;
        SCOPED_TRACE(p.first);
        EXPECT_NE(std::find(log.deleted.begin(), log.deleted.end(), p.first), log.deleted.end());
    }
}

// ---- Drawing phases: batches, caches and state --------------------------------------

// A scene as the interpreter sends it: boxes of many brushes, some overlapping boxes
// of earlier colours, runs of one box and of more than a region takes, solid, dashed
// and cased lines, and a clear in the middle.
void DrawScene(DlState *s) {
    s->fillBg = -1;
    s->lineBg = -1;
    for (int colour = RED; colour <= TEAL; ++colour) {
        s->fillFg = colour;
        s->fillStyle = colour == YELLOW ? -3 : 0;
        const int n = colour == GREEN ? 1 : colour == BLUE ? 70 : 9;  // one box, a long run, a short one
        for (int i = 0; i < n; ++i) {
            const int x = 10 + 23 * (colour - RED) + (i % 5), y = 5 + i;
            _md_fill_box(s, x, y, x + 30 + (i * 7) % 11, y);
        }
        const int16_t outline[] = {int16_t(10 + 23 * (colour - RED)), 4, int16_t(45 + 23 * (colour - RED)), 40,
                                   int16_t(12 + 23 * (colour - RED)), 70};
        s->lineFg = BLACK;
        s->lineStyle = colour == MAGENTA ? 2 : 0;  // one dashed run among the solid ones
        _md_draw_polyline(s, 3, outline);
    }
    // Rows that repeat the one above, hatched, as steep edges give them.
    s->fillFg = RED;
    s->fillStyle = -4;
    for (int i = 0; i < 40; ++i) _md_fill_box(s, 60, 100 + i, 90 + (i / 13), 100 + i);
    s->lineBg = WHITE;
    const int16_t road[] = {0, 90, 200, 95, 230, 60};
    const ZrLineLayer layers[] = {{1, 0, RED, -1}, {2, 0, BLACK, -1}, {0, 0, 0, 0}};
    _md_draw_styled_polyline(s, 3, road, layers);
    s->fillFg = GREY;
    s->fillStyle = 0;
    _md_fill_box(s, 100, 20, 150, 110);  // over earlier boxes and lines
    const int16_t over[] = {90, 0, 160, 120};
    s->lineStyle = 0;
    s->lineFg = BLUE;
    _md_draw_polyline(s, 2, over);
}

// The same scene drawn with each call going straight to GDI, and inside a drawing
// phase where the device gathers boxes into regions and runs into PolyPolylines,
// must give the same pixels: with the plain mapping, and with the mapping, origin
// and clipping the map server's containers give the context.
TEST_F(DisplayDevice, PhaseBatchesDrawTheSamePixelsAsSingleCalls) {
    struct Case {
        const char *name;
        bool scaled, clipped;
    };
    const Case cases[] = {{"plain", false, false}, {"anisotropic with origin", true, false},
                          {"clip region", false, true}, {"both", true, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DibSurface direct(260, 160, kPaper), batched(260, 160, kPaper);
        for (DibSurface *surf : {&direct, &batched}) {
            HDC dc = surf->dc();
            if (c.scaled) {
                SetMapMode(dc, MM_ANISOTROPIC);
                SetWindowExtEx(dc, 240, 120, nullptr);
                SetViewportExtEx(dc, 251, 133, nullptr);
                SetViewportOrgEx(dc, 3, 7, nullptr);
            }
            if (c.clipped) {
                HRGN clip = CreateEllipticRgn(20, 10, 230, 150);
                SelectClipRgn(dc, clip);
                DeleteObject(clip);
            }
            Attached a(inst_, dc, 240, 120);
            ASSERT_NE(a.c, nullptr);
            const bool phase = surf == &batched;
            if (phase) _md_draw_phase(a.s(), 0);
            DrawScene(a.s());
            if (phase) _md_draw_phase(a.s(), 1);
            a.release();
        }
        int differ = 0;
        for (int y = 0; y < 160; ++y)
            for (int x = 0; x < 260; ++x) differ += direct.pixel(x, y) != batched.pixel(x, y);
        EXPECT_EQ(differ, 0);
        EXPECT_GT(batched.count(kTable[BLUE]), 70) << "the scene was drawn";
    }
}

// What a phase gathers reaches the context at the latest when the engine lets the
// context go, and before anything else is drawn over it.
TEST_F(DisplayDevice, GatheredBoxesAreDrawnBeforeAnythingElse) {
    DibSurface surf(100, 60, kPaper);
    HBRUSH mine = CreateSolidBrush(RGB(1, 2, 3));
    HGDIOBJ original = SelectObject(surf.dc(), mine);
    {
        Attached a(inst_, surf.dc(), 100, 60);
        ASSERT_NE(a.c, nullptr);
        DlState *s = a.s();
        _md_draw_phase(s, 0);
        s->fillBg = -1;
        s->fillStyle = 0;
        s->fillFg = RED;
        for (int y = 0; y < 40; ++y) _md_fill_box(s, 0, y, 49, y);  // more than one region holds
        EXPECT_EQ(surf.count(kTable[RED]), 0) << "gathered, not yet drawn";
        s->fillFg = GREEN;
        _md_fill_box(s, 20, 10, 29, 19);  // another brush: the red goes first
        EXPECT_EQ(surf.count(kTable[RED]), 50 * 40);
        EXPECT_EQ(surf.count(kTable[GREEN]), 0);
        a.release();  // the phase never ended: the release draws what waits
        EXPECT_EQ(surf.count(kTable[RED]), 50 * 40 - 100);
        EXPECT_EQ(surf.count(kTable[GREEN], 20, 10, 30, 20), 100);
        EXPECT_EQ(GetCurrentObject(surf.dc(), OBJ_BRUSH), mine) << "the caller's brush is back";
        _md_draw_phase(s, 1);
    }
    SelectObject(surf.dc(), original);
    DeleteObject(mine);
}

// One step of a drawing run: a polygon in a solid fill, or a line in a pen.
struct Step {
    bool fill;
    int colour;
    int16_t style;  // lines: 0 solid, 2 dashed
    std::vector<int16_t> points;
};

// The closed outline of a ring as the interpreter sends a feature's boundary line:
// the ring's points and its first again, a point that repeats the one before once.
std::vector<int16_t> Closed(const std::vector<int16_t> &ring) {
    std::vector<int16_t> out;
    for (size_t i = 0; i <= ring.size(); i += 2) {
        const int16_t x = ring[i % ring.size()], y = ring[i % ring.size() + 1];
        if (out.empty() || out[out.size() - 2] != x || out.back() != y) out.insert(out.end(), {x, y});
    }
    return out;
}

// Neighbours with slanted shared edges, one with a repeated corner, and a thin one.
const std::vector<int16_t> kLeft = {10, 10, 60, 14, 52, 70, 12, 64};
const std::vector<int16_t> kRight = {60, 14, 110, 8, 118, 66, 52, 70};
const std::vector<int16_t> kRepeated = {52, 70, 118, 66, 118, 66, 90, 110, 40, 104};
const std::vector<int16_t> kThin = {20, 80, 21, 80, 70, 118};
const std::vector<int16_t> kAcross = {30, 20, 90, 24, 86, 60, 34, 56};  // over kLeft's right edge

// The steps as plain GDI draws them one by one: the fill with the null pen by the
// winding rule, the line in its own pen.
void DrawStepsDirectly(HDC dc, const std::vector<Step> &steps) {
    SetPolyFillMode(dc, WINDING);
    SetBkMode(dc, TRANSPARENT);
    for (const Step &st : steps) {
        std::vector<POINT> pts;
        for (size_t i = 0; i + 1 < st.points.size(); i += 2) pts.push_back({st.points[i], st.points[i + 1]});
        if (st.fill) {
            HBRUSH brush = CreateSolidBrush(kTable[st.colour]);
            HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, GetStockObject(NULL_PEN));
            Polygon(dc, pts.data(), static_cast<int>(pts.size()));
            SelectObject(dc, oldBrush);
            SelectObject(dc, oldPen);
            DeleteObject(brush);
        } else {
            HPEN pen = CreatePen(st.style ? PS_DASH : PS_SOLID, 0, kTable[st.colour]);
            HGDIOBJ old = SelectObject(dc, pen);
            Polyline(dc, pts.data(), static_cast<int>(pts.size()));
            SelectObject(dc, old);
            DeleteObject(pen);
        }
    }
}

// A feature's boundary line after its fill is drawn by the fill's PolyPolygon with the
// line's pen; whatever the device joins or keeps apart, the pixels are those of each
// fill and line drawn in turn: a later fill still covers an earlier outline, a line
// that is not the outline (turned, dashed, in another pen, one of two) is drawn as a
// line.
TEST_F(DisplayDevice, OutlinesDrawnWithTheirFillsGiveThePixelsOfEachInTurn) {
    const auto fill = [](int colour, const std::vector<int16_t> &ring) { return Step{true, colour, 0, ring}; };
    const auto line = [](int colour, const std::vector<int16_t> &points, int16_t style = 0) {
        return Step{false, colour, style, points};
    };
    std::vector<int16_t> turned(kLeft.begin() + 2, kLeft.end());  // starts on the second corner
    turned.insert(turned.end(), kLeft.begin(), kLeft.begin() + 4);
    struct Case {
        const char *name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"fill then outline, neighbours in one colour",
         {fill(RED, kLeft), line(BLACK, Closed(kLeft)), fill(RED, kRight), line(BLACK, Closed(kRight)),
          fill(RED, kRepeated), line(BLACK, Closed(kRepeated)), fill(GREEN, kThin), line(BLACK, Closed(kThin))}},
        {"a later fill over an earlier outline",
         {fill(RED, kLeft), line(BLACK, Closed(kLeft)), fill(RED, kAcross), line(BLUE, Closed(kAcross)),
          fill(RED, kRepeated), line(BLACK, Closed(kRepeated)), fill(RED, kThin)}},
        {"two fills of one brush, then both outlines",
         {fill(BLUE, kLeft), fill(BLUE, kRight), line(BLACK, Closed(kLeft)), line(BLACK, Closed(kRight)),
          fill(YELLOW, kRepeated)}},
        {"two fills, one outline, then another line",
         {fill(BLUE, kLeft), fill(BLUE, kRight), line(BLACK, Closed(kLeft)), line(GREEN, {0, 40, 127, 40}),
          fill(YELLOW, kRepeated)}},
        {"outlines in two pens",
         {fill(BLUE, kLeft), fill(BLUE, kRight), line(BLACK, Closed(kLeft)), line(RED, Closed(kRight))}},
        {"outline turned, dashed, open",
         {fill(MAGENTA, kLeft), line(BLACK, turned), fill(MAGENTA, kRight), line(BLACK, Closed(kRight), 2),
          fill(TEAL, kRepeated), line(BLACK, kRepeated)}},
        {"outline first, fill over it",
         {line(BLACK, Closed(kRight)), fill(RED, kRight), line(BLACK, Closed(kRight)), line(BLACK, Closed(kLeft))}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        DibSurface direct(128, 128, kPaper), device(128, 128, kPaper);
        // A line first: the device sets its raster operation once, drawing what waits.
        std::vector<Step> steps = {line(GREY, {0, 127, 127, 127})};
        steps.insert(steps.end(), c.steps.begin(), c.steps.end());
        DrawStepsDirectly(direct.dc(), steps);
        {
            Attached a(inst_, device.dc(), 128, 128);
            ASSERT_NE(a.c, nullptr);
            DlState *s = a.s();
            s->lineBg = -1;
            _md_draw_phase(s, 0);
            s->fillStyle = 0;
            for (const Step &st : steps) {
                const int32_t n = static_cast<int32_t>(st.points.size() / 2);
                if (st.fill) {
                    s->fillFg = st.colour;
                    _md_fill_polygon(s, n, st.points.data());
                } else {
                    s->lineFg = st.colour;
                    s->lineStyle = st.style;
                    _md_draw_polyline(s, n, st.points.data());
                }
            }
            _md_draw_phase(s, 1);
            a.release();
        }
        int differ = 0;
        for (int y = 0; y < 128; ++y)
            for (int x = 0; x < 128; ++x) differ += direct.pixel(x, y) != device.pixel(x, y);
        EXPECT_EQ(differ, 0);
        EXPECT_GT(device.count(kTable[BLACK]), 100) << "the outlines were drawn";
    }
}

// The release leaves the context with the background the drawing asked for last, as
// when every drawing set it, though solid lines and fills never needed it.
TEST_F(DisplayDevice, TheReleaseLeavesTheBackgroundTheDrawingAskedFor) {
    struct Case {
        int32_t lineBg, fillBg;
        bool lineLast;
        int mode;
        COLORREF colour;
    };
    const COLORREF mine = RGB(1, 2, 3);
    const Case cases[] = {
        {-1, WHITE, true, TRANSPARENT, kTable[WHITE]},
        {YELLOW, -1, true, OPAQUE, kTable[YELLOW]},
        {-1, WHITE, false, OPAQUE, kTable[WHITE]},
        {-1, -1, false, TRANSPARENT, mine},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "line " << c.lineBg << ", fill " << c.fillBg << (c.lineLast ? ", line last" : ""));
        DibSurface surf(60, 60, kPaper);
        SetBkMode(surf.dc(), c.mode == OPAQUE ? TRANSPARENT : OPAQUE);
        SetBkColor(surf.dc(), mine);
        Attached a(inst_, surf.dc(), 60, 60);
        ASSERT_NE(a.c, nullptr);
        DlState *s = a.s();
        _md_draw_phase(s, 0);
        s->lineFg = RED;
        s->lineBg = c.lineBg;
        s->fillFg = BLUE;
        s->fillBg = c.fillBg;
        s->fillStyle = 0;
        const int16_t pts[] = {5, 5, 50, 5};
        for (int i = 0; i < 2; ++i) {
            if (c.lineLast == (i == 1))
                _md_draw_polyline(s, 2, pts);
            else
                _md_fill_box(s, 10, 10, 20, 20);
        }
        _md_draw_phase(s, 1);
        a.release();
        EXPECT_EQ(GetBkMode(surf.dc()), c.mode);
        EXPECT_EQ(GetBkColor(surf.dc()), c.colour);
        EXPECT_EQ(surf.count(kTable[RED]), 45);
    }
}

struct StateLog {
    int bkMode = 0, bkColour = 0, rop = 0, brushes = 0, pens = 0, polylines = 0;
};

int CALLBACK CountState(HDC, HANDLETABLE *, const ENHMETARECORD *rec, int, LPARAM data) {
    auto *log = reinterpret_cast<StateLog *>(data);
    switch (rec->iType) {
    case EMR_SETBKMODE: ++log->bkMode; break;
    case EMR_SETBKCOLOR: ++log->bkColour; break;
    case EMR_SETROP2: ++log->rop; break;
    case EMR_CREATEBRUSHINDIRECT: ++log->brushes; break;
    case EMR_CREATEPEN: ++log->pens; break;
    case EMR_POLYLINE16:
    case EMR_POLYLINE: ++log->polylines; break;
    default: break;
    }
    return 1;
}

// A theme of 16 colours over many features: each brush and pen is made once, the
// raster operation is set once, and the background, which solid boxes and lines do
// not show, only at the release, as the drawing left it (counted in the records of a
// metafile, which draws every box by itself); a dashed line shows it and gets it.
TEST_F(DisplayDevice, PensBrushesAndStateAreSetOnlyWhenTheyChange) {
    HDC mf = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(mf, nullptr);
    int colours[16];
    for (int i = 0; i < 16; ++i) colours[i] = ZrAllocColor(inst_, 10 * i, 255 - 10 * i, 7, 0);
    {
        Attached a(inst_, mf, 200, 150);
        ASSERT_NE(a.c, nullptr);
        DlState *s = a.s();
        _md_draw_phase(s, 0);
        s->fillStyle = 0;
        s->fillBg = WHITE;
        s->lineBg = -1;
        for (int feature = 0; feature < 160; ++feature) {
            s->fillFg = colours[(feature * 7) % 16];
            _md_fill_box(s, feature, 0, feature, 10);
            _md_fill_box(s, feature, 11, feature, 20);
            s->lineFg = feature % 2 ? BLACK : RED;
            const int16_t outline[] = {int16_t(feature), 30, int16_t(feature), 40};
            _md_draw_polyline(s, 2, outline);
        }
        _md_draw_phase(s, 1);
        a.release();
    }
    HENHMETAFILE emf = CloseEnhMetaFile(mf);
    ASSERT_NE(emf, nullptr);
    StateLog log;
    ASSERT_TRUE(EnumEnhMetaFile(nullptr, emf, CountState, &log, nullptr));
    DeleteEnhMetaFile(emf);
    EXPECT_EQ(log.brushes, 16);
    EXPECT_EQ(log.pens, 2);
    EXPECT_EQ(log.polylines, 160) << "a metafile keeps one record per run";
    // Fills ask for an opaque white background, lines for a transparent one: the
    // context gets the last of them, with the white, once.
    EXPECT_EQ(log.bkColour, 1);
    EXPECT_EQ(log.bkMode, 1);
    EXPECT_EQ(log.rop, 1);
}

// ---- Own-window mode ------------------------------------------------------------

struct Event {
    int code;
    int16_t x, y;
    ZrClientRecord *client;
};

// Takes events without waiting until none is left, skipping repaints.
std::vector<Event> TakeAll(ZrClientRecord *which) {
    std::vector<Event> out;
    for (int i = 0; i < 1000; ++i) {
        ZrClientRecord *c = which;
        int16_t x = -999, y = -999;
        int code = _md_wait_event_on(1, &c, &x, &y, 0);
        if (code == ZR_EV_NONE) break;
        if (code != ZR_EV_REPAINT) out.push_back({code, x, y, c});
    }
    return out;
}

bool HaveDisplay() {
    if (GetSystemMetrics(SM_CXSCREEN) <= 0) return false;
    HWND probe = CreateWindowA("STATIC", "probe", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, nullptr, nullptr);
    if (!probe) return false;
    DestroyWindow(probe);
    return true;
}

class OwnWindow : public DisplayDevice {
protected:
    void SetUp() override {
        ASSERT_EQ(ZrInit(), 1);
        if (!HaveDisplay()) GTEST_SKIP() << "no window system to open windows on";
        hinst_ = GetModuleHandle(nullptr);
        inst_ = ZrOpenDevice(ZR_CLASS_DISPLAY, static_cast<int32_t>(reinterpret_cast<intptr_t>(hinst_)), 0);
        ASSERT_EQ(inst_, 1);
        // Keep the pointer off the windows so no real mouse input reaches them.
        SetCursorPos(GetSystemMetrics(SM_CXSCREEN) - 1, GetSystemMetrics(SM_CYSCREEN) - 1);
    }
    ZrClientRecord *Open(double x, double y, double w, double h) {
        ZrClientRecord *c = _ZrCreateClientRect(inst_, x, y, w, h);
        if (c) TakeAll(c);  // creation paints
        return c;
    }
    static HWND Hwnd(const ZrClientRecord *c) { return zr_windows[c->window].hwnd; }
    HINSTANCE hinst_ = nullptr;
};

TEST_F(OwnWindow, CreatesAnEngineWindowOfTheRegisteredClass) {
    ZrClientRecord *c = Open(0.1, 0.1, 0.4, 0.3);
    ASSERT_NE(c, nullptr);
    HWND hwnd = Hwnd(c);
    ASSERT_TRUE(IsWindow(hwnd));
    EXPECT_TRUE(IsWindowVisible(hwnd));

    char text[64] = {};
    GetClassNameA(hwnd, text, sizeof text);
    EXPECT_STREQ(text, "Zentrova");
    GetWindowTextA(hwnd, text, sizeof text);
    EXPECT_STREQ(text, "Zentrova");
    const LONG style = GetWindowLongA(hwnd, GWL_STYLE);
    for (LONG bit : {WS_CAPTION, WS_SYSMENU, WS_THICKFRAME, WS_MINIMIZEBOX, WS_MAXIMIZEBOX}) {
        SCOPED_TRACE(bit);
        EXPECT_EQ(style & bit, bit);
    }
    EXPECT_NE(GetClassLongPtrA(hwnd, GCLP_HICON), 0) << "icon ZrIcon from the program's resources";
    EXPECT_EQ(reinterpret_cast<HBRUSH>(GetClassLongPtrA(hwnd, GCLP_HBRBACKGROUND)), GetStockObject(BLACK_BRUSH));

    HMENU sys = GetSystemMenu(hwnd, FALSE);
    ASSERT_NE(sys, nullptr);
    char item[64] = {};
    EXPECT_GT(GetMenuStringA(sys, 100, item, sizeof item, MF_BYCOMMAND), 0);
    EXPECT_STREQ(item, "A&bout Zentrova");

    // Placed where the client's base and size put it, in screen pixels.
    int16_t left, top, width, height;
    ZrMapToDevice(inst_, 0.1, 0.1, &left, &top);
    ZrMapToDevice(inst_, 0.4, 0.3, &width, &height);
    RECT r;
    GetWindowRect(hwnd, &r);
    EXPECT_EQ(r.left, left);
    EXPECT_EQ(r.top, top);
    EXPECT_EQ(r.right - r.left, width);
    EXPECT_EQ(r.bottom - r.top, height);
    // The client's size is the outer size again; its origin is half the inner size.
    const ZrDeviceData *d = _ZrInstanceData(inst_);
    EXPECT_NEAR(c->sizeX, 0.4, 1.0 / d->extent);
    EXPECT_NEAR(c->sizeY, 0.3, 1.0 / d->extent);
    RECT inner;
    GetClientRect(hwnd, &inner);
    EXPECT_NEAR(c->originX, inner.right / d->extent / 2, 1e-9);
    EXPECT_EQ(zr_windows[c->window].width, inner.right);
    EXPECT_EQ(zr_windows[c->window].height, inner.bottom);
    EXPECT_EQ(c->dstate.winXMax, 2 * inner.right);
    EXPECT_EQ(c->dstate.winYMax, 2 * inner.bottom);

    ASSERT_EQ(ZrDeleteWindow(c), 1);
    EXPECT_FALSE(IsWindow(hwnd));
    ZrExit();
    WNDCLASSA wc;
    EXPECT_FALSE(GetClassInfoA(hinst_, "Zentrova", &wc)) << "class unregistered when the device closes";
}

TEST_F(OwnWindow, WindowMessagesBecomeEvents) {
    ZrClientRecord *c = Open(0.1, 0.1, 0.4, 0.3);
    ASSERT_NE(c, nullptr);
    HWND hwnd = Hwnd(c);

    PostMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(7, 8));  // dropped: motion is off
    PostMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(30, 40));
    PostMessageA(hwnd, WM_LBUTTONUP, 0, MAKELPARAM(-5 & 0xFFFF, 41));
    PostMessageA(hwnd, WM_MBUTTONDOWN, MK_MBUTTON, MAKELPARAM(50, 60));
    PostMessageA(hwnd, WM_MBUTTONUP, 0, MAKELPARAM(51, 61));
    PostMessageA(hwnd, WM_CHAR, 'a', 0);
    PostMessageA(hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
    PostMessageA(hwnd, WM_COMMAND, 1234, 0);                 // menu command
    PostMessageA(hwnd, WM_COMMAND, 300, MAKELPARAM(5, 0));   // from a control: ignored
    PostMessageA(hwnd, WM_COMMAND, 260, MAKELPARAM(5, 1));   // function-key command
    PostMessageA(hwnd, WM_COMMAND, 283, MAKELPARAM(5, 1));   // out of the range: ignored
    PostMessageA(hwnd, WM_KEYDOWN, VK_F2, 0x003C0001);      // accelerator "FunctionKeys"

    const struct {
        int code;
        int16_t x, y;
    } want[] = {
        {ZR_EV_LEFT_DOWN, 30, 40}, {ZR_EV_LEFT_UP, -5, 41}, {ZR_EV_MIDDLE_DOWN, 50, 60}, {ZR_EV_MIDDLE_UP, 51, 61},
        {'a', 0, 0},               {ZR_EV_CLOSE, 0, 0},     {1234, 0, 0},                {260, 0, 0},
        // an accelerator's command comes with its whole first parameter
        {MAKEWPARAM(258, 1), 0, 0},
    };
    std::vector<Event> got = TakeAll(c);
    ASSERT_EQ(got.size(), std::size(want));
    for (size_t i = 0; i < got.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(got[i].code, want[i].code);
        EXPECT_EQ(got[i].x, want[i].x);
        EXPECT_EQ(got[i].y, want[i].y);
        EXPECT_EQ(got[i].client, c);
    }

    // Nothing left: 256, and the arguments stay as they were.
    ZrClientRecord *arg = c;
    int16_t x = 123, y = 456;
    EXPECT_EQ(_md_wait_event_on(1, &arg, &x, &y, 0), ZR_EV_NONE);
    EXPECT_EQ(arg, c);
    EXPECT_EQ(x, 123);
    EXPECT_EQ(y, 456);

    // With motion on, moves are reported in order with the rest.
    _md_enable_motion(c, 1);
    EXPECT_TRUE(zr_windows[c->window].flags & ZR_WINFLAG_MOTION);
    PostMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(1, 2));
    PostMessageA(hwnd, WM_MOUSEMOVE, 0, MAKELPARAM(3, 4));
    PostMessageA(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 6));
    got = TakeAll(c);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0].code, ZR_EV_MOTION);
    EXPECT_EQ(got[0].x, 1);
    EXPECT_EQ(got[1].code, ZR_EV_MOTION);
    EXPECT_EQ(got[1].y, 4);
    EXPECT_EQ(got[2].code, ZR_EV_LEFT_DOWN);
    _md_enable_motion(c, 0);
    EXPECT_FALSE(zr_windows[c->window].flags & ZR_WINFLAG_MOTION);
}

TEST_F(OwnWindow, RepaintQuitAndResize) {
    ZrClientRecord *c = Open(0.1, 0.1, 0.4, 0.3);
    ASSERT_NE(c, nullptr);
    HWND hwnd = Hwnd(c);

    InvalidateRect(hwnd, nullptr, TRUE);
    ZrClientRecord *arg = c;
    int16_t x = 9, y = 9;
    EXPECT_EQ(_md_wait_event_on(1, &arg, &x, &y, 0), ZR_EV_REPAINT);
    EXPECT_EQ(arg, c);
    EXPECT_EQ(x, 0);
    EXPECT_EQ(y, 0);

    // A quit posted to the window is a close request, whether the caller waits or not.
    for (int32_t wait : {0, 1}) {
        SCOPED_TRACE(testing::Message() << "wait " << wait);
        PostMessageA(hwnd, WM_CHAR, 'q', 0);
        PostMessageA(hwnd, WM_QUIT, 0, 0);
        for (int code : {int('q'), int(ZR_EV_CLOSE)}) {
            arg = c;
            EXPECT_EQ(_md_wait_event_on(1, &arg, &x, &y, wait), code);
            EXPECT_EQ(arg, c);
        }
    }
    EXPECT_TRUE(TakeAll(c).empty());

    // A new size reaches the window entry, the clip rectangle and the client.
    ASSERT_TRUE(SetWindowPos(hwnd, nullptr, 0, 0, 300, 200, SWP_NOMOVE | SWP_NOZORDER));
    RECT inner;
    GetClientRect(hwnd, &inner);
    const ZrWindowEntry &w = zr_windows[c->window];
    EXPECT_EQ(w.width, inner.right);
    EXPECT_EQ(w.height, inner.bottom);
    EXPECT_EQ(c->dstate.winXMax, 2 * inner.right);
    EXPECT_EQ(c->dstate.winYMax, 2 * inner.bottom);
    const ZrDeviceData *d = _ZrInstanceData(inst_);
    EXPECT_NEAR(c->sizeX, 300 / d->extent, 1e-9);
    EXPECT_NEAR(c->sizeY, 200 / d->extent / d->aspect, 1e-9);
}

TEST_F(OwnWindow, AnyClientServesWindowsInTableOrder) {
    ZrClientRecord *first = Open(0.05, 0.05, 0.2, 0.2);
    ZrClientRecord *second = Open(0.4, 0.05, 0.2, 0.2);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_LT(first->window, second->window);
    TakeAll(ZR_ANY_CLIENT);

    // Queue both windows' events first, the second window's first in time.
    PostMessageA(Hwnd(second), WM_CHAR, 'x', 0);
    PostMessageA(Hwnd(first), WM_CHAR, 'y', 0);
    PostMessageA(Hwnd(second), WM_CHAR, 'z', 0);
    testsupport::PumpMessages();

    // A request for one client passes over the other's queue.
    ZrClientRecord *arg = second;
    int16_t x = 0, y = 0;
    EXPECT_EQ(_md_wait_event_on(1, &arg, &x, &y, 0), 'x');
    EXPECT_EQ(arg, second);

    std::vector<Event> got = TakeAll(ZR_ANY_CLIENT);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, 'y');
    EXPECT_EQ(got[0].client, first);
    EXPECT_EQ(got[1].code, 'z');
    EXPECT_EQ(got[1].client, second);
}

TEST_F(OwnWindow, RealMouseInputReachesTheWindow) {
    ZrClientRecord *c = Open(0.1, 0.1, 0.4, 0.3);
    ASSERT_NE(c, nullptr);
    HWND hwnd = Hwnd(c);
    SetForegroundWindow(hwnd);
    POINT p = {40, 50};
    ClientToScreen(hwnd, &p);
    ASSERT_TRUE(SetCursorPos(p.x, p.y));
    TakeAll(c);  // whatever the move itself produced

    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ASSERT_EQ(SendInput(2, in, sizeof(INPUT)), 2u);
    std::vector<Event> got;
    for (int i = 0; i < 50 && got.size() < 2; ++i) {
        for (const Event &e : TakeAll(c))
            if (e.code != ZR_EV_MOTION) got.push_back(e);
        if (got.size() < 2) Sleep(20);
    }
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[0].code, ZR_EV_LEFT_DOWN);
    EXPECT_EQ(got[1].code, ZR_EV_LEFT_UP);
    for (const Event &e : got) {
        EXPECT_EQ(e.x, 40);
        EXPECT_EQ(e.y, 50);
    }
}

TEST_F(OwnWindow, DrawsIntoItsWindow) {
    ZrClientRecord *c = Open(0.1, 0.1, 0.4, 0.3);
    ASSERT_NE(c, nullptr);
    HWND hwnd = Hwnd(c);
    TakeAll(c);
    DlState *s = &c->dstate;
    s->fillFg = RED;
    s->fillStyle = 0;
    _md_fill_box(s, 20, 10, 119, 59);
    s->fillFg = GREEN;
    s->fillStyle = -3;
    s->fillBg = -1;
    _md_fill_box(s, 140, 10, 203, 73);
    _md_release_dc(s);

    RECT inner;
    GetClientRect(hwnd, &inner);
    DibSurface shot(inner.right, inner.bottom, kPaper);
    ASSERT_TRUE(testsupport::CaptureWindow(hwnd, shot));
    shot.saveBmp("mddisplay_window.bmp");
    EXPECT_EQ(shot.count(kTable[RED], 20, 10, 120, 60), 100 * 50);
    EXPECT_EQ(shot.count(kTable[RED]), 100 * 50);
    int hatch = shot.count(kTable[GREEN], 140, 10, 204, 74);
    EXPECT_GT(hatch, 0);
    EXPECT_LT(hatch, 64 * 64);
    // The class background shows elsewhere, and in the gaps of the hatch.
    EXPECT_EQ(shot.pixel(5, 5), kTable[BLACK]);
    EXPECT_EQ(shot.count(kTable[BLACK], 140, 10, 204, 74) + hatch, 64 * 64);
}

}  // namespace
