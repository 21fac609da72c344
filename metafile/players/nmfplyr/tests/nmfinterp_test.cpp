// The token metafile interpreter driven by small texts into a recording table.
#include "metafile/players/nmfplyr/nmfinterp.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testsupport/heapcheck.h"
#include "testsupport/mutate.h"
#include "testsupport/campaign.h"
#include "metafile/players/nmfplyr/nmfmeasure.h"
#include "metafile/players/nmfplyr/tests/nmfrecorder.h"

namespace {

using Calls = std::vector<std::string>;

// Wraps record text in the header line and the one group that gets played. The default box has a
// width and a height, so the header carries it as written; a test that wants the box measured
// passes an empty one such as "0 0 0 0".
std::string Doc(const std::string &body, const std::string &box = "0 0 100 100") {
    return "@NorvaMF 401 " + box + "\r\n{\r\n" + body + "\r\n}\r\n";
}

// What one run leaves behind. The position is taken after the run, so a test can check that the
// stream went back to where it started.
struct Outcome {
    int result;
    Calls calls;
    LONG position;
};

// Runs one text from offset 0. A caller passes its own Recording when it needs to set a failure or
// a hook beforehand, or to look at rows and pattern bytes afterwards; otherwise a local one is
// used and its calls are copied out before it dies. The stream check is an EXPECT because gtest's
// ASSERT macros cannot be used in a function that returns a value.
Outcome Play(const std::string &text, const NmfCallbackTable &table, Recording *r = nullptr,
             NmfProgressProc progress = nullptr) {
    Recording local;
    if (!r) r = &local;
    MemoryStream stream(text);
    EXPECT_NE(stream.get(), nullptr);
    int result = NmfPlayWithTable(stream.get(), &table, progress, r);
    return {result, r->calls, stream.Position()};
}

// ---- Tokenizer and readers ----

TEST(NmfTokenizer, PassesOverEverythingButKeywordsAndBraces) {
    // With inGroup 1 the braces come back as tokens; with 0 a whole group is passed over, so "{ @r
    // } @e" gives just the ellipse. Keywords and braces inside comments, strings, hex blocks and
    // counted binary blocks do not count: "[0 3 }}}]" hides three braces. A brace in the middle of
    // a run, as in "x}y", is no token either, and keywords are case-sensitive.
    struct Case {
        const char *text;
        int inGroup;
        std::vector<int> tokens;
    };
    const Case cases[] = {
        {"% comment @r\r\n@r 1 -2 +3 \"} @e\" <7d 7d> [0 3 }}}] @zz", 1, {NMF_KW_RECTANGLE, NMF_TOKEN_UNKNOWN}},
        {"{@u} } @Te", 1, {NMF_TOKEN_OPEN, NMF_TOKEN_UNKNOWN, NMF_TOKEN_CLOSE, NMF_KW_TEXT_OBJECT_END}},
        // 20 characters are compared, the 21st is lost and the rest is another run.
        {"@aaaaaaaaaaaaaaaaaaaaaaaaa@m @uFxxxxxxxxxxxxxxxxxxxxxxxx @Te", 1,
         {NMF_TOKEN_UNKNOWN, NMF_TOKEN_UNKNOWN, NMF_KW_TEXT_OBJECT_END}},
        {"@NorvaMF\t@mbF\n@b24\r@vF @norvamf", 1,
         {NMF_KW_HEADER, NMF_KW_BITMAP_FILL, NMF_KW_BITMAP24, NMF_KW_VECTOR_FILL, NMF_TOKEN_UNKNOWN}},
        {"{ @r } @e", 0, {NMF_KW_ELLIPSE}},
        {"\"a\\\"} @r\" @l x}y @L", 1, {NMF_KW_LINE, NMF_KW_LINE_CUSP}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        MemoryStream stream(c.text);
        std::vector<int> got;
        // The cap of 20 ends the loop even if the tokenizer never reports the end, so a fault
        // shows as a wrong list and not as a hang.
        for (int t; (t = NmfNextToken(stream.get(), c.inGroup)) != NMF_TOKEN_END && got.size() < 20;) got.push_back(t);
        EXPECT_EQ(got, c.tokens);
    }
}

TEST(NmfReaders, Numbers) {
    struct Case {
        const char *text;
        int ok;
        int32_t value;
        // -1 in the table means the following character is not checked.
        int next; // the character read after the call
    };
    // A number swallows the character that ends it, so "12 x" leaves 'x' next, but a failed read
    // of "x1" leaves the 'x' in place. At most ten digits count: in "12345678901z" the eleventh is
    // consumed without being added. Ten digits that pass the 32-bit range stop at INT32_MAX, and a
    // second sign ends the number, so "--3" reads as 0 and still succeeds.
    const Case cases[] = {
        {"  12 x", 1, 12, 'x'},      {"-7y", 1, -7, -1},          {"+5 ", 1, 5, -1},
        {"12345678901z", 1, 1234567890, 'z'}, {"x1", 0, 0, 'x'}, {"--3 ", 1, 0, -1},
        {"9999999999 ", 1, INT32_MAX, -1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        MemoryStream stream(c.text);
        // A recognisable starting value, so a reader that reports success without storing anything
        // is caught.
        int32_t value = 0x5A5A5A5A;
        EXPECT_EQ(NmfReadNumber(stream.get(), &value), c.ok);
        if (c.ok) {
            EXPECT_EQ(value, c.value);
        }
        char next;
        int got = mmioRead(stream.get(), &next, 1) == 1 ? next : -1;
        if (c.next != -1) {
            EXPECT_EQ(got, c.next);
        }
    }
}

// The size passed in includes the terminator: with 4, "abcdef" is cut to "abc", yet the rest of
// the string is still consumed up to its real closing quote. An escaped quote does not close it. A
// backslash before a line end joins the two lines and drops the line end, while a bare line end
// inside the quotes is kept.
TEST(NmfReaders, Strings) {
    std::string line78(78, 'a'), line4(4, 'c');
    struct Case {
        std::string text;
        int size;
        int ok;
        std::string value;
    };
    const Case cases[] = {
        {"\"a\\\"b\\\\c\"", 30, 1, "a\"b\\c"},
        {"\"one\\ntwo\\Nthree\"", 30, 1, "one\ntwo\nthree"},
        {"\"ab\\\r\ncd\"", 30, 1, "abcd"},
        {"\"ab\\\r\n\"", 30, 1, "ab"},
        {"\"ab\\\n\\\"x\"", 30, 1, "ab\"x"},
        {"\"a\r\nb\"", 30, 1, "a\r\nb"},
        {"\"abcdef\\\"gh\"", 4, 1, "abc"},
        {"  x\"y\"", 30, 0, ""},
        {" \"unterminated", 30, 1, "unterminated @r"},
        {"\"" + line78 + "\\\r\n" + line78 + "\\\r\n" + line4 + "\"", 400, 1, line78 + line78 + line4},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        // The added keyword shows where the reader stopped. With a closing quote it must be the
        // next token; without one the string runs to the end of the stream and takes " @r" into
        // its value.
        MemoryStream stream(c.text + " @r");
        char buffer[400];
        // Filled with nonzero bytes so that a missing terminator is not hidden by a zero that
        // happened to be there.
        std::memset(buffer, 0xB0, sizeof(buffer));
        EXPECT_EQ(NmfReadString(stream.get(), buffer, c.size), c.ok);
        if (c.ok) {
            EXPECT_EQ(std::string(buffer), c.value);
        }
        if (c.ok && c.text.back() == '"') {
            EXPECT_EQ(NmfNextToken(stream.get(), 1), NMF_KW_RECTANGLE);
        }
    }
}

// A packed block is a list of packets. A count byte n below 0x80 is followed by n + 1 literal
// units, and a larger one by a single unit repeated 257 - n times, so "04" takes five and "fe"
// repeats three times. The unit is a byte, or three bytes when triplets is set. For two 24-bit
// pixels, "01 aabbcc ddeeff" gives 6 bytes, and the zero pixel after it is cut to 2 to fill the
// row of 8.
TEST(NmfReaders, HexAndBinaryBlocks) {
    struct Case {
        const char *text;
        int packed;
        uint32_t length;
        int triplets;
        int ok;
        std::string bytes;
    };
    const Case cases[] = {
        {" <0a Bc\r\n 7F ff> @r", 0, 4, 0, 1, "0abc7fff"},
        {" <0a b> @r", 0, 2, 0, 0, "0a"},
        // An 8-bit row of 5 pixels: its packet and a packet of three zeros.
        {" <04 0102030405 fe00> @r", 1, 8, 0, 1, "0102030405000000"},
        // 24-bit rows: pixel units, the padding as one zero pixel cut to the row.
        {" <01 aabbcc ddeeff 00 000000> @r", 1, 8, 1, 1, "aabbccddeeff0000"},
        {" <fe 123456 00 000000> @r", 1, 12, 1, 1, "123456123456123456000000"},
        {" <00 112233 00 000000 ff> @r", 1, 4, 1, 1, "11223300"},
        // Packets are cut at the row's end but read whole.
        {" <81 07> @r", 1, 5, 0, 1, "0707070707"},
        {" <05 010203040506 > @r", 1, 4, 0, 1, "01020304"},
        {" x <00>", 0, 1, 0, 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        MemoryStream stream(c.text);
        uint8_t buffer[32];
        std::memset(buffer, 0xB0, sizeof(buffer));
        int ok = NmfReadHexBlock(stream.get(), buffer, c.length, NMF_BLOCK_OPEN | NMF_BLOCK_CLOSE, c.packed,
                                 c.triplets);
        EXPECT_EQ(ok, c.ok);
        if (ok) {
            EXPECT_EQ(nmfrec::Hex(buffer, static_cast<int>(c.length)), c.bytes);
            // Finding the next keyword shows that the closing bracket and any surplus packet bytes
            // were consumed too.
            EXPECT_EQ(NmfNextToken(stream.get(), 1), NMF_KW_RECTANGLE);
        }
    }

    // Binary blocks are taken by count, so brackets and braces in the data mean nothing. The
    // declared count has to cover the four bytes wanted: 6 is accepted, 2 is refused. A first
    // number of -1 or 32768 is refused, and a second of -65532 wraps to 4.
    struct BinaryCase {
        std::string text;
        int ok;
        std::string bytes;
    };
    const BinaryCase binary[] = {
        {" [0 4 }]}]  ] @r", 1, "7d5d7d5d"},
        {" [0 6 abcd ] @r", 1, "61626364"},
        {" [-1 4 abcd ] @r", 0, ""},
        {" [32768 0 abcd ] @r", 0, ""},
        {" [0 -65532 abcd ] @r", 1, "61626364"}, // L is read as an unsigned 16-bit value
        {" [0 2 ab ] @r", 0, ""},
    };
    for (const BinaryCase &c : binary) {
        SCOPED_TRACE(c.text);
        MemoryStream stream(c.text);
        uint8_t buffer[4];
        int ok = NmfReadBinaryBlock(stream.get(), buffer, 4, NMF_BLOCK_OPEN | NMF_BLOCK_CLOSE);
        EXPECT_EQ(ok, c.ok);
        if (ok) {
            EXPECT_EQ(nmfrec::Hex(buffer, 4), c.bytes);
            EXPECT_EQ(NmfNextToken(stream.get(), 1), NMF_KW_RECTANGLE);
        }
    }
}

// ---- Path buffer ----

TEST(NmfPath, GrowsAndClosesFigures) {
    NmfPathBuffer path;
    NmfPathInit(&path);
    ASSERT_EQ(NmfPathAddPoint(&path, 0, 0, 0, 0, 0, 0, NMF_KW_MOVE), 0);
    // 500 nodes, enough to make the buffer grow; node 321 is read back below to show that earlier
    // points survived the moves.
    for (int i = 1; i < 500; ++i) ASSERT_EQ(NmfPathAddPoint(&path, i, -i, 0, 0, 0, 0, NMF_KW_LINE), 0);
    EXPECT_EQ(path.count, 500);
    EXPECT_GE(path.capacity, 502);
    EXPECT_EQ(path.points[2 * 321], 321);
    EXPECT_EQ(path.points[2 * 321 + 1], -321);
    ASSERT_EQ(NmfPathCloseFigure(&path), 0);
    // The last point was (499, -499), away from the start at (0, 0), so closing appends a line
    // back to it as node 500. That line is a cusp line, 0x44, with the closing bit added: 0x4C.
    EXPECT_EQ(path.count, 501);
    EXPECT_EQ(path.nodes[0], 0x08);
    EXPECT_EQ(path.nodes[499], 0x54);
    EXPECT_EQ(path.nodes[500], 0x4C);
    EXPECT_EQ(path.points[1000], 0);

    // A figure of two nodes stays open; one that ends where it began gets no extra line.
    ASSERT_EQ(NmfPathAddPoint(&path, 5, 5, 0, 0, 0, 0, NMF_KW_MOVE), 0);
    ASSERT_EQ(NmfPathAddPoint(&path, 6, 6, 0, 0, 0, 0, NMF_KW_LINE_CUSP), 0);
    // The two-node figure is left alone: the count stays 503 and its first byte stays 0x04.
    NmfPathCloseFigure(&path);
    EXPECT_EQ(path.count, 503);
    EXPECT_EQ(path.nodes[501], 0x04);
    // The curve adds two control points and an end point, nodes 503 to 505, and ends on the
    // figure's start at (5, 5). Closing now only marks the bytes: the cusp curve end 0x84 becomes
    // 0x8C and the count stays 506.
    ASSERT_EQ(NmfPathAddPoint(&path, 1, 1, 2, 2, 5, 5, NMF_KW_CURVE_CUSP), 0);
    ASSERT_EQ(NmfPathAddPoint(&path, 0, 0, 0, 0, 0, 0, NMF_KW_TEXT), 0); // appends nothing
    NmfPathCloseFigure(&path);
    EXPECT_EQ(path.count, 506);
    EXPECT_EQ(path.nodes[501], 0x08);
    EXPECT_EQ(path.nodes[505], 0x8C);
    NmfPathFree(&path);
    EXPECT_EQ(path.count, 0);
    EXPECT_EQ(path.points, nullptr);
}

// ---- Records ----

struct RecordCase {
    const char *name;
    std::string text;
    bool wholePaths;
    int result;
    Calls calls;
};

std::string Repeat(const std::string &s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// A full palette of 256 three-byte entries, 768 bytes: red, green, then 762 zero bytes. The
// recorder prints only the first six, "ff000000ff00".
std::string PaletteBlock() { return " <ff0000 00ff00" + Repeat("00", 768 - 6) + " >"; }

// A record that is short of numbers or has refused sizes is dropped and reading goes on, whereas a
// bad header, a vector fill without its brace or a fountain short of stops ends the run with
// NMF_RESULT_BAD_STREAM. Calls made before that point stay recorded, so those two cases still list
// the header.
TEST(NmfInterpret, RecordsBecomeCalls) {
    // The header call comes first in each run that gets past the header line; the cases without it
    // are the ones where that line is misplaced or too short.
    const std::string hdr = "header 401 0 0 100 100";
    // Some values are adjusted on the way. A dash of 12 keeps its first 10 entries, pen widths
    // below 3 become 3, and an ink name without a percentage gets 100. A curve that opens a path
    // becomes a move to its first pair, so "@c 1 2 3 4 5 6" gives "m 1 2". Rows are padded to four
    // bytes: two 24-bit pixels take 6 bytes and arrive as 8. A binary block of 6 bytes fills only
    // one row of 4, so a single row is delivered, and the closing "px>" still follows.
    const RecordCase cases[] = {
        {"comment before the header", "% made by hand\r\n%\r\n" + Doc("@r 1 2 3 4 5 6"), false, 0,
         {hdr, "r 1 2 3 4 5 6"}},
        {"first keyword not the header", "@r 1 2 3 4 5 6 " + Doc(""), false, NMF_RESULT_BAD_STREAM, {}},
        {"short header", "@NorvaMF 401 0 0 { }", false, NMF_RESULT_BAD_STREAM, {}},
        {"settings only", Doc("@uF 0 0 0 255 @xO @wd 10 @FO 1 @lj 2 @lc 1 @ml 5 @ps 100 450"), false, 1,
         {hdr, "uF 0 0 0 255 (null) 0", "xO", "wd 10", "FO 1", "lj 2", "lc 1", "ml 5", "ps 100 450"}},
        {"unknown and over-long keywords",
         Doc("@zz 5 6 \"q\" @rrrrrrrrrrrrrrrrrrrrrrrrrrrrrr 1 2 @uFxxxxxxxxxxxxxxxxxxxxx 0 0 0 0 @r 1 2 3 4 5 6"),
         false, 0, {hdr, "r 1 2 3 4 5 6"}},
        {"dash of 12 keeps 10", Doc("@dt 12 1 2 3 4 5 6 7 8 9 10 11 12 @dt 0 @dt -1 4 @dt 2 5"), false, 1,
         {hdr, "dt 10 1 2 3 4 5 6 7 8 9 10", "dt 0"}},
        {"width raised to 3", Doc("@wd 0 @wd -4 @wd 7 @wd"), false, 1, {hdr, "wd 3", "wd 3", "wd 7"}},
        {"colours with and without ink",
         Doc("@uF 10 20 30 40 @uO 1 2 3 4 \"Gold\" 40 @uF 1 2 3 4 \"Spot\" @uO 1 2 3"), false, 1,
         {hdr, "uF 10 20 30 40 (null) 0", "uO 1 2 3 4 Gold 40", "uF 1 2 3 4 Spot 100"}},
        {"first curve taken as a move", Doc("@c 1 2 3 4 5 6 @l 7 8 @C 1 1 2 2 3 3 @m 0 0 @L 4 4 @cl @p"), false, 0,
         {hdr, "m 1 2", "l 7 8 0", "c 1 1 2 2 3 3 1", "m 0 0", "l 4 4 1", "cl", "p"}},
        {"first cusp curve starts the whole path", Doc("@C 1 2 3 4 5 6 @l 7 8 @L 9 9 @cl @p"), true, 0,
         {hdr, "path 4 1,2:08 7,8:54 9,9:44 1,2:4c"}},
        {"curve node bytes", Doc("@m 0 0 @c 1 1 2 2 3 3 @C 4 4 5 5 6 6 @p @p"), true, 0,
         {hdr, "path 7 0,0:04 1,1:c4 2,2:c4 3,3:94 4,4:c4 5,5:c4 6,6:84", "path 0"}},
        {"ellipse, character, clip, groups",
         Doc("@u @clp 0 10 20 0 @e 1 2 3 4 5 6 7 8 @ch 5 6 12 0 -23 @eoc @clpr 3 @lyr \"L1\" @U"), false, 0,
         {hdr, "u", "clp 0 10 20 0", "e 1 2 3 4 5 6 7 8", "ch 5 6 12 0 -23", "eoc", "clpr 3", "lyr [L1]", "U"}},
        {"font and texts",
         Doc("@f \"Arial\" 0 700 1 @t 10 20 12 0 1 0 100 100 \"hi\\\"there\" @Ts 0 10 10 0 "
             "@tb 0 0 10 0 0 5 10 5 \"box\" @tb 0 0 0 0 0 5 10 5 \"bad\" @tb 0 0 10 0 0 0 10 5 \"bad\" @Te"),
         false, 0,
         {hdr, "f [Arial] 0 700 1", "t 10 20 12 0 1 0 100 100 [hi\"there]", "Ts 0 10 10 0",
          "tb 0 0 10 0 0 5 10 5 [box]", "Te"}},
        {"vector fill with its table",
         Doc("@vF 1 2 3 4 5 6 7 8 9 10\r\n{\r\n@r 1 1 1 1 0 0\r\n}\r\n@e 1 2 3 4 5 6 7 8"), false, 0,
         {hdr, "vF 1 2 3 4 5 6 7 8 9 10", "r 1 1 1 1 0 0", "vF}", "e 1 2 3 4 5 6 7 8"}},
        {"vector fill needs its brace", Doc("@vF 1 2 3 4 5 6 7 8 9 10 @r 1 1 1 1 0 0"), false, NMF_RESULT_BAD_STREAM,
         {hdr}},
        {"fountain with and without ink names",
         Doc("@fF 450 10 20 5 1 7 8 2 0 0 0 255 0 255 0 0 0 100 \"Gold\" 50 \"\" 0 "
             "@fF 0 0 0 0 0 0 0 1 1 2 3 4 50 @fF 0 0 0 0 0 0 0 -1 @r 0 0 1 1 0 0"),
         false, 0,
         {hdr, "fF 450 10 20 5 1 7 8 2 (0 0 0 255 0 [Gold] 50) (255 0 0 0 100 [] 0)",
          "fF 0 0 0 0 0 0 0 1 (1 2 3 4 50 [] 0)", "r 0 0 1 1 0 0"}},
        {"fountain stop missing", Doc("@fF 0 0 0 0 0 0 0 2 1 2 3 4 50 @r 0 0 1 1 0 0"), false,
         NMF_RESULT_BAD_STREAM, {hdr}},
        {"8-bit rows with a palette",
         Doc("@b8 0 0 100 100 2 2 0\r\n" + PaletteBlock() + " <01020000 03040000 >"), false, 0,
         {hdr, "b 8 0 0 100 100 2 2 0 ff000000ff00", "px< 1", "px 1 4", "px 1 4", "px> 1"}},
        {"packed 24-bit row", Doc("@b24 0 0 10 10 2 1 1\r\n <01 aabbcc ddeeff 00000000 >\r\n@r 0 0 1 1 0 0"), false, 0,
         {hdr, "b 24 0 0 10 10 2 1 0 000000000000", "px< 1", "px 1 8", "px> 1", "r 0 0 1 1 0 0"}},
        {"binary rows holding braces", Doc("@b1 0 0 10 10 32 2 0\r\n [0 8 }}}}]]]] ]\r\n@r 0 0 1 1 0 0"), false, 0,
         {hdr, "b 1 0 0 10 10 32 2 0 000000000000", "px< 1", "px 1 4", "px 1 4", "px> 1", "r 0 0 1 1 0 0"}},
        {"binary block shorter than its rows", Doc("@b1 0 0 10 10 32 2 0\r\n [0 6 }}}}}} ]\r\n@r 0 0 1 1 0 0"),
         false, 0,
         {hdr, "b 1 0 0 10 10 32 2 0 000000000000", "px< 1", "px 1 4", "px> 1", "r 0 0 1 1 0 0"}},
        {"bitmap sizes refused before allocation",
         Doc("@b8 0 0 1 1 -2 2 0 @b24 0 0 1 1 2 -1 0 @b24 0 0 1 1 2000000000 1 0 @b1 0 0 1 1 0 1 0 "
             "@b8 0 0 1 1 1 2147483647 0 [-1 4 }}}} ] @r 0 0 1 1 0 0"),
         false, 0,
         {hdr, "b 8 0 0 1 1 1 2147483647 0 000000000000", "px< 1", "px> 1", "r 0 0 1 1 0 0"}},
        {"pattern sizes refused before allocation",
         Doc("@mbF 1 2 3 4 1 6 0 0 0 255 0 0 0 0 -32 8 <ff> @mbF 1 2 3 4 1 6 0 0 0 255 0 0 0 0 32 -8 <ff> "
             "@mbF 1 2 3 4 1 6 0 0 0 255 0 0 0 0 2147483647 2147483647 <ff> @r 0 0 1 1 0 0"),
         false, 0, {hdr, "r 0 0 1 1 0 0"}},
        {"records with missing numbers are dropped", Doc("@r 1 2 3 @e 1 @FO @clp 1 2 @ch 1 2 3 4 @r 9 9 9 9 9 9"),
         false, 0, {hdr, "r 9 9 9 9 9 9"}},
        {"a top-level brace ends the reading", Doc("@r 1 1 1 1 0 0 } @r 2 2 2 2 0 0"), false, 0,
         {hdr, "r 1 1 1 1 0 0"}},
    };
    for (const RecordCase &c : cases) {
        SCOPED_TRACE(c.name);
        // The table is a temporary; it lives until the end of this full expression, which is long
        // enough for the run.
        Outcome got = Play(c.text, RecordingTable(c.wholePaths));
        EXPECT_EQ(got.result, c.result);
        EXPECT_EQ(got.calls, c.calls);
        // The position goes back to the start whatever the result, bad streams included.
        EXPECT_EQ(got.position, 0);
    }
}

// The call list shows only row sizes, so the contents are checked here. In the second 8-bit row
// "fc 09" repeats 257 - 252 = 5 times and "fe00" adds three padding zeros, filling the row of 8.
// One 24-bit pixel takes 3 bytes, and its padding pixel is cut to the one byte missing.
TEST(NmfInterpret, PixelRowsArriveUnpacked) {
    Recording r;
    Play(Doc("@b8 0 0 10 10 5 2 1\r\n" + PaletteBlock() + " <04 0102030405 fe00 \r\n fc 09 fe00 >"),
         RecordingTable(false), &r);
    EXPECT_EQ(r.rows, (std::vector<std::string>{"0102030405000000", "0909090909000000"}));
    Recording t;
    Play(Doc("@b24 0 0 10 10 1 2 1\r\n <00 010203 00 000000\r\n00 0a0b0c 00 000000 >"), RecordingTable(false), &t);
    EXPECT_EQ(t.rows, (std::vector<std::string>{"01020300", "0a0b0c00"}));
    Recording b;
    Play(Doc("@b1 0 0 10 10 32 2 0\r\n [0 8 }}}}]]]] ]"), RecordingTable(false), &b);
    EXPECT_EQ(b.rows, (std::vector<std::string>{"7d7d7d7d", "5d5d5d5d"}));
}

TEST(NmfInterpret, PackedFlagIsTheStreamsOnlyWithoutRows) {
    NmfCallbackTable table = RecordingTable(false);
    // With no slot for rows the bitmap call passes on the stream's packed flag, 1 here. When rows
    // are delivered the same record reports 0, because they arrive unpacked. The data block is
    // skipped and the rectangle after it still plays.
    table.pixels = nullptr;
    Outcome got = Play(Doc("@b24 0 0 10 10 2 1 1\r\n <01 aabbcc ddeeff 00000000 >\r\n@r 0 0 1 1 0 0"), table);
    EXPECT_EQ(got.calls, (Calls{"header 401 0 0 100 100", "b 24 0 0 10 10 2 1 1 000000000000", "r 0 0 1 1 0 0"}));
}

TEST(NmfInterpret, VectorFillWithoutItsSlotBecomesGrey) {
    NmfCallbackTable table = RecordingTable(false);
    // The fill is replaced by black at half strength, and its whole group is skipped, the nested
    // fill included. Neither the inner rectangle nor the inner ellipse may reach the table;
    // playing resumes with the ellipse after the closing brace.
    table.vectorFill = nullptr;
    Outcome got = Play(Doc("@vF 1 2 3 4 5 6 7 8 9 10\r\n{\r\n@r 1 1 1 1 0 0 @vF 0 0 0 0 0 0 0 0 0 0 { @e 0 0 0 0 0 0 0 0 }"
                           "\r\n}\r\n@e 1 2 3 4 5 6 7 8"),
                       table);
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.calls,
              (Calls{"header 401 0 0 100 100", "uF 0 0 0 128 (null) 0", "e 1 2 3 4 5 6 7 8"}));
}

TEST(NmfInterpret, PatternSizesAtTheLimit) {
    // 1024 x 64 pixels are 2048 words; 1024 x 512 are 16384, one too many.
    std::string small = " <";
    // The words alternate between a5f00102 and a50f0102, so the first 8 bytes checked at the end
    // show both the byte order and that consecutive words differ.
    for (int i = 0; i < 2048; ++i) small += " a5" + std::string(i % 2 ? "0f" : "f0") + "0102";
    small += " >";
    Recording r;
    // The second pattern is refused for its size, its hex block is passed over and the rectangle
    // still plays, which makes the result 0.
    Outcome got = Play(Doc("@mbF 1 2 3 4 1 6 0 0 0 255 0 0 0 0 1024 64" + small + "\r\n\r\n"
                           "@mbF 1 2 3 4 0 6 0 0 0 255 0 0 0 0 1024 512 <ffffffff ffffffff> @r 0 0 1 1 0 0"),
                       RecordingTable(false), &r);
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.calls, (Calls{"header 401 0 0 100 100", "mbF 1 2 3 4 1 6 0 0 0 255 0 0 0 0 1024 64",
                                "r 0 0 1 1 0 0"}));
    EXPECT_EQ(r.patternBytes, "a5f00102a50f0102");
}

// The record holds the string, then one number for each character, then one x, y pair for each. At
// 300 characters the lists are too long to compare as text, so the recorder gives a sum and the
// last entry: here 11 * 44850 + 300 * 7 = 495450, and 299,2990,7.
TEST(NmfInterpret, PlacedTextOf300Characters) {
    std::string body = "@tx 2540\r\n\"" + std::string(300, 'x') + "\"\r\n";
    for (int i = 0; i < 300; ++i) body += " " + std::to_string(i);
    body += "\r\n";
    for (int i = 0; i < 300; ++i) body += " " + std::to_string(10 * i) + " 7";
    Outcome got = Play(Doc(body), RecordingTable(false));
    EXPECT_EQ(got.result, 0);
    long long sum = 0;
    for (int i = 0; i < 300; ++i) sum += i + 10 * i + 7;
    // An ASSERT, since the next line indexes the second call.
    ASSERT_EQ(got.calls.size(), 2u);
    EXPECT_EQ(got.calls[1], "tx 2540 0 0 0 0 len=300 sum=" + std::to_string(sum) + " last=299,2990,7");
    // One position short: the record is malformed beyond skipping.
    Outcome bad = Play(Doc("@tx 10 \"ab\" 1 2 3 4 5"), RecordingTable(false));
    EXPECT_EQ(bad.result, NMF_RESULT_BAD_STREAM);
}

// A nonzero status from an operation ends the run and becomes its result, so the ellipse after the
// failing rectangle is never called. The header's status counts in the same way. A status from the
// text object start is ignored.
TEST(NmfInterpret, StatusStopsExceptForTextObjects) {
    Recording r;
    r.failOn = "r";
    r.failStatus = 0x6114;
    Outcome got = Play(Doc("@r 1 1 1 1 0 0 @e 1 2 3 4 5 6 7 8"), RecordingTable(false), &r);
    EXPECT_EQ(got.result, 0x6114);
    EXPECT_EQ(got.calls.back(), "r 1 1 1 1 0 0");
    EXPECT_EQ(got.position, 0);

    Recording t;
    t.failOn = "Ts";
    t.failStatus = 7;
    got = Play(Doc("@Ts 0 0 1 1 @Te @r 1 1 1 1 0 0"), RecordingTable(false), &t);
    EXPECT_EQ(got.result, 0);
    // Header, Ts, Te and r: nothing was cut short by the status 7.
    EXPECT_EQ(got.calls.size(), 4u);

    Recording h;
    h.failOn = "header";
    h.failStatus = 9;
    EXPECT_EQ(Play(Doc("@r 1 1 1 1 0 0"), RecordingTable(false), &h).result, 9);
}

// The progress callback gets no user pointer, so its state is global; a test must clear the
// counter before each run.
int g_progressCalls = 0;
int g_lastPercent = -1;
// Stops after the second token (the group's "{" is the first).
int StopAtSecond(int32_t code, int32_t *percent) {
    ++g_progressCalls;
    // -2 marks a call with an unexpected code and fails the percentage checks.
    g_lastPercent = code == NMF_PROGRESS_CODE ? *percent : -2;
    return g_progressCalls < 2;
}
int KeepGoing(int32_t code, int32_t *percent) {
    ++g_progressCalls;
    g_lastPercent = code == NMF_PROGRESS_CODE ? *percent : -2;
    return 1;
}

// Progress is reported after a token has been handled: the second report asks for the stop, and by
// then the rectangle has been played but the ellipse has not.
TEST(NmfInterpret, ProgressStopGivesOneWithThePositionRestored) {
    const std::string text = "  " + Doc("@r 1 1 1 1 0 0 @e 1 2 3 4 5 6 7 8");
    MemoryStream stream(text);
    // Starts at offset 2 so that a return to the entry position can be told from a rewind to 0.
    ASSERT_EQ(mmioSeek(stream.get(), 2, SEEK_SET), 2);
    Recording r;
    NmfCallbackTable table = RecordingTable(false);
    g_progressCalls = 0;
    EXPECT_EQ(NmfPlayWithTable(stream.get(), &table, StopAtSecond, &r), NMF_RESULT_STOPPED);
    EXPECT_EQ(stream.Position(), 2);
    EXPECT_EQ(g_progressCalls, 2);
    EXPECT_EQ(r.calls, (Calls{"header 401 0 0 100 100", "r 1 1 1 1 0 0"}));
    EXPECT_GT(g_lastPercent, 0);
    EXPECT_LT(g_lastPercent, 100);

    // The same stream is played again, which works only because the stopped run put the position
    // back. The three reports are for the opening brace and the two records; the closing brace
    // gives none.
    Recording all;
    g_progressCalls = 0;
    EXPECT_EQ(NmfPlayWithTable(stream.get(), &table, KeepGoing, &all), 0);
    EXPECT_EQ(g_progressCalls, 3);
    EXPECT_EQ(stream.Position(), 2);
}

// A box without width and height, such as "0 0 0 0" or "5 0 5 0", is replaced by the measured
// extent before the header call. A pen of 10 adds 5 on each side, giving -5 -5 105 55. If nothing
// is drawn the header gets 0 1 0 1. The box "0 7 3 9" has an extent and is passed on, although the
// line runs far outside it.
TEST(NmfInterpret, HeaderBoxIsComputedWhenEmpty) {
    struct Case {
        std::string text;
        int result;
        std::string header;
    };
    const Case cases[] = {
        {Doc("@m 0 0 @l 100 50", "0 0 0 0"), 0, "header 401 0 0 100 50"},
        {Doc("@uO 0 0 0 255 @wd 10 @m 0 0 @l 100 50", "5 0 5 0"), 0, "header 401 -5 -5 105 55"},
        {Doc("", "0 0 0 0"), 1, "header 401 0 1 0 1"},
        {Doc("@uF 0 0 0 0", "0 0 0 0"), 1, "header 401 0 1 0 1"},
        {Doc("@m 0 0 @l 100 50", "0 7 3 9"), 0, "header 401 0 7 3 9"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        Outcome got = Play(c.text, RecordingTable(false));
        EXPECT_EQ(got.result, c.result);
        ASSERT_FALSE(got.calls.empty());
        EXPECT_EQ(got.calls[0], c.header);
        EXPECT_EQ(got.position, 0);
    }
    // Without a header operation the box is not measured and nothing is called for it.
    NmfCallbackTable table = RecordingTable(false);
    table.header = nullptr;
    Outcome got = Play(Doc("@m 0 0 @l 1 1", "0 0 0 0"), table);
    EXPECT_EQ(got.result, 0);
    EXPECT_EQ(got.calls, (Calls{"m 0 0", "l 1 1 0"}));
}

// Nested runs: a table's operation plays another stream.
std::string g_nestedText;
int g_nestedResult = -1;
bool g_outerPatternKept = false;

// Runs as a hook in the middle of the outer playback. It notes the outer pattern's handle and
// bytes first, plays another stream into its own Recording, then locks the outer block again to
// see that the nested run neither freed nor overwrote it.
void PlayNested(Recording *outer) {
    HGLOBAL pattern = outer->pattern;
    std::string bytes = outer->patternBytes;
    Recording inner;
    NmfCallbackTable table = RecordingTable(false);
    MemoryStream stream(g_nestedText);
    g_nestedResult = NmfPlayWithTable(stream.get(), &table, nullptr, &inner);
    g_outerPatternKept = false;
    if (pattern) {
        const uint8_t *p = static_cast<const uint8_t *>(GlobalLock(pattern));
        // A pattern of 32 x 2 pixels is two 32-bit words, 8 bytes, which is the whole block.
        g_outerPatternKept = p && nmfrec::Hex(p, 8) == bytes;
        if (p) GlobalUnlock(pattern);
    }
}

TEST(NmfInterpret, NestedRunsKeepTheOuterState) {
    // The nested text sets a pattern of its own, so a pattern shared between runs would be
    // replaced before the outer one is checked.
    g_nestedText = Doc("@mbF 1 2 3 4 0 6 0 0 0 255 0 0 0 0 32 2 <11111111 22222222> @r 0 0 5 5 0 0");
    Recording r;
    r.hookOn = "uF";
    r.hook = PlayNested;
    // The nested run draws; the outer one only sets attributes, so it still drew nothing.
    Outcome got = Play(Doc("@mbF 1 2 3 4 0 6 0 0 0 255 0 0 0 0 32 2 <abcdef01 23456789> @uF 0 0 0 0"),
                       RecordingTable(false), &r);
    EXPECT_EQ(g_nestedResult, 0);
    EXPECT_TRUE(g_outerPatternKept);
    EXPECT_EQ(got.result, 1);

    // And a nested run that draws nothing leaves the outer one's drawing counted.
    g_nestedText = Doc("@uF 0 0 0 0");
    // The opposite order: the outer run has drawn before the nested one starts, and the nested
    // result of 1 must not replace the outer 0.
    Recording d;
    d.hookOn = "uF";
    d.hook = PlayNested;
    got = Play(Doc("@r 0 0 1 1 0 0 @uF 0 0 0 0"), RecordingTable(false), &d);
    EXPECT_EQ(g_nestedResult, 1);
    EXPECT_EQ(got.result, 0);
}

TEST(NmfInterpret, NoStreamOrTable) {
    NmfCallbackTable table = RecordingTable(false);
    EXPECT_EQ(NmfPlayWithTable(nullptr, &table, nullptr, nullptr), NMF_RESULT_BAD_STREAM);
    EXPECT_EQ(NmfInterpret(nullptr, &table, nullptr, 0, nullptr), NMF_RESULT_BAD_STREAM);
}

// ---- Bounds pass ----

TEST(NmfMeasure, ComputedBoxes) {
    struct Case {
        const char *body;
        // The y axis points up, so top is the larger value, as in {0, 50, 100, 0}.
        WorldRect box; // left, top, right, bottom
    };
    // Rectangles and ellipses are given by their centre: "50 50 100 40" spans 0 to 100 and 30 to
    // 70, and an angle of 900 is a quarter turn that swaps the sides. "@mp 500" doubles
    // coordinates and "@mp 2000" halves them with halves rounded away from zero, 101 to 51 and -51
    // to -26; zero and negative values are ignored. After "@xO" points are no longer widened by
    // the pen. Curves count their control points. Text "abc" is 25 wide and lies right of, around
    // or left of x = 100 for alignments 1, 2 and 3.
    const Case cases[] = {
        {"@m 0 0 @l 100 50", {0, 50, 100, 0}},
        {"@uO 0 0 0 255 @wd 10 @m 0 0 @l 100 50", {-5, 55, 105, -5}},
        {"@dt 2 5 5 @wd 10 @m 0 0 @l 100 50 @xO @l 200 -100", {-5, 55, 200, -100}},
        {"@mp 500 @m 0 0 @l 100 50", {0, 100, 200, 0}},
        {"@mp 0 @m 0 0 @l 100 50 @mp -3 @l 10 10", {0, 50, 100, 0}},
        {"@mp 2000 @m 0 0 @l 101 -51", {0, 0, 51, -26}},
        {"@r 50 50 100 40 0 0", {0, 70, 100, 30}},
        {"@r 50 50 100 40 10 0", {0, 70, 100, 30}},
        {"@r 0 0 100 40 0 900", {-20, 50, 20, -50}},
        {"@e 0 0 100 40 0 3600 1 0", {-50, 20, 50, -20}},
        {"@m 0 0 @c 0 0 10 90 20 -5", {0, 90, 20, -5}},
        {"@m 5 5 @C 6 6 10 10 20 20 @p", {5, 20, 20, 5}},
        {"@t 100 200 10 0 1 0 100 100 \"abc\"", {100, 210, 125, 200}},
        {"@t 100 200 10 0 2 0 100 100 \"abc\"", {88, 210, 113, 200}},
        {"@t 100 200 10 0 3 0 100 100 \"abc\"", {75, 210, 100, 200}},
        {"@t 100 200 10 0 1 0 100 100 \"ab\\ncd\"", {100, 230, 115, 200}},
        {"@tb 0 0 100 0 0 50 100 50 \"x\"", {0, 50, 100, 0}},
        {"@b1 10 20 30 40 1 1 0 <00000000>", {10, 40, 30, 20}},
        {"@uF 1 2 3 4 @ch 5 5 10 0 65 @tx 10 \"a\" 0 500 500", {0, 0, 0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.body);
        // Measuring starts just inside the brace and must end at the matching one; the rectangle
        // at 900 lies beyond it and would show up in any box that included it.
        MemoryStream stream(std::string("{ ") + c.body + " } @r 900 900 10 10 0 0");
        ASSERT_EQ(mmioSeek(stream.get(), 1, SEEK_SET), 1);
        // Nonzero values, so the last case shows that an empty result is written as zeros and not
        // just left untouched.
        WorldRect box = {0x5A, 0x5A, 0x5A, 0x5A};
        EXPECT_EQ(NmfMeasureStream(stream.get(), &box), 0);
        EXPECT_EQ(stream.Position(), 1);
        EXPECT_EQ(box.left, c.box.left);
        EXPECT_EQ(box.top, c.box.top);
        EXPECT_EQ(box.right, c.box.right);
        EXPECT_EQ(box.bottom, c.box.bottom);
    }
    EXPECT_EQ(NmfMeasureTable()->count, 39);
    EXPECT_EQ(NmfMeasureTable()->path, nullptr);
}

// ---- Damaged streams ----

class Lcg {
public:
    explicit Lcg(uint32_t start) : state_(start) {}
    // Gives a value from 0 to bound - 1; bound must not be 0. The low eight bits are dropped
    // because in a generator of this kind they repeat with very short periods.
    uint32_t Next(uint32_t bound) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % bound;
    }

private:
    uint32_t state_;
};

// Makes one to four small edits: overwrite, insert or erase characters, swap a number for an
// extreme one, or copy a piece elsewhere. The characters are mostly the format's own punctuation
// and digits, so the damage often reaches the parser's special cases.
std::string Mutate(std::string text, Lcg &rng) {
    static const char kChars[] = "{}[]<>@\"\\%-+0123456789 \r\nabcfFmL";
    static const char *const kNumbers[] = {"-1",      "0",          "2147483647", "-2147483648", "65535",
                                           "-65536",  "1000000000", "16384",      "99999",       "3"};
    int edits = 1 + static_cast<int>(rng.Next(4));
    // Erasing can empty the text, and the generator cannot draw from a range of 0, so the loop
    // stops then.
    for (int e = 0; e < edits && !text.empty(); ++e) {
        size_t at = rng.Next(static_cast<uint32_t>(text.size()));
        switch (rng.Next(5)) {
        case 0:
            // The size less one leaves out the array's terminating zero.
            text[at] = kChars[rng.Next(sizeof(kChars) - 1)];
            break;
        case 1:
            text.insert(at, 1, kChars[rng.Next(sizeof(kChars) - 1)]);
            break;
        case 2:
            text.erase(at, 1 + rng.Next(8));
            break;
        case 3: {
            // Replace the number that starts at or after this place.
            size_t start = text.find_first_of("-0123456789", at);
            // Leaves only the switch: with no number further on, this edit does nothing.
            if (start == std::string::npos) break;
            size_t end = text.find_first_not_of("-0123456789", start);
            text.replace(start, end == std::string::npos ? std::string::npos : end - start,
                         kNumbers[rng.Next(sizeof(kNumbers) / sizeof(kNumbers[0]))]);
            break;
        }
        default: {
            size_t length = rng.Next(40);
            // The piece is cut off at the end of the text if it is shorter than the length drawn.
            text.insert(rng.Next(static_cast<uint32_t>(text.size())), text.substr(at, length));
            break;
        }
        }
    }
    return text;
}

// Damaged input may give any of the three ordinary results, but it must not crash, leave the
// stream moved or harm the heap. Two of the texts have an empty box, so the measuring pass inside
// the header also meets damaged data.
TEST(NmfInterpret, DamagedStreamsEndCleanly) {
    const std::string bases[] = {
        Doc("@uF 10 20 30 40 \"Ink\" 50 @uO 0 0 0 255 @wd 10 @dt 2 5 5 @m 0 0 @c 1 1 2 2 3 3 @l 7 8 @cl @p "
            "@r 1 2 3 4 5 6 @e 1 2 3 4 5 6 7 8 @f \"Face\" 0 400 0 @t 1 2 3 4 1 0 100 100 \"t\\\"x\"",
            "0 0 0 0"),
        Doc("@b8 0 0 100 100 5 2 1\r\n" + PaletteBlock() + " <04 0102030405 fe00 84 09 fe00 >\r\n"
            "@b24 0 0 10 10 2 1 1\r\n <01 aabbcc ddeeff 00000000 >\r\n@b1 0 0 10 10 32 2 0\r\n [0 8 }}}}]]]] ]\r\n"
            "@mbF 1 2 3 4 1 6 0 0 0 255 0 0 0 0 32 2 <abcdef01 23456789>"),
        Doc("@vF 1 2 3 4 5 6 7 8 9 10\r\n{\r\n@r 1 1 1 1 0 0 @vF 0 0 0 0 0 0 0 0 0 0 { @e 0 0 0 0 0 0 0 0 } }\r\n"
            "@fF 450 10 20 5 1 7 8 2 0 0 0 255 0 255 0 0 0 100 \"Gold\" 50 \"\" 0 @tx 10 \"ab\" 1 2 3 4 5 6 "
            "@Ts 0 0 1 1 @tb 0 0 10 0 0 5 10 5 \"box\" @Te @u @ch 1 2 3 4 5 @U @lyr \"x\" @ps 1 2 @clpr 4",
            "0 0 0 0"),
    };
    NmfCallbackTable tables[] = {RecordingTable(false), RecordingTable(true)};
    // The second table takes whole paths and lacks the vector fill slot, so each text also goes
    // through the path buffer and the skipping of a fill's group.
    tables[1].vectorFill = nullptr;
    // One sequence runs through all the rounds, so a failing round is reached again by running
    // from the start; the failure message prints the text as well.
    Lcg rng(20261213);
    int played = 0;
    const int rounds = testsupport::CampaignCases(3000, 100000);
    for (int round = 0; round < rounds; ++round) {
        std::string text = Mutate(bases[round % 3], rng);
        // Since 3 and 4 have no common factor, the byte damage reaches each text in turn: rounds
        // 3, 7 and 11 use the first, second and third.
        if (round % 4 == 3) {  // and every fourth stream damaged as bytes: blocks copied, lengths extreme
            std::vector<uint8_t> bytes(text.begin(), text.end());
            testsupport::CaseRng anywhere(static_cast<uint64_t>(round));
            testsupport::Mutate(bytes, anywhere);
            text.assign(bytes.begin(), bytes.end());
        }
        for (const NmfCallbackTable &table : tables) {
            Recording r;
            MemoryStream stream(text);
            int result = NmfPlayWithTable(stream.get(), &table, nullptr, &r);
            // With no failure set in the Recording and no progress callback, no other result can
            // come from the table.
            ASSERT_TRUE(result == 0 || result == 1 || result == NMF_RESULT_BAD_STREAM) << round << ": " << result << "\n"
                                                                                     << text;
            ASSERT_EQ(stream.Position(), 0) << round;
            // Counted once per table, so a round adds at most 2.
            played += result == 0;
        }
        // The measuring pass is also run directly from the start of the text. Its result does not
        // matter here, only that it returns with the position restored.
        MemoryStream stream(text);
        WorldRect box;
        NmfMeasureStream(stream.get(), &box);
        ASSERT_EQ(stream.Position(), 0) << round;
        // Checked in every round, so that heap damage is reported close to the text that caused
        // it.
        EXPECT_HEAPS_SOUND("round " << round);
    }
    // The loop is worthless if nearly every mutation breaks the header.
    EXPECT_GT(played, 500);
}

}  // namespace
