/* The proofreader dialog and its sub-dialogs over the text engine's proofing manager.
   Nothing in the program opens it; a client creates it modeless and hears of every user
   action through message 0x5204. */
#ifndef NORVA_TEXT_DIALOGS_PROOFRDRDLG_H
#define NORVA_TEXT_DIALOGS_PROOFRDRDLG_H

#include <windows.h>

#include "classlib/classlib.h"
#include "text/textengine.h"

/* Sent to the client window: action code in wParam, argument in lParam. */
constexpr UINT PROOF_CLIENT_MESSAGE = 0x5204;

enum ProofAction : int {
    PROOF_ACT_ACTIVATED = 0,
    PROOF_ACT_CLOSE = 1,
    PROOF_ACT_EDIT_DONE = 2,
    PROOF_ACT_290 = 3,
    PROOF_ACT_ITEM = 4,
    PROOF_ACT_4_ITEM = 5,
    PROOF_ACT_NO_ITEM = 6,
    PROOF_ACT_4_NO_ITEM = 7,
    PROOF_ACT_OK = 8,
    PROOF_ACT_CANCEL = 9,
    PROOF_ACT_LANGUAGE = 10,
    PROOF_ACT_293 = 11,
    PROOF_ACT_300 = 12,
    PROOF_ACT_NEW_DICTIONARY = 13,
    PROOF_ACT_ADD_TO_DICTIONARY = 14,
    PROOF_ACT_TOGGLE_DICTIONARY = 15,
    PROOF_ACT_RADIO = 16,
    PROOF_ACT_DEACTIVATED = 17,
    PROOF_ACT_301 = 18,
    PROOF_ACT_EDIT_END = 19,
};

/* Menu item ids of the dictionary menu: add to dictionary n, toggle dictionary n (n
   below 10), radio item n (below 5). */
constexpr UINT PROOF_MENU_ADD = 460, PROOF_MENU_TOGGLE = 316, PROOF_MENU_RADIO = 311;
constexpr int PROOF_MENU_DICTIONARIES = 10, PROOF_MENU_RADIOS = 5;

/* The road by which the proofreader's modal dialogs run, so that a test can answer in
   the user's place; null restores the default (DoModal). Answers the previous runner. */
typedef int (*ProofDialogRunner)(CDialog &dialog);
ProofDialogRunner ProofSetDialogRunner(ProofDialogRunner runner);
/* Runs a dialog of the resource library through the runner. */
int ProofRunDialog(CDialog &dialog);
/* Confirmation box 24008 with a resource text; nonzero when confirmed. The manager's
   rule edits take it as their confirmation (CProofMgr::ApplyRules). */
int ProofAskYesNo(UINT textId);
/* Runs the rule options dialog over the manager's rules; sends the edited rules when it
   was confirmed. */
int ProofRunRulesDialog(CProofMgr &manager, CWnd *parent);
/* Shows a popup menu and answers the chosen command (0 for none); replaceable for the
   same reason. */
typedef UINT (*ProofMenuTracker)(HMENU menu, HWND owner);
ProofMenuTracker ProofSetMenuTracker(ProofMenuTracker tracker);

/* Base of the proofreader's dialogs: F1, context help and the help button (id 9 of
   the sub-dialogs, IDHELP) open the template's help context. */
class CDlgProofBase : public CDialog {
public:
    CDlgProofBase(UINT templateId, CWnd *parent);
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;

    UINT m_templateId;
    char m_helpFile[261] = {};
};

/* 24005: one text of the proofreader. */
class CDlgProofMessage : public CDlgProofBase {
public:
    CDlgProofMessage(const char *text, CWnd *parent);
    BOOL OnInitDialog() override;
    CString m_text;
};

/* 24007: a further option page with help only. */
class CDlgProofMoreOptions : public CDlgProofBase {
public:
    explicit CDlgProofMoreOptions(CWnd *parent) : CDlgProofBase(24007, parent) {}
};

/* 24008: yes or no over one resource text. */
class CDlgProofYesNo : public CDlgProofBase {
public:
    CDlgProofYesNo(UINT textId, CWnd *parent);
    BOOL OnInitDialog() override;
    UINT m_textId;
};

/* 24014: a name typed by the user, under a title text. */
class CDlgProofName : public CDlgProofBase {
public:
    CDlgProofName(UINT titleId, UINT labelId, CWnd *parent);
    BOOL OnInitDialog() override;
    void OnOK() override;
    UINT m_titleId, m_labelId;
    CString m_name;
};

/* 24006: rule options. Works on the library's rule list in place (states only). */
class CDlgProofRules : public CDlgProofBase {
public:
    CDlgProofRules(CProofMgr *manager, PRRuleEntry *rules, CWnd *parent);
    ~CDlgProofRules() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;

    /* Fills the rule list with the rules up to the level's threshold. */
    void FillRules();
    /* The shown rule at index, or null. */
    PRRuleEntry *RuleAt(int index) const;
    /* Flips the first (0) or second (1) check column of a shown rule. */
    void ToggleRule(int index, int column);
    void Reset();

    CProofMgr *m_manager;
    PRRuleEntry *m_rules;
    int m_level = 2;
    int m_mode = 1;
    CString m_userFile;
    HBITMAP m_checks = nullptr;
};

/* 24022: settings page. */
class CDlgProofRdr;
class CDlgProofSettings : public CDlgProofBase {
public:
    CDlgProofSettings(CProofMgr *manager, CDlgProofRdr *reader, CWnd *parent);
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    void FillDictionaries();
    void FillLanguages();

    CProofMgr *m_manager;
    CDlgProofRdr *m_reader;
};

/* The proofreader: reports every user action to its client window. */
class CDlgProofRdr : public CDlgProofBase {
public:
    CDlgProofRdr(CProofMgr *manager, HWND client, CWnd *parent = nullptr);
    ~CDlgProofRdr() override;
    BOOL OnInitDialog() override;
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
    void OnOK() override;
    void OnCancel() override;

    /* Sends an action to the client with the buttons disabled meanwhile. */
    void Notify(int action, LPARAM argument = 0);
    void EnableButtons(BOOL enable);
    /* Rebuilds the dictionary menu from the manager's dictionaries. */
    void BuildDictionaryMenu();
    /* Check marks and enabled states of its items. */
    void RefreshDictionaryMenu();
    /* Asks for a new personal dictionary's name and lists it. */
    int NewPersonalDictionary();
    int RunSettings();

    CProofMgr *m_manager;
    HWND m_client;
    int m_lastAction = -1;
    int m_editPending = 0;
    int m_currentItem = 0;
    int m_wasActivated = 0;
    int m_menuDictionaries = 0;
    int m_radio = 0;
    int m_languageIndex = -1;
    int m_combo293 = -1;
    int m_updating = 0;
    CString m_text;
    HMENU m_menu = nullptr;
    WNDPROC m_editProc = nullptr;
};

#endif
