/* The framework's file list of the old-style open dialog: a list view over the common
 * dialog's hidden file list, showing the records of the dialog record's file list. */
#include "ui/framework/opendlgpriv.h"

#include <commctrl.h>

#include <cstring>
#include <initializer_list>

#include "base/base.h"
#include "resources/resource.h"

namespace {

// Entries the list takes: read-only, archive or normal files (and read-only folders).
constexpr DWORD kListedAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL;
// The value works out as 0x01 + 0x20 + 0x80 = 0xA1. The filter accepts an entry when at least one
// of these bits is set, so other bits such as hidden do not exclude it.
static_assert(kListedAttributes == 0xA1, "the list's attribute filter");

// Hidden while the list shows search results from several folders.
const int kWidenHides[] = {IDC_OPENDLG_SEARCH_HIDE, IDC_OPENDLG_DIRTEXT, IDC_OPENDLG_DIRS};

// Carries the locked record block through the single LPARAM that LVM_SORTITEMS hands to its
// callback. The pointer is good only between the MemLock and MemUnlock in FileListShow.
struct SortContext {
    void *block;
};

// Returns a pointer into the block itself, not a copy, so it must not outlive the lock. A missing
// record or one shorter than the structure gives null, which callers have to check.
const OpenDlgFileRecord *RecordAt(void *block, LPARAM index) {
    uint32_t size = 0;
    void *record = RecListGetAt(block, static_cast<int32_t>(index), &size);
    return record && size >= sizeof(OpenDlgFileRecord) ? static_cast<const OpenDlgFileRecord *>(record) : nullptr;
}

// The list view passes the lParam of two items, which are record indexes and not row positions.
// Unreadable records sort to the end and count as equal to each other, which keeps the ordering
// consistent.
int CALLBACK CompareItems(LPARAM a, LPARAM b, LPARAM context) {
    void *block = reinterpret_cast<SortContext *>(context)->block;
    const OpenDlgFileRecord *ra = RecordAt(block, a), *rb = RecordAt(block, b);
    if (!ra || !rb) return ra ? -1 : rb ? 1 : 0;
    return FileListCompare(ra, rb);
}

// Maps a row to its record index. The two differ once the list is sorted: record 0 may well stand
// in row 5. Failure gives -1, which RecordName rejects.
LPARAM ItemParam(HWND list, int index) {
    LVITEMA item = {};
    item.mask = LVIF_PARAM;
    item.iItem = index;
    if (!SendMessageA(list, LVM_GETITEMA, 0, reinterpret_cast<LPARAM>(&item))) return -1;
    return item.lParam;
}

// Copies the name out of the record list without needing a lock. The caller's buffer must have
// room for a full file.name, because the copy is not bounded; on false it is left untouched.
bool RecordName(const OpenDlgRecord *record, LPARAM index, char *name) {
    OpenDlgFileRecord file;
    if (index < 0 || RecListGetCopy(record->fileList, static_cast<int32_t>(index), &file, sizeof file) !=
                         static_cast<int32_t>(sizeof file))
        return false;
    file.name[sizeof file.name - 1] = 0;
    std::strcpy(name, file.name);
    return true;
}

void ShowFailure(HWND dialog, const OpenDlgRecord *record) {
    UiMessageBox(dialog, LoadStr(IDS_OPENDLG_LIST_FAILED), record->title, MB_ICONEXCLAMATION);
}

void Resize(HWND window, const RECT &rect) {
    SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
}

// Search results come from several folders: the list takes the directory list's room.
void Widen(HWND dialog, OpenDlgRecord *record) {
    // All three rectangles are read before anything moves, since the saved ones are what Restore
    // puts back. Only the right edges grow: with the list ending at 150 and the directories at
    // 300, the list then ends at 300.
    RECT dirs = {};
    WinGetDlgItemRect(dialog, IDC_OPENDLG_DIRS, &dirs);
    WinGetDlgItemRect(dialog, IDC_OPENDLG_FILELIST, &record->savedListRect);
    WinGetDlgItemRect(dialog, IDC_OPENDLG_NAME, &record->savedNameRect);
    for (int id : kWidenHides)
        if (HWND w = GetDlgItem(dialog, id)) ShowWindow(w, SW_HIDE);
    RECT list = record->savedListRect, name = record->savedNameRect;
    if (dirs.right > list.right) list.right = dirs.right;
    if (dirs.right > name.right) name.right = dirs.right;
    Resize(record->listView, list);
    if (HWND w = GetDlgItem(dialog, IDC_OPENDLG_NAME)) Resize(w, name);
}

// Relies on the rectangles stored by Widen, so it may run only after it. FileListShow keeps that
// order by acting on changes of searchMode.
void Restore(HWND dialog, OpenDlgRecord *record) {
    Resize(record->listView, record->savedListRect);
    if (HWND w = GetDlgItem(dialog, IDC_OPENDLG_NAME)) Resize(w, record->savedNameRect);
    for (int id : kWidenHides)
        if (HWND w = GetDlgItem(dialog, id)) ShowWindow(w, SW_SHOW);
}

}  // namespace

// Puts directories before files, then orders by name without regard to case. A directory "zoo"
// therefore comes before a file "Alpha".
int FileListCompare(const OpenDlgFileRecord *a, const OpenDlgFileRecord *b) {
    const bool da = (a->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    const bool db = (b->attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    if (da != db) return da ? -1 : 1;
    return lstrcmpiA(a->name, b->name);
}

// The name is passed apart from the find data, so a caller can store a text other than cFileName.
// The result is that of RecListAppend; FileListRefill takes a negative one as failure.
int32_t FileListAddRecord(MemHandle list, const WIN32_FIND_DATAA *found, const char *name) {
    OpenDlgFileRecord record = {};
    OpenDlgCopy(record.name, sizeof record.name, name);
    record.attributes = found->dwFileAttributes;
    record.sizeLow = found->nFileSizeLow;
    record.sizeHigh = found->nFileSizeHigh;
    record.created = found->ftCreationTime;
    record.written = found->ftLastWriteTime;
    record.accessed = found->ftLastAccessTime;
    return RecListAppend(list, &record, sizeof record);
}

int FileListCreate(HWND dialog, OpenDlgRecord *record) {
    HWND files = GetDlgItem(dialog, IDC_OPENDLG_FILES);
    HWND placeholder = GetDlgItem(dialog, IDC_OPENDLG_FILELIST);
    if (!files || !placeholder) return 0;
    RECT rect = {};
    WinGetDlgItemRect(dialog, IDC_OPENDLG_FILES, &rect);
    // The placeholder gives up its ID first, so that GetDlgItem with IDC_OPENDLG_FILELIST finds
    // the new list view and not the placeholder. If creation fails the ID is put back, and the old
    // controls are still visible.
    SetWindowLongPtrA(placeholder, GWLP_ID, IDC_OPENDLG_PLACEHOLDER_MOVED);
    HWND list = CreateWindowExA(0, WC_LISTVIEWA, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_TABSTOP | LVS_LIST,
                                rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top, dialog,
                                reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_OPENDLG_FILELIST)),
                                GetModuleHandleA(nullptr), nullptr);
    if (!list) {
        SetWindowLongPtrA(placeholder, GWLP_ID, IDC_OPENDLG_FILELIST);
        return 0;
    }
    ShowWindow(placeholder, SW_HIDE);
    ShowWindow(files, SW_HIDE);
    // Take the hidden list's place in the tab order.
    SetWindowPos(list, files, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    // A newly created control draws in the system font until told otherwise, so it is given the
    // dialog's.
    SendMessageA(list, WM_SETFONT, SendMessageA(dialog, WM_GETFONT, 0, 0), FALSE);
    record->listView = list;
    return 1;
}

// Reads the current directory once for each pattern into a new record list, then hands that to
// FileListShow. The old searchMode is kept in wasSearch before it is cleared, because FileListShow
// needs both values to notice that a search view has ended.
void FileListRefill(HWND dialog, OpenDlgRecord *record) {
    if (!record->listView || record->searchShown) return;
    const int wasSearch = record->searchMode;
    record->searchMode = 0;
    MemHandle list = RecListCreate();
    if (!list) {
        ShowFailure(dialog, record);
        return;
    }
    bool ok = true;
    char dir[MAX_PATH] = "";
    if (OpenDlgCurrentDir(dialog, record, dir, sizeof dir)) {
        CharUpperA(dir);
        char patterns[OPENDLG_PATTERNS_MAX + 1];
        // Works on a copy because the loop overwrites each semicolon with a null: "*.txt;*.doc" is
        // searched as "*.txt", then as "*.doc".
        OpenDlgCopy(patterns, sizeof patterns, record->patterns);
        for (char *item = patterns; item && *item && ok;) {
            char *next = StrFindChar(item, ';');
            if (next) *next++ = 0;
            char searchPath[MAX_PATH];
            if (item[0] && OpenDlgJoinPath(searchPath, sizeof searchPath, dir, item)) {
                WIN32_FIND_DATAA found;
                HANDLE find = FindFirstFileA(searchPath, &found);
                if (find != INVALID_HANDLE_VALUE) {
                    do {
                        // In a do-while loop, continue still evaluates the condition, so the
                        // search moves on to the next entry. A plain folder (0x10) is dropped
                        // here, while a read-only one (0x11) passes.
                        if (!(found.dwFileAttributes & kListedAttributes)) continue;
                        found.cFileName[MAX_PATH - 1] = 0;
                        CharLowerA(found.cFileName);
                        // A failed append ends both loops, yet the find handle is still closed and
                        // the records gathered so far are still shown.
                        if (FileListAddRecord(list, &found, found.cFileName) < 0) ok = false;
                    } while (ok && FindNextFileA(find, &found));
                    FindClose(find);
                }
            }
            item = next;
        }
    }
    // The list belongs to the record from here on, even when the call returns 0, so it must not be
    // destroyed here.
    if (!FileListShow(dialog, record, list, wasSearch)) ok = false;
    OpenDlgCopy(record->listedDir, sizeof record->listedDir, dir);
    if (!ok) ShowFailure(dialog, record);
}

// Takes ownership of list and destroys the previous one, so list must not be the handle already in
// record->fileList. wasSearch is the searchMode from before the caller changed it.
int FileListShow(HWND dialog, OpenDlgRecord *record, MemHandle list, int wasSearch) {
    RecListDestroy(record->fileList);
    RecListDestroy(record->dirList);
    record->fileList = list;
    record->dirList = RecListCreate();
    HWND view = record->listView;
    if (!view) return 0;
    bool ok = true;
    SendMessageA(view, LVM_DELETEALLITEMS, 0, 0);
    const int32_t count = RecListGetCount(list);
    for (int32_t i = 0; i < count && ok; ++i) {
        record->insertIndex = i;
        LVITEMA item = {};
        item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM | LVIF_STATE;
        item.iItem = i;
        // No name is stored in the item. The list view asks for it through FileListNotify, which
        // reads record->fileList, so that field has to be set before items are inserted.
        item.pszText = LPSTR_TEXTCALLBACKA;
        item.iImage = I_IMAGECALLBACK;
        // The record index travels with the item through sorting and is the only link from a row
        // back to its record.
        item.lParam = i;
        const LRESULT at = SendMessageA(view, LVM_INSERTITEMA, 0, reinterpret_cast<LPARAM>(&item));
        if (at < 0) {
            ok = false;
            break;
        }
        for (int sub = 1; sub <= 3; ++sub) {
            LVITEMA text = {};
            text.iSubItem = sub;
            text.pszText = LPSTR_TEXTCALLBACKA;
            SendMessageA(view, LVM_SETITEMTEXTA, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&text));
        }
    }
    SendMessageA(view, LVM_SETITEMCOUNT, static_cast<WPARAM>(count > 0 ? count : 0), 0);
    // The block stays locked for the whole sort, as the comparisons read records in place. If
    // locking fails, the items simply keep their insertion order.
    SortContext context = {MemLock(list, 0)};
    if (context.block) {
        SendMessageA(view, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&context),
                     reinterpret_cast<LPARAM>(CompareItems));
        MemUnlock(list);
    }
    // Acts only when the mode changes. Widening again for a second search in a row would save the
    // already widened rectangles, and Restore could no longer bring back the original layout.
    if (record->searchMode && !wasSearch) Widen(dialog, record);
    else if (!record->searchMode && wasSearch) Restore(dialog, record);
    return ok && count >= 0;
}

LRESULT FileListNotify(HWND dialog, OpenDlgRecord *record, NMHDR *header) {
    switch (header->code) {
    case LVN_GETDISPINFOA: {
        NMLVDISPINFOA *info = reinterpret_cast<NMLVDISPINFOA *>(header);
        char name[OPENDLG_NAME_MAX];
        if ((info->item.mask & LVIF_TEXT) && info->item.iSubItem == 0 && info->item.pszText &&
            info->item.cchTextMax > 0 && RecordName(record, ItemParam(record->listView, info->item.iItem), name))
            OpenDlgCopy(info->item.pszText, static_cast<size_t>(info->item.cchTextMax), name);
        return 1;
    }
    case LVN_GETDISPINFOW: {
        NMLVDISPINFOW *info = reinterpret_cast<NMLVDISPINFOW *>(header);
        char name[OPENDLG_NAME_MAX];
        if ((info->item.mask & LVIF_TEXT) && info->item.iSubItem == 0 && info->item.pszText &&
            info->item.cchTextMax > 0 && RecordName(record, ItemParam(record->listView, info->item.iItem), name)) {
            WCHAR wide[OPENDLG_NAME_MAX + 1];
            int n = MultiByteToWideChar(CP_ACP, MB_USEGLYPHCHARS, name, -1, wide, OPENDLG_NAME_MAX);
            // With a length of -1 the count includes the terminator: "a.txt" gives 6, so the null
            // goes to index 5. A failed conversion gives 0 and thus an empty string.
            wide[n > 0 ? n - 1 : 0] = 0;
            // Leaves one place for the null, so a cchTextMax of 1 yields just an empty string.
            const int limit = info->item.cchTextMax - 1;
            int i = 0;
            for (; i < limit && wide[i]; ++i) info->item.pszText[i] = wide[i];
            info->item.pszText[i] = 0;
        }
        return 1;
    }
    // Copies the name to the edit field only when an item is both selected and focused.
    // Notifications for an item losing either state are ignored, so they cannot overwrite the name
    // of the newly chosen one.
    case LVN_ITEMCHANGED: {
        NMLISTVIEW *change = reinterpret_cast<NMLISTVIEW *>(header);
        const UINT both = LVIS_SELECTED | LVIS_FOCUSED;
        char name[OPENDLG_NAME_MAX];
        if ((change->uChanged & LVIF_STATE) && (change->uNewState & both) == both &&
            RecordName(record, ItemParam(record->listView, change->iItem), name))
            SetDlgItemTextA(dialog, IDC_OPENDLG_NAME, name);
        return 1;
    }
    // Imitates a click on the OK button: the high word of the WPARAM is 0, which is BN_CLICKED.
    case NM_DBLCLK:
        SendMessageA(dialog, WM_COMMAND, IDOK, reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDOK)));
        return 1;
    default:
        return 0;
    }
}

// Takes the text in the name field as a prefix and brings the first matching row, in sorted order,
// into view. The selection is not changed; empty text or no match leaves the list where it is.
void FileListScrollTo(HWND dialog, OpenDlgRecord *record) {
    HWND view = record->listView;
    if (!view) return;
    char text[OPENDLG_NAME_MAX];
    GetDlgItemTextA(dialog, IDC_OPENDLG_NAME, text, sizeof text);
    text[sizeof text - 1] = 0;
    const int length = lstrlenA(text);
    if (length == 0) return;
    const int count = static_cast<int>(SendMessageA(view, LVM_GETITEMCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        char name[OPENDLG_NAME_MAX];
        // Shorter names cannot match, and they must be skipped because the comparison below reads
        // length characters from both strings. For "re" it compares just the first two characters
        // of "readme.txt".
        if (!RecordName(record, ItemParam(view, i), name) || lstrlenA(name) < length) continue;
        if (CompareStringA(LOCALE_USER_DEFAULT, NORM_IGNORECASE, name, length, text, length) != CSTR_EQUAL) continue;
        // The list shows columns of names: scroll the item's column to the left edge.
        RECT rect = {};
        // On input, left tells LVM_GETITEMRECT which part of the item to measure; the reply
        // overwrites it with the coordinate.
        rect.left = LVIR_BOUNDS;
        if (SendMessageA(view, LVM_GETITEMRECT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(&rect)))
            SendMessageA(view, LVM_SCROLL, static_cast<WPARAM>(rect.left), 0);
        return;
    }
}
