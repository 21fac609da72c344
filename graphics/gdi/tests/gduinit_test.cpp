// Rendering library start-up, fill-record sizes and image streams. Image files come
// from gduinit_files.py (PIL and the file formats); mutated stream headers and fill
// records must never make the library read or write outside the data.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "graphics/geometry/geometry.h"
#include "graphics/records/records.h"
#include "ui/print/printman.h"
#include "base/base.h"
#include "graphics/cgi/cgi.h"
#include "graphics/gdi/fountain.h"
#include "graphics/gdi/gduinit.h"
#include "testsupport/gdutest.h"
#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"
#include "testsupport/privreg.h"

namespace {

// Without a configuration (and without the resource library) the start tells the user
// through the message-box seam, with a text, and fails cleanly. The empty machine registry
// is the process's own, whatever configuration the prefix holds.
TEST(GduInit, MissingConfigurationIsToldWithText) {
    testsupport::PrivateMachineRegistry machine;
    ASSERT_TRUE(machine.active());
    testsupport::MessageBoxRecorder boxes;
    CfgResetForTest();
    // The result is kept rather than asserted: the test checks the boxes, and the stop further
    // down needs to know whether there is a start to undo.
    const int started = GduInit();
    ASSERT_FALSE(boxes.boxes().empty());
    for (const testsupport::RecordedBox &box : boxes.boxes()) {
        EXPECT_FALSE(box.text.empty()) << box.caption;
        EXPECT_FALSE(box.caption.empty()) << box.text;
    }
    // A start that did succeed has to be paired with a stop, or its use count would carry over
    // into the next test, which expects a count of 0 after a failed start.
    if (started) GduTerm();
    CfgResetForTest();
}

// Makes the start fail at steps 1 to 9 in turn and checks that whatever the earlier steps had
// taken is given back. Then it follows the use count through a full start, a nested start and a
// surplus stop.
TEST(GduInit, FailingStartLeavesNothing) {
    gdutest::Environment environment;
    ASSERT_TRUE(environment.config.ok());
    for (int step = 1; step <= 9; ++step) {
        GduSetFailingStartStepForTest(step);
        // Both baselines are read afresh in each round, so a leak is reported at the step that
        // caused it and not again at the later ones.
        const uint32_t handles = MemGetHandleCount();
        const int fountainUsers = FountainUseCount();
        EXPECT_EQ(GduInit(), 0) << step;
        EXPECT_EQ(GduUseCount(), 0) << step;
        EXPECT_EQ(MemGetHandleCount(), handles) << step;
        EXPECT_EQ(FountainUseCount(), fountainUsers) << step;
        EXPECT_EQ(GduFillPoints(), nullptr) << step;
        EXPECT_EQ(GduRegionWork(), nullptr) << step;
        EXPECT_EQ(GduPostScriptFillBrush(), nullptr) << step;
    }
    // Step 0 turns the forced failure off; without this the starts below would not succeed.
    GduSetFailingStartStepForTest(0);

    // Set to a value other than the expected 4, so the check after the start proves that the start
    // itself wrote it.
    PrintPageMultiplier = 1;
    ASSERT_EQ(GduInit(), 1);
    EXPECT_EQ(PrintPageMultiplier, 4);
    EXPECT_EQ(FountainUseCount(), 1);
    EXPECT_NE(GduPostScriptFillBrush(), nullptr);
    EXPECT_EQ(GduFontRasterizer(), 1);
    EXPECT_EQ(GduUseClippingForFills(), 3);
    POINT *points = GduFillPoints();
    ASSERT_NE(points, nullptr);
    ASSERT_NE(GduScratchPoints(), nullptr);
    ASSERT_NE(GduFillCounts(), nullptr);
    ASSERT_NE(GduFillGroups(), nullptr);
    points[11999] = {7, 8};  // all 96000 bytes are there
    // The writes go to the highest index each work array must hold: 8000 scratch points, 4001
    // counts, 4001 groups and 1000 region points. An array that is too small shows up as heap
    // damage, not as a failed comparison.
    GduScratchPoints()[7999] = {1, 2};
    GduFillCounts()[4000] = 5;
    GduFillGroups()[4000] = 5;
    GduRegionWork()[999] = {3, 4};
    // A second start only counts; its stop frees nothing.
    EXPECT_EQ(GduInit(), 1);
    EXPECT_EQ(GduUseCount(), 2);
    EXPECT_EQ(GduFillPoints(), points);
    EXPECT_EQ(GduTerm(), 1);
    // The count went from 2 to 1, so the same block must still be in place; only the stop that
    // brings it to 0 releases it.
    EXPECT_EQ(GduFillPoints(), points);
    EXPECT_EQ(GduTerm(), 1);
    EXPECT_EQ(GduUseCount(), 0);
    EXPECT_EQ(GduFillPoints(), nullptr);
    EXPECT_EQ(FountainUseCount(), 0);
    // A stop without a start changes nothing: the next start does the full start-up.
    EXPECT_EQ(GduTerm(), 1);
    EXPECT_EQ(GduUseCount(), 0);
    ASSERT_EQ(GduInit(), 1);
    EXPECT_NE(GduFillPoints(), nullptr);
    EXPECT_EQ(GduTerm(), 1);
}

// Views a byte buffer as a fill record. The pointer is good only while the vector lives and isn't
// resized, and the buffer must reach as far as the fields that are used.
FillRecord *Record(std::vector<uint8_t> &bytes) { return reinterpret_cast<FillRecord *>(bytes.data()); }

// A null record gets the largest size, 1668. A fountain (type 2) takes 52 bytes plus 16 for each
// stop: 2 stops give 52 + 32 = 84, and 101 stops give 52 + 1616 = 1668. Larger stop counts are
// held at 101, so 102 and 65535 give 1668 as well. Types without a size of their own, such as 12
// or 0xFFFF, count as the bare 4 bytes.
TEST(GduInit, FillRecordSizes) {
    EXPECT_EQ(GduGetFillRecordSize(nullptr), 1668u);
    struct Case {
        uint16_t type;
        uint16_t stops;
        uint32_t want;
    } cases[] = {{0, 0, 4},     {1, 0, 32},    {2, 2, 84},    {2, 0, 52},     {2, 101, 1668}, {2, 102, 1668},
                 {2, 65535, 1668}, {3, 0, 4},  {4, 0, 4},     {5, 0, 4},      {6, 0, 18},     {7, 0, 64},
                 {8, 0, 64},    {9, 0, 48},    {10, 0, 48},   {11, 0, 252},   {12, 0, 4},     {0xFFFF, 0, 4}};
    for (const Case &c : cases) {
        std::vector<uint8_t> bytes(sizeof(FillRecord));
        Record(bytes)->type = c.type;
        Record(bytes)->fountain.stopCount = c.stops;
        EXPECT_EQ(GduGetFillRecordSize(Record(bytes)), c.want) << c.type << "/" << c.stops;
    }
    std::vector<uint8_t> bytes(sizeof(FillRecord));
    Record(bytes)->fountain.stopCount = 2;
    // The fountain part alone is 48 + 2 * 16 = 80, which is 4 less than the 84 of the whole record
    // with 2 stops, as the leading 4 bytes are not part of it.
    EXPECT_EQ(GduGetFountainFillSize(&Record(bytes)->fountain), 80u);
    EXPECT_EQ(GduNoOp(nullptr), 0);
}

// Copies records of random bytes and checks that exactly the computed size arrives. The stop count
// is random too, so most fountains here ask for far more than the 101 stops a record can hold.
TEST(GduInit, MutatedFillRecordsStayInside) {
    std::mt19937 random(1213);
    const size_t guard = 64;
    const int rounds = testsupport::CampaignCases(1000, 100000);
    for (int round = 0; round < rounds; ++round) {
        // The target is filled with 0xEE and is 64 bytes longer than the largest record, so a copy
        // that runs on leaves a trace even when the record has the full 1668 bytes.
        std::vector<uint8_t> source(1668 + guard), target(1668 + guard, 0xEE);
        for (uint8_t &b : source) b = static_cast<uint8_t>(random());
        // Type 2 is listed three times because its size depends on the data. The last entry is an
        // arbitrary 16-bit type, mostly one the library has no size for.
        const uint16_t types[] = {0, 1, 2, 2, 2, 6, 7, 9, 11, 3, static_cast<uint16_t>(random())};
        Record(source)->type = types[random() % 11];
        const uint32_t size = GduGetFillRecordSize(Record(source));
        ASSERT_LE(size, 1668u);
        GduCopyFillRecord(Record(target), Record(source));
        ASSERT_EQ(std::memcmp(target.data(), source.data(), size), 0);
        // The check starts at the size of this record, not at 1668: a short record must leave the
        // rest of a full-sized target alone as well.
        for (size_t i = size; i < target.size(); ++i) ASSERT_EQ(target[i], 0xEE) << round;
    }
}

// A block-store entry over bytes in memory, read through a memory multimedia file.
class MemoryFile {
public:
    // The multimedia file works directly on the buffer it is given, so the bytes are moved into
    // the member first and the pointer is taken from there. Since the buffer may also be the
    // member for the empty case, the object has to stay where it was built.
    explicit MemoryFile(std::vector<uint8_t> bytes) : bytes_(std::move(bytes)) {
        MMIOINFO info = {};
        info.fccIOProc = FOURCC_MEM;
        // The data pointer of an empty vector may be null, and a null buffer asks mmioOpen to
        // allocate memory itself. The address of a member gives a file of length 0 instead.
        info.pchBuffer = bytes_.empty() ? &empty_ : reinterpret_cast<HPSTR>(bytes_.data());
        info.cchBuffer = static_cast<LONG>(bytes_.size());
        file_ = mmioOpenA(nullptr, &info, MMIO_READ);
        // Id 0 stands for no entry, and the destructor relies on that when the file could not be
        // opened.
        id_ = file_ ? BlkAddMmio(file_) : 0;
    }
    ~MemoryFile() {
        // The entry was made over the open file, so it is released before the handle is closed.
        // The bytes go last, as members are destroyed after this body.
        if (id_) BlkRelease(id_);
        if (file_) mmioClose(file_, 0);
    }
    BlockId id() const { return id_; }

private:
    std::vector<uint8_t> bytes_;
    char empty_ = 0;
    HMMIO file_ = nullptr;
    BlockId id_ = 0;
};

// A destination file; what was written is read back from the file itself, so nothing
// written past the image can go unnoticed.
class Sink {
public:
    Sink() {
        // A writable array, because mmioOpenA takes a non-const name.
        char name[] = "sink.bin";
        // The sinks share one file name and MMIO_CREATE empties an existing file, so the contents
        // of one sink must be read before the next is created.
        file_ = mmioOpenA(name, nullptr, MMIO_CREATE | MMIO_READWRITE);
    }
    ~Sink() { Close(); }
    HMMIO file() const { return file_; }
    // Closing comes first, since mmioClose writes out what is still buffered. The whole file is
    // returned whatever count is passed, and afterwards file() is null, so nothing more can be
    // written through this sink.
    std::vector<uint8_t> Written(uint32_t) {
        Close();
        std::ifstream in("sink.bin", std::ios::binary);
        return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }

private:
    void Close() {
        if (file_) mmioClose(file_, 0);
        // Clearing the handle keeps the destructor from closing it a second time after Written.
        file_ = nullptr;
    }
    HMMIO file_ = nullptr;
};

// A file that can't be opened gives an empty vector; the caller notices through the length it
// compares.
std::vector<uint8_t> ReadAll(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class GduStream : public ::testing::Test {
protected:
    // A failed ASSERT here makes gtest skip the test body, so the tests can count on a
    // configuration and a running block store.
    void SetUp() override {
        ASSERT_TRUE(environment_.config.ok());
        ASSERT_EQ(BlkStoreInit(), 1);
    }
    void TearDown() override { BlkStoreTerm(); }
    // As a member it is built before SetUp and destroyed after TearDown, so the block store starts
    // and stops while the environment is in place.
    gdutest::Environment environment_;
};

TEST_F(GduStream, FilesWrittenByPil) {
    std::ifstream expect("expect.txt");
    ASSERT_TRUE(expect.good()) << "gduinit_files.py writes the files first";
    std::string name, size;
    unsigned magic = 0;
    long length = 0;
    int files = 0;
    // Each line holds a name, the magic as a number, the size or "-", and the file length. A line
    // that can't be parsed ends the loop quietly; the count of files after the loop catches that.
    while (expect >> name >> magic >> size >> length) {
        ++files;
        const std::vector<uint8_t> bytes = ReadAll(name);
        ASSERT_EQ(static_cast<long>(bytes.size()), length);
        const BlockId id = BlkAddFileName(name.c_str());
        ASSERT_NE(id, 0u);
        uint16_t gotMagic = 0;
        // A marker value: for files listed with "-" the call must succeed and leave the size
        // untouched.
        uint32_t gotSize = 0xDEADBEEF;
        ASSERT_EQ(GduGetImageStreamInfo(id, &gotMagic, &gotSize), 1) << name;
        EXPECT_EQ(gotMagic, magic) << name;
        EXPECT_EQ(gotSize, size == "-" ? 0xDEADBEEFu : static_cast<uint32_t>(std::stoul(size))) << name;
        // The copy is the file, with the lead header's second reserved word cleared.
        Sink sink;
        uint32_t written = 0;
        ASSERT_EQ(GduCopyImageToStream(sink.file(), id, &written), 1) << name;
        EXPECT_EQ(written, bytes.size());
        std::vector<uint8_t> want = bytes;
        // The second reserved word sits at offset 8, after the 2-byte magic, the 4-byte size and
        // the first reserved word. Files without a lead header must come out unchanged.
        if (size != "-") want[8] = want[9] = 0;
        EXPECT_EQ(sink.Written(written), want) << name;
        BlkRelease(id);
    }
    EXPECT_EQ(files, 3);
    // Neither id belongs to an entry, and both output pointers may be null.
    EXPECT_EQ(GduGetImageStreamInfo(0, nullptr, nullptr), 0);
    EXPECT_EQ(GduGetImageStreamInfo(4321, nullptr, nullptr), 0);
    // The magic is right, but 5 bytes are less than the 14 of a lead header.
    MemoryFile tooShort({'B', 'M', 1, 2, 3});
    EXPECT_EQ(GduGetImageStreamInfo(tooShort.id(), nullptr, nullptr), 0);
}

// An image record together with the pixels it points to. The record holds a raw pointer into the
// vector beside it, so the struct must outlive block entries made from it, and a copy would still
// point at the pixels of the first one.
struct Image24 {
    BmpImage image = {};
    std::vector<uint8_t> pixels;
    Image24(int width, int height, int bits = 24) {
        image.type = BMP_RGB;
        image.version = 1;
        image.width = width;
        image.height = height;
        image.planes = 1;
        image.bitsPerPixel = bits;
        // Rows are rounded up to 4 bytes. 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4
        // words, so 16 bytes a row and 48 for 3 rows; 9 pixels of 8 bits take 12 bytes a row.
        image.stride = (width * bits + 31) / 32 * 4;
        image.size = static_cast<uint32_t>(image.stride * height);
        pixels.resize(image.size);
        // Neighbouring bytes differ and the pattern repeats only after 256 bytes, so pixels
        // shifted by a byte or a row do not compare equal.
        for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7 + 1);
        image.pixels = pixels.data();
    }
};

uint32_t Le32(const std::vector<uint8_t> &b, size_t at) {
    // The top byte is made unsigned before the shift, as a value of 0x80 or more shifted by 24
    // would not fit an int. The caller makes sure that four bytes are there.
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

TEST_F(GduStream, ImagesInMemory) {
    Image24 rgb(5, 3);
    const BlockId id = BlkAddMemory(GDU_MAGIC_RI, &rgb.image, sizeof rgb.image);
    uint16_t magic = 0;
    uint32_t size = 0;
    ASSERT_EQ(GduGetImageStreamInfo(id, &magic, &size), 1);
    EXPECT_EQ(magic, GDU_MAGIC_RI);
    // 14 bytes of lead header, 68 of image header and 3 rows of 16 bytes make 130.
    EXPECT_EQ(size, 14u + 68 + 48);
    Sink sink;
    uint32_t written = 0;
    ASSERT_EQ(GduCopyImageToStream(sink.file(), id, &written), 1);
    ASSERT_EQ(written, size);
    const std::vector<uint8_t> out = sink.Written(written);
    EXPECT_EQ(out[0], 'R');
    EXPECT_EQ(out[1], 'I');
    EXPECT_EQ(Le32(out, 2), size);
    // The field at offset 10 says where the pixels begin, at 82; the 48 bytes from there to 130
    // are compared next.
    EXPECT_EQ(Le32(out, 10), 14u + 68);
    EXPECT_EQ(std::vector<uint8_t>(out.begin() + 82, out.begin() + 130), rgb.pixels);
    BlkRelease(id);

    // A mask of 40 bytes counts 44 in the size; its record takes 60 bytes of the stream.
    BmpMask *mask = BmpCreateMask(8, 5);
    ASSERT_NE(mask, nullptr);
    std::memset(mask->data, 0x77, mask->size);
    rgb.image.mask = mask;
    const BlockId masked = BlkAddMemory(GDU_MAGIC_RI, &rgb.image, sizeof rgb.image);
    ASSERT_EQ(GduGetImageStreamInfo(masked, nullptr, &size), 1);
    EXPECT_EQ(size, 14u + 68 + 48 + 44);
    Sink maskSink;
    ASSERT_EQ(GduCopyImageToStream(maskSink.file(), masked, &written), 1);
    // 190 bytes are written where the query reported 174, so the reported size must not be taken
    // as the stream length of an image with a mask.
    EXPECT_EQ(written, 14u + 68 + 48 + 60);
    BlkRelease(masked);
    // The image is used again for the untagged entry at the end, so it must not keep a pointer to
    // the destroyed mask.
    rgb.image.mask = nullptr;
    BmpDestroyMask(mask);

    // A palette record of n entries takes 12 + 3 n bytes, an empty one 15.
    Image24 indexed(9, 2, 8);
    BmpPalette *palette = BmpCreatePalette(BMP_PAL_COLOUR, 4);
    ASSERT_NE(palette, nullptr);
    indexed.image.palette = palette;
    const BlockId withPalette = BlkAddMemory(GDU_MAGIC_RI, &indexed.image, sizeof indexed.image);
    ASSERT_EQ(GduGetImageStreamInfo(withPalette, nullptr, &size), 1);
    EXPECT_EQ(size, 14u + 68 + 24 + 24);
    // The palette is changed after the entry was made, and the next query sees it: the size is
    // worked out from the live record at each call. An empty palette counts like one entry, 12 + 3
    // = 15.
    palette->count = 0;
    ASSERT_EQ(GduGetImageStreamInfo(withPalette, nullptr, &size), 1);
    EXPECT_EQ(size, 14u + 68 + 15 + 24);
    palette->count = 4;
    BlkRelease(withPalette);
    BmpDestroyPalette(palette);

    // Image records the check turns down, and a memory entry that is no image.
    struct Bad {
        // Each row breaks one rule in an otherwise valid description: negative or zero extent, a
        // width of 65536, two planes, 16 bits a pixel, version 2.
        int32_t width, height, planes, bits;
        uint32_t version;
    } bad[] = {{-5, 3, 1, 24, 1}, {5, -3, 1, 24, 1}, {0, 3, 1, 24, 1}, {65536, 1, 1, 24, 1},
               {5, 3, 2, 24, 1},  {5, 3, 1, 16, 1},  {5, 3, 1, 24, 2}};
    for (const Bad &b : bad) {
        // The stride of 16 and the size of 48 stay those of a 5 by 3 image when the fields are
        // overwritten, so the 65536 wide row contradicts its stride as well as having a large
        // width.
        Image24 image(5, 3);
        image.image.width = b.width;
        image.image.height = b.height;
        image.image.planes = b.planes;
        image.image.bitsPerPixel = b.bits;
        image.image.version = b.version;
        const BlockId rejected = BlkAddMemory(GDU_MAGIC_RI, &image.image, sizeof image.image);
        EXPECT_EQ(GduGetImageStreamInfo(rejected, nullptr, nullptr), 0) << b.width << "x" << b.height;
        Sink none;
        EXPECT_EQ(GduCopyImageToStream(none.file(), rejected, nullptr), 0);
        BlkRelease(rejected);
    }
    // The record itself is valid here; only the tag is unknown, so the tag alone causes the
    // refusal.
    const BlockId untagged = BlkAddMemory(1234, &rgb.image, sizeof rgb.image);
    EXPECT_EQ(GduGetImageStreamInfo(untagged, nullptr, nullptr), 0);
    BlkRelease(untagged);
}

TEST_F(GduStream, MutatedHeadersStayInside) {
    std::mt19937 random(34);
    const char *magics[] = {"RI", "BM", "PM", "XY"};
    const int headers = testsupport::CampaignCases(150, 100000);
    for (int round = 0; round < headers; ++round) {
        // Lengths run from 0 to 79, so some streams are shorter than the 14-byte lead header and
        // some are empty.
        std::vector<uint8_t> bytes(random() % 80);
        for (uint8_t &b : bytes) b = static_cast<uint8_t>(random());
        if (bytes.size() >= 2) std::memcpy(bytes.data(), magics[random() % 4], 2);
        // The length alone decides success: a stream with the unknown magic "XY" is accepted too,
        // while 13 bytes starting with "BM" are not.
        const bool header = bytes.size() >= 14;
        MemoryFile file(bytes);
        uint16_t magic = 0;
        uint32_t size = 0;
        ASSERT_EQ(GduGetImageStreamInfo(file.id(), &magic, &size), header ? 1 : 0) << round;
        Sink sink;
        uint32_t written = 0;
        const int ok = GduCopyImageToStream(sink.file(), file.id(), &written);
        if (!header) {
            ASSERT_EQ(ok, 0);
            // A refused copy must not leave even part of a header in the destination.
            ASSERT_TRUE(sink.Written(0).empty());
            EXPECT_HEAPS_SOUND("header " << round);
            continue;
        }
        ASSERT_EQ(ok, 1) << round;
        // The size field in the header is random, so the copy has to go by the bytes that are
        // really there.
        ASSERT_EQ(written, bytes.size());
        std::vector<uint8_t> want = bytes;
        // Only the three known magics have the reserved word cleared; a stream starting with "XY"
        // is copied as it is.
        if (magic == GDU_MAGIC_RI || magic == GDU_MAGIC_BM || magic == GDU_MAGIC_PM) want[8] = want[9] = 0;
        ASSERT_EQ(sink.Written(written), want) << round;
        EXPECT_HEAPS_SOUND("header " << round);
    }
    // Image records with random fields over 64 KB of pixels: refused, or written whole.
    std::vector<uint8_t> pixels(65536, 0x5A);
    const int images = testsupport::CampaignCases(200, 100000);
    for (int round = 0; round < images; ++round) {
        BmpImage image = {};
        image.version = random() % 3;
        // About a third of the values span the full 32 bits and the rest lie between 0 and 299. A
        // quarter are lowered by 150, which also brings in small negative extents.
        image.width = static_cast<int32_t>(random() % 3 == 0 ? random() : random() % 300) - (random() % 4 == 0 ? 150 : 0);
        image.height = static_cast<int32_t>(random() % 3 == 0 ? random() : random() % 300) - (random() % 4 == 0 ? 150 : 0);
        image.planes = random() % 3;
        const int32_t bits[] = {1, 4, 8, 24, 32, 16, 0, -8};
        image.bitsPerPixel = bits[random() % 8];
        image.stride = static_cast<int32_t>(random() % 1200) - 100;
        // The record describes at most the 64 KB there are (a record in memory is the
        // engine's own; its fields are checked against each other, not against the block).
        const uint64_t rows = static_cast<uint64_t>(static_cast<uint32_t>(image.stride)) * static_cast<uint32_t>(image.height);
        // About a third of the rounds try for a size that agrees with stride and height, as 400 *
        // 100 = 40000 does; 1000 * 100 is over the limit and gets a random size. Either way it
        // stays within 65536.
        image.size = random() % 3 == 0 && rows <= pixels.size() ? static_cast<uint32_t>(rows) : random() % 65537;
        image.pixels = pixels.data();
        const BlockId id = BlkAddMemory(GDU_MAGIC_RI, &image, sizeof image);
        uint32_t size = 0;
        // A refusal is a valid outcome and needs no more checks. An accepted record has neither
        // mask nor palette, so its stream is exactly 82 bytes plus the pixels.
        if (GduGetImageStreamInfo(id, nullptr, &size)) {
            ASSERT_LE(image.size, pixels.size()) << round;
            ASSERT_EQ(size, 14u + 68 + image.size);
            Sink sink;
            uint32_t written = 0;
            ASSERT_EQ(GduCopyImageToStream(sink.file(), id, &written), 1);
            ASSERT_EQ(written, size);
            ASSERT_EQ(sink.Written(written).size(), size);
        }
        // The record is local to this round, so its entry has to go before the round ends.
        BlkRelease(id);
        EXPECT_HEAPS_SOUND("image record " << round);
    }
}

TEST(GduDevice, PaletteAndOutlineWidth) {
    HDC screen = GetDC(nullptr);
    const int size = GduDevicePaletteSize(screen);
    EXPECT_EQ(size, (GetDeviceCaps(screen, RASTERCAPS) & RC_PALETTE) ? GetDeviceCaps(screen, SIZEPALETTE) : 0);
    EXPECT_EQ(GduCreateDevicePalette(screen, 1, nullptr), nullptr);
    EXPECT_EQ(GduCreateDevicePalette(screen, 2, nullptr), nullptr);
    struct {
        // LOGPALETTE has room for one entry; the second lies directly behind it in the extra
        // array, which makes up the count of 2 given in the head.
        LOGPALETTE head;
        PALETTEENTRY more[1];
    } logical = {{0x300, 2, {{255, 0, 0, 0}}}, {{0, 0, 255, 0}}};
    HPALETTE made = GduCreateDevicePalette(screen, 2, &logical.head);
    ASSERT_NE(made, nullptr);
    // With a null buffer GetPaletteEntries returns the number of entries in the palette.
    EXPECT_EQ(GetPaletteEntries(made, 0, 0, nullptr), 2u);
    DeleteObject(made);
    ReleaseDC(nullptr, screen);

    OutlineRecord outline = {};
    outline.flags = 2;
    outline.stretch = 100;
    MtxIdentity(&outline.transform);
    int32_t width = -1;
    EXPECT_EQ(GduOutlineIsWide(nullptr, nullptr, &width), 0);
    // Without a context the limit is 8: a width of 8 is wide and 7 is not.
    outline.width = 8;
    EXPECT_EQ(GduOutlineIsWide(nullptr, &outline, &width), 1);
    EXPECT_EQ(width, 8);
    outline.width = 7;
    EXPECT_EQ(GduOutlineIsWide(nullptr, &outline, nullptr), 0);
    // With flag 1 in place of 2 even a width of 100 is not wide.
    outline.flags = 1;
    outline.width = 100;
    EXPECT_EQ(GduOutlineIsWide(nullptr, &outline, nullptr), 0);
    outline.flags = 2;

    // A metafile measures in path units; a display in device pixels (3 below a stretch
    // of 90, else 4); other devices 2.
    HDC metafile = CreateMetaFileA(nullptr);
    CGIContext *meta = CGIAttachDC(metafile);
    outline.width = 1;
    EXPECT_EQ(GduOutlineIsWide(meta, &outline, nullptr), 0);
    outline.width = 8;
    EXPECT_EQ(GduOutlineIsWide(meta, &outline, nullptr), 1);
    // The context is detached while its DC still exists; closing the metafile ends the DC.
    CGIDetachDC(meta);
    DeleteMetaFile(CloseMetaFile(metafile));

    HDC memory = CreateCompatibleDC(nullptr);
    CGIContext *display = CGIAttachDC(memory);
    // The limit is 3 at stretch 50 and 89 and 4 from 90 on. A stretch above 100 also widens the
    // pen before the comparison: 2 at 200 becomes 4 and is wide, 1 becomes 2 and is not.
    struct Case {
        int32_t width;
        int16_t stretch;
        int want;
    } cases[] = {{3, 50, 1}, {2, 50, 0}, {3, 100, 0}, {4, 100, 1}, {4, 89, 1}, {2, 200, 1}, {1, 200, 0}};
    for (const Case &c : cases) {
        outline.width = c.width;
        outline.stretch = c.stretch;
        EXPECT_EQ(GduOutlineIsWide(display, &outline, &width), c.want) << c.width << "/" << c.stretch;
        // A stretch below 100 lowers the limit but leaves the reported width alone: 3 at 50 is
        // still reported as 3.
        EXPECT_EQ(width, c.stretch > 100 ? c.width * c.stretch / 100 : c.width);
    }
    // Through the seam: a raster printer takes 2 device units.
    const GduDeviceQueries printer = {[](HDC) { return static_cast<int>(DT_RASPRINTER); },
                                      [](HDC, POINT *) { return 0; }};
    GduSetDeviceQueriesForTest(&printer);
    outline.width = 2;
    outline.stretch = 100;
    EXPECT_EQ(GduOutlineIsWide(display, &outline, nullptr), 1);
    outline.width = 1;
    EXPECT_EQ(GduOutlineIsWide(display, &outline, nullptr), 0);
    // The display has to be back before the next checks: a nib of 3 units would be wide against
    // the printer's 2, but is not against the display's 4.
    GduSetDeviceQueriesForTest(nullptr);
    // The nib follows the transformation: three times as long.
    outline.flags = 2 | OUTLINE_NIB_TRANSFORMED;
    // Scaling by 3 turns a width of 1 into 3, below the display limit of 4, and a width of 2 into
    // 6, above it.
    outline.transform.a = outline.transform.d = 3;
    outline.width = 1;
    EXPECT_EQ(GduOutlineIsWide(display, &outline, &width), 0);
    EXPECT_EQ(width, 3);
    outline.width = 2;
    EXPECT_EQ(GduOutlineIsWide(display, &outline, &width), 1);
    EXPECT_EQ(width, 6);
    CGIDetachDC(display);
    DeleteDC(memory);
}

}  // namespace

