// PANOSE sources and matching. What the lookups find and what the distance measures is
// written to the working folder, where panose_check.py recomputes it with fontTools and its
// own port of the distance; the cases the rules single out are checked here.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

#include "graphics/fonts/tests/fmtestdata.h"
#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"
#include "testsupport/mutate.h"
#include "graphics/fonts/panose.h"

namespace {

using fmaptest::Digits;

struct Env : ::testing::Environment {
    fmtest::Started *fm = nullptr;
    void SetUp() override { fm = new fmtest::Started(); }
    void TearDown() override { delete fm; }
};
Env *g_env = static_cast<Env *>(::testing::AddGlobalTestEnvironment(new Env));

const uint8_t kNoFit[10] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1};

void Lookup(FILE *out, const char *source, const char *name, int weightClass, int slant) {
    uint8_t p[10];
    std::memset(p, 0xB0, sizeof p);
    PanLookup(name, weightClass, slant, p);
    std::fprintf(out, "lookup\t%s\t%s\t%d\t%d\t%s\n", source, name, weightClass, slant, Digits(p).c_str());
}

TEST(PanoseSources, InstalledFontsWithoutDatabase) {
    fmaptest::SetDataDir(fmaptest::EmptyDataDir());
    ASSERT_EQ(PanDbOpen(), 0);
    FILE *out = std::fopen(fmtest::WorkFile("font_lookups.txt").c_str(), "w");
    ASSERT_NE(out, nullptr);
    // A weight class other than 0 skips the built-in list: the number comes from the font.
    Lookup(out, "font", "DejaVu Sans", 5, 0);
    Lookup(out, "font", "DejaVu Sans", 8, 0);
    Lookup(out, "font", "DejaVu Serif", 5, 1);
    Lookup(out, "font", "Liberation Sans", 5, 0);
    Lookup(out, "font", "Tahoma", 8, 0);
    // Any weight and slant: the style suffix picks the face realised.
    Lookup(out, "font", "DejaVu Sans Mono,Bold", 0, -1);
    // Not in the list and not installed.
    Lookup(out, "font", "No Such Face Anywhere", 5, 0);
    std::fclose(out);

    uint8_t p[10];
    PanLookup("Liberation Sans", 5, 0, p);
    EXPECT_EQ(0, std::memcmp(p, kNoFit, 10)) << "OS/2 version 3 gives no fit: " << Digits(p);
    PanLookup("DejaVu Sans", 5, 0, p);
    EXPECT_EQ(Digits(p), "2 11 6 3 3 8 4 2 2 4");
    // A weight class of 12 or more realises the face at its default weight.
    PanLookup("DejaVu Sans", 12, 0, p);
    EXPECT_EQ(Digits(p), "2 11 6 3 3 8 4 2 2 4");
    PanLookup("DejaVu Sans", 10, 0, p);
    EXPECT_EQ(Digits(p), "2 11 8 3 3 6 4 2 2 4") << "class 10 asks for weight 900: the bold face";
    PanDbClose();
}

TEST(PanoseSources, DatabaseAndBuiltInList) {
    FILE *out = std::fopen(fmtest::WorkFile("db_lookups.txt").c_str(), "w");
    ASSERT_NE(out, nullptr);
    // Built-in list alone (no database file): names compare without blanks, hyphens or case.
    fmaptest::SetDataDir(fmaptest::EmptyDataDir());
    ASSERT_EQ(PanDbOpen(), 0);
    Lookup(out, "list", "liberation-sans", 0, 0);
    Lookup(out, "list", "Tahoma", 0, -1);
    Lookup(out, "list", "LiberationSerif,BoldItalic", 0, -1);
    uint8_t p[10];
    PanLookup("Liberation Sans", 8, 0, p);  // classes other than 0 never ask the list
    EXPECT_EQ(0, std::memcmp(p, kNoFit, 10)) << Digits(p);
    PanDbClose();

    fmaptest::SetDataDir(fmaptest::ProjectDataDir());
    ASSERT_EQ(PanDbOpen(), 0);
    Lookup(out, "db", "Liberation Sans", 8, 0);
    Lookup(out, "db", "LIBERATION SANS", 5, 1);
    Lookup(out, "db", "Tahoma", 8, -1);
    Lookup(out, "db", "DejaVu Serif Condensed", 0, 1);
    PanLookup("Liberation Sans", 8, 0, p);
    EXPECT_NE(0, std::memcmp(p, kNoFit, 10));
    // Names of the database through the shared hash, for the Python reader to compare.
    for (const char *name : {"DEJAVUSANS", "LIBERATIONSANS,BOLD", "TAHOMA", "\xC4\xD6\xFC", ""})
        std::fprintf(out, "hash\t%s\t%u\n", name, PanHashName(name));
    std::fclose(out);
    PanDbClose();
}

TEST(PanoseSources, StyleSuffixes) {
    struct Case {
        const char *name;
        int recognised;
        const char *rest;
        int weightClass, slant;
    } cases[] = {
        {"Liberation Serif,BoldItalic", 1, "Liberation Serif", 8, 1},
        {"Face,ExtraLight", 1, "Face", 3, 0},
        {"Face,LightItalic", 1, "Face", 4, 1},
        {"Face,Black", 1, "Face", 10, 0},
        {"Face,Regular", 1, "Face", 5, 0},
        // The suffix occurs earlier in the name as well: not recognised.
        {"A,Bold B,Bold", 0, "A,Bold B,Bold", 0, 0},
        {"Plain Face", 0, "Plain Face", 0, 0},
        {"", 0, "", 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        char name[64];
        std::strcpy(name, c.name);
        int w = 0, s = 0;
        EXPECT_EQ(PanParseStyleSuffix(name, &w, &s), c.recognised);
        EXPECT_STREQ(name, c.rest);
        if (c.recognised) {
            EXPECT_EQ(w, c.weightClass);
            EXPECT_EQ(s, c.slant);
        }
    }
    char buffer[32];
    EXPECT_EQ(PanGetStyleSuffix(11, 1, buffer, sizeof buffer), 12);
    EXPECT_STREQ(buffer, ",BlackItalic");
    PanGetStyleSuffix(12, 0, buffer, sizeof buffer);
    EXPECT_STREQ(buffer, ",Regular");
}

const uint8_t *Number(const void *list, int index) {
    const auto *numbers = static_cast<const std::vector<std::vector<uint8_t>> *>(list);
    const std::vector<uint8_t> &n = (*numbers)[static_cast<size_t>(index)];
    return n.empty() ? nullptr : n.data();
}

TEST(PanoseMatch, StateAndRules) {
    PanMatchState state;
    EXPECT_EQ(PanMatchInit(&state, 4), -120);
    EXPECT_EQ(state.mark, 0u);
    EXPECT_EQ(PanDistance(&state, kNoFit, kNoFit, 2), PAN_NO_MATCH);
    ASSERT_EQ(PanMatchInit(&state, sizeof state), static_cast<int>(sizeof state));
    EXPECT_EQ(state.threshold, 30);
    EXPECT_EQ(PanMatchSetThreshold(&state, -1), 0);
    EXPECT_EQ(state.threshold, 30);

    const uint8_t a7[10] = {7, 2, 3, 4, 5, 6, 7, 8, 9, 2};
    const uint8_t b7[10] = {7, 2, 3, 4, 5, 6, 7, 8, 9, 3};
    const uint8_t c7[10] = {7, 1, 3, 4, 5, 6, 7, 8, 9, 2};
    EXPECT_EQ(PanDistance(&state, a7, a7, 7), 0) << "a pair without a record: identical";
    EXPECT_EQ(PanDistance(&state, a7, b7, 7), PAN_NO_MATCH) << "a pair without a record: one digit differs";
    EXPECT_EQ(PanDistance(&state, c7, c7, 7), PAN_NO_MATCH) << "identical but with a no-fit digit";
    EXPECT_EQ(PanDistance(&state, kNoFit, a7, 7), PAN_NO_MATCH) << "the all-no-fit number never qualifies";
    EXPECT_EQ(PanDistance(&state, a7, a7, 2), PAN_NO_MATCH) << "candidate outside the family";

    // n = 1 and two candidates at the same distance: the later one is kept.
    // (An exact match stops the scan at once, so the two differ from the request.)
    const std::vector<std::vector<uint8_t>> two = {{2, 11, 6, 3, 3, 8, 4, 2, 2, 5}, {2, 11, 6, 3, 3, 8, 4, 2, 2, 5}};
    const uint8_t want[10] = {2, 11, 6, 3, 3, 8, 4, 2, 2, 4};
    int index = -7;
    uint16_t distance = 7;
    ASSERT_EQ(PanFindBest(&state, &index, &distance, want, 1, &two, 2, Number, 2), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(distance, 12) << "x-height 4 against 5: 12 in the family's table, weight 1";
    // Nothing qualifies: the default number picks the earlier of equal candidates, reported
    // with no distance; without the default pass candidate 0 stands with no distance.
    const std::vector<std::vector<uint8_t>> serif = {{}, {2, 2, 6, 3, 5, 4, 5, 2, 3, 4}, {2, 2, 6, 3, 5, 4, 5, 2, 3, 4}};
    ASSERT_EQ(PanFindBest(&state, &index, &distance, a7, 1, &serif, 3, Number, 7), 1);
    EXPECT_EQ(index, 1);
    EXPECT_EQ(distance, PAN_NO_MATCH);
    EXPECT_EQ(state.threshold, 30) << "the threshold comes back";
    EXPECT_EQ(PanMatchSetUseDefault(&state, 0), 1);
    ASSERT_EQ(PanFindBest(&state, &index, &distance, a7, 1, &serif, 3, Number, 7), 1);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(distance, PAN_NO_MATCH);
    PanMatchEnd(&state);
    EXPECT_EQ(PanFindBest(&state, &index, &distance, want, 1, &two, 2, Number, 2), 0);
}

// Random numbers of the recorded families, their distances under random thresholds, and the
// penalty database itself, for the Python port.
TEST(PanoseMatch, DistancesForThePort) {
    size_t size = 0;
    const uint8_t *db = PanPenaltyDb(&size);
    ASSERT_EQ(size, 2374u);
    FILE *f = std::fopen(fmtest::WorkFile("penalty.bin").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(db, 1, size, f);
    std::fclose(f);
    PanMatchState state;
    ASSERT_GT(PanMatchInit(&state, sizeof state), 0);
    std::mt19937 random(20261213);
    const int families[] = {2, 3, 4, 5, 6, 7};
    FILE *out = std::fopen(fmtest::WorkFile("distances.txt").c_str(), "w");
    ASSERT_NE(out, nullptr);
    for (int i = 0; i < 20000; ++i) {
        uint8_t a[10], b[10];
        a[0] = static_cast<uint8_t>(families[random() % 6]);
        b[0] = (random() % 4 == 0) ? static_cast<uint8_t>(families[random() % 6]) : a[0];
        for (int k = 1; k < 10; ++k) {
            // Mostly in range, now and then any or no fit, rarely past every range.
            const unsigned r = random() % 40;
            a[k] = static_cast<uint8_t>(r < 2 ? r : r < 39 ? 2 + random() % 8 : 2 + random() % 16);
            const unsigned s = random() % 40;
            b[k] = static_cast<uint8_t>(s < 2 ? s : s < 39 ? 2 + random() % 8 : 2 + random() % 16);
            // Half of the pairs are near neighbours, so that most of them stay under the limit.
            if (i % 2 && a[k] >= 2 && random() % 3) b[k] = static_cast<uint8_t>(a[k] + random() % 2);
        }
        const int noLimit = random() % 3 == 0;
        const int threshold = static_cast<int>(random() % 200);
        state.noLimit = static_cast<int16_t>(noLimit);
        state.threshold = static_cast<int16_t>(threshold);
        std::fprintf(out, "%s\t%s\t%d\t%d\t%d\t%u\n", Digits(a).c_str(), Digits(b).c_str(), b[0], noLimit, threshold,
                     PanDistance(&state, a, b, b[0]));
    }
    std::fclose(out);
}

// A bucket whose count claims more entries than it holds, whose last name runs to the end of
// the file without its terminator, and a name offset past the bucket: none of them matches.
TEST(PanoseSources, BucketBounds) {
    const uint16_t buckets = 1;
    std::vector<uint8_t> file(24, 0);
    auto put16 = [&](size_t at, unsigned v) {
        if (file.size() < at + 2) file.resize(at + 2);
        file[at] = static_cast<uint8_t>(v);
        file[at + 1] = static_cast<uint8_t>(v >> 8);
    };
    put16(0, 0x6512);
    put16(2, 4);
    put16(6, 1);
    put16(8, 4096);  // a bucket size beyond the end of the file
    put16(12, 20);   // directory at 20
    put16(16, 4 * buckets);
    put16(18, buckets);
    put16(20, 24 / 4);  // the bucket at 24
    const size_t bucket = 24;
    put16(bucket, 900);  // far more entries than there are
    const uint16_t namesAt = 2 + 3 * 16;
    const uint16_t offsets[] = {namesAt, 60000, static_cast<uint16_t>(namesAt + 7)};
    for (int i = 0; i < 3; ++i) {
        const size_t e = bucket + 2 + 16 * static_cast<size_t>(i);
        put16(e, offsets[i]);
        put16(e + 2, 0);
        put16(e + 4, 8);
        file.resize(e + 16);
        for (int k = 0; k < 10; ++k) file[e + 6 + k] = 9;
    }
    for (const char *n : {"XXXXXX", "DEJAVUSERIF"}) file.insert(file.end(), n, n + std::strlen(n) + 1);
    file.pop_back();  // the last name loses its terminator at the end of the file
    const std::string dir = fmtest::WorkFile("bounds");
    CreateDirectoryA(dir.c_str(), nullptr);
    FILE *f = std::fopen((dir + "\\NVPANOSE.DAT").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(file.data(), 1, file.size(), f);
    std::fclose(f);
    fmaptest::SetDataDir(dir + "\\");
    ASSERT_EQ(PanDbOpen(), 0);
    uint8_t p[10];
    PanLookup("XXXXXX", 8, 0, p);
    EXPECT_EQ(Digits(p), "9 9 9 9 9 9 9 9 9 9") << "the one well-formed entry is found";
    PanLookup("Liberation Sans", 8, 0, p);
    EXPECT_EQ(0, std::memcmp(p, kNoFit, 10)) << "offset past the bucket: " << Digits(p);
    PanLookup("DejaVu Serif", 8, 0, p);
    EXPECT_NE(Digits(p), "9 9 9 9 9 9 9 9 9 9") << "a name without its terminator matches nothing";
    PanDbClose();
}

// The built-in list's counts and name area are bounded by the list itself.
TEST(PanoseSources, ListBounds) {
    struct Entry {
        const char *name;
        uint8_t digit;
    };
    auto build = [](const std::vector<Entry> &entries, uint16_t count, int namesSizeExtra, bool cutLast) {
        std::vector<uint8_t> names, list(24, 0);
        for (const Entry &e : entries) {
            const uint16_t at = static_cast<uint16_t>(names.size());
            uint8_t rec[16] = {static_cast<uint8_t>(at), static_cast<uint8_t>(at >> 8)};
            for (int k = 0; k < 10; ++k) rec[6 + k] = e.digit;
            list.insert(list.end(), rec, rec + 16);
            names.insert(names.end(), e.name, e.name + std::strlen(e.name) + 1);
        }
        if (cutLast) names.pop_back();
        const size_t namesAt = list.size(), namesSize = names.size() + static_cast<size_t>(namesSizeExtra);
        list[6] = static_cast<uint8_t>(count);
        list[7] = static_cast<uint8_t>(count >> 8);
        list[20] = static_cast<uint8_t>(namesSize);
        list[21] = static_cast<uint8_t>(namesSize >> 8);
        list[22] = static_cast<uint8_t>(namesAt);
        list[23] = static_cast<uint8_t>(namesAt >> 8);
        list.insert(list.end(), names.begin(), names.end());
        return list;
    };
    const std::vector<Entry> three = {{"ALPHA", 3}, {"MIDDLE", 4}, {"ZULU", 5}};
    uint8_t p[10];
    std::vector<uint8_t> good = build(three, 3, 0, false);
    ASSERT_EQ(PanListFindIn(good.data(), static_cast<uint32_t>(good.size()), "zu-lu", p), 1);
    EXPECT_EQ(p[0], 5);
    EXPECT_EQ(PanListFindIn(good.data(), static_cast<uint32_t>(good.size()), "Middle", p), 1);
    EXPECT_EQ(PanListFindIn(good.data(), static_cast<uint32_t>(good.size()), "Nothing", p), 0);
    // A count far beyond the entries, a name area reaching past the end: still bounded.
    std::vector<uint8_t> big = build(three, 60000, 5000, false);
    EXPECT_EQ(PanListFindIn(big.data(), static_cast<uint32_t>(big.size()), "ALPHA", p), 1);
    EXPECT_EQ(PanListFindIn(big.data(), static_cast<uint32_t>(big.size()), "ZZZZ", p), 0);
    // The last name runs to the end without its terminator: it matches nothing.
    std::vector<uint8_t> cut = build(three, 3, 0, true);
    EXPECT_EQ(PanListFindIn(cut.data(), static_cast<uint32_t>(cut.size()), "ZULU", p), 0);
    EXPECT_EQ(PanListFindIn(cut.data(), static_cast<uint32_t>(cut.size()), "ALPHA", p), 1);
    EXPECT_EQ(PanListFindIn(cut.data(), 10, "ALPHA", p), 0) << "shorter than its header";
}

// Damaged database files: every lookup still answers, nothing reads outside the file.
TEST(PanoseSources, MutatedDatabases) {
    const std::string source = fmaptest::ProjectDataDir() + "NVPANOSE.DAT";
    FILE *in = std::fopen(source.c_str(), "rb");
    ASSERT_NE(in, nullptr);
    std::vector<uint8_t> original;
    for (int c; (c = std::fgetc(in)) != EOF;) original.push_back(static_cast<uint8_t>(c));
    std::fclose(in);
    const std::string dir = fmtest::WorkFile("mutated");
    CreateDirectoryA(dir.c_str(), nullptr);
    fmaptest::SetDataDir(dir + "\\");
    std::mt19937 random(48);
    const int rounds = testsupport::CampaignCases(300, 100000);
    for (int round = 0; round < rounds; ++round) {
        std::vector<uint8_t> bytes = original;
        testsupport::CaseRng anywhere(static_cast<uint64_t>(round));
        const int edits = 1 + static_cast<int>(random() % 6);
        for (int e = 0; e < edits; ++e) {
            // Header and directory most of the time, where the numbers that steer reads live.
            const size_t at = random() % 3 ? random() % 160 : random() % bytes.size();
            bytes[at] = static_cast<uint8_t>(random() % 4 == 0 ? 0xFF : random());
        }
        if (random() % 8 == 0) bytes.resize(random() % bytes.size());
        if (round % 2) testsupport::Mutate(bytes, anywhere);  // and every other case damaged anywhere
        FILE *f = std::fopen((dir + "\\NVPANOSE.DAT").c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fwrite(bytes.data(), 1, bytes.size(), f);
        std::fclose(f);
        ASSERT_EQ(PanDbOpen(), 0);
        uint8_t p[10];
        for (const char *name : {"DejaVu Sans", "Liberation Sans,Bold", "Tahoma"}) {
            std::memset(p, 0xB0, sizeof p);
            PanLookup(name, 8, -1, p);
            EXPECT_NE(p[0], 0xB0);
        }
        PanDbClose();
        EXPECT_HEAPS_SOUND("round " << round);
    }
}

}  // namespace
