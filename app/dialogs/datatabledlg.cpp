/*
 * Edits a table of region names, values and labels in a fixed grid of fields that scrolls over
 * three parallel arrays, and keeps it in a profile file section named after the domain. Typed text
 * reaches the arrays through SaveRows alone and ResetRows blanks the fields, so a handler that
 * changes single items saves first, changes arrays and count, then resets and shows the rows. OK
 * and Save drop nameless items, then check names and values; the first failing item is scrolled
 * into view and stops the action.
 */
#include "app/dialogs/datatabledlg.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cctype>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "app/datafile.h"
#include "app/datatable.h"
#include "app/orsyledoc.h"
#include "app/dialogs/regionpad.h"
#include "app/registry.h"
#include "app/seldomains.h"
#include "base/base.h"
#include "app/dialogs/dlgshared.h"

namespace {

const int kNamePadWidth = 64;
const double kLargestValue = 1e15;  // a value of a theme of numbers stays below this in size
// Created and deleted again by WriteDataSection to find out whether the data directory can be
// written.
const char kProbeFile[] = "~tmp.tmp";

// A profile value of any length: the buffer grows until the value fits (up to a limit
// far beyond any line a person writes).
CString ReadProfileText(LPCSTR section, LPCSTR key, LPCSTR path) {
    // A value that does not fit comes back cut to the buffer size less one: 255 from 256 bytes, so
    // n + 1 equals the size and the buffer grows fourfold. A value of exactly 255 characters costs
    // one more read. At 4 MiB the text is taken as it is, cut or not.
    std::vector<char> buffer(256);
    for (;;) {
        const DWORD n =
            ::GetPrivateProfileStringA(section, key, "", buffer.data(), static_cast<DWORD>(buffer.size()), path);
        if (n + 1 < buffer.size() || buffer.size() >= (1u << 22)) return CString(buffer.data(), static_cast<int>(n));
        buffer.resize(buffer.size() * 4);
    }
}

// The upper-case names of the section's keys.
std::set<std::string> SectionKeys(LPCSTR section, LPCSTR path) {
    std::vector<char> buffer(4096);
    DWORD n = 0;
    for (;;) {
        // A null key asks for the key names, each ended by a zero and the list by one more. A cut
        // list returns the size less two, 4094 for 4096 bytes, hence n + 2 in the test below.
        n = ::GetPrivateProfileStringA(section, nullptr, "", buffer.data(), static_cast<DWORD>(buffer.size()), path);
        if (n + 2 < buffer.size() || buffer.size() >= (1u << 24)) break;
        buffer.resize(buffer.size() * 4);
    }
    std::set<std::string> keys;
    for (const char *p = buffer.data(); p < buffer.data() + n && *p != '\0'; p += std::strlen(p) + 1) {
        // Only the ASCII letters are folded. The caller looks its keys up exactly as it builds
        // them, so the item key has to be in upper case.
        std::string key(p);
        for (char &c : key)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        keys.insert(key);
    }
    return keys;
}

// The section's items DATA1 .. DATAcount (values[i - 1]), read in one call: a key read on
// its own makes the profile reader open the file and search the section again, so a
// section of thousands of items took seconds. The first of equal keys counts (letter case
// aside) and a value loses its enclosing quotes, as when read on its own. False when the
// section does not fit under the limit of a single value (ReadProfileText's): its keys
// are then read one by one.
bool SectionItems(LPCSTR section, LPCSTR path, int count, std::vector<CString> &values) {
    std::vector<char> buffer(4096);
    DWORD n = 0;
    for (;;) {
        n = ::GetPrivateProfileSectionA(section, buffer.data(), static_cast<DWORD>(buffer.size()), path);
        if (n + 2 < buffer.size()) break;
        // The limit is tested after the fit, so a section that fits in the 4 MiB buffer still
        // counts; only a larger one goes to the slow path.
        if (buffer.size() >= (1u << 22)) return false;
        buffer.resize(buffer.size() * 4);
    }
    const size_t prefix = std::strlen(kDataFileItemKey);
    values.assign(static_cast<size_t>(count), CString());
    std::vector<bool> seen(static_cast<size_t>(count), false);
    for (const char *p = buffer.data(); p < buffer.data() + n && *p != '\0'; p += std::strlen(p) + 1) {
        // The key's number when it is the item key followed by the digits "%d" writes.
        size_t k = 0;
        while (k < prefix && p[k] != '\0' && ::toupper(static_cast<unsigned char>(p[k])) == kDataFileItemKey[k]) ++k;
        // A first digit of 1 to 9 leaves out item 0 and numbers with leading zeros: DATA7 is item
        // 7, DATA07 is no item.
        if (k < prefix || p[k] < '1' || p[k] > '9') continue;
        long number = 0;
        // The loop stops once the number passes count, which also keeps it from overflowing on a
        // long run of digits. With count 50, DATA512 stops at 51 with a digit left over and is
        // skipped below.
        for (; p[k] >= '0' && p[k] <= '9' && number <= count; ++k) number = number * 10 + (p[k] - '0');
        if ((p[k] != '=' && p[k] != '\0') || number > count || seen[static_cast<size_t>(number - 1)]) continue;
        // Marked before the value is looked at, so that a first line without '=' also hides later
        // lines with the same key.
        seen[static_cast<size_t>(number - 1)] = true;
        if (p[k] == '\0') continue;  // a line without '=': an empty value
        const char *value = p + k + 1;
        size_t length = std::strlen(value);
        // Both ends must carry the same quote character, and the length test keeps a lone quote
        // from being taken as both ends.
        if (length >= 2 && (value[0] == '"' || value[0] == '\'') && value[length - 1] == value[0]) {
            ++value;
            length -= 2;
        }
        values[static_cast<size_t>(number - 1)] = CString(value, static_cast<int>(length));
    }
    return true;
}

// An item of the file in the editor's form: without a separator the name alone (value
// and label one blank each), with one no label (one blank).
void SplitEditorItem(const CString &text, CString &name, CString &value, CString &label) {
    // Three blanks separate the fields and only the first two separators count: "A   1   x   y"
    // gives the label "x   y". Six blanks after the name give an empty value, since the second
    // separator is then found at the start of the rest.
    const int first = text.Find("   ");
    if (first < 0) {
        name = text;
        value = " ";
        label = " ";
        return;
    }
    name = text.Left(first);
    const CString rest = text.Mid(first + 3);
    const int second = rest.Find("   ");
    if (second < 0) {
        value = rest;
        label = " ";
        return;
    }
    value = rest.Left(second);
    label = rest.Mid(second + 3);
}

CString Upper(const CString &text) {
    CString upper(text);
    upper.MakeUpper();
    return upper;
}

CString TrimmedRight(const CString &text) {
    CString trimmed(text);
    trimmed.TrimRight(' ');
    return trimmed;
}

}  // namespace

/* ---- The grid's edge fields -------------------------------------------------------------- */

BEGIN_MESSAGE_MAP(CGridEdgeEdit, CEdit)
ON_WM_GETDLGCODE()
ON_WM_CHAR()
END_MESSAGE_MAP()

UINT CGridEdgeEdit::OnGetDlgCode() { return static_cast<UINT>(Default()) | DLGC_WANTTAB; }

// Tabs arrive here because OnGetDlgCode asks for them; the dialog's own tab handling would
// otherwise take them. The first and last field of the grid use this to scroll to hidden items
// before the focus leaves the grid.
void CGridEdgeEdit::OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
    if (nChar != '\t') {
        CEdit::OnChar(nChar, nRepCnt, nFlags);
        return;
    }
    auto *pDlg = dynamic_cast<CDialog *>(GetParent());
    if (pDlg == nullptr) return;
    HWND bar = ::GetDlgItem(pDlg->m_hWnd, IDC_DT_SCROLL);
    switch (DlgGridEdgeTab(m_first != 0, bar)) {
        case DLG_GRID_TAB_NEXT: pDlg->NextDlgCtrl(); break;
        case DLG_GRID_TAB_PREVIOUS: pDlg->PrevDlgCtrl(); break;
        case DLG_GRID_TAB_SCROLL_DOWN:
            // SendMessage returns after the grid has scrolled, so the focus lands on a field that
            // already shows its new item: the bottom row's name going forward, the top row's label
            // going back.
            pDlg->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEDOWN, 0), reinterpret_cast<LPARAM>(bar));
            ::SetFocus(::GetDlgItem(pDlg->m_hWnd, IDC_DT_NAME_7));
            break;
        case DLG_GRID_TAB_SCROLL_UP:
            pDlg->SendMessage(WM_VSCROLL, MAKEWPARAM(SB_LINEUP, 0), reinterpret_cast<LPARAM>(bar));
            ::SetFocus(::GetDlgItem(pDlg->m_hWnd, IDC_DT_LABEL_0 + 0));
            break;
    }
}

/* ---- The editor ---------------------------------------------------------------------------- */

BEGIN_MESSAGE_MAP(CDataTableDialog, WProdDialog)
ON_CBN_SELENDOK(IDC_DT_DOMAINS, OnDomainChange)
ON_BN_CLICKED(IDC_DT_LIST_NAMES, OnListNames)
ON_BN_CLICKED(IDC_DT_LIST_VALUES, OnListValues)
ON_BN_CLICKED(IDC_DT_ADD, OnAddItem)
ON_BN_CLICKED(IDC_DT_REPLACE, OnReplaceItem)
ON_BN_CLICKED(IDC_DT_DELETE, OnDeleteItem)
ON_BN_CLICKED(IDC_DT_ADD_ALL, OnAddAllItems)
ON_BN_CLICKED(IDC_DT_RELOAD, OnReload)
ON_BN_CLICKED(IDC_DT_SAVE, OnSaveToFile)
ON_CONTROL_RANGE(EN_SETFOCUS, IDC_DT_VALUE_0, IDC_DT_VALUE_0 + 7, OnRowFocus)
ON_CONTROL_RANGE(EN_SETFOCUS, IDC_DT_LABEL_0, IDC_DT_LABEL_0 + 7, OnRowFocus)
ON_CONTROL_RANGE(EN_SETFOCUS, IDC_DT_NAME_0, IDC_DT_NAME_6, OnRowFocus)
ON_CONTROL_RANGE(EN_SETFOCUS, IDC_DT_NAME_7, IDC_DT_NAME_7, OnRowFocus)
ON_WM_VSCROLL()
END_MESSAGE_MAP()

CDataTableDialog::CDataTableDialog(CSelectedDomains *pSelection, const CDataTable *pTable, CWnd *pParent)
    : WProdDialog(IDD_DATA_TABLE, IDR_OPTIONS_HELP_MENU, nullptr, FALSE, pParent),
      m_pSelection(pSelection),
      m_pSource(pTable),
      m_currentRow(0),
      m_modified(0),
      m_firstField(1),
      m_lastField(0),
      m_listMode(0),
      m_firstVisible(0),
      m_itemCount(0),
      m_themeShown(0),
      m_loadedNumbers(-1) {
    // The dialog edits copies and does not write to the source table. A value or label list
    // shorter than the names is filled up with empty texts, because later code indexes all three
    // arrays by the same item. The source pointer is kept and read again later, so the table has
    // to outlive the dialog.
    if (pTable != nullptr) {
        for (int i = 0; i < pTable->GetRowCount(); ++i) {
            m_names.Add(pTable->m_names[i]);
            m_values.Add(i < pTable->m_values.GetSize() ? pTable->m_values[i] : CString());
            m_labels.Add(i < pTable->m_labels.GetSize() ? pTable->m_labels[i] : CString());
        }
    }
    m_itemCount = m_names.GetSize();
}

CDataTableDialog::~CDataTableDialog() = default;

// The name field of row 7 is not addressed as an offset from the first one, unlike values and
// labels. Take name ids from here; OnRowFocus does the reverse mapping and has to agree.
int CDataTableDialog::NameId(int row) { return row == 7 ? IDC_DT_NAME_7 : IDC_DT_NAME_0 + row; }

// Maps a grid row to an array index, or -1 for a row with no item. The scroll position is 1-based
// and counts only when the items outnumber the rows: with 8 rows, 20 items and position 5, row 0
// is item 4 and row 7 is item 11. The result depends on the count and the position, so save the
// rows before changing either.
int CDataTableDialog::ItemOfRow(int row) const {
    if (row < 0 || row >= ROWS) return -1;
    const int item = m_itemCount > ROWS ? m_firstVisible + row - 1 : row;
    return item >= 0 && item < m_itemCount ? item : -1;
}

// ResetRows also runs this in the reading direction, so the scroll bar's position, the chosen
// domain and the list mode flow back into the members there. m_listMode is the radio index: 0
// lists values, 1 lists names.
void CDataTableDialog::DoDataExchange(CDataExchange *pDX) {
    WProdDialog::DoDataExchange(pDX);
    DDX_Control(pDX, IDC_DT_NAME_0, m_firstField);
    DDX_Control(pDX, IDC_DT_LABEL_0 + 7, m_lastField);
    DDX_Control(pDX, IDC_DT_SCROLL, m_scrollBar);
    DDX_Control(pDX, IDC_DT_ITEMS, m_itemList);
    DDX_Control(pDX, IDC_DT_DOMAINS, m_domainList);
    DDX_CBStringExact(pDX, IDC_DT_DOMAINS, m_domainName);
    DDX_CBString(pDX, IDC_DT_ITEMS, m_itemText);
    DDX_Radio(pDX, IDC_DT_LIST_VALUES, m_listMode);
    DDX_Scroll(pDX, IDC_DT_SCROLL, m_firstVisible);
}

BOOL CDataTableDialog::OnInitDialog() {
    WProdDialog::OnInitDialog();
    ::SendDlgItemMessageA(m_hWnd, IDC_DT_ITEMS, CB_RESETCONTENT, 0, 0);
    HWND domains = ::GetDlgItem(m_hWnd, IDC_DT_DOMAINS);
    ::SendMessageA(domains, CB_RESETCONTENT, 0, 0);
    const COverlayRegistry &registry = AppGetOverlayRegistry();
    // A table's domain index is used below as a position in this box, so the entries have to stay
    // in registry order. A null domain still adds an empty entry, or the later ones would move up.
    for (int i = 0; i < registry.GetCount(); ++i) {
        const CRegistryDomain *pDomain = registry.GetAt(i);
        ::SendMessageA(domains, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pDomain != nullptr ? pDomain->GetName() : ""));
    }
    UpdateData(FALSE);

    // The starting domain: the table's own while a theme is shown, else the selection's.
    const int entries = m_pSelection != nullptr ? m_pSelection->GetDomainCount() : 0;
    for (int i = 0; i < entries; ++i) {
        const CCatalogDomain *pEntry = m_pSelection->GetDomain(i);
        if (pEntry == nullptr) continue;
        const bool isDomain = pEntry->m_kind == CATALOG_KIND_DOMAIN;
        if (m_themeShown) {
            if (!isDomain || m_pSource == nullptr) continue;
            // An index of -1 or one past the list makes CB_SETCURSEL return CB_ERR, and the domain
            // name then stays unchanged.
            const int index = m_pSource->m_domainIndex;
            if (::SendMessageA(domains, CB_SETCURSEL, static_cast<WPARAM>(index), 0) != CB_ERR)
                m_domainName = DlgWindowText(domains);
        } else if (isDomain) {
            const char *name = pEntry->m_owner != nullptr ? pEntry->m_owner->GetName() : "";
            const LRESULT at =
                ::SendMessageA(domains, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(name));
            if (at != CB_ERR) {
                ::SendMessageA(domains, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
                m_domainName = DlgWindowText(domains);
            }
        } else {
            ::SendMessageA(domains, CB_SETCURSEL, 0, 0);
        }
    }

    FillItemList(m_domainName);
    if (::SendDlgItemMessageA(m_hWnd, IDC_DT_ITEMS, CB_GETCOUNT, 0, 0) > 0)
        ::SendDlgItemMessageA(m_hWnd, IDC_DT_ITEMS, CB_SETCURSEL, 0, 0);
    // A control may be subclassed only once; the handle test skips a button that is already
    // attached.
    if (m_deleteButton.m_hWnd == nullptr) m_deleteButton.SubclassDlgItem(IDC_DT_DELETE, this);
    if (m_replaceButton.m_hWnd == nullptr) m_replaceButton.SubclassDlgItem(IDC_DT_REPLACE, this);
    // ResetRows reads the scroll position back from the bar, so the bar and m_firstVisible are
    // both set to 1 after it and before ShowRows maps rows to items.
    ResetRows();
    ::SetScrollPos(::GetDlgItem(m_hWnd, IDC_DT_SCROLL), SB_CTL, 1, TRUE);
    m_firstVisible = 1;
    ShowRows();
    m_modified = 0;
    return TRUE;
}

// Appends to the item box, so callers clear it first. The names pass through RegionPadToWidth and
// may end in blanks; SelectedItemText trims those before an entry becomes a table name.
void CDataTableDialog::FillItemList(const CString &domain) {
    HWND items = ::GetDlgItem(m_hWnd, IDC_DT_ITEMS);
    RegionForEach(domain, [&](int, CString &name, const CString &value) {
        HDC dc = ::GetDC(m_hWnd);
        RegionPadToWidth(name, kNamePadWidth, dc);
        ::ReleaseDC(m_hWnd, dc);
        const CString &entry = m_listMode == 1 ? name : value;
        ::SendMessageA(items, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(static_cast<LPCSTR>(entry)));
        ::SendMessageA(items, CB_SETCURSEL, 0, 0);
    });
}

// Fits the grid to m_itemCount and blanks every field: text not yet saved is lost, and ShowRows
// has to follow to fill the fields again. Rows past the last item are disabled, and the bar shows
// only when the items outnumber the rows.
void CDataTableDialog::ResetRows() {
    for (int r = 0; r < ROWS; ++r) {
        for (int id : {NameId(r), ValueId(r), LabelId(r)}) {
            HWND field = ::GetDlgItem(m_hWnd, id);
            ::EnableWindow(field, m_itemCount >= r + 1);
            ::SetWindowTextA(field, "");
        }
    }
    HWND bar = ::GetDlgItem(m_hWnd, IDC_DT_SCROLL);
    ::ShowWindow(bar, m_itemCount > ROWS ? SW_SHOW : SW_HIDE);
    // The last position is the one that puts the final item in the bottom row: 10 items in 8 rows
    // give 3, which shows items 2 to 9. With no more items than rows it is 1.
    const int top = std::max(1, m_itemCount - (ROWS - 1));
    const int pos = ::GetScrollPos(bar, SB_CTL);
    ::SetScrollRange(bar, SB_CTL, 1, top, TRUE);
    ::SetScrollPos(bar, SB_CTL, std::max(1, std::min(pos, top)), TRUE);
    // Fetches the clamped bar position into m_firstVisible. After a deletion that takes 9 items to
    // 8, position 2 becomes 1 here, and the rows map to the right items again.
    UpdateData(TRUE);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_DT_DELETE), m_itemCount != 0);
    ::EnableWindow(::GetDlgItem(m_hWnd, IDC_DT_REPLACE), m_itemCount != 0);
}

void CDataTableDialog::ShowRows() {
    for (int r = 0; r < ROWS; ++r) {
        const int item = ItemOfRow(r);
        if (item < 0) continue;
        ::SetDlgItemTextA(m_hWnd, NameId(r), m_names[item]);
        ::SetDlgItemTextA(m_hWnd, ValueId(r), m_values[item]);
        ::SetDlgItemTextA(m_hWnd, LabelId(r), m_labels[item]);
    }
}

// Copies the fields back by the current row mapping. It must run while the fields still show the
// items of that mapping; after ResetRows it would store blanks.
void CDataTableDialog::SaveRows() {
    for (int r = 0; r < ROWS; ++r) {
        const int item = ItemOfRow(r);
        if (item < 0) continue;
        m_names.SetAt(item, DlgWindowText(::GetDlgItem(m_hWnd, NameId(r))));
        m_values.SetAt(item, DlgWindowText(::GetDlgItem(m_hWnd, ValueId(r))));
        m_labels.SetAt(item, DlgWindowText(::GetDlgItem(m_hWnd, LabelId(r))));
    }
}

// Remembers the row last entered. Moving the focus to a button does not change it, so Replace and
// Delete still know which row is meant.
void CDataTableDialog::OnRowFocus(UINT nID) {
    const int id = static_cast<int>(nID);
    if (id >= IDC_DT_VALUE_0 && id < IDC_DT_VALUE_0 + ROWS)
        m_currentRow = id - IDC_DT_VALUE_0;
    else if (id >= IDC_DT_LABEL_0 && id < IDC_DT_LABEL_0 + ROWS)
        m_currentRow = id - IDC_DT_LABEL_0;
    else if (id == IDC_DT_NAME_7)
        m_currentRow = 7;
    else if (id >= IDC_DT_NAME_0 && id <= IDC_DT_NAME_6)
        m_currentRow = id - IDC_DT_NAME_0;
}

// Goes through the same message as a user's scrolling, with the bar's own handle, since OnVScroll
// passes any other bar to the base class. The position travels in the high word of wParam and so
// has 16 bits.
void CDataTableDialog::ScrollTo(UINT code, int pos) {
    SendMessage(WM_VSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(::GetDlgItem(m_hWnd, IDC_DT_SCROLL)));
}

void CDataTableDialog::OnVScroll(UINT nSBCode, UINT nPos, CScrollBar *pScrollBar) {
    HWND bar = ::GetDlgItem(m_hWnd, IDC_DT_SCROLL);
    if (pScrollBar == nullptr || pScrollBar->m_hWnd != bar) {
        WProdDialog::OnVScroll(nSBCode, nPos, pScrollBar);
        return;
    }
    const int p = m_firstVisible;
    int next = DlgScrollTarget(nSBCode, nPos, p, 7, 1000, true);
    // A drag that leaves the position alone still ends in ShowRows, which writes the arrays over
    // the fields, so the typed text is saved first.
    if (nSBCode == SB_THUMBTRACK && next == p) SaveRows();
    if (next != p) {
        // Saved under the old position, before m_firstVisible changes. The scroll helper is not
        // told the item count, so the target is limited here: 20 items in 8 rows allow 1 to 13.
        // The lower bound comes last because few items make the upper one negative, 5 items giving
        // -2.
        SaveRows();
        next = std::min(next, m_itemCount - (ROWS - 1));
        next = std::max(next, 1);
        m_firstVisible = next;
        ::SetScrollPos(bar, SB_CTL, next, TRUE);
    }
    ShowRows();
    WProdDialog::OnVScroll(nSBCode, nPos, pScrollBar);
}

BOOL CDataTableDialog::SelectedItemText(CString &text) const {
    HWND items = ::GetDlgItem(m_hWnd, IDC_DT_ITEMS);
    const LRESULT sel = ::SendMessageA(items, CB_GETCURSEL, 0, 0);
    if (sel == CB_ERR) return FALSE;
    const LRESULT length = ::SendMessageA(items, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
    if (length == CB_ERR) return FALSE;
    // One more character than the reported length, because CB_GETLBTEXT also writes the
    // terminating zero.
    std::string buffer(static_cast<size_t>(length) + 1, '\0');
    ::SendMessageA(items, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&buffer[0]));
    text = TrimmedRight(CString(buffer.c_str()));
    return TRUE;
}

void CDataTableDialog::FocusField(int id, BOOL selectAll) {
    HWND field = ::GetDlgItem(m_hWnd, id);
    ::SetFocus(field);
    if (selectAll) {
        ::SendMessageA(field, EM_SETSEL, 0, -1);
        ::SendMessageA(field, EM_SCROLLCARET, 0, 0);
    }
}

void CDataTableDialog::OnDomainChange() {
    ::SendDlgItemMessageA(m_hWnd, IDC_DT_ITEMS, CB_RESETCONTENT, 0, 0);
    HWND domains = ::GetDlgItem(m_hWnd, IDC_DT_DOMAINS);
    const LRESULT sel = ::SendMessageA(domains, CB_GETCURSEL, 0, 0);
    SaveRows();
    if (sel == CB_ERR) return;
    const LRESULT length = ::SendMessageA(domains, CB_GETLBTEXTLEN, static_cast<WPARAM>(sel), 0);
    std::string buffer(static_cast<size_t>(std::max<LRESULT>(length, 0)) + 1, '\0');
    ::SendMessageA(domains, CB_GETLBTEXT, static_cast<WPARAM>(sel), reinterpret_cast<LPARAM>(&buffer[0]));
    m_domainName = buffer.c_str();
    FillItemList(m_domainName);
    // Replaces the whole grid with the new domain's section. Rows of the previous domain are
    // dropped, also when the new one has no items in the file.
    LoadDataSection();
    ResetRows();
    ShowRows();
}

void CDataTableDialog::OnListNames() {
    m_listMode = 1;
    ::SendDlgItemMessageA(m_hWnd, IDC_DT_ITEMS, CB_RESETCONTENT, 0, 0);
    FillItemList(m_domainName);
}

void CDataTableDialog::OnListValues() {
    m_listMode = 0;
    ::SendDlgItemMessageA(m_hWnd, IDC_DT_ITEMS, CB_RESETCONTENT, 0, 0);
    FillItemList(m_domainName);
}

void CDataTableDialog::OnAddItem() {
    CString name;
    if (!SelectedItemText(name)) return;
    SaveRows();
    m_names.Add(name);
    m_values.Add(CString());
    m_labels.Add(CString());
    ++m_itemCount;
    // Both calls come before ScrollTo: OnVScroll saves the fields before it moves and would
    // otherwise store the blanks left by ResetRows in the arrays.
    ResetRows();
    ShowRows();
    m_modified = 1;
    if (m_itemCount > ROWS) ScrollTo(SB_LINEDOWN, 0);
    FocusField(m_itemCount > ROWS ? ValueId(7) : ValueId(m_itemCount - 1), FALSE);
}

void CDataTableDialog::OnReplaceItem() {
    CString name;
    if (!SelectedItemText(name) || m_currentRow >= m_itemCount) return;
    SaveRows();
    const int item = ItemOfRow(m_currentRow);
    if (item < 0) return;
    // The old value and label belonged to the replaced region, so they are emptied and the focus
    // goes to the value field.
    m_names.SetAt(item, name);
    m_values.SetAt(item, CString());
    m_labels.SetAt(item, CString());
    ResetRows();
    ShowRows();
    FocusField(ValueId(m_currentRow), FALSE);
    m_modified = 1;
}

void CDataTableDialog::OnDeleteItem() {
    if (m_currentRow < m_itemCount) {
        // The other rows' text is saved before the removal, while the row still maps to the item
        // under the old count.
        SaveRows();
        const int item = ItemOfRow(m_currentRow);
        if (item >= 0) {
            m_names.RemoveAt(item);
            m_values.RemoveAt(item);
            m_labels.RemoveAt(item);
            --m_itemCount;
            m_names.FreeExtra();
            m_values.FreeExtra();
            m_labels.FreeExtra();
        }
        ResetRows();
        ShowRows();
    }
    m_modified = 1;
}

void CDataTableDialog::OnAddAllItems() {
    SaveRows();
    m_modified = 0;
    const int before = m_itemCount;
    RegionForEach(m_domainName, [&](int, const CString &name, const CString &value) {
        const CString upperName = Upper(name), upperValue = Upper(value);
        bool known = false;
        // A region is known when its name or its value is already in the table, letter case aside.
        // m_itemCount grows inside the callback, so regions added earlier in the same run are
        // compared too and equal ones enter once.
        for (int k = 0; k < m_itemCount && !known; ++k) {
            const CString existing = Upper(m_names[k]);
            known = existing == upperName || existing == upperValue;
        }
        if (known) return;
        m_names.Add(TrimmedRight(m_listMode == 1 ? name : value));
        m_values.Add(CString());
        m_labels.Add(CString());
        ++m_itemCount;
        m_modified = 1;
    });
    if (m_itemCount == before) return;
    ResetRows();
    ShowRows();
    if (before + 1 > ROWS) {
        ScrollTo(SB_THUMBPOSITION, before - 1);
        FocusField(ValueId(2), FALSE);
    } else {
        FocusField(ValueId(before), FALSE);
    }
}

// Drops the typed text on purpose of reading the section again: there is no SaveRows here, and the
// view returns to the first item.
void CDataTableDialog::OnReload() {
    LoadDataSection();
    ResetRows();
    ::SetScrollPos(::GetDlgItem(m_hWnd, IDC_DT_SCROLL), SB_CTL, 1, TRUE);
    m_firstVisible = 1;
    ShowRows();
}

void CDataTableDialog::OnSaveToFile() {
    SaveRows();
    RemoveEmptyItems();
    ResetRows();
    ShowRows();
    // The checks stop at the first failure, so one message appears at a time and nothing is
    // written until both return -1.
    if (ValidateNames() == -1 && ValidateValues() == -1) WriteDataSection();
}

void CDataTableDialog::OnOK() {
    SaveRows();
    RemoveEmptyItems();
    // The grid follows the shorter table, so a failing name can be shown.
    ResetRows();
    ShowRows();
    if (ValidateNames() != -1 || ValidateValues() != -1) return;
    WProdDialog::OnOK();
}

void CDataTableDialog::OnCancel() { WProdDialog::OnCancel(); }

void CDataTableDialog::RemoveEmptyItems() {
    // Runs from the end so that a removal does not shift items still to be visited. A name made of
    // blanks is not empty and stays.
    for (int i = m_names.GetSize() - 1; i >= 0; --i) {
        if (!m_names[i].IsEmpty()) continue;
        m_names.RemoveAt(i);
        if (i < m_values.GetSize()) m_values.RemoveAt(i);
        if (i < m_labels.GetSize()) m_labels.RemoveAt(i);
        --m_itemCount;
    }
    m_itemCount = m_names.GetSize();
}

// Returns -1 when all names are known, else the grid row, not the item, that now shows the first
// unknown one. Either of a record's two fields is accepted, letter case aside. An unknown domain
// has no records, so the first item then fails.
int CDataTableDialog::ValidateNames() {
    WaitCursorBegin();
    CRegistryDomain *pDomain = AppGetOverlayRegistry().LookupDomain(m_domainName);
    const int n = pDomain != nullptr ? pDomain->GetIndexCount(2) : 0;
    // The records once, in upper case: the cache may change under a long check.
    std::set<std::string> known;
    for (int i = 1; i <= n; ++i) {
        for (int field = 1; field <= 2; ++field) known.insert(std::string(Upper(CString(pDomain->GetIndexEntry(2, i, field)))));
    }
    int failing = -1;
    for (int j = 0; j < m_itemCount && failing < 0; ++j)
        if (known.count(std::string(Upper(m_names[j]))) == 0) failing = j;
    // The wait cursor ends before the message box, which waits for the user.
    WaitCursorEnd();
    if (failing < 0) return -1;

    CString text;
    AfxFormatString2(text, IDS_DATA_UNKNOWN_NAME, m_names[failing], m_domainName);
    UiMessageBox(m_hWnd, text, CString(LoadStr(IDS_APP_PRODUCT_NAME)), MB_OK);
    const int row = ShowItem(failing);
    if (m_hWnd != nullptr) FocusField(NameId(row), TRUE);
    return row;
}

// Scrolls the item into view and returns its row. With 8 rows and 20 items, item 15 is within the
// last page: position 13, row 15 - 20 + 8 = 3. Item 5 is on the first page, row 5. Item 10 is
// scrolled to position 10, whose top row is item 9, so it sits in row 1.
int CDataTableDialog::ShowItem(int item) {
    const int c = m_itemCount;
    if (c > ROWS && item >= c - ROWS) {
        if (m_hWnd != nullptr) ScrollTo(SB_BOTTOM, 0);
        return item - c + ROWS;
    }
    if (item < ROWS) {
        if (m_hWnd != nullptr) ScrollTo(SB_TOP, 0);
        return item;
    }
    if (m_hWnd != nullptr) ScrollTo(SB_THUMBPOSITION, item);
    return 1;
}

BOOL CDataTableDialog::IsNumericTheme() const {
    // Once a section has been loaded, its values decide whether numbers are required, whatever
    // theme is shown; -1 means none has been loaded and the source table decides.
    if (m_loadedNumbers >= 0) return m_loadedNumbers;
    if (!m_themeShown || m_pSource == nullptr) return FALSE;
    return AllNumbers(m_pSource->m_values);
}

BOOL CDataTableDialog::AllNumbers(const CStringArray &values) {
    // The document's own test; no values at all make categories of the names.
    for (int i = 0; i < values.GetSize(); ++i)
        if (!COrsyleDoc::IsNumericValue(values[i])) return FALSE;
    // An empty list passes the loop but is no theme of numbers, so ValidateValues does not check
    // rows added to it later.
    return values.GetSize() > 0;
}

UINT CDataTableDialog::ValueFault(const CString &value) {
    CString trimmed(value);
    trimmed.TrimLeft(' ');
    if (trimmed.IsEmpty()) return IDS_DATA_VALUE_MISSING;
    if (!COrsyleDoc::IsNumericValue(value)) return IDS_DATA_VALUE_NOT_NUMBER;
    // The legend writes its bounds in full and compares them as doubles: beyond 15
    // digits neither holds, and the step between bounds would overflow.
    const double number = std::atof(value);
    // The limit itself is refused: 999999999999999 passes and 1e15 does not. The negated
    // comparison would also refuse a NaN, which a plain "greater or equal" would let through.
    if (!(std::fabs(number) < kLargestValue)) return IDS_DATA_VALUE_TOO_LARGE;
    return 0;
}

// Returns like ValidateNames: -1 for no fault, else the row now showing the first bad value.
// Themes of categories pass unchecked, as any text may be a category.
int CDataTableDialog::ValidateValues() {
    if (!IsNumericTheme()) return -1;
    int failing = -1;
    UINT fault = 0;
    for (int j = 0; j < m_itemCount && j < m_values.GetSize() && failing < 0; ++j) {
        fault = ValueFault(m_values[j]);
        if (fault != 0) failing = j;
    }
    if (failing < 0) return -1;

    char rowText[16];
    // The message counts items from 1 over the whole table, so item index 11 is reported as 12
    // wherever the grid stands.
    std::snprintf(rowText, sizeof rowText, "%d", failing + 1);
    const LPCSTR parts[] = {rowText, m_names[failing], m_values[failing]};
    CString text;
    AfxFormatStrings(text, fault, parts, 3);
    UiMessageBox(m_hWnd, text, CString(LoadStr(IDS_APP_PRODUCT_NAME)), MB_OK | MB_ICONEXCLAMATION);
    const int row = ShowItem(failing);
    if (m_hWnd != nullptr) FocusField(ValueId(row), TRUE);
    return row;
}

/* ---- The data file --------------------------------------------------------------------------- */

void CDataTableDialog::LoadDataSection() {
    const CString path = DataFilePath();
    m_names.RemoveAll();
    m_values.RemoveAll();
    m_labels.RemoveAll();
    m_itemCount = 0;
    if (path.IsEmpty()) return;
    int expected = static_cast<int>(::GetPrivateProfileIntA(m_domainName, kDataFileCountKey, 0, path));
    // Item keys have at most four digits.
    expected = std::min<int>(expected, DATAFILE_MAX_ITEMS);
    std::vector<CString> values;
    // The keys are listed only when the section could not be read whole. They then spare a read
    // for each item the file does not have.
    const bool whole = expected > 0 && SectionItems(m_domainName, path, expected, values);
    const std::set<std::string> keys = whole || expected <= 0 ? std::set<std::string>() : SectionKeys(m_domainName, path);
    for (int i = 1; i <= expected; ++i) {
        char key[16];
        std::snprintf(key, sizeof key, "%s%d", kDataFileItemKey, i);
        CString text;
        if (whole)
            text = values[static_cast<size_t>(i - 1)];
        else if (keys.count(key) != 0)
            text = ReadProfileText(m_domainName, key, path);
        CString name, value, label;
        // A missing item still becomes an entry with an empty name, so item i stays at index i -
        // 1. RemoveEmptyItems takes such entries out at OK or Save.
        SplitEditorItem(text, name, value, label);
        m_names.Add(name);
        m_values.Add(value);
        m_labels.Add(label);
    }
    m_itemCount = m_names.GetSize();
    m_loadedNumbers = AllNumbers(m_values);
}

// Returns 1 when the section was written, 0 when the directory cannot be written, the user
// declines or the write fails. It writes the arrays, so the grid must have been saved before.
int CDataTableDialog::WriteDataSection() {
    HWND owner = m_hWnd != nullptr ? m_hWnd : (AfxGetMainWnd() != nullptr ? AfxGetMainWnd()->GetSafeHwnd() : nullptr);
    const CString caption(LoadStr(IDS_APP_PRODUCT_NAME));
    const CString dir = DataFileDirectory();
    const CString path = DataFilePath();
    const CString probe = dir + kProbeFile;
    HANDLE file = dir.IsEmpty() || path.IsEmpty()
                      ? INVALID_HANDLE_VALUE
                      : ::CreateFileA(probe, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_TEMPORARY, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        UiMessageBox(owner, LoadStr(IDS_DATA_NO_TEMP_FILE), caption, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    int result = 1;
    // Only a section with a count other than 0 is asked about. The probe file is closed and
    // deleted after either answer, before the function can return.
    if (::GetPrivateProfileIntA(m_domainName, kDataFileCountKey, 0, path) != 0)
        result = UiMessageBox(owner, LoadStr(IDS_DATA_REPLACE_SECTION), caption, MB_YESNO | MB_ICONQUESTION) == IDYES;
    ::CloseHandle(file);
    ::DeleteFileA(probe);
    if (!result) return 0;

    // The section as one block: a write that fails leaves the old section whole.
    const int count = std::min<int>(m_names.GetSize(), DATAFILE_MAX_ITEMS);
    // Each "key=value" line ends in a zero and one more zero ends the block, so the zeros are
    // appended as characters. The call replaces all keys of the section, and items of a longer old
    // table do not remain.
    std::string block;
    char line[32];
    std::snprintf(line, sizeof line, "%s=%d", kDataFileCountKey, count);
    block += line;
    block += '\0';
    for (int i = 0; i < count; ++i) {
        const bool named = !m_names[i].IsEmpty();
        std::snprintf(line, sizeof line, "%s%d=", kDataFileItemKey, i + 1);
        block += line;
        block += static_cast<LPCSTR>(m_names[i]);
        // Both separators are written even when value and label are empty, which keeps the label
        // from being read as the value.
        block += kDataFileSeparator;
        if (named && i < m_values.GetSize()) block += static_cast<LPCSTR>(m_values[i]);
        block += kDataFileSeparator;
        if (named && i < m_labels.GetSize()) block += static_cast<LPCSTR>(m_labels[i]);
        block += '\0';
    }
    block += '\0';
    // An empty section name is not passed on; it is reported like a failed write.
    if (m_domainName.IsEmpty() || !::WritePrivateProfileSectionA(m_domainName, block.data(), path)) {
        UiMessageBox(owner, LoadStr(IDS_DATA_WRITE_FAILED), caption, MB_OK | MB_ICONEXCLAMATION);
        return 0;
    }
    return 1;
}
