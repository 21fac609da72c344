// The colour blend grid (view kind 13): a square of colours blended between four corner
// colours in the grid's model, picked with the mouse or added to the user palette.
#include <cstdlib>
#include <cstring>

#include "ui/colour/clrctrlpriv.h"
#include "graphics/colour/colour.h"

namespace {

// Keeps a square of blended colours and lets the user pick from it. The corners, the size index
// and the model are the inputs; ClrCtrlBuildGrid turns them into the gridColours array and the
// cell sizes, which painting, hit testing and the palette command then read. ClrGridMessage
// changes the inputs and rebuilds, for a corner only while the live flag is set. The array may be
// null before the first build or after a failed one, so its readers test it first.
ClrColor Rgb(int r, int g, int b) {
    ClrColor c = {CLR_RGB, 5, 0, {static_cast<uint8_t>(b), static_cast<uint8_t>(g), static_cast<uint8_t>(r), 0}};
    return c;
}

// The index is clamped to 0..10 and the steps are not even: 6 gives 9 cells a side, 9 gives 12 and
// 10 gives 25.
int SideOfIndex(int index) {
    static const int sides[11] = {3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 25};
    return sides[index < 0 ? 0 : index > 10 ? 10 : index];
}

int CornerModel(int gridModel) { return gridModel == 6 ? CLR_HSB : gridModel == 2 ? CLR_CMYK_PERCENT : CLR_RGB; }

int Cells(const ClrCtrlData *data) { return data->gridRows * data->gridColumns; }

// Cells run row by row inside a frame one pixel wide. With 9 columns and cells of 20 x 20, index
// 11 is row 1, column 2, so left = 41 and top = 21.
RECT CellRect(const ClrCtrlData *data, int index) {
    const int i = index / data->gridColumns, j = index % data->gridColumns;
    const int left = 1 + j * data->gridCellWidth, top = 1 + i * data->gridCellHeight;
    return {left, top, left + data->gridCellWidth, top + data->gridCellHeight};
}

// Takes one pixel more on each side, so the selection outline and the frame beside the cell are
// redrawn too. An index outside the grid is ignored.
void RepaintCell(ClrCtrlData *data, int index) {
    if (index < 0 || index >= Cells(data)) return;
    RECT r = CellRect(data, index);
    InflateRect(&r, 1, 1);
    InvalidateRect(data->hwnd, &r, FALSE);
}

int HitCell(const ClrCtrlData *data, int x, int y) {
    // A view narrower than its number of columns gives a cell width of 0, which must not reach the
    // divisions below.
    if (data->gridColours == nullptr || data->gridCellWidth <= 0 || data->gridCellHeight <= 0) return -1;
    if (y < 1 || x < 1) return -1;
    const int row = (y - 1) / data->gridCellHeight, column = (x - 1) / data->gridCellWidth;
    if (row >= data->gridRows) return Cells(data) - 1;
    if (column >= data->gridColumns) return -1;
    return column + row * data->gridColumns;
}

}  // namespace

// Sets the inputs without building; ClrGridPaint builds the cells when it finds none. Size index 6
// means 9 x 9 cells.
void ClrGridInitData(ClrCtrlData *data) {
    data->gridSize = 6;
    data->corner[0] = Rgb(0, 0, 0);
    data->corner[1] = Rgb(0, 255, 0);
    data->corner[2] = Rgb(0, 0, 255);
    data->corner[3] = Rgb(255, 255, 255);
    data->gridRows = data->gridColumns = SideOfIndex(data->gridSize);
    data->gridSelection = 0;
}

// The null pointer makes a later paint rebuild the cells and a second call harmless.
void ClrGridFreeData(ClrCtrlData *data) {
    std::free(data->gridColours);
    data->gridColours = nullptr;
}

void ClrCtrlBuildGrid(ClrCtrlData *data) {
    // Each way out of this function has to restore the render mode, the failed allocation
    // included.
    ClrCtrlSetRenderMode(data->selectionContext);
    const int rows = SideOfIndex(data->gridSize), columns = rows;
    data->gridRows = rows;
    data->gridColumns = columns;
    // The remainder stays unused: a view 200 wide with 9 columns gives cells of 22 and leaves 2
    // pixels.
    data->gridCellWidth = data->geo.viewWidth / columns;
    data->gridCellHeight = data->geo.viewHeight / rows;
    std::free(data->gridColours);
    data->gridColours = static_cast<ClrColor *>(std::calloc(static_cast<size_t>(rows) * columns, sizeof(ClrColor)));
    if (data->gridColours == nullptr) {
        ClrCtrlRestoreRenderMode(data->selectionContext);
        return;
    }
    const int rainbow = data->gridModel == 6 ? 2 : 0;
    ClrColor *cells = data->gridColours;
    // The first and last rows come straight from the corner pairs 0, 1 and 2, 3. They must be
    // ready before the columns between them are blended.
    for (int j = 0; j < columns; ++j) {
        ClrBlendColors(&cells[j], &data->corner[1], &data->corner[0], j, columns - 1, rainbow);
        ClrBlendColors(&cells[(rows - 1) * columns + j], &data->corner[3], &data->corner[2], j, columns - 1, rainbow);
    }
    for (int j = 0; j < columns; ++j) {
        const ClrColor top = cells[j], bottom = cells[(rows - 1) * columns + j];
        // Rows 0 and rows - 1 are already final. The smallest side is 3, so the divisor rows - 1
        // is at least 2.
        for (int i = 1; i < rows - 1; ++i) ClrBlendColors(&cells[i * columns + j], &bottom, &top, i, rows - 1, rainbow);
    }
    ClrCtrlRestoreRenderMode(data->selectionContext);
    // A smaller grid pulls the selection back inside: going from 9 x 9 to 3 x 3 turns 80 into 8.
    if (data->gridSelection >= rows * columns) data->gridSelection = rows * columns - 1;
    if (data->gridSelection < 0) data->gridSelection = 0;
    ClrCtrlApplyColor(data, &cells[data->gridSelection], 0, 0, 0, 1);
    InvalidateRect(data->hwnd, nullptr, TRUE);
}

// Sending each corner back through CCM_SETCORNER converts it to the present grid model. The build
// at the end is needed because the message does not rebuild while live is off.
void ClrGridSetView(ClrCtrlData *data) {
    for (WPARAM i = 1; i <= 4; ++i) {
        const ClrColor c = data->corner[i - 1];
        SendMessageA(data->hwnd, CCM_SETCORNER, i, reinterpret_cast<LPARAM>(&c));
    }
    ClrCtrlBuildGrid(data);
}

void ClrGridPaint(ClrCtrlData *data, HDC dc) {
    RECT clip;
    GetClipBox(dc, &clip);
    FillRect(dc, &clip, GetSysColorBrush(COLOR_BTNFACE));
    if (data->gridColours == nullptr) ClrCtrlBuildGrid(data);
    const int cells = Cells(data);
    if (data->gridColours != nullptr) {
        for (int k = 0; k < cells; ++k) {
            const RECT r = CellRect(data, k);
            ClrCtrlFillSwatch(data->swatchImageRgb, data->swatchImageCmyk, data->swatchContext, data->display, dc, &r,
                              &data->gridColours[k]);
        }
        if (data->gridSelection >= 0 && data->gridSelection < cells) {
            const RECT r = CellRect(data, data->gridSelection);
            // R2_NOT inverts the pixels under the outline, so it needs no colour of its own. The
            // hollow brush leaves the cell's inside alone.
            const int old = SetROP2(dc, R2_NOT);
            HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
            Rectangle(dc, r.left, r.top, r.right, r.bottom);
            SelectObject(dc, brush);
            SetROP2(dc, old);
        }
    }
    const RECT frame = {0, 0, 2 + data->gridColumns * data->gridCellWidth, 2 + data->gridRows * data->gridCellHeight};
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
}

void ClrGridPress(ClrCtrlData *data, int x, int y) {
    const int index = HitCell(data, x, y);
    if (index < 0) return;
    // The old cell is invalidated before the selection moves, otherwise its outline would stay on
    // screen.
    RepaintCell(data, data->gridSelection);
    data->gridSelection = index;
    RepaintCell(data, index);
    ClrCtrlApplyColor(data, &data->gridColours[index], 1, reinterpret_cast<LPARAM>(data->hwnd), 1, 0);
    data->dragState = 1;
}

void ClrGridDrag(ClrCtrlData *data) {
    if (data->dragState == 1 && data->hotCursor != nullptr) SetCursor(data->hotCursor);
}

void ClrGridRelease(ClrCtrlData *data, int x, int y) {
    if (data->dragState != 1) return;
    RECT client;
    GetClientRect(data->hwnd, &client);
    // A drop is sent for a release outside the control; inside it, the press has already chosen
    // the colour.
    const POINT p = {x, y};
    if (!PtInRect(&client, p)) ClrCtrlSendDrop(data, p);
}

// Appends the cells' colours to the user palette and answers how many did not fit. Colours found
// there already are skipped and not counted.
int ClrGridAddToPalette(ClrCtrlData *data) {
    PalContext *user = data->selectionContext;
    if (user == nullptr || data->gridColours == nullptr) return 0;
    HCURSOR old = SetCursor(LoadCursor(nullptr, IDC_WAIT));
    int refused = 0;
    for (int k = 0; k < Cells(data); ++k) {
        const ClrColor &c = data->gridColours[k];
        if (PalFindNamedColor(user, PAL_TYPE_USER, &c, "") >= 0) continue;
        // The user palette's capacity is the colour library's: what does not fit is counted.
        if (PalGetCount(user, PAL_TYPE_USER) >= PAL_USER_MAX || PalAppendColor(user, &c, "") < 0) ++refused;
    }
    SetCursor(old);
    return refused;
}

// Answers 1 when the message belongs to the grid and 0 otherwise; the message's own answer goes to
// result. A bad argument still counts as handled.
int ClrGridMessage(ClrCtrlData *data, UINT message, WPARAM w, LPARAM l, LRESULT *result) {
    *result = 0;
    switch (message) {
    case CCM_SETCORNER: {
        if (w < 1 || w > 4 || l == 0) return 1;
        ClrColor c;
        ClrConvertColor(data->selectionContext, &c, CornerModel(data->gridModel), reinterpret_cast<const ClrColor *>(l));
        data->corner[w - 1] = c;
        if (data->live) ClrCtrlBuildGrid(data);
        return 1;
    }
    case CCM_GETCORNER:
        if (w < 1 || w > 4 || l == 0) return 1;
        *reinterpret_cast<ClrColor *>(l) = data->corner[w - 1];
        *result = 1;
        return 1;
    case CCM_SETGRIDSIZE:
        data->gridSize = static_cast<int>(w) < 0 ? 0 : static_cast<int>(w) > 10 ? 10 : static_cast<int>(w);
        ClrCtrlBuildGrid(data);
        return 1;
    case CCM_GETGRIDSIZE: *result = data->gridSize; return 1;
    // Answers for the size index passed in w, not for the present grid.
    case CCM_GRIDROWS:
    case CCM_GRIDCOLUMNS: *result = SideOfIndex(static_cast<int>(w)); return 1;
    case CCM_SETGRIDSEL: {
        const int index = static_cast<int>(w);
        if (data->viewKind != CCV_BLEND_GRID || data->gridColours == nullptr) return 1;
        // Choosing the selected cell again does nothing, except for cell 0: it is selected from
        // the start, so a request for it must still set the colour.
        if (index < 0 || index >= Cells(data) || (index == data->gridSelection && index != 0)) return 1;
        RepaintCell(data, data->gridSelection);
        data->gridSelection = index;
        RepaintCell(data, index);
        ClrColor c;
        ClrConvertColor(data->selectionContext, &c, data->current.model, &data->gridColours[index]);
        // The colour is written directly, without ClrCtrlApplyColor, after conversion to the model
        // the control is using.
        data->current = data->drawn = c;
        return 1;
    }
    case CCM_FINDGRIDCOLOR: {
        *result = -1;
        if (data->viewKind != CCV_BLEND_GRID || data->gridColours == nullptr || l == 0) return 1;
        for (int k = 0; k < Cells(data); ++k) {
            // Compares whole records, so the model and palette type must match as well as the
            // components.
            if (std::memcmp(&data->gridColours[k], reinterpret_cast<const ClrColor *>(l), sizeof(ClrColor)) == 0) {
                *result = k;
                break;
            }
        }
        return 1;
    }
    case CCM_REBUILDGRID: ClrCtrlBuildGrid(data); return 1;
    case CCM_TOGGLELIVE:
        data->live = !data->live;
        // Catches up with corners that were set while live was off.
        if (data->live) ClrCtrlBuildGrid(data);
        return 1;
    case CCM_GETLIVE:
        if (l != 0) *reinterpret_cast<int *>(l) = data->live;
        *result = data->live;
        return 1;
    case CCM_SETGRIDMODEL:
        data->gridModel = static_cast<int>(w);
        ClrCtrlBuildGrid(data);
        return 1;
    case CCM_GETGRIDMODEL: *result = data->gridModel; return 1;
    case CCM_ADDGRIDTOPALETTE: *result = ClrGridAddToPalette(data); return 1;
    default: return 0;
    }
}
