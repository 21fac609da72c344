// Control windows as children of a top-level window: typed text and mouse clicks
// reach the controls and their parent's message map, owner-drawn items go to the
// control's virtual functions (or, when it keeps the base ones, to the parent), and
// the wrappers read back the states the controls hold.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "testsupport/surface.h"

namespace {

using testsupport::DibSurface;

// The ids run on from 100, so ID_BUTTON is 101 and ID_TAB 118. They have to stay distinct because
// the parent's message map tells the controls apart by them; the literal ids 300, 301 and 900 used
// in tests lie outside this run.
enum : UINT {
    ID_EDIT = 100,
    ID_BUTTON,
    ID_CHECK,
    ID_LIST,
    ID_MULTILIST,
    ID_COMBO,
    ID_DROPLIST,
    ID_SCROLL,
    ID_OWNERLIST,
    ID_PLAINOWNERLIST,
    ID_BITMAPBUTTON,
    ID_AUTOBUTTON,
    ID_TREE,
    ID_LISTVIEW,
    ID_STATIC,
    ID_SPIN,
    ID_PROGRESS,
    ID_SLIDER,
    ID_TAB,
};

/* Runs the thread's messages until the condition holds or the time is up; input
 * sent with SendInput arrives through the display server, so it takes a moment. */
bool PumpUntil(const std::function<bool()> &done, int ms = 3000) {
    // Messages are pumped before the condition is asked, so even a time of 0 gives one pump and
    // one check. The time counts the sleeps alone: 3000 allows 300 of them. A condition that is
    // always false turns the call into a fixed wait, which the tests use to show that nothing
    // arrives.
    for (int waited = 0;; waited += 10) {
        testsupport::PumpMessages();
        if (done()) return true;
        if (waited >= ms) return false;
        ::Sleep(10);
    }
}

// The key goes to whichever window has the keyboard, not to a given one, so callers set the
// foreground window and focus first. Each press needs its release, or the key stays down for the
// following input.
void SendKey(WORD vk, bool up) {
    INPUT in = {};
    in.type = INPUT_KEYBOARD;
    in.ki.wVk = vk;
    in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    ::SendInput(1, &in, sizeof(INPUT));
}

/* Types the text as key presses of the current keyboard layout; '\n' is Return. */
void TypeText(const char *text) {
    for (const char *p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            SendKey(VK_RETURN, false);
            SendKey(VK_RETURN, true);
            continue;
        }
        // The low byte is the virtual key and bit 0 of the high byte says that Shift is needed: on
        // a US layout 'H' gives the H key with Shift, 'e' the E key without. The Ctrl and Alt bits
        // are not acted on, so the text must be typable with Shift at most.
        const SHORT scan = ::VkKeyScanA(*p);
        const WORD vk = LOBYTE(scan);
        const bool shift = (HIBYTE(scan) & 1) != 0;
        if (shift) SendKey(VK_SHIFT, false);
        SendKey(vk, false);
        SendKey(vk, true);
        // Shift is released after each character, so the next one starts from a clear state.
        if (shift) SendKey(VK_SHIFT, true);
    }
}

/* A left click at a point of the window's client area. */
void ClickAt(HWND hWnd, POINT pt) {
    ::ClientToScreen(hWnd, &pt);
    ::SetCursorPos(pt.x, pt.y);
    // Press and release go in one call, so other input can't come between them. The click lands on
    // whatever window lies under the pointer, so the control has to be visible and uncovered.
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, in, sizeof(INPUT));
}

void ClickCentre(CWnd &wnd) {
    CRect rect;
    wnd.GetClientRect(&rect);
    ClickAt(wnd.m_hWnd, rect.CenterPoint());
}

std::string Text(CWnd &wnd) {
    CString s;
    wnd.GetWindowText(s);
    return std::string(s);
}

/* The top-level window the controls live in; it logs what its map receives. */
class TestParent : public CWnd {
public:
    std::vector<std::string> m_log;
    int m_editChanges = 0;
    int m_comboEditChanges = 0;
    int m_listViewSelections = 0;
    // Ids of the controls whose items the parent was asked to draw. It stays empty as long as
    // owner-drawn controls do their own drawing.
    std::vector<int> m_parentDrawn;
    // Null until the first WM_VSCROLL arrives; the scroll bar test waits for it to change.
    CScrollBar *m_pLastScrollBar = nullptr;
    UINT m_nLastScrollCode = 0xFFFF;

    // Adds one for each log entry equal to the text, so a test can check that a notification came
    // an exact number of times.
    int Count(const std::string &what) const {
        int n = 0;
        for (const std::string &s : m_log) n += s == what;
        return n;
    }

    void OnButton() { m_log.push_back("button"); }
    void OnCheck() { m_log.push_back("check"); }
    void OnEditChange() { ++m_editChanges; }
    void OnListSel() { m_log.push_back("listsel"); }
    void OnComboEditChange() { ++m_comboEditChanges; }
    void OnComboSel() { m_log.push_back("combosel"); }
    void OnTreeSel(NMHDR *, LRESULT *) { m_log.push_back("treesel"); }
    // LVN_ITEMCHANGED also reports changes that are no selection, and one click can report both
    // the row losing the selection and the row gaining it. Only a step from not selected to
    // selected is counted, so moving the selection adds one.
    void OnListViewChanged(NMHDR *pNMHDR, LRESULT *) {
        const NMLISTVIEW *p = reinterpret_cast<NMLISTVIEW *>(pNMHDR);
        if ((p->uChanged & LVIF_STATE) && (p->uNewState & LVIS_SELECTED) && !(p->uOldState & LVIS_SELECTED))
            ++m_listViewSelections;
    }
    // Fills the item black, a colour the tests can look for to prove that the parent did the
    // drawing.
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDIS) {
        m_parentDrawn.push_back(nIDCtl);
        CDC::FromHandle(lpDIS->hDC)->FillSolidRect(&lpDIS->rcItem, RGB(0, 0, 0));
    }
    void OnVScroll(UINT nSBCode, UINT, CScrollBar *pScrollBar) {
        m_pLastScrollBar = pScrollBar;
        m_nLastScrollCode = nSBCode;
    }
    DECLARE_MESSAGE_MAP()
};
// The tree's notification is mapped in its ANSI and its wide form, because the form sent depends
// on how the control sees its parent; both lead to the same handler. A control whose id is not
// listed here still sends its messages, but no handler logs them.
BEGIN_MESSAGE_MAP(TestParent, CWnd)
ON_BN_CLICKED(ID_BUTTON, OnButton)
ON_BN_CLICKED(ID_CHECK, OnCheck)
ON_EN_CHANGE(ID_EDIT, OnEditChange)
ON_LBN_SELCHANGE(ID_LIST, OnListSel)
ON_CBN_EDITCHANGE(ID_COMBO, OnComboEditChange)
ON_CBN_SELCHANGE(ID_COMBO, OnComboSel)
ON_NOTIFY(TVN_SELCHANGEDA, ID_TREE, OnTreeSel)
ON_NOTIFY(TVN_SELCHANGEDW, ID_TREE, OnTreeSel)
ON_NOTIFY(LVN_ITEMCHANGED, ID_LISTVIEW, OnListViewChanged)
ON_WM_DRAWITEM()
ON_WM_VSCROLL()
END_MESSAGE_MAP()

class Controls : public ::testing::Test {
protected:
    void SetUp() override {
        // An ASSERT that fails in SetUp keeps the test body from running, so the tests may rely on
        // m_parent having a window.
        ASSERT_TRUE(m_parent.CreateEx(0, nullptr, "Controls",
                                      WS_OVERLAPPEDWINDOW | WS_VISIBLE | WS_CLIPCHILDREN,
                                      CRect(20, 20, 620, 500), nullptr, 0));
        m_parent.SetForegroundWindow();
        testsupport::PumpMessages();
    }
    void TearDown() override {
        // The control objects local to a test are destructed before this runs, while their parent
        // still exists. Destroying the parent takes any remaining child windows with it. The
        // temporary wrappers are dropped last, so none is carried over to the next test.
        m_parent.DestroyWindow();
        testsupport::PumpMessages();
        CHandleMapBase::DeleteAllTemp();
    }
    /* Gives the control the keyboard, through its top-level window. */
    void Focus(CWnd &wnd) {
        // Simulated keys go to the foreground window, so focus on the control alone would not be
        // enough if another window were in front.
        m_parent.SetForegroundWindow();
        wnd.SetFocus();
        testsupport::PumpMessages();
    }
    /* The control's client area as the screen shows it. */
    static bool Capture(CWnd &wnd, DibSurface &into) {
        // RDW_UPDATENOW has the control painted before the call returns, so the picture shows its
        // present state. This also wipes out anything drawn on the window from outside its own
        // paint handler.
        wnd.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ERASE | RDW_FRAME);
        testsupport::PumpMessages();
        return testsupport::CaptureWindow(wnd.m_hWnd, into);
    }

    TestParent m_parent;
};

/* ==== Window contexts and pop-up menus =================================================== */

/* Paints its client area in one colour through a paint context. */
class PaintedWnd : public CWnd {
public:
    COLORREF m_colour = RGB(0, 128, 255);
    int m_paints = 0;
    CWnd *m_pContextWindow = nullptr;
    void OnPaint() {
        // Constructing the paint context validates the window's update region. Without one the
        // system would go on sending WM_PAINT.
        CPaintDC dc(this);
        ++m_paints;
        m_pContextWindow = dc.GetWindow();
        CRect rect;
        GetClientRect(&rect);
        dc.FillSolidRect(&rect, m_colour);
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(PaintedWnd, CWnd)
ON_WM_PAINT()
END_MESSAGE_MAP()

TEST_F(Controls, ClientWindowAndPaintContexts) {
    PaintedWnd painted;
    // The rectangle is 100 by 50 without a border, so client area and window coincide and the
    // capture below must show 100 * 50 pixels of the colour.
    ASSERT_TRUE(painted.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(10, 10, 110, 60), &m_parent, 900));
    painted.UpdateWindow();
    ASSERT_TRUE(PumpUntil([&] { return painted.m_paints > 0; }));
    EXPECT_EQ(painted.m_pContextWindow, &painted);
    DibSurface shot(100, 50, RGB(255, 255, 255));
    ASSERT_TRUE(testsupport::CaptureWindow(painted.m_hWnd, shot));
    EXPECT_EQ(shot.count(RGB(0, 128, 255)), 100 * 50);

    {
        // The inner block releases the context before the window is captured.
        CClientDC dc(&painted);
        EXPECT_EQ(CDC::FromHandle(dc.m_hDC), &dc) << "the context's own object";
        EXPECT_EQ(dc.GetWindow(), &painted);
        dc.FillSolidRect(0, 0, 10, 10, RGB(250, 0, 0));
    }
    // Captured directly and not through Capture, whose forced repaint would cover the square just
    // drawn.
    ASSERT_TRUE(testsupport::CaptureWindow(painted.m_hWnd, shot));
    EXPECT_EQ(shot.count(RGB(250, 0, 0)), 100);
    {
        // The whole window: the origin is the window's corner.
        CWindowDC dc(&painted);
        // Covers a corner of the 10 by 10 square from before. As the window has no frame, the 25
        // pixels also lie in the client area.
        dc.FillSolidRect(0, 0, 5, 5, RGB(0, 250, 0));
    }
    ASSERT_TRUE(testsupport::CaptureWindow(painted.m_hWnd, shot));
    EXPECT_EQ(shot.count(RGB(0, 250, 0)), 25);
    {
        // The wrapper accepts a null window here and gives the screen; a paint context, tried
        // next, can't exist without one.
        CClientDC screen(nullptr);
        EXPECT_GT(screen.GetDeviceCaps(HORZRES), 0) << "the screen for no window";
    }
    bool thrown = false;
    try {
        CPaintDC dc(nullptr);
    } catch (CResourceException &) {
        thrown = true;
    }
    EXPECT_TRUE(thrown) << "no window, no paint context";
    painted.DestroyWindow();
}

/* Ends a pop-up menu that no key reached, so that a lost key fails the test instead of
 * hanging it. */
void CALLBACK EndStuckMenu(HWND hWnd, UINT, UINT_PTR nID, DWORD) {
    ::KillTimer(hWnd, nID);
    ::EndMenu();
}

TEST_F(Controls, PopupMenuReturnsTheChosenCommand) {
    CMenu menu;
    ASSERT_TRUE(menu.CreatePopupMenu());
    menu.AppendMenu(MF_STRING, 801, "First");
    menu.AppendMenu(MF_STRING, 802, "Second");
    menu.AppendMenu(MF_STRING, 803, "Third");
    CRect rect;
    m_parent.GetWindowRect(&rect);
    EXPECT_FALSE(menu.TrackPopupMenu(TPM_RETURNCMD, rect.left + 50, rect.top + 50, nullptr))
        << "a pop-up needs a window";

    // The menu opens with no item marked. The first Down marks "First", the second "Second", and
    // Return picks it, which gives 802. Escape closes the menu without a choice, which gives 0.
    const struct {
        const char *label;
        std::vector<WORD> keys;
        BOOL expected;
    } cases[] = {
        {"escape", {VK_ESCAPE}, 0},
        {"second item", {VK_DOWN, VK_DOWN, VK_RETURN}, 802},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        m_parent.SetForegroundWindow();
        testsupport::PumpMessages();
        // The keys wait in the queue for the menu's own loop.
        for (WORD vk : c.keys) {
            SendKey(vk, false);
            SendKey(vk, true);
        }
        // TrackPopupMenu doesn't return until the menu closes, so the rescue has to come from a
        // timer, which the menu's own loop still serves. It is stopped right after, before it can
        // fire into the next case.
        const UINT_PTR nTimer = m_parent.SetTimer(0x7F01, 3000, &EndStuckMenu);
        // With TPM_RETURNCMD the BOOL returned is the chosen item's id, and so is compared with
        // 802 and not with TRUE.
        const BOOL nChosen = menu.TrackPopupMenu(TPM_RETURNCMD | TPM_NONOTIFY | TPM_LEFTALIGN, rect.left + 50,
                                                 rect.top + 50, &m_parent);
        m_parent.KillTimer(nTimer);
        EXPECT_EQ(nChosen, c.expected);
    }
}

/* ==== Edits ============================================================================== */

TEST_F(Controls, TypedTextReachesTheEditAndItsParent) {
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_MULTILINE | ES_AUTOVSCROLL | ES_WANTRETURN,
                            CRect(10, 10, 300, 80), &m_parent, ID_EDIT));
    EXPECT_EQ(CWnd::FromHandlePermanent(edit.m_hWnd), &edit);
    Focus(edit);
    ASSERT_EQ(::GetFocus(), edit.m_hWnd);

    // ES_WANTRETURN lets Return start a new line in the edit. The '\n' typed comes back as the two
    // characters "\r\n" in the text.
    TypeText("Hello\nWorld");
    ASSERT_TRUE(PumpUntil([&] { return Text(edit) == "Hello\r\nWorld"; })) << Text(edit);
    EXPECT_GT(m_parent.m_editChanges, 0) << "EN_CHANGE reached the parent's map";
    EXPECT_TRUE(edit.GetModify());
    EXPECT_EQ(edit.GetLineCount(), 2);
    EXPECT_EQ(edit.LineIndex(1), 7);
    EXPECT_EQ(edit.LineLength(1), 5);
    EXPECT_EQ(edit.LineFromChar(8), 1);
    int nStart = -1, nEnd = -1;
    edit.GetSel(nStart, nEnd);
    EXPECT_EQ(nStart, 12);
    EXPECT_EQ(nEnd, 12);

    // Lines into buffers: cut to the room given and always terminated.
    char line[16];
    EXPECT_EQ(edit.GetLine(1, line, sizeof line), 5);
    EXPECT_STREQ(line, "World");
    char small[4];
    // A room of 4 leaves three characters and the terminator.
    EXPECT_EQ(edit.GetLine(0, small, sizeof small), 3);
    EXPECT_STREQ(small, "Hel");
    char one[1] = {'x'};
    // A room of 1 holds nothing but the terminator, so the count is 0 and the 'x' is overwritten.
    EXPECT_EQ(edit.GetLine(0, one, 1), 0);
    EXPECT_EQ(one[0], '\0');
    // In this form the first WORD of the buffer tells the control how much it may write, here 15
    // of the 16 bytes. The message adds no terminator, so the result is compared by its length of
    // 5.
    char raw[16] = {};
    *reinterpret_cast<WORD *>(raw) = 15;
    EXPECT_EQ(edit.GetLine(0, raw), 5) << "the form that reads its room from the buffer";
    EXPECT_EQ(std::string(raw, 5), "Hello");

    edit.SetSel(0, 5);
    EXPECT_EQ(edit.GetSel(), static_cast<DWORD>(MAKELONG(0, 5)));
    // The TRUE makes the replacement undoable, which the Undo below depends on.
    edit.ReplaceSel("Bye", TRUE);
    EXPECT_EQ(Text(edit), "Bye\r\nWorld");
    EXPECT_TRUE(edit.CanUndo());
    EXPECT_TRUE(edit.Undo());
    EXPECT_EQ(Text(edit), "Hello\r\nWorld");
    edit.SetSel(MAKELONG(0, 0xFFFF));
    EXPECT_EQ(edit.GetSel(), static_cast<DWORD>(MAKELONG(0, 12))) << "0xFFFF selects to the end";

    // A read-only edit takes no typing; a limit stops it.
    edit.SetModify(FALSE);
    EXPECT_FALSE(edit.GetModify());
    ASSERT_TRUE(edit.SetReadOnly(TRUE));
    Focus(edit);
    // Takes the selection away, so typed keys would insert and not replace anything.
    edit.SetSel(-1, -1);
    TypeText("xyz");
    // A fixed wait: the keys need time to arrive before an unchanged text proves that they were
    // refused.
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(Text(edit), "Hello\r\nWorld");
    edit.SetReadOnly(FALSE);
    edit.SetWindowText("");
    edit.LimitText(4);
    EXPECT_EQ(edit.GetLimitText(), 4u);
    Focus(edit);
    TypeText("abcdef");
    // The first wait ends as soon as four characters are in; the second gives 'e' and 'f' the time
    // to arrive and be turned away.
    PumpUntil([&] { return Text(edit).size() >= 4; });
    PumpUntil([] { return false; }, 200);
    EXPECT_EQ(Text(edit), "abcd");

    edit.SetMargins(3, 5);
    // The left margin is in the low word and the right one in the high word.
    EXPECT_EQ(edit.GetMargins(), static_cast<DWORD>(MAKELONG(3, 5)));
    const CPoint pos = edit.PosFromChar(2);
    // Goes from character 2 to its position and back. The low word of the answer is the
    // character's index.
    EXPECT_EQ(LOWORD(edit.CharFromPos(pos)), 2);
}

TEST_F(Controls, PasswordEditHidesWhatIsTyped) {
    CEdit edit;
    ASSERT_TRUE(edit.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | ES_PASSWORD | ES_AUTOHSCROLL,
                            CRect(10, 10, 200, 34), &m_parent, ID_EDIT));
    edit.SetPasswordChar('#');
    EXPECT_EQ(edit.GetPasswordChar(), '#');
    Focus(edit);
    TypeText("s3cret");
    // The mask is a matter of display: reading the window's text still gives the characters typed.
    ASSERT_TRUE(PumpUntil([&] { return Text(edit) == "s3cret"; })) << Text(edit);
}

/* ==== Buttons ============================================================================ */

TEST_F(Controls, ClicksReachButtonsAndTheParent) {
    CButton push, check, radio1, radio2;
    ASSERT_TRUE(push.Create("Push", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 110, 40), &m_parent,
                            ID_BUTTON));
    ASSERT_TRUE(check.Create("Check", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, CRect(10, 50, 160, 80),
                             &m_parent, ID_CHECK));
    ASSERT_TRUE(radio1.Create("One", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | WS_GROUP,
                              CRect(10, 90, 160, 120), &m_parent, 300));
    ASSERT_TRUE(radio2.Create("Two", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON, CRect(10, 130, 160, 160),
                              &m_parent, 301));
    testsupport::PumpMessages();

    ClickCentre(push);
    ASSERT_TRUE(PumpUntil([&] { return m_parent.Count("button") == 1; }));

    EXPECT_EQ(check.GetCheck(), BST_UNCHECKED);
    ClickCentre(check);
    // An automatic check box turns its own mark; the parent's handler just logs the click.
    ASSERT_TRUE(PumpUntil([&] { return check.GetCheck() == BST_CHECKED; }));
    EXPECT_EQ(m_parent.Count("check"), 1);
    EXPECT_NE(check.GetState() & BST_CHECKED, 0u);
    check.SetCheck(BST_UNCHECKED);
    EXPECT_EQ(check.GetCheck(), BST_UNCHECKED);
    // The low four bits hold the kind of button, the rest are flags, hence the mask.
    EXPECT_EQ(check.GetButtonStyle() & 0x0F, static_cast<UINT>(BS_AUTOCHECKBOX));

    // SetCheck marks this button without looking at the others. The click on the second one is
    // what clears it, since WS_GROUP on "One" starts a group that "Two", created next without the
    // style, belongs to.
    radio1.SetCheck(BST_CHECKED);
    ClickCentre(radio2);
    ASSERT_TRUE(PumpUntil([&] { return radio2.GetCheck() == BST_CHECKED; }));
    EXPECT_EQ(radio1.GetCheck(), BST_UNCHECKED) << "the group moves its mark";

    push.SetState(TRUE);
    EXPECT_NE(push.GetState() & BST_PUSHED, 0u);
    push.SetState(FALSE);
    EXPECT_EQ(push.GetState() & BST_PUSHED, 0u);
    push.SetButtonStyle(BS_DEFPUSHBUTTON);
    EXPECT_EQ(push.GetButtonStyle() & 0x0F, static_cast<UINT>(BS_DEFPUSHBUTTON));

    // A disabled button hears no clicks.
    push.EnableWindow(FALSE);
    // The system leaves disabled windows out when it looks for the click's target. After a fixed
    // wait the count must still be the 1 from the first click.
    ClickCentre(push);
    PumpUntil([] { return false; }, 300);
    EXPECT_EQ(m_parent.Count("button"), 1);
}

TEST_F(Controls, BitmapButtonShowsTheFaceOfItsState) {
    CBitmapButton button;
    ASSERT_TRUE(button.Create("", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 90, 90), &m_parent,
                              ID_BITMAPBUTTON));
    EXPECT_FALSE(button.LoadBitmaps(4711u)) << "no such bitmap";
    EXPECT_EQ(button.m_bitmap.m_hObject, nullptr);
    // The arguments are the faces for up, pressed, focus and disabled. A missing face makes the
    // call return FALSE, but the ones before it stay loaded.
    EXPECT_FALSE(button.LoadBitmaps(500u, 501u, 4711u)) << "a named face is missing";
    EXPECT_NE(button.m_bitmap.m_hObject, nullptr) << "the faces that exist are kept";
    ASSERT_TRUE(button.LoadBitmaps(500u, 501u, 502u, 503u));
    // Shrinks the 80 by 80 button to its bitmap of 20 by 14, so that each capture below is filled
    // by the face alone.
    button.SizeToContent();
    CRect rect;
    button.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(20, 14));

    // The cases build on each other and must keep their order: "pressed" still has the focus from
    // the case before and has to show the pressed face, and "disabled" first undoes both.
    const struct {
        const char *label;
        std::function<void()> set;
        COLORREF face;
    } states[] = {
        {"up", [] {}, RGB(200, 0, 0)},
        {"focus", [&] { Focus(button); }, RGB(0, 0, 200)},
        {"pressed", [&] { button.SetState(TRUE); }, RGB(0, 160, 0)},
        {"disabled",
         [&] {
             button.SetState(FALSE);
             m_parent.SetFocus();
             button.EnableWindow(FALSE);
         },
         RGB(128, 128, 128)},
    };
    for (const auto &s : states) {
        SCOPED_TRACE(s.label);
        s.set();
        DibSurface shot(20, 14, RGB(255, 255, 255));
        ASSERT_TRUE(Capture(button, shot));
        EXPECT_EQ(shot.count(s.face), 20 * 14);
    }
    EXPECT_TRUE(m_parent.m_parentDrawn.empty()) << "the button drew itself";

    // AutoLoad takes over a dialog's button and loads the faces named after its text.
    HWND hAuto = ::CreateWindowA(
        "BUTTON", "PICK", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, 100, 10, 60, 60, m_parent.m_hWnd,
        reinterpret_cast<HMENU>(static_cast<UINT_PTR>(ID_AUTOBUTTON)), nullptr, nullptr);
    // Created through the API and without a wrapper, like a button from a dialog template. The
    // menu argument of CreateWindowA carries the id for a child window, which AutoLoad then uses
    // to find it.
    ASSERT_NE(hAuto, nullptr);
    CBitmapButton autoButton;
    ASSERT_TRUE(autoButton.AutoLoad(ID_AUTOBUTTON, &m_parent));
    EXPECT_EQ(autoButton.m_hWnd, hAuto);
    EXPECT_EQ(CWnd::FromHandlePermanent(hAuto), &autoButton);
    // AutoLoad succeeds although the focus face is absent, so that face is optional.
    EXPECT_EQ(autoButton.m_bitmapFocus.m_hObject, nullptr) << "no PICKF";
    EXPECT_NE(autoButton.m_bitmapDisabled.m_hObject, nullptr);
    autoButton.GetWindowRect(&rect);
    EXPECT_EQ(rect.Size(), CSize(20, 14));
    DibSurface shot(20, 14, RGB(255, 255, 255));
    ASSERT_TRUE(Capture(autoButton, shot));
    EXPECT_EQ(shot.count(RGB(200, 0, 0)), 20 * 14);
    autoButton.DestroyWindow();
}

/* ==== List and combo boxes =============================================================== */

TEST_F(Controls, ListBoxItemsSelectionAndClicks) {
    CListBox list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | LBS_NOTIFY | LBS_SORT |
                                LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT,
                            CRect(10, 10, 200, 200), &m_parent, ID_LIST));
    // LBS_SORT puts them in the order apple, banana, fig, pear, so the indexes below run from 0 to
    // 3 in that order.
    for (const char *s : {"pear", "apple", "fig", "banana"}) EXPECT_GE(list.AddString(s), 0);
    EXPECT_EQ(list.GetCount(), 4);
    CString text;
    list.GetText(0, text);
    EXPECT_EQ(text, CString("apple")) << "sorted";
    list.GetText(99, text);
    EXPECT_TRUE(text.IsEmpty()) << "no such item";
    const std::string longText(300, 'q');
    // InsertString with -1 appends and ignores the sort order, so the long text gets index 4 and
    // the sorted items keep their places.
    const int nLong = list.InsertString(-1, longText.c_str());
    list.GetText(nLong, text);
    EXPECT_EQ(std::string(text), longText);
    EXPECT_EQ(list.GetTextLen(nLong), 300);
    // The -1 starts the search at the top. FindStringExact wants the whole text, while FindString
    // and SelectString are content with its beginning.
    EXPECT_EQ(list.FindStringExact(-1, "fig"), 2);
    EXPECT_EQ(list.FindString(-1, "ba"), 1);
    EXPECT_EQ(list.FindStringExact(-1, "plum"), LB_ERR);
    int payload = 42;
    EXPECT_NE(list.SetItemDataPtr(2, &payload), LB_ERR);
    EXPECT_EQ(list.GetItemDataPtr(2), &payload);
    // The control answers LB_ERR, which is -1; passed on as it is, that would look like a valid
    // address.
    EXPECT_EQ(list.GetItemDataPtr(99), nullptr) << "an error is no pointer";
    EXPECT_EQ(list.SelectString(-1, "pe"), 3);
    EXPECT_EQ(list.GetCurSel(), 3);
    // Returns how many items are left, 4 of the 5.
    EXPECT_EQ(list.DeleteString(static_cast<UINT>(nLong)), 4);

    // A click selects the row under the mouse and tells the parent.
    CRect item;
    ASSERT_NE(list.GetItemRect(1, &item), LB_ERR);
    ClickAt(list.m_hWnd, item.CenterPoint());
    ASSERT_TRUE(PumpUntil([&] { return list.GetCurSel() == 1; }));
    // Exactly one, although SelectString selected an item earlier: a list box sends LBN_SELCHANGE
    // for the user's choice and not for a selection made by message.
    EXPECT_TRUE(PumpUntil([&] { return m_parent.Count("listsel") == 1; }));
    BOOL bOutside = TRUE;
    EXPECT_EQ(list.ItemFromPoint(item.CenterPoint(), bOutside), 1u);
    EXPECT_FALSE(bOutside);
    list.ItemFromPoint(CPoint(5, 190), bOutside);
    EXPECT_TRUE(bOutside) << "below the last item";

    CListBox multi;
    ASSERT_TRUE(multi.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_EXTENDEDSEL | LBS_HASSTRINGS,
                             CRect(220, 10, 400, 200), &m_parent, ID_MULTILIST));
    for (int i = 0; i < 40; ++i) multi.AddString(std::to_string(i).c_str());
    // Selects 2 to 5, then takes 3 and 4 out again and adds 7. What is left is 2, 5 and 7, in
    // rising order.
    EXPECT_NE(multi.SelItemRange(TRUE, 2, 5), LB_ERR);
    EXPECT_NE(multi.SelItemRange(FALSE, 3, 4), LB_ERR);
    EXPECT_NE(multi.SetSel(7), LB_ERR);
    EXPECT_EQ(multi.GetSelCount(), 3);
    int sel[8] = {};
    ASSERT_EQ(multi.GetSelItems(8, sel), 3);
    EXPECT_EQ(sel[0], 2);
    EXPECT_EQ(sel[1], 5);
    EXPECT_EQ(sel[2], 7);
    // A room of 0 items copies nothing and is no error.
    EXPECT_EQ(multi.GetSelItems(0, sel), 0);
    EXPECT_GT(multi.GetSel(5), 0);
    EXPECT_EQ(multi.GetSel(4), 0);
    multi.SetAnchorIndex(2);
    EXPECT_EQ(multi.GetAnchorIndex(), 2);
    EXPECT_NE(multi.SetCaretIndex(6), LB_ERR);
    EXPECT_EQ(multi.GetCaretIndex(), 6);
    // Works because 40 rows are far more than the box can show; a list that fits would not scroll.
    multi.SetTopIndex(3);
    EXPECT_EQ(multi.GetTopIndex(), 3);
    multi.SetHorizontalExtent(500);
    EXPECT_EQ(multi.GetHorizontalExtent(), 500);
    multi.ResetContent();
    EXPECT_EQ(multi.GetCount(), 0);
}

TEST_F(Controls, ComboBoxTypingSelectionAndEditField) {
    CComboBox combo;
    ASSERT_TRUE(combo.Create(WS_CHILD | WS_VISIBLE | WS_VSCROLL | CBS_DROPDOWN | CBS_AUTOHSCROLL,
                             CRect(10, 10, 200, 200), &m_parent, ID_COMBO));
    for (const char *s : {"red", "green", "blue"}) EXPECT_GE(combo.AddString(s), 0);
    // Without CBS_SORT the items keep the order of insertion. "cyan" at the front pushes the
    // others up: red is 1, green 2 and blue 3.
    EXPECT_EQ(combo.InsertString(0, "cyan"), 0);
    EXPECT_EQ(combo.GetCount(), 4);
    EXPECT_EQ(combo.FindStringExact(-1, "green"), 2);
    EXPECT_EQ(combo.SetCurSel(3), 3);
    CString text;
    combo.GetLBText(3, text);
    EXPECT_EQ(text, CString("blue"));
    EXPECT_EQ(Text(combo), "blue");
    // An index that doesn't exist must empty the string, which still holds "blue" from the call
    // before.
    combo.GetLBText(-5, text);
    EXPECT_TRUE(text.IsEmpty());
    EXPECT_EQ(combo.SetItemData(1, 77), 1);
    EXPECT_EQ(combo.GetItemData(1), 77u);
    EXPECT_EQ(combo.GetItemDataPtr(9), nullptr);

    // Typed text goes to the edit field and the parent hears of it.
    Focus(combo);
    // Selects the whole field, so the first key typed replaces "blue" instead of adding to it.
    combo.SetEditSel(0, -1);
    TypeText("teal");
    ASSERT_TRUE(PumpUntil([&] { return Text(combo) == "teal"; })) << Text(combo);
    EXPECT_GT(m_parent.m_comboEditChanges, 0);
    EXPECT_TRUE(combo.SetEditSel(1, 3));
    EXPECT_EQ(combo.GetEditSel(), static_cast<DWORD>(MAKELONG(1, 3)));
    EXPECT_TRUE(combo.LimitText(10));

    // The drop-down list and the extended interface.
    EXPECT_EQ(combo.SetExtendedUI(TRUE), CB_OKAY);
    EXPECT_TRUE(combo.GetExtendedUI());
    CRect dropped;
    combo.GetDroppedControlRect(&dropped);
    EXPECT_GT(dropped.Height(), 30) << "the rectangle of the open list";
    combo.ShowDropDown(TRUE);
    EXPECT_TRUE(combo.GetDroppedState());
    combo.ShowDropDown(FALSE);
    EXPECT_FALSE(combo.GetDroppedState());
    EXPECT_EQ(combo.SelectString(-1, "gr"), 2);
    // The return value is the number of items left, not the index deleted.
    EXPECT_EQ(combo.DeleteString(0), 3);

    // A drop-down list has no edit field: the edit operations say they failed.
    CComboBox dropList;
    ASSERT_TRUE(dropList.Create(WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(220, 10, 400, 200), &m_parent,
                                ID_DROPLIST));
    dropList.AddString("only");
    EXPECT_FALSE(dropList.SetEditSel(0, 1));
    EXPECT_FALSE(dropList.LimitText(3));
    dropList.ResetContent();
    EXPECT_EQ(dropList.GetCount(), 0);
}

/* Colours rows by their item data, sorts them from the largest, and records what it
 * was asked. */
class ColourList : public CListBox {
public:
    int m_measured = 0;
    int m_compared = 0;
    std::vector<DWORD_PTR> m_deleted;
    void DrawItem(LPDRAWITEMSTRUCT lpDIS) override {
        // An id of -1 means there is no item to draw, for example when an empty list gets the
        // focus; itemData would then be no colour.
        if (lpDIS->itemID == static_cast<UINT>(-1)) return;
        CDC::FromHandle(lpDIS->hDC)->FillSolidRect(&lpDIS->rcItem, static_cast<COLORREF>(lpDIS->itemData));
    }
    void MeasureItem(LPMEASUREITEMSTRUCT lpMIS) override {
        ++m_measured;
        // The list has rows of one fixed height, so 12 applies to each of them.
        lpMIS->itemHeight = 12;
    }
    int CompareItem(LPCOMPAREITEMSTRUCT lpCIS) override {
        ++m_compared;
        // A negative result puts the first item before the second, so a larger value comes
        // earlier: blue, 0xC80000, against red, 0xC8, gives -1. The values are compared and not
        // subtracted, as the difference of two unsigned values has no sign.
        return lpCIS->itemData1 > lpCIS->itemData2 ? -1 : (lpCIS->itemData1 < lpCIS->itemData2 ? 1 : 0);
    }
    void DeleteItem(LPDELETEITEMSTRUCT lpDIS) override { m_deleted.push_back(lpDIS->itemData); }
};

TEST_F(Controls, OwnerDrawnItemsGoToTheControlOrElseToTheParent) {
    ColourList list;
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_SORT | LBS_NOINTEGRALHEIGHT,
                            CRect(10, 10, 110, 110), &m_parent, ID_OWNERLIST));
    // The control asks for the height while it is being created, so the object must already be
    // tied to its window inside Create.
    EXPECT_GE(list.m_measured, 1) << "the height was asked of the control";
    EXPECT_EQ(list.GetItemHeight(0), 12);
    const COLORREF colours[] = {RGB(0, 0, 200), RGB(200, 0, 0), RGB(0, 200, 0)};
    // Without LBS_HASSTRINGS the list stores the pointer's value itself as the item's data and
    // never reads a text through it. That is how a colour can be passed as a string pointer.
    for (COLORREF c : colours) list.AddString(reinterpret_cast<LPCSTR>(static_cast<DWORD_PTR>(c)));
    EXPECT_GT(list.m_compared, 0);
    // Sorted from the largest value: blue (0xC80000), green (0xC800), red (0xC8).
    EXPECT_EQ(list.GetItemData(0), static_cast<DWORD_PTR>(RGB(0, 0, 200)));
    EXPECT_EQ(list.GetItemData(1), static_cast<DWORD_PTR>(RGB(0, 200, 0)));
    EXPECT_EQ(list.GetItemData(2), static_cast<DWORD_PTR>(RGB(200, 0, 0)));

    DibSurface shot(100, 100, RGB(255, 255, 255));
    ASSERT_TRUE(Capture(list, shot));
    // With rows 12 high the middles lie at 6, 18 and 30.
    EXPECT_EQ(shot.pixel(50, 6), RGB(0, 0, 200));
    EXPECT_EQ(shot.pixel(50, 18), RGB(0, 200, 0));
    EXPECT_EQ(shot.pixel(50, 30), RGB(200, 0, 0));
    EXPECT_TRUE(m_parent.m_parentDrawn.empty());

    list.DeleteString(1);
    // Checked while the list still lives, because the items that remain are reported too when it
    // is destroyed.
    ASSERT_EQ(list.m_deleted.size(), 1u);
    EXPECT_EQ(list.m_deleted[0], static_cast<DWORD_PTR>(RGB(0, 200, 0)));

    // A list box that keeps the base functions leaves its items to the parent.
    CListBox plain;
    ASSERT_TRUE(plain.Create(WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS,
                             CRect(120, 10, 220, 110), &m_parent, ID_PLAINOWNERLIST));
    plain.AddString("one");
    DibSurface plainShot(100, 100, RGB(255, 255, 255));
    ASSERT_TRUE(Capture(plain, plainShot));
    // The same kind of request that ColourList answered itself now arrives in the parent's map
    // with the control's id.
    ASSERT_FALSE(m_parent.m_parentDrawn.empty());
    EXPECT_EQ(m_parent.m_parentDrawn.back(), static_cast<int>(ID_PLAINOWNERLIST));
    EXPECT_EQ(plainShot.pixel(10, 3), RGB(0, 0, 0)) << "what the parent drew";
}

/* ==== Scroll bars and statics ============================================================ */

TEST_F(Controls, ScrollBarRangesAndClicks) {
    CScrollBar bar;
    ASSERT_TRUE(bar.Create(WS_CHILD | WS_VISIBLE | SBS_VERT, CRect(10, 10, 30, 210), &m_parent, ID_SCROLL));
    bar.SetScrollRange(0, 100);
    int nMin = -1, nMax = -1;
    bar.GetScrollRange(&nMin, &nMax);
    EXPECT_EQ(nMin, 0);
    EXPECT_EQ(nMax, 100);
    // The return value is the position before the call, 0 for a new bar.
    EXPECT_EQ(bar.SetScrollPos(40), 0);
    EXPECT_EQ(bar.GetScrollPos(), 40);
    EXPECT_EQ(bar.GetScrollLimit(), 100) << "no page";

    SCROLLINFO si = {};
    // With SIF_PAGE alone the range of 0 to 100 and the position 40 stay as they were, which the
    // checks below confirm for the position.
    si.fMask = SIF_PAGE;
    si.nPage = 20;
    EXPECT_TRUE(bar.SetScrollInfo(&si));
    // The last position is the maximum less the page plus one: 100 - 20 + 1 = 81.
    EXPECT_EQ(bar.GetScrollLimit(), 81) << "the thumb's last position with a page of 20";
    SCROLLINFO got = {};
    ASSERT_TRUE(bar.GetScrollInfo(&got, SIF_ALL));
    EXPECT_EQ(got.nPage, 20u);
    EXPECT_EQ(got.nPos, 40);
    EXPECT_FALSE(bar.SetScrollInfo(nullptr));

    // The down arrow, clicked: the parent's handler gets the bar's own object.
    ClickAt(bar.m_hWnd, CPoint(10, 195));
    ASSERT_TRUE(PumpUntil([&] { return m_parent.m_pLastScrollBar != nullptr; }));
    EXPECT_EQ(m_parent.m_pLastScrollBar, &bar);
}

TEST_F(Controls, StaticsHoldTheirImages) {
    CStatic picture;
    ASSERT_TRUE(
        picture.Create("", WS_CHILD | WS_VISIBLE | SS_BITMAP, CRect(10, 10, 60, 60), &m_parent, ID_STATIC));
    CBitmap bitmap;
    ASSERT_TRUE(bitmap.LoadBitmap(500));
    // SetBitmap returns the picture shown before, and there was none.
    EXPECT_EQ(picture.SetBitmap(bitmap), nullptr);
    EXPECT_EQ(picture.GetBitmap(), static_cast<HBITMAP>(bitmap.m_hObject));
    DibSurface shot(20, 14, RGB(255, 255, 255));
    ASSERT_TRUE(Capture(picture, shot));
    EXPECT_EQ(shot.count(RGB(200, 0, 0)), 20 * 14);
    // The control doesn't own the bitmap. The bitmap object was declared after the control and is
    // destructed before it, so it is taken out first.
    picture.SetBitmap(nullptr);

    CStatic label;
    ASSERT_TRUE(label.Create("Label", WS_CHILD | WS_VISIBLE | SS_LEFT, CRect(70, 10, 200, 30), &m_parent));
    EXPECT_EQ(label.GetDlgCtrlID(), 0xFFFF) << "a static without an id of its own";
    EXPECT_EQ(Text(label), "Label");
    CStatic icon;
    ASSERT_TRUE(icon.Create("", WS_CHILD | WS_VISIBLE | SS_ICON, CRect(10, 70, 50, 110), &m_parent));
    // A stock icon is shared by the system, so the test must not destroy it.
    HICON hIcon = ::LoadIconA(nullptr, MAKEINTRESOURCEA(32516));  // IDI_INFORMATION
    icon.SetIcon(hIcon);
    EXPECT_EQ(icon.GetIcon(), hIcon);
}

/* ==== Common controls ==================================================================== */

TEST_F(Controls, ImageListsFromResourcesDrawMasked) {
    CImageList images;
    // The bitmap is a strip cut into images each 16 wide; the second number is the spare room for
    // growth and the colour is the mask.
    ASSERT_TRUE(images.Create(510u, 16, 1, RGB(255, 0, 255)));
    // A second Create on the same object has to be refused, since it would lose the handle of the
    // first list.
    EXPECT_FALSE(images.Create(16, 16, ILC_COLOR24, 1, 1)) << "one list per object";
    EXPECT_EQ(images.GetImageCount(), 3);
    EXPECT_EQ(CImageList::FromHandle(images.m_hImageList), &images);
    CImageList missing;
    EXPECT_FALSE(missing.Create(4711u, 16, 1, RGB(255, 0, 255)));

    // The mask colour is transparent; the rest is the image's colour.
    const COLORREF fills[] = {RGB(255, 0, 0), RGB(0, 255, 0), RGB(0, 0, 255)};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        DibSurface s(16, 16, RGB(255, 255, 255));
        // Drawn on white, so the masked pixels keep the white below them.
        ASSERT_TRUE(images.Draw(CDC::FromHandle(s.dc()), i, CPoint(0, 0), ILD_TRANSPARENT));
        EXPECT_EQ(s.pixel(1, 1), RGB(255, 255, 255));
        EXPECT_EQ(s.pixel(10, 10), fills[i]);
        // Of the 256 pixels in an image 16 carry the mask colour, which leaves 240 in the fill
        // colour.
        EXPECT_EQ(s.count(fills[i]), 16 * 16 - 16);
    }

    CBitmap extra;
    ASSERT_TRUE(extra.LoadBitmap(500));  // 20 wide: one image of 16 and the rest cut
    // Returns the index of the first image added, here 3 because three were there before.
    EXPECT_EQ(images.Add(&extra, RGB(255, 0, 255)), 3);
    EXPECT_EQ(images.GetImageCount(), 4);
    IMAGEINFO info;
    ASSERT_TRUE(images.GetImageInfo(3, &info));
    EXPECT_EQ(CRect(info.rcImage).Size(), CSize(16, 16));
    EXPECT_TRUE(images.Remove(0));
    EXPECT_EQ(images.GetImageCount(), 3);
    EXPECT_EQ(images.Add(static_cast<CBitmap *>(nullptr), RGB(0, 0, 0)), -1);
    HICON hIcon = images.ExtractIcon(0);
    ASSERT_NE(hIcon, nullptr);
    // Remove left three images, so the new one gets index 3 and the list ends with four.
    EXPECT_EQ(images.Add(hIcon), 3);
    ::DestroyIcon(hIcon);

    // Detached, the list outlives the object.
    HIMAGELIST h = images.Detach();
    // After Detach the handle has no permanent object, so FromHandle below has to make a temporary
    // one.
    EXPECT_EQ(CImageList::FromHandlePermanent(h), nullptr);
    CImageList *pTemp = CImageList::FromHandle(h);
    ASSERT_NE(pTemp, nullptr);
    EXPECT_EQ(pTemp->GetImageCount(), 4);
    // Deletes the temporary object but not the list behind it, so pTemp must not be used after
    // this line. The handle now belongs to the test, which destroys it at the end.
    CHandleMapBase::DeleteAllTemp();
    EXPECT_EQ(ImageList_GetImageCount(h), 4);
    ImageList_Destroy(h);
}

/* Compares list-view rows by their item data, from the smallest. */
int CALLBACK ByData(LPARAM a, LPARAM b, LPARAM) { return a < b ? -1 : (a > b ? 1 : 0); }

TEST_F(Controls, TreeItemsImagesSelectionAndClicks) {
    CImageList images;
    ASSERT_TRUE(images.Create(510u, 16, 1, RGB(255, 0, 255)));
    CTreeCtrl tree;
    ASSERT_TRUE(tree.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | TVS_HASLINES | TVS_HASBUTTONS |
                                TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                            CRect(10, 10, 300, 300), &m_parent, ID_TREE));
    EXPECT_EQ(tree.SetImageList(&images, TVSIL_NORMAL), nullptr);
    // The tree returns a handle; the wrapper looks up the object tied to it, so the very same
    // object comes back and not a temporary.
    EXPECT_EQ(tree.GetImageList(TVSIL_NORMAL), &images) << "the list's own object";

    HTREEITEM hRoot = tree.InsertItem("Group", 0, 0);
    ASSERT_NE(hRoot, nullptr);
    const std::string longTitle(400, 'w');
    // The arguments after the text are the normal image, the image when selected, the parent and
    // the place. TVI_SORT sorts the new item in among its siblings: "Alpha", "Charlie", then the
    // long run of 'w'.
    HTREEITEM hC = tree.InsertItem("Charlie", 2, 1, hRoot, TVI_SORT);
    HTREEITEM hA = tree.InsertItem("Alpha", 2, 1, hRoot, TVI_SORT);
    HTREEITEM hB = tree.InsertItem(longTitle.c_str(), 2, 1, hRoot, TVI_SORT);
    ASSERT_TRUE(hA && hB && hC);
    EXPECT_EQ(tree.GetCount(), 4u);
    EXPECT_TRUE(tree.ItemHasChildren(hRoot));
    EXPECT_FALSE(tree.ItemHasChildren(hA));
    EXPECT_EQ(tree.GetChildItem(hRoot), hA) << "sorted";
    EXPECT_EQ(tree.GetNextSiblingItem(hA), hC);
    EXPECT_EQ(tree.GetNextSiblingItem(hC), hB);
    EXPECT_EQ(tree.GetParentItem(hB), hRoot);
    EXPECT_EQ(tree.GetRootItem(), hRoot);
    EXPECT_EQ(std::string(tree.GetItemText(hB)), longTitle) << "a text longer than the first buffer";
    EXPECT_EQ(tree.GetItemText(hA), CString("Alpha"));
    int nImage = -1, nSelected = -1;
    ASSERT_TRUE(tree.GetItemImage(hA, nImage, nSelected));
    EXPECT_EQ(nImage, 2);
    EXPECT_EQ(nSelected, 1);
    EXPECT_TRUE(tree.SetItemData(hC, 0xC0FFEE));
    EXPECT_EQ(tree.GetItemData(hC), 0xC0FFEEu);
    EXPECT_TRUE(tree.SetItemText(hA, "Aleph"));
    EXPECT_EQ(tree.GetItemText(hA), CString("Aleph"));

    // Selection from code and from a click both reach the parent.
    ASSERT_TRUE(tree.Expand(hRoot, TVE_EXPAND));
    EXPECT_NE(tree.GetItemState(hRoot, TVIS_EXPANDED), 0u);
    EXPECT_TRUE(tree.SelectItem(hA));
    EXPECT_EQ(tree.GetSelectedItem(), hA);
    // At least one and not exactly one, as the number of notifications for a selection is left
    // open here.
    EXPECT_TRUE(PumpUntil([&] { return m_parent.Count("treesel") >= 1; }));
    tree.UpdateWindow();
    CRect rect;
    // TRUE asks for the rectangle of the label's text and not of the whole row, so its centre hits
    // the label.
    ASSERT_TRUE(tree.GetItemRect(hC, &rect, TRUE));
    ClickAt(tree.m_hWnd, rect.CenterPoint());
    ASSERT_TRUE(PumpUntil([&] { return tree.GetSelectedItem() == hC; }));
    EXPECT_GE(m_parent.Count("treesel"), 2);
    UINT flags = 0;
    EXPECT_EQ(tree.HitTest(rect.CenterPoint(), &flags), hC);
    EXPECT_NE(flags & TVHT_ONITEMLABEL, 0u);

    EXPECT_TRUE(tree.DeleteItem(hB));
    EXPECT_EQ(tree.GetCount(), 3u);
    EXPECT_TRUE(tree.DeleteAllItems());
    EXPECT_EQ(tree.GetCount(), 0u);
    // The handle is stale by now; the wrapper must return an empty text when the tree can't find
    // the item.
    EXPECT_EQ(tree.GetItemText(hA), CString()) << "a deleted item has no text";
    // The image list belongs to the images object and not to the tree, so the tree gives it up
    // before the two are destructed.
    tree.SetImageList(nullptr, TVSIL_NORMAL);
}

TEST_F(Controls, TreeCheckBoxes) {
    CTreeCtrl tree;
    ASSERT_TRUE(
        tree.Create(WS_CHILD | WS_VISIBLE | TVS_CHECKBOXES, CRect(10, 10, 200, 200), &m_parent, ID_TREE));
    HTREEITEM h1 = tree.InsertItem("One");
    HTREEITEM h2 = tree.InsertItem("Two");
    EXPECT_FALSE(tree.GetCheck(h1));
    // Without a second argument SetCheck sets the mark; the other item must stay as it is.
    EXPECT_TRUE(tree.SetCheck(h1));
    EXPECT_TRUE(tree.GetCheck(h1));
    EXPECT_FALSE(tree.GetCheck(h2));
    EXPECT_TRUE(tree.SetCheck(h1, FALSE));
    EXPECT_FALSE(tree.GetCheck(h1));
}

TEST_F(Controls, ListViewRowsColumnsSortingAndClicks) {
    CListCtrl view;
    ASSERT_TRUE(view.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS |
                                LVS_SINGLESEL | LVS_SHAREIMAGELISTS,
                            CRect(10, 10, 400, 300), &m_parent, ID_LISTVIEW));
    EXPECT_EQ(view.InsertColumn(0, "Name", LVCFMT_LEFT, 120), 0);
    EXPECT_EQ(view.InsertColumn(1, "Value", LVCFMT_LEFT, 200, 1), 1);
    EXPECT_EQ(view.GetColumnWidth(0), 120);
    EXPECT_TRUE(view.SetColumnWidth(1, 150));
    EXPECT_EQ(view.GetColumnWidth(1), 150);

    const struct {
        const char *name;
        LPARAM data;
    } rows[] = {{"bravo", 2}, {"alpha", 1}, {"charlie", 3}};
    // Items go in at the index given, so they start out as bravo, alpha, charlie until SortItems
    // is called.
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(view.InsertItem(LVIF_TEXT | LVIF_PARAM, i, rows[i].name, 0, 0, 0, rows[i].data), i);
    }
    const std::string longValue(500, 'v');
    EXPECT_TRUE(view.SetItemText(0, 1, longValue.c_str()));
    EXPECT_TRUE(view.SetItemText(2, 1, "third"));
    EXPECT_EQ(view.GetItemCount(), 3);
    EXPECT_EQ(std::string(view.GetItemText(0, 1)), longValue) << "a text longer than the first buffer";
    char buf[8];
    // A room of 8 gives seven characters and the terminator, and the count leaves the terminator
    // out.
    EXPECT_EQ(view.GetItemText(0, 1, buf, sizeof buf), 7);
    EXPECT_EQ(std::string(buf), std::string(7, 'v'));

    // ByData receives the LPARAM of two rows, not their indexes. The data 2, 1 and 3 sort to
    // alpha, bravo, charlie.
    ASSERT_TRUE(view.SortItems(&ByData, 0));
    EXPECT_EQ(view.GetItemText(0, 0), CString("alpha"));
    EXPECT_EQ(view.GetItemText(2, 0), CString("charlie"));
    EXPECT_EQ(view.GetItemData(1), 2u);
    // Changing the data doesn't move the row; the order changes when SortItems is called.
    EXPECT_TRUE(view.SetItemData(1, 20));
    EXPECT_EQ(view.GetItemData(1), 20u);
    EXPECT_FALSE(view.SortItems(nullptr, 0));

    EXPECT_TRUE(view.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED));
    EXPECT_EQ(view.GetNextItem(-1, LVNI_SELECTED), 1);
    EXPECT_EQ(view.GetSelectedCount(), 1u);
    // Remembered so that the click below is measured by the increase, whatever number the
    // selection from code brought.
    const int nBefore = m_parent.m_listViewSelections;
    EXPECT_GE(nBefore, 1) << "the parent heard of the selection";

    view.UpdateWindow();
    CRect rect;
    ASSERT_TRUE(view.GetItemRect(2, &rect, LVIR_LABEL));
    // LVS_SINGLESEL means that the click on row 2 also takes the selection away from row 1, and
    // the parent counts just the gain.
    ClickAt(view.m_hWnd, rect.CenterPoint());
    ASSERT_TRUE(PumpUntil([&] { return view.GetNextItem(-1, LVNI_SELECTED) == 2; }));
    EXPECT_GT(m_parent.m_listViewSelections, nBefore);
    EXPECT_EQ(view.HitTest(rect.CenterPoint()), 2);

    view.SetExtendedStyle(LVS_EX_CHECKBOXES);
    EXPECT_NE(view.GetExtendedStyle() & LVS_EX_CHECKBOXES, 0u);
    EXPECT_TRUE(view.SetCheck(0));
    EXPECT_TRUE(view.GetCheck(0));
    EXPECT_FALSE(view.GetCheck(1));

    LVFINDINFOA find = {};
    find.flags = LVFI_STRING;
    find.psz = "charlie";
    // LVFI_STRING matches the whole text of the first column.
    EXPECT_EQ(view.FindItem(&find), 2);
    EXPECT_TRUE(view.DeleteItem(0));
    EXPECT_EQ(view.GetItemCount(), 2);
    EXPECT_TRUE(view.DeleteAllItems());
    EXPECT_EQ(view.GetItemCount(), 0);
    EXPECT_TRUE(view.DeleteColumn(1));
}

TEST_F(Controls, ToolTipTools) {
    CButton button;
    ASSERT_TRUE(button.Create("Tip", WS_CHILD | WS_VISIBLE, CRect(100, 100, 180, 130), &m_parent, ID_BUTTON));
    CToolTipCtrl tip;
    ASSERT_TRUE(tip.Create(&m_parent));
    EXPECT_TRUE(tip.IsKindOf(RUNTIME_CLASS(CToolTipCtrl)));
    EXPECT_TRUE(tip.AddTool(&button, "Button tip"));
    // A tool is known by its window together with an id. These two share the parent window and
    // differ in their ids and rectangles, which lie side by side; the button is a tool as a whole
    // and needs no id.
    EXPECT_TRUE(tip.AddTool(&m_parent, "Area tip", CRect(0, 0, 30, 30), 5));
    EXPECT_TRUE(tip.AddTool(&m_parent, 600u, CRect(30, 0, 60, 30), 6));
    EXPECT_FALSE(tip.AddTool(nullptr, "No window"));
    // Three, because the call without a window added nothing.
    EXPECT_EQ(tip.GetToolCount(), 3);

    CString text;
    tip.GetText(text, &button);
    EXPECT_EQ(text, CString("Button tip"));
    tip.GetText(text, &m_parent, 6);
    // Tool 6 was given the number 600 instead of a text, and the text comes from the string table.
    EXPECT_EQ(text, CString("Tip from the resources"));
    tip.UpdateTipText("Renamed", &m_parent, 5);
    tip.GetText(text, &m_parent, 5);
    EXPECT_EQ(text, CString("Renamed"));

    TOOLINFOA ti;
    EXPECT_TRUE(tip.GetToolInfo(ti, &m_parent, 5));
    EXPECT_EQ(CRect(ti.rect), CRect(0, 0, 30, 30));
    tip.SetToolRect(&m_parent, 5, CRect(0, 0, 20, 20));
    EXPECT_TRUE(tip.HitTest(&m_parent, CPoint(10, 10), &ti));
    EXPECT_EQ(ti.uId, 5u);
    // The point lay inside the old 30 by 30 rectangle but is outside the new one of 20 by 20, so
    // the miss proves that SetToolRect took effect.
    EXPECT_FALSE(tip.HitTest(&m_parent, CPoint(25, 25), nullptr));

    tip.SetDelayTime(TTDT_INITIAL, 300);
    EXPECT_EQ(tip.GetDelayTime(TTDT_INITIAL), 300);
    tip.DelTool(&m_parent, 5);
    EXPECT_EQ(tip.GetToolCount(), 2);
    tip.DestroyWindow();
}

TEST_F(Controls, SmallerCommonControlsKeepTheirValues) {
    CEdit buddy;
    ASSERT_TRUE(buddy.Create(WS_CHILD | WS_VISIBLE | WS_BORDER, CRect(10, 10, 80, 34), &m_parent, ID_EDIT));
    CSpinButtonCtrl spin;
    ASSERT_TRUE(
        spin.Create(WS_CHILD | WS_VISIBLE | UDS_SETBUDDYINT, CRect(80, 10, 96, 34), &m_parent, ID_SPIN));
    // Named explicitly, since the style that picks the previous control as the buddy is not set.
    spin.SetBuddy(&buddy);
    EXPECT_EQ(spin.GetBuddy(), &buddy);
    spin.SetRange(-5, 50);
    int lo = 0, hi = 0;
    spin.GetRange(lo, hi);
    EXPECT_EQ(lo, -5);
    EXPECT_EQ(hi, 50);
    spin.SetPos(7);
    // The low word is the position; the high word reports whether reading it succeeded.
    EXPECT_EQ(LOWORD(spin.GetPos()), 7);
    // UDS_SETBUDDYINT makes the control write its position into the buddy's text. This is checked
    // before SetBase, which changes how the number is written.
    EXPECT_EQ(Text(buddy), "7");
    spin.SetBase(16);
    EXPECT_EQ(spin.GetBase(), 16u);

    CProgressCtrl progress;
    ASSERT_TRUE(progress.Create(WS_CHILD | WS_VISIBLE, CRect(10, 50, 210, 70), &m_parent, ID_PROGRESS));
    progress.SetRange32(0, 200);
    progress.GetRange(lo, hi);
    EXPECT_EQ(hi, 200);
    // SetPos, StepIt and OffsetPos return the position before the change. From 0 it goes to 50, a
    // step of 10 makes 60 and the offset of 5 makes 65.
    EXPECT_EQ(progress.SetPos(50), 0);
    progress.SetStep(10);
    EXPECT_EQ(progress.StepIt(), 50);
    EXPECT_EQ(progress.OffsetPos(5), 60);
    EXPECT_EQ(progress.GetPos(), 65);

    CSliderCtrl slider;
    ASSERT_TRUE(
        slider.Create(WS_CHILD | WS_VISIBLE | TBS_HORZ, CRect(10, 80, 210, 110), &m_parent, ID_SLIDER));
    slider.SetRange(10, 90);
    slider.GetRange(lo, hi);
    EXPECT_EQ(lo, 10);
    EXPECT_EQ(hi, 90);
    slider.SetPos(30);
    EXPECT_EQ(slider.GetPos(), 30);
    slider.SetPos(500);
    EXPECT_EQ(slider.GetPos(), 90) << "kept in the range";
    slider.SetPageSize(7);
    EXPECT_EQ(slider.GetPageSize(), 7);

    CTabCtrl tabs;
    ASSERT_TRUE(tabs.Create(WS_CHILD | WS_VISIBLE, CRect(10, 120, 300, 250), &m_parent, ID_TAB));
    EXPECT_EQ(tabs.InsertItem(0, "One"), 0);
    EXPECT_EQ(tabs.InsertItem(1, "Two"), 1);
    EXPECT_EQ(tabs.GetItemCount(), 2);
    tabs.SetCurSel(1);
    EXPECT_EQ(tabs.GetCurSel(), 1);
    char tabText[16] = {};
    TCITEMA item = {};
    item.mask = TCIF_TEXT;
    // The control copies the label into the caller's buffer and needs its size, 16, to keep within
    // it.
    item.pszText = tabText;
    item.cchTextMax = sizeof tabText;
    ASSERT_TRUE(tabs.GetItem(1, &item));
    EXPECT_STREQ(tabText, "Two");
    CRect display(0, 0, 290, 130);
    // FALSE turns the rectangle of the whole control into the area left for a page, so the top
    // moves down below the tabs.
    tabs.AdjustRect(FALSE, &display);
    EXPECT_GT(display.top, 0) << "the tab row is left out";
    EXPECT_TRUE(tabs.DeleteItem(0));
    EXPECT_EQ(tabs.GetItemCount(), 1);
}

}  // namespace
