// File-type detection: the table's order, the corpus that detect_corpus.py writes (one
// file per format family, the project's own metafile forms among them), GDI-made
// metafiles, the edge cases of single detectors, and thousands of damaged files detected with a
// no-access page right behind each buffer.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "filters/fltdetect.h"
#include "filters/fltguard.h"
#include "testsupport/heapcheck.h"
#include "testsupport/msgboxes.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Falls back to the current directory when the variable is not set; the corpus and the module are
// both looked up below this path.
std::string BinaryDir() {
    const char *dir = std::getenv("NORVA_BINARY_DIR");
    return dir ? dir : ".";
}

Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The length is passed in because many samples contain null bytes, at which a plain string would
// end.
Bytes Of(const char *text, size_t n) { return Bytes(text, text + n); }

struct CorpusFile {
    std::string name;
    uint32_t hint, expected;
    Bytes bytes;
};

// Each manifest line holds a name, the hint and the expected id. std::hex stays in force on the
// stream, so both numbers are read as hexadecimal. A missing manifest gives an empty list rather
// than an error, which is why the tests check the number of files.
std::vector<CorpusFile> LoadCorpus() {
    const std::string dir = BinaryDir() + "/testwork/fltdetect_test/corpus/";
    std::vector<CorpusFile> files;
    std::ifstream manifest(dir + "manifest.txt");
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        CorpusFile f;
        fields >> f.name >> std::hex >> f.hint >> f.expected;
        f.bytes = ReadFile(dir + f.name);
        files.push_back(f);
    }
    return files;
}

// Loads the module, registers it and builds the table for each test. TearDown goes the other way
// round and frees the library last. It also runs when SetUp fails half-way, so the members start
// as null and zero.
class Detection : public ::testing::Test {
protected:
    void SetUp() override {
        module_ = LoadLibraryA((BinaryDir() + "/bin/davevev.dll").c_str());
        ASSERT_NE(nullptr, module_);
        FilterSetDetectModule(module_);
        ASSERT_EQ(1, FilterBuildSniffTable(&table_));
    }
    void TearDown() override {
        FilterFreeSniffTable(&table_);
        FilterSetDetectModule(nullptr);
        if (module_) FreeLibrary(module_);
    }
    /* The id detection names (0 when it fails), starting from the hint. */
    uint32_t Detect(const Bytes &bytes, uint32_t hint = 0) {
        uint32_t id = hint;
        return FilterDetectFormat(&table_, &id, bytes.data(), static_cast<uint32_t>(bytes.size())) ? id : 0;
    }
    HMODULE module_ = nullptr;
    FilterSniffTable table_{};
};

TEST_F(Detection, TableHoldsTheSlotsInOrderAndAnswersWhichIdsItKnows) {
    ASSERT_EQ(94u, table_.count);
    const struct {
        int slot;
        uint32_t id;
    } kCases[] = {{0, 0x700}, {1, 0x301}, {9, 0x306}, {33, 0x605}, {45, 0x605},
                  {58, 0x800}, {72, 0x80E}, {89, 0x604}, {90, 0x60C}, {93, 0x60B}};
    for (const auto &c : kCases) {
        SCOPED_TRACE(c.slot);
        EXPECT_EQ(c.id, table_.slots[c.slot].formatId);
        ASSERT_NE(nullptr, table_.copies[c.slot]);
        EXPECT_EQ(c.id, table_.copies[c.slot]->formatId);
    }
    EXPECT_EQ(nullptr, table_.copies[94]) << "the last slot stays empty";
    EXPECT_EQ(1, FilterHasDetector(&table_, 0x301));
    EXPECT_EQ(1, FilterHasDetector(&table_, 0x81E));
    // 0x50C is the id for any drawing, which is accepted without a detector, so the table does not
    // know it.
    EXPECT_EQ(0, FilterHasDetector(&table_, 0x50C));
    EXPECT_EQ(0, FilterHasDetector(&table_, 0x999));
    // TearDown frees the same table again, so freeing has to leave it in a state that can be freed
    // twice.
    FilterFreeSniffTable(&table_);
    EXPECT_EQ(0u, table_.count);
    EXPECT_EQ(nullptr, table_.copies[0]);
    EXPECT_EQ(0, FilterHasDetector(&table_, 0x301));
}

TEST_F(Detection, CorpusFilesGetTheirIds) {
    const std::vector<CorpusFile> files = LoadCorpus();
    ASSERT_GE(files.size(), 40u) << "the corpus was not written";
    for (const CorpusFile &f : files) {
        SCOPED_TRACE(f.name);
        ASSERT_FALSE(f.bytes.empty());
        // Some files are only told apart by their hint, so the manifest's hint goes in with the
        // bytes; a hint of 0 means a plain scan.
        EXPECT_EQ(f.expected, Detect(f.bytes, f.hint)) << std::hex << "hint 0x" << f.hint;
    }
}

TEST_F(Detection, UnknownDataFailsAndLeavesTheId) {
    Bytes noise;
    // The values 0x80 to 0xFF four times over: no ASCII letters, digits or line ends that a text
    // or signature test could take up.
    for (int i = 0; i < 512; ++i) noise.push_back(static_cast<uint8_t>(0x80 + i % 128));
    uint32_t id = 0;
    EXPECT_EQ(0, FilterDetectFormat(&table_, &id, noise.data(), 512));
    EXPECT_EQ(0u, id);
    id = 0x301; /* a wrong hint falls back to the scan, which finds nothing */
    EXPECT_EQ(0, FilterDetectFormat(&table_, &id, noise.data(), 512));
    EXPECT_EQ(0x301u, id);
}

TEST_F(Detection, AnyDrawingPassesWithoutData) {
    uint32_t id = FILTER_FORMAT_ANY_DRAWING;
    EXPECT_EQ(1, FilterDetectFormat(&table_, &id, nullptr, 0));
    EXPECT_EQ(0x50Cu, id);
}

/* No bytes are no format, whether scanned or named (the plotter language's test would pass
   on running out of them), and the named id is left as it was. */
TEST_F(Detection, EmptyDataIsNoFormat) {
    static const uint8_t kByte = 'I';
    for (uint32_t hint : {0u, 0x501u, 0x800u, 0x703u}) {
        // Tries a null pointer and a valid one, so it is the size of 0 that must decide and not
        // the pointer.
        for (const uint8_t *data : {static_cast<const uint8_t *>(nullptr), &kByte}) {
            SCOPED_TRACE(testing::Message() << std::hex << "hint 0x" << hint << (data ? ", a pointer" : ", null"));
            uint32_t id = hint;
            EXPECT_EQ(0, FilterDetectFormat(&table_, &id, data, 0));
            EXPECT_EQ(hint, id);
        }
    }
}

/* Single detectors at their limits: each row names the id whose first detector runs. */
TEST_F(Detection, DetectorEdges) {
    // 1081 bytes with "CT" at 80 is the shortest size accepted; the copy below is one byte shorter
    // and is refused.
    Bytes ct(1081, 0);
    ct[80] = 'C';
    ct[81] = 'T';
    Bytes ctShort(ct.begin(), ct.end() - 1);
    // Offset 60 holds the position of the new header as a little-endian 32-bit number.
    Bytes exeFar(128, 0), exeWrap(128, 0), exeNe(128, 0);
    for (Bytes *b : {&exeFar, &exeWrap, &exeNe}) (*b)[0] = 'M', (*b)[1] = 'Z';
    exeFar[60] = 128; /* the new header would start at the size */
    std::memset(&exeWrap[60], 0xFF, 4);
    // Makes the offset 0xFFFFFFF0. Adding 64 to it in 32 bits wraps round to 48, which would seem
    // to lie inside the 128 bytes, so the bounds check must not rely on such a sum.
    exeWrap[60] = 0xF0;
    // The header starts at 64. The two bytes at 62 within it form a little-endian number that must
    // be at least 768, so 0x0300 passes and 0x02FF does not.
    exeNe[60] = 64;
    exeNe[64] = 'N', exeNe[65] = 'E', exeNe[64 + 54] = 2;
    exeNe[64 + 62] = 0x00, exeNe[64 + 63] = 0x03; /* 768 */
    Bytes exeNeLow = exeNe;
    exeNeLow[64 + 62] = 0xFF, exeNeLow[64 + 63] = 0x02; /* 767 */
    // Ends after 127 bytes, so the high byte of that number, at index 127, is already outside the
    // data.
    Bytes exeNeShort(exeNe.begin(), exeNe.begin() + 64 + 63);
    // The segment claims 65535 bytes in a file of 10, so stepping over it must stop at the end of
    // the data.
    const uint8_t jpegHuge[] = {0xFF, 0xD8, 0xFF, 0xE0, 0xFF, 0xFF, 0, 0, 0, 0};
    const uint8_t jpegNoStart[] = {0xFF, 0xC0, 0, 11, 8, 0, 16, 0, 16, 3, 1, 0x11, 0};
    // A complete frame header whose component count is 2. The next sample ends just before that
    // count, so the detector must check the size before reading it.
    const uint8_t jpegTwo[] = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 16, 0, 16, 2, 1, 0x11, 0};
    const uint8_t jpegCut[] = {0xFF, 0xD8, 0xFF, 0xC0, 0, 11, 8, 0, 16};
    // The low five bits of 0x105F are all set, which announces a length word after the command.
    // That word gives 32767 bytes, far past the end, and the file is still accepted.
    const uint8_t cgmLong[] = {0x00, 0x20, 0x10, 0x5F, 0xFF, 0xFF, 0, 0, 0, 0, 0, 0};
    // The top four bits of a command word are its class: 0x2020 is class 2 right after the opening
    // command, and that is refused.
    const uint8_t cgmBadClass[] = {0x00, 0x20, 0x20, 0x20, 0, 0, 0, 0, 0, 0};
    // The same four marker bytes in both orders, each followed by a version in the matching byte
    // order: 5 is refused and 3 is accepted.
    const uint8_t marker5[] = {0xED, 0xDE, 0xAD, 0x0B, 5, 0, 0, 0};
    const uint8_t marker3[] = {0x0B, 0xAD, 0xDE, 0xED, 0, 0, 0, 3};
    // expected is the detector's own return value, which is not just yes or no: the swapped marker
    // gives 3. Each row is run by its id alone, without the scan.
    const struct Case {
        const char *what;
        uint32_t id;
        Bytes bytes;
        uint32_t expected;
    } kCases[] = {
        {"7-byte GIF", 0x305, Of("GIF89a\0", 7), 0},
        {"8-byte GIF", 0x305, Of("GIF89a\0\0", 8), 1},
        {"1081 bytes of 0x308", 0x308, ct, 1},
        {"1080 bytes of 0x308", 0x308, ctShort, 0},
        {"TIFF with the tally mark, slot 7", 0x304, Of("II*\0\x08\0\0\0NorvaTALLY", 18), 0},
        {"TIFF with the tally mark, slot 9", 0x306, Of("II*\0\x08\0\0\0NorvaTALLY", 18), 0},
        {"TIFF with the tally mark, slot 33", 0x605, Of("II*\0\x08\0\0\0NorvaTALLY", 18), 1},
        {"TIFF with 3DF mark", 0x304, Of("MM\0*\0\0\0\x08" "3DF.", 12), 0},
        {"plain TIFF header, JPEG slot", 0x306, Of("II*\0", 4), 1},
        {"MZ offset at the size", 0x312, exeFar, 0},
        {"MZ offset near 2^32", 0x312, exeWrap, 0},
        {"NE above 767", 0x312, exeNe, 1},
        {"NE of 767", 0x312, exeNeLow, 0},
        {"NE header cut short", 0x312, exeNeShort, 0},
        {"JPEG segment past the end", 0x306, Bytes(jpegHuge, jpegHuge + sizeof jpegHuge), 0},
        {"JPEG frame without start", 0x306, Bytes(jpegNoStart, jpegNoStart + sizeof jpegNoStart), 0},
        {"JPEG frame of two components", 0x306, Bytes(jpegTwo, jpegTwo + sizeof jpegTwo), 0},
        {"JPEG frame cut before its count", 0x306, Bytes(jpegCut, jpegCut + sizeof jpegCut), 0},
        {"CGM long command past the end", 0x500, Bytes(cgmLong, cgmLong + sizeof cgmLong), 1},
        {"CGM command of class 2", 0x500, Bytes(cgmBadClass, cgmBadClass + sizeof cgmBadClass), 0},
        {"CGM of 3 bytes", 0x500, Of("\0 \0", 3), 0},
        {"CGM character encoding", 0x500, Of("0 \x1b", 3) , 0},
        {"CGM character encoding, 4 bytes", 0x500, Of("0 \x1bx", 4), 1},
        {"HP-GL unknown pair", 0x501, Of("IN;ZZ1;", 7), 0},
        {"HP-GL label to the end", 0x501, Of("IN;LBno terminator here", 23), 1},
        {"HP-GL escape to the end", 0x501, Of("IN;\x1b.@1;2;3", 11), 1},
        {"HP-GL DT terminator", 0x501, Of("DT*;LBtext*;XX;PU;", 18), 0},
        {"HP-GL DT terminator reset by IN", 0x501, Of("DT*;IN;LBPU*ZZ\x03PU;PD;", 21), 1},
        {"DXF zero then SECTION", 0x510, Of("0\nSECTION\n", 10), 1},
        {"DXF zero then other", 0x510, Of("0\nHEADER\n", 9), 0},
        {"DXF line too long", 0x510, Bytes(200, '9'), 0},
        {"PostScript after a 128-byte header", 0x503, [] {
             // The mark starts at 128, past a header of zeros, and is written in lower case; both
             // must be accepted.
             Bytes b(140, 0);
             std::memcpy(&b[128], "%!ps-adobe", 10);
             return b;
         }(), 1},
        {"marker version 5", 0x60C, Bytes(marker5, marker5 + sizeof marker5), 0},
        {"swapped marker version 3", 0x60C, Bytes(marker3, marker3 + sizeof marker3), 3},
        {"record chain cut in a group", 0x505, Of("\x02\x01\x00\x02\x02\x01\x7E\x02\x02\x01", 10), 1},
        {"record chain wrong record in a group", 0x505, Of("\x02\x01\x00\x02\x02\x01\x7E\x05\x05\x05\x05\x05\x05", 13), 0},
        {"WordDocument record not at a multiple of 128", 0x801, [] {
             Bytes b(512, 0);
             // Writes the name as 16-bit characters at 130, two bytes off a multiple of 128. A
             // record in the wrong place must not count even though its name is right.
             for (int i = 0; i < 12; ++i) b[130 + 2 * i] = static_cast<uint8_t>("WordDocument"[i]);
             std::memset(&b[130 + 68], 0xFF, 4);
             return b;
         }(), 0},
        {"MacPaint row of 71 bytes", 0x317, [] {
             Bytes b(600, 0);
             // Packed rows start after a 512-byte header. A count byte of 186 repeats the next
             // byte 257 - 186 = 71 times; the count of 0 at 514 then adds one literal byte, giving
             // the full row of 72.
             b[512] = 257 - 71;
             b[514] = 0; /* one literal byte: 72 in all */
             return b;
         }(), 1},
        {"MacPaint row of 73 bytes", 0x317, [] {
             Bytes b(600, 0);
             b[512] = 257 - 71;
             // A count of 1 means two literal bytes, so the row comes to 73 and overshoots its 72.
             b[514] = 1;
             return b;
         }(), 0},
        {"MacPaint run past the end", 0x317, [] {
             Bytes b(514, 0);
             // A count of 100 asks for 101 literal bytes, but only one is left in the data.
             b[512] = 100;
             return b;
         }(), 0},
        {"text of CR LF lines", 0x800, Of("a\r\nb\r\n", 6), 1},
        {"text mixing LF and CR LF", 0x800, [] {
             std::string s;
             // Alternates the two line ends, 20 of each, which come to 220 bytes; the x characters
             // fill the text up to 1300.
             for (int i = 0; i < 40; ++i) s += i % 2 ? "line\n" : "line\r\n";
             while (s.size() < 1300) s += "x";
             return Bytes(s.begin(), s.end());
         }(), 0},
        {"empty data is no text", 0x800, Bytes(), 0},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        const FilterDetector detect = FilterDetectorFor(c.id);
        ASSERT_NE(nullptr, detect);
        // data() of an empty vector may be null, so the empty case gets a real address with a size
        // of 0.
        static const uint8_t kNone = 0;
        EXPECT_EQ(c.expected, detect(c.bytes.empty() ? &kNone : c.bytes.data(), static_cast<uint32_t>(c.bytes.size())));
    }
}

/* ---- GDI-made metafiles ---- */

Bytes GdiEnhancedMetafile() {
    // Without a file name the metafile is kept in memory, so the test leaves nothing on disk.
    HDC dc = CreateEnhMetaFileA(nullptr, nullptr, nullptr, nullptr);
    Rectangle(dc, 10, 10, 200, 100);
    HENHMETAFILE emf = CloseEnhMetaFile(dc);
    // The first call, with no buffer, only tells the size; the second fills the vector, after
    // which the handle can be deleted.
    Bytes bytes(GetEnhMetaFileBits(emf, 0, nullptr));
    GetEnhMetaFileBits(emf, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteEnhMetaFile(emf);
    return bytes;
}

Bytes GdiWindowsMetafile() {
    HDC dc = CreateMetaFileA(nullptr);
    Ellipse(dc, 0, 0, 50, 40); /* the detector wants more than 43 bytes */
    Rectangle(dc, 5, 5, 20, 30);
    MoveToEx(dc, 1, 2, nullptr);
    LineTo(dc, 40, 40);
    HMETAFILE wmf = CloseMetaFile(dc);
    // Asks for the size first and then for the bytes, as with the enhanced form above, but through
    // the calls for the older format.
    Bytes bytes(GetMetaFileBitsEx(wmf, 0, nullptr));
    GetMetaFileBitsEx(wmf, static_cast<UINT>(bytes.size()), bytes.data());
    DeleteMetaFile(wmf);
    return bytes;
}

struct MadeFile {
    const char *what;
    Bytes bytes;
    uint32_t expected;
    uint32_t scanned; /* what the scan alone finds */
};

std::vector<MadeFile> MadeFiles() {
    /* a plain Windows metafile starts 1, 0, 9, 0, the shape of a Targa header's first
     * bytes: the scan must still find it a metafile */
    return {{"GDI enhanced metafile", GdiEnhancedMetafile(), 0x514, 0x514},
            {"GDI Windows metafile", GdiWindowsMetafile(), 0x50E, 0x50E}};
}

TEST_F(Detection, MetafilesMadeByGdi) {
    testsupport::MessageBoxRecorder boxes;
    for (const MadeFile &f : MadeFiles()) {
        SCOPED_TRACE(f.what);
        ASSERT_GT(f.bytes.size(), 12u);
        // Run once without a hint and once with the right one, since the scan and the named
        // detector are separate ways to the same id.
        EXPECT_EQ(f.scanned, Detect(f.bytes)) << std::hex << Detect(f.bytes);
        EXPECT_EQ(f.expected, Detect(f.bytes, f.expected));
    }
}

/* ---- damaged files behind a guard page ---- */

/* A committed area whose last page admits no access: data placed to end right at it
 * makes any read past its end fault. */
class GuardedBuffer {
public:
    explicit GuardedBuffer(size_t room) {
        SYSTEM_INFO info;
        GetSystemInfo(&info);
        page_ = info.dwPageSize;
        // Rounds up to whole pages, because protection works by the page: with pages of 4096,
        // 65536 stays as it is and 65537 becomes 69632.
        room_ = (room + page_ - 1) / page_ * page_;
        // One page more than the room is committed, and the call below closes that last page to
        // all access. If the allocation fails, base_ stays null and Ready tells the test.
        base_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, room_ + page_, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old = 0;
        if (base_) VirtualProtect(base_ + room_, page_, PAGE_NOACCESS, &old);
    }
    ~GuardedBuffer() {
        // MEM_RELEASE requires a size of 0 and gives back the whole area at once.
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
    }
    bool Ready() const { return base_ != nullptr; }
    // Puts the data at the end of the room, so its last byte touches the closed page. The bytes
    // must fit into the room. Each call overwrites the same area, so an earlier pointer no longer
    // shows its own file. Empty data gives the address of the closed page itself, where even one
    // read faults.
    uint8_t *Place(const Bytes &bytes) {
        uint8_t *at = base_ + room_ - bytes.size();
        if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
        return at;
    }
    uint8_t *End() const { return base_ + room_; }

private:
    size_t page_ = 4096, room_ = 0;
    uint8_t *base_ = nullptr;
};

struct Probe {
    const uint8_t *data;
    uint32_t size;
};

// Has the plain function shape that FltGuardCall takes, so its arguments come through a Probe
// behind the void pointer.
uint32_t RunEverySlot(void *context) {
    const Probe *probe = static_cast<const Probe *>(context);
    const FilterSniffSlot *slots = FilterSniffSlots();
    uint32_t accepted = 0;
    // Does not stop at the first match as a scan could; each filled slot has to cope with each
    // damaged file.
    for (int i = 0; i < FILTER_SNIFF_FILLED; ++i) accepted += slots[i].detect(probe->data, probe->size) != 0;
    // One is added so that a finished run is never 0, even when no detector accepts the data.
    return accepted + 1;
}

TEST_F(Detection, GuardPageBehindThousandsOfDamagedFiles) {
    testsupport::MessageBoxRecorder boxes;
    GuardedBuffer buffer(1 << 16);
    ASSERT_TRUE(buffer.Ready());
    {
        /* the guard works: a read at the end faults inside the guarded call */
        Probe probe{buffer.End(), 1};
        uint32_t error = 0;
        DWORD code = 0;
        // The lambda captures nothing, so it can be passed as a plain function pointer. Without
        // this check, a guard that did nothing would let the whole test pass.
        FltGuardCall([](void *c) -> uint32_t { return *static_cast<const Probe *>(c)->data; }, &probe, &error, &code);
        ASSERT_NE(0u, code) << "a read at the guard page faults";
    }
    std::vector<Bytes> bases;
    for (const CorpusFile &f : LoadCorpus()) bases.push_back(f.bytes);
    for (const MadeFile &f : MadeFiles()) bases.push_back(f.bytes);
    ASSERT_GE(bases.size(), 40u);

    // A fixed seed gives the same damage for the same files on each run, so the file and mutation
    // numbers in a failure message are enough to repeat it.
    uint32_t state = 0x2468ACE1u;
    auto next = [&state] {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after a few steps, so they are dropped before
        // the callers take remainders.
        return state >> 8;
    };
    int runs = 0;
    for (size_t b = 0; b < bases.size(); ++b) {
        const Bytes &base = bases[b];
        // Of the 80 variants of a file, 12 are short prefixes, 8 are cut at a random length and 60
        // have bytes changed.
        for (int m = 0; m < 80; ++m) {
            Bytes bytes = base;
            if (m < 20) {
                bytes.resize(m < 12 ? m : next() % (base.size() + 1)); /* every short prefix, then cuts */
            } else {
                const int edits = 1 + next() % 4;
                // The file may be empty, and a remainder by a size of 0 must not be taken.
                for (int e = 0; e < edits && !bytes.empty(); ++e) {
                    const size_t at = next() % bytes.size();
                    switch (next() % 4) {
                    case 0: bytes[at] = 0xFF; break;           /* lengths and offsets at their largest */
                    case 1: bytes[at] = 0x00; break;
                    case 2: bytes[at] ^= 1u << (next() % 8); break;
                    default: bytes[at] = static_cast<uint8_t>(next()); break;
                    }
                }
                // About one edited file in three is also cut, so changed lengths and offsets meet
                // a missing end. The + 1 allows the full length.
                if (next() % 3 == 0) bytes.resize(next() % (bytes.size() + 1));
            }
            Probe probe{buffer.Place(bytes), static_cast<uint32_t>(bytes.size())};
            uint32_t error = 0;
            DWORD code = 0;
            const uint32_t result = FltGuardCall(RunEverySlot, &probe, &error, &code);
            ASSERT_EQ(0u, code) << "file " << b << " mutation " << m << " size " << bytes.size();
            ASSERT_NE(0u, result);
            // Checked after every variant, so damage to the heap is tied to the file that caused
            // it.
            EXPECT_HEAPS_SOUND("file " << b << " mutation " << m);
            ++runs;
        }
    }
    // At least 40 files with 80 variants each make 3200 runs, so fewer than 3000 means the loops
    // did not do their work.
    EXPECT_GE(runs, 3000);
}

}  // namespace
