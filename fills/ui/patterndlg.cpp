/* The pattern dialog of two-colour and vector pattern fills and its painters. The
 * dialog works on a copy of the caller's record, so that Cancel leaves the record as it
 * was; library patterns, vector files and the vector directory change at once. Library
 * patterns are interned in the pattern cache, which owns them: a part's pattern handle
 * is replaced, never freed here. */
#include "fills/ui/patterndlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <utility>

#include "graphics/bitmap/bitmap.h"
#include "resources/resource.h"
#include "base/base.h"
#include "ui/colour/colourui.h"
#include "graphics/cgi/cgi.h"
#include "fills/ui/clrui.h"
#include "fills/ui/filldlgmsg.h"
#include "ui/framework/framework.h"
#include "fills/ui/fcpattern.h"
#include "fills/fills.h"
#include "fills/ui/fillsample.h"
#include "ui/look/look.h"
#include "fills/ui/outlineview.h"
#include "graphics/colour/colour.h"
#include "fills/ui/pateditor.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "fills/ui/tilesize.h"
#include "fills/ui/filldialogs.h"

namespace {
namespace patterndlg {

// Runs the modal dialog that edits a two-colour or vector pattern fill, and paints such fills into
// device contexts. PatternDialogRun builds a working copy and hands it to Open through the
// dialog's creation parameter; Command then routes control messages to handlers that change the
// copy, refresh the list and repaint. Tile sizes and offsets live apart from the copy, in the
// dialog record, until the two-colour preview or OK writes them back. Both painters end in
// DrawFilledRect, which maps the rectangle to logical units and draws it as one filled shape.
constexpr UINT kShownMessage = WM_APP + 0x48;
// Upper limit in pixels for each side of a pattern that PatternFromImage makes. It is a multiple
// of 32, so rounding up never goes past it.
constexpr int kMaxPatternSide = 256;

PatternDialogShownHook g_shownHook = nullptr;
// Set while PatternDrawVector runs; a nested call returns at once and paints nothing.
bool g_vectorDrawing = false;

/* The dialog's record, in the window's user word. */
struct PatternDialogRecord {
    FillRecord *record;       /* the working copy */
    ClrUIContext *colours;
    HWND owner;
    const char *applicationName; /* of the filter session */
    // While this is set, Command ignores changes of the number boxes, which Open is still filling.
    int busy;                 /* opening */
    // A counter rather than a flag: each writer raises it and lowers it again, so nested writers
    // do not unlock each other.
    int presetting;           /* a preset or the dialog writes the boxes */
    int showGeometry;
    // Filled when the tiling group collapses and used by Expand to open it again.
    TileGroupLayout layout;
    // The current tiling as the dialog shows it. The handlers change this one, and PutGeometry
    // copies it into the working record.
    TileGeometry geometry;
    // Null when the allocation in Open failed; the dialog then comes up without the grid.
    // PatternDialogRun frees it after the dialog has closed.
    LibraryCell *cell;        /* the grid's record, global memory */
};

// Null until Open has stored the pointer, so messages that arrive before WM_INITDIALOG must be
// prepared for that.
PatternDialogRecord *Record(HWND dialog) {
    return reinterpret_cast<PatternDialogRecord *>(GetWindowLongPtrA(dialog, DWLP_USER));
}

bool IsVector(const PatternDialogRecord *r) { return r->record->type == FILL_VECTOR; }

HWND List(HWND dialog) { return GetDlgItem(dialog, PAT_LIST); }

int ListCount(HWND dialog) {
    const LRESULT n = SendMessageA(List(dialog), LB_GETCOUNT, 0, 0);
    // An error answer is negative and counts as an empty list.
    return n > 0 ? static_cast<int>(n) : 0;
}

// An index of -1 clears the selection.
void Select(HWND dialog, int index) { SendMessageA(List(dialog), LB_SETCURSEL, static_cast<WPARAM>(index), 0); }

void EnableDelete(HWND dialog, bool on) { EnableWindow(GetDlgItem(dialog, PAT_DELETE), on); }

TileGeometry GeometryOf(const FillRecord *record) {
    // The type decides which part holds the tiling, so it must be set before this is called;
    // PutGeometry follows the same rule.
    return FillTypeIsTwoColour(record->type) ? PartTileGeometry(record->twoColor) : PartTileGeometry(record->tiled);
}

void PutGeometry(FillRecord *record, const TileGeometry &g) {
    if (FillTypeIsTwoColour(record->type))
        SetPartTileGeometry(&record->twoColor, g);
    else
        SetPartTileGeometry(&record->tiled, g);
}

/* Replaces the part's pattern by library pattern `index` (cached); false when it does
 * not load. */
bool LoadLibraryPattern(TwoColorPatternFill *part, int index) {
    const MemHandle loaded = PatLibLoad(index);
    // A failed load leaves the part's present pattern in place.
    if (loaded == 0) return false;
    part->pattern = PatLibIntern(loaded);
    return true;
}

// ---- Enabling and the geometry group ----------------------------------------------

void Enable(HWND dialog, PatternDialogRecord *r) {
    // Vector fills have none of these conditions, so OK stays as the template has it even without
    // a drawing.
    if (IsVector(r)) return;
    const TwoColorPatternFill &p = r->record->twoColor;
    // The screen button is on just when both colours are spot colours; one process colour is
    // enough to turn it off.
    const bool spots = p.foreground.model == CLR_SPOT && p.background.model == CLR_SPOT;
    EnableWindow(GetDlgItem(dialog, PAT_SCREEN), spots);
    // A two-colour fill without a pattern cannot be accepted. Command tests this same button state
    // before it closes the dialog.
    EnableWindow(GetDlgItem(dialog, IDOK), p.pattern != 0);
}

void ShowPresets(HWND dialog, const PatternDialogRecord *r) {
    const TileGeometry &g = r->geometry;
    TilePresetsShow(dialog, g.tileWidth, g.tileHeight, (g.flags & FILL_TILE_RELATIVE) != 0);
}

void ShowGeometry(HWND dialog, PatternDialogRecord *r) {
    const TileGeometry &g = r->geometry;
    // Setting a box can report a change, and ReadGeometry would then read boxes that are only half
    // filled back into the geometry. The counter holds that off until the last box is written.
    ++r->presetting;
    CheckDlgButton(dialog, PAT_FLAG1, (g.flags & FILL_TILE_FLAG1) ? BST_CHECKED : BST_UNCHECKED);
    TileBoxSet(dialog, PAT_OFFSET_X, g.offsetX);
    TileBoxSet(dialog, PAT_OFFSET_Y, g.offsetY);
    TileBoxSet(dialog, PAT_ROWCOL, g.rowColOffset);
    const bool relative = (g.flags & FILL_TILE_RELATIVE) != 0;
    CheckDlgButton(dialog, PAT_RELATIVE, relative ? BST_CHECKED : BST_UNCHECKED);
    TileSizeBoxesShow(dialog, relative);
    // The pair of boxes that is not in use gets a default: a relative 50 by 50 tiling shows 50 in
    // these boxes and one inch in the absolute ones, and an absolute tiling shows 100 per cent
    // here. Relative later takes over whatever the other pair holds.
    TileBoxSet(dialog, PAT_REL_WIDTH, relative ? g.tileWidth : 100);
    TileBoxSet(dialog, PAT_REL_HEIGHT, relative ? g.tileHeight : 100);
    TileBoxSet(dialog, PAT_WIDTH, relative ? TILE_INCH : g.tileWidth);
    TileBoxSet(dialog, PAT_HEIGHT, relative ? TILE_INCH : g.tileHeight);
    CheckRadioButton(dialog, PAT_ROW, PAT_COLUMN, (g.flags & FILL_TILE_COLUMN_OFFSET) ? PAT_COLUMN : PAT_ROW);
    ShowPresets(dialog, r);
    TileItemsShow(dialog, {PAT_FILE_WHOLE, PAT_FILE_ASPECT, PAT_FILE_NATURAL}, false);
    --r->presetting;
}

/* Number-box changes: every value truncated toward zero. */
void ReadGeometry(HWND dialog, PatternDialogRecord *r) {
    TileGeometry &g = r->geometry;
    const bool relative = (g.flags & FILL_TILE_RELATIVE) != 0;
    // The flag picks the pair of size boxes that counts; the flag itself is not changed here.
    g.tileWidth = static_cast<int32_t>(TileBoxGet(dialog, relative ? PAT_REL_WIDTH : PAT_WIDTH));
    g.tileHeight = static_cast<int32_t>(TileBoxGet(dialog, relative ? PAT_REL_HEIGHT : PAT_HEIGHT));
    // Offsets are stored in 16 bits, so the value must fit a signed 16-bit number.
    g.offsetX = static_cast<int16_t>(TileBoxGet(dialog, PAT_OFFSET_X));
    g.offsetY = static_cast<int16_t>(TileBoxGet(dialog, PAT_OFFSET_Y));
    g.rowColOffset = static_cast<int16_t>(TileBoxGet(dialog, PAT_ROWCOL));
    ShowPresets(dialog, r);
    TileGridRepaint(dialog);
}

void Relative(HWND dialog, PatternDialogRecord *r) {
    TileGeometry &g = r->geometry;
    const bool on = IsDlgButtonChecked(dialog, PAT_RELATIVE) == BST_CHECKED;
    TileSizeBoxesShow(dialog, on);
    // The sizes are not converted between the two units: the newly active pair is taken as it
    // stands. Here values are rounded, so 99.6 becomes 100, where ReadGeometry would cut it to 99.
    g.tileWidth = static_cast<int32_t>(std::lround(TileBoxGet(dialog, on ? PAT_REL_WIDTH : PAT_WIDTH)));
    g.tileHeight = static_cast<int32_t>(std::lround(TileBoxGet(dialog, on ? PAT_REL_HEIGHT : PAT_HEIGHT)));
    // Must come before ShowPresets, which reads this flag to match the sizes against the right
    // kind of preset.
    if (on) g.flags |= FILL_TILE_RELATIVE;
    else g.flags &= static_cast<uint16_t>(~FILL_TILE_RELATIVE);
    ShowPresets(dialog, r);
    TileGridRepaint(dialog);
}

void Preset(HWND dialog, PatternDialogRecord *r, int id) {
    // Leaves when the dialog itself is writing the controls, and when the button that reports has
    // just been unchecked.
    if (r->presetting || IsDlgButtonChecked(dialog, id) != BST_CHECKED) return;
    TileGeometry &g = r->geometry;
    const bool relative = (g.flags & FILL_TILE_RELATIVE) != 0;
    const int32_t size = TilePresetSize(id, relative);
    // With the counter raised, the change messages of the two boxes do not run ReadGeometry, so
    // the geometry is set by hand below.
    ++r->presetting;
    TileBoxSet(dialog, relative ? PAT_REL_WIDTH : PAT_WIDTH, size);
    TileBoxSet(dialog, relative ? PAT_REL_HEIGHT : PAT_HEIGHT, size);
    --r->presetting;
    // Presets are square: one value serves as width and height.
    g.tileWidth = g.tileHeight = size;
    TileGridRepaint(dialog);
}

void Expand(HWND dialog, PatternDialogRecord *r) {
    TileGroupExpand(dialog, &r->layout, (r->geometry.flags & FILL_TILE_RELATIVE) != 0);
    // The list is hidden again after the group has opened; it stays out of sight while its entries
    // and selection do the bookkeeping for the grid.
    TileItemsShow(dialog, {PAT_LIST}, false);
    InvalidateRect(dialog, nullptr, TRUE);
}

// ---- Opening and closing ------------------------------------------------------------

BOOL Open(HWND dialog, PatternDialogRecord *r) {
    // Comes first, so that messages caused by the set-up below already find the record.
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(r));
    r->busy = 1;
    // GPTR gives zero-filled memory, so fields of the cell that are not set below start as 0.
    HGLOBAL cellBlock = GlobalAlloc(GPTR, sizeof(LibraryCell));
    r->cell = static_cast<LibraryCell *>(static_cast<void *>(cellBlock));
    UiApplyDialogFont(dialog, UtilGetResourceModule(), CfgGet3DLook());
    TileGroupSetUpBoxes(dialog);
    const bool vector = IsVector(r);
    // The pickers and the list filling belong to two-colour fills. Close asks for the type in the
    // same way before it destroys the pickers.
    if (!vector) {
        ClrPickerCreate(r->colours, dialog, PAT_BACK, &r->record->twoColor.background, 0, 0);
        ClrPickerCreate(r->colours, dialog, PAT_FORE, &r->record->twoColor.foreground, 0, 0);
    }
    Enable(dialog, r);
    ShowGeometry(dialog, r);
    TileItemsShow(dialog, {PAT_LIST}, false);
    // With the geometry shown from the start, the button that would open the group has no work and
    // is taken away; otherwise the group starts collapsed.
    if (r->showGeometry) {
        ShowWindow(GetDlgItem(dialog, PAT_TILING), SW_HIDE);
        EnableWindow(GetDlgItem(dialog, PAT_TILING), FALSE);
    } else {
        TileGroupCollapse(dialog, &r->layout);
    }
    if (vector) {
        // Tells the owner which help text belongs to the open dialog; Close sends the same notice
        // with 0 to end it.
        if (r->owner != nullptr)
            SendMessageA(r->owner, PATTERN_NOTICE, reinterpret_cast<WPARAM>(dialog), PATTERN_HELP_VECTOR);
        SetWindowTextA(dialog, LoadStr(IDS_PAT_VECTOR_CAPTION));
        const int hidden[] = {PAT_EDITOR, PAT_BACK_LABEL, PAT_BACK, 204, PAT_FORE_LABEL, PAT_FORE, PAT_SCREEN};
        for (int id : hidden) ShowWindow(GetDlgItem(dialog, id), SW_HIDE);
        // Hiding alone is not enough: a hidden control that is still enabled can be reached by its
        // keyboard shortcut.
        TileItemsEnable(dialog, {PAT_EDITOR, PAT_BACK, PAT_FORE, PAT_SCREEN}, false);
        // The preview keeps its place: the shared template has the buttons beside it.
    } else {
        ShowWindow(GetDlgItem(dialog, PAT_BROWSE), SW_HIDE);
        EnableWindow(GetDlgItem(dialog, PAT_BROWSE), FALSE);
        if (r->owner != nullptr)
            SendMessageA(r->owner, PATTERN_NOTICE, reinterpret_cast<WPARAM>(dialog), PATTERN_HELP_TWOCOLOUR);
        SetWindowTextA(dialog, LoadStr(IDS_PAT_TWOCOLOUR_CAPTION));
        // The grid's picks are counted by the list's entries.
        PatternListTwoColour(List(dialog));
    }
    // Nothing is selected yet, so there is nothing to delete until a pattern has been picked.
    EnableDelete(dialog, false);
    if (r->cell != nullptr) {
        // The grid works on the same working copy and colour context as the dialog, so a pick in
        // the grid changes the copy directly.
        r->cell->record = r->record;
        r->cell->colours = r->colours;
        r->cell->listDialog = dialog;
        r->cell->listItem = PAT_LIST;
        if (CreateLibraryGrid(dialog, PAT_LIST, r->record, PAT_PREVIEW, r->cell)) TileGridOwnerDrawFace(dialog);
    }
    // Centred once the tiling group has collapsed: the dialog is shorter by then.
    WinCenterOnParent(dialog);
    // From here on, changes of the number boxes count as the user's.
    r->busy = 0;
    // Posted, so the hook runs once the modal loop is turning and the dialog is complete.
    if (g_shownHook != nullptr) PostMessageA(dialog, kShownMessage, 0, 0);
    return TRUE;
}

// Runs on WM_DESTROY, when the child windows still exist and the pickers can be taken down by
// their item ids.
void Close(HWND dialog, PatternDialogRecord *r) {
    if (!IsVector(r)) {
        ClrPickerDestroy(dialog, PAT_BACK);
        ClrPickerDestroy(dialog, PAT_FORE);
    }
    if (r->owner != nullptr) SendMessageA(r->owner, PATTERN_NOTICE, reinterpret_cast<WPARAM>(dialog), 0);
}

// ---- Commands -----------------------------------------------------------------------

void Pick(HWND dialog, PatternDialogRecord *r, int code) {
    // While the grid is dropped down the selection is open, so Delete stays off until a valid pick
    // turns it on again.
    if (code == DDN_DROPDOWN) EnableDelete(dialog, false);
    const int count = ListCount(dialog);
    const int index = PickFromLibraryGrid(dialog, PAT_LIST, PAT_PREVIEW, r->record, count, 1, code, r->cell);
    // An index outside the list means that nothing was picked, and the dialog stays as it is.
    if (index < 0 || index >= count) return;
    Enable(dialog, r);
    TileGridRepaint(dialog);
    // Keeps the hidden list in step with the grid, because Delete takes its index from the list's
    // selection.
    Select(dialog, index);
    EnableDelete(dialog, true);
}

void Colour(HWND dialog, PatternDialogRecord *r, WPARAM w, LPARAM l) {
    if (IsVector(r)) return;
    TwoColorPatternFill &p = r->record->twoColor;
    const bool back = LOWORD(w) == PAT_BACK;
    char title[128];
    std::snprintf(title, sizeof title, "%s", LoadStr(back ? IDS_PAT_BACKGROUND_TITLE : IDS_PAT_FOREGROUND_TITLE));
    // Must be a copy, since the picker writes into the same colour; a reference would compare the
    // colour with itself below.
    const ClrColor before = back ? p.background : p.foreground;
    ClrPickerCommand(r->colours, dialog, w, l, title, back ? &p.background : &p.foreground, &p.screen, IDH_PAT_COLOUR);
    const ClrColor &after = back ? p.background : p.foreground;
    // Repaints just when the colour has changed. A change of model can also switch the screen
    // button, hence the call of Enable.
    if (std::memcmp(&before, &after, sizeof before) != 0) {
        Enable(dialog, r);
        TileGridRepaint(dialog);
    }
}

void Editor(HWND dialog, PatternDialogRecord *r) {
    TwoColorPatternFill &p = r->record->twoColor;
    // The editor gets a copy of the handle as its starting point, so it cannot replace the part's
    // own handle.
    const MemHandle current = p.pattern;
    const int index = PatternEditorRun(dialog, &current);
    // Cancelled or failed: the part, the list and the selection stay untouched.
    if (index < 0) return;
    LoadLibraryPattern(&p, index);
    // The list must be refilled before the selection, since refilling empties it and the new index
    // exists in the longer list alone.
    PatternListTwoColour(List(dialog));
    Select(dialog, index);
    EnableDelete(dialog, true);
    Enable(dialog, r);
    TileGridRepaint(dialog);
}

/* The preview picture of the file the part names, cached as the tile data's image. */
void CacheFilePreview(FillRecord *record) {
    auto *data = static_cast<FillTileData *>(MemLock(record->tiled.tileData, 0));
    if (data == nullptr) return;
    UdxImage *preview = nullptr;
    if (data->name[0] != 0 && VecPatLoadPreview(data->name, &preview) && preview != nullptr) {
        const uint32_t entry = FillAddImageEntry(preview);
        // The old entry is released only after the new one exists, so a failure keeps the former
        // preview.
        if (entry != 0) {
            ReleaseImageEntry(data->imageEntry);
            data->imageEntry = entry;
        }
    }
    MemUnlock(record->tiled.tileData);
}

void Import(HWND dialog, PatternDialogRecord *r) {
    // The two kinds differ in what comes back: a drawing goes straight into the record, while a
    // picture is returned as an image and must be turned into a pattern.
    if (IsVector(r)) {
        if (VecPatImport(VECPAT_IMPORT_DRAWING, r->record, nullptr, 1, dialog, nullptr)) {
            CacheFilePreview(r->record);
            PatternListVector(List(dialog));
            // No list entry stands for the imported drawing, so the selection is cleared and
            // Delete goes off.
            Select(dialog, -1);
            EnableDelete(dialog, false);
        }
    } else {
        // An image import needs the filter session, which only vector patterns restart.
        VecPatSessionStart(r->applicationName);
        UdxImage *picture = nullptr;
        if (VecPatImport(VECPAT_IMPORT_PICTURE, r->record, nullptr, 1, dialog, &picture) && picture != nullptr) {
            MemHandle made = 0;
            // PatternFromImage hands back a pattern loaded from the library, and interning passes
            // it to the cache. The replaced handle is not freed, because the cache owns it.
            if (PatternFromImage(UdxGetImageBitmap(picture), &made)) r->record->twoColor.pattern = PatLibIntern(made);
            // The image belongs to this function and is no longer needed once its bits have been
            // converted.
            UdxReleaseImage(picture);
            const int count = PatternListTwoColour(List(dialog));
            // Selects the last entry: of 12 patterns number 11. An empty library gives -1, which
            // clears the selection.
            Select(dialog, count - 1);
            EnableDelete(dialog, count > 0);
        }
    }
    Enable(dialog, r);
    TileGridRepaint(dialog);
    SetFocus(dialog);
}

void Browse(HWND dialog, PatternDialogRecord *r) {
    char dir[MAX_PATH] = "";
    VecPatGetDir(dir, sizeof dir);
    char path[MAX_PATH] = "";
    // Leaving the file dialog without a file changes neither the directory nor the fill.
    if (!VecPatBrowse(dialog, path, sizeof path, dir)) return;
    char folder[MAX_PATH];
    std::snprintf(folder, sizeof folder, "%s", path);
    if (char *slash = std::strrchr(folder, '\\')) slash[1] = 0;
    // Takes effect at once and is not undone by Cancel, nor when the import below fails.
    VecPatSetDir(folder);
    // The picture rectangle is set for a drawing that was really imported; a failed import skips
    // it.
    if (VecPatImport(VECPAT_IMPORT_DRAWING, r->record, path, 0, dialog, nullptr)) VecPatSetPictureRect(r->record, path);
    PatternListVector(List(dialog));
    Select(dialog, -1);
    EnableDelete(dialog, false);
    TileGridRepaint(dialog);
}

/* The vector part without a pattern: no drawing, no file, no cached picture. */
void ClearVector(FillRecord *record) {
    // Released before the field is cleared; the 0 then marks the part as having no drawing.
    if (record->tiled.picture != 0) BlkRelease(record->tiled.picture);
    record->tiled.picture = 0;
    if (auto *data = static_cast<FillTileData *>(MemLock(record->tiled.tileData, 0))) {
        // With an empty name and no cached entry PatternDrawVector finds no picture and paints the
        // crossed box.
        data->name[0] = 0;
        ReleaseImageEntry(data->imageEntry);
        // Zeroed right after the release, so that a later replacement does not release the same
        // entry again.
        data->imageEntry = 0;
        MemUnlock(record->tiled.tileData);
    }
}

void Delete(HWND dialog, PatternDialogRecord *r) {
    const bool vector = IsVector(r);
    const LRESULT selected = SendMessageA(List(dialog), LB_GETCURSEL, 0, 0);
    // The list answers a negative value when nothing is selected; the user gets a message and
    // nothing is deleted.
    if (selected < 0) {
        char text[256], caption[128];
        std::snprintf(text, sizeof text, "%s", LoadStr(IDS_LIBRARY_NO_ENTRY));
        std::snprintf(caption, sizeof caption, "%s",
                      LoadStr(vector ? IDS_LIBRARY_DELETE_CAPTION : IDS_PATLIB_DELETE_CAPTION));
        UiMessageBox(dialog, text, caption, MB_OK | MB_ICONEXCLAMATION);
        return;
    }
    const int index = static_cast<int>(selected);
    if (vector) {
        char path[MAX_PATH];
        // Copied, because PatternVectorFileName answers a static buffer that its next call
        // overwrites, and the path is needed again after the deletion.
        std::snprintf(path, sizeof path, "%s", PatternVectorFileName(List(dialog), index));
        DeleteLibraryEntry(dialog, index, r->record, PAT_LIST);
        if (GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES) return;  // kept: nothing changes
        const int count = PatternListVector(List(dialog));
        // The first remaining file takes the place of the deleted one. With none left the part is
        // emptied, so that it does not keep naming a file that is gone.
        if (count > 0) {
            char first[MAX_PATH];
            std::snprintf(first, sizeof first, "%s", PatternVectorFileName(List(dialog), 0));
            if (VecPatImport(VECPAT_IMPORT_DRAWING, r->record, first, 0, dialog, nullptr))
                VecPatSetPictureRect(r->record, first);
            Select(dialog, 0);
        } else {
            ClearVector(r->record);
            Select(dialog, -1);
        }
        EnableDelete(dialog, count > 0);
    } else {
        const int before = PatLibGetCount();
        DeleteLibraryEntry(dialog, index, r->record, PAT_LIST);
        // Whether something was deleted is judged by the count: 5 before and 5 after means that
        // the entry was kept, and the fill stays as it is.
        if (PatLibGetCount() >= before) return;
        TwoColorPatternFill &p = r->record->twoColor;
        // Dropped before the replacement is loaded. If the library is now empty or its first
        // pattern does not load, the handle stays 0 and Enable turns OK off.
        p.pattern = 0;
        const int count = PatternListTwoColour(List(dialog));
        Select(dialog, -1);
        EnableDelete(dialog, false);
        if (count > 0 && LoadLibraryPattern(&p, 0)) {
            Select(dialog, 0);
            EnableDelete(dialog, true);
        }
    }
    Enable(dialog, r);
    TileGridRepaint(dialog);
}

void Help(HWND dialog) { HelpShowAppContext(dialog, IDD_FCP); }

void Command(HWND dialog, PatternDialogRecord *r, WPARAM w, LPARAM l) {
    const int id = LOWORD(w), code = HIWORD(w);
    // Box changes are used up here in either case, also while the dialog writes the boxes itself;
    // they must not reach the switch below.
    if (TileGeometryBoxChanged(id, code)) {
        if (!r->busy && !r->presetting) ReadGeometry(dialog, r);
        return;
    }
    // Handles the items that change nothing but flags, writing straight into the dialog's
    // geometry.
    if (TileFlagsCommand(dialog, id, &r->geometry.flags)) return;
    switch (id) {
    case PAT_IMPORT:
    case PAT_IMPORT2: Import(dialog, r); break;
    case PAT_PREVIEW_HELP: TileGridHelp(dialog); break;
    case PAT_PREVIEW:
        if (code == DDN_SELECT || code == DDN_DBLCLK || code == DDN_DROPDOWN) Pick(dialog, r, code);
        break;
    case PAT_BACK:
    case PAT_FORE: Colour(dialog, r, w, l); break;
    case PAT_SCREEN:
        // The button is hidden and disabled for vector fills; the test keeps a stray command from
        // treating a tiled part as a two-colour one. The editor and browse cases are guarded
        // likewise.
        if (!IsVector(r)) CDGEditScreen(dialog, &r->record->twoColor.screen, CfgGet3DLook());
        break;
    case PAT_EDITOR:
        if (!IsVector(r)) Editor(dialog, r);
        break;
    case PAT_BROWSE:
        if (IsVector(r)) Browse(dialog, r);
        break;
    case PAT_TILING: Expand(dialog, r); break;
    case PAT_RELATIVE: Relative(dialog, r); break;
    case PAT_PRESET_SMALL:
    case PAT_PRESET_MEDIUM:
    case PAT_PRESET_LARGE: Preset(dialog, r, id); break;
    case PAT_DELETE: Delete(dialog, r); break;
    case IDOK:
        // A command can arrive without a click on the button, so the button's state decides: a
        // two-colour fill without a pattern does not close the dialog.
        if (IsWindowEnabled(GetDlgItem(dialog, IDOK))) EndDialog(dialog, 1);
        break;
    case IDCANCEL: EndDialog(dialog, 0); break;
    case PAT_HELP: Help(dialog); break;
    default: break;
    }
}

void DrawPreview(PatternDialogRecord *r, const DRAWITEMSTRUCT *item) {
    // A change of focus alone needs no new drawing.
    if (!(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return;
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    RECT inside = item->rcItem;
    Ui3DDrawButtonFrame(item->hDC, &item->rcItem, &inside, pressed ? UI3D_CHECKED : 0);
    // Leaves a margin of two pixels inside the frame; a button too small for it gets just the
    // frame and the glyph.
    InflateRect(&inside, -2, -2);
    if (inside.right > inside.left && inside.bottom > inside.top) {
        if (IsVector(r)) {
            // The vector painter is given the dialog's geometry as an argument, so the working
            // copy need not be brought up to date first.
            PatternDrawVector(item->hDC, &inside, r->record->tiled.tileData, r->colours, &r->geometry, 0);
        } else {
            // The two-colour painter reads the tiling from the part itself, so the dialog's
            // geometry must be written there before the call.
            PutGeometry(r->record, r->geometry);
            FillRect(item->hDC, &inside, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
            PatternDrawTwoColour(item->hDC, &inside, &r->record->twoColor, 1, r->colours);
        }
    }
    // Drawn last, so that it lies on top of the pattern.
    Ui3DDrawCornerGlyph(item->hDC, &item->rcItem, 0);
}

// ---- Painters -----------------------------------------------------------------------

/* The preview mapping: one inch is 254000 logical units and y grows upwards. */
void SetPreviewMapping(CGIContext *cgi, HDC dc) {
    CGISetMapMode(cgi, MM_ANISOTROPIC);
    CGISetWindowOrg(cgi, 0, 0);
    CGISetWindowExt(cgi, TILE_INCH, TILE_INCH);
    CGISetViewportOrg(cgi, 0, 0);
    // The negative extent turns y upwards. At 96 dots per inch, 254000 units cover 96 pixels, and
    // a point 48 pixels below the origin has y = -127000.
    CGISetViewportExt(cgi, GetDeviceCaps(dc, LOGPIXELSX), -GetDeviceCaps(dc, LOGPIXELSY));
}

/* A tiling of the logical rectangle: per-cent sizes become sizes of the rectangle. */
void ApplyGeometry(FillRecord *fill, const TileGeometry *g, int32_t w, int32_t h, bool single) {
    // The starting value is one tile as large as the rectangle, without offsets or flags. It is
    // what remains for a single tile or when no geometry is given.
    TileGeometry t = {w, h, 0, 0, 0, 0};
    if (!single && g != nullptr) {
        t = *g;
        if (t.flags & FILL_TILE_RELATIVE) {
            // Computed in 64 bits: a width of 2032000 at 2000 per cent is 4064000000 before the
            // division, too much for 32 bits, and 40640000 after it.
            t.tileWidth = static_cast<int32_t>(int64_t(w) * g->tileWidth / 100);
            t.tileHeight = static_cast<int32_t>(int64_t(h) * g->tileHeight / 100);
            // The sizes are absolute now; with the flag left on they would be taken as per cent a
            // second time.
            t.flags = static_cast<uint16_t>(t.flags & ~FILL_TILE_RELATIVE);
        }
    }
    PutGeometry(fill, t);
}

/* Draws `fill` as a rectangle over `rect` of the device context in the preview mapping;
 * the fill's geometry comes from `g` (single: one tile). True when drawn. */
bool DrawFilledRect(HDC dc, const RECT *rect, FillRecord *fill, const TileGeometry *g, bool single,
                    ClrUIContext *colours) {
    // Mapping, colours and palette are changed below. The saved state is restored at the end on
    // success and failure alike.
    const int saved = SaveDC(dc);
    if (colours != nullptr) PalSelect(colours, dc);
    bool drawn = false;
    if (CGIContext *cgi = CGIAttachDC(dc)) {
        SetPreviewMapping(cgi, dc);
        RECT logical;
        // Needs the mapping set just before; the rectangle comes in as pixels and is drawn in
        // logical units.
        CGIRectDPtoLP(cgi, rect, &logical);
        SetBkColor(dc, RGB(255, 255, 255));
        // With y growing upwards the top is larger than the bottom, hence the absolute values.
        const int32_t w = std::abs(logical.right - logical.left), h = std::abs(logical.top - logical.bottom);
        // Writes into the fill that was passed in, which is why both painters build a record of
        // their own for the call.
        ApplyGeometry(fill, g, w, h, single);
        UdxDeviceOptions options;
        InitPreviewDeviceOptions(&options, cgi, colours);
        if (UdxFront *udx = UdxCreate(UDX_DEV_DISPLAY, &options)) {
            UdxStyle style = {};
            style.fill = fill;
            const WorldRect bounds = {logical.left, logical.top, logical.right, logical.bottom};
            // Read back after the geometry was applied. A tile of 0 per cent arrives here as 0 and
            // is not drawn, and the function answers false.
            const int32_t tw = FillTypeIsTwoColour(fill->type) ? fill->twoColor.tileWidth : fill->tiled.tileWidth;
            const int32_t th = FillTypeIsTwoColour(fill->type) ? fill->twoColor.tileHeight : fill->tiled.tileHeight;
            drawn = tw > 0 && th > 0 &&
                    UdxRectangle(udx, &style, (logical.left + logical.right) / 2, (logical.top + logical.bottom) / 2,
                                 w, h, 0, 0, &bounds, nullptr) == 0;
            // Torn down in reverse order: first the drawing interface that outputs to the attached
            // context, then the context, then the saved state.
            UdxDestroy(udx);
        }
        CGIDetachDC(cgi);
    }
    RestoreDC(dc, saved);
    return drawn;
}

/* The file's preview as an image the drawing interface draws: 4-bit previews become
 * 8-bit indexed ones. Null when the file has none. */
UdxImage *FilePicture(const char *path, HDC dc, const RECT *rect) {
    UdxImage *preview = nullptr;
    // Both a refused call and a missing image count as a file without a preview.
    if (!VecPatDrawPreview(path, dc, rect, 0, &preview) || preview == nullptr) return nullptr;
    BmpImage *bitmap = UdxGetImageBitmap(preview);
    BmpImage *copy = nullptr;
    // Other depths and types take the branch below and are duplicated unchanged.
    if (bitmap != nullptr && bitmap->type == BMP_INDEXED && bitmap->bitsPerPixel == 4 && bitmap->palette != nullptr) {
        BmpPalette *palette = BmpCopyPalette(bitmap->palette);
        copy = palette != nullptr ? BmpCreateIndexed(palette, bitmap->width, bitmap->height, 8, 1, bitmap->xResolution,
                                                     bitmap->yResolution)
                                  : nullptr;
        // Once the image has been created the palette goes with it; it is destroyed here just when
        // the creation failed.
        if (copy == nullptr && palette != nullptr) BmpDestroyPalette(palette);
        BmpContext *ctx = copy != nullptr ? BmpCreateContext() : nullptr;
        if (ctx != nullptr) {
            BmpSetDitherMode(ctx, 1);
            // A failed conversion drops the copy, and the function then answers null instead of a
            // blank picture.
            if (!BmpConvert(ctx, copy, 0, 0, bitmap, 0, 0, bitmap->width, bitmap->height)) {
                BmpDestroy(copy);
                copy = nullptr;
            }
            BmpDestroyContext(ctx);
        }
    } else if (bitmap != nullptr) {
        copy = BmpDuplicate(bitmap);
    }
    // Released on each path that got this far. The result does not depend on it, because the
    // bitmap was copied or converted before.
    UdxReleaseImage(preview);
    UdxImage *image = copy != nullptr ? UdxCreateImageFromBitmap(copy) : nullptr;
    // The new image takes the bitmap over; if it could not be made, the bitmap still belongs to
    // this function.
    if (image == nullptr && copy != nullptr) BmpDestroy(copy);
    return image;
}

}  // namespace patterndlg
}  // namespace

void PatternDrawTwoColour(HDC dc, const RECT *rect, const TwoColorPatternFill *part, int useGeometry,
                          ClrUIContext *colours) {
    if (dc == nullptr || rect == nullptr || part == nullptr) return;
    FillRecord fill;
    std::memset(&fill, 0, FILL_SIZE_TWOCOLOR);
    // Set before GeometryOf is called, which chooses the two-colour part by this type.
    fill.type = FILL_MONOBITMAP1;
    // A copy, so the caller's part keeps its per-cent sizes when the drawing turns them into
    // absolute ones.
    fill.twoColor = *part;
    const TileGeometry own = patterndlg::GeometryOf(&fill);
    // With useGeometry 0 the part's own tiling is ignored and one tile fills the rectangle. Unlike
    // the vector painter, this one paints no crossed box on failure.
    patterndlg::DrawFilledRect(dc, rect, &fill, &own, useGeometry == 0, colours);
}

void PatternDrawVector(HDC dc, const RECT *rect, uint32_t vectorData, ClrUIContext *colours,
                       const TileGeometry *geometry, int singleTile) {
    // There must be no return between setting the flag and clearing it at the end, or later calls
    // would paint nothing.
    if (patterndlg::g_vectorDrawing || dc == nullptr || rect == nullptr) return;
    patterndlg::g_vectorDrawing = true;
    bool drawn = false;
    if (auto *data = static_cast<FillTileData *>(MemLock(vectorData, 0))) {
        // The cached picture is tried first; the file is read just when there is none and the data
        // names one.
        UdxImage *picture = FillEntryImage(data->imageEntry);
        if (picture == nullptr && data->name[0] != 0) {
            if (UdxImage *made = patterndlg::FilePicture(data->name, dc, rect)) {
                const uint32_t entry = FillAddImageEntry(made);
                // The made picture is used only when it got an entry, because the fill below
                // refers to it by that entry and not by pointer.
                if (entry != 0) {
                    ReleaseImageEntry(data->imageEntry);
                    data->imageEntry = entry;
                    picture = made;
                }
            }
        }
        BmpImage *bitmap = picture != nullptr ? UdxGetImageBitmap(picture) : nullptr;
        if (bitmap != nullptr) {
            // The picture's bounds: its pixels, y upwards; the tile procedure draws it there.
            const int32_t bounds[4] = {0, bitmap->height, bitmap->width, 0};
            // Stored both in the tile data and, further down, in the fill's picture rectangle; the
            // two must agree.
            std::memcpy(data->destination, bounds, sizeof bounds);
            FillRecord fill;
            std::memset(&fill, 0, FILL_SIZE_TILED);
            fill.type = FILL_VECTOR;
            fill.tiled.tileData = vectorData;
            fill.tiled.picture = data->imageEntry;
            std::memcpy(fill.tiled.pictureRect, bounds, sizeof bounds);
            // The data is unlocked before the drawing, which gets it by handle. The null pointer
            // set next keeps the code below from unlocking it a second time.
            MemUnlock(vectorData);
            data = nullptr;
            drawn = patterndlg::DrawFilledRect(dc, rect, &fill, geometry, singleTile != 0, colours);
        }
        if (data != nullptr) MemUnlock(vectorData);
    }
    // The one fallback for each failure above: no data, no picture or a drawing that did not
    // succeed.
    if (!drawn) DrawCrossedRect(dc, rect);
    patterndlg::g_vectorDrawing = false;
}

int PatternFromImage(BmpImage *image, uint32_t *pattern) {
    if (image == nullptr || pattern == nullptr || image->width <= 0 || image->height <= 0) return 0;
    BmpContext *ctx = BmpCreateContext();
    if (ctx == nullptr) return 0;
    WaitCursorBegin();
    // Cuts a side to 256 and rounds it up to a multiple of 32: 20 becomes 32, 100 becomes 128 and
    // 300 becomes 256.
    auto side = [](int32_t v) { return (std::min(v, patterndlg::kMaxPatternSide) + 31) / 32 * 32; };
    const int32_t w = side(image->width), h = side(image->height);
    BmpImage *target = nullptr;
    // Indexed images get an 8-bit target with a copy of their palette; other types keep their own
    // type. The reduction to two colours follows at the end.
    if (image->type == BMP_INDEXED) {
        BmpSetDitherMode(ctx, 1);
        BmpPalette *palette = image->palette != nullptr ? BmpCopyPalette(image->palette) : nullptr;
        target = palette != nullptr ? BmpCreateIndexed(palette, w, h, 8, 1, 0, 0) : nullptr;
        if (target == nullptr && palette != nullptr) BmpDestroyPalette(palette);
    } else {
        target = BmpCreate(image->type, w, h, 0, 0);
    }
    int made = 0;
    // The width is a multiple of 32, so a row takes w / 32 * 4 bytes without padding: 128 by 64
    // pixels need 16 * 64 = 1024 bytes besides the header.
    const uint32_t bytes = PATLIB_HEADER_BYTES + static_cast<uint32_t>(w / 32 * 4 * h);
    const MemHandle block = target != nullptr ? MemAlloc(1, 0, bytes) : 0;
    auto *dib = block != 0 ? static_cast<uint8_t *>(MemLock(block, 0)) : nullptr;
    if (dib != nullptr) {
        BmpSetResampleMode(ctx, 1);  // nearest neighbour
        // Stretches the whole image over the target without keeping its proportions: 100 by 40
        // pixels become 128 by 64.
        BmpBlit(ctx, target, 0, 0, w, h, image, 0, 0, image->width, image->height, BMP_BLIT_COPY);
        // Has no source image: the flip works on the picture that was just put into the target.
        BmpBlit(ctx, target, 0, 0, w, h, nullptr, 0, 0, 0, 0, BMP_BLIT_FLIP_VERTICAL);
        DibInitHeader(reinterpret_cast<BITMAPINFOHEADER *>(dib), w, h, 1);
        RGBQUAD *colours = reinterpret_cast<RGBQUAD *>(dib + sizeof(BITMAPINFOHEADER));
        colours[0] = {0, 0, 0, 0};
        colours[1] = {255, 255, 255, 0};
        // The image uses the block's own bytes, so converting into it fills the pattern block.
        // Header and colours must be written before this call.
        BmpImage *mono = BmpFromDIBSharedBytes(dib, bytes);
        const bool converted = mono != nullptr && BmpConvert(ctx, mono, 0, 0, target, 0, 0, w, h);
        // Must happen before the block is unlocked, as the image still points into it.
        if (mono != nullptr) BmpDestroy(mono);
        const int index = converted ? PatLibAdd(block) : -1;
        // The caller gets the pattern as the library loads it, not the block built here, which is
        // freed below. Nothing is written to *pattern unless this succeeds.
        const MemHandle loaded = index >= 0 ? PatLibLoad(index) : 0;
        if (loaded != 0) {
            *pattern = loaded;
            made = 1;
        }
        MemUnlock(block);
    }
    if (block != 0) MemFree(block);
    if (target != nullptr) BmpDestroy(target);
    BmpDestroyContext(ctx);
    WaitCursorEnd();
    return made;
}

int PatternListTwoColour(HWND list) {
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    const int count = PatLibGetCount();
    for (int i = 0; i < count; ++i) {
        char text[16];
        // The text is the library index, so position and library index agree and callers can use a
        // selection directly as an index.
        std::snprintf(text, sizeof text, "%d", i);
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    }
    return count;
}

int PatternListVector(HWND list) {
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    char pattern[MAX_PATH] = "";
    // Without a directory the list stays empty, as it has already been reset.
    if (VecPatGetDir(pattern, sizeof pattern) <= 0) return 0;
    const size_t used = std::strlen(pattern);
    // Appended directly to the directory and cut to the space that is left.
    std::snprintf(pattern + used, sizeof pattern - used, "%s", LoadStr(IDS_VECPAT_FILESPEC));
    const LRESULT result = SendMessageA(list, LB_DIR, DDL_READWRITE, reinterpret_cast<LPARAM>(pattern));
    // This value is negative. It goes to the caller as it is, and Delete, which tests for a count
    // above 0, treats it like an empty list.
    if (result == LB_ERRSPACE) return LB_ERRSPACE;
    // LB_DIR answers the index of the last name added and not a count, so the count is asked for
    // separately.
    const LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    return count > 0 ? static_cast<int>(count) : 0;
}

const char *PatternVectorFileName(HWND list, int index) {
    // Shared by all calls: the answer holds until the next call, so callers that need it longer
    // copy it. Failures answer an empty string, never null.
    static char path[MAX_PATH];
    path[0] = 0;
    const LRESULT length = SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(index), 0);
    if (index < 0 || length == LB_ERR) return path;
    const int dir = VecPatGetDir(path, sizeof path);
    if (dir <= 0) {
        path[0] = 0;
        return path;
    }
    const size_t used = std::strlen(path);
    char name[MAX_PATH];
    // The length is tested before the text is fetched, so the name fits both buffers with its
    // terminator. With 260 bytes and a directory of 250 characters, a name of 9 is accepted and
    // one of 10 is refused.
    if (length < 0 || used + static_cast<size_t>(length) >= sizeof path ||
        SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(name)) == LB_ERR) {
        path[0] = 0;
        return path;
    }
    // The directory must end in a separator, since none is added here. The extra byte copies the
    // terminator.
    std::memcpy(path + used, name, static_cast<size_t>(length) + 1);
    return path;
}

INT_PTR CALLBACK PatternDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    // The creation parameter is the record that PatternDialogRun keeps on its stack; it stays
    // valid because the dialog is modal.
    if (message == WM_INITDIALOG) return patterndlg::Open(dialog, reinterpret_cast<patterndlg::PatternDialogRecord *>(l));
    patterndlg::PatternDialogRecord *r = patterndlg::Record(dialog);
    if (r == nullptr) return FALSE;
    INT_PTR answer = FALSE;
    // The common messages come first; when they are handled, the cases below are not reached.
    if (FillDialogCommonMessage(message, w, l, IDH_FCP, &answer)) return answer;
    switch (message) {
    case WM_COMMAND: patterndlg::Command(dialog, r, w, l); return TRUE;
    case WM_DRAWITEM:
        if (w == PAT_PREVIEW) patterndlg::DrawPreview(r, reinterpret_cast<const DRAWITEMSTRUCT *>(l));
        return TRUE;
    case WM_DESTROY:
        patterndlg::Close(dialog, r);
        return FALSE;
    default: return FillDialogShown(dialog, message, patterndlg::kShownMessage, patterndlg::g_shownHook);
    }
}

PatternDialogShownHook PatternDialogSetShownHook(PatternDialogShownHook hook) {
    // Answers the former hook, so that a caller can put it back afterwards.
    return std::exchange(patterndlg::g_shownHook, hook);
}

int PatternDialogRun(HWND owner, FillUIContext *context, FillRecord *record, int showGeometry) {
    // Other fill types are refused before anything is allocated or changed, with the same 0 as
    // Cancel.
    if (record == nullptr || (!FillTypeIsTwoColour(record->type) && record->type != FILL_VECTOR)) return 0;
    if (context == nullptr) context = FillLibraryDialogContext();
    EnsureFillDialogResources();
    const bool vector = record->type == FILL_VECTOR;
    if (vector) {
        VecPatSessionReset();
        if (!VecPatSessionStart(context != nullptr ? context->applicationName : nullptr)) return 0;
        if (record->tiled.tileData == 0) {
            // This block goes into the caller's own record before the dialog opens, so it remains
            // there after Cancel.
            record->tiled.tileData = MemAlloc(1, 0, FILL_TILE_DATA_PAGE_SIZE);  // zero-filled
            if (record->tiled.tileData == 0) return 0;
        }
    }
    // The dialog edits a copy; the caller's record changes only on OK.
    FillRecord work;
    std::memset(&work, 0, FILL_SIZE_TWOCOLOR);
    work.type = record->type;
    work.extraWord = record->extraWord;
    if (vector) {
        // The handles are cleared first, and tileData is tested after the copying: if it is still
        // 0, the copy has failed.
        work.tiled.tileData = 0;
        work.tiled.picture = 0;
        CopyVectorFillPart(&work.tiled, &record->tiled);
        if (work.tiled.tileData == 0) return 0;
    } else {
        // The pattern handle is shared with the caller's record. That works because the pattern
        // cache owns it, so neither side frees it.
        work.twoColor = record->twoColor;
    }
    patterndlg::PatternDialogRecord r;
    std::memset(&r, 0, sizeof r);
    r.record = &work;
    r.colours = context != nullptr ? context->colorContext : nullptr;
    if (r.colours == nullptr) r.colours = FillLibraryColorContext();
    r.owner = owner;
    r.applicationName = context != nullptr ? context->applicationName : nullptr;
    r.showGeometry = showGeometry;
    r.geometry = patterndlg::GeometryOf(&work);
    const INT_PTR answer = DialogBoxParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_FCP), owner,
                                           PatternDialogProc, reinterpret_cast<LPARAM>(&r));
    // Open allocated the cell; it is freed here, when the window that used it is gone.
    if (r.cell != nullptr) GlobalFree(static_cast<HGLOBAL>(static_cast<void *>(r.cell)));
    // Covers Cancel and a dialog that could not be created. The vector copy has its own handles
    // and must be freed; a two-colour copy has none to free.
    if (answer != 1) {
        if (vector) FreeVectorFillPart(&work.tiled);
        return 0;
    }
    // The last step that needs the dialog's geometry: until now the copy may still hold the tiling
    // it started with.
    patterndlg::PutGeometry(&work, r.geometry);
    if (vector) {
        // The part goes back in the form of the caller's tile data: a shared fill draws its
        // tiles through the owner its block names, which the dialog's working form lacks.
        if (MemGetSize(record->tiled.tileData) >= FILL_TILE_DATA_SHARED_SIZE) {
            CopySharedTiledPart(&record->tiled, &work.tiled);
            // The caller's shared block has taken over the contents, so the working part is freed
            // separately.
            FreeVectorFillPart(&work.tiled);
        } else {
            FreeVectorFillPart(&record->tiled);
            // The handles of the working part move to the caller, so it is not freed here. The
            // caller's old part had to be freed before it was overwritten.
            record->tiled = work.tiled;
        }
    } else {
        record->twoColor = work.twoColor;
    }
    return 1;
}
