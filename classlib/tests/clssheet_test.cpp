// Property sheets and pages in the class library's own tabbed form: pages made only
// when first shown, Apply reaching every page that has a window, Cancel leaving the
// owner's data alone, a validation failure keeping its page, modeless sheets without
// buttons, pages that cannot be made, the layout and the 3.x look (a screenshot,
// sheet.bmp in the test's working folder, with its pixels checked). Tabs, buttons and
// keys are driven by real input.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "classlib/tests/clsdlg_script.h"
#include "classlib/tests/clssheet_test.h"
#include "testsupport/msgboxes.h"
#include "testsupport/surface.h"

using dlgtest::Click;
using dlgtest::ClickAt;
using dlgtest::PressKey;
using dlgtest::PressWith;
using dlgtest::PumpUntil;
using dlgtest::TextOf;
using dlgtest::TypeText;

namespace {

class SheetTestApp : public CWinApp {
public:
    SheetTestApp() : CWinApp("Sheet Test") {}
};
// Constructed during static initialisation, so the application object exists before main() and
// before SetUp() calls AfxWinInit.
SheetTestApp theApp;

// gtest runs SetUp once before the first test and TearDown once after the last, so all tests here
// share one initialisation of the library.
class SheetEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        // The command line parameter is a non-const LPSTR, hence the cast on the literal. The null
        // module name yields the handle of the test executable itself.
        AfxWinInit(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
        // Dialog templates and strings are looked up in the test executable, where the IDD_ and
        // IDS_ resources of the pages have to be linked in.
        AfxSetResourceHandle(::GetModuleHandleA(nullptr));
    }
    void TearDown() override { AfxWinTerm(); }
};
::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new SheetEnvironment);

// What the pages edit; copied into the pages before a run and out of them after OK.
struct Doc {
    CString name = "Atlas";
    int bold = 0;
    // Has to lie within the 1 to 10 that CNumberPage accepts, or the number page would refuse to
    // let go in tests that never touch the field.
    int number = 3;
    int level = 0;
    // Has to equal one of the strings that CListPage::OnInitDialog puts into its list, since the
    // exchange looks for the whole string.
    CString choice = "Beta";
};

// Counts what reaches a page.
class CTestPage : public CPropertyPage {
public:
    explicit CTestPage(UINT nIDTemplate, UINT nIDCaption = 0) : CPropertyPage(nIDTemplate, nIDCaption) {}
    // Tests read these counters after the run, when the page windows are already gone; they belong
    // to the C++ object and outlive its window.
    int sets = 0, kills = 0, applies = 0, oks = 0, cancels = 0, helps = 0;
    BOOL OnSetActive() override {
        ++sets;
        return CPropertyPage::OnSetActive();
    }
    BOOL OnKillActive() override {
        // Counted before the base class answers, so a page that refuses to let go counts the
        // attempt as well.
        ++kills;
        return CPropertyPage::OnKillActive();
    }
    void OnOK() override {
        ++oks;
        CPropertyPage::OnOK();
    }
    void OnCancel() override {
        ++cancels;
        CPropertyPage::OnCancel();
    }
    // Not a virtual function: it runs only through the message map, when the page window receives
    // CLS_ID_APPLY_NOW as a command. A page without a window therefore keeps a count of 0.
    void OnApply() { ++applies; }
    void OnHelpCommand() { ++helps; }
    // This class does not bind it to a control. CNamePage and CNumberPage each map the EN_CHANGE
    // of their own edit field to it, so typing there marks the page as changed.
    void OnChanged() { SetModified(); }
    BOOL Changed() const { return m_bChanged; }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CTestPage, CPropertyPage)
ON_COMMAND(CLS_ID_APPLY_NOW, OnApply)
ON_COMMAND(IDHELP, OnHelpCommand)
END_MESSAGE_MAP()

class CNamePage : public CTestPage {
public:
    CNamePage() : CTestPage(IDD_PAGE_NAME) {}
    CString name;
    int bold = 0;
    void DoDataExchange(CDataExchange *pDX) override {
        // The length check follows the exchange of the same field directly. MFC-style validation
        // puts the focus back on the control exchanged last, so another DDX call in between would
        // send the user to the wrong field.
        DDX_Text(pDX, IDC_P_NAME, name);
        DDV_MaxChars(pDX, name, 20);
        DDX_Check(pDX, IDC_P_CHECK, bold);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNamePage, CTestPage)
ON_EN_CHANGE(IDC_P_NAME, OnChanged)
END_MESSAGE_MAP()

class CNumberPage : public CTestPage {
public:
    // The second argument names a caption string that takes the place of the template's title on
    // the tab; the layout test expects "Number" from it.
    CNumberPage() : CTestPage(IDD_PAGE_NUMBER, IDS_PAGE_NUMBER) {}
    int number = 1;
    int level = 0;
    void DoDataExchange(CDataExchange *pDX) override {
        DDX_Text(pDX, IDC_P_NUMBER, number);
        // Both ends are allowed: 1 and 10 pass, while 50 brings up the message box and makes the
        // exchange fail, which keeps the page active.
        DDV_MinMaxInt(pDX, number, 1, 10);
        // DDX_Radio takes the first button of a group and stores a zero-based index, so level 0
        // means the IDC_P_LOW button itself.
        DDX_Radio(pDX, IDC_P_LOW, level);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CNumberPage, CTestPage)
ON_EN_CHANGE(IDC_P_NUMBER, OnChanged)
END_MESSAGE_MAP()

class CListPage : public CTestPage {
public:
    CListPage() : CTestPage(IDD_PAGE_LIST) {}
    CString choice;
    // The strings go in before the base class runs, because its OnInitDialog carries the page's
    // data to the controls. With the list still empty there would be no "Beta" to select.
    BOOL OnInitDialog() override {
        for (LPCSTR lpsz : {"Alpha", "Beta", "Gamma"})
            ::SendDlgItemMessageA(m_hWnd, IDC_P_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(lpsz));
        return CTestPage::OnInitDialog();
    }
    void DoDataExchange(CDataExchange *pDX) override { DDX_LBStringExact(pDX, IDC_P_LIST, choice); }
};

// A sheet of the three pages over a document.
struct Fixture {
    // The pages are declared ahead of the sheet, and members are destroyed in reverse order, so
    // the sheet's destructor runs while the pages it points to still exist.
    CNamePage namePage;
    CNumberPage numberPage;
    CListPage listPage;
    CPropertySheet sheet;

    explicit Fixture(const Doc &doc, UINT iFirst = 0, CWnd *pOwner = nullptr)
        : sheet("Properties", pOwner, iFirst) {
        // The order of these calls fixes the indices that the tests use for tabs and activation: 0
        // is the name page, 1 the number page, 2 the list page.
        sheet.AddPage(&namePage);
        sheet.AddPage(&numberPage);
        sheet.AddPage(&listPage);
        // The values are copied while no page has a window yet; a page puts them into its controls
        // when it is made later. From here on the pages work on copies and do not touch the
        // document.
        namePage.name = doc.name;
        namePage.bold = doc.bold;
        numberPage.number = doc.number;
        numberPage.level = doc.level;
        listPage.choice = doc.choice;
    }
    // Reads the members of the pages and not their controls, so it works after the windows are
    // gone. A page that was never shown hands back the value the constructor gave it, which leaves
    // that part of the document as it was.
    void Store(Doc &doc) const {
        doc.name = namePage.name;
        doc.bold = namePage.bold;
        doc.number = numberPage.number;
        doc.level = numberPage.level;
        doc.choice = listPage.choice;
    }
    // Yields null when the sheet has no such control, which the modeless tests use to show that no
    // buttons were made.
    HWND Button(int nID) const { return ::GetDlgItem(sheet.m_hWnd, nID); }
    void ClickTab(int nTab) {
        CRect rc = sheet.m_tabRow.GetTabRect(nTab);
        // GetTabRect answers in the tab row's client coordinates, the same that ClickAt is given.
        // A tab from 40 to 100 is clicked at x = 70.
        ClickAt(sheet.m_tabRow.m_hWnd, (rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }
    // The script is started before DoModal, so a step may ask while the sheet has no window yet;
    // the null test covers that time.
    bool Shown() const { return sheet.m_hWnd != nullptr && ::IsWindowVisible(sheet.m_hWnd); }
};

// What the screenshot step measured, for the checks after the run.
struct Look {
    // Stays false when the screenshot step never ran, which stops the pixel checks before they use
    // empty rectangles.
    bool taken = false;
    CRect tabRow;               // in the sheet's client coordinates
    CRect activeTab, otherTab;  // in the tab row's client coordinates
    CRect page;
    // Taken from the system colours at run time, so the checks compare against the current colour
    // scheme and not against fixed values.
    COLORREF outline = 0, light = 0, face = 0;
};

COLORREF PixelAt(const testsupport::DibSurface &s, int x, int y) { return s.pixel(x, y); }

// Like the framework's sheet: buttons on a modeless sheet, by a mask.
class CMaskedSheet : public CPropertySheet {
public:
    // One bit for each button, in the order of the array in OnCreate: 1 is OK, 2 Cancel, 4 Help, 8
    // Apply. The value 15 shows all four.
    explicit CMaskedSheet(DWORD dwMask) : CPropertySheet("Masked"), m_dwMask(dwMask) {}
    DWORD m_dwMask;
    int applyNows = 0;
    int OnCreate(LPCREATESTRUCT lpcs) {
        BOOL bModeless = m_bModeless;
        // The base class makes no buttons for a modeless sheet, so the flag is cleared while it
        // runs and the sheet is built like a modal one.
        m_bModeless = FALSE;
        int nResult = CPropertySheet::OnCreate(lpcs);
        // Put back before the result is looked at, so a failed creation leaves the flag as it was
        // too. Later, OK and Cancel depend on it: a sheet taken for modal would end instead of
        // staying open on OK.
        m_bModeless = bModeless;
        // Returning -1 from the WM_CREATE handler makes Windows give up the window, and Create
        // then reports failure.
        if (nResult == -1) return -1;
        // The position in this array is the bit number in the mask. With 1 | 2 | 8 = 11, bit 2 is
        // clear, so only the Help button is hidden.
        const UINT ids[] = {IDOK, IDCANCEL, CLS_ID_SHEET_HELP, CLS_ID_APPLY_NOW};
        for (int i = 0; i < 4; ++i)
            ::ShowWindow(::GetDlgItem(m_hWnd, ids[i]), (m_dwMask & (1u << i)) ? SW_SHOW : SW_HIDE);
        // The layout also depends on the flag: it is cleared a second time so that RecalcLayout
        // reserves the button row, now that it is known which buttons show. Without this the sheet
        // would be laid out as one without buttons.
        m_bModeless = FALSE;
        RecalcLayout();
        m_bModeless = bModeless;
        return 0;
    }
    void OnApplyNow() override {
        // Counts the sheet's side of Apply; the base call is still needed, as it passes the
        // command on to the pages.
        ++applyNows;
        CPropertySheet::OnApplyNow();
    }
    DECLARE_MESSAGE_MAP()
};

// OnCreate is not declared as an override, so this map entry is what makes WM_CREATE arrive at the
// version above instead of the base class's.
BEGIN_MESSAGE_MAP(CMaskedSheet, CPropertySheet)
ON_WM_CREATE()
END_MESSAGE_MAP()

// Page creation, Apply, OK, the look --------------------------------------------------------------

TEST(SheetPages, PagesAreMadeWhenFirstShownApplyReachesEveryMadePageAndOkEnds) {
    // DoModal does not return until the sheet ends, so the whole course is queued beforehand as
    // script steps. A step that returns false is still waiting for its condition and is tried
    // again; one that returns true hands over to the next.
    Doc doc;
    Fixture fx(doc);
    // Has to live through DoModal, since the test checks afterwards that no message box came up on
    // the way.
    testsupport::MessageBoxRecorder boxes;
    Look look;
    // Created inside the screenshot step, because the size of the client area is known only once
    // the sheet exists.
    testsupport::DibSurface *shot = nullptr;
    dlgtest::Script script;
    script.Add("sheet shown", [&] {
        // Real keystrokes go to the foreground window, so the sheet is brought to the front before
        // later steps click and type.
        if (!fx.Shown()) return false;
        ::SetForegroundWindow(fx.sheet.m_hWnd);
        return true;
    });
    script.Add("only the first page is made", [&] {
        EXPECT_NE(fx.namePage.m_hWnd, nullptr);
        EXPECT_EQ(fx.numberPage.m_hWnd, nullptr);
        EXPECT_EQ(fx.listPage.m_hWnd, nullptr);
        EXPECT_EQ(fx.sheet.GetActiveIndex(), 0);
        // WS_CAPTION is two bits, WS_BORDER and WS_DLGFRAME. A page with a plain border has one of
        // them set, so the masked value is compared with the whole constant and not just tested
        // for non-zero.
        EXPECT_NE(::GetWindowLongA(fx.namePage.m_hWnd, GWL_STYLE) & WS_CAPTION, WS_CAPTION);  // no title bar
        EXPECT_TRUE(::GetWindowLongA(fx.namePage.m_hWnd, GWL_STYLE) & WS_CHILD);
        EXPECT_NE(fx.Button(IDOK), nullptr);
        EXPECT_NE(fx.Button(IDCANCEL), nullptr);
        EXPECT_NE(fx.Button(CLS_ID_SHEET_HELP), nullptr);
        EXPECT_NE(fx.Button(CLS_ID_APPLY_NOW), nullptr);
        // Filling the name field when the page is made must not count as a change by the user, so
        // Apply is still disabled here.
        EXPECT_FALSE(::IsWindowEnabled(fx.Button(CLS_ID_APPLY_NOW)));
        EXPECT_EQ(TextOf(::GetDlgItem(fx.namePage.m_hWnd, IDC_P_NAME)), "Atlas");
        Click(::GetDlgItem(fx.namePage.m_hWnd, IDC_P_NAME));
        return true;
    });
    script.Add("type into the name", [&] {
        // The click is real input and takes effect only when the sheet's loop has handled it.
        // Typing before the field has the focus would send the keys elsewhere.
        if (::GetFocus() != ::GetDlgItem(fx.namePage.m_hWnd, IDC_P_NAME)) return false;
        // The click may have put the caret anywhere in the text; End moves it behind "Atlas", so
        // the result is "AtlasX".
        PressKey(VK_END);
        TypeText("X");
        return true;
    });
    script.Add("Apply enabled by the change", [&] {
        // The typed key travels through EN_CHANGE, OnChanged and SetModified before the button is
        // enabled, so this step waits for the end of that chain.
        if (!::IsWindowEnabled(fx.Button(CLS_ID_APPLY_NOW))) return false;
        EXPECT_TRUE(fx.namePage.Changed());
        fx.ClickTab(1);
        return true;
    });
    script.Add("second page made by the click on its tab", [&] {
        if (fx.sheet.GetActiveIndex() != 1 || fx.numberPage.m_hWnd == nullptr) return false;
        EXPECT_TRUE(::IsWindowVisible(fx.numberPage.m_hWnd));
        EXPECT_FALSE(::IsWindowVisible(fx.namePage.m_hWnd));
        EXPECT_EQ(fx.listPage.m_hWnd, nullptr);
        EXPECT_EQ(fx.namePage.kills, 1);
        EXPECT_STREQ(fx.namePage.name, "AtlasX");  // taken back when it let go
        Click(fx.Button(CLS_ID_APPLY_NOW));
        return true;
    });
    script.Add("Apply reached the made pages", [&] {
        // The number page was not changed, yet it gets Apply as well: having a window is what
        // counts, not being modified.
        if (fx.namePage.applies != 1 || fx.numberPage.applies != 1) return false;
        EXPECT_EQ(fx.listPage.applies, 0);
        EXPECT_FALSE(::IsWindowEnabled(fx.Button(CLS_ID_APPLY_NOW)));
        EXPECT_FALSE(fx.namePage.Changed());
        return true;
    });
    // RDW_UPDATENOW with RDW_ALLCHILDREN has the sheet, tab row, page and buttons painted before
    // the call returns, so the picture does not depend on WM_PAINT messages still waiting.
    script.Add("screenshot", [&] {
        ::RedrawWindow(fx.sheet.m_hWnd, nullptr, nullptr,
                       RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
        CRect rcClient;
        ::GetClientRect(fx.sheet.m_hWnd, &rcClient);
        // The surface is as large as the client area, so a pixel in it has the sheet's client
        // coordinates. That is why the window rectangles below are mapped from the screen into the
        // sheet.
        shot = new testsupport::DibSurface(rcClient.Width(), rcClient.Height());
        EXPECT_TRUE(testsupport::CaptureWindow(fx.sheet.m_hWnd, *shot));
        EXPECT_TRUE(shot->saveBmp("sheet.bmp"));
        ::GetWindowRect(fx.sheet.m_tabRow.m_hWnd, &look.tabRow);
        ::MapWindowPoints(nullptr, fx.sheet.m_hWnd, reinterpret_cast<LPPOINT>(&look.tabRow), 2);
        // The earlier click made tab 1 the active one; tab 0 serves as the example of a tab that
        // is not active.
        look.activeTab = fx.sheet.m_tabRow.GetTabRect(1);
        look.otherTab = fx.sheet.m_tabRow.GetTabRect(0);
        ::GetWindowRect(fx.numberPage.m_hWnd, &look.page);
        ::MapWindowPoints(nullptr, fx.sheet.m_hWnd, reinterpret_cast<LPPOINT>(&look.page), 2);
        look.outline = ::GetSysColor(COLOR_WINDOWFRAME);
        look.light = ::GetSysColor(COLOR_BTNHIGHLIGHT);
        look.face = ::GetSysColor(COLOR_BTNFACE);
        look.taken = true;
        ::SetFocus(::GetDlgItem(fx.numberPage.m_hWnd, IDC_P_NUMBER));
        // Pressed while the number field has the focus, so the sheet has to take the key before
        // the edit control does and go from index 1 to 2.
        PressWith(VK_CONTROL, VK_TAB);
        return true;
    });
    script.Add("Ctrl+Tab made the third page", [&] {
        if (fx.sheet.GetActiveIndex() != 2 || fx.listPage.m_hWnd == nullptr) return false;
        EXPECT_EQ(::GetParent(::GetFocus()), fx.listPage.m_hWnd);  // the focus went along
        Click(fx.Button(IDOK));
        return true;
    });
    // The callback ends the sheet when the script runs out of time. DoModal then returns, and the
    // test can fail with the name of the step it was waiting on instead of hanging.
    script.Start([&] { fx.sheet.EndDialog(IDABORT); });
    int nResult = fx.sheet.DoModal();
    script.Stop();
    ASSERT_FALSE(script.TimedOut()) << "waiting on: " << script.Pending();
    EXPECT_EQ(nResult, IDOK);
    EXPECT_TRUE(boxes.boxes().empty());
    // OK reached every made page once; the windows went with the sheet.
    EXPECT_EQ(fx.namePage.oks, 1);
    EXPECT_EQ(fx.numberPage.oks, 1);
    EXPECT_EQ(fx.listPage.oks, 1);
    EXPECT_EQ(fx.namePage.cancels + fx.numberPage.cancels + fx.listPage.cancels, 0);
    EXPECT_EQ(fx.sheet.m_hWnd, nullptr);
    EXPECT_EQ(fx.namePage.m_hWnd, nullptr);
    EXPECT_EQ(fx.listPage.m_hWnd, nullptr);
    fx.Store(doc);
    EXPECT_STREQ(doc.name, "AtlasX");
    // This value made the whole round: selected in the list box when the third page was made, and
    // read back from the selection on OK.
    EXPECT_STREQ(doc.choice, "Beta");

    // The 3.x look: a raised active tab over an open frame edge, black outlines with a
    // white edge inside.
    ASSERT_TRUE(look.taken);
    ASSERT_NE(shot, nullptr);
    const testsupport::DibSurface &s = *shot;
    // The tab rectangles are relative to the row, so its left edge is added. With the row at 8 and
    // a tab from 50 to 90, the column is 8 + 70 = 78.
    int xActive = look.tabRow.left + (look.activeTab.left + look.activeTab.right) / 2;
    int xOther = look.tabRow.left + (look.otherTab.left + look.otherTab.right) / 2;
    // The bottom of a rectangle lies just outside it. For a bottom of 40 the last two rows are 38
    // and 39: yBase is 38, the outline, and yBase + 1 is 39, the white line.
    int yRow = look.tabRow.top, yBase = look.tabRow.bottom - 2;
    EXPECT_EQ(PixelAt(s, xActive, yRow), look.outline);  // the active tab's top edge
    EXPECT_EQ(PixelAt(s, xActive, yRow + 1), look.light);
    // An inactive tab begins two pixels below the top of the row: at yRow there is still the plain
    // face colour, and its outline comes at yRow + 2.
    EXPECT_EQ(PixelAt(s, xOther, yRow), look.face);  // the others are lower
    EXPECT_EQ(PixelAt(s, xOther, yRow + 2), look.outline);
    EXPECT_EQ(PixelAt(s, xOther, yBase), look.outline);  // the frame's top edge under them
    EXPECT_EQ(PixelAt(s, xOther, yBase + 1), look.light);
    EXPECT_EQ(PixelAt(s, xActive, yBase), look.face);  // and open under the active one
    // Half way down the page the columns at the edges of the tab row cross only the sides of the
    // frame, away from tabs and corners.
    int yMid = (look.page.top + look.page.bottom) / 2;
    EXPECT_EQ(PixelAt(s, look.tabRow.left, yMid), look.outline);  // the frame's left edge
    EXPECT_EQ(PixelAt(s, look.tabRow.left + 1, yMid), look.light);
    EXPECT_EQ(PixelAt(s, look.tabRow.right - 1, yMid), look.outline);
    EXPECT_GT(look.page.bottom, look.tabRow.bottom);
    delete shot;
}

TEST(SheetPages, CancelLeavesTheDataUntouched) {
    CWnd owner;
    ASSERT_TRUE(
        owner.CreateEx(0, nullptr, "Owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
    Doc doc;
    Fixture fx(doc, 0, &owner);
    dlgtest::Script script;
    script.Add("sheet shown", [&] {
        if (!fx.Shown()) return false;
        // Owned by the owner, which is disabled while the sheet runs.
        EXPECT_EQ(::GetWindow(fx.sheet.m_hWnd, GW_OWNER), owner.m_hWnd);
        EXPECT_FALSE(::IsWindowEnabled(owner.m_hWnd));
        ::SetForegroundWindow(fx.sheet.m_hWnd);
        Click(::GetDlgItem(fx.namePage.m_hWnd, IDC_P_NAME));
        return true;
    });
    script.Add("type a name", [&] {
        if (::GetFocus() != ::GetDlgItem(fx.namePage.m_hWnd, IDC_P_NAME)) return false;
        PressKey(VK_END);
        TypeText("Gone");
        return true;
    });
    script.Add("next page by keys", [&] {
        // Waits for the complete text. Keystrokes are handled one by one, and changing the page
        // too early would leave the rest of them to another control.
        if (TextOf(::GetDlgItem(fx.namePage.m_hWnd, IDC_P_NAME)) != "AtlasGone") return false;
        // VK_NEXT is Page Down. The following step expects the number page to be active with the
        // focus in its field.
        PressWith(VK_CONTROL, VK_NEXT);
        return true;
    });
    script.Add("change the number", [&] {
        if (fx.sheet.GetActiveIndex() != 1) return false;
        HWND hNumber = ::GetDlgItem(fx.numberPage.m_hWnd, IDC_P_NUMBER);
        if (::GetFocus() != hNumber) return false;
        // Home and then Shift+End select the whole content, so the "7" replaces the 3 instead of
        // standing next to it.
        PressKey(VK_HOME);
        PressWith(VK_SHIFT, VK_END);
        TypeText("7");
        return true;
    });
    script.Add("press Escape", [&] {
        if (TextOf(::GetDlgItem(fx.numberPage.m_hWnd, IDC_P_NUMBER)) != "7") return false;
        PressKey(VK_ESCAPE);
        return true;
    });
    script.Start([&] { fx.sheet.EndDialog(IDABORT); });
    int nResult = fx.sheet.DoModal();
    script.Stop();
    ASSERT_FALSE(script.TimedOut()) << "waiting on: " << script.Pending();
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
    // The owner stores only after OK: the document is as it was.
    Doc original;
    // When the name page let go it took "AtlasGone" into its own member. That is only the copy;
    // since Store() is not called, the document keeps "Atlas".
    EXPECT_STREQ(doc.name, original.name);
    EXPECT_EQ(doc.number, original.number);
    // No page was told to apply or accept; the made ones heard the cancel.
    EXPECT_EQ(fx.namePage.applies + fx.numberPage.applies + fx.listPage.applies, 0);
    EXPECT_EQ(fx.namePage.oks + fx.numberPage.oks + fx.listPage.oks, 0);
    EXPECT_EQ(fx.namePage.cancels, 1);
    EXPECT_EQ(fx.numberPage.cancels, 1);
    EXPECT_EQ(fx.listPage.cancels, 0);
    EXPECT_EQ(fx.listPage.sets, 0);  // never shown, never made
    // The number page was not asked to take its controls back.
    EXPECT_EQ(fx.numberPage.number, original.number);
}

TEST(SheetPages, FailingFieldKeepsItsPageAndOkWaitsForIt) {
    Doc doc;
    Fixture fx(doc, 1);  // opens on the number page
    testsupport::MessageBoxRecorder boxes;
    dlgtest::Script script;
    // Set by the first step, once the page has a window. The steps capture it by reference, so the
    // later ones see the handle.
    HWND hNumber = nullptr;
    script.Add("sheet shown on the second page", [&] {
        if (!fx.Shown()) return false;
        ::SetForegroundWindow(fx.sheet.m_hWnd);
        EXPECT_EQ(fx.sheet.GetActiveIndex(), 1);
        EXPECT_EQ(fx.namePage.m_hWnd, nullptr);
        hNumber = ::GetDlgItem(fx.numberPage.m_hWnd, IDC_P_NUMBER);
        Click(hNumber);
        return true;
    });
    script.Add("type a number out of range", [&] {
        if (::GetFocus() != hNumber) return false;
        // The old number is selected first, so the field holds exactly "50", which is outside the
        // range of 1 to 10.
        PressKey(VK_HOME);
        PressWith(VK_SHIFT, VK_END);
        TypeText("50");
        return true;
    });
    script.Add("click the first tab", [&] {
        if (TextOf(hNumber) != "50") return false;
        fx.ClickTab(0);
        return true;
    });
    script.Add("the page refused to go", [&] {
        // The step waits for the recorded message box, the sign that the exchange in the number
        // page has run and failed. Only then is it meaningful to check that the active page has
        // not changed.
        if (boxes.boxes().size() != 1) return false;
        EXPECT_EQ(boxes.boxes()[0].text, "Please enter an integer between 1 and 10.");
        EXPECT_EQ(fx.sheet.GetActiveIndex(), 1);
        EXPECT_EQ(fx.namePage.m_hWnd, nullptr);  // never made
        return true;
    });
    script.Add("focus on the field; press Enter", [&] {
        if (::GetFocus() != hNumber) return false;
        PressKey(VK_RETURN);
        return true;
    });
    script.Add("OK refused too", [&] {
        // Enter stands for OK here. The active page is validated before any page hears OK, so a
        // second box appears while the page's count of OKs stays at 0.
        if (boxes.boxes().size() != 2) return false;
        EXPECT_TRUE(::IsWindowVisible(fx.sheet.m_hWnd));
        EXPECT_EQ(fx.numberPage.oks, 0);
        return true;
    });
    script.Add("correct it and press Enter", [&] {
        if (::GetFocus() != hNumber) return false;
        // Typed without selecting anything first: the failed check is expected to have selected
        // the whole field. Otherwise the text would become something like "505", and the next step
        // would wait in vain for "5".
        TypeText("5");
        return true;
    });
    script.Add("press Enter", [&] {
        if (TextOf(hNumber) != "5") return false;
        PressKey(VK_RETURN);
        return true;
    });
    script.Start([&] { fx.sheet.EndDialog(IDABORT); });
    int nResult = fx.sheet.DoModal();
    script.Stop();
    ASSERT_FALSE(script.TimedOut()) << "waiting on: " << script.Pending();
    EXPECT_EQ(nResult, IDOK);
    // The correct value brings up no further box, so the two refusals account for the whole count.
    EXPECT_EQ(boxes.boxes().size(), 2u);
    EXPECT_EQ(fx.namePage.oks, 0);  // no window, no command
    EXPECT_EQ(fx.numberPage.oks, 1);
    fx.Store(doc);
    EXPECT_EQ(doc.number, 5);
    EXPECT_STREQ(doc.name, "Atlas");
}

TEST(SheetPages, CloseBoxCancels) {
    Doc doc;
    Fixture fx(doc);
    dlgtest::Script script;
    script.Add("close", [&] {
        if (!fx.Shown()) return false;
        // The same system command that the close box sends. It is posted, not sent, so the sheet
        // closes from its own message loop after the step has returned.
        fx.sheet.PostMessage(WM_SYSCOMMAND, SC_CLOSE, 0);
        return true;
    });
    script.Start([&] { fx.sheet.EndDialog(IDABORT); });
    int nResult = fx.sheet.DoModal();
    script.Stop();
    ASSERT_FALSE(script.TimedOut()) << "waiting on: " << script.Pending();
    EXPECT_EQ(nResult, IDCANCEL);
    EXPECT_EQ(fx.namePage.cancels, 1);
    EXPECT_EQ(fx.namePage.oks, 0);
}

// Runs the class library's own message loop (with PreTranslateMessage) until the
// condition holds or about three seconds have passed.
template <class F>
bool LoopUntil(F done) {
    // 150 rounds with a pause of 20 ms make the three seconds. The condition is checked again
    // after the messages are handled, so no pause is spent once it holds.
    for (int i = 0; i < 150 && !done(); ++i) {
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) AfxPumpMessage();
        if (!done()) ::Sleep(20);
    }
    // Asked once more at the end, so that a condition met by the last round still counts.
    return done();
}

TEST(SheetKeys, ArrowsOnTheTabRowAndTabThroughThePage) {
    Doc doc;
    Fixture fx(doc);
    // A modeless sheet brings no message loop of its own, so this test needs no script: it presses
    // keys and runs the loop itself between them.
    ASSERT_TRUE(fx.sheet.Create());
    ::SetForegroundWindow(fx.sheet.m_hWnd);
    ::SetFocus(fx.sheet.m_tabRow.m_hWnd);
    ASSERT_TRUE(LoopUntil([&] { return ::GetFocus() == fx.sheet.m_tabRow.m_hWnd; }));
    PressKey(VK_RIGHT);
    EXPECT_TRUE(LoopUntil([&] { return fx.sheet.GetActiveIndex() == 1; }));
    // With the arrow keys the page changes under the focus; Ctrl+Tab in the modal test, by
    // contrast, takes the focus along into the new page.
    EXPECT_EQ(::GetFocus(), fx.sheet.m_tabRow.m_hWnd);  // the focus stays on the row
    PressKey(VK_END);
    EXPECT_TRUE(LoopUntil([&] { return fx.sheet.GetActiveIndex() == 2; }));
    PressKey(VK_HOME);
    EXPECT_TRUE(LoopUntil([&] { return fx.sheet.GetActiveIndex() == 0; }));
    // Enter on a focused button presses that button, not the sheet's OK.
    CMaskedSheet withButtons(15);
    CNamePage page;
    withButtons.AddPage(&page);
    ASSERT_TRUE(withButtons.Create());
    HWND hApply = ::GetDlgItem(withButtons.m_hWnd, CLS_ID_APPLY_NOW);
    // Apply is disabled until a page is modified, and a disabled button cannot take the focus, so
    // this comes before SetFocus.
    page.SetModified();
    ::SetForegroundWindow(withButtons.m_hWnd);
    ::SetFocus(hApply);
    ASSERT_TRUE(LoopUntil([&] { return ::GetFocus() == hApply; }));
    PressKey(VK_RETURN);
    EXPECT_TRUE(LoopUntil([&] { return withButtons.applyNows == 1; }));
    // Shows that Enter went to the focused Apply button only and did not also count as OK.
    EXPECT_EQ(page.oks, 0);
    withButtons.DestroyWindow();
    ::SetForegroundWindow(fx.sheet.m_hWnd);
    ::SetFocus(fx.sheet.m_tabRow.m_hWnd);
    ASSERT_TRUE(LoopUntil([&] { return ::GetFocus() == fx.sheet.m_tabRow.m_hWnd; }));
    // Tab goes from the row into the page's first control and back.
    HWND hName = ::GetDlgItem(fx.namePage.m_hWnd, IDC_P_NAME);
    PressKey(VK_TAB);
    EXPECT_TRUE(LoopUntil([&] { return ::GetFocus() == hName; }));
    PressWith(VK_SHIFT, VK_TAB);
    EXPECT_TRUE(LoopUntil([&] { return ::GetFocus() == fx.sheet.m_tabRow.m_hWnd; }));
    fx.sheet.DestroyWindow();
}

// Creation without input ----------------------------------------------------------------------------

TEST(SheetCreation, ModelessSheetHasNoButtonsUnlessItsCreateStepAsksForThem) {
    Doc doc;
    Fixture fx(doc);
    ASSERT_TRUE(fx.sheet.Create());
    EXPECT_TRUE(fx.sheet.m_bModeless);
    EXPECT_TRUE(::IsWindowVisible(fx.sheet.m_hWnd));
    EXPECT_EQ(fx.Button(IDOK), nullptr);
    EXPECT_EQ(fx.Button(CLS_ID_APPLY_NOW), nullptr);
    EXPECT_NE(fx.namePage.m_hWnd, nullptr);
    EXPECT_EQ(fx.numberPage.m_hWnd, nullptr);
    EXPECT_EQ(TextOf(fx.sheet.m_hWnd), "Properties");
    // The frame ends just below the page: no room for buttons.
    CRect rcClient;
    ::GetClientRect(fx.sheet.m_hWnd, &rcClient);
    EXPECT_LT(rcClient.bottom - fx.sheet.m_rectPage.bottom, 30);
    fx.sheet.DestroyWindow();

    CNamePage page;
    CMaskedSheet masked(1 | 2 | 8);  // OK, Cancel, Apply; no Help
    masked.AddPage(&page);
    ASSERT_TRUE(masked.Create());
    HWND hOK = ::GetDlgItem(masked.m_hWnd, IDOK), hCancel = ::GetDlgItem(masked.m_hWnd, IDCANCEL);
    HWND hApply = ::GetDlgItem(masked.m_hWnd, CLS_ID_APPLY_NOW),
         hHelp = ::GetDlgItem(masked.m_hWnd, CLS_ID_SHEET_HELP);
    // All four handles exist, Help included: the mask hides a button and does not remove it.
    ASSERT_TRUE(hOK && hCancel && hApply && hHelp);
    EXPECT_TRUE(::IsWindowVisible(hOK));
    EXPECT_TRUE(::IsWindowVisible(hApply));
    EXPECT_FALSE(::IsWindowVisible(hHelp));
    // The visible buttons stand in a row below the frame, the last at its right edge.
    CRect rcOK, rcCancel, rcApply, rcTabs;
    ::GetWindowRect(hOK, &rcOK);
    ::GetWindowRect(hCancel, &rcCancel);
    ::GetWindowRect(hApply, &rcApply);
    ::GetWindowRect(masked.m_tabRow.m_hWnd, &rcTabs);
    EXPECT_LT(rcOK.right, rcCancel.left);
    EXPECT_LT(rcCancel.right, rcApply.left);
    // Apply and not Help is the last visible button, so the row is lined up without leaving a gap
    // for the hidden one.
    EXPECT_EQ(rcApply.right, rcTabs.right);
    EXPECT_EQ(rcOK.top, rcApply.top);
    // m_rectPage is in the sheet's client coordinates, while the buttons were measured on the
    // screen, so it is mapped before the two are compared.
    CRect rcPageScreen = masked.m_rectPage;
    ::MapWindowPoints(masked.m_hWnd, nullptr, reinterpret_cast<LPPOINT>(&rcPageScreen), 2);
    EXPECT_GT(rcOK.top, rcPageScreen.bottom);
    // Apply of a modeless sheet works as on a modal one; OK leaves it open.
    page.SetModified();
    EXPECT_TRUE(::IsWindowEnabled(hApply));
    // SendMessage returns only after the handler has run, so the counters can be checked at once
    // without handling messages in between.
    masked.SendMessage(WM_COMMAND, MAKEWPARAM(CLS_ID_APPLY_NOW, BN_CLICKED),
                       reinterpret_cast<LPARAM>(hApply));
    EXPECT_EQ(masked.applyNows, 1);
    EXPECT_EQ(page.applies, 1);
    masked.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), reinterpret_cast<LPARAM>(hOK));
    EXPECT_EQ(page.oks, 1);
    EXPECT_TRUE(::IsWindow(masked.m_hWnd));
    // Cancel of a modeless top-level sheet closes it once the handler has returned.
    HWND hSheet = masked.m_hWnd;
    masked.SendMessage(WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(hCancel));
    EXPECT_TRUE(::IsWindow(hSheet));
    // The window outlives the SendMessage call and goes only while messages are being handled. The
    // handle was saved because m_hWnd is null afterwards.
    EXPECT_TRUE(PumpUntil([&] { return !::IsWindow(hSheet); }));
    EXPECT_EQ(masked.m_hWnd, nullptr);
    EXPECT_EQ(page.cancels, 1);
}

TEST(SheetCreation, ChildSheetInAHostWindowStaysUntilItsHostGoes) {
    CWnd host;
    ASSERT_TRUE(host.CreateEx(0, nullptr, "Host", WS_POPUP | WS_VISIBLE | WS_CAPTION, CRect(0, 0, 400, 300),
                              nullptr, 0));
    CNamePage page;
    CPropertySheet sheet("Hosted");
    sheet.AddPage(&page);
    ASSERT_TRUE(sheet.Create(&host, WS_CHILD | WS_VISIBLE | WS_SYSMENU));
    EXPECT_EQ(::GetParent(sheet.m_hWnd), host.m_hWnd);
    EXPECT_EQ(::GetDlgItem(sheet.m_hWnd, IDOK), nullptr);
    EXPECT_NE(page.m_hWnd, nullptr);
    sheet.EndDialog(IDCANCEL);  // the host decides when the sheet goes
    // Gives a close that might have been posted the time to arrive; without it the next check
    // could pass merely because the message was still waiting.
    dlgtest::Pump();
    EXPECT_TRUE(::IsWindow(sheet.m_hWnd));
    // Destroying a window destroys its children too, here the sheet and with it the page. Both
    // objects must notice and drop their handles.
    host.DestroyWindow();
    EXPECT_EQ(sheet.m_hWnd, nullptr);
    EXPECT_EQ(page.m_hWnd, nullptr);
}

TEST(SheetCreation, PageThatCannotBeMadeIsSkippedAndRefusesActivation) {
    CTestPage missing(IDD_PAGE_MISSING);
    CNamePage name;
    CPropertySheet sheet("Skips");
    sheet.AddPage(&missing);
    sheet.AddPage(&name);
    ASSERT_TRUE(sheet.Create());
    // Opening on index 0 fails for want of a window, so the sheet goes on to the next page that
    // can be made.
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_NE(name.m_hWnd, nullptr);
    EXPECT_FALSE(sheet.SetActivePage(0));
    EXPECT_EQ(sheet.GetActiveIndex(), 1);
    EXPECT_TRUE(::IsWindowVisible(name.m_hWnd));
    EXPECT_EQ(name.sets, 2);  // made, then kept after the refusal
    sheet.DestroyWindow();

    // With no page that can be made there is no sheet; the owner is left enabled.
    CWnd owner;
    ASSERT_TRUE(
        owner.CreateEx(0, nullptr, "Owner", WS_POPUP | WS_VISIBLE, CRect(0, 0, 100, 100), nullptr, 0));
    CTestPage alone(IDD_PAGE_MISSING);
    CPropertySheet empty("Empty", &owner);
    empty.AddPage(&alone);
    // -1 tells a sheet that never came up from one that ended with a button such as IDOK or
    // IDCANCEL. An owner left disabled at this point would no longer take input.
    EXPECT_EQ(empty.DoModal(), -1);
    EXPECT_TRUE(::IsWindowEnabled(owner.m_hWnd));
    // The same object is tried again after the failed DoModal, now modeless; it has to fail the
    // same way and leave no window behind.
    EXPECT_FALSE(empty.Create());
    EXPECT_EQ(empty.m_hWnd, nullptr);
}

TEST(SheetCreation, PageFromAPopupTemplateBecomesAChildControlGroup) {
    CTestPage popup(IDD_PAGE_POPUP);
    CPropertySheet sheet("Popup page");
    sheet.AddPage(&popup);
    ASSERT_TRUE(sheet.Create());
    ASSERT_NE(popup.m_hWnd, nullptr);
    DWORD dwStyle = popup.GetStyle();
    EXPECT_TRUE(dwStyle & WS_CHILD);
    EXPECT_FALSE(dwStyle & WS_POPUP);
    EXPECT_FALSE((dwStyle & WS_CAPTION) == WS_CAPTION);
    // With this style the dialog manager looks inside the page for tab stops, which lets the Tab
    // key go from the sheet into the page's controls.
    EXPECT_TRUE(popup.GetExStyle() & WS_EX_CONTROLPARENT);
    EXPECT_EQ(::GetParent(popup.m_hWnd), sheet.m_hWnd);
    // The template's title still names the tab, although the page itself has lost its title bar.
    EXPECT_STREQ(popup.GetTabCaption(), "Popup");
    sheet.DestroyWindow();
}

TEST(SheetLayout, PageAreaFitsTheLargestTemplateBeforeItsPageIsMade) {
    Doc doc;
    Fixture fx(doc);
    ASSERT_TRUE(fx.sheet.Create());
    EXPECT_EQ(fx.listPage.m_hWnd, nullptr);
    // MapDialogRect turns dialog units into pixels using the font of the dialog it is given. The
    // list page has no window, so the name page is used. With base units of 8 by 16, for example,
    // 200 by 100 units become 200 * 8 / 4 = 400 by 100 * 16 / 8 = 200 pixels.
    RECT rcLarge = {0, 0, 200, 100};  // the list page's template
    ::MapDialogRect(fx.namePage.m_hWnd, &rcLarge);
    EXPECT_GE(fx.sheet.m_rectPage.Width(), rcLarge.right);
    EXPECT_GE(fx.sheet.m_rectPage.Height(), rcLarge.bottom);
    // Every page gets the page area.
    CRect rcName;
    ::GetWindowRect(fx.namePage.m_hWnd, &rcName);
    EXPECT_EQ(rcName.Width(), fx.sheet.m_rectPage.Width());
    EXPECT_EQ(rcName.Height(), fx.sheet.m_rectPage.Height());
    // Makes the list page, the one with the large template, and the check below shows that it
    // fills the page area exactly.
    ASSERT_TRUE(fx.sheet.SetActivePage(2));
    CRect rcList;
    ::GetWindowRect(fx.listPage.m_hWnd, &rcList);
    ::MapWindowPoints(nullptr, fx.sheet.m_hWnd, reinterpret_cast<LPPOINT>(&rcList), 2);
    EXPECT_TRUE(rcList.EqualRect(&fx.sheet.m_rectPage));
    // Captions: the template's, the caption string over the template's.
    EXPECT_STREQ(fx.namePage.GetTabCaption(), "Name");
    EXPECT_STREQ(fx.numberPage.GetTabCaption(), "Number");
    EXPECT_STREQ(fx.listPage.GetTabCaption(), "Choices");
    // The tabs side by side in order, all inside the row.
    CRect rcRow;
    fx.sheet.m_tabRow.GetClientRect(&rcRow);
    EXPECT_LE(fx.sheet.m_tabRow.GetIdealWidth(), rcRow.Width());
    EXPECT_LT(fx.sheet.m_tabRow.GetTabRect(0).left, fx.sheet.m_tabRow.GetTabRect(1).left);
    EXPECT_EQ(fx.sheet.m_tabRow.HitTest(fx.sheet.m_tabRow.GetTabRect(0).CenterPoint()), 0);
    EXPECT_EQ(fx.sheet.m_tabRow.HitTest(fx.sheet.m_tabRow.GetTabRect(2).CenterPoint()), 2);
    // The last pixel column of the row lies beyond the third tab, and a point on no tab gives -1.
    EXPECT_EQ(fx.sheet.m_tabRow.HitTest(CPoint(rcRow.right - 1, rcRow.bottom / 2)), -1);
    fx.sheet.DestroyWindow();
}

// Like a sheet laid out by a frame template of its own: the tab row and the first page
// moved to a place of its choosing.
class CFramedSheet : public CPropertySheet {
public:
    CFramedSheet() : CPropertySheet("Framed") {}
    // Kept as members so the test can compare the final positions with the ones chosen here.
    CRect m_rectRow, m_rectArea;
    int OnCreate(LPCREATESTRUCT lpcs) {
        // The base class has to run first: it makes the tab row and the window of the first page,
        // which are moved below.
        if (CPropertySheet::OnCreate(lpcs) == -1) return -1;
        ::SetWindowPos(m_hWnd, nullptr, 0, 0, 500, 320, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The corners are left, top, right and bottom, so the row is 300 wide. With an ideal
        // height of 24 it ends at 64, and the page area below runs from 68 to 128 and from x = 26
        // to 176.
        m_rectRow = CRect(20, 40, 320, 40 + m_tabRow.GetIdealHeight());
        m_tabRow.MoveWindow(&m_rectRow);
        m_rectArea = CRect(26, m_rectRow.bottom + 4, 26 + 150, m_rectRow.bottom + 4 + 60);
        // Page 0 is the one that has a window at this point. Its new place is what the sheet must
        // give to pages made later.
        GetPage(0)->MoveWindow(&m_rectArea);
        return 0;
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(CFramedSheet, CPropertySheet)
ON_WM_CREATE()
END_MESSAGE_MAP()

TEST(SheetLayout, PagesFollowALayoutOfTheSheetsOwn) {
    CNamePage first;
    CListPage larger;
    CFramedSheet sheet;
    sheet.AddPage(&first);
    sheet.AddPage(&larger);
    ASSERT_TRUE(sheet.Create());
    // The larger page goes where the first one was, and nothing is moved back.
    ASSERT_TRUE(sheet.SetActivePage(1));
    CRect rcRow, rcPage;
    ::GetWindowRect(sheet.m_tabRow.m_hWnd, &rcRow);
    ::MapWindowPoints(nullptr, sheet.m_hWnd, reinterpret_cast<LPPOINT>(&rcRow), 2);
    ::GetWindowRect(larger.m_hWnd, &rcPage);
    ::MapWindowPoints(nullptr, sheet.m_hWnd, reinterpret_cast<LPPOINT>(&rcPage), 2);
    EXPECT_TRUE(rcRow.EqualRect(&sheet.m_rectRow));
    EXPECT_TRUE(rcPage.EqualRect(&sheet.m_rectArea));
    CRect rcWindow;
    sheet.GetWindowRect(&rcWindow);
    // Still the width set in OnCreate: showing a page with a larger template must not make the
    // sheet lay itself out anew.
    EXPECT_EQ(rcWindow.Width(), 500);
    sheet.DestroyWindow();
}

TEST(SheetPages, CommandsStopAtThePageAndHelpGoesToTheActiveOne) {
    // A plain CPropertyPage on purpose: CTestPage handles Apply and Help itself, while this test
    // needs commands that the page has no handler for.
    CPropertyPage bare(IDD_PAGE_NAME);
    CNumberPage number;
    CListPage list;
    CMaskedSheet sheet(15);
    sheet.AddPage(&bare);
    sheet.AddPage(&number);
    sheet.AddPage(&list);
    ASSERT_TRUE(sheet.Create());
    // Commands the page has no handler for do not come back to the sheet.
    ::SendMessageA(bare.m_hWnd, WM_COMMAND, CLS_ID_APPLY_NOW, 0);
    ::SendMessageA(bare.m_hWnd, WM_COMMAND, IDCANCEL, 0);
    ::SendMessageA(bare.m_hWnd, WM_COMMAND, IDOK + 1000, 0);
    // Had the Apply command sent to the page gone up to its parent, the sheet would have counted
    // it here.
    EXPECT_EQ(sheet.applyNows, 0);
    EXPECT_TRUE(::IsWindow(sheet.m_hWnd));
    // Help asks the active page.
    ASSERT_TRUE(sheet.SetActivePage(&number));
    HWND hHelp = ::GetDlgItem(sheet.m_hWnd, CLS_ID_SHEET_HELP);
    sheet.SendMessage(WM_COMMAND, MAKEWPARAM(CLS_ID_SHEET_HELP, BN_CLICKED), reinterpret_cast<LPARAM>(hHelp));
    // The sheet's button has the ID CLS_ID_SHEET_HELP, but the page counts only IDHELP, so this
    // also shows that the sheet turns the one command into the other.
    EXPECT_EQ(number.helps, 1);
    EXPECT_EQ(list.helps, 0);
    // SetModified before the page has a window still reaches the Apply button, and
    // Apply, which that page never hears, leaves its mark.
    EXPECT_EQ(list.m_hWnd, nullptr);
    list.SetModified();
    HWND hApply = ::GetDlgItem(sheet.m_hWnd, CLS_ID_APPLY_NOW);
    EXPECT_TRUE(::IsWindowEnabled(hApply));
    sheet.SendMessage(WM_COMMAND, MAKEWPARAM(CLS_ID_APPLY_NOW, BN_CLICKED), reinterpret_cast<LPARAM>(hApply));
    EXPECT_EQ(list.applies, 0);
    EXPECT_TRUE(::IsWindowEnabled(hApply));
    // The list page is the only one marked as changed, so taking back its mark is enough to
    // disable Apply again.
    list.SetModified(FALSE);
    EXPECT_FALSE(::IsWindowEnabled(hApply));
    sheet.DestroyWindow();
}

TEST(SheetPages, RemovingAndDeletingPages) {
    CNamePage first;
    // Allocated on the heap because the test deletes this page while the sheet still holds it.
    CNumberPage *second = new CNumberPage;
    CListPage third;
    CMaskedSheet sheet(15);
    sheet.AddPage(&first);
    sheet.AddPage(second);
    sheet.AddPage(&third);
    ASSERT_TRUE(sheet.Create());
    // Removing the active page shows another; the removed one loses its window (and
    // its dialog font, which the buttons and tabs do not share).
    HFONT hPageFont = reinterpret_cast<HFONT>(first.SendMessage(WM_GETFONT));
    sheet.RemovePage(&first);
    // The remaining pages move up: the number page is now index 0 and the list page index 1.
    EXPECT_EQ(sheet.GetPageCount(), 2);
    EXPECT_EQ(first.m_hWnd, nullptr);
    EXPECT_EQ(first.GetSheet(), nullptr);
    EXPECT_EQ(sheet.GetActivePage(), second);
    EXPECT_NE(second->m_hWnd, nullptr);
    HFONT hTabFont = reinterpret_cast<HFONT>(::SendDlgItemMessageA(sheet.m_hWnd, IDOK, WM_GETFONT, 0, 0));
    EXPECT_NE(hTabFont, hPageFont);
    // GetObjectType returns 0 for a handle that has been deleted, so this shows that the font of
    // the buttons survived the removed page.
    EXPECT_EQ(::GetObjectType(hTabFont), static_cast<DWORD>(OBJ_FONT));
    // A page deleted while the sheet lives leaves an empty entry, not a dangling one.
    delete second;
    EXPECT_EQ(sheet.GetPageCount(), 2);
    EXPECT_EQ(sheet.GetPage(0), nullptr);
    // Draws the tab row right away, while it has an entry without a page, so the painting code
    // must cope with the null pointer.
    sheet.m_tabRow.UpdateWindow();
    // OK goes through the list of pages and has to pass over the empty entry. The sheet is
    // modeless, so it stays open for the steps that follow.
    sheet.SendMessage(WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
    EXPECT_TRUE(sheet.SetActivePage(1));
    EXPECT_NE(third.m_hWnd, nullptr);
    // Removed by index, since no pointer is left that could name the empty entry. The list page
    // moves from index 1 to 0 and stays active.
    sheet.RemovePage(0);
    EXPECT_EQ(sheet.GetPageCount(), 1);
    EXPECT_EQ(sheet.GetActivePage(), &third);
    sheet.DestroyWindow();
    EXPECT_EQ(third.m_hWnd, nullptr);
}

}  // namespace
