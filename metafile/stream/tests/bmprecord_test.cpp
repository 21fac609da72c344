// Bitmap record conversions. Sources come from fixtures/misc_ref.py (Pillow and struct
// writers built from the formats' descriptions); the pixel maps and records written
// here are read back by that script's big-endian and "RI" readers and by Pillow.
#include <windows.h>
#include <mmsystem.h>
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "metafile/stream/bmprecord.h"
#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"
#include "metafile/stream/metastream.h"

namespace {

using Bytes = std::vector<uint8_t>;
// The two directions report differently: BmToPixMap and RiToPixMap give 1 for success and 0 for a
// refusal, PixMapToBm and PixMapToRi give 0 for success and otherwise an error code.
typedef int (*Conversion)(BitmapRecordStream *, BitmapRecordStream *, uint32_t);

// A file that cannot be opened comes back as an empty vector, which is why tests check for
// emptiness before indexing.
Bytes ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a little-endian field, in the machine's own order; memcpy allows offsets that are not
// aligned, such as 10. The caller must make sure four bytes are there.
uint32_t Le32(const Bytes &b, size_t at) {
    uint32_t v;
    std::memcpy(&v, b.data() + at, 4);
    return v;
}

int ConvertFiles(Conversion convert, uint16_t from, uint16_t to, const std::string &in, const std::string &out,
                 uint32_t flags) {
    HMMIO source = mmioOpen(const_cast<char *>(in.c_str()), nullptr, MMIO_READ);
    HMMIO target = mmioOpen(const_cast<char *>(out.c_str()), nullptr, MMIO_CREATE | MMIO_READWRITE);
    EXPECT_NE(nullptr, source) << in;
    EXPECT_NE(nullptr, target) << out;
    // The target's size starts as a filler, so the comparison with the file's length below passes
    // only if the conversion stored the real size.
    BitmapRecordStream s = {from, 0, source, 0}, t = {to, 0, target, 0xB0B0B0B0};
    const int result = convert(&s, &t, flags);
    if (source) mmioClose(source, 0);
    if (target) mmioClose(target, 0);
    // The success value depends on the direction; after a refusal the size is not checked.
    if (result == (convert == BmToPixMap || convert == RiToPixMap ? 1 : 0)) {
        EXPECT_EQ(ReadFile(out).size(), t.size) << out;
    }
    return result;
}

/* Converts a record held in memory; the target's bytes come back in out. */
int ConvertBytes(Conversion convert, const Bytes &record, uint32_t flags, Bytes *out = nullptr) {
    // Asking for 0 bytes of movable memory gives a block that cannot be locked, so an empty record
    // gets one byte; its true length still goes into the stream's size below.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, record.size() ? record.size() : 1);
    if (!block) return -1;
    if (!record.empty()) std::memcpy(GlobalLock(block), record.data(), record.size());
    GlobalUnlock(block);
    MetaStream in, target;
    int result = -1;
    // The source opens first. If it fails, its file is null and the CloseMetaStream further down
    // does nothing; if only the target fails, the source is still closed there.
    if (OpenMetaStream(block, META_MEMORY_STREAM, 1, &in) && OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &target)) {
        BitmapRecordStream s = {0, 0, static_cast<HMMIO>(in.file), static_cast<uint32_t>(record.size())};
        BitmapRecordStream t = {0, 0, static_cast<HMMIO>(target.file), 0};
        result = convert(&s, &t, flags);
        // Closing must come before the bytes are taken, because it flushes the file and stores the
        // final block handle, which growth may have changed.
        CloseMetaStream(&target);
        if (out && target.memory) {
            const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(target.memory));
            // The block is rounded up to the growth step, so the length comes from the size the
            // conversion reported.
            out->assign(p, p + t.size);
            GlobalUnlock(target.memory);
        }
        if (target.memory) {
            // Releases the lock that CloseMetaStream leaves on a written block; the pair above
            // only balanced its own.
            GlobalUnlock(target.memory);
            GlobalFree(target.memory);
        }
    }
    CloseMetaStream(&in);
    GlobalFree(block);
    return result;
}

const int kDepths[] = {1, 4, 8, 24};

// BM to PM to BM and RI to PM to RI keep every pixel row and palette entry.
TEST(BitmapRecord, RoundTripsKeepThePixels) {
    // The pixel maps written here are inputs of later tests (out8_bmp.pm, out4_bmp.pm,
    // out1_bmp.pm, out24_ri.pm), so this test has to run before them.
    for (int bits : kDepths) {
        SCOPED_TRACE(bits);
        const std::string n = std::to_string(bits);
        ASSERT_EQ(1, ConvertFiles(BmToPixMap, BMREC_BM, BMREC_PM, "src" + n + ".bmp", "out" + n + "_bmp.pm", BMREC_SOURCE_LEAD));
        ASSERT_EQ(0, ConvertFiles(PixMapToBm, BMREC_PM, BMREC_BM, "out" + n + "_bmp.pm", "out" + n + "_bmp.bmp", BMREC_SOURCE_LEAD));
        ASSERT_EQ(1, ConvertFiles(RiToPixMap, BMREC_RI, BMREC_PM, "src" + n + ".ri", "out" + n + "_ri.pm", BMREC_SOURCE_LEAD));
        ASSERT_EQ(0, ConvertFiles(PixMapToRi, BMREC_PM, BMREC_RI, "out" + n + "_ri.pm", "out" + n + "_ri.ri", BMREC_SOURCE_LEAD));

        const Bytes a = ReadFile("src" + n + ".bmp"), b = ReadFile("out" + n + "_bmp.bmp");
        // 54 is the 14-byte lead plus the 40-byte info header; the size at 2 and the pixel offset
        // at 10 lie within it.
        ASSERT_GE(b.size(), 54u);
        const uint32_t pixelsA = Le32(a, 10), pixelsB = Le32(b, 10);
        EXPECT_EQ(b.size(), Le32(b, 2));
        EXPECT_EQ(Bytes(a.begin() + pixelsA, a.end()), Bytes(b.begin() + pixelsB, b.end()));
        // The fourth byte of an entry carries no colour and is left out. At 24 bits without a
        // palette the pixels start at 54 and the loop does not run.
        for (uint32_t at = 54; at + 4 <= pixelsA; at += 4)  // blue, green, red of each entry
            EXPECT_EQ(0, std::memcmp(a.data() + at, b.data() + at, 3)) << at;

        // The engine's layout: size and pixel offset in the lead agree with the header.
        const Bytes r = ReadFile("src" + n + ".ri"), s = ReadFile("out" + n + "_ri.ri");
        // 82 is the 14-byte lead plus the 68-byte image header.
        ASSERT_GE(s.size(), 82u);
        EXPECT_EQ(s.size(), Le32(s, 2));
        EXPECT_EQ(Le32(s, 10), 14 + Le32(s, 14 + 48));  // the header's pixels count from the header
        // The two files may place their pixels differently, so each is read from its own offset,
        // over the byte count held in the source's header.
        const uint32_t rowsR = Le32(r, 10), rowsS = Le32(s, 10), size = Le32(r, 14 + 28);
        EXPECT_EQ(Bytes(r.begin() + rowsR, r.begin() + rowsR + size), Bytes(s.begin() + rowsS, s.begin() + rowsS + size));
    }
}

// Without leads on either side, and with BM rows padded to 2.
TEST(BitmapRecord, FlagsLeaveOutTheLeadsAndPadRowsToTwo) {
    const Bytes bmp = ReadFile("src24.bmp");
    ASSERT_FALSE(bmp.empty());
    Bytes pm, back;
    // Skipping 14 bytes removes the lead, and leaving out BMREC_SOURCE_LEAD tells the conversion
    // that none is there.
    ASSERT_EQ(1, ConvertBytes(BmToPixMap, Bytes(bmp.begin() + 14, bmp.end()), BMREC_NO_TARGET_LEAD, &pm));
    ASSERT_GE(pm.size(), 52u);
    EXPECT_EQ(0x80u, pm[4]);  // the pixel map header comes first: row bytes 17 x 4 with 0x8000
    EXPECT_EQ(68u, pm[5]);
    ASSERT_EQ(0, ConvertBytes(PixMapToBm, pm, BMREC_ROWS_PAD2 | BMREC_PASS_ALONG, &back));
    const uint32_t rowLen = 17 * 3 + 1;  // 51 bytes padded to 2
    // The lead is written this time, so 54 bytes come before the rows: 54 + 52 x 11 = 626.
    ASSERT_EQ(54u + rowLen * 11, back.size());
    // The image size field in the info header counts the padding too: 52 x 11 = 572.
    EXPECT_EQ(Le32(back, 14 + 20), rowLen * 11);
    // Only the 51 pixel bytes of each row are compared, not the padding byte.
    for (int y = 0; y < 11; ++y)
        EXPECT_EQ(0, std::memcmp(bmp.data() + 54 + 52 * y, back.data() + 54 + rowLen * y, 51)) << y;
}

struct Damage {
    const char *what;
    size_t offset;    /* byte of the PM record (with lead) to set */
    int bytes;        /* 1 or 2 (big-endian) */
    uint32_t value;
    uint32_t flags;
    int expect;
};

TEST(BitmapRecord, DamagedPixMapsAreRefused) {
    const Bytes good = ReadFile("out8_bmp.pm");
    // Lead and header take 14 + 52 = 66 bytes, and a full colour table 8 + 256 x 8 = 2056, so each
    // offset in the cases lies within the record.
    ASSERT_GT(good.size(), 66u + 2056u);
    // Offsets are written as the 14-byte lead plus the place in the header. The table stores its
    // count less one, so 299 stands for 300 colours. The row bytes case keeps the 0x8000 flag and
    // changes only the length, to 8.
    const Damage cases[] = {
        {"missing mark", 0, 1, 'X', BMREC_SOURCE_LEAD, BMREC_READ_ERROR},
        {"pack type 1", 14 + 16, 2, 1, BMREC_SOURCE_LEAD, BMREC_UNSUPPORTED_PIXMAP},
        {"pixel type 4", 14 + 32, 2, 4, BMREC_SOURCE_LEAD, BMREC_UNSUPPORTED_PIXMAP},
        {"16-bit pixels, file header", 14 + 34, 2, 16, BMREC_SOURCE_LEAD, BMREC_OUT_OF_RANGE},
        {"16-bit pixels, no header", 14 + 34, 2, 16, BMREC_SOURCE_LEAD | BMREC_NO_TARGET_LEAD, BMREC_BAD_DEPTH},
        {"row bytes short of the width", 14 + 4, 2, 0x8000 | 8, BMREC_SOURCE_LEAD, BMREC_READ_ERROR},
        {"rows past the record", 14 + 10, 2, 9000, BMREC_SOURCE_LEAD, BMREC_READ_ERROR},
        {"width out of range", 14 + 8, 2, 0x8000, BMREC_SOURCE_LEAD, BMREC_OUT_OF_RANGE},
        {"colour table of 300", 66 + 6, 2, 299, BMREC_SOURCE_LEAD, BMREC_OUT_OF_RANGE},
        {"size past the record", 2, 2, 0x7FFF, BMREC_SOURCE_LEAD, BMREC_READ_ERROR},
    };
    for (const Damage &d : cases) {
        SCOPED_TRACE(d.what);
        // Each case starts from the good record again, so only one field is wrong at a time.
        Bytes bad = good;
        if (d.bytes == 1) {
            bad[d.offset] = static_cast<uint8_t>(d.value);
        } else {
            // Pixel map fields are big-endian: 299 is stored as 0x01, 0x2B.
            bad[d.offset] = static_cast<uint8_t>(d.value >> 8);
            bad[d.offset + 1] = static_cast<uint8_t>(d.value);
        }
        // Both conversions read the same source format and must refuse it with the same code.
        EXPECT_EQ(d.expect, ConvertBytes(PixMapToBm, bad, d.flags));
        EXPECT_EQ(d.expect, ConvertBytes(PixMapToRi, bad, d.flags));
    }
    // 100 bytes hold the whole lead and header but only 34 bytes of the colour table.
    EXPECT_EQ(BMREC_READ_ERROR, ConvertBytes(PixMapToBm, Bytes(good.begin(), good.begin() + 100), BMREC_SOURCE_LEAD));
    EXPECT_EQ(BMREC_UNSUPPORTED_PIXMAP, ConvertBytes(PixMapToBm, ReadFile("packed.pm"), BMREC_SOURCE_LEAD));
}

TEST(BitmapRecord, DamagedBitmapFilesAndImageFilesAreRefused) {
    const Bytes bmp = ReadFile("src8.bmp"), ri = ReadFile("src8.ri");
    ASSERT_FALSE(bmp.empty() || ri.empty());
    struct Case {
        const char *what;
        bool image;
        size_t offset;
        uint32_t value;
    };
    const Case cases[] = {
        {"BM: info header of 4000 bytes", false, 14, 4000},
        {"BM: height 70000", false, 22, 70000},
        {"BM: 16 bits", false, 28, 16 | 1 << 16},
        {"BM: RLE", false, 30, 1},
        {"BM: 300 colours", false, 46, 300},
        {"BM: pixels past the end", false, 10, 0x7FFFFFF0},
        {"RI: width 0", true, 14 + 8, 0},
        {"RI: row distance short", true, 14 + 24, 4},
        {"RI: pixel bytes not rows x distance", true, 14 + 28, 0xFFFFFFFF},
        {"RI: 32 bits", true, 14 + 20, 32},
        {"RI: pixels past the end", true, 10, 1000000},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes bad = c.image ? ri : bmp;
        // Four bytes are replaced in little-endian order, as both of these formats store their
        // numbers, so a case on a 16-bit field also sets the two bytes after it.
        std::memcpy(bad.data() + c.offset, &c.value, 4);
        EXPECT_EQ(0, ConvertBytes(c.image ? RiToPixMap : BmToPixMap, bad, BMREC_SOURCE_LEAD));
    }
    Bytes palette = ri;
    // The entry count follows a 16-bit field at the start of the palette, at 14 + 68. 0x0101 is
    // 257, one more than 8-bit pixels can address.
    palette[14 + 68 + 2] = 0x01;  // 257 entries
    palette[14 + 68 + 3] = 0x01;
    EXPECT_EQ(0, ConvertBytes(RiToPixMap, palette, BMREC_SOURCE_LEAD));
}

// Thousands of records with random bytes changed or cut short: each is refused or
// converted, never read or written out of bounds.
TEST(BitmapRecord, MutatedRecordsNeverCrash) {
    struct Source {
        const char *file;
        Conversion convert;
    };
    const Source sources[] = {{"out4_bmp.pm", PixMapToBm}, {"out24_ri.pm", PixMapToRi}, {"src4.bmp", BmToPixMap},
                              {"src1.ri", RiToPixMap},     {"out1_bmp.pm", PixMapToRi}, {"src24.bmp", BmToPixMap}};
    // The fixed seed gives the same mutations on each run, so a reported file and index can be
    // reproduced.
    std::mt19937 random(146);
    const int mutations = testsupport::CampaignCases(150, 17000);  // for each of the six sources
    for (const Source &s : sources) {
        SCOPED_TRACE(s.file);
        const Bytes good = ReadFile(s.file);
        ASSERT_FALSE(good.empty());
        for (int i = 0; i < mutations; ++i) {
            Bytes bad = good;
            const int flips = 1 + random() % 4;
            for (int k = 0; k < flips; ++k) {
                // Three draws in four fall in the first 120 bytes, where the headers are; the
                // others may hit any byte. The remainder keeps the index valid for shorter files.
                const size_t at = (random() % 4 ? random() % 120 : random()) % bad.size();
                // Two times in three the byte is random, otherwise it is 0xFF or 0, values that
                // push counts and sizes to their extremes.
                bad[at] = static_cast<uint8_t>(random() % 3 ? random() : (random() % 2 ? 0xFF : 0));
            }
            // About one record in five is cut to a length from 0 to one less than its size, so
            // empty records occur too.
            if (random() % 5 == 0) bad.resize(random() % bad.size());
            const uint32_t flags = BMREC_SOURCE_LEAD | (random() % 2 ? BMREC_NO_TARGET_LEAD : 0);
            const int r = ConvertBytes(s.convert, bad, flags);
            const bool toPixMap = s.convert == BmToPixMap || s.convert == RiToPixMap;
            if (toPixMap)
                ASSERT_TRUE(r == 0 || r == 1) << i;
            else
                ASSERT_TRUE(r == BMREC_OK || r == BMREC_BAD_DEPTH || r == BMREC_UNSUPPORTED_PIXMAP ||
                            r == BMREC_READ_ERROR || r == BMREC_OUT_OF_RANGE)
                    << i << " gave " << r;
            // Checked after each conversion, so that damage is reported with the mutation that
            // caused it.
            EXPECT_HEAPS_SOUND(s.file << " mutation " << i);
        }
    }
}

}  // namespace
