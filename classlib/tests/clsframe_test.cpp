// Frames and control bars: the layout of a frame with a status bar, a docked and a
// floating toolbar (rectangles computed here from the documented metrics); docking
// into rows, floating and re-docking; the status bar's message text from commands,
// menu selections and toolbar tips; toolbar clicks and command updates through the
// frame's command route; the MDI frame with its children, shared menus, titles and
// help commands. A screenshot of the frame is left in the working folder (frame.bmp).
// No real input: messages are sent to the windows.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "testsupport/msgboxes.h"
#include "testsupport/surface.h"

namespace {

enum : UINT {
    IDR_FRAME = 100,
    IDR_MDIFRAME = 200,
    IDR_MDIDOC = 201,
    ID_CMD_RED = 40001,
    ID_CMD_GREEN = 40002,
    ID_CMD_BLUE = 40003,
    ID_CMD_OFF = 40004,
    ID_CMD_NOTIP = 40005,
};

std::vector<std::string> g_log;
int g_docsAlive = 0;

void Pump() { testsupport::PumpMessages(); }

CRect WindowRectIn(HWND hWnd, HWND hParent) {
    CRect rect;
    ::GetWindowRect(hWnd, &rect);
    ::MapWindowPoints(nullptr, hParent, reinterpret_cast<LPPOINT>(&rect), 2);
    return rect;
}

// The height of the status bar's font, asked of GDI here.
int GuiFontHeight() {
    HDC hDC = ::GetDC(nullptr);
    HGDIOBJ hOld = ::SelectObject(hDC, ::GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICA tm;
    ::GetTextMetricsA(hDC, &tm);
    ::SelectObject(hDC, hOld);
    ::ReleaseDC(nullptr, hDC);
    return tm.tmHeight;
}

// Metrics of the bars, as the toolbar and status bar document them.
const int kButtonCx = 23, kButtonCy = 22, kSeparator = 8, kMargin = 2;

class TestDoc : public CDocument {
    DECLARE_DYNCREATE(TestDoc)
public:
    TestDoc() { ++g_docsAlive; }
    ~TestDoc() override { --g_docsAlive; }
};
IMPLEMENT_DYNCREATE(TestDoc, CDocument)

class TestView : public CView {
    DECLARE_DYNCREATE(TestView)
public:
    COLORREF m_color = RGB(255, 255, 0);
    void OnDraw(CDC *pDC) override {
        CRect rect;
        GetClientRect(&rect);
        HBRUSH hbr = ::CreateSolidBrush(m_color);
        ::FillRect(pDC->m_hDC, &rect, hbr);
        ::DeleteObject(hbr);
    }
    void OnRed() { g_log.push_back("view red"); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(TestView, CView)
BEGIN_MESSAGE_MAP(TestView, CView)
ON_COMMAND(ID_CMD_RED, OnRed)
END_MESSAGE_MAP()

class TestFrame : public CFrameWnd {
    DECLARE_DYNCREATE(TestFrame)
public:
    CStatusBar m_wndStatus;
    CToolBar m_wndTool1;
    CToolBar m_wndTool2;
    void OnRed() { g_log.push_back("frame red"); }
    void OnGreen() { g_log.push_back("frame green"); }
    void OnUpdateOff(CCmdUI *pCmdUI) { pCmdUI->Enable(FALSE); }
    DECLARE_MESSAGE_MAP()
};
IMPLEMENT_DYNCREATE(TestFrame, CFrameWnd)
BEGIN_MESSAGE_MAP(TestFrame, CFrameWnd)
ON_COMMAND(ID_CMD_RED, OnRed)
ON_COMMAND(ID_CMD_GREEN, OnGreen)
ON_UPDATE_COMMAND_UI(ID_CMD_OFF, OnUpdateOff)
END_MESSAGE_MAP()

class HelpApp : public CWinApp {
public:
    HelpApp() : CWinApp("Frame Test") {}
    std::vector<std::pair<DWORD_PTR, UINT>> m_help;
    void WinHelp(DWORD_PTR dwData, UINT nCmd) override { m_help.emplace_back(dwData, nCmd); }
};

BOOL CALLBACK CountFloatingFrames(HWND hWnd, LPARAM lp) {
    CWnd *pWnd = CWnd::FromHandlePermanent(hWnd);
    if (pWnd != nullptr && pWnd->IsKindOf(RUNTIME_CLASS(CMiniDockFrameWnd))) ++*reinterpret_cast<int *>(lp);
    return TRUE;
}

void ShowNoActivate(CWnd *pWnd, int x, int y, int cx, int cy) {
    ::SetWindowPos(pWnd->m_hWnd, HWND_TOP, x, y, cx, cy, SWP_SHOWWINDOW | SWP_NOACTIVATE);
}

// A frame loaded from its resources with a view, a status bar and two toolbars.
class FrameFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        CCreateContext context;
        context.m_pNewViewClass = RUNTIME_CLASS(TestView);
        m_pFrame = new TestFrame;
        ASSERT_TRUE(m_pFrame->LoadFrame(IDR_FRAME, WS_OVERLAPPEDWINDOW | FWS_ADDTOTITLE, nullptr, &context));
        m_hFrame = m_pFrame->m_hWnd;
        ASSERT_TRUE(m_pFrame->m_wndStatus.Create(m_pFrame));
        static const UINT indicators[] = {ID_SEPARATOR, ID_INDICATOR_CAPS, ID_INDICATOR_NUM,
                                          ID_INDICATOR_SCRL};
        ASSERT_TRUE(m_pFrame->m_wndStatus.SetIndicators(indicators, 4));
        m_pFrame->EnableDocking(CBRS_ALIGN_ANY);
        ASSERT_TRUE(m_pFrame->m_wndTool1.Create(
            m_pFrame, WS_CHILD | WS_VISIBLE | CBRS_TOP | CBRS_TOOLTIPS | CBRS_FLYBY));
        ASSERT_TRUE(m_pFrame->m_wndTool1.LoadToolBar(IDR_FRAME));
        m_pFrame->m_wndTool1.EnableDocking(CBRS_ALIGN_ANY);
        m_pFrame->DockControlBar(&m_pFrame->m_wndTool1);
        ASSERT_TRUE(
            m_pFrame->m_wndTool2.Create(m_pFrame, WS_CHILD | WS_VISIBLE | CBRS_TOP, AFX_IDW_TOOLBAR + 1));
        static const UINT buttons[] = {ID_CMD_RED, ID_CMD_GREEN, ID_CMD_BLUE};
        ASSERT_TRUE(m_pFrame->m_wndTool2.SetButtons(buttons, 3));
        ASSERT_TRUE(m_pFrame->m_wndTool2.LoadBitmap(IDR_FRAME));
        m_pFrame->m_wndTool2.EnableDocking(CBRS_ALIGN_ANY);
        ShowNoActivate(m_pFrame, 20, 20, 640, 480);
        m_pFrame->InitialUpdateFrame(nullptr, FALSE);
        m_pFrame->FloatControlBar(&m_pFrame->m_wndTool2, CPoint(700, 100));
        m_pFrame->RecalcLayout();
        Pump();
        ::GetClientRect(m_hFrame, &m_client);
    }
    void TearDown() override {
        if (::IsWindow(m_hFrame)) ::DestroyWindow(m_hFrame);  // the frame deletes itself
        Pump();
    }
    CWnd *Pane() { return m_pFrame->GetDescendantWindow(AFX_IDW_PANE_FIRST, TRUE); }
    CControlBar *DockBar(UINT nID) { return m_pFrame->GetControlBar(nID); }

    TestFrame *m_pFrame = nullptr;
    HWND m_hFrame = nullptr;
    CRect m_client;
};

TEST_F(FrameFixture, DockedAndFloatingToolbarsLayOutAroundTheView) {
    // The docked toolbar: three buttons and a separator in one row, the top dock bar
    // as thick as the toolbar; the status bar at the bottom; the view takes the rest.
    const int cxTool1 = 3 * kButtonCx + kSeparator + 2 * kMargin;
    const int cyTool = kButtonCy + 2 * kMargin + 1;  // CBRS_TOP: a one-pixel bottom border
    const int cyStatus = 1 + 2 * kMargin + GuiFontHeight() + 4;
    CControlBar *pTop = DockBar(AFX_IDW_DOCKBAR_TOP);
    ASSERT_NE(pTop, nullptr);
    struct Case {
        const char *label;
        HWND hWnd;
        HWND hParent;
        CRect expected;
    } cases[] = {
        {"top dock bar", pTop->m_hWnd, m_hFrame, CRect(0, 0, m_client.right, cyTool)},
        {"docked toolbar in its dock bar", m_pFrame->m_wndTool1.m_hWnd, pTop->m_hWnd,
         CRect(0, 0, cxTool1, cyTool)},
        {"status bar", m_pFrame->m_wndStatus.m_hWnd, m_hFrame,
         CRect(0, m_client.bottom - cyStatus, m_client.right, m_client.bottom)},
        {"bottom dock bar (empty)", DockBar(AFX_IDW_DOCKBAR_BOTTOM)->m_hWnd, m_hFrame,
         CRect(0, m_client.bottom - cyStatus, m_client.right, m_client.bottom - cyStatus)},
        {"view", Pane()->m_hWnd, m_hFrame, CRect(0, cyTool, m_client.right, m_client.bottom - cyStatus)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(WindowRectIn(c.hWnd, c.hParent), c.expected);
    }

    // The floating toolbar: one row in a small pop-up owned by the frame, whose client
    // area is exactly the toolbar, at the point it was floated at.
    CToolBar &tb2 = m_pFrame->m_wndTool2;
    EXPECT_TRUE(tb2.IsFloating());
    HWND hFloat = ::GetParent(::GetParent(tb2.m_hWnd));
    ASSERT_NE(hFloat, nullptr);
    EXPECT_EQ(::GetWindow(hFloat, GW_OWNER), m_hFrame);
    EXPECT_TRUE(::IsWindowVisible(hFloat));
    EXPECT_EQ(::GetDlgCtrlID(::GetParent(tb2.m_hWnd)), static_cast<int>(AFX_IDW_DOCKBAR_FLOAT));
    CRect rectFloat, rectFloatClient;
    ::GetWindowRect(hFloat, &rectFloat);
    ::GetClientRect(hFloat, &rectFloatClient);
    EXPECT_EQ(rectFloat.TopLeft(), CPoint(700, 100));
    EXPECT_EQ(rectFloatClient.Size(), CSize(3 * kButtonCx + 2 * kMargin, cyTool));
    EXPECT_EQ(WindowRectIn(tb2.m_hWnd, hFloat), CRect(0, 0, 3 * kButtonCx + 2 * kMargin, cyTool));

    // Floating it again only moves its frame.
    m_pFrame->FloatControlBar(&tb2, CPoint(720, 130));
    EXPECT_EQ(::GetParent(::GetParent(tb2.m_hWnd)), hFloat);
    ::GetWindowRect(hFloat, &rectFloat);
    EXPECT_EQ(rectFloat.TopLeft(), CPoint(720, 130));
    int nFloats = 0;
    ::EnumThreadWindows(::GetCurrentThreadId(), CountFloatingFrames, reinterpret_cast<LPARAM>(&nFloats));
    EXPECT_EQ(nFloats, 1);
}

TEST_F(FrameFixture, DockingIntoSidesAndRows) {
    CToolBar &tb2 = m_pFrame->m_wndTool2;
    const int cyTool = kButtonCy + 2 * kMargin + 1;
    const int cyStatus = 1 + 2 * kMargin + GuiFontHeight() + 4;
    HWND hFloat = ::GetParent(::GetParent(tb2.m_hWnd));

    // On the right it stands as a column; the right dock bar lies between the top dock
    // bar and the status bar; its floating frame goes at the next message.
    m_pFrame->DockControlBar(&tb2, AFX_IDW_DOCKBAR_RIGHT);
    Pump();
    EXPECT_FALSE(::IsWindow(hFloat));
    EXPECT_FALSE(tb2.IsFloating());
    const int cxColumn = kButtonCx + 2 * kMargin;
    const int cyColumn = 3 * kButtonCy + 2 * kMargin + 1;
    CControlBar *pRight = DockBar(AFX_IDW_DOCKBAR_RIGHT);
    EXPECT_EQ(WindowRectIn(pRight->m_hWnd, m_hFrame),
              CRect(m_client.right - cxColumn, cyTool, m_client.right, m_client.bottom - cyStatus));
    EXPECT_EQ(WindowRectIn(tb2.m_hWnd, pRight->m_hWnd), CRect(0, 0, cxColumn, cyColumn));
    EXPECT_EQ(WindowRectIn(Pane()->m_hWnd, m_hFrame),
              CRect(0, cyTool, m_client.right - cxColumn, m_client.bottom - cyStatus));

    // Docked at a point in the top row it joins that row where it was put.
    CControlBar *pTop = DockBar(AFX_IDW_DOCKBAR_TOP);
    CRect rect(200, 0, 300, cyTool);
    pTop->ClientToScreen(&rect);
    m_pFrame->DockControlBar(&tb2, AFX_IDW_DOCKBAR_TOP, &rect);
    const int cxTool2 = 3 * kButtonCx + 2 * kMargin;
    EXPECT_EQ(WindowRectIn(tb2.m_hWnd, pTop->m_hWnd), CRect(200, 0, 200 + cxTool2, cyTool));
    EXPECT_EQ(WindowRectIn(pTop->m_hWnd, m_hFrame).Height(), cyTool);
    EXPECT_EQ(WindowRectIn(pRight->m_hWnd, m_hFrame).Width(), 0);

    // Put just above the bottom of the row, at the start, it makes a new row below.
    rect.SetRect(-2, cyTool - 2, -2 + cxTool2, 2 * cyTool - 2);
    pTop->ClientToScreen(&rect);
    m_pFrame->DockControlBar(&tb2, AFX_IDW_DOCKBAR_TOP, &rect);
    EXPECT_EQ(WindowRectIn(tb2.m_hWnd, pTop->m_hWnd), CRect(0, cyTool, cxTool2, 2 * cyTool));
    EXPECT_EQ(WindowRectIn(pTop->m_hWnd, m_hFrame), CRect(0, 0, m_client.right, 2 * cyTool));
    EXPECT_EQ(WindowRectIn(Pane()->m_hWnd, m_hFrame).top, 2 * cyTool);

    // A hidden bar gives its room back; shown again it takes it.
    m_pFrame->ShowControlBar(&tb2, FALSE, FALSE);
    EXPECT_EQ(WindowRectIn(pTop->m_hWnd, m_hFrame).Height(), cyTool);
    m_pFrame->ShowControlBar(&tb2, TRUE, FALSE);
    EXPECT_EQ(WindowRectIn(pTop->m_hWnd, m_hFrame).Height(), 2 * cyTool);

    // A bar may not dock on a side it did not enable.
    tb2.EnableDocking(CBRS_ALIGN_TOP);
    EXPECT_THROW(m_pFrame->DockControlBar(&tb2, AFX_IDW_DOCKBAR_LEFT), CNotSupportedException);
}

TEST_F(FrameFixture, FloatingFrameRedocksWhereTheBarCameFrom) {
    CToolBar &tb1 = m_pFrame->m_wndTool1;
    m_pFrame->FloatControlBar(&tb1, CPoint(300, 300));
    EXPECT_TRUE(tb1.IsFloating());
    EXPECT_EQ(tb1.m_nLastDockID, static_cast<UINT>(AFX_IDW_DOCKBAR_TOP));
    EXPECT_EQ(WindowRectIn(DockBar(AFX_IDW_DOCKBAR_TOP)->m_hWnd, m_hFrame).Height(), 0);
    HWND hFloat = ::GetParent(::GetParent(tb1.m_hWnd));
    // A double click on the caption docks it again.
    ::SendMessageA(hFloat, WM_NCLBUTTONDBLCLK, HTCAPTION, MAKELPARAM(310, 305));
    Pump();
    EXPECT_FALSE(tb1.IsFloating());
    EXPECT_EQ(::GetParent(tb1.m_hWnd), DockBar(AFX_IDW_DOCKBAR_TOP)->m_hWnd);
    EXPECT_FALSE(::IsWindow(hFloat));
    // Closing a floating frame hides its bars and gives their room back.
    m_pFrame->FloatControlBar(&tb1, CPoint(300, 300));
    hFloat = ::GetParent(::GetParent(tb1.m_hWnd));
    ::SendMessageA(hFloat, WM_CLOSE, 0, 0);
    EXPECT_FALSE(::IsWindowVisible(hFloat));
    EXPECT_FALSE(tb1.IsVisible());
}

// The floating frame takes its bar's title as caption; hidden and shown again behind
// its frame's back (the frame activated meanwhile), it comes up in front of the frame,
// and the frame activated again leaves it there.
TEST_F(FrameFixture, AFloatingFrameIsCaptionedAndStaysInFrontOfItsFrame) {
    CToolBar &tb2 = m_pFrame->m_wndTool2;
    m_pFrame->DockControlBar(&tb2, AFX_IDW_DOCKBAR_TOP);
    tb2.SetWindowText("Colours");
    m_pFrame->FloatControlBar(&tb2, CPoint(700, 100));
    HWND hFloat = ::GetParent(::GetParent(tb2.m_hWnd));
    char caption[64] = "";
    ::GetWindowTextA(hFloat, caption, sizeof caption);
    EXPECT_STREQ(caption, "Colours");
    auto inFront = [&] {
        for (HWND w = ::GetTopWindow(nullptr); w != nullptr; w = ::GetWindow(w, GW_HWNDNEXT)) {
            if (w == hFloat) return true;
            if (w == m_hFrame) return false;
        }
        return false;
    };
    m_pFrame->ShowControlBar(&tb2, FALSE, FALSE);
    ::SetWindowPos(m_hFrame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
    Pump();
    m_pFrame->ShowControlBar(&tb2, TRUE, FALSE);
    EXPECT_TRUE(::IsWindowVisible(hFloat));
    EXPECT_TRUE(inFront()) << "shown again";
    ::SetWindowPos(m_hFrame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOOWNERZORDER);
    ::SendMessageA(m_hFrame, WM_ACTIVATE, WA_ACTIVE, 0);
    Pump();
    EXPECT_TRUE(inFront()) << "the frame activated";
}

TEST_F(FrameFixture, StatusBarShowsTheMessageText) {
    CStatusBar &status = m_pFrame->m_wndStatus;
    struct Case {
        const char *label;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        const char *expected;
    } cases[] = {
        {"command prompt by id", WM_SETMESSAGESTRING, ID_CMD_RED, 0, "Paint the picture red"},
        {"idle prompt", WM_SETMESSAGESTRING, 0, 0, "Ready"},
        {"text", WM_SETMESSAGESTRING, 0, reinterpret_cast<LPARAM>("Working..."), "Working..."},
        {"prompt without a tip part", WM_SETMESSAGESTRING, ID_CMD_NOTIP, 0, "A prompt without a tip"},
        {"menu item selected", WM_MENUSELECT, MAKEWPARAM(ID_CMD_GREEN, MF_STRING),
         reinterpret_cast<LPARAM>(::GetMenu(m_hFrame)), "Paint the picture green"},
        {"menu closed", WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0, "Ready"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ::SendMessageA(m_hFrame, c.message, c.wParam, c.lParam);
        EXPECT_STREQ(status.GetPaneText(0), c.expected);
        char szText[128] = "";
        ::GetWindowTextA(status.m_hWnd, szText, sizeof(szText));
        EXPECT_STREQ(szText, c.expected);
    }
    m_pFrame->SetMessageText(ID_CMD_BLUE);
    EXPECT_STREQ(status.GetPaneText(0), "Paint the picture blue");
    EXPECT_EQ(m_pFrame->GetLastMessageId(), static_cast<UINT>(ID_CMD_BLUE));

    // Indicators: the text of their string; off when the key is off.
    EXPECT_STREQ(status.GetPaneText(1), "CAP");
    ::SendMessageA(status.m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
    BOOL bCaps = (::GetKeyState(VK_CAPITAL) & 1) != 0;
    EXPECT_EQ((status.GetPaneStyle(1) & SBPS_DISABLED) != 0, !bCaps);
}

TEST_F(FrameFixture, ToolbarTipsPutThePromptInTheStatusBar) {
    CToolBar &tb1 = m_pFrame->m_wndTool1;
    CRect rectButton;
    tb1.GetItemRect(3, &rectButton);  // blue, after the separator
    CPoint pt = rectButton.CenterPoint();
    tb1.ClientToScreen(&pt);
    CPoint ptCentre(-32768, -32768);
    CPoint ptClient = rectButton.CenterPoint();
    EXPECT_EQ(tb1.OnToolTipHitTest(ptClient, &ptCentre), static_cast<int>(ID_CMD_BLUE));
    EXPECT_EQ(ptCentre.x, pt.x);
    tb1.GetItemRect(2, &rectButton);
    EXPECT_EQ(tb1.OnToolTipHitTest(rectButton.CenterPoint(), nullptr), CLS_TOOL_NONE);  // the separator

    tb1.ShowTip(pt, ID_CMD_BLUE);
    CBarTipState *pState = CControlBar::GetTipState();
    ASSERT_NE(pState->pTipWnd, nullptr);
    char szTip[64] = "";
    ::GetWindowTextA(pState->pTipWnd->m_hWnd, szTip, sizeof(szTip));
    EXPECT_STREQ(szTip, "Blue");
    EXPECT_TRUE(::IsWindowVisible(pState->pTipWnd->m_hWnd));
    EXPECT_EQ(pState->nLastHit, static_cast<int>(ID_CMD_BLUE));
    EXPECT_EQ(pState->pTipBar, &tb1);
    EXPECT_STREQ(m_pFrame->m_wndStatus.GetPaneText(0), "Paint the picture blue");
    // Its centre lies on the button's centre.
    CRect rectTip;
    ::GetWindowRect(pState->pTipWnd->m_hWnd, &rectTip);
    EXPECT_NEAR(rectTip.left + rectTip.Width() / 2, pt.x, 1);

    CControlBar::DestroyTipWindow(TRUE, TRUE);
    EXPECT_EQ(pState->pTipWnd, nullptr);
    EXPECT_STREQ(m_pFrame->m_wndStatus.GetPaneText(0), "Ready");
    EXPECT_FALSE(pState->bTipsActive);

    // A command string without a tip part shows neither tip nor prompt.
    tb1.ShowTip(pt, ID_CMD_NOTIP);
    EXPECT_EQ(pState->pTipWnd, nullptr);
    EXPECT_STREQ(m_pFrame->m_wndStatus.GetPaneText(0), "Ready");
    CControlBar::DestroyTipWindow(TRUE, TRUE);
}

TEST_F(FrameFixture, ToolbarButtonsFollowTheCommandRoute) {
    CToolBar &tb1 = m_pFrame->m_wndTool1;
    // The idle update: red has handlers (view and frame), green the frame's, blue none.
    ::SendMessageA(tb1.m_hWnd, WM_IDLEUPDATECMDUI, TRUE, 0);
    EXPECT_EQ(tb1.GetButtonStyle(0) & TBBS_DISABLED, 0u);
    EXPECT_EQ(tb1.GetButtonStyle(1) & TBBS_DISABLED, 0u);
    EXPECT_NE(tb1.GetButtonStyle(3) & TBBS_DISABLED, 0u);

    auto click = [&](int nIndex) {
        CRect rect;
        tb1.GetItemRect(nIndex, &rect);
        CPoint pt = rect.CenterPoint();
        ::SendMessageA(tb1.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(pt.x, pt.y));
        ::SendMessageA(tb1.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(pt.x, pt.y));
        Pump();
    };
    g_log.clear();
    click(0);
    click(1);
    click(3);
    // The view answers before the frame; the disabled button sends nothing.
    ASSERT_EQ(g_log.size(), 2u);
    EXPECT_EQ(g_log[0], "view red");
    EXPECT_EQ(g_log[1], "frame green");

    // A press that leaves the button before the release is no click.
    g_log.clear();
    CRect rect;
    tb1.GetItemRect(0, &rect);
    ::SendMessageA(tb1.m_hWnd, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(rect.left + 3, rect.top + 3));
    EXPECT_NE(tb1.GetButtonStyle(0) & TBBS_PRESSED, 0u);
    ::SendMessageA(tb1.m_hWnd, WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(rect.right + 40, rect.top + 3));
    EXPECT_EQ(tb1.GetButtonStyle(0) & TBBS_PRESSED, 0u);
    ::SendMessageA(tb1.m_hWnd, WM_LBUTTONUP, 0, MAKELPARAM(rect.right + 40, rect.top + 3));
    Pump();
    EXPECT_TRUE(g_log.empty());

    // Menu commands are tested against their update handler too.
    ::SendMessageA(m_hFrame, WM_COMMAND, ID_CMD_OFF, 0);
    EXPECT_TRUE(g_log.empty());
}

TEST_F(FrameFixture, ScreenshotShowsBarsAndMessage) {
    m_pFrame->SetMessageText(ID_CMD_RED);
    ::RedrawWindow(m_hFrame, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    HWND hFloat = ::GetParent(::GetParent(m_pFrame->m_wndTool2.m_hWnd));
    ::RedrawWindow(hFloat, nullptr, nullptr,
                   RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW | RDW_FRAME);
    Pump();
    ::Sleep(100);
    Pump();

    // The whole scene from the screen, for a person to look at.
    testsupport::DibSurface screen(900, 560);
    HDC hScreen = ::GetDC(nullptr);
    ::BitBlt(screen.dc(), 0, 0, 900, 560, hScreen, 0, 0, SRCCOPY);
    ::ReleaseDC(nullptr, hScreen);
    EXPECT_TRUE(screen.saveBmp("frame.bmp"));

    testsupport::DibSurface client(m_client.Width(), m_client.Height());
    ASSERT_TRUE(testsupport::CaptureWindow(m_hFrame, client));
    // The toolbar's images: red, green, then blue after the separator, each centred in
    // its button cell.
    const int yImage = kMargin + (kButtonCy - 15) / 2 + 7;
    const int x0 = kMargin + (kButtonCx - 16) / 2 + 8;
    EXPECT_EQ(client.pixel(x0, yImage), RGB(255, 0, 0));
    EXPECT_EQ(client.pixel(x0 + kButtonCx, yImage), RGB(0, 160, 0));
    EXPECT_EQ(client.pixel(x0 + 2 * kButtonCx + kSeparator, yImage), RGB(0, 0, 255));
    // The view's colour in the middle.
    EXPECT_EQ(client.pixel(m_client.Width() / 2, m_client.Height() / 2), RGB(255, 255, 0));
    // The message text is drawn in the first pane in the text colour.
    CRect rectPane;
    m_pFrame->m_wndStatus.GetItemRect(0, &rectPane);
    CRect rectStatus = WindowRectIn(m_pFrame->m_wndStatus.m_hWnd, m_hFrame);
    rectPane.OffsetRect(rectStatus.TopLeft());
    int nText = client.count(::GetSysColor(COLOR_BTNTEXT), rectPane.left, rectPane.top, rectPane.left + 150,
                             rectPane.bottom);
    EXPECT_GT(nText, 40);

    // The floating toolbar's red image in its frame.
    testsupport::DibSurface floatClient(200, 40);
    ASSERT_TRUE(testsupport::CaptureWindow(hFloat, floatClient));
    EXPECT_EQ(floatClient.pixel(x0, yImage), RGB(255, 0, 0));
}

// MDI -------------------------------------------------------------------------------------------

class MdiFixture : public ::testing::Test {
protected:
    void SetUp() override {
        g_log.clear();
        m_pApp = new HelpApp;
        AfxWinInit(::GetModuleHandleA(nullptr), nullptr, nullptr, SW_SHOW);
        m_pMain = new CMDIFrameWnd;
        ASSERT_TRUE(m_pMain->LoadFrame(IDR_MDIFRAME));
        m_hMain = m_pMain->m_hWnd;
        m_pApp->m_pMainWnd = m_pMain;
        ShowNoActivate(m_pMain, 30, 30, 600, 400);
        m_pTemplate = new CMultiDocTemplate(IDR_MDIDOC, RUNTIME_CLASS(TestDoc), RUNTIME_CLASS(CMDIChildWnd),
                                            RUNTIME_CLASS(TestView));
        AfxGetDocManager()->AddDocTemplate(m_pTemplate);
    }
    void TearDown() override {
        AfxGetDocManager()->CloseAllDocuments(FALSE);
        m_pApp->m_pMainWnd = nullptr;
        if (::IsWindow(m_hMain)) ::DestroyWindow(m_hMain);
        Pump();
        AfxDeleteDocManager();
        delete m_pApp;
        // The quit a closing main window posts must not reach the next test.
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
        }
    }

    HelpApp *m_pApp = nullptr;
    CMDIFrameWnd *m_pMain = nullptr;
    HWND m_hMain = nullptr;
    CMultiDocTemplate *m_pTemplate = nullptr;
};

TEST_F(MdiFixture, ChildrenShareTheTemplateMenuAndTitle) {
    HMENU hFrameMenu = ::GetMenu(m_hMain);
    ASSERT_NE(hFrameMenu, nullptr);
    EXPECT_EQ(m_pMain->GetWindowMenuPopup(hFrameMenu), ::GetSubMenu(hFrameMenu, 1));
    EXPECT_NE(m_pMain->m_hWndMDIClient, nullptr);
    EXPECT_EQ(::GetDlgCtrlID(m_pMain->m_hWndMDIClient), static_cast<int>(AFX_IDW_PANE_FIRST));

    CDocument *pDoc1 = m_pTemplate->OpenDocumentFile(nullptr);
    ASSERT_NE(pDoc1, nullptr);
    EXPECT_EQ(g_docsAlive, 1);
    EXPECT_STREQ(pDoc1->GetTitle(), "Sheet1");
    CMDIChildWnd *pChild = m_pMain->MDIGetActive();
    ASSERT_NE(pChild, nullptr);
    EXPECT_EQ(::GetMenu(m_hMain), m_pTemplate->m_hMenuShared);
    char szTitle[128];
    ::GetWindowTextA(m_hMain, szTitle, sizeof(szTitle));
    EXPECT_STREQ(szTitle, "MDI Test - Sheet1");
    ::GetWindowTextA(pChild->m_hWnd, szTitle, sizeof(szTitle));
    EXPECT_STREQ(szTitle, "Sheet1");
    EXPECT_EQ(m_pMain->GetActiveDocument(), pDoc1);

    // Commands to the MDI frame reach the active child's view.
    ::SendMessageA(m_hMain, WM_COMMAND, ID_CMD_RED, 0);
    ASSERT_EQ(g_log.size(), 1u);
    EXPECT_EQ(g_log[0], "view red");

    // A second window on the same document: both titles carry a number.
    m_pMain->SendMessage(WM_COMMAND, ID_WINDOW_NEW);
    CMDIChildWnd *pChild2 = m_pMain->MDIGetActive();
    ASSERT_NE(pChild2, nullptr);
    EXPECT_NE(pChild2, pChild);
    EXPECT_EQ(pDoc1->GetViewCount(), 2);
    ::GetWindowTextA(pChild2->m_hWnd, szTitle, sizeof(szTitle));
    EXPECT_STREQ(szTitle, "Sheet1:2");
    ::GetWindowTextA(pChild->m_hWnd, szTitle, sizeof(szTitle));
    EXPECT_STREQ(szTitle, "Sheet1:1");

    // Closing one window keeps the document; closing the last closes it.
    ::SendMessageA(pChild2->m_hWnd, WM_CLOSE, 0, 0);
    Pump();
    EXPECT_EQ(g_docsAlive, 1);
    EXPECT_EQ(pDoc1->GetViewCount(), 1);
    ::GetWindowTextA(pChild->m_hWnd, szTitle, sizeof(szTitle));
    EXPECT_STREQ(szTitle, "Sheet1");
    CDocument *pDoc2 = m_pTemplate->OpenDocumentFile(nullptr);
    ASSERT_NE(pDoc2, nullptr);
    EXPECT_STREQ(pDoc2->GetTitle(), "Sheet2");
    EXPECT_EQ(m_pTemplate->GetDocumentCount(), 2);
    AfxGetDocManager()->CloseAllDocuments(FALSE);
    Pump();
    EXPECT_EQ(g_docsAlive, 0);
    EXPECT_EQ(m_pMain->MDIGetActive(), nullptr);
    // With no child the frame's own menu and title return.
    EXPECT_EQ(::GetMenu(m_hMain), hFrameMenu);
    ::GetWindowTextA(m_hMain, szTitle, sizeof(szTitle));
    EXPECT_STREQ(szTitle, "MDI Test");
}

TEST_F(MdiFixture, HelpCommandsCallTheApplicationsHelp) {
    struct Case {
        const char *label;
        UINT nID;
        DWORD_PTR dwData;
        UINT nCmd;
    } cases[] = {
        {"help index", ID_HELP_INDEX, 0, HELP_INDEX},
        {"default help", ID_DEFAULT_HELP, 0, HELP_INDEX},
        {"help on help", ID_HELP_USING, 0, HELP_HELPONHELP},
        {"help on the frame", ID_HELP, HID_BASE_RESOURCE + IDR_MDIFRAME, HELP_CONTEXT},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        m_pApp->m_help.clear();
        ::SendMessageA(m_hMain, WM_COMMAND, c.nID, 0);
        ASSERT_EQ(m_pApp->m_help.size(), 1u);
        EXPECT_EQ(m_pApp->m_help[0].first, c.dwData);
        EXPECT_EQ(m_pApp->m_help[0].second, c.nCmd);
    }
}

}  // namespace
