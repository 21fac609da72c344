// Window utilities: placing windows, window data blocks, display colours and
// context help.
#include "base/winutil.h"

#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>

#include "base/pathparts.h"
#include "base/utillib.h"

namespace {

// Byte offset of the slot: the 32-bit value stored there takes bytes 8 to 11.
constexpr int kDataIndex = 8;

// Zero means no override, so a test cannot make UiGetDisplayColors report 0 colours through this
// value.
DWORD g_testColors = 0;

HelpWinHelpHook g_winHelpHook = nullptr;
// Kept apart from the text so that an empty path set by the application still counts as set and
// does not bring back the default.
bool g_helpPathSet = false;
std::string g_helpPath;

void MoveTo(HWND window, int x, int y) {
    SetWindowPos(window, nullptr, x, y, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The far edge is corrected first and the near edge last, so a window larger than the screen ends
// with its left or top edge in reach. With size 900, screen 800, border 1 and position -50, the
// first test gives -99 and the second -1.
int Clamp(int position, int size, int screen, int border) {
    if (position + size > screen + border) position = screen + border - size;
    if (position < -border) position = -border;
    return position;
}

BOOL CallWinHelp(HWND window, const char *helpFile, UINT command, ULONG_PTR data) {
    if (g_winHelpHook) return g_winHelpHook(window, helpFile, command, data);
    return WinHelpA(window, helpFile, command, data);
}

// The help-id map resource, or null when the module has none of that id.
const void *LoadHelpMap(HINSTANCE module, UINT mapId, HGLOBAL *loaded) {
    *loaded = nullptr;
    HRSRC found = FindResourceA(module, MAKEINTRESOURCEA(mapId), MAKEINTRESOURCEA(HELP_ID_MAP_TYPE));
    if (!found) return nullptr;
    *loaded = LoadResource(module, found);
    // The handle goes back through loaded because the callers release it after the help call has
    // read the map.
    return *loaded ? LockResource(*loaded) : nullptr;
}

std::string DefaultHelpPath() {
    char path[MAX_PATH];
    const DWORD n = GetModuleFileNameA(nullptr, path, sizeof path);
    // A result that fills the buffer means the path was cut short; an empty path is returned
    // rather than one naming the wrong file.
    if (n == 0 || n >= sizeof path) return std::string();
    std::string text(path, n);
    const size_t slash = text.find_last_of("\\/:");
    const size_t dot = text.find_last_of('.');
    // A dot counts as the start of an extension when it follows the last separator:
    // "C:\app.v2\tool" keeps its folder name and becomes "C:\app.v2\tool.HLP".
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) text.resize(dot);
    return text + ".HLP";
}

}  // namespace

/* ---- Placing windows ---- */

void WinCenterOnScreen(HWND window) {
    RECT r;
    if (!GetWindowRect(window, &r)) return;
    const int width = r.right - r.left, height = r.bottom - r.top;
    int x = (GetSystemMetrics(SM_CXSCREEN) - width) / 2;
    int y = (GetSystemMetrics(SM_CYSCREEN) - height) / 2;
    const int borderX = GetSystemMetrics(SM_CXBORDER), borderY = GetSystemMetrics(SM_CYBORDER);
    // Testing the near edges is enough here: a centred window passes the far edge only when it is
    // larger than the screen. A width of 1000 on a screen of 800 gives -100, raised to minus the
    // border, and the excess hangs off the right.
    if (x < -borderX) x = -borderX;
    if (y < -borderY) y = -borderY;
    MoveTo(window, x, y);
}

void WinCenterOver(HWND window, HWND other) {
    RECT o;
    if (!other || IsIconic(other) || !GetWindowRect(other, &o)) {
        WinCenterOnScreen(window);
        return;
    }
    RECT r;
    if (!GetWindowRect(window, &r)) return;
    const int width = r.right - r.left, height = r.bottom - r.top;
    // The sum of both edges less the width, halved, puts the two midpoints together: over a window
    // from 100 to 500, a width of 200 starts at 200.
    const int x = Clamp((o.left + o.right - width) / 2, width, GetSystemMetrics(SM_CXSCREEN),
                        GetSystemMetrics(SM_CXBORDER));
    const int y = Clamp((o.top + o.bottom - height) / 2, height, GetSystemMetrics(SM_CYSCREEN),
                        GetSystemMetrics(SM_CYBORDER));
    MoveTo(window, x, y);
}

void WinCenterOnParent(HWND window) { WinCenterOver(window, GetParent(window)); }

/* ---- Rectangles and menus ---- */

int WinGetDlgItemRect(HWND dialog, int itemId, RECT *rect) {
    HWND item = GetDlgItem(dialog, itemId);
    if (!item || !rect) return 0;
    if (!GetWindowRect(item, rect)) return 0;
    // A RECT is laid out as two points, so one call converts both corners from screen coordinates.
    // Passing exactly 2 also lets the system keep left below right when the dialog is mirrored.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(rect), 2);
    return 1;
}

RECT *WinCenteredSquare(RECT *out, const RECT *rect) {
    if (!out || !rect) return out;
    // Working on a copy lets out and rect be the same rectangle.
    RECT r = *rect;
    const int width = std::abs(r.right - r.left), height = std::abs(r.bottom - r.top);
    const int side = width < height ? width : height;
    // An odd difference leaves the extra pixel on the far edge so the result stays square.
    auto squeeze = [side](LONG &low, LONG &high, int size) {
        const int cut = size - side;
        // For a rectangle 101 wide and 50 high, cut is 51: the left edge moves in by 25 and the
        // right by 26, leaving 50. The shorter direction has a cut of 0 and stays put.
        const int lowCut = cut / 2, highCut = cut - cut / 2;
        if (high >= low) {
            low += lowCut;
            high -= highCut;
        } else {
            // Edges given in reverse order move towards each other too, and keep that order.
            low -= lowCut;
            high += highCut;
        }
    };
    squeeze(r.left, r.right, width);
    squeeze(r.top, r.bottom, height);
    *out = r;
    return out;
}

BOOL WinTrackPopupMenu(HMENU menu, UINT flags, int x, int y, int reserved, HWND owner, const RECT *rect) {
    return TrackPopupMenu(menu, flags, x, y, reserved, owner, rect);
}

int WinIsComboSelectionFinal(HWND dialog, WPARAM command, LPARAM) {
    const UINT code = HIWORD(command);
    const int item = LOWORD(command);
    // While the list is open, moving through it changes the selection repeatedly, so the answer
    // waits for the list to close. Closing counts even if the selection is the same as before, so
    // callers can get 1 without a change.
    if (code == CBN_SELCHANGE) return SendDlgItemMessageA(dialog, item, CB_GETDROPPEDSTATE, 0, 0) ? 0 : 1;
    return code == CBN_CLOSEUP ? 1 : 0;
}

/* ---- Window data blocks ---- */

void *WinAllocData(HWND window, uint32_t size) {
    if (!window) return nullptr;
    // This also clears the slot, so a failure further down leaves the window without a block
    // instead of with a freed handle.
    WinFreeData(window);
    const MemHandle block = MemAlloc(1, 0, size);
    if (!block) return nullptr;
    void *address = MemLock(block, 0);
    if (!address) {
        MemFree(block);
        return nullptr;
    }
    // Stored once the lock has succeeded. The slot holds the handle, not the address, and the
    // block is handed over without being unlocked here.
    SetWindowLongA(window, kDataIndex, static_cast<LONG>(block));
    return address;
}

void *WinLockData(HWND window) {
    if (!window) return nullptr;
    const MemHandle block = static_cast<MemHandle>(GetWindowLongA(window, kDataIndex));
    return block ? MemLock(block, 0) : nullptr;
}

void WinUnlockData(HWND window) {
    if (!window) return;
    const MemHandle block = static_cast<MemHandle>(GetWindowLongA(window, kDataIndex));
    if (block) MemUnlock(block);
}

void WinFreeData(HWND window) {
    if (!window) return;
    const MemHandle block = static_cast<MemHandle>(GetWindowLongA(window, kDataIndex));
    if (block) MemFree(block);
    // Clearing the slot makes a second call harmless and lets WinLockData return null afterwards.
    SetWindowLongA(window, kDataIndex, 0);
}

/* ---- Display ---- */

DWORD UiDisplayColorsFromCaps(int bitsPerPixel, int planes, int rasterCaps, int paletteSize) {
    // Widened before multiplying so that large arguments cannot overflow; 1 bit on 4 planes counts
    // as 4 bits, or 16 colours.
    const long long bits = static_cast<long long>(bitsPerPixel) * planes;
    if (bits < 15 && (rasterCaps & RC_PALETTE)) return paletteSize > 0 ? static_cast<DWORD>(paletteSize) : 0;
    // Besides capping 32-bit screens at 2 to the power of 24, this keeps the shift below within
    // the width of its type.
    if (bits > 24) return 0x1000000;
    if (bits < 0) return 0;
    return 1u << bits;
}

DWORD UiGetDisplayColors(void) {
    if (g_testColors) return g_testColors;
    HDC dc = GetDC(nullptr);
    if (!dc) return 0;
    const DWORD colors =
        UiDisplayColorsFromCaps(GetDeviceCaps(dc, BITSPIXEL), GetDeviceCaps(dc, PLANES),
                                GetDeviceCaps(dc, RASTERCAPS), GetDeviceCaps(dc, SIZEPALETTE));
    ReleaseDC(nullptr, dc);
    return colors;
}

void UiSetDisplayColorsForTest(DWORD colors) { g_testColors = colors; }

/* ---- Context help ---- */

int HelpWmHelp(HINSTANCE module, const char *helpFile, WPARAM, const HELPINFO *request, UINT mapId) {
    HGLOBAL loaded;
    const void *map = LoadHelpMap(module, mapId, &loaded);
    if (map && request) {
        CallWinHelp(static_cast<HWND>(request->hItemHandle), helpFile, HELP_WM_HELP,
                    reinterpret_cast<ULONG_PTR>(map));
    }
    // Released after the help call, which is given a pointer into the resource.
    if (loaded) FreeResource(loaded);
    return 1;
}

int HelpWmContextMenu(HINSTANCE module, const char *helpFile, HWND window, LPARAM point, UINT mapId) {
    // The halves are signed: screen coordinates can be negative on a monitor left of or above the
    // primary one, and -5 would otherwise read as 65531. A keyboard request, packed as -1, becomes
    // the point (-1, -1) and is tested like any other.
    const POINT at = {static_cast<short>(LOWORD(point)), static_cast<short>(HIWORD(point))};
    RECT client;
    if (!window || !GetClientRect(window, &client)) return 0;
    MapWindowPoints(window, nullptr, reinterpret_cast<POINT *>(&client), 2);
    if (!PtInRect(&client, at)) return 0;
    HGLOBAL loaded;
    const void *map = LoadHelpMap(module, mapId, &loaded);
    if (map) CallWinHelp(window, helpFile, HELP_CONTEXTMENU, reinterpret_cast<ULONG_PTR>(map));
    if (loaded) FreeResource(loaded);
    return 1;
}

bool HelpDialogMessage(UINT message, WPARAM wParam, LPARAM lParam, const char *helpFile, UINT mapId, int *answer) {
    if (message != WM_HELP && message != WM_CONTEXTMENU) return false;
    // Declared outside the if block because helpFile may point into it until the help call is
    // done.
    char appHelpFile[MAX_PATH] = "";
    if (!helpFile) {
        HelpGetFilePath(appHelpFile, sizeof appHelpFile);
        helpFile = appHelpFile;
    }
    const int result = message == WM_HELP
                           ? HelpWmHelp(UtilGetResourceModule(), helpFile, wParam,
                                        reinterpret_cast<const HELPINFO *>(lParam), mapId)
                           : HelpWmContextMenu(UtilGetResourceModule(), helpFile, reinterpret_cast<HWND>(wParam),
                                               lParam, mapId);
    if (answer) *answer = result;
    return true;
}

BOOL HelpShowContext(const char *helpFile, HWND window, DWORD contextId) {
    return CallWinHelp(window, helpFile, HELP_CONTEXT, contextId);
}

BOOL HelpShowAppContext(HWND window, DWORD contextId) {
    char helpFile[MAX_PATH] = "";
    HelpGetFilePath(helpFile, sizeof helpFile);
    return HelpShowContext(helpFile, window, contextId);
}

int HelpGetFilePath(char *buffer, int size) {
    if (!buffer || size <= 0) return 0;
    // Without a recorded path the default is worked out anew on each call.
    return PathCopyBounded(buffer, g_helpPathSet ? g_helpPath : DefaultHelpPath(), size);
}

void HelpSetFilePath(const char *path) {
    g_helpPathSet = path != nullptr;
    g_helpPath = path ? path : "";
}

HelpWinHelpHook HelpSetWinHelpHook(HelpWinHelpHook hook) {
    return std::exchange(g_winHelpHook, hook);
}
