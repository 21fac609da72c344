// The add-domain and remove-domain commands of the map view, with scripted dialogs:
// where a domain goes, Undo and Redo of the change, adding with thematic data, the
// save question asked before anything changes, removing the theme's domain and the
// last domain; and the command that does nothing.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "app/datatable.h"
#include "app/dialogs/annotdoc.h"
#include "app/dialogs/importdlgs.h"
#include "app/orsyledoc.h"
#include "app/orsyleview.h"
#include "resources/resource.h"
#include "base/base.h"
#include "app/tests/answeredview.h"
#include "testsupport/surface.h"

namespace {

using Names = std::vector<std::string>;
using answeredview::Answer;
using answeredview::Asked;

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
};

// Without data the new domain goes on top, or below the others but never below the
// base domain; Undo takes it off again and the next Undo brings it back.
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
        Command(ID_EDIT_UNDO);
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
    EXPECT_NE(Label(), std::string(LoadStr(IDS_UNDO_ADD_DOMAINS))) << "a theme is not taken back by Undo";
    EXPECT_EQ(LastStep(), 3);

    Answer() = AddAnswer("Beta", 0, 1);
    Command(ID_MAP_ADD_DOMAIN);
    EXPECT_EQ(Selected(), (Names{"Alpha", "World", "Beta"}));
    EXPECT_EQ(Label(), std::string(LoadStr(IDS_UNDO_ADD_DOMAINS)));
    EXPECT_EQ(doc_->m_dataTable->GetRowCount(), 2) << "the world's theme stays";
}

// US States added to the world with its data: the states are drawn in the legend's
// colours where they lie (the legend once switched to them while the map drew none:
// the engine refused their overlay, whose projection is not the world's, and the world
// now gives way to them). The picture is left as states_added.bmp.
TEST_F(DomainCommandTest, StatesAddedWithDataAreDrawnInTheirColours) {
    const std::string data = apptest::SourceDir() + "/data/";
    WriteDomainSection("US States", data + "USStates.zr", data + "USStates.DB2");
    Write("US States", "Index1", data + "USStates.DB1");
    AppGetOverlayRegistry().FindDomain("US States");
    apptest::WriteText(configDir_ + "\\" + LoadStr(IDS_DATA_FILE),
                       "[US States]\r\nNumberOfItems=2\r\nDATA1=Texas   10\r\nDATA2=Montana   90\r\n");
    Select({"World"});
    Answer() = AddAnswer("US States", 0, 1);
    Command(ID_MAP_ADD_DOMAIN);
    ASSERT_TRUE(doc_->m_thematicShown);
    ASSERT_EQ(doc_->m_legendRanges, 2);
    EXPECT_EQ(Selected(), (Names{"US States"})) << "the world's projection is not the states'";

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
}

// Data from the data file replace the map's regions: the objects anchored to the map
// go, the free ones stay; adding a domain without data keeps both.
TEST_F(DomainCommandTest, AddingWithDataRemovesTheAnchoredObjects) {
    Select({"Alpha"});
    auto addObject = [&](DWORD word) {
        auto *object = new WGraphicObject;
        doc_->GetGraphicSelection()->ConnectObject(object);
        doc_->m_annotations->AddChild(object);
        object->SetAttributes(word, 0);
        doc_->GetGraphicSelection()->Select(object);
        return object;
    };
    WGraphicObject *unanchored = addObject(ANNOT_FREE);
    addObject(ANNOT_ANCHORED);
    Answer() = AddAnswer("Beta", 0, 1);  // Beta's section holds no items: no data
    Command(ID_MAP_ADD_DOMAIN);
    EXPECT_EQ(doc_->m_annotations->GetChildCount(), 2);

    Answer() = AddAnswer("World", 0, 1);
    Command(ID_MAP_ADD_DOMAIN);
    ASSERT_TRUE(doc_->m_thematicShown);
    ASSERT_EQ(doc_->m_annotations->GetChildCount(), 1);
    EXPECT_EQ(doc_->m_annotations->GetChild(0), unanchored);
    EXPECT_EQ(doc_->GetGraphicSelection()->GetCount(), 1) << "the anchored one left the selection too";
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

// Removing the theme's domain drops the theme and redraws legend and map.
TEST_F(DomainCommandTest, RemovingTheThemesDomainEmptiesTheTable) {
    Select({"World", "Alpha"});
    ShowWorldTheme();
    view_->UpdateWindow();
    ValidateRect(view_->m_hWnd, nullptr);
    Answer() = AddAnswer("World", 0, 0, IDOK);
    Command(ID_MAP_REMOVE_DOMAIN);
    EXPECT_EQ(Asked(), (std::vector<UINT>{IDD_DOMAIN_REMOVE, IDD_DATA_SAVE_QUERY}));
    EXPECT_EQ(Selected(), Names{"Alpha"});
    EXPECT_EQ(doc_->m_dataTable->GetRowCount(), 0);
    EXPECT_EQ(doc_->m_dataTable->m_domainIndex, -1);
    EXPECT_EQ(doc_->m_dataState, nullptr);
    EXPECT_FALSE(doc_->m_thematicShown);
    EXPECT_EQ(doc_->m_pendingEdit, nullptr) << "a theme cannot come back with Undo";
    EXPECT_EQ(LastStep(), 4);
    EXPECT_TRUE(Invalid(AreaCentre(DOC_AREA_LEGEND)));
    EXPECT_TRUE(Invalid(AreaCentre(DOC_AREA_MAP)));
}

// Removing a domain keeps the annotations while another is left; with the last one
// they go, and the map's view stays where it was.
TEST_F(DomainCommandTest, RemovingTheLastDomainRemovesTheAnnotations) {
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
        auto *object = new WGraphicObject;
        // Connected as the layer connects its objects, so the history keeps it for undo.
        doc_->GetGraphicSelection()->ConnectObject(object);
        doc_->m_annotations->AddChild(object);
        doc_->GetGraphicSelection()->Select(object);
        SetMap(2.0, 10.0, 20.0);
        Answer() = AddAnswer(c.removed, 0, 0);
        Command(ID_MAP_REMOVE_DOMAIN);
        EXPECT_EQ(Selected(), c.after);
        EXPECT_EQ(doc_->m_annotations->GetChildCount(), c.objectsLeft);
        EXPECT_EQ(doc_->GetGraphicSelection()->GetCount(), c.objectsLeft);
        EXPECT_EQ(Label(), std::string(LoadStr(IDS_UNDO_REMOVE_DOMAINS)));
        EXPECT_EQ(LastStep(), 4);
        if (c.after.empty()) ExpectMap(2.0, 10.0, 20.0);
        Command(ID_EDIT_UNDO);
        EXPECT_EQ(Selected(), c.before);
    }
}

}  // namespace
