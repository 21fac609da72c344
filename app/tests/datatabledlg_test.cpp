// The data-table editor and the thematic data file: a section written whole (old items
// past the new count gone, a failed write keeping the old section), items of any length
// read and written back, mutated files (written with what a reader of the file's rules
// takes from them by thematic_fixtures.py) read without loss, and the real editor run
// modally from the resource library and driven by messages: the rows after a delete,
// Tab at the grid's edges, a failing name brought into view, empty items dropped on OK.
//
// A run is driven from inside the dialog by a posted message and ended by the test; a
// guard timer ends a run the test failed to end. Message boxes go to a recorder.
#include "app/dialogs/datatabledlg.h"

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/campaign.h"
#include "app/datafile.h"
#include "app/datatable.h"
#include "app/tests/doctestenv.h"
#include "testsupport/heapcheck.h"
#include "testsupport/mutate.h"
#include "app/tests/keepresources.h"
#include "resources/resource.h"
#include "app/tests/scripteddlg.h"
#include "base/base.h"

namespace {

::testing::Environment *const g_keep = ::testing::AddGlobalTestEnvironment(new apptest::KeepResources);

const char kDomain[] = "Regions";

// The editor with a script that runs once it is shown, and what the script needs of it.
class ScriptedEditor : public scripteddlg::Scripted<CDataTableDialog, ScriptedEditor> {
public:
    using Scripted::Scripted;

    void Click(int id) { Notify(id, BN_CLICKED); }
    void Focus(int id) { ::SetFocus(Item(id)); }
    int BarPos() const { return ::GetScrollPos(Item(IDC_DT_SCROLL), SB_CTL); }
    void Scroll(UINT code, int pos) {
        ::SendMessageA(m_hWnd, WM_VSCROLL, MAKEWPARAM(code, pos), reinterpret_cast<LPARAM>(Item(IDC_DT_SCROLL)));
    }
    // What the eight rows' name fields show.
    std::vector<std::string> RowNames() const {
        std::vector<std::string> out;
        for (int r = 0; r < ROWS; ++r) out.push_back(Text(NameId(r)));
        return out;
    }
    // The domain as the editor's starting choice: selected in its list, no section read.
    void ChooseDomain(const char *name) {
        HWND domains = Item(IDC_DT_DOMAINS);
        const LRESULT at = ::SendMessageA(domains, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>(name));
        ::SendMessageA(domains, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        m_domainName = name;
    }
    // Tab (or Shift+Tab) as the field receives it, Shift read from the keyboard state.
    void Tab(int id, bool shift) {
        BYTE keys[256];
        ::GetKeyboardState(keys);
        keys[VK_SHIFT] = shift ? 0x80 : 0;
        ::SetKeyboardState(keys);
        ::SendMessageA(Item(id), WM_CHAR, '\t', 0);
        keys[VK_SHIFT] = 0;
        ::SetKeyboardState(keys);
    }
};

std::string Profile(const std::string &path, const char *section, const char *key) {
    char buffer[4096] = "";
    GetPrivateProfileStringA(section, key, "<none>", buffer, sizeof buffer, path.c_str());
    return buffer;
}

std::string Unhex(const std::string &hex) {
    if (hex == "-") return "";
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// One block for all the items: under Wine's heap checks every block freed costs time, and
// a section of 9999 items made 10000 of them.
typedef std::vector<std::array<std::string, 3>> Items;

Items ItemsOf(const CDataTableDialog &editor) {
    Items out;
    for (int i = 0; i < editor.m_names.GetSize(); ++i)
        out.push_back({static_cast<LPCSTR>(editor.m_names[i]), static_cast<LPCSTR>(editor.m_values[i]),
                       static_cast<LPCSTR>(editor.m_labels[i])});
    return out;
}

// The items with the blanks at the end of each field taken off (the profile reader takes
// Ctrl+Z, the old end-of-file mark, for one too).
Items WithoutEndBlanks(Items items) {
    for (auto &item : items)
        for (std::string &field : item) field.erase(field.find_last_not_of(" \t\r\n\v\f\x1a") + 1);
    return items;
}

class DataTableDialogTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        py_ = work_ + "\\py";
        Write(kDomain, "ZrFiles", "0");
        Write(kDomain, "Index2", py_ + "\\regions.db2");
        CRegistryDomain::FlushIndexCache();
        AppGetOverlayRegistry().FindDomain(kDomain);
        dataPath_ = static_cast<LPCSTR>(DataFilePath());
        ASSERT_FALSE(dataPath_.empty());
        SetFileAttributesA(dataPath_.c_str(), FILE_ATTRIBUTE_NORMAL);
        DeleteFileA(dataPath_.c_str());
    }
    void TearDown() override {
        const_cast<std::vector<testsupport::RecordedBox> &>(boxes_.boxes()).clear();
        DocEnvironment::TearDown();
    }
    // The data file's text replaced (the profile cache let go first).
    void PutDataFile(const std::string &text) {
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, dataPath_.c_str());
        apptest::WriteText(dataPath_, text);
    }
    std::vector<testsupport::RecordedBox> TakeBoxes() {
        std::vector<testsupport::RecordedBox> taken = boxes_.boxes();
        const_cast<std::vector<testsupport::RecordedBox> &>(boxes_.boxes()).clear();
        return taken;
    }
    int Run(ScriptedEditor &dlg) { return scripteddlg::RunScripted(dlg); }
    // A table of the names given, values "1".. and empty labels.
    static void Fill(CDataTable &table, const std::vector<std::string> &names) {
        for (size_t i = 0; i < names.size(); ++i) table.AddRow(names[i].c_str(), std::to_string(i + 1).c_str(), "");
    }

    std::string py_, dataPath_;
};

/* ---- The data file ---------------------------------------------------------------------------- */

// The section is replaced whole: three items over five leave DATA4 and DATA5 gone; an
// item of 100 characters is read and written back; a file that cannot be written
// answers 0 with message 62550 and keeps its old section. The file goes to
// configparser afterwards (datatable_configparser.py).
TEST_F(DataTableDialogTest, WritingReplacesTheSectionAndAFailedWriteKeepsIt) {
    const std::string longName(100, 'L');
    PutDataFile("[Three items]\r\nNumberOfItems=5\r\nDATA1=a   1\r\nDATA2=b   2\r\nDATA3=c   3\r\n"
                "DATA4=d   4\r\nDATA5=e   5\r\n[Kept]\r\nNumberOfItems=2\r\nDATA1=Old   1   x\r\nDATA2=Older   2\r\n"
                "[Long]\r\nNumberOfItems=1\r\nDATA1=" + longName + "   1   label\r\n");
    CDataTable table;
    table.AddRow("France", "12.5", "North");
    table.AddRow("Spain", "7", "South");
    table.AddRow("New Zealand", "3", "Far away");
    boxes_.setAnswer(IDYES);
    {
        CDataTableDialog writer(nullptr, &table);
        writer.m_domainName = "Three items";
        EXPECT_EQ(writer.WriteDataSection(), 1);
    }
    std::vector<testsupport::RecordedBox> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u) << "the section had items: the user is asked first";
    EXPECT_EQ(boxes[0].text, std::string(LoadStr(IDS_DATA_REPLACE_SECTION)));
    EXPECT_EQ(boxes[0].style & (MB_YESNO | MB_ICONQUESTION), static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
    const std::vector<std::string> section = {
        Profile(dataPath_, "Three items", "NumberOfItems"), Profile(dataPath_, "Three items", "DATA1"),
        Profile(dataPath_, "Three items", "DATA2"),         Profile(dataPath_, "Three items", "DATA3"),
        Profile(dataPath_, "Three items", "DATA4"),         Profile(dataPath_, "Three items", "DATA5")};
    EXPECT_EQ(section, (std::vector<std::string>{"3", "France   12.5   North", "Spain   7   South",
                                                 "New Zealand   3   Far away", "<none>", "<none>"}));

    // An item far longer than any line buffer comes back whole.
    {
        CDataTableDialog editor(nullptr, nullptr);
        editor.m_domainName = "Long";
        editor.LoadDataSection();
        EXPECT_EQ(ItemsOf(editor), (Items{{longName, "1", "label"}}));
        EXPECT_EQ(editor.m_itemCount, 1);
        EXPECT_EQ(editor.WriteDataSection(), 1);
        TakeBoxes();
        CDataTableDialog again(nullptr, nullptr);
        again.m_domainName = "Long";
        again.LoadDataSection();
        EXPECT_EQ(ItemsOf(again), ItemsOf(editor));
    }

    // A file that another program holds open without sharing cannot be written (a
    // read-only attribute does not stop a process run with full rights).
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, dataPath_.c_str());
    HANDLE held = CreateFileA(dataPath_.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    {
        CDataTableDialog writer(nullptr, &table);
        writer.m_domainName = "Kept";
        EXPECT_EQ(writer.WriteDataSection(), 0) << "a failed write is no success";
    }
    CloseHandle(held);
    boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, std::string(LoadStr(IDS_DATA_WRITE_FAILED)));
    EXPECT_NE(boxes[0].style & MB_ICONEXCLAMATION, 0u);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, dataPath_.c_str());
    EXPECT_EQ(Profile(dataPath_, "Kept", "NumberOfItems"), "2");
    EXPECT_EQ(Profile(dataPath_, "Kept", "DATA1"), "Old   1   x");
    EXPECT_EQ(Profile(dataPath_, "Kept", "DATA2"), "Older   2");

    CreateDirectoryA((work_ + "\\written").c_str(), nullptr);
    EXPECT_TRUE(CopyFileA(dataPath_.c_str(), (work_ + "\\written\\data.ini").c_str(), FALSE));
}

// The editor's split of an item, and an item of 79 characters that no longer ends the
// reading.
TEST_F(DataTableDialogTest, ItemsSplitAtRunsOfThreeBlanks) {
    const std::string long79(79, 'x');
    PutDataFile("[Split]\r\nNumberOfItems=6\r\nDATA1=Chad   148   word\r\nDATA2=" + long79 +
                "\r\nDATA3=Peru   604\r\nDATA4=Mali\r\nDATA6=a      b\r\n");
    CDataTableDialog editor(nullptr, nullptr);
    editor.m_domainName = "Split";
    editor.LoadDataSection();
    EXPECT_EQ(ItemsOf(editor), (Items{{"Chad", "148", "word"},
                                      {long79, " ", " "},
                                      {"Peru", "604", " "},
                                      {"Mali", " ", " "},
                                      {"", " ", " "},
                                      {"a", "", "b"}}));
    EXPECT_EQ(editor.m_itemCount, 6);
}

// Every mutated file loads; saving and loading again loses no item (an item without a
// name keeps its place, and nothing else: it is written empty). The first 1,200 cases are
// the generator's files, loaded as its reader of the rules says; the later ones damage
// those files again (testsupport/mutate.h: bits, bytes, blocks, lengths, cuts) and hold
// the editor to the round trip. The suite reads the seeded start, the long run 100,000
// cases, shared among processes (each case is made from its own number).
TEST_F(DataTableDialogTest, MutatedFilesLoadAsTheirRulesSayAndSaveWithoutLoss) {
    boxes_.setAnswer(IDYES);
    const int written = 1200;
    const int wanted = testsupport::CampaignCases(30, 100000);
    for (int n = 0; n < wanted; ++n) {
        if (!testsupport::CampaignRunsCase(n)) continue;
        char stem[16];
        std::snprintf(stem, sizeof stem, "%04d", n % written);
        std::ifstream ini(py_ + "\\fuzz\\" + stem + ".ini", std::ios::binary);
        std::ifstream expected(py_ + "\\fuzz\\" + stem + ".txt");
        ASSERT_TRUE(ini && expected) << "the fixtures were not written";
        const std::string label = "case " + std::to_string(n) + ", file " + stem;
        SCOPED_TRACE(label);
        std::stringstream text;
        text << ini.rdbuf();
        std::string file = text.str();
        if (n >= written) {
            std::vector<uint8_t> bytes(file.begin(), file.end());
            testsupport::CaseRng rng(static_cast<uint64_t>(n));
            testsupport::Mutate(bytes, rng);
            file.assign(bytes.begin(), bytes.end());
        }
        PutDataFile(file);
        const std::string section = std::string("Fuzz") + stem;
        CDataTableDialog editor(nullptr, nullptr);
        editor.m_domainName = section.c_str();
        editor.LoadDataSection();
        Items want;
        if (n < written) {
            std::string line;
            while (std::getline(expected, line)) {
                std::istringstream fields(line);
                std::string a, b, c;
                fields >> a >> b >> c;
                want.push_back({Unhex(a), Unhex(b), Unhex(c)});
            }
            ASSERT_EQ(ItemsOf(editor), want);
        } else {
            want = ItemsOf(editor);
        }
        ASSERT_EQ(editor.m_itemCount, static_cast<int>(want.size()));
        ASSERT_EQ(editor.WriteDataSection(), 1);
        for (auto &item : want)
            if (item[0].empty()) item = {"", " ", " "};
        CDataTableDialog again(nullptr, nullptr);
        again.m_domainName = section.c_str();
        again.LoadDataSection();
        if (n < written) {
            ASSERT_EQ(ItemsOf(again), want);
        } else {
            // A zero byte ends an item where the damage put it, and can leave a blank at its
            // end, which no line of the file keeps when written.
            ASSERT_EQ(WithoutEndBlanks(ItemsOf(again)), WithoutEndBlanks(want));
        }
        TakeBoxes();
        EXPECT_HEAPS_SOUND(label);
    }
}

/* ---- The editor on screen ---------------------------------------------------------------------- */

// The map's domain is the starting one, its regions' values fill the item list; choosing
// the domain again reads its section; Add All appends each region no item names yet.
TEST_F(DataTableDialogTest, TheStartingDomainItsSectionAndAddAll) {
    PutDataFile("[Regions]\r\nNumberOfItems=2\r\nDATA1=France   3   a\r\nDATA2=lima region   4\r\n");
    doctest::ViewedDoc doc;
    doc->AddDomainByName(kDomain);
    CDataTable table;
    Fill(table, {"Spain"});
    ScriptedEditor dlg(&doc->m_selection, &table);
    std::string domain, firstItem;
    std::vector<std::string> loaded, afterAll;
    int itemsShown = 0, focusAfterAll = 0;
    dlg.script = [&](ScriptedEditor &d) {
        domain = d.Text(IDC_DT_DOMAINS);
        itemsShown = static_cast<int>(::SendMessageA(d.Item(IDC_DT_ITEMS), CB_GETCOUNT, 0, 0));
        firstItem = d.Text(IDC_DT_ITEMS);
        d.Notify(IDC_DT_DOMAINS, CBN_SELENDOK);
        loaded = d.RowNames();
        d.Click(IDC_DT_ADD_ALL);
        afterAll = d.RowNames();
        focusAfterAll = d.FocusId();
        d.EndDialog(IDCANCEL);
    };
    EXPECT_EQ(Run(dlg), IDCANCEL);
    EXPECT_EQ(domain, kDomain);
    EXPECT_EQ(itemsShown, 12);
    EXPECT_EQ(firstItem, "250");
    EXPECT_EQ(loaded, (std::vector<std::string>{"France", "lima region", "", "", "", "", "", ""}));
    // France and Peru (by its value) are named: ten values follow, the grid at the end.
    EXPECT_EQ(dlg.m_itemCount, 12);
    EXPECT_EQ(dlg.m_names[2], CString("724"));
    EXPECT_EQ(dlg.m_names[11], CString("242"));
    EXPECT_EQ(afterAll.front(), "France");
    EXPECT_EQ(focusAfterAll, CDataTableDialog::ValueId(2)) << "the first item added";
    EXPECT_EQ(dlg.m_modified, 1);
}

// Replace puts the chosen entry into the row last focused, with an empty value and
// label; Reload reads the section again and drops what was typed since.
TEST_F(DataTableDialogTest, ReplaceTakesTheFocusedRowAndReloadDropsTheTyping) {
    PutDataFile("[Regions]\r\nNumberOfItems=1\r\nDATA1=Oman   5   desert\r\n");
    CDataTable table;
    Fill(table, {"France", "Spain", "Chad"});
    ScriptedEditor dlg(nullptr, &table);
    Items replaced;
    std::vector<std::string> reloaded;
    dlg.script = [&](ScriptedEditor &d) {
        d.ChooseDomain(kDomain);
        d.FillItemList(kDomain);
        HWND items = d.Item(IDC_DT_ITEMS);
        ::SendMessageA(items, CB_SETCURSEL,
                       ::SendMessageA(items, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                      reinterpret_cast<LPARAM>("554")),
                       0);
        d.Focus(CDataTableDialog::LabelId(1));
        d.Click(IDC_DT_REPLACE);
        replaced = ItemsOf(d);
        ::SetWindowTextA(d.Item(CDataTableDialog::NameId(0)), "typed");
        d.Click(IDC_DT_RELOAD);
        reloaded = d.RowNames();
        d.EndDialog(IDCANCEL);
    };
    Run(dlg);
    EXPECT_EQ(replaced, (Items{{"France", "1", ""}, {"554", "", ""}, {"Chad", "3", ""}}));
    EXPECT_EQ(reloaded, (std::vector<std::string>{"Oman", "", "", "", "", "", "", ""}));
    EXPECT_EQ(ItemsOf(dlg), (Items{{"Oman", "5", "desert"}}));
}

// 20 items with the bar at 13 show items 12 to 19; deleting row 7 (the last item)
// leaves the bar at 12 with items 11 to 18.
TEST_F(DataTableDialogTest, DeletingTheLastRowPullsTheRowsBack) {
    CDataTable table;
    std::vector<std::string> names;
    for (int i = 0; i < 20; ++i) names.push_back("Item" + std::to_string(i));
    Fill(table, names);
    ScriptedEditor dlg(nullptr, &table);
    std::vector<std::string> before, after;
    int posBefore = 0, posAfter = 0;
    dlg.script = [&](ScriptedEditor &d) {
        d.Scroll(SB_THUMBPOSITION, 13);
        posBefore = d.BarPos();
        before = d.RowNames();
        d.Focus(CDataTableDialog::ValueId(7));
        d.Click(IDC_DT_DELETE);
        posAfter = d.BarPos();
        after = d.RowNames();
        d.EndDialog(IDCANCEL);
    };
    EXPECT_EQ(Run(dlg), IDCANCEL);
    EXPECT_EQ(posBefore, 13);
    EXPECT_EQ(before, std::vector<std::string>(names.begin() + 12, names.begin() + 20));
    EXPECT_EQ(posAfter, 12);
    EXPECT_EQ(after, std::vector<std::string>(names.begin() + 11, names.begin() + 19));
    EXPECT_EQ(dlg.m_itemCount, 19);
}

// Tab in the last field scrolls a line and goes to row 7's name until the bar is at its
// maximum, then leaves the grid; Shift+Tab in the first field scrolls back up.
TEST_F(DataTableDialogTest, TabAtTheGridsEdgesScrollsThenLeaves) {
    CDataTable table;
    Fill(table, {"a", "b", "c", "d", "e", "f", "g", "h", "i", "j"});  // the bar runs 1 .. 3
    ScriptedEditor dlg(nullptr, &table);
    std::vector<std::pair<int, int>> seen;  // bar position and focused control after each key
    dlg.script = [&](ScriptedEditor &d) {
        for (int k = 0; k < 3; ++k) {
            d.Focus(IDC_DT_LABEL_0 + 7);
            d.Tab(IDC_DT_LABEL_0 + 7, false);
            seen.push_back({d.BarPos(), d.FocusId()});
        }
        d.Focus(IDC_DT_NAME_0);
        d.Tab(IDC_DT_NAME_0, true);
        seen.push_back({d.BarPos(), d.FocusId()});
        d.EndDialog(IDCANCEL);
    };
    Run(dlg);
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[0], std::make_pair(2, static_cast<int>(IDC_DT_NAME_7)));
    EXPECT_EQ(seen[1], std::make_pair(3, static_cast<int>(IDC_DT_NAME_7)));
    EXPECT_EQ(seen[2].first, 3);
    for (int r = 0; r < CDataTableDialog::ROWS; ++r) {
        EXPECT_NE(seen[2].second, CDataTableDialog::NameId(r)) << "the focus left the grid";
        EXPECT_NE(seen[2].second, CDataTableDialog::ValueId(r));
        EXPECT_NE(seen[2].second, CDataTableDialog::LabelId(r));
    }
    EXPECT_EQ(seen[3], std::make_pair(2, static_cast<int>(IDC_DT_LABEL_0)));
}

// Names match a region's name or value in any letter case; the first that matches none
// is named in message 62560, the editor stays open and its name field has the focus.
TEST_F(DataTableDialogTest, AFailingNameIsShownAndTheEditorStaysOpen) {
    CDataTable table;
    Fill(table, {"France", "724", "CHAD", "Atlantis", "new zealand"});
    ScriptedEditor dlg(nullptr, &table);
    int focus = 0;
    std::string selected;
    dlg.script = [&](ScriptedEditor &d) {
        d.ChooseDomain(kDomain);
        d.Ok();
        focus = d.FocusId();
        DWORD from = 0, to = 0;
        ::SendMessageA(::GetFocus(), EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        selected = d.Text(focus).substr(from, to - from);
        d.EndDialog(IDCANCEL);
    };
    EXPECT_EQ(Run(dlg), IDCANCEL) << "OK did not close the editor";
    EXPECT_EQ(focus, IDC_DT_NAME_3);
    EXPECT_EQ(selected, "Atlantis");
    const std::vector<testsupport::RecordedBox> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    CString text;
    AfxFormatString2(text, IDS_DATA_UNKNOWN_NAME, "Atlantis", kDomain);
    EXPECT_EQ(boxes[0].text, std::string(text));
}

// OK drops items without a name and closes when the others are regions; names picked in
// names mode come without the blanks that pad them.
TEST_F(DataTableDialogTest, OkDropsEmptyItemsAndPickedNamesLoseTheirPadding) {
    CDataTable table;
    Fill(table, {"France", "", "", "Spain"});
    ScriptedEditor dlg(nullptr, &table);
    std::string picked;
    dlg.script = [&](ScriptedEditor &d) {
        d.ChooseDomain(kDomain);
        d.Click(IDC_DT_LIST_NAMES);
        ::SendMessageA(d.Item(IDC_DT_LIST_NAMES), BM_SETCHECK, BST_CHECKED, 0);
        ::SendMessageA(d.Item(IDC_DT_LIST_VALUES), BM_SETCHECK, BST_UNCHECKED, 0);
        HWND items = d.Item(IDC_DT_ITEMS);
        const LRESULT at = ::SendMessageA(items, CB_FINDSTRING, static_cast<WPARAM>(-1),
                                          reinterpret_cast<LPARAM>("Peru"));
        ::SendMessageA(items, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
        char entry[128] = "";
        ::SendMessageA(items, CB_GETLBTEXT, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(entry));
        picked = entry;
        d.Click(IDC_DT_ADD);
        d.Ok();
    };
    EXPECT_EQ(Run(dlg), IDOK);
    EXPECT_GT(picked.size(), std::string("Peru").size()) << "the entry is padded to 64 pixels";
    std::vector<std::string> names;
    for (int i = 0; i < dlg.GetNames().GetSize(); ++i) names.push_back(static_cast<LPCSTR>(dlg.GetNames()[i]));
    EXPECT_EQ(names, (std::vector<std::string>{"France", "Spain", "Peru"}));
    EXPECT_TRUE(TakeBoxes().empty());
}

// On a map whose theme is numbers the editor takes only numbers its legend can hold: a
// word or an empty value would turn the legend into one class per value, a value of
// more than 15 digits before the point cannot be shown or ranged. OK stays open on the
// value's field and names its row, item and column.
TEST_F(DataTableDialogTest, AThemeOfNumbersTakesOnlyNumbersItsLegendCanHold) {
    struct Case {
        const char *typed;
        UINT message;  // 0: taken
    } cases[] = {
        {"-50", 0},
        {"12.5", 0},
        {"0", 0},
        {"999999999999999", 0},
        {"-999999999999999.5", 0},
        {"abc", IDS_DATA_VALUE_NOT_NUMBER},
        {"0.00", IDS_DATA_VALUE_NOT_NUMBER},  // the document's number test reads no number in it
        {"", IDS_DATA_VALUE_MISSING},
        {"  ", IDS_DATA_VALUE_MISSING},
        {"1e300", IDS_DATA_VALUE_TOO_LARGE},
        {"1000000000000000", IDS_DATA_VALUE_TOO_LARGE},
        {"-1e16", IDS_DATA_VALUE_TOO_LARGE},
        {"1e999", IDS_DATA_VALUE_TOO_LARGE},  // beyond a double: infinite
        {"inf", IDS_DATA_VALUE_NOT_NUMBER},    // the runtime reads no number in either
        {"nan", IDS_DATA_VALUE_NOT_NUMBER},
    };
    CDataTable table;
    Fill(table, {"France", "Spain", "Chad"});
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string("\"") + c.typed + "\"");
        ScriptedEditor dlg(nullptr, &table);
        dlg.SetCurrentField(1);
        int focus = 0;
        dlg.script = [&](ScriptedEditor &d) {
            d.ChooseDomain(kDomain);
            ::SetWindowTextA(d.Item(CDataTableDialog::ValueId(1)), c.typed);
            d.Ok();
            focus = d.FocusId();
            if (c.message != 0) d.EndDialog(IDCANCEL);
        };
        EXPECT_EQ(Run(dlg), c.message == 0 ? IDOK : IDCANCEL);
        const std::vector<testsupport::RecordedBox> boxes = TakeBoxes();
        if (c.message == 0) {
            EXPECT_TRUE(boxes.empty());
            EXPECT_EQ(std::string(dlg.GetValues()[1]), c.typed);
            continue;
        }
        EXPECT_EQ(focus, CDataTableDialog::ValueId(1));
        ASSERT_EQ(boxes.size(), 1u);
        const LPCSTR parts[] = {"2", "Spain", c.typed};
        CString text;
        AfxFormatStrings(text, c.message, parts, 3);
        EXPECT_EQ(boxes[0].text, std::string(text));
        EXPECT_EQ(boxes[0].style & MB_ICONMASK, static_cast<UINT>(MB_ICONEXCLAMATION));
    }
}

// Only a theme of numbers is held to numbers: without a theme shown, or on a theme of
// words, a word is a category. Once a section is loaded its values decide; saving to
// the file is held to the same rule and writes nothing it refuses.
TEST_F(DataTableDialogTest, OnlyAThemeOfNumbersIsHeldToNumbers) {
    PutDataFile("[Regions]\r\nNumberOfItems=2\r\nDATA1=France   cold\r\nDATA2=Spain   warm\r\n"
                "[Numbers]\r\nNumberOfItems=2\r\nDATA1=France   3\r\nDATA2=Spain   4\r\n");
    CDataTable numbers, words;
    Fill(numbers, {"France", "Spain"});
    words.AddRow("France", "cold", "");
    words.AddRow("Spain", "warm", "");
    struct Case {
        const char *label;
        const CDataTable *table;
        int shown;
        const char *loaded;  // the section loaded before the typing, or null
        bool refused;
    } cases[] = {
        {"numbers, no theme shown", &numbers, 0, nullptr, false},
        {"a theme of words", &words, 1, nullptr, false},
        {"a theme of numbers", &numbers, 1, nullptr, true},
        {"words loaded over a theme of numbers", &numbers, 1, "Regions", false},
        {"numbers loaded without a theme", &words, 0, "Numbers", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ScriptedEditor dlg(nullptr, c.table);
        dlg.SetCurrentField(c.shown);
        bool open = false;
        dlg.script = [&](ScriptedEditor &d) {
            d.ChooseDomain(kDomain);
            if (c.loaded != nullptr) {
                d.m_domainName = c.loaded;
                d.Click(IDC_DT_RELOAD);
                d.m_domainName = kDomain;
            }
            ::SetWindowTextA(d.Item(CDataTableDialog::ValueId(0)), "abc");
            d.Ok();
            open = d.Open();
            if (open) d.EndDialog(IDCANCEL);
        };
        Run(dlg);
        EXPECT_EQ(open, c.refused);
        EXPECT_EQ(TakeBoxes().size(), c.refused ? 1u : 0u);
    }

    // Save to File on a theme of numbers: refused, the file as it was.
    ScriptedEditor dlg(nullptr, &numbers);
    dlg.SetCurrentField(1);
    dlg.script = [&](ScriptedEditor &d) {
        d.ChooseDomain(kDomain);
        ::SetWindowTextA(d.Item(CDataTableDialog::ValueId(1)), "abc");
        d.Click(IDC_DT_SAVE);
        d.EndDialog(IDCANCEL);
    };
    Run(dlg);
    EXPECT_EQ(TakeBoxes().size(), 1u);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, dataPath_.c_str());
    EXPECT_EQ(Profile(dataPath_, kDomain, "DATA2"), "Spain   warm");
}

}  // namespace
