/* The two-colour pattern editor. The drawing lives in a 512-byte buffer of n rows of
 * 16-bit aligned bits (a cleared bit is black); the dialog paints it over the rectangle
 * of its hidden placeholder item, one cell per pixel. One editor runs at a time. */
#include "fills/ui/pateditor.h"

#include <cstring>
#include <utility>

#include "resources/resource.h"
#include "base/base.h"
#include "fills/ui/filldlgmsg.h"
#include "ui/look/look.h"
#include "fills/fills.h"

namespace {

// Runs a modal dialog in which the user draws a square one-bit pattern, and stores the result in
// the pattern library. PatternEditorRun allocates the bit buffer, blanks it or fills it from a
// given pattern, and opens the dialog. EditorProc turns mouse messages into changed bits and paint
// messages into the grid; after OK the bits are packed behind a bitmap header and added to the
// library. These steps share g_editor, so the buffer must exist before the dialog opens and may be
// freed once the packing is done.
constexpr uint32_t kBufferBytes = 512;  // 64 rows of 8 bytes, the largest drawing
// EditorProc posts this message to its own dialog while it initialises, and the default branch
// hands it to FillDialogShown together with the hook.
constexpr UINT kShownMessage = WM_APP + 0x48;

struct EditorState {
    MemHandle buffer = 0;
    // Points into the locked buffer, so it is valid just as long as the buffer stays locked.
    uint8_t *bits = nullptr;
    int size = 32;
    int pen = 1;
};

// A nonzero buffer in here also marks a running editor; PatternEditorRun tests it before doing
// anything else.
EditorState g_editor;
PatternEditorShownHook g_shownHook = nullptr;

uint32_t RowBytes() { return PatternRowBytes(static_cast<uint32_t>(g_editor.size)); }
// Depends on the current size, so set g_editor.size first when the bits of another size are to be
// counted.
uint32_t BitsBytes() { return RowBytes() * static_cast<uint32_t>(g_editor.size); }

// The leftmost cell of a byte is its highest bit: x = 10 lies in byte 1 of the row under the mask
// 0x20. The coordinates are not checked here.
bool IsBlack(int x, int y) {
    return (g_editor.bits[x / 8 + y * RowBytes()] & (0x80 >> (x % 8))) == 0;
}

// Does no range check; PaintCells drops cells outside the drawing before it calls this.
void SetCell(int x, int y, bool black) {
    uint8_t &byte = g_editor.bits[x / 8 + y * RowBytes()];
    const uint8_t mask = static_cast<uint8_t>(0x80 >> (x % 8));
    byte = black ? static_cast<uint8_t>(byte & ~mask) : static_cast<uint8_t>(byte | mask);
}

/* The placeholder's rectangle in the dialog's client coordinates. */
RECT GridRect(HWND dialog) {
    RECT r = {0, 0, 0, 0};
    HWND item = GetDlgItem(dialog, IDC_PATED_GRID);
    if (item != nullptr) {
        GetWindowRect(item, &r);
        // A RECT is two points in a row, so one call with a count of 2 moves both corners from
        // screen to client coordinates.
        MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT *>(&r), 2);
    }
    return r;
}

/* Edge of cell i along a side of `length` pixels starting at `origin`. */
int Edge(int origin, int length, int i) { return origin + length * i / g_editor.size; }

void PaintGrid(HWND dialog, HDC dc, const RECT &update) {
    const RECT grid = GridRect(dialog);
    const int w = grid.right - grid.left, h = grid.bottom - grid.top, n = g_editor.size;
    if (w <= 0 || h <= 0) return;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            if (!IsBlack(x, y)) continue;
            RECT cell = {Edge(grid.left, w, x), Edge(grid.top, h, y), Edge(grid.left, w, x + 1),
                         Edge(grid.top, h, y + 1)};
            RECT touched;
            if (IntersectRect(&touched, &cell, &update))
                FillRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
    }
    HPEN red = CreatePen(PS_SOLID, 1, RGB(255, 0, 0));
    HPEN blue = CreatePen(PS_SOLID, 1, RGB(0, 0, 255));
    HGDIOBJ old = SelectObject(dc, blue);
    // The last line of each direction lies on the rectangle's last pixel.
    for (int i = 0; i <= n; ++i) {
        const bool inner = i != 0 && i != n && i % 8 == 0;
        // Vertical lines are counted from the right edge.
        const int x = i == 0 ? grid.right - 1 : Edge(grid.left, w, n - i);
        SelectObject(dc, inner ? red : blue);
        MoveToEx(dc, x, grid.top, nullptr);
        // LineTo leaves out its end point, so the line stops on the last row inside the rectangle.
        LineTo(dc, x, grid.bottom);
        const int y = i == n ? grid.bottom - 1 : Edge(grid.top, h, i);
        MoveToEx(dc, grid.left, y, nullptr);
        LineTo(dc, grid.right, y);
    }
    // The old pen goes back first, because a pen must not be deleted while it is selected into a
    // device context.
    SelectObject(dc, old);
    DeleteObject(red);
    DeleteObject(blue);
}

/* First painted cell along one side: the pointer in half-cells, then the pen centred
 * on the nearer cell edge (an arithmetic shift rounds toward minus infinity). */
int FirstCell(int position, int origin, int length) {
    const int n = g_editor.size;
    // Worked example: 32 cells over 320 pixels, pointer at 101, gives half-cell 20. A pen of 1
    // starts at cell 10, a pen of 2 at (20 - 2 + 1) >> 1 = 9 and so covers 9 and 10. At pointer
    // 105 the half-cell is 21 and the pen of 2 covers 10 and 11.
    int half = static_cast<int>(static_cast<int64_t>(n) * (position - origin) * 2 / length);
    if (half > 2 * n - 1) half = 2 * n - 1;
    if (half < 0) half = 0;
    // May be negative: half-cell 0 with a pen of 8 gives -7 >> 1 = -4, so cells -4 to 3 are meant
    // and the caller drops the first four.
    return (half - g_editor.pen + 1) >> 1;
}

void PaintCells(HWND dialog, int px, int py, bool black) {
    const RECT grid = GridRect(dialog);
    const int w = grid.right - grid.left, h = grid.bottom - grid.top, n = g_editor.size;
    const POINT p = {px, py};
    // An empty grid would make FirstCell divide by zero, so it is refused together with points
    // outside the grid.
    if (w <= 0 || h <= 0 || !PtInRect(&grid, p)) return;
    const int x0 = FirstCell(px, grid.left, w), y0 = FirstCell(py, grid.top, h);
    for (int y = y0; y < y0 + g_editor.pen; ++y)
        for (int x = x0; x < x0 + g_editor.pen; ++x)
            if (x >= 0 && x < n && y >= 0 && y < n) SetCell(x, y, black);
    const int x1 = x0 + g_editor.pen, y1 = y0 + g_editor.pen;
    // The cell range is cut to the drawing before it becomes pixels. The extra pixel on the far
    // sides takes in the grid line that lies on the next cell's edge.
    RECT changed = {Edge(grid.left, w, x0 < 0 ? 0 : x0), Edge(grid.top, h, y0 < 0 ? 0 : y0),
                    Edge(grid.left, w, x1 > n ? n : x1) + 1, Edge(grid.top, h, y1 > n ? n : y1) + 1};
    RECT clipped;
    if (IntersectRect(&clipped, &changed, &grid)) InvalidateRect(dialog, &clipped, FALSE);
}

void CheckRadios(HWND dialog) {
    // A size other than 16 or 64 shows as 32, and below a pen other than 2, 4 or 8 shows as 1, the
    // same values PatternEditorRun starts with.
    const int sizeItem = g_editor.size == 16 ? IDC_PATED_SIZE16 : g_editor.size == 64 ? IDC_PATED_SIZE64 : IDC_PATED_SIZE32;
    CheckRadioButton(dialog, IDC_PATED_SIZE16, IDC_PATED_SIZE64, sizeItem);
    const int penItem = g_editor.pen == 2 ? IDC_PATED_PEN2
                        : g_editor.pen == 4 ? IDC_PATED_PEN4
                        : g_editor.pen == 8 ? IDC_PATED_PEN8
                                            : IDC_PATED_PEN1;
    CheckRadioButton(dialog, IDC_PATED_PEN1, IDC_PATED_PEN8, penItem);
}

void InvalidateGrid(HWND dialog) {
    RECT grid = GridRect(dialog);
    // One pixel more on each side, and with erasing, so that the black cells of the former drawing
    // disappear.
    InflateRect(&grid, 1, 1);
    InvalidateRect(dialog, &grid, TRUE);
}

void Command(HWND dialog, int id) {
    switch (id) {
    case IDC_PATED_SIZE16:
    case IDC_PATED_SIZE32:
    case IDC_PATED_SIZE64:
        // A new size starts a new drawing.
        std::memset(g_editor.bits, 0xFF, kBufferBytes);
        // Relies on the three size items having consecutive ids in rising order: offsets 0, 1 and
        // 2 give 16, 32 and 64. The pen items below work the same way from 1 to 8.
        g_editor.size = 16 << (id - IDC_PATED_SIZE16);
        CheckRadios(dialog);
        InvalidateGrid(dialog);
        break;
    case IDC_PATED_PEN1:
    case IDC_PATED_PEN2:
    case IDC_PATED_PEN4:
    case IDC_PATED_PEN8: g_editor.pen = 1 << (id - IDC_PATED_PEN1); break;
    case 9:
        HelpShowAppContext(dialog, IDD_PATTERN_EDITOR);
        break;
    // Nothing is saved here; the answer 1 tells PatternEditorRun to pack the buffer, which
    // outlives the dialog.
    case IDOK: EndDialog(dialog, 1); break;
    case IDCANCEL: EndDialog(dialog, 0); break;
    default: break;
    }
}

INT_PTR CALLBACK EditorProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    switch (message) {
    case WM_INITDIALOG:
        UiApplyDialogFont(dialog, UtilGetResourceModule(), CfgGet3DLook());
        CheckRadios(dialog);
        // A hidden window still has its rectangle, which is what GridRect reads, while the dialog
        // itself paints in its place.
        ShowWindow(GetDlgItem(dialog, IDC_PATED_GRID), SW_HIDE);
        WinCenterOnParent(dialog);
        // Posted rather than called, so that the hook runs from the modal loop after the
        // initialisation has returned.
        if (g_shownHook != nullptr) PostMessageA(dialog, kShownMessage, 0, 0);
        return TRUE;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        PaintGrid(dialog, dc, ps.rcPaint);
        EndPaint(dialog, &ps);
        return TRUE;
    }
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK:
    case WM_RBUTTONDOWN:
    case WM_RBUTTONDBLCLK:
    case WM_MOUSEMOVE: {
        // During a move the pressed buttons are known from the key flags alone. With both buttons
        // down left is true, and the stroke is black.
        const bool left = (w & MK_LBUTTON) != 0 || message == WM_LBUTTONDOWN || message == WM_LBUTTONDBLCLK;
        const bool right = (w & MK_RBUTTON) != 0 || message == WM_RBUTTONDOWN || message == WM_RBUTTONDBLCLK;
        if (left || right)
            PaintCells(dialog, static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l)), left);
        return TRUE;
    }
    case WM_RBUTTONUP: {
        // Releasing the right button over the grid ends a white stroke; elsewhere it
        // asks for the context help as usual.
        const RECT grid = GridRect(dialog);
        // The coordinates are signed 16-bit values; without the casts a position left of or above
        // the client area would turn into a large positive one.
        const POINT p = {static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
        return PtInRect(&grid, p) ? TRUE : FALSE;
    }
    case WM_COMMAND: Command(dialog, LOWORD(w)); return TRUE;
    default: {
        INT_PTR answer = FALSE;
        if (FillDialogCommonMessage(message, w, l, IDH_PATTERN_EDITOR, &answer)) return answer;
        return FillDialogShown(dialog, message, kShownMessage, g_shownHook);
    }
    }
}

/* Takes over a square 16, 32 or 64 pixel pattern's bits. */
void StartFrom(MemHandle current) {
    const auto *block = static_cast<const uint8_t *>(MemLock(current, 0));
    if (block == nullptr) return;
    if (PatternCheck(block, MemGetSize(current)) != 0) {
        BITMAPINFOHEADER header;
        // Copied out instead of read in place, so the block needs no particular alignment.
        std::memcpy(&header, block, sizeof header);
        const int n = header.biWidth;
        // Comparing the width with the signed height also refuses blocks whose height is negative.
        if (n == header.biHeight && (n == 16 || n == 32 || n == 64)) {
            // The size must be set before the copy, since BitsBytes computes its length from it. A
            // refused block leaves the blank drawing of 32 cells as it was.
            g_editor.size = n;
            std::memcpy(g_editor.bits, block + PATLIB_HEADER_BYTES, BitsBytes());
        }
    }
    MemUnlock(current);
}

/* The drawing as a library pattern block, or 0. */
MemHandle Packed() {
    const uint32_t bits = BitsBytes();
    MemHandle h = MemAlloc(1, 0, PATLIB_HEADER_BYTES + bits);
    auto *block = static_cast<uint8_t *>(MemLock(h, 0));
    if (block == nullptr) {
        // Reached when the allocation failed as well as when the lock failed, hence the test of
        // the handle.
        if (h != 0) MemFree(h);
        return 0;
    }
    BITMAPINFOHEADER header = {};
    header.biSize = sizeof header;
    header.biWidth = g_editor.size;
    header.biHeight = g_editor.size;
    header.biPlanes = 1;
    header.biBitCount = 1;
    header.biSizeImage = bits;
    std::memcpy(block, &header, sizeof header);
    // Entry 0 is black and entry 1 white, matching the buffer, where a cleared bit is black.
    const RGBQUAD colours[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
    std::memcpy(block + sizeof header, colours, sizeof colours);
    std::memcpy(block + PATLIB_HEADER_BYTES, g_editor.bits, bits);
    MemUnlock(h);
    return h;
}

}  // namespace

PatternEditorShownHook PatternEditorSetShownHook(PatternEditorShownHook hook) {
    return std::exchange(g_shownHook, hook);
}

int PatternEditorRun(HWND owner, const MemHandle *current) {
    // A nested call gets -1 and leaves the running editor's state alone.
    if (g_editor.buffer != 0) return -1;  // one editor at a time
    if (!MemAllocLock(&g_editor.buffer, &g_editor.bits, kBufferBytes)) {
        g_editor = EditorState();
        return -1;
    }
    std::memset(g_editor.bits, 0xFF, kBufferBytes);
    g_editor.size = 32;
    g_editor.pen = 1;
    if (current != nullptr && *current != 0) StartFrom(*current);
    const INT_PTR answer = DialogBoxParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_PATTERN_EDITOR), owner,
                                           EditorProc, 0);
    int index = -1;
    // Cancel and a dialog that could not be created both end with another answer and keep the
    // index at -1.
    if (answer == 1) {
        const MemHandle pattern = Packed();
        if (pattern != 0) {
            index = PatLibAdd(pattern);
            MemFree(pattern);
        }
    }
    MemUnlockFree(&g_editor.buffer);
    // Clears the handle and the pointer, which lets the next call through the test at the top.
    g_editor = EditorState();
    return index;
}
