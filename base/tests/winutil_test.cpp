// Window utilities: display colours, placing windows, dialog-item rectangles,
// window data blocks, combo-box notifications, list items drawn into a DIB
// section, and context help watched through the help hook.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ui/look/look.h"
#include "base/base.h"

namespace {

/* ---- Display colours ---------------------------------------------------------- */

TEST(UiGetDisplayColors, RuleForDeviceCapabilities) {
    // The expected count is two to the power of bits times planes, held at 0x1000000 once the
    // product passes 24. Eight bits on four planes give 32 bits and so the cap, while one bit on
    // four planes gives 16. A palette of 256 entries does not lower the 65,536 colours of a 16-bit
    // device.
    struct Case {
        const char *label;
        int bits, planes, rasterCaps, paletteSize;
        DWORD colors;
    };
    const Case cases[] = {
        {"24 bits", 24, 1, 0, 0, 16777216},
        {"32 bits", 32, 1, 0, 0, 0x1000000},
        {"8-bit palette", 8, 1, RC_PALETTE, 256, 256},
        {"8 bits without a palette", 8, 1, 0, 0, 256},
        {"16 bits ignore the palette", 16, 1, RC_PALETTE, 256, 65536},
        {"15 bits", 15, 1, 0, 0, 32768},
        {"4 planes of one bit", 1, 4, 0, 0, 16},
        {"4-bit palette", 4, 1, RC_PALETTE, 16, 16},
        {"monochrome", 1, 1, 0, 0, 2},
        {"planes multiply past 24 bits", 8, 4, 0, 0, 0x1000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(UiDisplayColorsFromCaps(c.bits, c.planes, c.rasterCaps, c.paletteSize), c.colors);
    }
}

TEST(UiGetDisplayColors, TheScreen) {
    HDC dc = GetDC(nullptr);
    ASSERT_NE(dc, nullptr);
    // The same rule is applied to the screen's own capabilities, so the comparison shows that
    // UiGetDisplayColors feeds it these four values.
    const DWORD expected =
        UiDisplayColorsFromCaps(GetDeviceCaps(dc, BITSPIXEL), GetDeviceCaps(dc, PLANES),
                                GetDeviceCaps(dc, RASTERCAPS), GetDeviceCaps(dc, SIZEPALETTE));
    const int bits = GetDeviceCaps(dc, BITSPIXEL) * GetDeviceCaps(dc, PLANES);
    ReleaseDC(nullptr, dc);
    EXPECT_EQ(UiGetDisplayColors(), expected);
    if (bits >= 24) {
        EXPECT_EQ(UiGetDisplayColors(), 0x1000000u);
    }

    // A non-zero value replaces the measured count, and 0 brings the measured one back. Without
    // the second call later callers in this process would still be told 16 colours.
    UiSetDisplayColorsForTest(16);
    EXPECT_EQ(UiGetDisplayColors(), 16u);
    UiSetDisplayColorsForTest(0);
    EXPECT_EQ(UiGetDisplayColors(), expected);
}

/* ---- Windows for the tests ------------------------------------------------------ */

constexpr char kClass[] = "WinUtilTestWindow";

// Gives each test windows that vanish with it: Make creates and records them, TearDown destroys
// what was recorded. The data-block test also depends on the extra bytes of the class registered
// here.
class Windows : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = DefWindowProcA;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = kClass;
        // The data-block test reads a 32-bit handle at offset 8, so the class needs at least 8 + 4
        // = 12 extra bytes.
        wc.cbWndExtra = 12;
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_WINDOW + 1);
        // The result is ignored because this runs once for each suite built on the fixture, the
        // derived Help included. A second registration fails, and the class from the first stays
        // in use.
        RegisterClassA(&wc);
    }
    void TearDown() override {
        // Newest first, so that children and owned windows go before their parents. Destroying a
        // parent takes its children along, and the oldest-first order would then pass dead handles
        // to DestroyWindow.
        for (auto w = windows_.rbegin(); w != windows_.rend(); ++w) DestroyWindow(*w);
    }
    // For a child window the menu argument of CreateWindowExA carries the control id. For other
    // styles it is a menu handle, so id has to stay 0 there.
    HWND Make(DWORD style, int x, int y, int width, int height, HWND parent = nullptr, int id = 0,
              const char *cls = kClass) {
        HWND w = CreateWindowExA(0, cls, "", style, x, y, width, height, parent,
                                 reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), GetModuleHandleA(nullptr),
                                 nullptr);
        // The fatal ASSERT macros work only in functions returning void, so a failure is recorded
        // here and the null handle still reaches the caller.
        EXPECT_NE(w, nullptr);
        if (w) windows_.push_back(w);
        return w;
    }
    // The result is in screen coordinates, for child windows too.
    static RECT Rect(HWND w) {
        RECT r;
        GetWindowRect(w, &r);
        return r;
    }
    std::vector<HWND> windows_;
};

int ScreenW() { return GetSystemMetrics(SM_CXSCREEN); }
int ScreenH() { return GetSystemMetrics(SM_CYSCREEN); }
int BorderX() { return GetSystemMetrics(SM_CXBORDER); }
int BorderY() { return GetSystemMetrics(SM_CYBORDER); }

/* ---- Placing windows ------------------------------------------------------------ */

TEST_F(Windows, CentredOnTheScreenWithoutResizing) {
    // A popup without a border has exactly the requested size. The odd height covers the rounding:
    // on a screen 1,080 high the top is 979 / 2 = 489.
    HWND small = Make(WS_POPUP, 3, 4, 200, 101);
    WinCenterOnScreen(small);
    RECT r = Rect(small);
    EXPECT_EQ(r.left, (ScreenW() - 200) / 2);
    EXPECT_EQ(r.top, (ScreenH() - 101) / 2);
    EXPECT_EQ(r.right - r.left, 200);
    EXPECT_EQ(r.bottom - r.top, 101);

    // Larger than the screen: at minus the border size.
    HWND large = Make(WS_POPUP, 3, 4, ScreenW() + 220, ScreenH() + 100);
    // Plain centring would give a left side of -220 / 2 = -110 and a top of -50. The expected
    // place is the lower limit instead, one border width outside the screen.
    WinCenterOnScreen(large);
    r = Rect(large);
    EXPECT_EQ(r.left, -BorderX());
    EXPECT_EQ(r.top, -BorderY());
    EXPECT_EQ(r.right - r.left, ScreenW() + 220);
}

TEST_F(Windows, CentredOverAnotherWindowAndKeptOnTheScreen) {
    struct Case {
        const char *label;
        int ox, oy, ow, oh;  // the other window
        int w, h;
        int x, y;  // expected place; INT_MIN: worked out below
    };
    // In the first case the left side is (100 + 500 - 200) / 2 = 200. Past the right edge,
    // centring would put the left side at the screen width minus 180 and the right side 20 pixels
    // outside, so the window is pulled back until only one border width is outside. The bottom
    // edge works alike, and the last case meets the lower limit of minus one border.
    const Case cases[] = {
        {"inside the screen", 100, 80, 400, 300, 200, 100, (100 + 500 - 200) / 2, (80 + 380 - 100) / 2},
        {"past the right edge", ScreenW() - 280, 50, 400, 300, 200, 100, ScreenW() + BorderX() - 200,
         (50 + 350 - 100) / 2},
        {"past the bottom edge", 50, ScreenH() - 100, 300, 300, 100, 200, (50 + 350 - 100) / 2,
         ScreenH() + BorderY() - 200},
        {"above and left of the screen", -300, -300, 200, 200, 200, 200, -BorderX(), -BorderY()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        HWND other = Make(WS_POPUP, c.ox, c.oy, c.ow, c.oh);
        HWND window = Make(WS_POPUP, 0, 0, c.w, c.h);
        WinCenterOver(window, other);
        const RECT r = Rect(window);
        EXPECT_EQ(r.left, c.x);
        EXPECT_EQ(r.top, c.y);
        EXPECT_EQ(r.right - r.left, c.w);
    }
}

TEST_F(Windows, MinimisedOrMissingOwnerCentresOnTheScreen) {
    // Nothing here is shown active: windows of tests running beside this one keep the focus.
    HWND owner = Make(WS_OVERLAPPEDWINDOW, 10, 10, 300, 200);
    HWND popup = Make(WS_POPUP, 0, 0, 120, 60, owner);
    // For a popup GetParent returns the owner, which is what makes this pair usable for
    // WinCenterOnParent.
    ASSERT_EQ(GetParent(popup), owner);

    // With the owner at 10 to 310 across and 10 to 210 down, the popup belongs at (320 - 120) / 2
    // = 100 and (220 - 60) / 2 = 80.
    WinCenterOnParent(popup);
    RECT o = Rect(owner), r = Rect(popup);
    EXPECT_EQ(r.left, (o.left + o.right - 120) / 2);
    EXPECT_EQ(r.top, (o.top + o.bottom - 60) / 2);

    // Minimises the owner without activating anything. The rectangle of a minimised window no
    // longer tells where the window normally stands, so the screen has to serve as the reference.
    ShowWindow(owner, SW_SHOWMINNOACTIVE);
    ASSERT_TRUE(IsIconic(owner));
    WinCenterOnParent(popup);
    r = Rect(popup);
    EXPECT_EQ(r.left, (ScreenW() - 120) / 2);
    EXPECT_EQ(r.top, (ScreenH() - 60) / 2);

    HWND alone = Make(WS_POPUP, 0, 0, 80, 40);
    WinCenterOver(alone, nullptr);
    r = Rect(alone);
    EXPECT_EQ(r.left, (ScreenW() - 80) / 2);
}

/* ---- Rectangles ------------------------------------------------------------------ */

TEST_F(Windows, DialogItemRectangleInClientCoordinates) {
    // The frame and caption set the dialog's client origin apart from its window origin, so a
    // result left in screen or window coordinates would not match. The child's border counts as
    // part of its 30 by 40 size, which gives the far corner 40, 60.
    HWND dialog = Make(WS_OVERLAPPEDWINDOW, 40, 50, 300, 200);
    Make(WS_CHILD | WS_BORDER, 10, 20, 30, 40, dialog, 77);
    RECT r = {};
    ASSERT_EQ(WinGetDlgItemRect(dialog, 77, &r), 1);
    EXPECT_EQ(r.left, 10);
    EXPECT_EQ(r.top, 20);
    EXPECT_EQ(r.right, 40);
    EXPECT_EQ(r.bottom, 60);
    // An id without a control is reported by 0.
    EXPECT_EQ(WinGetDlgItemRect(dialog, 78, &r), 0);
}

TEST(WinCenteredSquare, LargestCentredSquare) {
    struct Case {
        const char *label;
        RECT in, out;
    };
    // Half the difference of the sides, rounded down, moves the longer side inwards. For 11 by 4
    // that is 7 / 2 = 3, and the right side is 3 + 4 = 7, not 11 - 3 = 8, which would make the
    // result 5 wide. With no width the square shrinks to the point halfway down, 10 + 20 / 2 = 20.
    const Case cases[] = {
        {"wide", {0, 0, 100, 40}, {30, 0, 70, 40}},
        {"tall", {0, 0, 40, 100}, {0, 30, 40, 70}},
        {"already square", {5, 6, 25, 26}, {5, 6, 25, 26}},
        {"odd difference stays square", {0, 0, 11, 4}, {3, 0, 7, 4}},
        {"reversed sides move inwards too", {100, 40, 0, 0}, {70, 40, 30, 0}},
        {"empty", {10, 10, 10, 30}, {10, 20, 10, 20}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        RECT out = {-1, -1, -1, -1};
        // The return value is the output pointer itself, so a call can be used directly as an
        // argument.
        EXPECT_EQ(WinCenteredSquare(&out, &c.in), &out);
        EXPECT_EQ(out.left, c.out.left);
        EXPECT_EQ(out.top, c.out.top);
        EXPECT_EQ(out.right, c.out.right);
        EXPECT_EQ(out.bottom, c.out.bottom);
    }
    // Input and output may be the same rectangle, so the function must not depend on an input side
    // after overwriting it.
    RECT same = {0, 0, 100, 40};
    WinCenteredSquare(&same, &same);
    EXPECT_EQ(same.left, 30);
}

/* ---- Combo boxes ------------------------------------------------------------------ */

// Stands in for a combo box whose list is dropped down, without opening a real
// list (which would take the mouse from tests running beside this one).
LRESULT g_droppedState = 0;
// Answers the dropped-state query from g_droppedState and leaves all else to the default
// procedure, so a test can switch the list state between two calls.
LRESULT CALLBACK StubComboProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == CB_GETDROPPEDSTATE) return g_droppedState;
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST_F(Windows, ComboSelectionIsFinalWhenTheListIsClosed) {
    HWND dialog = Make(WS_OVERLAPPEDWINDOW, 40, 50, 300, 200);
    HWND combo = Make(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 10, 10, 120, 150, dialog, 300, "COMBOBOX");
    SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("one"));
    // The expectations below hold only for a closed list, so this state is checked first.
    ASSERT_FALSE(SendMessageA(combo, CB_GETDROPPEDSTATE, 0, 0));
    struct Case {
        const char *label;
        UINT code;
        int final;
    };
    // With the list closed, a selection change is final at once, as when the arrow keys are used.
    // CBN_SELENDOK is not counted, since the selection change or the close-up already reports the
    // choice.
    const Case closed[] = {
        {"selection change", CBN_SELCHANGE, 1}, {"close-up", CBN_CLOSEUP, 1},
        {"drop-down", CBN_DROPDOWN, 0},         {"selection ok", CBN_SELENDOK, 0},
        {"edit change", CBN_EDITCHANGE, 0},
    };
    for (const Case &c : closed) {
        SCOPED_TRACE(c.label);
        // The control handle that normally comes in lParam is 0 here, so the combo box has to be
        // found through the dialog and the id in the low word of wParam.
        EXPECT_EQ(WinIsComboSelectionFinal(dialog, MAKEWPARAM(300, c.code), 0), c.final);
    }

    WNDCLASSA wc = {};
    wc.lpfnWndProc = StubComboProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "WinUtilTestCombo";
    RegisterClassA(&wc);
    Make(WS_CHILD, 10, 40, 120, 20, dialog, 301, "WinUtilTestCombo");
    // While the list is down, a selection change may be followed by others, so only the close-up
    // counts. The close-up is final even though the stub still reports an open list.
    g_droppedState = TRUE;
    EXPECT_EQ(WinIsComboSelectionFinal(dialog, MAKEWPARAM(301, CBN_SELCHANGE), 0), 0) << "still choosing";
    EXPECT_EQ(WinIsComboSelectionFinal(dialog, MAKEWPARAM(301, CBN_CLOSEUP), 0), 1);
    g_droppedState = FALSE;
    EXPECT_EQ(WinIsComboSelectionFinal(dialog, MAKEWPARAM(301, CBN_SELCHANGE), 0), 1);
}

/* ---- Window data blocks ------------------------------------------------------------- */

TEST_F(Windows, DataBlockLivesInTheWindowsExtraBytes) {
    // Pairs with MemTerm at the end. Handles are compared with the count taken here, not with
    // zero, so blocks held from elsewhere do not disturb the test.
    MemInit();
    const uint32_t handlesBefore = MemGetHandleCount();
    HWND window = Make(WS_POPUP, 0, 0, 10, 10);
    // A new window's extra bytes are zero, which stands for having no block.
    EXPECT_EQ(WinLockData(window), nullptr);

    auto *block = static_cast<unsigned char *>(WinAllocData(window, 24));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 24; ++i) EXPECT_EQ(block[i], 0) << i;
    EXPECT_NE(GetWindowLongA(window, 8), 0);
    // The value at offset 8 is the memory handle itself: locking it directly yields the same
    // address as WinLockData.
    EXPECT_EQ(MemLock(static_cast<MemHandle>(GetWindowLongA(window, 8)), 0), block);
    EXPECT_EQ(WinLockData(window), block);
    // The last byte of the 24 is written, so the reading after unlock and relock covers the full
    // length of the block.
    block[23] = 0x5A;
    WinUnlockData(window);
    EXPECT_EQ(static_cast<unsigned char *>(WinLockData(window))[23], 0x5A);
    EXPECT_EQ(MemGetHandleCount(), handlesBefore + 1);

    // A second block replaces the first; the first is not kept.
    ASSERT_NE(WinAllocData(window, 8), nullptr);
    // Still one handle more than at the start: had the first block been left allocated, there
    // would be two.
    EXPECT_EQ(MemGetHandleCount(), handlesBefore + 1);
    EXPECT_EQ(MemGetSize(static_cast<MemHandle>(GetWindowLongA(window, 8))), 8u);

    WinFreeData(window);
    // The stored handle is cleared as well as freed. That is why the lock below returns null and
    // why a second WinFreeData has nothing to do.
    EXPECT_EQ(GetWindowLongA(window, 8), 0);
    EXPECT_EQ(WinLockData(window), nullptr);
    EXPECT_EQ(MemGetHandleCount(), handlesBefore);
    WinFreeData(window);  // nothing left to free
    EXPECT_EQ(WinLockData(nullptr), nullptr);
    MemTerm();
}

/* ---- List items ------------------------------------------------------------------------ */

constexpr UINT kCellsBitmap = 20700;
constexpr int kCellW = 6, kCellH = 5;

// Colour of image (cell c, row r) of the strip, as winutil_test_bitmaps.py writes it.
DWORD StripColour(int c, int r) {
    // Numbers the images from 1 to 6, three to a row, so that each has its own colour. Column 2 of
    // row 1 has k = 6, hence red 210, green 60 and blue 180, packed with red in the high byte like
    // a 32-bit DIB pixel.
    const int k = 1 + 3 * r + c;
    return static_cast<DWORD>((30 + 30 * k) << 16 | (240 - 30 * k) << 8 | (60 + 20 * k));
}

// A COLORREF has red in its lowest byte, a 32-bit DIB pixel has blue there. System colours must be
// turned round before they are compared with pixels.
DWORD Rgb(COLORREF c) { return static_cast<DWORD>(GetRValue(c) << 16 | GetGValue(c) << 8 | GetBValue(c)); }

// Lets WinDrawListItem draw into memory whose pixels can be read directly. The bitmap starts
// filled with a marker colour, so pixels that drawing did not reach can be told apart.
class ListItem : public ::testing::Test {
protected:
    static constexpr int kW = 60, kH = 16;
    static constexpr DWORD kUntouched = 0x123456;
    void SetUp() override {
        // The handle returned here is passed to each WinDrawListItem call and handed back to
        // Ui3DTerm in TearDown.
        set_ = Ui3DInit(GetModuleHandleA(nullptr));
        ASSERT_NE(set_, 0u);
        BITMAPINFO info = {};
        info.bmiHeader.biSize = sizeof info.bmiHeader;
        info.bmiHeader.biWidth = kW;
        // A negative height makes the rows run from the top down, so pixel x, y is at y * kW + x.
        // Rows of 32-bit pixels need no padding.
        info.bmiHeader.biHeight = -kH;
        info.bmiHeader.biPlanes = 1;
        info.bmiHeader.biBitCount = 32;
        section_ =
            CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, reinterpret_cast<void **>(&bits_), nullptr, 0);
        ASSERT_NE(section_, nullptr);
        dc_ = CreateCompatibleDC(nullptr);
        old_ = SelectObject(dc_, section_);
        for (int i = 0; i < kW * kH; ++i) bits_[i] = kUntouched;
    }
    void TearDown() override {
        // A bitmap cannot be deleted while it is selected into a device context, so the original
        // one goes back first.
        SelectObject(dc_, old_);
        DeleteDC(dc_);
        DeleteObject(section_);
        Ui3DTerm(set_);
    }
    DWORD At(int x, int y) const {
        // GDI may hold drawing calls back in a batch; without the flush the bits could be read
        // before the drawing has reached them.
        GdiFlush();
        // The top byte of a 32-bit DIB pixel is not part of the colour, so it is masked off before
        // comparing.
        return bits_[y * kW + x] & 0xFFFFFF;
    }
    // Counts over the full height, with x0 included and x1 left out.
    int CountIn(int x0, int x1, DWORD colour) const {
        GdiFlush();
        int n = 0;
        for (int y = 0; y < kH; ++y) {
            for (int x = x0; x < x1; ++x) n += (bits_[y * kW + x] & 0xFFFFFF) == colour;
        }
        return n;
    }

    MemHandle set_ = 0;
    HBITMAP section_ = nullptr;
    HDC dc_ = nullptr;
    HGDIOBJ old_ = nullptr;
    DWORD *bits_ = nullptr;
};

TEST_F(ListItem, CellsShowTheirImagesAndTheRowFollowsTheSelection) {
    // The item covers 40 of the 60 columns, so the remaining 20 show whether anything is drawn
    // outside it.
    const RECT rect = {0, 0, 40, kH};
    const int widths[3] = {kCellW, kCellW, kCellW};
    const int flags[3] = {1, 0, 1};
    // The spare height of 16 - 5 = 11 is halved rounding up: (11 + 1) / 2 = 6. The image takes
    // rows 6 to 10, and the probes below look at rows 5 and 11 for background.
    const int imageTop = (kH - kCellH + 1) / 2;
    for (int selected = 0; selected <= 1; ++selected) {
        SCOPED_TRACE(selected ? "selected" : "not selected");
        const DWORD background = Rgb(GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        // The upper row of the strip holds the images for a selected item, the lower row those for
        // an unselected one. The call passes the same strip position both times, so the function
        // picks the row itself.
        const int row = selected ? 0 : 1;
        WinDrawListItem(dc_, set_, &rect, nullptr, 3, flags, kCellsBitmap, 0, 0, widths, kCellH, selected, 0);
        EXPECT_EQ(At(3, imageTop + 2), StripColour(0, row));
        EXPECT_EQ(At(kCellW * 2 + 3, imageTop + 2), StripColour(2, row));
        EXPECT_EQ(At(kCellW + 3, imageTop + 2), background) << "cell 1 is switched off";
        EXPECT_EQ(At(3, imageTop - 1), background) << "the image is centred in the cell";
        EXPECT_EQ(At(3, imageTop + kCellH), background);
        EXPECT_EQ(At(39, 0), background);
        EXPECT_EQ(At(40, 0), kUntouched) << "nothing outside the item";
    }

    // Without flags every cell draws; the x in the strip advances by each width.
    const int two[2] = {kCellW, kCellW};
    // The strip position starts one cell in, at x = 6, so the first cell shows image 1 and the
    // second, at x = 12, image 2.
    WinDrawListItem(dc_, set_, &rect, nullptr, 2, nullptr, kCellsBitmap, kCellW, 0, two, kCellH, 1, 0);
    EXPECT_EQ(At(3, imageTop + 2), StripColour(1, 0));
    EXPECT_EQ(At(kCellW + 3, imageTop + 2), StripColour(2, 0));

    // No bitmap: no images.
    WinDrawListItem(dc_, set_, &rect, nullptr, 2, nullptr, 0, 0, 0, two, kCellH, 1, 0);
    EXPECT_EQ(At(3, imageTop + 2), Rgb(GetSysColor(COLOR_HIGHLIGHT)));
}

TEST_F(ListItem, TextColourFollowsTheStateAndIsClipped) {
    const RECT rect = {0, 0, 40, kH};
    const int widths[2] = {kCellW, kCellW};
    const char text[] = "WWWWWWWWWWWW";  // far wider than the rest of the item
    struct Case {
        const char *label;
        int selected, disabled;
        int background, textColour;
    };
    const Case cases[] = {
        {"normal", 0, 0, COLOR_WINDOW, COLOR_WINDOWTEXT},
        {"selected", 1, 0, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT},
        {"disabled", 0, 1, COLOR_WINDOW, COLOR_GRAYTEXT},
        {"selected and disabled: greyed", 1, 1, COLOR_HIGHLIGHT, COLOR_HIGHLIGHTTEXT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The bitmap is shared by all cases; without the refill, pixels of the previous case could
        // pass for pixels of this one.
        for (int i = 0; i < kW * kH; ++i) bits_[i] = kUntouched;
        WinDrawListItem(dc_, set_, &rect, text, 2, nullptr, 0, 0, 0, widths, kCellH, c.selected, c.disabled);
        const DWORD ink = Rgb(GetSysColor(c.textColour));
        // If the system colours made text and background equal, counting ink pixels would prove
        // nothing.
        ASSERT_NE(ink, Rgb(GetSysColor(c.background)));
        // Only pixels of the exact text colour are counted; smoothed edges are blended and do not
        // match. The cells end at 2 * 6 = 12.
        EXPECT_GT(CountIn(2 * kCellW + 1, 40, ink), 10) << "the text is drawn right of the cells";
        EXPECT_EQ(CountIn(0, 2 * kCellW, ink), 0) << "nothing over the cells";
        // All (60 - 40) * 16 = 320 pixels right of the item must keep the marker colour.
        EXPECT_EQ(CountIn(40, kW, kUntouched), (kW - 40) * kH) << "clipped to the item";
    }
}

/* ---- Context help ------------------------------------------------------------------------ */

struct HelpCall {
    // The file name is copied, so it can be compared after the call. The data stays a bare number,
    // and where it is a pointer the tests follow it to the map.
    HWND window;
    std::string file;
    UINT command;
    ULONG_PTR data;
};
std::vector<HelpCall> g_helpCalls;

// Takes the place of the help system. A null file is recorded as an empty string, and the unusual
// result 7 lets tests see whether a function passes the help system's result on.
BOOL RecordHelp(HWND window, const char *file, UINT command, ULONG_PTR data) {
    g_helpCalls.push_back({window, file ? file : "", command, data});
    return 7;
}

// Puts RecordHelp in place for each test and starts with an empty list of calls. The hook and the
// file path outlast a test, so both are reset afterwards.
class Help : public Windows {
protected:
    void SetUp() override {
        g_helpCalls.clear();
        previous_ = HelpSetWinHelpHook(RecordHelp);
    }
    void TearDown() override {
        HelpSetWinHelpHook(previous_);
        // Forgets the recorded path. The file-path test expects the default derived from the
        // program's name and would fail if an earlier test left its own path behind.
        HelpSetFilePath(nullptr);
        // This override hides the one that destroys the windows, so it has to be called
        // explicitly.
        Windows::TearDown();
    }
    HelpWinHelpHook previous_ = nullptr;
};

constexpr UINT kHelpMap = 20513;
// Pairs of control id and help topic, ended by two zeros. The map resource must hold the same 24
// bytes, since the tests compare the two byte for byte.
const DWORD kMapPairs[] = {100, 5001, 200, 5002, 0, 0};

TEST_F(Help, F1OpensTheMapForTheControlThatAsked) {
    HWND dialog = Make(WS_POPUP, 10, 10, 100, 100);
    HWND control = Make(WS_CHILD, 0, 0, 10, 10, dialog, 100);
    HELPINFO request = {};
    request.cbSize = sizeof request;
    request.iContextType = HELPINFO_WINDOW;
    request.iCtrlId = 100;
    request.hItemHandle = control;

    EXPECT_EQ(HelpWmHelp(GetModuleHandleA(nullptr), "C:\\HELP\\MAPS.HLP", 0, &request, kHelpMap), 1);
    ASSERT_EQ(g_helpCalls.size(), 1u);
    // Help is opened for the control named in the request, not for the dialog around it.
    EXPECT_EQ(g_helpCalls[0].window, control);
    EXPECT_EQ(g_helpCalls[0].file, "C:\\HELP\\MAPS.HLP");
    EXPECT_EQ(g_helpCalls[0].command, UINT(HELP_WM_HELP));
    ASSERT_NE(g_helpCalls[0].data, 0u);
    // The map is read after HelpWmHelp has returned, so the pointer given to the help system must
    // remain valid beyond the call.
    EXPECT_EQ(std::memcmp(reinterpret_cast<const void *>(g_helpCalls[0].data), kMapPairs, sizeof kMapPairs),
              0);

    // No such map: nothing opens, the request still counts as answered.
    EXPECT_EQ(HelpWmHelp(GetModuleHandleA(nullptr), "C:\\HELP\\MAPS.HLP", 0, &request, kHelpMap + 1), 1);
    EXPECT_EQ(g_helpCalls.size(), 1u);
}

TEST_F(Help, RightClickInsideTheClientAreaOnly) {
    // Partly above and left of the screen, so that points inside have negative
    // coordinates in their packed form.
    HWND window = Make(WS_POPUP | WS_BORDER, -60, -40, 200, 150);
    // The window spans -60 to 140 across and -40 to 110 down, so this point is inside it. The
    // client-coordinate checks below also rule out the border.
    POINT inside = {-20, -10};
    POINT client = inside;
    ScreenToClient(window, &client);
    ASSERT_GE(client.x, 0);
    ASSERT_GE(client.y, 0);
    const HINSTANCE module = GetModuleHandleA(nullptr);
    struct Case {
        const char *label;
        int x, y;
        int result;
    };
    const Case cases[] = {
        {"inside, negative coordinates", inside.x, inside.y, 1},
        {"inside", 100, 80, 1},
        {"right of the window", 150, 50, 0},
        {"below the window", 10, 120, 0},
        {"the keyboard's point", -1, -1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_helpCalls.clear();
        // The casts keep the low 16 bits: -20 becomes 0xFFEC. It has to be unpacked as a signed
        // number, otherwise it would read as 65,516 and lie far outside the window.
        const LPARAM point = MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y));
        EXPECT_EQ(HelpWmContextMenu(module, "maps.hlp", window, point, kHelpMap), c.result);
        // The result doubles as the expected number of calls: 1 opens help once, 0 opens nothing.
        ASSERT_EQ(g_helpCalls.size(), size_t(c.result));
        if (c.result) {
            EXPECT_EQ(g_helpCalls[0].window, window);
            EXPECT_EQ(g_helpCalls[0].command, UINT(HELP_CONTEXTMENU));
            EXPECT_EQ(
                std::memcmp(reinterpret_cast<const void *>(g_helpCalls[0].data), kMapPairs, sizeof kMapPairs),
                0);
        }
    }
    // Inside, but no such map: answered without opening help.
    g_helpCalls.clear();
    EXPECT_EQ(HelpWmContextMenu(module, "maps.hlp", window, MAKELPARAM(100, 80), kHelpMap + 1), 1);
    EXPECT_TRUE(g_helpCalls.empty());
    // Without a window there is no client area to hit, so the request is refused.
    EXPECT_EQ(HelpWmContextMenu(module, "maps.hlp", nullptr, MAKELPARAM(100, 80), kHelpMap), 0);
}

TEST_F(Help, DialogMessagesFromTheGivenOrTheApplicationsFile) {
    HWND dialog = Make(WS_POPUP, 10, 10, 100, 100);
    HWND control = Make(WS_CHILD, 0, 0, 10, 10, dialog, 100);
    const HINSTANCE previous = UtilGetResourceModule();
    // HelpDialogMessage takes no module argument. The map is in the test program, so that has to
    // be the resource module during the test, and the previous one is put back at the end.
    UtilSetResourceModule(GetModuleHandleA(nullptr));
    HelpSetFilePath("C:\\NORVA\\TESSI.HLP");
    HELPINFO request = {};
    request.cbSize = sizeof request;
    request.iContextType = HELPINFO_WINDOW;
    request.iCtrlId = 100;
    request.hItemHandle = control;
    const LPARAM asked = reinterpret_cast<LPARAM>(&request);
    const WPARAM window = reinterpret_cast<WPARAM>(dialog);
    struct Case {
        const char *label;
        UINT message;
        WPARAM w;
        LPARAM l;
        const char *file;
        // Whether the message was handled is separate from the answer to it: a right click outside
        // the dialog is handled, with the answer 0.
        bool answered;
        int answer;
        UINT command;  // 0: no call of the help system
        HWND helpWindow;
        const char *fileUsed;
    };
    // The dialog spans 10 to 110 both ways, so 50, 50 is inside and 500, 500 outside. A null file
    // selects the path recorded above, while a given name wins over it.
    const Case cases[] = {
        {"F1 with the dialog's file", WM_HELP, 0, asked, "maps.hlp", true, 1, HELP_WM_HELP, control, "maps.hlp"},
        {"F1 with the application's file", WM_HELP, 0, asked, nullptr, true, 1, HELP_WM_HELP, control,
         "C:\\NORVA\\TESSI.HLP"},
        {"a right click inside", WM_CONTEXTMENU, window, MAKELPARAM(50, 50), nullptr, true, 1,
         HELP_CONTEXTMENU, dialog, "C:\\NORVA\\TESSI.HLP"},
        {"a right click outside", WM_CONTEXTMENU, window, MAKELPARAM(500, 500), "maps.hlp", true, 0, 0, nullptr, ""},
        {"another message", WM_COMMAND, 0, 0, "maps.hlp", false, -1, 0, nullptr, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_helpCalls.clear();
        // No handled case answers -1, so a value still at -1 shows that an unhandled message
        // leaves the variable alone.
        int answer = -1;
        EXPECT_EQ(HelpDialogMessage(c.message, c.w, c.l, c.file, kHelpMap, &answer), c.answered);
        EXPECT_EQ(answer, c.answer);
        EXPECT_EQ(g_helpCalls.size(), c.command ? 1u : 0u);
        if (c.command && !g_helpCalls.empty()) {
            EXPECT_EQ(g_helpCalls[0].command, c.command);
            EXPECT_EQ(g_helpCalls[0].window, c.helpWindow);
            EXPECT_EQ(g_helpCalls[0].file, c.fileUsed);
        }
    }
    EXPECT_TRUE(HelpDialogMessage(WM_HELP, 0, asked, nullptr, kHelpMap)) << "the answer may be left out";

    g_helpCalls.clear();
    // No file is passed here; the path recorded by HelpSetFilePath is used.
    EXPECT_EQ(HelpShowAppContext(dialog, 24012), 7) << "the help system's own result";
    ASSERT_EQ(g_helpCalls.size(), 1u);
    EXPECT_EQ(g_helpCalls[0].command, UINT(HELP_CONTEXT));
    EXPECT_EQ(g_helpCalls[0].data, 24012u);
    EXPECT_EQ(g_helpCalls[0].file, "C:\\NORVA\\TESSI.HLP");
    UtilSetResourceModule(previous);
}

TEST_F(Help, ContextTopicAndHelpFilePath) {
    HWND window = Make(WS_POPUP, 0, 0, 10, 10);
    EXPECT_EQ(HelpShowContext("maps.hlp", window, 24012), 7) << "the help system's own result";
    ASSERT_EQ(g_helpCalls.size(), 1u);
    EXPECT_EQ(g_helpCalls[0].command, UINT(HELP_CONTEXT));
    EXPECT_EQ(g_helpCalls[0].data, 24012u);
    EXPECT_EQ(g_helpCalls[0].window, window);

    // Until the framework records one, the program's own path with ".HLP".
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    std::string expected = exe;
    // Everything from the last dot on is replaced, so a program path ending in "test.exe" yields
    // one ending in "test.HLP".
    expected = expected.substr(0, expected.rfind('.')) + ".HLP";
    char buffer[MAX_PATH];
    // The returned length does not include the terminating zero.
    EXPECT_EQ(HelpGetFilePath(buffer, sizeof buffer), static_cast<int>(expected.size()));
    EXPECT_EQ(std::string(buffer), expected);

    HelpSetFilePath("C:\\NORVA\\TESSI.HLP");
    EXPECT_EQ(HelpGetFilePath(buffer, sizeof buffer), 18);
    EXPECT_STREQ(buffer, "C:\\NORVA\\TESSI.HLP");
    // The filler ensures that the terminator found below was written by the next call and is not
    // left from an earlier one.
    std::memset(buffer, '#', sizeof buffer);
    // Six bytes hold five characters and the terminator. The result is the length actually copied,
    // 5, not the full 18.
    EXPECT_EQ(HelpGetFilePath(buffer, 6), 5);
    EXPECT_STREQ(buffer, "C:\\NO");
    EXPECT_EQ(HelpGetFilePath(buffer, 0), 0);
    // The C is left from the preceding call; even a lone terminator would have overwritten it.
    EXPECT_EQ(buffer[0], 'C') << "a size of 0 writes nothing";
}

}  // namespace
