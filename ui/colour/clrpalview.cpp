// The palette view of the colour control (view kind 4) and the fixed palette strip
// (VKX60_FixPalette): laying out, drawing, scrolling, picking and editing the user
// palette in place.
#include <cstdlib>
#include <initializer_list>
#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "ui/colour/clrctrlpriv.h"
#include "graphics/colour/colour.h"
#include "base/base.h"
#include "resources/resource.h"

namespace {

// Handed to ClrCtrlCommonMessage by the strip's window procedure as the name of this source.
const char kPalViewFile[] = "clrpalview.cpp";
// The arrows' auto-repeat interval, one value for all controls.
UINT g_repeatInterval = 400;
// Counts calls of ClrPalTimer for one press on a strip arrow. ClrPalPress sets -1, its direct
// WM_TIMER message raises it to 0, and the first real timer firing makes it 1, which is the moment
// the interval drops to 50 ms. Being global like the interval, it serves one pressed arrow at a
// time.
int g_repeatFirings = 0;

// Byte offsets into the strip window's extra memory. The owner is a 4-byte value at 12 to 15, so
// the captured word starts at 16, and the class must be registered with at least 18 extra bytes.
// The button word holds 1 for left and 2 for right.
enum { FIX_WORD_BUTTON = 8, FIX_WORD_OWNER = 12, FIX_WORD_CAPTURED = 16 };

// The high word of the dialog base units is the height in pixels of a system font character; the
// list check box gets this height and the view gives up the same amount.
int DialogCharHeight() { return HIWORD(GetDialogBaseUnits()); }

// Views and fixed strips share ClrCtrlData and most of this code, so the window class name tells
// them apart. The comparison ignores case.
bool IsFixStrip(const ClrCtrlData *data) {
    char name[32];
    GetClassNameA(data->hwnd, name, sizeof name);
    return lstrcmpiA(name, CLRUI_FIXPALETTE) == 0;
}

// The width and height a window's border adds around its client area.
SIZE FrameOf(HWND window) {
    // Starting from an empty client rectangle leaves just the frame: a border one pixel thick
    // gives -1 to 1, so 2 each way. AdjustWindowRectEx does not count scroll bars, which is why
    // the layout code adds their size separately.
    RECT r = {0, 0, 0, 0};
    AdjustWindowRectEx(&r, static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongA(window, GWL_EXSTYLE)));
    return {r.right - r.left, r.bottom - r.top};
}

// A fixed strip asked for no grid shows squares of about this side, as many as fit.
const int kStripSquare = 14;

// Used where a layout gives 0 for rows or columns: type 2 gets 8 rows of 9, type 3 gets 6 rows of
// 7, other types 8 by 8.
void DefaultGrid(int type, int *rows, int *columns) {
    *rows = type == 3 ? 6 : 8;
    *columns = type == 2 ? 9 : type == 3 ? 7 : 8;
}

// New colours go to the user palette on show or, when another type is shown, to the selection
// context, so a colour can be added while a different palette is in view. The result can be null
// and callers must check it.
PalContext *UserPaletteOf(ClrCtrlData *data) {
    if (data->type == PAL_TYPE_USER && data->palette != nullptr) return data->palette;
    return data->selectionContext;
}

// data->top counts different things: columns scrolled off in a horizontal layout, entries in a
// list, rows in a grid. This turns it into an entry index. With top 3, a horizontal layout of 2
// rows starts at entry 6, a list at entry 3 and a grid of 8 columns at entry 24.
int FirstVisible(const ClrCtrlData *data) {
    if (data->layout.horizontal) return data->top * data->rows;
    return data->layout.listMode ? data->top : data->top * data->columns;
}

int ScrollBarKind(const ClrCtrlData *data) { return data->layout.horizontal ? SB_HORZ : SB_VERT; }

// Call it after top has changed; it moves the bar but neither scrolls nor repaints.
void SetBarPos(ClrCtrlData *data) {
    if (!data->layout.noScrollBar) SetScrollPos(data->hwnd, ScrollBarKind(data), data->top, TRUE);
}

// Copies one entry out, so that the caller holds no lock. A missing palette, an index out of range
// or a failed lock leaves the entry zeroed, which callers take as an empty colour without a name.
void GetEntry(ClrCtrlData *data, int index, PalEntry *entry) {
    std::memset(entry, 0, sizeof *entry);
    if (data->palette == nullptr || index < 0 || index >= data->count) return;
    const PalEntry *entries = PalLockColors(data->palette, data->type, 0);
    if (entries == nullptr) return;
    *entry = entries[index];
    // The lock is released only where it was obtained, and after the copy, because entries points
    // into the locked palette.
    PalUnlockColors(data->palette, data->type);
}

// Puts the selected line near the middle of the view. In a grid of 8 by 8, selection 50 lies in
// row 6, so top becomes 6 - 4 = 2, then limited to 0..topMax. A list goes to the start of the
// selection's page instead. A negative selection counts as entry 0. The caller still has to update
// the bar and repaint.
void ScrollIntoView(ClrCtrlData *data) {
    const int sel = data->selection < 0 ? 0 : data->selection;
    if (data->layout.horizontal) {
        data->top = ClrViewClamp(sel / data->rows - data->columns / 2, 0, data->topMax);
    } else if (data->layout.listMode) {
        data->top = ClrViewClamp(sel - sel % data->rows, 0, data->topMax > 0 ? data->topMax : 0);
    } else {
        data->top = ClrViewClamp(sel / data->columns - data->rows / 2, 0, data->topMax);
    }
}

// The two images are scratch surfaces of one cell, one for RGB and one for CMYK, so they must be
// made again whenever the cell size changes. Clearing the pointer before creating keeps a
// destroyed image from being reached. Sizes below 1 are raised to 1.
void ResizeSwatchImages(ClrCtrlData *data) {
    for (BmpImage **image : {&data->swatchImageRgb, &data->swatchImageCmyk}) {
        if (*image != nullptr) BmpDestroy(*image);
        *image = nullptr;
    }
    const int w = data->cellWidth > 0 ? data->cellWidth : 1, h = data->cellHeight > 0 ? data->cellHeight : 1;
    data->swatchImageRgb = BmpCreate(BMP_RGB, w, h, 0, 0);
    data->swatchImageCmyk = BmpCreate(BMP_CMYK, w, h, 0, 0);
}

// The check box is a sibling of the control, not its child, and is made hidden with a dummy size;
// ClrPalLayout later places and shows it. A second call keeps the existing box.
void MakeCheckBox(ClrCtrlData *data) {
    if (data->checkBox != nullptr) return;
    HWND parent = GetParent(data->hwnd);
    data->checkBox = CreateWindowA("BUTTON", LoadStr(IDS_CLR_LIST_CHECK), WS_CHILD | BS_AUTOCHECKBOX, 0, 0, 10, 10,
                                   parent, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (data->checkBox == nullptr) return;
    // ClrCtrlCheckBoxProc finds its control through this property, so it is set before the
    // procedure is replaced.
    SetPropA(data->checkBox, "CTRLPROP", data->hwnd);
    SetWindowLongPtrA(data->checkBox, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ClrCtrlCheckBoxProc));
    HFONT font = parent != nullptr ? reinterpret_cast<HFONT>(SendMessageA(parent, WM_GETFONT, 0, 0)) : nullptr;
    // WM_GETFONT answers null when a window uses the system font, so the box then takes the
    // default GUI font.
    if (font == nullptr) font = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
    SendMessageA(data->checkBox, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
}

// Invalidates one entry's cell, working back from the entry index to row and column. Entries above
// or below the visible part are skipped. The 3 pixels added on each side take in frames drawn at
// the cell's edge.
void RepaintViewCell(ClrCtrlData *data, int index) {
    if (index < 0) return;
    const int first = FirstVisible(data);
    const int offset = index - first;
    if (offset < 0) return;
    int i, j;
    if (data->layout.horizontal) {
        i = offset % data->rows;
        j = offset / data->rows;
    } else {
        i = offset / data->columns;
        j = offset % data->columns;
    }
    // A column equal to data->columns passes on purpose: a horizontal fixed strip without a scroll
    // bar paints one more, partly visible column there.
    if (i >= data->rows || j > data->columns) return;
    RECT r = {j * data->cellWidth - 3, i * data->cellHeight - 3, (j + 1) * data->cellWidth + 3,
              (i + 1) * data->cellHeight + 3};
    InvalidateRect(data->hwnd, &r, FALSE);
}

// Invalidates the old cell before the index changes and the new one after it, so the frame moves
// without a full repaint. It does not scroll, and index may be -1 when the palette is empty.
void Select(ClrCtrlData *data, int index) {
    if (index == data->selection) return;
    RepaintViewCell(data, data->selection);
    data->selection = index;
    RepaintViewCell(data, index);
}

// The common way to change top after layout: it limits the value, keeps the strip pointer and the
// bar in step and repaints. When top stays the same it does nothing, so scrolling against an end
// causes no redraw.
void ScrollTo(ClrCtrlData *data, int top) {
    top = ClrViewClamp(top, 0, data->topMax > 0 ? data->topMax : 0);
    // A list moves by whole pages, so top is rounded down to a multiple of rows: with 8 rows, 13
    // becomes 8.
    if (data->layout.listMode && !data->layout.horizontal && data->rows > 0) top -= top % data->rows;
    if (top == data->top) return;
    data->top = top;
    data->stripPointer = data->count - FirstVisible(data);
    SetBarPos(data);
    InvalidateRect(data->hwnd, nullptr, FALSE);
}

// The colour to add, drop or store does not travel in the message; the control asks its parent for
// it. The entry is zeroed first, so without a parent or an answer it stays empty, and the last
// byte is forced to 0 so the name ends inside its buffer.
void AskParent(ClrCtrlData *data, PalEntry *entry) {
    std::memset(entry, 0, sizeof *entry);
    HWND parent = GetParent(data->hwnd);
    if (parent != nullptr) SendMessageA(parent, CCM_GETSELCOLOR, 0, reinterpret_cast<LPARAM>(entry));
    entry->name[PAL_NAME_SIZE - 1] = '\0';
}

// To be called after entries were added or removed, before the selection or top is worked out,
// since both are limited by the new count.
void Recount(ClrCtrlData *data) {
    data->count = data->palette != nullptr ? PalGetCount(data->palette, data->type) : 0;
    ClrPalUpdateScrollRange(data);
}

// Adds the parent's colour to the user palette unless the same colour and name are already there.
// The new entry is selected and scrolled to only when the user palette is the one on show;
// otherwise the displayed selection stays.
void AppendFromParent(ClrCtrlData *data) {
    PalEntry entry;
    AskParent(data, &entry);
    PalContext *user = UserPaletteOf(data);
    if (user == nullptr || PalFindNamedColor(user, PAL_TYPE_USER, &entry.color, entry.name) >= 0) return;
    if (PalAppendColor(user, &entry.color, entry.name) < 0) return;
    Recount(data);
    if (data->type == PAL_TYPE_USER) {
        data->selection = data->count - 1;
        ScrollIntoView(data);
        SetBarPos(data);
    }
    InvalidateRect(data->hwnd, nullptr, FALSE);
}

// Takes a screen point and ignores drops outside the client area or on a palette other than the
// user's. An entry already known by colour and name is moved instead of being stored twice; a new
// one is inserted at the cell hit.
void Drop(ClrCtrlData *data, POINT screen) {
    if (data->type != PAL_TYPE_USER || data->palette == nullptr) return;
    POINT p = screen;
    ScreenToClient(data->hwnd, &p);
    RECT client;
    GetClientRect(data->hwnd, &client);
    if (!PtInRect(&client, p)) return;
    PalEntry entry;
    AskParent(data, &entry);
    const int known = PalFindNamedColor(data->palette, PAL_TYPE_USER, &entry.color, entry.name);
    const int index = ClrPalHitTest(data, p.x, p.y);
    // Both misses end up here: count, for a point below the rows, and -1, for a blank cell after
    // the last entry. Either way the colour goes to the end of the palette.
    if (index < 0 || index >= data->count) {
        if (known < 0) {
            if (PalAppendColor(data->palette, &entry.color, entry.name) < 0) return;
            Recount(data);
            data->selection = data->count - 1;
        } else {
            PalMoveColor(data->palette, known, data->count - 1);
            data->selection = data->count - 1;
        }
    } else if (known < 0) {
        if (PalInsertColor(data->palette, &entry.color, entry.name, index) != 1) return;
        Recount(data);
        data->selection = index;
    } else {
        if (known != index) PalMoveColor(data->palette, known, index);
        data->selection = index;
    }
    data->paletteChanged = 1;
    InvalidateRect(data->hwnd, nullptr, FALSE);
}

/* ---- Drawing -------------------------------------------------------------------------------- */

void Frame(HDC dc, const RECT &r, int colour) {
    HBRUSH brush = GetSysColorBrush(colour);
    FrameRect(dc, &r, brush);
}

// Draws a two-pixel sunken edge inside r: shadow and text colour at the top and left, highlight
// and face colour at the bottom and right. The end points differ by a pixel so that the lines meet
// in the corners.
void SunkenWell(HDC dc, const RECT &r) {
    ClrCtrlSysLine(dc, COLOR_BTNHIGHLIGHT, r.right - 1, r.top, r.right - 1, r.bottom);
    ClrCtrlSysLine(dc, COLOR_BTNHIGHLIGHT, r.left, r.bottom - 1, r.right, r.bottom - 1);
    ClrCtrlSysLine(dc, COLOR_BTNSHADOW, r.left, r.top, r.left, r.bottom - 1);
    ClrCtrlSysLine(dc, COLOR_BTNSHADOW, r.left, r.top, r.right - 1, r.top);
    ClrCtrlSysLine(dc, COLOR_BTNFACE, r.right - 2, r.top + 1, r.right - 2, r.bottom - 1);
    ClrCtrlSysLine(dc, COLOR_BTNFACE, r.left + 1, r.bottom - 2, r.right - 1, r.bottom - 2);
    ClrCtrlSysLine(dc, COLOR_BTNTEXT, r.left + 1, r.top + 1, r.left + 1, r.bottom - 2);
    ClrCtrlSysLine(dc, COLOR_BTNTEXT, r.left + 1, r.top + 1, r.right - 2, r.top + 1);
}

// The swatch is filled 2 pixels inside r, which leaves room for the selection frame that DrawCell
// puts around it. The edge is drawn after the fill because it lies on the swatch's own border
// pixels.
void DrawSwatchIn(ClrCtrlData *data, HDC dc, const RECT &r, const ClrColor *colour) {
    RECT inner = {r.left + 2, r.top + 2, r.right - 2, r.bottom - 2};
    ClrCtrlFillSwatch(data->swatchImageRgb, data->swatchImageCmyk, data->swatchContext, data->display, dc, &inner,
                      colour);
    SunkenWell(dc, inner);
}

// Draws one cell as a swatch, or in list mode as a square swatch with the name beside it. A cell
// without an entry is filled with the button face colour, which wipes out what stood there before
// a scroll or a deletion. entries must be locked by the caller.
void DrawCell(ClrCtrlData *data, HDC dc, const RECT &cell, int index, const PalEntry *entries) {
    if (entries == nullptr || index < 0 || index >= data->count) {
        FillRect(dc, &cell, GetSysColorBrush(COLOR_BTNFACE));
        return;
    }
    const PalEntry &e = entries[index];
    FillRect(dc, &cell, GetSysColorBrush(COLOR_BTNFACE));
    const bool selected = index == data->selection && !data->layout.noSelectionFrame;
    if (!data->layout.listMode) {
        RECT inner = {cell.left + 2, cell.top + 2, cell.right - 2, cell.bottom - 2};
        DrawSwatchIn(data, dc, cell, &e.color);
        if (selected) {
            // Three nested rings, black, white and black, keep the frame visible on dark and light
            // swatches alike. The outer one runs along the cell's edge, the inner one covers the
            // outermost pixels of the swatch.
            RECT outer = {inner.left - 2, inner.top - 2, inner.right + 2, inner.bottom + 2};
            FrameRect(dc, &outer, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
            InflateRect(&outer, -1, -1);
            FrameRect(dc, &outer, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            FrameRect(dc, &inner, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
        }
        return;
    }
    const int side = cell.bottom - cell.top;
    const RECT square = {cell.left, cell.top, cell.left + side, cell.bottom};
    DrawSwatchIn(data, dc, square, &e.color);
    char name[PAL_DECORATED_SIZE + INK_NAME_SIZE];
    // Ink names are asked for by position and not read from the entry; the other types show the
    // entry's name as decorated for their type.
    if (data->type == PAL_TYPE_INKS) {
        char ink[INK_NAME_SIZE] = "";
        InkGetNameAt(index, ink);
        lstrcpynA(name, ink, sizeof name);
    } else {
        PalDecorateName(name, e.name, data->type);
    }
    RECT text = {square.right + 4, cell.top, cell.right, cell.bottom};
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    DrawTextA(dc, name, -1, &text, DT_SINGLELINE | DT_VCENTER | DT_END_ELLIPSIS | DT_NOPREFIX);
    if (selected) FrameRect(dc, &cell, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

// Draws the overview strip: a column of colour lines sampled from the whole palette, a pointer at
// the first visible entry and an arrow button at either end. With nothing to scroll the column is
// plain face colour and the arrows are greyed. A strip of no height is skipped.
void DrawStrip(ClrCtrlData *data, HDC dc) {
    RECT s = data->stripRect;
    if (s.bottom <= s.top) return;
    const int height = s.bottom - s.top;
    const bool fits = data->topMax <= 0;
    const PalEntry *entries = data->palette != nullptr ? PalLockColors(data->palette, data->type, 0) : nullptr;
    for (int k = 0; k < height; ++k) {
        RECT row = {s.left, s.top + k, s.right, s.top + k + 1};
        if (fits || entries == nullptr || data->count == 0) {
            FillRect(dc, &row, GetSysColorBrush(COLOR_BTNFACE));
            continue;
        }
        const ClrColor &c = entries[static_cast<int64_t>(k) * data->count / height].color;
        ClrColor cmyk, rgb;
        // Going through CMYK first makes the strip show the colour as it comes back from that
        // model, not the stored value directly.
        ClrConvertColor(data->selectionContext, &cmyk, CLR_CMYK255, &c);
        ClrConvertColor(data->selectionContext, &rgb, CLR_RGB, &cmyk);
        HBRUSH brush = CreateSolidBrush(RGB(rgb.comp[2], rgb.comp[1], rgb.comp[0]));
        FillRect(dc, &row, brush);
        // A brush is made for each line, so it must be deleted here or a tall strip would use up
        // GDI objects with repeated painting.
        DeleteObject(brush);
    }
    if (entries != nullptr) PalUnlockColors(data->palette, data->type);
    FrameRect(dc, &s, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    // Clears the pointer's whole track first, since the triangle drawn earlier may stand at
    // another height.
    RECT pointerArea = {s.right, s.top - 4, s.right + 9, s.bottom + 5};
    FillRect(dc, &pointerArea, GetSysColorBrush(COLOR_BTNFACE));
    if (data->count > 0) {
        // stripPointer counts the entries from the first visible one to the end, so the pointer
        // sinks as the view scrolls down. With the strip from 17 to 117 and 50 entries, the value
        // 50 gives y = 117 - 101 = 16 at the top, and 25 gives 117 - 50 = 67.
        const int y = s.bottom + data->stripPointer * (s.top - s.bottom - 1) / data->count;
        POINT tri[3] = {{s.right + 1, y}, {s.right + 7, y - 4}, {s.right + 7, y + 4}};
        HGDIOBJ oldBrush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
        Polygon(dc, tri, 3);
        SelectObject(dc, oldBrush);
    }
    data->stripPointerDrawn = data->stripPointer;
    RECT up = {s.left - 2, s.top - 16, s.left + 16, s.top};
    RECT down = {s.left - 2, s.bottom, s.left + 16, s.bottom + 16};
    const UINT disabled = fits ? DFCS_INACTIVE : 0;
    DrawFrameControl(dc, &up, DFC_SCROLL, DFCS_SCROLLUP | disabled | (data->dragState == 3 ? DFCS_PUSHED : 0));
    DrawFrameControl(dc, &down, DFC_SCROLL, DFCS_SCROLLDOWN | disabled | (data->dragState == 4 ? DFCS_PUSHED : 0));
}

// Returns 2 for the colour column with its pointer track, 3 for the up arrow, 4 for the down arrow
// and 0 for none of them. ClrPalPress stores the value as dragState, where 1 means a drag that
// began on a cell. The rectangles must match those in DrawStrip.
int StripPart(const ClrCtrlData *data, int x, int y) {
    if (!data->layout.withStrip) return 0;
    const RECT s = data->stripRect;
    if (x >= s.left - 2 && x < s.left + 16 && y >= s.top - 16 && y < s.top) return 3;
    if (x >= s.left - 2 && x < s.left + 16 && y >= s.bottom && y < s.bottom + 16) return 4;
    if (x >= s.left && x <= s.right + 8 && y >= s.top && y < s.bottom) return 2;
    return 0;
}

// Turns a height on the strip into an entry and scrolls its line to the top. With 200 entries on
// 100 pixels, a point 50 down means entry 100, which in 8 columns is row 12. Points beyond the
// ends, as happen while dragging, are limited to the first or last entry.
void StripJump(ClrCtrlData *data, int y) {
    const RECT s = data->stripRect;
    if (s.bottom <= s.top || data->count == 0) return;
    const int entry = ClrViewClamp((y - s.top) * data->count / (s.bottom - s.top), 0, data->count - 1);
    const int perLine = data->layout.horizontal ? data->rows : data->columns;
    ScrollTo(data, perLine > 0 ? entry / perLine : 0);
}

// Makes the entry's colour the control's colour. An index equal to count, from a press below the
// cells, gives a zeroed colour.
void ApplyEntry(ClrCtrlData *data, int index) {
    PalEntry e;
    GetEntry(data, index, &e);
    if (index >= data->count) std::memset(&e.color, 0, sizeof e.color);
    ClrCtrlApplyColor(data, &e.color, 1, reinterpret_cast<LPARAM>(data->hwnd), 1, 0);
}

}  // namespace

// Prepares the record before the first layout. The palette starts as the record's own one, and
// lastHit is -1 because nothing has been hit yet.
void ClrPalInitData(ClrCtrlData *data) {
    PalContext &own = data->ownPalette;
    std::memset(&own, 0, sizeof own);
    // These pointers lead to text buffers inside the same record, so the record must stay at its
    // address; a bytewise copy would still point into the old one.
    own.settingsFile = own.settingsFileText;
    own.paletteDir = own.paletteDirText;
    own.window = data->hwnd;
    own.typeShown = 7;
    data->palette = &own;
    data->selection = 0;
    data->lastHit = -1;
}

void ClrPalFreeData(ClrCtrlData *data) { PalShowType(&data->ownPalette, 0); }

// Maps a client point to an entry index. It gives count for a point below the rows, which callers
// read as the empty space after the palette, and -1 for a point left, above or right of the cells
// or on a cell without an entry. In a horizontal layout of 2 rows with top 3, row 1 and column 4
// give 1 + 7 * 2 = 15.
int ClrPalHitTest(const ClrCtrlData *data, int x, int y) {
    // Before the first layout the sizes may be 0; this check also protects the divisions below.
    if (data->cellWidth <= 0 || data->cellHeight <= 0 || data->rows <= 0 || data->columns <= 0) return -1;
    if (y >= data->rows * data->cellHeight) return data->count;
    if (x < 0 || y < 0) return -1;
    const int i = y / data->cellHeight, j = x / data->cellWidth;
    if (j >= data->columns) return -1;
    int index;
    if (data->layout.horizontal) {
        index = i + (j + data->top) * data->rows;
    } else {
        const int top = data->layout.listMode ? data->top - data->top % data->rows : data->top * data->columns;
        index = j + top + i * data->columns;
    }
    return index >= data->count ? -1 : index;
}

// Works out topMax from the count and the grid and sets the bar to match, so it must run after
// either changes. Top is lowered if it now lies past the end, as after a deletion, but nothing is
// repainted.
void ClrPalUpdateScrollRange(ClrCtrlData *data) {
    const int count = data->count;
    if (data->layout.horizontal) {
        // The lines needed, rounded up, less those shown: 20 entries in 2 rows need 10 columns,
        // and with 8 in view topMax is 2.
        const int needed = data->rows > 0 ? (count + data->rows - 1) / data->rows - data->columns : 0;
        data->topMax = needed > 0 ? needed : 0;
        if (!data->layout.noScrollBar) {
            // Windows hides a standard scroll bar whose minimum equals its maximum, so the range
            // ends at 1 at least; the bar then stays in place and is disabled instead.
            SetScrollRange(data->hwnd, SB_HORZ, 0, data->topMax > 1 ? data->topMax : 1, FALSE);
            EnableScrollBar(data->hwnd, SB_HORZ, data->topMax == 0 ? ESB_DISABLE_BOTH : ESB_ENABLE_BOTH);
        }
    } else {
        const int lastRow = count > 0 && data->columns > 0 ? (count - 1) / data->columns : 0;
        if (data->layout.withStrip) {
            // With the strip the last row may be scrolled right up to the top. Without it
            // scrolling stops when the last row reaches the bottom: 100 entries in 8 columns end
            // in row 12, so with 8 rows in view topMax is 5 instead of 12.
            data->topMax = lastRow;
        } else if (data->rows - 1 >= lastRow) {
            data->topMax = 0;
        } else {
            data->topMax = lastRow - data->rows + 1;
        }
        if (!data->layout.noScrollBar) {
            const bool fits = data->rows - 1 >= lastRow;
            SetScrollRange(data->hwnd, SB_VERT, 0, fits ? 1 : data->topMax, FALSE);
            EnableScrollBar(data->hwnd, SB_VERT, fits ? ESB_DISABLE_BOTH : ESB_ENABLE_BOTH);
        }
    }
    if (data->top > data->topMax) data->top = data->topMax;
}

// Applies a layout from the start: chooses the palette, settles the grid and cell size, then
// counts the entries and derives scroll range, selection and top. That order matters, as each of
// the later values is limited by the ones before. In the layout, 0 rows or columns asks for the
// default grid and -1 for selection or topIndex keeps the selection or scrolls to it. Returns 0
// for a type it can't show or a user palette that is missing.
int ClrPalLayout(ClrCtrlData *data, const PaletteLayout *layout, int forCheckBox, int fixStrip, SIZE *size) {
    const int type = layout->type;
    if (type < 1 || type > 11 || type == PAL_TYPE_LIST) return 0;
    if (type == PAL_TYPE_USER) {
        data->palette = layout->palette != nullptr ? layout->palette : data->selectionContext;
        if (data->palette == nullptr) return 0;
    } else if (type == PAL_TYPE_CURRENT) {
        data->palette = &data->ownPalette;
        // With forCheckBox set, the colour list already in the own palette is kept, neither reset
        // nor added again.
        if (!forCheckBox) {
            PalShowType(&data->ownPalette, PAL_TYPE_CURRENT);
            PalAddListColors(&data->ownPalette, layout->colours, layout->colourCount);
        }
    } else {
        data->palette = &data->ownPalette;
        PalShowType(&data->ownPalette, type);
    }
    data->type = type;
    int defRows, defColumns;
    DefaultGrid(type, &defRows, &defColumns);
    int rows = layout->rows != 0 ? ClrViewClamp(layout->rows, 1, CC_MAX_CELLS) : defRows;
    int columns = layout->columns != 0 ? ClrViewClamp(layout->columns, 1, CC_MAX_CELLS) : defColumns;
    data->convert = 0;
    const int oldSelection = data->selection;
    data->layout = *layout;
    // data->layout keeps the grid's size even when list mode gives data->rows and data->columns
    // other values. CCM_CHECKCHANGED builds its new layout from this copy, so unticking the box
    // can bring the grid back.
    data->layout.columns = columns;
    data->layout.rows = rows;
    // The strip stands in for the scroll bar, so it is dropped when a bar is asked for.
    data->layout.withStrip = layout->noScrollBar ? layout->withStrip : 0;
    // Without a check box of its own a list keeps its state; the box's state wins.
    if (layout->withCheckBox && !fixStrip) {
        MakeCheckBox(data);
    } else {
        ClrCtrlRemoveCheckBox(data);
    }
    const int Wfull = data->geo.viewWidth;
    int Wp = Wfull, Hp = data->geo.viewHeight;
    const bool scrollBar = !layout->noScrollBar;
    if (data->layout.withStrip) Wp -= 30;
    if (scrollBar) {
        if (layout->horizontal)
            Hp -= GetSystemMetrics(9);
        else
            Wp -= GetSystemMetrics(10);
    }
    // The box has to be made or removed before this point, because its line is taken off the
    // height shared out among the cells.
    if (data->checkBox != nullptr) Hp -= DialogCharHeight();
    if (fixStrip) {
        const SIZE frame = FrameOf(data->hwnd);
        Wp -= frame.cx;
        Hp -= frame.cy;
    }
    if (fixStrip && layout->rows == 0 && layout->columns == 0 && !layout->listMode && !layout->horizontal) {
        // Rounds to the nearest number of squares that fits the height, then fills the width with
        // cells of that side. A height of 100 gives 99 / 14, so 7 rows with a side of 14, and a
        // width of 200 then gives 199 / 14 = 14 columns.
        rows = ClrViewClamp(static_cast<int>(static_cast<double>(Hp - 1) / kStripSquare + 0.5), 1, CC_MAX_CELLS);
        const int side = static_cast<int>(static_cast<double>(Hp - 1) / rows + 0.5);
        columns = ClrViewClamp((Wp - 1) / (side > 0 ? side : 1), 1, CC_MAX_CELLS);
    }
    if (layout->listMode) {
        rows = defColumns > CC_MAX_CELLS ? CC_MAX_CELLS : defColumns;
        columns = 1;
        data->cellWidth = Wp - 2;
        data->cellHeight = static_cast<int>(static_cast<double>(Hp) / rows + 0.5);
    } else {
        // Cell sizes are rounded to the nearest pixel, so the grid can end slightly short of or
        // beyond the area: a height of 120 with 8 rows gives 119 / 8 = 14.9, so cells of 15.
        data->cellHeight = static_cast<int>(static_cast<double>(Hp - 1) / rows + 0.5);
        data->cellWidth = static_cast<int>(static_cast<double>(Wp - 1) / columns + 0.5);
    }
    if (data->cellWidth < 1) data->cellWidth = 1;
    if (data->cellHeight < 1) data->cellHeight = 1;
    data->rows = rows;
    data->columns = columns;
    // The 17 pixels at top and bottom hold the 16-pixel arrow buttons, and the 9 on the right hold
    // the pointer. In a very low view bottom ends up above top, which DrawStrip and StripJump
    // check for.
    data->stripRect = {Wfull - 24, 17, Wfull - 9, rows * data->cellHeight - 17};
    if (size != nullptr) {
        // The size handed back is that of whole cells, or the full view width with a strip, not
        // the size that was available.
        size->cx = data->layout.withStrip ? Wfull : data->cellWidth * columns;
        if (scrollBar && !layout->horizontal) size->cx += GetSystemMetrics(9);
        size->cy = data->cellHeight * rows;
        if (scrollBar && layout->horizontal) size->cy += GetSystemMetrics(10);
        if (layout->listMode) size->cy += 1;
    }
    data->count = data->palette != nullptr ? PalGetCount(data->palette, type) : 0;
    ClrPalUpdateScrollRange(data);
    const int wanted = layout->selection == -1 ? oldSelection : layout->selection;
    data->selection = data->count > 0 ? ClrViewClamp(wanted, 0, data->count - 1) : 0;
    if (layout->topIndex == -1) {
        ScrollIntoView(data);
    } else {
        // topIndex is an entry index while top counts lines, so it is divided by the entries in a
        // line: index 50 in 8 columns gives row 6. A list's top is itself an entry index.
        const int perLine = layout->horizontal ? rows : layout->listMode ? 1 : columns;
        data->top = ClrViewClamp(layout->topIndex / perLine, 0, data->topMax);
        if (layout->listMode && !layout->horizontal) data->top -= data->top % rows;
    }
    data->stripPointer = data->count - FirstVisible(data);
    if (data->checkBox != nullptr) {
        const int h = DialogCharHeight();
        SetWindowPos(data->checkBox, nullptr, data->rect.left, data->rect.bottom - h, Wfull, h,
                     SWP_NOZORDER | SWP_NOACTIVATE | SWP_SHOWWINDOW);
        // Setting the state from code also reaches ClrCtrlCheckBoxProc, which posts nothing for
        // BM_SETCHECK, so this does not start another layout.
        SendMessageA(data->checkBox, BM_SETCHECK, layout->listMode ? BST_CHECKED : BST_UNCHECKED, 0);
    }
    ResizeSwatchImages(data);
    return 1;
}

// Locks the palette once for the whole pass and draws the cells row by row; cells past the last
// entry are blanked by DrawCell. data->rows and data->columns must have been set by ClrPalLayout.
void ClrPalPaint(ClrCtrlData *data, HDC dc) {
    HGDIOBJ oldFont = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    const PalEntry *entries = data->palette != nullptr && data->count > 0
                                  ? PalLockColors(data->palette, data->type, 0)
                                  : nullptr;
    const int first = FirstVisible(data);
    // A horizontal fixed strip without a bar gets one more column, cut off by the window's edge.
    const int shownColumns = data->columns + (IsFixStrip(data) && data->layout.horizontal && data->layout.noScrollBar);
    for (int i = 0; i < data->rows; ++i) {
        for (int j = 0; j < shownColumns; ++j) {
            const int index = data->layout.horizontal ? first + i + j * data->rows : first + j + i * data->columns;
            const RECT cell = {j * data->cellWidth, i * data->cellHeight, (j + 1) * data->cellWidth,
                               (i + 1) * data->cellHeight};
            DrawCell(data, dc, cell, index, entries);
        }
    }
    if (entries != nullptr) PalUnlockColors(data->palette, data->type);
    RECT area = {0, 0, shownColumns * data->cellWidth, data->rows * data->cellHeight + 1};
    Frame(dc, area, COLOR_BTNFACE);
    if (data->layout.withStrip) DrawStrip(data, dc);
    SelectObject(dc, oldFont);
}

// Handles a mouse press. The strip is tested first: its column jumps and follows the mouse, its
// arrows scroll and start repeating. Otherwise the cell under the mouse is selected and its colour
// applied, and dragState 1 prepares for a drag.
void ClrPalPress(ClrCtrlData *data, int x, int y) {
    const int part = StripPart(data, x, y);
    if (part != 0) {
        data->dragState = part;
        if (part == 2) StripJump(data, y);
        if (part >= 3) {
            InvalidateRect(data->hwnd, nullptr, FALSE);
            g_repeatInterval = 400;
            g_repeatFirings = -1;
            // Sent directly, so the first scroll step happens at once and not after 400 ms.
            // dragState must already be set, since ClrPalTimer reads the direction from it.
            SendMessageA(data->hwnd, WM_TIMER, CC_TIMER_REPEAT, 0);
            SetTimer(data->hwnd, CC_TIMER_REPEAT, g_repeatInterval, nullptr);
        }
        return;
    }
    const int index = ClrPalHitTest(data, x, y);
    if (index < 0) return;
    data->lastHit = index;
    Select(data, index >= data->count ? data->count - 1 : index);
    ApplyEntry(data, index);
    // A press on the empty space below a user palette starts no drag, so releasing the button
    // there neither moves an entry nor sends a drop.
    data->dragState = index >= data->count && data->type == PAL_TYPE_USER ? 0 : 1;
}

void ClrPalTimer(ClrCtrlData *data) {
    // A WM_TIMER may still arrive after the button was released; with no arrow held, the timer is
    // stopped and nothing scrolls.
    if (data->dragState != 3 && data->dragState != 4) {
        KillTimer(data->hwnd, CC_TIMER_REPEAT);
        return;
    }
    ClrPalScroll(data, data->dragState == 3 ? SB_LINEUP : SB_LINEDOWN, 0);
    // The first call comes at once on the press; the timer's first firing follows after
    // 400 ms, and from its second firing on it fires every 50 ms.
    if (++g_repeatFirings == 1 && g_repeatInterval != 50) {
        g_repeatInterval = 50;
        SetTimer(data->hwnd, CC_TIMER_REPEAT, g_repeatInterval, nullptr);
    }
}

// Without a press the parent is told of the hover, except over the strip's arrows. During a press
// the strip follows the mouse, while a cell drag shows the drag cursor for the user palette or the
// hot cursor for other types.
void ClrPalDrag(ClrCtrlData *data, int x, int y) {
    if (data->dragState == 0) {
        if (StripPart(data, x, y) < 3 && GetParent(data->hwnd) != nullptr)
            SendMessageA(GetParent(data->hwnd), CCN_HOVER, static_cast<WPARAM>(GetDlgCtrlID(data->hwnd)), 0);
        return;
    }
    if (data->dragState == 2) {
        StripJump(data, y);
        return;
    }
    if (data->dragState != 1) return;
    if (data->type == PAL_TYPE_USER) {
        SetCursor(ClrCtrlDragCursor());
        RECT client;
        GetClientRect(data->hwnd, &client);
        // Dragging a user colour above or below the view scrolls one line for each mouse move, so
        // entries out of sight can be reached as a target.
        if (y < 0) ClrPalScroll(data, SB_LINEUP, 0);
        if (y >= client.bottom) ClrPalScroll(data, SB_LINEDOWN, 0);
    } else if (data->hotCursor != nullptr) {
        SetCursor(data->hotCursor);
    }
}

// Ends a press. After a press on the strip it stops the timer and repaints the arrow unpushed.
// After a cell drag it moves the entry if the mouse is still over a user palette, and then sends
// the drop.
void ClrPalRelease(ClrCtrlData *data, int x, int y) {
    const int state = data->dragState;
    if (state >= 2) {
        KillTimer(data->hwnd, CC_TIMER_REPEAT);
        data->dragState = 0;
        InvalidateRect(data->hwnd, nullptr, FALSE);
        return;
    }
    if (state != 1) return;
    RECT view;
    GetClientRect(data->hwnd, &view);
    // PtInRect leaves out the right and bottom edges; one extra pixel all round makes a release
    // right on the border count as inside.
    InflateRect(&view, 1, 1);
    const POINT p = {x, y};
    if (PtInRect(&view, p) && data->type == PAL_TYPE_USER && data->palette != nullptr && data->count > 0) {
        int target = ClrPalHitTest(data, x, y);
        // A release past the last entry moves the dragged one to the end.
        if (target >= data->count || target < 0) target = data->count - 1;
        if (target != data->selection && data->selection >= 0) {
            PalMoveColor(data->palette, data->selection, target);
            data->selection = target;
            data->paletteChanged = 1;
            InvalidateRect(data->hwnd, nullptr, FALSE);
        }
    }
    // Receivers read screen coordinates, inside the view as outside.
    ClrCtrlSendDrop(data, p);
}

// Turns a scroll bar code into a new top. A list steps by a full page of rows even for a single
// line. A grid's page is one line less than is shown, so with 8 rows it moves by 7 and one row
// stays in sight. Codes not listed, such as the end of a scroll, are ignored.
void ClrPalScroll(ClrCtrlData *data, int code, int position) {
    const bool list = data->layout.listMode && !data->layout.horizontal;
    const int line = list ? data->rows : 1;
    const int page = (data->layout.horizontal ? data->columns : data->rows) - 1;
    int top = data->top;
    switch (code) {
    case SB_LINEUP: top -= line; break;
    case SB_LINEDOWN: top += line; break;
    case SB_PAGEUP: top -= page > 0 ? page : 1; break;
    case SB_PAGEDOWN: top += page > 0 ? page : 1; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: top = position; break;
    default: return;
    }
    ScrollTo(data, top);
    // Paints at once, so that during auto-repeat or a thumb drag each step is seen before the next
    // one.
    UpdateWindow(data->hwnd);
}

// Handles the palette messages for the view and the strip. The return value says whether the
// message was taken, the answer itself goes into result; a request that can't be met still counts
// as taken, with result 0.
int ClrPalMessage(ClrCtrlData *data, UINT message, WPARAM w, LPARAM l, LRESULT *result) {
    *result = 0;
    // Comes before the view test because adding a colour works on the user palette, even while the
    // control shows another kind of view.
    if (message == CCM_ADDCOLOR) {
        AppendFromParent(data);
        return 1;
    }
    if (data->viewKind != CCV_PALETTE && !IsFixStrip(data)) return 0;
    switch (message) {
    case CCM_DROPCOLOR: Drop(data, {static_cast<LONG>(w), static_cast<LONG>(l)}); return 1;
    case CCM_DELETECOLOR:
        if (data->type != PAL_TYPE_USER || data->count == 0) return 1;
        if (PalDeleteColor(data->palette, data->selection) < 0) return 1;
        Recount(data);
        // The index stays where it was, so the next entry moves into the selection; after deleting
        // the last one, the new last entry is selected, and an empty palette gives 0.
        data->selection = data->count > 0 ? ClrViewClamp(data->selection, 0, data->count - 1) : 0;
        SetBarPos(data);
        data->paletteChanged = 1;
        InvalidateRect(data->hwnd, nullptr, FALSE);
        return 1;
    case CCM_GETSELCOLOR: {
        if (l == 0) return 1;
        GetEntry(data, data->selection, reinterpret_cast<PalEntry *>(l));
        *result = data->count > 0;
        return 1;
    }
    case CCM_REPLACECOLOR: {
        if (data->type != PAL_TYPE_USER || data->count == 0) return 1;
        PalEntry e;
        AskParent(data, &e);
        if (PalSetColor(data->palette, data->selection, &e.color, e.name)) RepaintViewCell(data, data->selection);
        data->paletteChanged = 1;
        return 1;
    }
    case CCM_CHECKCHANGED: {
        if (data->checkBox == nullptr) return 1;
        const int checked = SendMessageA(data->checkBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
        // Nothing is laid out again unless the box and the layout disagree. The two are compared
        // as numbers, so listMode has to be 0 or 1.
        if (checked == data->layout.listMode) return 1;
        PaletteLayout layout = data->layout;
        layout.listMode = checked;
        // Given as an entry index, which ClrPalLayout converts into lines of the new form, so list
        // and grid open at about the same colours.
        layout.topIndex = FirstVisible(data);
        layout.selection = data->selection;
        data->relayoutBusy = 1;
        ClrCtrlSetViewData(data, CCV_PALETTE, &layout);
        data->relayoutBusy = 0;
        return 1;
    }
    case CCM_SETSEL: {
        const int index = static_cast<int>(w);
        if (index < 0 || index >= data->count) return 1;
        // Choosing the same entry again is skipped unless the palette has changed. Index 0 still
        // goes through, since 0 is also the selection of a new record for which no colour was
        // chosen.
        if (index == data->selection && index != 0 && !data->paletteChanged) return 1;
        Select(data, index);
        PalEntry e;
        GetEntry(data, index, &e);
        // The colour is set directly, whereas a press by the user goes through ClrCtrlApplyColor.
        data->current = e.color;
        data->drawn = e.color;
        ScrollIntoView(data);
        SetBarPos(data);
        data->paletteChanged = 0;
        InvalidateRect(data->hwnd, nullptr, FALSE);
        return 1;
    }
    case CCM_GETSEL: *result = data->selection; return 1;
    case CCM_REDRAWPALETTE: InvalidateRect(data->hwnd, nullptr, FALSE); return 1;
    case CCM_SETTOPINDEX: {
        *result = FirstVisible(data);
        const int index = static_cast<int>(w);
        // The message carries an entry index, which is converted to the unit of top as in
        // FirstVisible. The answer, taken beforehand, is the index that was at the top before the
        // scroll.
        int top = data->layout.horizontal ? index / data->rows : data->layout.listMode ? index : index / data->columns;
        if (data->layout.listMode && !data->layout.horizontal) top -= top % data->rows;
        ScrollTo(data, top);
        return 1;
    }
    case CCM_GETTOPINDEX: *result = FirstVisible(data); return 1;
    case CCM_GETCOLORATCURSOR: {
        // Uses the mouse position at the time of the call, not one carried by the message. Over no
        // entry the answer is 0 and the caller's buffer is left alone.
        POINT p;
        GetCursorPos(&p);
        ScreenToClient(data->hwnd, &p);
        const int index = ClrPalHitTest(data, p.x, p.y);
        if (index < 0 || index >= data->count || l == 0) return 1;
        GetEntry(data, index, reinterpret_cast<PalEntry *>(l));
        *result = 1;
        return 1;
    }
    default: return 0;
    }
}

LRESULT CALLBACK ClrCtrlCheckBoxProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    // The button handles the message first, so its tick already has the new state when the control
    // reads it with BM_GETCHECK.
    const LRESULT result = CallWindowProcA(ClrUIGetButtonProc(), hwnd, message, w, l);
    if (message == WM_LBUTTONUP || (message == WM_KEYUP && w == VK_SPACE) || message == BM_SETCHECK) {
        HWND control = static_cast<HWND>(GetPropA(hwnd, "CTRLPROP"));
        // Posted and not sent, so the new layout is made after this procedure has returned.
        if (control != nullptr && message != BM_SETCHECK) PostMessageA(control, CCM_CHECKCHANGED, 0, 0);
    }
    return result;
}

// Replaces what the caller left open, 0 for type, rows and columns and -1 for selection and
// topIndex, with the control's present values. If size is given, it also gets the size for that
// layout at the current cell size. Nothing in the control changes; 0 is returned without a record
// or layout.
int ClrCtrlFillLayout(HWND window, PaletteLayout *layout, SIZE *size) {
    ClrCtrlData *data = ClrCtrlGetData(window);
    if (data == nullptr || layout == nullptr) return 0;
    if (layout->type == 0) layout->type = data->type;
    if (layout->type == PAL_TYPE_USER && layout->palette == nullptr) layout->palette = data->palette;
    if (layout->columns == 0) layout->columns = data->layout.listMode ? 1 : data->columns;
    if (layout->rows == 0) layout->rows = data->rows;
    if (layout->selection == -1) layout->selection = data->selection;
    if (layout->topIndex == -1) layout->topIndex = FirstVisible(data);
    if (size != nullptr) {
        const bool scrollBar = !layout->noScrollBar;
        size->cx = layout->withStrip && layout->noScrollBar ? data->geo.viewWidth
                                                            : data->cellWidth * (layout->listMode ? 1 : layout->columns);
        if (scrollBar && !layout->horizontal) size->cx += GetSystemMetrics(9);
        size->cy = data->cellHeight * layout->rows;
        if (scrollBar && layout->horizontal) size->cy += GetSystemMetrics(10);
        if (layout->listMode) size->cy += 1;
    }
    return 1;
}

/* ---- The fixed palette strip -------------------------------------------------------------- */

LRESULT CALLBACK FixPaletteWndProc(HWND hwnd, UINT message, WPARAM w, LPARAM l) {
    // The record does not exist before this message, so it is handled ahead of the common part.
    // Returning -1 makes Windows abandon the creation of the window.
    if (message == WM_CREATE) {
        const auto *create = reinterpret_cast<const CREATESTRUCTA *>(l);
        if (ClrCtrlCreateData(hwnd) == nullptr) return -1;
        ClrCtrlGetData(hwnd)->viewKind = CCV_PALETTE;
        // The creation parameter is a pointer to a window handle, not the handle itself; without
        // it the strip has no owner and sends no notifications.
        HWND owner = create->lpCreateParams != nullptr ? *static_cast<HWND const *>(create->lpCreateParams) : nullptr;
        SetWindowLongA(hwnd, FIX_WORD_OWNER, reinterpret_cast<LONG>(owner));
        return 0;
    }
    LRESULT common = 0;
    ClrCtrlData *data = nullptr;
    // The cases below use data without checking it, so they rely on this call having set it when
    // it returns 0.
    if (ClrCtrlCommonMessage(hwnd, message, w, l, kPalViewFile, CCM_GETTOPINDEX, &data, &common)) return common;
    HWND owner = reinterpret_cast<HWND>(GetWindowLongA(hwnd, FIX_WORD_OWNER));
    switch (message) {
    case WM_SIZE:
        if (data->attached) {
            data->count = data->palette != nullptr ? PalGetCount(data->palette, data->type) : 0;
            ClrPalUpdateScrollRange(data);
        }
        return 0;
    // Reports the background as erased; the cells fill their own, and skipping the erase avoids
    // flicker.
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        // Before the first FSM_SETLAYOUT there may be no rows yet, and then nothing is drawn.
        if (data->rows > 0) ClrPalPaint(data, dc);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN:
        // With the mouse captured, a release outside the window also arrives here. The captured
        // word marks that the press began on the strip, so a stray release is ignored.
        SetCapture(hwnd);
        SetWindowWord(hwnd, FIX_WORD_CAPTURED, 1);
        return 0;
    case WM_LBUTTONUP:
    case WM_RBUTTONUP: {
        if (GetWindowWord(hwnd, FIX_WORD_CAPTURED) == 0) return 0;
        SetWindowWord(hwnd, FIX_WORD_CAPTURED, 0);
        ReleaseCapture();
        // Read as signed values, because under capture a point left of or above the window has
        // negative coordinates.
        const POINT p = {static_cast<short>(LOWORD(l)), static_cast<short>(HIWORD(l))};
        RECT client;
        GetClientRect(hwnd, &client);
        // A popup strip closes when the button is released outside it. The handler returns
        // straight after, as the window no longer exists.
        if (!PtInRect(&client, p) && (GetWindowLongA(hwnd, GWL_STYLE) & WS_POPUP)) {
            DestroyWindow(hwnd);
            return 0;
        }
        const int index = ClrPalHitTest(data, p.x, p.y);
        if (index < 0) return 0;
        data->lastHit = index;
        Select(data, index >= data->count ? data->count - 1 : index);
        PalEntry e;
        GetEntry(data, index, &e);
        if (index >= data->count) std::memset(&e.color, 0, sizeof e.color);
        data->current = data->drawn = e.color;
        // Stored before the owner is notified, so that the owner can ask with FSM_GETPICKBUTTON,
        // while handling the message, which button was used.
        SetWindowWord(hwnd, FIX_WORD_BUTTON, message == WM_LBUTTONUP ? 1 : 2);
        // The control id in the message is 0, so the owner has to recognise the strip by the
        // window handle in lParam.
        if (owner != nullptr) SendMessageA(owner, WM_COMMAND, MAKEWPARAM(0, CCN_COLORCHANGED), reinterpret_cast<LPARAM>(hwnd));
        return 0;
    }
    case WM_MOUSEMOVE:
        if (owner != nullptr) SendMessageA(owner, WM_COMMAND, MAKEWPARAM(0, CCN_HOVER), reinterpret_cast<LPARAM>(hwnd));
        return 0;
    case WM_HSCROLL:
    case WM_VSCROLL: ClrPalScroll(data, LOWORD(w), static_cast<short>(HIWORD(w))); return 0;
    case CCM_LINEUP: ClrPalScroll(data, SB_LINEUP, 0); return 0;
    case CCM_LINEDOWN: ClrPalScroll(data, SB_LINEDOWN, 0); return 0;
    case CCM_PAGEUP: ClrPalScroll(data, SB_PAGEUP, 0); return 0;
    case CCM_PAGEDOWN: ClrPalScroll(data, SB_PAGEDOWN, 0); return 0;
    case FSM_GETPICKBUTTON: return GetWindowWord(hwnd, FIX_WORD_BUTTON);
    case FSM_SETLAYOUT: {
        if (l == 0) return 0;
        const auto *layout = reinterpret_cast<const PaletteLayout *>(l);
        RECT r;
        GetClientRect(hwnd, &r);
        // A strip that is not attached takes its geometry from its own client area at the time of
        // the call; an attached one keeps the rectangle and geometry already in its record.
        if (!data->attached) {
            data->rect = r;
            RECT local = {0, 0, r.right, r.bottom};
            ClrCtrlLayout(&data->geo, &local);
        }
        SIZE size;
        if (!ClrPalLayout(data, layout, 0, 1, &size)) return 0;
        if (layout->horizontal && layout->noScrollBar) {
            // A partly visible last column; the window stays where it is.
            InvalidateRect(hwnd, nullptr, FALSE);
            return 1;
        }
        SetScrollRange(hwnd, layout->horizontal ? SB_HORZ : SB_VERT, 0, 0, FALSE);
        // The size from ClrPalLayout leaves out the window's border, while SetWindowPos expects
        // the outer size, so the border is added here.
        const SIZE frame = FrameOf(hwnd);
        size.cx += frame.cx;
        size.cy += frame.cy;
        const int left = data->rect.left + (data->rect.right - data->rect.left - size.cx) / 2;
        const int top = data->rect.top + (data->rect.bottom - data->rect.top - size.cy) / 2;
        SetWindowPos(hwnd, nullptr, left, top, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        InvalidateRect(hwnd, nullptr, FALSE);
        return 1;
    }
    default: break;
    }
    // The palette messages are recognised by their numeric range, so a new one has to lie between
    // these two to be passed on.
    if (message >= CCM_DROPCOLOR && message <= CCM_GETTOPINDEX) {
        LRESULT result = 0;
        if (message == CCM_SETSEL) {
            ClrPalMessage(data, message, w, l, &result);
            // ClrPalMessage may return early when the selection is unchanged; the strip is
            // repainted regardless.
            InvalidateRect(hwnd, nullptr, FALSE);
            return result;
        }
        if (ClrPalMessage(data, message, w, l, &result)) return result;
        return 0;
    }
    return DefWindowProcA(hwnd, message, w, l);
}
