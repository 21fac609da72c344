/* The full-colour pattern dialog. The image shown is either borrowed from the caller's
 * fill (never released here) or the dialog's own (released when replaced or on
 * Cancel, handed to the fill on OK). */
#include "fills/ui/fcpattern.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "resources/resource.h"
#include "graphics/cgi/cgi.h"
#include "fills/ui/clrui.h"
#include "base/base.h"
#include "fills/ui/filldlgmsg.h"
#include "ui/framework/framework.h"
#include "fills/fills.h"
#include "ui/look/look.h"
#include "fills/ui/tilepick.h"
#include "fills/ui/tilesize.h"
#include "drawing/drawing.h"
#include "drawing/helpers/drawhelpers.h"
#include "fills/ui/fillsuipriv.h"

namespace {
namespace fcpattern {

// Open posts this to the dialog itself only when a hook is set, and the default branch of the
// dialog procedure passes it to FillDialogShown. Since it is posted rather than sent, the hook
// runs after WM_INITDIALOG has returned.
constexpr UINT kShownMessage = WM_APP + 0x47;
constexpr char kMenuProperty[] = "NorvaTileMenu";
// Holds the number of tiles the grid was last told, as a plain integer in a window property. Pick
// compares it with TileCount to notice that the library has changed, so every change of the grid's
// count goes through SetGridCount.
constexpr char kCountProperty[] = "NorvaTileCount";

FullColorDialogShownHook g_shownHook = nullptr;

// Null until Open has stored the record. Windows sends a dialog some messages before
// WM_INITDIALOG, and the dialog procedure answers those with FALSE on account of this null.
FullColorPatternRecord *Record(HWND dialog) {
    return reinterpret_cast<FullColorPatternRecord *>(GetWindowLongPtrA(dialog, DWLP_USER));
}

// True while code, not the user, is writing to the controls. Slot 0 covers the opening, slot 1
// ShowValues and slot 2 the single commands. The last two are raised and lowered as counts because
// the calls nest: FileModeBox raises slot 2 to 1 and KeepAspect inside it to 2, so the inner exit
// does not end the outer guard.
bool Updating(const FullColorPatternRecord *r) { return r->updating[0] || r->updating[1] || r->updating[2]; }

void Box(HWND dialog, UINT text, UINT style) { UiMessageBox(dialog, LoadStr(text), LoadStr(IDS_FCP_CAPTION), style); }

void SetBox(HWND dialog, int id, double v) { TileBoxSet(dialog, id, v); }
double GetBox(HWND dialog, int id) { return TileBoxGet(dialog, id); }

// Drops the record's image, releasing it only when the dialog owns it, and leaves all three fields
// cleared. A second call therefore does nothing, which matters on Cancel: the command releases the
// image and RunFullColorPatternDialog calls this again afterwards.
void ReleaseOwnImage(FullColorPatternRecord *r) {
    if (r->image != nullptr && !r->borrowed) UdxReleaseImage(r->image);
    r->image = nullptr;
    r->hasImage = 0;
    r->borrowed = 0;
}

// Takes over the caller's reference to the image; null is allowed and leaves the record without
// one. The old image goes first, so a caller must not pass the owned image back in without an
// extra reference. Whatever is taken here counts as owned, because the release has reset the
// borrowed mark.
void TakeImage(FullColorPatternRecord *r, UdxImage *image) {
    ReleaseOwnImage(r);
    r->image = image;
    r->hasImage = image != nullptr;
}

// Index -1 means that the image shown is not known to be a tile of the library. Delete is disabled
// then, and OK leaves the stored default tile alone.
void SetCurrent(HWND dialog, FullColorPatternRecord *r, int index) {
    r->currentTile = index;
    EnableWindow(GetDlgItem(dialog, PAT_DELETE), index != -1);
}

void UpdatePresets(HWND dialog, FullColorPatternRecord *r) {
    TilePresetsShow(dialog, r->tileWidth, r->tileHeight, (r->flags & FILL_TILE_RELATIVE) != 0);
}

/* The image-ratio rule of the tile-file mode after the size boxes changed. */
void KeepAspect(HWND dialog, FullColorPatternRecord *r, int box) {
    // The guard keeps the box writes of the ratio rule from coming back through Command into
    // ReadGeometry, which would call this method again.
    ++r->updating[2];
    TileKeepAspect(dialog, box, r->image);
    --r->updating[2];
    // The ratio rule works on the boxes, so the record has to be brought into line with them
    // afterwards.
    r->tileWidth = FillRoundHalfAway(GetBox(dialog, PAT_WIDTH));
    r->tileHeight = FillRoundHalfAway(GetBox(dialog, PAT_HEIGHT));
}

/* Tile-file data of the current tile: the ratio rule and the file name. */
void TileFileData(HWND dialog, FullColorPatternRecord *r) {
    // Needs the new image and the new current tile in the record already, since the ratio comes
    // from the one and the file name from the other. Callers therefore run it after TakeImage and
    // SetCurrent.
    if (!r->tileFileMode) return;
    if (r->flags & FILL_TILE_KEEP_ASPECT) KeepAspect(dialog, r, PAT_WIDTH);
    TileGetPath(r->currentTile, r->tileFileName, sizeof r->tileFileName);
}

// Fills the controls from the record, and in tile-file mode also forces some record values to fit
// the flags. The guard is needed because the boxes are filled one at a time: a change notice after
// the first would make ReadGeometry copy boxes not yet filled over the record.
void ShowValues(HWND dialog, FullColorPatternRecord *r) {
    ++r->updating[1];
    EnableWindow(GetDlgItem(dialog, PAT_DELETE), r->currentTile != -1);
    if (!r->tileFileMode) CheckDlgButton(dialog, PAT_FLAG1, (r->flags & FILL_TILE_FLAG1) ? BST_CHECKED : BST_UNCHECKED);
    SetBox(dialog, PAT_OFFSET_X, r->offsetX);
    SetBox(dialog, PAT_OFFSET_Y, r->offsetY);
    SetBox(dialog, PAT_ROWCOL, r->rowColOffset);
    if (r->flags & FILL_TILE_RELATIVE) {
        CheckDlgButton(dialog, PAT_RELATIVE, BST_CHECKED);
        if (r->tileFileMode) {
            CheckDlgButton(dialog, PAT_FILE_WHOLE, BST_CHECKED);
            // In tile-file mode a relative size stands for the whole object, so any other
            // percentage or offset that came with the fill is replaced by 100 by 100 at offset 0.
            r->tileWidth = r->tileHeight = 100;
            r->offsetX = r->offsetY = 0;
            SetBox(dialog, PAT_OFFSET_X, 0);
            SetBox(dialog, PAT_OFFSET_Y, 0);
            TileSizeBoxesEnable(dialog, TRUE);
            SetBox(dialog, PAT_REL_WIDTH, 100);
            SetBox(dialog, PAT_REL_HEIGHT, 100);
        } else {
            TileItemsShow(dialog, {PAT_REL_WIDTH, PAT_REL_WIDTH_LABEL, PAT_REL_HEIGHT, PAT_REL_HEIGHT_LABEL}, true);
            SetBox(dialog, PAT_REL_WIDTH, r->tileWidth);
            SetBox(dialog, PAT_REL_HEIGHT, r->tileHeight);
        }
        // The pair of boxes not in use still gets a usable value, because Relative reads the other
        // pair as soon as the mode is switched. A fill opened as relative and then switched to
        // absolute starts at 254000 units, one inch; the opposite switch starts at 100 per cent.
        SetBox(dialog, PAT_WIDTH, TILE_INCH);
        SetBox(dialog, PAT_HEIGHT, TILE_INCH);
    } else {
        CheckDlgButton(dialog, PAT_RELATIVE, BST_UNCHECKED);
        CheckDlgButton(dialog, PAT_FILE_WHOLE, BST_UNCHECKED);
        SetBox(dialog, PAT_WIDTH, r->tileWidth);
        SetBox(dialog, PAT_HEIGHT, r->tileHeight);
        SetBox(dialog, PAT_REL_WIDTH, 100);
        SetBox(dialog, PAT_REL_HEIGHT, 100);
    }
    if (r->tileFileMode) {
        CheckDlgButton(dialog, PAT_FILE_ASPECT, (r->flags & FILL_TILE_KEEP_ASPECT) ? BST_CHECKED : BST_UNCHECKED);
        CheckDlgButton(dialog, PAT_FILE_NATURAL, (r->flags & FILL_TILE_FROM_IMAGE) ? BST_CHECKED : BST_UNCHECKED);
        // With the size taken from the image, the record holds the image's size while the boxes
        // show one inch. The two differ on purpose here, and ReadGeometry leaves the size alone in
        // this state.
        if ((r->flags & FILL_TILE_FROM_IMAGE) && !(r->flags & FILL_TILE_RELATIVE)) {
            TileSizeFromImage(r->image, &r->tileWidth, &r->tileHeight);
            TileSizeBoxesEnable(dialog, TRUE);
            SetBox(dialog, PAT_WIDTH, TILE_INCH);
            SetBox(dialog, PAT_HEIGHT, TILE_INCH);
        }
    }
    CheckRadioButton(dialog, PAT_ROW, PAT_COLUMN, (r->flags & FILL_TILE_COLUMN_OFFSET) ? PAT_COLUMN : PAT_ROW);
    UpdatePresets(dialog, r);
    --r->updating[1];
}

/* Number-box changes: the geometry read back, each value rounded half away from zero. */
void ReadGeometry(HWND dialog, FullColorPatternRecord *r, int box) {
    const bool relative = (r->flags & FILL_TILE_RELATIVE) != 0;
    // While the size follows the image, the size boxes hold only a filler of one inch, so reading
    // them here would overwrite the image's size.
    if (!(r->tileFileMode && (r->flags & FILL_TILE_FROM_IMAGE))) {
        const bool percent = relative && !r->tileFileMode;
        r->tileWidth = FillRoundHalfAway(GetBox(dialog, percent ? PAT_REL_WIDTH : PAT_WIDTH));
        r->tileHeight = FillRoundHalfAway(GetBox(dialog, percent ? PAT_REL_HEIGHT : PAT_HEIGHT));
    }
    // The offsets are kept in 16 bits, so the rounded box value has to lie within -32768 to 32767.
    // A box value of 12.5 is stored as 13 and -12.5 as -13.
    r->offsetX = static_cast<int16_t>(FillRoundHalfAway(GetBox(dialog, PAT_OFFSET_X)));
    r->offsetY = static_cast<int16_t>(FillRoundHalfAway(GetBox(dialog, PAT_OFFSET_Y)));
    r->rowColOffset = static_cast<int16_t>(FillRoundHalfAway(GetBox(dialog, PAT_ROWCOL)));
    UpdatePresets(dialog, r);
    if (r->tileFileMode && (r->flags & FILL_TILE_KEEP_ASPECT)) KeepAspect(dialog, r, box);
    TileGridRepaint(dialog);
}

// Opens the tiling group from the layout that TileGroupCollapse filled in during Open. The items
// that do not belong to the current mode are hidden after the expansion, so that it cannot leave
// them on show.
void Expand(HWND dialog, FullColorPatternRecord *r) {
    TileGroupExpand(dialog, &r->layout, (r->flags & FILL_TILE_RELATIVE) && !r->tileFileMode);
    // Items of the tile-file mode and of the other variants stay as the opening set them.
    if (r->tileFileMode) TileItemsShow(dialog, {PAT_RELATIVE, PAT_FLAG1}, false);
    else TileItemsShow(dialog, {PAT_FILE_WHOLE, PAT_FILE_ASPECT, PAT_FILE_NATURAL}, false);
    TileItemsShow(dialog, {PAT_LIST}, false);
    RECT client;
    GetClientRect(dialog, &client);
    RECT frame = {0, 0, 0, 0};
    WinGetDlgItemRect(dialog, PAT_GEOMETRY_FRAME, &frame);
    // Only the part from the top of the geometry frame down to the bottom of the dialog is
    // repainted; what lies above it has not changed.
    client.top = frame.top;
    InvalidateRect(dialog, &client, TRUE);
}

// The grid hands back the colour context that MakeGrid put into dwData, and the value is the index
// of the tile to draw.
void CALLBACK DrawCell(HWND, HDC dc, int value, const RECT *rect, DWORD_PTR data) {
    TileDrawThumbnail(reinterpret_cast<ClrUIContext *>(data), value, dc, rect);
}

// Creates the tile grid in place of the preview control. The menu is stored as a window property
// before the grid is made, so Close destroys it even when the creation fails. It must live as long
// as the dialog because the grid uses its first popup, which is destroyed together with the menu.
void MakeGrid(HWND dialog, FullColorPatternRecord *r) {
    HMENU menu = LoadMenuA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDM_FCP_GRID));
    HMENU popup = menu != nullptr ? GetSubMenu(menu, 0) : nullptr;
    if (popup != nullptr) DeleteMenu(popup, 103, MF_BYCOMMAND);
    SetPropA(dialog, kMenuProperty, menu);
    const int count = TileCount();
    SetPropA(dialog, kCountProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(count)));
    DropDnGridSpec layout = {};
    // The double cast stops the compiler from checking the signature, so the parameters of
    // DrawCell have to be kept in step by hand with what the grid passes.
    layout.pfnDraw = reinterpret_cast<GridPickerDrawProc>(reinterpret_cast<void (*)()>(DrawCell));
    layout.dwData = reinterpret_cast<DWORD_PTR>(r->colorContext);
    layout.nCellSize = 51;
    layout.dwFlags = 520;
    layout.nCells = count;
    layout.nRows = 3;
    layout.nColumns = 3;
    // The field is declared as a CMenu pointer but carries a plain HMENU here. It must not be
    // dereferenced as an object.
    layout.pMenu = reinterpret_cast<CMenu *>(popup);
    if (!DropDnGridCreateEx(&layout, dialog, PAT_PREVIEW, nullptr, 0)) return;
    TileGridOwnerDrawFace(dialog);
}

/* The grid's idea of the number of tiles, kept up to date. */
void SetGridCount(HWND dialog, int count) {
    SetPropA(dialog, kCountProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(count)));
    DropDnGridSetCount(GetDlgItem(dialog, PAT_PREVIEW), count);
}

// Sets up the dialog from the record. The record is attached first, because the calls below cause
// messages that come back through the dialog procedure, which ignores them without it. Slot 0 of
// the guard stays up until the end, so no box change made during the set-up is read back as input.
BOOL Open(HWND dialog, FullColorPatternRecord *r) {
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(r));
    r->dialog = dialog;
    r->updating[0] = 1;
    UiApplyDialogFont(dialog, UtilGetResourceModule(), CfgGet3DLook());
    TileGroupSetUpBoxes(dialog);
    ShowValues(dialog, r);
    TileItemsShow(dialog, {PAT_LIST, PAT_EDITOR, PAT_BACK_LABEL, PAT_BACK, PAT_FORE_LABEL, PAT_FORE, PAT_SCREEN, PAT_BROWSE},
              false);
    if (r->tileFileMode) {
        TileItemsShow(dialog, {PAT_RELATIVE, PAT_FLAG1}, false);
        TileItemsShow(dialog, {PAT_FILE_WHOLE, PAT_FILE_ASPECT, PAT_FILE_NATURAL}, true);
        // The box for this flag is hidden in tile-file mode, so the user could not clear a flag
        // that came with the fill.
        r->flags &= static_cast<uint16_t>(~FILL_TILE_FLAG1);
        TileItemsShow(dialog, {PAT_PRESET_SMALL, PAT_PRESET_MEDIUM, PAT_PRESET_LARGE}, false);
        TileItemsEnable(dialog, {PAT_PRESET_SMALL, PAT_PRESET_MEDIUM, PAT_PRESET_LARGE}, false);
    } else {
        TileItemsShow(dialog, {PAT_RELATIVE, PAT_FLAG1}, true);
        TileItemsShow(dialog, {PAT_FILE_WHOLE, PAT_FILE_ASPECT, PAT_FILE_NATURAL}, false);
    }
    TileSizeBoxesShow(dialog, (r->flags & FILL_TILE_RELATIVE) && !r->tileFileMode);
    if (r->alwaysExpanded) {
        ShowWindow(GetDlgItem(dialog, PAT_TILING), SW_HIDE);
        EnableWindow(GetDlgItem(dialog, PAT_TILING), FALSE);
    } else {
        TileGroupCollapse(dialog, &r->layout);
    }
    // The owner gets this dialog's handle together with a help id while the dialog is up; Close
    // sends the same notice with 0 to end it.
    if (r->parent != nullptr) SendMessageA(r->parent, FCP_NOTICE, reinterpret_cast<WPARAM>(dialog), FCP_HELP_ID);
    SetWindowTextA(dialog, LoadStr(IDS_FCP_CAPTION));
    MakeGrid(dialog, r);
    // Centred once the tiling group has collapsed: the dialog is shorter by then.
    WinCenterOnParent(dialog);
    r->updating[0] = 0;
    if (g_shownHook != nullptr) PostMessageA(dialog, kShownMessage, 0, 0);
    return TRUE;
}

// Adds a picture file to the library and makes it the current tile. Nothing in the record changes
// until both the import and the append have succeeded, so a failure leaves the earlier tile in
// place.
void Import(HWND dialog, FullColorPatternRecord *r) {
    FltFileRequest request;
    FltDialogRecord choice;
    FltPrepareFileDialog(&request, &choice, dialog, 0x4000, 4);
    if (FltRunFileDialog(&request, dialog, &choice) && request.fileName != nullptr) {
        char path[MAX_PATH];
        std::snprintf(path, sizeof path, "%s", request.fileName);
        // The name is global memory that belongs to this method after the file dialog, so it is
        // copied to the local buffer before being freed. The copy is cut at MAX_PATH - 1
        // characters.
        GlobalFree(reinterpret_cast<HGLOBAL>(request.fileName));
        UdxImage *image = nullptr;
        const int index = TileImportFile(path, &image) == 1 ? TileAppend(path) : -1;
        if (index >= 0) {
            SetCurrent(dialog, r, index);
            TakeImage(r, image);
            // The new tile is the last one, so its index gives the count: index 7 means 8 tiles.
            SetGridCount(dialog, index + 1);
            if (r->tileFileMode) {
                if (r->flags & FILL_TILE_KEEP_ASPECT) KeepAspect(dialog, r, PAT_WIDTH);
                std::snprintf(r->tileFileName, sizeof r->tileFileName, "%s", path);
            }
        } else {
            // The image may have been loaded even though the append failed, and its reference
            // still belongs to this method then.
            if (image != nullptr) UdxReleaseImage(image);
            Box(dialog, IDS_FCP_IMPORT_FAILED, MB_OK | MB_ICONEXCLAMATION);
        }
    }
    TileGridRepaint(dialog);
    SetFocus(dialog);
}

// Lets the grid picker put the chosen tile into a scratch fill, then moves the image from there
// into the record. An index outside 0 to count - 1 means nothing was chosen and the image stays as
// it is.
void Pick(HWND dialog, FullColorPatternRecord *r, int code) {
    const int count = TileCount();
    const int known = static_cast<int>(reinterpret_cast<INT_PTR>(GetPropA(dialog, kCountProperty)));
    FillRecord scratch;
    std::memset(&scratch, 0, FILL_SIZE_TILED);
    scratch.type = FILL_COLORBITMAP;
    const int index = PickFromLibraryGrid(dialog, 0, PAT_PREVIEW, &scratch, count, 1, code, nullptr);
    // When the count differs from the one the grid was told, the current index may name another
    // tile or none, so it is dropped before the new choice is applied.
    if (count != known) {
        SetCurrent(dialog, r, -1);
        SetGridCount(dialog, count);
    }
    if (index >= 0 && index < count) {
        UdxImage *image = nullptr;
        if (scratch.tiled.picture != 0) {
            // The dialog takes its own reference before the scratch entry is released, as the
            // entry's reference could otherwise be the last one.
            image = UdxAddRefImage(FillEntryImage(scratch.tiled.picture));
            FillReleaseImageEntry(scratch.tiled.picture);
        }
        TakeImage(r, image);
        if (image != nullptr) {
            SetCurrent(dialog, r, index);
            TileFileData(dialog, r);
        } else {
            SetCurrent(dialog, r, -1);
        }
    }
    TileGridRepaint(dialog);
}

// Removes the current tile after asking, then falls back to tile 0, because the old index no
// longer names the tile that was shown. With the library empty, TileLoad gives null, the current
// tile becomes -1 and the preview draws its empty picture.
void Delete(HWND dialog, FullColorPatternRecord *r) {
    if (r->currentTile == -1) return;
    if (UiMessageBox(dialog, LoadStr(IDS_FCP_DELETE_ASK), LoadStr(IDS_FCP_DELETE_CAPTION),
                     MB_OKCANCEL | MB_ICONQUESTION) != IDOK)
        return;
    TileRemove(r->currentTile);
    SetGridCount(dialog, TileCount());
    TakeImage(r, TileLoad(0));
    if (r->image != nullptr) {
        SetCurrent(dialog, r, 0);
        TileFileData(dialog, r);
    } else {
        SetCurrent(dialog, r, -1);
    }
    TileGridRepaint(dialog);
}

// Absolute and relative sizes live in separate boxes, so switching converts nothing: the record
// simply takes the values of the pair now shown, and each pair keeps its own for the next switch.
void Relative(HWND dialog, FullColorPatternRecord *r) {
    const bool on = IsDlgButtonChecked(dialog, PAT_RELATIVE) == BST_CHECKED;
    TileSizeBoxesShow(dialog, on);
    r->tileWidth = FillRoundHalfAway(GetBox(dialog, on ? PAT_REL_WIDTH : PAT_WIDTH));
    r->tileHeight = FillRoundHalfAway(GetBox(dialog, on ? PAT_REL_HEIGHT : PAT_HEIGHT));
    if (on) r->flags |= FILL_TILE_RELATIVE;
    else r->flags &= static_cast<uint16_t>(~FILL_TILE_RELATIVE);
    UpdatePresets(dialog, r);
    TileGridRepaint(dialog);
}

void Preset(HWND dialog, FullColorPatternRecord *r, int id) {
    const bool relative = (r->flags & FILL_TILE_RELATIVE) != 0;
    const int32_t size = TilePresetSize(id, relative);
    r->tileWidth = r->tileHeight = size;
    // Without the guard, the change of the width box would make ReadGeometry read the height box,
    // which still holds the old value, and undo half of the preset.
    ++r->updating[2];
    SetBox(dialog, relative ? PAT_REL_WIDTH : PAT_WIDTH, size);
    SetBox(dialog, relative ? PAT_REL_HEIGHT : PAT_HEIGHT, size);
    --r->updating[2];
    UpdatePresets(dialog, r);
    TileGridRepaint(dialog);
}

void FileModeBox(HWND dialog, FullColorPatternRecord *r, int id) {
    const bool on = IsDlgButtonChecked(dialog, id) == BST_CHECKED;
    ++r->updating[2];
    // Ticking forces 100 per cent and zero offsets and disables the tiling group, since nothing in
    // it applies to a single image. Unticking takes the absolute size back from the boxes, which
    // were left untouched meanwhile.
    if (id == PAT_FILE_WHOLE) {
        // The image once over the whole object.
        if (on) {
            r->tileWidth = r->tileHeight = 100;
            r->offsetX = r->offsetY = 0;
            r->flags |= FILL_TILE_RELATIVE;
            SetBox(dialog, PAT_OFFSET_X, 0);
            SetBox(dialog, PAT_OFFSET_Y, 0);
            TileGroupEnable(dialog, FALSE);
        } else {
            r->flags &= static_cast<uint16_t>(~FILL_TILE_RELATIVE);
            TileGroupEnable(dialog, TRUE);
            r->tileWidth = FillRoundHalfAway(GetBox(dialog, PAT_WIDTH));
            r->tileHeight = FillRoundHalfAway(GetBox(dialog, PAT_HEIGHT));
            TileSizeBoxesEnable(dialog, (r->flags & FILL_TILE_FROM_IMAGE) != 0);
        }
    } else if (id == PAT_FILE_ASPECT) {
        if (on) r->flags |= FILL_TILE_KEEP_ASPECT;
        else r->flags &= static_cast<uint16_t>(~FILL_TILE_KEEP_ASPECT);
        if (on) KeepAspect(dialog, r, PAT_WIDTH);
    } else if (on) {
        TileFromImageReset(dialog, r->image, &r->tileWidth, &r->tileHeight, &r->flags);
    } else {
        // The record still holds the image's size at this point, so the size is read again from
        // the boxes, which count from now on.
        r->flags &= static_cast<uint16_t>(~FILL_TILE_FROM_IMAGE);
        TileSizeBoxesEnable(dialog, FALSE);
        r->tileWidth = FillRoundHalfAway(GetBox(dialog, PAT_WIDTH));
        r->tileHeight = FillRoundHalfAway(GetBox(dialog, PAT_HEIGHT));
    }
    --r->updating[2];
    TileGridRepaint(dialog);
}

void Command(HWND dialog, FullColorPatternRecord *r, int id, int code) {
    if (TileGeometryBoxChanged(id, code)) {
        // Box notices end here even while the guard is up, so a change made by the program is
        // swallowed and never reaches the switch below.
        if (!Updating(r)) ReadGeometry(dialog, r, id);
        return;
    }
    if (TileFlagsCommand(dialog, id, &r->flags)) return;
    switch (id) {
    case PAT_IMPORT:
    case PAT_IMPORT2: Import(dialog, r); break;
    case PAT_PREVIEW_HELP: TileGridHelp(dialog); break;
    case PAT_PREVIEW:
        // Hover notices arrive as the pointer passes over the grid and must not count as a choice.
        if (code != DDN_HOVER) Pick(dialog, r, code);
        break;
    case PAT_TILING: Expand(dialog, r); break;
    case PAT_RELATIVE: Relative(dialog, r); break;
    case PAT_PRESET_SMALL:
    case PAT_PRESET_MEDIUM:
    case PAT_PRESET_LARGE:
        if (!r->tileFileMode) Preset(dialog, r, id);
        break;
    case PAT_DELETE: Delete(dialog, r); break;
    case PAT_FILE_WHOLE:
    case PAT_FILE_ASPECT:
    case PAT_FILE_NATURAL:
        if (r->tileFileMode) FileModeBox(dialog, r, id);
        break;
    case IDOK:
        // The chosen tile becomes the default in the index file. With -1 there is no index to
        // store and the earlier default stays.
        if (r->currentTile != -1) {
            char text[16];
            std::snprintf(text, sizeof text, "%d", r->currentTile);
            WritePrivateProfileStringA("Tiles", "defaultTile", text, TileIndexPath());
        }
        // The image remains in the record on OK, and RunFullColorPatternDialog puts it into the
        // fill once the dialog has closed.
        EndDialog(dialog, 1);
        break;
    case IDCANCEL:
        ReleaseOwnImage(r);
        EndDialog(dialog, 0);
        break;
    case PAT_HELP:
        HelpShowAppContext(dialog, IDD_FCP);
        break;
    default: break;  // 104, 203, 208, 212, 214 and the rest: nothing to do
    }
}

void DrawPreview(FullColorPatternRecord *r, const DRAWITEMSTRUCT *item) {
    // The drawing mark keeps a nested draw request from starting a second drawing on the same
    // record. Changes of focus alone need no new picture.
    if (r->drawing || !(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return;
    r->drawing = 1;
    const bool pressed = (item->itemState & ODS_SELECTED) != 0;
    RECT inside = item->rcItem;
    Ui3DDrawButtonFrame(item->hDC, &item->rcItem, &inside, pressed ? UI3D_CHECKED : 0);
    InflateRect(&inside, -2, -2);
    if (inside.right > inside.left && inside.bottom > inside.top) DrawTiledImageSample(item->hDC, &inside, r);
    Ui3DDrawCornerGlyph(item->hDC, &item->rcItem, 0);
    r->drawing = 0;
}

// Runs on WM_DESTROY and so covers every way the dialog can end. The properties are removed here
// because Windows expects a window to take its own properties off before it is gone.
void Close(HWND dialog, FullColorPatternRecord *r) {
    if (r != nullptr && r->parent != nullptr) SendMessageA(r->parent, FCP_NOTICE, reinterpret_cast<WPARAM>(dialog), 0);
    if (HMENU menu = static_cast<HMENU>(RemovePropA(dialog, kMenuProperty))) DestroyMenu(menu);
    RemovePropA(dialog, kCountProperty);
}

/* The tile content of the preview's scratch fill: the record's image over the
 * rectangle the painter kept. */
int DrawImageTile(UdxFront *context, uint32_t, uintptr_t user) {
    // Depends on r->preview, which DrawTiledImageSample sets before it starts the drawing. The
    // result is turned round: UdxDrawBitmap reports success as 0, while this callback answers 1
    // for drawn and 0 for failed.
    auto *r = reinterpret_cast<FullColorPatternRecord *>(user);
    if (r == nullptr || r->image == nullptr) return 0;
    const WorldRect area = {r->preview.left, r->preview.top, r->preview.right, r->preview.bottom};
    return UdxDrawBitmap(context, r->image, &area) == 0 ? 1 : 0;
}

void DrawEmpty(HDC dc, const RECT *rect) {
    FillRect(dc, rect, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    HGDIOBJ old = SelectObject(dc, GetStockObject(BLACK_PEN));
    MoveToEx(dc, rect->left, rect->top, nullptr);
    LineTo(dc, rect->right, rect->bottom);
    SelectObject(dc, old);
}

}  // namespace fcpattern
}  // namespace

// Draws the record's tiling into a device rectangle by filling one rectangle with a scratch fill,
// whose content comes from DrawImageTile. Any failure on the way leaves drawn false and ends in
// the empty picture. It writes r->preview, so the record cannot be const.
void DrawTiledImageSample(HDC dc, const RECT *rect, FullColorPatternRecord *r) {
    if (dc == nullptr || rect == nullptr || r == nullptr) return;
    if (!r->hasImage || r->image == nullptr) {
        fcpattern::DrawEmpty(dc, rect);
        return;
    }
    const int saved = SaveDC(dc);
    if (r->colorContext != nullptr) PalSelect(r->colorContext, dc);
    CGIContext *cgi = CGIAttachDC(dc);
    bool drawn = false;
    if (cgi != nullptr) {
        // One inch is 254000 logical units, y grows upwards.
        CGISetMapMode(cgi, MM_ANISOTROPIC);
        CGISetWindowOrg(cgi, 0, 0);
        CGISetWindowExt(cgi, TILE_INCH, TILE_INCH);
        CGISetViewportOrg(cgi, 0, 0);
        // Ties one inch of logical units to the device's pixels per inch. At 96 dpi, a cell of 96
        // by 48 pixels becomes 254000 by 127000 units, and the negative extent makes its bottom
        // lie below its top in value.
        CGISetViewportExt(cgi, GetDeviceCaps(dc, LOGPIXELSX), -GetDeviceCaps(dc, LOGPIXELSY));
        RECT logical;
        CGIRectDPtoLP(cgi, rect, &logical);
        r->preview = logical;
        UdxDeviceOptions options;
        UdxInitDeviceOptions(&options, cgi, r->colorContext);
        options.host.draw = fcpattern::DrawImageTile;
        options.host.userData = reinterpret_cast<uintptr_t>(r);
        if (UdxFront *udx = UdxCreate(UDX_DEV_DISPLAY, &options)) {
            const int32_t w = std::abs(logical.right - logical.left), h = std::abs(logical.top - logical.bottom);
            FillRecord fill;
            std::memset(&fill, 0, FILL_SIZE_TILED);
            fill.type = FILL_COLORBITMAP;
            fill.tiled.tileData = 1;  // the tile procedure's item; the record comes as its user value
            const bool relative = (r->flags & FILL_TILE_RELATIVE) != 0;
            // Percentages are taken of the sample itself: 50 per cent of a width of 254000 gives
            // 127000. The product is formed in 64 bits because 2540000 units at 1000 per cent is
            // 2540000000 before the division, more than 32 bits hold.
            fill.tiled.tileWidth = relative ? static_cast<int32_t>(static_cast<int64_t>(w) * r->tileWidth / 100) : r->tileWidth;
            fill.tiled.tileHeight = relative ? static_cast<int32_t>(static_cast<int64_t>(h) * r->tileHeight / 100) : r->tileHeight;
            fill.tiled.firstX = r->offsetX;
            fill.tiled.firstY = r->offsetY;
            fill.tiled.rowColOffset = r->rowColOffset;
            // The sizes above are already in logical units, so the relative flag is taken out and
            // they are not handed on as percentages.
            fill.tiled.tileFlags = static_cast<uint16_t>(r->flags & ~FILL_TILE_RELATIVE);
            fill.tiled.pictureRect[0] = logical.left;
            fill.tiled.pictureRect[1] = logical.top;
            fill.tiled.pictureRect[2] = logical.right;
            fill.tiled.pictureRect[3] = logical.bottom;
            UdxStyle style = {};
            style.fill = &fill;
            const WorldRect bounds = {logical.left, logical.top, logical.right, logical.bottom};
            // A tile size of 0 or less never reaches the drawing call. It can come from a box
            // value of 0 or from the division, as 1 per cent of 50 units gives 0.
            drawn = fill.tiled.tileWidth > 0 && fill.tiled.tileHeight > 0 &&
                    UdxRectangle(udx, &style, (logical.left + logical.right) / 2, (logical.top + logical.bottom) / 2, w,
                                 h, 0, 0, &bounds, nullptr) == 0;
            // Taken down in the reverse order of set-up: the drawing front uses the attached
            // context, and the context uses the device context.
            UdxDestroy(udx);
        }
        CGIDetachDC(cgi);
    }
    RestoreDC(dc, saved);
    // Has to follow RestoreDC, because the rectangle is in the caller's coordinates and the
    // mapping was changed for the drawing.
    if (!drawn) fcpattern::DrawEmpty(dc, rect);
}

INT_PTR CALLBACK FullColorPatternDialogProc(HWND dialog, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_INITDIALOG) return fcpattern::Open(dialog, reinterpret_cast<FullColorPatternRecord *>(l));
    FullColorPatternRecord *r = fcpattern::Record(dialog);
    if (r == nullptr) return FALSE;
    INT_PTR answer = FALSE;
    if (FillDialogCommonMessage(message, w, l, IDH_FCP, &answer)) return answer;
    switch (message) {
    case WM_COMMAND: fcpattern::Command(dialog, r, LOWORD(w), HIWORD(w)); return TRUE;
    case WM_DRAWITEM:
        if (w == PAT_PREVIEW) fcpattern::DrawPreview(r, reinterpret_cast<const DRAWITEMSTRUCT *>(l));
        return TRUE;
    case WM_DESTROY: fcpattern::Close(dialog, r); return FALSE;
    default: return FillDialogShown(dialog, message, fcpattern::kShownMessage, fcpattern::g_shownHook);
    }
}

// Returns the hook that was set before, so a caller can put it back afterwards.
FullColorDialogShownHook FullColorDialogSetShownHook(FullColorDialogShownHook hook) {
    return std::exchange(fcpattern::g_shownHook, hook);
}

// Runs the dialog on a local record copied from the fill, and writes the geometry back only on OK
// with an image present. The result is 0 for a null part, a session that does not start, a missing
// tile index, Cancel or no image. The fill's picture entry is replaced only when the dialog ends
// with an image other than the borrowed one.
int RunFullColorPatternDialog(HWND owner, FillUIContext *context, TiledFill *part) {
    if (part == nullptr) return 0;
    if (context == nullptr) context = FillLibraryDialogContext();
    if (!FillFilterSessionStart(context != nullptr ? context->applicationName : nullptr)) return 0;
    if (GetFileAttributesA(TileIndexPath()) == INVALID_FILE_ATTRIBUTES) {
        UiMessageBox(owner, LoadStr(IDS_FCP_NO_INDEX), LoadStr(IDS_FCP_CAPTION), MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    EnsureFillDialogResources();
    FullColorPatternRecord r;
    std::memset(&r, 0, sizeof r);
    if (context != nullptr) {
        r.colorContext = context->colorContext;
        r.alwaysExpanded = context->tileGeometry;
        r.tileFileMode = context->tileFileMode;
    }
    if (r.colorContext == nullptr) r.colorContext = FillLibraryColorContext();
    r.parent = owner;
    r.tileWidth = part->tileWidth;
    r.tileHeight = part->tileHeight;
    r.offsetX = part->firstX;
    r.offsetY = part->firstY;
    r.rowColOffset = part->rowColOffset;
    r.flags = part->tileFlags;
    r.currentTile = -1;
    UdxImage *original = nullptr;
    if (part->picture != 0 && (original = FillEntryImage(part->picture)) != nullptr) {
        // The entry in the fill goes on owning this image. Marking it borrowed keeps TakeImage and
        // Cancel from releasing it.
        r.image = original;
        r.borrowed = 1;
        r.hasImage = 1;
    } else {
        // An entry without an image is of no use to the fill: given back, not dropped.
        if (part->picture != 0) FillReleaseImageEntry(part->picture);
        // The default tile, taken out of the entry the fill would have held.
        TiledFill fresh;
        InitFullColorFillFromTiles(&fresh);
        UdxImage *image = nullptr;
        if (fresh.picture != 0) {
            image = UdxAddRefImage(FillEntryImage(fresh.picture));
            FillReleaseImageEntry(fresh.picture);
        }
        if (image == nullptr) image = TileLoadDefault();
        // The old entry has been released above or was 0, so the fill must not keep its handle.
        // This stays so even if the dialog is cancelled.
        part->picture = 0;
        r.image = image;
        r.hasImage = image != nullptr;
    }
    const INT_PTR answer = DialogBoxParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_FCP), owner,
                                           FullColorPatternDialogProc, reinterpret_cast<LPARAM>(&r));
    // Anything but 1 also covers a dialog that could not be created, for which DialogBoxParamA
    // gives 0 or -1.
    if (answer != 1 || r.image == nullptr) {
        // A dialog that never ran still holds its own image.
        if (answer != 1) fcpattern::ReleaseOwnImage(&r);
        return 0;
    }
    SetPartTileGeometry(part, TileGeometry{r.tileWidth, r.tileHeight, r.offsetX, r.offsetY, r.rowColOffset, r.flags});
    // The image is still the one the fill came with, so its entry stays and only the geometry was
    // new.
    if (r.borrowed && r.image == original) return 1;
    const uint32_t entry = FillAddImageEntry(r.image);
    if (entry == 0) return 1;
    // The old entry is released only once the new one exists, so a failed FillAddImageEntry leaves
    // the fill with the picture it had.
    if (part->picture != 0) FillReleaseImageEntry(part->picture);
    part->picture = entry;
    if (r.tileFileMode && context != nullptr)
        std::snprintf(context->tileFileName, sizeof context->tileFileName, "%s", r.tileFileName);
    return 1;
}

/* ---- Tile pictures of the pickers and samples ---- */

namespace {

/* One tile of the image, 100 by 100 per cent, over the rectangle. */
void DrawOneTile(ClrUIContext *colours, UdxImage *image, HDC dc, const RECT *rect) {
    // A throwaway record that carries just what the painter reads. It never releases the image,
    // which stays with the caller, and a null image gives the empty picture.
    FullColorPatternRecord record;
    std::memset(&record, 0, sizeof record);
    record.colorContext = colours;
    record.tileWidth = 100;
    record.tileHeight = 100;
    record.flags = FILL_TILE_RELATIVE;
    record.image = image;
    record.hasImage = image != nullptr;
    DrawTiledImageSample(dc, rect, &record);
}

}  // namespace

// Loads the thumbnail anew for each drawing and releases it straight after, so nothing is kept
// between paints. An index without a picture shows the empty cell.
void TileDrawThumbnail(ClrUIContext *colours, int index, HDC dc, const RECT *rect) {
    if (dc == nullptr || rect == nullptr) return;
    UdxImage *image = TileLoadThumbnail(index);
    DrawOneTile(colours, image, dc, rect);
    if (image != nullptr) UdxReleaseImage(image);
}

void DrawFullColorSample(ClrUIContext *colours, uint32_t picture, HDC dc, const RECT *rect) {
    if (dc == nullptr || rect == nullptr) return;
    // The entry keeps its image: borrowed for the drawing.
    DrawOneTile(colours, picture != 0 ? FillEntryImage(picture) : nullptr, dc, rect);
}
