/* The find dialog of the extended open dialog: files of the current type whose
 * keywords, supplied by the caller's hook, match a typed expression (',' or, '+' and),
 * searched in the current directory or through the whole drive. */
#include "ui/framework/opendlgpriv.h"

#include <cstring>
#include <string>
#include <vector>

#include "ui/look/look.h"
#include "base/base.h"
#include "resources/resource.h"
#include "ui/framework/wprodinfo.h"

namespace {

const char kOpenDlg3Source[] = "opendlg3.cpp";

// An entry passes a filter when it shares at least one bit with it. 0x01 + 0x20 + 0x80 makes 0xA1,
// so a file whose sole attribute is hidden (0x02) gives 0 and is passed over, while hidden plus
// archive (0x22) is taken.
constexpr DWORD kFileAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE | FILE_ATTRIBUTE_NORMAL;
constexpr DWORD kFolderAttributes = kFileAttributes | FILE_ATTRIBUTE_DIRECTORY;
static_assert(kFileAttributes == 0xA1 && kFolderAttributes == 0xB1, "the search's attribute filters");

// Trims blanks off [begin, end) in place; returns the new begin (end is terminated).
char *TrimSpan(char *begin, char *end) {
    while (begin < end && OpenDlgIsBlank(*begin)) ++begin;
    while (end > begin && OpenDlgIsBlank(end[-1])) --end;
    *end = 0;
    return begin;
}

// Upper-cases the ','-separated list and trims each item, in place.
void NormalizeKeywords(char *keywords) {
    CharUpperA(keywords);
    std::string out;
    bool first = true;
    for (char *item = keywords; item;) {
        // The next comma is located before TrimSpan runs, because TrimSpan may put its terminator
        // over that comma and a later search would stop there.
        char *next = StrFindChar(item, ',');
        char *end = next ? next : item + std::strlen(item);
        const bool more = next != nullptr;
        char *begin = TrimSpan(item, end);
        // A flag, rather than a test for empty output, keeps empty items in place: " ,red "
        // becomes ",RED".
        if (!first) out += ',';
        first = false;
        out += begin;
        item = more ? next + 1 : nullptr;
    }
    std::strcpy(keywords, out.c_str());  // never longer than before
}

bool HasItem(const char *keywords, const char *term) {
    // An empty term, such as the middle one of "a,,b", matches nothing; without this test it would
    // equal an empty item in the list.
    if (!term[0]) return false;
    const size_t length = std::strlen(term);
    for (const char *item = keywords; item;) {
        const char *next = StrFindChar(item, ',');
        const size_t itemLength = next ? static_cast<size_t>(next - item) : std::strlen(item);
        // Whole items are compared, so RED is found in "BLUE,RED" but not in "REDWOOD". The length
        // is checked first because an item may end at a comma instead of a terminator.
        if (itemLength == length && std::strncmp(item, term, length) == 0) return true;
        item = next ? next + 1 : nullptr;
    }
    return false;
}

// One directory, without descending.
int SearchOne(HWND openDialog, OpenDlgRecord *record, const char *dir, const KeywordExpr *expr, MemHandle list) {
    char pattern[OPENDLG_EXT_MAX + 3] = "*.";
    OpenDlgCopy(pattern + 2, sizeof pattern - 2, record->currentExt);
    char searchPath[MAX_PATH];
    // A path that does not fit counts as an empty directory, not as a failure, so Descend carries
    // on with the remaining folders.
    if (!OpenDlgJoinPath(searchPath, sizeof searchPath, dir, pattern)) return 1;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA(searchPath, &found);
    if (find == INVALID_HANDLE_VALUE) return 1;  // nothing there, or not listable
    int ok = 1;
    do {
        if (!(found.dwFileAttributes & kFileAttributes)) continue;
        found.cFileName[MAX_PATH - 1] = 0;
        char full[MAX_PATH];
        if (!OpenDlgJoinPath(full, sizeof full, dir, found.cFileName)) continue;
        bool take = true;
        // An expression without text comes from an empty field and takes the file without asking
        // the hook. Otherwise an answer of 0 rejects the file whatever the buffer holds.
        if (expr && expr->text) {
            char keywords[OPENDLG_HOOK_BUFFER] = "";
            OpenDlgKeywordRequest request = {full, keywords};
            take = OpenDlgCallHook(record, openDialog, OPENDLG_MSG_KEYWORDS, 0, reinterpret_cast<LPARAM>(&request)) != 0;
            keywords[sizeof keywords - 1] = 0;  // the caller's text is never trusted to end
            take = take && KeywordMatch(expr, keywords);
        }
        if (take) {
            // Lower-casing waits until the hook has been given the full path, which therefore
            // carries the name as the file system spells it; the list gets the lower-case form.
            CharLowerA(found.cFileName);
            if (FileListAddRecord(list, &found, found.cFileName) < 0) ok = 0;
        }
        WaitCursorStep();
    } while (ok && FindNextFileA(find, &found));
    FindClose(find);
    return ok;
}

// The directory and every folder below it. A joined path that would pass MAX_PATH is
// skipped, which also ends a walk round a link that leads back up the tree.
int Descend(HWND openDialog, OpenDlgRecord *record, const char *dir, const KeywordExpr *expr, MemHandle list) {
    // Each level of the walk needs its own buffer, since the path built in it is the dir of the
    // level below and must stay intact until that call returns.
    MemHandle handle = 0;
    void *address = nullptr;
    if (!OpenDlgAlloc(OPENDLG_ALLOC_WORK, &handle, &address, MAX_PATH, kOpenDlg3Source, __LINE__)) return 0;
    char *work = static_cast<char *>(address);
    int ok = SearchOne(openDialog, record, dir, expr, list);
    // Folders need a second pass over the directory: the pattern in SearchOne is limited to the
    // current extension, which folder names need not have. Once the find is open the pattern is no
    // longer needed, and work is reused for the child paths.
    if (ok && OpenDlgJoinPath(work, MAX_PATH, dir, "*.*")) {
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA(work, &found);
        if (find != INVALID_HANDLE_VALUE) {
            do {
                if (!(found.dwFileAttributes & kFolderAttributes) ||
                    !(found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY))
                    continue;
                found.cFileName[MAX_PATH - 1] = 0;
                // Following "." or ".." would search the same directory or its parent again.
                if (std::strcmp(found.cFileName, ".") == 0 || std::strcmp(found.cFileName, "..") == 0) continue;
                if (OpenDlgJoinPath(work, MAX_PATH, dir, found.cFileName))
                    ok = Descend(openDialog, record, work, expr, list);
            } while (ok && FindNextFileA(find, &found));
            FindClose(find);
        }
    }
    MemUnlockFree(&handle);
    return ok;
}

// The drive letter the open dialog shows ("x:" in the drive box reads "[-x-]" or "x: ..."),
// else the current directory's.
bool DriveRoot(HWND openDialog, const OpenDlgRecord *record, char *root) {
    char text[64] = "";
    HWND drives = GetDlgItem(OpenDlgCommon(openDialog, record), IDC_OPENDLG_DRIVES);
    if (drives && !record->explorer) {
        const LRESULT index = SendMessageA(drives, CB_GETCURSEL, 0, 0);
        const LRESULT length = index == CB_ERR ? CB_ERR : SendMessageA(drives, CB_GETLBTEXTLEN, index, 0);
        // CB_GETLBTEXT takes no buffer size, so the length is checked beforehand; a text of 64
        // characters or more is left unread and the current directory decides.
        if (length != CB_ERR && length >= 0 && length < static_cast<LRESULT>(sizeof text))
            SendMessageA(drives, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
    }
    char letter = 0;
    if (text[0] == '[' && text[1] == '-') letter = text[2];
    else if (text[0] && text[1] == ':') letter = text[0];
    if (!IsCharAlphaA(letter)) {
        char dir[MAX_PATH];
        // A directory without a drive letter, such as a network path starting with two
        // backslashes, has no root to search, and RunSearch reports the failure.
        if (!OpenDlgCurrentDir(openDialog, record, dir, sizeof dir) || dir[1] != ':') return false;
        letter = dir[0];
    }
    if (letter >= 'a' && letter <= 'z') letter = static_cast<char>(letter - 'a' + 'A');
    root[0] = letter;
    root[1] = ':';
    root[2] = 0;
    return true;
}

void RunSearch(HWND findDialog, HWND openDialog, OpenDlgRecord *record, const KeywordExpr *expr) {
    WaitCursorBegin();
    // FileListShow needs the mode of the list still on screen as well as the new one, so the old
    // value is saved before it is overwritten.
    const int wasSearch = record->searchMode;
    record->searchMode = IsDlgButtonChecked(findDialog, IDC_OPENDLG_FIND_SUBFOLDERS) == BST_CHECKED;
    int ok = 0;
    MemHandle list = RecListCreate();
    if (list) {
        char dir[MAX_PATH];
        if (record->searchMode) {
            ok = DriveRoot(openDialog, record, dir) && FindSearch(openDialog, record, dir, 1, expr, list);
        } else {
            ok = OpenDlgCurrentDir(openDialog, record, dir, sizeof dir);
            if (ok) {
                CharUpperA(dir);
                ok = FindSearch(openDialog, record, dir, 0, expr, list);
            }
        }
        // FileListShow takes over the list, so it is destroyed here just when there is no list
        // view. The call stands before "&& ok" so that results gathered before a failure are still
        // shown.
        if (record->listView) {
            ok = FileListShow(openDialog, record, list, wasSearch) && ok;
            record->listedDir[0] = 0;
        } else {
            RecListDestroy(list);
        }
    }
    if (!ok) UiMessageBox(findDialog, LoadStr(IDS_OPENDLG_LIST_FAILED), record->title, MB_ICONEXCLAMATION);
    WaitCursorEnd();
}

INT_PTR CALLBACK FindProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    OpenDlgRecord *record = reinterpret_cast<OpenDlgRecord *>(GetWindowLongPtrA(dialog, DWLP_USER));
    switch (message) {
    case WM_INITDIALOG:
        record = reinterpret_cast<OpenDlgRecord *>(lParam);
        // Later messages find the record through DWLP_USER. Messages that arrive before this one
        // see a null record, hence the tests for it below.
        SetWindowLongPtrA(dialog, DWLP_USER, lParam);
        UiApplyDialogFont(dialog, GetModuleHandleA(nullptr), record->look);
        // The limit of 255 characters leaves room for the terminator in the 256-byte buffers that
        // receive the text.
        SendDlgItemMessageA(dialog, IDC_OPENDLG_FIND_KEYWORDS, EM_LIMITTEXT, OPENDLG_SEARCH_MAX, 0);
        SetDlgItemTextA(dialog, IDC_OPENDLG_FIND_KEYWORDS, record->searchText);
        WinCenterOnParent(dialog);
        return 1;
    case WM_COMMAND:
        if (!record) return 0;
        if (LOWORD(wParam) == IDOK) {
            char text[OPENDLG_SEARCH_MAX + 1] = "";
            GetDlgItemTextA(dialog, IDC_OPENDLG_FIND_KEYWORDS, text, sizeof text);
            text[sizeof text - 1] = 0;
            // An empty entry searches without keywords but leaves the remembered text alone, so
            // the next find dialog offers the previous expression again.
            if (text[0]) OpenDlgCopy(record->searchText, sizeof record->searchText, text);
            KeywordExpr expr = {};
            if (!KeywordParse(text, &expr)) {
                // No search ran: the open dialog must not take its list for results.
                UiMessageBox(dialog, LoadStr(IDS_OPENDLG_LIST_FAILED), record->title, MB_ICONEXCLAMATION);
                EndDialog(dialog, 0);
                return 1;
            }
            RunSearch(dialog, GetParent(dialog), record, &expr);
            KeywordFree(&expr);
            // The result is 1 even if RunSearch reported a failure, because the search was
            // attempted and the list may have changed.
            EndDialog(dialog, 1);
            return 1;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(dialog, 0);
            return 1;
        }
        return 0;
    default:
        if (OpenDlgIsCtlColor(message))
            return reinterpret_cast<INT_PTR>(UiCtlColor3D(message, wParam, lParam, record ? record->look : 0));
        return 0;
    }
}

}  // namespace

// Splits the text into terms, each stored with the separator before it. "red, blue+big" becomes
// RED, BLUE, BIG with offsets 0, 5, 10 and separators ',', ',', '+'. The caller releases a
// successful result with KeywordFree.
int KeywordParse(const char *text, KeywordExpr *expr) {
    *expr = KeywordExpr{};
    std::string copy(text ? text : "");
    std::vector<char> work(copy.begin(), copy.end());
    work.push_back(0);
    StrTrimRight(work.data());
    StrTrimLeft(work.data());
    CharUpperA(work.data());
    const size_t length = std::strlen(work.data());
    if (length == 0) return 1;
    // There is one term more than there are separators, empty terms included, so the arrays hold
    // exactly what the loop below writes.
    int count = 1;
    for (size_t i = 0; i < length; ++i)
        if (work[i] == ',' || work[i] == '+') ++count;
    void *a = nullptr, *b = nullptr, *c = nullptr;
    if (!OpenDlgAlloc(OPENDLG_ALLOC_PARSE, &expr->textHandle, &a, static_cast<uint32_t>(length + 1), kOpenDlg3Source,
                      __LINE__) ||
        !OpenDlgAlloc(OPENDLG_ALLOC_PARSE, &expr->offsetsHandle, &b, static_cast<uint32_t>(count * sizeof(int32_t)),
                      kOpenDlg3Source, __LINE__) ||
        !OpenDlgAlloc(OPENDLG_ALLOC_PARSE, &expr->sepsHandle, &c, static_cast<uint32_t>(count), kOpenDlg3Source, __LINE__)) {
        KeywordFree(expr);
        return 0;
    }
    expr->text = static_cast<char *>(a);
    expr->offsets = static_cast<int32_t *>(b);
    expr->seps = static_cast<char *>(c);
    std::memcpy(expr->text, work.data(), length + 1);
    char separator = ',';
    char *term = expr->text;
    for (char *p = expr->text;; ++p) {
        if (*p != 0 && *p != ',' && *p != '+') continue;
        // The separator is read before TrimSpan, which can overwrite it with the terminator of the
        // term.
        const char next = *p;
        char *begin = TrimSpan(term, p);
        expr->offsets[expr->count] = static_cast<int32_t>(begin - expr->text);
        expr->seps[expr->count] = separator;
        ++expr->count;
        if (next == 0) break;
        separator = next;
        term = p + 1;
    }
    return 1;
}

void KeywordFree(KeywordExpr *expr) {
    MemUnlockFree(&expr->textHandle);
    MemUnlockFree(&expr->offsetsHandle);
    MemUnlockFree(&expr->sepsHandle);
    *expr = KeywordExpr{};
}

// '+' binds tighter than ','. With RED,BLUE+BIG and the keywords "big, blue", RED fails, the ','
// starts a new group with BLUE found, and '+' keeps it true with BIG, giving 1; with "blue" alone
// the result is 0.
int KeywordMatch(const KeywordExpr *expr, char *keywords) {
    if (!expr || !expr->text || expr->count == 0 || !keywords) return 0;
    NormalizeKeywords(keywords);
    bool alternative = false;
    for (int i = 0; i < expr->count; ++i) {
        const bool found = HasItem(keywords, expr->text + expr->offsets[i]);
        if (expr->seps[i] == ',') {
            // A ',' closes the group before it; if all terms of that group were found, the rest
            // need not be looked at.
            if (i > 0 && alternative) return 1;
            alternative = found;
        } else {
            alternative = alternative && found;
        }
    }
    // The last group has no ',' after it, so its outcome is returned here.
    return alternative ? 1 : 0;
}

int FindSearch(HWND openDialog, OpenDlgRecord *record, const char *root, int descend, const KeywordExpr *expr,
               MemHandle list) {
    return descend ? Descend(openDialog, record, root, expr, list) : SearchOne(openDialog, record, root, expr, list);
}

int FindFileDialog(HWND openDialog, OpenDlgRecord *record) {
    const INT_PTR result = DialogBoxParamA(WGetResourceInstance(), MAKEINTRESOURCEA(IDD_OPENDLG_FIND), openDialog,
                                           FindProc, reinterpret_cast<LPARAM>(record));
    // DialogBoxParamA gives -1 when the dialog cannot be made; that counts like a cancel, as no
    // search ran.
    return result == 1 ? 1 : 0;
}
