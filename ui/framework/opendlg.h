/* The extended open dialog: the system's Open dialog with a hook of the framework's
 * own that adds, when the caller's template has the controls, a preview pane, two
 * information edits, a view-mode box, a fold button, a find button, a media-manager
 * button and a file list of its own. The caller keeps its hook: it sees every message
 * of the hook dialog and, besides, the private messages below (wParam 0). */
#ifndef NORVA_OPENDLG_H
#define NORVA_OPENDLG_H

#include <windows.h>
#include <commdlg.h>

/* Private messages to the caller's hook. */
enum {
    OPENDLG_MSG_OK = 0x5100,          /* lParam: const char ** the selected path; non-zero keeps the dialog */
    OPENDLG_MSG_CANCEL = 0x5101,      /* lParam 0; non-zero keeps the dialog */
    OPENDLG_MSG_PREVIEW_INIT = 0x5102, /* initial state of the preview check box */
    OPENDLG_MSG_PREVIEW_STATE = 0x5103, /* lParam 1 when the preview box is checked */
    OPENDLG_MSG_PREVIEW = 0x5104,     /* lParam: OpenDlgPreviewRequest * */
    OPENDLG_MSG_SELCHANGE = 0x5105,   /* lParam: const char ** the new path */
    OPENDLG_MSG_STORE_INFO = 0x5106,  /* lParam: const char ** the edited file; 0 = failed */
    OPENDLG_MSG_KEYWORDS = 0x5107,    /* lParam: OpenDlgKeywordRequest *; non-zero when filled */
    OPENDLG_MSG_TYPE_CHANGE = 0x5108, /* lParam: OpenDlgTypeChange * */
};

/* Controls a caller's template may add; each is optional. */
enum {
    IDC_OPENDLG_SEARCH_HIDE = 100, /* hidden with the directory list while search results show */
    IDC_OPENDLG_FILELIST = 101,    /* placeholder of the framework's file list */
    IDC_OPENDLG_PREVIEW = 102,
    IDC_OPENDLG_PREVIEW_ON = 103,
    IDC_OPENDLG_INFO1 = 105,
    IDC_OPENDLG_INFO2 = 107,
    IDC_OPENDLG_VIEWMODE = 109,
    IDC_OPENDLG_OPTIONS = 110,
    IDC_OPENDLG_FIND = 111,
    IDC_OPENDLG_MEDIA = 112,
    IDC_OPENDLG_PLACEHOLDER_MOVED = 113, /* the placeholder's id once the list replaces it */
    IDC_OPENDLG_BUTTON_WIDTH = 120,      /* Explorer style: width of the moved OK and Cancel */
};

struct OpenDlgPreviewRequest {
    const char *path; /* "" = nothing to show */
    DWORD reserved;
    HWND preview;
    int typeIndex;
};

/* Both buffers hold OPENDLG_HOOK_BUFFER bytes; the hook writes a terminated text. */
enum { OPENDLG_HOOK_BUFFER = 260 };
struct OpenDlgKeywordRequest {
    const char *path;
    char *keywords; /* ','-separated */
};
struct OpenDlgTypeChange {
    char *directory; /* a directory written here becomes the current one */
    const char *description;
};

struct OpenDlgRecord;

/* 2 when the user chose a file, 1 when cancelled or no memory was left for the dialog
 * record (the failure is reported), 0 when the media-manager button ended the dialog;
 * then the file buffer holds the folder the dialog showed (with its backslash), or is
 * empty when that does not fit. ofn is used in place: on return its hook and custom
 * data are the framework's. */
int OpenFileDialogEx(OPENFILENAMEA *ofn, int look);
/* Hands over to the media manager (the program CfgGetSorvelinPath names) on a folder:
 * starts it as "<program>" "<folder>" and does not wait. 1 when it started; the process
 * handle goes to *process when asked (the caller closes it), else it is closed. */
int OpenDlgStartMediaManager(const char *folder, HANDLE *process);
/* The common dialog's result; 0 when the path buffer cannot be had. */
int RunFileDialog(OPENFILENAMEA *ofn, OpenDlgRecord *record);
/* The hook of the Explorer-style dialog. */
UINT_PTR CALLBACK ExplorerOpenHook(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam);
/* The find dialog over the open dialog: 1 after a search, 0 when cancelled. */
int FindFileDialog(HWND openDialog, OpenDlgRecord *record);

#endif
