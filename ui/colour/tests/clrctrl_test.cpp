// The library's start-up and the colour control: registration counts, the failed
// registration, the context's pictures, views and their models, the notifications,
// the mouse on the views and a captured picture of every view kind.
#include "ui/colour/tests/colouruitest.h"

#include <cstdio>
#include <cstring>

#include "graphics/colour/colour.h"

namespace {

using colouruitest::At;
using colouruitest::Capture;
using colouruitest::Parent;
using colouruitest::PixelAt;
using colouruitest::Rgb;

// Looks the class up under the library's own module, since window classes belong to the module
// that registered them. Only the result counts; wc is filled and dropped.
bool Registered(const char *name) {
    WNDCLASSA wc;
    return GetClassInfoA(ClrUIClassModule(), name, &wc) != 0;
}

// The classes are shared by all contexts: the first create registers them and the last destroy
// removes them. The use count is followed through 1, 2, 1 and 0, with the classes checked at each
// turn.
TEST(ClrUIStartUp, TwoCreatesAndDestroysRegisterOnce) {
    palettetest::PaletteConfig config;
    ASSERT_TRUE(config.ok());
    const char *classes[] = {CLRUI_PALCLASS, CLRUI_COLORCTRL, CLRUI_PAINTAREA, CLRUI_ONSCREENPAL, CLRUI_FIXPALETTE};
    // Registration is state of the whole process, so this also shows that no earlier test left a
    // context open.
    for (const char *name : classes) EXPECT_FALSE(Registered(name)) << name;
    ClrUIContext *a = ClrUICreate(config.Ini().c_str(), nullptr, 5, nullptr);
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(ClrUIGetUseCount(), 1);
    for (const char *name : classes) EXPECT_TRUE(Registered(name)) << name;
    WNDCLASSA wc;
    ASSERT_TRUE(GetClassInfoA(ClrUIClassModule(), CLRUI_FIXPALETTE, &wc));
    EXPECT_EQ(wc.cbWndExtra, 20);
    ASSERT_TRUE(GetClassInfoA(ClrUIClassModule(), CLRUI_COLORCTRL, &wc));
    EXPECT_EQ(wc.cbWndExtra, 8);
    EXPECT_EQ(wc.style, static_cast<UINT>(CS_HREDRAW | CS_VREDRAW));
    ClrUIContext *b = ClrUICreate(config.Ini().c_str(), nullptr, 5, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(ClrUIGetUseCount(), 2);
    // Destroying null must not lower the count, or the classes would go while a and b still need
    // them.
    ClrUIDestroy(nullptr);
    EXPECT_EQ(ClrUIGetUseCount(), 2);
    ClrUIDestroy(a);
    EXPECT_EQ(ClrUIGetUseCount(), 1);
    // Context b is still alive here, so destroying a must leave the classes in place.
    for (const char *name : classes) EXPECT_TRUE(Registered(name)) << name;
    ClrUIDestroy(b);
    EXPECT_EQ(ClrUIGetUseCount(), 0);
    for (const char *name : classes) EXPECT_FALSE(Registered(name)) << name;
    EXPECT_EQ(PalGetContextCount(), 0);
}

// A registration that fails part-way leaves nothing behind, so a later create works.
TEST(ClrUIStartUp, FailedRegistrationLeavesNothingOpen) {
    palettetest::PaletteConfig config;
    ASSERT_TRUE(config.ok());
    // The blocker takes one of the library's class names under the library's own module. A name
    // can be registered once per module, so the library's attempt fails and the whole create must
    // answer null.
    WNDCLASSA blocker = {};
    blocker.lpfnWndProc = DefWindowProcA;
    blocker.hInstance = ClrUIClassModule();
    blocker.lpszClassName = CLRUI_FIXPALETTE;
    ASSERT_NE(RegisterClassA(&blocker), 0);
    EXPECT_EQ(ClrUICreate(config.Ini().c_str(), nullptr, 5, nullptr), nullptr);
    EXPECT_EQ(ClrUIGetUseCount(), 0);
    EXPECT_EQ(PalGetContextCount(), 0);
    // CLRUI_FIXPALETTE is left out because the blocker itself still holds that name.
    for (const char *name : {CLRUI_PALCLASS, CLRUI_COLORCTRL, CLRUI_PAINTAREA, CLRUI_ONSCREENPAL})
        EXPECT_FALSE(Registered(name)) << name;
    // The blocker has to go first, or the second create would fail for the same reason as the
    // first.
    ASSERT_TRUE(UnregisterClassA(CLRUI_FIXPALETTE, ClrUIClassModule()));
    ClrUIContext *context = ClrUICreate(config.Ini().c_str(), nullptr, 5, nullptr);
    ASSERT_NE(context, nullptr);
    ClrUIDestroy(context);
    EXPECT_EQ(ClrUIGetUseCount(), 0);
}

TEST(ClrUIStartUp, BigPaletteBarMetrics) {
    for (int big : {0, 1}) {
        palettetest::PaletteConfig config;
        // The setting is appended before the context is created, because the bar's size is checked
        // right after the create. Each pass has its own configuration and destroys its context
        // before the next.
        config.AppendIni("BigPalette=" + std::to_string(big) + "\r\n");
        CfgResetForTest();
        ClrUIContext *context = ClrUICreate(config.Ini().c_str(), nullptr, 5, nullptr);
        ASSERT_NE(context, nullptr);
        if (big) {
            // The big bar takes the scroll bar size less one border, doubled: with a 17 pixel
            // scroll bar and a 1 pixel border that is (17 - 1) * 2 = 32, against 17 for the normal
            // bar.
            EXPECT_EQ(ClrUIBarHeight(), (GetSystemMetrics(SM_CYHSCROLL) - GetSystemMetrics(SM_CYBORDER)) * 2);
            EXPECT_EQ(ClrUIBarButtonWidth(), (GetSystemMetrics(SM_CXHSCROLL) - GetSystemMetrics(SM_CXBORDER)) * 2);
        } else {
            EXPECT_EQ(ClrUIBarHeight(), GetSystemMetrics(SM_CYHSCROLL));
            EXPECT_EQ(ClrUIBarButtonWidth(), GetSystemMetrics(SM_CXHSCROLL));
        }
        ClrUIDestroy(context);
    }
}

using ClrUIContextTest = colouruitest::Fixture;

TEST_F(ClrUIContextTest, PicturesHaveTheirDialogUnitSizes) {
    const LONG units = GetDialogBaseUnits();
    const ClrUIFields *f = ClrUIGetFields(context);
    ASSERT_NE(f->rollupPaintImage, nullptr);
    ASSERT_NE(f->dialogPaintImage, nullptr);
    // A dialog unit is a quarter of the horizontal base unit and an eighth of the vertical one.
    // With base units of 8 by 16 the first picture is 8 * 74 / 4 = 148 by 16 * 72 / 8 = 144
    // pixels, and the second 180 by 122.
    EXPECT_EQ(f->rollupPaintImage->width, LOWORD(units) * 74 / 4);
    EXPECT_EQ(f->rollupPaintImage->height, HIWORD(units) * 72 / 8);
    EXPECT_EQ(f->dialogPaintImage->width, LOWORD(units) * 90 / 4);
    EXPECT_EQ(f->dialogPaintImage->height, HIWORD(units) * 61 / 8);
    EXPECT_NE(f->rasterContext, nullptr);
    EXPECT_NE(context->display, nullptr);
    // This compares pointers, not text: the caller gets the context's own buffer and must not free
    // it or keep it after the context is destroyed.
    EXPECT_EQ(ClrUIGetPaletteFileName(context), context->userSlot.fileName);
    EXPECT_EQ(ClrUIGetPaletteFileName(nullptr), nullptr);
    // Without picture files the pictures are white.
    EXPECT_EQ(f->dialogPaintImage->pixels[0], 255);
}

// Gives each test a control with id 100 that is attached to the context. The library's calls find
// it through the parent window and that id, while plain messages go to its handle.
class ClrCtrlTest : public colouruitest::Fixture {
protected:
    void SetUp() override {
        colouruitest::Fixture::SetUp();
        ASSERT_NE(parent.hwnd, nullptr) << parent.error << " atom " << parent.atom;
        control = parent.Child(100, 10, 10, 400, 300);
        ASSERT_NE(control, nullptr) << GetLastError();
        ASSERT_TRUE(ClrCtrlAttach(context, parent.hwnd, 0, 100, ClrUIClassModule(), nullptr));
        // Drops what the parent recorded during set-up, so that the tests count only the messages
        // they cause themselves.
        parent.Take(0);
    }
    void TearDown() override {
        // The control goes before the base class takes down the rest, in the reverse order of
        // SetUp.
        DestroyWindow(control);
        colouruitest::Fixture::TearDown();
    }
    ClrCtrlData *data() { return ClrCtrlGetData(control); }
    ClrColor Current() {
        ClrColor c = {};
        // SendMessage returns only after the control has handled the message, so passing the
        // address of a local is fine.
        SendMessageA(control, CCM_GETCOLOR, 0, reinterpret_cast<LPARAM>(&c));
        return c;
    }
    RECT WindowRect() {
        RECT r;
        GetWindowRect(control, &r);
        return r;
    }
    Parent parent;
    HWND control = nullptr;
};

// A refused kind must leave both the window's size and the view as they were. A valid view is set
// first so that there is something to compare with. Kind 0 and an unknown control id are refused
// too.
TEST_F(ClrCtrlTest, KindsElevenAndSixteenAreRefused) {
    ASSERT_TRUE(ClrCtrlSetView(parent.hwnd, 100, CCV_RGB_CUBE, nullptr));
    const RECT before = WindowRect();
    const int kind = data()->viewKind;
    EXPECT_EQ(ClrCtrlSetView(parent.hwnd, 100, CCV_SWATCH, nullptr), 0);
    EXPECT_EQ(ClrCtrlSetView(parent.hwnd, 100, 16, nullptr), 0);
    EXPECT_EQ(ClrCtrlSetView(parent.hwnd, 100, 0, nullptr), 0);
    const RECT after = WindowRect();
    EXPECT_TRUE(EqualRect(&before, &after));
    EXPECT_EQ(data()->viewKind, kind);
    EXPECT_EQ(ClrCtrlSetView(parent.hwnd, 999, CCV_RGB_CUBE, nullptr), 0);
}

TEST_F(ClrCtrlTest, ViewsSetTheirModelAndNarrowTheWindow) {
    // The kinds are set one after another on the same control, so each view must set its width
    // afresh and not merely shrink what the previous one left. Kind 14 stands last on purpose: the
    // check after the loop reads its colour.
    const struct {
        int kind, model;
    } table[] = {{1, CLR_RGB}, {2, CLR_CMY}, {3, CLR_HSB}, {5, CLR_CMYK255}, {6, CLR_GREY}, {7, CLR_LAB},
                 {9, CLR_YIQ}, {10, CLR_HLS}, {15, CLR_GREY}, {14, CLR_REGISTRATION}};
    for (const auto &row : table) {
        ASSERT_TRUE(ClrCtrlSetView(parent.hwnd, 100, row.kind, nullptr)) << row.kind;
        const ClrColor c = Current();
        EXPECT_EQ(c.model, row.model) << row.kind;
        EXPECT_EQ(c.paletteType, 5);
        RECT client;
        GetClientRect(control, &client);
        // A client rectangle starts at 0, so its right edge is the width: the window ends 5 pixels
        // past the slider.
        EXPECT_EQ(client.right, data()->geo.slider.right + 5) << row.kind;
    }
    EXPECT_EQ(Current().comp[3], 100);  // kind 14: all four components 100
}

// In this model the hue takes the first two bytes, since degrees go beyond 255, so saturation is
// comp[2] and brightness comp[3]. Green (0, 128, 0) becomes hue 120 at brightness 128.
TEST_F(ClrCtrlTest, ColoursArriveInTheViewsModel) {
    ASSERT_TRUE(ClrCtrlSetView(parent.hwnd, 100, CCV_HSB, nullptr));
    const ClrColor red = Rgb(255, 0, 0);
    ASSERT_TRUE(ClrCtrlSetColor(parent.hwnd, 100, &red, 1, 0));
    ClrColor c = Current();
    EXPECT_EQ(c.model, CLR_HSB);
    EXPECT_EQ(ClrGetShort(&c, 0), 0);
    EXPECT_EQ(c.comp[2], 255);
    EXPECT_EQ(c.comp[3], 255);
    const ClrColor green = Rgb(0, 128, 0);
    ASSERT_TRUE(ClrCtrlSetColor(parent.hwnd, 100, &green, 1, 0));
    c = Current();
    EXPECT_EQ(ClrGetShort(&c, 0), 120);
    EXPECT_EQ(c.comp[3], 128);
}

TEST_F(ClrCtrlTest, ColourChangesArePostedUnlessSilent) {
    ASSERT_TRUE(ClrCtrlSetView(parent.hwnd, 100, CCV_RGB_CUBE, nullptr));
    const ClrColor blue = Rgb(0, 0, 200);
    ClrCtrlSetColor(parent.hwnd, 100, &blue, 1, 0);
    // Posted, not sent: nothing before the queue is read.
    EXPECT_TRUE(parent.records.empty());
    // Take reads the queue, and only then does the posted notice reach the parent's records.
    auto posted = parent.Take(CCN_COLORCHANGED);
    ASSERT_EQ(posted.size(), 1u);
    EXPECT_EQ(posted[0].w, 100u);
    // The value is 0 when the program set the colour. A change made with the mouse carries the
    // control's handle instead, as the ring test below checks, so the owner can tell the two
    // apart.
    EXPECT_EQ(posted[0].l, 0);
    // The same colour again is posted again.
    ClrCtrlSetColor(parent.hwnd, 100, &blue, 1, 0);
    EXPECT_EQ(parent.Take(CCN_COLORCHANGED).size(), 1u);
    // The last argument set to 1 makes the change silent. The other tests use it to prepare a
    // colour without leaving a notice in the queue.
    ClrCtrlSetColor(parent.hwnd, 100, &blue, 1, 1);
    EXPECT_TRUE(parent.Take(CCN_COLORCHANGED).empty());
    EXPECT_EQ(SendMessageA(control, CCN_COLORCHANGED, 0, 0), 0);
    EXPECT_EQ(SendMessageA(control, CCM_QUERY, 0, 0), -1);
    // A click must not activate the control, so the window the user was working in stays active.
    EXPECT_EQ(SendMessageA(control, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
}

TEST_F(ClrCtrlTest, LayoutRecordAlwaysHasNoPalette) {
    PaletteLayout layout = {};
    // A real context goes in, yet the record read back must hold null there. The caller therefore
    // can't recover the palette from the control this way.
    layout.palette = context;
    layout.type = PAL_TYPE_USER;
    layout.selection = -1;
    ASSERT_TRUE(ClrCtrlSetView(parent.hwnd, 100, CCV_PALETTE, &layout));
    PaletteLayout out;
    // Filling the record with 0x55 first proves that the control wrote the null itself and that it
    // was not left over from a cleared record.
    std::memset(&out, 0x55, sizeof out);
    SendMessageA(control, CCM_GETLAYOUT, 0, reinterpret_cast<LPARAM>(&out));
    EXPECT_EQ(out.palette, nullptr);
    EXPECT_EQ(out.type, PAL_TYPE_USER);
}

TEST_F(ClrCtrlTest, HsbRingPicksOnItsEdgeOnly) {
    ASSERT_TRUE(ClrCtrlSetView(parent.hwnd, 100, CCV_HSB, nullptr));
    // Pure blue has hue 240, a value neither click position stands for, so an unwanted pick would
    // show. It is set silently so that the first check finds no notice.
    const ClrColor start = Rgb(0, 0, 255);
    ClrCtrlSetColor(parent.hwnd, 100, &start, 1, 1);
    UpdateWindow(control);
    const ClrViewGeometry &g = data()->geo;
    // R - 8 from the centre: nothing happens.
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, At(g.ringCentre.x, g.ringCentre.y + g.ringRadius - 8));
    SendMessageA(control, WM_LBUTTONUP, 0, At(g.ringCentre.x, g.ringCentre.y + g.ringRadius - 8));
    EXPECT_EQ(ClrGetShort(&data()->current, 0), 240);
    EXPECT_TRUE(parent.Take(CCN_COLORCHANGED).empty());
    // On the ring's edge at the top: hue 90, reported with the control as the value.
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, At(g.ringCentre.x, g.ringCentre.y - g.ringRadius));
    SendMessageA(control, WM_LBUTTONUP, 0, At(g.ringCentre.x, g.ringCentre.y - g.ringRadius));
    EXPECT_EQ(ClrGetShort(&data()->current, 0), 90);
    auto posted = parent.Take(CCN_COLORCHANGED);
    // Only the first notice is looked at: the test does not fix how many a press and its release
    // post.
    ASSERT_FALSE(posted.empty());
    EXPECT_EQ(posted[0].l, reinterpret_cast<LPARAM>(control));
}

// A press in the slider rectangle of the cube view starts a drag of the colour, and the release
// tells the parent where it was dropped. The parent gets screen coordinates, as the target may be
// another window.
TEST_F(ClrCtrlTest, CubeReleaseDropsInScreenCoordinates) {
    ASSERT_TRUE(ClrCtrlSetView(parent.hwnd, 100, CCV_RGB_CUBE, nullptr));
    UpdateWindow(control);
    const ClrViewGeometry &g = data()->geo;
    const RECT &s = g.slider;
    const int x = (s.left + s.right) / 2, y = (s.top + s.bottom) / 2;
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, At(x, y));
    EXPECT_EQ(data()->dragState, 4);
    SendMessageA(control, WM_LBUTTONUP, 0, At(x + 3, y));
    auto drops = parent.Take(CCM_DROPCOLOR);
    ASSERT_EQ(drops.size(), 1u);
    POINT p = {x + 3, y};
    ClientToScreen(control, &p);
    // WPARAM is unsigned, so the cast brings back the sign of x; screen coordinates are negative
    // on a monitor to the left of the main one.
    EXPECT_EQ(static_cast<LONG>(drops[0].w), p.x);
    EXPECT_EQ(drops[0].l, p.y);
    // A press on a face sets two components, the third stays 0.
    const POINT f = ClrCubeFacePoint(&g, 0, 1, 200, 100);
    SendMessageA(control, WM_LBUTTONDOWN, MK_LBUTTON, At(f.x, f.y));
    SendMessageA(control, WM_LBUTTONUP, 0, At(f.x, f.y));
    const ClrColor c = Current();
    // The face point is in whole pixels, so the value read back may be a few steps away from the
    // one asked for.
    EXPECT_NEAR(c.comp[2], 200, 4);
    EXPECT_NEAR(c.comp[1], 100, 4);
    EXPECT_EQ(c.comp[0], 0);
}

// Control 101 is never passed to ClrCtrlAttach. Setting a view on it still succeeds, but without a
// context it neither marks itself painted nor creates a view image.
TEST_F(ClrCtrlTest, UnattachedControlPaintsNothing) {
    HWND other = parent.Child(101, 420, 10, 150, 150);
    ASSERT_NE(other, nullptr);
    ASSERT_TRUE(ClrCtrlSetView(parent.hwnd, 101, CCV_HSB, nullptr));
    UpdateWindow(other);
    EXPECT_EQ(ClrCtrlGetData(other)->painted, 0);
    EXPECT_EQ(ClrCtrlGetData(other)->viewImage, nullptr);
    DestroyWindow(other);
}

// One picture per view kind, kept in shots/; spot checks of what they show.
TEST_F(ClrCtrlTest, PicturesOfEveryViewKind) {
    const std::string folder = testfiles::CurrentDir() + "\\shots";
    testfiles::MakeDirs(folder);
    // One layout serves all kinds, including those that show a palette or a ramp. Its palette
    // pointer stays null, so any palette shown has to come from the context the control was
    // attached to.
    PaletteLayout layout = {};
    layout.type = 1;
    layout.selection = 3;
    layout.topIndex = -1;
    layout.rampStart = Rgb(255, 0, 0);
    layout.rampEnd = Rgb(0, 0, 255);
    const ClrColor colour = Rgb(200, 120, 40);
    for (int kind : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 15}) {
        SCOPED_TRACE(kind);
        ASSERT_TRUE(ClrCtrlSetView(parent.hwnd, 100, kind, &layout));
        // Set after the view, so the view's model is already in place and the colour is converted
        // to it; silent, as no notices are checked here.
        ClrCtrlSetColor(parent.hwnd, 100, &colour, 1, 1);
        InvalidateRect(control, nullptr, FALSE);
        // Paint messages wait until the queue is otherwise empty. UpdateWindow paints at once, so
        // the capture below shows this kind and not the one before.
        UpdateWindow(control);
        BmpImage *shot = Capture(control);
        ASSERT_NE(shot, nullptr);
        char name[64];
        std::snprintf(name, sizeof name, "\\kind%02d.bmp", kind);
        EXPECT_EQ(ClrBmpWrite(shot, (folder + name).c_str()), 0);
        const ClrViewGeometry &g = data()->geo;
        if (kind == CCV_RGB_CUBE) {
            // A face pixel away from the markers shows its two components.
            const POINT p = ClrCubeFacePoint(&g, 1, 2, 60, 230);
            const COLORREF c = PixelAt(shot, p.x, p.y);
            EXPECT_NEAR(GetRValue(c), 0, 3);
            EXPECT_NEAR(GetGValue(c), 60, 6);
            EXPECT_NEAR(GetBValue(c), 230, 6);
        }
        if (kind == CCV_HSB) {
            // The ring at 120 degrees is green.
            const POINT p = ClrHsbHuePoint(&g, 120, g.ringRadius - 1);
            const COLORREF c = PixelAt(shot, p.x, p.y);
            EXPECT_LT(GetRValue(c), 40);
            EXPECT_GT(GetGValue(c), 200);
        }
        if (kind == CCV_LAB) {
            // The view's own image for the reference check.
            EXPECT_EQ(ClrBmpWrite(data()->viewImage, (folder + "\\labimage.bmp").c_str()), 0);
            FILE *f = std::fopen((folder + "\\labimage.txt").c_str(), "w");
            const RECT plane = ClrPlaneRect(&g);
            // One line of seven numbers that go with labimage.bmp: the current colour's first
            // component, the plane's centre column and largest radius, then the plane's rectangle
            // as left, top, right and bottom. A change of order here must be matched by whatever
            // reads the file.
            std::fprintf(f, "%d %d %d %ld %ld %ld %ld\n", data()->current.comp[0], g.centreX, g.maxRadius, plane.left,
                         plane.top, plane.right, plane.bottom);
            std::fclose(f);
        }
        BmpDestroy(shot);
    }
}

}  // namespace
