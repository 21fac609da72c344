/* Owner-drawn menu items: measuring and drawing in the 3-D look, the marks, the
 * menu table, and EnableDlgItems. */
#include "ui/look/ownermenu.h"

#include <algorithm>

#include "ui/look/uilook.h"
#include "base/base.h"

namespace {

HBITMAP menu_check = nullptr;
HBITMAP menu_radio = nullptr;
int menu_mark_width = 0;
int menu_mark_height = 0;
int menu_users = 0;

HMENU menu_slots[OWNERMENU_SLOTS];

// Texts are cut at 80 characters.
constexpr int kTextRoom = 81;

// The item's text, cut to fit and always terminated: a cut text may come back
// without its terminator.
void ReadText(HMENU menu, UINT position, char (&text)[kTextRoom]) {
    text[0] = '\0';
    GetMenuStringA(menu, position, text, kTextRoom, MF_BYPOSITION);
    text[kTextRoom - 1] = '\0';
}

// The menu an item's data names and the item's position in it; null when the slot is
// outside the table or empty.
HMENU MenuOf(ULONG_PTR data, UINT *position) {
    UINT slot = LOWORD(data);
    *position = HIWORD(data);
    return slot < OWNERMENU_SLOTS ? menu_slots[slot] : nullptr;
}

// A separator is an item with an id (GetMenuItemID other than -1) and the separator
// flag; a popup entry has no id.
bool IsSeparator(HMENU menu, UINT position, UINT state) {
    return GetMenuItemID(menu, static_cast<int>(position)) != static_cast<UINT>(-1) && (state & MF_SEPARATOR);
}

void Fill(HDC dc, int left, int top, int right, int bottom, HBRUSH brush) {
    RECT r = {left, top, right, bottom};
    FillRect(dc, &r, brush);
}

void DrawMark(HDC dc, HBITMAP mark, const RECT &column) {
    if (!mark) return;
    HDC source = CreateCompatibleDC(dc);
    if (!source) return;
    HGDIOBJ old = SelectObject(source, mark);
    int x = column.left + (column.right - column.left - menu_mark_width) / 2;
    int y = column.top + (column.bottom - column.top - menu_mark_height) / 2;
    BitBlt(dc, x, y, menu_mark_width, menu_mark_height, source, 0, 0, SRCCOPY);
    SelectObject(source, old);
    DeleteDC(source);
}

}  // namespace

int OwnerMenuInit(void) {
    if (menu_users > 0) {
        // Loading again would leak the marks already held.
        menu_users++;
        return 1;
    }
    HINSTANCE module = UtilGetResourceModule();
    HBITMAP check = LoadBitmapA(module, MAKEINTRESOURCEA(IDB_OWNERMENU_CHECK));
    HBITMAP radio = LoadBitmapA(module, MAKEINTRESOURCEA(IDB_OWNERMENU_RADIO));
    BITMAP info = {};
    if (!check || !radio || !GetObjectA(check, sizeof info, &info)) {
        if (check) DeleteObject(check);
        if (radio) DeleteObject(radio);
        return 0;
    }
    menu_check = check;
    menu_radio = radio;
    menu_mark_width = info.bmWidth;
    menu_mark_height = info.bmHeight;
    menu_users = 1;
    return 1;
}

void OwnerMenuTerm(void) {
    // An unmatched call must not push the count below zero: the next start would
    // then count without loading.
    if (menu_users <= 0 || --menu_users > 0) return;
    DeleteObject(menu_check);
    DeleteObject(menu_radio);
    menu_check = menu_radio = nullptr;
    menu_mark_width = menu_mark_height = 0;
}

HMENU OwnerMenuSetSlot(int slot, HMENU menu) {
    if (slot < 0 || slot >= OWNERMENU_SLOTS) return nullptr;
    HMENU previous = menu_slots[slot];
    menu_slots[slot] = menu;
    return previous;
}

LRESULT OwnerMenuHandle(HWND, UINT message, WPARAM, LPARAM lParam) {
    if (message == WM_DRAWITEM)
        OwnerMenuDrawItem(reinterpret_cast<const DRAWITEMSTRUCT *>(lParam));
    else if (message == WM_MEASUREITEM)
        OwnerMenuMeasureItem(reinterpret_cast<MEASUREITEMSTRUCT *>(lParam));
    return 0;
}

void OwnerMenuMeasureItem(MEASUREITEMSTRUCT *item) {
    if (!item) return;
    UINT position;
    HMENU menu = MenuOf(item->itemData, &position);
    if (!menu) return;
    UINT state = GetMenuState(menu, position, MF_BYPOSITION);
    if (state == static_cast<UINT>(-1)) return;
    if (IsSeparator(menu, position, state)) {
        item->itemWidth = 9;
        item->itemHeight = 9;
        return;
    }
    char text[kTextRoom] = "";
    if (!(state & MF_BITMAP)) ReadText(menu, position, text);
    HDC screen = GetDC(nullptr);
    HGDIOBJ old = SelectObject(screen, UiGetDialogFont());
    SIZE extent = {};
    GetTextExtentPoint32A(screen, text, lstrlenA(text), &extent);
    if (extent.cy == 0) {
        // An empty text still has the font's height.
        TEXTMETRICA tm = {};
        GetTextMetricsA(screen, &tm);
        extent.cy = tm.tmHeight;
    }
    SelectObject(screen, old);
    ReleaseDC(nullptr, screen);
    item->itemWidth = item->itemID != 0 ? extent.cx + 2 * menu_mark_width + 8 : extent.cx + 4;
    item->itemHeight = std::max<int>(extent.cy, menu_mark_height) + 4;
}

void OwnerMenuDrawItem(const DRAWITEMSTRUCT *item) {
    if (!item || !(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT))) return;
    UINT position;
    HMENU menu = MenuOf(item->itemData, &position);
    if (!menu) return;
    UINT state = GetMenuState(menu, position, MF_BYPOSITION);
    if (state == static_cast<UINT>(-1)) return;
    HDC dc = item->hDC;
    HGDIOBJ oldFont = SelectObject(dc, UiGetDialogFont());
    RECT r = item->rcItem;
    r.right += 1;

    if (IsSeparator(menu, position, state)) {
        FillRect(dc, &r, UiGetFaceBrush());
        int m = (r.top + r.bottom) / 2;
        Fill(dc, r.left, m, r.right, m + 1, UiGetShadowBrush());
        Fill(dc, r.left, m + 1, r.right, m + 2, UiGetHighlightBrush());
        Fill(dc, r.right - 1, r.top, r.right + 1, r.bottom, UiGetShadowBrush());
        Fill(dc, r.left - 1, r.top, r.left, r.bottom, UiGetHighlightBrush());
        SelectObject(dc, oldFont);
        return;
    }

    char text[kTextRoom] = "";
    ReadText(menu, position, text);
    SetBkMode(dc, TRANSPARENT);

    if (item->itemID == 0) {
        // A title: light text on the text colour.
        r.right += 1;
        FillRect(dc, &r, UiGetTextBrush());
        Fill(dc, r.left, r.bottom - 1, r.right + 1, r.bottom, UiGetShadowBrush());
        Fill(dc, r.right + 1, r.top - 1, r.right + 2, r.bottom, UiGetShadowBrush());
        Fill(dc, r.left - 1, r.top - 1, r.left, r.bottom, UiGetFaceBrush());
        SetTextColor(dc, UiSysColor(COLOR_BTNFACE));
        DrawTextA(dc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
        SelectObject(dc, oldFont);
        return;
    }

    bool selected = (item->itemState & ODS_SELECTED) != 0;
    FillRect(dc, &r, selected ? UiGetShadowBrush() : UiGetFaceBrush());
    Fill(dc, r.right - 1, r.top, r.right + 1, r.bottom, UiGetShadowBrush());
    Fill(dc, r.left - 1, r.top, r.left, r.bottom, UiGetHighlightBrush());
    r.left += 2;
    COLORREF background = UiSysColor(selected ? COLOR_BTNSHADOW : COLOR_BTNFACE);
    SetBkColor(dc, background);
    COLORREF colour = (item->itemState & ODS_GRAYED) ? UiGetGrayTextColor(background) : UiSysColor(COLOR_BTNTEXT);
    if (selected && colour == background) colour = UiSysColor(COLOR_HIGHLIGHT);
    SetTextColor(dc, colour);
    if (item->itemState & ODS_CHECKED) {
        RECT column = {r.left, r.top, r.left + menu_mark_width, r.bottom};
        UINT own = GetMenuState(reinterpret_cast<HMENU>(item->hwndItem), position, MF_BYPOSITION);
        bool radio = own != static_cast<UINT>(-1) && (own & MFT_RADIOCHECK);
        DrawMark(dc, radio ? menu_radio : menu_check, column);
    }
    // Texts line up after the mark column whether or not the item is checked.
    r.left += menu_mark_width + 2;
    DrawTextA(dc, text, -1, &r, DT_LEFT | DT_VCENTER | DT_SINGLELINE);
    SelectObject(dc, oldFont);
}

void EnableDlgItems(HWND dialog, BOOL enable, const int *ids) {
    if (!ids) return;
    for (; *ids != 0; ids++) EnableWindow(GetDlgItem(dialog, *ids), enable);
}
