/* The import file dialog: the system's open-file dialog with a child template of the
 * resource library that shows a preview of the picture, a few lines about it, a page
 * scroll bar for multi-page files and a list of actions run before the import (crop,
 * resample). It talks to the filters only through the public filter API.
 *
 * FltRunFileDialog (filtersui.h) runs it. The same module holds the filter information
 * dialog and the recent-folders list dialog. */
#ifndef NORVA_FILTERS_UI_FLTFILEDLG_H
#define NORVA_FILTERS_UI_FLTFILEDLG_H

#include <windows.h>

#include <cstddef>
#include <cstdint>

#include "classlib/classlib.h"
#include "filters/filters.h"

struct BmpImage;

/* The record a caller passes beside its request (zero-filled by the caller). */
struct FileDialogSettings {
    char title[268];         /* 0: in/out; empty: the dialog writes its default title */
    char initialPath[264];   /* 268: the dialog opens in this file's folder */
    uint32_t fileNameOffset; /* 532: out */
    uint32_t reserved536;
    uint32_t setUp;          /* 540: out, 1 once the dialog is set up */
    uint32_t options;        /* 544: FDS_OPT_... */
    uint32_t reserved548[2];
    uint32_t categories;     /* 556: filter categories asked by the caller (not read) */
    uint32_t reserved560[4];
    uint32_t action;         /* 576: out, 1 crop, 2 resample, 3 the fourth action */
    uint32_t reserved580;
    double optionValue;      /* 584: out, in the unit at 592 */
    uint32_t optionUnit;     /* 592: out, 0 off, 1 inches, 2 millimetres */
    uint32_t radioChoice;    /* 596: out */
    uint32_t reserved600[2];
};
static_assert(sizeof(FileDialogSettings) == 608, "the file dialog settings are 608 bytes");
static_assert(offsetof(FileDialogSettings, fileNameOffset) == 532 && offsetof(FileDialogSettings, setUp) == 540 &&
                  offsetof(FileDialogSettings, options) == 544 && offsetof(FileDialogSettings, categories) == 556 &&
                  offsetof(FileDialogSettings, action) == 576 && offsetof(FileDialogSettings, optionValue) == 584 &&
                  offsetof(FileDialogSettings, optionUnit) == 592 && offsetof(FileDialogSettings, radioChoice) == 596,
              "file dialog settings offsets");
static_assert(sizeof(FileDialogSettings) == sizeof(FltDialogRecord), "the caller's record is the settings record");

/* Option flags (+544). */
enum : uint32_t {
    FDS_OPT_FOUR_ACTIONS = 0x1,
    FDS_OPT_MULTIPLE = 0x4,
    FDS_OPT_REQUEST_BIT = 0x80,
    FDS_OPT_VALUE_GROUP = 0x100,
    FDS_OPT_RADIO_GROUP = 0x200,
    FDS_OPT_NO_ACTIONS = 0x400,
    FDS_OPT_ACCEPT_TEXT = 0x40000,
};

constexpr int FDS_PATH_SIZE = 260;
constexpr int FDS_MULTI_PATH_SIZE = 5200;

/* The filter calls of the dialog. Tests put their own in front (null: the filter API). */
struct FileDialogFilterOps {
    int (*openFile)(FilterRequest *request);
    int (*queryPages)(FilterRequest *request);
    int (*prepareImport)(FilterRequest *request);
    int (*importFile)(FilterRequest *request);
    int (*closeFile)(FilterRequest *request);
    int (*getFilterInfo)(uint32_t formatId, FilterDescription *description);
    int (*findFilter)(const char *extension, const char *formatName, uint32_t *formatId, uint32_t categories);
};
const FileDialogFilterOps *FileDialogSetFilterOps(const FileDialogFilterOps *ops);

/* Called with the dialog once it is set up and shown (tests drive it from there). */
class ImportFileDialog;
typedef void (*FileDialogShownHook)(ImportFileDialog *dialog);
FileDialogShownHook FileDialogSetShownHook(FileDialogShownHook hook);

/* The Explorer-style hook: the template window's commands, notifications, scrolling,
 * painting and private messages go to the dialog object, everything else to the class
 * library's hook. */
UINT_PTR CALLBACK FilterFileDialogHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

/* The preview import's progress: 0 stops it when Escape or the dialog's cancel button
 * waits in the queue. */
uint32_t WINAPI PreviewProgress(uint32_t percent, uint32_t callerValue);

/* Whether the request's palette (+128, +132) is the 256-entry grey ramp. */
bool IsGreyPalette(const FilterRequest *request);

class FilterFileDialog : public CFileDialog {
public:
    FilterFileDialog(FilterRequest *request, FileDialogSettings *settings, CWnd *parent);
    ~FilterFileDialog() override;

    bool newShell() const { return m_newShell; }

protected:
    void DoDataExchange(CDataExchange *pDX) override;

    FilterRequest *m_request;
    FileDialogSettings *m_settings;
    HGLOBAL m_fileBuffer = nullptr;
    HGLOBAL m_folderBuffer = nullptr;
    bool m_newShell;
};

class ImportFileDialog : public FilterFileDialog {
public:
    ImportFileDialog(FilterRequest *request, FileDialogSettings *settings, CWnd *parent);
    ~ImportFileDialog() override;

    /* 1 when the user accepted a file (and the action dialog, if any). */
    int result() const { return m_result; }
    int actionCount() const { return m_actionCount; }
    const char *currentPath() const { return m_path; }
    uint32_t currentFormat() const { return m_format; }
    const BmpImage *previewImage() const { return m_previewImage; }
    bool previewShown() const { return m_previewShown; }
    /* The window of the child template (the dialog itself in the older style). */
    HWND templateWindow() const;
    /* Paints the preview box's client area (the dialog's own painting). */
    void PaintPreview(HDC dc, const RECT &box);
    void UpdateFileInfo();
    void UpdatePreview();
    /* Called by the hook for the template window's messages; TRUE when handled. */
    BOOL HandleTemplateMessage(HWND window, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR *result);

protected:
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
    void DoDataExchange(CDataExchange *pDX) override;
    BOOL OnInitDialog() override;
    BOOL OnFileNameOK() override;

    void OnDetails();
    void OnPaint();
    void OnPreviewCheck();
    void OnFolderMenu();
    void OnFolderEntry(UINT id);
    void OnDestroy();
    void OnShowWindow(BOOL show, UINT status);
    void OnFilterInfo();
    void OnAccept();
    void OnCancelButton();
    void OnOptionCheck();
    void OnHScroll(UINT code, UINT position, CScrollBar *bar);
    BOOL OnHelpInfo(HELPINFO *info);
    void OnContextMenu(CWnd *window, CPoint point);
    void OnDrawItem(int id, LPDRAWITEMSTRUCT item);
    LRESULT OnShown(WPARAM, LPARAM);

    DECLARE_MESSAGE_MAP()

private:
    HWND Item(int id) const;
    bool Has(int id) const { return Item(id) != nullptr; }
    void ShowItem(int id, bool show);
    void EnableItem(int id, bool enable);
    bool Checked(int id) const;
    void SetItemText(int id, const char *text);
    void RepaintPreviewBox();
    void SizePreviewBox();
    void LookUpTypeFormat();
    void OnSelectionChange();
    void OnFolderChanged();
    void SetUpPageScrollBar(int pages);
    void DisablePreview();
    bool SelectionFits();
    bool SeveralFilesChosen();
    void LayOutDetails();
    void CreateOldStyleActionList();
    void FillActionList();
    int ReadKey(int key, int fallback) const;
    void WriteKey(int key, const char *value) const;
    void WriteKeyNumber(int key, int value) const;
    const char *SettingsPath() const;
    void LoadFolderList();
    void HandOver();
    void ClearPreviewRequest();

    char m_path[MAX_PATH] = "";
    uint32_t m_format = 0;
    FilterRequest *m_preview = nullptr;  /* global memory, reused for every preview */
    BmpImage *m_previewImage = nullptr;
    bool m_previewOn = false;
    bool m_previewShown = false;
    bool m_detailsExpanded = true;
    bool m_firstShowing = true;
    int m_result = 0;
    int m_action = 0;
    int m_actionCount = 3;
    char *m_folders[5] = {};
    bool m_foldersLoaded = false;
    HWND m_fileList = nullptr;
    int m_pageCount = 0;
    int m_previewWidth = 0, m_previewHeight = 0; /* the picture's size (+24, +28) */
    bool m_shownPosted = false;

    CButton m_folderButton;
    CScrollBar m_pageBar;
    CButton m_previewCheck;
    CComboBox m_actionList;
    CEdit m_description;
    CEdit m_spareText; /* left unbound */

    friend class FolderListDialog;
};

/* The texts of one filter's description (controls 60040-60043). */
class FilterInfoDialog : public CDialog {
public:
    FilterInfoDialog(uint32_t formatId, CWnd *parent);
    uint32_t formatId() const { return m_formatId; }

protected:
    BOOL OnInitDialog() override;

private:
    uint32_t m_formatId;
};

/* The five recent folders in an editable list view. */
class FolderListDialog : public CDialog {
public:
    /* folders: five text pointers (null: no entry); the dialog replaces them. */
    FolderListDialog(char **folders, CWnd *parent);
    ~FolderListDialog() override;

protected:
    BOOL OnInitDialog() override;
    BOOL OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) override;
    void OnOK() override;
    void OnCancel() override;
    void OnNew();
    void OnDelete();
    DECLARE_MESSAGE_MAP()

private:
    void Collect();
    char **m_folders;
    CListCtrl m_list;
    CImageList m_images;
};

/* Folder list of the settings file: five entries of section 24910. */
void FolderListRead(const char *settingsFile, char **folders);
void FolderListWrite(const char *settingsFile, char *const *folders);
void FolderListFree(char **folders);

/* Runs a dialog of this module modally with the resource library as the resource module. */
typedef int (*FileDialogDialogRunner)(CDialog &dialog);
FileDialogDialogRunner FileDialogSetDialogRunner(FileDialogDialogRunner runner);
int FileDialogRunDialog(CDialog &dialog);

#endif
