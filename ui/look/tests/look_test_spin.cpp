// The 3-D look: the spin arrows and a dialog in the look.
#include "ui/look/tests/look_test.h"

using namespace looktest;

/* ---- Spin arrows ------------------------------------------------------------------- */

namespace {

TEST(LookSpin, LayoutSplitsArrowsAndStrip) {
    struct Case {
        const char *label;
        RECT client, up, middle, down;
    };
    // Neighbours share one row. At 15 x 21 the up arrow covers rows 0 to 9, the strip 9 to 11 and
    // the down arrow 11 to 20. The spare row of an even height goes to the strip, which then
    // covers 9 to 12. The moved case is the first one shifted by (10, 20).
    const Case cases[] = {
        {"15 x 21", {0, 0, 15, 21}, {0, 0, 15, 10}, {0, 9, 15, 12}, {0, 11, 15, 21}},
        {"narrow: one more pixel of strip each way",
         {0, 0, 5, 21},
         {0, 0, 5, 9},
         {0, 8, 5, 13},
         {0, 12, 5, 21}},
        {"odd height", {0, 0, 15, 22}, {0, 0, 15, 10}, {0, 9, 15, 13}, {0, 12, 15, 22}},
        {"moved", {10, 20, 25, 41}, {10, 20, 25, 30}, {10, 29, 25, 32}, {10, 31, 25, 41}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The three results start out unset, so UiSpinLayout has to fill each of them. The client
        // rectangle is a copy, compared with its source afterwards.
        RECT client = c.client, up, middle, down;
        UiSpinLayout(&client, &up, &middle, &down);
        EXPECT_TRUE(EqualRect(up, c.up)) << RectText(up);
        EXPECT_TRUE(EqualRect(middle, c.middle)) << RectText(middle);
        EXPECT_TRUE(EqualRect(down, c.down)) << RectText(down);
        EXPECT_TRUE(EqualRect(client, c.client)) << "the caller's rectangle changed";
    }
}

// A window that hosts a spin and notifies itself; it records the steps.
struct SpinHost {
    UiSpinState state = {};
    std::vector<std::pair<int, int>> scrolls;  // (code, extra steps)
};
// The host that SpinProc works on, owned by the Spin fixture. It is null when a spin window lives
// outside that fixture.
SpinHost *spin_host = nullptr;

LRESULT CALLBACK SpinProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // Without a host each message gets a fresh, zeroed state. Painting and fonts still work then,
    // but a press is forgotten as soon as the message returns.
    SpinHost fallback;
    SpinHost &host = spin_host ? *spin_host : fallback;
    RECT client;
    GetClientRect(window, &client);
    switch (message) {
        case WM_PAINT:
            // Nothing here calls BeginPaint, so validating the window is left to UiSpinPaint; a
            // window that stays invalid would be sent WM_PAINT again and again.
            UiSpinPaint(window, &client);
            return 0;
        case WM_SETFONT:
            // DefWindowProcA keeps no font for a window, so a window property holds it for
            // WM_GETFONT to return.
            SetPropA(window, "LookTestFont", reinterpret_cast<HANDLE>(wParam));
            return 0;
        case WM_GETFONT:
            return reinterpret_cast<LRESULT>(GetPropA(window, "LookTestFont"));
        case WM_NCDESTROY:
            // A property must be removed before its window is gone. The break then lets
            // DefWindowProcA do its own cleanup.
            RemovePropA(window, "LookTestFont");
            break;
        case WM_LBUTTONDOWN:
            UiSpinPress(window, wParam, lParam, &client, &host.state);
            return 0;
        case WM_MOUSEMOVE:
            // The window is passed twice, as the spin and as the one to notify, so the steps come
            // back to this procedure as WM_VSCROLL. The final 1 asks for an SB_ENDSCROLL after the
            // step of a move.
            UiSpinMouseMove(window, window, wParam, lParam, &client, &host.state, 1);
            return 0;
        case WM_TIMER:
            UiSpinTimer(window, window, wParam, &host.state);
            return 0;
        case WM_LBUTTONUP:
        case WM_CANCELMODE:
            // A cancelled mode ends a press in the same way as letting go of the button, so
            // capture and state do not linger.
            UiSpinRelease(window, window, &host.state);
            return 0;
        case WM_VSCROLL:
            EXPECT_EQ(reinterpret_cast<HWND>(lParam), window);
            // The high word counts steps beyond the first: {SB_LINEDOWN, 2} stands for three steps
            // down.
            host.scrolls.push_back({LOWORD(wParam), HIWORD(wParam)});
            return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

namespace looktest {

void RegisterSpinClass() {
    WNDCLASSA wc = {};
    wc.lpfnWndProc = SpinProc;
    wc.hInstance = Self();
    wc.lpszClassName = "LookTestSpin";
    // With a class cursor, DefWindowProcA would set it again on each WM_SETCURSOR and undo the one
    // chosen by UiSpinMouseMove.
    wc.hCursor = nullptr;
    // The result is ignored because this runs once for each test. From the second time on the call
    // fails, and the class registered first stays in use.
    RegisterClassA(&wc);
}

}  // namespace looktest

namespace {

// Makes GetMessagePos report this client point of the window.
void PointerAt(HWND window, int x, int y) {
    POINT pt = {x, y};
    ClientToScreen(window, &pt);
    SetCursorPos(pt.x, pt.y);
    // Moving the cursor alone does not change what GetMessagePos returns; a message has to be
    // taken from the queue. The posted WM_NULL carries the new position, and the loop dispatches
    // whatever else was waiting for the window. UiSpinTimer gets no coordinates, so tests call
    // this before a tick.
    PostMessageA(window, WM_NULL, 0, 0);
    MSG msg;
    while (PeekMessageA(&msg, window, 0, 0, PM_REMOVE)) {
        if (msg.message != WM_NULL) DispatchMessageA(&msg);
    }
}

class Spin : public Look {
protected:
    void SetUp() override {
        Look::SetUp();
        RegisterSpinClass();
        // Set before the window is created, because creating and showing it already sends messages
        // to SpinProc.
        spin_host = &host_;
        // A popup without a border has a client area of the full 15 x 21, the first case of the
        // layout test, so the tests can use those rectangles directly. Topmost keeps other windows
        // from covering it in captures.
        window_ = CreateWindowExA(WS_EX_TOPMOST, "LookTestSpin", "", WS_POPUP | WS_VISIBLE, 100, 100, 15, 21,
                                  nullptr, nullptr, Self(), nullptr);
        ASSERT_NE(window_, nullptr);
        UpdateWindow(window_);
        testsupport::PumpMessages();
    }
    // The window goes first, so that its last messages still find the host. GoogleTest runs this
    // even after a fatal failure in SetUp, which is why window_ starts as null.
    void TearDown() override {
        DestroyWindow(window_);
        spin_host = nullptr;
        Look::TearDown();
    }
    RECT Client() {
        RECT r;
        GetClientRect(window_, &r);
        return r;
    }
    SpinHost host_;
    HWND window_ = nullptr;
};

TEST_F(Spin, PaintShowsFlatArrowsAndTheStrip) {
    struct Case {
        const char *label;
        bool enabled;
        COLORREF stripEdge;  // left column of the strip's middle row
    };
    // Disabling changes the strip's outer edge from the frame colour to the shadow colour; the
    // rows through its middle stay the same.
    const Case cases[] = {{"enabled", true, Frame()}, {"disabled", false, Shadow()}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EnableWindow(window_, c.enabled);
        InvalidateRect(window_, nullptr, TRUE);
        UpdateWindow(window_);
        DibSurface s(15, 21, kMagenta);
        ASSERT_TRUE(testsupport::CaptureWindow(window_, s));
        // Strip (0, 9, 15, 12): window frame round a shadow line.
        EXPECT_EQ(s.pixel(7, 9), Frame());
        EXPECT_EQ(s.pixel(7, 10), Shadow());
        EXPECT_EQ(s.pixel(7, 11), Frame());
        EXPECT_EQ(s.pixel(0, 10), c.stripEdge);
        // Up arrow (0, 0, 15, 10) and down arrow (0, 11, 15, 21) as up buttons.
        EXPECT_EQ(s.pixel(0, 0), Light());
        EXPECT_EQ(s.pixel(14, 5), Frame());
        EXPECT_EQ(s.pixel(0, 12), Light());
        EXPECT_EQ(s.pixel(14, 20), Frame());
        // The expected arrow is drawn on its own at the same origin. Nine of its ten rows are
        // compared, because row 9 is shared with the strip, whose frame is painted there.
        DibSurface up(15, 10, kMagenta);
        RECT upRect = {0, 0, 15, 10};
        Ui3DDrawGlyphButton(up.dc(), &upRect, UI3D_GLYPH_UP | UI3D_FLAT | (c.enabled ? 0 : UI3D_DISABLED));
        int same = 0;
        for (int y = 0; y < 9; y++)
            for (int x = 0; x < 15; x++) same += s.pixel(x, y) == up.pixel(x, y);
        EXPECT_EQ(same, 15 * 9) << "the up arrow is not the glyph button";
    }
    EnableWindow(window_, TRUE);
}

TEST_F(Spin, HoldingAnArrowStepsAndRepeats) {
    RECT client = Client();
    PointerAt(window_, 5, 3);
    SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 3));
    // The test runs the repeat timer by hand: the window's own, left running, would step
    // again whenever a slow machine lets it fall due while the test pumps messages.
    KillTimer(window_, 1);
    // Stands in for one WM_TIMER. The handler may start the timer again, so it is stopped after
    // each call to keep the count of steps exact.
    auto tick = [&](UINT_PTR id) {
        UiSpinTimer(window_, window_, id, &host_.state);
        KillTimer(window_, 1);
    };
    // One step at once; the repeat timer starts at 500 ms.
    EXPECT_EQ(host_.scrolls, (std::vector<std::pair<int, int>>{{SB_LINEUP, 0}}));
    EXPECT_EQ(host_.state.pressed, 1);
    EXPECT_EQ(host_.state.arrow, 0);
    EXPECT_EQ(host_.state.inside, 1);
    EXPECT_EQ(host_.state.repeatInterval, 500);
    EXPECT_EQ(GetCapture(), window_);
    DibSurface pressed(15, 21);
    testsupport::CaptureWindow(window_, pressed);
    EXPECT_EQ(pressed.pixel(0, 0), Frame()) << "the arrow is drawn pressed";

    // The next steps come every 100 ms.
    tick(1);
    EXPECT_EQ(host_.state.repeatInterval, 100);
    tick(1);
    EXPECT_EQ(host_.state.repeatInterval, 100);
    // One step from the press and one from each of the two ticks.
    EXPECT_EQ(host_.scrolls.size(), 3u);
    tick(2);  // someone else's timer
    EXPECT_EQ(host_.scrolls.size(), 3u);

    // Outside the arrow: no steps, the arrow up again; back inside: steps again.
    PointerAt(window_, 5, 18);
    tick(1);
    EXPECT_EQ(host_.scrolls.size(), 3u);
    EXPECT_EQ(host_.state.inside, 0);
    DibSurface released(15, 21);
    testsupport::CaptureWindow(window_, released);
    EXPECT_EQ(released.pixel(0, 0), Light());
    PointerAt(window_, 5, 3);
    tick(1);
    EXPECT_EQ(host_.scrolls.size(), 4u);
    EXPECT_EQ(host_.scrolls.back(), std::make_pair(int(SB_LINEUP), 0));

    host_.scrolls.clear();
    // Letting go sends the end notice and no further step, even with the pointer still on the
    // arrow.
    SendMessageA(window_, WM_LBUTTONUP, 0, MAKELPARAM(5, 3));
    EXPECT_EQ(host_.scrolls, (std::vector<std::pair<int, int>>{{SB_ENDSCROLL, 0}}));
    EXPECT_EQ(host_.state.pressed, 0);
    EXPECT_EQ(GetCapture(), nullptr);
    // A second release does nothing.
    SendMessageA(window_, WM_LBUTTONUP, 0, MAKELPARAM(5, 3));
    EXPECT_EQ(host_.scrolls.size(), 1u);

    // The down arrow steps down.
    host_.scrolls.clear();
    PointerAt(window_, 5, 16);
    // Called directly and released right away. No messages are pumped in between, so no repeat can
    // slip in before the release.
    UiSpinPress(window_, MK_LBUTTON, MAKELPARAM(5, 16), &client, &host_.state);
    EXPECT_EQ(host_.state.arrow, 1);
    UiSpinRelease(window_, window_, &host_.state);
    EXPECT_EQ(host_.scrolls, (std::vector<std::pair<int, int>>{{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}));
}

TEST_F(Spin, DraggingTheStripStepsByBands) {
    // Strip (0, 9, 15, 12): step height (12 - 9) / 2 = 1 pixel.
    SendMessageA(window_, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(5, 10));
    EXPECT_TRUE(host_.scrolls.empty()) << "a drag starts without a step";
    EXPECT_EQ(host_.state.middleDrag, 1);
    EXPECT_EQ(host_.state.last.y, 10);
    RECT middle = {0, 9, 15, 12};
    EXPECT_TRUE(EqualRect(host_.state.pressedRect, middle)) << RectText(host_.state.pressedRect);

    // Three bands down in one move: one step with two extra, then the end.
    SendMessageA(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 13));
    EXPECT_EQ(host_.scrolls, (std::vector<std::pair<int, int>>{{SB_LINEDOWN, 2}, {SB_ENDSCROLL, 0}}));
    host_.scrolls.clear();
    // A sideways move changes nothing, because bands are counted by height alone.
    SendMessageA(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(7, 13));
    EXPECT_TRUE(host_.scrolls.empty());
    SendMessageA(window_, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(5, 12));
    EXPECT_EQ(host_.scrolls, (std::vector<std::pair<int, int>>{{SB_LINEUP, 0}, {SB_ENDSCROLL, 0}}));
    host_.scrolls.clear();
    // Without the end flag only the step is sent.
    RECT client = Client();
    // The drag goes on outside the strip. The last position was y = 12, so moving to 4 crosses 8
    // bands of one pixel: one step up and 7 extra.
    UiSpinMouseMove(window_, window_, MK_LBUTTON, MAKELPARAM(5, 4), &client, &host_.state, 0);
    EXPECT_EQ(host_.scrolls, (std::vector<std::pair<int, int>>{{SB_LINEUP, 7}}));
    // Timers do not step a drag.
    host_.scrolls.clear();
    UiSpinTimer(window_, window_, 1, &host_.state);
    EXPECT_TRUE(host_.scrolls.empty());

    SendMessageA(window_, WM_CANCELMODE, 0, 0);
    // Ending a drag gives two end notices here, where releasing an arrow gave one.
    EXPECT_EQ(host_.scrolls, (std::vector<std::pair<int, int>>{{SB_ENDSCROLL, 0}, {SB_ENDSCROLL, 0}}));
    EXPECT_EQ(host_.state.middleDrag, 0);
    EXPECT_EQ(host_.state.pressed, 0);
    EXPECT_EQ(GetCapture(), nullptr);

    // A press outside the spin does nothing.
    host_.scrolls.clear();
    // x = 20 is beyond the client width of 15, so the point hits neither an arrow nor the strip.
    UiSpinPress(window_, MK_LBUTTON, MAKELPARAM(20, 10), &client, &host_.state);
    EXPECT_EQ(host_.state.pressed, 0);
    EXPECT_TRUE(host_.scrolls.empty());
}

TEST_F(Spin, CursorShowsTheStrip) {
    // LoadCursorA returns a shared handle, the same one for repeated loads of a resource, so it
    // can be compared with GetCursor and must not be destroyed.
    HCURSOR spin = LoadCursorA(Self(), MAKEINTRESOURCEA(IDC_LOOK_SPIN));
    HCURSOR arrow = LoadCursorA(nullptr, reinterpret_cast<LPCSTR>(IDC_ARROW));
    ASSERT_NE(spin, nullptr);
    RECT client = Client();
    UiSpinMouseMove(window_, window_, 0, MAKELPARAM(5, 10), &client, &host_.state, 0);
    EXPECT_EQ(GetCursor(), spin);
    UiSpinMouseMove(window_, window_, 0, MAKELPARAM(5, 3), &client, &host_.state, 0);
    EXPECT_EQ(GetCursor(), arrow);
    EXPECT_TRUE(host_.scrolls.empty());
}

/* ---- A dialog in the look ---------------------------------------------------------- */

MemHandle dialog_set = 0;
// Read by LookDialog and so set before the dialog is created: WM_INITDIALOG arrives while
// CreateDialogParamA is still running.
int dialog_3d = 0;

INT_PTR CALLBACK LookDialog(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
        case WM_INITDIALOG:
            UiApplyDialogFont(dialog, UtilGetResourceModule(), dialog_3d);
            return TRUE;
        case WM_DRAWITEM: {
            auto *item = reinterpret_cast<DRAWITEMSTRUCT *>(lParam);
            // Translates the owner-draw state into the look's flags. Both can be set at once, and
            // 0 means a button that is up and enabled.
            uint32_t state = (item->itemState & ODS_SELECTED ? UI3D_PRESSED : 0) |
                             (item->itemState & ODS_DISABLED ? UI3D_DISABLED : 0);
            switch (wParam) {
                case IDC_TEST_BITMAP_BUTTON:
                    Ui3DDrawBitmapButton(dialog_set, item->hDC, &item->rcItem, IDB_TEST_COLOURS, 0, 0, 0, 0,
                                         state);
                    break;
                case IDC_TEST_GLYPH_BUTTON:
                    Ui3DDrawGlyphButton(item->hDC, &item->rcItem, UI3D_GLYPH_DOWN | state);
                    break;
                case IDC_TEST_TEXT_BUTTON:
                    Ui3DDrawTextGlyphButton(item->hDC, &item->rcItem, UI3D_GLYPH_DOWN | state, "More");
                    break;
            }
            return TRUE;
        }
        case WM_CTLCOLORDLG:
        case WM_CTLCOLORSTATIC:
        case WM_CTLCOLOREDIT:
        case WM_CTLCOLORBTN:
            // For the colour messages a dialog procedure returns the brush itself. A null brush
            // equals FALSE, so with the 3-D look off the dialog manager uses its default colours.
            return reinterpret_cast<INT_PTR>(UiCtlColor3D(message, wParam, lParam, dialog_3d));
    }
    return FALSE;
}

RECT ItemRect(HWND dialog, int id) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, id), &r);
    // Converts from screen to client coordinates of the dialog, treating the rectangle as two
    // points. A capture of the client area uses the same coordinates.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

// The part of the capture at `r` equals the same drawing made into a DIB.
template <class Draw>
void ExpectDrawnAs(const DibSurface &shot, const RECT &r, Draw draw) {
    int w = r.right - r.left, h = r.bottom - r.top;
    // The drawing is repeated at the origin of a bitmap of its own, then compared with the capture
    // shifted by r.left and r.top. Magenta exposes pixels the drawing leaves out, since the dialog
    // shows its own background there.
    DibSurface expected(w, h, kMagenta);
    RECT local = {0, 0, w, h};
    draw(expected.dc(), local);
    int wrong = 0;
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) wrong += shot.pixel(r.left + x, r.top + y) != expected.pixel(x, y);
    EXPECT_EQ(wrong, 0) << "at " << RectText(r);
}

TEST_F(Look, ScreenshotOfADialogInTheLook) {
    // Keeps the machine's own settings out of the test, so that CfgGet3DLook gives its default. It
    // has to live until the test ends.
    testsupport::PrivateMachineRegistry registry;
    ASSERT_TRUE(registry.active());
    RegisterSpinClass();
    dialog_set = set_;
    dialog_3d = CfgGet3DLook();
    EXPECT_EQ(dialog_3d, 1) << "the 3-D look is on without a configuration";

    HWND dialog = CreateDialogParamA(Self(), MAKEINTRESOURCEA(IDD_TEST_LOOK), nullptr, LookDialog, 0);
    ASSERT_NE(dialog, nullptr);
    // Topmost, so that no other window covers the dialog when it is captured.
    SetWindowPos(dialog, HWND_TOPMOST, 40, 40, 0, 0, SWP_NOSIZE);
    ShowWindow(dialog, SW_SHOWNORMAL);
    UpdateWindow(dialog);
    // Several short rounds, about 100 ms in all, give late paint messages time to arrive before
    // the capture.
    for (int i = 0; i < 5; i++) {
        testsupport::PumpMessages();
        Sleep(20);
    }
    RECT client;
    GetClientRect(dialog, &client);
    DibSurface shot(client.right, client.bottom, kMagenta);
    ASSERT_TRUE(testsupport::CaptureWindow(dialog, shot));
    EXPECT_TRUE(shot.saveBmp("look_dialog.bmp"));

    // Shows that the flag passed to UiApplyDialogFont on WM_INITDIALOG was enough to bring in the
    // library.
    EXPECT_NE(UiGet3DControlsLibrary(), nullptr) << "the 3-D look did not reach the 3-D controls library";
    EXPECT_EQ(reinterpret_cast<HFONT>(SendDlgItemMessageA(dialog, IDC_TEST_LABEL, WM_GETFONT, 0, 0)),
              UiGetDialogFont());
    EXPECT_EQ(shot.pixel(2, client.bottom - 3), GetSysColor(COLOR_BTNFACE)) << "dialog face";

    // The bitmap button: its bevel, and the bitmap doubled in its content.
    RECT bitmapButton = ItemRect(dialog, IDC_TEST_BITMAP_BUTTON);
    EXPECT_EQ(shot.pixel(bitmapButton.left, bitmapButton.top), GetSysColor(COLOR_BTNHIGHLIGHT));
    EXPECT_EQ(shot.pixel(bitmapButton.right - 1, bitmapButton.bottom - 1), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(shot.pixel(bitmapButton.right - 2, bitmapButton.top + 2), GetSysColor(COLOR_BTNSHADOW));
    // These counts are lower bounds that show the bitmap was drawn at all; the exact pixels are
    // compared by ExpectDrawnAs below.
    EXPECT_GE(shot.count(GetSysColor(COLOR_BTNTEXT), bitmapButton.left, bitmapButton.top, bitmapButton.right,
                         bitmapButton.bottom),
              8 * 8);
    EXPECT_GE(shot.count(RGB(0, 0, 255), bitmapButton.left, bitmapButton.top, bitmapButton.right,
                         bitmapButton.bottom),
              8 * 8);
    ExpectDrawnAs(shot, bitmapButton, [&](HDC dc, RECT &r) {
        Ui3DDrawBitmapButton(set_, dc, &r, IDB_TEST_COLOURS, 0, 0, 0, 0, 0);
    });
    // The glyph buttons and the spin.
    RECT glyphButton = ItemRect(dialog, IDC_TEST_GLYPH_BUTTON);
    EXPECT_GT(shot.count(GetSysColor(COLOR_BTNTEXT), glyphButton.left, glyphButton.top, glyphButton.right,
                         glyphButton.bottom),
              4);
    ExpectDrawnAs(shot, glyphButton, [](HDC dc, RECT &r) { Ui3DDrawGlyphButton(dc, &r, UI3D_GLYPH_DOWN); });
    ExpectDrawnAs(shot, ItemRect(dialog, IDC_TEST_TEXT_BUTTON),
                  [](HDC dc, RECT &r) { Ui3DDrawTextGlyphButton(dc, &r, UI3D_GLYPH_DOWN, "More"); });
    RECT spin = ItemRect(dialog, IDC_TEST_SPIN);
    // The layout is worked out in the spin's own coordinates, and its place in the dialog is added
    // afterwards.
    RECT local = {0, 0, spin.right - spin.left, spin.bottom - spin.top}, up, middle, down;
    UiSpinLayout(&local, &up, &middle, &down);
    // For a strip from 9 to 12 this picks row (9 + 12) / 2 = 10, the shadow line between the frame
    // rows 9 and 11.
    int midX = spin.left + local.right / 2, midY = spin.top + (middle.top + middle.bottom) / 2;
    EXPECT_EQ(shot.pixel(midX, midY), GetSysColor(COLOR_BTNSHADOW));
    EXPECT_EQ(shot.pixel(midX, spin.top + middle.top), GetSysColor(COLOR_WINDOWFRAME));
    EXPECT_EQ(shot.pixel(spin.left, spin.top), GetSysColor(COLOR_BTNHIGHLIGHT));

    // Destroyed before dialog_set is cleared, so a late WM_DRAWITEM cannot draw with an empty set.
    DestroyWindow(dialog);
    dialog_set = 0;
}

}  // namespace
