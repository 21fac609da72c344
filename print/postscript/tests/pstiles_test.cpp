// Tiles: their count and size, the PostScript tile brackets, a GDI printer's tile mapping
// and the orientation turn. A drawing is also written once tiled (tiles.ps, one tile a
// page) and once whole (untiled.ps); pstiles_check.py renders both with Ghostscript and
// compares the stitched tiles with the whole.
#include <gtest/gtest.h>

#include <windows.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "graphics/cgi/cgi.h"
#include "base/base.h"
#include "testsupport/psjobtest.h"
#include "print/postscript/pslists.h"
#include "print/postscript/pspath.h"
#include "print/postscript/pstiles.h"
#include "testsupport/testfiles.h"

// Print settings are read from an installation of this program's own.
const testfiles::EmptyInstallation g_installation;

namespace {

using pstest::Job;

constexpr int32_t kInch = 254000;
constexpr uint32_t kTiled = 1u << 5;

struct TileCase {
    const char *name;
    double width, height;  // of the drawing, inches
    double scale;
    int32_t overlap;
    int32_t across, down, tileWidth;
};

TEST(Tiles, CountsAndSizes) {
    // Letter paper, 8 by 10.5 inches printable.
    const int32_t printableW = 8 * kInch, printableH = 105 * kInch / 10, marginW = kInch / 2;
    const TileCase cases[] = {
        {"10 inches on 8", 10, 5, 1.0, 0, 2, 1, printableW},
        {"16 inches on 8", 16, 5, 1.0, 0, 2, 1, printableW},
        {"16.01 inches on 8", 16.01, 5, 1.0, 0, 3, 1, printableW},
        {"fits", 8, 10.5, 1.0, 0, 1, 1, printableW},
        {"scaled twice", 5, 6, 2.0, 0, 2, 2, printableW},
        {"overlap inside the margin is dropped", 16, 5, 1.0, marginW / 2, 2, 1, printableW},
        {"overlap past the margin", 16, 5, 1.0, kInch, 3, 1, 85 * kInch / 10 - kInch},
    };
    for (const TileCase &c : cases) {
        SCOPED_TRACE(c.name);
        Job doc;
        PrintJobRecord *job = doc.job;
        job->printOptions = kTiled;
        job->paperWidth = 85 * kInch / 10;
        job->paperHeight = 11 * kInch;
        job->printableWidth = printableW;
        job->printableHeight = printableH;
        job->tileOverlap = c.overlap;
        job->tileCount = 1;
        job->printRect = {0, static_cast<int32_t>(c.height * kInch), static_cast<int32_t>(c.width * kInch), 0};
        EXPECT_EQ(PrintComputeTiles(job, c.scale), c.across * c.down != 1 ? 1 : 0);
        EXPECT_EQ(job->tilesAcross, c.across);
        EXPECT_EQ(job->tileCount, c.across * c.down);
        EXPECT_EQ(job->tileWidth, c.tileWidth);
        EXPECT_EQ(PrintComputeTiles(job, c.scale), 0);  // unchanged the second time
    }
}

TEST(Tiles, UntiledAndDegenerateSizes) {
    Job doc;
    PrintJobRecord *job = doc.job;
    job->printRect = {0, 100 * kInch, 100 * kInch, 0};
    job->printableWidth = 2000 * kInch;  // past the largest length
    job->printableHeight = 5 * kInch;
    job->tileCount = 4;
    EXPECT_EQ(PrintComputeTilesUnscaled(job), 1);
    EXPECT_EQ(job->tileCount, 1);
    EXPECT_EQ(job->tileWidth, PRINT_MAX_LENGTH);
    EXPECT_EQ(job->tileHeight, 5 * kInch);
    // Tiled with nothing printable: a tile size of 0 or less gives one tile, never a
    // division by it.
    job->printOptions = kTiled;
    for (int32_t size : {0, -kInch}) {
        job->paperWidth = job->paperHeight = size;
        job->printableWidth = job->printableHeight = size;
        job->tileOverlap = 0;
        PrintComputeTilesUnscaled(job);
        EXPECT_EQ(job->tileCount, 1) << size;
        EXPECT_EQ(job->tilesAcross, 1) << size;
    }
    // The PostScript sheet start computes the tiles only for PostScript output.
    job->printOptions = 0;
    job->printableWidth = job->printableHeight = 5 * kInch;
    job->tileCount = 4;
    job->flags &= ~PRINT_OUTPUT_MASK;
    EXPECT_EQ(PsBeginSheet(job), 1);
    EXPECT_EQ(job->tileCount, 4);
    job->flags |= PRINT_OUTPUT_PS_STREAM;
    EXPECT_EQ(PsBeginSheet(job), 1);
    EXPECT_EQ(job->tileCount, 1);
    EXPECT_EQ(PsEndSheetHook(job), 1);
    double scale = 0;
    PsUnitScale(&scale);
    EXPECT_EQ(scale, 1.0);
}

TEST(Tiles, PostScriptBrackets) {
    // The rectangles of printer output; the failed job writes nothing to the test's file.
    Job doc;
    PrintJobRecord *job = doc.job;
    job->flags = (job->flags & ~PRINT_OUTPUT_MASK) | PRINT_OUTPUT_PS_PRINTER;
    job->failed = 1;
    job->paperWidth = 8 * kInch + 1;
    job->paperHeight = 10 * kInch;
    WorldRect rect;
    PsBeginTile(job, 0, &rect);  // untiled: the paper around the origin
    EXPECT_EQ(rect.left, -4 * kInch);
    EXPECT_EQ(rect.bottom, -5 * kInch);
    EXPECT_EQ(rect.right, 4 * kInch + 1);
    EXPECT_EQ(rect.top, 5 * kInch);
    job->printOptions = kTiled;  // tile 4 of three across: row 1, column 1
    job->tilesAcross = 3;
    job->tileWidth = 2 * kInch;
    job->tileHeight = kInch;
    job->printRect = {-3 * kInch, kInch, 3 * kInch, -kInch};
    PsBeginTile(job, 4, &rect);
    EXPECT_EQ(rect.left, -kInch);
    EXPECT_EQ(rect.bottom, 0);
    EXPECT_EQ(rect.right, kInch);
    EXPECT_EQ(rect.top, kInch);
    // File output: the tile is the whole drawing, moved by the translation.
    job->failed = 0;
    job->flags = (job->flags & ~PRINT_OUTPUT_MASK) | PRINT_OUTPUT_PS_STREAM;
    EXPECT_EQ(PsBeginTile(job, 4, &rect), 1);
    EXPECT_EQ(rect.left, job->printRect.left);
    EXPECT_EQ(rect.top, job->printRect.top);
    EXPECT_EQ(PsEndTile(job, 4), 1);
    job->printOptions = 0;  // without tiling: no translation
    PsBeginTile(job, 0, nullptr);
    PsEndTile(job, 0);
    EXPECT_EQ(doc.Text(),
              "%%StartTile\r\n@rs\r\n-144.00000 -72.00000 Tl\r\n@sm\r\n@sv\r\n"
              "@rs\r\n144.000 72.000 translate\r\n@sm\r\n@sv\r\n%%EndTile\r\n"
              "%%StartTile\r\n@rs\r\n@sm\r\n@sv\r\n@rs\r\n@sm\r\n@sv\r\n%%EndTile\r\n");
}

TEST(Tiles, ChangeOrientationLeavesTheJobLandscape) {
    Job doc;
    PrintJobRecord *job = doc.job;
    job->paperWidth = 8 * kInch;
    job->paperHeight = 10 * kInch;
    job->printableWidth = 7 * kInch;
    job->printableHeight = 9 * kInch;
    job->printableOffsetX = kInch / 2;
    job->printableOffsetY = kInch / 4;
    job->pageRect = {-3 * kInch, 4 * kInch, 3 * kInch, -4 * kInch};
    job->flags &= ~PRINT_FLAG_LANDSCAPE;
    PsChangeOrientation(job);
    EXPECT_TRUE(job->flags & PRINT_FLAG_LANDSCAPE);
    EXPECT_EQ(job->paperWidth, 10 * kInch);
    EXPECT_EQ(job->paperHeight, 8 * kInch);
    EXPECT_EQ(job->printableWidth, 9 * kInch);
    EXPECT_EQ(job->printableOffsetX, kInch / 4);
    EXPECT_EQ(job->pageRect.left, -4 * kInch);
    EXPECT_EQ(job->pageRect.right, 4 * kInch);
    EXPECT_EQ(job->pageRect.top, 3 * kInch);
    EXPECT_EQ(job->pageRect.bottom, -3 * kInch);
    PsChangeOrientation(job);  // and back
    EXPECT_FALSE(job->flags & PRINT_FLAG_LANDSCAPE);
    EXPECT_EQ(job->paperWidth, 8 * kInch);
    // Page origins: portrait (1, 1) inch, landscape (1, 1) inch as well for this page.
    EXPECT_EQ(doc.Text(),
              "%%ChangeOrientation\r\n-72.00000 -72.00000 Tl\r\n576.00000 0.00 Tl\r\n90 rotate\r\n72.00000 72.00000 Tl\r\n"
              "%%ChangeOrientation\r\n-72.00000 -72.00000 Tl\r\n0.00 576.00000 Tl\r\n-90 rotate\r\n72.00000 72.00000 Tl\r\n");
}

// The device pixel a logical point lands on.
POINT Device(CGIContext *ctx, int32_t x, int32_t y) {
    POINT p = {x, y};
    CGILPtoDP(ctx, &p, &p, 1);
    return p;
}

TEST(Tiles, GdiTileMapping) {
    HDC dc = ::CreateCompatibleDC(nullptr);
    ASSERT_NE(dc, nullptr);
    CGIContext *ctx = CGIAttachDC(dc);
    ASSERT_NE(ctx, nullptr);
    Job doc;
    PrintJobRecord *job = doc.job;
    job->flags &= ~PRINT_OUTPUT_MASK;
    void *kept = job->output;
    job->output = ctx;
    job->resolutionX = job->resolutionY = 300;
    job->paperWidth = 85 * kInch / 10;
    job->paperHeight = 11 * kInch;
    job->printableWidth = 8 * kInch;
    job->printableHeight = 105 * kInch / 10;
    job->printableOffsetX = job->printableOffsetY = kInch / 4;
    // The paper's top-left corner lies the printable offset before the device origin.
    WorldRect rect;
    PrintSetTileMapping(0, job, &rect);
    POINT p = Device(ctx, -job->paperWidth / 2, job->paperHeight / 2);
    EXPECT_EQ(p.x, -75);
    EXPECT_EQ(p.y, -75);
    p = Device(ctx, -job->paperWidth / 2 + kInch, job->paperHeight / 2 - kInch);
    EXPECT_EQ(p.x, 225);
    EXPECT_EQ(p.y, 225);
    EXPECT_EQ(rect.left, -job->paperWidth / 2);
    EXPECT_EQ(rect.top, job->paperHeight / 2);
    // Tiled: every tile's top-left corner lands a tenth of an inch inside the printable
    // area, 0.7 inch when marks need room around the page.
    job->printOptions = kTiled;
    job->printRect = {-10 * kInch, 12 * kInch, 10 * kInch, -12 * kInch};
    PrintComputeTilesUnscaled(job);
    ASSERT_EQ(job->tilesAcross, 3);
    for (uint32_t marks : {0u, 1u << 15}) {
        job->printOptions = kTiled | marks;
        const LONG inside = marks ? 210 : 30;
        for (int tile : {0, 1, 4, 8}) {
            SCOPED_TRACE(tile);
            PrintSetTileMapping(tile, job, &rect);
            EXPECT_EQ(rect.right - rect.left, job->tileWidth);
            EXPECT_EQ(rect.top - rect.bottom, job->tileHeight);
            EXPECT_EQ(rect.left, job->printRect.left + (tile % 3) * job->tileWidth);
            EXPECT_EQ(rect.top, job->printRect.top - (tile / 3) * job->tileHeight);
            p = Device(ctx, rect.left, rect.top);
            EXPECT_EQ(p.x, inside);
            EXPECT_EQ(p.y, inside);
            p = Device(ctx, rect.right, rect.bottom);
            EXPECT_EQ(p.x, inside + 2400);
            EXPECT_EQ(p.y, inside + 3150);
        }
    }
    job->output = kept;
    CGIDetachDC(ctx);
    ::DeleteDC(dc);
}

// ---- The drawing, tiled and whole ----

void Rect(PrintJobRecord *job, double l, double b, double r, double t, int c, int m, int y, int k) {
    const int32_t L = static_cast<int32_t>(l * kInch), B = static_cast<int32_t>(b * kInch);
    const int32_t R = static_cast<int32_t>(r * kInch), T = static_cast<int32_t>(t * kInch);
    const POINT points[5] = {{L, B}, {L, T}, {R, T}, {R, B}, {L, B}};
    const uint8_t nodes[5] = {0x00, 0x40, 0x40, 0x40, 0x48};
    const FillRecord fill = pstest::Uniform(pstest::Cmyk(c, m, y, k));
    const WorldRect bounds = {L, T, R, B};
    PsDrawPath(job, 5, points, nodes, &fill, nullptr, &bounds);
}

// A 9 by 7 inch drawing centred on the origin, shapes across the tile edges.
void Drawing(PrintJobRecord *job) {
    Rect(job, -4.5, -3.5, 4.5, 3.5, 20, 0, 0, 0);
    Rect(job, -4.0, -3.0, 0.3, -1.0, 0, 100, 0, 0);
    Rect(job, -1.2, -2.5, 1.7, 3.2, 0, 0, 100, 0);
    Rect(job, 2.8, 0.2, 4.4, 3.4, 0, 0, 0, 100);
    Rect(job, -4.4, 2.0, -3.0, 3.45, 100, 100, 0, 0);
    const int32_t x0 = -4 * kInch, y0 = 1 * kInch / 2;
    const POINT tri[4] = {{x0, y0}, {x0 + 7 * kInch, y0 - 3 * kInch}, {x0 + 2 * kInch, y0 + 2 * kInch}, {x0, y0}};
    const uint8_t nodes[4] = {0x00, 0x40, 0x40, 0x48};
    const FillRecord fill = pstest::Uniform(pstest::Cmyk(0, 100, 100, 0));
    const WorldRect bounds = {x0, y0 + 2 * kInch, x0 + 7 * kInch, y0 - 3 * kInch};
    PsDrawPath(job, 4, tri, nodes, &fill, nullptr, &bounds);
}

void WriteDocument(const char *name, bool tiled, int *pages) {
    Job doc(name);
    PrintJobRecord *job = doc.job;
    job->paperWidth = 45 * kInch / 10;
    job->paperHeight = 35 * kInch / 10;
    job->printableWidth = 4 * kInch;
    job->printableHeight = 3 * kInch;
    job->pageRect = {-45 * kInch / 10, 35 * kInch / 10, 45 * kInch / 10, -35 * kInch / 10};
    job->printRect = job->pageRect;
    job->printOptions = tiled ? kTiled : 0;
    PsJobState *state = job->engineState;
    state->colourList = PsResListNewColours();
    state->colours = static_cast<PsColourList *>(MemLock(state->colourList, 0));
    PsBeginSheet(job);
    *pages = job->tileCount;
    for (int t = 0; t < job->tileCount; ++t) {
        PsPrintf(job, "%%%%Page: %d %d\r\n", t + 1, t + 1);
        PsBeginTile(job, t, nullptr);
        Drawing(job);
        PsEndTile(job, t);
        PsPrintf(job, "showpage\r\n");
    }
    PsEndSheetHook(job);
    EXPECT_EQ(job->failed, 0);
    if (tiled) {
        FILE *out = std::fopen("tiles.txt", "w");
        ASSERT_NE(out, nullptr);
        std::fprintf(out, "%d %d %.5f %.5f\n", job->tilesAcross, job->tileCount / job->tilesAcross,
                     job->tileWidth * PS_POINTS_PER_UNIT, job->tileHeight * PS_POINTS_PER_UNIT);
        std::fclose(out);
    }
    MemUnlock(state->colourList);
    state->colours = nullptr;
    MemFree(state->colourList);
    state->colourList = 0;
}

TEST(Tiles, WritesTiledAndWholeDrawing) {
    int tiles = 0, whole = 0;
    WriteDocument("tiles.ps", true, &tiles);
    WriteDocument("untiled.ps", false, &whole);
    EXPECT_EQ(tiles, 9);  // 9 by 7 inches on 4 by 3
    EXPECT_EQ(whole, 1);
}

}  // namespace
