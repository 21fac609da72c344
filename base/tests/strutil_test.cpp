// String helpers: blanks, character search, tokens, digit grouping, and stepping
// over double-byte characters (tested in code page 932, whose trail bytes include
// the backslash and the ASCII letters).
#include <windows.h>
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "base/base.h"

namespace {

// "表" in code page 932: lead 0x95, trail 0x5C (a backslash on its own).
const char kKanjiBackslash[] = "\x95\x5C";

// Tests built on this fixture run with the string helpers switched to code page 932, whatever the
// machine's own code page is. The setting goes back to 0 after each of them, so the plain TEST
// cases in this program are not left running under 932.
class DoubleByte : public ::testing::Test {
protected:
    void SetUp() override {
        CPINFO info;
        // GTEST_SKIP returns from SetUp, so the code page is not set and the test body does not
        // run. TearDown still does, which is harmless because it only sets 0.
        if (!GetCPInfo(932, &info) || info.MaxCharSize != 2) GTEST_SKIP() << "code page 932 is not installed";
        StrSetCodePageForTest(932);
    }
    void TearDown() override { StrSetCodePageForTest(0); }
};

TEST(StrBlanks, TrimAndRemoveSpacesAndTabs) {
    struct Case {
        const char *label;
        char *(*op)(char *);
        const char *in, *out;
    };
    // Only spaces and tabs count as blanks here: the last row keeps its newline and carriage
    // return.
    const Case cases[] = {
        {"trim right: blank and tab", StrTrimRight, "ab \t", "ab"},
        {"trim right: keeps inner and leading", StrTrimRight, " a b", " a b"},
        {"trim right: all blanks", StrTrimRight, " \t ", ""},
        {"trim right: empty", StrTrimRight, "", ""},
        {"trim left", StrTrimLeft, " \tab ", "ab "},
        {"trim left: all blanks", StrTrimLeft, "\t\t", ""},
        {"trim left: nothing to do", StrTrimLeft, "ab", "ab"},
        {"remove: around and between", StrRemoveBlanks, " a b ", "ab"},
        {"remove: tabs", StrRemoveBlanks, "\ta\t\tb\t", "ab"},
        {"remove: other white space stays", StrRemoveBlanks, "a\nb\r", "a\nb\r"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        char buffer[32];
        std::strcpy(buffer, c.in);
        // Each helper must edit in place and return the pointer it was given. For StrTrimLeft this
        // means the text moves to the front of the buffer; a pointer advanced past the blanks
        // would fail here.
        EXPECT_EQ(c.op(buffer), buffer);
        EXPECT_STREQ(buffer, c.out);
    }
}

TEST(StrFind, FirstAndLastOneByteCharacter) {
    // The characters sit at offsets 0 to 4 and the terminator at 5, so the backslashes are at 1
    // and 3.
    const char text[] = "a\\b\\c";
    EXPECT_EQ(StrFindChar(text, '\\'), text + 1);
    EXPECT_EQ(StrFindLastChar(text, '\\'), text + 3);
    EXPECT_EQ(StrFindChar(text, 'a'), text);
    EXPECT_EQ(StrFindLastChar(text, 'c'), text + 4);
    EXPECT_EQ(StrFindChar(text, 'z'), nullptr);
    EXPECT_EQ(StrFindLastChar(text, 'z'), nullptr);
    // Searching for 0 finds the terminator, as strchr does, and not a null pointer.
    EXPECT_EQ(StrFindChar(text, 0), text + 5);
    EXPECT_EQ(StrFindChar("", 'a'), nullptr);
    EXPECT_EQ(StrCharCount(text), 5);
    EXPECT_EQ(StrCharCount(""), 0);
}

TEST(StrToken, SplitsAtSeparatorsAfterTheFirstCharacter) {
    struct Case {
        const char *label;
        const char *text, *separators;
        std::vector<std::string> tokens;
    };
    // The first character of a token is taken without comparing it to the separators. In "a,,b"
    // the first comma ends "a"; the next token starts at the second comma, which is kept, giving
    // ",b". An empty text still yields one empty token before the null.
    const Case cases[] = {
        {"a separator right after one does not split", "a,,b", ",", {"a", ",b"}},
        {"several separators", "one two;three", " ;", {"one", "two", "three"}},
        {"leading separator belongs to the token", ",a", ",", {",a"}},
        {"trailing separator leaves an empty token", "a,", ",", {"a", ""}},
        {"no separator", "abc", ",", {"abc"}},
        {"no separators given", "a,b", "", {"a,b"}},
        {"empty text", "", ",", {""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        char buffer[32];
        std::strcpy(buffer, c.text);
        std::vector<std::string> got;
        // Only the first call passes the text. Later calls pass null and go on from the position
        // StrToken remembers, cutting the tokens out of the buffer itself.
        for (char *t = StrToken(buffer, c.separators); t; t = StrToken(nullptr, c.separators)) {
            got.push_back(t);
            // Stops the loop if StrToken should keep returning tokens without end.
            ASSERT_LT(got.size(), 10u);
        }
        EXPECT_EQ(got, c.tokens);
        // Once the text is used up, further calls keep returning null.
        EXPECT_EQ(StrToken(nullptr, c.separators), nullptr);
    }
}

TEST(StrToken, NewTextRestartsAndSeparatorsMayChange) {
    char first[] = "a b c";
    // The second text is started while "b c" of the first is still unread. That rest is dropped,
    // since there is one remembered position and not one for each text.
    char second[] = "x-y";
    EXPECT_STREQ(StrToken(first, " "), "a");
    EXPECT_STREQ(StrToken(second, "-"), "x");
    EXPECT_STREQ(StrToken(nullptr, "-"), "y");
    EXPECT_EQ(StrToken(nullptr, "-"), nullptr);
    // The separators are read afresh on each call: '=' cuts off "k", then ';' splits the remaining
    // "v;w".
    char third[] = "k=v;w";
    EXPECT_STREQ(StrToken(third, "="), "k");
    EXPECT_STREQ(StrToken(nullptr, ";"), "v");
    EXPECT_STREQ(StrToken(nullptr, ";"), "w");
}

// The locale's own grouping of an integer, as the system formats numbers.
std::string SystemGrouping(const char *digits, const char *separator, const char *decimal) {
    NUMBERFMTA format = {};
    format.NumDigits = 0;
    format.Grouping = 3;
    // NUMBERFMTA declares these members as non-const pointers, though the strings are only read.
    format.lpDecimalSep = const_cast<char *>(decimal);
    format.lpThousandSep = const_cast<char *>(separator);
    // Order 1 puts the minus directly before the number, as in -1,234, which matches where the
    // input has it.
    format.NegativeOrder = 1;
    char out[64];
    return GetNumberFormatA(LOCALE_USER_DEFAULT, 0, digits, &format, out, sizeof out) ? out : "";
}

TEST(StrAddThousandsSeparators, GroupsTheIntegerDigitsAsTheSystemDoes) {
    // Four characters, terminator included, is the most the system returns for either separator.
    char separator[4], decimal[4];
    ASSERT_TRUE(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, sizeof separator));
    ASSERT_TRUE(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_SDECIMAL, decimal, sizeof decimal));
    const std::string sep = separator, dec = decimal;
    struct Case {
        const char *label;
        std::string text, expected;
    };
    // The expected texts are built from the user's locale, so the test does not depend on a comma
    // or a point. With those two, "1234567.5" must become "1,234,567.5": the digits after the
    // decimal separator are not grouped.
    const Case cases[] = {
        {"three digits", "123", "123"},
        {"two digits", "12", "12"},
        {"four digits", "1234", SystemGrouping("1234", separator, decimal)},
        {"six digits", "123456", SystemGrouping("123456", separator, decimal)},
        {"seven digits with a fraction", "1234567" + dec + "5",
         SystemGrouping("1234567", separator, decimal) + dec + "5"},
        {"negative", "-1234", SystemGrouping("-1234", separator, decimal)},
        {"text around", "x 98765 y", "x " + SystemGrouping("98765", separator, decimal) + " y"},
        {"no digits", "abc", "abc"},
        {"empty", "", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        char buffer[64];
        std::strcpy(buffer, c.text.c_str());
        EXPECT_EQ(StrAddThousandsSeparators(buffer, sizeof buffer), buffer);
        EXPECT_EQ(std::string(buffer), c.expected);
    }
    // The literal is written with a comma, so this check makes sense only where the locale groups
    // with one. Text that is already grouped must come back unchanged.
    if (sep == ",") {
        char grouped[] = "1,234";
        EXPECT_STREQ(StrAddThousandsSeparators(grouped, 32), "1,234");
    }
}

TEST(StrAddThousandsSeparators, NeedsRoomForEveryGroup) {
    char separator[4];
    ASSERT_TRUE(GetLocaleInfoA(LOCALE_USER_DEFAULT, LOCALE_STHOUSAND, separator, sizeof separator));
    const int sepLength = static_cast<int>(std::strlen(separator));
    struct Case {
        const char *label;
        const char *text;
        int groups;
    };
    // With a multiple of three digits room for one separator more is asked.
    const Case cases[] = {
        {"four digits", "1234", 1}, {"six digits", "123456", 2}, {"eight digits", "-12345678", 2}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        const int length = static_cast<int>(std::strlen(c.text));
        // The smallest size accepted, terminator included. With a one-byte separator "-12345678"
        // needs 2 + 9 + 1 = 12 bytes, which "-12,345,678" fills exactly, while "123456" needs 9
        // although "123,456" takes up only 8.
        const int needed = c.groups * sepLength + length + 1;
        char buffer[64];
        // The filler shows writes past the stated size: buffer[needed] must still be '#' at the
        // end.
        std::memset(buffer, '#', sizeof buffer);
        std::strcpy(buffer, c.text);
        // One byte too few must leave the text wholly ungrouped, not partly grouped or cut short.
        StrAddThousandsSeparators(buffer, needed - 1);
        EXPECT_STREQ(buffer, c.text);
        StrAddThousandsSeparators(buffer, needed);
        // A locale may have an empty thousands separator, and then grouping changes nothing.
        if (sepLength > 0) {
            EXPECT_STRNE(buffer, c.text);
        }
        EXPECT_LE(static_cast<int>(std::strlen(buffer)) + 1, needed);
        EXPECT_EQ(buffer[needed], '#');
    }
}

TEST_F(DoubleByte, TrailBytesAreNeverSingleCharacters) {
    const std::string kanji = kKanjiBackslash;
    // Four bytes but three characters, because the lead byte takes its trail byte with it.
    EXPECT_EQ(StrCharCount(("a" + kanji + "b").c_str()), 3);
    EXPECT_EQ(StrFindChar(kKanjiBackslash, '\\'), nullptr);
    // The bytes are 'a', '\', 0x95, 0x5C. A search that looked at bytes alone would report offset
    // 3; the last real backslash is at offset 1.
    const std::string mixed = "a\\" + kanji;
    EXPECT_EQ(StrFindLastChar(mixed.c_str(), '\\'), mixed.c_str() + 1);

    char tokens[16];
    // The 0x5C at offset 1 belongs to the kanji, so the first cut falls at the backslash at offset
    // 3.
    std::strcpy(tokens, (kanji + "a\\b").c_str());
    EXPECT_EQ(std::string(StrToken(tokens, "\\")), kanji + "a");
    EXPECT_STREQ(StrToken(nullptr, "\\"), "b");

    // A double-byte separator matches only both of its bytes.
    std::strcpy(tokens, ("x\\y" + kanji + "z").c_str());
    EXPECT_EQ(std::string(StrToken(tokens, kKanjiBackslash)), "x\\y");
    EXPECT_STREQ(StrToken(nullptr, kKanjiBackslash), "z");

    // "ア" is 0x83 0x41: the trail byte is an 'A' and must not be trimmed or cased.
    char text[16] = "  \x83\x41 \t";
    StrTrimRight(StrTrimLeft(text));
    EXPECT_STREQ(text, "\x83\x41");
}

TEST_F(DoubleByte, LeadByteBeforeTheTerminatorIsOneCharacter) {
    // The lead byte has no trail byte, so it must not pair with the terminator; stepping two bytes
    // here would run past the end of the string.
    EXPECT_EQ(StrCharCount("a\x95"), 2);
    char text[8] = "a\x95";
    EXPECT_STREQ(StrRemoveBlanks(text), "a\x95");
}

}  // namespace
