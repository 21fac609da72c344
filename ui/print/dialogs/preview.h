/* The print preview control ("VKX60_PreviewCtrl") that the print dialog host places on its
 * layout page (item 5055) and hands the job record with WM_USER: it shows the current sheet
 * with its pages, lets the user select pages, move and resize the page of a one-page
 * layout, change the gaps of an N-up layout on its rulers, and print the sheet. Every change
 * goes straight into the job record. The state lives in the record's dialogState.
 *
 * Coordinates: device (client pixels, y down); sheet (y up, origin at the centre of the
 * previewed area W x H); page (origin at the paper's top-left corner, y down). */
#ifndef NORVA_UI_PRINT_DIALOGS_PREVIEW_H
#define NORVA_UI_PRINT_DIALOGS_PREVIEW_H

#include <windows.h>

#include <cstdint>

#include "base/base.h"

struct PrintJobRecord;
struct RulerEngine;
struct CGIContext;

#define PREVIEW_CLASS_NAME "VKX60_PreviewCtrl"

enum : int {
    PREVIEW_CTRL_ID = 5055,
    PREVIEW_RULER_NOTIFY_ID = 1074,
    PREVIEW_CMD_EXPAND = 5071,
    PREVIEW_MENU = 12288,
    PREVIEW_CORNER_BITMAP = 12301,
    PREVIEW_MIN_SIZE = 2540,
};

/* Handle codes: edge bits 1 bottom, 2 right, 4 top, 8 left; corners 3, 6, 9, 12; 15 the body;
   19, 22, 25, 28 corner markers that do not resize. */
enum : int32_t {
    PREVIEW_HANDLE_COUNT = 13,
    PREVIEW_HANDLE_BODY = 15,
};

struct PreviewHandle {
    int32_t code;
    RECT rect;  /* device */
    int32_t enabled;
};

struct PreviewItem {
    RECT deviceRect;      /* normalised */
    WorldRect sheetRect;
    WorldRect outline;    /* last XOR outline (sheet); empty when none */
    int32_t selected;
    int32_t word;         /* copied from the layout position */
    int32_t pageIndex;    /* into pageList */
    PreviewHandle handles[PREVIEW_HANDLE_COUNT];
};

/* One cached page picture and the form it was made in, which decides how it is freed. */
enum : int32_t { PREVIEW_PICTURE_NONE = 0, PREVIEW_PICTURE_BITMAP = 1, PREVIEW_PICTURE_PACKED = 2 };
struct PreviewPicture {
    int32_t form;
    void *picture;   /* HBITMAP, or a global handle of a packed DIB */
    RECT bits;       /* (0, 0, w + 1, h + 1) */
    int32_t key;     /* previewPlate at rendering (pairs B and C) */
};
/* Pairs A (colour, all plates), B (colour, one plate), C (grey); in each the selection flag
   picks the first or the second. */
enum : int { PREVIEW_PICTURE_SLOTS = 6 };
struct PreviewPageCache {
    PreviewPicture slots[PREVIEW_PICTURE_SLOTS];
};

struct PreviewState {
    uint32_t busy;            /* bit 1: the layout page's boxes are being written */
    uint8_t unitKind;
    WorldRect placed;         /* page coordinates (left, top, right, bottom; y down) */
    WorldRect natural;
    int32_t itemCount, itemCapacity, currentItem, refreshBoxes;
    PreviewItem *items;
    RulerEngine *rulers;
    int32_t rulerParam[2];
    int32_t rulersDirty;
    POINT dragStart;
    int32_t dragLeft, dragTop, dragWidth, dragHeight;
    int32_t outlineDrag, liveDrag, firstMovePending, expandedView;
    /* Page pictures, one cache per page table entry (pageCount of them). */
    PreviewPageCache *pictures;
    int32_t pictureCount;
    /* Read from the printer: its print quality (dmPrintQuality, 0 none) and its
       resolutions, resolutionCount pairs of x, y dots per inch (owned). */
    int32_t printQuality;
    int32_t resolutionCount;
    int32_t *resolutions;
};

enum : uint32_t { PREVIEW_BUSY_BOXES = 1u << 1 };

/* The record's preview state, made (zero-filled) when it has none; null without memory. */
PreviewState *PreviewStateOf(PrintJobRecord *job);
/* Frees a state with its items and pictures; null accepted. */
void PreviewStateFree(PreviewState *state);
/* A copy without items, rulers or pictures (those belong to the control); 0 without
   memory. */
int PreviewStateClone(const PreviewState *state, PreviewState **copy);
/* The printer's print quality and resolution list into the state (the list replaced
   by a copy of count pairs); 1, or 0 without a state or memory (the old list kept). */
int PreviewStateSetPrintQuality(PreviewState *state, int32_t quality);
int PreviewStateSetResolutions(PreviewState *state, const int32_t *pairs, int32_t count);
/* Releases every cached picture of the record (the pre-pass data is being reset). */
void PreviewReleasePictures(PrintJobRecord *job);
/* Frees one picture by the form it was made in and empties the slot. */
void PreviewReleasePicture(PreviewPicture *picture);

/* The mapping of the control for a job: anisotropic, window extent (ext', ext'), viewport
   extent (m, -m) (x negated when mirrored), origin ((r + cw) / 2, (r + ch) / 2). */
struct PreviewMapping {
    int32_t areaWidth, areaHeight;  /* W, H */
    int32_t ext;                    /* ext' */
    int32_t viewport;               /* m */
    POINT origin;
    int mirrored;
};
/* r is the rulers' corner size, (cw, ch) the client size. */
void PreviewComputeMapping(const PrintJobRecord *job, int expandedView, int cornerSize, int clientWidth,
                           int clientHeight, PreviewMapping *mapping);

/* W and H of the previewed area: the paper, or the whole tiled surface. */
void PreviewAreaSize(const PrintJobRecord *job, int32_t *width, int32_t *height);
/* Kept from the last paint: the device position of the area's top-left corner and the
   sheet-fit zoom factor (0 when none). */
POINT PreviewAreaOrigin(void);
double PreviewZoomFactor(void);

/* The window procedure of the class. */
LRESULT CALLBACK PreviewCtrlProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam);

/* Items and handles. */
PreviewItem *PreviewAddItem(PreviewState *state, const RECT *deviceRect, const WorldRect *sheetRect, int32_t word,
                            int32_t pageIndex);
void PreviewSyncSelection(PrintJobRecord *job, int32_t areaWidth, int32_t areaHeight);
void PreviewEnableHandles(PrintJobRecord *job);
/* Code of the enabled handle of a selected item under the point; 0 none. */
int PreviewHitTest(const PreviewState *state, POINT point);
/* Applies the drag of handle `code` by the device movement since dragStart. */
void PreviewDragHandle(HWND control, PrintJobRecord *job, int code, POINT point);
void PreviewUpdateTitle(HWND control, PrintJobRecord *job);
/* The context menu's print-this-sheet command; 1 when the sheet printed. */
int PreviewPrintNow(HWND page, PrintJobRecord *job);

/* Painting. */
void PreviewPaint(HWND control, PrintJobRecord *job);
void PreviewDrawContents(HWND control, PrintJobRecord *job, CGIContext *context);
/* The current page's picture (a slot of the cache, or null) and its bits rectangle. */
PreviewPicture *PreviewRenderPage(CGIContext *context, PrintJobRecord *job, RECT *bits);
void PreviewDrawBitmap(CGIContext *context, const WorldRect *target, const PreviewPicture *picture,
                       PrintJobRecord *job);

#endif
