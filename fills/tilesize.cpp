// The full-colour variant's image-size operations.
#include "tilesize.h"

#include <cmath>
#include <initializer_list>

#include "../bitmap/bmpimage.h"
#include "fcpattern.h"
#include "numboxc.h"
#include "udximage.h"

namespace {

// Each id is offered to NumboxEnable first; EnableWindow handles only the ids it answers zero for.
void EnableItems(HWND dialog, std::initializer_list<int> ids, BOOL on) {
    for (int id : ids)
        if (!NumboxEnable(dialog, id, on)) EnableWindow(GetDlgItem(dialog, id), on);
}

// The 100 by 100 fallback keeps both results above zero, which TileKeepAspect needs because it
// divides by them.
void ImagePixels(UdxImage *image, int32_t *w, int32_t *h) {
    *w = 100;
    *h = 100;
    BmpImage *bitmap = image != nullptr ? UdxGetImageBitmap(image) : nullptr;
    if (bitmap != nullptr && bitmap->width > 0 && bitmap->height > 0) {
        *w = bitmap->width;
        *h = bitmap->height;
    }
}

}  // namespace

void TileGroupEnable(HWND dialog, BOOL on) {
    EnableItems(dialog,
                {PAT_FILE_NATURAL, PAT_WIDTH, PAT_WIDTH_LABEL, PAT_HEIGHT, PAT_HEIGHT_LABEL, PAT_OFFSET_X,
                 PAT_OFFSET_Y, PAT_ROW, PAT_COLUMN, PAT_ROWCOL},
                on);
}

void TileSizeBoxesEnable(HWND dialog, BOOL fromImage) {
    EnableItems(dialog, {PAT_WIDTH, PAT_WIDTH_LABEL, PAT_HEIGHT, PAT_HEIGHT_LABEL}, !fromImage);
}

// Either result may be null when the caller wants one edge only. An edge of 144 pixels gives
// 508000 units, and the fallback's 100 pixels give 352778.
void TileSizeFromImage(UdxImage *image, int32_t *width, int32_t *height) {
    int32_t w, h;
    ImagePixels(image, &w, &h);
    // 72 pixels per inch, 254000 units per inch.
    if (width != nullptr) *width = static_cast<int32_t>(std::lround(w * 254000.0 / 72.0));
    if (height != nullptr) *height = static_cast<int32_t>(std::lround(h * 254000.0 / 72.0));
}

// Only the box that did not change is written. With a 200 by 100 image, a width of 254000 sets the
// height to 127000.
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
    // This comes before TileSizeBoxesEnable because it enables the size boxes as well; in the
    // opposite order they would end up enabled.
    TileGroupEnable(dialog, TRUE);
    NumboxSetValue(dialog, PAT_WIDTH, 254000, -1);
    NumboxSetValue(dialog, PAT_HEIGHT, 254000, -1);
    CheckDlgButton(dialog, PAT_FILE_NATURAL, BST_CHECKED);
    TileSizeBoxesEnable(dialog, TRUE);
    TileSizeFromImage(image, width, height);
    // The remaining flag bits are kept, and a null pointer skips the change.
    if (flags != nullptr)
        *flags = static_cast<uint16_t>((*flags | FILL_TILE_FROM_IMAGE) & ~(FILL_TILE_RELATIVE | FILL_TILE_KEEP_ASPECT));
    CheckDlgButton(dialog, PAT_FILE_WHOLE, BST_UNCHECKED);
    CheckDlgButton(dialog, PAT_FILE_ASPECT, BST_UNCHECKED);
}
