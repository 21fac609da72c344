// The auto-correct list against files that acorrect_files.py wrote from the file
// format (lists\ below the working folder, with the expectations in its manifest).
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "text/acorrect.h"
#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"
#include "testsupport/msgboxes.h"
#include "testsupport/mutate.h"
#include "text/tests/prooftest.h"
#include "base/base.h"
#include "resources/resource.h"
#include "testsupport/testfiles.h"

namespace {

using prooftest::Codes;

// Turns dotted hex into codes with a closing zero, so "0074.0065" becomes {0x0074, 0x0065, 0} and
// data() can be passed as a terminated string. A lone "~" stands for the empty string and gives
// just the zero; without that test std::stoul would throw on it.
std::vector<uint16_t> FromHex(const std::string &text) {
    std::vector<uint16_t> out;
    if (text != "~") {
        std::stringstream in(text);
        std::string digits;
        while (std::getline(in, digits, '.')) out.push_back(static_cast<uint16_t>(std::stoul(digits, nullptr, 16)));
    }
    out.push_back(0);
    return out;
}

// The inverse of FromHex. It stops at the first zero code, so the input must be terminated. The
// dot goes before every code but the first, and the longest piece, a dot with four digits and its
// terminator, takes 6 of the 8 bytes.
std::string ToHex(const uint16_t *codes) {
    std::string out;
    char digits[8];
    for (int i = 0; codes[i] != 0; ++i) {
        std::snprintf(digits, sizeof digits, "%s%04x", i ? "." : "", codes[i]);
        out += digits;
    }
    return out.empty() ? "~" : out;
}

// Two digits for each byte and no separator, the form of the REC fields, so a record can be
// compared with its manifest line as a string.
std::string BytesHex(const std::vector<uint8_t> &bytes) {
    std::string out;
    char digits[4];
    for (uint8_t b : bytes) {
        std::snprintf(digits, sizeof digits, "%02x", b);
        out += digits;
    }
    return out;
}

// Splits each line at its tabs. Blank lines are dropped, so f[0] exists for every entry returned.
// A missing file gives an empty result rather than an error, and the tests notice that by their
// counts.
std::vector<std::vector<std::string>> Manifest() {
    std::vector<std::vector<std::string>> lines;
    std::ifstream in("lists\\manifest.txt");
    std::string line;
    while (std::getline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream parts(line);
        std::string field;
        while (std::getline(parts, field, '\t')) fields.push_back(field);
        if (!fields.empty()) lines.push_back(fields);
    }
    return lines;
}

// Packs the five flags into one number for comparison with the manifest. All five on give 0x3E,
// and bit 0x01 is never set. The fifth flag goes to 0x04, out of line with the order of the
// arguments.
int Options(const AutoCorrectList *list) {
    int f[5];
    GetAutoCorrectOptions(list, &f[0], &f[1], &f[2], &f[3], &f[4]);
    // A flag other than 0 or 1 would spill into its neighbours' bits in the sum below, so it is
    // reported here first.
    for (int v : f) EXPECT_TRUE(v == 0 || v == 1);
    return f[0] * 0x02 | f[1] * 0x08 | f[2] * 0x10 | f[3] * 0x20 | f[4] * 0x04;
}

// Copies every record out through a 4096 byte buffer, then cuts it to the count returned. A count
// of zero or less leaves an empty record in its place, so positions still match the indexes in the
// list.
std::vector<std::vector<uint8_t>> Records(MemHandle pairs) {
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < RecListGetCount(pairs); ++i) {
        std::vector<uint8_t> record(4096);
        const int n = RecListGetCopy(pairs, i, record.data(), static_cast<uint32_t>(record.size()));
        record.resize(n > 0 ? n : 0);
        out.push_back(record);
    }
    return out;
}

// Each test gets its own installation, whose root serves as the custom folder, and its own message
// box recorder. Lists are read from the lists folder below the current one.
class AutoCorrectTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(install_.ready());
        lists_ = testfiles::CurrentDir() + "\\lists";
        install_.SetDirectories({{"CustomDir", install_.root()}});
    }
    // Passes a full path, so the folder of the list itself is tried first. The caller owns the
    // result and gives it back with FreeAutoCorrectList.
    AutoCorrectList *Load(const std::string &name) { return LoadAutoCorrectList((lists_ + "\\" + name).c_str()); }

    prooftest::Installation install_{"acorrect"};
    testsupport::MessageBoxRecorder boxes_;
    std::string lists_;
};

// Walks the manifest once and keeps one list loaded at a time. The LIST, PAIR and LOOK lines of a
// list have to stand together, with the PAIR lines in the order the list stores its pairs.
TEST_F(AutoCorrectTest, ListsLoadWithTheirOptionsPairsAndLookups) {
    const auto manifest = Manifest();
    ASSERT_GT(manifest.size(), 50u) << "lists\\manifest.txt missing: acorrect_files.py runs first";
    std::string current;
    AutoCorrectList *list = nullptr;
    int pairIndex = 0;
    int checkedLists = 0;
    for (const auto &f : manifest) {
        // These belong to the mutant test. The second field of a REC line is a record and not a
        // file name, so it must not reach the load below.
        if (f[0] == "MUT" || f[0] == "REC") continue;
        // A new name in the second field means a new list. The first time round, list is still
        // null, so FreeAutoCorrectList has to accept null.
        if (f[1] != current) {
            FreeAutoCorrectList(list);
            current = f[1];
            list = Load(current);
            ASSERT_NE(list, nullptr) << current;
            pairIndex = 0;
        }
        SCOPED_TRACE(current);
        if (f[0] == "LIST") {
            ++checkedLists;
            EXPECT_EQ(Options(list), std::stoi(f[2]));
            EXPECT_EQ(RecListGetCount(AutoCorrectPairs(list)), std::stoi(f[3]));
            EXPECT_STREQ(AutoCorrectFileName(list), current.c_str());
        } else if (f[0] == "PAIR") {
            AutoCorrectPair pair;
            const std::vector<uint16_t> key = FromHex(f[2]);
            // The index found must equal the number of PAIR lines already seen for this list: the
            // third one has to be found at 2. This checks the order as well as the presence of the
            // pair.
            ASSERT_EQ(FindAutoCorrectPair(AutoCorrectPairs(list), key.data(), &pair), pairIndex) << f[2];
            EXPECT_EQ(ToHex(pair.key), f[2]);
            EXPECT_EQ(ToHex(pair.replacement), f[3]);
            ++pairIndex;
        } else if (f[0] == "LOOK") {
            // The buffer starts without any zero, so the terminator ToHex stops at has to come
            // from the lookup. The manifest writes "-" for a word that has no replacement, which
            // keeps it apart from "~", an empty one.
            std::vector<uint16_t> out(ACORRECT_REPLACEMENT_SIZE, 0xFFFF);
            const std::vector<uint16_t> word = FromHex(f[2]);
            const int found = AutoCorrectWord(list, word.data(), out.data());
            EXPECT_EQ(found ? ToHex(out.data()) : "-", f[3]) << "word " << f[2];
        }
    }
    // The loop frees a list only when the next name comes up, so the last one is still held here.
    FreeAutoCorrectList(list);
    // Guards against a manifest with enough lines but hardly any LIST entries, which would pass
    // with little checked.
    EXPECT_GT(checkedLists, 10);
    EXPECT_TRUE(boxes_.boxes().empty());
}

// Every mutated list loads with exactly the records that are pairs; nothing is read
// from beyond a record (a read past one would join it to the next and differ here).
TEST_F(AutoCorrectTest, MutatedListsKeepExactlyTheirWholePairs) {
    const auto manifest = Manifest();
    // The suite reads every fifth of the 2000 mutants, spread over all the kinds of damage
    // the generator makes; the long run reads them all.
    const int stride = 2000 / testsupport::CampaignCases(400, 2000);
    // The stride is 2000 / 400 = 5 in the suite and 2000 / 2000 = 1 in the long run. It is used as
    // a modulus below, so the case count has to lie between 1 and 2000.
    size_t at = 0;
    int mutants = 0, read = 0;
    while (at < manifest.size()) {
        const auto &f = manifest[at++];
        if (f[0] != "MUT") continue;
        // The REC lines after a MUT line are its expected records. They are consumed before the
        // stride test, so a skipped mutant takes its records with it.
        std::vector<std::string> expected;
        while (at < manifest.size() && manifest[at][0] == "REC") expected.push_back(manifest[at++][1]);
        // Counts every mutant but reads only numbers 0, 5, 10 and so on up to 1995 at a stride of
        // 5.
        if (mutants++ % stride != 0) continue;
        ++read;
        AutoCorrectList *list = Load(f[1]);
        ASSERT_NE(list, nullptr) << f[1];
        // The mask keeps the five bits Options can produce. A manifest value of 255, for example,
        // is compared as 62.
        EXPECT_EQ(static_cast<unsigned long>(Options(list)), std::stoul(f[2]) & 0x3E) << f[1];
        std::vector<std::string> got;
        for (const auto &record : Records(AutoCorrectPairs(list))) got.push_back(BytesHex(record));
        // Compares number, order and bytes of the records together, so a dropped, joined or
        // shortened record shows up as a difference.
        EXPECT_EQ(got, expected) << f[1];
        // Lookups of every key read only whole records.
        for (const auto &record : Records(AutoCorrectPairs(list))) {
            // One code more than the record holds, so the key ends in a zero even if the record
            // has none. An odd last byte is left out: 7 bytes fill three codes of a buffer of
            // four. The lookup takes the codes up to the first zero, which is the key part of the
            // record.
            std::vector<uint16_t> key(record.size() / 2 + 1, 0);
            std::memcpy(key.data(), record.data(), record.size() / 2 * 2);
            std::vector<uint16_t> out(ACORRECT_REPLACEMENT_SIZE);
            AutoCorrectWord(list, key.data(), out.data());
        }
        FreeAutoCorrectList(list);
        // Comes after the free, so harm done to the heap by the load, the lookups or the free is
        // reported under this mutant's name.
        EXPECT_HEAPS_SOUND(f[1]);
    }
    EXPECT_EQ(mutants, 2000);
    // Exact for a stride that divides 2000, as 5 and 1 do, giving 400 and 2000.
    EXPECT_EQ(read, 2000 / stride);
    EXPECT_TRUE(boxes_.boxes().empty());
}

// The lists as files damaged anywhere (testsupport/mutate.h: bits, bytes, blocks,
// lengths, cuts), over the sound lists and over the list form's own damage (the
// generator's mutants): each loads, as a list or as the empty one with every option off,
// keeping only records whose key and replacement both end inside them, and a lookup of
// every key ends its answer inside the room given. The suite reads the seeded start, the
// long run 100,000.
TEST_F(AutoCorrectTest, DamagedFilesKeepOnlyWholePairs) {
    const char *const sound[] = {"current.acl", "older.acl", "unterminated.acl", "punct.acl",
                                 "optionsonly.acl"};
    // Takes the file through a string into bytes, since Mutate works on a byte vector.
    const auto read = [&](const std::string &name) {
        const std::string text = testfiles::ReadText(lists_ + "\\" + name);
        return std::vector<uint8_t>(text.begin(), text.end());
    };
    std::vector<std::vector<uint8_t>> sources;
    for (const char *name : sound) sources.push_back(read(name));
    // An empty source means its file is missing or has no content, and there would be nothing to
    // damage.
    for (const auto &source : sources) ASSERT_FALSE(source.empty()) << "acorrect_files.py runs first";
    const int cases = testsupport::CampaignCases(60, 100000);
    int loaded = 0;
    for (int k = 0; k < cases; ++k) {
        char mutant[16];
        // Odd cases start from a generated mutant, even ones from a sound list, each walked in
        // order: case 0 is current.acl, case 1 mut0000.acl, case 2 older.acl, case 3 mut0001.acl.
        // With 60 cases every sound list comes up six times, along with the first thirty mutants.
        std::snprintf(mutant, sizeof mutant, "mut%04d.acl", k / 2 % 2000);
        std::vector<uint8_t> bytes = k % 2 ? read(mutant) : sources[k / 2 % sources.size()];
        // Seeded with the case number alone, so the number in a failure message is enough to make
        // the same damage again.
        testsupport::CaseRng rng(static_cast<uint64_t>(k));
        testsupport::Mutate(bytes, rng);
        // Each case writes over the same file, so the list must be loaded after this and before
        // the next round.
        testfiles::WriteText(lists_ + "\\damaged.acl", std::string(bytes.begin(), bytes.end()));
        const std::string label = "case " + std::to_string(k);
        AutoCorrectList *list = Load("damaged.acl");
        ASSERT_NE(list, nullptr) << label;
        const int options = Options(list);
        const auto records = Records(AutoCorrectPairs(list));
        // A list with neither records nor options has nothing more to check. It still has to be
        // freed and leave the heap sound, but does not count as loaded.
        if (records.empty() && options == 0) {
            FreeAutoCorrectList(list);
            EXPECT_HEAPS_SOUND(label);
            continue;
        }
        ++loaded;
        for (const auto &record : records) {
            int ends = 0;
            // Counts zero codes at even offsets and stops at two, the end of the key and the end
            // of the replacement. The bytes 61 00 00 00 62 00 00 00 have them at offsets 2 and 6.
            // An odd last byte is never read as half a code.
            for (size_t at = 0; at + 1 < record.size() && ends < 2; at += 2)
                ends += record[at] == 0 && record[at + 1] == 0;
            EXPECT_EQ(ends, 2) << label << ": record " << BytesHex(record);
            std::vector<uint16_t> key(record.size() / 2 + 1, 0);
            std::memcpy(key.data(), record.data(), record.size() / 2 * 2);
            // Filled with 0xFFFF, so a zero found afterwards was written by the lookup.
            std::vector<uint16_t> out(ACORRECT_REPLACEMENT_SIZE, 0xFFFF);
            if (AutoCorrectWord(list, key.data(), out.data())) {
                EXPECT_NE(std::find(out.begin(), out.end(), 0), out.end())
                    << label << ": the replacement ends";
            }
        }
        FreeAutoCorrectList(list);
        EXPECT_HEAPS_SOUND(label);
    }
    // Without this the test would also pass if every damaged file came back as the empty list.
    EXPECT_GT(loaded, 0);
    EXPECT_TRUE(boxes_.boxes().empty());
}

// Insertion returns 1 for a new key and 0 for one already present. Case is ignored in the
// comparison, but the key is stored as it was given.
TEST_F(AutoCorrectTest, InsertKeepsOrderAndRefusesAKeyInAnyCase) {
    AutoCorrectList *list = Load("current.acl");
    ASSERT_NE(list, nullptr);
    MemHandle pairs = AutoCorrectPairs(list);
    const int before = RecListGetCount(pairs);
    // The list already holds this key in another case, so the count must not change. That is why
    // only two are added further down.
    EXPECT_EQ(InsertAutoCorrectPair(pairs, Codes("TEH").data(), Codes("x").data()), 0);
    EXPECT_EQ(InsertAutoCorrectPair(pairs, Codes("Mispell").data(), Codes("misspell").data()), 1);
    EXPECT_EQ(InsertAutoCorrectPair(pairs, Codes("!").data(), Codes("bang").data()), 1);
    EXPECT_EQ(RecListGetCount(pairs), before + 2);
    // The new key sorts before all the others. Null is passed for the pair because only the index
    // is wanted.
    EXPECT_EQ(FindAutoCorrectPair(pairs, Codes("!").data(), nullptr), 0);
    AutoCorrectPair pair;
    ASSERT_GE(FindAutoCorrectPair(pairs, Codes("MISPELL").data(), &pair), 0);
    EXPECT_EQ(ToHex(pair.key), ToHex(Codes("Mispell").data()));
    // Strings are cut at 256 codes when a pair is built.
    const std::string longText(300, 'q');
    EXPECT_EQ(InsertAutoCorrectPair(pairs, Codes(longText).data(), Codes(longText).data()), 1);
    // The search passes all 300 codes and must still find the pair whose strings were cut to 256.
    ASSERT_GE(FindAutoCorrectPair(pairs, Codes(longText).data(), &pair), 0);
    EXPECT_EQ(ToHex(pair.replacement), ToHex(Codes(std::string(256, 'q')).data()));
    // The caller's room bounds the replacement.
    std::vector<uint16_t> small(4, 0xFFFF);
    // A room of 4 holds three codes and the terminating zero, so the answer is "rec". The result
    // is still 1 although the replacement was cut, and the comma after the word does not prevent
    // the match.
    EXPECT_EQ(AutoCorrectWord(list, Codes("recieve,").data(), small.data(), 4), 1);
    EXPECT_EQ(ToHex(small.data()), ToHex(Codes("rec").data()));
    FreeAutoCorrectList(list);
}

// The list's folder must take a file; else the custom folder; else a message and an
// empty list with the options off.
TEST_F(AutoCorrectTest, FolderFallsBackToTheCustomFolderThenToAMessage) {
    const std::string custom = install_.root() + "\\Custom";
    testfiles::MakeDirs(custom);
    // Gives the custom folder a copy of the list, so a load that falls back there is recognised by
    // its options, 0x3E.
    CopyFileA((lists_ + "\\current.acl").c_str(), (custom + "\\current.acl").c_str(), FALSE);
    install_.SetDirectories({{"CustomDir", custom}});
    struct Case {
        std::string path;
        int options;
        bool message;
    } cases[] = {
        {lists_ + "\\current.acl", 0x3E, false},
        {install_.root() + "\\NoSuchFolder\\current.acl", 0x3E, false},
        {"current.acl", 0x3E, false},
        {lists_ + "\\missing.acl", 0, false},
    };
    // The first path has a usable folder. The second names a folder that does not exist and the
    // third names none, so both are answered from the custom folder. The last has a good folder
    // but no file, which gives an empty list with the options off and no message.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path);
        AutoCorrectList *list = LoadAutoCorrectList(c.path.c_str());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Options(list), c.options);
        // No temp.act may remain in the folder the list settled on. The name is appended directly,
        // so the directory text has to end in a backslash, as "C:\" does below.
        EXPECT_EQ(GetFileAttributesA((std::string(AutoCorrectDirectory(list)) + "temp.act").c_str()),
                  INVALID_FILE_ATTRIBUTES);
        FreeAutoCorrectList(list);
    }
    EXPECT_TRUE(boxes_.boxes().empty());

    // This folder is never created, so now the fallback fails as well.
    install_.SetDirectories({{"CustomDir", install_.root() + "\\NoCustom"}});
    for (const std::string &path : {install_.root() + "\\NoSuchFolder\\current.acl", std::string("current.acl")}) {
        // A recorder for each path, so that exactly one box can be demanded of each load.
        testsupport::MessageBoxRecorder boxes;
        AutoCorrectList *list = LoadAutoCorrectList(path.c_str());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(Options(list), 0);
        EXPECT_EQ(RecListGetCount(AutoCorrectPairs(list)), 0);
        EXPECT_STREQ(AutoCorrectDirectory(list), "C:\\");
        // Must hold before the first box is read below.
        ASSERT_EQ(boxes.boxes().size(), 1u);
        EXPECT_EQ(boxes.boxes()[0].text, install_.resources().String(IDS_ACORRECT_NO_DIR));
        EXPECT_EQ(boxes.boxes()[0].caption, install_.resources().String(IDS_ACORRECT_NO_DIR_CAPTION));
        EXPECT_EQ(boxes.boxes()[0].style, UINT(MB_OK | MB_ICONEXCLAMATION | MB_TASKMODAL));
        FreeAutoCorrectList(list);
    }
}

}  // namespace
