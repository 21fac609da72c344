// Typing assistance: texts typed one character at a time into a paragraph, with an
// auto-correct list file of chosen options and pairs, against the text they must leave.
#include <cstring>
#include <string>
#include <vector>

#include "text/acorrect.h"
#include "base/base.h"
#include "text/textassist.h"
#include "testsupport/textparaenv.h"

namespace {

constexpr uint32_t kAll = ACORRECT_TWO_CAPITALS | ACORRECT_QUOTES | ACORRECT_SENTENCE_CAPITAL | ACORRECT_DAY_NAMES |
                          ACORRECT_REPLACE_WORDS;

std::vector<uint16_t> Codes(const std::string &s) {
    std::vector<uint16_t> out;
    for (char c : s) out.push_back(static_cast<uint8_t>(c));
    out.push_back(0);
    return out;
}

// A list file with the option word and the pairs, loaded as the environment loads it.
AutoCorrectList *MakeList(uint32_t options, const std::vector<std::pair<std::string, std::string>> &pairs) {
    MemHandle list = RecListCreate();
    if (!list) return nullptr;
    const uint8_t word[4] = {static_cast<uint8_t>(options), static_cast<uint8_t>(options >> 8),
                             static_cast<uint8_t>(options >> 16), static_cast<uint8_t>(options >> 24)};
    RecListAppend(list, word, sizeof word);
    for (const auto &p : pairs) {
        std::vector<uint16_t> record = Codes(p.first), second = Codes(p.second);
        record.insert(record.end(), second.begin(), second.end());
        RecListAppend(list, record.data(), static_cast<uint32_t>(record.size() * 2));
    }
    char dir[MAX_PATH];
    GetCurrentDirectoryA(sizeof dir, dir);
    const std::string folder = std::string(dir) + "\\";
    const int saved = RecListSaveFile(folder.c_str(), "assist.act", nullptr, 0, ACORRECT_TYPE_OLDER, list);
    RecListDestroy(list);
    if (!saved) return nullptr;
    return LoadAutoCorrectList((folder + "assist.act").c_str());
}

const std::vector<std::pair<std::string, std::string>> kPairs = {
    {"teh", "the"},
    {"btw", "by the way"},
    {std::string(63, 'x'), "short"},  // keys compare on 63 codes: any longer run of x matches
};

std::string Show(const TextParagraph &p) {
    std::string s;
    for (int32_t i = 0; i < p.charCount; ++i) {
        const uint16_t c = p.Cell(i)->code;
        if (c >= 32 && c < 127) s += static_cast<char>(c);
        else s += "<" + std::to_string(c) + ">";
    }
    return s;
}

struct Assist : ::testing::Test {
    texttest::Env env;
    AutoCorrectList *list = nullptr;

    void SetUp() override { ASSERT_TRUE(env.fm.ok()); }
    void TearDown() override {
        env.env.autoCorrect = nullptr;
        FreeAutoCorrectList(list);
    }
    void Use(uint32_t options) {
        env.env.autoCorrect = nullptr;
        FreeAutoCorrectList(list);
        list = MakeList(options, kPairs);
        ASSERT_NE(list, nullptr);
        env.env.autoCorrect = list;
    }
    // Types the text after `before` (put in without assistance); the index the last
    // typed character left.
    int Type(TextParagraph *p, const std::string &typed) {
        int at = p->charCount;
        for (char c : typed) at = p->InsertTypedChar(at, static_cast<uint8_t>(c), 0, nullptr, 0);
        return at;
    }
};

TEST_F(Assist, TypingTable) {
    const uint32_t caps = ACORRECT_TWO_CAPITALS, sentence = ACORRECT_SENTENCE_CAPITAL, quotes = ACORRECT_QUOTES;
    const std::string x100(100, 'x'), x101(101, 'x');
    struct Row {
        uint32_t options;
        std::string before, typed, expected;
        int index;  // where the caret ends, or -1 for the end of the text
    } rows[] = {
        {caps, "", "THe ", "The ", -1},
        {caps, "", "THE ", "THE ", -1},
        {caps, "", "T ", "T ", -1},
        {caps, "", "AB ", "Ab ", -1},
        {caps, "", "(THe) ", "(The) ", -1},
        {caps, "THe ", " ", "THe  ", -1},  // a second space runs nothing
        {caps, "THe", "x", "THex", -1},    // nor a letter
        {sentence, "", "one two ", "One two ", -1},
        {sentence, "One.", " two ", "One. Two ", -1},
        {sentence, "One.)", " two ", "One.) Two ", -1},
        {sentence, "One!\"", " two ", "One!\" Two ", -1},
        {sentence, "One", " two ", "One two ", -1},
        {sentence, "One. 2", " two ", "One. 2 two ", -1},
        {sentence, "", "one", "one", -1},  // the word is not finished
        {ACORRECT_DAY_NAMES, "", "on monday, ", "on Monday, ", -1},
        {ACORRECT_DAY_NAMES, "", "on mondays ", "on mondays ", -1},
        {quotes, "", "\"word\"", "<147>word<148>", -1},
        {quotes, "", "don't", "don<146>t", -1},
        {quotes, "", "say 'hi'", "say <145>hi<146>", -1},
        {quotes, "", "'a", "<145>a", -1},
        {quotes, "", "\"a", "<147>a", -1},
        {quotes, "a\r", "'b", "a<13><145>b", -1},
        {quotes, "\"a\r", "\"b", "\"a<13><147>b", -1},  // a forced break ends the search
        {ACORRECT_REPLACE_WORDS, "", "teh ", "the ", -1},
        {ACORRECT_REPLACE_WORDS, "", "teh, ", "the, ", -1},
        {ACORRECT_REPLACE_WORDS, "", "btw ", "by the way ", 11},
        {ACORRECT_REPLACE_WORDS, "a btw", " b", "a by the way b", 14},
        {ACORRECT_REPLACE_WORDS, x100, " ", "short ", 6},
        {ACORRECT_REPLACE_WORDS, x101, " ", x101 + " ", 102},  // longer than a lookup: left
        {kAll, "", "teh THe monday. teh ", "The The Monday. The ", -1},
        {0, "", "THe teh \"a\" ", "THe teh \"a\" ", -1},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE("typed \"" + r.typed + "\" after \"" + r.before + "\"");
        Use(r.options);
        std::unique_ptr<TextParagraph> p = env.Paragraph(r.before.c_str());
        const int at = Type(p.get(), r.typed);
        EXPECT_EQ(Show(*p), r.expected);
        EXPECT_EQ(at, r.index < 0 ? p->charCount : r.index);
        EXPECT_EQ(TypingAssistReplacing(), 0);
    }
}

// With frame flag bit 2 (strings being inserted) nothing is corrected.
TEST_F(Assist, InsertingStopsAll) {
    Use(kAll);
    env.frame.frameFlags |= FRAME_INSERTING;
    std::unique_ptr<TextParagraph> p = env.Paragraph();
    Type(p.get(), "teh THe 'monday' ");
    EXPECT_EQ(Show(*p), "teh THe 'monday' ");
    env.frame.frameFlags &= ~FRAME_INSERTING;
    p = env.Paragraph();
    Type(p.get(), "teh THe 'monday' ");
    EXPECT_EQ(Show(*p), "The The <145>Monday<146> ");
}

// Leaving a word unfinished at the end of an edit corrects it with force.
TEST_F(Assist, ForcedAtWordEnd) {
    Use(kAll);
    std::unique_ptr<TextParagraph> p = env.Paragraph("a THe");
    p->AssistLastWord(p->charCount);
    EXPECT_EQ(Show(*p), "a The");
    p = env.Paragraph("teh");
    EXPECT_EQ(ApplyTypingAssist(p.get(), 2, 1), 2);
    EXPECT_EQ(Show(*p), "The");
    p = env.Paragraph("x");  // a word of one character at the start: nothing
    EXPECT_EQ(ApplyTypingAssist(p.get(), 0, 1), 0);
    EXPECT_EQ(Show(*p), "x");
}

TEST_F(Assist, Trimming) {
    struct Row {
        std::string text;
        bool skipSpaces;
        bool survives;
        int32_t first, last;
    } rows[] = {
        {"(word), ", true, true, 1, 4},
        {"(word), ", false, true, 1, 7},
        {"\x93word\x94 ", true, true, 1, 4},
        {" .,; ", true, false, 0, 0},
        {"a", false, true, 0, 0},
    };
    for (const Row &r : rows) {
        SCOPED_TRACE(r.text);
        std::unique_ptr<TextParagraph> p = env.Paragraph(r.text.c_str());
        int32_t first = 0, last = p->charCount - 1;
        EXPECT_EQ(TrimWordPunctuation(p.get(), &first, &last, r.skipSpaces), r.survives);
        if (r.survives) {
            EXPECT_EQ(first, r.first);
            EXPECT_EQ(last, r.last);
        }
    }
}

}  // namespace
