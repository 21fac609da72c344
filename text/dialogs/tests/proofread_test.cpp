// The proofreader's manager operations over the project's proofing library (its call
// log is read back), and the proofreader dialog driven as its client would drive it:
// every command must reach the client window as its action code.
#include <windows.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "testsupport/msgboxes.h"
#include "text/proofmgr.h"
#include "text/dialogs/proofrdrdlg.h"
#include "text/tests/prooftest.h"
#include "resources/resource.h"
#include "testsupport/testfiles.h"
#include "base/base.h"

namespace {

/* What the modal dialogs answer, and what they were shown. */
struct Answers {
    // IDOK agrees to a question and IDCANCEL declines it.
    int yesNo = IDOK;
    // The text ids of the questions in the order they were asked, so a test can tell which
    // question came up and that no other did.
    std::vector<UINT> asked;
    int toggleRule = -1; /* rule options: flip the first column of this rule, then OK */
    int rulesResult = IDOK;
    bool resetRules = false;
    std::string name; /* name entry */
    std::string message;
    int runs = 0;
} g_answers;

// Takes the place of running a dialog modally. It finds out the dialog's type, does to the object
// what a user would have done, and returns the scripted button, so no test waits for input. A
// dialog of another type is cancelled.
int Runner(CDialog &dialog) {
    ++g_answers.runs;
    if (auto *yesNo = dynamic_cast<CDlgProofYesNo *>(&dialog)) {
        g_answers.asked.push_back(yesNo->m_textId);
        return g_answers.yesNo;
    }
    if (auto *rules = dynamic_cast<CDlgProofRules *>(&dialog)) {
        // Reset comes before the toggle, so a test that asks for both gets a change on top of the
        // default rules.
        if (g_answers.resetRules) rules->Reset();
        if (g_answers.toggleRule >= 0) rules->ToggleRule(g_answers.toggleRule, 0);
        return g_answers.rulesResult;
    }
    if (auto *name = dynamic_cast<CDlgProofName *>(&dialog)) {
        // The name is written into the dialog object, where the code that ran the dialog reads it
        // after an OK. An empty name is answered with Cancel.
        name->m_name = g_answers.name.c_str();
        return g_answers.name.empty() ? IDCANCEL : IDOK;
    }
    if (auto *message = dynamic_cast<CDlgProofMessage *>(&dialog)) {
        g_answers.message = static_cast<const char *>(message->m_text);
        return IDOK;
    }
    return IDCANCEL;
}

// Gives the tests one installation per suite, but a fresh custom directory, call log, settings
// file and rule state for each test. The log is the main witness: tests delete it just before a
// step and then look at which library calls that step wrote.
class ProofReadTest : public ::testing::Test {
protected:
    // Also runs for the dialog fixture derived from this one, since the framework calls it once
    // for each suite. That suite gets an installation of its own.
    static void SetUpTestSuite() {
        install_ = new prooftest::Installation("proofread");
        const std::string root = install_->root();
        const std::string data = prooftest::BinaryDir() + "\\proofdata";
        testfiles::MakeDirs(root + "\\Data");
        // Stays empty. A test points ProgramsDir at it to make the library impossible to find.
        testfiles::MakeDirs(root + "\\NoPrograms");
        prooftest::CopyInto(data + "\\pamer16.dat", root + "\\Data");
        prooftest::CopyInto(data + "\\hyphus16.dat", root + "\\Data");
        // A second, small lexicon gives a second language.
        testfiles::WriteText(root + "\\Data\\pdutch1.dat", "NORVA-LEXICON 1\nLANGUAGE 1 0\nfiets\nhuis\n");
    }
    static void TearDownTestSuite() {
        delete install_;
        install_ = nullptr;
    }
    // The custom directory is emptied and the directories and log path are set before the library
    // is first called, so dictionaries or user files from an earlier test are not found by the
    // next one.
    void SetUp() override {
        ASSERT_TRUE(install_->ready());
        custom_ = install_->root() + "\\Custom";
        testfiles::RemoveTree(custom_);
        testfiles::MakeDirs(custom_);
        log_ = install_->root() + "\\calls.log";
        DeleteFileA(log_.c_str());
        SetEnvironmentVariableA("NORVA_PROOF_LOG", log_.c_str());
        UseData(prooftest::BinaryDir() + "\\bin");
        DeleteFileA(ProofIniPath());
        g_answers = Answers();
        // The former runner is kept and put back in TearDown.
        previous_ = ProofSetDialogRunner(Runner);
        // The library keeps its rule states between tests.
        PRRuleBlock block = {};
        PRrule()(&block, PR_RULE_RESET, 0);
        // The reset just above went into the log as well. Without this second delete, tests that
        // compare the whole log would see one call too many.
        DeleteFileA(log_.c_str());
    }
    // Does not close a session. A test that opens one closes it itself.
    void TearDown() override {
        ProofSetDialogRunner(previous_);
        SetEnvironmentVariableA("NORVA_PROOF_LOG", nullptr);
    }
    // Fetches the library's entry directly, past the manager, so SetUp can reset the rules without
    // a CProofMgr.
    static PREntryProc PRrule() {
        // Loaded once and not freed, so the module and the rule states inside it stay alive for
        // the whole run. That is why SetUp has to reset them.
        static HMODULE module = LoadLibraryA((prooftest::BinaryDir() + "\\bin\\vkxtpr60.dll").c_str());
        return reinterpret_cast<PREntryProc>(reinterpret_cast<void *>(GetProcAddress(module, "PRrule")));
    }
    // Rewrites the three directories together. A test can call it again after SetUp to change only
    // where the programs are looked for.
    void UseData(const std::string &programs) {
        install_->SetDirectories(
            {{"DataDir", install_->root() + "\\Data"}, {"CustomDir", custom_}, {"ProgramsDir", programs}});
    }
    // Reads the file anew at every call. A log that does not exist gives an empty list, so after a
    // delete an empty result means that no call was made.
    std::vector<std::string> Log() const {
        std::vector<std::string> lines;
        std::ifstream in(log_);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
        return lines;
    }
    // Counts whole lines, so the entry name and its three numbers must match exactly.
    int Count(const std::string &line) const {
        int n = 0;
        for (const std::string &l : Log()) n += l == line;
        return n;
    }
    // Copies id and state out of the list before giving it back, because the entries belong to the
    // manager's list and may not be used after ReleaseRules. The pairs can then be compared across
    // several calls.
    static std::vector<std::pair<int, int>> States(CProofMgr &mgr) {
        PRRuleEntry *rules = nullptr;
        EXPECT_EQ(0, mgr.GetRules(&rules));
        std::vector<std::pair<int, int>> out;
        for (const PRRuleEntry *e = rules; e; e = e->next) out.push_back({e->id, e->state});
        EXPECT_EQ(0, mgr.ReleaseRules(rules));
        return out;
    }

    static prooftest::Installation *install_;
    std::string custom_, log_;
    ProofDialogRunner previous_ = nullptr;
    // A member, so its list starts empty in each test and an unexpected message box is noticed
    // there.
    testsupport::MessageBoxRecorder boxes_;
};
prooftest::Installation *ProofReadTest::install_ = nullptr;

// Each case gives the mode set, the argument the library receives and the mode read back. 0 goes
// out as 3 and 2 as 5, while 1 goes out as 4. Values out of range, here 7 and -1, are treated as
// 1.
TEST_F(ProofReadTest, CheckModesRoundTripAndOnlyTheQueryNeedsNoSession) {
    CProofMgr mgr;
    mgr.SetOptions(nullptr, 0);
    struct { int mode, argument, back; } cases[] = {{0, 3, 0}, {2, 5, 2}, {7, 4, 1}, {-1, 4, 1}, {1, 4, 1}};
    const int first = mgr.QueryCheckMode();
    // The whole log is compared, so a call that opened a session would show as an extra line.
    EXPECT_EQ(std::vector<std::string>{"PRrule 1792 0 0"}, Log()) << "the query opens no session";
    EXPECT_GE(first, 0);
    EXPECT_LE(first, 2);
    for (const auto &c : cases) {
        // Cleared for each case, so the count below covers this one call to SetCheckMode.
        DeleteFileA(log_.c_str());
        EXPECT_EQ(0, mgr.SetCheckMode(c.mode)) << c.mode;
        EXPECT_EQ(1, Count("PRrule 1280 " + std::to_string(c.argument) + " 0")) << c.mode;
        EXPECT_EQ(c.back, mgr.QueryCheckMode()) << c.mode;
        EXPECT_EQ(c.back, mgr.CheckMode());
    }
    EXPECT_TRUE(mgr.IsSessionOpen()) << "setting the mode opened a session";
    mgr.CloseSession();
    EXPECT_TRUE(boxes_.boxes().empty());
}

// Four cases: nothing changed, changed without a confirm function, changed and declined, changed
// and accepted. Only the last may alter the library's rules.
TEST_F(ProofReadTest, ApplyRulesSendsTheEditedListOnlyWhenChangedAndConfirmed) {
    CProofMgr mgr;
    mgr.SetOptions(nullptr, 0);
    const auto defaults = States(mgr);
    ASSERT_EQ(6u, defaults.size());
    /* Without a confirmation nothing is sent. */
    struct { bool change; int answer; int asked; int sets; bool confirm; } cases[] = {
        {false, IDOK, 0, 0, true}, {true, IDOK, 0, 0, false}, {true, IDCANCEL, 1, 0, true}, {true, IDOK, 1, 6, true}};
    for (const auto &c : cases) {
        // Also empties the list of questions, so the count below belongs to this case.
        g_answers = Answers();
        g_answers.yesNo = c.answer;
        PRRuleEntry *rules = nullptr;
        ASSERT_EQ(0, mgr.GetRules(&rules));
        // Changes the second entry only, which is index 1 in the list compared after the loop.
        if (c.change) rules->next->state = PR_RULE_FIRST_OFF | PR_RULE_SECOND_OFF;
        DeleteFileA(log_.c_str());
        // Passing no confirm function means that a changed list is not sent, and no question is
        // asked either.
        EXPECT_EQ(0, mgr.ApplyRules(rules, c.confirm ? ProofAskYesNo : nullptr));
        // An accepted change sends the complete list, one call for each of the six rules, and not
        // just the rule that differs.
        EXPECT_EQ(c.sets, Count("PRrule 512 1 0"));
        ASSERT_EQ(static_cast<size_t>(c.asked), g_answers.asked.size());
        if (c.asked) {
            EXPECT_EQ(static_cast<UINT>(IDS_PROOF_CONFIRM_RULES), g_answers.asked[0]);
        }
        EXPECT_EQ(1, Count("PRrule 17 0 0")) << "the library's current list is released";
        // ApplyRules releases the list it fetched for its comparison but not the one passed in,
        // which stays the caller's to release.
        mgr.ReleaseRules(rules);
    }
    auto changed = defaults;
    changed[1].second = PR_RULE_FIRST_OFF | PR_RULE_SECOND_OFF;
    // The last case was accepted, so its change is now in the library and comes back with a newly
    // fetched list.
    EXPECT_EQ(changed, States(mgr));
    EXPECT_EQ(0, mgr.ResetRules());
    EXPECT_EQ(defaults, States(mgr));
    mgr.CloseSession();
}

TEST_F(ProofReadTest, RuleTextAndItsFailure) {
    CProofMgr mgr;
    mgr.SetOptions(nullptr, 0);
    CString text;
    EXPECT_EQ(0, mgr.GetRuleText(10, text));
    EXPECT_STREQ("Repeated words", text);
    // The string still holds the text of rule 10 here, so the empty result shows that a failure
    // clears it.
    EXPECT_EQ(3, mgr.GetRuleText(99, text));
    EXPECT_TRUE(text.IsEmpty());
    ASSERT_EQ(1u, boxes_.boxes().size());
    // Position 0 means the box text begins with the resource string. Anything may follow it.
    EXPECT_EQ(0u, boxes_.boxes()[0].text.find(install_->resources().String(IDS_PROOF_ERR_RULE_TEXT)));
    mgr.CloseSession();
}

TEST_F(ProofReadTest, WithoutTheLibraryEveryRuleOperationFails) {
    // Called after SetUp, so it replaces the normal programs directory before the manager is made.
    UseData(install_->root() + "\\NoPrograms");
    CProofMgr mgr;
    // Starts as a pointer that is not null, so the check for nullptr below proves that GetRules
    // sets its output on failure as well.
    PRRuleEntry *rules = reinterpret_cast<PRRuleEntry *>(1);
    CString text;
    // The failure value 3 lies outside the modes 0 to 2, so a caller can tell it from a real
    // answer.
    EXPECT_EQ(3, mgr.QueryCheckMode());
    EXPECT_EQ(3, mgr.SetCheckMode(1));
    EXPECT_EQ(3, mgr.GetRules(&rules));
    EXPECT_EQ(nullptr, rules);
    EXPECT_EQ(3, mgr.GetRuleText(10, text));
    EXPECT_EQ(3, mgr.ResetRules());
    EXPECT_FALSE(boxes_.boxes().empty());
    // No line at all, so the library was not reached by any of these operations.
    EXPECT_TRUE(Log().empty());
}

TEST(ProofRuleLevels, ThresholdsAndShownRules) {
    // A level outside 0 to 2 has threshold 0 and shows no rule.
    struct { int level, threshold, shown; } cases[] = {{0, 50, 2}, {1, 150, 4}, {2, 255, 6}, {3, 0, 0}, {-1, 0, 0}};
    PRRuleEntry list[6] = {};
    // Ids rise through the thresholds: 10 and 40 are within 50, 60 and 120 come in by 150, and all
    // six are within 255. This gives the counts 2, 4 and 6.
    const uint8_t ids[6] = {10, 40, 60, 120, 160, 200};
    for (int i = 0; i < 6; ++i) {
        list[i].id = ids[i];
        list[i].next = i < 5 ? &list[i + 1] : nullptr;
    }
    for (const auto &c : cases) {
        EXPECT_EQ(c.threshold, CProofMgr::ThresholdOfLevel(c.level)) << c.level;
        EXPECT_EQ(c.shown, CProofMgr::RulesShown(list, c.threshold)) << c.level;
    }
    // A null list is an empty one, whatever the threshold.
    EXPECT_EQ(0, CProofMgr::RulesShown(nullptr, 255));
}

TEST_F(ProofReadTest, PersonalDictionariesAreAddedAndToggled) {
    CProofMgr mgr;
    mgr.SetOptions(nullptr, 0);
    ASSERT_EQ(1, mgr.OpenSession());
    // The tests below work relative to this count and do not assume that the list starts empty.
    const int before = mgr.DictionaryNames().GetSize();
    EXPECT_EQ(0, mgr.AddPersonalDictionary("MINE"));
    ASSERT_EQ(before + 1, mgr.DictionaryNames().GetSize());
    const int n = before;
    // Flag 1 means the dictionary is in use. A newly added one starts that way.
    EXPECT_EQ(1, mgr.DictionaryFlags()[n]);
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((custom_ + "\\MINE.PD").c_str()));
    // Names are compared without regard to case, so the second add is refused and the list keeps
    // its length.
    EXPECT_EQ(3, mgr.AddPersonalDictionary("mine")) << "already listed";
    EXPECT_EQ(before + 1, mgr.DictionaryNames().GetSize());
    DeleteFileA(log_.c_str());
    EXPECT_EQ(0, mgr.TogglePersonalDictionary(n));
    EXPECT_EQ(0, mgr.DictionaryFlags()[n]);
    // Switching a dictionary off takes a single library call and needs no new session.
    EXPECT_EQ(std::vector<std::string>{"PRpd 2 2 0"}, Log());
    EXPECT_EQ(0, mgr.TogglePersonalDictionary(n));
    EXPECT_EQ(1, mgr.DictionaryFlags()[n]);
    // One past the last index. It is refused with 3 and changes nothing.
    EXPECT_EQ(3, mgr.TogglePersonalDictionary(n + 1));
    mgr.CloseSession();
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(ProofReadTest, LanguageDatabaseLanguageAndUserFile) {
    CProofMgr mgr;
    mgr.SetOptions(nullptr, 0);
    ASSERT_EQ(1, mgr.OpenSession());
    ASSERT_EQ(5, mgr.CurrentLanguage());
    // The installed lexicon and the small one written by the suite's set-up.
    ASSERT_EQ(2, mgr.LexiconLanguageNames().GetCount());
    // The names lie in the resources in the order of the language numbers, so number 1 is at
    // offset 1 and number 5 at offset 5.
    const std::string dutch = install_->resources().String(IDS_PROOF_LANGUAGE_NAMES + 1);
    const std::string english = install_->resources().String(IDS_PROOF_LANGUAGE_NAMES + 5);
    // An unknown name fails and leaves the current language in place, as the next line checks.
    EXPECT_EQ(3, mgr.SetLanguageByName("Klingon"));
    EXPECT_EQ(5, mgr.CurrentLanguage());
    EXPECT_EQ(0, mgr.SetLanguageByName(dutch.c_str()));
    EXPECT_EQ(1, mgr.CurrentLanguage());
    EXPECT_TRUE(mgr.IsMainDatabaseOpen());
    // Changing the language also changes the user file that goes with it.
    EXPECT_STREQ("USER1", mgr.UserFileName());
    EXPECT_EQ(0, mgr.SetLanguageByName(english.c_str()));
    EXPECT_EQ(5, mgr.CurrentLanguage());

    EXPECT_EQ(0, mgr.SelectDatabaseLanguage(english.c_str()));
    EXPECT_EQ(5, mgr.DatabaseLanguage());
    EXPECT_EQ(3, mgr.SelectDatabaseLanguage("Klingon"));

    // The file does not exist yet, as SetUp emptied the custom directory. Switching to it creates
    // it and keeps the main database open.
    EXPECT_EQ(0, mgr.SwitchUserFile("OTHER"));
    EXPECT_STREQ("OTHER", mgr.UserFileName());
    EXPECT_TRUE(mgr.IsMainDatabaseOpen());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesA((custom_ + "\\OTHER.PF").c_str()));
    int listed = 0;
    for (int i = 0; i < mgr.UserFiles().GetSize(); ++i) listed += mgr.UserFiles()[i] == "OTHER";
    EXPECT_EQ(1, listed);
    // Switching to the current file again succeeds but must not add a second entry to the list.
    EXPECT_EQ(0, mgr.SwitchUserFile("OTHER"));
    listed = 0;
    for (int i = 0; i < mgr.UserFiles().GetSize(); ++i) listed += mgr.UserFiles()[i] == "OTHER";
    EXPECT_EQ(1, listed) << "listed once";
    mgr.CloseSession();
    EXPECT_TRUE(boxes_.boxes().empty());
}

TEST_F(ProofReadTest, RulesDialogSendsChangedRulesAndNothingOtherwise) {
    CProofMgr mgr;
    mgr.SetOptions(nullptr, 0);
    struct { int toggle, result; bool reset; int sets; } cases[] = {
        {-1, IDOK, false, 0}, {2, IDCANCEL, false, 0}, {2, IDOK, false, 6}, {-1, IDOK, true, 0}};
    for (const auto &c : cases) {
        // The reset also sets yesNo back to IDOK, so a question about saving the rules is accepted
        // and the outcome depends on the dialog's own result.
        g_answers = Answers();
        g_answers.toggleRule = c.toggle;
        g_answers.rulesResult = c.result;
        g_answers.resetRules = c.reset;
        DeleteFileA(log_.c_str());
        EXPECT_EQ(0, ProofRunRulesDialog(mgr, nullptr));
        // Cancel sends nothing even after a toggle. In the last case the library still holds the
        // change sent by the third, yet Reset followed by OK sends no single rule.
        EXPECT_EQ(c.sets, Count("PRrule 512 1 0")) << c.toggle << " " << c.result;
        EXPECT_GE(Count("PRrule 17 0 0"), 1) << "the list is released in any case";
    }
    mgr.CloseSession();
}

/* ---- The dialog ---- */

struct Heard {
    int action;
    LPARAM argument;
    // Taken while the message is being handled, because the dialog switches its buttons on again
    // before a test could look.
    bool buttonsEnabled;
};
// Global, like g_dialog below, because a window procedure has no access to the fixture.
std::vector<Heard> g_heard;
HWND g_dialog = nullptr;

// Records each action message and the state of button 18 at that moment. The dialog waits in its
// send until this returns, so the state seen is the one during the client's work.
LRESULT CALLBACK ClientProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == PROOF_CLIENT_MESSAGE) {
        g_heard.push_back({static_cast<int>(wParam), lParam, ::IsWindowEnabled(::GetDlgItem(g_dialog, 18)) != 0});
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

class ProofReaderDialog : public ProofReadTest {
protected:
    // Builds on the base set-up: client window first, then an open session with one personal
    // dictionary, then the dialog. The dictionary must be there before the dialog is created so
    // that its menu can list it.
    void SetUp() override {
        ProofReadTest::SetUp();
        WNDCLASSA wc = {};
        wc.lpfnWndProc = ClientProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "ProofReaderClient";
        // The class is not unregistered, so in later tests this call fails and the first
        // registration goes on serving. The result is therefore not checked.
        RegisterClassA(&wc);
        client_ = CreateWindowA("ProofReaderClient", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr, wc.hInstance, nullptr);
        ASSERT_NE(nullptr, client_);
        mgr_.SetOptions(nullptr, 0);
        ASSERT_EQ(1, mgr_.OpenSession());
        ASSERT_EQ(0, mgr_.AddPersonalDictionary("MINE"));
        // A new dictionary is added at the end, so the last index is the one for MINE.
        dict_ = mgr_.DictionaryNames().GetSize() - 1;
        reader_ = new CDlgProofRdr(&mgr_, client_);
        const HINSTANCE saved = AfxGetResourceHandle();
        // The dialog template is looked up through the current resource handle, so that is
        // switched for the creation and then put back.
        AfxSetResourceHandle(UtilGetResourceModule());
        ASSERT_TRUE(reader_->Create(IDD_PROOF_READER));
        AfxSetResourceHandle(saved);
        g_dialog = reader_->m_hWnd;
        // Creating the dialog may already have sent actions. The tests start with an empty list.
        g_heard.clear();
    }
    // The framework calls this even when SetUp failed, hence the test for a null reader. The
    // dialog goes before the session it uses and before the client window it reports to.
    void TearDown() override {
        if (reader_ && reader_->m_hWnd) ::DestroyWindow(reader_->m_hWnd);
        delete reader_;
        mgr_.CloseSession();
        DestroyWindow(client_);
        ProofReadTest::TearDown();
    }
    // Returns just the action codes. The arguments stay in g_heard until the next call, where
    // tests read them.
    std::vector<int> Send(UINT id, WORD code = 0, LPARAM control = 0) {
        g_heard.clear();
        SendMessageA(g_dialog, WM_COMMAND, MAKEWPARAM(id, code), control);
        std::vector<int> actions;
        for (const Heard &h : g_heard) actions.push_back(h.action);
        return actions;
    }

    CProofMgr mgr_;
    CDlgProofRdr *reader_ = nullptr;
    HWND client_ = nullptr;
    int dict_ = 0;
};

TEST_F(ProofReaderDialog, EachCommandGivesItsActionCode) {
    // The columns are current item, pending edit, command id, notification code, expected actions
    // and the pending flag afterwards. Button 18 shows the rule: without an item it gives 6 and
    // leaves a pending edit alone, with an item it gives 4, and with an item and a pending edit it
    // gives 2 and clears the flag. A double click in list 12 follows the same rule.
    struct { int currentItem, editPending; UINT id; WORD code; std::vector<int> actions; int pendingAfter; } cases[] = {
        {0, 0, 6, 0, {1}, 0},          {0, 0, 290, 0, {3}, 0},        {1, 0, 4, 0, {5}, 0},
        {0, 0, 4, 0, {7}, 0},          {0, 0, 18, 0, {6}, 0},         {1, 0, 18, 0, {4}, 0},
        {1, 1, 18, 0, {2}, 0},         {0, 1, 18, 0, {6}, 1},         {1, 0, 12, LBN_DBLCLK, {4}, 0},
        {1, 1, 12, LBN_DBLCLK, {2}, 0}, {0, 0, 12, LBN_DBLCLK, {6}, 0}, {0, 0, IDOK, 0, {8}, 0},
        {0, 0, IDCANCEL, 0, {9}, 0},   {0, 0, 300, 0, {12}, 0},       {0, 0, 301, 0, {18}, 0},
        {0, 1, 297, 0, {19}, 0},       {0, 0, 12, LBN_SELCHANGE, {}, 0}};
    for (const auto &c : cases) {
        // Both members are set directly for each case, since an earlier command may have changed
        // them.
        reader_->m_currentItem = c.currentItem;
        reader_->m_editPending = c.editPending;
        EXPECT_EQ(c.actions, Send(c.id, c.code)) << c.id << " item " << c.currentItem << " edit " << c.editPending;
        EXPECT_EQ(c.pendingAfter, reader_->m_editPending) << c.id;
        if (!c.actions.empty()) {
            EXPECT_EQ(c.actions.back(), reader_->m_lastAction);
            EXPECT_FALSE(g_heard[0].buttonsEnabled) << "buttons are off while the client acts";
        }
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(g_dialog, 18))) << c.id;
    }
    g_heard.clear();
    // Closing the window is reported like command 6, with action 1, and leaves it to the client to
    // destroy the dialog.
    SendMessageA(g_dialog, WM_CLOSE, 0, 0);
    ASSERT_EQ(1u, g_heard.size());
    EXPECT_EQ(1, g_heard[0].action);
}

TEST_F(ProofReaderDialog, ActivationEditAndCombos) {
    reader_->m_wasActivated = 0;  // the window manager may have activated it already
    g_heard.clear();
    // Four messages but two reports: the second activation is ignored, and so is losing the focus
    // to the dialog's own edit. Only the first activation and the move to the client window count.
    SendMessageA(g_dialog, WM_ACTIVATE, WA_ACTIVE, 0);
    SendMessageA(g_dialog, WM_ACTIVATE, WA_ACTIVE, 0);
    SendMessageA(g_dialog, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(GetDlgItem(g_dialog, 15)));
    SendMessageA(g_dialog, WM_ACTIVATE, WA_INACTIVE, reinterpret_cast<LPARAM>(client_));
    ASSERT_EQ(2u, g_heard.size()) << "first activation, then leaving for a window not its child";
    EXPECT_EQ(0, g_heard[0].action);
    EXPECT_EQ(17, g_heard[1].action);

    const HWND edit = GetDlgItem(g_dialog, 15);
    EXPECT_EQ(0x85, SendMessageA(edit, WM_GETDLGCODE, 0, 0));
    EXPECT_EQ(0, reader_->m_editPending);
    SetWindowTextA(edit, "teh word");
    // Cleared after the text was set from code, so a 1 below can only come from the typed
    // character.
    reader_->m_editPending = 0;
    SendMessageA(edit, WM_CHAR, 's', 0);
    EXPECT_EQ(1, reader_->m_editPending) << "typing marks an edit";
    char text[32] = {};
    GetWindowTextA(edit, text, sizeof text);
    // The text put in had no letter s, so finding one proves that the character reached the edit
    // and was not swallowed when the edit was marked.
    EXPECT_NE(std::string::npos, std::string(text).find('s')) << "characters pass on to the edit";
    Send(IDOK);
    EXPECT_STREQ(text, reader_->m_text) << "OK takes the edited text over";
    EXPECT_EQ(0, reader_->m_editPending);
    Send(298);
    EXPECT_EQ(text, g_answers.message) << "command 298 shows the current text";

    // Setting the selection from code does not notify the parent, so the notification is sent by
    // hand on the next line. Its action carries the selected index.
    SendDlgItemMessageA(g_dialog, 293, CB_SETCURSEL, 2, 0);
    EXPECT_EQ(std::vector<int>{11}, Send(293, CBN_SELCHANGE, reinterpret_cast<LPARAM>(GetDlgItem(g_dialog, 293))));
    EXPECT_EQ(2, g_heard[0].argument);

    // The language combo asks first; declined, the old language stays selected.
    const HWND language = GetDlgItem(g_dialog, 11);
    ASSERT_EQ(2, SendMessageA(language, CB_GETCOUNT, 0, 0));
    const int old = static_cast<int>(SendMessageA(language, CB_GETCURSEL, 0, 0));
    g_answers.yesNo = IDCANCEL;
    // There are two entries, so 1 less the old index is the other one.
    SendMessageA(language, CB_SETCURSEL, 1 - old, 0);
    EXPECT_TRUE(Send(11, CBN_SELCHANGE, reinterpret_cast<LPARAM>(language)).empty());
    EXPECT_EQ(old, SendMessageA(language, CB_GETCURSEL, 0, 0));
    ASSERT_EQ(1u, g_answers.asked.size());
    EXPECT_EQ(static_cast<UINT>(IDS_PROOF_CONFIRM_LANGUAGE), g_answers.asked[0]);
    g_answers.yesNo = IDOK;
    // The selection has to be made again, because the declined attempt put the old language back.
    SendMessageA(language, CB_SETCURSEL, 1 - old, 0);
    EXPECT_EQ(std::vector<int>{10}, Send(11, CBN_SELCHANGE, reinterpret_cast<LPARAM>(language)));
    EXPECT_EQ(1 - old, g_heard[0].argument);
}

// Each dictionary has an add and a toggle command, whose ids are a base plus the dictionary's
// index. The test switches MINE off and on and checks that the manager's flag and both menu items
// stay in step.
TEST_F(ProofReaderDialog, DictionaryMenuItemsFollowTheDictionaries) {
    const HMENU menu = reader_->m_menu;
    ASSERT_NE(nullptr, menu);
    const UINT add = PROOF_MENU_ADD + dict_, toggle = PROOF_MENU_TOGGLE + dict_;
    EXPECT_EQ(std::vector<int>{14}, Send(add));
    EXPECT_EQ(dict_, g_heard[0].argument);
    EXPECT_TRUE(GetMenuState(menu, toggle, MF_BYCOMMAND) & MF_CHECKED);

    EXPECT_EQ(std::vector<int>{15}, Send(toggle));
    EXPECT_EQ(dict_, g_heard[0].argument);
    EXPECT_EQ(0, mgr_.DictionaryFlags()[dict_]);
    EXPECT_FALSE(GetMenuState(menu, toggle, MF_BYCOMMAND) & MF_CHECKED);
    EXPECT_TRUE(GetMenuState(menu, add, MF_BYCOMMAND) & MF_GRAYED);
    // Graying alone does not stop a command sent directly, so the dialog has to refuse it in its
    // handler too.
    EXPECT_TRUE(Send(add).empty()) << "a disabled dictionary takes no words";
    EXPECT_EQ(std::vector<int>{15}, Send(toggle));
    EXPECT_EQ(1, mgr_.DictionaryFlags()[dict_]);

    // The argument is the offset from the first radio item. Sending the same choice again gives no
    // action.
    EXPECT_EQ(std::vector<int>{16}, Send(PROOF_MENU_RADIO + 1));
    EXPECT_EQ(1, g_heard[0].argument);
    EXPECT_TRUE(Send(PROOF_MENU_RADIO + 1).empty()) << "only a new radio choice is reported";
    EXPECT_TRUE(Send(PROOF_MENU_ADD + 12).empty());

    g_answers.name = "EXTRA";
    g_heard.clear();
    EXPECT_EQ(0, reader_->NewPersonalDictionary());
    ASSERT_EQ(1u, g_heard.size());
    // The name entry was answered with EXTRA, and the client is told the index of the new
    // dictionary, which is the last in the list.
    EXPECT_EQ(13, g_heard[0].action);
    EXPECT_EQ(mgr_.DictionaryNames().GetSize() - 1, g_heard[0].argument);
    EXPECT_STREQ("EXTRA", mgr_.DictionaryNames()[mgr_.DictionaryNames().GetSize() - 1]);
    // GetMenuState returns -1 for an item that does not exist. The menu is read from the dialog
    // again, so the check also holds if the dialog has replaced it since the start of the test.
    EXPECT_NE(static_cast<UINT>(-1), GetMenuState(reader_->m_menu, PROOF_MENU_TOGGLE + static_cast<UINT>(g_heard[0].argument),
                                                  MF_BYCOMMAND))
        << "the menu lists the new dictionary";
}

TEST_F(ProofReaderDialog, RulesDialogListsRulesUpToTheLevel) {
    PRRuleEntry *rules = nullptr;
    ASSERT_EQ(0, mgr_.GetRules(&rules));
    // The dialog works on the list it is given, and its m_rules is the way to that list from here
    // on.
    CDlgProofRules dialog(&mgr_, rules, nullptr);
    const HINSTANCE saved = AfxGetResourceHandle();
    AfxSetResourceHandle(UtilGetResourceModule());
    ASSERT_TRUE(dialog.Create(IDD_PROOF_RULES));
    AfxSetResourceHandle(saved);
    const HWND list = GetDlgItem(dialog.m_hWnd, 200), level = GetDlgItem(dialog.m_hWnd, 201);
    EXPECT_EQ(6, SendMessageA(list, LB_GETCOUNT, 0, 0));
    SendMessageA(level, CB_SETCURSEL, 0, 0);
    SendMessageA(dialog.m_hWnd, WM_COMMAND, MAKEWPARAM(201, CBN_SELCHANGE), reinterpret_cast<LPARAM>(level));
    // Level 0 has threshold 50, which lets two of the six rules through.
    EXPECT_EQ(2, SendMessageA(list, LB_GETCOUNT, 0, 0));
    // Copied before the toggle, because the dialog changes the state in the list itself.
    const uint8_t before = rules->state;
    dialog.ToggleRule(0, 0);
    // Column 0 uses the two lowest bits of the state, one for on and one for off. The toggle swaps
    // them, so exactly one is set afterwards.
    EXPECT_EQ(before & PR_RULE_FIRST_ON ? PR_RULE_FIRST_OFF : PR_RULE_FIRST_ON, dialog.m_rules->state & 0x03);
    dialog.ToggleRule(5, 0);  // beyond the level: nothing
    DestroyWindow(dialog.m_hWnd);
    // Released after the window is gone, so the dialog can no longer draw from the entries, and
    // through m_rules, the list the dialog holds at the end.
    mgr_.ReleaseRules(dialog.m_rules);
}

}  // namespace
