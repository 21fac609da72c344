// The map-creation wizard's pages run for real under the display, driven by posted
// clicks, double clicks and keys: what each page lists and selects, its exit codes,
// the layout grid's keys, the two-choice page's keys, the file check of the chosen
// domain; then the wizard driver with these pages. Pictures of the pages are kept in
// the test's work folder for review.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "app/tests/doctestenv.h"
#include "app/tests/viewcmdtest.h"
#include "app/tests/pagescript.h"
#include "testsupport/surface.h"
#include "base/base.h"
#include "app/dialogs/wizpages.h"

namespace {

using pagescript::Click;
using pagescript::DoubleClick;
using pagescript::Item;
using pagescript::Key;
using pagescript::Run;
using pagescript::Script;
using pagescript::Text;
using Strings = std::vector<std::string>;

Strings ListEntries(HWND list) {
    Strings out;
    const int n = static_cast<int>(::SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        char text[256] = "";
        ::SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        out.push_back(text);
    }
    return out;
}

int ListSelection(HWND list) { return static_cast<int>(::SendMessageA(list, LB_GETCURSEL, 0, 0)); }

// Types into a field as the edit control reports it.
void Type(HWND edit, const char *text) { ::SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text)); }

// Keeps a picture of the window for review.
void Keep(CWnd &w, const std::string &name) {
    // A modal page is shown once its message loop first goes idle: show it now.
    HWND top = ::GetAncestor(w.GetSafeHwnd(), GA_ROOT);
    if (!::IsWindowVisible(top)) ::ShowWindow(top, SW_SHOW);
    ::RedrawWindow(top, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    RECT r;
    ::GetClientRect(w.GetSafeHwnd(), &r);
    testsupport::DibSurface surface(r.right, r.bottom);
    if (testsupport::CaptureWindow(w.GetSafeHwnd(), surface))
        surface.saveBmp(apptest::WorkDir() + "\\" + name + ".bmp");
}

// The catalogue lists Alpha, Beta, Alpha again and Gamma; only Beta has files.
class WizardPagesTest : public doctest::DocEnvironment {
protected:
    void SetUp() override {
        DocEnvironment::SetUp();
        if (HasFatalFailure()) return;
        WriteDomainSection("Alpha", "");
        WriteDomainSection("Gamma", "");
        WriteDomainList({"Alpha", "Beta", "Alpha", "Gamma"}, 4);
        AppGetOverlayRegistry().Load();
        viewed_ = std::make_unique<doctest::ViewedDoc>();
        doc().m_pageWidth = 400;
        doc().m_pageHeight = 300;
        doc().m_layoutPreset = 0;
    }
    void TearDown() override {
        viewed_.reset();
        DocEnvironment::TearDown();
    }
    COrsyleDoc &doc() { return viewed_->doc(); }
    // Beta's overlays: three files of which `missing` are not there.
    std::vector<std::string> BetaFiles(int missing) {
        std::vector<std::string> files;
        for (int i = 0; i < 3; ++i) {
            const std::string path = work_ + "\\beta" + std::to_string(i) + ".zr";
            DeleteFileA(path.c_str());
            if (i >= missing) apptest::WriteText(path, "x");
            files.push_back(path);
        }
        WriteDomainSection("Beta", "");
        WriteDomain("Beta", files);
        return files;
    }

    std::unique_ptr<doctest::ViewedDoc> viewed_;
};

TEST_F(WizardPagesTest, FirstPageListsEachDomainOnceFromTheMapsOwnAndTypingSelects) {
    BetaFiles(0);
    doc().AddDomainByName("Beta");
    CWizardFirstPage page(doc().m_selection);
    Strings listed;
    std::vector<int> selections;
    std::string typed;
    testsupport::MessageBoxRecorder boxes;
    Script script({{{[&](CWnd &w) {
                         HWND list = Item(w, IDC_WIZ_LIST);
                         listed = ListEntries(list);
                         selections.push_back(ListSelection(list));
                         Type(Item(w, IDC_WIZ_NAME), "gAm");
                         selections.push_back(ListSelection(list));
                         typed = Text(Item(w, IDC_WIZ_NAME));
                         Type(Item(w, IDC_WIZ_NAME), "Zeta");
                         selections.push_back(ListSelection(list));
                         Keep(w, "wizard_first");
                         // Two clicks bring the check state back.
                         Click(w, IDC_WIZ_SAMPLE_DATA);
                         Click(w, IDC_WIZ_SAMPLE_DATA);
                     },
                     // A name no entry begins with is refused; the first letters of one
                     // take it.
                     [](CWnd &w) { Click(w, IDOK); },
                     [&](CWnd &w) {
                         selections.push_back(::IsWindow(w.GetSafeHwnd()) ? ListSelection(Item(w, IDC_WIZ_LIST)) : -9);
                         Type(Item(w, IDC_WIZ_NAME), "gAm");
                     },
                     [](CWnd &w) { Click(w, IDOK); }}},
                   // The same object again opens on the entry chosen last time.
                   {{[&](CWnd &w) {
                        selections.push_back(ListSelection(Item(w, IDC_WIZ_LIST)));
                        typed = Text(Item(w, IDC_WIZ_NAME));
                        Click(w, IDCANCEL);
                    }}}});
    page.SetSelection(0);
    EXPECT_EQ(AppRunDialog(page), IDOK);
    EXPECT_EQ(listed, (Strings{"Alpha", "Beta", "Gamma"})) << "a name twice is listed once";
    EXPECT_EQ(selections, (std::vector<int>{1, 2, 2, 2})) << "the map's own domain chosen first";
    EXPECT_EQ(typed, "gAm") << "the typed text stays";
    ASSERT_EQ(boxes.boxes().size(), 1u);
    CString unknown;
    AfxFormatString1(unknown, IDS_DOMAIN_NAME_UNKNOWN, "Zeta");
    EXPECT_EQ(boxes.boxes()[0].text, std::string(unknown));
    boxes.clear();
    EXPECT_EQ(page.GetSelection(), 0);
    EXPECT_EQ(std::string(page.m_chosenName), "Gamma");
    EXPECT_EQ(page.m_rememberedIndex, 2);
    EXPECT_EQ(page.m_accepted, 1);

    EXPECT_EQ(AppRunDialog(page), IDCANCEL);
    EXPECT_EQ(selections.back(), 2);
    EXPECT_EQ(typed, "Gamma");
    EXPECT_TRUE(script.exhausted());
}

// One message box per missing file; the page stays open until a domain passes.
TEST_F(WizardPagesTest, FirstPageChecksTheChosenDomainsFiles) {
    const std::vector<std::string> files = BetaFiles(2);
    // Overlay keys of five digits are read too.
    const std::string distant = work_ + "\\far_overlay_with_a_name_well_beyond_sixty_characters_in_all.zr";
    Write("Beta", "ZrFiles", "12345");
    Write("Beta", "ZrFile12345", distant);
    testsupport::MessageBoxRecorder boxes;
    int afterFailure = -1;
    // A click on an entry: the list tells its page.
    auto choose = [](CWnd &w, int entry) {
        ::SendMessageA(Item(w, IDC_WIZ_LIST), LB_SETCURSEL, entry, 0);
        ::SendMessageA(w.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDC_WIZ_LIST, LBN_SELCHANGE),
                       reinterpret_cast<LPARAM>(Item(w, IDC_WIZ_LIST)));
    };
    Script script({{{[&](CWnd &w) {
                         choose(w, 1);
                         Click(w, IDOK);
                     },
                     [&](CWnd &w) {
                         afterFailure = ::IsWindow(w.GetSafeHwnd());
                         choose(w, 0);
                         Click(w, IDC_WIZARD_FIRST_NEXT);
                     }}}});
    CWizardFirstPage page(doc().m_selection);
    EXPECT_EQ(AppRunDialog(page), IDC_WIZARD_FIRST_NEXT);
    EXPECT_EQ(afterFailure, TRUE) << "the page stays open";
    const std::string prefix = std::string(LoadStr(IDS_DOMAIN_FILE_MISSING)) + "      \t\t\t\t\t";
    Strings seen;
    for (const auto &b : boxes.boxes()) {
        seen.push_back(b.text);
        EXPECT_EQ(b.caption, b.text.substr(prefix.size()));
        EXPECT_EQ(b.style, static_cast<UINT>(MB_OK | MB_ICONEXCLAMATION));
    }
    EXPECT_EQ(seen, (Strings{prefix + files[0], prefix + files[1], prefix + distant}));
    EXPECT_EQ(std::string(page.m_chosenName), "Alpha");
    EXPECT_TRUE(script.exhausted());
}

// Every way out of the three pages and the code it ends with.
TEST_F(WizardPagesTest, ExitCodes) {
    struct Case {
        const char *what;
        int page;  // 0 first, 1 layout, 2 choice
        std::function<void(CWnd &)> act;
        int code;
    } cases[] = {
        {"first: OK", 0, [](CWnd &w) { Click(w, IDOK); }, IDOK},
        {"first: Next", 0, [](CWnd &w) { Click(w, IDC_WIZARD_FIRST_NEXT); }, IDC_WIZARD_FIRST_NEXT},
        {"first: double click on an entry", 0,
         [](CWnd &w) {
             ::PostMessageA(w.GetSafeHwnd(), WM_COMMAND, MAKEWPARAM(IDC_WIZ_LIST, LBN_DBLCLK),
                            reinterpret_cast<LPARAM>(Item(w, IDC_WIZ_LIST)));
         },
         IDC_WIZARD_FIRST_NEXT},
        {"first: Cancel", 0, [](CWnd &w) { Click(w, IDCANCEL); }, IDCANCEL},
        {"first: Escape", 0, [](CWnd &) { Key(VK_ESCAPE); }, IDCANCEL},
        {"layout: OK", 1, [](CWnd &w) { Click(w, IDOK); }, IDOK},
        {"layout: Next", 1, [](CWnd &w) { Click(w, IDC_WIZARD_LAYOUT_NEXT); }, IDC_WIZARD_LAYOUT_NEXT},
        {"layout: Back", 1, [](CWnd &w) { Click(w, IDC_WIZARD_LAYOUT_BACK); }, IDC_WIZARD_LAYOUT_BACK},
        {"layout: Cancel", 1, [](CWnd &w) { Click(w, IDCANCEL); }, IDCANCEL},
        {"choice: OK", 2, [](CWnd &w) { Click(w, IDOK); }, IDOK},
        {"choice: Back", 2, [](CWnd &w) { Click(w, IDC_WIZARD_CHOICE_BACK); }, IDC_WIZARD_CHOICE_BACK},
        {"choice: Cancel", 2, [](CWnd &w) { Click(w, IDCANCEL); }, IDCANCEL},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Script script({{{c.act}}});
        std::unique_ptr<CDialog> page;
        if (c.page == 0) page = std::make_unique<CWizardFirstPage>(doc().m_selection);
        if (c.page == 1) page = std::make_unique<CWizardLayoutPage>();
        if (c.page == 2) page = std::make_unique<CWizardChoicePage>();
        EXPECT_EQ(AppRunDialog(*page), c.code);
        EXPECT_TRUE(script.exhausted());
    }
}

// Arrow keys on the focused layout button move through the column-major grid.
TEST_F(WizardPagesTest, LayoutGridKeys) {
    struct Case {
        int from;
        UINT key;
        int to;
    } cases[] = {{5, VK_LEFT, 2}, {5, VK_UP, 4},    {5, VK_RIGHT, 8}, {5, VK_DOWN, 6},  {7, VK_RIGHT, 7},
                 {1, VK_UP, 1},   {1, VK_LEFT, 1},  {9, VK_DOWN, 9},  {3, VK_DOWN, 3},  {3, VK_RIGHT, 6},
                 {5, 'A', 5},     {0, VK_RIGHT, 0}, {12, VK_LEFT, 12}};
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.from) + " key " + std::to_string(c.key));
        CWizardLayoutPage page;
        page.SetLayout(c.from);
        int focus = -1;
        std::string text;
        Script script({{{[&](CWnd &) { Key(c.key); },
                         [&](CWnd &w) {
                             focus = ::GetDlgCtrlID(::GetFocus());
                             text = Text(Item(w, IDC_WIZ_LAYOUT_TEXT));
                             Click(w, IDCANCEL);
                         }}}});
        EXPECT_EQ(AppRunDialog(page), IDCANCEL);
        EXPECT_EQ(page.m_layout, c.to);
        if (c.to >= 1 && c.to <= 9) {
            EXPECT_EQ(focus, CWizardLayoutPage::ButtonId(c.to));
            const UINT texts[] = {61479, 61482, 61486, 61483, 61478, 61481, 61485, 61480, 61477};
            EXPECT_EQ(text, LoadStr(texts[c.to - 1]));
        } else {
            EXPECT_EQ(text, "") << "a layout outside the grid shows no description";
        }
    }
}

// A click chooses; a double click closes with Next even while Next is disabled.
TEST_F(WizardPagesTest, LayoutClicksAndDoubleClicks) {
    CWizardLayoutPage page;
    EXPECT_EQ(page.GetLayout(), 1);
    page.SetLayout(0);
    EXPECT_EQ(page.GetLayout(), 1) << "0 reads as 1";
    BOOL nextEnabled = TRUE;
    Script script({{{[&](CWnd &w) {
                         nextEnabled = ::IsWindowEnabled(Item(w, IDC_WIZARD_LAYOUT_NEXT));
                         Click(w, 1230);
                     },
                     [&](CWnd &w) {
                         EXPECT_EQ(page.m_layout, 6);
                         EXPECT_EQ(Text(Item(w, IDC_WIZ_LAYOUT_TEXT)), LoadStr(61481));
                         Keep(w, "wizard_layout");
                         DoubleClick(Item(w, 1232));
                     }}}});
    EXPECT_EQ(AppRunDialog(page), IDC_WIZARD_LAYOUT_NEXT);
    EXPECT_FALSE(nextEnabled) << "next enabled is 0";
    EXPECT_EQ(page.GetLayout(), 8);

    CWizardLayoutPage enabled;
    enabled.m_nextEnabled = 1;
    Script again({{{[&](CWnd &w) {
        nextEnabled = ::IsWindowEnabled(Item(w, IDC_WIZARD_LAYOUT_NEXT));
        Click(w, IDOK);
    }}}});
    EXPECT_EQ(AppRunDialog(enabled), IDOK);
    EXPECT_TRUE(nextEnabled);
}

TEST_F(WizardPagesTest, ChoicePageKeysAndDoubleClicks) {
    struct Case {
        const char *what;
        int start;  // 0: not set
        std::vector<UINT> keys;
        int choice;
        int focus;
    } cases[] = {
        {"unset: the first button", 0, {}, 1, IDC_WIZ_CHOICE_1},
        {"right then left", 0, {VK_RIGHT, VK_LEFT}, 1, IDC_WIZ_CHOICE_1},
        {"right", 0, {VK_RIGHT}, 2, IDC_WIZ_CHOICE_2},
        {"up and down change nothing", 0, {VK_UP, VK_DOWN}, 1, IDC_WIZ_CHOICE_1},
        {"set to 2: the second button; right does nothing", 2, {VK_RIGHT}, 2, IDC_WIZ_CHOICE_2},
        {"a choice other than 1 goes left to 1", 7, {VK_LEFT}, 1, IDC_WIZ_CHOICE_1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        CWizardChoicePage page;
        if (c.start != 0) page.SetChoice(c.start);
        int focus = -1;
        std::vector<std::function<void(CWnd &)>> steps;
        for (UINT k : c.keys) steps.push_back([k](CWnd &) { Key(k); });
        steps.push_back([&](CWnd &w) {
            focus = ::GetDlgCtrlID(::GetFocus());
            if (c.keys.empty()) Keep(w, "wizard_choice");
            Click(w, IDOK);
        });
        Script script({pagescript::Run(steps)});
        EXPECT_EQ(AppRunDialog(page), IDOK);
        EXPECT_EQ(page.GetChoice(), c.choice);
        EXPECT_EQ(focus, c.focus);
    }
    for (int button : {IDC_WIZ_CHOICE_1, IDC_WIZ_CHOICE_2}) {
        CWizardChoicePage page;
        page.SetChoice(button == IDC_WIZ_CHOICE_1 ? 2 : 1);
        Script script({{{[button](CWnd &w) { DoubleClick(Item(w, button)); }}}});
        EXPECT_EQ(AppRunDialog(page), IDOK);
        EXPECT_EQ(page.GetChoice(), button == IDC_WIZ_CHOICE_1 ? 1 : 2);
    }
}

// ---- The driver with the real pages ----------------------------------------------------

TEST_F(WizardPagesTest, NextBackFinishAppliesTheLayoutChosenBeforeBack) {
    Script script({{{[](CWnd &w) { Click(w, IDC_WIZARD_FIRST_NEXT); }}},
                   {{[](CWnd &w) { Click(w, 1229); }, [](CWnd &w) { Click(w, IDC_WIZARD_LAYOUT_BACK); }}},
                   {{[](CWnd &w) { Click(w, IDOK); }}}});
    doc().RunMapWizard();
    EXPECT_EQ(script.codes, (std::vector<int>{IDC_WIZARD_FIRST_NEXT, IDC_WIZARD_LAYOUT_BACK, IDOK}));
    EXPECT_EQ(doc().m_layoutPreset, 5);
    EXPECT_EQ(doctest::Selected(doc()), (Strings{"Alpha"}));
}

// Run again on a map that shows every domain, the first page lists them all and starts
// from the map's own (the last added): it once had none to offer and only asked for a
// domain. Finish keeps the map as it was, its domain not added a second time.
TEST_F(WizardPagesTest, OnAMapTheFirstPageStartsFromTheMapsDomain) {
    for (const char *name : {"Alpha", "Beta", "Gamma"}) doc().AddDomainByName(name);
    testsupport::MessageBoxRecorder boxes;
    int listed = -1;
    std::string chosen;
    Script script({{{[&](CWnd &w) {
                       listed = static_cast<int>(::SendMessageA(Item(w, IDC_WIZ_LIST), LB_GETCOUNT, 0, 0));
                       chosen = Text(Item(w, IDC_WIZ_NAME));
                       Click(w, IDOK);
                   }}}});
    prefs().SetInt(PREF_USE_SAMPLE_DATA, 1);
    doc().m_useSampleData = 1;
    doc().RunMapWizard();
    EXPECT_EQ(listed, 3);
    EXPECT_EQ(chosen, "Gamma");
    EXPECT_EQ(script.codes, std::vector<int>{IDOK});
    EXPECT_TRUE(boxes.boxes().empty());
    EXPECT_EQ(doctest::Selected(doc()), (Strings{"Alpha", "Beta", "Gamma"}));
}

// The wizard's first page as the user met it: a name no domain has ("Narnia") typed
// and OK pressed made a map of the list's first domain. Now it gets a message and the
// page stays; an empty name too; the name of a domain then makes the map of that one.
TEST_F(WizardPagesTest, ANameNoDomainHasMakesNoMap) {
    testsupport::MessageBoxRecorder boxes;
    std::vector<BOOL> open;
    Script script({{{[](CWnd &w) { Type(Item(w, IDC_WIZ_NAME), "Narnia"); },
                     [](CWnd &w) { Click(w, IDOK); },
                     [&](CWnd &w) {
                         open.push_back(::IsWindow(w.GetSafeHwnd()));
                         Type(Item(w, IDC_WIZ_NAME), "");
                     },
                     [](CWnd &w) { Click(w, IDOK); },
                     [&](CWnd &w) {
                         open.push_back(::IsWindow(w.GetSafeHwnd()));
                         Type(Item(w, IDC_WIZ_NAME), "GAMMA");
                     },
                     [](CWnd &w) { Click(w, IDOK); }}}});
    doc().m_useSampleData = 0;
    doc().RunMapWizard();
    EXPECT_EQ(open, (std::vector<BOOL>{TRUE, TRUE}));
    CString unknown;
    AfxFormatString1(unknown, IDS_DOMAIN_NAME_UNKNOWN, "Narnia");
    Strings seen;
    for (const auto &b : boxes.boxes()) seen.push_back(b.text);
    boxes.clear();
    EXPECT_EQ(seen, (Strings{std::string(unknown), std::string(LoadStr(IDS_DOMAIN_NAME_EMPTY))}));
    EXPECT_EQ(script.codes, std::vector<int>{IDOK});
    EXPECT_EQ(doctest::Selected(doc()), Strings{"Gamma"});
}

TEST_F(WizardPagesTest, CancelOnTheThirdPageKeepsTheSelectionAndResetsTheSampleDataChoice) {
    doc().AddDomainByName("Gamma");
    prefs().SetInt(PREF_USE_SAMPLE_DATA, 0);
    doc().m_useSampleData = 1;
    BOOL nextEnabled = FALSE;
    Script script({{{[](CWnd &w) { Click(w, IDC_WIZARD_FIRST_NEXT); }}},
                   {{[&](CWnd &w) {
                       nextEnabled = ::IsWindowEnabled(Item(w, IDC_WIZARD_LAYOUT_NEXT));
                       Click(w, IDC_WIZARD_LAYOUT_NEXT);
                   }}},
                   {{[](CWnd &w) { Click(w, IDCANCEL); }}}});
    doc().RunMapWizard();
    EXPECT_TRUE(nextEnabled) << "the sample-data choice enables Next";
    EXPECT_EQ(script.codes, (std::vector<int>{IDC_WIZARD_FIRST_NEXT, IDC_WIZARD_LAYOUT_NEXT, IDCANCEL}));
    EXPECT_EQ(doctest::Selected(doc()), (Strings{"Gamma"}));
    EXPECT_EQ(doc().m_useSampleData, 0);
}

// A page whose template is missing cannot run: the wizard ends as on Cancel.
TEST_F(WizardPagesTest, AMissingPageTemplateEndsTheWizard) {
    Script script({{{[](CWnd &w) { Click(w, IDC_WIZARD_FIRST_NEXT); }}},
                   {{}, [](CWnd &window) {
                        auto &page = dynamic_cast<CDialog &>(window);
                        page.m_lpszTemplateName = MAKEINTRESOURCEA(9999);
                        return page.DoModal();
                    }}});
    doc().RunMapWizard();
    EXPECT_EQ(script.codes, (std::vector<int>{IDC_WIZARD_FIRST_NEXT, -1}));
    EXPECT_TRUE(script.exhausted());
    EXPECT_TRUE(doctest::Selected(doc()).empty());
    EXPECT_EQ(doc().m_layoutPreset, 0);
}


// ---- Map > Wizard... on a map ---------------------------------------------------------

// A map of the shipped US states in a view, and sample data for four states, each with
// its census region as label.
class MenuWizardTest : public viewcmdtest::ViewFixture {
protected:
    void SetUp() override {
        ViewFixture::SetUp();
        if (HasFatalFailure()) return;
        const std::string data = doctest::SourceDir() + "/data/";
        doctest::UseEngineFiles(data);
        WriteDomainSection("US States", data + "USStates.zr", data + "USStates.DB2");
        Write("US States", "Index1", data + "USStates.DB1");
        CRegistryDomain::FlushIndexCache();
        AppGetOverlayRegistry().FindDomain("US States");
        dataFile_ = configDir_ + "\\" + LoadStr(IDS_DATA_FILE);
        std::ofstream(dataFile_, std::ios::binary)
            << "[US States]\r\nNumberOfItems=4\r\nDATA1=Texas   10   South\r\nDATA2=California   40   West\r\n"
               "DATA3=Montana   70   West\r\nDATA4=Maine   95   Northeast\r\n";
    }
    void TearDown() override {
        DropView();
        DeleteFileA(dataFile_.c_str());
        CRegistryDomain::FlushIndexCache();
        doctest::ForgetEngineFiles();
        ViewFixture::TearDown();
    }
    std::string dataFile_;
};

// Hatch lines in a picture: black pixels with one other colour on both sides across
// the line, by the line's direction. Outlines, with different colours on their two
// sides, do not count; with `over`, only lines over that colour do.
struct HatchLines {
    int horizontal = 0, vertical = 0, diagonal = 0;
    int all() const { return horizontal + vertical + diagonal; }
};

HatchLines FindHatchLines(const testsupport::DibSurface &picture, COLORREF over = CLR_INVALID) {
    HatchLines found;
    const COLORREF black = RGB(0, 0, 0);
    auto across = [&](COLORREF a, COLORREF b) { return a == b && a != black && (over == CLR_INVALID || a == over); };
    for (int y = 1; y + 1 < picture.height(); ++y) {
        for (int x = 1; x + 1 < picture.width(); ++x) {
            if (picture.pixel(x, y) != black) continue;
            const bool upDown = across(picture.pixel(x, y - 1), picture.pixel(x, y + 1));
            const bool leftRight = across(picture.pixel(x - 1, y), picture.pixel(x + 1, y));
            if (upDown && leftRight) ++found.diagonal;
            else if (upDown) ++found.horizontal;
            else if (leftRight) ++found.vertical;
        }
    }
    return found;
}

// A bitmap's own pixels.
void CopyBitmap(HBITMAP bitmap, std::unique_ptr<testsupport::DibSurface> &into) {
    BITMAP info = {};
    if (bitmap == nullptr || ::GetObjectA(bitmap, sizeof info, &info) == 0) return;
    into = std::make_unique<testsupport::DibSurface>(info.bmWidth, info.bmHeight);
    HDC source = ::CreateCompatibleDC(into->dc());
    HGDIOBJ old = ::SelectObject(source, bitmap);
    ::BitBlt(into->dc(), 0, 0, info.bmWidth, info.bmHeight, source, 0, 0, SRCCOPY);
    ::SelectObject(source, old);
    ::DeleteDC(source);
}

// What a choice button of the Labels page holds and shows: the hatch lines of its up,
// down and focus bitmaps, those of its picture as drawn, and the text under it.
struct ChoiceShown {
    std::vector<int> held;  // lines of each bitmap, -1 for one missing
    std::vector<int> kinds;  // directions the up bitmap's lines take
    int drawn = -1;
    std::string caption;
};

ChoiceShown ShownChoice(CWnd &page, int id) {
    ChoiceShown shown;
    HWND button = Item(page, id);
    if (auto *pictures = dynamic_cast<CBitmapButton *>(CWnd::FromHandlePermanent(button))) {
        for (CBitmap *bitmap : {&pictures->m_bitmap, &pictures->m_bitmapSel, &pictures->m_bitmapFocus}) {
            std::unique_ptr<testsupport::DibSurface> pixels;
            CopyBitmap(static_cast<HBITMAP>(bitmap->GetSafeHandle()), pixels);
            shown.held.push_back(pixels != nullptr ? FindHatchLines(*pixels).all() : -1);
            if (pixels == nullptr || bitmap != &pictures->m_bitmap) continue;
            const HatchLines up = FindHatchLines(*pixels);
            for (const int n : {up.horizontal, up.vertical, up.diagonal}) shown.kinds.push_back(n > 0);
        }
    }
    RECT r = {};
    ::GetClientRect(button, &r);
    testsupport::DibSurface picture(r.right, r.bottom);
    if (testsupport::CaptureWindow(button, picture)) shown.drawn = FindHatchLines(picture).all();
    RECT b = {};
    ::GetWindowRect(button, &b);
    for (HWND c = ::GetWindow(page.GetSafeHwnd(), GW_CHILD); c != nullptr; c = ::GetWindow(c, GW_HWNDNEXT)) {
        char cls[16] = "";
        ::GetClassNameA(c, cls, sizeof cls);
        RECT t = {};
        ::GetWindowRect(c, &t);
        if (lstrcmpiA(cls, "Static") == 0 && std::abs(t.left - b.left) <= 2 && t.top >= b.bottom) shown.caption = Text(c);
    }
    return shown;
}

// Map > Wizard... on a map of the US states: the first page starts from US States (it
// once left the map's own domain out), and the Labels page's pictures match the texts
// under them (the labelled map once stood over "Leave out"): over "Leave out" regions
// in plain colours, over "Use labels" the same regions hatched, each category its own
// way. Finish with "Use labels" hatches each state by its label's category, the West
// states alike, and the legend lists the categories; with "Leave out" the states are
// plain and the legend lists the ranges alone. The map keeps US States once.
// menuwizard_*.bmp show the views.
TEST_F(MenuWizardTest, TheWizardStartsFromTheMapsDomainAndItsLabelsPicturesMatchTheirChoices) {
    struct State {
        const char *name, *label;
    };
    const std::vector<State> states = {
        {"Texas", "South"}, {"California", "West"}, {"Montana", "West"}, {"Maine", "Northeast"}};
    const Strings categories = {"South", "West", "Northeast"};
    for (const int choice : {IDC_WIZ_CHOICE_1, IDC_WIZ_CHOICE_2}) {
        const bool use = choice == IDC_WIZ_CHOICE_2;
        SCOPED_TRACE(use ? "Use labels" : "Leave out");
        ASSERT_TRUE(MakeView());
        SelectDomain("US States");
        doc_->m_setUpCount = 1;
        doc_->m_useSampleData = 1;
        std::string entry, name;
        ChoiceShown first, second;
        Script script({{{[&](CWnd &w) {
                           HWND list = Item(w, IDC_WIZ_LIST);
                           entry = ListEntries(list).at(static_cast<size_t>(std::max(0, ListSelection(list))));
                           name = Text(Item(w, IDC_WIZ_NAME));
                           Click(w, IDC_WIZARD_FIRST_NEXT);
                       }}},
                       {{[](CWnd &w) { Click(w, IDC_WIZARD_LAYOUT_NEXT); }}},
                       {{[&](CWnd &w) {
                            Keep(w, use ? "menuwizard_labels_page" : "menuwizard_labels_page_again");
                            first = ShownChoice(w, IDC_WIZ_CHOICE_1);
                            second = ShownChoice(w, IDC_WIZ_CHOICE_2);
                            Click(w, choice);
                        },
                         [](CWnd &w) { Click(w, IDOK); }}}});
        Command(ID_MAP_WIZARD);
        EXPECT_EQ(script.codes, (std::vector<int>{IDC_WIZARD_FIRST_NEXT, IDC_WIZARD_LAYOUT_NEXT, IDOK}));
        EXPECT_EQ(entry, "US States") << "the map's domain chosen";
        EXPECT_EQ(name, "US States");
        EXPECT_EQ(first.caption, "Leave out");
        EXPECT_EQ(first.held, (std::vector<int>{0, 0, 0})) << "plain regions over Leave out";
        EXPECT_EQ(first.drawn, 0);
        EXPECT_EQ(second.caption, "Use labels");
        ASSERT_EQ(second.held.size(), 3u);
        for (const int lines : second.held) EXPECT_GT(lines, 20) << "hatched regions over Use labels";
        EXPECT_EQ(second.kinds, (std::vector<int>{1, 1, 1})) << "each region hatched its own way";
        EXPECT_GT(second.drawn, 20);
        EXPECT_EQ(doctest::Selected(*doc_), Strings{"US States"});
        EXPECT_EQ(doc_->m_dimension, use ? 2 : 1);
        ASSERT_TRUE(doc_->m_thematicShown);

        view_->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
        testsupport::DibSurface shot(kWidth, kHeight);
        ASSERT_TRUE(testsupport::CaptureWindow(view_->m_hWnd, shot));
        shot.saveBmp(apptest::WorkDir() + (use ? "\\menuwizard_labels.bmp" : "\\menuwizard_no_labels.bmp"));

        // Each state's fill: its range colour, and with the labels the hatch of its
        // category in black, the style the legend keeps for that category.
        CRegistryDomain *domain = AppGetOverlayRegistry().FindDomain("US States");
        ASSERT_NE(domain, nullptr);
        std::vector<int> styles;
        for (int row = 0; row < doc_->m_dataTable->GetRowCount(); ++row) {
            const State &state = states.at(static_cast<size_t>(row));
            SCOPED_TRACE(state.name);
            const char *key = domain->GetRowRegionKey(doc_->m_dataTable, row);
            ASSERT_NE(key, nullptr);
            const AreaRend *fill = doctest::BoundFill(*doc_, key, domain);
            ASSERT_NE(fill, nullptr);
            styles.push_back(fill->m_style);
            const COLORREF colour = RGB(fill->m_color1.r, fill->m_color1.g, fill->m_color1.b);
            const int drawn = FindHatchLines(shot, colour).all();
            if (use) {
                const auto category = std::find(categories.begin(), categories.end(), state.label) - categories.begin();
                ASSERT_LT(category, doc_->m_values.GetSize());
                EXPECT_EQ(fill->m_style, doc_->m_values[static_cast<int>(category)]);
                EXPECT_EQ(RGB(fill->m_color2.r, fill->m_color2.g, fill->m_color2.b), RGB(0, 0, 0));
                EXPECT_GT(drawn, 0) << "hatch lines on the state as drawn";
            } else {
                EXPECT_EQ(fill->m_style, REND_STYLE_SOLID);
                EXPECT_EQ(drawn, 0) << "the state drawn plain";
            }
        }
        if (use) {
            EXPECT_EQ(styles[1], styles[2]) << "the West states hatched alike";
            EXPECT_EQ(std::set<int>(styles.begin(), styles.end()).size(), 3u) << "each category its own hatch";
        }
        Strings legend;
        const CStringArray &labels = doc_->m_textBlocks.GetAt(DOC_AREA_LEGEND)->m_labels;
        for (int i = 0; i < labels.GetSize(); ++i) legend.push_back(static_cast<LPCSTR>(labels[i]));
        ASSERT_GE(legend.size(), 4u);
        EXPECT_EQ(Strings(legend.begin() + 4, legend.end()), use ? categories : Strings{})
            << "the categories after the four ranges";
        EXPECT_EQ(doc_->m_values.GetSize(), use ? 3 : 0);
    }
}

}  // namespace
