// The shared dialogs under Xvfb, each run modally and driven from a thread timer:
// the About box (a capture of it, its system-information button and the owner's
// activity messages), the system-information dialog (its categories, the files it
// lists and leaves out, the report it saves, which sysinfo_check.py reads again)
// and the credits screen (opened by a real double click, closed by a real Esc, the
// screen saver as before; a damaged text fails its sum).
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "base/base.h"
#include "ui/dialogs/aboutdlg.h"
#include "ui/dialogs/creditsdata.h"
#include "testsupport/dlgscript.h"
#include "testsupport/msgboxes.h"
#include "testsupport/privreg.h"
#include "resources/resource.h"
#include "testsupport/surface.h"
#include "testsupport/testfiles.h"
#include "ui/ui.h"

namespace {

using testfiles::ReadText;

std::string Str(UINT id) {
    char buffer[1024] = "";
    LoadStringA(UtilGetResourceModule(), id, buffer, sizeof buffer);
    return buffer;
}

std::string WorkDir() { return testfiles::CurrentDir(); }

// The services, the resource library and a configuration of the test's own: a
// private machine registry pointing at a configuration folder whose settings file
// names a programs folder.
class SharedDialogsTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(resources_.loaded());
        UiKitInstall();
        ASSERT_EQ(UtilLibInit(), 1);
        config_ = folder_.path() + "\\Config";
        programs_ = folder_.path() + "\\Programs";
        testfiles::MakeDirs(config_);
        testfiles::MakeDirs(programs_);
        testfiles::WriteText(config_ + "\\norvaapp.ini", "[Config]\r\nProgramsDir=" + programs_ + "\r\n");
        ASSERT_TRUE(registry_.Set(config_));
        CfgResetForTest();

        owner_ = dlgscript::MakeOwner();
        ASSERT_NE(owner_, nullptr);
    }
    void TearDown() override {
        DestroyWindow(owner_);
        CfgResetForTest();
        UtilLibTerm();
    }

    AboutBoxRequest Request() const {
        return dlgscript::ProgramRequest(owner_, UtilGetResourceModule(), IDS_ABOUT_NAME, 0x3C);
    }

    testfiles::ResourceLibrary resources_;
    testsupport::PrivateMachineRegistry machine_;
    testfiles::ConfigDirValue registry_;
    testfiles::TempDir folder_{"shared"};
    std::string config_, programs_;
    HWND owner_ = nullptr;
};

// The lines of the system-information list.
std::vector<std::string> ListLines(HWND dialog) {
    std::vector<std::string> lines;
    HWND list = GetDlgItem(dialog, IDC_SYSINFO_LIST);
    const int n = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < n; ++i) {
        std::string line(static_cast<size_t>(SendMessageA(list, LB_GETTEXTLEN, i, 0)) + 1, '\0');
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(&line[0]));
        line.resize(std::strlen(line.c_str()));
        lines.push_back(line);
    }
    return lines;
}

void SelectCategory(HWND dialog, int index) {
    SendDlgItemMessageA(dialog, IDC_SYSINFO_CATEGORY, CB_SETCURSEL, index, 0);
    SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(IDC_SYSINFO_CATEGORY, CBN_SELCHANGE),
                 reinterpret_cast<LPARAM>(GetDlgItem(dialog, IDC_SYSINFO_CATEGORY)));
}

bool Contains(const std::vector<std::string> &lines, const std::string &part) {
    for (const std::string &line : lines)
        if (line.find(part) != std::string::npos) return true;
    return false;
}

/* ---- About box ---- */

TEST_F(SharedDialogsTest, AboutBoxDrawsItselfAndRunsTheSystemInformationBetweenTwoActivityMessages) {
    const AboutBoxRequest request = Request();
    HWND about = nullptr, sysinfo = nullptr;
    int dark = 0, iconPixels = 0;
    size_t activityWhileSysInfo = 0;
    dlgscript::Script script;
    script.steps = {
        [&] {
            about = dlgscript::FindDialog(Str(IDS_ABOUT_NAME));
            if (about == nullptr) return false;
            RedrawWindow(about, nullptr, nullptr, RDW_INVALIDATE | RDW_UPDATENOW | RDW_ALLCHILDREN);
            RECT rc;
            GetClientRect(about, &rc);
            testsupport::DibSurface surface(rc.right, rc.bottom);
            if (!testsupport::CaptureWindow(about, surface)) return false;
            surface.saveBmp(WorkDir() + "\\aboutbox.bmp");
            RECT icon;
            GetWindowRect(GetDlgItem(about, IDC_ABOUT_ICON), &icon);
            MapWindowPoints(nullptr, about, reinterpret_cast<POINT *>(&icon), 2);
            const COLORREF face = surface.pixel(rc.right - 3, rc.bottom - 3);
            for (int y = 0; y < rc.bottom; ++y)
                for (int x = 0; x < rc.right; ++x) {
                    const COLORREF c = surface.pixel(x, y);
                    if (c == face) continue;
                    if (PtInRect(&icon, POINT{x, y})) ++iconPixels;
                    if (GetRValue(c) + GetGValue(c) + GetBValue(c) < 150) ++dark;
                }
            PostMessageA(about, WM_COMMAND, IDC_ABOUT_SYSINFO, 0);
            return true;
        },
        [&] {
            sysinfo = dlgscript::FindDialog("System Information");
            if (sysinfo == nullptr) return false;
            activityWhileSysInfo = dlgscript::Activity().size();
            PostMessageA(sysinfo, WM_COMMAND, IDOK, 0);
            return true;
        },
        [&] {
            if (IsWindow(sysinfo)) return false;
            PostMessageA(about, WM_COMMAND, IDOK, 0);
            return true;
        }};
    dlgscript::Start(&script);
    EXPECT_EQ(AboutBoxShow(&request), 1);
    ASSERT_TRUE(dlgscript::Finish(&script));

    EXPECT_GT(iconPixels, 50);  // icon 128 drawn
    EXPECT_GT(dark, 200);       // the texts
    // Opening, before the system information, after it, and 0 when destroyed.
    ASSERT_EQ(dlgscript::Activity().size(), 4u);
    EXPECT_EQ(activityWhileSysInfo, 2u);
    for (size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(dlgscript::Activity()[i].first, reinterpret_cast<WPARAM>(about));
        EXPECT_EQ(dlgscript::Activity()[i].second, 0x3C);
    }
    EXPECT_EQ(dlgscript::Activity()[3].second, 0);
}

/* ---- System information ---- */

struct FileCase {
    const char *name;
    DWORD attributes;
    bool listed;
};

TEST_F(SharedDialogsTest, SystemInformationListsPlainFilesAndSavesTheReport) {
    // Files of the programs folder.
    const FileCase files[] = {
        {"plain.exe", FILE_ATTRIBUTE_NORMAL, true},   {"archived.dll", FILE_ATTRIBUTE_ARCHIVE, true},
        {"locked.dll", FILE_ATTRIBUTE_READONLY, true}, {"hidden.exe", FILE_ATTRIBUTE_HIDDEN, false},
        {"system.dll", FILE_ATTRIBUTE_SYSTEM, false}};
    for (const FileCase &f : files) {
        const std::string path = programs_ + "\\" + f.name;
        testfiles::WriteText(path, "MZ not a program");
        ASSERT_TRUE(SetFileAttributesA(path.c_str(), f.attributes)) << f.name;
    }
    CreateDirectoryA((programs_ + "\\folder.dll").c_str(), nullptr);
    const char *bin = std::getenv("NORVA_BINARY_DIR");
    ASSERT_TRUE(CopyFileA((std::string(bin ? bin : ".") + "/bin/davevev.dll").c_str(),
                          (programs_ + "\\davevev.dll").c_str(), FALSE));

    // Registry texts: a display description longer than any buffer (its line, cut to
    // the buffer, still passes 260 characters), and a coprocessor.
    HKEY key;
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "System\\CurrentControlSet\\Services\\Class\\Display\\0000", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::string longDesc = "Adapter " + std::string(600, 'd');
    RegSetValueExA(key, "DriverDesc", 0, REG_SZ, reinterpret_cast<const BYTE *>(longDesc.c_str()),
                   static_cast<DWORD>(longDesc.size() + 1));
    RegCloseKey(key);
    ASSERT_EQ(RegCreateKeyExA(HKEY_LOCAL_MACHINE, "HARDWARE\\DESCRIPTION\\System\\FloatingPointProcessor\\0", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    RegCloseKey(key);

    testsupport::MessageBoxRecorder boxes;
    std::vector<std::string> categories, system, display, printers, programs, libraries;
    int selectedAfterSave = -1;
    size_t linesBeforeSave = 0, linesAfterSave = 0;
    dlgscript::Script script;
    HWND dialog = nullptr;
    script.steps = {[&] {
        dialog = dlgscript::FindDialog("System Information");
        if (dialog == nullptr) return false;
        HWND combo = GetDlgItem(dialog, IDC_SYSINFO_CATEGORY);
        for (int i = 0; i < SendMessageA(combo, CB_GETCOUNT, 0, 0); ++i) {
            char text[64] = "";
            SendMessageA(combo, CB_GETLBTEXT, i, reinterpret_cast<LPARAM>(text));
            categories.push_back(text);
        }
        system = ListLines(dialog);  // the first category is shown at once
        SelectCategory(dialog, 1);
        display = ListLines(dialog);
        SelectCategory(dialog, 2);
        printers = ListLines(dialog);
        SelectCategory(dialog, 4);
        libraries = ListLines(dialog);
        SelectCategory(dialog, 3);
        programs = ListLines(dialog);
        linesBeforeSave = programs.size();
        SendMessageA(dialog, WM_COMMAND, IDC_SYSINFO_SAVE, 0);
        selectedAfterSave = static_cast<int>(SendMessageA(combo, CB_GETCURSEL, 0, 0));
        linesAfterSave = ListLines(dialog).size();
        PostMessageA(dialog, WM_COMMAND, IDOK, 0);
        return true;
    }};
    // Other tests write files meanwhile: the dialog's figure lies between the free space
    // before and after it.
    auto freeKb = [] {
        ULARGE_INTEGER freeBytes = {}, total = {}, all = {};
        EXPECT_TRUE(GetDiskFreeSpaceExA("C:\\", &freeBytes, &total, &all));
        return static_cast<double>(all.QuadPart / 1024);
    };
    const double freeBefore = freeKb();
    dlgscript::Start(&script);
    EXPECT_EQ(SysInfoShow(owner_, 0, 0x21), 1);
    ASSERT_TRUE(dlgscript::Finish(&script));
    const double freeAfter = freeKb();

    ASSERT_EQ(categories.size(), 5u);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(categories[i], Str(IDS_SYSINFO_CATEGORIES + i));

    // System: the header lines in order, and drive C's free space counted in 64 bits.
    ASSERT_GE(system.size(), 12u);
    EXPECT_EQ(system[0], Str(IDS_SYSINFO_OS_NT));
    EXPECT_EQ(system[6], Str(IDS_SYSINFO_FPU_YES));
    bool foundC = false;
    for (const std::string &line : system) {
        unsigned long long kb = 0;
        if (std::sscanf(line.c_str(), "Drive C:\t%llu KB", &kb) == 1) {
            foundC = true;
            const double low = std::min(freeBefore, freeAfter), high = std::max(freeBefore, freeAfter);
            EXPECT_GE(static_cast<double>(kb), low * 0.99 - 1024) << line;
            EXPECT_LE(static_cast<double>(kb), high * 1.01 + 1024) << line;
        }
    }
    EXPECT_TRUE(foundC);

    // Display: the long description cut to its buffer, the missing driver file the default.
    ASSERT_GE(display.size(), 3u);
    EXPECT_EQ(display[0].substr(0, display[0].find('\t') + 9), "Display driver:\tAdapter ");
    EXPECT_EQ(display[0].size(), std::string("Display driver:\t").size() + 255);
    EXPECT_EQ(display[1], "Driver file:\t" + Str(IDS_SYSINFO_UNKNOWN));

    // Printers: none under Wine, the header line alone.
    ASSERT_FALSE(printers.empty());
    EXPECT_EQ(printers[0], Str(IDS_SYSINFO_PRINTERS_HEADER));

    // Program files: plain, archived and read-only files; no hidden, system or folder.
    ASSERT_FALSE(programs.empty());
    EXPECT_EQ(programs[0], Str(IDS_SYSINFO_FILES_HEADER));
    for (const FileCase &f : files) EXPECT_EQ(Contains(programs, std::string(f.name) + "\t"), f.listed) << f.name;
    EXPECT_FALSE(Contains(programs, "folder.dll"));
    EXPECT_TRUE(Contains(programs, "davevev.dll\t6.0\t"));
    EXPECT_TRUE(Contains(programs, "plain.exe\t \t"));  // no version: one blank
    EXPECT_EQ(libraries[0], Str(IDS_SYSINFO_FILES_HEADER));
    EXPECT_GT(libraries.size(), 20u);

    // Saving went through every category and came back to the one shown.
    EXPECT_EQ(selectedAfterSave, 3);
    EXPECT_EQ(linesAfterSave, linesBeforeSave);
    char dir[MAX_PATH] = "";
    CfgGetConfigDir(dir, sizeof dir);
    const std::string report = std::string(dir) + "sysinfo.txt";
    ASSERT_EQ(boxes.boxes().size(), 1u);
    char expected[600];
    std::snprintf(expected, sizeof expected, Str(IDS_SYSINFO_SAVED).c_str(), report.c_str());
    EXPECT_EQ(boxes.boxes()[0].text, expected);
    EXPECT_EQ(boxes.boxes()[0].caption, "System Information");
    EXPECT_EQ(boxes.boxes()[0].style, UINT(MB_ICONINFORMATION | MB_OK));
    const std::string text = ReadText(report);
    EXPECT_NE(text.find("plain.exe"), std::string::npos);
    EXPECT_EQ(text.find("Adapter ddd"), std::string::npos);  // its line is over 260 characters
    // For the Python reader, with what the list held.
    testfiles::WriteText(WorkDir() + "\\sysinfo.txt", text);
    std::string shown;
    for (auto *lines : {&system, &display, &printers, &programs, &libraries})
        for (const std::string &line : *lines) shown += line + "\n";
    testfiles::WriteText(WorkDir() + "\\sysinfo_list.txt", shown);

    // The owner heard the dialog open and close.
    ASSERT_EQ(dlgscript::Activity().size(), 2u);
    EXPECT_EQ(dlgscript::Activity()[0].second, 0x21);
    EXPECT_EQ(dlgscript::Activity()[1].second, 0);
}

TEST_F(SharedDialogsTest, AReportThatCannotBeCreatedIsReported) {
    char dir[MAX_PATH] = "";
    CfgGetConfigDir(dir, sizeof dir);
    const std::string report = std::string(dir) + "sysinfo.txt";
    ASSERT_TRUE(CreateDirectoryA(report.c_str(), nullptr));  // in the way of the file
    testsupport::MessageBoxRecorder boxes;
    dlgscript::Script script;
    script.steps = {[&] {
        HWND dialog = dlgscript::FindDialog("System Information");
        if (dialog == nullptr) return false;
        SendMessageA(dialog, WM_COMMAND, IDC_SYSINFO_SAVE, 0);
        PostMessageA(dialog, WM_COMMAND, IDCANCEL, 0);
        return true;
    }};
    dlgscript::Start(&script);
    SysInfoShow(owner_, 0, 1);
    ASSERT_TRUE(dlgscript::Finish(&script));
    ASSERT_EQ(boxes.boxes().size(), 1u);
    char expected[600];
    std::snprintf(expected, sizeof expected, Str(IDS_SYSINFO_NOT_SAVED).c_str(), report.c_str());
    EXPECT_EQ(boxes.boxes()[0].text, expected);
    RemoveDirectoryA(report.c_str());
}

/* ---- Credits ---- */

TEST(CreditsText, TheStoredTextPassesItsSumAndADamagedOneFails) {
    unsigned char one[CREDITS_BLOCK1_SIZE], two[CREDITS_BLOCK2_SIZE];
    std::memcpy(one, kCreditsBlock1, sizeof one);
    std::memcpy(two, kCreditsBlock2, sizeof two);
    unsigned char *text = CreditsUnpack(one, two);
    ASSERT_NE(text, nullptr);
    const std::string plain(reinterpret_cast<char *>(text));
    EXPECT_EQ(plain.size(), 3534u);
    EXPECT_EQ(plain.substr(0, 10), "Norva Map\n");
    EXPECT_EQ(plain.back(), '\n');
    // The line table: the count, 0 first, every start just after a newline, the last
    // one past the end.
    uint16_t count = 0, start = 0;
    std::memcpy(&count, text + 3535, 2);
    ASSERT_GT(count, 50);
    std::memcpy(&start, text + 3537, 2);
    EXPECT_EQ(start, 0);
    for (int i = 1; i < count; ++i) {
        std::memcpy(&start, text + 3537 + 2 * i, 2);
        ASSERT_EQ(plain[start - 1], '\n') << i;
    }
    EXPECT_EQ(start, 3534);
    std::free(text);

    struct Damage {
        int block, at;
        unsigned char flip;
    };
    for (const Damage &d : {Damage{0, 0, 0x01}, Damage{0, 1999, 0x40}, Damage{1, 700, 0x10}, Damage{1, 1531, 0x02}}) {
        SCOPED_TRACE(d.at);
        std::memcpy(one, kCreditsBlock1, sizeof one);
        std::memcpy(two, kCreditsBlock2, sizeof two);
        (d.block == 0 ? one : two)[d.at] ^= d.flip;
        EXPECT_EQ(CreditsUnpack(one, two), nullptr);
    }
}

// The largest value of the generator still picks one of n: the last colour set of
// nine, never a tenth.
TEST(CreditsText, RandomStaysBelowItsBoundAtTheGeneratorsLargestValue) {
    unsigned seed = 0;
    for (;; ++seed) {
        std::srand(seed);
        if (std::rand() == RAND_MAX) break;
        ASSERT_LT(seed, 100000000u);
    }
    for (const int n : {2, 3, 9, 60, 100}) {
        SCOPED_TRACE(n);
        std::srand(seed);
        EXPECT_EQ(CreditsRandom(n), n - 1);
    }
    std::srand(1);
    int seen[9] = {};
    for (int i = 0; i < 9000; ++i) {
        const int r = CreditsRandom(9);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, 9);
        ++seen[r];
    }
    for (int count : seen) EXPECT_GT(count, 700);
}

// Real input: the pointer to a point of the window, and a key.
bool MoveTo(int x, int y) {
    const int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    INPUT in = {};
    in.type = INPUT_MOUSE;
    in.mi.dwFlags = MOUSEEVENTF_MOVE | MOUSEEVENTF_ABSOLUTE;
    in.mi.dx = static_cast<LONG>((static_cast<long long>(x) * 65536 + w - 1) / w);
    in.mi.dy = static_cast<LONG>((static_cast<long long>(y) * 65536 + h - 1) / h);
    return SendInput(1, &in, sizeof in) == 1;
}
bool Send(DWORD mouseFlags, WORD vk = 0, bool up = false) {
    INPUT in = {};
    if (vk != 0) {
        in.type = INPUT_KEYBOARD;
        in.ki.wVk = vk;
        in.ki.dwFlags = up ? KEYEVENTF_KEYUP : 0;
    } else {
        in.type = INPUT_MOUSE;
        in.mi.dwFlags = mouseFlags;
    }
    return SendInput(1, &in, sizeof in) == 1;
}

BOOL CALLBACK FindFullScreen(HWND window, LPARAM lParam) {
    RECT rc;
    GetWindowRect(window, &rc);
    if (IsWindowVisible(window) && rc.right - rc.left >= GetSystemMetrics(SM_CXSCREEN) &&
        rc.bottom - rc.top >= GetSystemMetrics(SM_CYSCREEN)) {
        *reinterpret_cast<HWND *>(lParam) = window;
        return FALSE;
    }
    return TRUE;
}

TEST_F(SharedDialogsTest, CreditsOpenOnADoubleClickRunAndCloseOnEscapeWithTheScreenSaverAsBefore) {
    BOOL saverBefore = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saverBefore, 0);
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, TRUE, nullptr, 0);

    const AboutBoxRequest request = Request();
    HWND about = nullptr, credits = nullptr;
    BOOL saverDuring = TRUE;
    int waited = 0, marquee = 0, rocket = 0;
    dlgscript::Script script;
    script.limit = 600;
    script.steps = {
        [&] {
            about = dlgscript::FindDialog(Str(IDS_ABOUT_NAME));
            if (about == nullptr) return false;
            SetForegroundWindow(about);
            // Item 101 below the icon, where the icon itself is not.
            RECT frame, icon;
            GetWindowRect(GetDlgItem(about, IDC_ABOUT_CREDITS), &frame);
            GetWindowRect(GetDlgItem(about, IDC_ABOUT_ICON), &icon);
            const int y = icon.bottom < frame.bottom - 1 ? (icon.bottom + frame.bottom) / 2 : frame.bottom - 2;
            return MoveTo((frame.left + frame.right) / 2, y);
        },
        [&] {
            for (int i = 0; i < 2; ++i) {
                Send(MOUSEEVENTF_LEFTDOWN);
                Send(MOUSEEVENTF_LEFTUP);
            }
            return true;
        },
        [&] {
            EnumThreadWindows(GetCurrentThreadId(), FindFullScreen, reinterpret_cast<LPARAM>(&credits));
            if (credits == nullptr) return false;
            SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saverDuring, 0);
            SetForegroundWindow(credits);
            // A right click launches a rocket.
            if (!MoveTo(GetSystemMetrics(SM_CXSCREEN) / 2, GetSystemMetrics(SM_CYSCREEN) / 2)) return false;
            Send(MOUSEEVENTF_RIGHTDOWN);
            Send(MOUSEEVENTF_RIGHTUP);
            return true;
        },
        [&] {
            // Let it run; the marquee picture moves over black.
            if (++waited < 25) return false;
            RECT rc;
            GetClientRect(credits, &rc);
            testsupport::DibSurface surface(rc.right, rc.bottom, RGB(0, 0, 0));
            if (!testsupport::CaptureWindow(credits, surface)) return false;
            surface.saveBmp(WorkDir() + "\\credits.bmp");
            // The sign at the top left (it waits for the autopilot) with its
            // marquee in yellow; below it only the rocket.
            GdiFlush();
            for (int y = 0; y < rc.bottom; ++y)
                for (int x = 0; x < rc.right; ++x) {
                    const COLORREF c = surface.pixel(x, y);
                    if (y < 150 && x < 240) {
                        if (GetRValue(c) > 100 && GetGValue(c) > 100 && GetBValue(c) < 60 && y > 56 && y < 86) ++marquee;
                    } else if (c != RGB(0, 0, 0)) {
                        ++rocket;
                    }
                }
            return true;
        },
        [&] {
            Send(0, VK_ESCAPE);
            Send(0, VK_ESCAPE, true);
            return true;
        }};
    dlgscript::Start(&script, 50);
    EXPECT_EQ(AboutBoxShow(&request), 1);
    const bool finished = dlgscript::Finish(&script);

    BOOL saverAfter = FALSE;
    SystemParametersInfoA(SPI_GETSCREENSAVEACTIVE, 0, &saverAfter, 0);
    SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, saverBefore, nullptr, 0);
    ASSERT_TRUE(finished) << "step " << script.next;
    EXPECT_FALSE(IsWindow(credits));
    EXPECT_FALSE(saverDuring);
    EXPECT_TRUE(saverAfter);
    EXPECT_GT(marquee, 30);
    EXPECT_GT(rocket, 0);
    EXPECT_LT(rocket, 100);  // a rising rocket leaves no trail: its tail is erased
}

}  // namespace

namespace {

// The balloon variants, chosen by Alt (by the time of day) and Alt with Shift (the
// other one): by day a cyan sky, by night a black one; the balloon stands at the
// bottom in the middle, its sign still below the screen.
TEST_F(SharedDialogsTest, AltOpensTheBalloonByTimeOfDayAndShiftSwapsIt) {
    SYSTEMTIME now;
    GetLocalTime(&now);
    const int byClock = now.wHour < 8 || now.wHour > 17 ? 1 : 0;
    for (const bool shift : {false, true}) {
        SCOPED_TRACE(shift ? "Alt and Shift" : "Alt");
        const int variant = shift ? 1 - byClock : byClock;
        ASSERT_EQ(CreditsPrepareText(owner_), 1);
        // Key messages reach only the thread owning the focus; the previous screen may
        // have left no window of ours active.
        ShowWindow(owner_, SW_SHOW);
        SetForegroundWindow(owner_);
        SetFocus(owner_);
        MSG msg;
        // The screen reads the keys when it opens: wait until both are seen as down (a
        // loaded machine can take well over a moment to deliver them; a press lost on
        // the way is sent again).
        const auto keysDown = [&] { return GetKeyState(VK_MENU) < 0 && (!shift || GetKeyState(VK_SHIFT) < 0); };
        for (int i = 0; i < 800 && !keysDown(); ++i) {
            if (i % 200 == 0) {
                SetForegroundWindow(owner_);
                SetFocus(owner_);
                Send(0, VK_MENU);
                if (shift) Send(0, VK_SHIFT);
            }
            while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&msg);
            Sleep(10);
        }
        ASSERT_TRUE(keysDown());
        HWND credits = nullptr;
        COLORREF sky = 0, ground = 0;
        int balloon = 0;
        dlgscript::Script script;
        script.steps = {[&] {
                            EnumThreadWindows(GetCurrentThreadId(), FindFullScreen,
                                              reinterpret_cast<LPARAM>(&credits));
                            if (credits == nullptr) return false;
                            Send(0, VK_MENU, true);
                            if (shift) Send(0, VK_SHIFT, true);
                            return true;
                        },
                        [&] {
                            RedrawWindow(credits, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_UPDATENOW);
                            RECT rc;
                            GetClientRect(credits, &rc);
                            testsupport::DibSurface surface(rc.right, rc.bottom);
                            if (!testsupport::CaptureWindow(credits, surface)) return false;
                            surface.saveBmp(WorkDir() + "\\credits" + std::to_string(variant) + ".bmp");
                            sky = surface.pixel(5, 5);
                            ground = surface.pixel(rc.right - 5, rc.bottom - 5);
                            balloon = rc.right * 100 - surface.count(sky, 0, rc.bottom - 100, rc.right, rc.bottom);
                            const int sideways = 100 * 100 - surface.count(sky, 0, rc.bottom - 100, 100, rc.bottom);
                            if (sideways != 0) balloon = -1;
                            PostMessageA(credits, WM_COMMAND, IDCANCEL, 0);
                            return true;
                        }};
        dlgscript::Start(&script, 50);
        DialogBoxParamA(UtilGetResourceModule(), MAKEINTRESOURCEA(IDD_CREDITS), owner_, _CreditsDlgProc, 0);
        ASSERT_TRUE(dlgscript::Finish(&script));
        EXPECT_EQ(sky, variant == 0 ? RGB(0, 255, 255) : RGB(0, 0, 0));
        EXPECT_EQ(ground, sky);
        EXPECT_GT(balloon, 1000);  // in the middle, not at the side
    }
}

}  // namespace

namespace {

// Without a callback the icon opens the credits as item 101 does; with one it only
// closes the box (the callback case is the application's About box test's).
TEST_F(SharedDialogsTest, TheIconWithoutACallbackOpensTheCredits) {
    const AboutBoxRequest request = Request();
    HWND credits = nullptr;
    dlgscript::Script script;
    script.steps = {[&] {
                        HWND about = dlgscript::FindDialog(Str(IDS_ABOUT_NAME));
                        if (about == nullptr) return false;
                        RECT icon;
                        WinGetDlgItemRect(about, IDC_ABOUT_ICON, &icon);
                        PostMessageA(about, WM_LBUTTONDBLCLK, 0,
                                     MAKELPARAM((icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2));
                        return true;
                    },
                    [&] {
                        EnumThreadWindows(GetCurrentThreadId(), FindFullScreen, reinterpret_cast<LPARAM>(&credits));
                        if (credits == nullptr) return false;
                        PostMessageA(credits, WM_COMMAND, IDOK, 0);
                        return true;
                    }};
    dlgscript::Start(&script);
    EXPECT_EQ(AboutBoxShow(&request), 1);
    ASSERT_TRUE(dlgscript::Finish(&script));
    EXPECT_NE(credits, nullptr);
    EXPECT_FALSE(IsWindow(credits));
}

}  // namespace
