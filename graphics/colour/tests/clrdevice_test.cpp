// Device colours: colour references, palette sizes and dither levels, and dithered
// brushes on an 8-bit palette screen. The brushes' DIBs of a table of colours are
// written out for fixtures/brush_ref.py; a brush painted with PatBlt into an 8-bit DIB
// section under the logical palette is read back with GetDIBits.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/colour/clrdevice.h"
#include "graphics/colour/clrfountain.h"
#include "testsupport/palettetest.h"

namespace clrdevice_test {

using colourtest::Make;

// Puts colours through the device colour calls and compares the answers with worked numbers, with
// painted pixels or, by way of a file, with a separate reference. The palette tests create a
// Screen with a caps function and make their calls while it is in scope; the swatch test uses the
// real screen. ClrBuildDitherDib is the common ground: its 64 entries are counted, dumped, and
// used to foretell which painted pixels agree. It gives null for a solid colour, so its result is
// checked before locking. Colours built here hold blue in comp[0] and red in comp[2].
ClrColor Rgb(int r, int g, int b) { return Make(CLR_RGB, b, g, r, 0); }

class DeviceColours : public ::testing::Test {
protected:
    // A fatal failure in SetUp makes gtest skip the test body, so no colour is measured without a
    // working configuration.
    void SetUp() override { ASSERT_TRUE(config_.ok()); }
    palettetest::PaletteConfig config_;
};

// At file scope because the caps function has no argument that could carry it. It outlives a test,
// so whoever changes it puts 256 back.
int g_sizePalette = 256;
// Replaces the palette size alone; other indexes get the ordinary palette screen's answer.
int SizedPaletteCaps(HDC dc, int index) {
    return index == SIZEPALETTE ? g_sizePalette : palettetest::PaletteScreenCaps(dc, index);
}

TEST_F(DeviceColours, ReferencesSizesAndLevels) {
    const ClrColor c = Rgb(10, 20, 30);
    // 33554432 is 2 x 16777216: flag 1 puts 2 in the top byte, as PALETTERGB does, and flag 0
    // leaves that byte zero.
    EXPECT_EQ(ClrToColorRef(nullptr, &c, 1), 10u + 20u * 256 + 30u * 65536 + 33554432u);
    EXPECT_EQ(ClrToColorRef(nullptr, &c, 0), 10u + 20u * 256 + 30u * 65536);
    EXPECT_EQ(ClrToRgbColorRef(&c, 0), 10u + 20u * 256 + 30u * 65536);

    palettetest::Screen screen(SizedPaletteCaps);
    // Sizes under 32 count as no palette and 20000 is cut to 16000. Levels and greys fill all but
    // 20 entries: 6 x 6 x 6 + 20 = 236 of 256, and 2 x 2 x 2 + 4 = 12 of 32.
    const struct {
        int size, expected, levels, greys;
    } cases[] = {{256, 256, 6, 20}, {20000, 16000, 0, 0}, {31, 0, 0, 0}, {32, 32, 2, 4}, {16, 0, 0, 0}};
    for (const auto &t : cases) {
        g_sizePalette = t.size;
        EXPECT_EQ(ClrPaletteSize(nullptr), t.expected) << t.size;
        // Zero levels in the skipped rows are placeholders, not expected results; dither levels
        // are checked for 256 and 32.
        if (t.expected == 0 || t.size > 1000) continue;
        int levels = -1, greys = -1;
        EXPECT_EQ(ClrDitherLevels(nullptr, 0, &levels, &greys), 1);
        EXPECT_EQ(levels, t.levels) << t.size;
        EXPECT_EQ(greys, t.greys) << t.size;
    }
    g_sizePalette = 256;
}

TEST_F(DeviceColours, DitheredBrushEntries) {
    palettetest::Screen screen(palettetest::PaletteScreenCaps);
    HDC dc = CreateCompatibleDC(nullptr);
    // Red 128: level 2 (102..153), 64 x 26 / 51 = 32 cells at level 3.
    ClrColor red = Rgb(128, 0, 0);
    HGLOBAL dib = ClrBuildDitherDib(nullptr, dc, &red, 3);
    ASSERT_NE(dib, nullptr);
    ASSERT_EQ(GlobalSize(dib), static_cast<SIZE_T>(CLR_DITHER_DIB_SIZE));
    const uint8_t *bytes = static_cast<const uint8_t *>(GlobalLock(dib));
    uint16_t entries[64];
    // The entries are 16-bit palette indexes that follow the 40-byte bitmap header. Copying them
    // out lets the block be unlocked and freed before they are used.
    std::memcpy(entries, bytes + 40, sizeof entries);
    int high = 0, low = 0;
    for (uint16_t e : entries) {
        // Cube index is (red x 6 + green) x 6 + blue, so red level 3 is entry 108 and level 2 is
        // entry 72.
        high += e == (3 * 6 + 0) * 6 + 0;
        low += e == (2 * 6 + 0) * 6 + 0;
    }
    // The two counts add up to 64, which leaves no room for a third entry.
    EXPECT_EQ(high, 32);
    EXPECT_EQ(low, 32);
    GlobalUnlock(dib);
    GlobalFree(dib);
    // Grey 128 takes the grey ramp after the cube.
    ClrColor grey = Rgb(128, 128, 128);
    dib = ClrBuildDitherDib(nullptr, dc, &grey, 3);
    ASSERT_NE(dib, nullptr);
    bytes = static_cast<const uint8_t *>(GlobalLock(dib));
    std::memcpy(entries, bytes + 40, sizeof entries);
    // The cube takes entries 0 to 215, so the greys begin at 216.
    for (uint16_t e : entries) EXPECT_GE(e, 216);
    GlobalUnlock(dib);
    GlobalFree(dib);
    // Pure colours, white and black are solid; kind 2 always is; kind 1 is none.
    for (const ClrColor &solid : {Rgb(255, 0, 255), Rgb(255, 255, 255), Rgb(0, 0, 0), Rgb(0, 255, 0)}) {
        EXPECT_EQ(ClrBuildDitherDib(nullptr, dc, &solid, 3), nullptr);
    }
    EXPECT_EQ(ClrBuildDitherDib(nullptr, dc, &red, CLR_BRUSH_SOLID), nullptr);
    EXPECT_EQ(ClrCreateBrush(nullptr, dc, &red, CLR_BRUSH_NONE), nullptr);
    DeleteDC(dc);
}

// Each record is the raw colour, a 32-bit solid flag and, when the flag is 0, the DIB. Records
// differ in length and no count leads them, so a reader must follow the flags to the end of the
// file.
TEST_F(DeviceColours, WritesBrushesForTheReference) {
    palettetest::Screen screen(palettetest::PaletteScreenCaps);
    HDC dc = CreateCompatibleDC(nullptr);
    std::vector<ClrColor> colours = {Rgb(128, 0, 0),        Rgb(128, 128, 128),   Rgb(255, 255, 255),
                                     Rgb(0, 0, 0),          Rgb(1, 254, 0),       Rgb(51, 102, 153),
                                     Rgb(254, 254, 254),    Rgb(1, 1, 1),         Make(CLR_GREY, 77, 0, 0, 0),
                                     Make(CLR_CMYK_PERCENT, 0, 0, 0, 100),
                                     Make(CLR_CMYK_PERCENT, 20, 40, 60, 0)};
    // The colours themselves go into the file, so the reference need not repeat this random
    // sequence, which may differ between standard libraries.
    std::mt19937 rng(117);
    std::uniform_int_distribution<int> byte(0, 255);
    for (int i = 0; i < 300; ++i) colours.push_back(Rgb(byte(rng), byte(rng), byte(rng)));
    // Three independent draws are rarely equal, so greys get their own loop.
    for (int i = 0; i < 40; ++i) {
        const int v = byte(rng);
        colours.push_back(Rgb(v, v, v));
    }
    std::string out;
    for (const ClrColor &c : colours) {
        out.append(reinterpret_cast<const char *>(&c), sizeof c);
        HGLOBAL dib = ClrBuildDitherDib(nullptr, dc, &c, 3);
        const int32_t solid = dib == nullptr;
        out.append(reinterpret_cast<const char *>(&solid), 4);
        if (dib != nullptr) {
            out.append(static_cast<const char *>(GlobalLock(dib)), CLR_DITHER_DIB_SIZE);
            GlobalUnlock(dib);
            GlobalFree(dib);
        }
    }
    colourtest::WriteFile(colourtest::WorkDir() + "\\brushes.bin", out.data(), out.size());
    DeleteDC(dc);
}

// The brush painted under the logical palette into a DIB section shows the palette's
// colours in the pattern of the brush's DIB.
TEST_F(DeviceColours, PatBltPaintsThePaletteColoursInThePattern) {
    palettetest::Screen screen(palettetest::PaletteScreenCaps);
    HPALETTE palette = PalCreateLogicalPalette(0, 0, 0);
    ASSERT_NE(palette, nullptr);
    PALETTEENTRY logical[256] = {};
    ASSERT_EQ(GetPaletteEntries(palette, 0, 236, logical), 236u);

    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = 16;
    info.bmiHeader.biHeight = 16;
    info.bmiHeader.biPlanes = 1;
    // At 24 bits the section holds resolved colours instead of palette indexes, so the read-back
    // can be compared with the logical palette directly.
    info.bmiHeader.biBitCount = 24;
    HDC dc = CreateCompatibleDC(nullptr);
    void *bits = nullptr;
    HBITMAP section = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    ASSERT_NE(section, nullptr);
    HGDIOBJ oldBitmap = SelectObject(dc, section);
    // The brush names entries of the palette selected in the DC, so selecting and realising it
    // comes before any painting.
    HPALETTE oldPalette = SelectPalette(dc, palette, FALSE);
    RealizePalette(dc);

    for (const ClrColor &colour : {Rgb(128, 0, 0), Rgb(51, 160, 200), Rgb(128, 128, 128), Rgb(200, 30, 90)}) {
        SCOPED_TRACE(testing::Message() << int(colour.comp[2]) << "," << int(colour.comp[1]) << "," << int(colour.comp[0]));
        // The same colour is dithered separately to learn its entries, since the brush handle does
        // not give them out.
        HGLOBAL dib = ClrBuildDitherDib(nullptr, dc, &colour, 3);
        ASSERT_NE(dib, nullptr);
        uint16_t entries[64];
        std::memcpy(entries, static_cast<const uint8_t *>(GlobalLock(dib)) + 40, sizeof entries);
        GlobalUnlock(dib);
        GlobalFree(dib);
        HBRUSH brush = ClrCreateBrush(nullptr, dc, &colour, 3);
        ASSERT_NE(brush, nullptr);
        LOGBRUSH lb = {};
        GetObjectA(brush, sizeof lb, &lb);
        EXPECT_NE(lb.lbStyle, static_cast<UINT>(BS_SOLID));
        HGDIOBJ oldBrush = SelectObject(dc, brush);
        // With the origin at 0,0 the pattern starts at the top left pixel, which entryAt counts
        // on.
        SetBrushOrgEx(dc, 0, 0, nullptr);
        ASSERT_TRUE(PatBlt(dc, 0, 0, 16, 16, PATCOPY));
        // A brush must leave the DC before it is deleted.
        SelectObject(dc, oldBrush);
        DeleteObject(brush);
        // GDI may batch drawing calls; flushing completes the paint before the bits are read.
        GdiFlush();

        BITMAPINFOHEADER read = {};
        read.biSize = sizeof read;
        read.biWidth = 16;
        read.biHeight = -16;  // top row first
        read.biPlanes = 1;
        read.biBitCount = 24;
        // A row is 16 x 3 = 48 bytes, already a multiple of 4, so rows have no padding.
        uint8_t pixels[16 * 48] = {};
        // GetDIBits requires that the bitmap is not selected into a DC, so it is taken out for the
        // read and put back for the next colour.
        SelectObject(dc, oldBitmap);
        ASSERT_EQ(GetDIBits(dc, section, 0, 16, pixels, reinterpret_cast<BITMAPINFO *>(&read), DIB_RGB_COLORS), 16);
        SelectObject(dc, section);
        // Every pixel is a palette colour, and two pixels agree exactly when their
        // pattern cells name the same palette entry. (Wine resolves the entries of a
        // palette-index brush within its 64 colours, so the entries themselves are
        // checked against the reference, not through the screen.)
        auto colourAt = [&](int x, int y) {
            const uint8_t *p = pixels + y * 48 + x * 3;
            return RGB(p[2], p[1], p[0]);
        };
        // The pattern is stored bottom row first: pixel 0,0 uses cell 56 and pixel 1,9 uses cell
        // 49. The matrix value there picks the entry.
        auto entryAt = [&](int x, int y) { return entries[kClrBayer8[(7 - y % 8) * 8 + x % 8]]; };
        int wrong = 0;
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                bool inPalette = false;
                for (int i = 0; i < 236; ++i) {
                    inPalette = inPalette || colourAt(x, y) == RGB(logical[i].peRed, logical[i].peGreen, logical[i].peBlue);
                }
                // Pixels are compared with pixel 0,0 rather than pair by pair.
                const bool sameAsFirst = colourAt(x, y) == colourAt(0, 0);
                if (!inPalette || sameAsFirst != (entryAt(x, y) == entryAt(0, 0))) {
                    // Counts each mismatch but prints the first three, so a wholly wrong brush
                    // does not flood the log.
                    if (++wrong <= 3) ADD_FAILURE() << "pixel " << x << "," << y << " is " << std::hex << colourAt(x, y);
                }
            }
        }
        EXPECT_EQ(wrong, 0);
        EXPECT_NE(colourAt(0, 0), colourAt(1, 0)) << "two levels show";
    }
    SelectPalette(dc, oldPalette, FALSE);
    SelectObject(dc, oldBitmap);
    DeleteObject(section);
    DeleteDC(dc);
    DeleteObject(palette);
}

TEST_F(DeviceColours, SwatchesDraw) {
    // The blend path's preview is black on white (the wheel is the colour windows': clrwheel_test).
    HDC screen = GetDC(nullptr);
    HDC dc = CreateCompatibleDC(screen);
    // Made from the screen DC because a new memory DC holds a monochrome bitmap, and a bitmap
    // compatible with that would be monochrome too.
    HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, 64);
    ReleaseDC(nullptr, screen);
    HGDIOBJ old = SelectObject(dc, bitmap);
    const RECT rect = {0, 0, 64, 64};
    // A new bitmap's contents are not defined; whitening it first means black pixels counted below
    // come from the drawing call.
    PatBlt(dc, 0, 0, 64, 64, WHITENESS);
    const ClrColor a = Rgb(255, 0, 0), b = Rgb(0, 0, 255);
    ClrDrawBlendPath(dc, &rect, &a, &b, 1, 0);
    int black = 0;
    for (int y = 0; y < 64; ++y)
        for (int x = 0; x < 64; ++x) black += GetPixel(dc, x, y) == RGB(0, 0, 0);
    // A loose bound out of 4096 pixels, so the exact course of the path is not pinned down.
    EXPECT_GT(black, 20);
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
}

}  // namespace clrdevice_test
