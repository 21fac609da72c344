// The paint area driven by messages: painting, picking and dropping, the picture kept
// by the context across windows, fills, image copies, scattering and the brush
// settings; the window's pixels are read back from the screen.
#include "ui/colour/tests/colouruitest.h"

#include <cstdlib>

#include "graphics/bitmap/bitmap.h"
#include "ui/colour/clrpaint.h"
#include "testsupport/msgboxes.h"

namespace {

using colouruitest::At;
using colouruitest::Capture;
using colouruitest::PixelAt;
using colouruitest::Rgb;

constexpr int kId = 73;
constexpr int kWidth = 120, kHeight = 80;
const COLORREF kWhite = RGB(255, 255, 255), kRed = RGB(255, 0, 0), kGreen = RGB(0, 255, 0);

// What the area tells its parent.
std::vector<colouruitest::Parent::Record> g_notices;
// Kept in a global because a window procedure gets no pointer to the fixture. Only one parent can
// be watched at a time.
WNDPROC g_parentProc = nullptr;
LRESULT CALLBACK NoticeProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    // Three kinds of notice are noted, and then everything goes on to the earlier procedure, so
    // the parent's own handling still works.
    if (message == PAN_PICKED || message == PAN_DROP || message == PAN_DESTROYED) g_notices.push_back({message, w, l});
    return CallWindowProcA(g_parentProc, hwnd, message, w, l);
}

class PaintAreaTest : public colouruitest::Fixture {
protected:
    void SetUp() override {
        colouruitest::Fixture::SetUp();
        ASSERT_NE(parent.hwnd, nullptr) << parent.error;
        // The call returns the procedure it replaces, which NoticeProc needs for forwarding. This
        // happens before the area is created, so none of its notices are missed.
        g_parentProc = reinterpret_cast<WNDPROC>(
            SetWindowLongPtrA(parent.hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(NoticeProc)));
        // The list is a global and outlives the fixture, so notices from an earlier test would
        // otherwise be counted.
        g_notices.clear();
        area = NewArea();
        ASSERT_NE(area, nullptr);
    }
    void TearDown() override {
        // A test that destroys the area itself must put a new window in this member, as
        // PictureOutlivesTheWindow does, or the old handle would be used again here.
        if (area != nullptr) DestroyWindow(area);
        colouruitest::Fixture::TearDown();
    }
    HWND NewArea() { return parent.Child(kId, 10, 10, kWidth, kHeight, CLRUI_PAINTAREA); }
    // The picture is held by the context and not by the window. It is looked up on each call, so a
    // test can tell whether the pointer has changed.
    BmpImage *Picture() { return ClrUIGetFields(context)->dialogPaintImage; }
    std::vector<colouruitest::Parent::Record> Notices(UINT message) {
        // Posted notices reach NoticeProc only when the queue is run. The list is not emptied
        // afterwards, so counts are totals since the set-up.
        parent.Pump();
        std::vector<colouruitest::Parent::Record> out;
        for (const auto &r : g_notices)
            if (r.message == message) out.push_back(r);
        return out;
    }
    // An ASSERT that fails in here leaves only this helper, and the calling test goes on after
    // recording the failure.
    void SetUpPainting(const ClrColor &colour) {
        ASSERT_TRUE(PaintAreaInit(parent.hwnd, kId, ClrUIClassModule(), context, 0));
        SendMessageA(area, PAM_SETMODE, PAINTAREA_PAINT, 0);
        // A mix of 100 replaces the default of 50, so a stroke leaves the pure colour and pixels
        // can be compared exactly.
        SendMessageA(area, PAM_SETBRUSHMIX, 100, 0);
        ASSERT_TRUE(PaintAreaSetColour(parent.hwnd, kId, &colour));
    }
    // Each point's colour in the picture and on the screen.
    void ExpectPixels(std::initializer_list<std::pair<POINT, COLORREF>> expected) {
        // Pending painting is done before the capture. Picture and screen are then checked
        // separately, so a change that reached only one of them fails.
        UpdateWindow(area);
        BmpImage *shot = Capture(area);
        ASSERT_NE(shot, nullptr);
        for (const auto &e : expected) {
            EXPECT_EQ(PixelAt(Picture(), e.first.x, e.first.y), e.second) << "picture " << e.first.x << "," << e.first.y;
            EXPECT_EQ(PixelAt(shot, e.first.x, e.first.y), e.second) << "screen " << e.first.x << "," << e.first.y;
        }
        BmpDestroy(shot);
    }
    testsupport::MessageBoxRecorder boxes;
    colouruitest::Parent parent;
    HWND area = nullptr;
};

TEST_F(PaintAreaTest, RecordDefaultsAndItemsWithoutOne) {
    // A plain static control has no paint record. The calls on it must return 0, and the colour
    // query still fills its output instead of leaving the values put in above.
    HWND other = CreateWindowA("STATIC", "", WS_CHILD, 0, 0, 10, 10, parent.hwnd, reinterpret_cast<HMENU>(5), nullptr,
                               nullptr);
    ClrColor out = Rgb(1, 2, 3);
    EXPECT_EQ(PaintAreaGetColour(parent.hwnd, 5, &out), 0);
    EXPECT_EQ(out.model, 0);
    EXPECT_EQ(out.paletteType, PAL_TYPE_USER);
    EXPECT_EQ(PaintAreaSetMode(parent.hwnd, 5, PAINTAREA_PAINT), 0);
    EXPECT_EQ(PaintAreaInit(parent.hwnd, 5, ClrUIClassModule(), context, 0), 0);
    DestroyWindow(other);
    // PaintAreaInit has not been called for this area, so these defaults come from creating the
    // window alone.
    EXPECT_EQ(SendMessageA(area, PAM_GETBRUSHSIZE, 0, 0), 25);
    EXPECT_EQ(SendMessageA(area, PAM_GETBRUSHLEVEL, 0, 0), 100);
    EXPECT_EQ(SendMessageA(area, PAM_GETBRUSHMIX, 0, 0), 50);
    EXPECT_EQ(SendMessageA(area, PAM_GETMODE, 0, 0), 0);
    // The colour is held as RGB whatever model it comes in.
    const ClrColor grey = colourtest::Make(CLR_GREY, 255, 0, 0, 0);
    ASSERT_TRUE(PaintAreaSetColour(parent.hwnd, kId, &grey));
    ASSERT_TRUE(PaintAreaGetColour(parent.hwnd, kId, &out));
    EXPECT_EQ(out.model, CLR_RGB);
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(PaintAreaTest, StrokeIsPaintedPickedAndDropped) {
    SetUpPainting(Rgb(255, 0, 0));
    ASSERT_NE(Picture(), nullptr);
    EXPECT_EQ(Picture()->width, kWidth);
    EXPECT_EQ(Picture()->height, kHeight);
    SendMessageA(area, WM_LBUTTONDOWN, MK_LBUTTON, At(30, 40));
    SendMessageA(area, WM_MOUSEMOVE, MK_LBUTTON, At(80, 40));  // the first move after set-up paints nothing
    SendMessageA(area, WM_MOUSEMOVE, MK_LBUTTON, At(100, 60));
    SendMessageA(area, WM_LBUTTONUP, 0, At(100, 60));
    // The point 6 across and 6 up is about 8.5 pixels from the press and within the size 25 brush.
    // The point (80, 40) is 50 pixels from the press and about 28 from the last move, so it would
    // be red only if the first move had painted.
    ExpectPixels({{{30, 40}, kRed}, {{30 + 6, 40 - 6}, kRed}, {{80, 40}, kWhite}, {{100, 60}, kRed},
                  {{0, 0}, kWhite}, {{kWidth - 1, kHeight - 1}, kWhite}});

    SendMessageA(area, PAM_SETMODE, PAINTAREA_PICK, 0);
    const ClrColor blue = Rgb(0, 0, 255);
    // The area's colour is made blue first, so a red result must have been read from the picture.
    SendMessageA(area, PAM_SETCOLOR, 0, reinterpret_cast<LPARAM>(&blue));
    SendMessageA(area, WM_LBUTTONDOWN, MK_LBUTTON, At(30, 40));
    SendMessageA(area, WM_LBUTTONUP, 0, At(30, 40));
    ClrColor picked = {};
    SendMessageA(area, PAM_GETCOLOR, 0, reinterpret_cast<LPARAM>(&picked));
    const ClrColor red = Rgb(255, 0, 0);
    EXPECT_TRUE(ClrEqual(&picked, &red));
    EXPECT_EQ(Notices(PAN_PICKED).size(), 1u);
    EXPECT_TRUE(Notices(PAN_DROP).empty());  // released on the pressed pixel

    // A drag from a white pixel drops white at the release point, in screen coordinates.
    SendMessageA(area, WM_LBUTTONDOWN, MK_LBUTTON, At(5, 70));
    // Holding the mouse capture lets moves and the release reach the area even outside its window.
    // It has to be given up on release.
    EXPECT_EQ(GetCapture(), area);
    SendMessageA(area, WM_MOUSEMOVE, MK_LBUTTON, At(60, 50));
    SendMessageA(area, WM_LBUTTONUP, 0, At(60, 50));
    EXPECT_NE(GetCapture(), area);
    ASSERT_TRUE(PaintAreaGetColour(parent.hwnd, kId, &picked));
    const ClrColor white = Rgb(255, 255, 255);
    EXPECT_TRUE(ClrEqual(&picked, &white));
    POINT screen = {60, 50};
    ClientToScreen(area, &screen);
    const auto drops = Notices(PAN_DROP);
    ASSERT_EQ(drops.size(), 1u);
    // Each parameter carries one whole coordinate and not a packed pair. The cast to LONG keeps
    // the sign, which matters on a screen left of or above the main one.
    EXPECT_EQ(static_cast<LONG>(drops[0].w), screen.x);
    EXPECT_EQ(static_cast<LONG>(drops[0].l), screen.y);
    // One pick from the click before and one from this drag.
    EXPECT_EQ(Notices(PAN_PICKED).size(), 2u);
}

TEST_F(PaintAreaTest, PictureOutlivesTheWindow) {
    SetUpPainting(Rgb(0, 255, 0));
    SendMessageA(area, WM_LBUTTONDOWN, MK_LBUTTON, At(50, 30));
    BmpImage *painted = Picture();
    // The window goes while the button is still down, with no release sent. The stroke must
    // already be in the picture by then.
    DestroyWindow(area);
    ASSERT_EQ(Notices(PAN_DESTROYED).size(), 1u);
    EXPECT_EQ(Notices(PAN_DESTROYED)[0].w, static_cast<WPARAM>(kId));
    ASSERT_EQ(Picture(), painted);
    EXPECT_EQ(PixelAt(Picture(), 50, 30), kGreen);

    area = NewArea();
    ASSERT_NE(area, nullptr);
    // Starting the new area takes up the picture the context already holds instead of clearing it
    // to white.
    ASSERT_TRUE(PaintAreaInit(parent.hwnd, kId, ClrUIClassModule(), context, 0));
    ExpectPixels({{{50, 30}, kGreen}, {{5, 5}, kWhite}});
    // The default mix blends half of the colour into what is there.
    SendMessageA(area, PAM_SETMODE, PAINTAREA_PAINT, 0);
    const ClrColor red = Rgb(255, 0, 0);
    PaintAreaSetColour(parent.hwnd, kId, &red);
    SendMessageA(area, WM_LBUTTONDOWN, MK_LBUTTON, At(100, 60));
    // Half red over white leaves red at 255 and brings green from 255 down to about 128. The
    // limits of 60 and 200 leave room for the brush.
    const COLORREF mixed = PixelAt(Picture(), 100, 60);
    EXPECT_EQ(GetRValue(mixed), 255);
    EXPECT_GT(GetGValue(mixed), 60);
    EXPECT_LT(GetGValue(mixed), 200);
}

TEST_F(PaintAreaTest, FillCopyScatterAndBrushSize) {
    SetUpPainting(Rgb(255, 0, 0));
    // Without a colour the fill uses the area's own. With one, as below, it uses that and leaves
    // the area's colour alone: the later press still paints red.
    SendMessageA(area, PAM_FILL, 0, 0);
    ExpectPixels({{{0, 0}, kRed}, {{kWidth - 1, kHeight - 1}, kRed}});
    const ClrColor green = Rgb(0, 255, 0);
    SendMessageA(area, PAM_FILL, 0, reinterpret_cast<LPARAM>(&green));
    ExpectPixels({{{0, kHeight - 1}, kGreen}, {{kWidth - 1, 0}, kGreen}});

    // Two pixels, black and white, stretched over the whole picture.
    BmpImage *pair = BmpCreate(BMP_RGB, 2, 1, 0, 0);
    ASSERT_NE(pair, nullptr);
    BmpFillBytes(pair, 0);
    // Bytes 0 to 2 are the black pixel and 3 to 5 the white one. With a single row the stride
    // plays no part.
    for (int i = 3; i < 6; ++i) pair->pixels[i] = 255;
    ASSERT_TRUE(PaintAreaCopyImage(parent.hwnd, kId, pair));
    BmpDestroy(pair);
    // Of 120 columns, 0 to 59 come from the black pixel and 60 to 119 from the white. Checking 59
    // and 60 shows that the seam is not smoothed.
    ExpectPixels({{{0, 0}, RGB(0, 0, 0)}, {{kWidth / 2 - 1, kHeight - 1}, RGB(0, 0, 0)}, {{kWidth / 2, 0}, kWhite},
                  {{kWidth - 1, kHeight - 1}, kWhite}});

    // A smaller brush keeps the colour of the last press and reaches less far.
    SendMessageA(area, WM_LBUTTONDOWN, MK_LBUTTON, At(10, 10));
    SendMessageA(area, PAM_SETBRUSHSIZE, 10, 0);
    EXPECT_EQ(SendMessageA(area, PAM_GETBRUSHSIZE, 0, 0), 10);
    SendMessageA(area, PAM_FILL, 0, reinterpret_cast<LPARAM>(&green));
    ClrColor brushColour = {};
    // Read from the raster context itself, because changing the size must not lose the brush's
    // colour, nor must the green fill in between.
    BmpGetBrushColor(&brushColour, BmpGetBrush(PaintAreaGetData(area)->rasterContext));
    const ClrColor red = Rgb(255, 0, 0);
    EXPECT_TRUE(ClrEqual(&brushColour, &red));
    SendMessageA(area, WM_LBUTTONDOWN, MK_LBUTTON, At(60, 40));
    // Eight pixels to the side is now out of reach, while the size 25 brush covered a point about
    // 8.5 pixels away.
    ExpectPixels({{{60, 40}, kRed}, {{60 + 8, 40}, kGreen}});

    // One user-palette colour lands where the generator's next two values put it.
    const ClrColor blue = Rgb(0, 0, 255);
    ASSERT_EQ(PalAppendColor(context, &blue, "blue"), 0);
    ASSERT_EQ(PalGetCount(context, PAL_TYPE_USER), 1);
    // The same seed gives the same sequence, so the test reads two values, seeds again, and the
    // scatter gets those two. Another call to rand before them in the scatter would move the spot.
    std::srand(7);
    const int r1 = std::rand(), r2 = std::rand();
    std::srand(7);
    ASSERT_TRUE(SendMessageA(area, PAM_SCATTERPALETTE, 0, 0));
    // The first value gives x and the second y. For example 12800 / 64 is 200, and 200 % 120 puts
    // x at 80.
    const int x = (r1 / 64) % kWidth, y = (r2 / 64) % kHeight;
    // The corner in the opposite half is at least 60 pixels away across and 40 down, clear of the
    // spot. It was green before, so white shows that scattering clears the picture first.
    const int farX = x < kWidth / 2 ? kWidth - 1 : 0, farY = y < kHeight / 2 ? kHeight - 1 : 0;
    ExpectPixels({{{x, y}, RGB(0, 0, 255)}, {{farX, farY}, kWhite}});
    EXPECT_TRUE(boxes.boxes().empty());
}

}  // namespace
