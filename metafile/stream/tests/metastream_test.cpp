// The metafile stream over its four kinds of source.
#include <windows.h>
#include <mmsystem.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <vector>

#include "metafile/stream/metastream.h"

namespace {

// Opens, uses and closes streams of each kind and checks positions, byte counts and who owns the
// block or handle afterwards. The tests write bytes from Pattern and compare what comes back. Its
// i / 251 term keeps the values from repeating every 256 bytes: byte 0 is 0 and byte 256 is 1, so
// data displaced by a growth step shows up. Memory tests follow one order: close the stream, take
// the block from the record, drop the remaining lock, free it.
std::vector<uint8_t> Pattern(size_t n) {
    std::vector<uint8_t> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(i * 7 + i / 251);
    return v;
}

TEST(MetaStream, FlagsThatNameNoKindFailAndLeaveTheRecordClosed) {
    // The low four bits are neither 1 nor 2 in these values. 0x80 | 3 belongs here because only
    // 128 exactly is turned into 129.
    const uint32_t bad[] = {0, 3, 4, 7, 8, 15, 0x80 | 3, 0x100 | 6};
    for (uint32_t flags : bad) {
        SCOPED_TRACE(flags);
        MetaStream s;
        // The filler proves that the nulls checked below were written by OpenMetaStream.
        std::memset(&s, 0xB0, sizeof s);
        EXPECT_EQ(0, OpenMetaStream(const_cast<char *>("x.bin"), flags, 0, &s));
        EXPECT_EQ(nullptr, s.file);
        EXPECT_EQ(nullptr, s.read);
        EXPECT_EQ(flags, s.flags);
    }
    EXPECT_EQ(0, OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, nullptr));
}

TEST(MetaStream, MemoryReadingNeedsABlockAndStopsAtItsSize) {
    MetaStream s;
    // Reading has nothing to read without a block, while writing with a null source allocates one.
    EXPECT_EQ(0, OpenMetaStream(nullptr, META_MEMORY_STREAM, 1, &s));
    EXPECT_EQ(nullptr, s.file);

    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, 100);
    ASSERT_NE(nullptr, block);
    std::memcpy(GlobalLock(block), Pattern(100).data(), 100);
    GlobalUnlock(block);
    ASSERT_EQ(1, OpenMetaStream(block, META_MEMORY_STREAM, 1, &s));
    EXPECT_EQ(0, s.origin);
    std::vector<uint8_t> got(150, 0xB0);
    // 150 bytes are asked for and 100 exist: the read is cut to what is left, and the next one, at
    // the end, gives 0 and not -1.
    EXPECT_EQ(100, s.read(s.file, got.data(), 150));
    EXPECT_EQ(0, s.read(s.file, got.data(), 10));
    got.resize(100);
    EXPECT_EQ(Pattern(100), got);
    CloseMetaStream(&s);
    EXPECT_EQ(nullptr, s.file);
    EXPECT_EQ(block, s.memory);
    CloseMetaStream(&s);  // a second close does nothing
    // GlobalFree returns null on success. No unlock comes first, as closing has already released
    // the stream's lock on a block opened for reading.
    EXPECT_EQ(nullptr, GlobalFree(block));
}

// 128 and 129 open the same kind; a written memory file grows past its first 8192
// bytes and its block, with every byte, outlives the stream.
TEST(MetaStream, MemoryFileGrowsAndItsBlockSurvivesClosing) {
    const std::vector<uint8_t> data = Pattern(20000);
    for (uint32_t flags : {128u, 129u}) {
        SCOPED_TRACE(flags);
        MetaStream s;
        ASSERT_EQ(1, OpenMetaStream(nullptr, flags, 0, &s));
        EXPECT_EQ(META_MEMORY_STREAM, s.flags);
        ASSERT_NE(nullptr, s.memory);
        // Seven writes, the last of 2000 bytes. The third ends at 9000 and grows the block to
        // 16384, the sixth ends at 18000 and grows it to 24576.
        for (size_t at = 0; at < data.size(); at += 3000) {
            const int32_t n = static_cast<int32_t>(std::min<size_t>(3000, data.size() - at));
            ASSERT_EQ(n, s.write(s.file, data.data() + at, n));
        }
        EXPECT_EQ(0, s.seek(s.file, 0, 0));
        std::vector<uint8_t> back(data.size() + 10, 0xB0);
        // The read asks for 20010 bytes and stops at 20000, the end of the data, though the block
        // holds 24576.
        EXPECT_EQ(20000, s.read(s.file, back.data(), static_cast<int32_t>(back.size())));
        back.resize(data.size());
        EXPECT_EQ(data, back);
        EXPECT_EQ(20000, s.seek(s.file, 2, 0));
        // Counts from the position the seek to the end left: 20000 - 10.
        EXPECT_EQ(19990, s.seek(s.file, 1, -10));

        CloseMetaStream(&s);
        EXPECT_EQ(nullptr, s.file);
        ASSERT_NE(nullptr, s.memory);
        // Taken after closing, since growth may have changed the handle seen at opening.
        HGLOBAL block = static_cast<HGLOBAL>(s.memory);
        EXPECT_GE(GlobalSize(block), 20000u);
        const uint8_t *bytes = static_cast<const uint8_t *>(GlobalLock(block));
        ASSERT_NE(nullptr, bytes);
        EXPECT_EQ(0, std::memcmp(bytes, data.data(), data.size()));
        // Undoes only the lock taken for the comparison; the one left by closing stays until the
        // block is freed below.
        GlobalUnlock(block);

        // Read again through a second stream over the kept block.
        MetaStream r;
        ASSERT_EQ(1, OpenMetaStream(block, META_MEMORY_STREAM, 1, &r));
        EXPECT_EQ(10000, r.seek(r.file, 0, 10000));
        uint8_t one = 0;
        EXPECT_EQ(1, r.read(r.file, &one, 1));
        EXPECT_EQ(data[10000], one);
        CloseMetaStream(&r);
        // The reading stream released its own lock, so this drops the one left by the writing
        // stream.
        GlobalUnlock(block);
        GlobalFree(block);
    }
}

// A memory stream is an ordinary mmio handle: chunks are made and found with the
// mmio chunk functions, across the growth steps.
TEST(MetaStream, MemoryFileTakesChunks) {
    MetaStream s;
    ASSERT_EQ(1, OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &s));
    HMMIO file = static_cast<HMMIO>(s.file);
    MMCKINFO form = {}, chunk = {};
    form.fccType = mmioFOURCC('T', 'E', 'S', 'T');
    ASSERT_EQ(MMSYSERR_NOERROR, mmioCreateChunk(file, &form, MMIO_CREATERIFF));
    chunk.ckid = mmioFOURCC('d', 'a', 't', 'a');
    ASSERT_EQ(MMSYSERR_NOERROR, mmioCreateChunk(file, &chunk, 0));
    const std::vector<uint8_t> data = Pattern(9001);
    ASSERT_EQ(9001, mmioWrite(file, reinterpret_cast<const char *>(data.data()), 9001));
    // Ascending goes back to write the chunk's size and pads an odd length, so it relies on
    // seeking and overwriting in the memory file. The inner chunk must be finished before the form
    // around it.
    ASSERT_EQ(MMSYSERR_NOERROR, mmioAscend(file, &chunk, 0));
    ASSERT_EQ(MMSYSERR_NOERROR, mmioAscend(file, &form, 0));
    CloseMetaStream(&s);
    HGLOBAL block = static_cast<HGLOBAL>(s.memory);

    const uint8_t *bytes = static_cast<const uint8_t *>(GlobalLock(block));
    uint32_t formSize, dataSize;
    // The form takes 12 bytes: RIFF, size, type. The chunk's name follows at 12 and its size at
    // 16.
    std::memcpy(&formSize, bytes + 4, 4);
    std::memcpy(&dataSize, bytes + 16, 4);
    EXPECT_EQ(0, std::memcmp(bytes, "RIFF", 4));
    // The form type, the chunk header, the data and the padding byte make 9014; the chunk's own
    // size leaves the padding out.
    EXPECT_EQ(4u + 8u + 9001u + 1u, formSize);  // the odd chunk is padded
    EXPECT_EQ(9001u, dataSize);
    GlobalUnlock(block);

    MetaStream r;
    ASSERT_EQ(1, OpenMetaStream(block, META_MEMORY_STREAM, 1, &r));
    MMCKINFO found = {}, inner = {};
    found.fccType = mmioFOURCC('T', 'E', 'S', 'T');
    ASSERT_EQ(MMSYSERR_NOERROR, mmioDescend(static_cast<HMMIO>(r.file), &found, nullptr, MMIO_FINDRIFF));
    inner.ckid = mmioFOURCC('d', 'a', 't', 'a');
    // Passing the form as parent keeps the search inside it, away from the zeros that fill the
    // rest of the block.
    ASSERT_EQ(MMSYSERR_NOERROR, mmioDescend(static_cast<HMMIO>(r.file), &inner, &found, MMIO_FINDCHUNK));
    EXPECT_EQ(9001u, inner.cksize);
    CloseMetaStream(&r);
    GlobalUnlock(block);
    GlobalFree(block);
}

TEST(MetaStream, CallersHandleStaysOpenAndGivesTheOrigin) {
    char name[] = "handle.bin";
    HMMIO own = mmioOpen(name, nullptr, MMIO_CREATE | MMIO_READWRITE);
    ASSERT_NE(nullptr, own);
    const std::vector<uint8_t> data = Pattern(600);
    ASSERT_EQ(600, mmioWrite(own, reinterpret_cast<const char *>(data.data()), 600));
    // A position other than 0 shows that opening records the handle's place and does not rewind
    // it.
    ASSERT_EQ(500, mmioSeek(own, 500, SEEK_SET));

    MetaStream s;
    ASSERT_EQ(1, OpenMetaStream(own, META_HANDLE_STREAM, 1, &s));
    EXPECT_EQ(500, s.origin);
    uint8_t b = 0;
    EXPECT_EQ(1, s.read(s.file, &b, 1));
    EXPECT_EQ(data[500], b);
    CloseMetaStream(&s);
    EXPECT_EQ(nullptr, s.file);
    EXPECT_EQ(own, s.detached);
    // A seek gives 0 here only if the handle still works after the stream is closed.
    EXPECT_EQ(0, mmioSeek(own, 0, SEEK_SET));  // still open
    EXPECT_EQ(0u, mmioClose(own, 0));

    // A value that is no mmio handle is refused when mmioGetInfo fails, and the record is left
    // without a file.
    EXPECT_EQ(0, OpenMetaStream(reinterpret_cast<void *>(0x1234), META_HANDLE_STREAM, 1, &s));
    EXPECT_EQ(nullptr, s.file);
}

struct NamedCase {
    uint32_t flags;
    const char *name;
};

TEST(MetaStream, NamedFilesWriteThenRead) {
    const NamedCase cases[] = {{META_KIND_MMIO, "named.mmio"}, {META_KIND_STDIO, "named.std"}};
    const std::vector<uint8_t> data = Pattern(12345);
    for (const NamedCase &c : cases) {
        SCOPED_TRACE(c.name);
        MetaStream s;
        ASSERT_EQ(1, OpenMetaStream(const_cast<char *>(c.name), c.flags, 0, &s));
        EXPECT_EQ(12345, s.write(s.file, data.data(), 12345));
        // Closing has to bring the data to disk, since the next open reads the file by name.
        CloseMetaStream(&s);
        EXPECT_EQ(nullptr, s.file);
        ASSERT_EQ(1, OpenMetaStream(const_cast<char *>(c.name), c.flags, 1, &s));
        std::vector<uint8_t> back(12345);
        EXPECT_EQ(12345, s.read(s.file, back.data(), 12345));
        EXPECT_EQ(data, back);
        EXPECT_EQ(40, s.seek(s.file, 0, 40));
        // Relative to the seek just before: 40 + 10.
        EXPECT_EQ(50, s.seek(s.file, 1, 10));
        EXPECT_EQ(12345, s.seek(s.file, 2, 0));
        CloseMetaStream(&s);
    }
    MetaStream s;
    // Opening for reading does not create the file, so a missing name fails.
    EXPECT_EQ(0, OpenMetaStream(const_cast<char *>("missing.std"), META_KIND_STDIO, 1, &s));
}

// The standard-I/O kind moves whole items: a read past the end is a failure, and an
// origin outside 0 to 2 gives -1.
TEST(MetaStream, StdioTransfersWholeItems) {
    MetaStream s;
    ASSERT_EQ(1, OpenMetaStream(const_cast<char *>("items.std"), META_KIND_STDIO, 0, &s));
    const std::vector<uint8_t> data = Pattern(64);
    EXPECT_EQ(64, s.write(s.file, data.data(), 64));
    // Besides placing the file 4 bytes before its end, the seek is required by standard I/O
    // between a write and a read on the same stream.
    EXPECT_EQ(60, s.seek(s.file, 0, 60));
    uint8_t buf[8];
    // Only 4 of the 8 bytes exist, so no whole item is read; the memory kind would return 4 here.
    EXPECT_EQ(-1, s.read(s.file, buf, 8));
    EXPECT_EQ(-1, s.seek(s.file, 3, 0));
    CloseMetaStream(&s);
}

}  // namespace
