/* The layout's current position on a sheet (the job record's `position`) and the current
 * sheet (the record's `sheet`): a page cell or a marks position with its rectangle in sheet
 * coordinates (origin at the paper's centre, y up, internal units). */
#ifndef NORVA_PRINT_JOB_PRINTPOSITION_H
#define NORVA_PRINT_JOB_PRINTPOSITION_H

#include <cstdint>

#include "base/base.h"

enum : int32_t {
    PRINT_POSITION_EMPTY = -5,
    PRINT_POSITION_PAGE_MARKS = -15,
    PRINT_POSITION_SHEET_MARKS = -20,
};

struct PrintPosition {
    int32_t index;      /* page index into pageList, or one of the codes above */
    int32_t rotation;   /* degrees */
    WorldRect cell;     /* a 180-degree page stores it as right, bottom, left, top */
    int32_t number;     /* position on the sheet; minus the number minus 1 on a back side */
    int32_t pageIndex;  /* for the marks positions: the page of their cells */
};

struct PrintSheetInfo {
    int32_t lastSheet;   /* the walk's last sheet (of the last copy) */
    int32_t firstSheet;  /* sheet 0 on its first side */
    int32_t sheetNumber;
    WorldRect sheetRect;
};

#endif
