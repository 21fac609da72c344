// Type 1 fonts made from glyph outlines: the charstring number encoding, glyph names, the
// charstring builder's cases, and fonts generated from DejaVu Sans through the font manager.
// The generated files stay in the working folder, where pstype1_check.py reads them with
// t1disasm and fontTools and renders them with Ghostscript against Cairo.
#include <algorithm>
#include <cctype>
#include <cmath>

#include "print/postscript/psfontdl.h"
#include "print/postscript/tests/psfonttestenv.h"
#include "print/postscript/pstype1.h"

namespace {

::testing::Environment *g_env = ::testing::AddGlobalTestEnvironment(new pstest::Env);

// The charstring's plain bytes as numbers and command names.
std::string Decode(const uint8_t *b, int n, int lead = 4) {
    // Builds one blank-separated string, so a test can compare a whole charstring with a readable
    // expected text. The lead count says how many bytes at the front are printed raw: 4 for a
    // finished charstring, 0 for the output of the number encoder alone.
    std::string out;
    // The four lead bytes are skipped by the reader whatever they hold.
    for (int i = 0; i < lead && i < n; ++i) out += (i ? " " : "") + std::to_string(b[i]);
    // The loop has no step of its own; each branch advances by the length of what it read, 1, 2 or
    // 5 bytes. A multi-byte number cut off by the end of the data falls through to the last branch
    // and prints as "?" one byte at a time, so the loop still ends.
    for (int i = lead; i < n;) {
        const int v = b[i];
        char word[32];
        if (v >= 32 && v <= 246) {
            // One byte covers -107 to 107: 139 is 0, 246 is 107 and 32 is -107.
            std::snprintf(word, sizeof word, "%d", v - 139);
            i += 1;
        } else if (v >= 247 && v <= 250 && i + 1 < n) {
            // Two bytes cover 108 to 1131. The pair 250, 255 gives 3 * 256 + 255 + 108 = 1131.
            std::snprintf(word, sizeof word, "%d", (v - 247) * 256 + b[i + 1] + 108);
            i += 2;
        } else if (v >= 251 && v <= 254 && i + 1 < n) {
            // The mirror range, -108 to -1131: 251, 0 gives -108, and 254, 255 gives -768 - 255 -
            // 108 = -1131.
            std::snprintf(word, sizeof word, "%d", -(v - 251) * 256 - b[i + 1] - 108);
            i += 2;
        } else if (v == 255 && i + 4 < n) {
            // Everything larger takes 255 and four bytes, high byte first. The bytes 0, 0, 4, 108
            // read as 4 * 256 + 108 = 1132, and the cast to a signed type turns FF FF FB 94 into
            // -1132.
            std::snprintf(word, sizeof word, "%d",
                          static_cast<int32_t>(uint32_t(b[i + 1]) << 24 | b[i + 2] << 16 | b[i + 3] << 8 | b[i + 4]));
            i += 5;
        } else {
            // Bytes below 32 are commands. Just the ones these tests expect have a name here;
            // another one becomes "?" and makes the comparison fail visibly.
            const char *name = v == 13 ? "hsbw" : v == 21 ? "rmoveto" : v == 5 ? "rlineto" : v == 8 ? "rrcurveto"
                             : v == 9 ? "closepath" : v == 14 ? "endchar" : "?";
            std::snprintf(word, sizeof word, "%s", name);
            i += 1;
        }
        if (!out.empty()) out += ' ';
        out += word;
    }
    return out;
}

// The values sit on both sides of the points where the encoding changes length: 107 and 108, 1131
// and 1132, and their negatives. An off-by-one in a range limit therefore changes the byte count
// or the bytes.
TEST(Type1, NumberEncoding) {
    const struct {
        int32_t value;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {0, {139}},           {107, {246}},          {-107, {32}},          {108, {247, 0}},
        {1131, {250, 255}},   {-108, {251, 0}},      {-1131, {254, 255}},   {1132, {255, 0, 0, 4, 108}},
        {-1132, {255, 0xFF, 0xFF, 0xFB, 0x94}},      {100000, {255, 0, 1, 0x86, 0xA0}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.value);
        uint8_t out[8];
        std::memset(out, 0xB0, sizeof out);
        const int n = PsEncodeCharStringNumber(out, c.value);
        ASSERT_EQ(n, static_cast<int>(c.bytes.size()));
        EXPECT_EQ(std::vector<uint8_t>(out, out + n), c.bytes);
        // Reads the bytes back with the decoder above, with no lead bytes, so the expected byte
        // tables and the decoder check one another.
        EXPECT_EQ(Decode(out, n, 0), std::to_string(c.value));
    }
}

// A code without a glyph name must give an empty string and not a null pointer, since the string
// comparison tells the two apart. The last case, 256, lies just past the byte range.
TEST(Type1, GlyphNames) {
    const struct {
        int code;
        const char *name;
    } cases[] = {{32, "space"}, {65, "A"}, {39, "quotesingle"}, {127, ""}, {128, ""}, {129, ""}, {138, "Scaron"},
                 {141, ""},     {142, ""}, {143, ""},  {144, ""},   {146, "quoteright"}, {157, ""}, {158, ""},
                 {159, "Ydieresis"}, {160, ""}, {166, "bar"}, {173, "sfthyphen"}, {223, "germandbls"},
                 {233, "eacute"}, {255, "ydieresis"}, {256, ""}};
    for (const auto &c : cases) EXPECT_STREQ(PsType1GlyphName(c.code), c.name) << c.code;
}

// The third argument picks between the two starting keys and the fourth restarts the chosen one.
// The first two calls restart and must agree on equal input; the third continues from the key the
// second left behind, so the same four bytes encrypt differently.
TEST(Type1, EncryptionKeysRestart) {
    PsType1Cipher cipher{0, 0};
    uint8_t a[4] = {1, 2, 3, 4}, b[4] = {1, 2, 3, 4}, c[4] = {1, 2, 3, 4};
    PsType1Encrypt(a, 4, 1, 1, &cipher);
    PsType1Encrypt(b, 4, 1, 1, &cipher);
    PsType1Encrypt(c, 4, 1, 0, &cipher);
    EXPECT_EQ(std::memcmp(a, b, 4), 0);
    EXPECT_NE(std::memcmp(a, c, 4), 0);
    // The first byte: p XOR (4330 >> 8).
    EXPECT_EQ(a[0], 1 ^ (4330 >> 8));
    // With a plain byte of 0 the XOR leaves the high byte of the key itself, 55665 >> 8 = 217,
    // which shows that the other key was chosen.
    uint8_t e[1] = {0};
    PsType1Encrypt(e, 1, 0, 1, &cipher);
    EXPECT_EQ(e[0], 55665 >> 8);
}

// Points go in as absolute positions and come out as steps from the point before. The first
// point's x goes into hsbw as the side bearing, so the first rmoveto carries only y: a start at
// (10, 10) gives "10 400 hsbw 0 10 rmoveto".
TEST(Type1, CharStrings) {
    struct Case {
        const char *name;
        std::vector<POINT> points;
        std::vector<uint8_t> nodes;
        int32_t width;
        const char *expected;
    };
    // In the square the last edge returns to the start, so closepath draws it and no fourth
    // rlineto appears. In the two-figure case closepath does not move the current point: the
    // second figure starts at (50, 50) after (300, 10), hence "-250 40 rmoveto". The start node at
    // the very end writes nothing.
    const Case cases[] = {
        {"square closing on its start",
         {{100, 0}, {200, 0}, {200, 100}, {100, 100}, {100, 0}},
         {0x0C, 0x44, 0x44, 0x44, 0x4C},
         300,
         "20 21 22 23 100 300 hsbw 0 0 rmoveto 100 0 rlineto 0 100 rlineto -100 0 rlineto closepath endchar"},
        {"triangle left open",
         {{0, 0}, {500, 0}, {250, 400}},
         {0x0C, 0x44, 0x44},
         600,
         "20 21 22 23 0 600 hsbw 0 0 rmoveto 500 0 rlineto -250 400 rlineto closepath endchar"},
        {"curve ending the figure, two figures, a start node left at the end",
         {{10, 10}, {10, 200}, {300, 200}, {300, 10}, {50, 50}, {60, 60}, {0, 0}},
         {0x0C, 0xC0, 0xC0, 0x84, 0x0C, 0x44, 0x0C},
         400,
         "20 21 22 23 10 400 hsbw 0 10 rmoveto 0 190 290 0 0 -190 rrcurveto closepath -250 40 rmoveto "
         "10 10 rlineto closepath endchar"},
        {"large numbers", {{-2000, 0}, {3000, 0}, {0, 2000}}, {0x0C, 0x44, 0x44}, 5000,
         "20 21 22 23 -2000 5000 hsbw 0 0 rmoveto 5000 0 rlineto -3000 2000 rlineto closepath endchar"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> out(PS_CHARSTRING_BUFFER, 0xB0);
        const int n = PsMakeCharString(c.points.data(), c.nodes.data(), static_cast<int>(c.points.size()), c.width,
                                       out.data());
        ASSERT_GT(n, 0);
        EXPECT_EQ(Decode(out.data(), n), c.expected);
    }
}

// A glyph of more than 2980 bytes fails without writing past the buffer or into the file.
TEST(Type1, GlyphTooLongFailsCleanly) {
    // The zigzag makes every step 5000 wide and 3000 high, both beyond 1131, so a line costs 5 + 5
    // + 1 = 11 bytes. The 699 lines need 7689 bytes, while the 199 lines of the shorter call below
    // need 2189.
    std::vector<POINT> points;
    std::vector<uint8_t> nodes;
    for (int i = 0; i < 700; ++i) {
        points.push_back({(i % 2) * 5000, i * 3000});
        nodes.push_back(i ? 0x44 : 0x0C);
    }
    // Sixteen bytes more than the builder may use, filled with a known value; the loop below finds
    // a write past the documented buffer size by a changed byte.
    std::vector<uint8_t> out(PS_CHARSTRING_BUFFER + 16, 0xB0);
    EXPECT_EQ(PsMakeCharString(points.data(), nodes.data(), 700, 500, out.data()), -1);
    for (size_t i = PS_CHARSTRING_BUFFER; i < out.size(); ++i) ASSERT_EQ(out[i], 0xB0) << i;
    // Fewer points fit.
    EXPECT_GT(PsMakeCharString(points.data(), nodes.data(), 200, 500, out.data()), 0);

    const std::string path = fmtest::WorkFile("toolong.bin");
    HMMIO file = mmioOpenA(const_cast<char *>(path.c_str()), nullptr, MMIO_CREATE | MMIO_WRITE);
    ASSERT_NE(file, nullptr);
    PsType1Writer w{file, {55665, 4330}, 0};
    // The same outline through the routine that also encrypts and writes to the file. It must
    // report 0 before it has written anything, which the file size of 0 proves.
    EXPECT_EQ(PsBuildCharString(points.data(), nodes.data(), 700, 500, 0, 'A', &w), 0);
    mmioClose(file, 0);
    EXPECT_EQ(pstest::ReadFile(path).size(), 0u);
}

uint32_t Le32(const std::string &s, size_t at) {
    // The position is that of the segment's header, so the length starts two bytes further on,
    // after the 0x80 mark and the type. The casts keep bytes above 127 from being sign-extended
    // where char is signed.
    return uint8_t(s[at + 2]) | uint8_t(s[at + 3]) << 8 | uint8_t(s[at + 4]) << 16 | uint32_t(uint8_t(s[at + 5])) << 24;
}

// Writes DejaVu Sans' glyphs of the text as a Type 1 font into the working folder and
// checks the PFB layout; returns the clear text.
std::string Generate(const char *file, const std::vector<uint16_t> &codes, int symbol) {
    AffineMatrix identity;
    MtxIdentity(&identity);
    const FontHandle font = FMCreateFont(nullptr, fmtest::FaceIndex("DejaVu Sans"), 0x40, 1000, &identity, 0, 0);
    EXPECT_NE(font, 0);
    const std::string path = fmtest::WorkFile(file);
    ::DeleteFileA(path.c_str());
    HMMIO out = mmioOpenA(const_cast<char *>(path.c_str()), nullptr, MMIO_CREATE | MMIO_READWRITE);
    EXPECT_NE(out, nullptr);
    EXPECT_EQ(PsWriteGeneratedType1("DejaVuSans", font, static_cast<int>(codes.size()), codes.data(), symbol, out), 1);
    mmioClose(out, 0);
    FMReleaseFont(font);
    const std::string pfb = pstest::ReadFile(path);
    EXPECT_GT(pfb.size(), 100u);
    // The expectation above does not stop the function, and a fatal assertion cannot be used in a
    // function that returns a string. This return keeps the walk below from reading headers out of
    // a file too short to hold them.
    if (pfb.size() < 100) return "";
    // Three segments (text, binary, text) that end where the next begins, then 0x80 0x03.
    size_t at = 0;
    const uint8_t types[3] = {1, 2, 1};
    for (uint8_t type : types) {
        EXPECT_EQ(uint8_t(pfb[at]), 0x80);
        EXPECT_EQ(uint8_t(pfb[at + 1]), type);
        // A segment takes its 6 header bytes and the length they give, so this lands on the next
        // header.
        at += 6 + Le32(pfb, at);
        if (at >= pfb.size()) break;
    }
    EXPECT_EQ(at + 2, pfb.size());
    EXPECT_EQ(pfb.substr(pfb.size() - 2), std::string("\x80\x03", 2));
    // The first segment without its header, which is the part of the font that is not encrypted
    // and can be searched as text.
    return pfb.substr(6, Le32(pfb, 0));
}

TEST(Type1, GeneratedFromDejaVuSans) {
    // Codes are kept unique because the test counts one "put" line for each of them. The 15
    // letters and 5 extra codes make 20.
    std::vector<uint16_t> codes;
    for (const char *c = "Hamburgefonstiv"; *c; ++c)
        if (std::find(codes.begin(), codes.end(), uint8_t(*c)) == codes.end()) codes.push_back(uint8_t(*c));
    for (uint16_t c : {0xE9, 0xFC, 0xDF, 160, 0x28}) codes.push_back(c);
    const std::string clear = Generate("dejavu.pfb", codes, 0);
    EXPECT_EQ(clear.find("%!FontType1-1.0: DejaVuSans 001.003\r%%Creator: Norva PostScript Engine\r10 dict begin\r"), 0u);
    EXPECT_NE(clear.find("/FontMatrix [0.001 0 0 0.001 0 0] readonly def\r"), std::string::npos);
    EXPECT_NE(clear.find("dup 233 /eacute put\r"), std::string::npos);
    EXPECT_NE(clear.find("dup 160 / put\r"), std::string::npos);
    EXPECT_NE(clear.find("dup 40 /parenleft put\r"), std::string::npos);
    EXPECT_EQ(pstest::Count(clear, " put\r"), codes.size());
    EXPECT_NE(clear.find("/FontBBox {0 0 0 0} readonly def\rcurrentdict end\rcurrentfile eexec\r"), std::string::npos);

    // A symbol font names every code 32-255 "c" and its number.
    const std::vector<uint16_t> symbolCodes = {'A', 'B'};
    const std::string symbol = Generate("symbol.pfb", symbolCodes, 1);
    // Two glyphs are asked for, yet the encoding lists the whole range: 255 - 32 + 1 = 224 lines.
    EXPECT_EQ(pstest::Count(symbol, " put\r"), 224u);
    EXPECT_NE(symbol.find("dup 32 /c32 put\rdup 33 /c33 put\r"), std::string::npos);
    EXPECT_NE(symbol.find("dup 255 /c255 put\rreadonly def\r"), std::string::npos);
}

// Codes of all sizes of one face join in one set; codes above 255 stay out; the set never
// passes 256 codes.
TEST(Type1, CharacterSet) {
    // The two sizes share one face and style, so their texts give a, b, c and d, with b once and
    // the blank left out. The entry with 0x1000 has another style and stays out as well. The added
    // 0x2022 joins the second entry, so the list holds three.
    pstest::Job doc("charset.ps");
    const int face = fmtest::FaceIndex("DejaVu Sans");
    doc.Add(face, 254000 / 6, 0x40, "ab ");
    doc.Add(face, 254000 / 3, 0x40, "bcd");
    doc.Add(face, 254000 / 3, 0x1000, "xyz");
    doc.AddCode(face, 254000 / 3, 0x40, 0x2022);
    PsFontList *list = doc.Lock();
    ASSERT_EQ(list->count, 3);
    uint16_t codes[PS_TYPE1_MAX_CODES + 8];
    std::memset(codes, 0xB0, sizeof codes);
    const int n = PsType1CharacterSet(list, 0, codes);
    ASSERT_EQ(n, 4);
    EXPECT_EQ(codes[0], 'a');
    EXPECT_EQ(codes[1], 'b');
    EXPECT_EQ(codes[2], 'c');
    EXPECT_EQ(codes[3], 'd');
    // The slot after the last code still holds the fill, so nothing was written beyond the four
    // reported.
    EXPECT_EQ(codes[4], 0xB0B0);
}

// Two sizes of DejaVu Serif (the test configuration makes DejaVu Sans a printer font),
// converted in a stream document: one font written, re-encoded once, both entries selecting
// it by the same name.
TEST(Type1, DownloadConvertsTrueTypeOnce) {
    pstest::Job doc("converted.ps");
    doc.job->printOptions = (1u << 26) | (1u << 28) | (1u << 29);
    const int face = fmtest::FaceIndex("DejaVu Serif");
    ASSERT_GE(face, 0);
    doc.Add(face, 254000 / 6, 0x40, "Hamburg");
    doc.Add(face, 254000 / 3, 0x40, "efonstiv");
    PsFontList *list = doc.Lock();
    FaceInfo info;
    ASSERT_TRUE(FMGetFaceInfo(face, &info));
    ASSERT_EQ(info.faceKind, 1);
    ASSERT_EQ(PsDownloadFonts(doc.job, 1), 1);
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(PsFontKind(&list->entries[i]), PS_FONT_KIND_POSTSCRIPT);
        EXPECT_EQ(list->entries[i].dscStatus, 2);
        EXPECT_EQ(std::string(list->entries[i].psName), "R" + std::to_string(face) + "-DejaVuSerif");
    }
    const std::string text = doc.Text();
    EXPECT_EQ(pstest::Count(text, "%%BeginResource: font DejaVuSerif\r\n"), 1u);
    EXPECT_EQ(pstest::Count(text, "%%EndResource\r\n"), 1u);
    EXPECT_EQ(pstest::Count(text, "TessivaneReencodeVect /_R"), 1u);
    // The binary segment as upper-case hexadecimal lines of 128 digits.
    const size_t eexec = text.find("currentfile eexec\r\r\n");
    ASSERT_NE(eexec, std::string::npos);
    // The searched text is 20 characters long: 17 for the words, one carriage return from the font
    // and a line end from the document. The hexadecimal digits start right after it.
    const size_t line = eexec + 20;
    const size_t end = text.find("\r\n", line);
    EXPECT_EQ(end - line, 128u);
    for (size_t i = line; i < end; ++i) ASSERT_TRUE(std::isxdigit(uint8_t(text[i])) && !std::islower(uint8_t(text[i])));
    // Both sizes' characters are in it: the generated file is left for the checks.
    EXPECT_NE(text.find("dup 72 /H put\r"), std::string::npos);
    // The letter v occurs only in the text of the second size, so its presence shows that the sets
    // were joined before the font was written.
    EXPECT_NE(text.find("dup 118 /v put\r"), std::string::npos);
}

}  // namespace
