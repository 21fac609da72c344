// Tile editing on a test page (items 6000 Apply, 6016 the tile-editing button and a
// probe control) over an object in a separate document window whose drawing context maps
// one inch to 254000 units with y up. Presses and drags are sent to the page in its
// client pixels, as the captured mouse would deliver them; the Apply press is found by
// the platform's WindowFromPoint, so the page is kept away from the inverted figure
// (which may reach beyond the document window).
#include "fills/ui/tileedit.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <vector>

#include "graphics/cgi/cgi.h"
#include "testsupport/msgboxes.h"
#include "testsupport/surface.h"

namespace {

constexpr int kPixelsPerInch = 96;
constexpr int32_t kInch = 254000;
// The object: 3 by 2 inches with its bottom-left corner at the window's (10, 210).
const WorldRect kObject = {0, 2 * kInch, 3 * kInch, 0};

struct Probe {
    int applies = 0;
    int releases = 0;
    std::vector<POINT> probeClicks;
};
Probe g_probe;
HWND g_document = nullptr;
CGIContext *g_context = nullptr;
bool g_rectFails = false;

int ObjectRect(WorldRect *rect, CGIContext **context, HWND *window) {
    if (g_rectFails) return 0;
    *rect = kObject;
    *context = g_context;
    *window = g_document;
    return 1;
}

void ReleaseContext(CGIContext *) { ++g_probe.releases; }

LRESULT CALLBACK PageProc(HWND page, UINT message, WPARAM w, LPARAM l) {
    auto *state = reinterpret_cast<FillDialogState *>(GetWindowLongPtrA(page, GWLP_USERDATA));
    const POINT point = {static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
    switch (message) {
    case WM_COMMAND:
        if (LOWORD(w) == FILL_ITEM_TILE_EDIT) TileEditCommand(page, state);
        if (LOWORD(w) == FILL_ITEM_APPLY) ++g_probe.applies;
        return 0;
    case WM_LBUTTONDOWN:
        if (TileEditButtonDown(page, state, point, static_cast<UINT>(w))) return 0;
        break;
    case WM_MOUSEMOVE:
        if (TileEditMouseMove(page, state, point, static_cast<UINT>(w))) return 0;
        break;
    case WM_LBUTTONUP:
        if (TileEditButtonUp(page, state, point, static_cast<UINT>(w))) return 0;
        break;
    default: break;
    }
    return DefWindowProcA(page, message, w, l);
}

LRESULT CALLBACK ProbeProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_LBUTTONDOWN) g_probe.probeClicks.push_back({static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))});
    return DefWindowProcA(window, message, w, l);
}

class TileEditing : public ::testing::Test {
protected:
    void SetUp() override {
        g_probe = Probe();
        g_rectFails = false;
        HINSTANCE module = GetModuleHandleA(nullptr);
        WNDCLASSA wc = {};
        wc.hInstance = module;
        wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
        wc.hCursor = LoadCursor(nullptr, IDC_ARROW);
        wc.lpfnWndProc = PageProc;
        wc.lpszClassName = "TileEditTestPage";
        RegisterClassA(&wc);
        wc.lpfnWndProc = ProbeProc;
        wc.lpszClassName = "TileEditTestProbe";
        RegisterClassA(&wc);
        wc.lpfnWndProc = DefWindowProcA;
        wc.lpszClassName = "TileEditTestDocument";
        RegisterClassA(&wc);

        document_ = CreateWindowExA(WS_EX_TOPMOST, "TileEditTestDocument", "", WS_POPUP | WS_VISIBLE, 0, 0, 320, 240,
                                    nullptr, nullptr, module, nullptr);
        page_ = CreateWindowExA(WS_EX_TOPMOST, "TileEditTestPage", "", WS_POPUP | WS_VISIBLE, 640, 300, 240, 120,
                                nullptr, nullptr, module, nullptr);
        ASSERT_NE(document_, nullptr);
        ASSERT_NE(page_, nullptr);
        apply_ = CreateWindowA("BUTTON", "Apply", WS_CHILD | WS_VISIBLE, 10, 10, 80, 24, page_,
                               reinterpret_cast<HMENU>(FILL_ITEM_APPLY), module, nullptr);
        CreateWindowA("BUTTON", "Tiles", WS_CHILD | WS_VISIBLE, 100, 10, 80, 24, page_,
                      reinterpret_cast<HMENU>(FILL_ITEM_TILE_EDIT), module, nullptr);
        probe_ = CreateWindowA("TileEditTestProbe", "", WS_CHILD | WS_VISIBLE, 10, 60, 80, 40, page_,
                               reinterpret_cast<HMENU>(6001), module, nullptr);
        ASSERT_TRUE(button_.SubclassDlgItem(FILL_ITEM_TILE_EDIT, CWnd::FromHandle(page_)));
        UpdateWindow(document_);
        testsupport::PumpMessages();

        g_document = document_;
        g_context = CGIGetDC(document_);
        ASSERT_NE(g_context, nullptr);
        CGISetMapMode(g_context, MM_ANISOTROPIC);
        CGISetWindowOrg(g_context, 0, 0);
        CGISetWindowExt(g_context, kInch, kInch);
        CGISetViewportOrg(g_context, 10, 210);
        CGISetViewportExt(g_context, kPixelsPerInch, -kPixelsPerInch);

        std::memset(&state_, 0, sizeof state_);
        state_.currentFill.type = FILL_COLORBITMAP;
        state_.currentFill.tiled.tileWidth = kInch;
        state_.currentFill.tiled.tileHeight = kInch;
        state_.objectRectCallback = ObjectRect;
        state_.contextReleaseCallback = ReleaseContext;
        SetWindowLongPtrA(page_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&state_));
    }
    void TearDown() override {
        if (state_.tile.mode != 0) TileEditEnd(page_, &state_, 0);
        button_.UnsubclassWindow();
        if (g_context != nullptr) CGIReleaseDC(document_, g_context);
        g_context = nullptr;
        DestroyWindow(page_);
        DestroyWindow(document_);
    }

    // A logical point of the document as page client pixels.
    POINT PageAt(POINT logical) const {
        POINT p;
        CGILPtoDP(g_context, &logical, &p, 1);
        ClientToScreen(document_, &p);
        ScreenToClient(page_, &p);
        return p;
    }
    static LPARAM At(POINT p) { return MAKELPARAM(p.x, p.y); }
    void Start() {
        SendMessageA(page_, WM_COMMAND, MAKEWPARAM(FILL_ITEM_TILE_EDIT, BN_CLICKED), 0);
        ASSERT_EQ(state_.tile.mode, 1);
        ASSERT_EQ(GetCapture(), page_);
    }
    // Press at a point, drag by (dx, dy) pixels in two steps, release.
    void Drag(POINT from, int dx, int dy, UINT keys = 0) {
        SendMessageA(page_, WM_LBUTTONDOWN, MK_LBUTTON | keys, At(from));
        SendMessageA(page_, WM_MOUSEMOVE, MK_LBUTTON | keys, At({from.x + dx / 2, from.y + dy / 2}));
        SendMessageA(page_, WM_MOUSEMOVE, MK_LBUTTON | keys, At({from.x + dx, from.y + dy}));
        SendMessageA(page_, WM_LBUTTONUP, keys, At({from.x + dx, from.y + dy}));
    }
    // Presses at the centre of a child of the page, in page client pixels.
    void PressOn(HWND child) {
        RECT r;
        GetWindowRect(child, &r);
        POINT p = {(r.left + r.right) / 2, (r.top + r.bottom) / 2};
        ScreenToClient(page_, &p);
        SendMessageA(page_, WM_LBUTTONDOWN, MK_LBUTTON, At(p));
        testsupport::PumpMessages();
    }
    COLORREF DocumentPixel(int x, int y) const {
        HDC dc = GetDC(document_);
        const COLORREF c = GetPixel(dc, x, y);
        ReleaseDC(document_, dc);
        return c;
    }

    testsupport::MessageBoxRecorder boxes_;
    HWND document_ = nullptr, page_ = nullptr, apply_ = nullptr, probe_ = nullptr;
    WFillPreviewWnd button_;
    FillDialogState state_;
};

TEST_F(TileEditing, ResizeKeepsTheMinimumAndCommitsThroughApply) {
    const COLORREF before = DocumentPixel(10, 180);  // on the object's left edge, below the tiles
    Start();
    EXPECT_NE(DocumentPixel(10, 180), before) << "the object's outline is drawn inverted";
    // The size handle sits at the first tile's far corner (1 inch, 1 inch); dragged past
    // the tile's corner the size stops at 100 units.
    Drag(PageAt({kInch, kInch}), -200, -200);
    EXPECT_EQ(state_.tile.mode, 1);
    EXPECT_EQ(state_.tile.tileWidth, TILE_EDIT_MIN_SIZE);
    EXPECT_EQ(state_.tile.tileHeight, TILE_EDIT_MIN_SIZE);
    EXPECT_EQ(state_.currentFill.tiled.tileWidth, kInch) << "nothing reaches the fill before Apply";
    // Resized again with Control: a square of the smaller side.
    Drag(PageAt({TILE_EDIT_MIN_SIZE, 2 * kInch - TILE_EDIT_MIN_SIZE}), 96, 48, MK_CONTROL);
    EXPECT_EQ(state_.tile.tileWidth, state_.tile.tileHeight);
    EXPECT_NEAR(state_.tile.tileHeight, kInch / 2, 2 * kInch / kPixelsPerInch);
    const int32_t width = state_.tile.tileWidth;

    PressOn(apply_);
    EXPECT_EQ(state_.tile.mode, 0);
    EXPECT_NE(GetCapture(), page_);
    EXPECT_EQ(g_probe.applies, 1);
    EXPECT_EQ(state_.currentFill.tiled.tileWidth, width);
    EXPECT_EQ(state_.currentFill.tiled.tileHeight, width);
    EXPECT_EQ(DocumentPixel(10, 180), before) << "the inverted drawing is removed";
    EXPECT_GE(g_probe.releases, 1);
}

TEST_F(TileEditing, OffsetsStopAt99AndAClickElsewhereDiscards) {
    Start();
    // Half a tile (48 pixels) to the right and a quarter down.
    Drag(PageAt({kInch / 2, 2 * kInch - kInch / 2}), 48, 24);
    EXPECT_EQ(state_.tile.firstX, 50);
    EXPECT_EQ(state_.tile.firstY, 25);
    // Far beyond the tile, and back beyond the object's corner.
    const POINT inside = PageAt({kInch / 2 + kInch / 2 + 10000, 2 * kInch - kInch / 2 - kInch / 4 - 10000});
    Drag(inside, 400, 400);
    EXPECT_EQ(state_.tile.firstX, TILE_EDIT_MAX_OFFSET);
    EXPECT_EQ(state_.tile.firstY, TILE_EDIT_MAX_OFFSET);

    PressOn(probe_);
    EXPECT_EQ(state_.tile.mode, 0);
    EXPECT_EQ(g_probe.applies, 0);
    EXPECT_EQ(state_.currentFill.tiled.firstX, 0);
    EXPECT_EQ(state_.currentFill.tiled.firstY, 0);
    ASSERT_EQ(g_probe.probeClicks.size(), 1u) << "the click reaches the control under the pointer";
    EXPECT_EQ(g_probe.probeClicks[0].x, 40);
    EXPECT_EQ(g_probe.probeClicks[0].y, 20);
}

TEST_F(TileEditing, SecondTileDragChoosesColumnThenRowOffset) {
    state_.currentFill.type = FILL_MONOBITMAP1;
    state_.currentFill.twoColor.tileWidth = kInch;
    state_.currentFill.twoColor.tileHeight = kInch;
    Start();
    EXPECT_TRUE(state_.tile.flags & FILL_TILE_COLUMN_OFFSET) << "without an offset the second tile stands beside";
    // Down by a quarter tile: a column offset of 25.
    Drag(PageAt({kInch + kInch / 2, 2 * kInch - kInch / 2}), 0, 24);
    EXPECT_EQ(state_.tile.rowColOffset, 25);
    EXPECT_TRUE(state_.tile.flags & FILL_TILE_COLUMN_OFFSET);
    // Fully down and three quarters to the left: a row offset of 25.
    Drag(PageAt({kInch + kInch / 2, 2 * kInch - kInch / 2 - kInch / 4}), -72, 120);
    EXPECT_EQ(state_.tile.rowColOffset, 25);
    EXPECT_FALSE(state_.tile.flags & FILL_TILE_COLUMN_OFFSET);
    // Far to the right: never above 100.
    Drag(PageAt({kInch / 4 + kInch / 2, kInch / 2}), 600, 0);
    EXPECT_EQ(state_.tile.rowColOffset, 100);

    PressOn(apply_);
    EXPECT_EQ(g_probe.applies, 1);
    EXPECT_EQ(state_.currentFill.twoColor.rowColOffset, 100);
    EXPECT_EQ(state_.currentFill.twoColor.tileFlags & FILL_TILE_COLUMN_OFFSET, 0);
}

TEST_F(TileEditing, AKeyCancelsAndRelativeSizesComeBackInPerCent) {
    state_.currentFill.tiled.tileWidth = 50;
    state_.currentFill.tiled.tileHeight = 25;
    state_.currentFill.tiled.tileFlags = FILL_TILE_RELATIVE;
    Start();
    EXPECT_EQ(state_.tile.tileWidth, 3 * kInch / 2);
    EXPECT_EQ(state_.tile.tileHeight, kInch / 2);
    Drag(PageAt({3 * kInch / 2, 2 * kInch - kInch / 2}), -48, 0);
    EXPECT_NE(state_.tile.tileWidth, 3 * kInch / 2);
    SendDlgItemMessageA(page_, FILL_ITEM_TILE_EDIT, WM_CHAR, 'x', 0);
    EXPECT_EQ(state_.tile.mode, 0);
    EXPECT_EQ(state_.currentFill.tiled.tileWidth, 50);
    EXPECT_EQ(GetCapture(), nullptr);

    // Again, committed: the working size turns back into per cent of the object.
    Start();
    Drag(PageAt({3 * kInch / 2, 2 * kInch - kInch / 2}), 96, 0);
    PressOn(apply_);
    EXPECT_EQ(state_.currentFill.tiled.tileWidth, 83);  // (1.5 + 1) inch of 3 inches, truncated
    EXPECT_EQ(state_.currentFill.tiled.tileHeight, 25);
    EXPECT_TRUE(state_.currentFill.tiled.tileFlags & FILL_TILE_RELATIVE);

    // Without a second rectangle the size stays absolute.
    Start();
    g_rectFails = true;
    PressOn(apply_);
    EXPECT_FALSE(state_.currentFill.tiled.tileFlags & FILL_TILE_RELATIVE);
}

TEST_F(TileEditing, StartRefusesOtherFillsAndEmptyObjects) {
    state_.currentFill.type = FILL_UNIFORM;
    SendMessageA(page_, WM_COMMAND, MAKEWPARAM(FILL_ITEM_TILE_EDIT, BN_CLICKED), 0);
    EXPECT_EQ(state_.tile.mode, 0);
    state_.currentFill.type = FILL_VECTOR;
    const WorldRect empty = {0, 0, kInch, 0};
    EXPECT_EQ(TileEditStart(page_, &state_, &empty, g_context, document_), 0);
    EXPECT_EQ(TileEditStart(page_, &state_, &kObject, nullptr, document_), 0);
    EXPECT_EQ(state_.tile.mode, 0);
    EXPECT_NE(GetCapture(), page_);
}

}  // namespace
