// Engine switches, debug log, error record and file wrappers. Every test program
// runs in its own empty working folder, so the files below are relative names.
#include "testsupport/childrun.h"
#include "engine/zrint.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

const char kLog[] = "ZRDEBUG.LOG";

// Binary mode keeps CR and LF as stored. A file that cannot be opened gives an empty string, just
// like an empty file, so tests for absence use Exists instead.
std::string ReadAll(const char *name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Truncates first, so nothing of an earlier file survives. The stream closes on return, which lets
// the engine open the file straight afterwards.
void WriteAll(const char *name, const std::string &bytes) {
    std::ofstream out(name, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

bool Exists(const char *name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

// The assertion leaves only this helper when it fails; the calling test goes on. The variable
// stays set for the rest of the process unless a test removes it.
void PutEnv(const std::string &assignment) { ASSERT_EQ(_putenv(assignment.c_str()), 0) << assignment; }

// CR LF back to LF, to compare log lines with the text logged.
std::string Unix(const std::string &s) {
    std::string out;
    // Only a CR directly before an LF is dropped: "a\r\nb\r" becomes "a\nb\r".
    for (size_t i = 0; i < s.size(); ++i)
        if (!(s[i] == '\r' && i + 1 < s.size() && s[i + 1] == '\n')) out += s[i];
    return out;
}

// Every LF comes with the CR before it, and no CR stands alone.
bool OnlyCrLfPairs(const std::string &s) {
    // An empty string passes, so a caller that expects text must check the length as well.
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '\n' && (i == 0 || s[i - 1] != '\r')) return false;
        if (s[i] == '\r' && (i + 1 == s.size() || s[i + 1] != '\n')) return false;
    }
    return true;
}

// The debug flag, the log file and the error and call rings are shared by the whole process. Each
// test of this fixture starts with logging off, no log and zeroed records, and so can expect
// absolute slot numbers and sequences.
class ZrSysTest : public ::testing::Test {
protected:
    void SetUp() override {
        zr_debug_flag = 0;
        _ZrDeleteLog();
        memset(&zr_error_ring, 0, sizeof zr_error_ring);
        memset(zr_error_data, 0, sizeof zr_error_data);
        memset(&zr_call_ring, 0, sizeof zr_call_ring);
    }
    void TearDown() override {
        zr_debug_flag = 0;
        _ZrDeleteLog();
    }
};

/* ---- Switches ------------------------------------------------------------------ */

TEST(ZrSwitch, NamesAreCaseInsensitive) {
    PutEnv("ZRTESTCASE=v1");
    for (const char *name : {"ZrTestCase", "zrtestcase", "ZRTESTCASE", "zRtEsTcAsE"}) {
        SCOPED_TRACE(name);
        const char *value = _ZrGetSwitch(name);
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value, "v1");
    }
    EXPECT_EQ(_ZrGetSwitch("ZrTestCaseMissing"), nullptr);
}

TEST(ZrSwitch, LongNameIsLookedUpByItsFirst64Characters) {
    // 12 letters and 52 times Q make exactly 64 characters, the longest name that still counts in
    // full.
    std::string stored = "ZRLONGSWITCH";
    stored.append(64 - stored.size(), 'Q');
    PutEnv(stored + "=long");

    std::string lower = "zrlongswitch";
    lower.append(64 - lower.size(), 'q');
    // The names asked for are 64, 65 and 104 characters long, and each must find the same
    // 64-character variable.
    for (const std::string &tail : {std::string(), std::string("X"), std::string(40, 'z')}) {
        SCOPED_TRACE("tail of " + std::to_string(tail.size()));
        const char *value = _ZrGetSwitch((lower + tail).c_str());
        ASSERT_NE(value, nullptr);
        EXPECT_STREQ(value, "long");
    }
    // One character short is another name.
    EXPECT_EQ(_ZrGetSwitch(lower.substr(0, 63).c_str()), nullptr);
}

TEST(ZrSwitch, LongSwitchTakesDefaultUnlessPositiveNumber) {
    struct Case {
        const char *value;  // null: not set
        long expected;
    };
    // Leading blanks are skipped and text after the digits is ignored, so "7 slots" gives 7. Zero
    // and negative numbers give the default, as text without a number does.
    const Case cases[] = {
        {nullptr, 100},   {"250", 250}, {"  42", 42}, {"7 slots", 7},
        {"garbage", 100}, {"-5", 100},  {"0", 100},   {"", 100},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value ? c.value : "(not set)");
        // An empty assignment removes the variable in the C runtime.
        PutEnv(std::string("ZRTESTNUMBER=") + (c.value ? c.value : ""));
        EXPECT_EQ(_ZrGetLongSwitch("ZrTestNumber", 100), c.expected);
    }
    // Removes the variable again, so that later tests in this process do not see it.
    PutEnv("ZRTESTNUMBER=");
}

// The runtime's _putenv cannot give a variable an empty value (it removes it), so
// the empty switch is handed to a fresh copy of this program through its process
// environment; the copy runs SwitchChild and writes what it saw to a file.
TEST(SwitchChild, DISABLED_ReportsEmptySwitch) {
    // The DISABLED_ prefix keeps this out of an ordinary run; the variable also stops it in a run
    // that includes disabled tests without being the child.
    if (!getenv("ZRSYS_SWITCH_CHILD"))
        GTEST_SKIP() << "runs only as the child of ZrSwitch.EmptyValueCountsAsSet";
    const char *value = _ZrGetSwitch("ZrDebug");
    std::FILE *out = std::fopen("empty_switch.out", "wb");
    ASSERT_NE(out, nullptr);
    // The prefix tells the two outcomes apart: an empty value writes "set:", a null pointer writes
    // "unset". The temporary string lives until fputs has returned.
    std::fputs(value ? (std::string("set:") + value).c_str() : "unset", out);
    std::fclose(out);
}

TEST(ZrSwitch, EmptyValueCountsAsSet) {
    // A result left by an earlier run could pass for this one's. Without it, a child that writes
    // nothing leaves ReadAll with an empty string and the test fails.
    std::remove("empty_switch.out");
    // An empty value cannot be set through the C runtime, which removes the variable.
    DWORD exitCode = testsupport::RunSelfChild("SwitchChild.*", {{"ZRDEBUG", ""}, {"ZRSYS_SWITCH_CHILD", "1"}});
    EXPECT_EQ(exitCode, 0u);
    // The exit code alone proves little, since a child that skipped its test also ends with 0.
    EXPECT_EQ(ReadAll("empty_switch.out"), "set:");
}

/* ---- Debug log ----------------------------------------------------------------- */

TEST_F(ZrSysTest, LogLinesAreAppendedWithCrLf) {
    zr_debug_flag = 1;
    ZrDebug("text");
    EXPECT_EQ(ReadAll(kLog), "ZrDebug: text\r\n");
    // The line feed inside the text gets its CR too, and the logger adds the closing one itself,
    // so one call can give two lines under a single prefix.
    ZrDebug("two\nlines");
    _ZrDebugf("*%s: code %d", "_ZrTest", 42);
    EXPECT_EQ(ReadAll(kLog), "ZrDebug: text\r\nZrDebug: two\r\nlines\r\nZrDebug: *_ZrTest: code 42\r\n");
}

// SetUp left the flag at 0. The check is on existence because even an empty log file would be
// wrong here.
TEST_F(ZrSysTest, LogOffWritesNothing) {
    ZrDebug("text");
    _ZrDebugf("%s", "text");
    EXPECT_FALSE(Exists(kLog));
}

TEST_F(ZrSysTest, DeleteLogRemovesPreviousRun) {
    // The flag is off, so this also shows that deleting does not depend on logging being on.
    WriteAll(kLog, "old run\r\n");
    _ZrDeleteLog();
    EXPECT_FALSE(Exists(kLog));
    _ZrDeleteLog();  // nothing to delete is fine
    EXPECT_FALSE(Exists(kLog));
}

TEST_F(ZrSysTest, OverlongLogTextIsCutToWholeLine) {
    std::string mixed;
    while (mixed.size() < 600) mixed += "ab\n";
    struct Case {
        const char *name;
        std::string text;
    };
    // A full line of 299 characters, counted with bare line feeds, is 9 of prefix, 289 of text and
    // the closing line feed. The 288 y's therefore put the cut among the line feeds that follow
    // them.
    const Case cases[] = {
        {"5000 characters", std::string(5000, 'x')},
        {"250 line feeds", std::string(250, '\n')},
        {"mixed lines", mixed},
        {"line feed at the cut", std::string(288, 'y') + "\n\n\n"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        _ZrDeleteLog();
        zr_debug_flag = 1;
        ZrDebug(c.text.c_str());
        std::string written = ReadAll(kLog);
        // Counted as stored, with the CRs. For the 250 line feeds, 9 bytes of prefix leave room
        // for 159 pairs, 9 + 318 = 327, and an odd byte stays unused.
        EXPECT_LE(written.size(), 328u);
        EXPECT_TRUE(OnlyCrLfPairs(written));
        // 9 bytes of prefix and one CR LF are the least a log line can have. Stopping here also
        // keeps the subtractions below from going under zero.
        ASSERT_GE(written.size(), 11u);
        EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
        // The line is the prefix, a leading part of the text, and its line feed.
        std::string line = Unix(written);
        EXPECT_LE(line.size(), 299u);
        ASSERT_EQ(line.compare(0, 9, "ZrDebug: "), 0);
        // Drops the 9 characters of prefix in front and the closing line feed behind, 10 in all.
        std::string kept = line.substr(9, line.size() - 10);
        // An empty remainder would match the start of any text, so the comparison below means
        // something only if a good part was kept.
        EXPECT_GT(kept.size(), 100u);
        EXPECT_EQ(kept, c.text.substr(0, kept.size()));
    }

    _ZrDeleteLog();
    zr_debug_flag = 1;
    _ZrDebugf("%s", std::string(5000, 'f').c_str());
    std::string written = ReadAll(kLog);
    // With no line feed in the text only the closing one gains a CR, so 299 characters become at
    // most 300 bytes.
    EXPECT_LE(written.size(), 300u);
    EXPECT_EQ(written.substr(written.size() - 2), "\r\n");
}

/* ---- Files --------------------------------------------------------------------- */

TEST_F(ZrSysTest, WriteTextDoublesLineFeedsAndCutsAtBuffer) {
    struct Case {
        const char *name;
        std::string text;
        std::string expected;
    };
    const Case cases[] = {
        {"plain", "a\nb\n", "a\r\nb\r\n"},
        {"empty", "", ""},
        {"400 characters", std::string(400, 'c'), std::string(328, 'c')},
        {"200 line feeds", std::string(200, '\n'),
         [] {
             std::string s;
             // 164 pairs fill the 328 bytes exactly.
             for (int i = 0; i < 164; ++i) s += "\r\n";
             return s;
         }()},
        // One byte left is no room for CR LF.
        {"CR LF at the edge", "x" + std::string(200, '\n'),
         [] {
             std::string s = "x";
             // 1 + 2 * 163 = 327 bytes; the next pair would need 329, so it is left out whole
             // rather than split.
             for (int i = 0; i < 163; ++i) s += "\r\n";
             return s;
         }()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ZrFile file = _ZrOpenFile("text.out", ZR_FILE_WRITE);
        ASSERT_NE(file, 0);
        // The result counts bytes written, CRs included: "a\nb\n" has 4 characters and returns 6.
        EXPECT_EQ(_ZrWriteText(c.text.c_str(), file), static_cast<int32_t>(c.expected.size()));
        EXPECT_EQ(_ZrCloseFile(file), 0);
        EXPECT_EQ(ReadAll("text.out"), c.expected);
        // ZR_FILE_WRITE keeps the bytes of an existing file, as the deep folder test shows.
        // Without the removal, the empty case would still find the text of the case before it.
        std::remove("text.out");
    }
}

TEST_F(ZrSysTest, OpenModes) {
    // Files left by an earlier run would be kept on opening, and the positions and contents
    // expected below would be off.
    std::remove("new17.dat");
    std::remove("new18.dat");

    ZrFile file = _ZrOpenFile("new17.dat", ZR_FILE_WRITE);
    ASSERT_NE(file, 0);
    EXPECT_EQ(_ZrWriteBlock("abc", 1, 3, file), 3);
    _ZrCloseFile(file);
    EXPECT_EQ(ReadAll("new17.dat"), "abc");

    file = _ZrOpenFile("new18.dat", ZR_FILE_READWRITE);
    ASSERT_NE(file, 0);
    EXPECT_EQ(_ZrTell(file), 0);
    // One item of two bytes returns 2: the wrappers count bytes, where fwrite would count items.
    EXPECT_EQ(_ZrWriteBlock("xy", 2, 1, file), 2);
    _ZrCloseFile(file);
    EXPECT_EQ(ReadAll("new18.dat"), "xy");

    // An existing file is kept and mode 18 stands at its end.
    file = _ZrOpenFile("new17.dat", ZR_FILE_READWRITE);
    ASSERT_NE(file, 0);
    EXPECT_EQ(_ZrTell(file), 3);
    EXPECT_EQ(_ZrWriteBlock("d", 1, 1, file), 1);
    // Not shared while open.
    EXPECT_EQ(_ZrOpenFile("new17.dat", ZR_FILE_READ), 0);
    _ZrCloseFile(file);
    EXPECT_EQ(ReadAll("new17.dat"), "abcd");

    file = _ZrOpenFile("new17.dat", ZR_FILE_READ);
    ASSERT_NE(file, 0);
    EXPECT_EQ(_ZrTell(file), 0);
    // Zeroed, so that the 4 bytes read below end as a string.
    char buffer[8] = {};
    // A read that reaches the end of the file returns what there was, here 4 of the 8 bytes asked
    // for.
    EXPECT_EQ(_ZrReadBlock(buffer, 1, 8, file), 4);
    EXPECT_STREQ(buffer, "abcd");
    EXPECT_EQ(_ZrWriteBlock("z", 1, 1, file), 0);  // read only
    // Readers may share it, writers may not.
    ZrFile second = _ZrOpenFile("new17.dat", ZR_FILE_READ);
    EXPECT_NE(second, 0);
    _ZrCloseFile(second);
    EXPECT_EQ(_ZrOpenFile("new17.dat", ZR_FILE_WRITE), 0);
    _ZrCloseFile(file);
    EXPECT_EQ(ReadAll("new17.dat"), "abcd");

    EXPECT_EQ(_ZrOpenFile("missing.dat", ZR_FILE_READ), 0);
    EXPECT_FALSE(Exists("missing.dat"));
}

TEST_F(ZrSysTest, CreatesAndReopensFilesInDeepFolders) {
    // Full paths beyond 128 characters, well inside the platform's limit.
    char cwd[MAX_PATH];
    DWORD cwdLength = GetCurrentDirectoryA(MAX_PATH, cwd);
    // The call returns the length without the terminator, or the size needed when the buffer is
    // too small; that size is over 100 as well, so the unfilled buffer is never relied on.
    if (cwdLength == 0 || cwdLength > 100) GTEST_SKIP() << "working folder too deep for this test";
    // The folder name makes up for the depth of the working folder. With 60 characters there, it
    // gets 105, and 60 + 1 + 105 + 1 + 40 = 207 before the mode's digits.
    std::string folder(210 - cwdLength - 45, 'd');
    ASSERT_TRUE(CreateDirectoryA(folder.c_str(), nullptr) || GetLastError() == ERROR_ALREADY_EXISTS);
    for (int32_t mode : {ZR_FILE_WRITE, ZR_FILE_READWRITE}) {
        SCOPED_TRACE(mode);
        std::string name = folder + "\\" + std::string(40, 'f') + std::to_string(mode);
        std::remove(name.c_str());
        ZrFile file = _ZrOpenFile(name.c_str(), mode);
        ASSERT_NE(file, 0);
        EXPECT_EQ(_ZrWriteBlock("ab", 1, 2, file), 2);
        _ZrCloseFile(file);
        file = _ZrOpenFile(name.c_str(), mode);
        ASSERT_NE(file, 0);
        // On reopening, the read-write mode stands after the two bytes and the write mode at the
        // start, yet neither cuts the file, as the content check below confirms.
        EXPECT_EQ(_ZrTell(file), mode == ZR_FILE_READWRITE ? 2 : 0);
        _ZrCloseFile(file);
        EXPECT_EQ(ReadAll(name.c_str()), "ab");
    }
}

TEST_F(ZrSysTest, SeekAndTell) {
    WriteAll("seek.dat", "0123456789");
    ZrFile file = _ZrOpenFile("seek.dat", ZR_FILE_READ);
    ASSERT_NE(file, 0);
    // The last argument picks the origin: 0 the start, 1 the current position, 2 the end. The
    // result is the new position from the start.
    EXPECT_EQ(_ZrSeek(file, 0, 2), 10);
    EXPECT_EQ(_ZrSeek(file, 4, 0), 4);
    EXPECT_EQ(_ZrSeek(file, -1, 1), 3);
    EXPECT_EQ(_ZrTell(file), 3);
    char c = 0;
    EXPECT_EQ(_ZrReadBlock(&c, 1, 1, file), 1);
    EXPECT_EQ(c, '3');
    _ZrCloseFile(file);
    // A zero handle gives -1, since 0 is a valid position.
    EXPECT_EQ(_ZrSeek(0, 0, 0), -1);
}

TEST_F(ZrSysTest, ZeroArgumentsLeaveFileAlone) {
    WriteAll("zero.dat", "content");
    ZrFile file = _ZrOpenFile("zero.dat", ZR_FILE_READWRITE);
    ASSERT_NE(file, 0);
    // Position 2 is neither start nor end, so a stray read, write or seek would show in _ZrTell.
    ASSERT_EQ(_ZrSeek(file, 2, 0), 2);
    char buffer[16] = {};

    struct Case {
        const char *name;
        void *buffer;
        int32_t size, count;
        ZrFile file;
    };
    // Each row goes through both the read and the write. The file is open for both, so a refusal
    // comes from the arguments and not from the mode.
    const Case cases[] = {
        {"zero size", buffer, 0, 4, file},      {"zero count", buffer, 4, 0, file},
        {"zero handle", buffer, 1, 4, 0},       {"null buffer", nullptr, 1, 4, file},
        {"negative size", buffer, -1, 4, file},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(_ZrReadBlock(c.buffer, c.size, c.count, c.file), 0);
        EXPECT_EQ(_ZrWriteBlock(c.buffer, c.size, c.count, c.file), 0);
        EXPECT_EQ(_ZrTell(file), 2);
    }
    EXPECT_EQ(_ZrReadLine(nullptr, 16, file), nullptr);
    EXPECT_EQ(_ZrReadLine(buffer, 0, file), nullptr);
    EXPECT_EQ(_ZrReadLine(buffer, 16, 0), nullptr);
    EXPECT_EQ(_ZrWriteText("text", 0), 0);
    EXPECT_EQ(_ZrTell(file), 2);
    EXPECT_EQ(_ZrCloseFile(file), 0);
    EXPECT_EQ(_ZrCloseFile(0), 0);
    EXPECT_EQ(ReadAll("zero.dat"), "content");
}

TEST_F(ZrSysTest, ReadLine) {
    std::string longLine;
    for (int i = 0; i < 200; ++i) longLine += static_cast<char>('A' + i % 26);
    struct Case {
        const char *name;
        std::string content;
        int32_t size;
        std::vector<std::string> lines;
    };
    // The size includes the terminator, so 132 returns at most 131 characters and leaves 69 of the
    // 200 for the next call. In the 16-byte cases 14 w's and their LF just fit because the CR is
    // dropped, while 15 v's fill the buffer and leave the LF as a line of its own.
    const Case cases[] = {
        {"CR LF comes back as LF", "ab\r\ncd", 132, {"ab\n", "cd"}},
        {"over-long line continues after what was returned",
         longLine + "\nnext\n",
         132,
         {longLine.substr(0, 131), longLine.substr(131) + "\n", "next\n"}},
        {"over-long line at end of file", longLine, 132, {longLine.substr(0, 131), longLine.substr(131)}},
        {"stray CR is kept", "a\rb\nc\r\n", 16, {"a\rb\n", "c\n"}},
        {"empty lines", "\n\r\n\n", 16, {"\n", "\n", "\n"}},
        {"CR LF across the limit", std::string(14, 'w') + "\r\nz", 16, {std::string(14, 'w') + "\n", "z"}},
        {"line feed just past the limit",
         std::string(15, 'v') + "\nz",
         16,
         {std::string(15, 'v'), "\n", "z"}},
        {"empty file", "", 16, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        WriteAll("lines.txt", c.content);
        ZrFile file = _ZrOpenFile("lines.txt", ZR_FILE_READ);
        ASSERT_NE(file, 0);
        // The extra byte past the size given to _ZrReadLine is a guard that must still be '#'
        // after every line.
        std::vector<char> buffer(c.size + 1, '#');
        for (const std::string &expected : c.lines) {
            char *line = _ZrReadLine(buffer.data(), c.size, file);
            ASSERT_EQ(line, buffer.data());
            EXPECT_EQ(std::string(line), expected);
            EXPECT_EQ(buffer[c.size], '#');  // never past the size
        }
        // Null means nothing is left. A last line without a line feed has been returned as a line
        // before this.
        EXPECT_EQ(_ZrReadLine(buffer.data(), c.size, file), nullptr);
        _ZrCloseFile(file);
    }
}

TEST_F(ZrSysTest, ReadLineStandsAfterLineFeed) {
    WriteAll("lines.txt", "ab\r\ncd\n");
    ZrFile file = _ZrOpenFile("lines.txt", ZR_FILE_READ);
    ASSERT_NE(file, 0);
    char buffer[64];
    ASSERT_NE(_ZrReadLine(buffer, sizeof buffer, file), nullptr);
    // Three characters came back but four bytes were consumed, a, b, CR and LF. The position is
    // that of the file, with no read-ahead showing.
    EXPECT_EQ(_ZrTell(file), 4);
    // A size of one has no room for a character: empty, and nothing is consumed.
    char *line = _ZrReadLine(buffer, 1, file);
    // Not null, which would be taken for the end of the file.
    ASSERT_NE(line, nullptr);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(_ZrTell(file), 4);
    _ZrCloseFile(file);
}

/* ---- Error record and call ring ------------------------------------------------ */

ZrErrorHeader HeaderAt(int slot) {
    // Copied out rather than cast, because a slot is raw storage that holds either a header or 16
    // bytes of error data.
    ZrErrorHeader header;
    memcpy(&header, zr_error_ring.slots[slot], sizeof header);
    return header;
}

TEST_F(ZrSysTest, SeventeenthErrorOverwritesFirst) {
    static const char kName[] = "ZrReadOverlay";
    // The last code has i = 16, which is 0x10, and lands in slot 16 % 16 = 0. The sequence itself
    // keeps counting and is not wrapped.
    for (uint32_t i = 0; i < 17; ++i) _ZrRecordError(kName, 0x24010000u + i, 0);
    EXPECT_EQ(zr_error_ring.sequence, 17);
    struct Case {
        int slot;
        uint32_t code;
        uint16_t sequence;
    };
    const Case cases[] = {{0, 0x24010010u, 16}, {1, 0x24010001u, 1}, {15, 0x2401000Fu, 15}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.slot);
        ZrErrorHeader header = HeaderAt(c.slot);
        EXPECT_EQ(header.tag, ZR_ERROR_TAG);
        EXPECT_EQ(header.code, c.code);
        // Compares addresses: the ring keeps the pointer and not a copy, so a name passed in must
        // outlive its entry.
        EXPECT_EQ(header.function, kName);
        EXPECT_EQ(header.prevChunks, 0);
        EXPECT_EQ(header.chunks, 0);
        EXPECT_EQ(header.sequence, c.sequence);
    }
}

TEST_F(ZrSysTest, ErrorDataChunksFollowHeaderRoundTheRing) {
    const char kFile[] = "C:\\maps\\overlays\\coast.zr";
    int32_t length = _ZrSetErrorText(kFile);
    // The data starts with a pointer to the text, then the text and its terminator. With 4-byte
    // pointers that is 4 + 25 + 1 = 30 bytes, hence the two chunks asserted below.
    EXPECT_EQ(length, static_cast<int32_t>(sizeof(char *) + strlen(kFile) + 1));
    char *text;
    memcpy(&text, zr_error_data, sizeof text);
    EXPECT_EQ(text, reinterpret_cast<char *>(zr_error_data) + sizeof(char *));
    EXPECT_STREQ(text, kFile);

    // Start near the end so the data wraps to the first slots.
    zr_error_ring.sequence = 14;
    // Stands for an earlier entry with five chunks; the next header must take it over as its
    // prevChunks.
    zr_error_ring.lastChunks = 5;
    _ZrRecordError("ZrReadOverlay", 0x24010001u, length);
    const int chunks = (length + 15) / 16;
    ASSERT_EQ(chunks, 2);
    ZrErrorHeader header = HeaderAt(14);
    EXPECT_EQ(header.prevChunks, 5);
    EXPECT_EQ(header.chunks, chunks);
    EXPECT_EQ(header.sequence, 14);
    EXPECT_EQ(memcmp(zr_error_ring.slots[15], zr_error_data, 16), 0);
    EXPECT_EQ(memcmp(zr_error_ring.slots[0], zr_error_data + 16, 16), 0);
    // One header and two chunks move the sequence from 14 to 17; the slots used were 14, 15 and 0.
    EXPECT_EQ(zr_error_ring.sequence, 17);
    EXPECT_EQ(zr_error_ring.lastChunks, chunks);

    _ZrRecordError("_dldb_open", 0x23010002u, 0);
    header = HeaderAt(1);
    // The count lets a reader walk back from a header to the one before it: 17 - 2 - 1 = 14.
    EXPECT_EQ(header.prevChunks, chunks);
    EXPECT_EQ(header.chunks, 0);
    EXPECT_EQ(header.sequence, 17);
}

TEST_F(ZrSysTest, ErrorTextIsCutToDataArea) {
    std::string name(300, 'n');
    // SetUp zeroed the area, which would hide a missing terminator. With this byte in place, the
    // cut text ends properly only if the terminator was written over it.
    zr_error_data[ZR_ERROR_DATA_SIZE - 1] = 0x5A;
    int32_t length = _ZrSetErrorText(name.c_str());
    EXPECT_EQ(length, static_cast<int32_t>(ZR_ERROR_DATA_SIZE));
    const char *text = reinterpret_cast<const char *>(zr_error_data) + sizeof(char *);
    EXPECT_EQ(std::string(text), name.substr(0, ZR_ERROR_DATA_SIZE - sizeof(char *) - 1));

    // A length beyond the area records only the area's eight chunks.
    _ZrRecordError("ZrReadOverlay", 0x24010001u, 1000);
    EXPECT_EQ(HeaderAt(0).chunks, 8);
    // One slot for the header and eight for the data. The eighth chunk starts at byte 7 * 16 = 112
    // of the area and stands in slot 8.
    EXPECT_EQ(zr_error_ring.sequence, 9);
    EXPECT_EQ(memcmp(zr_error_ring.slots[8], zr_error_data + 112, 16), 0);
}

TEST_F(ZrSysTest, CallRingMarksOutermostCall) {
    zr_error_ring.sequence = 5;
    _ZrCallEnter("ZrReadOverlay");
    EXPECT_EQ(zr_call_ring.mark, 5);
    // Moves the error sequence to 6, so that a mark wrongly taken again by the inner call would
    // show as 6 instead of 5.
    _ZrRecordError("ZrReadOverlay", 0x24010003u, 0);
    _ZrCallEnter("_dldb_open");
    EXPECT_EQ(zr_call_ring.mark, 5);  // inner calls keep the outermost mark
    EXPECT_EQ(zr_call_ring.depth, 2);
    EXPECT_STREQ(zr_call_ring.slots[0], "ZrReadOverlay");
    EXPECT_STREQ(zr_call_ring.slots[1], "_dldb_open");

    _ZrCallLeave();
    _ZrCallLeave();
    _ZrCallLeave();  // an extra leave does not go below zero
    EXPECT_EQ(zr_call_ring.depth, 0);
    _ZrCallEnter("_dldb_check");
    // With the depth back at zero this is an outermost call again, so it takes the current error
    // sequence. Errors recorded during a call are those from its mark onwards.
    EXPECT_EQ(zr_call_ring.mark, 6);
    _ZrCallLeave();

    // Deep nesting goes round the 32 slots.
    static const char kDeep[] = "deep";
    // From depth 0 these fill slots 0 to 31, so the next call goes to slot 32 % 32 = 0 and
    // replaces its name.
    for (int i = 0; i < 32; ++i) _ZrCallEnter("level");
    _ZrCallEnter(kDeep);
    EXPECT_EQ(zr_call_ring.depth, 33);
    EXPECT_EQ(zr_call_ring.slots[0], kDeep);
    // The depth counts real nesting beyond the 32 slots, so it takes 33 leaves to return to zero.
    for (int i = 0; i < 33; ++i) _ZrCallLeave();
    EXPECT_EQ(zr_call_ring.depth, 0);
}

}  // namespace
