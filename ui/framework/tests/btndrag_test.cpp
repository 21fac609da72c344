// Dragging toolbar buttons with real input (SendInput) on a frame with docked toolbars:
// short drags that move the gap beside a button, drops off every toolbar, moving and
// copying between toolbars, the no-drop cursor over a toolbar with fixed contents and a
// copy that cannot be made. The insertion place is checked on its own as well.
#include "testsupport/toolbartest.h"

#include <iterator>
#include <string>
#include <vector>

#include "testsupport/controlhost.h"
#include "ui/framework/wframe.h"

namespace {

using namespace tbtest;
using controlhost::Button;
using controlhost::Key;

constexpr UINT kFailing = 120;  // its copy cannot be read back

// A button whose saved state cannot be loaded.
class FailingButton : public WToolButtonItem {
public:
    // Storing succeeds and loading reports failure, so an item can still be saved and the trouble
    // shows only when a copy is read back from the saved state.
    BOOL Serialize(CArchive &ar) override { return ar.IsStoring(); }
};
WToolItem *CreateFailing() { return new FailingButton; }

std::vector<ToolButtonDescriptor> Buttons() {
    std::vector<ToolButtonDescriptor> v(std::begin(kButtons), std::end(kButtons));
    v.push_back({kFailing, 0, CreateFailing, 1000, 4});
    return v;
}
const std::vector<ToolButtonDescriptor> g_buttons = Buttons();

// Counts the left releases that Pump itself took from the queue. A release read by some other
// message loop, such as that of a drag, is not counted; AltDrag compares the count before and
// after.
int g_lButtonUps = 0;

void Pump() {
    MSG msg;
    // PeekMessageA returns at once on an empty queue, so Pump takes what is there and does not
    // wait for more. Dispatching a press can run a whole drag loop inside this loop.
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_LBUTTONUP) ++g_lButtonUps;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

// A toolbar that notes the cursor each pointer move of its button drag leaves up.
class CursorBar : public WNorvaToolBar {
public:
    std::vector<HCURSOR> m_cursors;
    HCURSOR UpdateDragCursor(int x, int y) override {
        // The base class goes first, since GetCursor must see the cursor it has just set for this
        // move. Outside a button drag nothing is noted.
        HCURSOR hOld = WNorvaToolBar::UpdateDragCursor(x, y);
        if (m_bButtonDragActive) m_cursors.push_back(::GetCursor());
        return hOld;
    }
};

class TestFrame : public WNorvaSDIFrameWnd {};

CPoint Centre(WToolItem *pItem) {
    RECT rc;
    pItem->GetRect(&rc);
    return CPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
}

// A gap reads back as command 0, so a button, a gap and another button give {kPlain, 0, kOther}.
std::vector<UINT> CommandsOf(WNorvaToolBar *pBar) {
    std::vector<UINT> v;
    for (int i = 0; i < pBar->GetItemCount(); ++i) v.push_back(pBar->GetItem(i)->m_nCommand);
    return v;
}

// A visible frame with three docked toolbars. Tests fill a toolbar, take screen points from it and
// call AltDrag, which plays the drag and checks that no toolbar is left in one; the contents are
// then read back with CommandsOf.
class ButtonDragTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The toolbar system is set up before any toolbar exists. The last argument is the lock
        // that WhileLockedAnAltPressPressesTheButton sets to TRUE; passing FALSE here also undoes
        // that for the next test.
        InitToolBarSystem(g_buttons.data(), static_cast<int>(g_buttons.size()), 10, 11, 0, 0, "", kFlyouts, 2, 0,
                          FALSE);
        // No test deletes the frame or the toolbars; TearDown hands the frame to EndToolBarFrame.
        m_pFrame = new TestFrame;
        ASSERT_TRUE(m_pFrame->Create(nullptr, "Button drags", WS_OVERLAPPEDWINDOW | WS_VISIBLE,
                                     CRect(40, 40, 640, 440)));
        m_pFrame->EnableDocking(CBRS_ALIGN_ANY);
        AttachToolBarList(m_pFrame);
        for (int i = 0; i < 3; ++i) {
            m_bars[i] = new CursorBar;
            ASSERT_TRUE(m_bars[i]->Create(m_pFrame, i + 1, WTOOLBAR_STYLE_VISIBLE));
            m_bars[i]->EnableDocking(CBRS_ALIGN_ANY);
        }
        // The third toolbar takes no drops.
        m_bars[2]->m_bFixedContents = TRUE;
        SetCommands(m_bars[0], {kPlain, kOther, kFrameRow});
        SetCommands(m_bars[1], {kDefault, kLinked});
        SetCommands(m_bars[2], {kDefault});
        for (CursorBar *pBar : m_bars) m_pFrame->DockToolBar(pBar, AFX_IDW_DOCKBAR_TOP, nullptr);
        // Layout and painting are forced now, because the tests take item rectangles as places to
        // press on.
        m_pFrame->RecalcLayout();
        m_pFrame->UpdateWindow();
        ::SetForegroundWindow(m_pFrame->m_hWnd);
        // Input from SendInput goes to the foreground window, and its keys to the window with the
        // focus, so the frame needs both.
        m_pFrame->SetFocus();
        Pump();
    }
    void TearDown() override {
        // An assertion that fails inside AltDrag leaves it early with keys held. The injected key
        // state belongs to the whole desktop, so it is let go here before the next test.
        Key(VK_CONTROL, false);
        Key(VK_MENU, false);
        ::ReleaseCapture();
        Pump();
        EndToolBarFrame(m_pFrame);
    }
    // Replaces the contents and handles what that posted, so item positions read afterwards belong
    // to the new contents; points taken before the call are out of date.
    static void SetCommands(WNorvaToolBar *pBar, std::vector<UINT> commands) {
        pBar->RemoveAllItems();
        pBar->SetItems(commands.data(), static_cast<int>(commands.size()));
        pBar->AfterItemsChanged();
        Pump();
    }
    static CPoint ScreenCentre(WNorvaToolBar *pBar, int nItem) {
        CPoint pt = Centre(pBar->GetItem(nItem));
        pBar->ClientToScreen(&pt);
        return pt;
    }
    CPoint FrameMiddle() {
        CRect rc;
        m_pFrame->GetClientRect(&rc);
        CPoint pt(rc.Width() / 2, rc.Height() - 40);
        m_pFrame->ClientToScreen(&pt);
        return pt;
    }
    /* Presses on a screen point with the keys held and Alt, releases over another; all of
     * it is queued before the drag loop that the press starts, which then takes it. */
    void AltDrag(CPoint from, CPoint to, std::vector<WORD> held = {}, void (*atEnd)() = nullptr) {
        // A click elsewhere first, so that a press where the last one was is no double click.
        CPoint away = FrameMiddle();
        ASSERT_TRUE(controlhost::MoveTo(::GetDesktopWindow(), away.x, away.y));
        ASSERT_TRUE(Button(true));
        ASSERT_TRUE(Button(false));
        Pump();
        ASSERT_TRUE(controlhost::MoveTo(::GetDesktopWindow(), from.x, from.y));
        Pump();
        // Alt goes in front, so it is pressed first and, as the release loop runs backwards, let
        // go last.
        held.insert(held.begin(), VK_MENU);
        for (WORD vk : held) ASSERT_TRUE(Key(vk, true));
        int ups = g_lButtonUps;
        ASSERT_TRUE(Button(true));
        // A point between the ends, one pixel lower, gives a drag of a few pixels two separate
        // moves: from (100, 50) to (110, 50) it goes by (105, 51).
        ASSERT_TRUE(controlhost::MoveTo(::GetDesktopWindow(), (from.x + to.x) / 2, (from.y + to.y) / 2 + 1));
        ASSERT_TRUE(controlhost::MoveTo(::GetDesktopWindow(), to.x, to.y));
        // Queued after the last move and before the release, so a cancel comes while the button is
        // still down at the drop point.
        if (atEnd != nullptr) atEnd();
        ASSERT_TRUE(Button(false));
        // Waits at most 100 rounds of 20 ms, two seconds. It ends early once Pump has taken the
        // release itself, or once nothing has the capture and the button is up. The Pump after the
        // keys takes what is still queued.
        for (int i = 0; i < 100 && g_lButtonUps == ups && (::GetCapture() != nullptr || ::GetAsyncKeyState(VK_LBUTTON) < 0); ++i) {
            ::Sleep(20);
            Pump();
        }
        // Another key first, so that letting Alt go alone does not enter the menu.
        ASSERT_TRUE(Key(VK_SHIFT, true));
        ASSERT_TRUE(Key(VK_SHIFT, false));
        for (auto it = held.rbegin(); it != held.rend(); ++it) ASSERT_TRUE(Key(*it, false));
        Pump();
        EXPECT_EQ(::GetCapture(), nullptr);
        for (CursorBar *pBar : m_bars) {
            EXPECT_FALSE(pBar->m_bButtonDragActive);
            // The insertion marks were taken off the screen.
            EXPECT_TRUE(pBar->m_rectMarkAfter.IsRectEmpty());
            EXPECT_TRUE(pBar->m_rectMarkBefore.IsRectEmpty());
        }
    }

    TestFrame *m_pFrame = nullptr;
    CursorBar *m_bars[3] = {};
};

TEST_F(ButtonDragTest, TheInsertionPlaceFollowsTheItemCentres) {
    WNorvaToolBar *pBar = m_bars[0];
    // Three buttons stand on this toolbar. 3 pixels left of the last centre is still past the
    // centre of the middle one, so the neighbours are items 1 and 2.
    const CPoint c0 = Centre(pBar->GetItem(0)), c2 = Centre(pBar->GetItem(2));
    struct Case {
        const char *label;
        CPoint pt;
        int before, after;  // item indexes, -1 none
    } cases[] = {
        {"left of the first centre", CPoint(c0.x - 3, c0.y), -1, 0},
        {"right of the first centre", CPoint(c0.x + 3, c0.y), 0, 1},
        {"left of the last centre", CPoint(c2.x - 3, c2.y), 1, 2},
        {"past the end", CPoint(c2.x + 40, c2.y), 2, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        WToolItem *pBefore = nullptr, *pAfter = nullptr;
        pBar->InsertionNeighbours(&pBefore, &pAfter, c.pt.x, c.pt.y);
        EXPECT_EQ(pBefore, c.before < 0 ? nullptr : pBar->GetItem(c.before));
        EXPECT_EQ(pAfter, c.after < 0 ? nullptr : pBar->GetItem(c.after));
    }
}

// The order of the buttons stays and the gap beside the dragged one changes: a drag right takes
// away the gap after it if there is one, otherwise adds one before it, and a drag left mirrors
// that. Ten pixels count and five do not. The first button gets no gap before it.
TEST_F(ButtonDragTest, AShortDragInPlaceMovesTheGapBesideTheButton) {
    struct Case {
        const char *label;
        std::vector<UINT> start;
        // Index among the items with gaps counted, so kOther in {kPlain, 0, kOther, kFrameRow} is
        // 2.
        int dragged;
        int dx;
        std::vector<UINT> result;
    } cases[] = {
        {"10 right adds a gap before it", {kPlain, kOther, kFrameRow}, 1, 10, {kPlain, 0, kOther, kFrameRow}},
        {"10 right removes the gap after it", {kPlain, kOther, 0, kFrameRow}, 1, 10, {kPlain, kOther, kFrameRow}},
        {"10 left adds a gap after it", {kPlain, kOther, kFrameRow}, 1, -10, {kPlain, kOther, 0, kFrameRow}},
        {"10 left removes the gap before it", {kPlain, 0, kOther, kFrameRow}, 2, -10, {kPlain, kOther, kFrameRow}},
        {"5 right changes nothing", {kPlain, kOther, kFrameRow}, 1, 5, {kPlain, kOther, kFrameRow}},
        {"no gap before the first", {kPlain, kOther}, 0, 10, {kPlain, kOther}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SetCommands(m_bars[0], c.start);
        CPoint from = ScreenCentre(m_bars[0], c.dragged);
        AltDrag(from, CPoint(from.x + c.dx, from.y));
        EXPECT_EQ(CommandsOf(m_bars[0]), c.result);
    }
}

// Gaps that meet where the button was become one: taking kOther from {kPlain, 0, kOther, 0,
// kFrameRow} leaves a single 0. A gap that would end up first or last goes with the button.
TEST_F(ButtonDragTest, DroppedOffEveryToolBarTheButtonGoesWithoutLeavingAGapAtAnEnd) {
    struct Case {
        const char *label;
        std::vector<UINT> start;
        int dragged;
        std::vector<UINT> result;
    } cases[] = {
        {"the first, before a gap", {kPlain, 0, kOther, 0, kFrameRow}, 0, {kOther, 0, kFrameRow}},
        {"the last, after a gap", {kPlain, 0, kOther, kFrameRow}, 3, {kPlain, 0, kOther}},
        {"the only one between two gaps", {kPlain, 0, kOther, 0, kFrameRow}, 2, {kPlain, 0, kFrameRow}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SetCommands(m_bars[0], c.start);
        AltDrag(ScreenCentre(m_bars[0], c.dragged), FrameMiddle());
        EXPECT_EQ(CommandsOf(m_bars[0]), c.result);
    }
}

TEST_F(ButtonDragTest, OntoAnotherToolBarAButtonMovesAndWithCtrlIsCopied) {
    struct Case {
        const char *label;
        std::vector<WORD> held;
        std::vector<UINT> source;
    } cases[] = {
        {"moved", {}, {kPlain, kFrameRow}},
        {"copied with Ctrl", {VK_CONTROL}, {kPlain, kOther, kFrameRow}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SetCommands(m_bars[0], {kPlain, kOther, kFrameRow});
        SetCommands(m_bars[1], {kDefault, kLinked});
        CPoint to = ScreenCentre(m_bars[1], 1);
        to.x -= 4;  // before the second button
        AltDrag(ScreenCentre(m_bars[0], 1), to, c.held);
        EXPECT_EQ(CommandsOf(m_bars[0]), c.source);
        EXPECT_EQ(CommandsOf(m_bars[1]), (std::vector<UINT>{kDefault, kOther, kLinked}));
        // The copy is a working item of its new toolbar.
        EXPECT_EQ(m_bars[1]->GetItem(1)->GetToolBar(), m_bars[1]);
        const std::vector<HCURSOR> &cursors = m_bars[0]->m_cursors;
        ASSERT_FALSE(cursors.empty());
        // Cursor 0 stands for a move and 1 for a copy; the last one noted is that over the drop
        // point.
        EXPECT_EQ(cursors.back(), GetToolBarDragCursor(c.held.empty() ? 0 : 1));
        m_bars[0]->m_cursors.clear();
    }
}

TEST_F(ButtonDragTest, OverAToolBarWithFixedContentsTheNoDropCursorShowsAndNothingChanges) {
    // GetCursor gives null when there is no cursor, so a missing cursor 2 could let the comparison
    // below pass for the wrong reason.
    ASSERT_NE(GetToolBarDragCursor(2), nullptr);
    AltDrag(ScreenCentre(m_bars[0], 1), ScreenCentre(m_bars[2], 0));
    const std::vector<HCURSOR> &cursors = m_bars[0]->m_cursors;
    ASSERT_FALSE(cursors.empty());
    EXPECT_EQ(cursors.front(), GetToolBarDragCursor(0));
    EXPECT_EQ(cursors.back(), GetToolBarDragCursor(2));
    EXPECT_EQ(CommandsOf(m_bars[2]), (std::vector<UINT>{kDefault}));
    // Nothing was inserted, so the button stays where it was.
    EXPECT_EQ(CommandsOf(m_bars[0]), (std::vector<UINT>{kPlain, kOther, kFrameRow}));
}

// No Ctrl is held, so this is a plain move; FailingButton refuses to load, no item can be made for
// the target, and the source must then stay.
TEST_F(ButtonDragTest, ACopyThatCannotBeReadBackKeepsTheSource) {
    SetCommands(m_bars[0], {kPlain, kFailing, kFrameRow});
    AltDrag(ScreenCentre(m_bars[0], 1), ScreenCentre(m_bars[1], 1));
    EXPECT_EQ(CommandsOf(m_bars[0]), (std::vector<UINT>{kPlain, kFailing, kFrameRow}));
    EXPECT_EQ(CommandsOf(m_bars[1]), (std::vector<UINT>{kDefault, kLinked}));
}

TEST_F(ButtonDragTest, WhileLockedAnAltPressPressesTheButton) {
    InitToolBarSystem(g_buttons.data(), static_cast<int>(g_buttons.size()), 10, 11, 0, 0, "", kFlyouts, 2, 0, TRUE);
    AltDrag(ScreenCentre(m_bars[0], 0), FrameMiddle());
    EXPECT_TRUE(m_bars[0]->m_cursors.empty());
    EXPECT_EQ(CommandsOf(m_bars[0]), (std::vector<UINT>{kPlain, kOther, kFrameRow}));
}

// DropItem is called directly, without input. A combo box gets a gap on a side where a button is
// its neighbour and none at the end of the toolbar. A gap already there is used: dropped before
// the one in {kPlain, 0, kOther}, the combo box adds one gap, not two.
TEST_F(ButtonDragTest, ADroppedItemThatWantsSeparatorsIsSurroundedByThem) {
    struct Case {
        const char *label;
        UINT dropped;
        std::vector<UINT> start;
        int at;  // dropped just left of this item's centre, -1 past the end
        std::vector<UINT> result;
    } cases[] = {
        {"a combo box between two buttons", kCombo, {kPlain, kOther, kFrameRow}, 1,
         {kPlain, 0, kCombo, 0, kOther, kFrameRow}},
        {"a combo box at the end", kCombo, {kPlain, kOther}, -1, {kPlain, kOther, 0, kCombo}},
        {"a combo box before a gap", kCombo, {kPlain, 0, kOther}, 1, {kPlain, 0, kCombo, 0, kOther}},
        {"a button between two buttons", kDefault, {kPlain, kOther, kFrameRow}, 1, {kPlain, kDefault, kOther, kFrameRow}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        SetCommands(m_bars[0], c.start);
        WNorvaToolBar *pBar = m_bars[0];
        CPoint pt;
        if (c.at < 0) {
            pt = Centre(pBar->GetItem(pBar->GetItemCount() - 1));
            pt.x += 30;
        } else {
            pt = Centre(pBar->GetItem(c.at));
            pt.x -= 3;
        }
        // The source stands on another toolbar.
        WToolItem *pSource = CreateItemForCommand(c.dropped);
        ASSERT_NE(pSource, nullptr);
        ASSERT_TRUE(AttachItemFromTable(m_bars[1], pSource, c.dropped, 0, TRUE));
        WToolItem *pCopy = pBar->DropItem(pt.x, pt.y, pSource);
        delete pSource;
        ASSERT_NE(pCopy, nullptr);
        EXPECT_NE(pCopy, pSource);
        EXPECT_EQ(CommandsOf(pBar), c.result);
        pBar->AfterItemsChanged();
    }
}

TEST_F(ButtonDragTest, EscapeOrARightClickCallsTheDragOff) {
    struct Case {
        const char *label;
        void (*cancel)();
    } cases[] = {
        {"escape", [] { Key(VK_ESCAPE, true); Key(VK_ESCAPE, false); }},
        {"right click",
         [] {
             // Sent in one call, so nothing comes between press and release; with zero offsets the
             // pointer stays where it is.
             INPUT in[2] = {};
             in[0].type = in[1].type = INPUT_MOUSE;
             in[0].mi.dwFlags = MOUSEEVENTF_RIGHTDOWN;
             in[1].mi.dwFlags = MOUSEEVENTF_RIGHTUP;
             ::SendInput(2, in, sizeof(INPUT));
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Called off over empty frame space, where a drop would have removed the button.
        AltDrag(ScreenCentre(m_bars[0], 1), FrameMiddle(), {}, c.cancel);
        // The contents are not filled again between the cases, since a cancelled drag leaves them
        // as SetUp made them.
        EXPECT_EQ(CommandsOf(m_bars[0]), (std::vector<UINT>{kPlain, kOther, kFrameRow}));
        EXPECT_EQ(CommandsOf(m_bars[1]), (std::vector<UINT>{kDefault, kLinked}));
    }
}

}  // namespace
