// The drop-down grid, the recently-used strip and the C interface, in a top-level
// window: the recent list, the popup's place and size, picks in the popup and from
// the face, the extra button, and what is drawn. Mouse and key messages go to the
// windows directly; the popup takes the focus, so these tests run alone.
#include "ui/framework/dropgrid.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "classlib/classlib.h"
#include "ui/framework/tests/gridtest.h"
#include "ui/framework/mrustrip.h"
#include "testsupport/surface.h"

namespace {

using gridtest::CellColour;
using gridtest::CellOfColour;
using gridtest::Centre;
using gridtest::Spec;
using testsupport::DibSurface;

const UINT kGridId = 400;

// One WM_COMMAND as a control sent it. releaseKey stays -1 and releasing FALSE unless the sender
// is a WDropDnGrid.
struct Cmd {
    UINT id;
    int code;
    HWND from;
    int releaseKey;
    BOOL releasing;
};

class Parent : public CWnd {
public:
    std::vector<Cmd> m_log;
    std::vector<int> Codes() const {
        std::vector<int> out;
        for (const Cmd &c : m_log) out.push_back(c.code);
        return out;
    }

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // A non-zero lParam marks a message from a control window; menu and accelerator commands
        // carry zero and go on to the base class.
        if (message == WM_COMMAND && lParam != 0) {
            Cmd cmd = {LOWORD(wParam), HIWORD(wParam), reinterpret_cast<HWND>(lParam), -1, FALSE};
            // Looks up only objects already tied to the window, so no temporary CWnd is made for a
            // sender that has none.
            CWnd *wnd = CWnd::FromHandlePermanent(cmd.from);
            if (wnd != nullptr && wnd->IsKindOf(RUNTIME_CLASS(WDropDnGrid))) {
                // What a notify window reads while code 12 is sent.
                cmd.releaseKey = static_cast<WDropDnGrid *>(wnd)->GetReleaseKey();
                cmd.releasing = static_cast<WDropDnGrid *>(wnd)->IsReleasing();
            }
            m_log.push_back(cmd);
            return 0;
        }
        return CWnd::WindowProc(message, wParam, lParam);
    }
};

/* Draws every value in its colour and attaches data to some values. */
class ColourGrid : public WDropDnGrid {
public:
    std::vector<void *> m_released;
    void DrawCell(CDC *pDC, int nValue, const RECT &rect) override {
        // A plain colour per value lets a test read a captured pixel back to its value with
        // CellOfColour.
        pDC->FillSolidRect(&rect, CellColour(nValue));
    }
    void OnReleaseItem(void *pData) override {
        m_released.push_back(pData);
        WDropDnGrid::OnReleaseItem(pData);
    }
    // Puts an entry straight into the control's map. The value itself is the key; going through
    // INT_PTR keeps the sign of a negative value when it is widened to a pointer.
    void Attach(int value, void *data) {
        m_itemMap.SetAt(reinterpret_cast<void *>(static_cast<INT_PTR>(value)), data);
    }
    int MapCount() const { return m_itemMap.GetCount(); }
};

class ColourStrip : public WMruCtrl {
public:
    void DrawCell(CDC *pDC, int nValue, const RECT &rect) override {
        pDC->FillSolidRect(&rect, CellColour(nValue));
    }
};

// Gives each test a top-level parent that logs notifications. The grid object exists without a
// window until Make or a test creates one, and the same object serves several windows in turn, so
// a test that loops destroys the window before the next round.
class DropGridTest : public ::testing::Test {
protected:
    void SetUp() override { MakeParent(CRect(40, 40, 440, 340)); }
    void MakeParent(const CRect &rc) {
        ASSERT_TRUE(
            m_parent.CreateEx(0, nullptr, "Grid", WS_POPUP | WS_VISIBLE | WS_CLIPCHILDREN, rc, nullptr, 0));
        m_parent.SetForegroundWindow();
        testsupport::PumpMessages();
    }
    void TearDown() override {
        // Tests often destroy their control themselves, hence the handle checks; children go
        // before the parent.
        if (m_grid.m_hWnd != nullptr) m_grid.DestroyWindow();
        if (m_strip.m_hWnd != nullptr) m_strip.DestroyWindow();
        m_parent.DestroyWindow();
        testsupport::PumpMessages();
        // Drops the temporary objects made by handle lookups, so they do not outlive their windows
        // into the next test.
        CHandleMapBase::DeleteAllTemp();
    }
    void Make(const DropDnGridSpec &spec, const CRect &rc = CRect(10, 10, 130, 34)) {
        ASSERT_TRUE(m_grid.CreateControl(rc, &m_parent, kGridId));
        ASSERT_EQ(m_grid.Initialize(spec), 1);
        testsupport::PumpMessages();
    }
    // Delivers a mouse message straight to the window and returns once it is handled. The real
    // pointer and button state stay untouched.
    static void Send(CWnd &wnd, UINT msg, CPoint pt, WPARAM keys = 0) {
        wnd.SendMessage(msg, keys, MAKELPARAM(pt.x, pt.y));
    }
    // Copies the list, oldest value first and newest last, so it stays comparable after the
    // control changes its own.
    std::vector<int> Recent() const {
        return std::vector<int>(m_grid.GetRecentValues(), m_grid.GetRecentValues() + m_grid.GetRecentCount());
    }
    /* The popup's grid, once the control has dropped. */
    WGridDropDn *PopupGrid() {
        // Reads the static open popup, so it serves the grid and the strip alike; null while
        // nothing is dropped.
        WMruDropDn *popup = WDropDnGrid::GetOpenPopup();
        return popup != nullptr ? popup->GetGrid() : nullptr;
    }

    Parent m_parent;
    ColourGrid m_grid;
    ColourStrip m_strip;
};

TEST_F(DropGridTest, SettingValuesKeepsTheRecentListAndReleasesTheOldest) {
    // The arguments are the cell size, the flags, the number of cells, the most rows the popup
    // shows and the columns.
    Make(Spec(16, 0, 20, 4, 5));
    EXPECT_EQ(Recent(), (std::vector<int>{0}));
    const int start[] = {4, 7, 9};
    m_grid.SetRecentValues(start, 3);
    int dataOf4 = 0;
    // With 4 and 9 attached, value 2 pushes out 4 and DDN_RELEASEITEM is sent; 5 then pushes out
    // 7, which has no entry, so nothing is sent; DDG_NONE pushes out 9 and the code comes again.
    m_grid.Attach(4, &dataOf4);
    m_grid.Attach(9, &dataOf4);

    struct Case {
        const char *label;
        int value;
        BOOL notify;
        std::vector<int> recent;
        std::vector<int> codes;
    } cases[] = {
        {"the newest again: code 1, no reordering", 9, TRUE, {4, 7, 9}, {DDN_SELECT}},
        {"an older one: no reordering either", 4, TRUE, {4, 7, 9}, {DDN_SELECT}},
        {"a new value pushes out the oldest", 2, TRUE, {7, 9, 2}, {DDN_RELEASEITEM, DDN_SELECT}},
        {"without notification", 5, FALSE, {9, 2, 5}, {}},
        {"the none value", DDG_NONE, TRUE, {2, 5, DDG_NONE}, {DDN_SELECTNONE, DDN_RELEASEITEM}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_parent.m_log.clear();
        m_grid.SetCurSel(c.value, c.notify);
        EXPECT_EQ(m_grid.GetCurSel(), c.value);
        EXPECT_EQ(Recent(), c.recent);
        std::vector<int> codes = m_parent.Codes();
        // Sorted on both sides, because the order of release and selection is not what is checked
        // here.
        std::sort(codes.begin(), codes.end());
        std::vector<int> want = c.codes;
        std::sort(want.begin(), want.end());
        EXPECT_EQ(codes, want);
    }
    // Both attached entries went with code 12, each read with its key while releasing.
    ASSERT_EQ(m_grid.m_released.size(), 2u);
    EXPECT_EQ(m_grid.m_released[0], &dataOf4);
    EXPECT_EQ(m_grid.MapCount(), 0);
    m_parent.m_log.clear();
    m_grid.Attach(5, &dataOf4);
    m_grid.SetCurSel(11, FALSE);  // pushes out 2: no entry, no code 12
    // FALSE silences the selection codes but not the release, so the log holds one entry.
    m_grid.SetCurSel(12, FALSE);  // pushes out 5
    ASSERT_EQ(m_parent.m_log.size(), 1u);
    EXPECT_EQ(m_parent.m_log[0].code, DDN_RELEASEITEM);
    EXPECT_EQ(m_parent.m_log[0].releaseKey, 5);
    EXPECT_TRUE(m_parent.m_log[0].releasing);
    EXPECT_FALSE(m_grid.IsReleasing());
    // Entries still attached are released when the window goes.
    m_grid.Attach(12, &dataOf4);
    m_parent.m_log.clear();
    m_grid.DestroyWindow();
    // Two from the cases, one for 5 and one for 12 when the window went; m_released is not cleared
    // in between.
    ASSERT_EQ(m_grid.m_released.size(), 4u);
    EXPECT_EQ(m_grid.GetReleaseKey(), 12);
}

// Rows are the cells divided by the columns, rounded up, then held between one and the maximum: 7
// cells in 5 columns need 2 rows, 40 need 8 and get 3 with a scroll bar, and 0 still get 1.
TEST_F(DropGridTest, ThePopupDropsBelowWithRowsForTheCells) {
    const int dlgW = ::GetSystemMetrics(SM_CXDLGFRAME), sbw = ::GetSystemMetrics(SM_CXVSCROLL);
    struct Case {
        const char *label;
        int cells, maxRows, cols, wantRows;
        bool scroll;
    } cases[] = {
        {"no cells still one row", 0, 4, 5, 1, false},
        {"fewer rows than the maximum", 7, 4, 5, 2, false},
        {"the maximum rows and a scroll bar", 40, 3, 5, 3, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Make(Spec(16, 0, c.cells, c.maxRows, c.cols));
        m_parent.m_log.clear();
        m_grid.DropDown();
        testsupport::PumpMessages();
        WMruDropDn *popup = m_grid.GetPopup();
        ASSERT_NE(popup, nullptr);
        EXPECT_EQ(m_parent.Codes(), (std::vector<int>{DDN_DROPDOWN}));
        WGridDropDn *grid = PopupGrid();
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->GetDlgCtrlID(), DDG_POPUP_GRID_ID);
        EXPECT_EQ(grid->GetRows(), c.wantRows);
        EXPECT_EQ(grid->GetColumns(), c.cols);
        EXPECT_EQ(grid->IsScrollMode(), c.scroll);
        EXPECT_EQ(::GetFocus(), grid->m_hWnd);
        RECT ctl, pop, gridRc;
        m_grid.GetWindowRect(&ctl);
        popup->GetWindowRect(&pop);
        grid->GetWindowRect(&gridRc);
        EXPECT_EQ(pop.left, ctl.left);
        EXPECT_EQ(pop.top, ctl.bottom);
        // The popup wraps its grid and its frame.
        EXPECT_EQ(pop.right - pop.left, (gridRc.right - gridRc.left) + 2 * dlgW);
        // An upper limit, not an exact size: for 5 columns of 16 pixels it is 96 plus one frame
        // width and the scroll bar.
        EXPECT_LE(gridRc.right - gridRc.left, (c.cols + 1) * 16 + dlgW + sbw);
        m_grid.ClosePopup();
        EXPECT_EQ(WDropDnGrid::GetOpenPopup(), nullptr);
        EXPECT_EQ(m_parent.Codes().back(), DDN_CLOSEUP);
        m_grid.DestroyWindow();
        testsupport::PumpMessages();
    }
}

TEST_F(DropGridTest, APopupThatWouldLeaveTheScreenOpensAboveAndInside) {
    const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    // The parent has no border, so the control's lower edge is at cy - 26 and its left edge at cx
    // - 50. Four rows of 16 pixels do not fit below, nor six columns to the right, so the popup
    // must flip above and move left.
    m_parent.MoveWindow(cx - 200, cy - 60, 200, 60);
    Make(Spec(16, 0, 30, 4, 6), CRect(150, 10, 195, 34));
    m_grid.DropDown();
    testsupport::PumpMessages();
    WMruDropDn *popup = m_grid.GetPopup();
    ASSERT_NE(popup, nullptr);
    RECT ctl, pop;
    m_grid.GetWindowRect(&ctl);
    popup->GetWindowRect(&pop);
    EXPECT_EQ(pop.bottom, ctl.top);
    EXPECT_LT(pop.right, cx);
    EXPECT_GE(pop.top, 0);
    EXPECT_GE(pop.left, 0);
}

// A pick is told before the popup's closing, and the new value is recorded on the control. With
// GPF_NONECELL position 0 is the none cell, so picking it gives DDG_NONE rather than 0.
TEST_F(DropGridTest, PicksInThePopupNotifyAndCloseIt) {
    struct Case {
        const char *label;
        DWORD flags;
        UINT down, up;
        int pos;
        int wantValue;
        std::vector<int> codes;  // after the drop (code 5)
    } cases[] = {
        {"left pick", 0, WM_LBUTTONDOWN, WM_LBUTTONUP, 3, 3, {DDN_SELECT, DDN_CLOSEUP}},
        {"none cell", GPF_NONECELL, WM_LBUTTONDOWN, WM_LBUTTONUP, 0, DDG_NONE, {DDN_SELECTNONE, DDN_CLOSEUP}},
        {"right pick", GPF_RIGHTPICK, WM_RBUTTONDOWN, WM_RBUTTONUP, 2, 2, {DDN_RIGHTSELECT, DDN_CLOSEUP}},
        {"right pick on none",
         GPF_RIGHTPICK | GPF_NONECELL,
         WM_RBUTTONDOWN,
         WM_RBUTTONUP,
         0,
         DDG_NONE,
         {DDN_RIGHTSELECTNONE, DDN_CLOSEUP}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        Make(Spec(16, c.flags, 12, 3, 4));
        m_grid.DropDown();
        testsupport::PumpMessages();
        WGridDropDn *grid = PopupGrid();
        ASSERT_NE(grid, nullptr);
        m_parent.m_log.clear();
        // The press carries the flag of the button held, as Windows sends it; the release comes
        // with none.
        Send(*grid, c.down, Centre(grid, c.pos), c.down == WM_LBUTTONDOWN ? MK_LBUTTON : MK_RBUTTON);
        Send(*grid, c.up, Centre(grid, c.pos));
        testsupport::PumpMessages();
        testsupport::PumpMessages();
        std::vector<int> codes = m_parent.Codes();
        // Hover codes depend on the pointer and are dropped, so the rest can be compared in order.
        codes.erase(std::remove(codes.begin(), codes.end(), DDN_HOVER), codes.end());
        EXPECT_EQ(codes, c.codes);
        EXPECT_EQ(m_grid.GetCurSel(), c.wantValue);
        EXPECT_EQ(WDropDnGrid::GetOpenPopup(), nullptr);
        if (c.up == WM_RBUTTONUP) {
            EXPECT_EQ(m_grid.GetRightValue(), c.wantValue);
        }
        m_grid.DestroyWindow();
        testsupport::PumpMessages();
    }
}

TEST_F(DropGridTest, KeysInThePopup) {
    Make(Spec(16, 0, 12, 3, 4));
    m_grid.SetCurSel(5, FALSE);
    m_grid.DropDown();
    testsupport::PumpMessages();
    WGridDropDn *grid = PopupGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->GetCurSel(), 5);  // the popup opens on the current value
    // With 4 columns, right goes from 5 to 6 and down adds a row, giving 10.
    grid->SendMessage(WM_KEYDOWN, VK_RIGHT, 0);
    grid->SendMessage(WM_KEYDOWN, VK_DOWN, 0);
    EXPECT_EQ(grid->GetCurSel(), 10);
    m_parent.m_log.clear();
    grid->SendMessage(WM_KEYDOWN, VK_RETURN, 0);
    testsupport::PumpMessages();
    EXPECT_EQ(m_parent.Codes(), (std::vector<int>{DDN_SELECT, DDN_CLOSEUP}));
    EXPECT_EQ(m_grid.GetCurSel(), 10);
    EXPECT_EQ(WDropDnGrid::GetOpenPopup(), nullptr);

    // Escape and a key the grid has no use for both close the popup and leave the value alone.
    for (UINT key : {static_cast<UINT>(VK_ESCAPE), static_cast<UINT>('A')}) {
        SCOPED_TRACE(key);
        m_grid.DropDown();
        testsupport::PumpMessages();
        // The popup seen before is closed, so its grid is looked up again.
        grid = PopupGrid();
        ASSERT_NE(grid, nullptr);
        m_parent.m_log.clear();
        grid->SendMessage(WM_KEYDOWN, key, 0);
        testsupport::PumpMessages();
        EXPECT_EQ(m_parent.Codes(), (std::vector<int>{DDN_CLOSEUP}));
        EXPECT_EQ(m_grid.GetCurSel(), 10);
        EXPECT_EQ(WDropDnGrid::GetOpenPopup(), nullptr);
    }
    // Space and Alt+Down on the control drop it.
    m_parent.m_log.clear();
    m_grid.SendMessage(WM_KEYDOWN, VK_SPACE, 0);
    EXPECT_NE(m_grid.GetPopup(), nullptr);
    m_grid.ClosePopup();
    m_grid.SendMessage(WM_SYSKEYDOWN, VK_DOWN, 0);
    EXPECT_NE(m_grid.GetPopup(), nullptr);
    m_grid.ClosePopup();
    EXPECT_EQ(m_parent.Codes(), (std::vector<int>{DDN_DROPDOWN, DDN_CLOSEUP, DDN_DROPDOWN, DDN_CLOSEUP}));
    // The control asks a dialog for the arrow keys alone, so Tab and Return keep their dialog
    // meaning.
    EXPECT_EQ(m_grid.SendMessage(WM_GETDLGCODE), DLGC_WANTARROWS);
}

// The second press finds the popup open. It has to close it without dropping it again, so the log
// must hold DDN_CLOSEUP and no DDN_DROPDOWN.
TEST_F(DropGridTest, PressingTheControlDropsAndPressingAgainOnlyCloses) {
    Make(Spec(16, 0, 12, 3, 4));
    Send(m_grid, WM_LBUTTONDOWN, CPoint(20, 10), MK_LBUTTON);
    Send(m_grid, WM_LBUTTONUP, CPoint(20, 10));
    testsupport::PumpMessages();
    ASSERT_NE(m_grid.GetPopup(), nullptr);
    m_parent.m_log.clear();
    Send(m_grid, WM_LBUTTONDOWN, CPoint(20, 10), MK_LBUTTON);
    Send(m_grid, WM_LBUTTONUP, CPoint(20, 10));
    testsupport::PumpMessages();
    EXPECT_EQ(WDropDnGrid::GetOpenPopup(), nullptr);
    EXPECT_EQ(m_parent.Codes(), (std::vector<int>{DDN_CLOSEUP}));
}

TEST_F(DropGridTest, TheExtraButtonCarriesTheControlsTextAndRecordsMinusThree) {
    struct Case {
        const char *label;
        const char *text;
        const char *caption;
    } cases[] = {{"with text", "Other colours", "Other colours"}, {"without text", "", "More..."}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The window is made directly and then subclassed, because CreateControl would give it the
        // text More... and the case without text could not be tried.
        HWND item =
            ::CreateWindowExA(0, AfxClsDefaultWndClass(), c.text, WS_CHILD | WS_VISIBLE, 10, 10, 120, 24,
                              m_parent.m_hWnd, reinterpret_cast<HMENU>(kGridId), nullptr, nullptr);
        ASSERT_TRUE(m_grid.SubclassWindow(item));
        m_grid.Initialize(Spec(16, DDG_EXTRABUTTON, 8, 2, 4));
        m_grid.DropDown();
        testsupport::PumpMessages();
        WMruDropDn *popup = m_grid.GetPopup();
        ASSERT_NE(popup, nullptr);
        CButton *button = popup->GetButton();
        ASSERT_NE(button->m_hWnd, nullptr);
        EXPECT_EQ(button->GetDlgCtrlID(), DDG_POPUP_BUTTON_ID);
        CString caption;
        button->GetWindowText(caption);
        EXPECT_STREQ(caption, c.caption);
        RECT gridRc, buttonRc;
        popup->GetGrid()->GetWindowRect(&gridRc);
        button->GetWindowRect(&buttonRc);
        EXPECT_EQ(buttonRc.top, gridRc.bottom + 3);
        EXPECT_EQ(buttonRc.right - buttonRc.left, gridRc.right - gridRc.left);
        m_parent.m_log.clear();
        // The notification a click on the button would send, given to the popup directly.
        popup->SendMessage(WM_COMMAND, MAKEWPARAM(DDG_POPUP_BUTTON_ID, BN_CLICKED),
                           reinterpret_cast<LPARAM>(button->m_hWnd));
        testsupport::PumpMessages();
        EXPECT_EQ(WDropDnGrid::GetOpenPopup(), nullptr);
        EXPECT_EQ(m_grid.GetCurSel(), DDG_EXTRA);
        EXPECT_EQ(Recent().back(), DDG_EXTRA);
        std::vector<int> codes = m_parent.Codes();
        // Here the popup closes first and the button's code follows, the reverse of a pick in the
        // grid.
        EXPECT_EQ(codes, (std::vector<int>{DDN_CLOSEUP, DDN_EXTRABUTTON}));
        m_grid.DestroyWindow();
        testsupport::PumpMessages();
    }
    // A control made by the class library's creation gets the caption as its text.
    ASSERT_TRUE(m_grid.CreateControl(CRect(10, 10, 130, 34), &m_parent, kGridId));
    CString text;
    m_grid.GetWindowText(text);
    EXPECT_STREQ(text, "More...");
}

TEST_F(DropGridTest, TheFaceShowsTheRecentValuesAndPicksThem) {
    Make(Spec(16, 0, 20, 3, 5), CRect(10, 10, 170, 40));
    const int values[] = {3, DDG_NONE, 7};
    m_grid.SetRecentValues(values, 3);
    m_grid.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
    RECT face, client;
    m_grid.GetFaceRect(&face);
    m_grid.GetClientRect(&client);
    EXPECT_EQ(face.left, 3);
    EXPECT_EQ(face.top, 3);
    EXPECT_EQ(face.right, client.right - ::GetSystemMetrics(SM_CXVSCROLL));
    DibSurface surface(client.right, client.bottom);
    ASSERT_TRUE(testsupport::CaptureWindow(m_grid.m_hWnd, surface));
    // The face is split into equal shares, with the rest of the division going to the last one. A
    // face 140 pixels wide gives shares of 46 that start at 3, 49 and 95, and the last two pixels
    // still belong to 7.
    const int share = (face.right - face.left) / 3;
    const int y = (face.top + face.bottom) / 2;
    EXPECT_EQ(CellOfColour(surface.pixel(face.left + share / 2, y)), 3);
    EXPECT_EQ(surface.pixel(face.left + share + 4, face.top + 3), RGB(255, 255, 255));
    EXPECT_EQ(CellOfColour(surface.pixel(face.left + 2 * share + share / 2, y)), 7);
    // A triangle in the button-text colour inside the arrow area.
    RECT arrow;
    m_grid.GetArrowRect(&arrow);
    EXPECT_GT(surface.count(::GetSysColor(COLOR_BTNTEXT), arrow.left, arrow.top, arrow.right, arrow.bottom),
              3);

    // Hit testing follows the drawn shares.
    struct Hit {
        // A value of -1 means off the face: x = 1 is in the left border and face.right + 2 on the
        // arrow. A none value inside a share is a hit of its own.
        int x, value;
    } hits[] = {{face.left + 1, 3},
                {face.left + share - 1, 3},
                {face.left + share + 1, DDG_NONE},
                {face.left + 2 * share + 1, 7},
                {face.right - 1, 7},
                {1, -1},
                {face.right + 2, -1}};
    for (const Hit &h : hits) {
        SCOPED_TRACE(h.x);
        EXPECT_EQ(m_grid.RecentHitTest(CPoint(h.x, y)), h.value);
    }
    // Hovering reports the value under the pointer.
    m_parent.m_log.clear();
    Send(m_grid, WM_MOUSEMOVE, CPoint(face.left + 2 * share + 2, y));
    EXPECT_EQ(m_grid.GetHotValue(), 7);
    EXPECT_EQ(m_parent.Codes(), (std::vector<int>{DDN_HOVER}));
}

// The strip fits whole cells into its width less 6 pixels of border and the arrow, with one as the
// least, then takes the width they need: 40 pixels hold two cells of 16, so the window becomes 32
// + 6 + sbw wide. The popup's columns follow the cells but are at least 3.
TEST_F(DropGridTest, TheStripShowsAsManyCellsAsItsWidthHolds) {
    const int sbw = ::GetSystemMetrics(SM_CXVSCROLL);
    struct Case {
        const char *label;
        int width, cells, cols;
    } cases[] = {
        {"two and a half cells", 6 + sbw + 40, 2, 3},
        {"narrower than one cell", 10, 1, 3},
        {"five cells", 6 + sbw + 80, 5, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_TRUE(m_strip.CreateControl(CRect(10, 10, 60, 34), &m_parent, kGridId));
        m_strip.Initialize(Spec(16, 0, 20, 3, 0));
        // The new width makes the strip count its cells again. SWP_NOMOVE keeps the place, so the
        // two zeros are ignored.
        m_strip.SetWindowPos(nullptr, 0, 0, c.width, 24, SWP_NOMOVE | SWP_NOZORDER);
        testsupport::PumpMessages();
        EXPECT_EQ(m_strip.GetRecentCount(), c.cells);
        for (int i = 0; i < m_strip.GetRecentCount(); ++i) EXPECT_EQ(m_strip.GetRecentValues()[i], i);
        RECT win;
        m_strip.GetWindowRect(&win);
        EXPECT_EQ(win.right - win.left, c.cells * 16 + 6 + sbw);
        EXPECT_EQ(m_strip.GetSpec()->nColumns, c.cols);

        // Each cell is drawn one after the other from x = 3.
        m_strip.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        DibSurface surface(win.right - win.left, 24);
        ASSERT_TRUE(testsupport::CaptureWindow(m_strip.m_hWnd, surface));
        for (int i = 0; i < c.cells; ++i) EXPECT_EQ(CellOfColour(surface.pixel(3 + i * 16 + 8, 12)), i);

        // A click on the last cell picks it, even near its left edge; the list stays.
        m_parent.m_log.clear();
        // One pixel into the last cell; with two cells that is x = 20, and value 1 is picked.
        const CPoint cell(3 + (c.cells - 1) * 16 + 1, 12);
        Send(m_strip, WM_LBUTTONDOWN, cell, MK_LBUTTON);
        Send(m_strip, WM_LBUTTONUP, cell);
        EXPECT_EQ(m_strip.GetCurSel(), c.cells - 1);
        // A click on a cell picks it without dropping the popup; that is left to the arrow.
        EXPECT_EQ(m_parent.Codes(), (std::vector<int>{DDN_SELECT}));
        EXPECT_EQ(m_strip.GetRecentValues()[0], 0);
        EXPECT_EQ(WDropDnGrid::GetOpenPopup(), nullptr);

        // The arrow drops the popup, whose grid has the strip's columns.
        RECT arrow;
        m_strip.GetArrowRect(&arrow);
        const CPoint mid((arrow.left + arrow.right) / 2, 12);
        Send(m_strip, WM_LBUTTONDOWN, mid, MK_LBUTTON);
        Send(m_strip, WM_LBUTTONUP, mid);
        testsupport::PumpMessages();
        ASSERT_NE(m_strip.GetPopup(), nullptr);
        EXPECT_EQ(PopupGrid()->GetColumns(), c.cols);
        m_strip.ClosePopup();
        m_strip.DestroyWindow();
        testsupport::PumpMessages();
    }
}

TEST_F(DropGridTest, ThePopupHandsOverHoversDoubleClicksAndTheFocus) {
    // The extra-button bit and two others are mixed in with GPF_MAGNIFY, and GPF_MAGNIFY alone may
    // reach GetGridFlags and the popup's grid.
    Make(Spec(16, DDG_EXTRABUTTON | GPF_MAGNIFY | 0x2 | 0x1000, 12, 3, 4));
    EXPECT_EQ(m_grid.GetGridFlags(), static_cast<DWORD>(GPF_MAGNIFY));
    // Set before the drop, so the popup's grid has to take it over when the control drops.
    m_grid.SetMagnifier(TRUE, 180);
    m_grid.DropDown();
    testsupport::PumpMessages();
    WGridDropDn *grid = PopupGrid();
    ASSERT_NE(grid, nullptr);
    EXPECT_EQ(grid->m_dwFlags, static_cast<DWORD>(GPF_MAGNIFY));
    EXPECT_TRUE(grid->m_bMagOn);
    EXPECT_EQ(grid->m_nMagPercent, 180);

    m_parent.m_log.clear();
    Send(*grid, WM_MOUSEMOVE, Centre(grid, 6));
    EXPECT_EQ(m_grid.GetHotValue(), 6);
    EXPECT_EQ(m_parent.Codes(), (std::vector<int>{DDN_HOVER}));

    // Tab goes from the grid to the extra button and back; another key closes.
    CButton *button = m_grid.GetPopup()->GetButton();
    grid->SendMessage(WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(::GetFocus(), button->m_hWnd);
    button->SendMessage(WM_KEYDOWN, VK_TAB, 0);
    EXPECT_EQ(::GetFocus(), grid->m_hWnd);
    // Sent to the button although the grid has the focus; the popup closes on a key from either.
    button->SendMessage(WM_KEYDOWN, 'Q', 0);
    testsupport::PumpMessages();
    EXPECT_EQ(WDropDnGrid::GetOpenPopup(), nullptr);

    m_grid.DropDown();
    testsupport::PumpMessages();
    grid = PopupGrid();
    ASSERT_NE(grid, nullptr);
    m_parent.m_log.clear();
    // The double click comes without a press before it, so there is no DDN_SELECT in the log.
    Send(*grid, WM_LBUTTONDBLCLK, Centre(grid, 2), MK_LBUTTON);
    testsupport::PumpMessages();
    EXPECT_EQ(m_parent.Codes(), (std::vector<int>{DDN_DBLCLK, DDN_CLOSEUP}));
    EXPECT_EQ(WDropDnGrid::GetOpenPopup(), nullptr);
}

TEST_F(DropGridTest, ThePopupClosesWhenAnotherWindowIsActivated) {
    Make(Spec(16, 0, 12, 3, 4));
    m_grid.DropDown();
    testsupport::PumpMessages();
    ASSERT_NE(m_grid.GetPopup(), nullptr);
    m_parent.m_log.clear();
    CWnd other;
    ASSERT_TRUE(
        other.CreateEx(0, nullptr, "Other", WS_POPUP | WS_VISIBLE, CRect(500, 40, 600, 140), nullptr, 0));
    // Activation moves to another window of the same thread; the popup has to notice and close
    // itself, with no value picked.
    other.SetActiveWindow();
    testsupport::PumpMessages();
    testsupport::PumpMessages();
    EXPECT_EQ(WDropDnGrid::GetOpenPopup(), nullptr);
    EXPECT_EQ(m_parent.Codes(), (std::vector<int>{DDN_CLOSEUP}));
    other.DestroyWindow();
}

TEST_F(DropGridTest, TheFaceAnswersRightPicksDoubleClicksAndItsContextMenu) {
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING, 42001, "Customise");
    // No menu while right-clicking: a right release brings the context menu too.
    Make(Spec(16, GPF_RIGHTPICK, 20, 3, 5), CRect(10, 10, 170, 40));
    // Two values halve the face, so its left edge is 3 and its right edge the none value.
    const int values[] = {3, DDG_NONE};
    m_grid.SetRecentValues(values, 2);
    RECT face;
    m_grid.GetFaceRect(&face);
    const int y = (face.top + face.bottom) / 2;
    struct Case {
        int x, value, code;
    } cases[] = {{face.left + 2, 3, DDN_RIGHTSELECT}, {face.right - 2, DDG_NONE, DDN_RIGHTSELECTNONE}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        m_parent.m_log.clear();
        // A right release on the face is enough for a pick; no press goes before it.
        Send(m_grid, WM_RBUTTONUP, CPoint(c.x, y));
        EXPECT_EQ(m_grid.GetRightValue(), c.value);
        EXPECT_EQ(m_grid.GetCurSel(), c.value);
        ASSERT_FALSE(m_parent.m_log.empty());
        EXPECT_EQ(m_parent.m_log[0].code, c.code);
    }
    m_parent.m_log.clear();
    Send(m_grid, WM_LBUTTONDBLCLK, CPoint(face.left + 2, y), MK_LBUTTON);
    EXPECT_EQ(m_parent.Codes().back(), DDN_DBLCLK);
    m_grid.ClosePopup();

    m_grid.m_pSpec->pMenu = &menu;
    // Static because the timer callback is a plain function that gets no pointer to this test; set
    // to false by hand for a repeated run.
    static bool seen;
    seen = false;
    // The menu runs its own message loop inside SendMessage, so the test cannot look at it in
    // line. This timer fires in that loop, notes whether a menu window is visible and ends the
    // menu, which lets SendMessage return.
    struct Ender {
        static void CALLBACK Fire(HWND, UINT, UINT_PTR id, DWORD) {
            ::KillTimer(nullptr, id);
            // Windows uses the window class #32768 for menus.
            HWND m = ::FindWindowA("#32768", nullptr);
            seen = m != nullptr && ::IsWindowVisible(m);
            ::EndMenu();
        }
    };
    const UINT_PTR timer = ::SetTimer(nullptr, 0, 150, Ender::Fire);
    CPoint pt(face.left + 2, y);
    m_grid.ClientToScreen(&pt);
    m_grid.SendMessage(WM_CONTEXTMENU, reinterpret_cast<WPARAM>(m_grid.m_hWnd), MAKELPARAM(pt.x, pt.y));
    ::KillTimer(nullptr, timer);
    EXPECT_TRUE(seen);
}

// ---- the C interface ---------------------------------------------------------------------

struct DrawCall {
    HWND hWnd;
    int value;
    RECT rc;
    DWORD_PTR data;
};
// C draw functions have no object to log to, so the calls are kept at namespace scope; the test
// clears them before the drawing it wants to look at.
std::vector<DrawCall> g_cells, g_recent;

void CALLBACK DrawCellC(HWND hWnd, HDC hDC, int nValue, const RECT *pRect, DWORD_PTR dwData) {
    g_cells.push_back({hWnd, nValue, *pRect, dwData});
    // The brush is made for this call and deleted after the fill, so repeated painting does not
    // use up GDI objects.
    HBRUSH brush = ::CreateSolidBrush(CellColour(nValue));
    ::FillRect(hDC, pRect, brush);
    ::DeleteObject(brush);
}

void CALLBACK DrawRecentC(HWND hWnd, HDC, int nValue, const RECT *pRect, DWORD_PTR dwData) {
    g_recent.push_back({hWnd, nValue, *pRect, dwData});
}

TEST_F(DropGridTest, TheCInterfaceTakesOverADialogItem) {
    EXPECT_TRUE(MruControlRegisterClass());
    EXPECT_TRUE(DropDnGridRegisterClass());
    WNDCLASSA wc = {};
    ASSERT_TRUE(::GetClassInfoA(AfxGetResourceHandle(), "VKX60_MruControl", &wc));
    EXPECT_EQ(wc.style, 0x8Bu);

    struct Case {
        const char *label;
        bool ex;
    } cases[] = {{"plain", false}, {"with a recent-cell function", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Takes the place of a dialog item: a child window with the id by which DropDnGridCreate
        // finds it under its parent.
        HWND item = ::CreateWindowExA(0, "VKX60_MruControl", "", WS_CHILD | WS_VISIBLE, 10, 10, 120, 24,
                                      m_parent.m_hWnd, reinterpret_cast<HMENU>(kGridId),
                                      AfxGetResourceHandle(), nullptr);
        ASSERT_NE(item, nullptr);
        HMENU menu = ::CreatePopupMenu();
        DropDnGridSpec spec = Spec(16, 0, 12, 3, 4);
        // The field has another function type than DrawCellC, so the pointer goes through void
        // (*)(); it has to be called with DrawCellC's own signature.
        spec.pfnDraw = reinterpret_cast<GridPickerDrawProc>(reinterpret_cast<void (*)()>(DrawCellC));
        spec.dwData = 0x1234;
        // For a C caller the field holds a menu handle, not a CMenu pointer. The interface has to
        // turn it into a real CMenu, which the check on GetSpec() below confirms.
        spec.pMenu = reinterpret_cast<CMenu *>(menu);
        const BOOL made = c.ex ? DropDnGridCreateEx(&spec, m_parent.m_hWnd, kGridId, DrawRecentC, 0x5678)
                               : DropDnGridCreate(&spec, m_parent.m_hWnd, kGridId);
        ASSERT_EQ(made, 1);
        WDropDnGrid *grid = static_cast<WDropDnGrid *>(CWnd::FromHandlePermanent(item));
        ASSERT_NE(grid, nullptr);
        EXPECT_EQ(grid->GetSpec()->pMenu->GetSafeHmenu(), menu);

        g_cells.clear();
        g_recent.clear();
        ::RedrawWindow(item, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        // With a recent-cell function the face is drawn by it alone, with its own caller data
        // 0x5678; without one the cell function draws the face too and gets 0x1234 from the spec.
        if (c.ex) {
            ASSERT_FALSE(g_recent.empty());
            EXPECT_EQ(g_recent[0].hWnd, item);
            EXPECT_EQ(g_recent[0].data, 0x5678u);
            EXPECT_TRUE(g_cells.empty());
        } else {
            ASSERT_FALSE(g_cells.empty());
            EXPECT_EQ(g_cells[0].hWnd, item);
            EXPECT_EQ(g_cells[0].data, 0x1234u);
            EXPECT_EQ(g_cells[0].value, 0);
        }

        m_parent.m_log.clear();
        EXPECT_EQ(DropDnGridSetCurSel(item, 7), 1);
        EXPECT_EQ(DropDnGridGetCurSel(item), 7);
        EXPECT_TRUE(m_parent.m_log.empty());  // no notification
        DropDnGridSetCount(item, 30);
        EXPECT_EQ(grid->GetSpec()->nCells, 30);

        // The popup's cells are drawn by the C function too, with the caller data.
        grid->DropDown();
        testsupport::PumpMessages();
        g_cells.clear();
        ASSERT_NE(PopupGrid(), nullptr);
        PopupGrid()->RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW);
        // The popup shows 3 rows of 4 columns, so at least 12 of the 30 cells are drawn.
        ASSERT_GE(g_cells.size(), 12u);
        EXPECT_EQ(g_cells[0].data, 0x1234u);
        grid->ClosePopup();

        // The object goes with its window; the menu stays the caller's.
        ::DestroyWindow(item);
        EXPECT_EQ(CWnd::FromHandlePermanent(item), nullptr);
        EXPECT_TRUE(::IsMenu(menu));
        ::DestroyMenu(menu);
    }
    // Windows that are not drop-down grids.
    EXPECT_EQ(DropDnGridGetCurSel(m_parent.m_hWnd), -1);
    // For no window, as for a window of another kind, reading gives -1 and setting gives 0.
    EXPECT_EQ(DropDnGridGetCurSel(nullptr), -1);
    EXPECT_EQ(DropDnGridSetCurSel(m_parent.m_hWnd, 3), 0);
    // Has no result to check; the call only has to leave a foreign window alone.
    DropDnGridSetCount(m_parent.m_hWnd, 3);
    EXPECT_EQ(DropDnGridCreate(nullptr, m_parent.m_hWnd, kGridId), 0);
    EXPECT_EQ(DropDnGridCreate(nullptr, m_parent.m_hWnd, 999), 0);
    DropDnGridSpec spec = Spec(16, 0, 12, 3, 4);
    EXPECT_EQ(DropDnGridCreate(&spec, m_parent.m_hWnd, 999), 0);  // no such item
}

}  // namespace
