// Thematic data into the map: a table pasted through the real clipboard and applied
// to the shipped world (read back and drawn), the choice among several domains, the
// correction of unknown region names, the merging of rows of one region over index
// files that an independent dBASE writer made (fixtures/importindex_writer.py, run by
// ctest before this program), applying a table, and the legend's colour ramp.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "app/datafile.h"
#include "app/datatable.h"
#include "app/dialogs/datatabledlg.h"
#include "app/dialogs/importdlgs.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "app/registry.h"
#include "app/rendition.h"
#include "resources/resource.h"
#include "testsupport/clipboard.h"
#include "testsupport/surface.h"
#include "app/tests/tablerows.h"
#include "app/dialogs/themefields.h"
#include "base/base.h"
#include "app/tests/answeredview.h"
#include "app/tests/pagescript.h"

namespace {

using tablerows::Row;
using tablerows::RowsOf;
using Rows = std::vector<Row>;
using answeredview::Answer;
using answeredview::Asked;

CDataTable *MakeTable(const Rows &rows) {
    auto *table = new CDataTable;
    for (const Row &r : rows) table->AddRow(r.name.c_str(), r.value.c_str(), r.label.c_str());
    return table;
}

class ThemeImportTest : public answeredview::AnsweredViewFixture {
protected:
    void SetUp() override {
        AnsweredViewFixture::SetUp();
        if (HasFatalFailure()) return;
        // A domain whose index file 1 knows several names for one region.
        AddIndexedDomain("Merge", "merge.db1");
    }

    // A domain without overlays whose index file 1 the Python writer made.
    void AddIndexedDomain(const char *name, const char *index1) {
        const std::string path = work_ + "\\dbf\\" + index1;
        ASSERT_NE(GetFileAttributesA(path.c_str()), INVALID_FILE_ATTRIBUTES)
            << "ctest's themeimport_indexes step writes " << path;
        WriteDomainSection(name, "");
        Write(name, "Index1", path);
        AppGetOverlayRegistry().FindDomain(name);
    }
    // A second domain that knows France and Spain as the world does.
    void AddTwin() { AddIndexedDomain("Twin", "twin.db1"); }

    int IndexOf(const char *name) {
        COverlayRegistry &registry = AppGetOverlayRegistry();
        return registry.IndexOf(registry.LookupDomain(name));
    }

    // The document shows the two rows of France and Spain as the world's theme.
    void ExpectWorldTheme() {
        ASSERT_NE(doc_->m_dataTable, nullptr);
        EXPECT_EQ(RowsOf(*doc_->m_dataTable), (Rows{{"France", "12", "North"}, {"Spain", "7", ""}}));
        EXPECT_EQ(doc_->m_dataTable->m_domainIndex, IndexOf("World"));
        EXPECT_EQ(doc_->m_dataState, AppGetOverlayRegistry().LookupDomain("World"));
        EXPECT_TRUE(doc_->m_thematicShown);
    }

    // Empties the clipboard and puts the bytes on it in the format.
    void PutOnClipboard(UINT format, const std::string &bytes) {
        ASSERT_TRUE(testsupport::PutOnClipboard(view_->GetSafeHwnd(), format, bytes.c_str(), bytes.size() + 1));
    }

    // Imports the rows into the named domain (empty: any domain) and answers the
    // table's rows afterwards; result receives the import's answer.
    Rows Import(const Rows &rows, const char *domain, int *result) {
        CDataTable *table = MakeTable(rows);
        *result = view_->ImportThematicData(table, domain);
        Rows out = RowsOf(*table);
        if (*result) {
            EXPECT_EQ(table->m_domainIndex, IndexOf(domain[0] != '\0' ? domain : "World"));
        }
        delete table;
        return out;
    }
};

// ---- Paste ------------------------------------------------------------------------------

// The whole road: text on the real clipboard, the paste command, the world on the map
// with the table's theme in the map and in the legend.
TEST_F(ThemeImportTest, PastedTextBecomesTheWorldsThemeAndIsDrawn) {
    doc_->m_setUpCount = 1;  // a map the wizard has made
    PutOnClipboard(CF_TEXT, "France\t12\tNorth\r\nSpain\t7\r\n");
    Command(ID_EDIT_PASTE);

    EXPECT_TRUE(Asked().empty()) << "one domain fits: nothing to ask";
    ExpectWorldTheme();
    EXPECT_EQ(doc_->m_dataCategorical, 0);
    EXPECT_EQ(doc_->m_legendRanges, 2) << "two rows give two ranges";
    EXPECT_EQ(doctest::Selected(*doc_), std::vector<std::string>{"World"});

    view_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    testsupport::DibSurface shot(kWidth, kHeight);
    ASSERT_TRUE(testsupport::CaptureWindow(view_->m_hWnd, shot));
    shot.saveBmp(work_ + "\\pasted_theme.bmp");
    const CRect legend = doc_->m_areas.GetAt(DOC_AREA_LEGEND)->m_rect;
    const CRect map = doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect;
    for (int range = 0; range < 2; ++range) {
        const RendColor c = doc_->m_legendColors[range];
        const COLORREF colour = RGB(c.r, c.g, c.b);
        SCOPED_TRACE("legend colour " + std::to_string(range));
        EXPECT_GT(shot.count(colour, legend.left, legend.top, legend.right, legend.bottom), 20) << "its legend box";
        EXPECT_GT(shot.count(colour, map.left, map.top, map.right, map.bottom), 5) << "its country";
    }
}

// Rows copied from a spreadsheet with their column headings: the heading row is left
// out (it once made the data fit no domain), whether its value is a heading's text or a
// number such as a year; a first row that names a region is data, text value and all.
TEST_F(ThemeImportTest, ACopiedHeadingRowIsLeftOut) {
    struct Case {
        const char *what;
        const char *text;
        Rows rows;
    } cases[] = {
        {"heading over a column of numbers", "Country\tPopulation\tRegion\r\nFrance\t12\tNorth\r\nSpain\t7\r\n",
         {{"France", "12", "North"}, {"Spain", "7", ""}}},
        {"heading that is no region", "Country\t2020\r\nFrance\t12\tNorth\r\nSpain\t7\r\n",
         {{"France", "12", "North"}, {"Spain", "7", ""}}},
        {"a region with a text value", "France\thigh\r\nSpain\t7\r\n", {{"France", "high", ""}, {"Spain", "7", ""}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(MakeView());
        doc_->m_setUpCount = 1;
        Asked().clear();
        PutOnClipboard(CF_TEXT, c.text);
        Command(ID_EDIT_PASTE);
        EXPECT_TRUE(Asked().empty()) << "one domain fits: nothing to ask";
        ASSERT_NE(doc_->m_dataTable, nullptr);
        EXPECT_EQ(RowsOf(*doc_->m_dataTable), c.rows);
        EXPECT_EQ(doc_->m_dataTable->m_domainIndex, IndexOf("World"));
        EXPECT_TRUE(doc_->m_thematicShown);
    }
}

TEST_F(ThemeImportTest, TextFittingTwoDomainsAsksWhichOne) {
    struct Case {
        int answer;
        int position;
        const char *applied;  // null: nothing applied
    } cases[] = {{IDOK, 1, "Twin"}, {IDOK, 0, "World"}, {IDCANCEL, 0, nullptr}};
    AddTwin();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.answer) + "/" + std::to_string(c.position));
        ASSERT_TRUE(MakeView());
        Asked().clear();
        std::vector<int> offered;
        Answer() = [&](CDialog &d) {
            if (auto *fields = dynamic_cast<CThemeFieldsDialog *>(&d)) {
                offered = fields->m_indices;
                fields->m_position = c.position;
            }
            return c.answer;
        };
        PutOnClipboard(CF_TEXT, "France\t12\r\nSpain\t7\r\n");
        Command(ID_EDIT_PASTE);
        EXPECT_EQ(Asked(), std::vector<UINT>{IDD_THEME_FIELDS});
        EXPECT_EQ(offered, (std::vector<int>{IndexOf("World"), IndexOf("Twin")}));
        if (c.applied == nullptr) {
            EXPECT_EQ(doc_->m_dataTable->GetRowCount(), 0);
            EXPECT_FALSE(doc_->m_thematicShown);
            EXPECT_TRUE(doctest::Selected(*doc_).empty());
        } else {
            EXPECT_EQ(doc_->m_dataTable->m_domainIndex, IndexOf(c.applied));
            EXPECT_EQ(doctest::Selected(*doc_), std::vector<std::string>{c.applied});
        }
    }
}

// Nothing to apply: no text, text that is no table, a table no domain knows (which
// says so), and a block under the annotation layer's format that holds no objects,
// which the layer refuses without an undo step.
TEST_F(ThemeImportTest, PasteAppliesNothingWithoutATableThatFits) {
    const UINT objects = CAnnotationLayer::GetGraphicsClipboardFormat();
    struct Case {
        const char *what;
        UINT format;
        std::string text;
        std::vector<UINT> asked;
        int undoSteps;
    } cases[] = {
        {"empty clipboard", 0, "", {}, 0},
        {"one line", CF_TEXT, "France\t12\r\n", {}, 0},
        {"a field of 40 characters", CF_TEXT, "France\t12\r\n" + std::string(40, 'x') + "\t1\r\n", {}, 0},
        {"unknown regions", CF_TEXT, "Atlantis\t1\r\nLemuria\t2\r\n", {IDD_THEME_LIST}, 0},
        {"annotation objects that do not read", objects, "objects", {}, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(MakeView());
        Asked().clear();
        CString message;
        Answer() = [&](CDialog &d) {
            if (auto *list = dynamic_cast<CThemeListDialog *>(&d)) message = list->m_text;
            return IDOK;
        };
        PutOnClipboard(c.format, c.text);
        Command(ID_EDIT_PASTE);
        EXPECT_EQ(Asked(), c.asked);
        if (!c.asked.empty()) {
            EXPECT_EQ(std::string(message), std::string(LoadStr(IDS_THEME_NO_DOMAIN)));
        }
        EXPECT_EQ(doc_->m_dataTable->GetRowCount(), 0);
        EXPECT_TRUE(doctest::Selected(*doc_).empty());
        EXPECT_EQ(doc_->m_undo->GetCount(), c.undoSteps);
        if (c.undoSteps > 0) {
            EXPECT_EQ(doc_->m_undo->GetUndoStep()->m_commandId, IDS_ANNOT_STEP_PASTE);
        }
    }
}

// A new table over a shown theme is applied only when the save question lets it.
TEST_F(ThemeImportTest, PasteOverAThemeAsksToSaveFirst) {
    for (int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer);
        ASSERT_TRUE(MakeView());
        CDataTable *shown = MakeTable({{"Spain", "3", ""}, {"France", "4", ""}});
        shown->m_domainIndex = IndexOf("World");
        view_->ApplyThemeToMap(shown);
        ASSERT_TRUE(doc_->m_thematicShown);
        Asked().clear();
        Answer() = [&](CDialog &) { return answer; };
        PutOnClipboard(CF_TEXT, "France\t12\r\nPortugal\t7\r\n");
        Command(ID_EDIT_PASTE);
        EXPECT_EQ(Asked(), std::vector<UINT>{IDD_DATA_SAVE_QUERY});
        EXPECT_EQ(RowsOf(*doc_->m_dataTable)[0].name, answer == IDOK ? "France" : "Spain");
    }
}

// Data as the data file holds them lose nothing when they are replaced: pasted over the
// wizard's data no question comes. Over pasted data, which the file does not hold,
// the save question comes.
TEST_F(ThemeImportTest, OnlyEditedDataAreOfferedForSavingBeforeAPasteReplacesThem) {
    const std::string file = static_cast<LPCSTR>(DataFilePath());
    ASSERT_FALSE(file.empty());
    DeleteFileA(file.c_str());
    const struct {
        const char *key, *item;
    } items[] = {{"NumberOfItems", "2"}, {"DATA1", "France   12   North"}, {"DATA2", "Spain   7"}};
    for (const auto &i : items) ASSERT_TRUE(WritePrivateProfileStringA("World", i.key, i.item, file.c_str()));
    const CString world[] = {"World"};
    ASSERT_EQ(doc_->LoadThematicData(1, world, 0), 1);
    doc_->BuildWizardTheme(1, world);
    ExpectWorldTheme();

    const struct {
        const char *what, *text;
        std::vector<UINT> asked;
        const char *first;
    } cases[] = {
        {"over the file's data", "France\t30\r\nSpain\t40\r\n", {}, "30"},
        {"over pasted data", "France\t50\r\nSpain\t60\r\n", {IDD_DATA_SAVE_QUERY}, "50"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Asked().clear();
        Answer() = [](CDialog &) { return IDOK; };  // the save question: go on without saving
        PutOnClipboard(CF_TEXT, c.text);
        Command(ID_EDIT_PASTE);
        std::vector<UINT> queries;
        for (UINT id : Asked())
            if (id == IDD_DATA_SAVE_QUERY) queries.push_back(id);
        EXPECT_EQ(queries, c.asked);
        ASSERT_EQ(doc_->m_dataTable->GetRowCount(), 2);
        EXPECT_EQ(RowsOf(*doc_->m_dataTable)[0].value, c.first);
    }
    DeleteFileA(file.c_str());
}

// Pasted data of a domain whose projection the map's domains do not share: the user is
// asked before the world gives way to the states (Cancel: nothing changes), and Undo,
// named for the domain added, brings the world back.
TEST_F(ThemeImportTest, PastedDataOfAnotherProjectionReplaceTheMapOnlyWhenTheUserSaysSo) {
    const std::string data = apptest::SourceDir() + "/data/";
    WriteDomainSection("US States", data + "USStates.zr", data + "USStates.DB2");
    Write("US States", "Index1", data + "USStates.DB1");
    AppGetOverlayRegistry().FindDomain("US States");
    SelectDomain("World");
    CString question;
    AfxFormatString2(question, IDS_DOMAIN_DISPLACES, "US States", "World");
    for (int answer : {IDCANCEL, IDOK}) {
        SCOPED_TRACE(answer);
        boxes_.setAnswer(answer);
        PutOnClipboard(CF_TEXT, "Texas\t10\r\nMontana\t90\r\n");
        Command(ID_EDIT_PASTE);
        ASSERT_EQ(boxes_.boxes().size(), 1u);
        EXPECT_EQ(boxes_.boxes()[0].text, std::string(question));
        boxes_.clear();
        EXPECT_EQ(doctest::Selected(*doc_), std::vector<std::string>{answer == IDOK ? "US States" : "World"});
        EXPECT_EQ(doc_->m_thematicShown, answer == IDOK);
    }
    EXPECT_EQ(std::string(doc_->m_pendingEditName), std::string(LoadStr(IDS_UNDO_ADD_DOMAINS)));
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(doctest::Selected(*doc_), std::vector<std::string>{"World"});
    EXPECT_FALSE(doc_->m_thematicShown);
}

// ---- Matching a table to a domain ---------------------------------------------------

TEST_F(ThemeImportTest, UnknownRegionNamesAreCorrectedOrTheImportEnds) {
    // Each unknown name is asked for in turn; a name still unknown is asked for again.
    std::vector<std::string> shown;
    std::vector<std::string> replies = {"Frnce", "France", "Spain"};
    Answer() = [&](CDialog &d) {
        auto *rename = dynamic_cast<CRegionNameDialog *>(&d);
        if (rename == nullptr || replies.empty()) return IDCANCEL;
        EXPECT_EQ(std::string(rename->m_domainName), "World");
        shown.push_back(std::string(rename->m_unknownName));
        rename->m_name = replies.front().c_str();
        replies.erase(replies.begin());
        return IDOK;
    };
    int result = 0;
    Rows rows = Import({{"Germany", "1", "a"}, {"Frankreich", "2", "b"}, {"Espana", "3", "c"}}, "World", &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Frankreich", "Frnce", "Espana"}));
    EXPECT_EQ(rows, (Rows{{"Germany", "1", "a"}, {"France", "2", "b"}, {"Spain", "3", "c"}}));

    Answer() = [](CDialog &) { return IDCANCEL; };
    rows = Import({{"Germany", "1", ""}, {"Frankreich", "2", ""}}, "World", &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(rows[1].name, "Frankreich");

    // OK with the name unchanged (no region picked) leaves the item out and imports the
    // rest; with nothing left there is nothing to import.
    shown.clear();
    Answer() = [&](CDialog &d) {
        if (auto *rename = dynamic_cast<CRegionNameDialog *>(&d)) shown.push_back(std::string(rename->m_unknownName));
        return IDOK;
    };
    rows = Import({{"Germany", "1", ""}, {"Narnia", "2", ""}, {"Spain", "3", ""}, {"Narnia", "4", ""}}, "World",
                  &result);
    EXPECT_EQ(result, 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"Narnia", "Narnia"}));
    EXPECT_EQ(rows, (Rows{{"Germany", "1", ""}, {"Spain", "3", ""}}));
    Import({{"Narnia", "2", ""}}, "World", &result);
    EXPECT_EQ(result, 0);

    // Tables without rows and domains the registry does not list fit nothing.
    Asked().clear();
    EXPECT_EQ(Import({}, "", &result), Rows{});
    EXPECT_EQ(result, 0);
    Import({{"France", "1", ""}}, "Nowhere", &result);
    EXPECT_EQ(result, 0);
    EXPECT_TRUE(Asked().empty());
}

// The shipped world's second index file lists each region's key first: a region picked
// by that part is written as the name the first index file knows, so the import does
// not ask about the key next.
TEST_F(ThemeImportTest, APickedRegionIsWrittenAsTheNameTheDomainKnows) {
    CRegistryDomain *world = AppGetOverlayRegistry().LookupDomain("World");
    ASSERT_NE(world, nullptr);
    int andorra = 0;
    for (int i = 1; i <= world->GetIndexCount(2) && andorra == 0; ++i)
        if (std::string(world->GetIndexEntry(2, i, 2)) == "Andorra") andorra = i;
    ASSERT_GT(andorra, 0);
    const std::string key = world->GetIndexEntry(2, andorra, 1);
    EXPECT_EQ(key, "020");
    struct Case {
        const char *taken, *written;
    } cases[] = {{"020", "Andorra"}, {"Andorra", "Andorra"}, {"And", "Andorra"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.taken);
        EXPECT_EQ(std::string(CRegionNameDialog::NameOfRecord(world, andorra, c.taken)), c.written);
    }
}

// Rows whose names stand for one region (the same index-1 key) are merged as the user
// chooses.
TEST_F(ThemeImportTest, RowsOfOneRegionAreMergedAsChosen) {
    doc_->m_decimals = 0;
    const Rows sums = {{"Alpha One", "10", " "}, {"Beta", "4", "x"}, {"Alpha Two", "5", ""}};
    const Rows labels = {{"Gamma", "1", "A"}, {"Delta", "2", "B"}, {"Beta", "7", "z"}, {"Epsilon", "3", "C"}};
    struct Case {
        const char *what;
        Rows rows;
        int answer, choice;
        Rows merged;
    } cases[] = {
        {"values added", sums, IDOK, DUPLICATES_ADD, {{"Alpha One", "15", " "}, {"Beta", "4", "x"}}},
        {"labels joined, the last too", labels, IDOK, DUPLICATES_ADD, {{"Gamma", "6", "A, B, C"}, {"Beta", "7", "z"}}},
        {"blank labels left out", {{"Gamma", "1", " "}, {"Delta", "2", "B"}, {"Epsilon", "3", ""}}, IDOK,
         DUPLICATES_ADD, {{"Gamma", "6", "B"}}},
        {"the last row taken", labels, IDOK, DUPLICATES_TAKE_LAST, {{"Epsilon", "3", "C"}, {"Beta", "7", "z"}}},
        {"the first row kept", labels, IDOK, DUPLICATES_KEEP_FIRST, {{"Gamma", "1", "A"}, {"Beta", "7", "z"}}},
        {"another choice keeps the first", sums, IDOK, 7, {{"Alpha One", "10", " "}, {"Beta", "4", "x"}}},
        {"cancelled", labels, IDCANCEL, DUPLICATES_ADD, labels},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Asked().clear();
        Answer() = [&](CDialog &d) {
            if (auto *dup = dynamic_cast<CDuplicatesDialog *>(&d)) dup->m_choice = c.choice;
            return c.answer;
        };
        int result = 0;
        EXPECT_EQ(Import(c.rows, "Merge", &result), c.merged);
        EXPECT_EQ(result, 1);
        EXPECT_EQ(Asked(), std::vector<UINT>{IDD_DUPLICATES});
    }
    // Decimal places of the document format the sum.
    doc_->m_decimals = 2;
    Answer() = [](CDialog &) { return IDOK; };
    int result = 0;
    EXPECT_EQ(Import({{"Alpha One", "1.25", "p"}, {"Alpha Two", "2.5", "q"}}, "Merge", &result),
              (Rows{{"Alpha One", "3.75", "p, q"}}));
    // Without rows of one region nothing is asked.
    Asked().clear();
    EXPECT_EQ(Import({{"Alpha One", "1", ""}, {"Beta", "2", ""}}, "Merge", &result),
              (Rows{{"Alpha One", "1", ""}, {"Beta", "2", ""}}));
    EXPECT_TRUE(Asked().empty());
}

// ---- Applying a table -----------------------------------------------------------------

TEST_F(ThemeImportTest, ApplyingATableReplacesTheDocumentsTable) {
    SelectDomain("World");
    // A categorical table first: its flag must not make the numbers after it categories.
    auto *first = MakeTable({{"France", "north", ""}, {"Spain", "south", ""}});
    first->m_domainIndex = IndexOf("World");
    view_->ApplyThemeToMap(first);
    EXPECT_EQ(doc_->m_dataTable, first);
    EXPECT_EQ(doc_->m_dataCategorical, 1);

    auto *second = MakeTable({{"France", "3", ""}, {"Spain", "8", ""}, {"Germany", "5", ""}});
    second->m_domainIndex = IndexOf("World");
    view_->ApplyThemeToMap(second);
    EXPECT_EQ(doc_->m_dataTable, second);
    EXPECT_EQ(doc_->m_dataCategorical, 0);
    // The map's own count (6) comes back, bounded by the three rows; not the two that
    // the categories before made.
    EXPECT_EQ(doc_->m_legendRanges, 3);
    EXPECT_EQ(doctest::Selected(*doc_), std::vector<std::string>{"World"}) << "the world was on the map";
    EXPECT_TRUE(doc_->m_thematicShown);
}

// A loaded map gets its table back as a theme: a copy with the same rows.
TEST_F(ThemeImportTest, ALoadedTableIsAppliedAgainAtInitialUpdate) {
    doc_->m_domainNames.Add("World");
    CDataTable *loaded = doc_->m_dataTable;
    loaded->AddRow("France", "12", "North");
    loaded->AddRow("Spain", "7", "");
    loaded->m_domainIndex = IndexOf("World");
    doc_->m_useDataTable = 0;
    view_->RestoreThematicState();
    ExpectWorldTheme();
    EXPECT_EQ(doc_->m_useDataTable, 1);
}

// ---- Values edited in the Thematic Data editor ---------------------------------------------

// Sixteen regions of the world with the values 10, 20 .. 160 as the map's theme of
// numbers in the user's six ranges.
class EditedValuesTest : public ThemeImportTest {
protected:
    static const std::vector<std::string> &Regions() {
        static const std::vector<std::string> names = {
            "Afghanistan", "Albania", "Algeria",    "Angola",  "Argentina",  "Armenia", "Australia", "Austria",
            "Azerbaijan",  "Bahamas", "Bangladesh", "France",  "Spain",      "Germany", "Italy",     "Peru"};
        return names;
    }
    static CDataTable *Numbers() {
        Rows rows;
        for (size_t i = 0; i < Regions().size(); ++i) rows.push_back({Regions()[i], std::to_string(10 * (i + 1)), ""});
        return MakeTable(rows);
    }
    // The first colour of the region's fill, or none when it has no binding.
    bool FillOf(const std::string &region, RendColor *colour) {
        CRegistryDomain *world = AppGetOverlayRegistry().LookupDomain("World");
        const char *key = world != nullptr ? world->LookupIndex(region.c_str(), 1) : nullptr;
        if (key == nullptr || key[0] == '\0') return false;
        const CRegionBindingList &bindings = doc_->m_selection.m_bindings;
        const int i = bindings.Find(key, world);
        if (i < 0) return false;
        const RenditionBase *source = bindings.GetAt(i)->m_source;
        if (source == nullptr || source->m_kind != REND_LEAF) return false;
        const RenditionDesc *desc = static_cast<const LeafRendition *>(source)->m_desc;
        if (desc == nullptr || desc->m_kind != REND_DESC_AREA) return false;
        *colour = static_cast<const AreaRend *>(desc)->m_color1;
        return true;
    }
    // Each region's range as its colour tells, -1 for the no-data fill or none.
    std::vector<int> RangesShown() {
        std::vector<int> out;
        for (const std::string &region : Regions()) {
            RendColor c{};
            int range = -1;
            if (FillOf(region, &c))
                for (int k = 0; k < doc_->m_legendRanges && range < 0; ++k)
                    if (c.r == doc_->m_legendColors[k].r && c.g == doc_->m_legendColors[k].g &&
                        c.b == doc_->m_legendColors[k].b)
                        range = k;
            out.push_back(range);
        }
        return out;
    }
    std::vector<std::string> Labels() {
        std::vector<std::string> out;
        const CStringArray &labels = doc_->m_textBlocks.GetAt(DOC_AREA_LEGEND)->m_labels;
        for (int i = 0; i < labels.GetSize(); ++i) out.push_back(static_cast<LPCSTR>(labels[i]));
        return out;
    }
    static void Type(CWnd &w, int id, const char *text) { ::SetWindowTextA(pagescript::Item(w, id), text); }
    static std::string Selected() {
        HWND focus = ::GetFocus();
        DWORD from = 0, to = 0;
        ::SendMessageA(focus, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
        return pagescript::Text(focus).substr(from, to - from);
    }
    std::string Message(UINT id, int row, const std::string &value) {
        const std::string number = std::to_string(row);
        const LPCSTR parts[] = {number.c_str(), Regions()[static_cast<size_t>(row - 1)].c_str(), value.c_str()};
        CString text;
        AfxFormatStrings(text, id, parts, 3);
        return static_cast<LPCSTR>(text);
    }
};

// Thematic Data on the map of numbers, as the user met it: "abc", "1e300" and "-50"
// typed into the value column. OK names the first cell it cannot take (its row, region
// and column) and stays open on it, then the next; -50 is a number and is classified
// as one. The map keeps its six ranges and every region its range's colour.
TEST_F(EditedValuesTest, ValuesTheThemeCannotTakeAreRefusedCellByCell) {
    CDataTable *table = Numbers();
    table->m_domainIndex = IndexOf("World");
    view_->ApplyThemeToMap(table);
    ASSERT_EQ(doc_->m_legendRanges, 6);
    ASSERT_EQ(doc_->m_dataCategorical, 0);

    std::vector<int> focus;
    std::vector<std::string> selected;
    const auto note = [&] {
        focus.push_back(::GetDlgCtrlID(::GetFocus()));
        selected.push_back(Selected());
    };
    {
        pagescript::Script script({{{
            [&](CWnd &w) {
                Type(w, CDataTableDialog::ValueId(2), "abc");
                Type(w, CDataTableDialog::ValueId(4), "1e300");
                Type(w, CDataTableDialog::ValueId(5), "-50");
                pagescript::Click(w, IDOK);
            },
            [&](CWnd &w) {
                note();
                Type(w, CDataTableDialog::ValueId(2), "35");
                pagescript::Click(w, IDOK);
            },
            [&](CWnd &w) {
                note();
                Type(w, CDataTableDialog::ValueId(4), "45");
                pagescript::Click(w, IDOK);
            },
        }}});
        Command(ID_MAP_DATA_TABLE_B);
        EXPECT_TRUE(script.exhausted());
        ASSERT_EQ(script.codes, std::vector<int>{IDOK});
    }
    EXPECT_EQ(focus, (std::vector<int>{CDataTableDialog::ValueId(2), CDataTableDialog::ValueId(4)}));
    EXPECT_EQ(selected, (std::vector<std::string>{"abc", "1e300"}));
    std::vector<std::string> texts;
    for (const testsupport::RecordedBox &b : boxes_.boxes()) texts.push_back(b.text);
    EXPECT_EQ(texts, (std::vector<std::string>{Message(IDS_DATA_VALUE_NOT_NUMBER, 3, "abc"),
                                               Message(IDS_DATA_VALUE_TOO_LARGE, 5, "1e300")}));
    ASSERT_FALSE(texts.empty());
    for (const char *part : {"Row 3", "Algeria", "\"abc\"", "Value column"})
        EXPECT_NE(texts[0].find(part), std::string::npos) << part << " in " << texts[0];
    boxes_.clear();

    EXPECT_EQ(doc_->m_dataCategorical, 0);
    EXPECT_EQ(doc_->m_legendRanges, 6) << "the user's ranges";
    ASSERT_EQ(doc_->m_dataTable->GetRowCount(), 16);
    EXPECT_EQ(std::string(doc_->m_dataTable->m_values[5]), "-50");
    // Values -50 .. 160 in six steps of 35: -50 is the lowest range's.
    const std::vector<std::string> labels = Labels();
    ASSERT_EQ(labels.size(), 6u);
    EXPECT_EQ(labels.front(), "-50 - -15");
    EXPECT_EQ(labels.back(), "125 - 160");
    EXPECT_EQ(RangesShown(), (std::vector<int>{1, 1, 2, 2, 2, 0, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5}));
}

// Values that came in as words (pasted, here) make one class per value; corrected in the
// editor, the numbers are shown in the user's six ranges again, not in sixteen.
TEST_F(EditedValuesTest, CorrectedValuesGiveBackTheUsersRanges) {
    std::string text;
    for (size_t i = 0; i < Regions().size(); ++i)
        text += Regions()[i] + "\t" + (i == 2 ? std::string("abc") : std::to_string(10 * (i + 1))) + "\r\n";
    PutOnClipboard(CF_TEXT, text);
    Command(ID_EDIT_PASTE);
    ASSERT_EQ(doc_->m_dataCategorical, 1);
    ASSERT_EQ(doc_->m_legendRanges, 16);
    ASSERT_EQ(Labels().size(), 16u);

    {
        pagescript::Script script({{{[&](CWnd &w) {
            Type(w, CDataTableDialog::ValueId(2), "35");
            pagescript::Click(w, IDOK);
        }}}});
        Command(ID_MAP_DATA_TABLE_B);
        ASSERT_EQ(script.codes, std::vector<int>{IDOK});
    }
    EXPECT_EQ(doc_->m_dataCategorical, 0);
    EXPECT_EQ(doc_->m_legendRanges, 6) << "the ranges of the map before the words came";
    EXPECT_EQ(Labels().size(), 6u);
    // Values 10 .. 160 in six steps of 25; a value on a bound is the range's below it.
    EXPECT_EQ(RangesShown(), (std::vector<int>{0, 0, 0, 1, 1, 1, 2, 2, 3, 3, 3, 4, 4, 5, 5, 5}));
}
// ---- Legend ramp -------------------------------------------------------------------------

TEST_F(ThemeImportTest, TheRampFillsTheMiddleColoursByEqualSteps) {
    auto range = [](int r, int g, int b) { return RendColorSet(r, g, b); };
    struct Case {
        const char *what;
        int classes;  // ranges of the class list
        int ranges;   // m_legendRanges when the ramp runs
        std::vector<std::vector<int>> expected;  // r, g, b of colours 0 .. classes-1
    } cases[] = {
        {"two ranges: nothing between", 2, 2, {{0, 0, 0}, {90, 60, 30}}},
        {"three ranges", 3, 3, {{0, 0, 0}, {45, 30, 15}, {90, 60, 30}}},
        // (90 - 0) / 4 = 22, (60 - 0) / 4 = 15, (30 - 0) / 4 = 7.
        {"five ranges", 5, 5, {{0, 0, 0}, {22, 15, 7}, {44, 30, 14}, {66, 45, 21}, {90, 60, 30}}},
        // The last colour is the one of a range count the table holds.
        {"a range count beyond the table", 3, 40, {{0, 0, 0}, {5, 5, 5}, {90, 60, 30}}},
        {"no range count", 3, 0, {{0, 0, 0}, {0, 0, 0}, {90, 60, 30}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(MakeView());
        for (int i = 0; i < DOC_LEGEND_COLORS; ++i) doc_->m_legendColors[i] = range(i * 30 % 256, 0, 0);
        doc_->m_legendColors[0] = range(0, 0, 0);
        doc_->m_legendColors[c.classes - 1] = range(90, 60, 30);
        doc_->m_legendColors[DOC_LEGEND_COLORS - 1] = range(10, 10, 10);
        doc_->RebuildLegendRanges(c.classes);
        doc_->m_legendRanges = c.ranges;
        view_->ApplyLegendRamp(doc_);
        auto *list = dynamic_cast<ClassList *>(doc_->m_renditionStore.m_renditions.GetAt(1));
        ASSERT_NE(list, nullptr);
        for (int i = 0; i < c.classes; ++i) {
            SCOPED_TRACE(i);
            const RendColor got = doc_->m_legendColors[i];
            EXPECT_EQ((std::vector<int>{got.r, got.g, got.b}), c.expected[static_cast<size_t>(i)]);
            auto *leaf = dynamic_cast<LeafRendition *>(list->m_classes[i].m_child);
            auto *area = leaf != nullptr ? dynamic_cast<AreaRend *>(leaf->m_desc) : nullptr;
            ASSERT_NE(area, nullptr);
            if (i == 0 || i == c.classes - 1) continue;
            if (c.classes < 3) continue;
            EXPECT_EQ(std::memcmp(&area->m_color1, &got, sizeof got), 0);
            EXPECT_EQ(std::memcmp(&area->m_color2, &got, sizeof got), 0);
            EXPECT_EQ(area->m_style, REND_STYLE_SOLID);
        }
    }
}

}  // namespace
