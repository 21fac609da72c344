#include "text/dialogs/fontlist.h"

#include <cstring>

#include "resources/resource.h"
#include "base/base.h"

int FontListSearching = 0;

namespace {

struct FillContext {
    HWND control;
    int combo;
    int printer;
    int typeFilter;
    int tried;
};

UINT Msg(int combo, UINT comboMessage, UINT listMessage) { return combo ? comboMessage : listMessage; }

LRESULT Send(HWND window, int id, UINT message, WPARAM w, LPARAM l) {
    return ::SendDlgItemMessageA(window, id, message, w, l);
}

int SelectedIndex(HWND window, int id, int combo) {
    return static_cast<int>(Send(window, id, Msg(combo, CB_GETCURSEL, LB_GETCURSEL), 0, 0));
}

int ItemFace(HWND window, int id, int combo, int index) {
    return static_cast<int>(Send(window, id, Msg(combo, CB_GETITEMDATA, LB_GETITEMDATA), index, 0));
}

bool FaceName(int face, char *name) {
    FaceInfo info;
    if (!FMGetFaceInfo(face, &info)) return false;
    std::memcpy(name, info.faceName, sizeof info.faceName);
    name[31] = '\0';
    return true;
}

HBITMAP FaceImages() {
    static HBITMAP images = nullptr;
    if (!images) images = ::LoadBitmapA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDB_FONTLIST_FACE_TYPES));
    return images;
}

}  // namespace

int FontListAddFace(FaceInfo *info, void *context) {
    FillContext *fill = static_cast<FillContext *>(context);
    // Faces of the listed prefixes are not for text: the vertical twins ("@" before
    // the name, the glyphs turned for vertical writing) and the pictorial faces.
    if (info->infoFlags & INFO_LISTED_PREFIX) return 1;
    if (fill->typeFilter && info->faceKind != 1) return 1;
    ++fill->tried;
    const LRESULT at = ::SendMessageA(fill->control, Msg(fill->combo, CB_ADDSTRING, LB_ADDSTRING), 0,
                                      static_cast<LPARAM>(info->faceIndex));
    return at < 0 ? 0 : 1;
}

int FontListFill(HWND window, int id, int combo, int printer, int typeFilter) {
    HWND control = ::GetDlgItem(window, id);
    if (!control) return 0;
    const int face = FontListGetSelectedFace(window, id, combo);
    ::SendMessageA(control, Msg(combo, CB_RESETCONTENT, LB_RESETCONTENT), 0, 0);
    FillContext fill = {control, combo, printer, typeFilter, 0};
    FMEnumFaces(FontListAddFace, &fill, 0);
    if (face >= 0) FontListSelectFace(window, id, combo, face);
    return fill.tried;
}

int FontListSelectFace(HWND window, int id, int combo, int face) {
    return Send(window, id, Msg(combo, CB_SELECTSTRING, LB_SELECTSTRING), static_cast<WPARAM>(-1),
                static_cast<LPARAM>(face)) >= 0
               ? 1
               : 0;
}

int FontListGetSelectedFace(HWND window, int id, int combo) {
    const int at = SelectedIndex(window, id, combo);
    return at < 0 ? -1 : ItemFace(window, id, combo, at);
}

int FontListGetFirstFace(HWND window, int id, int combo) {
    if (Send(window, id, Msg(combo, CB_GETCOUNT, LB_GETCOUNT), 0, 0) <= 0) return -1;
    return ItemFace(window, id, combo, 0);
}

int FontListGetSelectedName(HWND window, int id, int combo, char *name) {
    const int face = FontListGetSelectedFace(window, id, combo);
    return face >= 0 && FaceName(face, name) ? 1 : 0;
}

int FontListFindString(HWND window, int id, int combo, int character) {
    // The controls' own find request compares item data only for entries without strings,
    // so the entries are compared here, from the one after the selection round to it.
    char key[2] = {static_cast<char>(character), '\0'};
    const int count = static_cast<int>(Send(window, id, Msg(combo, CB_GETCOUNT, LB_GETCOUNT), 0, 0));
    const int start = SelectedIndex(window, id, combo);
    FontListSearching = 1;
    int found = -1;
    for (int step = 1; step <= count && found < 0; ++step) {
        const int at = ((start < 0 ? -1 : start) + step) % count;
        COMPAREITEMSTRUCT compare = {};
        compare.CtlType = combo ? ODT_COMBOBOX : ODT_LISTBOX;
        compare.CtlID = static_cast<UINT>(id);
        compare.itemID1 = static_cast<UINT>(-1);
        compare.itemData1 = reinterpret_cast<ULONG_PTR>(key);
        compare.itemID2 = static_cast<UINT>(at);
        compare.itemData2 = static_cast<ULONG_PTR>(ItemFace(window, id, combo, at));
        if (CompareFontItems(&compare) == 0) found = at;
    }
    FontListSearching = 0;
    return found;
}

int CompareFontItems(const COMPAREITEMSTRUCT *item) {
    // While searching, the search string is the item whose id is -1 (either side).
    const bool firstIsKey = FontListSearching && item->itemID1 == static_cast<UINT>(-1);
    const bool secondIsKey = FontListSearching && !firstIsKey && item->itemID2 == static_cast<UINT>(-1);
    char first[32] = {}, second[32] = {};
    if (firstIsKey)
        lstrcpynA(first, reinterpret_cast<const char *>(item->itemData1), FONTLIST_SEARCH_MAX + 1);
    else if (!FaceName(static_cast<int>(item->itemData1), first))
        first[0] = '\0';
    if (secondIsKey)
        lstrcpynA(second, reinterpret_cast<const char *>(item->itemData2), FONTLIST_SEARCH_MAX + 1);
    else if (!FaceName(static_cast<int>(item->itemData2), second))
        second[0] = '\0';
    if (FontListSearching) {
        ::CharUpperA(first);
        ::CharUpperA(second);
        const char *key = secondIsKey ? second : first;
        const char *name = secondIsKey ? first : second;
        if (std::strncmp(name, key, std::strlen(key)) == 0) return 0;
    }
    return ::CompareStringA(LOCALE_USER_DEFAULT, 0, first, -1, second, -1) - 2;
}

void FontListItemText(const FaceInfo &info, char *text, int size) {
    if (size <= 0) return;
    text[0] = '\0';
    char name[32];
    std::memcpy(name, info.faceName, sizeof name);
    name[31] = '\0';
    // A face the font manager cannot realise is marked as such.
    if (!(info.infoFlags & INFO_USABLE)) lstrcpynA(text, LoadStr(IDS_FONTLIST_PREFIX), size);
    const int used = static_cast<int>(std::strlen(text));
    lstrcpynA(text + used, name, size - used);
}

int FontListImageX(int faceKind) {
    switch (faceKind) {
    case 1: return 0;
    case 0: return FONTLIST_IMAGE_WIDTH;
    case 2: return -1;
    default: return 2 * FONTLIST_IMAGE_WIDTH;
    }
}

void DrawFontItem(const DRAWITEMSTRUCT *item) {
    if (!(item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT | ODA_FOCUS))) return;
    RECT grown = item->rcItem;
    ::InflateRect(&grown, 1, 1);
    const bool isCombo = item->CtlType == ODT_COMBOBOX;
    if (item->itemAction & (ODA_DRAWENTIRE | ODA_SELECT)) {
        FaceInfo info;
        if (item->itemID == static_cast<UINT>(-1) || !FMGetFaceInfo(static_cast<int>(item->itemData), &info))
            return;
        char text[FONTLIST_ITEM_TEXT_MAX + 1];
        FontListItemText(info, text, sizeof text);
        HDC dc = item->hDC;
        const int saved = ::SaveDC(dc);
        if (isCombo && item->rcItem.left > 0) ::IntersectClipRect(dc, grown.left, grown.top, grown.right, grown.bottom);
        const bool selected = (item->itemState & ODS_SELECTED) != 0;
        const bool disabled = (item->itemState & ODS_DISABLED) != 0;
        ::SetBkColor(dc, ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        ::ExtTextOutA(dc, 0, 0, ETO_OPAQUE, &item->rcItem, nullptr, 0, nullptr);
        const int imageX = FontListImageX(info.faceKind);
        HBITMAP images = FaceImages();
        if (imageX >= 0 && images) {
            HDC source = ::CreateCompatibleDC(dc);
            HGDIOBJ old = ::SelectObject(source, images);
            const int top = item->rcItem.top + (item->rcItem.bottom - item->rcItem.top - FONTLIST_IMAGE_HEIGHT) / 2;
            ::BitBlt(dc, item->rcItem.left, top, FONTLIST_IMAGE_WIDTH, FONTLIST_IMAGE_HEIGHT, source, imageX, 0,
                     SRCCOPY);
            ::SelectObject(source, old);
            ::DeleteDC(source);
        }
        ::SelectObject(dc, ::GetStockObject(DEFAULT_GUI_FONT));
        ::SetBkMode(dc, TRANSPARENT);
        ::SetTextColor(dc, ::GetSysColor(disabled ? COLOR_GRAYTEXT : selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        RECT textRect = item->rcItem;
        textRect.left += FONTLIST_IMAGE_WIDTH + 1;
        ::DrawTextA(dc, text, -1, &textRect, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        ::RestoreDC(dc, saved);
        if (isCombo && (item->itemState & ODS_FOCUS)) ::DrawFocusRect(item->hDC, &grown);
        return;
    }
    ::DrawFocusRect(item->hDC, &grown);
}

void MeasureFontItem(MEASUREITEMSTRUCT *item) { item->itemHeight = HIWORD(::GetDialogBaseUnits()); }
