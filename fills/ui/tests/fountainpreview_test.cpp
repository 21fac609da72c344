// Fountain previews drawn into a 24-bit DIB section and read back: where the first and
// last colours fall for each kind, how many bands are drawn, and that nothing is drawn
// outside the rectangle.
#include <gtest/gtest.h>

#include <cstring>
#include <set>

#include "fills/fills.h"
#include "fills/ui/fountainpreview.h"
#include "testsupport/msgboxes.h"

namespace {

constexpr COLORREF kRed = RGB(255, 0, 0), kBlue = RGB(0, 0, 255), kPaper = RGB(0, 255, 0);

ClrColor Rgb(int r, int g, int b) {
    ClrColor c = {};
    c.model = CLR_RGB;
    c.paletteType = 5;
    c.comp[CLR_RED] = static_cast<uint8_t>(r);
    c.comp[CLR_GREEN] = static_cast<uint8_t>(g);
    c.comp[CLR_BLUE] = static_cast<uint8_t>(b);
    return c;
}

FillRecord RedToBlue(FountainKind kind, int steps) {
    FillRecord f;
    std::memset(&f, 0, sizeof f);
    f.type = FILL_FOUNTAIN;
    f.fountain.kind = kind;
    f.fountain.steps = static_cast<uint16_t>(steps);
    f.fountain.midPoint = 50;
    f.fountain.stopCount = 2;
    f.fountain.stops[0].color = Rgb(255, 0, 0);
    f.fountain.stops[1].color = Rgb(0, 0, 255);
    f.fountain.stops[1].position = 100;
    return f;
}

// A green DIB section; the preview goes into (margin, margin) to (w - margin, h - margin).
class Canvas {
public:
    Canvas(int w, int h) : w_(w), h_(h) {
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = w;
        info.bmiHeader.biHeight = -h;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 24;
        dc_ = CreateCompatibleDC(nullptr);
        bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits_), nullptr, 0);
        old_ = SelectObject(dc_, bitmap_);
        RECT all = {0, 0, w, h};
        HBRUSH paper = CreateSolidBrush(kPaper);
        FillRect(dc_, &all, paper);
        DeleteObject(paper);
    }
    ~Canvas() {
        SelectObject(dc_, old_);
        DeleteObject(bitmap_);
        DeleteDC(dc_);
    }
    HDC dc() const { return dc_; }
    COLORREF at(int x, int y) const {
        GdiFlush();
        const uint8_t *p = bits_ + static_cast<size_t>(y) * ((w_ * 3 + 3) & ~3) + 3 * x;
        return RGB(p[2], p[1], p[0]);
    }
    std::set<COLORREF> colours(int x0, int y0, int x1, int y1) const {
        std::set<COLORREF> seen;
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) seen.insert(at(x, y));
        return seen;
    }

private:
    int w_, h_;
    HDC dc_;
    HBITMAP bitmap_;
    HGDIOBJ old_;
    uint8_t *bits_ = nullptr;
};

// Colour conversions may ask about colour management: answered, never waited on.
class FountainPreviews : public ::testing::Test {
protected:
    testsupport::MessageBoxRecorder boxes;
};

// Linear at 0 degrees with edge pad 45: the first colour over the left 45 per cent, the
// last over the right 45, the bands in between; at 90 degrees the blend runs upwards.
TEST_F(FountainPreviews, LinearBandsFollowTheEdgePadAndTheAngle) {
    Canvas canvas(220, 120);
    FillRecord f = RedToBlue(FOUNTAIN_LINEAR, 10);
    f.fountain.edgePad = 45;
    FountainPreview(canvas.dc(), nullptr, 10, 10, 210, 110, 0, &f);
    for (int x : {10, 50, 98}) EXPECT_EQ(canvas.at(x, 60), kRed) << x;
    for (int x : {122, 160, 209}) EXPECT_EQ(canvas.at(x, 60), kBlue) << x;
    EXPECT_EQ(canvas.colours(10, 10, 210, 110).size(), 10u);
    // Nothing outside the rectangle.
    EXPECT_EQ(canvas.colours(0, 0, 220, 10), std::set<COLORREF>{kPaper});
    EXPECT_EQ(canvas.colours(210, 0, 220, 120), std::set<COLORREF>{kPaper});

    Canvas upright(120, 120);
    f.fountain.edgePad = 0;
    f.fountain.angle = 90000000;
    FountainPreview(upright.dc(), nullptr, 10, 10, 110, 110, 0, &f);
    EXPECT_EQ(upright.at(60, 108), kRed);
    EXPECT_EQ(upright.at(60, 11), kBlue);
    // Rows are single bands.
    EXPECT_EQ(upright.colours(10, 60, 110, 61).size(), 1u);
}

// Radial with the centre moved by 50, 50 circles the top-right corner: the last colour
// there, the first at the bottom-left corner, every band shown.
TEST_F(FountainPreviews, RadialCentreMovesToTheCorner) {
    Canvas canvas(220, 120);
    FillRecord f = RedToBlue(FOUNTAIN_RADIAL, 8);
    f.fountain.centreX = 50;
    f.fountain.centreY = 50;
    FountainPreview(canvas.dc(), nullptr, 10, 10, 210, 110, 0, &f);
    EXPECT_EQ(canvas.at(208, 11), kBlue);
    EXPECT_EQ(canvas.at(10, 109), kRed);
    EXPECT_EQ(canvas.colours(10, 10, 210, 110).size(), 8u);
}

// Conical: two steps split the rectangle across the angle's direction; more steps cut
// wedges with the last colour centred on the direction and the first opposite.
TEST_F(FountainPreviews, ConicalHalvesAndWedges) {
    Canvas halves(220, 120);
    FillRecord f = RedToBlue(FOUNTAIN_CONICAL, 2);
    FountainPreview(halves.dc(), nullptr, 10, 10, 210, 110, 0, &f);
    EXPECT_EQ(halves.colours(10, 10, 105, 110), std::set<COLORREF>{kRed});
    EXPECT_EQ(halves.colours(115, 10, 210, 110), std::set<COLORREF>{kBlue});

    Canvas wedges(220, 220);
    f.fountain.steps = 3;
    f.fountain.angle = 90000000;
    FountainPreview(wedges.dc(), nullptr, 10, 10, 210, 210, 0, &f);
    EXPECT_EQ(wedges.at(110, 15), kBlue);  // up: the direction
    EXPECT_EQ(wedges.at(110, 205), kRed);  // down: opposite
    EXPECT_EQ(wedges.at(15, 110), wedges.at(205, 110));
    EXPECT_NE(wedges.at(15, 110), kRed);
    EXPECT_NE(wedges.at(15, 110), kBlue);
}

// Square bands: the squares grow to the corner distance, so unturned the rectangle lies
// inside the second band already; turned by 45 degrees the corners show the first colour.
TEST_F(FountainPreviews, SquareBands) {
    Canvas canvas(120, 120);
    FillRecord f = RedToBlue(FOUNTAIN_SQUARE, 5);
    FountainPreview(canvas.dc(), nullptr, 10, 10, 110, 110, 0, &f);
    EXPECT_EQ(canvas.at(60, 60), kBlue);
    EXPECT_EQ(canvas.colours(10, 10, 110, 110).size(), 4u);
    // Pixels 46..73 are the inner square: symmetric about 59.5.
    for (int d = 0; d < 50; ++d) EXPECT_EQ(canvas.at(59 - d, 60), canvas.at(60 + d, 60)) << d;

    Canvas turned(120, 120);
    f.fountain.angle = 45000000;
    FountainPreview(turned.dc(), nullptr, 10, 10, 110, 110, 0, &f);
    EXPECT_EQ(turned.at(60, 60), kBlue);
    for (const POINT &corner : {POINT{10, 10}, POINT{109, 10}, POINT{10, 109}, POINT{109, 109}})
        EXPECT_EQ(turned.at(corner.x, corner.y), kRed) << corner.x << "," << corner.y;
    EXPECT_EQ(turned.colours(10, 10, 110, 110).size(), 5u);
}

// The band count: the fountain's steps, else the default, at most 50 and at least 2;
// the bar always draws 100 bands, left to right, whatever the kind.
TEST_F(FountainPreviews, BandCounts) {
    struct Case {
        int steps, defaultSteps;
        size_t bands;
    } cases[] = {{0, 256, 50}, {1, 256, 2}, {7, 256, 7}, {0, 12, 12}, {200, 0, 50}};
    for (const Case &c : cases) {
        Canvas canvas(420, 40);
        FillRecord f = RedToBlue(FOUNTAIN_LINEAR, c.steps);
        FountainPreview(canvas.dc(), nullptr, 10, 10, 410, 30, c.defaultSteps, &f);
        EXPECT_EQ(canvas.colours(10, 10, 410, 30).size(), c.bands) << c.steps << " " << c.defaultSteps;
    }
    Canvas bar(420, 40);
    FillRecord radial = RedToBlue(FOUNTAIN_RADIAL, 3);
    radial.fountain.centreX = 30;
    radial.fountain.angle = 45000000;
    FountainPreviewBar(bar.dc(), nullptr, 10, 10, 410, 30, 0, &radial);
    EXPECT_EQ(bar.colours(10, 10, 410, 30).size(), 100u);
    EXPECT_EQ(bar.at(10, 20), kRed);
    EXPECT_EQ(bar.at(409, 20), kBlue);
    // The record itself is left as it was.
    EXPECT_EQ(radial.fountain.kind, FOUNTAIN_RADIAL);
    EXPECT_EQ(radial.fountain.steps, 3);
    // Blue never decreases from left to right.
    int lastBlue = -1;
    for (int x = 10; x < 410; ++x) {
        EXPECT_GE(GetBValue(bar.at(x, 20)), lastBlue) << x;
        lastBlue = GetBValue(bar.at(x, 20));
    }
}

// A record allocated to its two stops only, right before a page that cannot be read, is
// read no further than its used size.
TEST_F(FountainPreviews, ARecordSizedToItsStops) {
    const FillRecord full = RedToBlue(FOUNTAIN_LINEAR, 4);
    const uint32_t used = FillRecordUsedSize(&full);
    ASSERT_LT(used, 4096u);
    auto *pages = static_cast<uint8_t *>(VirtualAlloc(nullptr, 8192, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE));
    ASSERT_NE(pages, nullptr);
    DWORD was = 0;
    ASSERT_TRUE(VirtualProtect(pages + 4096, 4096, PAGE_NOACCESS, &was));
    uint8_t *record = pages + 4096 - used;
    std::memcpy(record, &full, used);
    Canvas canvas(420, 40);
    FountainPreview(canvas.dc(), nullptr, 10, 10, 410, 30, 0, reinterpret_cast<const FillRecord *>(record));
    EXPECT_EQ(canvas.colours(10, 10, 410, 30).size(), 4u);
    FountainPreviewBar(canvas.dc(), nullptr, 10, 10, 410, 30, 0, reinterpret_cast<const FillRecord *>(record));
    EXPECT_EQ(canvas.colours(10, 10, 410, 30).size(), 100u);
    VirtualFree(pages, 0, MEM_RELEASE);
}

}  // namespace
