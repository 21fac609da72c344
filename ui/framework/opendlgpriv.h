/* Inside the extended open dialog: the dialog record, the file records of the
 * framework's file list and the steps the three parts share. */
#ifndef NORVA_OPENDLGPRIV_H
#define NORVA_OPENDLGPRIV_H

#include <cstddef>
#include <cstdint>

#include "base/base.h"
#include "ui/framework/opendlg.h"

/* Standard controls of the common dialog. */
enum {
    IDC_OPENDLG_NAME = 1152,
    IDC_OPENDLG_FILES = 1120,
    IDC_OPENDLG_DIRS = 1121,
    IDC_OPENDLG_DIRTEXT = 1088,
    IDC_OPENDLG_TYPES = 1136,
    IDC_OPENDLG_DRIVES = 1137,
};

enum {
    OPENDLG_PATTERNS_MAX = 128,
    OPENDLG_EXT_MAX = 256,
    OPENDLG_SEARCH_MAX = 255,
    OPENDLG_NAME_MAX = 256,
};

/* The blanks a pattern or a typed name is split at. */
inline bool OpenDlgIsBlank(char c) { return c == ' ' || c == '\t'; }

/* One run of the dialog; zero-filled at the start. */
struct OpenDlgRecord {
    MemHandle fileList, dirList;
    int insertIndex;
    int searchMode; /* the list holds results of a subfolder search (widened) */
    RECT savedListRect, savedNameRect;
    char patterns[OPENDLG_PATTERNS_MAX + 1];
    char currentExt[OPENDLG_EXT_MAX + 1];
    char searchText[OPENDLG_SEARCH_MAX + 1];
    MemHandle previousPathHandle;
    char *previousPath; /* file-buffer size + MAX_PATH bytes */
    int searchShown;    /* set by a search: directory changes leave the list alone */
    int viewMode;
    int infoChanged;
    int look;
    LPOFNHOOKPROC callerHook;
    const char *title;
    int mediaManager;
    const char *filter;
    LPARAM callerData;
    DWORD fileBufferSize;
    int multiSelect;
    int typeIndex;
    int unfolded;
    int fullWidth, fullHeight;
    int explorer;
    HWND listView;
    char listedDir[MAX_PATH]; /* the directory the list shows, "" after a search */
    char mediaFolder[MAX_PATH]; /* the folder shown when the media-manager button ended it */
};

/* A listed file; 300 bytes, the layout of the file list's records. */
#pragma pack(push, 4)
struct OpenDlgFileRecord {
    uint32_t reserved0;
    char name[OPENDLG_NAME_MAX];
    uint32_t reserved1;
    uint32_t attributes;
    uint32_t sizeLow, sizeHigh;
    FILETIME created, written, accessed;
};
#pragma pack(pop)
static_assert(sizeof(OpenDlgFileRecord) == 300, "file record is 300 bytes");

/* ---- opendlg1: the dialog and its steps ---- */

/* Bounded copy: at most size - 1 bytes and a terminator; size 0 writes nothing. */
void OpenDlgCopy(char *out, size_t size, const char *text);
/* out = directory + '\\' + name; 0 (out untouched) when that would not fit in
 * size bytes or MAX_PATH: a longer path is skipped, never cut. */
int OpenDlgJoinPath(char *out, size_t size, const char *directory, const char *name);
/* The caller's hook's answer; 0 without a hook. */
LRESULT OpenDlgCallHook(OpenDlgRecord *record, HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* Trims the ';'-separated items, joins them with ';' and drops repeats (exact). */
void OpenDlgNormalizePatterns(char *patterns, size_t size);
/* The default-extension rules for a typed name (in place, buffer of `size`). */
void OpenDlgApplyDefaultExtension(char *text, size_t size, const char *filter, const char *currentExt);
/* The pattern part of filter pair `index` (0-based) and the extension after its first
 * '.', both bounded; 0 when the filter has no such pair. */
int OpenDlgPatternsOfType(const char *filter, int index, char *patterns, size_t patternsSize, char *ext,
                          size_t extSize);
/* The window that holds the common dialog's own controls. */
HWND OpenDlgCommon(HWND dialog, const OpenDlgRecord *record);
/* The Explorer-style dialog's current folder (no trailing backslash); 0 when unknown
 * or longer than a path may be. */
int OpenDlgFolderPath(HWND common, char *out, size_t size);
/* The directory the dialog shows, with a trailing backslash; 0 when unknown. */
int OpenDlgCurrentDir(HWND dialog, const OpenDlgRecord *record, char *out, size_t size);
int OpenDlgSetPatternsFromType(HWND dialog, OpenDlgRecord *record, int askCaller);
/* The selected path into out (MAX_PATH bytes); "" for no usable name. */
void OpenDlgBuildSelectedPath(HWND dialog, OpenDlgRecord *record, char *out);
void OpenDlgSelectionUpdate(HWND dialog, OpenDlgRecord *record);
void OpenDlgDrawPreview(HWND dialog, OpenDlgRecord *record);
/* fromButton: the store comes from OK or Cancel. */
void OpenDlgStoreInfoIfChanged(HWND dialog, OpenDlgRecord *record, int fromButton);
void OpenDlgTrackInfoEdit(HWND dialog, OpenDlgRecord *record, int id, int code);
int OpenDlgMediaManagerExists(void);
/* WM_INITDIALOG of either hook: takes the record out of the OPENFILENAME, gives the
 * caller its own data back, keeps the record in DWL_USER and passes the message on;
 * *result is the caller's answer (1 without a hook). */
OpenDlgRecord *OpenDlgTakeRecord(HWND dialog, WPARAM wParam, LPARAM lParam, UINT_PTR *result);
/* WM_CTLCOLORMSGBOX to WM_CTLCOLORSTATIC. */
bool OpenDlgIsCtlColor(UINT message);
/* The shared start steps (clearing the flags, the preview box, the media button). */
void OpenDlgCommonStart(HWND dialog, OpenDlgRecord *record);
/* Button 110: folds or unfolds the extra controls and reports the selection. */
void OpenDlgToggleFold(HWND dialog, OpenDlgRecord *record);
/* Button 112: ends the dialog as a Cancel that the caller learns came from it. */
void OpenDlgMediaButton(HWND dialog, OpenDlgRecord *record);
/* Cancel: stores the information and asks the caller. */
LRESULT OpenDlgCancel(HWND dialog, OpenDlgRecord *record);

/* Test only: the allocation named here (1 dialog record, 2 find parse arrays, 3 the
 * find work buffer) fails as if memory ran out, reported as the checked allocation
 * reports it; 0 turns it off. */
enum { OPENDLG_ALLOC_RECORD = 1, OPENDLG_ALLOC_PARSE = 2, OPENDLG_ALLOC_WORK = 3 };
void OpenDlgFailAllocForTest(int which);
int OpenDlgAlloc(int which, MemHandle *handle, void **address, uint32_t size, const char *file, int line);

/* ---- opendlg2: the framework's file list ---- */

/* 0 when the list view cannot be made. */
int FileListCreate(HWND dialog, OpenDlgRecord *record);
/* Lists the patterns in the current directory; skipped while search results show. */
void FileListRefill(HWND dialog, OpenDlgRecord *record);
/* Shows the records of `list` (taken over by the record), widening the list for
 * search results and restoring it after them. 0 on failure. */
int FileListShow(HWND dialog, OpenDlgRecord *record, MemHandle list, int wasSearch);
/* Appends a record for a found entry named `name`; the new count or -1. */
int32_t FileListAddRecord(MemHandle list, const WIN32_FIND_DATAA *found, const char *name);
LRESULT FileListNotify(HWND dialog, OpenDlgRecord *record, NMHDR *header);
void FileListScrollTo(HWND dialog, OpenDlgRecord *record);
/* Directories first, then names without regard to case; <0, 0, >0. */
int FileListCompare(const OpenDlgFileRecord *a, const OpenDlgFileRecord *b);

/* ---- opendlg3: the find dialog ---- */

struct KeywordExpr {
    MemHandle textHandle, offsetsHandle, sepsHandle;
    char *text;       /* terms, each terminated */
    int32_t *offsets; /* of each term in text */
    char *seps;       /* ',' or '+' before each term; the first is ',' */
    int count;
};
/* 0 when the arrays cannot be had. An empty text gives count 0 and no text. */
int KeywordParse(const char *text, KeywordExpr *expr);
void KeywordFree(KeywordExpr *expr);
/* keywords is upper-cased and trimmed in place. */
int KeywordMatch(const KeywordExpr *expr, char *keywords);
/* Searches root (and below it when descend is set) for files of the current type
 * whose keywords match; appends them to list. 0 on failure. */
int FindSearch(HWND openDialog, OpenDlgRecord *record, const char *root, int descend, const KeywordExpr *expr,
               MemHandle list);

#endif
