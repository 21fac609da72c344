// Mutated PostScript fill documents (byte flips, truncation, deep nesting, endless
// loops, hostile operands): every run ends within its operation budget, without a
// crash, either drawn or with one error line, and with its clips popped again. A
// smaller set runs through the library into the display driver.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "print/procs/psprocs.h"
#include "graphics/cgi/cgi.h"
#include "testsupport/colourenv.h"
#include "testsupport/mutate.h"
#include "testsupport/campaign.h"
#include "drawing/drivers/display/display.h"
#include "testsupport/heapcheck.h"
#include "dlls/psimport/psinterp.h"
#include "testsupport/surface.h"
#include "drawing/udxentry.h"
#include "drawing/filters/udxpsfill.h"
#include "testsupport/udxpsfill_env.h"
#include "drawing/drivers/builtin.h"

namespace {

// Stands in for a driver and accepts everything by returning 0. depth is clips pushed less clips
// popped, so 0 after a run means they balance; calls shows whether anything was painted.
struct Counter : PsSink {
    int depth = 0, calls = 0;
    int Fill(const PsPath &, const PsColour &, bool) override { return ++calls, 0; }
    int Stroke(const PsPath &, const PsPen &) override { return ++calls, 0; }
    int Clip(const PsPath &, bool) override { return ++depth, 0; }
    int PopClip() override { return --depth, 0; }
};

// Each phrase ends in a blank so that it does not merge with the token after it. Mutate filters
// these by their text, so a new endless phrase must contain "loop" or have r or q as its second
// character to be held back.
const char *const kInserts[] = {
    "{} loop ", "{1 pop} loop ", "/r {r} def r ", "/q {0 q} def q ", "1e38 dup mul ", "-2147483648 -1 idiv ",
    "2147483647 1 add cvi ", "0 0 moveto 1e30 1e30 lineto stroke ", "save ", "restore ", "grestore ", "gsave clip ",
    "65535 array ", "65535 string ", "[ ", "] ", "<< ", ">> ", "( ", ") ", "{ ", "} ", "< ", "> ", "//moveto ",
    "16#FFFFFFFF ", "36#ZZZZZZZZ ", "1.#INF ", "-0.0 0 div ", "matrix setmatrix ", "0 0 0 0 0 0 6 array astore concat ",
    "[0.0001] 0 setdash ", "[1e30 1e-30] 7 setdash ", "0 0 1e30 0 360 arc ", "99999 {0 0 lineto} repeat ",
    "exit ", "stop ", "quit ", "count copy ", "clear ", "0 1 1000 {dup} for ", "currentdict begin ", "end end end ",
    "userdict /add {sub} put ", "systemdict /x 1 put ", "5 -7 roll ", "flattenpath pathbbox ", "(\\777\\) ",
};

// Applies one to three damages, each to the result of the one before. The outcome depends on the
// document and the generator's state alone, so a fixed seed repeats a run.
std::string Mutate(const std::string &doc, std::mt19937 &rng, bool loops) {
    std::string out = doc;
    // Gives an index from 0 to n - 1, and 0 for n = 0, which avoids a division by zero. Callers
    // pass size + 1 where the end of the text is a valid position too.
    auto at = [&](size_t n) { return n ? static_cast<size_t>(rng() % n) : 0; };
    // With loops off, the draw stops at case 4 and the default case cannot be reached.
    const int kinds = loops ? 6 : 5;
    for (int round = 0, rounds = 1 + static_cast<int>(rng() % 3); round < rounds; ++round) {
        switch (rng() % kinds) {
            case 0:  // flips
                // An earlier round may have cut the text to nothing, hence the test for empty.
                for (int k = 0; k < 4 && !out.empty(); ++k) out[at(out.size())] = static_cast<char>(rng());
                break;
            case 1:  // truncation
                out.resize(at(out.size() + 1));
                break;
            case 2: {  // deep nesting
                const char *open[] = {"{", "[", "(", "<<", "save gsave "};
                const char *o = open[rng() % 5];
                std::string deep;
                // 50 to 449 openings, none of them closed by this step.
                for (int k = 0, n = 50 + static_cast<int>(rng() % 400); k < n; ++k) deep += o;
                out.insert(at(out.size() + 1), deep);
                break;
            }
            case 3: {  // a chunk doubled
                // from may equal the size; substr then gives an empty chunk and the text stays as
                // it was. The chunk is a copy, so inserting it into its own source is sound.
                size_t from = at(out.size() + 1), n = at(out.size() - from + 1);
                out.insert(at(out.size() + 1), out.substr(from, n));
                break;
            }
            case 4: {  // a hostile phrase, endless loops aside
                // Draws again until a permitted phrase comes up when loops are off.
                const char *phrase;
                do phrase = kInserts[rng() % (sizeof kInserts / sizeof kInserts[0])];
                while (!loops && (std::strstr(phrase, "loop") || phrase[1] == 'r' || phrase[1] == 'q'));
                out.insert(at(out.size() + 1), std::string(" ") + phrase);
                break;
            }
            default:  // an endless loop inside the procedure
                out.insert(at(out.size() + 1), " {} loop ");
        }
    }
    return out;
}

// Builds the undamaged documents that both tests mutate: one for each fill procedure and
// rectangle, with the procedure's own parameters.
struct Documents : ::testing::Test {
    colourtest::ColourConfig config;
    std::vector<std::string> docs;
    void SetUp() override {
        ASSERT_TRUE(config.ok());
        MemInit();
        ASSERT_TRUE(BlkStoreInit());
        ASSERT_TRUE(psfilltest::InstallProcedures());
        // Left, top, right, bottom: one wide rectangle across the origin and one tall one with no
        // negative coordinates.
        const WorldRect bounds[] = {{-500000, 300000, 700000, -200000}, {100, 900000, 254000, 0}};
        // An atom of 0 marks the end of the list.
        for (int i = 0; uint16_t atom = PsProcsGetByIndex(PSPROC_KIND_FILL, i); ++i) {
            for (const WorldRect &b : bounds) {
                PostScriptFill fill = {};
                fill.procedure = atom;
                fill.paramCount = static_cast<int16_t>(PsProcsGetParams(atom, fill.params, nullptr));
                BlockId id = 0;
                ASSERT_EQ(UdxCreatePostScriptFillFile(&fill, &b, &id), 1);
                char name[260];
                BlkGetFileName(id, name, sizeof name);
                // The text is read while the block is still held; after BlkRelease the file need
                // not exist.
                docs.push_back(colourtest::ReadFile(name));
                BlkRelease(id);
            }
        }
        // Six procedures by two rectangles. A lost procedure fails here instead of quietly
        // narrowing the tests.
        ASSERT_EQ(docs.size(), 12u);
    }
    // Takes things down in the reverse of the order in SetUp.
    void TearDown() override {
        PsProcsTerm();
        BlkStoreTerm();
        MemTerm();
    }
};

TEST_F(Documents, MutatedRunsEndReported) {
    // An error name outside this set fails the test, so a new error in the interpreter has to be
    // added here.
    const std::set<std::string> known = {"stackunderflow", "stackoverflow", "typecheck", "undefined", "limitcheck",
                                         "rangecheck", "syntaxerror", "ioerror", "undefinedresult", "invalidexit",
                                         "dictstackoverflow", "dictstackunderflow", "execstackoverflow",
                                         "invalidrestore", "unmatchedmark", "nocurrentpoint", "invalidaccess",
                                         "VMerror", "stop"};
    PsLimits limits;
    limits.operations = 100000;
    std::mt19937 rng(20261213);
    int failed = 0, drawn = 0;
    std::set<std::string> seen;
    const int cases = testsupport::CampaignCases(3000, 100000);
    for (int n = 0; n < cases; ++n) {
        // One generator runs through all cases, so repeating case n alone means making the
        // mutations before it as well.
        std::string doc = Mutate(docs[n % docs.size()], rng, true);
        if (n % 4 == 3) {  // and every fourth document damaged as bytes: blocks moved, lengths extreme
            std::vector<uint8_t> bytes(doc.begin(), doc.end());
            testsupport::CaseRng anywhere(static_cast<uint64_t>(n));
            testsupport::Mutate(bytes, anywhere);
            doc.assign(bytes.begin(), bytes.end());
        }
        Counter sink;
        PsOutcome outcome = PsRun(doc.data(), doc.size(), &sink, limits);
        ASSERT_EQ(sink.depth, 0) << n;
        // The operation that breaks the budget is itself counted, so 100001 is still within
        // bounds.
        ASSERT_LE(outcome.operations, limits.operations + 1) << n;
        if (outcome.failed) {
            ++failed;
            ASSERT_EQ(known.count(outcome.error), 1u) << n << ": " << outcome.error;
            ASSERT_FALSE(outcome.LogLine().empty());
            seen.insert(outcome.error);
        } else {
            // A run that succeeds but paints nothing adds to neither count.
            drawn += sink.calls > 0;
        }
        // Checked after each document, so heap damage is tied to the case that caused it.
        EXPECT_HEAPS_SOUND("document " << n);
    }
    // These floors guard the test itself: damage too mild would give few errors, damage too harsh
    // few drawings, and either would leave paths untried.
    EXPECT_GT(failed, 1000);
    EXPECT_GT(drawn, 100);
    for (const char *e : {"syntaxerror", "limitcheck", "stackunderflow", "typecheck", "undefined", "execstackoverflow"})
        EXPECT_EQ(seen.count(e), 1u) << e;
    // The documents themselves all run.
    for (const std::string &doc : docs) {
        Counter sink;
        PsOutcome outcome = PsRun(doc.data(), doc.size(), &sink, limits);
        EXPECT_EQ(outcome.failed, 0) << outcome.LogLine();
        EXPECT_GT(sink.calls, 0);
    }
}

// Through the library into the display driver on a small DIB section.
TEST_F(Documents, MutatedImportsIntoTheDisplay) {
    UdxStartDrivers();
    UdxRegisterDisplayDrivers();
    const char *binary = std::getenv("NORVA_BINARY_DIR");
    ASSERT_NE(binary, nullptr);
    // Lets the interpreter library be found in the bin directory when the import loads it.
    ASSERT_TRUE(SetDllDirectoryA((std::string(binary) + "\\bin").c_str()));
    testsupport::DibSurface surface(300, 300);
    CGIContext *cgi = CGIAttachDC(surface.dc());
    psfilltest::MapPage(cgi, 300, 300);
    UdxDeviceOptions options;
    UdxInitDeviceOptions(&options, cgi, nullptr);
    UdxFront *ctx = UdxCreate(UDX_DEV_DISPLAY, &options);
    ASSERT_NE(ctx, nullptr);
    // Clips nested in a loop without gsave: each met every earlier one in the display's
    // clip filter, and the run went on for minutes to answer success; charged for them
    // all, it ends at the budget, refused.
    EXPECT_HEAPS_SOUND("the display made");
    {
        // Each clip covers the whole page, so the clipped area never becomes empty and the work
        // per turn keeps growing.
        const std::string clips = "{0 0 moveto 300 0 lineto 300 300 lineto 0 300 lineto eoclip} loop";
        BlockId id = 0;
        HMMIO file = BlkCreateTempFile(&id, 0);
        ASSERT_NE(file, nullptr);
        BlkWrite(file, clips.data(), static_cast<LONG>(clips.size()));
        // The file is closed before the import, which gets the block id and opens the document for
        // itself.
        BlkClose(file);
        EXPECT_EQ(0, UdxImportPostScriptFill(ctx, id));
        BlkRelease(id);
        EXPECT_HEAPS_SOUND("nested clips");
    }
    std::mt19937 rng(1213);
    int ok = 0;
    const int imports = testsupport::CampaignCases(150, 5000);
    for (int n = 0; n < imports; ++n) {
        // Without loop phrases most of the time goes into varied damage and not into running out
        // the budget.
        std::string doc = Mutate(docs[n % docs.size()], rng, false);
        BlockId id = 0;
        HMMIO file = BlkCreateTempFile(&id, 0);
        ASSERT_NE(file, nullptr);
        BlkWrite(file, doc.data(), static_cast<LONG>(doc.size()));
        BlkClose(file);
        // The import answers 1 for success and 0 for refusal, so the sum counts successes. The
        // checks below want some of each.
        ok += UdxImportPostScriptFill(ctx, id);
        BlkRelease(id);
        EXPECT_HEAPS_SOUND("document " << n);
    }
    EXPECT_GT(ok, 0);
    EXPECT_LT(ok, imports);
    // Every clip went again: a rectangle over the whole page is drawn whole.
    FillRecord fill;
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_UNIFORM;
    fill.uniform.color = {CLR_RGB, 5, 0, {0, 255, 0, 0}};
    OutlineRecord none;
    std::memset(&none, 0, sizeof none);
    // Outline flag 1 means no outline, so the green fill alone decides the pixel count.
    none.flags = 1;
    const UdxStyle style = {&fill, &none, nullptr, nullptr, nullptr};
    // The page is 2159000 by 2794000 units, 8.5 by 11 inches at 254000 units to the inch, centred
    // on the origin. The fifth corner repeats the first to close the figure, and nodes must hold
    // one byte per corner.
    const POINT corners[5] = {{-1079500, 1397000}, {1079500, 1397000}, {1079500, -1397000}, {-1079500, -1397000},
                              {-1079500, 1397000}};
    const uint8_t nodes[5] = {0x0C, 0x44, 0x44, 0x44, 0x48};
    const WorldRect page = {-1079500, 1397000, 1079500, -1397000};
    EXPECT_EQ(UdxPolyCurve(ctx, &style, 5, corners, nodes, &page, nullptr), 0);
    // All 90,000 pixels must be green; a clip left behind by any import would cut some away.
    EXPECT_EQ(surface.count(RGB(0, 255, 0)), 300 * 300);
    // The context goes before the CGI context it draws through, and the drivers stop last. The
    // null directory restores the default library search.
    UdxDestroy(ctx);
    CGIDetachDC(cgi);
    SetDllDirectoryA(nullptr);
    UdxStopDrivers();
}

}  // namespace
