/*
 * Reads the catalogue of installed map domains from the settings file, lets the user edit it in a
 * dialog and writes the result back. DomainMgrRunInstall drives it: the dialog's constructor loads
 * names and overlay paths into parallel arrays, its handlers change those arrays, and after OK
 * DomainMgrInstall deletes the old entries and sections before writing the new ones. The offered
 * name is global state through which the overlay file dialog hands its name box to OnInstall. Both
 * file dialogs are started through one replaceable runner. Catalogue entries are numbered from 1,
 * arrays from 0.
 */
#include "app/domainmgr.h"

#include <windows.h>

#include <cstdio>
#include <cstring>

#include "base/base.h"
#include "app/registry.h"
#include "resources/resource.h"

namespace {

const char kCountKey[] = "Domains";
const int kMaxDomains = 32767;  // the registry reads no more
const int kNameLength = 80;     // the registry reads list values up to 79 characters
const int kValueLength = 256;   // what the manager reads of a catalogue value

// Sections of the settings file that are not domains: the catalogue's list and the
// preferences, which share the file.
const char *const kPreferenceSections[] = {"General", "Default Legend Colors", "Default Background Colors"};

// Filled by the overlay file dialog while its controls exist, and read by OnInstall after that
// dialog has closed.
char g_offeredName[kNameLength] = "";

int DefaultRunner(CFileDialog *dialog, int) { return dialog->DoModal(); }
DomainFileDialogRunner g_fileDialogRunner = &DefaultRunner;

int RunFileDialog(CFileDialog *dialog, int kind) {
    return (g_fileDialogRunner != nullptr ? g_fileDialogRunner : &DefaultRunner)(dialog, kind);
}

CString ListSection() { return CString(LoadStr(IDS_CAT_LIST_SECTION)); }

// Builds the key of list entry n, counted from 1: entry 3 is stored under "Domain3".
CString DomainKey(int n) {
    char key[32];
    std::snprintf(key, sizeof key, "Domain%d", n);
    return CString(key);
}

// Reads the directory entry without opening the file, so a file another program holds locked still
// counts as found. A folder of that name does not.
bool FileFound(const char *path) {
    WIN32_FIND_DATAA data;
    HANDLE find = FindFirstFileA(path, &data);
    if (find == INVALID_HANDLE_VALUE) return false;
    FindClose(find);
    return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
}

// Expands both paths to full form and compares them as text, ignoring case; "maps\..\a.zr" and
// "A.ZR" match. A path that cannot be expanded counts as different, so the caller goes on to
// CopyFileA, which reports its own failure.
bool SamePath(const char *a, const char *b) {
    char fullA[MAX_PATH * 2] = "", fullB[MAX_PATH * 2] = "";
    if (GetFullPathNameA(a, sizeof fullA, fullA, nullptr) == 0) return false;
    if (GetFullPathNameA(b, sizeof fullB, fullB, nullptr) == 0) return false;
    return lstrcmpiA(fullA, fullB) == 0;
}

void ShowCopyFailure(HWND owner, const char *source, const char *folder) {
    char text[1200];
    // The string resource is the format here: it has to hold two %s, first the source and then the
    // folder. Longer texts are cut to the buffer.
    std::snprintf(text, sizeof text, LoadStr(IDS_DOMAIN_COPY_FAILED), source, folder);
    UiMessageBox(owner, text, CString(LoadStr(IDS_APP_PRODUCT_NAME)), MB_OK | MB_ICONEXCLAMATION);
}

// Copies one file into the folder (ending in a backslash) under its own name; the
// copy's path, or empty after a failure (already shown).
CString CopyIntoFolder(HWND owner, const char *source, const CString &folder) {
    CString name;
    // An empty folder is refused because the target would then be a bare file name, and the copy
    // would land in the current directory.
    if (folder.IsEmpty() || !DomainMgrTargetName(source, name)) {
        ShowCopyFailure(owner, source, folder);
        return CString();
    }
    CString target = folder + name;
    // A file already in the folder is its own copy: copying it onto itself would fail.
    if (SamePath(source, target) && FileFound(source)) return target;
    // FALSE lets the copy replace a file of the same name already in the folder, so installing
    // again refreshes it.
    if (!CopyFileA(source, target, FALSE)) {
        ShowCopyFailure(owner, source, folder);
        return CString();
    }
    return target;
}

}  // namespace

/* ---- Helpers ------------------------------------------------------------------------ */

DomainFileDialogRunner DomainMgrSetFileDialogRunner(DomainFileDialogRunner runner) {
    // The previous runner goes back to the caller so that it can be put back afterwards.
    DomainFileDialogRunner previous = g_fileDialogRunner;
    g_fileDialogRunner = runner != nullptr ? runner : &DefaultRunner;
    return previous;
}

const char *DomainMgrGetOfferedName() { return g_offeredName; }

void DomainMgrSetOfferedName(const char *name) {
    // Cuts the name to 79 characters and the terminator. Null is stored as an empty name, which
    // OnInstall answers with its "no name" message.
    lstrcpynA(g_offeredName, name != nullptr ? name : "", sizeof g_offeredName);
}

CString DomainNameFromFileName(const char *fileName) {
    CString name(fileName != nullptr ? fileName : "");
    // Only the last point counts: "coast.v2.zr" offers "coast.v2", while ".zr" offers an empty
    // name.
    int dot = name.ReverseFind('.');
    return dot >= 0 ? name.Left(dot) : name;
}

CString DomainIndexFilePath(const char *overlayPath, int n) {
    CString path(overlayPath != nullptr ? overlayPath : "");
    if (path.GetLength() < 2 || (n != 1 && n != 2)) return CString();
    // The cut of two characters fits the extension "ZR": "C:\MAPS\COAST.ZR" gives
    // "C:\MAPS\COAST.DB1" for n = 1. The point stays because it lies before the cut.
    return path.Left(path.GetLength() - 2) + (n == 1 ? "DB1" : "DB2");
}

BOOL DomainMgrTargetName(const char *path, CString &name) {
    // Emptied first, so a FALSE answer never leaves an earlier name behind.
    name.Empty();
    if (path == nullptr) return FALSE;
    const char *start = path;
    // Steps by whole characters: in double-byte code pages the second byte of a character can
    // equal a backslash and must not be taken for a separator.
    for (const char *p = path; *p != '\0'; p = CharNextA(p))
        if (*p == '\\' || *p == '/') start = p + 1;
    CString candidate(start);
    // The colon test also catches a drive-relative path such as "C:coast.zr", which has no
    // separator and so arrives here whole.
    if (candidate.IsEmpty() || candidate == "." || candidate == ".." || candidate.Find(':') >= 0)
        return FALSE;
    name = candidate;
    return TRUE;
}

BOOL DomainMgrIsReservedSection(const char *section) {
    if (section == nullptr) return FALSE;
    // Compared without case because the profile functions also ignore it in section names.
    if (lstrcmpiA(section, ListSection()) == 0) return TRUE;
    for (const char *reserved : kPreferenceSections)
        if (lstrcmpiA(section, reserved) == 0) return TRUE;
    return FALSE;
}

BOOL DomainMgrIsUsableName(const char *name) {
    if (name == nullptr || name[0] == '\0') return FALSE;
    const size_t length = std::strlen(name);
    if (length >= static_cast<size_t>(kNameLength)) return FALSE;
    // The profile functions strip outer blanks and treat a line starting with a semicolon as a
    // comment, so such a name would not read back from the list as written.
    if (name[0] == ' ' || name[length - 1] == ' ' || name[0] == ';') return FALSE;
    // Read as unsigned bytes; as signed ones, accented letters above 0x7F would be negative and
    // fail the control character test. Brackets are refused because they delimit section headers.
    for (const unsigned char *p = reinterpret_cast<const unsigned char *>(name); *p != 0; ++p)
        if (*p < 0x20 || *p == '[' || *p == ']') return FALSE;
    return !DomainMgrIsReservedSection(name);
}

int DomainMgrReadDomainCount() {
    CString catalogue = AppCataloguePath();
    if (catalogue.IsEmpty()) return 0;
    int count = static_cast<int>(GetPrivateProfileIntA(ListSection(), kCountKey, 0, catalogue));
    // The cast turns a stored "-1" back into a negative number, which reads as 0; 40000 is held at
    // 32767.
    return count < 0 ? 0 : count > kMaxDomains ? kMaxDomains : count;
}

/* ---- Installing ---------------------------------------------------------------------- */

int DomainMgrInstall(const CStringArray &names, const CStringArray &paths, int count, BOOL filesStay,
                     const char *destinationDir, HWND owner) {
    const CString catalogue = AppCataloguePath();
    if (catalogue.IsEmpty()) {
        // Without a configuration folder the profile calls would write the Windows
        // folder's file.
        UiMessageBox(owner, LoadStr(IDS_DOMAIN_NO_CATALOGUE), CString(LoadStr(IDS_APP_PRODUCT_NAME)),
                     MB_OK | MB_ICONSTOP);
        return 0;
    }
    const CString section = ListSection();
    // The count is cut to the shorter array, so that names[i] and paths[i] both exist for every i
    // in the loop below.
    if (count < 0) count = 0;
    if (count > names.GetSize()) count = static_cast<int>(names.GetSize());
    if (count > paths.GetSize()) count = static_cast<int>(paths.GetSize());

    // The old count has to be read before the new one replaces it. Going from five domains to
    // three, Domain4 and Domain5 would otherwise stay in the file. The loop also deletes the
    // sections of domains that remain, so what is to be kept must already be in the arrays.
    const int oldCount = DomainMgrReadDomainCount();
    for (int n = 1; n <= oldCount; ++n) {
        char name[kValueLength] = "";
        GetPrivateProfileStringA(section, DomainKey(n), "", name, sizeof name, catalogue);
        // A hand-edited list naming the list itself or a preference section must not
        // take those with it.
        if (name[0] != '\0' && !DomainMgrIsReservedSection(name))
            WritePrivateProfileStringA(name, nullptr, nullptr, catalogue);
        // A null value deletes the key itself, also where the section it named was spared.
        WritePrivateProfileStringA(section, DomainKey(n), nullptr, catalogue);
    }
    char number[16];
    std::snprintf(number, sizeof number, "%d", count);
    WritePrivateProfileStringA(section, kCountKey, number, catalogue);

    CString folder(destinationDir != nullptr ? destinationDir : "");
    // CopyIntoFolder simply joins folder and name, so "C:\MAPS" needs its backslash here. An empty
    // folder stays empty and is refused there.
    if (!folder.IsEmpty() && folder.Right(1) != "\\" && folder.Right(1) != "/") folder += "\\";

    for (int i = 0; i < count; ++i) {
        const CString &name = names[i];
        CString overlay = paths[i];
        // Index paths come from the original overlay path, and their presence is tested at the
        // source before copying. That test alone decides whether an index key is written.
        CString index[2] = {DomainIndexFilePath(paths[i], 1), DomainIndexFilePath(paths[i], 2)};
        bool present[2] = {!index[0].IsEmpty() && FileFound(index[0]),
                           !index[1].IsEmpty() && FileFound(index[1])};
        if (!filesStay) {
            // The catalogue names the copies: the originals may be on a disk that goes.
            CString copied = CopyIntoFolder(owner, overlay, folder);
            // After a failed copy the catalogue keeps the original path, so the domain still
            // points at its source file.
            if (!copied.IsEmpty()) overlay = copied;
            for (int k = 0; k < 2; ++k) {
                // Tried for an absent index file too, so the user is told of it; its key is left
                // out all the same.
                copied = CopyIntoFolder(owner, index[k], folder);
                if (!copied.IsEmpty() && present[k]) index[k] = copied;
            }
        }
        WritePrivateProfileStringA(section, DomainKey(i + 1), name, catalogue);
        WritePrivateProfileStringA(name, "ZrFiles", "1", catalogue);
        WritePrivateProfileStringA(name, "ZrFile1", overlay, catalogue);
        // Null removes the key, which also clears an index entry in a section of this name that
        // the old list did not mention. The cast gives both branches a pointer type.
        WritePrivateProfileStringA(name, "Index1", present[0] ? static_cast<const char *>(index[0]) : nullptr,
                                   catalogue);
        WritePrivateProfileStringA(name, "Index2", present[1] ? static_cast<const char *>(index[1]) : nullptr,
                                   catalogue);
    }
    UiMessageBox(owner, LoadStr(IDS_DOMAIN_INSTALLED), CString(LoadStr(IDS_APP_PRODUCT_NAME)),
                 MB_OK | MB_ICONINFORMATION);
    return 1;
}

int DomainMgrRunInstall(CWnd *pParent, void (*beforeChange)(void *), void *context) {
    CDomainManagerDialog dialog(pParent);
    if (dialog.DoModal() != IDOK) return 0;
    // Runs after OK but before the first write; a cancelled dialog never reaches it.
    if (beforeChange != nullptr) beforeChange(context);
    return DomainMgrInstall(dialog.m_domainNames, dialog.m_overlayPaths, dialog.m_domainCount,
                            dialog.m_filesStay, dialog.m_destinationDir,
                            pParent != nullptr ? pParent->GetSafeHwnd() : nullptr);
}

/* ---- The dialog -------------------------------------------------------------------------- */

BEGIN_MESSAGE_MAP(CDomainManagerDialog, WProdDialog)
ON_BN_CLICKED(IDC_DOMAIN_COPY, OnCopyFiles)
ON_BN_CLICKED(IDC_DOMAIN_LEAVE, OnLeaveFiles)
ON_BN_CLICKED(IDC_DOMAIN_REMOVE, OnRemove)
ON_LBN_SELCHANGE(IDC_DOMAIN_LIST, OnListSelChange)
ON_BN_CLICKED(IDC_DOMAIN_BROWSE, OnBrowse)
ON_BN_CLICKED(IDC_DOMAIN_INSTALL, OnInstall)
END_MESSAGE_MAP()

CDomainManagerDialog::CDomainManagerDialog(CWnd *pParent)
    : WProdDialog(IDD_DOMAIN_MANAGER, IDR_DOMAIN_MANAGER_MENU, nullptr, FALSE, pParent),
      m_domainCount(0),
      m_filesStay(1) {
    char dir[MAX_PATH] = "";
    CfgGetConfigDir(dir, sizeof dir);
    m_destinationDir = dir;

    const CString catalogue = AppCataloguePath();
    // Without a catalogue the dialog starts with empty lists.
    if (catalogue.IsEmpty()) return;
    const CString section = ListSection();
    const int count = DomainMgrReadDomainCount();
    for (int n = 1; n <= count; ++n) {
        char name[kValueLength] = "", path[kValueLength] = "";
        GetPrivateProfileStringA(section, DomainKey(n), "", name, sizeof name, catalogue);
        // An empty entry names no section; the registry skips it too.
        if (name[0] == '\0') continue;
        // A domain without an overlay path is still listed, with an empty path.
        GetPrivateProfileStringA(name, "ZrFile1", "", path, sizeof path, catalogue);
        m_domainNames.Add(CString(name));
        m_overlayPaths.Add(CString(path));
        // Counts only entries taken over, keeping it equal to the array sizes. Domain1 and Domain3
        // with an empty Domain2 load as two entries and are written back as Domain1 and Domain2.
        ++m_domainCount;
    }
}

CDomainManagerDialog::~CDomainManagerDialog() = default;

void CDomainManagerDialog::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_DOMAIN_DIRECTORY, m_destinationDir);
    // The radio group's index is the value itself: 0 is the copy button that starts the group, 1
    // the one after it. The order of the buttons in the template therefore matters.
    DDX_Radio(pDX, IDC_DOMAIN_COPY, m_filesStay);
}

BOOL CDomainManagerDialog::OnInitDialog() {
    WProdDialog::OnInitDialog();
    // The members must be attached to their controls before the calls below, which work through
    // them.
    m_browseButton.SubclassDlgItem(IDC_DOMAIN_BROWSE, this);
    m_domainList.SubclassDlgItem(IDC_DOMAIN_LIST, this);
    m_directoryBox.SubclassDlgItem(IDC_DOMAIN_DIRECTORY, this);
    EnableDirectoryControls(!m_filesStay);
    // OnRemove uses one index for the list box and both arrays, so the box has to keep the order
    // in which entries are added.
    for (int i = 0; i < m_domainCount && i < m_domainNames.GetSize(); ++i)
        m_domainList.AddString(m_domainNames[i]);
    // Stays disabled until OnListSelChange reports a selection.
    if (CWnd *remove = GetDlgItem(IDC_DOMAIN_REMOVE)) remove->EnableWindow(FALSE);
    return TRUE;
}

void CDomainManagerDialog::EnableDirectoryControls(BOOL enable) {
    // The handle is null until OnInitDialog has attached the control; the call then does nothing.
    if (m_directoryBox.GetSafeHwnd() != nullptr) m_directoryBox.EnableWindow(enable);
    if (m_browseButton.GetSafeHwnd() != nullptr) m_browseButton.EnableWindow(enable);
}

void CDomainManagerDialog::OnCopyFiles() {
    EnableDirectoryControls(TRUE);
    // Set at once rather than at the next data exchange: OnBrowse writes all exchanged members to
    // the controls, and an old value would flip the radio buttons back.
    m_filesStay = 0;
}

void CDomainManagerDialog::OnLeaveFiles() {
    EnableDirectoryControls(FALSE);
    m_filesStay = 1;
}

void CDomainManagerDialog::OnRemove() {
    if (m_domainList.GetSafeHwnd() == nullptr) return;
    const int selected = m_domainList.GetCurSel();
    // GetCurSel answers a negative value when nothing is selected.
    if (selected < 0 || selected >= m_domainCount) return;
    // The list box, both arrays and the count change together, or later indexes would pair a name
    // with another domain's path.
    m_domainList.DeleteString(selected);
    m_overlayPaths.RemoveAt(selected);
    m_domainNames.RemoveAt(selected);
    --m_domainCount;
    // The following entry moves up into the selection: of three, removing index 1 selects the
    // former third. After removing the last entry the index is out of range and nothing is
    // selected.
    m_domainList.SetCurSel(selected);
}

void CDomainManagerDialog::OnListSelChange() {
    if (CWnd *remove = GetDlgItem(IDC_DOMAIN_REMOVE)) remove->EnableWindow(TRUE);
}

void CDomainManagerDialog::OnBrowse() {
    CDirectoryFileDialog dialog(this);
    // The dialog structure only points at the title, so this string has to live until the dialog
    // has ended.
    CString title(LoadStr(IDS_DOMAIN_FOLDER_TITLE));
    dialog.m_ofn.lpstrTitle = title;
    if (RunFileDialog(&dialog, DOMAIN_DIALOG_DIRECTORY) != IDOK) return;
    CString path = dialog.GetPathName();
    int cut = path.ReverseFind('\\');
    if (cut < 0) return;
    // "C:\" keeps its backslash: "C:" alone names the drive's current folder.
    m_destinationDir = (cut == 2 && path[1] == ':') ? path.Left(cut + 1) : path.Left(cut);
    // Without a window only the member changes.
    if (m_hWnd != nullptr) UpdateData(FALSE);
}

BOOL CDomainManagerDialog::AddDomain(const char *name, const char *overlayPath) {
    if (!DomainMgrIsUsableName(name) || overlayPath == nullptr || overlayPath[0] == '\0') return FALSE;
    // Section names of the settings file ignore case: two such domains would share one.
    for (int i = 0; i < m_domainCount && i < m_domainNames.GetSize(); ++i)
        if (lstrcmpiA(m_domainNames[i], name) == 0) return FALSE;
    // The path and the name go in at the same index, and the count follows once both are in.
    m_overlayPaths.Add(CString(overlayPath));
    m_domainNames.Add(CString(name));
    if (m_domainList.GetSafeHwnd() != nullptr) m_domainList.AddString(name);
    ++m_domainCount;
    return TRUE;
}

// Adds the chosen overlay to the dialog's lists only; files and catalogue are untouched until the
// domain manager itself is closed with OK.
void CDomainManagerDialog::OnInstall() {
    COverlayFileDialog dialog(GetActiveWindow());
    if (RunFileDialog(&dialog, DOMAIN_DIALOG_OVERLAY) != IDOK) return;
    const CString path = dialog.GetPathName();
    const char *name = DomainMgrGetOfferedName();
    if (name[0] == '\0') {
        UiMessageBox(m_hWnd, LoadStr(IDS_DOMAIN_NO_NAME), CString(LoadStr(IDS_APP_PRODUCT_NAME)), MB_OK);
        return;
    }
    if (!AddDomain(name, path))
        UiMessageBox(m_hWnd, LoadStr(IDS_DOMAIN_BAD_NAME), CString(LoadStr(IDS_APP_PRODUCT_NAME)),
                     MB_OK | MB_ICONEXCLAMATION);
}

/* ---- The overlay file dialog ------------------------------------------------------------ */

COverlayFileDialog::COverlayFileDialog(CWnd *pParent)
    : CFileDialog(TRUE, "*.ZR", nullptr,
                  OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_FILEMUSTEXIST | OFN_LONGNAMES |
                      OFN_ENABLETEMPLATE | OFN_EXPLORER,
                  nullptr, pParent) {
    // The filter's last character separates its parts.
    lstrcpynA(m_filter, LoadStr(IDS_DOMAIN_FILTER), sizeof m_filter - 1);
    // The copy above holds at most 254 characters, so length + 1 is at most 255, the array's last
    // index. The extra zero ends the list, which the file dialog expects to close with two zeros.
    const size_t length = std::strlen(m_filter);
    m_filter[length + 1] = '\0';
    if (length > 0) {
        // Saved before the loop, which overwrites that last character too. With "Maps|*.ZR|" the
        // separator is "|", and the result is the two strings "Maps" and "*.ZR".
        const char separator = m_filter[length - 1];
        for (size_t i = 0; i < length; ++i)
            if (m_filter[i] == separator) m_filter[i] = '\0';
    }
    // Filter and title are members because the structure keeps pointers to them until the dialog
    // has run.
    m_ofn.lpstrFilter = m_filter;
    m_ofn.nFilterIndex = 1;
    m_title = LoadStr(IDS_DOMAIN_FILE_TITLE);
    m_ofn.lpstrTitle = m_title;
    // The extra controls are loaded from the module given here, so it has to be the one holding
    // the template.
    m_ofn.hInstance = UtilGetResourceModule();
    m_ofn.lpTemplateName = MAKEINTRESOURCEA(IDD_DOMAIN_FILE_NAME);
}

void COverlayFileDialog::OnInitDone() {
    SetControlText(IDOK, "In&stall");
    if (HWND child = GetTemplateWnd()) ::SetDlgItemTextA(child, IDOK, "In&stall");
}

void COverlayFileDialog::OnFileNameChange() {
    // The dialog's own account of its file name box first: the box is not control
    // 1152 in every version of the dialog.
    char fileName[80] = "";
    if (m_hWnd != nullptr &&
        ::SendMessageA(m_hWnd, CDM_GETSPEC, sizeof fileName, reinterpret_cast<LPARAM>(fileName)) <= 0)
        ::GetDlgItemTextA(m_hWnd, 1152, fileName, sizeof fileName);
    // Each change of the file name replaces the offered name, including one the user has typed.
    // The text is then selected so that typing overwrites it.
    const CString name = DomainNameFromFileName(fileName);
    DomainMgrSetOfferedName(name);
    if (HWND child = GetTemplateWnd()) {
        ::SetDlgItemTextA(child, IDC_DOMAIN_NAME, name);
        ::SendDlgItemMessageA(child, IDC_DOMAIN_NAME, EM_SETSEL, 0, -1);
    }
}

BOOL COverlayFileDialog::OnFileNameOK() {
    if (HWND child = GetTemplateWnd()) {
        char name[80] = "";
        ::GetDlgItemTextA(child, IDC_DOMAIN_NAME, name, sizeof name);
        // What stands in the name box at OK wins over the name taken from the file. An emptied box
        // stores an empty name, which OnInstall reports.
        DomainMgrSetOfferedName(name);
    }
    // FALSE accepts the file and lets the dialog close.
    return FALSE;
}

/* ---- The folder dialog ------------------------------------------------------------------- */

CDirectoryFileDialog::CDirectoryFileDialog(CWnd *pParent)
    : CFileDialog(TRUE, nullptr, "Junk", OFN_HIDEREADONLY | OFN_OVERWRITEPROMPT | OFN_EXPLORER, nullptr,
                  pParent),
      m_firstPaintPending(TRUE) {}

// The dialog needs some file name before OK will close it, so one is put into the hidden box. It
// need not exist, since this dialog does not ask for an existing file, and OnBrowse cuts it off
// again.
void CDirectoryFileDialog::OnInitDone() {
    // Only the folders are chosen here: the file controls go, "Junk" stands in.
    HideControl(1089);  // file-type caption
    HideControl(1090);  // file-name caption
    HideControl(1152);  // file name box
    HideControl(1136);  // file-type box
    SetControlText(1152, "Junk");
    SetControlText(IDOK, "OK");
}
