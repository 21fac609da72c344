// Fill samples and the library pickers of the fill panels and pattern dialogs.
#include "fills/ui/fillsample.h"

#include <cstdio>
#include <cstring>

#include "graphics/colour/colour.h"
#include "ui/colour/colourui.h"
#include "base/base.h"
#include "ui/framework/framework.h"
#include "fills/fills.h"
#include "fills/ui/fcpattern.h"
#include "fills/ui/filldlgmsg.h"
#include "fills/ui/fillpage.h"
#include "fills/ui/fountainpreview.h"
#include "ui/controls/controls.h"
#include "fills/ui/patterndlg.h"
#include "resources/resource.h"
#include "drawing/helpers/drawhelpers.h"
#include "ui/look/look.h"
#include "fills/ui/fillsuipriv.h"

namespace {

// Draws fills into device contexts and lets the user pick, delete and import entries of the
// pattern and texture libraries. PaintFillSample keeps a rendered picture in the dialog state and
// redraws it through PaintFillRecord only when it is dirty or has another size than the window;
// other paints just copy it. The pickers hand a LibraryCell to a grid, which calls back into
// DrawLibraryCell for its cells, and ApplyPick then loads the chosen index into the fill record.
// The record's type selects the library throughout, and vector patterns also need the dialog's
// list box, since their file names are looked up there by index.
void FillWhite(HDC dc, const RECT &r) { FillRect(dc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH))); }

// LineTo leaves out its end point, so callers pass an end one step past the last pixel they want
// drawn.
void Line(HDC dc, int x0, int y0, int x1, int y1) {
    MoveToEx(dc, x0, y0, nullptr);
    LineTo(dc, x1, y1);
}

// The white box crossed by both diagonals that stands for a missing picture.
void CrossedBox(HDC dc, const RECT &r) {
    FillWhite(dc, r);
    HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
    Line(dc, r.left, r.top, r.right, r.bottom);
    // The end lies one pixel above the box because LineTo omits it: in a 10 by 10 box at 0,0 the
    // line runs from 0,9 towards 10,-1 and its last drawn pixel is 9,0, the upper right corner.
    Line(dc, r.left, r.bottom - 1, r.right, r.top - 1);
    SelectObject(dc, old);
}

// Bitmap 22542 stretched over the rectangle, read through its own bit count.
void DrawPlaceholder(HDC dc, const RECT &r) {
    // Every step falls through to null or 0 when the one before failed, so a single test below
    // covers a missing module, resource or lock. Resource memory obtained this way is not freed by
    // the caller.
    HMODULE module = UtilGetResourceModule();
    HRSRC found = module != nullptr ? FindResourceA(module, MAKEINTRESOURCEA(IDB_FILL_TEXTURE_WAIT), RT_BITMAP)
                                    : nullptr;
    HGLOBAL loaded = found != nullptr ? LoadResource(module, found) : nullptr;
    const auto *data = loaded != nullptr ? static_cast<const uint8_t *>(LockResource(loaded)) : nullptr;
    const DWORD size = found != nullptr ? SizeofResource(module, found) : 0;
    if (data == nullptr || size < sizeof(BITMAPINFOHEADER)) return;
    const auto *header = reinterpret_cast<const BITMAPINFOHEADER *>(data);
    const uint32_t bits = header->biBitCount;
    // The header's own size is used below as an offset into the resource, so it must cover the
    // fields read here and stay within the resource. The bit count limit also keeps the shift and
    // the row arithmetic in range.
    if (header->biSize < sizeof(BITMAPINFOHEADER) || header->biSize > size || bits == 0 || bits > 32) return;
    // Up to 8 bits per pixel a colour table of 2^bits four-byte entries is taken to follow the
    // header: 8 bits give 256 entries, so with a 40-byte header the pixels start at 40 + 1024 =
    // 1064.
    const uint64_t colours = bits <= 8 ? (1u << bits) : 0;
    // A negative height marks a top-down bitmap; only the number of rows matters here. Widening
    // before the negation keeps the smallest 32-bit value from overflowing.
    const uint64_t height = header->biHeight < 0 ? -int64_t(header->biHeight) : header->biHeight;
    // Bitmap rows are padded to whole 32-bit words: 10 pixels of 8 bits are 80 bits, (80 + 31) /
    // 32 = 3 words, so 12 bytes a row. A width of zero or less counts as 0 and is rejected below.
    const uint64_t rows = (uint64_t(header->biWidth > 0 ? header->biWidth : 0) * bits + 31) / 32 * 4 * height;
    const uint64_t at = header->biSize + 4 * colours;
    // All pixel rows must lie inside the resource, since StretchDIBits reads them straight from
    // its memory.
    if (header->biWidth <= 0 || rows == 0 || at + rows > size) return;
    const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    StretchDIBits(dc, r.left, r.top, r.right - r.left, r.bottom - r.top, 0, 0, header->biWidth,
                  static_cast<int>(height), data + at, reinterpret_cast<const BITMAPINFO *>(data), DIB_RGB_COLORS,
                  SRCCOPY);
    SetStretchBltMode(dc, oldMode);
}

// The cached picture: a memory context holding a w by h bitmap; false when it cannot
// be had.
bool SampleSurface(HDC dc, FillDialogState *state, int w, int h) {
    if (state->sampleBitmap != nullptr) {
        BITMAP b;
        // A bitmap of another size goes with its context: deleting the context frees it.
        if (GetObjectA(state->sampleBitmap, sizeof b, &b) != sizeof b || b.bmWidth != w || b.bmHeight != h)
            FillSampleFreeCache(state);
    }
    if (state->sampleDC == nullptr) state->sampleDC = CreateCompatibleDC(dc);
    if (state->sampleDC == nullptr) return false;
    if (state->sampleBitmap == nullptr) {
        // Made compatible with the target context, not with the new memory context: that one
        // starts with a monochrome bitmap, and a bitmap compatible with it would be monochrome
        // too.
        state->sampleBitmap = CreateCompatibleBitmap(dc, w, h);
        if (state->sampleBitmap == nullptr) return false;
        // The bitmap stays selected for as long as the cache lives, so painting and copying need
        // no further selection. The context's first bitmap need not be put back, because
        // FillSampleFreeCache deletes the whole context.
        SelectObject(state->sampleDC, state->sampleBitmap);
    }
    return true;
}

// The kinds listed here get the corner glyph on their sample.
bool HasCorner(int button) {
    switch (button) {
    case FILLPAGE_BUTTON_TWO_COLOR:
    case FILLPAGE_BUTTON_FULL_COLOR:
    case FILLPAGE_BUTTON_VECTOR:
    case FILLPAGE_BUTTON_TEXTURE: return true;
    default: return false;
    }
}

// A list box entry's vector-pattern file, or "".
void VectorFileName(HWND dialog, int listItem, int index, char *path, int size) {
    const char *name = PatternVectorFileName(GetDlgItem(dialog, listItem), index);
    std::snprintf(path, static_cast<size_t>(size), "%s", name != nullptr ? name : "");
}

}  // namespace

// ---- Painting -------------------------------------------------------------------------

void PaintFillSample(HWND window, HDC dc, int currentButton, FillDialogState *state) {
    // A window without area is left alone, as no bitmap of that size could be cached.
    if (window == nullptr || dc == nullptr || state == nullptr) return;
    RECT client;
    GetClientRect(window, &client);
    const int w = client.right, h = client.bottom;
    if (w <= 0 || h <= 0) return;
    ClrUIContext *colours = FillDialogColours(state);
    // A picture that does not exist yet, or no longer fits the window, is made as well.
    bool fits = false;
    if (state->sampleDC != nullptr && state->sampleBitmap != nullptr) {
        BITMAP b;
        // Checked apart from the dirty flag, because resizing the window does not set that flag.
        // The stored bitmap's real size is compared, so no separate record of the size is needed.
        fits = GetObjectA(state->sampleBitmap, sizeof b, &b) == sizeof b && b.bmWidth == w && b.bmHeight == h;
    }
    if (state->sampleDirty || !fits) {
        if (state->currentFill.type == FILL_TEXTURE) {
            // Making a texture takes a while: show the placeholder meanwhile.
            FillRect(dc, &client, UiGetFaceBrush());
            // Goes straight to the window, not into the cache, so that it is visible while the
            // texture is computed. The copy at the end covers it; if no surface can be made, it
            // stays on screen.
            DrawPlaceholder(dc, client);
        }
        if (!SampleSurface(dc, state, w, h)) return;
        if (colours != nullptr) PalSelect(colours, state->sampleDC);
        PaintFillRecord(state->sampleDC, &state->currentFill, &client, state);
        // Cleared only after the picture has been drawn; on the early return above the flag keeps
        // its value and a later paint tries again.
        state->sampleDirty = 0;
    }
    if (colours != nullptr) PalSelect(colours, dc);
    BitBlt(dc, 0, 0, w, h, state->sampleDC, 0, 0, SRCCOPY);
    // Drawn on the window after the copy, so the cached picture stays free of the glyph and does
    // not depend on the current button. In a 100 by 60 window the glyph's box runs from 84,44 to
    // 96,56, leaving a 4-pixel margin.
    if (HasCorner(currentButton)) {
        const RECT corner = {w - 16, h - 16, w - 4, h - 4};
        Ui3DDrawCornerGlyph(dc, &corner, 512);
    }
}

void FillSampleFreeCache(FillDialogState *state) {
    if (state == nullptr) return;
    // The context has to go first: a bitmap cannot be deleted while it is selected into a context.
    if (state->sampleDC != nullptr) {
        DeleteDC(state->sampleDC);
        state->sampleDC = nullptr;
    }
    if (state->sampleBitmap != nullptr) {
        DeleteObject(state->sampleBitmap);
        state->sampleBitmap = nullptr;
    }
    // The next paint must draw the picture anew, since nothing is left to copy.
    state->sampleDirty = 1;
}

// Paints one fill by its type, for the cached sample as well as for other callers. The record is
// only read. A type without a case, or one whose colour context or brush is absent, leaves the
// rectangle as it was.
void PaintFillRecord(HDC dc, const FillRecord *record, const RECT *rect, FillDialogState *state) {
    if (dc == nullptr || record == nullptr || rect == nullptr) return;
    ClrUIContext *colours = FillDialogColours(state);
    if (colours != nullptr) PalSelect(colours, dc);
    const RECT &r = *rect;
    switch (record->type) {
    case FILL_NONE: {
        FillWhite(dc, r);
        HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
        Line(dc, r.left, r.top, r.right, r.bottom);
        SelectObject(dc, old);
        break;
    }
    case FILL_UNIFORM:
        if (colours != nullptr) {
            if (HBRUSH brush = ClrCreateBrush(colours, dc, &record->uniform.color, 0)) {
                FillRect(dc, &r, brush);
                // The brush is created for this one call and belongs to it; the PostScript brush
                // further down belongs to the state and is therefore not deleted.
                DeleteObject(brush);
            }
        }
        break;
    case FILL_FOUNTAIN: {
        // The step count comes from the dialog's context; without a state or context 50 steps are
        // used.
        const int steps = state != nullptr && state->context != nullptr ? state->context->defaultSteps : 50;
        FountainPreview(dc, colours, r.left, r.top, r.right, r.bottom, steps, record);
        break;
    }
    case FILL_POSTSCRIPT:
        if (state != nullptr && state->postScriptBrush != nullptr) FillRect(dc, &r, state->postScriptBrush);
        break;
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2:
        // The white ground is laid first, so whatever the pattern drawing does not cover shows
        // white instead of earlier pixels.
        FillWhite(dc, r);
        PatternDrawTwoColour(dc, &r, &record->twoColor, 0, colours);
        break;
    case FILL_COLORBITMAP: DrawFullColorSample(colours, record->tiled.picture, dc, &r); break;
    case FILL_VECTOR:
        FillWhite(dc, r);
        PatternDrawVector(dc, &r, record->tiled.tileData, colours, nullptr, 1);
        break;
    case FILL_TEXTURE: {
        // The preview gets the address of a local copy, so nothing it may write there reaches the
        // caller's constant record.
        TextureSpec texture = record->texture.description;
        TxrDrawPreview(colours, &texture, dc, &r, 129, 129);
        break;
    }
    default: break;
    }
}

void DrawLibraryPattern(HDC dc, const RECT *rect, int index, ClrUIContext *colours) {
    if (dc == nullptr || rect == nullptr) return;
    TwoColorPatternFill part;
    // Fills in the remaining fields before the pattern is set, because the drawing call takes a
    // whole fill part and not just a pattern handle.
    InitTwoColorPatternFill(&part);
    part.pattern = PatLibLoad(index);
    if (part.pattern == 0) return;
    PatternDrawTwoColour(dc, rect, &part, 0, colours);
    // The handle loaded for this cell is owned here and freed after drawing; unlike in ApplyPick
    // it never enters a record.
    MemFree(part.pattern);
}

// The cell painter shared by the popup and the drop-down grid. The value it gets stands for the
// LibraryCell that the picker was opened with, so that structure must exist for as long as the
// grid can repaint. A null cell or record draws nothing.
void DrawLibraryCell(HDC dc, const RECT *rect, int index, uint32_t cellValue) {
    const LibraryCell *cell = reinterpret_cast<const LibraryCell *>(static_cast<uintptr_t>(cellValue));
    if (dc == nullptr || rect == nullptr || cell == nullptr || cell->record == nullptr) return;
    switch (cell->record->type) {
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2: DrawLibraryPattern(dc, rect, index, cell->colours); break;
    case FILL_COLORBITMAP: TileDrawThumbnail(cell->colours, index, dc, rect); break;
    case FILL_VECTOR: {
        char path[MAX_PATH] = "";
        VectorFileName(cell->listDialog, cell->listItem, index, path, sizeof path);
        // An entry whose preview cannot be drawn still gets a visible cell, so the grid positions
        // keep matching the list indexes.
        if (!VecPatDrawPreview(path, dc, rect, 1, nullptr)) CrossedBox(dc, *rect);
        break;
    }
    case FILL_TEXTURE:
        TxrDrawByIndex(cell->colours, cell->record->texture.description.library, index, dc, rect, 65, 65);
        break;
    default: break;
    }
}

// ---- Pickers --------------------------------------------------------------------------

int ShowLibraryPopup(HWND parent, const RECT *rect, HMENU menu, int count, LibraryCell *host) {
    if (count <= 0) return -1;
    return GridPickerPopup(parent, nullptr, rect, 192, 144, 4, 3, DrawLibraryCell,
                           static_cast<uint32_t>(reinterpret_cast<uintptr_t>(host)), count, -1, 0, 0, menu,
                           IDH_LIBRARY_POPUP, CfgGet3DLook());
}

namespace {

// Entries of the record type's library; `listCount` is the vector list's.
int LibraryCount(const FillRecord *record, int listCount) {
    // The two-colour library must open before it can be counted; a failure counts as empty. Vector
    // patterns have no count of their own here, so the caller passes the length of its list box.
    switch (record->type) {
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2: return PatLibOpen() ? PatLibGetCount() : 0;
    case FILL_COLORBITMAP: return TileCount();
    case FILL_VECTOR: return listCount;
    case FILL_TEXTURE: return TxrCountTextures(record->texture.description.library);
    default: return 0;
    }
}

// Applies pick `index` of the record type's library to the record.
void ApplyPick(FillRecord *record, int index, HWND listDialog, int listItem, HWND parent) {
    // Changes the record only when the picked pattern or picture could be loaded. The callers
    // return the index either way, so their result says what was picked and not whether loading it
    // worked.
    switch (record->type) {
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2:
        if (MemHandle pattern = PatLibLoad(index)) record->twoColor.pattern = PatLibIntern(pattern);
        break;
    case FILL_COLORBITMAP:
        if (UdxImage *image = TileLoad(index)) {
            // The new entry is registered before the old one is released, so a failure leaves the
            // record with its present picture.
            const uint32_t entry = FillAddImageEntry(image);
            if (entry == 0) break;
            if (record->tiled.picture != 0) ReleaseImageEntry(record->tiled.picture);
            record->tiled.picture = entry;
        }
        break;
    case FILL_VECTOR: {
        char path[MAX_PATH] = "";
        VectorFileName(listDialog, listItem, index, path, sizeof path);
        if (path[0] == '\0' || !VecPatImport(VECPAT_IMPORT_DRAWING, record, path, 0, parent, nullptr)) break;
        // Runs only after a successful import, when the record holds the new drawing.
        VecPatSetPictureRect(record, path);
        break;
    }
    case FILL_TEXTURE: TxrSelectByIndex(&record->texture.description, index); break;
    default: break;
    }
}

// A range test, so it relies on the library kinds being numbered between these two constants. A
// kind in that range without a library would pass here but be counted as 0 by LibraryCount.
bool HasLibrary(const FillRecord *record) { return record->type >= FILL_MONOBITMAP1 && record->type <= FILL_TEXTURE; }

// The grid menus, loaded once for the process: the grids keep the handles they were
// given and never destroy them.
HMENU GridMenu(bool texture) {
    static HMENU menus[2];
    HMENU &menu = menus[texture ? 1 : 0];
    // A failed load leaves the slot null, so the next call tries again. The returned popup is part
    // of the loaded menu and must not be destroyed by callers.
    if (menu == nullptr)
        menu = LoadMenuA(UtilGetResourceModule(), MAKEINTRESOURCEA(texture ? IDM_LIBRARY_TEXTURE : IDM_FCP_GRID));
    return menu != nullptr ? GetSubMenu(menu, 0) : nullptr;
}

// The drop-down grid's C interface calls its cell painter with the control's window, the
// value and then the rectangle, in the system's calling convention.
void CALLBACK DrawGridCell(HWND, HDC dc, int cell, const RECT *rect, DWORD_PTR data) {
    DrawLibraryCell(dc, rect, cell, static_cast<uint32_t>(data));
}

}  // namespace

// Opens the popup beside the anchor item, waits for the pick and applies it to the record. The
// answer is the picked index, or -1 when the record has no library, the library is empty or
// nothing was picked.
int PickFromLibrary(HWND parent, int listItem, int anchorItem, FillRecord *record, ClrUIContext *colours, int count,
                    int fromDialog) {
    if (parent == nullptr || record == nullptr || !HasLibrary(record)) return -1;
    const int entries = LibraryCount(record, count);
    if (entries <= 0) return -1;
    FillPatternCommand command = nullptr;
    if (fromDialog) {
        if (const FillDialogState *state = FillStateOfPanel(parent)) command = state->patternCommand;
    }
    const bool texture = record->type == FILL_TEXTURE;
    // Loaded afresh for each call, unlike the menus of GridMenu, because items are greyed or
    // deleted below and a shared menu would carry those changes into other grids.
    HMENU menu = LoadMenuA(UtilGetResourceModule(), MAKEINTRESOURCEA(texture ? IDM_LIBRARY_TEXTURE : IDM_FCP_GRID));
    HMENU popup = menu != nullptr ? GetSubMenu(menu, 0) : nullptr;
    if (popup != nullptr) {
        if (texture) {
            EnableMenuItem(popup, 111, MF_BYCOMMAND | MF_GRAYED);
        } else if (record->type == FILL_VECTOR && command != nullptr) {
            // The owning dialog's callback decides for this record whether command 103 is
            // available. For other kinds, or without a callback, the item is removed altogether.
            EnableMenuItem(popup, 103, MF_BYCOMMAND | (command(record, 0) ? MF_ENABLED : MF_GRAYED));
        } else {
            DeleteMenu(popup, 103, MF_BYCOMMAND);
        }
    }
    RECT item = {};
    if (HWND anchor = GetDlgItem(parent, anchorItem)) {
        GetWindowRect(anchor, &item);
        // Turns the screen rectangle into the parent's client coordinates; the count 2 treats it
        // as two corner points. If the anchor item does not exist, the rectangle stays zero and
        // the popup is placed at the client origin.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&item), 2);
    }
    // An empty rectangle at the anchor's upper right corner: an anchor from 10,20 to 90,60 gives
    // 90,20,90,20.
    const RECT corner = {item.right, item.top, item.right, item.top};
    // May live on the stack, because the popup call returns only with its result and the cells are
    // drawn before that.
    LibraryCell cell = {record, colours, parent, listItem};
    const int index = ShowLibraryPopup(parent, &corner, popup, entries, &cell);
    // Destroying the loaded menu also destroys its popup, so this has to wait until the grid has
    // closed.
    if (menu != nullptr) DestroyMenu(menu);
    if (index >= 0 && index < entries) ApplyPick(record, index, parent, listItem, parent);
    return index;
}

int PickFromLibraryTest(HWND parent, int listItem, int anchorItem, FillRecord *record, ClrUIContext *colours,
                        int count, int fromDialog) {
    // Index 0 is a valid pick, hence the comparison with 0 instead of a plain truth test.
    return PickFromLibrary(parent, listItem, anchorItem, record, colours, count, fromDialog) >= 0 ? 1 : 0;
}

// Sets up the drop-down grid for the record's library and answers 1 when it was created. The grid
// keeps the host pointer for drawing its cells, so the host must outlive the control.
int CreateLibraryGrid(HWND dialog, int listItem, FillRecord *record, int gridItem, LibraryCell *host) {
    if (dialog == nullptr || record == nullptr || !HasLibrary(record)) return 0;
    int listCount = 0;
    if (record->type == FILL_VECTOR) {
        // The list is filled before it is counted, because it supplies both the number of cells
        // and, later, the file name of each one. A list box error is negative and counts as 0.
        PatternListVector(GetDlgItem(dialog, listItem));
        const LRESULT n = SendDlgItemMessageA(dialog, listItem, LB_GETCOUNT, 0, 0);
        listCount = n > 0 ? static_cast<int>(n) : 0;
    }
    DropDnGridSpec grid = {};
    grid.pfnDraw = reinterpret_cast<GridPickerDrawProc>(reinterpret_cast<void (*)()>(DrawGridCell));
    grid.dwData = reinterpret_cast<DWORD_PTR>(host);
    grid.nCellSize = 52;
    grid.dwFlags = 520;
    grid.nCells = LibraryCount(record, listCount);
    grid.nRows = 3;
    grid.nColumns = 3;
    grid.pMenu = reinterpret_cast<CMenu *>(GridMenu(false));
    return DropDnGridCreateEx(&grid, dialog, gridItem, nullptr, 0) ? 1 : 0;
}

// Handles a notification of the drop-down grid. Opening it only updates the cell count and answers
// -1; a selection or double click applies the selected entry.
int PickFromLibraryGrid(HWND dialog, int listItem, int gridItem, FillRecord *record, int count, int, int command,
                        void *) {
    if (record == nullptr || !HasLibrary(record)) return -1;
    HWND grid = GetDlgItem(dialog, gridItem);
    int index = -1;
    if (command == DDN_SELECT || command == DDN_DBLCLK) {
        index = DropDnGridGetCurSel(grid);
    } else if (command == DDN_DROPDOWN) {
        DropDnGridSetCount(grid, count);
        return -1;
    } else {
        return -1;
    }
    // An index outside the given count is passed back without touching the record: with a count of
    // 5, index 5 is returned but not applied, and -1 still means no selection.
    if (index < 0 || index >= count) return index;
    ApplyPick(record, index, dialog, listItem, dialog);
    return index;
}

// ---- Library edits --------------------------------------------------------------------

namespace {

// Whether the file lies inside the vector-pattern directory (after resolving "..").
bool InPatternDirectory(const char *path) {
    char dir[MAX_PATH], fullDir[MAX_PATH], full[MAX_PATH];
    if (VecPatGetDir(dir, sizeof dir) <= 0) return false;
    const DWORD d = GetFullPathNameA(dir, sizeof fullDir, fullDir, nullptr);
    const DWORD f = GetFullPathNameA(path, sizeof full, full, nullptr);
    // GetFullPathName answers 0 on failure and the size it needs when the buffer is too small; in
    // both cases the buffer must not be used.
    if (d == 0 || d >= sizeof fullDir || f == 0 || f >= sizeof full) return false;
    size_t n = std::strlen(fullDir);
    if (n == 0 || fullDir[n - 1] != '\\') {
        if (n + 1 >= sizeof fullDir) return false;
        fullDir[n++] = '\\';
        fullDir[n] = '\0';
    }
    // The path must be longer than the prefix, so the directory itself does not count, while files
    // in its subfolders do. Case is ignored as in Windows file names, and the invariant locale
    // keeps the result independent of the user's settings.
    return std::strlen(full) > n && CompareStringA(LOCALE_INVARIANT, NORM_IGNORECASE, full, static_cast<int>(n),
                                                  fullDir, static_cast<int>(n)) == CSTR_EQUAL;
}

bool Readable(const char *path) {
    HANDLE file = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE) return false;
    // Closed at once, since the open handle does not share deletion and would make a following
    // DeleteFile fail.
    CloseHandle(file);
    return true;
}

}  // namespace

void DeleteLibraryEntry(HWND dialog, int index, FillRecord *record, int listItem) {
    if (record == nullptr) return;
    const int type = record->type;
    // Only two-colour and vector patterns can be deleted here; other kinds return without a
    // message.
    if (type != FILL_MONOBITMAP1 && type != FILL_MONOBITMAP2 && type != FILL_VECTOR) return;
    char path[MAX_PATH] = "";
    if (type == FILL_VECTOR && index >= 0) VectorFileName(dialog, listItem, index, path, sizeof path);
    // No selection and a vector entry without a file name get the same message. Two-colour
    // patterns are deleted by index and need no path.
    if (index < 0 || (type == FILL_VECTOR && path[0] == '\0')) {
        FillMessageBox(dialog, IDS_LIBRARY_NO_ENTRY, IDS_LIBRARY_DELETE_CAPTION, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    if (type != FILL_VECTOR) {
        if (FillMessageBox(dialog, IDS_PATLIB_DELETE_ASK, IDS_PATLIB_DELETE_CAPTION, MB_OKCANCEL | MB_ICONQUESTION) == IDOK)
            PatLibDelete(index);
        return;
    }
    // Only pattern files of the directory are deleted: a list entry naming any other
    // file is refused like one that cannot be opened.
    if (!Readable(path) || !InPatternDirectory(path)) {
        FillMessageBox(dialog, IDS_VECPAT_CANNOT_OPEN, IDS_LIBRARY_DELETE_CAPTION, MB_OK | MB_ICONEXCLAMATION, path);
        return;
    }
    if (FillMessageBox(dialog, IDS_VECPAT_DELETE_ASK, IDS_LIBRARY_DELETE_CAPTION, MB_OKCANCEL | MB_ICONQUESTION, path) == IDOK)
        DeleteFileA(path);
}

// Imports a file chosen by the user into the state's current fill and answers 1 when the fill took
// it. Both the current button and the fill's type must name a kind that supports it.
int ImportLibraryEntry(FillDialogState *state, HWND dialog, int listItem) {
    if (state == nullptr) return 0;
    if (state->currentButton != FILLPAGE_BUTTON_TWO_COLOR && state->currentButton != FILLPAGE_BUTTON_VECTOR) return 0;
    FillRecord &fill = state->currentFill;
    switch (fill.type) {
    case FILL_MONOBITMAP1:
    case FILL_MONOBITMAP2: {
        UdxImage *image = nullptr;
        if (!VecPatImport(VECPAT_IMPORT_PICTURE, nullptr, nullptr, 1, state->ownerWindow, &image) || image == nullptr)
            return 0;
        uint32_t pattern = 0;
        const int made = PatternFromImage(UdxGetImageBitmap(image), &pattern);
        // Released before the result is tested, so the image is given back whether or not a
        // pattern came of it.
        UdxReleaseImage(image);
        if (!made || pattern == 0) return 0;
        fill.twoColor.pattern = PatLibIntern(pattern);
        PatternListTwoColour(GetDlgItem(dialog, 217));
        const LRESULT count = SendDlgItemMessageA(dialog, listItem, LB_GETCOUNT, 0, 0);
        SendDlgItemMessageA(dialog, listItem, LB_SETCURSEL, static_cast<WPARAM>(count - 1), 0);
        return 1;
    }
    case FILL_VECTOR: {
        VecPatImport(VECPAT_IMPORT_DRAWING, &fill, nullptr, 1, dialog, nullptr);
        if (fill.tiled.tileData == 0) return 0;
        auto *data = static_cast<FillTileData *>(MemLock(fill.tiled.tileData, 0));
        if (data != nullptr && data->name[0] != '\0') {
            UdxImage *preview = nullptr;
            if (VecPatLoadPreview(data->name, &preview) && preview != nullptr) {
                // As in ApplyPick, the old preview is released only once the new one has an entry.
                // Failing to get a preview does not fail the import.
                const uint32_t entry = FillAddImageEntry(preview);
                if (entry != 0) {
                    if (data->imageEntry != 0) ReleaseImageEntry(data->imageEntry);
                    data->imageEntry = entry;
                }
            }
        }
        // Pairs with the lock above; the name and image entry may be used only between the two.
        if (data != nullptr) MemUnlock(fill.tiled.tileData);
        // An index of -1 clears the list box selection, so no library entry is shown as current.
        SendDlgItemMessageA(dialog, listItem, LB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        return 1;
    }
    default: return 0;
    }
}

void ReleaseImageEntry(uint32_t entry) { FillReleaseImageEntry(entry); }
