// The temporary block store, with its temporary directories in folders below the
// working folder: the system's temporary path is pointed there through TMP, the
// [TempPaths] entries through the test's own settings file. Every test uses a
// semaphore name of its own, so that no other program's store counts as another
// instance. The files the store makes are read back directly from the disk.
#include <windows.h>
#include <mmsystem.h>
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/base.h"
#include "testsupport/childrun.h"
#include "testsupport/msgboxes.h"
#include "testsupport/privreg.h"
#include "testsupport/testfiles.h"

namespace {

using testfiles::AsciiUpper;

// Drives the block store through its public calls and compares the answers with what lies on the
// disk. The BlockStore fixture gives each test fresh folders, settings and a semaphore name before
// the store is started, and stops the store before it takes these away again. File contents are
// patterned bytes that repeat only after 256, so a read from a slightly wrong offset shows. The
// tests go from starting and naming through clean-up, entry kinds, views and full disks to
// threads. At the end a second copy of the program shares the semaphore name, settings and
// folders, and the two processes take turns by means of two events and a result file.
std::string Bytes(int count, int seed) {
    std::string data(static_cast<size_t>(count), '\0');
    for (int i = 0; i < count; ++i) data[i] = static_cast<char>((i * 7 + seed) & 0xFF);
    return data;
}

// True for directories as well, which the clean-up test relies on for its planted directory.
bool Exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// An empty result means that the store gave no name.
std::string FileName(BlockId id) {
    char buffer[MAX_PATH] = "";
    if (!BlkGetFileName(id, buffer, sizeof buffer)) return std::string();
    return buffer;
}

// Store files ("~VK6*.TMP") present in a folder.
std::vector<std::string> StoreFiles(const std::string &dir) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA((dir + "\\~VK6*.TMP").c_str(), &found);
    // Nothing found and a folder that cannot be searched look the same here: an empty list.
    if (find == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileA(find, &found));
    FindClose(find);
    return names;
}

// Reads on from the current position. A failed read (-1) ends the loop just as the end of the file
// (0) does, so it shows up as data that is too short.
std::string ReadAll(HMMIO file) {
    std::string data;
    char buffer[4096];
    for (;;) {
        const LONG n = BlkRead(file, buffer, sizeof buffer);
        if (n <= 0) break;
        data.append(buffer, static_cast<size_t>(n));
    }
    return data;
}

std::string WindowsDir() {
    char dir[MAX_PATH];
    GetWindowsDirectoryA(dir, sizeof dir);
    std::string text = dir;
    // The store reports its directories with a backslash at the end, so the name is brought into
    // that form for comparing.
    if (text.back() != '\\') text += '\\';
    return text;
}

// A file held open the way a running instance holds its live files.
class HeldFile {
public:
    HeldFile(const std::string &path, const std::string &content) {
        testfiles::WriteText(path, content);
        // FILE_SHARE_DELETE is left out on purpose: while this handle is open nobody can delete
        // the file, though others may still read and write it.
        handle_ = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    }
    ~HeldFile() {
        if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
    }
    // A copy would close the same handle a second time.
    HeldFile(const HeldFile &) = delete;
    HeldFile &operator=(const HeldFile &) = delete;
    // Tests check this first, since without the handle the file would be an ordinary one that can
    // be deleted.
    bool held() const { return handle_ != INVALID_HANDLE_VALUE; }

private:
    HANDLE handle_ = INVALID_HANDLE_VALUE;
};

std::string EnvOrEmpty(const char *name) {
    const char *value = std::getenv(name);
    // Building a std::string from a null pointer is not allowed, so an unset variable becomes
    // empty text.
    return value ? value : "";
}

class BlockStore : public ::testing::Test {
protected:
    // Leaves the store stopped, so that a test can still change the settings or the semaphore name
    // before it calls BlkStoreInit.
    void SetUp() override {
        ASSERT_TRUE(machine_.active());
        CfgResetForTest();
        tmp_ = folder_.path() + "\\tmp";
        paths_ = folder_.path() + "\\paths";
        config_ = folder_.path() + "\\config";
        testfiles::MakeDirs(tmp_);
        testfiles::MakeDirs(paths_);
        testfiles::MakeDirs(config_);
        // Windows looks at TMP before TEMP when asked for the temporary path. Both are pointed at
        // the test's folder, and child processes inherit them.
        for (const char *name : {"TMP", "TEMP"}) {
            char old[MAX_PATH];
            const DWORD n = GetEnvironmentVariableA(name, old, sizeof old);
            // The length is 0 when the variable is not set; the flag records this, so that
            // TearDown removes the variable rather than leaving it empty.
            savedEnv_.push_back({name, n > 0 && n < sizeof old ? std::string(old) : std::string(), n > 0});
            SetEnvironmentVariableA(name, tmp_.c_str());
        }
        // The counter outlives the fixture object, which is made anew for every test. Together
        // with the process id it gives a name that differs between tests and between test programs
        // running at the same time.
        static int serial = 0;
        semaphore_ = "NORVA BLOCK STORE TEST " + std::to_string(GetCurrentProcessId()) + "." +
                     std::to_string(++serial);
        BlkSetSemaphoreNameForTest(semaphore_.c_str());
        // Cleanup=1 stands for an earlier clean stop, so by default the store deletes no files
        // when it starts. Tests that want the clean-up write 0 instead.
        WriteIni("[TempPaths]\r\n0=" + paths_ + "\r\nCleanup=1\r\n");
    }
    // Each BlkStoreInit counts as one user, and a test that broke off at a failed ASSERT may leave
    // several. Stopping until no instance is left also deletes the remaining store files before
    // the environment is put back.
    void TearDown() override {
        while (BlkGetInstance() >= 0) BlkStoreTerm();
        // The write limits and the semaphore name are not part of the fixture object, so they have
        // to be put back by hand before the next test.
        BlkSetWriteLimitForTest(-1, -1);
        BlkSetSemaphoreNameForTest(nullptr);
        for (const SavedEnv &e : savedEnv_)
            SetEnvironmentVariableA(e.name, e.had ? e.value.c_str() : nullptr);
        CfgResetForTest();
    }

    // Replaces the whole file, so the text must hold every entry the test needs. A failed
    // ASSERT_TRUE here leaves only this function; the calling test goes on.
    void WriteIni(const std::string &text) {
        testfiles::WriteText(config_ + "\\norvaapp.ini", text);
        ASSERT_TRUE(registry_.Set(config_));
    }
    std::string Ini() const { return testfiles::ReadText(config_ + "\\norvaapp.ini"); }
    // Empty when the store has no directory of that number.
    std::string Directory(int index) const {
        char buffer[MAX_PATH];
        return BlkGetDirectory(index, buffer, sizeof buffer) ? std::string(buffer) : std::string();
    }
    std::string Tmp(const std::string &name) const { return tmp_ + "\\" + name; }

    // A temporary-file entry holding data, closed.
    BlockId TempWith(const std::string &data) {
        // The checks are EXPECT rather than ASSERT, because a fatal check can only stand in a
        // function that returns nothing. If the file cannot be made the result is 0, which is not
        // a valid id.
        BlockId id = 0;
        HMMIO file = BlkCreateTempFile(&id, static_cast<DWORD>(data.size()));
        EXPECT_NE(file, nullptr);
        if (!file) return 0;
        EXPECT_EQ(BlkWrite(file, data.data(), static_cast<LONG>(data.size())),
                  static_cast<LONG>(data.size()));
        // Data is buffered on its way to the disk, so the close has to succeed too before the
        // content counts as written.
        EXPECT_EQ(BlkClose(file), 1);
        return id;
    }

    struct SavedEnv {
        // Points at the literals listed in SetUp, which live as long as the program, so no copy is
        // needed.
        const char *name;
        std::string value;
        bool had;
    };
    testsupport::PrivateMachineRegistry machine_;
    testfiles::ConfigDirValue registry_;
    testfiles::TempDir folder_{"blk"};
    std::string tmp_, paths_, config_, semaphore_;
    std::vector<SavedEnv> savedEnv_;
};

/* ---- Start and stop ------------------------------------------------------------- */

TEST_F(BlockStore, StartsOnceForAllUsersAndMarksACleanStop) {
    ASSERT_EQ(BlkStoreInit(), 1);
    EXPECT_EQ(BlkGetInstance(), 0);
    EXPECT_EQ(CfgGetTempCleanup(), 0) << "0 while an instance runs";
    // The system's temporary path comes first, then the usable [TempPaths] entries, and the
    // Windows directory last.
    ASSERT_EQ(BlkGetDirectoryCount(), 3);
    EXPECT_EQ(AsciiUpper(Directory(0)), AsciiUpper(tmp_ + "\\"));
    EXPECT_EQ(AsciiUpper(Directory(1)), AsciiUpper(paths_ + "\\"));
    EXPECT_EQ(AsciiUpper(Directory(2)), AsciiUpper(WindowsDir()));
    EXPECT_TRUE(StoreFiles(tmp_).empty()) << "the directory test leaves nothing";
    EXPECT_TRUE(StoreFiles(paths_).empty());
    EXPECT_EQ(Ini().find("0=" + paths_ + "\r\n") != std::string::npos, true)
        << "nothing rewritten: " << Ini();

    // A second start in the same process only adds a user, so two stops are needed before the
    // instance ends.
    ASSERT_EQ(BlkStoreInit(), 1);
    BlkStoreTerm();
    EXPECT_EQ(BlkGetInstance(), 0) << "one user left";
    BlkStoreTerm();
    EXPECT_EQ(BlkGetInstance(), -1);
    EXPECT_EQ(CfgGetTempCleanup(), 1) << "1 after a clean stop";
    BlkStoreTerm();  // not running: nothing happens
    EXPECT_EQ(BlkGetInstance(), -1);
}

TEST_F(BlockStore, UsesTheSystemsSemaphoreName) {
    // Takes back the name given by SetUp, so that the store falls back on its own.
    BlkSetSemaphoreNameForTest(nullptr);
    ASSERT_EQ(BlkStoreInit(), 1);
    // A named semaphore exists only while somebody has it open, so it is looked up before the
    // store is stopped.
    HANDLE semaphore = OpenSemaphoreA(SYNCHRONIZE, FALSE, "OLD NORVA TEMP FILE, MARTEN OSKELVAD");
    EXPECT_NE(semaphore, nullptr);
    if (semaphore) CloseHandle(semaphore);
    BlkStoreTerm();
}

TEST_F(BlockStore, DirectoriesInOrderDuplicatesAndUnusableOnesDropped) {
    const std::string missing = folder_.path() + "\\missing\\deeper";
    // Entry 1 repeats the temporary path in capitals, entry 2 does not exist, entry 3 is the
    // Windows directory and entry 4 repeats entry 0 with a backslash added. With the temporary
    // path in front and the Windows directory at the end that makes seven candidates, of which
    // three remain.
    WriteIni("[TempPaths]\r\n0=" + paths_ + "\r\n1=" + AsciiUpper(tmp_) + "\r\n2=" + missing +
             "\r\n3=" + WindowsDir() + "\r\n4=" + paths_ + "\\\r\nCleanup=0\r\n");
    ASSERT_EQ(BlkStoreInit(), 1);
    ASSERT_EQ(BlkGetDirectoryCount(), 3);
    EXPECT_EQ(AsciiUpper(Directory(0)), AsciiUpper(tmp_ + "\\"));
    EXPECT_EQ(AsciiUpper(Directory(1)), AsciiUpper(paths_ + "\\"));
    EXPECT_EQ(AsciiUpper(Directory(2)), AsciiUpper(WindowsDir()));
    EXPECT_TRUE(StoreFiles(folder_.path()).empty()) << "nothing made in the current directory's stead";

    // The remaining directories are written back, the rest of the old entries cleared.
    char buffer[MAX_PATH];
    const std::string expected[] = {tmp_ + "\\", paths_ + "\\", WindowsDir()};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        // The result is above 0 for an entry that is set and 0 for one that is not, as the two
        // checks after the loop show for the cleared entries 3 and 4.
        ASSERT_GT(CfgGetTempPath(i, buffer, sizeof buffer), 0);
        EXPECT_EQ(AsciiUpper(buffer), AsciiUpper(expected[i]));
    }
    EXPECT_EQ(CfgGetTempPath(3, buffer, sizeof buffer), 0);
    EXPECT_EQ(CfgGetTempPath(4, buffer, sizeof buffer), 0);
}

TEST_F(BlockStore, NothingAnswersWhileStopped) {
    // Starts at a value the store would not give, to show that a refused call sets the id to 0.
    BlockId id = 99;
    EXPECT_EQ(BlkCreateTempFile(&id, 10), nullptr);
    EXPECT_EQ(id, 0u);
    char data[4];
    EXPECT_EQ(BlkAddFileName("C:\\x.txt"), 0u);
    EXPECT_EQ(BlkAddMemory(0, data, 4), 0u);
    // The handle is made up and refers to no file, so the call has to refuse before it makes any
    // use of it.
    EXPECT_EQ(BlkAddMmio(reinterpret_cast<HMMIO>(1)), 0u);
    EXPECT_EQ(BlkCreateView(1, 0, 1), 0u);
    EXPECT_EQ(BlkAddRef(1), 0u);
    EXPECT_EQ(BlkRelease(1), 0);
    EXPECT_EQ(BlkOpen(1, 0), nullptr);
    // As with the id above, the odd starting value shows that the call writes 0 even when it
    // fails.
    int isFile = 5;
    EXPECT_EQ(BlkOpenOrGetMemory(1, 0, nullptr, &isFile), nullptr);
    EXPECT_EQ(isFile, 0);
    char name[8];
    EXPECT_EQ(BlkGetFileName(1, name, sizeof name), 0);
    // A stopped store or an unknown id gives 0; -1 is kept for an entry whose file is missing.
    EXPECT_EQ(BlkGetSize(1), 0);
    EXPECT_EQ(BlkSetUserValue(1, 3), 0);
    DWORD value;
    EXPECT_EQ(BlkGetUserValue(1, &value), 0);
    EXPECT_EQ(BlkGetDirectoryCount(), 0);
    // Position and byte counts use -1 for failure because 0 is a valid result for them; the close
    // reports failure as 0.
    EXPECT_EQ(BlkSeek(nullptr, 0, SEEK_SET), -1);
    EXPECT_EQ(BlkRead(nullptr, data, 1), -1);
    EXPECT_EQ(BlkWrite(nullptr, data, 1), -1);
    EXPECT_EQ(BlkClose(nullptr), 0);
}

/* ---- Ids and names ---------------------------------------------------------------- */

TEST(BlkNameDigits, FirstFourHexadecimalDigits) {
    struct Case {
        uint32_t instance, id;
        const char *digits;
    };
    // The number is instance * 0x1000 + id. Instance 1 with id 2 gives 0x1002, and instance 2 with
    // id 4096 gives 0x2000 + 0x1000 = 0x3000, which lies in the range of instance 3. The digits
    // alone therefore do not make a name unique.
    const Case cases[] = {
        {0, 1, "0001"},     {1, 2, "1002"},    {0, 4095, "0fff"},
        {15, 4095, "ffff"}, {2, 4096, "3000"}, {16, 1, "1000"},  // 0x10001: the first four of five digits
        {0, 65534, "fffe"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.instance) + "/" + std::to_string(c.id));
        // Four digits and the terminator; the filler shows whether all the places were written.
        char digits[5] = "####";
        BlkFormatNameDigits(c.instance, c.id, digits);
        EXPECT_STREQ(digits, c.digits);
    }
}

TEST_F(BlockStore, TemporaryFilesIdsAndNames) {
    ASSERT_EQ(BlkStoreInit(), 1);
    // Ids count up from 1, and the name digits follow them as long as no file of that name is in
    // the way.
    const BlockId a = TempWith("alpha"), b = TempWith("beta"), c = TempWith("gamma");
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    EXPECT_EQ(c, 3u);
    EXPECT_EQ(AsciiUpper(FileName(a)), AsciiUpper(Tmp("~VK60001.TMP")));
    EXPECT_EQ(AsciiUpper(FileName(c)), AsciiUpper(Tmp("~VK60003.TMP")));
    EXPECT_EQ(testfiles::ReadText(FileName(b)), "beta");
    EXPECT_EQ(BlkGetSize(b), 4);

    // Ids are reused, the smallest free first.
    const std::string first = FileName(a);
    EXPECT_EQ(BlkRelease(a), 1);
    EXPECT_FALSE(Exists(first)) << "the owned file goes with its entry";
    EXPECT_EQ(BlkRelease(a), 0) << "no such entry any more";
    // Id 1 is free again while 2 and 3 are in use, so it is handed out next, and with it the old
    // file name.
    EXPECT_EQ(TempWith("delta"), 1u);
    EXPECT_EQ(testfiles::ReadText(first), "delta");

    // Reading back through the store, from the start.
    HMMIO file = BlkOpen(c, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAll(file), "gamma");
    EXPECT_EQ(BlkSeek(file, 1, SEEK_SET), 1);
    char two[2];
    EXPECT_EQ(BlkRead(file, two, 2), 2);
    EXPECT_EQ(std::string(two, 2), "am");
    EXPECT_EQ(BlkClose(file), 1);

    // The name is cut to the buffer.
    char small[6];
    // Six bytes hold five characters and the terminator. The call counts as successful although
    // the name is cut, so a caller cannot tell from the result.
    EXPECT_EQ(BlkGetFileName(c, small, sizeof small), 1);
    EXPECT_EQ(std::string(small), FileName(c).substr(0, 5));

    EXPECT_EQ(BlkSetUserValue(c, 128), 1);
    DWORD value = 0;
    EXPECT_EQ(BlkGetUserValue(c, &value), 1);
    EXPECT_EQ(value, 128u);
    // Id 77 was not handed out, so there is no entry to take the value.
    EXPECT_EQ(BlkSetUserValue(77, 1), 0);

    // Files still alive at the stop are deleted with the store.
    const std::string kept = FileName(b);
    BlkStoreTerm();
    EXPECT_FALSE(Exists(kept));
    EXPECT_TRUE(StoreFiles(tmp_).empty());
}

TEST_F(BlockStore, UseCountStopsAt65534) {
    ASSERT_EQ(BlkStoreInit(), 1);
    char memory[8];
    const BlockId id = BlkAddMemory(0, memory, sizeof memory);
    ASSERT_EQ(id, 1u);
    // BlkAddMemory already counts as one use, and the loop adds 65533, which makes 65534.
    for (int uses = 1; uses < 0xFFFE; ++uses) ASSERT_EQ(BlkAddRef(id), id) << uses;
    EXPECT_EQ(BlkAddRef(id), 0u) << "65534 uses is the most";
    // Asked twice, because a refused call must not change the count. If it did, the 65533 releases
    // that follow would not leave exactly one use.
    EXPECT_EQ(BlkAddRef(id), 0u);
    for (int uses = 0xFFFE; uses > 1; --uses) ASSERT_EQ(BlkRelease(id), 1);
    DWORD value;
    EXPECT_EQ(BlkGetUserValue(id, &value), 1) << "one use left";
    EXPECT_EQ(BlkRelease(id), 1);
    EXPECT_EQ(BlkGetUserValue(id, &value), 0) << "gone with the last use";
    EXPECT_EQ(BlkAddRef(id), 0u);
}

TEST_F(BlockStore, NamesOfOtherFilesAreNeverTaken) {
    // Files of another instance under the names this one would use first: one held
    // open (live), one closed.
    HeldFile live(Tmp("~VK60001.TMP"), "someone else's");
    ASSERT_TRUE(live.held());
    testfiles::WriteText(Tmp("~VK60002.TMP"), "left over");
    ASSERT_EQ(BlkStoreInit(), 1);  // Cleanup=1: no clean-up this time

    const BlockId a = TempWith("mine"), b = TempWith("mine too");
    EXPECT_EQ(a, 1u);
    EXPECT_EQ(b, 2u);
    // The digits 0001 and 0002 are taken on the disk, so entry 1 gets 0003 and entry 2 gets 0004:
    // from here on ids and name digits no longer agree.
    EXPECT_EQ(AsciiUpper(FileName(a)), AsciiUpper(Tmp("~VK60003.TMP")));
    EXPECT_EQ(AsciiUpper(FileName(b)), AsciiUpper(Tmp("~VK60004.TMP")));
    EXPECT_EQ(testfiles::ReadText(Tmp("~VK60001.TMP")), "someone else's");
    EXPECT_EQ(testfiles::ReadText(Tmp("~VK60002.TMP")), "left over");
    EXPECT_EQ(testfiles::ReadText(FileName(a)), "mine");
    EXPECT_EQ(testfiles::ReadText(FileName(b)), "mine too");
    // The releases delete the files recorded for these entries. Names worked out afresh from ids 1
    // and 2 would hit the two foreign files.
    BlkRelease(a);
    BlkRelease(b);
    EXPECT_TRUE(Exists(Tmp("~VK60001.TMP")));
    EXPECT_TRUE(Exists(Tmp("~VK60002.TMP")));
}

/* ---- Clean-up ----------------------------------------------------------------------- */

TEST_F(BlockStore, CleanupDeletesOnlyStaleFilesOfItsOwnPatternThatNobodyHolds) {
    struct Planted {
        const char *name;
        bool deleted;
    };
    // To be deleted, a name needs "~VK6", exactly four hexadecimal digits and ".TMP", in capitals
    // or small letters. The others break one rule each: digits that are not hexadecimal, another
    // extension, five digits, three digits, something in front.
    const Planted planted[] = {
        {"~VK60001.TMP", true},  {"~VK6beef.TMP", true},   {"~vk6ABCD.tmp", true}, {"~VK6zzzz.TMP", false},
        {"~VK60001.TXT", false}, {"~VK600012.TMP", false}, {"~VK6001.TMP", false}, {"x~VK60001.TMP", false},
    };
    // The clean-up has to visit the directories from the settings as well as the temporary path.
    for (const std::string &dir : {tmp_, paths_}) {
        for (const Planted &p : planted) testfiles::WriteText(dir + "\\" + p.name, p.name);
    }
    // The name fits the pattern, so only the open handle protects this file.
    HeldFile live(Tmp("~VK61001.TMP"), "live");
    ASSERT_TRUE(live.held());
    testfiles::WriteText(Tmp("~VK6cafe.TMP"), "read-only");
    // Windows refuses to delete a read-only file, and the store is expected not to lift the
    // attribute.
    SetFileAttributesA(Tmp("~VK6cafe.TMP").c_str(), FILE_ATTRIBUTE_READONLY);
    // A directory whose name fits the pattern must be passed over as well.
    CreateDirectoryA(Tmp("~VK6dddd.TMP").c_str(), nullptr);

    // A stop that was not clean leaves Cleanup at 0: the first instance clears up.
    WriteIni("[TempPaths]\r\n0=" + paths_ + "\r\nCleanup=0\r\n");
    ASSERT_EQ(BlkStoreInit(), 1);
    for (const std::string &dir : {tmp_, paths_}) {
        for (const Planted &p : planted) {
            SCOPED_TRACE(dir + "\\" + p.name);
            EXPECT_EQ(Exists(dir + "\\" + p.name), !p.deleted);
        }
    }
    EXPECT_EQ(testfiles::ReadText(Tmp("~VK61001.TMP")), "live") << "a file somebody holds stays";
    EXPECT_TRUE(Exists(Tmp("~VK6cafe.TMP")));
    EXPECT_TRUE(Exists(Tmp("~VK6dddd.TMP")));
    BlkStoreTerm();
    // Undone so that the test folder can be removed at the end.
    SetFileAttributesA(Tmp("~VK6cafe.TMP").c_str(), FILE_ATTRIBUTE_NORMAL);
    RemoveDirectoryA(Tmp("~VK6dddd.TMP").c_str());

    // After a clean stop nothing is deleted, and Cleanup goes back to 0.
    testfiles::WriteText(Tmp("~VK60005.TMP"), "stale");
    // The stop above was clean and set this to 1, which is what keeps the stale file alive at the
    // next start.
    ASSERT_EQ(CfgGetTempCleanup(), 1);
    ASSERT_EQ(BlkStoreInit(), 1);
    EXPECT_TRUE(Exists(Tmp("~VK60005.TMP")));
    EXPECT_EQ(CfgGetTempCleanup(), 0);
}

/* ---- Named, memory and open-file entries ----------------------------------------------- */

TEST_F(BlockStore, NamedFilesOpenForReadingOnly) {
    const std::string path = folder_.path() + "\\named.dat";
    testfiles::WriteText(path, "named data");
    ASSERT_EQ(BlkStoreInit(), 1);
    const BlockId id = BlkAddFileName(path.c_str());
    ASSERT_NE(id, 0u);
    EXPECT_EQ(FileName(id), path);
    EXPECT_EQ(BlkGetSize(id), 10);
    // 1 is the value of MMIO_WRITE, so this and the next check ask for the same thing in two ways.
    EXPECT_EQ(BlkOpen(id, 1), nullptr);
    EXPECT_EQ(BlkOpen(id, MMIO_WRITE), nullptr);
    EXPECT_EQ(BlkOpen(id, MMIO_READWRITE), nullptr);
    // Other bits (such as 16) do not ask for writing.
    HMMIO file = BlkOpen(id, 16);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAll(file), "named data");
    EXPECT_EQ(BlkClose(file), 1);

    const BlockId missing = BlkAddFileName((folder_.path() + "\\missing.dat").c_str());
    // Adding a name does not look for the file; that it is missing shows only when its size is
    // asked for or it is opened.
    ASSERT_NE(missing, 0u);
    EXPECT_EQ(BlkGetSize(missing), -1);
    EXPECT_EQ(BlkOpen(missing, 0), nullptr);

    EXPECT_EQ(BlkAddFileName(""), 0u);
    EXPECT_EQ(BlkAddFileName(nullptr), 0u);
    // Unlike a temporary file, a named one must survive the last release of its entry.
    EXPECT_EQ(BlkRelease(id), 1);
    EXPECT_EQ(testfiles::ReadText(path), "named data") << "a named file is the caller's";
}

TEST_F(BlockStore, MemoryAndOpenFileEntries) {
    ASSERT_EQ(BlkStoreInit(), 1);
    char memory[64] = "memory block";
    const BlockId block = BlkAddMemory(12, memory, 34);
    ASSERT_NE(block, 0u);
    // Memory has no file handle to give; callers that accept both kinds use BlkOpenOrGetMemory.
    EXPECT_EQ(BlkOpen(block, 0), nullptr);
    DWORD offset = 0;
    int isFile = 7;
    // The pointer comes back exactly as it was given, with the offset of 12 apart from it, so the
    // caller has to add the two.
    EXPECT_EQ(BlkOpenOrGetMemory(block, 0, &offset, &isFile), memory);
    EXPECT_EQ(offset, 12u);
    EXPECT_EQ(isFile, 0);
    EXPECT_EQ(BlkGetSize(block), 34);
    char name[16];
    EXPECT_EQ(BlkGetFileName(block, name, sizeof name), 0);
    EXPECT_EQ(BlkCreateView(block, 1, 2), 0u) << "no views of memory";
    EXPECT_EQ(BlkAddMemory(0, nullptr, 4), 0u);

    const std::string path = folder_.path() + "\\open.dat";
    const std::string data = Bytes(3000, 1);
    testfiles::WriteText(path, data);
    char mutablePath[MAX_PATH];
    // mmioOpenA takes a pointer to changeable text, so the name is copied into a buffer first.
    std::strcpy(mutablePath, path.c_str());
    HMMIO callers = mmioOpenA(mutablePath, nullptr, MMIO_READ | MMIO_ALLOCBUF);
    ASSERT_NE(callers, nullptr);
    const BlockId open = BlkAddMmio(callers);
    ASSERT_NE(open, 0u);
    EXPECT_EQ(BlkGetSize(open), 3000);
    EXPECT_EQ(BlkOpen(open, 1), nullptr);
    // The offset may be left out. isFile tells how to treat the result: 1 means a file handle that
    // needs BlkClose, 0 a pointer to memory.
    HMMIO file = static_cast<HMMIO>(BlkOpenOrGetMemory(open, 0, nullptr, &isFile));
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(isFile, 1);
    EXPECT_EQ(ReadAll(file), data);
    EXPECT_EQ(BlkClose(file), 1);
    EXPECT_EQ(BlkRelease(open), 1);
    // The caller's file is still open and usable.
    EXPECT_EQ(mmioSeek(callers, 10, SEEK_SET), 10);
    char c = 0;
    EXPECT_EQ(mmioRead(callers, &c, 1), 1);
    EXPECT_EQ(c, data[10]);
    // The store does not close a file it was only lent, so this remains the test's task.
    mmioClose(callers, 0);
    EXPECT_EQ(BlkAddMmio(nullptr), 0u);
}

/* ---- Views ----------------------------------------------------------------------------- */

TEST_F(BlockStore, ViewsReadAndSeekInsideTheirWindow) {
    ASSERT_EQ(BlkStoreInit(), 1);
    const std::string data = Bytes(1000, 3);
    const std::string path = folder_.path() + "\\source.dat";
    testfiles::WriteText(path, data);
    char mutablePath[MAX_PATH];
    std::strcpy(mutablePath, path.c_str());
    HMMIO callers = mmioOpenA(mutablePath, nullptr, MMIO_READ);
    ASSERT_NE(callers, nullptr);

    struct Case {
        const char *label;
        BlockId source;
    };
    // Each kind of entry that can carry a view goes through the same checks; memory, the remaining
    // kind, refuses views.
    const Case cases[] = {
        {"temporary file", TempWith(data)},
        {"named file", BlkAddFileName(path.c_str())},
        {"open file", BlkAddMmio(callers)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        ASSERT_NE(c.source, 0u);
        // Set before the view is made, so that the view has a value to show.
        ASSERT_EQ(BlkSetUserValue(c.source, 42), 1);
        // The view covers bytes 100 to 149 of the source; positions inside it count from 0 to 50.
        const BlockId view = BlkCreateView(c.source, 100, 50);
        ASSERT_NE(view, 0u);
        DWORD user = 0;
        EXPECT_EQ(BlkGetUserValue(view, &user), 1);
        EXPECT_EQ(user, 42u) << "the source's user value";
        EXPECT_EQ(BlkGetSize(view), 50) << "sizes of a view are its own";
        EXPECT_EQ(BlkGetSize(c.source), 1000);

        HMMIO file = BlkOpen(view, 0);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(BlkSeek(file, 0, SEEK_SET), 0);
        // Only for the open file does the test hold the underlying handle, so only there can it
        // see where a seek in the view really leads.
        if (c.source == cases[2].source) {
            EXPECT_EQ(mmioSeek(callers, 0, SEEK_CUR), 100) << "the underlying file is at the view's start";
        }
        char buffer[100];
        EXPECT_EQ(BlkRead(file, buffer, 80), 50) << "no further than the view's end";
        EXPECT_EQ(std::string(buffer, 50), data.substr(100, 50));
        EXPECT_EQ(BlkRead(file, buffer, 80), 0);
        EXPECT_EQ(BlkSeek(file, 0, SEEK_END), 50);
        // Ten bytes back from the end at 50 is position 40. Of the 20 bytes asked for next only 10
        // are left, and they come from 140 in the source.
        EXPECT_EQ(BlkSeek(file, -10, SEEK_END), 40);
        EXPECT_EQ(BlkRead(file, buffer, 20), 10);
        EXPECT_EQ(std::string(buffer, 10), data.substr(140, 10));
        EXPECT_EQ(BlkSeek(file, 5, SEEK_SET), 5);
        // From 5 on by 3 gives 8, which is byte 108 of the source.
        EXPECT_EQ(BlkSeek(file, 3, SEEK_CUR), 8);
        EXPECT_EQ(BlkRead(file, buffer, 2), 2);
        EXPECT_EQ(std::string(buffer, 2), data.substr(108, 2));
        // A position before the start of the view is refused, although the source does have bytes
        // there.
        EXPECT_EQ(BlkSeek(file, -1, SEEK_SET), -1);
        // The platform's own calls see the same file.
        EXPECT_EQ(mmioSeek(file, 10, SEEK_SET), 10);
        // From position 10 only 40 of the view's 50 bytes remain, so mmioRead stops at the same
        // end as BlkRead.
        EXPECT_EQ(mmioRead(file, buffer, 100), 40);
        EXPECT_EQ(std::string(buffer, 40), data.substr(110, 40));
        EXPECT_EQ(BlkClose(file), 1);

        // A view of a view starts at the sum of the offsets.
        const BlockId inner = BlkCreateView(view, 10, 20);
        ASSERT_NE(inner, 0u);
        file = BlkOpen(inner, 0);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(ReadAll(file), data.substr(110, 20));
        EXPECT_EQ(BlkClose(file), 1);

        // The source itself reads whole.
        file = BlkOpen(c.source, 0);
        ASSERT_NE(file, nullptr);
        // Reading through the views must not leave the source narrowed or standing at some other
        // position.
        EXPECT_EQ(ReadAll(file), data);
        EXPECT_EQ(BlkSeek(file, 0, SEEK_END), 1000);
        EXPECT_EQ(BlkClose(file), 1);
        // The views go before the next round; the sources stay until the store stops.
        BlkRelease(inner);
        BlkRelease(view);
    }
    mmioClose(callers, 0);
}

TEST_F(BlockStore, ReleasingAViewLeavesTheFileAndTheOwnerDeletesIt) {
    ASSERT_EQ(BlkStoreInit(), 1);
    const BlockId owner = TempWith(Bytes(200, 9));
    const BlockId view = BlkCreateView(owner, 10, 20);
    ASSERT_NE(view, 0u);
    const std::string path = FileName(owner);
    // A view has no file of its own and reports the name of its source.
    EXPECT_EQ(FileName(view), path);
    EXPECT_EQ(BlkRelease(view), 1);
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(BlkRelease(owner), 1);
    EXPECT_FALSE(Exists(path));
}

TEST_F(BlockStore, WritesThroughAViewStayInsideIt) {
    ASSERT_EQ(BlkStoreInit(), 1);
    const std::string data = Bytes(100, 5);
    const BlockId owner = TempWith(data);
    const BlockId view = BlkCreateView(owner, 10, 5);
    HMMIO file = BlkOpen(view, 1);
    ASSERT_NE(file, nullptr);
    // The view has room for 5 bytes, so only ABCDE can be written and FGH is lost.
    BlkWrite(file, "ABCDEFGH", 8);  // buffered: the loss shows when the buffer goes out
    EXPECT_EQ(BlkSeek(file, 0, SEEK_SET), -1) << "three bytes fell outside the view";
    EXPECT_EQ(BlkClose(file), 0);
    std::string expected = data;
    // Bytes 10 to 14 change. Byte 15, just behind the view, must keep its old value.
    expected.replace(10, 5, "ABCDE");
    EXPECT_EQ(testfiles::ReadText(FileName(owner)), expected);
}

/* ---- Full disks ------------------------------------------------------------------------- */

TEST_F(BlockStore, AFullDiskMovesTheFileToTheNextDirectory) {
    ASSERT_EQ(BlkStoreInit(), 1);
    ASSERT_EQ(BlkGetDirectoryCount(), 3);
    // The first number is the index of the directory and the second the bytes it may take, so
    // directory 1 has no limit here.
    BlkSetWriteLimitForTest(0, 10000);  // the temporary path's disk holds 10,000 bytes

    BlockId id = 0;
    // The size passed in is only an estimate; the test goes on to write 300 times as much.
    HMMIO file = BlkCreateTempFile(&id, 100);
    ASSERT_NE(file, nullptr);
    const std::string before = FileName(id);
    EXPECT_EQ(AsciiUpper(before), AsciiUpper(Tmp("~VK60001.TMP")));
    // Made while the file is still in the first directory. It covers bytes 9990 to 10009, so it
    // would show a loss or a shift at the place where the file was moved.
    const BlockId view = BlkCreateView(id, 9990, 20);  // across the point where the disk filled

    const std::string data = Bytes(30000, 11);
    // The first three writes make 9000 bytes and the fourth would pass the limit. The move happens
    // behind the open handle, so every write must still report success.
    for (int at = 0; at < 30000; at += 3000) {
        ASSERT_EQ(BlkWrite(file, data.data() + at, 3000), 3000) << at;
    }
    EXPECT_EQ(BlkClose(file), 1);

    const std::string after = FileName(id);
    // The next directory has no file of that name yet, so the digits stay the same.
    EXPECT_EQ(AsciiUpper(after), AsciiUpper(paths_ + "\\~VK60001.TMP"));
    EXPECT_FALSE(Exists(before)) << "the old file is deleted";
    EXPECT_EQ(testfiles::ReadText(after), data);
    EXPECT_EQ(BlkGetSize(id), 30000);

    // Views follow the file.
    EXPECT_EQ(FileName(view), after);
    file = BlkOpen(view, 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(ReadAll(file), data.substr(9990, 20));
    EXPECT_EQ(BlkClose(file), 1);

    // The moved file is still the entry's: written again, read, deleted at the end.
    file = BlkOpen(id, 1);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(BlkSeek(file, 0, SEEK_END), 30000);
    EXPECT_EQ(BlkWrite(file, "tail", 4), 4);
    EXPECT_EQ(BlkClose(file), 1);
    EXPECT_EQ(testfiles::ReadText(after), data + "tail");
    BlkRelease(view);
    BlkRelease(id);
    EXPECT_FALSE(Exists(after));
}

TEST_F(BlockStore, AFullDiskEverywhereReportsTheLostData) {
    ASSERT_EQ(BlkStoreInit(), 1);
    // With every directory limited to the same size, moving the file cannot help.
    for (int i = 0; i < BlkGetDirectoryCount(); ++i) BlkSetWriteLimitForTest(i, 10000);
    BlockId id = 0;
    HMMIO file = BlkCreateTempFile(&id, 100);
    ASSERT_NE(file, nullptr);
    const std::string data = Bytes(30000, 2);
    bool failed = false;
    // Because of the buffer the test does not say which write fails, only that one of them must;
    // the loop stops there.
    for (int at = 0; at < 30000 && !failed; at += 3000) failed = BlkWrite(file, data.data() + at, 3000) == -1;
    EXPECT_TRUE(failed) << "the loss is reported";
    // After a loss the close must not report success, so a caller that checks only the close still
    // learns of it.
    EXPECT_EQ(BlkClose(file), 0) << "not a clean close";
    const std::string name = FileName(id);
    EXPECT_EQ(AsciiUpper(name), AsciiUpper(Tmp("~VK60001.TMP"))) << "nowhere to move to";
    // The writes that failed and the tries at moving must not harm the 10,000 bytes already on the
    // disk.
    EXPECT_EQ(testfiles::ReadText(name), data.substr(0, 10000)) << "what fitted is intact";
    EXPECT_TRUE(StoreFiles(paths_).empty()) << "failed moves leave nothing behind";
}

/* ---- Threads --------------------------------------------------------------------------- */

TEST_F(BlockStore, ThreadsShareTheStore) {
    ASSERT_EQ(BlkStoreInit(), 1);
    // The threads only count what goes wrong, and the test checks the sum once they have all
    // ended.
    std::atomic<int> failures{0};
    // Each round goes through a whole life: make a file, write it, read it through a view and
    // release everything. The memory entry adds more traffic on the shared ids.
    auto work = [&failures](int seed) {
        for (int i = 0; i < 60; ++i) {
            const std::string data = Bytes(1500 + i, seed * 100 + i);
            BlockId id = 0;
            HMMIO file = BlkCreateTempFile(&id, 2000);
            if (!file ||
                BlkWrite(file, data.data(), static_cast<LONG>(data.size())) !=
                    static_cast<LONG>(data.size()) ||
                BlkClose(file) != 1) {
                ++failures;
                // Without a complete file the remaining steps would only repeat the same failure.
                continue;
            }
            char memory[4];
            const BlockId block = BlkAddMemory(0, memory, 4);
            const BlockId view = BlkCreateView(id, 100, 200);
            file = BlkOpen(view, 0);
            std::string back(200, '\0');
            // 300 bytes are asked for, but the view ends after 200, which must match the source
            // from byte 100 on.
            if (!block || !file || BlkRead(file, &back[0], 300) != 200 || back != data.substr(100, 200))
                ++failures;
            if (file) BlkClose(file);
            BlkRelease(view);
            BlkRelease(block);
            if (BlkRelease(id) != 1) ++failures;
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) threads.emplace_back(work, t + 1);
    // All threads must end before the count is read and before the fixture stops the store.
    for (std::thread &t : threads) t.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_TRUE(StoreFiles(tmp_).empty());
    // The smallest free id is handed out first, so getting 1 shows that no entry was left behind.
    EXPECT_EQ(TempWith("x"), 1u) << "every entry is gone";
}

/* ---- Two processes ----------------------------------------------------------------------- */

// Run by BlockStore.TwoProcessesAtOnce as a second process: holds two temporary
// files until told to stop.
TEST(BlockStoreChild, DISABLED_HoldsTemporaryFilesUntilTold) {
    // The variable is set only while the parent starts this process, so the test skips itself when
    // it is run in any other way.
    const std::string result = EnvOrEmpty("NORVA_BLKTEST_RESULT");
    if (result.empty()) GTEST_SKIP() << "only run as the second process of BlockStore.TwoProcessesAtOnce";
    testsupport::PrivateMachineRegistry machine;
    testfiles::ConfigDirValue registry;
    // The same settings folder and semaphore name as in the parent make this process a second
    // instance of one store; the temporary path comes with the inherited environment.
    ASSERT_TRUE(registry.Set(EnvOrEmpty("NORVA_BLKTEST_CONFIG")));
    CfgResetForTest();
    BlkSetSemaphoreNameForTest(EnvOrEmpty("NORVA_BLKTEST_SEMAPHORE").c_str());
    // Each side asks only for the rights it needs: this process sets the one event and waits for
    // the other.
    HANDLE ready = OpenEventA(EVENT_MODIFY_STATE, FALSE, EnvOrEmpty("NORVA_BLKTEST_READY").c_str());
    HANDLE done = OpenEventA(SYNCHRONIZE, FALSE, EnvOrEmpty("NORVA_BLKTEST_DONE").c_str());
    ASSERT_NE(ready, nullptr);
    ASSERT_NE(done, nullptr);

    ASSERT_EQ(BlkStoreInit(), 1);
    BlockId ids[2] = {};
    std::ostringstream out;
    // The result file holds the instance number and then the two file names, one to a line, in the
    // order in which the parent reads them.
    out << BlkGetInstance() << "\n";
    for (BlockId &id : ids) {
        HMMIO file = BlkCreateTempFile(&id, 10);
        ASSERT_NE(file, nullptr);
        EXPECT_EQ(BlkWrite(file, "child", 5), 5);
        EXPECT_EQ(BlkClose(file), 1);
        out << FileName(id) << "\n";
    }
    testfiles::WriteText(result, out.str());
    // Set only after the result file is complete, because the parent reads it as soon as it wakes.
    SetEvent(ready);
    // The files must stay alive while the parent looks at them. The time limit keeps this process
    // from waiting for ever if the parent has gone.
    EXPECT_EQ(WaitForSingleObject(done, 60000), WAIT_OBJECT_0);
    for (BlockId id : ids) BlkRelease(id);
    BlkStoreTerm();
    BlkSetSemaphoreNameForTest(nullptr);
    CloseHandle(ready);
    CloseHandle(done);
}

TEST_F(BlockStore, TwoProcessesAtOnceKeepTheirFilesApart) {
    // With Cleanup at 0 the first start clears up, and the value is still 0 when the second
    // process starts.
    WriteIni("[TempPaths]\r\n0=" + paths_ + "\r\nCleanup=0\r\n");
    ASSERT_EQ(BlkStoreInit(), 1);
    EXPECT_EQ(BlkGetInstance(), 0);
    const BlockId mine = TempWith("parent");
    const std::string myFile = FileName(mine);
    EXPECT_EQ(AsciiUpper(myFile), AsciiUpper(Tmp("~VK60001.TMP")));

    // The process id keeps the event names of two test runs at the same time apart.
    const std::string tag = std::to_string(GetCurrentProcessId());
    const std::string readyName = "NORVA BLKTEST READY " + tag, doneName = "NORVA BLKTEST DONE " + tag;
    // Both events are reset by hand and start unset, so a signal is not lost if it comes before
    // the other side waits. They must exist before the second process tries to open them.
    HANDLE ready = CreateEventA(nullptr, TRUE, FALSE, readyName.c_str());
    HANDLE done = CreateEventA(nullptr, TRUE, FALSE, doneName.c_str());
    ASSERT_NE(ready, nullptr);
    ASSERT_NE(done, nullptr);
    const std::string result = folder_.path() + "\\child.txt";
    const std::pair<const char *, std::string> env[] = {
        {"NORVA_BLKTEST_RESULT", result},        {"NORVA_BLKTEST_CONFIG", config_},
        {"NORVA_BLKTEST_SEMAPHORE", semaphore_}, {"NORVA_BLKTEST_READY", readyName},
        {"NORVA_BLKTEST_DONE", doneName},
    };
    for (const auto &e : env) SetEnvironmentVariableA(e.first, e.second.c_str());
    std::string command = testsupport::SelfChildCommand("BlockStoreChild.*");
    // Makes the log handle inheritable; without this the second process could not write its output
    // to it.
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    HANDLE log = CreateFileA("blockstore_child.log", GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                             0, nullptr);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdInput = nullptr;
    si.hStdOutput = si.hStdError = log;
    PROCESS_INFORMATION pi = {};
    const BOOL started =
        CreateProcessA(nullptr, &command[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr, &si, &pi);
    // The new process has its own copy of the environment by now, so the variables can go before a
    // check ends the test.
    for (const auto &e : env) SetEnvironmentVariableA(e.first, nullptr);
    // Only this process's handle is closed; the second process keeps the one it inherited.
    if (log != INVALID_HANDLE_VALUE) CloseHandle(log);
    ASSERT_TRUE(started);

    // Waiting for the process as well means that an early end is noticed at once and not after a
    // minute. If both are signalled, the lower index, ready, is reported.
    HANDLE waits[2] = {ready, pi.hProcess};
    const DWORD woke = WaitForMultipleObjects(2, waits, FALSE, 60000);
    ASSERT_EQ(woke, WAIT_OBJECT_0) << "the second process stopped early; see blockstore_child.log";

    // The second process is instance 1 with its own files.
    std::istringstream lines(testfiles::ReadText(result));
    std::string instance, first, second;
    std::getline(lines, instance);
    std::getline(lines, first);
    std::getline(lines, second);
    EXPECT_EQ(instance, "1");
    // Instance 1 with id 1 gives 0x1000 + 1 = 0x1001, so its names lie in another range than those
    // of instance 0.
    EXPECT_EQ(AsciiUpper(first), AsciiUpper(Tmp("~VK61001.TMP")));
    EXPECT_EQ(AsciiUpper(second), AsciiUpper(Tmp("~VK61002.TMP")));
    EXPECT_EQ(testfiles::ReadText(first), "child");
    // The second process started while Cleanup was 0, yet it must leave the parent's file alone
    // because it was not the first instance.
    EXPECT_EQ(testfiles::ReadText(myFile), "parent");

    // A first instance that starts while the other still runs (another session, say)
    // clears up stale files and spares the live ones.
    testfiles::WriteText(Tmp("~VK6beef.TMP"), "stale");
    BlkStoreTerm();
    EXPECT_FALSE(Exists(myFile));
    // Under another semaphore name the store cannot see the second process and takes itself for
    // the first instance. Only the fact that the other files are held open can then protect them.
    BlkSetSemaphoreNameForTest((semaphore_ + " elsewhere").c_str());
    // The clean stop just before set this to 1, which would leave out the clean-up that is to be
    // tested.
    ASSERT_TRUE(CfgSetTempCleanup(0));
    ASSERT_EQ(BlkStoreInit(), 1);
    EXPECT_EQ(BlkGetInstance(), 0);
    EXPECT_FALSE(Exists(Tmp("~VK6beef.TMP")));
    EXPECT_EQ(testfiles::ReadText(first), "child");
    EXPECT_EQ(testfiles::ReadText(second), "child");
    BlkStoreTerm();

    // Given only after all checks on the other process's files, since it deletes them when it goes
    // on.
    SetEvent(done);
    EXPECT_EQ(WaitForSingleObject(pi.hProcess, 60000), WAIT_OBJECT_0);
    // Starts at a value other than 0, so that a failed query does not pass for success. The exit
    // code also carries the checks that failed inside the second process.
    DWORD exitCode = ~0u;
    GetExitCodeProcess(pi.hProcess, &exitCode);
    EXPECT_EQ(exitCode, 0u) << "see blockstore_child.log";
    EXPECT_FALSE(Exists(first)) << "the second process deleted its files when it stopped";
    EXPECT_FALSE(Exists(second));
    // CreateProcessA hands out a thread handle along with the process handle, and both have to be
    // closed.
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    CloseHandle(ready);
    CloseHandle(done);
}

}  // namespace
