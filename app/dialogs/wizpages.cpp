/*
 * Handles the controls of three modal wizard pages, each keeping its answer in members that
 * setters or the constructor fill before the window opens. On the first page the name field
 * decides: a list click writes the field, typing moves the selection, and Accept resolves the
 * field and lets the page end only after the file check. The layout and choice pages end through
 * CloseWith in their shared base. There m_layout or m_choice follows clicks, double clicks and the
 * picture-key message, and the focus is moved along with it.
 */
#include "app/dialogs/wizpages.h"

#include <algorithm>
#include <string>
#include <vector>

#include "app/dialogs/domainfiles.h"
#include "app/registry.h"
#include "base/base.h"
#include "app/dialogs/dlgshared.h"

namespace {

// Skips a control without a window, since SetFocus on a null handle would take the keyboard focus
// away altogether.
void FocusControl(CWnd &control) {
    if (control.m_hWnd != nullptr) ::SetFocus(control.m_hWnd);
}

}  // namespace

/* ---- First page ------------------------------------------------------------------------- */

BEGIN_MESSAGE_MAP(CWizardFirstPage, WProdDialog)
ON_LBN_SELCHANGE(IDC_WIZ_LIST, OnListSelChange)
ON_LBN_DBLCLK(IDC_WIZ_LIST, OnListDoubleClick)
ON_EN_CHANGE(IDC_WIZ_NAME, OnNameChange)
ON_BN_CLICKED(IDC_WIZ_SAMPLE_DATA, OnSampleDataClicked)
ON_BN_CLICKED(IDC_WIZARD_FIRST_NEXT, OnNext)
END_MESSAGE_MAP()

CWizardFirstPage::CWizardFirstPage(CSelectedDomains &domains, CWnd *pParent)
    : WProdDialog(IDD_WIZARD_FIRST_PAGE, 0, nullptr, FALSE, pParent), m_pDomains(&domains) {
    if (!m_picture.LoadBitmaps(IDB_WIZARD_PICTURE)) AfxThrowResourceException();
    // Run again on a map, the wizard starts from the domain the map shows (the last
    // one added, on top of the others).
    const int shown = m_pDomains->GetDomainCount();
    const CCatalogDomain *pTop = shown > 0 ? m_pDomains->GetDomain(shown - 1) : nullptr;
    const char *name = pTop != nullptr && pTop->m_owner != nullptr ? pTop->m_owner->GetName() : nullptr;
    // With no domain shown, or one without owner or name, m_rememberedIndex stays 0 and the page
    // opens on the first entry.
    if (name == nullptr) return;
    // The index found here is used as a list box row in OnInitDialog, so both must take their
    // order from ListedDomains and the box must keep insertion order.
    const std::vector<CString> listed = ListedDomains();
    for (size_t i = 0; i < listed.size(); ++i)
        if (listed[i] == name) m_rememberedIndex = static_cast<int>(i);
}

// Registry order, each name once (the same name twice lists it once); an absent name is
// an empty text. Names compare byte for byte, which keeps double-byte characters whole.
std::vector<CString> CWizardFirstPage::ListedDomains() {
    std::vector<CString> listed;
    const COverlayRegistry &registry = AppGetOverlayRegistry();
    for (int i = 0; i < registry.GetCount(); ++i) {
        const CRegistryDomain *pDomain = registry.GetAt(i);
        const char *raw = pDomain != nullptr ? pDomain->GetName() : nullptr;
        const CString name(raw != nullptr ? raw : "");
        // The first occurrence keeps its place: A, B, A is listed as A, B. A row is therefore not
        // a registry index once a name repeats.
        if (std::find(listed.begin(), listed.end(), name) == listed.end()) listed.push_back(name);
    }
    return listed;
}

CWizardFirstPage::~CWizardFirstPage() = default;

void CWizardFirstPage::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WIZ_NAME, m_nameEdit);
    DDX_Control(pDX, IDC_WIZ_LIST, m_list);
    DDX_Check(pDX, IDC_WIZ_SAMPLE_DATA, m_checkState);
    DDX_Text(pDX, IDC_WIZ_NAME, m_nameText);
}

BOOL CWizardFirstPage::OnInitDialog() {
    WProdDialog::OnInitDialog();
    // Taken only after the base call, whose data exchange attaches m_list to its window.
    HWND list = m_list.m_hWnd;
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    for (const CString &name : ListedDomains())
        ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(name)));

    ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(m_rememberedIndex), 0);
    // LB_SETCURSEL sends no LBN_SELCHANGE, so the name field has to be filled by hand.
    m_nameText = DlgListEntry(list, m_rememberedIndex);
    UpdateData(FALSE);

    // The picture is not part of DoDataExchange and is attached here; the test keeps it from being
    // subclassed twice.
    if (m_picture.m_hWnd == nullptr) m_picture.SubclassDlgItem(IDC_WIZ_PICTURE, this);
    if (m_picture.m_hWnd != nullptr) m_picture.SizeToContent();
    return TRUE;
}

void CWizardFirstPage::OnListSelChange() {
    const LRESULT at = ::SendMessageA(m_list.m_hWnd, LB_GETCURSEL, 0, 0);
    m_nameText = DlgListEntry(m_list.m_hWnd, static_cast<int>(at));
    UpdateData(FALSE);
}

// The entry clicked is the domain taken, whatever was typed before.
void CWizardFirstPage::OnListDoubleClick() {
    OnListSelChange();
    Accept(IDC_WIZARD_FIRST_NEXT);
}

void CWizardFirstPage::OnNameChange() {
    // Reads the window itself, because m_nameText still holds the text last written by the page. A
    // negative result leaves the old selection standing, so the selection may differ from what is
    // typed. Setting the selection raises no LBN_SELCHANGE, so OnListSelChange does not overwrite
    // the typing.
    const int at = FindTypedDomain(m_list.m_hWnd, DlgWindowText(m_nameEdit.m_hWnd));
    if (at >= 0) ::SendMessageA(m_list.m_hWnd, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

// The page never pulls its controls into members, so the state is flipped by hand. Without this
// the next UpdateData(FALSE), from a list click for instance, would set the box back.
void CWizardFirstPage::OnSampleDataClicked() { m_checkState = m_checkState <= 0 ? 1 : 0; }

void CWizardFirstPage::OnNext() { Accept(IDC_WIZARD_FIRST_NEXT); }

// The base OnOK is not called: it would close the page without checking name or files.
void CWizardFirstPage::OnOK() { Accept(IDOK); }

// The domain the name field stands for, not whatever the list has selected: an empty
// or unknown name gets its message and the page stays.
void CWizardFirstPage::Accept(int exitCode) {
    CString name;
    if (!TakeTypedDomain(m_hWnd, m_nameEdit.m_hWnd, m_list.m_hWnd, name)) return;
    m_accepted = 1;
    m_rememberedIndex = static_cast<int>(::SendMessageA(m_list.m_hWnd, LB_GETCURSEL, 0, 0));
    m_chosenName = name;
    m_nameText = name;
    UpdateData(FALSE);
    // Runs last, so the members above are already set if a file is missing and the page stays
    // open. The exit code, not m_accepted, tells whether the page ended with this domain.
    CheckDomainFiles(m_chosenName, exitCode);
}

void CWizardFirstPage::CheckDomainFiles(const CString &domain, int exitCode) {
    // The leading :: is needed because the member of the same name hides the free function.
    if (::CheckDomainFiles(m_hWnd, domain)) EndDialog(exitCode);
}

/* ---- Picture pages ---------------------------------------------------------------------- */

CWizardPicturePage::CWizardPicturePage(UINT nIDTemplate, CWnd *pParent)
    : WProdDialog(nIDTemplate, IDR_DOMAIN_MANAGER_MENU, nullptr, FALSE, pParent) {}

void CWizardPicturePage::OnOK() { CloseWith(IDOK); }

void CWizardPicturePage::CloseWith(int code) {
    // A failed exchange leaves the page open.
    if (UpdateData(TRUE)) EndDialog(code);
}

/* ---- Layout page ------------------------------------------------------------------------ */

BEGIN_MESSAGE_MAP(CWizardLayoutPage, CWizardPicturePage)
ON_CONTROL_RANGE(BN_CLICKED, 1225, 1233, OnPresetClicked)
ON_CONTROL_RANGE(BN_DOUBLECLICKED, 1225, 1233, OnPresetDoubleClicked)
ON_BN_CLICKED(IDC_WIZARD_LAYOUT_NEXT, OnNext)
ON_BN_CLICKED(IDC_WIZARD_LAYOUT_BACK, OnBack)
ON_MESSAGE(WM_PICTURE_KEY, OnPictureKey)
END_MESSAGE_MAP()

CWizardLayoutPage::CWizardLayoutPage(CWnd *pParent) : CWizardPicturePage(IDD_WIZARD_LAYOUT_PAGE, pParent) {
    // Button(p) is m_buttons[9 - p]: preset 1 sits in slot 8, preset 9 in slot 0. Going through
    // Button keeps picture and control paired.
    for (int p = 1; p <= PRESETS; ++p)
        LayoutPresetLoadBitmaps(Button(p), p);
}

CWizardLayoutPage::~CWizardLayoutPage() = default;

// Preset 1 is control 1225 and preset 9 is 1233. The click handlers subtract the same 1224, and
// the message map's range has to match.
int CWizardLayoutPage::ButtonId(int preset) { return preset >= 1 && preset <= PRESETS ? 1224 + preset : 0; }

void CWizardLayoutPage::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WIZ_LAYOUT_TEXT, m_description);
    for (int p = PRESETS; p >= 1; --p) DDX_Control(pDX, ButtonId(p), Button(p));
}

BOOL CWizardLayoutPage::OnInitDialog() {
    WProdDialog::OnInitDialog();
    for (CWizardLayoutButton &button : m_buttons)
        if (button.m_hWnd != nullptr) button.SizeToContent();
    // A layout outside 1 to 9 opens the page with no preset described or focused.
    if (m_layout >= 1 && m_layout <= PRESETS) {
        ChoosePreset(m_layout);
        FocusControl(Button(m_layout));
    }
    if (CWnd *pNext = GetDlgItem(IDC_WIZARD_LAYOUT_NEXT)) pNext->EnableWindow(m_nextEnabled != 0);
    // FALSE keeps the focus set above; TRUE would let the dialog manager move it to its default
    // control.
    return FALSE;
}

void CWizardLayoutPage::ChoosePreset(int preset) {
    if (preset < 1 || preset > PRESETS) return;
    // The window test lets a preset be chosen before the page has its controls.
    if (m_description.m_hWnd != nullptr) m_description.SetWindowText(DlgLayoutPresetText(preset));
    m_layout = preset;
}

void CWizardLayoutPage::OnPresetClicked(UINT nID) { ChoosePreset(static_cast<int>(nID) - 1224); }

// Also while 1291 is disabled: the double click is its own way forward.
void CWizardLayoutPage::OnPresetDoubleClicked(UINT nID) {
    // Control 1230 gives preset 6. The description is not renewed, as the page is about to close.
    m_layout = static_cast<int>(nID) - 1224;
    CloseWith(IDC_WIZARD_LAYOUT_NEXT);
}

void CWizardLayoutPage::OnNext() { CloseWith(IDC_WIZARD_LAYOUT_NEXT); }
void CWizardLayoutPage::OnBack() { CloseWith(IDC_WIZARD_LAYOUT_BACK); }

LRESULT CWizardLayoutPage::OnPictureKey(WPARAM wParam, LPARAM) {
    // Zero means the key leads to no other preset, so choice and focus stay.
    const int next = LayoutPresetAfterKey(m_layout, wParam);
    if (next != 0) {
        ChoosePreset(next);
        FocusControl(Button(next));
    }
    return 1;
}

/* ---- Two-choice page -------------------------------------------------------------------- */

BEGIN_MESSAGE_MAP(CWizardChoicePage, CWizardPicturePage)
ON_BN_CLICKED(IDC_WIZ_CHOICE_1, OnFirst)
ON_BN_CLICKED(IDC_WIZ_CHOICE_2, OnSecond)
ON_BN_DOUBLECLICKED(IDC_WIZ_CHOICE_1, OnFirstDoubleClicked)
ON_BN_DOUBLECLICKED(IDC_WIZ_CHOICE_2, OnSecondDoubleClicked)
ON_BN_CLICKED(IDC_WIZARD_CHOICE_BACK, OnBack)
ON_MESSAGE(WM_PICTURE_KEY, OnPictureKey)
END_MESSAGE_MAP()

CWizardChoicePage::CWizardChoicePage(CWnd *pParent) : CWizardPicturePage(IDD_WIZARD_CHOICE_PAGE, pParent) {
    // The down picture serves as both the pressed and the focused image, so the button with the
    // focus looks chosen. Code that changes m_choice without a click must move the focus too.
    if (!m_first.LoadBitmaps(IDB_WIZARD_CHOICE_UP_1, IDB_WIZARD_CHOICE_DOWN_1, IDB_WIZARD_CHOICE_DOWN_1, 0))
        AfxThrowResourceException();
    if (!m_second.LoadBitmaps(IDB_WIZARD_CHOICE_UP_2, IDB_WIZARD_CHOICE_DOWN_2, IDB_WIZARD_CHOICE_DOWN_2, 0))
        AfxThrowResourceException();
}

CWizardChoicePage::~CWizardChoicePage() = default;

void CWizardChoicePage::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_WIZ_CHOICE_1, m_first);
    DDX_Control(pDX, IDC_WIZ_CHOICE_2, m_second);
}

BOOL CWizardChoicePage::OnInitDialog() {
    WProdDialog::OnInitDialog();
    if (m_first.m_hWnd != nullptr) m_first.SizeToContent();
    if (m_second.m_hWnd != nullptr) m_second.SizeToContent();
    // Any value but 1 focuses the second button; OnPictureKey splits the values the same way.
    FocusControl(m_choice == 1 ? m_first : m_second);
    return FALSE;
}

void CWizardChoicePage::OnFirst() { m_choice = 1; }
void CWizardChoicePage::OnSecond() { m_choice = 2; }

void CWizardChoicePage::OnFirstDoubleClicked() {
    // Sets the choice itself, then ends with IDOK, where a single click only records it.
    m_choice = 1;
    CloseWith(IDOK);
}

void CWizardChoicePage::OnSecondDoubleClicked() {
    m_choice = 2;
    CloseWith(IDOK);
}

void CWizardChoicePage::OnBack() { CloseWith(IDC_WIZARD_CHOICE_BACK); }

LRESULT CWizardChoicePage::OnPictureKey(WPARAM wParam, LPARAM) {
    // The keys do not wrap: Right on the second button or Left on the first changes nothing.
    if (m_choice == 1 && wParam == VK_RIGHT) {
        FocusControl(m_second);
        m_choice = 2;
    } else if (m_choice != 1 && wParam == VK_LEFT) {
        FocusControl(m_first);
        m_choice = 1;
    }
    return 1;
}
