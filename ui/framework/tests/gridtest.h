// Pieces the grid picker and drop-down grid tests share: cells drawn in a colour that
// names their number, read back from the screen, and the grid description.
#pragma once

#include "ui/framework/gridpick.h"

namespace gridtest {

inline COLORREF CellColour(int n) { return RGB(n * 8, 200, 100); }

/* The cell number whose colour this is, or -1. */
inline int CellOfColour(COLORREF c) {
    if (GetGValue(c) != 200 || GetBValue(c) != 100 || GetRValue(c) % 8 != 0) return -1;
    return GetRValue(c) / 8;
}

inline DropDnGridSpec Spec(int size, DWORD flags, int cells, int rows, int cols) {
    DropDnGridSpec s = {};
    s.nCellSize = size;
    s.dwFlags = flags;
    s.nCells = cells;
    s.nRows = rows;
    s.nColumns = cols;
    return s;
}

/* Centre of a visible position in the grid's client coordinates. */
inline CPoint Centre(WGridPicker *grid, int pos) {
    RECT rc;
    grid->GetCellRect(pos, &rc);
    return CPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

}  // namespace gridtest
