// Toolbar tooltips and status prompts, and flyout bars, on a shown frame with a status
// bar under Xvfb: the real pointer rests, moves, clicks and types (SendInput); the
// tooltip timer's settings are recorded along a scripted path instead of waited for;
// tips, prompts and flyouts are read back from their windows.
#include "testsupport/toolbartest.h"

#include <algorithm>
#include <set>
#include <string>

#include "testsupport/controlhost.h"
#include "classlib/classlib.h"
#include "ui/framework/wflyout.h"
#include "ui/framework/wframe.h"
#include "ui/framework/wprodinfo.h"
#include "ui/framework/wtooltip.h"

namespace {

using namespace tbtest;
using namespace tbtest::loop;
using controlhost::Button;
using controlhost::Key;

const UINT kLong = kVertical;  // its prompt and tip pass every buffer

// Client coordinates of the desktop window equal screen coordinates, so passing it lets MoveTo
// take a screen point unchanged.
bool MoveToScreen(CPoint pt) { return controlhost::MoveTo(::GetDesktopWindow(), pt.x, pt.y); }

// Samples the key-up count before the key is sent, then pumps until it rises, so whatever the
// application does on the key has happened before the caller looks. An ASSERT that fails here
// leaves just this helper, not the test.
void Tap(WORD vk) {
    int ups = g_keyUps;
    ASSERT_TRUE(Key(vk, true));
    ASSERT_TRUE(Key(vk, false));
    EXPECT_TRUE(PumpUntil([&] { return g_keyUps > ups; }));
}

// The shown tip's text, or "" when no tip shows.
std::string TipText() {
    // The lock is held while the state and its tip window are read, because the tip state is
    // shared by all control bars.
    CBarTipLock lock;
    CBarTipState *pState = CControlBar::GetTipState();
    // A tip window that exists but is hidden counts as no tip.
    if (pState->pTipWnd == nullptr || !::IsWindowVisible(pState->pTipWnd->m_hWnd)) return "";
    // Larger than the 79 characters the placement test expects of its long tip, so a shorter text
    // is the tip's own cut and not this buffer's.
    char sz[256] = "";
    ::GetWindowTextA(pState->pTipWnd->m_hWnd, sz, sizeof(sz));
    return sz;
}

// Unlike TipText this does not ask whether the tip is visible, so a caller should have seen a text
// first.
CRect TipRect() {
    CBarTipLock lock;
    CRect rc;
    CBarTipState *pState = CControlBar::GetTipState();
    if (pState->pTipWnd != nullptr) ::GetWindowRect(pState->pTipWnd->m_hWnd, &rc);
    return rc;
}

// The tests' main frame. It notes the toolbar commands as they arrive, before the message map sees
// them; the map gives each of these commands an empty handler, so the library's command routing
// finds one in the frame.
class TipFrame : public WNorvaSDIFrameWnd {
public:
    std::vector<Command> m_commands;
    void OnAny() {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // The low word is the command id and the high word the notification code. The range is
        // inclusive and relies on kFrameRow being the lowest and kOther the highest id of
        // interest; other commands pass through unrecorded.
        if (message == WM_COMMAND && LOWORD(wParam) >= kFrameRow && LOWORD(wParam) <= kOther)
            m_commands.push_back({wParam, lParam});
        return WNorvaSDIFrameWnd::WindowProc(message, wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(TipFrame, WNorvaSDIFrameWnd)
ON_COMMAND(kPlain, OnAny)
ON_COMMAND(kOther, OnAny)
ON_COMMAND(kFrameRow, OnAny)
ON_COMMAND(kLong, OnAny)
ON_COMMAND(kLinked, OnAny)
ON_COMMAND(kFlyout, OnAny)
END_MESSAGE_MAP()

// A combo box with its window, as the application's are.
class WindowCombo : public WNorvaToolBarCombo {
public:
    // The window is made on the first attach and kept on later ones. A failed creation returns 0
    // without calling the base. The height of 120 includes the drop-down list.
    int Attach(WNorvaToolBar *pToolBar, BOOL bHorizontal, UINT nHorzCommand, UINT nVertCommand, int nImageRow,
               int nImageIndex, int x, int y) override {
        if (m_hWnd == nullptr &&
            !Create(WS_CHILD | WS_VSCROLL | CBS_DROPDOWN, CRect(0, 0, 100, 120), pToolBar, nHorzCommand))
            return 0;
        return WNorvaToolBarCombo::Attach(pToolBar, bHorizontal, nHorzCommand, nVertCommand, nImageRow,
                                          nImageIndex, x, y);
    }
};

// Keeps the relayed codes (a repeat of the same code once) and the timer settings.
class Recorder : public WToolTipRecorder {
public:
    std::vector<int> m_codes;
    std::vector<UINT> m_timers;
    // Successive equal codes collapse but a return is kept: 0, 0, -2, 0 is recorded as 0, -2, 0.
    // The number of mouse messages the system delivers for a move therefore does not matter.
    void OnRelay(WNorvaToolBar *, UINT, int nCode) override {
        if (m_codes.empty() || m_codes.back() != nCode) m_codes.push_back(nCode);
    }
    // Timer settings are not merged, so setting the same time twice shows as two entries.
    void OnTimerSet(WNorvaToolBar *, UINT nElapse) override { m_timers.push_back(nElapse); }
    void Clear() {
        m_codes.clear();
        m_timers.clear();
    }
};

// The fixture for the tooltip tests: a shown frame with a status bar and docking on, the idle
// prompt in place and no tip left from an earlier test. The frame must have docking enabled before
// MakeBar docks a bar in it.
class TipFlyTest : public ::testing::Test {
protected:
    void SetUp() override {
        StartTestToolBarSystem();
        m_pFrame = new TipFrame;
        ASSERT_TRUE(m_pFrame->Create(nullptr, "Tips", WS_OVERLAPPEDWINDOW, CRect(40, 40, 640, 440)));
        ASSERT_TRUE(m_status.Create(m_pFrame));
        static const UINT indicators[] = {ID_SEPARATOR};
        ASSERT_TRUE(m_status.SetIndicators(indicators, 1));
        m_pFrame->EnableDocking(CBRS_ALIGN_ANY);
        m_pList = AttachToolBarList(m_pFrame);
        m_pFrame->ShowWindow(SW_SHOW);
        m_pFrame->UpdateWindow();
        ::SetForegroundWindow(m_pFrame->m_hWnd);
        m_pFrame->SetFocus();
        // Puts the idle prompt in the status bar, the "Ready" that the tests compare with when no
        // button's prompt is due.
        m_pFrame->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
        Settle();
    }
    /* Lets the display's focus events of the activation arrive before the input does:
     * a late one would take the activation back from a flyout. */
    static void Settle() {
        // Ten rounds of pumping and 20 ms of sleep give late events at least 200 ms to arrive.
        for (int i = 0; i < 10; ++i) {
            Pump();
            ::Sleep(20);
        }
    }
    void TearDown() override {
        // The recorders are locals of the test bodies and are gone by the time this runs, so the
        // hook is cleared before anything below can relay a message.
        WSetToolTipRecorder(nullptr);
        // The switch outlives a test; one test turns it off.
        WSetToolTipsEnabled(1);
        Key(VK_MENU, false);
        ::ReleaseCapture();
        WNorvaToolBar::CloseFlyout();
        CControlBar::DestroyTipWindow(TRUE, TRUE);
        {
            CBarTipLock lock;
            CBarTipState *pState = CControlBar::GetTipState();
            // The tip state is static and outlives the frame. A last hit or a bar pointer left in
            // it would refer to a toolbar that goes with this frame, and the next test would start
            // from it.
            pState->nLastHit = -1;
            pState->pTipBar = nullptr;
        }
        Pump();
        EndToolBarFrame(m_pFrame);
    }
    /* A toolbar of the frame docked on top with the commands. */
    WNorvaToolBar *MakeBar(std::initializer_list<UINT> commands, int id = 1, BOOL bShown = TRUE) {
        // Checks here use EXPECT because an ASSERT cannot be used in a function that returns a
        // value. The bar stays with the frame; no test deletes it.
        WNorvaToolBar *pBar = new WNorvaToolBar;
        EXPECT_TRUE(pBar->Create(m_pFrame, id, bShown ? WTOOLBAR_STYLE_VISIBLE : WTOOLBAR_STYLE_HIDDEN));
        pBar->EnableDocking(CBRS_ALIGN_ANY);
        std::vector<UINT> v(commands);
        pBar->SetItems(v.data(), static_cast<int>(v.size()));
        DockFrameToolBar(m_pFrame, pBar, AFX_IDW_DOCKBAR_TOP, nullptr);
        // The items get their places from the layout, so ScreenCentre gives useful points only
        // after this.
        m_pFrame->RecalcLayout();
        Pump();
        return pBar;
    }
    // The point holds until the frame moves or is laid out again; the placement test therefore
    // asks anew for each case.
    static CPoint ScreenCentre(WToolItem *pItem) {
        RECT rc;
        pItem->GetRect(&rc);
        CPoint pt((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
        pItem->m_pToolBar->ClientToScreen(&pt);
        return pt;
    }
    std::string Status() { return std::string(m_status.GetPaneText(0)); }
    // Pumps first, so that commands still waiting in the queue reach the frame, then returns a
    // copy that later messages cannot change.
    std::vector<Command> Commands() {
        Pump();
        return m_pFrame->m_commands;
    }
    // Hands the toolbar its tooltip timer message directly. The send returns after it has been
    // handled, so a test can check the result at once without waiting for the real timer.
    void Tick(WNorvaToolBar *pBar) { pBar->SendMessage(WM_TIMER, CLS_IDT_TOOLTIP, 0); }

    TipFrame *m_pFrame = nullptr;
    ToolBarList *m_pList = nullptr;
    CStatusBar m_status;
};

// Tooltips ---------------------------------------------------------------------------------------

TEST_F(TipFlyTest, RestingShowsTipAndPromptANeighbourFollowsAKeyOrClickRemovesThem) {
    // This test lets the real timer run: each PumpUntil waits until the tip appears by itself. The
    // scripted test below checks the times.
    WNorvaToolBar *pBar = MakeBar({kPlain, kOther, kFrameRow});
    ASSERT_TRUE(MoveToScreen(ScreenCentre(pBar->GetItem(0))));
    EXPECT_TRUE(PumpUntil([] { return TipText() == "Plain"; }));
    EXPECT_EQ(Status(), "Run the plain command");

    ASSERT_TRUE(MoveToScreen(ScreenCentre(pBar->GetItem(1))));
    EXPECT_TRUE(PumpUntil([] { return TipText() == "Other"; }));
    EXPECT_EQ(Status(), "Run the other command");

    // A key, with the focus in the frame, ends the tip and puts the idle prompt back.
    Tap('A');
    EXPECT_EQ(TipText(), "");
    EXPECT_EQ(Status(), "Ready");

    // The next button shows its tip again; a click ends it.
    ASSERT_TRUE(MoveToScreen(ScreenCentre(pBar->GetItem(2))));
    EXPECT_TRUE(PumpUntil([] { return TipText() == "First"; }));
    // Taken before the press, so that the wait below ends with this click's release and not with
    // an earlier one.
    int ups = g_lButtonUps;
    ASSERT_TRUE(Button(true));
    ASSERT_TRUE(Button(false));
    EXPECT_TRUE(PumpUntil([&] { return g_lButtonUps > ups; }));
    EXPECT_EQ(TipText(), "");
    EXPECT_EQ(Status(), "Ready");
    std::vector<Command> got = Commands();
    ASSERT_EQ(got.size(), 1u);
    // A toolbar button's command carries 1 in the high word.
    EXPECT_EQ(got[0].wParam, MAKEWPARAM(kFrameRow, 1));
}

TEST_F(TipFlyTest, AScriptedPathSetsTheTimerAsTheTableSays) {
    WNorvaToolBar *pBar = MakeBar({kPlain, kOther});
    Recorder rec;
    WSetToolTipRecorder(&rec);
    CPoint ptA = ScreenCentre(pBar->GetItem(0)), ptB = ScreenCentre(pBar->GetItem(1));
    CRect rcClient;
    m_pFrame->GetClientRect(&rcClient);
    // The middle of the frame's client area, well below the toolbar docked on top.
    CPoint ptAway = rcClient.CenterPoint();
    m_pFrame->ClientToScreen(&ptAway);
    enum Action { kMove, kTick };
    // One step and what must follow it. Read as a path: resting on A sets 600 ms, the tick that
    // shows the tip sets 200, moving on to B while tips are active takes the old tip away and sets
    // just 50, and a tick with the pointer off the bar relays -2, sets no timer and ends the
    // active state.
    struct Step {
        const char *label;
        Action action;
        CPoint pt;
        std::vector<int> codes;
        std::vector<UINT> timers;
        const char *tip;
        BOOL active;
    } steps[] = {
        {"rest on A", kMove, ptA, {0}, {600}, "", FALSE},
        {"first tick shows", kTick, ptA, {0}, {200}, "Plain", TRUE},
        {"next button", kMove, ptB, {0}, {50}, "", TRUE},
        {"its tick shows", kTick, ptB, {0}, {200}, "Other", TRUE},
        {"resting tick refreshes", kTick, ptB, {0}, {200}, "Other", TRUE},
        {"leaving the toolbar resets", kTick, ptAway, {-2}, {}, "", FALSE},
    };
    for (const Step &s : steps) {
        SCOPED_TRACE(s.label);
        rec.Clear();
        ASSERT_TRUE(MoveToScreen(s.pt));
        Pump();
        if (s.action == kTick) {
            // The move of a tick step may relay codes and set the timer too. Clearing again leaves
            // just what the tick caused for the comparison.
            rec.Clear();
            Tick(pBar);
        }
        EXPECT_EQ(rec.m_codes, s.codes);
        EXPECT_EQ(rec.m_timers, s.timers);
        EXPECT_EQ(TipText(), s.tip);
        // Taken after TipText, which uses a lock of its own, and released at the end of each step,
        // before the next one pumps messages.
        CBarTipLock lock;
        EXPECT_EQ(CControlBar::GetTipState()->bTipsActive, s.active);
    }
    EXPECT_EQ(Status(), "Ready");
}

TEST_F(TipFlyTest, WithTheSwitchOffThePromptComesWithoutATip) {
    WNorvaToolBar *pBar = MakeBar({kPlain, kOther});
    Recorder rec;
    WSetToolTipRecorder(&rec);
    WSetToolTipsEnabled(0);
    ASSERT_TRUE(MoveToScreen(ScreenCentre(pBar->GetItem(1))));
    Pump();
    Tick(pBar);
    // The same 600 and 200 as with tips on: the switch keeps the tip window away but leaves the
    // timer and the prompt alone.
    EXPECT_EQ(rec.m_timers, (std::vector<UINT>{600, 200}));
    EXPECT_EQ(TipText(), "");
    EXPECT_EQ(Status(), "Run the other command");
}

TEST_F(TipFlyTest, NoTipWhileTheFocusIsInAToolbarComboBox) {
    WNorvaToolBar *pBar = MakeBar({kPlain});
    WindowCombo *pCombo = new WindowCombo;
    ASSERT_TRUE(pCombo->Attach(pBar, TRUE, kCombo, 0, 0, 0, 0, 0));
    // Going in at index 0 moves the plain button to index 1, which is the item the pointer rests
    // on below.
    pBar->m_items.InsertAt(0, static_cast<WToolItem *>(pCombo));
    pBar->RecalcLayouts();
    m_pFrame->RecalcLayout();
    Pump();
    pCombo->TakeFocus();
    Pump();
    // Checks the precondition. The focus may sit in the combo box's own edit control, and IsChild
    // accepts such a deeper descendant as well.
    ASSERT_TRUE(::IsChild(pBar->m_hWnd, ::GetFocus()));
    Recorder rec;
    WSetToolTipRecorder(&rec);
    ASSERT_TRUE(MoveToScreen(ScreenCentre(pBar->GetItem(1))));
    Pump();
    Tick(pBar);
    // With the focus in the combo box the button under the pointer relays -6 instead of 0, and
    // neither timer, tip nor prompt follows.
    EXPECT_EQ(rec.m_codes, std::vector<int>{-6});
    EXPECT_TRUE(rec.m_timers.empty());
    EXPECT_EQ(TipText(), "");
    EXPECT_EQ(Status(), "Ready");
}

TEST_F(TipFlyTest, TipsArePlacedBelowThePointerAndKeptOnTheScreen) {
    WNorvaToolBar *pBar = MakeBar({kPlain, kLong, kNoNewline});
    const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    // The tip's distances are fractions of this. With a cursor 32 pixels high b is 160, so the tip
    // starts b / 4 = 40 pixels below the pointer.
    const int b = 5 * ::GetSystemMetrics(SM_CYCURSOR);
    // The full text has 25 repeats and 299 characters; 255 of them remain, which is 21 whole
    // repeats of 12 and then "Lon".
    const std::string longPrompt = std::string(("Long prompt Long prompt Long prompt Long prompt Long prompt "
                                                "Long prompt Long prompt Long prompt Long prompt Long prompt "
                                                "Long prompt Long prompt Long prompt Long prompt Long prompt "
                                                "Long prompt Long prompt Long prompt Long prompt Long prompt "
                                                "Long prompt Long prompt Long prompt Long prompt Long prompt"))
                                         .substr(0, 255);
    // Eleven repeats make 98 characters; the 79 that remain are eight repeats of 9 and then "Long
    // ti".
    const std::string longTip = std::string("Long tip Long tip Long tip Long tip Long tip Long tip Long tip "
                                            "Long tip Long tip Long tip Long tip").substr(0, 79);
    struct Case {
        const char *label;
        CPoint frameAt;  // screen
        int item;
        const char *tip;     // null: the long tip, cut to the buffer
        const char *prompt;  // null: the long prompt, cut to its bound
        bool right, bottom;  // the edge that moves it
    } cases[] = {
        {"in the open", {40, 40}, 0, "Plain", "Run the plain command", false, false},
        {"a long text is cut to its buffers", {40, 40}, 1, nullptr, nullptr, false, false},
        {"at the right edge", {cx - 30, 40}, 0, "Plain", "Run the plain command", true, false},
        {"at the bottom edge", {40, cy - 60}, 0, "Plain", "Run the plain command", false, true},
        {"at both", {cx - 30, cy - 60}, 0, "Plain", "Run the plain command", true, true},
        {"no newline: neither", {40, 40}, 2, "", "Ready", false, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Moves the whole frame, so that the button itself, and with it the tip, comes close to
        // the edge under test.
        m_pFrame->SetWindowPos(nullptr, c.frameAt.x, c.frameAt.y, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
        // Restores the idle prompt. Without it the last case, which expects no prompt, would find
        // the one of the case before.
        m_pFrame->SendMessage(WM_SETMESSAGESTRING, AFX_IDS_IDLEMESSAGE);
        Pump();
        CPoint pt = ScreenCentre(pBar->GetItem(c.item));
        // Called directly with the point and the id, so neither the pointer nor the timer plays a
        // part.
        pBar->ShowToolTip(pt, static_cast<int>(pBar->GetItem(c.item)->GetId()));
        EXPECT_EQ(TipText(), c.tip != nullptr ? std::string(c.tip) : longTip);
        EXPECT_EQ(Status(), c.prompt != nullptr ? std::string(c.prompt) : longPrompt);
        if (TipText() != "") {
            CRect rc = TipRect();
            int x = pt.x, y = pt.y + b / 4;
            // The case reaches the edge it is meant to.
            EXPECT_EQ(x + rc.Width() > cx, c.right);
            // Checks the case itself: a tip that would fit where the case means it not to, or the
            // reverse, fails here and not just in the position below.
            EXPECT_EQ(y + rc.Height() > cy, c.bottom);
            // At the right edge the tip slides left until it ends at the edge.
            if (c.right) x = cx - rc.Width();
            // At the bottom it goes above the pointer. With b = 160 and the pointer at 700, y is
            // 740 and becomes 740 - (height + 20 + 40), so the tip's lower edge is at 680, b / 8
            // above the pointer.
            if (c.bottom) y -= rc.Height() + b / 8 + b / 4;
            EXPECT_EQ(rc.left, x);
            EXPECT_EQ(rc.top, y);
            EXPECT_EQ(rc.right <= cx, true);
            EXPECT_EQ(rc.right == cx, c.right);
            EXPECT_EQ(rc.bottom < pt.y, c.bottom);  // above the pointer
        }
        CControlBar::DestroyTipWindow(TRUE, TRUE);
        CBarTipLock lock;
        // Each case starts as if no bar had shown a tip.
        CControlBar::GetTipState()->pTipBar = nullptr;
    }
}

// Flyout bars ------------------------------------------------------------------------------------

class FlyoutTest : public TipFlyTest {
protected:
    void SetUp() override {
        TipFlyTest::SetUp();
        static const UINT kFly[] = {kPlain, kOther, kFrameRow};
        // The toolbar that the flyout button opens, under id 500. Its item 0 is the plain button
        // and item 1 the other one, which the tests below rely on.
        AddToolBarDefinition("Flyout", 500, kFly, 3, 0, nullptr, 0x7FFFFFFF);
    }
    // Alternates the two commands: 5 gives plain, other, plain, other, plain.
    static std::vector<UINT> Buttons(int n) {
        std::vector<UINT> v;
        for (int i = 0; i < n; ++i) v.push_back(i % 2 ? kOther : kPlain);
        return v;
    }
    // Counts the different left edges; buttons standing below one another share one.
    static int Columns(WNorvaToolBar *pBar) {
        std::set<int> xs;
        for (int i = 0; i < pBar->GetItemCount(); ++i) {
            RECT rc;
            pBar->GetItem(i)->GetRect(&rc);
            xs.insert(rc.left);
        }
        return static_cast<int>(xs.size());
    }
    // The parent frame of a floating bar is the small frame it floats in, not the main frame.
    static CWnd *FloatOf(WNorvaToolBar *pBar) { return pBar->GetParentFrame(); }
    /* The open flyout after a click on the flyout button (the bar's first item). */
    WNorvaToolBar *ClickOpen(WNorvaToolBar *pBar) {
        Settle();
        int ups = g_lButtonUps;
        EXPECT_TRUE(MoveToScreen(ScreenCentre(pBar->GetItem(0))));
        // The move has to be handled before the press, so that the bar knows which button the
        // pointer is on.
        Pump();
        EXPECT_TRUE(Button(true));
        EXPECT_TRUE(Button(false));
        EXPECT_TRUE(PumpUntil([&] { return g_lButtonUps > ups; }));
        // A press and release on the flyout button itself leaves the flyout open. The result may
        // be null, so callers check it.
        return WNorvaToolBar::GetOpenFlyout();
    }
};

TEST_F(FlyoutTest, ColumnsAndWidthFollowTheButtonCountAndTheSide) {
    WNorvaToolBar *pBar = MakeBar({kFlyout, kPlain});
    auto *pOwner = static_cast<WToolFlyoutItem *>(pBar->GetItem(0));
    // The expected widths are 12 plus the columns times 24, 32 or 40 for mode 0, 1 or 2: two
    // columns in mode 0 give 60, two in mode 1 give 76 and four in mode 2 give 172.
    struct Case {
        const char *label;
        BOOL horizontal;
        int mode, count, columns, width;
    } cases[] = {
        {"14 from a horizontal bar", TRUE, 0, 14, 2, 60},
        {"9 from a vertical bar", FALSE, 0, 9, 3, 84},
        {"14 in the middle size", TRUE, 1, 14, 2, 76},
        {"5 from a horizontal bar", TRUE, 0, 5, 1, 36},
        {"17 from a vertical bar in the large size", FALSE, 2, 17, 4, 172},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        std::vector<UINT> v = Buttons(c.count);
        // Pressed first, so that the check after closing shows that closing released the button.
        pOwner->SetPressed(TRUE);
        WFlyoutBar *pFly = pBar->OpenFlyout(pOwner, 200, 200, 500, c.horizontal, c.mode, "Flyout", v.data(), c.count);
        ASSERT_NE(pFly, nullptr);
        EXPECT_EQ(WNorvaToolBar::GetOpenFlyout(), pFly);
        EXPECT_EQ(WNorvaToolBar::GetOpenFlyoutOwner(), pOwner);
        EXPECT_EQ(pFly->m_nFloatingWidth, c.width);
        EXPECT_EQ(Columns(pFly), c.columns);
        EXPECT_EQ(pFly->GetItemCount(), c.count);
        EXPECT_EQ(pFly->m_nDefinitionId, 500);
        EXPECT_TRUE(pFly->m_bPressCapture);
        EXPECT_EQ(pFly->GetOwner(), m_pFrame);
        CString strTitle;
        pFly->GetWindowText(strTitle);
        EXPECT_STREQ(strTitle, "Flyout");
        // Never listed; floated captionless and topmost, and shown.
        EXPECT_EQ(std::count(m_pList->GetData(), m_pList->GetData() + m_pList->GetSize(), pFly), 0);
        CWnd *pFloat = FloatOf(pFly);
        ASSERT_NE(pFloat, nullptr);
        EXPECT_NE(pFloat, m_pFrame);
        EXPECT_TRUE(pFloat->GetExStyle() & WS_EX_TOPMOST);
        EXPECT_FALSE(pFloat->GetStyle() & WS_CAPTION);
        EXPECT_TRUE(::IsWindowVisible(pFly->m_hWnd));
        // The handle is kept because the frame object must not be used once the flyout is closed.
        HWND hFloat = pFloat->m_hWnd;
        WNorvaToolBar::CloseFlyout();
        EXPECT_EQ(WNorvaToolBar::GetOpenFlyout(), nullptr);
        EXPECT_EQ(WNorvaToolBar::GetOpenFlyoutOwner(), nullptr);
        EXPECT_FALSE(::IsWindow(hFloat));
        EXPECT_FALSE(pOwner->IsDown());
    }
    // Without buttons nothing opens beside a vertical bar.
    EXPECT_EQ(pBar->OpenFlyout(pOwner, 200, 200, 500, FALSE, 0, "Flyout", nullptr, 0), nullptr);
    EXPECT_EQ(WNorvaToolBar::GetOpenFlyout(), nullptr);
}

TEST_F(FlyoutTest, AtTheScreenEdgesItOpensAboveOrOnTheOtherSide) {
    WNorvaToolBar *pBar = MakeBar({kFlyout});
    auto *pOwner = static_cast<WToolFlyoutItem *>(pBar->GetItem(0));
    const int cx = ::GetSystemMetrics(SM_CXSCREEN), cy = ::GetSystemMetrics(SM_CYSCREEN);
    // The extent of the flyout button that the flyout must clear when it opens on the other side.
    const int e = 24;
    std::vector<UINT> v = Buttons(9);
    struct Case {
        const char *label;
        BOOL horizontal;
        CPoint at;
        bool right, bottom;
    } cases[] = {
        {"below a horizontal bar", TRUE, {200, 200}, false, false},
        {"at the bottom it opens above", TRUE, {200, cy - 10}, false, true},
        {"at the right it ends at the edge", TRUE, {cx - 10, 200}, true, false},
        {"beside a vertical bar at the right it opens left", FALSE, {cx - 10, 200}, true, false},
        {"beside a vertical bar at the bottom it ends at the edge", FALSE, {200, cy - 10}, false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        WFlyoutBar *pFly = pBar->OpenFlyout(pOwner, c.at.x, c.at.y, 500, c.horizontal, 0, "Flyout", v.data(), 9);
        ASSERT_NE(pFly, nullptr);
        CSize size = pFly->CalcLayoutSize(WDOCK_FLOATING);
        CRect rc;
        FloatOf(pFly)->GetWindowRect(&rc);
        int x = c.at.x, y = c.at.y;
        // Along the bar the flyout slides back to the screen edge; across the bar it jumps over
        // the button. From a horizontal bar at cy - 10 the top becomes cy - 34 - height, while
        // from a vertical bar it is cy - height.
        if (c.right) x = c.horizontal ? cx - size.cx : x - e - size.cx;
        if (c.bottom) y = c.horizontal ? y - e - size.cy : cy - size.cy;
        EXPECT_EQ(rc.TopLeft(), CPoint(x, y));
        WNorvaToolBar::CloseFlyout();
    }
}

TEST_F(FlyoutTest, DraggingFromTheFlyoutButtonIntoItAndReleasingPostsOneCommand) {
    WNorvaToolBar *pBar = MakeBar({kFlyout, kPlain});
    // Where the flyout's buttons stand: it opens at the same place every time.
    static_cast<WToolFlyoutItem *>(pBar->GetItem(0))->OpenFlyout();
    WNorvaToolBar *pFly = WNorvaToolBar::GetOpenFlyout();
    ASSERT_NE(pFly, nullptr);
    // Taken while the flyout is open; its items are not touched after the close.
    CPoint ptOther = ScreenCentre(pFly->GetItem(1));
    WNorvaToolBar::CloseFlyout();
    Pump();
    // Drops whatever opening and closing the flyout may have sent, so the count below is the
    // drag's alone.
    m_pFrame->m_commands.clear();

    ASSERT_TRUE(MoveToScreen(ScreenCentre(pBar->GetItem(0))));
    Pump();
    int ups = g_lButtonUps;
    ASSERT_TRUE(Button(true));
    // The flyout opens on the press. The pointer must not go on before that, or there would be
    // nothing under it to drag into.
    EXPECT_TRUE(PumpUntil([] { return WNorvaToolBar::GetOpenFlyout() != nullptr; }));
    // Arrives 4 pixels above the centre and then moves onto it, so there is a movement inside the
    // flyout before the release.
    ASSERT_TRUE(MoveToScreen(ptOther + CPoint(0, -4)));
    ASSERT_TRUE(MoveToScreen(ptOther));
    ASSERT_TRUE(Button(false));
    EXPECT_TRUE(PumpUntil([&] {
        // The release may be taken without being counted, so a closed flyout with the mouse
        // capture given back also ends the wait.
        return g_lButtonUps > ups || (WNorvaToolBar::GetOpenFlyout() == nullptr && ::GetCapture() == nullptr);
    }));
    std::vector<Command> got = Commands();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0].wParam, MAKEWPARAM(kOther, 1));
    EXPECT_EQ(got[0].lParam, 0);
    EXPECT_EQ(WNorvaToolBar::GetOpenFlyout(), nullptr);
    EXPECT_FALSE(static_cast<WToolButtonItem *>(pBar->GetItem(0))->IsDown());
}

// The open flyout holds the focus for its keys; resting the pointer on one of its
// buttons still shows that button's tip and prompt.
TEST_F(FlyoutTest, AFlyoutsButtonsShowTheirTips) {
    WNorvaToolBar *pBar = MakeBar({kFlyout, kPlain});
    WNorvaToolBar *pFly = ClickOpen(pBar);
    ASSERT_NE(pFly, nullptr);
    // The focus in a toolbar's combo box holds tips back; the focus in the flyout must not.
    ASSERT_EQ(::GetFocus(), pFly->m_hWnd) << "the flyout has the keys";
    ASSERT_GE(pFly->GetItemCount(), 2);
    ASSERT_TRUE(MoveToScreen(ScreenCentre(pFly->GetItem(1))));
    EXPECT_TRUE(PumpUntil([] { return TipText() == "Other"; })) << "tip: " << TipText();
    EXPECT_EQ(Status(), "Run the other command");
    ASSERT_TRUE(MoveToScreen(ScreenCentre(pFly->GetItem(0))));
    EXPECT_TRUE(PumpUntil([] { return TipText() == "Plain"; })) << "tip: " << TipText();
    EXPECT_EQ(WNorvaToolBar::GetOpenFlyout(), pFly) << "still open";
}

TEST_F(FlyoutTest, AKeyClosesIt) {
    WNorvaToolBar *pBar = MakeBar({kFlyout, kPlain});
    auto *pOwner = static_cast<WToolFlyoutItem *>(pBar->GetItem(0));
    // The keys come as the flyout's own messages: the display may hand the activation
    // back to the frame soon after a captionless pop-up takes it.
    struct Case {
        const char *label;
        UINT message;
        WPARAM key;
    } cases[] = {
        {"Escape", WM_KEYDOWN, VK_ESCAPE},
        {"a letter", WM_KEYDOWN, 'A'},
        {"a system key", WM_SYSKEYDOWN, VK_F10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Closing releases the button, so it is pressed again for each key.
        pOwner->SetPressed(TRUE);
        pOwner->OpenFlyout();
        WNorvaToolBar *pFly = WNorvaToolBar::GetOpenFlyout();
        ASSERT_NE(pFly, nullptr);
        pFly->SetFocus();
        // Setting the focus can itself change the activation and close the flyout; the pointer is
        // used only while one is still open.
        if (WNorvaToolBar::GetOpenFlyout() != nullptr) pFly->SendMessage(c.message, c.key, 1);
        EXPECT_EQ(WNorvaToolBar::GetOpenFlyout(), nullptr);
        EXPECT_FALSE(pOwner->IsDown());
        // The focus goes back to the frame, where the keys went before.
        EXPECT_EQ(::GetFocus(), m_pFrame->m_hWnd);
        Settle();
    }
    // None of the three keys runs a command on its way to closing the flyout.
    EXPECT_TRUE(Commands().empty());
}

TEST_F(FlyoutTest, AFlyoutWhoseWindowGoesWithoutClosingIsForgotten) {
    WNorvaToolBar *pBar = MakeBar({kFlyout, kPlain});
    auto *pOwner = static_cast<WToolFlyoutItem *>(pBar->GetItem(0));
    pOwner->OpenFlyout();
    WNorvaToolBar *pFly = WNorvaToolBar::GetOpenFlyout();
    ASSERT_NE(pFly, nullptr);
    // Destroying the floating frame takes the flyout's window with it, without going through
    // CloseFlyout.
    FloatOf(pFly)->DestroyWindow();
    EXPECT_EQ(WNorvaToolBar::GetOpenFlyout(), nullptr);
    EXPECT_EQ(WNorvaToolBar::GetOpenFlyoutOwner(), nullptr);
    WNorvaToolBar::CloseFlyout();  // nothing left to close
    // The next one opens as usual.
    pOwner->OpenFlyout();
    // Left open here; TearDown closes it.
    EXPECT_NE(WNorvaToolBar::GetOpenFlyout(), nullptr);
}

TEST_F(FlyoutTest, WhileItIsOpenOnlyItShowsTipsAndPrompts) {
    WNorvaToolBar *pBar = MakeBar({kFlyout, kPlain});
    WNorvaToolBar *pFly = ClickOpen(pBar);
    ASSERT_NE(pFly, nullptr);
    // Asks the owner's bar directly. It must refuse while the flyout is open, and the idle prompt
    // stays.
    pBar->ShowToolTip(ScreenCentre(pBar->GetItem(1)), static_cast<int>(kPlain));
    EXPECT_EQ(TipText(), "");
    EXPECT_EQ(Status(), "Ready");
    pFly->ShowToolTip(ScreenCentre(pFly->GetItem(1)), static_cast<int>(kOther));
    EXPECT_EQ(TipText(), "Other");
    EXPECT_EQ(Status(), "Run the other command");
}

TEST_F(FlyoutTest, DraggingItsBackgroundShowsTheRealToolbarWhereItIsDropped) {
    WNorvaToolBar *pBar = MakeBar({kFlyout, kPlain});
    // The real toolbar has the same id, 500, as the flyout's definition, which ties the two
    // together. It starts hidden, so that its showing can be credited to the drop.
    WNorvaToolBar *pReal = MakeBar({kPlain, kOther, kFrameRow}, 500, FALSE);
    pReal->ShowToolBar(FALSE, FALSE);
    Pump();
    ASSERT_FALSE(pReal->IsVisible());
    WNorvaToolBar *pFly = ClickOpen(pBar);
    ASSERT_NE(pFly, nullptr);
    // Measured before the drag, since the flyout is gone after it.
    CRect rcFlyFrame;
    FloatOf(pFly)->GetWindowRect(&rcFlyFrame);
    CPoint ptPress(3, 3);  // inside the border, before the first button
    pFly->ClientToScreen(&ptPress);
    CRect rcClient;
    m_pFrame->GetClientRect(&rcClient);
    CPoint ptDrop = rcClient.CenterPoint() + CPoint(40, 30);
    m_pFrame->ClientToScreen(&ptDrop);

    ASSERT_TRUE(MoveToScreen(ptPress));
    Pump();
    int ups = g_lButtonUps;
    ASSERT_TRUE(Button(true));
    // A first step of 20 pixels gives the drag a movement near its start before the long one to
    // the drop point.
    ASSERT_TRUE(MoveToScreen(ptPress + CPoint(20, 20)));
    ASSERT_TRUE(MoveToScreen(ptDrop));
    ASSERT_TRUE(Button(false));
    EXPECT_TRUE(PumpUntil([&] {
        return g_lButtonUps > ups || (WNorvaToolBar::GetOpenFlyout() == nullptr && ::GetCapture() == nullptr);
    }));
    Pump();
    EXPECT_EQ(WNorvaToolBar::GetOpenFlyout(), nullptr);
    EXPECT_TRUE(pReal->IsVisible());
    ASSERT_TRUE(pReal->IsFloating());
    CRect rcReal;
    pReal->GetParentFrame()->GetWindowRect(&rcReal);
    // The toolbar keeps the place under the pointer where the flyout was gripped. A flyout frame
    // at (100, 100) gripped at (105, 105) and dropped at (300, 250) leaves the toolbar's frame at
    // (295, 245).
    EXPECT_EQ(rcReal.TopLeft(), rcFlyFrame.TopLeft() + (ptDrop - ptPress));
    // One column of 24 plus 12: the toolbar comes up as narrow as the flyout was.
    EXPECT_EQ(pReal->m_nFloatingWidth, 36);
}

}  // namespace
