/*
 * Runs a property sheet that edits a paragraph format record, with the behaviour its pages share
 * and the whole tabs page. RunParaFormatSheet builds the sheet, CopyIn fills a block with an entry
 * copy and a working copy, the pages edit the working copy through one pointer, and CopyOut
 * returns it on OK. On the tabs page the stop table, the list rows and the ruler strip show the
 * same stops, and row number must equal stop index because handlers use one as the other. User
 * edits set TF_TABS in the working mask, while m_initialising keeps the program's own control
 * writes from counting as edits.
 */
#include "text/dialogs/parasheet.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

#include "ui/framework/framework.h"
#include "resources/resource.h"
#include "base/base.h"
#include "text/dialogs/dlgshared.h"

IMPLEMENT_DYNAMIC(CPSheetPara, WPropertySheet)
IMPLEMENT_DYNAMIC(CPageTabs, WPropertyPage)

namespace {

constexpr DWORD kTabsBoxStyle = 0x230;
constexpr int32_t kMaxPosition = 254000000;
constexpr int kNear = 10;
// Indexed by stop kind, 0 to 3, so the order of the ids here decides which button stands for which
// kind.
const int kTypeButtons[4] = {IDC_TABS_TYPE0, IDC_TABS_TYPE1, IDC_TABS_TYPE2, IDC_TABS_TYPE3};

// Null means that the sheet runs through DoModal.
ParaSheetRunner g_paraRunner = nullptr;

int RunParaSheet(CPropertySheet &sheet) { return g_paraRunner ? g_paraRunner(sheet) : static_cast<int>(sheet.DoModal()); }

// Touches the control only when its state would change, and skips an id the page does not have.
void Enable(HWND page, int id, bool on) {
    const HWND item = ::GetDlgItem(page, id);
    if (item && (::IsWindowEnabled(item) != FALSE) != on) ::EnableWindow(item, on);
}

}  // namespace

/* ---- Tab table rules ---- */

int ParaStopCount(const TextTabTable &table) { return std::max(0, std::min<int>(table.stopCount, TEXT_MAX_TABS)); }

// Relies on the stops being in ascending order, so only the next stop can be closer than the first
// one in reach. With stops at 100 and 112, position 108 is 8 from the first and 4 from the second,
// so the result is index 1. On a tie the earlier stop wins.
int ParaFindNearStop(const TextTabTable &table, int32_t position) {
    const int n = ParaStopCount(table);
    for (int i = 0; i < n; ++i) {
        if (std::abs(table.stops[i].position - position) > kNear) continue;
        if (i + 1 < n && std::abs(table.stops[i + 1].position - position) < std::abs(table.stops[i].position - position))
            return i + 1;
        return i;
    }
    return -1;
}

// Keeps the table sorted by position without duplicates. With stops at 100 and 300, inserting 200
// stops the search at index 1, moves 300 to index 2 and makes the count 3.
int ParaInsertStop(TextTabTable *table, int32_t position, int type, int leader) {
    const int n = ParaStopCount(*table);
    int at = 0;
    while (at < n && table->stops[at].position < position) ++at;
    // An exact match is handled before the check for a full table, so a stop can still be retyped
    // when no slot is free. The leader of the existing stop stays as it was.
    if (at < n && table->stops[at].position == position) {
        table->stops[at].kind = type;
        return at;
    }
    if (n >= TEXT_MAX_TABS) return -1;
    // Runs from the end downwards so that no stop is overwritten before it has been moved.
    for (int i = n; i > at; --i) table->stops[i] = table->stops[i - 1];
    table->stops[at] = TextTabStop{leader, type, position};
    table->stopCount = static_cast<int16_t>(n + 1);
    return at;
}

// An index outside the used stops leaves the table alone. Otherwise the later stops move down one
// place and the freed last slot is zeroed, so that no old stop remains behind the count.
void ParaDeleteStop(TextTabTable *table, int index) {
    const int n = ParaStopCount(*table);
    if (index < 0 || index >= n) return;
    for (int i = index; i + 1 < n; ++i) table->stops[i] = table->stops[i + 1];
    table->stops[n - 1] = TextTabStop{};
    table->stopCount = static_cast<int16_t>(n - 1);
}

/* ---- The sheet ---- */

CPSheetPara::CPSheetPara(int effectsOnly, LPCSTR caption, CWnd *parent, UINT firstPage)
    : WPropertySheet(caption, parent, firstPage) {
    // The number box class must be registered before a page creates its controls; the destructor
    // undoes this after the pages are gone.
    NumboxRegisterClass();
    // The tabs page holds a trackbar.
    INITCOMMONCONTROLSEX controls = {sizeof controls, ICC_BAR_CLASSES};
    ::InitCommonControlsEx(&controls);
    // With effects only, these three pointers stay null, which HelpContext and the destructor both
    // allow for. The order of the AddPage calls sets the page indices that firstPage refers to.
    if (!effectsOnly) {
        m_spacing = new CPageSpacing(this);
        m_tabs = new CPageTabs(this);
        m_indents = new CPageIndents(this);
        AddPage(m_spacing);
        AddPage(m_tabs);
        AddPage(m_indents);
    }
    m_effects = new CPageEffects(this);
    AddPage(m_effects);
    // Filled here, before CopyIn, which for that reason has to carry the path over its reset of
    // the block.
    HelpGetFilePath(m_block.helpFile, sizeof m_block.helpFile);
    SetButtonMask(WPS_BUTTON_OK | WPS_BUTTON_CANCEL | WPS_BUTTON_HELP);
}

// The window goes first, while the page objects that receive its messages still exist. The sheet
// owns the pages, and deleting a null pointer does nothing when the sheet has only the effects
// page.
CPSheetPara::~CPSheetPara() {
    if (m_hWnd) DestroyWindow();
    delete m_spacing;
    delete m_tabs;
    delete m_indents;
    delete m_effects;
    NumboxUnregisterClass();
}

// Call it before the sheet runs, with a record that is not null. The block is assigned in place,
// so the pointers to it that the pages took in their constructors stay good.
void CPSheetPara::CopyIn(const TextFormatRecord *record, int noParagraph, int effectsOnly, int sheetUnit, int kept,
                         int restrict) {
    // Resetting the block would wipe the help path set by the constructor, so it is saved around
    // the reset.
    char help[sizeof m_block.helpFile];
    std::memcpy(help, m_block.helpFile, sizeof help);
    m_block = ParaSheetBlock{};
    std::memcpy(m_block.helpFile, help, sizeof help);
    m_block.noParagraph = noParagraph;
    m_block.effectsOnly = effectsOnly;
    m_block.restrict = restrict;
    m_block.kept = kept;
    m_block.entry = *record;
    TextFormatRecord &w = m_block.work;
    // With effects only, these paragraph groups stay zero in the working record; bullet and
    // indents below are copied in both cases.
    if (!effectsOnly) {
        w.font = record->font;
        w.alignment = record->alignment;
        // Copies the run of fields from charSpacing up to, but not including, decorations. The
        // fields in between depend on the record's layout, so moving a member across either end
        // changes what is copied.
        std::memcpy(&w.charSpacing, &record->charSpacing,
                    offsetof(TextFormatRecord, decorations) - offsetof(TextFormatRecord, charSpacing));
        w.tabs = record->tabs;
        // The count is brought into the range of the array, so later loops and the caller get a
        // usable value.
        w.tabs.stopCount = static_cast<int16_t>(ParaStopCount(record->tabs));
        w.hyphenation = record->hyphenation;
    }
    w.bullet = record->bullet;
    std::memcpy(w.indents, record->indents, sizeof w.indents);
    // A unit outside the range from UNIT_INCH to UNIT_POINT falls back to points.
    m_block.sheetUnit = static_cast<uint16_t>(sheetUnit >= UNIT_INCH && sheetUnit <= UNIT_POINT ? sheetUnit : UNIT_POINT);
    // Zero means that no unit is chosen yet; the tabs page replaces it with the sheet unit when it
    // opens.
    m_block.shownRulerUnit = 0;
    m_block.bulletSizeUnit = UNIT_POINT;
}

// Overwrites the whole record, including its group mask, which then tells the caller what the user
// changed.
void CPSheetPara::CopyOut(TextFormatRecord *record) const { *record = m_block.work; }

// The cast is needed because GetActivePage is not usable on a const sheet. Pages left out of the
// sheet are null and cannot match, since a null active page has already returned 0.
UINT CPSheetPara::HelpContext() const {
    CPropertyPage *page = const_cast<CPSheetPara *>(this)->GetActivePage();
    if (!page) return 0;
    if (page == m_spacing) return IDD_PARA_SPACING;
    if (page == m_tabs) return IDD_PARA_TABS;
    if (page == m_indents) return IDD_PARA_INDENTS;
    if (page == m_effects) return IDD_PARA_EFFECTS;
    return 0;
}

BOOL CPSheetPara::OnCommand(WPARAM wParam, LPARAM lParam) {
    if (LOWORD(wParam) == ID_HELP) {
        HelpShowContext(m_block.helpFile, m_hWnd, HelpContext());
        return TRUE;
    }
    return WPropertySheet::OnCommand(wParam, lParam);
}

// Returns the old runner so that the caller can put it back afterwards.
ParaSheetRunner ParaSetSheetRunner(ParaSheetRunner runner) {
    return std::exchange(g_paraRunner, runner);
}

// Returns 1 on OK and 0 for a null record or any other way of closing, in which case the caller's
// record is untouched.
int RunParaFormatSheet(TextFormatRecord *record, int noParagraph, int effectsOnly, int sheetUnit, int kept,
                       HWND parent, int restrict) {
    if (!record) return 0;
    const HINSTANCE savedModule = AfxGetResourceHandle();
    // Resources are looked up in the utility module while the sheet exists. The previous handle is
    // put back after the sheet is deleted, on both the OK and the cancel path.
    AfxSetResourceHandle(UtilGetResourceModule());
    char caption[64];
    lstrcpynA(caption, LoadStr(IDS_PARA_SHEET_CAPTION), sizeof caption);
    CPSheetPara *sheet = new CPSheetPara(effectsOnly, caption, CWnd::FromHandle(parent));
    sheet->CopyIn(record, noParagraph, effectsOnly, sheetUnit, kept, restrict);
    const int result = RunParaSheet(*sheet);
    // The copy has to come before the delete, as the working record lives inside the sheet.
    if (result == IDOK) sheet->CopyOut(record);
    delete sheet;
    AfxSetResourceHandle(savedModule);
    return result == IDOK ? 1 : 0;
}

/* ---- What the pages share ---- */

ParaSheetPage::ParaSheetPage(UINT templateId, CPSheetPara *sheet)
    : WPropertyPage(templateId), m_sheet(sheet), m_block(&sheet->m_block) {}

// Derived pages call this first, because their helpers find controls through m_page, which is null
// until then.
BOOL ParaSheetPage::OnInitDialog() {
    const BOOL result = WPropertyPage::OnInitDialog();
    m_page = m_hWnd;
    return result;
}

LRESULT ParaSheetPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_HELP || message == WM_CONTEXTMENU) {
        HelpShowContext(m_block->helpFile, m_page, TemplateId());
        return TRUE;
    }
    return WPropertyPage::WindowProc(message, wParam, lParam);
}

ParaRulerPage::ParaRulerPage(UINT templateId, CPSheetPara *sheet, bool indents)
    : ParaSheetPage(templateId, sheet), m_indents(indents) {}

// The click scrolls the strip and is still passed on to the base class.
BOOL ParaRulerPage::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    if ((id == PARA_RULER_LEFT_BUTTON || id == PARA_RULER_RIGHT_BUTTON) && HIWORD(wParam) == BN_CLICKED)
        m_ruler.Scroll(id);
    return ParaSheetPage::OnCommand(wParam, lParam);
}

// Routes strip notifications, which carry the control id in the low word and the event in the high
// word. The events of the page's own mode start a drag or end it; those of the other mode are
// ignored.
LRESULT ParaRulerPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case RULER_NOTIFY_MESSAGE:
        if (LOWORD(wParam) == PARA_RULER_ID) {
            const int event = HIWORD(wParam);
            if (event == (m_indents ? RULER_EV_INDENT_BEGIN : RULER_EV_TAB_BEGIN)) {
                if (m_indents) m_ruler.TrackIndent();
                else m_ruler.TrackTab();
            } else if (event == (m_indents ? RULER_EV_INDENT_END : RULER_EV_TAB_END)) {
                // The strip is refreshed first because RulerDropped reads its values.
                m_ruler.Refresh();
                RulerDropped();
            }
        }
        return 1;
    case WM_DRAWITEM: {
        const DRAWITEMSTRUCT *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
        // For WM_DRAWITEM wParam is the control id. Other owner-drawn items leave the switch and
        // go to the base class.
        if (wParam == PARA_RULER_LEFT_BUTTON || wParam == PARA_RULER_RIGHT_BUTTON) {
            DrawRulerScrollButton(item->hDC, item->rcItem, wParam == PARA_RULER_LEFT_BUTTON,
                                  (item->itemAction & ODA_SELECT) && (item->itemState & ODS_SELECTED));
            return TRUE;
        }
        break;
    }
    // The strip is taken down before the base class handles the message.
    case WM_DESTROY:
        m_ruler.Destroy();
        break;
    default: break;
    }
    return ParaSheetPage::WindowProc(message, wParam, lParam);
}

/* ---- Tabs page ---- */

CPageTabs::CPageTabs(CPSheetPara *sheet) : ParaRulerPage(IDD_PARA_TABS, sheet, false) {}

// The position box holds the unit in force. Until that box exists, the unit stored in the block is
// used instead.
int CPageTabs::PositionUnit() const {
    const WNumbox *box = NumboxFromItem(m_page, IDC_TABS_POSITION);
    return box ? box->m_nUnit : m_block->shownRulerUnit;
}

// Marks the whole tabs group as changed, covering stops, leader character and leader spacing
// alike.
void CPageTabs::Mark() { m_block->work.groupMask |= TF_TABS; }

BOOL CPageTabs::OnInitDialog() {
    ParaSheetPage::OnInitDialog();
    ParaSheetBlock &b = *m_block;
    TextFormatRecord &w = b.work;
    // The working tabs start again from the entry record when the page window is created.
    w.tabs = b.entry.tabs;
    w.tabs.stopCount = static_cast<int16_t>(ParaStopCount(b.entry.tabs));
    // Filling the edits raises change notifications; while this is 1 the edit handlers ignore
    // them, so opening the page does not count as a change.
    m_initialising = 1;
    if (!NumboxInitialize(m_page, IDC_TABS_POSITION, kTabsBoxStyle, 0, 0, IDC_TABS_UNITS, nullptr) ||
        !NumboxInitialize(m_page, IDC_TABS_LEADER_CODE, kTabsBoxStyle, 0, 0, 0, nullptr))
        return FALSE;
    // The first page to show a ruler takes the sheet's unit; a unit already chosen is kept.
    if (b.shownRulerUnit == 0) b.shownRulerUnit = static_cast<uint8_t>(b.sheetUnit);
    NumboxSetup(m_page, IDC_TABS_POSITION, 0, kMaxPosition, TEXT_HALF_INCH, kTextDlgLengthUnits, b.shownRulerUnit, 0.0, 2540,
                -1);
    NumboxSetup(m_page, IDC_TABS_LEADER_CODE, 32, 126, b.entry.tabs.leaderChar, nullptr, UNIT_PLAIN_21, 0.0, 1,
                UNIT_PLAIN_21);
    ::SendDlgItemMessageA(m_page, IDC_TABS_LIST, CB_LIMITTEXT, 11, 0);
    ::CheckRadioButton(m_page, IDC_TABS_TYPE0, IDC_TABS_TYPE3, IDC_TABS_TYPE0);
    m_type = 0;
    m_current = -1;
    if (!(b.entry.groupMask & TF_TABS)) {
        // Mixed tabs: the page starts from an empty table.
        b.entry.tabs = TextTabTable{};
        w.tabs = TextTabTable{};
    }
    FillStopList(w.tabs);
    UpdateButtons();
    Enable(m_page, IDC_TABS_CLEAR, ParaStopCount(w.tabs) > 0);
    // The leader must be a printable character. After the reset for mixed tabs it is 0, for
    // example, and becomes 32, a space.
    if (b.entry.tabs.leaderChar < 32 || b.entry.tabs.leaderChar > 126) w.tabs.leaderChar = 32;
    const char leader[2] = {static_cast<char>(w.tabs.leaderChar), 0};
    ::SetDlgItemTextA(m_page, IDC_TABS_LEADER_CHAR, leader);
    ::SendDlgItemMessageA(m_page, IDC_TABS_LEADER_CHAR, EM_LIMITTEXT, 1, 0);
    ::SetDlgItemInt(m_page, IDC_TABS_SPACING, static_cast<UINT>(b.entry.tabs.leaderSpacing), TRUE);
    ::CheckDlgButton(m_page, IDC_TABS_LEADER, BST_UNCHECKED);
    const HWND slider = ::GetDlgItem(m_page, IDC_TABS_SLIDER);
    ::SendMessageA(slider, TBM_SETRANGE, TRUE, MAKELPARAM(0, 10));
    ::SendMessageA(slider, TBM_SETTICFREQ, 2, 0);
    const int spacing = b.entry.tabs.leaderSpacing;
    ::SendMessageA(slider, TBM_SETPOS, TRUE, spacing >= 0 && spacing <= 10 ? spacing : 0);
    // The strip works with its own table, so a drag changes the working record only when
    // RulerDropped copies the result back.
    m_rulerTabs = b.entry.tabs;
    m_initialising = 0;
    m_ruler.AttachTabs(m_page, b.shownRulerUnit, &m_rulerTabs);
    WinCenterOnParent(m_page);
    return TRUE;
}

// Rebuilds the rows from the table while keeping the selection and the typed text. These are read
// first because CB_RESETCONTENT clears both the rows and the edit field.
void CPageTabs::FillStopList(const TextTabTable &table) {
    const HWND list = ::GetDlgItem(m_page, IDC_TABS_LIST);
    const int selection = static_cast<int>(::SendMessageA(list, CB_GETCURSEL, 0, 0));
    char edit[13] = "";
    ::GetWindowTextA(list, edit, sizeof edit);
    int32_t typed = 0;
    const bool parsed = ValidPosition(&typed);
    const UnitKind unit = static_cast<UnitKind>(PositionUnit());
    ::SendMessageA(list, CB_RESETCONTENT, 0, 0);
    const int n = ParaStopCount(table);
    for (int i = 0; i < n; ++i)
        ::SendMessageA(list, CB_ADDSTRING, 0,
                       reinterpret_cast<LPARAM>(UnitFormat(table.stops[i].position, unit, UNIT_DEFAULT_RESOLUTION)));
    // A selection past the new end is dropped.
    if (selection >= 0 && selection < n) ::SendMessageA(list, CB_SETCURSEL, selection, 0);
    // Text that is a valid position is rewritten in the current unit's format; anything else goes
    // back exactly as the user left it.
    if (parsed) {
        int32_t shown = typed;
        for (int i = 0; i < n; ++i)
            if (table.stops[i].position == typed) shown = table.stops[i].position;
        ::SetWindowTextA(list, UnitFormat(shown, unit, UNIT_DEFAULT_RESOLUTION));
    } else {
        ::SetWindowTextA(list, edit);
    }
}

// Fails on empty text, text that does not parse and values outside 0 to kMaxPosition, leaving
// *position unchanged. Zero passes here, though UpdateButtons does not offer Set for it.
bool CPageTabs::ValidPosition(int32_t *position) const {
    char text[21] = "";
    ::GetWindowTextA(::GetDlgItem(m_page, IDC_TABS_LIST), text, sizeof text);
    if (!text[0]) return false;
    double value = 0;
    const UnitKind unit = static_cast<UnitKind>(PositionUnit());
    if (!UnitParse(text, unit, &value)) return false;
    // The range is checked on the double, before rounding, so the conversion to 32 bits cannot
    // overflow.
    const double internal = UnitToInternal(unit, UNIT_DEFAULT_RESOLUTION, value);
    if (internal < 0 || internal > kMaxPosition) return false;
    *position = static_cast<int32_t>(std::lround(internal));
    return true;
}

// Looks for the exact position first, then for a row whose text equals the edit text. The second
// step matters because formatting may round: a displayed text parsed back can miss the stored
// position by a few units.
int CPageTabs::IndexOfPosition(int32_t position) const {
    const TextTabTable &t = m_block->work.tabs;
    const int n = ParaStopCount(t);
    for (int i = 0; i < n; ++i)
        if (t.stops[i].position == position) return i;
    char text[21] = "";
    const HWND list = ::GetDlgItem(m_page, IDC_TABS_LIST);
    ::GetWindowTextA(list, text, sizeof text);
    const int at = static_cast<int>(::SendMessageA(list, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                                   reinterpret_cast<LPARAM>(text)));
    // The row number serves as the stop index, so it is accepted only within the table.
    return at >= 0 && at < n ? at : -1;
}

// Set is offered for a new position above zero, Delete for one that is already a stop.
void CPageTabs::UpdateButtons() {
    int32_t position = 0;
    const bool valid = ValidPosition(&position);
    const bool listed = valid && IndexOfPosition(position) >= 0;
    Enable(m_page, IDC_TABS_SET, valid && position > 0 && !listed);
    Enable(m_page, IDC_TABS_DELETE, listed);
}

// Sends the working table and the unit to the strip; call it after changing stops.
void CPageTabs::RefreshRuler() {
    m_rulerTabs = m_block->work.tabs;
    m_ruler.SetTabs(m_rulerTabs);
    m_ruler.SetUnit(PositionUnit());
}

// Removes the row and the stop together so that their indices keep matching.
void CPageTabs::DeleteStop(int index) {
    TextTabTable &t = m_block->work.tabs;
    ::SendDlgItemMessageA(m_page, IDC_TABS_LIST, CB_DELETESTRING, index, 0);
    if (index < ParaStopCount(t)) {
        // Keeps m_current on the same stop. If it is 3, deleting stop 1 makes it 2, and deleting
        // stop 3 makes it -1, meaning none.
        if (m_current == index) m_current = -1;
        else if (m_current > index) --m_current;
        ParaDeleteStop(&t, index);
    }
    RefreshRuler();
    Enable(m_page, IDC_TABS_CLEAR, ParaStopCount(t) > 0);
}

// Returns the stop's index, or -1 after telling the user that the table is full.
int CPageTabs::InsertStop(int32_t position, int type, int leader) {
    TextTabTable &t = m_block->work.tabs;
    const int before = ParaStopCount(t);
    const int at = ParaInsertStop(&t, position, type, leader);
    if (at < 0) {
        char text[256];
        std::snprintf(text, sizeof text, LoadStr(IDS_PARA_TOO_MANY_TABS), TEXT_MAX_TABS);
        UiMessageBox(m_page, text, LoadStr(IDS_ACORRECT_NO_DIR_CAPTION), MB_OK | MB_ICONEXCLAMATION);
        return -1;
    }
    // A larger count means that a stop was added; a retyped stop already has its row. The row goes
    // in at the stop's index, and m_current moves up if it pointed there or beyond.
    if (ParaStopCount(t) > before) {
        ::SendDlgItemMessageA(m_page, IDC_TABS_LIST, CB_INSERTSTRING, at,
                              reinterpret_cast<LPARAM>(UnitFormat(position, static_cast<UnitKind>(PositionUnit()),
                                                                  UNIT_DEFAULT_RESOLUTION)));
        if (m_current >= at) ++m_current;
        Enable(m_page, IDC_TABS_CLEAR, true);
    }
    t.stops[at].kind = type;
    return at;
}

// Places stops at multiples of the step, at most 32 of them and none beyond kMaxPosition. A step
// of 10000000 gives 254000000 / 10000000 = 25 stops, the last at 250000000. Bounding the count by
// division also keeps i * step within 32 bits.
void CPageTabs::AddEvery(int32_t step, int leader) {
    // Also prevents a division by zero below.
    if (step < 1) return;
    const int32_t times = std::min<int32_t>(kMaxPosition / step, 32);
    for (int32_t i = 1; i <= times; ++i) {
        const int32_t position = i * step;
        const int nearby = ParaFindNearStop(m_block->work.tabs, position);
        // Deleting the near stop first frees its slot, so replacing stops works even in a full
        // table.
        if (nearby >= 0) DeleteStop(nearby);
        // Stops at the first failure, so the message about too many tabs appears once.
        if (InsertStop(position, m_type, leader) < 0) break;
    }
    RefreshRuler();
}

// Makes the selected or typed stop current and shows its type and leader.
void CPageTabs::SelectStopFromEdit() {
    const HWND list = ::GetDlgItem(m_page, IDC_TABS_LIST);
    const int selection = static_cast<int>(::SendMessageA(list, CB_GETCURSEL, 0, 0));
    char text[21] = "";
    // On a selection change the edit field still holds the old text, so the text is taken from the
    // row. The length test leaves room for the terminating zero.
    if (selection >= 0 && ::SendMessageA(list, CB_GETLBTEXTLEN, selection, 0) < static_cast<LRESULT>(sizeof text))
        ::SendMessageA(list, CB_GETLBTEXT, selection, reinterpret_cast<LPARAM>(text));
    else
        ::GetWindowTextA(list, text, sizeof text);
    double value = 0;
    const UnitKind unit = static_cast<UnitKind>(PositionUnit());
    if (!UnitParse(text, unit, &value)) return;
    const int index = selection >= 0 ? selection : IndexOfPosition(static_cast<int32_t>(
                                                       std::lround(UnitToInternal(unit, UNIT_DEFAULT_RESOLUTION, value))));
    const TextTabTable &t = m_block->work.tabs;
    // A stop that is already current needs no update of the buttons.
    if (index < 0 || index >= ParaStopCount(t) || index == m_current) return;
    m_current = index;
    // A kind outside 0 to 3 is shown as type 0, but the stored value is not changed.
    const int type = t.stops[index].kind;
    ::CheckRadioButton(m_page, IDC_TABS_TYPE0, IDC_TABS_TYPE3, kTypeButtons[type >= 0 && type <= 3 ? type : 0]);
    ::CheckDlgButton(m_page, IDC_TABS_LEADER, t.stops[index].leader ? BST_CHECKED : BST_UNCHECKED);
}

// The type must be 0 to 3, as it indexes kTypeButtons. Without a current stop only the buttons
// change, and m_type applies to the next stop inserted.
void CPageTabs::SetStopType(int type) {
    TextTabTable &t = m_block->work.tabs;
    const bool current = m_current >= 0 && m_current < ParaStopCount(t);
    if (current && t.stops[m_current].kind != type) t.stops[m_current].kind = type;
    ::CheckRadioButton(m_page, IDC_TABS_TYPE0, IDC_TABS_TYPE3, kTypeButtons[type]);
    if (current) RefreshRuler();
}

void CPageTabs::OnSet() {
    m_leader = ::IsDlgButtonChecked(m_page, IDC_TABS_LEADER) == BST_CHECKED;
    int32_t position = 0;
    if (ValidPosition(&position)) {
        // A new position replaces a stop within 10 units instead of standing beside it: with a
        // stop at 1000, setting 1006 leaves just the one at 1006.
        if (IndexOfPosition(position) < 0) {
            const int nearby = ParaFindNearStop(m_block->work.tabs, position);
            if (nearby >= 0) DeleteStop(nearby);
        }
        const int at = InsertStop(position, m_type, m_leader);
        if (at >= 0) m_current = at;
    }
    UpdateButtons();
    RefreshRuler();
    Mark();
}

void CPageTabs::OnDelete() {
    int32_t position = 0;
    if (ValidPosition(&position)) {
        const int index = IndexOfPosition(position);
        if (index >= 0) DeleteStop(index);
    }
    UpdateButtons();
    const TextTabTable &t = m_block->work.tabs;
    // After a deletion the first remaining stop becomes current and gives its type to m_type; an
    // empty table resets both.
    if (ParaStopCount(t) > 0) {
        m_current = 0;
        m_type = t.stops[0].kind;
    } else {
        m_current = -1;
        m_type = 0;
    }
    RefreshRuler();
    Mark();
}

// The zero count is what empties the table. Leader character and leader spacing belong to the
// whole table and are kept.
void CPageTabs::OnClear() {
    TextTabTable &t = m_block->work.tabs;
    for (TextTabStop &s : t.stops) s.leader = s.kind = 0;
    t.stopCount = 0;
    m_type = 0;
    m_current = -1;
    ::SendDlgItemMessageA(m_page, IDC_TABS_LIST, CB_RESETCONTENT, 0, 0);
    // The list was reset before this, which also emptied its edit field, so UpdateButtons then
    // disables Set and Delete.
    RefreshRuler();
    UpdateButtons();
    Enable(m_page, IDC_TABS_CLEAR, false);
    Mark();
}

void CPageTabs::OnEvery() {
    // The step comes from the position box, not from the edit field of the stop list. AddEvery
    // ignores a step below 1.
    const int32_t step = static_cast<int32_t>(NumboxGetValue(m_page, IDC_TABS_POSITION, -1));
    m_leader = ::IsDlgButtonChecked(m_page, IDC_TABS_LEADER) == BST_CHECKED;
    AddEvery(step, m_leader);
    RefreshRuler();
    Mark();
}

// Accepts codes 32 to 126 and copies the code to the number box, so typing a full stop shows 46
// there. An emptied field reads as code 0 and gets the current character back.
void CPageTabs::OnLeaderCharEdit() {
    if (m_initialising) return;
    TextTabTable &t = m_block->work.tabs;
    char text[8] = "";
    ::GetDlgItemTextA(m_page, IDC_TABS_LEADER_CHAR, text, sizeof text);
    const unsigned char c = static_cast<unsigned char>(text[0]);
    if (c >= 32 && c <= 126) {
        if (t.leaderChar == c && text[1] == 0) return;
        t.leaderChar = c;
        // The guard stops the number box's own notification from coming back as a user edit.
        m_initialising = 1;
        NumboxSetValue(m_page, IDC_TABS_LEADER_CODE, c, UNIT_PLAIN_21);
        m_initialising = 0;
        Mark();
        return;
    }
    // Control codes and characters above 126 are not leaders: put the current one back.
    const char back[2] = {static_cast<char>(t.leaderChar), 0};
    m_initialising = 1;
    ::SetDlgItemTextA(m_page, IDC_TABS_LEADER_CHAR, back);
    m_initialising = 0;
}

// Takes whole numbers from 0 to 10, the range of the slider.
void CPageTabs::OnSpacingEdit() {
    if (m_initialising) return;
    TextTabTable &t = m_block->work.tabs;
    char text[16] = "";
    ::GetDlgItemTextA(m_page, IDC_TABS_SPACING, text, sizeof text);
    char *end = nullptr;
    const long v = std::strtol(text, &end, 10);
    // Unfinished input, such as an empty field or "5x", is left on screen without being stored.
    if (end == text || *end != 0 || v < 0) return;
    // Too large a number is replaced by the stored one: typing 2 after a 1 gives 12, and the field
    // returns to 1.
    if (v > 10) {
        m_initialising = 1;
        ::SetDlgItemInt(m_page, IDC_TABS_SPACING, static_cast<UINT>(t.leaderSpacing), TRUE);
        m_initialising = 0;
        return;
    }
    t.leaderSpacing = static_cast<int16_t>(v);
    ::SendDlgItemMessageA(m_page, IDC_TABS_SLIDER, TBM_SETPOS, TRUE, v);
    Mark();
}

BOOL CPageTabs::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == NBXN_COMMIT && id == IDC_TABS_LEADER_CODE && !m_initialising) {
        const double v = NumboxGetValue(m_page, id, UNIT_PLAIN_21);
        // Only whole codes in the printable range are taken over, and then shown in the character
        // field under the guard.
        if (v >= 32 && v <= 126 && v == std::floor(v)) {
            m_block->work.tabs.leaderChar = static_cast<int16_t>(v);
            const char text[2] = {static_cast<char>(v), 0};
            m_initialising = 1;
            ::SetDlgItemTextA(m_page, IDC_TABS_LEADER_CHAR, text);
            m_initialising = 0;
            Mark();
        }
    }
    for (int type = 0; type < 4; ++type)
        if (id == kTypeButtons[type] && code == BN_CLICKED) {
            // m_type is remembered even without a current stop, since Set and Every use it for new
            // stops.
            m_type = type;
            Mark();
            SetStopType(type);
        }
    // Controls whose one notification runs one command.
    static const struct {
        int id, code;
        void (CPageTabs::*run)();
    } kCommands[] = {
        {IDC_TABS_SET, BN_CLICKED, &CPageTabs::OnSet},
        {IDC_TABS_DELETE, BN_CLICKED, &CPageTabs::OnDelete},
        {IDC_TABS_CLEAR, BN_CLICKED, &CPageTabs::OnClear},
        {IDC_TABS_EVERY, BN_CLICKED, &CPageTabs::OnEvery},
        {IDC_TABS_LEADER_CHAR, EN_CHANGE, &CPageTabs::OnLeaderCharEdit},
        {IDC_TABS_SPACING, EN_CHANGE, &CPageTabs::OnSpacingEdit},
    };
    for (const auto &command : kCommands)
        if (id == command.id && code == command.code) (this->*command.run)();
    switch (id) {
    case IDC_TABS_UNITS:
        if (code == CBN_SELCHANGE) {
            // The box changes unit first, because PositionUnit, and through it the list and the
            // strip, reads the unit from the box.
            if (WNumbox *box = NumboxFromItem(m_page, IDC_TABS_POSITION)) box->SetUnitFromCombo(IDC_TABS_UNITS);
            m_block->shownRulerUnit = static_cast<uint8_t>(PositionUnit());
            FillStopList(m_block->work.tabs);
            m_ruler.SetUnit(PositionUnit());
        }
        break;
    case IDC_TABS_LIST:
        if (code == CBN_SELCHANGE) {
            // A chosen row is a stop, so Delete is enabled directly; UpdateButtons would read the
            // edit field, which is not updated yet.
            Enable(m_page, IDC_TABS_DELETE, true);
            SelectStopFromEdit();
        } else if (code == CBN_EDITUPDATE) {
            UpdateButtons();
            // Forgetting the current stop keeps later type or leader clicks from changing it after
            // the text has moved on. It also lets SelectStopFromEdit load the buttons again if the
            // text matches that same stop.
            m_current = -1;
            SelectStopFromEdit();
        }
        break;
    case IDC_TABS_LEADER:
        if (code == BN_CLICKED) {
            m_leader = ::IsDlgButtonChecked(m_page, IDC_TABS_LEADER) == BST_CHECKED;
            TextTabTable &t = m_block->work.tabs;
            // Without a current stop the box only sets m_leader.
            if (m_current >= 0 && m_current < ParaStopCount(t)) {
                t.stops[m_current].leader = m_leader;
                Mark();
            }
        }
        break;
    default: break;
    }
    return ParaRulerPage::OnCommand(wParam, lParam);
}

// Takes just the count and the stops from the strip; leader character and leader spacing in the
// working table stay as they are.
void CPageTabs::RulerDropped() {
    m_ruler.GetTabs(&m_rulerTabs);
    m_block->work.tabs.stopCount = m_rulerTabs.stopCount;
    std::memcpy(m_block->work.tabs.stops, m_rulerTabs.stops, sizeof m_rulerTabs.stops);
    FillStopList(m_block->work.tabs);
    UpdateButtons();
    Enable(m_page, IDC_TABS_CLEAR, ParaStopCount(m_block->work.tabs) > 0);
    Mark();
}

LRESULT CPageTabs::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_HSCROLL:
        if (reinterpret_cast<HWND>(lParam) == ::GetDlgItem(m_page, IDC_TABS_SLIDER)) {
            const int pos = static_cast<int>(::SendMessageA(reinterpret_cast<HWND>(lParam), TBM_GETPOS, 0, 0));
            // Writing the number below raises EN_CHANGE, so OnSpacingEdit runs and marks the tabs
            // group.
            m_block->work.tabs.leaderSpacing = static_cast<int16_t>(pos);
            ::SetDlgItemInt(m_page, IDC_TABS_SPACING, static_cast<UINT>(pos), TRUE);
            return 0;
        }
        break;
    case WM_PAINT: {
        // The page is painted first, because the pictures are drawn over the finished background.
        const LRESULT result = WPropertyPage::WindowProc(message, wParam, lParam);
        PaintTypePictures();
        return result;
    }
    default: break;
    }
    return ParaRulerPage::WindowProc(message, wParam, lParam);
}

void CPageTabs::PaintTypePictures() {
    // Pictures 24043..24046 beside buttons 236..239, centred between control 244 and each button.
    RECT edge;
    const HWND edgeItem = ::GetDlgItem(m_page, IDC_TABS_BITMAP_EDGE);
    if (!edgeItem || !::GetWindowRect(edgeItem, &edge)) return;
    ::MapWindowPoints(nullptr, m_page, reinterpret_cast<POINT *>(&edge), 2);
    const HDC dc = ::GetDC(m_page);
    const HDC mem = ::CreateCompatibleDC(dc);
    // Picture ids and button ids both run consecutively, so one index pairs them.
    for (int i = 0; i < 4; ++i) {
        const HBITMAP picture = ::LoadBitmapA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDB_PARA_TAB_LEFT + i));
        RECT button;
        if (!picture || !::GetWindowRect(::GetDlgItem(m_page, IDC_TABS_TYPE0 + i), &button)) {
            // The picture may have loaded although the button was not found, so it is released
            // before moving on.
            if (picture) ::DeleteObject(picture);
            continue;
        }
        ::MapWindowPoints(nullptr, m_page, reinterpret_cast<POINT *>(&button), 2);
        BITMAP info = {};
        ::GetObjectA(picture, sizeof info, &info);
        // The old bitmap is selected back before the picture is deleted, as a bitmap still
        // selected into a device context cannot be deleted.
        const HGDIOBJ old = ::SelectObject(mem, picture);
        // Centres the picture in the gap. With the edge ending at 20, the button starting at 60
        // and a width of 16, x is (20 + 60 - 16) / 2 = 32, which leaves 12 pixels on both sides.
        const int x = (edge.right + button.left - info.bmWidth) / 2;
        const int y = (button.top + button.bottom - info.bmHeight) / 2;
        ::BitBlt(dc, x, y, info.bmWidth, info.bmHeight, mem, 0, 0, SRCCOPY);
        ::SelectObject(mem, old);
        ::DeleteObject(picture);
    }
    ::DeleteDC(mem);
    ::ReleaseDC(m_page, dc);
}
