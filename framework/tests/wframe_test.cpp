// Frame bases and the dock layout: side mapping, loaded placement, rows by left edge,
// wrapping onto a new row, print preview keeping visibility, floating once, and moving
// a toolbar with real input (SendInput): docking, floating with Ctrl, cancelling.
#include "toolbartest.h"

#include <cstdlib>
#include <functional>

#include "../../services/tests/controlhost.h"
#include "wdock.h"
#include "wfloat.h"
#include "wframe.h"

namespace {

using namespace tbtest;

class TestFrame : public WNorvaSDIFrameWnd {};

// Gives each test a fresh visible frame with docking enabled on its four edges. Toolbars made by
// MakeBar belong to that frame, so tests do not delete them.
class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        StartTestToolBarSystem();
        m_pFrame = new TestFrame;
        // A failed creation returns from SetUp here; googletest then skips the test body but still
        // runs TearDown.
        ASSERT_TRUE(m_pFrame->Create(nullptr, "Frames", WS_OVERLAPPEDWINDOW | WS_VISIBLE, CRect(40, 40, 640, 440)));
        m_pFrame->EnableDocking(CBRS_ALIGN_ANY);
        m_pList = AttachToolBarList(m_pFrame);
    }
    void TearDown() override { EndToolBarFrame(m_pFrame); }
    // Makes a visible toolbar with nButtons plain items and leaves docking to the test. Creation
    // is checked with EXPECT because ASSERT cannot be used in a function that returns a value.
    WNorvaToolBar *MakeBar(int id, int nButtons) {
        WNorvaToolBar *pBar = new WNorvaToolBar;
        EXPECT_TRUE(pBar->Create(m_pFrame, id, WTOOLBAR_STYLE_VISIBLE));
        pBar->EnableDocking(CBRS_ALIGN_ANY);
        std::vector<UINT> v(nButtons, kPlain);
        pBar->SetItems(v.data(), nButtons);
        return pBar;
    }
    // Fills in the placement as if it had been read from storage: rectangle, floating point,
    // previous side and, last, the current side. Nothing moves until a WDockLayout applies it.
    static void Load(WNorvaToolBar *pBar, int side, CRect rc, CPoint ptFloat = {0, 0}, int prev = WDOCK_FLOATING) {
        int p[8] = {rc.left, rc.top, rc.right, rc.bottom, ptFloat.x, ptFloat.y, prev, side};
        std::copy(std::begin(p), std::end(p), pBar->m_loadedPlacement);
    }
    CRect InDock(WNorvaToolBar *pBar) { return WGetDockRect(pBar, FALSE); }
    // A floating toolbar also sits in a dock bar, that of its mini frame, so it answers 59423; 0
    // means it is in no dock bar.
    UINT DockId(WNorvaToolBar *pBar) {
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
    // Sides 0 and 6 lie outside the range and fall back to the floating id. They are left out of
    // the way back, because 59423 maps to side 1.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.side);
        EXPECT_EQ(DockSideToDockBarId(c.side), c.id);
        if (c.side >= 1 && c.side <= 5) {
            EXPECT_EQ(DockBarIdToDockSide(c.id), c.side);
        }
    }
    // An id that belongs to no dock bar is taken as floating.
    EXPECT_EQ(DockBarIdToDockSide(12345), 1);
}

TEST(FloatFrames, CornersFoldIntoTheNearerEdge) {
    // The nearer edge wins. At (3,1) the left edge is 3 away and the top 1, so the answer is
    // HTTOP; at (99,57) the right edge is 1 away and the bottom 3, so it is HTRIGHT. The tie at
    // (2,2) goes to the top, and a hit that is no corner comes back unchanged.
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
        // Side 1 is floating, for which the main frame has no dock bar of its own.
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
    // The rectangles are built from the sizes the toolbars really take on a horizontal side, so
    // the layout has no reason to shift them.
    CSize sa = a->CalcLayoutSize(WDOCK_TOP), sb = b->CalcLayoutSize(WDOCK_TOP);
    Load(a, WDOCK_TOP, CRect(CPoint(0, 0), sa), CPoint(300, 310), WDOCK_BOTTOM);
    // Same top as a, with a gap of 40 pixels that the layout must preserve.
    Load(b, WDOCK_TOP, CRect(CPoint(sa.cx + 40, 0), sb));
    // The top value marks a placement without a position; the side still counts, the rectangle
    // does not.
    Load(c, WDOCK_TOP, CRect(0, WTB_NO_POSITION, 10, 10));
    // A floating toolbar brings a docked rectangle too. It is not used for placing but must
    // survive in m_rectDocked for a later docking.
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
    // The loaded floating point is the corner of the mini frame's window, not of the toolbar
    // inside it.
    f->GetParentFrame()->GetWindowRect(&rf);
    EXPECT_EQ(rf.TopLeft(), CPoint(200, 210));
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
    // The rectangles are given out of order on purpose. Bars 0, 1 and 3 share top 30 and must meet
    // in one row, while bar 2 at top 0 has to open a row before it and bar 4 at top 90 one after
    // it.
    for (const Case &c : adds) side.AddRect(bars[c.bar], c.rc);
    ASSERT_EQ(side.m_rows.GetSize(), 3);
    struct Want {
        int row;
        std::vector<int> bars;
        // The bars' indexes in the order expected. Bars 0 and 3 both start at 50, so the one added
        // first stays in front. A row is as thick as its tallest bar: in row 1 the heights are 20,
        // 30 and 40.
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
    // DockToolBar is given the rectangle in screen coordinates, whereas InDock answers in those of
    // the dock bar.
    pTop->ClientToScreen(&rb);
    m_pFrame->DockToolBar(b, AFX_IDW_DOCKBAR_TOP, &rb);
    m_pFrame->RecalcLayout();
    const CRect placed = InDock(b);
    // The toolbars must share a row first, or finding b in a lower row at the end would prove
    // nothing.
    ASSERT_EQ(placed.top, ra.top);
    // b left hanging off the end of the bar, as a narrower frame leaves a toolbar
    // before its dock bar lays itself out again.
    CRect rcDock;
    pTop->GetClientRect(&rcDock);
    // Moves the window behind the layout's back, leaving about 10 pixels of it inside the bar.
    b->SetWindowPos(nullptr, rcDock.right - 10, placed.top, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    ASSERT_LT(rcDock.right, InDock(b).left + 20);
    RecalcDockLayout(m_pFrame);
    EXPECT_EQ(DockId(b), AFX_IDW_DOCKBAR_TOP);
    // The new row starts at the left end, and the toolbar that did fit has not moved.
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
    // Consecutive cases alternate between vertical and horizontal sides, so each docking has to
    // switch the shape and not just keep the one before.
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
    // The same frame object shows that the second call moved the existing mini frame instead of
    // building another.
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
    // One toolbar is hidden beforehand. Coming back from preview by showing everything would fail
    // on b, and by leaving everything hidden would fail on a.
    b->ShowToolBar(FALSE, FALSE);
    CPrintPreviewState state;
    // The same state object goes into both calls, since MFC keeps in it what has to be restored on
    // leaving preview.
    m_pFrame->OnSetPreviewMode(TRUE, &state);
    m_pFrame->OnSetPreviewMode(FALSE, &state);
    EXPECT_TRUE(a->IsVisible());
    EXPECT_FALSE(b->IsVisible());
}

TEST_F(FrameFixture, TheFramesFloatingFrameClassIsWFloatFrame) {
    // MFC creates the floating frame of a control bar from this runtime class, so the exact class
    // matters and not just a common base.
    EXPECT_EQ(m_pFrame->m_pFloatingFrameClass, RUNTIME_CLASS(WFloatFrame));
}

// Moving a toolbar -----------------------------------------------------------------------------------

void Pump() {
    MSG msg;
    // Empties the queue and returns without waiting, so input that has not arrived yet needs
    // another call.
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

// Clicks wherever the pointer happens to be. SendInput returns the number of events it inserted,
// so anything but 1 means the input was not accepted.
bool SendRight(bool down) {
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = down ? MOUSEEVENTF_RIGHTDOWN : MOUSEEVENTF_RIGHTUP;
    return ::SendInput(1, &in, sizeof in) == 1;
}

// Drives the drag loop with real mouse and keyboard input, so the frame has to be in the
// foreground and nobody may touch the mouse meanwhile. The toolbar starts docked at the top.
class BarDragTest : public FrameFixture {
protected:
    void SetUp() override {
        FrameFixture::SetUp();
        // A failed ASSERT in the base SetUp returns from that function alone; without this check
        // the code would go on with a frame that was not created.
        if (HasFatalFailure()) return;
        m_pBar = new WNorvaToolBar;
        ASSERT_TRUE(m_pBar->Create(m_pFrame, 1, WTOOLBAR_STYLE_VISIBLE));
        m_pBar->EnableDocking(CBRS_ALIGN_ANY);
        // The middle item is the probe: it reads kLinked while the toolbar is horizontal and
        // kVertical once it is docked at a side.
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
        // Injected keys change the state of the whole system, so a test that stopped half way must
        // not leave Ctrl down for the next one.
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
        ASSERT_TRUE(controlhost::MoveTo(m_pBar->m_hWnd, 3, rc.Height() / 2));
        // Lets the toolbar see the pointer arrive before the press is queued.
        Pump();
        ASSERT_TRUE(controlhost::Button(true));
        ASSERT_TRUE(controlhost::MoveTo(m_pFrame->m_hWnd, 200, 150));
        ASSERT_TRUE(controlhost::MoveTo(m_pFrame->m_hWnd, 6, 200));
        atEdge();
        ASSERT_TRUE(controlhost::Button(false));
        Pump();
        // Waits up to 20 times 20 ms for the drag loop to give up the capture, as injected input
        // may arrive late.
        for (int i = 0; i < 20 && ::GetCapture() != nullptr; ++i) {
            ::Sleep(20);
            Pump();
        }
        EXPECT_EQ(::GetCapture(), nullptr);
        EXPECT_FALSE(m_pBar->m_bBarDragActive);
    }
    /* The window rectangles of the frame, its four dock bars and the toolbar. */
    std::vector<CRect> Rects() {
        std::vector<CRect> v;
        // The dock bars are included because an abandoned drag could leave the toolbar in place
        // and still have resized a bar around it.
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
    // Checked before the drag, so that kVertical afterwards can only come from the docking.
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
    // The switch of item sets works in both directions.
    EXPECT_EQ(m_pBar->GetItem(1)->m_nCommand, kLinked);
}

TEST_F(BarDragTest, WithCtrlHeldItFloatsCentredOnThePointer) {
    DragToLeftEdge([&] {
        ASSERT_TRUE(controlhost::Key(VK_CONTROL, true));
        // A further move with Ctrl down makes the drag loop see the key; the button is then
        // released while Ctrl is still held, and the key goes up after the drop.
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
    // One pixel of tolerance, because a rectangle with an odd width or height has no exact centre
    // pixel.
    EXPECT_LE(std::abs(centre.x - want.x), 1);
    EXPECT_LE(std::abs(centre.y - want.y), 1);
    CRect rc;
    pFloat->GetWindowRect(&rc);
    // The mini frame has to appear exactly where the outline was last drawn.
    EXPECT_EQ(rc.TopLeft(), m_pBar->m_rectDragFloat.TopLeft());
}

TEST_F(BarDragTest, EscapeOrARightClickLeavesEveryRectangleAsItWas) {
    // Taken once before both cases, so the second also shows that the first left nothing behind.
    const std::vector<CRect> before = Rects();
    struct Case {
        const char *name;
        std::function<void()> cancel;
    } cases[] = {{"escape", [] { ASSERT_TRUE(controlhost::Key(VK_ESCAPE, true)); ASSERT_TRUE(controlhost::Key(VK_ESCAPE, false)); }},
                 {"right click", [] { ASSERT_TRUE(SendRight(true)); ASSERT_TRUE(SendRight(false)); }}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A second press on the same spot would be a double click, which floats the bar.
        ::Sleep(::GetDoubleClickTime() + 50);
        DragToLeftEdge([&] {
            // The drag is cancelled with the button still down. The move and the release that
            // follow must have no effect, or the toolbar would dock left after all.
            c.cancel();
            ASSERT_TRUE(controlhost::MoveTo(m_pFrame->m_hWnd, 8, 220));
        });
        EXPECT_EQ(Rects(), before);
        EXPECT_EQ(DockId(m_pBar), AFX_IDW_DOCKBAR_TOP);
        EXPECT_EQ(m_pBar->GetItem(1)->m_nCommand, kLinked);
    }
}

}  // namespace
