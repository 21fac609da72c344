/* The crop window, window class "VKX60_SelImage": a reduced copy of a picture with a
 * selection rectangle the user drags by its eight handles or moves whole. The
 * selection is kept in window pixels and, for the caller, in picture pixels. The
 * functions take the dialog and the control id; a missing control does nothing and
 * answers 0. */
#ifndef NORVA_FILTERS_UI_SELIMAGE_H
#define NORVA_FILTERS_UI_SELIMAGE_H

#include <windows.h>

#include <cstdint>

struct BmpImage;
struct BmpContext;
struct BmpDisplay;

#define SELIMAGE_CLASS_NAME "VKX60_SelImage"

/* Hit-test results: the handle under a point. */
enum : int {
    SEL_INSIDE = 0,
    SEL_TOP_LEFT = 1,
    SEL_TOP = 2,
    SEL_TOP_RIGHT = 3,
    SEL_LEFT = 4,
    SEL_BOTTOM_LEFT = 5,
    SEL_BOTTOM = 6,
    SEL_BOTTOM_RIGHT = 7,
    SEL_RIGHT = 8,
    SEL_OUTSIDE = 9,
};

/* Smallest selection side, in window pixels. */
constexpr int SEL_MIN_SIZE = 20;
/* Blink timer of the tile mode. */
constexpr UINT SEL_TILE_TIMER = 999;

/* A crop window's state; its address is the window's first extra long. */
struct SelImageRecord {
    RECT selection;        /* window pixels, inclusive */
    RECT picture;          /* where the display image lies */
    RECT client;
    RECT lastValid;        /* last rectangle that passed the constraints */
    POINT origin;          /* display origin of the picture */
    double aspect;         /* selection width / height, counted inclusive */
    double xScale;         /* picture pixels per window pixel */
    double yScale;
    BmpImage *display;     /* owned */
    int32_t pictureWidth;
    int32_t pictureHeight;
    int32_t selWidth;      /* selection in picture pixels */
    int32_t selHeight;
    int32_t selLeft;
    int32_t selTop;
    int32_t tileMode;
    int32_t tileSubMode;
    BmpContext *context;   /* owned; scale 1:1 */
    int32_t inverted;      /* tile mode blink state */
    double maxBytes;       /* largest selection in bytes of the display image */
    int32_t limitApplied;
    BmpDisplay *description; /* borrowed */
    int32_t imageSet;
};

/* Counted: the first call registers the class under the instance. */
int RegisterSelImageClass(HINSTANCE instance);
/* The call that brings the count to 0 unregisters the class. */
int UnregisterSelImageClass(HINSTANCE instance);

/* Gives the window a picture of width x height pixels (the image may be a reduced
 * copy), the largest selection in bytes, the tile mode and the display description.
 * A picture or window too small to show leaves the window empty and answers 0. */
int SelImageSetImage(HWND dialog, int id, BmpImage *image, int32_t width, int32_t height, uint32_t maxBytes,
                     int tileMode, BmpDisplay *display);
/* One side of the selection in picture pixels; the width and height setters answer
 * 0 when the selection would be under 20 window pixels. */
int SelImageSetWidth(HWND dialog, int id, int32_t width);
int SelImageSetHeight(HWND dialog, int id, int32_t height);
int SelImageSetLeft(HWND dialog, int id, int32_t left);
int SelImageSetTop(HWND dialog, int id, int32_t top);
/* The selection in picture pixels, inclusive and inside the picture. */
int SelImageGetSelection(HWND dialog, int id, RECT *rect);

/* The handle of the selection under a window point. */
int SelImageHitTest(const RECT *selection, POINT point);
/* The record of a crop window, or null. */
SelImageRecord *SelImageGetRecord(HWND window);

#endif
