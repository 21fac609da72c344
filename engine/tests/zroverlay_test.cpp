// Overlays: reading the overlay data bases that fixtures/dlwriter.py writes (every
// header version, libraries, foreign and damaged files) against the record, log
// lines and errors it predicts; the overlay table and library list; closing.
#include <windows.h>

#include "engine/tests/dltestutil.h"
#include "testsupport/heapcheck.h"
#include "engine/zroverlay.h"
#include "engine/zrint.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <vector>

using namespace dltest;

namespace {

// Tests open these by bare name, so SetUpTestSuite copies each one into the current folder. A new
// fixture has to be listed here before a test can read it that way. expected.txt is not listed
// because ReadCases takes it straight from the source tree, and "missing.zr" is not listed because
// one test needs a name with no file.
const char *const kFixtureFiles[] = {
    "v35.zr",     "v34.zr",          "v33p1.zr",      "v33p5.zr",     "v33p6.zr",    "v31.zr",
    "v32.zr",     "v29.zr",          "foreign.zr",    "bad_count.zr", "bad_inf.zr",  "bad_length.zr",
    "bad_nan.zr", "bad_negcount.zr", "bad_offset.zr", "bad_param.zr", "bad_proj.zr", "short_tag.zr",
    "texts.zr",   "lib.zr",          "GEO.ZRC",       "ROADS.ZRC",    "RUNTIME.ZRC", "BADFLDS.ZRC",
    "BADBIT.ZRC", "BADLONG.ZRC",     "BADHEAD.ZRC",   "EMPTY.ZRC",    "COMMENTS.ZRC"};

// Without NORVA_SOURCE_DIR the path is relative to the current folder, so the tests then have to
// run from the root of the source tree.
std::string OverlayFixturePath(const std::string &name) {
    const char *source = std::getenv("NORVA_SOURCE_DIR");
    return std::string(source ? source : ".") + "/engine/tests/fixtures/overlay/" + name;
}

Bytes OverlayFixture(const std::string &name) { return ReadFile(OverlayFixturePath(name)); }

// Codes of the errors recorded from sequence `from` on, and the text of the error
// data area when the last of them carried data.
std::vector<uint32_t> ErrorsSince(uint16_t from) {
    std::vector<uint32_t> codes;
    // Sequence numbers are 16 bits wide and wrap, so the walk ends on equality with the ring's
    // current number; a less-than test would stop too early when `from` is 65535 and the ring has
    // gone on to 2.
    for (uint16_t seq = from; seq != zr_error_ring.sequence;) {
        ZrErrorHeader h;
        std::memcpy(&h, zr_error_ring.slots[seq % ZR_ERROR_SLOTS], sizeof h);
        // A slot counts as the header for `seq` only if both its tag and its stored number agree.
        // Anything else, such as a slot overwritten by a later record, is passed over one number
        // at a time.
        if (h.tag != ZR_ERROR_TAG || h.sequence != seq) {
            ++seq;
            continue;
        }
        codes.push_back(h.code);
        // A record takes one number for its header and one for each data chunk, so a header at 10
        // with 2 chunks is followed by the next header at 13. The cast brings the sum back to 16
        // bits: 65535 + 1 + 0 gives 0.
        seq = static_cast<uint16_t>(seq + 1 + h.chunks);
    }
    return codes;
}

// The text begins 4 bytes into the data area. The length is bounded by the bytes left after those
// 4, so a text that fills the area without a terminator still ends at its edge.
std::string ErrorDataText() {
    return std::string(reinterpret_cast<const char *>(zr_error_data + 4),
                       strnlen(reinterpret_cast<const char *>(zr_error_data + 4), ZR_ERROR_DATA_SIZE - 4));
}

// What a refused call must leave alone in one slot: which record it holds and that record's count,
// which is ZR_OVL_FREE_SLOT for a closed one.
struct SlotState {
    ZrOverlayRecord *record;
    int32_t refCount;
};

// Closed slots are part of the snapshot, because closing an overlay marks its slot free without
// lowering the number of slots in use.
std::vector<SlotState> TableState() {
    std::vector<SlotState> out;
    for (int32_t i = 0; i < _ZrOverlaySlotsUsed(); ++i)
        out.push_back({_ZrOverlayAt(i), _ZrOverlayAt(i)->refCount});
    return out;
}

// The sizes are asserted first, since the loop indexes both snapshots by the length of the earlier
// one.
void ExpectSameTable(const std::vector<SlotState> &before) {
    std::vector<SlotState> after = TableState();
    ASSERT_EQ(after.size(), before.size()) << "slots in use";
    for (size_t i = 0; i < before.size(); ++i) {
        EXPECT_EQ(after[i].record, before[i].record) << "slot " << i;
        EXPECT_EQ(after[i].refCount, before[i].refCount) << "slot " << i;
    }
}

// Runs of white space count as one separator, and an empty line gives an empty list; a case whose
// "errors" line has no codes therefore expects no errors.
std::vector<std::string> Words(const std::string &line) {
    std::istringstream in(line);
    std::vector<std::string> words;
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

// One case of expected.txt.
struct Case {
    std::string name;
    // A repeated keyword overwrites its earlier line here, which is why the "ctable" and "log"
    // lines, of which a case can have several, are kept in lists of their own.
    std::map<std::string, std::string> fields;  // keyword -> rest of the line
    std::vector<std::string> ctables;           // "ctable" lines
    std::vector<std::string> log;
};

// Builds one Case at a time: "case" starts an empty one, "end" stores it, and the lines between
// fill it. A case without its "end" line is not returned.
std::vector<Case> ReadCases() {
    std::vector<Case> cases;
    Bytes raw = OverlayFixture("expected.txt");
    std::istringstream in(std::string(raw.begin(), raw.end()));
    Case current;
    for (std::string line; std::getline(in, line);) {
        const size_t space = line.find(' ');
        const std::string word = line.substr(0, space);
        // Only the single space after the keyword is dropped. Further spaces belong to the value,
        // so an expected log line keeps its indentation and can be compared exactly. A keyword
        // standing alone gets an empty value.
        const std::string rest = space == std::string::npos ? "" : line.substr(space + 1);
        if (word == "case") {
            current = Case{};
            current.name = rest;
        } else if (word == "end") {
            cases.push_back(current);
        } else if (word == "log") {
            current.log.push_back(rest);
        } else if (word == "ctable") {
            current.ctables.push_back(rest);
        } else {
            current.fields[word] = rest;
        }
    }
    return cases;
}

// Gives each test an empty overlay table, an empty log with logging on, and zeroed error and call
// rings, so slot numbers, log lines and error sequences can be compared with fixed values.
class OverlayTest : public ::testing::Test {
protected:
    // The files are written once for the whole suite, so a test that deletes or changes one in
    // this folder has to put it back for the tests after it.
    static void SetUpTestSuite() {
        for (const char *name : kFixtureFiles) WriteFile(name, OverlayFixture(name));
    }
    void SetUp() override {
        _ZrCloseAllOverlays();
        zr_debug_flag = 1;
        _ZrDeleteLog();
        std::memset(&zr_error_ring, 0, sizeof zr_error_ring);
        std::memset(&zr_call_ring, 0, sizeof zr_call_ring);
    }
    // The overlays are closed before the call ring is checked, so an entry left open by the
    // closing itself is caught too.
    void TearDown() override {
        _ZrCloseAllOverlays();
        zr_debug_flag = 0;
        _ZrDeleteLog();
        EXPECT_EQ(zr_call_ring.depth, 0) << "every entry to the call ring is left again";
    }
    static void FreshLog() { _ZrDeleteLog(); }
};

// Compares the class tables with lines of the form "system count id:rendition ...". The line "1 2
// 5:33 7:40" wants two entries in ctables[0], in that order. Systems are numbered from 1 in the
// text and from 0 in the array.
void ExpectTables(ZrOverlayRecord *r, const std::vector<std::string> &lines) {
    bool seen[ZR_MAX_SYSTEMS] = {};
    for (const std::string &line : lines) {
        std::vector<std::string> w = Words(line);
        ASSERT_GE(w.size(), 2u);
        const int s = std::stoi(w[0]);
        const int n = std::stoi(w[1]);
        SCOPED_TRACE("system " + w[0]);
        ASSERT_TRUE(s >= 1 && s <= ZR_MAX_SYSTEMS);
        // Remembers which systems had a line, so that the loop at the end can require a null table
        // for each of the others; a table loaded without being predicted is a failure as well.
        seen[s - 1] = true;
        ZrCTable *t = r->ctables[s - 1];
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->format, ZR_CTF_SORTED) << "loaded tables are sorted";
        EXPECT_EQ(t->system, s);
        ASSERT_EQ(t->count, n);
        for (int i = 0; i < n; ++i) {
            const std::string &pair = w[2 + i];
            const size_t colon = pair.find(':');
            // Parsed in 64 bits and then narrowed, so an identifier written as an unsigned number
            // above 0x7FFFFFFF is accepted and becomes the negative value with the same bits:
            // 4294967295 is compared as -1.
            const int32_t id = static_cast<int32_t>(std::stoll(pair.substr(0, colon)));
            const uint32_t rend = static_cast<uint32_t>(std::stoull(pair.substr(colon + 1)));
            EXPECT_EQ(t->entries()[i].identifier, id) << "entry " << i;
            EXPECT_EQ(t->entries()[i].rendition, rend) << "entry " << i << " id " << id;
        }
    }
    for (int s = 0; s < ZR_MAX_SYSTEMS; ++s)
        if (!seen[s]) {
            EXPECT_EQ(r->ctables[s], nullptr) << "system " << s + 1;
        }
}

// The comparison is exact, with no tolerance, so the expected text must carry enough digits for
// strtod to give back the very same double.
void ExpectDoubles(const std::string &text, const double *values, size_t count, const char *what) {
    std::vector<std::string> w = Words(text);
    ASSERT_EQ(w.size(), count) << what;
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(values[i], std::strtod(w[i].c_str(), nullptr)) << what << " " << i;
}

/* ---- Fixtures from the Python writer -------------------------------------------- */

TEST_F(OverlayTest, EveryFixtureReadsAsTheWriterPredicts) {
    std::vector<Case> cases = ReadCases();
    // Guards against an expected.txt that is missing or cut short, with which the loop below would
    // pass without having read anything.
    ASSERT_GE(cases.size(), 20u);
    for (const Case &c : cases) {
        SCOPED_TRACE("reading " + c.name);
        // Starting each case with an empty table is what allows the checks below to expect slot 0
        // and a count of 1. It also closes the foreign overlays, which leave the loop body early
        // without a close of their own.
        _ZrCloseAllOverlays();
        FreshLog();
        // Taken just before the read, so ErrorsSince returns the errors of this file alone
        // although the ring goes on filling from case to case.
        const uint16_t before = zr_error_ring.sequence;
        const uint16_t depth = zr_call_ring.depth;
        ZrOverlayRecord *r = ZrReadOverlay(c.name.c_str());
        EXPECT_EQ(zr_call_ring.depth, depth);

        std::vector<std::string> wantErrors = Words(c.fields.at("errors"));
        std::vector<uint32_t> got = ErrorsSince(before);
        // The number of errors has to match before the codes are compared by index. The expected
        // codes are hexadecimal, hence the base of 16.
        ASSERT_EQ(got.size(), wantErrors.size());
        for (size_t i = 0; i < got.size(); ++i)
            EXPECT_EQ(got[i], std::stoul(wantErrors[i], nullptr, 16)) << "error " << i;
        // The line is optional and is looked up with count(); the fields read with at() must be
        // present, or at() throws and the test fails.
        if (c.fields.count("errordata")) {
            EXPECT_EQ(ErrorDataText(), c.fields.at("errordata"));
        }

        EXPECT_EQ(LogLines(), c.log);

        if (c.fields.at("result") == "0") {
            EXPECT_EQ(r, nullptr);
            EXPECT_EQ(_ZrOverlaySlotsUsed(), 0) << "a refused file takes no slot";
            continue;
        }
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(_ZrOverlaySlotsUsed(), 1);
        EXPECT_EQ(_ZrOverlayAt(0), r);
        EXPECT_EQ(r->refCount, 0);
        EXPECT_EQ(r->featureSystem, 5);
        ASSERT_NE(r->db, nullptr);
        EXPECT_EQ(r->db->owner, r);
        EXPECT_EQ(r->kind, std::stoi(c.fields.at("kind")));
        // For a foreign file the checks stop at the record's general fields; its header, colours
        // and class tables are not compared.
        if (r->kind == ZR_OVL_FOREIGN) continue;

        const ZrOverlayHeader &h = r->header;
        std::vector<std::string> v = Words(c.fields.at("version"));
        EXPECT_EQ(h.major, std::stoi(v[0]));
        EXPECT_EQ(h.minor, std::stoi(v[1]));
        EXPECT_EQ(h.projection, std::stoi(c.fields.at("projection")));
        std::vector<std::string> systems = Words(c.fields.at("systems"));
        ASSERT_EQ(h.systemCount, std::stoi(systems[0]));
        for (int i = 0; i < h.systemCount; ++i) {
            char text[40];
            // Each system is compared as "name:offset:length". The precision of 8 limits how much
            // of the name is read, so a name that fills 8 characters needs no terminator.
            std::snprintf(text, sizeof text, "%.8s:%d:%d", h.systemNames[i], h.systemOffsets[i],
                          h.systemLengths[i]);
            EXPECT_EQ(text, systems[1 + i]);
        }
        ExpectDoubles(c.fields.at("extents"), r->extents, 4, "extents");
        ExpectDoubles(c.fields.at("centre"), r->centre, 2, "centre");
        ExpectDoubles(c.fields.at("inverse"), &r->inverseUnitScale, 1, "inverse unit scale");
        // The two values are separate fields of the record and are copied into one array so that
        // ExpectDoubles can compare them with a single line.
        const double fixed[2] = {r->fixedScale, r->fixedAngle};
        ExpectDoubles(c.fields.at("fixed"), fixed, 2, "fixed scale and angle");
        ExpectDoubles(c.fields.at("params"), h.params, 16, "projection parameters");
        const std::string series = c.fields.at("series");
        // A lone "-" in the expected file stands for an empty series text.
        EXPECT_EQ(std::string(h.series), series == "-" ? "" : series);

        std::vector<std::string> colors = Words(c.fields.at("colors"));
        // The first word is the count and the entries follow from word 1 as four byte values
        // joined by colons. A count of 0 calls for no list at all, not for an empty one.
        const int n = std::stoi(colors[0]);
        if (n == 0) {
            EXPECT_EQ(r->colorList, nullptr);
        } else {
            ASSERT_NE(r->colorList, nullptr);
            ASSERT_EQ(r->colorList->count, n) << "the count is cut to the entries stored";
            for (int i = 0; i < n; ++i) {
                const uint8_t *e = r->colorList->entries[i];
                EXPECT_EQ(std::to_string(e[0]) + ":" + std::to_string(e[1]) + ":" + std::to_string(e[2]) +
                              ":" + std::to_string(e[3]),
                          colors[1 + i]);
            }
        }
        ExpectTables(r, c.ctables);
        EXPECT_EQ(ZrCloseOverlay(r), 1);
        // The record can still be reached through the table after the close, because a closed slot
        // stays in use with its count set to the free mark.
        EXPECT_EQ(_ZrOverlayAt(0)->refCount, ZR_OVL_FREE_SLOT);
    }
}

/* ---- The overlay table ---------------------------------------------------------- */

TEST_F(OverlayTest, TheTableHoldsTheSwitchsNumberOfOverlaysAndReusesFreedSlots) {
    // One value of the switch and the table size it must give. "none" and "-5" are no usable sizes
    // and give 100, the same as no switch; "200" and "3" show that the size can go above and below
    // that.
    struct Sizing {
        const char *value;  // ZrMaxOverlays, null when not set
        int32_t slots;
    };
    const Sizing sizings[] = {{nullptr, 100}, {"200", 200}, {"3", 3}, {"none", 100}, {"-5", 100}};
    for (const Sizing &s : sizings) {
        SCOPED_TRACE(s.value ? s.value : "(not set)");
        // Closing everything also drops the table itself, so the first read of this round sizes it
        // anew from the switch set below.
        _ZrCloseAllOverlays();
        // The C runtime keeps its own copy of the environment, which SetEnvironmentVariableA does
        // not change, so the switch is set in both. A null value here and an empty one in _putenv
        // each remove the variable.
        SetEnvironmentVariableA("ZRMAXOVERLAYS", s.value);
        _putenv((std::string("ZRMAXOVERLAYS=") + (s.value ? s.value : "")).c_str());
        std::vector<ZrOverlayRecord *> open;
        for (int32_t i = 0; i < s.slots; ++i) {
            ZrOverlayRecord *r = ZrReadOverlay("v33p1.zr");
            ASSERT_NE(r, nullptr) << "overlay " << i + 1;
            open.push_back(r);
        }
        EXPECT_EQ(_ZrOverlayTableSize(), s.slots);
        EXPECT_EQ(_ZrOverlaySlotsUsed(), s.slots);

        // Full: refused without a message or an error, the table as it was.
        FreshLog();
        const uint16_t seq = zr_error_ring.sequence;
        // The snapshot is taken with the table full. Both ways of getting a slot, reading a file
        // and asking for an empty record, must then return null and change neither a record nor a
        // count.
        std::vector<SlotState> before = TableState();
        EXPECT_EQ(ZrReadOverlay("v33p1.zr"), nullptr);
        EXPECT_EQ(ZrAllocOverlayID(), nullptr);
        EXPECT_TRUE(LogLines().empty());
        EXPECT_EQ(zr_error_ring.sequence, seq);
        ExpectSameTable(before);

        // A closed slot is taken again before anything else, and the count stays.
        const size_t k = open.size() / 2;
        ASSERT_EQ(ZrCloseOverlay(open[k]), 1);
        // A slot from the middle is used, index 50 of 100 or 1 of 3, so reuse can't be mistaken
        // for adding at the end. Reading a different file into it shows that the new contents
        // replace the old ones in the same record.
        ZrOverlayRecord *again = ZrReadOverlay("v35.zr");
        ASSERT_NE(again, nullptr);
        EXPECT_EQ(_ZrOverlayAt(static_cast<int32_t>(k)), again);
        EXPECT_EQ(again, open[k]) << "the slot's record is reused in place";
        EXPECT_EQ(again->db->owner, again) << "the loader's later updates reach it";
        EXPECT_NE(again->ctables[0], nullptr);
        EXPECT_EQ(_ZrOverlaySlotsUsed(), s.slots);
        EXPECT_EQ(again->kind, ZR_OVL_FILE);
    }
    // Takes the switch away again, so the tables of later tests get the default size.
    _putenv("ZRMAXOVERLAYS=");
    SetEnvironmentVariableA("ZRMAXOVERLAYS", nullptr);
}

// Slot 0 is closed while slot 1 stays open, so each refused read finds a free slot to try.
// Afterwards that slot must still carry the free mark, and a good read must get it.
TEST_F(OverlayTest, ARefusedReadLeavesAFreeSlotFree) {
    ZrOverlayRecord *a = ZrReadOverlay("v35.zr");
    ZrOverlayRecord *b = ZrReadOverlay("v34.zr");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_EQ(ZrCloseOverlay(a), 1);
    // The names reach a refusal in different ways: damaged files, a file that does not exist, and
    // names with "^" asking for a member that cannot be had.
    const char *refused[] = {"v29.zr",   "bad_count.zr", "bad_nan.zr", "missing.zr",
                             "v33p6.zr", "lib.zr^nope",  "v35.zr^X",   "bad_proj.zr"};
    for (const char *name : refused) {
        SCOPED_TRACE(name);
        std::vector<SlotState> before = TableState();
        EXPECT_EQ(ZrReadOverlay(name), nullptr);
        ExpectSameTable(before);
    }
    ZrOverlayRecord *c = ZrReadOverlay("v35.zr");
    EXPECT_EQ(_ZrOverlayAt(0), c) << "the free slot is still the first taken";
    EXPECT_EQ(c, a);
    EXPECT_EQ(_ZrOverlaySlotsUsed(), 2);
}

TEST_F(OverlayTest, ZrAllocOverlayIDGivesAZeroedRecordInAFreeSlot) {
    ZrOverlayRecord *r = ZrAllocOverlayID();
    ASSERT_NE(r, nullptr);
    EXPECT_EQ(r->refCount, 0);
    EXPECT_EQ(r->db, nullptr);
    r->kind = ZR_OVL_RUNTIME;
    // Memory held by the record goes with the slot: the refused free leaves the record on its
    // maps' count of 2, and the successful one must clear this pointer.
    r->owned = _ZrAllocate(64);
    r->refCount = 2;
    EXPECT_EQ(_ZrFreeOverlaySlot(r), 0) << "still on maps";
    EXPECT_EQ(r->refCount, 2);
    r->refCount = 0;
    EXPECT_EQ(_ZrFreeOverlaySlot(r), 1);
    EXPECT_EQ(r->refCount, ZR_OVL_FREE_SLOT);
    EXPECT_EQ(r->owned, nullptr);
    // Written into the record after it was freed, so the zero found below proves that handing out
    // a slot clears it, whatever was left there.
    r->kind = 99;
    ZrOverlayRecord *again = ZrAllocOverlayID();
    EXPECT_EQ(again, r);
    EXPECT_EQ(again->kind, 0) << "cleared";
    EXPECT_EQ(again->refCount, 0);
    EXPECT_EQ(_ZrOverlaySlotsUsed(), 1);
}

TEST_F(OverlayTest, CloseRefusesNullOverlaysOnMapsAndSecondCloses) {
    EXPECT_EQ(ZrCloseOverlay(nullptr), 0);
    ZrOverlayRecord *r = ZrReadOverlay("v35.zr");
    ASSERT_NE(r, nullptr);
    // Stands in for a map that shows the overlay; a count above zero is what makes the close
    // refuse.
    r->refCount = 1;
    EXPECT_EQ(ZrCloseOverlay(r), 0);
    EXPECT_NE(r->db, nullptr) << "left open";
    // Loading a structure proves that the data base still works after the refused close, which a
    // pointer that isn't null would not show. Each load is paired with a release.
    EXPECT_NE(dldb_load_structure(r->db, 1, 0), nullptr);
    dldb_release_structure(r->db, 1);
    r->refCount = 0;
    EXPECT_EQ(ZrCloseOverlay(r), 1);
    EXPECT_EQ(r->db, nullptr);
    EXPECT_EQ(ZrCloseOverlay(r), 0) << "a free slot is not closed twice";
}

TEST_F(OverlayTest, ProjectionOfAnOverlayIsSetAndRead) {
    ZrOverlayRecord *r = ZrReadOverlay("v35.zr");
    ASSERT_NE(r, nullptr);
    // Four entries longer than the 16 parameters of a header and filled with -7, so a copy that
    // honoured the requested 20 would show in p[16].
    double p[20];
    for (double &v : p) v = -7.0;
    EXPECT_EQ(_ZrGetOverlayProjection(r, 20, p), 1);
    EXPECT_EQ(p[0], 0.5);
    EXPECT_EQ(p[15], 15.5);
    EXPECT_EQ(p[16], -7.0) << "no more than 16 parameters are copied";
    const double set[3] = {1.0, 2.0, 3.0};
    EXPECT_EQ(_ZrSetOverlayProjection(r, 6, 3, set), 1);
    // The return value is the projection, now 6, or 0 for a null overlay. Four parameters are
    // asked for after three were set, so p[3] shows the file's own fourth value, 3.5, still in
    // place.
    EXPECT_EQ(_ZrGetOverlayProjection(r, 4, p), 6);
    EXPECT_EQ(p[0], 1.0);
    EXPECT_EQ(p[2], 3.0);
    EXPECT_EQ(p[3], 3.5) << "the rest stays";
    EXPECT_EQ(_ZrSetOverlayProjection(nullptr, 1, 0, nullptr), 0);
    EXPECT_EQ(_ZrGetOverlayProjection(nullptr, 0, nullptr), 0);
}

/* ---- Libraries ------------------------------------------------------------------ */

int LibraryCount() {
    int n = 0;
    for (ZrLibraryNode *node = _ZrLibraryList(); node; node = node->next) ++n;
    return n;
}

TEST_F(OverlayTest, MembersOfOneLibraryShareItsFile) {
    // The member is named in lower case here and in capitals in other tests; both spellings must
    // find it.
    ZrOverlayRecord *county = ZrReadOverlay("lib.zr^county");
    ASSERT_NE(county, nullptr);
    ASSERT_EQ(LibraryCount(), 1);
    // Emptied between the two reads, so the index line looked for below could only come from the
    // second one.
    FreshLog();
    ZrOverlayRecord *roads = ZrReadOverlay("lib.zr^ROADS");
    ASSERT_NE(roads, nullptr);
    EXPECT_EQ(LibraryCount(), 1) << "the library is not opened again";
    EXPECT_FALSE(LogHas("   1: <INDEX.zr>")) << "its names are not read again";
    EXPECT_EQ(county->library, roads->library);
    // Both members read through the same open file, which is why closing one of them must not
    // close it.
    EXPECT_EQ(county->db->file, roads->db->file);
    EXPECT_STREQ(_ZrLibraryName(county->db), "lib.zr");
    EXPECT_STREQ(_ZrLibraryName(county->library), "lib.zr");
    EXPECT_EQ(_ZrLibraryName(nullptr), nullptr);

    // Closing a member leaves the library open for the other.
    EXPECT_EQ(ZrCloseOverlay(county), 1);
    EXPECT_EQ(LibraryCount(), 1);
    EXPECT_NE(dldb_load_structure(roads->db, 0, 0), nullptr);
    dldb_release_structure(roads->db, 0);
    EXPECT_EQ(ZrCloseOverlay(roads), 1);
    EXPECT_EQ(LibraryCount(), 1) << "a library stays open until its index closes or shut-down";
    // Closing the last member did not close the library, so it takes this call to empty the list.
    _ZrCloseAllOverlays();
    EXPECT_EQ(LibraryCount(), 0);
    EXPECT_EQ(_ZrOverlayTableSize(), 0);
}

TEST_F(OverlayTest, ClosingTheIndexClosesItsLibraryUnlessAMemberStillReadsIt) {
    ZrOverlayRecord *index = ZrReadOverlay("lib.zr");
    ASSERT_NE(index, nullptr);
    EXPECT_EQ(index->kind, ZR_OVL_LIBRARY);
    EXPECT_EQ(LibraryCount(), 1);
    EXPECT_EQ(ZrCloseOverlay(index), 1);
    EXPECT_EQ(LibraryCount(), 0) << "the index's library is closed with it";

    // Second round, with a member open beside the index. The member was found through the library
    // already in the list, so closing the index must now leave that library there.
    index = ZrReadOverlay("lib.zr");
    ZrOverlayRecord *county = ZrReadOverlay("lib.zr^COUNTY");
    ASSERT_NE(index, nullptr);
    ASSERT_NE(county, nullptr);
    EXPECT_EQ(county->library, index->library) << "found in the list by name";
    EXPECT_EQ(ZrCloseOverlay(index), 1);
    ASSERT_EQ(LibraryCount(), 1) << "the member still reads the library's file";
    // The member's structures still come from its own file.
    EXPECT_NE(dldb_load_structure(county->db, 0, 0), nullptr);
    dldb_release_structure(county->db, 0);
    EXPECT_EQ(ZrCloseOverlay(county), 1);
}

// Every class table of an overlay, "system identifier:rendition ...".
std::string TablesOf(const ZrOverlayRecord *r) {
    std::string text;
    // Systems are taken in order and entries in table order, so equal tables give equal texts.
    // Identifier 0x31800005 of system 1 with rendition 33 becomes "1 830472197:33 ". A system
    // without a table adds nothing.
    for (int s = 0; s < ZR_MAX_SYSTEMS; ++s)
        for (int i = 0; r->ctables[s] && i < r->ctables[s]->count; ++i)
            text += std::to_string(s + 1) + " " + std::to_string(r->ctables[s]->entries()[i].identifier) + ":" +
                    std::to_string(r->ctables[s]->entries()[i].rendition) + " ";
    return text;
}

// Closes everything before and after the read, so no open library or earlier record affects the
// result; the text is built before the record goes. A failed read gives "not read", which matches
// no table text.
std::string ReadTables(const std::string &name) {
    _ZrCloseAllOverlays();
    ZrOverlayRecord *r = ZrReadOverlay(name.c_str());
    const std::string text = r ? TablesOf(r) : "not read";
    _ZrCloseAllOverlays();
    return text;
}

// A program started in another folder (a server started by its container) finds the
// class files beside the style sheet its switch names; the current folder's class file
// still comes first. Class files beside the overlay alone, or beside a sheet that is not
// there, are not applied: their renditions are references into the sheet.
TEST_F(OverlayTest, ClassFilesBesideTheNamedStyleSheetApplyWhenTheCurrentFolderLacksThem) {
    char home[MAX_PATH] = "";
    ASSERT_NE(GetCurrentDirectoryA(sizeof home, home), 0u);
    const std::string here = std::string(home) + "\\";
    // Its destructor runs on each way out, including the return made by a failed ASSERT, so later
    // tests find their fixtures in the current folder again. It points at `home`, which is
    // declared before it and so outlives it.
    struct Restore {
        const char *home;
        ~Restore() {
            _putenv("ZRSTYLESHEET=");
            SetCurrentDirectoryA(home);
        }
    } restore{home};
    // The reference texts, read while the class files lie in the current folder. The cases below
    // must reach the same tables from another folder, or the file's own tables where no class file
    // applies.
    const std::string v35 = ReadTables("v35.zr"), county = ReadTables("lib.zr^COUNTY");
    const std::string sheetText = "SCALE 0 M per 1000 M per N\n";
    // "engine" gets overlays, class files and a sheet, "overlays" the same without a sheet, "bare"
    // overlays alone, and "sheetonly" a sheet alone. "elsewhere" stays empty and becomes the
    // current folder.
    for (const char *folder : {"engine", "overlays", "bare", "sheetonly", "elsewhere"})
        CreateDirectoryA((here + folder).c_str(), nullptr);
    for (const char *name : {"v35.zr", "lib.zr", "GEO.ZRC", "ROADS.ZRC"}) {
        WriteFile(here + "engine\\" + name, OverlayFixture(name));
        WriteFile(here + "overlays\\" + name, OverlayFixture(name));
    }
    for (const char *name : {"v35.zr", "lib.zr"}) WriteFile(here + "bare\\" + name, OverlayFixture(name));
    WriteFile(here + "engine\\ZrStyleSheet", Bytes(sheetText.begin(), sheetText.end()));
    WriteFile(here + "sheetonly\\ZrStyleSheet", Bytes(sheetText.begin(), sheetText.end()));
    ASSERT_TRUE(SetCurrentDirectoryA((here + "elsewhere").c_str()));
    _putenv("ZRSTYLESHEET=");
    // Read with no sheet named and no class file in reach, so these are the tables stored in the
    // overlay itself. If they equalled v35, the cases below could not tell whether class files
    // were applied.
    const std::string own = ReadTables(here + "bare\\v35.zr");
    EXPECT_NE(own, v35) << "the fixture's class files change its tables";

    const struct {
        const char *label, *sheet, *overlay;  // sheet: the switch's value, null for none
        const std::string &tables;
    } cases[] = {
        {"no sheet named, class files beside the overlay", nullptr, "overlays\\v35.zr", own},
        {"the sheet named, the overlay beside it", "engine\\ZrStyleSheet", "engine\\v35.zr", v35},
        {"the sheet named, no class files beside the overlay", "engine\\ZrStyleSheet", "bare\\v35.zr", v35},
        {"the sheet named, a library member", "engine\\ZrStyleSheet", "bare\\lib.zr^COUNTY", county},
        {"a sheet named that is not there", "engine\\Missing", "engine\\v35.zr", own},
        {"a sheet without class files beside it", "sheetonly\\ZrStyleSheet", "overlays\\v35.zr", own},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.label);
        // A case without a sheet sets an empty value, which removes the variable and so undoes the
        // setting of the case before it.
        _putenv(("ZRSTYLESHEET=" + (c.sheet ? here + c.sheet : std::string())).c_str());
        EXPECT_EQ(ReadTables(here + c.overlay), c.tables);
    }

    // The current folder's own GEO.ZRC gives water rendition 99 instead of 21.
    Bytes geo = OverlayFixture("GEO.ZRC");
    std::string text(geo.begin(), geo.end());
    const size_t water = text.find("N 21 0 5");
    ASSERT_NE(water, std::string::npos);
    text.replace(water, 8, "N 99 0 5");
    // Goes into "elsewhere", the current folder at this point, and is removed from there after the
    // read; the suite's own copy in the home folder is not touched.
    WriteFile("GEO.ZRC", Bytes(text.begin(), text.end()));
    _putenv(("ZRSTYLESHEET=" + here + "engine\\ZrStyleSheet").c_str());
    const std::string ownGeo = ReadTables(here + "engine\\v35.zr");
    std::remove("GEO.ZRC");

    // Water (area class 5 of system 1) as the current folder's file gives it.
    std::string expected = v35;
    // Class files give renditions in hexadecimal while TablesOf prints them in decimal: 21 appears
    // as 33 and 99 as 153. The text searched for is therefore "830472197:33 ".
    const std::string waterArea = std::to_string(0x31800005) + ":";
    // The space after 33 is part of the search, so a longer number such as 330 can't match.
    const size_t at = expected.find(waterArea + "33 ");
    ASSERT_NE(at, std::string::npos) << v35;
    // Replaces the identifier, the colon and the two digits of 33, and leaves the space behind
    // them. All other entries must stay as they were in v35.
    expected.replace(at, waterArea.size() + 2, waterArea + "153");
    EXPECT_EQ(ownGeo, expected);
}

TEST_F(OverlayTest, ShutDownClosesEveryOverlayAndLibrary) {
    ASSERT_EQ(ZrInit(), 1);
    ASSERT_NE(ZrReadOverlay("lib.zr"), nullptr);
    ASSERT_NE(ZrReadOverlay("lib.zr^COUNTY"), nullptr);
    ZrOverlayRecord *onMap = ZrReadOverlay("v35.zr");
    ASSERT_NE(onMap, nullptr);
    // Set by hand; ZrCloseOverlay would refuse this overlay, but shut-down has to close it all the
    // same.
    onMap->refCount = 2;  // shut-down closes overlays that are still on maps
    ASSERT_NE(ZrReadOverlay("foreign.zr"), nullptr);
    EXPECT_EQ(LibraryCount(), 1);
    ZrExit();
    EXPECT_EQ(_ZrOverlayTableSize(), 0);
    EXPECT_EQ(_ZrOverlaySlotsUsed(), 0);
    EXPECT_EQ(_ZrOverlayAt(0), nullptr);
    EXPECT_EQ(LibraryCount(), 0);
    // The files are closed: they can be replaced.
    EXPECT_NE(DeleteFileA("lib.zr"), 0);
    // Windows refuses to delete a file that is held open without delete sharing, so success here
    // shows that no handle was left behind. The two files are then written back for the tests that
    // follow.
    EXPECT_NE(DeleteFileA("v35.zr"), 0);
    WriteFile("lib.zr", OverlayFixture("lib.zr"));
    WriteFile("v35.zr", OverlayFixture("v35.zr"));
}

/* ---- Damaged headers in bulk ------------------------------------------------------ */

// Every overlay read from a mutated file is either refused, leaving the table as
// it was, or gives a record whose counts and texts stay inside their fields.
TEST_F(OverlayTest, SeededDamageToHeadersAndTablesIsRefusedOrContained) {
    zr_debug_flag = 0;
    const Bytes original = OverlayFixture("v35.zr");
    ASSERT_GT(original.size(), 64u);
    // Numbers in the file are big-endian. The length and offset of structure 0 stand at bytes 16
    // and 20, and the damage below is aimed with them.
    const uint32_t s0Length = Be32(original.data() + 16);
    const uint32_t s0Offset = Be32(original.data() + 20);
    ASSERT_LE(s0Offset + s0Length, original.size());

    // Holds slot 0 throughout the loop while the mutants come and go in the next slot; the checks
    // at the end show whether any of them disturbed it.
    ZrOverlayRecord *keep = ZrReadOverlay("v34.zr");
    ASSERT_NE(keep, nullptr);
    int refused = 0, read = 0;
    for (uint32_t seed = 1; seed <= 1500; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        // Each seed gets a fresh generator, and the standard fixes the sequence mt19937 produces,
        // so a seed named in a failure gives the same damage when run alone.
        std::mt19937 rng(seed);
        Bytes b = original;
        // The seed chooses the region in turn. Kind 0 hits bytes 232 to 547 of structure 0 and
        // kind 2 starts at 548, where the tables begin; the structure must be longer than 548
        // bytes for that range to exist.
        const int kind = seed % 4;
        const int flips = 1 + static_cast<int>(rng() % 8);
        for (int i = 0; i < flips; ++i) {
            uint32_t at;
            if (kind == 0)  // the header's counts, systems and doubles
                at = s0Offset + 4 + 228 + rng() % (544 - 228);
            else if (kind == 1)  // anywhere in structure 0 (header, tables, colours)
                at = s0Offset + rng() % s0Length;
            else if (kind == 2)  // the tables after the header
                at = s0Offset + 548 + rng() % (s0Length - 548);
            else  // anywhere in the file
                at = rng() % static_cast<uint32_t>(b.size());
            // The new byte can equal the old one, so a few mutants may differ from the original in
            // fewer places than `flips` says.
            b[at] = static_cast<uint8_t>(rng());
        }
        // Every seventh file is also cut to between 0 and size - 1 bytes. Since 7 and 4 share no
        // factor, the cuts fall on all four kinds: seeds 7, 14, 21 and 28 are kinds 3, 2, 1 and 0.
        // Cutting comes after the damage, whose positions were chosen for the full length.
        if (seed % 7 == 0) b.resize(rng() % b.size());
        WriteFile("mutant.zr", b);

        // Retaken for each seed, because the first mutant that is read adds a slot and later ones
        // reuse it.
        std::vector<SlotState> before = TableState();
        ZrOverlayRecord *r = ZrReadOverlay("mutant.zr");
        if (!r) {
            ++refused;
            ExpectSameTable(before);
            EXPECT_HEAPS_SOUND("seed " << seed);
            continue;
        }
        ++read;
        if (r->kind != ZR_OVL_FOREIGN) {
            EXPECT_GE(r->header.systemCount, 0);
            EXPECT_LE(r->header.systemCount, ZR_MAX_SYSTEMS);
            // The last bytes checked must be zero, so that both texts end inside their fields even
            // when the damage removed the terminator in the file.
            EXPECT_EQ(r->header.producer[79], 0);
            EXPECT_EQ(r->header.series[83], 0);
        }
        for (int s = 0; s < ZR_MAX_SYSTEMS; ++s) {
            ZrCTable *t = r->ctables[s];
            if (!t) continue;
            EXPECT_EQ(t->system, s + 1);
            EXPECT_EQ(t->format, ZR_CTF_SORTED);
            for (int i = 1; i < t->count; ++i)
                EXPECT_LE(t->entries()[i - 1].identifier, t->entries()[i].identifier);
            // Looks up each identifier in the table as loaded. The result is dropped, since damage
            // can make identifiers equal; what matters is that the search ends and the heap check
            // below still passes.
            for (int i = 0; i < t->count; ++i) (void)_ZrCTableFind(t, t->entries()[i].identifier);
        }
        if (r->colorList) {
            EXPECT_GE(r->colorList->count, 0);
            EXPECT_LE(r->colorList->count, 512);
        }
        // Drawing loads the other structures; they must load or be refused cleanly.
        for (int32_t slot = 0; slot < r->db->usedCount; ++slot) {
            // Either outcome is accepted for a damaged structure, but one that did load is
            // released again before the overlay is closed.
            if (dldb_load_structure(r->db, slot, 0)) dldb_release_structure(r->db, slot);
        }
        EXPECT_EQ(ZrCloseOverlay(r), 1);
        EXPECT_HEAPS_SOUND("seed " << seed);
    }
    // Both outcomes have to occur over the 1500 seeds; otherwise the damage was too heavy or too
    // light and one branch of the loop went untested.
    EXPECT_GT(refused, 0);
    EXPECT_GT(read, 0);
    EXPECT_EQ(keep->refCount, 0) << "the overlay read before is untouched";
    EXPECT_EQ(keep->header.minor, 4);
}

}  // namespace
