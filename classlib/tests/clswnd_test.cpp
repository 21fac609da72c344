// Window objects: handle maps, creation hook, subclassing, message cracking,
// reflection to controls, notifications, the message loop's pre-translation, tool hit
// tests, owner and parent queries and modal loops. Input is real (SendInput) where the
// system's own controls take part.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "testsupport/msgboxes.h"
#include "testsupport/surface.h"

namespace {

// The button ids are used both when the controls are created and in ParentWnd's message map, so
// the two must stay in step. ID_BTN_REFLECT has an entry in the parent's map on purpose: the test
// can then show that the entry does not run when the control keeps the click.
enum : UINT {
    ID_EDIT = 101,
    ID_BTN_REFLECT = 102,
    ID_BTN_REFLECT_EX = 103,
    ID_BTN_PLAIN = 104,
    ID_OD_REFLECT = 105,
    ID_OD_PARENT = 106,
    ID_TOOL_BUTTON = 201,
    ID_TOOL_HIDDEN = 202,
};

// The order of calls across objects. It is global so that entries written by a destructor can
// still be read after the object is gone. A test clears it before the step it checks, because
// objects from an earlier test may have added entries while going out of scope.
std::vector<std::string> g_log;

// Both are compared for exact equality with captured pixels.
const COLORREF kRed = RGB(255, 0, 0);
const COLORREF kBlue = RGB(0, 0, 255);

void Pump() { testsupport::PumpMessages(); }

// Pumps until the condition holds or about two seconds have passed.
template <class F>
bool PumpUntil(F done) {
    // 100 rounds of 20 ms make the two seconds. Messages are pumped before the condition is
    // tested, so one that already holds returns without a sleep.
    for (int i = 0; i < 100; ++i) {
        Pump();
        if (done()) return true;
        ::Sleep(20);
    }
    return done();
}

// Real input goes to whichever window has the keyboard focus, so callers must bring their window
// to the front and set the focus first. Down and up go in one SendInput call, which keeps other
// input from falling between them.
void PressKey(WORD vk) {
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_KEYBOARD;
    // The virtual-key code of a letter is its capital in ASCII, and no Shift is sent, so
    // PressKey('A') types "a".
    in[0].ki.wVk = in[1].ki.wVk = vk;
    in[1].ki.dwFlags = KEYEVENTF_KEYUP;
    ::SendInput(2, in, sizeof(INPUT));
}

// A left click at a client point of hWnd, as real input.
void ClickAt(HWND hWnd, int x, int y) {
    // The click lands on whatever window is visible at that screen point, so hWnd must not be
    // covered. This moves the real cursor.
    POINT pt = {x, y};
    ::ClientToScreen(hWnd, &pt);
    ::SetCursorPos(pt.x, pt.y);
    // No movement flag is given, so both events act where SetCursorPos has just put the cursor.
    INPUT in[2] = {};
    in[0].type = in[1].type = INPUT_MOUSE;
    in[0].mi.dwFlags = MOUSEEVENTF_LEFTDOWN;
    in[1].mi.dwFlags = MOUSEEVENTF_LEFTUP;
    ::SendInput(2, in, sizeof(INPUT));
}

// Creates the control straight through Windows, so no CWnd is tied to it and each test decides
// whether to attach, subclass or leave it plain. For a child window the menu argument carries the
// control id, hence the widening to pointer size before the cast.
HWND RawChild(LPCSTR lpszClass, LPCSTR lpszText, DWORD dwStyle, int x, int y, int cx, int cy, HWND hParent,
              UINT nID) {
    return ::CreateWindowA(lpszClass, lpszText, WS_CHILD | WS_VISIBLE | dwStyle, x, y, cx, cy, hParent,
                           reinterpret_cast<HMENU>(static_cast<UINT_PTR>(nID)), ::GetModuleHandleA(nullptr),
                           nullptr);
}

// A top-level window to hold the controls of a test.
class TopWnd : public CWnd {
public:
    // A pop-up without border or caption has a client area as large as the window. Client points,
    // child positions and captured pixels therefore share one origin. The default size gives the
    // screen rectangle (50, 50) to (370, 290).
    BOOL CreateTop(int cx = 320, int cy = 240) {
        return CreateEx(0, nullptr, "Test", WS_POPUP | WS_VISIBLE, CRect(50, 50, 50 + cx, 50 + cy), nullptr,
                        0);
    }
};

// Handle maps ------------------------------------------------------------------------------------

class IdleApp : public CWinApp {
public:
    IdleApp() : CWinApp("Window Test") {}
    BOOL OnIdle(LONG lCount) override {
        ++m_idleCalls;
        // The base class runs first, so its work for this round is finished before the quit
        // message is posted.
        BOOL bMore = CWinApp::OnIdle(lCount);
        // Waits for the second idle round (lCount 1), as the test expects the temporary objects to
        // be gone when Run returns. The 3 is the exit code Run gives back.
        if (m_quitAfterCleanUp && lCount == 1) ::PostQuitMessage(3);
        return bMore;
    }
    int m_idleCalls = 0;
    BOOL m_quitAfterCleanUp = FALSE;
};

TEST(HandleMaps, PermanentForSubclassedWindowsTemporaryOtherwiseFreedAtIdle) {
    IdleApp app;
    TopWnd top;
    ASSERT_TRUE(top.CreateTop());
    HWND hSub = RawChild("STATIC", "sub", 0, 0, 0, 50, 20, top.m_hWnd, 1);
    HWND hRaw = RawChild("STATIC", "raw", 0, 0, 30, 50, 20, top.m_hWnd, 2);
    ASSERT_TRUE(hSub && hRaw);
    CWnd sub;
    ASSERT_TRUE(sub.SubclassWindow(hSub));
    CHandleMap<CWnd, HWND> *pMap = AfxGetWndHandleMap();
    // Starts from an empty temporary map, so that the count checked below covers this test's
    // lookups alone.
    pMap->DeleteTemp();

    struct Case {
        const char *label;
        HWND hWnd;
        BOOL permanent;
    } cases[] = {{"created", top.m_hWnd, TRUE}, {"subclassed", hSub, TRUE}, {"plain", hRaw, FALSE}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        CWnd *p = CWnd::FromHandle(c.hWnd);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(p->m_hWnd, c.hWnd);
        EXPECT_EQ(CWnd::FromHandle(c.hWnd), p);  // the same object while it lives
        EXPECT_EQ(CWnd::FromHandlePermanent(c.hWnd), c.permanent ? p : nullptr);
        EXPECT_EQ(pMap->IsTemporary(c.hWnd, p), !c.permanent);
    }
    EXPECT_EQ(CWnd::FromHandle(hSub), &sub);
    EXPECT_EQ(CWnd::FromHandle(nullptr), nullptr);
    // Only the plain control needed a temporary object. The other two windows have permanent ones,
    // looking up the same handle again reuses the object, and the null handle adds nothing.
    EXPECT_EQ(pMap->GetTemporaryCount(), 1u);

    // The idle loop of the message loop frees the temporary one, not the window.
    app.m_quitAfterCleanUp = TRUE;
    ::PostMessageA(top.m_hWnd, WM_NULL, 0, 0);
    // The WM_NULL posted above gives the loop a message to handle before it turns idle. Run then
    // ends with the code given to PostQuitMessage.
    EXPECT_EQ(app.Run(), 3);
    // Rounds 0 and 1 at the least, since the quit is posted in round 1.
    EXPECT_GE(app.m_idleCalls, 2);
    EXPECT_EQ(pMap->GetTemporaryCount(), 0u);
    EXPECT_TRUE(::IsWindow(hRaw));
    EXPECT_EQ(CWnd::FromHandle(hSub), &sub);
    EXPECT_EQ(CWnd::FromHandlePermanent(hRaw), nullptr);
}

TEST(HandleMaps, AttachDetachAndOneObjectPerWindow) {
    TopWnd top;
    ASSERT_TRUE(top.CreateTop());
    HWND hEdit = RawChild("EDIT", "", 0, 0, 0, 80, 20, top.m_hWnd, ID_EDIT);
    // Kept to compare with later. The procedure is read with the A function each time, because
    // Windows may give a different value for the same window through the W function.
    LONG_PTR procBefore = ::GetWindowLongPtrA(hEdit, GWLP_WNDPROC);

    CWnd a, b;
    EXPECT_FALSE(a.Attach(nullptr));
    ASSERT_TRUE(a.Attach(hEdit));
    EXPECT_EQ(::GetWindowLongPtrA(hEdit, GWLP_WNDPROC), procBefore);  // attach does not subclass
    EXPECT_EQ(CWnd::FromHandlePermanent(hEdit), &a);
    EXPECT_FALSE(b.Attach(hEdit));  // one object per window
    EXPECT_FALSE(b.SubclassWindow(hEdit));
    EXPECT_FALSE(a.Attach(top.m_hWnd));  // one window per object
    // The edit control must be released here before b can subclass it below, as a window takes one
    // permanent object at a time.
    EXPECT_EQ(a.Detach(), hEdit);
    EXPECT_EQ(a.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hEdit), nullptr);
    EXPECT_TRUE(::IsWindow(hEdit));  // detaching leaves the window alone

    // Subclassing replaces the procedure and undoing it gives it back.
    ASSERT_TRUE(b.SubclassWindow(hEdit));
    EXPECT_EQ(::GetWindowLongPtrA(hEdit, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(AfxWndProc));
    EXPECT_EQ(b.UnsubclassWindow(), hEdit);
    EXPECT_EQ(::GetWindowLongPtrA(hEdit, GWLP_WNDPROC), procBefore);
    EXPECT_EQ(CWnd::FromHandlePermanent(hEdit), nullptr);
}

// Creation and destruction ---------------------------------------------------------------------

class Tracked : public CWnd {
public:
    // nCreateResult is what OnCreate answers, where -1 refuses the window. With bSelfDelete the
    // object deletes itself in PostNcDestroy, so it must then come from new and never live on the
    // stack.
    explicit Tracked(int nCreateResult = 0, BOOL bSelfDelete = FALSE)
        : m_nCreateResult(nCreateResult), m_bSelfDelete(bSelfDelete) {}
    ~Tracked() override { g_log.push_back("destructor"); }
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        // Recorded before the message is handled. Handling WM_NCDESTROY can end in delete this,
        // after which m_messages no longer exists.
        m_messages.push_back(message);
        return CWnd::WindowProc(message, wParam, lParam);
    }
    int OnCreate(LPCREATESTRUCT lpcs) {
        m_createParam = lpcs->lpCreateParams;
        // Checks both directions of the tie while creation is still running: the object knows its
        // handle, and the handle leads back to this object.
        m_createdHwndKnown = m_hWnd != nullptr && CWnd::FromHandlePermanent(m_hWnd) == this;
        g_log.push_back("OnCreate");
        return m_nCreateResult;
    }
    void OnDestroy() {
        g_log.push_back("OnDestroy");
        Default();
    }
    void PostNcDestroy() override {
        // Notes whether the handle had been cleared by the time of this call. The tests expect
        // "untied", so code in PostNcDestroy must not count on m_hWnd.
        g_log.push_back(m_hWnd == nullptr ? "PostNcDestroy untied" : "PostNcDestroy tied");
        // Has to stay the last statement, as no member may be touched after it.
        if (m_bSelfDelete) delete this;
    }
    int m_nCreateResult;
    BOOL m_bSelfDelete;
    void *m_createParam = nullptr;
    BOOL m_createdHwndKnown = FALSE;
    std::vector<UINT> m_messages;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(Tracked, CWnd)
ON_WM_CREATE()
ON_WM_DESTROY()
END_MESSAGE_MAP()

TEST(Creation, TheHookTiesTheObjectBeforeTheFirstMessage) {
    g_log.clear();
    Tracked wnd;
    // Only the address matters. It is passed as the creation parameter and must come back
    // unchanged in OnCreate.
    int param = 0;
    ASSERT_TRUE(
        wnd.CreateEx(0, nullptr, "T", WS_OVERLAPPEDWINDOW, 10, 10, 200, 100, nullptr, nullptr, &param));
    ASSERT_FALSE(wnd.m_messages.empty());
    // Nothing of the creation was missed: the system's first messages came through.
    EXPECT_NE(std::find(wnd.m_messages.begin(), wnd.m_messages.end(), WM_NCCREATE), wnd.m_messages.end());
    // Windows sends WM_GETMINMAXINFO ahead of WM_NCCREATE to a window with a sizing frame, so
    // either may be the first one seen.
    EXPECT_TRUE(wnd.m_messages[0] == WM_GETMINMAXINFO || wnd.m_messages[0] == WM_NCCREATE);
    EXPECT_EQ(wnd.m_createParam, &param);
    EXPECT_TRUE(wnd.m_createdHwndKnown);
    // Saved now because destroying the window sets m_hWnd to null, and the checks below still need
    // the old handle.
    HWND hWnd = wnd.m_hWnd;
    EXPECT_TRUE(wnd.DestroyWindow());
    // There is no "destructor" entry, since wnd is still in scope here.
    EXPECT_EQ(g_log, (std::vector<std::string>{"OnCreate", "OnDestroy", "PostNcDestroy untied"}));
    EXPECT_EQ(wnd.m_hWnd, nullptr);
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_EQ(wnd.m_messages.back(), static_cast<UINT>(WM_NCDESTROY));
}

TEST(Creation, FailuresAndOwnership) {
    // Both cases fail to create a window, one inside OnCreate and one before any window exists.
    // PostNcDestroy must run in either case, or a self-deleting object would leak.
    struct Case {
        const char *label;
        int createResult;
        BOOL selfDelete;
        LPCSTR className;
        std::vector<std::string> expected;
    } cases[] = {
        {"OnCreate refuses", -1, TRUE, nullptr, {"OnCreate", "PostNcDestroy untied", "destructor"}},
        {"no such class", 0, TRUE, "NoSuchClass", {"PostNcDestroy untied", "destructor"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_log.clear();
        // After the failed CreateEx the object is already deleted, so p must not be used again.
        // What happened is read from g_log instead.
        Tracked *p = new Tracked(c.createResult, c.selfDelete);
        EXPECT_FALSE(p->CreateEx(0, c.className, "T", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        EXPECT_EQ(g_log, c.expected);  // the object deleted itself
    }
    // An object that owns its window takes it along when it goes.
    g_log.clear();
    // Declared outside the block so that the handle outlives the object and can be tested after
    // the destructor has run.
    HWND hWnd;
    {
        Tracked wnd;
        ASSERT_TRUE(wnd.CreateEx(0, nullptr, "T", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
        hWnd = wnd.m_hWnd;
    }
    EXPECT_FALSE(::IsWindow(hWnd));
    EXPECT_EQ(CWnd::FromHandlePermanent(hWnd), nullptr);
    // A self-deleting object goes with its window.
    g_log.clear();
    // Destroyed through the plain Windows call rather than the method, to show that the object
    // goes however its window is destroyed. pSelf dangles from then on.
    Tracked *pSelf = new Tracked(0, TRUE);
    ASSERT_TRUE(pSelf->CreateEx(0, nullptr, "T", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr));
    ::DestroyWindow(pSelf->m_hWnd);
    EXPECT_EQ(g_log,
              (std::vector<std::string>{"OnCreate", "OnDestroy", "PostNcDestroy untied", "destructor"}));
}

// Subclassing with real keyboard input ----------------------------------------------------------

class EditSpy : public CWnd {
public:
    void OnChar(UINT nChar, UINT nRepCnt, UINT nFlags) {
        // Collects what passes through the message map. The test compares it with the control's
        // own text to see that each character took both steps.
        m_chars += static_cast<char>(nChar);
        CWnd::OnChar(nChar, nRepCnt, nFlags);  // the edit control then shows it
    }
    std::string m_chars;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(EditSpy, CWnd)
ON_WM_CHAR()
END_MESSAGE_MAP()

std::string WindowText(HWND hWnd) {
    // Starts empty, so a window without text gives an empty string. Text beyond 255 characters is
    // cut off.
    char sz[256] = "";
    ::GetWindowTextA(hWnd, sz, sizeof(sz));
    return sz;
}

TEST(Subclassing, TypedTextReachesTheMapAndTheControlsOwnProcedure) {
    TopWnd top;
    ASSERT_TRUE(top.CreateTop());
    HWND hEdit = RawChild("EDIT", "", WS_BORDER, 10, 10, 200, 24, top.m_hWnd, ID_EDIT);
    LONG_PTR procBefore = ::GetWindowLongPtrA(hEdit, GWLP_WNDPROC);
    EditSpy spy;
    // Finds the control by its id among the children of top, then subclasses it. Nothing but the
    // id links spy to hEdit.
    ASSERT_TRUE(spy.SubclassDlgItem(ID_EDIT, &top));
    EXPECT_EQ(spy.m_hWnd, hEdit);
    EXPECT_FALSE(EditSpy().SubclassDlgItem(999, &top));  // no such item

    // Keys sent with SendInput reach the focus window of the foreground thread, so both steps must
    // come before the first PressKey.
    top.SetForegroundWindow();
    ::SetFocus(hEdit);
    Pump();
    PressKey('A');
    PressKey('B');
    // The characters appear only after the key messages have been pumped and translated, so the
    // text is polled rather than read once. A failure prints what did arrive.
    ASSERT_TRUE(PumpUntil([&] { return WindowText(hEdit) == "ab"; })) << WindowText(hEdit);
    EXPECT_EQ(spy.m_chars, "ab");

    EXPECT_EQ(spy.UnsubclassWindow(), hEdit);
    EXPECT_EQ(::GetWindowLongPtrA(hEdit, GWLP_WNDPROC), procBefore);
    // The third key shows that the control still works by itself: its text grows to "abc" while
    // m_chars stays at "ab".
    PressKey('C');
    ASSERT_TRUE(PumpUntil([&] { return WindowText(hEdit) == "abc"; })) << WindowText(hEdit);
    EXPECT_EQ(spy.m_chars, "ab");  // no longer routed through the object
}

// Reflection and notifications -----------------------------------------------------------------

class ReflectButton : public CWnd {
public:
    void OnReflectedClick() { g_log.push_back("button:reflected"); }
    DECLARE_MESSAGE_MAP()
};
// The plain reflect entry takes a handler without a result, and the click then counts as handled.
// The parent's entry for the same button stays silent.
BEGIN_MESSAGE_MAP(ReflectButton, CWnd)
ON_CONTROL_REFLECT(BN_CLICKED, OnReflectedClick)
END_MESSAGE_MAP()

class ReflectExButton : public CWnd {
public:
    BOOL OnReflectedClick() {
        g_log.push_back("buttonex:reflected");
        return FALSE;  // the parent may handle it too
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ReflectExButton, CWnd)
ON_CONTROL_REFLECT_EX(BN_CLICKED, OnReflectedClick)
END_MESSAGE_MAP()

class OwnerDrawRed : public CWnd {
public:
    // Fills the whole item rectangle, so the test can count the exact area. The brush is made for
    // each draw and must be deleted each time, or GDI handles would pile up.
    void DrawItem(LPDRAWITEMSTRUCT lpDIS) {
        HBRUSH hbr = ::CreateSolidBrush(kRed);
        ::FillRect(lpDIS->hDC, &lpDIS->rcItem, hbr);
        ::DeleteObject(hbr);
        ++m_draws;
    }
    int m_draws = 0;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(OwnerDrawRed, CWnd)
ON_WM_DRAWITEM_REFLECT()
END_MESSAGE_MAP()

class ParentWnd : public TopWnd {
public:
    void OnReflectClick() { g_log.push_back("parent:reflect"); }
    void OnReflectExClick() { g_log.push_back("parent:reflectex"); }
    void OnPlainClick() { g_log.push_back("parent:plain"); }
    void OnDrawItem(int nIDCtl, LPDRAWITEMSTRUCT lpDIS) {
        // Paints one button only. If reflection failed for the other one, it would be left without
        // its red rather than turn blue, and the pixel checks would tell.
        if (nIDCtl != ID_OD_PARENT) return;
        HBRUSH hbr = ::CreateSolidBrush(kBlue);
        ::FillRect(lpDIS->hDC, &lpDIS->rcItem, hbr);
        ::DeleteObject(hbr);
        g_log.push_back("parent:drawitem");
    }
    void OnClickNotify(NMHDR *pNMHDR, LRESULT *pResult) {
        // The id comes from the NMHDR here, as this kind of handler gets no id argument. The value
        // stored in pResult becomes the result of the WM_NOTIFY call.
        g_log.push_back("parent:nmclick" + std::to_string(pNMHDR->idFrom));
        *pResult = 42;
    }
    void OnDblClkRange(UINT nID, NMHDR *, LRESULT *pResult) {
        // One handler serves ids 300 to 310, so the id is passed in. For 305 the entry reads
        // "parent:nmdblclk305".
        g_log.push_back("parent:nmdblclk" + std::to_string(nID));
        *pResult = 7;
    }
    // FALSE lets the search for a handler go on. None follows for NM_RETURN, so the sender gets 0
    // although this function ran.
    BOOL OnReturnEx(UINT, NMHDR *, LRESULT *) {
        g_log.push_back("parent:nmreturn");
        return FALSE;  // not mine after all
    }
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ParentWnd, TopWnd)
ON_BN_CLICKED(ID_BTN_REFLECT, OnReflectClick)
ON_BN_CLICKED(ID_BTN_REFLECT_EX, OnReflectExClick)
ON_BN_CLICKED(ID_BTN_PLAIN, OnPlainClick)
ON_WM_DRAWITEM()
ON_NOTIFY(NM_CLICK, 300, OnClickNotify)
ON_NOTIFY_RANGE(NM_DBLCLK, 300, 310, OnDblClkRange)
ON_NOTIFY_EX(NM_RETURN, 300, OnReturnEx)
END_MESSAGE_MAP()

TEST(Reflection, RealClicksGoToTheControlFirstThenTheParent) {
    ParentWnd parent;
    ASSERT_TRUE(parent.CreateTop());
    HWND h1 = RawChild("BUTTON", "reflect", BS_PUSHBUTTON, 10, 10, 90, 30, parent.m_hWnd, ID_BTN_REFLECT);
    HWND h2 = RawChild("BUTTON", "ex", BS_PUSHBUTTON, 110, 10, 90, 30, parent.m_hWnd, ID_BTN_REFLECT_EX);
    HWND h3 = RawChild("BUTTON", "plain", BS_PUSHBUTTON, 210, 10, 90, 30, parent.m_hWnd, ID_BTN_PLAIN);
    ReflectButton b1;
    ReflectExButton b2;
    ASSERT_TRUE(b1.SubclassWindow(h1));
    ASSERT_TRUE(b2.SubclassWindow(h2));
    parent.SetForegroundWindow();
    Pump();

    struct Case {
        const char *label;
        HWND hButton;
        std::vector<std::string> expected;
    } cases[] = {
        {"reflected: the control keeps it", h1, {"button:reflected"}},
        {"reflected, answered FALSE: the parent too", h2, {"buttonex:reflected", "parent:reflectex"}},
        {"plain control: the parent", h3, {"parent:plain"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_log.clear();
        // Each button is 90 by 30, so (45, 15) is its centre. The point is relative to the button
        // and not to the parent.
        ClickAt(c.hButton, 45, 15);
        // Waits only until enough entries are there. The extra Pump after it gives an unwanted
        // further entry, such as "parent:reflect", the chance to turn up before the comparison.
        EXPECT_TRUE(PumpUntil([&] { return g_log.size() >= c.expected.size(); }));
        Pump();
        EXPECT_EQ(g_log, c.expected);
    }
}

TEST(Reflection, OwnerDrawnControlsDrawThemselvesOrThroughTheParent) {
    g_log.clear();
    ParentWnd parent;
    ASSERT_TRUE(parent.CreateTop());
    // Placed at (10, 10) with a size of 60 by 40, so its centre is the pixel (40, 30) read below.
    // The second button starts at x = 100, which puts its centre at (130, 30).
    HWND hRed = RawChild("BUTTON", "", BS_OWNERDRAW, 10, 10, 60, 40, parent.m_hWnd, ID_OD_REFLECT);
    OwnerDrawRed red;
    ASSERT_TRUE(red.SubclassWindow(hRed));
    RawChild("BUTTON", "", BS_OWNERDRAW, 100, 10, 60, 40, parent.m_hWnd, ID_OD_PARENT);
    // RDW_UPDATENOW paints before the call returns and RDW_ALLCHILDREN takes in both buttons, so
    // the capture does not depend on a later WM_PAINT.
    parent.RedrawWindow(nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN | RDW_UPDATENOW);
    Pump();
    testsupport::DibSurface shot(320, 240);
    ASSERT_TRUE(testsupport::CaptureWindow(parent.m_hWnd, shot));
    EXPECT_GE(red.m_draws, 1);
    EXPECT_EQ(shot.pixel(40, 30), kRed);
    EXPECT_EQ(shot.pixel(130, 30), kBlue);
    // Exactly 2400 pixels of each colour: the whole item was filled and nothing was drawn outside
    // it.
    EXPECT_EQ(shot.count(kRed), 60 * 40);
    EXPECT_EQ(shot.count(kBlue), 60 * 40);
}

TEST(Reflection, NotificationsFindTheirHandlersByCodeAndId) {
    ParentWnd parent;
    ASSERT_TRUE(parent.CreateTop());
    // One static control acts as the sender in all cases. The id is varied in wParam and in the
    // NMHDR, so no control with id 301, 305 or 311 is needed.
    HWND hFrom = RawChild("STATIC", "", 0, 0, 0, 10, 10, parent.m_hWnd, 300);
    struct Case {
        const char *label;
        UINT_PTR id;
        UINT code;
        LRESULT expectedResult;
        std::vector<std::string> expected;
    } cases[] = {
        {"single id", 300, static_cast<UINT>(NM_CLICK), 42, {"parent:nmclick300"}},
        {"other id", 301, static_cast<UINT>(NM_CLICK), 0, {}},
        {"range", 305, static_cast<UINT>(NM_DBLCLK), 7, {"parent:nmdblclk305"}},
        {"past the range", 311, static_cast<UINT>(NM_DBLCLK), 0, {}},
        {"ex handler declines", 300, static_cast<UINT>(NM_RETURN), 0, {"parent:nmreturn"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_log.clear();
        NMHDR nm = {hFrom, c.id, c.code};
        LRESULT r = parent.SendMessage(WM_NOTIFY, c.id, reinterpret_cast<LPARAM>(&nm));
        EXPECT_EQ(r, c.expectedResult);
        EXPECT_EQ(g_log, c.expected);
    }
}

// Message cracking -------------------------------------------------------------------------------

const UINT kRegistered = ::RegisterWindowMessageA("ClsWndTest.Registered");

// Handlers write their unpacked arguments to g_log as one line of text, which the test compares
// with a literal. Those that log nothing are judged by the value SendMessage returns.
class CrackWnd : public TopWnd {
public:
    void Log(const std::string &s) { g_log.push_back(s); }
    void OnSize(UINT nType, int cx, int cy) {
        Log("OnSize " + std::to_string(nType) + " " + std::to_string(cx) + " " + std::to_string(cy));
    }
    void OnMove(int x, int y) { Log("OnMove " + std::to_string(x) + " " + std::to_string(y)); }
    void OnLButtonDown(UINT nFlags, CPoint pt) {
        Log("OnLButtonDown " + std::to_string(nFlags) + " " + std::to_string(pt.x) + " " +
            std::to_string(pt.y));
    }
    void OnKeyDown(UINT nChar, UINT nRepCnt, UINT nFlags) {
        Log("OnKeyDown " + std::to_string(nChar) + " " + std::to_string(nRepCnt) + " " +
            std::to_string(nFlags));
    }
    void OnTimer(UINT nIDEvent) { Log("OnTimer " + std::to_string(nIDEvent)); }
    void OnContextMenu(CWnd *pWnd, CPoint pt) {
        // A null window handle gives a null pWnd, which is not this window, so the test case
        // expects "other".
        Log(std::string("OnContextMenu ") + (pWnd == this ? "self " : "other ") + std::to_string(pt.x) + " " +
            std::to_string(pt.y));
    }
    HBRUSH OnCtlColor(CDC *pDC, CWnd *pWnd, UINT nCtlColor) {
        Log("OnCtlColor " + std::to_string(nCtlColor) + (pDC != nullptr ? " dc" : "") +
            (pWnd != nullptr && pWnd->m_hWnd == m_hStatic ? " static" : ""));
        // A stock brush, which needs no deleting. Its handle must come back as the result of the
        // message, and black is easy to tell from a default colour.
        return static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH));
    }
    void OnSetFocus(CWnd *pOld) { Log(std::string("OnSetFocus ") + (pOld != nullptr ? "window" : "none")); }
    void OnCaptureChanged(CWnd *pWnd) {
        Log(std::string("OnCaptureChanged ") +
            (pWnd != nullptr && pWnd->m_hWnd == m_hStatic ? "static" : "?"));
    }
    int OnMouseActivate(CWnd *, UINT nHitTest, UINT message) {
        Log("OnMouseActivate " + std::to_string(nHitTest) + " " + std::to_string(message));
        // This value, like the HTCAPTION and DLGC_WANTALLKEYS below, must reach the sender as the
        // message result.
        return MA_NOACTIVATE;
    }
    UINT OnGetDlgCode() { return DLGC_WANTALLKEYS; }
    UINT OnNcHitTest(CPoint pt) {
        Log("OnNcHitTest " + std::to_string(pt.x) + " " + std::to_string(pt.y));
        return HTCAPTION;
    }
    BOOL OnEraseBkgnd(CDC *pDC) {
        // The CDC is only a wrapper, so the handle inside is compared with the one sent in wParam.
        Log(std::string("OnEraseBkgnd ") + (pDC != nullptr && pDC->m_hDC == m_hdcTest ? "dc" : "?"));
        return TRUE;
    }
    // Adding both parameters shows in one number that each arrived: 30 + 12 gives 42.
    LRESULT OnUserMessage(WPARAM wParam, LPARAM lParam) { return static_cast<LRESULT>(wParam) + lParam; }
    LRESULT OnRegistered(WPARAM, LPARAM) { return 99; }
    HWND m_hStatic = nullptr;
    HDC m_hdcTest = nullptr;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CrackWnd, TopWnd)
ON_WM_SIZE()
ON_WM_MOVE()
ON_WM_LBUTTONDOWN()
ON_WM_KEYDOWN()
ON_WM_TIMER()
ON_WM_CONTEXTMENU()
ON_WM_CTLCOLOR()
ON_WM_SETFOCUS()
ON_WM_CAPTURECHANGED()
ON_WM_MOUSEACTIVATE()
ON_WM_GETDLGCODE()
ON_WM_NCHITTEST()
ON_WM_ERASEBKGND()
ON_MESSAGE(WM_USER + 5, OnUserMessage)
ON_REGISTERED_MESSAGE(kRegistered, OnRegistered)
END_MESSAGE_MAP()

TEST(Cracking, HandlersGetTheMessageTakenApart) {
    CrackWnd wnd;
    ASSERT_TRUE(wnd.CreateTop());
    wnd.m_hStatic = RawChild("STATIC", "s", 0, 0, 0, 10, 10, wnd.m_hWnd, 5);
    // Supplies a real device context for the colour and erase cases without any painting on the
    // screen.
    testsupport::DibSurface surface(4, 4);
    wnd.m_hdcTest = surface.dc();
    Pump();
    HWND hStatic = wnd.m_hStatic;
    HDC hdc = surface.dc();
    LRESULT black = reinterpret_cast<LRESULT>(::GetStockObject(BLACK_BRUSH));
    // Coordinates are signed 16-bit halves of lParam: -20 is packed as 0xFFEC and must come out as
    // -20, not 65516. The key case packs repeat count 3 low and flags 0x41 high, giving "3 65".
    // The colour number is the distance of the message from WM_CTLCOLORMSGBOX (0x0132): 0x0138
    // gives 6 for a static, 0x0134 gives 2 for a list box.
    struct Case {
        const char *label;
        UINT message;
        WPARAM wParam;
        LPARAM lParam;
        LRESULT expectedResult;
        std::string expected;  // empty: no handler call is logged
    } cases[] = {
        {"size", WM_SIZE, SIZE_MAXIMIZED, MAKELPARAM(120, 80), 0, "OnSize 2 120 80"},
        {"move, negative", WM_MOVE, 0, MAKELPARAM(-20, 15), 0, "OnMove -20 15"},
        {"mouse, negative x", WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(-5, 7), 0,
         "OnLButtonDown 5 -5 7"},
        {"key", WM_KEYDOWN, VK_F5, MAKELPARAM(3, 0x41), 0, "OnKeyDown 116 3 65"},
        {"timer", WM_TIMER, 0xE000, 0, 0, "OnTimer 57344"},
        {"context menu", WM_CONTEXTMENU, 0, MAKELPARAM(300, 200), 0, "OnContextMenu other 300 200"},
        {"control colour", WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(hdc),
         reinterpret_cast<LPARAM>(hStatic), black, "OnCtlColor 6 dc static"},
        {"control colour of a list", WM_CTLCOLORLISTBOX, reinterpret_cast<WPARAM>(hdc), 0, black,
         "OnCtlColor 2 dc"},
        {"focus from nowhere", WM_SETFOCUS, 0, 0, 0, "OnSetFocus none"},
        {"capture names lParam", WM_CAPTURECHANGED, 0, reinterpret_cast<LPARAM>(hStatic), 0,
         "OnCaptureChanged static"},
        {"mouse activate", WM_MOUSEACTIVATE, 0, MAKELPARAM(HTCLIENT, WM_LBUTTONDOWN), MA_NOACTIVATE,
         "OnMouseActivate 1 513"},
        {"dialog code", WM_GETDLGCODE, 0, 0, DLGC_WANTALLKEYS, ""},
        {"hit test", WM_NCHITTEST, 0, MAKELPARAM(70, 90), HTCAPTION, "OnNcHitTest 70 90"},
        {"erase", WM_ERASEBKGND, reinterpret_cast<WPARAM>(hdc), 0, TRUE, "OnEraseBkgnd dc"},
        {"user message", WM_USER + 5, 30, 12, 42, ""},
        {"registered message", kRegistered, 0, 0, 99, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        g_log.clear();
        // The window belongs to this thread, so the procedure is called directly. The result and
        // the log entry are both there when the call returns.
        LRESULT r = wnd.SendMessage(c.message, c.wParam, c.lParam);
        EXPECT_EQ(r, c.expectedResult);
        if (c.expected.empty())
            EXPECT_TRUE(g_log.empty());
        else
            EXPECT_EQ(g_log, std::vector<std::string>{c.expected});
    }
}

class ClickWnd : public TopWnd {
public:
    void OnLButtonDown(UINT nFlags, CPoint pt) {
        // Masked down to the left button, so a Shift or Ctrl key held during the run does not
        // change the recorded value.
        m_points.push_back(
            {static_cast<int>(nFlags & MK_LBUTTON), static_cast<int>(pt.x), static_cast<int>(pt.y)});
    }
    std::vector<std::vector<int>> m_points;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ClickWnd, TopWnd)
ON_WM_LBUTTONDOWN()
END_MESSAGE_MAP()

TEST(Cracking, RealMouseClickReachesTheHandlerAtItsClientPoint) {
    ClickWnd wnd;
    ASSERT_TRUE(wnd.CreateTop());
    wnd.SetForegroundWindow();
    Pump();
    // Unlike the table test above, the coordinates here are packed by Windows from the real cursor
    // position.
    ClickAt(wnd.m_hWnd, 30, 40);
    ASSERT_TRUE(PumpUntil([&] { return !wnd.m_points.empty(); }));
    EXPECT_EQ(wnd.m_points[0], (std::vector<int>{MK_LBUTTON, 30, 40}));
}

// Message loop -----------------------------------------------------------------------------------

class FilterWnd : public TopWnd {
public:
    BOOL PreTranslateMessage(MSG *pMsg) override {
        // Swallows the B key of its children.
        if (pMsg->message == WM_KEYDOWN && pMsg->wParam == 'B' && pMsg->hwnd != m_hWnd) {
            ++m_swallowed;
            // TRUE ends the handling of the message before it is translated. No WM_CHAR is made
            // from the key, and the edit control never gets a "b".
            return TRUE;
        }
        return FALSE;
    }
    int m_swallowed = 0;
};

TEST(MessageLoop, PreTranslateMessageWalksUpFromTheMessagesWindow) {
    IdleApp app;
    FilterWnd top;
    ASSERT_TRUE(top.CreateTop());
    HWND hEdit = RawChild("EDIT", "", WS_BORDER, 10, 10, 200, 24, top.m_hWnd, ID_EDIT);
    top.SetForegroundWindow();
    ::SetFocus(hEdit);
    Pump();
    PressKey('A');
    PressKey('B');
    PressKey('C');
    // Stops at two characters or after about two seconds. Had the B come through, the text would
    // reach "ab", the loop would end as well and the comparison below would fail.
    for (int i = 0; i < 100 && WindowText(hEdit).size() < 2; ++i) {
        // PM_NOREMOVE only looks at the queue. AfxPumpMessage takes the message itself and is
        // called only when one is waiting, so it cannot block on an empty queue.
        MSG msg;
        while (::PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE)) ASSERT_TRUE(AfxPumpMessage());
        ::Sleep(20);
    }
    EXPECT_EQ(WindowText(hEdit), "ac");
    EXPECT_EQ(top.m_swallowed, 1);
    // The thread state still holds the last message pumped, which was meant for a window.
    EXPECT_EQ(AfxGetThreadState()->m_msgCur.hwnd != nullptr, true);
}

// Exceptions -----------------------------------------------------------------------------------------

class ThrowingWnd : public TopWnd {
public:
    void OnTimer(UINT) { AfxThrowMemoryException(); }
    // Throws only when asked to, so the same class serves for a window that lives and for one that
    // fails during creation.
    int OnCreate(LPCREATESTRUCT) {
        if (m_throwOnCreate) AfxThrowResourceException();
        return 0;
    }
    BOOL m_throwOnCreate = FALSE;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ThrowingWnd, TopWnd)
ON_WM_TIMER()
ON_WM_CREATE()
END_MESSAGE_MAP()

TEST(Exceptions, AnExceptionInAHandlerIsReportedAndGoesNoFurther) {
    // Must be in place before the first exception, since the boxes it collects are how the test
    // sees the report.
    testsupport::MessageBoxRecorder recorder;
    ThrowingWnd wnd;
    ASSERT_TRUE(wnd.CreateTop());
    // Sent directly, with no timer running. The handler throws before it can give a result, and
    // the sender still gets 0 instead of the exception.
    EXPECT_EQ(wnd.SendMessage(WM_TIMER, 1, 0), 0);
    ASSERT_EQ(recorder.boxes().size(), 1u);
    EXPECT_NE(recorder.boxes()[0].style & MB_ICONSTOP, 0u);
    EXPECT_FALSE(recorder.boxes()[0].text.empty());
    EXPECT_TRUE(::IsWindow(wnd.m_hWnd));  // the window goes on

    ThrowingWnd failing;
    failing.m_throwOnCreate = TRUE;
    EXPECT_FALSE(failing.CreateTop());  // WM_CREATE answers -1
    EXPECT_EQ(failing.m_hWnd, nullptr);
    // The recorder is shared by both windows, so this is one box from the timer and one from the
    // creation.
    EXPECT_EQ(recorder.boxes().size(), 2u);
}

// Tool hit test and relations ----------------------------------------------------------------------

TEST(Relations, ToolHitTestFindsChildControlsWithIds) {
    TopWnd top;
    ASSERT_TRUE(top.CreateTop());
    HWND hButton = RawChild("BUTTON", "b", 0, 10, 10, 50, 20, top.m_hWnd, ID_TOOL_BUTTON);
    RawChild("STATIC", "label", 0, 10, 40, 50, 20, top.m_hWnd, static_cast<UINT>(-1));
    HWND hHidden = RawChild("BUTTON", "h", 0, 10, 70, 50, 20, top.m_hWnd, ID_TOOL_HIDDEN);
    ::ShowWindow(hHidden, SW_HIDE);
    // The controls are 50 by 20 and start at x = 10, at y = 10, 40 and 70, so each of the first
    // three points lies inside one. The static has id -1, which does not count as a tool, and the
    // hidden button is passed over.
    struct Case {
        const char *label;
        CPoint point;
        int expected;
    } cases[] = {
        {"button", CPoint(30, 20), static_cast<int>(ID_TOOL_BUTTON)},
        {"static text", CPoint(30, 50), CLS_TOOL_NONE},
        {"hidden control", CPoint(30, 80), CLS_TOOL_NONE},
        {"empty space", CPoint(200, 200), CLS_TOOL_NONE},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        TOOLINFOA ti = {};
        // The common controls tell versions of this structure apart by its size, so it is set
        // before the call.
        ti.cbSize = sizeof(ti);
        EXPECT_EQ(top.OnToolHitTest(c.point, &ti), c.expected);
        // The structure is checked only on a hit. With TTF_IDISHWND, uId holds the control's
        // window handle and not its id, while hwnd names the parent. The callback value means that
        // the text is asked for later.
        if (c.expected == static_cast<int>(ID_TOOL_BUTTON)) {
            EXPECT_EQ(ti.hwnd, top.m_hWnd);
            EXPECT_EQ(ti.uId, reinterpret_cast<UINT_PTR>(hButton));
            EXPECT_TRUE(ti.uFlags & TTF_IDISHWND);
            EXPECT_EQ(ti.lpszText, LPSTR_TEXTCALLBACKA);
        }
    }
    // The structure is optional: null asks for the id alone.
    EXPECT_EQ(top.OnToolHitTest(CPoint(30, 20), nullptr), static_cast<int>(ID_TOOL_BUTTON));
}

class FrameLike : public CWnd {
public:
    // Enough to make the frame searches stop at this window, without building a real frame.
    BOOL IsFrameWnd() const override { return TRUE; }
};

TEST(Relations, ParentsOwnersAndFrames) {
    // The chain is outer, pane, inner, leaf, with a raw control beside leaf. popup is owned by
    // outer and popup2 by popup. The objects are declared from the outside in, so they are
    // destroyed in reverse, each before the window that holds or owns it.
    FrameLike outer;
    ASSERT_TRUE(outer.CreateEx(0, nullptr, "outer", WS_OVERLAPPEDWINDOW, CRect(0, 0, 300, 300), nullptr, 0));
    CWnd pane;
    ASSERT_TRUE(pane.Create(nullptr, "pane", WS_VISIBLE, CRect(0, 0, 200, 200), &outer, 10));
    FrameLike inner;
    ASSERT_TRUE(inner.Create(nullptr, "inner", WS_VISIBLE, CRect(0, 0, 150, 150), &pane, 11));
    CWnd leaf;
    ASSERT_TRUE(leaf.Create(nullptr, "leaf", WS_VISIBLE, CRect(0, 0, 50, 50), &inner, 12));
    HWND hRawLeaf = RawChild("STATIC", "raw", 0, 60, 0, 20, 20, inner.m_hWnd, 13);
    CWnd popup, popup2;
    ASSERT_TRUE(popup.CreateEx(0, nullptr, "popup", WS_POPUP, CRect(0, 0, 10, 10), &outer, 0));
    ASSERT_TRUE(popup2.CreateEx(0, nullptr, "popup2", WS_POPUP, CRect(0, 0, 10, 10), &popup, 0));

    // The results are cast only to compare addresses, as the objects here are plain CWnd types
    // that answer TRUE to IsFrameWnd.
    EXPECT_EQ(reinterpret_cast<CWnd *>(leaf.GetParentFrame()), &inner);
    // pane lies between the two and is passed over, because it is not a frame.
    EXPECT_EQ(reinterpret_cast<CWnd *>(inner.GetParentFrame()), &outer);
    EXPECT_EQ(reinterpret_cast<CWnd *>(leaf.GetTopLevelFrame()), &outer);
    EXPECT_EQ(reinterpret_cast<CWnd *>(outer.GetTopLevelFrame()), &outer);
    // This search starts above the window, so the outermost frame finds nothing, while
    // GetTopLevelFrame may answer with the window itself.
    EXPECT_EQ(outer.GetParentFrame(), nullptr);
    EXPECT_EQ(leaf.GetTopLevelParent(), &outer);
    EXPECT_EQ(leaf.GetParent(), &inner);
    // Follows two steps of ownership, from popup2 to popup to outer.
    EXPECT_EQ(popup2.GetTopLevelOwner(), &outer);
    EXPECT_EQ(leaf.GetTopLevelOwner(), &outer);
    EXPECT_EQ(popup2.GetParentOwner(), &popup);
    EXPECT_EQ(leaf.GetOwner(), &inner);
    // Until an owner is set, GetOwner answers with the parent. Setting one does not move the
    // window: leaf is still a descendant of outer below.
    leaf.SetOwner(&popup);
    EXPECT_EQ(leaf.GetOwner(), &popup);
    EXPECT_TRUE(outer.IsChild(&leaf));
    EXPECT_FALSE(outer.IsChild(nullptr));

    // Descendants by id: deep, and the permanent ones only.
    EXPECT_EQ(outer.GetDescendantWindow(12), &leaf);
    // The raw control has no permanent object, so this lookup gives a temporary one. With TRUE as
    // the second argument the same search finds nothing.
    CWnd *pRaw = outer.GetDescendantWindow(13);
    ASSERT_NE(pRaw, nullptr);
    EXPECT_EQ(pRaw->m_hWnd, hRawLeaf);
    EXPECT_EQ(outer.GetDescendantWindow(13, TRUE), nullptr);
    EXPECT_EQ(outer.GetDescendantWindow(99), nullptr);

    // The owner of a message box: the top-level window's last active pop-up.
    HWND hTop = nullptr;
    CWnd *pOwner = CWnd::GetSafeOwner(&leaf, &hTop);
    EXPECT_EQ(hTop, outer.m_hWnd);
    // Windows is asked for the last active pop-up again here, so the test holds whichever window
    // that is.
    EXPECT_EQ(pOwner, CWnd::FromHandle(::GetLastActivePopup(outer.m_hWnd)));
}

class CountingWnd : public CWnd {
public:
    LRESULT OnPing(WPARAM, LPARAM) {
        ++m_pings;
        return 0;
    }
    int m_pings = 0;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(CountingWnd, CWnd)
ON_MESSAGE(WM_USER + 20, OnPing)
END_MESSAGE_MAP()

TEST(Relations, MessagesToDescendants) {
    TopWnd top;
    ASSERT_TRUE(top.CreateTop());
    CountingWnd child, grandchild;
    ASSERT_TRUE(child.Create(nullptr, "c", WS_VISIBLE, CRect(0, 0, 100, 100), &top, 1));
    ASSERT_TRUE(grandchild.Create(nullptr, "g", WS_VISIBLE, CRect(0, 0, 50, 50), &child, 2));
    // Goes to all levels by default, so child and grandchild each count one ping.
    top.SendMessageToDescendants(WM_USER + 20);
    EXPECT_EQ(child.m_pings, 1);
    EXPECT_EQ(grandchild.m_pings, 1);
    // FALSE limits the call to direct children: child rises to 2 and grandchild stays at 1.
    top.SendMessageToDescendants(WM_USER + 20, 0, 0, FALSE);
    EXPECT_EQ(child.m_pings, 2);
    EXPECT_EQ(grandchild.m_pings, 1);
}

// Modal loop ---------------------------------------------------------------------------------------

class ModalWnd : public TopWnd {
public:
    LRESULT OnKickIdle(WPARAM, LPARAM lCount) {
        ++m_kicks;
        // Posts the finishing message only in the first idle round (count 0). The loop must then
        // fetch and dispatch it, so the end comes from a message handler and not from within the
        // idle call.
        if (lCount == 0) PostMessage(WM_USER + 30);
        return TRUE;
    }
    LRESULT OnFinish(WPARAM, LPARAM) {
        // The 5 becomes the return value of RunModalLoop.
        EndModalLoop(5);
        return 0;
    }
    int m_kicks = 0;
    DECLARE_MESSAGE_MAP()
};
BEGIN_MESSAGE_MAP(ModalWnd, TopWnd)
ON_MESSAGE(WM_KICKIDLE, OnKickIdle)
ON_MESSAGE(WM_USER + 30, OnFinish)
END_MESSAGE_MAP()

TEST(ModalLoop, RunsUntilEndModalLoop) {
    ModalWnd wnd;
    ASSERT_TRUE(wnd.CreateTop());
    Pump();
    EXPECT_EQ(wnd.RunModalLoop(), 5);
    // The loop ends only through the message posted from the idle handler, so at least one idle
    // round must have run.
    EXPECT_GE(wnd.m_kicks, 1);
    EXPECT_FALSE(wnd.ContinueModal());
}

}  // namespace
