// The binary metafile's catalogue, header and value encodings. The header written here
// is read back by fixtures/nmx_header_check.py with Python's struct module.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "graphics/gdi/gdi.h"
#include "graphics/geometry/geometry.h"
#include "metafile/writers/nmxformat.h"

namespace nmxformat_test {

using Bytes = std::vector<uint8_t>;

// Sets the two switches that pick a file variant; the remaining fields keep the writer's own
// defaults. The tests then read `bytes` for what was stored and `status` for a failure, because
// many of the NmxPut calls are used without a return value.
NmxValueWriter Writer(bool wide, bool bigEndian = false) {
    NmxValueWriter w;
    w.wide = wide;
    w.bigEndian = bigEndian;
    return w;
}

// A 16-bit file stores a coordinate divided by 254 and cut toward zero, so 254 becomes 1, while
// -253 becomes 0 and not -1. The range is symmetric: 32768 * 254 is refused, and so is -32768 *
// 254, although an int16_t could hold -32768.
TEST(NmxFormat, CoordinatesTruncateAndRefuseWhatSixteenBitsCannotHold) {
    struct Case {
        int32_t internal;
        int expect;
        int16_t stored;
    };
    // The limits are tried with the largest remainder too: 32767 * 254 + 253 still cuts to 32767,
    // and one unit more, 32768 * 254, is refused. The negative side mirrors this at -32767 * 254 -
    // 253.
    const Case cases[] = {{-253, NMX_OK, 0},          {254, NMX_OK, 1},         {-508, NMX_OK, -2},
                          {32767 * 254, NMX_OK, 32767}, {32767 * 254 + 253, NMX_OK, 32767},
                          {32768 * 254, NMX_WRITE_FAILED, 0}, {-32768 * 254, NMX_WRITE_FAILED, 0},
                          {-32767 * 254 - 253, NMX_OK, -32767}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.internal);
        // A filler that matches none of the expected values, so a conversion that reports success
        // without storing its result is noticed.
        int16_t v = 0x5A5A;
        EXPECT_EQ(c.expect, NmxCoordinate16(c.internal, &v));
        if (c.expect == NMX_OK) {
            EXPECT_EQ(c.stored, v);
        }
        // The same value through the writer: a refusal is not returned here but stays behind in
        // `status`.
        NmxValueWriter w = Writer(false);
        NmxPutCoordinate(w, c.internal);
        EXPECT_EQ(c.expect, w.status);
        // A 32-bit file takes the internal value undivided, so the inputs refused above pass, and
        // the four bytes read back as the same number.
        NmxValueWriter wide = Writer(true);
        NmxPutCoordinate(wide, c.internal);
        EXPECT_EQ(NMX_OK, wide.status);
        int32_t back;
        std::memcpy(&back, wide.bytes.data(), 4);
        EXPECT_EQ(c.internal, back);
    }
}

TEST(NmxFormat, ValueEncodingsOfBothVariants) {
    NmxValueWriter a16 = Writer(false), a32 = Writer(true);
    // Angles are held in millionths of a degree. The 16-bit variant divides by 100000, giving
    // tenths: 45000000 becomes 450, or 0x01C2. Even there the field is four bytes wide.
    NmxPutAngle(a16, 45000000);
    NmxPutAngle(a32, 45000000);
    EXPECT_EQ((Bytes{0xC2, 0x01, 0, 0}), a16.bytes);  // 450
    EXPECT_EQ((Bytes{0x40, 0xA5, 0xAE, 0x02}), a32.bytes);  // 45000000

    AffineMatrix m;
    MtxIdentity(&m);
    NmxValueWriter id = Writer(false);
    // An identity matrix is stored as its type word 1 alone; the six doubles follow only after
    // type word 2.
    NmxPutMatrix(id, m);
    EXPECT_EQ((Bytes{1, 0}), id.bytes);
    // The translation is a length and is divided by 254 in this variant, so 762 becomes 3.0; the
    // factor b has no unit and stays 0.5.
    m.tx = 254 * 3;
    m.b = 0.5;
    NmxValueWriter moved = Writer(false, true);
    NmxPutMatrix(moved, m);
    ASSERT_EQ(2u + 48u, moved.bytes.size());
    EXPECT_EQ(2, moved.bytes[1]);
    double third, fifth;  // b then tx, big-endian
    uint8_t swapped[8];
    // The doubles start after the two-byte type word, so the third lies at 2 + 16 and the fifth at
    // 2 + 32. Reversing the eight bytes turns the big-endian value into one this little-endian
    // host can read.
    for (int i = 0; i < 8; ++i) swapped[i] = moved.bytes[2 + 16 + 7 - i];
    std::memcpy(&third, swapped, 8);
    for (int i = 0; i < 8; ++i) swapped[i] = moved.bytes[2 + 32 + 7 - i];
    std::memcpy(&fifth, swapped, 8);
    EXPECT_EQ(0.5, third);
    EXPECT_EQ(3.0, fifth);

    // Spacing goes down in steps of 10000 and rounds halves away from zero: 25000 gives 3 and
    // -25000 gives -3, but 24999 gives 2. The way back is therefore not exact, since 25000 returns
    // as 30000.
    EXPECT_EQ(3, NmxSpacing16(25000));
    EXPECT_EQ(-3, NmxSpacing16(-25000));
    EXPECT_EQ(2, NmxSpacing16(24999));
    EXPECT_EQ(30000, NmxSpacingDecode16(3));
}

TEST(NmxFormat, InfoTextsArePaddedToWholeBlocks) {
    struct Case {
        const char *text;
        size_t size;
    };
    const std::string thirtyOne(31, 'x');
    // The blocks are 32 bytes and the length counts the closing zero. 31 characters and the zero
    // make exactly 32, and that already takes a second block: 64. A null text counts 0 bytes and
    // an empty one counts 1; both still fill one block.
    const Case cases[] = {{"a,b", 32}, {thirtyOne.c_str(), 64}, {nullptr, 32}, {"", 32}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text ? c.text : "(none)");
        NmxValueWriter w = Writer(false);
        NmxPutInfoText(w, c.text);
        EXPECT_EQ(c.size, w.bytes.size());
        EXPECT_EQ(c.size, NmxInfoTextSize(c.text ? static_cast<uint32_t>(std::strlen(c.text)) + 1 : 0));
    }
    NmxValueWriter w = Writer(false);
    // Commas and line feeds are both turned into semicolons. Six bytes are compared so that the
    // closing zero is covered as well.
    NmxPutInfoText(w, "a,b\nc");
    EXPECT_EQ(0, std::memcmp(w.bytes.data(), "a;b;c\0", 6));
}

TEST(NmxFormat, ColourSettingsChunkIsTheFixedSeventyTwoBytes) {
    // The chunk takes no input, so its 18 words are a constant of the format. Comparing them as
    // memory relies on a little-endian writer and host.
    const uint32_t words[18] = {20560,      1024,       328,        0,          4,          0x34bc6a80,
                                0x1b439580, 0x026e978c, 0x2dd2f1c0, 0x5b851e80, 0x0f3b6460, 0x170a3d80,
                                0x09374bc0, 0x798fc500, 144179,     144179,     144179,     1};
    NmxValueWriter w = Writer(false);
    NmxPutCmsSettings(w);
    ASSERT_EQ(NMX_NCMM_SIZE, w.bytes.size());
    EXPECT_EQ(0, std::memcmp(words, w.bytes.data(), 72));
}

TEST(NmxFormat, ColoursByModel) {
    struct Case {
        uint16_t model;
        Bytes stored16;
        int status;
    };
    // The first stored byte is the model and the second the palette type. Model 5 stores three
    // components in reverse, models 1 and 2 all four in order, models 4 and 12 three and a zero,
    // model 9 just one. Model 12 goes out under 255 and still succeeds, whereas model 10 leaves
    // 255 without components and a failed status.
    const Case cases[] = {
        {5, {5, 5, 30, 20, 10}, NMX_OK},
        {2, {2, 5, 10, 20, 30, 40}, NMX_OK},
        {4, {4, 5, 10, 20, 30, 0}, NMX_OK},
        {9, {9, 5, 10}, NMX_OK},
        {1, {1, 5, 10, 20, 30, 40}, NMX_OK},
        {12, {255, 5, 10, 20, 30, 0}, NMX_OK},
        {10, {255, 5}, NMX_WRITE_FAILED},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.model);
        ClrColor colour = {};
        colour.model = c.model;
        colour.paletteType = 5;
        // Four different values, so that a swapped or dropped component shows in the bytes.
        const uint8_t comp[4] = {10, 20, 30, 40};
        std::memcpy(colour.comp, comp, 4);
        NmxValueWriter w = Writer(false);
        NmxPutColour(w, colour);
        EXPECT_EQ(c.status, w.status);
        EXPECT_EQ(c.stored16, w.bytes);
    }
    // Thirty-two-bit files: the two bytes in section 1, the components in section 2.
    ClrColor rgb = {};
    // A section is its number, a 16-bit size that counts its own three lead bytes, and its
    // contents. Section 1 is 3 + 2 = 5 bytes, section 2 is 3 + 3 = 6 with blue first, and 255 ends
    // the list.
    rgb.model = 5;
    rgb.comp[0] = 1;
    rgb.comp[1] = 2;
    rgb.comp[2] = 3;
    NmxValueWriter w = Writer(true);
    NmxPutColour(w, rgb);
    EXPECT_EQ((Bytes{1, 5, 0, 5, 0, 2, 6, 0, 3, 2, 1, 255}), w.bytes);
}

TEST(NmxFormat, CatalogueAndPlatforms) {
    EXPECT_EQ(NmxFourCC('c', 'o', 'n', 't'), NmxChunkCode(NMX_CONT));
    EXPECT_EQ(NmxFourCC('i', 'x', 't', 'l'), NmxChunkCode(NMX_IXTL));
    // A number outside the catalogue gives the code 'err ' instead of a failure, so a caller has
    // to look for that code itself.
    EXPECT_EQ(NmxFourCC('e', 'r', 'r', ' '), NmxChunkCode(12345));
    EXPECT_EQ(NMX_RCLR, NmxRecordTypeOf(NmxFourCC('r', 'c', 'l', 'r')));
    EXPECT_EQ(NMX_FORM, NmxRecordTypeOf(NmxFourCC('N', 'M', 'X', '1')));
    EXPECT_EQ(2, NmxPlatformCode("Windows 3.1"));
    EXPECT_EQ(4, NmxPlatformCode("Macintosh"));
    // An unknown platform name falls back to code 1, and code 1 has no name. Codes 0 and 2 both
    // count as Windows.
    EXPECT_EQ(1, NmxPlatformCode("Amiga"));
    EXPECT_EQ(nullptr, NmxPlatformName(1));
    EXPECT_STREQ("Windows 3.1", NmxPlatformName(0));
    EXPECT_TRUE(NmxPlatformIsWindows(0) && NmxPlatformIsWindows(2));
    EXPECT_FALSE(NmxPlatformIsWindows(4) || NmxPlatformIsWindows(1));
}

TEST(NmxFormat, ArrowheadBlocksAreTheLibraryRecordTheRenderersRead) {
    const int32_t xy[6] = {1, 2, 3, 4, -5, -6};
    const uint8_t nodes[3] = {0x10, 0x20, 0x30};
    // The block is a 10-byte header, n node bytes, n points of 8 bytes and one spare byte: for n =
    // 3 that is 10 + 3 + 24 + 1 = 38.
    Bytes block(NmxArrowBlockSize(3));
    ASSERT_EQ(38u, block.size());  // 9n + 11
    NmxMakeArrowBlock(block.data(), 254 * 7, xy, nodes, 3);
    // Inset 1778, n 3, points offset n + 6, reserved 0, nodes, points, one spare byte.
    Bytes want = {0xF2, 0x06, 0, 0, 3, 0, 9, 0, 0, 0, 0x10, 0x20, 0x30};
    // Each coordinate is pushed low byte first. The cast to unsigned before the shift keeps
    // negative values well defined: -5 gives FB FF FF FF.
    for (int32_t v : xy)
        for (int i = 0; i < 4; ++i) want.push_back(static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i)));
    want.push_back(0);
    EXPECT_EQ(want, block);
    // The renderers' reader finds the same arrays.
    EXPECT_EQ(3, GduArrowheadCheck(block.data(), 38));
    const uint8_t *gduNodes = nullptr;
    const POINT *gduPoints = nullptr;
    ASSERT_EQ(1, GduArrowheadData(block.data(), &gduNodes, &gduPoints));

    int32_t first;
    uint16_t count;
    const uint8_t *points, *nodeBytes;
    // The reader copies no arrays: it hands back pointers into the block, so they are good only as
    // long as the block is. The points offset counts from byte 4, so 9 leads to byte 13, right
    // behind the three nodes at byte 10.
    ASSERT_EQ(NMX_OK, NmxReadArrowBlock(block.data(), 38, &first, &count, &points, &nodeBytes));
    EXPECT_EQ(254 * 7, first);
    EXPECT_EQ(3, count);
    EXPECT_EQ(block.data() + 10, nodeBytes);
    EXPECT_EQ(block.data() + 13, points);
    EXPECT_EQ(gduNodes, nodeBytes);
    EXPECT_EQ(reinterpret_cast<const uint8_t *>(gduPoints), points);

    // Edits of the header or size: what the library's check accepts, and where the points lie.
    struct Case {
        const char *what;
        uint16_t n, offset;
        uint32_t size;
        int points;  // byte of the first point, -1 refused
    };
    // The first point lies at 4 + offset. Offset 10 gives 14, and 14 + 24 = 38 just fits; offset
    // 11 would end at 39, and offset 8 gives 12, inside the nodes. In 37 bytes the points would
    // still fit (13 + 24), but the spare byte is missing, so the block is refused.
    const Case cases[] = {
        {"points one byte later (offset n + 7)", 3, 10, 38, 14},
        {"a block larger than the record", 3, 9, 45, 13},
        {"one byte short", 3, 9, 37, -1},
        {"more points than the block holds", 200, 206, 38, -1},
        {"points over the node bytes (n + 5)", 3, 8, 38, -1},
        {"points past the record (n + 8)", 3, 11, 38, -1},
        {"no points, header and spare byte", 0, 6, 11, 10},
        {"shorter than a header", 0, 6, 10, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes edited = block;
        // The buffer grows to the size claimed to the reader. For the smaller sizes it stays at 38
        // bytes and only the argument says less.
        edited.resize(std::max<size_t>(edited.size(), c.size));
        std::memcpy(&edited[4], &c.n, 2);
        std::memcpy(&edited[6], &c.offset, 2);
        const int r = NmxReadArrowBlock(edited.data(), c.size, &first, &count, &points, &nodeBytes);
        if (c.points < 0) {
            EXPECT_NE(NMX_OK, r);
            continue;
        }
        ASSERT_EQ(NMX_OK, r);
        EXPECT_EQ(c.n, count);
        EXPECT_EQ(edited.data() + 10, nodeBytes);
        EXPECT_EQ(edited.data() + c.points, points);
    }
    EXPECT_NE(NMX_OK, NmxReadArrowBlock(nullptr, 38, &first, &count, &points, &nodeBytes));

    // The file entry is unchanged: the path, then the first value.
    NmxValueWriter w = Writer(false);
    // The entry puts the points before the nodes, the other way round from the block in memory.
    // Coordinates 1 to -6 are below 254 and become 0, and the inset 1778 becomes 7: 2 + 12 + 3 + 2
    // = 19 bytes.
    EXPECT_EQ(NMX_OK, NmxPutArrowhead(w, block.data(), 38));
    EXPECT_EQ((Bytes{3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x10, 0x20, 0x30, 7, 0}), w.bytes);
    NmxValueWriter refused = Writer(false);
    EXPECT_NE(NMX_OK, NmxPutArrowhead(refused, block.data(), 37));
}

TEST(NmxFormat, ReferenceListsAndIndexEntries) {
    // The width of a value depends on its kind: the procedure number 7 is stored in two bytes, the
    // transform's 0x01020304 in four.
    const NmxRefEntry entries[2] = {{NMX_REF_PROCEDURE, 7}, {NMX_REF_TRANSFORM, 0x01020304}};
    NmxValueWriter r = Writer(false);
    NmxPutRefList(r, entries, 2);
    EXPECT_EQ((Bytes{2, 0, 2, 0, 0, 0, 7, 0, 3, 0, 0, 0, 4, 3, 2, 1}), r.bytes);

    const NmxPageIndexEntry page = {100, 200, -1, -1};
    NmxValueWriter p16 = Writer(false), p32 = Writer(true);
    NmxPutPageIndex(p16, &page, 1);
    NmxPutPageIndex(p32, &page, 1);
    // Both variants start with a 16-bit count. The 32-bit one adds the size of one entry, here
    // four offsets or 16 bytes, so that a reader can step over entries by that size.
    EXPECT_EQ(2u + 16u, p16.bytes.size());
    EXPECT_EQ(2u + 2u + 16u, p32.bytes.size());
    EXPECT_EQ(16, p32.bytes[2]);

    const int16_t ids[1] = {9};
    const int32_t offsets[1] = {0x400};
    NmxValueWriter e16 = Writer(false), e32 = Writer(true);
    NmxPutBlockIndex(e16, ids, offsets, 1);
    NmxPutBlockIndex(e32, ids, offsets, 1);
    EXPECT_EQ((Bytes{1, 0, 9, 0, 0, 4, 0, 0}), e16.bytes);
    EXPECT_EQ((Bytes{1, 0, 6, 0, 9, 0, 0, 4, 0, 0}), e32.bytes);

    NmxValueWriter t16 = Writer(false), t32 = Writer(true);
    // The table's type number 5 comes after the entry size in the 32-bit form, so the size 4
    // stands between the count and the 5.
    NmxPutOffsetTable(t16, 5, offsets, 1);
    NmxPutOffsetTable(t32, 5, offsets, 1);
    EXPECT_EQ((Bytes{1, 0, 5, 0, 0, 4, 0, 0}), t16.bytes);
    EXPECT_EQ((Bytes{1, 0, 4, 0, 5, 0, 0, 4, 0, 0}), t32.bytes);

    // Slots left at 0 get no entry, while -1 does. Three entries of 6 bytes and the three leading
    // words make 24, which is the value of the second word.
    int32_t slots[NMX_MASTER_SLOTS] = {};
    slots[1] = 500;
    slots[2] = -1;
    slots[3] = -1;
    NmxValueWriter m = Writer(false);
    NmxPutMasterIndex(m, slots);
    EXPECT_EQ((Bytes{1, 0, 24, 0, 3, 0, 1, 0, 0xF4, 1, 0, 0, 2, 0, 0xFF, 0xFF, 0xFF, 0xFF, 3, 0, 0xFF, 0xFF, 0xFF, 0xFF}),
              m.bytes);
    NmxValueWriter lens16 = Writer(false), lens32 = Writer(true);
    // Without a box the entry holds the limits of the coordinate type, in 16-bit files -32768,
    // 32767, 32767, -32768, and the status stays good. The first 14 bytes are equal in size; the
    // box takes 8 or 16 more.
    NmxPutLensEntry(lens16, 9, 1, 2, 300, 400, nullptr);
    NmxPutLensEntry(lens32, 9, 1, 2, 300, 400, nullptr);
    EXPECT_EQ(22u, lens16.bytes.size());
    EXPECT_EQ(30u, lens32.bytes.size());
    EXPECT_EQ(NMX_OK, lens16.status);
    EXPECT_EQ((Bytes{0, 0x80, 0xFF, 0x7F, 0xFF, 0x7F, 0, 0x80}), Bytes(lens16.bytes.begin() + 14, lens16.bytes.end()));
    // The size is not simply a base plus the argument: 5 gives 13, but 0 gives 10 and not 8.
    EXPECT_EQ(10, NmxLayerEntrySize(0));
    EXPECT_EQ(13, NmxLayerEntrySize(5));
}

// The fonts of FontEntriesForTheStructReader; nmx_font_check.py holds the same table.
struct FontCase {
    const char *name;
    int32_t style;
    uint8_t match[NMX_FONT_MATCH_BYTES];
};
// The style 0x01020304 shows the byte order, -2 the sign, and the last name is the longest one
// accepted. Missing match bytes are zero.
const FontCase kFonts[] = {
    {"Ab", 0x01020304, {1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
    {"", -2, {}},
    {"Face Name Of Thirty-One Letters", 0x40, {2, 11, 6, 4, 2, 2, 2, 2, 2, 4}},
};

TEST(NmxFormat, FontEntries) {
    struct Case {
        bool wide, bigEndian;
        // The name is counted with its zero, so "Ab" has length 3. In the wide form section 1 is 3
        // + 2 + 3 + 4 = 12 bytes and section 2 is 3 + 10 = 13. Big-endian order turns lengths,
        // sizes and the style around, but not the name or the match bytes.
        Bytes expect;
    } cases[] = {
        {false, false, {3, 0, 'A', 'b', 0, 4, 3, 2, 1, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {false, true, {0, 3, 'A', 'b', 0, 1, 2, 3, 4, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10}},
        {true, false, {1, 12, 0, 3, 0, 'A', 'b', 0, 4, 3, 2, 1, 2, 13, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 255}},
        {true, true, {1, 0, 12, 0, 3, 'A', 'b', 0, 1, 2, 3, 4, 2, 0, 13, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 255}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.wide * 2 + c.bigEndian);
        NmxValueWriter w = Writer(c.wide, c.bigEndian);
        NmxPutFont(w, kFonts[0].name, kFonts[0].style, kFonts[0].match);
        EXPECT_EQ(NMX_OK, w.status);
        EXPECT_EQ(c.expect, w.bytes);
    }
    // A name past a face name's 31 characters is refused; the entry stays well framed.
    NmxValueWriter longName = Writer(true);
    NmxPutFont(longName, "Face Name Of Thirty-Two Letters!", 0, kFonts[0].match);
    EXPECT_EQ(NMX_WRITE_FAILED, longName.status);
    // The refused name is replaced by an empty one, a length word and a zero byte, so the sections
    // keep valid sizes and a reader can step over the entry.
    EXPECT_EQ(3u + 3 + 4 + 3 + 10 + 1, longName.bytes.size());
    // A face the font manager does not know.
    NmxValueWriter unknown = Writer(false);
    // The same happens here: an empty name, the style that was asked for, and ten zero match
    // bytes.
    EXPECT_EQ(NMX_WRITE_FAILED, NmxPutFaceFont(unknown, 9999, 0x40, 0x40));
    EXPECT_EQ((Bytes{1, 0, 0, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}), unknown.bytes);
}

// Every variant's 'rfnt' body (entries back to back) for nmx_font_check.py.
TEST(NmxFormat, FontEntriesForTheStructReader) {
    const char *files[] = {"fonts16le.bin", "fonts16be.bin", "fonts32le.bin", "fonts32be.bin"};
    for (int v = 0; v < 4; ++v) {
        // Bit 1 of v is the width and bit 0 the byte order, in step with the order of the file
        // names.
        NmxValueWriter w = Writer(v >= 2, v % 2 == 1);
        for (const FontCase &f : kFonts) NmxPutFont(w, f.name, f.style, f.match);
        ASSERT_EQ(NMX_OK, w.status);
        FILE *out = std::fopen(files[v], "wb");
        ASSERT_NE(nullptr, out);
        std::fwrite(w.bytes.data(), 1, w.bytes.size(), out);
        std::fclose(out);
    }
}

TEST(NmxFormat, OutlineEntries) {
    OutlineRecord outline = {};
    outline.flags = 2 | OUTLINE_DASHED;
    outline.cap = 1;
    outline.join = 2;
    outline.width = 254 * 10;
    outline.stretch = 100;
    outline.angle = 9000000;
    MtxIdentity(&outline.transform);
    outline.dashCount = 2;
    outline.dashes[0] = 3;
    outline.dashes[1] = 4;
    NmxValueWriter type = Writer(false), pen = Writer(false), dots = Writer(false);
    NmxPutOutlineType(type, outline);
    NmxPutPen(pen, outline);
    NmxPutDashes(dots, outline);
    // Cap 1 and join 2 share the second byte, the cap in the high half: 0x12. In the pen the width
    // 2540 becomes 10 and the angle 9000000 becomes 90 tenths of a degree, and the identity
    // transform is just its type word.
    EXPECT_EQ((Bytes{6, 0x12}), type.bytes);
    EXPECT_EQ((Bytes{10, 0, 100, 0, 90, 0, 0, 0, 1, 0}), pen.bytes);
    EXPECT_EQ((Bytes{2, 0, 3, 0, 4, 0}), dots.bytes);
    // With flag 1 the outline counts as absent: cap and join are dropped, and the six links are
    // written as zeros whatever numbers the caller passes.
    outline.flags = 1;
    NmxValueWriter none = Writer(false);
    NmxPutOutlineType(none, outline);
    EXPECT_EQ((Bytes{1, 0}), none.bytes);
    const int16_t links[6] = {1, 2, 3, 4, 5, 6};
    NmxValueWriter l = Writer(false);
    NmxPutOutlineLinks(l, outline, links);
    EXPECT_EQ(Bytes(12, 0), l.bytes);

    HalftoneScreen screen = {};
    screen.function = 3;
    screen.frequency = 60;
    screen.procedure = 0xFFFE;
    screen.angle = 45000000;
    screen.screenSwitch = 5;
    NmxValueWriter s = Writer(false);
    NmxPutScreen(s, screen, "Dot");
    // The procedure 0xFFFE is followed by two zero bytes, not by a sign extension, and the switch
    // value 5 is stored as 1. The name follows with a length that counts its zero.
    EXPECT_EQ((Bytes{3, 0, 60, 0, 0xFE, 0xFF, 0, 0, 0xC2, 1, 0, 0, 1, 4, 0, 'D', 'o', 't', 0}), s.bytes);
}

TEST(NmxFormat, DibLeadFromItsHeader) {
    // A 40-byte header, a palette of two 4-byte colours and two rows. Three pixels of one bit need
    // one byte, but a row is padded to four.
    Bytes dib(40 + 8 + 4 * 2, 0);
    const uint32_t fields[] = {40, 3, 2};
    std::memcpy(dib.data(), fields, 12);
    dib[12] = 1;
    dib[14] = 1;  // one bit: a palette of 8 bytes
    uint8_t lead[14];
    ASSERT_EQ(1, NmxDibFileLead(dib.data(), static_cast<uint32_t>(dib.size()), lead));
    uint32_t size, offset;
    std::memcpy(&size, lead + 2, 4);
    std::memcpy(&offset, lead + 10, 4);
    EXPECT_EQ(62u, offset);
    // The offset is 14 + 40 + 8 = 62, and the rows add 2 * 4 = 8.
    EXPECT_EQ(62u + 8u, size);  // image size 0: taken from the rows
    // 200 colours of four bytes are 800 bytes in a block of 56, so the palette cannot be there and
    // no lead is made.
    dib[32] = 200;              // colours used reach past the block
    dib[14] = 8;
    EXPECT_EQ(0, NmxDibFileLead(dib.data(), static_cast<uint32_t>(dib.size()), lead));
}

TEST(NmxFormat, HeadersForTheStructReader) {
    NmxHeader h16, h32;
    NmxInitHeader(&h16, 0, 0, 0x12345678);
    NmxInitHeader(&h32, 4, 1, -7);
    // Unequal values in the first and last bound, one of them negative, let the reader notice a
    // wrong order or a lost sign.
    h16.bounds[0] = -1;
    h16.bounds[3] = 300;
    FILE *f = std::fopen("headers.bin", "wb");
    ASSERT_NE(nullptr, f);
    // The structs are written as they lie in memory, so their layout is the file layout; a changed
    // field order or padding would move what the Python reader finds.
    std::fwrite(&h16, sizeof h16, 1, f);
    std::fwrite(&h32, sizeof h32, 1, f);
    std::fclose(f);
    EXPECT_EQ(-1, h16.thumbnail);
    EXPECT_EQ(0, std::memcmp(h32.platform, "Macintosh", 10));
}

}  // namespace nmxformat_test
