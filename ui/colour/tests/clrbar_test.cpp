// The palette window, the on-screen palette bar and its pop-up: layout limits, picks,
// reordering, the bar's buttons with their auto-repeat, and the pop-up's loop, which
// waits for messages instead of polling.
#include "ui/colour/tests/colouruitest.h"

#include <cstring>
#include <string>

#include "ui/colour/clrpalwnd.h"
#include "testsupport/emulation.h"

namespace {

using colouruitest::At;
using colouruitest::Parent;
using colouruitest::Rgb;

class BarTest : public colouruitest::Fixture {
protected:
    void Fill(int n) {
        for (int i = 0; i < n; ++i) {
            const ClrColor c = Rgb(i * 7 % 256, 100, 255 - i % 256);
            ASSERT_GE(PalAppendColor(context, &c, ("p" + std::to_string(i)).c_str()), 0);
        }
    }
    std::string NameAt(int index) {
        ClrColor c;
        char name[PAL_DECORATED_SIZE] = "";
        PalGetColor(context, PAL_TYPE_USER, index, &c, name);
        return name;
    }
    Parent parent;
};

TEST_F(BarTest, PaletteWindowLimitsAndSelection) {
    Fill(12);
    const RECT area = {10, 10, 400, 300};
    HWND w = PalWndCreate(context, parent.hwnd, &area, PAL_TYPE_USER, 12, 100, 100, 0);
    ASSERT_NE(w, nullptr);
    PalWndData *d = PalWndGetData(w);
    EXPECT_EQ(d->rows, 80);
    EXPECT_EQ(d->columns, 80);
    EXPECT_EQ(d->selected, 0);
    PalWndDestroy(w);
    w = PalWndCreate(context, parent.hwnd, &area, PAL_TYPE_USER, 5, 3, 4, 0);
    d = PalWndGetData(w);
    EXPECT_EQ(d->selected, 5);
    RECT r;
    GetWindowRect(w, &r);
    EXPECT_EQ(r.bottom - r.top, 3 * d->cellHeight + 2 * GetSystemMetrics(SM_CYBORDER));
    // A colour not in the palette removes the selection and scrolls to the top.
    const ClrColor absent = Rgb(1, 2, 3);
    PalWndSelectColor(w, &absent);
    EXPECT_EQ(d->selected, -1);
    EXPECT_EQ(d->firstRow, 0);
    ClrColor present;
    PalGetColor(context, PAL_TYPE_USER, 11, &present, nullptr);
    PalWndSelectColor(w, &present);
    EXPECT_EQ(d->selected, 11);
    EXPECT_EQ(d->firstRow, 0);  // row 2 is the last visible one
    PalWndDestroy(w);
}

TEST_F(BarTest, PaletteWindowPicksAndReorders) {
    Fill(6);
    context->window = parent.hwnd;
    const RECT area = {10, 10, 300, 200};
    HWND w = PalWndCreate(context, parent.hwnd, &area, PAL_TYPE_USER, 0, 2, 4, 1);
    ASSERT_NE(w, nullptr);
    UpdateWindow(w);
    PalWndData *d = PalWndGetData(w);
    auto centre = [&](int i) { return At((i % 4) * d->cellWidth + d->cellWidth / 2, (i / 4) * d->cellHeight + 3); };
    parent.Take(0);
    // A click past the end: no notice, no drag.
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, centre(7));
    EXPECT_TRUE(parent.Take(PALWND_PICKED).empty());
    EXPECT_NE(GetCapture(), w);
    SendMessageA(w, WM_LBUTTONUP, 0, centre(7));
    // A click on a swatch tells the parent; dragging it past the end moves it last.
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, centre(1));
    auto picked = parent.Take(PALWND_PICKED);
    ASSERT_EQ(picked.size(), 1u);
    EXPECT_EQ(picked[0].w, 1u);
    EXPECT_EQ(picked[0].l, reinterpret_cast<LPARAM>(w));
    SendMessageA(w, WM_LBUTTONUP, 0, centre(7));
    EXPECT_EQ(NameAt(5), "p1");
    EXPECT_EQ(NameAt(1), "p2");
    EXPECT_EQ(d->selected, 5);
    EXPECT_FALSE(parent.Take(PAL_MSG_CHANGED).empty());
    // The swatches show their colours inside their bevels.
    InvalidateRect(w, nullptr, TRUE);
    UpdateWindow(w);
    BmpImage *shot = colouruitest::Capture(w);
    ASSERT_NE(shot, nullptr);
    ClrBmpWrite(shot, (testfiles::CurrentDir() + "\\palettewindow.bmp").c_str());
    for (int i = 0; i < 6; ++i) {
        ClrColor c;
        PalGetColor(context, PAL_TYPE_USER, i, &c, nullptr);
        const int x = (i % 4) * d->cellWidth + d->cellWidth / 2, y = (i / 4) * d->cellHeight + d->cellHeight / 2;
        EXPECT_EQ(colouruitest::PixelAt(shot, x, y), RGB(c.comp[2], c.comp[1], c.comp[0])) << i;
    }
    BmpDestroy(shot);
    // Dropped on its own cell: nothing changes.
    SendMessageA(w, WM_LBUTTONDOWN, MK_LBUTTON, centre(2));
    SendMessageA(w, WM_LBUTTONUP, 0, centre(2));
    EXPECT_EQ(NameAt(2), "p3");
    EXPECT_TRUE(parent.Take(PAL_MSG_CHANGED).empty());
    PalWndDestroy(w);
    context->window = nullptr;
}

TEST_F(BarTest, PopupRows) {
    EXPECT_EQ(PalPopupRows(9, 4), 3);
    EXPECT_EQ(PalPopupRows(100, 4), 5);
    EXPECT_EQ(PalPopupRows(0, 4), 1);
}

class OnscreenBarTest : public BarTest {
protected:
    void SetUp() override {
        BarTest::SetUp();
        Fill(40);
        bar = CreateWindowA(CLRUI_ONSCREENPAL, "", WS_CHILD | WS_VISIBLE, 10, 400, 400, CW_USEDEFAULT, parent.hwnd,
                            reinterpret_cast<HMENU>(77), ClrUIClassModule(), context);
        ASSERT_NE(bar, nullptr);
        data = OnscreenPaletteGetData(bar);
        ASSERT_NE(data, nullptr);
        RECT r;
        GetClientRect(bar, &r);
        SendMessageA(bar, WM_SIZE, 0, MAKELPARAM(r.right, r.bottom));
        UpdateWindow(bar);
        parent.Take(0);
    }
    void TearDown() override {
        DestroyWindow(bar);
        BarTest::TearDown();
    }
    POINT Centre(const RECT &r) { return {(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }
    int Top() { return static_cast<int>(SendMessageA(data->stripWindow, CCM_GETTOPINDEX, 0, 0)); }
    HWND bar = nullptr;
    OnscreenPaletteData *data = nullptr;
};

TEST_F(OnscreenBarTest, HeightAndStrip) {
    RECT r;
    GetWindowRect(bar, &r);
    EXPECT_EQ(r.bottom - r.top, ClrUIBarHeight());
    EXPECT_GT(data->cellsAcross, 5);
    EXPECT_EQ(SendMessageA(bar, OSP_GETID, 0, 0), 77);
    EXPECT_EQ(SendMessageA(bar, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);
}

TEST_F(OnscreenBarTest, ScrollButtonsRepeatAt250ThenEvery100) {
    RECT client;
    GetClientRect(bar, &client);
    OnscreenPaletteParts parts;
    OnscreenPaletteLayoutParts(&client, &parts);
    POINT p = Centre(parts.scrollRight), screen = p;
    ClientToScreen(bar, &screen);
    SetCursorPos(screen.x, screen.y);
    EXPECT_EQ(Top(), 0);
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, At(p.x, p.y));
    EXPECT_EQ(Top(), 1);  // once at the press
    EXPECT_EQ(data->repeatInterval, 250);
    SendMessageA(bar, WM_TIMER, OSP_TIMER, 0);
    EXPECT_EQ(Top(), 2);
    EXPECT_EQ(data->repeatInterval, 100);
    SendMessageA(bar, WM_TIMER, OSP_TIMER, 0);
    EXPECT_EQ(Top(), 3);
    EXPECT_EQ(data->repeatInterval, 100);
    SendMessageA(bar, WM_LBUTTONUP, 0, At(p.x, p.y));
    EXPECT_EQ(data->repeatInterval, 0);
    // The right button pages.
    p = Centre(parts.scrollLeft);
    screen = p;
    ClientToScreen(bar, &screen);
    SetCursorPos(screen.x, screen.y);
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, At(p.x, p.y));
    SendMessageA(bar, WM_LBUTTONUP, 0, At(p.x, p.y));
    EXPECT_EQ(Top(), 2);
    SendMessageA(bar, WM_RBUTTONDOWN, MK_RBUTTON, At(p.x, p.y));
    SendMessageA(bar, WM_RBUTTONUP, 0, At(p.x, p.y));
    EXPECT_EQ(Top(), 0);
    // A resize keeps the first visible colour.
    SendMessageA(data->stripWindow, CCM_SETTOPINDEX, 4, 0);
    SetWindowPos(bar, nullptr, 0, 0, 360, ClrUIBarHeight(), SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(Top(), 4);
}

TEST_F(OnscreenBarTest, NoColourButtonReportsOnlyWhenReleasedOverIt) {
    RECT client;
    GetClientRect(bar, &client);
    OnscreenPaletteParts parts;
    OnscreenPaletteLayoutParts(&client, &parts);
    const POINT p = Centre(parts.none);
    SendMessageA(bar, WM_LBUTTONDOWN, MK_LBUTTON, At(p.x, p.y));
    SendMessageA(bar, WM_LBUTTONUP, 0, At(p.x + 200, p.y));
    EXPECT_TRUE(parent.Take(WM_COMMAND).empty());
    SendMessageA(bar, WM_RBUTTONDOWN, MK_RBUTTON, At(p.x, p.y));
    SendMessageA(bar, WM_RBUTTONUP, 0, At(p.x, p.y));
    auto commands = parent.Take(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(LOWORD(commands[0].w), 77);
    EXPECT_EQ(HIWORD(commands[0].w), OSP_PICKED);
    EXPECT_EQ(data->nonePicked, 1);
    EXPECT_EQ(data->pickedWithLeft, 0);
    // A colour picked in the strip is reported too.
    SendMessageA(data->stripWindow, WM_LBUTTONDOWN, MK_LBUTTON, At(3, 3));
    SendMessageA(data->stripWindow, WM_LBUTTONUP, 0, At(3, 3));
    commands = parent.Take(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(HIWORD(commands[0].w), OSP_PICKED);
    EXPECT_EQ(data->nonePicked, 0);
    EXPECT_EQ(data->pickedWithLeft, 1);
}

OnscreenPaletteData *g_closing = nullptr;
void CALLBACK ClosePopup(HWND, UINT, UINT_PTR id, DWORD) {
    KillTimer(nullptr, id);
    PalPopupClose(g_closing);
}

ULONGLONG ThreadCpu() {
    FILETIME created, ended, kernel, user;
    GetThreadTimes(GetCurrentThread(), &created, &ended, &kernel, &user);
    auto value = [](FILETIME f) { return (static_cast<ULONGLONG>(f.dwHighDateTime) << 32) | f.dwLowDateTime; };
    return value(kernel) + value(user);
}

TEST_F(OnscreenBarTest, PopupWaitsForMessages) {
    ASSERT_TRUE(PalPopupCreate(bar, data, ClrUIBarButtonWidth()));
    ASSERT_NE(data->popupWindow, nullptr);
    const ClrCtrlData *popup = ClrCtrlGetData(data->popupWindow);
    EXPECT_EQ(popup->rows, PalPopupRows(40, data->cellsAcross));
    RECT popupRect, barRect;
    GetWindowRect(data->popupWindow, &popupRect);
    GetWindowRect(bar, &barRect);
    EXPECT_EQ(popupRect.bottom, barRect.top - 1);
    // The loop runs until a timer closes the pop-up; meanwhile it sleeps.
    g_closing = data;
    // Painted first: only the waiting is measured.
    UpdateWindow(data->popupWindow);
    UpdateWindow(bar);
    SetTimer(nullptr, 0, 400, ClosePopup);
    const ULONGLONG before = ThreadCpu();
    const ULONGLONG wallBefore = GetTickCount64();
    PalPopupTrack(bar, data);
    const ULONGLONG cpuMs = (ThreadCpu() - before) / 10000, wallMs = GetTickCount64() - wallBefore;
    EXPECT_EQ(data->popupWindow, nullptr);
    EXPECT_GE(wallMs, 300u);
    // A polling loop would take nearly all of the time. Under emulation the thread's time
    // also counts the emulator's own work on Wine's waits (from a half to most of the
    // wall time even for a loop that sleeps), so there it tells nothing.
    if (testsupport::ProcessorIsEmulated()) return;
    EXPECT_LT(cpuMs, wallMs / 4) << cpuMs << " ms of processor time in " << wallMs << " ms";
}

}  // namespace
