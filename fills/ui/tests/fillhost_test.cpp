// The sample and palette host windows on a test panel: a modeless dialog whose user data
// holds the fill state, with static items 6003 and 6018 subclassed as the fill panels do.
// Painting is read back from the screen and compared with the painter's output in a DIB
// section; the palette window is followed through showing and hiding the spacer.
#include "fills/ui/fillhost.h"
#include "fills/ui/filldialogs.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>
#include <vector>

#include "testsupport/palettetest.h"
#include "ui/colour/colourui.h"
#include "testsupport/msgboxes.h"
#include "testsupport/surface.h"
#include "testsupport/testfiles.h"

namespace {

using testsupport::DibSurface;

ClrColor Rgb(int r, int g, int b) {
    ClrColor c = {};
    c.model = CLR_RGB;
    c.paletteType = PAL_TYPE_USER;
    c.comp[0] = static_cast<uint8_t>(b);
    c.comp[1] = static_cast<uint8_t>(g);
    c.comp[2] = static_cast<uint8_t>(r);
    return c;
}

const RECT kSampleRect = {10, 10, 90, 70};     // client pixels of the panel
const RECT kSpacerRect = {120, 10, 330, 170};

// What the panel's dialog procedure saw of the palette window's notices.
std::vector<std::pair<WPARAM, LPARAM>> g_picks;

INT_PTR CALLBACK PanelProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrA(dialog, GWLP_USERDATA, l);
        return TRUE;
    }
    if (message == PALWND_PICKED) {
        g_picks.emplace_back(w, l);
        return TRUE;
    }
    return FALSE;
}

void PushWord(std::vector<WORD> &t, WORD w) { t.push_back(w); }
void PushDword(std::vector<WORD> &t, DWORD d) {
    t.push_back(LOWORD(d));
    t.push_back(HIWORD(d));
}
void AlignDword(std::vector<WORD> &t) {
    if (t.size() % 2 != 0) t.push_back(0);
}

// A static item with the given id; sizes are set in pixels once the dialog exists.
void AddStatic(std::vector<WORD> &t, WORD id, DWORD style) {
    AlignDword(t);
    PushDword(t, WS_CHILD | WS_VISIBLE | style);
    PushDword(t, 0);
    for (int i = 0; i < 4; ++i) PushWord(t, 10);
    PushWord(t, id);
    PushWord(t, 0xFFFF);
    PushWord(t, 0x0082);  // static
    PushWord(t, 0);       // no text
    PushWord(t, 0);       // no creation data
}

// The test panel: a shown modeless dialog carrying the state in its user data.
class Panel {
public:
    explicit Panel(FillDialogState *state) {
        std::vector<WORD> t;
        PushDword(t, WS_POPUP | WS_VISIBLE);
        PushDword(t, 0);
        PushWord(t, 2);
        for (int i = 0; i < 4; ++i) PushWord(t, 10);
        PushWord(t, 0);  // menu
        PushWord(t, 0);  // class
        PushWord(t, 0);  // title
        AddStatic(t, FILL_ITEM_SAMPLE, WS_BORDER);
        AddStatic(t, FILL_ITEM_PALETTE, WS_BORDER);
        hwnd = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), reinterpret_cast<LPCDLGTEMPLATEA>(t.data()),
                                          nullptr, PanelProc, reinterpret_cast<LPARAM>(state));
        if (hwnd == nullptr) return;
        SetWindowPos(hwnd, HWND_TOP, 40, 40, 360, 200, SWP_NOACTIVATE);
        Place(FILL_ITEM_SAMPLE, kSampleRect);
        Place(FILL_ITEM_PALETTE, kSpacerRect);
        testsupport::PumpMessages();
    }
    ~Panel() { DestroyWindow(hwnd); }
    Panel(const Panel &) = delete;
    Panel &operator=(const Panel &) = delete;
    HWND Item(int id) const { return GetDlgItem(hwnd, id); }
    HWND hwnd = nullptr;

private:
    void Place(int id, const RECT &r) {
        MoveWindow(Item(id), r.left, r.top, r.right - r.left, r.bottom - r.top, TRUE);
    }
};

// Palette windows that are children of the panel.
std::vector<HWND> PaletteWindows(HWND panel) {
    std::vector<HWND> found;
    for (HWND w = GetWindow(panel, GW_CHILD); w != nullptr; w = GetWindow(w, GW_HWNDNEXT)) {
        char name[64] = "";
        GetClassNameA(w, name, sizeof name);
        if (std::strcmp(name, CLRUI_PALCLASS) == 0) found.push_back(w);
    }
    return found;
}

class FillHost : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.ok());
        colours = ClrUICreate(config.Ini().c_str(), nullptr, PAL_TYPE_USER, nullptr);
        ASSERT_NE(colours, nullptr);
        for (int i = 0; i < 12; ++i) {
            const ClrColor c = Rgb(20 * i, 255 - 20 * i, 90);
            ASSERT_GE(PalAppendColor(colours, &c, ("c" + std::to_string(i)).c_str()), 0);
        }
        context.colorContext = colours;
        context.defaultSteps = 50;
        std::memset(&state, 0, sizeof state);
        state.context = &context;
        g_picks.clear();
    }
    void TearDown() override { ClrUIDestroy(colours); }
    ClrColor PaletteColour(int index) {
        ClrColor c;
        PalGetColor(colours, PAL_TYPE_USER, index, &c, nullptr);
        return c;
    }
    void SetUniform(const ClrColor &c) {
        state.currentFill.type = FILL_UNIFORM;
        state.currentButton = 6020;
        state.currentFill.uniform.color = c;
    }

    palettetest::PaletteConfig config;
    testsupport::MessageBoxRecorder boxes;
    ClrUIContext *colours = nullptr;
    FillUIContext context = {};
    FillDialogState state;
};

TEST_F(FillHost, SpacerKeepsAPaletteWindowExactlyWhileShown) {
    SetUniform(PaletteColour(4));
    Panel panel(&state);
    ASSERT_NE(panel.hwnd, nullptr);
    WFillSpacerWnd spacer;
    ASSERT_TRUE(spacer.SubclassDlgItem(FILL_ITEM_PALETTE, CWnd::FromHandle(panel.hwnd)));
    HWND item = panel.Item(FILL_ITEM_PALETTE);
    EXPECT_EQ(state.paletteWindow, nullptr) << "the item was visible before it was subclassed";

    ShowWindow(item, SW_HIDE);
    EXPECT_EQ(state.paletteWindow, nullptr);
    ShowWindow(item, SW_SHOW);
    HWND first = state.paletteWindow;
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(PaletteWindows(panel.hwnd), std::vector<HWND>{first});
    EXPECT_EQ(GetParent(first), panel.hwnd);
    EXPECT_TRUE(IsWindowVisible(first));
    const PalWndData *d = PalWndGetData(first);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(d->paletteType, PAL_TYPE_USER);
    EXPECT_EQ(d->selected, 4);
    EXPECT_EQ(d->rows, FILL_PALETTE_ROWS);
    EXPECT_EQ(d->columns, FILL_PALETTE_COLUMNS);
    EXPECT_EQ(d->allowReorder, 0);
    // Laid out over the item, in the panel's client coordinates.
    RECT r;
    GetWindowRect(first, &r);
    MapWindowPoints(nullptr, panel.hwnd, reinterpret_cast<POINT *>(&r), 2);
    EXPECT_EQ(r.top, kSpacerRect.top);
    EXPECT_GE(r.left, kSpacerRect.left);
    EXPECT_LE(r.right, kSpacerRect.right);
    EXPECT_LE(r.bottom, kSpacerRect.bottom);

    // Hidden: gone. Shown again: a new one on the colour of the moment.
    ShowWindow(item, SW_HIDE);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(state.paletteWindow, nullptr);
    EXPECT_TRUE(PaletteWindows(panel.hwnd).empty());
    struct Case {
        const char *label;
        ClrColor colour;
        int selected;
    } cases[] = {
        {"entry 9", PaletteColour(9), 9},
        {"not in the palette: the first entry", Rgb(1, 2, 3), 0},
        {"entry 11", PaletteColour(11), 11},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SetUniform(c.colour);
        ShowWindow(item, SW_SHOW);
        ASSERT_NE(state.paletteWindow, nullptr);
        EXPECT_EQ(PalWndGetData(state.paletteWindow)->selected, c.selected);
        EXPECT_EQ(PaletteWindows(panel.hwnd).size(), 1u);
        ShowWindow(item, SW_HIDE);
        EXPECT_EQ(state.paletteWindow, nullptr);
        EXPECT_TRUE(PaletteWindows(panel.hwnd).empty());
    }

    // A second showing notice replaces the window instead of leaving one behind.
    SendMessageA(item, WM_SHOWWINDOW, TRUE, 0);
    HWND once = state.paletteWindow;
    SendMessageA(item, WM_SHOWWINDOW, TRUE, 0);
    EXPECT_FALSE(IsWindow(once));
    EXPECT_EQ(PaletteWindows(panel.hwnd), std::vector<HWND>{state.paletteWindow});
    SendMessageA(item, WM_SHOWWINDOW, FALSE, 0);
    EXPECT_TRUE(PaletteWindows(panel.hwnd).empty());

    // Hiding the whole panel tells its items nothing: the palette window goes out of
    // sight with the panel, and the panel's refresh (6018 hidden and shown again) gives
    // a new one on the colour of the moment.
    ShowWindow(item, SW_SHOW);
    HWND before = state.paletteWindow;
    ShowWindow(panel.hwnd, SW_HIDE);
    EXPECT_FALSE(IsWindowVisible(before));
    SetUniform(PaletteColour(2));
    ShowWindow(panel.hwnd, SW_SHOWNOACTIVATE);
    ShowWindow(item, SW_HIDE);
    ShowWindow(item, SW_SHOW);
    EXPECT_FALSE(IsWindow(before));
    ASSERT_NE(state.paletteWindow, nullptr);
    EXPECT_EQ(PalWndGetData(state.paletteWindow)->selected, 2);
    EXPECT_EQ(PaletteWindows(panel.hwnd).size(), 1u);
    EXPECT_TRUE(boxes.boxes().empty());

    // A panel without a state: the missing record is reported, nothing is created.
    SetWindowLongPtrA(panel.hwnd, GWLP_USERDATA, 0);
    ShowWindow(item, SW_HIDE);
    ShowWindow(item, SW_SHOW);
    EXPECT_EQ(PaletteWindows(panel.hwnd).size(), 1u);
    EXPECT_EQ(boxes.boxes().size(), 2u);
}

TEST_F(FillHost, PaletteWindowOverTheSpacerTakesTheMouseAndTellsThePanel) {
    SetUniform(PaletteColour(0));
    Panel panel(&state);
    ASSERT_NE(panel.hwnd, nullptr);
    WFillSpacerWnd spacer;
    ASSERT_TRUE(spacer.SubclassDlgItem(FILL_ITEM_PALETTE, CWnd::FromHandle(panel.hwnd)));
    HWND item = panel.Item(FILL_ITEM_PALETTE);
    ShowWindow(item, SW_HIDE);
    ShowWindow(item, SW_SHOW);
    HWND palette = state.paletteWindow;
    ASSERT_NE(palette, nullptr);
    UpdateWindow(panel.hwnd);
    testsupport::PumpMessages();
    const PalWndData *d = PalWndGetData(palette);
    // Swatch 8 (row 1, column 1): the point belongs to the palette window, not the item
    // above it in the panel, and the swatch shows its colour through the spacer.
    POINT p = {d->cellWidth + d->cellWidth / 2, d->cellHeight + d->cellHeight / 2};
    const ClrColor c = PaletteColour(8);
    DibSurface shot(360, 200);
    ASSERT_TRUE(testsupport::CaptureWindow(panel.hwnd, shot));
    POINT inPanel = p;
    MapWindowPoints(palette, panel.hwnd, &inPanel, 1);
    EXPECT_EQ(shot.pixel(inPanel.x, inPanel.y), RGB(c.comp[2], c.comp[1], c.comp[0]));
    POINT onScreen = p;
    ClientToScreen(palette, &onScreen);
    EXPECT_EQ(WindowFromPoint(onScreen), palette);
    SendMessageA(palette, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(p.x, p.y));
    SendMessageA(palette, WM_LBUTTONUP, 0, MAKELPARAM(p.x, p.y));
    testsupport::PumpMessages();
    ASSERT_EQ(g_picks.size(), 1u);
    EXPECT_EQ(g_picks[0].first, 8u);
    EXPECT_EQ(g_picks[0].second, reinterpret_cast<LPARAM>(palette));
}

TEST_F(FillHost, SpacerDrawsNothingAtAll) {
    Panel panel(&state);
    ASSERT_NE(panel.hwnd, nullptr);
    WFillSpacerWnd spacer;
    ASSERT_TRUE(spacer.SubclassDlgItem(FILL_ITEM_PALETTE, CWnd::FromHandle(panel.hwnd)));
    WFillSampleWnd sample;  // its frame is drawn as any item's
    ASSERT_TRUE(sample.SubclassDlgItem(FILL_ITEM_SAMPLE, CWnd::FromHandle(panel.hwnd)));
    testsupport::PumpMessages();
    const COLORREF marker = RGB(0, 200, 0);
    // Mark both items, frame and inside, then have them redrawn completely.
    for (int id : {FILL_ITEM_PALETTE, FILL_ITEM_SAMPLE}) {
        HWND item = panel.Item(id);
        RECT r;
        GetWindowRect(item, &r);
        OffsetRect(&r, -r.left, -r.top);
        HDC dc = GetWindowDC(item);
        HBRUSH brush = CreateSolidBrush(marker);
        FillRect(dc, &r, brush);
        DeleteObject(brush);
        ReleaseDC(item, dc);
        RedrawWindow(item, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    }
    auto frameAndInside = [&](int id) {
        HWND item = panel.Item(id);
        RECT r;
        GetWindowRect(item, &r);
        DibSurface shot(r.right - r.left, r.bottom - r.top);
        HDC dc = GetWindowDC(item);
        BitBlt(shot.dc(), 0, 0, shot.width(), shot.height(), dc, 0, 0, SRCCOPY);
        ReleaseDC(item, dc);
        return std::make_pair(shot.pixel(0, 0), shot.pixel(shot.width() / 2, shot.height() / 2));
    };
    const auto spacerPixels = frameAndInside(FILL_ITEM_PALETTE);
    EXPECT_EQ(spacerPixels.first, marker) << "no frame";
    EXPECT_EQ(spacerPixels.second, marker) << "no background, no picture";
    const auto samplePixels = frameAndInside(FILL_ITEM_SAMPLE);
    EXPECT_NE(samplePixels.first, marker) << "the sample's frame is the system's";
    EXPECT_NE(samplePixels.second, marker) << "the sample paints its fill";
    RECT update;
    EXPECT_FALSE(GetUpdateRect(panel.Item(FILL_ITEM_PALETTE), &update, FALSE)) << "painting validates";

    // Erasing is answered as done for both, without a pixel drawn.
    for (int id : {FILL_ITEM_PALETTE, FILL_ITEM_SAMPLE}) {
        DibSurface surface(40, 30, marker);
        EXPECT_EQ(SendMessageA(panel.Item(id), WM_ERASEBKGND, reinterpret_cast<WPARAM>(surface.dc()), 0), 1) << id;
        GdiFlush();
        EXPECT_EQ(surface.count(marker), 40 * 30) << id;
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(FillHost, SampleShowsTheStateFill) {
    Panel panel(&state);
    ASSERT_NE(panel.hwnd, nullptr);
    WFillSampleWnd sample;
    ASSERT_TRUE(sample.SubclassDlgItem(FILL_ITEM_SAMPLE, CWnd::FromHandle(panel.hwnd)));
    HWND item = panel.Item(FILL_ITEM_SAMPLE);
    RECT client;
    GetClientRect(item, &client);
    const int w = client.right, h = client.bottom;
    const COLORREF white = RGB(255, 255, 255), black = RGB(0, 0, 0);

    FillRecord fountain = {};
    fountain.type = FILL_FOUNTAIN;
    fountain.fountain.kind = FOUNTAIN_LINEAR;
    fountain.fountain.stopCount = 2;
    fountain.fountain.stops[0].color = Rgb(255, 0, 0);
    fountain.fountain.stops[1].color = Rgb(0, 0, 255);
    fountain.fountain.stops[1].position = 100;
    FillRecord uniform = {};
    uniform.type = FILL_UNIFORM;
    uniform.uniform.color = Rgb(200, 30, 40);
    FillRecord none = {};
    FillRecord pattern = {};
    pattern.type = FILL_MONOBITMAP1;

    struct Spot {
        int x, y;
        COLORREF colour;
    };
    struct Case {
        const char *label;
        const FillRecord *fill;
        int button;
        std::vector<Spot> spots;
    } cases[] = {
        {"uniform", &uniform, 6020, {{0, 0, RGB(200, 30, 40)}, {w - 1, h - 1, RGB(200, 30, 40)}}},
        {"no fill", &none, 6019, {{0, 0, black}, {w - 1, 0, white}, {0, h - 1, white}}},
        {"pattern", &pattern, 6005, {{w / 2, 2, white}}},
        // The end bands take the colours of their middles: near, not equal, to the stops'.
        {"fountain", &fountain, 6004, {{0, h / 2, RGB(250, 0, 5)}, {w - 1, h / 2, RGB(5, 0, 250)}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::memcpy(&state.currentFill, c.fill, sizeof(FillRecord));
        state.currentButton = c.button;
        state.sampleDirty = 1;
        InvalidateRect(item, nullptr, FALSE);
        UpdateWindow(item);
        DibSurface shot(w, h, RGB(1, 2, 3));
        ASSERT_TRUE(testsupport::CaptureWindow(item, shot));
        DibSurface expected(w, h, RGB(4, 5, 6));
        PaintFillSample(item, expected.dc(), c.button, &state);
        GdiFlush();
        int differing = 0;
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) differing += shot.pixel(x, y) != expected.pixel(x, y);
        EXPECT_EQ(differing, 0);
        for (const Spot &s : c.spots) {
            const COLORREF got = shot.pixel(s.x, s.y);
            for (int shift : {0, 8, 16})
                EXPECT_NEAR(int(got >> shift & 255), int(s.colour >> shift & 255), 6) << s.x << "," << s.y;
        }
    }
    const std::string picture = testfiles::CurrentDir() + "\\fillsample.bmp";
    DibSurface last(w, h);
    testsupport::CaptureWindow(item, last);
    last.saveBmp(picture);

    // A panel without a state: painting still ends, the missing record is reported.
    SetWindowLongPtrA(panel.hwnd, GWLP_USERDATA, 0);
    InvalidateRect(item, nullptr, FALSE);
    UpdateWindow(item);
    RECT update;
    EXPECT_FALSE(GetUpdateRect(item, &update, FALSE));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_NE(boxes.boxes()[0].caption.find("FILLHOST"), std::string::npos) << boxes.boxes()[0].caption;
}

}  // namespace
