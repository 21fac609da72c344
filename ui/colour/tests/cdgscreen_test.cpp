// The halftone-screen dialog, driven from inside its own loop by a timer: OK writes the
// edited screen back and answers 1; Cancel leaves the record as it was, even after the
// list's first entry reset the copy.
#include "ui/colour/tests/colouruitest.h"

#include <functional>

#include "ui/colour/cdgscreen.h"
#include "ui/framework/framework.h"
#include "base/base.h"

namespace {

using colouruitest::Parent;

void Select(HWND dialog, int entry) {
    SendDlgItemMessageA(dialog, CDG_SCREEN_LIST, LB_SETCURSEL, static_cast<WPARAM>(entry), 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(CDG_SCREEN_LIST, LBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, CDG_SCREEN_LIST)));
}

class ScreenDialogTest : public colouruitest::Fixture {
protected:
    int Run(HalftoneScreen *screen, std::function<void(HWND)> script) {
        colouruitest::DriveNextDialog(std::move(script));
        return CDGEditScreen(parent.hwnd, screen, 1);
    }
    Parent parent;
};

TEST_F(ScreenDialogTest, OkWritesTheScreenAndAnswersOne) {
    HalftoneScreen screen = {0, 0, 0, 45000000, 60, 0};
    int listCount = 0;
    bool enabledAfterDot = false;
    const int result = Run(&screen, [&](HWND dialog) {
        listCount = static_cast<int>(SendDlgItemMessageA(dialog, CDG_SCREEN_LIST, LB_GETCOUNT, 0, 0));
        Select(dialog, 1);
        enabledAfterDot = IsWindowEnabled(GetDlgItem(dialog, 14)) != 0;
        NumboxSetValue(dialog, CDG_SCREEN_FREQUENCY, 85, UNIT_PLAIN_16);
        NumboxSetValue(dialog, CDG_SCREEN_ANGLE, 30, UNIT_PLAIN);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(result, 1);
    EXPECT_GE(listCount, 3);
    EXPECT_TRUE(enabledAfterDot);
    EXPECT_EQ(screen.function, 1);
    EXPECT_EQ(screen.frequency, 85);
    EXPECT_EQ(screen.angle, 30000000);
    // The owner heard of the dialog opening (with its help id) and closing.
    auto notices = parent.Take(CDG_NOTICE);
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[0].l, CDG_SCREEN_HELP);
    EXPECT_EQ(notices[1].l, 0);
}

TEST_F(ScreenDialogTest, CancelLeavesTheRecordEvenAfterAReset) {
    const HalftoneScreen before = {2, 0, 7, 15000000, 120, 0};
    HalftoneScreen screen = before;
    bool disabledAfterReset = false;
    int shownSelection = -1;
    const int result = Run(&screen, [&](HWND dialog) {
        shownSelection = static_cast<int>(SendDlgItemMessageA(dialog, CDG_SCREEN_LIST, LB_GETCURSEL, 0, 0));
        Select(dialog, 0);
        disabledAfterReset = IsWindowEnabled(GetDlgItem(dialog, 14)) == 0;
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
    });
    EXPECT_EQ(result, 0);
    EXPECT_EQ(shownSelection, 2);
    EXPECT_TRUE(disabledAfterReset);
    EXPECT_EQ(std::memcmp(&screen, &before, sizeof screen), 0);
    // OK after the reset writes the reset screen.
    const int ok = Run(&screen, [&](HWND dialog) {
        Select(dialog, 0);
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
    });
    EXPECT_EQ(ok, 1);
    EXPECT_EQ(screen.function, 0);
    EXPECT_EQ(screen.frequency, 60);
    EXPECT_EQ(screen.angle, 45000000);
}

}  // namespace
