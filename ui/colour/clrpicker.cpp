// The colour picker over the framework's drop-down grid.
#include "ui/colour/clrpicker.h"

#include <cstring>

#include "graphics/bitmap/bitmap.h"
#include "ui/colour/clrctrl.h"
#include "ui/framework/framework.h"

namespace {

// Turns a dialog item into a drop-down grid of palette swatches and keeps one extra ClrColor for
// it, in a locked global block whose pointer sits in the item's GWLP_USERDATA. ClrPickerCreate
// makes the grid and the block, ClrPickerDrawCell paints the cells, and ClrPickerCommand turns the
// grid's notifications into colours. ClrPickerDestroy must run while the dialog item still exists,
// because the block is reached only through it.
ClrColor *PickerColour(HWND item) {
    return item != nullptr ? reinterpret_cast<ClrColor *>(GetWindowLongPtrA(item, GWLP_USERDATA)) : nullptr;
}

void DrawSwatch(ClrUIContext *context, HDC dc, const RECT *rect, const ClrColor *colour) {
    ClrUIFields *f = ClrUIGetFields(context);
    const int w = rect->right - rect->left, h = rect->bottom - rect->top;
    if (w <= 0 || h <= 0) return;
    // The cache follows the cell size: both images are made again when it changes.
    if (f->swatchCacheRgb == nullptr || f->swatchCacheCmyk == nullptr || f->swatchCacheRgb->width != w ||
        f->swatchCacheRgb->height != h) {
        for (BmpImage **image : {&f->swatchCacheRgb, &f->swatchCacheCmyk}) {
            if (*image != nullptr) BmpDestroy(*image);
            *image = nullptr;
        }
        // Both images always get the same size, which is why the test above measures only the RGB
        // one.
        f->swatchCacheRgb = BmpCreate(BMP_RGB, w, h, 0, 0);
        f->swatchCacheCmyk = BmpCreate(BMP_CMYK, w, h, 0, 0);
    }
    f->swatchCacheRect[0] = rect->left;
    f->swatchCacheRect[1] = rect->top;
    f->swatchCacheRect[2] = rect->right;
    f->swatchCacheRect[3] = rect->bottom;
    ClrCtrlFillSwatch(f->swatchCacheRgb, f->swatchCacheCmyk, f->rasterContext, context->display, dc, rect, colour);
}

}  // namespace

void CALLBACK ClrPickerDrawCell(HWND item, HDC dc, int index, const RECT *rect, DWORD_PTR data) {
    auto *context = reinterpret_cast<ClrUIContext *>(data);
    if (context == nullptr || rect == nullptr) return;
    // The custom cell takes its colour from the item's block. Model 0 is the block's zeroed start
    // state, meaning no colour has been set, and paints nothing.
    if (index < -2) {
        const ClrColor *own = PickerColour(item);
        if (own != nullptr && own->model != 0) DrawSwatch(context, dc, rect, own);
        return;
    }
    if (index < 0) {
        FillRect(dc, rect, GetSysColorBrush(COLOR_BTNFACE));
        MoveToEx(dc, rect->left, rect->top, nullptr);
        LineTo(dc, rect->right, rect->bottom);
        // LineTo leaves out its end point, so the line aims one pixel past the corner: in a cell
        // from 0 to 16 it runs from (15,0) and last paints (0,15).
        MoveToEx(dc, rect->right - 1, rect->top, nullptr);
        LineTo(dc, rect->left - 1, rect->bottom);
        return;
    }
    ClrColor colour;
    if (PalGetColor(context, PalGetType(context), index, &colour, nullptr)) DrawSwatch(context, dc, rect, &colour);
}

int ClrPickerCreate(ClrUIContext *context, HWND dialog, int id, const ClrColor *colour, int, int extraStyle) {
    if (context == nullptr || dialog == nullptr) return 0;
    DropDnGridSpec description = {};
    description.pfnDraw = reinterpret_cast<GridPickerDrawProc>(reinterpret_cast<void (*)()>(ClrPickerDrawCell));
    description.dwData = reinterpret_cast<DWORD_PTR>(context);
    description.nCellSize = 16;
    description.dwFlags = extraStyle ? 0x608 : 0x208;
    description.nCells = PalGetCount(context, PalGetType(context));
    description.nRows = 8;
    description.nColumns = 5;
    description.nFirst = 0;
    description.pMenu = nullptr;
    if (!DropDnGridCreate(&description, dialog, id)) return 0;
    HWND item = GetDlgItem(dialog, id);
    // The block stays locked until ClrPickerDestroy, since a raw pointer into it is kept in the
    // window. If it can't be allocated, the palette cells still work and the other methods find
    // null.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, sizeof(ClrColor));
    auto *own = block != nullptr ? static_cast<ClrColor *>(GlobalLock(block)) : nullptr;
    SetWindowLongPtrA(item, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(own));
    if (own != nullptr && colour != nullptr) {
        *own = *colour;
        DropDnGridSetCurSel(item, CLR_PICKER_CUSTOM);
    }
    return 1;
}

int ClrPickerSetColor(HWND dialog, int id, const ClrColor *colour) {
    HWND item = GetDlgItem(dialog, id);
    ClrColor *own = PickerColour(item);
    if (own == nullptr || colour == nullptr) return 0;
    *own = *colour;
    DropDnGridSetCurSel(item, CLR_PICKER_CUSTOM);
    // The custom cell may already be the selected one with only its colour changed, so the repaint
    // is asked for explicitly.
    InvalidateRect(item, nullptr, TRUE);
    return 1;
}

void ClrPickerDestroy(HWND dialog, int id) {
    HWND item = GetDlgItem(dialog, id);
    ClrColor *own = PickerColour(item);
    if (own == nullptr) return;
    // The pointer is cleared before the block goes, so a later paint or command finds null instead
    // of freed memory.
    SetWindowLongPtrA(item, GWLP_USERDATA, 0);
    HGLOBAL block = GlobalHandle(own);
    GlobalUnlock(block);
    GlobalFree(block);
}

int ClrPickerCommand(ClrUIContext *context, HWND dialog, WPARAM w, LPARAM, const char *title, ClrColor *colour,
                     HalftoneScreen *screen, int helpId) {
    const int code = HIWORD(w);
    if (code < 1 || code > 11 || context == nullptr) return 0;
    HWND item = GetDlgItem(dialog, LOWORD(w));
    ClrColor *own = PickerColour(item);
    const int type = PalGetType(context);
    if (code == 1 || code == 3) {
        const int s = DropDnGridGetCurSel(item);
        ClrColor entry;
        // A negative selection (no colour or the custom cell) changes neither colour, yet the
        // notification still counts as handled.
        if (s >= 0 && PalGetColor(context, type, s, &entry, nullptr)) {
            if (colour != nullptr) *colour = entry;
            if (own != nullptr) *own = entry;
        }
        return 1;
    }
    if (code == 5) {
        DropDnGridSetCount(item, PalGetCount(context, type));
        return 0;
    }
    if (code == 11) {
        // Only the custom cell opens the dialog. Its result is returned as it is, and the picker's
        // own colour follows only on IDOK.
        if (DropDnGridGetCurSel(item) >= -2) return 0;
        const int result = CDGEditColor(context, dialog, title, colour, screen, helpId & 0x7FFFFFFF);
        if (result == IDOK && own != nullptr && colour != nullptr) *own = *colour;
        return result;
    }
    return 0;
}
