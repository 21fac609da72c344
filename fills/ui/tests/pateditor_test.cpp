// The two-colour pattern editor: clicks posted to the running dialog, the grid captured
// from the screen and the pattern it adds to the library; pateditor_check.py replays the
// clicks with the half-cell rule and decodes both the capture and the library entry.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "resources/resource.h"
#include "testsupport/msgboxes.h"
#include "fills/tests/outlinetest.h"
#include "fills/ui/pateditor.h"
#include "fills/fills.h"
#include "testsupport/surface.h"
#include "base/base.h"

namespace {

using outlinetest::Exists;
using outlinetest::ReadBytes;

std::function<void(HWND)> g_script;
void RunScript(HWND dialog) {
    if (g_script) g_script(dialog);
    // A script that stopped early must not leave the dialog waiting; after its own OK
    // this comes to a window that is gone.
    PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
}

RECT GridRect(HWND dialog) {
    RECT r;
    GetWindowRect(GetDlgItem(dialog, IDC_PATED_GRID), &r);
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

void Click(HWND dialog, int item) { SendMessageA(GetDlgItem(dialog, item), BM_CLICK, 0, 0); }

/* A square pattern of side n whose bits follow a formula. */
MemHandle Square(int n, uint8_t first) {
    const uint32_t bits = PatternBitsBytes(n, n);
    MemHandle h = MemAlloc(1, 0, PATLIB_HEADER_BYTES + bits);
    auto *p = static_cast<uint8_t *>(MemLock(h, 0));
    BITMAPINFOHEADER header = {};
    header.biSize = 40;
    header.biWidth = n;
    header.biHeight = n;
    header.biPlanes = 1;
    header.biBitCount = 1;
    std::memcpy(p, &header, sizeof header);
    for (uint32_t j = 0; j < bits; ++j) p[48 + j] = static_cast<uint8_t>(first + j * 29);
    MemUnlock(h);
    return h;
}

std::vector<uint8_t> Bits(MemHandle h) {
    const auto *p = static_cast<const uint8_t *>(MemLock(h, 0));
    std::vector<uint8_t> v(p + PATLIB_HEADER_BYTES, p + MemGetSize(h));
    MemUnlock(h);
    return v;
}

/* Help requests of the editor (the viewer itself is never started). */
int g_helpRequests = 0;
BOOL CountHelp(HWND, const char *, UINT, ULONG_PTR) {
    ++g_helpRequests;
    return TRUE;
}

class PatternEditor : public ::testing::Test {
protected:
    void SetUp() override {
        g_helpRequests = 0;
        previousHelp_ = HelpSetWinHelpHook(CountHelp);
        ASSERT_TRUE(install_.ready());
        PatLibClose();
        ASSERT_EQ(PatLibOpen(), 1);
        char path[MAX_PATH];
        PatLibPath(path, sizeof path);
        library_ = path;
        CreateDirectoryA("out", nullptr);
        PatternEditorSetShownHook(RunScript);
    }
    void TearDown() override {
        HelpSetWinHelpHook(previousHelp_);
        PatternEditorSetShownHook(nullptr);
        g_script = nullptr;
        PatLibClose();
    }
    int Run(std::function<void(HWND)> script, const MemHandle *current = nullptr) {
        g_script = std::move(script);
        return PatternEditorRun(owner_.hwnd, current);
    }
    /* The pattern the library holds at index, or empty. */
    std::vector<uint8_t> Stored(int index, int *side) {
        MemHandle h = PatLibLoad(index);
        if (h == 0) return {};
        BITMAPINFOHEADER header;
        std::memcpy(&header, MemLock(h, 0), sizeof header);
        MemUnlock(h);
        *side = header.biWidth == header.biHeight ? header.biWidth : -1;
        std::vector<uint8_t> bits = Bits(h);
        MemFree(h);
        return bits;
    }

    outlinetest::Installation install_{"pateditor"};
    testsupport::MessageBoxRecorder boxes_;
    outlinetest::OwnerWindow owner_;
    std::string library_;
    HelpWinHelpHook previousHelp_ = nullptr;
};

struct Gesture {
    UINT message;
    WPARAM keys;
    int hx, hy;  // half-cells; -1: a point left of the grid
};

/* One drawing: size and pen buttons, the gestures, a capture of the grid, then OK. The
 * points, grid and capture go to out/<name>.txt and .bmp for pateditor_check.py. */
struct Drawing {
    const char *name;
    int sizeItem, penItem, n, pen;
    std::vector<Gesture> gestures;
};

TEST_F(PatternEditor, PaintsCellsByHalfCellsAndAddsThePattern) {
    const Drawing drawings[] = {
        {"pen2", IDC_PATED_SIZE32, IDC_PATED_PEN2, 32, 2,
         {{WM_LBUTTONDOWN, MK_LBUTTON, 10, 10},   // left half of cell 5: cells 4 and 5
          {WM_LBUTTONUP, 0, 10, 10},
          {WM_LBUTTONDOWN, MK_LBUTTON, 21, 21},   // right half of cell 10: cells 10 and 11
          {WM_MOUSEMOVE, MK_LBUTTON, 31, 22},     // drawn while the button is down
          {WM_LBUTTONUP, 0, 31, 22},
          {WM_MOUSEMOVE, 0, 40, 40},              // no button: nothing
          {WM_LBUTTONDOWN, MK_LBUTTON, 0, 63},    // at the edges: cells outside are left out
          {WM_LBUTTONUP, 0, 0, 63},
          {WM_LBUTTONDOWN, MK_LBUTTON, 63, 0},
          {WM_LBUTTONUP, 0, 63, 0},
          {WM_RBUTTONDOWN, MK_RBUTTON, 21, 22},   // white over part of the black
          {WM_RBUTTONUP, 0, 21, 22},
          {WM_LBUTTONDOWN, MK_LBUTTON, -1, 30},   // outside the grid
          {WM_LBUTTONUP, 0, -1, 30},
          {WM_LBUTTONDBLCLK, MK_LBUTTON, 50, 9}}},
        {"pen8", IDC_PATED_SIZE16, IDC_PATED_PEN8, 16, 8,
         {{WM_LBUTTONDOWN, MK_LBUTTON, 1, 1},
          {WM_LBUTTONUP, 0, 1, 1},
          {WM_LBUTTONDOWN, MK_LBUTTON, 16, 16},
          {WM_LBUTTONUP, 0, 16, 16},
          {WM_RBUTTONDOWN, MK_RBUTTON, 17, 16},
          {WM_MOUSEMOVE, MK_RBUTTON | MK_LBUTTON, 31, 31},  // both: black
          {WM_RBUTTONUP, 0, 31, 31}}},
        {"pen1", IDC_PATED_SIZE64, IDC_PATED_PEN1, 64, 1,
         {{WM_LBUTTONDOWN, MK_LBUTTON, 0, 0},
          {WM_MOUSEMOVE, MK_LBUTTON, 3, 0},
          {WM_MOUSEMOVE, MK_LBUTTON, 5, 1},
          {WM_MOUSEMOVE, MK_LBUTTON, 127, 127},
          {WM_LBUTTONUP, 0, 127, 127}}},
    };
    int expectIndex = 0;
    for (const Drawing &d : drawings) {
        SCOPED_TRACE(d.name);
        bool captured = false;
        const int index = Run([&](HWND dialog) {
            // The modal loop shows the dialog only once it first goes idle.
            ShowWindow(dialog, SW_SHOWNORMAL);
            Click(dialog, d.sizeItem);
            Click(dialog, d.penItem);
            EXPECT_EQ(IsDlgButtonChecked(dialog, d.penItem), BST_CHECKED);
            const RECT grid = GridRect(dialog);
            const int w = grid.right - grid.left, h = grid.bottom - grid.top;
            ASSERT_GE(w, 2 * d.n) << "a half-cell needs a pixel";
            std::ofstream text(std::string("out\\") + d.name + ".txt");
            text << "grid " << grid.left << ' ' << grid.top << ' ' << grid.right << ' ' << grid.bottom << '\n';
            text << "size " << d.n << " pen " << d.pen << '\n';
            for (const Gesture &g : d.gestures) {
                // The middle of the half-cell.
                const int x = g.hx < 0 ? grid.left - 3 : grid.left + (2 * g.hx + 1) * w / (4 * d.n);
                const int y = grid.top + (2 * g.hy + 1) * h / (4 * d.n);
                PostMessageA(dialog, g.message, g.keys, MAKELPARAM(x, y));
                text << "event " << g.message << ' ' << g.keys << ' ' << x << ' ' << y << '\n';
            }
            testsupport::PumpMessages();
            RECT client;
            GetClientRect(dialog, &client);
            testsupport::DibSurface surface(client.right, client.bottom);
            // The dialog may reach the screen a little later than the messages run.
            for (int attempt = 0; attempt < 50 && !captured; ++attempt) {
                InvalidateRect(dialog, nullptr, TRUE);
                UpdateWindow(dialog);
                testsupport::PumpMessages();
                GdiFlush();
                captured = testsupport::CaptureWindow(dialog, surface) &&
                           surface.count(RGB(0, 0, 255), grid.left, grid.top, grid.right, grid.bottom) > 0;
            }
            surface.saveBmp(std::string("out\\") + d.name + ".bmp");
            PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        });
        EXPECT_TRUE(captured);
        EXPECT_EQ(index, expectIndex);
        int side = 0;
        const std::vector<uint8_t> bits = Stored(index, &side);
        EXPECT_EQ(side, d.n);
        EXPECT_EQ(bits.size(), static_cast<size_t>(PatternBitsBytes(d.n, d.n)));
        CopyFileA(library_.c_str(), (std::string("out\\") + d.name + ".bpt").c_str(), FALSE);
        ++expectIndex;
    }
    EXPECT_TRUE(boxes_.boxes().empty());
    // Right-button strokes end over the grid without asking for context help.
    EXPECT_EQ(g_helpRequests, 0);
}

TEST_F(PatternEditor, StartsFromSquarePatternsOfItsSizes) {
    struct Case {
        int side;       // of the current pattern; 0: none
        int sizeClick;  // a size button pressed before OK, or 0
        int expectSide;
        bool expectBits;  // the current pattern's bits, else all white
    } cases[] = {{0, 0, 32, false},  {16, 0, 16, true},  {32, 0, 32, true},
                 {64, 0, 64, true},  {48, 0, 32, false}, {64, IDC_PATED_SIZE16, 16, false},
                 {8, 0, 32, false}};
    int index = PatLibGetCount();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.side);
        MemHandle current = c.side != 0 ? Square(c.side, static_cast<uint8_t>(c.side)) : 0;
        int checkedSize = 0;
        const int got = Run(
            [&](HWND dialog) {
                for (int item : {IDC_PATED_SIZE16, IDC_PATED_SIZE32, IDC_PATED_SIZE64})
                    if (IsDlgButtonChecked(dialog, item) == BST_CHECKED) checkedSize = 16 << (item - IDC_PATED_SIZE16);
                EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_PATED_PEN1), BST_CHECKED);
                if (c.sizeClick != 0) Click(dialog, c.sizeClick);
                PostMessageA(dialog, WM_COMMAND, IDOK, 0);
            },
            &current);
        EXPECT_EQ(checkedSize, c.side == 64 ? 64 : c.side == 16 ? 16 : 32);
        ASSERT_EQ(got, index);
        int side = 0;
        const std::vector<uint8_t> bits = Stored(got, &side);
        EXPECT_EQ(side, c.expectSide);
        const std::vector<uint8_t> white(PatternBitsBytes(c.expectSide, c.expectSide), 0xFF);
        if (c.expectBits)
            EXPECT_EQ(bits, Bits(current));
        else
            EXPECT_EQ(bits, white);
        if (current != 0) MemFree(current);
        ++index;
    }
}

TEST_F(PatternEditor, CancelAddsNothing) {
    const int index = Run([](HWND dialog) {
        const RECT grid = GridRect(dialog);
        PostMessageA(dialog, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(grid.left + 5, grid.top + 5));
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(index, -1);
    EXPECT_EQ(PatLibGetCount(), 0);
    EXPECT_FALSE(Exists(library_));
    // The library's refusal comes back as -1: a full library.
    std::vector<uint8_t> full(PATLIB_ENTRIES_AT, 0);
    full[0] = 200;
    outlinetest::WriteBytes(library_, full);
    PatLibClose();
    ASSERT_EQ(PatLibOpen(), 1);
    EXPECT_EQ(Run([](HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDOK, 0); }), -1);
    EXPECT_EQ(ReadBytes(library_), full);
}

}  // namespace
