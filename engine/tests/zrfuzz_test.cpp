// Mutated overlays through the reader, the refresh and picking in one long-lived
// process: bits flipped, bytes replaced, files cut short, instruction counts and
// data, directory entries, header counts and compressed-block headers set to
// extremes, and stretches of the file copied elsewhere. No case may crash, hang
// (the case watch of heapcheck.h names it) or ask for more memory than the ceiling
// below; every allocation of the process is watched.
//
// The seeds are written by tests/fixtures/dlwriter.py. Cases are numbered and each
// is made from its own number, so any one can be made again:
//   NORVA_FUZZ_CASES   number of cases (default 2000, the share ctest runs; 100,000 in
//                      scripts/long-tests.sh)
//   NORVA_FUZZ_FIRST   number of the first case (default 0)
//   NORVA_FUZZ_SEED    added to every case number before it seeds the mutations
// A case whose overlay was drawn leaves nothing behind: the last mutant stays in
// the working folder as fuzz.zr.
#include "testsupport/campaign.h"
#include "testsupport/heapcheck.h"
#include "engine/tests/zrdrawtestutil.h"

#include "engine/dlist/dldb.h"

#include <windows.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <random>
#include <vector>

namespace {

using Bytes = std::vector<uint8_t>;

/* ---- Watching every allocation ------------------------------------------------- */

// The largest expanded structure the loader takes, and a little for the rest.
const size_t kCeiling = DLDB_MAX_EXPANDED + (64u << 10);

std::atomic<size_t> g_largest{0};
std::atomic<size_t> g_refused{0};
std::atomic<long> g_refusedCase{-1};
std::atomic<long> g_case{-1};

bool Allowed(size_t bytes) {
    size_t seen = g_largest.load();
    while (bytes > seen && !g_largest.compare_exchange_weak(seen, bytes)) {
    }
    if (bytes <= kCeiling) return true;
    g_refused = bytes;
    g_refusedCase = g_case.load();
    return false;
}

}  // namespace

extern "C" {
void *__real_malloc(size_t);
void *__real_calloc(size_t, size_t);
void *__real_realloc(void *, size_t);
void *__wrap_malloc(size_t bytes) { return Allowed(bytes) ? __real_malloc(bytes) : nullptr; }
void *__wrap_calloc(size_t count, size_t size) {
    const unsigned long long bytes = static_cast<unsigned long long>(count) * size;
    return Allowed(bytes > SIZE_MAX ? SIZE_MAX : static_cast<size_t>(bytes)) ? __real_calloc(count, size) : nullptr;
}
void *__wrap_realloc(void *block, size_t bytes) { return Allowed(bytes) ? __real_realloc(block, bytes) : nullptr; }
}

namespace {

long EnvNumber(const char *name, long fallback) {
    const char *v = std::getenv(name);
    return v && *v ? std::strtol(v, nullptr, 0) : fallback;
}

/* ---- Seeds and the places worth damaging ----------------------------------------- */

uint32_t Be32(const Bytes &b, size_t at) {
    return (uint32_t(b[at]) << 24) | (uint32_t(b[at + 1]) << 16) | (uint32_t(b[at + 2]) << 8) | b[at + 3];
}
void PutBe32(Bytes &b, size_t at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (24 - 8 * i));
}

struct Seed {
    std::string name;
    Bytes bytes;
    std::vector<size_t> entries;      // directory entries
    std::vector<size_t> blocks;       // compressed-block headers
    std::vector<size_t> instructions; // instruction headers of plain structures
};

Seed Survey(const std::string &name, const Bytes &b) {
    Seed s{name, b, {}, {}, {}};
    if (b.size() < 16) return s;
    const uint32_t used = Be32(b, 12);
    for (uint32_t i = 0; i < used && 24 + 8 * size_t(i) <= b.size(); ++i) {
        const size_t entry = 16 + 8 * size_t(i);
        s.entries.push_back(entry);
        const uint32_t length = Be32(b, entry), offset = Be32(b, entry + 4);
        if (!offset || offset >= b.size()) continue;
        if (length & DLDB_COMPRESSED) {
            s.blocks.push_back(offset);
            continue;
        }
        for (size_t at = offset; at + 4 <= b.size() && at < size_t(offset) + length;) {
            s.instructions.push_back(at);
            at += 4 * (size_t((b[at + 2] << 8) | b[at + 3]) + 1);
        }
    }
    return s;
}

const uint32_t kExtremes[] = {0,          1,          2,          3,          0x7FFF,     0x8000,
                              0xFFFF,     0x10000,    0x00100000, 0x20000000, 0x7FFFFFF0, 0x7FFFFFFF,
                              0x80000000, 0x80000001, 0xFFFFFFFE, 0xFFFFFFFF};

template <typename Rng>
uint32_t Extreme(Rng &rng, uint32_t near) {
    switch (rng() % 4) {
        case 0:
            return near + 1;
        case 1:
            return near - 1;
        default:
            return kExtremes[rng() % (sizeof kExtremes / sizeof kExtremes[0])];
    }
}

template <typename Rng>
size_t Pick(Rng &rng, const std::vector<size_t> &places) {
    return places[rng() % places.size()];
}

// Sets one of the `choices` longwords from `skip` bytes after a place to an extreme.
template <typename Rng>
void ExtremeLongword(Bytes &b, Rng &rng, const std::vector<size_t> &places, size_t skip, uint32_t choices) {
    if (places.empty()) return;
    const size_t at = Pick(rng, places) + skip + 4 * (rng() % choices);
    if (at + 4 <= b.size()) PutBe32(b, at, Extreme(rng, Be32(b, at)));
}

enum Kind { kFlip, kReplace, kCut, kCount, kDatum, kEntry, kHeader, kBlock, kSplice, kKinds };
const char *const kKindNames[kKinds] = {"bits flipped",   "bytes replaced",  "cut short",
                                        "count extreme",  "datum extreme",   "directory extreme",
                                        "header extreme", "block extreme",   "stretch copied"};

template <typename Rng>
void Mutate(const Seed &seed, Bytes &b, Rng &rng, int *kindsUsed) {
    const int rounds = 1 + int(rng() % 3);
    for (int r = 0; r < rounds && !b.empty(); ++r) {
        const Kind kind = static_cast<Kind>(rng() % kKinds);
        ++kindsUsed[kind];
        switch (kind) {
            case kFlip:
                for (int k = 0; k < 1 + int(rng() % 4); ++k) b[rng() % b.size()] ^= uint8_t(1u << (rng() % 8));
                break;
            case kReplace:
                for (int k = 0; k < 1 + int(rng() % 4); ++k) b[rng() % b.size()] = uint8_t(rng());
                break;
            case kCut:
                b.resize(rng() % b.size());
                break;
            case kCount:
                if (!seed.instructions.empty()) {
                    const size_t at = Pick(rng, seed.instructions);
                    if (at + 4 > b.size()) break;
                    const uint32_t v = Extreme(rng, (b[at + 2] << 8) | b[at + 3]);
                    b[at + 2] = uint8_t(v >> 8), b[at + 3] = uint8_t(v);
                }
                break;
            case kDatum:  // one of an instruction's first three data longwords
                ExtremeLongword(b, rng, seed.instructions, 4, 3);
                break;
            case kEntry:  // a length or an offset
                ExtremeLongword(b, rng, seed.entries, 0, 2);
                break;
            case kHeader:  // version, slot count or used count
                ExtremeLongword(b, rng, {4}, 0, 3);
                break;
            case kBlock:  // method, stored size or intermediate size
                ExtremeLongword(b, rng, seed.blocks, 0, 3);
                break;
            case kSplice: {
                const size_t from = rng() % b.size(), to = rng() % b.size();
                const size_t n = std::min<size_t>({1 + rng() % 64, b.size() - from, b.size() - to});
                std::memmove(&b[to], &b[from], n);
                break;
            }
            default:
                break;
        }
    }
}

bool WriteFile(const char *name, const Bytes &b) {
    FILE *f = std::fopen(name, "wb");
    if (!f) return false;
    const bool ok = b.empty() || std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && ok;
}

Bytes ReadFile(const std::string &name) {
    Bytes b;
    FILE *f = std::fopen(name.c_str(), "rb");
    if (!f) return b;
    uint8_t chunk[4096];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) b.insert(b.end(), chunk, chunk + n);
    std::fclose(f);
    return b;
}

/* ---- The campaign ------------------------------------------------------------------- */

struct Tally {
    long cases = 0, refused = 0, foreign = 0, added = 0, drawn = 0, picked = 0;
};

class Mutations : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char *f : {"ZrFont", "ZrSymbols", "ZrFont2", "ZrButtons", "ZrComplex"}) {
            const char *root = std::getenv("NORVA_SOURCE_DIR");
            ASSERT_TRUE(WriteFile(f, ReadFile(std::string(root ? root : ".") + "/data/" + f))) << f;
        }
        struct Source {
            const char *folder, *name;
        } sources[] = {
            {"robust", "seed_rich.zr"}, {"robust", "sound.zr"},   {"robust", "namesets.zr"},
            {"robust", "compact.zr"},   {"dldb", "plain.zr"},     {"dldb", "compressed.zr"},
            {"emf", "overlay.zr"},      {"robust", "branch_back.zr"},
        };
        for (const Source &s : sources) {
            ASSERT_TRUE(drawtest::CopyFixture(s.folder, s.name)) << s.name;
            seeds.push_back(Survey(s.name, ReadFile(s.name)));
            ASSERT_GT(seeds.back().bytes.size(), 16u) << s.name;
        }
        ASSERT_EQ(ZrInit(), 1);
        ASSERT_EQ(ZrOpenDisplay(0), 1);
    }
    void TearDown() override { ZrExit(); }

    // Reads, adds, draws and picks one mutant.
    void RunCase(drawtest::DrawnMap &m, Tally &t) {
        ++t.cases;
        ZrOverlayRecord *o = ZrReadOverlay("fuzz.zr");
        if (!o) {
            ++t.refused;
            return;
        }
        if (o->kind == ZR_OVL_FOREIGN) ++t.foreign;
        if (m.Show(o)) {
            ++t.added;
            m.Refresh();
            ++t.drawn;
            const auto names = m.PickAll();
            t.picked += long(names.size());
            if (ZrPickStart(m.map, ZR_SYS_MAP, 0.0, 0.0) && ZrPickNext(m.map)) {
                char system[16];
                int32_t number = 0;
                ZrPickClass(m.map, 0, system, &number);
            }
            ZrRemoveOverlay(m.map, o);
        }
        ZrCloseOverlay(o);
    }

    std::vector<Seed> seeds;
};

TEST_F(Mutations, ReadDrawAndPickNeverCrashHangOrAllocateWithoutBound) {
    const long count = EnvNumber("NORVA_FUZZ_CASES", testsupport::CampaignCases(600, 100000));
    const long first = EnvNumber("NORVA_FUZZ_FIRST", 0);
    const unsigned long salt = static_cast<unsigned long>(EnvNumber("NORVA_FUZZ_SEED", 0));
    drawtest::DrawnMap m(160, 120);
    ASSERT_NE(m.map, nullptr);
    Tally t;
    int kinds[kKinds] = {};
    const DWORD start = GetTickCount();
    for (long c = first; c < first + count; ++c) {
        const Seed &seed = seeds[static_cast<size_t>(c) % seeds.size()];
        std::mt19937 rng(static_cast<uint32_t>(c + salt));
        Bytes b = seed.bytes;
        Mutate(seed, b, rng, kinds);
        ASSERT_TRUE(WriteFile("fuzz.zr", b)) << "case " << c << ": the last mutant is still open";
        g_case = c;
        RunCase(m, t);
        g_case = -1;
        ASSERT_EQ(g_refused.load(), 0u) << "case " << g_refusedCase.load() << " (" << seed.name << ") asked for "
                                        << g_refused.load() << " bytes";
        EXPECT_HEAPS_SOUND("case " << c << " (" << seed.name << ")");
    }
    const DWORD took = GetTickCount() - start;

    std::printf("zrfuzz: cases %ld to %ld in %lu ms: %ld refused, %ld foreign, %ld added and drawn, %ld picks; "
                "largest allocation %lu bytes (ceiling %lu)\n",
                first, first + count - 1, static_cast<unsigned long>(took), t.refused, t.foreign, t.drawn,
                t.picked, static_cast<unsigned long>(g_largest.load()), static_cast<unsigned long>(kCeiling));
    std::printf("zrfuzz: mutations:");
    for (int k = 0; k < kKinds; ++k) std::printf(" %s %d;", kKindNames[k], kinds[k]);
    std::printf("\n");
    // The mutants reached every stage: some were refused, some drawn, some picked.
    if (count >= 500) {
        EXPECT_GT(t.refused + t.foreign, 0);
        EXPECT_GT(t.drawn, count / 4);
        EXPECT_GT(t.picked, 0);
        for (int k = 0; k < kKinds; ++k) EXPECT_GT(kinds[k], 0) << kKindNames[k];
    }
    // A sound overlay still draws as it should afterwards.
    ASSERT_TRUE(WriteFile("fuzz.zr", seeds[1].bytes));
    ZrOverlayRecord *o = ZrReadOverlay("fuzz.zr");
    ASSERT_NE(o, nullptr);
    ASSERT_TRUE(m.Show(o));
    m.Refresh();
    EXPECT_EQ(m.At(0.0, 0.0), drawtest::kRed);
    EXPECT_EQ(m.At(0.8, 0.0), drawtest::kPaper);
    ZrRemoveOverlay(m.map, o);
    ZrCloseOverlay(o);
}

}  // namespace
