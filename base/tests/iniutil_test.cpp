// Settings-file values that hold paths. The settings files live in a folder below the
// working folder, named by its short form so that relative forms can be written;
// what is written is checked in the file's own text.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "testsupport/testfiles.h"
#include "base/base.h"

namespace {

using testfiles::AsciiLower;

// True for a drive path whose components all have a name of 1 to 8 characters and at most one
// extension of up to 3. A trailing backslash leaves an empty last component and is refused, and so
// is a bare "C:\".
bool IsShortForm(const std::string &path) {
    if (path.size() < 3 || path[1] != ':' || path[2] != '\\') return false;
    size_t start = 3;
    while (start <= path.size()) {
        size_t end = path.find('\\', start);
        if (end == std::string::npos) end = path.size();
        const std::string part = path.substr(start, end - start);
        const size_t dot = part.find('.');
        const std::string name = part.substr(0, dot);
        const std::string ext = dot == std::string::npos ? "" : part.substr(dot + 1);
        // The extension is everything after the first dot. For "X.Y.Z" it is "Y.Z", short enough
        // at 3 characters but refused for its second dot.
        if (name.empty() || name.size() > 8 || ext.size() > 3 || ext.find('.') != std::string::npos)
            return false;
        // After the last component, end is the path's length, so start passes it and the loop
        // stops.
        start = end + 1;
    }
    return true;
}

class IniPathTest : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = testfiles::ShortPath(folder_.path());
        ASSERT_FALSE(root_.empty());
        // Paths with long components are stored unchanged, so under a root without a short form
        // the relative cases could not come out as expected.
        if (!IsShortForm(root_)) GTEST_SKIP() << "no short form for " << folder_.path() << ": " << root_;
        testfiles::MakeDirs(root_ + "\\APP\\CONFIG");
        ini_ = root_ + "\\APP\\CONFIG\\A.INI";
        testfiles::WriteText(ini_, "");
    }
    // Looks at the raw text instead of asking the code under test. The first line starting with
    // the key counts, whatever its section.
    std::string Stored(const char *key) {
        const std::string text = testfiles::ReadText(ini_);
        const std::string prefix = std::string("\n") + key + "=";
        // The added line break lets a key on the very first line match as well.
        const size_t at = ("\n" + text).find(prefix);
        if (at == std::string::npos) return "<absent>";
        // The 1 taken off undoes the added line break. In "[Paths]\r\nP=x" the prefix is found at
        // 9 and is 3 long, so the value starts at 11.
        const size_t start = at + prefix.size() - 1;
        const size_t end = text.find_first_of("\r\n", start);
        return text.substr(start, end == std::string::npos ? std::string::npos : end - start);
    }
    std::string Read(const char *key, const char *def = "") {
        char out[MAX_PATH];
        const int n = IniGetPath("Paths", key, def, out, sizeof out, ini_.c_str());
        // Checks on every read that the returned length is that of the text, without its
        // terminating zero.
        EXPECT_EQ(n, static_cast<int>(std::strlen(out)));
        return out;
    }

    testfiles::TempDir folder_{"inipaths"};
    std::string root_, ini_;
};

TEST_F(IniPathTest, PathsSharingADirectoryAreWrittenRelativeAndReadBackAbsolute) {
    const char drive = root_[0];
    // Any letter other than the root's own will do; the drive need not exist, as only the texts
    // are compared.
    const char otherDrive = drive == 'C' || drive == 'c' ? 'D' : 'C';
    const std::string lowerRoot = AsciiLower(root_);
    struct Case {
        const char *label;
        std::string path, stored, readBack;
    };
    // Relative forms start from the settings file's folder, APP\CONFIG, so "..\..\" leads to the
    // root. They are stored in lower case, while a path that cannot be made relative keeps its
    // case and even its form without a drive.
    const Case cases[] = {
        {"sibling directory", root_ + "\\APP\\CUSTOM\\X.CPL", "..\\custom\\x.cpl",
         lowerRoot + "\\app\\custom\\x.cpl"},
        {"same directory", root_ + "\\APP\\CONFIG\\X.CPL", ".\\x.cpl", lowerRoot + "\\app\\config\\x.cpl"},
        {"below it", root_ + "\\APP\\CONFIG\\SUB\\X.CPL", ".\\sub\\x.cpl",
         lowerRoot + "\\app\\config\\sub\\x.cpl"},
        {"two levels up", root_ + "\\X.CPL", "..\\..\\x.cpl", lowerRoot + "\\x.cpl"},
        {"a directory", root_ + "\\APP\\FONTS\\", "..\\fonts\\", lowerRoot + "\\app\\fonts\\"},
        {"blanks and mixed case", "  " + root_ + "\\App\\Custom\\X.Cpl \t", "..\\custom\\x.cpl",
         lowerRoot + "\\app\\custom\\x.cpl"},
        {"another drive", std::string(1, otherDrive) + ":\\OTHER\\X.CPL", "", ""},
        {"no shared directory", std::string(1, drive) + ":\\OTHER\\X.CPL", "", ""},
        {"a long name", root_ + "\\APP\\LONGDIRNAME\\X.CPL", "", ""},
        {"a long extension", root_ + "\\APP\\CUSTOM\\X.CPLX", "", ""},
        {"two dots", root_ + "\\APP\\CUSTOM\\X.Y.Z", "", ""},
        {"no drive", "\\APP\\CUSTOM\\X.CPL", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Cases with an empty expectation are written and read back unchanged.
        const std::string stored = c.stored.empty() ? c.path : c.stored;
        const std::string readBack = c.readBack.empty() ? c.path : c.readBack;
        // All cases write the same key, so each one must also replace the value of the case
        // before.
        EXPECT_TRUE(IniWritePath("Paths", "P", c.path.c_str(), ini_.c_str()));
        EXPECT_EQ(Stored("P"), stored);
        EXPECT_EQ(Read("P"), readBack);
    }
}

TEST_F(IniPathTest, ReadingResolvesOnlyDotComponents) {
    const std::string lowerDir = AsciiLower(root_) + "\\app\\config";
    std::string climb;
    // Twenty steps make 60 characters, well within MAX_PATH, so the value is left as written for
    // climbing too far and not for its length.
    for (int i = 0; i < 20; ++i) climb += "..\\";
    testfiles::WriteText(ini_,
                         "[Paths]\r\nUp=..\\Custom\\X.cpl\r\nHere=.\\X\r\nPlain=Sub\\X.CPL\r\n"
                         "Abs=C:\\Abs\\..\\X.cpl\r\nClimb=" +
                             climb + "x\r\nInner=Sub\\..\\Y\r\nEmpty=\r\n");
    struct Case {
        const char *label;
        const char *key, *def;
        std::string expected;
    };
    // A resolved value comes back in lower case, one returned as written keeps its case. A key
    // that is present but empty gives the empty text, not the default.
    const Case cases[] = {
        {"one level up", "Up", "", AsciiLower(root_) + "\\app\\custom\\x.cpl"},
        {"this directory", "Here", "", lowerDir + "\\x"},
        {"relative without dots: as written", "Plain", "", "Sub\\X.CPL"},
        {"with a drive: as written", "Abs", "", "C:\\Abs\\..\\X.cpl"},
        {"climbing above the drive: as written", "Climb", "", climb + "x"},
        {"dots inside", "Inner", "", lowerDir + "\\y"},
        {"present but empty", "Empty", "D:\\def", ""},
        {"absent: the default", "None", "D:\\Def", "D:\\Def"},
        {"absent: a relative default is resolved too", "None", ".\\Def", lowerDir + "\\def"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Read(c.key, c.def), c.expected);
    }
}

TEST_F(IniPathTest, ValuesThatDoNotFitLeaveTheBufferAlone) {
    testfiles::WriteText(ini_, "[Paths]\r\nP=C:\\abcdefghij\r\nLong=" + std::string(300, 'x') + "\r\n");
    char out[16];
    std::strcpy(out, "untouched");
    // "C:\abcdefghij" has 13 characters and needs 14 bytes with its terminating zero. A size of 13
    // is therefore one too small, gives 0 and leaves the buffer as it was.
    EXPECT_EQ(IniGetPath("Paths", "P", "", out, 13, ini_.c_str()), 0);
    EXPECT_STREQ(out, "untouched");
    EXPECT_EQ(IniGetPath("Paths", "P", "", out, 14, ini_.c_str()), 13);
    EXPECT_STREQ(out, "C:\\abcdefghij");
    EXPECT_EQ(IniGetPath("Paths", "P", "", out, 0, ini_.c_str()), 0);

    // A value is read to at most 259 characters.
    char big[MAX_PATH + 100];
    // The buffer has 360 bytes and could hold all 300 characters, so the limit seen here is that
    // of reading and not of the buffer.
    EXPECT_EQ(IniGetPath("Paths", "Long", "", big, sizeof big, ini_.c_str()), MAX_PATH - 1);
}

TEST_F(IniPathTest, WithoutASettingsFileNothingIsReadOrWritten) {
    char out[MAX_PATH];
    // 6 is the length of "D:\Def": without a settings file the default is still returned, and a
    // null default gives an empty text.
    EXPECT_EQ(IniGetPath("Paths", "P", "D:\\Def", out, sizeof out, nullptr), 6);
    EXPECT_STREQ(out, "D:\\Def");
    EXPECT_EQ(IniGetPath("Paths", "P", nullptr, out, sizeof out, ""), 0);
    EXPECT_STREQ(out, "");
    EXPECT_FALSE(IniWritePath("Paths", "P", "C:\\x", nullptr));
    EXPECT_FALSE(IniWritePath("Paths", "P", "C:\\x", ""));
}

TEST_F(IniPathTest, DoubleByteNamesKeepTheirTrailBytes) {
    CPINFO info;
    // The bytes below form one character only in a double-byte code page, so the test needs 932 to
    // be installed.
    if (!GetCPInfo(932, &info) || info.MaxCharSize != 2) GTEST_SKIP() << "code page 932 is not installed";
    StrSetCodePageForTest(932);
    // "ア" is 0x83 0x41: lower-casing its trail byte would make another character.
    testfiles::WriteText(ini_, "[Paths]\r\nP=..\\\x83\x41\\X.CPL\r\n");
    // The double-byte name is added after AsciiLower has run on the root, so the expected text
    // keeps 0x41 while the ASCII file name is in lower case.
    EXPECT_EQ(Read("P"), AsciiLower(root_) + "\\app\\\x83\x41\\x.cpl");
    // Ends the override, so that later tests do not run with code page 932.
    StrSetCodePageForTest(0);
}

}  // namespace
