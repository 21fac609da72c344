/*
 * Runs the proofreading dialogs: the proofreader itself, its settings page, the rule options and
 * the small message, question and name boxes. The proofreader does no checking here; it turns each
 * control or menu command into an action number and sends it through Notify to a client window,
 * which decides what follows. Languages, dictionaries, flags and rules live in a shared CProofMgr,
 * so the dialogs refill their controls and menu from it after a change. ProofRunDialog is the
 * common way to run a dialog, and both it and the menu tracking can be replaced by hooks.
 */
#include "text/dialogs/proofrdrdlg.h"

#include <utility>

#include "resources/resource.h"
#include "base/base.h"

namespace {

constexpr UINT kHelpCommand = 57669;
constexpr WORD kDictionaryToggle = 0x40a;

/* Main dialog controls. */
enum : int {
    kEdit = 15,
    kList = 12,
    kLanguage = 11,
    kCombo293 = 293,
    kCombo284 = 284,
    kMenuButton = 9,
};
/* The buttons disabled while an action is reported. */
const int kButtons[9] = {kMenuButton, 4, 6, 18, 290, 297, 298, 300, 301};

/* Rule options controls. */
enum : int { kRuleList = 200, kRuleLevel = 201, kRuleMode = 202, kRuleUserFile = 203, kRuleReset = 204, kRuleNewFile = 205 };
/* Name entry controls and settings page controls. */
enum : int { kNameLabel = 289, kNameEdit = 53, kTextStatic = 100 };
enum : int {
    kSetLanguage = 283,
    kSetDb1 = 440,
    kSetDb2 = 441,
    kSetOption1 = 285,
    kSetOption2 = 286,
    kSetNames = 443,
    kSetFlags = 442,
    kSetRules = 5,
    kSetNewDictionary = 10,
};
constexpr int kCheckSize = 16;

ProofDialogRunner g_runner = nullptr;

// Opens the menu at the lower left corner of the menu button. TPM_RETURNCMD makes the call return
// the chosen command instead of posting it, and 0 means that nothing was chosen; the caller
// forwards the command itself.
UINT DefaultTracker(HMENU menu, HWND owner) {
    RECT rc = {};
    ::GetWindowRect(::GetDlgItem(owner, kMenuButton), &rc);
    return static_cast<UINT>(
        ::TrackPopupMenu(menu, TPM_RETURNCMD | TPM_LEFTALIGN | TPM_TOPALIGN, rc.left, rc.bottom, 0, owner, nullptr));
}
ProofMenuTracker g_tracker = DefaultTracker;

int ComboSelection(HWND dialog, int id) { return static_cast<int>(::SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0)); }

// Gives an empty string when nothing is selected or the entry does not fit. The length is asked
// first because CB_GETLBTEXT takes no buffer size: up to 255 characters fit with the terminator,
// and 256 are refused.
CString ComboText(HWND dialog, int id) {
    const int sel = ComboSelection(dialog, id);
    if (sel < 0) return CString();
    char buffer[256] = {};
    const LRESULT length = ::SendDlgItemMessageA(dialog, id, CB_GETLBTEXTLEN, sel, 0);
    if (length < 0 || length >= static_cast<LRESULT>(sizeof buffer)) return CString();
    ::SendDlgItemMessageA(dialog, id, CB_GETLBTEXT, sel, reinterpret_cast<LPARAM>(buffer));
    return CString(buffer);
}

void AddString(HWND dialog, int id, UINT message, const char *text) {
    ::SendDlgItemMessageA(dialog, id, message, 0, reinterpret_cast<LPARAM>(text));
}

/* Fills a combo with the display names of a language map, selecting `selected`. */
void FillLanguageCombo(HWND dialog, int id, const CMap<WORD, WORD, CString, LPCSTR> &names, int selected) {
    ::SendDlgItemMessageA(dialog, id, CB_RESETCONTENT, 0, 0);
    for (int language = 0; language <= PROOF_LANGUAGE_NONE; ++language) {
        CString name;
        if (!names.Lookup(static_cast<WORD>(language), name)) continue;
        // The position comes from CB_ADDSTRING and not from the language number, because numbers
        // without a name are skipped and a sorted combo may insert anywhere.
        const LRESULT at = ::SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LPCSTR(name)));
        if (language == selected) ::SendDlgItemMessageA(dialog, id, CB_SETCURSEL, at, 0);
    }
}

CString WindowText(HWND window) {
    const int length = ::GetWindowTextLengthA(window);
    if (length <= 0) return CString();
    CString text;
    // The extra character holds the terminator that GetWindowTextA writes; ReleaseBuffer then sets
    // the string's length from it.
    char *buffer = text.GetBuffer(length + 1);
    ::GetWindowTextA(window, buffer, length + 1);
    text.ReleaseBuffer();
    return text;
}

/* The edit field wants every key and passes it on unchanged. */
LRESULT CALLBACK EditSubclass(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    // The dialog's address is stored in the control's user data by OnInitDialog before this
    // procedure is installed. Without it there is no earlier procedure to call, and messages go to
    // DefWindowProcA.
    auto *reader = reinterpret_cast<CDlgProofRdr *>(::GetWindowLongPtrA(window, GWLP_USERDATA));
    if (message == WM_GETDLGCODE) return DLGC_WANTARROWS | DLGC_WANTALLKEYS | DLGC_WANTCHARS;
    const WNDPROC previous = reader ? reader->m_editProc : nullptr;
    return previous ? ::CallWindowProcA(previous, window, message, wParam, lParam)
                    : ::DefWindowProcA(window, message, wParam, lParam);
}

}  // namespace

// Returns the runner that was in place, so a caller can put it back afterwards. A null runner
// makes ProofRunDialog use DoModal.
ProofDialogRunner ProofSetDialogRunner(ProofDialogRunner runner) {
    return std::exchange(g_runner, runner);
}

// The built-in tracker is reported as null, and null selects it again, so handing the returned
// value back restores the earlier state without exposing DefaultTracker.
ProofMenuTracker ProofSetMenuTracker(ProofMenuTracker tracker) {
    const ProofMenuTracker previous = g_tracker;
    g_tracker = tracker ? tracker : DefaultTracker;
    return previous == DefaultTracker ? nullptr : previous;
}

int ProofRunDialog(CDialog &dialog) {
    // The dialog template is looked up through the current resource handle, so the handle points
    // at the resource module during the run. Saving and restoring it lets these calls nest, as
    // when the settings page opens the rule options, which then open the name box.
    const HINSTANCE savedModule = AfxGetResourceHandle();
    AfxSetResourceHandle(UtilGetResourceModule());
    const int result = g_runner ? g_runner(dialog) : static_cast<int>(dialog.DoModal());
    AfxSetResourceHandle(savedModule);
    return result;
}

/* ---- Base: help ---- */

CDlgProofBase::CDlgProofBase(UINT templateId, CWnd *parent) : CDialog(templateId, parent), m_templateId(templateId) {
    HelpGetFilePath(m_helpFile, sizeof m_helpFile);
}

BOOL CDlgProofBase::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam);
    // In the reader, IDHELP is not treated as help here and goes on to the base class;
    // kHelpCommand opens help in every dialog derived from this one.
    if (id == kHelpCommand || (id == IDHELP && m_templateId != IDD_PROOF_READER)) {
        HelpShowContext(m_helpFile, m_hWnd, m_templateId);
        return TRUE;
    }
    return CDialog::OnCommand(wParam, lParam);
}

LRESULT CDlgProofBase::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    int answer;
    // The help code sees each message first. The answer is read only when it reports the message
    // as handled, so the uninitialised variable is not used otherwise.
    if (HelpDialogMessage(message, wParam, lParam, m_helpFile, m_templateId, &answer)) return answer;
    return CDialog::WindowProc(message, wParam, lParam);
}

/* ---- Small dialogs ---- */

CDlgProofMessage::CDlgProofMessage(const char *text, CWnd *parent)
    : CDlgProofBase(IDD_PROOF_MESSAGE, parent), m_text(text ? text : "") {}

BOOL CDlgProofMessage::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SetDlgItemTextA(m_hWnd, kTextStatic, m_text);
    return TRUE;
}

CDlgProofYesNo::CDlgProofYesNo(UINT textId, CWnd *parent) : CDlgProofBase(IDD_PROOF_YES_NO, parent), m_textId(textId) {}

BOOL CDlgProofYesNo::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SetDlgItemTextA(m_hWnd, kTextStatic, ProofStr(m_textId));
    return TRUE;
}

CDlgProofName::CDlgProofName(UINT titleId, UINT labelId, CWnd *parent)
    : CDlgProofBase(IDD_PROOF_NAME, parent), m_titleId(titleId), m_labelId(labelId) {}

BOOL CDlgProofName::OnInitDialog() {
    CDialog::OnInitDialog();
    ::SetWindowTextA(m_hWnd, ProofStr(m_titleId));
    ::SetDlgItemTextA(m_hWnd, kNameLabel, ProofStr(m_labelId));
    ::SendDlgItemMessageA(m_hWnd, kNameEdit, EM_LIMITTEXT, 8, 0);
    ::SetDlgItemTextA(m_hWnd, kNameEdit, m_name);
    return TRUE;
}

// The text is read while the edit control still exists and trimmed, so a name of blanks becomes
// empty and callers can test it with IsEmpty. Cancelling leaves m_name as it was before the dialog
// ran.
void CDlgProofName::OnOK() {
    m_name = WindowText(::GetDlgItem(m_hWnd, kNameEdit));
    m_name.TrimLeft();
    m_name.TrimRight();
    CDialog::OnOK();
}

// Any result other than IDOK counts as no, including a dialog that could not be created. The
// signature also lets the function be passed to ApplyRules as its question callback.
int ProofAskYesNo(UINT textId) {
    CDlgProofYesNo dialog(textId, nullptr);
    return ProofRunDialog(dialog) == IDOK ? 1 : 0;
}

/* ---- Rule options ---- */

CDlgProofRules::CDlgProofRules(CProofMgr *manager, PRRuleEntry *rules, CWnd *parent)
    : CDlgProofBase(IDD_PROOF_RULES, parent), m_manager(manager), m_rules(rules) {}

CDlgProofRules::~CDlgProofRules() {
    if (m_checks) ::DeleteObject(m_checks);
}

BOOL CDlgProofRules::OnInitDialog() {
    CDialog::OnInitDialog();
    m_checks = ::LoadBitmapA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDB_PROOF_RULE_CHECKS));
    for (UINT i = 0; i < 3; ++i) AddString(m_hWnd, kRuleLevel, CB_ADDSTRING, ProofStr(IDS_PROOF_LEVEL_NAMES + i));
    ::SendDlgItemMessageA(m_hWnd, kRuleLevel, CB_SETCURSEL, m_level, 0);
    for (UINT i = 0; i < 3; ++i) AddString(m_hWnd, kRuleMode, CB_ADDSTRING, ProofStr(IDS_PROOF_MODE_NAMES + i));
    ::SendDlgItemMessageA(m_hWnd, kRuleMode, CB_SETCURSEL, m_mode, 0);
    if (m_manager) {
        const CStringArray &files = m_manager->UserFiles();
        for (int i = 0; i < files.GetSize(); ++i) {
            const LRESULT at = ::SendDlgItemMessageA(m_hWnd, kRuleUserFile, CB_ADDSTRING, 0,
                                                     reinterpret_cast<LPARAM>(LPCSTR(files[i])));
            if (files[i].CompareNoCase(m_userFile) == 0) ::SendDlgItemMessageA(m_hWnd, kRuleUserFile, CB_SETCURSEL, at, 0);
        }
    }
    FillRules();
    return TRUE;
}

// Shows the leading part of the rule list, as far as the current level's threshold reaches. Rows
// are added in list order, and RuleAt depends on this when it turns a row number back into an
// entry.
void CDlgProofRules::FillRules() {
    ::SendDlgItemMessageA(m_hWnd, kRuleList, LB_RESETCONTENT, 0, 0);
    const int shown = CProofMgr::RulesShown(m_rules, CProofMgr::ThresholdOfLevel(m_level));
    const PRRuleEntry *e = m_rules;
    for (int i = 0; i < shown && e; ++i, e = e->next) {
        ::SendDlgItemMessageA(m_hWnd, kRuleList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(e->text ? e->text : ""));
    }
}

// Walks the linked list to the given row after checking it against the same count that FillRules
// uses. A row of -1, as from a list box without a selection, or one beyond the shown rules gives
// null.
PRRuleEntry *CDlgProofRules::RuleAt(int index) const {
    if (index < 0 || index >= CProofMgr::RulesShown(m_rules, CProofMgr::ThresholdOfLevel(m_level))) return nullptr;
    PRRuleEntry *e = m_rules;
    for (int i = 0; i < index && e; ++i) e = e->next;
    return e;
}

// Each column has its own pair of on and off bits. Both are cleared and the opposite one is set,
// so an entry with PR_RULE_FIRST_ON ends with PR_RULE_FIRST_OFF while the second column keeps its
// bits. An entry with neither bit counts as off and is switched on.
void CDlgProofRules::ToggleRule(int index, int column) {
    PRRuleEntry *e = RuleAt(index);
    if (!e) return;
    const uint8_t on = column == 0 ? PR_RULE_FIRST_ON : PR_RULE_SECOND_ON;
    const uint8_t off = column == 0 ? PR_RULE_FIRST_OFF : PR_RULE_SECOND_OFF;
    const bool wasOn = (e->state & on) != 0;
    e->state = static_cast<uint8_t>((e->state & ~(on | off)) | (wasOn ? off : on));
    if (m_hWnd) ::InvalidateRect(::GetDlgItem(m_hWnd, kRuleList), nullptr, TRUE);
}

void CDlgProofRules::Reset() {
    if (!m_manager || m_manager->ResetRules() != 0) return;
    /* The list in hand still has the old states: take the library's again. */
    PRRuleEntry *fresh = nullptr;
    if (m_manager->GetRules(&fresh) != 0) return;
    // The old list is given back only after the new one has been obtained, so a failure above
    // leaves m_rules usable. Every RuleAt pointer taken before this point is stale afterwards.
    m_manager->ReleaseRules(m_rules);
    m_rules = fresh;
    if (m_hWnd) FillRules();
}

BOOL CDlgProofRules::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    switch (id) {
    case kRuleLevel:
        if (code != CBN_SELCHANGE) break;
        m_level = ComboSelection(m_hWnd, kRuleLevel);
        // A different level changes how many rules are shown. The entries themselves stay in
        // m_rules, so states toggled earlier survive.
        FillRules();
        return TRUE;
    case kRuleMode:
        if (code != CBN_SELCHANGE) break;
        m_mode = ComboSelection(m_hWnd, kRuleMode);
        return TRUE;
    case kRuleReset:
        if (code == BN_CLICKED) Reset();
        return TRUE;
    case kRuleNewFile:
        if (code == BN_CLICKED) {
            CDlgProofName name(IDS_PROOF_NEW_DICT_TITLE, IDS_PROOF_NEW_DICT_LABEL, this);
            // The new name is merely added to the combo and selected. The manager hears of it in
            // ProofRunRulesDialog, after OK, so cancelling the options drops it.
            if (ProofRunDialog(name) == IDOK && !name.m_name.IsEmpty()) {
                const LRESULT at = ::SendDlgItemMessageA(m_hWnd, kRuleUserFile, CB_ADDSTRING, 0,
                                                         reinterpret_cast<LPARAM>(LPCSTR(name.m_name)));
                ::SendDlgItemMessageA(m_hWnd, kRuleUserFile, CB_SETCURSEL, at, 0);
            }
        }
        return TRUE;
    case kRuleList:
        if (code == LBN_SELCHANGE) {
            /* A click on a check image flips that column. */
            POINT at;
            ::GetCursorPos(&at);
            ::ScreenToClient(reinterpret_cast<HWND>(lParam), &at);
            const int sel = static_cast<int>(::SendDlgItemMessageA(m_hWnd, kRuleList, LB_GETCURSEL, 0, 0));
            // The hit areas match the drawing in WindowProc: with kCheckSize 16 the first image
            // covers x 2 to 17 and the second 20 to 35. A click on the gap or the text just
            // selects the row.
            if (at.x >= 2 && at.x < 2 + kCheckSize) ToggleRule(sel, 0);
            else if (at.x >= 4 + kCheckSize && at.x < 4 + 2 * kCheckSize) ToggleRule(sel, 1);
            return TRUE;
        }
        break;
    default: break;
    }
    return CDlgProofBase::OnCommand(wParam, lParam);
}

LRESULT CDlgProofRules::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DRAWITEM && wParam == kRuleList) {
        const auto *item = reinterpret_cast<const DRAWITEMSTRUCT *>(lParam);
        // An empty owner-drawn list may ask for item -1 to show its focus. RuleAt then gives null,
        // and just the background is painted.
        const PRRuleEntry *e = RuleAt(static_cast<int>(item->itemID));
        RECT rc = item->rcItem;
        const bool selected = (item->itemState & ODS_SELECTED) != 0;
        ::FillRect(item->hDC, &rc, ::GetSysColorBrush(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW));
        if (!e) return TRUE;
        if (m_checks) {
            const HDC mem = ::CreateCompatibleDC(item->hDC);
            const HGDIOBJ old = ::SelectObject(mem, m_checks);
            // Centres the images in the row: a row 20 pixels high puts them 2 pixels below its
            // top. In the bitmap the off image starts at x 0 and the on image at x 16.
            const int y = rc.top + (rc.bottom - rc.top - kCheckSize) / 2;
            ::BitBlt(item->hDC, rc.left + 2, y, kCheckSize, kCheckSize, mem,
                     (e->state & PR_RULE_FIRST_ON) ? kCheckSize : 0, 0, SRCCOPY);
            ::BitBlt(item->hDC, rc.left + 4 + kCheckSize, y, kCheckSize, kCheckSize, mem,
                     (e->state & PR_RULE_SECOND_ON) ? kCheckSize : 0, 0, SRCCOPY);
            ::SelectObject(mem, old);
            ::DeleteDC(mem);
        }
        // The text starts 40 pixels into the row, 4 pixels after the second image ends.
        rc.left += 8 + 2 * kCheckSize;
        ::SetBkMode(item->hDC, TRANSPARENT);
        ::SetTextColor(item->hDC, ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
        ::DrawTextA(item->hDC, e->text ? e->text : "", -1, &rc, DT_LEFT | DT_VCENTER | DT_SINGLELINE | DT_NOPREFIX);
        return TRUE;
    }
    return CDlgProofBase::WindowProc(message, wParam, lParam);
}

// The selections are copied into members before the base class ends the dialog, because
// ProofRunRulesDialog reads them once the controls are gone.
void CDlgProofRules::OnOK() {
    m_level = ComboSelection(m_hWnd, kRuleLevel);
    m_mode = ComboSelection(m_hWnd, kRuleMode);
    m_userFile = ComboText(m_hWnd, kRuleUserFile);
    CDialog::OnOK();
}

// Lends the manager's rules to the dialog and applies the choices after OK. Returns 3 when the
// rules cannot be fetched or applied or the user file cannot be switched, otherwise the result of
// SetCheckMode, or 0 if that was not called. A failed step does not stop the later ones.
int ProofRunRulesDialog(CProofMgr &manager, CWnd *parent) {
    const int mode = manager.QueryCheckMode();
    PRRuleEntry *rules = nullptr;
    if (manager.GetRules(&rules) != 0) return 3;
    CDlgProofRules dialog(&manager, rules, parent);
    const int level = manager.RuleLevel();
    // Values outside 0 to 2 would select no combo entry, so the level falls back to 2 and the mode
    // to 1.
    dialog.m_level = level >= 0 && level <= 2 ? level : 2;
    dialog.m_mode = mode >= 0 && mode <= 2 ? mode : 1;
    dialog.m_userFile = manager.UserFileName();
    int result = 0;
    if (ProofRunDialog(dialog) == IDOK) {
        if (dialog.m_level >= 0 && dialog.m_level <= 2) manager.SetRuleLevel(dialog.m_level);
        // The comparison uses the mode as queried, before the fallback. If the query gave 7, the
        // combo shows 1, and OK sets mode 1 even though the user changed nothing.
        if (dialog.m_mode >= 0 && dialog.m_mode != mode) result = manager.SetCheckMode(dialog.m_mode);
        if (manager.ApplyRules(dialog.m_rules, ProofAskYesNo) != 0) result = 3;
        if (!dialog.m_userFile.IsEmpty() && dialog.m_userFile.CompareNoCase(manager.UserFileName()) != 0 &&
            manager.SwitchUserFile(dialog.m_userFile) != 0) {
            result = 3;
        }
    }
    // Releases the dialog's pointer and not the local one, because Reset may have released the
    // first list and put another in its place. This runs after Cancel as well.
    manager.ReleaseRules(dialog.m_rules);
    return result;
}

/* ---- Settings page ---- */

CDlgProofSettings::CDlgProofSettings(CProofMgr *manager, CDlgProofRdr *reader, CWnd *parent)
    : CDlgProofBase(IDD_PROOF_SETTINGS, parent), m_manager(manager), m_reader(reader) {}

void CDlgProofSettings::FillLanguages() {
    if (!m_manager) return;
    FillLanguageCombo(m_hWnd, kSetLanguage, m_manager->LexiconLanguageNames(), m_manager->CurrentLanguage());
    FillLanguageCombo(m_hWnd, kSetDb1, m_manager->DatabaseLanguageNames(), m_manager->DatabaseLanguage());
    FillLanguageCombo(m_hWnd, kSetDb2, m_manager->DatabaseLanguageNames(), m_manager->DatabaseLanguage());
}

// Row n in both lists is meant to be dictionary n: the toggle command passes the selected row
// straight to the manager. The list boxes must therefore keep insertion order.
void CDlgProofSettings::FillDictionaries() {
    ::SendDlgItemMessageA(m_hWnd, kSetNames, LB_RESETCONTENT, 0, 0);
    ::SendDlgItemMessageA(m_hWnd, kSetFlags, LB_RESETCONTENT, 0, 0);
    if (!m_manager) return;
    const CStringArray &names = m_manager->DictionaryNames();
    for (int n = 0; n < names.GetSize(); ++n) {
        AddString(m_hWnd, kSetNames, LB_ADDSTRING, names[n]);
        CString mark = (m_manager->DictionaryFlags()[n] ? "[x] " : "[ ] ");
        mark += names[n];
        AddString(m_hWnd, kSetFlags, LB_ADDSTRING, mark);
    }
}

BOOL CDlgProofSettings::OnInitDialog() {
    CDialog::OnInitDialog();
    FillLanguages();
    if (m_manager) {
        ::CheckDlgButton(m_hWnd, kSetOption1, m_manager->PersonalDictOption() ? BST_CHECKED : BST_UNCHECKED);
        ::CheckDlgButton(m_hWnd, kSetOption2, m_manager->SecondOption() ? BST_CHECKED : BST_UNCHECKED);
    }
    FillDictionaries();
    return TRUE;
}

BOOL CDlgProofSettings::OnCommand(WPARAM wParam, LPARAM lParam) {
    const int id = LOWORD(wParam), code = HIWORD(wParam);
    // Without a manager the controls have nothing to act on, so every command goes to the base
    // class, which still handles help, OK and Cancel.
    if (!m_manager) return CDlgProofBase::OnCommand(wParam, lParam);
    switch (id) {
    case kSetLanguage:
        if (code != CBN_SELCHANGE) break;
        m_manager->SetLanguageByName(ComboText(m_hWnd, kSetLanguage));
        // Refilling shows the language the manager now holds, whatever became of the request, and
        // brings both database combos into line with it.
        FillLanguages();
        return TRUE;
    case kSetDb1:
    case kSetDb2:
        if (code != CBN_SELCHANGE) break;
        m_manager->SelectDatabaseLanguage(ComboText(m_hWnd, id));
        return TRUE;
    case kSetOption1:
        if (code == BN_CLICKED) m_manager->SetPersonalDictOption(::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED);
        return TRUE;
    case kSetOption2:
        if (code == BN_CLICKED) m_manager->SetSecondOption(::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED);
        return TRUE;
    case kSetFlags:
        if (code == kDictionaryToggle || code == LBN_DBLCLK) {
            const int n = static_cast<int>(::SendDlgItemMessageA(m_hWnd, kSetFlags, LB_GETCURSEL, 0, 0));
            if (n >= 0) {
                m_manager->TogglePersonalDictionary(n);
                // The refill rewrites the marks but also clears the selection, so row n is
                // selected again to let the user toggle repeatedly.
                FillDictionaries();
                ::SendDlgItemMessageA(m_hWnd, kSetFlags, LB_SETCURSEL, n, 0);
            }
            return TRUE;
        }
        break;
    case kSetRules:
        if (code == BN_CLICKED) ProofRunRulesDialog(*m_manager, this);
        return TRUE;
    case kSetNewDictionary:
        if (code == BN_CLICKED) {
            // With a reader, the addition goes through its method so that its menu is rebuilt and
            // its client told. Without one, the manager is called directly.
            if (m_reader) {
                m_reader->NewPersonalDictionary();
            } else {
                CDlgProofName name(IDS_PROOF_NEW_DICT_TITLE, IDS_PROOF_NEW_DICT_LABEL, this);
                if (ProofRunDialog(name) == IDOK) m_manager->AddPersonalDictionary(name.m_name);
            }
            FillDictionaries();
        }
        return TRUE;
    default: break;
    }
    return CDlgProofBase::OnCommand(wParam, lParam);
}

/* ---- The proofreader ---- */

CDlgProofRdr::CDlgProofRdr(CProofMgr *manager, HWND client, CWnd *parent)
    : CDlgProofBase(IDD_PROOF_READER, parent), m_manager(manager), m_client(client) {}

CDlgProofRdr::~CDlgProofRdr() {
    if (m_menu) ::DestroyMenu(m_menu);
}

BOOL CDlgProofRdr::OnInitDialog() {
    CDialog::OnInitDialog();
    const HWND edit = ::GetDlgItem(m_hWnd, kEdit);
    if (edit) {
        ::SetWindowLongPtrA(edit, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
        // The earlier procedure is kept for EditSubclass to call and for WM_DESTROY to put back.
        // The user data is set first, since messages can arrive as soon as the new procedure is in
        // place.
        m_editProc = reinterpret_cast<WNDPROC>(
            ::SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&EditSubclass)));
    }
    // While this count is above zero, the handlers for the edit field, the language combo and
    // kCombo293 ignore change notices, so filling the controls is not taken for user input.
    ++m_updating;
    if (m_manager) {
        FillLanguageCombo(m_hWnd, kLanguage, m_manager->LexiconLanguageNames(), m_manager->CurrentLanguage());
        m_languageIndex = ComboSelection(m_hWnd, kLanguage);
    }
    for (UINT i = 0; i < 3; ++i) AddString(m_hWnd, kCombo293, CB_ADDSTRING, ProofStr(IDS_PROOF_MODE_NAMES + i));
    for (UINT i = 0; i < 3; ++i) AddString(m_hWnd, kCombo284, CB_ADDSTRING, ProofStr(IDS_PROOF_LEVEL_NAMES + i));
    --m_updating;
    BuildDictionaryMenu();
    return TRUE;
}

void CDlgProofRdr::EnableButtons(BOOL enable) {
    for (int id : kButtons) {
        if (const HWND button = ::GetDlgItem(m_hWnd, id)) ::EnableWindow(button, enable);
    }
}

// Reports one action to the client and waits, since SendMessageA returns after the client has
// handled it. The client may destroy the dialog meanwhile, hence the second look at m_hWnd before
// the buttons are enabled again.
void CDlgProofRdr::Notify(int action, LPARAM argument) {
    m_lastAction = action;
    EnableButtons(FALSE);
    if (m_client) ::SendMessageA(m_client, PROOF_CLIENT_MESSAGE, static_cast<WPARAM>(action), argument);
    if (m_hWnd) EnableButtons(TRUE);
}

// Rebuilds the menu from the manager's dictionary list and must run after that list changes,
// because command ids carry dictionary numbers. With three dictionaries, the ids PROOF_MENU_ADD +
// 0 to 2 come first, then PROOF_MENU_TOGGLE + 0 to 2, then the three modes. Dictionaries beyond
// PROOF_MENU_DICTIONARIES get no entries.
void CDlgProofRdr::BuildDictionaryMenu() {
    if (m_menu) ::DestroyMenu(m_menu);
    m_menu = ::CreatePopupMenu();
    m_menuDictionaries = 0;
    if (!m_menu) return;
    if (m_manager) {
        const CStringArray &names = m_manager->DictionaryNames();
        m_menuDictionaries = static_cast<int>(names.GetSize()) < PROOF_MENU_DICTIONARIES
                                 ? static_cast<int>(names.GetSize())
                                 : PROOF_MENU_DICTIONARIES;
        for (int n = 0; n < m_menuDictionaries; ++n) ::AppendMenuA(m_menu, MF_STRING, PROOF_MENU_ADD + n, names[n]);
        if (m_menuDictionaries > 0) ::AppendMenuA(m_menu, MF_SEPARATOR, 0, nullptr);
        for (int n = 0; n < m_menuDictionaries; ++n) ::AppendMenuA(m_menu, MF_STRING, PROOF_MENU_TOGGLE + n, names[n]);
        if (m_menuDictionaries > 0) ::AppendMenuA(m_menu, MF_SEPARATOR, 0, nullptr);
    }
    for (UINT i = 0; i < 3; ++i) ::AppendMenuA(m_menu, MF_STRING, PROOF_MENU_RADIO + i, ProofStr(IDS_PROOF_MODE_NAMES + i));
    RefreshDictionaryMenu();
}

void CDlgProofRdr::RefreshDictionaryMenu() {
    if (!m_menu) return;
    for (int n = 0; n < m_menuDictionaries; ++n) {
        // One flag drives both entries of a dictionary: when on, words can be added to it and its
        // toggle is checked; when off, the add entry is grayed. A missing manager or flag counts
        // as off.
        const bool on = m_manager && n < m_manager->DictionaryFlags().GetSize() && m_manager->DictionaryFlags()[n];
        ::EnableMenuItem(m_menu, PROOF_MENU_ADD + n, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
        ::CheckMenuItem(m_menu, PROOF_MENU_TOGGLE + n, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
    }
    ::CheckMenuRadioItem(m_menu, PROOF_MENU_RADIO, PROOF_MENU_RADIO + 2, PROOF_MENU_RADIO + m_radio, MF_BYCOMMAND);
}

int CDlgProofRdr::NewPersonalDictionary() {
    if (!m_manager) return 3;
    CDlgProofName name(IDS_PROOF_NEW_DICT_TITLE, IDS_PROOF_NEW_DICT_LABEL, this);
    if (ProofRunDialog(name) != IDOK || name.m_name.IsEmpty()) return 3;
    if (m_manager->AddPersonalDictionary(name.m_name) != 0) return 3;
    BuildDictionaryMenu();
    // The last index is reported as the new dictionary's number. The menu is rebuilt first, so it
    // already lists the dictionary when the client reacts.
    Notify(PROOF_ACT_NEW_DICTIONARY, m_manager->DictionaryNames().GetSize() - 1);
    return 0;
}

int CDlgProofRdr::RunSettings() {
    CDlgProofSettings settings(m_manager, this, this);
    const int result = ProofRunDialog(settings);
    // Settings take effect as they are made, not on OK, so the menu is rebuilt whatever the
    // result.
    BuildDictionaryMenu();
    return result;
}

// Fetches a pending edit into m_text before telling the client, which can then read it. The base
// OnOK is not called, so the dialog stays open until something else ends it; OnCancel works the
// same way.
void CDlgProofRdr::OnOK() {
    if (m_editPending) {
        m_text = WindowText(::GetDlgItem(m_hWnd, kEdit));
        m_editPending = 0;
    }
    Notify(PROOF_ACT_OK);
}

void CDlgProofRdr::OnCancel() { Notify(PROOF_ACT_CANCEL); }

BOOL CDlgProofRdr::OnCommand(WPARAM wParam, LPARAM lParam) {
    const UINT id = LOWORD(wParam);
    const int code = HIWORD(wParam);
    // Menu commands are recognised by range before the switch. The upper bound is the number of
    // dictionaries in the current menu, so with three of them PROOF_MENU_ADD + 3 is not taken as a
    // dictionary.
    if (id >= PROOF_MENU_ADD && id < PROOF_MENU_ADD + static_cast<UINT>(m_menuDictionaries)) {
        const int n = static_cast<int>(id - PROOF_MENU_ADD);
        if (m_manager && m_manager->DictionaryFlags()[n]) Notify(PROOF_ACT_ADD_TO_DICTIONARY, n);
        return TRUE;
    }
    if (id >= PROOF_MENU_TOGGLE && id < PROOF_MENU_TOGGLE + static_cast<UINT>(m_menuDictionaries)) {
        const int n = static_cast<int>(id - PROOF_MENU_TOGGLE);
        if (m_manager) m_manager->TogglePersonalDictionary(n);
        // The check mark and the grayed add entry are brought up to date before the client is
        // told.
        RefreshDictionaryMenu();
        Notify(PROOF_ACT_TOGGLE_DICTIONARY, n);
        return TRUE;
    }
    if (id >= PROOF_MENU_RADIO && id < PROOF_MENU_RADIO + PROOF_MENU_RADIOS) {
        const int n = static_cast<int>(id - PROOF_MENU_RADIO);
        // Choosing the mode that is already marked sends no action.
        if (n != m_radio) {
            m_radio = n;
            RefreshDictionaryMenu();
            Notify(PROOF_ACT_RADIO, n);
        }
        return TRUE;
    }
    switch (id) {
    case kEdit:
        if (code == EN_CHANGE && !m_updating) m_editPending = 1;
        return TRUE;
    case kList:
        if (code == LBN_SELCHANGE) {
            m_currentItem = ::SendDlgItemMessageA(m_hWnd, kList, LB_GETCURSEL, 0, 0) != LB_ERR;
            return TRUE;
        }
        if (code != LBN_DBLCLK) return TRUE;
        /* a double click is command 18 */
        [[fallthrough]];
    case 18:
        // Without a current item, the client hears PROOF_ACT_NO_ITEM even if an edit is pending,
        // and that edit stays pending. Otherwise a pending edit is reported once as done, and the
        // next use of the command reports the item.
        if (!m_currentItem) {
            Notify(PROOF_ACT_NO_ITEM);
        } else if (m_editPending) {
            m_editPending = 0;
            Notify(PROOF_ACT_EDIT_DONE);
        } else {
            Notify(PROOF_ACT_ITEM);
        }
        return TRUE;
    case 6: Notify(PROOF_ACT_CLOSE); return TRUE;
    case 290: Notify(PROOF_ACT_290); return TRUE;
    case 4: Notify(m_currentItem ? PROOF_ACT_4_ITEM : PROOF_ACT_4_NO_ITEM); return TRUE;
    case 300: Notify(PROOF_ACT_300); return TRUE;
    case 301:
        Notify(PROOF_ACT_301);
        // The client may have changed the dictionaries while handling the action, so the menu is
        // built again afterwards.
        BuildDictionaryMenu();
        return TRUE;
    case 297:
        m_editPending = 0;
        Notify(PROOF_ACT_EDIT_END);
        EnableButtons(TRUE);
        return TRUE;
    case 298: {
        CDlgProofMessage message(WindowText(::GetDlgItem(m_hWnd, kEdit)), this);
        ProofRunDialog(message);
        return TRUE;
    }
    case kLanguage:
        if (code != CBN_SELCHANGE || m_updating) return TRUE;
        {
            const int sel = ComboSelection(m_hWnd, kLanguage);
            // Choosing the same entry again asks nothing. If the user declines, or there is no
            // manager, the earlier entry is selected again; CB_SETCURSEL sends no CBN_SELCHANGE,
            // so this does not ask a second time.
            if (sel == m_languageIndex) return TRUE;
            if (m_manager ? ProofAskYesNo(IDS_PROOF_CONFIRM_LANGUAGE) : 0) {
                m_languageIndex = sel;
                Notify(PROOF_ACT_LANGUAGE, sel);
            } else {
                ::SendDlgItemMessageA(m_hWnd, kLanguage, CB_SETCURSEL, m_languageIndex, 0);
            }
        }
        return TRUE;
    case kCombo293:
        if (code == CBN_SELCHANGE && !m_updating) {
            m_combo293 = ComboSelection(m_hWnd, kCombo293);
            Notify(PROOF_ACT_293, m_combo293);
        }
        return TRUE;
    case kCombo284:
        if (code == CBN_SELCHANGE) RefreshDictionaryMenu();
        return TRUE;
    case kMenuButton:
        if (code == BN_CLICKED) {
            RefreshDictionaryMenu();
            // The chosen id is sent back as a WM_COMMAND and is handled by the range checks at the
            // top of this method. A result of 0 sends nothing.
            if (const UINT chosen = g_tracker(m_menu, m_hWnd)) ::SendMessageA(m_hWnd, WM_COMMAND, chosen, 0);
        }
        return TRUE;
    default: break;
    }
    return CDlgProofBase::OnCommand(wParam, lParam);
}

LRESULT CDlgProofRdr::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_ACTIVATE:
        if (LOWORD(wParam) != WA_INACTIVE) {
            // The first activation is reported once in the dialog's life. Deactivation is reported
            // each time, except when the activation goes to a child of this dialog.
            if (!m_wasActivated) {
                m_wasActivated = 1;
                Notify(PROOF_ACT_ACTIVATED);
            }
        } else {
            const HWND other = reinterpret_cast<HWND>(lParam);
            if (!other || !::IsChild(m_hWnd, other)) Notify(PROOF_ACT_DEACTIVATED);
        }
        break;
    case WM_CLOSE:
        // The client decides whether the window closes; returning 0 here keeps the default
        // handling from ending the dialog.
        Notify(PROOF_ACT_CLOSE);
        return 0;
    case WM_DESTROY: {
        const HWND edit = ::GetDlgItem(m_hWnd, kEdit);
        // A parent receives WM_DESTROY before its children are destroyed, so the edit field still
        // exists here. Putting its own procedure back keeps its last messages from reaching
        // EditSubclass and this object.
        if (edit && m_editProc) ::SetWindowLongPtrA(edit, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(m_editProc));
        break;
    }
    default: break;
    }
    return CDlgProofBase::WindowProc(message, wParam, lParam);
}
