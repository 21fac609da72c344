// The raster driver through drawing contexts of type 11. Fills, paths, clips and tile
// fills are written out with what was drawn (raster_cases.txt and raw pixel files) and
// fixtures/raster_cairo.py draws the same with Cairo; targets, DIB tables and write-back
// are checked here, the DIBs read back through the system's own GDI.
#include "drawing/drivers/raster/udxraster.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "base/base.h"
#include "drawing/helpers/drawhelpers.h"
#include "drawing/tests/udxrasterenv.h"
#include "drawing/udx.h"
#include "drawing/udxdriver.h"
#include "drawing/udxtile.h"

namespace udxraster_test {

// The component bytes run blue, green, red and a zero. Arguments are cut to eight bits, so callers
// keep them within 0 to 255.
ClrColor Rgb(int r, int g, int b) { return {CLR_RGB, 5, 0, {uint8_t(b), uint8_t(g), uint8_t(r), 0}}; }

// Describes a new image by default. Tests that draw on their own DIB or image clear createNew
// afterwards and set dibHandle or image. The world rectangle has y growing upwards: 240 x 180
// pixels give left 0, top 179, right 239, bottom 0.
UdxRasterTarget NewTarget(int format, int width, int height) {
    UdxRasterTarget t = {};
    t.createNew = 1;
    t.pixelFormat = format;
    t.width = width;
    t.height = height;
    t.dpiX = t.dpiY = 96;
    // One unit a pixel: the context maps (right - left + 1) units onto the width.
    t.worldRect = {0, height - 1, width - 1, 0};
    // OneBitThresholdAndUnits reads this value back through GetFountainSteps, so the two numbers
    // change together.
    t.fountainSteps = 20;
    return t;
}

using Env = udxtest::RasterEnv;

// Writes an RGB image top row first, red, green, blue.
void WriteRgb(const BmpImage *image, const std::string &file) {
    // Binary mode matters: in text mode a colour byte of 10 would be written as two bytes and
    // shift the pixels after it.
    std::ofstream out(file, std::ios::binary);
    // Image row 0 is the bottom one, so counting down puts the top row first in the file.
    for (int y = image->height - 1; y >= 0; --y)
        for (int x = 0; x < image->width; ++x) {
            ClrColor c = {};
            BmpGetPixelColor(&c, image, x, y);
            ClrColor rgb = {};
            // The pixel comes back in the image's own colour model; converting it first lets the
            // three components be read as RGB.
            ClrConvert(&rgb, CLR_RGB, &c);
            const char px[3] = {char(rgb.comp[CLR_RED]), char(rgb.comp[CLR_GREEN]), char(rgb.comp[CLR_BLUE])};
            out.write(px, 3);
        }
}

// Appends " x y node" for n points to a line the caller has begun and will end. Without a node
// array a 0 is written in the third place, so the reader finds three numbers a point either way.
void Pts(std::ofstream &out, const POINT *p, const uint8_t *nodes, int n) {
    for (int i = 0; i < n; ++i) out << ' ' << p[i].x << ' ' << p[i].y << ' ' << (nodes ? int(nodes[i]) : 0);
}

TEST(UdxRaster, FillsPathsAndClipsAgainstCairo) {
    Env env;
    std::ofstream cases("raster_cases.txt");
    const int W = 240, H = 180;
    UdxRasterTarget t = NewTarget(4, W, H);
    UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
    ASSERT_NE(dc, nullptr);
    cases << "image paths " << W << ' ' << H << " paths.rgb\n";

    // The edges cross one another, so the middle of the star depends on the fill rule and not just
    // on the outline. The first point is not repeated; the polygon closes itself.
    const POINT star[] = {{20, 20}, {110, 160}, {150, 15}, {10, 110}, {200, 120}};
    const ClrColor red = Rgb(220, 30, 40);
    EXPECT_EQ(dc->FillPolygon(star, 5, &red), 0);
    cases << "poly 220 30 40";
    Pts(cases, star, nullptr, 5);
    cases << '\n';

    // Two figures, a square with a square hole, the second figure a curve; a lone start
    // node at the end is left out.
    const POINT path[] = {{120, 20},  {230, 20},  {230, 100}, {120, 100}, {120, 20}, {150, 40}, {170, 90},
                          {200, 90},  {210, 40},  {150, 40},  {5, 5}};
    // Runs in step with the eleven points above. The 0x00 entries at index 0, 5 and 10 begin a
    // figure; both real figures come back to their first point at a 0x48 entry.
    const uint8_t nodes[] = {0x00, 0x40, 0x40, 0x40, 0x48, 0x00, 0xC0, 0xC0, 0x80, 0x48, 0x00};
    const ClrColor blue = Rgb(20, 40, 230);
    EXPECT_EQ(dc->FillPath(path, nodes, 11, &blue), 0);
    cases << "path 20 40 230";
    // Ten points are written although eleven were drawn: the script leaves out the lone start node
    // at (5, 5), so the pictures agree only if the driver ignores it too.
    Pts(cases, path, nodes, 10);
    cases << '\n';

    // A rectangle clip through the chain's clip filter, then a fill over everything.
    GduShape clip = {};
    clip.kind = GDU_SHAPE_PATH;
    POINT clipPts[5];
    uint8_t clipNodes[5];
    // The rectangle is given as left, top, right, bottom, while the script line below names the
    // lower corner first: 30 130, then 90 170. The shape only points at these two arrays, which
    // stay in scope until the region has been removed.
    GduMakeRectPath(30, 170, 90, 130, clipPts, clipNodes);
    clip.count = 5;
    clip.points = clipPts;
    clip.nodes = clipNodes;
    ASSERT_EQ(dc->AddClippingRegion(&clip, 1, 1), 0);
    const POINT all[] = {{0, 0}, {W - 1, 0}, {W - 1, H - 1}, {0, H - 1}};
    const ClrColor green = Rgb(10, 200, 60);
    EXPECT_EQ(dc->FillPolygon(all, 4, &green), 0);
    // The clip has to go before the line is drawn: the line runs from x = 5 to x = 230, far beyond
    // the clip's 30 to 90.
    dc->RemoveLastClippingRegion();
    cases << "clippoly 30 130 90 170 10 200 60 0 0 " << W - 1 << " 0 " << W - 1 << ' ' << H - 1 << " 0 " << H - 1
          << '\n';
    // Lines: every pixel the polyline set lies within a pixel of the segment.
    const POINT line[] = {{5, 170}, {230, 150}};
    const ClrColor black = Rgb(0, 0, 0);
    EXPECT_EQ(dc->DrawPolyline(line, 2, &black), 0);
    cases << "line 0 0 0 5 170 230 150\n";
    // The image is taken from the target after the context is destroyed. From then on it belongs
    // to the test, which frees it.
    UdxDestroy(dc);
    ASSERT_NE(t.image, nullptr);
    EXPECT_EQ(t.image->type, BMP_RGB);
    WriteRgb(t.image, "paths.rgb");
    BmpDestroy(t.image);
}

TEST(UdxRaster, TileFillAgainstCairoRepeat) {
    Env env;
    std::ofstream cases("tile_cases.txt");
    const int W = 160, H = 120;
    UdxRasterTarget t = NewTarget(4, W, H);
    UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
    ASSERT_NE(dc, nullptr);
    // A tile of 8 x 6 pixels, every pixel its own colour.
    BmpImage *tile = BmpCreate(BMP_RGB, 8, 6, 0, 0);
    ASSERT_NE(tile, nullptr);
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) {
            uint8_t *p = BmpPixelAddress(tile, x, y);
            // Blue rises with y and green with x, so a pixel's colour tells its place in the tile,
            // and a shifted or mirrored tile shows. The largest values are 150 and 210 and the
            // smallest red is 65, so no byte wraps.
            p[0] = uint8_t(30 * y), p[1] = uint8_t(30 * x), p[2] = uint8_t(255 - 20 * x - 10 * y);
        }
    WriteRgb(tile, "tile.rgb");
    UdxImage *handle = UdxCreateImageFromBitmap(tile);
    // A tile rectangle is width + 1 units wide: 7 x 5 units make 8 x 6 pixels.
    const UdxTileDesc desc = {7, 5, 0, 0, 0, 0};
    const POINT tri[] = {{10, 10}, {150, 30}, {60, 110}, {10, 10}};
    const uint8_t triNodes[] = {0x00, 0x40, 0x40, 0x48};
    // The triangle's own extent: x from 10 to 150, y from 10 to 110. Its left and top also go into
    // the script line as the tile origin.
    const WorldRect bounds = {10, 110, 150, 10};
    EXPECT_EQ(dc->FillPathWithTile(handle, &desc, 4, tri, triNodes, &bounds, &bounds), 0);
    // The bitmap stays alive until the fill is done and the handle made from it has been released.
    UdxReleaseImage(handle);
    BmpDestroy(tile);
    // The clip pushed for the fill is gone again: a later fill covers the corner.
    const POINT corner[] = {{140, 100}, {159, 100}, {159, 119}, {140, 119}};
    const ClrColor red = Rgb(255, 0, 0);
    // The square lies right of the triangle, which at y = 100 ends near x = 71, so a clip left
    // behind would keep red from pixel (150, 110). filled.rgb is written after this fill and holds
    // the red corner as well as the tiles.
    EXPECT_EQ(dc->FillPolygon(corner, 4, &red), 0);
    UdxDestroy(dc);
    cases << "tile " << W << ' ' << H << " filled.rgb tile.rgb 8 6 " << bounds.left << ' ' << bounds.top;
    Pts(cases, tri, triNodes, 4);
    cases << '\n';
    WriteRgb(t.image, "filled.rgb");
    ClrColor c = {};
    BmpGetPixelColor(&c, t.image, 150, 110);
    EXPECT_EQ(c.comp[CLR_RED], 255);
    EXPECT_EQ(c.comp[CLR_GREEN], 0);
    BmpDestroy(t.image);
}

// A DIB drawn through the system's GDI into a 24-bit section: the colour at a pixel.
COLORREF GdiPixel(HGLOBAL dib, int x, int yFromBottom) {
    BITMAPINFOHEADER header;
    EXPECT_TRUE(DibGetHeader(dib, &header));
    HDC screen = GetDC(nullptr);
    HDC mem = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    // A 24-bit section needs no colour table, so a plain BITMAPINFO is large enough and colours
    // come back without being matched to a palette.
    DibInitHeader(&info.bmiHeader, header.biWidth, header.biHeight, 24);
    void *bits = nullptr;
    HBITMAP section = CreateDIBSection(mem, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = SelectObject(mem, section);
    DibStretchDraw(mem, 0, 0, header.biWidth, header.biHeight, 0, 0, header.biWidth, header.biHeight, dib, SRCCOPY);
    // GetPixel counts rows from the top, the callers from the bottom: in a DIB of 30 rows, row 10
    // from the bottom is y = 19.
    const COLORREF c = GetPixel(mem, x, header.biHeight - 1 - yFromBottom);
    // The section must leave the context before it is deleted, since GDI does not delete a bitmap
    // that is still selected. The pixel has been read by then.
    SelectObject(mem, old);
    DeleteObject(section);
    DeleteDC(mem);
    ReleaseDC(nullptr, screen);
    return c;
}

TEST(UdxRaster, CreatedDibTables) {
    Env env;
    // The last two columns are the header's biClrUsed and biClrImportant, which can differ: format
    // 3 declares 256 colours and marks 236 as important. The 24-bit format 4 has no table, so both
    // are 0.
    struct Row {
        int format, bits, entries, used, important;
    } rows[] = {{2, 8, 256, 256, 256}, {3, 8, 236, 256, 236}, {1, 1, 2, 2, 2}, {9, 4, 16, 16, 16}, {10, 4, 16, 16, 16},
                {4, 24, 0, 0, 0}};
    for (const Row &row : rows) {
        SCOPED_TRACE(row.format);
        UdxRasterTarget t = NewTarget(row.format, 40, 30);
        // Asks for the result as a DIB whose handle is left in dibHandle, where other tests take a
        // BmpImage from image.
        t.dibMode = 1;
        t.ditherCode = 0;
        UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
        ASSERT_NE(dc, nullptr);
        // Covers columns 0 to 19 of 40 over the full height, so one half of the DIB turns black
        // and the other keeps the background.
        const POINT box[] = {{0, 0}, {19, 0}, {19, 29}, {0, 29}};
        const ClrColor black = Rgb(0, 0, 0);
        EXPECT_EQ(dc->FillPolygon(box, 4, &black), 0);
        UdxDestroy(dc);
        // The target keeps the handle as a 32-bit number, so it is widened before it becomes a
        // handle again. The DIB is the test's to free.
        HGLOBAL dib = reinterpret_cast<HGLOBAL>(static_cast<uintptr_t>(t.dibHandle));
        ASSERT_NE(dib, nullptr);
        BITMAPINFOHEADER header;
        ASSERT_TRUE(DibGetHeader(dib, &header));
        EXPECT_EQ(header.biBitCount, row.bits);
        EXPECT_EQ(int(header.biClrUsed), row.used);
        EXPECT_EQ(int(header.biClrImportant), row.important);
        EXPECT_EQ(header.biWidth, 40);
        // 96 / 0.0254 is 3779.5 pixels a metre, and the fraction is dropped.
        EXPECT_EQ(header.biXPelsPerMeter, 3779); // 96 dpi
        const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(dib));
        // The colour table starts right after the 40 bytes of the header.
        const RGBQUAD *table = reinterpret_cast<const RGBQUAD *>(p + 40);
        if (row.format == 2) {
            for (int i = 0; i < 256; ++i) EXPECT_TRUE(table[i].rgbRed == i && table[i].rgbBlue == i && !table[i].rgbReserved);
        }
        if (row.format == 9) {
            // Sixteen grey levels spread over the full range: entry 0 is 0 and entry 15 is 15 * 17
            // = 255.
            for (int i = 0; i < 16; ++i) EXPECT_EQ(table[i].rgbGreen, i * 17);
        }
        GlobalUnlock(dib);
        // Read back by GDI: black left of x = 20, white right of it.
        EXPECT_EQ(GdiPixel(dib, 5, 10), RGB(0, 0, 0));
        EXPECT_EQ(GdiPixel(dib, 30, 10), RGB(255, 255, 255));
        GlobalFree(dib);
    }
}

TEST(UdxRaster, CallerTargets) {
    Env env;
    // Ten by ten pixels at the lower left corner, shared by the blocks below. Points such as (15,
    // 15) lie outside it and must keep the caller's pixels.
    const POINT box[] = {{0, 0}, {9, 0}, {9, 9}, {0, 9}};
    const ClrColor red = Rgb(255, 0, 0);
    // A caller's 24-bit DIB is drawn on in place and keeps its handle.
    {
        HGLOBAL dib = DibCreate(20, 20, 24);
        uint8_t *p = static_cast<uint8_t *>(GlobalLock(dib));
        // Turns the DIB white. A row of 20 pixels takes 60 bytes, already a multiple of four, so
        // there is no padding to allow for.
        std::memset(p + 40, 255, 60 * 20);
        GlobalUnlock(dib);
        UdxRasterTarget t = NewTarget(0, 20, 20);
        // With createNew cleared, pixel format 0 is accepted; for a new image RefusedTargets
        // expects it to be refused.
        t.createNew = 0;
        t.dibMode = 1;
        t.dibHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dib));
        UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(dc->FillPolygon(box, 4, &red), 0);
        p = static_cast<uint8_t *>(GlobalLock(dib));
        // Row 2 from the bottom, pixel 2, third byte: red comes last in a pixel. The offset is 40
        // + 120 + 6 + 2 = 168. The byte was 255 from the start, so it is the green byte on the
        // next line that proves the drawing.
        EXPECT_EQ(p[40 + 60 * 2 + 3 * 2 + 2], 255); // red already there before the end
        EXPECT_EQ(p[40 + 60 * 2 + 3 * 2 + 1], 0);
        GlobalUnlock(dib);
        UdxDestroy(dc);
        EXPECT_EQ(t.dibHandle, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dib)));
        EXPECT_EQ(GdiPixel(dib, 15, 15), RGB(255, 255, 255));
        GlobalFree(dib);
    }
    // 24- and 32-bit DIBs with a colour table before the pixels: drawn in place behind
    // the table, which stays as it was.
    for (int bits : {24, 32}) {
        SCOPED_TRACE(bits);
        // Rows take 60 or 80 bytes, both multiples of four. Four table entries of four bytes move
        // the first pixel from offset 40 to offset 56.
        const int stride = bits / 8 * 20, tableBytes = 4 * 4;
        HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 40 + tableBytes + stride * 20);
        uint8_t *p = static_cast<uint8_t *>(GlobalLock(dib));
        BITMAPINFOHEADER header = {};
        DibInitHeader(&header, 20, 20, WORD(bits));
        header.biClrUsed = 4;
        std::memcpy(p, &header, 40);
        // Marker bytes 0xA0 to 0xAF. A driver that took the pixels to start at offset 40 would
        // draw its bottom row over them.
        for (int i = 0; i < tableBytes; ++i) p[40 + i] = uint8_t(0xA0 + i);
        // The start value must differ from red in at least one byte, or a drawn pixel would count
        // as unchanged. Over white, red changes blue and green; over zero it changes the red byte.
        std::memset(p + 40 + tableBytes, bits == 24 ? 255 : 0, stride * 20);
        GlobalUnlock(dib);
        UdxRasterTarget t = NewTarget(0, 20, 20);
        t.createNew = 0;
        t.dibMode = 1;
        t.dibHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dib));
        UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(dc->FillPolygon(box, 4, &red), 0);
        UdxDestroy(dc);
        EXPECT_EQ(t.dibHandle, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dib)));
        p = static_cast<uint8_t *>(GlobalLock(dib));
        for (int i = 0; i < tableBytes; ++i) EXPECT_EQ(p[40 + i], 0xA0 + i);
        const uint8_t *pixels = p + 40 + tableBytes;
        int changedInside = 0, changedOutside = 0;
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) {
                bool changed = false;
                // Compares the whole pixel, the fourth byte of a 32-bit one included, so a stray
                // write outside the box is noticed in whichever byte it falls.
                for (int k = 0; k < bits / 8; ++k) changed |= pixels[y * stride + x * bits / 8 + k] != (bits == 24 ? 255 : 0);
                (x < 10 && y < 10 ? changedInside : changedOutside) += changed;
            }
        GlobalUnlock(dib);
        // The box's corners at 0 and 9 are both inside it, which makes 10 x 10 pixels.
        EXPECT_EQ(changedInside, 100);
        EXPECT_EQ(changedOutside, 0);
        // The system reads the 24-bit one behind its table: red in the box, white beside it.
        if (bits == 24) {
            EXPECT_EQ(GdiPixel(dib, 4, 4), RGB(255, 0, 0));
            EXPECT_EQ(GdiPixel(dib, 15, 15), RGB(255, 255, 255));
        }
        GlobalFree(dib);
    }
    // A caller's 8-bit DIB is read as grey and written back at the end.
    {
        HGLOBAL dib = DibCreate(20, 20, 8);
        uint8_t *p = static_cast<uint8_t *>(GlobalLock(dib));
        RGBQUAD *table = reinterpret_cast<RGBQUAD *>(p + 40);
        // Makes a pixel's index equal to its grey level, so the bytes written back can be compared
        // with grey values directly.
        for (int i = 0; i < 256; ++i) table[i] = {BYTE(i), BYTE(i), BYTE(i), 0};
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x) p[40 + 1024 + y * 20 + x] = uint8_t(10 * x);
        GlobalUnlock(dib);
        UdxRasterTarget t = NewTarget(0, 20, 20);
        t.createNew = 0;
        t.dibMode = 1;
        t.dibHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dib));
        UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
        ASSERT_NE(dc, nullptr);
        const ClrColor black = Rgb(0, 0, 0);
        EXPECT_EQ(dc->FillPolygon(box, 4, &black), 0);
        UdxDestroy(dc);
        // The DIB is locked again only after UdxDestroy, because that is when the drawn pixels are
        // written back into it.
        p = static_cast<uint8_t *>(GlobalLock(dib));
        // Pixel (5, 5) held 50 before the black box was drawn.
        EXPECT_EQ(p[40 + 1024 + 5 * 20 + 5], 0);
        // Row 15 lies above the box. Its levels 100 to 190 must come back exactly, so reading the
        // DIB and writing it back may not round them.
        for (int x = 10; x < 20; ++x) EXPECT_EQ(p[40 + 1024 + 15 * 20 + x], 10 * x);
        GlobalUnlock(dib);
        GlobalFree(dib);
    }
    // A caller's RGB image receives what was drawn.
    {
        BmpImage *image = BmpCreate(BMP_RGB, 20, 20, 0, 0);
        BmpFillBytes(image, 255);
        UdxRasterTarget t = NewTarget(0, 20, 20);
        t.createNew = 0;
        t.image = image;
        UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
        ASSERT_NE(dc, nullptr);
        EXPECT_EQ(dc->FillPolygon(box, 4, &red), 0);
        UdxDestroy(dc);
        // The driver fills the image it was given and does not put another in its place, so the
        // caller's pointer stays good and the caller frees it.
        EXPECT_EQ(t.image, image);
        const uint8_t *px = BmpPixelAddress(image, 4, 4);
        EXPECT_EQ(px[2], 255);
        EXPECT_EQ(px[1], 0);
        BmpDestroy(image);
    }
}

TEST(UdxRaster, RefusedTargets) {
    Env env;
    for (int format : {0, 5, 7, 8, 11}) {
        UdxRasterTarget t = NewTarget(format, 10, 10);
        EXPECT_EQ(UdxCreate(UDX_DEV_RASTER, &t), nullptr) << format;
        // A refused target is left without an image, so there is nothing to free.
        EXPECT_EQ(t.image, nullptr);
    }
    // DIBs whose header promises more than the block holds, or a depth the driver
    // does not draw, are refused.
    struct Bad {
        int bits, clrUsed, height, cut;
    } bad[] = {{24, 0, 20, 1}, {8, 300, 20, 0}, {16, 0, 20, 0}, {8, 0, 20, 1}, {1, 0, -20, 0},
               {24, 16, 20, 0}, {32, 16, 20, 0}, {32, 0, 20, 1}};
    for (const Bad &b : bad) {
        // The 16-bit case is built as a 24-bit DIB and relabelled below. Its block then holds more
        // than 16-bit rows need, which leaves the depth as the only ground for refusal.
        const int bits = b.bits == 16 ? 24 : b.bits;
        HGLOBAL full = DibCreate(20, 20, WORD(bits));
        const SIZE_T size = GlobalSize(full);
        HGLOBAL dib = GlobalAlloc(GMEM_MOVEABLE, b.cut ? size - 64 : size);
        uint8_t *p = static_cast<uint8_t *>(GlobalLock(dib));
        const uint8_t *q = static_cast<const uint8_t *>(GlobalLock(full));
        std::memcpy(p, q, b.cut ? size - 64 : size);
        BITMAPINFOHEADER *h = reinterpret_cast<BITMAPINFOHEADER *>(p);
        // The header is altered after the copy, so the block keeps the size of a well-formed DIB
        // while its header claims something else.
        h->biBitCount = WORD(b.bits);
        h->biClrUsed = b.clrUsed;
        h->biHeight = b.height;
        GlobalUnlock(full);
        GlobalUnlock(dib);
        GlobalFree(full);
        UdxRasterTarget t = NewTarget(0, 20, 20);
        t.createNew = 0;
        t.dibMode = 1;
        t.dibHandle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(dib));
        EXPECT_EQ(UdxCreate(UDX_DEV_RASTER, &t), nullptr) << b.bits << ' ' << b.clrUsed;
        // A refused context does not take over the caller's DIB, which is still the test's to
        // free.
        GlobalFree(dib);
    }
}

TEST(UdxRaster, OneBitThresholdAndUnits) {
    Env env;
    UdxRasterTarget t = NewTarget(1, 32, 16);
    t.ditherCode = 0;
    UdxRasterDriver *driver = nullptr;
    UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
    ASSERT_NE(dc, nullptr);
    // The raster driver is the last device in the chain. The pointer is borrowed from the context
    // and must not be used after UdxDestroy.
    driver = dynamic_cast<UdxRasterDriver *>(dc->FindLastDevice());
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(driver->QueryCapability(6, nullptr), 0);
    EXPECT_EQ(driver->QueryCapability(3, nullptr), 1);
    EXPECT_EQ(driver->GetNativePenLimit(), 2);
    EXPECT_EQ(driver->GetFountainSteps(), 20);
    FillRecord uniform = {};
    uniform.type = 1;
    // A fill of type 1 gets no tile context; FillTileThroughTheHost shows a fill of type 9 that
    // does.
    EXPECT_EQ(driver->BeginFillTile(&uniform), nullptr);
    const POINT corners[] = {{t.worldRect.left, t.worldRect.bottom}, {t.worldRect.right, t.worldRect.top}};
    POINT device[2];
    driver->ToDeviceUnits(2, corners, device);
    EXPECT_EQ(device[0].x, 0);
    EXPECT_EQ(device[0].y, 0);
    // The far corner (31, 15) comes out as (32, 16), the full width and height rather than the
    // index of the last pixel.
    EXPECT_EQ(device[1].x, 32);
    EXPECT_EQ(device[1].y, 16);
    const POINT box[] = {{0, 0}, {15, 0}, {15, 15}, {0, 15}};
    const ClrColor dark = Rgb(40, 40, 40);
    EXPECT_EQ(dc->FillPolygon(box, 4, &dark), 0);
    UdxDestroy(dc);
    ASSERT_NE(t.image, nullptr);
    EXPECT_EQ(t.image->type, BMP_MONO);
    // A dark grey of 40 falls to 0 over the whole box, and the untouched background at x = 24
    // reads 1. In this image a clear bit is therefore the dark one.
    EXPECT_EQ(BmpGetBit(t.image, 4, 4), 0);
    EXPECT_EQ(BmpGetBit(t.image, 24, 4), 1);
    BmpDestroy(t.image);
}

// Path masks: a square on the left half of a 32 x 16 mask is set, the rest clear; the
// mask context's image is the caller's. Sizes below one pixel and contexts that are
// not mask contexts give none.
TEST(UdxRaster, PathMasks) {
    Env env;
    // Spans 32 x 16 units for a mask of 32 x 16 pixels, so path coordinates are pixel positions.
    const WorldRect rect = {0, 15, 31, 0};
    const POINT square[] = {{0, 0}, {15, 0}, {15, 15}, {0, 15}, {0, 0}};
    const uint8_t nodes[] = {0x00, 0x40, 0x40, 0x40, 0x48};
    BmpImage *mask = UdxRenderPathMask(5, square, nodes, &rect, 32, 16);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(mask->type, BMP_MONO);
    EXPECT_EQ(mask->width, 32);
    EXPECT_EQ(mask->height, 16);
    // In a mask a set bit means inside the path, the reverse of the one-bit image above, where the
    // filled box reads 0.
    EXPECT_EQ(BmpGetBit(mask, 4, 4), 1);
    EXPECT_EQ(BmpGetBit(mask, 8, 12), 1);
    EXPECT_EQ(BmpGetBit(mask, 24, 4), 0);
    EXPECT_EQ(BmpGetBit(mask, 30, 14), 0);
    EXPECT_EQ(UdxFreeMask(mask), 1);

    // The same kind of mask made step by step: create the context, draw white where bits are to be
    // set, then end it to obtain the mask.
    UdxFront *context = UdxCreateMaskDevice(8, 8, &rect);
    ASSERT_NE(context, nullptr);
    ClrColor white;
    ClrInitRgbWhite(&white);
    EXPECT_EQ(context->FillBackground(0, &white), 0);
    // Ending the mask context takes the place of UdxDestroy and hands over the image. The context
    // is not used afterwards.
    mask = UdxEndMaskDevice(context);
    ASSERT_NE(mask, nullptr);
    EXPECT_EQ(BmpGetBit(mask, 0, 0), 1);
    EXPECT_EQ(BmpGetBit(mask, 7, 7), 1);
    EXPECT_EQ(UdxFreeMask(mask), 1);

    EXPECT_EQ(UdxCreateMaskDevice(0, 8, &rect), nullptr);
    EXPECT_EQ(UdxCreateMaskDevice(8, 8, nullptr), nullptr);
    EXPECT_EQ(UdxRenderPathMask(0, square, nodes, &rect, 32, 16), nullptr);
    EXPECT_EQ(UdxEndMaskDevice(nullptr), nullptr);
    // Freeing a null mask reports 1, just as freeing a real one does, so callers need no check of
    // their own.
    EXPECT_EQ(UdxFreeMask(nullptr), 1);
}

// The host draws a tile's content into the tile context it is handed.
int DrawTileContent(UdxFront *context, uint32_t item, uintptr_t) {
    const POINT box[] = {{0, 0}, {1000, 0}, {1000, 1000}, {0, 1000}};
    // The item number becomes the red component, so the test can tell from a pixel that the number
    // it passed arrived here.
    const ClrColor c = Rgb(int(item), 0, 0);
    // FillPolygon answers 0 on success while this callback answers nonzero, hence the comparison.
    return context->FillPolygon(box, 4, &c) == 0;
}

TEST(UdxRaster, FillTileThroughTheHost) {
    Env env;
    UdxRasterTarget t = NewTarget(4, 100, 100);
    // The callback is put into the target before the context is created. DrawFillTileContent on
    // the tile context later ends up in it.
    t.hostCallbacks.draw = DrawTileContent;
    UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
    ASSERT_NE(dc, nullptr);
    UdxDevice *driver = dc->FindLastDevice();
    FillRecord fill = {};
    fill.type = 9;
    fill.tiled.tileWidth = 12;
    fill.tiled.tileHeight = 7;
    // The fourth entry keeps the 0 from the initialiser, which gives a picture of 0 to 1000 both
    // ways, the square the callback fills.
    fill.tiled.pictureRect[0] = 0, fill.tiled.pictureRect[1] = 1000, fill.tiled.pictureRect[2] = 1000;
    // The order is begin, draw, end, release: BeginFillTile gives a context to draw in,
    // EndFillTile turns it into an image, and ReleaseFillTile gives that image back.
    UdxFront *tile = driver->BeginFillTile(&fill);
    ASSERT_NE(tile, nullptr);
    EXPECT_NE(tile->DrawFillTileContent(200), 0);
    UdxImage *image = driver->EndFillTile(tile);
    ASSERT_NE(image, nullptr);
    BmpImage *bitmap = UdxGetImageBitmap(image);
    // The tile is wider than high, so a swap of width and height would show here.
    EXPECT_EQ(bitmap->width, 12);
    EXPECT_EQ(bitmap->height, 7);
    const uint8_t *px = BmpPixelAddress(bitmap, 6, 3);
    // The bitmap is reached through the image, so its pixels are read before ReleaseFillTile.
    EXPECT_EQ(px[2], 200);
    EXPECT_EQ(driver->ReleaseFillTile(image), 0);
    UdxDestroy(dc);
    BmpDestroy(t.image);
}

// A two-colour pattern: the path in the first colour, the pattern's set pixels in the
// second, tiles hanging from the bounds' top-left corner; nothing outside the path.
TEST(UdxRaster, PatternFill) {
    Env env;
    // A packed 8 x 8 one-bit bitmap, top row first: the top four rows set.
    uint8_t packed[40 + 8 + 16] = {};
    // The start of a bitmap header: its size 40, width 8, height 8, then planes and bits a pixel,
    // both 1, packed into one 32-bit number. The remaining header fields and the two colour table
    // entries stay 0.
    const uint32_t header[4] = {40, 8, 8, 0x00010001};
    std::memcpy(packed, header, sizeof header);
    // Rows begin at 48, after the 40-byte header and two 4-byte colours. They are two bytes apart:
    // eight pixels fill the first byte and the second is padding.
    for (int row = 0; row < 4; ++row) packed[48 + row * 2] = 0xFF;
    MemHandle pattern = 0;
    uint8_t *block = nullptr;
    ASSERT_TRUE(MemAllocLock(&pattern, &block, sizeof packed));
    std::memcpy(block, packed, sizeof packed);
    MemUnlock(pattern);
    UdxRasterTarget t = NewTarget(4, 100, 100);
    UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
    ASSERT_NE(dc, nullptr);
    const POINT square[] = {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10}};
    const uint8_t nodes[] = {0x00, 0x40, 0x40, 0x40, 0x48};
    const WorldRect bounds = {10, 90, 90, 10};
    const UdxTileDesc desc = {7, 7, 0, 0, 0, 0};  // 8 x 8 pixels a tile
    const ClrColor green = Rgb(0, 255, 0), red = Rgb(255, 0, 0);
    // The pattern argument carries the memory handle as a number, not the address of the block,
    // which was unlocked above. The memory is freed only after the context is gone.
    EXPECT_EQ(dc->FillPathWithPattern(reinterpret_cast<const void *>(static_cast<uintptr_t>(pattern)), &desc, 5, square,
                                      nodes, &green, &red, &bounds),
              0);
    UdxDestroy(dc);
    MemFree(pattern);
    int wrong = 0;
    // Stays two pixels inside the square, so that rounding along its edges does not count.
    for (int y = 12; y < 88; ++y)
        for (int x = 12; x < 88; ++x) {
            const uint8_t *p = BmpPixelAddress(t.image, x, y);
            // The difference is negative below the top edge, and so is the C++ remainder, hence
            // the added 8. With the top at 90, y = 87 gives -3 and then 5: a set row, red. y = 83
            // gives -7 and then 1: green.
            const bool set = ((y - bounds.top) % 8 + 8) % 8 >= 4;
            wrong += set ? !(p[2] == 255 && p[1] == 0) : !(p[1] == 255 && p[2] == 0);
        }
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(BmpPixelAddress(t.image, 5, 50)[0], 255);  // outside: white
    EXPECT_EQ(BmpPixelAddress(t.image, 95, 95)[1], 255);
    BmpDestroy(t.image);
}

// A clip filter that refuses every region.
struct RefusingClip : UdxPassThroughFilter {
    int added = 0, removed = 0;
    RefusingClip(UdxFront *owner, UdxDevice *next) : UdxPassThroughFilter(owner, next) {}
    // Answers for the chain's clip filter, so the region pushed by the pattern fill arrives here.
    UdxDevice *FindClipFilter() override { return this; }
    int AddClippingRegion(const GduShape *, int, int) override {
        ++added;
        // A nonzero result is a refusal. The fill is expected to report its own 100 and not pass
        // this number on.
        return 600;
    }
    int RemoveLastClippingRegion() override {
        ++removed;
        return 0;
    }
};

// A refused clip region: 100 after the path was filled with the first colour; nothing
// of the second colour, and nothing removed that was never pushed.
TEST(UdxRaster, PatternFillWithTheClipRefused) {
    Env env;
    uint8_t packed[40 + 8 + 16] = {};
    const uint32_t header[4] = {40, 8, 8, 0x00010001};
    std::memcpy(packed, header, sizeof header);
    // Here the pattern has its full eight rows set, so if the second colour were painted after
    // all, the path would turn red throughout.
    for (int row = 0; row < 8; ++row) packed[48 + row * 2] = 0xFF;
    MemHandle pattern = 0;
    uint8_t *block = nullptr;
    ASSERT_TRUE(MemAllocLock(&pattern, &block, sizeof packed));
    std::memcpy(block, packed, sizeof packed);
    MemUnlock(pattern);
    UdxRasterTarget t = NewTarget(4, 100, 100);
    UdxFront *dc = UdxCreate(UDX_DEV_RASTER, &t);
    ASSERT_NE(dc, nullptr);
    RefusingClip *refusing = new RefusingClip(dc, dc->Next());
    // Goes in directly behind the front, ahead of the devices already there; the constructor was
    // given the old first device as its successor.
    dc->InsertAfter(refusing);
    const POINT square[] = {{10, 10}, {90, 10}, {90, 90}, {10, 90}, {10, 10}};
    const uint8_t nodes[] = {0x00, 0x40, 0x40, 0x40, 0x48};
    const WorldRect bounds = {10, 90, 90, 10};
    const UdxTileDesc desc = {7, 7, 0, 0, 0, 0};
    const ClrColor green = Rgb(0, 255, 0), red = Rgb(255, 0, 0);
    EXPECT_EQ(dc->FillPathWithPattern(reinterpret_cast<const void *>(static_cast<uintptr_t>(pattern)), &desc, 5, square,
                                      nodes, &green, &red, &bounds),
              100);
    // The counters are read before UdxDestroy, while the filter is still in the chain. The one
    // attempt was refused, so a removal would take away a region that this fill never pushed.
    EXPECT_EQ(refusing->added, 1);
    EXPECT_EQ(refusing->removed, 0);
    UdxDestroy(dc);
    MemFree(pattern);
    int green_ = 0, red_ = 0;
    for (int y = 0; y < 100; ++y)
        for (int x = 0; x < 100; ++x) {
            const uint8_t *p = BmpPixelAddress(t.image, x, y);
            // The blue and red bytes are tested too, because the white background also has a green
            // byte of 255.
            green_ += p[1] == 255 && p[2] == 0 && p[0] == 0;
            red_ += p[2] == 255 && p[1] == 0;
        }
    // The square is 80 units a side, and the count may be one pixel a side more or less: from 6241
    // to 6561.
    EXPECT_GE(green_, 79 * 79);
    EXPECT_LE(green_, 81 * 81);
    EXPECT_EQ(red_, 0);
    BmpDestroy(t.image);
}

}  // namespace udxraster_test
