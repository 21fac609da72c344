/*
 * Runs small modal dialogs whose answers stay in public members for the caller; the data table and
 * the shown domains are only read here. In the region dialog the pick passes from the list entry,
 * through its record number or a masked and condensed text, to a name looked up in index file 1.
 * The two domain dialogs share a base in which the list and the name field follow each other, and
 * OK resolves the field's text. Members and controls meet in DoDataExchange, so code that sets a
 * member calls UpdateData(FALSE) to show it.
 */
#include "app/dialogs/importdlgs.h"

#include <cctype>
#include <string>

#include "app/datatable.h"
#include "app/dialogs/dlgshared.h"
#include "app/dialogs/domainfiles.h"
#include "app/orsyledoc.h"
#include "app/dialogs/regionpad.h"
#include "app/registry.h"
#include "app/seldomains.h"

namespace {

void AddListText(HWND list, const char *text) {
    ::SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text != nullptr ? text : ""));
}

// An entry without an owner yields an empty string, so callers can compare or list the result
// without a null test.
const char *EntryName(const CCatalogDomain *pEntry) {
    return pEntry != nullptr && pEntry->m_owner != nullptr ? pEntry->m_owner->GetName() : "";
}

}  // namespace

/* ---- No domain fits ---------------------------------------------------------------------- */

CThemeListDialog::CThemeListDialog(LPCSTR text, CWnd *pParent)
    : WProdDialog(IDD_THEME_LIST, 0, nullptr, FALSE, pParent), m_text(text != nullptr ? text : "") {}

void CThemeListDialog::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_THEME_LIST_TEXT, m_text);
    // The field takes 100 characters; a longer message still closes with OK, or the
    // user could not acknowledge it.
    if (!pDX->m_bSaveAndValidate) DDV_MaxChars(pDX, m_text, 100);
}

/* ---- Matching an unknown name to a region ------------------------------------------------- */

BEGIN_MESSAGE_MAP(CRegionNameDialog, WProdDialog)
ON_LBN_DBLCLK(IDC_MATCH_REGIONS, OnPickRegion)
ON_BN_CLICKED(IDC_MATCH_BY_NAME, OnPartName)
ON_BN_CLICKED(IDC_MATCH_BY_VALUE, OnPartValue)
END_MESSAGE_MAP()

CRegionNameDialog::CRegionNameDialog(LPCSTR unknownName, CDataTable *pTable, LPCSTR domainName, CWnd *pParent)
    : WProdDialog(IDD_REGION_NAME, 0, nullptr, FALSE, pParent),
      m_domainName(domainName != nullptr ? domainName : ""),
      m_nameWidth(64),
      m_name(unknownName != nullptr ? unknownName : ""),
      m_pTable(pTable),
      m_part(0),
      m_pickedText(unknownName != nullptr ? unknownName : ""),
      m_unknownName(unknownName != nullptr ? unknownName : "") {}

// The first argument of UpdateData gives the direction: FALSE selects the members' texts in the
// lists, TRUE reads the selections back. A text must therefore be in its list box before
// UpdateData(FALSE) can select it.
void CRegionNameDialog::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_LBString(pDX, IDC_MATCH_REGIONS, m_regionText);
    DDX_Radio(pDX, IDC_MATCH_BY_NAME, m_part);
    DDX_LBString(pDX, IDC_MATCH_CHOSEN, m_pickedText);
}

BOOL CRegionNameDialog::OnInitDialog() {
    WProdDialog::OnInitDialog();
    HWND domains = ::GetDlgItem(m_hWnd, IDC_MATCH_DOMAIN);
    AddListText(domains, m_domainName);
    AddListText(::GetDlgItem(m_hWnd, IDC_MATCH_CHOSEN), m_pickedText);
    // The base class's initialisation has already run, so the lists are filled by hand here. The
    // region list depends on the domain entry just added and is read back from it.
    if (::SendMessageA(domains, LB_GETCOUNT, 0, 0) > 0) FillRegionList(DlgListEntry(domains, 0));
    // With no pick made, OK hands back the unknown name itself.
    m_name = m_pickedText;
    return TRUE;
}

// Offers a region only when no table row equals its name or its value; either match counts,
// because a row may identify a region by both. Without a table every region is offered.
void CRegionNameDialog::FillRegionList(const CString &domain) {
    HWND regions = ::GetDlgItem(m_hWnd, IDC_MATCH_REGIONS);
    RegionForEach(domain, [&](int i, const CString &name, const CString &value) {
        bool used = false;
        for (int k = 0; m_pTable != nullptr && k < m_pTable->GetRowCount() && !used; ++k)
            used = m_pTable->m_names[k] == name || m_pTable->m_names[k] == value;
        if (used) return;
        // LB_ADDSTRING returns the position the entry really got, which in a sorted list differs
        // from the order of adding. The record number must be attached at that position; a
        // negative result means the entry was not added.
        const LRESULT at = ::SendMessageA(regions, LB_ADDSTRING, 0,
                                          reinterpret_cast<LPARAM>(static_cast<LPCSTR>(
                                              RegionListEntry(m_hWnd, name, value, m_nameWidth))));
        // The record's number goes with its entry: a pick by name takes the record's name.
        if (at >= 0) ::SendMessageA(regions, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i));
    });
}

// Characters are overwritten, not removed, so the text keeps its length and the kept part its
// column. "Kent   12" becomes "Kent" and five blanks for part 0, or seven blanks and "12" for part
// 1. CondenseChoice then strips the padding.
CString CRegionNameDialog::MaskPart(const CString &entry, int part) {
    std::string text(static_cast<LPCSTR>(entry));
    const size_t blank = text.find(' ');
    if (blank == std::string::npos) return entry;
    if (part == 0) {
        for (size_t i = blank; i < text.size(); ++i) text[i] = ' ';
    } else {
        for (size_t i = 0; i < blank; ++i) text[i] = ' ';
    }
    return CString(text.c_str());
}

CString CRegionNameDialog::CondenseChoice(const CString &picked) {
    const std::string text(static_cast<LPCSTR>(picked));
    std::string out;
    // One pass adds at most one character, so testing the size before each pass keeps the result
    // within CONDENSED_ROOM.
    for (size_t i = 0; i < text.size() && out.size() < CONDENSED_ROOM; ++i) {
        const char c = text[i];
        if (c != ' ') {
            out += c;
            continue;
        }
        const bool more = i + 1 < text.size();
        // In a run of blanks only the last can qualify, since the others are followed by a blank:
        // "A   b" gives "A b", "A  -b" gives "A-b", and leading or trailing blanks vanish. The
        // cast is needed because isalnum is undefined for negative char values.
        if (!out.empty() && more && std::isalnum(static_cast<unsigned char>(text[i + 1]))) out += ' ';
    }
    return CString(out.c_str());
}

void CRegionNameDialog::OnPickRegion() {
    HWND regions = ::GetDlgItem(m_hWnd, IDC_MATCH_REGIONS);
    const LRESULT caret = ::SendMessageA(regions, LB_GETCARETINDEX, 0, 0);
    const LRESULT count = ::SendMessageA(regions, LB_GETCOUNT, 0, 0);
    // In an empty list the caret index can still be 0, so it is also checked against the count
    // before an entry is read.
    if (caret == LB_ERR || caret < 0 || caret >= count) return;
    m_pickedText = DlgListEntry(regions, static_cast<int>(caret));
    HWND chosen = ::GetDlgItem(m_hWnd, IDC_MATCH_CHOSEN);
    ::SendMessageA(chosen, LB_RESETCONTENT, 0, 0);
    // The whole name of the record, not its first word: a name of several words must
    // match a region when it comes back to the import.
    const LRESULT record = ::SendMessageA(regions, LB_GETITEMDATA, static_cast<WPARAM>(caret), 0);
    CRegistryDomain *pDomain = AppGetOverlayRegistry().LookupDomain(m_domainName);
    // Record numbers start at 1. The range test also turns away LB_ERR (-1), and NameOfRecord
    // relies on it: it uses the domain and the record unchecked.
    const bool listed = pDomain != nullptr && record >= 1 && record <= pDomain->GetIndexCount(2);
    // A pick by name without a usable record falls through to the text path below, which works
    // from the list entry alone.
    if (m_part == 0 && listed) {
        // The region's name as the first index file knows it: the record's first field
        // may be its key, and the name is what is shown and written.
        const CString field(pDomain->GetIndexEntry(2, static_cast<int>(record), 1));
        m_name = NameOfRecord(pDomain, static_cast<int>(record), field).Left(CONDENSED_ROOM);
        m_pickedText = m_name;
        AddListText(chosen, m_name);
        UpdateData(FALSE);
    } else {
        // The chosen list shows the masked text, while m_name gets the condensed form, for example
        // "12" from seven blanks and "12".
        m_pickedText = MaskPart(m_pickedText, m_part);
        AddListText(chosen, m_pickedText);
        UpdateData(FALSE);
        m_name = CondenseChoice(m_pickedText);
    }
    // Only the member is cleared; the chosen list keeps the entry it was given above.
    m_pickedText.Empty();
    // Turns a picked value into the region's name. After a pick by name, a name that index file 1
    // knows comes back unchanged; if the cut to CONDENSED_ROOM made it unknown, the record's key
    // can lead to the full name again.
    if (listed) m_name = NameOfRecord(pDomain, static_cast<int>(record), m_name);
}

// Needs a valid domain and a record from 1 to the count of index file 2. If "12" is taken, index
// file 1 does not know it as a name, and the record's first field is "12", the search finds the
// row of index file 1 whose second field is "12" and returns its first field, say "Kent".
CString CRegionNameDialog::NameOfRecord(CRegistryDomain *pDomain, int record, const CString &taken) {
    // The part taken may be the region's key (index file 2 lists keys with their
    // names): written into the item, the import would ask about the key next.
    const char *known = pDomain->LookupIndex1(taken);
    if (known != nullptr && known[0] != '\0') return taken;
    // Copied: reading index file 1 replaces index file 2 in the cache.
    const CString key(pDomain->GetIndexEntry(2, record, 1));
    // An empty key skips the search, as it would match the first row with an empty second field.
    const int names = key.IsEmpty() ? 0 : pDomain->GetIndexCount(1);
    for (int i = 1; i <= names; ++i) {
        const char *value = pDomain->GetIndexEntry(1, i, 2);
        // The first matching row wins when several share the key.
        if (value != nullptr && key == value) return CString(pDomain->GetIndexEntry(1, i, 1));
    }
    return taken;
}

// The member is set at once because OnPickRegion reads m_part without fetching the controls first.
// Switching the part does not redo an earlier pick; it counts from the next double click.
void CRegionNameDialog::OnPartName() { m_part = 0; }
void CRegionNameDialog::OnPartValue() { m_part = 1; }

/* ---- Items of one region ------------------------------------------------------------------- */

BEGIN_MESSAGE_MAP(CDuplicatesDialog, WProdDialog)
ON_BN_CLICKED(9, OnHelpClicked)
END_MESSAGE_MAP()

CDuplicatesDialog::CDuplicatesDialog(CWnd *pParent)
    : WProdDialog(IDD_DUPLICATES, IDR_OPTIONS_HELP_MENU, nullptr, FALSE, pParent), m_choice(DUPLICATES_ADD) {}

void CDuplicatesDialog::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    // DDX_Radio stores the zero-based position of the checked button in its group, so the buttons'
    // order in the template must match the DUPLICATES_ values.
    DDX_Radio(pDX, IDC_DUPLICATES_ADD, m_choice);
}

/* ---- The domain dialogs -------------------------------------------------------------------- */

BEGIN_MESSAGE_MAP(CDomainListDialog, WProdDialog)
ON_LBN_SELCHANGE(IDC_DOMDLG_LIST, OnSelChange)
ON_LBN_DBLCLK(IDC_DOMDLG_LIST, OnDoubleClick)
ON_EN_CHANGE(IDC_DOMDLG_NAME, OnNameChange)
ON_WM_DRAWITEM()
END_MESSAGE_MAP()

CDomainListDialog::CDomainListDialog(UINT nIDTemplate, CWnd *pParent)
    : WProdDialog(nIDTemplate, IDR_OPTIONS_HELP_MENU, nullptr, FALSE, pParent) {}

void CDomainListDialog::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_Text(pDX, IDC_DOMDLG_NAME, m_domainName);
}

// On FALSE the caller's string is left as it was.
BOOL CDomainListDialog::SelectedName(CString &name) const {
    HWND list = ::GetDlgItem(m_hWnd, IDC_DOMDLG_LIST);
    const LRESULT sel = ::SendMessageA(list, LB_GETCURSEL, 0, 0);
    if (sel == LB_ERR || sel < 0) return FALSE;
    name = DlgListEntry(list, static_cast<int>(sel));
    return TRUE;
}

void CDomainListDialog::SelectFirst() {
    HWND list = ::GetDlgItem(m_hWnd, IDC_DOMDLG_LIST);
    // LB_SETCURSEL fails on an empty list, and the field then keeps the name already in
    // m_domainName.
    ShowName(::SendMessageA(list, LB_SETCURSEL, 0, 0) != LB_ERR ? DlgListEntry(list, 0) : m_domainName);
}

// The member must be set first, since UpdateData(FALSE) copies members to controls. In the add
// dialog this rewrites the check boxes too, which is why their click handlers keep the members
// current.
void CDomainListDialog::ShowName(const CString &name) {
    m_domainName = name;
    UpdateData(FALSE);
}

void CDomainListDialog::OnSelChange() {
    CString name;
    if (SelectedName(name)) ShowName(name);
}

// Reads the control itself, as m_domainName does not follow the typing. LB_SETCURSEL sends no
// LBN_SELCHANGE, so selecting the match does not overwrite what the user is typing. Without a
// match the selection stays.
void CDomainListDialog::OnNameChange() {
    HWND list = ::GetDlgItem(m_hWnd, IDC_DOMDLG_LIST);
    const int at = FindTypedDomain(list, DlgWindowText(::GetDlgItem(m_hWnd, IDC_DOMDLG_NAME)));
    if (at >= 0) ::SendMessageA(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
}

BOOL CDomainListDialog::TakeTypedName(CString &name) {
    if (!TakeTypedDomain(m_hWnd, ::GetDlgItem(m_hWnd, IDC_DOMDLG_NAME), ::GetDlgItem(m_hWnd, IDC_DOMDLG_LIST), name))
        return FALSE;
    m_chosenName = name;
    // The field shows the domain taken, not the letters typed: the add dialog stays
    // open when its files are missing, and the field names that domain.
    ShowName(name);
    return TRUE;
}

void CDomainListDialog::OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDrawItemStruct) {
    // Focus and selection changes do not alter the picture, so only a request to draw the whole
    // control paints it.
    if (nIDCtl == IDC_DOMDLG_PICTURE && lpDrawItemStruct != nullptr &&
        (lpDrawItemStruct->itemAction & ODA_DRAWENTIRE) != 0) {
        HBITMAP picture = ::LoadBitmapA(AfxGetResourceHandle(), MAKEINTRESOURCEA(IDB_DOMAIN_PICTURE));
        if (picture != nullptr) {
            HDC memory = ::CreateCompatibleDC(lpDrawItemStruct->hDC);
            // The previous object is kept because a bitmap cannot be deleted while it is selected
            // into a device context; it has to be put back before the clean-up.
            HGDIOBJ old = ::SelectObject(memory, picture);
            ::BitBlt(lpDrawItemStruct->hDC, 0, 0, 500, 300, memory, 0, 0, SRCCOPY);
            ::SelectObject(memory, old);
            ::DeleteDC(memory);
            ::DeleteObject(picture);
        }
    }
    WProdDialog::OnDrawItem(nIDCtl, lpDrawItemStruct);
}

BEGIN_MESSAGE_MAP(CDomainChoiceDialog, CDomainListDialog)
ON_BN_CLICKED(IDC_DOMDLG_OPTION, OnOptionClicked)
ON_BN_CLICKED(IDC_DOMDLG_LOAD_DATA, OnLoadDataClicked)
END_MESSAGE_MAP()

CDomainChoiceDialog::CDomainChoiceDialog(COrsyleDoc *pDoc, CWnd *pParent)
    : CDomainListDialog(IDD_DOMAIN_CHOICE, pParent),
      m_pDoc(pDoc),
      m_pSelection(pDoc != nullptr ? &pDoc->m_selection : nullptr),
      m_insertBelow(0),
      m_useData(1),
      m_sectionCount(0) {}

void CDomainChoiceDialog::DoDataExchange(CDataExchange *pDX) {
    CDomainListDialog::DoDataExchange(pDX);
    DDX_Check(pDX, IDC_DOMDLG_OPTION, m_insertBelow);
    DDX_Check(pDX, IDC_DOMDLG_LOAD_DATA, m_useData);
}

// Compares each registry name with the domains shown and with the earlier registry entries, and
// lists it only when neither holds it. The first entry is selected last, once the list is
// complete.
BOOL CDomainChoiceDialog::OnInitDialog() {
    WProdDialog::OnInitDialog();
    HWND list = ::GetDlgItem(m_hWnd, IDC_DOMDLG_LIST);
    ::SendMessageA(list, LB_RESETCONTENT, 0, 0);
    const COverlayRegistry &registry = AppGetOverlayRegistry();
    const int shown = m_pSelection != nullptr ? m_pSelection->GetDomainCount() : 0;
    for (int i = 0; i < registry.GetCount(); ++i) {
        const CRegistryDomain *pDomain = registry.GetAt(i);
        const CString name(pDomain != nullptr ? pDomain->GetName() : "");
        bool skip = false;
        for (int k = 0; k < shown && !skip; ++k) skip = name == EntryName(m_pSelection->GetDomain(k));
        // A name the registry holds twice is offered once.
        for (int k = 0; k < i && !skip; ++k) {
            const CRegistryDomain *pEarlier = registry.GetAt(k);
            skip = name == (pEarlier != nullptr ? pEarlier->GetName() : "");
        }
        if (!skip) AddListText(list, name);
    }
    SelectFirst();
    return TRUE;
}

// Does not call the base OnOK, which would close the dialog whatever the file check finds. The
// results are stored before that check; if it fails, the dialog stays open and the next OK
// overwrites them.
void CDomainChoiceDialog::OnOK() {
    CString name;
    if (!TakeTypedName(name)) return;
    m_sections[0] = name;
    m_sectionCount = 1;
    CheckDomainFiles(name);
}

void CDomainChoiceDialog::CheckDomainFiles(const CString &name) {
    // The :: is required: the member function of the same name hides the free one that does the
    // check.
    if (::CheckDomainFiles(m_hWnd, name)) EndDialog(IDOK);
}

CDomainRemoveDialog::CDomainRemoveDialog(CSelectedDomains *pDomains, CWnd *pParent)
    : CDomainListDialog(IDD_DOMAIN_REMOVE, pParent), m_pDomains(pDomains) {}

BOOL CDomainRemoveDialog::OnInitDialog() {
    WProdDialog::OnInitDialog();
    HWND list = ::GetDlgItem(m_hWnd, IDC_DOMDLG_LIST);
    const int count = m_pDomains != nullptr ? m_pDomains->GetDomainCount() : 0;
    for (int i = 0; i < count; ++i) {
        const CCatalogDomain *pEntry = m_pDomains->GetDomain(i);
        // Entries of other kinds are passed over, so list positions need not match positions in
        // m_pDomains; the result is a name, not an index.
        if (pEntry != nullptr && pEntry->m_kind == CATALOG_KIND_DOMAIN) AddListText(list, EntryName(pEntry));
    }
    SelectFirst();
    return TRUE;
}

void CDomainRemoveDialog::OnOK() {
    CString name;
    // TakeTypedName has already put the resolved name in the field, so the data exchange on
    // closing reads that name into m_domainName and not the letters typed.
    if (TakeTypedName(name)) WProdDialog::OnOK();
}
