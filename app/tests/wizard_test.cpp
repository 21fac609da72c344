// The map-creation wizard's driver with scripted pages: the road through the pages by
// their exit codes, what each page is given, what the ending loads and applies, and
// the first theme's choice among several domains.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "app/datasectiondlg.h"
#include "app/dlgseam.h"
#include "app/tests/doctestenv.h"
#include "app/dialogs/themefields.h"
#include "app/dialogs/wizpages.h"

namespace {

using Strings = std::vector<std::string>;

enum Page { FIRST, LAYOUT, CHOICE, SECTIONS, FIELDS };
const char *const kPageNames[] = {"first", "layout", "choice", "sections", "fields"};

// One scripted run of a dialog: the code it answers and the choice it leaves.
struct Step {
    Page page;
    int code;
    int value = 0;                // first: selection; layout: layout; choice: choice; fields: position
    Strings domains = {"World"};  // first page: the domain chosen (none or one); sections: the name chosen
};

// Answers each dialog run with the next step and writes down what the dialog was
// given, one line a run. A run the script does not expect is a failure and Cancel,
// so that no road can loop for ever.
class Script {
public:
    explicit Script(std::vector<Step> steps) : steps_(std::move(steps)) {
        current_ = this;
        previous_ = AppSetDialogRunner(&Run);
    }
    ~Script() {
        AppSetDialogRunner(previous_);
        current_ = nullptr;
    }
    Script(const Script &) = delete;
    Script &operator=(const Script &) = delete;

    Strings seen;
    bool exhausted() const { return next_ == steps_.size(); }

private:
    static int Run(CDialog &dialog) { return current_->Answer(dialog); }

    int Answer(CDialog &dialog) {
        Page page;
        std::string line;
        if (auto *first = dynamic_cast<CWizardFirstPage *>(&dialog)) {
            page = FIRST;
            line = "first sel=" + std::to_string(first->GetSelection()) +
                   " name=" + static_cast<LPCSTR>(first->m_chosenName);
        } else if (auto *layout = dynamic_cast<CWizardLayoutPage *>(&dialog)) {
            page = LAYOUT;
            line = "layout " + std::to_string(layout->GetLayout()) +
                   " data=" + std::to_string(layout->m_nextEnabled);
        } else if (auto *choice = dynamic_cast<CWizardChoicePage *>(&dialog)) {
            page = CHOICE;
            line = "choice " + std::to_string(choice->GetChoice());
        } else if (auto *sections = dynamic_cast<CDataSectionChoiceDialog *>(&dialog)) {
            page = SECTIONS;
            line = "sections";
            for (int i = 0; i < sections->m_count; ++i) line += std::string(" ") + static_cast<LPCSTR>(sections->m_names[i]);
        } else if (auto *fields = dynamic_cast<CThemeFieldsDialog *>(&dialog)) {
            page = FIELDS;
            line = "fields";
            for (int index : fields->m_indices) line += " " + std::to_string(index);
        } else {
            ADD_FAILURE() << "an unexpected dialog ran";
            return IDCANCEL;
        }
        seen.push_back(line);
        if (next_ >= steps_.size()) {
            ADD_FAILURE() << "unscripted run: " << line;
            return IDCANCEL;
        }
        const Step &step = steps_[next_++];
        if (step.page != page) {
            ADD_FAILURE() << "expected the " << kPageNames[step.page] << " dialog, got: " << line;
            return IDCANCEL;
        }
        if (page == FIRST) {
            auto &first = static_cast<CWizardFirstPage &>(dialog);
            first.SetSelection(step.value);
            first.m_chosenName = step.domains.empty() ? "" : step.domains.front().c_str();
        } else if (page == LAYOUT) {
            static_cast<CWizardLayoutPage &>(dialog).SetLayout(step.value);
        } else if (page == CHOICE) {
            static_cast<CWizardChoicePage &>(dialog).SetChoice(step.value);
        } else if (page == SECTIONS) {
            static_cast<CDataSectionChoiceDialog &>(dialog).m_result = step.domains.front().c_str();
        } else {
            static_cast<CThemeFieldsDialog &>(dialog).m_position = step.value;
        }
        return step.code;
    }

    static inline Script *current_ = nullptr;
    std::vector<Step> steps_;
    size_t next_ = 0;
    AppDialogRunner previous_ = nullptr;
};

// Two registry domains, World and US States, with their first index files; a new map
// in a page of 400 by 300 with no layout applied yet.
class WizardTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        CRegistryDomain::FlushIndexCache();
        WriteDomainSection("World", "");
        Write("World", "Index1", apptest::DataFile("World.DB1"));
        WriteDomainSection("US States", "");
        Write("US States", "Index1", apptest::DataFile("USStates.DB1"));
        COverlayRegistry &registry = AppGetOverlayRegistry();
        world_ = registry.IndexOf(registry.FindDomain("World"));
        states_ = registry.IndexOf(registry.FindDomain("US States"));
        ASSERT_GE(world_, 0);
        ASSERT_GE(states_, 0);
        dataFile_ = configDir_ + "\\" + LoadStr(IDS_DATA_FILE);
        NewMap();
    }
    void TearDown() override {
        viewed_.reset();
        DeleteFileA(dataFile_.c_str());
        CRegistryDomain::FlushIndexCache();
        DocEnvironment::TearDown();
    }
    void NewMap() {
        viewed_ = std::make_unique<doctest::ViewedDoc>();
        doc().m_pageWidth = 400;
        doc().m_pageHeight = 300;
        doc().m_layoutPreset = 0;
        doc().m_dimension = 2;
    }
    void WriteData(const std::string &text) {
        std::ofstream out(dataFile_, std::ios::binary);
        out << text;
    }
    COrsyleDoc &doc() { return viewed_->doc(); }

    int world_ = -1, states_ = -1;
    std::string dataFile_;
    std::unique_ptr<doctest::ViewedDoc> viewed_;
};

const int kNext1 = IDC_WIZARD_FIRST_NEXT, kBack2 = IDC_WIZARD_LAYOUT_BACK, kNext2 = IDC_WIZARD_LAYOUT_NEXT,
          kBack3 = IDC_WIZARD_CHOICE_BACK;

// Without sample data (chosen and preferred) the ending selects the domains alone.
TEST_F(WizardTest, PagesFollowTheirExitCodes) {
    struct Case {
        const char *what;
        std::vector<Step> steps;
        Strings seen;
        int layout;  // 0: none applied
        int dimension;
        Strings selected;
        int setUps;  // raised by the driver and by selecting the domains
    } cases[] = {
        {"Finish on the first page applies no layout",
         {{FIRST, IDOK}},
         {"first sel=0 name="},
         0, 2, {"World"}, 2},
        {"Next, Back, Finish applies the layout chosen before Back",
         {{FIRST, kNext1}, {LAYOUT, kBack2, 5}, {FIRST, IDOK}},
         {"first sel=0 name=", "layout 1 data=0", "first sel=0 name=World"},
         5, 2, {"World"}, 3},
        {"Finish on the layout page applies its layout",
         {{FIRST, kNext1, 0, {"US States"}}, {LAYOUT, IDOK, 9}},
         {"first sel=0 name=", "layout 1 data=0"},
         9, 2, {"US States"}, 2},
        {"Next, Next, Finish takes the label choice and the layout",
         {{FIRST, kNext1}, {LAYOUT, kNext2, 4}, {CHOICE, IDOK, 1}},
         {"first sel=0 name=", "layout 1 data=0", "choice 1"},
         4, 1, {"World"}, 2},
        {"Next, Next, Finish without domains shows the layout page again",
         {{FIRST, kNext1, 0, {}}, {LAYOUT, kNext2, 4}, {CHOICE, IDOK, 1}, {LAYOUT, IDOK, 7}},
         {"first sel=0 name=", "layout 1 data=0", "choice 1", "layout 1 data=0"},
         7, 1, {}, 2},
        {"Back on the two-choice page: both choices are offered again",
         {{FIRST, kNext1}, {LAYOUT, kNext2, 6}, {CHOICE, kBack3, 1}, {LAYOUT, kNext2, 6}, {CHOICE, IDOK, 1}},
         {"first sel=0 name=", "layout 1 data=0", "choice 1", "layout 6 data=0", "choice 1"},
         6, 1, {"World"}, 2},
        {"Back twice: the first page comes with its domain, then Finish there",
         {{FIRST, kNext1, 0, {"US States"}}, {LAYOUT, kNext2, 3}, {CHOICE, kBack3, 1},
          {LAYOUT, kBack2, 8}, {FIRST, IDOK, 0, {"US States"}}},
         {"first sel=0 name=", "layout 1 data=0", "choice 1", "layout 3 data=0", "first sel=0 name=US States"},
         8, 1, {"US States"}, 3},
        {"another code on the first page runs it again",
         {{FIRST, 0}, {FIRST, IDOK}},
         {"first sel=0 name=", "first sel=0 name=World"},
         0, 2, {"World"}, 3},
        {"another code on the layout page runs it again",
         {{FIRST, kNext1}, {LAYOUT, 0, 3}, {LAYOUT, IDOK, 2}},
         {"first sel=0 name=", "layout 1 data=0", "layout 1 data=0"},
         2, 2, {"World"}, 2},
        {"another code on the two-choice page leads to the layout page",
         {{FIRST, kNext1}, {LAYOUT, kNext2, 3}, {CHOICE, 0, 1}, {LAYOUT, IDOK, 5}},
         {"first sel=0 name=", "layout 1 data=0", "choice 1", "layout 1 data=0"},
         5, 2, {"World"}, 2},
        {"Cancel on the first page", {{FIRST, IDCANCEL}}, {"first sel=0 name="}, 0, 2, {}, 1},
        {"Cancel on the layout page",
         {{FIRST, kNext1}, {LAYOUT, IDCANCEL, 4}},
         {"first sel=0 name=", "layout 1 data=0"},
         0, 2, {}, 1},
        {"Cancel on the two-choice page",
         {{FIRST, kNext1}, {LAYOUT, kNext2, 4}, {CHOICE, IDCANCEL, 1}},
         {"first sel=0 name=", "layout 1 data=0", "choice 1"},
         0, 2, {}, 1},
        {"a first page that cannot run ends as Cancel", {{FIRST, -1}}, {"first sel=0 name="}, 0, 2, {}, 1},
        {"a layout page that cannot run ends as Cancel",
         {{FIRST, kNext1}, {LAYOUT, -1, 4}},
         {"first sel=0 name=", "layout 1 data=0"},
         0, 2, {}, 1},
        {"a two-choice page that cannot run ends as Cancel",
         {{FIRST, kNext1}, {LAYOUT, kNext2, 4}, {CHOICE, -1, 1}},
         {"first sel=0 name=", "layout 1 data=0", "choice 1"},
         0, 2, {}, 1},
        {"a layout page whose set-up failed ends as Cancel",
         {{FIRST, kNext1}, {LAYOUT, IDABORT, 4}},
         {"first sel=0 name=", "layout 1 data=0"},
         0, 2, {}, 1},
    };
    prefs().SetInt(PREF_USE_SAMPLE_DATA, 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NewMap();
        doc().m_useSampleData = 0;
        {
            Script script(c.steps);
            doc().RunMapWizard();
            EXPECT_EQ(script.seen, c.seen);
            EXPECT_TRUE(script.exhausted());
        }
        EXPECT_EQ(doc().m_layoutPreset, c.layout);
        EXPECT_EQ(doc().m_dimension, c.dimension);
        EXPECT_EQ(doctest::Selected(doc()), c.selected);
        EXPECT_EQ(doc().m_setUpCount, c.setUps);
        EXPECT_EQ(doc().m_useSampleData, 0);
    }
}

// The use-sample-data choice goes from page to page and is the preference again after
// every ending; Cancel leaves the selected domains as they were.
TEST_F(WizardTest, TheSampleDataChoiceLastsOnlyWhileTheWizardRuns) {
    struct Case {
        const char *what;
        std::vector<Step> steps;
        Strings seen;
        Strings selected;
    } cases[] = {
        {"Cancel on the two-choice page",
         {{FIRST, kNext1, 1, {"World"}}, {LAYOUT, kNext2, 4}, {CHOICE, IDCANCEL, 1}},
         {"first sel=0 name=", "layout 1 data=1", "choice 1"},
         {"US States"}},
        {"Back gives the first page the choice it made",
         {{FIRST, kNext1, 1, {"World"}}, {LAYOUT, kBack2, 4}, {FIRST, IDCANCEL, 0}},
         {"first sel=0 name=", "layout 1 data=1", "first sel=1 name=World"},
         {"US States"}},
        {"Finish on the two-choice page takes the first page's choice",
         {{FIRST, kNext1, 1, {"World"}}, {LAYOUT, kNext2, 4}, {CHOICE, IDOK, 1}},
         {"first sel=0 name=", "layout 1 data=1", "choice 1"},
         {"US States", "World"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NewMap();
        prefs().SetInt(PREF_USE_SAMPLE_DATA, 0);
        doc().m_useSampleData = 0;
        doc().AddDomainByName("US States");
        {
            Script script(c.steps);
            doc().RunMapWizard();
            EXPECT_EQ(script.seen, c.seen);
            EXPECT_TRUE(script.exhausted());
        }
        EXPECT_EQ(doctest::Selected(doc()), c.selected);
        EXPECT_EQ(doc().m_useSampleData, 0) << "back to the preference";
    }
}

// The first page chooses one domain; several come from elsewhere. With two domains
// whose sections hold data, loading brings up the section choice and the theme the
// theme fields dialog; the theme is the domain chosen in the second.
TEST_F(WizardTest, TwoDataSectionsBringUpTheSectionChoiceThenTheThemeFields) {
    WriteData(
        "[World]\r\nNumberOfItems=2\r\nDATA1=France   10\r\nDATA2=Spain   20\r\n"
        "[US States]\r\nNumberOfItems=3\r\nDATA1=Texas   1\r\nDATA2=Ohio   2\r\nDATA3=Maine   3\r\n");
    const std::string offered = "fields " + std::to_string(world_) + " " + std::to_string(states_);
    const CString names[] = {"World", "US States"};
    struct Case {
        const char *what;
        int fieldsCode;
        int position;
        int rows;
        int theme;  // registry index, -1: no theme
    } cases[] = {
        {"the second entry", IDOK, 1, 3, states_},
        {"the first entry", IDOK, 0, 3, world_},
        {"Cancel themes nothing", IDCANCEL, 1, 3, -1},
        {"a position past the list themes nothing", IDOK, 2, 3, -1},
        {"a negative position themes nothing", IDOK, -1, 3, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NewMap();
        {
            Script script({{SECTIONS, IDOK, 0, {"US States"}}, {FIELDS, c.fieldsCode, c.position}});
            ASSERT_TRUE(doc().LoadThematicData(2, names, doc().m_dimension));
            doc().BuildWizardTheme(2, names);
            EXPECT_EQ(script.seen, (Strings{"sections World US States", offered}));
            EXPECT_TRUE(script.exhausted());
        }
        EXPECT_EQ(doctest::Selected(doc()), (Strings{"World", "US States"}));
        EXPECT_EQ(doc().m_dataTable->GetRowCount(), c.rows);
        const COverlayRegistry &registry = AppGetOverlayRegistry();
        EXPECT_EQ(doc().m_dataState, c.theme < 0 ? nullptr : registry.GetAt(c.theme));
        EXPECT_EQ(doc().m_thematicShown != 0, c.theme >= 0);
        if (c.theme >= 0) {
            EXPECT_EQ(doc().m_dataTable->m_domainIndex, c.theme);
        }
    }
}

// With sample data the wizard loads its one domain's section and themes it unasked.
TEST_F(WizardTest, SampleDataOfTheChosenDomainAreThemedUnasked) {
    WriteData("[US States]\r\nNumberOfItems=2\r\nDATA1=Texas   1\r\nDATA2=Ohio   2\r\n");
    prefs().SetInt(PREF_USE_SAMPLE_DATA, 0);
    doc().m_useSampleData = 0;
    {
        Script script({{FIRST, IDOK, 1, {"US States"}}});
        doc().RunMapWizard();
        EXPECT_TRUE(script.exhausted());
    }
    EXPECT_EQ(doctest::Selected(doc()), (Strings{"US States"}));
    EXPECT_EQ(doc().m_dataTable->GetRowCount(), 2);
    EXPECT_EQ(doc().m_dataState, AppGetOverlayRegistry().GetAt(states_));
    EXPECT_EQ(doc().m_useSampleData, 0) << "back to the preference";
}

// Only registry domains are offered for the theme; a single one is taken unasked.
TEST_F(WizardTest, TheThemeFieldsDialogOffersOnlyKnownDomains) {
    struct Case {
        const char *what;
        Strings names;
        std::vector<Step> steps;
        Strings seen;
        const char *theme;  // null: none
    } cases[] = {
        {"one known among unknowns", {"Atlantis", "World", "Lemuria"}, {}, {}, "World"},
        {"two known among unknowns",
         {"Atlantis", "US States", "World"},
         {{FIELDS, IDOK, 1}},
         {"fields " + std::to_string(states_) + " " + std::to_string(world_)},
         "World"},
        {"none known", {"Atlantis", "Lemuria"}, {}, {}, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        NewMap();
        doc().m_dataTable->AddRow("Texas", "1", "");
        std::vector<CString> names;
        for (const std::string &n : c.names) names.emplace_back(n.c_str());
        {
            Script script(c.steps);
            doc().BuildWizardTheme(static_cast<int>(names.size()), names.data());
            EXPECT_EQ(script.seen, c.seen);
            EXPECT_TRUE(script.exhausted());
        }
        COverlayRegistry &registry = AppGetOverlayRegistry();
        EXPECT_EQ(doc().m_dataState, c.theme == nullptr ? nullptr : registry.FindDomain(c.theme));
    }
}

// Unscripted, the real first page comes up and OK is pressed on it: the wizard ends
// with the registry's first domain. Several domains give the theme to the one chosen
// in the theme fields dialog.
TEST_F(WizardTest, TheUnscriptedWizardFinishesWithTheBaseDomain) {
    prefs().SetInt(PREF_USE_SAMPLE_DATA, 1);
    doc().m_useSampleData = 0;
    doc().RunMapWizard();
    EXPECT_EQ(doctest::Selected(doc()), (Strings{"World"}));
    EXPECT_EQ(doc().m_layoutPreset, 0);
    EXPECT_EQ(doc().m_useSampleData, 1);

    doc().m_dataTable->AddRow("Texas", "1", "");
    const CString two[] = {"US States", "World"};
    // The theme fields dialog is a real one: its answer, the first entry, is scripted.
    Script script({{FIELDS, IDOK, 0}});
    doc().BuildWizardTheme(2, two);
    EXPECT_TRUE(script.exhausted());
    EXPECT_EQ(doc().m_dataState, AppGetOverlayRegistry().GetAt(states_));
}

}  // namespace
