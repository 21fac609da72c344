// The roll-up manager with real group windows on a plain owner window: naming,
// the side arrays, stacking of docked groups, the archive and what the manager
// deletes.
#include "ui/framework/rollupmgr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "ui/framework/rollupgrp.h"

// Exercises the manager and its groups through public fields, messages and window rectangles.
// Apart from the pure hit test, the tests put a manager on the stack and hand it heap groups,
// which it deletes when it goes out of scope. Tests with an owner declare it before the manager,
// so the owner window outlives the manager, and group windows are destroyed or closed before the
// test ends. The rolled-up size is shared state: tests that depend on it set it first and release
// it last. The rectangle printer stays at global scope, beside CRect, because gtest finds it by
// argument-dependent lookup.
void PrintTo(const CRect &r, std::ostream *os) {
    *os << "(" << r.left << "," << r.top << ")-(" << r.right << "," << r.bottom << ")";
}

namespace {

// gtest runs SetUp once before the first test and TearDown after the last, so MFC is ready before
// a window or CString resource is needed.
class RollupEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        AfxWinInit(::GetModuleHandleA(nullptr), nullptr, const_cast<LPSTR>(""), SW_SHOW);
        // The group dialog template is linked into this executable, so MFC must look for resources
        // in this module or CreateByName would not find IDD_WGROUP.
        AfxSetResourceHandle(::GetModuleHandleA(nullptr));
    }
    void TearDown() override { AfxWinTerm(); }
};
// Registration happens during static initialisation, ahead of RUN_ALL_TESTS. gtest takes ownership
// of the environment and deletes it, so the pointer must not be deleted here.
const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new RollupEnvironment);

/* Counts its deletions, standing for a roll-up. */
struct Counted : CObject {
    explicit Counted(int *pCount) : m_pCount(pCount) {}
    ~Counted() override { ++*m_pCount; }
    int *m_pCount;
};

/* A plain top-level window as the owner frame. */
struct OwnerFrame {
    CWnd wnd;
    // The origin (40,30) is deliberately useful: screen and owner client coordinates differ, so a
    // mix-up of the two shows in the expected values.
    OwnerFrame() {
        HWND h = ::CreateWindowExA(0, "STATIC", "owner", WS_POPUP | WS_VISIBLE, 40, 30, 640, 480, nullptr,
                                   nullptr, ::GetModuleHandleA(nullptr), nullptr);
        wnd.Attach(h);
    }
    ~OwnerFrame() {
        // Detaching first leaves the CWnd member without a handle, so its own destructor has no
        // window left to destroy.
        HWND h = wnd.Detach();
        ::DestroyWindow(h);
    }
};

// Returns a group without a window. The manager owns it from here on, unless a test takes it back
// with RemoveGroup.
WGroup *NewGroup(WRollupManager &mgr, const char *title, int side = 1) {
    auto *p = new WGroup;
    p->m_strTitle = title;
    // The side must be set before AddGroup, which picks the left (1) or right (2) array from it.
    p->m_nSide = side;
    p->m_pManager = &mgr;
    mgr.AddGroup(p);
    return p;
}

/* Gives the group its window from the test template, docked and created. */
void MakeWindow(WGroup *p, CWnd *pOwner, int width, int height, BOOL rolledUp) {
    // In a helper, a failed ASSERT returns from the helper only; the calling test carries on with
    // a group that has no window.
    ASSERT_TRUE(p->CreateByName(MAKEINTRESOURCEA(IDD_WGROUP), pOwner));
    p->m_pOwner = pOwner;
    p->m_bCreated = TRUE;
    p->m_bDocked = TRUE;
    // This sets the flag alone. The window takes the given height whatever the flag says, so a
    // test can start with a "rolled up" group 200 high and see it shrink.
    p->m_bRolledUp = rolledUp;
    ::SetWindowPos(p->m_hWnd, nullptr, 300, 300, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

CRect WindowRect(CWnd *p) {
    CRect r;
    ::GetWindowRect(p->m_hWnd, &r);
    return r;
}

// Groups without a window are skipped, so this may be called when some were never created or are
// already closed.
void DestroyAll(WRollupManager &mgr) {
    for (auto *pArray : {&mgr.m_leftGroups, &mgr.m_rightGroups})
        for (int i = 0; i < pArray->GetSize(); ++i)
            if (pArray->GetAt(i)->m_hWnd != nullptr) pArray->GetAt(i)->DestroyWindow();
}

// The number is the lowest one free across both sides, compared with case, and the result tells
// whether it is within the limit. With 1 to 199 taken the call returns 0 but still fills in "Tools
// 200".
TEST(RollupManagerNames, FirstFreeNumberAndTheLimit) {
    struct Case {
        const char *label;
        std::vector<std::string> titles;
        const char *expected;
        int result;
    };
    std::vector<std::string> upTo198, upTo199;
    // The second list receives only "Tools 199" here; the 198 others are put in front of it below.
    for (int n = 1; n <= 199; ++n) {
        (n <= 198 ? upTo198 : upTo199).push_back("Tools " + std::to_string(n));
    }
    upTo199.insert(upTo199.begin(), upTo198.begin(), upTo198.end());
    const Case cases[] = {
        {"no groups", {}, "Tools 1", 1},
        {"gap at 2", {"Tools 1", "Tools 3"}, "Tools 2", 1},
        {"case differs", {"tools 1"}, "Tools 1", 1},
        {"other side counts", {"Tools 1", "@Tools 2"}, "Tools 3", 1},
        {"199 is the last good number", upTo198, "Tools 199", 1},
        {"more than 199 taken", upTo199, "Tools 200", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        WRollupManager mgr;
        for (const std::string &t : c.titles) {
            // A leading '@' is this table's mark for a right-side group and is stripped from the
            // title.
            if (t[0] == '@')
                NewGroup(mgr, t.c_str() + 1, 2);
            else
                NewGroup(mgr, t.c_str());
        }
        CString name;
        EXPECT_EQ(mgr.MakeGroupName(name), c.result);
        EXPECT_STREQ(name, c.expected);
    }
}

// The left array grows as [a, b], then [c, a, b] after the insert at 0, then d at index 3 and e at
// index 4.
TEST(RollupManagerGroups, AddRemoveFindBySide) {
    WRollupManager mgr;
    WGroup *a = NewGroup(mgr, "a");
    WGroup *b = NewGroup(mgr, "b");
    WGroup *r = NewGroup(mgr, "r", 2);
    auto *c = new WGroup;
    c->m_strTitle = "c";
    mgr.AddGroup(c, 0);
    auto *d = new WGroup;
    mgr.AddGroup(d, 99);  // outside 0..count: appended
    auto *e = new WGroup;
    mgr.AddGroup(e, 4);  // equal to the count: appended
    ASSERT_EQ(mgr.m_leftGroups.GetSize(), 5);
    EXPECT_EQ(mgr.m_leftGroups[0], c);
    EXPECT_EQ(mgr.m_leftGroups[1], a);
    EXPECT_EQ(mgr.m_leftGroups[3], d);
    EXPECT_EQ(mgr.m_leftGroups[4], e);
    ASSERT_EQ(mgr.m_rightGroups.GetSize(), 1);

    EXPECT_EQ(mgr.FindGroup(b), b);
    EXPECT_EQ(mgr.FindGroup(r), r);
    // Neither this window nor the groups have a handle yet, so a lookup by handle would wrongly
    // match; the result must come from the object's identity.
    CWnd stranger;
    EXPECT_EQ(mgr.FindGroup(&stranger), nullptr);
    EXPECT_EQ(mgr.FindGroup(nullptr), nullptr);

    // The result is the index the group had in its side's array, not a success flag: a sits at 1
    // behind c, and r below gives 0. Minus one means not found.
    EXPECT_EQ(mgr.RemoveGroup(a), 1);
    EXPECT_EQ(mgr.RemoveGroup(a), -1);
    WGroup outsider;
    EXPECT_EQ(mgr.RemoveGroup(&outsider), -1);
    // A group whose side changed is looked for in its new side's array only.
    r->m_nSide = 1;
    EXPECT_EQ(mgr.RemoveGroup(r), -1);
    r->m_nSide = 2;
    EXPECT_EQ(mgr.RemoveGroup(r), 0);
    // Removal hands the group back to the caller, so the two removed groups are deleted here while
    // the manager deletes the rest.
    delete a;
    delete r;
}

TEST(RollupManagerGroups, FindOpenDockedTakesTheLastOpenDockedOfTheSide) {
    WRollupManager mgr;
    WGroup *a = NewGroup(mgr, "a");
    WGroup *b = NewGroup(mgr, "b");
    WGroup *c = NewGroup(mgr, "c");
    WGroup *r = NewGroup(mgr, "r", 2);
    EXPECT_EQ(mgr.FindOpenDocked(1), nullptr);  // constructed rolled up and undocked
    // Both a and b qualify, and c comes later but floats, so the answer b shows that the last
    // match wins and that docking is required.
    a->m_bDocked = b->m_bDocked = TRUE;
    a->m_bRolledUp = b->m_bRolledUp = FALSE;
    c->m_bRolledUp = FALSE;  // open but floating
    EXPECT_EQ(mgr.FindOpenDocked(1), b);
    EXPECT_EQ(mgr.FindOpenDocked(2), nullptr);
    r->m_bDocked = TRUE;
    r->m_bRolledUp = FALSE;
    EXPECT_EQ(mgr.FindOpenDocked(2), r);
}

// Each docked group takes a slot of 24 pixels, even an open one that is 200 high. From top 50 the
// left slots are 50, 74 and 98, so g3 overlaps the open g2. The floating group sits between them
// in the array but uses no slot.
TEST(RollupManagerStack, DockedGroupsFollowEachOtherByTheRolledUpHeight) {
    OwnerFrame owner;
    WRollupManager mgr(&owner.wnd);
    WRollupGetShared().rolledUpSize = SIZE{150, 24};
    mgr.SetDockRect(CRect(100, 50, 700, 550));

    WGroup *g1 = NewGroup(mgr, "one");
    WGroup *g2 = NewGroup(mgr, "two");
    WGroup *floating = NewGroup(mgr, "floating");
    WGroup *g3 = NewGroup(mgr, "three");
    WGroup *r1 = NewGroup(mgr, "right one", 2);
    WGroup *r2 = NewGroup(mgr, "right two", 2);
    MakeWindow(g1, &owner.wnd, 180, 200, TRUE);
    MakeWindow(g2, &owner.wnd, 180, 200, FALSE);
    MakeWindow(floating, &owner.wnd, 180, 200, TRUE);
    // MakeWindow marks the group docked, so the flag has to be cleared afterwards.
    floating->m_bDocked = FALSE;
    MakeWindow(g3, &owner.wnd, 170, 210, TRUE);
    MakeWindow(r1, &owner.wnd, 150, 24, TRUE);
    MakeWindow(r2, &owner.wnd, 200, 220, FALSE);
    // g2 is the side's open docked group: it keeps its own x.
    ::SetWindowPos(g2->m_hWnd, nullptr, 333, 400, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);

    mgr.Restack(g3);
    // g3 is rolled up: it shrinks to the rolled-up size, docked width included.
    struct Want {
        const char *label;
        WGroup *group;
        CRect rect;
    };
    const Want left[] = {
        {"rolled up first", g1, CRect(100, 50, 250, 74)},
        {"open docked keeps x", g2, CRect(333, 74, 333 + 180, 74 + 200)},
        {"rolled up after the open one", g3, CRect(100, 98, 250, 122)},
        {"floating untouched", floating, CRect(300, 300, 480, 500)},
    };
    for (const Want &w : left) {
        SCOPED_TRACE(w.label);
        EXPECT_EQ(WindowRect(w.group), w.rect);
    }

    // The right side's x comes from the restacked group's width.
    mgr.Restack(r1);
    // The left edge is the dock rectangle's right edge less the width: 700 - 150 = 550.
    EXPECT_EQ(WindowRect(r1), CRect(550, 50, 700, 74));
    // One slot below r1, 50 + 24; the open group keeps its width of 200.
    EXPECT_EQ(WindowRect(r2).top, 74);
    EXPECT_EQ(WindowRect(r2).Width(), 200);
    DestroyAll(mgr);
    WRollupReleaseShared();
}

TEST(RollupManagerStack, EmptyDockRectComesFromTheOwnersClientArea) {
    OwnerFrame owner;
    WRollupManager mgr(&owner.wnd);
    WRollupGetShared().rolledUpSize = SIZE{120, 22};
    WGroup *g = NewGroup(mgr, "g");
    MakeWindow(g, &owner.wnd, 120, 22, TRUE);
    // The rectangle must still be empty here, otherwise Restack would have no reason to work it
    // out from the owner.
    ASSERT_TRUE(mgr.GetDockRect().IsRectEmpty());
    mgr.Restack(g);
    // The expected value is in screen coordinates; mapping two points converts both corners of the
    // rectangle in one call.
    CRect client;
    ::GetClientRect(owner.wnd.m_hWnd, &client);
    ::MapWindowPoints(owner.wnd.m_hWnd, nullptr, reinterpret_cast<POINT *>(&client), 2);
    EXPECT_EQ(mgr.GetDockRect(), client);
    EXPECT_EQ(WindowRect(g).TopLeft(), client.TopLeft());
    DestroyAll(mgr);
    WRollupReleaseShared();
}

TEST(RollupManagerCommands, DockAllRollsUpAndStacksCloseAllClosesEveryGroup) {
    OwnerFrame owner;
    WRollupManager mgr(&owner.wnd);
    WRollupGetShared().rolledUpSize = SIZE{160, 20};
    mgr.SetDockRect(CRect(0, 0, 800, 600));
    WGroup *a = NewGroup(mgr, "a");
    WGroup *b = NewGroup(mgr, "b");
    MakeWindow(a, &owner.wnd, 160, 180, FALSE);
    MakeWindow(b, &owner.wnd, 160, 180, FALSE);
    // Both start open and floating at the same spot, so docked flags, heights and positions can
    // only come from the command.
    a->m_bDocked = b->m_bDocked = FALSE;
    // The command goes to one group, yet it must reach the whole manager. SendMessage returns when
    // it is done, so the checks can follow directly.
    a->SendMessage(WM_COMMAND, ID_WGROUP_DOCK_ALL, 0);
    for (WGroup *p : {a, b}) {
        SCOPED_TRACE(p->m_strTitle);
        EXPECT_TRUE(p->m_bDocked);
        EXPECT_TRUE(p->m_bRolledUp);
        EXPECT_EQ(WindowRect(p).Height(), 20);
    }
    EXPECT_EQ(WindowRect(a).TopLeft(), CPoint(0, 0));
    EXPECT_EQ(WindowRect(b).TopLeft(), CPoint(0, 20));

    b->SendMessage(WM_COMMAND, ID_WGROUP_CLOSE_ALL, 0);
    // The queue is drained before the checks, so anything the close posts instead of sending has
    // been handled by then.
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
    // Closing ends the windows but not the group objects, which stay in the manager and can still
    // be read.
    for (WGroup *p : {a, b}) {
        SCOPED_TRACE(p->m_strTitle);
        EXPECT_EQ(p->m_hWnd, nullptr);
        EXPECT_FALSE(p->m_bCreated);
        EXPECT_TRUE(p->m_bRolledUp);
    }
    // The place is remembered in the owner's client coordinates; a closed first, so b
    // had moved up into its place before it closed.
    CRect client;
    ::GetClientRect(owner.wnd.m_hWnd, &client);
    ::MapWindowPoints(owner.wnd.m_hWnd, nullptr, reinterpret_cast<POINT *>(&client), 2);
    // With the owner's client area at (40,30) this is (-40,-30). Had b still been in the second
    // slot, y would be 20 - 30 = -10.
    EXPECT_EQ(b->m_rectSaved.TopLeft(), CPoint(0 - client.left, 0 - client.top));
    WRollupReleaseShared();
}

TEST(RollupManagerArchive, RoundTripAndByteLayout) {
    OwnerFrame owner;
    CMemFile file;
    {
        // The storing manager has no owner and is gone before loading starts, so what the loaded
        // groups know comes from the bytes or from the loading manager.
        WRollupManager mgr;
        mgr.m_nMode = 2;
        EXPECT_EQ(mgr.SetLayoutValues(7, -3), 1);
        WGroup *a = NewGroup(mgr, "Left group");
        a->m_nId = 12;
        a->m_bDocked = TRUE;
        a->m_bKeepOpen = FALSE;
        a->m_rectSaved = CRect(5, 6, 105, 206);
        WGroup *r = NewGroup(mgr, "Right", 2);
        r->m_nId = -1;
        r->m_bShowTree = FALSE;
        CArchive ar(&file, CArchive::store);
        mgr.Serialize(ar);
        // Closing flushes the archive's buffer into the file, which must still exist at that
        // point.
        ar.Close();
    }
    file.SeekToBegin();
    BYTE head[10] = {};
    ASSERT_EQ(file.Read(head, sizeof head), sizeof head);
    // The values are 16-bit, low byte first, so -3 is stored as FD FF. Eight of the ten bytes read
    // are compared; the last two lie beyond the left count.
    const BYTE want[] = {2, 0, 7, 0, 0xFD, 0xFF, 1, 0};  // mode, values, then the left count
    EXPECT_EQ(std::memcmp(head, want, sizeof want), 0);

    // The read above moved the file position, so it must go back to the start before loading.
    file.SeekToBegin();
    WRollupManager loaded(&owner.wnd);
    {
        CArchive ar(&file, CArchive::load);
        loaded.Serialize(ar);
        ar.Close();
    }
    EXPECT_EQ(loaded.m_nMode, 2);
    EXPECT_EQ(loaded.m_nLayoutValue1, 7);
    EXPECT_EQ(loaded.m_nLayoutValue2, -3);
    ASSERT_EQ(loaded.m_leftGroups.GetSize(), 1);
    ASSERT_EQ(loaded.m_rightGroups.GetSize(), 1);
    WGroup *a = loaded.m_leftGroups[0];
    WGroup *r = loaded.m_rightGroups[0];
    EXPECT_STREQ(a->m_strTitle, "Left group");
    EXPECT_EQ(a->m_nId, 12);
    EXPECT_TRUE(a->m_bDocked);
    EXPECT_FALSE(a->m_bKeepOpen);
    EXPECT_TRUE(a->m_bRolledUp);
    EXPECT_EQ(a->m_rectSaved, CRect(5, 6, 105, 206));
    EXPECT_EQ(r->m_nId, -1);
    EXPECT_EQ(r->m_nSide, 2);
    EXPECT_FALSE(r->m_bShowTree);
    // These pointers were not set to this manager or owner when stored, so loading has to fill
    // them in from the manager that reads the archive.
    for (WGroup *p : {a, r}) {
        EXPECT_EQ(p->m_pManager, &loaded);
        EXPECT_EQ(p->m_pOwner, &owner.wnd);
        EXPECT_EQ(p->m_pCommandTarget, &owner.wnd);
    }
}

// The counters are declared first and so outlive both the manager and the kept object, whose
// destructors write to them.
TEST(RollupManagerLifetime, DeletesItsRollupsAndRightGroupsRollupsEvenWhenNotOwned) {
    int managerRollups = 0, leftOwned = 0, leftNotOwned = 0, rightNotOwned = 0;
    // The left group does not own this roll-up, so the test must. It is deleted only at the end of
    // the test, after its count has been checked as 0.
    std::unique_ptr<Counted> kept(new Counted(&leftNotOwned));
    {
        WRollupManager mgr;
        mgr.m_rollups.Add(new Counted(&managerRollups));
        mgr.m_rollups.Add(new Counted(&managerRollups));
        WGroup *a = NewGroup(mgr, "a");
        a->m_rollups.Add(new Counted(&leftOwned));
        WGroup *b = NewGroup(mgr, "b");
        b->m_bOwnsRollups = FALSE;
        b->m_rollups.Add(kept.get());
        WGroup *r = NewGroup(mgr, "r", 2);
        r->m_bOwnsRollups = FALSE;
        // A bare new, unlike the kept one: the manager deletes right-side roll-ups whatever the
        // flag says, so a second owner here would delete it twice.
        r->m_rollups.Add(new Counted(&rightNotOwned));
    }
    EXPECT_EQ(managerRollups, 2);
    EXPECT_EQ(leftOwned, 1);
    EXPECT_EQ(leftNotOwned, 0);
    EXPECT_EQ(rightNotOwned, 1);
}

/* A roll-up window that answers the close query and records the hide command. */
class QueryRollup : public CWnd {
public:
    DWORD m_refuse = 0;
    int m_hides = 0;
    // The parent must already have its window. Subclassing routes the static control's messages
    // into WindowProc below.
    void Make(CWnd *pParent) {
        HWND h = ::CreateWindowExA(0, "STATIC", "", WS_CHILD | WS_VISIBLE, 4, 4, 50, 50, pParent->m_hWnd,
                                   nullptr, ::GetModuleHandleA(nullptr), nullptr);
        SubclassWindow(h);
    }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The answer goes back through the DWORD that lParam points to, not through the return
        // value; nonzero refuses.
        if (message == WM_WROLLUP_CLOSEQUERY) {
            *reinterpret_cast<DWORD *>(lParam) = m_refuse;
            return 0;
        }
        // The hide command is counted and swallowed, so the child window itself does not change.
        if (message == WM_COMMAND && LOWORD(wParam) == ID_WGROUP_CLOSE) {
            ++m_hides;
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

/* Records every height the window takes. */
class HeightGroup : public WGroup {
public:
    std::vector<int> m_heights;
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_WINDOWPOSCHANGED) {
            const auto *wp = reinterpret_cast<const WINDOWPOS *>(lParam);
            // Pure moves carry SWP_NOSIZE and are left out, so the list holds size changes only.
            if ((wp->flags & SWP_NOSIZE) == 0) m_heights.push_back(wp->cy);
        }
        return WGroup::WindowProc(message, wParam, lParam);
    }
};

TEST(RollupGroupRollUp, AnimatesDownToTheRolledUpHeightUnlessTheRollupRefuses) {
    OwnerFrame owner;
    WRollupManager mgr(&owner.wnd);
    WRollupGetShared().rolledUpSize = SIZE{160, 20};
    auto *g = new HeightGroup;
    // NewGroup builds a plain WGroup, so this subclass is wired to the manager by hand.
    g->m_pManager = &mgr;
    mgr.AddGroup(g);
    MakeWindow(g, &owner.wnd, 160, 200, FALSE);
    auto *rollup = new QueryRollup;
    rollup->Make(g);
    g->m_rollups.Add(rollup);
    g->m_pCurrent = rollup;

    struct Step {
        const char *label;
        DWORD refuse;
        UINT command;
    };
    // Refusing keeps the group open both on roll-up and on close.
    for (const Step &s :
         {Step{"roll up refused", 1, ID_WGROUP_ROLL_UP}, Step{"close refused", 1, ID_WGROUP_CLOSE}}) {
        SCOPED_TRACE(s.label);
        rollup->m_refuse = s.refuse;
        // Creating and sizing the window already recorded heights, so the list is emptied before
        // each command.
        g->m_heights.clear();
        g->SendMessage(WM_COMMAND, s.command, 0);
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) ::DispatchMessageA(&msg);
        // The queue has been drained, so a refused close would have destroyed the window by now if
        // it were going to.
        ASSERT_NE(g->m_hWnd, nullptr);
        EXPECT_FALSE(g->m_bRolledUp);
        EXPECT_TRUE(g->m_heights.empty());
        // No hide command may arrive when the roll-up refuses: the query has to come before
        // anything is hidden.
        EXPECT_EQ(rollup->m_hides, 0);
    }

    rollup->m_refuse = 0;
    g->m_heights.clear();
    // From 200 the heights run 200 - 46 = 154, 154 - 58 = 96 and 96 - 70 = 26. The next step of 82
    // would pass 20, so the last height is set exactly.
    g->SendMessage(WM_COMMAND, ID_WGROUP_ROLL_UP, 0);
    EXPECT_TRUE(g->m_bRolledUp);
    EXPECT_EQ(rollup->m_hides, 1);
    // Difference 180: steps of 46, then 12 more each time, then the exact height.
    EXPECT_EQ(g->m_heights, (std::vector<int>{154, 96, 26, 20}));
    EXPECT_EQ(WindowRect(g).Height(), 20);

    // Unsubclassing detaches the object from its handle, so when the group later deletes it no
    // window is attached. The child window goes with its parent.
    rollup->UnsubclassWindow();
    g->DestroyWindow();
    WRollupReleaseShared();
}

// With w = 16 the menu button starts at x = 243 and x = 259 is already caption. The roll button is
// probed at 260 and 275, the close button at 280 and 295. The right and bottom edges are
// exclusive, so (299,249) is the last pixel of the window.
TEST(RollupGroupHitTest, ButtonsCaptionBordersAndOutside) {
    // Window 100..300 x 50..250; frame 4; caption band 54..74; client below it; w = 16.
    const CRect window(100, 50, 300, 250), client(104, 74, 296, 246);
    const int w = 16, f = 4;
    struct Case {
        const char *label;
        POINT pt;
        BOOL thick, rolledUp;
        int expected;
    };
    // Corners reach along the edge beyond the 4-pixel frame: x = 110 is 10 pixels in and still top
    // left. Without a sizing frame the same border gives HTERROR.
    const Case cases[] = {
        {"outside", {99, 60}, TRUE, FALSE, HTNOWHERE},
        {"client", {200, 100}, TRUE, FALSE, HTCLIENT},
        {"menu button first pixel", {300 - 3 * w - 9, 60}, TRUE, FALSE, WGROUP_HT_MENU},
        {"menu button end is the caption", {300 - 2 * w - 9, 60}, TRUE, FALSE, HTCAPTION},
        {"roll button open", {300 - 2 * w - 8, 60}, TRUE, FALSE, HTMINBUTTON},
        {"roll button rolled up", {300 - w - 9, 60}, TRUE, TRUE, HTMAXBUTTON},
        {"close button", {300 - w - 4, 60}, TRUE, FALSE, HTSYSMENU},
        {"close button last pixel", {300 - 5, 60}, FALSE, FALSE, HTSYSMENU},
        {"caption left", {150, 60}, TRUE, FALSE, HTCAPTION},
        {"left border", {101, 150}, TRUE, FALSE, HTLEFT},
        {"right border", {298, 150}, TRUE, FALSE, HTRIGHT},
        {"top border middle", {200, 51}, TRUE, FALSE, HTTOP},
        {"top left along the edge", {110, 51}, TRUE, FALSE, HTTOPLEFT},
        {"bottom right corner", {299, 249}, TRUE, FALSE, HTBOTTOMRIGHT},
        {"bottom border near the left", {105, 248}, TRUE, FALSE, HTBOTTOMLEFT},
        {"no sizing frame: border is an error", {101, 150}, FALSE, FALSE, HTERROR},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(WGroupHitTest(window, client, c.pt, c.thick, f, w, c.rolledUp), c.expected);
    }
}

TEST(RollupGroupFrame, ClientAreaIsTheWindowLessTheGroupsOwnFrameAndCaption) {
    OwnerFrame owner;
    WRollupManager mgr(&owner.wnd);
    WGroup *g = NewGroup(mgr, "g");
    MakeWindow(g, &owner.wnd, 160, 200, TRUE);
    struct Case {
        const char *label;
        DWORD add;
        int frame, caption;
    };
    // These mirror the group's own frame widths, which depend on system metrics. With SM_CXBORDER
    // at 1 the border is 2, leaving a client width of 160 - 4 = 156.
    const int border = ::GetSystemMetrics(SM_CXBORDER) + 1;
    // The sizing frame is two pixels thinner than the system's but never below 2: a metric of 8
    // gives 6, and 3 gives 2.
    const int sizing = std::max(2, ::GetSystemMetrics(SM_CXSIZEFRAME) - 2);
    const Case cases[] = {
        {"border only", 0, border, 0},
        {"caption", WS_CAPTION, border, WGROUP_CAPTION_HEIGHT},
        {"sizing frame and caption", WS_CAPTION | WS_THICKFRAME, sizing, WGROUP_CAPTION_HEIGHT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Both style bits are cleared before the case's own are added, so no case inherits from
        // the one before. SWP_FRAMECHANGED makes Windows recalculate the client area, which a
        // style change alone does not.
        g->ModifyStyle(WS_CAPTION | WS_THICKFRAME, c.add, SWP_FRAMECHANGED);
        ::SetWindowPos(g->m_hWnd, nullptr, 300, 300, 160, 200, SWP_NOZORDER | SWP_NOACTIVATE);
        CRect client;
        ::GetClientRect(g->m_hWnd, &client);
        EXPECT_EQ(client.Width(), 160 - 2 * c.frame);
        EXPECT_EQ(client.Height(), 200 - 2 * c.frame - c.caption);
    }
    g->DestroyWindow();
}

}  // namespace
