// The spot-ink catalogue. The block loaded from the hand-written sample and the
// nearest inks of a set of colours are written out; fixtures/inks_ref.py parses the
// sample by the file format and checks both. Damaged catalogues must load safely.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "testsupport/campaign.h"
#include "graphics/colour/clrcolor.h"
#include "graphics/colour/clrink.h"
#include "testsupport/colourenv.h"
#include "base/base.h"
#include "resources/resource.h"

namespace {

// Loads ink catalogues from a data folder set up for each test and checks the block and the
// lookups built on it. Text goes to disk through Install, InkLoadCatalog turns it into a block,
// the lookup calls read that block, and InkReleaseCatalog drops it, so installing has to come
// before loading. One test dumps the block and nearest inks for the reference, others check fixed
// answers, a missing file and a deep folder, and the last feeds in randomly damaged text. Message
// boxes are recorded in config_, where tests count them. The sample is found from the current
// directory when the environment variable is unset.
std::string Sample() {
    const char *source = std::getenv("NORVA_SOURCE_DIR");
    return colourtest::ReadFile(std::string(source ? source : ".") + "/graphics/colour/tests/fixtures/inks_sample.txt");
}

class InkTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(config_.ok()); }
    // Writes the text under the catalogue name given by the string resources, in the folder the
    // configuration names. It has no effect on a catalogue already loaded.
    void Install(const std::string &text) {
        const std::string path = config_.data() + "\\" + LoadStr(IDS_INK_CATALOG_FILE);
        colourtest::WriteFile(path, text.data(), text.size());
    }
    colourtest::ColourConfig config_;
};

ClrColor Rgb(int r, int g, int b) {
    // The components are stored blue, green, red.
    ClrColor c = {CLR_RGB, 5, 0, {uint8_t(b), uint8_t(g), uint8_t(r), 0}};
    return c;
}

TEST_F(InkTest, WritesTheSampleBlockAndNearestInks) {
    Install(Sample());
    ASSERT_EQ(InkLoadCatalog(), 1);
    const uint8_t *block = InkLockCatalog();
    ASSERT_NE(block, nullptr);
    // The block was shrunk to the bytes used: the last entry ends at its size.
    std::string dump(reinterpret_cast<const char *>(block), INK_ENTRIES);
    // Stays at the end of the offset table if there are no entries, so the dump would then hold
    // the table alone.
    uint32_t end = INK_ENTRIES;
    for (int i = 0; i < InkGetCount(); ++i) {
        uint32_t at;
        // The block opens with a table of 4-byte offsets, one for each ink, measured from the
        // start of the block.
        std::memcpy(&at, block + 4 * i, 4);
        const uint8_t tag = block[at + 16];
        // The byte at offset 16 tells the length: 0 ends the entry there at 17 bytes, 255 makes it
        // 20, and anything else is the first letter of a name. A four-letter name gives 17 + 4 =
        // 21 with its terminator. The value left after the loop belongs to the last index.
        end = at + (tag == 0 ? 17 : tag == 255 ? 20 : 17 + static_cast<uint32_t>(std::strlen(reinterpret_cast<const char *>(block + at + 16))));
    }
    dump.assign(reinterpret_cast<const char *>(block), end);
    colourtest::WriteFile(colourtest::WorkDir() + "\\inks_block.bin", dump.data(), dump.size());

    std::ofstream out(colourtest::WorkDir() + "\\inks_lookups.txt");
    out << "count " << InkGetCount() << "\n";
    for (int i = 0; i < InkGetCount(); ++i) {
        char name[INK_NAME_SIZE];
        ASSERT_EQ(InkGetNameAt(i, name), 1);
        out << "name " << i << " " << name << "\n";
    }
    // Every lookup converts each process ink: 400 random colours in the long run, the
    // first 100 of them here.
    uint32_t state = 99;
    const int lookups = testsupport::CampaignCases(100, 400);
    for (int i = 0; i < lookups; ++i) {
        // Plain 32-bit arithmetic that wraps, so the colours are the same with any compiler and a
        // short run is the beginning of the long one.
        state = state * 1664525u + 1013904223u;
        // Skips the low eight bits, which repeat soonest in a generator of this kind.
        const ClrColor rgb = Rgb((state >> 8) & 255, (state >> 16) & 255, (state >> 24) & 255);
        ClrColor result;
        InkFindNearest(&result, &rgb);
        // Whatever the colour, the answer is a spot ink at full tint.
        EXPECT_EQ(result.model, CLR_SPOT);
        EXPECT_EQ(result.paletteType, 3);
        EXPECT_EQ(ClrGetShort(&result, 2), 100);
        out << "nearest " << int(rgb.comp[2]) << " " << int(rgb.comp[1]) << " " << int(rgb.comp[0]) << " "
            << ClrGetShort(&result, 0) << "\n";
    }
    EXPECT_EQ(InkReleaseCatalog(), 1);
}

TEST_F(InkTest, LookupsOfTheSample) {
    Install(Sample());
    ASSERT_EQ(InkLoadCatalog(), 1);
    char name[64];
    ClrColor color;
    InkGetColor(123, &color);  // the later line of the same number wins the number index
    EXPECT_EQ(color.comp[2], 1);
    InkGetColor(200, &color);
    EXPECT_EQ(color.model, CLR_CMYK_PERCENT);
    // The bytes are 0, 100, 60 and 5 per cent. They are compared as memory because a string
    // comparison would stop at the leading zero.
    EXPECT_EQ(0, std::memcmp(color.comp, "\x00\x64\x3c\x05", 4));
    // A number that is not in the catalogue gives RGB black instead of leaving the colour unset.
    InkGetColor(999, &color);
    EXPECT_EQ(color.model, CLR_RGB);
    EXPECT_EQ(0, std::memcmp(color.comp, "\0\0\0", 3));
    ASSERT_EQ(InkGetName(185, name, sizeof name), 1);
    EXPECT_STREQ(name, "PANTONE 185 CV");
    ASSERT_EQ(InkGetName(7, name, sizeof name), 1);
    EXPECT_STREQ(name, "PANTONE Seven CV");
    // A size of 8 leaves room for seven letters and the terminator, so the name is cut and the
    // call still succeeds.
    ASSERT_EQ(InkGetName(7, name, 8), 1);
    EXPECT_STREQ(name, "PANTONE");
    ASSERT_EQ(InkGetName(0, name, sizeof name), 1);
    EXPECT_EQ(std::string(name), LoadStr(IDS_INK_PROCESS_BLACK));
    // An unknown number also returns 1, with a made-up name, so the return value does not tell
    // whether the ink exists; InkIsValidNumber does.
    ASSERT_EQ(InkGetName(998, name, sizeof name), 1);
    char expected[64];
    wsprintfA(expected, LoadStr(IDS_INK_UNKNOWN_FORMAT), 998);
    EXPECT_STREQ(name, expected);
    EXPECT_EQ(InkIsValidNumber(0), 1);
    EXPECT_EQ(InkIsValidNumber(7), 1);
    EXPECT_EQ(InkIsValidNumber(8), 0);
    EXPECT_EQ(InkIsValidNumber(-1), 0);
    EXPECT_EQ(InkIsValidNumber(1000), 0);
    EXPECT_EQ(InkIsValidNumber(555), 0);  // from the tail of an over-long line

    // The search texts are constant arrays, and the comparisons that follow the calls check that
    // they come back unchanged. Case does not matter in the match.
    static const char kSeven[] = "pantone seven cv";
    EXPECT_EQ(InkFindByName(kSeven, 0), 7);
    static const char kPart[] = "near wh";
    // With 1 as the second argument a part of the name is enough.
    EXPECT_EQ(InkFindByName(kPart, 1), 43);
    EXPECT_STREQ(kPart, "near wh");
    EXPECT_EQ(InkFindByName("no such ink", 0), -1);
    static const char kHyphen[] = "Near-White", kText[] = "nearwhite";
    // A hyphen in the name is passed over when the sought text has none, but a hyphen in the
    // sought text has to be matched, as the next two checks show.
    EXPECT_EQ(InkNameContains(kHyphen, kText), 1);
    EXPECT_STREQ(kHyphen, "Near-White");
    EXPECT_EQ(InkNameContains("Near-White", "r-w"), 1);
    EXPECT_EQ(InkNameContains("NearWhite", "r-w"), 0);

    // Receives the ink number and the tint. The nines show whether a call wrote to it.
    int16_t pair[2] = {9, 9};
    EXPECT_EQ(InkMapLegacyNumber(11, pair), 0);
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(InkMapLegacyNumber(0, pair), 1);
    EXPECT_EQ(pair[0], 0);
    EXPECT_EQ(pair[1], 100);
    EXPECT_EQ(InkMapLegacyNumber(2, pair), 1);  // ink 123
    EXPECT_EQ(pair[0], 123);
    EXPECT_EQ(InkMapLegacyNumber(1, pair), 0);  // ink 11 is not in the sample
    // The number is filled in even though the call returns 0, so callers must go by the return
    // value.
    EXPECT_EQ(pair[0], 11);
    EXPECT_EQ(InkMapLegacyNumber(800, pair), 0);
    EXPECT_EQ(InkMapLegacyNumber(-1, pair), 0);
    EXPECT_EQ(InkMapLegacyNumber(799, pair), 0);

    EXPECT_EQ(PalInkColorAt(1, &color), 1);
    EXPECT_EQ(ClrGetShort(&color, 0), 200);
    // Indexes run from 0 to count - 1; the count itself is refused.
    EXPECT_EQ(PalInkColorAt(InkGetCount(), &color), 0);
    EXPECT_STREQ(PalInkName(7), "PANTONE Seven CV");
    // Releasing the last reference and loading again gives the same count.
    const int count = InkGetCount();
    EXPECT_EQ(InkReleaseCatalog(), 1);
    EXPECT_EQ(InkGetCount(), 0);
    ASSERT_EQ(InkLoadCatalog(), 1);
    EXPECT_EQ(InkGetCount(), count);
    EXPECT_EQ(InkReleaseCatalog(), 1);
}

// Nothing is installed here, so loading succeeds with a single built-in ink, number 1.
TEST_F(InkTest, MissingFileGivesTheFallbackLineAndOneBox) {
    ASSERT_EQ(InkLoadCatalog(), 1);
    ASSERT_EQ(config_.boxes.boxes().size(), 1u);
    const std::string path = config_.data() + "\\" + LoadStr(IDS_INK_CATALOG_FILE);
    char text[512];
    wsprintfA(text, LoadStr(IDS_PAL_FILE_ERROR), LoadStr(IDS_PAL_FILE_VERB_OPEN), path.c_str());
    // Compared in upper case, since the path in the message may differ in case.
    EXPECT_EQ(testfiles::AsciiUpper(config_.boxes.boxes()[0].text), testfiles::AsciiUpper(text));
    EXPECT_EQ(config_.boxes.boxes()[0].caption, LoadStr(IDS_PAL_FILE_ERROR_CAPTION));
    EXPECT_EQ(InkGetCount(), 1);
    EXPECT_EQ(InkIsValidNumber(1), 1);
    EXPECT_EQ(InkReleaseCatalog(), 1);
}

// A data folder deeper than 128 characters: the catalogue in it is still the one read.
TEST_F(InkTest, ADeepDataFolderStillHoldsTheCatalogue) {
    // Nested folders just past 128 characters, whatever the test folder's own depth.
    std::string deep = config_.data();
    // Each folder name is at most 60 letters and at least one. From a 50-character path the first
    // pass gives 50 + 1 + 60 = 111 and the second 111 + 1 + 29 = 141, which ends the loop. A path
    // already past 140 still gains one short folder.
    do
        deep += "\\" + std::string(std::min<size_t>(60, 140 - std::min<size_t>(deep.size(), 139)), 'd');
    while (deep.size() <= 140);
    testfiles::MakeDirs(deep);
    config_.WriteIni("[Config]\r\nDataDir=" + deep + "\r\nColorDir=" + config_.colour() + "\r\n");
    // The settings have just been rewritten, so the configuration is reset before the catalogue is
    // looked for.
    CfgResetForTest();
    const std::string sample = Sample();
    colourtest::WriteFile(deep + "\\" + LoadStr(IDS_INK_CATALOG_FILE), sample.data(), sample.size());
    ASSERT_EQ(InkLoadCatalog(), 1);
    EXPECT_TRUE(config_.boxes.boxes().empty()) << config_.boxes.boxes().front().text;
    // The fallback has one ink, so more than one proves that the file was read.
    EXPECT_GT(InkGetCount(), 1);
    EXPECT_EQ(InkReleaseCatalog(), 1);
}

TEST_F(InkTest, DamagedCataloguesLoadSafely) {
    const std::string sample = Sample();
    uint32_t state = 7;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    // 100,000 damaged catalogues in the long run; the first 300 (two of them all digits) here.
    const int rounds = testsupport::CampaignCases(300, 100000);
    for (int round = 0; round < rounds; ++round) {
        std::string text = sample;
        const int edits = 1 + next() % 12;
        for (int e = 0; e < edits; ++e) {
            // The position may equal the length, which insert and erase accept as the end; the
            // overwrite in case 0 has no character there and skips it.
            const size_t at = next() % (text.size() + 1);
            switch (next() % 5) {
            case 0: if (at < text.size()) text[at] = static_cast<char>(next()); break;
            case 1: text.insert(at, std::string(1 + next() % 300, static_cast<char>('0' + next() % 10))); break;
            case 2: text.erase(at, next() % 40); break;
            case 3: text.insert(at, "\"" + std::string(next() % 200, 'Q')); break;
            default: text.insert(at, std::to_string(next() % 2000) + " "); break;
            }
        }
        // Rounds 0, 100, 200 and so on drop the edits for one repeated digit, up to 69999 of them
        // or none at all. Round 100 uses '2', since 100 % 9 = 1.
        if (round % 100 == 0) text = std::string(next() % 70000, static_cast<char>('1' + round % 9));
        Install(text);
        // Loading must succeed however badly the text is damaged.
        ASSERT_EQ(InkLoadCatalog(), 1);
        const uint8_t *block = InkLockCatalog();
        ASSERT_NE(block, nullptr);
        const int count = InkGetCount();
        // Fatal, because the loop below reads one table slot for each ink counted.
        ASSERT_LE(count, INK_MAX);
        for (int i = 0; i < count; ++i) {
            uint32_t at;
            std::memcpy(&at, block + 4 * i, 4);
            ASSERT_GE(at, uint32_t(INK_ENTRIES));
            // 17 bytes is the shortest entry, so even that must end within the block. The offset
            // is checked before anything is read through it.
            ASSERT_LE(at + 17, uint32_t(INK_BLOCK_SIZE));
            int16_t number;
            std::memcpy(&number, block + at, 2);
            ASSERT_TRUE(number >= 0 && number <= 999);
            char name[INK_NAME_SIZE];
            ASSERT_EQ(InkGetNameAt(i, name), 1);
            ASSERT_LT(std::strlen(name), size_t(INK_NAME_SIZE));
        }
        // Released in each round, so the next load reads the new text instead of keeping this
        // block.
        ASSERT_EQ(InkReleaseCatalog(), 1);
    }
    // The file was there in each round, so damage to its contents alone must not raise a message.
    EXPECT_TRUE(config_.boxes.boxes().empty());
}

}  // namespace
