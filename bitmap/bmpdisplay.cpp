// Display descriptions, least form: the screen's capabilities, the standard palette,
// the dither mode and a drawing of 24-bit images with one StretchDIBits.
#include "bmpdisplay.h"

#include <cstdlib>
#include <cstring>

#include "bmpcontext.h"
#include "bmpimage.h"
#include "bmppal.h"

namespace {

// The dither state's target: modes a true-colour screen cannot use fall back to 1.
int ModeForDepth(int mode, int depth) { return mode == 6 && depth != 1 && depth != 4 && depth != 8 ? 1 : mode; }

}  // namespace

// The screen's device context is needed only while the capabilities are read, and it is deleted on
// both paths that follow its creation. The caller ends the display's life with BmpDestroyDisplay.
BmpDisplay *BmpCreateDisplay(void) {
    HDC dc = CreateDCA("DISPLAY", nullptr, nullptr, nullptr);
    if (dc == nullptr) return nullptr;
    // Zeroed memory matters: paletteHandle, colourSettings and dither are not set below and must
    // start as null, since BmpDrawToDC tests the handle.
    auto *display = static_cast<BmpDisplay *>(std::calloc(1, sizeof(BmpDisplay)));
    if (display == nullptr) {
        DeleteDC(dc);
        return nullptr;
    }
    display->horzRes = GetDeviceCaps(dc, HORZRES);
    display->vertRes = GetDeviceCaps(dc, VERTRES);
    display->logPixelsX = GetDeviceCaps(dc, LOGPIXELSX);
    display->logPixelsY = GetDeviceCaps(dc, LOGPIXELSY);
    display->bitsPixel = GetDeviceCaps(dc, BITSPIXEL);
    display->planes = GetDeviceCaps(dc, PLANES);
    display->depth = display->bitsPixel * display->planes;
    const bool palette = (GetDeviceCaps(dc, RASTERCAPS) & RC_PALETTE) != 0;
    if (display->depth < 15 && palette) {
        display->colourCount = GetDeviceCaps(dc, SIZEPALETTE);
    } else {
        // Capped at 24 bits because shifting 1 by 32 is undefined for an int; depth 32 gives
        // 16777216 colours, depth 16 gives 65536.
        display->colourCount = display->depth > 24 ? 1 << 24 : 1 << display->depth;
    }
    DeleteDC(dc);
    const DWORD face = GetSysColor(COLOR_BTNFACE);
    // Components are given blue first, the order in which the background bytes are kept.
    ClrColor background = {CLR_RGB, 5, 0, {GetBValue(face), GetGValue(face), GetRValue(face), 0}};
    BmpSetDisplayBackground(display, &background);
    display->scaleSwitchX = display->scaleSwitchY = 1;
    display->standardPalette = BmpCreatePalette(display->depth == 4 ? BMP_PAL_STD16 : BMP_PAL_STD236, 0);
    display->ditherMode = display->depth > 8 ? 1 : 3;
    return display;
}

// Frees only the standard palette and the record; paletteHandle comes from the caller and is not
// deleted here. Null answers 0.
int BmpDestroyDisplay(BmpDisplay *display) {
    if (display == nullptr) return 0;
    BmpDestroyPalette(display->standardPalette);
    std::free(display);
    return 1;
}

void BmpSetDisplayBackground(BmpDisplay *display, const ClrColor *color) {
    if (display == nullptr || color == nullptr) return;
    ClrColor rgb = {CLR_RGB, 5, 0, {0, 0, 0, 0}};
    ClrConvert(&rgb, CLR_RGB, color);
    std::memcpy(display->background, rgb.comp, 3);
}

// Hands back the display it was given, null included, so calls can be nested.
BmpDisplay *BmpSetDisplayScaleX(BmpDisplay *display, int value) {
    if (display != nullptr) display->scaleSwitchX = value;
    return display;
}

BmpDisplay *BmpSetDisplayScaleY(BmpDisplay *display, int value) {
    if (display != nullptr) display->scaleSwitchY = value;
    return display;
}

// The stored mode may differ from the request: mode 6 at depth 24 stores 1 and answers 0, while at
// depth 8 it stores 6 and answers 1.
int BmpSetDisplayDither(BmpDisplay *display, int mode) {
    if (display == nullptr) return 0;
    display->ditherMode = ModeForDepth(mode, display->depth);
    return display->ditherMode == mode;
}

int BmpGetDisplayDither(const BmpDisplay *display) { return display != nullptr ? display->ditherMode : 0; }

int BmpDrawToDC(BmpDisplay *display, HDC dc, const BmpImage *image, const BmpRect *dcRect, const BmpRect *imageRect) {
    if (display == nullptr || dc == nullptr || image == nullptr || dcRect == nullptr) return 0;
    if (image->type != BMP_RGB || image->pixels == nullptr) return 0;
    int x = 0, y = 0, w = image->width, h = image->height;
    if (imageRect != nullptr) {
        x = imageRect->left;
        // The lower of the two rows is the start whichever way up the rectangle is, and a positive
        // biHeight makes GDI count source rows from the bottom as the image does. Rows 0 and 9
        // give y = 0 and h = 10.
        y = imageRect->bottom < imageRect->top ? imageRect->bottom : imageRect->top;
        w = imageRect->right - imageRect->left + 1;
        h = (imageRect->top - imageRect->bottom >= 0 ? imageRect->top - imageRect->bottom : imageRect->bottom - imageRect->top) + 1;
    }
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    // GDI derives the row length from this width, rounded up to 4 bytes: 5 pixels take 16 bytes.
    // The image's stride must agree with that.
    info.bmiHeader.biWidth = image->width;
    info.bmiHeader.biHeight = image->height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    // A null old palette, from no handle or a failed selection, also tells the end of the method
    // to restore nothing.
    HPALETTE old = display->paletteHandle != nullptr ? SelectPalette(dc, display->paletteHandle, TRUE) : nullptr;
    const int oldMode = SetStretchBltMode(dc, COLORONCOLOR);
    const int lines = StretchDIBits(dc, dcRect->left, dcRect->top, dcRect->right - dcRect->left + 1,
                                    dcRect->bottom - dcRect->top + 1, x, y, w, h, image->pixels, &info,
                                    DIB_RGB_COLORS, SRCCOPY);
    // The device context belongs to the caller, so its stretch mode and palette are put back
    // whether or not the drawing worked.
    SetStretchBltMode(dc, oldMode);
    if (old != nullptr) SelectPalette(dc, old, TRUE);
    return lines != 0 && lines != static_cast<int>(GDI_ERROR);
}
