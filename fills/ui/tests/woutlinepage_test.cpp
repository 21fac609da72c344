// The outline page in a property sheet under the display: a pen without outline opens
// with its controls disabled and stays so when accepted; the no-outline button pressed
// twice keeps a solid pen; released on a pen with three dash elements it gives a dashed
// one; cell 0 of the dash popup gives a solid pen without elements; the pen dialog's
// button runs the dialog on the page's record. A screenshot is kept (outlinepage.bmp).
#include <gtest/gtest.h>

#include <cstring>

#include "fills/fills.h"
#include "fills/ui/outlinepen.h"
#include "fills/tests/outlinetest.h"
#include "testsupport/surface.h"
#include "fills/ui/woutlinepage.h"
#include "fills/ui/filldialogs.h"

namespace {

void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

int g_cell = -1;
int Answer(int, int, int) { return g_cell; }
void PressOk(HWND dialog) { PostMessageA(dialog, WM_COMMAND, IDOK, 0); }

struct AcceptCounter : WOutlinePage {
    int accepted = 0;
    void OnAccepted() override { ++accepted; }
};

struct PageInSheet {
    AcceptCounter page;
    WPropertySheet sheet{"Outline"};
    explicit PageInSheet(const OutlineRecord &record) {
        page.Setup(nullptr, nullptr, &record);
        sheet.AddPage(&page);
        EXPECT_TRUE(sheet.Create());
        sheet.ShowWindow(SW_SHOW);
        Pump();
    }
    ~PageInSheet() {
        if (sheet.m_hWnd) sheet.DestroyWindow();
    }
    HWND Item(int id) const { return ::GetDlgItem(page.m_hWnd, id); }
    void Command(int id) {
        ::SendMessageA(page.m_hWnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(Item(id)));
        Pump();
    }
};

class OutlinePage : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_.ready());
        WOutlinePageRegisterControls();
        OutlineSetPickerHook(Answer);
        SetDefaultOutlineRecord(&record_);
    }
    void TearDown() override {
        OutlineSetPickerHook(nullptr);
        OutlinePenSetShownHook(nullptr);
        UnloadPenDialogLibraries();
        WOutlinePageUnregisterControls();
    }
    outlinetest::Installation install_{"outlinepage"};
    OutlineRecord record_ = {};
};

TEST_F(OutlinePage, NoOutlineOpensDisabledAndStaysNoOutline) {
    record_.flags = 0x11;
    PageInSheet s(record_);
    ASSERT_NE(s.page.m_hWnd, nullptr);
    EXPECT_EQ(s.page.NoOutline(), 1);
    for (int id : {OUTLINEPAGE_WIDTH, OUTLINEPAGE_DASH, OUTLINEPAGE_START, OUTLINEPAGE_PEN, OUTLINEPAGE_BEHIND_FILL})
        EXPECT_FALSE(IsWindowEnabled(s.Item(id))) << id;
    EXPECT_TRUE(IsWindowEnabled(s.Item(OUTLINEPAGE_NONE)));
    RECT r;
    GetWindowRect(s.sheet.m_hWnd, &r);
    testsupport::DibSurface shot(r.right - r.left, r.bottom - r.top);
    RedrawWindow(s.sheet.m_hWnd, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW | RDW_ALLCHILDREN);
    if (testsupport::CaptureWindow(s.sheet.m_hWnd, shot)) shot.saveBmp("outlinepage.bmp");
    // Nothing changed: accepting does nothing; once modified, kind 1 stays.
    s.Command(OUTLINEPAGE_APPLY);
    EXPECT_EQ(s.page.accepted, 0);
    ::SendMessageA(s.page.m_hWnd, WM_COMMAND, MAKEWPARAM(OUTLINEPAGE_BEHIND_FILL, BN_CLICKED), 0);
    s.Command(OUTLINEPAGE_APPLY);
    EXPECT_EQ(s.page.accepted, 1);
    EXPECT_EQ(s.page.Record().flags & OUTLINE_KIND_MASK, 1);
    EXPECT_FALSE(IsWindowEnabled(s.Item(OUTLINEPAGE_APPLY)));
}

TEST_F(OutlinePage, NoOutlineButtonAndDashes) {
    struct Case {
        uint16_t kind, dashCount;
        int presses;
        uint16_t expect;
    } cases[] = {
        {2, 0, 2, 2},  // pressed twice on a solid pen: solid
        {1, 3, 1, 4},  // released on a pen with three elements: dashed
        {1, 0, 1, 2},  // released without elements: solid
        {2, 0, 1, 1},  // pressed once: no outline
    };
    for (const Case &c : cases) {
        record_.flags = c.kind;
        record_.dashCount = c.dashCount;
        for (int k = 0; k < 3; ++k) record_.dashes[k] = static_cast<uint16_t>(2 + k);
        PageInSheet s(record_);
        for (int k = 0; k < c.presses; ++k) s.Command(OUTLINEPAGE_NONE);
        EXPECT_EQ(IsWindowEnabled(s.Item(OUTLINEPAGE_DASH)) != 0, c.expect != 1);
        s.Command(OUTLINEPAGE_APPLY);
        EXPECT_EQ(s.page.Record().flags & OUTLINE_KIND_MASK, c.expect) << c.kind << " " << c.presses;
    }
    // Cell 0 of the dash popup: solid without elements.
    record_.flags = 4;
    record_.dashCount = 3;
    PageInSheet s(record_);
    g_cell = 0;
    s.Command(OUTLINEPAGE_DASH);
    s.Command(OUTLINEPAGE_APPLY);
    EXPECT_EQ(s.page.Record().flags & OUTLINE_KIND_MASK, 2);
    EXPECT_EQ(s.page.Record().dashCount, 0);
    EXPECT_EQ(s.page.accepted, 1);
}

TEST_F(OutlinePage, PenButtonRunsTheDialogOnTheRecord) {
    record_.flags = 2;
    record_.width = 2540;
    PageInSheet s(record_);
    OutlinePenSetShownHook([](HWND dialog) {
        CheckRadioButton(dialog, PEN_CORNER_0, PEN_CORNER_0 + 2, PEN_CORNER_0 + 1);
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(PEN_CORNER_0 + 1, BN_CLICKED), 0);
        PressOk(dialog);
    });
    s.Command(OUTLINEPAGE_PEN);
    EXPECT_EQ(s.page.Record().join, 1);
    EXPECT_EQ(s.page.Record().width, 2540);
    EXPECT_TRUE(IsWindowEnabled(s.Item(OUTLINEPAGE_APPLY)));
}

}  // namespace
