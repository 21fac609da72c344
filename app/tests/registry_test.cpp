// The overlay registry, its catalogue file and the index files, with the pointer
// array and string pool they stand on. The index files come from an independent
// dBASE writer (fixtures/dbfwriter.py, run by ctest before this program); what is
// loaded from each is written to loaded.txt for the dbfread comparison that runs
// after it (fixtures/registry_dbfcheck.py).
#include "app/registry.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "app/apparray.h"
#include "app/tests/apptestenv.h"
#include "base/base.h"
#include "app/datatable.h"
#include "testsupport/msgboxes.h"
#include "resources/resource.h"
#include "app/strpool.h"

namespace {

// Any failure to read the attributes counts as missing, and a folder counts as existing too.
bool FileExists(const std::string &path) {
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

/* ---- Pointer array --------------------------------------------------------------- */

struct Counted {
    // The counter belongs to the caller and must outlive the object, since the destructor writes
    // through this pointer.
    explicit Counted(int *deaths) : deaths_(deaths) {}
    // Must stay virtual: the owning array holds Counted pointers, and deleting a CountedChild
    // through one would otherwise be undefined and leave childDeaths untouched.
    virtual ~Counted() { ++*deaths_; }
    int *deaths_;
};
struct CountedChild : Counted {
    CountedChild(int *deaths, int *childDeaths) : Counted(deaths), childDeaths_(childDeaths) {}
    // The base destructor runs after this one, so one dying child raises both counters.
    ~CountedChild() override { ++*childDeaths_; }
    int *childDeaths_;
};

// The initial size is kept until it is full; after that each Add makes room for just one more.
// Starting from 2, the capacities after five adds are 2, 2, 3, 4, 5.
TEST(AppPtrArray, GrowsToExactlyTheNeededSize) {
    CAppPtrArray<int> a(2);
    int v[5] = {0, 1, 2, 3, 4};
    EXPECT_EQ(a.GetCapacity(), 2);
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(a.Add(&v[i]), i);
        EXPECT_EQ(a.GetCapacity(), i < 2 ? 2 : i + 1) << "after adding " << i;
    }
    // The list is now 4, 0, 1, 2, 3, 4, so index 3 holds v[2] and its removal closes the gap.
    a.InsertAt(0, &v[4]);
    a.RemoveAt(3);  // v[2]
    const int want[] = {4, 0, 1, 3, 4};
    ASSERT_EQ(a.GetCount(), 5);
    for (int i = 0; i < 5; ++i) EXPECT_EQ(*a.GetAt(i), want[i]) << i;
    // Out of range: nothing outside the block is read or written.
    EXPECT_EQ(a.GetAt(-1), nullptr);
    EXPECT_EQ(a.GetAt(5), nullptr);
    // An out-of-range subscript still yields something that can be assigned to, but the value is
    // not kept: the count stays 5 and the next out-of-range read gives null.
    a[7] = &v[0];
    EXPECT_EQ(a.GetCount(), 5);
    EXPECT_EQ(a[9], nullptr);
    a.RemoveAt(5);
    a.RemoveAt(-1);
    EXPECT_EQ(a.GetCount(), 5);
    a.InsertAt(99, &v[2]);  // clamped to the end
    EXPECT_EQ(a.GetAt(5), &v[2]);
    EXPECT_EQ(a.Find(&v[3]), 3);
    // The search starts at index 1, so it passes over the copy of &v[4] at index 0 and finds the
    // one at 4.
    EXPECT_EQ(a.Find(&v[4], 1), 4);
}

// An owning array deletes what it still holds when it is destroyed, while RemoveAt hands the
// element back to the caller. A borrowing array deletes nothing, neither in RemoveAll nor at its
// end.
TEST(AppPtrArray, OwningArrayDeletesThroughTheVirtualDestructor) {
    int deaths = 0, childDeaths = 0;
    {
        CAppPtrArray<Counted> owning(0, true);
        owning.Add(new Counted(&deaths));
        owning.Add(new CountedChild(&deaths, &childDeaths));
        // A null element is allowed and must not upset the deletion at the end of the block.
        owning.Add(nullptr);
        Counted *kept = new Counted(&deaths);
        owning.Add(kept);
        owning.RemoveAt(3);  // taken out, not deleted
        EXPECT_EQ(deaths, 0);
        delete kept;
        EXPECT_EQ(deaths, 1);
    }
    // One death from kept, one from the plain element and one from the child's base part make 3.
    EXPECT_EQ(deaths, 3);
    EXPECT_EQ(childDeaths, 1);

    deaths = 0;
    // Lives on the stack, so a delete by the array would be an error. It dies after the last
    // check, and deaths, declared earlier, is still there for its destructor to count.
    Counted a(&deaths);
    {
        CAppPtrArray<Counted> borrowing(1, false);
        borrowing.Add(&a);
        borrowing.RemoveAll();
        borrowing.Add(&a);
    }
    EXPECT_EQ(deaths, 0);
}

/* ---- String pool ----------------------------------------------------------------- */

TEST(StringPool, CopiesEveryTextWholeWhateverItsLength) {
    // The lengths lie on both sides of the 2000-byte block: 1999 characters and a terminator fill
    // one, 2000 no longer fit, and 70000 is far beyond it. Short texts follow the oversize ones to
    // show that normal filling goes on afterwards.
    CStringPool pool;
    struct Case {
        const char *label;
        size_t length;
    } cases[] = {{"empty", 0},        {"short", 5},          {"fills a block", 1999}, {"one too many", 2000},
                 {"oversize", 5000},  {"after oversize", 3}, {"huge", 70000},         {"short again", 12},
                 {"near full", 1990}, {"rest", 30}};
    std::vector<std::string> texts;
    // These pointers are held across all later calls to Add, so the pool may add blocks but must
    // not move those it has.
    std::vector<const char *> copies;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Each case gets its own letter, a to j, so a text overwritten by another case shows up in
        // the final comparison.
        std::string text(c.length, 'a' + static_cast<char>(texts.size()));
        const char *copy = pool.Add(text.c_str());
        ASSERT_NE(copy, nullptr);
        EXPECT_NE(copy, text.c_str());
        EXPECT_EQ(std::string(copy), text);
        texts.push_back(text);
        copies.push_back(copy);
    }
    // Nothing later overwrote anything earlier.
    for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(std::string(copies[i]), texts[i]) << cases[i].label;
    // Not shared: the same text twice is stored twice.
    const char *x1 = pool.Add("same");
    const char *x2 = pool.Add("same");
    EXPECT_NE(x1, x2);
    EXPECT_STREQ(pool.Add(nullptr), "");
    // With a length given, only that many characters are taken and a terminator is added.
    EXPECT_STREQ(pool.Add("abcdef", 3), "abc");
}

TEST(StringPool, MovesToTheNextBlockOnlyWhenTheTextWouldNotFit) {
    CStringPool pool;
    // Block 0 starts with its empty text, so 1998 bytes and a terminator fill it.
    std::string first(1997, 'x');
    // Takes 1997 characters and a terminator, so with the empty text 1 + 1998 = 1999 of the 2000
    // bytes are used.
    const char *a = pool.Add(first.c_str());
    EXPECT_EQ(pool.GetBlockCount(), 1);
    const char *b = pool.Add("y");  // 1 + 1998 + 2 = 2001 bytes would not fit
    EXPECT_EQ(pool.GetBlockCount(), 2);
    // The terminator of the first text is the last used byte of block 0 and must survive the move
    // to block 1.
    EXPECT_EQ(a[1997], '\0');
    EXPECT_STREQ(b, "y");
    std::string last(1997, 'z');  // 2 + 1998 = 2000: fits exactly
    // Only block 0 carries the leading empty text. Block 1 starts with "y", which is why exactly
    // 1998 bytes are left here.
    pool.Add(last.c_str());
    EXPECT_EQ(pool.GetBlockCount(), 2);

    pool.Reset();
    // Reset keeps one block, whereas Clear below gives up all of them; the pool can be used again
    // after either.
    EXPECT_EQ(pool.GetBlockCount(), 1);
    EXPECT_STREQ(pool.Add("again"), "again");
    pool.Clear();
    EXPECT_EQ(pool.GetBlockCount(), 0);
    EXPECT_STREQ(pool.Add("after clear"), "after clear");
}

/* ---- Registry and index files ------------------------------------------------------ */

// The test's own configuration folder; the catalogue is the settings file in it.
class RegistryTest : public apptest::ConfigFolderTest {
protected:
    void SetUp() override {
        ConfigFolderTest::SetUp();
        // A failed ASSERT in the base SetUp returns only from that function, so it has to be
        // checked here before going on.
        if (HasFatalFailure()) return;
        // The index cache is shared by all domains and outlives any one test, so it is emptied
        // before and after each.
        CRegistryDomain::FlushIndexCache();
    }
    void TearDown() override {
        CRegistryDomain::FlushIndexCache();
        ConfigFolderTest::TearDown();
    }
    std::string Fixture(const char *name) {
        std::string path = work_ + "\\dbf\\" + name;
        // EXPECT rather than ASSERT, because googletest's fatal checks can only be used in
        // functions returning void.
        EXPECT_TRUE(FileExists(path)) << path << " is missing: ctest's registry_dbffixtures step writes it";
        return path;
    }
    // A domain whose index n is the given fixture.
    CRegistryDomain *DomainWithIndex(COverlayRegistry &reg, const char *domain, int n, const char *fixture) {
        // Only the catalogue entry is written here. The file is not read until the domain is first
        // asked for something from the index, so a test can still change the entry after this
        // call.
        Write(domain, ("Index" + std::to_string(n)).c_str(), Fixture(fixture));
        return reg.FindDomain(domain);
    }
};

TEST_F(RegistryTest, CataloguePathIsTheConfigurationDirectoryAndTheSettingsFile) {
    // Compared without regard to case, as Windows paths are.
    EXPECT_EQ(lstrcmpiA(AppCataloguePath(), settingsFile_.c_str()), 0) << (const char *)AppCataloguePath();
    COverlayRegistry reg;
    EXPECT_EQ(reg.Load(), 0);
    EXPECT_EQ(lstrcmpiA(reg.m_cataloguePath, settingsFile_.c_str()), 0);
    // The keys the registry reads are the ones the domain manager writes.
    EXPECT_STREQ(LoadStr(IDS_CAT_DOMAIN_COUNT), "Domains");
    EXPECT_STREQ(LoadStr(IDS_CAT_DOMAIN_KEY), "Domain");
}

// A configuration folder deeper than sixty characters: the catalogue is still its own
// file, so the domains it lists are found.
TEST_F(RegistryTest, ADeepConfigurationFolderStillNamesItsCatalogue) {
    const std::string deep = work_ + "\\a configuration folder further down than sixty characters";
    ASSERT_GT(deep.size(), 80u);
    ASSERT_TRUE(apptest::MakeConfigFolder(deep)) << deep;
    ASSERT_TRUE(apptest::NameConfigFolder(HKEY_LOCAL_MACHINE, apptest::kProductKey, deep));
    // The reset follows the change of the registry value, so that the path is worked out again
    // from the new folder. The fixture's settingsFile_ has to move as well, since the checks below
    // compare against it.
    CfgResetForTest();
    settingsFile_ = deep + "\\" + LoadStr(IDS_APP_SETTINGS_FILE);
    WriteDomainList({"World"}, 1);
    EXPECT_EQ(lstrcmpiA(AppCataloguePath(), settingsFile_.c_str()), 0) << (const char *)AppCataloguePath();
    COverlayRegistry reg;
    EXPECT_EQ(reg.Load(), 1);
    EXPECT_EQ(lstrcmpiA(reg.m_cataloguePath, settingsFile_.c_str()), 0) << reg.m_cataloguePath;
}

// Both the count and the keys limit what is loaded: keys beyond the count are ignored, and missing
// or empty keys within it are skipped without leaving a gap. Load returns the number of domains
// made, so a count of 3 with an empty second key gives 2.
TEST_F(RegistryTest, LoadReadsTheListSection) {
    const std::string longName(100, 'L');
    struct Case {
        const char *label;
        std::vector<std::string> names;
        int count;
        std::vector<std::string> want;
    } cases[] = {
        {"no catalogue", {}, -1, {}},
        {"three domains", {"World", "US States", "US Counties"}, 3, {"World", "US States", "US Counties"}},
        {"second key empty", {"World", "", "US Counties"}, 3, {"World", "US Counties"}},
        {"count below the keys", {"A", "B", "C"}, 2, {"A", "B"}},
        {"count above the keys", {"A"}, 3, {"A"}},
        {"count missing", {"A", "B"}, 0, {}},
        {"long name cut to 79", {longName}, 1, {longName.substr(0, 79)}},
        {"names kept exactly", {"world", "World "}, 2, {"world", "World"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.label);
        // Keys left from the case before would spoil the next one: the third name of "three
        // domains" would otherwise still be there for "count above the keys".
        DeleteFileA(settingsFile_.c_str());
        // A count of -1 stands for having no catalogue file at all.
        if (c.count >= 0) WriteDomainList(c.names, c.count);
        COverlayRegistry reg;
        EXPECT_EQ(reg.Load(), static_cast<int>(c.want.size()));
        ASSERT_EQ(reg.GetCount(), static_cast<int>(c.want.size()));
        for (int i = 0; i < reg.GetCount(); ++i) EXPECT_EQ(reg.GetAt(i)->GetName(), c.want[i]) << i;
    }
}

TEST_F(RegistryTest, LoadAppendsAndFindDomainAddsOnce) {
    WriteDomainList({"World", "US States"}, 2);
    COverlayRegistry reg;
    reg.Load();
    reg.Load();  // appends again, names not checked
    ASSERT_EQ(reg.GetCount(), 4);
    EXPECT_STREQ(reg.GetAt(2)->GetName(), "World");
    // With "World" now at 0 and 2, the first one is returned.
    EXPECT_EQ(reg.FindDomain("World"), reg.GetAt(0));
    EXPECT_EQ(reg.LookupDomain("world"), nullptr);  // exact, case-sensitive

    std::string name = "New Domain";
    CRegistryDomain *made = reg.FindDomain(name.c_str());
    ASSERT_NE(made, nullptr);
    // Going from 4 to 5 also shows that the failed LookupDomain above added nothing; only
    // FindDomain creates a domain.
    EXPECT_EQ(reg.GetCount(), 5);
    name[0] = 'X';  // the registry keeps its own copy
    EXPECT_STREQ(made->GetName(), "New Domain");
    EXPECT_EQ(reg.FindDomain("New Domain"), made);
    EXPECT_EQ(reg.GetCount(), 5);
    EXPECT_EQ(reg.IndexOf(made), 4);
    EXPECT_EQ(reg.FindDomain(nullptr), nullptr);
}

TEST_F(RegistryTest, IndexFileEdgeCases) {
    COverlayRegistry reg;
    // Entries are numbered from 1 and deleted records take no number, so ITALY is entry 2 although
    // it is the third record. Field 1 is the name and field 2 the key.
    CRegistryDomain *basic = DomainWithIndex(reg, "Basic", 1, "basic.db1");
    // Three records, the second deleted.
    EXPECT_EQ(basic->GetIndexCount(1), 2);
    EXPECT_STREQ(basic->GetIndexEntry(1, 1, 1), "FRANCE");
    EXPECT_STREQ(basic->GetIndexEntry(1, 1, 2), "FR");
    EXPECT_STREQ(basic->GetIndexEntry(1, 2, 1), "ITALY");
    EXPECT_STREQ(basic->GetIndexEntry(1, 2, 2), "IT");
    EXPECT_EQ(basic->LookupIndex1("germany"), nullptr);
    // Entries outside the table, and other fields.
    for (int i : {-1, 0, 3, 70000}) EXPECT_EQ(basic->GetIndexEntry(1, i, 1), nullptr) << i;
    EXPECT_EQ(basic->GetIndexEntry(1, 1, 0), nullptr);
    EXPECT_EQ(basic->GetIndexEntry(1, 1, 3), nullptr);

    CRegistryDomain *lookup = DomainWithIndex(reg, "Lookup", 1, "lookup.db1");
    // Blanks at the end of a stored name are dropped but those of the search key are not, so
    // "Spain" matches and "Spain " does not. Case folding covers A to Z only: the bytes D4 and F4
    // stay different, although they are one letter in two cases in the Windows Western code page.
    struct Case {
        const char *key;
        const char *want;
    } lookups[] = {
        {"united kingdom", "GB"},       // case of A to Z ignored
        {"UNITED KINGDOM", "GB"},       //
        {"Spain", "ES"},                // stored with trailing blanks; the first match wins
        {"SPAIN", "ES"},                //
        {"sPaIn", "ES"},                // not the later sPaIN's
        {"Spain ", nullptr},            // the key keeps its blanks
        {"", "XX"},                     // an all-blank name is empty
        {"C\xd4TE D'IVOIRE", "CI"},     //
        {"c\xf4te d'ivoire", nullptr},  // only A to Z fold
        {"UNITED", nullptr},            //
        {nullptr, nullptr},
    };
    for (const Case &c : lookups) {
        SCOPED_TRACE(c.key ? c.key : "(null)");
        const char *got = lookup->LookupIndex(c.key, 1);
        if (c.want == nullptr)
            EXPECT_EQ(got, nullptr);
        else
            EXPECT_STREQ(got, c.want);
    }

    // Everything after the first field is taken as one text: blanks at its start and between
    // fields stay, and those at its end go. An empty field therefore still holds its place, as the
    // six blanks before Z show.
    CRegistryDomain *two = DomainWithIndex(reg, "Two", 2, "twofields.db2");
    EXPECT_STREQ(two->LookupIndex("ALPHA", 2), "AB    X1");  // blanks between fields kept
    EXPECT_STREQ(two->LookupIndex("BETA", 2), "CD");
    EXPECT_STREQ(two->LookupIndex("GAMMA", 2), "      Z");
}

TEST_F(RegistryTest, MoreThanSixteenBitsOfRecordsAreAllTaken) {
    COverlayRegistry reg;
    CRegistryDomain *big = DomainWithIndex(reg, "Big", 1, "big.db1");
    // Held in 16 bits, this count would come out as 70000 - 65536 = 4464, and record 65536 below
    // would be confused with record 0.
    ASSERT_EQ(big->GetIndexCount(1), 70000);
    EXPECT_STREQ(big->GetIndexEntry(1, 70000, 1), "R69999");
    EXPECT_STREQ(big->LookupIndex1("r65536"), "65536");
}

TEST_F(RegistryTest, ShortTablesEndMarksAndOtherFlags) {
    COverlayRegistry reg;
    struct Case {
        const char *fixture;
        std::vector<std::string> names;
    } cases[] = {
        {"truncated.db1", {"N0", "N1", "N2", "N3"}},  // the header promises ten
        {"endmark.db1", {"ONE", "TWO"}},
        {"oddflag.db1", {"A", "C"}},
        {"empty.db1", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        CRegistryDomain *d = DomainWithIndex(reg, c.fixture, 1, c.fixture);
        // Loading succeeds even for a table without records; the return value tells whether the
        // file was accepted, not whether it has entries.
        ASSERT_EQ(d->LoadIndexFile(1), 1) << CRegistryDomain::GetLastIndexError();
        // Has to be fatal: an entry past the end is a null pointer, which must not be compared
        // with a std::string below.
        ASSERT_EQ(d->GetIndexCount(1), static_cast<int>(c.names.size()));
        for (size_t i = 0; i < c.names.size(); ++i)
            EXPECT_EQ(d->GetIndexEntry(1, static_cast<int>(i + 1), 1), c.names[i]);
    }
}

// A refused file is reported through the return value and the last error text, never by a message
// box, and whatever was cached before stays in place.
TEST_F(RegistryTest, DamagedIndexFilesAreRefusedAndTheCacheKept) {
    testsupport::MessageBoxRecorder boxes;
    COverlayRegistry reg;
    CRegistryDomain *good = DomainWithIndex(reg, "Good", 1, "basic.db1");
    const char *damaged[] = {"reclen_short.db1", "reclen_zero.db1", "hdrlen_big.db1", "hdrlen_small.db1",
                             "field_zero.db1",   "nofields.db1",    "short.db1"};
    for (const char *fixture : damaged) {
        SCOPED_TRACE(fixture);
        // On the first round this loads basic.db1 into the cache, which the refused load below
        // must not disturb.
        ASSERT_EQ(good->GetIndexCount(1), 2);
        CRegistryDomain *bad = DomainWithIndex(reg, fixture, 1, fixture);
        EXPECT_EQ(bad->LoadIndexFile(1), 0);
        // Copied at once, because the error text is shared by all domains and the calls below may
        // try to load again.
        std::string error = CRegistryDomain::GetLastIndexError();
        EXPECT_NE(error.find("damaged"), std::string::npos) << error;
        EXPECT_NE(error.find(fixture), std::string::npos) << error;
        // The cache still holds the good domain's two entries here; they must not be returned for
        // another domain.
        EXPECT_EQ(bad->GetIndexCount(1), 0);
        EXPECT_EQ(bad->LookupIndex1("FRANCE"), nullptr);
        EXPECT_EQ(bad->GetIndexEntry(1, 1, 1), nullptr);
        // The good domain's file is still the cache's: no reload is needed, so a
        // catalogue that no longer names it does not matter.
        Write("Good", "Index1", work_ + "\\dbf\\absent.db1");
        EXPECT_STREQ(good->GetIndexEntry(1, 2, 1), "ITALY");
        Write("Good", "Index1", Fixture("basic.db1"));
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

TEST_F(RegistryTest, MissingEntriesAndFilesLeaveTheCache) {
    COverlayRegistry reg;
    CRegistryDomain *good = DomainWithIndex(reg, "Good", 1, "basic.db1");
    // This domain has no Index1 entry at all, while the next one has an entry naming a file that
    // does not exist. Both must behave the same.
    CRegistryDomain *none = reg.FindDomain("No Index");
    CRegistryDomain *absent = DomainWithIndex(reg, "Absent", 1, "basic.db1");
    Write("Absent", "Index1", work_ + "\\dbf\\absent.db1");
    ASSERT_EQ(good->GetIndexCount(1), 2);
    for (CRegistryDomain *d : {none, absent}) {
        SCOPED_TRACE(d->GetName());
        EXPECT_EQ(d->LoadIndexFile(1), 0);
        EXPECT_EQ(d->LookupIndex1("FRANCE"), nullptr);
        EXPECT_EQ(d->GetIndexCount(1), 0);
        EXPECT_EQ(d->GetIndexEntry(1, 1, 1), nullptr);
        CDataTable table;
        table.AddRow("FRANCE", "1", "");
        EXPECT_EQ(d->FindTableRow(&table, 0), -1);
        // Even though FRANCE cannot be matched here, no row is reported: without an index, both
        // searches give -1.
        EXPECT_EQ(d->FindTableRow(&table, 1), -1);
        const char *key = d->GetRowRegionKey(&table, 0);
        // Without an index the key is an empty text and not null. With an index loaded, null means
        // that the name was not found.
        ASSERT_NE(key, nullptr);
        EXPECT_STREQ(key, "");
    }
    Write("Good", "Index1", "");
    // Good's entry is now empty, so this can only be answered from the cache that the failed loads
    // left alone.
    EXPECT_STREQ(good->GetIndexEntry(1, 1, 1), "FRANCE");
    EXPECT_EQ(good->GetIndexCount(2), 0);  // no Index2 either
}

// The cache holds one index file at a time, identified by domain and index number. A changed
// catalogue entry is noticed only when another load has pushed the old file out.
TEST_F(RegistryTest, AlternatingDomainsReloadEachTime) {
    COverlayRegistry reg;
    CRegistryDomain *a = DomainWithIndex(reg, "A", 1, "basic.db1");
    CRegistryDomain *b = DomainWithIndex(reg, "B", 1, "lookup.db1");
    EXPECT_STREQ(a->LookupIndex1("france"), "FR");
    // A's entry now names another file: A's cache entry stays until it is reloaded.
    Write("A", "Index1", Fixture("oddflag.db1"));
    EXPECT_STREQ(a->LookupIndex1("france"), "FR");
    // Loading B's file pushes A's out, so the next question to A reads its changed entry.
    EXPECT_STREQ(b->LookupIndex1("spain"), "ES");
    EXPECT_EQ(a->LookupIndex1("france"), nullptr);  // reloaded from the new file
    EXPECT_STREQ(a->LookupIndex1("c"), "3");
    // Index 2 of the same domain is another cache entry.
    Write("A", "Index2", Fixture("twofields.db2"));
    EXPECT_STREQ(a->LookupIndex("beta", 2), "CD");
    // Index 2 has taken the place of index 1, so this loads index 1 again and must not search the
    // names of index 2.
    EXPECT_EQ(a->LookupIndex1("beta"), nullptr);
    // A text handed out stays readable across the next load.
    const char *key = a->LookupIndex1("a");
    ASSERT_NE(key, nullptr);
    // Asking for index 2 replaces the table that key was taken from, yet key must still read "1"
    // afterwards.
    EXPECT_STREQ(a->GetIndexEntry(2, 1, 1), "ALPHA");
    EXPECT_STREQ(key, "1");
}

TEST_F(RegistryTest, DestroyedDomainEmptiesTheCache) {
    Write("Gone", "Index1", Fixture("basic.db1"));
    Write("Other", "Index1", Fixture("oddflag.db1"));
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE(round);
        // Made without a registry, so the test owns the domain and deletes it itself. The
        // allocator may give the next domain the same address, and the repeated rounds give that
        // more chances to happen.
        CRegistryDomain *gone = new CRegistryDomain("Gone");
        ASSERT_EQ(gone->GetIndexCount(1), 2);
        delete gone;
        // A domain made where the old one was must not find the old one's file.
        CRegistryDomain *other = new CRegistryDomain("Other");
        EXPECT_EQ(other->GetIndexCount(1), 2);
        // Both files give two entries, so the count cannot tell them apart. The name can: a stale
        // cache would give ITALY here.
        EXPECT_STREQ(other->GetIndexEntry(1, 2, 1), "C");
        delete other;
    }
}

TEST_F(RegistryTest, RowRegionKeysAndTableRows) {
    COverlayRegistry reg;
    CRegistryDomain *d = DomainWithIndex(reg, "Rows", 1, "lookup.db1");
    CDataTable table;
    table.AddRow("United Kingdom", "5", "");
    table.AddRow("", "6", "");
    table.AddRow("Atlantis", "7", "");
    table.AddRow("SPAIN", "8", "");
    // Row 1 gives an empty key without using the index, where LookupIndex with an empty name finds
    // XX. Null covers both a name that is not in the index and a row outside the table.
    struct Case {
        int row;
        const char *want;  // null: no key
    } keys[] = {{0, "GB"}, {1, ""}, {2, nullptr}, {3, "ES"}, {4, nullptr}, {-1, nullptr}};
    for (const Case &c : keys) {
        SCOPED_TRACE(c.row);
        const char *got = d->GetRowRegionKey(&table, c.row);
        if (c.want == nullptr)
            EXPECT_EQ(got, nullptr);
        else
            EXPECT_STREQ(got, c.want);
    }
    // With 0, only the first row decides: the result is 0 if its name has a key and -1 if not.
    // With 1, the result is the first row whose key is missing or empty. With 2, nothing is found.
    EXPECT_EQ(d->FindTableRow(&table, 0), 0);
    EXPECT_EQ(d->FindTableRow(&table, 1), 1);  // the empty name
    EXPECT_EQ(d->FindTableRow(&table, 2), -1);

    CDataTable bad;
    bad.AddRow("Atlantis", "1", "");
    bad.AddRow("Spain", "2", "");
    // Row 1, Spain, has a key, but the first row, Atlantis, has none, so the search with 0 gives
    // -1 and does not go on to row 1.
    EXPECT_EQ(d->FindTableRow(&bad, 0), -1);
    EXPECT_EQ(d->FindTableRow(&bad, 1), 0);
    CDataTable good;
    good.AddRow("Spain", "1", "");
    good.AddRow("united kingdom", "2", "");
    EXPECT_EQ(d->FindTableRow(&good, 0), 0);
    // Every row has a key, so there is no unmatched row to report.
    EXPECT_EQ(d->FindTableRow(&good, 1), -1);
    CDataTable empty;
    EXPECT_EQ(d->FindTableRow(&empty, 0), -1);
    EXPECT_EQ(d->FindTableRow(&empty, 1), -1);
}

// Everything each fixture gives, for the comparison with dbfread.
TEST_F(RegistryTest, WritesWhatWasLoadedForTheDbfreadCheck) {
    const char *good[] = {"basic.db1",     "lookup.db1",  "twofields.db2", "big.db1",
                          "truncated.db1", "endmark.db1", "oddflag.db1",   "empty.db1"};
    const char *damaged[] = {"reclen_short.db1", "reclen_zero.db1", "hdrlen_big.db1", "hdrlen_small.db1",
                             "field_zero.db1",   "nofields.db1",    "short.db1"};
    std::string out;
    COverlayRegistry reg;
    for (const char *fixture : good) {
        SCOPED_TRACE(fixture);
        // Each fixture is a domain of its own, and all are loaded as index 1, even twofields.db2:
        // the number comes from the catalogue key, not from the file's extension.
        CRegistryDomain *d = DomainWithIndex(reg, fixture, 1, fixture);
        ASSERT_EQ(d->LoadIndexFile(1), 1) << CRegistryDomain::GetLastIndexError();
        int count = d->GetIndexCount(1);
        // Each table starts with a line giving its name and count, followed by one line per entry
        // with name and key separated by a tab.
        out += std::string("TABLE\t") + fixture + "\t" + std::to_string(count) + "\n";
        for (int i = 1; i <= count; ++i)
            out += std::string(d->GetIndexEntry(1, i, 1)) + "\t" + d->GetIndexEntry(1, i, 2) + "\n";
    }
    for (const char *fixture : damaged) {
        CRegistryDomain *d = DomainWithIndex(reg, fixture, 1, fixture);
        // The error text must be taken right after the failed load, before the next one can
        // replace it. A file that loads after all leaves no line.
        if (d->LoadIndexFile(1) == 0)
            out += std::string("REFUSED\t") + fixture + "\t" + CRegistryDomain::GetLastIndexError() + "\n";
    }
    // Binary mode keeps line ends as single line feeds and passes the names' bytes through
    // unchanged. The file goes into the current directory.
    FILE *f = std::fopen("loaded.txt", "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(out.data(), 1, out.size(), f);
    std::fclose(f);
}

}  // namespace
