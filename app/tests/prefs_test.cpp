/*
 * Checks how CPreferences keeps its settings: the defaults it starts with, the text form of
 * colours, the clamping of numbers on loading, and what saving does when the file cannot be
 * written. Values travel from the setters through Save into the settings file, and back through
 * Load into a second object. Some tests look at the file itself with ReadIni or fill it directly,
 * so that reading and writing are also judged apart from each other. The fixture supplies
 * settingsFile_, the path the tests share with the class, and clears a folder standing there
 * before each test.
 */
#include "app/prefs.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "app/tests/apptestenv.h"
#include "base/base.h"
#include "testsupport/msgboxes.h"
#include "resources/resource.h"

namespace {

// Reads one entry straight from the file, without going through CPreferences. The default text
// "<absent>" tells a missing key or file from a key with an empty value. A value longer than 255
// characters comes back cut.
std::string ReadIni(const std::string &path, const char *section, const char *key) {
    char text[256];
    GetPrivateProfileStringA(section, key, "<absent>", text, sizeof text, path.c_str());
    return text;
}

// The test's own configuration folder, and the resource library for the file name.
class PrefsTest : public apptest::ConfigFolderTest {
protected:
    void SetUp() override {
        ConfigFolderTest::SetUp();
        // A fatal assertion in the base set-up only returns from that function, so it has to be
        // looked for here before settingsFile_ is used.
        if (HasFatalFailure()) return;
        // A test stands a folder where the file goes.
        RemoveDirectoryA(settingsFile_.c_str());
    }
    // Keeps a copy of the settings file for the Python reader.
    void KeepFor(const char *name) {
        // FALSE lets the copy replace one left by an earlier run.
        ASSERT_TRUE(CopyFileA(settingsFile_.c_str(), (work_ + "\\" + name).c_str(), FALSE));
    }
};

TEST_F(PrefsTest, PathIsTheConfigurationDirectoryAndTheSettingsFileName) {
    CPreferences prefs;
    // Compared without regard to case, as Windows file names are.
    EXPECT_EQ(lstrcmpiA(prefs.GetIniPath(), settingsFile_.c_str()), 0) << (LPCSTR)prefs.GetIniPath();
}

TEST_F(PrefsTest, AbsentFileGivesTheDefaults) {
    CPreferences prefs;
    // The first pass sees what the constructor set. The Load at the end of that pass finds no
    // file, and the second pass checks that it left every default standing.
    for (int loaded = 0; loaded < 2; ++loaded) {
        SCOPED_TRACE(loaded ? "after Load" : "before Load");
        struct {
            UINT id;
            // The id 99 lies outside the range of 5 to 11 that the other entries use, and is
            // expected to give 0 instead of failing.
            int value;
        } ints[] = {{7, 0}, {8, 1}, {9, 6}, {5, 125}, {6, 80}, {10, 0}, {11, 1}, {99, 0}, {0, 0}};
        for (auto &c : ints) {
            SCOPED_TRACE(c.id);
            EXPECT_EQ(prefs.GetInt(c.id), c.value);
        }
        // Colour indexes count from 0 and text ids from 1, so index 21 below asks for the same
        // place as text id 22. Both lie past the last colour, id 21, and give 0 and an empty text.
        EXPECT_EQ(prefs.GetColor(0), RGB(255, 0, 0));
        EXPECT_EQ(prefs.GetLegendColor(12), RGB(198, 198, 198));
        EXPECT_EQ(prefs.GetLegendColor(15), RGB(255, 255, 255));
        EXPECT_EQ(prefs.GetTitleBackground(), RGB(0, 0, 128));
        EXPECT_EQ(prefs.GetLegendBackground(), RGB(255, 255, 255));
        EXPECT_EQ(prefs.GetMapBackground(), RGB(255, 255, 255));
        EXPECT_EQ(prefs.GetMapObjectBackground(), RGB(170, 255, 170));
        EXPECT_EQ(prefs.GetHighlightColor(), RGB(0, 40, 0));
        EXPECT_STREQ(prefs.GetColorText(21), "000 040 000");
        EXPECT_STREQ(prefs.GetColorText(22), "");
        EXPECT_STREQ(prefs.GetColorText(0), "");
        EXPECT_EQ(prefs.GetColor(21), 0u);
        prefs.Load();
    }
    EXPECT_EQ(GetFileAttributesA(settingsFile_.c_str()), INVALID_FILE_ATTRIBUTES) << "Load wrote the file";
    // Saving the defaults writes them in their own text form, leading zeros kept.
    prefs.Save();
    EXPECT_EQ(ReadIni(settingsFile_, "General", "LegendRange"), "6");
    EXPECT_EQ(ReadIni(settingsFile_, "Default Background Colors", "HighLight"), "000 040 000");
    KeepFor("defaults.ini");
}

TEST_F(PrefsTest, ColourTextsReadAndWrite) {
    // Each number keeps its low eight bits: 300 becomes 300 - 256 = 44, and "-1 256 511" becomes
    // 255, 0, 255. Missing numbers count as 0, a fourth is ignored, and text without numbers gives
    // black.
    struct Case {
        const char *text;
        COLORREF color;
    } reads[] = {
        {"12 34 56", RGB(12, 34, 56)},
        {"300 0 0", RGB(44, 0, 0)},
        {"255 000 000", RGB(255, 0, 0)},
        {"0 0 255", RGB(0, 0, 255)},
        {"1 2", RGB(1, 2, 0)},
        {"7", RGB(7, 0, 0)},
        {"", 0},
        {"red green blue", 0},
        {"-1 256 511", RGB(255, 0, 255)},
        {"10 20 30 40", RGB(10, 20, 30)},
    };
    for (const Case &c : reads) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(CPreferences::ColorFromText(c.text), c.color);
    }
    // Only the three colour bytes are written, without leading zeros. The last case sets the top
    // byte as well, and it must not reach the text.
    struct {
        COLORREF color;
        const char *text;
    } writes[] = {{RGB(5, 0, 200), "5 0 200"},
                  {RGB(255, 0, 0), "255 0 0"},
                  {0, "0 0 0"},
                  {RGB(255, 255, 255), "255 255 255"},
                  {0xFF000000u | RGB(1, 2, 3), "1 2 3"}};
    for (auto &w : writes) {
        SCOPED_TRACE(w.text);
        EXPECT_STREQ(CPreferences::TextFromColor(w.color), w.text);
    }
    CPreferences prefs;
    // Index 0 is text id 1; further down, text id 3 is read back as index 2.
    prefs.SetColor(0, RGB(5, 0, 200));
    EXPECT_STREQ(prefs.GetColorText(1), "5 0 200");
    EXPECT_EQ(prefs.GetLegendColor(0), RGB(5, 0, 200));
    prefs.SetHighlightColor(RGB(1, 2, 3));
    EXPECT_STREQ(prefs.GetColorText(21), "1 2 3");
    prefs.SetColorText(3, "12 34 56");
    EXPECT_EQ(prefs.GetColor(2), RGB(12, 34, 56));
}

TEST_F(PrefsTest, SavedValuesComeBackAndLeaveAFileForTheIniReader) {
    {
        // This object is gone before the second one loads, so the values checked afterwards can
        // only have come from the file.
        CPreferences prefs;
        prefs.Load();
        prefs.SetInt(PREF_ZOOM_IN, 150);
        prefs.SetInt(PREF_ZOOM_OUT, 50);
        prefs.SetInt(PREF_DECIMAL_PLACES, 2);
        prefs.SetInt(PREF_USE_SAMPLE_DATA, 0);
        prefs.SetInt(PREF_LEGEND_RANGE, 16);
        prefs.SetInt(PREF_DISTANCE_UNIT, 3);
        prefs.SetInt(PREF_DIMENSION, 0);
        prefs.SetColor(0, RGB(5, 0, 200));
        prefs.SetColor(15, RGB(10, 20, 30));
        prefs.SetTitleBackground(RGB(255, 0, 0));
        prefs.SetLegendBackground(RGB(0, 0, 0));
        prefs.SetMapBackground(RGB(1, 1, 1));
        prefs.SetMapObjectBackground(RGB(100, 200, 250));
        prefs.SetHighlightColor(RGB(0, 99, 0));
        prefs.Save();
    }
    // The key names count from 1 as the text ids do: index 0 is written as Color01.
    EXPECT_EQ(ReadIni(settingsFile_, "Default Legend Colors", "Color01"), "5 0 200");
    EXPECT_EQ(ReadIni(settingsFile_, "General", "ZoomIn"), "150");
    CPreferences again;
    again.Load();
    EXPECT_EQ(again.GetInt(PREF_ZOOM_IN), 150);
    EXPECT_EQ(again.GetInt(PREF_DIMENSION), 0);
    EXPECT_EQ(again.GetInt(PREF_LEGEND_RANGE), 16);
    EXPECT_EQ(again.GetLegendColor(0), RGB(5, 0, 200));
    EXPECT_STREQ(again.GetColorText(2), "000 255 000");  // untouched default, as written
    EXPECT_EQ(again.GetHighlightColor(), RGB(0, 99, 0));
    KeepFor("saved.ini");
}

// A file written by hand, or by an options dialog that let 0 ranges and 100 % zoom
// steps through, gives new maps a legend and zoom buttons that work.
TEST_F(PrefsTest, LegendRangeDecimalPlacesAndZoomStepsAreClampedOnLoading) {
    // The limits are 1 to 16 ranges, 0 to 10 decimal places, 101 to 500 for zooming in and 20 to
    // 99 for zooming out. In the case "above", 40, 99, 9999 and 1000 load as 16, 10, 500 and 99.
    struct Case {
        const char *label, *legendRange, *decimals, *zoomIn, *zoomOut;
        int legendOut, decimalsOut, zoomInOut, zoomOutOut;
    } cases[] = {
        {"in range", "12", "3", "150", "50", 12, 3, 150, 50},
        {"at the limits", "16", "10", "500", "20", 16, 10, 500, 20},
        {"the other limits", "1", "0", "101", "99", 1, 0, 101, 99},
        {"zero", "0", "0", "0", "0", 1, 0, 101, 20},
        {"zoom steps of 100 %", "6", "0", "100", "100", 6, 0, 101, 99},
        {"above", "40", "99", "9999", "1000", 16, 10, 500, 99},
        {"far above", "2147483647", "1000000", "2147483647", "2147483647", 16, 10, 500, 99},
        {"negative", "-1", "-3", "-5", "-5", 1, 0, 101, 20},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Written directly, so the out-of-range text reaches Load as it stands. Every case
        // overwrites the same keys, which leaves nothing over from the case before.
        WritePrivateProfileStringA("General", "LegendRange", c.legendRange, settingsFile_.c_str());
        WritePrivateProfileStringA("General", "DecimalPlaces", c.decimals, settingsFile_.c_str());
        WritePrivateProfileStringA("General", "ZoomIn", c.zoomIn, settingsFile_.c_str());
        WritePrivateProfileStringA("General", "ZoomOut", c.zoomOut, settingsFile_.c_str());
        WritePrivateProfileStringA("General", "DistanceUnit", "7", settingsFile_.c_str());
        CPreferences prefs;
        prefs.Load();
        EXPECT_EQ(prefs.GetInt(PREF_LEGEND_RANGE), c.legendOut);
        EXPECT_EQ(prefs.GetInt(PREF_DECIMAL_PLACES), c.decimalsOut);
        EXPECT_EQ(prefs.GetInt(PREF_ZOOM_IN), c.zoomInOut);
        EXPECT_EQ(prefs.GetInt(PREF_ZOOM_OUT), c.zoomOutOut);
        EXPECT_EQ(prefs.GetInt(PREF_DISTANCE_UNIT), 7);  // the other settings are taken as they are
    }
}

// The settings file is a folder, so every write fails until the hook removes it.
int g_boxes = 0;
// The hook is a plain function pointer and cannot carry state, so the path to clear and the count
// of boxes are globals. The test sets both before installing the hook.
std::string g_blocker;
int RetryOnceHook(HWND, const char *text, const char *, UINT style) {
    ++g_boxes;
    EXPECT_EQ(style, static_cast<UINT>(MB_RETRYCANCEL | MB_ICONEXCLAMATION));
    EXPECT_STREQ(text, LoadStr(IDP_PREFS_WRITE_FAILED));
    RemoveDirectoryA(g_blocker.c_str());
    return IDRETRY;
}

// Save handles the integers and the colours as two groups, and a failed group asks once.
// Cancelling the first does not skip the second, hence two boxes in the first half.
TEST_F(PrefsTest, FailedWritesAskRetryOrCancelPerGroup) {
    ASSERT_TRUE(CreateDirectoryA(settingsFile_.c_str(), nullptr));
    {
        testsupport::MessageBoxRecorder recorder(IDCANCEL);
        CPreferences prefs;
        prefs.Load();
        prefs.SetInt(PREF_LEGEND_RANGE, 3);
        prefs.Save();
        // Cancel gives up the integers, then the colours are tried and given up too.
        ASSERT_EQ(recorder.boxes().size(), 2u);
        for (const auto &box : recorder.boxes()) {
            EXPECT_EQ(box.text, LoadStr(IDP_PREFS_WRITE_FAILED));
            EXPECT_EQ(box.style, static_cast<UINT>(MB_RETRYCANCEL | MB_ICONEXCLAMATION));
        }
        EXPECT_EQ(prefs.GetInt(PREF_LEGEND_RANGE), 3);  // kept in memory
    }
    {
        // The folder still blocks the file here, since nothing in the first half removed it.
        g_boxes = 0;
        g_blocker = settingsFile_;
        UiMessageBoxHook previous = UiSetMessageBoxHook(RetryOnceHook);
        CPreferences prefs;
        prefs.SetInt(PREF_LEGEND_RANGE, 3);
        prefs.Save();
        UiSetMessageBoxHook(previous);
        // One box is enough: the hook removes the folder before answering Retry, so the repeated
        // write and the colours after it succeed.
        EXPECT_EQ(g_boxes, 1);
        EXPECT_EQ(ReadIni(settingsFile_, "General", "DecimalPlaces"), "0");  // the retried write
        EXPECT_EQ(ReadIni(settingsFile_, "General", "LegendRange"), "3");
        EXPECT_EQ(ReadIni(settingsFile_, "Default Background Colors", "HighLight"), "000 040 000");
    }
}

TEST_F(PrefsTest, WithoutAConfigurationNothingIsWritten) {
    HKEY key;
    ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, apptest::kProductKey, 0, KEY_ALL_ACCESS, &key),
              ERROR_SUCCESS);
    RegDeleteValueA(key, "ConfigDir");
    RegCloseKey(key);
    // Without this reset the configuration could go on answering from what it read before the
    // value was deleted.
    CfgResetForTest();
    testsupport::MessageBoxRecorder recorder;  // the configuration's own report
    CPreferences prefs;
    EXPECT_STREQ(prefs.GetIniPath(), "");
    prefs.Load();
    EXPECT_EQ(prefs.GetInt(PREF_LEGEND_RANGE), 6);
    EXPECT_EQ(prefs.GetHighlightColor(), RGB(0, 40, 0));
    // The missing configuration may already have been reported by now, so only boxes added by Save
    // count.
    size_t before = recorder.boxes().size();
    prefs.Save();
    EXPECT_EQ(recorder.boxes().size(), before);
    // The profile functions put a file named without a folder into the Windows directory. That is
    // where a stray write with an empty path in front of the name would land.
    char windowsDir[MAX_PATH];
    GetWindowsDirectoryA(windowsDir, sizeof windowsDir);
    EXPECT_EQ(GetFileAttributesA((std::string(windowsDir) + "\\" + LoadStr(IDS_APP_SETTINGS_FILE)).c_str()),
              INVALID_FILE_ATTRIBUTES);
}

}  // namespace
