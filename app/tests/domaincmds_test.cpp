// The add-domain and remove-domain commands of the map view, with scripted dialogs and
// with the real dialogs typed into: the name typed decides, where a domain goes, Undo
// and Redo of the change (theme and annotations included), adding with thematic data,
// the questions asked before anything changes, a domain of another projection,
// removing the theme's domain and the last domain; and the command that does nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/datatable.h"
#include "app/annotations/annotdoc.h"
#include "app/dialogs/importdlgs.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"
#include "base/base.h"
#include "app/tests/answeredview.h"
#include "app/tests/pagescript.h"
#include "testsupport/surface.h"

namespace {

using Names = std::vector<std::string>;
using answeredview::Answer;
using answeredview::Asked;
using pagescript::Click;
using pagescript::Item;
using pagescript::Script;

// Types into the domain dialog's name field as the keyboard does: the text there is
// selected and replaced by the characters typed (none: deleted).
void TypeName(CWnd &w, const char *text) {
    HWND field = Item(w, IDC_DOMDLG_NAME);
    ::SetFocus(field);
    ::SendMessageA(field, EM_SETSEL, 0, -1);
    ::PostMessageA(field, WM_CHAR, VK_BACK, 1);
    for (const char *c = text; *c != '\0'; ++c) ::PostMessageA(field, WM_CHAR, static_cast<unsigned char>(*c), 1);
}

// The text of a message box as the program words it.
std::string Formatted(UINT id, const char *a, const char *b = nullptr) {
    CString text;
    if (b == nullptr)
        AfxFormatString1(text, id, a);
    else
        AfxFormatString2(text, id, a, b);
    return static_cast<LPCSTR>(text);
}

// The add-domain dialog's answer: the domain and the two choices; the query answered
// with `query`.
std::function<int(CDialog &)> AddAnswer(const char *name, int below, int useData, int query = IDOK) {
    return [=](CDialog &d) {
        if (auto *add = dynamic_cast<CDomainChoiceDialog *>(&d)) {
            add->m_domainName = name;
            add->m_insertBelow = below;
            add->m_useData = useData;
            add->m_sections[0] = name;
            add->m_sectionCount = 1;
            return IDOK;
        }
        if (auto *remove = dynamic_cast<CDomainRemoveDialog *>(&d)) {
            remove->m_domainName = name;
            return IDOK;
        }
        return query;
    };
}

class DomainCommandTest : public answeredview::AnsweredViewFixture {
protected:
    void SetUp() override {
        AnsweredViewFixture::SetUp();
        if (HasFatalFailure()) return;
        WriteDomainSection("Beta", "");
        AppGetOverlayRegistry().FindDomain("Beta");
        apptest::WriteText(configDir_ + "\\" + LoadStr(IDS_DATA_FILE),
                           "[World]\r\nNumberOfItems=2\r\nDATA1=France   12   North\r\nDATA2=Spain   7\r\n"
                           "[Beta]\r\nNumberOfItems=0\r\n"
                           "[Alpha]\r\nNumberOfItems=1\r\nDATA1=Somewhere   1\r\n");
    }

    Names Selected() { return doctest::Selected(*doc_); }
    void Select(const Names &names) {
        for (const std::string &n : names) SelectDomain(n);
    }
    std::string Label() { return std::string(doc_->m_pendingEditName); }
    int LastStep() {
        const WTransaction *step = doc_->m_undo->GetUndoStep();
        return step != nullptr ? step->m_commandId : -1;
    }
    // A shown theme on the world from its two rows.
    void ShowWorldTheme() {
        auto *table = new CDataTable;
        table->AddRow("France", "12", "");
        table->AddRow("Spain", "7", "");
        table->m_domainIndex = AppGetOverlayRegistry().IndexOf(AppGetOverlayRegistry().LookupDomain("World"));
        view_->ApplyThemeToMap(table);
        ASSERT_TRUE(doc_->m_thematicShown);
    }
    // Whether the client point waits to be repainted.
    bool Invalid(CPoint p) {
        HRGN region = CreateRectRgn(0, 0, 0, 0);
        GetUpdateRgn(view_->m_hWnd, region, FALSE);
        const bool inside = PtInRegion(region, p.x, p.y) != FALSE;
        DeleteObject(region);
        return inside;
    }
    CPoint AreaCentre(int area) { return doc_->m_areas.GetAt(area)->m_rect.CenterPoint(); }
    // An annotation object connected as the layer connects its objects (so the history
    // keeps it for undo), with its anchor word, and selected.
    WGraphicObject *AddObject(DWORD word) {
        auto *object = new WGraphicObject;
        doc_->GetGraphicSelection()->ConnectObject(object);
        doc_->m_annotationLayer.m_annotations->AddChild(object);
        object->SetAttributes(word, 0);
        doc_->GetGraphicSelection()->Select(object);
        return object;
    }
    std::vector<WGraphicObject *> Objects() {
        std::vector<WGraphicObject *> out;
        for (int i = 0; i < doc_->m_annotationLayer.m_annotations->GetChildCount(); ++i)
            out.push_back(doc_->m_annotationLayer.m_annotations->GetChild(i));
        return out;
    }
    std::vector<std::string> Boxes() {
        std::vector<std::string> texts;
        for (const auto &b : boxes_.boxes()) texts.push_back(b.text);
        boxes_.clear();
        return texts;
    }
    // The data table's rows as "name value|...".
    std::string Rows() {
        std::string rows;
        for (int i = 0; i < doc_->m_dataTable->GetRowCount(); ++i)
            rows += (i > 0 ? "|" : "") + std::string(doc_->m_dataTable->m_names[i]) + " " +
                    std::string(doc_->m_dataTable->m_values[i]);
        return rows;
    }
    // The Undo item's text as its update rule sets it.
    std::string UndoItem() { return Update(ID_EDIT_UNDO).text; }
    std::string RedoItem() { return Update(ID_EDIT_REDO).text; }
};

// Without data the new domain goes on top, or below the others but never below the
// base domain; Undo takes it off again and Redo brings it back.
TEST_F(DomainCommandTest, AddingWithoutDataPlacesTheDomainAndUndoesAndRedoes) {
    struct Case {
        Names before;
        int below;
        Names after;
    } cases[] = {
        {{"World", "Alpha"}, 0, {"World", "Alpha", "Beta"}},
        {{"World", "Alpha"}, 1, {"World", "Beta", "Alpha"}},
        {{"Alpha"}, 1, {"Beta", "Alpha"}},
        {{}, 0, {"Beta"}},
    };
    const std::string undo = LoadStr(IDS_UNDO_ADD_DOMAINS), redo = LoadStr(IDS_REDO_ADD_DOMAINS);
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.before.size()) + (c.below ? " below" : " on top"));
        ASSERT_TRUE(MakeView());
        Select(c.before);
        doc_->m_dataColumn = 1 - c.below;
        doc_->m_useSampleData = 1;
        doc_->m_zoomState->m_zoom = 2.0;
        const int setUp = doc_->m_setUpCount;
        int givenBelow = -1, givenUseData = -1;
        Answer() = [&](CDialog &d) {
            auto *add = dynamic_cast<CDomainChoiceDialog *>(&d);
            givenBelow = add->m_insertBelow;
            givenUseData = add->m_useData;
            return AddAnswer("Beta", c.below, 0)(d);
        };
        Command(ID_MAP_ADD_DOMAIN);
        EXPECT_EQ(givenBelow, 1 - c.below) << "the dialog starts from the document's choices";
        EXPECT_EQ(givenUseData, 1);
        EXPECT_EQ(Selected(), c.after);
        EXPECT_EQ(doc_->m_dataColumn, c.below);
        EXPECT_EQ(doc_->m_useSampleData, 0);
        EXPECT_EQ(doc_->m_setUpCount, setUp + 1);
        EXPECT_EQ(Label(), undo);
        EXPECT_EQ(LastStep(), 3);
        EXPECT_DOUBLE_EQ(doc_->m_zoomState->m_zoom, 1.0);
        ASSERT_EQ(doc_->m_regionNames.GetSize(), 1);
        EXPECT_EQ(std::string(doc_->m_regionNames[0]), "Beta");

        Command(ID_EDIT_UNDO);
        EXPECT_EQ(Selected(), c.before);
        EXPECT_EQ(Label(), redo);
        Command(ID_EDIT_REDO);
        EXPECT_EQ(Selected(), c.after);
        EXPECT_EQ(Label(), undo);
    }
}

TEST_F(DomainCommandTest, CancelledDialogsChangeNothing) {
    Select({"World", "Alpha"});
    view_->BeginPendingEdit(doc_, PENDING_ZOOM);
    const CExtentSnapshot *pending = doc_->m_pendingEdit;
    Answer() = [](CDialog &) { return IDCANCEL; };
    for (UINT command : {ID_MAP_ADD_DOMAIN, ID_MAP_REMOVE_DOMAIN, ID_MAP_DOMAIN_IGNORED}) {
        SCOPED_TRACE(command);
        Command(command);
        EXPECT_EQ(Selected(), (Names{"World", "Alpha"}));
        EXPECT_EQ(doc_->m_pendingEdit, pending);
        EXPECT_EQ(doc_->m_setUpCount, 0);
    }
    EXPECT_EQ(Asked(), (std::vector<UINT>{IDD_DOMAIN_CHOICE, IDD_DOMAIN_REMOVE})) << "32820 asks nothing";
}

// The domain dialogs run for real, a name typed into their field and OK pressed: the
// name typed decides, whatever the list has selected (its first entry); a name no
// entry has, or none, gets a message and the dialog stays open until Cancel, and the
// map is as it was.
TEST_F(DomainCommandTest, TheNameTypedDecidesWhatTheDomainCommandsTake) {
    WriteDomainSection("Gamma", "");
    AppGetOverlayRegistry().FindDomain("Gamma");
    const std::string unknown = Formatted(IDS_DOMAIN_NAME_UNKNOWN, "Narnia");
    const std::string empty = LoadStr(IDS_DOMAIN_NAME_EMPTY);
    struct Case {
        UINT command;
        const char *typed;
        Names after;     // empty: the map as it was
        std::string box;  // the message, if one is due
    } cases[] = {
        {ID_MAP_ADD_DOMAIN, "gamma", {"World", "Alpha", "Gamma"}, ""},
        {ID_MAP_ADD_DOMAIN, "Narnia", {}, unknown},
        {ID_MAP_ADD_DOMAIN, "", {}, empty},
        {ID_MAP_REMOVE_DOMAIN, "alpha", {"World"}, ""},
        {ID_MAP_REMOVE_DOMAIN, "Narnia", {}, unknown},
        {ID_MAP_REMOVE_DOMAIN, "", {}, empty},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.command == ID_MAP_ADD_DOMAIN ? "add " : "remove ") + "\"" + c.typed + "\"");
        ASSERT_TRUE(MakeView());
        Select({"World", "Alpha"});
        doc_->m_useSampleData = 0;
        std::string firstEntry, shownAfterOk;
        bool openAfterOk = false;
        std::vector<std::string> boxes;
        Script script({{{[&](CWnd &w) {
                             firstEntry = pagescript::Text(Item(w, IDC_DOMDLG_NAME));
                             TypeName(w, c.typed);
                         },
                         [](CWnd &w) { Click(w, IDOK); },
                         [&](CWnd &w) {
                             openAfterOk = ::IsWindow(w.GetSafeHwnd()) != FALSE;
                             boxes = Boxes();
                             Click(w, IDCANCEL);
                         }}}});
        Command(c.command);
        EXPECT_EQ(firstEntry, c.command == ID_MAP_ADD_DOMAIN ? "Beta" : "World") << "what the list selects";
        if (c.box.empty()) {
            EXPECT_EQ(script.codes, std::vector<int>{IDOK});
            EXPECT_EQ(Selected(), c.after);
            EXPECT_EQ(std::string(doc_->m_regionNames[0]), c.command == ID_MAP_ADD_DOMAIN ? "Gamma" : "Alpha");
        } else {
            EXPECT_TRUE(openAfterOk);
            EXPECT_EQ(boxes, std::vector<std::string>{c.box});
            EXPECT_EQ(script.codes, std::vector<int>{IDCANCEL});
            EXPECT_EQ(Selected(), (Names{"World", "Alpha"}));
            EXPECT_EQ(doc_->m_pendingEdit, nullptr);
        }
        EXPECT_TRUE(Boxes().empty());
    }
}

// The map: the world with a theme, and annotations on it, one anchored to the
// map and one free. Add Domain with data, its dialog and the save question answered
// on their windows: the world stays, both annotations stay, and Undo names the step
// and takes it back whole (the domain, and the world's theme in place of the new
// one); Redo does it again.
TEST_F(DomainCommandTest, AddingWithDataKeepsTheMapAndItsAnnotationsAndUndoTakesItBack) {
    const std::string data = apptest::SourceDir() + "/data/";
    Write("Beta", "Index1", data + "World.DB1");
    Write("Beta", "Index2", data + "World.DB2");
    CRegistryDomain::FlushIndexCache();
    apptest::WriteText(configDir_ + "\\" + LoadStr(IDS_DATA_FILE),
                       "[Beta]\r\nNumberOfItems=3\r\nDATA1=France   1\r\nDATA2=Spain   5\r\nDATA3=Italy   9\r\n");
    Select({"World"});
    ShowWorldTheme();
    const int ranges = doc_->m_legendRanges;
    const std::vector<WGraphicObject *> objects = {AddObject(ANNOT_ANCHORED), AddObject(ANNOT_FREE)};
    doc_->m_useSampleData = 1;
    std::vector<std::string> queryText;
    Script script({{{[](CWnd &w) { TypeName(w, "Beta"); }, [](CWnd &w) { Click(w, IDOK); }}},
                   {{[&](CWnd &w) {
                       queryText.push_back(pagescript::Text(Item(w, IDC_DATA_QUERY_TEXT)));
                       Click(w, IDOK);  // Don't Save
                   }}}});
    Command(ID_MAP_ADD_DOMAIN);
    EXPECT_EQ(script.codes, (std::vector<int>{IDOK, IDOK}));
    EXPECT_EQ(queryText, std::vector<std::string>{std::string(LoadStr(IDS_DATA_SAVE_QUERY_ADD))});
    EXPECT_EQ(Selected(), (Names{"World", "Beta"})) << "the world stays";
    EXPECT_EQ(Objects(), objects) << "the annotations stay";
    EXPECT_EQ(doc_->m_dataState, AppGetOverlayRegistry().LookupDomain("Beta"));
    EXPECT_EQ(Rows(), "France 1|Spain 5|Italy 9");
    const std::string undo = LoadStr(IDS_UNDO_ADD_DOMAINS), redo = LoadStr(IDS_REDO_ADD_DOMAINS);
    EXPECT_EQ(UndoItem(), undo);

    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Selected(), Names{"World"});
    EXPECT_EQ(doc_->m_dataState, AppGetOverlayRegistry().LookupDomain("World"));
    EXPECT_TRUE(doc_->m_thematicShown);
    EXPECT_EQ(Rows(), "France 12|Spain 7");
    EXPECT_EQ(doc_->m_legendRanges, ranges);
    EXPECT_EQ(Objects(), objects);
    EXPECT_EQ(RedoItem(), redo);

    Command(ID_EDIT_REDO);
    EXPECT_EQ(Selected(), (Names{"World", "Beta"}));
    EXPECT_EQ(doc_->m_dataState, AppGetOverlayRegistry().LookupDomain("Beta"));
    EXPECT_EQ(Rows(), "France 1|Spain 5|Italy 9");
    EXPECT_EQ(Objects(), objects);
    EXPECT_EQ(UndoItem(), undo);
}

// With data the section is imported and applied as the theme; a section without
// items adds the domain as if no data were wanted.
TEST_F(DomainCommandTest, AddingWithDataAppliesTheDomainsData) {
    Select({"Alpha"});
    doc_->m_highlightX = 10.0;
    doc_->m_highlightY = 20.0;
    Answer() = AddAnswer("World", 0, 1);
    Command(ID_MAP_ADD_DOMAIN);
    EXPECT_GE(doc_->m_highlightX, DOC_HIGHLIGHT_NONE_FROM) << "the highlight goes first";
    EXPECT_EQ(Selected(), (Names{"Alpha", "World"}));
    ASSERT_EQ(doc_->m_dataTable->GetRowCount(), 2);
    EXPECT_EQ(std::string(doc_->m_dataTable->m_names[0]), "France");
    EXPECT_EQ(doc_->m_dataState, AppGetOverlayRegistry().LookupDomain("World"));
    EXPECT_TRUE(doc_->m_thematicShown);
    EXPECT_EQ(doc_->m_useSampleData, 1);
    EXPECT_EQ(Label(), std::string(LoadStr(IDS_UNDO_ADD_DOMAINS))) << "Undo takes the step back, its theme too";
    EXPECT_EQ(LastStep(), 3);

    Answer() = AddAnswer("Beta", 0, 1);
    Command(ID_MAP_ADD_DOMAIN);
    EXPECT_EQ(Selected(), (Names{"Alpha", "World", "Beta"}));
    EXPECT_EQ(Label(), std::string(LoadStr(IDS_UNDO_ADD_DOMAINS)));
    EXPECT_EQ(doc_->m_dataTable->GetRowCount(), 2) << "the world's theme stays";
}

// US States added to the world with its data: the engine draws one projection on a
// map, and the states' is not the world's. The user is asked whether the states take
// the world's place: Cancel leaves the map, its theme and its annotations as they were;
// OK shows the states, drawn in the legend's colours where they lie (the legend once
// switched to them while the map drew none), and Undo brings the world and its theme
// back. The picture is left as states_added.bmp.
TEST_F(DomainCommandTest, StatesAddedWithDataTakeTheWorldsPlaceOnlyWhenTheUserSaysSo) {
    const std::string data = apptest::SourceDir() + "/data/";
    WriteDomainSection("US States", data + "USStates.zr", data + "USStates.DB2");
    Write("US States", "Index1", data + "USStates.DB1");
    AppGetOverlayRegistry().FindDomain("US States");
    apptest::WriteText(configDir_ + "\\" + LoadStr(IDS_DATA_FILE),
                       "[US States]\r\nNumberOfItems=2\r\nDATA1=Texas   10\r\nDATA2=Montana   90\r\n");
    Select({"World"});
    ShowWorldTheme();
    const std::vector<WGraphicObject *> objects = {AddObject(ANNOT_ANCHORED), AddObject(ANNOT_FREE)};
    const std::vector<std::string> question = {Formatted(IDS_DOMAIN_DISPLACES, "US States", "World")};
    Answer() = AddAnswer("US States", 0, 1);
    boxes_.setAnswer(IDCANCEL);
    Command(ID_MAP_ADD_DOMAIN);
    EXPECT_EQ(Boxes(), question);
    EXPECT_EQ(Asked(), std::vector<UINT>{IDD_DOMAIN_CHOICE}) << "asked before the data";
    EXPECT_EQ(Selected(), Names{"World"});
    EXPECT_EQ(doc_->m_dataState, AppGetOverlayRegistry().LookupDomain("World"));
    EXPECT_EQ(doc_->m_dataTable->GetRowCount(), 2);
    EXPECT_EQ(Objects(), objects);

    boxes_.setAnswer(IDOK);
    Command(ID_MAP_ADD_DOMAIN);
    EXPECT_EQ(Boxes(), question);
    ASSERT_TRUE(doc_->m_thematicShown);
    ASSERT_EQ(doc_->m_legendRanges, 2);
    EXPECT_EQ(Selected(), (Names{"US States"}));
    EXPECT_EQ(Objects(), objects) << "the annotations stay, anchored to their places";

    int texasX = 0, texasY = 0, montanaX = 0, montanaY = 0;
    view_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
    testsupport::DibSurface shot(kWidth, kHeight);
    ASSERT_TRUE(testsupport::CaptureWindow(view_->m_hWnd, shot));
    shot.saveBmp(work_ + "\\states_added.bmp");
    ASSERT_TRUE(DrawMapAndPlace(31.5, -99.0, &texasX, &texasY));
    ASSERT_TRUE(DrawMapAndPlace(47.0, -109.5, &montanaX, &montanaY));
    const struct {
        const char *state;
        int x, y, range;
    } states[] = {{"Texas", texasX, texasY, 0}, {"Montana", montanaX, montanaY, 1}};
    for (const auto &s : states) {
        SCOPED_TRACE(s.state);
        const RendColor c = doc_->m_legendColors[s.range];
        const COLORREF colour = RGB(c.r, c.g, c.b);
        EXPECT_GT(shot.count(colour, s.x - 2, s.y - 2, s.x + 3, s.y + 3), 12) << "at " << s.x << "," << s.y;
    }

    EXPECT_EQ(Label(), std::string(LoadStr(IDS_UNDO_ADD_DOMAINS)));
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Selected(), Names{"World"});
    EXPECT_EQ(doc_->m_dataState, AppGetOverlayRegistry().LookupDomain("World"));
    EXPECT_EQ(std::string(doc_->m_dataTable->m_names[0]), "France");
    EXPECT_EQ(Objects(), objects);
    Command(ID_EDIT_REDO);
    EXPECT_EQ(Selected(), Names{"US States"});
    EXPECT_EQ(doc_->m_dataState, AppGetOverlayRegistry().LookupDomain("US States"));
}

// The domains shown stay when one is added, and so do the annotations on them, free or
// anchored to the map, with data or without (the anchored ones once went with data).
TEST_F(DomainCommandTest, AddingADomainKeepsTheAnnotations) {
    Select({"Alpha"});
    const std::vector<WGraphicObject *> objects = {AddObject(ANNOT_FREE), AddObject(ANNOT_ANCHORED)};
    Answer() = AddAnswer("Beta", 0, 1);  // Beta's section holds no items: no data
    Command(ID_MAP_ADD_DOMAIN);
    EXPECT_EQ(Objects(), objects);

    Answer() = AddAnswer("World", 0, 1);
    Command(ID_MAP_ADD_DOMAIN);
    ASSERT_TRUE(doc_->m_thematicShown);
    EXPECT_EQ(Selected(), (Names{"Alpha", "Beta", "World"}));
    EXPECT_EQ(Objects(), objects);
    EXPECT_EQ(doc_->GetGraphicSelection()->GetCount(), 2);
}

// Data that cannot be matched (the user gives up on a region name) add nothing.
TEST_F(DomainCommandTest, AddingDataThatIsNotImportedAddsNothing) {
    apptest::WriteText(configDir_ + "\\" + LoadStr(IDS_DATA_FILE), "[World]\r\nNumberOfItems=1\r\nDATA1=Atlantis   1\r\n");
    Select({"Alpha"});
    SetMap(2.0, 10.0, 20.0);
    Answer() = AddAnswer("World", 0, 1, IDCANCEL);
    Command(ID_MAP_ADD_DOMAIN);
    EXPECT_EQ(Asked(), (std::vector<UINT>{IDD_DOMAIN_CHOICE, IDD_REGION_NAME}));
    EXPECT_EQ(Selected(), Names{"Alpha"});
    EXPECT_EQ(doc_->m_dataTable->GetRowCount(), 0);
    EXPECT_EQ(doc_->m_setUpCount, 0);
    EXPECT_EQ(doc_->m_undo->GetCount(), 0);
    ExpectMap(2.0, 10.0, 20.0);
}

// The save question comes before anything changes: Cancel there leaves the map, the
// data, the undo record and the layer's undo steps as they were.
TEST_F(DomainCommandTest, ACancelledSaveQuestionLeavesEverythingAsItWas) {
    Select({"World"});
    ShowWorldTheme();
    doc_->m_dataTable->m_values.SetAt(1, "8");  // edited: the data file has 7
    view_->BeginPendingEdit(doc_, PENDING_ZOOM);
    doc_->m_undo->AddTransaction(ID_TOOL_SELECT);
    doc_->m_regionNames.Add("Earlier");
    const CExtentSnapshot *pending = doc_->m_pendingEdit;
    const std::string label = Label();
    const CDataTable *table = doc_->m_dataTable;
    const int setUp = doc_->m_setUpCount;

    Answer() = AddAnswer("Alpha", 1, 1, IDCANCEL);
    Command(ID_MAP_ADD_DOMAIN);
    EXPECT_EQ(Asked(), (std::vector<UINT>{IDD_DOMAIN_CHOICE, IDD_DATA_SAVE_QUERY}));
    EXPECT_EQ(Selected(), Names{"World"});
    EXPECT_EQ(doc_->m_pendingEdit, pending);
    EXPECT_EQ(Label(), label);
    EXPECT_EQ(doc_->m_undo->GetCount(), 1);
    EXPECT_EQ(LastStep(), static_cast<int>(ID_TOOL_SELECT));
    EXPECT_EQ(doc_->m_setUpCount, setUp);
    EXPECT_EQ(doc_->m_dataTable, table);
    EXPECT_EQ(doc_->m_dataTable->GetRowCount(), 2);
    EXPECT_EQ(doc_->m_dataColumn, 0);
    ASSERT_EQ(doc_->m_regionNames.GetSize(), 1);
    EXPECT_EQ(std::string(doc_->m_regionNames[0]), "Earlier");

    // The same question before the theme's domain goes.
    Asked().clear();
    Answer() = AddAnswer("World", 0, 0, IDCANCEL);
    Command(ID_MAP_REMOVE_DOMAIN);
    EXPECT_EQ(Asked(), (std::vector<UINT>{IDD_DOMAIN_REMOVE, IDD_DATA_SAVE_QUERY}));
    EXPECT_EQ(Selected(), Names{"World"});
    EXPECT_EQ(doc_->m_pendingEdit, pending);
    EXPECT_EQ(doc_->m_dataTable->GetRowCount(), 2);
    EXPECT_TRUE(doc_->m_thematicShown);
}

// Removing the theme's domain drops the theme and redraws legend and map. The theme
// holds what the data file holds for the world: nothing is lost, no save question.
TEST_F(DomainCommandTest, RemovingTheThemesDomainEmptiesTheTable) {
    Select({"World", "Alpha"});
    ShowWorldTheme();
    view_->UpdateWindow();
    ValidateRect(view_->m_hWnd, nullptr);
    Answer() = AddAnswer("World", 0, 0, IDOK);
    Command(ID_MAP_REMOVE_DOMAIN);
    EXPECT_EQ(Asked(), (std::vector<UINT>{IDD_DOMAIN_REMOVE}));
    EXPECT_EQ(Selected(), Names{"Alpha"});
    EXPECT_EQ(doc_->m_dataTable->GetRowCount(), 0);
    EXPECT_EQ(doc_->m_dataTable->m_domainIndex, -1);
    EXPECT_EQ(doc_->m_dataState, nullptr);
    EXPECT_FALSE(doc_->m_thematicShown);
    EXPECT_EQ(LastStep(), 4);
    EXPECT_TRUE(Invalid(AreaCentre(DOC_AREA_LEGEND)));
    EXPECT_TRUE(Invalid(AreaCentre(DOC_AREA_MAP)));

    // Undo brings the domain back with its theme; Redo takes both away again.
    EXPECT_EQ(Label(), std::string(LoadStr(IDS_UNDO_REMOVE_DOMAINS)));
    Command(ID_EDIT_UNDO);
    EXPECT_EQ(Selected(), (Names{"World", "Alpha"}));
    EXPECT_EQ(doc_->m_dataState, AppGetOverlayRegistry().LookupDomain("World"));
    EXPECT_TRUE(doc_->m_thematicShown);
    EXPECT_EQ(doc_->m_dataTable->GetRowCount(), 2);
    Command(ID_EDIT_REDO);
    EXPECT_EQ(Selected(), Names{"Alpha"});
    EXPECT_EQ(doc_->m_dataState, nullptr);
    EXPECT_EQ(doc_->m_dataTable->GetRowCount(), 0);
}

// Removing a domain keeps the annotations while another is left. With the last one
// they go, once the user has said so (Cancel changes nothing), inside the step: Undo
// brings the domain and the annotations back. The map's view stays where it was.
TEST_F(DomainCommandTest, RemovingTheLastDomainRemovesTheAnnotationsWhenTheUserSaysSo) {
    struct Case {
        Names before;
        const char *removed;
        Names after;
        int objectsLeft;
    } cases[] = {{{"World", "Alpha"}, "Alpha", {"World"}, 1}, {{"Alpha"}, "Alpha", {}, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.before.size());
        ASSERT_TRUE(MakeView());
        Select(c.before);
        const std::vector<WGraphicObject *> objects = {AddObject(ANNOT_FREE)};
        SetMap(2.0, 10.0, 20.0);
        Answer() = AddAnswer(c.removed, 0, 0);
        const std::vector<std::string> question =
            c.after.empty() ? std::vector<std::string>{Formatted(IDS_DOMAIN_TAKES_ANNOTATIONS, c.removed)}
                            : std::vector<std::string>{};
        if (!question.empty()) {
            boxes_.setAnswer(IDCANCEL);
            Command(ID_MAP_REMOVE_DOMAIN);
            EXPECT_EQ(Boxes(), question);
            EXPECT_EQ(Selected(), c.before);
            EXPECT_EQ(Objects(), objects);
            boxes_.setAnswer(IDOK);
        }
        Command(ID_MAP_REMOVE_DOMAIN);
        EXPECT_EQ(Boxes(), question);
        EXPECT_EQ(Selected(), c.after);
        EXPECT_EQ(doc_->m_annotationLayer.m_annotations->GetChildCount(), c.objectsLeft);
        EXPECT_EQ(doc_->GetGraphicSelection()->GetCount(), c.objectsLeft);
        EXPECT_EQ(Label(), std::string(LoadStr(IDS_UNDO_REMOVE_DOMAINS)));
        EXPECT_EQ(LastStep(), 4);
        if (c.after.empty()) ExpectMap(2.0, 10.0, 20.0);
        Command(ID_EDIT_UNDO);
        EXPECT_EQ(Selected(), c.before);
        EXPECT_EQ(Objects(), objects);
    }
}

}  // namespace
