// What the colour UI tests share: the colour configuration with the shipped palettes, a
// colour-selection context on it, a parent window that records what its children send,
// and screen captures of windows.
#pragma once
#include <windows.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "ui/colour/clrbmpio.h"
#include "ui/colour/clrctrlpriv.h"
#include "ui/colour/clruictx.h"
#include "testsupport/palettetest.h"
#include "testsupport/testfiles.h"

namespace colouruitest {

inline ClrColor Rgb(int r, int g, int b) {
    return colourtest::Make(CLR_RGB, b, g, r, 0);
}

// A parent that records the messages and commands its children send.
class Parent {
public:
    struct Record {
        UINT message;
        WPARAM w;
        LPARAM l;
    };
    Parent() {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = Proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.hbrBackground = reinterpret_cast<HBRUSH>(COLOR_BTNFACE + 1);
        wc.lpszClassName = "ColourUiParent";
        atom = RegisterClassA(&wc);
        hwnd = CreateWindowA("ColourUiParent", "", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, 20, 20, 600, 460, nullptr,
                             nullptr, wc.hInstance, nullptr);
        error = GetLastError();
        current_ = this;
    }
    ~Parent() {
        DestroyWindow(hwnd);
        current_ = nullptr;
    }
    // Dispatches what is queued, so posted notifications arrive.
    void Pump() {
        MSG m;
        while (PeekMessageA(&m, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&m);
            DispatchMessageA(&m);
        }
    }
    std::vector<Record> Take(UINT message) {
        Pump();
        std::vector<Record> out;
        for (const Record &r : records)
            if (r.message == message) out.push_back(r);
        records.clear();
        return out;
    }
    HWND Child(int id, int x, int y, int w, int h, const char *cls = CLRUI_COLORCTRL) {
        return CreateWindowA(cls, "", WS_CHILD | WS_VISIBLE, x, y, w, h, hwnd, reinterpret_cast<HMENU>(id),
                             ClrUIClassModule(), nullptr);
    }
    HWND hwnd = nullptr;
    DWORD error = 0;
    ATOM atom = 0;
    std::vector<Record> records;
    PalEntry answer = {};  // what CCM_GETSELCOLOR to the parent answers

private:
    static LRESULT CALLBACK Proc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
        Parent *self = current_;
        if (self != nullptr && (message >= 2024 && message <= 2063)) {
            self->records.push_back({message, w, l});
            if (message == CCM_GETSELCOLOR && l != 0) *reinterpret_cast<PalEntry *>(l) = self->answer;
            return 0;
        }
        if (self != nullptr && (message == WM_COMMAND || (message >= 0x4800 && message <= 0x4805) || message == 20625 || message == 0x5090))
            self->records.push_back({message, w, l});
        return DefWindowProcA(hwnd, message, w, l);
    }
    static inline Parent *current_ = nullptr;
};

// The colour configuration and one colour-selection context on it.
class Fixture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(config.ok());
        context = ClrUICreate(config.Ini().c_str(), nullptr, PAL_TYPE_USER, nullptr);
        ASSERT_NE(context, nullptr);
    }
    void TearDown() override {
        ClrUIDestroy(context);
        EXPECT_EQ(ClrUIGetUseCount(), 0);
    }
    palettetest::PaletteConfig config;
    ClrUIContext *context = nullptr;
};

// The window's client area as a 24-bit image, through the screen.
inline BmpImage *Capture(HWND hwnd) {
    RECT r;
    GetClientRect(hwnd, &r);
    BmpImage *image = BmpCreate(BMP_RGB, r.right, r.bottom, 0, 0);
    if (image == nullptr) return nullptr;
    HDC dc = GetDC(hwnd);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP bitmap = CreateCompatibleBitmap(dc, r.right, r.bottom);
    HGDIOBJ old = SelectObject(memory, bitmap);
    BitBlt(memory, 0, 0, r.right, r.bottom, dc, 0, 0, SRCCOPY);
    SelectObject(memory, old);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = r.right;
    info.bmiHeader.biHeight = r.bottom;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    GetDIBits(memory, bitmap, 0, r.bottom, image->pixels, &info, DIB_RGB_COLORS);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(hwnd, dc);
    return image;
}

// Red, green, blue of a pixel of an image, y counted from the top.
inline COLORREF PixelAt(const BmpImage *image, int x, int y) {
    const uint8_t *p = image->pixels + static_cast<size_t>(image->height - 1 - y) * image->stride + 3 * x;
    return RGB(p[2], p[1], p[0]);
}

inline LPARAM At(int x, int y) { return MAKELPARAM(x, y); }

// Runs a script on the first visible dialog of the thread from inside its modal loop:
// a timer looks for the dialog until it is up, lets its posted notifications arrive and
// hands it to the script.
inline std::function<void(HWND)> &DialogScript() {
    static std::function<void(HWND)> script;
    return script;
}
inline BOOL CALLBACK FindShownDialog(HWND hwnd, LPARAM out) {
    char name[16];
    GetClassNameA(hwnd, name, sizeof name);
    if (lstrcmpA(name, "#32770") == 0 && IsWindowVisible(hwnd)) {
        *reinterpret_cast<HWND *>(out) = hwnd;
        return FALSE;
    }
    return TRUE;
}
inline void CALLBACK DriveDialog(HWND, UINT, UINT_PTR id, DWORD) {
    HWND dialog = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindShownDialog, reinterpret_cast<LPARAM>(&dialog));
    if (dialog == nullptr) return;  // not up yet: the timer comes again
    KillTimer(nullptr, id);
    MSG m;
    while (PeekMessageA(&m, dialog, 0, 0, PM_REMOVE)) {
        if (!IsDialogMessageA(dialog, &m)) DispatchMessageA(&m);
    }
    DialogScript()(dialog);
}
inline void DriveNextDialog(std::function<void(HWND)> script) {
    DialogScript() = std::move(script);
    SetTimer(nullptr, 0, 50, DriveDialog);
}

}  // namespace colouruitest
