// Owner-drawn list items: cells of the 3-D look's bitmaps, then the text.
#include "ui/look/ui3d.h"

#include <cstring>

// Paints one row from left to right: the background, then the bitmap cells, then the text in
// whatever width is left. The running x passes from the cells to the text, so the cell widths
// decide where the text starts.
void WinDrawListItem(HDC dc, MemHandle bitmapSet, const RECT *rect, const char *text, int cellCount,
                     const int *cellFlags, uint32_t bitmapId, int bitmapX, int bitmapY, const int *cellWidths,
                     int cellHeight, int selected, int disabled) {
    if (!dc || !rect) return;
    FillRect(dc, rect, GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));

    int x = rect->left;
    int sourceX = bitmapX;
    for (int i = 0; cellWidths && i < cellCount; ++i) {
        const int width = cellWidths[i];
        if (bitmapId && (!cellFlags || cellFlags[i])) {
            const RECT cell = {x, rect->top, x + width, rect->bottom};
            Ui3DDrawCentredBitmap(bitmapSet, dc, &cell, bitmapId, sourceX, bitmapY, width, cellHeight,
                                  selected ? 1 : 0);
        }
        // A cell whose flag is 0 stays blank but still moves both positions on: with widths 16 and
        // 16 and flags 0 and 1, the second cell is drawn at left + 16 from bitmapX + 16.
        x += width;
        sourceX += width;
    }

    if (!text || !*text) return;
    const int length = static_cast<int>(std::strlen(text));
    const int textX = x + 1;
    const RECT rest = {x, rect->top, rect->right, rect->bottom};
    // Saved because the clip region, text colour and background mode set below must not stay in
    // the caller's DC.
    const int saved = SaveDC(dc);
    IntersectClipRect(dc, rest.left, rest.top, rest.right, rest.bottom);
    if (selected && disabled) {
        GrayStringA(dc, GetSysColorBrush(COLOR_HIGHLIGHTTEXT), nullptr, reinterpret_cast<LPARAM>(text),
                    length, textX, rect->top, 0, 0);
    } else {
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, GetSysColor(selected   ? COLOR_HIGHLIGHTTEXT
                                     : disabled ? COLOR_GRAYTEXT
                                                : COLOR_WINDOWTEXT));
        ExtTextOutA(dc, textX, rect->top, ETO_CLIPPED, &rest, text, static_cast<UINT>(length), nullptr);
    }
    RestoreDC(dc, saved);
}
