// File services and work directories: handle numbers, entries of every kind, views,
// seeks, moves, the disk-full move through seams, the work-directory list and the
// first/last-instance clean-up across two processes.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "testsupport/childrun.h"
#include "filters/filesvc.h"

namespace {

// The parent hands these three variables to the child process, which reads them back with getenv:
// the role it must play, the semaphore name both processes share, and the folder both use as TMP.
const char kChildRole[] = "FILESVC_TEST_ROLE";
const char kChildSemaphore[] = "FILESVC_TEST_SEMAPHORE";
const char kChildTemp[] = "FILESVC_TEST_TMP";

std::string Cwd() {
    char dir[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, dir);
    return dir;
}

bool Exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Deletes depth first, because RemoveDirectoryA only takes an empty folder. Nothing is reported: a
// folder that does not exist fails the search and then the removal without effect, so SetUp can
// call this before anything was created.
void RemoveTree(const std::string &dir) {
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::string name = found.cFileName;
            if (name == "." || name == "..") continue;
            const std::string path = dir + "\\" + name;
            // DeleteFileA refuses a read-only file, so the attributes are reset first. The test
            // for a folder below reads the attributes found by the search, not the ones set here.
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(path);
            else
                DeleteFileA(path.c_str());
        } while (FindNextFileA(h, &found));
        // An open search keeps a handle on the folder, so it is closed before the folder itself is
        // removed.
        FindClose(h);
    }
    RemoveDirectoryA(dir.c_str());
}

// Gives bare file names without the folder. With no match FindFirstFileA fails and the list stays
// empty, which the callers use as the answer "none left".
std::vector<std::string> Matching(const std::string &dir, const char *pattern) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE h = FindFirstFileA((dir + "\\" + pattern).c_str(), &found);
    if (h != INVALID_HANDLE_VALUE) {
        do names.push_back(found.cFileName);
        while (FindNextFileA(h, &found));
        FindClose(h);
    }
    return names;
}

// Binary mode keeps CR LF pairs and 0x1A bytes as they are, so the result can be compared byte for
// byte. A file that cannot be opened reads as an empty string.
std::string ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void Touch(const std::string &path) {
    std::ofstream out(path, std::ios::binary);
    out << "old";
}

// The configured temporary paths the list is built from.
std::vector<std::string> g_configured;
// Answers 0 for an index outside the list. Otherwise lstrcpynA cuts the path to size - 1
// characters and ends it with a null, and the length returned is that of the copy, not of the full
// path.
int Configured(int index, char *buffer, int size) {
    if (index < 0 || index >= static_cast<int>(g_configured.size())) return 0;
    lstrcpynA(buffer, g_configured[index].c_str(), size);
    return static_cast<int>(std::strlen(buffer));
}

// Free bytes by directory: the first directory can be made to report no room.
uint64_t g_firstRoom = 1ull << 40, g_otherRoom = 1ull << 40;
std::string g_firstDir;
// The comparison ignores case, as Windows paths do. Every folder other than g_firstDir gets
// g_otherRoom, so a test that changes TMP also has to change g_firstDir if it wants to steer that
// folder's room.
uint64_t FreeSpace(const char *dir) {
    return lstrcmpiA(dir, g_firstDir.c_str()) == 0 ? g_firstRoom : g_otherRoom;
}

// A write that fails once with a full disk after `g_partial` bytes.
int g_failNext = 0;
DWORD g_partial = 0;
// Stands in for WriteFile. The failure is used up by the call that reports it, so a retry goes
// through to the real WriteFile without the test stepping in.
BOOL Write(HANDLE file, const void *buffer, DWORD count, DWORD *written) {
    if (g_failNext) {
        g_failNext = 0;
        // With a count of 10 and g_partial of 3, three bytes really reach the file and *written
        // says 3, while the call still reports failure. The code under test has to carry on from
        // byte 3.
        const DWORD n = count < g_partial ? count : g_partial;
        WriteFile(file, buffer, n, written, nullptr);
        // Set after WriteFile, which could otherwise change the last error that the caller is
        // meant to see.
        SetLastError(ERROR_DISK_FULL);
        return FALSE;
    }
    return WriteFile(file, buffer, count, written, nullptr);
}

// The meaning of the numbers depends on the kind. A memory entry takes its address in value and
// its size in a; a temporary file takes the bytes it needs in value; a view takes the handle below
// it in value, the offset in a (low) and b (high), and the length in c. Everything else, the path
// included, is zero.
FileSvcRequest Request(uint16_t kind, uint32_t value = 0, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0) {
    FileSvcRequest r;
    std::memset(&r, 0, sizeof r);
    r.kind = kind;
    std::strcpy(r.name, "entry");
    r.u.value = value;
    r.u.sizeOrLow = a;
    r.u.offsetHigh = b;
    r.u.lengthLow = c;
    return r;
}

// Gives the handle number, or 0 on failure. The default disposition opens only what exists, so a
// test that makes a new named file passes CREATE_ALWAYS.
uint32_t Open(const FileSvcRequest &r, DWORD disposition = OPEN_EXISTING) {
    return FileSvcOpen(&r, GENERIC_READ | GENERIC_WRITE, 0, nullptr, disposition, 0, nullptr);
}

// Gives each test its own folder tree and a started service. The tree and the semaphore carry the
// process id, so test processes running side by side in one working directory share neither.
class FileSvc : public ::testing::Test {
protected:
    void SetUp() override {
        root_ = Cwd() + "\\fs" + std::to_string(GetCurrentProcessId());
        RemoveTree(root_);
        CreateDirectoryA(root_.c_str(), nullptr);
        temp_ = root_ + "\\tmp";
        configured_ = root_ + "\\cfg";
        CreateDirectoryA(temp_.c_str(), nullptr);
        CreateDirectoryA(configured_.c_str(), nullptr);
        SetEnvironmentVariableA("TMP", temp_.c_str());
        // The globals keep their values between tests, so each one is set afresh here. TMP, the
        // list sources and the seams are all in place before FileSvcInit runs at the end.
        g_configured = {configured_};
        g_firstDir = temp_;
        g_firstRoom = g_otherRoom = 1ull << 40;
        TempDirsSetConfiguredProc(Configured);
        TempDirsSetFreeSpaceProc(FreeSpace);
        FileSvcSetWriteProc(Write);
        FileSvcSetSemaphoreName(("NorvaFileSvcTest" + std::to_string(GetCurrentProcessId())).c_str());
        // Noted before the service starts, so that a folder which was there already does not fail
        // the check in TearDown.
        rootHadWorkFolder_ = Exists("C:\\~VKXTEMP");
        ASSERT_EQ(FileSvcInit(), 1);
    }
    void TearDown() override {
        // The service ends while the seams are still set; only then are they put back to null and
        // the tree deleted.
        FileSvcTerm();
        EXPECT_EQ(Exists("C:\\~VKXTEMP"), rootHadWorkFolder_) << "a drive root was touched";
        TempDirsSetConfiguredProc(nullptr);
        TempDirsSetFreeSpaceProc(nullptr);
        FileSvcSetWriteProc(nullptr);
        RemoveTree(root_);
    }
    std::string root_, temp_, configured_;
    bool rootHadWorkFolder_ = false;
};

TEST_F(FileSvc, WorkDirectoriesAreTheTempFolderThenConfiguredPaths) {
    ASSERT_EQ(TempDirsCount(), 2);
    char path[260];
    ASSERT_TRUE(TempDirsPath(0, path));
    EXPECT_STREQ(path, temp_.c_str());
    // A configured path is not used directly: its work folder is a subfolder, made when the list
    // is built. The TMP folder at index 0 is used as it stands.
    ASSERT_TRUE(TempDirsPath(1, path));
    EXPECT_EQ(std::string(path), configured_ + "\\~VKXTEMP");
    EXPECT_TRUE(GetFileAttributesA(path) & FILE_ATTRIBUTE_DIRECTORY);
}

TEST_F(FileSvc, HandleNumbersAreTheSmallestFree) {
    static uint8_t block[64];
    const FileSvcRequest memory = Request(FILESVC_MEMORY, reinterpret_cast<uintptr_t>(block), sizeof block);
    EXPECT_EQ(Open(memory), 1u);
    EXPECT_EQ(Open(memory), 2u);
    EXPECT_EQ(Open(memory), 3u);
    EXPECT_EQ(FileSvcClose(2), 1);
    // With 1 and 3 still open, the gap at 2 is filled before 4 is used. A number can therefore
    // come to mean another entry once it was closed.
    EXPECT_EQ(Open(memory), 2u);

    // 9 was never given out, and 0 is the failure value of an open, so neither can name an entry.
    struct { uint32_t number; DWORD reason; } unknown[] = {{9, ERROR_INVALID_HANDLE}, {0, ERROR_INVALID_HANDLE}};
    for (auto &u : unknown) {
        SetLastError(0);
        EXPECT_EQ(FileSvcClose(u.number), 0);
        EXPECT_EQ(GetLastError(), u.reason);
    }
    SetLastError(0);
    EXPECT_EQ(Open(Request(7)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
    SetLastError(0);
    // A view needs an open entry below it, and 40 is none. The error names the handle, unlike the
    // unknown kind 7 above, which is a bad parameter.
    EXPECT_EQ(Open(Request(FILESVC_VIEW, 40, 0, 0, 10)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
    for (uint32_t n = 1; n <= 3; ++n) EXPECT_EQ(FileSvcClose(n), 1);
}

TEST_F(FileSvc, MemoryEntrySeeksAndWrites) {
    uint8_t block[100] = {};
    const uint32_t h = Open(Request(FILESVC_MEMORY, reinterpret_cast<uintptr_t>(block), sizeof block));
    ASSERT_NE(h, 0u);
    // Positions run from 0 to 99 for 100 bytes, and FILE_END counts from the last byte: 0 gives 99
    // and -10 gives 89. The rows build on each other: from 89, a move of -89 reaches 0, then 50
    // reaches 50, and 50 more would be 100 and fails. Method 7 does not exist.
    struct Case { LONG distance; DWORD method; DWORD expected; } cases[] = {
        {0, FILE_BEGIN, 0},        {99, FILE_BEGIN, 99},     {100, FILE_BEGIN, 0xFFFFFFFF},
        {-1, FILE_BEGIN, 0xFFFFFFFF}, {0, FILE_END, 99},     {-10, FILE_END, 89},
        {1, FILE_END, 0xFFFFFFFF}, {-89, FILE_CURRENT, 0},   {-1, FILE_CURRENT, 0xFFFFFFFF},
        {50, FILE_CURRENT, 50},    {50, FILE_CURRENT, 0xFFFFFFFF}, {3, 7, 0xFFFFFFFF},
    };
    DWORD position = 0;
    for (const Case &c : cases) {
        SetLastError(0);
        const DWORD got = FileSvcSeek(h, c.distance, nullptr, c.method);
        EXPECT_EQ(got, c.expected) << c.distance << " " << c.method;
        if (got == 0xFFFFFFFF) {
            EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_SEEK));
            // A move of 0 from the current position only reads it, which shows that the refused
            // seek changed nothing.
            EXPECT_EQ(FileSvcSeek(h, 0, nullptr, FILE_CURRENT), position) << "a failed seek moved";
        } else {
            position = got;
        }
    }
    ASSERT_EQ(FileSvcSeek(h, 95, nullptr, FILE_BEGIN), 95u);
    DWORD written = 0;
    const char ten[] = "0123456789";
    EXPECT_EQ(FileSvcWrite(h, ten, 10, &written), 1);
    // From position 95 only five of the ten bytes fit. The write still answers 1, so a caller has
    // to look at the written count to notice the cut.
    EXPECT_EQ(written, 5u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(block) + 95, 5), "01234");
    EXPECT_EQ(FileSvcClose(h), 1);
}

TEST_F(FileSvc, ViewWritesIntoItsFileAndLeavesItsPosition) {
    const uint32_t file = Open(Request(FILESVC_TEMP, 4096));
    ASSERT_NE(file, 0u);
    std::string body(2000, '.');
    DWORD written = 0;
    ASSERT_EQ(FileSvcWrite(file, body.data(), 2000, &written), 1);
    const uint32_t view = Open(Request(FILESVC_VIEW, file, 1000, 0, 50));
    ASSERT_NE(view, 0u);
    // A view of the view at 10 lands at 1010 of the file.
    const uint32_t inner = Open(Request(FILESVC_VIEW, view, 10, 0, 5));
    ASSERT_NE(inner, 0u);
    const std::string x(80, 'X');
    // The view covers bytes 1000 to 1049 of the file, so 80 bytes are cut to 50. The inner view
    // then overwrites 1010 to 1014, so the order of the two writes decides the final content.
    ASSERT_EQ(FileSvcWrite(view, x.data(), 80, &written), 1);
    EXPECT_EQ(written, 50u);
    ASSERT_EQ(FileSvcWrite(inner, "abcdefgh", 8, &written), 1);
    EXPECT_EQ(written, 5u);
    // The file's own position stays where the 2000-byte write left it, although two views have
    // written further up in the same file.
    EXPECT_EQ(FileSvcSeek(file, 0, nullptr, FILE_CURRENT), 2000u);

    char path[260];
    ASSERT_EQ(FileSvcGetPathName(view, path, sizeof path), 1) << "a view answers for its file";
    // rfind with a start of 0 can only match at the front, so a result of 0 means "starts with".
    EXPECT_EQ(std::string(path).rfind(temp_ + "\\~V6", 0), 0u) << path;
    char cut[8];
    // A buffer of 8 takes seven characters and the null. The call cuts the path and still answers
    // 1.
    ASSERT_EQ(FileSvcGetPathName(file, cut, sizeof cut), 1);
    EXPECT_EQ(std::string(cut), std::string(path, 7));

    const std::string kept = root_ + "\\kept.bin";
    EXPECT_EQ(FileSvcClose(inner), 1);
    EXPECT_EQ(FileSvcClose(view), 1);
    ASSERT_EQ(FileSvcMove(file, kept.c_str()), 1);
    EXPECT_FALSE(Exists(path));
    std::string expected = body;
    // Repeats the two writes in their order. Both replacements keep the length, so the file must
    // still be 2000 bytes long.
    expected.replace(1000, 50, x.substr(0, 50));
    expected.replace(1010, 5, "abcde");
    EXPECT_EQ(ReadAll(kept), expected);
    SetLastError(0);
    // A successful move takes the entry away along with its file, so the handle number must not be
    // closed afterwards.
    EXPECT_EQ(FileSvcClose(file), 0) << "a moved entry is gone";
}

TEST_F(FileSvc, MoveRefusesOtherKindsAndEntriesInUse) {
    const std::string named = root_ + "\\named.bin";
    FileSvcRequest r = Request(FILESVC_NAMED);
    std::strcpy(r.path, named.c_str());
    const uint32_t n = Open(r, CREATE_ALWAYS);
    ASSERT_NE(n, 0u);
    SetLastError(0);
    EXPECT_EQ(FileSvcMove(n, (root_ + "\\moved.bin").c_str()), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));

    const uint32_t t = Open(Request(FILESVC_TEMP, 10));
    ASSERT_NE(t, 0u);
    // The result is the new use count. While it is 2 the move is refused, and it takes two closes
    // to end the entry.
    EXPECT_EQ(FileSvcAddUse(t), 2u);
    SetLastError(0);
    EXPECT_EQ(FileSvcMove(t, (root_ + "\\moved.bin").c_str()), 0);
    EXPECT_EQ(GetLastError(), 1316u);
    EXPECT_EQ(FileSvcClose(t), 1);  // drops the second use
    char path[260];
    ASSERT_EQ(FileSvcGetPathName(t, path, sizeof path), 1);
    EXPECT_TRUE(Exists(path));
    EXPECT_EQ(FileSvcClose(t), 1);
    EXPECT_FALSE(Exists(path)) << "closing a temporary file deletes it";
    EXPECT_EQ(FileSvcClose(n), 1);
    // Unlike the temporary file, a named file outlives its entry; TearDown removes it with the
    // tree.
    EXPECT_TRUE(Exists(named));
}

TEST_F(FileSvc, FullDiskMovesTheTemporaryFile) {
    const uint32_t h = Open(Request(FILESVC_TEMP, 100));
    ASSERT_NE(h, 0u);
    char before[260];
    ASSERT_EQ(FileSvcGetPathName(h, before, sizeof before), 1);
    ASSERT_EQ(std::string(before).rfind(temp_, 0), 0u);
    DWORD written = 0;
    ASSERT_EQ(FileSvcWrite(h, "head-", 5, &written), 1);

    // The first directory fills up in the middle of a write.
    g_firstRoom = 0;
    g_failNext = 1;
    g_partial = 3;
    const std::string rest = "0123456789";
    ASSERT_EQ(FileSvcWrite(h, rest.data(), 10, &written), 1);
    EXPECT_EQ(written, 10u) << "one write covers both parts";
    char after[260];
    ASSERT_EQ(FileSvcGetPathName(h, after, sizeof after), 1);
    EXPECT_EQ(std::string(after).rfind(configured_ + "\\~VKXTEMP\\~V6", 0), 0u) << after;
    EXPECT_FALSE(Exists(before));
    // 5 bytes of "head-" and 10 of the second write. "012" was written before the failure and
    // "3456789" after the move, and the position follows the file to its new place.
    EXPECT_EQ(FileSvcSeek(h, 0, nullptr, FILE_CURRENT), 15u);

    // No room anywhere: the write fails with 112 and the file stays.
    g_otherRoom = 0;
    g_failNext = 1;
    // Nothing at all is written before this failure, so the file keeps its 15 bytes for the
    // comparison at the end.
    g_partial = 0;
    SetLastError(0);
    EXPECT_EQ(FileSvcWrite(h, "zz", 2, &written), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    char still[260];
    ASSERT_EQ(FileSvcGetPathName(h, still, sizeof still), 1);
    EXPECT_STREQ(still, after);

    const std::string kept = root_ + "\\full.bin";
    ASSERT_EQ(FileSvcMove(h, kept.c_str()), 1);
    // The content proves that the part written before the move was copied, neither lost nor
    // written twice.
    EXPECT_EQ(ReadAll(kept), "head-" + rest);
}

TEST_F(FileSvc, DirectorySearchUsesSixtyFourBitRoom) {
    char path[260];
    g_firstRoom = 5ull << 30;  // 5 GiB: beyond any 32-bit product
    // The second argument holds the high 32 bits of the size, so 1 means 4 GiB, which fits into 5
    // GiB, and 2 means 8 GiB, which does not. Cut to 32 bits, 5 GiB would look like 1 GiB.
    ASSERT_EQ(TempDirFind(0, 1, path), 1);  // 4 GiB needed
    EXPECT_STREQ(path, temp_.c_str());
    ASSERT_EQ(TempDirFind(0, 2, path), 1);  // 8 GiB: only the other one
    EXPECT_EQ(std::string(path), configured_ + "\\~VKXTEMP");
}

TEST_F(FileSvc, DirectoryWithMoreAttributesIsStillADirectory) {
    // A dot folder reads as hidden here; the archive bit is tried as well.
    const std::string dotted = root_ + "\\.work";
    ASSERT_TRUE(CreateDirectoryA(dotted.c_str(), nullptr));
    SetFileAttributesA(dotted.c_str(), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_ARCHIVE);
    const DWORD attributes = GetFileAttributesA(dotted.c_str());
    // With the directory bit alone the case would prove nothing, so it is skipped rather than
    // passed.
    if (attributes == FILE_ATTRIBUTE_DIRECTORY) GTEST_SKIP() << "no folder here carries another attribute bit";
    SetEnvironmentVariableA("TMP", dotted.c_str());
    // The list from SetUp still holds the old TMP folder, so it has to be freed and built again to
    // take in the new one.
    TempDirsFree();
    ASSERT_EQ(TempDirsInit(0), 1);
    g_firstDir = dotted;
    char path[260];
    ASSERT_EQ(TempDirFind(10, 0, path), 1);
    EXPECT_STREQ(path, dotted.c_str()) << std::hex << attributes;
}

TEST_F(FileSvc, VanishedWorkFolderIsRebuiltOnce) {
    char path[260];
    // Rules out the TMP folder, so the search depends on the work folder that is deleted next.
    g_firstRoom = 0;
    const std::string work = configured_ + "\\~VKXTEMP";
    ASSERT_TRUE(RemoveDirectoryA(work.c_str()));
    ASSERT_EQ(TempDirFind(10, 0, path), 1);
    EXPECT_EQ(std::string(path), work);
    EXPECT_TRUE(Exists(work)) << "the rebuilt list made it again";

    // The configured path itself gone: the rebuilt list has no work folder, and the
    // search ends.
    RemoveTree(configured_);
    EXPECT_EQ(TempDirFind(10, 0, path), 0);
    SetLastError(0);
    EXPECT_EQ(Open(Request(FILESVC_TEMP, 10)), 0u);
    // A missing folder is reported the same way as a lack of room: the caller only learns that no
    // directory could take the file.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
}

TEST_F(FileSvc, MoreThanAnyDriveHasFailsWith112) {
    g_firstRoom = g_otherRoom = 1000;
    SetLastError(0);
    EXPECT_EQ(Open(Request(FILESVC_TEMP, 5000)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_DISK_FULL));
    char path[260];
    SetLastError(0);
    // The same search without an entry: 5000 bytes fit nowhere when both directories report 1000,
    // while 500 fit in the first.
    EXPECT_EQ(FileSvcGetTempDirectory(path, sizeof path, 5000), 0);
    EXPECT_EQ(FileSvcGetTempDirectory(path, sizeof path, 500), 1);
    EXPECT_STREQ(path, temp_.c_str());
}

// ---- Two instances ------------------------------------------------------------------

bool IsChild(const char *role) {
    const char *value = getenv(kChildRole);
    return value && std::strcmp(value, role) == 0;
}

// The second instance: it starts after the first and ends before it, leaving a
// temporary file behind and the stray file of an earlier run untouched.
TEST(FileSvcChild, DISABLED_SecondInstanceLeavesFiles) {
    if (!IsChild("second")) GTEST_SKIP() << "runs only as the child of FileSvcInstances";
    SetEnvironmentVariableA("TMP", getenv(kChildTemp));
    TempDirsSetConfiguredProc(Configured);
    // The shared name is how the two processes can know of each other, so it must be set before
    // FileSvcInit.
    FileSvcSetSemaphoreName(getenv(kChildSemaphore));
    ASSERT_EQ(FileSvcInit(), 1);
    const uint32_t h = Open(Request(FILESVC_TEMP, 10));
    ASSERT_NE(h, 0u);
    DWORD written;
    ASSERT_EQ(FileSvcWrite(h, "child", 5, &written), 1);
    EXPECT_EQ(FileSvcTerm(), 1);  // the entry stays open: the process end closes it
}

TEST(FileSvcInstances, FirstToEndLeavesFilesLastDeletesThem) {
    const std::string dir = Cwd() + "\\inst" + std::to_string(GetCurrentProcessId());
    RemoveTree(dir);
    ASSERT_TRUE(CreateDirectoryA(dir.c_str(), nullptr));
    const std::string semaphore = "NorvaFileSvcInstances" + std::to_string(GetCurrentProcessId());
    SetEnvironmentVariableA("TMP", dir.c_str());
    // Clears paths left by earlier tests, so no configured folder joins the list and dir is the
    // one the clean-up is checked in.
    g_configured.clear();
    TempDirsSetConfiguredProc(Configured);
    FileSvcSetSemaphoreName(semaphore.c_str());

    // One name matches the service's own temporary files and the other only shares the extension,
    // so the clean-up must go by the prefix too.
    Touch(dir + "\\~V6OLD1.TMP");
    Touch(dir + "\\keep.TMP");
    ASSERT_EQ(FileSvcInit(), 1);
    EXPECT_FALSE(Exists(dir + "\\~V6OLD1.TMP")) << "the first instance deletes leftovers";
    EXPECT_TRUE(Exists(dir + "\\keep.TMP"));

    // Made after the first start, so only the child's start or end could delete it before this
    // process ends.
    Touch(dir + "\\~V6OLD2.TMP");
    const DWORD code = testsupport::RunSelfChild("FileSvcChild.DISABLED_SecondInstanceLeavesFiles",
                                                 {{kChildRole, "second"}, {kChildSemaphore, semaphore},
                                                  {kChildTemp, dir}});
    SetEnvironmentVariableA("TMP", dir.c_str());
    EXPECT_EQ(code, 0u);
    EXPECT_TRUE(Exists(dir + "\\~V6OLD2.TMP")) << "a second instance deletes nothing at start";
    // The two are ~V6OLD2.TMP and the file the child left. The child ended its service while this
    // one was still running, so it was not the last and deleted neither.
    const auto left = Matching(dir, "~V6*.TMP");
    EXPECT_EQ(left.size(), 2u) << "the child's file stays while this instance runs";

    EXPECT_EQ(FileSvcTerm(), 1);
    EXPECT_TRUE(Matching(dir, "~V6*.TMP").empty()) << "the last instance deletes them";
    EXPECT_TRUE(Exists(dir + "\\keep.TMP"));
    TempDirsSetConfiguredProc(nullptr);
    RemoveTree(dir);
}

}  // namespace
