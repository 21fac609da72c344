// The font-matching table file, face lists and the resolution of requested faces. Table
// files written here are read again by fmaptable_check.py, a struct reader of the format.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/fonts/fmap.h"
#include "graphics/fonts/tests/fmtestdata.h"
#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"

namespace {

::testing::Environment *const g_env = ::testing::AddGlobalTestEnvironment(new fmaptest::Environment);

std::string Path(const char *name) { return fmtest::WorkFile(name); }

// A file that cannot be opened gives the same empty vector as an empty file, so a test that
// compares contents has to check first that its reference bytes are not empty.
std::vector<uint8_t> ReadBytes(const std::string &path) {
    std::vector<uint8_t> bytes;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) return bytes;
    // The character is held in an int because fgetc returns 0xFF as 255 and EOF as a negative
    // value; in a char type the two could not be told apart, and table files do hold 0xFF bytes.
    for (int c; (c = std::fgetc(f)) != EOF;) bytes.push_back(static_cast<uint8_t>(c));
    std::fclose(f);
    return bytes;
}

// ASSERT_NE returns from this helper only. The calling test goes on after a failed open, with the
// failure recorded.
void WriteBytes(const std::string &path, const std::vector<uint8_t> &bytes) {
    FILE *f = std::fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

bool Exists(const std::string &path) { return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// A face list of the names, each with its index + 100 as caller value.
ChunkList *Faces(FMapHandle c, const std::vector<const char *> &names, const uint8_t *panose = nullptr) {
    // The list starts as null and the first FMapAddEntry makes it. The caller owns the result and
    // gives it back with FMapFreeList.
    ChunkList *list = nullptr;
    for (size_t i = 0; i < names.size(); ++i) {
        const uint32_t value = static_cast<uint32_t>(i + 100);
        // The arguments are pairs of a tag and a pointer, closed by FMAP_TAG_END. The value too is
        // passed by address, not as a number.
        const int r = panose ? FMapAddEntry(c, &list, FMAP_TAG_NAME, names[i], FMAP_TAG_PANOSE, panose,
                                            FMAP_TAG_VALUE, &value, FMAP_TAG_END)
                             : FMapAddEntry(c, &list, FMAP_TAG_NAME, names[i], FMAP_TAG_VALUE, &value, FMAP_TAG_END);
        EXPECT_EQ(r, FMAP_OK) << names[i];
    }
    return list;
}

TEST(Table, CreatedFromDefaultsAndWrittenOnlyAfterAChange) {
    const std::string path = Path("created.tbl");
    // A table left by an earlier run would be loaded instead, and the open would not go through
    // the creation from defaults.
    DeleteFileA(path.c_str());
    FMapHandle c = nullptr;
    ASSERT_EQ(FMapOpen(&c, path.c_str()), FMAP_OK);
    EXPECT_TRUE(Exists(path)) << "a missing table is written at once";
    EXPECT_EQ(FMapIsEnabled(c), 1);
    EXPECT_EQ(FMapClose(c, 0), FMAP_OK);
    // Copy kept for the struct reader; the original is used on.
    CopyFileA(path.c_str(), Path("created_copy.tbl").c_str(), FALSE);

    ASSERT_EQ(FMapOpen(&c, path.c_str()), FMAP_OK);
    // Deleted while the context is open, so that the presence of the file after the close can only
    // come from a save made by the close.
    DeleteFileA(path.c_str());
    EXPECT_EQ(FMapClose(c, FMAP_SAVE_IF_MODIFIED), FMAP_OK);
    EXPECT_FALSE(Exists(path)) << "nothing changed: mode 17 does not write";

    ASSERT_EQ(FMapOpen(&c, path.c_str()), FMAP_OK);
    // Blanks around both names are dropped, but the two blanks inside are kept: the next call is
    // refused under the trimmed name, and the request further down finds the record with both
    // inner blanks.
    EXPECT_TRUE(FMapAddSubstitution(c->table, "  Foo  Face,Regular ", "  Liberation Sans,Bold  ", 2));
    // The first name is the key. Another substitute for the same name is refused and does not
    // replace the record.
    EXPECT_FALSE(FMapAddSubstitution(c->table, "Foo  Face,Regular", "DejaVu Sans,Regular", 2)) << "second record";
    EXPECT_FALSE(FMapAddSubstitution(c->table, "   ", "DejaVu Sans,Regular", 2)) << "empty name";
    DeleteFileA(path.c_str());
    EXPECT_EQ(FMapClose(c, FMAP_SAVE_IF_MODIFIED), FMAP_OK);
    ASSERT_TRUE(Exists(path)) << "a change is written by mode 17";
    CopyFileA(path.c_str(), Path("edited.tbl").c_str(), FALSE);

    // Reopened, the new record resolves the name; the stored modified flag makes mode 17
    // write again.
    ASSERT_EQ(FMapOpen(&c, path.c_str()), FMAP_OK);
    // Faces numbers its entries from 100, so the substitute, second in this list, is the face with
    // value 101 that the result has to name as its match.
    ChunkList *available = Faces(c, {"DejaVu Sans,Regular", "Liberation Sans,Bold"});
    ChunkList *requests = Faces(c, {"Foo  Face,Regular"});
    // Starts at a value the call has no reason to leave, so the 0 expected below shows that
    // FMapResolve wrote it.
    int cancelled = 7;
    ChunkList *results = FMapResolve(c, available, requests, nullptr, 1, 2, &cancelled);
    ASSERT_NE(results, nullptr);
    EXPECT_EQ(cancelled, 0);
    char name[64] = "";
    int16_t kind = 0;
    uint32_t matched = 0;
    // Entry 0 is the only result, so there is no next index and the call returns -1. The name,
    // kind and matched value are filled in all the same.
    EXPECT_EQ(FMapGetEntry(c, results, 0, FMAP_TAG_NAME, name, FMAP_TAG_KIND, &kind, FMAP_TAG_MATCHED, &matched,
                           FMAP_TAG_END),
              -1);
    EXPECT_STREQ(name, "Liberation Sans,Bold");
    EXPECT_EQ(kind, FMAP_KIND_NAME);
    EXPECT_EQ(matched, 101u);
    FMapFreeList(c, results);
    FMapFreeList(c, available);
    FMapFreeList(c, requests);
    DeleteFileA(path.c_str());
    EXPECT_EQ(FMapClose(c, FMAP_SAVE_IF_MODIFIED), FMAP_OK);
    EXPECT_TRUE(Exists(path));
}

// A table deep in a folder tree is found under its whole path; a path too long for the
// system is refused rather than cut to another file's name.
TEST(Table, WholePathsAreKept) {
    std::string dir = Path("a-folder-whose-name-is-long-enough-to-matter");
    CreateDirectoryA(dir.c_str(), nullptr);
    // CreateDirectoryA makes one level at a time, hence the loop. Each step adds 27 characters, so
    // a shorter start ends between 200 and 226, and "\deep.tbl" brings the path to 235 at most,
    // below the MAX_PATH of 260.
    while (dir.size() < 200) {
        dir += "\\nested-folder-of-the-table";
        CreateDirectoryA(dir.c_str(), nullptr);
    }
    const std::string path = dir + "\\deep.tbl";
    ASSERT_LT(path.size(), static_cast<size_t>(MAX_PATH));
    DeleteFileA(path.c_str());
    FMapHandle c = nullptr;
    ASSERT_EQ(FMapOpen(&c, path.c_str()), FMAP_OK);
    EXPECT_TRUE(Exists(path)) << path;
    EXPECT_STREQ(c->table->path, path.c_str());
    EXPECT_TRUE(FMapAddSubstitution(c->table, "Deep Face,Regular", "DejaVu Sans,Regular", 2));
    // With the first file gone, only a save under the full stored path can bring it back; a
    // shortened path would write elsewhere and the check below would fail.
    DeleteFileA(path.c_str());
    EXPECT_EQ(FMapClose(c, FMAP_SAVE_IF_MODIFIED), FMAP_OK);
    EXPECT_TRUE(Exists(path)) << "saved under the same whole path";
    DeleteFileA(path.c_str());

    // The file name alone has MAX_PATH characters before its extension, so the path is too long
    // whatever the length of the folder.
    const std::string tooLong = dir + "\\" + std::string(MAX_PATH, 'x') + ".tbl";
    // A handle that is not null going in, so that the null below proves a failed open clears it.
    c = reinterpret_cast<FMapHandle>(1);
    EXPECT_EQ(FMapOpen(&c, tooLong.c_str()), FMAP_FAILED);
    EXPECT_EQ(c, nullptr);
}

TEST(Table, FailedSaveKeepsTheOldFile) {
    const std::string path = Path("keep.tbl");
    DeleteFileA(path.c_str());
    FMapHandle c = nullptr;
    ASSERT_EQ(FMapOpen(&c, path.c_str()), FMAP_OK);
    // The open has just written the defaults, so these are the bytes of a complete table. The
    // check for emptiness keeps the last comparison from passing on two failed reads.
    const std::vector<uint8_t> before = ReadBytes(path);
    ASSERT_FALSE(before.empty());
    ASSERT_TRUE(FMapAddSubstitution(c->table, "Lost Face", "DejaVu Sans,Regular", 2));
    // The new file cannot be made where the save writes it.
    const std::string blocker = path + ".new";
    // A folder that already has the name of the new file makes its creation fail, so the save
    // stops before the existing table is replaced.
    ASSERT_TRUE(CreateDirectoryA(blocker.c_str(), nullptr));
    EXPECT_EQ(FMapClose(c, FMAP_SAVE_ALWAYS), FMAP_WRITE_FAILED);
    // Left in place, the folder would make the CreateDirectoryA above fail in the next run.
    RemoveDirectoryA(blocker.c_str());
    EXPECT_EQ(ReadBytes(path), before) << "the user's table is still there, unchanged";
}

// Table bytes as the format lays them out, with one list's header fields to damage.
std::vector<uint8_t> GoodTable() {
    // The bytes come from a freshly created table, so the damage cases start from what the library
    // writes itself and not from a stored sample. EXPECT is used because ASSERT cannot leave a
    // function that returns a value.
    FMapHandle c = nullptr;
    const std::string path = Path("good.tbl");
    DeleteFileA(path.c_str());
    EXPECT_EQ(FMapOpen(&c, path.c_str()), FMAP_OK);
    FMapClose(c, 0);
    return ReadBytes(path);
}

// Low byte first: 0x1205 is stored as 05 12. Both at and at + 1 must lie inside the vector, since
// nothing is checked here.
void Put16(std::vector<uint8_t> &b, size_t at, uint16_t v) {
    b[at] = static_cast<uint8_t>(v);
    b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// The low half goes first, so 0x7FFFFFF0 becomes F0 FF FF 7F.
void Put32(std::vector<uint8_t> &b, size_t at, uint32_t v) {
    Put16(b, at, static_cast<uint16_t>(v));
    Put16(b, at + 2, static_cast<uint16_t>(v >> 16));
}

TEST(Table, DamagedFilesAreRefused) {
    const std::vector<uint8_t> good = GoodTable();
    ASSERT_GT(good.size(), 300u);
    const std::string path = Path("damaged.tbl");
    // The damages edit fields by fixed offsets: the substitution list's header is taken to start
    // at byte 200, with the record size at +8, used counts from +12 and allocated counts from +20.
    // The offset of the alias list is at byte 16 and that of the settings at byte 8. A change of
    // the format has to be followed here, or a case damages something other than what it names.
    struct Case {
        const char *what;
        void (*damage)(std::vector<uint8_t> &);
    } cases[] = {
        {"first word", [](std::vector<uint8_t> &b) { Put16(b, 0, 0x1205); }},
        {"short file", [](std::vector<uint8_t> &b) { b.resize(150); }},
        {"record size 130", [](std::vector<uint8_t> &b) { Put16(b, 200 + 8, 130); }},
        {"record size 128 in the substitution list", [](std::vector<uint8_t> &b) { Put16(b, 200 + 8, 128); }},
        {"used above allocated", [](std::vector<uint8_t> &b) { Put16(b, 200 + 12, static_cast<uint16_t>(b[200 + 20] + 1)); }},
        {"more than 1024 records",
         [](std::vector<uint8_t> &b) {
             // Four allocated counts of 300 add up to 1200 records, above the limit of 1024,
             // although no single count is.
             Put16(b, 200 + 10, 1024);
             for (int c = 0; c < 4; ++c) Put16(b, 200 + 20 + 2 * c, 300);
         }},
        {"allocated beyond the file", [](std::vector<uint8_t> &b) { Put16(b, 200 + 20, 250); }},
        {"alias list outside the file", [](std::vector<uint8_t> &b) { Put32(b, 16, 0x7FFFFFF0u); }},
        {"settings outside the file", [](std::vector<uint8_t> &b) { Put32(b, 8, static_cast<uint32_t>(b.size() - 10)); }},
    };
    // Each case damages its own copy of the good bytes, so a refusal is due to that one change and
    // not to what an earlier case left behind.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        WriteBytes(path, bytes);
        FMapTable *table = FMapTableLoad(path.c_str());
        EXPECT_EQ(table, nullptr);
        FMapTableFree(table);
    }
    // Opening a context on a damaged file replaces it by a new table from the defaults.
    std::vector<uint8_t> bytes = good;
    // The same record size was refused by FMapTableLoad in the loop above, so the open cannot
    // succeed by loading this file.
    Put16(bytes, 200 + 8, 130);
    WriteBytes(path, bytes);
    FMapHandle c = nullptr;
    ASSERT_EQ(FMapOpen(&c, path.c_str()), FMAP_OK);
    FMapClose(c, 0);
    // The replacement equals the good table byte for byte although the two files have different
    // names, so the written defaults must not depend on the path or on the time of writing.
    EXPECT_EQ(ReadBytes(path), good);

    // Mutations, each either loaded into lists that can be walked or refused: 100,000 in the
    // long run, their seeded start in the suite.
    const int rounds = testsupport::CampaignCases(500, 100000);
    // A fixed seed with plain remainders, not the library's distributions, gives the same rounds
    // everywhere, so a reported round number can be repeated. One more or one fewer draw in the
    // loop changes all the rounds that follow.
    std::mt19937 random(4812);
    for (int round = 0; round < rounds; ++round) {
        std::vector<uint8_t> m = good;
        const int edits = 1 + static_cast<int>(random() % 5);
        for (int e = 0; e < edits; ++e) {
            const size_t at = random() % 2 ? random() % 320 : random() % m.size();
            // One edit in three writes 0xFF, which tends to push counts and offsets far out of
            // range; plain random bytes would do so less often.
            m[at] = static_cast<uint8_t>(random() % 3 == 0 ? 0xFF : random());
        }
        // About one file in ten is also cut at a random length, which may be 0, so an empty file
        // is among the inputs.
        if (random() % 10 == 0) m.resize(random() % m.size());
        WriteBytes(path, m);
        FMapTable *table = FMapTableLoad(path.c_str());
        // Checked before the refused files are skipped, because a load that gives up halfway can
        // damage the heap just as one that succeeds.
        EXPECT_HEAPS_SOUND("round " << round);
        if (!table) continue;
        for (ChunkList *list : {table->substitutions, table->aliases})
            for (int i = 0; i < ChunkListCount(list); ++i) {
                const char *record = static_cast<const char *>(ChunkListAt(list, i));
                ASSERT_NE(record, nullptr) << "round " << round << " record " << i;
                // Either answer is right for a record of random bytes. The call is made only so
                // that the record is read, and the "|| true" drops its result.
                ASSERT_TRUE(FMapCheckSubstitution(table, record) || true);
            }
        FMapTableFree(table);
        EXPECT_HEAPS_SOUND("round " << round << " walked");
    }
}

TEST(Lists, EntriesAndLimits) {
    FMapHandle c = nullptr;
    ASSERT_EQ(FMapOpen(&c, Path("lists.tbl").c_str()), FMAP_OK);
    ChunkList *list = nullptr;
    // Without any tag before the end nothing is added, and no empty list is left behind for the
    // caller to free.
    EXPECT_EQ(FMapAddEntry(c, &list, FMAP_TAG_END), FMAP_NO_TAG);
    EXPECT_EQ(list, nullptr);
    ChunkList *faces = Faces(c, {"A", "B"});
    // The call frees the list and sets the caller's pointer to null, so a second pointer to the
    // same list must not be used after a bad tag.
    EXPECT_EQ(FMapAddEntry(c, &faces, FMAP_TAG_NAME, "C", 9, nullptr, FMAP_TAG_END), FMAP_BAD_TAG);
    EXPECT_EQ(faces, nullptr) << "the whole list goes with an unrecognised tag";
    EXPECT_EQ(FMapAddEntry(nullptr, &faces, FMAP_TAG_NAME, "C", FMAP_TAG_END), FMAP_FAILED);

    // A name without a number is looked up (any weight, any slant); the choice flag is set.
    faces = Faces(c, {"DejaVu Sans,Bold", "No Such Face"});
    uint8_t p[10];
    uint8_t choice = 0;
    uint32_t value = 0;
    // The return value is the index of the next entry, here 1, which lets a caller walk the list
    // until -1.
    EXPECT_EQ(FMapGetEntry(c, faces, 0, FMAP_TAG_PANOSE, p, FMAP_TAG_CHOICE, &choice, FMAP_TAG_VALUE, &value,
                           FMAP_TAG_END),
              1);
    EXPECT_EQ(fmaptest::Digits(p), "2 11 8 3 3 6 4 2 2 4");
    EXPECT_EQ(choice, 1);
    EXPECT_EQ(value, 100u);
    EXPECT_EQ(FMapGetEntry(c, faces, 1, FMAP_TAG_PANOSE, p, FMAP_TAG_END), -1) << "the last entry";
    EXPECT_EQ(fmaptest::Digits(p), "1 1 1 1 1 1 1 1 1 1") << "copied all the same";
    // An index past the end also gives -1, as the last entry does, so the return value alone does
    // not tell whether anything was copied.
    EXPECT_EQ(FMapGetEntry(c, faces, 2, FMAP_TAG_PANOSE, p, FMAP_TAG_END), -1);
    // Entry 0 has a successor, so this -1 comes from the unknown tag and not from the end of the
    // list.
    EXPECT_EQ(FMapGetEntry(c, faces, 0, 77, p, FMAP_TAG_END), -1);
    FMapFreeList(c, faces);

    // Grown two records at a time from a first allocation of one: stops at 1023.
    ChunkList *big = ChunkListInit(CHUNK_FACES, sizeof(FMapEntry), 1, 512);
    FMapEntry e = {};
    int added = 0;
    while (ChunkListAppend(big, &e) >= 0) ++added;
    // One record and then 511 steps of two make 1 + 2 * 511 = 1023. The valid indices are
    // therefore 0 to 1022, as the two lookups below check at the edge.
    EXPECT_EQ(added, 1023);
    EXPECT_EQ(ChunkListCount(big), 1023);
    EXPECT_NE(ChunkListAt(big, 1022), nullptr);
    EXPECT_EQ(ChunkListAt(big, 1023), nullptr);
    ChunkListFree(big);

    uint8_t out[10];
    // Without an output buffer the call only reports the 10 bytes needed. With one it fills them,
    // and a null source gives the number of an unknown face.
    EXPECT_EQ(FMapGetPanose(c, 2, nullptr, nullptr), 10);
    EXPECT_EQ(FMapGetPanose(c, 3, nullptr, out), 0);
    EXPECT_EQ(FMapGetPanose(c, 2, nullptr, out), 10);
    EXPECT_EQ(fmaptest::Digits(out), "1 1 1 1 1 1 1 1 1 1");
    FMapClose(c, 0);
}

TEST(Resolve, OrderOfTheSteps) {
    const std::string path = Path("resolve.tbl");
    // A table kept from an earlier run could already hold the Ghost record, and adding it a second
    // time would be refused.
    DeleteFileA(path.c_str());
    FMapHandle c = nullptr;
    ASSERT_EQ(FMapOpen(&c, path.c_str()), FMAP_OK);
    ASSERT_TRUE(FMapAddSubstitution(c->table, "Ghost,Regular", "Not Installed,Regular", 2));
    // Zeroed first, so the name left unset in the second alias is an empty string and not stray
    // bytes.
    FMapAlias alias = {};
    std::strcpy(alias.first, "Old Serif");
    std::strcpy(alias.second, "DejaVu Serif,Regular");
    ASSERT_GE(ChunkListAppend(c->table->aliases, &alias), 0);
    FMapAlias broken = {};
    std::strcpy(broken.first, "Broken");  // and no second name
    ASSERT_GE(ChunkListAppend(c->table->aliases, &broken), 0);

    ChunkList *available =
        Faces(c, {"DejaVu Serif,Regular", "DejaVu Sans,Regular", "Liberation Mono,Regular", "DejaVu Sans,Bold"});
    // These are the digits of DejaVu Sans Bold, as the list test reads them. Given with Ghost,
    // they lead the search by number to the fourth face, value 103, once the substitute turns out
    // not to be available.
    const uint8_t sansBold[10] = {2, 11, 8, 3, 3, 6, 4, 2, 2, 4};
    ChunkList *requests = nullptr;
    const char *names[] = {"DejaVu Serif,Regular", "dejavu serif,regular", "Ghost,Regular", "Unknown Face",
                           "Old Serif", "Broken"};
    for (int i = 0; i < 6; ++i) {
        const uint32_t value = static_cast<uint32_t>(i);
        if (i == 2)
            FMapAddEntry(c, &requests, FMAP_TAG_NAME, names[i], FMAP_TAG_PANOSE, sansBold, FMAP_TAG_VALUE, &value,
                         FMAP_TAG_END);
        else
            FMapAddEntry(c, &requests, FMAP_TAG_NAME, names[i], FMAP_TAG_VALUE, &value, FMAP_TAG_END);
    }
    ChunkList *results = FMapResolve(c, available, requests, nullptr, 1, 2, nullptr);
    ASSERT_NE(results, nullptr);
    struct Want {
        const char *name;
        int kind;
        uint32_t matched;
        uint32_t flags;
    } want[] = {
        {"DejaVu Serif,Regular", FMAP_KIND_NAME, 100, FMAP_CHOICE},       // exact
        {"DejaVu Serif,Regular", FMAP_KIND_PANOSE, 100, FMAP_CHOICE},     // letter case: nearest number
        {"DejaVu Sans,Bold", FMAP_KIND_PANOSE, 103, FMAP_CHOICE},         // substitute missing: by number
        {"DejaVu Sans,Regular", FMAP_KIND_TABLE_DEFAULT, 101, FMAP_CHOICE | FMAP_TABLE_DEFAULT},
        {"DejaVu Serif,Regular", FMAP_KIND_NAME, 100, FMAP_CHOICE},       // through the alias
        {"DejaVu Sans,Regular", FMAP_KIND_TABLE_DEFAULT, 101, FMAP_CHOICE | FMAP_TABLE_DEFAULT},
    };
    // matchedValue comes from the chosen face and callerValue from the request. Result i must
    // carry request i's own value, so the results keep the order of the requests.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(names[i]);
        const FMapEntry *r = static_cast<const FMapEntry *>(ChunkListAt(results, i));
        ASSERT_NE(r, nullptr);
        EXPECT_STREQ(r->name, want[i].name);
        EXPECT_EQ(r->matchKind, want[i].kind);
        EXPECT_EQ(r->matchedValue, want[i].matched);
        EXPECT_EQ(r->flags, want[i].flags);
        EXPECT_EQ(r->callerValue, static_cast<uint32_t>(i));
    }
    // Read from the requests because the result already carries the name of the default face, so a
    // wrong renaming would not show there.
    const FMapEntry *broken5 = static_cast<const FMapEntry *>(ChunkListAt(requests, 5));
    EXPECT_STREQ(broken5->name, "Broken") << "a record without its other name renames nothing";
    FMapFreeList(c, results);

    // Without the table default face among the faces: the system default face, no value.
    ChunkList *few = Faces(c, {"Liberation Mono,Regular"});
    ChunkList *one = Faces(c, {"Unknown Face"});
    results = FMapResolve(c, few, one, nullptr, 2, 2, nullptr);
    ASSERT_NE(results, nullptr);
    const FMapEntry *r = static_cast<const FMapEntry *>(ChunkListAt(results, 0));
    EXPECT_STREQ(r->name, FMapSystemDefault()->name);
    // The kind is the same as for an exact match by name. Only FMAP_SYSTEM_DEFAULT in the flags
    // and the matched value 0xFFFFFFFF tell that no listed face was chosen.
    EXPECT_EQ(r->matchKind, FMAP_KIND_NAME);
    EXPECT_EQ(r->matchedValue, 0xFFFFFFFFu);
    EXPECT_EQ(r->flags, FMAP_CHOICE | FMAP_SYSTEM_DEFAULT);
    FMapFreeList(c, results);

    // Made directly, since FMapAddEntry leaves no list without an entry. An empty list on either
    // side gives null instead of a list of defaults.
    ChunkList *empty = ChunkListInit(CHUNK_FACES, sizeof(FMapEntry), 1, 512);
    EXPECT_EQ(FMapResolve(c, few, empty, nullptr, 1, 2, nullptr), nullptr);
    EXPECT_EQ(FMapResolve(c, empty, one, nullptr, 1, 2, nullptr), nullptr);
    ChunkListFree(empty);
    for (ChunkList *l : {available, requests, few, one}) FMapFreeList(c, l);
    FMapClose(c, 0);
}

}  // namespace
