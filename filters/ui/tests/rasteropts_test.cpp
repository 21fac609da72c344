// The raster options dialog, made modeless through its run seam and driven by the
// messages a user's actions send: pixels from inches and resolution, smoothing by colour
// mode, the memory display, presets and the remembered settings.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "classlib/classlib.h"
#include "ui/framework/framework.h"
#include "filters/ui/rasteropts.h"
#include "filters/ui/tests/dialogenv.h"
#include "testsupport/testfiles.h"
#include "base/base.h"

namespace {

dialogtest::App theApp("Raster Options Test");
using dialogtest::g_resources;
::testing::Environment *g_env =
    ::testing::AddGlobalTestEnvironment(new dialogtest::Environment(true));

// Drains what is queued and returns once the queue is empty, so it never waits for input as a
// modal loop would. Messages that the helpers below send directly do not need it; posted ones and
// painting do.
void Pump() {
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// A plain function pointer, so a script must be a lambda without captures. Null means the dialog
// opens and closes with no steps in between.
void (*g_act)(CRasterOptionsDlg &dialog) = nullptr;
int g_answer = IDOK;

// Takes the place of the modal loop. Run reaches it through the installed runner, the script acts
// while the window and its controls exist, and the returned answer decides what Run reports: 1 for
// IDOK and 0 for IDCANCEL in the tests below.
int ScriptedDialog(CDialog &dialog) {
    // The cast is unchecked, so this runner may be installed only while a CRasterOptionsDlg is the
    // dialog being run.
    CRasterOptionsDlg &d = static_cast<CRasterOptionsDlg &>(dialog);
    EXPECT_TRUE(dialog.Create(IDD_RASTER_OPTIONS, nullptr));
    dialog.ShowWindow(SW_SHOW);
    Pump();
    if (g_act) g_act(d);
    Pump();
    // OnOK must come before DestroyWindow, while the controls can still be read. For IDCANCEL no
    // handler is called; the window just goes away.
    if (g_answer == IDOK) d.OnOK();
    dialog.DestroyWindow();
    return g_answer;
}

// Installs the scripted runner for one block and puts the previous one back on every way out,
// including a failed ASSERT. The script and answer globals are not restored, so scopes must not be
// nested.
struct DialogScope {
    RasterDialogRunner previous;
    DialogScope(void (*act)(CRasterOptionsDlg &), int answer) {
        g_act = act;
        g_answer = answer;
        previous = RasterSetDialogRunner(ScriptedDialog);
    }
    ~DialogScope() { RasterSetDialogRunner(previous); }
};

/* A picture of w by h inches. */
FilterRequest Picture(double w, double h, const char *settings = nullptr) {
    FilterRequest r{};
    r.size = sizeof r;
    r.rect[0] = 0;
    // The rectangle counts 254000 units to the inch with its zero at the bottom, so the height
    // goes in the top edge: 8 by 5 inches gives right 2032000 and top 1270000.
    r.rect[1] = static_cast<int32_t>(h * 254000);
    r.rect[2] = static_cast<int32_t>(w * 254000);
    r.rect[3] = 0;
    // Only the address is stored, so the string must outlive the use of the request. Null becomes
    // 0.
    r.settingsFile = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(settings));
    return r;
}

// Sets the value, then sends the notification. SendMessage returns after the dialog has handled
// it, so a script can read dependent boxes on its next line.
void SetBox(HWND dialog, int id, double value) {
    NumboxSetValue(dialog, id, value, UNIT_PLAIN_21);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, 15), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// CB_SETCURSEL does not raise CBN_SELCHANGE, so the notification is sent by hand; without it the
// dialog would not recalculate. The index counts from 0.
void Choose(HWND dialog, int id, int index) {
    ::SendDlgItemMessageA(dialog, id, CB_SETCURSEL, index, 0);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, CBN_SELCHANGE), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

// CheckDlgButton changes the mark without a BN_CLICKED. The mark is set first so that the handler
// sees the new state.
void Click(HWND dialog, int id, bool check) {
    ::CheckDlgButton(dialog, id, check ? BST_CHECKED : BST_UNCHECKED);
    ::SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(::GetDlgItem(dialog, id)));
}

std::string Text(HWND dialog, int id) {
    char buffer[128] = "";
    ::GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
    return buffer;
}

double Box(HWND dialog, int id) { return NumboxGetValue(dialog, id, UNIT_PLAIN_21); }

}  // namespace

TEST(RasterRules, MemoryAndDigitGroups) {
    // Mode 0 takes one bit a pixel, mode 4 three bytes and mode 5 four. Fractions: 3 x 2 pixels in
    // mode 0 are 0.75 byte and show as 1, while 999 pixels in mode 1 show as 499.
    const struct {
        int mode;
        double width, height;
        const char *text;
    } kCases[] = {{0, 1000, 1000, "125,000"}, {4, 3, 1, "9"}, {0, 3, 2, "1"},
                  {5, 4800, 4800, "92,160,000"}, {1, 999, 1, "499"}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.text);
        char text[64];
        RasterGroupDigits(RasterMemoryBytes(c.mode, c.width, c.height), text, sizeof text);
        EXPECT_STREQ(c.text, text);
    }
}

TEST(RasterDialog, EightInchesAt300DpiGive2400Pixels) {
    ASSERT_TRUE(g_resources->loaded());
    FilterRequest r = Picture(8, 5);
    CRasterOptionsDlg dialog(&r, 1);
    // The constructor already works out the pixels, before there is a window: 8 x 300 and 5 x 300.
    EXPECT_EQ(2400, dialog.m_width);
    EXPECT_EQ(1500, dialog.m_height);
    DialogScope scope([](CRasterOptionsDlg &d) {
        const HWND h = d.m_hWnd;
        EXPECT_EQ(2400, Box(h, IDC_RASTER_WIDTH));
        EXPECT_EQ(1500, Box(h, IDC_RASTER_HEIGHT));
        EXPECT_EQ(6, ::SendDlgItemMessageA(h, IDC_RASTER_MODE, CB_GETCOUNT, 0, 0)) << "an import offers every mode";
        Choose(h, IDC_RASTER_RES_PRESET, 3); /* 75 dots per inch */
        EXPECT_EQ(600, Box(h, IDC_RASTER_WIDTH));
        EXPECT_EQ(75, Box(h, IDC_RASTER_YRES));
        // Only the horizontal resolution changes, so the width becomes 8 x 150 = 1200 while the
        // height stays at 5 x 75 = 375.
        SetBox(h, IDC_RASTER_XRES, 150); /* a typed resolution: custom, pixels follow */
        EXPECT_EQ(RASTER_RES_CUSTOM, ::SendDlgItemMessageA(h, IDC_RASTER_RES_PRESET, CB_GETCURSEL, 0, 0));
        EXPECT_EQ(1200, Box(h, IDC_RASTER_WIDTH));
        EXPECT_EQ(375, Box(h, IDC_RASTER_HEIGHT));
        // Ticking the box copies the horizontal resolution to the vertical one, and the height
        // follows: 5 x 150 = 750.
        Click(h, IDC_RASTER_IDENTICAL, true);
        EXPECT_EQ(150, Box(h, IDC_RASTER_YRES));
        EXPECT_EQ(750, Box(h, IDC_RASTER_HEIGHT));
        SetBox(h, IDC_RASTER_WIDTH, 1000); /* a typed width: custom size */
        EXPECT_EQ(RASTER_SIZE_CUSTOM, ::SendDlgItemMessageA(h, IDC_RASTER_SIZE_PRESET, CB_GETCURSEL, 0, 0));
        // A size preset sets both sides outright, here 800 x 600, whatever the shape of the 8 x 5
        // inch picture.
        Choose(h, IDC_RASTER_SIZE_PRESET, 2);
        EXPECT_EQ(800, Box(h, IDC_RASTER_WIDTH));
        EXPECT_EQ(600, Box(h, IDC_RASTER_HEIGHT));
    }, IDCANCEL);
    EXPECT_EQ(0, dialog.Run());
}

TEST(RasterDialog, TrueColourDisablesSmoothing) {
    FilterRequest r = Picture(2, 2);
    CRasterOptionsDlg dialog(&r, 1);
    DialogScope scope([](CRasterOptionsDlg &d) {
        const HWND h = d.m_hWnd;
        const HWND smoothing = ::GetDlgItem(h, IDC_RASTER_SMOOTHING);
        EXPECT_TRUE(::IsWindowEnabled(smoothing));
        EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(h, IDC_RASTER_SMOOTHING));
        Choose(h, IDC_RASTER_MODE, 4);
        EXPECT_FALSE(::IsWindowEnabled(smoothing));
        EXPECT_EQ(BST_UNCHECKED, ::IsDlgButtonChecked(h, IDC_RASTER_SMOOTHING));
        // Leaving mode 4 brings the tick back, so the dialog has to keep the user's choice apart
        // from the cleared box.
        Choose(h, IDC_RASTER_MODE, 3);
        EXPECT_TRUE(::IsWindowEnabled(smoothing));
        EXPECT_EQ(BST_CHECKED, ::IsDlgButtonChecked(h, IDC_RASTER_SMOOTHING));
        // Ends in mode 4 again so that OK is handled with the smoothing box disabled.
        Choose(h, IDC_RASTER_MODE, 4);
    }, IDOK);
    EXPECT_EQ(1, dialog.Run());
    EXPECT_EQ(4, dialog.m_mode);
    EXPECT_EQ(0, dialog.m_smoothing) << "a disabled box hands back 0";
}

TEST(RasterDialog, ThousandByThousandInModeZeroShows125000Bytes) {
    FilterRequest r = Picture(3, 3);
    CRasterOptionsDlg dialog(&r, 1);
    DialogScope scope([](CRasterOptionsDlg &d) {
        const HWND h = d.m_hWnd;
        Choose(h, IDC_RASTER_MODE, 0);
        SetBox(h, IDC_RASTER_WIDTH, 1000);
        SetBox(h, IDC_RASTER_HEIGHT, 1000);
        const std::string text = Text(h, IDC_RASTER_MEMORY);
        // The unit text comes from the string resources, so the test does not fix its wording.
        EXPECT_EQ("125,000 " + g_resources->String(24933), text);
    }, IDCANCEL);
    dialog.Run();
}

TEST(RasterDialog, OkRemembersTheChoicesInTheSettingsFile) {
    char dir[MAX_PATH];
    ::GetTempPathA(MAX_PATH, dir);
    static std::string file;
    // The file is deleted before the first dialog, so settings left by an earlier run cannot
    // affect it.
    file = std::string(dir) + "rasteropts_test.ini";
    ::DeleteFileA(file.c_str());
    {
        FilterRequest r = Picture(4, 4, file.c_str());
        CRasterOptionsDlg dialog(&r, 1);
        DialogScope scope([](CRasterOptionsDlg &d) {
            Choose(d.m_hWnd, IDC_RASTER_MODE, 2);
            Choose(d.m_hWnd, IDC_RASTER_SIZE_PRESET, 3);
            Click(d.m_hWnd, IDC_RASTER_THIRD, false);
        }, IDOK);
        ASSERT_EQ(1, dialog.Run());
        EXPECT_EQ(1024, dialog.m_width);
        EXPECT_EQ(0, dialog.m_third);
    }
    const std::string section = g_resources->String(24954);
    // Section and key names are string resources too. The default of 99 differs from the expected
    // values, so a missing key fails the check.
    EXPECT_EQ(3u, ::GetPrivateProfileIntA(section.c_str(), g_resources->String(24956).c_str(), 99, file.c_str()));
    EXPECT_EQ(2u, ::GetPrivateProfileIntA(section.c_str(), g_resources->String(24970).c_str(), 99, file.c_str()));
    EXPECT_EQ(768u, ::GetPrivateProfileIntA(section.c_str(), g_resources->String(24961).c_str(), 99, file.c_str()));
    FilterRequest again = Picture(4, 4, file.c_str());
    // Reading back happens in the constructor, with no window. At 300 dots per inch 4 inches would
    // give 1200 pixels, so 1024 shows that the preset won.
    CRasterOptionsDlg second(&again, 1);
    EXPECT_EQ(3, second.m_sizePreset);
    EXPECT_EQ(2, second.m_mode);
    EXPECT_EQ(1024, second.m_width) << "a remembered preset keeps its pixels";
    EXPECT_EQ(0, second.m_third);
    ::DeleteFileA(file.c_str());
}
