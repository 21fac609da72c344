// The configuration: located through the registry value in this program's Wine
// prefix, settings files written by the tests into folders below the working folder.
// Each test starts as a fresh process would (CfgResetForTest) and puts the registry
// back as it found it.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/base.h"
#include "testsupport/privreg.h"
#include "testsupport/msgboxes.h"
#include "resources/resource.h"
#include "testsupport/testfiles.h"

namespace {

using testfiles::AsciiUpper;

// The '#' fill makes strlen stop only at a terminator the getter wrote itself, so the count check
// covers the cut text as well as the whole. A size of 0 must not be passed: with nothing written,
// strlen would run past the buffer. The size must also stay within MAX_PATH + 8.
std::string Get(int (*getter)(char *, int), int size = MAX_PATH) {
    char buffer[MAX_PATH + 8];
    std::memset(buffer, '#', sizeof buffer);
    const int n = getter(buffer, size);
    EXPECT_EQ(n, static_cast<int>(std::strlen(buffer)));
    return buffer;
}

// SetUp and TearDown both clear the module's state, so neither a cached setting nor a colour count
// set by one test reaches the next. No registry value is set here; a test gets a configuration by
// calling MakeConfig or by filling registry_ itself.
class ConfigTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A failed ASSERT in SetUp makes googletest skip the test body, while TearDown still runs.
        ASSERT_TRUE(machine_.active());
        ASSERT_TRUE(resources_.loaded()) << "davevev.dll not built";
        CfgResetForTest();
        UiSetDisplayColorsForTest(0);
    }
    void TearDown() override {
        CfgResetForTest();
        UiSetDisplayColorsForTest(0);
    }

    // A configuration directory with a settings file; returns its path (no
    // trailing backslash) and points the registry at it.
    std::string MakeConfig(const std::string &appIni, bool trailingBackslash = false) {
        // The mixed case gives the upper-casing something to do, and the two levels below the
        // temporary folder leave room for relative entries such as "..\..\karth".
        const std::string dir = folder_.path() + "\\Shared\\Config";
        testfiles::MakeDirs(dir);
        testfiles::WriteText(dir + "\\norvaapp.ini", appIni);
        // EXPECT rather than ASSERT, because a fatal assertion can't be used in a function that
        // returns a value.
        EXPECT_TRUE(registry_.Set(trailingBackslash ? dir + "\\" : dir));
        return dir;
    }

    testfiles::ResourceLibrary resources_;
    testsupport::PrivateMachineRegistry machine_;  // before the value it holds
    // Members are destroyed in reverse order, so this value goes while machine_ still exists.
    // Moving it above machine_ would break that.
    testfiles::ConfigDirValue registry_;
    testfiles::TempDir folder_{"cfg"};
};

void ExpectOneBox(const testsupport::MessageBoxRecorder &boxes, const std::string &caption,
                  const std::string &text) {
    // Guards the indexing below. A failure leaves this helper but not the calling test, which
    // carries on with its next statement.
    ASSERT_EQ(boxes.boxes().size(), 1u);
    EXPECT_EQ(boxes.boxes()[0].caption, caption);
    EXPECT_EQ(boxes.boxes()[0].text, text);
    EXPECT_EQ(boxes.boxes()[0].style, UINT(MB_TASKMODAL | MB_ICONEXCLAMATION | MB_OK));
    EXPECT_EQ(boxes.boxes()[0].owner, nullptr);
}

// The registry text with "%s" replaced in order, as the user reads it.
std::string Formatted(std::string format, std::initializer_list<std::string> args) {
    // Each search starts again at the front, so an argument that itself contained "%s" would be
    // filled by the next one. Arguments left over once the placeholders run out are ignored.
    for (const std::string &arg : args) {
        const size_t at = format.find("%s");
        if (at == std::string::npos) break;
        format.replace(at, 2, arg);
    }
    return format;
}

/* ---- Locating ---------------------------------------------------------------- */

TEST_F(ConfigTest, LocatesTheDirectoryAndTheThreeSettingsFiles) {
    for (bool trailing : {false, true}) {
        SCOPED_TRACE(trailing ? "value ends in a backslash" : "value without a backslash");
        // The first pass leaves a located directory behind, and CfgInit keeps it. Without this
        // reset the second pass would never read the value with the backslash.
        CfgResetForTest();
        testsupport::MessageBoxRecorder boxes;
        const std::string dir = MakeConfig("[Config]\r\n", trailing);
        // Expected for both forms of the value: exactly one backslash at the end, neither missing
        // nor doubled.
        const std::string upper = AsciiUpper(dir) + "\\";

        EXPECT_EQ(CfgInit(1), 1);
        EXPECT_EQ(Get(CfgGetConfigDir), upper);
        EXPECT_EQ(Get(CfgGetAppIniPath), upper + "NORVAAPP.INI");
        // MakeConfig writes just norvaapp.ini, so this path and the next are reported although no
        // such files exist.
        EXPECT_EQ(Get(CfgGetPrnIniPath), upper + "NORVAPRN.INI");
        EXPECT_EQ(Get(CfgGetFntIniPath), upper + "NORVAFNT.INI");
        EXPECT_TRUE(boxes.boxes().empty());

        // Once located it stays so, even when the registry changes.
        registry_.Remove();
        // With the value gone, success can come only from the remembered location. The next pass
        // has MakeConfig set the value again.
        EXPECT_EQ(CfgInit(1), 1);
        EXPECT_EQ(Get(CfgGetConfigDir), upper);
    }
}

TEST_F(ConfigTest, PathCopiesAreCutToTheBuffer) {
    // CfgInit isn't called here: the getters locate the configuration themselves. An empty
    // settings file is enough, as it need only exist.
    const std::string upper = AsciiUpper(MakeConfig("")) + "\\";
    struct Case {
        const char *label;
        int (*getter)(char *, int);
        std::string whole;
    };
    const Case cases[] = {
        {"directory", CfgGetConfigDir, upper},
        {"application settings", CfgGetAppIniPath, upper + "NORVAAPP.INI"},
        {"printing settings", CfgGetPrnIniPath, upper + "NORVAPRN.INI"},
        {"font settings", CfgGetFntIniPath, upper + "NORVAFNT.INI"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Size 5 holds four characters and the terminator, so a directory starting "C:\USERS"
        // would come back as "C:\U". Get also checks that the count returned is 4, the cut length
        // and not the full one.
        EXPECT_EQ(Get(c.getter, 5), c.whole.substr(0, 4));
        EXPECT_EQ(Get(c.getter, 1), "");
        // Size 0 has no room even for a terminator, so the buffer must stay as it was. The getter
        // is called directly because Get needs a terminated result.
        char untouched[4] = "abc";
        EXPECT_EQ(c.getter(untouched, 0), 0);
        EXPECT_STREQ(untouched, "abc");
        // The smallest size that still holds the whole path: its length plus one for the
        // terminator.
        EXPECT_EQ(Get(c.getter, static_cast<int>(c.whole.size()) + 1), c.whole);
    }
}

TEST_F(ConfigTest, MissingValueIsReportedOnceAndReadersGiveDefaults) {
    testsupport::MessageBoxRecorder boxes;
    // No value has been set yet, so the lookup fails at its first step and shows the one box this
    // test allows.
    EXPECT_EQ(CfgInit(1), 0);
    ExpectOneBox(
        boxes, resources_.String(IDS_CFG_CAPTION),
        Formatted(resources_.String(IDS_CFG_NO_CONFIGDIR), {"SOFTWARE\\Norva\\Tessivane\\6.0", "ConfigDir"}));

    // Every reader retries and falls back on its default, without a second box.
    EXPECT_EQ(CfgInit(1), 0);
    EXPECT_EQ(CfgGetUseClippingForFills(), 3);
    EXPECT_EQ(CfgGetFontRasterizer(), 1);
    EXPECT_EQ(CfgGetBigPalette(), 0);
    EXPECT_EQ(CfgGetTTFOptimization(), 1);
    EXPECT_EQ(CfgGetCPUForBitmapDisplayStretch(), 1);
    EXPECT_EQ(CfgGetCPUForBitmapDisplayShrink(), 1);
    EXPECT_EQ(CfgGet3DLook(), 1);
    EXPECT_EQ(CfgGetAssert(), 1);
    EXPECT_EQ(CfgGetTempCleanup(), 0);
    // With no settings file located there is nowhere to write, so the setters report failure
    // instead of creating a file.
    EXPECT_EQ(CfgSetTempCleanup(2), FALSE);
    EXPECT_EQ(CfgSetTempPath(0, "C:\\TEMP"), FALSE);
    for (int (*getter)(char *, int) : {CfgGetConfigDir, CfgGetAppIniPath, CfgGetPrnIniPath, CfgGetFntIniPath,
                                       CfgGetCustomDir, CfgGetDataDir, CfgGetTessiDir, CfgGetKarthDir,
                                       CfgGetProgramsDir, CfgGetFontsDir, CfgGetFiltersDir}) {
        EXPECT_EQ(Get(getter), "");
    }
    // The old content "x" shows that a failed call empties the buffer rather than leaving it
    // alone.
    char buffer[MAX_PATH] = "x";
    EXPECT_EQ(CfgGetTempPath(0, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(CfgGetPSResidentFont("Arial", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(boxes.boxes().size(), 1u);

    // Retrying pays off once the value is there, without a restart.
    const std::string dir = MakeConfig("[Config]\r\nBigPalette=1\r\n");
    // There is no CfgResetForTest before this call: a failed lookup must not be remembered the way
    // a successful one is.
    EXPECT_EQ(CfgInit(1), 1);
    EXPECT_EQ(Get(CfgGetConfigDir), AsciiUpper(dir) + "\\");
    // The same getter returned its default 0 above. Getting 1 now shows that a default given for
    // want of a configuration isn't cached as the setting's value.
    EXPECT_EQ(CfgGetBigPalette(), 1);
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST_F(ConfigTest, MissingSettingsFileIsReportedOnceAndEmptiesTheDirectory) {
    testsupport::MessageBoxRecorder boxes;
    // The directory exists and the value is good, but norvaapp.ini is absent. That alone makes the
    // whole lookup fail.
    const std::string dir = folder_.path() + "\\Empty";
    testfiles::MakeDirs(dir);
    ASSERT_TRUE(registry_.Set(dir));

    EXPECT_EQ(CfgInit(1), 0);
    ExpectOneBox(
        boxes, resources_.String(IDS_CFG_CAPTION),
        Formatted(resources_.String(IDS_CFG_NO_APPINI),
                  {AsciiUpper(dir) + "\\NORVAAPP.INI", "SOFTWARE\\Norva\\Tessivane\\6.0", "ConfigDir"}));
    // The directory was found before the file turned out to be missing, so it has to be cleared
    // again. Otherwise callers would get a path from a configuration that failed to load.
    EXPECT_EQ(Get(CfgGetConfigDir), "");
    EXPECT_EQ(Get(CfgGetDataDir), "");
    EXPECT_EQ(CfgGetUseClippingForFills(), 3);
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST_F(ConfigTest, LookAndAssertSwitchesLookSilently) {
    testsupport::MessageBoxRecorder boxes;
    // An argument of 0 asks for a lookup without a message box. These silent failures must not use
    // up the single report, which the last reader in this test still has to make.
    EXPECT_EQ(CfgInit(0), 0);
    EXPECT_EQ(CfgGetAssert(), 1);
    EXPECT_EQ(CfgGet3DLook(), 1);
    EXPECT_TRUE(boxes.boxes().empty());
    // The first reader that reports does so.
    EXPECT_EQ(CfgGetBigPalette(), 0);
    EXPECT_EQ(boxes.boxes().size(), 1u);
}

TEST_F(ConfigTest, UnusableRegistryValuesCountAsMissing) {
    // The expected text tells how far the lookup came. IDS_CFG_NO_CONFIGDIR means the value itself
    // was rejected, IDS_CFG_NO_APPINI that it was taken as a directory but no settings file could
    // be found there.
    struct Case {
        const char *label;
        DWORD type;
        std::string data;
        UINT expectedText;
    };
    const std::string longDir = folder_.path() + "\\" + std::string(300, 'd');
    // Comes to 259 characters whatever the folder's length n: n + 1 + (258 - n). With its
    // terminator the value just fills MAX_PATH (260), leaving no room to append the file name. The
    // folder path must not exceed 258 characters, or the unsigned subtraction wraps.
    const std::string nearlyFull = folder_.path() + "\\" + std::string(258 - folder_.path().size(), 'n');
    // Registry text may be stored without a terminator. 259 such bytes leave one place in a
    // 260-byte buffer to add it, so the value is accepted; 260 bytes leave none. The number's
    // explicit length of 4 keeps its zero bytes, which would otherwise end the string after the
    // first byte.
    const Case cases[] = {
        {"empty text", REG_SZ, std::string(1, '\0'), IDS_CFG_NO_CONFIGDIR},
        {"no data at all", REG_SZ, std::string(), IDS_CFG_NO_CONFIGDIR},
        {"a number", REG_DWORD, std::string("\x01\x00\x00\x00", 4), IDS_CFG_NO_CONFIGDIR},
        {"longer than a path", REG_SZ, longDir + '\0', IDS_CFG_NO_CONFIGDIR},
        {"text without a terminator, 259 bytes", REG_SZ, std::string(259, 'c'), IDS_CFG_NO_APPINI},
        {"text without a terminator, 260 bytes", REG_SZ, std::string(260, 'c'), IDS_CFG_NO_CONFIGDIR},
        {"no room for the file name", REG_SZ, nearlyFull + '\0', IDS_CFG_NO_APPINI},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        CfgResetForTest();
        testsupport::MessageBoxRecorder boxes;
        // The size is passed exactly as built, so a terminator is stored only in the cases that
        // spell one out.
        ASSERT_TRUE(registry_.SetRaw(c.type, c.data.data(), static_cast<DWORD>(c.data.size())));
        EXPECT_EQ(CfgInit(1), 0);
        ASSERT_EQ(boxes.boxes().size(), 1u);
        const std::string format = resources_.String(c.expectedText);
        // Only the text before the first placeholder is compared, since what is filled in differs
        // by case. That is enough to tell the two messages apart. A format without '%' would be
        // compared whole.
        const std::string lead = format.substr(0, format.find('%'));
        EXPECT_EQ(boxes.boxes()[0].text.compare(0, lead.size(), lead), 0) << boxes.boxes()[0].text;
        EXPECT_LT(boxes.boxes()[0].text.size(), 1024u);
        EXPECT_EQ(Get(CfgGetConfigDir), "");
    }
}

/* ---- Settings of the application settings file ------------------------------- */

TEST_F(ConfigTest, CachedSettingsKeepTheirFirstValue) {
    // 3DLook also depends on the colour count. With too few colours it would read 0 whatever the
    // file says, and the expected 1 after the restart could not be seen.
    UiSetDisplayColorsForTest(256);
    const std::string dir = MakeConfig(
        "[Config]\r\nUseClippingForFills=5\r\nBigPalette=7\r\nFontRasterizer=0\r\nTTFOptimization=0\r\n"
        "CPUForBitmapDisplayStretch=0\r\nCPUForBitmapDisplayShrink=2\r\n"
        "[Debug]\r\n3DLook=0\r\nAssert=0\r\n[TempPaths]\r\nCleanup=4\r\n");
    // Three readings of each setting: from the first file, after the file is rewritten, and after
    // a reset. A cached setting repeats its first value in the second reading; one read on every
    // call already shows the new value.
    struct Case {
        const char *label;
        int (*read)();
        int first, afterChange, afterRestart;
    };
    // BigPalette=7 and CPUForBitmapDisplayShrink=2 are read as 1, so these are switches, while
    // UseClippingForFills and Cleanup keep their numbers. The lambdas are needed where a getter
    // has a default argument, as its address doesn't convert to a pointer to a function without
    // parameters.
    const Case cases[] = {
        {"UseClippingForFills", [] { return CfgGetUseClippingForFills(); }, 5, 5, 1},
        {"BigPalette", CfgGetBigPalette, 1, 1, 0},
        {"FontRasterizer", [] { return CfgGetFontRasterizer(); }, 0, 0, 1},
        {"TTFOptimization", CfgGetTTFOptimization, 0, 0, 1},
        {"3DLook", CfgGet3DLook, 0, 0, 1},
        {"Assert", CfgGetAssert, 0, 0, 1},
        {"CPUForBitmapDisplayStretch (every call)", CfgGetCPUForBitmapDisplayStretch, 0, 1, 1},
        {"CPUForBitmapDisplayShrink (every call)", CfgGetCPUForBitmapDisplayShrink, 1, 0, 0},
        {"Cleanup (every call)", CfgGetTempCleanup, 4, 9, 9},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.read(), c.first);
    }
    testfiles::WriteText(
        dir + "\\norvaapp.ini",
        "[Config]\r\nUseClippingForFills=1\r\nBigPalette=0\r\nFontRasterizer=9\r\n"
        "TTFOptimization=1\r\nCPUForBitmapDisplayStretch=1\r\nCPUForBitmapDisplayShrink=0\r\n"
        "[Debug]\r\n3DLook=1\r\nAssert=1\r\n[TempPaths]\r\nCleanup=9\r\n");
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.label) + " after the file changed");
        EXPECT_EQ(c.read(), c.afterChange);
    }
    CfgResetForTest();
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.label) + " after a restart");
        EXPECT_EQ(c.read(), c.afterRestart);
    }
}

TEST_F(ConfigTest, AbsentKeysGiveTheDefaults) {
    // Enough colours for the 3DLook default of 1 to show.
    UiSetDisplayColorsForTest(256);
    MakeConfig("[Config]\r\n");
    EXPECT_EQ(CfgGetUseClippingForFills(), 3);
    EXPECT_EQ(CfgGetBigPalette(), 0);
    EXPECT_EQ(CfgGetFontRasterizer(), 1);
    EXPECT_EQ(CfgGetTTFOptimization(), 1);
    EXPECT_EQ(CfgGetCPUForBitmapDisplayStretch(), 1);
    EXPECT_EQ(CfgGetCPUForBitmapDisplayShrink(), 1);
    EXPECT_EQ(CfgGet3DLook(), 1);
    EXPECT_EQ(CfgGetAssert(), 1);
    EXPECT_EQ(CfgGetTempCleanup(), 0);
    // A caller's own default stands for an absent key, whoever asked first.
    EXPECT_EQ(CfgGetUseClippingForFills(7), 7);
    EXPECT_EQ(CfgGetFontRasterizer(0), 0);
}

TEST_F(ConfigTest, CallerDefaultsDoNotHideAPresentKey) {
    // The 0 matters: a present key with value 0 must not be taken for an absent one and replaced
    // by the caller's default.
    MakeConfig("[Config]\r\nUseClippingForFills=0\r\nFontRasterizer=1\r\n");
    EXPECT_EQ(CfgGetUseClippingForFills(3), 0);
    EXPECT_EQ(CfgGetUseClippingForFills(1), 0);
    EXPECT_EQ(CfgGetFontRasterizer(0), 1);
}

TEST_F(ConfigTest, ThreeDLookFollowsTheDisplayColours) {
    struct Case {
        const char *label;
        const char *ini;  // null: no configuration at all
        DWORD colors;
        int expected;
    };
    // The limit lies between 8 colours, which turn the look off, and 16, which allow it. It
    // applies to the default as well: without a configuration 256 colours give 1 and monochrome
    // gives 0.
    const Case cases[] = {
        {"on, 16 colours", "[Debug]\r\n3DLook=1\r\n", 16, 1},
        {"on, 256 colours", "[Debug]\r\n3DLook=1\r\n", 256, 1},
        {"on, true colour", "[Debug]\r\n3DLook=1\r\n", 0x1000000, 1},
        {"on, monochrome", "[Debug]\r\n3DLook=1\r\n", 2, 0},
        {"on, 8 colours", "[Debug]\r\n3DLook=5\r\n", 8, 0},
        {"off, 256 colours", "[Debug]\r\n3DLook=0\r\n", 256, 0},
        {"no configuration, 256 colours", nullptr, 256, 1},
        {"no configuration, monochrome", nullptr, 2, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        CfgResetForTest();
        // Removes the value left by the previous case, so that a null ini really means no
        // configuration. The reset above is needed too, since both the location and the setting
        // are remembered.
        registry_.Remove();
        if (c.ini) MakeConfig(c.ini);
        UiSetDisplayColorsForTest(c.colors);
        EXPECT_EQ(CfgGet3DLook(), c.expected);
    }
}

TEST_F(ConfigTest, TempPathsAreWrittenAndReadAtOnce) {
    const std::string dir = MakeConfig("[TempPaths]\r\n");
    const std::string ini = dir + "\\norvaapp.ini";
    char buffer[MAX_PATH] = "x";
    EXPECT_EQ(CfgGetTempPath(0, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");

    EXPECT_TRUE(CfgSetTempPath(0, "C:\\Temp\\A"));
    // The number becomes the key name in [TempPaths], and gaps are allowed: 12 is written with
    // nothing between it and 0, and reading 1 below gives an empty text.
    EXPECT_TRUE(CfgSetTempPath(12, "D:\\B"));
    EXPECT_TRUE(CfgSetTempCleanup(-3));
    // Reads the file itself, so the setters are checked without relying on the getters.
    const std::string text = testfiles::ReadText(ini);
    EXPECT_NE(text.find("0=C:\\Temp\\A"), std::string::npos) << text;
    EXPECT_NE(text.find("12=D:\\B"), std::string::npos) << text;
    EXPECT_NE(text.find("Cleanup=-3"), std::string::npos) << text;

    // Temporary paths come back as written, in mixed case and without an added backslash, unlike
    // the directory keys.
    EXPECT_EQ(CfgGetTempPath(0, buffer, sizeof buffer), 9);
    EXPECT_STREQ(buffer, "C:\\Temp\\A");
    // Size 3 cuts "D:\B" to "D:" and returns the cut length 2.
    EXPECT_EQ(CfgGetTempPath(12, buffer, 3), 2);
    EXPECT_STREQ(buffer, "D:");
    EXPECT_EQ(CfgGetTempPath(1, buffer, sizeof buffer), 0);
    EXPECT_EQ(CfgGetTempCleanup(), -3);

    // Entries are cleared by writing nothing.
    EXPECT_TRUE(CfgSetTempPath(12, nullptr));
    EXPECT_EQ(CfgGetTempPath(12, buffer, sizeof buffer), 0);
}

/* ---- Directory keys ------------------------------------------------------------ */

TEST_F(ConfigTest, DirectoriesAreAbsoluteUpperCaseWithABackslash) {
    // Must match the directory MakeConfig builds, because the expected paths are worked out before
    // it is called.
    const std::string dir = folder_.path() + "\\Shared\\Config";
    const std::string parent = AsciiUpper(folder_.path() + "\\Shared\\");
    const std::string upper = AsciiUpper(dir) + "\\";
    MakeConfig(
        "[Config]\r\nFontsDir=..\\fonts\r\nCustomDir=.\\Custom\r\nTessiDir=C:\\Prog\\Tessi\r\n"
        "KarthDir=..\\..\\karth\\\r\nProgramsDir=" +
        std::string(259, 'p') + "\r\nFiltersDir=\r\n");
    struct Case {
        const char *label;
        int (*getter)(char *, int);
        std::string expected;
    };
    // Relative entries are resolved from the configuration directory: from Shared\Config,
    // "..\fonts" becomes SHARED\FONTS\. None of the named directories is created, so they need not
    // exist. An absent DataDir falls back on the configuration directory, whereas a key present
    // but empty, or a path too long, gives an empty text.
    const Case cases[] = {
        {"DataDir absent: the configuration directory", CfgGetDataDir, upper},
        {"FontsDir one level up", CfgGetFontsDir, parent + "FONTS\\"},
        {"CustomDir below", CfgGetCustomDir, upper + "CUSTOM\\"},
        {"TessiDir with a drive, as written", CfgGetTessiDir, "C:\\PROG\\TESSI\\"},
        {"KarthDir two levels up, ending in a backslash", CfgGetKarthDir,
         AsciiUpper(folder_.path()) + "\\KARTH\\"},
        {"ProgramsDir of 259 characters does not fit", CfgGetProgramsDir, ""},
        {"FiltersDir present but empty", CfgGetFiltersDir, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Get(c.getter), c.expected);
    }
}

TEST_F(ConfigTest, DirectoryCopiesAreCutAndNeverRefreshed) {
    const std::string dir = MakeConfig("[Config]\r\nDataDir=C:\\Twenty\\Characters\r\n");
    // C:\TWENTY\CHARACTERS\ has 21 characters.
    char buffer[8] = "#######";
    // The first call has a short buffer on purpose. The full text on the next call shows that the
    // cut affects the caller's copy, not the remembered directory.
    EXPECT_EQ(CfgGetDataDir(buffer, 5), 4);
    EXPECT_STREQ(buffer, "C:\\T");
    EXPECT_EQ(Get(CfgGetDataDir), "C:\\TWENTY\\CHARACTERS\\");

    testfiles::WriteText(dir + "\\norvaapp.ini", "[Config]\r\nDataDir=D:\\Other\r\n");
    EXPECT_EQ(Get(CfgGetDataDir), "C:\\TWENTY\\CHARACTERS\\");
    CfgResetForTest();
    EXPECT_EQ(Get(CfgGetDataDir), "D:\\OTHER\\");
}

TEST_F(ConfigTest, SorvelinIsInTheProgramsDirectory) {
    MakeConfig("[Config]\r\nProgramsDir=C:\\Progs\r\n");
    char buffer[MAX_PATH];
    // This function returns the caller's buffer instead of a length, so Get can't be used. The
    // directory part is in upper case, while the file name keeps its own.
    EXPECT_STREQ(CfgGetSorvelinPath(buffer, sizeof buffer), "C:\\PROGS\\Sorvelin.exe");
    std::memset(buffer, '#', sizeof buffer);
    // Size 12 leaves 11 characters: the 9 of "C:\PROGS\" and the first two of the file name. The
    // terminator lands in buffer[11], so buffer[12] is the first byte past the given size and must
    // still hold '#'.
    EXPECT_EQ(CfgGetSorvelinPath(buffer, 12), buffer);
    EXPECT_STREQ(buffer, "C:\\PROGS\\So");
    EXPECT_EQ(buffer[12], '#');
    std::memset(buffer, '#', sizeof buffer);
    // Here the cut falls inside the directory part, before the file name is reached.
    CfgGetSorvelinPath(buffer, 5);
    EXPECT_STREQ(buffer, "C:\\P");
}

/* ---- Settings of a named settings file ----------------------------------------- */

TEST_F(ConfigTest, UserPaletteIsStoredRelativeAndReadBackAbsolute) {
    // Relative forms need short names all the way down.
    const std::string root = testfiles::ShortPath(folder_.path());
    // Stops the test before anything is created. With an empty root the paths below would begin at
    // "\APP", the root of the current drive.
    ASSERT_FALSE(root.empty());
    testfiles::MakeDirs(root + "\\APP\\CONFIG");
    testfiles::MakeDirs(root + "\\APP\\CUSTOM");
    // MakeConfig isn't used because it builds on the folder's path as it stands, not on the short
    // form. CustomDir leads from APP\CONFIG to APP\CUSTOM, where the default palette is expected.
    testfiles::WriteText(root + "\\APP\\CONFIG\\norvaapp.ini", "[Config]\r\nCustomDir=..\\custom\r\n");
    ASSERT_TRUE(registry_.Set(root + "\\APP\\CONFIG"));
    const std::string userIni = root + "\\APP\\CONFIG\\USER.INI";
    const std::string upperRoot = AsciiUpper(root);

    char buffer[MAX_PATH];
    // USER.INI doesn't exist yet, so this gives the default file name in the custom directory. It
    // has to run before the setter creates the entry.
    EXPECT_EQ(CfgGetUserPalette(buffer, sizeof buffer, userIni.c_str()),
              static_cast<int>((upperRoot + "\\APP\\CUSTOM\\TESSIVAN.CPL").size()));
    EXPECT_EQ(std::string(buffer), upperRoot + "\\APP\\CUSTOM\\TESSIVAN.CPL");

    // The absolute path is stored relative to APP\CONFIG and in lower case, then read back
    // absolute and in upper case.
    EXPECT_TRUE(CfgSetUserPalette((root + "\\APP\\CUSTOM\\My.cpl").c_str(), userIni.c_str()));
    EXPECT_NE(testfiles::ReadText(userIni).find("UserPalette=..\\custom\\my.cpl"), std::string::npos)
        << testfiles::ReadText(userIni);
    EXPECT_GT(CfgGetUserPalette(buffer, sizeof buffer, userIni.c_str()), 0);
    EXPECT_EQ(std::string(buffer), upperRoot + "\\APP\\CUSTOM\\MY.CPL");

    // Too small a buffer: 0 and an empty text.
    EXPECT_EQ(CfgGetUserPalette(buffer, 10, userIni.c_str()), 0);
    EXPECT_STREQ(buffer, "");
}

TEST_F(ConfigTest, PaintAreasArePlainUpperCaseStrings) {
    MakeConfig("");
    const std::string ini = folder_.path() + "\\paint.ini";
    char buffer[MAX_PATH];
    EXPECT_EQ(CfgGetPaintArea(buffer, sizeof buffer, ini.c_str()), 11);
    EXPECT_STREQ(buffer, "PNTAREA.BMP");
    EXPECT_EQ(CfgGetRollupPaintArea(buffer, sizeof buffer, ini.c_str()), 12);
    EXPECT_STREQ(buffer, "PNT_ROLL.BMP");

    // Stored exactly as given. Upper-casing happens on reading, and the "..\" is kept rather than
    // resolved as it is for the palette.
    EXPECT_TRUE(CfgSetPaintArea("..\\Area.bmp", ini.c_str()));
    EXPECT_NE(testfiles::ReadText(ini).find("PaintArea=..\\Area.bmp"), std::string::npos);
    EXPECT_EQ(CfgGetPaintArea(buffer, sizeof buffer, ini.c_str()), 11);
    EXPECT_STREQ(buffer, "..\\AREA.BMP");
    EXPECT_EQ(CfgGetPaintArea(buffer, 5, ini.c_str()), 4);
    EXPECT_STREQ(buffer, "..\\A");

    // No file named: the defaults, and nothing else is read or written.
    EXPECT_EQ(CfgGetPaintArea(buffer, sizeof buffer, nullptr), 11);
    EXPECT_STREQ(buffer, "PNTAREA.BMP");
    EXPECT_FALSE(CfgSetPaintArea("x.bmp", ""));
}

TEST_F(ConfigTest, ResidentFontsComeFromTheFontSettingsFile) {
    const std::string dir = MakeConfig("");
    // Written before the first getter call. Font names serve as keys, spaces included, and the
    // resident names come back in their own case.
    testfiles::WriteText(dir + "\\norvafnt.ini",
                         "[PSResidentFonts]\r\nArial=Helvetica\r\nTimes New Roman=Times-Roman\r\n");
    char buffer[MAX_PATH] = "x";
    EXPECT_EQ(CfgGetPSResidentFont("Arial", buffer, sizeof buffer), 9);
    EXPECT_STREQ(buffer, "Helvetica");
    EXPECT_EQ(CfgGetPSResidentFont("Times New Roman", buffer, sizeof buffer), 11);
    EXPECT_STREQ(buffer, "Times-Roman");
    // The buffer still holds "Times-Roman", so an unlisted font must clear it as well as return 0.
    EXPECT_EQ(CfgGetPSResidentFont("Courier", buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
    // A null name counts as a font that isn't listed. GetPrivateProfileString would answer a null
    // key with the names of all keys in the section, which must not come back as a font name.
    EXPECT_EQ(CfgGetPSResidentFont(nullptr, buffer, sizeof buffer), 0);
    EXPECT_STREQ(buffer, "");
}

}  // namespace
