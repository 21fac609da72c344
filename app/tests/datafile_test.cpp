// The thematic data file: splitting items, the number test and the value check,
// reading sections (from hand-written files, from a file an independent Python
// writer made, and from the sample data shipped for the sample maps), and the
// document's loading with the choice among several sections.
#include "app/datafile.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "app/datasectiondlg.h"
#include "app/datatable.h"
#include "app/tests/doctestenv.h"
#include "app/orsyledoc.h"
#include "app/tests/tablerows.h"

namespace {

using doctest::Selected;
using doctest::ViewedDoc;
using Names = std::vector<std::string>;

using tablerows::Row;
using tablerows::RowsOf;

// Binary mode keeps the CR LF pairs in the texts as they are; text mode on Windows would turn each
// LF into CR LF and leave a doubled CR. Opening also truncates, so a file from an earlier test is
// replaced as a whole.
void WriteFile(const std::string &path, const std::string &text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

// The reading functions take directory and file name apart, and the tests join them by plain
// concatenation, so each directory here has to end in a backslash.
std::string Dir(const std::string &path) { return path + "\\"; }

// ---- Items and numbers ------------------------------------------------------------------

TEST(DataFileItems, SplitAtThreeBlanks) {
    // The separator count is the function's answer, and the row holds name, value and label. The
    // cut goes from the left at exactly three blanks: in "A    1", with four, the fourth stays in
    // the value as " 1". After the second separator everything belongs to the label, further
    // triples included, so the fifth case keeps "x   y".
    struct Case {
        const char *item;
        int separators;
        Row row;
    } cases[] = {
        {"France   12.5   North", 2, {"France", "12.5", "North"}},
        {"France   12.5", 1, {"France", "12.5", ""}},
        {"France", 0, {"France", "", ""}},
        {"", 0, {"", "", ""}},
        {"A   1   x   y", 2, {"A", "1", "x   y"}},
        {"A    1", 1, {"A", " 1", ""}},
        {"New  York   3", 1, {"New  York", "3", ""}},
        {"   x", 1, {"", "x", ""}},
        {"A      ", 2, {"A", "", ""}},
        {"A   1   ", 2, {"A", "1", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("item \"") + c.item + "\"");
        // The old texts show that parts an item lacks are emptied. With "France" alone, value and
        // label have to lose their "old".
        CString name("old"), value("old"), label("old");
        EXPECT_EQ(DataFileSplitItem(c.item, name, value, label), c.separators);
        EXPECT_EQ((Row{name.str(), value.str(), label.str()}), c.row);
    }
    CString name("n"), value("v"), label("l");
    // A null item counts as one without separators, and it too empties all three outputs.
    EXPECT_EQ(DataFileSplitItem(nullptr, name, value, label), 0);
    EXPECT_TRUE(name.IsEmpty() && value.IsEmpty() && label.IsEmpty());
}

// The cases fit one rule: a text counts when the number it starts with is not zero, so "7 apples"
// and "1e3" pass. A zero counts only when spelled exactly "0", "0.0" or "0.", which is why "0.00",
// "00", " 0" and "0.0.1" fail, just like "abc".
TEST(DataFileItems, NumberTest) {
    struct Case {
        const char *text;
        int number;
    } cases[] = {
        {"12", 1},  {"-3.5", 1}, {"7 apples", 1}, {"0", 1},   {"0.0", 1}, {"0.", 1},    {" 1", 1},
        {"1e3", 1}, {"0.00", 0}, {"", 0},         {"abc", 0}, {" 0", 0},  {"00", 0},    {"-0", 0},
        {" ", 0},   {"  ", 0},   {"0,5", 0},      {".5", 1},  {"+2", 1},  {"0.0.1", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.text + "\"");
        EXPECT_EQ(COrsyleDoc::IsNumericValue(c.text), c.number);
    }
    EXPECT_EQ(COrsyleDoc::IsNumericValue(nullptr), 0);
}

// ---- Reading sections ---------------------------------------------------------------------

// Hand-written data files in the test's own folder.
class DataFileReadTest : public ::testing::Test {
protected:
    // Runs before each test of the fixture. From the second test on the folder already exists and
    // CreateDirectoryA fails, which does no harm as its result is not used; the file is written
    // anew each time.
    void SetUp() override {
        dir_ = Dir(apptest::WorkDir() + "\\hand");
        CreateDirectoryA(dir_.c_str(), nullptr);
        // Each section holds one edge of the format: a gap in the item numbers, items around the
        // length limit, counts that are no number, negative or zero, and a count past four digits.
        // In [Long] the lengths add up as name + 3 + 1 + 3 + 3, so 68 letters give 78 characters
        // and 69 give 79. The lengths matter: one letter more or less moves an item across the
        // limit.
        WriteFile(dir_ + "DATA.INI",
                  "[Gaps]\r\n"
                  "NumberOfItems=3\r\n"
                  "DATA1=France   12\r\n"
                  "DATA3=Spain   7   West\r\n"
                  "\r\n"
                  "[Long]\r\n"
                  "NumberOfItems=4\r\n"
                  "DATA1=" +
                      std::string(68, 'a') + "   1   " +
                      "Lbl\r\n"  // 78 characters
                      "DATA2=" +
                      std::string(67, 'b') + "   2   " +
                      "Lbl\r\n"  // 77
                      "DATA3=" +
                      std::string(69, 'c') + "   3   " +
                      "Lbl\r\n"  // 79: the end
                      "DATA4=d   4\r\n"
                      "\r\n"
                      "[Labels]\r\n"
                      "NumberOfItems=2\r\n"
                      "DATA1=A   1   x   y\r\n"
                      "DATA2=B    2\r\n"
                      "\r\n"
                      "[Counts]\r\n"
                      "NumberOfItems=abc\r\n"
                      "DATA1=A   1\r\n"
                      "[Minus]\r\n"
                      "NumberOfItems=-3\r\n"
                      "DATA1=A   1\r\n"
                      "[Zero]\r\n"
                      "NumberOfItems=0\r\n"
                      "DATA1=A   1\r\n"
                      "[Numbers]\r\n"
                      "NumberOfItems=2\r\n"
                      "DATA1=A   1\r\n"
                      "DATA2=B   0.0\r\n"
                      "[Beyond]\r\n"
                      "NumberOfItems=10001\r\n"
                      "DATA9999=Last   1\r\n"
                      "DATA10000=Past   2\r\n");
    }

    // Reads a section into a fresh table; the rows, the categorical flag (starting at
    // 0) and the answer.
    std::vector<Row> Read(const char *section, int labelChoice = 2, int32_t *categorical = nullptr,
                          int *answer = nullptr, const char *file = "DATA.INI") {
        CDataTable table;
        // An arbitrary value other than a fresh table would be expected to hold, so that the check
        // below notices if the reading writes to the field.
        table.m_domainIndex = 6;
        int32_t flag = 0;
        int n = DataFileReadItems(section, dir_.c_str(), file, labelChoice, table, &flag);
        EXPECT_EQ(table.m_domainIndex, 6);  // never touched
        // Answer and row count agree only because the table starts empty; the answer counts the
        // rows added, as the appending test shows with 2 against 3 rows.
        EXPECT_EQ(n, table.GetRowCount());
        if (categorical != nullptr) *categorical = flag;
        if (answer != nullptr) *answer = n;
        return RowsOf(table);
    }

    std::string dir_;
};

TEST_F(DataFileReadTest, SectionsAsTheFormatSays) {
    // A number without an item still takes a row. [Gaps] has no DATA2, so its second row is empty
    // and Spain stays in third place; the empty value also fails the number test, which is why
    // that section comes out categorical although 12 and 7 are numbers.
    const Row empty{"", "", ""};
    // Label choice 1 drops the labels, while 0 and 2 keep them, as the three [Labels] cases show.
    // In [Long] the item of 79 characters ends the reading, so neither it nor the short DATA4
    // behind it gives a row.
    struct Case {
        const char *section;
        int labelChoice;
        std::vector<Row> rows;
        int categorical;
    } cases[] = {
        {"Gaps", 2, {{"France", "12", ""}, empty, {"Spain", "7", "West"}}, 1},
        {"Long", 2, {{std::string(68, 'a'), "1", "Lbl"}, {std::string(67, 'b'), "2", "Lbl"}}, 0},
        {"Labels", 2, {{"A", "1", "x   y"}, {"B", " 2", ""}}, 0},
        {"Labels", 1, {{"A", "1", ""}, {"B", " 2", ""}}, 0},
        {"Labels", 0, {{"A", "1", "x   y"}, {"B", " 2", ""}}, 0},
        {"Counts", 2, {}, 0},
        {"Minus", 2, {}, 0},
        {"Zero", 2, {}, 0},
        {"Numbers", 2, {{"A", "1", ""}, {"B", "0.0", ""}}, 0},
        {"gaps",
         2,
         {{"France", "12", ""}, empty, {"Spain", "7", "West"}},
         1},  // the profile functions ignore case
        {"Missing", 2, {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.section) + ", label choice " + std::to_string(c.labelChoice));
        // Starts at a value that is neither flag state, so a match with 0 or 1 can only come from
        // what Read stored.
        int32_t categorical = -1;
        EXPECT_EQ(Read(c.section, c.labelChoice, &categorical), c.rows);
        EXPECT_EQ(categorical, c.categorical);
    }
    SCOPED_TRACE("no such file");
    int answer = -1;
    EXPECT_TRUE(Read("Gaps", 2, nullptr, &answer, "NOFILE.INI").empty());
    EXPECT_EQ(answer, 0);
}

TEST_F(DataFileReadTest, ItemNumbersStopAtFourDigits) {
    std::vector<Row> rows = Read("Beyond");
    // The count asks for 10001 items, yet the rows end at DATA9999. This has to be an ASSERT,
    // since the next line indexes row 9998 and would run past a shorter vector.
    ASSERT_EQ(rows.size(), 9999u);
    EXPECT_EQ(rows[9998], (Row{"Last", "1", ""}));
    EXPECT_EQ(rows[0], (Row{"", "", ""}));
}

// With a null flag pointer the section is read without reporting whether it is categorical. The
// rows go behind those already there, and the table's domain index stays as the caller set it.
TEST_F(DataFileReadTest, TheViewsReadingAppendsAndKeepsTheFlagAlone) {
    CDataTable table;
    table.AddRow("Kept", "1", "");
    table.m_domainIndex = 2;
    EXPECT_EQ(DataFileReadItems("Labels", dir_.c_str(), "DATA.INI", 2, table, nullptr), 2);
    EXPECT_EQ(RowsOf(table), (std::vector<Row>{{"Kept", "1", ""}, {"A", "1", "x   y"}, {"B", " 2", ""}}));
    EXPECT_EQ(table.m_domainIndex, 2);
    // A null section name reads nothing and answers 0.
    EXPECT_EQ(DataFileReadItems(nullptr, dir_.c_str(), "DATA.INI", 2, table, nullptr), 0);
}

// What an independent writer (fixtures/datafile_writer.py, run before this test)
// put into a data file, read back as its expectations say.
TEST(DataFilePythonWriter, EverySectionReadsAsWritten) {
    const std::string dir = Dir(apptest::WorkDir() + "\\pydata");
    std::ifstream expected(dir + "expected.txt");
    ASSERT_TRUE(expected.good()) << "datafile_pywriter writes " << dir << "expected.txt before this test";
    // Texts are written as two hexadecimal digits per byte, so that names with blanks survive the
    // splitting into words below: "4f68" gives "Oh". An empty text is written as "-", because the
    // stream would skip an empty word and shift the ones after it.
    auto unhex = [](const std::string &h) {
        std::string out;
        if (h == "-") return out;
        for (size_t i = 0; i + 1 < h.size(); i += 2)
            out += static_cast<char>(std::stoi(h.substr(i, 2), nullptr, 16));
        return out;
    };
    struct Section {
        std::string name;
        int categorical;
        std::vector<Row> rows;
    };
    std::vector<Section> sections;
    std::string line;
    while (std::getline(expected, line)) {
        std::istringstream words(line);
        std::string kind, a, b, c;
        // The second word after the kind differs in meaning: for a section it is the categorical
        // flag as a plain number, for a row the value in hexadecimal. Only rows have a third text,
        // so it is read in their branch.
        words >> kind >> a >> b;
        if (kind == "section") {
            sections.push_back({unhex(a), std::stoi(b), {}});
        } else if (kind == "row" && !sections.empty()) {
            words >> c;
            sections.back().rows.push_back({unhex(a), unhex(b), unhex(c)});
        }
    }
    // Guards against an empty or cut-off expectation file, with which the loop below would check
    // little or nothing and still pass.
    ASSERT_GE(sections.size(), 5u);
    for (const Section &s : sections) {
        SCOPED_TRACE(s.name);
        CDataTable table;
        int32_t categorical = 0;
        DataFileReadItems(s.name.c_str(), dir.c_str(), "NORVADAT.INI", 2, table, &categorical);
        EXPECT_EQ(RowsOf(table), s.rows);
        EXPECT_EQ(categorical, s.categorical);
    }
}

// ---- The document ---------------------------------------------------------------------------

// A data file in the configuration's product directory (the configuration folder)
// and registry domains named like its sections.
class DataFileDocTest : public doctest::DocEnvironment {
protected:
    // A fatal failure in the base SetUp only leaves that function, so it has to be asked for here
    // before the configuration folder is used.
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        // The names and the data file's sections differ on purpose: "US Counties" is a domain
        // without a section, [Minus] a section without a domain, and "Nodata" has both but no
        // items. Each domain's settings are written before the registry is asked for it.
        for (const char *name : {"World", "US States", "US Counties", "Nodata"}) {
            WriteDomainSection(name, "");
            AppGetOverlayRegistry().FindDomain(name);
        }
        path_ = configDir_ + "\\" + LoadStr(IDS_DATA_FILE);
        WriteFile(path_,
                  "[World]\r\n"
                  "NumberOfItems=2\r\n"
                  "DATA1=France   12.5   North\r\n"
                  "DATA2=Spain   7\r\n"
                  "[US States]\r\n"
                  "NumberOfItems=3\r\n"
                  "DATA1=Texas   Big\r\n"
                  "DATA2=Ohio   3   Midwest\r\n"
                  "DATA3=Maine   1\r\n"
                  "[Nodata]\r\n"
                  "NumberOfItems=0\r\n"
                  "[Minus]\r\n"
                  "NumberOfItems=-1\r\n"
                  "DATA1=X   1\r\n");
        doc_ = std::make_unique<ViewedDoc>();
    }
    void TearDown() override {
        // The document goes first, while the environment it was made in still stands. Deleting the
        // file may fail, since one test has already removed it, and that is ignored.
        doc_.reset();
        DeleteFileA(path_.c_str());
        DocEnvironment::TearDown();
    }
    COrsyleDoc &doc() { return doc_->doc(); }
    CDataTable &table() { return *doc().m_dataTable; }
    // The document takes a count and a pointer to CString, so callers keep the returned vector in
    // a variable for as long as the call uses its data().
    static std::vector<CString> Strings(const Names &names) {
        return std::vector<CString>(names.begin(), names.end());
    }

    std::unique_ptr<ViewedDoc> doc_;
    std::string path_;
};

TEST_F(DataFileDocTest, TheFileLiesInTheProductDirectory) {
    char karth[MAX_PATH] = "";
    CfgGetKarthDir(karth, sizeof karth);
    EXPECT_EQ(std::string(DataFileDirectory()), std::string(karth));
    EXPECT_EQ(std::string(DataFileName()), "NORVADAT.INI");
    // Compared without regard to case, as Windows paths may differ in case and still name the same
    // file.
    EXPECT_EQ(lstrcmpiA(DataFilePath(), path_.c_str()), 0) << DataFilePath() << " / " << path_;
}

// Unlike DataFileReadItems, which appends, the document's method first drops the old rows. The
// categorical flag moves one way only: "Big" in [US States] raises it to 1, and reading the purely
// numeric [World] afterwards does not bring it back to 0.
TEST_F(DataFileDocTest, ReadDataSectionReplacesTheRowsAndOnlySetsTheFlag) {
    table().AddRow("Old", "1", "");
    table().m_domainIndex = 5;
    doc().m_dataCategorical = 0;
    const CString dir = DataFileDirectory(), file = DataFileName();
    doc().ReadDataSection("World", dir, file, 2);
    EXPECT_EQ(RowsOf(table()), (std::vector<Row>{{"France", "12.5", "North"}, {"Spain", "7", ""}}));
    EXPECT_EQ(table().m_domainIndex, 5);
    EXPECT_EQ(doc().m_dataCategorical, 0);
    doc().ReadDataSection("US States", dir, file, 1);
    EXPECT_EQ(RowsOf(table()),
              (std::vector<Row>{{"Texas", "Big", ""}, {"Ohio", "3", ""}, {"Maine", "1", ""}}));
    EXPECT_EQ(doc().m_dataCategorical, 1);
    doc().ReadDataSection("World", dir, file, 2);  // numbers again, the flag stays
    EXPECT_EQ(doc().m_dataCategorical, 1);
    EXPECT_EQ(table().GetRowCount(), 2);
}

// The answer is 1 as soon as one value fails the number test, and also when there are no values at
// all. An answer of 1 raises the document's flag; an answer of 0 leaves it alone.
TEST_F(DataFileDocTest, CheckDataValues) {
    struct Case {
        const char *label;
        Names values;
        int answer;
    } cases[] = {
        {"an empty table", {}, 1},
        {"every value empty", {"", ""}, 1},
        {"every value two blanks", {"  ", "  ", ""}, 1},
        {"every value one blank", {" ", " "}, 1},
        {"numbers", {"1", "0", "0.", "-2.5", "3 units"}, 0},
        {"one value no number", {"1", "0.00"}, 1},
        {"a word", {"1", "many"}, 1},
        {"an empty value among numbers", {"1", ""}, 1},
    };
    for (const Case &c : cases) {
        // Both starting states are needed to tell "left alone" from "cleared": for plain numbers
        // the answer is 0, and a flag that was 1 has to be 1 still.
        for (int before : {0, 1}) {
            SCOPED_TRACE(std::string(c.label) + ", flag before " + std::to_string(before));
            // The document's table is shared by all the cases, so rows of the one before would
            // otherwise count in this one.
            table().RemoveAll();
            for (const std::string &v : c.values) table().AddRow("R", v.c_str(), "");
            doc().m_dataCategorical = before;
            EXPECT_EQ(doc().CheckDataValues(), c.answer);
            EXPECT_EQ(doc().m_dataCategorical, c.answer == 1 ? 1 : before);
        }
    }
}

// One listed section with a positive item count is enough, wherever it stands in the list. Counts
// of 0 and -1 and names without a section add nothing.
TEST_F(DataFileDocTest, HasThematicData) {
    struct Case {
        Names sections;
        int answer;
    } cases[] = {
        {{}, 0},
        {{"Nodata"}, 0},
        {{"Minus"}, 0},
        {{"Missing", "Nodata"}, 0},
        {{"Nodata", "US States"}, 1},
        {{"World"}, 1},
        {{"world"}, 1},  // the profile functions ignore case
    };
    for (const Case &c : cases) {
        std::vector<CString> names = Strings(c.sections);
        // The first case has no sections, so taking element 0 without the test would read past an
        // empty vector.
        SCOPED_TRACE(c.sections.empty() ? std::string("(none)") : c.sections[0]);
        EXPECT_EQ(doc().HasThematicData(static_cast<int>(names.size()), names.data()), c.answer);
    }
    // A null list answers 0 even when the count says 3. After that the data file itself is
    // deleted, and a name that had data before answers 0 too.
    EXPECT_EQ(doc().HasThematicData(3, nullptr), 0);
    DeleteFileA(path_.c_str());
    std::vector<CString> world = Strings({"World"});
    EXPECT_EQ(doc().HasThematicData(1, world.data()), 0);
}

TEST_F(DataFileDocTest, ReadThematicSectionTakesTheDomainOfThatExactName) {
    COverlayRegistry &registry = AppGetOverlayRegistry();
    CDataTable t;
    t.AddRow("Kept", "1", "");
    t.m_domainIndex = 3;
    // A section without items, or one that does not exist, answers 0 and leaves both the rows and
    // the domain index as they were.
    EXPECT_EQ(DataFileReadSection("Nodata", 2, t), 0);
    EXPECT_EQ(DataFileReadSection("Missing", 2, t), 0);
    EXPECT_EQ(t.GetRowCount(), 1);
    EXPECT_EQ(t.m_domainIndex, 3);

    // The answer is a yes or no and not a row count: three rows are added behind "Kept" and it is
    // still 1. Label choice 1 drops Ohio's "Midwest".
    EXPECT_EQ(DataFileReadSection("US States", 1, t), 1);
    EXPECT_EQ(t.m_domainIndex, registry.IndexOf(registry.LookupDomain("US States")));
    EXPECT_EQ(
        RowsOf(t),
        (std::vector<Row>{{"Kept", "1", ""}, {"Texas", "Big", ""}, {"Ohio", "3", ""}, {"Maine", "1", ""}}));

    CDataTable lower;
    EXPECT_EQ(DataFileReadSection("world", 2, lower), 1);  // the file's section, but no registry domain
    EXPECT_EQ(lower.m_domainIndex, -1);
    EXPECT_EQ(lower.GetRowCount(), 2);
}

// Answer 0 means that no data was loaded, but the named domains are still attached and the old
// rows stay. Cancelling the choice also answers 0, yet attaches nothing, so the answer alone does
// not tell the two apart.
TEST_F(DataFileDocTest, LoadWithoutDataAttachesTheDomains) {
    std::vector<CString> names = Strings({"Nodata", "US Counties"});
    table().AddRow("Old", "1", "");
    EXPECT_EQ(doc().LoadThematicData(2, names.data(), 2), 0);
    EXPECT_EQ(Selected(doc()), (Names{"Nodata", "US Counties"}));
    EXPECT_EQ(RowsOf(table()), (std::vector<Row>{{"Old", "1", ""}}));
}

// With a single section holding data there is nothing to choose, so it is read at once, replacing
// the rows. All three names are attached, including the two without data, and label choice 1 drops
// "North".
TEST_F(DataFileDocTest, LoadTheOneSectionWithData) {
    std::vector<CString> names = Strings({"Nodata", "World", "US Counties"});
    doc().m_dataCategorical = 0;
    table().m_domainIndex = 4;
    EXPECT_EQ(doc().LoadThematicData(3, names.data(), 1), 1);
    EXPECT_EQ(RowsOf(table()), (std::vector<Row>{{"France", "12.5", ""}, {"Spain", "7", ""}}));
    EXPECT_EQ(table().m_domainIndex, 4);  // the callers set it
    EXPECT_EQ(Selected(doc()), (Names{"Nodata", "World", "US Counties"}));
    EXPECT_EQ(doc().m_dataCategorical, 0);
    EXPECT_TRUE(boxes_.boxes().empty());
}

// Runs the section choice dialog's part on a thread timer inside its modal loop:
// checks the names it lists, selects one and presses OK, or presses Cancel.
class ChoiceDriver {
public:
    // Has to be created before the call that opens the dialog, since that call returns only when
    // the dialog closes; the timer's ticks are delivered by the dialog's own message loop. A timer
    // callback without a window gets no pointer to its object, so the driver is reached through
    // current_, which allows one driver at a time.
    ChoiceDriver(int choose, bool cancel) : choose_(choose), cancel_(cancel) {
        current_ = this;
        deadline_ = GetTickCount() + 20000;
        timer_ = SetTimer(nullptr, 0, 40, &ChoiceDriver::Tick);
    }
    ~ChoiceDriver() {
        if (timer_ != 0) KillTimer(nullptr, timer_);
        current_ = nullptr;
    }
    // A timeout sets acted as well, so a test has to look at timedOut to know whether the dialog
    // was really found.
    bool acted = false, timedOut = false;
    Names listed;
    std::string shownResult;

private:
    // Knows the dialog by being visible and having the section list as a child, so other windows
    // of the thread are passed over. Returning FALSE ends the enumeration at the first match.
    static BOOL CALLBACK FindDialog(HWND hWnd, LPARAM found) {
        if (IsWindowVisible(hWnd) && GetDlgItem(hWnd, IDC_DATA_SECTION_LIST) != nullptr) {
            *reinterpret_cast<HWND *>(found) = hWnd;
            return FALSE;
        }
        return TRUE;
    }
    static VOID CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
        ChoiceDriver *self = current_;
        if (self == nullptr || self->acted) return;
        HWND dlg = nullptr;
        EnumThreadWindows(GetCurrentThreadId(), &FindDialog, reinterpret_cast<LPARAM>(&dlg));
        if (dlg == nullptr) {
            // The signed difference stays right when the tick count wraps past 32 bits: with a
            // deadline of 0x10 and a count of 0xFFFFFFF0 it is -32, not yet due, where a plain
            // comparison would report a timeout at once.
            if (static_cast<LONG>(GetTickCount() - self->deadline_) > 0) self->timedOut = self->acted = true;
            return;
        }
        // Set before any message goes to the dialog, so that a tick arriving while one is being
        // handled returns at the top and does not act a second time.
        self->acted = true;
        HWND list = GetDlgItem(dlg, IDC_DATA_SECTION_LIST);
        const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
        for (int i = 0; i < n; ++i) {
            char text[256] = "";
            SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
            self->listed.push_back(text);
        }
        // Read before the selection is changed, so it holds the name the dialog proposes by
        // itself.
        char shown[256] = "";
        GetDlgItemTextA(dlg, IDC_DATA_SECTION_NAME, shown, sizeof shown);
        self->shownResult = shown;
        if (self->cancel_) {
            // Posted rather than sent, so the callback has returned before the dialog begins to
            // close.
            PostMessageA(dlg, WM_COMMAND, IDCANCEL, 0);
            return;
        }
        // LB_SETCURSEL does not notify the parent, so the LBN_SELCHANGE that a user's click would
        // cause is sent by hand. Being sent, it is handled before the posted OK, which then finds
        // the new choice in place.
        SendMessageA(list, LB_SETCURSEL, self->choose_, 0);
        SendMessageA(dlg, WM_COMMAND, MAKEWPARAM(IDC_DATA_SECTION_LIST, LBN_SELCHANGE),
                     reinterpret_cast<LPARAM>(list));
        PostMessageA(dlg, WM_COMMAND, IDOK, 0);
    }

    static inline ChoiceDriver *current_ = nullptr;
    int choose_;
    bool cancel_;
    DWORD deadline_;
    UINT_PTR timer_;
};

TEST_F(DataFileDocTest, SeveralSectionsAreChosenInTheDialog) {
    std::vector<CString> names = Strings({"World", "Nodata", "US States"});
    // The index counts the names the dialog lists, not those passed in. "Nodata" is left out of
    // the list, so 1 is "US States".
    ChoiceDriver driver(1, false);
    EXPECT_EQ(doc().LoadThematicData(3, names.data(), 2), 1);
    ASSERT_TRUE(driver.acted);
    ASSERT_FALSE(driver.timedOut) << "the section choice dialog did not appear";
    EXPECT_EQ(driver.listed, (Names{"World", "US States"}));  // only the sections with data
    EXPECT_EQ(driver.shownResult, "World");                   // the first is chosen at first
    EXPECT_EQ(RowsOf(table()),
              (std::vector<Row>{{"Texas", "Big", ""}, {"Ohio", "3", "Midwest"}, {"Maine", "1", ""}}));
    EXPECT_EQ(Selected(doc()), (Names{"World", "Nodata", "US States"}));
    EXPECT_EQ(doc().m_dataCategorical, 1);
}

TEST_F(DataFileDocTest, CancellingTheChoiceLoadsAndAttachesNothing) {
    std::vector<CString> names = Strings({"World", "US States"});
    table().AddRow("Old", "1", "x");
    table().m_domainIndex = 2;
    // A domain attached beforehand shows that cancelling neither adds the two names nor removes
    // what was there.
    doc().AddDomainByName("US Counties");
    doc().m_dataCategorical = 0;
    ChoiceDriver driver(0, true);
    EXPECT_EQ(doc().LoadThematicData(2, names.data(), 2), 0);
    ASSERT_FALSE(driver.timedOut) << "the section choice dialog did not appear";
    EXPECT_EQ(RowsOf(table()), (std::vector<Row>{{"Old", "1", "x"}}));
    EXPECT_EQ(table().m_domainIndex, 2);
    EXPECT_EQ(Selected(doc()), (Names{"US Counties"}));
    EXPECT_EQ(doc().m_dataCategorical, 0);
}

TEST_F(DataFileDocTest, TheChoiceListHoldsTwentyNames) {
    CDataSectionChoiceDialog dlg;
    for (int i = 0; i < 25; ++i)
        EXPECT_EQ(dlg.AddName(("S" + std::to_string(i)).c_str()), i < 20 ? TRUE : FALSE);
    EXPECT_EQ(dlg.m_count, 20);
    dlg.m_count = 99;  // a count past the room shows the twenty names there are
    // 19 is the index of the last name that found room, so the result also shows that the
    // twentieth entry is kept whole.
    ChoiceDriver driver(19, false);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    ASSERT_FALSE(driver.timedOut);
    EXPECT_EQ(driver.listed.size(), 20u);
    EXPECT_EQ(std::string(dlg.m_result), "S19");
}

// ---- The sample data ---------------------------------------------------------------------------

// The sample data file that tools/mapdata/make_sampledata.py writes from the shipped
// index files (datafile_sampledata runs it before this test): every section names
// only regions its domain's first index file knows, by number.
class SampleDataTest : public doctest::DocEnvironment {};

TEST_F(SampleDataTest, EveryRegionIsKnownAndEveryValueANumber) {
    const std::string dir = Dir(apptest::WorkDir() + "\\sample");
    // Checked first because reading a file that does not exist just gives no rows, and the
    // failures further down would not say why.
    ASSERT_NE(GetFileAttributesA((dir + "NORVADAT.INI").c_str()), INVALID_FILE_ATTRIBUTES)
        << "datafile_sampledata writes " << dir << "NORVADAT.INI before this test";
    struct Domain {
        const char *name, *stem;
        int regions;
    } domains[] = {
        {"World", "World", 241}, {"US States", "USStates", 51}, {"US Counties", "USCounties", 3142}};
    ViewedDoc doc;
    for (const Domain &d : domains) {
        SCOPED_TRACE(d.name);
        // Drops indexes read earlier, so that the domain's counts come from the index file set
        // just below.
        CRegistryDomain::FlushIndexCache();
        WriteDomainSection(d.name, "");
        Write(d.name, "Index1", apptest::DataFile((std::string(d.stem) + ".DB1").c_str()));
        CRegistryDomain *domain = AppGetOverlayRegistry().FindDomain(d.name);
        ASSERT_NE(domain, nullptr);
        ASSERT_EQ(domain->GetIndexCount(1), d.regions);

        CDataTable &table = *doc->m_dataTable;
        table.RemoveAll();
        int32_t categorical = 0;
        // As many items as the index has regions; together with the check below that the index
        // knows every row, this ties the sample file to the shipped index.
        EXPECT_EQ(DataFileReadItems(d.name, dir.c_str(), "NORVADAT.INI", 2, table, &categorical), d.regions);
        EXPECT_EQ(categorical, 0);
        // Cleared for each domain because CheckDataValues can raise the flag but does not lower
        // it. Its answer of 0 then says that every value in the table passes the number test.
        doc->m_dataCategorical = 0;
        EXPECT_EQ(doc->CheckDataValues(), 0);
        // -1 means that no row is unknown to the index. The second lookup belongs to the failure
        // message and runs only if the check fails, when there is a row to name.
        EXPECT_EQ(domain->FindTableRow(&table, 1), -1)
            << "unknown: " << table.GetName(domain->FindTableRow(&table, 1));
        std::vector<std::string> labels;
        // Gathers the distinct labels in the order they first appear. The world's items have no
        // label, so its list is the single empty text and not an empty list.
        for (int i = 0; i < table.GetRowCount(); ++i) {
            const std::string label = table.m_labels[i].str();
            if (std::find(labels.begin(), labels.end(), label) == labels.end()) labels.push_back(label);
        }
        // The states and counties carry their census region, at most six categories.
        if (std::string(d.name) == "World")
            EXPECT_EQ(labels, (std::vector<std::string>{""}));
        else
            EXPECT_EQ(labels.size(), 4u);
    }
    // The cache outlives this test, so it is emptied to keep these indexes from reaching later
    // tests that use the same domain names.
    CRegistryDomain::FlushIndexCache();
}

}  // namespace
