// Path splitting, joining and shortening. The marker of PathShorten comes from this
// program's own strings (pathutil_test.rc: "...").
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/base.h"

namespace {

// Only the tests that call PathShorten need a string resource, so the others use plain TEST
// without this fixture.
class PathTest : public ::testing::Test {
protected:
    void SetUp() override { UtilSetResourceModule(GetModuleHandleA(nullptr)); }
    void TearDown() override { UtilSetResourceModule(nullptr); }
};

TEST(PathAddBackslash, AppendsOnlyWhenMissing) {
    // The paths are std::string rather than literals so that the 258 and 259 character cases can
    // be built.
    struct Case {
        const char *label;
        std::string in, out;
    };
    const Case cases[] = {
        {"empty", "", "\\"},
        {"directory", "C:\\a", "C:\\a\\"},
        {"already ends in one", "C:\\a\\", "C:\\a\\"},
        {"ends in a slash", "C:/a/", "C:/a/\\"},
        {"drive only", "C:", "C:\\"},
        {"258 characters", std::string(258, 'x'), std::string(258, 'x') + "\\"},
        {"259 characters: no room left", std::string(259, 'x'), std::string(259, 'x')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // The four bytes past MAX_PATH are guards. 258 characters, a backslash and the terminator
        // fill the 260 bytes exactly; with 259 characters the backslash would push the terminator
        // to index 260, so the path must stay as it is.
        char buffer[MAX_PATH + 4];
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, c.in.c_str());
        EXPECT_EQ(PathAddBackslash(buffer), buffer);
        EXPECT_EQ(std::string(buffer), c.out);
        EXPECT_EQ(buffer[MAX_PATH], '#');

        // The buffer is filled afresh because the first call may already have added the backslash.
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, c.in.c_str());
        // This variant is given the current length and returns the new one, which is the old one
        // when nothing was added.
        EXPECT_EQ(PathAddBackslashN(buffer, static_cast<int>(c.in.size())), static_cast<int>(c.out.size()));
        EXPECT_EQ(std::string(buffer), c.out);
    }
}

TEST(PathSplit, DriveAndDirectoryAgainstNameAndExtension) {
    struct Case {
        const char *label;
        const char *path, *dir, *name;
        // 1 needs both a drive and a name before the extension: "C:f" has both, while "C:\\.cfg"
        // gives 0 because all of ".cfg" counts as the extension.
        int hasDriveAndName;
    };
    const Case cases[] = {
        {"full path", "C:\\a\\b\\f.txt", "C:\\a\\b\\", "f.txt", 1},
        {"name only", "f.txt", "", "f.txt", 0},
        {"directory only", "C:\\a\\", "C:\\a\\", "", 0},
        {"drive and name", "C:f", "C:", "f", 1},
        {"rooted, no drive", "\\a\\f.txt", "\\a\\", "f.txt", 0},
        {"slashes", "/u/x.y", "/u/", "x.y", 0},
        {"dot in a directory", "C:\\a.b\\c", "C:\\a.b\\", "c", 1},
        {"two dots", "C:\\x.tar.gz", "C:\\", "x.tar.gz", 1},
        {"extension only", "C:\\.cfg", "C:\\", ".cfg", 0},
        {"empty", "", "", "", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Both outputs start as "#", so a case expecting "" shows that PathSplit really writes the
        // empty string.
        char dir[MAX_PATH] = "#", name[MAX_PATH] = "#";
        PathSplit(c.path, dir, name);
        EXPECT_STREQ(dir, c.dir);
        EXPECT_STREQ(name, c.name);
        // Either output may be null when the caller wants only the other part.
        PathSplit(c.path, nullptr, name);
        PathSplit(c.path, dir, nullptr);
        EXPECT_EQ(PathHasDriveAndName(c.path), c.hasDriveAndName);
    }
}

TEST(PathSplit, PartsOfAnOverlongPathAreBounded) {
    // 804 characters: a directory part of 404 and a name of 400. Each exceeds MAX_PATH on its own,
    // so each must be cut to 259 characters and a terminator.
    const std::string path = "C:\\" + std::string(400, 'd') + "\\" + std::string(400, 'n');
    char dir[MAX_PATH + 4], name[MAX_PATH + 4];
    std::memset(dir, '#', sizeof dir);
    std::memset(name, '#', sizeof name);
    PathSplit(path.c_str(), dir, name);
    EXPECT_EQ(std::strlen(dir), size_t(MAX_PATH - 1));
    EXPECT_EQ(std::strlen(name), size_t(MAX_PATH - 1));
    EXPECT_EQ(dir[MAX_PATH], '#');
    EXPECT_EQ(name[MAX_PATH], '#');

    char out[MAX_PATH + 4];
    std::memset(out, '#', sizeof out);
    // The whole first argument is taken as the directory, so it fills the output by itself and the
    // join must stop at the same bound.
    PathCombine(out, path.c_str(), path.c_str());
    EXPECT_EQ(std::strlen(out), size_t(MAX_PATH - 1));
    EXPECT_EQ(out[MAX_PATH], '#');
}

TEST(PathCombine, DirectoryOfTheFirstWithNameOfTheSecond) {
    struct Case {
        const char *label;
        const char *dir, *name, *out;
    };
    // Only the name part of the second path is used, and a backslash is put between the two when
    // the directory lacks one. An empty directory therefore yields a leading backslash, just as
    // PathAddBackslash does for an empty path.
    const Case cases[] = {
        {"directory without backslash", "C:\\dir", "X:\\other\\name.ext", "C:\\dir\\name.ext"},
        {"directory with backslash", "C:\\dir\\", "name", "C:\\dir\\name"},
        {"the first is always a directory", "C:\\dir\\old.txt", "new.txt", "C:\\dir\\old.txt\\new.txt"},
        {"template name", "D:\\tmp", "~VK60000.TMP", "D:\\tmp\\~VK60000.TMP"},
        {"empty directory", "", "a.b", "\\a.b"},
        {"second without a name", "C:\\d", "C:\\x\\", "C:\\d\\"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        char out[MAX_PATH];
        EXPECT_EQ(PathCombine(out, c.dir, c.name), out);
        EXPECT_STREQ(out, c.out);
    }
    // The output may be the directory itself.
    char same[MAX_PATH] = "C:\\dir";
    // The directory must not be lost while the output is written over it.
    EXPECT_STREQ(PathCombine(same, same, "f.txt"), "C:\\dir\\f.txt");
}

TEST(PathGetFileName, PointsAfterTheLastBackslash) {
    // Arrays rather than literals, since PathGetFileName may write into its argument, as the next
    // case shows.
    char full[] = "C:\\DIR\\FILE.TXT";
    EXPECT_EQ(PathGetFileName(full), full + 7);
    EXPECT_STREQ(PathGetFileName(full), "FILE.TXT");

    char dirOnly[] = "C:\\DIR\\";
    char *name = PathGetFileName(dirOnly);
    ASSERT_NE(name, nullptr);
    // A trailing backslash is replaced by the terminator: index 6 of "C:\\DIR\\" becomes 0, and
    // the result points at that very byte. The caller's path is changed, and the empty name is not
    // a null pointer.
    EXPECT_STREQ(name, "");
    EXPECT_STREQ(dirOnly, "C:\\DIR");
    EXPECT_EQ(name, dirOnly + 6);

    char bare[] = "FILE.TXT";
    // Null means that there is no backslash at all. Unlike PathSplit, this function does not split
    // at a drive colon or a forward slash.
    EXPECT_EQ(PathGetFileName(bare), nullptr);
    char driveName[] = "C:FILE.TXT";
    EXPECT_EQ(PathGetFileName(driveName), nullptr);
    char slashes[] = "C:/DIR/FILE.TXT";
    EXPECT_EQ(PathGetFileName(slashes), nullptr);
    char rooted[] = "\\FILE.TXT";
    EXPECT_EQ(PathGetFileName(rooted), rooted + 1);
}

TEST(PathDriveRoot, LettersOnly) {
    char out[8];
    // The case of the letter is kept and the root ends in a forward slash.
    EXPECT_STREQ(PathDriveRoot('c', out), "c:/");
    EXPECT_STREQ(PathDriveRoot('Z', out), "Z:/");
    // The buffer still holds "Z:/" here, so a character that is no letter must clear it.
    EXPECT_STREQ(PathDriveRoot('1', out), "");
    EXPECT_STREQ(PathDriveRoot('\\', out), "");
}

TEST_F(PathTest, ShortenCutsAtComponentsThenNameThenExtension) {
    struct Case {
        const char *label;
        const char *path;
        int maxLength;
        const char *out;
        int result;
    };
    // The result is 0 when the path fits and 1 when it was cut. For a limit of 24 the cut is 2 too
    // many plus 3 for the marker: 5 characters from index 2 lead to the backslash at index 7, so
    // nothing more is dropped. For a limit of 12 it is 14 + 3 = 17: the 16 characters of the
    // directory, then the "f" of the name.
    const Case cases[] = {
        {"fits", "C:\\a\\b.txt", 10, "C:\\a\\b.txt", 0},
        {"fits with room", "C:\\a\\b.txt", 100, "C:\\a\\b.txt", 0},
        // 26 characters: 6 too many and 3 for the marker are cut from the directory,
        // onwards to its next backslash.
        {"directory cut at a component", "C:\\aaaa\\bbbb\\cccc\\file.txt", 20, "C:...\\cccc\\file.txt", 1},
        {"cut landing on a backslash", "C:\\aaaa\\bbbb\\cccc\\file.txt", 24, "C:...\\bbbb\\cccc\\file.txt",
         1},
        {"directory down to its last backslash", "C:\\aaaa\\bbbb\\cccc\\file.txt", 14, "C:...\\file.txt", 1},
        {"whole directory and a name character", "C:\\aaaa\\bbbb\\cccc\\file.txt", 12, "C:...ile.txt", 1},
        // excess 10 + 3: the directory (4) goes, 9 more from the name.
        {"start of the name", "C:\\ab\\longfilename.txt", 12, "C:...ame.txt", 1},
        // excess 12 + 3: directory (4) and name (4) go, 7 from the extension.
        {"start of the extension", "C:\\ab\\name.extension", 8, "C:....ion", 1},
        {"no drive", "\\aaaa\\bbbb\\file.txt", 17, "...\\bbbb\\file.txt", 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        char buffer[MAX_PATH];
        std::strcpy(buffer, c.path);
        EXPECT_EQ(PathShorten(buffer, c.maxLength), c.result);
        EXPECT_STREQ(buffer, c.out);
    }
}

TEST_F(PathTest, ShortenNeverGrowsThePath) {
    // Cutting everything leaves drive and marker, longer than this path: the
    // result is held to the path's own length.
    char buffer[8];
    std::memset(buffer, '#', sizeof buffer);
    // "C:" and "..." would need 5 characters against the 3 of "C:x".
    std::strcpy(buffer, "C:x");
    EXPECT_EQ(PathShorten(buffer, 1), 1);
    EXPECT_LE(std::strlen(buffer), 3u);
    // Three characters and the terminator take indexes 0 to 3, so index 4 must keep its filler.
    EXPECT_EQ(buffer[4], '#');

    // The path has 19 characters, so the loop covers negative and zero limits, every real cut, and
    // limits at which the path already fits.
    for (int maxLength = -5; maxLength < 30; ++maxLength) {
        SCOPED_TRACE(maxLength);
        char path[32];
        std::strcpy(path, "C:\\dir\\sub\\name.ext");
        const size_t before = std::strlen(path);
        PathShorten(path, maxLength);
        EXPECT_LE(std::strlen(path), before);
    }
}

TEST_F(PathTest, ShortenWithoutAMarkerString) {
    // A module without that string: the marker is missing.
    HMODULE none = LoadLibraryExA("kernel32.dll", nullptr, LOAD_LIBRARY_AS_DATAFILE);
    ASSERT_NE(none, nullptr);
    UtilSetResourceModule(none);
    char buffer[MAX_PATH] = "C:\\aaaa\\bbbb\\file.txt";
    // With no marker only the excess is cut: 21 - 16 = 5 characters from index 2, which lands on
    // the backslash before "bbbb".
    EXPECT_EQ(PathShorten(buffer, 16), 1);
    EXPECT_STREQ(buffer, "C:\\bbbb\\file.txt");
    // The module is unset before it is freed, so the utilities do not keep a stale handle.
    UtilSetResourceModule(nullptr);
    FreeLibrary(none);
}

/* ---- Double-byte text: "表" is 0x95 0x5C, its trail byte a backslash ---- */

class DoubleBytePath : public PathTest {
protected:
    // The base SetUp comes first because PathShorten still needs its marker. The code page is
    // forced so that the results do not depend on the system's own setting.
    void SetUp() override {
        PathTest::SetUp();
        CPINFO info;
        if (!GetCPInfo(932, &info) || info.MaxCharSize != 2) GTEST_SKIP() << "code page 932 is not installed";
        StrSetCodePageForTest(932);
    }
    void TearDown() override {
        // Code page 932 must not stay in force for the tests that follow.
        StrSetCodePageForTest(0);
        PathTest::TearDown();
    }
    // Two bytes but one character; the second byte equals a backslash, so a plain byte search
    // would take it for a separator.
    const std::string kanji_ = "\x95\x5C";
};

TEST_F(DoubleBytePath, TrailBackslashIsNotASeparator) {
    char path[MAX_PATH];
    std::strcpy(path, ("C:\\" + kanji_).c_str());
    PathAddBackslash(path);
    // The path already ends in the byte 0x5C, yet a backslash is still added because that byte
    // belongs to the character.
    EXPECT_EQ(std::string(path), "C:\\" + kanji_ + "\\");

    std::strcpy(path, ("C:\\" + kanji_).c_str());
    // The length counts characters, not bytes: the text is 5 bytes long but 4 characters, and 5
    // after the backslash is added.
    EXPECT_EQ(PathAddBackslashN(path, 4), 5);

    std::strcpy(path, ("C:\\" + kanji_).c_str());
    char *name = PathGetFileName(path);
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(std::string(name), kanji_);
    // Taking the trail byte for a final backslash would have overwritten it with the terminator
    // and left half a character.
    EXPECT_EQ(std::string(path), "C:\\" + kanji_);

    char dir[MAX_PATH], file[MAX_PATH];
    PathSplit(("C:\\a\\" + kanji_).c_str(), dir, file);
    EXPECT_STREQ(dir, "C:\\a\\");
    EXPECT_EQ(std::string(file), kanji_);
    // Here the trail byte is followed by a real separator; the split must fall after the second of
    // the two equal bytes.
    PathSplit(("C:\\" + kanji_ + "\\f.txt").c_str(), dir, file);
    EXPECT_EQ(std::string(dir), "C:\\" + kanji_ + "\\");
    EXPECT_STREQ(file, "f.txt");

    char out[MAX_PATH];
    PathCombine(out, ("D:\\" + kanji_).c_str(), "x.tmp");
    EXPECT_EQ(std::string(out), "D:\\" + kanji_ + "\\x.tmp");
}

TEST_F(DoubleBytePath, CutsFallOnCharacterBoundaries) {
    // The directory cut searches for a real backslash.
    const std::string path = "C:\\" + kanji_ + kanji_ + kanji_ + "\\dd\\f.t";
    char buffer[MAX_PATH];
    std::strcpy(buffer, path.c_str());
    // The limit is in bytes. Of 16 bytes 1 is too many, and with 3 for the marker the cut reaches
    // index 6, the trail byte of the second character. Stopping there would leave a false
    // backslash, so the search goes on to the real one at index 9.
    ASSERT_EQ(PathShorten(buffer, static_cast<int>(path.size()) - 1), 1);
    EXPECT_STREQ(buffer, "C:...\\dd\\f.t");

    // The name cut never leaves half a character: 5 bytes asked, 6 cut.
    const std::string named = "C:" + kanji_ + kanji_ + kanji_ + kanji_ + ".t";
    std::strcpy(buffer, named.c_str());
    // 12 bytes with a limit of 10 ask for 2 + 3 = 5. The cut is rounded up to three whole
    // characters, so the result has 9 bytes, one below the limit.
    ASSERT_EQ(PathShorten(buffer, static_cast<int>(named.size()) - 2), 1);
    EXPECT_EQ(std::string(buffer), "C:..." + kanji_ + ".t");
}

}  // namespace
