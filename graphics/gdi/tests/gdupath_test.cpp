// Filled paths on 24-bit DIB sections: complex fills cut to a path with a hole, by the
// clip region and by the two exclusive-or passes, over plain and striped backgrounds;
// the drawing order and drawn bounds of GduDrawPath; uniform fills against GDI's own
// whatever another caller leaves in the context, and the process's GDI objects counted
// around many fills; failures reported; the metafile route walked with EnumMetaFile; a
// linear fountain and the metafile bands written for the Python checks
// (fixtures/gdupath_ref.py); a swatch sheet for review.
#include <gtest/gtest.h>
#include <winternl.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "graphics/records/records.h"
#include "testsupport/gdudraw.h"
#include "graphics/gdi/gduflat.h"
#include "graphics/gdi/gdufount.h"
#include "graphics/gdi/gduinit.h"
#include "graphics/gdi/gduoutline.h"
#include "graphics/gdi/gdupath.h"
#include "testsupport/gdutest.h"
#include "base/base.h"
#include "graphics/geometry/geometry.h"

namespace {

constexpr int W = 240, H = 160;

using gdudraw::Rgb;

FillRecord Fountain(int kind, int steps, int angle = 0, int pad = 0) {
    FillRecord f;
    std::memset(&f, 0, sizeof f);
    f.type = FILL_FOUNTAIN;
    f.fountain.kind = static_cast<uint16_t>(kind);
    f.fountain.steps = static_cast<uint16_t>(steps);
    f.fountain.angle = angle;
    f.fountain.edgePad = static_cast<int16_t>(pad);
    f.fountain.stopCount = 2;
    f.fountain.stops[0].color = Rgb(255, 0, 0);
    f.fountain.stops[1].color = Rgb(0, 0, 255);
    f.fountain.stops[1].position = 100;
    return f;
}

FillRecord Uniform(int r, int g, int b) {
    FillRecord f;
    std::memset(&f, 0, sizeof f);
    f.type = FILL_UNIFORM;
    f.uniform.color = Rgb(r, g, b);
    return f;
}

// An 8 by 8 one-bit pattern (a checker of 4-pixel squares) in the block layout: rows
// padded to 16 bits.
MemHandle Pattern() {
    MemHandle h = 0;
    void *p = nullptr;
    if (!MemAllocLock(&h, &p, 48 + 16)) return 0;
    uint8_t *b = static_cast<uint8_t *>(p);
    std::memset(b, 0, 64);
    BITMAPINFOHEADER header = {};
    header.biSize = 40;
    header.biWidth = 8;
    header.biHeight = 8;
    header.biPlanes = 1;
    header.biBitCount = 1;
    std::memcpy(b, &header, 40);
    b[44] = b[45] = b[46] = 255;
    for (int row = 0; row < 8; ++row) b[48 + 2 * row] = (row < 4) ? 0xF0 : 0x0F;
    MemUnlock(h);
    return h;
}

FillRecord TwoColor(MemHandle pattern) {
    FillRecord f;
    std::memset(&f, 0, sizeof f);
    f.type = FILL_MONOBITMAP1;
    f.twoColor.pattern = pattern;
    f.twoColor.tileWidth = 16;
    f.twoColor.tileHeight = 16;
    f.twoColor.foreground = Rgb(0, 128, 0);
    f.twoColor.background = Rgb(255, 255, 0);
    return f;
}

FillRecord Tiled(int type, int w, int h) {
    FillRecord f;
    std::memset(&f, 0, sizeof f);
    f.type = static_cast<uint16_t>(type);
    f.tiled.tileData = 77;
    f.tiled.tileWidth = w;
    f.tiled.tileHeight = h;
    f.tiled.pictureRect[0] = 0;
    f.tiled.pictureRect[1] = 100;
    f.tiled.pictureRect[2] = 100;
    f.tiled.pictureRect[3] = 0;
    return f;
}

// The tile: its window light cyan with a magenta square in the lower-left quarter; counted.
int g_tileCalls = 0;
int DrawTile(CGIContext *ctx, uint32_t data, uintptr_t) {
    ++g_tileCalls;
    if (data != 77) return 0;
    HGDIOBJ pen = SelectObject(ctx->hdc, GetStockObject(NULL_PEN));
    const POINT whole[5] = {{0, 0}, {0, 100}, {100, 100}, {100, 0}, {0, 0}};
    const POINT square[5] = {{0, 0}, {0, 50}, {50, 50}, {50, 0}, {0, 0}};
    for (int k = 0; k < 2; ++k) {
        HBRUSH brush = CreateSolidBrush(k ? RGB(255, 0, 255) : RGB(128, 255, 255));
        HGDIOBJ old = SelectObject(ctx->hdc, brush);
        CGIPolygon(ctx, k ? square : whole, 5);
        SelectObject(ctx->hdc, old);
        DeleteObject(brush);
    }
    SelectObject(ctx->hdc, pen);
    return 1;
}

// A square with a square hole; group flag on the first node to keep it off the region clip.
gdutest::Path Frame(bool forceMask) {
    gdutest::Path p;
    const uint8_t start = static_cast<uint8_t>(0x0C | (forceMask ? NODE_GROUP : 0));
    p.Polygon({{30, 20}, {210, 20}, {210, 140}, {30, 140}}, start);
    p.Polygon({{90, 60}, {150, 60}, {150, 100}, {90, 100}}, 0x0C);
    return p;
}

void Stripes(gdudraw::Target &t) {
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x)
            if (((x / 3) + (y / 5)) & 1) SetPixel(t.dc, x, y, RGB(40 + x % 50, 90, 200 - y % 60));
    GdiFlush();
}

// 1 inside the path's uniform fill, as GDI rasterises it.
std::vector<uint8_t> Inside(bool forceMask) {
    gdudraw::Target m(W, H);
    const gdutest::Path p = Frame(forceMask);
    const FillRecord black = Uniform(0, 0, 0);
    GduDrawPath(&m.gc, p.Count(), p.points.data(), p.nodes.data(), &black, nullptr, 0, nullptr, nullptr);
    std::vector<uint8_t> in(W * H);
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) in[y * W + x] = m.At(x, y) == 0;
    return in;
}
bool Near(const std::vector<uint8_t> &in, int x, int y, int d, int want) {
    for (int dy = -d; dy <= d; ++dy)
        for (int dx = -d; dx <= d; ++dx) {
            const int X = x + dx, Y = y + dy;
            if (X >= 0 && Y >= 0 && X < W && Y < H && in[Y * W + X] == want) return true;
        }
    return false;
}

struct Drawn {
    std::vector<uint32_t> pixels;
    int result;
};
Drawn DrawWith(const FillRecord &fill, bool forceMask, bool striped) {
    gdudraw::Target t(W, H);
    if (striped) Stripes(t);
    t.gc.tileProc = DrawTile;
    const gdutest::Path p = Frame(forceMask);
    const WorldRect reference = {30, 140, 210, 20};
    Drawn d;
    d.result = GduDrawPath(&t.gc, p.Count(), p.points.data(), p.nodes.data(), &fill, nullptr, 0, &reference, nullptr);
    GdiFlush();
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) d.pixels.push_back(t.At(x, y));
    return d;
}
std::vector<uint32_t> Background(bool striped) {
    gdudraw::Target t(W, H);
    if (striped) Stripes(t);
    std::vector<uint32_t> px;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) px.push_back(t.At(x, y));
    return px;
}

}  // namespace

TEST(GduPath, ComplexFillsByClipAndByMask) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    const MemHandle pattern = Pattern();
    ASSERT_NE(pattern, 0u);
    struct Kind {
        const char *name;
        FillRecord fill;
        double inside;  // share of inner pixels on which both methods agree
    };
    const std::vector<Kind> kinds = {
        {"linear", Fountain(1, 12, 30000000, 10), 0.99},
        {"radial", Fountain(2, 10), 0.99},
        {"conical", Fountain(3, 9, 45000000), 0.99},
        {"square", Fountain(4, 8, 20000000), 0.99},
        {"pattern", TwoColor(pattern), 0.99},
        {"bitmap", Tiled(FILL_COLORBITMAP, 40, 40), 0.99},
        {"texture", Tiled(FILL_TEXTURE, 1, 1), 0.99},
    };
    const std::vector<uint8_t> in = Inside(false), inMask = Inside(true);
    for (bool striped : {false, true}) {
        const std::vector<uint32_t> back = Background(striped);
        for (const Kind &k : kinds) {
            FillRecord before;
            std::memcpy(&before, &k.fill, sizeof before);
            const Drawn clip = DrawWith(k.fill, false, striped);
            const Drawn mask = DrawWith(k.fill, true, striped);
            EXPECT_EQ(std::memcmp(&before, &k.fill, sizeof before), 0) << k.name << ": the record was written";
            EXPECT_EQ(clip.result, 1) << k.name;
            EXPECT_EQ(mask.result, 1) << k.name;
            int outsideChanged = 0, agree = 0, inner = 0, paintedInside = 0;
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x) {
                    const int i = y * W + x;
                    // Outside the mask: every byte as it was, by either method (the clip
                    // may differ from the polygon on its edge pixels).
                    if (!inMask[i] && mask.pixels[i] != back[i]) ++outsideChanged;
                    if (!Near(in, x, y, 1, 1) && clip.pixels[i] != back[i]) ++outsideChanged;
                    if (!Near(in, x, y, 1, 0) && !Near(inMask, x, y, 1, 0)) {
                        ++inner;
                        // Clipped bands overlap outwards by a pixel: a colour of the
                        // masked picture within one pixel counts as agreeing.
                        bool same = false;
                        for (int dy = -1; dy <= 1 && !same; ++dy)
                            for (int dx = -1; dx <= 1 && !same; ++dx)
                                same = clip.pixels[i] == mask.pixels[(y + dy) * W + x + dx];
                        agree += same;
                        paintedInside += mask.pixels[i] != back[i];
                    }
                }
            EXPECT_EQ(outsideChanged, 0) << k.name << (striped ? " striped" : " plain");
            ASSERT_GT(inner, 10000);
            EXPECT_GE(agree, k.inside * inner) << k.name << (striped ? " striped" : " plain");
            EXPECT_GT(paintedInside, inner / 2) << k.name;
        }
    }
    MemFree(pattern);
}

TEST(GduPath, SecondPassRepeatsTheFirstWithoutTheCallback) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    const WorldRect rect = {30, 140, 210, 20};
    // A texture over the rectangle (two strips), and small tiles (one strip each).
    for (const FillRecord &fill : {Tiled(FILL_TEXTURE, 1, 1), Tiled(FILL_COLORBITMAP, 40, 40), Tiled(FILL_VECTOR, -30, 25)}) {
        gdudraw::Target t(W, H);
        Stripes(t);
        t.gc.tileProc = DrawTile;
        const std::vector<uint8_t> before = t.Bytes();
        g_tileCalls = 0;
        ASSERT_EQ(GduFillRectComplex(&t.gc, &rect, &fill, 1), 1);
        const int first = g_tileCalls;
        EXPECT_GE(first, 1);
        EXPECT_FALSE(t.Bytes() == before);
        ASSERT_EQ(GduFillRectComplex(&t.gc, &rect, &fill, 0), 1);
        EXPECT_EQ(g_tileCalls, first) << fill.type << ": the second pass called the tile callback";
        EXPECT_TRUE(t.Bytes() == before) << fill.type << ": the passes do not cancel";
    }
    // Tiles far larger than the picture: areas and byte counts beyond 32 bits still lay
    // one tile (drawn straight onto the context for the tiled kinds).
    for (const FillRecord &huge : {TwoColor(0), Tiled(FILL_COLORBITMAP, 150000, 150000)}) {
        FillRecord fill = huge;
        const MemHandle pattern = Pattern();
        if (fill.type == FILL_MONOBITMAP1) {
            fill.twoColor.pattern = pattern;
            fill.twoColor.tileWidth = fill.twoColor.tileHeight = 150000;
        }
        gdudraw::Target big(W, H);
        big.gc.tileProc = DrawTile;
        const gdutest::Path frame = Frame(true);
        EXPECT_EQ(GduDrawPath(&big.gc, frame.Count(), frame.points.data(), frame.nodes.data(), &fill, nullptr, 0,
                              &rect, nullptr),
                  1)
            << fill.type;
        GdiFlush();
        EXPECT_NE(big.Page(40, 30), 0xFFFFFFu) << fill.type;
        MemFree(pattern);
    }
    // A mirrored tile width draws the tile mirrored: its magenta quarter on the right.
    gdudraw::Target t(W, H);
    t.gc.tileProc = DrawTile;
    const FillRecord plain = Tiled(FILL_COLORBITMAP, 40, 40), mirrored = Tiled(FILL_COLORBITMAP, -40, 40);
    const gdutest::Path p = Frame(false);
    GduDrawPath(&t.gc, p.Count(), p.points.data(), p.nodes.data(), &plain, nullptr, 0, &rect, nullptr);
    GdiFlush();
    const uint32_t a = t.Page(35, 25), b = t.Page(65, 25);
    GduDrawPath(&t.gc, p.Count(), p.points.data(), p.nodes.data(), &mirrored, nullptr, 0, &rect, nullptr);
    GdiFlush();
    EXPECT_EQ(a, 0xFF00FFu);
    EXPECT_EQ(b, 0x80FFFFu);
    EXPECT_EQ(t.Page(35, 25), 0x80FFFFu);
    EXPECT_EQ(t.Page(65, 25), 0xFF00FFu);
}

TEST(GduPath, FountainEdgeCases) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    auto draw = [](const FillRecord &fill) {
        gdudraw::Target t(W, H);
        gdutest::Path p;
        p.Polygon({{20, 20}, {220, 20}, {220, 140}, {20, 140}});
        const WorldRect reference = {20, 140, 220, 20};
        GduDrawPath(&t.gc, p.Count(), p.points.data(), p.nodes.data(), &fill, nullptr, 0, &reference, nullptr);
        const std::vector<uint8_t> bytes = t.Bytes();
        return bytes;
    };
    // A square fountain at 90 degrees is the one at 0 degrees.
    EXPECT_TRUE(draw(Fountain(4, 10, 90000000)) == draw(Fountain(4, 10, 0)));
    // A conical fountain of two bands: two half squares, the last colour (blue) along
    // the fill angle, the first (red) the other way.
    gdudraw::Target t(W, H);
    gdutest::Path p;
    p.Polygon({{20, 20}, {220, 20}, {220, 140}, {20, 140}});
    const WorldRect reference = {20, 140, 220, 20};
    const FillRecord two = Fountain(3, 2, 0);
    ASSERT_EQ(GduDrawPath(&t.gc, p.Count(), p.points.data(), p.nodes.data(), &two, nullptr, 0, &reference, nullptr), 1);
    GdiFlush();
    EXPECT_EQ(t.Page(200, 80), 0x0000FFu);
    EXPECT_EQ(t.Page(40, 80), 0xFF0000u);
    int other = 0;
    for (int y = 25; y < 135; ++y)
        for (int x = 25; x < 215; ++x) other += t.Page(x, y) != 0x0000FFu && t.Page(x, y) != 0xFF0000u;
    EXPECT_EQ(other, 0);
    // A path lying wholly in the start pad of a linear fountain gets the first colour only.
    gdudraw::Target u(W, H);
    gdutest::Path left;
    left.Polygon({{22, 30}, {30, 30}, {30, 120}, {22, 120}});
    const FillRecord padded = Fountain(1, 10, 0, 20);
    ASSERT_EQ(GduDrawPath(&u.gc, left.Count(), left.points.data(), left.nodes.data(), &padded, nullptr, 0, &reference,
                          nullptr),
              1);
    GdiFlush();
    for (int y = 31; y < 119; y += 11)
        for (int x = 23; x < 29; ++x) EXPECT_EQ(u.Page(x, y), 0xFF0000u) << x << "," << y;
}

TEST(GduPath, OrderBoundsAndFailures) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    gdudraw::Target t(W, H);
    const FillRecord yellow = Uniform(255, 255, 0);
    OutlineRecord pen = gdudraw::Pen(20, 0, 0, Rgb(0, 0, 255));
    gdutest::Path box;
    box.Polygon({{50, 50}, {150, 50}, {150, 110}, {50, 110}});

    // One point: 1, the record untouched.
    WorldRect record = {1, 2, 3, 4};
    EXPECT_EQ(GduDrawPath(&t.gc, 1, box.points.data(), box.nodes.data(), &yellow, &pen, 0, nullptr, &record), 1);
    EXPECT_EQ(record.left, 1);
    EXPECT_EQ(record.bottom, 4);

    // Outline over the fill: the pen's inner half is blue; behind it, the fill covers it.
    ASSERT_EQ(GduDrawPath(&t.gc, box.Count(), box.points.data(), box.nodes.data(), &yellow, &pen, 0, nullptr, &record),
              1);
    GdiFlush();
    EXPECT_EQ(t.Page(55, 80), 0x0000FFu);
    EXPECT_EQ(t.Page(45, 80), 0x0000FFu);
    EXPECT_EQ(t.Page(100, 80), 0xFFFF00u);
    EXPECT_EQ(record.left, 40);
    EXPECT_EQ(record.right, 160);
    EXPECT_EQ(record.top, 120);
    EXPECT_EQ(record.bottom, 40);
    pen.flags = 2 | OUTLINE_BEHIND_FILL;
    t.Fill(RGB(255, 255, 255));
    GduDrawPath(&t.gc, box.Count(), box.points.data(), box.nodes.data(), &yellow, &pen, 0, nullptr, nullptr);
    GdiFlush();
    EXPECT_EQ(t.Page(55, 80), 0xFFFF00u);
    EXPECT_EQ(t.Page(45, 80), 0x0000FFu);

    // No closed figure: the outline but no fill. A flat path's bounds come back widened.
    gdutest::Path open;
    open.Add(20, 30, 0x00);
    open.Add(200, 30, 0x40);
    pen.flags = 2;
    pen.width = 1;
    t.Fill(RGB(255, 255, 255));
    ASSERT_EQ(GduDrawPath(&t.gc, open.Count(), open.points.data(), open.nodes.data(), &yellow, &pen, 0, nullptr,
                          &record),
              1);
    EXPECT_EQ(record.top - record.bottom, 2);
    GdiFlush();
    EXPECT_EQ(t.Page(100, 30), 0x0000FFu);
    EXPECT_EQ(t.Page(100, 31), 0xFFFFFFu);
    // With bit 0 the outline is never drawn.
    pen.flags = 3;
    t.Fill(RGB(255, 255, 255));
    GduDrawPath(&t.gc, open.Count(), open.points.data(), open.nodes.data(), nullptr, &pen, 0, nullptr, nullptr);
    GdiFlush();
    EXPECT_EQ(t.Page(100, 30), 0xFFFFFFu);

    // A complex fill without a reference fails; so does a pattern that cannot be read,
    // by either method, leaving the picture as it was.
    const FillRecord linear = Fountain(1, 5);
    EXPECT_EQ(GduDrawPath(&t.gc, box.Count(), box.points.data(), box.nodes.data(), &linear, nullptr, 0, nullptr,
                          nullptr),
              0);
    const FillRecord broken = TwoColor(0);
    const WorldRect reference = {50, 110, 150, 50};
    for (bool forceMask : {false, true}) {
        t.Fill(RGB(255, 255, 255));
        const std::vector<uint8_t> before = t.Bytes();
        const gdutest::Path p = Frame(forceMask);
        EXPECT_EQ(GduDrawFilledPath(&t.gc, p.Count(), p.points.data(), p.nodes.data(), &broken, &reference), 0);
        EXPECT_TRUE(t.Bytes() == before);
    }
    // Nothing to draw stays a success.
    EXPECT_EQ(GduDrawFilledPath(&t.gc, 0, box.points.data(), box.nodes.data(), &yellow, &reference), 1);

    // A circle whose centre lies at the coordinate limit draws nothing (and ends).
    POINT circle[280];
    EXPECT_EQ(GduMakeCirclePolygon(&t.gc, circle, 1000, 1000, 457200000, 0), 0);
    EXPECT_GT(GduMakeCirclePolygon(&t.gc, circle, 1000, 1000, 457100000, 0), 8);
    // GduFillRectComplex answers 0 for fills that are not complex.
    EXPECT_EQ(GduFillRectComplex(&t.gc, &reference, &yellow, 1), 0);
}

namespace {

// Every record of a metafile: function number and, for brushes, pens and shapes, what
// they hold.
struct MetaWalk {
    std::vector<WORD> functions;
    std::vector<COLORREF> brushes;
    std::vector<std::vector<POINT>> polygons;
    std::vector<COLORREF> polygonBrush;
    bool solidOnly = true;
    std::vector<COLORREF> objects;  // colour of each slot, -1 for pens and others
    COLORREF current = 0xFFFFFFFF;
};
int CALLBACK Walk(HDC, HANDLETABLE *, METARECORD *r, int, LPARAM data) {
    MetaWalk *w = reinterpret_cast<MetaWalk *>(data);
    w->functions.push_back(r->rdFunction);
    const WORD *p = reinterpret_cast<const WORD *>(r->rdParm);
    auto slot = [&](COLORREF c) {
        for (size_t k = 0; k < w->objects.size(); ++k)
            if (w->objects[k] == 0xFFFFFFFE) {
                w->objects[k] = c;
                return;
            }
        w->objects.push_back(c);
    };
    switch (r->rdFunction) {
    case META_CREATEBRUSHINDIRECT: {
        if (p[0] != BS_SOLID) w->solidOnly = false;
        const COLORREF c = p[1] | (DWORD(p[2]) << 16);
        w->brushes.push_back(c);
        slot(c);
        break;
    }
    case META_CREATEPENINDIRECT:
        if (p[0] != PS_SOLID && p[0] != PS_NULL) w->solidOnly = false;
        slot(0xFFFFFFFD);
        break;
    case META_SELECTOBJECT:
        if (p[0] < w->objects.size() && w->objects[p[0]] < 0x01000000) w->current = w->objects[p[0]];
        break;
    case META_DELETEOBJECT:
        if (p[0] < w->objects.size()) w->objects[p[0]] = 0xFFFFFFFE;
        break;
    case META_POLYGON: {
        const int n = static_cast<int16_t>(p[0]);
        std::vector<POINT> pts;
        for (int k = 0; k < n; ++k) pts.push_back({static_cast<int16_t>(p[1 + 2 * k]), static_cast<int16_t>(p[2 + 2 * k])});
        w->polygons.push_back(pts);
        w->polygonBrush.push_back(w->current);
        break;
    }
    case META_POLYPOLYGON: {
        const int count = p[0];
        const WORD *q = p + 1 + count;
        for (int k = 0; k < count; ++k) {
            std::vector<POINT> pts;
            for (int j = 0; j < p[1 + k]; ++j, q += 2)
                pts.push_back({static_cast<int16_t>(q[0]), static_cast<int16_t>(q[1])});
            w->polygons.push_back(pts);
            w->polygonBrush.push_back(w->current);
        }
        break;
    }
    case META_DIBCREATEPATTERNBRUSH:
    case META_CREATEPATTERNBRUSH:
    case META_BITBLT:
    case META_STRETCHBLT:
    case META_DIBBITBLT:
    case META_DIBSTRETCHBLT:
    case META_STRETCHDIB:
    case META_SETROP2:
    case META_SELECTCLIPREGION:
    case META_CREATEREGION: w->solidOnly = false; break;
    default: break;
    }
    return 1;
}

MetaWalk DrawToMetafile(const std::function<void(UdxDeviceOptions *)> &draw) {
    HDC meta = CreateMetaFileA(nullptr);
    CGIContext *ctx = CGIAttachDC(meta);
    UdxDeviceOptions gc;
    UdxInitDeviceOptions(&gc, ctx, nullptr);
    draw(&gc);
    CGIDetachDC(ctx);
    HMETAFILE mf = CloseMetaFile(meta);
    MetaWalk w;
    HDC screen = GetDC(nullptr);
    EnumMetaFile(screen, mf, Walk, reinterpret_cast<LPARAM>(&w));
    ReleaseDC(nullptr, screen);
    DeleteMetaFile(mf);
    return w;
}

// Whether the context's pen and brush are stock objects, which nobody deletes.
bool HoldsStockObjects(HDC dc) {
    bool pen = false, brush = false;
    for (int k = WHITE_BRUSH; k <= DC_PEN; ++k) {
        HGDIOBJ stock = GetStockObject(k);
        pen = pen || (stock && GetCurrentObject(dc, OBJ_PEN) == stock);
        brush = brush || (stock && GetCurrentObject(dc, OBJ_BRUSH) == stock);
    }
    return pen && brush;
}

}  // namespace

// One fill of more figures than the shared buffers hold (15,000 points) paints what
// one fill per figure group paints: frames with holes under both fill rules, squares,
// and the same into a metafile's plain polygons.
TEST(GduPath, OneFillOfManyFiguresPaintsEveryFigure) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    constexpr int kW = 500, kH = 300;
    struct Case {
        const char *name;
        bool frames;
        int mode;
    } cases[] = {{"frames alternate", true, ALTERNATE}, {"frames winding", true, WINDING},
                 {"squares", false, ALTERNATE}};
    const FillRecord fill = Uniform(0, 0, 160);
    for (const Case &c : cases) {
        // 1,500 frames of two figures at a 10-pixel step, or 3,000 squares at 5 by 10.
        std::vector<gdutest::Path> parts;
        for (int row = 0; row < 30; ++row)
            for (int col = 0; col < (c.frames ? 50 : 100); ++col) {
                gdutest::Path part;
                const int x = 2 + col * (c.frames ? 10 : 5), y = 2 + row * 10;
                if (c.frames) {
                    part.Polygon({{x, y}, {x + 8, y}, {x + 8, y + 8}, {x, y + 8}});
                    part.Polygon({{x + 2, y + 2}, {x + 6, y + 2}, {x + 6, y + 6}, {x + 2, y + 6}});
                } else {
                    part.Polygon({{x, y}, {x + 3, y}, {x + 3, y + 7}, {x, y + 7}});
                }
                parts.push_back(part);
            }
        gdutest::Path all;
        for (const gdutest::Path &part : parts)
            for (int i = 0; i < part.Count(); ++i) all.Add(part.points[i].x, part.points[i].y, part.nodes[i]);
        ASSERT_GT(all.Count(), GDU_FILL_POINTS) << c.name;

        gdudraw::Target one(kW, kH), each(kW, kH);
        one.gc.polyFillMode = each.gc.polyFillMode = c.mode;
        WorldRect drawn;
        ASSERT_EQ(GduDrawPath(&one.gc, all.Count(), all.points.data(), all.nodes.data(), &fill, nullptr, 0, nullptr,
                              &drawn),
                  1)
            << c.name;
        for (const gdutest::Path &part : parts)
            GduDrawPath(&each.gc, part.Count(), part.points.data(), part.nodes.data(), &fill, nullptr, 0, nullptr,
                        nullptr);
        EXPECT_TRUE(one.Bytes() == each.Bytes()) << c.name;
        const gdutest::Path &last = parts.back();
        EXPECT_EQ(one.Page(last.points[0].x + 1, last.points[0].y + 1), 0x0000A0u) << c.name;
        EXPECT_EQ(drawn.right, last.points[1].x) << c.name;
        EXPECT_EQ(drawn.top, last.points[2].y) << c.name;

        // A metafile records the plain polygons of all of them.
        HDC metaDc = CreateMetaFileA(nullptr);
        CGIContext *meta = CGIAttachDC(metaDc);
        UdxDeviceOptions metaGc = one.gc;
        metaGc.cgi = meta;
        CGISetMapMode(meta, MM_ANISOTROPIC);
        CGISetWindowExt(meta, 1, 1);
        CGISetViewportExt(meta, 1, -1);
        CGISetViewportOrg(meta, 0, kH);
        EXPECT_EQ(GduDrawPath(&metaGc, all.Count(), all.points.data(), all.nodes.data(), &fill, nullptr, 0, nullptr,
                              nullptr),
                  1)
            << c.name;
        CGIDetachDC(meta);
        HMETAFILE played = CloseMetaFile(metaDc);
        gdudraw::Target replay(kW, kH);
        SetPolyFillMode(replay.dc, c.mode);
        PlayMetaFile(replay.dc, played);
        DeleteMetaFile(played);
        int painted = 0, expected = 0;
        GdiFlush();
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) {
                painted += replay.At(x, y) != 0xFFFFFFu;
                expected += each.At(x, y) != 0xFFFFFFu;
            }
        EXPECT_EQ(painted, expected) << c.name;
    }
}

// A thin outline drawn over a uniform fill paints, pixel for pixel, what the fill and
// then the outline drawn apart paint, and reports the same drawn bounds: plain rings,
// holes under both rules, figures sharing a start, repeated points, crossings, a lone
// start, figures past the page and past the device range, and paths the single call
// does not take (open figures, curves, groups, a 3-pixel pen).
TEST(GduPath, AThinOutlineOverItsFillPaintsAsTwoPasses) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    struct Case {
        const char *name;
        std::vector<std::vector<POINT>> rings;
        int mode, penWidth;
        uint8_t second;  // start node of the second and later figures
        bool open, curve;
    };
    const std::vector<POINT> box = {{20, 20}, {200, 20}, {200, 140}, {20, 140}};
    const std::vector<POINT> hole = {{60, 50}, {160, 50}, {160, 110}, {60, 110}};
    const std::vector<POINT> star = {{30, 30}, {210, 120}, {40, 140}, {120, 10}, {200, 40}};
    const Case cases[] = {
        {"ring", {box}, ALTERNATE, 1, 0x0C, false, false},
        {"hole alternate", {box, hole}, ALTERNATE, 1, 0x0C, false, false},
        {"hole winding", {box, hole}, WINDING, 1, 0x0C, false, false},
        {"shared start", {box, {{20, 20}, {100, 5}, {150, 60}}}, ALTERNATE, 1, 0x0C, false, false},
        {"repeated points", {{{20, 20}, {20, 20}, {200, 20}, {200, 20}, {200, 140}, {20, 140}}}, ALTERNATE, 1, 0x0C,
         false, false},
        {"crossing", {star}, WINDING, 0, 0x0C, false, false},
        {"past the page", {{{-50, -40}, {300, 30}, {120, 400}}}, ALTERNATE, 1, 0x0C, false, false},
        {"past the device range", {{{10, 10}, {90000000, 60}, {100, 150}}}, ALTERNATE, 1, 0x0C, false, false},
        {"group", {box, hole}, ALTERNATE, 1, 0x0C | NODE_GROUP, false, false},
        {"open", {box, hole}, ALTERNATE, 1, 0x0C, true, false},
        {"curve", {box}, ALTERNATE, 1, 0x0C, false, true},
        {"wide pen", {box, hole}, ALTERNATE, 3, 0x0C, false, false},
    };
    const FillRecord fill = Uniform(250, 200, 60);
    for (const Case &c : cases) {
        gdutest::Path p;
        p.Add(5, 5, 0x0C);  // a lone start
        for (size_t r = 0; r < c.rings.size(); ++r)
            p.Polygon(c.rings[r], r == 0 ? 0x0C : c.second, !(c.open && r == 1));
        if (c.curve) {
            p.Add(100, 70, 0x0C);
            p.Add(150, 150, NODE_CONTROL);
            p.Add(180, 40, NODE_CONTROL);
            p.Add(130, 60, NODE_CURVE);
            p.Add(100, 70, 0x48);
        }
        const OutlineRecord pen = gdudraw::Pen(c.penWidth, 0, 0, Rgb(0, 0, 200));
        gdudraw::Target one(W, H), apart(W, H);
        one.gc.polyFillMode = apart.gc.polyFillMode = c.mode;
        WorldRect both, filled, stroked;
        ASSERT_EQ(GduDrawPath(&one.gc, p.Count(), p.points.data(), p.nodes.data(), &fill, &pen, 0, nullptr, &both), 1)
            << c.name;
        ASSERT_EQ(GduDrawPath(&apart.gc, p.Count(), p.points.data(), p.nodes.data(), &fill, nullptr, 0, nullptr,
                              &filled),
                  1)
            << c.name;
        ASSERT_EQ(GduDrawPath(&apart.gc, p.Count(), p.points.data(), p.nodes.data(), nullptr, &pen, 0, nullptr,
                              &stroked),
                  1)
            << c.name;
        EXPECT_TRUE(one.Bytes() == apart.Bytes()) << c.name;
        EXPECT_EQ(both.left, std::min(filled.left, stroked.left)) << c.name;
        EXPECT_EQ(both.right, std::max(filled.right, stroked.right)) << c.name;
        EXPECT_EQ(both.top, std::max(filled.top, stroked.top)) << c.name;
        EXPECT_EQ(both.bottom, std::min(filled.bottom, stroked.bottom)) << c.name;
        // Nothing the library made is left in either context.
        EXPECT_TRUE(HoldsStockObjects(one.dc)) << c.name;
        EXPECT_TRUE(HoldsStockObjects(apart.dc)) << c.name;
    }
}

namespace {

// A table of the polygons drawn in the test below: page points of each ring.
struct Shape {
    std::vector<std::vector<POINT>> rings;
};

// The GDI picture of a shape: its rings in device pixels (page y upwards from the bottom
// row), one brush and pen made for it.
void DrawWithGdi(gdudraw::Target &t, const Shape &shape, COLORREF fill, const COLORREF *pen, int mode) {
    std::vector<POINT> points;
    std::vector<INT> counts;
    for (const std::vector<POINT> &ring : shape.rings) {
        for (const POINT &p : ring) points.push_back({p.x, t.height - p.y});
        points.push_back({ring[0].x, t.height - ring[0].y});
        counts.push_back(static_cast<INT>(ring.size() + 1));
    }
    HBRUSH brush = CreateSolidBrush(fill);
    HPEN made = pen ? CreatePen(PS_SOLID, 1, *pen) : nullptr;
    HGDIOBJ oldBrush = SelectObject(t.dc, brush);
    HGDIOBJ oldPen = SelectObject(t.dc, made ? static_cast<HGDIOBJ>(made) : GetStockObject(NULL_PEN));
    SetPolyFillMode(t.dc, mode);
    PolyPolygon(t.dc, points.data(), counts.data(), static_cast<int>(counts.size()));
    SelectObject(t.dc, oldBrush);
    SelectObject(t.dc, oldPen);
    DeleteObject(brush);
    if (made) DeleteObject(made);
}

}  // namespace

// Uniform fills on a display keep the context's brush, pen and fill mode from one path to
// the next and set only what differs: whatever another caller does to the context in
// between (its own brush or pen left selected, the DC colours or the fill mode changed, a
// SaveDC and RestoreDC around a fill), each fill paints what GDI paints with a brush and
// pen made for it, pixel for pixel.
TEST(GduPath, UniformFillsPaintAsGdiWhateverTheContextHolds) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    // A frame with a hole (the rule shows) and a crossed star.
    const Shape frame = {{{{20, 20}, {200, 20}, {200, 140}, {20, 140}}, {{70, 50}, {150, 50}, {150, 110}, {70, 110}}}};
    const Shape star = {{{{30, 30}, {210, 120}, {40, 140}, {120, 10}, {200, 40}}}};
    enum Disturbance { NONE, BRUSH, PEN, WIDE_PEN, DC_COLOURS, FILL_MODE, SAVED, NULL_PEN_LEFT };
    struct Step {
        const char *name;
        Disturbance before;
        const Shape *shape;
        COLORREF fill;
        bool outlined;
        int mode;
    };
    const Step steps[] = {
        {"first fill", NONE, &frame, RGB(200, 40, 40), true, ALTERNATE},
        {"same colour again", NONE, &star, RGB(200, 40, 40), true, ALTERNATE},
        {"a caller's brush left selected", BRUSH, &frame, RGB(40, 200, 40), true, ALTERNATE},
        {"a caller's pen left selected", PEN, &star, RGB(40, 40, 200), true, WINDING},
        {"a caller's wide pen, fill alone", WIDE_PEN, &frame, RGB(90, 90, 20), false, WINDING},
        {"the DC colours changed", DC_COLOURS, &star, RGB(90, 90, 20), true, ALTERNATE},
        {"the fill mode changed", FILL_MODE, &frame, RGB(10, 120, 220), false, ALTERNATE},
        {"inside a SaveDC", SAVED, &star, RGB(250, 200, 60), true, WINDING},
        {"after its RestoreDC", NONE, &frame, RGB(60, 20, 90), true, WINDING},
        {"the null pen left for an outline", NULL_PEN_LEFT, &star, RGB(0, 160, 160), true, ALTERNATE},
        {"fill alone after an outline", NONE, &frame, RGB(160, 0, 160), false, ALTERNATE},
    };
    const COLORREF outline = RGB(0, 0, 120);
    const OutlineRecord pen = gdudraw::Pen(1, 0, 0, Rgb(0, 0, 120));
    gdudraw::Target ours(W, H), gdi(W, H);
    HBRUSH foreignBrush = CreateSolidBrush(RGB(255, 0, 0));
    HPEN foreignPen = CreatePen(PS_SOLID, 1, RGB(0, 255, 0)), widePen = CreatePen(PS_SOLID, 7, RGB(0, 255, 0));
    int saved = 0;
    for (const Step &step : steps) {
        HDC dc = ours.dc;
        switch (step.before) {
        case NONE: break;
        case BRUSH: SelectObject(dc, foreignBrush); break;
        case PEN: SelectObject(dc, foreignPen); break;
        case WIDE_PEN: SelectObject(dc, widePen); break;
        case DC_COLOURS:
            SetDCBrushColor(dc, RGB(255, 0, 255));
            SetDCPenColor(dc, RGB(255, 0, 255));
            break;
        case FILL_MODE: SetPolyFillMode(dc, WINDING); break;
        case SAVED:
            SelectObject(dc, foreignBrush);
            saved = SaveDC(dc);
            break;
        case NULL_PEN_LEFT: SelectObject(dc, GetStockObject(NULL_PEN)); break;
        }
        ours.Fill(RGB(255, 255, 255));
        gdi.Fill(RGB(255, 255, 255));
        gdutest::Path path;
        for (const std::vector<POINT> &ring : step.shape->rings) path.Polygon(ring);
        const FillRecord fill = Uniform(GetRValue(step.fill), GetGValue(step.fill), GetBValue(step.fill));
        ours.gc.polyFillMode = step.mode;
        ASSERT_EQ(GduDrawPath(&ours.gc, path.Count(), path.points.data(), path.nodes.data(), &fill,
                              step.outlined ? &pen : nullptr, 0, nullptr, nullptr),
                  1)
            << step.name;
        DrawWithGdi(gdi, *step.shape, step.fill, step.outlined ? &outline : nullptr, step.mode);
        EXPECT_TRUE(ours.Bytes() == gdi.Bytes()) << step.name;
        EXPECT_TRUE(HoldsStockObjects(dc)) << step.name;
        if (step.before == SAVED) {
            RestoreDC(dc, saved);
            EXPECT_EQ(GetCurrentObject(dc, OBJ_BRUSH), foreignBrush) << step.name;
        }
    }
    SelectObject(ours.dc, GetStockObject(WHITE_BRUSH));
    SelectObject(ours.dc, GetStockObject(BLACK_PEN));
    DeleteObject(foreignBrush);
    DeleteObject(foreignPen);
    DeleteObject(widePen);
}

namespace {

// The process's GDI objects. Wine answers GetGuiResources with 0 and
// ERROR_CALL_NOT_IMPLEMENTED; there they are the live entries of the GDI handle table it
// keeps in the process environment block (at 0x94; 65,536 entries of 24 bytes, the object
// type in byte 14, 0 for a free entry).
DWORD GdiObjects() {
    SetLastError(0);
    const DWORD count = GetGuiResources(GetCurrentProcess(), GR_GDIOBJECTS);
    if (count || GetLastError() != ERROR_CALL_NOT_IMPLEMENTED) return count;
    const uint8_t *peb = reinterpret_cast<const uint8_t *>(NtCurrentTeb()->ProcessEnvironmentBlock);
    const uint8_t *table = *reinterpret_cast<const uint8_t *const *>(peb + 0x94);
    DWORD live = 0;
    for (size_t k = 0; table && k < 65536; ++k) live += table[k * 24 + 14] != 0;
    return live;
}

}  // namespace

// Many fills in many colours with thin outlines in several colours, on a display (the
// DC brush and pen) and with palette-relative colours (a brush made for each fill), leave
// the process with as many GDI objects as before: nothing made is kept or lost.
TEST(GduPath, FillsLeaveNoGdiObjectsBehind) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    gdudraw::Target t(W, H);
    gdutest::Path box;
    box.Polygon({{10, 10}, {120, 10}, {120, 90}, {10, 90}});
    auto draw = [&](int i, int brushMode) {
        t.gc.brushMode = brushMode;
        const FillRecord fill = Uniform(i % 251, i * 7 % 253, i * 13 % 255);
        const OutlineRecord pen = gdudraw::Pen(1, 0, 0, Rgb(i % 5 * 40, 0, 0));
        const OutlineRecord *outline = i % 3 ? &pen : nullptr;
        return GduDrawPath(&t.gc, box.Count(), box.points.data(), box.nodes.data(), &fill, outline, 0, nullptr,
                           nullptr);
    };
    // The library keeps one pen for thin outlines: made by the first draws.
    for (int brushMode : {0, 2}) ASSERT_EQ(draw(1, brushMode), 1);
    const DWORD before = GdiObjects();
    // The count sees objects made and deleted.
    std::vector<HBRUSH> probes;
    for (int i = 0; i < 50; ++i) probes.push_back(CreateSolidBrush(RGB(i, 0, 0)));
    ASSERT_EQ(GdiObjects(), before + 50);
    for (HBRUSH b : probes) DeleteObject(b);
    ASSERT_EQ(GdiObjects(), before);
    for (int i = 0; i < 3000; ++i) ASSERT_EQ(draw(i, i % 2 ? 2 : 0), 1) << i;
    EXPECT_EQ(GdiObjects(), before);
}

namespace {

// The brush colour each polygon of an enhanced metafile is filled with (CLR_INVALID for a
// stock brush), and whether the stock DC brush was ever selected.
struct EmfBrushes {
    std::vector<std::pair<DWORD, COLORREF>> made;  // object index, colour
    COLORREF current = CLR_INVALID;
    std::vector<COLORREF> polygons;
    bool dcBrush = false;
};

int CALLBACK WalkEmf(HDC, HANDLETABLE *, const ENHMETARECORD *record, int, LPARAM data) {
    EmfBrushes *w = reinterpret_cast<EmfBrushes *>(data);
    switch (record->iType) {
    case EMR_CREATEBRUSHINDIRECT: {
        const EMRCREATEBRUSHINDIRECT *r = reinterpret_cast<const EMRCREATEBRUSHINDIRECT *>(record);
        w->made.push_back({r->ihBrush, r->lb.lbColor});
        break;
    }
    case EMR_SELECTOBJECT: {
        const DWORD object = reinterpret_cast<const EMRSELECTOBJECT *>(record)->ihObject;
        if (object & 0x80000000) {
            const DWORD stock = object & 0x7FFFFFFF;
            if (stock <= NULL_BRUSH || stock == DC_BRUSH) w->current = CLR_INVALID;
            w->dcBrush = w->dcBrush || stock == DC_BRUSH;
        } else {
            for (const auto &m : w->made)
                if (m.first == object) w->current = m.second;
        }
        break;
    }
    case EMR_DELETEOBJECT: {
        const DWORD object = reinterpret_cast<const EMRDELETEOBJECT *>(record)->ihObject;
        w->made.erase(std::remove_if(w->made.begin(), w->made.end(), [&](const auto &m) { return m.first == object; }),
                      w->made.end());
        break;
    }
    case EMR_POLYGON:
    case EMR_POLYGON16:
    case EMR_POLYPOLYGON:
    case EMR_POLYPOLYGON16: w->polygons.push_back(w->current); break;
    default: break;
    }
    return 1;
}

}  // namespace

// Where the library makes a brush for each fill (palette-relative colours, a printer, an
// enhanced metafile), a run of fills in repeated and changed colours paints each in its own
// colour, as a fill alone on a fresh context does, and no brush it made stays selected.
TEST(GduPath, MadeBrushesFollowEachFillsColour) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    gdutest::Path box;
    box.Polygon({{10, 10}, {120, 10}, {120, 90}, {10, 90}});
    const COLORREF colours[] = {RGB(200, 40, 40), RGB(200, 40, 40), RGB(40, 40, 200), RGB(40, 40, 200),
                                RGB(200, 40, 40)};
    const OutlineRecord pen = gdudraw::Pen(1, 0, 0, Rgb(0, 0, 120));
    auto draw = [&](UdxDeviceOptions *gc, COLORREF c, bool outlined) {
        const FillRecord fill = Uniform(GetRValue(c), GetGValue(c), GetBValue(c));
        return GduDrawPath(gc, box.Count(), box.points.data(), box.nodes.data(), &fill, outlined ? &pen : nullptr, 0,
                           nullptr, nullptr);
    };
    const GduDeviceQueries printer = {[](HDC) { return static_cast<int>(DT_RASPRINTER); },
                                      [](HDC, POINT *) { return 0; }};
    struct Case {
        const char *name;
        int brushMode;
        const GduDeviceQueries *queries;
    };
    const Case cases[] = {{"palette-relative colours", 2, nullptr}, {"printer", 0, &printer}};
    HBRUSH callers = CreateSolidBrush(RGB(0, 255, 0));
    for (const Case &c : cases) {
        GduSetDeviceQueriesForTest(c.queries);
        gdudraw::Target ours(W, H);
        ours.gc.brushMode = c.brushMode;
        HGDIOBJ old = SelectObject(ours.dc, callers);
        for (size_t i = 0; i < sizeof colours / sizeof colours[0]; ++i) {
            gdudraw::Target alone(W, H);
            alone.gc.brushMode = c.brushMode;
            ours.Fill(RGB(255, 255, 255));
            ASSERT_EQ(draw(&ours.gc, colours[i], i % 2 != 0), 1) << c.name << " " << i;
            ASSERT_EQ(draw(&alone.gc, colours[i], i % 2 != 0), 1) << c.name << " " << i;
            EXPECT_TRUE(ours.Bytes() == alone.Bytes()) << c.name << " " << i;
            // The caller's brush, or the stock brush a stroke leaves: none the library made.
            const HGDIOBJ left = GetCurrentObject(ours.dc, OBJ_BRUSH);
            EXPECT_TRUE(left == callers || left == GetStockObject(WHITE_BRUSH)) << c.name << " " << i;
        }
        SelectObject(ours.dc, old);
        GduSetDeviceQueriesForTest(nullptr);
    }
    DeleteObject(callers);

    HDC emf = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(emf, nullptr);
    CGIContext *ctx = CGIAttachDC(emf);
    UdxDeviceOptions gc;
    UdxInitDeviceOptions(&gc, ctx, nullptr);
    for (COLORREF c : colours) EXPECT_EQ(draw(&gc, c, false), 1);
    CGIDetachDC(ctx);
    HENHMETAFILE recorded = CloseEnhMetaFile(emf);
    EmfBrushes w;
    EnumEnhMetaFile(nullptr, recorded, WalkEmf, &w, nullptr);
    DeleteEnhMetaFile(recorded);
    EXPECT_EQ(w.polygons, std::vector<COLORREF>(std::begin(colours), std::end(colours)));
    EXPECT_FALSE(w.dcBrush);
}

TEST(GduPath, MetafilesGetPlainPolygons) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    // A path with a curve, drawn with each fill type that a metafile simplifies.
    gdutest::Path shape;
    shape.Add(20, 20, 0x0C);
    shape.Add(200, 20, 0x40);
    shape.Add(220, 100, 0xC0);
    shape.Add(120, 160, 0xC0);
    shape.Add(60, 120, 0x80);
    shape.Add(20, 20, 0x48);
    const WorldRect reference = {20, 160, 220, 20};
    const MemHandle pattern = Pattern();
    const std::vector<FillRecord> greys = {TwoColor(pattern), Tiled(FILL_COLORBITMAP, 40, 40),
                                           Tiled(FILL_VECTOR, 40, 40), Tiled(FILL_TEXTURE, 1, 1)};
    for (const FillRecord &fill : greys) {
        const MetaWalk w = DrawToMetafile([&](UdxDeviceOptions *gc) {
            EXPECT_EQ(GduDrawPath(gc, shape.Count(), shape.points.data(), shape.nodes.data(), &fill, nullptr, 0,
                                  &reference, nullptr),
                      1);
        });
        EXPECT_TRUE(w.solidOnly) << fill.type;
        ASSERT_FALSE(w.polygons.empty()) << fill.type;
        for (COLORREF c : w.polygonBrush) EXPECT_EQ(c, RGB(128, 128, 128)) << fill.type;
    }
    MemFree(pattern);

    // Fountain bands: solid colours, and their union is the path (shapely checks).
    FILE *out = std::fopen("bands.txt", "w");
    ASSERT_NE(out, nullptr);
    for (int kind = 1; kind <= 4; ++kind) {
        const FillRecord fill = Fountain(kind, 12, 30000000);
        const OutlineRecord pen = gdudraw::Pen(3);
        const MetaWalk w = DrawToMetafile([&](UdxDeviceOptions *gc) {
            EXPECT_EQ(GduDrawPath(gc, shape.Count(), shape.points.data(), shape.nodes.data(), &fill, &pen, 0,
                                  &reference, nullptr),
                      1);
        });
        EXPECT_TRUE(w.solidOnly) << kind;
        EXPECT_GE(w.polygons.size(), 5u) << kind;
        for (size_t k = 0; k < w.polygons.size(); ++k) {
            std::fprintf(out, "band %d %06lx", kind, static_cast<unsigned long>(w.polygonBrush[k]));
            for (const POINT &q : w.polygons[k]) std::fprintf(out, " %ld %ld", long(q.x), long(q.y));
            std::fprintf(out, "\n");
        }
    }
    std::fprintf(out, "path");
    std::vector<POINT> flat(12000);
    std::vector<int32_t> counts(4001);
    {
        gdudraw::Target t(10, 10);
        t.gc.cgi = nullptr;
        HDC meta = CreateMetaFileA(nullptr);
        CGIContext *ctx = CGIAttachDC(meta);
        t.gc.cgi = ctx;
        uint32_t total = 0;
        int polygons = 0;
        GduFlattenPathForDevice(&t.gc, shape.nodes.data(), shape.points.data(), shape.Count(), flat.data(),
                                counts.data(), &total, &polygons, nullptr, nullptr);
        for (uint32_t k = 0; k < total; ++k) std::fprintf(out, " %ld %ld", long(flat[k].x), long(flat[k].y));
        CGIDetachDC(ctx);
        DeleteMetaFile(CloseMetaFile(meta));
        t.gc.cgi = t.ctx;
    }
    std::fprintf(out, "\n");
    std::fclose(out);
}

TEST(GduPath, LinearBandsAndSwatches) {
    gdutest::Started library;
    ASSERT_EQ(library.ok, 1);
    // An axis-aligned linear fountain over a rectangle, for the Python port of the bands.
    {
        gdudraw::Target t(W, H);
        const FillRecord fill = Fountain(1, 8, 0, 10);
        gdutest::Path p;
        p.Polygon({{20, 20}, {220, 20}, {220, 140}, {20, 140}});
        const WorldRect reference = {20, 140, 220, 20};
        ASSERT_EQ(GduDrawPath(&t.gc, p.Count(), p.points.data(), p.nodes.data(), &fill, nullptr, 0, &reference, nullptr),
                  1);
        ASSERT_TRUE(t.WritePpm("linear.ppm"));
        FILE *f = std::fopen("linear.txt", "w");
        ASSERT_NE(f, nullptr);
        std::fprintf(f, "%d %d %d %d %d %d 255 0 0 0 0 255\n", 20, 140, 220, 20, 8, 10);
        std::fclose(f);
    }
    // The swatch sheet: every fill kind, and outlines with caps, joins, dashes.
    gdudraw::Target sheet(640, 200, RGB(235, 235, 235));
    sheet.gc.tileProc = DrawTile;
    const MemHandle pattern = Pattern();
    const std::vector<FillRecord> fills = {Uniform(200, 40, 40), Fountain(1, 20, 30000000, 10), Fountain(2, 20),
                                           Fountain(3, 16, 45000000), Fountain(4, 20, 20000000), TwoColor(pattern),
                                           Tiled(FILL_COLORBITMAP, 30, 30), Tiled(FILL_TEXTURE, 1, 1)};
    for (size_t k = 0; k < fills.size(); ++k) {
        const int x = 10 + int(k) * 78;
        gdutest::Path p;
        p.Add(x, 110, 0x0C);
        p.Add(x + 70, 110, 0x40);
        p.Add(x + 70, 150, 0xC0);
        p.Add(x + 40, 190, 0xC0);
        p.Add(x, 190, 0x80);
        p.Add(x, 110, 0x48);
        const WorldRect reference = {x, 190, x + 70, 110};
        EXPECT_EQ(GduDrawPath(&sheet.gc, p.Count(), p.points.data(), p.nodes.data(), &fills[k], nullptr, 0, &reference,
                              nullptr),
                  1)
            << k;
    }
    for (int k = 0; k < 6; ++k) {
        OutlineRecord pen = gdudraw::Pen(4 + 3 * k, k % 3, k % 3, Rgb(20 * k, 60, 160));
        if (k >= 4) pen = gdudraw::Dashed(pen, {3, 2});
        pen.stretch = k == 3 ? 40 : 100;
        pen.angle = 30000000;
        gdutest::Path p;
        const int x = 20 + k * 104;
        p.Polygon({{x, 20}, {x + 40, 80}, {x + 80, 30}}, 0x00, false);
        EXPECT_EQ(GduDrawOutline(sheet.ctx, p.nodes.data(), p.points.data(), p.Count(), &pen, 1, 45000000, nullptr,
                                 &sheet.gc),
                  1);
    }
    MemFree(pattern);
    EXPECT_TRUE(sheet.WritePpm("swatches.ppm"));
}
