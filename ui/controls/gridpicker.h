/* Grid picker: a small modal popup under (or above) an anchor rectangle of its
 * owner that shows a scrollable grid of cells drawn by the caller and returns the
 * cell picked. Made from dialog template IDD_GRIDPICKER of the resource module.
 *
 * User-interface thread only; one popup at a time. */
#ifndef NORVA_GRIDPICKER_H
#define NORVA_GRIDPICKER_H

#include <windows.h>

#include <cstdint>

/* Draws one cell into rect. cell is the caller's index: -1 for the extra first
 * cell. */
typedef void (*GridPickerCellProc)(HDC dc, const RECT *rect, int cell, uint32_t userValue);

/* Options bit: a cell 0 is added before the caller's cells. The rest of the
 * options value (a help id, for some callers) is not read. */
enum : uint32_t { GRIDPICKER_EXTRA_FIRST_CELL = 0x80000000u };

/* Sent to the owner when a popup menu of the popup's menu bar is about to open:
 * wParam the menu's position in the bar, lParam the cell under the pointer. */
enum { GPM_INITMENU = 0x5092 };
/* Answered by writing 0 to the 32-bit value at lParam (when lParam is given). */
enum { GPM_QUERY = 0x11F0 };

/* Results besides a cell index. */
enum {
    GRIDPICKER_NONE = -1,  /* cancelled, a menu command, or the popup lost activation */
    GRIDPICKER_EXTRA = -2, /* the extra first cell */
};
/* The button row's result for selected cell s is -(s) - 4. */
inline int GridPickerButtonResult(int selected) { return -selected - 4; }

/* The parameters the popup keeps as its window data while it runs. Cell numbers
 * here count the extra first cell, when there is one. */
struct GridPickerParams {
    HWND owner;                  /* window of the anchor; menu commands go to it */
    HWND previewWindow;          /* live preview target, or null */
    GridPickerCellProc cellProc; /* draws one cell */
    uint32_t userValue;          /* passed to cellProc */
    HMENU menu;                  /* menu bar of the popup, or null */
    int32_t gridWidth;           /* pixels; 0: the template's size */
    int32_t gridHeight;          /* pixels; 0: the template's size */
    int32_t columns;             /* at least 1 */
    int32_t rows;                /* visible rows, at least 1 */
    int32_t cellWidth, cellHeight;
    int32_t firstVisible;        /* top-left visible cell, a multiple of columns */
    int32_t selected;
    int32_t cellCount;
    RECT anchor;                 /* owner's client coordinates; with the live
                                    preview, where the preview is drawn */
    int32_t livePreview;
    int32_t chooseOnClick;       /* with a menu, a click still chooses; adds the
                                    button row */
    int32_t current;             /* cell with the focus frame */
    int32_t pointerCell;         /* cell under the pointer */
    int32_t autoScroll;          /* one scroll step is pending during a drag */
    int32_t ended;
    int32_t menuShown;           /* the menu bar's area is still to be painted */
    int32_t threeD;
    int32_t extraFirst;
};

/* Runs the popup and returns the cell picked with the pointer (less one with the
 * extra first cell, GRIDPICKER_EXTRA for that cell), the selected cell for OK,
 * GridPickerButtonResult(selected) for the button row, or GRIDPICKER_NONE.
 * Columns or rows below 1 become 4. */
int GridPickerPopup(HWND owner, HWND previewWindow, const RECT *anchor, int gridWidth, int gridHeight,
                    int columns, int rows, GridPickerCellProc cellProc, uint32_t userValue, int cellCount,
                    int selected, int livePreview, int chooseOnClick, HMENU menu, uint32_t options,
                    int threeD);

#endif
