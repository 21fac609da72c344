// Roll-ups and their groups: titles from template captions, the hook, showing and
// laying out roll-ups in a group, the group's caption (captured from the screen), the
// group's buttons and drags with real input, and the manager's archive, including
// damaged archives that must be refused.
//
// The group template, menu, caption bitmaps and texts come from the resource library
// davevev.dll; the roll-up templates from this program (rollup_test.rc).
#include "ui/framework/rollup.h"
#include "testsupport/heapcheck.h"

#include <commctrl.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "testsupport/surface.h"
#include "ui/framework/rollupgrp.h"
#include "ui/framework/rollupmgr.h"

namespace {

// Loaded once before the tests and made MFC's default resource module, so a template that lives in
// this program is found only when a roll-up names the program's module itself.
HMODULE g_hResources = nullptr;

class Environment : public ::testing::Environment {
public:
    void SetUp() override {
        // MFC's start-up is done by hand here and has to come before a test attaches a window or
        // loads a resource; TearDown is its counterpart.
        AfxWinInit(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
        // Registers the tree view window class; without it, creating the group's tree could fail
        // for want of a class.
        INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_TREEVIEW_CLASSES};
        ::InitCommonControlsEx(&icc);
        const char *dir = std::getenv("NORVA_BINARY_DIR");
        // The fatal assertion leaves SetUp at once, which keeps a null pointer from reaching the
        // std::string built on the next line.
        ASSERT_NE(dir, nullptr);
        g_hResources = ::LoadLibraryA((std::string(dir) + "/bin/davevev.dll").c_str());
        ASSERT_NE(g_hResources, nullptr);
        AfxSetResourceHandle(g_hResources);
    }
    void TearDown() override { AfxWinTerm(); }
};
// Googletest takes ownership of the environment, so nothing here deletes it. The constant exists
// for its initializer, which registers the environment during static initialization, before the
// tests run.
const auto *const g_env = ::testing::AddGlobalTestEnvironment(new Environment);

// Empties the message queue three times with 20 ms between, so one call takes at least 60 ms. The
// pauses give injected input time to arrive, and a later round picks up messages that an earlier
// one caused to be posted. A modal loop, such as a window move, runs inside DispatchMessageA.
void Pump() {
    MSG msg;
    for (int round = 0; round < 3; ++round) {
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        ::Sleep(20);
    }
}

/* A roll-up whose template is in this program; it can refuse to be hidden. */
class TestRollup : public WRollup {
public:
    BOOL m_bRefuse = FALSE;
    HINSTANCE GetTemplateInstance() override {
        // With a hook set, the base class decides and can ask the hook; without one, the answer is
        // this program's module, because the default resource module holds the library's resources
        // instead.
        return m_pfnHook != nullptr ? WRollup::GetTemplateInstance() : ::GetModuleHandleA(nullptr);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // A roll-up vetoes being hidden by writing 1 through lParam. The base class is not called
        // then, so it cannot replace the answer. With m_bRefuse off, the query takes the normal
        // path.
        if (message == WM_WROLLUP_CLOSEQUERY && m_bRefuse) {
            *reinterpret_cast<DWORD *>(lParam) = 1;
            return 0;
        }
        return WRollup::WindowProc(message, wParam, lParam);
    }
};

// Without a command id the roll-up gets 40000 plus its own id, so id 2 answers to command 40002.
// The tests hand the new object to a group through AddRollup or ShowRollup and do not delete it
// themselves.
TestRollup *NewRollup(int nTemplate, int nId, int nCommand = 0) {
    auto *p = new TestRollup;
    p->m_nTemplateId = nTemplate;
    p->m_nRollupId = nId;
    p->m_nCommandId = nCommand != 0 ? nCommand : 40000 + nId;
    return p;
}

/* A plain top-level window as the owner frame. */
struct OwnerFrame {
    CWnd wnd;
    OwnerFrame() {
        HWND h = ::CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 0, 0, 900, 700, nullptr, nullptr,
                                   ::GetModuleHandleA(nullptr), nullptr);
        // The CWnd is only attached to a window made through the plain API. The destructor
        // detaches it before destroying the window, so the CWnd's own destructor finds no handle
        // left to deal with.
        wnd.Attach(h);
    }
    ~OwnerFrame() { ::DestroyWindow(wnd.Detach()); }
};

// Screen coordinates of the whole window, frame and caption included. Subtracting its top from
// that of ClientOnScreen gives the height of everything above the client area.
CRect WindowRect(HWND h) {
    CRect r;
    ::GetWindowRect(h, &r);
    return r;
}

CRect ClientOnScreen(HWND h) {
    // GetClientRect yields a rectangle starting at 0,0. Treating its two corners as an array of
    // two points lets one MapWindowPoints call shift both to the screen.
    CRect r;
    ::GetClientRect(h, &r);
    ::MapWindowPoints(h, nullptr, reinterpret_cast<POINT *>(&r), 2);
    return r;
}

/* The rectangle of a child in its parent's client coordinates. */
CRect RectInParent(HWND h) {
    CRect r = WindowRect(h);
    ::MapWindowPoints(nullptr, ::GetParent(h), reinterpret_cast<POINT *>(&r), 2);
    return r;
}

// Titles -----------------------------------------------------------------------------------------

TEST(RollupTitle, TemplateCaptionGivesTitleAndKind) {
    struct Case {
        const char *label;
        int nTemplate;
        std::string title;
        int kind;
    };
    // The third case needs a template line longer than WROLLUP_TITLE_MAX, of which exactly that
    // many letters must remain. In the fourth the second line is ordinary text, so both lines stay
    // in the title and the kind stays 0.
    const Case cases[] = {
        {"plain caption", 7201, "Plain", 0},
        {"marker line, other case", 7202, "Layers", WROLLUP_KIND_MARKED},
        {"first line longer than a title", 7203, std::string(WROLLUP_TITLE_MAX, 'L'), WROLLUP_KIND_MARKED},
        {"second line is not the marker", 7204, "Tools\nsomething else", 0},
    };
    OwnerFrame owner;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TestRollup r;
        ASSERT_TRUE(r.CreateRollup(static_cast<UINT>(c.nTemplate), &owner.wnd, 0));
        EXPECT_EQ(r.m_nKind, c.kind);
        // After creation the title is compared for marked roll-ups only; the plain captions are
        // checked through the second object below, which never gets a window.
        if (c.kind == WROLLUP_KIND_MARKED) {
            EXPECT_EQ(std::string(r.GetTitle()), c.title);
        }
        // The caption is gone from the window.
        EXPECT_EQ(::GetWindowLongA(r.m_hWnd, GWL_STYLE) & WS_CAPTION, 0);
        EXPECT_EQ(::GetWindowLongA(r.m_hWnd, GWL_EXSTYLE) & WS_EX_WINDOWEDGE, 0);
        r.DestroyWindow();

        // The tree reads the same title without changing the kind.
        TestRollup unmade;
        // LoadTitle has nothing but the template id to work from here, so it must read the caption
        // out of the resource. The kind stays 0 even for the marked templates, which shows that
        // only creation sets it.
        unmade.m_nTemplateId = c.nTemplate;
        unmade.LoadTitle();
        EXPECT_EQ(std::string(unmade.GetTitle()), c.title);
        EXPECT_EQ(unmade.m_nKind, 0);
    }
}

TEST(RollupTitle, TreeTextsAreBoundedAndTheFirstEqualTitleWins) {
    OwnerFrame owner;
    WRollupTree tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 200), &owner.wnd, 5));
    // 400 characters exceed both limits in play. SetTitle cuts a title to WROLLUP_TITLE_MAX, and
    // the tree cuts its item texts to WROLLUP_ITEM_TEXT_MAX, for the root as well as for roll-ups.
    tree.Reset(std::string(400, 'G').c_str());
    TestRollup longOne, a, b;
    longOne.SetTitle(std::string(400, 'x').c_str());
    EXPECT_EQ(longOne.GetTitle().GetLength(), WROLLUP_TITLE_MAX);
    a.SetTitle("Same");
    // Differs from the other title in case alone. The lookups below treat the two as equal, so
    // asking for b yields the item of a, and the selection reports a.
    b.SetTitle("SAME");
    HTREEITEM hLong = tree.AddRollup(&longOne);
    HTREEITEM hA = tree.AddRollup(&a);
    tree.AddRollup(&b);
    EXPECT_EQ(std::string(tree.GetItemText(tree.GetRootItem())), std::string(WROLLUP_ITEM_TEXT_MAX, 'G'));
    EXPECT_EQ(std::string(tree.GetItemText(hLong)), std::string(WROLLUP_ITEM_TEXT_MAX, 'x'));
    // Ambiguous titles: the first matching item stands for both.
    EXPECT_EQ(tree.FindRollupItem(&b), hA);
    ASSERT_TRUE(tree.SelectRollup(&b));
    EXPECT_EQ(tree.GetSelectedRollup(), &a);
    EXPECT_TRUE(tree.DeleteRollup(&longOne));
    EXPECT_EQ(tree.FindRollupItem(&longOne), nullptr);
    // Locals are destroyed in reverse order, so the roll-ups would go before the tree. Destroying
    // the window here takes the items away while the roll-ups they stand for still exist.
    tree.DestroyWindow();
}

// The hook ----------------------------------------------------------------------------------------

std::vector<UINT> g_hookSeen;
// Records each message, then either answers it or returns WROLLUP_HOOK_UNHANDLED. Zero is a real
// answer and not a way to pass a message on, so the default branch must return the special value
// or the roll-up would lose its own handling of messages such as WM_INITDIALOG.
LRESULT CALLBACK TestHook(HWND, UINT message, WPARAM wParam, LPARAM lParam) {
    g_hookSeen.push_back(message);
    switch (message) {
        case WM_PAGE_TEMPLATE_MODULE:
            *reinterpret_cast<DWORD *>(lParam) = static_cast<DWORD>(reinterpret_cast<UINT_PTR>(::GetModuleHandleA(nullptr)));
            return 0;
        case WM_WROLLUP_QUERY: {
            auto *pData = reinterpret_cast<WRollupQueryData *>(lParam);
            // The formula treats the two inputs differently, so swapped arguments would show.
            // Query(3, 20) arrives with wParam 3 and dwValue 20 and gives 20 * 2 + 3 = 43;
            // swapped, it would give 26.
            pData->dwAnswer = pData->dwValue * 2 + static_cast<DWORD>(wParam);
            return 0;
        }
        case WM_APP + 5:
            return 7;
        case WM_APP + 6:
            return 0;
        default:
            return WROLLUP_HOOK_UNHANDLED;
    }
}

LRESULT CALLBACK SwallowBusyHook(HWND, UINT message, WPARAM, LPARAM) {
    // Answers the busy message with 0, which counts as handled, so the roll-up's m_bBusy must stay
    // FALSE after the message.
    return message == WM_WROLLUP_BUSY_ON ? 0 : WROLLUP_HOOK_UNHANDLED;
}

TEST(RollupHook, HookNamesTheModuleAnswersQueriesAndLetsTheRestThrough) {
    OwnerFrame owner;
    WRollup r;  // no template module of its own: only the hook can name this program
    r.m_pfnHook = TestHook;
    g_hookSeen.clear();
    ASSERT_TRUE(r.CreateRollup(7201, &owner.wnd, 0));
    // The control belongs to the template in this program, so finding it shows that the module
    // named by the hook was the one used.
    EXPECT_NE(::GetDlgItem(r.m_hWnd, 7211), nullptr);
    EXPECT_EQ(r.Query(3, 20), 43u);
    EXPECT_EQ(r.SendMessage(WM_APP + 5), 7);
    // 0x80000000: not handled, the roll-up's own handling applies.
    r.SendMessage(WM_WROLLUP_BUSY_ON);
    EXPECT_TRUE(r.m_bBusy);
    r.SendMessage(WM_WROLLUP_BUSY_OFF);
    EXPECT_FALSE(r.m_bBusy);
    // Any other answer is the result, and the roll-up's own handling is skipped.
    r.m_pfnHook = SwallowBusyHook;
    r.SendMessage(WM_WROLLUP_BUSY_ON);
    EXPECT_FALSE(r.m_bBusy);
    r.m_pfnHook = TestHook;
    // The list was cleared just before CreateRollup and has only grown since, so the messages of
    // creation are still in it although another hook was set for a while.
    bool sawInit = false;
    for (UINT m : g_hookSeen) sawInit = sawInit || m == WM_INITDIALOG;
    EXPECT_TRUE(sawInit);
    r.DestroyWindow();
}

// Groups -------------------------------------------------------------------------------------------

class GroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_pManager = new WRollupManager(&m_owner.wnd);
        // The docking area has the same 900 by 700 size as the owner window.
        m_pManager->SetDockRect(CRect(0, 0, 900, 700));
    }
    // The capture is let go first, since a test that stops in the middle of a drag may still hold
    // the mouse. The manager is deleted while the owner window exists, and the last Pump clears
    // what its deletion left in the queue before the next test starts.
    void TearDown() override {
        ::ReleaseCapture();
        delete m_pManager;
        Pump();
    }
    // Makes a group and hands it to the manager, which the fixture deletes in TearDown; a test
    // must not delete the group. The one-pixel rectangle only fixes the top left corner, as the
    // size follows from the roll-up shown: a group made at 100,100 opens there.
    WGroup *NewGroup(int x, int y) {
        auto *g = new WGroup;
        g->m_pManager = m_pManager;
        g->m_pOwner = &m_owner.wnd;
        g->m_pCommandTarget = &m_owner.wnd;
        g->m_rectCreate.SetRect(x, y, x + 1, y + 1);
        m_pManager->AddGroup(g);
        return g;
    }
    int GroupCount() const { return m_pManager->m_leftGroups.GetSize() + m_pManager->m_rightGroups.GetSize(); }

    // The fixture's members outlive TearDown, so the owner window is still there when the manager
    // and its groups are deleted.
    OwnerFrame m_owner;
    WRollupManager *m_pManager = nullptr;
};

TEST_F(GroupTest, OneRollupHasNoTreeASecondShowsItAndLaysOutBelowIt) {
    WGroup *g = NewGroup(100, 100);
    TestRollup *a = NewRollup(7201, 1);
    TestRollup *b = NewRollup(7202, 2);
    ASSERT_EQ(m_pManager->ShowRollup(g, a, TRUE, 0), a);
    ASSERT_NE(g->m_hWnd, nullptr);
    EXPECT_TRUE(g->m_bCreated);
    EXPECT_FALSE(g->m_bRolledUp);
    EXPECT_STREQ(g->m_strTitle, "Roll-up Group 1");  // named by the manager
    EXPECT_EQ(WindowRect(g->m_hWnd).TopLeft(), CPoint(100, 100));
    ASSERT_NE(g->m_tree.m_hWnd, nullptr);
    EXPECT_FALSE(g->m_tree.IsWindowVisible());
    const CRect ra = RectInParent(a->m_hWnd);
    EXPECT_EQ(ra.TopLeft(), CPoint(4, 4));
    // The expected size is built from the rolled-up size plus the roll-up and its margins. For a
    // roll-up of 200 by 120 the group must be 212 wide and rolled.cy + 128 high: 4 pixels above
    // the roll-up and 4 below make the 8 in the height.
    const SIZE rolled = WRollupRolledUpSize(g);
    EXPECT_EQ(WindowRect(g->m_hWnd).Width(), ra.Width() + 12);
    EXPECT_EQ(WindowRect(g->m_hWnd).Height(), rolled.cy + ra.Height() + 8);
    EXPECT_TRUE(a->m_bShown);

    m_pManager->ShowRollup(g, b, TRUE, 0);
    EXPECT_EQ(g->m_pCurrent, b);
    EXPECT_EQ(a->m_hWnd, nullptr);  // hidden means destroyed for a plain roll-up
    EXPECT_FALSE(a->m_bShown);
    ASSERT_TRUE(g->m_tree.IsWindowVisible());
    const CRect rt = RectInParent(g->m_tree.m_hWnd);
    const CRect rb = RectInParent(b->m_hWnd);
    EXPECT_EQ(rt.left, 2);
    // Follows the group's width, not the roll-up's: a window 212 wide has a tree 202 wide,
    // starting 2 pixels in.
    EXPECT_EQ(rt.Width(), WindowRect(g->m_hWnd).Width() - 10);
    EXPECT_EQ(rb.TopLeft(), CPoint(4, rt.bottom + 4));
    // Three items are the root, which stands for the group, and one for each of the two roll-ups.
    EXPECT_EQ(g->m_tree.GetCount(), 3u);
    EXPECT_EQ(g->m_tree.GetSelectedRollup(), b);
    // A marked roll-up is only hidden when another one is shown.
    EXPECT_EQ(b->m_nKind, WROLLUP_KIND_MARKED);
    EXPECT_FALSE(b->m_bDestroyOnHide);
    ASSERT_TRUE(g->m_tree.SelectRollup(a));  // the tree switches
    Pump();
    EXPECT_EQ(g->m_pCurrent, a);
    // The two kinds behave differently on the way back. The marked roll-up b keeps its window and
    // is merely invisible, while a, whose window was destroyed earlier, has been given a new one.
    ASSERT_NE(b->m_hWnd, nullptr);
    EXPECT_FALSE(b->IsWindowVisible());
    EXPECT_NE(a->m_hWnd, nullptr);
}

TEST_F(GroupTest, MenuHoldsTheRollupsAndTheItemsOfTheState) {
    WGroup *g = NewGroup(100, 100);
    TestRollup *a = NewRollup(7201, 1, 41001);
    m_pManager->ShowRollup(g, a, TRUE, 0);
    // Collects the command ids and destroys the menu, so a handle passed in is dead afterwards.
    // The check marks further down are therefore read from hOpen2 before it goes through here.
    auto ids = [](HMENU h) {
        std::vector<UINT> v;
        for (int i = 0; i < ::GetMenuItemCount(h); ++i) v.push_back(::GetMenuItemID(h, i));
        ::DestroyMenu(h);
        return v;
    };
    auto has = [](const std::vector<UINT> &v, UINT id) { return std::find(v.begin(), v.end(), id) != v.end(); };
    std::vector<UINT> open1 = ids(g->BuildGroupMenu());
    EXPECT_FALSE(has(open1, ID_WGROUP_ROLL_DOWN));
    EXPECT_TRUE(has(open1, ID_WGROUP_ROLL_UP));
    EXPECT_FALSE(has(open1, ID_WGROUP_SPLIT));     // one roll-up: nothing to split
    EXPECT_FALSE(has(open1, ID_WGROUP_KEEP_OPEN_ON));  // keep open is on
    EXPECT_TRUE(has(open1, ID_WGROUP_KEEP_OPEN_OFF));
    // A single roll-up is not listed in the menu; both entries appear once there is a second one
    // to switch to.
    EXPECT_FALSE(has(open1, 41001u));
    TestRollup *b = NewRollup(7201, 2, 41002);
    b->SetTitle("Second");
    // AddRollup puts the roll-up into the group without switching to it, so a stays current and
    // carries the check mark.
    g->AddRollup(b);
    // The flag is set directly, without moving the window, because the menu is built from the
    // group's state. It is what removes the dock item below.
    g->m_bDocked = TRUE;
    HMENU hOpen2 = g->BuildGroupMenu();
    EXPECT_TRUE(::GetMenuState(hOpen2, 41001, MF_BYCOMMAND) & MF_CHECKED);  // the current one
    EXPECT_FALSE(::GetMenuState(hOpen2, 41002, MF_BYCOMMAND) & MF_CHECKED);
    std::vector<UINT> open2 = ids(hOpen2);
    EXPECT_TRUE(has(open2, 41001u));
    EXPECT_TRUE(has(open2, 41002u));
    EXPECT_TRUE(has(open2, ID_WGROUP_SPLIT));
    EXPECT_FALSE(has(open2, ID_WGROUP_DOCK));
    EXPECT_FALSE(has(open2, ID_WGROUP_TREE_ON));  // the tree shows
    EXPECT_TRUE(has(open2, ID_WGROUP_TREE_OFF));
    g->RollUp();
    std::vector<UINT> rolled = ids(g->BuildGroupMenu());
    EXPECT_TRUE(has(rolled, ID_WGROUP_ROLL_DOWN));
    EXPECT_FALSE(has(rolled, ID_WGROUP_ROLL_UP));
    // Splitting is offered only while the group is open, even though it still holds two roll-ups.
    EXPECT_FALSE(has(rolled, ID_WGROUP_SPLIT));
    // A roll-up's item switches to it, rolling the group down.
    g->SendMessage(WM_COMMAND, 41002, 0);
    EXPECT_EQ(g->m_pCurrent, b);
    EXPECT_FALSE(g->m_bRolledUp);
}

TEST_F(GroupTest, SplitMovesTheCurrentRollupIntoANewGroupOffset) {
    WGroup *g = NewGroup(200, 150);
    TestRollup *a = NewRollup(7201, 1);
    TestRollup *b = NewRollup(7205, 2);
    g->AddRollup(a);
    m_pManager->ShowRollup(g, b, TRUE, 0);
    // The command acts on the current roll-up, b, which was shown last. The group left behind must
    // then pick a new current one, and a is all it has.
    g->SendMessage(WM_COMMAND, ID_WGROUP_SPLIT, 0);
    Pump();
    ASSERT_EQ(GroupCount(), 2);
    // New groups go to the end of their side's list, so the split-off one follows g at index 1.
    WGroup *n = m_pManager->m_leftGroups[1];
    EXPECT_EQ(n->m_nId, -1);
    EXPECT_EQ(n->m_pCurrent, b);
    EXPECT_EQ(b->m_pGroup, n);
    // The new group is placed 20 pixels right of and below the old one: 200 + 20 and 150 + 20.
    EXPECT_EQ(WindowRect(n->m_hWnd).TopLeft(), CPoint(220, 170));
    EXPECT_EQ(g->m_rollups.GetSize(), 1);
    EXPECT_EQ(g->m_pCurrent, a);
}

// The caption, as it is on the screen -------------------------------------------------------------

TEST_F(GroupTest, CaptionShowsTitleBandAndButtons) {
    WGroup *g = NewGroup(120, 120);
    g->m_strTitle = "Shapes";
    TestRollup *a = NewRollup(7201, 1);
    m_pManager->ShowRollup(g, a, TRUE, 0);
    ::SetForegroundWindow(g->m_hWnd);
    Pump();
    ::RedrawWindow(g->m_hWnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_UPDATENOW);
    const CRect rw = WindowRect(g->m_hWnd);
    const CRect rc = ClientOnScreen(g->m_hWnd);
    testsupport::DibSurface shot(rw.Width(), rw.Height());
    // The picture is taken from the screen itself, so it shows what is really visible there. That
    // is why the group was brought to the front and its frame redrawn at once beforehand; a window
    // lying over it would be copied too.
    HDC hScreen = ::GetDC(nullptr);
    ASSERT_TRUE(::BitBlt(shot.dc(), 0, 0, rw.Width(), rw.Height(), hScreen, rw.left, rw.top, SRCCOPY));
    ::ReleaseDC(nullptr, hScreen);
    shot.saveBmp("rollup_caption.bmp");  // kept in the test's work folder to look at

    // The band is the strip of WGROUP_CAPTION_HEIGHT directly above the client area, in
    // coordinates of the picture, whose origin is the window's top left corner.
    const int bandTop = rc.top - rw.top - WGROUP_CAPTION_HEIGHT, bandBottom = rc.top - rw.top;
    ASSERT_GE(bandTop, 0);
    // Windows may refuse to bring a window to the front, so the expected colours follow the state
    // the group believes it is in, and the test holds for either.
    const COLORREF band = ::GetSysColor(g->m_bActive ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION);
    const COLORREF text = ::GetSysColor(g->m_bActive ? COLOR_CAPTIONTEXT : COLOR_INACTIVECAPTIONTEXT);
    const int w = WRollupGetShared().nButtonWidth;
    ASSERT_GT(w, 0);
    // Where the first of three buttons starts. In a window 200 wide with buttons of 16 this is 200
    // - 48 - 9 = 143; the others start at 160 and 180. That leaves 1 pixel between the first two,
    // 4 before the last and 4 at the right edge.
    const int buttonsLeft = rw.Width() - 3 * w - 9;
    // The band's colour fills most of the caption; the title is written on it.
    const int bandPixels = shot.count(band, 2, bandTop, buttonsLeft, bandBottom);
    EXPECT_GT(bandPixels, (buttonsLeft - 2) * WGROUP_CAPTION_HEIGHT / 2);
    EXPECT_GT(shot.count(text, 2, bandTop, 60, bandBottom), 10);
    // Each button is a face-coloured cell with a black glyph, at its place.
    const int lefts[] = {rw.Width() - 3 * w - 9, rw.Width() - 2 * w - 8, rw.Width() - w - 4};
    for (int left : lefts) {
        SCOPED_TRACE(left);
        EXPECT_GT(shot.count(RGB(0, 0, 0), left, bandTop, left + w, bandBottom), 4);
        // The face colour is the fixed grey 192,192,192 and not a system colour. More than one
        // button width of such pixels is asked for, so a single line of grey would not pass.
        EXPECT_GT(shot.count(RGB(192, 192, 192), left, bandTop, left + w, bandBottom), w);
    }
    // Outside the buttons the band holds no black.
    EXPECT_EQ(shot.count(RGB(0, 0, 0), 60, bandTop, buttonsLeft - 1, bandBottom), 0);

    // The title's font is the face and point size the resource library's string gives:
    // 9-point Arial at the screen's resolution.
    HFONT font = WGroupCaptionFont();
    ASSERT_NE(font, nullptr);
    LOGFONTA lf = {};
    ASSERT_EQ(::GetObjectA(font, sizeof lf, &lf), static_cast<int>(sizeof lf));
    EXPECT_STREQ(lf.lfFaceName, "Arial");
    // 96 dots per inch stands in when the shared value is not set. The height is then 9 * 96 / 72
    // = 12, and the positive sign makes it a cell height rather than a character height.
    const int dpi = WRollupGetShared().nLogPixelsY > 0 ? WRollupGetShared().nLogPixelsY : 96;
    EXPECT_EQ(lf.lfHeight, ::MulDiv(9, dpi, 72));
}

// Real input ---------------------------------------------------------------------------------------

void MouseTo(POINT pt) { ::SetCursorPos(pt.x, pt.y); }
// SendInput only queues the event and returns before a window has handled it, so a caller has to
// pump messages before looking at the result.
void Button(bool down) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down ? MOUSEEVENTF_LEFTDOWN : MOUSEEVENTF_LEFTUP;
    ::SendInput(1, &in, sizeof in);
}
/* A queued absolute move (SetCursorPos would jump ahead of input already queued). */
void MoveTo(POINT pt) {
    const int sw = ::GetSystemMetrics(SM_CXSCREEN), sh = ::GetSystemMetrics(SM_CYSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    // Absolute moves use a 0 to 65535 scale, and the division rounds up so that the way back hits
    // the same pixel. On a screen 1920 wide, x = 100 becomes 3414, which maps back to 100.02 and
    // so to 100; rounding down would give 3413, which maps to 99.99 and lands on 99.
    in.mi.dx = (pt.x * 65536 + sw - 1) / sw;
    in.mi.dy = (pt.y * 65536 + sh - 1) / sh;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    ::SendInput(1, &in, sizeof in);
}
void Key(WORD vk, bool down) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = down ? 0 : KEYEVENTF_KEYUP;
    ::SendInput(1, &in, sizeof in);
}
// Each step is handled before the next is sent, which suits a button. A drag or a double click on
// the caption cannot be done this way, because the press may enter a loop that waits for input not
// yet sent; those tests queue the whole sequence first.
void Click(POINT pt) {
    MouseTo(pt);
    Pump();
    Button(true);
    Pump();
    Button(false);
    Pump();
}

/* The middle of a caption button (0 menu, 1 roll, 2 close) on the screen. */
POINT ButtonCentre(WGroup *g, int index) {
    const CRect rw = WindowRect(g->m_hWnd);
    const CRect rc = ClientOnScreen(g->m_hWnd);
    const int w = WRollupGetShared().nButtonWidth;
    // The same offsets as in the caption test, but from the window's right edge on the screen.
    // With the edge at 400 and buttons of 16, the roll button starts at 360 and its middle is at
    // 368. Both places must change together with the caption's layout.
    const int lefts[] = {rw.right - 3 * w - 9, rw.right - 2 * w - 8, rw.right - w - 4};
    return POINT{lefts[index] + w / 2, rc.top - WGROUP_CAPTION_HEIGHT / 2};
}

POINT CaptionPoint(WGroup *g) {
    const CRect rc = ClientOnScreen(g->m_hWnd);
    // Near the left end of the caption, over the title and away from the buttons on the right, so
    // a press here grabs the group itself.
    return POINT{rc.left + 15, rc.top - WGROUP_CAPTION_HEIGHT / 2};
}

TEST_F(GroupTest, RollButtonRollsUpAndCaptionDoubleClickRollsDown) {
    WGroup *g = NewGroup(150, 150);
    TestRollup *a = NewRollup(7201, 1);
    m_pManager->ShowRollup(g, a, TRUE, 0);
    ::SetForegroundWindow(g->m_hWnd);
    Pump();
    const int openHeight = WindowRect(g->m_hWnd).Height();
    // Asks the window what lies at the computed point before real input is used, so a wrong
    // position fails here and not as a click without effect.
    ASSERT_EQ(::SendMessageA(g->m_hWnd, WM_NCHITTEST, 0, MAKELPARAM(ButtonCentre(g, 1).x, ButtonCentre(g, 1).y)),
              HTMINBUTTON);

    Click(ButtonCentre(g, 1));
    EXPECT_TRUE(g->m_bRolledUp);
    EXPECT_EQ(WindowRect(g->m_hWnd).Height(), WRollupRolledUpSize(g).cy);
    // Rolling up hides the current roll-up, and for a plain one that means its window is
    // destroyed. The double click further down has to create it again.
    EXPECT_EQ(a->m_hWnd, nullptr);
    EXPECT_LT(WindowRect(g->m_hWnd).Height(), openHeight);

    // The whole double click is queued first: the first press may start the system's
    // move loop, which takes the release itself.
    MouseTo(CaptionPoint(g));
    Pump();
    Button(true);
    Button(false);
    Button(true);
    Button(false);
    Pump();
    EXPECT_FALSE(g->m_bRolledUp);
    EXPECT_NE(a->m_hWnd, nullptr);
    EXPECT_EQ(WindowRect(g->m_hWnd).Height(), openHeight);
}

TEST_F(GroupTest, ARefusingRollupKeepsItsGroupOpen) {
    WGroup *g = NewGroup(150, 150);
    TestRollup *a = NewRollup(7201, 1);
    m_pManager->ShowRollup(g, a, TRUE, 0);
    a->m_bRefuse = TRUE;
    ::SetForegroundWindow(g->m_hWnd);
    Pump();
    const CRect before = WindowRect(g->m_hWnd);
    struct Step {
        const char *label;
        int button;
    };
    // Both buttons lead to the same question to the roll-up, and one refusal must leave everything
    // as it was, down to the window's rectangle.
    for (const Step &s : {Step{"roll button", 1}, Step{"close button", 2}}) {
        SCOPED_TRACE(s.label);
        Click(ButtonCentre(g, s.button));
        // Fatal, because the next step of the loop and the lines after it use this window.
        ASSERT_NE(g->m_hWnd, nullptr);
        EXPECT_FALSE(g->m_bRolledUp);
        EXPECT_NE(a->m_hWnd, nullptr);
        EXPECT_EQ(WindowRect(g->m_hWnd), before);
    }
    // The system's close asks the roll-ups too.
    g->SendMessage(WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(before.left + 5, before.top + 5));
    Pump();
    EXPECT_NE(g->m_hWnd, nullptr);
    a->m_bRefuse = FALSE;
    // With the refusal lifted the same button closes the group. Only its window is gone; the
    // WGroup object stays with the manager, which is why its flag can still be read.
    Click(ButtonCentre(g, 2));
    EXPECT_EQ(g->m_hWnd, nullptr);
    EXPECT_FALSE(g->m_bCreated);
}

TEST_F(GroupTest, CtrlCaptionDragMergesTwoGroups) {
    WGroup *g1 = NewGroup(100, 100);
    WGroup *g2 = NewGroup(450, 120);
    TestRollup *a = NewRollup(7201, 1);
    TestRollup *b = NewRollup(7205, 2);
    m_pManager->ShowRollup(g1, a, TRUE, 0);
    m_pManager->ShowRollup(g2, b, TRUE, 0);
    ::SetForegroundWindow(g1->m_hWnd);
    Pump();
    const CRect target = ClientOnScreen(g2->m_hWnd);
    // Queued as one, so that nothing waits on input still to come.
    MoveTo(CaptionPoint(g1));
    Key(VK_CONTROL, true);
    Button(true);
    MoveTo(POINT{target.left + 10, target.top + 10});
    MoveTo(POINT{target.left + 20, target.top + 20});
    Button(false);
    Key(VK_CONTROL, false);
    Pump();
    ASSERT_EQ(GroupCount(), 1);
    // The merge leaves the target group alone in the manager. The dragged group is no longer
    // listed there, so g1 is not touched from here on.
    EXPECT_EQ(m_pManager->m_leftGroups[0], g2);
    ASSERT_EQ(g2->m_rollups.GetSize(), 2);
    EXPECT_EQ(a->m_pGroup, g2);
    EXPECT_EQ(g2->m_pCurrent, a);  // the dragged group's current roll-up shows
    EXPECT_NE(a->m_hWnd, nullptr);
    EXPECT_EQ(::GetParent(a->m_hWnd), g2->m_hWnd);
    EXPECT_TRUE(g2->m_tree.IsWindowVisible());
}

TEST_F(GroupTest, TreeDragOutMakesANewGroup) {
    WGroup *g = NewGroup(100, 100);
    TestRollup *a = NewRollup(7201, 1);
    TestRollup *b = NewRollup(7205, 2);
    a->SetTitle("Alpha");
    b->SetTitle("Beta");
    g->AddRollup(a);
    m_pManager->ShowRollup(g, b, TRUE, 0);
    ::SetForegroundWindow(g->m_hWnd);
    Pump();
    HTREEITEM hAlpha = g->m_tree.FindRollupItem(a);
    ASSERT_NE(hAlpha, nullptr);
    CRect item;
    // TRUE asks for the rectangle of the text alone, so its centre is on the label, where a press
    // takes hold of the item.
    ASSERT_TRUE(g->m_tree.GetItemRect(hAlpha, &item, TRUE));
    ::MapWindowPoints(g->m_tree.m_hWnd, nullptr, reinterpret_cast<POINT *>(&item), 2);
    const POINT drop = {600, 400};
    // Queued as one: the tree watches for the drag in a loop of its own.
    MoveTo(item.CenterPoint());
    Button(true);
    // The first move of 12 pixels is meant to pass the system's drag distance, and the later ones
    // carry the item out of the tree. The last two are one pixel apart, so the drag has a final
    // move to exactly the drop point, where the new group's corner is expected.
    MoveTo(POINT{item.CenterPoint().x + 12, item.CenterPoint().y + 12});
    MoveTo(POINT{item.CenterPoint().x + 60, item.CenterPoint().y + 60});
    MoveTo(POINT{drop.x - 1, drop.y});
    MoveTo(drop);
    Button(false);
    Pump();
    ASSERT_EQ(GroupCount(), 2);
    WGroup *n = m_pManager->m_leftGroups[1];
    EXPECT_EQ(n->m_pCurrent, a);
    EXPECT_EQ(a->m_pGroup, n);
    EXPECT_EQ(WindowRect(n->m_hWnd).TopLeft(), CPoint(drop.x, drop.y));
    // This group was not made by NewGroup, so its command target must have been carried over from
    // the group it came out of.
    EXPECT_EQ(n->m_pCommandTarget, &m_owner.wnd);
    EXPECT_EQ(g->m_rollups.GetSize(), 1);
    EXPECT_EQ(g->m_pCurrent, b);
}

TEST_F(GroupTest, DockedGroupSnapsBackAfterASmallMoveAndUndocksAfterALargeOne) {
    WGroup *g = NewGroup(300, 300);
    TestRollup *a = NewRollup(7201, 1);
    m_pManager->ShowRollup(g, a, TRUE, 0);
    struct Step {
        const char *label;
        POINT by;
        bool stillDocked;
    };
    // The steps stand on both sides of the limits: 10 sideways stays docked and 11 does not, 20 up
    // stays docked and 21 down does not. The first step uses both allowances at once.
    const Step steps[] = {
        {"within 10 sideways and a caption height", {10, -20}, true},
        {"11 sideways", {11, 0}, false},
        {"21 down", {0, 21}, false},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.label);
        // Each step starts docked again, as the one before may have undocked the group. Restack
        // puts the window in its docked place, so the rectangle must be read after it.
        g->m_bDocked = TRUE;
        m_pManager->Restack(g);
        const CRect docked = WindowRect(g->m_hWnd);
        ::SetWindowPos(g->m_hWnd, nullptr, docked.left + s.by.x, docked.top + s.by.y, 0, 0,
                       SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        // The window was moved without the system's move loop, so the settling is called by hand
        // with the rectangle from before the move. It compares that with the present position and
        // either puts the window back or clears m_bDocked.
        g->SettleAfterMove(docked);
        EXPECT_EQ(g->m_bDocked != FALSE, s.stillDocked);
        EXPECT_EQ(WindowRect(g->m_hWnd).TopLeft(),
                  s.stillDocked ? docked.TopLeft() : CPoint(docked.left + s.by.x, docked.top + s.by.y));
    }
}

TEST_F(GroupTest, AltF4IsIgnoredWhileRolledUp) {
    WGroup *g = NewGroup(300, 300);
    TestRollup *a = NewRollup(7201, 1);
    m_pManager->ShowRollup(g, a, TRUE, 0);
    g->RollUp();
    // A mouse position in lParam is what tells the two kinds of close apart. The same command with
    // a point inside the window, sent below, closes the group although it is still rolled up.
    g->SendMessage(WM_SYSCOMMAND, SC_CLOSE, 0);  // no mouse position: the keyboard
    Pump();
    ASSERT_NE(g->m_hWnd, nullptr);
    const CRect rw = WindowRect(g->m_hWnd);
    g->SendMessage(WM_SYSCOMMAND, SC_CLOSE, MAKELPARAM(rw.left + 4, rw.top + 4));
    Pump();
    EXPECT_EQ(g->m_hWnd, nullptr);
}

TEST_F(GroupTest, DeactivationClosesAGroupThatDoesNotKeepOpenUnlessBusy) {
    WGroup *g = NewGroup(150, 150);
    TestRollup *a = NewRollup(7201, 1);
    m_pManager->ShowRollup(g, a, TRUE, 0);
    // Cleared only after the group is shown. From then on, losing activation closes it unless its
    // roll-up is busy, and the busy state is switched through the roll-up's own messages.
    g->m_bKeepOpen = FALSE;
    a->SendMessage(WM_WROLLUP_BUSY_ON);
    g->SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
    Pump();
    EXPECT_NE(g->m_hWnd, nullptr);
    a->SendMessage(WM_WROLLUP_BUSY_OFF);
    g->SendMessage(WM_ACTIVATE, WA_INACTIVE, 0);
    Pump();
    EXPECT_EQ(g->m_hWnd, nullptr);
}

// The archive ---------------------------------------------------------------------------------------

std::string Describe(const WRollupManager &m) {
    std::ostringstream s;
    // Turns the manager into text, so a failed comparison shows which field differs. Instead of
    // pointers it prints ids, class names and whether m_pGroup leads back to the group, since
    // addresses differ between a manager and its loaded copy. -99 marks a group without a current
    // roll-up.
    s << "mode " << m.m_nMode << " values " << m.m_nLayoutValue1 << "," << m.m_nLayoutValue2 << "\n";
    for (const auto *pArray : {&m.m_leftGroups, &m.m_rightGroups}) {
        s << "side [\n";
        for (int i = 0; i < pArray->GetSize(); ++i) {
            const WGroup *g = pArray->GetAt(i);
            const CRect &r = g->m_rectSaved;
            s << " group '" << static_cast<LPCSTR>(g->m_strTitle) << "' " << g->m_nValue1 << " " << g->m_nId << " "
              << g->m_bCreated << " " << g->m_nValue2 << " " << g->m_bRolledUp << " " << g->m_nValue3 << " "
              << g->m_bDocked << " " << g->m_bShowTree << " " << g->m_bKeepOpen << " " << g->m_nSide << " "
              << g->m_bOwnsRollups << " (" << r.left << "," << r.top << "," << r.right << "," << r.bottom << ")"
              << " current " << (g->CurrentRollup() ? g->CurrentRollup()->m_nRollupId : -99) << "\n";
            for (int j = 0; j < g->m_rollups.GetSize(); ++j) {
                const WRollup *p = g->RollupAt(j);
                // RollupAt gives null for an entry that is not a roll-up, so the text can still be
                // built for such a list.
                if (p == nullptr) {
                    s << "  not a roll-up\n";
                    continue;
                }
                const CRect &a = p->m_rectInitial, &b = p->m_rectSaved;
                s << "  rollup " << p->GetRuntimeClass()->m_lpszClassName << " " << p->m_nRollupId << " "
                  << p->m_nTemplateId << " " << p->m_nCommandId << " " << p->m_bShown << " " << p->m_nValue << " "
                  << p->m_bResizable << " " << p->m_nHelpId << " " << p->m_bGiveFocusBack << " " << p->m_nKind
                  << " " << p->m_bDestroyOnHide << " (" << a.left << "," << a.top << "," << a.right << ","
                  << a.bottom << ") (" << b.left << "," << b.top << "," << b.right << "," << b.bottom << ")"
                  << " group " << (p->m_pGroup == g) << "\n";
            }
        }
        s << "]\n";
    }
    return s.str();
}

WRollup *ArchivedRollup(int id, int tmpl, BOOL resizable, int kind, CRect saved) {
    // Most fields are derived from the id so that a mixed-up pair shows in Describe. Id 2 gives
    // command 40002, value 6, help id 902, no focus return and the initial rectangle 2,4,102,62.
    // The destroy flag goes with the kind: only kind 0 is destroyed on hiding.
    auto *p = new WRollup;
    p->m_nRollupId = id;
    p->m_nTemplateId = tmpl;
    p->m_nCommandId = 40000 + id;
    p->m_nValue = id * 3;
    p->m_bResizable = resizable;
    p->m_nHelpId = 900 + id;
    p->m_bGiveFocusBack = id % 2;
    p->m_nKind = kind;
    p->m_bDestroyOnHide = kind == 0;
    p->m_rectInitial.SetRect(id, 2 * id, 100 + id, 60 + id);
    p->m_rectSaved = saved;
    return p;
}

/* A manager with groups and roll-ups on both sides. */
void Populate(WRollupManager &m) {
    // Between them the groups cover a docked one with two roll-ups, one that keeps its defaults
    // and is empty, and one on the right without a tree. No windows are made. The damage cases
    // below reach into this by index, and a fixture file is compared with it, so all of these must
    // change together.
    m.m_nMode = 2;
    m.SetLayoutValues(4, -9);
    auto *g1 = new WGroup;
    g1->m_strTitle = "Left A";
    g1->m_nId = 3;
    g1->m_bDocked = TRUE;
    g1->m_bKeepOpen = FALSE;
    g1->m_nValue1 = 11;
    g1->m_nValue3 = -2;
    g1->m_rectSaved.SetRect(5, 6, 150, 260);
    // This roll-up is not resizable, and its saved rectangle has right equal to left and bottom
    // equal to top. Only that corner is stored for it, so another size would not come back; the
    // resizable ones have full rectangles.
    g1->AddRollup(ArchivedRollup(1, 7201, FALSE, 0, CRect(10, 20, 10, 20)));
    g1->AddRollup(ArchivedRollup(2, 7202, TRUE, WROLLUP_KIND_MARKED, CRect(0, 0, 120, 80)));
    g1->m_pCurrent = g1->RollupAt(1);
    m.AddGroup(g1);
    auto *g2 = new WGroup;
    g2->m_strTitle = "Left B";
    m.AddGroup(g2);
    auto *g3 = new WGroup;
    g3->m_strTitle = "Right";
    // Set before AddGroup, which uses the side to choose the list the group goes into.
    g3->m_nSide = 2;
    g3->m_nId = -1;
    g3->m_bShowTree = FALSE;
    // The negative left edge checks that the sign survives storing and loading.
    g3->AddRollup(ArchivedRollup(7, 7205, TRUE, 0, CRect(-4, 3, 96, 83)));
    g3->m_pCurrent = g3->RollupAt(0);
    m.AddGroup(g3);
}

std::vector<BYTE> Store(WRollupManager &m) {
    CMemFile file;
    {
        CArchive ar(&file, CArchive::store);
        m.Serialize(ar);
        // Closing writes out what the archive still buffers. Without it the length read below
        // could be too small.
        ar.Close();
    }
    std::vector<BYTE> bytes(static_cast<size_t>(file.GetLength()));
    // Writing left the file position at the end, so reading from there would yield nothing.
    file.SeekToBegin();
    if (!bytes.empty()) file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

/* Loads bytes into m; false when the archive was refused. */
bool Load(WRollupManager &m, std::vector<BYTE> bytes) {
    // CMemFile works directly on the vector's memory, which therefore has to outlive the file.
    // Taking the bytes by value provides this and gives a buffer of its own to each load.
    CMemFile file(bytes.empty() ? nullptr : bytes.data(), static_cast<UINT>(bytes.size()));
    try {
        CArchive ar(&file, CArchive::load);
        m.Serialize(ar);
        ar.Close();
    } catch (const CException &) {
        return false;
    }
    return true;
}

TEST(RollupArchive, ManagerStoredAndReadBackIsEqual) {
    WRollupManager original;
    Populate(original);
    const std::vector<BYTE> bytes = Store(original);
    WRollupManager loaded;
    ASSERT_TRUE(Load(loaded, bytes));
    EXPECT_EQ(Describe(loaded), Describe(original));
    // Storing the copy again also catches a difference in a stored value that Describe does not
    // print.
    EXPECT_EQ(Store(loaded), bytes);
    // The last four words of a roll-up: a plain one stores its left and top twice.
    ASSERT_GE(bytes.size(), 8u);
}

TEST(RollupArchive, DamagedArrangementsAreRefusedAndTheManagerIsKept) {
    // The damage is done to a live manager, the bytes are stored, and undo then restores it so
    // that its destructor does not delete an object twice or trip over a foreign entry. A null
    // undo means the damaged manager can be destroyed as it is; a null damage means the bytes are
    // cut instead.
    struct Case {
        const char *label;
        void (*damage)(WRollupManager &);
        void (*undo)(WRollupManager &);
    };
    const Case cases[] = {
        {"a group stored twice", [](WRollupManager &m) { m.m_leftGroups.Add(m.m_leftGroups[0]); },
         [](WRollupManager &m) { m.m_leftGroups.RemoveAt(m.m_leftGroups.GetSize() - 1); }},
        {"a roll-up in two groups", [](WRollupManager &m) { m.m_leftGroups[1]->m_rollups.Add(m.m_leftGroups[0]->m_rollups[0]); },
         [](WRollupManager &m) { m.m_leftGroups[1]->m_rollups.RemoveAll(); }},
        {"side 3", [](WRollupManager &m) { m.m_leftGroups[1]->m_nSide = 3; }, nullptr},
        {"a left group among the right ones",
         [](WRollupManager &m) {
             auto *g = new WGroup;
             m.m_rightGroups.Add(g);
         },
         nullptr},
        {"a group among the roll-ups", [](WRollupManager &m) { m.m_leftGroups[1]->m_rollups.Add(new WGroup); }, nullptr},
        {"roll-up kind 5", [](WRollupManager &m) { m.m_leftGroups[0]->RollupAt(0)->m_nKind = 5; }, nullptr},
        // A refused group is deleted by the archive: it must not delete itself, nor a
        // roll-up another group read, with it.
        {"a group among its own roll-ups",
         [](WRollupManager &m) { m.m_leftGroups[0]->m_rollups.Add(m.m_leftGroups[0]); },
         [](WRollupManager &m) { m.m_leftGroups[0]->m_rollups.SetSize(2); }},
        {"a left roll-up in a refused right group",
         [](WRollupManager &m) {
             m.m_rightGroups[0]->m_rollups.Add(m.m_leftGroups[0]->m_rollups[0]);
             m.m_rightGroups[0]->m_rollups.Add(nullptr);
         },
         [](WRollupManager &m) { m.m_rightGroups[0]->m_rollups.SetSize(1); }},
        {"cut short", nullptr, nullptr},
    };
    // The first loads, whole and refused, fill what the library and the exception
    // machinery keep for good.
    {
        WRollupManager writer;
        Populate(writer);
        std::vector<BYTE> bytes = Store(writer);
        WRollupManager reader;
        ASSERT_TRUE(Load(reader, bytes));
        bytes.resize(bytes.size() - 3);
        WRollupManager refuser;
        ASSERT_FALSE(Load(refuser, bytes));
    }
    testsupport::HeapBytesInUse();  // the process's first weighing leaves the heaps' own records
    const size_t heapBefore = testsupport::HeapBytesInUse();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<BYTE> bytes;
        {
            WRollupManager writer;
            Populate(writer);
            if (c.damage != nullptr) c.damage(writer);
            bytes = Store(writer);
            // Must run after Store and before the writer goes out of scope: earlier, the damage
            // would not reach the bytes; later, the destructor would already have met it.
            if (c.undo != nullptr) c.undo(writer);
        }
        if (c.damage == nullptr) bytes.resize(bytes.size() - 3);
        WRollupManager m;
        // Populate uses mode 2, so a mode taken over from a refused archive would be noticed. The
        // group added here must still be the same object afterwards, not an equal copy.
        m.m_nMode = 7;
        auto *kept = new WGroup;
        kept->m_strTitle = "Kept";
        m.AddGroup(kept);
        EXPECT_FALSE(Load(m, bytes));
        EXPECT_HEAPS_SOUND(c.label);
        EXPECT_EQ(m.m_nMode, 7);
        ASSERT_EQ(m.m_leftGroups.GetSize(), 1);
        EXPECT_EQ(m.m_leftGroups[0], kept);
        EXPECT_EQ(m.m_rightGroups.GetSize(), 0);
    }
    // Nothing read is kept: neither the groups read whole before a fault nor what the
    // refused group read.
    const long long grown =
        static_cast<long long>(testsupport::HeapBytesInUse()) - static_cast<long long>(heapBefore);
    EXPECT_LE(grown, testsupport::kHeapRecordSlack) << "the refused archives kept heap blocks";
}

/* The bytes of a fixture written by rollup_files/rollup_archive.py (the rollup_fixtures_py
 * test); empty when it is missing. */
std::vector<BYTE> Fixture(const char *name) {
    std::vector<BYTE> bytes;
    CFile file;
    // The path is relative, so the test has to run in the folder that holds the fixtures. A
    // missing file gives an empty vector, which the callers check before they load anything.
    if (!file.Open((std::string("fixtures/") + name).c_str(), CFile::modeRead)) return bytes;
    bytes.resize(static_cast<size_t>(file.GetLength()));
    if (!bytes.empty()) file.Read(bytes.data(), static_cast<UINT>(bytes.size()));
    return bytes;
}

TEST(RollupArchiveFiles, SoundFileLoadsAsWrittenByItsLayout) {
    const std::vector<BYTE> bytes = Fixture("sound.bin");
    ASSERT_FALSE(bytes.empty()) << "no fixtures: the rollup_fixtures_py test writes them first";
    WRollupManager expected;
    // The file must describe the same arrangement as Populate, so a change to one needs the same
    // change in the other.
    Populate(expected);
    WRollupManager loaded;
    ASSERT_TRUE(Load(loaded, bytes));
    EXPECT_EQ(Describe(loaded), Describe(expected));
    // The program writes the very same bytes.
    EXPECT_EQ(Store(loaded), bytes);
}

TEST(RollupArchiveFiles, DamagedFilesAreRefused) {
    // The last three go beyond the cases above, which can only damage a manager in ways that Store
    // is still able to write.
    const char *const names[] = {"group_twice.bin", "rollup_twice.bin", "side_3.bin",       "left_group_on_the_right.bin",
                                 "kind_5.bin",      "group_in_group.bin", "unknown_class.bin", "huge_count.bin",
                                 "huge_title.bin"};
    ASSERT_FALSE(Fixture("sound.bin").empty()) << "no fixtures: the rollup_fixtures_py test writes them first";
    for (const char *name : names) {
        SCOPED_TRACE(name);
        const std::vector<BYTE> bytes = Fixture(name);
        ASSERT_FALSE(bytes.empty());
        WRollupManager m;
        EXPECT_FALSE(Load(m, bytes));
        // The manager starts empty and must still be so, which means that groups read before the
        // fault were not added to it.
        EXPECT_EQ(m.m_leftGroups.GetSize() + m.m_rightGroups.GetSize(), 0);
    }
}

TEST(RollupArchive, MutatedArchivesLoadOrAreRefusedWithoutACrash) {
    // More cases with NORVA_ROLLUP_FUZZ=<count>.
    int count = 300;
    // A value that is not a number reads as 0 and is raised to 1, so at least one case is run.
    if (const char *env = std::getenv("NORVA_ROLLUP_FUZZ")) count = std::max(1, std::atoi(env));
    WRollupManager original;
    Populate(original);
    const std::vector<BYTE> good = Store(original);
    // The fixed seed makes each run try the same cases, and the index in the trace leads back to a
    // failing one. An added or removed call of next() changes all the cases after it.
    unsigned state = 12345;
    auto next = [&state]() {
        state = state * 1103515245u + 12345u;
        // The product wraps at 32 bits, and bits 16 to 30 are returned, giving 0 to 32767.
        return (state >> 16) & 0x7FFF;
    };
    int refused = 0;
    for (int i = 0; i < count; ++i) {
        std::vector<BYTE> bytes = good;
        const unsigned kind = next() % 4;
        const size_t at = next() % bytes.size();
        switch (kind) {
            case 0:  // a few bytes changed
                for (unsigned n = 1 + next() % 3; n > 0; --n) bytes[next() % bytes.size()] = static_cast<BYTE>(next());
                break;
            case 1:  // cut short
                bytes.resize(at);
                // The position may be 0, so an empty archive is among the cases.
                break;
            case 2:  // a word made large
                // Two neighbouring bytes become 0xFFFF, wherever they fall; at the last byte there
                // is no neighbour and the archive stays intact.
                if (at + 1 < bytes.size()) bytes[at] = bytes[at + 1] = 0xFF;
                break;
            default:  // a stretch repeated
                bytes.insert(bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at / 2),
                             bytes.begin() + static_cast<long>(at));
                break;
        }
        WRollupManager m;
        // Either outcome is accepted, since a changed byte may still give a valid archive. What
        // counts is the state afterwards: each entry of a loaded group must be a roll-up, and the
        // heaps must be intact.
        if (!Load(m, bytes)) ++refused;
        SCOPED_TRACE(i);
        for (const auto *pArray : {&m.m_leftGroups, &m.m_rightGroups})
            for (int g = 0; g < pArray->GetSize(); ++g)
                for (int j = 0; j < pArray->GetAt(g)->m_rollups.GetSize(); ++j)
                    ASSERT_NE(pArray->GetAt(g)->RollupAt(j), nullptr);
        EXPECT_HEAPS_SOUND("mutation " << i);
    }
    // Keeps the test from passing with a loader that accepts everything: of 300 cases at least 76
    // must be refused.
    EXPECT_GT(refused, count / 4);
}

}  // namespace
