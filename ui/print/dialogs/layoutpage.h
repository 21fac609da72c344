/* The print dialog's layout page as the program sees it: the page window belongs to the
 * dialog host outside the program; its number boxes, check boxes and companions are
 * written, enabled and read back by id from the job record and the preview's state. */
#ifndef NORVA_UI_PRINT_DIALOGS_LAYOUTPAGE_H
#define NORVA_UI_PRINT_DIALOGS_LAYOUTPAGE_H

#include <windows.h>

#include <cstdint>

#include "base/base.h"

struct PrintJobRecord;
struct PreviewState;

/* Controls of the layout page. */
enum : int {
    LAYOUT_TILE_VALUE1 = 1000, /* number boxes shown with tiling */
    LAYOUT_TILE_VALUE2 = 1001,
    LAYOUT_OTHER_VALUE = 1003, /* number box shown without tiling */
    LAYOUT_OTHER_CHECK = 1004, /* enables 1003 */
    LAYOUT_PREVIEW_CONTENTS = 5054,
    LAYOUT_PREVIEW = 5055,
    LAYOUT_PREVIEW_TITLE = 5058,
    LAYOUT_PREVIEW_PLATE = 5059,
    LAYOUT_TOP = 5211,
    LAYOUT_LEFT = 5215,
    LAYOUT_WIDTH = 5219,
    LAYOUT_HEIGHT = 5223,
    LAYOUT_SCALE_X = 5227,
    LAYOUT_SCALE_Y = 5231,
    LAYOUT_CENTRE = 5241, /* three-state check boxes */
    LAYOUT_FIT = 5242,
    LAYOUT_KEEP = 5243,
    LAYOUT_TILING = 5244,
    LAYOUT_NOT_CUSTOM = 5258,
    LAYOUT_CUSTOM_GROUP = 5259,
    LAYOUT_CUSTOM_CELLS = 5260, /* number box */
    LAYOUT_PLAIN1 = 5265,
    LAYOUT_PLAIN2 = 5266,
    LAYOUT_PLAIN3 = 5267,
    LAYOUT_REPEAT_PAGE = 5268,
};

/* Writes the position, size and scale boxes from the preview's placed and natural
   rectangles (the state's busy bit holds off the enabling pass meanwhile). */
void LayoutPageShowPlacement(HWND page, PreviewState *state);
/* The enabling pass for the current layout and selection; the control exceptId (the one
   being edited, 0 none) is left alone. Does nothing while the preview state is busy. */
void LayoutPageUpdateControls(HWND page, PrintJobRecord *job, int exceptId);
/* Sets the preview state's rectangles and the page from the job and its current page. */
void LayoutPageInit(HWND page, PrintJobRecord *job, int fromState, int resetSize);
/* Reads the page back into the job record; returns 1. */
int LayoutPageRead(HWND page, PrintJobRecord *job);

/* Placement rectangle (page coordinates) of the entry of page number `page`; 0 without a
   page table. */
int LayoutGetPlacement(PrintJobRecord *job, int32_t page, WorldRect *placement);
int LayoutSetPlacement(PrintJobRecord *job, int32_t page, const WorldRect *placement);
/* The preview's placed rectangle into the current page's entry (simple layout only). */
void LayoutStorePlacement(PrintJobRecord *job);

#endif
