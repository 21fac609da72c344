// Frame bases and the dock layout: side mapping, loaded placement, rows by left edge,
// wrapping onto a new row, print preview keeping visibility, floating once, and moving
// a toolbar with real input (SendInput): docking, floating with Ctrl, cancelling.
#include "testsupport/toolbartest.h"

#include <cstdlib>
#include <functional>
#include <memory>

#include "testsupport/controlhost.h"
#include "ui/framework/wclstoolbar.h"
#include "ui/framework/wdock.h"
#include "ui/framework/wfloat.h"
#include "ui/framework/wframe.h"

namespace {

using namespace tbtest;

class TestFrame : public WNorvaSDIFrameWnd {};

void Pump() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        StartTestToolBarSystem();
        m_pFrame = new TestFrame;
        ASSERT_TRUE(m_pFrame->Create(nullptr, "Frames", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 640, 440)));
        m_pFrame->EnableDocking(CBRS_ALIGN_ANY);
        m_pList = AttachToolBarList(m_pFrame);
    }
    void TearDown() override { EndToolBarFrame(m_pFrame); }
    WNorvaToolBar *MakeBar(int id, int nButtons) {
        WNorvaToolBar *pBar = new WNorvaToolBar;
        EXPECT_TRUE(pBar->Create(m_pFrame, id, WTOOLBAR_STYLE_VISIBLE));
        pBar->EnableDocking(CBRS_ALIGN_ANY);
        std::vector<UINT> v(nButtons, kPlain);
        pBar->SetItems(v.data(), nButtons);
        return pBar;
    }
    static void Load(WNorvaToolBar *pBar, int side, CRect rc, CPoint ptFloat = {0, 0}, int prev = WDOCK_FLOATING) {
        int p[8] = {rc.left, rc.top, rc.right, rc.bottom, ptFloat.x, ptFloat.y, prev, side};
        std::copy(std::begin(p), std::end(p), pBar->m_loadedPlacement);
    }
    CRect InDock(WNorvaToolBar *pBar) { return WGetDockRect(pBar, FALSE); }
    /* Presses at a client point of hWnd, leaves the start by way of the frame's middle,
     * reaches a client point of the frame, runs `atEnd` there and releases the button;
     * all of it is queued before the loop that the press starts, which then takes it. */
    void DragFromTo(HWND hWnd, CPoint ptPress, CPoint ptFrame, const std::function<void()> &atEnd) {
        ASSERT_TRUE(controlhost::MoveTo(hWnd, ptPress.x, ptPress.y));
        Pump();
        ASSERT_TRUE(controlhost::Button(true));
        ASSERT_TRUE(controlhost::MoveTo(m_pFrame->m_hWnd, 200, 150));
        ASSERT_TRUE(controlhost::MoveTo(m_pFrame->m_hWnd, ptFrame.x, ptFrame.y));
        atEnd();
        ASSERT_TRUE(controlhost::Button(false));
        PumpUntilReleased();
    }
    static void PumpUntilReleased() {
        Pump();
        for (int i = 0; i < 20 && ::GetCapture() != nullptr; ++i) {
            ::Sleep(20);
            Pump();
        }
        EXPECT_EQ(::GetCapture(), nullptr);
    }
    UINT DockId(CControlBar *pBar) {
        return pBar->m_pDockBar != nullptr ? static_cast<UINT>(pBar->m_pDockBar->GetDlgCtrlID()) : 0;
    }

    TestFrame *m_pFrame = nullptr;
    ToolBarList *m_pList = nullptr;
};

TEST(DockSides, MapBothWays) {
    struct Case {
        int side;
        UINT id;
    } cases[] = {{1, 59423}, {2, 59419}, {3, 59422}, {4, 59420}, {5, 59421}, {0, 59423}, {6, 59423}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.side);
        EXPECT_EQ(DockSideToDockBarId(c.side), c.id);
        if (c.side >= 1 && c.side <= 5) {
            EXPECT_EQ(DockBarIdToDockSide(c.id), c.side);
        }
    }
    EXPECT_EQ(DockBarIdToDockSide(12345), 1);
}

TEST(FloatFrames, CornersFoldIntoTheNearerEdge) {
    RECT rc = {0, 0, 100, 60};
    struct Case {
        UINT hit;
        POINT pt;
        UINT want;
    } cases[] = {{HTTOPLEFT, {3, 1}, HTTOP},          {HTTOPLEFT, {1, 3}, HTLEFT},
                 {HTTOPLEFT, {2, 2}, HTTOP},          {HTTOPRIGHT, {99, 3}, HTRIGHT},
                 {HTTOPRIGHT, {97, 1}, HTTOP},        {HTBOTTOMLEFT, {1, 57}, HTLEFT},
                 {HTBOTTOMLEFT, {3, 59}, HTBOTTOM},   {HTBOTTOMRIGHT, {99, 57}, HTRIGHT},
                 {HTBOTTOMRIGHT, {97, 59}, HTBOTTOM}, {HTCAPTION, {50, 5}, HTCAPTION}};
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.hit << " " << c.pt.x << "," << c.pt.y);
        EXPECT_EQ(WFoldCornerHit(c.hit, rc, c.pt), c.want);
    }
}

TEST_F(FrameFixture, FindDockBarAnswersEachSideAndNullForFloating) {
    for (int side = 1; side <= 5; ++side) {
        SCOPED_TRACE(side);
        CDockBar *p = FindDockBar(m_pFrame, side);
        if (side == 1) {
            EXPECT_EQ(p, nullptr);
        } else {
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(static_cast<UINT>(p->GetDlgCtrlID()), DockSideToDockBarId(side));
        }
    }
}

TEST_F(FrameFixture, LoadedPlacementDocksAtItsRectanglesOrTheDefaultPlace) {
    WNorvaToolBar *a = MakeBar(1, 3);
    WNorvaToolBar *b = MakeBar(2, 2);
    WNorvaToolBar *c = MakeBar(3, 2);
    WNorvaToolBar *f = MakeBar(4, 2);
    CSize sa = a->CalcLayoutSize(WDOCK_TOP), sb = b->CalcLayoutSize(WDOCK_TOP);
    Load(a, WDOCK_TOP, CRect(CPoint(0, 0), sa), CPoint(300, 310), WDOCK_BOTTOM);
    Load(b, WDOCK_TOP, CRect(CPoint(sa.cx + 40, 0), sb));
    Load(c, WDOCK_TOP, CRect(0, WTB_NO_POSITION, 10, 10));
    Load(f, WDOCK_FLOATING, CRect(5, 6, 7, 8), CPoint(200, 210), WDOCK_LEFT);
    WDockLayout layout;
    layout.Bind(m_pFrame, m_pList);
    layout.ApplyLoaded();
    struct Case {
        WNorvaToolBar *bar;
        UINT id;
    } cases[] = {{a, 59419}, {b, 59419}, {c, 59419}, {f, 59423}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.bar->GetToolBarId());
        EXPECT_EQ(DockId(k.bar), k.id);
    }
    EXPECT_EQ(InDock(a).TopLeft(), CPoint(0, 0));
    EXPECT_EQ(InDock(b).top, 0);
    EXPECT_EQ(InDock(b).left, sa.cx + 40);
    EXPECT_GE(InDock(c).top, InDock(a).bottom);  // the default place: a new last row
    // A toolbar docked at load keeps its loaded floating place and previous side.
    EXPECT_EQ(a->m_ptFloating, CPoint(300, 310));
    EXPECT_EQ(a->m_nPrevDockSide, WDOCK_BOTTOM);
    EXPECT_EQ(f->GetDockSide(), WDOCK_FLOATING);
    EXPECT_EQ(f->m_rectDocked, CRect(5, 6, 7, 8));
    EXPECT_EQ(f->m_nPrevDockSide, WDOCK_LEFT);
    CRect rf;
    f->GetParentFrame()->GetWindowRect(&rf);
    EXPECT_EQ(rf.TopLeft(), CPoint(200, 210));
    // Undocked the first time, a toolbar docked at load floats where it floated last.
    a->ToggleDocking();
    ASSERT_TRUE(a->IsFloating());
    a->GetParentFrame()->GetWindowRect(&rf);
    EXPECT_EQ(rf.TopLeft(), CPoint(300, 310));
}

TEST_F(FrameFixture, RowsSortByLeftEdge) {
    WDockSideLayout side;
    side.Bind(m_pFrame, AFX_IDW_DOCKBAR_TOP);
    WNorvaToolBar *bars[5];
    for (int i = 0; i < 5; ++i) bars[i] = MakeBar(i + 1, 1);
    struct Case {
        int bar;
        CRect rc;
    } adds[] = {{0, CRect(50, 30, 80, 60)}, {1, CRect(10, 30, 40, 50)}, {2, CRect(0, 0, 20, 28)},
                {3, CRect(50, 30, 70, 70)}, {4, CRect(0, 90, 10, 100)}};
    for (const Case &c : adds) side.AddRect(bars[c.bar], c.rc);
    ASSERT_EQ(side.m_rows.GetSize(), 3);
    struct Want {
        int row;
        std::vector<int> bars;
        int thickness;
    } wants[] = {{0, {2}, 28}, {1, {1, 0, 3}, 40}, {2, {4}, 10}};
    for (const Want &w : wants) {
        SCOPED_TRACE(w.row);
        WDockRow *r = side.Row(w.row);
        ASSERT_EQ(r->m_bars.GetSize(), static_cast<INT_PTR>(w.bars.size()));
        for (size_t i = 0; i < w.bars.size(); ++i) EXPECT_EQ(r->m_bars[i].pBar, bars[w.bars[i]]);
        EXPECT_EQ(r->m_nThickness, w.thickness);
    }
}

TEST_F(FrameFixture, WrapMovesAToolbarPastTheEndToANewRow) {
    WNorvaToolBar *a = MakeBar(1, 3);
    WNorvaToolBar *b = MakeBar(2, 3);
    CDockBar *pTop = FindDockBar(m_pFrame, WDOCK_TOP);
    m_pFrame->DockToolBar(a, AFX_IDW_DOCKBAR_TOP, nullptr);
    m_pFrame->RecalcLayout();
    const CRect ra = InDock(a);
    // b on a's row, some way after it.
    CRect rb(CPoint(ra.right + 100, ra.top), b->CalcLayoutSize(WDOCK_TOP));
    pTop->ClientToScreen(&rb);
    m_pFrame->DockToolBar(b, AFX_IDW_DOCKBAR_TOP, &rb);
    m_pFrame->RecalcLayout();
    const CRect placed = InDock(b);
    ASSERT_EQ(placed.top, ra.top);
    // b left hanging off the end of the bar, as a narrower frame leaves a toolbar
    // before its dock bar lays itself out again.
    CRect rcDock;
    pTop->GetClientRect(&rcDock);
    b->SetWindowPos(nullptr, rcDock.right - 10, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_LT(rcDock.right, InDock(b).left + 20);
    RecalcDockLayout(m_pFrame);
    EXPECT_EQ(DockId(b), AFX_IDW_DOCKBAR_TOP);
    EXPECT_EQ(InDock(b).left, 0);
    EXPECT_GE(InDock(b).top, InDock(a).bottom);
    EXPECT_EQ(InDock(a).TopLeft(), ra.TopLeft());
}

TEST_F(FrameFixture, DockingSwitchesItemSetsAndFloatingOnlyMovesALoneFrame) {
    WNorvaToolBar *a = MakeBar(1, 3);
    struct Case {
        UINT id;
        int side;
        BOOL vertical;
    } cases[] = {{59420, WDOCK_LEFT, TRUE}, {59419, WDOCK_TOP, FALSE}, {59421, WDOCK_RIGHT, TRUE},
                 {59422, WDOCK_BOTTOM, FALSE}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        DockFrameToolBar(m_pFrame, a, c.id, nullptr);
        EXPECT_EQ(DockId(a), c.id);
        EXPECT_EQ(a->GetDockSide(), c.side);
        EXPECT_EQ(a->IsVertical(), c.vertical);
    }
    FloatFrameToolBar(m_pFrame, a, 150, 160, CBRS_ALIGN_TOP);
    CFrameWnd *pFloat = a->GetParentFrame();
    ASSERT_TRUE(pFloat->IsKindOf(RUNTIME_CLASS(WNorvaMiniFrameWnd)));
    EXPECT_EQ(a->GetDockSide(), WDOCK_FLOATING);
    FloatFrameToolBar(m_pFrame, a, 220, 230, CBRS_ALIGN_TOP);
    EXPECT_EQ(a->GetParentFrame(), pFloat);
    CRect rc;
    pFloat->GetWindowRect(&rc);
    EXPECT_EQ(rc.TopLeft(), CPoint(220, 230));
    // No Size entry on an ordinary toolbar's floating frame; it has a caption.
    EXPECT_EQ(::GetMenuState(::GetSystemMenu(pFloat->m_hWnd, FALSE), SC_SIZE, MF_BYCOMMAND), static_cast<UINT>(-1));
    EXPECT_NE(pFloat->GetStyle() & WS_CAPTION, 0u);
    // A plain frame is left alone.
    CFrameWnd plain;
    FloatFrameToolBar(&plain, a, 10, 10, CBRS_ALIGN_TOP);
    DockFrameToolBar(&plain, a, 59419, nullptr);
    EXPECT_EQ(a->GetParentFrame(), pFloat);
}

TEST_F(FrameFixture, PrintPreviewKeepsEachToolbarsVisibility) {
    WNorvaToolBar *a = MakeBar(1, 2);
    WNorvaToolBar *b = MakeBar(2, 2);
    m_pFrame->DockToolBar(a, AFX_IDW_DOCKBAR_TOP, nullptr);
    m_pFrame->DockToolBar(b, AFX_IDW_DOCKBAR_TOP, nullptr);
    b->ShowToolBar(FALSE, FALSE);
    CPrintPreviewState state;
    m_pFrame->OnSetPreviewMode(TRUE, &state);
    m_pFrame->OnSetPreviewMode(FALSE, &state);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_FALSE(b->IsVisible());
}

TEST_F(FrameFixture, TheFramesFloatingFrameClassIsWFloatFrame) {
    EXPECT_EQ(m_pFrame->m_pFloatingFrameClass, RUNTIME_CLASS(WFloatFrame));
}

// Moving a toolbar -----------------------------------------------------------------------------------

bool SendRight(bool down) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
    return ::SendInput(1, &in, sizeof in) == 1;
}

/* The two ways to call a drag off while it runs. */
struct CancelCase {
    const char *name;
    void (*cancel)();
};
const CancelCase kCancelCases[] = {
    {"escape", [] { ASSERT_TRUE(controlhost::Key(VK_ESCAPE, true)); ASSERT_TRUE(controlhost::Key(VK_ESCAPE, false)); }},
    {"right click", [] { ASSERT_TRUE(SendRight(true)); ASSERT_TRUE(SendRight(false)); }}};

class BarDragTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        m_pBar = new WNorvaToolBar;
        ASSERT_TRUE(m_pBar->Create(m_pFrame, 1, WTOOLBAR_STYLE_VISIBLE));
        m_pBar->EnableDocking(CBRS_ALIGN_ANY);
        const UINT commands[] = {kPlain, kLinked, kPlain};
        m_pBar->SetItems(commands, 3);
        m_pFrame->DockToolBar(m_pBar, AFX_IDW_DOCKBAR_TOP, nullptr);
        m_pFrame->RecalcLayout();
        m_pFrame->UpdateWindow();
        ::SetForegroundWindow(m_pFrame->m_hWnd);
        m_pFrame->SetFocus();
        Pump();
    }
    void TearDown() override {
        controlhost::Key(VK_CONTROL, false);
        ::ReleaseCapture();
        Pump();
        FrameFixture::TearDown();
    }
    /* Presses on the toolbar's empty space left of its first button, leaves the start,
     * reaches the frame's left edge, runs `atEdge` there, releases the button; all of
     * it is queued before the drag loop starts, which then takes it. */
    void DragToLeftEdge(const std::function<void()> &atEdge) {
        CRect rc;
        m_pBar->GetClientRect(&rc);
        DragFromTo(m_pBar->m_hWnd, CPoint(3, rc.Height() / 2), CPoint(6, 200), atEdge);
        EXPECT_FALSE(m_pBar->m_bBarDragActive);
    }
    /* The window rectangles of the frame, its four dock bars and the toolbar. */
    std::vector<CRect> Rects() {
        std::vector<CRect> v;
        CWnd *wnds[] = {m_pFrame, FindDockBar(m_pFrame, WDOCK_TOP), FindDockBar(m_pFrame, WDOCK_BOTTOM),
                        FindDockBar(m_pFrame, WDOCK_LEFT), FindDockBar(m_pFrame, WDOCK_RIGHT), m_pBar};
        for (CWnd *p : wnds) {
            CRect rc;
            p->GetWindowRect(&rc);
            v.push_back(rc);
        }
        return v;
    }
    CPoint FrameToScreen(CPoint pt) {
        m_pFrame->ClientToScreen(&pt);
        return pt;
    }

    WNorvaToolBar *m_pBar = nullptr;
};

TEST_F(BarDragTest, DroppedAtTheLeftEdgeItDocksLeftWithItsVerticalItems) {
    ASSERT_EQ(DockId(m_pBar), AFX_IDW_DOCKBAR_TOP);
    ASSERT_EQ(m_pBar->GetItem(1)->m_nCommand, kLinked);
    DragToLeftEdge([] {});
    EXPECT_EQ(DockId(m_pBar), 59420u);
    EXPECT_EQ(m_pBar->GetDockSide(), WDOCK_LEFT);
    EXPECT_EQ(m_pBar->GetItem(1)->m_nCommand, kVertical);
    // It stands in the left dock bar with its vertical shape.
    CRect rc, rcDock;
    m_pBar->GetWindowRect(&rc);
    FindDockBar(m_pFrame, WDOCK_LEFT)->GetWindowRect(&rcDock);
    EXPECT_TRUE(rcDock.PtInRect(rc.CenterPoint()));
    EXPECT_EQ(rc.Size(), m_pBar->m_sizeVert);
    // Floated from there it takes its horizontal items back.
    FloatFrameToolBar(m_pFrame, m_pBar, 300, 300, CBRS_ALIGN_TOP);
    EXPECT_EQ(m_pBar->GetItem(1)->m_nCommand, kLinked);
}

TEST_F(BarDragTest, CtrlPressedAndReleasedAgainDocksAfterAll) {
    DragToLeftEdge([] {
        ASSERT_TRUE(controlhost::Key(VK_CONTROL, true));
        ASSERT_TRUE(controlhost::Key(VK_CONTROL, false));
    });
    EXPECT_EQ(DockId(m_pBar), 59420u);
    EXPECT_FALSE(m_pBar->IsFloating());
}

TEST_F(BarDragTest, WithCtrlHeldItFloatsCentredOnThePointer) {
    DragToLeftEdge([&] {
        ASSERT_TRUE(controlhost::Key(VK_CONTROL, true));
        ASSERT_TRUE(controlhost::MoveTo(m_pFrame->m_hWnd, 6, 210));
    });
    ASSERT_TRUE(controlhost::Key(VK_CONTROL, false));
    Pump();
    EXPECT_TRUE(m_pBar->IsFloating());
    EXPECT_EQ(m_pBar->GetDockSide(), WDOCK_FLOATING);
    CFrameWnd *pFloat = m_pBar->GetParentFrame();
    ASSERT_TRUE(pFloat->IsKindOf(RUNTIME_CLASS(WNorvaMiniFrameWnd)));
    // The floating shape appeared at the edge centred on the pointer, then followed it.
    CPoint centre = m_pBar->m_rectDragFloat.CenterPoint(), want = FrameToScreen(CPoint(6, 210));
    EXPECT_LE(std::abs(centre.x - want.x), 1);
    EXPECT_LE(std::abs(centre.y - want.y), 1);
    CRect rc;
    pFloat->GetWindowRect(&rc);
    EXPECT_EQ(rc.TopLeft(), m_pBar->m_rectDragFloat.TopLeft());
}

TEST_F(BarDragTest, EscapeOrARightClickLeavesEveryRectangleAsItWas) {
    const std::vector<CRect> before = Rects();
    for (const CancelCase &c : kCancelCases) {
        SCOPED_TRACE(c.name);
        // A second press on the same spot would be a double click, which floats the bar.
        ::Sleep(::GetDoubleClickTime() + 50);
        DragToLeftEdge([&] {
            c.cancel();
            ASSERT_TRUE(controlhost::MoveTo(m_pFrame->m_hWnd, 8, 220));
        });
        EXPECT_EQ(Rects(), before);
        EXPECT_EQ(DockId(m_pBar), AFX_IDW_DOCKBAR_TOP);
        EXPECT_EQ(m_pBar->GetItem(1)->m_nCommand, kLinked);
    }
}

// Floating frames ----------------------------------------------------------------------------------

bool MoveToScreen(CPoint pt) { return controlhost::MoveTo(::GetDesktopWindow(), pt.x, pt.y); }

CRect WindowRect(CWnd *p) {
    CRect rc;
    p->GetWindowRect(&rc);
    return rc;
}

CRect ClientOnScreen(CWnd *p) {
    CRect rc;
    p->GetClientRect(&rc);
    p->ClientToScreen(&rc);
    return rc;
}

/* A point of the caption clear of its buttons. */
CPoint CaptionPoint(CWnd *pFrame) {
    CRect w = WindowRect(pFrame), c = ClientOnScreen(pFrame);
    return CPoint(c.left + 8, (w.top + c.top) / 2 + 1);
}

/* Two clicks on a screen point, queued together so that the second is a double click. */
void DoubleClickAt(CPoint pt) {
    ASSERT_TRUE(MoveToScreen(pt));
    Pump();
    for (int i = 0; i < 2; ++i) {
        ASSERT_TRUE(controlhost::Button(true));
        ASSERT_TRUE(controlhost::Button(false));
    }
    Pump();
}

/* Presses at `from`, moves to `to`, runs `atEnd` there and releases (screen points). */
void DragScreen(CPoint from, CPoint to, const std::function<void()> &atEnd = [] {}) {
    // A press on the spot of the last one would make a double click.
    ::Sleep(::GetDoubleClickTime() + 50);
    ASSERT_TRUE(MoveToScreen(from));
    Pump();
    ASSERT_TRUE(controlhost::Button(true));
    ASSERT_TRUE(MoveToScreen(to));
    atEnd();
    ASSERT_TRUE(controlhost::Button(false));
    Pump();
    for (int i = 0; i < 20 && ::GetCapture() != nullptr; ++i) {
        ::Sleep(20);
        Pump();
    }
    EXPECT_EQ(::GetCapture(), nullptr);
}

/* Points in the middle of a sizing border, from the window and client rectangles. */
CPoint RightEdge(const CRect &w, const CRect &c) { return CPoint((w.right + c.right) / 2, c.CenterPoint().y); }
CPoint LeftEdge(const CRect &w, const CRect &c) { return CPoint((w.left + c.left) / 2, c.CenterPoint().y); }
CPoint BottomEdge(const CRect &w, const CRect &c) { return CPoint(c.CenterPoint().x, (w.bottom + c.bottom) / 2); }

/* A framework toolbar of twelve buttons floating alone at (250, 250), wide enough that
 * two rows still pass the system's least width of a captioned window. */
class FloatingFrameTest : public FrameFixture {
protected:
    static constexpr int kButtons = 12;
    void SetUp() override {
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        m_pBar = MakeBar(1, kButtons);
        m_pFrame->DockToolBar(m_pBar, AFX_IDW_DOCKBAR_TOP, nullptr);
        m_pFrame->RecalcLayout();
        m_rectDocked = WindowRect(m_pBar);
        FloatFrameToolBar(m_pFrame, m_pBar, 250, 250, CBRS_ALIGN_TOP);
        m_pFloat = m_pBar->GetParentFrame();
        ASSERT_TRUE(m_pFloat->IsKindOf(RUNTIME_CLASS(WNorvaMiniFrameWnd)));
        m_pFloat->UpdateWindow();
        Pump();
        // One row of buttons of equal cells: the cell from the docked shape.
        m_cx = (m_pBar->CalcLayoutSize(WDOCK_TOP).cx - 16) / kButtons;
        m_cy = m_pBar->CalcLayoutSize(WDOCK_TOP).cy - 12;
    }
    void TearDown() override {
        controlhost::Key(VK_ESCAPE, false);
        ::ReleaseCapture();
        Pump();
        FrameFixture::TearDown();
    }
    /* Back to one row at (250, 250). */
    void Reset() {
        m_pBar->SetFloatingWidth(0x7FFFFFFF);
        m_pFloat->RecalcLayout();
        m_pFloat->SetWindowPos(nullptr, 250, 250, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
        Pump();
    }
    UINT HitAt(CPoint pt) {
        return static_cast<UINT>(m_pFloat->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(pt.x, pt.y)));
    }

    WNorvaToolBar *m_pBar = nullptr;
    CFrameWnd *m_pFloat = nullptr;
    CRect m_rectDocked;
    int m_cx = 0, m_cy = 0;
};

TEST_F(FloatingFrameTest, EdgeAndCornerDragsResizeInStepsOf8AlongTheNearerEdge) {
    enum Keep { kTopLeft, kTopRight, kBottomLeft };
    struct Case {
        const char *name;
        UINT hit;  // the edge the press point must answer, corners folded
        CPoint (*press)(const CRect &w, const CRect &c);  // window and client rectangles
        CSize move;  // in button cells (x) and rows (y), plus the pixels below
        CSize extra;
        Keep keep;
    } cases[] = {
        {"right edge", HTRIGHT, RightEdge, {-2, 0}, {-5, 0}, kTopLeft},
        {"bottom-right corner, nearer the right", HTRIGHT,
         [](const CRect &w, const CRect &) { return CPoint(w.right - 1, w.bottom - 3); }, {-2, 1}, {-5, 9}, kTopLeft},
        {"left edge", HTLEFT, LeftEdge, {2, 0}, {5, 0}, kTopRight},
        {"bottom edge", HTBOTTOM, BottomEdge, {0, 1}, {0, 3}, kTopLeft},
        {"bottom-right corner, nearer the bottom", HTBOTTOM,
         [](const CRect &w, const CRect &) { return CPoint(w.right - 3, w.bottom - 1); }, {-1, 1}, {0, 3}, kTopLeft},
        {"top edge", HTTOP, [](const CRect &w, const CRect &) { return CPoint(w.CenterPoint().x, w.top + 1); },
         {0, -1}, {0, -3}, kBottomLeft},
    };
    // Two rows of six: what every case asks for.
    const int wantWidth = 12 + 6 * m_cx;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        const CRect before = WindowRect(m_pFloat);
        const CPoint from = c.press(before, ClientOnScreen(m_pFloat));
        ASSERT_EQ(HitAt(from), c.hit);
        const CPoint to = from + CSize(c.move.cx * m_cx + c.extra.cx, c.move.cy * m_cy + c.extra.cy);
        DragScreen(from, to);
        const CRect after = WindowRect(m_pFloat), client = ClientOnScreen(m_pFloat);
        EXPECT_EQ(m_pBar->GetParentFrame(), m_pFloat);
        EXPECT_EQ(m_pBar->m_nFloatingWidth, wantWidth);
        // The narrowest in steps of 8: one step less needs a third row.
        const int step = (wantWidth + 7) / 8 * 8;
        RECT at = {0, 0, step, 1}, less = {0, 0, step - 8, 1};
        m_pBar->LayoutItems(&at, FALSE, WDOCK_FLOATING);
        m_pBar->LayoutItems(&less, FALSE, WDOCK_FLOATING);
        EXPECT_EQ(at.bottom - at.top + 4, client.Height());
        EXPECT_GT(less.bottom - less.top, at.bottom - at.top);
        EXPECT_EQ(client.Width(), wantWidth + 4);
        EXPECT_EQ(client.Height(), m_pBar->m_sizeFloating.cy);
        EXPECT_GT(client.Height(), m_pBar->CalcLayoutSize(WDOCK_TOP).cy);
        switch (c.keep) {
            case kTopLeft: EXPECT_EQ(after.TopLeft(), before.TopLeft()); break;
            case kTopRight:
                EXPECT_EQ(after.right, before.right);
                EXPECT_EQ(after.top, before.top);
                break;
            case kBottomLeft:
                EXPECT_EQ(after.bottom, before.bottom);
                EXPECT_EQ(after.left, before.left);
                break;
        }
    }
}

TEST_F(FloatingFrameTest, EscapeOrARightClickDuringAnEdgeDragChangesNothing) {
    for (const CancelCase &c : kCancelCases) {
        SCOPED_TRACE(c.name);
        const CRect frame = WindowRect(m_pFloat), bar = WindowRect(m_pBar);
        const int width = m_pBar->m_nFloatingWidth;
        const CPoint from = RightEdge(frame, ClientOnScreen(m_pFloat));
        ASSERT_EQ(HitAt(from), static_cast<UINT>(HTRIGHT));
        // Cancelled over the frame's own client area: a right click on the toolbar
        // would open its menu.
        DragScreen(from, from + CSize(30, 60), [&] {
            c.cancel();
            ASSERT_TRUE(MoveToScreen(from + CSize(40, 70)));
        });
        EXPECT_EQ(WindowRect(m_pFloat), frame);
        EXPECT_EQ(WindowRect(m_pBar), bar);
        EXPECT_EQ(m_pBar->m_nFloatingWidth, width);
    }
}

TEST_F(FloatingFrameTest, ACaptionDoubleClickDocksItBack) {
    DoubleClickAt(CaptionPoint(m_pFloat));
    EXPECT_EQ(DockId(m_pBar), static_cast<UINT>(AFX_IDW_DOCKBAR_TOP));
    EXPECT_EQ(m_pBar->GetDockSide(), WDOCK_TOP);
    EXPECT_EQ(WindowRect(m_pBar), m_rectDocked);
    // And a double click on its empty space floats it where it floated.
    CRect rc;
    m_pBar->GetClientRect(&rc);
    CPoint pt(rc.right - 3, rc.Height() / 2);
    m_pBar->ClientToScreen(&pt);
    ::Sleep(::GetDoubleClickTime() + 50);
    DoubleClickAt(pt);
    ASSERT_TRUE(m_pBar->IsFloating());
    EXPECT_EQ(WindowRect(m_pBar->GetParentFrame()).TopLeft(), CPoint(250, 250));
}

TEST_F(FloatingFrameTest, ACaptionDragReleasedInTheOpenOnlyMovesTheFrame) {
    const CRect before = WindowRect(m_pFloat);
    const CPoint from = CaptionPoint(m_pFloat);
    // Released over the frame itself, so that the release is ours before the capture.
    DragScreen(from, from + CSize(40, 30));
    EXPECT_EQ(m_pBar->GetParentFrame(), m_pFloat);
    EXPECT_EQ(WindowRect(m_pFloat), before + CPoint(40, 30));
    EXPECT_EQ(m_pBar->GetDockSide(), WDOCK_FLOATING);
}

TEST_F(FloatingFrameTest, ACaptionDragToTheLeftEdgeDocksItThere) {
    CPoint edge(6, 200);
    m_pFrame->ClientToScreen(&edge);
    DragScreen(CaptionPoint(m_pFloat), edge);
    EXPECT_EQ(DockId(m_pBar), 59420u);
    EXPECT_TRUE(m_pBar->IsVertical());
}

// The class library toolbar variant ------------------------------------------------------------------

/* Records its resize hook's calls. */
class HookToolBar : public WToolBar {
public:
    struct Call {
        CRect rc;
        BOOL bTracking;
    };
    std::vector<Call> m_calls;
    void OnFloatResize(CRect &rc, BOOL bTracking) override { m_calls.push_back({rc, bTracking}); }
};

class WToolBarTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        if (HasFatalFailure()) return;
        m_pBar = new HookToolBar;
        m_pBar->m_bAutoDelete = TRUE;
        ASSERT_TRUE(m_pBar->Create(m_pFrame, WS_CHILD | WS_VISIBLE | CBRS_TOP, 0xE801));
        const UINT ids[] = {kPlain, kPlain, ID_SEPARATOR, kOther, kOther};
        m_pBar->SetButtons(ids, 5);
        m_pBar->EnableDocking(CBRS_ALIGN_ANY);
        m_pBar->Dock(AFX_IDW_DOCKBAR_TOP, nullptr);
        m_pFrame->RecalcLayout();
        m_pFrame->UpdateWindow();
        ::SetForegroundWindow(m_pFrame->m_hWnd);
        Pump();
    }
    void TearDown() override {
        controlhost::Key(VK_CONTROL, false);
        ::ReleaseCapture();
        // Its floating frame goes before the frame that owns it.
        if (m_pBar->IsFloating()) m_pBar->Dock(AFX_IDW_DOCKBAR_TOP, nullptr);
        Pump();
        FrameFixture::TearDown();
    }
    /* The separator's middle, where a press starts a drag. */
    CPoint SeparatorPoint() {
        CRect rc;
        m_pBar->GetItemRect(2, &rc);
        return rc.CenterPoint();
    }
    std::vector<CRect> Rects() {
        std::vector<CRect> v;
        CWnd *wnds[] = {m_pFrame, FindDockBar(m_pFrame, WDOCK_TOP), FindDockBar(m_pFrame, WDOCK_LEFT), m_pBar};
        for (CWnd *p : wnds) v.push_back(WindowRect(p));
        return v;
    }

    HookToolBar *m_pBar = nullptr;
};

TEST_F(WToolBarTest, APressOnAButtonClicksItInsteadOfMovingTheBar) {
    const std::vector<CRect> before = Rects();
    // The test frame handles no command, so the update left the button disabled.
    m_pBar->SetButtonStyle(0, m_pBar->GetButtonStyle(0) & ~TBBS_DISABLED);
    CRect rc;
    m_pBar->GetItemRect(0, &rc);
    ASSERT_TRUE(controlhost::MoveTo(m_pBar->m_hWnd, rc.CenterPoint().x, rc.CenterPoint().y));
    Pump();
    ASSERT_TRUE(controlhost::Button(true));
    ASSERT_TRUE(controlhost::Button(false));
    // The command is posted to the bar's owner: catch it on its way.
    std::vector<UINT> commands;
    MSG msg;
    for (int i = 0; i < 20 && commands.empty(); ++i) {
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
            if (msg.message == WM_COMMAND) commands.push_back(LOWORD(msg.wParam));
            ::TranslateMessage(&msg);
            ::DispatchMessageA(&msg);
        }
        if (commands.empty()) ::Sleep(10);
    }
    EXPECT_EQ(commands, std::vector<UINT>{kPlain});
    EXPECT_FALSE(m_pBar->m_bBarDragActive);
    EXPECT_EQ(Rects(), before);
}

TEST_F(WToolBarTest, ItsFixedLayoutIsTheSizeForTheOrientationWhateverTheStretch) {
    const CSize horz = m_pBar->GetHorzSize(), vert = m_pBar->GetVertSize();
    EXPECT_GT(horz.cx, horz.cy);
    EXPECT_GT(vert.cy, vert.cx);
    for (int floating = 0; floating < 2; ++floating) {
        if (floating) m_pBar->Float(300, 300, CBRS_ALIGN_TOP);
        for (BOOL bStretch : {FALSE, TRUE}) {
            SCOPED_TRACE(testing::Message() << "floating " << floating << " stretch " << bStretch);
            EXPECT_EQ(m_pBar->CalcFixedLayout(bStretch, TRUE), m_pBar->GetHorzSize());
            EXPECT_EQ(m_pBar->CalcFixedLayout(bStretch, FALSE), m_pBar->GetVertSize());
        }
    }
}

TEST_F(WToolBarTest, DraggedToTheLeftEdgeItDocksThereWithItsVerticalShape) {
    DragFromTo(m_pBar->m_hWnd, SeparatorPoint(), CPoint(6, 200), [] {});
    EXPECT_FALSE(m_pBar->m_bBarDragActive);
    EXPECT_EQ(DockId(m_pBar), 59420u);
    EXPECT_EQ(m_pBar->m_nRememberedDockBarId, 59420u);
    EXPECT_EQ(WindowRect(m_pBar).Size(), m_pBar->GetVertSize());
}

TEST_F(WToolBarTest, WithCtrlItFloatsAtThePointer) {
    DragFromTo(m_pBar->m_hWnd, SeparatorPoint(), CPoint(200, 210), [&] {
        ASSERT_TRUE(controlhost::Key(VK_CONTROL, true));
        ASSERT_TRUE(controlhost::MoveTo(m_pFrame->m_hWnd, 6, 210));
    });
    ASSERT_TRUE(controlhost::Key(VK_CONTROL, false));
    Pump();
    ASSERT_TRUE(m_pBar->IsFloating());
    CFrameWnd *pFloat = m_pBar->GetParentFrame();
    ASSERT_TRUE(pFloat->IsKindOf(RUNTIME_CLASS(WFloatFrame)));
    CPoint want(6, 210);
    m_pFrame->ClientToScreen(&want);
    CPoint centre = m_pBar->m_rectDragFloat.CenterPoint();
    EXPECT_LE(std::abs(centre.x - want.x), 1);
    EXPECT_LE(std::abs(centre.y - want.y), 1);
    EXPECT_EQ(WindowRect(pFloat).TopLeft(), m_pBar->m_rectDragFloat.TopLeft());
    EXPECT_EQ(m_pBar->m_ptRememberedFloat, m_pBar->m_rectDragFloat.TopLeft());
    // Its floating frame has a sizing border.
    EXPECT_EQ(pFloat->GetStyle() & MFS_MOVEFRAME, 0u);
}

TEST_F(WToolBarTest, ACaptionDoubleClickDocksItBackWhereItWasDocked) {
    const CRect docked = WindowRect(m_pBar);
    m_pBar->Float(300, 300, CBRS_ALIGN_TOP);
    CFrameWnd *pFloat = m_pBar->GetParentFrame();
    ASSERT_TRUE(pFloat->IsKindOf(RUNTIME_CLASS(WFloatFrame)));
    pFloat->UpdateWindow();
    Pump();
    EXPECT_EQ(WindowRect(pFloat).TopLeft(), CPoint(300, 300));
    DoubleClickAt(CaptionPoint(pFloat));
    EXPECT_EQ(DockId(m_pBar), static_cast<UINT>(AFX_IDW_DOCKBAR_TOP));
    EXPECT_EQ(WindowRect(m_pBar), docked);
    // And floats again where it floated.
    m_pBar->FloatAgain(CBRS_ALIGN_TOP);
    ASSERT_TRUE(m_pBar->IsFloating());
    EXPECT_EQ(WindowRect(m_pBar->GetParentFrame()).TopLeft(), CPoint(300, 300));
}

TEST_F(WToolBarTest, EscapeOrARightClickLeavesEveryRectangleAsItWas) {
    const std::vector<CRect> before = Rects();
    for (const CancelCase &c : kCancelCases) {
        SCOPED_TRACE(c.name);
        ::Sleep(::GetDoubleClickTime() + 50);
        DragFromTo(m_pBar->m_hWnd, SeparatorPoint(), CPoint(6, 200), [&] {
            c.cancel();
            ASSERT_TRUE(controlhost::MoveTo(m_pFrame->m_hWnd, 8, 220));
        });
        EXPECT_EQ(Rects(), before);
        EXPECT_EQ(DockId(m_pBar), static_cast<UINT>(AFX_IDW_DOCKBAR_TOP));
    }
}

TEST_F(WToolBarTest, AnEdgeDragOfItsFloatingFrameGoesThroughTheResizeHook) {
    m_pBar->Float(300, 300, CBRS_ALIGN_TOP);
    CFrameWnd *pFloat = m_pBar->GetParentFrame();
    ASSERT_TRUE(pFloat->IsKindOf(RUNTIME_CLASS(WFloatFrame)));
    pFloat->UpdateWindow();
    Pump();
    const CRect w = WindowRect(pFloat), c = ClientOnScreen(pFloat);
    const CPoint from = RightEdge(w, c);
    ASSERT_EQ(static_cast<UINT>(pFloat->SendMessage(WM_NCHITTEST, 0, MAKELPARAM(from.x, from.y))),
              static_cast<UINT>(HTRIGHT));
    DragScreen(from, from + CSize(30, 0));
    ASSERT_GE(m_pBar->m_calls.size(), 2u);
    // While tracking the client rectangle follows the right edge; at the end the hook
    // gets the client rectangle the frame keeps (this bar does not reshape).
    EXPECT_TRUE(m_pBar->m_calls.front().bTracking);
    EXPECT_EQ(m_pBar->m_calls[m_pBar->m_calls.size() - 2].rc, CRect(c.left, c.top, c.right + 30, c.bottom));
    EXPECT_FALSE(m_pBar->m_calls.back().bTracking);
    EXPECT_EQ(m_pBar->m_calls.back().rc, c);
    EXPECT_EQ(WindowRect(pFloat), w);
    // Cancelled, the hook never hears of an end.
    m_pBar->m_calls.clear();
    DragScreen(from, from + CSize(30, 0), [] {
        ASSERT_TRUE(controlhost::Key(VK_ESCAPE, true));
        ASSERT_TRUE(controlhost::Key(VK_ESCAPE, false));
    });
    for (const HookToolBar::Call &call : m_pBar->m_calls) EXPECT_TRUE(call.bTracking);
}

TEST_F(WToolBarTest, ItsFloatingFrameStaysHiddenWhileTheBarIsHidden) {
    m_pBar->Float(300, 300, CBRS_ALIGN_TOP);
    CFrameWnd *pFloat = m_pBar->GetParentFrame();
    ASSERT_TRUE(pFloat->IsWindowVisible());
    m_pFrame->ShowControlBar(m_pBar, FALSE, FALSE);
    EXPECT_TRUE(m_pBar->IsHidden());
    EXPECT_FALSE(pFloat->IsWindowVisible());
    pFloat->ShowWindow(SW_SHOWNA);
    EXPECT_FALSE(pFloat->IsWindowVisible());
    m_pFrame->ShowControlBar(m_pBar, TRUE, FALSE);
    EXPECT_FALSE(m_pBar->IsHidden());
    EXPECT_TRUE(pFloat->IsWindowVisible());
}

// The toolbar frame ------------------------------------------------------------------------------------

TEST(ToolBarFrame, IsTheMainWindowOrItsContainerFrameWhenActiveInPlace) {
    std::unique_ptr<CWinApp> app(AfxGetApp() == nullptr ? new CWinApp("frames") : nullptr);
    CWinApp *pApp = AfxGetApp();
    ASSERT_NE(pApp, nullptr);
    WNorvaOleIPFrameWnd inPlace;
    WNorvaOleCntrFrameWnd *pCntr = new WNorvaOleCntrFrameWnd(&inPlace);
    inPlace.m_pMainFrame = pCntr;
    CFrameWnd plain;
    struct Case {
        const char *name;
        CWnd *main;
        CFrameWnd *want;
    } cases[] = {{"plain frame", &plain, &plain}, {"in-place frame", &inPlace, pCntr}, {"none", nullptr, nullptr}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        pApp->m_pActiveWnd = c.main;
        EXPECT_EQ(GetToolBarFrame(), c.want);
    }
    pApp->m_pActiveWnd = nullptr;
    // A container frame set as the toolbar frame is forgotten when it goes.
    SetToolBarFrame(pCntr);
    EXPECT_EQ(GetToolBarFrame(), pCntr);
    inPlace.m_pMainFrame = nullptr;
    delete pCntr;
    EXPECT_EQ(GetToolBarFrame(), nullptr);
}

}  // namespace
