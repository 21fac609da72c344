/* The extended open dialog: its record, the steps shared by both hooks and the
 * old-style hook. */
#include "ui/framework/opendlgpriv.h"

#include <commctrl.h>

#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "base/base.h"
#include "ui/look/look.h"
#include "resources/resource.h"

namespace {

const char kOpenDlg1Source[] = "opendlg1.cpp";
// Number of the allocation that OpenDlgAlloc refuses, so that a test can reach the no-memory
// paths.
int g_failAlloc = 0;

void Trim(char *text) {
    StrTrimRight(text);
    StrTrimLeft(text);
}

// The text of a combo box item, cut to the buffer; "" when it has none.
void ComboItemText(HWND combo, int index, char *out, size_t size) {
    out[0] = 0;
    // The length is asked for first because CB_GETLBTEXT copies the whole item without regard to
    // the buffer's size.
    const LRESULT length = SendMessageA(combo, CB_GETLBTEXTLEN, index, 0);
    if (length == CB_ERR || length < 0) return;
    std::vector<char> text(static_cast<size_t>(length) + 1);
    if (SendMessageA(combo, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text.data())) == CB_ERR) return;
    text[static_cast<size_t>(length)] = 0;
    OpenDlgCopy(out, size, text.data());
}

int TypeIndex(HWND dialog, const OpenDlgRecord *record) {
    const LRESULT index = SendDlgItemMessageA(OpenDlgCommon(dialog, record), IDC_OPENDLG_TYPES, CB_GETCURSEL, 0, 0);
    // Falls back to the record's index while the box has no selection.
    return index == CB_ERR ? record->typeIndex : static_cast<int>(index);
}

bool IsChecked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// The name's extension after its last '.', or null.
char *ExtensionOf(char *name) {
    // The search starts after the last separator, so a dot in a folder name does not count:
    // "c:\a.b\name" has no extension. CharNextA steps over double-byte characters whose second
    // byte could look like a backslash.
    char *base = name;
    for (char *p = name; *p; p = CharNextA(p))
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    return StrFindLastChar(base, '.');
}

// Whether one of the filter's patterns ends in the extension ext (lower case).
bool FilterHasExtension(const char *filter, const char *ext) {
    if (!filter) return false;
    // The filter is a run of pairs, description then patterns, each ending in a zero, and an empty
    // description ends it. In "Text\0*.txt;*.log\0\0" the extension "txt" matches the first
    // pattern. A pattern ending in ".*" accepts any extension.
    for (const char *pair = filter; *pair;) {
        const char *patterns = pair + std::strlen(pair) + 1;
        char copy[OPENDLG_PATTERNS_MAX + 1];
        // Splitting writes zeros into the text, so it works on a copy and leaves the caller's
        // filter as it is.
        OpenDlgCopy(copy, sizeof copy, patterns);
        for (char *item = copy; item && *item;) {
            char *next = StrFindChar(item, ';');
            if (next) *next++ = 0;
            Trim(item);
            const char *dot = StrFindLastChar(item, '.');
            if (dot && (std::strcmp(dot + 1, "*") == 0 || std::strcmp(dot + 1, ext) == 0)) return true;
            item = next;
        }
        // An empty pattern string is taken as the end of the list; stepping past it would read
        // beyond the filter.
        if (!*patterns) break;
        pair = patterns + std::strlen(patterns) + 1;
    }
    return false;
}

void CopyDialogText(HWND window, char *out, size_t size) {
    out[0] = 0;
    if (!window || size == 0) return;
    GetWindowTextA(window, out, static_cast<int>(size));
    out[size - 1] = 0;
}

bool DirectoryExists(const char *path) {
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

void ShowString(HWND owner, const OpenDlgRecord *record, UINT id, UINT style) {
    UiMessageBox(owner, LoadStr(id), record->title, style);
}

// Selects the drive of `directory` in the drive box and has the common dialog read it.
void SelectDrive(HWND common, const char *directory) {
    HWND drives = GetDlgItem(common, IDC_OPENDLG_DRIVES);
    // Paths that do not begin with a drive letter and a colon, such as network paths, select
    // nothing.
    if (!drives || !directory[0] || directory[1] != ':') return;
    char letter = directory[0];
    if (letter >= 'A' && letter <= 'Z') letter = static_cast<char>(letter - 'A' + 'a');
    const LRESULT count = SendMessageA(drives, CB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < count; ++i) {
        char text[64];
        ComboItemText(drives, static_cast<int>(i), text, sizeof text);
        CharLowerA(text);
        // Items read "x:" or "[-x-]".
        const bool match = (text[0] == letter && text[1] == ':') ||
                           (text[0] == '[' && text[1] == '-' && text[2] == letter && text[3] == '-');
        if (!match) continue;
        SendMessageA(drives, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        // CB_SETCURSEL sends no notification, so the common dialog would not learn of the new
        // drive. The message imitates the user closing the drop-down list.
        SendMessageA(common, WM_COMMAND, MAKEWPARAM(IDC_OPENDLG_DRIVES, CBN_CLOSEUP),
                     reinterpret_cast<LPARAM>(drives));
        return;
    }
}

void Fold(HWND dialog, OpenDlgRecord *record, bool fold);

LRESULT OkStep(HWND dialog, OpenDlgRecord *record);

UINT_PTR OldStyleStart(HWND dialog, WPARAM wParam, LPARAM lParam);

UINT_PTR CALLBACK OldStyleHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);

}  // namespace

/* ---- Shared steps ---- */

int OpenDlgFolderPath(HWND common, char *out, size_t size) {
    char path[MAX_PATH + 1] = "";
    const LRESULT n = SendMessageA(common, CDM_GETFOLDERPATH, MAX_PATH, reinterpret_cast<LPARAM>(path));
    // The message returns the length the path needs, terminator included, or a negative value on
    // failure. On any failure out stays unchanged.
    if (n <= 0 || n > MAX_PATH) return 0;
    path[MAX_PATH] = 0;
    if (std::strlen(path) + 1 > size || std::strlen(path) >= MAX_PATH) return 0;
    std::strcpy(out, path);
    return 1;
}

// Cuts the text to fit and always ends it when size is not 0: "abcdef" into 4 bytes gives "abc". A
// null text counts as empty. The two buffers must not overlap.
void OpenDlgCopy(char *out, size_t size, const char *text) {
    if (size == 0) return;
    size_t n = text ? std::strlen(text) : 0;
    if (n >= size) n = size - 1;
    if (n) std::memcpy(out, text, n);
    out[n] = 0;
}

int OpenDlgJoinPath(char *out, size_t size, const char *directory, const char *name) {
    const size_t dirLength = std::strlen(directory);
    const bool slash = dirLength > 0 && (directory[dirLength - 1] == '\\' || directory[dirLength - 1] == '/');
    // Counts a separator only when one has to be added: "c:\a" and "b.txt" make 4 + 1 + 5 = 10
    // characters and need 11 bytes. A path that does not fit gives 0 and leaves out untouched.
    const size_t total = dirLength + (slash || dirLength == 0 ? 0 : 1) + std::strlen(name);
    if (total >= size || total >= MAX_PATH) return 0;
    // memmove allows out and directory to be the same buffer; name has to lie elsewhere.
    std::memmove(out, directory, dirLength);
    size_t at = dirLength;
    if (!slash && dirLength) out[at++] = '\\';
    std::strcpy(out + at, name);
    return 1;
}

void OpenDlgFailAllocForTest(int which) { g_failAlloc = which; }

int OpenDlgAlloc(int which, MemHandle *handle, void **address, uint32_t size, const char *file, int line) {
    if (which == g_failAlloc) {
        *handle = 0;
        // The forced failure shows an error box and returns 0; the address is left as it was.
        ErrorBox(ERRBOX_NO_MEMORY, file, line, nullptr, 1);
        return 0;
    }
    return MemAllocLockChecked(handle, address, size, file, line);
}

LRESULT OpenDlgCallHook(OpenDlgRecord *record, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    // Without a caller's hook the answer is 0. For OK and Cancel that lets the dialog close, while
    // for OPENDLG_MSG_STORE_INFO it counts as a failure.
    if (!record || !record->callerHook) return 0;
    return static_cast<LRESULT>(record->callerHook(dialog, message, wParam, lParam));
}

HWND OpenDlgCommon(HWND dialog, const OpenDlgRecord *record) {
    // In the Explorer style the hook's window is a child of the real dialog, so the system's
    // controls belong to its parent. In the old style both are the same window.
    return record->explorer ? GetParent(dialog) : dialog;
}

int OpenDlgMediaManagerExists(void) {
    char path[MAX_PATH];
    CfgGetSorvelinPath(path, sizeof path);
    // OF_EXIST opens the file and closes it again, so there is no handle to release.
    OFSTRUCT of = {};
    return path[0] && OpenFile(path, &of, OF_EXIST) != HFILE_ERROR;
}

void OpenDlgNormalizePatterns(char *patterns, size_t size) {
    // The kept pointers refer into this copy, so it must not be resized while they are in use.
    std::vector<char> work(patterns, patterns + std::strlen(patterns) + 1);
    std::vector<const char *> kept;
    for (char *item = work.data(); item;) {
        char *next = StrFindChar(item, ';');
        if (next) *next++ = 0;
        Trim(item);
        // Repeats are dropped and the first of each stays in place: "*.txt; *.log;*.txt" becomes
        // "*.txt;*.log". The comparison respects case.
        bool repeat = false;
        for (const char *k : kept) repeat = repeat || std::strcmp(k, item) == 0;
        if (!repeat) kept.push_back(item);
        item = next;
    }
    std::string joined;
    for (const char *k : kept) {
        if (!joined.empty()) joined += ';';
        joined += k;
    }
    OpenDlgCopy(patterns, size, joined.c_str());
}

// A name whose extension belongs to the filter is kept; otherwise the current extension is added,
// not swapped in. With "txt" as the current extension and a filter of "*.txt", "a.txt" stays,
// "a.dat" becomes "a.dat.txt", and "a." becomes "a.txt".
void OpenDlgApplyDefaultExtension(char *text, size_t size, const char *filter, const char *currentExt) {
    char *dot = ExtensionOf(text);
    if (dot && dot[1]) {
        char ext[OPENDLG_EXT_MAX + 1];
        OpenDlgCopy(ext, sizeof ext, dot + 1);
        CharLowerA(ext);
        if (FilterHasExtension(filter, ext)) return;
    }
    if (dot && !dot[1]) *dot = 0;
    // An extension of a wildcard type would turn the name into a pattern.
    if (!currentExt || !currentExt[0] || std::strpbrk(currentExt, "*?")) return;
    const size_t length = std::strlen(text);
    // A result that would not fit with its terminator is not begun, so the name stays without the
    // extension.
    if (length + 1 + std::strlen(currentExt) >= size) return;
    text[length] = '.';
    std::strcpy(text + length + 1, currentExt);
}

int OpenDlgPatternsOfType(const char *filter, int index, char *patterns, size_t patternsSize, char *ext,
                          size_t extSize) {
    if (!filter || index < 0) return 0;
    const char *pair = filter;
    // Steps over index pairs, counted from 0. If the list ends earlier, the result is 0 and the
    // outputs stay unchanged.
    for (int i = 0; i < index; ++i) {
        if (!*pair) return 0;
        const char *second = pair + std::strlen(pair) + 1;
        if (!*second) return 0;
        pair = second + std::strlen(second) + 1;
    }
    if (!*pair) return 0;
    OpenDlgCopy(patterns, patternsSize, pair + std::strlen(pair) + 1);
    OpenDlgNormalizePatterns(patterns, patternsSize);
    // The extension is what follows the first dot, up to the next semicolon: "*.txt;*.log" gives
    // "txt". "*.*" gives "*", which OpenDlgApplyDefaultExtension will not append to a name.
    const char *dot = StrFindChar(patterns, '.');
    if (!dot) {
        OpenDlgCopy(ext, extSize, "");
        return 1;
    }
    const char *end = StrFindChar(dot + 1, ';');
    const size_t n = end ? static_cast<size_t>(end - (dot + 1)) : std::strlen(dot + 1);
    std::string e(dot + 1, n);
    OpenDlgCopy(ext, extSize, e.c_str());
    return 1;
}

int OpenDlgCurrentDir(HWND dialog, const OpenDlgRecord *record, char *out, size_t size) {
    char dir[MAX_PATH + 1] = "";
    if (record->explorer) {
        // The Explorer style is asked for the folder it shows; the old style works in the
        // process's current directory.
        if (!OpenDlgFolderPath(GetParent(dialog), dir, sizeof dir)) return 0;
    } else {
        const DWORD n = GetCurrentDirectoryA(MAX_PATH, dir);
        if (n == 0 || n >= MAX_PATH) return 0;
    }
    dir[MAX_PATH] = 0;
    const size_t length = std::strlen(dir);
    // Two bytes are kept free, one for the backslash added below and one for the terminator.
    if (length + 2 > size || length + 2 > MAX_PATH) return 0;
    std::strcpy(out, dir);
    PathAddBackslash(out);
    return 1;
}

int OpenDlgSetPatternsFromType(HWND dialog, OpenDlgRecord *record, int askCaller) {
    const int index = TypeIndex(dialog, record);
    char patterns[OPENDLG_PATTERNS_MAX + 1];
    char ext[OPENDLG_EXT_MAX + 1];
    if (OpenDlgPatternsOfType(record->filter, index, patterns, sizeof patterns, ext, sizeof ext)) {
        OpenDlgCopy(record->patterns, sizeof record->patterns, patterns);
        OpenDlgCopy(record->currentExt, sizeof record->currentExt, ext);
    } else if (!record->patterns[0]) {
        OpenDlgCopy(record->patterns, sizeof record->patterns, "*.*");
    }
    if (!askCaller) return 1;
    HWND common = OpenDlgCommon(dialog, record);
    char description[OPENDLG_PATTERNS_MAX + 1];
    ComboItemText(GetDlgItem(common, IDC_OPENDLG_TYPES), index, description, sizeof description);
    // The hook may write a folder here. The buffer starts empty, so a hook that leaves it alone
    // changes nothing.
    char directory[OPENDLG_HOOK_BUFFER] = "";
    OpenDlgTypeChange change = {directory, description};
    OpenDlgCallHook(record, dialog, OPENDLG_MSG_TYPE_CHANGE, 0, reinterpret_cast<LPARAM>(&change));
    directory[sizeof directory - 1] = 0;  // the caller's text is never trusted to end
    size_t length = std::strlen(directory);
    if (length == 0) return 1;
    // The final backslash is removed except from a root: "c:\dir\" becomes "c:\dir", but "c:\" has
    // three characters and keeps it, since "c:" alone would mean the drive's current directory.
    if (length > 3 && directory[length - 1] == '\\') directory[--length] = 0;
    CharLowerA(directory);
    // The drive box is updated only after the directory change succeeded, because that update
    // makes the common dialog read the directory.
    if (SetCurrentDirectoryA(directory)) SelectDrive(common, directory);
    return 1;
}

// out must hold MAX_PATH bytes. It is left empty when the name is blank, holds a wildcard or
// yields no full path, and callers pass that on as "no file".
void OpenDlgBuildSelectedPath(HWND dialog, OpenDlgRecord *record, char *out) {
    out[0] = 0;
    // Brings record->currentExt in line with the selected type before it is used as the default
    // extension below.
    OpenDlgSetPatternsFromType(dialog, record, 0);
    HWND common = OpenDlgCommon(dialog, record);
    const size_t size = (record->fileBufferSize > MAX_PATH ? record->fileBufferSize : MAX_PATH) + 1;
    std::vector<char> buffer(size);
    char *text = buffer.data();
    HWND name = GetDlgItem(common, IDC_OPENDLG_NAME);
    // Explorer-style dialogs may carry the name in the combo box cmb13 instead of an edit.
    if (!name && record->explorer) name = GetDlgItem(common, cmb13);
    CopyDialogText(name, text, size);
    Trim(text);
    // With several files chosen, the first one stands for the selection: a quoted list gives the
    // text between the first two quotes, an unquoted one the text up to the first blank.
    if (record->multiSelect) {
        if (text[0] == '"') {
            // Several names come quoted; the first is between the first pair.
            ++text;
            char *close = StrFindChar(text, '"');
            if (close) *close = 0;
        } else {
            for (char *p = text; *p; p = CharNextA(p))
                if (OpenDlgIsBlank(*p)) {
                    *p = 0;
                    break;
                }
        }
        Trim(text);
    }
    if (!text[0] || std::strpbrk(text, "*?")) return;
    // text may have moved past an opening quote, so the space left is the buffer less that
    // distance.
    OpenDlgApplyDefaultExtension(text, size - static_cast<size_t>(text - buffer.data()), record->filter,
                                 record->currentExt);
    if (!record->explorer) {
        char full[MAX_PATH + 1];
        // The old style keeps the current directory at the folder shown, so a bare name is
        // completed against it.
        const DWORD n = GetFullPathNameA(text, MAX_PATH, full, nullptr);
        if (n == 0 || n >= MAX_PATH) return;
        OpenDlgCopy(out, MAX_PATH, full);
        return;
    }
    char folder[MAX_PATH + 1] = "";
    if (!OpenDlgFolderPath(common, folder, sizeof folder)) return;
    const char *base = text;
    // Finds the last part of the typed name, which is then joined to the folder the dialog shows.
    for (const char *p = text; *p; p = CharNextA(p))
        if (*p == '\\' || *p == '/' || *p == ':') base = p + 1;
    if (!OpenDlgJoinPath(out, MAX_PATH, folder, base)) out[0] = 0;
}

void OpenDlgDrawPreview(HWND dialog, OpenDlgRecord *record) {
    HWND pane = GetDlgItem(dialog, IDC_OPENDLG_PREVIEW);
    if (!pane) return;
    char path[MAX_PATH] = "";
    // Without the check box the preview counts as switched on. When the box is clear, the hook
    // still gets a request, with an empty path, so that it can blank the pane.
    if (!GetDlgItem(dialog, IDC_OPENDLG_PREVIEW_ON) || IsChecked(dialog, IDC_OPENDLG_PREVIEW_ON))
        OpenDlgBuildSelectedPath(dialog, record, path);
    OpenDlgPreviewRequest request = {path, 0, pane, TypeIndex(dialog, record)};
    OpenDlgCallHook(record, dialog, OPENDLG_MSG_PREVIEW, 0, reinterpret_cast<LPARAM>(&request));
}

void OpenDlgSelectionUpdate(HWND dialog, OpenDlgRecord *record) {
    char path[MAX_PATH];
    OpenDlgBuildSelectedPath(dialog, record, path);
    // The name field can change several times without changing the path, so equal paths stop here.
    // previousPath is also null outside RunFileDialog's dialog call.
    if (!record->previousPath || std::strcmp(path, record->previousPath) == 0) return;
    // This comes before previousPath is replaced, because the edited information belongs to the
    // file that was selected until now.
    OpenDlgStoreInfoIfChanged(dialog, record, 0);
    const char *p = path;
    OpenDlgCallHook(record, dialog, OPENDLG_MSG_SELCHANGE, 0, reinterpret_cast<LPARAM>(&p));
    if (GetDlgItem(dialog, IDC_OPENDLG_PREVIEW) &&
        (!GetDlgItem(dialog, IDC_OPENDLG_PREVIEW_ON) || IsChecked(dialog, IDC_OPENDLG_PREVIEW_ON)))
        OpenDlgDrawPreview(dialog, record);
    OpenDlgCopy(record->previousPath, record->fileBufferSize + MAX_PATH, path);
}

void OpenDlgStoreInfoIfChanged(HWND dialog, OpenDlgRecord *record, int fromButton) {
    HWND info1 = GetDlgItem(dialog, IDC_OPENDLG_INFO1), info2 = GetDlgItem(dialog, IDC_OPENDLG_INFO2);
    if (!info1 && !info2) return;
    const bool modified = (info1 && SendMessageA(info1, EM_GETMODIFY, 0, 0)) ||
                          (info2 && SendMessageA(info2, EM_GETMODIFY, 0, 0));
    // The edits' own flags cover a field still being typed in; infoChanged covers a change noted
    // when a field lost the focus.
    if (!modified && !record->infoChanged) return;
    // All marks are cleared before the question appears, so a nested call while the message box is
    // open finds nothing to ask about.
    record->infoChanged = 0;
    if (info1) SendMessageA(info1, EM_SETMODIFY, FALSE, 0);
    if (info2) SendMessageA(info2, EM_SETMODIFY, FALSE, 0);
    HWND owner = OpenDlgCommon(dialog, record);
    if (UiMessageBox(owner, LoadStr(IDS_OPENDLG_STORE_ASK), record->title, MB_YESNO | MB_ICONQUESTION) == IDYES) {
        const char *p = record->previousPath ? record->previousPath : "";
        if (OpenDlgCallHook(record, dialog, OPENDLG_MSG_STORE_INFO, 0, reinterpret_cast<LPARAM>(&p)) == 0)
            ShowString(owner, record, IDS_OPENDLG_STORE_FAILED, MB_ICONEXCLAMATION);
        // The refill is skipped when OK or Cancel led here, as fromButton is then set. View mode 1
        // is the information view, whose rows may show the stored text.
        if (!record->explorer && !fromButton && record->listView && GetDlgItem(dialog, IDC_OPENDLG_VIEWMODE) &&
            record->viewMode == 1)
            FileListRefill(dialog, record);
    } else {
        // After a No, the hook is sent the current path again, which gives it the chance to
        // replace the rejected text.
        char path[MAX_PATH];
        OpenDlgBuildSelectedPath(dialog, record, path);
        const char *p = path;
        OpenDlgCallHook(record, dialog, OPENDLG_MSG_SELCHANGE, 0, reinterpret_cast<LPARAM>(&p));
    }
    if (!record->explorer) InvalidateRect(GetDlgItem(dialog, IDC_OPENDLG_DRIVES), nullptr, TRUE);
}

void OpenDlgTrackInfoEdit(HWND dialog, OpenDlgRecord *record, int id, int code) {
    // Clearing the flag on entry means that text placed by the program does not count as an edit;
    // what is typed before the focus leaves does.
    if (code == EN_SETFOCUS) SendDlgItemMessageA(dialog, id, EM_SETMODIFY, FALSE, 0);
    if (code == EN_KILLFOCUS && SendDlgItemMessageA(dialog, id, EM_GETMODIFY, 0, 0)) record->infoChanged = 1;
}

OpenDlgRecord *OpenDlgTakeRecord(HWND dialog, WPARAM wParam, LPARAM lParam, UINT_PTR *result) {
    OPENFILENAMEA *ofn = reinterpret_cast<OPENFILENAMEA *>(lParam);
    OpenDlgRecord *record = reinterpret_cast<OpenDlgRecord *>(ofn->lCustData);
    // lCustData has carried the record up to here. The caller's own value goes back before the
    // caller's hook sees WM_INITDIALOG, so that hook finds the data it passed in.
    ofn->lCustData = record->callerData;
    // Later messages bring no OPENFILENAME, so the hook finds the record again through this window
    // slot.
    SetWindowLongPtrA(dialog, DWLP_USER, reinterpret_cast<LONG_PTR>(record));
    *result = record->callerHook ? record->callerHook(dialog, WM_INITDIALOG, wParam, lParam) : 1;
    return record;
}

// Relies on the WM_CTLCOLOR messages being consecutive numbers, 0x0132 to 0x0138.
bool OpenDlgIsCtlColor(UINT message) { return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC; }

void OpenDlgCommonStart(HWND dialog, OpenDlgRecord *record) {
    record->searchShown = 0;
    record->infoChanged = 0;
    record->mediaManager = 0;
    record->searchMode = 0;
    record->unfolded = 0;
    record->searchText[0] = 0;
    // The caller's answer decides whether the preview starts checked; without a hook it starts
    // unchecked.
    if (GetDlgItem(dialog, IDC_OPENDLG_PREVIEW_ON))
        CheckDlgButton(dialog, IDC_OPENDLG_PREVIEW_ON,
                       OpenDlgCallHook(record, dialog, OPENDLG_MSG_PREVIEW_INIT, 0, 0) ? BST_CHECKED
                                                                                        : BST_UNCHECKED);
}

void OpenDlgToggleFold(HWND dialog, OpenDlgRecord *record) {
    // The flag still holds the old state here: unfolded 1 asks for folding, 0 for unfolding. It
    // flips afterwards.
    Fold(dialog, record, record->unfolded != 0);
    record->unfolded = !record->unfolded;
    // The selection is announced again so that the hook can fill the information fields for the
    // new layout.
    char path[MAX_PATH];
    OpenDlgBuildSelectedPath(dialog, record, path);
    const char *p = path;
    OpenDlgCallHook(record, dialog, OPENDLG_MSG_SELCHANGE, 0, reinterpret_cast<LPARAM>(&p));
}

void OpenDlgMediaButton(HWND dialog, OpenDlgRecord *record) {
    // The flag tells OpenFileDialogEx, once the dialog has ended, that this was no ordinary
    // Cancel. The folder is read now because the dialog can still be asked for it.
    record->mediaManager = 1;
    // The caller hands the folder to the media manager; the old style's current
    // directory goes back when the dialog ends.
    if (!OpenDlgCurrentDir(dialog, record, record->mediaFolder, sizeof record->mediaFolder))
        record->mediaFolder[0] = 0;
    HWND common = OpenDlgCommon(dialog, record);
    SendMessageA(common, WM_COMMAND, IDCANCEL, reinterpret_cast<LPARAM>(GetDlgItem(common, IDCANCEL)));
}

LRESULT OpenDlgCancel(HWND dialog, OpenDlgRecord *record) {
    // Edited information is offered for storing first, then the caller may refuse the cancel with
    // a non-zero answer.
    OpenDlgStoreInfoIfChanged(dialog, record, 1);
    return OpenDlgCallHook(record, dialog, OPENDLG_MSG_CANCEL, 0, 0);
}

/* ---- The dialog ---- */

int OpenFileDialogEx(OPENFILENAMEA *ofn, int look) {
    MemHandle handle = 0;
    OpenDlgRecord *record = nullptr;
    void *address = nullptr;
    // The checked allocation tells the user; the caller sees a Cancel.
    if (!OpenDlgAlloc(OPENDLG_ALLOC_RECORD, &handle, &address, sizeof(OpenDlgRecord), kOpenDlg1Source, __LINE__))
        return 1;
    record = static_cast<OpenDlgRecord *>(address);
    record->look = look;
    const int chosen = RunFileDialog(ofn, record);
    // Copied out because the record is freed before the return value is chosen.
    const int media = record->mediaManager;
    if (media && ofn->lpstrFile && ofn->nMaxFile > 0) {
        const size_t n = std::strlen(record->mediaFolder);
        // The terminator needs a byte too: with nMaxFile 10 a folder of 9 characters fits, while
        // one of 10 leaves the buffer empty.
        if (n < ofn->nMaxFile)
            std::memcpy(ofn->lpstrFile, record->mediaFolder, n + 1);
        else
            ofn->lpstrFile[0] = 0;
    }
    MemUnlockFree(&handle);
    if (media) return 0;
    return chosen ? 2 : 1;
}

int OpenDlgStartMediaManager(const char *folder, HANDLE *process) {
    // Cleared first, so the caller finds a null handle on every path that returns 0.
    if (process) *process = nullptr;
    if (!folder || !OpenDlgMediaManagerExists()) return 0;
    char program[MAX_PATH];
    CfgGetSorvelinPath(program, sizeof program);
    std::string quoted(folder);
    // A backslash before the closing quote would escape it for the program's parser.
    if (!quoted.empty() && quoted.back() == '\\') quoted += '\\';
    // The program is named again at the head of the command line, in quotes, because the started
    // program expects its own name as the first argument.
    const std::string command = std::string("\"") + program + "\" \"" + quoted + "\"";
    // CreateProcessA takes a writable command line, so the string is copied into a buffer with its
    // own terminator.
    std::vector<char> line(command.begin(), command.end());
    line.push_back(0);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(program, line.data(), nullptr, nullptr, FALSE, CREATE_DEFAULT_ERROR_MODE, nullptr, nullptr,
                        &startup, &info))
        return 0;
    // Closing a handle does not end the program; it only gives up this process's reference to it.
    CloseHandle(info.hThread);
    if (process)
        *process = info.hProcess;
    else
        CloseHandle(info.hProcess);
    return 1;
}

int RunFileDialog(OPENFILENAMEA *ofn, OpenDlgRecord *record) {
    // A hook pointer without OFN_ENABLEHOOK is ignored, as the common dialog itself would do. It
    // has to be saved before lpfnHook is overwritten below.
    record->callerHook = (ofn->Flags & OFN_ENABLEHOOK) ? ofn->lpfnHook : nullptr;
    OpenDlgCopy(record->currentExt, sizeof record->currentExt, ofn->lpstrDefExt);
    record->title = ofn->lpstrTitle;
    record->filter = ofn->lpstrFilter;
    record->callerData = ofn->lCustData;
    // nFilterIndex counts from 1 and the record from 0, so 3 becomes 2. The value 0, which stands
    // for the custom filter, is taken as the first type.
    record->typeIndex = ofn->nFilterIndex > 0 ? static_cast<int>(ofn->nFilterIndex) - 1 : 0;
    // The record travels to the hook in place of the caller's data, which was saved just above;
    // OpenDlgTakeRecord undoes the exchange.
    ofn->lCustData = reinterpret_cast<LPARAM>(record);
    record->explorer = WinHasNewShell() != 0;
    if (record->explorer) {
        ofn->lpfnHook = ExplorerOpenHook;
        ofn->Flags |= OFN_EXPLORER | OFN_ENABLEHOOK | OFN_LONGNAMES;
    } else {
        ofn->lpfnHook = OldStyleHook;
        ofn->Flags |= OFN_ENABLEHOOK;
    }
    record->multiSelect = (ofn->Flags & OFN_ALLOWMULTISELECT) != 0;
    record->fileBufferSize = ofn->nMaxFile;
    void *address = nullptr;
    // The size has to match the limit OpenDlgSelectionUpdate uses when it copies a path here,
    // fileBufferSize + MAX_PATH.
    if (!MemAllocLockChecked(&record->previousPathHandle, &address, ofn->nMaxFile + MAX_PATH, kOpenDlg1Source, __LINE__))
        return 0;
    record->previousPath = static_cast<char *>(address);
    record->previousPath[0] = 0;
    const int result = GetOpenFileNameA(ofn);
    MemUnlockFree(&record->previousPathHandle);
    // Nulled after the release, so that OpenDlgSelectionUpdate would stop instead of using freed
    // memory.
    record->previousPath = nullptr;
    RecListDestroy(record->fileList);
    RecListDestroy(record->dirList);
    record->fileList = record->dirList = 0;
    return result;
}

namespace {

void Fold(HWND dialog, OpenDlgRecord *record, bool fold) {
    static const int kExtras[] = {IDC_OPENDLG_VIEWMODE, IDC_OPENDLG_FIND, IDC_OPENDLG_MEDIA, IDC_OPENDLG_INFO1,
                                  IDC_OPENDLG_INFO2};
    HWND button = GetDlgItem(dialog, IDC_OPENDLG_OPTIONS);
    HWND window = OpenDlgCommon(dialog, record);
    // The full size is taken once, at the first call, because later calls may find the window
    // folded. Unfolding returns to exactly this size.
    if (!record->fullWidth) {
        RECT full = {};
        GetWindowRect(window, &full);
        record->fullWidth = full.right - full.left;
        record->fullHeight = full.bottom - full.top;
    }
    if (fold) {
        // The focus moves to the fold button first, since one of the controls about to be disabled
        // may hold it and the keyboard would then have no target.
        SetFocus(button);
        for (int id : kExtras) EnableWindow(GetDlgItem(dialog, id), FALSE);
        RECT frame = {}, rect = {};
        GetWindowRect(window, &frame);
        GetWindowRect(button, &rect);
        // The window is cut just below the fold button. With its bottom at 300, the window's top
        // at 100 and a frame of 3, the height is 200 + 9 = 209.
        const int height = rect.bottom - frame.top + 3 * GetSystemMetrics(SM_CYDLGFRAME);
        SetWindowPos(window, nullptr, 0, 0, record->fullWidth, height, SWP_NOMOVE | SWP_NOZORDER);
    } else {
        for (int id : kExtras) EnableWindow(GetDlgItem(dialog, id), TRUE);
        // The loop above enables the media button too, so it is disabled again when the program is
        // not there.
        if (!OpenDlgMediaManagerExists()) EnableWindow(GetDlgItem(dialog, IDC_OPENDLG_MEDIA), FALSE);
        SetWindowPos(window, nullptr, 0, 0, record->fullWidth, record->fullHeight, SWP_NOMOVE | SWP_NOZORDER);
    }
    char text[33];
    OpenDlgCopy(text, sizeof text, LoadStr(fold ? IDS_OPENDLG_FOLDED : IDS_OPENDLG_UNFOLDED));
    SetWindowTextA(button, text);
}

LRESULT OkStep(HWND dialog, OpenDlgRecord *record) {
    if (record->listView) {
        HWND focus = GetFocus();
        // With the focus in the name field, OK may mean a new pattern or a folder instead of a
        // file; the typed text decides.
        if (focus && focus == GetDlgItem(dialog, IDC_OPENDLG_NAME)) {
            const size_t size = (record->fileBufferSize > MAX_PATH ? record->fileBufferSize : MAX_PATH) + 1;
            std::vector<char> text(size);
            CopyDialogText(focus, text.data(), size);
            char full[MAX_PATH + 1] = "";
            const DWORD n = GetFullPathNameA(text.data(), MAX_PATH, full, nullptr);
            const bool haveFull = n > 0 && n < MAX_PATH;
            if (std::strpbrk(text.data(), "*?")) {
                char dir[MAX_PATH] = "", name[MAX_PATH] = "";
                // "*.txt" typed while in c:\docs expands to "c:\docs\*.txt", which splits into the
                // folder and the pattern. If the folder exists, the pattern replaces the type's
                // patterns and the list is filled again.
                if (haveFull) PathSplit(full, dir, name);
                if (haveFull && name[0] && DirectoryExists(dir)) {
                    OpenDlgCopy(record->patterns, sizeof record->patterns, name);
                    OpenDlgNormalizePatterns(record->patterns, sizeof record->patterns);
                    record->searchShown = 0;
                    FileListRefill(dialog, record);
                }
            } else if (haveFull && DirectoryExists(full)) {
                // Moving to a folder drops a typed pattern and goes back to those of the selected
                // type.
                OpenDlgSetPatternsFromType(dialog, record, 0);
            }
        } else if (focus && focus == GetDlgItem(dialog, IDC_OPENDLG_DIRS)) {
            record->searchShown = 0;
        }
    }
    // The caller learns the state of the preview box before the OK message, which may be the last
    // one it gets with the dialog open.
    if (GetDlgItem(dialog, IDC_OPENDLG_PREVIEW_ON))
        OpenDlgCallHook(record, dialog, OPENDLG_MSG_PREVIEW_STATE, 0, IsChecked(dialog, IDC_OPENDLG_PREVIEW_ON));
    char path[MAX_PATH];
    OpenDlgBuildSelectedPath(dialog, record, path);
    const char *p = path;
    // A non-zero answer keeps the dialog open. For a typed pattern the path is empty, so the hook
    // must be ready for "".
    return OpenDlgCallHook(record, dialog, OPENDLG_MSG_OK, 0, reinterpret_cast<LPARAM>(&p));
}

UINT_PTR OldStyleStart(HWND dialog, WPARAM wParam, LPARAM lParam) {
    UINT_PTR result = 1;
    // Comes first because it stores the record and calls the caller's hook; every step below works
    // on that record.
    OpenDlgRecord *record = OpenDlgTakeRecord(dialog, wParam, lParam, &result);
    OpenDlgCommonStart(dialog, record);
    InitCommonControls();
    UiApplyDialogFont(dialog, GetModuleHandleA(nullptr), record->look);
    // The patterns have to be known before the first FileListRefill below.
    OpenDlgSetPatternsFromType(dialog, record, 0);
    // One byte of the caller's buffer is kept for the terminator, so a buffer of 260 accepts 259
    // characters.
    SendDlgItemMessageA(dialog, IDC_OPENDLG_NAME, EM_LIMITTEXT,
                        record->fileBufferSize > 0 ? record->fileBufferSize - 1 : 0, 0);
    if (GetDlgItem(dialog, IDC_OPENDLG_FILELIST)) {
        // If the list cannot be made, the remaining setup is skipped and the dialog still opens.
        if (!FileListCreate(dialog, record)) return result;
        FileListRefill(dialog, record);
    }
    if (GetDlgItem(dialog, IDC_OPENDLG_OPTIONS)) {
        RECT rect = {};
        // The size is measured while the dialog is still complete; right after this it is folded,
        // which agrees with unfolded being 0.
        GetWindowRect(dialog, &rect);
        record->fullWidth = rect.right - rect.left;
        record->fullHeight = rect.bottom - rect.top;
        Fold(dialog, record, true);
    }
    if (GetDlgItem(dialog, IDC_OPENDLG_MEDIA) && !OpenDlgMediaManagerExists())
        EnableWindow(GetDlgItem(dialog, IDC_OPENDLG_MEDIA), FALSE);
    if (HWND box = GetDlgItem(dialog, IDC_OPENDLG_VIEWMODE)) {
        // The order matters: the combo index is used directly as viewMode, so the list is 0 and
        // the information view 1.
        for (UINT id : {IDS_OPENDLG_VIEW_LIST, IDS_OPENDLG_VIEW_INFO}) {
            char text[41];
            OpenDlgCopy(text, sizeof text, LoadStr(id));
            SendMessageA(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
        }
        SendMessageA(box, CB_SETCURSEL, 0, 0);
        record->viewMode = 0;
    }
    // The starting point for noticing a change of type in OldStyleCommand.
    record->typeIndex = TypeIndex(dialog, record);
    return result;
}

LRESULT OldStyleCommand(HWND dialog, OpenDlgRecord *record, WPARAM wParam, LPARAM lParam, bool *answered) {
    // A return inside the switch answers the command here. A break sets *answered to false, and
    // the command then also goes to the caller's hook.
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    *answered = true;
    switch (id) {
    case IDOK:
        if (HWND box = GetDlgItem(dialog, IDC_OPENDLG_VIEWMODE)) {
            // Enter in an open drop-down list only closes the list; the 1 keeps the dialog from
            // treating it as OK.
            if (SendMessageA(box, CB_GETDROPPEDSTATE, 0, 0)) {
                SendMessageA(box, CB_SHOWDROPDOWN, FALSE, 0);
                return 1;
            }
        }
        OpenDlgStoreInfoIfChanged(dialog, record, 1);
        return OkStep(dialog, record);
    case IDCANCEL:
        return OpenDlgCancel(dialog, record);
    case IDC_OPENDLG_PREVIEW_ON:
        OpenDlgDrawPreview(dialog, record);
        break;
    case IDC_OPENDLG_INFO1:
    case IDC_OPENDLG_INFO2:
        OpenDlgTrackInfoEdit(dialog, record, id, code);
        return 0;
    case IDC_OPENDLG_VIEWMODE:
        if (WinIsComboSelectionFinal(dialog, wParam, lParam)) {
            const LRESULT mode = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
            // Choosing the mode already in use changes nothing, which spares a refill and keeps
            // the selection.
            if (mode != CB_ERR && mode != record->viewMode) {
                record->viewMode = static_cast<int>(mode);
                WaitCursorBegin();
                FileListRefill(dialog, record);
                WaitCursorEnd();
            }
        }
        return 0;
    case IDC_OPENDLG_OPTIONS:
        OpenDlgToggleFold(dialog, record);
        return 0;
    case IDC_OPENDLG_FIND:
        // Set to 1 after a search, which stops the hook from refilling the list over the results;
        // 0 after a cancel.
        record->searchShown = FindFileDialog(dialog, record);
        return 0;
    case IDC_OPENDLG_MEDIA:
        OpenDlgMediaButton(dialog, record);
        return 0;
    case IDC_OPENDLG_DIRS:
        if (code == LBN_DBLCLK) record->searchShown = 0;
        return 0;
    case IDC_OPENDLG_TYPES:
        if (WinIsComboSelectionFinal(dialog, wParam, lParam)) {
            const int index = TypeIndex(dialog, record);
            // The new patterns are in place before the list is refilled, and the search results
            // give way to the folder's files.
            if (index != record->typeIndex) {
                record->typeIndex = index;
                OpenDlgSetPatternsFromType(dialog, record, 1);
                record->searchShown = 0;
                FileListRefill(dialog, record);
                break;
            }
        }
        return 0;
    case IDC_OPENDLG_DRIVES:
        if (WinIsComboSelectionFinal(dialog, wParam, lParam)) {
            record->searchShown = 0;
            FileListRefill(dialog, record);
            break;
        }
        return 0;
    case IDC_OPENDLG_NAME:
        if (code == EN_CHANGE) {
            OpenDlgSelectionUpdate(dialog, record);
            // The list follows the text only while the user types in the field. A name that
            // changes because a list item was clicked must not scroll the list away.
            if (GetFocus() == GetDlgItem(dialog, IDC_OPENDLG_NAME)) FileListScrollTo(dialog, record);
            break;
        }
        return 0;
    default:
        break;
    }
    *answered = false;
    return 0;
}

UINT_PTR CALLBACK OldStyleHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) return OldStyleStart(dialog, wParam, lParam);
    OpenDlgRecord *record = reinterpret_cast<OpenDlgRecord *>(GetWindowLongPtrA(dialog, DWLP_USER));
    // A dialog receives messages such as WM_SETFONT before WM_INITDIALOG, when no record is stored
    // yet.
    if (!record) return 0;
    if (OpenDlgIsCtlColor(message)) {
        if (reinterpret_cast<HWND>(lParam) == GetDlgItem(dialog, IDC_OPENDLG_DIRTEXT) && record->listView) {
            // The common dialog shows a new directory; only a real change refills, so
            // that repainting does not throw away the user's selection.
            char dir[MAX_PATH];
            if (OpenDlgCurrentDir(dialog, record, dir, sizeof dir) && lstrcmpiA(dir, record->listedDir) != 0 &&
                !record->searchShown) {
                FileListRefill(dialog, record);
                OpenDlgSelectionUpdate(dialog, record);
            }
        }
        // The caller's hook sees the message, but its answer is dropped: the brush comes from the
        // framework's look.
        OpenDlgCallHook(record, dialog, message, wParam, lParam);
        return reinterpret_cast<UINT_PTR>(UiCtlColor3D(message, wParam, lParam, record->look));
    }
    switch (message) {
    case WM_PAINT: {
        HWND pane = GetDlgItem(dialog, IDC_OPENDLG_PREVIEW);
        if (!pane) break;
        RECT rect = {};
        WinGetDlgItemRect(dialog, IDC_OPENDLG_PREVIEW, &rect);
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(dialog, &ps);
        // The device context is clipped to the part that needs painting, so this tells whether the
        // preview pane is touched at all.
        const bool visible = dc && RectVisible(dc, &rect);
        // Painting ends before the hook is called, because the hook draws into the pane's own
        // window and not through this context.
        EndPaint(dialog, &ps);
        if (visible) OpenDlgDrawPreview(dialog, record);
        return 0;
    }
    case WM_SYSCOLORCHANGE:
        UiSysColorChange();
        return 1;
    case WM_DRAWITEM:
        // While the framework's list is in use, drawing requests of the system's file list are
        // answered here without drawing anything.
        if (record->listView && wParam == IDC_OPENDLG_FILES) return 1;
        break;
    case WM_NOTIFY: {
        NMHDR *header = reinterpret_cast<NMHDR *>(lParam);
        if (header && header->idFrom == IDC_OPENDLG_FILELIST && record->listView)
            return static_cast<UINT_PTR>(FileListNotify(dialog, record, header));
        return 1;
    }
    case WM_COMMAND: {
        bool answered = false;
        const LRESULT result = OldStyleCommand(dialog, record, wParam, lParam, &answered);
        if (answered) return static_cast<UINT_PTR>(result);
        break;
    }
    default:
        break;
    }
    // What was not answered above goes to the caller's hook, whose result becomes this hook's
    // result.
    return static_cast<UINT_PTR>(OpenDlgCallHook(record, dialog, message, wParam, lParam));
}

}  // namespace
