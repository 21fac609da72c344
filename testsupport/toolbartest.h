// Pieces the toolbar tests share: a button table over the test strips, a frame that
// logs the commands it gets, and a fixture that starts the toolbar system on it.
#pragma once

#include <gtest/gtest.h>

#include <iterator>
#include <vector>

#include "classlib/classlib.h"
#include "testsupport/surface.h"
#include "ui/framework/framework.h"

namespace tbtest {

enum : UINT {
    kFrameRow = 100,    // framework row 3, column 5
    kNoNewline = 101,   // application row 3, column 5
    kPlain = 102,       // framework row 0, column 0
    kFlyout = 103,      // framework row 1, column 1
    kCurrent = 104,     // current-command flyout; its default is kDefault
    kDefault = 105,     // framework row 0, column 3
    kLinked = 106,      // replaced by kVertical while docked left or right
    kVertical = 107,
    kCombo = 108,
    kCombo2 = 109,
    kOther = 110,       // framework row 2, column 7
};

inline WToolItem *CreateCombo() { return new WNorvaToolBarCombo; }

inline const ToolButtonDescriptor kButtons[] = {
    {0, 0, WCreateToolSeparatorItem, 0, 0},
    {kFrameRow, 0, WCreateToolButtonItem, 1003, 5},
    {kNoNewline, 0, WCreateToolButtonItem, 3, 5},
    {kPlain, 0, WCreateToolButtonItem, 1000, 0},
    {kFlyout, 0, WCreateToolFlyoutItem, 1001, 1},
    {kCurrent, 0, WCreateToolCurrentFlyoutItem, 1000, 2},
    {kDefault, 0, WCreateToolButtonItem, 1000, 3},
    {kLinked, kVertical, WCreateToolButtonItem, 1, 1},
    {kVertical, 0, WCreateToolButtonItem, 2, 2},
    {kCombo, 0, CreateCombo, 0, 0},
    {kCombo2, 0, CreateCombo, 0, 0},
    {kOther, 0, WCreateToolButtonItem, 1002, 7},
};
inline const ToolFlyoutDescriptor kFlyouts[] = {{kFlyout, 500, 0}, {kCurrent, 501, kDefault}};

/* The colour of a test strip's cell: strip 0 application 24, 1 application 16, 2
 * framework 24, 3 framework 16 (as the writer makes them). */
inline COLORREF CellColour(int strip, int row, int col) { return RGB(strip * 40 + row * 8 + 3, col * 20 + 5, 0x4D); }

struct Command {
    WPARAM wParam;
    LPARAM lParam;
};

class LogFrame : public CFrameWnd {
public:
    std::vector<Command> m_commands;
    UINT m_nCurrentFor = 0;  // the command the update handler makes current
    std::vector<bool> m_sawToolBarUpdate;
    void OnUpdateCurrent(CCmdUI *pCmdUI) {
        m_sawToolBarUpdate.push_back(WToolItemCmdUI::IsToolBarUpdate(pCmdUI) != FALSE);
        if (m_nCurrentFor != 0 && WToolItemCmdUI::IsToolBarUpdate(pCmdUI))
            static_cast<WToolItemCmdUI *>(pCmdUI)->SetCurrentCommand(m_nCurrentFor);
    }
    void OnAny() {}

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
        if (message == WM_COMMAND && LOWORD(wParam) >= kFrameRow && LOWORD(wParam) <= kOther + 1000) {
            m_commands.push_back({wParam, lParam});
        }
        return CFrameWnd::WindowProc(message, wParam, lParam);
    }
    DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(LogFrame, CFrameWnd)
ON_UPDATE_COMMAND_UI(kCurrent, OnUpdateCurrent)
ON_COMMAND(kPlain, OnAny)
ON_COMMAND(kFrameRow, OnAny)
ON_COMMAND(kCurrent, OnAny)
ON_COMMAND(kDefault, OnAny)
ON_COMMAND(kOther, OnAny)
END_MESSAGE_MAP()

/* Gives a frame that docks anywhere an empty toolbar list of its own and makes it the
 * toolbar frame. */
inline ToolBarList *AttachToolBarList(CFrameWnd *pFrame) {
    ToolBarList *pList = new ToolBarList;
    pList->m_pOwnerFrame = pFrame;
    SetFrameToolBars(pFrame, pList);
    SetToolBarFrame(pFrame);
    return pList;
}

/* Ends what a fixture started: the frame's toolbars, the frame (which deletes itself)
 * and the toolbar system. */
inline void EndToolBarFrame(CFrameWnd *pFrame) {
    DestroyFrameToolBars(pFrame);
    SetToolBarFrame(nullptr);
    if (::IsWindow(pFrame->m_hWnd)) pFrame->DestroyWindow();
    testsupport::PumpMessages();
    ShutdownToolBarSystem();
    CHandleMapBase::DeleteAllTemp();
}

/* The toolbar system started on the test buttons and flyouts. */
inline void StartTestToolBarSystem() {
    InitToolBarSystem(kButtons, static_cast<int>(std::size(kButtons)), 10, 11, 0, 0, "", kFlyouts, 2, 0, FALSE);
}

/* A pump that runs the thread's messages as the class library's loop does
 * (PreTranslateMessage first) and counts the releases it saw, so a test knows its input
 * has been handled. Tests that use it say `using namespace tbtest::loop;`. */
namespace loop {
inline int g_lButtonUps = 0;
inline int g_keyUps = 0;

inline void Pump() {
    MSG msg;
    while (::PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_LBUTTONUP) ++g_lButtonUps;
        if (msg.message == WM_KEYUP || msg.message == WM_SYSKEYUP) ++g_keyUps;
        if (AfxPreTranslateMessage(&msg)) continue;
        ::TranslateMessage(&msg);
        ::DispatchMessageA(&msg);
    }
}

template <class Done>
bool PumpUntil(Done done) {
    for (int i = 0; i < 150; ++i) {
        Pump();
        if (done()) return true;
        ::Sleep(20);
    }
    return done();
}
}  // namespace loop

class ToolBarFixture : public ::testing::Test {
protected:
    void SetUp() override {
        StartTestToolBarSystem();
        m_pFrame = new LogFrame;
        ASSERT_TRUE(m_pFrame->Create(nullptr, "Toolbars", WS_OVERLAPPEDWINDOW, CRect(40, 40, 640, 440)));
        m_pFrame->EnableDocking(CBRS_ALIGN_ANY);
        m_pList = AttachToolBarList(m_pFrame);
    }
    void TearDown() override { EndToolBarFrame(m_pFrame); }
    /* A toolbar of the frame with the commands, its window at (x, y) of the frame's
     * client area with the size its horizontal shape asks for. */
    WNorvaToolBar *MakeBar(std::initializer_list<UINT> commands, int nMode = 0, int id = 1, int x = 0, int y = 0) {
        WNorvaToolBar *pBar = new WNorvaToolBar;
        EXPECT_TRUE(pBar->Create(m_pFrame, id, WTOOLBAR_STYLE_VISIBLE));
        pBar->m_nLayoutMode = nMode;
        std::vector<UINT> v(commands);
        pBar->SetItems(v.data(), static_cast<int>(v.size()));
        CSize size = pBar->CalcLayoutSize(WDOCK_TOP);
        pBar->SetWindowPos(nullptr, x, y, size.cx, size.cy, SWP_NOZORDER | SWP_NOACTIVATE);
        return pBar;
    }
    static CPoint Centre(WToolItem *pItem) {
        RECT rc;
        pItem->GetRect(&rc);
        return CPoint((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2);
    }

    LogFrame *m_pFrame = nullptr;
    ToolBarList *m_pList = nullptr;
};

}  // namespace tbtest
