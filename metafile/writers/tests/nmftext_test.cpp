// The token metafile's text writer: the exact text of every operation, its statuses, and a
// sample stream of every record that fixtures/nmftext_check.py reads back with a tokenizer
// written from the format's description.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "metafile/stream/mfstream.h"
#include "metafile/writers/nmfcallbacks.h"
#include "metafile/writers/nmftext.h"

namespace {

/* A growable memory stream with the writer bound to it. */
class Capture {
public:
    Capture() {
        // No block is passed in, so whatever handle ends up in stream_.memory belongs to this
        // object, and the destructor releases it. A constructor cannot return a failure, so the
        // result is kept in opened_ for tests to assert before they use the table.
        opened_ = OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &stream_) == 1;
        // Binding is a side effect on a table shared by the whole process: building a second
        // Capture redirects the writer away from the first one. The rebinding test depends on
        // this, and other tests must not interleave two captures by accident.
        table = NmfTextWriterInit(static_cast<HMMIO>(stream_.file));
    }
    ~Capture() {
        // The stream is closed before its memory is unlocked and freed, so it never refers to a
        // block that is already gone.
        CloseMetaStream(&stream_);
        if (stream_.memory) {
            GlobalUnlock(stream_.memory);
            GlobalFree(stream_.memory);
        }
    }
    bool Opened() const { return opened_; }
    // Returns what has been written so far, taking the current position as the length. It can be
    // called between two operations because it puts the position back afterwards.
    std::string Bytes() {
        // The second argument is the origin and the third the offset: origin 1 with offset 0 moves
        // nothing and reports the current position. A negative result, meaning failure, is treated
        // as an empty stream below.
        const int32_t end = stream_.seek(stream_.file, 1, 0);
        std::string bytes(static_cast<size_t>(end > 0 ? end : 0), '\0');
        stream_.seek(stream_.file, 0, 0);
        if (end > 0) stream_.read(stream_.file, &bytes[0], end);
        // Without this the next record would be written wherever the read left the position. The
        // pixel row test reads the stream in the middle of a bitmap and relies on it.
        stream_.seek(stream_.file, 0, end);
        return bytes;
    }

    NmfCallbackTable *table = nullptr;

private:
    MetaStream stream_{};
    bool opened_ = false;
};

/* A fixed block that takes only `size` bytes. */
class ShortStream {
public:
    // Unlike Capture, this allocates the block itself and does not bind the writer. The test
    // passes File() to NmfTextWriterInit for that. The block starts zeroed, so bytes that were
    // never written read back as NUL.
    explicit ShortStream(SIZE_T size) {
        block_ = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
        opened_ = block_ && OpenMetaStream(block_, META_MEMORY_STREAM, 1, &stream_) == 1;
    }
    ~ShortStream() {
        CloseMetaStream(&stream_);
        if (block_) GlobalFree(block_);
    }
    bool Opened() const { return opened_; }
    HMMIO File() const { return static_cast<HMMIO>(stream_.file); }
    // Reads the block directly instead of going through the stream, so the stream position plays
    // no part. n must not exceed the size given to the constructor, as nothing here checks it.
    std::string Bytes(size_t n) {
        const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(block_));
        std::string s(reinterpret_cast<const char *>(p), n);
        GlobalUnlock(block_);
        return s;
    }

private:
    HGLOBAL block_ = nullptr;
    MetaStream stream_{};
    bool opened_ = false;
};

// Copies the bytes into a movable block that the caller must free. An empty vector still gets one
// byte, because a movable block of size zero is created discarded and cannot be locked.
HGLOBAL GlobalBytes(const std::vector<uint8_t> &bytes) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, bytes.empty() ? 1 : bytes.size());
    void *p = GlobalLock(h);
    if (!bytes.empty()) std::memcpy(p, bytes.data(), bytes.size());
    GlobalUnlock(h);
    return h;
}

// Makes control and high bytes visible so that a failed comparison can be read. Both the expected
// and the actual text go through it, which keeps the comparison fair.
std::string Printable(const std::string &s) {
    std::string out;
    // The unsigned type matters: as a signed char, a byte such as 0xe9 would be negative and would
    // print with extra leading f digits instead of as \xe9.
    for (unsigned char c : s) {
        if (c == '\r')
            out += "\\r";
        else if (c == '\n')
            out += "\\n";
        else if (c < 32 || c > 126) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02x", c);
            out += hex;
        } else
            out += static_cast<char>(c);
    }
    return out;
}

std::string Repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// Zeroes the whole stop before filling it. A name longer than the field is cut to fit and still
// ends in NUL.
NmfFountainStop Stop(int32_t c, int32_t m, int32_t y, int32_t k, int32_t position, const char *name, int32_t tint) {
    NmfFountainStop s{};
    s.c = c;
    s.m = m;
    s.y = y;
    s.k = k;
    s.position = position;
    std::snprintf(s.name, sizeof s.name, "%s", name);
    s.tint = tint;
    return s;
}

struct TextCase {
    const char *label;
    // Takes the table as an argument, since each case runs against a freshly bound stream, and
    // returns the status of the operation.
    std::function<uint16_t(NmfCallbackTable &)> call;
    std::string expected;
};

const int32_t kBox[4] = {-100, 2000, 3000, -50};
const int32_t kDash[3] = {100, 50, 20};
// One angle for each character of "Hi!", while kPositions holds two numbers for each. The lengths
// must stay in step with that string, because the operation is given no count for either array.
const int32_t kAngles[3] = {0, 10, -20};
const int32_t kPositions[6] = {1, 2, 3, 4, 5, 6};

}  // namespace

TEST(NmfTextWriter, EveryOperationWritesItsRecordExactly) {
    // 160 characters split into lines of 78, 78 and 4, which makes the writer break a long string
    // twice.
    const std::string letters160 = Repeat("abcdefghij", 16);
    const NmfFountainStop plain[2] = {Stop(0, 0, 0, 255, 0, "", 100), Stop(255, 0, 0, 0, 100, "", 100)};
    // One named stop is enough to change the record. After all the stops, a name and tint pair
    // follows for each of them, so the unnamed first stop yields "" 100. With no names at all, as
    // in plain, the pairs are left out.
    const NmfFountainStop named[2] = {Stop(0, 0, 0, 255, 0, "", 100), Stop(0, 51, 255, 0, 100, "Gold", 40)};
    uint8_t palette[NMF_PALETTE_BYTES] = {};
    // Only the first and last bytes are set, so the expected hex shows that all 768 bytes are
    // written, in order and without a shift.
    palette[0] = 0xAB;
    palette[767] = 0x01;
    const std::string paletteHex = "ab" + Repeat("00", 766) + "01";
    // Five bytes are not a multiple of four, so the hex row is filled up to eight with three zero
    // bytes.
    const uint8_t five[5] = {1, 2, 0xfe, 4, 5};

    // Some results do not follow from the arguments at first sight. The header writes 401 even
    // when handed 7. Character 233 comes out as a signed byte, 233 - 256 = -23. Any nonzero last
    // flag on a line or curve selects the capital letter, so 2 works like 1. A missing 8-bit
    // palette becomes 768 zero bytes. An unknown pixel form succeeds and writes nothing.
    const TextCase cases[] = {
        {"header box", [&](NmfCallbackTable &t) { return t.header(7, kBox, nullptr); },
         "@NorvaMF 401 -100 2000 3000 -50\r\n"},
        {"header null box", [](NmfCallbackTable &t) { return t.header(401, nullptr, nullptr); },
         "@NorvaMF 401 0 0 0 0\r\n"},
        {"@FO", [](NmfCallbackTable &t) { return t.fillOver(1, nullptr); }, "@FO 1\r\n"},
        {"@mp", [](NmfCallbackTable &t) { return t.mapping(1000, nullptr); }, "@mp 1000\r\n"},
        {"@xF", [](NmfCallbackTable &t) { return t.noFill(nullptr); }, "@xF\r\n"},
        {"@uF empty name", [](NmfCallbackTable &t) { return t.uniformFill(0, 128, 255, 12, "", 40, nullptr); },
         "@uF 0 128 255 12\r\n"},
        {"@uF null name", [](NmfCallbackTable &t) { return t.uniformFill(1, 2, 3, 4, nullptr, 40, nullptr); },
         "@uF 1 2 3 4\r\n"},
        {"@uF named", [](NmfCallbackTable &t) { return t.uniformFill(0, 51, 255, 0, "Gold", 40, nullptr); },
         "@uF 0 51 255 0 \"Gold\" 40\r\n"},
        {"@xO", [](NmfCallbackTable &t) { return t.noOutline(nullptr); }, "@xO\r\n"},
        {"@uO named", [](NmfCallbackTable &t) { return t.outline(0, 0, 0, 255, "Ink \"A\"", 100, nullptr); },
         "@uO 0 0 0 255 \"Ink \\\"A\\\"\" 100\r\n"},
        {"@dt", [&](NmfCallbackTable &t) { return t.dash(3, kDash, nullptr); }, "@dt 3 100 50 20\r\n"},
        {"@dt solid", [](NmfCallbackTable &t) { return t.dash(0, nullptr, nullptr); }, "@dt 0\r\n"},
        {"@ml", [](NmfCallbackTable &t) { return t.miterLimit(5, nullptr); }, "@ml 5\r\n"},
        {"@lj", [](NmfCallbackTable &t) { return t.lineJoin(1, nullptr); }, "@lj 1\r\n"},
        {"@lc", [](NmfCallbackTable &t) { return t.lineCap(2, nullptr); }, "@lc 2\r\n"},
        {"@wd", [](NmfCallbackTable &t) { return t.width(0, nullptr); }, "@wd 0\r\n"},
        {"@clp", [](NmfCallbackTable &t) { return t.clip(0, 1000, 1000, 0, nullptr); }, "@clp 0 1000 1000 0\r\n"},
        {"@r", [](NmfCallbackTable &t) { return t.rectangle(500, 500, 300, 200, 25, 450, nullptr); },
         "@r 500 500 300 200 25 450\r\n"},
        {"@e", [](NmfCallbackTable &t) { return t.ellipse(500, -500, 300, 200, 0, 3600, 2, -150, nullptr); },
         "@e 500 -500 300 200 0 3600 2 -150\r\n"},
        {"@c", [](NmfCallbackTable &t) { return t.curveTo(1, 2, 3, 4, 5, 6, 0, nullptr); }, "@c 1 2 3 4 5 6\r\n"},
        {"@C", [](NmfCallbackTable &t) { return t.curveTo(1, 2, 3, 4, 5, 6, 1, nullptr); }, "@C 1 2 3 4 5 6\r\n"},
        {"@l", [](NmfCallbackTable &t) { return t.lineTo(-7, 8, 0, nullptr); }, "@l -7 8\r\n"},
        {"@L", [](NmfCallbackTable &t) { return t.lineTo(-7, 8, 2, nullptr); }, "@L -7 8\r\n"},
        {"@m", [](NmfCallbackTable &t) { return t.moveTo(2147483647, -2147483647 - 1, nullptr); },
         "@m 2147483647 -2147483648\r\n"},
        {"@cl", [](NmfCallbackTable &t) { return t.closeFigure(nullptr); }, "@cl\r\n"},
        {"@p", [](NmfCallbackTable &t) { return t.drawPath(nullptr); }, "@p\r\n"},
        {"@b1", [](NmfCallbackTable &t) { return t.bitmap(1, 0, 100, 100, 0, 10, 2, 0, nullptr, nullptr); },
         "@b1 0 100 100 0 10 2 0\r\n"},
        {"@b8 palette", [&](NmfCallbackTable &t) { return t.bitmap(8, 1, 2, 3, 4, 5, 6, 1, palette, nullptr); },
         "@b8 1 2 3 4 5 6 1\r\n <" + paletteHex + " >"},
        {"@b8 no palette", [](NmfCallbackTable &t) { return t.bitmap(8, 1, 2, 3, 4, 5, 6, 0, nullptr, nullptr); },
         "@b8 1 2 3 4 5 6 0\r\n <" + Repeat("00", 768) + " >"},
        {"@b24", [](NmfCallbackTable &t) { return t.bitmap(24, 1, 2, 3, 4, 5, 6, 0, nullptr, nullptr); },
         "@b24 1 2 3 4 5 6 0\r\n"},
        {"@f", [](NmfCallbackTable &t) { return t.font("Norva Sans", 0, 700, 1, nullptr); },
         "@f \"Norva Sans\" 0 700 1\r\n"},
        {"@t breaks and escapes",
         [](NmfCallbackTable &t) {
             // A mixed pair in either order counts as one break, while two equal characters count
             // as two. So \r\n, \n\r and \n each give one line end and \r\r gives two, all written
             // as \r\n.
             return t.text(100, 200, 300, 450, 2, 0, 100, 100, "a\r\nb\n\rc\nd\r\re\"\\", nullptr);
         },
         "@t 100 200 300 450 2 0 100 100 \"a\r\nb\r\nc\r\nd\r\n\r\ne\\\"\\\\\"\r\n"},
        {"@tb 160 characters",
         [&](NmfCallbackTable &t) { return t.textBox(0, 0, 100, 0, 100, 50, 0, 50, letters160.c_str(), nullptr); },
         "@tb 0 0 100 0 100 50 0 50 \"" + letters160.substr(0, 78) + "\\\r\n" + letters160.substr(78, 78) +
             "\\\r\n" + letters160.substr(156) + "\"\r\n"},
        {"@t exactly 78", [&](NmfCallbackTable &t) {
             // A line that is exactly full gets no continuation, because the backslash is written
             // only when more characters follow.
             return t.text(0, 0, 0, 0, 1, 0, 100, 100, letters160.substr(0, 78).c_str(), nullptr);
         },
         "@t 0 0 0 0 1 0 100 100 \"" + letters160.substr(0, 78) + "\"\r\n"},
        {"@t break resets the line", [&](NmfCallbackTable &t) {
             // The count starts again after a break in the text. Without that, 70 + 78 characters
             // would force a continuation in the second line.
             return t.text(0, 0, 0, 0, 1, 0, 100, 100, (letters160.substr(0, 70) + "\n" + letters160.substr(0, 78)).c_str(), nullptr);
         },
         "@t 0 0 0 0 1 0 100 100 \"" + letters160.substr(0, 70) + "\r\n" + letters160.substr(0, 78) + "\"\r\n"},
        {"@t quotes past the width", [&](NmfCallbackTable &t) {
             // An escaped pair is never split. After 77 letters the first quote still goes on the
             // line as two characters, making 79, and the continuation comes before the second
             // quote.
             return t.text(0, 0, 0, 0, 1, 0, 100, 100, (letters160.substr(0, 77) + "\"\"\"").c_str(), nullptr);
         },
         "@t 0 0 0 0 1 0 100 100 \"" + letters160.substr(0, 77) + "\\\"\\\r\n\\\"\\\"\"\r\n"},
        {"@ch 233", [](NmfCallbackTable &t) { return t.character(1, 2, 3, 4, 233, nullptr); }, "@ch 1 2 3 4 -23\r\n"},
        {"@ch 65", [](NmfCallbackTable &t) { return t.character(1, 2, 3, 4, 65, nullptr); }, "@ch 1 2 3 4 65\r\n"},
        {"@u", [](NmfCallbackTable &t) { return t.group(nullptr); }, "@u\r\n"},
        {"@U", [](NmfCallbackTable &t) { return t.groupEnd(nullptr); }, "@U\r\n"},
        {"{", [](NmfCallbackTable &t) { return t.openBrace(nullptr); }, "{\r\n"},
        {"}", [](NmfCallbackTable &t) { return t.closeBrace(nullptr); }, "}\r\n"},
        {"@eoc", [](NmfCallbackTable &t) { return t.endOfContour(nullptr); }, "@eoc\r\n"},
        {"@fF plain", [&](NmfCallbackTable &t) { return t.fountain(450, 10, -20, 5, 1, 7, 8, 2, plain, nullptr); },
         "@fF 450 10 -20 5 1 7 8 2 0 0 0 255 0 255 0 0 0 100\r\n"},
        {"@fF named", [&](NmfCallbackTable &t) { return t.fountain(0, 0, 0, 0, 0, 0, 0, 2, named, nullptr); },
         "@fF 0 0 0 0 0 0 0 2 0 0 0 255 0 0 51 255 0 100 \"\" 100 \"Gold\" 40\r\n"},
        {"@ps", [](NmfCallbackTable &t) { return t.penShape(80, 300, nullptr); }, "@ps 80 300\r\n"},
        {"@tx", [&](NmfCallbackTable &t) { return t.textPositions(254000, 9, 9, 9, 9, "Hi!", kAngles, kPositions, nullptr); },
         "@tx 254000\r\n \"Hi!\"\r\n 0 10 -20\r\n 1 2 3 4 5 6\r\n"},
        {"@vF", [](NmfCallbackTable &t) { return t.vectorFill(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, nullptr); },
         "@vF 1 2 3 4 5 6 7 8 9 10\r\n{\r\n\r\n"},
        {"@vF end", [](NmfCallbackTable &t) { return t.vectorFillEnd(nullptr); }, "}\r\n\r\n"},
        {"@Ts", [](NmfCallbackTable &t) { return t.textObject(0, 100, 200, 0, nullptr); }, "@Ts 0 100 200 0\r\n"},
        {"@Te", [](NmfCallbackTable &t) { return t.textObjectEnd(nullptr); }, "@Te\r\n"},
        {"hex row of 5", [&](NmfCallbackTable &t) {
             return static_cast<uint16_t>(t.pixelsBegin(1, nullptr) | t.pixels(1, five, 5, nullptr) | t.pixelsEnd(1, nullptr));
         },
         " <0102fe0405000000 >\r\n"},
        {"unknown form", [&](NmfCallbackTable &t) { return t.pixels(7, five, 5, nullptr); }, ""},
    };
    for (const TextCase &c : cases) {
        SCOPED_TRACE(c.label);
        // A new stream for each case means the bytes read back are that record alone.
        Capture capture;
        ASSERT_TRUE(capture.Opened());
        EXPECT_EQ(NMF_OK, c.call(*capture.table));
        const std::string got = capture.Bytes();
        EXPECT_EQ(Printable(c.expected), Printable(got));
    }
}

TEST(NmfTextWriter, PixelRowsArePaddedByForm) {
    struct Row {
        const char *label;
        // Form 0 is raw, 1 is hex and 2 is packed. Width is in pixels, and the writer works out
        // the padding from it together with the bits.
        int32_t bits, width, form;
        std::vector<uint8_t> row; /* as handed to the pixel operation */
        std::string expected;     /* begin, the row, end */
    };
    const std::vector<uint8_t> packedFive = {0x00, 0x05, 0xfd, 0x07}; /* a literal 5, a run of four 7s */
    // Rows are padded to a multiple of four bytes. The raw block states its total first: 5 bytes
    // become 8, times the 2 rows declared, gives 16, although only one row is sent here. Packed
    // padding is itself packed: three zeros are fe00, two are ff00 and a single one is the literal
    // 0000. For 24 bits the padding is a whole zero pixel, even when just two bytes are lacking.
    const Row rows[] = {
        {"raw 8-bit of 5 carries its count", 8, 5, 0, {1, 2, 3, 4, 5},
         std::string(" [ 0 16 ") + std::string("\x01\x02\x03\x04\x05\0\0\0", 8) + " ]\r\n"},
        {"raw 24-bit of 5", 24, 5, 0, std::vector<uint8_t>(15, 0x41),
         " [ 0 32 " + std::string(15, 'A') + std::string(1, '\0') + " ]\r\n"},
        {"hex 1-bit of 40", 1, 40, 1, {0xff, 0x00, 0x81, 0x18, 0x7e}, " <ff0081187e000000 >\r\n"},
        {"packed 8-bit of 5: three zero bytes", 8, 5, 2, packedFive, " <0005fd07fe00 >\r\n"},
        {"packed 8-bit of 7: one zero byte", 8, 7, 2, packedFive, " <0005fd070000 >\r\n"},
        {"packed 8-bit of 8: no padding", 8, 8, 2, packedFive, " <0005fd07 >\r\n"},
        {"packed 8-bit of 6: two zero bytes", 8, 6, 2, packedFive, " <0005fd07ff00 >\r\n"},
        {"packed 24-bit of 2: a zero pixel", 24, 2, 2, {0xff, 1, 2, 3}, " <ff01020300000000 >\r\n"},
        {"packed 24-bit of 4: no padding", 24, 4, 2, {0xfd, 1, 2, 3}, " <fd010203 >\r\n"},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.label);
        Capture capture;
        ASSERT_TRUE(capture.Opened());
        NmfCallbackTable &t = *capture.table;
        // The bitmap record must come first, because the pixel operations receive neither depth
        // nor width and take both from it. The packed widths 5 to 8 reuse the same row data, so
        // the differing padding can come only from this call.
        ASSERT_EQ(NMF_OK, t.bitmap(r.bits, 0, 0, 1, 1, r.width, 2, r.form == 2, nullptr, nullptr));
        // Remembers where the pixel block starts, so the record line, and for 8 bits its palette,
        // can be cut off before comparing.
        const size_t header = capture.Bytes().size();
        EXPECT_EQ(NMF_OK, t.pixelsBegin(r.form, nullptr));
        EXPECT_EQ(NMF_OK, t.pixels(r.form, r.row.data(), static_cast<int32_t>(r.row.size()), nullptr));
        EXPECT_EQ(NMF_OK, t.pixelsEnd(r.form, nullptr));
        EXPECT_EQ(Printable(r.expected), Printable(capture.Bytes().substr(header)));
    }
}

TEST(NmfTextWriter, PatternFillWritesGroupedHexAndAnEmptyLine) {
    // 40 pixels wide: 8 bytes a row; 2 rows.
    std::vector<uint8_t> bits(16);
    // Gives 01, 11, 21 and so on up to f1. All sixteen bytes differ, so a swapped row or group
    // would show in the output.
    for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(0x10 * i + 1);
    HGLOBAL rows = GlobalBytes(bits);
    Capture capture;
    ASSERT_TRUE(capture.Opened());
    // 40 pixels at one bit are 5 bytes, padded to 8 in memory, so two rows use exactly the 16
    // bytes supplied. The output puts a space after every four bytes.
    EXPECT_EQ(NMF_OK, capture.table->bitmapFill(1, 2, 3, 4, 1, 6, 255, 0, 0, 0, 0, 0, 0, 0, 40, 2, rows, nullptr));
    EXPECT_EQ(Printable("@mbF 1 2 3 4 1 6 255 0 0 0 0 0 0 0 40 2 < 01112131 41516171 8191a1b1 c1d1e1f1 >\r\n\r\n"),
              Printable(capture.Bytes()));
    // The writer only reads the pattern during the call. The handle stays with the caller, who
    // frees it.
    GlobalFree(rows);
}

TEST(NmfTextWriter, StatusesOfRefusedRecords) {
    {
        SCOPED_TRACE("a depth of 4 writes nothing");
        Capture capture;
        ASSERT_TRUE(capture.Opened());
        EXPECT_EQ(NMF_ERR_BIT_DEPTH, capture.table->bitmap(4, 0, 0, 1, 1, 2, 2, 0, nullptr, nullptr));
        EXPECT_EQ(NMF_ERR_BIT_DEPTH, capture.table->bitmap(32, 0, 0, 1, 1, 2, 2, 0, nullptr, nullptr));
        // The depth is checked before any output, so a refused bitmap leaves no partial record
        // behind.
        EXPECT_EQ("", capture.Bytes());
    }
    {
        SCOPED_TRACE("pattern memory that cannot be locked or is too small");
        Capture capture;
        ASSERT_TRUE(capture.Opened());
        NmfCallbackTable &t = *capture.table;
        EXPECT_EQ(NMF_ERR_LOCK, t.bitmapFill(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, nullptr, nullptr));
        // Eight pixels are one byte, padded to 4, and 8 rows make 32. The size is checked against
        // the block before the record is begun, as the empty stream below confirms.
        HGLOBAL small = GlobalBytes(std::vector<uint8_t>(12, 0xff)); /* 8 rows need 32 bytes */
        EXPECT_EQ(NMF_ERR_LOCK, t.bitmapFill(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 8, 8, small, nullptr));
        GlobalFree(small);
        EXPECT_EQ("", capture.Bytes());
        // An empty pattern needs no memory.
        EXPECT_EQ(NMF_OK, t.bitmapFill(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, nullptr, nullptr));
        EXPECT_EQ(Printable("@mbF 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 0 < >\r\n\r\n"), Printable(capture.Bytes()));
    }
    {
        SCOPED_TRACE("a short write keeps what fitted and fails");
        // Ten bytes hold exactly "@r 500 500", so the rectangle record runs out of room partway
        // through.
        ShortStream shortStream(10);
        ASSERT_TRUE(shortStream.Opened());
        NmfCallbackTable *t = NmfTextWriterInit(shortStream.File());
        EXPECT_EQ(NMF_ERR_WRITE, t->rectangle(500, 500, 300, 200, 25, 450, nullptr));
        EXPECT_EQ("@r 500 500", shortStream.Bytes(10));
        // The stream is still full, so a later record fails as well. A failed write is not rolled
        // back, and callers have to stop on the status.
        EXPECT_EQ(NMF_ERR_WRITE, t->noFill(nullptr));
    }
    {
        SCOPED_TRACE("no stream");
        // Binding to a null stream still returns a usable table. The failure appears only when an
        // operation tries to write.
        NmfCallbackTable *t = NmfTextWriterInit(nullptr);
        EXPECT_EQ(NMF_ERR_WRITE, t->closeBrace(nullptr));
    }
}

TEST(NmfTextWriter, TableSlotsAndRebinding) {
    Capture first;
    ASSERT_TRUE(first.Opened());
    NmfCallbackTable *t = first.table;
    // Views the table as a plain array of pointers so that every slot can be tested by index. Slot
    // 0 is left out of the loop.
    void *const *slots = reinterpret_cast<void *const *>(t);
    for (int slot = 1; slot < NMF_SLOT_TOTAL; ++slot) {
        SCOPED_TRACE(slot);
        // These three slots have no operation in the text writer and stay null, so code that walks
        // the table must test them before calling.
        const bool empty = slot == NMF_SLOT_CLIP_REGION || slot == NMF_SLOT_LAYER || slot == NMF_SLOT_PATH;
        EXPECT_EQ(empty, slots[slot] == nullptr);
    }
    // An arbitrary mark that shows whether binding again resets the table. It must survive the
    // second binding below.
    t->count = 39;
    ASSERT_EQ(NMF_OK, t->drawPath(nullptr));

    Capture second;
    ASSERT_TRUE(second.Opened());
    // The same address proves there is one table rather than one per stream, so a pointer obtained
    // earlier now writes to the newer stream.
    EXPECT_EQ(t, second.table);
    EXPECT_EQ(39, t->count);
    ASSERT_EQ(NMF_OK, t->noOutline(nullptr));
    EXPECT_EQ(Printable("@p\r\n"), Printable(first.Bytes()));
    EXPECT_EQ(Printable("@xO\r\n"), Printable(second.Bytes()));
    // The table outlives this test, so the mark is removed before other tests use it.
    t->count = 0;
}

/* The sample stream read back by fixtures/nmftext_check.py, which holds the same script. */
TEST(NmfTextWriter, WritesEverySlotForTheReader) {
    Capture capture;
    ASSERT_TRUE(capture.Opened());
    NmfCallbackTable &t = *capture.table;
    const std::string letters160 = Repeat("abcdefghij", 16);
    const std::string letters200 = Repeat("0123456789", 20);
    uint16_t status = 0;
    // Collects statuses by OR, so one failure anywhere is kept to the end. This works only because
    // NMF_OK is zero, and it does not tell which call failed.
    auto ok = [&status](uint16_t s) { status |= s; };

    ok(t.header(401, kBox, nullptr));
    ok(t.openBrace(nullptr));
    ok(t.fillOver(1, nullptr));
    ok(t.mapping(1000, nullptr));
    ok(t.noFill(nullptr));
    ok(t.uniformFill(0, 128, 255, 12, nullptr, 0, nullptr));
    ok(t.uniformFill(10, 20, 30, 40, "Spot \"Red\"", 40, nullptr));
    {
        // Three rows of 8 bytes for 40 pixels. The largest value is 23 * 11 = 253, so nothing
        // wraps.
        std::vector<uint8_t> bits(24);
        for (size_t i = 0; i < bits.size(); ++i) bits[i] = static_cast<uint8_t>(i * 11);
        HGLOBAL rows = GlobalBytes(bits);
        ok(t.bitmapFill(1, 2, 3, 4, 1, 6, 255, 0, 0, 0, 0, 0, 0, 0, 40, 3, rows, nullptr));
        GlobalFree(rows);
    }
    ok(t.noOutline(nullptr));
    ok(t.outline(0, 0, 0, 255, nullptr, 0, nullptr));
    const int32_t dash[4] = {100, 50, 20, 50};
    ok(t.dash(4, dash, nullptr));
    ok(t.miterLimit(5, nullptr));
    ok(t.lineJoin(1, nullptr));
    ok(t.lineCap(2, nullptr));
    ok(t.width(0, nullptr));
    ok(t.clip(0, 1000, 1000, 0, nullptr));
    ok(t.rectangle(500, 500, 300, 200, 25, 450, nullptr));
    ok(t.ellipse(500, 500, 300, 200, 0, 3600, 2, -150, nullptr));
    ok(t.moveTo(0, 0, nullptr));
    ok(t.curveTo(10, 20, 30, 40, 50, 60, 0, nullptr));
    ok(t.curveTo(70, 80, 90, 100, 110, 120, 1, nullptr));
    ok(t.lineTo(-5, 6, 0, nullptr));
    ok(t.lineTo(7, -8, 1, nullptr));
    ok(t.closeFigure(nullptr));
    ok(t.endOfContour(nullptr));
    // A second contour is opened after the first one has ended, so a single path drawing covers
    // two contours.
    ok(t.moveTo(1, 1, nullptr));
    ok(t.lineTo(2, 2, 0, nullptr));
    ok(t.drawPath(nullptr));

    // 1-bit hex rows: 10 pixels, 2 bytes a row, padded to 4.
    ok(t.bitmap(1, 0, 100, 100, 0, 10, 2, 0, nullptr, nullptr));
    // Ten pixels leave six unused bits in the second byte, which are zero here.
    const uint8_t oneBit[2][2] = {{0xaa, 0xc0}, {0x55, 0x40}};
    ok(t.pixelsBegin(1, nullptr));
    for (const auto &row : oneBit) ok(t.pixels(1, row, 2, nullptr));
    ok(t.pixelsEnd(1, nullptr));

    // 8-bit packed rows of 5 pixels, packed here with the tree's packer.
    uint8_t palette[NMF_PALETTE_BYTES];
    for (int i = 0; i < NMF_PALETTE_ENTRIES; ++i) {
        palette[3 * i] = static_cast<uint8_t>(i);
        palette[3 * i + 1] = static_cast<uint8_t>(255 - i);
        palette[3 * i + 2] = static_cast<uint8_t>(i / 2);
    }
    ok(t.bitmap(8, 0, 50, 50, 0, 5, 2, 1, palette, nullptr));
    const uint8_t eight[2][5] = {{1, 1, 1, 2, 3}, {9, 9, 9, 9, 9}};
    ok(t.pixelsBegin(2, nullptr));
    for (const auto &row : eight) {
        uint8_t packed[PackBitsBound(5)];
        // The encoder runs while the arguments are being evaluated, so packed is filled before the
        // writer reads it, and the returned length is what gets written. The buffer has the
        // packer's worst-case size, since data without runs can grow.
        ok(t.pixels(2, packed, PackBitsEncode(8, row, 5, packed), nullptr));
    }
    ok(t.pixelsEnd(2, nullptr));

    // 24-bit raw rows of 5 pixels (15 bytes, padded to 16).
    ok(t.bitmap(24, 0, 10, 10, 0, 5, 2, 0, nullptr, nullptr));
    ok(t.pixelsBegin(0, nullptr));
    for (int r = 0; r < 2; ++r) {
        uint8_t row[15];
        for (int i = 0; i < 15; ++i) row[i] = static_cast<uint8_t>(r * 100 + i);
        // A reader that searches for the closing bracket would stop here. It has to skip by the
        // count at the start of the block, 2 rows of 16 bytes, or 32.
        row[3] = ']'; /* raw bytes that look like the block's end */
        ok(t.pixels(0, row, 15, nullptr));
    }
    ok(t.pixelsEnd(0, nullptr));

    // 24-bit packed rows of 2 pixels (6 bytes, padded to 8).
    ok(t.bitmap(24, 0, 10, 10, 0, 2, 1, 1, nullptr, nullptr));
    ok(t.pixelsBegin(2, nullptr));
    {
        // Two equal pixels, so the packer can form a run of whole pixels. Its length argument
        // counts bytes, 6, not pixels.
        const uint8_t row[6] = {7, 8, 9, 7, 8, 9};
        uint8_t packed[PackBitsBound(6)];
        ok(t.pixels(2, packed, PackBitsEncode(24, row, 6, packed), nullptr));
    }
    ok(t.pixelsEnd(2, nullptr));

    // The name ends in a backslash, which puts an escaped backslash right before the closing
    // quote. A reader that unescapes carelessly would run past the end of the string.
    ok(t.font("Norva \\Sans\\", 0, 700, 1, nullptr));
    ok(t.text(100, 200, 300, 450, 2, 0, 100, 100, "line one\r\nline \"two\" \\ end", nullptr));
    ok(t.textBox(0, 0, 100, 0, 100, 50, 0, 50, letters160.c_str(), nullptr));
    ok(t.text(0, 0, 10, 0, 1, 0, 100, 100, letters200.c_str(), nullptr));
    ok(t.character(1, 2, 3, 4, 233, nullptr));
    ok(t.group(nullptr));
    const NmfFountainStop plain[2] = {Stop(0, 0, 0, 255, 0, "", 100), Stop(255, 0, 0, 0, 100, "", 100)};
    ok(t.fountain(450, 10, -20, 5, 1, 7, 8, 2, plain, nullptr));
    // The unnamed stop sits between two named ones, so the list at the end must hold an empty name
    // in the middle to keep the pairs lined up with their stops.
    const NmfFountainStop named[3] = {Stop(0, 0, 0, 255, 0, "Gold", 40), Stop(1, 2, 3, 4, 50, "", 100),
                                      Stop(0, 51, 255, 0, 100, "Spot Blue", 75)};
    ok(t.fountain(0, 50, 50, 0, 4, 0, 0, 3, named, nullptr));
    ok(t.groupEnd(nullptr));
    ok(t.penShape(80, 300, nullptr));
    ok(t.textPositions(254000, 0, 0, 0, 0, "Hi!", kAngles, kPositions, nullptr));
    // This record opens a brace of its own. The two operations after it form its contents, and
    // vectorFillEnd must follow to close it.
    ok(t.vectorFill(1, 2, 3, 4, 5, 6, 7, 8, 9, 10, nullptr));
    ok(t.uniformFill(0, 0, 0, 128, nullptr, 0, nullptr));
    ok(t.rectangle(50, 50, 100, 100, 0, 0, nullptr));
    ok(t.vectorFillEnd(nullptr));
    ok(t.textObject(0, 100, 200, 0, nullptr));
    ok(t.textObjectEnd(nullptr));
    ok(t.closeBrace(nullptr));
    // Stops the test before the file is written, so a failed run does not produce a new sample.
    ASSERT_EQ(NMF_OK, status);

    const std::string bytes = capture.Bytes();
    // Binary mode keeps the \r\n pairs and raw pixel bytes as they are; text mode on Windows would
    // turn each \n into \r\n. The file goes into the current directory, where it replaces an
    // earlier one.
    FILE *f = std::fopen("nmftext_all.nmf", "wb");
    ASSERT_NE(nullptr, f);
    EXPECT_EQ(bytes.size(), std::fwrite(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
}
