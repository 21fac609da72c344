// The map view's thematic data questions and their dialogs, the graticule's
// all-off and all-on switches, the rectangles the view invalidates for the graticule
// (against viewgrid_reference.py's working of the formulas), the flyout buttons and
// what the view does for the document when in-place editing ends.
#include <gtest/gtest.h>

#include <deque>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/dataquery.h"
#include "app/datafile.h"
#include "app/tests/doctestenv.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"
#include "base/base.h"
#include "app/tests/viewcmdtest.h"
#include "ui/framework/framework.h"

namespace {

using viewcmdtest::ViewFixture;

// What the question dialogs were asked, and the answers they give in turn.
struct Asked {
    // Stays 0 for a dialog that is not a WDialog, since only that class gives a template id here.
    UINT id;
    int variant;  // the save query's; -1 for the close query
};
// Taken from the front, one per dialog. These two are globals because the dialog runner is a plain
// function with no fixture to reach; SetUp empties both, and the tests that loop over cases refill
// them for each case.
std::deque<int> g_answers;
std::vector<Asked> g_asked;

// Stands in for running a dialog: it notes the question first and answers afterwards, so a
// question that has no answer left is still counted.
int ScriptedQuestion(CDialog &dialog) {
    auto *w = dynamic_cast<WDialog *>(&dialog);
    auto *save = dynamic_cast<CDataSaveQueryDlg *>(&dialog);
    g_asked.push_back(Asked{w != nullptr ? w->m_nIDTemplate : 0u, save != nullptr ? save->m_variant : -1});
    // Running out of answers cancels, so code that asks once too often comes to an end and is
    // caught by the count in g_asked instead of asking for ever.
    if (g_answers.empty()) return IDCANCEL;
    const int answer = g_answers.front();
    g_answers.pop_front();
    return answer;
}

// Sets the four display switches alike and leaves m_spareFlag alone, which the all-off and all-on
// test relies on.
void SetGrid(CGraticule &g, BOOL on) { g.m_frame = g.m_labels = g.m_parallels = g.m_meridians = on; }

std::string Profile(const std::string &path, const std::string &section, const char *key) {
    char buffer[256] = "";
    GetPrivateProfileStringA(section.c_str(), key, "<none>", buffer, sizeof buffer, path.c_str());
    return buffer;
}

class ViewDataTest : public ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // looked for before going on.
        if (HasFatalFailure()) return;
        g_answers.clear();
        g_asked.clear();
        // ViewFixture::TearDown takes the runner out again, so no test needs to do it.
        AppSetDialogRunner(&ScriptedQuestion);
        ASSERT_TRUE(MakeView());
        dataPath_ = static_cast<LPCSTR>(DataFilePath());
        ASSERT_FALSE(dataPath_.empty());
        // Each test starts without a data file, so any section found later was written by the test
        // itself or by the code it runs.
        DeleteFileA(dataPath_.c_str());
    }

    // A theme on the base domain: two rows, the data open and shown, and a pending
    // zoom that the commands end or keep.
    void OpenTheme() {
        // The order matters: the base domain is added after Alpha and so is the selection's last
        // one, the name the close command saves under.
        SelectDomain("Alpha");
        SelectDomain(base_);
        CDataTable &table = *doc_->m_dataTable;
        table.AddRow("France", "12.5", "North");
        // The empty third column is deliberate input: this row has to read back as "Spain   7",
        // with nothing after the value.
        table.AddRow("Spain", "7", "");
        // The table's domain is not the selection's last one: the two questions name
        // their sections differently.
        const COverlayRegistry &registry = AppGetOverlayRegistry();
        // m_domainIndex is a position in the registry, not in the selection, so Alpha is looked up
        // there by name.
        for (int i = 0; i < registry.GetCount(); ++i)
            if (std::string(registry.GetAt(i)->GetName()) == "Alpha") table.m_domainIndex = i;
        // A state that is not null is what ThemeOpen takes as open data; closing sets it back to
        // null.
        doc_->m_dataState = AppGetOverlayRegistry().LookupDomain(base_.c_str());
        doc_->m_thematicShown = 1;
        view_->BeginPendingEdit(doc_, PENDING_ZOOM);
    }
    // Boxes answered by the recorder are checked where they arise.
    void ForgetBoxes() { const_cast<std::vector<testsupport::RecordedBox> &>(boxes_.boxes()).clear(); }
    // Valid only while the theme is open: closing the data sets m_domainIndex to -1, which is no
    // position in the registry.
    std::string TableDomain() { return AppGetOverlayRegistry().GetAt(doc_->m_dataTable->m_domainIndex)->GetName(); }
    // All three must hold, so data that is only half closed, such as a table emptied while the
    // state is still set, does not count as open.
    bool ThemeOpen() {
        return doc_->m_dataState != nullptr && doc_->m_thematicShown == 1 && doc_->m_dataTable->GetRowCount() == 2;
    }
    // The section as the writer left it: count and items, or "<none>".
    std::vector<std::string> Section(const std::string &name) {
        // Always returns four entries, so it compares directly with kWritten and kAbsent. DATA3 is
        // read although OpenTheme adds two rows, to show that no third item was written.
        std::vector<std::string> out{Profile(dataPath_, name, "NumberOfItems")};
        for (const char *key : {"DATA1", "DATA2", "DATA3"}) out.push_back(Profile(dataPath_, name, key));
        return out;
    }
    // What the two rows of OpenTheme become: the count 2, each row's columns parted by three
    // spaces, and no DATA3.
    const std::vector<std::string> kWritten{"2", "France   12.5   North", "Spain   7", "<none>"};
    const std::vector<std::string> kAbsent{"<none>", "<none>", "<none>", "<none>"};
    std::string dataPath_;
};

// ---- Closing the data -------------------------------------------------------------------

TEST_F(ViewDataTest, ClosingTheDataByEachAnswer) {
    const int save = IDC_DATA_QUERY_SAVE;
    struct Case {
        const char *name;
        std::vector<int> answers;
        int boxAnswer;         // the writer's question before it replaces a section
        bool existingSection;  // the section holds items before
        bool closed;
        // Each question uses up one answer: with {save, IDCANCEL} and a section that is kept, the
        // save comes to nothing, the query is put again and the cancel ends it, which makes 2.
        int questions;
        bool written;
    } cases[] = {
        {"cancel", {IDCANCEL}, IDYES, false, false, 1, false},
        {"close without saving", {IDOK}, IDYES, false, true, 1, false},
        {"save and close", {save}, IDYES, false, true, 1, true},
        {"save over a section", {save}, IDYES, true, true, 1, true},
        {"a kept section asks again, then cancel", {save, IDCANCEL}, IDNO, true, false, 2, false},
        {"a kept section asks again, then close", {save, IDOK}, IDNO, true, true, 2, false},
        {"a dialog that cannot run", {-1}, IDYES, false, false, 1, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // MakeView drops the view before it and makes a new document, so no case sees the data or
        // the pending edit of the last one.
        ASSERT_TRUE(MakeView());
        DeleteFileA(dataPath_.c_str());
        OpenTheme();
        if (c.existingSection) {
            // The old section has one item and other text than the theme's rows, so replacing it
            // and keeping it give different results below.
            WritePrivateProfileStringA(base_.c_str(), "NumberOfItems", "1", dataPath_.c_str());
            WritePrivateProfileStringA(base_.c_str(), "DATA1", "Old   1", dataPath_.c_str());
        }
        g_answers.assign(c.answers.begin(), c.answers.end());
        g_asked.clear();
        // Used only if the writer finds a section to replace; in the other cases the value has no
        // effect.
        boxes_.setAnswer(c.boxAnswer);
        // The command is sent, not posted, so the questions, the writing and the closing are all
        // over when this returns.
        Command(ID_MAP_CLOSE_DATA);
        EXPECT_EQ(static_cast<int>(g_asked.size()), c.questions);
        for (const Asked &a : g_asked) EXPECT_EQ(a.id, static_cast<UINT>(IDD_DATA_CLOSE_QUERY));
        if (c.closed) {
            EXPECT_EQ(doc_->m_dataState, nullptr);
            EXPECT_EQ(doc_->m_thematicShown, 0);
            EXPECT_EQ(doc_->m_dataTable->GetRowCount(), 0);
            EXPECT_EQ(doc_->m_dataTable->m_domainIndex, -1);
            EXPECT_EQ(doc_->m_pendingEdit, nullptr);
        } else {
            EXPECT_TRUE(ThemeOpen());
            EXPECT_NE(doc_->m_pendingEdit, nullptr) << "nothing changes";
        }
        // Saving names the section after the selection's last domain.
        if (c.written)
            EXPECT_EQ(Section(base_), kWritten);
        else if (!c.existingSection)
            EXPECT_EQ(Section(base_), kAbsent);
        else
            EXPECT_EQ(Profile(dataPath_, base_, "DATA1"), "Old   1") << "a kept section stays";
        // The table belongs to Alpha, so a section of that name would mean that the close command
        // had taken the table's domain instead of the selection's last.
        EXPECT_EQ(Section("Alpha"), kAbsent);
        // The writer asks only if a save was chosen and the section exists. "save over a section"
        // gives 1 because it was written, the kept sections give 1 through IDNO, and "save and
        // close" gives 0 because there was nothing to replace.
        const size_t asked = c.existingSection && (c.written || c.boxAnswer == IDNO) ? 1u : 0u;
        ASSERT_EQ(boxes_.boxes().size(), asked);
        if (asked) {
            EXPECT_EQ(boxes_.boxes()[0].text, std::string(LoadStr(IDS_DATA_REPLACE_SECTION)));
        }
        // The recorder keeps its boxes from case to case, and the count above is per case, so they
        // are cleared here.
        ForgetBoxes();
        DropView();
    }
}

// The save query's answer lets its caller go on or stop; saving names the section
// after the data table's domain.
TEST_F(ViewDataTest, TheSaveQueryByEachAnswer) {
    const int save = IDC_DATA_QUERY_SAVE;
    struct Case {
        const char *name;
        // Picks the function that is called, and with it the variant the dialog must have: 1 for
        // adding, 0 otherwise.
        bool adding;
        std::vector<int> answers;
        int boxAnswer;
        BOOL result;
        bool written;
    } cases[] = {
        {"go on without saving", false, {IDOK}, IDYES, TRUE, false},
        {"cancel", false, {IDCANCEL}, IDYES, FALSE, false},
        {"save", false, {save}, IDYES, TRUE, true},
        {"adding: save", true, {save}, IDYES, TRUE, true},
        {"adding: cancel", true, {IDCANCEL}, IDYES, FALSE, false},
        {"a kept section asks again, then go on", true, {save, IDOK}, IDNO, TRUE, false},
        {"a kept section asks again, then cancel", false, {save, IDCANCEL}, IDNO, FALSE, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(MakeView());
        DeleteFileA(dataPath_.c_str());
        OpenTheme();
        // Here this is "Alpha", the table's domain, while the selection's last domain is the base
        // one; the close command would save under the latter.
        const std::string section = TableDomain();
        // In this table IDNO also means that a section exists beforehand. Its count of 4 would
        // turn into 2 if the theme were written over it.
        if (c.boxAnswer == IDNO) WritePrivateProfileStringA(section.c_str(), "NumberOfItems", "4", dataPath_.c_str());
        g_answers.assign(c.answers.begin(), c.answers.end());
        g_asked.clear();
        boxes_.setAnswer(c.boxAnswer);
        const BOOL result = c.adding ? view_->QuerySaveThematicDataOnAdd() : view_->QuerySaveThematicData();
        EXPECT_EQ(result, c.result);
        // Equal sizes mean that every scripted answer was used and that no further question was
        // put.
        ASSERT_EQ(g_asked.size(), c.answers.size());
        for (const Asked &a : g_asked) {
            EXPECT_EQ(a.id, static_cast<UINT>(IDD_DATA_SAVE_QUERY));
            EXPECT_EQ(a.variant, c.adding ? 1 : 0);
        }
        // Both sides are compared, so a cancelled query that ended the pending edit fails just as
        // a granted one that left it.
        EXPECT_EQ(doc_->m_pendingEdit == nullptr, c.result == TRUE) << "going on ends the pending edit";
        EXPECT_TRUE(ThemeOpen()) << "the query leaves the data to its caller";
        if (c.written) {
            EXPECT_EQ(Section(section), kWritten);
        }
        if (c.boxAnswer == IDNO) {
            EXPECT_EQ(Profile(dataPath_, section, "NumberOfItems"), "4");
        }
        ForgetBoxes();
        DropView();
    }
}

// A folder in which no file can be made fails the write, and says so.
TEST_F(ViewDataTest, AWriteThatCannotBeMadeIsReportedAndAskedAgain) {
    OpenTheme();
    char karth[MAX_PATH] = "";
    CfgGetKarthDir(karth, sizeof karth);
    // The data folder becomes a file: nothing can be made in it.
    const std::string folder(karth);
    // The last character, the separator that ends the folder's path, is cut off before the suffix
    // is added: "x\karth\" becomes "x\karth.away".
    const std::string moved = folder.substr(0, folder.size() - 1) + ".away";
    // The folder is renamed, not deleted, so that its contents can be put back at the end.
    ASSERT_TRUE(MoveFileA(folder.substr(0, folder.size() - 1).c_str(), moved.c_str()));
    // A file now bears the folder's name, so no path below it can be created. The handle can be
    // closed at once, because the file's existence is enough.
    HANDLE blocker = CreateFileA(folder.substr(0, folder.size() - 1).c_str(), GENERIC_WRITE, 0, nullptr,
                                 CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(blocker, INVALID_HANDLE_VALUE);
    CloseHandle(blocker);
    // The save fails and the query comes back; the cancel is the second answer and gives the FALSE
    // expected below.
    g_answers.assign({IDC_DATA_QUERY_SAVE, IDCANCEL});
    EXPECT_FALSE(view_->QuerySaveThematicData());
    EXPECT_EQ(g_asked.size(), 2u);
    ASSERT_EQ(boxes_.boxes().size(), 1u);
    EXPECT_EQ(boxes_.boxes()[0].text, std::string(LoadStr(IDS_DATA_NO_TEMP_FILE)));
    ForgetBoxes();
    // The file has to go first: MoveFileA does not move onto a name that is taken.
    DeleteFileA(folder.substr(0, folder.size() - 1).c_str());
    ASSERT_TRUE(MoveFileA(moved.c_str(), folder.substr(0, folder.size() - 1).c_str()));
}

// ---- The question dialogs themselves ---------------------------------------------------------

// Runs a question modally: once it shows, the focus and the text are read and the
// dialog is answered with a click on the button.
template <class Base>
class AnsweredQuestion : public Base {
public:
    explicit AnsweredQuestion(int button) : button_(button) {}
    // The look is posted, not done here, because the focus is only settled after this function
    // returns. The message waits in the queue until the modal loop fetches it.
    BOOL OnInitDialog() override {
        initResult = Base::OnInitDialog();
        this->PostMessage(WM_COMMAND, kLook, 0);
        return initResult;
    }
    BOOL OnCommand(WPARAM wParam, LPARAM lParam) override {
        // Everything but the look goes on to the dialog, including the click posted below, so the
        // answer is handled by the dialog's own code.
        if (LOWORD(wParam) != kLook) return Base::OnCommand(wParam, lParam);
        focusOnCancel = ::GetFocus() == ::GetDlgItem(this->GetSafeHwnd(), IDCANCEL);
        char text[256] = "";
        ::GetDlgItemTextA(this->GetSafeHwnd(), IDC_DATA_QUERY_TEXT, text, sizeof text);
        shownText = text;
        HWND button = ::GetDlgItem(this->GetSafeHwnd(), button_);
        // Has the form of a real button's notification: the id and BN_CLICKED in wParam and the
        // button's window in lParam.
        this->PostMessage(WM_COMMAND, MAKEWPARAM(button_, BN_CLICKED), reinterpret_cast<LPARAM>(button));
        return TRUE;
    }
    // Must differ from the ids of the dialog's controls, or a real command would be taken for the
    // look.
    static const UINT kLook = 0x7F01;
    // Starts as TRUE, so finding FALSE later proves that OnInitDialog ran and returned it.
    BOOL initResult = TRUE;
    bool focusOnCancel = false;
    std::string shownText;

private:
    int button_;
};

TEST_F(ViewDataTest, TheQuestionsOpenOnCancelAndEndWithTheirButtons) {
    for (int button : {IDOK, IDCANCEL, IDC_DATA_QUERY_SAVE}) {
        SCOPED_TRACE(button);
        AnsweredQuestion<CDataCloseQueryDlg> close(button);
        EXPECT_EQ(close.DoModal(), button);
        // FALSE tells the dialog manager that the handler has set the focus itself; with TRUE it
        // would move the focus to the first control.
        EXPECT_FALSE(close.initResult);
        EXPECT_TRUE(close.focusOnCancel);
        for (int variant = 0; variant < 2; ++variant) {
            AnsweredQuestion<CDataSaveQueryDlg> query(button);
            if (variant == 1) query.SetAddVariant();
            EXPECT_EQ(query.DoModal(), button);
            EXPECT_FALSE(query.initResult);
            EXPECT_TRUE(query.focusOnCancel);
            // Relies on the two texts having consecutive string ids, the plain query first and the
            // adding one next.
            EXPECT_EQ(query.shownText, std::string(LoadStr(IDS_DATA_SAVE_QUERY + variant)));
        }
    }
    EXPECT_NE(std::string(LoadStr(IDS_DATA_SAVE_QUERY)), std::string(LoadStr(IDS_DATA_SAVE_QUERY_ADD)));
}

// ---- Graticule ------------------------------------------------------------------------------

// The graticule's last drawing as a case of the reference gives it.
struct GridCase {
    std::string name;
    // The first word selects the call to make; the words after it are that call's arguments, still
    // as text.
    std::vector<std::string> routine;
    CRect map;
    int tick = 0;
    double labelHeight = 0;
    int parallels = 0, meridians = 0, firstPar = 0, parInterval = 0, firstMer = 0, merInterval = 0;
    std::vector<int> positions;
    std::vector<CRect> rects;
};

std::vector<GridCase> ReadGridCases(std::istream &in) {
    std::vector<GridCase> cases;
    std::string line;
    while (std::getline(in, line)) {
        std::istringstream f(line);
        std::string word;
        f >> word;
        if (word == "case") {
            GridCase c;
            f >> c.name;
            while (f >> word && word != "|") c.routine.push_back(word);
            // The order of these fields is the file's format and must match what the reference
            // script writes; the integers left on the line are the positions.
            f >> c.map.left >> c.map.top >> c.map.right >> c.map.bottom >> c.tick >> c.labelHeight >> c.parallels >>
                c.meridians >> c.firstPar >> c.parInterval >> c.firstMer >> c.merInterval;
            int p;
            while (f >> p) c.positions.push_back(p);
            cases.push_back(c);
        } else if (word == "rect" && !cases.empty()) {
            CRect r;
            f >> r.left >> r.top >> r.right >> r.bottom;
            // A rectangle belongs to the case read last, so a case without such lines expects
            // nothing to be invalidated.
            cases.back().rects.push_back(r);
        }
    }
    return cases;
}

TEST_F(ViewDataTest, InvalidatedRectanglesMatchThePythonModel) {
    std::ifstream in(doctest::WorkDir() + "/viewgrid.txt");
    ASSERT_TRUE(in) << "no viewgrid.txt: the viewgrid_reference test writes it first";
    const std::vector<GridCase> cases = ReadGridCases(in);
    // Without a lower limit, an empty or cut-off file would pass with hardly a comparison made.
    ASSERT_GE(cases.size(), 10u);
    CRect client;
    view_->GetClientRect(&client);
    for (const GridCase &c : cases) {
        SCOPED_TRACE(c.name);
        doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect = c.map;
        CGraticule &g = doc_->m_graticule;
        // Switching all off starts with the switches on, so that there is something to turn off;
        // the other routines start with them off.
        SetGrid(g, c.routine[0] == "alloff");
        g.m_tickLength = c.tick;
        g.m_parallelCount = c.parallels;
        g.m_meridianCount = c.meridians;
        g.m_firstParallel = c.firstPar;
        g.m_parallelInterval = c.parInterval;
        g.m_firstMeridian = c.firstMer;
        g.m_meridianInterval = c.merInterval;
        g.m_majorPositions.RemoveAll();
        for (int p : c.positions) g.m_majorPositions.Add(p);
        doc_->m_textBlocks.GetAt(DOC_AREA_MAP)->m_labelHeight = c.labelHeight;

        // Pending painting is done and whatever remains is validated, so the update region read
        // below comes from the routine alone.
        view_->UpdateWindow();
        view_->ValidateRect(nullptr);
        const std::string &r = c.routine[0];
        if (r == "line")
            view_->InvalidateLine(std::stoi(c.routine[1]), std::stoi(c.routine[2]), std::stoi(c.routine[3]),
                                  std::stoi(c.routine[4]));
        else if (r == "parallels")
            view_->InvalidateParallels();
        else if (r == "meridians")
            view_->InvalidateMeridians();
        else if (r == "frame")
            view_->InvalidateGridFrame(std::stoi(c.routine[1]), c.map);
        else if (r == "labels")
            view_->InvalidateGridLabels();
        else if (r == "alloff")
            Command(ID_MAP_GRID_ALL_OFF);
        else if (r == "allon")
            Command(ID_MAP_GRID_ALL_ON);
        else
            ADD_FAILURE() << r;

        // Regions are compared, not lists of rectangles, so the order, overlap and splitting of
        // the invalidated parts do not matter. GetUpdateRgn and CombineRgn need regions that
        // already exist to put their results in.
        HRGN got = CreateRectRgn(0, 0, 0, 0), want = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(view_->GetSafeHwnd(), got, FALSE);
        for (const CRect &rect : c.rects) {
            HRGN one = CreateRectRgnIndirect(&rect);
            CombineRgn(want, want, one, RGN_OR);
            DeleteObject(one);
        }
        // The reference may give rectangles that reach past the view, where nothing can be
        // invalid, so both sides are cut to the client area.
        HRGN clip = CreateRectRgnIndirect(&client);
        CombineRgn(want, want, clip, RGN_AND);
        CombineRgn(got, got, clip, RGN_AND);
        EXPECT_TRUE(EqualRgn(got, want));
        RECT box;
        // Also fails if a case lists rectangles that all lie outside the view: both regions would
        // then be empty and equal, and the comparison above would prove nothing.
        EXPECT_EQ(GetRgnBox(got, &box) == NULLREGION, c.rects.empty());
        DeleteObject(got);
        DeleteObject(want);
        DeleteObject(clip);
    }
}

TEST_F(ViewDataTest, AllOffAndAllOnSetEveryDisplaySwitch) {
    for (BOOL on : {FALSE, TRUE}) {
        SCOPED_TRACE(on);
        CGraticule &g = doc_->m_graticule;
        // Starting from the opposite state makes each of the four switches change.
        SetGrid(g, !on);
        g.m_spareFlag = TRUE;
        // Cleared after the set-up, so the modified flag checked below can only come from the
        // command.
        doc_->SetModifiedFlag(FALSE);
        Command(on ? ID_MAP_GRID_ALL_ON : ID_MAP_GRID_ALL_OFF);
        for (BOOL CGraticule::*flag : {&CGraticule::m_frame, &CGraticule::m_labels, &CGraticule::m_parallels,
                                       &CGraticule::m_meridians})
            EXPECT_EQ(g.*flag, on);
        EXPECT_TRUE(g.m_spareFlag) << "not a display switch";
        EXPECT_TRUE(doc_->IsModified());
        EXPECT_EQ(Update(on ? ID_MAP_GRID_ALL_ON : ID_MAP_GRID_ALL_OFF).enable, 0) << "done once, disabled";
    }
}

// ---- Flyouts ------------------------------------------------------------------------------------

// From a toolbar the button is told which tool it stands for; from a menu it is not.
TEST_F(ViewDataTest, FlyoutUpdatesFromAToolbarAndFromAMenu) {
    struct FlyoutCmdUI : WToolItemCmdUI {
        void Enable(BOOL bOn = TRUE) override {
            CCmdUI::Enable(bOn);
            enabled = bOn;
        }
        void SetCheck(int nCheck = 1) override { checked = nCheck; }
        void SetCurrentCommand(UINT nCommand) override { shown = nCommand; }
        // Keeps 0 if the button is never told a tool, which is what the menu cases expect.
        UINT shown = 0;
        int checked = -1, enabled = -1;
    };
    CMenu menu;
    menu.CreatePopupMenu();
    struct Case {
        // The button shows the last drawing tool if that belongs to its group, and is checked only
        // if that same tool is active. With SHAPE_1 last and SHAPE_3 active the shapes button
        // stays unchecked, though both are shapes.
        UINT last, active, button;
        bool toolbar;
        UINT shown;
        int checked;
    } cases[] = {
        {ID_TOOL_CURVE_NODES, ID_TOOL_CURVE_NODES, ID_TOOL_FLYOUT_CURVES, true, ID_TOOL_CURVE_NODES, 1},
        {ID_TOOL_CURVE_NODES, ID_TOOL_SELECT, ID_TOOL_FLYOUT_CURVES, true, ID_TOOL_CURVE_NODES, 0},
        {ID_TOOL_CURVE_NODES, ID_TOOL_CURVE_NODES, ID_TOOL_FLYOUT_SHAPES, true, 0, 0},
        {ID_TOOL_CURVE_NODES, ID_TOOL_CURVE_NODES, ID_TOOL_FLYOUT_TEXT, true, 0, 0},
        {ID_TOOL_CURVE_NODES, ID_TOOL_CURVE_NODES, ID_TOOL_FLYOUT_CURVES, false, 0, 1},
        {ID_TOOL_SHAPE_3, ID_TOOL_SHAPE_3, ID_TOOL_FLYOUT_SHAPES, true, ID_TOOL_SHAPE_3, 1},
        {ID_TOOL_SHAPE_1, ID_TOOL_SHAPE_3, ID_TOOL_FLYOUT_SHAPES, false, 0, 0},
        {ID_TOOL_ONE_SHOT, ID_TOOL_ONE_SHOT, ID_TOOL_FLYOUT_TEXT, true, ID_TOOL_ONE_SHOT, 1},
        {ID_TOOL_TEXT, ID_TOOL_SELECT, ID_TOOL_FLYOUT_TEXT, false, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(::testing::Message() << c.last << " " << c.active << " " << c.button << " " << c.toolbar);
        view_->m_lastDrawingTool = static_cast<int>(c.last);
        view_->m_activeCommand = static_cast<int>(c.active);
        FlyoutCmdUI ui;
        ui.m_nID = c.button;
        if (c.toolbar) {
            ui.m_nIndexMax = 8;
        } else {
            // The menu pointer is what marks the update as a menu's; in the toolbar cases it stays
            // null.
            ui.m_pMenu = &menu;
            ui.m_nIndexMax = 1;
        }
        // TRUE disables a command that has no handler, so the enabled state checked next also
        // shows that the view handles the button.
        ui.DoUpdate(view_, TRUE);
        EXPECT_EQ(ui.enabled, 1);
        EXPECT_EQ(ui.shown, c.shown);
        EXPECT_EQ(ui.checked, c.checked);
    }
}

// ---- In-place editing ends -------------------------------------------------------------------

TEST_F(ViewDataTest, EndMeasureIfActiveAndSelectSelectionTool) {
    Command(ID_MAP_MEASURE_TOOL);
    view_->EndMeasureIfActive();
    EXPECT_TRUE(doc_->m_measure->m_hintShown) << "a measure tool without a measure stays";
    // The state of a measure under way is set by hand, without mouse input; both points lie in the
    // map area, which starts at y = 50.
    doc_->m_measure->m_active = TRUE;
    doc_->m_measure->m_points.Add(POINT{10, 60});
    doc_->m_measure->m_points.Add(POINT{50, 90});
    view_->EndMeasureIfActive();
    EXPECT_FALSE(doc_->m_measure->m_active);
    EXPECT_FALSE(doc_->m_measure->m_hintShown);
    EXPECT_EQ(doc_->m_measure->m_points.GetSize(), 0);

    Command(ID_MAP_PAN_TOOL);
    view_->SelectSelectionTool();
    // The tool is kept in two places, the view's active command and the document's tool mode, and
    // both have to go back.
    EXPECT_EQ(view_->m_activeCommand, ID_TOOL_SELECT);
    EXPECT_EQ(doc_->m_toolMode, 0);
    EXPECT_EQ(Update(ID_TOOL_SELECT).check, 1);
}

// The class library's record of the view's own frame while the view is in place.
struct InPlaceAccess : COrsyleDoc {
    // Naming the members through the derived struct gives access to them, while the pointers still
    // fit a plain COrsyleDoc; no object of this struct is ever made.
    static void PutInPlace(COrsyleDoc &doc, CWnd *pOrigParent, CWnd *pView) {
        doc.*(&InPlaceAccess::m_pOrigParent) = pOrigParent;
        doc.*(&InPlaceAccess::m_dwOrigStyle) = pView->GetStyle();
        doc.*(&InPlaceAccess::m_dwOrigStyleEx) = pView->GetExStyle();
    }
};

TEST_F(ViewDataTest, TheDocumentEndsTheToolsWhenInPlaceEditingEnds) {
    Command(ID_MAP_PAN_TOOL);
    doc_->OnDeactivateUI(FALSE);
    EXPECT_EQ(view_->m_activeCommand, ID_MAP_PAN_TOOL) << "a view that is not in place keeps its tool";
    EXPECT_TRUE(doc_->m_ipDeactivated);

    auto *ip = new COleIPFrameWnd;  // deletes itself with its window
    ASSERT_TRUE(ip->Create(nullptr, "in place", WS_CHILD | WS_VISIBLE, CRect(0, 0, 420, 320), frame_));
    // Has to come before SetParent, while the view still has the parent and styles it is to get
    // back.
    InPlaceAccess::PutInPlace(*doc_, frame_, view_);
    view_->SetParent(ip);
    doc_->OnDeactivateUI(FALSE);
    EXPECT_EQ(view_->m_activeCommand, ID_TOOL_SELECT);
    EXPECT_EQ(doc_->m_toolMode, 0);

    Command(ID_MAP_MEASURE_TOOL);
    doc_->m_measure->m_active = TRUE;
    doc_->m_measure->m_points.Add(POINT{10, 60});
    doc_->m_measure->m_points.Add(POINT{50, 90});
    view_->m_reanchorPending = 1;
    // The frame object goes with its window, so ip must not be used after this call.
    doc_->DestroyInPlaceFrame(ip);
    EXPECT_EQ(view_->m_reanchorPending, 0) << "the anchors are recorded, not yet applied";
    EXPECT_FALSE(doc_->m_measure->m_active);
    EXPECT_FALSE(doc_->m_measure->m_hintShown);
    EXPECT_TRUE(doc_->m_ipClosed);
    EXPECT_EQ(view_->GetParent(), frame_) << "the view is back in its frame";
}

}  // namespace
