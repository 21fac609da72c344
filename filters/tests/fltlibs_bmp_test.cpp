// The BMP filter library, loaded through the manager from an installed filter list:
// the files fltlibs_check.py writes (every depth, both row orders) decode through the
// host's memory row callback to Pillow's pixels, cropped parts included; the writer's
// files go to fltlibs_check.py for Pillow to read; damaged headers give an error with
// the file placed right before a no-access page.
#include <gtest/gtest.h>
#include <windows.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/bitmap/bitmap.h"
#include "dlls/filters/common/fltlibids.h"
#include "filters/fltimage.h"
#include "testsupport/heapcheck.h"
#include "testsupport/mutate.h"
#include "testsupport/campaign.h"
#include "testsupport/fltlibs_support.h"
#include "testsupport/threadslots.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr uint32_t kBmp = 0x301;

// Falls back to the current directory when the variable is not set. The result ends in a slash, so
// callers append file names directly.
std::string CorpusDir() {
    const char *bin = std::getenv("NORVA_BINARY_DIR");
    return std::string(bin ? bin : ".") + "/testwork/fltlibs_bmp_test/corpus/";
}

// A file that cannot be opened gives an empty vector rather than an error, so tests that index
// into the bytes assert their size first. Binary mode keeps line-end bytes as they are.
Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Bytes placed to end right at a no-access page: a read past them faults.
class GuardedInput {
public:
    // If the allocation fails, data() stays null and size() stays 0.
    explicit GuardedInput(const Bytes &bytes) {
        // Rounds the size up to whole pages and adds one more, so even an empty input has a
        // readable page in front of the guard. For 1078 bytes, room is 4096 + 4096 = 8192 and the
        // data starts at offset 7114, ending exactly at 8192. With no bytes, data() is the guard
        // page's own address and any read through it faults.
        const size_t page = 4096, room = (bytes.size() + page - 1) / page * page + page;
        base_ = static_cast<uint8_t *>(VirtualAlloc(nullptr, room + page, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
        DWORD old = 0;
        if (!base_) return;
        VirtualProtect(base_ + room, page, PAGE_NOACCESS, &old);
        data_ = base_ + room - bytes.size();
        if (!bytes.empty()) std::memcpy(data_, bytes.data(), bytes.size());
        size_ = static_cast<uint32_t>(bytes.size());
    }
    ~GuardedInput() {
        // MEM_RELEASE takes the address VirtualAlloc returned and a size of 0, which is why base_
        // is kept apart from data_.
        if (base_) VirtualFree(base_, 0, MEM_RELEASE);
    }
    const uint8_t *data() const { return data_; }
    uint32_t size() const { return size_; }

private:
    uint8_t *base_ = nullptr, *data_ = nullptr;
    uint32_t size_ = 0;
};

// One open and import into memory output.
struct Import {
    FilterRequest request = {};
    uint32_t opened = 0, imported = 0, error = 0;
    HGLOBAL block = nullptr;
    FilterImportInfo *info = nullptr;

    // Opens, asks for the output size, then imports; each early return leaves imported at 0, so
    // tests can tell how far it got. The request holds plain addresses of the input and of this
    // object's blocks, so the GuardedInput must outlive the Import. Addresses are stored in 32-bit
    // fields, which needs a 32-bit build.
    Import(const GuardedInput &input, const int32_t *rect = nullptr, uint32_t flags = 0) {
        request.size = sizeof request;
        request.flags = flags;
        request.formatId = kBmp;
        request.inputData = reinterpret_cast<uint32_t>(input.data());
        request.inputSize = input.size();
        if (rect) std::memcpy(request.rect, rect, sizeof request.rect);
        // GPTR memory is fixed and zero-filled, so the returned handle is itself the pointer and
        // all fields start at 0.
        info = static_cast<FilterImportInfo *>(GlobalAlloc(GPTR, sizeof(FilterImportInfo)));
        request.importInfo = reinterpret_cast<uint32_t>(info);
        // A marker that is not 0; the mutation test does not accept this value as an error number.
        request.errorNumber = 0xDEADBEEF;
        opened = fltlibs::Send(kBmp, FLT_CODE_OPEN, &request, &error);
        if (!opened) return;
        // Asked only after a successful open. A size of 0 or a failed allocation leaves block null
        // with opened set and imported 0, which the mutation test counts as a refusal.
        const uint32_t size = FilterOutputSize(&request);
        block = size ? GlobalAlloc(GPTR, size) : nullptr;
        if (!block) return;
        request.outputData = reinterpret_cast<uint32_t>(block);
        request.outputCallback = reinterpret_cast<uint32_t>(&FilterMemoryRowCallback);
        info->starting = 1;
        imported = fltlibs::Send(kBmp, FLT_CODE_IMPORT, &request, &error);
    }
    // Close is sent whether or not the open succeeded, and before the blocks are freed, because
    // the request still carries their addresses.
    ~Import() {
        fltlibs::Send(kBmp, FLT_CODE_CLOSE, &request);
        if (block) GlobalFree(block);
        GlobalFree(info);
    }
    const BmpImage *header() const { return static_cast<const BmpImage *>(block); }
    // The rows start 68 bytes into the block that header() reads from the beginning. Valid only
    // when block is not null.
    const uint8_t *rows() const { return static_cast<const uint8_t *>(block) + 68; }

    // The picture as red, green, blue bytes, top row first, through the palette the
    // filter gave. The block is a bitmap-engine image: its row 0 is the bottom row.
    Bytes Rgb() const {
        const BmpImage *h = header();
        const uint8_t *palette = reinterpret_cast<const uint8_t *>(request.palette);
        const int depth = h->bitsPerPixel;
        Bytes rgb;
        // Walks from the last stored row to row 0, which turns the bottom-up block into top-down
        // output.
        for (int y = h->height - 1; y >= 0; --y) {
            const uint8_t *row = rows() + static_cast<size_t>(h->stride) * y;
            for (int x = 0; x < h->width; ++x) {
                if (depth == 24) {
                    // Pixels are stored blue, green, red, so the three bytes are swapped round.
                    rgb.insert(rgb.end(), {row[3 * x + 2], row[3 * x + 1], row[3 * x]});
                    continue;
                }
                // From here on the depth must be 8 or less: a larger one would make perByte 0 and
                // the division below fail.
                const int perByte = 8 / depth;
                // The leftmost pixel sits in the highest bits. At depth 4, x = 1 reads byte 0 with
                // a shift of 8 - 4 * 2 = 0 and mask 15, the low half; at depth 1, x = 0 shifts by
                // 7. The shift binds tighter than the mask.
                const uint32_t index = row[x / perByte] >> (8 - depth * (x % perByte + 1)) & ((1 << depth) - 1);
                // An index outside the palette becomes a fixed grey instead of a read past the
                // palette's end, so it shows up as a pixel difference.
                if (!palette || index >= request.paletteCount) {
                    rgb.insert(rgb.end(), {0xEE, 0xEE, 0xEE});
                    continue;
                }
                // Palette entries are three bytes each, blue first, like the 24-bit pixels.
                rgb.insert(rgb.end(), {palette[3 * index + 2], palette[3 * index + 1], palette[3 * index]});
            }
        }
        return rgb;
    }
};

// The output of an export: the bytes at their positions, through the callbacks.
struct Output {
    Bytes bytes;
    // May lie past the end of bytes after a seek; the next write fills the gap with zeros.
    size_t position = 0;
    int writes = 0, seeks = 0;
    bool failWrites = false;
};
// The callbacks reach their output through this one object, so exports cannot overlap, and each
// must start by resetting it.
Output g_output;

uint32_t WINAPI WriteOut(const void *buffer, FilterRequest *, uint32_t bytes, uint32_t, FilterImportInfo *) {
    // Returning 0 is how the callback reports failure; nothing is stored or counted then.
    if (g_output.failWrites) return 0;
    ++g_output.writes;
    // Grows only when the write passes the end, so writing over earlier bytes keeps what follows
    // them: 14 bytes written at position 0 of a 1000-byte output leave it 1000 long.
    if (g_output.bytes.size() < g_output.position + bytes) g_output.bytes.resize(g_output.position + bytes);
    std::memcpy(g_output.bytes.data() + g_output.position, buffer, bytes);
    g_output.position += bytes;
    return 1;
}
uint32_t WINAPI SeekOut(int32_t distance, uint32_t method, FilterRequest *) {
    ++g_output.seeks;
    // Method 0 counts from the start, 1 from the current position, any other from the end. Signed
    // 64-bit arithmetic lets a target before the start be seen as negative and refused: from
    // position 100, method 1 with -30 gives 70, with -130 it fails and the position stays.
    const int64_t base = method == 0 ? 0 : method == 1 ? static_cast<int64_t>(g_output.position) : g_output.bytes.size();
    if (base + distance < 0) return 0;
    g_output.position = static_cast<size_t>(base + distance);
    return 1;
}

// Sends an imported picture back through the filter, leaving the file in g_output. Size and depth
// come from the block's header, resolution and palette from the import's request. The rows and
// palette are borrowed, so the picture must stay alive during the call.
uint32_t Export(const Import &picture, uint32_t *error) {
    g_output = Output();
    FilterRequest r = {};
    r.size = sizeof r;
    r.formatId = kBmp;
    r.width = picture.header()->width;
    r.height = picture.header()->height;
    r.depth = picture.header()->bitsPerPixel;
    r.xResolution = picture.request.xResolution;
    r.yResolution = picture.request.yResolution;
    // The export is given the first row, not the block's header, so size and depth have to travel
    // in the request.
    r.outputData = reinterpret_cast<uint32_t>(picture.rows());
    r.palette = picture.request.palette;
    r.paletteCount = picture.request.paletteCount;
    r.outputCallback = reinterpret_cast<uint32_t>(&WriteOut);
    r.seekCallback = reinterpret_cast<uint32_t>(&SeekOut);
    return fltlibs::Send(kBmp, FLT_CODE_EXPORT, &r, error);
}

class BmpFilter : public ::testing::Test {
protected:
    // The installation must exist before FltInitialize, which is started from its record. The last
    // check makes a list without the BMP entry fail here rather than inside each test.
    void SetUp() override {
        ASSERT_TRUE(resources_.loaded());
        setup_ = std::make_unique<fltlibs::Installation>("fltlibs_bmp", fltlibs::ShippedListings());
        ASSERT_TRUE(setup_->ok()) << fltlibs::BuiltLibrary("fltbmp.dll");
        FilterInitRecord init = setup_->InitRecord(FLT_INIT_RASTER | FLT_INIT_DRAWING);
        ASSERT_EQ(FltInitialize(&init), 1);
        FilterDescription d;
        ASSERT_EQ(FltGetFilterInfo(kBmp, &d), 1);
    }
    void TearDown() override { setup_.reset(); }

    testfiles::ResourceLibrary resources_;
    std::unique_ptr<fltlibs::Installation> setup_;
};

// rgb holds the expected pixels in the form Import::Rgb returns: top row first, three bytes a
// pixel, so 13 * 7 * 3 = 273 bytes for a corpus picture.
struct CorpusEntry {
    std::string name;
    Bytes bmp, rgb;
};

// Takes the first word of each manifest line as a name and ignores the rest. A missing manifest
// gives an empty list, which the caller's count check catches.
std::vector<CorpusEntry> Corpus() {
    std::vector<CorpusEntry> entries;
    std::ifstream manifest(CorpusDir() + "manifest.txt");
    std::string line;
    while (std::getline(manifest, line)) {
        std::istringstream fields(line);
        CorpusEntry e;
        fields >> e.name;
        e.bmp = ReadFile(CorpusDir() + e.name + ".bmp");
        e.rgb = ReadFile(CorpusDir() + e.name + ".rgb");
        entries.push_back(e);
    }
    return entries;
}

// The pixel type the host's header takes for a file of the corpus.
uint32_t ExpectedType(const std::string &name) {
    // The name's colour word is tested before its depth, so "d1_bw_td" is mono while "d1_col_td"
    // falls through to indexed. The rfind calls with position 0 are prefix tests.
    if (name.find("bw") != std::string::npos) return BMP_MONO;
    if (name.find("grey") != std::string::npos) return BMP_GREY;
    if (name.rfind("d24", 0) == 0 || name.rfind("d32", 0) == 0) return BMP_RGB;
    return BMP_INDEXED;
}

TEST_F(BmpFilter, EveryDepthAndRowOrderDecodesAsPillowDoesAndWritesBack) {
    const std::vector<CorpusEntry> corpus = Corpus();
    ASSERT_GE(corpus.size(), 17u);
    for (const CorpusEntry &c : corpus) {
        SCOPED_TRACE(c.name);
        // Declared before the picture so that it is destroyed after it: the close request still
        // refers to these bytes.
        GuardedInput input(c.bmp);
        Import picture(input);
        ASSERT_EQ(picture.opened, 1u) << picture.error;
        ASSERT_EQ(picture.imported, 1u) << picture.error;
        EXPECT_EQ(picture.request.width, 13u);
        EXPECT_EQ(picture.request.height, 7u);
        EXPECT_EQ(picture.request.pageCount, 1u);
        EXPECT_EQ(picture.request.outputDepth, picture.request.depth);
        EXPECT_EQ(picture.header()->type, ExpectedType(c.name));
        // The core form of the BMP header has no resolution fields, so there is nothing to compare
        // for those files.
        if (c.name.find("core") == std::string::npos) {
            EXPECT_EQ(picture.request.xResolution, 2835000u);
        }
        EXPECT_EQ(picture.Rgb(), c.rgb);

        // The writer's file, for Pillow (fltlibs_check.py bmp-check).
        uint32_t error = 0xDEADBEEF;
        ASSERT_EQ(Export(picture, &error), 1u) << error;
        EXPECT_GE(g_output.seeks, 2) << "the file header is written last";
        // The stream creates no directories, so out/ has to exist before the test runs.
        std::ofstream out(CorpusDir() + "out/" + c.name + ".bmp", std::ios::binary);
        out.write(reinterpret_cast<const char *>(g_output.bytes.data()), g_output.bytes.size());
    }
}

// A crop rectangle is the output's size even where it passes the picture's edges: the
// picture's rows and columns land at their place in it, the rest stays empty.
TEST_F(BmpFilter, CroppedPartsAreTheRightPixels) {
    const struct Case {
        // Left, top, right, bottom, with both ends included: 3 to 10 is 8 columns. Every case is 8
        // wide, which the checks below rely on.
        int32_t rect[4];
        int firstPictureRow, emptyAbove, emptyBelow;
        int emptyLeft = 0;
    } kCases[] = {
        {{3, 1, 10, 5}, 1, 0, 0},
        {{3, -2, 10, 3}, 0, 2, 0},
        {{3, 4, 10, 9}, 4, 0, 3},
        {{-2, 1, 5, 5}, 1, 0, 0, 2},
        {{-5, 0, 2, 6}, 0, 0, 0, 5},
        {{-1, -1, 6, 2}, 0, 1, 0, 1},
    };
    for (const Case &k : kCases) {
        for (const char *name : {"d1_col_td", "d4_bu", "d4_core", "d8_td", "d24_bu", "d32_td"}) {
            SCOPED_TRACE(std::string(name) + " from row " + std::to_string(k.rect[1]));
            const Bytes rgb = ReadFile(CorpusDir() + name + ".rgb");
            GuardedInput input(ReadFile(CorpusDir() + name + ".bmp"));
            Import picture(input, k.rect, FLT_REQ_CROP);
            ASSERT_EQ(picture.imported, 1u) << picture.error;
            // For {3, -2, 10, 3} the height is 3 + 2 + 1 = 6; two rows lie above the picture,
            // leaving 4 real rows from picture row 0.
            const int height = k.rect[3] - k.rect[1] + 1, rows = height - k.emptyAbove - k.emptyBelow;
            ASSERT_EQ(picture.header()->width, 8);
            ASSERT_EQ(picture.header()->height, height);
            // Moves the first column back inside the picture: a left edge of -2 with 2 empty
            // columns starts at column 0 and leaves 6 to compare.
            const int firstColumn = k.rect[0] + k.emptyLeft, columns = 8 - k.emptyLeft;
            Bytes want;
            for (int y = k.firstPictureRow; y < k.firstPictureRow + rows; ++y) {
                const Bytes empty(3 * k.emptyLeft, 0);
                // Corpus rows are 13 pixels wide with no padding, so row 1, column 3 starts at
                // byte (13 + 3) * 3 = 48.
                const Bytes::const_iterator from = rgb.begin() + (y * 13 + firstColumn) * 3;
                want.insert(want.end(), empty.begin(), empty.end());
                want.insert(want.end(), from, from + 3 * columns);
            }
            Bytes got = picture.Rgb();
            ASSERT_EQ(got.size(), 8u * 3u * height);
            // Empty columns are the block's zeros: shown as the palette's colour 0.
            if (k.emptyLeft && picture.header()->bitsPerPixel <= 8) {
                // Blanks those columns so that they match the zeros put in want. 24-bit pictures
                // need no such step, as zero bytes there already read as black.
                for (int y = 0; y < height; ++y) std::fill_n(got.begin() + 24 * y, 3 * k.emptyLeft, 0);
            }
            // Each output row is 8 * 3 = 24 bytes. Whole empty rows are cut off here because they
            // too would show palette colour 0; their raw bytes are checked next.
            EXPECT_EQ(Bytes(got.begin() + 24 * k.emptyAbove, got.end() - 24 * k.emptyBelow), want);
            // The empty rows are the block's zeros (row 0 is the bottom one).
            const int32_t stride = picture.header()->stride;
            // Checks the outermost row at each end that should be empty: stored row 0 belongs to
            // emptyBelow, the last one to emptyAbove.
            for (int row : {0, height - 1}) {
                if ((row == 0 ? k.emptyBelow : k.emptyAbove) == 0) continue;
                const uint8_t *at = picture.rows() + static_cast<size_t>(stride) * row;
                // Counts over the whole stride, so the padding after the last pixel must be zero
                // as well.
                EXPECT_EQ(std::count(at, at + stride, 0), stride) << "row " << row;
            }
        }
    }
}

TEST_F(BmpFilter, AFailedWriteIsReported) {
    GuardedInput input(ReadFile(CorpusDir() + "d24_bu.bmp"));
    Import picture(input);
    ASSERT_EQ(picture.imported, 1u);
    uint32_t error = 0;
    g_output = Output();
    Output failing;
    failing.failWrites = true;
    FilterRequest r = {};
    r.size = sizeof r;
    r.width = 13;
    r.height = 7;
    r.depth = 24;
    r.outputData = reinterpret_cast<uint32_t>(picture.rows());
    r.outputCallback = reinterpret_cast<uint32_t>(&WriteOut);
    r.seekCallback = reinterpret_cast<uint32_t>(&SeekOut);
    // The request is built by hand because Export() resets g_output, which would clear failWrites.
    g_output = failing;
    EXPECT_EQ(fltlibs::Send(kBmp, FLT_CODE_EXPORT, &r, &error), 0u);
    EXPECT_EQ(error, static_cast<uint32_t>(IDS_FLTLIB_WRITE));
    // The output works again for this call, so the missing rows are the only thing left to fail
    // on.
    r.outputData = 0;
    g_output = Output();
    EXPECT_EQ(fltlibs::Send(kBmp, FLT_CODE_EXPORT, &r, &error), 0u);
    EXPECT_EQ(error, static_cast<uint32_t>(IDS_FLTLIB_NO_PICTURE));
}

TEST_F(BmpFilter, DamagedHeadersGiveAnErrorAndReadNothingOutside) {
    const Bytes good = ReadFile(CorpusDir() + "d8_bu.bmp");
    // A 14-byte file header, a 40-byte info header and 256 palette entries of 4 bytes make 1078,
    // so the file must be longer than that to hold pixels. The offsets in the table below count on
    // this layout.
    ASSERT_GT(good.size(), 1078u);
    const struct Case {
        const char *what;
        // The byte offset of the field, its width in bytes, the value put there and the error
        // expected.
        uint32_t at, size, value, error;
    } kCases[] = {
        {"no BM", 0, 1, 'X', IDS_FLTLIB_DAMAGED},
        {"pixels past the end", 10, 4, 0xFFFFFF00, IDS_FLTLIB_DAMAGED},
        {"pixels inside the palette", 10, 4, 100, IDS_FLTLIB_DAMAGED},
        {"pixels one byte late", 10, 4, 1079, IDS_FLTLIB_DAMAGED},
        {"huge width", 18, 4, 0x7FFFFFFF, IDS_FLTLIB_DAMAGED},
        {"negative width", 18, 4, 0xFFFFFFF0, IDS_FLTLIB_DAMAGED},
        {"smallest height", 22, 4, 0x80000000, IDS_FLTLIB_DAMAGED},
        {"huge height", 22, 4, 0x00FFFFFF, IDS_FLTLIB_DAMAGED},
        {"no height", 22, 4, 0, IDS_FLTLIB_DAMAGED},
        {"two planes", 26, 2, 2, IDS_FLTLIB_DAMAGED},
        {"more colours than the depth has", 46, 4, 300, IDS_FLTLIB_DAMAGED},
        {"info header of unknown size", 14, 4, 0x10000, IDS_FLTLIB_UNSUPPORTED},
        {"16 bits", 28, 2, 16, IDS_FLTLIB_UNSUPPORTED},
        {"run-length compression", 30, 4, 1, IDS_FLTLIB_UNSUPPORTED},
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(c.what);
        Bytes bytes = good;
        // Writes the value low byte first, as BMP fields are stored: 1079 (0x437) at offset 10
        // becomes 37 04 00 00. Each case starts from the good file, so one field alone is changed.
        for (uint32_t i = 0; i < c.size; ++i) bytes[c.at + i] = static_cast<uint8_t>(c.value >> (8 * i));
        GuardedInput input(bytes);
        Import picture(input);
        EXPECT_EQ(picture.opened, 0u);
        EXPECT_EQ(picture.error, c.error);
        // Code 1 checks the headers again before any row is read.
        FilterRequest r = picture.request;
        uint32_t error = 0;
        // The copied request has no output block or row callback, since the failed open returned
        // before they were set; getting the same error as the open shows that the header check
        // comes first.
        EXPECT_EQ(fltlibs::Send(kBmp, FLT_CODE_IMPORT, &r, &error), 0u);
        EXPECT_EQ(error, c.error);
        EXPECT_HEAPS_SOUND(c.what);
    }
    // Every file cut short of its pixels.
    for (uint32_t n = 0; n < good.size(); n += n < 80 ? 1 : 97) {
        GuardedInput input(Bytes(good.begin(), good.begin() + n));
        Import picture(input);
        EXPECT_EQ(picture.opened, 0u) << n;
        EXPECT_EQ(picture.error, static_cast<uint32_t>(IDS_FLTLIB_DAMAGED)) << n;
    }
    // And the library goes on working.
    GuardedInput input(good);
    Import picture(input);
    EXPECT_EQ(picture.imported, 1u);
}

// Mutated files of every depth and header form: each is refused with an error, or opens and
// imports without reading past its bytes (placed before a no-access page) or writing past
// the picture block the filter asked for.
TEST_F(BmpFilter, MutatedFilesAreRefusedOrImportWithinTheirBytes) {
    std::vector<Bytes> seeds;
    for (const char *name : {"d1_bw_td", "d4_bu", "d8_bu", "d8_short_palette", "d4_core", "d24_td", "d32_bitfields"})
        seeds.push_back(ReadFile(CorpusDir() + name + ".bmp"));
    // 54 bytes are the file header plus the 40-byte info header; an absent corpus file reads as
    // empty and stops the test here.
    for (const Bytes &seed : seeds) ASSERT_GT(seed.size(), 54u) << "the corpus is written by fltlibs_check.py";
    const int cases = testsupport::CampaignCases(700, 100000);
    int refused = 0, imported = 0;
    for (int n = 0; n < cases; ++n) {
        // Takes the seeds in turn, so 700 cases give each of the seven 100 mutations.
        Bytes bytes = seeds[static_cast<size_t>(n) % seeds.size()];
        // Seeded by the case number alone, so the number in a failure message is enough to repeat
        // that case.
        testsupport::CaseRng rng(static_cast<uint64_t>(n));
        testsupport::Mutate(bytes, rng);
        GuardedInput input(bytes);
        {
            // The inner scope closes the filter and frees its blocks before the heap check, while
            // the input is still mapped.
            Import picture(input);
            if (picture.opened && !picture.block) {
                ++refused;  // opened, but the picture block it asks for is more than this process may have
            } else if (picture.opened && picture.imported) {
                ++imported;
            } else {
                ++refused;
                EXPECT_TRUE(picture.error != 0 && picture.error != 0xDEADBEEF)
                    << "case " << n << ": refused without an error (" << picture.error << ")";
            }
        }
        EXPECT_HEAPS_SOUND("case " << n);
    }
    // Both outcomes must occur; otherwise a filter that refused everything, or accepted
    // everything, would pass.
    EXPECT_GT(refused, 0);
    EXPECT_GT(imported, 0);
}

// The manager frees its libraries when it stops and loads them again at the next
// import: loads after the first take no thread-local slot, of which a process has about
// a thousand.
TEST_F(BmpFilter, LoadsAfterTheFirstTakeNoThreadSlot) {
    const Bytes bmp = ReadFile(CorpusDir() + "d8_bu.bmp");
    // Assertions in the lambda leave only the lambda, so the round number is printed to tell which
    // call failed.
    const auto importAndStop = [&](int round) {
        FilterInitRecord init = setup_->InitRecord(FLT_INIT_RASTER | FLT_INIT_DRAWING);
        ASSERT_EQ(FltInitialize(&init), 1) << round;
        GuardedInput input(bmp);
        {
            // Scoped so that the close request is sent before FltTerminate frees the library that
            // handles it.
            Import picture(input);
            EXPECT_EQ(picture.imported, 1u) << round << ": " << picture.error;
        }
        FltTerminate();
    };
    // Round 0 does the first load, whose slots are allowed, so the baseline is taken after it. A
    // slot kept by a later round would move the first free one.
    importAndStop(0);
    const DWORD before = testsupport::FirstFreeThreadSlot();
    for (int round = 1; round <= 5; ++round) importAndStop(round);
    EXPECT_EQ(testsupport::FirstFreeThreadSlot(), before);
}

// The list installation writes (write_filter_list.py, run before this test) names
// the shipped libraries as the manager reads them.
TEST(InstalledList, NamesTheShippedLibraries) {
    testfiles::ResourceLibrary resources;
    ASSERT_TRUE(resources.loaded());
    fltlibs::Installation setup("fltlibs_installed", fltlibs::ShippedListings(), "Tessivane");
    ASSERT_TRUE(setup.ok());
    // FALSE lets the copy replace a list already there. It has to happen before FltInitialize so
    // that the installed list is the one the manager starts with.
    ASSERT_TRUE(CopyFileA((CorpusDir() + "NORVAFLT.INI").c_str(), (setup.config() + "\\NORVAFLT.INI").c_str(), FALSE));
    FilterInitRecord init = setup.InitRecord(FLT_INIT_RASTER | FLT_INIT_DRAWING);
    ASSERT_EQ(FltInitialize(&init), 1);
    const std::vector<fltlibs::Listing> shipped = fltlibs::ShippedListings();
    ASSERT_EQ(shipped.size(), 4u);
    for (const fltlibs::Listing &l : shipped) {
        SCOPED_TRACE(l.section);
        FilterDescription d;
        ASSERT_EQ(FltGetFilterInfo(l.formatId, &d), 1);
        EXPECT_EQ(d.entryNumber, static_cast<uint32_t>(l.entry));
        EXPECT_EQ(d.flags, l.flags);
        EXPECT_STREQ(d.extensions, l.extensions.c_str());
        // Compared without regard to case, as Windows file names are.
        EXPECT_EQ(lstrcmpiA(d.path, (setup.filters() + "\\" + l.library).c_str()), 0) << d.path;
        // Its library loads and has the entry.
        int list = 0, index = 0;
        // The position found is handed on to LoadFilter, which takes the index before the list.
        ASSERT_TRUE(FilterManager::Instance().FindFormat(l.formatId, &list, &index));
        EXPECT_EQ(FilterManager::Instance().LoadFilter(l.formatId, index, list), 1);
    }
    // Together with the loop, this shows that list 1 has no entries beyond the shipped four.
    EXPECT_EQ(FilterManager::Instance().count(1), 4);
}

}  // namespace
