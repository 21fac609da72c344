// Fountain ramps and colour blends. Fixed cases are checked here; a seeded table of
// fountain records with everything built from them is written out for
// fixtures/fountain_ref.py, which reads the records at their documented offsets and
// recomputes every ramp from the rules on its own.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "graphics/records/records.h"
#include "graphics/colour/clrcolor.h"
#include "graphics/colour/clrdevice.h"
#include "graphics/colour/clrfountain.h"
#include "testsupport/colourenv.h"
#include "base/base.h"

namespace clrfountain_test {

using colourtest::Make;

// Conversions read the settings file and may start the colour-management hookup, whose
// boxes the recorder takes.
class Fountain : public ::testing::Test {
protected:
    // Stops the test body from running when the configuration could not be set up.
    void SetUp() override { ASSERT_TRUE(config_.ok()); }
    colourtest::ColourConfig config_;
};

// Make takes the components in storage order, blue first, so the arguments are turned round here.
ClrColor Rgb(int r, int g, int b) { return Make(CLR_RGB, b, g, r, 0); }

// Builds a linear fountain record. A negative mid turns the midpoint switch off and stores 50,
// while 0 is a real midpoint and turns it on. Stops beyond FOUNTAIN_MAX_STOPS are not copied,
// though stopCount still gives the full length of the list.
FillRecord Record(int steps, int blend, std::vector<std::pair<ClrColor, int>> stops, int mid = -1) {
    FillRecord fill;
    // Zeroes unused stops and padding too, so a record's bytes depend on nothing but the
    // arguments.
    std::memset(&fill, 0, sizeof fill);
    fill.type = FILL_FOUNTAIN;
    fill.fountain.kind = FOUNTAIN_LINEAR;
    fill.fountain.steps = static_cast<uint16_t>(steps);
    fill.fountain.blend = static_cast<uint16_t>(blend);
    fill.fountain.midPointSwitch = mid >= 0 ? 1 : 0;
    fill.fountain.midPoint = static_cast<uint16_t>(mid >= 0 ? mid : 50);
    fill.fountain.stopCount = static_cast<uint16_t>(stops.size());
    for (size_t i = 0; i < stops.size() && i < FOUNTAIN_MAX_STOPS; ++i) {
        fill.fountain.stops[i].color = stops[i].first;
        fill.fountain.stops[i].position = static_cast<uint16_t>(stops[i].second);
    }
    return fill;
}

// Runs the builder and returns the ramp as a vector, empty when it was refused. The result code
// goes out through the pointer, and the block is freed here, so callers own no handle.
std::vector<uint32_t> Ramp(int flag, const FillRecord *fill, int defaultSteps, int *result) {
    // Starts as a non-zero filler, so the check for 0 after a refusal proves that the builder
    // cleared the handle.
    MemHandle h = 0xB0B0B0B0;
    *result = ClrBuildFountainRamp(flag, fill, defaultSteps, &h);
    std::vector<uint32_t> refs;
    if (*result == 1) {
        const uint32_t *p = static_cast<const uint32_t *>(MemLock(h, 0));
        // The length comes from the block's own size, four bytes an entry, so the size checks in
        // the tests also check the allocation. The copy must come before the block is freed.
        refs.assign(p, p + MemGetSize(h) / 4);
        MemUnlockFree(&h);
    } else {
        EXPECT_EQ(h, 0u) << "a refused ramp leaves no block";
    }
    return refs;
}

// Red sits in the low byte of a reference. The three helpers mask a byte each, so a palette flag
// in the top byte is ignored.
int R(uint32_t v) { return v & 255; }
int G(uint32_t v) { return (v >> 8) & 255; }
int B(uint32_t v) { return (v >> 16) & 255; }

TEST_F(Fountain, DirectRampsOfTheRules) {
    int result = 0;
    FillRecord fill = Record(5, 0, {{Rgb(0, 0, 0), 0}, {Rgb(255, 255, 255), 100}});
    const std::vector<uint32_t> grey = Ramp(0, &fill, 0, &result);
    ASSERT_EQ(result, 1);
    // Entry i is 255 x i / 4 rounded down: 63.75 gives 63, 127.5 gives 127 and 191.25 gives 191.
    // Dividing by steps - 1 makes the last entry the end colour itself.
    const int expected[] = {0, 63, 127, 191, 255};
    ASSERT_EQ(grey.size(), 5u);
    for (int i = 0; i < 5; ++i) {
        // Multiplying by 0x010101 repeats the value in red, green and blue. With flag 0 the top
        // byte must stay zero.
        EXPECT_EQ(grey[i], static_cast<uint32_t>(expected[i] * 0x010101)) << "entry " << i;
    }

    // With a midpoint of 20 per cent the mean colour comes at entry 2 of 11.
    fill = Record(11, 0, {{Rgb(0, 40, 200), 0}, {Rgb(200, 0, 100), 100}}, 20);
    const std::vector<uint32_t> mid = Ramp(1, &fill, 0, &result);
    ASSERT_EQ(mid.size(), 11u);
    // Eleven entries span ten intervals, and 20 per cent of ten is entry 2. The means are (0 +
    // 200) / 2 = 100, (40 + 0) / 2 = 20 and (200 + 100) / 2 = 150; flag 1 adds the palette bit.
    EXPECT_EQ(mid[2], 100u | (20u << 8) | (150u << 16) | CLR_PALETTE_RELATIVE);
    EXPECT_EQ(mid[10], 200u | (100u << 16) | CLR_PALETTE_RELATIVE);

    // The record's steps win over the default; without them the default counts.
    fill = Record(0, 0, {{Rgb(0, 0, 0), 0}, {Rgb(9, 9, 9), 100}});
    // The ramps above pass a default of 0 and rely on the record's steps; here the record has 0
    // and the default of 7 sets the length.
    EXPECT_EQ(Ramp(0, &fill, 7, &result).size(), 7u);
}

TEST_F(Fountain, CustomRampStartsWithOneUnitOfItsFirstColour) {
    int result = 0;
    // Blend 3 takes the whole list of stops with their positions, where the other blends here are
    // given two ends.
    FillRecord fill = Record(250, 3, {{Rgb(255, 0, 0), 0}, {Rgb(0, 0, 255), 1}, {Rgb(0, 255, 0), 100}});
    const std::vector<uint32_t> ramp = Ramp(0, &fill, 0, &result);
    ASSERT_EQ(result, 1);
    // Three work entries per unit at 250 steps: j * 300 / 250 < 3 for j = 0..2.
    for (int j = 0; j < 3; ++j) EXPECT_EQ(ramp[j], 0x0000FFu) << j;
    // Entry 3 reads work entry 3 x 300 / 250 = 3, the first one past the opening unit, so it is
    // the second stop's pure blue.
    EXPECT_EQ(ramp[3], 0xFF0000u);
    // The last entry must be the last stop's exact colour, with no trace of blue.
    EXPECT_EQ(ramp[249], 0x00FF00u);

    // Two colours at one position add nothing and overrun nothing.
    fill = Record(100, 3, {{Rgb(0, 0, 0), 0}, {Rgb(255, 0, 0), 50}, {Rgb(0, 0, 255), 50}, {Rgb(0, 0, 255), 100}});
    const std::vector<uint32_t> same = Ramp(0, &fill, 0, &result);
    ASSERT_EQ(result, 1);
    // The first stretch runs from 0 to 50, so entry 49 has red 255 x 49 / 50 = 249, rounded down.
    // At entry 50 the later of the two stops placed there shows, which is blue.
    EXPECT_EQ(same[49], static_cast<uint32_t>(255 * 49 / 50));
    EXPECT_EQ(same[50], 0xFF0000u);
}

TEST_F(Fountain, RainbowOfOneHuePassesEveryHue) {
    for (int direction : {1, 2}) {
        int result = 0;
        // Both ends have the same hue, so a blend that took the shortest way would stay red; the
        // ramp has to go round the whole circle.
        FillRecord fill = Record(61, direction, {{Rgb(200, 0, 0), 0}, {Rgb(200, 0, 0), 100}});
        const std::vector<uint32_t> ramp = Ramp(0, &fill, 0, &result);
        ASSERT_EQ(result, 1);
        bool sector[6] = {};
        // Starts just outside the hue range on the side the run comes from, so the first
        // comparison cannot fail.
        int previous = direction == 1 ? 360 : -1;
        for (uint32_t ref : ramp) {
            ClrColor hsb;
            const ClrColor rgb = Rgb(R(ref), G(ref), B(ref));
            ClrConvert(&hsb, CLR_HSB, &rgb);
            const int hue = ClrGetShort(&hsb, 0);
            // Hues 0 to 359 fall into sectors 0 to 5 of 60 degrees each; hue 125, for example,
            // marks sector 2.
            sector[hue / 60] = true;
            // The ends are both hue 0. In the falling direction a first entry of 0 would make the
            // next high hue look like a step back, so neither end takes part in the order check.
            if (&ref != &ramp.front() && &ref != &ramp.back()) {
                // Hues run one way round the circle.
                EXPECT_TRUE(direction == 1 ? hue <= previous : hue >= previous) << direction << " " << hue;
                previous = hue;
            }
        }
        for (int s = 0; s < 6; ++s) EXPECT_TRUE(sector[s]) << "direction " << direction << " misses sector " << s;
    }
}

TEST_F(Fountain, DamagedRecordsAreRefusedWithoutABlock) {
    struct Case {
        const char *name;
        FillRecord fill;
        int defaultSteps;
    };
    const ClrColor a = Rgb(1, 2, 3), b = Rgb(200, 100, 0);
    std::vector<Case> cases = {
        {"no colours", Record(10, 0, {}), 0},
        {"one colour in a custom list", Record(10, 3, {{a, 0}}), 0},
        {"position past 100", Record(10, 3, {{a, 0}, {b, 101}}), 0},
        {"descending positions", Record(10, 3, {{a, 0}, {b, 60}, {a, 40}, {b, 100}}), 0},
        {"no steps anywhere", Record(0, 0, {{a, 0}, {b, 100}}), 0},
        {"negative default steps", Record(0, 0, {{a, 0}, {b, 100}}), -5},
        {"count past the record", Record(10, 0, {{a, 0}, {b, 100}}), 0},
        {"negative count", Record(10, 0, {{a, 0}, {b, 100}}), 0},
    };
    // The indexes follow the order of the table, so a case inserted above these two shifts them.
    // 102 is one past the largest count accepted below, and 0xFFFF is -1 when read as a signed
    // 16-bit number.
    cases[6].fill.fountain.stopCount = 102;
    cases[7].fill.fountain.stopCount = 0xFFFF;
    // Taken before the loop, so a block left behind by any refusal shows as a higher count at the
    // end.
    const uint32_t before = MemGetHandleCount();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        int result = -7;
        Ramp(0, &c.fill, c.defaultSteps, &result);
        EXPECT_EQ(result, 0);
        MemHandle h = 0xB0B0B0B0;
        // The colour builder must refuse the same records and clear its handle as well.
        EXPECT_EQ(ClrBuildFountainColors(0, &c.fill, c.defaultSteps, &h), 0);
        EXPECT_EQ(h, 0u);
        if (c.fill.fountain.blend != 3) {
            // The CMYK ramp reads only the two ends and needs only steps and a count.
            h = 0xB0B0B0B0;
            // Worked from the record: a count of 0, 102 or 65535 gives 0, and so do steps of 0
            // with a default of 0 or -5.
            const int expected = c.fill.fountain.stopCount >= 1 && c.fill.fountain.stopCount <= 101 &&
                                 (c.fill.fountain.steps > 0 || c.defaultSteps > 0);
            EXPECT_EQ(ClrBuildFountainCmyk(0, &c.fill, c.defaultSteps, &h), expected);
            if (expected) MemUnlockFree(&h);
            // Holds on both paths: a refusal clears the handle, and so does freeing the block
            // through its address.
            EXPECT_EQ(h, 0u);
        }
    }
    int result = -7;
    // A null record is refused like a damaged one.
    Ramp(0, nullptr, 10, &result);
    EXPECT_EQ(result, 0);
    EXPECT_EQ(MemGetHandleCount(), before);
}

TEST_F(Fountain, BlendFixedCases) {
    ClrColor out;
    const ClrColor start = Rgb(10, 20, 30), end = Rgb(110, 220, 130);
    // A count of zero or less must not reach a division; the start colour comes back byte for
    // byte, and the filler shows any byte left unwritten.
    for (int n : {0, -3}) {
        std::memset(&out, 0xB0, sizeof out);
        ClrBlendColors(&out, &end, &start, 1, n, 0);
        EXPECT_EQ(std::memcmp(&out, &start, sizeof out), 0) << "n " << n << " gives the start colour";
    }
    // The end colour is passed before the start. One step of two is the mean: (10 + 110) / 2 = 60,
    // (20 + 220) / 2 = 120 and (30 + 130) / 2 = 80.
    ClrBlendColors(&out, &end, &start, 1, 2, 0);
    EXPECT_EQ(out.model, CLR_RGB);
    EXPECT_EQ(out.comp[CLR_RED], 60);
    EXPECT_EQ(out.comp[CLR_GREEN], 120);
    EXPECT_EQ(out.comp[CLR_BLUE], 80);

    // One ink at two tints stays that ink.
    ClrColor inkA = Make(CLR_SPOT, 0, 0, 0, 0, 3), inkB = inkA;
    // Short 0 holds the ink number and short 2 the tint. A quarter of the way from 20 to 100 is 20
    // + 80 / 4 = 40.
    ClrSetShort(&inkA, 0, 17);
    ClrSetShort(&inkA, 2, 20);
    ClrSetShort(&inkB, 0, 17);
    ClrSetShort(&inkB, 2, 100);
    ClrBlendColors(&out, &inkB, &inkA, 1, 4, 1);
    EXPECT_EQ(out.model, CLR_SPOT);
    EXPECT_EQ(ClrGetShort(&out, 0), 17);
    EXPECT_EQ(ClrGetShort(&out, 2), 40);

    const ClrColor c1 = Make(CLR_CMYK_PERCENT, 0, 100, 50, 10), c2 = Make(CLR_CMYK_PERCENT, 100, 0, 50, 30);
    ClrBlendColors(&out, &c2, &c1, 1, 4, 0);
    EXPECT_EQ(out.model, CLR_CMYK_PERCENT);
    // A quarter of the way in each component: 0 to 100 gives 25, 100 to 0 gives 75, equal values
    // stay at 50, and 10 to 30 gives 15.
    const int cmyk[4] = {25, 75, 50, 15};
    for (int j = 0; j < 4; ++j) EXPECT_EQ(out.comp[j], cmyk[j]) << j;
}

// ---- The seeded table for the Python port -------------------------------------------

ClrColor RandomColor(std::mt19937 &rng) {
    std::uniform_int_distribution<int> byte(0, 255), percent(0, 100), hue(0, 359), pick(0, 3);
    switch (pick(rng)) {
    case 0: return Make(CLR_GREY, byte(rng), 0, 0, 0);
    case 1: {
        ClrColor c = Make(CLR_HSB, 0, 0, byte(rng), byte(rng));
        // A hue reaches 359 and does not fit a byte, so it is set as a short over the two zero
        // components.
        ClrSetShort(&c, 0, hue(rng));
        return c;
    }
    case 2: return Make(CLR_CMYK_PERCENT, percent(rng), percent(rng), percent(rng), percent(rng));
    default: return Rgb(byte(rng), byte(rng), byte(rng));
    }
}

void Put(std::string *out, const void *data, size_t size) { out->append(static_cast<const char *>(data), size); }
// Integers go out as four bytes in the machine's own byte order.
void PutInt(std::string *out, int32_t v) { Put(out, &v, 4); }

// Writes the result, the byte size and then the bytes; a refusal has size 0 and no bytes. It frees
// the block through a copy of the handle, so the caller's variable is stale until the next builder
// call sets it.
void PutBlock(std::string *out, int result, MemHandle h) {
    PutInt(out, result);
    const uint32_t size = result == 1 ? MemGetSize(h) : 0;
    PutInt(out, static_cast<int32_t>(size));
    if (size) Put(out, MemLock(h, 0), size);
    if (result == 1) MemUnlockFree(&h);
}

TEST_F(Fountain, WritesSeededCasesForTheReference) {
    std::mt19937 rng(20261213);
    std::uniform_int_distribution<int> stepsPick(0, 99), blendPick(0, 4), midPick(0, 100), flagPick(0, 1),
        countPick(2, 7), posPick(0, 100), kindPick(0, 2);
    std::string out;
    const int cases = 100;
    PutInt(&out, cases);
    for (int c = 0; c < cases; ++c) {
        FillRecord fill;
        // The whole record goes into the file, so unused stops and padding are given fixed bytes.
        std::memset(&fill, 0, sizeof fill);
        fill.type = FILL_FOUNTAIN;
        // Every tenth case has no steps of its own and falls back on the default.
        fill.fountain.steps = static_cast<uint16_t>(c % 10 == 0 ? 0 : stepsPick(rng) + 1);
        fill.fountain.blend = static_cast<uint16_t>(blendPick(rng));
        fill.fountain.midPointSwitch = static_cast<uint16_t>(flagPick(rng));
        fill.fountain.midPoint = static_cast<uint16_t>(midPick(rng));
        const int n = fill.fountain.blend == 3 ? countPick(rng) : 2;
        std::vector<int> positions;
        for (int i = 0; i < n; ++i) positions.push_back(posPick(rng));
        // Sorted because descending positions are refused; equal neighbours may remain.
        std::sort(positions.begin(), positions.end());
        if (c % 4 != 3) positions.front() = 0, positions.back() = 100;  // now and then ends left open
        fill.fountain.stopCount = static_cast<uint16_t>(n);
        for (int i = 0; i < n; ++i) {
            fill.fountain.stops[i].color = RandomColor(rng);
            fill.fountain.stops[i].position = static_cast<uint16_t>(positions[i]);
        }
        const int flag = flagPick(rng);
        // Runs from 1 to 37, so cases without steps still have a usable length: case 10 gets 11.
        const int defaultSteps = 1 + c % 37;
        // Inputs come before the results, so the reference can recompute each block and then
        // compare it with what follows.
        PutInt(&out, flag);
        PutInt(&out, defaultSteps);
        Put(&out, &fill, sizeof fill);

        MemHandle h = 0;
        int result = ClrBuildFountainRamp(flag, &fill, defaultSteps, &h);
        PutBlock(&out, result, h);
        result = ClrBuildFountainColors(flag, &fill, defaultSteps, &h);
        PutBlock(&out, result, h);
        result = ClrBuildFountainCmyk(0, &fill, defaultSteps, &h);
        PutBlock(&out, result, h);
        // Blends between the two ends at eight fractions, kind by case.
        const int kind = kindPick(rng);
        PutInt(&out, kind);
        // Fractions 0/7 to 7/7, with both ends included.
        for (int i = 0; i <= 7; ++i) {
            ClrColor blended;
            ClrBlendColors(&blended, &fill.fountain.stops[n - 1].color, &fill.fountain.stops[0].color, i, 7, kind);
            Put(&out, &blended, sizeof blended);
        }
    }
    colourtest::WriteFile(colourtest::WorkDir() + "\\fountain_cases.bin", out.data(), out.size());
}

}  // namespace clrfountain_test
