// The grid picker inside a top-level window: layout of the cells, scrolling, picks by
// mouse and keyboard, the none cell, the magnifier and dragging. Mouse and key
// messages are sent to the picker directly; what is drawn is read back from the
// screen, where every caller cell is filled with a colour that names its number.
#include "ui/framework/gridpick.h"

#include <gtest/gtest.h>

#include <vector>

#include "classlib/classlib.h"
#include "ui/framework/tests/gridtest.h"
#include "testsupport/surface.h"

namespace {

using gridtest::CellColour;
using gridtest::CellOfColour;
using gridtest::Spec;
using testsupport::DibSurface;

// Every WM_COMMAND from the picker carries this in the low word of wParam; the left pick test
// checks it there.
const UINT kPickerId = 300;

// Draw callback that Make installs by default. It turns the cell number into a colour, so a pixel
// read from the screen can be mapped back to the cell by CellOfColour. A non-zero dwData is taken
// as the address of an int that counts the calls, so that int has to outlive the painting.
void FillByNumber(CDC *, HDC hDC, const RECT *pRect, int nCell, DWORD_PTR dwData) {
    HBRUSH brush = ::CreateSolidBrush(CellColour(nCell));
    ::FillRect(hDC, pRect, brush);
    ::DeleteObject(brush);
    if (dwData != 0) ++*reinterpret_cast<int *>(dwData);
}

struct Msg {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
};

/* Logs what a control tells its parent. */
class Parent : public CWnd {
public:
    std::vector<Msg> m_log;
    // Returns just the notification codes of the WM_COMMAND entries, in order of arrival.
    // GPM_NOTIFY entries are left out, so a test can compare the whole command sequence without
    // caring about the notes in between.
    std::vector<int> Codes() const {
        std::vector<int> codes;
        for (const Msg &m : m_log)
            if (m.message == WM_COMMAND) codes.push_back(HIWORD(m.wParam));
        return codes;
    }
    // Returns copies, so the result of an earlier call stays valid after m_log is cleared.
    std::vector<Msg> Notes(WPARAM code) const {
        std::vector<Msg> out;
        for (const Msg &m : m_log)
            if (m.message == GPM_NOTIFY && m.wParam == code) out.push_back(m);
        return out;
    }

protected:
    // Both message kinds are logged and answered with 0 without reaching the base class; all else
    // goes on to CWnd. The log keeps commands and notes in one sequence, which lets a test ask
    // which message came last.
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND || message == GPM_NOTIFY) {
            m_log.push_back({message, wParam, lParam});
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

// Replaces the MoveCell hook so that a drag leaves a record of its source and target cell and
// moves no data.
class Picker : public WGridPicker {
public:
    std::vector<std::pair<int, int>> m_moves;
    int MoveCell(int nFrom, int nTo) override {
        m_moves.emplace_back(nFrom, nTo);
        return 1;
    }
};

class GridPickerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The parent must exist before Make can create the picker in it. WS_CLIPCHILDREN keeps the
        // parent's own painting out of the picker's area, which matters because the tests read
        // colours back from the screen.
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, "Grid", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN,
                                      CRect(40, 40, 440, 400), nullptr, 0));
        testsupport::PumpMessages();
    }
    void TearDown() override {
        // A test may already have destroyed its picker, so the handle is checked first. The child
        // goes before the parent, and the temporary wrapper objects are dropped once both windows
        // are gone.
        if (m_picker.m_hWnd != nullptr) m_picker.DestroyWindow();
        m_parent.DestroyWindow();
        testsupport::PumpMessages();
        CHandleMapBase::DeleteAllTemp();
    }
    /* A picker on a client rectangle of the given size, set up from the description. */
    void Make(int cx, int cy, DropDnGridSpec spec) {
        ASSERT_TRUE(
            m_picker.Create(WS_CHILD | WS_VISIBLE, CRect(10, 10, 10 + cx, 10 + cy), &m_parent, kPickerId));
        // The comparison covers the whole flag word: a spec whose flags are exactly GPF_NUMBERS
        // keeps its null draw function, while numbers combined with another flag would still get
        // FillByNumber.
        if (spec.pfnDraw == nullptr && spec.dwFlags != GPF_NUMBERS) spec.pfnDraw = FillByNumber;
        ASSERT_EQ(m_picker.Setup(spec), TRUE);
        testsupport::PumpMessages();
    }
    /* Centre of a visible position in client coordinates. */
    CPoint Centre(int pos) { return gridtest::Centre(&m_picker, pos); }
    // SendMessage returns after the picker has handled the message, so a test can check state on
    // the next line. The point is in client coordinates and may lie outside the picker, as a
    // captured mouse would report it.
    void Send(UINT msg, CPoint pt, WPARAM keys = 0) {
        m_picker.SendMessage(msg, keys, MAKELPARAM(pt.x, pt.y));
    }
    void Click(int pos) {
        Send(WM_LBUTTONDOWN, Centre(pos), MK_LBUTTON);
        Send(WM_LBUTTONUP, Centre(pos));
    }
    /* The caller cell numbers the screen shows at each visible position (-1: none). */
    std::vector<int> Shown() {
        m_picker.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        RECT client;
        m_picker.GetClientRect(&client);
        DibSurface surface(client.right, client.bottom);
        EXPECT_TRUE(testsupport::CaptureWindow(m_picker.m_hWnd, surface));
        std::vector<int> shown;
        for (int pos = 0; pos < m_picker.GetRows() * m_picker.GetColumns(); ++pos) {
            CPoint c = Centre(pos);
            // Off the selection frame and focus marks: a quarter in from the top left.
            RECT rc;
            m_picker.GetCellRect(pos, &rc);
            // The sample lies a third of the cell width from the left at mid height. For a 20
            // pixel cell at position 0 that is x = 1 + 20 / 3 = 7.
            shown.push_back(CellOfColour(surface.pixel(rc.left + (rc.right - rc.left) / 3, c.y)));
        }
        return shown;
    }

    Parent m_parent;
    Picker m_picker;
};

TEST_F(GridPickerTest, LayoutFollowsTheDescriptionAndTheClientSize) {
    const int sbw = ::GetSystemMetrics(SM_CXVSCROLL), b2 = 2 * ::GetSystemMetrics(SM_CYBORDER);
    // Ten cells in rows of four need three rows; two are visible, so the scroll maximum is 1. A
    // client height of 65 holds three rows of 20, and 40 cells in five columns need eight, leaving
    // 5. With a none cell, 12 cells fill 13 places and so four rows, leaving 2. The single column
    // with a none cell is in scroll mode but has a maximum of 0.
    struct Case {
        const char *label;
        int cx, cy, size, cells, rows, cols;
        DWORD flags;
        int wantRows, wantCols;
        bool scroll;
        int wantMax;
    } cases[] = {
        {"all fit", 300, 300, 20, 8, 2, 4, 0, 2, 4, false, 0},
        {"ten cells in two rows of four", 300, 300, 20, 10, 2, 4, 0, 2, 4, true, 1},
        {"rows from the client height", 300, 65, 20, 40, 0, 5, 0, 3, 5, true, 5},
        {"columns shrink to the width", 70 + sbw, 300, 20, 30, 3, 8, 0, 3, 3, true, 7},
        {"rows shrink to the height", 300, 50, 20, 6, 5, 3, 0, 2, 3, false, 0},
        {"none cell adds a cell", 300, 300, 20, 12, 2, 4, GPF_NONECELL, 2, 4, true, 2},
        {"single column with none cell", 300, 300, 20, 5, 2, 1, GPF_NONECELL, 2, 1, true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Make(c.cx, c.cy, Spec(c.size, c.flags, c.cells, c.rows, c.cols));
        EXPECT_EQ(m_picker.GetRows(), c.wantRows);
        EXPECT_EQ(m_picker.GetColumns(), c.wantCols);
        EXPECT_EQ(m_picker.IsScrollMode(), c.scroll);
        EXPECT_EQ(m_picker.GetScrollMax(), c.wantMax);
        RECT win;
        m_picker.GetWindowRect(&win);
        // The picker shrinks its own window to the grid: the columns, two border widths, the
        // scroll bar if there is one, and one pixel more. Four columns of 20 without a bar and
        // with one pixel borders give 83.
        EXPECT_EQ(win.right - win.left, c.wantCols * c.size + b2 + (c.scroll ? sbw : 0) + 1);
        EXPECT_EQ(win.bottom - win.top, c.wantRows * c.size + 1);
        // The scroll bar child exists in both modes and is merely hidden when all cells fit, hence
        // the check for a non-null pointer before the visibility test.
        CWnd *bar = m_picker.GetDlgItem(GP_SCROLLBAR_ID);
        ASSERT_NE(bar, nullptr);
        EXPECT_EQ(bar->IsWindowVisible() != FALSE, c.scroll);
        // The same picker object serves each case, so its window has to go before the next Make
        // creates another.
        m_picker.DestroyWindow();
    }
}

TEST_F(GridPickerTest, CellRectanglesAndHitTestingShareTheirEdges) {
    Make(300, 300, Spec(20, 0, 10, 2, 4));
    // Columns start at 1 + 20 * column and touch each other; rows start at 1 + 20 * row but the
    // rectangles are 19 high. Position 5 is column 1, row 1, which gives left 21, top 21, right
    // 41, bottom 40.
    struct Case {
        int pos;
        RECT rc;
    } rects[] = {{0, {1, 1, 21, 20}}, {1, {21, 1, 41, 20}}, {5, {21, 21, 41, 40}}, {7, {61, 21, 81, 40}}};
    for (const Case &c : rects) {
        SCOPED_TRACE(c.pos);
        RECT rc;
        m_picker.GetCellRect(c.pos, &rc);
        EXPECT_TRUE(::EqualRect(&rc, &c.rc));
    }
    // Hit testing leaves no gaps between cells. Pixel row 40 is just outside the rectangle of
    // position 5, yet (40, 40) still hits it, and the border pixel (0, 0) counts as cell 0. The
    // first misses are x = 81 and y = 41, and negative coordinates miss as well.
    struct Hit {
        int x, y, cell;
    } hits[] = {{0, 0, 0},   {20, 5, 0},  {21, 5, 1},  {40, 40, 5}, {41, 21, 6},
                {80, 40, 7}, {81, 5, -1}, {5, 41, -1}, {-1, 5, -1}, {5, -3, -1}};
    for (const Hit &h : hits) {
        SCOPED_TRACE(testing::Message() << h.x << "," << h.y);
        EXPECT_EQ(m_picker.HitTest(CPoint(h.x, h.y)), h.cell);
    }
    // After a page down the second row holds no cells past the tenth.
    m_picker.SendMessage(WM_KEYDOWN, VK_NEXT, 0);
    // HitTest returns caller cell numbers, not positions. With cell 4 first, (30, 30) is position
    // 5 and so cell 9, while (50, 30) is position 6, which would be cell 10 and does not exist.
    EXPECT_EQ(m_picker.HitTest(CPoint(50, 30)), -1);
    EXPECT_EQ(m_picker.HitTest(CPoint(30, 30)), 9);
}

TEST_F(GridPickerTest, PagingAndScrollingShowTheRightCells) {
    Make(300, 300, Spec(20, 0, 10, 2, 4));
    EXPECT_EQ(Shown(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    m_picker.SendMessage(WM_KEYDOWN, VK_NEXT, 0);
    // A page is two rows, but there is just one row below the visible ones, so the move stops at
    // row 1 and the first cell is 4, not 8.
    EXPECT_EQ(m_picker.GetFirst(), 4);
    EXPECT_EQ(Shown(), (std::vector<int>{4, 5, 6, 7, 8, 9, -1, -1}));
    m_picker.SendMessage(WM_KEYDOWN, VK_NEXT, 0);  // nothing further below
    EXPECT_EQ(m_picker.GetFirst(), 4);
    m_picker.SendMessage(WM_KEYDOWN, VK_PRIOR, 0);
    EXPECT_EQ(m_picker.GetFirst(), 0);

    // The entries run in order on one picker, and each starts from the scroll position the one
    // before left behind. The clamping entries depend on this: the second line down starts at the
    // bottom already. Thumb values are rows, so 1 gives first cell 4, and 9 is cut to the maximum
    // of 1.
    struct Case {
        const char *label;
        UINT code;
        int thumb, first;
    } bars[] = {{"line down", SB_LINEDOWN, 0, 4}, {"line down clamps", SB_LINEDOWN, 0, 4},
                {"line up", SB_LINEUP, 0, 0},     {"line up clamps", SB_LINEUP, 0, 0},
                {"bottom", SB_BOTTOM, 0, 4},      {"top", SB_TOP, 0, 0},
                {"thumb", SB_THUMBTRACK, 1, 4},   {"thumb past the end", SB_THUMBPOSITION, 9, 4},
                {"page up", SB_PAGEUP, 0, 0}};
    for (const Case &c : bars) {
        SCOPED_TRACE(c.label);
        m_picker.SendMessage(WM_VSCROLL, MAKEWPARAM(c.code, c.thumb), 0);
        EXPECT_EQ(m_picker.GetFirst(), c.first);
        EXPECT_LE(m_picker.GetScrollPosition(), m_picker.GetScrollMax());
    }
    m_picker.SendMessage(WM_KEYDOWN, VK_END, 0);
    EXPECT_EQ(m_picker.GetFirst(), 4);
    m_picker.SendMessage(WM_KEYDOWN, VK_HOME, 0);
    EXPECT_EQ(m_picker.GetFirst(), 0);
}

TEST_F(GridPickerTest, TheNoneCellStaysAtTheTopLeftWhileTheOthersScroll) {
    Make(300, 300, Spec(20, GPF_NONECELL, 12, 2, 4));
    auto shown = Shown();
    EXPECT_EQ(shown, (std::vector<int>{-1, 0, 1, 2, 3, 4, 5, 6}));
    m_picker.SendMessage(WM_VSCROLL, SB_LINEDOWN, 0);
    // With the none cell fixed in the corner, the top row has three places left for caller cells,
    // so one line scrolls by three cells and not four: 0, then 3, then 6 at the bottom.
    EXPECT_EQ(Shown(), (std::vector<int>{-1, 3, 4, 5, 6, 7, 8, 9}));
    m_picker.SendMessage(WM_VSCROLL, SB_BOTTOM, 0);
    EXPECT_EQ(Shown(), (std::vector<int>{-1, 6, 7, 8, 9, 10, 11, -1}));
    // The none cell itself is white with a line through it.
    RECT client;
    m_picker.GetClientRect(&client);
    DibSurface surface(client.right, client.bottom);
    ASSERT_TRUE(testsupport::CaptureWindow(m_picker.m_hWnd, surface));
    // The counts are lower bounds rather than exact values, and the area keeps a few pixels away
    // from the cell edges so that a frame does not add to them.
    EXPECT_GT(surface.count(RGB(255, 255, 255), 3, 3, 18, 18), 100);
    EXPECT_GT(surface.count(::GetSysColor(COLOR_BTNTEXT), 3, 3, 18, 18), 8);
}

TEST_F(GridPickerTest, LeftPicksNotifyTheParentAndTheNotifyWindow) {
    Make(300, 300, Spec(20, GPF_NONECELL, 12, 2, 4));
    // The none cell takes position 0, so position 5 is caller cell 4.
    Click(5);
    EXPECT_EQ(m_picker.GetCurSel(), 4);
    EXPECT_EQ(m_parent.Codes(), (std::vector<int>{GPN_PICK}));
    auto releases = m_parent.Notes(GPN_RELEASE);
    ASSERT_EQ(releases.size(), 1u);
    EXPECT_EQ(LOWORD(releases[0].lParam), 4);
    // The high word of the release note tells the buttons apart: 1 for a left release here, 0 for
    // a right release in the next test.
    EXPECT_EQ(HIWORD(releases[0].lParam), 1);
    // The command has to be the last entry, after the release note. The reference points into the
    // log and must not be used once the log is cleared below.
    const Msg &cmd = m_parent.m_log.back();
    EXPECT_EQ(LOWORD(cmd.wParam), kPickerId);
    EXPECT_EQ(reinterpret_cast<HWND>(cmd.lParam), m_picker.m_hWnd);

    m_parent.m_log.clear();
    Click(0);  // the none cell: code 3, never 1
    EXPECT_EQ(m_parent.Codes(), (std::vector<int>{GPN_OTHERPICK}));
    EXPECT_EQ(m_picker.GetCurSel(), -1);
    EXPECT_EQ(m_picker.m_bNonePicked, TRUE);

    m_parent.m_log.clear();
    Send(WM_LBUTTONDOWN, Centre(2), MK_LBUTTON);
    Send(WM_LBUTTONUP, CPoint(400, 5));  // released outside: nothing
    EXPECT_TRUE(m_parent.Codes().empty());
    // A release outside the cells must still give up the capture, or the picker would go on
    // receiving the mouse.
    EXPECT_EQ(::GetCapture(), nullptr);

    m_parent.m_log.clear();
    // The double click message alone produces the code; no button release is sent after it.
    Send(WM_LBUTTONDBLCLK, Centre(2), MK_LBUTTON);
    EXPECT_EQ(m_parent.Codes(), (std::vector<int>{GPN_OTHERPICK}));
}

TEST_F(GridPickerTest, RightReleasePicksOnlyWithTheRightPickFlag) {
    // The release note is expected in all three cases. The flag decides just whether a WM_COMMAND
    // goes with it.
    struct Case {
        const char *label;
        DWORD flags;
        int pos;
        std::vector<int> codes;
        int rightCell;
    } cases[] = {
        {"plain", 0, 3, {}, 3},
        {"right pick", GPF_RIGHTPICK, 3, {GPN_OTHERPICK}, 3},
        {"right pick on the none cell", GPF_RIGHTPICK | GPF_NONECELL, 0, {GPN_OTHERPICK}, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Make(300, 300, Spec(20, c.flags, 10, 2, 4));
        m_parent.m_log.clear();
        Send(WM_RBUTTONDOWN, Centre(c.pos), MK_RBUTTON);
        Send(WM_RBUTTONUP, Centre(c.pos));
        EXPECT_EQ(m_parent.Codes(), c.codes);
        auto releases = m_parent.Notes(GPN_RELEASE);
        ASSERT_EQ(releases.size(), 1u);
        // The none cell is reported as -1, which arrives as 0xFFFF in the low word. The cast to
        // short restores the sign before the comparison.
        EXPECT_EQ(static_cast<short>(LOWORD(releases[0].lParam)), c.rightCell);
        EXPECT_EQ(HIWORD(releases[0].lParam), 0);
        EXPECT_EQ(m_picker.GetRightCell(), c.rightCell);
        EXPECT_EQ(m_picker.m_nLastButton, 0);
        m_picker.DestroyWindow();
    }
}

TEST_F(GridPickerTest, HoverReportsTheHotCell) {
    Make(300, 300, Spec(20, GPF_NONECELL, 12, 2, 4));
    Send(WM_MOUSEMOVE, Centre(6));
    EXPECT_EQ(m_picker.GetHotCell(), 5);
    EXPECT_EQ(m_parent.Codes(), (std::vector<int>{GPN_HOTCHANGE}));
    auto hovers = m_parent.Notes(GPN_HOVER);
    ASSERT_EQ(hovers.size(), 1u);
    // Unlike the release and move notes, hover is compared as a whole lParam holding the cell
    // number.
    EXPECT_EQ(hovers[0].lParam, 5);
    m_parent.m_log.clear();
    Send(WM_MOUSEMOVE, Centre(0));  // the none cell: no 0x40C
    EXPECT_TRUE(m_parent.Notes(GPN_HOVER).empty());
    m_parent.m_log.clear();
    // Leaving the none cell for the empty area sends neither a command nor a note.
    Send(WM_MOUSEMOVE, CPoint(250, 250));  // off the cells
    EXPECT_TRUE(m_parent.m_log.empty());
}

TEST_F(GridPickerTest, SetCurSelShowsThePageAndIgnoresNumbersOutOfRange) {
    Make(300, 300, Spec(20, 0, 10, 2, 4));
    m_picker.SetCurSel(3);
    EXPECT_EQ(m_picker.GetCurSel(), 3);
    EXPECT_EQ(m_picker.GetFirst(), 0);
    m_picker.SetCurSel(9);
    EXPECT_EQ(m_picker.GetCurSel(), 9);
    // Selecting cell 9 makes 8 the first cell, further down than paging and the scroll bar go on
    // this grid, where they stop at 4.
    EXPECT_EQ(m_picker.GetFirst(), 8);
    for (int bad : {10, 11, -1, -2}) {
        SCOPED_TRACE(bad);
        m_picker.SetCurSel(bad);
        EXPECT_EQ(m_picker.GetCurSel(), 9);
        EXPECT_EQ(m_picker.GetFirst(), 8);
    }
    // A new count resets both selection and scrolling. Twenty cells in rows of four need five
    // rows, and two of them are visible, so the maximum becomes 3.
    m_picker.SetCount(20);
    EXPECT_EQ(m_picker.GetCurSel(), 0);
    EXPECT_EQ(m_picker.GetFirst(), 0);
    EXPECT_EQ(m_picker.GetScrollMax(), 3);
    m_picker.SetCount(3);  // rows shrink to what the cells need
    EXPECT_EQ(m_picker.GetRows(), 1);
    EXPECT_FALSE(m_picker.IsScrollMode());
}

TEST_F(GridPickerTest, ArrowKeysMoveTheSelectionAndScrollItIntoView) {
    Make(300, 300, Spec(20, 0, 10, 2, 4));
    m_picker.SetCurSel(0);
    // The steps build on each other. Down from 5 reaches 9 and scrolls one row, so 4 comes first;
    // another down or right would need cells 13 or 10 and changes nothing. Up to 5 needs no
    // scrolling because row 1 is still in view, and up to 1 brings the top row back.
    struct Case {
        UINT key;
        int sel, first;
    } steps[] = {{VK_LEFT, 0, 0},  {VK_RIGHT, 1, 0}, {VK_DOWN, 5, 0}, {VK_DOWN, 9, 4}, {VK_DOWN, 9, 4},
                 {VK_RIGHT, 9, 4}, {VK_UP, 5, 4},    {VK_UP, 1, 0},   {VK_UP, 1, 0},   {VK_LEFT, 0, 0}};
    int i = 0;
    for (const Case &c : steps) {
        SCOPED_TRACE(i++);
        m_picker.SendMessage(WM_KEYDOWN, c.key, 0);
        EXPECT_EQ(m_picker.GetCurSel(), c.sel);
        EXPECT_EQ(m_picker.GetFirst(), c.first);
    }
    EXPECT_TRUE(m_parent.Codes().empty());  // keys do not notify
    EXPECT_EQ(m_picker.SendMessage(WM_GETDLGCODE), DLGC_WANTARROWS);
}

TEST_F(GridPickerTest, TheMagnifierShowsTheHotCellEnlargedWhileTheButtonIsDown) {
    Make(300, 300, Spec(20, GPF_MAGNIFY, 10, 2, 4));
    m_picker.SetMagnifier(TRUE, 50);  // raised to 100
    EXPECT_EQ(m_picker.m_nMagPercent, 100);
    m_picker.SetMagnifier(TRUE, 200);
    Send(WM_LBUTTONDOWN, Centre(1), MK_LBUTTON);
    ASSERT_TRUE(m_picker.IsMagnifierShown());
    HWND mag = m_picker.GetMagnifierWindow();
    ASSERT_NE(mag, nullptr);
    // Checks the magnifier's place and content for one position. At 200 percent the window extends
    // beyond the cell by a full cell size on each side, 20 across and 19 down, so a 20 by 19 cell
    // gets a 60 by 57 window. The centre pixel can be compared with the position itself because
    // this grid has no none cell and is not scrolled.
    auto expectOver = [&](int pos) {
        RECT cell, win;
        m_picker.GetCellRect(pos, &cell);
        m_picker.ClientToScreen(&cell);
        ::InflateRect(&cell, 20, 19);
        ::GetWindowRect(mag, &win);
        EXPECT_TRUE(::EqualRect(&cell, &win));
        testsupport::PumpMessages();
        ::RedrawWindow(mag, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        RECT client;
        ::GetClientRect(mag, &client);
        DibSurface surface(client.right, client.bottom);
        ASSERT_TRUE(testsupport::CaptureWindow(mag, surface));
        EXPECT_EQ(CellOfColour(surface.pixel(client.right / 2, client.bottom / 2)), pos);
    };
    expectOver(1);
    Send(WM_MOUSEMOVE, Centre(6), MK_LBUTTON);
    EXPECT_EQ(m_picker.GetCurSel(), 6);  // the selection follows while the button is down
    expectOver(6);
    Send(WM_LBUTTONUP, Centre(6));
    EXPECT_FALSE(m_picker.IsMagnifierShown());
    // The release destroys the magnifier window instead of hiding it, so the handle kept from
    // before is no longer a window.
    EXPECT_FALSE(::IsWindow(mag));
    EXPECT_EQ(m_parent.Codes().back(), GPN_PICK);
}

TEST_F(GridPickerTest, DraggingACellTellsTheParentAndKeepsTheSelection) {
    Make(300, 300, Spec(20, GPF_DRAGCELLS | GPF_NONECELL, 10, 2, 4));
    // Positions 3 and 5 are caller cells 2 and 4 because of the none cell. The move note carries
    // the source in its low word and the target in its high word.
    Send(WM_LBUTTONDOWN, Centre(3), MK_LBUTTON);
    Send(WM_MOUSEMOVE, Centre(5), MK_LBUTTON);
    // With GPF_DRAGCELLS the selection stays on the cell where the button went down, whereas in
    // the magnifier test it follows the mouse.
    EXPECT_EQ(m_picker.GetCurSel(), 2);
    Send(WM_LBUTTONUP, Centre(5));
    auto moves = m_parent.Notes(GPN_MOVED);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(LOWORD(moves[0].lParam), 2);
    EXPECT_EQ(HIWORD(moves[0].lParam), 4);
    EXPECT_EQ(m_picker.m_moves, (std::vector<std::pair<int, int>>{{2, 4}}));
    EXPECT_EQ(m_picker.GetCurSel(), 2);
    // Other command codes are allowed here, such as those for a changed hot cell; the drag just
    // must not end in a pick.
    EXPECT_TRUE(m_parent.Codes().empty() || m_parent.Codes().back() != GPN_PICK);
}

TEST_F(GridPickerTest, DisabledAndNumberedGridsDrawWithoutTheCallerFunction) {
    int calls = 0;
    DropDnGridSpec spec = Spec(20, 0, 6, 2, 4);
    spec.pfnDraw = FillByNumber;
    spec.dwData = reinterpret_cast<DWORD_PTR>(&calls);
    Make(300, 300, spec);
    Shown();
    EXPECT_GT(calls, 0);
    m_picker.EnableWindow(FALSE);
    // Reset after the window is disabled, so that paints from before do not count.
    calls = 0;
    auto shown = Shown();
    EXPECT_EQ(calls, 0);
    // Two rows of four give eight positions, and a disabled grid shows no caller colour in any of
    // them.
    EXPECT_EQ(shown, std::vector<int>(8, -1));
    RECT client;
    m_picker.GetClientRect(&client);
    DibSurface surface(client.right, client.bottom);
    ASSERT_TRUE(testsupport::CaptureWindow(m_picker.m_hWnd, surface));
    EXPECT_EQ(surface.pixel(Centre(7).x, Centre(7).y), RGB(192, 192, 192));  // after the last cell
    EXPECT_EQ(surface.pixel(Centre(2).x, Centre(2).y), ::GetSysColor(COLOR_BTNFACE));
    m_picker.DestroyWindow();

    Make(300, 300, Spec(24, GPF_NUMBERS, 6, 2, 4));
    m_picker.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    // Four columns and two rows of 24 pixels cover 96 by 48, so 100 by 60 takes in all the cells.
    DibSurface numbers(100, 60);
    ASSERT_TRUE(testsupport::CaptureWindow(m_picker.m_hWnd, numbers));
    RECT rc;
    m_picker.GetCellRect(4, &rc);
    // A white box with dark digits in it.
    EXPECT_GT(numbers.count(RGB(255, 255, 255), rc.left + 3, rc.top + 3, rc.right - 3, rc.bottom - 3), 50);
    EXPECT_GT(numbers.count(RGB(0, 0, 0), rc.left + 3, rc.top + 3, rc.right - 3, rc.bottom - 3), 5);
}

/* Whether a popup menu showed while the call ran; a thread timer ends it. */
bool g_menuSeen = false;
// The timer belongs to the thread, not to a window, so the menu's own message loop dispatches it
// while the call under test is still blocked. It records what is on the screen and then closes the
// menu, which lets that call return. The result goes through a global because a timer procedure
// gets no caller data.
void CALLBACK EndMenuTimer(HWND, UINT, UINT_PTR id, DWORD) {
    ::KillTimer(nullptr, id);
    // "#32768" is the system's window class for popup menus.
    HWND menu = ::FindWindowA("#32768", nullptr);
    g_menuSeen = menu != nullptr && ::IsWindowVisible(menu);
    ::EndMenu();
}
// If no menu opens, the call returns at once and the timer is stopped before it can run, so the
// flag keeps its false. If one opens, the call blocks for about 150 ms until EndMenuTimer closes
// it.
template <typename F>
bool ShowsMenu(F call) {
    g_menuSeen = false;
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 150, EndMenuTimer);
    call();
    ::KillTimer(nullptr, timer);
    return g_menuSeen;
}

TEST_F(GridPickerTest, TheContextMenuOpensAtThePointerExceptOverRightPickCells) {
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 42001, "Rename");
    struct Case {
        const char *label;
        DWORD flags;
        bool withMenu;
        int pos;  // -1: the empty place after the last cell
        bool shown;
    } cases[] = {
        {"no menu", 0, false, 2, false},
        {"over a cell", 0, true, 2, true},
        {"over a right-pick cell", GPF_RIGHTPICK, true, 2, false},
        {"right pick, off the cells", GPF_RIGHTPICK, true, -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        DropDnGridSpec spec = Spec(20, c.flags, 6, 2, 4);
        spec.pMenu = c.withMenu ? &menu : nullptr;
        Make(300, 300, spec);
        // With six cells in a grid of eight places, position 7 is empty and stands in for -1.
        CPoint pt = Centre(c.pos < 0 ? 7 : c.pos);
        // WM_CONTEXTMENU carries screen coordinates, unlike the mouse messages that Send passes
        // on.
        m_picker.ClientToScreen(&pt);
        EXPECT_EQ(ShowsMenu([&] { m_picker.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(pt.x, pt.y)); }),
                  c.shown);
        m_picker.DestroyWindow();
    }
    // Not while the mouse is captured.
    DropDnGridSpec spec = Spec(20, 0, 6, 2, 4);
    spec.pMenu = &menu;
    Make(300, 300, spec);
    // The button press makes the picker capture the mouse. The release at the end of the test
    // gives the capture back before the window is torn down.
    Send(WM_LBUTTONDOWN, Centre(1), MK_LBUTTON);
    CPoint pt = Centre(1);
    m_picker.ClientToScreen(&pt);
    EXPECT_FALSE(ShowsMenu([&] { m_picker.SendMessage(WM_CONTEXTMENU, 0, MAKELPARAM(pt.x, pt.y)); }));
    Send(WM_LBUTTONUP, Centre(1));
}

TEST_F(GridPickerTest, ResizingRefitsTheColumnsAndRows) {
    Make(300, 300, Spec(20, 0, 30, 2, 4));
    EXPECT_EQ(m_picker.GetColumns(), 4);
    // Wide enough for six columns and tall enough for many rows: the rows stop at
    // what the thirty cells need.
    m_picker.SetWindowPos(nullptr, 0, 0, 6 * 20 + 2 + ::GetSystemMetrics(SM_CXVSCROLL) + 1, 400,
                          SWP_NOMOVE | SWP_NOZORDER);
    EXPECT_EQ(m_picker.GetColumns(), 6);
    // Thirty cells in six columns need five rows, though a height of 400 has room for many more.
    EXPECT_EQ(m_picker.GetRows(), 5);
    EXPECT_FALSE(m_picker.IsScrollMode());
    RECT win;
    m_picker.GetWindowRect(&win);
    EXPECT_EQ(win.bottom - win.top, 5 * 20 + 1);
    // The requested width included a scroll bar. As all cells now fit, the picker drops the bar
    // and narrows its window by that much, to 123. The 2 stands for two borders of one pixel.
    EXPECT_EQ(win.right - win.left, 6 * 20 + 2 + 1 - 0);
    m_picker.SetWindowPos(nullptr, 0, 0, 130, 45, SWP_NOMOVE | SWP_NOZORDER);
    // A height of 45 holds two whole rows of 20, too few for thirty cells, so scroll mode comes
    // back.
    EXPECT_EQ(m_picker.GetRows(), 2);
    EXPECT_TRUE(m_picker.IsScrollMode());
}

TEST(GridPickerClass, RegistersOnceWithItsOwnProcedure) {
    EXPECT_TRUE(GridPickerRegisterClass());
    // The second call finds the class already registered and must still report success.
    EXPECT_TRUE(GridPickerRegisterClass());
    WNDCLASSA wc = {};
    ASSERT_TRUE(::GetClassInfoA(AfxGetResourceHandle(), "VKX60_GridPicker", &wc));
    EXPECT_EQ(wc.style, 0x8Bu);
    EXPECT_EQ(wc.hCursor, nullptr);
    // Without a class brush the system does not erase the background, so the picker has to paint
    // its whole client area itself.
    EXPECT_EQ(wc.hbrBackground, nullptr);
    // A window of the class answers as a plain window until a picker takes it over.
    HWND hWnd = ::CreateWindowExA(0, "VKX60_GridPicker", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr,
                                  AfxGetResourceHandle(), nullptr);
    ASSERT_NE(hWnd, nullptr);
    EXPECT_EQ(::GetWindowLongPtrA(hWnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(::DefWindowProcA));
    // Attaches the picker to a window it did not create. Setup has to work on this path too, with
    // a zeroed spec that gives no rows, columns or draw function.
    WGridPicker picker;
    ASSERT_TRUE(picker.SubclassWindow(hWnd));
    DropDnGridSpec spec = {};
    spec.nCellSize = 10;
    spec.nCells = 4;
    EXPECT_EQ(picker.Setup(spec), TRUE);
    EXPECT_EQ(picker.GetColumns(), 4);
    // No fixture cleans up in this test, so the window is destroyed while the local picker object
    // still exists.
    picker.DestroyWindow();
}

}  // namespace
