// Files: CFile over the system's files, CMemFile and CSharedFile in memory, and
// COleStreamFile over OLE streams.
#include <gtest/gtest.h>
#include <objbase.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "classlib/core/clscore.h"

namespace {

// Reduces the outcome of a call to one number for EXPECT_EQ: the m_cause of a CFileException, -1
// when nothing is thrown, -2 for an exception of another type. CFile::Remove fits the parameter
// directly.
int FileCause(void (*f)(const char *), const char *arg) {
    try {
        f(arg);
    } catch (CFileException &e) {
        return e.m_cause;
    } catch (...) {
        return -2;
    }
    return -1;
}

// Same mapping as FileCause, but for a callable of any type, so that a lambda can capture the file
// under test; a capturing lambda does not convert to a function pointer.
template <class F>
int FileCauseOf(F f) {
    try {
        f();
    } catch (CFileException &e) {
        return e.m_cause;
    } catch (...) {
        return -2;
    }
    return -1;
}

// Returns the whole content whatever the current position is, and leaves the position behind the
// last byte read. Tests that go on using the file have to reckon with that move.
std::string ReadBack(CFile &f) {
    std::string s(f.GetLength(), '\0');
    f.SeekToBegin();
    // An empty file skips the read, and a short read shortens the string, so missing bytes show up
    // as a mismatch instead of as padding.
    if (!s.empty()) s.resize(f.Read(&s[0], static_cast<UINT>(s.size())));
    return s;
}

// The blocks work on one file in turn, each starting from the bytes the previous one left. The
// inner scopes matter: the CFile destructor has to close the file before the next open, rename or
// removal.
TEST(File, WriteSeekReadAndLength) {
    const char *path = "plain.bin";
    {
        CFile f(path, CFile::modeCreate | CFile::modeReadWrite);
        EXPECT_EQ(f.GetFilePath(), path);
        EXPECT_EQ(f.GetFileName(), path);
        f.Write("hello world", 11);
        EXPECT_EQ(f.GetPosition(), 11u);
        EXPECT_EQ(f.GetLength(), 11u);
        // Five back from the end of 11 bytes is offset 6, the "w" of "world"; Seek answers the new
        // absolute position.
        EXPECT_EQ(f.Seek(-5, CFile::end), 6);
        // Zero-filled, because Read adds no terminator and EXPECT_STREQ needs one after the five
        // bytes.
        char buf[16] = {};
        EXPECT_EQ(f.Read(buf, sizeof buf), 5u) << "fewer bytes only at the end";
        EXPECT_STREQ(buf, "world");
        EXPECT_EQ(f.Read(buf, sizeof buf), 0u);
        f.SetLength(5);
        EXPECT_EQ(ReadBack(f), "hello");
        // Growing from 5 to 8 bytes appends three zeros. The expected string is given its length,
        // since a plain literal would end at the first zero.
        f.SetLength(8);
        EXPECT_EQ(ReadBack(f), std::string("hello\0\0\0", 8));
        EXPECT_EQ(FileCauseOf([&] { f.Seek(-1, CFile::begin); }), CFileException::badSeek);
        f.Close();
        // The object outlives its file: after Close a read has to throw invalidFile, not answer 0
        // as it does at the end of the data.
        EXPECT_EQ(FileCauseOf([&] {
                      char c;
                      f.Read(&c, 1);
                  }),
                  CFileException::invalidFile);
    }
    {
        CFile f;
        // modeNoTruncate keeps the 8 bytes that modeCreate alone would discard; the "!" added at
        // the end makes the 9 bytes read back below.
        ASSERT_TRUE(f.Open(path, CFile::modeCreate | CFile::modeNoTruncate | CFile::modeWrite));
        EXPECT_EQ(f.GetLength(), 8u) << "no truncation asked";
        f.SeekToEnd();
        f.Write("!", 1);
    }
    {
        CFile f(path, CFile::modeRead);
        EXPECT_EQ(ReadBack(f), std::string("hello\0\0\0!", 9));
    }
    CFile::Rename(path, "renamed.bin");
    EXPECT_EQ(GetFileAttributesA(path), INVALID_FILE_ATTRIBUTES);
    CFile::Remove("renamed.bin");
    // The second removal fails with fileNotFound, which also proves that the first one worked.
    EXPECT_EQ(FileCause(CFile::Remove, "renamed.bin"), CFileException::fileNotFound);
}

// Open reports failure by returning FALSE and filling an optional record, whereas the constructor
// has no result to return and throws. The same CFile is tried again after each failed Open.
TEST(File, OpenFailuresReportTheirCause) {
    CFileException error;
    CFile f;
    EXPECT_FALSE(f.Open("missing.bin", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::fileNotFound);
    EXPECT_EQ(error.m_lOsError, ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(error.m_strFileName, "missing.bin");
    // A missing folder gives badPath, a missing file in an existing folder fileNotFound.
    EXPECT_FALSE(f.Open("no_such_dir\\x.bin", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::badPath);
    EXPECT_FALSE(f.Open("missing.bin", CFile::modeRead)) << "no error record needed";
    try {
        CFile thrown("missing.bin", CFile::modeRead);
        ADD_FAILURE() << "opened a missing file";
    } catch (CFileException &e) {
        EXPECT_EQ(e.m_cause, CFileException::fileNotFound);
    }

    // A folder cannot be opened as a file. (A read-only attribute would not do here:
    // the tests run with rights that write through it.)
    CreateDirectoryA("a_folder", nullptr);
    EXPECT_FALSE(f.Open("a_folder", CFile::modeRead, &error));
    EXPECT_EQ(error.m_cause, CFileException::accessDenied);
    RemoveDirectoryA("a_folder");
}

// Each row opens the file a second time while the first is still open. Windows checks both
// directions: the access of the second against the sharing of the first, and the reverse.
TEST(File, SharingModesAreHonoured) {
    const char *path = "shared.bin";
    struct Case {
        const char *label;
        UINT first, second;
        bool secondOpens;
    };
    const Case cases[] = {
        {"exclusive keeps readers out", CFile::modeReadWrite | CFile::shareExclusive, CFile::modeRead, false},
        {"deny write lets readers in", CFile::modeRead | CFile::shareDenyWrite,
         CFile::modeRead | CFile::shareDenyWrite, true},
        {"deny write keeps writers out", CFile::modeRead | CFile::shareDenyWrite,
         CFile::modeWrite | CFile::shareDenyNone, false},
        {"deny none lets everyone in", CFile::modeReadWrite | CFile::shareDenyNone,
         CFile::modeReadWrite | CFile::shareDenyNone, true},
    };
    { CFile w(path, CFile::modeCreate | CFile::modeWrite); }
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Both files live inside the loop body, so their destructors close them before the next
        // row and before the final Remove.
        CFile first;
        ASSERT_TRUE(first.Open(path, c.first));
        CFile second;
        CFileException error;
        EXPECT_EQ(second.Open(path, c.second, &error) != FALSE, c.secondOpens);
        if (!c.secondOpens) {
            EXPECT_EQ(error.m_cause, CFileException::sharingViolation);
        }
    }
    CFile::Remove(path);
}

// The buffer grows to the next multiple of the step while the length counts bytes: 1 byte takes
// 1024, 1025 bytes take 2048, and 251 bytes with a step of 100 take 300.
TEST(MemFile, GrowsInStepsAndReadsZeroWhereNothingWasWritten) {
    CMemFile f;
    EXPECT_EQ(f.GetGrowBytes(), 1024u);
    f.Write("a", 1);
    EXPECT_EQ(f.GetBufferSize(), 1024u);
    std::string block(1024, 'b');
    f.Write(block.data(), 1024);
    EXPECT_EQ(f.GetBufferSize(), 2048u);
    EXPECT_EQ(f.GetLength(), 1025u);

    CMemFile g(100);
    g.Seek(250, CFile::begin);  // past the end: the gap reads as zeros
    g.Write("z", 1);
    EXPECT_EQ(g.GetBufferSize(), 300u);
    EXPECT_EQ(g.GetLength(), 251u);
    std::string all = ReadBack(g);
    EXPECT_EQ(all, std::string(250, '\0') + "z");
    // ReadBack left the position at 251, beyond the new end, so the cut has to pull it back to 10.
    g.SetLength(10);
    EXPECT_EQ(g.GetPosition(), 10u) << "clipped to the new length";
    g.SetLength(20);
    EXPECT_EQ(ReadBack(g), std::string(20, '\0'));
    // 21 back from the end of 20 bytes would be offset -1.
    EXPECT_EQ(FileCauseOf([&] { g.Seek(-21, CFile::end); }), CFileException::badSeek);
    EXPECT_EQ(g.GetPosition(), 20u) << "a refused seek leaves the position";
    EXPECT_THROW(g.LockRange(0, 1), CNotSupportedException);
    CFileException error;
    // A memory file has no path to open, and the refusal comes as a FALSE result, not as an
    // exception.
    EXPECT_FALSE(g.Open("x", CFile::modeRead, &error));
}

TEST(MemFile, BorrowedBufferIsNeverFreedNorOutgrown) {
    BYTE buffer[8] = {'1', '2', '3', '4', '5', '6', '7', '8'};
    {
        // No grow step is given, so the capacity stays at 8 and the existing bytes count as
        // content. The scope ends before the comparison so that the destructor has run by then.
        CMemFile f(buffer, sizeof buffer);
        EXPECT_EQ(f.GetLength(), 8u);
        char got[8];
        EXPECT_EQ(f.Read(got, 4), 4u);
        EXPECT_EQ(std::memcmp(got, "1234", 4), 0);
        // Reading and writing share one position: after 4 bytes read, the two writes land at
        // offsets 4 and 6 and fill the buffer, so one more byte has no room.
        f.Write("ab", 2);
        f.Write("cd", 2);
        EXPECT_EQ(FileCauseOf([&] { f.Write("e", 1); }), CFileException::diskFull);
    }
    EXPECT_EQ(std::memcmp(buffer, "1234abcd", 8), 0) << "written in place and not freed";

    // Allocated with malloc because the file may reallocate it once attached with a grow step; the
    // block that Detach returns is released with free.
    BYTE *owned = static_cast<BYTE *>(std::malloc(4));
    std::memcpy(owned, "wxyz", 4);
    CMemFile g;
    g.Attach(owned, 4, 16);  // owned: may grow
    g.SeekToEnd();
    g.Write("!", 1);
    EXPECT_EQ(g.GetBufferSize(), 16u);
    // Taken before Detach, which resets the length to 0.
    DWORD length = g.GetLength();
    BYTE *taken = g.Detach();
    EXPECT_EQ(g.GetLength(), 0u);
    ASSERT_NE(taken, nullptr);
    EXPECT_EQ(length, 5u);
    EXPECT_EQ(std::memcmp(taken, "wxyz!", 5), 0);
    std::free(taken);
}

TEST(SharedFile, GlobalBlockGrowsAndIsHandedOver) {
    CSharedFile f;
    EXPECT_EQ(f.GetGrowBytes(), 4096u);
    f.Write("x", 1);
    EXPECT_EQ(f.GetBufferSize(), 4096u);
    std::string data(5000, 'd');
    f.Write(data.data(), 5000);
    EXPECT_EQ(f.GetBufferSize(), 8192u);
    // Detach passes ownership of the block to the caller and leaves the file empty.
    HGLOBAL h = f.Detach();
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(f.GetLength(), 0u);
    EXPECT_EQ(f.Detach(), nullptr) << "nothing left to hand over";
    // The system may round a global block up, so its size is checked against bounds: at least the
    // 5001 bytes written, but less than the 8192 allocated.
    EXPECT_GE(GlobalSize(h), 5001u);
    EXPECT_LT(GlobalSize(h), 8192u) << "the slack is cut off";
    BYTE *p = static_cast<BYTE *>(GlobalLock(h));
    ASSERT_NE(p, nullptr);
    EXPECT_NE(static_cast<void *>(p), static_cast<void *>(h)) << "a moveable block";
    EXPECT_EQ(p[0], 'x');
    EXPECT_EQ(p[5000], 'd');
    GlobalUnlock(h);

    CSharedFile fixed;
    // FALSE forbids growth. The length becomes the full GlobalSize, so a write at the end finds no
    // room.
    fixed.SetHandle(h, FALSE);  // the file owns the block now
    EXPECT_EQ(fixed.GetLength(), static_cast<DWORD>(GlobalSize(h)));
    char c = 0;
    fixed.Read(&c, 1);
    EXPECT_EQ(c, 'x');
    fixed.SeekToEnd();
    EXPECT_EQ(FileCauseOf([&] { fixed.Write("y", 1); }), CFileException::diskFull);

    HGLOBAL again = fixed.Detach();
    CSharedFile growing;
    // TRUE allows growth: at least 5001 bytes plus 5000 more pass the limit checked below.
    growing.SetHandle(again, TRUE);
    growing.SeekToEnd();
    growing.Write(data.data(), 5000);
    EXPECT_GE(growing.GetLength(), 10000u);
    growing.Close();  // frees the block
    EXPECT_EQ(growing.GetLength(), 0u);
}

TEST(OleStreamFile, ReadsWritesSeeksAndReleasesTheStream) {
    COleStreamFile f;
    ASSERT_TRUE(f.CreateMemoryStream());
    f.Write("stream data", 11);
    EXPECT_EQ(f.GetLength(), 11u);
    EXPECT_EQ(f.GetPosition(), 11u);
    // 11 minus 4 is offset 7, where "data" starts.
    EXPECT_EQ(f.Seek(-4, CFile::current), 7);
    char buf[16] = {};
    EXPECT_EQ(f.Read(buf, sizeof buf), 4u);
    EXPECT_STREQ(buf, "data");
    EXPECT_EQ(FileCauseOf([&] { f.Seek(-20, CFile::end); }), CFileException::badSeek);
    f.SetLength(6);
    EXPECT_EQ(ReadBack(f), "stream");
    f.Flush();
    EXPECT_THROW(f.LockRange(0, 1), CNotSupportedException);

    // Detach hands the stream's reference to the caller; from here on the file has no stream to
    // work with.
    IStream *s = f.Detach();
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(FileCauseOf([&] { f.GetLength(); }), CFileException::invalidFile) << "no stream attached";
    // Two references are needed: g consumes one in its destructor, the other keeps the stream
    // alive until the final Release answers 0.
    s->AddRef();
    {
        COleStreamFile g(s);  // takes over one reference
        EXPECT_EQ(ReadBack(g), "stream");
    }
    EXPECT_EQ(s->Release(), 0u) << "the file released the reference it took over";
}

}  // namespace
