// The domain and thematic-data dialogs run modally from the resource library and driven
// by posted messages, the check of a domain's files on a catalogue written by
// thematic_fixtures.py, the condensing of a picked region, and the view's options and
// data-table commands: distance conversions and zoom limits against the values the
// script worked out, and only the areas whose settings changed invalidated.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "app/dataquery.h"
#include "app/datafile.h"
#include "app/dialogs/datatabledlg.h"
#include "app/dialogs/domainfiles.h"
#include "app/dialogs/importdlgs.h"
#include "app/tests/keepresources.h"
#include "app/prefsdlg.h"
#include "app/dialogs/regionpad.h"
#include "resources/resource.h"
#include "app/tests/scripteddlg.h"
#include "app/dialogs/themefields.h"
#include "base/base.h"
#include "app/tests/viewcmdtest.h"
#include "app/dialogs/viewdlgs.h"

namespace {

::testing::Environment *const g_keep = ::testing::AddGlobalTestEnvironment(new apptest::KeepResources);

using scripteddlg::RunScripted;
using scripteddlg::Scripted;

std::vector<std::string> Lines(const std::string &path) {
    std::ifstream in(path);
    std::vector<std::string> out;
    std::string line;
    while (std::getline(in, line)) out.push_back(line);
    return out;
}

class ThematicDialogsTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        py_ = work_ + "\\py";
        WritePrivateProfileStringA(nullptr, nullptr, nullptr, settingsFile_.c_str());
        ASSERT_TRUE(CopyFileA((py_ + "\\catalogue.ini").c_str(), settingsFile_.c_str(), FALSE));
        Write("Regions", "ZrFiles", "0");
        Write("Regions", "Index2", py_ + "\\regions.db2");
        CRegistryDomain::FlushIndexCache();
        ASSERT_EQ(AppGetOverlayRegistry().Load(), 5);
        AppGetOverlayRegistry().FindDomain("Regions");
    }
    void TearDown() override {
        const_cast<std::vector<testsupport::RecordedBox> &>(boxes_.boxes()).clear();
        DocEnvironment::TearDown();
    }
    std::vector<testsupport::RecordedBox> TakeBoxes() {
        std::vector<testsupport::RecordedBox> taken = boxes_.boxes();
        const_cast<std::vector<testsupport::RecordedBox> &>(boxes_.boxes()).clear();
        return taken;
    }
    std::string py_;
};

/* ---- The check of a domain's files ---------------------------------------------------------- */

TEST_F(ThematicDialogsTest, EachMissingFileHasItsOwnBox) {
    const std::string prefix = std::string(LoadStr(IDS_DOMAIN_FILE_MISSING)) + "      \t\t\t\t\t";
    EXPECT_EQ(CheckDomainFiles(nullptr, "Three"), 0);
    const std::vector<std::string> missing = Lines(py_ + "\\missing.txt");
    ASSERT_EQ(missing.size(), 2u);
    std::vector<testsupport::RecordedBox> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), missing.size());
    for (size_t i = 0; i < boxes.size(); ++i) {
        EXPECT_EQ(boxes[i].text, prefix + missing[i]);
        EXPECT_EQ(boxes[i].caption, missing[i]);
        EXPECT_EQ(boxes[i].style & MB_ICONEXCLAMATION, static_cast<UINT>(MB_ICONEXCLAMATION));
    }
    // Without a first index file the class files are not looked for.
    EXPECT_EQ(CheckDomainFiles(nullptr, "NoIndex"), 1);
    EXPECT_TRUE(TakeBoxes().empty());
    EXPECT_EQ(CheckDomainFiles(nullptr, "NoClass"), 0);
    boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption.substr(boxes[0].caption.size() - 8), "solo.zrC");
    // A domain whose section lists nothing has nothing missing.
    EXPECT_EQ(CheckDomainFiles(nullptr, "Other"), 1);
}

// A configuration folder whose path is longer than 60 characters: the check reads the
// catalogue in it, not a file named by a shortened path.
TEST_F(ThematicDialogsTest, TheCatalogueOfALongFolderIsTheOneChecked) {
    const std::string folder = work_ + "\\a folder whose name takes the whole path well past sixty";
    ASSERT_TRUE(apptest::MakeConfigFolder(folder));
    ASSERT_TRUE(apptest::NameConfigFolder(HKEY_LOCAL_MACHINE, apptest::kProductKey, folder));
    CfgResetForTest();
    const std::string catalogue = folder + "\\" + LoadStr(IDS_APP_SETTINGS_FILE);
    WritePrivateProfileStringA(nullptr, nullptr, nullptr, catalogue.c_str());
    ASSERT_TRUE(CopyFileA((py_ + "\\catalogue.ini").c_str(), catalogue.c_str(), FALSE));
    const std::string used(DomainCatalogueFile());
    ASSERT_GT(used.size(), 60u);
    EXPECT_EQ(lstrcmpiA(used.c_str(), catalogue.c_str()), 0) << used;
    EXPECT_EQ(CheckDomainFiles(nullptr, "Three"), 0);
    EXPECT_EQ(TakeBoxes().size(), 2u);
}

/* ---- The domain dialogs ---------------------------------------------------------------------- */

// The registry's domains not on the map, each once; typing selects without changing the
// text; OK stays open while files are missing or nothing is chosen.
TEST_F(ThematicDialogsTest, TheAddDialogOffersEachDomainOnceAndClosesOnlyWhenItsFilesAreThere) {
    doctest::ViewedDoc doc;
    doc->AddDomainByName("Other");
    Scripted<CDomainChoiceDialog> dlg(&doc.doc());
    dlg.SetDomainOption(1);
    dlg.SetLoadData(0);
    std::vector<std::string> entries;
    std::string typedText;
    int selectedAfterTyping = -1;
    std::string shownAfterMissing;
    bool openAfterMissing = false, optionBox = false, loadBox = true;
    COLORREF ocean = CLR_INVALID;
    dlg.script = [&](Scripted<CDomainChoiceDialog> &d) {
        // The picture (bitmap 193) as drawn: a point of its globe's sea.
        ::UpdateWindow(d.m_hWnd);
        HWND picture = d.Item(IDC_DOMDLG_PICTURE);
        HDC dc = ::GetDC(picture);
        ocean = ::GetPixel(dc, 60, 40);
        ::ReleaseDC(picture, dc);
        entries = d.ListEntries(IDC_DOMDLG_LIST);
        optionBox = ::SendMessageA(d.Item(IDC_DOMDLG_OPTION), BM_GETCHECK, 0, 0) == BST_CHECKED;
        loadBox = ::SendMessageA(d.Item(IDC_DOMDLG_LOAD_DATA), BM_GETCHECK, 0, 0) == BST_CHECKED;
        ::SetWindowTextA(d.Item(IDC_DOMDLG_NAME), "no");  // EN_CHANGE follows
        typedText = d.Text(IDC_DOMDLG_NAME);
        selectedAfterTyping = static_cast<int>(::SendMessageA(d.Item(IDC_DOMDLG_LIST), LB_GETCURSEL, 0, 0));
        // A click on an entry: the list tells its dialog.
        d.Choose(IDC_DOMDLG_LIST, "Three");
        d.Notify(IDC_DOMDLG_LIST, LBN_SELCHANGE);
        d.Ok();
        openAfterMissing = d.Open();
        shownAfterMissing = d.Text(IDC_DOMDLG_NAME);
        ::SendMessageA(d.Item(IDC_DOMDLG_LOAD_DATA), BM_SETCHECK, BST_CHECKED, 0);
        d.Notify(IDC_DOMDLG_LOAD_DATA, BN_CLICKED);
        d.Choose(IDC_DOMDLG_LIST, "NoIndex");
        d.Notify(IDC_DOMDLG_LIST, LBN_DBLCLK);
    };
    EXPECT_EQ(RunScripted(dlg), IDOK);
    EXPECT_EQ(entries, (std::vector<std::string>{"Three", "NoIndex", "NoClass", "Regions"}));
    EXPECT_EQ(ocean, RGB(40, 90, 170));
    EXPECT_TRUE(optionBox);
    EXPECT_FALSE(loadBox);
    EXPECT_EQ(typedText, "no");
    EXPECT_EQ(selectedAfterTyping, 1);
    EXPECT_TRUE(openAfterMissing);
    EXPECT_EQ(shownAfterMissing, "Three");
    EXPECT_EQ(TakeBoxes().size(), 2u) << "two missing overlay files, one box each";
    EXPECT_EQ(dlg.m_domainName, CString("NoIndex"));
    EXPECT_EQ(dlg.m_sectionCount, 1);
    EXPECT_EQ(dlg.m_sections[0], CString("NoIndex"));
    EXPECT_EQ(dlg.GetDomainOption(), 1);
    EXPECT_EQ(dlg.GetLoadData(), 1);
}

TEST_F(ThematicDialogsTest, TheAddDialogWithNothingToChooseStaysOpenOnOk) {
    doctest::ViewedDoc doc;
    for (const char *name : {"Three", "NoIndex", "Other", "NoClass", "Regions"}) doc->AddDomainByName(name);
    Scripted<CDomainChoiceDialog> dlg(&doc.doc());
    bool open = false;
    size_t entries = 99;
    dlg.script = [&](Scripted<CDomainChoiceDialog> &d) {
        entries = d.ListEntries(IDC_DOMDLG_LIST).size();
        d.Ok();
        open = d.Open();
        d.EndDialog(IDCANCEL);
    };
    EXPECT_EQ(RunScripted(dlg), IDCANCEL);
    EXPECT_EQ(entries, 0u);
    EXPECT_TRUE(open) << "an empty name would make an empty domain";
    const std::vector<testsupport::RecordedBox> boxes = TakeBoxes();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, std::string(LoadStr(IDS_DOMAIN_NAME_EMPTY)));
}

TEST_F(ThematicDialogsTest, ADoubleClickClosesTheRemoveDialogWithThatDomain) {
    doctest::ViewedDoc doc;
    doc->AddDomainByName("Three");
    doc->AddDomainByName("Other");
    Scripted<CDomainRemoveDialog> dlg(&doc->m_selection);
    std::vector<std::string> entries;
    std::string first;
    dlg.script = [&](Scripted<CDomainRemoveDialog> &d) {
        entries = d.ListEntries(IDC_DOMDLG_LIST);
        first = d.Text(IDC_DOMDLG_NAME);
        d.Choose(IDC_DOMDLG_LIST, "Other");
        d.Notify(IDC_DOMDLG_LIST, LBN_SELCHANGE);
        d.Notify(IDC_DOMDLG_LIST, LBN_DBLCLK);
    };
    EXPECT_EQ(RunScripted(dlg), IDOK);
    EXPECT_EQ(entries, (std::vector<std::string>{"Three", "Other"}));
    EXPECT_EQ(first, "Three");
    EXPECT_EQ(dlg.m_domainName, CString("Other"));
}

/* ---- Matching, merging and listing ------------------------------------------------------------ */

std::string Unhex(const std::string &hex) {
    std::string out;
    for (size_t i = 0; hex != "-" && i + 1 < hex.size(); i += 2)
        out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// Picked entries reduced to name or value and condensed, against thematic_fixtures.py.
TEST(RegionChoice, CondensingAPickedEntry) {
    int rows = 0;
    for (const std::string &row : Lines(apptest::WorkDir() + "\\py\\units.txt")) {
        std::istringstream in(row);
        std::string kind, entry, result;
        int part = 0;
        in >> kind >> entry >> part >> result;
        if (kind != "condense") continue;
        ++rows;
        SCOPED_TRACE(Unhex(entry));
        const CString masked = CRegionNameDialog::MaskPart(Unhex(entry).c_str(), part);
        EXPECT_EQ(std::string(CRegionNameDialog::CondenseChoice(masked)), Unhex(result)) << part;
    }
    EXPECT_EQ(rows, 10);
    // The condensed text has room for 39 characters and no more.
    EXPECT_EQ(CRegionNameDialog::CondenseChoice(CString(std::string(60, 'z').c_str())).GetLength(), 39);
}

// Regions that items name already are not offered; a pick by name takes the region's
// whole name, one by value its value.
TEST_F(ThematicDialogsTest, TheMatchDialogTakesTheWholeNameOrTheValue) {
    CDataTable table;
    table.AddRow("Spain", "1", "");
    table.AddRow("148", "2", "");  // Chad's value
    table.AddRow("Atlantis", "3", "");
    struct Case {
        const char *region;
        int part;
        const char *result;
    } cases[] = {{"New Zealand", 0, "New Zealand"}, {"Peru", 1, "Lima Region"}, {"France", 1, "250"},
                 {"France", 0, "France"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.region);
        Scripted<CRegionNameDialog> dlg("Atlantis", &table, "Regions");
        std::vector<std::string> regions;
        dlg.script = [&](Scripted<CRegionNameDialog> &d) {
            regions = d.ListEntries(IDC_MATCH_REGIONS);
            const int button = c.part == 0 ? IDC_MATCH_BY_NAME : IDC_MATCH_BY_VALUE;
            ::CheckRadioButton(d.m_hWnd, IDC_MATCH_BY_NAME, IDC_MATCH_BY_VALUE, button);
            d.Notify(button, BN_CLICKED);
            d.Choose(IDC_MATCH_REGIONS, c.region);
            d.Notify(IDC_MATCH_REGIONS, LBN_DBLCLK);
            d.Ok();
        };
        EXPECT_EQ(RunScripted(dlg), IDOK);
        EXPECT_EQ(regions.size(), 10u);
        for (const std::string &entry : regions) {
            EXPECT_NE(entry.substr(0, 5), "Spain");
            EXPECT_NE(entry.substr(0, 4), "Chad");
        }
        EXPECT_EQ(dlg.m_name, CString(c.result));
    }
    // OK before a pick leaves the unknown name.
    Scripted<CRegionNameDialog> untouched("Atlantis", &table, "Regions");
    untouched.script = [](Scripted<CRegionNameDialog> &d) { d.Ok(); };
    EXPECT_EQ(RunScripted(untouched), IDOK);
    EXPECT_EQ(untouched.m_name, CString("Atlantis"));
}

// The shipped world's second index file lists each region's key first ("020   Andorra"):
// taking the name shows and writes the region's name, not its key.
TEST_F(ThematicDialogsTest, TheMatchDialogTakesTheNameWhereTheKeyComesFirst) {
    Write("Shipped", "Index1", apptest::DataFile("World.DB1"));
    Write("Shipped", "Index2", apptest::DataFile("World.DB2"));
    AppGetOverlayRegistry().FindDomain("Shipped");
    CDataTable table;
    table.AddRow("Narnia", "1", "");
    struct Case {
        int part;
        const char *shown;
    } cases[] = {{0, "Andorra"}, {1, "Andorra"}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.part);
        Scripted<CRegionNameDialog> dlg("Narnia", &table, "Shipped");
        std::string picked;
        std::vector<std::string> chosen;
        dlg.script = [&](Scripted<CRegionNameDialog> &d) {
            const int button = c.part == 0 ? IDC_MATCH_BY_NAME : IDC_MATCH_BY_VALUE;
            ::CheckRadioButton(d.m_hWnd, IDC_MATCH_BY_NAME, IDC_MATCH_BY_VALUE, button);
            d.Notify(button, BN_CLICKED);
            const int at = d.Choose(IDC_MATCH_REGIONS, "020");
            if (at >= 0) picked = d.ListEntries(IDC_MATCH_REGIONS)[static_cast<size_t>(at)];
            d.Notify(IDC_MATCH_REGIONS, LBN_DBLCLK);
            chosen = d.ListEntries(IDC_MATCH_CHOSEN);
            d.Ok();
        };
        EXPECT_EQ(RunScripted(dlg), IDOK);
        EXPECT_EQ(picked.substr(0, 3), "020");
        EXPECT_EQ(picked.substr(picked.size() - 7), "Andorra");
        ASSERT_EQ(chosen.size(), 1u);
        // Taking the value shows the entry's second column where it stands in the list.
        EXPECT_EQ(chosen[0].substr(chosen[0].find_first_not_of(' ')), c.shown);
        EXPECT_EQ(dlg.m_name, CString("Andorra"));
    }
}

TEST_F(ThematicDialogsTest, TheSmallChoicesAnswerWhatWasChosen) {
    Scripted<CDuplicatesDialog> duplicates;
    duplicates.script = [](Scripted<CDuplicatesDialog> &d) { d.Ok(); };
    EXPECT_EQ(RunScripted(duplicates), IDOK);
    EXPECT_EQ(duplicates.m_choice, DUPLICATES_ADD);

    const int candidates[] = {1, 3};
    Scripted<CThemeFieldsDialog> fields(candidates, 2);
    std::vector<std::string> names;
    std::string shown;
    fields.script = [&](Scripted<CThemeFieldsDialog> &d) {
        names = d.ListEntries(IDC_THEME_FIELDS_LIST);
        d.Choose(IDC_THEME_FIELDS_LIST, "Other");
        d.Notify(IDC_THEME_FIELDS_LIST, LBN_SELCHANGE);
        shown = d.Text(IDC_THEME_FIELDS_NAME);
        d.Ok();
    };
    EXPECT_EQ(RunScripted(fields), IDOK);
    EXPECT_EQ(names, (std::vector<std::string>{"NoIndex", "Other"}));
    EXPECT_EQ(fields.m_position, 1);
    EXPECT_EQ(shown, "Other");

    // The message is longer than the field's 100 characters: OK still closes it.
    ASSERT_GT(std::string(LoadStr(IDS_THEME_NO_DOMAIN)).size(), 100u);
    Scripted<CThemeListDialog> message(LoadStr(IDS_THEME_NO_DOMAIN));
    std::string text;
    message.script = [&](Scripted<CThemeListDialog> &d) {
        text = d.Text(IDC_THEME_LIST_TEXT);
        d.Ok();
    };
    EXPECT_EQ(RunScripted(message), IDOK);
    EXPECT_EQ(text, std::string(LoadStr(IDS_THEME_NO_DOMAIN)));
}

// On a map without domains the list starts with every registry domain and the second
// radio button; the regions of the first are listed, name and value.
TEST_F(ThematicDialogsTest, TheRegionsDialogOnAMapWithoutDomainsListsThemAll) {
    doctest::ViewedDoc doc;
    Scripted<CSelectedDomainsDialog> dlg(&doc->m_selection);
    std::vector<std::string> domains, regions, mapDomains;
    bool allChecked = false;
    dlg.script = [&](Scripted<CSelectedDomainsDialog> &d) {
        domains = d.ListEntries(IDC_REGIONS_DOMAINS);
        allChecked = ::IsDlgButtonChecked(d.m_hWnd, IDC_REGIONS_ALL) == BST_CHECKED;
        d.Choose(IDC_REGIONS_DOMAINS, "Regions");
        d.Notify(IDC_REGIONS_DOMAINS, LBN_DBLCLK);
        regions = d.ListEntries(IDC_REGIONS_LIST);
        d.Notify(IDC_REGIONS_MAP, BN_CLICKED);
        mapDomains = d.ListEntries(IDC_REGIONS_DOMAINS);
        d.Ok();
    };
    EXPECT_EQ(RunScripted(dlg), IDOK);
    EXPECT_EQ(domains, (std::vector<std::string>{"Three", "NoIndex", "Three", "Other", "NoClass", "Regions"}));
    EXPECT_TRUE(allChecked);
    ASSERT_EQ(regions.size(), 12u);
    EXPECT_EQ(regions[2].substr(0, 11), "New Zealand");
    EXPECT_EQ(regions[2].substr(regions[2].size() - 6), "   554");
    EXPECT_TRUE(mapDomains.empty());
    EXPECT_EQ(dlg.m_domainSet, 0);
}

// Padding ends when a blank adds no width, and otherwise reaches the width.
TEST(RegionPad, EndsWhenABlankHasNoWidth) {
    struct Font {
        int letter, blank;
    };
    const auto measure = [](const char *text, int length, void *context) {
        const Font *f = static_cast<const Font *>(context);
        int width = 0;
        for (int i = 0; i < length; ++i) width += text[i] == ' ' ? f->blank : f->letter;
        return width;
    };
    Font empty{7, 0}, normal{7, 3};
    CString text("Fiji");
    RegionPadToWidth(text, 64, measure, &empty);
    EXPECT_EQ(text, CString("Fiji "));
    text = "Fiji";
    RegionPadToWidth(text, 64, measure, &normal);
    EXPECT_EQ(text.GetLength(), 4 + 12);  // 28 + 12 * 3 = 64
}

/* ---- The view's commands ------------------------------------------------------------------------ */

// The options dialog as the view hands it over, and what the test makes it answer.
struct OptionsScript {
    bool ran = false;
    int answer = IDOK;
    std::function<void(COptionsDlg &)> change;
    int unitGiven = -1;
    double zoomInGiven = 0;
};
OptionsScript *g_options = nullptr;
CDataTableDialog *g_editorSeen = nullptr;
int g_saveQueries = 0;
int g_saveQueryAnswer = IDCANCEL;
std::function<void(CDataTableDialog &)> g_editorChange;
int g_editorAnswer = IDOK;  // the editor's answer when it has a change to make

int AnswerDialogs(CDialog &dialog) {
    if (auto *options = dynamic_cast<COptionsDlg *>(&dialog)) {
        if (g_options == nullptr) return IDCANCEL;
        g_options->ran = true;
        g_options->unitGiven = options->GetDistanceUnit();
        g_options->zoomInGiven = options->GetZoomIn();
        if (g_options->change) g_options->change(*options);
        return g_options->answer;
    }
    if (dynamic_cast<CDataSaveQueryDlg *>(&dialog) != nullptr) {
        ++g_saveQueries;
        return g_saveQueryAnswer;
    }
    if (auto *editor = dynamic_cast<CDataTableDialog *>(&dialog)) {
        g_editorSeen = editor;
        if (!g_editorChange) return IDCANCEL;
        g_editorChange(*editor);
        return g_editorAnswer;
    }
    return IDOK;
}

class ViewOptionsTest : public viewcmdtest::ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        if (HasFatalFailure()) return;
        AppSetDialogRunner(&AnswerDialogs);
        ASSERT_TRUE(MakeView());
    }
    void TearDown() override {
        g_options = nullptr;
        g_editorSeen = nullptr;
        g_editorChange = nullptr;
        g_saveQueries = 0;
        g_saveQueryAnswer = IDCANCEL;
        g_editorAnswer = IDOK;
        ViewFixture::TearDown();
    }
    // The view's window after the command: the region it must repaint.
    bool UpdateRegionIs(const CRect *rect) {
        HRGN got = ::CreateRectRgn(0, 0, 0, 0);
        const int kind = ::GetUpdateRgn(view_->m_hWnd, got, FALSE);
        bool same;
        if (rect == nullptr) {
            same = kind == NULLREGION;
        } else {
            HRGN want = ::CreateRectRgnIndirect(rect);
            same = ::EqualRgn(got, want) != FALSE;
            ::DeleteObject(want);
        }
        ::DeleteObject(got);
        return same;
    }
    void Validate() { ::ValidateRect(view_->m_hWnd, nullptr); }
};

TEST_F(ViewOptionsTest, DistancesAndZoomLimitsAsWorkedOutIndependently) {
    const std::vector<std::string> rows = Lines(work_ + "\\py\\units.txt");
    ASSERT_GE(rows.size(), 19u);
    for (const std::string &row : rows) {
        SCOPED_TRACE(row);
        std::istringstream in(row);
        std::string kind;
        in >> kind;
        if (kind == "condense") continue;
        OptionsScript script;
        g_options = &script;
        CZoomState &zoom = *doc_->m_zoomState;
        if (kind == "unit") {
            double kmPerUnit, length, factor, next, converted;
            int unit, whole;
            in >> kmPerUnit >> unit >> length >> factor >> next >> converted >> whole;
            double got = 0;
            EXPECT_NEAR(COrsyleView::DistanceUnitFactor(kmPerUnit, 1.609344, unit, &got), factor, 1e-12);
            EXPECT_DOUBLE_EQ(got, next);
            CDistanceMeasure &measure = *doc_->m_measure;
            measure.m_active = TRUE;
            measure.m_unitDivisor = kmPerUnit;
            measure.m_kmPerMile = 1.609344;
            measure.m_legLength = measure.m_totalLength = length;
            script.change = [unit](COptionsDlg &d) { d.SetDistanceUnit(unit); };
            Command(ID_MAP_ANNOTATION_32822);
            EXPECT_NEAR(measure.m_totalLength, converted, 1e-9 * converted);
            EXPECT_NEAR(measure.m_legLength, converted, 1e-9 * converted);
            EXPECT_DOUBLE_EQ(measure.m_unitDivisor, next);
            EXPECT_EQ(view_->m_toolHint.m_totalReading, whole);
            EXPECT_EQ(view_->m_toolHint.m_distanceUnit, unit);
            EXPECT_EQ(doc_->m_distanceUnit, unit);
            measure.m_active = FALSE;
        } else {
            double percent, factor;
            in >> percent >> factor;
            if (kind == "zoomin")
                script.change = [percent](COptionsDlg &d) { d.SetZoomIn(percent); };
            else
                script.change = [percent](COptionsDlg &d) { d.SetZoomOut(percent); };
            Command(ID_MAP_ANNOTATION_32822);
            EXPECT_DOUBLE_EQ(kind == "zoomin" ? zoom.m_zoomInFactor : zoom.m_zoomOutFactor, factor);
        }
        EXPECT_TRUE(script.ran);
    }
}

// OK without changes repaints nothing; a changed title colour repaints the title area
// alone; Cancel changes nothing.
TEST_F(ViewOptionsTest, OnlyTheAreasWhoseSettingsChangedAreRepainted) {
    OptionsScript script;
    g_options = &script;
    view_->m_toolHint.m_distanceUnit = 1;
    doc_->m_zoomState->m_zoomInFactor = 2.5;
    Validate();
    Command(ID_MAP_ANNOTATION_32822);
    ASSERT_TRUE(script.ran);
    EXPECT_EQ(script.unitGiven, 1);
    EXPECT_DOUBLE_EQ(script.zoomInGiven, 250.0);
    EXPECT_TRUE(UpdateRegionIs(nullptr)) << "nothing changed";
    EXPECT_FALSE(doc_->IsModified());

    const COLORREF title = doc_->m_bgColor[DOC_AREA_TITLE] == RGB(255, 0, 0) ? RGB(0, 0, 255) : RGB(255, 0, 0);
    script.change = [title](COptionsDlg &d) { d.SetTitleBackground(title); };
    Validate();
    Command(ID_MAP_ANNOTATION_32822);
    EXPECT_EQ(doc_->m_bgColor[DOC_AREA_TITLE], title);
    CRect titleRect = doc_->m_areas.GetAt(DOC_AREA_TITLE)->m_rect;
    EXPECT_TRUE(UpdateRegionIs(&titleRect));
    EXPECT_TRUE(doc_->IsModified());

    script.answer = IDCANCEL;
    script.change = [](COptionsDlg &d) { d.SetZoomIn(500); };
    Validate();
    Command(ID_MAP_ANNOTATION_32822);
    EXPECT_DOUBLE_EQ(doc_->m_zoomState->m_zoomInFactor, 2.5);
    EXPECT_TRUE(UpdateRegionIs(nullptr));
}

// With thematic data the range count is taken only when the values are numbers, and
// then the legend and the map are repainted.
TEST_F(ViewOptionsTest, RangesFollowTheDialogOnlyForNumbers) {
    for (const bool numbers : {false, true}) {
        SCOPED_TRACE(numbers ? "numbers" : "categories");
        doc_->m_dataTable->RemoveAll();
        doc_->m_dataTable->AddRow("North", numbers ? "4" : "cold", "");
        doc_->m_dataTable->AddRow("South", numbers ? "9" : "warm", "");
        doc_->m_thematicShown = 1;
        doc_->m_dataCategorical = 0;
        doc_->RebuildLegendRanges(3);
        OptionsScript script;
        g_options = &script;
        script.change = [](COptionsDlg &d) { d.SetLegendRanges(5); };
        Validate();
        Command(ID_MAP_ANNOTATION_32822);
        EXPECT_EQ(doc_->m_legendRanges, numbers ? 5 : 3);
        if (numbers) {
            HRGN both = ::CreateRectRgnIndirect(&doc_->m_areas.GetAt(DOC_AREA_LEGEND)->m_rect);
            HRGN map = ::CreateRectRgnIndirect(&doc_->m_areas.GetAt(DOC_AREA_MAP)->m_rect);
            ::CombineRgn(both, both, map, RGN_OR);
            HRGN got = ::CreateRectRgn(0, 0, 0, 0);
            ::GetUpdateRgn(view_->m_hWnd, got, FALSE);
            EXPECT_TRUE(::EqualRgn(got, both));
            for (HRGN r : {both, map, got}) ::DeleteObject(r);
        } else {
            EXPECT_TRUE(UpdateRegionIs(nullptr));
        }
    }
}

// Cancel in the editor leaves the document; OK puts the edited items on the chosen
// domain as the map's theme.
TEST_F(ViewOptionsTest, TheEditedTableBecomesTheTheme) {
    SelectDomain("Alpha");
    Command(ID_MAP_DATA_TABLE_A);
    ASSERT_NE(g_editorSeen, nullptr) << "the editor was not run";
    EXPECT_EQ(doc_->m_dataTable->GetRowCount(), 0);
    EXPECT_FALSE(doc_->m_thematicShown);

    g_editorChange = [](CDataTableDialog &editor) {
        editor.m_names.Add("North");
        editor.m_values.Add("4");
        editor.m_labels.Add("cold");
        editor.m_names.Add("South");
        editor.m_values.Add("9");
        editor.m_labels.Add("");
        editor.m_itemCount = 2;
        editor.m_domainName = "Alpha";
    };
    Command(ID_MAP_DATA_TABLE_B);
    const CDataTable &table = *doc_->m_dataTable;
    ASSERT_EQ(table.GetRowCount(), 2);
    EXPECT_EQ(table.m_names[1], CString("South"));
    EXPECT_EQ(table.m_labels[0], CString("cold"));
    const int alpha = AppGetOverlayRegistry().IndexOf(AppGetOverlayRegistry().LookupDomain("Alpha"));
    EXPECT_EQ(table.m_domainIndex, alpha);
    EXPECT_TRUE(doc_->m_thematicShown);
    EXPECT_EQ(g_saveQueries, 0) << "no data of another domain were replaced";

    // Data of the base domain are shown: editing Alpha's offers to save them first, and
    // Cancel there keeps them.
    doc_->m_dataTable->m_domainIndex = AppGetOverlayRegistry().IndexOf(AppGetOverlayRegistry().LookupDomain(base_.c_str()));
    Command(ID_MAP_DATA_TABLE_B);
    EXPECT_EQ(g_saveQueries, 1);
    EXPECT_NE(doc_->m_dataTable->m_domainIndex, alpha);
    g_saveQueryAnswer = IDOK;
    Command(ID_MAP_DATA_TABLE_B);
    EXPECT_EQ(g_saveQueries, 2);
    EXPECT_EQ(doc_->m_dataTable->m_domainIndex, alpha);
}

// Saving before another domain's data replace the document's opens the editor on the
// document's data and their domain: Cancel there asks again; OK writes the edited items
// into that domain's section of the data file, and then the new data are the theme.
TEST_F(ViewOptionsTest, SavingBeforeAReplacementEditsTheOldDataIntoTheirSection) {
    // The data file starts empty: a section an earlier run wrote would change what is written.
    DeleteFileA(static_cast<LPCSTR>(DataFilePath()));
    COverlayRegistry &registry = AppGetOverlayRegistry();
    const int alpha = registry.IndexOf(registry.LookupDomain("Alpha"));
    const int base = registry.IndexOf(registry.LookupDomain(base_.c_str()));
    SelectDomain("Alpha");
    doc_->m_dataTable->AddRow("North", "4", "cold");
    doc_->m_dataTable->m_domainIndex = base;
    doc_->m_thematicShown = 1;

    std::vector<std::string> opened;  // each editor run: its domain and first item
    g_editorChange = [&](CDataTableDialog &editor) {
        opened.push_back(std::string(editor.m_domainName) + ":" +
                         (editor.m_names.GetSize() > 0 ? std::string(editor.m_names[0]) : std::string()));
        g_editorAnswer = IDOK;
        if (opened.size() > 3) {  // the write failed: end the loop, so the case fails rather than hangs
            g_editorAnswer = IDCANCEL;
            g_saveQueryAnswer = IDCANCEL;
            return;
        }
        if (opened.size() == 1) {  // the command's own run: Alpha's new data
            editor.m_names.RemoveAll();
            editor.m_values.RemoveAll();
            editor.m_labels.RemoveAll();
            editor.m_names.Add("South");
            editor.m_values.Add("9");
            editor.m_labels.Add("");
            editor.m_itemCount = 1;
            editor.m_domainName = "Alpha";
        } else if (opened.size() == 2) {
            g_editorAnswer = IDCANCEL;
        } else {
            editor.m_values[0] = "7";
        }
    };
    g_saveQueryAnswer = IDC_DATA_QUERY_SAVE;
    Command(ID_MAP_DATA_TABLE_A);
    const std::vector<std::string> expected = {":North", base_ + ":North", base_ + ":North"};
    EXPECT_EQ(opened, expected) << "the replaced data are shown on their own domain";
    EXPECT_EQ(g_saveQueries, 2) << "Cancel in the editor asks again";
    const std::string path = static_cast<LPCSTR>(DataFilePath());
    char item[200] = "";
    GetPrivateProfileStringA(base_.c_str(), "DATA1", "", item, sizeof item, path.c_str());
    EXPECT_STREQ(item, "North   7   cold");
    EXPECT_EQ(GetPrivateProfileIntA(base_.c_str(), "NumberOfItems", -1, path.c_str()), 1);
    ASSERT_EQ(doc_->m_dataTable->GetRowCount(), 1);
    EXPECT_EQ(doc_->m_dataTable->m_names[0], CString("South"));
    EXPECT_EQ(doc_->m_dataTable->m_domainIndex, alpha);
}

}  // namespace
