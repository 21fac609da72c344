/*
 * Runs the system's open-file dialog with added controls for file details and a small preview, and
 * hands the choice back in the caller's FilterRequest. FltRunFileDialog builds and runs the
 * dialog; a new selection refreshes the details and then the preview, and OnFileNameOK stores the
 * options when the user accepts. The request is completed at WM_DESTROY, where HandOver may still
 * run the crop or resample dialog and turn the result into a cancel. File-level globals tie the
 * hook and the progress callback to the running object, so the code expects one such dialog at a
 * time.
 */
#include "filters/ui/fltfiledlg.h"
#include "filters/ui/filtersui.h"

#include <commctrl.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <utility>

#include "graphics/bitmap/bitmap.h"
#include "filters/ui/cropdlg.h"
#include "filters/filters.h"
#include "ui/framework/framework.h"
#include "filters/ui/resampledlg.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

constexpr int kFileNameBox = 1152;     /* the Explorer dialog's file-name box */
constexpr int kNetworkButton = 1037;   /* the older dialog's network button */
// OnShowWindow posts this message to the dialog and the message map routes it to OnShown.
constexpr UINT kFirstShownMessage = WM_APP + 0x2B1;
constexpr uint32_t kPreviewFlags = 0x800044;

/* Process-wide records of the one running dialog. */
HWND g_templateWnd = nullptr;
// The system's dialog itself. In the Explorer style g_templateWnd is the child made from the added
// template; in the older style OnInitDialog gives both the same window.
HWND g_dialogWnd = nullptr;
// Created by PreviewProgress at the first progress report of an import and destroyed when that
// import ends.
HWND g_progressBar = nullptr;
bool g_hookNewShell = false;
bool g_previewCancel = false;
// Set by the ImportFileDialog constructor so that the hook, a plain function, can find the object.
ImportFileDialog *g_dialog = nullptr;

const FileDialogFilterOps *g_ops = nullptr;
FileDialogShownHook g_shownHook = nullptr;
FileDialogDialogRunner g_dialogRunner = nullptr;

int ApiOpen(FilterRequest *r) { return FltOpenFile(r); }
int ApiQuery(FilterRequest *r) { return FltQueryPages(r); }
int ApiPrepare(FilterRequest *r) { return FltPrepareImport(r); }
int ApiImport(FilterRequest *r) { return FltImportFile(r); }
int ApiClose(FilterRequest *r) { return FltCloseFile(r); }
int ApiInfo(uint32_t id, FilterDescription *d) { return FltGetFilterInfo(id, d); }
int ApiFind(const char *e, const char *n, uint32_t *id, uint32_t c) { return FltFindFilter(e, n, id, c); }
// Filled by position, so the wrappers must stay in the order of the FileDialogFilterOps members.
const FileDialogFilterOps kApiOps = {ApiOpen, ApiQuery, ApiPrepare, ApiImport, ApiClose, ApiInfo, ApiFind};

const FileDialogFilterOps &Ops() { return g_ops ? *g_ops : kApiOps; }

// LoadStringA cuts the text at 511 characters; a missing string gives an empty one because the
// buffer starts empty.
CString ResourceText(int id) {
    char buffer[512] = "";
    LoadStringA(UtilGetResourceModule(), id, buffer, sizeof buffer);
    return buffer;
}

// The request keeps pointers in 32-bit fields; FltAt turns such a value back into a pointer.
uint32_t AddressOf(const void *p) { return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(p)); }

// Answers an empty string instead of null, so callers can test the first character directly.
const char *RequestText(uint32_t value) {
    const char *text = FltAt<const char>(value);
    return text ? text : "";
}

/* Directory or system attribute exactly, or no path: nothing to show. */
bool IsPlainFile(const char *path) {
    if (!path || !path[0]) return false;
    const DWORD attributes = GetFileAttributesA(path);
    return attributes != FILE_ATTRIBUTE_DIRECTORY && attributes != FILE_ATTRIBUTE_SYSTEM;
}

// Clearing the handle makes a second call do nothing and lets the next import create a new bar.
void DestroyProgressBar() {
    if (g_progressBar) DestroyWindow(g_progressBar);
    g_progressBar = nullptr;
}

/* The modal run with the resource library as the class library's resource module. */
class ResourceModuleScope {
public:
    ResourceModuleScope() : saved_(AfxGetResourceHandle()) { AfxSetResourceHandle(UtilGetResourceModule()); }
    // Runs on every way out of the scope, exceptions included, so the former resource module comes
    // back.
    ~ResourceModuleScope() { AfxSetResourceHandle(saved_); }
    ResourceModuleScope(const ResourceModuleScope &) = delete;
    ResourceModuleScope &operator=(const ResourceModuleScope &) = delete;

private:
    HINSTANCE saved_;
};

}  // namespace

// Answers the table installed before, so a caller can put it back. The pointer is kept, not a
// copy, so the table must outlive its use.
const FileDialogFilterOps *FileDialogSetFilterOps(const FileDialogFilterOps *ops) {
    return std::exchange(g_ops, ops);
}

FileDialogShownHook FileDialogSetShownHook(FileDialogShownHook hook) {
    return std::exchange(g_shownHook, hook);
}

FileDialogDialogRunner FileDialogSetDialogRunner(FileDialogDialogRunner runner) {
    return std::exchange(g_dialogRunner, runner);
}

// An installed runner takes the place of DoModal and its answer is passed on unchanged. The scope
// covers both cases.
int FileDialogRunDialog(CDialog &dialog) {
    ResourceModuleScope scope;
    return g_dialogRunner ? g_dialogRunner(dialog) : static_cast<int>(dialog.DoModal());
}

// Grey means an exact ramp: entry i holds i in its three bytes, so entry 100 must be 100, 100,
// 100. A reversed ramp does not count, nor does a palette of fewer than 256 entries.
bool IsGreyPalette(const FilterRequest *request) {
    if (!request || request->paletteCount != 256 || !request->palette) return false;
    const HGLOBAL handle = FltAt<void>(request->palette);
    // The loop reads 768 bytes, so a smaller block is refused before it is locked.
    if (GlobalSize(handle) < 3 * 256) return false;
    const uint8_t *entries = static_cast<const uint8_t *>(GlobalLock(handle));
    if (!entries) return false;
    bool grey = true;
    // A mismatch ends the loop but not the function, so the unlock that pairs with the lock above
    // still runs.
    for (int i = 0; i < 256 && grey; ++i)
        grey = entries[3 * i] == i && entries[3 * i + 1] == i && entries[3 * i + 2] == i;
    GlobalUnlock(handle);
    return grey;
}

/* ---- The hook ---- */

UINT_PTR CALLBACK FilterFileDialogHook(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The Explorer style calls the hook with the template's child window, so the first child seen
    // is taken as the template. The constructor and OnDestroy reset the handle so that each run
    // finds its own.
    if (!g_templateWnd && (GetWindowLongA(window, GWL_STYLE) & WS_CHILD)) g_templateWnd = window;
    if (window == g_templateWnd && g_dialog && g_dialog->GetSafeHwnd()) {
        // Paint and messages from WM_USER up go straight to the object; when it does not handle
        // one, 0 leaves it to the dialog's default processing.
        if (message == WM_PAINT || message >= WM_USER) {
            UINT_PTR result = 0;
            if (g_dialog->HandleTemplateMessage(window, message, wParam, lParam, &result)) return result;
            return 0;
        }
    }
    // Commands, notifications and scrolling reach the dialog object through the class
    // library's hook, which also ties the object to the dialog.
    return AfxCommDlgProc(window, message, wParam, lParam);
}

// Reports progress of a preview import: 0 asks the filter to stop, 1 to go on. It looks for an
// Escape key or a Cancel command waiting in the queue, then creates the bar if there is none and
// moves it.
uint32_t WINAPI PreviewProgress(uint32_t percent, uint32_t) {
    MSG msg;
    // The key stays in the queue, so the dialog still turns it into IDCANCEL later;
    // g_previewCancel tells OnCommand to swallow that command.
    if (PeekMessageA(&msg, nullptr, WM_KEYDOWN, WM_KEYDOWN, PM_NOREMOVE | PM_NOYIELD) && msg.wParam == VK_ESCAPE) {
        g_previewCancel = true;
        return 0;
    }
    const HWND commandTarget = g_templateWnd ? g_templateWnd : g_dialogWnd;
    if (commandTarget && PeekMessageA(&msg, commandTarget, WM_COMMAND, WM_COMMAND, PM_NOREMOVE | PM_NOYIELD) &&
        LOWORD(msg.wParam) == IDC_FD_CANCEL) {
        g_previewCancel = true;
        return 0;
    }
    // The bar takes the place and size of a hidden placeholder control. If the placeholder is
    // absent or the bar cannot be created, the import goes on without a display.
    if (!g_progressBar) {
        const HWND parent = g_templateWnd ? g_templateWnd : g_dialogWnd;
        const HWND place = parent ? GetDlgItem(parent, IDC_FD_PROGRESS) : nullptr;
        if (!place) return 1;
        RECT r;
        GetWindowRect(place, &r);
        // A RECT is treated as two points, converted from the screen to the parent, because a
        // child window is placed in its parent's coordinates.
        MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&r), 2);
        g_progressBar = CreateWindowExA(0, PROGRESS_CLASSA, "Position", WS_CHILD | WS_VISIBLE, r.left, r.top,
                                        r.right - r.left, r.bottom - r.top, parent, nullptr,
                                        GetModuleHandleA(nullptr), nullptr);
        if (!g_progressBar) return 1;
        SendMessageA(g_progressBar, PBM_SETRANGE, 0, MAKELPARAM(0, 100));
    }
    SendMessageA(g_progressBar, PBM_SETPOS, percent, 0);
    return 1;
}

/* ---- FilterFileDialog ---- */

namespace {
// The template flag goes with the Explorer style. Without it the system ignores the template name,
// which is why the older style gets its action list from CreateOldStyleActionList.
DWORD DialogFlags(bool newShell, uint32_t options) {
    DWORD flags = OFN_LONGNAMES | OFN_ENABLEHOOK | OFN_NOCHANGEDIR | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                  OFN_FILEMUSTEXIST;
    if (newShell) flags |= OFN_EXPLORER | OFN_ENABLETEMPLATE;
    if (options & FDS_OPT_MULTIPLE) flags |= OFN_ALLOWMULTISELECT;
    return flags;
}
}  // namespace

FilterFileDialog::FilterFileDialog(FilterRequest *request, FileDialogSettings *settings, CWnd *parent)
    : CFileDialog(TRUE, nullptr, nullptr, DialogFlags(WinHasNewShell() != 0, settings->options), nullptr, parent),
      m_request(request), m_settings(settings), m_newShell(WinHasNewShell() != 0) {
    // Assigned rather than combined, so the flags are exactly those of DialogFlags whatever the
    // base constructor added. The base initializer calls WinHasNewShell itself because m_newShell
    // has no value at that point.
    m_ofn.Flags = DialogFlags(m_newShell, settings->options);
    m_ofn.hInstance = UtilGetResourceModule();
    m_ofn.lpTemplateName = MAKEINTRESOURCEA(m_newShell ? IDD_FILEDLG_EXPLORER : IDD_FILEDLG_OLD);
    if (m_newShell) m_ofn.lpfnHook = FilterFileDialogHook;
    g_hookNewShell = m_newShell;

    // A multiple selection comes back as the folder and all the names in one block, hence the
    // separate size.
    const DWORD size = (settings->options & FDS_OPT_MULTIPLE) ? FDS_MULTI_PATH_SIZE : FDS_PATH_SIZE;
    // GPTR fills the block with zeros, which matters because the system takes the buffer's text as
    // the initial file name.
    m_fileBuffer = GlobalAlloc(GPTR, size);
    m_folderBuffer = GlobalAlloc(GPTR, MAX_PATH);
    if (!m_fileBuffer || !m_folderBuffer) AfxThrowMemoryException();
    m_ofn.lpstrFile = static_cast<char *>(m_fileBuffer);
    m_ofn.nMaxFile = size;
    m_ofn.lpstrFileTitle = nullptr;
    m_ofn.nMaxFileTitle = 0;

    // The default title is written into the caller's settings, so m_ofn can point to it;
    // OnFileNameOK uses it for its message boxes as well.
    if (!settings->title[0]) lstrcpynA(settings->title, ResourceText(IDS_FD_TITLE), sizeof settings->title);
    m_ofn.lpstrTitle = settings->title;
    const FilterManager &manager = FilterManager::Instance();
    m_ofn.lpstrFilter = manager.importDialog().typeList;
    m_ofn.nFilterIndex = manager.importDialog().first;
    // A window named in the request replaces the constructor's parent as the owner.
    if (request->parentWindow) m_ofn.hwndOwner = FltAt<HWND__>(request->parentWindow);
    m_ofn.lCustData = reinterpret_cast<LPARAM>(settings);

    // Initial folder: the initial file's, the remembered one, else the manager's.
    char *folder = static_cast<char *>(m_folderBuffer);
    const char *settingsFile = RequestText(request->settingsFile);
    if (settings->initialPath[0]) {
        const char *slash = std::strrchr(settings->initialPath, '\\');
        if (slash) {
            const size_t n = static_cast<size_t>(slash - settings->initialPath) + 1;
            lstrcpynA(folder, settings->initialPath, static_cast<int>(n < MAX_PATH ? n + 1 : MAX_PATH));
        } else {
            GetCurrentDirectoryA(MAX_PATH, folder);
        }
    } else if (settingsFile[0]) {
        GetPrivateProfileStringA(ResourceText(IDS_FD_SECTION), ResourceText(IDS_FD_KEY_FOLDER), "\\", folder, MAX_PATH,
                                 settingsFile);
    } else if (manager.importDialog().folder) {
        lstrcpynA(folder, manager.importDialog().folder, MAX_PATH);
    }
    // m_ofn keeps the pointer, so the text lives in m_folderBuffer until the destructor.
    m_ofn.lpstrInitialDir = folder;
    request->hostTable = AddressOf(manager.hostTable());
}

FilterFileDialog::~FilterFileDialog() {
    if (m_fileBuffer) GlobalFree(m_fileBuffer);
    if (m_folderBuffer) GlobalFree(m_folderBuffer);
    g_dialogWnd = nullptr;
}

void FilterFileDialog::DoDataExchange(CDataExchange *) {}

/* ---- ImportFileDialog ---- */

BEGIN_MESSAGE_MAP(ImportFileDialog, FilterFileDialog)
ON_BN_CLICKED(IDC_FD_DETAILS, OnDetails)
ON_WM_PAINT()
ON_BN_CLICKED(IDC_FD_PREVIEW, OnPreviewCheck)
ON_BN_CLICKED(IDC_FD_FOLDERS, OnFolderMenu)
ON_COMMAND_RANGE(10000, 10005, OnFolderEntry)
ON_WM_DESTROY()
ON_WM_SHOWWINDOW()
ON_BN_CLICKED(IDC_FD_INFO, OnFilterInfo)
ON_BN_CLICKED(IDC_FD_ACCEPT, OnAccept)
ON_BN_CLICKED(IDC_FD_CANCEL, OnCancelButton)
ON_BN_CLICKED(IDC_FD_OPTION, OnOptionCheck)
ON_WM_HSCROLL()
ON_WM_HELPINFO()
ON_WM_CONTEXTMENU()
ON_WM_DRAWITEM()
ON_MESSAGE(kFirstShownMessage, OnShown)
END_MESSAGE_MAP()

ImportFileDialog::ImportFileDialog(FilterRequest *request, FileDialogSettings *settings, CWnd *parent)
    : FilterFileDialog(request, settings, parent) {
    // Kept for the dialog's life and filled anew by UpdatePreview for each picture.
    m_preview = static_cast<FilterRequest *>(GlobalAlloc(GPTR, sizeof(FilterRequest)));
    if (!m_preview) AfxThrowMemoryException();
    m_actionCount = (settings->options & FDS_OPT_FOUR_ACTIONS) ? 4 : 3;
    // The stored action may come from a dialog with more actions: a stored 3 is out of range when
    // the count is 3 and becomes 0.
    m_action = ReadKey(IDS_FD_KEY_ACTION, 0);
    if (m_action < 0 || m_action >= m_actionCount) m_action = 0;
    // The action serves as the fallback: with no stored preview setting, the preview starts on
    // when the action is not 0.
    m_previewOn = ReadKey(IDS_FD_KEY_PREVIEW, m_action) != 0;
    m_detailsExpanded = ReadKey(IDS_FD_KEY_DETAILS, 1) != 0;
    // From here on the hook can forward messages to this object; the template handle is cleared so
    // that the hook picks up this dialog's own.
    g_dialog = this;
    g_templateWnd = nullptr;
    g_previewCancel = false;
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_PROGRESS_CLASS | ICC_LISTVIEW_CLASSES | ICC_BAR_CLASSES};
    InitCommonControlsEx(&controls);
}

ImportFileDialog::~ImportFileDialog() {
    DestroyProgressBar();
    if (m_previewImage) BmpDestroy(m_previewImage);
    m_previewImage = nullptr;
    if (m_preview) GlobalFree(m_preview);
    FolderListFree(m_folders);
    // The test leaves the pointer alone if another dialog has registered itself since.
    if (g_dialog == this) g_dialog = nullptr;
    g_templateWnd = nullptr;
    g_previewCancel = false;
}

const char *ImportFileDialog::SettingsPath() const { return RequestText(m_request->settingsFile); }

// Without a settings file the fallback is the answer and WriteKey does nothing, so the dialog
// works with nothing remembered.
int ImportFileDialog::ReadKey(int key, int fallback) const {
    const char *file = SettingsPath();
    if (!file[0]) return fallback;
    return static_cast<int>(GetPrivateProfileIntA(ResourceText(IDS_FD_SECTION), ResourceText(key), fallback, file));
}

void ImportFileDialog::WriteKey(int key, const char *value) const {
    const char *file = SettingsPath();
    if (file[0]) WritePrivateProfileStringA(ResourceText(IDS_FD_SECTION), ResourceText(key), value, file);
}

void ImportFileDialog::WriteKeyNumber(int key, int value) const {
    char text[16];
    std::snprintf(text, sizeof text, "%d", value);
    WriteKey(key, text);
}

// The parent of the added controls: the template child in the Explorer style, the dialog itself in
// the older one. It is null until the hook has seen the template.
HWND ImportFileDialog::templateWindow() const { return m_newShell ? g_templateWnd : m_hWnd; }

// Answers null for an absent control. ShowItem, EnableItem, SetItemText and Checked all test for
// that, so the same code can serve both dialog styles.
HWND ImportFileDialog::Item(int id) const {
    const HWND parent = templateWindow();
    return parent ? ::GetDlgItem(parent, id) : nullptr;
}

void ImportFileDialog::ShowItem(int id, bool show) {
    if (HWND w = Item(id)) ::ShowWindow(w, show ? SW_SHOW : SW_HIDE);
}

void ImportFileDialog::EnableItem(int id, bool enable) {
    if (HWND w = Item(id)) ::EnableWindow(w, enable);
}

bool ImportFileDialog::Checked(int id) const {
    HWND w = Item(id);
    return w && ::SendMessageA(w, BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void ImportFileDialog::SetItemText(int id, const char *text) {
    if (HWND w = Item(id)) ::SetWindowTextA(w, text);
}

void ImportFileDialog::RepaintPreviewBox() {
    if (HWND box = Item(IDC_FD_PREVIEW_BOX)) ::InvalidateRect(box, nullptr, TRUE);
}

void ImportFileDialog::DoDataExchange(CDataExchange *pDX) {
    FilterFileDialog::DoDataExchange(pDX);
    struct Binding {
        int id;
        CWnd *control;
    };
    const Binding bindings[] = {{IDC_FD_FOLDERS, &m_folderButton}, {IDC_FD_PAGES, &m_pageBar},
                                {IDC_FD_PREVIEW, &m_previewCheck}, {IDC_FD_ACTION, &m_actionList},
                                {IDC_FD_DESCRIPTION, &m_description}};
    // Absent controls are passed over, and so is an object that already has a window, such as the
    // list attached by CreateOldStyleActionList.
    for (const Binding &b : bindings)
        if (Has(b.id) && !b.control->GetSafeHwnd()) DDX_Control(pDX, b.id, *b.control);
}

// Places an action list above the older dialog's network button, with the dialog's font. Without
// that button there is no list, and OnFileNameOK keeps the action read from the settings.
void ImportFileDialog::CreateOldStyleActionList() {
    HWND network = ::GetDlgItem(m_hWnd, kNetworkButton);
    if (!network) return;
    RECT r;
    ::GetWindowRect(network, &r);
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&r), 2);
    const int buttonHeight = r.bottom - r.top;
    r.top -= 40;
    r.right += 3;
    // The height given to a drop-down list covers its opened part too, hence one button height for
    // each action.
    HWND list = ::CreateWindowExA(0, "COMBOBOX", "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | WS_TABSTOP | CBS_DROPDOWNLIST,
                                  r.left, r.top, r.right - r.left, buttonHeight * m_actionCount, m_hWnd,
                                  reinterpret_cast<HMENU>(static_cast<INT_PTR>(IDC_FD_ACTION)),
                                  GetModuleHandleA(nullptr), nullptr);
    if (!list) return;
    ::SendMessageA(list, WM_SETFONT, ::SendMessageA(m_hWnd, WM_GETFONT, 0, 0), FALSE);
    m_actionList.Attach(list);
}

void ImportFileDialog::FillActionList() {
    HWND list = Item(IDC_FD_ACTION);
    if (!list) return;
    ::SendMessageA(list, CB_RESETCONTENT, 0, 0);
    // The string ids are consecutive, and the list index is the action number that HandOver tests
    // later.
    for (int i = 0; i < m_actionCount; ++i)
        ::SendMessageA(
            list, CB_ADDSTRING, 0,
            reinterpret_cast<LPARAM>(static_cast<const char *>(ResourceText(IDS_FD_ACTION_FIRST + i))));
    ::SendMessageA(list, CB_SETCURSEL, m_action, 0);
}

BOOL ImportFileDialog::OnInitDialog() {
    g_dialogWnd = m_hWnd;
    // PreviewProgress asks g_templateWnd first, and in the older style the hook finds no child to
    // put there.
    if (!m_newShell) g_templateWnd = m_hWnd;
    CFileDialog::OnInitDialog();
    m_settings->setUp = 1;
    // What follows sets up controls of the Explorer template, so the older style ends here.
    if (!m_newShell) {
        CreateOldStyleActionList();
        FillActionList();
        return TRUE;
    }
    FillActionList();
    ::ShowWindow(::GetDlgItem(m_hWnd, IDOK), SW_HIDE);
    ::ShowWindow(::GetDlgItem(m_hWnd, IDCANCEL), SW_HIDE);
    ShowItem(IDC_FD_PAGE_CHECK, false);
    ShowItem(IDC_FD_PROGRESS, false);
    ShowItem(IDC_FD_FOLDERS, false);

    if (HWND w = Item(IDC_FD_PREVIEW)) ::SendMessageA(w, BM_SETCHECK, m_previewOn ? BST_CHECKED : BST_UNCHECKED, 0);
    if (HWND w = Item(IDC_FD_NO_RASTER_DIALOG))
        ::SendMessageA(w, BM_SETCHECK, ReadKey(IDS_FD_KEY_NO_RASTER_DIALOG, 0) ? BST_CHECKED : BST_UNCHECKED, 0);
    ShowItem(IDC_FD_PAGES, false);
    SizePreviewBox();

    const uint32_t options = m_settings->options;
    ShowItem(IDC_FD_REQUEST_BIT, (options & FDS_OPT_REQUEST_BIT) != 0);
    // Bit 0x01000000 of the request decides whether the box can be used; UpdateFileInfo decides
    // again from each file it opens.
    EnableItem(IDC_FD_REQUEST_BIT, (options & FDS_OPT_REQUEST_BIT) && (m_request->flags & 0x01000000));
    const bool valueGroup = (options & FDS_OPT_VALUE_GROUP) != 0;
    for (int id : {IDC_FD_OPTION, IDC_FD_OPTION_UNIT, IDC_FD_OPTION_VALUE}) ShowItem(id, valueGroup);
    if (valueGroup && Has(IDC_FD_OPTION_VALUE)) {
        static const int32_t kUnits[] = {UNIT_INCH, UNIT_MILLIMETRE, -1};
        const HWND tmpl = templateWindow();
        if (NumboxInitialize(tmpl, IDC_FD_OPTION_VALUE, NBX_NOUNITMENU, 0, 0, IDC_FD_OPTION_UNIT, nullptr)) {
            NumboxSetup(tmpl, IDC_FD_OPTION_VALUE, 0.0, 1.0, 0.0, kUnits, UNIT_INCH, 0.0, 0.01, UNIT_INCH);
            NumboxSetDecimals(tmpl, IDC_FD_OPTION_VALUE, 3);
            NumboxEnable(tmpl, IDC_FD_OPTION_VALUE, FALSE);
        }
        // The option stays disabled until UpdateFileInfo meets a drawing, and its value and unit
        // until OnOptionCheck finds it ticked.
        EnableItem(IDC_FD_OPTION, false);
        EnableItem(IDC_FD_OPTION_UNIT, false);
    }
    const bool radios = (options & FDS_OPT_RADIO_GROUP) != 0;
    for (int id : {IDC_FD_RADIO_FRAME, IDC_FD_RADIO0, IDC_FD_RADIO1, IDC_FD_RADIO2}) ShowItem(id, radios);
    if (radios) {
        const int choice = ReadKey(IDS_FD_KEY_RADIO, 1);
        // A stored value other than 0 or 2 selects the middle button, which is also the default.
        const int id = choice == 0 ? IDC_FD_RADIO0 : choice == 2 ? IDC_FD_RADIO2 : IDC_FD_RADIO1;
        if (HWND w = Item(id)) ::SendMessageA(w, BM_SETCHECK, BST_CHECKED, 0);
    }
    if (options & FDS_OPT_NO_ACTIONS) {
        // Reset as well as hidden, so that a remembered crop or resample does not run in a dialog
        // that offers no actions.
        m_action = 0;
        if (HWND w = Item(IDC_FD_ACTION)) ::SendMessageA(w, CB_SETCURSEL, 0, 0);
        ShowItem(IDC_FD_ACTION, false);
    }
    if (options & FDS_OPT_ACCEPT_TEXT) SetItemText(IDC_FD_ACCEPT, ResourceText(IDS_FD_ACCEPT_ALT));
    return TRUE;
}

// Gives the box a client area of 96 by 96 pixels, the size UpdatePreview asks the filter for, and
// keeps it at its lower left corner.
void ImportFileDialog::SizePreviewBox() {
    HWND box = Item(IDC_FD_PREVIEW_BOX);
    if (!box) return;
    RECT r;
    ::GetWindowRect(box, &r);
    ::MapWindowPoints(nullptr, templateWindow(), reinterpret_cast<POINT *>(&r), 2);
    const int left = r.left + GetSystemMetrics(SM_CXFRAME);
    const int bottom = r.bottom - GetSystemMetrics(SM_CYFRAME);
    // With left 10 and bottom 200 the client area is 10 to 106 across and 104 to 200 down;
    // AdjustWindowRectEx then adds the box's border around it.
    RECT client = {left, bottom - 96, left + 96, bottom};
    ::AdjustWindowRectEx(&client, static_cast<DWORD>(::GetWindowLongA(box, GWL_STYLE)), FALSE,
                         static_cast<DWORD>(::GetWindowLongA(box, GWL_EXSTYLE)));
    ::SetWindowPos(box, nullptr, client.left, client.top, client.right - client.left, client.bottom - client.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

void ImportFileDialog::OnShowWindow(BOOL show, UINT) {
    Default();
    // The system lays the dialog out after it is shown: the first showing's work waits.
    if (show && !m_shownPosted) {
        m_shownPosted = true;
        ::PostMessageA(m_hWnd, kFirstShownMessage, 0, 0);
    }
}

LRESULT ImportFileDialog::OnShown(WPARAM, LPARAM) {
    if (m_newShell && m_firstShowing) {
        m_firstShowing = false;
        // Two toggles leave the state as it was read but size the windows to match it: a stored
        // expanded state is collapsed and then expanded again.
        OnDetails();
        OnDetails();
        if (HWND name = ::GetDlgItem(m_hWnd, kFileNameBox)) ::SetFocus(name);
        LookUpTypeFormat();
    }
    if (g_shownHook) g_shownHook(this);
    return 0;
}

// Toggles the details rows. m_detailsExpanded is the state before the click, so true means
// collapse; the template's new height is worked out first and the dialog is then fitted to it.
void ImportFileDialog::OnDetails() {
    HWND tmpl = templateWindow();
    HWND button = Item(IDC_FD_DETAILS);
    if (!m_newShell || !tmpl || !button) return;
    RECT tr;
    ::GetWindowRect(tmpl, &tr);
    int height;
    if (m_detailsExpanded) {
        RECT br;
        ::GetWindowRect(button, &br);
        // Collapsed, the template ends 10 pixels below the Details button. Both values are screen
        // coordinates, so their difference is a height.
        height = br.bottom - tr.top + 10;
        for (int id : {IDC_FD_SIZE_LABEL, IDC_FD_SIZE, IDC_FD_FORMAT_LABEL, IDC_FD_FORMAT}) ShowItem(id, false);
        ::SetWindowTextA(button, ResourceText(IDS_FD_DETAILS_MORE));
    } else {
        // The rows are shown before the measuring because the loop passes over hidden children.
        for (int id : {IDC_FD_SIZE_LABEL, IDC_FD_SIZE, IDC_FD_FORMAT_LABEL, IDC_FD_FORMAT}) ShowItem(id, true);
        int lowest = 0;
        for (HWND child = ::GetWindow(tmpl, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
            // IsWindowVisible also requires visible parents, so the measuring works once the
            // dialog is on screen; OnShown sees to that for the first call.
            if (!::IsWindowVisible(child)) continue;
            RECT cr;
            ::GetWindowRect(child, &cr);
            if (cr.bottom > lowest) lowest = cr.bottom;
        }
        height = lowest - tr.top + 10;
        ::SetWindowTextA(button, ResourceText(IDS_FD_DETAILS_LESS));
    }
    // The dialog ends where the template ends.
    RECT placed = tr;
    ::MapWindowPoints(nullptr, m_hWnd, reinterpret_cast<POINT *>(&placed), 2);
    ::SetWindowPos(tmpl, nullptr, 0, 0, tr.right - tr.left, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    RECT dr, client;
    ::GetWindowRect(m_hWnd, &dr);
    ::GetClientRect(m_hWnd, &client);
    // The frame is the part of the window outside its client area. With a frame of 30, a template
    // top of 200 and a height of 150 the dialog becomes 380 high.
    const int frame = (dr.bottom - dr.top) - (client.bottom - client.top);
    ::SetWindowPos(m_hWnd, nullptr, 0, 0, dr.right - dr.left, frame + placed.top + height,
                   SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    m_detailsExpanded = !m_detailsExpanded;
}

// The type list is a run of pairs, label and pattern, each ended by a zero, with an empty string
// after the last. nFilterIndex counts from 1, so index 3 skips two pairs. The selected label is
// looked up as a filter name; no match leaves m_format at 0.
void ImportFileDialog::LookUpTypeFormat() {
    m_format = 0;
    const char *entry = m_ofn.lpstrFilter;
    if (!entry || m_ofn.nFilterIndex < 1) return;
    for (DWORD i = 1; i < m_ofn.nFilterIndex && *entry; ++i) {
        entry += std::strlen(entry) + 1;
        // A list that ends after a label stops the walk here instead of being stepped past.
        if (*entry) entry += std::strlen(entry) + 1;
    }
    if (!*entry) return;
    uint32_t id = 0;
    if (Ops().findFilter("", entry, &id, FLT_CAT_IMPORT | FLT_CAT_EXPORT)) m_format = id;
}

// Offers a message of the template window to this object's message map. TRUE means it was handled
// and *result holds the answer for the hook to return.
BOOL ImportFileDialog::HandleTemplateMessage(HWND, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR *result) {
    if (message == WM_PAINT) return FALSE;  // the template paints itself; the box is owner-drawn
    LRESULT answer = 0;
    if (!OnWndMsg(message, wParam, lParam, &answer)) return FALSE;
    *result = static_cast<UINT_PTR>(answer);
    return TRUE;
}

BOOL ImportFileDialog::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    // The flag is used up by this one command, so the next IDCANCEL takes the normal way.
    if (id == IDCANCEL && g_previewCancel) {
        // The Escape that stopped the preview does not close the dialog.
        g_previewCancel = false;
        return TRUE;
    }
    // In the older style each command but Cancel counts as a choice until OnFileNameOK decides. In
    // the Explorer style OnAccept and OnFileNameOK set the 1 themselves.
    if (!m_newShell) m_result = id == IDCANCEL ? 0 : 1;
    else if (id == IDCANCEL) m_result = 0;
    return FilterFileDialog::OnCommand(wParam, lParam);
}

BOOL ImportFileDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
    if (header) {
        switch (header->code) {
            case static_cast<UINT>(CDN_SELCHANGE):
                OnSelectionChange();
                *pResult = 0;
                return TRUE;
            case static_cast<UINT>(CDN_FOLDERCHANGE):
                OnFolderChanged();
                *pResult = 0;
                return TRUE;
            case static_cast<UINT>(CDN_TYPECHANGE):
                LookUpTypeFormat();
                *pResult = 0;
                return TRUE;
            // A nonzero answer keeps the dialog open, as when OnFileNameOK refuses the selection.
            case static_cast<UINT>(CDN_FILEOK):
                *pResult = OnFileNameOK();
                return TRUE;
            default:
                break;
        }
    }
    return FilterFileDialog::OnNotify(wParam, lParam, pResult);
}

// The box is unchecked as well as disabled because UpdatePreview goes by the check mark.
void ImportFileDialog::DisablePreview() {
    if (HWND w = Item(IDC_FD_PREVIEW)) {
        ::SendMessageA(w, BM_SETCHECK, BST_UNCHECKED, 0);
        ::EnableWindow(w, FALSE);
    }
    if (HWND w = Item(IDC_FD_ACTION)) {
        ::SendMessageA(w, CB_SETCURSEL, 0, 0);
        ::EnableWindow(w, FALSE);
    }
}

// Refreshes the details and the preview for a new selection. The preview comes last because
// UpdateFileInfo may correct m_format, from which the preview's request starts.
void ImportFileDialog::OnSelectionChange() {
    static char selection[FDS_MULTI_PATH_SIZE * 2];
    selection[0] = '\0';
    if (::SendMessageA(m_hWnd, CDM_GETFILEPATH, sizeof selection, reinterpret_cast<LPARAM>(selection)) < 0)
        selection[0] = '\0';
    if (HWND view = ::GetDlgItem(m_hWnd, lst2)) m_fileList = view;
    // The same selection can be reported again; stopping here saves opening and importing the file
    // once more.
    if (std::strcmp(selection, m_path) == 0) return;
    SetItemText(IDC_FD_DESCRIPTION, "");
    RepaintPreviewBox();
    // Quotes mean several names: there is no one file to describe, so the path is emptied and the
    // preview switched off.
    if (std::strchr(selection, '"')) {
        m_path[0] = '\0';
        DisablePreview();
        UpdateFileInfo();
    } else {
        lstrcpynA(m_path, selection, sizeof m_path);
        EnableItem(IDC_FD_PREVIEW, true);
        if (!(m_settings->options & FDS_OPT_NO_ACTIONS)) EnableItem(IDC_FD_ACTION, true);
        if (IsPlainFile(m_path)) {
            // Starts again from the type list, since m_format may still hold the format of the
            // file selected before.
            LookUpTypeFormat();
            UpdateFileInfo();
        }
    }
    UpdatePreview();
}

void ImportFileDialog::OnFolderChanged() {
    SetItemText(IDC_FD_DESCRIPTION, "");
    // The empty path also makes OnSelectionChange treat the next file as new, even one of the same
    // name as before.
    m_path[0] = '\0';
    UpdatePreview();
    RepaintPreviewBox();
}

// Positions start at 0 and pages at 1: five pages give the range 0 to 4, and code that reads the
// bar adds 1.
void ImportFileDialog::SetUpPageScrollBar(int pages) {
    HWND bar = Item(IDC_FD_PAGES);
    if (!bar) return;
    ::ShowWindow(bar, SW_SHOW);
    ::SetScrollRange(bar, SB_CTL, 0, pages - 1, FALSE);
    ::EnableScrollBar(bar, SB_CTL, ESB_ENABLE_BOTH);
    ::SetScrollPos(bar, SB_CTL, 0, TRUE);
}

// Opens the chosen file in a request of its own, shows its format, size and texts, and closes it
// again. The fields are blanked first, so a file that cannot be opened leaves no old details
// behind. The caller's request receives a drawing's rectangle and nothing else.
void ImportFileDialog::UpdateFileInfo() {
    SetItemText(IDC_FD_SIZE, "");
    SetItemText(IDC_FD_FORMAT, "");
    ShowItem(IDC_FD_PAGE_CHECK, false);
    if (HWND bar = Item(IDC_FD_PAGES)) {
        ::SetScrollPos(bar, SB_CTL, 0, FALSE);
        ::ShowWindow(bar, SW_HIDE);
    }
    m_pageCount = 0;
    if (!m_path[0]) {
        SetItemText(IDC_FD_DESCRIPTION, "");
        return;
    }
    FilterRequest *request = static_cast<FilterRequest *>(GlobalAlloc(GPTR, sizeof(FilterRequest)));
    if (!request) return;
    request->size = sizeof(FilterRequest);
    request->flags = 0x4;
    request->formatId = m_format;
    request->fileName = AddressOf(m_path);
    request->settingsFile = m_request->settingsFile;
    request->hostTable = m_request->hostTable;
    // closeFile is called after a failed open too, before the request is freed.
    if (!Ops().openFile(request)) {
        Ops().closeFile(request);
        GlobalFree(request);
        EnableItem(IDC_FD_PREVIEW, false);
        if (HWND w = Item(IDC_FD_ACTION)) {
            ::SendMessageA(w, CB_SETCURSEL, 0, 0);
            ::EnableWindow(w, FALSE);
        }
        return;
    }
    // The format found by opening the file replaces the one taken from the type list.
    m_format = request->formatId;
    if (!(m_settings->options & FDS_OPT_NO_ACTIONS)) EnableItem(IDC_FD_ACTION, true);
    EnableItem(IDC_FD_PREVIEW, true);
    if (m_format == 0x509) {
        if (HWND w = Item(IDC_FD_ACTION)) {
            ::SendMessageA(w, CB_SETCURSEL, 0, 0);
            ::EnableWindow(w, FALSE);
        }
    }
    if (m_settings->options & FDS_OPT_REQUEST_BIT) EnableItem(IDC_FD_REQUEST_BIT, (request->flags & 0x01000000) != 0);

    FilterDescription description = {};
    if (Ops().getFilterInfo(m_format, &description)) {
        const uint32_t d = description.flags;
        const int pages = static_cast<int>(request->pageCount);
        m_pageCount = pages;
        // For this format the bar depends on the page count alone, without the browse test below.
        if (m_format == 0x600) {
            ShowItem(IDC_FD_PAGE_CHECK, true);
            if (pages > 1) SetUpPageScrollBar(pages);
        }
        if (pages <= 1) {
            ShowItem(IDC_FD_PAGES, false);
        } else if ((d & FLT_CAT_RASTER) && Ops().queryPages(request) && (request->fileFlags & FLT_FILE_BROWSE_PAGES)) {
            SetUpPageScrollBar(pages);
        }
        if (m_settings->options & FDS_OPT_VALUE_GROUP) {
            EnableItem(IDC_FD_OPTION, (d & FLT_CAT_DRAWING) != 0);
            NumboxEnable(templateWindow(), IDC_FD_OPTION_VALUE, FALSE);
            EnableItem(IDC_FD_OPTION_UNIT, false);
        }
        if (d & FLT_CAT_DRAWING) {
            // A drawing passes its rectangle to the caller, and the action list goes back to 0 and
            // is disabled.
            std::memcpy(m_request->rect, request->rect, sizeof request->rect);
            if (HWND w = Item(IDC_FD_ACTION)) {
                ::SendMessageA(w, CB_SETCURSEL, 0, 0);
                ::EnableWindow(w, FALSE);
            }
            // The formats excepted here are also among the drawings UpdatePreview lets through, so
            // the two tests have to be changed together.
            if (m_format != 0x603 && !(m_format >= 0x701 && m_format <= 0x703)) EnableItem(IDC_FD_PREVIEW, false);
        }
        SetItemText(IDC_FD_DESCRIPTION, RequestText(request->descriptionText));
        char line[600];
        std::snprintf(line, sizeof line, "%s %s", description.formatName ? description.formatName : "",
                      RequestText(request->formatDetailText));
        SetItemText(IDC_FD_FORMAT, line);
        int depthText = IDS_FD_DEPTH_OTHER;
        bool emptyDepth = false;
        switch (request->outputDepth) {
            case 1: depthText = IDS_FD_DEPTH_1; break;
            case 4: depthText = IDS_FD_DEPTH_4; break;
            case 8:
                // An 8-bit picture without a palette gets its size but no depth text, for instance
                // just 640 X 480.
                if (request->paletteCount == 0 || !request->palette) emptyDepth = true;
                else depthText = IsGreyPalette(request) ? IDS_FD_DEPTH_GREY : IDS_FD_DEPTH_8;
                break;
            case 16:
            case 24: depthText = IDS_FD_DEPTH_24; break;
            case 32: depthText = IDS_FD_DEPTH_32; break;
            default: break;
        }
        // With either side zero the size field stays blank.
        if (request->width && request->height) {
            std::snprintf(line, sizeof line, "%d X %d %s", static_cast<int>(request->width),
                          static_cast<int>(request->height),
                          emptyDepth ? "" : static_cast<const char *>(ResourceText(depthText)));
            SetItemText(IDC_FD_SIZE, line);
        }
    }
    Ops().closeFile(request);
    GlobalFree(request);
}

void ImportFileDialog::ClearPreviewRequest() {
    Ops().closeFile(m_preview);
    m_previewShown = false;
}

// Imports the chosen file at box size into m_previewImage. The old picture is dropped first, so an
// early return leaves none. After the file has been opened, each way out closes the request,
// removes the progress bar, shows the box and restores the cursor.
void ImportFileDialog::UpdatePreview() {
    if (m_previewImage) BmpDestroy(m_previewImage);
    m_previewImage = nullptr;
    m_previewShown = false;
    m_previewOn = Checked(IDC_FD_PREVIEW);
    if (!m_previewOn) return;
    if (!IsPlainFile(m_path)) return;

    // The request is reused, so what the last file left in it is wiped before the fields are set.
    std::memset(m_preview, 0, sizeof(FilterRequest));
    m_preview->size = sizeof(FilterRequest);
    m_preview->flags = kPreviewFlags;
    m_preview->formatId = m_format;
    m_preview->fileName = AddressOf(m_path);
    m_preview->settingsFile = m_request->settingsFile;
    m_preview->hostTable = m_request->hostTable;
    HCURSOR savedCursor = ::SetCursor(::LoadCursor(nullptr, IDC_WAIT));
    HWND box = Item(IDC_FD_PREVIEW_BOX);
    // The common ending of the cases that stop before the import. It closes the request even when
    // opening failed.
    auto noPreview = [&]() {
        DestroyProgressBar();
        ClearPreviewRequest();
        if (box) ::ShowWindow(box, SW_SHOW);
        ::SetCursor(savedCursor);
        RepaintPreviewBox();
    };
    const FileDialogFilterOps &ops = Ops();
    if (!ops.openFile(m_preview)) {
        EnableItem(IDC_FD_PREVIEW, false);
        noPreview();
        return;
    }
    FilterDescription description = {};
    if (!ops.getFilterInfo(m_preview->formatId, &description)) {
        noPreview();
        return;
    }
    const uint32_t d = description.flags;
    const uint32_t format = m_preview->formatId;
    // Two of the categories have no preview except for format 0x601; a filter outside them needs
    // at least one of the three categories tested below.
    if (d & (FLT_CAT_OTHER1 | FLT_CAT_OTHER3)) {
        if (format != 0x601) {
            EnableItem(IDC_FD_PREVIEW, false);
            noPreview();
            return;
        }
    } else if (!(d & (FLT_CAT_RASTER | FLT_CAT_DRAWING | FLT_CAT_OTHER2))) {
        noPreview();
        return;
    }
    if ((d & FLT_CAT_DRAWING) && format != 0x509 && format != 0x603 && !(format >= 0x701 && format <= 0x703)) {
        noPreview();
        return;
    }
    // The 96 by 96 pixels match the client area made by SizePreviewBox.
    m_preview->rect[0] = 0;
    m_preview->rect[1] = 0;
    m_preview->rect[2] = 96;
    m_preview->rect[3] = 96;
    m_preview->progressCallback = AddressOf(reinterpret_cast<const void *>(&PreviewProgress));
    if (box) ::ShowWindow(box, SW_HIDE);

    HWND bar = Item(IDC_FD_PAGES);
    const int pages = static_cast<int>(m_preview->pageCount);
    // The bar counts from 0 and the request from 1, so position 2 asks for page 3. With the bar
    // hidden the page is left as it is.
    if (pages > 1 && bar && ::IsWindowVisible(bar)) m_preview->page = ::GetScrollPos(bar, SB_CTL) + 1;
    if (format != 0x600) ShowItem(IDC_FD_PAGES, false);
    if (pages > 1 && (d & FLT_CAT_RASTER) && ops.queryPages(m_preview) &&
        (m_preview->fileFlags & FLT_FILE_BROWSE_PAGES)) {
        ShowItem(IDC_FD_PAGES, true);
        // After the page query the file is closed and opened again, so prepareImport works on a
        // newly opened request.
        ops.closeFile(m_preview);
        if (!ops.openFile(m_preview)) {
            noPreview();
            return;
        }
    }
    if (!ops.prepareImport(m_preview)) {
        noPreview();
        return;
    }
    // Page 2 is tried first and kept if its imagePart is 16; otherwise the file is opened again at
    // page 1.
    if (format == 0x700 && pages >= 2) {
        ops.closeFile(m_preview);
        m_preview->page = 2;
        ops.openFile(m_preview);
        if (m_preview->imagePart != 16) {
            ops.closeFile(m_preview);
            m_preview->page = 1;
            ops.openFile(m_preview);
        }
    }
    if (format == 0x304) m_preview->page = 1;
    if (d & FLT_CAT_OTHER2) m_preview->flags |= FLT_REQ_RASTERISE;

    if (ops.importFile(m_preview)) {
        // The dialog takes over the picture: the field is zeroed before closeFile so that the
        // request no longer refers to it, and BmpDestroy frees it later. The size is copied before
        // the close as well.
        BmpImage *image = FltAt<BmpImage>(m_preview->outputData);
        m_preview->outputData = 0;
        m_previewWidth = static_cast<int>(m_preview->width);
        m_previewHeight = static_cast<int>(m_preview->height);
        ops.closeFile(m_preview);
        DestroyProgressBar();
        m_previewImage = image;
        m_previewShown = image != nullptr;
        if (box) ::ShowWindow(box, SW_SHOW);
        ::SetCursor(savedCursor);
        RepaintPreviewBox();
        return;
    }
    DestroyProgressBar();
    // After a failed or stopped import the check box is disabled; a new selection of a single file
    // enables it again.
    EnableItem(IDC_FD_PREVIEW, false);
    if (box) ::ShowWindow(box, SW_SHOW);
    ops.closeFile(m_preview);
    m_previewShown = false;
    ::SetCursor(savedCursor);
    RepaintPreviewBox();
}

// Draws the picture centred and in proportion, or a cross when there is none. A 200 by 100 picture
// in a 96 by 96 box gets h = 96 * 100 / 200 = 48 and starts 24 pixels down. The scaling counts on
// the square box made by SizePreviewBox.
void ImportFileDialog::PaintPreview(HDC dc, const RECT &box) {
    const int boxW = box.right - box.left, boxH = box.bottom - box.top;
    HBRUSH window = ::GetSysColorBrush(COLOR_WINDOW);
    ::FillRect(dc, &box, window);
    bool drawn = false;
    if (Checked(IDC_FD_PREVIEW) && m_previewShown && m_previewImage && m_previewWidth > 0 && m_previewHeight > 0) {
        int w = boxW, h = boxH;
        if (m_previewHeight > m_previewWidth)
            w = static_cast<int>(static_cast<int64_t>(boxW) * m_previewWidth / m_previewHeight);
        else
            h = static_cast<int>(static_cast<int64_t>(boxH) * m_previewHeight / m_previewWidth);
        // A side that rounds to nothing has no picture to show.
        if (w > 0 && h > 0) {
            const int x = box.left + (boxW - w) / 2, y = box.top + (boxH - h) / 2;
            BmpDisplay *display = BmpCreateDisplay();
            if (display) {
                // The target's corners are inclusive, hence the - 1.
                const BmpRect target = {x, y, x + w - 1, y + h - 1};
                drawn = BmpDrawToDC(display, dc, m_previewImage, &target, nullptr) != 0;
                BmpDestroyDisplay(display);
            }
        }
    }
    // A failed draw also ends here, so the box is filled again before the two diagonals are drawn.
    if (!drawn) {
        ::FillRect(dc, &box, window);
        ::MoveToEx(dc, box.left, box.top, nullptr);
        ::LineTo(dc, box.right, box.bottom);
        ::MoveToEx(dc, box.left, box.bottom - 1, nullptr);
        ::LineTo(dc, box.right, box.top - 1);
    }
}

void ImportFileDialog::OnPaint() { Default(); }

// RepaintPreviewBox leads here: invalidating the owner-drawn box makes the system ask for it to be
// drawn.
void ImportFileDialog::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
    if (id != IDC_FD_PREVIEW_BOX || !item) {
        Default();
        return;
    }
    PaintPreview(item->hDC, item->rcItem);
}

void ImportFileDialog::OnPreviewCheck() {
    UpdatePreview();
    RepaintPreviewBox();
}

// Works out the bar's new position, then imports the preview again, since UpdatePreview takes the
// page from the bar.
void ImportFileDialog::OnHScroll(UINT code, UINT position, CScrollBar *) {
    HWND bar = Item(IDC_FD_PAGES);
    if (!bar) return;
    int low = 0, high = 0;
    ::GetScrollRange(bar, SB_CTL, &low, &high);
    int pos = ::GetScrollPos(bar, SB_CTL);
    switch (code) {
        case SB_LINELEFT: --pos; break;
        case SB_LINERIGHT: ++pos; break;
        // A page step jumps to the end of the range, just as SB_LEFT and SB_RIGHT do.
        case SB_PAGELEFT:
        case SB_LEFT: pos = 0; break;
        case SB_PAGERIGHT:
        case SB_RIGHT: pos = high; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: pos = static_cast<int>(position); break;
        case SB_ENDSCROLL: break;
        default: return;
    }
    // Covers a step beyond either end: a line left from 0 gives -1, which becomes 0 again.
    if (pos < low) pos = low;
    if (pos > high) pos = high;
    ::SetScrollPos(bar, SB_CTL, pos, TRUE);
    RepaintPreviewBox();
    UpdatePreview();
}

// Tells whether the whole selection reached m_ofn's buffer. In a multiple-selection dialog the
// names must need no more than nMaxFile bytes, and the buffer must hold the two zeros that end a
// list.
bool ImportFileDialog::SelectionFits() {
    if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT)) return true;
    // The system cuts a selection longer than the buffer without telling: measure the
    // folder and the quoted names ourselves.
    static char typedNames[FDS_MULTI_PATH_SIZE * 4];
    char folder[MAX_PATH * 2] = "";
    typedNames[0] = '\0';
    if (::SendMessageA(m_hWnd, CDM_GETSPEC, sizeof typedNames, reinterpret_cast<LPARAM>(typedNames)) < 0)
        typedNames[0] = '\0';
    const LRESULT folderLength =
        ::SendMessageA(m_hWnd, CDM_GETFOLDERPATH, sizeof folder, reinterpret_cast<LPARAM>(folder));
    size_t needed = 0;
    // Without quotes there is a single name: needed stays 0 and the search for the two zeros
    // decides.
    if (std::strchr(typedNames, '"')) {
        // The 2 is the folder's own zero and the list's closing one; each name then adds its
        // length and a zero. C:\pics with a.tif and b.tif needs 7 + 2 + 6 + 6 = 21 bytes.
        needed = (folderLength > 0 ? std::strlen(folder) : 0) + 2;
        for (const char *p = typedNames; (p = std::strchr(p, '"')) != nullptr;) {
            const char *end = std::strchr(p + 1, '"');
            if (!end) break;
            needed += static_cast<size_t>(end - p - 1) + 1;
            p = end + 1;
        }
    }
    const char *buffer = m_ofn.lpstrFile;
    bool terminated = false;
    // The bound on i + 1 keeps the second of the two reads inside the buffer.
    for (DWORD i = 0; i + 1 < m_ofn.nMaxFile && !terminated; ++i) terminated = !buffer[i] && !buffer[i + 1];
    return needed <= m_ofn.nMaxFile && terminated;
}

bool ImportFileDialog::SeveralFilesChosen() {
    if (!(m_ofn.Flags & OFN_ALLOWMULTISELECT)) return false;
    // The system quotes each name of a selection of several files.
    static char selection[FDS_MULTI_PATH_SIZE * 2];
    selection[0] = '\0';
    if (::SendMessageA(m_hWnd, CDM_GETFILEPATH, sizeof selection, reinterpret_cast<LPARAM>(selection)) < 0)
        selection[0] = '\0';
    int quotes = 0;
    for (const char *p = selection; (p = std::strchr(p, '"')) != nullptr; ++p) ++quotes;
    // Two names bring four quotes; one quoted name brings two and still counts as a single file.
    return quotes >= 4;
}

// Answers TRUE to keep the dialog open and FALSE to let it close. It stores the options in the
// settings file, the request and the settings record; HandOver fills in the path and the format
// when the window is destroyed.
BOOL ImportFileDialog::OnFileNameOK() {
    if (!m_newShell) {
        m_result = 1;
        if (HWND w = Item(IDC_FD_ACTION)) m_action = static_cast<int>(::SendMessageA(w, CB_GETCURSEL, 0, 0));
        if (m_action < 0) m_action = 0;
        char *buffer = m_ofn.lpstrFile;
        // A buffer without a zero was filled to its end, so the selection did not fit. The test
        // comes before the buffer is read as a string.
        if (::memchr(buffer, '\0', m_ofn.nMaxFile) == nullptr) {
            UiMessageBox(m_hWnd, ResourceText(IDS_FD_TOO_MANY_FILES), m_settings->title, MB_OK | MB_ICONEXCLAMATION);
            m_result = 0;
            return TRUE;
        }
        char folder[MAX_PATH] = "";
        lstrcpynA(folder, buffer, static_cast<int>(m_ofn.nFileOffset < MAX_PATH ? m_ofn.nFileOffset + 1 : MAX_PATH));
        WriteKey(IDS_FD_KEY_FOLDER, folder);
        if (m_settings->options & FDS_OPT_MULTIPLE) {
            // "folder name1 name2": each name zero-terminated, a second zero at the end.
            const size_t length = std::strlen(buffer);
            // Each space parts two entries, so C:\PICS A.TIF B.TIF counts 2, the number of files.
            // Above 1 the action becomes 0, as crop and resample work on one picture.
            int names = 0;
            for (size_t i = 0; i < length; ++i)
                if (buffer[i] == ' ') {
                    buffer[i] = '\0';
                    ++names;
                }
            // The zero at length is already there; this adds the second one when there is room for
            // it.
            if (length + 1 < m_ofn.nMaxFile) buffer[length + 1] = '\0';
            if (names > 1) m_action = 0;
        }
        WriteKeyNumber(IDS_FD_KEY_ACTION, m_action);
        return FALSE;
    }

    // Tested before anything is written, so a refused selection leaves the stored settings as they
    // were.
    if (!SelectionFits()) {
        UiMessageBox(m_hWnd, ResourceText(IDS_FD_TOO_MANY_FILES), m_settings->title, MB_OK | MB_ICONEXCLAMATION);
        m_result = 0;
        return TRUE;
    }
    WriteKeyNumber(IDS_FD_KEY_DETAILS, m_detailsExpanded ? 1 : 0);
    const bool noDialog = Checked(IDC_FD_NO_RASTER_DIALOG);
    WriteKeyNumber(IDS_FD_KEY_NO_RASTER_DIALOG, noDialog ? 1 : 0);
    // The bit is set but not cleared here, so one the caller has set stays.
    if (noDialog) m_request->flags |= FLT_REQ_NO_RASTER_DIALOG;
    WriteKeyNumber(IDS_FD_KEY_PREVIEW, Checked(IDC_FD_PREVIEW) ? 1 : 0);
    const CString folder = GetFolderPath();
    WriteKey(IDS_FD_KEY_FOLDER, folder);
    // Also renews the text that m_ofn.lpstrInitialDir points to.
    lstrcpynA(static_cast<char *>(m_folderBuffer), folder, MAX_PATH);
    if (HWND w = Item(IDC_FD_ACTION)) m_action = static_cast<int>(::SendMessageA(w, CB_GETCURSEL, 0, 0));
    // The crop and resample actions work on one picture: several files are imported as
    // they are, whatever the list still shows.
    if (m_action < 0 || (m_settings->options & FDS_OPT_NO_ACTIONS) || SeveralFilesChosen()) m_action = 0;
    WriteKeyNumber(IDS_FD_KEY_ACTION, m_action);
    if (HWND w = Item(IDC_FD_REQUEST_BIT))
        if (::IsWindowVisible(w) && ::IsWindowEnabled(w) && Checked(IDC_FD_REQUEST_BIT)) m_request->flags |= 0x1;
    if (m_settings->options & FDS_OPT_RADIO_GROUP) {
        const uint32_t choice = Checked(IDC_FD_RADIO0) ? 0 : Checked(IDC_FD_RADIO2) ? 2 : 1;
        m_settings->radioChoice = choice;
        WriteKeyNumber(IDS_FD_KEY_RADIO, static_cast<int>(choice));
    }
    HWND bar = Item(IDC_FD_PAGES);
    if (bar && ::IsWindowVisible(bar)) m_request->page = static_cast<uint32_t>(::GetScrollPos(bar, SB_CTL) + 1);
    // Must follow the assignment above, which it overrides: where the page box is shown but not
    // ticked, the page becomes 0.
    if (HWND check = Item(IDC_FD_PAGE_CHECK))
        if (::IsWindowVisible(check))
            m_request->page = Checked(IDC_FD_PAGE_CHECK) && bar ? static_cast<uint32_t>(::GetScrollPos(bar, SB_CTL) + 1) : 0;
    if (m_settings->options & FDS_OPT_VALUE_GROUP) {
        // Unit 0 means no value was given, 1 inches and 2 millimetres, and the number is read in
        // that same unit. A missing unit list, or one with no selection, counts as inches.
        m_settings->optionValue = 0.0;
        m_settings->optionUnit = 0;
        HWND option = Item(IDC_FD_OPTION);
        if (option && ::IsWindowEnabled(option) && Checked(IDC_FD_OPTION)) {
            HWND units = Item(IDC_FD_OPTION_UNIT);
            const bool first = !units || ::SendMessageA(units, CB_GETCURSEL, 0, 0) <= 0;
            m_settings->optionUnit = first ? 1 : 2;
            m_settings->optionValue =
                NumboxGetValue(templateWindow(), IDC_FD_OPTION_VALUE, first ? UNIT_INCH : UNIT_MILLIMETRE);
        }
    }
    m_result = 1;
    return FALSE;
}

// The result is set before the command is sent because IDOK leads to OnFileNameOK, which may
// refuse and put it back to 0. The system's own button is hidden, but its command still works.
void ImportFileDialog::OnAccept() {
    m_result = 1;
    ::SendMessageA(m_hWnd, WM_COMMAND, IDOK, 0);
}

void ImportFileDialog::OnCancelButton() {
    m_result = 0;
    ::SendMessageA(m_hWnd, WM_COMMAND, IDCANCEL, 0);
}

void ImportFileDialog::OnOptionCheck() {
    const bool on = Checked(IDC_FD_OPTION);
    NumboxEnable(templateWindow(), IDC_FD_OPTION_VALUE, on);
    EnableItem(IDC_FD_OPTION_UNIT, on);
}

// Completes the caller's request and runs the chosen action on a separate work request, so a
// cancelled action leaves the caller's rectangle alone. On success the caller owns the path block;
// when m_result ends as 0 the block is freed here.
void ImportFileDialog::HandOver() {
    FilterRequest *caller = m_request;
    FilterRequest *work = static_cast<FilterRequest *>(GlobalAlloc(GPTR, sizeof(FilterRequest)));
    if (!work) {
        m_result = 0;
        return;
    }
    m_settings->fileNameOffset = m_ofn.nFileOffset;
    char *path = static_cast<char *>(GlobalAlloc(GPTR, m_ofn.nMaxFile));
    if (!path) {
        GlobalFree(work);
        m_result = 0;
        return;
    }
    // The whole buffer is copied because a multiple selection has zeros between its names; a
    // string copy would stop after the folder.
    std::memcpy(path, m_ofn.lpstrFile, m_ofn.nMaxFile);
    caller->fileName = AddressOf(path);
    caller->formatId = m_format;

    // The manager keeps the type and the folder for the rest of the session.
    FilterDialogState &state = const_cast<FilterDialogState &>(FilterManager::Instance().importDialog());
    state.first = m_ofn.nFilterIndex;
    if (m_ofn.nFileOffset > 0 && m_ofn.nFileOffset <= m_ofn.nMaxFile) {
        if (char *folder = static_cast<char *>(GlobalAlloc(GPTR, m_ofn.nFileOffset + 1))) {
            // The count includes the terminator, so the separator before the name is left out:
            // offset 8 in C:\pics\a.tif copies the 7 characters of C:\pics.
            lstrcpynA(folder, path, static_cast<int>(m_ofn.nFileOffset));
            const size_t n = std::strlen(folder);
            if (n > 3 && folder[n - 1] == '\\') folder[n - 1] = '\0';
            // The old folder is freed once the new one exists, so a failed allocation keeps the
            // folder remembered so far.
            if (state.folder) GlobalFree(state.folder);
            state.folder = folder;
        }
    }

    HWND bar = Item(IDC_FD_PAGES);
    if (m_action == 1) {
        work->size = sizeof(FilterRequest);
        work->fileName = caller->fileName;
        work->formatId = m_format;
        work->page = caller->page;
        work->pageCount = static_cast<uint32_t>(m_pageCount);
        work->flags = 0x24;
        work->settingsFile = caller->settingsFile;
        work->hostTable = caller->hostTable;
        // For this format the bar's page is used even when the unticked page box has set the
        // caller's page to 0.
        if (m_format == 0x600 && bar) work->page = static_cast<uint32_t>(::GetScrollPos(bar, SB_CTL) + 1);
        // The crop dialog gets a request that has not been opened here, unlike the resample dialog
        // below.
        if (CropDialog(work, this).DoModal() == IDOK) {
            std::memcpy(caller->rect, work->rect, sizeof work->rect);
            caller->flags |= FLT_REQ_NO_RASTER_DIALOG;
        } else {
            // Cancelling the crop cancels the whole import, not just the cropping.
            m_result = 0;
            caller->errorNumber = FLT_ERR_CANCELLED;
        }
        m_settings->action = 1;
    } else if (m_action == 2) {
        work->size = sizeof(FilterRequest);
        work->fileName = caller->fileName;
        work->formatId = m_format;
        work->settingsFile = caller->settingsFile;
        work->hostTable = caller->hostTable;
        // The resample dialog is given an opened file. If opening fails, the filter's own error
        // number goes to the caller instead of the cancelled one.
        if (!Ops().openFile(work)) {
            caller->errorNumber = work->errorNumber;
            caller->flags |= FLT_REQ_NO_RASTER_DIALOG;
            m_result = 0;
        } else {
            work->flags = FLT_REQ_NO_RASTER_DIALOG;
            caller->flags |= FLT_REQ_NO_RASTER_DIALOG;
            if (ResampleDialog(work, this).DoModal() == IDOK) {
                std::memcpy(caller->rect, work->rect, sizeof work->rect);
                caller->xResolution = work->xResolution;
                caller->yResolution = work->yResolution;
                caller->flags |= FLT_REQ_CROP_UNCLIPPED;
            } else {
                m_result = 0;
                caller->errorNumber = FLT_ERR_CANCELLED;
            }
        }
        // Reached after a failed open as well; the error number and the results have been copied
        // by then.
        Ops().closeFile(work);
        m_settings->action = 2;
    } else if (m_action == 3) {
        m_settings->action = 3;
    }
    GlobalFree(work);
    if (!m_result) {
        // Nothing was chosen after all: the caller gets no path to free.
        GlobalFree(path);
        caller->fileName = 0;
    }
}

// HandOver comes first because it reads the page bar through g_templateWnd, which is cleared
// below. Without a choice the request is marked as cancelled, unless it already carries an error.
void ImportFileDialog::OnDestroy() {
    if (m_result == 1) HandOver();
    else if (m_request->errorNumber == 0) m_request->errorNumber = FLT_ERR_CANCELLED;
    DestroyProgressBar();
    if (m_previewImage) BmpDestroy(m_previewImage);
    m_previewImage = nullptr;
    m_previewShown = false;
    Default();
    g_templateWnd = nullptr;
    g_dialogWnd = nullptr;
    g_previewCancel = false;
}

// Describes the filter of the selected type. If the type has none, the chosen file is opened just
// to learn its format.
void ImportFileDialog::OnFilterInfo() {
    LookUpTypeFormat();
    uint32_t format = m_format;
    if (!format && m_path[0]) {
        FilterRequest request = {};
        request.size = sizeof request;
        request.flags = 0x4;
        request.fileName = AddressOf(m_path);
        request.settingsFile = m_request->settingsFile;
        request.hostTable = m_request->hostTable;
        if (Ops().openFile(&request)) format = request.formatId;
        Ops().closeFile(&request);
    }
    FilterInfoDialog dialog(format, this);
    FileDialogRunDialog(dialog);
}

// Reads the settings once for each dialog, so a later call does not replace folders edited
// meanwhile.
void ImportFileDialog::LoadFolderList() {
    if (m_foldersLoaded) return;
    FolderListRead(SettingsPath(), m_folders);
    m_foldersLoaded = true;
}

// Slot i gets the command 10000 + i even when empty slots before it are skipped, and 10005 opens
// the editor. The choice arrives in OnFolderEntry.
void ImportFileDialog::OnFolderMenu() {
    LoadFolderList();
    HMENU menu = ::CreatePopupMenu();
    if (!menu) return;
    int entries = 0;
    for (int i = 0; i < 5; ++i) {
        if (!m_folders[i]) continue;
        char shown[32];
        ShortenPathForDisplay(m_folders[i], shown, 26);
        ::AppendMenuA(menu, MF_STRING, 10000 + i, shown);
        ++entries;
    }
    if (entries) ::AppendMenuA(menu, MF_SEPARATOR, 0, nullptr);
    ::AppendMenuA(menu, MF_STRING, 10005, ResourceText(IDS_FD_EDIT_FOLDERS));
    RECT r = {};
    if (HWND button = Item(IDC_FD_FOLDERS)) ::GetWindowRect(button, &r);
    ::TrackPopupMenu(menu, TPM_LEFTALIGN | TPM_TOPALIGN, r.left, r.bottom, 0, m_hWnd, nullptr);
    ::DestroyMenu(menu);
}

void ImportFileDialog::OnFolderEntry(UINT id) {
    if (id != 10005) return;  // the listed folders carry no action
    LoadFolderList();
    // The dialog edits m_folders in place and collects its rows on Cancel too, so the list is
    // written whatever the answer.
    FolderListDialog dialog(m_folders, this);
    FileDialogRunDialog(dialog);
    FolderListWrite(SettingsPath(), m_folders);
}

BOOL ImportFileDialog::OnHelpInfo(HELPINFO *info) {
    char helpFile[MAX_PATH] = "";
    HelpGetFilePath(helpFile, sizeof helpFile);
    HelpWmHelp(UtilGetResourceModule(), helpFile, 0, info, IDD_FILEDLG_EXPLORER);
    return FALSE;
}

void ImportFileDialog::OnContextMenu(CWnd *window, CPoint point) {
    char helpFile[MAX_PATH] = "";
    HelpGetFilePath(helpFile, sizeof helpFile);
    // The point is packed again into the layout of WM_CONTEXTMENU's lParam.
    HelpWmContextMenu(UtilGetResourceModule(), helpFile, window ? window->GetSafeHwnd() : nullptr,
                      MAKELPARAM(point.x, point.y), IDD_FILEDLG_EXPLORER);
}

/* ---- FilterInfoDialog ---- */

FilterInfoDialog::FilterInfoDialog(uint32_t formatId, CWnd *parent) : CDialog(IDD_FILTER_INFO, parent), m_formatId(formatId) {}

BOOL FilterInfoDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    FilterDescription description = {};
    // Format 0, or one without a description, leaves the template's own texts; a missing text
    // within a description is shown blank.
    if (m_formatId && Ops().getFilterInfo(m_formatId, &description)) {
        const int ids[4] = {IDC_FD_INFO_TEXT0, IDC_FD_INFO_TEXT1, IDC_FD_INFO_TEXT2, IDC_FD_INFO_TEXT3};
        for (int i = 0; i < 4; ++i) SetDlgItemText(ids[i], description.texts[i] ? description.texts[i] : "");
    }
    return TRUE;
}

/* ---- Folder list ---- */

void FolderListRead(const char *settingsFile, char **folders) {
    // The old strings are freed first, so on entry each of the five slots must be null or hold a
    // string from the C heap.
    FolderListFree(folders);
    const CString section = ResourceText(IDS_FD_FOLDER_SECTION);
    for (int i = 0; i < 5; ++i) {
        char value[MAX_PATH] = "";
        if (settingsFile && settingsFile[0])
            GetPrivateProfileStringA(section, ResourceText(IDS_FD_FOLDER_KEY_FIRST + i), "", value,
                                     sizeof value, settingsFile);
        // An empty value leaves its slot null, so there may be gaps. FolderListFree releases the
        // copy.
        if (value[0]) folders[i] = _strdup(value);
    }
}

// All five keys are written: a null slot becomes an empty value, which replaces an older entry and
// is read back as null.
void FolderListWrite(const char *settingsFile, char *const *folders) {
    if (!settingsFile || !settingsFile[0]) return;
    const CString section = ResourceText(IDS_FD_FOLDER_SECTION);
    for (int i = 0; i < 5; ++i)
        WritePrivateProfileStringA(section, ResourceText(IDS_FD_FOLDER_KEY_FIRST + i), folders[i] ? folders[i] : "",
                                   settingsFile);
}

// Each slot is set to null after its string is freed, so the array can be freed again or refilled.
void FolderListFree(char **folders) {
    for (int i = 0; i < 5; ++i) {
        std::free(folders[i]);
        folders[i] = nullptr;
    }
}

BEGIN_MESSAGE_MAP(FolderListDialog, CDialog)
ON_BN_CLICKED(IDC_FD_NEW, OnNew)
ON_BN_CLICKED(IDC_FD_DELETE, OnDelete)
END_MESSAGE_MAP()

FolderListDialog::FolderListDialog(char **folders, CWnd *parent) : CDialog(IDD_FOLDER_LIST, parent), m_folders(folders) {}

FolderListDialog::~FolderListDialog() = default;

BOOL FolderListDialog::OnInitDialog() {
    CDialog::OnInitDialog();
    m_list.Attach(::GetDlgItem(m_hWnd, IDC_FD_FOLDER_LIST));
    if (m_images.Create(IDB_FOLDER_LIST, 16, 0, RGB(192, 192, 192))) m_list.SetImageList(&m_images, LVSIL_SMALL);
    // Empty slots get no row, so a row's number can differ from its slot's; Collect then stores
    // the rows without those gaps.
    for (int i = 0; i < 5; ++i)
        if (m_folders[i]) m_list.InsertItem(m_list.GetItemCount(), m_folders[i], 0);
    return TRUE;
}

void FolderListDialog::OnNew() {
    const int count = m_list.GetItemCount();
    // Collect keeps five rows, the size of the folder array, so a sixth would be lost.
    if (count >= 5) return;
    const int item = m_list.InsertItem(count, ResourceText(IDS_FD_NEW_FOLDER), 0);
    if (item < 0) return;
    // A list view needs the focus before it will start editing a label.
    m_list.SetFocus();
    m_list.EditLabel(item);
}

void FolderListDialog::OnDelete() {
    // Goes from last to first because a deletion moves the later rows up: with row 1 gone, row 2
    // would become 1 and be missed.
    for (int item = m_list.GetItemCount() - 1; item >= 0; --item)
        if (m_list.GetItemState(item, LVIS_SELECTED) & LVIS_SELECTED) m_list.DeleteItem(item);
}

// Stores an edited label itself and answers FALSE, so the control does not apply the text a second
// time.
BOOL FolderListDialog::OnNotify(WPARAM wParam, LPARAM lParam, LRESULT *pResult) {
    const NMHDR *header = reinterpret_cast<const NMHDR *>(lParam);
    if (header && header->idFrom == IDC_FD_FOLDER_LIST && header->code == LVN_ENDLABELEDITA) {
        const NMLVDISPINFOA *info = reinterpret_cast<const NMLVDISPINFOA *>(lParam);
        // An edit ended without text changes nothing.
        if (info->item.pszText && info->item.pszText[0]) m_list.SetItemText(info->item.iItem, 0, info->item.pszText);
        *pResult = FALSE;
        return TRUE;
    }
    return CDialog::OnNotify(wParam, lParam, pResult);
}

// Replaces the caller's folders with the texts of the rows. The window is tested first, so that
// without a list to read the folders are not thrown away.
void FolderListDialog::Collect() {
    if (!m_list.GetSafeHwnd()) return;
    FolderListFree(m_folders);
    const int count = m_list.GetItemCount();
    for (int i = 0; i < count && i < 5; ++i) {
        const CString text = m_list.GetItemText(i, 0);
        if (!text.IsEmpty()) m_folders[i] = _strdup(text);
    }
}

void FolderListDialog::OnOK() {
    Collect();
    CDialog::OnOK();
}

// The rows are collected on Cancel as well; the two buttons differ in DoModal's answer, not in the
// folders kept.
void FolderListDialog::OnCancel() {
    Collect();
    CDialog::OnCancel();
}

/* ---- The filter API's dialog ---- */

int FltRunFileDialog(FilterRequest *request, HWND parent, FltDialogRecord *dialog) {
    if (!request || !dialog) return 0;
    FilterManager &manager = FilterManager::Instance();
    if (!request->settingsFile) request->settingsFile = AddressOf(manager.settingsFile());
    // The caller's record is used in place as the settings, so what the dialog writes there, such
    // as the action and the option value, reaches the caller.
    FileDialogSettings *settings = reinterpret_cast<FileDialogSettings *>(dialog);
    int result = 0;
    // The number box in the template needs its window class before the dialog is created. The
    // handlers below fall through to the matching unregister call.
    NumboxRegisterClass();
    try {
        ResourceModuleScope scope;
        ImportFileDialog *fileDialog = new ImportFileDialog(request, settings, parent ? CWnd::FromHandle(parent) : nullptr);
        const int answer = fileDialog->DoModal();
        // Read after DoModal, because HandOver can still change it while the window is being
        // destroyed, and before the object is deleted.
        result = fileDialog->result();
        if (answer != IDOK && result) {
            // The system refused what it had accepted (a selection too long for the buffer).
            if (request->fileName) GlobalFree(FltAt<void>(request->fileName));
            request->fileName = 0;
            result = 0;
        }
        delete fileDialog;
    } catch (const CException &) {
        result = 0;
    } catch (const std::bad_alloc &) {
        result = 0;
    }
    NumboxUnregisterClass();
    return result;
}
