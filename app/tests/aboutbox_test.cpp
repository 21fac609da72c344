// The About box with the resource library's texts, read back from the running box;
// the box is closed by a timer inside its modal loop. Expected texts are loaded
// from the library here, independently of the box.
#include "app/aboutbox.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "classlib/classlib.h"
#include "testsupport/dlgscript.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

// Set once by the environment below; Str and Request read it, so neither may be used before the
// tests start.
HMODULE g_resources = nullptr;

// Loads the resource library before the first test and registers it with both the utility library
// and the class library. The path comes from NORVA_BINARY_DIR, or the current directory when that
// is unset.
class AboutBoxEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        const char *bin = std::getenv("NORVA_BINARY_DIR");
        const std::string path = std::string(bin ? bin : ".") + "/bin/davevev.dll";
        g_resources = LoadLibraryA(path.c_str());
        ASSERT_NE(g_resources, nullptr) << path;
        UtilSetResourceModule(g_resources);
        AfxSetResourceHandle(g_resources);
    }
};
// Registered during static initialisation, so it is in place before the tests run. The test
// framework takes ownership of the object, which is why nothing deletes it here.
const auto *const g_environment = ::testing::AddGlobalTestEnvironment(new AboutBoxEnvironment);

std::string Str(UINT id) {
    char buffer[1024] = "";
    LoadStringA(g_resources, id, buffer, sizeof buffer);
    return buffer;
}
std::string TextOf(HWND hWnd) {
    char buffer[1024] = "";
    GetWindowTextA(hWnd, buffer, sizeof buffer);
    return buffer;
}

// Holds copies, not window handles, because the box is already destroyed when the tests compare
// its contents.
struct Snapshot {
    std::string caption;
    std::vector<std::string> texts;  // items 102 to 109
    std::vector<bool> visible;
    std::vector<RECT> rects;  // in the box's client coordinates
    RECT window = {0, 0, 0, 0};
    bool hasIcon = false;
};

std::function<void(HWND)> g_action;
Snapshot g_shot;
bool g_acted = false;

Snapshot Take(HWND hDlg) {
    Snapshot s;
    s.caption = TextOf(hDlg);
    // Relies on the item ids being consecutive: each pass appends one entry to all three vectors,
    // so At(id) indexes any of them.
    for (int id = IDC_ABOUT_NAME; id <= IDC_ABOUT_DISK; ++id) {
        HWND hItem = GetDlgItem(hDlg, id);
        s.texts.push_back(TextOf(hItem));
        // Reads the item's own style bit; IsWindowVisible would also depend on whether the parent
        // is visible.
        s.visible.push_back((GetWindowLongA(hItem, GWL_STYLE) & WS_VISIBLE) != 0);
        RECT rc;
        GetWindowRect(hItem, &rc);
        // Passing 2 points converts both corners of the rectangle from screen to client
        // coordinates.
        MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT *>(&rc), 2);
        s.rects.push_back(rc);
    }
    GetWindowRect(hDlg, &s.window);
    s.hasIcon = SendDlgItemMessageA(hDlg, IDC_ABOUT_ICON, STM_GETICON, 0, 0) != 0;
    return s;
}
size_t At(int id) { return static_cast<size_t>(id - IDC_ABOUT_NAME); }

// Finds a visible window of the system's dialog class "#32770", stores it through lParam and
// returns FALSE to end the enumeration.
BOOL CALLBACK FindDialog(HWND hWnd, LPARAM lParam) {
    char cls[16] = "";
    GetClassNameA(hWnd, cls, sizeof cls);
    if (std::string(cls) == "#32770" && IsWindowVisible(hWnd)) {
        *reinterpret_cast<HWND *>(lParam) = hWnd;
        return FALSE;
    }
    return TRUE;
}

// Runs from the box's own modal loop, which dispatches the timer message. If no dialog is visible
// yet, the timer is left running and the next tick tries again. Once one is found, the timer is
// killed first, so that messages handled during the action cannot start a second pass.
void CALLBACK ActInBox(HWND, UINT, UINT_PTR id, DWORD) {
    HWND hDlg = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindDialog, reinterpret_cast<LPARAM>(&hDlg));
    if (hDlg == nullptr) return;
    KillTimer(nullptr, id);
    g_acted = true;
    g_shot = Take(hDlg);
    if (g_action) g_action(hDlg);
    // The action may have closed the box already, hence the check. OK is posted, not sent, so this
    // callback returns before the box handles it.
    if (IsWindow(hDlg)) PostMessageA(hDlg, WM_COMMAND, IDOK, 0);
}

// The tests talk to the timer callback through globals, so each test starts by clearing the
// action, the flag and the snapshot.
class AboutBoxTest : public ::testing::Test {
protected:
    void SetUp() override {
        owner_ = dlgscript::MakeOwner();
        ASSERT_NE(owner_, nullptr);
        g_action = nullptr;
        g_acted = false;
        g_shot = Snapshot();
    }
    void TearDown() override { DestroyWindow(owner_); }

    // Must be called before the box is shown, because showing it blocks until it closes. Without a
    // window SetTimer makes up a new id, which ActInBox receives and uses to kill the timer.
    void Arm(std::function<void(HWND)> action = nullptr) {
        g_action = std::move(action);
        SetTimer(nullptr, 0, 1, ActInBox);
    }
    // The 7 is the value TheOwnerHearsOpeningAndClosing expects in the first activity record.
    AboutBoxRequest Request() const {
        return dlgscript::ProgramRequest(owner_, g_resources, AFX_IDS_APP_TITLE, 7);
    }

    HWND owner_ = nullptr;
};

TEST_F(AboutBoxTest, ShowsTheProgramsTextsFromTheResourceLibrary) {
    Arm();
    EXPECT_EQ(ShowAboutBox(owner_), 1);
    ASSERT_TRUE(g_acted);
    const Snapshot &s = g_shot;
    // An absent string would load as empty and could match an equally empty item, so the main
    // texts are checked first.
    for (UINT id : {static_cast<UINT>(AFX_IDS_APP_TITLE), static_cast<UINT>(IDS_ABOUT_NAME),
                    static_cast<UINT>(IDS_ABOUT_VERSION), static_cast<UINT>(IDS_ABOUT_CENTRED),
                    static_cast<UINT>(IDS_ABOUT_DISK_PATH)}) {
        SCOPED_TRACE(id);
        EXPECT_FALSE(Str(id).empty());
    }
    EXPECT_NE(s.caption.find(Str(AFX_IDS_APP_TITLE)), std::string::npos) << s.caption;
    EXPECT_EQ(s.caption.find("%s"), std::string::npos);
    EXPECT_TRUE(s.hasIcon);  // icon 128 of the library
    EXPECT_EQ(s.texts[At(IDC_ABOUT_NAME)], Str(IDS_ABOUT_NAME));
    EXPECT_EQ(s.texts[At(IDC_ABOUT_VERSION)], Str(IDS_ABOUT_VERSION));
    EXPECT_EQ(s.texts[At(IDC_ABOUT_CAPTION)], Str(IDS_ABOUT_CENTRED));
    EXPECT_TRUE(s.visible[At(IDC_ABOUT_CAPTION)]);
    EXPECT_EQ(s.texts[At(IDC_ABOUT_BLOCK1)],
              Str(IDS_ABOUT_COPYRIGHT1) + "\n" + Str(IDS_ABOUT_COPYRIGHT2) + "\n");
    std::string notice;
    // The second block joins its strings with single spaces, unlike the first, which ends each
    // with a newline.
    for (UINT id = IDS_ABOUT_NOTICE1; id <= IDS_ABOUT_NOTICE5; ++id)
        notice += (notice.empty() ? "" : " ") + Str(id);
    EXPECT_EQ(s.texts[At(IDC_ABOUT_BLOCK2)], notice);
    EXPECT_FALSE(s.visible[At(IDC_ABOUT_EXTRA)]);  // no extra text
    // The disk line: the free kilobytes of the drive of string 62504, and its letter.
    char letter = 0;
    const DWORD freeBytes = GetDiskFreeBytes(Str(IDS_ABOUT_DISK_PATH).c_str(), &letter);
    char expected[128];
    wsprintfA(expected, "Free space: %lu KB on drive %c:", static_cast<unsigned long>(freeBytes / 1024),
              letter);
    const std::string disk = s.texts[At(IDC_ABOUT_DISK)];
    // Free space can change between the two readings, so the number is left out: only the first 12
    // characters, "Free space: ", and the last 10, such as "n drive C:", are compared.
    EXPECT_EQ(disk.substr(0, 12), std::string(expected).substr(0, 12));
    EXPECT_EQ(disk.substr(disk.size() - 10), std::string(expected).substr(std::string(expected).size() - 10));
}

TEST_F(AboutBoxTest, MissingStringsFallBackOrHide) {
    AboutBoxRequest r = Request();
    r.nVersionId = 1;  // no such string
    r.nCentredId = 2;  // no such string: the centred line is hidden
    Arm();
    EXPECT_EQ(AboutBoxShow(&r), 1);
    ASSERT_TRUE(g_acted);
    EXPECT_EQ(g_shot.texts[At(IDC_ABOUT_VERSION)], Str(IDS_ABOUT_VERSION_FALLBACK));
    EXPECT_FALSE(g_shot.visible[At(IDC_ABOUT_CAPTION)]);
}

TEST_F(AboutBoxTest, EmptyBlockAndExtraTextShrinkTheBox) {
    AboutBoxRequest full = Request();
    full.pszExtraText = "Licensed to the test";
    Arm();
    AboutBoxShow(&full);
    ASSERT_TRUE(g_acted);
    // A copy, since the second run overwrites g_shot.
    const Snapshot withAll = g_shot;
    EXPECT_TRUE(withAll.visible[At(IDC_ABOUT_BLOCK2)]);
    EXPECT_TRUE(withAll.visible[At(IDC_ABOUT_EXTRA)]);
    EXPECT_EQ(withAll.texts[At(IDC_ABOUT_EXTRA)], "Licensed to the test");

    AboutBoxRequest bare = Request();
    bare.nBlock2Count = 0;
    bare.pszExtraText = nullptr;
    // Cleared so that the next assertion proves the second box was reached, not the first.
    g_acted = false;
    Arm();
    AboutBoxShow(&bare);
    ASSERT_TRUE(g_acted);
    const Snapshot &without = g_shot;
    EXPECT_FALSE(without.visible[At(IDC_ABOUT_BLOCK2)]);
    EXPECT_FALSE(without.visible[At(IDC_ABOUT_EXTRA)]);
    // Measured from top to top, a gap covers the item's height and the space below it. With block
    // 2 at 100, its follower at 130, the extra text at 140 and the disk line at 160, the gaps are
    // 30 and 20, so hiding both must lift the disk line and shorten the window by 50.
    const int gapBlock2 =
        withAll.rects[At(IDC_ABOUT_AFTER_BLOCK2)].top - withAll.rects[At(IDC_ABOUT_BLOCK2)].top;
    const int gapExtra = withAll.rects[At(IDC_ABOUT_DISK)].top - withAll.rects[At(IDC_ABOUT_EXTRA)].top;
    ASSERT_GT(gapBlock2, 0);
    ASSERT_GT(gapExtra, 0);
    EXPECT_EQ(withAll.rects[At(IDC_ABOUT_DISK)].top - without.rects[At(IDC_ABOUT_DISK)].top,
              gapBlock2 + gapExtra);
    EXPECT_EQ((withAll.window.bottom - withAll.window.top) - (without.window.bottom - without.window.top),
              gapBlock2 + gapExtra);
}

TEST_F(AboutBoxTest, AThreeLineBlockGrowsItsItemAndPushesTheRestDown) {
    AboutBoxRequest one = Request();
    one.nBlock1Count = 1;  // one line: the item's own height in the template is one line
    Arm();
    AboutBoxShow(&one);
    ASSERT_TRUE(g_acted);
    const Snapshot single = g_shot;
    AboutBoxRequest three = Request();
    three.nBlock1FirstId = IDS_ABOUT_NOTICE1;
    three.nBlock1Count = 3;
    g_acted = false;
    Arm();
    AboutBoxShow(&three);
    ASSERT_TRUE(g_acted);
    const Snapshot &triple = g_shot;
    const RECT &r1 = single.rects[At(IDC_ABOUT_BLOCK1)], &r3 = triple.rects[At(IDC_ABOUT_BLOCK1)];
    const int h1 = r1.bottom - r1.top, h3 = r3.bottom - r3.top;
    EXPECT_EQ(h3, 3 * h1);
    // Everything below the block must move by the growth alone: a 13-pixel line becoming 39 shifts
    // the disk line and the window's height by 26.
    const int delta = h3 - h1;
    EXPECT_EQ(triple.rects[At(IDC_ABOUT_DISK)].top - single.rects[At(IDC_ABOUT_DISK)].top, delta);
    EXPECT_EQ((triple.window.bottom - triple.window.top) - (single.window.bottom - single.window.top), delta);
}

// The callback is a plain function without arguments, so it counts in a global.
int g_callbacks = 0;
void CountCallback() { ++g_callbacks; }

TEST_F(AboutBoxTest, IconDoubleClickWithCallbackClosesThenCalls) {
    AboutBoxRequest r = Request();
    r.pfnCallback = &CountCallback;
    g_callbacks = 0;
    // Starts at -1 so that the later check for 0 also fails if the action never ran.
    int callbacksWhileOpen = -1;
    Arm([&](HWND hDlg) {
        RECT rc;
        GetWindowRect(GetDlgItem(hDlg, IDC_ABOUT_ICON), &rc);
        MapWindowPoints(nullptr, hDlg, reinterpret_cast<POINT *>(&rc), 2);
        callbacksWhileOpen = g_callbacks;
        // The message carries client coordinates, so the icon's rectangle was converted first; the
        // click lands at its centre.
        SendMessageA(hDlg, WM_LBUTTONDBLCLK, 0,
                     MAKELPARAM((rc.left + rc.right) / 2, (rc.top + rc.bottom) / 2));
    });
    EXPECT_EQ(AboutBoxShow(&r), 1);
    EXPECT_EQ(callbacksWhileOpen, 0);
    EXPECT_EQ(g_callbacks, 1);

    // Elsewhere in the box a double click does nothing; OK closes without the callback.
    g_acted = false;
    // The counter is not reset, so a value still at 1 afterwards shows that this run added no
    // call.
    Arm([&](HWND hDlg) { SendMessageA(hDlg, WM_LBUTTONDBLCLK, 0, MAKELPARAM(2, 2)); });
    AboutBoxShow(&r);
    EXPECT_EQ(g_callbacks, 1);
}

// Expects exactly two records: the request's 7 on opening and 0 on closing, both with the same
// nonzero first value.
TEST_F(AboutBoxTest, TheOwnerHearsOpeningAndClosing) {
    AboutBoxRequest r = Request();
    Arm();
    AboutBoxShow(&r);
    ASSERT_EQ(dlgscript::Activity().size(), 2u);
    EXPECT_EQ(dlgscript::Activity()[0].second, 7);
    EXPECT_EQ(dlgscript::Activity()[1].second, 0);
    EXPECT_EQ(dlgscript::Activity()[0].first, dlgscript::Activity()[1].first);
    EXPECT_NE(dlgscript::Activity()[0].first, 0u);
}

}  // namespace
