// Conversions between models. The cases of the rules are checked here; the whole
// RGB cube and the L*a*b* samples are written out for the Python checks
// (fixtures/colour_ref.py), which recompute them from the rules, colorsys and the
// reference colour-management library.
#include <windows.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "testsupport/campaign.h"
#include "graphics/colour/clrcms.h"
#include "graphics/colour/clrcolor.h"
#include "graphics/colour/clrink.h"
#include "testsupport/colourenv.h"
#include "resources/resource.h"
#include "base/base.h"

namespace {

using colourtest::Make;

// Takes the channels in the usual red, green, blue order and stores them blue first, so Rgb(255,
// 0, 0) has comp {0, 0, 255}. Expected values written as raw components below must therefore be
// read as blue, green, red.
ClrColor Rgb(int r, int g, int b) { return Make(CLR_RGB, b, g, r, 0); }

// Gives each test a catalogue of three inks, which the spot cases rely on by number: 10 is black,
// 20 is given as CMYK 0, 100, 60, 5 and 30 is white. Changing an ink here changes the expected
// values of those cases.
class ClrConvTest : public ::testing::Test {
protected:
    void SetUp() override {
        // A fatal failure here skips the test body, so no test runs with half a setup.
        ASSERT_TRUE(config_.ok());
        testfiles::WriteText(config_.data() + "\\" + LoadStr(IDS_INK_CATALOG_FILE),
                             "10 0 0 0 \"Ink Black\"\nP 20 0 100 60 5\n30 255 255 255\n");
        // The catalogue file has to be written before this call, which reads it.
        ASSERT_EQ(InkLoadCatalog(), 1);
    }
    // Runs even when SetUp failed, and before config_ is destroyed, so the inks are released while
    // the configuration still stands.
    void TearDown() override { InkReleaseCatalog(); }
    colourtest::ColourConfig config_;
};

// Compares the model and the first three components. The default of -1 for c3 leaves the fourth
// unchecked, for models that use only three; pass 0 or more to have it compared.
void ExpectColor(const ClrColor &got, int model, int c0, int c1, int c2, int c3 = -1) {
    EXPECT_EQ(got.model, model);
    EXPECT_EQ(got.comp[0], c0);
    EXPECT_EQ(got.comp[1], c1);
    EXPECT_EQ(got.comp[2], c2);
    if (c3 >= 0) {
        EXPECT_EQ(got.comp[3], c3);
    }
}

// Each row names a source, a target model and how many leading bytes of comp must match, since
// some models leave the later ones without meaning. Percentages and bytes are scaled with
// rounding: 50 percent is 127.5 of 255 and becomes 128, which comes back as 50. A spot colour
// scales its ink by the tint in comp[2]: ink 20 at 50 gives 0, 50, 30, 2, the last cut down from
// 2.5.
TEST_F(ClrConvTest, RoutesOfClrConvert) {
    struct Case {
        ClrColor source;
        int target;
        ClrColor expected;
        int bytes;
    } cases[] = {
        {Make(2, 0, 0, 0, 100), 5, Rgb(0, 0, 0), 3},
        {Make(2, 0, 0, 0, 0), 5, Rgb(255, 255, 255), 3},
        {Make(2, 50, 0, 0, 0), 3, Make(3, 128, 0, 0, 0), 4},
        {Make(3, 128, 0, 0, 0), 2, Make(2, 50, 0, 0, 0), 4},
        {Rgb(255, 0, 0), 6, Make(6, 0, 0, 255, 255), 4},
        {Rgb(255, 0, 0), 7, Make(7, 0, 0, 127, 255), 4},
        {Make(6, 0, 0, 255, 255), 5, Rgb(255, 0, 0), 3},
        {Rgb(0, 0, 255), 6, Make(6, 240, 0, 255, 255), 4},
        {Rgb(128, 128, 128), 11, Make(11, 128, 100, 100, 0), 3},
        {Make(20, 100, 100, 100, 100), 3, Make(3, 1, 1, 1, 1), 4},
        {Make(20, 100, 100, 100, 100), 2, Make(2, 100, 100, 100, 100), 4},
        {Rgb(1, 2, 3), 20, Make(20, 100, 100, 100, 100), 4},
        {Make(20, 100, 100, 100, 100), 5, Rgb(0, 0, 0), 3},
        {Rgb(255, 0, 0), 3, Make(3, 0, 255, 255, 0), 4},
        {Make(1, 10, 0, 50, 0), 5, Rgb(128, 128, 128), 3},
        {Make(1, 20, 0, 50, 0), 2, Make(2, 0, 50, 30, 2), 4},
        {Make(9, 200, 0, 0, 0), 8, Make(8, 1, 0, 0, 0), 4},
        {Make(6, 0, 0, 0, 100), 9, Make(9, 100, 0, 0, 0), 1},
        {Make(8, 1, 0, 0, 0), 5, Rgb(255, 255, 255), 3},
        {Make(4, 255, 0, 0, 0), 5, Rgb(0, 255, 255), 3},
    };
    for (Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "model " << c.source.model << " to " << c.target);
        // Starts with model 0, which no row expects, so a route that writes nothing fails on the
        // model.
        ClrColor result = Make(0, 0, 0, 0, 0);
        ClrConvert(&result, c.target, &c.source);
        EXPECT_EQ(result.model, c.expected.model);
        EXPECT_EQ(0, std::memcmp(result.comp, c.expected.comp, c.bytes))
            << int(result.comp[0]) << "," << int(result.comp[1]) << "," << int(result.comp[2]) << ","
            << int(result.comp[3]);
    }
    // No route: the result stays as it was.
    const ClrColor untouched = Make(9, 1, 2, 3, 4, 7);
    // ClrConvert reports nothing to the caller here, so the only sign of a missing route is a
    // result whose every byte is unchanged, the fields beyond the components included.
    for (int target : {10, 13, 1005}) {
        ClrColor result = untouched, source = Rgb(1, 2, 3);
        ClrConvert(&result, target, &source);
        EXPECT_EQ(0, std::memcmp(&result, &untouched, sizeof result));
    }
    // The same rule seen from the source side: models 10 and 13 cannot be converted from either.
    ClrColor result = untouched, ten = Make(10, 0, 0, 0, 0), index = Make(13, 0, 0, 0, 0);
    ClrConvert(&result, 5, &ten);
    ClrConvert(&result, 6, &index);
    EXPECT_EQ(0, std::memcmp(&result, &untouched, sizeof result));
}

// Runs with a null context throughout. It first checks the output and display targets one by one,
// then compares the core with ClrConvert pair by pair, and last checks the models that are
// refused.
TEST_F(ClrConvTest, ContextConversionsOfEveryTarget) {
    const ClrColor cmyk = Make(2, 10, 20, 30, 40, 7);
    ClrColor out;
    // Differs from the 9 given to the source below, so the byte comparison passes only if the
    // extra field is copied along with the colour.
    out.extra = 5;
    ClrColor withExtra = cmyk;
    withExtra.extra = 9;
    EXPECT_EQ(ClrConvertInContext(nullptr, &out, CLR_TARGET_OUTPUT_CMYK, &withExtra), 1);
    EXPECT_EQ(0, std::memcmp(&out, &withExtra, sizeof out));

    const ClrColor red = Rgb(255, 0, 0);
    // The output RGB target leaves model 0 in the result, while the display target gives model 5
    // with the same components.
    EXPECT_EQ(ClrConvertInContext(nullptr, &out, CLR_TARGET_OUTPUT_RGB, &red), 1);
    ExpectColor(out, 0, 0, 0, 255);
    EXPECT_EQ(ClrConvertInContext(nullptr, &out, CLR_TARGET_DISPLAY_RGB, &red), 1);
    ExpectColor(out, 5, 0, 0, 255);
    EXPECT_EQ(ClrConvertInContext(nullptr, &out, CLR_TARGET_OUTPUT_CMYK, &red), 1);
    ExpectColor(out, 2, 0, 100, 100, 0);
    // Model 20 passes through to the CMYK output with its model kept, instead of becoming model 2.
    const ClrColor registration = Make(20, 100, 100, 100, 100);
    EXPECT_EQ(ClrConvertInContext(nullptr, &out, CLR_TARGET_OUTPUT_CMYK, &registration), 1);
    ExpectColor(out, 20, 100, 100, 100, 100);

    // Every target of the core against ClrConvert, for a source of each model.
    const ClrColor sources[] = {Make(1, 20, 0, 60, 0), Make(2, 0, 100, 60, 5), Make(3, 3, 200, 10, 9),
                                Make(4, 5, 6, 7, 0),   Rgb(9, 100, 200),       Make(6, 200, 0, 100, 90),
                                Make(7, 30, 1, 90, 60), Make(8, 1, 0, 0, 0),   Make(9, 90, 0, 0, 0),
                                Make(11, 90, 120, 80, 0), Make(12, 150, 10, 0xF0, 0)};
    for (const ClrColor &source : sources) {
        // Of the 110 pairs, 10 have equal models and 6 more are left out by the rule below, so 94
        // are compared.
        for (int target : {2, 3, 4, 5, 6, 7, 8, 9, 11, 12}) {
            if (source.model == target) continue;
            // ClrConvert keeps CMYK between its two forms and takes HSB's brightness as
            // grey; the core goes through RGB.
            if ((source.model <= 3 && target <= 3) || (source.model == 6 && (target == 8 || target == 9))) continue;
            SCOPED_TRACE(testing::Message() << "model " << source.model << " to " << target);
            // Both results start from the same bytes, so a component that neither conversion
            // writes cannot make them differ.
            ClrColor core = Make(0, 0, 0, 0, 0), plain = Make(0, 0, 0, 0, 0);
            EXPECT_EQ(ClrConvertInContext(nullptr, &core, target, &source), 1);
            ClrConvert(&plain, target, &source);
            EXPECT_EQ(ClrEqual(&core, &plain), 1);
        }
    }
    // Unlike ClrConvert, this function tells the caller about a missing route by returning 0.
    // Spot, model 1, is among the refused targets here although ClrConvert can reach it.
    for (int target : {1, 10, 13, 1004}) EXPECT_EQ(ClrConvertInContext(nullptr, &out, target, &red), 0);
    const ClrColor ten = Make(10, 0, 0, 0, 0);
    EXPECT_EQ(ClrConvertInContext(nullptr, &out, 5, &ten), 0);
}

// Near white is 5 away from ink 30 in each channel and 250 away from black, so ink 30 is taken at
// full tint, 100. The ink number fills comp[0] and comp[1] as one 16-bit value, low byte first.
TEST_F(ClrConvTest, SpotTargetsTakeTheNearestInk) {
    ClrColor result = Make(0, 0, 0, 0, 0);
    const ClrColor nearWhite = Rgb(250, 250, 250);
    ClrConvert(&result, CLR_SPOT, &nearWhite);
    ExpectColor(result, 1, 30, 0, 100, 0);
    EXPECT_EQ(result.paletteType, 3);
    const ClrColor grey = Make(9, 250, 0, 0, 0);
    ClrConvert(&result, CLR_SPOT, &grey);
    EXPECT_EQ(ClrGetShort(&result, 0), 30);
    // A spot source leaves the result alone.
    const ClrColor spot = Make(1, 10, 0, 100, 0);
    ClrColor kept = Make(9, 7, 7, 7, 7);
    ClrConvert(&kept, CLR_SPOT, &spot);
    ExpectColor(kept, 9, 7, 7, 7, 7);
}

// Every entry tried must give -1, leave the output alone and show no message box. The recorder has
// to exist before the calls to catch one.
TEST_F(ClrConvTest, ProfLibRcsColorWithoutTransformsOrEntry) {
    testsupport::MessageBoxRecorder boxes;
    const float in[3] = {0.5f, 0.5f, 0.5f};
    float out[3] = {7, 7, 7};
    for (int entry : {0, 100, 1, 50}) {
        EXPECT_EQ(ProfLibRcsColor(entry, in, out), -1);
        EXPECT_EQ(out[0], 7);
    }
    EXPECT_TRUE(boxes.boxes().empty());
}

/* ---- Whole-cube and L*a*b* samples for the Python checks ---------------------------- */

struct Lcg {
    uint32_t state;
    uint32_t Next() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    }
};

// The arrays are indexed by the sample number k, while the colour is the cube index k * step. Both
// loops must use the same mapping, or the files would no longer describe the same colours at the
// same places.
TEST_F(ClrConvTest, WritesTheCubeForTheChecks) {
    const std::string dir = colourtest::WorkDir() + "\\cube";
    CreateDirectoryA(dir.c_str(), nullptr);
    // The whole cube is the long run's (scripts/long-tests.sh); the suite takes a prime
    // stride through it, which still reaches every value of every channel, black included.
    // The check reads the stride.
    const size_t cube = size_t(1) << 24, step = testsupport::LongTests() ? 1 : 61;
    // Rounded up so the last, partial stride still counts: with step 61 this gives 275037 samples,
    // the last at index 16777196, still inside the cube.
    const size_t count = (cube + step - 1) / step;
    std::vector<uint8_t> grey(count), cmy(3 * count), cmyk(4 * count), cmykBack(3 * count), hsb(4 * count),
        hsbBack(3 * count), hls(4 * count), hlsBack(3 * count), yiq(3 * count), yiqBack(3 * count);
    // Rows of 256 colours in cube order: blue varies fastest.
    std::vector<uint8_t> row(CmsRgbStride(256)), rowBack(CmsRgbStride(256));
    for (size_t first = 0; first < count; first += 256) {
        // The last batch can be short: 275037 samples leave 93 for it.
        const int n = static_cast<int>(std::min<size_t>(256, count - first));
        for (int j = 0; j < n; ++j) {
            // Sample 300 at step 61 is index 18300, which splits into blue 124, green 71 and red
            // 0.
            const size_t i = (first + j) * step;
            row[3 * j] = static_cast<uint8_t>(i & 255);
            row[3 * j + 1] = static_cast<uint8_t>((i >> 8) & 255);
            row[3 * j + 2] = static_cast<uint8_t>(i >> 16);
        }
        uint8_t *c = &cmyk[4 * first];
        // The result is not asserted because this direction returns 0 when it falls back to the
        // plain formula, as it does here; the way back returns 1.
        CmsRgbRowsToCmyk(nullptr, c, row.data(), n, 1);
        ASSERT_EQ(CmsCmykRowsToRgb(nullptr, rowBack.data(), c, n, 1), 1);
        // Copies the pixels without the row padding, so the samples of successive batches stay
        // packed.
        std::memcpy(&cmykBack[3 * first], rowBack.data(), 3 * size_t(n));
    }
    for (size_t k = 0; k < count; ++k) {
        const size_t i = k * step;
        const ClrColor rgb = Rgb(int(i >> 16), int((i >> 8) & 255), int(i & 255));
        ClrColor out, back;
        ClrRgbToGrey(&out, &rgb);
        grey[k] = out.comp[0];
        ClrRgbToCmy(&out, &rgb);
        std::memcpy(&cmy[3 * k], out.comp, 3);
        ClrCmyToRgb(&back, &out);
        // Only the CMY round trip must be exact. The other models round, so their way back is
        // written out for the checks instead. FAIL leaves the test before any file is written.
        if (std::memcmp(back.comp, rgb.comp, 3) != 0) FAIL() << "CMY round trip of " << i;
        ClrRgbToHsb(&out, &rgb);
        std::memcpy(&hsb[4 * k], out.comp, 4);
        ClrHsbToRgb(&back, &out);
        std::memcpy(&hsbBack[3 * k], back.comp, 3);
        ClrRgbToHls(&out, &rgb);
        std::memcpy(&hls[4 * k], out.comp, 4);
        ClrHlsToRgb(&back, &out);
        std::memcpy(&hlsBack[3 * k], back.comp, 3);
        ClrRgbToYiq(&out, &rgb);
        std::memcpy(&yiq[3 * k], out.comp, 3);
        ClrYiqToRgb(&back, &out);
        std::memcpy(&yiqBack[3 * k], back.comp, 3);
    }
    const std::string stride = std::to_string(step);
    colourtest::WriteFile(dir + "\\step.txt", stride.data(), stride.size());
    // Holds references, so the large arrays are not copied; they must outlive this table.
    struct File {
        const char *name;
        const std::vector<uint8_t> &data;
    } files[] = {{"grey", grey}, {"cmy", cmy},   {"cmyk", cmyk},     {"cmykback", cmykBack}, {"hsb", hsb},
                 {"hsbback", hsbBack}, {"hls", hls}, {"hlsback", hlsBack}, {"yiq", yiq}, {"yiqback", yiqBack}};
    for (const File &f : files) colourtest::WriteFile(dir + "\\" + f.name + ".bin", f.data.data(), f.data.size());

    // Plain CMYK to RGB of random inks.
    Lcg lcg = {12345};
    const int inks = 1 << 20;
    std::vector<uint8_t> cmykIn(4 * inks), rgbOut(CmsRgbStride(inks));
    for (uint8_t &v : cmykIn) v = static_cast<uint8_t>(lcg.Next());
    ASSERT_EQ(CmsCmykRowsToRgb(nullptr, rgbOut.data(), cmykIn.data(), inks, 1), 1);
    colourtest::WriteFile(dir + "\\inks_in.bin", cmykIn.data(), cmykIn.size());
    colourtest::WriteFile(dir + "\\inks_out.bin", rgbOut.data(), 3 * size_t(inks));

    // L*a*b*: a 17-step grid and 100000 random RGB colours, there and back.
    std::vector<uint8_t> labIn, labOut, rgbIn, rgbBack;
    // Appends one sample to all four arrays, which must stay in step. The RGB bytes go out red
    // first here, unlike the blue-first rows of the cube and ink files.
    auto add = [&](int x, int y, int z) {
        const ClrColor rgb = Rgb(x, y, z);
        ClrColor lab;
        ClrConvert(&lab, CLR_LAB, &rgb);
        EXPECT_EQ(lab.model, CLR_LAB);
        rgbIn.insert(rgbIn.end(), {uint8_t(x), uint8_t(y), uint8_t(z)});
        labOut.insert(labOut.end(), lab.comp, lab.comp + 3);
        // Back from the colours of the RGB samples: colours outside the RGB gamut are
        // clipped differently by every implementation.
        const ClrColor labSource = lab;
        ClrColor back;
        ClrConvert(&back, CLR_RGB, &labSource);
        labIn.insert(labIn.end(), labSource.comp, labSource.comp + 3);
        rgbBack.insert(rgbBack.end(), {back.comp[CLR_RED], back.comp[CLR_GREEN], back.comp[CLR_BLUE]});
    };
    // The steps are 0, 16 and so on to 240, and the last, 256, is cut to 255 so that full
    // intensity is included. That makes 4913 grid colours ahead of the random ones.
    for (int x = 0; x < 17; ++x)
        for (int y = 0; y < 17; ++y)
            for (int z = 0; z < 17; ++z) add(std::min(255, x * 16), std::min(255, y * 16), std::min(255, z * 16));
    for (int i = 0; i < 100000; ++i) {
        const uint32_t v = lcg.Next();
        add(v & 255, (v >> 8) & 255, (v >> 16) & 255);
    }
    colourtest::WriteFile(dir + "\\lab_rgb_in.bin", rgbIn.data(), rgbIn.size());
    colourtest::WriteFile(dir + "\\lab_out.bin", labOut.data(), labOut.size());
    colourtest::WriteFile(dir + "\\lab_in.bin", labIn.data(), labIn.size());
    colourtest::WriteFile(dir + "\\lab_rgb_out.bin", rgbBack.data(), rgbBack.size());
}

}  // namespace
