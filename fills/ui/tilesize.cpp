// The tile-geometry group of the pattern dialog's template, shared by its variants, and
// the full-colour variant's image-size operations.
#include "fills/ui/tilesize.h"

#include <cmath>

#include "graphics/bitmap/bitmap.h"
#include "fills/ui/fcpattern.h"
#include "ui/framework/framework.h"
#include "drawing/helpers/drawhelpers.h"
#include "base/base.h"
#include "fills/fills.h"
#include "fills/ui/fillsuipriv.h"

namespace {

// Runs the tile size, offset and flag controls of a pattern dialog and derives tile sizes from an
// image. State lives in the dialog, its windows and the caller's arguments. TileGroupCollapse must
// run before TileGroupExpand, because it records the positions that the latter restores. The image
// functions take their pixel size from ImagePixels, whose fallback of 100 by 100 for a missing or
// empty bitmap keeps the aspect divisions away from zero.
void ImagePixels(UdxImage *image, int32_t *w, int32_t *h) {
    *w = 100;
    *h = 100;
    BmpImage *bitmap = image != nullptr ? UdxGetImageBitmap(image) : nullptr;
    if (bitmap != nullptr && bitmap->width > 0 && bitmap->height > 0) {
        *w = bitmap->width;
        *h = bitmap->height;
    }
}

// Keeps the left edge, size and stacking order; an id that the dialog does not have is passed
// over.
void MoveItemTop(HWND dialog, int id, int top) {
    HWND item = GetDlgItem(dialog, id);
    if (item == nullptr) return;
    const RECT r = FillDlgItemRect(dialog, id);
    SetWindowPos(item, nullptr, r.left, top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The height is that of the whole window with caption and borders, so a height worked out from the
// client area needs the frame added.
void SetDialogHeight(HWND dialog, int height) {
    RECT w;
    GetWindowRect(dialog, &w);
    SetWindowPos(dialog, nullptr, 0, 0, w.right - w.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

/* The size boxes hold internal units, the others plain numbers. */
int32_t UnitOf(int id) { return id == PAT_WIDTH || id == PAT_HEIGHT ? -1 : UNIT_PLAIN_21; }

// Names the window property that holds the control's former procedure, so each subclassed window
// carries its own.
constexpr char kPreviewProcProperty[] = "NorvaTilePreviewProc";

// Makes the control look owner-drawn without changing its style: painting becomes a WM_DRAWITEM to
// the parent, and the other messages go on to the former procedure.
LRESULT CALLBACK PreviewFaceProc(HWND window, UINT message, WPARAM w, LPARAM l) {
    // Read before anything else, since WM_NCDESTROY removes the property and must still be passed
    // on below.
    auto previous = reinterpret_cast<WNDPROC>(GetPropA(window, kPreviewProcProperty));
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(window, &ps);
        DRAWITEMSTRUCT item = {};
        item.CtlType = ODT_BUTTON;
        item.CtlID = PAT_PREVIEW;
        item.itemAction = ODA_DRAWENTIRE;
        // A button holds the mouse capture while it is pressed, so the capture stands for the
        // pressed look.
        item.itemState = GetCapture() == window ? ODS_SELECTED : 0;
        item.hwndItem = window;
        item.hDC = dc;
        GetClientRect(window, &item.rcItem);
        SendMessageA(GetParent(window), WM_DRAWITEM, PAT_PREVIEW, reinterpret_cast<LPARAM>(&item));
        EndPaint(window, &ps);
        return 0;
    }
    if (message == WM_NCDESTROY) {
        RemovePropA(window, kPreviewProcProperty);
        SetWindowLongPtrA(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous));
    }
    return previous != nullptr ? CallWindowProcA(previous, window, message, w, l) : DefWindowProcA(window, message, w, l);
}

}  // namespace

// Call it once per control. After a second call PreviewFaceProc would be stored as its own
// predecessor and call itself without end.
void TileGridOwnerDrawFace(HWND dialog) {
    HWND grid = GetDlgItem(dialog, PAT_PREVIEW);
    if (grid == nullptr) return;
    SetPropA(grid, kPreviewProcProperty,
             reinterpret_cast<HANDLE>(SetWindowLongPtrA(grid, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(PreviewFaceProc))));
}

void TileGridRepaint(HWND dialog) { InvalidateRect(GetDlgItem(dialog, PAT_PREVIEW), nullptr, FALSE); }

// Sends the dialog a WM_HELP that names the preview control, so its ordinary help handling can
// answer as if help had been asked for there.
void TileGridHelp(HWND dialog) {
    HELPINFO info = {};
    info.cbSize = sizeof info;
    info.iContextType = HELPINFO_WINDOW;
    info.iCtrlId = PAT_PREVIEW;
    info.hItemHandle = GetDlgItem(dialog, PAT_PREVIEW);
    SendMessageA(dialog, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
}

// True only for a typed or committed value in one of the seven boxes; their other notifications
// are no reason to read them again.
bool TileGeometryBoxChanged(int id, int code) {
    switch (id) {
    case PAT_WIDTH:
    case PAT_HEIGHT:
    case PAT_OFFSET_X:
    case PAT_OFFSET_Y:
    case PAT_ROWCOL:
    case PAT_REL_WIDTH:
    case PAT_REL_HEIGHT: return code == NBXN_COMMIT || code == NBXN_TYPED;
    default: return false;
    }
}

// Row and column share one flag: set means column, clear means row. Either button therefore reads
// the column button's state, which must already be up to date when the command arrives.
bool TileFlagsCommand(HWND dialog, int id, uint16_t *flags) {
    int checkBox, flag;
    switch (id) {
    case PAT_FLAG1:
        checkBox = PAT_FLAG1;
        flag = FILL_TILE_FLAG1;
        break;
    case PAT_ROW:
    case PAT_COLUMN:
        checkBox = PAT_COLUMN;
        flag = FILL_TILE_COLUMN_OFFSET;
        break;
    default: return false;
    }
    if (WinIsChecked(dialog, checkBox)) *flags |= flag;
    else *flags &= static_cast<uint16_t>(~flag);
    // Only the offset direction repaints the preview here.
    if (checkBox == PAT_COLUMN) TileGridRepaint(dialog);
    return true;
}

// A number box is shown or hidden through its own function; when that declines the id, the item is
// treated as a plain window.
void TileItemsShow(HWND dialog, std::initializer_list<int> ids, bool show) {
    const int how = show ? SW_SHOW : SW_HIDE;
    for (int id : ids)
        if (!NumboxShow(dialog, id, how)) ShowWindow(GetDlgItem(dialog, id), how);
}

// Ids in the range without a control are skipped, so the numbering may have gaps.
void TileItemsShowRange(HWND dialog, int first, int last, bool show) {
    const int how = show ? SW_SHOW : SW_HIDE;
    for (int id = first; id <= last; ++id)
        if (HWND item = GetDlgItem(dialog, id))
            if (!NumboxShow(dialog, id, how)) ShowWindow(item, how);
}

void TileItemsEnable(HWND dialog, std::initializer_list<int> ids, bool on) {
    for (int id : ids)
        if (!NumboxEnable(dialog, id, on)) EnableWindow(GetDlgItem(dialog, id), on);
}

// For each box a further id is worked out from its own: 2 above for the sizes, 1 above for the
// relative sizes, 3 above for the offsets. Renumbering the controls must keep these distances.
void TileGroupSetUpBoxes(HWND dialog) {
    static const int32_t kLengthUnits[] = {UNIT_INCH, UNIT_MILLIMETRE, UNIT_CENTIMETRE, UNIT_POINT, -1};
    for (int id : {PAT_WIDTH, PAT_HEIGHT}) {
        NumboxInitialize(dialog, id, 0x30, id + 2, 0, 0, nullptr);
        NumboxSetup(dialog, id, 25400, 3810000, TILE_INCH, kLengthUnits, UNIT_INCH, 0, 2540, -1);
        NumboxSetDecimals(dialog, id, 3);
    }
    for (int id : {PAT_REL_WIDTH, PAT_REL_HEIGHT}) {
        NumboxInitialize(dialog, id, 0x30, id + 1, 0, 0, nullptr);
        NumboxSetup(dialog, id, 5, 500, 100, nullptr, UNIT_PLAIN_21, 0, 1, UNIT_PLAIN_21);
    }
    for (int id : {PAT_OFFSET_X, PAT_OFFSET_Y, PAT_ROWCOL}) {
        NumboxInitialize(dialog, id, 0x30, id + 3, 0, 0, nullptr);
        NumboxSetup(dialog, id, 0, 100, 0, nullptr, UNIT_PLAIN_21, 0, 1, UNIT_PLAIN_21);
    }
}

void TileBoxSet(HWND dialog, int id, double value) { NumboxSetValue(dialog, id, value, UnitOf(id)); }

double TileBoxGet(HWND dialog, int id) { return NumboxGetValue(dialog, id, UnitOf(id)); }

void TileSizeBoxesShow(HWND dialog, bool relative) {
    TileItemsShow(dialog, {PAT_REL_WIDTH, PAT_REL_WIDTH_LABEL, PAT_REL_HEIGHT, PAT_REL_HEIGHT_LABEL}, relative);
    TileItemsShow(dialog, {PAT_WIDTH, PAT_WIDTH_LABEL, PAT_HEIGHT, PAT_HEIGHT_LABEL}, !relative);
}

// Each preset doubles the one before, so their ids must be consecutive. The first gives 25 per
// cent or 63500 units (a quarter inch), the next 50 or 127000. An id outside the range gives 0.
int32_t TilePresetSize(int id, bool relative) {
    if (id < PAT_PRESET_SMALL || id > PAT_PRESET_LARGE) return 0;
    const int i = id - PAT_PRESET_SMALL;
    return relative ? (25 << i) : (63500 << i);
}

// A preset is checked only for a square tile of exactly its size: 127000 by 127000 checks the
// second one, 127000 by 126000 clears them all.
void TilePresetsShow(HWND dialog, int32_t width, int32_t height, bool relative) {
    int checked = 0;
    if (width == height)
        for (int id = PAT_PRESET_SMALL; id <= PAT_PRESET_LARGE; ++id)
            if (width == TilePresetSize(id, relative)) checked = id;
    for (int id = PAT_PRESET_SMALL; id <= PAT_PRESET_LARGE; ++id)
        CheckDlgButton(dialog, id, id == checked ? BST_CHECKED : BST_UNCHECKED);
}

void TileGroupCollapse(HWND dialog, TileGroupLayout *layout) {
    RECT w;
    GetWindowRect(dialog, &w);
    // The height and the tops are recorded before anything moves; TileGroupExpand relies on them.
    layout->fullHeight = w.bottom - w.top;
    layout->okTop = FillDlgItemRect(dialog, IDOK).top;
    layout->presetsTop = FillDlgItemRect(dialog, PAT_PRESET_SMALL).top;
    const int frameTop = FillDlgItemRect(dialog, PAT_GEOMETRY_FRAME).top;
    for (int id = PAT_PRESET_SMALL; id <= PAT_PRESET_LARGE; ++id) MoveItemTop(dialog, id, frameTop);
    // Read after the presets have moved, so the button row lands 8 pixels below their new place.
    const int buttonsTop = FillDlgItemRect(dialog, PAT_PRESET_SMALL).bottom + 8;
    for (int id : {static_cast<int>(PAT_TILING), IDOK, IDCANCEL, static_cast<int>(PAT_HELP)})
        MoveItemTop(dialog, id, buttonsTop);
    TileItemsShowRange(dialog, PAT_WIDTH, 256, false);
    TileItemsShowRange(dialog, PAT_REL_WIDTH, PAT_REL_HEIGHT_LABEL, false);
    // The client area ends a margin below the buttons.
    RECT client;
    GetClientRect(dialog, &client);
    // Window height less client height is what caption and borders take; both were measured before
    // the resize. With 400 and 370 the frame is 30, and an OK button ending at 120 gives a new
    // height of 158.
    const int frame = (w.bottom - w.top) - client.bottom;
    SetDialogHeight(dialog, FillDlgItemRect(dialog, IDOK).bottom + 8 + frame);
}

// Needs the layout filled by TileGroupCollapse. The tiling button is not moved back, as it is
// hidden from here on.
void TileGroupExpand(HWND dialog, const TileGroupLayout *layout, bool relative) {
    SetDialogHeight(dialog, layout->fullHeight);
    for (int id = PAT_PRESET_SMALL; id <= PAT_PRESET_LARGE; ++id) MoveItemTop(dialog, id, layout->presetsTop);
    for (int id : {IDOK, IDCANCEL, static_cast<int>(PAT_HELP)}) MoveItemTop(dialog, id, layout->okTop);
    ShowWindow(GetDlgItem(dialog, PAT_TILING), SW_HIDE);
    // Hiding alone does not stop a control's mnemonic key from working, so the button is disabled
    // too.
    EnableWindow(GetDlgItem(dialog, PAT_TILING), FALSE);
    // This range brings up the absolute size boxes; for a relative tiling they are then swapped
    // for the percentage boxes.
    TileItemsShowRange(dialog, PAT_WIDTH, PAT_GEOMETRY_LAST, true);
    if (relative) TileSizeBoxesShow(dialog, true);
}

void TileGroupEnable(HWND dialog, BOOL on) {
    TileItemsEnable(dialog,
                    {PAT_FILE_NATURAL, PAT_WIDTH, PAT_WIDTH_LABEL, PAT_HEIGHT, PAT_HEIGHT_LABEL, PAT_OFFSET_X,
                     PAT_OFFSET_Y, PAT_ROW, PAT_COLUMN, PAT_ROWCOL},
                    on != FALSE);
}

// When the size comes from the image, the absolute boxes are locked; the offsets stay as they are.
void TileSizeBoxesEnable(HWND dialog, BOOL fromImage) {
    TileItemsEnable(dialog, {PAT_WIDTH, PAT_WIDTH_LABEL, PAT_HEIGHT, PAT_HEIGHT_LABEL}, !fromImage);
}

// An image 144 pixels wide gives 508000 units, two inches. Either result pointer may be null when
// only one size is wanted.
void TileSizeFromImage(UdxImage *image, int32_t *width, int32_t *height) {
    int32_t w, h;
    ImagePixels(image, &w, &h);
    // 72 pixels per inch, 254000 units per inch.
    if (width != nullptr) *width = static_cast<int32_t>(std::lround(w * 254000.0 / 72.0));
    if (height != nullptr) *height = static_cast<int32_t>(std::lround(h * 254000.0 / 72.0));
}

// The box just changed leads and the other follows the image's proportions: a width of 254000 with
// an image of 200 by 100 sets the height to 127000. Any other id changes nothing.
void TileKeepAspect(HWND dialog, int changedBox, UdxImage *image) {
    int32_t w, h;
    ImagePixels(image, &w, &h);
    if (changedBox == PAT_WIDTH) {
        const double width = NumboxGetValue(dialog, PAT_WIDTH, -1);
        NumboxSetValue(dialog, PAT_HEIGHT, width * h / w, -1);
    } else if (changedBox == PAT_HEIGHT) {
        const double height = NumboxGetValue(dialog, PAT_HEIGHT, -1);
        NumboxSetValue(dialog, PAT_WIDTH, height * w / h, -1);
    }
}

void TileFromImageReset(HWND dialog, UdxImage *image, int32_t *width, int32_t *height, uint16_t *flags) {
    // Enables the whole group first; the size boxes are locked again below, so the order of the
    // two calls matters.
    TileGroupEnable(dialog, TRUE);
    // The boxes show 254000 units, one inch, while the caller's width and height receive the size
    // taken from the image.
    NumboxSetValue(dialog, PAT_WIDTH, 254000, -1);
    NumboxSetValue(dialog, PAT_HEIGHT, 254000, -1);
    CheckDlgButton(dialog, PAT_FILE_NATURAL, BST_CHECKED);
    TileSizeBoxesEnable(dialog, TRUE);
    TileSizeFromImage(image, width, height);
    if (flags != nullptr)
        *flags = static_cast<uint16_t>((*flags | FILL_TILE_FROM_IMAGE) & ~(FILL_TILE_RELATIVE | FILL_TILE_KEEP_ASPECT));
    CheckDlgButton(dialog, PAT_FILE_WHOLE, BST_UNCHECKED);
    CheckDlgButton(dialog, PAT_FILE_ASPECT, BST_UNCHECKED);
}
