// The output driver base: text shorthands, shapes as paths, units, the colour
// transform chain, the mapping stack and embedded pictures.
#include <gtest/gtest.h>

#include <malloc.h>

#include "graphics/colour/colour.h"
#include "graphics/records/records.h"
#include "metafile/stream/mfstream.h"
#include "drawing/udxfactory.h"
#include "testsupport/udxfake.h"

namespace {

using udxtest::RecordingDriver;
using Log = std::vector<std::string>;

// The calls one pass leaves in the log once DrawChar entries are taken out. A pass whose DrawChars
// fails leaves the same six, since the group and object are still closed.
const Log kPass = {"BeginTextObject", "BeginTextGroup", "SetTextStyle", "DrawChars", "EndTextGroup", "EndTextObject"};

// Repeats a pass n times for comparison with a whole log; n = 0 gives an empty log, which is how a
// case that must draw nothing is expressed.
Log Times(const Log &pass, int n) {
    Log all;
    for (int i = 0; i < n; ++i) all.insert(all.end(), pass.begin(), pass.end());
    return all;
}

OutlineRecord Outline(uint16_t flags) {
    OutlineRecord o = {};
    o.flags = flags;
    o.width = 254;
    return o;
}

// Checks which passes a fill and outline pair produces. Each pass hands on a style with one of the
// two members set and the other null, so "of" with a fill and a behind outline means outline
// first, then fill.
TEST(UdxDriver, SimpleWideTextPasses) {
    FillRecord fill = {}, noFill = {};
    fill.type = 1;
    // The bits decide the case: 2 alone is drawn after the fill, 2 with OUTLINE_BEHIND_FILL before
    // it, and 1 | 0x10 must give no outline pass at all.
    const OutlineRecord behind = Outline(2 | OUTLINE_BEHIND_FILL), front = Outline(2), none = Outline(1 | 0x10);
    // Which passes run, in order: 'o' outline only, 'f' fill only.
    const struct {
        const FillRecord *fill;
        const OutlineRecord *outline;
        const char *passes;
    } cases[] = {
        {&fill, nullptr, "f"},       {&fill, &behind, "of"},   {&fill, &front, "fo"},
        {nullptr, &front, "o"},      {&noFill, &none, ""},     {nullptr, nullptr, ""},
        {&noFill, &behind, "o"},
    };
    const uint16_t codes[3] = {'a', 'b', 0};
    const POINT points[3] = {};
    for (const auto &c : cases) {
        // A new driver for each case keeps the log and the style copies free of calls from the
        // case before.
        RecordingDriver driver(nullptr);
        const UdxStyle style = {c.fill, c.outline, nullptr, nullptr, nullptr};
        EXPECT_EQ(driver.SimpleWideText(&style, 1, 0, 100, 0, nullptr, points, codes, 2, nullptr), 0);
        const std::string passes = c.passes;
        Log calls;
        for (const std::string &name : driver.log)
            if (name != "DrawChar") calls.push_back(name);  // DrawChars' own expansion
        // Two passes give twelve entries, none gives an empty log; the pass string is printed to
        // identify the failing row.
        EXPECT_EQ(calls, Times(kPass, static_cast<int>(passes.size()))) << passes;
        // Must stop the test on a mismatch, because the loop below indexes the copies by pass
        // number.
        ASSERT_EQ(driver.styleCopies.size(), passes.size());
        for (size_t i = 0; i < passes.size(); ++i) {
            const UdxStyle &seen = driver.styleCopies[i];
            EXPECT_EQ(seen.fill, passes[i] == 'f' ? c.fill : nullptr) << passes << i;
            EXPECT_EQ(seen.outline, passes[i] == 'o' ? c.outline : nullptr) << passes << i;
            EXPECT_EQ(driver.styles[i], &style);  // SetTextStyle gets the caller's attributes
        }
    }
}

// A count of -1 means "up to the zero code", so x, y, z, 0 gives 3, while 0 is taken literally and
// draws no characters.
TEST(UdxDriver, SimpleWideTextLengthsAndFailures) {
    FillRecord fill = {};
    fill.type = 1;
    const OutlineRecord behind = Outline(2 | OUTLINE_BEHIND_FILL);
    const UdxStyle style = {&fill, nullptr, nullptr, nullptr, nullptr};
    const uint16_t codes[4] = {'x', 'y', 'z', 0};
    const POINT points[4] = {};
    RecordingDriver driver(nullptr);
    EXPECT_EQ(driver.SimpleWideText(&style, 1, 0, 100, 0, nullptr, points, codes, -1, nullptr), 0);
    EXPECT_EQ(driver.SimpleWideText(&style, 1, 0, 100, 0, nullptr, points, codes, 0, nullptr), 0);
    // DrawChars, then DrawChar per character; a zero count still opens and closes a group.
    EXPECT_EQ(driver.counts, (std::vector<int>{3, 0}));
    EXPECT_EQ(driver.log, (Log{"BeginTextObject", "BeginTextGroup", "SetTextStyle", "DrawChars", "DrawChar",
                               "DrawChar", "DrawChar", "EndTextGroup", "EndTextObject", "BeginTextObject",
                               "BeginTextGroup", "SetTextStyle", "DrawChars", "EndTextGroup", "EndTextObject"}));
    // A failed DrawChars still closes what was opened, and the next pass runs.
    RecordingDriver failing(nullptr);
    // The fake answers the named operation with this code. DrawChars then fails before its
    // expansion, so no DrawChar entry appears and the log can be compared with the plain passes.
    failing.fail["DrawChars"] = 100;
    const UdxStyle both = {&fill, &behind, nullptr, nullptr, nullptr};
    // The fill and the behind outline ask for two passes. Both fail with 100, and the log must
    // still show two complete, closed sequences.
    EXPECT_EQ(failing.SimpleWideText(&both, 1, 0, 100, 0, nullptr, points, codes, 3, nullptr), 100);
    EXPECT_EQ(failing.log, Times(kPass, 2));
    // A failed group start closes the object only.
    RecordingDriver noGroup(nullptr);
    noGroup.fail["BeginTextGroup"] = 202;
    // The style has a fill but no outline, so there is a single pass. EndTextGroup must be absent,
    // as the group was not opened, while the object that was opened is closed.
    EXPECT_EQ(noGroup.SimpleWideText(&style, 1, 0, 100, 0, nullptr, points, codes, 3, nullptr), 202);
    EXPECT_EQ(noGroup.log, (Log{"BeginTextObject", "BeginTextGroup", "EndTextObject"}));
}

// SimpleText runs its sequence even for a style without fill and outline, where SimpleWideText
// makes no pass.
TEST(UdxDriver, SimpleTextSequence) {
    const UdxStyle style = {};
    const POINT points[8] = {};
    RecordingDriver driver(nullptr);
    // The length -1 is measured up to the terminator in bytes: the two \xE9 bytes and the t give
    // 3, so bytes above 0x7F count as one character each.
    EXPECT_EQ(driver.SimpleText(&style, 1, 0, 100, 0, nullptr, points, "\xE9t\xE9", -1, nullptr), 0);
    EXPECT_EQ(driver.counts, std::vector<int>{3});
    RecordingDriver failing(nullptr);
    failing.fail["SetTextStyle"] = 100;
    // A failing SetTextStyle skips DrawChars, but the group and the object are closed and the 100
    // is still returned.
    EXPECT_EQ(failing.SimpleText(&style, 1, 0, 100, 0, nullptr, points, "ab", 2, nullptr), 100);
    EXPECT_EQ(failing.log, (Log{"BeginTextObject", "BeginTextGroup", "SetTextStyle", "EndTextGroup",
                                "EndTextObject"}));
    RecordingDriver chars(nullptr);
    chars.fail["DrawChar"] = 202;
    const uint16_t codes[3] = {1, 2, 3};
    // Drawing stops at the first character that fails: three codes are passed, yet one DrawChar is
    // logged, and its 202 becomes the result.
    EXPECT_EQ(chars.DrawChars(3, codes, points), 202);
    EXPECT_EQ(chars.log, (Log{"DrawChars", "DrawChar"}));
    // The qualified name bypasses the fake's override and runs the base code. DrawChar is still
    // set to fail with 202, so the answer 0 shows that a zero count draws no character.
    EXPECT_EQ(chars.UdxOutputDriver::DrawChars(0, codes, points), 0);
}

TEST(UdxDriver, ShapesAsPathsAndFixedAnswers) {
    RecordingDriver driver(nullptr);
    const UdxStyle style = {};
    // Each shape that can be built adds its point count to the log: 5 for the plain rectangle, 17
    // once one corner argument is non-zero, 16 and 18 for the two ellipses. The fifth call fails
    // with 201 and adds none, which leaves four counts for five calls.
    EXPECT_EQ(driver.Rectangle(&style, 0, 0, 100, 50, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(driver.Rectangle(&style, 0, 0, 100, 50, 10, 0, nullptr, nullptr), 0);
    EXPECT_EQ(driver.Ellipse(&style, 0, 0, 100, 50, 10000000, 10000000, 0, 0, nullptr, nullptr), 0);
    EXPECT_EQ(driver.Ellipse(&style, 0, 0, 100, 50, 45000000, 405000000, 1, 0, nullptr, nullptr), 0);
    // A path that cannot be built draws nothing.
    EXPECT_EQ(driver.Ellipse(&style, 0, 0, 100, 50, 0, 500000000, 0, 0, nullptr, nullptr), 201);
    EXPECT_EQ(driver.counts, (std::vector<int>{5, 17, 16, 18}));
    const AffineMatrix m = {1, 0, 0, 0, 1, 0};
    UdxOutputDriver &base = driver;
    MetaStream empty;  // a stream without a metafile in it
    ASSERT_TRUE(OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &empty));
    // The calls run while the table is being filled, so every answer is collected before the loop
    // compares it. Rows qualified with UdxOutputDriver:: skip the overrides in RecordingDriver to
    // reach the base answer.
    const struct {
        const char *name;
        int got, want;
    } rows[] = {
        {"IsRectVisible", base.IsRectVisible(nullptr), 1},
        {"GetNativePenLimit", base.GetNativePenLimit(), 1},
        {"GetFountainSteps", base.GetFountainSteps(), 30},
        {"SetGlobalTransfo", base.SetGlobalTransfo(&m), 202},
        {"AddGlobalTransfo", base.UdxOutputDriver::AddGlobalTransfo(&m), 202},
        {"RestoreLastGlobalTransfo", base.UdxOutputDriver::RestoreLastGlobalTransfo(), 202},
        {"SetDeviceMapping", base.UdxOutputDriver::SetDeviceMapping(nullptr), 0},
        {"GetDeviceMapping", base.UdxOutputDriver::GetDeviceMapping(nullptr), 0},
        {"SetColorTransform", base.UdxOutputDriver::SetColorTransform(nullptr), 202},
        {"slot 94", base.DriverSlot94(1), 0},
        {"slot 96", base.DriverSlot96(1), 202},
        {"PlayEmbeddedMetafile null", base.PlayEmbeddedMetafile(nullptr), 350},
        {"PlayEmbeddedMetafile not a metafile", base.PlayEmbeddedMetafile(&empty), 350},
    };
    for (const auto &row : rows) EXPECT_EQ(row.got, row.want) << row.name;
    CloseMetaStream(&empty);
    // Closing the stream can leave its memory block behind, which is then the test's to free.
    if (empty.memory) GlobalFree(empty.memory);
}

// The driver base plays embedded metafiles through the player the metafile library
// registers: the stream and the owning context handed on, any failure answered as 350.
int g_playerAnswer = 0;
// The player is registered as a plain function pointer and cannot carry state of its own, so what
// it received is kept in globals.
MetaStream *g_playedStream = nullptr;
UdxFront *g_playedInto = nullptr;
int FakePlayer(MetaStream *stream, UdxFront *context) {
    g_playedStream = stream;
    g_playedInto = context;
    return g_playerAnswer;
}

TEST(UdxDriver, EmbeddedMetafilesPlayThroughTheRegisteredPlayer) {
    // The context has no device behind it; it is needed here just for its address, which the
    // player must receive as the owning context.
    UdxFront owner(static_cast<UdxDevice *>(nullptr));
    RecordingDriver driver(&owner);
    UdxOutputDriver &base = driver;
    MetaStream stream;
    ASSERT_TRUE(OpenMetaStream(nullptr, META_MEMORY_STREAM, 0, &stream));
    // Registration hands back the player it replaces. Null is expected here, and the value is kept
    // so that it can be put back below.
    const UdxMetafilePlayer previous = UdxRegisterMetafilePlayer(FakePlayer);
    EXPECT_EQ(previous, nullptr);
    const struct {
        // 0 passes through as it is; 100, 350 and -1 all come back as 350, so a caller cannot tell
        // the player's failures apart.
        int answer, want;
    } rows[] = {{0, 0}, {100, 350}, {350, 350}, {-1, 350}};
    for (const auto &row : rows) {
        g_playerAnswer = row.answer;
        // Cleared in every round, so that the pointers checked below must come from this round's
        // call and not from the one before.
        g_playedStream = nullptr;
        g_playedInto = nullptr;
        EXPECT_EQ(base.PlayEmbeddedMetafile(&stream), row.want) << row.answer;
        EXPECT_EQ(g_playedStream, &stream);
        EXPECT_EQ(g_playedInto, &owner);
    }
    g_playedStream = nullptr;
    EXPECT_EQ(base.PlayEmbeddedMetafile(nullptr), 350);
    EXPECT_EQ(g_playedStream, nullptr);  // no stream, no call
    EXPECT_EQ(UdxRegisterMetafilePlayer(previous), FakePlayer);
    // With the answer set to 0, a player still being called would give 0; the 350 shows that
    // registering the previous null took it out.
    g_playerAnswer = 0;
    EXPECT_EQ(base.PlayEmbeddedMetafile(&stream), 350);  // no player registered
    CloseMetaStream(&stream);
    if (stream.memory) GlobalFree(stream.memory);
}

// One device unit is 2540 internal units. Division drops the fraction towards zero: -2541 gives
// -1, where rounding down would give -2, and 2147481999 gives 845465 with 899 left over.
TEST(UdxDriver, UnitsTruncateTowardZero) {
    RecordingDriver driver(nullptr);
    const struct {
        int32_t internal, device;
    } rows[] = {{-2539, 0}, {-2540, -1}, {-2541, -1}, {2539, 0}, {2540, 1}, {-5080, -2}, {0, 0}, {2147481999, 845465}};
    for (const auto &r : rows) {
        // The y value mirrors x, so each row checks both signs and the truncation must be
        // symmetric about zero.
        POINT p = {r.internal, -r.internal}, out;
        driver.ToDeviceUnits(1, &p, &out);
        EXPECT_EQ(out.x, r.device) << r.internal;
        EXPECT_EQ(out.y, -r.device) << r.internal;
    }
    POINT p = {3, -7};
    // Source and destination are the same array, so converting in place must work: 3 * 2540 = 7620
    // and -7 * 2540 = -17780.
    driver.FromDeviceUnits(1, &p, &p);
    EXPECT_EQ(p.x, 7620);
    EXPECT_EQ(p.y, -17780);
}

// The caller owns the result. A transform pushed singly must be destroyed by the test once the
// driver has let go of it; one added to a chain is left to the chain.
ClrXform *Transform(int amount) {
    ClrColor red = {};
    red.model = 5;
    red.comp[0] = 255;
    return ClrXformCreate(&red, amount, CLR_XFORM_TINT);
}

// A null push switches colour transforms off for one level, and levels nest. In chainCounts, -1
// records that a null chain was sent, other values the length of the chain sent.
TEST(UdxDriver, DisabledColourLevels) {
    RecordingDriver driver(nullptr);
    ClrXform *x = Transform(100);
    EXPECT_EQ(driver.PushColorTransform(x), 0);
    EXPECT_EQ(driver.PushColorTransform(nullptr), 0);
    EXPECT_EQ(driver.PushColorTransform(nullptr), 0);
    EXPECT_EQ(driver.PopColorTransforms(1), 0);
    EXPECT_EQ(driver.DisabledColorLevels(), 1);
    // Three entries for three pushes: the pop from two disabled levels to one sent nothing, as the
    // transforms stay off until the last level goes.
    EXPECT_EQ(driver.chainCounts, (std::vector<int>{1, -1, -1}));  // still switched off
    EXPECT_EQ(driver.PopColorTransforms(1), 0);
    EXPECT_EQ(driver.chainCounts.back(), 1);  // the chain is sent back
    // While switched off, a pushed chain only adds levels.
    ClrChain *chain = ClrChainCreate();
    ClrChainAdd(chain, Transform(10));
    ClrChainAdd(chain, Transform(20));
    EXPECT_EQ(driver.PushColorTransform(nullptr), 0);
    EXPECT_EQ(driver.PushColorTransformChain(chain), 0);
    // One null push plus the two transforms of the chain make 3 levels, so a caller can pop by the
    // number it pushed whether or not transforms were on.
    EXPECT_EQ(driver.DisabledColorLevels(), 3);
    EXPECT_EQ(driver.PopColorTransforms(3), 0);
    EXPECT_EQ(driver.DisabledColorLevels(), 0);
    EXPECT_EQ(driver.PushColorTransformChain(chain), 0);
    // x was kept throughout, so the two transforms of the chain bring the length to 1 + 2 = 3, and
    // the pop of 3 below removes x as well.
    EXPECT_EQ(driver.chainCounts.back(), 3);
    EXPECT_EQ(driver.PopColorTransforms(3), 0);
    EXPECT_EQ(driver.chainCounts.back(), -1);  // empty: destroyed and sent as null
    EXPECT_EQ(driver.ColorChain(), nullptr);
    ClrChainDestroy(chain);
    ClrXformDestroy(x);  // pushed singly: still the caller's
}

// The chain holds ten transforms. A push beyond that still answers 0 but is remembered as dropped,
// so that the caller's matching pop does not take away a transform that somebody else pushed.
TEST(UdxDriver, DroppedPushesPopNothing) {
    RecordingDriver driver(nullptr);
    std::vector<ClrXform *> mine;
    for (int i = 0; i < 10; ++i) {
        mine.push_back(Transform(i * 10));
        EXPECT_EQ(driver.PushColorTransform(mine.back()), 0);
    }
    ClrXform *extra = Transform(99);
    EXPECT_EQ(driver.PushColorTransform(extra), 0);
    EXPECT_EQ(driver.chainCounts.back(), 10);
    EXPECT_EQ(driver.PopColorTransforms(1), 0);  // the dropped push
    EXPECT_EQ(driver.chainCounts.back(), 10);
    // A single push stores the caller's pointer, not a copy, so a transform must outlive its place
    // in the chain.
    EXPECT_EQ(driver.ColorChain()->xforms[9], mine[9]);
    EXPECT_EQ(driver.PopColorTransforms(1), 0);
    EXPECT_EQ(driver.chainCounts.back(), 9);
    ClrXformDestroy(extra);
    // A chain pushed into a nearly full one: its copies that fit, and pops that match.
    ClrChain *chain = ClrChainCreate();
    for (int i = 0; i < 3; ++i) ClrChainAdd(chain, Transform(i));
    // With nine held, one of the three fits and two are dropped. Popping 3 uses up the two dropped
    // ones and removes one real entry, which takes the length from 10 back to 9.
    EXPECT_EQ(driver.PushColorTransformChain(chain), 0);
    EXPECT_EQ(driver.chainCounts.back(), 10);
    EXPECT_EQ(driver.PopColorTransforms(3), 0);
    EXPECT_EQ(driver.chainCounts.back(), 9);
    ClrChainDestroy(chain);
    EXPECT_EQ(driver.PopColorTransforms(9), 0);
    EXPECT_EQ(driver.ColorChain(), nullptr);
    for (ClrXform *x : mine) ClrXformDestroy(x);
}

// Adds up the sizes of the used blocks on the C runtime heap. A zeroed info starts the walk at the
// first entry; if the walk ends in anything but _HEAPEND the sum is discarded and 0 tells the
// caller to skip.
size_t HeapInUse() {
    _heapinfo info = {};
    size_t used = 0;
    int status;
    while ((status = _heapwalk(&info)) == _HEAPOK)
        if (info._useflag == _USEDENTRY) used += info._size;
    return status == _HEAPEND ? used : 0;
}

// Copies a driver made and mappings it saved go with it; a caller's transform stays.
TEST(UdxDriver, DestructionFreesCopiesAndSavedMappings) {
    ClrChain *chain = ClrChainCreate();
    for (int i = 0; i < 5; ++i) ClrChainAdd(chain, Transform(i));
    ClrXform *mine = Transform(50);
    const WorldRect l = {0, 100, 100, 0}, t = {0, 25400, 25400, 0};
    // Nothing is popped before the delete, so the copies of the five chain transforms and the four
    // saved mappings are left for the destructor to free.
    auto cycle = [&] {
        RecordingDriver *driver = new RecordingDriver(nullptr);
        driver->PushColorTransform(mine);
        driver->PushColorTransformChain(chain);
        for (int k = 0; k < 4; ++k) driver->PushMappingMode(&l, &t);
        delete driver;
    };
    // One cycle runs before the first measurement so that allocations made just once are not taken
    // for a leak.
    cycle();
    const size_t before = HeapInUse();
    if (before == 0) GTEST_SKIP() << "no heap walk here";
    for (int i = 0; i < 200; ++i) cycle();
    const size_t after = HeapInUse();
    // The margin absorbs heap noise, but over 200 cycles even 21 bytes lost per cycle add up to
    // 4200 and fail.
    EXPECT_LT(after, before + 4096) << before << " -> " << after;
    EXPECT_EQ(mine->amount, 50);
    ClrXformDestroy(mine);
    ClrChainDestroy(chain);
}

// PushMappingMode saves the mapping the device reports and sets one computed from the two
// rectangles; PopMappingMode sets the saved one again and answers 100 when none is saved.
TEST(UdxDriver, MappingStack) {
    RecordingDriver driver(nullptr);
    driver.mapping = {1, 2, 3, 4, 5, 6, 7, 8};
    EXPECT_EQ(driver.PopMappingMode(), 100);
    const WorldRect logical = {100, 900, 700, 300};
    const WorldRect target = {2540, 25400, 50800, -5080};
    EXPECT_EQ(driver.PushMappingMode(&logical, &target), 0);
    ASSERT_EQ(driver.mappings.size(), 1u);
    const UdxMapping &m = driver.mappings[0];
    const int32_t got[8] = {m.windowOrgX, m.windowOrgY, m.windowExtX, m.windowExtY,
                            m.viewportOrgX, m.viewportOrgY, m.viewportExtX, m.viewportExtY};
    // The window starts at left and bottom, 100 and 300, and extends 700 - 100 and 900 - 300. The
    // viewport is in device units: 2540 / 2540 = 1, -5080 / 2540 = -2, 48260 / 2540 = 19 and 30480
    // / 2540 = 12.
    const int32_t want[8] = {100, 300, 600, 600, 1, -2, 19, 12};
    for (int i = 0; i < 8; ++i) EXPECT_EQ(got[i], want[i]) << i;
    EXPECT_EQ(driver.PopMappingMode(), 0);
    EXPECT_EQ(driver.mappings.back().viewportExtY, 8);  // the saved mapping back
    EXPECT_EQ(driver.PopMappingMode(), 100);
    // If the current mapping cannot be read there is nothing to restore later, so the push fails
    // with 100 and saves nothing; the pop after it therefore finds the stack empty.
    driver.fail["GetDeviceMapping"] = 1;
    EXPECT_EQ(driver.PushMappingMode(&logical, &target), 100);
    EXPECT_EQ(driver.PopMappingMode(), 100);
}

// Last in, first out, also when pushes and pops alternate; an empty stack answers null, so a
// stored null could not be told from the end.
TEST(UdxDriver, PointerStackOrder) {
    UdxPointerStack stack;
    int a = 1, b = 2, c = 3;
    EXPECT_EQ(stack.Pop(), nullptr);
    stack.Push(&a);
    stack.Push(&b);
    EXPECT_EQ(stack.Pop(), &b);
    stack.Push(&c);
    EXPECT_EQ(stack.Pop(), &c);
    EXPECT_EQ(stack.Pop(), &a);
    EXPECT_TRUE(stack.IsEmpty());
    stack.Push(&a);  // left for the destructor, which frees only the node
}

}  // namespace
