// The rich text reader into a recording device: the reader's rules as a table of texts
// and the calls they give, and the files of fixtures/rtf_cases.py, whose characters
// must be the text another reader (unrtf) extracts from them.
#include <windows.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "graphics/fonts/fonts.h"
#include "testsupport/gdutest.h"
#include "testsupport/mutate.h"
#include "testsupport/heapcheck.h"
#include "base/base.h"
#include "metafile/players/rtfplyr/rtfplyr.h"
#include "text/textengine.h"
#include "drawing/drawing.h"
#include "testsupport/campaign.h"

// The test links with the font manager's FMMatchFaceNameStyle wrapped (metafile/players/CMakeLists.txt),
// so the matches the reader makes are counted.
namespace {
// Calls made straight from the tests pass through the wrapper too and are counted, so a test sets
// this to zero right before the reading it measures and checks it before making matches of its
// own.
int g_fontMatches = 0;
}
// The linker's wrap option binds this name to the real function. The mangled name spells out the
// parameter types, so a change to the signature of FMMatchFaceNameStyle needs both names here, and
// the linker option, changed with it.
extern "C" int __real__Z20FMMatchFaceNameStylePKcjPiPjS1_(const char *, uint32_t, int *, uint32_t *, int *);
extern "C" int __wrap__Z20FMMatchFaceNameStylePKcjPiPjS1_(const char *name, uint32_t style, int *face,
                                                          uint32_t *styleOut, int *exact) {
    ++g_fontMatches;
    return __real__Z20FMMatchFaceNameStylePKcjPiPjS1_(name, style, face, styleOut, exact);
}

namespace {

// Components are stored blue first, so they are read backwards to print red, green, blue:
// \red255\green0\blue0 logs as "255,0,0". The uniform colour is read whatever the fill's type.
std::string Colour(const FillRecord *f) {
    if (!f) return "none";
    const ClrColor &c = f->uniform.color;
    return std::to_string(c.comp[2]) + "," + std::to_string(c.comp[1]) + "," + std::to_string(c.comp[0]);
}

/* Logs the text-stream calls; the text of Characters calls is also collected. */
class Recorder : public UdxDevice {
public:
    std::vector<std::string> log;
    std::string text;
    // What BeginTextStream answers. Anything but zero is a refusal, on which the reader must stop
    // without a further call, EndTextStream included.
    int refuseStream = 0;
    int BeginTextStream(int32_t) override {
        log.push_back("BeginTextStream");
        return refuseStream;
    }
    int EndTextStream() override {
        log.push_back("EndTextStream");
        return 0;
    }
    int BeginParagraph(int32_t word) override {
        // The word is the record's address, which fits only where pointers are 32 bits wide. What
        // the tests need is copied out during the call and the pointer is not kept.
        const TextParagraphRecord *p = reinterpret_cast<const TextParagraphRecord *>(static_cast<intptr_t>(word));
        std::ostringstream s;
        // Only the fourth indent (set by \li) and the first tab stop are logged. Expected strings
        // must match this layout to the letter.
        s << "BeginParagraph a=" << p->alignment << " size=" << p->font.size << " style=" << p->font.styleWord
          << " li=" << p->indents[3] << " tab=" << p->tabs.stops[0].position << ":" << p->tabs.stops[0].kind
          << " colour=" << Colour(p->fill);
        log.push_back(s.str());
        lastFace = p->font.face;
        return 0;
    }
    int EndParagraph() override {
        log.push_back("EndParagraph");
        // The paragraph's end adds its own newline, so an empty paragraph, which also carries a
        // character 13, puts two into the text.
        text += "\n";
        return 0;
    }
    int CharInfo(int32_t word) override {
        const TextCharInfoRecord *i = reinterpret_cast<const TextCharInfoRecord *>(static_cast<intptr_t>(word));
        std::ostringstream s;
        s << "CharInfo size=" << i->size << " style=" << i->styleWord << " colour=" << Colour(i->fill);
        log.push_back(s.str());
        lastFace = i->face;
        return 0;
    }
    int Characters(int count, const void *data, const int32_t *words) override {
        const int16_t *codes = static_cast<const int16_t *>(data);
        std::string s = "Characters ";
        for (int i = 0; i < count; ++i) {
            // Through the unsigned type, a code above 32767 is logged as a positive number instead
            // of a negative one.
            const int c = static_cast<uint16_t>(codes[i]);
            if (c >= 32 && c < 127)
                s += static_cast<char>(c);
            else
                s += "<" + std::to_string(c) + ">";
            // The collected text has one byte per character: a return becomes a newline, a tab a
            // space, and any other code keeps its low byte, so 233 is stored as byte E9.
            text += c == 13 ? '\n' : c == 9 ? ' ' : static_cast<char>(c);
        }
        // Only the first word is logged, after the "@". In the table it is 0 for plain runs and 1
        // for the run in the coloured, bold capitals group.
        s += " @" + std::to_string(words[0]);
        log.push_back(s);
        return 0;
    }
    // The face given last by either BeginParagraph or CharInfo, and -1 before the first of them.
    // For a text with several fonts it therefore tells the face of the last run.
    int32_t lastFace = -1;
};

// Members are initialised in the order they are declared, so the recorder must stay above the
// front that is built on it. Each reading takes a new Context, which starts with an empty log.
struct Context {
    Recorder *device = new Recorder;
    UdxFront front{device};
};

// The length goes along without the string's terminator. The answers the tests expect are 0 for a
// complete text, 1 when it ends inside a group, 2 when it is not rich text and 4 when the device
// refuses the stream.
int Parse(Context &c, const std::string &rtf) {
    return RtfParseBytes(reinterpret_cast<const uint8_t *>(rtf.data()), rtf.size(), &c.front);
}

struct RtfReader : ::testing::Test {
    gdutest::Started started;
    void SetUp() override {
        ASSERT_TRUE(started.ok);
        MemInit();
        RtfSetFormatDefaultsProc(SetTextFormatDefaults);  // as the application's start does
    }
    // The procedure is registered globally, so it is taken out again to keep one test's setting
    // from reaching the next.
    void TearDown() override { RtfSetFormatDefaultsProc(nullptr); }
};

// Lengths are 254000 to the inch: the default 12 points are a sixth of an inch, 42333 with the
// fraction dropped. Style 64 is the regular face; further down 4096 stands for bold and 128 for
// italic.
const std::string kPlain = "size=42333 style=64 colour=0,0,0";
// The default first tab stop lies at half an inch, 127000.
const std::string kPara = "BeginParagraph a=0 size=42333 style=64 li=0 tab=127000:0 colour=0,0,0";

/* The control-word hashes of the reader's tables, as the format's own numbers. */
TEST_F(RtfReader, HashesFollowTheFirstSevenLetters) {
    // Words are passed with their backslash, as they stand in a text, while the lone brace gives
    // its own character code, 123.
    const struct {
        const char *word;
        int32_t hash;
    } cases[] = {{"\\par", 1577},         {"\\pc", 113},          {"\\qc", 114},        {"\\footnote", 26651208},
                 {"\\stylesheet", 73622042}, {"\\ldblquote", 46309459}, {"\\nosupersub", 56846309},
                 {"\\colortbl", 11545913}, {"\\fonttbl", 26651708}, {"\\deftab", 1162673}, {"\\trowd", 410384},
                 {"\\cellx", 45176},      {"\\strike", 5250128},  {"\\ulnone", 5629416}, {"\\plain", 323855},
                 {"\\pard", 22080},       {"\\green", 140371},    {"{", 123},           {"\\*", 134}};
    for (const auto &c : cases) EXPECT_EQ(c.hash, RtfHashWord(c.word)) << c.word;
}

/* The reader's rules: each text and the calls it gives, in order. */
TEST_F(RtfReader, TextsGiveTheirCalls) {
    // Longer than the 256 characters that one Characters call carries, so the run must arrive as
    // 256 and then 44.
    const std::string longRun(300, 'x');
    // Worked values: \fs24 is 24 half-points, or 12 points, giving 42333; small capitals take four
    // fifths of that, 33866. An indent of 1440 twips is one inch, expected as 254127, and a tab at
    // 720 twips as 127127, both 127 above the exact length. Without \ansi, \'82 is read in the PC
    // character set, where it is e acute, code 233.
    const struct {
        const char *name;
        std::string rtf;
        int result;
        std::vector<std::string> calls;
    } cases[] = {
        {"one paragraph", "{\\rtf1 Hello\\par}", 0,
         {"BeginTextStream", kPara, "CharInfo " + kPlain, "Characters Hello @0", "EndParagraph", "EndTextStream"}},
        {"empty paragraphs hold a return", "{\\rtf1\\par\\par}", 0,
         {"BeginTextStream", kPara, "CharInfo " + kPlain, "Characters <13> @0", "EndParagraph", kPara,
          "CharInfo " + kPlain, "Characters <13> @0", "EndParagraph", "EndTextStream"}},
        {"centred, and the OEM character set", "{\\rtf1\\pc\\qc \\'82\\par}", 0,
         {"BeginTextStream", "BeginParagraph a=2 size=42333 style=64 li=0 tab=127000:0 colour=0,0,0",
          "CharInfo " + kPlain, "Characters <233> @0", "EndParagraph", "EndTextStream"}},
        {"starred groups are skipped, unknown words ignored", "{\\rtf1 {\\*\\xyz abc}{\\xyz abc}\\par}", 0,
         {"BeginTextStream", kPara, "CharInfo " + kPlain, "Characters abc @0", "EndParagraph", "EndTextStream"}},
        {"sizes and indents from half-points and twips", "{\\rtf1\\fs24\\li1440 x\\par}", 0,
         {"BeginTextStream", "BeginParagraph a=0 size=42333 style=64 li=254127 tab=127000:0 colour=0,0,0",
          "CharInfo " + kPlain, "Characters x @0", "EndParagraph", "EndTextStream"}},
        {"tables keep the paragraph", "{\\rtf1\\qc\\trowd\\qr\\pard x\\par}", 0,
         {"BeginTextStream", "BeginParagraph a=2 size=42333 style=64 li=0 tab=127000:0 colour=0,0,0",
          "CharInfo " + kPlain, "Characters x @0", "EndParagraph", "EndTextStream"}},
        {"long runs arrive in pieces", "{\\rtf1 " + longRun + "\\par}", 0,
         {"BeginTextStream", kPara, "CharInfo " + kPlain, "Characters " + longRun.substr(0, 256) + " @0",
          "Characters " + longRun.substr(256) + " @0", "EndParagraph", "EndTextStream"}},
        {"colours, bold and capitals in a group",
         "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}a{\\cf1\\b\\caps red}\\par}", 0,
         {"BeginTextStream", kPara, "CharInfo " + kPlain, "Characters a @0",
          "CharInfo size=42333 style=4096 colour=255,0,0", "Characters RED @1", "EndParagraph", "EndTextStream"}},
        {"small capitals are smaller", "{\\rtf1\\scaps small\\par}", 0,
         {"BeginTextStream", "BeginParagraph a=0 size=33866 style=64 li=0 tab=127000:0 colour=0,0,0",
          "CharInfo size=33866 style=64 colour=0,0,0", "Characters SMALL @0", "EndParagraph", "EndTextStream"}},
        {"styles and tab stops",
         "{\\rtf1{\\stylesheet{\\s1\\qr\\i Quote;}}\\s1\\tqc\\tx720 q\\par}", 0,
         {"BeginTextStream", "BeginParagraph a=3 size=42333 style=128 li=0 tab=127127:2 colour=0,0,0",
          "CharInfo size=42333 style=128 colour=0,0,0", "Characters q @0", "EndParagraph", "EndTextStream"}},
        {"symbols and special words", "{\\rtf1 a\\tab b\\line c\\lquote\\ldblquote\\~\\-\\_\\\\\\{\\}\\par}", 0,
         {"BeginTextStream", kPara, "CharInfo " + kPlain, "Characters a @0", "Characters <9> @0",
          "Characters b @0", "Characters <13> @0", "Characters c @0", "Characters ' @0", "Characters \" @0",
          "Characters <202> @0", "Characters <27> @0", "Characters <26> @0", "Characters \\ @0",
          "Characters { @0", "Characters } @0", "EndParagraph", "EndTextStream"}},
        {"not rich text", "hello", 2, {}},
        {"a group but not rich text", "{\\b x}", 2, {}},
        {"the end inside a skipped group", "{\\rtf1 a{\\*\\pict 0102", 1,
         {"BeginTextStream", kPara, "CharInfo " + kPlain, "Characters a @0", "EndParagraph", "EndTextStream"}},
    };
    // The whole log is compared, so an extra, missing or reordered call fails the case just as a
    // wrong value does.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        Context x;
        EXPECT_EQ(c.result, Parse(x, c.rtf));
        EXPECT_EQ(c.calls, x.device->log);
    }
    Context refused;
    refused.device->refuseStream = 100;
    EXPECT_EQ(4, Parse(refused, "{\\rtf1 x\\par}"));
    EXPECT_EQ(std::vector<std::string>{"BeginTextStream"}, refused.device->log);
}

/* "Times Roman" is taken as "Times New Roman"; a number the font table lacks gets the
 * default face. */
TEST_F(RtfReader, FontTableNamesAreMatched) {
    // The expected faces are asked of the font manager itself, so the test does not depend on how
    // faces are numbered on the machine.
    int times = -1, fallback = -1, exact = 0;
    uint32_t style = 0;
    FMMatchFaceNameStyle("Times New Roman", 64, &times, &style, &exact);
    FMGetDefaultFace(&fallback, &style);
    Context c;
    EXPECT_EQ(0, Parse(c, "{\\rtf1{\\fonttbl{\\f0\\froman Times Roman;}}\\f0 t\\par}"));
    EXPECT_EQ(times, c.device->lastFace);
    // The table defines only \f0, so \f7 names no entry.
    Context d;
    EXPECT_EQ(0, Parse(d, "{\\rtf1{\\fonttbl{\\f0\\froman Times Roman;}}\\f7 t\\par}"));
    EXPECT_EQ(fallback, d.device->lastFace);
}

/* A match is made once for each font-table entry and style a text uses, however many runs,
 * symbols and paragraphs use it; each reading matches afresh. */
TEST_F(RtfReader, EachFontEntryIsMatchedOncePerStyle) {
    std::string body;
    // Each of the twenty paragraphs switches from \f0 to \f1 and breaks its runs with a tab, a
    // line, a quote and a coloured group, all places where a match could be repeated.
    for (int i = 0; i < 20; ++i) body += "\\f0 a\\tab b\\line c\\f1 d\\lquote e{\\cf1 f}\\par";
    // The outer group is left open so that each reading below can add its own ending before the
    // closing brace.
    const std::string plain = "{\\rtf1{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times Roman;}{\\f2 Unused;}}" + body;
    g_fontMatches = 0;
    Context c;
    EXPECT_EQ(0, Parse(c, plain + "}"));
    // One match for Arial and one for Times Roman; \f2 is in the table but no text uses it, so it
    // must cost nothing.
    EXPECT_EQ(2, g_fontMatches);
    // Bold and italic are matches of their own, once each; the plain faces stay as matched.
    g_fontMatches = 0;
    Context d;
    // The body leaves \f1 current, so x and y share one bold match and z needs a bold italic one:
    // two more than before. The closing \f0 w goes back to the Arial face already matched.
    EXPECT_EQ(0, Parse(d, plain + "{\\b x}{\\b y}{\\b\\i z}\\f0 w\\par}"));
    EXPECT_EQ(4, g_fontMatches);
    int times = -1, bold = -1, exact = 0;
    uint32_t style = 0;
    FMMatchFaceNameStyle("Times New Roman", 64, &times, &style, &exact);
    FMMatchFaceNameStyle("Times New Roman", 4096, &bold, &style, &exact);
    int arial = -1;
    FMMatchFaceNameStyle("Arial", 64, &arial, &style, &exact);
    EXPECT_EQ(arial, d.device->lastFace);
    Context e;
    EXPECT_EQ(0, Parse(e, plain + "{\\b x}}"));
    // The last run is the bold x in \f1, so the last face is the bold one; the next reading ends
    // with the plain f and gives the regular face.
    EXPECT_EQ(bold, e.device->lastFace);
    Context f;
    EXPECT_EQ(0, Parse(f, plain + "}"));
    EXPECT_EQ(times, f.device->lastFace);
    // A font table read again, entry by entry, before each run of text: its entries share
    // the match of their name (matched afresh, 300 tables took seconds).
    std::string tables = "{\\rtf1";
    // Runs alternate between \f0 and \f1, and both entries name Arial, so one match must serve all
    // 300 tables and the symbol after each run.
    for (int i = 0; i < 300; ++i) tables += "{\\fonttbl{\\f0 Arial;}{\\f1 Arial;}}\\f" + std::to_string(i % 2) + " x\\~";
    g_fontMatches = 0;
    Context g;
    EXPECT_EQ(0, Parse(g, tables + "}"));
    EXPECT_EQ(1, g_fontMatches);
    EXPECT_EQ(arial, g.device->lastFace);
}

/* Groups beyond the depth limit are skipped whole; the text around them stays. */
TEST_F(RtfReader, DeepGroupsAreSkippedWhole) {
    // The reader must count the skipped braces down to the matching one. Stopping early or late
    // would lose " b" or let "deep" through.
    const std::string rtf = "{\\rtf1 a" + std::string(5000, '{') + "deep" + std::string(5000, '}') + " b\\par}";
    Context c;
    EXPECT_EQ(0, Parse(c, rtf));
    EXPECT_EQ("a b\n", c.device->text);
}

/* Pasting reads the block itself: no file appears in the current folder. */
TEST_F(RtfReader, PastingLeavesNoFileBehind) {
    // FindFirstFileA already delivers an entry, hence the count before the next search. Folder
    // entries count as well, which does no harm since only the two totals are compared.
    auto files = [] {
        int n = 0;
        WIN32_FIND_DATAA found;
        HANDLE find = FindFirstFileA("*", &found);
        if (find != INVALID_HANDLE_VALUE) {
            do ++n;
            while (FindNextFileA(find, &found));
            FindClose(find);
        }
        return n;
    };
    const char rtf[] = "{\\rtf1 pasted\\par}";
    // The size includes the terminating zero, yet the expected text shows nothing after the
    // paragraph's end.
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, sizeof rtf);
    std::memcpy(GlobalLock(block), rtf, sizeof rtf);
    GlobalUnlock(block);
    const int before = files();
    Context c;
    EXPECT_EQ(0, PasteRtfText(&c.front, block, nullptr));
    EXPECT_EQ(before, files());
    EXPECT_EQ("pasted\n", c.device->text);
    // The block still belongs to the caller after pasting, so it is freed here.
    GlobalFree(block);
}

/* The files the Python writer made: the characters are the text unrtf finds. */
TEST_F(RtfReader, WrittenFilesGiveTheTextAnotherReaderFinds) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE find = FindFirstFileA("rtfcase_*.rtf", &found);
    if (find != INVALID_HANDLE_VALUE) {
        do names.push_back(found.cFileName);
        while (FindNextFileA(find, &found));
        FindClose(find);
    }
    // Without this check an empty folder would skip the loop and the test would pass having
    // compared nothing.
    ASSERT_GE(names.size(), 3u) << "the Python fixture writes the files first";
    // Splitting at white space leaves line wrapping and spacing out of the comparison, since the
    // two readers may lay out the same words differently.
    auto words = [](const std::string &s) {
        std::istringstream in(s);
        std::vector<std::string> w;
        for (std::string x; in >> x;) w.push_back(x);
        return w;
    };
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        std::ifstream in(name, std::ios::binary);
        const std::string rtf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The expected text has the same name with the four characters of ".rtf" replaced. If it
        // is absent the expected text is empty, and any characters read then fail the comparison.
        std::ifstream other(name.substr(0, name.size() - 4) + ".txt", std::ios::binary);
        const std::string expected((std::istreambuf_iterator<char>(other)), std::istreambuf_iterator<char>());
        Context c;
        EXPECT_EQ(0, Parse(c, rtf));
        EXPECT_EQ(words(expected), words(c.device->text));
        EXPECT_EQ("EndTextStream", c.device->log.back());
    }
}

/* Damaged rich text is read without a crash. */
TEST_F(RtfReader, MutatedTextsAreReadSafely) {
    const std::string base =
        "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Arial;}{\\f1\\froman Times Roman;}}"
        "{\\colortbl;\\red10\\green20\\blue30;}{\\stylesheet{\\s1\\qc\\b Head;}}"
        "\\s1 Title\\par\\pard\\li720\\fi-360\\tx1440\\tqr\\tx2880 a\\tab b{\\i\\cf1 c}\\'e9\\par"
        "\\trowd\\cellx1000\\cellx2000 x\\cell y\\cell\\row{\\*\\pict abc}{\\pict 0102}\\par}";
    // The fixed seed repeats the same damage on each run. Edits draw from one running sequence, so
    // repeating a failing round means running the rounds before it as well.
    std::mt19937 random(99);
    // Each round edits 1 to 6 places with all three kinds of damage; the sample covers every count.
    const int rounds = testsupport::CampaignCases(300, 100000);
    int used[3] = {};  // edits of each kind: the sample holds every kind
    for (int round = 0; round < rounds; ++round) {
        std::string b = base;
        // Round 0 makes one edit, round 5 six, and round 6 starts again at one.
        for (int k = 0; k < 1 + round % 6; ++k) {
            // The remainder needs a text that is not empty. Six edits erase at most 48 characters,
            // far fewer than the base holds.
            const size_t at = random() % b.size();
            const unsigned kind = random() % 3;
            ++used[kind];
            switch (kind) {
                case 0: b[at] = static_cast<char>(random() % 256); break;
                case 1: b.erase(at, 1 + random() % 8); break;
                // Inserts up to 40 copies of one of the four characters that steer the reader, so
                // that groups open or close without partners.
                default: b.insert(at, std::string(1 + random() % 40, "{}\\;"[random() % 4])); break;
            }
        }
        if (round % 4 == 3) {  // and every fourth file damaged as bytes: blocks copied, lengths extreme, cut short
            std::vector<uint8_t> bytes(b.begin(), b.end());
            // Seeded with the round's number, so this damage does not depend on the draws made for
            // the edits above.
            testsupport::CaseRng anywhere(static_cast<uint64_t>(round));
            testsupport::Mutate(bytes, anywhere);
            b.assign(bytes.begin(), bytes.end());
        }
        Context c;
        const int r = Parse(c, b);
        // 4 is not accepted, because this recorder does not refuse the stream. Which of the other
        // three comes back depends on the damage.
        EXPECT_TRUE(r == 0 || r == 1 || r == 2) << r;
        EXPECT_HEAPS_SOUND("round " << round);
    }
    for (int kind : used) EXPECT_GT(kind, 0);
}

}  // namespace
